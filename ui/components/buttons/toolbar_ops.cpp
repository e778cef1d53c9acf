// This module implements the operations a ToolBar answers: adding,
// inserting, copying, deleting and moving items; changing and operating on
// its chevron parts; its natural size; trail replay; and the internal
// operations by which menus, FlyOutButtons, Sashes and the kernel drive
// it. Arguments arrive as the operation's run of 8-byte slots.
#include <algorithm>
#include <cstring>

#include "ui/components/class_steps/internal/comp_copy.h"
#include "ui/components/buttons/internal/toolbar_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_commands.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_menu.h"

using namespace toolbar;

namespace {

constexpr const char* UI_BEFORE_NAME = "UI_BEFORE";
constexpr const char* UI_AFTER_NAME = "UI_AFTER";

// A copy of a name that outlives changes to the texts it came from.
struct toolbar_name_copy {
    // The array holds at most NAME_ROOM - 1 characters plus the terminator, so a longer name is
    // cut rather than refused. Both the deletion and the shown-item update compare or store this
    // text, so a cut name would no longer match the item's full name.
    char text[NAME_ROOM];
    explicit toolbar_name_copy(const char* from)
    {
        // A null source counts as length zero, which skips the copy and leaves an empty string, so
        // callers can print the text without testing it.
        const size_t length = from != nullptr ? std::min(std::strlen(from), sizeof text - 1) : 0;
        if (length > 0)
            std::memcpy(text, from, length);
        text[length] = 0;
    }
};

// Adapts krn_install_palette_command to the callback shape that _ui_krn_for_each_command takes.
// The last parameter is the caller's context pointer, which finish_new_item passes as null and
// which is ignored here.
int install_command(db_handle component, void* command, int32_t action, void*)
{
    return krn_install_palette_command(component, command, action);
}

// The first child (private sub-components included) that takes a place.
db_handle first_placed(db_handle tool_bar)
{
    // Children are walked in database order, so the answer follows the order that the insert and
    // move operations set up. Deletion uses it to choose the next shown item.
    for (db_handle child = db_first_subkey(tool_bar); child != DB_HANDLE_ERROR; child = db_next_subkey(tool_bar, child)) {
        if (takes_place(child))
            return child;
    }
    return DB_HANDLE_ERROR;
}

// The steps after a new item joined (creation or copy): its instance or
// its commands, then the shown item and the layout.
int finish_new_item(db_handle tool_bar, db_handle item, const char* remembered)
{
    // Under a managed tool bar an unrealized item gets its instance at once, and the tool bar is
    // told of the change. In the other case, such as a tool bar not yet managed, just the item's
    // commands are installed, and private sub-components are passed over.
    if (is_managed(tool_bar) && !is_realized(item)) {
        (void)_ui_krn_create_instance(item);
        (void)toolbar_child_modified(tool_bar, item);
    } else if (_ui_krn_is_sub_component(item) != 1) {
        (void)_ui_krn_for_each_command(item, install_command, nullptr);
    }
    // An item that takes a place affects the layout, so it goes through toolbar_child_resized. One
    // that takes none cannot shift its neighbours and is merely managed, provided the tool bar
    // itself is managed and redrawing.
    if (takes_place(item)) {
        if (remembered != nullptr)
            (void)_ui_attr_modify_str(tool_bar, ATTR_ITEM_VISIBLE, remembered);
        // An item without the redraw attribute counts as redrawing. If the attribute is present
        // and off, the layout is left alone and the result is 0, so a caller that adds items with
        // redraw off must cause a layout later.
        if (!holds(item, ATTR_REDRAW) || flag(item, ATTR_REDRAW))
            return toolbar_child_resized(tool_bar, item);
    } else if (flag(tool_bar, ATTR_REDRAW) && is_managed(tool_bar)) {
        (void)_ui_krn_manage_sub_tree(item);
    }
    return 0;
}

// Shared end of the four add and insert operations. A where of -1 leaves the item where creation
// put it, 0 moves it before the existing item and 1 moves it after. The list is handed to the
// kernel as it stands, so it must stay valid during the call.
int vinsert_component(db_handle tool_bar, const char* name, intptr_t klass, int32_t where, const char* existing,
                      db_handle node, const ui_attr_slot* list)
{
    static const char* const caller = "toolbar_vinsert_component";
    const char* shown = text_or_null(tool_bar, ATTR_ITEM_VISIBLE);
    // This must be worked out before creation, while the new item is not yet among the children.
    // It is true when the tool bar names a shown item that no longer exists. For example, with
    // "Save" recorded but deleted and "Open" being added, the record changes to "Open". If "Save"
    // still exists, it stays the shown item.
    const bool remember = shown != nullptr && shown[0] != 0 && child_named(tool_bar, shown) == DB_HANDLE_ERROR;
    const toolbar_name_copy kept(name);
    db_handle item = DB_HANDLE_ERROR;
    // Both the error handle and 0 mean that no node was given, and either becomes DB_HANDLE_ERROR
    // in the call. The add and insert operations without a node rely on this.
    if (node != DB_HANDLE_ERROR && node != 0) {
        item = _ui_krn_vcreate_component(tool_bar, name, klass, 1, node, list);
    } else {
        item = _ui_krn_vcreate_component(tool_bar, name, klass, 1, DB_HANDLE_ERROR, list);
    }
    if (item == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to create new %s instance under %s for %s", caller,
                    _ui_krn_class_name(klass), path(tool_bar), kept.text);
        return -1;
    }
    // Creation has no position argument, so placing is a second step. It has to come before
    // finish_new_item, because the layout done there should see the final order of the children.
    if (where != -1) {
        const db_handle reference = child_named(tool_bar, existing);
        if (reference == DB_HANDLE_ERROR ||
            _ui_krn_move_component(item, where == 0 ? DB_BEFORE : DB_AFTER, reference) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to move the new %s instance %s %s %s", caller,
                        _ui_krn_class_name(klass), kept.text, where == 0 ? "before" : "after",
                        existing != nullptr ? existing : "");
            return -1;
        }
    }
    return finish_new_item(tool_bar, item, remember ? kept.text : nullptr);
}

