// This module implements the MenuPane's operations: adding, inserting,
// copying, moving, reparenting and deleting items, posting and closing,
// geometry requests, command updates, the devices that stay usable while
// the menu is open and the replay of trail actions; and the menu's
// reactions to its items (family changes, child sizes, sensitivity).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ui/components/class_steps/internal/comp_copy.h"
#include "ui/components/menus/internal/menu_pane_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_commands.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/platform/plat_cursors.h"

namespace menu {

namespace {

// These names go into the error messages about a wrong insert position. The code itself works with
// the raw numbers 0 for before and 1 for after.
constexpr const char* BEFORE_NAME = "UI_BEFORE";
constexpr const char* AFTER_NAME = "UI_AFTER";

// Decides whether a new item needs its instance at once. The test looks at the device and not at
// the menu, so an item added to a closed menu still gets its instance while the window around it
// is managed. A menu without a device counts as not managed.
bool device_managed(db_handle menu)
{
    const db_handle device = _ui_krn_get_device(menu);
    return device != DB_HANDLE_ERROR && is_managed(device);
}

// Looks among the direct subkeys of the menu, so an item deeper in the tree is not found. A null
// name yields DB_HANDLE_ERROR, which lets callers treat it like an unknown one.
db_handle item_named(db_handle menu, const char* name)
{
    return name != nullptr ? db_subkey_by_name(menu, name) : DB_HANDLE_ERROR;
}

// Passes a change on to menu_family_changed, which may tear down a realized menu and which marks
// its command state as stale. Call it once the keys stand in their final order, and once per
// batch, since each call can repeat the teardown.
int family_changed_reported(db_handle menu, const char* caller)
{
    if (menu_family_changed(menu) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error notifying family of change: %s", caller, path(menu));
        return -1;
    }
    return 0;
}

// ---- Adding ----------------------------------------------------------------------------------------

// The end of adding an item: a failure to make it is reported; its
// instance is made when the menu's device is managed, and the menu's
// family hears of the change. 0, or -1 after a report under the caller's
// name.
int finish_added_item(const char* caller, db_handle menu, db_handle item)
{
    // Both ways of adding a single item end here without checking the handle themselves, so this
    // test has to come before the handle is used.
    if (item == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to create new component in menu '%s'", caller, path(menu));
        return -1;
    }
    if (device_managed(menu) && _ui_krn_create_instance(item) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to initialize new component in menu '%s'", caller, path(menu));
        return -1;
    }
    return family_changed_reported(menu, caller);
}

// The slots hold the name, the class and the label as a pointer to UTF-16 text. The class is
// checked here before anything is created, and finish_added_item does the rest.
int menu_add_item(db_handle menu, const ui_attr_slot* arguments)
{
    static const char* const caller = "menu_add_item";
    const char* name = text_arg(arguments[0]);
    const auto klass = static_cast<intptr_t>(arguments[1]);
    const auto* label = reinterpret_cast<const char16_t*>(static_cast<intptr_t>(arguments[2]));
    if (!comp::new_component_given("MenuAddItem", name, klass))
        return -1;
    // A class may be given in a form that has no known id. Such a class is refused here, because
    // the attribute test below needs a valid id.
    const int32_t class_id = _ui_krn_class_id(klass);
    if (class_id < 0) {
        uimsg_error(UIMSG_APPLICATION, "MenuAddItem: %s is not a valid child type for component %s",
                    _ui_krn_class_name(klass), path(menu));
        return -1;
    }
    db_handle item = DB_HANDLE_ERROR;
    // The label is handed over only when the class has that attribute; for other classes it is
    // dropped without a message. A null label becomes an empty text, so that creation gets a valid
    // pointer.
    if (_ui_krn_class_id_has_attr(class_id, ATTR_LABEL) == 1)
        item = _ui_krn_create_component(menu, name, klass, ATTR_LABEL, label != nullptr ? label : u"");
    else
        item = _ui_krn_create_component(menu, name, klass);
    return finish_added_item(caller, menu, item);
}

// The slots hold a count and two parallel arrays, names and classes, which are read up to that
// count. Null arrays are refused even when the count is 0. A count of 0 or less creates nothing
// but still reports a family change.
int menu_add_items(db_handle menu, const ui_attr_slot* arguments)
{
    static const char* const caller = "menu_add_items";
    const int32_t count = int_arg(arguments[0]);
    const auto* names = out_arg<const char* const>(arguments[1]);
    const auto* classes = out_arg<const intptr_t>(arguments[2]);
    if (names == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "MenuAddItems - new component names array is NULL");
        return -1;
    }
    if (classes == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "MenuAddItems - new component classes array is NULL");
        return -1;
    }
    // A bad entry is logged and skipped, and the others are still added. With names A, null, C the
    // menu gains A and C, and the return value then depends on the family notification alone.
    for (int32_t i = 0; i < count; ++i) {
        const db_handle item = names[i] != nullptr && classes[i] != 0
                                   ? _ui_krn_create_component(menu, names[i], classes[i])
                                   : DB_HANDLE_ERROR;
        if (item == DB_HANDLE_ERROR) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to create new component instance", caller);
            continue;
        }
        if (device_managed(menu) && _ui_krn_create_instance(item) == -1)
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to initialize new component instance", caller);
    }
    // The family is told once after the loop, so a realized menu is torn down at most once for the
    // whole batch and not for each item.
    return family_changed_reported(menu, caller);
}

// Slots 0 and 1 hold the name and the class; the attribute list starts at slot 2 and is handed to
// the creation unchanged.
int menu_add_component(db_handle menu, const ui_attr_slot* arguments)
{
    static const char* const caller = "menu_add_component";
    const char* name = text_arg(arguments[0]);
    const auto klass = static_cast<intptr_t>(arguments[1]);
    if (!comp::new_component_given("Menu AddComponent", name, klass))
        return -1;
    const db_handle item = _ui_krn_vcreate_child_component(menu, name, klass, &arguments[2]);
    return finish_added_item(caller, menu, item);
}

// ---- Inserting ----------------------------------------------------------------------------------------

bool move_next_to(db_handle menu, const char* name, int32_t where, const char* reference)
{
    // The reference comes before the moved name in the call to db_move_key; swapping them would
    // move the wrong item. Any position other than 0 means after, so the insert and move
    // operations check the range first. A null reference counts as a failed move.
    return reference != nullptr && db_move_key(menu, where == 0 ? DB_BEFORE : DB_AFTER, reference, name) == 1;
}

