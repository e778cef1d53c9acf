// This module implements the Dock: docking and undocking one modeless
// dialog (the dialog keeps the dock in _DockedParent), the dock's size
// from its dialog and the dialog's size and place from the dock, its
// management and focus passed on to the dialog, and its platform level of
// one plain view, the nursery of the docked dialog's frame.
#include "ui/database/db_value.h"
#include "ui/dialogs/dlg_dock.h"

#include <iterator>
#include <string>

#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/dialogs/internal/dlg_ids.h"
#include "ui/dialogs/internal/dlg_support.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/loop_focus.h"
#include "ui/platform/plat_view.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Adding a dialog to a dock records the link on both sides, as the dock's handle in the dialog and
// the dialog's handle in the dock's list, and removing it or destroying the dock undoes both. Each
// change then goes through the view's visibility and the dock's size, so the layout above follows
// the dialog. The view is made late, when a nursery or a resize first needs it, through a table
// chosen by the running platform. The filler at the end puts these functions into the class's
// method table and keeps the inherited operation handler for operations the dock doesn't know.
enum : int32_t {
    DOCK_ATTR_DOCKED_DEVICES = 696,
    DOCK_OP_GET_CONTENT_SIZE = 2077,
    DOCK_OP_GET_CONTENT_MIN_SIZE = 2081,
    DOCK_OP_ADD_DIALOG = 2310,
    DOCK_OP_REMOVE_DIALOG = 2311,
};

// The list of docked handles is registered under its own attribute number, and the
// UI_ATTR_LIST_END entry ends the table in place of a count.
const ui_krn_private_attr kDockPrivateAttrs[] = {
    {DOCK_ATTR_DOCKED_DEVICES, "_DockedDevices"},
    {UI_ATTR_LIST_END, nullptr},
};

// Width and height start at -1, a size no dialog yields, so the first comparison in
// dock_child_resized finds a difference even for an empty dock of 0 by 0 and stores real sizes.
// The class parts start at 0, which dock_realized reads as not yet realized.
const ui_attr_default kDockDefaults[] = {
    {DLG_ATTR_ATTACH_LEFT, 0},  {DLG_ATTR_ATTACH_RIGHT, 0},  {DLG_ATTR_ATTACH_TOP, 0},  {DLG_ATTR_ATTACH_BOTTOM, 0},
    {DLG_ATTR_HORZ_OFFSET, -1}, {DLG_ATTR_VERT_OFFSET, -1},  {DLG_ATTR_TOP_OFFSET, -1}, {215, -1},
    {DLG_ATTR_LEFT_OFFSET, -1}, {217, -1},                   {DLG_ATTR_VISIBLE, 1},     {DLG_ATTR_WIDTH, -1},
    {DLG_ATTR_HEIGHT, -1},      {DLG_ATTR_CLASS_PARTS, 0},   {DLG_ATTR_MODAL_OVERRIDE, 0}, {DLG_ATTR_USER_DATA, 0},
    {DLG_ATTR_MOUSE_INPUT, 1},  {DLG_ATTR_SENSITIVE, 1},     {DLG_ATTR_REDRAW, 1},      {DLG_ATTR_MAPPED, 1},
    {DLG_ATTR_MANAGED, 0},      {DOCK_ATTR_DOCKED_DEVICES, 0},
};

// The docked list, the class parts and the managed flag are left out of this table, since the code
// here maintains them itself.
const int32_t kDockApplicationAttrs[] = {DLG_ATTR_VISIBLE,     DLG_ATTR_MODAL_OVERRIDE, DLG_ATTR_USER_DATA,
                                         DLG_ATTR_MOUSE_INPUT, DLG_ATTR_SENSITIVE,      DLG_ATTR_REDRAW,
                                         DLG_ATTR_MAPPED};

const int32_t kDockOperations[] = {DOCK_OP_ADD_DIALOG, DOCK_OP_REMOVE_DIALOG, DOCK_OP_GET_CONTENT_SIZE,
                                   DOCK_OP_GET_CONTENT_MIN_SIZE};