// The slots are the name, then the class, then the attribute list written inline from slot 2. The
// inline list is passed by address and not copied here.
int toolbar_add_component(db_handle tool_bar, const ui_attr_slot* arguments)
{
    const char* name = text_arg(arguments[0]);
    const auto klass = static_cast<intptr_t>(arguments[1]);
    if (!comp::new_component_given("ToolBar AddComponent", name, klass))
        return -1;
    return vinsert_component(tool_bar, name, klass, -1, nullptr, DB_HANDLE_ERROR, &arguments[2]);
}

// The position is a plain number, 0 for before and 1 for after, and the two names serve just for
// the message. The check also keeps out -1, which vinsert_component would take as a request not to
// move the item.
bool check_where(int32_t where, const char* caller)
{
    if (where >= 0 && where <= 1)
        return true;
    uimsg_error(UIMSG_APPLICATION, "%s: New component must be inserted before (%s) or after (%s) an existing component",
                caller, UI_BEFORE_NAME, UI_AFTER_NAME);
    return false;
}

// The slots are position, existing name, new name, class, and the inline attribute list from slot
// 4. The position and existing name are checked before anything is created, so a bad call leaves
// the tool bar unchanged.
int insert_component(db_handle tool_bar, const ui_attr_slot* arguments)
{
    static const char* const caller = "ToolBar InsertComponent";
    const int32_t where = int_arg(arguments[0]);
    if (!check_where(where, caller))
        return -1;
    const char* existing = text_arg(arguments[1]);
    if (existing == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "%s: Existing component name is NULL", caller);
        return -1;
    }
    const char* name = text_arg(arguments[2]);
    const auto klass = static_cast<intptr_t>(arguments[3]);
    if (!comp::new_component_given(caller, name, klass))
        return -1;
    return vinsert_component(tool_bar, name, klass, where, existing, DB_HANDLE_ERROR, &arguments[4]);
}

