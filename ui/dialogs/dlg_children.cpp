// This module implements the Dialog's child operations: adding, copying,
// deleting and reparenting children of a live dialog, reading and changing
// their places in the dialog's grid, and the focus walk over the grid.
// Arguments arrive as the operation's run of 8-byte slots.
#include "ui/database/db_key.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/dialogs/dlg_dialog.h"
#include "ui/dialogs/internal/dlg_children.h"
#include "ui/dialogs/internal/dlg_ids.h"
#include "ui/dialogs/internal/dlg_support.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_grid.h"
#include "ui/kernel/krn_grid_items.h"
#include "ui/kernel/krn_ids.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_queries.h"
#include "ui/resources/res_queries.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

enum : int32_t {
    OP_ADD_COMPONENT = 2053,
    OP_DELETE_COMPONENT = 2085,
    OP_COPY_COMPONENT = 2087,
    OP_ITEM_MODIFY = 2201,
    OP_ITEM_INQUIRE = 2202,
    OP_ITEM_RETRIEVE = 2203,
    OP_GET_GRID_SIZE = 2213,
    OP_RESET_GRID = 2288,
    OP_GRID_INQUIRE = 2330,
    OP_REPARENT_COMPONENT = 2368,
};

constexpr int32_t SUB_GRID_CLASS_ID = 38;

const char* text_arg(ui_attr_slot slot)
{
    return reinterpret_cast<const char*>(static_cast<intptr_t>(slot));
}

template <typename T>
T* out_arg(ui_attr_slot slot)
{
    return reinterpret_cast<T*>(static_cast<intptr_t>(slot));
}

ui_grid_t* grid_of(db_handle dialog)
{
    return static_cast<ui_grid_t*>(dlg_ptr(dialog, DLG_ATTR_LAYOUT));
}

// A public child in the dialog's grid makes the dialog resize.
bool resizes_dialog(db_handle child)
{
    return _ui_krn_is_private_class(child) != 1 && _ui_krn_comp_in_grid(child) == 1;
}

// The steps after a child was made under a live dialog: the platform
// level with a managed dialog, then the resize. A failure deletes the child.
int finish_new_child(db_handle dialog, db_handle child, const char* realized_text)
{
    static const char* const caller = "dialog_add_component";
    const int managed = _ui_krn_is_managed(dialog);
    int result = 0;
    if (managed == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, realized_text, caller, dlg_name(dialog));
        result = -1;
    } else if (managed == 1 && krn_get_class_id(child) != KRN_CLASS_MENU_PANE &&
               _ui_krn_manage_sub_tree(child) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error creating instance of Dialog <%s>", caller, dlg_name(child));
        result = -1;
    } else if (managed == 1 && resizes_dialog(child) && dialog_child_resized(dialog) == -1) {
        result = -1;
    }
    if (result == -1)
        (void)_ui_krn_delete_component_by_handle(dialog, child);
    return result;
}

int add_component(db_handle dialog, const ui_attr_slot* arguments)
{
    const char* name = text_arg(arguments[0]);
    const auto klass = static_cast<intptr_t>(arguments[1]);
    if (name == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "Dialog AddComponent: New component name is NULL");
        return -1;
    }
    const int32_t class_id = klass != 0 ? _ui_krn_class_id(klass) : -1;
    if (class_id == -1) {
        uimsg_error(UIMSG_APPLICATION, "Dialog AddComponent: New component class is NULL");
        return -1;
    }
    if (class_id == SUB_GRID_CLASS_ID)
        return _ui_krn_vcreate_sub_grid(dialog, name, arguments + 2);
    const db_handle child = _ui_krn_vcreate_child_component(dialog, name, klass, arguments + 2);
    if (child == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to create new component in Dialog '%s'", "dialog_add_component",
                    dlg_name(dialog));
        return -1;
    }
    return finish_new_child(dialog, child, "%s - error determining if Dialog <%s> is managed");
}

