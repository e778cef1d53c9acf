// How devices and components relate: logical parents, the device list,
// child lists with their menus, the common ancestor, the parent device with
// parent-modal input blocking and the default parent, the walks over the
// other devices inside a real device, and where the focus goes when a
// sub-tree leaves the screen.
#include "ui/kernel/krn_device.h"

#include <cstring>

#include "ui/database/db_key.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_getenv.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_attr_ids.h"
#include "ui/kernel/internal/krn_attr_read.h"
#include "ui/kernel/internal/krn_class_db.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_trace.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

constexpr int32_t DIALOG_STYLE = 16;
constexpr int32_t USER_INPUT = 30;
constexpr int32_t REVERT_FOCUS = 74;
constexpr int32_t REVERT_DIALOG_FOCUS = 75;
constexpr int32_t MENU_NAMES = 208;
constexpr int32_t BLOCKED_BY_CHILD = 2; // _UserInput bit of a parent below a parent-modal dialog

constexpr ui_hidden_name kRevertFocusSwitch = ui_hide_name("UI_REVERT_FOCUS");

// The device that the next managed dialog gets as its parent. _ui_krn_parent_device moves it down
// to a modal dialog, and _ui_krn_reset_device_parent moves it back or clears it when that dialog
// goes.
db_handle s_default_parent = DB_HANDLE_ERROR;
db_handle s_pending_dialog = DB_HANDLE_ERROR;
int s_keyboard_navigation = 0;

int32_t int_of(db_handle key, int32_t attribute, int32_t absent)
{
    return krn_has_value(key, attribute) ? _ui_attr_retrieve_int(key, attribute) : absent;
}

db_handle handle_of(db_handle key, int32_t attribute)
{
    // The error handle makes the trip through int32_t and back, so a missing attribute and one
    // that stores the error handle read the same.
    return static_cast<db_handle>(int_of(key, attribute, static_cast<int32_t>(DB_HANDLE_ERROR)));
}

// ---- Child lists ---------------------------------------------------------------------------

void add_child(db_handle** list, db_handle child)
{
    // The list may still be null, in which case the first child creates the array. It is passed by
    // address because growing can move the array.
    xar_alloc_or_append(list, 1, sizeof(db_handle), 8, &child);
}

// The names of the menus a component lists beside its database children:
// false when they cannot be read.
bool menu_names(db_handle component, int32_t class_id, char*** names, int32_t* count, const char** cascade)
{
    *names = nullptr;
    *count = 0;
    *cascade = nullptr;
    // A menu bar keeps its menus in its own names attribute; any other class is asked for
    // MENU_NAMES, and 0 means there is nothing to read.
    const int32_t attribute = class_id == KRN_CLASS_MENU_BAR ? KRN_ATTR_NAMES : krn_has_value(component, MENU_NAMES) ? MENU_NAMES : 0;
    if (attribute != 0 && krn_has_value(component, attribute)) {
        *count = _ui_attr_retrieve(component, attribute, names);
        // The negative count stays in *count. The caller's loop over the names then runs zero
        // times, so a failed read adds no menus.
        if (*count < 0)
            return false;
    }
    // The child menu's name wins, and a missing or empty one falls back to the popup menu's. With
    // an empty child menu and a popup menu "edit", the answer is "edit". A popup value that is
    // present but reads as null counts as a failure.
    if (class_id == KRN_CLASS_CASCADE_BUTTON) {
        const char* child = krn_has_value(component, KRN_ATTR_CHILD_MENU) ? static_cast<const char*>(_ui_attr_retrieve_ptr(component, KRN_ATTR_CHILD_MENU))
                                                         : nullptr;
        if (child == nullptr || child[0] == '\0')
            child = krn_has_value(component, KRN_ATTR_POPUP_MENU) ? static_cast<const char*>(_ui_attr_retrieve_ptr(component, KRN_ATTR_POPUP_MENU))
                                                 : nullptr;
        if (child == nullptr && krn_has_value(component, KRN_ATTR_POPUP_MENU))
            return false;
        *cascade = child;
    }
    return true;
}