// Handles the add and insert forms that carry a database node and a pointer to the attribute list,
// where the other forms carry the list inline. An insert has two leading slots, the position and
// the existing name, and an add has none.
int add_with_node(db_handle tool_bar, const ui_attr_slot* arguments, bool insert)
{
    int32_t where = -1;
    const char* existing = nullptr;
    int32_t at = 0;
    if (insert) {
        where = int_arg(arguments[0]);
        if (!check_where(where, "ToolBar InsertComponent"))
            return -1;
        existing = text_arg(arguments[1]);
        if (existing == nullptr) {
            uimsg_error(UIMSG_APPLICATION, "%s: Existing component name is NULL", "ToolBar InsertComponent");
            return -1;
        }
        // Shifts the common slots past the insert's two leading ones. With at = 2 the name, class,
        // node and list are slots 2, 3, 4 and 5, and with at = 0 they are slots 0, 1, 2 and 3.
        at = 2;
    }
    const char* name = text_arg(arguments[at]);
    const auto klass = static_cast<intptr_t>(arguments[at + 1]);
    const auto node = static_cast<db_handle>(arguments[at + 2]);
    const auto* list = out_arg<const ui_attr_slot>(arguments[at + 3]);
    const char* named_by = insert ? "ToolBar InsertComponent" : "ToolBar AddComponent";
    if (name == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "%s: New component name is NULL", named_by);
        return -1;
    }
    // The node is tested on the raw slot and must not be 0. DB_HANDLE_ERROR does pass this test,
    // and vinsert_component then creates the item without a node.
    if (klass == 0 || arguments[at + 2] == 0) {
        uimsg_error(UIMSG_APPLICATION, "%s: New component class is NULL", insert && klass == 0 ? named_by : "ToolBar AddComponent");
        return -1;
    }
    if (list == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "%s: New component arg list is NULL", "ToolBar InsertComponent");
        return -1;
    }
    return vinsert_component(tool_bar, name, klass, where, existing, node, list);
}

// Copies an existing component into the tool bar. The source is looked up and its class checked
// against what a ToolBar may hold before the copy is made, so a refused class leaves no trace. The
// actions are copied next, then the item is moved, and finish_new_item completes it.
int toolbar_copy_component(db_handle tool_bar, const ui_attr_slot* arguments)
{
    static const char* const caller = "ToolBar CopyComponent";
    comp::copy_request request{};
    if (!comp::find_copy_source(arguments, caller, &request))
        return -1;
    const int32_t class_id = request.class_id;
    if (class_id < 0) {
        uimsg_error(UIMSG_APPLICATION, "%s: Invalid source component class", caller);
        return -1;
    }
    if (_ui_krn_child_allowed(KRN_CLASS_TOOL_BAR, class_id) != 1) {
        uimsg_error(UIMSG_APPLICATION, "%s: %s is not an allowed component class", caller,
                    _ui_krn_class_name_of_id(class_id));
        return -1;
    }
    // The name is kept because the messages after the copy still need it, at a point where the
    // request's text may have changed.
    const toolbar_name_copy kept(request.name);
    const db_handle copy = _ui_krn_copy_instance(tool_bar, request.name, request.source);
    if (copy == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to create new %s instance under %s for %s", "toolbar_do_operation",
                    _ui_krn_class_name_of_id(class_id), path(tool_bar), kept.text);
        return -1;
    }
    // _CopyActions may follow as an item attribute.
    for (const ui_attr_slot* at = &arguments[5]; at[0] != 0; at += 2) {
        if (int_arg(at[0]) == ATTR_COPY_ACTIONS && int_arg(at[1]) != 0)
            (void)_ui_krn_copy_actions(copy, request.source);
    }
    // Without a reference name the copy stays where _ui_krn_copy_instance put it. With one, a
    // position of 0 means before the reference and any other value means after.
    if (const char* reference = request.reference) {
        const int32_t where = request.where;
        const db_handle next_to = child_named(tool_bar, reference);
        if (next_to == DB_HANDLE_ERROR ||
            _ui_krn_move_component(copy, where == 0 ? DB_BEFORE : DB_AFTER, next_to) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to move %s %s %s", "toolbar_do_operation", kept.text,
                        where == 0 ? "before" : "after", reference);
            return -1;
        }
    }
    // Passing null leaves the shown item's record untouched, unlike an added item, which can take
    // over a stale record.
    return finish_new_item(tool_bar, copy, nullptr);
}