int copy_component(db_handle dialog, const ui_attr_slot* arguments)
{
    static const char* const caller = "dialog_copy_component";
    static const char* const prefix = "Dialog CopyComponent";
    const char* device = text_arg(arguments[0]);
    const char* component = text_arg(arguments[1]);
    const char* new_name = text_arg(arguments[2]);
    if (device == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "%s: Source device name is NULL", prefix);
        return -1;
    }
    if (component == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "%s: Source component name is NULL", prefix);
        return -1;
    }
    const db_handle source = _ui_krn_mgr_find_component(device, component);
    if (source == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_APPLICATION, "%s: Could not find component named <%s> in device <%s>", prefix, component,
                    device);
        return -1;
    }
    if (new_name == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "%s: New component name is NULL", prefix);
        return -1;
    }
    const db_handle copy = _ui_krn_copy_instance(dialog, new_name, source);
    if (copy == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to create new %s instance under %s for %s", caller,
                    krn_get_type_name(source), dlg_name(dialog), new_name);
        return -1;
    }
    bool copy_actions = false;
    ui_attr_slot* rest = _ui_krn_without_copy_actions(arguments + 3, &copy_actions);
    int result = 0;
    if (rest == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to check UI_copy_actions_Attr", caller);
        result = -1;
    } else if (copy_actions && _ui_krn_copy_actions(copy, source) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to copy actions", caller);
        result = -1;
    } else if (_ui_krn_appl_vmodify(copy, 0, rest) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to modify attributes of new %s", caller, krn_get_type_name(copy));
        result = -1;
    }
    freemem(rest);
    if (result == -1) {
        (void)_ui_krn_delete_component_by_handle(dialog, copy);
        return -1;
    }
    return finish_new_child(dialog, copy, "%s - error determining if Dialog <%s> is realized");
}

int delete_component(db_handle dialog, const ui_attr_slot* arguments)
{
    static const char* const caller = "dialog_delete_component";
    const char* name = text_arg(arguments[0]);
    if (name == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "NULL name given, attempting to delete a component from a Dialog '%s'",
                    dlg_name(dialog));
        return -1;
    }
    const db_handle child = krn_find_in_device_hash(dialog, name);
    if (!dlg_live(child)) {
        uimsg_error(UIMSG_APPLICATION, "%s: Failed to find component named '%s' in Dialog '%s'", "DeleteComponent",
                    name, dlg_name(dialog));
        return -1;
    }
    const bool resize = krn_get_class_id(child) == KRN_CLASS_MENU_BAR || resizes_dialog(child);
    if (_ui_krn_delete_component_by_handle(krn_get_db_parent(child), child) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to delete '%s' from Dialog '%s'", caller, name, dlg_name(dialog));
        return -1;
    }
    if (resize && dialog_child_resized(dialog) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to do child_resized_Op on Dialog '%s'", caller, dlg_name(dialog));
        return -1;
    }
    return 0;
}

int reparent_component(db_handle dialog, const ui_attr_slot* arguments)
{
    static const char* const caller = "dialog_reparent_component";
    static const char* const prefix = "Dialog ReparentComponent";
    const char* name = text_arg(arguments[0]);
    if (name == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "%s: Source component name is NULL", prefix);
        return -1;
    }
    const db_handle component = krn_find_in_device_hash(dialog, name);
    if (!dlg_live(component)) {
        uimsg_error(UIMSG_APPLICATION, "%s: Could not find component named <%s> in device <%s>", prefix, name,
                    dlg_name(dialog));
        return -1;
    }
    const db_handle old_parent = krn_get_db_parent(component);
    if (old_parent == dialog)
        return 0;
    if (_ui_krn_child_allowed(KRN_CLASS_DIALOG, krn_get_class_id(component)) != 1) {
        uimsg_error(UIMSG_APPLICATION, "%s: Component <%s> of class <%s> not allowed as child of Dialog <%s>", prefix,
                    name, krn_get_type_name(component), dlg_name(dialog));
        return 0;
    }
    if (_ui_krn_pre_reparent(component, old_parent) == -1)
        return -1;
    if (_ui_krn_reparent(component, dialog) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to reparent <%s> to Dialog <%s>", caller,
                    krn_get_type_name(component), dlg_name(dialog));
        return -1;
    }
    if (_ui_krn_appl_vmodify(component, 0, arguments + 1) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to modify attributes of new %s", caller,
                    krn_get_type_name(component));
        return -1;
    }
    if (_ui_krn_post_reparent(component, dialog) == -1)
        return -1;
    if (_ui_krn_is_managed(dialog) == 1 && resizes_dialog(component))
        return dialog_child_resized(dialog);
    return 0;
}

