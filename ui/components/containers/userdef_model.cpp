// This module implements the methods of every user-defined class: the
// class record, the calls of the class's callbacks (each with the
// in-callback bits of _ComponentFlags set, the operation callback never
// re-entered), creation, set-up, modify and inquire, the operations on the
// sub-components and items, sizing, resizing, focus traversal and
// destruction.
#include <algorithm>
#include <cstring>
#include <vector>

#include "ui/components/class_steps/internal/comp_class.h"
#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/containers/internal/userdef_internal.h"
#include "ui/components/containers/userdef.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_operation.h"

using namespace userdef;

namespace {

constexpr int32_t OP_ITEM_MODIFY_ID = 2201;
// These two key codes send the focus backwards in userdef_traverse_focus; a key code other than
// these moves it forwards.
constexpr int32_t KEY_PREVIOUS = 4;
constexpr int32_t KEY_UP = 6;

// The UI_ATTR_LIST_END entry closes the table, so a new private attribute has to go above it.
const ui_krn_private_attr s_userdef_private_attrs[] = {
    {ATTR_STACK_ORDER, "_StackOrder"},
    {UI_ATTR_LIST_END, nullptr},
};

// ATTR_CLASS_PARTS starts at 0 because no platform record exists until the component is realized;
// the platform level later stores its record pointer there. ATTR_COMPONENT_FLAGS starts at 0,
// meaning that no callback is running. The default background, NO_COLOR, makes the component's
// view draw its parent's background instead of a fill. UI_ATTR_END closes the list and must stay
// last.
const auto s_userdef_class_defaults = comp::after_placement_defaults({
    {ATTR_WIDTH, -1}, {ATTR_HEIGHT, -1}, {ATTR_CLASS_PARTS, 0}, {ATTR_FOREGROUND, 21},
    {ATTR_BACKGROUND, NO_COLOR}, {ATTR_VISIBLE, 1}, {ATTR_MAPPED, 0}, {ATTR_SENSITIVE, 1}, {ATTR_MOUSE_INPUT, 1},
    {ATTR_CURSOR, text_default("")}, {ATTR_COMPONENT_FLAGS, 0}, {ATTR_MODAL_OVERRIDE, 0}, {ATTR_STACK_ORDER, 0},
    {UI_ATTR_END, 0},
});

const int32_t s_userdef_appl_attrs[] = {ATTR_MOUSE_INPUT};

// These six operations are the ones the switch in userdef_do_operation handles itself. Keep the
// two in step: an operation without a case there goes to the superclass method.
const int32_t s_userdef_operations[] = {OP_ADD_COMPONENT, OP_DELETE_COMPONENT, OP_ITEM_MODIFY_ID,
                                        OP_USER_ITEM_RETRIEVE,  OP_USER_ITEM_INQUIRE,     OP_USER_ITEM_DO_OPERATION};

// Gives nullptr when the component has no parent, so a create or set-up callback can receive a
// null parent name.
const char* parent_name(db_handle component)
{
    const db_handle parent = _ui_krn_get_parent(component);
    return parent != DB_HANDLE_ERROR ? db_key_name(parent) : nullptr;
}

// The class stores its callbacks under one general function type, and the cast restores the real
// one. Nothing checks the pairing, so Fn must be the signature that belongs to the slot; a wrong
// pair would call the function with the wrong arguments.
template <typename Fn>
Fn* callback_of(db_handle component, int32_t slot)
{
    return reinterpret_cast<Fn*>(user_callback(component, slot));
}

// Reads the bit that in_callback sets around a callback. userdef_do_operation uses it to tell an
// operation started from inside a callback from one that comes from outside.
bool in_a_callback(db_handle component)
{
    return (int_or(component, ATTR_COMPONENT_FLAGS, 0) & UI_USER_IN_CALLBACK) != 0;
}

// ---- Creation, set-up and destruction --------------------------------------------------------

int userdef_parent_callback(db_handle component, int32_t slot)
{
    auto* call = callback_of<UiUserParentFn>(component, slot);
    if (call == nullptr)
        return 0;
    return in_callback(component, UI_USER_IN_CALLBACK, [&] {
        return call(device_name(component), db_key_name(component), parent_name(component));
    });
}

// Runs the application's callback and makes no view. The view comes from realize, which
// userdef_resize calls before it applies a rectangle.
int userdef_create(db_handle, db_handle component, const char*)
{
    return userdef_parent_callback(component, UI_USER_CREATE);
}

int userdef_setup(db_handle, db_handle component, const char*)
{
    return userdef_parent_callback(component, UI_USER_SETUP);
}

// The order matters: the application's callback runs first, while the component and its views
// still exist, then the platform level is dropped, and the generic destroy comes last because the
// earlier steps still read the component's attributes. A failing callback does not stop the later
// steps; its result is kept and returned unless the generic destroy fails, which turns it into -1.
int userdef_destroy(db_handle component)
{
    int result = 0;
    if (auto* call = callback_of<UiUserDestroyFn>(component, UI_USER_DESTROY))
        result = in_callback(component, UI_USER_IN_CALLBACK,
                             [&] { return call(device_name(component), db_key_name(component)); });
    if (is_realized(component))
        (void)drop_platform_level(component, userdef_platform().destroy);
    if (_ui_genclass_destroy(component) == -1)
        result = -1;
    return result;
}

// ---- Modify and inquire ----------------------------------------------------------------------

int userdef_same_value(db_handle, int32_t, const void*, int32_t)
{
    return 1;
}

// Called by _ui_genclass_modify, not directly. It sets no in-callback bit itself because
// userdef_modify already wraps the whole generic modify in in_callback. A class without the
// callback gives 0.
int userdef_pre_modify(db_handle component, int32_t attribute, const void* value, int32_t count)
{
    auto* call = callback_of<UiUserPreModifyFn>(component, UI_USER_PRE_MODIFY);
    return call != nullptr ? call(device_name(component), db_key_name(component), attribute, value, count) : 0;
}

int userdef_post_modify(db_handle component, int32_t attribute)
{
    auto* call = callback_of<UiUserPostModifyFn>(component, UI_USER_POST_MODIFY);
    return call != nullptr ? call(device_name(component), db_key_name(component), attribute) : 0;
}

// Third of the hooks handed to _ui_genclass_modify: it passes the changed attribute to the
// modify_notify slot of the current platform row.
int userdef_platform_notify(db_handle component, int32_t attribute)
{
    return comp::call_row_slot(userdef_platform().modify_notify, component, attribute);
}

// The generic modify does the work and calls back into the three hooks above. The in-callback bit
// covers that whole call, so an operation started by a pre- or post-modify callback on the same
// component skips the operation callback.
int userdef_modify(db_handle component, int32_t attribute, const void* value, int32_t count)
{
    const bool flag_attribute = attribute == ATTR_VISIBLE || attribute == ATTR_MAPPED;
    // The old value has to be read before the generic modify overwrites it. For the other
    // attributes it is not needed and stays 0.
    const int32_t before = flag_attribute ? int_or(component, attribute, 0) : 0;
    const int result = in_callback(component, UI_USER_IN_CALLBACK, [&] {
        return _ui_genclass_modify(component, attribute, value, count, nullptr, userdef_pre_modify,
                                   userdef_post_modify, userdef_platform_notify);
    });
    // The visibility step runs after a successful modify that really changed the flag on a managed
    // component. Setting ATTR_VISIBLE from 1 to 0 reaches it, while setting it from 1 to 1 returns
    // the plain result.
    if (result == 0 && flag_attribute && int_or(component, attribute, 0) != before && is_managed(component))
        return _ui_visible_post_modify(component, attribute);
    return result;
}

// The inherited inquire runs first, so the callback sees value and count as the superclass left
// them and can replace them. When a callback exists, its result replaces the inherited one, even
// if that was a failure.
int userdef_inquire(db_handle component, int32_t attribute, void* value, int32_t* count)
{
    KrnAttrInquireFn* parent = userdef_superclass().inquire;
    int result = parent != nullptr ? parent(component, attribute, value, count)
                                   : _ui_genclass_inquire(component, attribute, value, count);
    if (auto* call = callback_of<UiUserInquireFn>(component, UI_USER_INQUIRE)) {
        result = in_callback(component, UI_USER_IN_CALLBACK, [&] {
            return call(device_name(component), db_key_name(component), attribute, value, count);
        });
    }
    return result;
}

// ---- Operations --------------------------------------------------------------------------------

struct item_messages {
    const char* null_name;
    const char* not_sub;
    const char* failed;
};

constexpr item_messages ITEM_MODIFY = {"ItemModify: Item name is NULL for %s",
                                       "ItemModify: name '%s' is not a sub-component of %s",
                                       "ItemModify: failed to modify item '%s' of %s"};
constexpr item_messages ITEM_INQUIRE = {"ItemInquire: Item name is NULL for %s",
                                        "ItemInquire: name '%s' is not a sub-component of %s",
                                        "ItemInquire: failed to inquire item '%s' of %s"};
constexpr item_messages ITEM_RETRIEVE = {"ItemRetrieve: Item name is NULL for %s",
                                         "ItemRetrieve: name '%s' is not a sub-component of %s",
                                         "ItemRetrieve: failed to modify item '%s' of %s"};

// Reports the error itself, once, for a null name or for a name that is not a sub-component.
// Callers therefore return -1 on DB_HANDLE_ERROR without a message of their own.
db_handle find_item(db_handle component, const char* name, const item_messages& messages)
{
    if (name == nullptr) {
        uimsg_error(UIMSG_APPLICATION, messages.null_name, path(component));
        return DB_HANDLE_ERROR;
    }
    const db_handle item = find_sub_component(component, name);
    if (item == DB_HANDLE_ERROR)
        uimsg_error(UIMSG_APPLICATION, messages.not_sub, name, path(component));
    return item;
}

// Slot 0 of the arguments holds the item name, and the attribute list for the item starts at slot
// 1. That is why the kernel calls below get arguments + 1.
int item_list_operation(db_handle component, int32_t operation, const ui_attr_slot* arguments)
{
    const item_messages& messages =
        operation == OP_ITEM_MODIFY_ID ? ITEM_MODIFY : operation == OP_USER_ITEM_INQUIRE ? ITEM_INQUIRE : ITEM_RETRIEVE;
    const char* name = text_arg(arguments[0]);
    const db_handle item = find_item(component, name, messages);
    if (item == DB_HANDLE_ERROR)
        return -1;
    int result = 0;
    if (operation == OP_ITEM_MODIFY_ID)
        result = _ui_krn_class_vmodify(item, arguments + 1);
    else if (operation == OP_USER_ITEM_INQUIRE)
        result = _ui_krn_class_vinquire(item, arguments + 1);
    else
        result = _ui_krn_class_vinquire(item, arguments + 1) == -1 ? -1 : _ui_krn_save_inquired_values(arguments + 1);
    if (result == -1)
        uimsg_error(UIMSG_APPLICATION, messages.failed, name, path(component));
    return result;
}

// Slot 0 is the item name, slot 1 the operation to run on the item, and the operation's own
// arguments start at slot 2. Failures are reported here and come back as -1; success gives 0
// whatever else the item's operation returned.
int item_do_operation(db_handle component, const ui_attr_slot* arguments)
{
    // The third text is nullptr because find_item uses just the first two; the failure messages
    // below are written out in place.
    static const item_messages messages = {"ItemDoOperation: Item name is NULL for %s",
                                           "ItemDoOperation: name '%s' is not a sub-component of %s", nullptr};
    const char* name = text_arg(arguments[0]);
    const db_handle item = find_item(component, name, messages);
    if (item == DB_HANDLE_ERROR)
        return -1;
    const int32_t operation = int_arg(arguments[1]);
    if (operation == 0) {
        uimsg_error(UIMSG_APPLICATION, "%s: No operation given on item '%s' of %s", "ItemDoOperation", name,
                    path(component));
        return -1;
    }
    auto* rest = const_cast<ui_attr_slot*>(arguments + 2);
    if (_ui_krn_class_do_operation(item, operation, rest) == -1) {
        uimsg_error(UIMSG_APPLICATION, "%s: operation failed on item '%s' of %s", "ItemDoOperation", name,
                    path(component));
        return -1;
    }
    // Adding a component to an item creates a grandchild of this component. Its name is the first
    // argument of the inner operation, so it is looked up in the device's hash by that name and
    // handed to adopt_grandchild. If there is no device or no match, nothing is adopted and the
    // operation still succeeds.
    if (operation == OP_ADD_COMPONENT) {
        const db_handle device = _ui_krn_get_device(component);
        const db_handle grandchild = device != DB_HANDLE_ERROR ? krn_find_in_device_hash(device, text_arg(rest[0]))
                                                               : DB_HANDLE_ERROR;
        if (grandchild != DB_HANDLE_ERROR)
            adopt_grandchild(component, grandchild);
    }
    return 0;
}

// The application's callback gets the first chance. If it sets handled, its result is final and
// the built-in code is skipped. Otherwise the switch does the work: a built-in failure gives -1,
// and a success gives the callback's result. For example, a callback that returns 5 and leaves
// handled at 0 before a successful add makes the whole call return 5.
int userdef_do_operation(db_handle component, int32_t operation, void* arguments)
{
    int application = 0;
    // Without the in_a_callback test, a callback that starts an operation on its own component
    // would be called again from within itself. With it, such an operation goes straight to the
    // built-in handling.
    if (auto* call = callback_of<UiUserOperationFn>(component, UI_USER_OPERATION); call != nullptr &&
                                                                                   !in_a_callback(component)) {
        int handled = 0;
        application = in_callback(component, UI_USER_IN_CALLBACK, [&] {
            return call(device_name(component), db_key_name(component), &handled, operation, arguments);
        });
        if (handled != 0)
            return application;
    }
    const auto* slots = static_cast<const ui_attr_slot*>(arguments);
    int result = 0;
    switch (operation) {
    case OP_ADD_COMPONENT:
        result = add_sub_component(component, slots);
        break;
    case OP_DELETE_COMPONENT:
        // The name is tested before destroy_child, so a null name is reported as an application
        // error and ends with -1.
        if (text_arg(slots[0]) == nullptr) {
            uimsg_error(UIMSG_APPLICATION, "UserDefined DeleteComponent: Component name is NULL");
            return -1;
        }
        result = destroy_child(component, text_arg(slots[0]));
        if (result == -1)
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to destroy component instance of %s under %s",
                        "userdef_do_operation", text_arg(slots[0]), path(component));
        break;
    case OP_ITEM_MODIFY_ID:
    case OP_USER_ITEM_INQUIRE:
    case OP_USER_ITEM_RETRIEVE:
        result = item_list_operation(component, operation, slots);
        break;
    case OP_USER_ITEM_DO_OPERATION:
        result = item_do_operation(component, slots);
        break;
    default: {
        // An operation outside the six cases belongs to the superclass, and its result is returned
        // directly, so the callback's result is dropped here. With no superclass method the answer
        // is -1.
        KrnOperationFn* parent = userdef_superclass().do_operation;
        return parent != nullptr ? parent(component, operation, arguments) : -1;
    }
    }
    return result == -1 ? -1 : application;
}

