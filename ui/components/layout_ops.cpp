// This module implements the operations a Layout answers: adding, copying,
// moving and deleting children at run time, reading and changing a child's
// place in the grid, reading and resetting the grid, the font and the
// content size. Arguments arrive as the operation's run of 8-byte slots.
#include <cstring>

#include "ui/components/internal/layout_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_grid_items.h"
#include "ui/kernel/krn_ids.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_queries.h"
#include "ui/resources/res_queries.h"
#include "zarevud/rtlcore/memmgr.h"

using namespace layout;

namespace {

// Carries out the run-time operations on a Layout, with layout_do_operation choosing the step and
// passing what it does not handle to the superclass. Each step reads its fixed arguments from the
// first slots, and several take an attribute list after them. Steps that add, move or remove
// children, or change the grid, end by asking layout_child_resized for a new layout where one is
// needed; the inquiring steps write through pointers found in the slots. The grid hangs off the
// Layout and may be absent, so steps that look into its cells test for null first.
const char* text_arg(ui_attr_slot slot)
{
    return reinterpret_cast<const char*>(static_cast<intptr_t>(slot));
}

// A null result means the caller does not want that value, so the steps test the pointer before
// writing through it.
template <typename T>
T* out_arg(ui_attr_slot slot)
{
    return reinterpret_cast<T*>(static_cast<intptr_t>(slot));
}

bool is_private(db_handle component)
{
    return _ui_krn_is_private_class(component) == 1;
}

// The steps after a child was made: managed with a managed layout, then
// laid out. 0, or -1 (the child deleted when it could not be managed).
int finish_new_child(const char* caller, db_handle layout, db_handle child)
{
    const int managed = _ui_krn_is_managed(layout);
    if (managed == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error determining if Layout <%s> is realized", caller, path(layout));
        (void)_ui_krn_delete_component_by_handle(layout, child);
        return -1;
    }
    // Under an unmanaged Layout the child stays unmanaged too, and no layout is run for it here.
    if (managed == 0)
        return 0;
    if (_ui_krn_manage_sub_tree(child) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error creating instance of component <%s>", caller, path(child));
        (void)_ui_krn_delete_component_by_handle(layout, child);
        return -1;
    }
    // A private child, or one whose Redraw is held and off, does not cause a new layout. A child
    // that holds no Redraw at all counts as on.
    if (is_private(child) || (holds(child, ATTR_REDRAW) && !flag(child, ATTR_REDRAW)))
        return 0;
    // A failure from here on leaves the child in place, unlike the two failures above, which
    // delete it.
    if (layout_child_resized(layout, child) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to do child_resized_Op on Layout <%s>", caller, path(layout));
        return -1;
    }
    return 0;
}

// Slot 0 is the new name, slot 1 the class, and the attribute list starts at slot 2.
int add_component(db_handle layout, const ui_attr_slot* arguments)
{
    static const char* const caller = "layout_add_component";
    const char* name = text_arg(arguments[0]);
    const auto klass = static_cast<intptr_t>(arguments[1]);
    const ui_attr_slot* list = arguments + 2;
    if (name == nullptr) {
        uimsg_error(UIMSG_USER, "Layout AddComponent: New component name is NULL");
        return -1;
    }
    // A zero class is never looked up; it becomes -1 and so shares the report for a class without
    // an id.
    const int32_t class_id = klass != 0 ? _ui_krn_class_id(klass) : -1;
    if (class_id == -1) {
        uimsg_error(UIMSG_USER, "Layout AddComponent: New component class is NULL");
        return -1;
    }
    // A sub-grid is created by its own kernel call and returns directly, without the managing and
    // layout steps that a child component goes through.
    if (class_id == SUB_GRID_CLASS_ID)
        return _ui_krn_vcreate_sub_grid(layout, name, list);
    const db_handle child = _ui_krn_vcreate_child_component(layout, name, klass, list);
    if (child == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to create new component in Layout '%s'", caller, path(layout));
        return -1;
    }
    return finish_new_child(caller, layout, child);
}

// Slots 0 and 1 name the source device and component, slot 2 is the new name, and attributes for
// the copy follow from slot 3. The copy is made first, then its actions, then the attribute
// changes, so the caller's values are applied over the copied ones.
int copy_component(db_handle layout, const ui_attr_slot* arguments)
{
    static const char* const caller = "layout_copy_component";
    static const char* const name = "Layout CopyComponent";
    const char* device = text_arg(arguments[0]);
    const char* component = text_arg(arguments[1]);
    const char* new_name = text_arg(arguments[2]);
    if (device == nullptr) {
        uimsg_error(UIMSG_USER, "%s: Source device name is NULL", name);
        return -1;
    }
    if (component == nullptr) {
        uimsg_error(UIMSG_USER, "%s: Source component name is NULL", name);
        return -1;
    }
    const db_handle source = _ui_krn_mgr_find_component(device, component);
    if (source == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_USER, "%s: Could not find component named <%s> in device <%s>", name, component, device);
        return -1;
    }
    if (new_name == nullptr) {
        uimsg_error(UIMSG_USER, "%s: New component name is NULL", name);
        return -1;
    }
    const db_handle copy = _ui_krn_copy_instance(layout, new_name, source);
    if (copy == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to create new %s instance under %s for %s", caller,
                    krn_get_type_name(source), path(layout), new_name);
        return -1;
    }
    bool copy_actions = false;
    // The returned list is separate from the arguments and must be released with freemem. The
    // copy-actions choice comes back in the flag, because it steers this function and is not
    // applied to the copy.
    ui_attr_slot* rest = _ui_krn_without_copy_actions(arguments + 3, &copy_actions);
    if (rest == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to check UI_copy_actions_Attr", caller);
        return -1;
    }
    // Failures below are kept in result instead of returning at once, so that both still reach
    // freemem.
    int result = 0;
    if (copy_actions && _ui_krn_copy_actions(copy, source) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to copy actions", caller);
        result = -1;
    }
    if (result == 0 && _ui_krn_appl_vmodify(copy, 0, rest) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to modify attributes of new %s", caller, krn_get_type_name(copy));
        result = -1;
    }
    freemem(rest);
    // Managing comes last, so the instance is created with its actions and attributes already in
    // place.
    return result == 0 ? finish_new_child(caller, layout, copy) : -1;
}

