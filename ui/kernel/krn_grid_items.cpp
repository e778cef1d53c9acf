// This module implements the item answers the grid containers share.
#include "ui/kernel/krn_grid_items.h"

#include <algorithm>
#include <cstdio>

#include "coretools/services/ct_strdup.h"
#include "ui/database/db_key.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_modify.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Carries out the item operations of containers that keep children in a layout grid: adding,
// copying and reparenting children, placing them in cells, answering inquiries about them, and
// sizing or resetting the grid. The requests arrive as slot arrays, a few fixed arguments followed
// by attribute and value pairs up to a 0 attribute. A modify request is first read whole into a
// placement record and then applied to the grid. An inquiry first finds a component or sub-grid
// with its holding grid and cell index, and one shared routine then writes the answers through the
// addresses in the list. The grid itself stays in the container's Layout attribute, so each
// operation fetches it anew, and a container without one is an ordinary case.
enum : int32_t {
    ITEM_ATTACH_LEFT = 59,
    ITEM_ATTACH_RIGHT = 60,
    ITEM_ATTACH_TOP = 61,
    ITEM_ATTACH_BOTTOM = 62,
    ITEM_RECTANGLE = 144,
    ITEM_CLASS_NAME = 282,
    ITEM_COPY_ACTIONS = 353,
    ITEM_PARENT_GRID_NAME = 376,
    ITEM_GRID_ROW = 429,
    ITEM_GRID_COL = 430,
    ITEM_GRID_HORZ_CELLS = 434,
    ITEM_GRID_VERT_CELLS = 435,
    ITEM_GRID_HORZ_RESIZE = 436,
    ITEM_GRID_VERT_RESIZE = 437,
    ITEM_NAME = 439,
    ITEM_CLASS_ID = 551,
    ITEM_LAYOUT = 792,
    ITEM_OP_ITEM_INQUIRE = 2202,
    ITEM_NOT_IN_GRID = -32768,
    ITEM_SUB_GRID_CLASS_ID = 38,
};

// The fallback answers for a component that does not carry the attribute, so the value is
// retrieved only after the presence test succeeds.
int32_t item_int(db_handle component, int32_t attribute, int32_t fallback)
{
    return _ui_krn_has_attr(component, attribute) == 1 ? _ui_attr_retrieve_int(component, attribute) : fallback;
}

// The cell's rectangle: the x of its column, the y of its row and the sums
// of the sizes its spans cover.
ui_rect cell_rect(const ui_grid_t* grid, const GridCell& cell, int32_t index)
{
    // Cells are stored row by row, so the column count splits the index and must not be 0 here. In
    // a grid of 3 columns, index 7 is row 2, column 1.
    const int32_t columns = grid->column_count;
    const int32_t row = index / columns;
    const int32_t column = index % columns;
    ui_rect rect = {grid->columns[column].geometry.position, grid->rows[row].geometry.position, 0, 0};
    // A span counts as at least 1 and is cut off at the grid's edge, so the strip arrays are never
    // read past their counts. With column sizes 10, 20 and 5, a cell in column 1 with span 2 gets
    // width 25; with span 4 it still gets 25.
    for (int32_t c = column; c < std::min<int32_t>(columns, column + std::max<int32_t>(1, cell.column_span)); ++c)
        rect.width += grid->columns[c].geometry.size;
    for (int32_t r = row; r < std::min<int32_t>(grid->row_count, row + std::max<int32_t>(1, cell.row_span)); ++r)
        rect.height += grid->rows[r].geometry.size;
    return rect;
}

} // namespace