// ---- Sizes and geometry -------------------------------------------------------------------------

int userdef_get_size(db_handle component, ui_size* natural, ui_size* minimum)
{
    const int32_t* entries = nullptr;
    const int32_t count = holds(component, ATTR_SUB_COMPONENTS) ? _ui_attr_retrieve(component, ATTR_SUB_COMPONENTS, &entries) : 0;
    for (int32_t i = 0; i < count; ++i) {
        const auto child = static_cast<db_handle>(entries[i]);
        // Entries that are DB_HANDLE_ERROR or not a key are passed over. Managing a child can
        // change the component's attributes, so the list pointer is fetched again after each entry
        // instead of being trusted across the call.
        if (child != DB_HANDLE_ERROR && db_is_key_handle(child) != 0 && !is_managed(child))
            (void)_ui_krn_manage_sub_tree(child);
        (void)_ui_attr_retrieve(component, ATTR_SUB_COMPONENTS, &entries);
    }
    auto* call = callback_of<UiUserGetSizeFn>(component, UI_USER_GET_SIZE);
    if (call == nullptr)
        return 0;
    return in_callback(component, UI_USER_IN_CALLBACK,
                       [&] { return call(device_name(component), db_key_name(component), natural, minimum); });
}

int userdef_resize(db_handle component, const ui_rect* rectangle)
{
    int result = realize(component);
    // realize can return 0 without making a view, when the platform row has no create slot, so the
    // state is tested again before the resize slot is called.
    if (is_realized(component))
        result = comp::call_row_slot(userdef_platform().resize, component, rectangle);
    auto* call = callback_of<UiUserResizeFn>(component, UI_USER_RESIZE);
    if (call == nullptr)
        return result;
    // UI_USER_IN_RESIZE is set as well, so code reached from the callback can tell a resize from
    // another callback. The callback's result replaces that of the platform resize.
    result = in_callback(component, UI_USER_IN_CALLBACK | UI_USER_IN_RESIZE, [&] {
        return call(device_name(component), db_key_name(component), rectangle->x, rectangle->y, rectangle->width,
                    rectangle->height);
    });
    const int32_t* entries = nullptr;
    const int32_t count = stacking_order(component, &entries);
    // The handles are copied first, so the loop does not depend on the attribute's storage while
    // place_child works on the children.
    std::vector<db_handle> children(entries, entries + count);
    for (db_handle child : children) {
        const ui_size size = {int_or(child, ATTR_WIDTH, NO_POSITION), int_or(child, ATTR_HEIGHT, NO_POSITION)};
        // A child that is not realized, or whose width or height is still NO_POSITION, has nothing
        // to place yet and is skipped.
        if (is_realized(child) && size.width != NO_POSITION && size.height != NO_POSITION)
            (void)place_child(child, size, false);
    }
    return result;
}