// Slot 0 names the component and the attribute list starts at slot 1. The order matters: the pre
// step runs under the old parent, then come the move, the attribute changes and the post step.
int reparent_component(db_handle layout, const ui_attr_slot* arguments)
{
    static const char* const name = "Layout ReparentComponent";
    static const char* const caller = "layout_reparent_component";
    const char* component_name = text_arg(arguments[0]);
    if (component_name == nullptr) {
        uimsg_error(UIMSG_USER, "%s: Source component name is NULL", name);
        return -1;
    }
    const db_handle device = _ui_krn_get_device(layout);
    // The search covers only the Layout's own device, so a component of another device cannot be
    // moved this way.
    const db_handle component = krn_find_in_device_hash(device, component_name);
    if (component == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_USER, "%s: Could not find component named <%s> in device <%s>", name, component_name,
                    db_key_name(device));
        return -1;
    }
    // The old parent is read before the move because the post step still needs it, and a later
    // query would no longer give it.
    const db_handle old_parent = _ui_krn_get_db_parent(component);
    if (old_parent == DB_HANDLE_ERROR)
        return -1;
    // A component already in this Layout is left alone: the answer is 0 and the attribute list is
    // not applied.
    if (old_parent == layout)
        return 0;
    // A class that may not be a child is reported, but the answer is 0, so layout_do_operation
    // adds no error of its own.
    if (_ui_krn_child_allowed(KRN_CLASS_LAYOUT, krn_get_class_id(component)) != 1) {
        uimsg_error(UIMSG_USER, "%s: Component <%s> of class <%s> not allowed as child of Layout <%s>", name,
                    component_name, krn_get_type_name(component), path(layout));
        return 0;
    }
    if (_ui_krn_pre_reparent(component, old_parent) == -1)
        return -1;
    if (_ui_krn_reparent(component, layout) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to reparent <%s> to Layout <%s>", caller,
                    krn_get_type_name(component), path(layout));
        return -1;
    }
    if (_ui_krn_appl_vmodify(component, 0, arguments + 1) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to modify attributes of new %s", caller,
                    krn_get_type_name(component));
        return -1;
    }
    if (_ui_krn_post_reparent(component, old_parent) == -1)
        return -1;
    // A new layout is needed only when the Layout is managed and the component is not private and
    // actually occupies a grid cell.
    if (flag(layout, ATTR_MANAGED) && !is_private(component) && _ui_krn_comp_in_grid(component) == 1)
        return layout_child_resized(layout, component);
    return 0;
}