struct placement {
    int32_t row = DLG_UNSET_POS;
    int32_t column = DLG_UNSET_POS;
    int32_t column_span = 1;
    int32_t row_span = 1;
    int32_t column_sizeability = 1;
    int32_t row_sizeability = 1;
    const char* sub_grid = nullptr;
    bool row_given = false;
    bool column_given = false;
    int32_t attach[4] = {-1, -1, -1, -1}; // left, right, top, bottom; -1 not given
};

// The placement of an item_modify list: 0, or -1 for an attribute it does not take.
int read_placement(const ui_attr_slot* list, placement* p)
{
    for (const ui_attr_slot* at = list; at[0] != 0; at += 2) {
        const auto value = static_cast<int32_t>(at[1]);
        switch (at[0]) {
        case DLG_ATTR_ATTACH_LEFT: p->attach[0] = value != 0; break;
        case DLG_ATTR_ATTACH_RIGHT: p->attach[1] = value != 0; break;
        case DLG_ATTR_ATTACH_TOP: p->attach[2] = value != 0; break;
        case DLG_ATTR_ATTACH_BOTTOM: p->attach[3] = value != 0; break;
        case DLG_ATTR_PARENT_GRID_NAME: p->sub_grid = text_arg(at[1]); break;
        case DLG_ATTR_GRID_ROW: p->row = value; p->row_given = true; break;
        case DLG_ATTR_GRID_COL: p->column = value; p->column_given = true; break;
        case DLG_ATTR_GRID_HORZ_CELLS: p->column_span = value; break;
        case DLG_ATTR_GRID_VERT_CELLS: p->row_span = value; break;
        case DLG_ATTR_GRID_HORZ_RESIZE: p->column_sizeability = value; break;
        case DLG_ATTR_GRID_VERT_RESIZE: p->row_sizeability = value; break;
        default: return -1;
        }
    }
    return 0;
}

int item_modify(db_handle dialog, const ui_attr_slot* arguments)
{
    static const char* const prefix = "Dialog ItemModify";
    const char* item = text_arg(arguments[0]);
    if (item == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "Dialog ItemModify: Item name is NULL for %s", dlg_name(dialog));
        return -1;
    }
    const db_handle child = db_subkey_by_name(dialog, item);
    if (child == DB_HANDLE_ERROR || !dlg_live(child)) {
        uimsg_error(UIMSG_APPLICATION, "Dialog: %s does not contain an item named %s", dlg_name(dialog), item);
        return -1;
    }
    placement p;
    if (read_placement(arguments + 1, &p) == -1)
        return -1;
    if (p.row == DLG_UNSET_POS || p.column == DLG_UNSET_POS) {
        if (p.row_given && p.column_given && _ui_krn_grid_delete(child) == -1) {
            uimsg_error(UIMSG_APPLICATION, "%s: Failed to remove item '%s' from grid", prefix, item);
            return -1;
        }
    } else {
        if (_ui_krn_comp_in_grid(child) == 1) {
            uimsg_error(UIMSG_APPLICATION, "%s: item '%s' already has a grid position", prefix, item);
            return -1;
        }
        if (_ui_krn_grid_insert(child, p.sub_grid, p.row, p.column, p.column_span, p.row_span, p.column_sizeability,
                                p.row_sizeability) == -1) {
            uimsg_error(UIMSG_APPLICATION, "%s: Failed to add item '%s' to grid", prefix, item);
            return -1;
        }
        const int32_t sides[] = {DLG_ATTR_ATTACH_LEFT, DLG_ATTR_ATTACH_RIGHT, DLG_ATTR_ATTACH_TOP,
                                 DLG_ATTR_ATTACH_BOTTOM};
        for (int i = 0; i < 4; ++i) {
            if (p.attach[i] != -1)
                (void)_ui_attr_modify_int(child, sides[i], p.attach[i]);
        }
    }
    (void)_ui_attr_modify_int(child, DLG_ATTR_RESIZED, 0);
    // With _Redraw off the wrapper only notes the resize for later.
    return dialog_child_resized_wrapper(dialog, child);
}