// Walks the pairs and writes each answer through the address in the pair's second slot, as an int,
// a string pointer or a rectangle depending on the attribute. An attribute outside the switch is
// reported and gives -1, with the answers before it already written. DB_HANDLE_ERROR as component
// means the cell is empty or holds a sub-grid.
int _ui_krn_grid_item_answers(db_handle component, ui_grid_t* grid, int32_t index, const ui_attr_slot* list,
                              db_handle container, int32_t audience, const char* operation_name,
                              const char* container_name)
{
    // A null grid or an index out of range, such as the -1 of an item that has no cell, leaves
    // cell null. The cases below then give their values for an item outside the grid instead of
    // failing.
    GridCell* cell = grid != nullptr && index >= 0 && index < xar_count(&grid->cells) ? &grid->cells[index] : nullptr;
    // The 0 for a null grid is never used as a divisor, because each division by columns is made
    // only when cell is set, which requires a grid.
    const int32_t columns = grid != nullptr ? grid->column_count : 0;
    // A sub-grid has no component handle, so it is recognised by the kind of its cell. Its class
    // name and number are then supplied here as constants and its name comes from the grid record.
    const bool sub_grid = component == DB_HANDLE_ERROR && cell != nullptr && cell->kind == UI_CELL_SUBGRID;
    for (const ui_attr_slot* at = list; at[0] != 0; at += 2) {
        void* address = reinterpret_cast<void*>(static_cast<intptr_t>(at[1]));
        const auto attribute = static_cast<int32_t>(at[0]);
        // A pair without an address asks for nothing. It is skipped when the container's inquire
        // operation accepts the attribute; otherwise the walk ends there without a message and the
        // result is still 0.
        if (address == nullptr) {
            if (_ui_krn_op_accepts_attr(container, ITEM_OP_ITEM_INQUIRE, attribute) != 1)
                break;
            continue;
        }
        auto* integer = static_cast<int32_t*>(address);
        auto* text = static_cast<char**>(address);
        switch (attribute) {
        case ITEM_ATTACH_LEFT:
        case ITEM_ATTACH_RIGHT:
        case ITEM_ATTACH_TOP:
        case ITEM_ATTACH_BOTTOM:
            *integer = component != DB_HANDLE_ERROR ? item_int(component, attribute, 1) : 1;
            break;
        case ITEM_RECTANGLE:
            *static_cast<ui_rect*>(address) = cell != nullptr ? cell_rect(grid, *cell, index) : ui_rect{0, 0, 0, 0};
            break;
        case ITEM_GRID_ROW:
            *integer = cell != nullptr ? index / columns : ITEM_NOT_IN_GRID;
            break;
        case ITEM_GRID_COL:
            *integer = cell != nullptr ? index % columns : ITEM_NOT_IN_GRID;
            break;
        case ITEM_GRID_HORZ_CELLS:
            *integer = cell != nullptr ? cell->column_span : 0;
            break;
        case ITEM_GRID_VERT_CELLS:
            *integer = cell != nullptr ? cell->row_span : 0;
            break;
        case ITEM_GRID_HORZ_RESIZE:
            *integer = cell != nullptr ? grid->columns[index % columns].sizeability : 0;
            break;
        case ITEM_GRID_VERT_RESIZE:
            *integer = cell != nullptr ? grid->rows[index / columns].sizeability : 0;
            break;
        // The text answers are duplicates. This matters for grid names, since _ui_grid_get_name
        // may return a buffer that its next call overwrites, and one list can ask for both the
        // parent grid's name and the item's own.
        case ITEM_PARENT_GRID_NAME:
            *text = cstr_dup(grid != nullptr ? _ui_grid_get_name(grid) : "");
            break;
        case ITEM_CLASS_NAME:
            *text = cstr_dup(component != DB_HANDLE_ERROR ? krn_get_type_name(component) : sub_grid ? "SubGrid" : "");
            break;
        case ITEM_NAME:
            *text = cstr_dup(component != DB_HANDLE_ERROR ? db_key_name(component)
                             : sub_grid                    ? _ui_grid_get_name(cell->value.grid)
                                                           : "");
            break;
        case ITEM_CLASS_ID:
            *integer = component != DB_HANDLE_ERROR ? krn_get_class_id(component) : sub_grid ? ITEM_SUB_GRID_CLASS_ID : -1;
            break;
        default:
            uimsg_error(audience, "%s: Invalid attribute for component '%s'", operation_name, container_name);
            return -1;
        }
    }
    return 0;
}