int delete_component(db_handle layout, const ui_attr_slot* arguments)
{
    static const char* const caller = "layout_delete_component";
    const char* name = text_arg(arguments[0]);
    if (name == nullptr) {
        uimsg_error(UIMSG_USER, "Layout DeleteComponent: New component name is NULL");
        return -1;
    }
    if (_ui_krn_delete_component(layout, name) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to delete '%s' from Layout '%s'", caller, name, path(layout));
        return -1;
    }
    const int managed = _ui_krn_is_managed(layout);
    if (managed == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error determining if Layout <%s> is realized", caller, path(layout));
        return -1;
    }
    // The deleted child has no handle left to pass, so DB_HANDLE_ERROR asks for a layout without
    // naming a child.
    if (managed == 1 && layout_child_resized(layout, DB_HANDLE_ERROR) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to do child_resized_Op on Layout <%s>", caller, path(layout));
        return -1;
    }
    return 0;
}

// Slot 0 is an optional sub-grid name, null for the Layout's main grid; slots 1 and 2 point to
// where the columns and rows go.
int get_grid_size(db_handle layout, const ui_attr_slot* arguments)
{
    const char* sub_grid = text_arg(arguments[0]);
    ui_grid_t* grid = grid_of(layout);
    if (sub_grid != nullptr && grid != nullptr) {
        grid = _ui_grid_find_sub_grid(grid, sub_grid, nullptr);
        if (grid == nullptr) {
            uimsg_error(UIMSG_USER, "%s: sub-grid '%s' not found", "Layout GetGridSize", sub_grid);
            return -1;
        }
    }
    int32_t rows = 0;
    // The column count is the return value, while the row count comes back through the pointer.
    const int32_t columns = _ui_grid_get_size(grid, &rows, nullptr);
    if (auto* out = out_arg<int32_t>(arguments[1]))
        *out = columns;
    if (auto* out = out_arg<int32_t>(arguments[2]))
        *out = rows;
    return 0;
}

int reset_grid(db_handle layout)
{
    if (ui_grid_t* grid = grid_of(layout)) {
        // The attribute is cleared right after the free and before the new layout runs, so that
        // nothing reads the freed grid through it.
        _ui_free_grid(&grid);
        (void)_ui_attr_modify_ptr(layout, ATTR_LAYOUT, nullptr);
    }
    return layout_child_resized(layout, DB_HANDLE_ERROR);
}

// The child of the layout named name, DB_HANDLE_ERROR when none.
db_handle child_named(db_handle layout, const char* name)
{
    const db_handle child = db_subkey_by_name(layout, name);
    // A subkey that is not a key handle counts as not found, so callers have just one failure
    // value to test.
    return child != DB_HANDLE_ERROR && db_is_key_handle(child) != 0 ? child : DB_HANDLE_ERROR;
}

// What an ItemModify list asks for, starting from defaults of one cell each way and no position.
// The two given flags tell a position explicitly set to NO_POSITION from one the list never
// mentioned, which item_modify treats differently.
struct placement {
    int32_t row = NO_POSITION;
    int32_t column = NO_POSITION;
    int32_t column_span = 1;
    int32_t row_span = 1;
    int32_t column_sizeability = 1;
    int32_t row_sizeability = 1;
    const char* sub_grid = nullptr;
    bool row_given = false;
    bool column_given = false;
    int32_t attach[4] = {-1, -1, -1, -1}; // top, bottom, left, right; -1 not given
};