// Filled by _ui_dock_get_methods from the table it is about to change, and called by
// dock_do_operation for operation codes it has no case for.
KrnOperationFn* s_dock_super_do_operation = nullptr;

const char* dock_path(db_handle dock)
{
    return _ui_msg_component_path(dock);
}

// The docked dialog (the list holds at most one), DB_HANDLE_ERROR.
db_handle dock_dialog(db_handle dock)
{
    const int32_t* entries = nullptr;
    // The attribute is tested before it is read, so a dock without the list counts as empty and
    // entries stays null.
    const int32_t count = _ui_krn_has_attr(dock, DOCK_ATTR_DOCKED_DEVICES) == 1
                              ? _ui_attr_retrieve(dock, DOCK_ATTR_DOCKED_DEVICES, &entries)
                              : 0;
    return count > 0 && entries != nullptr ? static_cast<db_handle>(entries[count - 1]) : DB_HANDLE_ERROR;
}

// Judges the listed handle by dlg_live, so a dock whose listed dialog is gone counts as free
// again, just like one with an empty list.
bool dock_occupied(db_handle dock)
{
    return dlg_live(dock_dialog(dock));
}

// Null before dock_native_create has run and after dock_native_destroy, so callers must test the
// result.
ui_view* dock_view(db_handle dock)
{
    auto* parts = static_cast<ui_view**>(dlg_ptr(dock, DLG_ATTR_CLASS_PARTS));
    return parts != nullptr ? parts[0] : nullptr;
}

// Goes through the dialog's own modify method when it has one, so that the dialog's class can
// react to being docked or released; the plain attribute write is the fallback. Passing
// DB_HANDLE_ERROR as the dock clears the link. Returns -1 on failure, which the callers use to
// stop before touching the dock's list.
int dock_set_parent(db_handle dialog, db_handle dock)
{
    const ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(dialog);
    const int32_t value = static_cast<int32_t>(dock);
    if (methods != nullptr && methods->modify != nullptr)
        return methods->modify(dialog, DLG_ATTR_DOCKED_PARENT, db_int_data(value), 1);
    return _ui_attr_modify_int(dialog, DLG_ATTR_DOCKED_PARENT, value);
}

// ---- The platform level -------------------------------------------------------------------------

void dock_apply_visible(db_handle dock, ui_view* view)
{
    // The view shows only when a live dialog is docked and the dock's visible attribute is set. An
    // empty dock with visible 1 therefore gets hidden = 1, and docking a dialog turns that to 0.
    // Call this after the docked list has changed, as it reads the list.
    _ui_view_set_hidden(view, dock_occupied(dock) && dlg_int(dock, DLG_ATTR_VISIBLE, 1) != 0 ? 0 : 1);
}

// Makes the dock's one view inside the nursery of the parent and brings it in line with the
// attributes set so far. The parent must be able to give a nursery, or the call fails with -1 and
// the dock stays unrealized.
int dock_native_create(db_handle dock)
{
    void* nursery = nullptr;
    if (_ui_krn_get_nursery(_ui_krn_get_parent(dock), dock, &nursery) == -1 || nursery == nullptr)
        return -1;
    ui_view* view = _ui_view_create(static_cast<int32_t>(sizeof(ui_view)), nullptr);
    auto** parts = static_cast<ui_view**>(getmem(3 * sizeof(ui_view*)));
    // Both allocations are checked together, so one exit gives back whatever was obtained before
    // anything is linked to the dock.
    if (view == nullptr || parts == nullptr) {
        _ui_view_destroy(&view);
        freemem(parts);
        return -1;
    }
    view->component = dock;
    _ui_view_add_child(static_cast<ui_view*>(nursery), view, UI_VIEW_INSERT_AFTER, nullptr);
    // The three part slots share one view because a dock has no separate outer and inner views.
    // Whoever destroys the parts must therefore destroy a single slot, not all three.
    parts[0] = parts[1] = parts[2] = view;
    (void)_ui_attr_modify_ptr(dock, DLG_ATTR_CLASS_PARTS, parts);
    _ui_view_set_ignore_input(view, dlg_int(dock, DLG_ATTR_MOUSE_INPUT, 1) != 0 ? 0 : 1);
    dock_apply_visible(dock, view);
    return 0;
}