// Tries the siblings after or before the given child in key order until one takes the focus with
// 0. It returns -1 when the starting handle is not a child or no sibling was tried, and otherwise
// the result of the last sibling tried.
int userdef_traverse_focus(db_handle component, db_handle from, int32_t key_code)
{
    const bool backwards = key_code == KEY_PREVIOUS || key_code == KEY_UP;
    std::vector<db_handle> children;
    for (db_handle child = db_first_subkey(component); child != DB_HANDLE_ERROR;
         child = db_next_subkey(component, child))
        children.push_back(child);
    const auto start = std::find(children.begin(), children.end(), from);
    if (children.empty() || start == children.end())
        return -1;
    const bool popup = _ui_krn_in_popup(component) == 1;
    const auto n = static_cast<std::ptrdiff_t>(children.size());
    std::ptrdiff_t at = start - children.begin();
    int result = -1;
    for (std::ptrdiff_t step = 1; step < n + 1; ++step) {
        std::ptrdiff_t next = backwards ? at - 1 : at + 1;
        // Outside a popup the walk stops at either end, so the caller can go on elsewhere. In a
        // popup it wraps: with three children, going forwards from 2 gives 3 and then (3 + 3) % 3
        // = 0, and going backwards from 0 gives -1 and then 2.
        if (next < 0 || next >= n) {
            if (!popup)
                break;
            next = (next + n) % n;
        }
        at = next;
        // Coming back to the starting child means a full round in a popup without success.
        if (children[static_cast<size_t>(at)] == from)
            break;
        result = _ui_krn_traverse_focus(children[static_cast<size_t>(at)], DB_HANDLE_ERROR, key_code);
        if (result == 0)
            break;
    }
    return result;
}

} // namespace