// Serves both insert operations: OP_MENU_INSERT_ITEM passes a null list, OP_INSERT_COMPONENT the
// attributes from its fifth slot on. The item is created first, then moved to its place, and gets
// its instance last, so the instance is made when the key order is already right.
int menu_insert_component(db_handle menu, int32_t where, const char* reference, const char* name, intptr_t klass,
                          const ui_attr_slot* list)
{
    static const char* const caller = "menu_insert_component";
    if (where >= 2 || where < 0) {
        uimsg_error(UIMSG_APPLICATION, "%s - Invalid value for insert <%d>, must be %s (%d) or %s (%d)",
                    "UI_insert_component_Op", where, BEFORE_NAME, 0, AFTER_NAME, 1);
        return -1;
    }
    if (name == nullptr || name[0] == 0) {
        uimsg_error(UIMSG_APPLICATION, "new component name is NULL or empty");
        return -1;
    }
    // A class without an id still passes when it has a name; it is refused when both are lacking.
    // Whether such a class can be created is left to the creation below, which reports its own
    // failure.
    if (klass == 0 || (_ui_krn_class_id(klass) < 0 && _ui_krn_class_name(klass)[0] == 0)) {
        uimsg_error(UIMSG_APPLICATION, "%s - new component class is NULL or empty", "UI_insert_component_Op", name);
        return -1;
    }
    // The name is needed again for the move and the messages after the creation, so a copy is held
    // that does not depend on the caller's memory.
    const std::string kept(name);
    // An attribute list ends at a zero id, so this one stands for no attributes. It spares the
    // creation a null list.
    static const ui_attr_slot empty[] = {0, 0};
    const db_handle item = _ui_krn_vcreate_child_component(menu, kept.c_str(), klass, list != nullptr ? list : empty);
    if (item == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error adding component <%s> of type <%s> to menu <%s>", caller,
                    kept.c_str(), _ui_krn_class_name(klass), path(menu));
        return -1;
    }
    if (!move_next_to(menu, kept.c_str(), where, reference)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error moving component <%s> in menu <%s>", caller, kept.c_str(),
                    path(menu));
        return -1;
    }
    // The menu's own state plays no part here: a managed device is enough for the new item to get
    // its instance.
    if (device_managed(menu) && _ui_krn_create_instance(item) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error initializing component <%s> of type <%s> in menu <%s>", caller,
                    kept.c_str(), _ui_krn_class_name(klass), path(menu));
        return -1;
    }
    return family_changed_reported(menu, caller);
}

// The slots hold the position, the reference name, the count and the parallel arrays of names and
// classes. Errors on single items are remembered in the result while the loop goes on, so a return
// of -1 can still leave some of the items in the menu.
int menu_insert_items(db_handle menu, const ui_attr_slot* arguments)
{
    int32_t where = int_arg(arguments[0]);
    const char* first_reference = text_arg(arguments[1]);
    const int32_t count = int_arg(arguments[2]);
    const auto* names = out_arg<const char* const>(arguments[3]);
    const auto* classes = out_arg<const intptr_t>(arguments[4]);
    int result = 0;
    // A wrong position does not stop the insert. It is reported, makes the final result -1, and
    // the items are then placed after the reference.
    if (where >= 2 || where < 0) {
        uimsg_error(UIMSG_APPLICATION, "%s - Invalid value for insert <%d>, must be %s (%d) or %s (%d)",
                    "UI_menu_insert_item_Op", where, BEFORE_NAME, 0, AFTER_NAME, 1);
        result = -1;
        where = 1;
    }
    if (names == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "UI_menu_insert_item_Op - new component names array is NULL");
        return -1;
    }
    if (classes == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "UI_menu_insert_item_Op - new component class array is NULL");
        return -1;
    }
    // A std::string cannot be built from a null pointer, so a missing reference becomes an empty
    // one. The string is also needed because the reference changes from item to item.
    std::string reference = first_reference != nullptr ? first_reference : "";
    // The given position holds for the first item, and later ones go after their predecessor.
    // Inserting A and B before C puts A before C and then B after A, which gives A, B, C. Using
    // "before C" for the first and "after C" for the next would split them.
    for (int32_t i = 0; i < count; ++i) {
        const char* name = names[i];
        const intptr_t klass = classes[i];
        if (name == nullptr || name[0] == 0 || klass == 0) {
            uimsg_error(UIMSG_APPLICATION, "%s - Invalid item name or class type in menu <%s>", "menu_insert_items",
                        path(menu));
            result = -1;
        } else {
            const db_handle item = _ui_krn_create_component(menu, name, klass);
            if (item == DB_HANDLE_ERROR) {
                uimsg_error(UIMSG_UI_INTERNAL, "%s - error adding component <%s> of type <%s> to menu <%s>",
                            "menu_insert_items", name, _ui_krn_class_name(klass), path(menu));
                result = -1;
            } else {
                // A failed move is noted, but the item exists by now, so it still gets its
                // instance below.
                if (!move_next_to(menu, name, where, reference.c_str())) {
                    uimsg_error(UIMSG_UI_INTERNAL, "%s - error moving component <%s> in menu <%s>", "menu_insert_item",
                                name, path(menu));
                    result = -1;
                }
                if (device_managed(menu) && _ui_krn_create_instance(item) == -1) {
                    uimsg_error(UIMSG_UI_INTERNAL, "%s - error initializing component <%s> of type <%s> in menu <%s>",
                                "menu_insert_items", name, _ui_krn_class_name(klass), path(menu));
                    result = -1;
                }
            }
        }
        // The next item follows this one, so that the items keep their order.
        if (name != nullptr)
            reference = name;
        where = 1;
    }
    // The notification is sent even when some items failed, because those that were added have
    // changed the menu all the same.
    if (family_changed_reported(menu, "menu_insert_items") == -1)
        return -1;
    return result;
}

// ---- Deleting ----------------------------------------------------------------------------------------