// Returns a new list without the copy-actions pairs, to be released by the caller with freemem, or
// null when memory runs out. The flag is written only if such a pair is present, so the caller
// must initialise it; with several pairs the last one decides. The list {353, 1, 429, 2, 0} gives
// {429, 2, 0} and true.
ui_attr_slot* _ui_krn_without_copy_actions(const ui_attr_slot* list, bool* copy_actions)
{
    // Counts slots, not pairs, and leaves out the terminator, which the allocation adds as one
    // more slot. The copy is sized for the case where no pair is dropped.
    int32_t length = 0;
    while (list[length] != 0)
        length += 2;
    auto* rest = static_cast<ui_attr_slot*>(getmem(sizeof(ui_attr_slot) * static_cast<size_t>(length + 1)));
    if (rest == nullptr)
        return nullptr;
    int32_t kept = 0;
    for (int32_t i = 0; i < length; i += 2) {
        if (list[i] == ITEM_COPY_ACTIONS) {
            *copy_actions = list[i + 1] != 0;
            continue;
        }
        rest[kept++] = list[i];
        rest[kept++] = list[i + 1];
    }
    rest[kept] = 0;
    return rest;
}

namespace {

// Slots are integers wide enough for a pointer. The text is not copied, so it lives only as long
// as the caller's argument.
const char* slot_text(ui_attr_slot slot)
{
    return reinterpret_cast<const char*>(static_cast<intptr_t>(slot));
}

} // namespace

// Slot 0 is the new name, slot 1 the class, and the attribute pairs start at slot 2. Returns 0 or
// -1; *child is set only when a component was created.
int _ui_krn_grid_add_child(const krn_grid_container* kind, db_handle container, const ui_attr_slot* arguments,
                           const char* caller, db_handle* child)
{
    *child = DB_HANDLE_ERROR;
    const char* name = slot_text(arguments[0]);
    const auto klass = static_cast<intptr_t>(arguments[1]);
    if (name == nullptr) {
        uimsg_error(kind->audience, "%s AddComponent: New component name is NULL", kind->kind);
        return -1;
    }
    // A class slot of 0 is not looked up and shares the -1 of a failed lookup, so both end in the
    // same message.
    const int32_t class_id = klass != 0 ? _ui_krn_class_id(klass) : -1;
    if (class_id == -1) {
        uimsg_error(kind->audience, "%s AddComponent: New component class is NULL", kind->kind);
        return -1;
    }
    // A sub-grid is a cell of the container's grid and not a component, so *child stays
    // DB_HANDLE_ERROR even on success. Callers must judge by the result and not by the handle.
    if (class_id == ITEM_SUB_GRID_CLASS_ID)
        return _ui_krn_vcreate_sub_grid(container, name, arguments + 2);
    *child = _ui_krn_vcreate_child_component(container, name, klass, arguments + 2);
    if (*child == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to create new component in %s '%s'", caller, kind->kind,
                    kind->name(container));
        return -1;
    }
    return 0;
}

// Slots 0 to 2 are the source device, the source component and the new name; attribute pairs start
// at slot 3. Once the instance exists, *copy keeps its handle even if a later step makes the
// result -1.
int _ui_krn_grid_copy_child(const krn_grid_container* kind, db_handle container, const ui_attr_slot* arguments,
                            const char* caller, db_handle* copy)
{
    *copy = DB_HANDLE_ERROR;
    char prefix[64];
    (void)std::snprintf(prefix, sizeof prefix, "%s CopyComponent", kind->kind);
    const char* device = slot_text(arguments[0]);
    const char* component = slot_text(arguments[1]);
    const char* new_name = slot_text(arguments[2]);
    if (device == nullptr) {
        uimsg_error(kind->audience, "%s: Source device name is NULL", prefix);
        return -1;
    }
    if (component == nullptr) {
        uimsg_error(kind->audience, "%s: Source component name is NULL", prefix);
        return -1;
    }
    const db_handle source = _ui_krn_mgr_find_component(device, component);
    if (source == DB_HANDLE_ERROR) {
        uimsg_error(kind->audience, "%s: Could not find component named <%s> in device <%s>", prefix, component,
                    device);
        return -1;
    }
    if (new_name == nullptr) {
        uimsg_error(kind->audience, "%s: New component name is NULL", prefix);
        return -1;
    }
    *copy = _ui_krn_copy_instance(container, new_name, source);
    if (*copy == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to create new %s instance under %s for %s", caller,
                    krn_get_type_name(source), kind->name(container), new_name);
        return -1;
    }
    // Whether to copy actions is an instruction to this operation, so its pair is taken out before
    // the rest of the list goes to the attribute modification. Actions are copied first, and a
    // failure there skips the modification.
    bool copy_actions = false;
    ui_attr_slot* rest = _ui_krn_without_copy_actions(arguments + 3, &copy_actions);
    int result = 0;
    if (rest == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to check UI_copy_actions_Attr", caller);
        result = -1;
    } else if (copy_actions && _ui_krn_copy_actions(*copy, source) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to copy actions", caller);
        result = -1;
    } else if (_ui_krn_appl_vmodify(*copy, 0, rest) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to modify attributes of new %s", caller, krn_get_type_name(*copy));
        result = -1;
    }
    freemem(rest);
    return result;
}