void add_menu(db_handle** list, db_handle device, const char* name, int with_private)
{
    if (name == nullptr || name[0] == '\0')
        return;
    // A name that finds no menu in the device is passed over silently. The filter on private
    // components matches the one applied to the database children.
    const db_handle menu = _ui_krn_seam_find_menu(device, name);
    if (menu != DB_HANDLE_ERROR && (with_private != 0 || krn_is_sub_component(menu) == 0))
        add_child(list, menu);
}

// The child list as a new block (freemem), for the layers below.
int32_t child_list_block(db_handle component, db_handle** children)
{
    // The builder returns a growable array that needs xar_free, while callers of this form release
    // with freemem, hence the copy. Counts below 1 are passed on unchanged with *children null.
    db_handle* list = nullptr;
    const int32_t count = _ui_krn_build_complete_child_list(component, 0, &list);
    *children = nullptr;
    if (count > 0) {
        *children = static_cast<db_handle*>(getmem(static_cast<size_t>(count) * sizeof(db_handle)));
        std::memcpy(*children, list, static_cast<size_t>(count) * sizeof(db_handle));
    }
    xar_free(&list);
    return count;
}

// ---- Parent devices -------------------------------------------------------------------------

// Sets or clears the blocking bit of a device's _UserInput through the
// application road. 0, or -1 after a report.
int change_blocking(const char* caller, db_handle device, bool blocked)
{
    // Reads the whole value first, since other bits of _UserInput must survive.
    int32_t input = 0;
    if (_ui_krn_class_inquire_list(device, USER_INPUT, &input) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire UI_user_input_Attr of device: %s", caller,
                    _ui_msg_component_path(device));
        return -1;
    }
    // With input 1, blocking gives 1 | 2 = 3 and unblocking gives 3 & ~2 = 1. Repeating either one
    // changes nothing further.
    const int32_t wanted = blocked ? input | BLOCKED_BY_CHILD : input & ~BLOCKED_BY_CHILD;
    if (_ui_krn_modify(device, USER_INPUT, wanted) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to modify UI_user_input_Attr of device: %s", caller,
                    _ui_msg_component_path(device));
        return -1;
    }
    return 0;
}

int32_t dialog_style(const char* caller, db_handle device, int* result)
{
    // On failure *result becomes -1 while the caller carries on with the rest of its work. On
    // success *result is left alone, so an earlier failure is not lost.
    int32_t style = -1;
    if (_ui_krn_class_inquire_list(device, DIALOG_STYLE, &style) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire UI_dialog_style_Attr of device: %s", caller,
                    _ui_msg_component_path(device));
        *result = -1;
    }
    return style;
}

// ---- Ordered walks -----------------------------------------------------------------------

struct DeviceWalk {
    KrnWalkOrder order;
    db_handle origin;
    db_handle origin_device;
    KrnWalkCandidateFn* candidate;
    bool passed_origin; // the origin was met (or the walk starts after it)
    // Set once for First and Next, which stop there; overwritten by later candidates for Last and
    // Previous.
    db_handle found;
};

// Answers 0 to end the walk, 1 to go on and 2 to pass over the key's sub-tree. For keys met in the
// order A, origin, B, C, with A, B and C candidates, First finds A, Next B, Last C and Previous A.
int walk_visitor(db_handle key, void* data)
{
    auto* walk = static_cast<DeviceWalk*>(data);
    // This test precedes the origin test, so an origin in a skipped sub-tree is never met. Next
    // then finds nothing, unless the walk began as already past the origin, and Previous answers
    // the last candidate of the whole walk.
    if (_ui_krn_skip_in_device_walk(key) != 0)
        return 2;
    // The origin itself is never offered as a candidate. Previous ends here, with found holding
    // the latest candidate seen before it.
    if (key == walk->origin) {
        walk->passed_origin = true;
        return walk->order == KrnWalkOrder::Previous ? 0 : 1;
    }
    if (!walk->candidate(key, walk->origin_device))
        return 1;
    switch (walk->order) {
    case KrnWalkOrder::First:
        walk->found = key;
        return 0;
    case KrnWalkOrder::Next:
        if (!walk->passed_origin)
            return 1;
        walk->found = key;
        return 0;
    // Going on lets a later candidate replace this one. Last runs to the end of the walk; Previous
    // is ended by the origin.
    case KrnWalkOrder::Last:
    case KrnWalkOrder::Previous:
        walk->found = key;
        return 1;
    }
    return 1;
}