int menu_del_item(db_handle menu, const char* name)
{
    // The pointer goes straight into the name search below, so null is refused first.
    if (name == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "UI_menu_del_item_Op - component name is NULL");
        return -1;
    }
    // The search starts at the menu's device and not at the menu, so the name is resolved as the
    // window's other components are.
    const db_handle item = _ui_krn_find_component(_ui_krn_get_device(menu), name);
    if (item == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_APPLICATION, "UI_menu_del_item_Op - Could not find named component");
        return -1;
    }
    if (_ui_krn_delete_component_by_handle(menu, item) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "UI_menu_del_item_Op - Failed to destroy component");
        return -1;
    }
    // With no particular child to name, DB_HANDLE_ERROR is passed, which makes menu_child_resized
    // mark the commands as stale and work out the menu's sensitivity again. The item is already
    // gone, so a failure here does not change the result.
    if (flag(menu, ATTR_REDRAW) && is_managed(menu))
        (void)menu_child_resized(menu, DB_HANDLE_ERROR);
    return 0;
}

// Empties the menu and keeps going after a failure, so that one stubborn child does not hold back
// the rest. The result is -1 if any step failed.
int menu_delete_all_entries(db_handle menu)
{
    static const char* const caller = "menu_delete_all_entries";
    // The handles are collected before anything is destroyed. Walking from sibling to sibling
    // while deleting would ask for the successor of a key that no longer exists.
    std::vector<db_handle> children(static_cast<size_t>(child_count(menu)));
    (void)child_list(menu, children.data(), static_cast<int32_t>(children.size()));
    int result = 0;
    for (size_t i = 0; i < children.size(); ++i) {
        if (ui_krn_destroy(children[i]) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to destroy component, index %d", caller, static_cast<int>(i));
            result = -1;
        }
        // Destroying a child may already have removed its key, so the handle is tested first. The
        // key is deleted here only if it is still there.
        if (db_is_key_handle(children[i]) != 0 && db_del_key(children[i]) != 1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to destroy component node, index %d", caller,
                        static_cast<int>(i));
            result = -1;
        }
    }
    // One update after the loop is enough for all the removed children. It is skipped while
    // ATTR_REDRAW is off.
    if (flag(menu, ATTR_REDRAW) && menu_child_resized(menu, DB_HANDLE_ERROR) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error doing menu_child_resized on Menu <%s>", caller, path(menu));
        result = -1;
    }
    (void)_ui_krn_delete_shortcut_table(menu);
    return result;
}

// ---- Moving, copying, reparenting ----------------------------------------------------------------------

int menu_move_component(db_handle menu, const ui_attr_slot* arguments)
{
    // The slots hold the item's name, the position and the reference name. Everything is checked
    // before the move, so a refused request leaves the order untouched.
    const char* name = text_arg(arguments[0]);
    const int32_t where = int_arg(arguments[1]);
    const char* reference = text_arg(arguments[2]);
    if (name == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "Menu MoveComponent: Component name is NULL");
        return -1;
    }
    // Both names must belong to direct children of this menu, since the move reorders keys under a
    // single parent.
    if (item_named(menu, name) == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_APPLICATION, "Menu MoveComponent: Could not find component named <%s>", name);
        return -1;
    }
    if (where < 0 || where >= 2) {
        uimsg_error(UIMSG_APPLICATION,
                    "Menu MoveComponent: Component must be moved before (%d) or after (%d) an existing component", 0, 1);
        return -1;
    }
    if (reference == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "Menu MoveComponent: Existing component name is NULL");
        return -1;
    }
    if (item_named(menu, reference) == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_APPLICATION, "Menu MoveComponent: Could not find component named <%s>", reference);
        return -1;
    }
    if (!move_next_to(menu, name, where, reference)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to move %s %s %s", "menu_do_operation", name,
                    where == 0 ? "before" : "after", reference);
        return -1;
    }
    return 0;
}

// The steps build on each other: create the copy, put it in place, make its instance, copy the
// actions, then apply the attributes. Because the attributes come last, the caller's values win
// over those taken from the source. A failure ends the sequence with -1 and leaves the earlier
// steps in effect.
int menu_copy_component(db_handle menu, const ui_attr_slot* arguments)
{
    static const char* const named_by = "Menu CopyComponent";
    static const char* const caller = "menu_copy_component";
    comp::copy_request request{};
    if (!comp::find_copy_source(arguments, named_by, &request))
        return -1;
    const int32_t class_id = request.class_id;
    const int32_t where = request.where;
    const char* reference = request.reference;
    const char* name = request.name;
    // The first five slots belong to the copy request that comp::find_copy_source reads; the
    // attribute list for the new item starts after them.
    const ui_attr_slot* list = &arguments[5];
    if (class_id < 0) {
        uimsg_error(UIMSG_APPLICATION, "%s: Invalid source component class", named_by);
        return -1;
    }
    // The class comes from the source component, which need not have lived in a menu, so it is
    // checked against what a MenuPane may hold.
    if (_ui_krn_child_allowed(KRN_CLASS_MENU_PANE, class_id) != 1) {
        uimsg_error(UIMSG_APPLICATION, "%s: %s is not an allowed component class", named_by,
                    _ui_krn_class_name_of_id(class_id));
        return -1;
    }
    const std::string kept(name);
    const db_handle copy = _ui_krn_copy_instance(menu, kept.c_str(), request.source);
    if (copy == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to create new %s instance under %s for %s", caller,
                    _ui_krn_class_name_of_id(class_id), path(menu), kept.c_str());
        return -1;
    }
    // The reference is optional here: without one the copy stays where its creation put it.
    if (reference != nullptr && !move_next_to(menu, kept.c_str(), where, reference)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to move %s %s %s", caller, kept.c_str(),
                    where == 0 ? "before" : "after", reference);
        return -1;
    }
    if (is_managed(menu) && _ui_krn_create_instance(copy) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to initialize new component in menu '%s'", caller, path(menu));
        return -1;
    }
    // The list is made of pairs of id and value and ends at a zero id, hence the step of 2.
    // Actions are copied when ATTR_COPY_ACTIONS comes with a nonzero value: {ATTR_COPY_ACTIONS, 1,
    // 0} copies them, {ATTR_COPY_ACTIONS, 0, 0} does not.
    for (const ui_attr_slot* at = list; at[0] != 0; at += 2) {
        if (int_arg(at[0]) == ATTR_COPY_ACTIONS && int_arg(at[1]) != 0 && _ui_krn_copy_actions(copy, request.source) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to copy actions", caller);
            return -1;
        }
    }
    if (list[0] != 0 && _ui_krn_appl_vmodify(copy, 0, list) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to modify attributes of new %s", caller,
                    _ui_krn_class_name_of_id(class_id));
        return -1;
    }
    return family_changed_reported(menu, caller);
}