// Returns 1 when the component was moved, 0 when it stays under its old parent and -1 on failure.
// Slot 0 is the name, looked up in the given device, and the attribute pairs start at slot 1.
int _ui_krn_grid_reparent_child(const krn_grid_container* kind, db_handle container, db_handle device,
                                const ui_attr_slot* arguments, const char* caller, db_handle* component)
{
    char prefix[64];
    (void)std::snprintf(prefix, sizeof prefix, "%s ReparentComponent", kind->kind);
    const char* name = slot_text(arguments[0]);
    *component = DB_HANDLE_ERROR;
    if (name == nullptr) {
        uimsg_error(kind->audience, "%s: Source component name is NULL", prefix);
        return -1;
    }
    *component = krn_find_in_device_hash(device, name);
    if (*component == DB_HANDLE_ERROR) {
        uimsg_error(kind->audience, "%s: Could not find component named <%s> in device <%s>", prefix, name,
                    db_key_name(device));
        return -1;
    }
    const db_handle old_parent = _ui_krn_get_db_parent(*component);
    if (old_parent == DB_HANDLE_ERROR)
        return -1;
    // A component already under this container is left as it is, and the attributes in the list
    // are not applied to it.
    if (old_parent == container)
        return 0;
    // A class the container does not take as a child is reported, yet the result is 0 and not -1.
    // This test comes before the pre-reparent step, so a refused component has not been touched.
    if (_ui_krn_child_allowed(krn_get_class_id(container), krn_get_class_id(*component)) != 1) {
        uimsg_error(kind->audience, "%s: Component <%s> of class <%s> not allowed as child of %s <%s>", prefix, name,
                    krn_get_type_name(*component), kind->kind, kind->name(container));
        return 0;
    }
    // The old parent's step must run while the component is still its child. The matching step for
    // the new parent comes last, after the move and the attribute changes.
    if (_ui_krn_pre_reparent(*component, old_parent) == -1)
        return -1;
    if (_ui_krn_reparent(*component, container) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to reparent <%s> to %s <%s>", caller,
                    krn_get_type_name(*component), kind->kind, kind->name(container));
        return -1;
    }
    // The attributes are applied after the move, so grid places among them are meant for the new
    // container. If this fails, the component is already under the new parent and the final step
    // is not run.
    if (_ui_krn_appl_vmodify(*component, 0, arguments + 1) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to modify attributes of new %s", caller,
                    krn_get_type_name(*component));
        return -1;
    }
    // The new parent is told that the child joined it.
    return _ui_krn_post_reparent(*component, container) == -1 ? -1 : 1;
}