// The item of that name: a child, else one the chevron or flyout menu holds.
db_handle find_item(db_handle tool_bar, const char* name)
{
    db_handle found = child_named(tool_bar, name);
    // The menus are tried in this order and the loop stops at the first match, so a child of the
    // tool bar wins over an item of the same name in a menu. A menu that does not exist is
    // skipped.
    for (int32_t index : {SUB_MENU, SUB_FLYOUT_MENU}) {
        if (found != DB_HANDLE_ERROR)
            break;
        const db_handle menu = _ui_krn_get_sub_component(tool_bar, index);
        if (menu != DB_HANDLE_ERROR)
            found = child_named(menu, name);
    }
    return found;
}

int toolbar_delete_component(db_handle tool_bar, const char* name)
{
    if (name == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "ToolBar DeleteComponent: Component name is NULL");
        return -1;
    }
    const db_handle item = find_item(tool_bar, name);
    if (item == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_APPLICATION, "ToolBar DeleteComponent: Could not find component named <%s>", name);
        return -1;
    }
    // The name may point into the item's own data, which deletion can release. The kept copy is
    // what the message and the comparison with the shown item use afterwards.
    const toolbar_name_copy kept(name);
    // The entered item is recorded by handle, and activate_entered or a menu operation may come
    // later. Clearing the record first keeps it from naming a deleted item.
    if (int_or(tool_bar, ATTR_LAST_ENTERED_ITEM_ID, NO_ITEM) == static_cast<int32_t>(item)) {
        (void)_ui_attr_modify_int(tool_bar, ATTR_LAST_ENTERED_ITEM_ID, NO_ITEM);
        (void)_ui_attr_modify_str(tool_bar, ATTR_LAST_ENTERED_ITEM, "");
    }
    // This has to be asked while the item still exists, since the handle is no use after deletion.
    // The answer decides whether the layout runs at the end.
    const bool placed = takes_place(item);
    // The item may belong to one of the menus instead of the tool bar, so the parent is taken from
    // the item itself.
    if (_ui_krn_delete_component_by_handle(_ui_krn_get_db_parent(item), item) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to delete component instance of %s under %s", "toolbar_do_operation",
                    kept.text, path(tool_bar));
        return -1;
    }
    // When the shown item was deleted, the first remaining item that takes a place becomes the
    // shown one. If none is left the old name stays recorded, and vinsert_component then replaces
    // it with the name of the next item added.
    const char* shown = text_or_null(tool_bar, ATTR_ITEM_VISIBLE);
    if (shown != nullptr && std::strcmp(shown, kept.text) == 0) {
        const db_handle next = first_placed(tool_bar);
        if (next != DB_HANDLE_ERROR)
            (void)_ui_attr_modify_str(tool_bar, ATTR_ITEM_VISIBLE, db_key_name(next));
    }
    const int result = placed ? toolbar_relayout(tool_bar) : 0;
    (void)toolbar_child_modified(tool_bar, DB_HANDLE_ERROR);
    // The relayout result is returned, and an item that took no place gives 0. The outcome of the
    // child-modified notice is not passed on.
    return result;
}