// Slot 0 names the component, and the attribute list starts at slot 1. The component is searched
// in the menu's own device. The kernel is called before and after the move, and the new attributes
// are applied in between, when the component already has its new parent.
int menu_reparent_component(db_handle menu, const ui_attr_slot* arguments)
{
    static const char* const named_by = "MenuPane ReparentComponent";
    static const char* const caller = "menu_reparent_component";
    const char* name = text_arg(arguments[0]);
    const ui_attr_slot* list = &arguments[1];
    if (name == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "%s: Source component name is NULL", named_by);
        return -1;
    }
    const db_handle device = _ui_krn_get_device(menu);
    const db_handle component = _ui_krn_find_component(device, name);
    if (component == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_APPLICATION, "%s: Could not find component named <%s> in device <%s>", named_by, name,
                    db_key_name(device));
        return -1;
    }
    // The old parent has to be read now, because after the move the component's parent is this
    // menu. The steps before and after the move both need the old one.
    const db_handle old_parent = _ui_krn_get_db_parent(component);
    // A component that is already in this menu is left as it is, and the attribute list is not
    // applied to it.
    if (old_parent == menu)
        return 0;
    const int32_t class_id = _ui_krn_get_class_id(component);
    if (_ui_krn_child_allowed(KRN_CLASS_MENU_PANE, class_id) != 1) {
        uimsg_error(UIMSG_APPLICATION, "%s: Component <%s> of class <%s> not allowed as child of MenuPane <%s>",
                    named_by, path(component), _ui_krn_class_name_of_id(class_id), path(menu));
        return 0;
    }
    if (_ui_krn_pre_reparent(component, old_parent) == -1)
        return -1;
    if (_ui_krn_reparent(component, menu) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to reparent <%s> to MenuPane <%s>", caller,
                    _ui_krn_class_name_of_id(class_id), path(menu));
        return -1;
    }
    if (list[0] != 0 && _ui_krn_appl_vmodify(component, 0, list) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to modify attributes of new %s", caller, path(component));
        return -1;
    }
    return _ui_krn_post_reparent(component, old_parent) == -1 ? -1 : 0;
}

// ---- Geometry ----------------------------------------------------------------------------------------

int set_size(db_handle menu, int32_t width, int32_t height)
{
    (void)_ui_attr_modify_int(menu, ATTR_IDEAL_WIDTH, width);
    (void)_ui_attr_modify_int(menu, ATTR_IDEAL_HEIGHT, height);
    (void)_ui_attr_modify_int(menu, ATTR_MAX_HEIGHT, _ui_get_sysdep_row() != 0 ? height : 0);
    // For a menu that is not managed the request ends here, with just the ideal and maximum sizes
    // stored. What follows changes the actual size.
    if (!is_managed(menu))
        return 0;
    // The former width must be read before the new size is set, because the maximum width moves by
    // the difference. With an old width of 200, a request for 250 and a maximum of 400, the new
    // maximum is 400 + 250 - 200 = 450.
    const int32_t old_width = int_or(menu, ATTR_WIDTH, 0);
    // The place keeps the stored position and raises the size to the minimum: a request for a
    // width of 80 with a minimum of 120 gives 120.
    const ui_rect place = {int_or(menu, ATTR_X, 0), int_or(menu, ATTR_Y, 0),
                           std::max(width, static_cast<int32_t>(int_or(menu, ATTR_MIN_WIDTH, 0))),
                           std::max(height, static_cast<int32_t>(int_or(menu, ATTR_MIN_HEIGHT, 0)))};
    (void)_ui_krn_set_initial_size(menu, place.width, place.height);
    (void)_ui_attr_modify_int(menu, ATTR_MAX_WIDTH, int_or(menu, ATTR_MAX_WIDTH, 0) + width - old_width);
    // The resize runs only when the kernel reports a changed size, so repeating the same request
    // does not redo it.
    if (_ui_krn_is_resized(menu) == 1)
        return menu_resize(menu, &place, false);
    return 0;
}

// Stores where the menu is to appear; nothing is moved here. A menu under some other parent than a
// cascade button takes its place from that parent, so its request goes to the superclass with the
// original operation and arguments.
int set_position(db_handle menu, int32_t x, int32_t y, int32_t anchor, void* arguments, int32_t operation)
{
    const db_handle parent = parent_of(menu);
    if (parent != DB_HANDLE_ERROR && parent != menu && _ui_krn_get_class_id(parent) != KRN_CLASS_CASCADE_BUTTON)
        return superclass_operation(menu, operation, arguments);
    // The position is stored as three integers, x, y and the anchor. The exclusion rectangle is
    // cleared with it, since it was given for an earlier location. ATTR_X and ATTR_Y repeat the
    // coordinates for code that reads them singly, such as get_screen_rect.
    const int32_t position[3] = {x, y, anchor};
    (void)_ui_attr_modify(menu, ATTR_MENU_POSITION, position, 3);
    (void)_ui_attr_modify(menu, ATTR_MENU_EXCLUDE_RECT, nullptr, 0);
    (void)_ui_attr_modify_int(menu, ATTR_X, x);
    (void)_ui_attr_modify_int(menu, ATTR_Y, y);
    return 0;
}

// Finds the rectangle of the monitor the menu is on or would open on. An embedded menu leaves the
// answer to the superclass.
int get_screen_rect(db_handle menu, void* arguments)
{
    if (embedded(menu))
        return superclass_operation(menu, OP_GET_SCREEN_RECT, arguments);
    auto* out = out_arg<ui_rect>(static_cast<const ui_attr_slot*>(arguments)[0]);
    if (out == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "GetScreenRect: NULL rectangle specified for %s", path(menu));
        return -1;
    }
    // A managed menu can be asked directly for its monitor. One that is not managed has just its
    // stored position, or none, to go by.
    if (is_managed(menu)) {
        (void)_ui_monitor_of_component(menu, nullptr, nullptr, out, nullptr, nullptr);
        return 0;
    }
    int32_t x = int_or(menu, ATTR_X, NO_POSITION);
    int32_t y = int_or(menu, ATTR_Y, NO_POSITION);
    // Both coordinates are replaced when either is missing, because mixing them could name a point
    // on another monitor. With x = 300 and no y, the pointer's x and y are both used.
    if (x == NO_POSITION || y == NO_POSITION) {
        ui_point pointer{};
        (void)_ui_cursor_get_pos(&pointer);
        x = pointer.x;
        y = pointer.y;
    }
    (void)_ui_monitor_of_point(x, y, nullptr, out, nullptr, nullptr);
    return 0;
}