// Fills in only the fields named in the list, so the caller's record must already hold the
// defaults. An attribute that is not part of a placement gives -1 without a message, leaving the
// report to the caller; fields read before it stay written.
int _ui_krn_read_grid_placement(const ui_attr_slot* list, krn_grid_placement* p)
{
    for (const ui_attr_slot* at = list; at[0] != 0; at += 2) {
        const auto value = static_cast<int32_t>(at[1]);
        switch (at[0]) {
        // The attach array is ordered left, right, top, bottom, the order of the sides table in
        // _ui_krn_apply_grid_placement. Values become 0 or 1, which keeps them apart from the -1
        // that marks a side as not given.
        case ITEM_ATTACH_LEFT: p->attach[0] = value != 0; break;
        case ITEM_ATTACH_RIGHT: p->attach[1] = value != 0; break;
        case ITEM_ATTACH_TOP: p->attach[2] = value != 0; break;
        case ITEM_ATTACH_BOTTOM: p->attach[3] = value != 0; break;
        // The name is borrowed from the argument list, which must therefore outlive the placement
        // record.
        case ITEM_PARENT_GRID_NAME: p->sub_grid = slot_text(at[1]); break;
        // The given flags separate a row or column that the list really named from one that merely
        // kept its default. Removal from the grid depends on that difference.
        case ITEM_GRID_ROW: p->row = value; p->row_given = true; break;
        case ITEM_GRID_COL: p->column = value; p->column_given = true; break;
        case ITEM_GRID_HORZ_CELLS: p->column_span = value; break;
        case ITEM_GRID_VERT_CELLS: p->row_span = value; break;
        case ITEM_GRID_HORZ_RESIZE: p->column_sizeability = value; break;
        case ITEM_GRID_VERT_RESIZE: p->row_sizeability = value; break;
        default: return -1;
        }
    }
    return 0;
}

// Removes the child from its grid, inserts it, or does nothing, as the row and column direct.
// Errors in the request go to the container's audience, failures of the grid operations to
// failure_audience.
int _ui_krn_apply_grid_placement(const krn_grid_container* kind, db_handle child, const krn_grid_placement* p,
                                 const char* item, int32_t failure_audience)
{
    char prefix[64];
    (void)std::snprintf(prefix, sizeof prefix, "%s ItemModify", kind->kind);
    // One coordinate outside the grid is enough to rule out insertion, but the child is removed
    // only if the list gave both. With row 2 given and the column left at -32768, nothing happens
    // and the result is 0; attachments in the list are not applied either.
    if (p->row == ITEM_NOT_IN_GRID || p->column == ITEM_NOT_IN_GRID) {
        if (p->row_given && p->column_given && _ui_krn_grid_delete(child) == -1) {
            uimsg_error(failure_audience, "%s: Failed to remove item '%s' from grid", prefix, item);
            return -1;
        }
        return 0;
    }
    // A placed child is not moved directly. It has to be taken out first, by a request giving
    // -32768 for row and column, before a new position is accepted.
    if (_ui_krn_comp_in_grid(child) == 1) {
        uimsg_error(kind->audience, "%s: item '%s' already has a grid position", prefix, item);
        return -1;
    }
    if (_ui_krn_grid_insert(child, p->sub_grid, p->row, p->column, p->column_span, p->row_span,
                            p->column_sizeability, p->row_sizeability) == -1) {
        uimsg_error(failure_audience, "%s: Failed to add item '%s' to grid", prefix, item);
        return -1;
    }
    // Must keep the order in which _ui_krn_read_grid_placement fills attach, because the two
    // arrays are paired by index.
    const int32_t sides[] = {ITEM_ATTACH_LEFT, ITEM_ATTACH_RIGHT, ITEM_ATTACH_TOP, ITEM_ATTACH_BOTTOM};
    for (int i = 0; i < 4; ++i) {
        // Sides the list did not mention keep their present attribute value.
        if (p->attach[i] != -1)
            (void)_ui_attr_modify_int(child, sides[i], p->attach[i]);
    }
    return 0;
}