// With no view yet there is nothing to update: dock_native_create reads the same two attributes
// when it runs, so a change made earlier isn't lost.
int dock_native_modify_notify(db_handle dock, int32_t attribute)
{
    ui_view* view = dock_view(dock);
    if (view == nullptr)
        return 0;
    if (attribute == DLG_ATTR_VISIBLE)
        dock_apply_visible(dock, view);
    else if (attribute == DLG_ATTR_MOUSE_INPUT)
        _ui_view_set_ignore_input(view, dlg_int(dock, DLG_ATTR_MOUSE_INPUT, 1) != 0 ? 0 : 1);
    return 0;
}

int dock_native_destroy(db_handle dock)
{
    auto** parts = static_cast<ui_view**>(dlg_ptr(dock, DLG_ATTR_CLASS_PARTS));
    if (parts == nullptr)
        return 0;
    // One slot is enough, since all three hold the same view. The attribute is set to null after
    // the memory is released, so dock_realized turns false and dock_view stops returning the old
    // pointer.
    _ui_view_destroy(&parts[0]);
    freemem(parts);
    (void)_ui_attr_modify_ptr(dock, DLG_ATTR_CLASS_PARTS, nullptr);
    return 0;
}

int dock_native_resize(db_handle dock, const ui_rect* rectangle)
{
    ui_view* view = dock_view(dock);
    if (view == nullptr)
        return -1;
    _ui_view_set_geometry(view, rectangle, 1, 1);
    // A resize can reveal a view that should be showing but never hides one; hiding is left to
    // dock_apply_visible.
    if (dock_occupied(dock) && dlg_int(dock, DLG_ATTR_VISIBLE, 1) != 0 && view->hidden != 0)
        _ui_view_set_hidden(view, 0);
    return 0;
}

// The three refusing functions fill platform rows that have no dock support. Their -1 makes
// dock_realize fail, so dock_get_nursery reports the failure to its caller.
int dock_refuse(db_handle)
{
    return -1;
}
int dock_refuse_attr(db_handle, int32_t)
{
    return -1;
}
int dock_refuse_rect(db_handle, const ui_rect*)
{
    return -1;
}

// One platform's set of entry points. A null pointer means there is nothing to do and callers
// treat it as success, unlike a refusing function, which reports -1.
struct dock_row {
    int (*create)(db_handle dock);
    int (*modify_notify)(db_handle dock, int32_t attribute);
    int (*destroy)(db_handle dock);
    int (*resize)(db_handle dock, const ui_rect* rectangle);
};

// Indexed by the number from _ui_get_sysdep_row, so the order of the rows matters. Row 0 is empty
// and row 4 is the one that works with real views.
constexpr dock_row kDockRows[] = {
    {nullptr, nullptr, nullptr, nullptr},
    {dock_refuse, dock_refuse_attr, dock_refuse, dock_refuse_rect},
    {dock_refuse, dock_refuse_attr, dock_refuse, dock_refuse_rect},
    {dock_refuse, dock_refuse_attr, dock_refuse, dock_refuse_rect},
    {dock_native_create, dock_native_modify_notify, dock_native_destroy, dock_native_resize},
};

const dock_row& dock_platform()
{
    const int32_t row = _ui_get_sysdep_row();
    // A number outside the table falls back to the empty row: with five rows, both -1 and 5 give
    // row 0, while 4 gives the native functions.
    return kDockRows[row >= 0 && row < static_cast<int32_t>(std::size(kDockRows)) ? row : 0];
}