// Slot 0 names the child and attribute and value pairs follow, ended by a zero attribute. The
// whole list is read into a placement before anything is changed, so an invalid attribute leaves
// the child and the grid as they were.
int item_modify(db_handle layout, const ui_attr_slot* arguments)
{
    static const char* const name = "Layout ItemModify";
    const char* item = text_arg(arguments[0]);
    if (item == nullptr) {
        uimsg_error(UIMSG_USER, "Layout ItemModify: Item name is NULL for %s", path(layout));
        return -1;
    }
    const db_handle child = child_named(layout, item);
    if (child == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_USER, "Layout: %s does not contain an item named %s", path(layout), item);
        return -1;
    }
    placement p;
    for (const ui_attr_slot* at = arguments + 1; at[0] != 0; at += 2) {
        // The 32-bit value serves the numeric attributes; the grid name is read from the full
        // slot, since a pointer would be cut short.
        const auto value = static_cast<int32_t>(at[1]);
        switch (at[0]) {
        // Attachments are reduced to 0 or 1, so that a given value can never be taken for the -1
        // that means not given.
        case ATTR_ATTACH_TOP: p.attach[0] = value != 0; break;
        case ATTR_ATTACH_BOTTOM: p.attach[1] = value != 0; break;
        case ATTR_ATTACH_LEFT: p.attach[2] = value != 0; break;
        case ATTR_ATTACH_RIGHT: p.attach[3] = value != 0; break;
        case ATTR_PARENT_GRID_NAME: p.sub_grid = text_arg(at[1]); break;
        case ATTR_GRID_ROW: p.row = value; p.row_given = true; break;
        case ATTR_GRID_COL: p.column = value; p.column_given = true; break;
        case ATTR_GRID_HORZ_CELLS: p.column_span = value; break;
        case ATTR_GRID_VERT_CELLS: p.row_span = value; break;
        case ATTR_GRID_HORZ_RESIZE: p.column_sizeability = value; break;
        case ATTR_GRID_VERT_RESIZE: p.row_sizeability = value; break;
        default:
            uimsg_error(UIMSG_USER, "%s: Invalid attribute for component '%s'", name, path(child));
            return -1;
        }
    }
    // Both row and column must be real positions to insert. If either is NO_POSITION, the child
    // leaves the grid only when the list gave both; a list with just row 2 leaves column not given
    // and returns 0, ignoring its other attributes as well.
    if (p.row == NO_POSITION || p.column == NO_POSITION) {
        if (!p.row_given || !p.column_given)
            return 0;
        if (_ui_krn_grid_delete(child) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to remove item '%s' from grid", name, path(child));
            return -1;
        }
    } else {
        // A child that already has a cell is refused, so moving it takes two calls: one that sets
        // the position to NO_POSITION and one with the new place.
        if (_ui_krn_comp_in_grid(child) == 1) {
            uimsg_error(UIMSG_USER, "%s: item '%s' already has a grid position", name, path(child));
            return -1;
        }
        if (_ui_krn_grid_insert(child, p.sub_grid, p.row, p.column, p.column_span, p.row_span, p.column_sizeability,
                                p.row_sizeability) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to add item '%s' to grid", name, path(child));
            return -1;
        }
        const int32_t attachments[] = {ATTR_ATTACH_TOP, ATTR_ATTACH_BOTTOM, ATTR_ATTACH_LEFT, ATTR_ATTACH_RIGHT};
        for (int i = 0; i < 4; ++i) {
            // Only the sides named in the list are written; the others keep what the child already
            // holds.
            if (p.attach[i] != -1)
                (void)_ui_attr_modify_int(child, attachments[i], p.attach[i]);
        }
    }
    (void)set_int(child, ATTR_RESIZED, 0);
    return layout_child_resized(layout, child);
}

// The answers about a cell (or its absence) for an inquire list.
int item_answers(db_handle component, ui_grid_t* grid, int32_t index, const ui_attr_slot* list, db_handle reported)
{
    return _ui_krn_grid_item_answers(component, grid, index, list, reported, UIMSG_USER, "Layout ItemInquire",
                                     path(reported));
}

// The name is tried as a child first and as a sub-grid second, so a child hides a sub-grid of the
// same name. Either way the answer describes the cell that holds the item.
int item_inquire(db_handle layout, const ui_attr_slot* arguments, bool retrieve)
{
    const char* item = text_arg(arguments[0]);
    ui_grid_t* grid = grid_of(layout);
    const db_handle child = item != nullptr ? child_named(layout, item) : DB_HANDLE_ERROR;
    int32_t index = -1;
    ui_grid_t* holder = nullptr;
    if (child != DB_HANDLE_ERROR) {
        // A child outside the grid is no error: holder stays null, and the answers are then asked
        // for with index -1.
        holder = grid != nullptr ? _ui_grid_find_component(grid, child, &index) : nullptr;
    } else {
        ui_grid_t* sub_grid = item != nullptr && grid != nullptr ? _ui_grid_find_sub_grid(grid, item, nullptr) : nullptr;
        if (sub_grid == nullptr) {
            uimsg_error(UIMSG_USER, "%s: Failed to find '%s' in '%s'", "Layout ItemInquire", item != nullptr ? item : "",
                        path(layout));
            return -1;
        }
        // The sub-grid's place is a cell of the grid around it, so that parent and the index
        // within it are what gets described.
        holder = _ui_grid_find_sub_grid_parent(grid, sub_grid, &index);
    }
    if (item_answers(child, holder, holder != nullptr ? index : -1, arguments + 1, layout) == -1)
        return -1;
    // Retrieve differs from inquire only in this further step over the same list, after the
    // answers have succeeded.
    return retrieve ? (_ui_krn_save_inquired_values(arguments + 1) == -1 ? -1 : 0) : 0;
}