// Looks the name up among the container's children first and among its sub-grids second. For a
// component, *child is set, and a null holder with index -1 means it has no cell, which is still
// success. For a sub-grid, *child stays DB_HANDLE_ERROR while holder and index lead to its cell.
// Only a name that is neither, or a null name, gives -1.
int _ui_krn_find_grid_item(const krn_grid_container* kind, db_handle container, const char* item, db_handle* child,
                           ui_grid_t** holder, int32_t* index)
{
    ui_grid_t* grid = _ui_krn_has_attr(container, ITEM_LAYOUT) == 1
                          ? static_cast<ui_grid_t*>(_ui_attr_retrieve_ptr(container, ITEM_LAYOUT))
                          : nullptr;
    *child = item != nullptr ? db_subkey_by_name(container, item) : DB_HANDLE_ERROR;
    // A subkey that is not a key handle cannot be a component, so it counts as not found and the
    // name can still match a sub-grid.
    if (*child != DB_HANDLE_ERROR && db_is_key_handle(*child) == 0)
        *child = DB_HANDLE_ERROR;
    *index = -1;
    *holder = nullptr;
    if (*child != DB_HANDLE_ERROR) {
        *holder = grid != nullptr ? _ui_grid_find_component(grid, *child, index) : nullptr;
        // Sets the index again, so that a null holder is always paired with -1 whatever the search
        // left there.
        if (*holder == nullptr)
            *index = -1;
        return 0;
    }
    // The sub-grid itself is not the answer: an inquiry needs the cell that holds it, which is why
    // its parent grid is searched for next.
    ui_grid_t* sub_grid = item != nullptr && grid != nullptr ? _ui_grid_find_sub_grid(grid, item, nullptr) : nullptr;
    if (sub_grid == nullptr) {
        uimsg_error(kind->audience, "%s ItemInquire: Failed to find '%s' in '%s'", kind->kind,
                    item != nullptr ? item : "", kind->name(container));
        return -1;
    }
    *holder = _ui_grid_find_sub_grid_parent(grid, sub_grid, index);
    if (*holder == nullptr)
        *index = -1;
    return 0;
}

// Without a sub-grid name the result is the container's top grid. A container that has no grid
// gives 0 with a null *grid, even when a name was passed, so callers must check the pointer as
// well as the result. The grid is borrowed from the attribute.
int _ui_krn_named_grid(db_handle container, const char* sub_grid, ui_grid_t** grid)
{
    *grid = _ui_krn_has_attr(container, ITEM_LAYOUT) == 1
                ? static_cast<ui_grid_t*>(_ui_attr_retrieve_ptr(container, ITEM_LAYOUT))
                : nullptr;
    if (sub_grid == nullptr || *grid == nullptr)
        return 0;
    *grid = _ui_grid_find_sub_grid(*grid, sub_grid, nullptr);
    return *grid != nullptr ? 0 : -1;
}

// Slot 0 is the sub-grid name or null for the top grid, slot 1 the column and slot 2 the row, in
// that order; inquiry pairs start at slot 3.
int _ui_krn_grid_inquire_cell(const krn_grid_container* kind, db_handle container, const ui_attr_slot* arguments)
{
    char prefix[64];
    (void)std::snprintf(prefix, sizeof prefix, "%s GridInquire", kind->kind);
    const char* sub_grid = slot_text(arguments[0]);
    const auto column = static_cast<int32_t>(arguments[1]);
    const auto row = static_cast<int32_t>(arguments[2]);
    ui_grid_t* grid = nullptr;
    if (_ui_krn_named_grid(container, sub_grid, &grid) == -1) {
        uimsg_error(kind->audience, "%s: sub-grid '%s' not found in component '%s'", prefix, sub_grid,
                    kind->name(container));
        return -1;
    }
    // The null test has to come first, since a container without a grid passes the lookup above.
    // It is reported as out of range, there being no valid cell.
    if (grid == nullptr || column < 0 || row < 0 || column >= grid->column_count || row >= grid->row_count) {
        uimsg_error(kind->audience, "%s: grid row or column out of range for component '%s'", prefix,
                    kind->name(container));
        return -1;
    }
    const int32_t index = column + row * grid->column_count;
    GridCell& cell = grid->cells[index];
    // Only name and handle cells stand for a component. For empty and sub-grid cells the handle
    // stays DB_HANDLE_ERROR, and the shared answers tell the two apart by the cell's kind.
    const db_handle component = cell.kind == UI_CELL_NAME || cell.kind == UI_CELL_HANDLE
                                    ? _ui_grid_comp_id_from_cell(container, &cell)
                                    : DB_HANDLE_ERROR;
    char inquire[64];
    (void)std::snprintf(inquire, sizeof inquire, "%s ItemInquire", kind->kind);
    return _ui_krn_grid_item_answers(component, grid, index, arguments + 3, container, kind->audience, inquire,
                                     kind->name(container));
}

