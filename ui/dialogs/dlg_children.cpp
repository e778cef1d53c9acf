// This module implements the Dialog's child operations: adding, copying,
// deleting and reparenting children of a live dialog, reading and changing
// their places in the dialog's grid, and the focus walk over the grid.
// Arguments arrive as the operation's run of 8-byte slots.
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/res_queries.h"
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
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_modify.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// A slot carries a pointer as an integer, so a zero slot comes out as null; callers that need the
// text must check for it.
const char* text_arg(ui_attr_slot slot)
{
    return reinterpret_cast<const char*>(static_cast<intptr_t>(slot));
}

template <typename T>
T* out_arg(ui_attr_slot slot)
{
    return reinterpret_cast<T*>(static_cast<intptr_t>(slot));
}

// Null when the dialog has no layout.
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
    // Shared by adding and copying, which pass their own text for a failed managed query. That
    // text must take two strings, the caller and the dialog's name.
    static const char* const caller = "dialog_add_component";
    // The answer has three values: -1 is a failure, and 0 means the child remains unmanaged and no
    // resize is done, which counts as success.
    const int managed = _ui_krn_is_managed(dialog);
    int result = 0;
    if (managed == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, realized_text, caller, dlg_name(dialog));
        // A menu pane is not managed along with the dialog.
        result = -1;
    } else if (managed == 1 && krn_get_class_id(child) != KRN_CLASS_MENU_PANE &&
               _ui_krn_manage_sub_tree(child) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error creating instance of Dialog <%s>", caller, dlg_name(child));
        result = -1;
    } else if (managed == 1 && resizes_dialog(child) && dialog_child_resized(dialog) == -1) {
        result = -1;
    }
    // Callers see either a finished child or none, so nothing half made stays under the dialog.
    if (result == -1)
        (void)_ui_krn_delete_component_by_handle(dialog, child);
    return result;
}

// Handed to the shared grid functions so that one implementation can serve this class with its own
// word, audience and naming function.
const krn_grid_container s_kind = {"Dialog", UIMSG_APPLICATION, dlg_name};

int add_component(db_handle dialog, const ui_attr_slot* arguments)
{
    db_handle child = DB_HANDLE_ERROR;
    if (_ui_krn_grid_add_child(&s_kind, dialog, arguments, "dialog_add_component", &child) == -1)
        return -1;
    // The shared call can succeed without giving a child, and then there is nothing to manage or
    // resize.
    if (child == DB_HANDLE_ERROR)
        return 0;
    return finish_new_child(dialog, child, "%s - error determining if Dialog <%s> is managed");
}

int copy_component(db_handle dialog, const ui_attr_slot* arguments)
{
    db_handle copy = DB_HANDLE_ERROR;
    if (_ui_krn_grid_copy_child(&s_kind, dialog, arguments, "dialog_copy_component", &copy) == -1) {
        // The copy may already exist when a later step of copying fails, so it has to be removed
        // here; finish_new_child is not reached.
        if (copy != DB_HANDLE_ERROR)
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
    // Must be decided before the deletion, while the child can still be asked for its class and
    // grid. A menu bar counts even outside the grid, because it takes height from the dialog.
    const bool resize = krn_get_class_id(child) == KRN_CLASS_MENU_BAR || resizes_dialog(child);
    // The name was looked up through the device, so the child's own parent is passed rather than
    // assuming it is the dialog.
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
    db_handle component = DB_HANDLE_ERROR;
    const int moved =
        _ui_krn_grid_reparent_child(&s_kind, dialog, dialog, arguments, "dialog_reparent_component", &component);
    // Only 1 means that the component has moved; other results go back unchanged and cause no
    // resize.
    if (moved != 1)
        return moved;
    if (_ui_krn_is_managed(dialog) == 1 && resizes_dialog(component))
        return dialog_child_resized(dialog);
    return 0;
}

// The child's resized attribute is cleared after the change and before the dialog is told, so the
// wrapper starts from a child not marked as resized.
int item_modify(db_handle dialog, const ui_attr_slot* arguments)
{
    db_handle child = DB_HANDLE_ERROR;
    if (_ui_krn_grid_item_modify(&s_kind, dialog, arguments, UIMSG_APPLICATION, &child) == -1)
        return -1;
    (void)_ui_attr_modify_int(child, DLG_ATTR_RESIZED, 0);
    // With _Redraw off the wrapper only notes the resize for later.
    return dialog_child_resized_wrapper(dialog, child);
}

int get_grid_size(db_handle dialog, const ui_attr_slot* arguments)
{
    int32_t rows = 0;
    int32_t columns = 0;
    if (_ui_krn_grid_counts(&s_kind, dialog, text_arg(arguments[0]), &rows, &columns) == -1)
        return -1;
    // Either output may be null when the caller wants only the other count.
    if (auto* out = out_arg<int32_t>(arguments[1]))
        *out = rows;
    if (auto* out = out_arg<int32_t>(arguments[2]))
        *out = columns;
    return 0;
}

// The outcome of the reset is ignored, so the operation reports success in every case.
int reset_grid(db_handle dialog)
{
    (void)_ui_krn_reset_grid(dialog);
    return 0;
}

} // namespace