bool on_other_device(db_handle key, db_handle origin_device)
{
    // Compared with the origin's own device, not the real one. From a component of a virtual
    // device, components of the surrounding real device therefore count as being on another
    // device.
    return krn_get_device(key) != origin_device;
}

db_handle other_device_walk(db_handle component, KrnWalkOrder order)
{
    // The walk starts at the real device, so it can reach components outside the origin's virtual
    // device.
    const db_handle real = _ui_krn_get_real_device(component);
    if (real == DB_HANDLE_ERROR)
        return DB_HANDLE_ERROR;
    return krn_ordered_walk(real, component, order, on_other_device);
}

// True when the climb from key through database parents reaches root
// before the real device, a key that is its own parent, or no key.
bool lies_inside(db_handle key, db_handle root, db_handle real)
{
    // No climb is needed when root is the real device: the caller has already checked that the
    // key's real device is the same one.
    if (root == real)
        return true;
    for (db_handle at = key; at != DB_HANDLE_ERROR;) {
        if (at == root)
            return true;
        if (at == real)
            return false;
        // krn_get_db_parent answers the key itself at the top of the tree, so the comparison below
        // is what ends this loop there.
        const db_handle parent = krn_get_db_parent(at);
        if (parent == at)
            return false;
        at = parent;
    }
    return false;
}

} // namespace

// ---- Parents, devices and names ----------------------------------------------------------------

db_handle _ui_krn_get_parent(db_handle component)
{
    // _Parent takes precedence, so the climb can pass from a dialog to the dialog it was opened
    // from. A device without _Parent whose database parent is no component answers itself, which
    // climbing callers take as the end of the chain.
    const db_handle parent = handle_of(component, KRN_ATTR_PARENT);
    return parent != DB_HANDLE_ERROR ? parent : krn_get_db_parent(component);
}

const char* _ui_krn_get_device_name(db_handle component, char* buffer)
{
    const char* name = db_key_name(krn_get_device(component));
    // The caller's buffer needs room for the name and its terminating zero. Without a name the
    // buffer is left as it was.
    if (name != nullptr && buffer != nullptr)
        std::strcpy(buffer, name);
    return name;
}

int32_t _ui_krn_get_device_list(db_handle** devices)
{
    return _ui_mgr_list_devices(devices);
}

db_handle _ui_krn_first_device()
{
    return db_first_subkey(_ui_krn_mgr_instance_db());
}

db_handle _ui_krn_next_device(db_handle device)
{
    return db_next_subkey(_ui_krn_mgr_instance_db(), device);
}

db_handle _ui_krn_device_by_name(const char* name)
{
    // A device is a component of itself, so its name serves both as the device and as the
    // component to find.
    return _ui_krn_mgr_find_component(name, name);
}

db_handle _ui_krn_get_resource_device(db_handle resource)
{
    return _ui_mgr_resource_device(resource);
}

// ---- Child lists and the common ancestor ---------------------------------------------------------