bool dock_realized(db_handle dock)
{
    return dlg_ptr(dock, DLG_ATTR_CLASS_PARTS) != nullptr;
}

// May be called repeatedly, as a realized dock returns at once. Under the empty row it returns 0
// without making a view, so success here doesn't promise that dock_view is non-null.
int dock_realize(db_handle dock)
{
    if (dock_realized(dock) || dock_platform().create == nullptr)
        return 0;
    return dock_platform().create(dock);
}

// ---- Sizes -----------------------------------------------------------------------------------------

void dock_sizes(db_handle dock, ui_size* natural, ui_size* minimum)
{
    *natural = {0, 0};
    *minimum = {0, 0};
    const db_handle dialog = dock_dialog(dock);
    if (dlg_live(dialog)) {
        // The dialog is managed before its attributes are read, so the sizes taken below are those
        // it has once managed. An empty dock skips this block and reports 0 by 0 for both sizes.
        if (_ui_krn_is_managed(dialog) != 1)
            (void)_ui_mgr_manage(dlg_name(dialog));
        *natural = {dlg_int(dialog, DLG_ATTR_WIDTH, 0), dlg_int(dialog, DLG_ATTR_HEIGHT, 0)};
        *minimum = {dlg_int(dialog, DLG_ATTR_MIN_WIDTH, 0), dlg_int(dialog, DLG_ATTR_MIN_HEIGHT, 0)};
    }
    (void)_ui_attr_modify_int(dock, DLG_ATTR_MANAGED, 1);
}

// More than a query: through dock_sizes it also manages the docked dialog and sets the dock's
// managed attribute.
int dock_get_size(db_handle dock, ui_size* natural, ui_size* minimum)
{
    dock_sizes(dock, natural, minimum);
    return 0;
}

// Measures the dock afresh from whatever is docked now and ignores the second argument, so it also
// serves after a removal, when the size falls to 0 by 0. With the redraw attribute off nothing is
// measured or passed on.
int dock_child_resized(db_handle dock, db_handle)
{
    if (dlg_int(dock, DLG_ATTR_REDRAW, 1) == 0)
        return 0;
    ui_size natural{};
    ui_size minimum{};
    dock_sizes(dock, &natural, &minimum);
    // Three outcomes follow. Same natural and minimum size: the present size is applied again.
    // Same natural size but another minimum: only the minimum change is reported upwards. Another
    // natural size, such as a 300 by 200 dialog entering a dock still at -1 by -1: the sizes are
    // stored first and then the parent is notified.
    if (natural.width == dlg_int(dock, DLG_ATTR_WIDTH, -1) && natural.height == dlg_int(dock, DLG_ATTR_HEIGHT, -1)) {
        if (minimum.width == dlg_int(dock, DLG_ATTR_MIN_WIDTH, -1) &&
            minimum.height == dlg_int(dock, DLG_ATTR_MIN_HEIGHT, -1))
            return _ui_krn_child_resize(dock, &natural);
        return _ui_krn_child_min_resized(dock);
    }
    (void)_ui_krn_set_initial_size(dock, natural.width, natural.height);
    (void)_ui_attr_modify_int(dock, DLG_ATTR_WIDTH, natural.width);
    (void)_ui_attr_modify_int(dock, DLG_ATTR_HEIGHT, natural.height);
    (void)_ui_attr_modify_int(dock, DLG_ATTR_INIT_WIDTH, natural.width);
    (void)_ui_attr_modify_int(dock, DLG_ATTR_INIT_HEIGHT, natural.height);
    (void)_ui_krn_set_min_size(dock, minimum.width, minimum.height);
    return _ui_krn_child_resized_notify(dock);
}

int dock_resize(db_handle dock, const ui_rect* rectangle)
{
    (void)dock_realize(dock);
    // The result of the platform step is dropped, so the docked dialog receives its rectangle even
    // where the dock has no view.
    if (dock_realized(dock) && dock_platform().resize != nullptr)
        (void)dock_platform().resize(dock, rectangle);
    const db_handle dialog = dock_dialog(dock);
    if (dlg_live(dialog))
        return _ui_krn_resize(dialog, rectangle);
    return 0;
}