// The slots are the item's name, the position (0 before, 1 after) and the reference name. Both
// names are looked up among the tool bar's own children, without the menus that deletion also
// searches. After the move a relayout turns the new order into positions.
int toolbar_move_component(db_handle tool_bar, const ui_attr_slot* arguments)
{
    const char* name = text_arg(arguments[0]);
    const int32_t where = int_arg(arguments[1]);
    const char* reference = text_arg(arguments[2]);
    if (name == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "ToolBar MoveComponent: Component name is NULL");
        return -1;
    }
    const db_handle item = child_named(tool_bar, name);
    if (item == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_APPLICATION, "ToolBar MoveComponent: Could not find component named <%s>", name);
        return -1;
    }
    if (where < 0 || where > 1) {
        uimsg_error(UIMSG_APPLICATION,
                    "ToolBar MoveComponent: Component must be moved before (%s) or after (%s) an existing component",
                    UI_BEFORE_NAME, UI_AFTER_NAME);
        return -1;
    }
    if (reference == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "ToolBar MoveComponent: Reference component name is NULL");
        return -1;
    }
    const db_handle next_to = child_named(tool_bar, reference);
    if (next_to == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_APPLICATION, "ToolBar MoveComponent: Could not find component named <%s>", reference);
        return -1;
    }
    if (_ui_krn_move_component(item, where == 0 ? DB_BEFORE : DB_AFTER, next_to) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to move %s %s %s", "toolbar_do_operation", name,
                    where == 0 ? "before" : "after", reference);
        return -1;
    }
    return toolbar_relayout(tool_bar);
}

// A null name matches nothing, so callers may pass the argument on without testing it first.
bool chevron_name(const char* name, const char* which)
{
    return name != nullptr && std::strcmp(name, which) == 0;
}

// Changes the help text of the chevron button, the one part this operation accepts. The pairs
// after the name are applied one by one until a 0 attribute, so pairs ahead of an invalid one have
// already taken effect when -1 is returned.
int toolbar_item_modify(db_handle tool_bar, const ui_attr_slot* arguments)
{
    const char* name = text_arg(arguments[0]);
    // Execution goes on after this message. A null or empty name then fails the chevron_name test
    // below, which gives the second message and the -1.
    if (name == nullptr || name[0] == 0)
        uimsg_error(UIMSG_APPLICATION, "Toolbar ItemModify: Item name is NULL for %s", path(tool_bar));
    const db_handle cascade = _ui_krn_get_sub_component(tool_bar, SUB_CASCADE);
    if (!chevron_name(name, ".ToolBarCascade") || cascade == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_APPLICATION, "Toolbar ItemModify: Invalid item name for %s", path(tool_bar));
        return -1;
    }
    for (const ui_attr_slot* at = &arguments[1]; at[0] != 0; at += 2) {
        const int32_t attribute = int_arg(at[0]);
        if (attribute != ATTR_HELP_TEXT && attribute != ATTR_HELP_TEXT_MSG_ID) {
            uimsg_error(UIMSG_APPLICATION, "Toolbar ItemModify: Invalid operation for %s", path(tool_bar));
            return -1;
        }
        if (_ui_krn_class_modify(cascade, attribute, out_arg<const void>(at[1]), 1) == -1)
            return -1;
    }
    return 0;
}

// Runs one of a fixed set of operations on the chevron button or its menu. Slot 0 names the part,
// slot 1 is the operation and the rest are that operation's own arguments.
int item_do_operation(db_handle tool_bar, ui_attr_slot* arguments)
{
    const char* name = text_arg(arguments[0]);
    if (name == nullptr || name[0] == 0)
        uimsg_error(UIMSG_APPLICATION, "Toolbar ItemDoOperation: Item name is NULL for %s", path(tool_bar));
    const bool on_cascade = chevron_name(name, ".ToolBarCascade");
    const bool on_menu = chevron_name(name, ".ToolBarMenu");
    const db_handle cascade = _ui_krn_get_sub_component(tool_bar, SUB_CASCADE);
    const db_handle menu = _ui_krn_get_sub_component(tool_bar, SUB_MENU);
    // A known name whose sub-component has not been created gives DB_HANDLE_ERROR too, so it is
    // refused just like an unknown name.
    const db_handle item = on_cascade ? cascade : on_menu ? menu : DB_HANDLE_ERROR;
    if (item == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_APPLICATION, "Toolbar ItemDoOperation: Invalid item name for %s", path(tool_bar));
        return -1;
    }
    const int32_t operation = int_arg(arguments[1]);
    ui_attr_slot* rest = &arguments[2];
    switch (operation) {
    case OP_GET_COMPONENT_SIZE:
    case OP_GET_COMP_SCREEN_POS:
    case OP_GET_COMPONENT_POS:
    case OP_GET_COMPONENT_RECT:
    case toolbar::OP_GET_COMP_SCREEN_RECT:
        // Size and position queries go to the part that was named, whereas the cases below choose
        // their target by operation.
        return _ui_krn_class_do_operation(item, operation, rest);
    case OP_MENU_POPUP:
    case OP_MENU_CLOSE:
        // Popping up and closing go to the button even when the menu was named. The named part may
        // therefore exist while the button does not, which is why it is tested again.
        if (cascade == DB_HANDLE_ERROR) {
            uimsg_error(UIMSG_APPLICATION, "Toolbar ItemDoOperation: Invalid item name for %s", path(tool_bar));
            return -1;
        }
        return _ui_krn_class_do_operation(cascade, operation, rest);
    case OP_UPDATE_COMPONENTS:
        if (menu == DB_HANDLE_ERROR) {
            uimsg_error(UIMSG_APPLICATION, "Toolbar ItemDoOperation: Invalid item name for %s", path(tool_bar));
            return -1;
        }
        (void)toolbar_chevron_action_CB(static_cast<intptr_t>(tool_bar), 42);
        // The chevron callback has run by now, so the menu's own update comes after it. The menu
        // is the target here even when the button was named.
        return _ui_krn_class_do_operation(menu, operation, rest);
    default:
        uimsg_error(UIMSG_APPLICATION, "Toolbar ItemDoOperation: Invalid operation for %s", path(tool_bar));
        return -1;
    }
}