int32_t _ui_krn_build_complete_child_list(db_handle component, int with_private, db_handle** children)
{
    static const char* const caller = "_ui_krn_build_complete_child_list";
    *children = nullptr;
    db_handle* list = nullptr;
    // The desktop lists every device, whatever with_private says.
    if (component == _ui_krn_get_desktop()) {
        for (db_handle device = _ui_krn_first_device(); device != DB_HANDLE_ERROR; device = _ui_krn_next_device(device))
            add_child(&list, device);
    } else {
        const krn_class_record* record = krn_class_of_key(component);
        char** names = nullptr;
        int32_t name_count = 0;
        const char* cascade = nullptr;
        // A component whose class or menu names cannot be read is reported, but its database
        // children are still listed.
        if (record == nullptr)
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error getting type of component: %s", caller,
                        _ui_msg_component_path(component));
        else if (!menu_names(component, record->class_id, &names, &name_count, &cascade))
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error inquiring UI_popup_menu_Attr of component <%s>", caller,
                        _ui_msg_component_path(component));
        // A Dialog's menu panes are left out of its database children; menus come into a list by
        // name, through add_menu.
        const bool is_dialog = record != nullptr && record->class_id == KRN_CLASS_DIALOG;
        // Counts the children that are passed over too, so the number in a message is the child's
        // position in the database, starting at 0.
        int32_t index = 0;
        for (db_handle child = db_first_subkey(component); child != DB_HANDLE_ERROR;
             child = db_next_subkey(component, child), ++index) {
            const int32_t class_id = krn_get_class_id(child);
            if (!db_is_key_handle(child)) {
                uimsg_info(UIMSG_UI_INTERNAL, "Invalid component id for child #%d", index);
            } else if (class_id == -1) {
                uimsg_info(UIMSG_UI_INTERNAL, "Failed to get type of child #%d", index);
            } else if ((with_private != 0 || krn_is_sub_component(child) == 0) &&
                       !(is_dialog && class_id == KRN_CLASS_MENU_PANE)) {
                add_child(&list, child);
            }
        }
        // Menu names are resolved in the component's own device. They follow the database
        // children, with the cascade menu last, and a menu that is also a listed child is not
        // filtered out.
        const db_handle device = krn_get_device(component);
        for (int32_t i = 0; i < name_count; ++i)
            add_menu(&list, device, names[i], with_private);
        add_menu(&list, device, cascade, with_private);
    }
    const int32_t count = xar_count(&list);
    // The count is returned as it is, and *children stays null, so the caller has nothing to free.
    if (count < 1) {
        xar_free(&list);
        return count;
    }
    *children = list;
    return count;
}

int32_t krn_build_child_list(db_handle component, db_handle** children)
{
    return _ui_krn_build_complete_child_list(component, 0, children);
}

int32_t krn_child_list_block(db_handle component, db_handle** children)
{
    return child_list_block(component, children);
}

db_handle _ui_krn_common_ancestor(db_handle first, db_handle second)
{
    // Climbs both chains in turn, one step per side, and keeps the keys met in a sorted array. The
    // first key met a second time is the answer. For A under P under R and B under R, the keys
    // come as A, B, P, R, and then R again from the first side, so the answer is R. Equal
    // arguments meet at once.
    db_handle* met = nullptr;
    db_handle chains[2] = {first, second};
    bool stopped[2] = {false, false};
    db_handle answer = DB_HANDLE_ERROR;
    bool done = false;
    while (!done && !(stopped[0] && stopped[1])) {
        for (int side = 0; side < 2 && !done; ++side) {
            // A side that has reached its top must not be looked at again: it would find its own
            // key in the array and take it for a common ancestor.
            if (stopped[side])
                continue;
            const db_handle at = chains[side];
            // A broken chain ends the search with the answer still DB_HANDLE_ERROR.
            if (at == DB_HANDLE_ERROR) {
                done = true;
                break;
            }
            // Binary search. When the key is not there, low ends at the place where inserting it
            // keeps the array sorted, which later searches depend on.
            int32_t low = 0;
            int32_t high = xar_count(&met) - 1;
            while (low <= high) {
                const int32_t middle = (low + high) / 2;
                if (met[middle] == at) {
                    answer = at;
                    done = true;
                    break;
                }
                if (met[middle] < at)
                    low = middle + 1;
                else
                    high = middle - 1;
            }
            if (done)
                break;
            if (met == nullptr)
                met = static_cast<db_handle*>(xar_alloc(0, sizeof(db_handle), 16));
            xar_insert(&met, low, 1, &at);
            const db_handle parent = _ui_krn_get_parent(at);
            if (parent == at)
                stopped[side] = true;
            else
                chains[side] = parent;
        }
    }
    // Both chains reached their tops without meeting; the answer is then the top of the first one.
    if (!done)
        answer = chains[0];
    xar_free(&met);
    return answer;
}