int answer(db_handle dialog, db_handle component, ui_grid_t* grid, int32_t index, const ui_attr_slot* list,
           const char* prefix)
{
    return _ui_krn_grid_item_answers(component, grid, index, list, dialog, UIMSG_APPLICATION, prefix,
                                     dlg_name(dialog));
}

int item_inquire(db_handle dialog, const ui_attr_slot* arguments, bool retrieve)
{
    static const char* const prefix = "Dialog ItemInquire";
    const char* item = text_arg(arguments[0]);
    ui_grid_t* grid = grid_of(dialog);
    const db_handle child = item != nullptr ? db_subkey_by_name(dialog, item) : DB_HANDLE_ERROR;
    int32_t index = -1;
    ui_grid_t* holder = nullptr;
    if (child != DB_HANDLE_ERROR && dlg_live(child)) {
        holder = grid != nullptr ? _ui_grid_find_component(grid, child, &index) : nullptr;
    } else {
        ui_grid_t* sub_grid = item != nullptr && grid != nullptr ? _ui_grid_find_sub_grid(grid, item, nullptr) : nullptr;
        if (sub_grid == nullptr) {
            uimsg_error(UIMSG_APPLICATION, "%s: Failed to find '%s' in '%s'", prefix, item != nullptr ? item : "",
                        dlg_name(dialog));
            return -1;
        }
        holder = _ui_grid_find_sub_grid_parent(grid, sub_grid, &index);
    }
    const db_handle component = child != DB_HANDLE_ERROR && dlg_live(child) ? child : DB_HANDLE_ERROR;
    if (answer(dialog, component, holder, holder != nullptr ? index : -1, arguments + 1, prefix) == -1)
        return -1;
    return retrieve && _ui_krn_save_inquired_values(arguments + 1) == -1 ? -1 : 0;
}

// The grid a request names: Layout, or its sub-grid of that name (null
// after a report under prefix). *missing tells a missing sub-grid apart.
ui_grid_t* named_grid(db_handle dialog, const char* sub_grid, bool* missing)
{
    ui_grid_t* grid = grid_of(dialog);
    *missing = false;
    if (sub_grid != nullptr && grid != nullptr) {
        grid = _ui_grid_find_sub_grid(grid, sub_grid, nullptr);
        *missing = grid == nullptr;
    }
    return grid;
}

int grid_inquire(db_handle dialog, const ui_attr_slot* arguments)
{
    static const char* const prefix = "Dialog GridInquire";
    const char* sub_grid = text_arg(arguments[0]);
    const auto column = static_cast<int32_t>(arguments[1]);
    const auto row = static_cast<int32_t>(arguments[2]);
    bool missing = false;
    ui_grid_t* grid = named_grid(dialog, sub_grid, &missing);
    if (missing) {
        uimsg_error(UIMSG_APPLICATION, "%s: sub-grid '%s' not found in component '%s'", prefix, sub_grid,
                    dlg_name(dialog));
        return -1;
    }
    if (grid == nullptr || column < 0 || row < 0 || column >= grid->column_count || row >= grid->row_count) {
        uimsg_error(UIMSG_APPLICATION, "%s: grid row or column out of range for component '%s'", prefix,
                    dlg_name(dialog));
        return -1;
    }
    const int32_t index = column + row * grid->column_count;
    GridCell& cell = grid->cells[index];
    const db_handle component = cell.kind == UI_CELL_NAME || cell.kind == UI_CELL_HANDLE
                                    ? _ui_grid_comp_id_from_cell(dialog, &cell)
                                    : DB_HANDLE_ERROR;
    return answer(dialog, component, grid, index, arguments + 3, "Dialog ItemInquire");
}