int dock_get_nursery(db_handle dock, void** nursery)
{
    if (dock_realize(dock) == -1)
        return -1;
    *nursery = dock_view(dock);
    // Tested again because dock_realize can succeed without making a view.
    return *nursery != nullptr ? 0 : -1;
}

// ---- Docking ---------------------------------------------------------------------------------------

bool dock_modeless(int32_t style)
{
    return style == UI_MODELESS || style == UI_MESSAGE_MODELESS || style == UI_MENU_MODELESS;
}

// Every check comes before the first change, so a refused dialog leaves the dock and the dialog as
// they were. The parent link is written first and the list second; if the link fails, the list
// hasn't been touched. Returns 0 when docked, else -1.
int dock_add_dialog(db_handle dock, const char* name)
{
    if (name == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "AddDialog: No Dialog name specified for Dock '%s'", dock_path(dock));
        return -1;
    }
    const db_handle dialog = _ui_krn_global_device_hash_find(name);
    if (!dlg_live(dialog)) {
        uimsg_error(UIMSG_APPLICATION, "AddDialog: Dialog '%s' not found for Dock '%s'", name, dock_path(dock));
        return -1;
    }
    if (!dock_modeless(dlg_int(dialog, DLG_ATTR_DIALOG_STYLE, 0))) {
        uimsg_error(UIMSG_APPLICATION, "AddDialog: Dialog '%s' is not modeless", name);
        return -1;
    }
    if (dock_occupied(dock)) {
        uimsg_error(UIMSG_APPLICATION, "AddDialog: Dock '%s' is already occupied", dock_path(dock));
        return -1;
    }
    // Both must be managed or both unmanaged; a mixed pair is turned down without a message.
    if ((_ui_krn_is_managed(dialog) == 1) != (_ui_krn_is_managed(dock) == 1))
        return -1;
    if (dock_set_parent(dialog, dock) == -1) {
        const std::string dock_name = dock_path(dock);
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to set docked parent for Dialog '%s' in Dock '%s'",
                    "dock_do_operation", name, dock_name.c_str());
        return -1;
    }
    const int32_t handle = static_cast<int32_t>(dialog);
    (void)_ui_attr_insert_array(dock, DOCK_ATTR_DOCKED_DEVICES, &handle, 1, -1);
    // Visibility depends on the list, so it is applied after the insertion, and the new size is
    // worked out last.
    if (ui_view* view = dock_view(dock))
        dock_apply_visible(dock, view);
    (void)dock_child_resized(dock, dialog);
    return 0;
}

// The reverse of dock_add_dialog: the dialog's parent link is cleared first, and its list entry
// goes only if that worked, so a failure leaves both sides still linked.
int dock_remove_dialog(db_handle dock, const char* name)
{
    if (name == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "RemoveDialog: No Dialog name specified for Dock '%s'", dock_path(dock));
        return -1;
    }
    const db_handle dialog = _ui_krn_global_device_hash_find(name);
    if (!dlg_live(dialog)) {
        uimsg_error(UIMSG_APPLICATION, "RemoveDialog: Dialog '%s' does not exist for Dock '%s'", name,
                    dock_path(dock));
        return -1;
    }
    const int32_t* entries = nullptr;
    const int32_t count = _ui_krn_has_attr(dock, DOCK_ATTR_DOCKED_DEVICES) == 1
                              ? _ui_attr_retrieve(dock, DOCK_ATTR_DOCKED_DEVICES, &entries)
                              : 0;
    if (count <= 0)
        return -1;
    // Searches from the end and keeps the index, because the removal below works by position. An
    // index of -1 after the loop means the dialog is live but not docked here.
    int32_t at = count - 1;
    while (at >= 0 && static_cast<db_handle>(entries[at]) != dialog)
        --at;
    if (at < 0) {
        uimsg_error(UIMSG_APPLICATION, "RemoveDialog: Dialog '%s' not found in Dock '%s'", name, dock_path(dock));
        return -1;
    }
    if (dock_set_parent(dialog, DB_HANDLE_ERROR) == -1) {
        const std::string dock_name = dock_path(dock);
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to unset docked parent for Dialog '%s' in Dock '%s'",
                    "dock_do_operation", name, dock_name.c_str());
        return -1;
    }
    (void)_ui_attr_remove_array(dock, DOCK_ATTR_DOCKED_DEVICES, 1, at);
    if (ui_view* view = dock_view(dock))
        dock_apply_visible(dock, view);
    (void)dock_child_resized(dock, dialog);
    return 0;
}