// Slot 0 is an optional sub-grid name, slot 1 the column, slot 2 the row, and the inquire list
// starts at slot 3.
int grid_inquire(db_handle layout, const ui_attr_slot* arguments)
{
    static const char* const name = "Layout GridInquire";
    const char* sub_grid = text_arg(arguments[0]);
    const auto column = static_cast<int32_t>(arguments[1]);
    const auto row = static_cast<int32_t>(arguments[2]);
    ui_grid_t* grid = grid_of(layout);
    if (sub_grid != nullptr && grid != nullptr) {
        grid = _ui_grid_find_sub_grid(grid, sub_grid, nullptr);
        if (grid == nullptr) {
            uimsg_error(UIMSG_USER, "%s: sub-grid '%s' not found in component '%s'", name, sub_grid, path(layout));
            return -1;
        }
    }
    // These bounds must hold before the cell array is indexed below; a Layout without a grid gets
    // the same report as a bad position.
    if (grid == nullptr || column < 0 || row < 0 || column >= grid->column_count || row >= grid->row_count) {
        uimsg_error(UIMSG_USER, "%s: grid row or column out of range for component '%s'", name, path(layout));
        return -1;
    }
    // Cells are stored row by row: with 4 columns, column 1 of row 2 is index 1 + 2 * 4 = 9.
    const int32_t index = column + row * grid->column_count;
    GridCell& cell = grid->cells[index];
    // Only cells that refer to a component by name or handle have one to look up; any other kind
    // is described with DB_HANDLE_ERROR as its component.
    const db_handle component = cell.kind == UI_CELL_NAME || cell.kind == UI_CELL_HANDLE
                                    ? _ui_grid_comp_id_from_cell(layout, &cell)
                                    : DB_HANDLE_ERROR;
    return item_answers(component, grid, index, arguments + 3, layout);
}

int set_font(db_handle layout, const ui_attr_slot* arguments)
{
    // On a managed Layout the request is ignored and still answers 0.
    if (flag(layout, ATTR_MANAGED))
        return 0;
    double size = 0;
    // The slot holds the raw bits of a double, so they are copied; a cast would convert them as an
    // integer and give a different number.
    std::memcpy(&size, &arguments[2], sizeof size);
    (void)_ui_font_update_component(layout, text_arg(arguments[0]), static_cast<int32_t>(arguments[1]), size);
    return 0;
}

// The content is the outer size less the decoration on both sides: a width of 200 with decorations
// of 4 and 6 gives 190. Attributes the Layout does not hold count as 0.
int content_size(db_handle layout, const ui_attr_slot* arguments, bool minimum)
{
    const int32_t width = int_or(layout, minimum ? ATTR_MIN_WIDTH : ATTR_WIDTH, 0);
    const int32_t height = int_or(layout, minimum ? ATTR_MIN_HEIGHT : ATTR_HEIGHT, 0);
    if (auto* out = out_arg<int32_t>(arguments[0]))
        *out = width - int_or(layout, ATTR_LEFT_DECOR, 0) - int_or(layout, ATTR_RIGHT_DECOR, 0);
    if (auto* out = out_arg<int32_t>(arguments[1]))
        *out = height - int_or(layout, ATTR_TOP_DECOR, 0) - int_or(layout, ATTR_BOTTOM_DECOR, 0);
    return 0;
}