int get_grid_size(db_handle dialog, const ui_attr_slot* arguments)
{
    const char* sub_grid = text_arg(arguments[0]);
    bool missing = false;
    ui_grid_t* grid = named_grid(dialog, sub_grid, &missing);
    if (missing) {
        uimsg_error(UIMSG_APPLICATION, "%s: sub-grid '%s' not found", "Dialog GetGridSize", sub_grid);
        return -1;
    }
    int32_t rows = 0;
    const int32_t columns = _ui_grid_get_size(grid, &rows, nullptr);
    if (auto* out = out_arg<int32_t>(arguments[1]))
        *out = rows;
    if (auto* out = out_arg<int32_t>(arguments[2]))
        *out = columns;
    return 0;
}

int reset_grid(db_handle dialog)
{
    if (ui_grid_t* grid = grid_of(dialog)) {
        _ui_free_grid(&grid);
        (void)_ui_attr_modify_ptr(dialog, DLG_ATTR_LAYOUT, nullptr);
    }
    return 0;
}

} // namespace

bool dlg_child_operation(db_handle dialog, int32_t operation, void* arguments, int* result)
{
    const auto* a = static_cast<const ui_attr_slot*>(arguments);
    switch (operation) {
    case OP_ADD_COMPONENT: *result = add_component(dialog, a); return true;
    case OP_COPY_COMPONENT: *result = copy_component(dialog, a); return true;
    case OP_DELETE_COMPONENT: *result = delete_component(dialog, a); return true;
    case OP_REPARENT_COMPONENT: *result = reparent_component(dialog, a); return true;
    case OP_ITEM_MODIFY: *result = item_modify(dialog, a); return true;
    case OP_ITEM_INQUIRE: *result = item_inquire(dialog, a, false); return true;
    case OP_ITEM_RETRIEVE: *result = item_inquire(dialog, a, true); return true;
    case OP_GRID_INQUIRE: *result = grid_inquire(dialog, a); return true;
    case OP_GET_GRID_SIZE: *result = get_grid_size(dialog, a); return true;
    case OP_RESET_GRID: *result = reset_grid(dialog); return true;
    default: return false;
    }
}

int dlg_parent_pre_reparent(db_handle dialog, db_handle child)
{
    if (_ui_krn_comp_in_grid(child) != 1 || _ui_krn_grid_delete(child) != -1)
        return 0;
    uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to remove <%s> from grid of <%s>", "dialog_pre_reparent",
                dlg_name(child), dlg_name(dialog));
    return -1;
}

int dlg_parent_post_reparent(db_handle dialog, db_handle)
{
    return _ui_krn_is_managed(dialog) == 1 ? dialog_child_resized_wrapper(dialog, DB_HANDLE_ERROR) : 0;
}

int dlg_traverse_focus(db_handle dialog, db_handle from, int32_t key_code)
{
    ui_grid_t* grid = grid_of(dialog);
    if (grid == nullptr || _ui_grid_find_component(grid, from, nullptr) == nullptr)
        return -1;
    for (db_handle next = _ui_grid_next_component(grid, from, key_code); next != DB_HANDLE_ERROR;
         next = _ui_grid_next_component(grid, next, key_code)) {
        if (next == from)
            break;
        if (_ui_krn_traverse_focus(next, DB_HANDLE_ERROR, key_code) == 0)
            return 0;
    }
    return -1;
}