// ---- Parent devices and the default parent -------------------------------------------------------

int _ui_krn_parent_device(db_handle device)
{
    static const char* const caller = "_ui_krn_parent_device";
    // Without a default parent nothing happens, so even a modal dialog does not become the default
    // here. The second test keeps a dialog that is managed again from becoming its own parent.
    if (s_default_parent == DB_HANDLE_ERROR || device == s_default_parent)
        return 0;
    int result = 0;
    // Held in a local because s_default_parent is replaced by the dialog below. Later steps run
    // even when an earlier one fails, and the failure shows in the result alone.
    const db_handle parent = s_default_parent;
    const int32_t style = dialog_style(caller, device, &result);
    if (_ui_krn_class_modify_list(device, KRN_ATTR_PARENT, static_cast<int32_t>(parent)) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to modify UI_parent_Attr of: %s", caller,
                    _ui_msg_component_path(device));
        result = -1;
    }
    // An application-modal dialog takes over as default parent without touching the blocking bit.
    // A parent-modal one sets it on the parent, and becomes the default even if that fails.
    if (style == UI_APPLICATION_MODAL) {
        s_default_parent = device;
    } else if (style == UI_PARENT_MODAL) {
        if (change_blocking(caller, parent, true) == -1)
            result = -1;
        s_default_parent = device;
    }
    (void)_ui_krn_loop_set_action_context_component(device);
    return result;
}

int _ui_krn_reset_device_parent(db_handle device)
{
    static const char* const caller = "_ui_krn_reset_device_parent";
    int result = 0;
    db_handle parent = DB_HANDLE_ERROR;
    int32_t parent_value = 0;
    if (_ui_krn_class_inquire_list(device, KRN_ATTR_PARENT, &parent_value) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire UI_parent_Attr of device: %s", caller,
                    _ui_msg_component_path(device));
        result = -1;
    } else {
        parent = static_cast<db_handle>(parent_value);
    }
    // A dialog made while there was no default parent (the program's first,
    // or one opened outside a callback) never had one: nothing is missing.
    const bool never_parented = parent == DB_HANDLE_ERROR;
    if (!db_is_key_handle(parent))
        parent = DB_HANDLE_ERROR;
    // The dialog may itself still be blocked by a parent-modal child. Clearing the bit keeps it
    // from coming back with its input blocked.
    const int32_t input = int_of(device, USER_INPUT, 0);
    if ((input & BLOCKED_BY_CHILD) != 0)
        (void)_ui_krn_class_modify_list(device, USER_INPUT, input & ~BLOCKED_BY_CHILD);
    const int32_t style = dialog_style(caller, device, &result);
    if (style == UI_PARENT_MODAL) {
        // Lifts the block that _ui_krn_parent_device put on the parent.
        if (parent != DB_HANDLE_ERROR) {
            if (change_blocking(caller, parent, false) == -1)
                result = -1;
        } else if (!never_parented) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - parent is missing for UI_PARENT_MODAL device: %s", caller,
                        _ui_msg_component_path(device));
            result = -1;
        }
        // The default goes back one level. With A as default, managing a parent-modal B makes B
        // the default, and resetting B makes it A again.
        if (device == s_default_parent)
            s_default_parent = parent;
    } else if (style == UI_APPLICATION_MODAL) {
        // Unlike the parent-modal case, the default returns to the parent only if that is
        // application-modal too; otherwise there is no default afterwards.
        if (device == s_default_parent)
            s_default_parent = parent != DB_HANDLE_ERROR && int_of(parent, DIALOG_STYLE, -1) == UI_APPLICATION_MODAL
                                   ? parent
                                   : DB_HANDLE_ERROR;
    } else if (device == s_default_parent) {
        s_default_parent = DB_HANDLE_ERROR;
    }
    // Dialogs that name this one as their parent move up to its parent, or to the error handle
    // when it has none, so that none keeps a reference to a dialog going away.
    for (db_handle other = _ui_krn_first_device(); other != DB_HANDLE_ERROR; other = _ui_krn_next_device(other)) {
        if (other != device && handle_of(other, KRN_ATTR_PARENT) == device)
            (void)_ui_krn_class_modify_list(other, KRN_ATTR_PARENT, static_cast<int32_t>(parent));
    }
    // If the running action belongs to this dialog, its context moves to the parent as well, which
    // may be DB_HANDLE_ERROR.
    db_handle current = DB_HANDLE_ERROR;
    if (_ui_krn_current_action(nullptr, &current, nullptr, nullptr, nullptr, nullptr) == 0 && device == current)
        (void)_ui_krn_loop_set_action_context_component(parent);
    return result;
}