// The arguments are an array of slots wide enough for a pointer. Adding and removing read a name
// from slot 0; the two size operations write width through slot 0 and height through slot 1.
int dock_do_operation(db_handle dock, int32_t operation, void* arguments)
{
    auto* slots = static_cast<ui_attr_slot*>(arguments);
    const auto text = [slots](int i) { return reinterpret_cast<const char*>(static_cast<intptr_t>(slots[i])); };
    const auto out = [slots](int i) { return reinterpret_cast<int32_t*>(static_cast<intptr_t>(slots[i])); };
    switch (operation) {
    case DOCK_OP_ADD_DIALOG:
        return dock_add_dialog(dock, text(0));
    case DOCK_OP_REMOVE_DIALOG:
        return dock_remove_dialog(dock, text(0));
    case DOCK_OP_GET_CONTENT_SIZE:
    case DOCK_OP_GET_CONTENT_MIN_SIZE: {
        const bool least = operation == DOCK_OP_GET_CONTENT_MIN_SIZE;
        // Either pointer may be null when the caller wants just one of the two numbers.
        if (int32_t* width = out(0))
            *width = dlg_int(dock, least ? DLG_ATTR_MIN_WIDTH : DLG_ATTR_WIDTH, 0);
        if (int32_t* height = out(1))
            *height = dlg_int(dock, least ? DLG_ATTR_MIN_HEIGHT : DLG_ATTR_HEIGHT, 0);
        return 0;
    }
    default:
        return s_dock_super_do_operation != nullptr ? s_dock_super_do_operation(dock, operation, arguments) : -1;
    }
}

// ---- Modify, management, focus and destruction ------------------------------------------------

int dock_platform_notify(db_handle dock, int32_t attribute)
{
    return dock_platform().modify_notify != nullptr ? dock_platform().modify_notify(dock, attribute) : 0;
}

// The dock gives up its place in the layout only when visible and mapped are both 0. With mapped
// at 1, turning visible off tells the parent nothing; with mapped at 0, a change of visible makes
// the parent lay out again.
int dock_post_modify(db_handle dock, int32_t attribute)
{
    if (attribute != DLG_ATTR_VISIBLE && attribute != DLG_ATTR_MAPPED)
        return 0;
    const int32_t other = attribute == DLG_ATTR_VISIBLE ? DLG_ATTR_MAPPED : DLG_ATTR_VISIBLE;
    if (_ui_krn_is_managed(dock) == 1 && dlg_int(dock, DLG_ATTR_REDRAW, 1) != 0 && dlg_int(dock, other, 0) == 0)
        return _ui_krn_child_resized_notify(dock) == -1 ? -1 : 0;
    return 0;
}

int dock_modify(db_handle dock, int32_t attribute, const void* value, int32_t count)
{
    // The general modify routine gets two dock functions: one to tell the parent about a change of
    // place, one to carry the change to the view.
    return _ui_genclass_modify(dock, attribute, value, count, nullptr, nullptr, dock_post_modify, dock_platform_notify);
}