int set_location(db_handle menu, const ui_attr_slot* arguments)
{
    // A null point leaves the stored position as it was, whereas a null rectangle below clears the
    // stored exclusion. A caller that wants to keep an exclusion must therefore pass it again.
    if (const auto* point = out_arg<const ui_point>(arguments[0])) {
        const int32_t position[3] = {point->x, point->y, 1};
        (void)_ui_attr_modify(menu, ATTR_MENU_POSITION, position, 3);
        (void)_ui_attr_modify_int(menu, ATTR_X, point->x);
        (void)_ui_attr_modify_int(menu, ATTR_Y, point->y);
    }
    if (const auto* rect = out_arg<const ui_rect>(arguments[1])) {
        const int32_t exclude[4] = {rect->x, rect->y, rect->width, rect->height};
        (void)_ui_attr_modify(menu, ATTR_MENU_EXCLUDE_RECT, exclude, 4);
    } else {
        (void)_ui_attr_modify(menu, ATTR_MENU_EXCLUDE_RECT, nullptr, 0);
    }
    return 0;
}

// ---- Trail replay ----------------------------------------------------------------------------------

int replay_action(db_handle menu, void* arguments)
{
    // Slot 0 holds the recorded action; the further slots depend on it. Actions not handled here
    // go to the superclass with the same arguments.
    const auto* slots = static_cast<const ui_attr_slot*>(arguments);
    const int32_t action = int_arg(slots[0]);
    switch (action) {
    // Closing needs no work on replay and counts as done. It is UI_ACTION_EXIT that really closes
    // the menu.
    case UI_ACTION_CLOSE:
        return 0;
    case UI_ACTION_EXIT:
        return menu_close(menu);
    // The menu is displayed before it is posted. Posting goes through the class operation, the
    // same path as a normal OP_MENU_POPUP, and any result other than -1 becomes 0.
    case UI_ACTION_OPEN:
        (void)_ui_krn_display_component(menu);
        return _ui_krn_class_do_operation(menu, OP_MENU_POPUP, nullptr) == -1 ? -1 : 0;
    // The name is stored on the menu even when no such component is found. A missing component is
    // no error: the replay goes on with 0.
    case UI_ACTION_POPUP_OVER: {
        const char* name = text_arg(slots[1]);
        (void)_ui_attr_modify_str(menu, ATTR_MENU_ACTIVATE_COMP, name != nullptr ? name : "");
        const db_handle component =
            name != nullptr ? _ui_krn_find_component(_ui_krn_get_device(menu), name) : DB_HANDLE_ERROR;
        if (component == DB_HANDLE_ERROR)
            return 0;
        (void)_ui_krn_display_component(component);
        ui_point pointer{};
        int32_t x = 0;
        int32_t y = 0;
        (void)_ui_cursor_get_pos(&pointer);
        (void)_ui_component_screen_position(component, &x, &y);
        // The right and bottom edges lie outside: for x = 100 and a width of 50, a pointer at 149
        // is inside and one at 150 is not.
        if (pointer.x < x || pointer.y < y || pointer.x >= x + int_or(component, ATTR_WIDTH, 0) ||
            pointer.y >= y + int_or(component, ATTR_HEIGHT, 0)) {
            // The cursor is moved, and the help told of the entry, only when the pointer is
            // outside the component. A pointer already inside is left alone.
            ui_attr_slot move[] = {NO_POSITION, NO_POSITION, 1, 0};
            (void)_ui_krn_class_do_operation(component, OP_MOVE_CURSOR, move);
            (void)_ui_help_notify(component, HELP_ENTER);
        }
        return 0;
    }
    default:
        return superclass_operation(menu, OP_REPLAY_ACTION, arguments);
    }
}

// ---- Modal overrides -----------------------------------------------------------------------------

int modal_override(db_handle menu, const char* device_name, bool add)
{
    // Bad names and unknown devices give -1 without a message, so reporting is up to the caller.
    if (device_name == nullptr || device_name[0] == 0)
        return -1;
    const db_handle device = _ui_krn_global_device_hash_find(device_name);
    if (device == DB_HANDLE_ERROR)
        return -1;
    // The devices are held as the handles of an integer array.
    const void* elements = nullptr;
    const int32_t count = array_of(menu, ATTR_MENU_MODAL_OVERRIDES, &elements);
    const auto* held = static_cast<const int32_t*>(elements);
    // The list is changed in a copy and written back as a whole, because the attribute's own array
    // is only lent for reading.
    std::vector<int32_t> devices(held, held + count);
    const auto entry = static_cast<int32_t>(device);
    const auto at = std::find(devices.begin(), devices.end(), entry);
    // Adding a device twice is harmless and returns 0, while removing one that is not held returns
    // -1. From {7, 9}, adding 9 changes nothing, and removing 7 writes back {9}.
    if (add) {
        if (at != devices.end())
            return 0;
        devices.push_back(entry);
    } else {
        if (at == devices.end())
            return -1;
        devices.erase(at);
    }
    return _ui_attr_modify(menu, ATTR_MENU_MODAL_OVERRIDES, devices.data(), static_cast<int32_t>(devices.size())) ==
                   -1
               ? -1
               : 0;
}

// ---- Command updates --------------------------------------------------------------------------------

int menu_update_components(db_handle menu)
{
    // The value from begin_command_batch has to reach end_command_batch. That is why a failing
    // child is remembered in the result and does not leave the loop with a return.
    const bool started = begin_command_batch();
    int result = 0;
    for (db_handle child = db_first_subkey(menu); child != DB_HANDLE_ERROR; child = db_next_subkey(menu, child)) {
        if (_ui_krn_update_commands(child) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error updating commands associated with component <%s> in menu <%s>",
                        "menu_update_components", path(child), path(menu));
            result = -1;
        }
    }
    end_command_batch(started);
    return result;
}

// 1 when a child that is neither a Separator nor a Label is sensitive and
// visible.
int32_t compute_sensitive(db_handle menu)
{
    // The scan stops at the first item that qualifies. An empty menu, or one holding nothing but
    // separators and labels, counts as not sensitive.
    for (db_handle child = db_first_subkey(menu); child != DB_HANDLE_ERROR; child = db_next_subkey(menu, child)) {
        const int32_t class_id = _ui_krn_get_class_id(child);
        if (class_id == KRN_CLASS_SEPARATOR || class_id == KRN_CLASS_LABEL)
            continue;
        if (item_visible(child) && sensitive(child))
            return 1;
    }
    return 0;
}