int _ui_krn_set_default_parent_device(db_handle device)
{
    if (device == DB_HANDLE_ERROR || _ui_krn_is_container_class(device) == 1)
        s_default_parent = device;
    return 0;
}

db_handle _ui_krn_get_default_parent_device()
{
    return s_default_parent;
}

db_handle _ui_krn_set_pending_dialog(db_handle dialog)
{
    const db_handle previous = s_pending_dialog;
    s_pending_dialog = dialog;
    return previous;
}

// ---- Walks over the other devices and focus -------------------------------------------------------

int _ui_krn_skip_in_device_walk(db_handle component)
{
    if (!db_is_key_handle(component) || krn_get_class_id(component) == -1)
        return 1;
    // A private component is judged by its owner: if the owner has no component flags, the private
    // part is skipped.
    if (krn_is_sub_component(component) != 0 && _ui_krn_has_component_flags(krn_get_owner(component)) == 0)
        return 1;
    // A component without _Visible counts as visible; an explicit 0 is what hides it.
    if (krn_has_value(component, KRN_ATTR_VISIBLE) && _ui_attr_retrieve_int(component, KRN_ATTR_VISIBLE) == 0)
        return 1;
    // A device is accepted before the position test, so an unplaced device does not take its whole
    // sub-tree out of the walk.
    if (krn_get_device(component) == component)
        return 0;
    // One unplaced coordinate is enough to skip the component; a missing one is read as 0.
    return int_of(component, KRN_ATTR_POSITION_X, 0) == UI_UNPLACED || int_of(component, KRN_ATTR_POSITION_Y, 0) == UI_UNPLACED ? 1 : 0;
}

db_handle krn_ordered_walk(db_handle root, db_handle origin, KrnWalkOrder order, KrnWalkCandidateFn* candidate)
{
    const db_handle device = krn_get_device(origin);
    // When Next starts from a device, the walk counts as already past the origin. For a virtual
    // device this means that candidates ahead of it inside the real device are found too.
    DeviceWalk walk{order, origin, device, candidate, order == KrnWalkOrder::Next && origin == device,
                    DB_HANDLE_ERROR};
    db_handle stop = DB_HANDLE_ERROR;
    // A failed descent discards any candidate noted before the failure.
    if (_ui_mgr_descend(root, &stop, nullptr, walk_visitor, &walk) == -1)
        return DB_HANDLE_ERROR;
    return walk.found;
}

db_handle _ui_krn_get_first_other_device_comp(db_handle component)
{
    return other_device_walk(component, KrnWalkOrder::First);
}