namespace userdef {

// A class without callbacks and a slot outside 0 to KRN_USER_CLASS_CALLBACKS - 1 both give
// nullptr, so callers need one null test before a call.
KrnUserClassFn* user_callback(db_handle component, int32_t slot)
{
    KrnUserClassFn** callbacks = _ui_krn_get_user_class_methods(krn_get_class_id(component));
    return callbacks != nullptr && slot >= 0 && slot < KRN_USER_CLASS_CALLBACKS ? callbacks[slot] : nullptr;
}

const char* device_name(db_handle component)
{
    const db_handle device = _ui_krn_get_device(component);
    return device != DB_HANDLE_ERROR ? db_key_name(device) : nullptr;
}

// The record is shared by the whole class and zero-initialised, so both pointers are null until
// _ui_userdef_get_methods fills them. The inquire and operation methods test for that.
userdef_saved_methods& userdef_superclass()
{
    static userdef_saved_methods s_saved{};
    return s_saved;
}

} // namespace userdef

int _ui_userdef_get_methods(db_handle class_key, ui_krn_class_methods*, ui_krn_setup_methods* setup_methods,
                            ui_krn_inst_methods* methods)
{
    static const comp::class_record record = {
        .private_attrs = s_userdef_private_attrs,
        .defaults = s_userdef_class_defaults.data(),
        .application_attrs = s_userdef_appl_attrs,
        .operations = s_userdef_operations,
    };
    // A failed registration returns before the method tables are touched.
    if (comp::register_class_record("_ui_userdef_get_methods", class_key, record) != 0)
        return -1;
    // The inherited methods must be saved before the assignments below replace them. Saved
    // afterwards, the superclass pointer would be userdef_inquire itself, and an inquire would
    // call itself without end.
    userdef_superclass() = {methods->do_operation, methods->inquire};
    setup_methods->init_instance = userdef_setup;
    setup_methods->create_platform = userdef_create;
    methods->same_value = userdef_same_value;
    methods->modify = userdef_modify;
    methods->inquire = userdef_inquire;
    methods->do_operation = userdef_do_operation;
    methods->destroy = userdef_destroy;
    // An unrealized component has no view to refresh, so it reports success at once.
    methods->refresh_colors = [](db_handle component) {
        return is_realized(component) ? comp::call_row_slot(userdef_platform().refresh, component) : 0;
    };
    methods->resize = userdef_resize;
    methods->traverse_focus = userdef_traverse_focus;
    methods->get_size = userdef_get_size;
    methods->get_child_nursery = userdef_get_nursery;
    methods->child_resized = userdef_child_resized;
    methods->child_reposition = userdef_child_reposition;
    methods->child_resize = userdef_child_resize;
    return 0;
}