// The return value tells whether the operation belongs here, and *result tells how it went. For an
// unknown operation *result is left untouched, so the caller must not read it after false.
bool dlg_child_operation(db_handle dialog, int32_t operation, void* arguments, int* result)
{
    const auto* a = static_cast<const ui_attr_slot*>(arguments);
    switch (operation) {
    case DLG_OP_ADD_COMPONENT: *result = add_component(dialog, a); return true;
    case DLG_OP_COPY_COMPONENT: *result = copy_component(dialog, a); return true;
    case DLG_OP_DELETE_COMPONENT: *result = delete_component(dialog, a); return true;
    case DLG_OP_REPARENT_COMPONENT: *result = reparent_component(dialog, a); return true;
    case DLG_OP_ITEM_MODIFY: *result = item_modify(dialog, a); return true;
    case DLG_OP_ITEM_INQUIRE: *result = _ui_krn_grid_item_inquire(&s_kind, dialog, a, false); return true;
    case DLG_OP_ITEM_RETRIEVE: *result = _ui_krn_grid_item_inquire(&s_kind, dialog, a, true); return true;
    case DLG_OP_GRID_INQUIRE: *result = _ui_krn_grid_inquire_cell(&s_kind, dialog, a); return true;
    case DLG_OP_GET_GRID_SIZE: *result = get_grid_size(dialog, a); return true;
    case DLG_OP_RESET_GRID: *result = reset_grid(dialog); return true;
    default: return false;
    }
}

// Takes the child out of its grid before it moves. A child in no grid passes at once; only a
// failed removal gives -1.
int dlg_parent_pre_reparent(db_handle dialog, db_handle child)
{
    if (_ui_krn_comp_in_grid(child) != 1 || _ui_krn_grid_delete(child) != -1)
        return 0;
    uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to remove <%s> from grid of <%s>", "dialog_pre_reparent",
                dlg_name(child), dlg_name(dialog));
    return -1;
}

// Which child arrived does not matter: the dialog as a whole is resized, and only when it is
// managed.
int dlg_parent_post_reparent(db_handle dialog, db_handle)
{
    return _ui_krn_is_managed(dialog) == 1 ? dialog_child_resized_wrapper(dialog, DB_HANDLE_ERROR) : 0;
}

// Steps through the grid from the given component in the direction of the key and returns 0 at the
// first component that accepts the focus. Returns -1 when none does, or when the start is not in
// this grid.
int dlg_traverse_focus(db_handle dialog, db_handle from, int32_t key_code)
{
    ui_grid_t* grid = grid_of(dialog);
    if (grid == nullptr || _ui_grid_find_component(grid, from, nullptr) == nullptr)
        return -1;
    for (db_handle next = _ui_grid_next_component(grid, from, key_code); next != DB_HANDLE_ERROR;
         next = _ui_grid_next_component(grid, next, key_code)) {
        // The walk may come round to its start; without this stop it could circle for ever when no
        // component accepts the focus.
        if (next == from)
            break;
        if (_ui_krn_traverse_focus(next, DB_HANDLE_ERROR, key_code) == 0)
            return 0;
    }
    return -1;
}