// The content size is the outer size less the frame: a width of 200 with margins of 3 on the left
// and right gives 194. Either output pointer may be null when the caller wants one value only.
int content_size(db_handle menu, void* arguments, bool minimum)
{
    const auto* slots = static_cast<const ui_attr_slot*>(arguments);
    auto* width = out_arg<int32_t>(slots[0]);
    auto* height = out_arg<int32_t>(slots[1]);
    const margins frame = frame_margins(menu);
    if (width != nullptr)
        *width = int_or(menu, minimum ? ATTR_MIN_WIDTH : ATTR_WIDTH, 0) - frame.left - frame.right;
    if (height != nullptr)
        *height = int_or(menu, minimum ? ATTR_MIN_HEIGHT : ATTR_HEIGHT, 0) - frame.top - frame.bottom;
    return 0;
}

// Answers for two attributes that the menu treats in its own way. ATTR_ALLOW_MOUSE_WHEEL gives 1
// for OP_IS_APPL_ATTR and 0 for OP_IS_RESOURCE_ATTR; ATTR_FOCUS_FOLLOWS_POINTER gives 0 for both.
// Other attributes are left to the superclass.
int attribute_kind(db_handle menu, int32_t operation, void* arguments)
{
    const auto* slots = static_cast<const ui_attr_slot*>(arguments);
    const int32_t attribute = int_arg(slots[0]);
    auto* out = out_arg<int32_t>(slots[1]);
    if (attribute == ATTR_FOCUS_FOLLOWS_POINTER || attribute == ATTR_ALLOW_MOUSE_WHEEL) {
        if (out != nullptr)
            *out = attribute == ATTR_ALLOW_MOUSE_WHEEL && operation == OP_IS_APPL_ATTR ? 1 : 0;
        return 0;
    }
    return superclass_operation(menu, operation, arguments);
}

} // namespace


// Unpacks the untyped slots for each operation and calls the function that does the work. What a
// slot means depends on the operation alone, so a changed slot order must be matched by every
// sender. Operations without a case fall through to the superclass.
int menu_do_operation(db_handle menu, int32_t operation, void* arguments)
{
    auto* slots = static_cast<ui_attr_slot*>(arguments);
    switch (operation) {
    case OP_GET_COMPONENT_SIZE:
    case OP_GET_COMPONENT_RECT:
        // A menu that is not managed may hold an outdated size or none, so it is computed and
        // stored first. The superclass then answers from the stored values.
        if (!is_managed(menu)) {
            ui_size size{};
            (void)menu_get_component_size(menu, &size, nullptr, false, true);
            (void)_ui_krn_set_initial_size(menu, size.width, size.height);
        }
        return superclass_operation(menu, operation, arguments);
    case OP_SELECT:
        return menu_selection(menu, int_arg(slots[0]), out_arg<int32_t>(slots[1]), int_arg(slots[2]),
                              int_arg(slots[3]), int_arg(slots[4]));
    case OP_ACTIVATE:
        // This operation may come without arguments, in which case 0 is passed.
        return menu_activate(menu, slots != nullptr ? int_arg(slots[0]) : 0);
    case OP_KEY:
        return menu_keypress(menu, int_arg(slots[0]), out_arg<int32_t>(slots[1]));
    case OP_POINTER:
        return menu_pointer(menu, int_arg(slots[0]), int_arg(slots[1]), out_arg<int32_t>(slots[2]),
                            out_arg<int32_t>(slots[3]), int_arg(slots[4]));
    case OP_FIND_KEY:
        return menu_find_key(menu, int_arg(slots[0]), out_arg<int32_t>(slots[1]), out_arg<int32_t>(slots[2]),
                             out_arg<int32_t>(slots[3]));
    case OP_SHOW_ITEM: {
        const auto item = static_cast<db_handle>(slots[0]);
        return menu_show_item(menu, item, index_of(menu, item));
    }
    case OP_POST_AND_OPEN:
        return delayed_menu_popup(menu, true);
    case OP_MENU_ADD_ITEM:
        return menu_add_item(menu, slots);
    case OP_MENU_ADD_ITEMS:
        return menu_add_items(menu, slots);
    // The same function serves OP_INSERT_COMPONENT further down; the difference is the null
    // attribute list.
    case OP_MENU_INSERT_ITEM:
        return menu_insert_component(menu, int_arg(slots[0]), text_arg(slots[1]), text_arg(slots[2]),
                                     static_cast<intptr_t>(slots[3]), nullptr);
    case OP_MENU_INSERT_ITEMS:
        return menu_insert_items(menu, slots);
    case OP_MENU_DEL_ITEM:
    case OP_DELETE_COMPONENT:
        return menu_del_item(menu, text_arg(slots[0]));
    case OP_MENU_DEL_ENTRIES:
        return menu_delete_all_entries(menu);
    case OP_MENU_POPUP:
        return delayed_menu_popup(menu, false);
    // This operation goes to menu_close_children, unlike the replayed exit, which calls menu_close
    // on the menu itself.
    case OP_MENU_CLOSE:
        return menu_close_children(menu);
    case OP_ADD_COMPONENT:
        return menu_add_component(menu, slots);
    case OP_INSERT_COMPONENT:
        return menu_insert_component(menu, int_arg(slots[0]), text_arg(slots[1]), text_arg(slots[2]),
                                     static_cast<intptr_t>(slots[3]), &slots[4]);
    case OP_GET_CONTENT_SIZE:
        return content_size(menu, arguments, false);
    case OP_GET_CONTENT_MIN_SIZE:
        return content_size(menu, arguments, true);
    case OP_MOVE_COMPONENT:
        return menu_move_component(menu, slots);
    case OP_COPY_COMPONENT:
        return menu_copy_component(menu, slots);
    case OP_REDRAW_COMPONENT:
        return _ui_component_redraw(menu, nullptr, 0);
    case OP_SET_COMPONENT_SIZE:
    case OP_SET_COMPONENT_MIN_SIZE:
        return set_size(menu, int_arg(slots[0]), int_arg(slots[1]));
    case OP_SET_COMPONENT_POS:
        // A plain position uses the anchor 1; the next operation lets the caller choose it.
        return set_position(menu, int_arg(slots[0]), int_arg(slots[1]), 1, arguments, operation);
    case OP_SET_COMPONENT_ANCHOR_POS:
        return set_position(menu, int_arg(slots[0]), int_arg(slots[1]), int_arg(slots[2]), arguments, operation);
    // Position and size are applied independently. The position needs both coordinates, the size
    // needs both extents above 0, so a rectangle with x = NO_POSITION, y = 10, width 300 and
    // height 200 changes the size and leaves the position. A null rectangle is accepted and does
    // nothing.
    case OP_SET_COMPONENT_RECT: {
        const auto* rect = slots != nullptr ? out_arg<const ui_rect>(slots[0]) : nullptr;
        if (rect == nullptr)
            return 0;
        int result = 0;
        if (rect->x != NO_POSITION && rect->y != NO_POSITION)
            result = set_position(menu, rect->x, rect->y, 1, arguments, OP_SET_COMPONENT_POS);
        if (rect->width > 0 && rect->height > 0)
            result = set_size(menu, rect->width, rect->height);
        return result;
    }
    case OP_CONTEXT_MENU_ALLOWED:
        if (auto* out = out_arg<int32_t>(slots[0]))
            *out = 0;
        return 0;
    case OP_IS_APPL_ATTR:
    case OP_IS_RESOURCE_ATTR:
        return attribute_kind(menu, operation, arguments);
    case OP_REPLAY_ACTION:
        return replay_action(menu, arguments);
    case OP_UPDATE_COMPONENTS:
        // Nothing is done while the stored revision matches the current one. A change to the
        // menu's items sets the stored one to -1, the same value a menu without the attribute
        // reads as, so the next request looks at the items again.
        if (int_or(menu, ATTR_COMMAND_REVNUM, -1) == _ui_command_update_revnum())
            return 0;
        return menu_update_components(menu);
    case OP_GET_SCREEN_RECT:
        return get_screen_rect(menu, arguments);
    case OP_MENU_SET_LOCATION:
        return set_location(menu, slots);
    case OP_ADD_DIALOG:
    case OP_REMOVE_DIALOG:
        return modal_override(menu, text_arg(slots[0]), operation == OP_ADD_DIALOG);
    case OP_REPARENT_COMPONENT:
        return menu_reparent_component(menu, slots);
    default:
        return superclass_operation(menu, operation, arguments);
    }
}