// Reports the natural size that toolbar_get_size works out, not the current one. Either result
// pointer may be null but not both, and neither is written if the measurement fails.
int nominal_size(db_handle tool_bar, const ui_attr_slot* arguments)
{
    auto* width = out_arg<int32_t>(arguments[0]);
    auto* height = out_arg<int32_t>(arguments[1]);
    if (width == nullptr && height == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "GetNominalComponentSize, Arguments are NULL for %s", path(tool_bar));
        return -1;
    }
    ui_size natural = {0, 0};
    if (toolbar_get_size(tool_bar, &natural, nullptr) == -1)
        return -1;
    if (width != nullptr)
        *width = natural.width;
    if (height != nullptr)
        *height = natural.height;
    return 0;
}

// Replays a recorded action. Activation needs nothing done, the open, close and exit actions
// belong to the chevron button, and other actions go to the superclass with the original argument
// run.
int toolbar_replay_action(db_handle tool_bar, ui_attr_slot* arguments, void* data)
{
    const int32_t action = int_arg(arguments[0]);
    const db_handle cascade = _ui_krn_get_sub_component(tool_bar, SUB_CASCADE);
    switch (action) {
    case UI_ACTION_ACTIVATE:
        return 0;
    case UI_ACTION_CLOSE:
    case UI_ACTION_EXIT:
    case UI_ACTION_OPEN: {
        if (cascade == DB_HANDLE_ERROR)
            return -1;
        // An open of the tool bar's menu is replayed as a select on the button, while close and
        // exit keep their own codes. The closing 0 ends the argument run.
        ui_attr_slot slots[] = {action == UI_ACTION_OPEN ? UI_ACTION_SELECT : action, arguments[1], 0};
        return _ui_krn_class_do_operation(cascade, OP_REPLAY_ACTION, slots);
    }
    default:
        return toolbar_superclass().do_operation != nullptr ? toolbar_superclass().do_operation(tool_bar, OP_REPLAY_ACTION, data) : -1;
    }
}

// The flyout menu's entry at its selection, else none.
db_handle flyout_selection(db_handle tool_bar)
{
    const db_handle menu = _ui_krn_get_sub_component(tool_bar, SUB_FLYOUT_MENU);
    if (menu == DB_HANDLE_ERROR || !is_managed(menu))
        return DB_HANDLE_ERROR;
    const int32_t selection = int_or(menu, ATTR_MENU_SELECTION, -1);
    if (selection < 0)
        return DB_HANDLE_ERROR;
    int32_t index = 0;
    for (db_handle child = db_first_subkey(menu); child != DB_HANDLE_ERROR; child = db_next_subkey(menu, child)) {
        // Private sub-components do not count towards the selection index. With children
        // sub-component, A, B and a selection of 1, the first is skipped, A is compared at index 0
        // and B at index 1, so B is returned.
        if (_ui_krn_is_sub_component(child) == 1)
            continue;
        if (index++ == selection)
            return child;
    }
    return DB_HANDLE_ERROR;
}