// Slot 0 names the item and placement pairs start at slot 1. Only components under the container
// are considered, not sub-grids. *child is set as soon as the item is found, so it can be valid
// although the result is -1.
int _ui_krn_grid_item_modify(const krn_grid_container* kind, db_handle container, const ui_attr_slot* arguments,
                             int32_t failure_audience, db_handle* child)
{
    const char* item = slot_text(arguments[0]);
    *child = DB_HANDLE_ERROR;
    if (item == nullptr) {
        uimsg_error(kind->audience, "%s ItemModify: Item name is NULL for %s", kind->kind, kind->name(container));
        return -1;
    }
    const db_handle found = db_subkey_by_name(container, item);
    if (found == DB_HANDLE_ERROR || db_is_key_handle(found) == 0) {
        uimsg_error(kind->audience, "%s: %s does not contain an item named %s", kind->kind, kind->name(container),
                    item);
        return -1;
    }
    *child = found;
    krn_grid_placement placement;
    // The whole list is read before the grid is touched, so an invalid attribute late in it leaves
    // the item's position unchanged.
    if (_ui_krn_read_grid_placement(arguments + 1, &placement) == -1) {
        uimsg_error(kind->audience, "%s ItemModify: Invalid attribute for component '%s'", kind->kind,
                    kind->name(found));
        return -1;
    }
    return _ui_krn_apply_grid_placement(kind, found, &placement, kind->name(found), failure_audience);
}

// Slot 0 names a component or sub-grid and the inquiry pairs start at slot 1.
int _ui_krn_grid_item_inquire(const krn_grid_container* kind, db_handle container, const ui_attr_slot* arguments,
                              bool retrieve)
{
    db_handle child = DB_HANDLE_ERROR;
    ui_grid_t* holder = nullptr;
    int32_t index = -1;
    if (_ui_krn_find_grid_item(kind, container, slot_text(arguments[0]), &child, &holder, &index) == -1)
        return -1;
    char inquire[64];
    (void)std::snprintf(inquire, sizeof inquire, "%s ItemInquire", kind->kind);
    if (_ui_krn_grid_item_answers(child, holder, index, arguments + 1, container, kind->audience, inquire,
                                  kind->name(container)) == -1)
        return -1;
    // The values are saved only on request and only after all answers were written, because the
    // same list that received them is passed on.
    return retrieve && _ui_krn_save_inquired_values(arguments + 1) == -1 ? -1 : 0;
}

// A container without a grid is not an error: the null grid yields 0 rows and 0 columns. Only a
// sub-grid name missing from an existing grid gives -1, and then the counts are not written.
int _ui_krn_grid_counts(const krn_grid_container* kind, db_handle container, const char* sub_grid, int32_t* rows,
                        int32_t* columns)
{
    ui_grid_t* grid = nullptr;
    if (_ui_krn_named_grid(container, sub_grid, &grid) == -1) {
        uimsg_error(kind->audience, "%s GetGridSize: sub-grid '%s' not found", kind->kind, sub_grid);
        return -1;
    }
    *columns = _ui_grid_get_size(grid, rows, nullptr);
    return 0;
}

// Frees the whole grid and leaves the container with a null layout; without a grid there is
// nothing to do, and the result is 0 either way.
int _ui_krn_reset_grid(db_handle container)
{
    ui_grid_t* grid = nullptr;
    if (_ui_krn_named_grid(container, nullptr, &grid) == 0 && grid != nullptr) {
        // This clears only the local pointer. The attribute still holds the old address until the
        // next line sets it to null, so the two steps belong together.
        _ui_free_grid(&grid);
        (void)_ui_attr_modify_ptr(container, ITEM_LAYOUT, nullptr);
    }
    return 0;
}