db_handle _ui_krn_get_next_other_device_comp(db_handle component)
{
    return other_device_walk(component, KrnWalkOrder::Next);
}

db_handle _ui_krn_get_last_other_device_comp(db_handle component)
{
    return other_device_walk(component, KrnWalkOrder::Last);
}

db_handle _ui_krn_get_prev_other_device_comp(db_handle component)
{
    return other_device_walk(component, KrnWalkOrder::Previous);
}

db_handle _ui_krn_get_revert_focus_comp(db_handle component)
{
    const db_handle device = krn_get_device(component);
    const char* name = krn_text_or_null(device, REVERT_FOCUS);
    // An empty name means none was set. The name is looked up in the device's own hash, so it must
    // be a component that this hash knows.
    return name != nullptr && name[0] != '\0' ? krn_find_in_device_hash(device, name) : DB_HANDLE_ERROR;
}

db_handle _ui_krn_get_revert_focus_dialog(db_handle component)
{
    const db_handle device = krn_get_device(component);
    const char* name = krn_text_or_null(device, REVERT_DIALOG_FOCUS);
    // Dialogs are devices, so this name goes to the global hash instead of the device's.
    return name != nullptr && name[0] != '\0' ? _ui_krn_global_device_hash_find(name) : DB_HANDLE_ERROR;
}

int _ui_krn_revert_focus_off()
{
    // Any value turns the switch on, since the test is merely whether the variable exists. The
    // answer is fixed by the first call; later changes to the environment have no effect.
    static const int s_off = _ui_getenv_hidden(kRevertFocusSwitch) == nullptr ? 1 : 0;
    return s_off;
}

int _ui_krn_focus_leave_sub_tree(db_handle root)
{
    db_handle focus = DB_HANDLE_ERROR;
    // While a trail plays, the focus recorded for root's device is used, and it counts only when
    // it is root itself, not something below it. Otherwise the current focus is taken, or the last
    // known one when there is none.
    if (_ui_krn_trail_is_playing() != 0) {
        if (_ui_krn_loop_get_device_focus(krn_get_device(root)) == root)
            focus = root;
    } else {
        focus = _ui_get_focus_component();
        if (focus == DB_HANDLE_ERROR)
            focus = _ui_krn_seam_last_focus_component();
    }
    if (focus == DB_HANDLE_ERROR || !db_is_key_handle(focus))
        return 0;
    const db_handle real = _ui_krn_get_real_device(root);
    // Nothing is done unless the focus is in the same real device and inside root. The climb
    // starts at the focus's owner, so a focused private part is treated as the component it
    // belongs to.
    if (real == DB_HANDLE_ERROR || _ui_krn_get_real_device(focus) != real ||
        !lies_inside(krn_get_owner(focus), root, real))
        return 0;
    // Cancelled only after the checks above, so a sub-tree that does not hold the focus leaves a
    // pending focus timer running.
    _ui_krn_loop_focus_cancel_timer();
    // Tries the ancestors from root's parent upwards and stops short of the real device, which is
    // not tried itself. When root is the real device there is no ancestor to try, and the focus
    // goes straight to the backward step.
    if (root != real) {
        for (db_handle at = krn_get_db_parent(root); at != DB_HANDLE_ERROR && at != real;) {
            if (_ui_krn_seam_is_focusable(at) != 0) {
                (void)_ui_krn_loop_focus_set(at);
                return 0;
            }
            const db_handle parent = krn_get_db_parent(at);
            // A key that is its own parent ends the climb; the backward step below then takes
            // over.
            if (parent == at)
                break;
            at = parent;
        }
    }
    (void)_ui_krn_loop_focus_tab_backward(focus);
    return 0;
}

void _ui_krn_set_keyboard_navigation(int on)
{
    s_keyboard_navigation = on;
}

int _ui_krn_get_keyboard_navigation()
{
    return s_keyboard_navigation;
}