// Takes the dialog out of management before clearing the dock's own flag, and leaves it docked, so
// a later dock_sizes manages it again.
int dock_unmanage(db_handle dock)
{
    const db_handle dialog = dock_dialog(dock);
    if (dlg_live(dialog) && _ui_krn_is_managed(dialog) == 1)
        (void)_ui_mgr_unmanage(dlg_name(dialog));
    (void)_ui_attr_modify_int(dock, DLG_ATTR_MANAGED, 0);
    return 0;
}

int dock_destroy(db_handle dock)
{
    const int32_t* entries = nullptr;
    int32_t count = _ui_krn_has_attr(dock, DOCK_ATTR_DOCKED_DEVICES) == 1
                        ? _ui_attr_retrieve(dock, DOCK_ATTR_DOCKED_DEVICES, &entries)
                        : 0;
    // Releases the dialogs first, so none keeps the handle of a dock that is about to go.
    for (int32_t i = count - 1; i >= 0; --i) {
        const auto dialog = static_cast<db_handle>(entries[i]);
        if (dlg_live(dialog))
            (void)dock_set_parent(dialog, DB_HANDLE_ERROR);
        // Clearing the link runs the dialog's own modify method, so the list pointer is fetched
        // again instead of trusting the old one.
        count = _ui_attr_retrieve(dock, DOCK_ATTR_DOCKED_DEVICES, &entries);
    }
    (void)_ui_attr_modify(dock, DOCK_ATTR_DOCKED_DEVICES, nullptr, 0);
    if (dock_realized(dock) && dock_platform().destroy != nullptr)
        (void)dock_platform().destroy(dock);
    // Comes last because the steps above still read the dock's attributes, the class parts among
    // them.
    return _ui_genclass_destroy(dock);
}

int dock_set_focus(db_handle dock)
{
    const db_handle dialog = dock_dialog(dock);
    if (!dlg_live(dialog))
        return 0;
    // Prefers the component that last had the focus in the dialog. If that one can't take it now,
    // the next focusable one is tried, and failing that the dialog's first. When none is found the
    // call returns 0 and the focus stays where it is.
    db_handle target = _ui_get_device_focus(dialog);
    if (dlg_live(target) && _ui_krn_is_focusable(target) != 1)
        target = _ui_krn_get_next_focus(target);
    if (!dlg_live(target))
        target = _ui_krn_get_first_focus(dialog);
    return dlg_live(target) ? _ui_focus_set(target) : 0;
}

} // namespace

// Registers attributes, defaults and operations first and changes the method table last, so a
// failed registration returns -1 with the inherited methods still in place.
int _ui_dock_get_methods(db_handle class_key, ui_krn_class_methods*, ui_krn_setup_methods*,
                         ui_krn_inst_methods* inst_methods)
{
    if (_ui_krn_register_component_attrs(class_key, kDockPrivateAttrs) != 0)
        return -1;
    if (_ui_attr_replace_defaults(class_key, static_cast<int32_t>(std::size(kDockDefaults)), kDockDefaults) != 0)
        return -1;
    if (krn_add_appl_attrs(class_key, kDockApplicationAttrs, static_cast<int32_t>(std::size(kDockApplicationAttrs))) !=
            0 ||
        _ui_krn_add_class_ops(class_key, kDockOperations, static_cast<int32_t>(std::size(kDockOperations))) != 0)
        return -1;
    // Must be read before the next lines overwrite the entry; otherwise dock_do_operation would
    // call itself for unknown operations.
    s_dock_super_do_operation = inst_methods->do_operation;
    inst_methods->modify = dock_modify;
    inst_methods->do_operation = dock_do_operation;
    inst_methods->unmanage = dock_unmanage;
    inst_methods->destroy = dock_destroy;
    inst_methods->resize = dock_resize;
    inst_methods->set_focus = dock_set_focus;
    inst_methods->get_size = dock_get_size;
    inst_methods->get_nursery = dock_get_nursery;
    inst_methods->child_resized = dock_child_resized;
    return 0;
}