// To be called after items were added or inserted. With ATTR_REDRAW on, the realized menu is taken
// down so that it can be built again with the new items; with it off, the teardown is left out.
// The command revision is reset in both cases, even after a failed teardown.
int menu_family_changed(db_handle menu)
{
    int result = 0;
    if (flag(menu, ATTR_REDRAW) && menu_family_destroy(menu) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error destroying family of menu: %s", "menu_family_changed", path(menu));
        result = -1;
    }
    (void)_ui_attr_modify_int(menu, ATTR_COMMAND_REVNUM, -1);
    return result;
}

// Visitor for _ui_krn_ascend_menu. Subcomponents are passed over, and it returns 1 for each key,
// so the outcome of a single unmanage does not affect the walk.
int unmanage_member(db_handle key, void*)
{
    if (_ui_krn_is_sub_component(key) != 1)
        (void)_ui_krn_unmanage(key);
    return 1;
}

// Takes the menu off the screen but leaves its items in the database. Failures are collected and
// do not stop the later steps, so as much as possible is taken down.
int menu_family_destroy(db_handle menu)
{
    static const char* const caller = "menu_family_destroy";
    int result = 0;
    // A menu that was not realized has nothing to take down. The order matters otherwise: the
    // members are unmanaged while their realized parts still exist, and then the menu is
    // unrealized.
    if (is_realized(menu)) {
        if (_ui_krn_ascend_menu(menu, unmanage_member, nullptr) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error unmanaging menu: %s", caller, path(menu));
            result = -1;
        }
        if (menu_unrealize(menu) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error unrealizing menu: %s", caller, path(menu));
            result = -1;
        }
    }
    // Runs for unrealized menus too. Without a child it takes the short path of
    // menu_child_resized, which resets the command revision and checks the sensitivity.
    if (menu_child_resized(menu, DB_HANDLE_ERROR) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error doing menu_child_resized on Menu <%s>", caller, path(menu));
        result = -1;
    }
    return result;
}

// Brings the menu's size up to date when a layout child of a managed menu has changed. In the
// other cases no size is computed: the commands are marked as stale and menu_child_modified
// decides about the sensitivity.
int menu_child_resized(db_handle menu, db_handle child)
{
    if (!is_managed(menu) || child == DB_HANDLE_ERROR || _ui_krn_get_class_id(child) != KRN_CLASS_LAYOUT) {
        (void)_ui_attr_modify_int(menu, ATTR_COMMAND_REVNUM, -1);
        return menu_child_modified(menu, child);
    }
    ui_size size{};
    ui_size minimum{};
    if (menu_get_component_size(menu, &size, &minimum, false, false) == -1)
        return -1;
    // An unchanged size ends the work here, so neither the parent nor the window is bothered. A
    // size that is not stored reads as -1, which differs from any real one and lets the update go
    // on.
    if (size.width == int_or(menu, ATTR_WIDTH, -1) && size.height == int_or(menu, ATTR_HEIGHT, -1))
        return 0;
    (void)_ui_krn_set_initial_size(menu, size.width, size.height);
    (void)_ui_krn_set_min_size(menu, minimum.width, minimum.height);
    // An embedded menu has no say over its own place, so the parent is told and may resize it. The
    // resized mark is cleared beforehand, so that the test after the notification shows whether
    // the parent did so; if not, the menu takes the new size itself.
    if (embedded(menu)) {
        (void)_ui_attr_modify_int(menu, ATTR_RESIZED, 0);
        (void)_ui_krn_child_resized_notify(menu);
        if (_ui_krn_is_resized(menu) != 1)
            (void)_ui_krn_child_resize(menu, &size);
        return 0;
    }
    // A menu that is not embedded keeps its stored position and takes the new size there.
    if (_ui_krn_is_resized(menu) == 1) {
        const ui_rect place = {int_or(menu, ATTR_X, 0), int_or(menu, ATTR_Y, 0), size.width, size.height};
        return menu_resize(menu, &place, false);
    }
    return 0;
}