// Slot 0 points to the position asked about, slot 1 to the rectangle, slot 2 to the label text and
// slot 3 to the help text. Each of the three outputs is filled only if its pointer is given.
int display_text(db_handle layout, const ui_attr_slot* arguments)
{
    const auto* point = out_arg<ui_point>(arguments[0]);
    if (auto* rect = out_arg<ui_rect>(arguments[1])) {
        ui_rect label = {0, 0, 0, 0};
        // The right and bottom edges are outside: a label at x 10 with width 50 contains 10 to 59
        // but not 60. Without a point or a label rectangle the answer is an empty rectangle.
        const bool inside = point != nullptr && label_rect(layout, int_or(layout, ATTR_WIDTH, 0), &label) &&
                            point->x >= label.x && point->x < label.x + label.width && point->y >= label.y &&
                            point->y < label.y + label.height;
        *rect = inside ? label : ui_rect{0, 0, 0, 0};
    }
    if (auto* text = out_arg<char16_t*>(arguments[2])) {
        char16_t* copy = nullptr;
        // An undecorated Layout answers null text. The position does not matter here; it affects
        // only the rectangle.
        if (int_or(layout, ATTR_DECORATED, 0) != 0)
            (void)_ui_attr_inquire(layout, ATTR_LABEL, &copy);
        *text = copy;
    }
    if (auto* help = out_arg<char16_t*>(arguments[3])) {
        char16_t* copy = nullptr;
        (void)_ui_attr_inquire(layout, ATTR_HELP_TEXT, &copy);
        *help = copy;
    }
    return 0;
}

// Attributes a Layout keeps for the class but does not take.
bool not_layout_attribute(int32_t attribute)
{
    switch (attribute) {
    case 32:  // VisibleRows
    case 160: // Resizeable
    case 329: // DecoratedStyle
    case 337: // UseOffsets
    case 365: // ScrollBarsWhenNeeded
    case 270: // ScrollBarPosition
        return true;
    default:
        return false;
    }
}

} // namespace

namespace layout {

// The arguments pointer is passed to the superclass unchanged, so it sees the same slots as the
// steps here.
int layout_do_operation(db_handle layout, int32_t operation, void* arguments)
{
    static const char* const caller = "layout_do_operation";
    const auto* a = static_cast<const ui_attr_slot*>(arguments);
    int result = 0;
    switch (operation) {
    // The four operations on children add a message naming the Layout when they fail, on top of
    // whatever the step itself reported. The remaining steps return their result as it is.
    case OP_ADD_COMPONENT:
        result = add_component(layout, a);
        if (result == -1)
            uimsg_error(UIMSG_UI_INTERNAL, "%s: error adding component to Layout <%s>", caller, path(layout));
        return result;
    case OP_COPY_COMPONENT:
        result = copy_component(layout, a);
        if (result == -1)
            uimsg_error(UIMSG_UI_INTERNAL, "%s: error copy component to Layout <%s>", caller, path(layout));
        return result;
    case OP_REPARENT_COMPONENT:
        result = reparent_component(layout, a);
        if (result == -1)
            uimsg_error(UIMSG_UI_INTERNAL, "%s: error reparenting component to layout <%s>", caller, path(layout));
        return result;
    case OP_DELETE_COMPONENT:
        result = delete_component(layout, a);
        if (result == -1)
            uimsg_error(UIMSG_UI_INTERNAL, "%s: error deleting component from Layout <%s>", caller, path(layout));
        return result;
    case OP_GET_GRID_SIZE:
        return get_grid_size(layout, a);
    case OP_RESET_GRID:
        return reset_grid(layout);
    case OP_ITEM_MODIFY:
        return item_modify(layout, a);
    case OP_ITEM_INQUIRE:
        return item_inquire(layout, a, false);
    case OP_ITEM_RETRIEVE:
        return item_inquire(layout, a, true);
    case OP_GRID_INQUIRE:
        return grid_inquire(layout, a);
    case OP_SET_FONT:
        return set_font(layout, a);
    case OP_GET_CONTENT_SIZE:
        return content_size(layout, a, false);
    case OP_GET_CONTENT_MIN_SIZE:
        return content_size(layout, a, true);
    case OP_GET_DISPLAY_TEXT:
        return display_text(layout, a);
    case OP_IS_APPL_ATTR:
    case OP_IS_RESOURCE_ATTR:
        // For the listed attributes the answer is 0 straight away, and the superclass is not
        // asked; all others break out of the switch to reach it.
        if (not_layout_attribute(static_cast<int32_t>(a[0]))) {
            if (auto* out = out_arg<int32_t>(a[1]))
                *out = 0;
            return 0;
        }
        break;
    default:
        break;
    }
    // Operations that nobody here handles give -1 when the superclass has no do_operation.
    return superclass().do_operation != nullptr ? superclass().do_operation(layout, operation, arguments) : -1;
}

} // namespace layout