// Passes a menu operation to the flyout button when the tool bar is in a menu and has such a
// button. Otherwise the superclass handles it. Afterwards the tool bar's entered item is brought
// into line with the flyout menu's selection.
int menu_navigation(db_handle tool_bar, int32_t operation, void* data)
{
    db_handle menu = DB_HANDLE_ERROR;
    const db_handle cascade = _ui_krn_get_sub_component(tool_bar, SUB_FLYOUT_CASCADE);
    if (krn_in_menu(tool_bar, &menu) != 1 || cascade == DB_HANDLE_ERROR)
        return toolbar_superclass().do_operation != nullptr ? toolbar_superclass().do_operation(tool_bar, operation, data) : -1;
    const int result = _ui_krn_class_do_operation(cascade, operation, data);
    if (result == -1)
        return -1;
    // Closing the menu and looking for a mnemonic leave the entered item as it was, so they return
    // before the record is rewritten.
    if (operation == OP_MENU_CLOSE || operation == OP_FIND_MNEMONIC)
        return result;
    // The selection is read after the button has handled the operation, because the operation may
    // have changed it. Activating the highlighted entry clears the record instead of reading the
    // selection.
    const db_handle entered = operation == OP_ACTIVATE_HIGHLIGHTED ? DB_HANDLE_ERROR : flyout_selection(tool_bar);
    (void)_ui_attr_modify_int(tool_bar, ATTR_LAST_ENTERED_ITEM_ID,
                              entered != DB_HANDLE_ERROR ? static_cast<int32_t>(entered) : NO_ITEM);
    return result;
}

// The two orientation values are opposite: a nonzero sash orientation stores 0 in the tool bar,
// and 0 stores 1.
int orientation_from_sash(db_handle tool_bar, int32_t sash_orientation)
{
    (void)_ui_attr_modify_int(tool_bar, ATTR_ORIENTATION, sash_orientation != 0 ? 0 : 1);
    // Sizes from the old orientation no longer fit, so the current and the initial width and
    // height are reset to -1. The grip's room is reserved last, once the new orientation is
    // stored.
    for (int32_t attribute : {ATTR_WIDTH, ATTR_HEIGHT, ATTR_INIT_WIDTH, ATTR_INIT_HEIGHT})
        (void)_ui_attr_modify_int(tool_bar, attribute, -1);
    reserve_grip(tool_bar);
    return 0;
}

} // namespace