// Keeps ATTR_MENU_SENSITIVE in step with the items and fires UI_ACTION_MENU_SENSITIVITY when it
// changes. Without such an action set, nothing is computed or stored here.
int menu_child_modified(db_handle menu, db_handle child)
{
    if (_ui_krn_action_is_set(menu, UI_ACTION_MENU_SENSITIVITY) != 1)
        return 0;
    int32_t now = 0;
    // One sensitive and visible child is enough, so the given child is tried first and can spare
    // the scan. A child without ATTR_VISIBLE counts as visible. If it does not qualify, another
    // item may still keep the menu sensitive, so all of them have to be looked at.
    if (child != DB_HANDLE_ERROR && sensitive(child) && (!holds(child, ATTR_VISIBLE) || flag(child, ATTR_VISIBLE)))
        now = 1;
    else
        now = compute_sensitive(menu);
    // A menu with no stored value counts as sensitive. The first result of 0 therefore fires the
    // action, while a first result of 1 changes nothing. The new value is stored before the action
    // runs, so the action can read it.
    if (now == int_or(menu, ATTR_MENU_SENSITIVE, 1))
        return 0;
    (void)_ui_attr_modify_int(menu, ATTR_MENU_SENSITIVE, now);
    return _ui_krn_process_action(menu, UI_ACTION_MENU_SENSITIVITY);
}

// Prepares a menu for opening: it runs the popup action, manages the children, updates their
// commands and records whether the menu has something sensitive and something to show. Embedded
// menus are left out.
int menu_set_sensitive(db_handle menu)
{
    static const char* const caller = "menu_set_sensitive";
    if (embedded(menu))
        return 0;
    // The revision is read before the updates and stored after them. A command change that comes
    // in between then still shows as a newer revision.
    const int32_t revision = _ui_command_update_revnum();
    // A negative ATTR_COMMAND_REVNUM means that the items have changed, and it is used in place of
    // the menu's own revision so that it cannot match. With a current revision of 12 and a menu
    // revision of 12, a command revision of -1 still gives -1 and forces the update.
    const int32_t stored = int_or(menu, ATTR_COMMAND_REVNUM, -1) >= 0 ? int_or(menu, ATTR_MENU_COMMAND_REVNUM, -1)
                                                                       : int_or(menu, ATTR_COMMAND_REVNUM, -1);
    const bool on_open = flag(menu, ATTR_CMD_UPDATE_ON_OPEN);
    const bool update = on_open && !(flag(menu, ATTR_USE_CMD_REVNUM) && revision == stored);
    // The popup action may change the items, so the scan follows it in any case. Without that
    // action, the function stops early only if updates on opening are on and the revision has not
    // moved.
    if (_ui_krn_action_is_set(menu, UI_ACTION_POPUP) == 1)
        (void)_ui_krn_process_action(menu, UI_ACTION_POPUP);
    else if (!update && on_open)
        return 0;
    const bool started = begin_command_batch();
    bool all_updated = true;
    // This becomes true once something sensitive and something with a height have been seen. The
    // two may be different items.
    bool decided = false;
    bool any_sensitive = false;
    bool any_shown = false;
    std::vector<db_handle> cascades;
    // Handles one child: it is managed if need be, its commands are updated, and then its state is
    // counted. The update must come before the tests, because it can change whether the item is
    // visible or sensitive.
    auto look_at = [&](db_handle child) {
        if (!is_managed(child)) {
            if (!is_realized(child))
                (void)_ui_krn_create_instance(child);
            // A container has to be managed with all that it holds; managing just its own key
            // would leave its members out.
            const int managed = _ui_krn_is_container_class(child) == 1 ? _ui_krn_manage_sub_tree(child)
                                                                      : _ui_krn_manage(child);
            if (managed == -1) {
                uimsg_error(UIMSG_UI_INTERNAL, "%s - error managing child <%s> of menu <%s>", caller, path(child),
                            path(menu));
                all_updated = false;
            }
        }
        if (_ui_krn_update_commands(child) == -1)
            all_updated = false;
        if (!item_visible(child))
            return;
        if (sensitive(child))
            any_sensitive = true;
        // An item without a height takes no room, so it does not make the menu worth showing,
        // though it may still count as sensitive.
        if (int_or(child, ATTR_HEIGHT, 0) > 0)
            any_shown = true;
        decided = decided || (any_sensitive && any_shown);
    };
    // The loop does not stop once the answer is known, because the remaining plain items still
    // have to be managed and updated.
    for (db_handle child = db_first_subkey(menu); child != DB_HANDLE_ERROR; child = db_next_subkey(menu, child)) {
        if (menu_own_part(child))
            continue;
        const int32_t class_id = _ui_krn_get_class_id(child);
        // Separators and ordinary labels cannot make a menu usable, so they are passed over. A
        // label marked ATTR_ALWAYS_AVAILABLE is treated like a normal item.
        if (class_id == KRN_CLASS_SEPARATOR || (class_id == KRN_CLASS_LABEL && !flag(child, ATTR_ALWAYS_AVAILABLE)) ||
            class_id < 0)
            continue;
        // Buttons that lead to further menus are set aside and looked at later, if the plain items
        // leave the question open.
        if (class_id == KRN_CLASS_CASCADE_BUTTON || class_id == KRN_CLASS_FLY_OUT_BUTTON) {
            cascades.push_back(child);
            continue;
        }
        look_at(child);
    }
    // If the plain items have settled both questions, the cascades are neither managed nor updated
    // here. Otherwise each of them is looked at.
    if (!decided) {
        for (const db_handle child : cascades)
            look_at(child);
    }
    end_command_batch(started);
    (void)_ui_attr_modify_int(menu, ATTR_MENU_COMMAND_REVNUM, revision);
    // The command revision moves on only when each child succeeded. After a failure it keeps its
    // old value, so a menu that was marked with -1 is tried again at the next opening, even though
    // its own revision has been stored.
    if (all_updated)
        (void)_ui_attr_modify_int(menu, ATTR_COMMAND_REVNUM, revision);
    (void)_ui_attr_modify_int(menu, ATTR_MENU_SENSITIVE, any_sensitive ? 1 : 0);
    (void)_ui_attr_modify_int(menu, ATTR_SHOWN, any_shown ? 1 : 0);
    // The height is set to -1 while the menu is not managed, the same value that
    // menu_child_resized reads when no height is stored, so an old height does not pass for a
    // current one.
    if (!is_managed(menu))
        (void)_ui_attr_modify_int(menu, ATTR_HEIGHT, -1);
    return 0;
}

} // namespace menu