namespace toolbar {

// Each case reads the slots in its own layout, so the operation code must match the argument run.
// An operation not listed goes to the superclass with its data unchanged, or gives -1 if the
// superclass has no handler.
int toolbar_do_operation(db_handle tool_bar, int32_t operation, void* data)
{
    auto* arguments = static_cast<ui_attr_slot*>(data);
    switch (operation) {
    case OP_ADD_COMPONENT:
        return toolbar_add_component(tool_bar, arguments);
    case OP_INSERT_COMPONENT:
        return insert_component(tool_bar, arguments);
    case OP_VADD_WITH_NODE:
        return add_with_node(tool_bar, arguments, false);
    case OP_VINSERT_WITH_NODE:
        return add_with_node(tool_bar, arguments, true);
    case OP_COPY_COMPONENT:
        return toolbar_copy_component(tool_bar, arguments);
    case OP_DELETE_COMPONENT:
        return toolbar_delete_component(tool_bar, text_arg(arguments[0]));
    case OP_MOVE_COMPONENT:
        return toolbar_move_component(tool_bar, arguments);
    case OP_ITEM_MODIFY:
        return toolbar_item_modify(tool_bar, arguments);
    case OP_ITEM_DO_OPERATION:
        return item_do_operation(tool_bar, arguments);
    case OP_GET_NOMINAL_SIZE:
        return nominal_size(tool_bar, arguments);
    case OP_REPLAY_ACTION:
        return toolbar_replay_action(tool_bar, arguments, data);
    case OP_SELECT_ITEM:
    case OP_ACTIVATE_HIGHLIGHTED:
    case OP_KEY:
    case OP_HIT_TEST:
    case OP_FIND_MNEMONIC:
    case OP_MENU_CLOSE:
        return menu_navigation(tool_bar, operation, data);
    case OP_SHOW_DRAG_MENU: {
        const db_handle cascade = _ui_krn_get_sub_component(tool_bar, SUB_CASCADE);
        const db_handle menu = _ui_krn_get_sub_component(tool_bar, SUB_MENU);
        // The menu is displayed just when the chevron button exists and is visible. In the other
        // case there is nothing to show, and the result is still 0.
        if (cascade != DB_HANDLE_ERROR && flag(cascade, ATTR_VISIBLE))
            (void)_ui_krn_display_menu(cascade, menu);
        return 0;
    }
    case OP_TRACK_POINTER: {
        int32_t x = 0;
        int32_t y = 0;
        // item_at takes the point from slots 0 and 1 and fills x and y for enter_item. A point
        // over no item still reaches enter_item, with DB_HANDLE_ERROR, so the previously entered
        // item can be left.
        const db_handle item = item_at(tool_bar, int_arg(arguments[0]), int_arg(arguments[1]), &x, &y);
        enter_item(tool_bar, item, x, y);
        // Slot 2 is an optional result pointer that receives 1 when the point lies on an item and
        // 0 otherwise.
        if (auto* inside = out_arg<int32_t>(arguments[2]))
            *inside = item != DB_HANDLE_ERROR ? 1 : 0;
        return 0;
    }
    case OP_TOOLBAR_SELECTION:
        // A nonzero first slot enters the item at the point in slots 1 and 2. A zero first slot
        // enters no item, and the point is not read.
        if (int_arg(arguments[0]) != 0) {
            int32_t x = 0;
            int32_t y = 0;
            const db_handle item = item_at(tool_bar, int_arg(arguments[1]), int_arg(arguments[2]), &x, &y);
            enter_item(tool_bar, item, x, y);
        } else {
            enter_item(tool_bar, DB_HANDLE_ERROR, 0, 0);
        }
        return 0;
    case OP_ACTIVATE_ENTERED:
        return activate_entered(tool_bar);
    case OP_OWNER_LOOKUP: {
        const db_handle parent = _ui_krn_get_db_parent(tool_bar);
        if (parent == DB_HANDLE_ERROR)
            return -1;
        // The question is passed up with this tool bar in slot 0 in place of the caller's value,
        // so the parent learns which child is asking. Slot 1 is kept.
        ui_attr_slot slots[] = {static_cast<ui_attr_slot>(tool_bar), arguments[1], 0};
        return _ui_krn_class_do_operation(parent, operation, slots);
    }
    case OP_SHOWN_COPY: {
        auto* handle = out_arg<db_handle>(arguments[0]);
        const db_handle parent = _ui_krn_get_db_parent(tool_bar);
        if (handle == nullptr || parent == DB_HANDLE_ERROR)
            return -1;
        // The parent may overwrite mapped with another tool bar that stands for this one. Starting
        // from this tool bar's own handle makes an unchanged value mean that there is no such
        // copy.
        db_handle mapped = tool_bar;
        ui_attr_slot slots[] = {reinterpret_cast<intptr_t>(&mapped), 0};
        if (_ui_krn_class_do_operation(parent, operation, slots) == 0 && mapped != tool_bar) {
            // The item in the other tool bar is found by name. If there is none, the caller's
            // handle is left as it was and the result is still 0.
            const db_handle same = child_named(mapped, db_key_name(*handle));
            if (same != DB_HANDLE_ERROR)
                *handle = same;
        }
        return 0;
    }
    case OP_ORIENTATION_FROM_SASH:
        return orientation_from_sash(tool_bar, int_arg(arguments[0]));
    default:
        return toolbar_superclass().do_operation != nullptr ? toolbar_superclass().do_operation(tool_bar, operation, data) : -1;
    }
}

} // namespace toolbar
