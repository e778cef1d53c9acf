// This module implements the popup menu of a List's group heading: the
// four standard entries (expand or collapse the group, a separator, expand
// and collapse every group) in the List's own menu, made once, or put in
// front of the group's own MenuPane for as long as it is open, and the
// callback their Activate and the menu's Close actions run.
#include <cstdint>
#include <iterator>

#include "ui/components/lists/internal/list_internal.h"
#include "ui/database/db_handle.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_text.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_instances.h"

namespace list {

namespace {

// The same index looks the menu up in own_list_menu and creates it there, so a later opening finds
// the one made earlier.
constexpr int32_t GROUP_MENU_INDEX = 2;
constexpr const char* GROUP_MENU_NAME = ".ListGroupPopupMenu";
// Kept distinct from ".ListGroupSep" in s_entries, since an application's menu holds both
// separators at once and each is found by its name.
constexpr const char* OWN_MENU_SEPARATOR = ".ListGroupSep0";
constexpr int32_t ATTR_POPUP_WHEN_INSEN = 388;
constexpr intptr_t REMOVE_ENTRIES = -1;

// Each value equals the entry's position in s_entries; 2 is skipped because the separator sits
// there and fires nothing.
enum : int32_t {
    ACTION_EXPAND_GROUP = 0,
    ACTION_COLLAPSE_GROUP = 1,
    ACTION_EXPAND_ALL = 3,
    ACTION_COLLAPSE_ALL = 4,
};

struct standard_entry {
    const char* name;
    int32_t class_id;
    // Zero means no message is looked up, as for the separator.
    int32_t message;
    const char16_t* text; // when the message files have none
    // The key code sits in the upper 16 bits, the same form group_action passes to
    // list_process_key; 0 means no accelerator.
    int32_t accelerator;
    int32_t action;
};

// Listed from top to bottom as shown. list_group_popup_menu takes the first two by index to switch
// their visibility, so those must stay the expand and collapse entries of the single group.
const standard_entry s_entries[] = {
    {".ListGroupExpand", KRN_CLASS_PUSH_BUTTON, 0x01044001, u"Expand group", KEY_RIGHT << 16, ACTION_EXPAND_GROUP},
    {".ListGroupCollapse", KRN_CLASS_PUSH_BUTTON, 0x01044002, u"Collapse group", KEY_LEFT << 16,
     ACTION_COLLAPSE_GROUP},
    {".ListGroupSep", KRN_CLASS_SEPARATOR, 0, nullptr, 0, 2},
    {".ListGroupExpandAll", KRN_CLASS_PUSH_BUTTON, 0x01044003, u"Expand all groups", 0, ACTION_EXPAND_ALL},
    {".ListGroupCollapseAll", KRN_CLASS_PUSH_BUTTON, 0x01044004, u"Collapse all groups", 0, ACTION_COLLAPSE_ALL},
};

db_handle child_named(db_handle menu, const char* name)
{
    return db_subkey_by_name(menu, name);
}

// Puts child first among the menu's components.
void move_first(db_handle menu, db_handle child)
{
    const db_handle first = db_first_subkey(menu);
    if (first != DB_HANDLE_ERROR && first != child)
        (void)_ui_krn_move_component(child, DB_BEFORE, first);
}

// Every sensitive group whose heading shows expanded or collapsed, each
// toggle firing Expand or Collapse.
void set_every_group(db_handle list, bool expanded)
{
    for (int32_t group = 0; group < group_count(list); ++group) {
        // These starting values skip the group if the query fills in nothing, because sensitive
        // stays 0.
        int32_t state = 1;
        int32_t sensitive = 0;
        list_group_info(list, group, {.sensitive = &sensitive, .expanded = &state});
        // A toggle only flips the state, so groups already in the wanted state must be left out.
        // With expanded true, a group of state 0 is toggled and one of state 1 is not.
        if (sensitive != 0 && (state != 0) != expanded)
            (void)list_toggle_group(list, group);
    }
}

// The standard entries and the separator leave the application's menu.
void remove_entries(db_handle menu)
{
    // Going by name leaves the application's own entries alone and passes over a standard entry
    // that is not there.
    for (const standard_entry& entry : s_entries)
        if (const db_handle child = child_named(menu, entry.name); child != DB_HANDLE_ERROR)
            (void)_ui_krn_delete_component_by_handle(menu, child);
    if (const db_handle separator = child_named(menu, OWN_MENU_SEPARATOR); separator != DB_HANDLE_ERROR)
        (void)_ui_krn_delete_component_by_handle(menu, separator);
}

// Takes itself off with the same list and menu pair it was added with. Each opening adds it again,
// so without the removal the callbacks would pile up on a menu that is reused.
int menu_closed(intptr_t list, intptr_t menu)
{
    (void)_ui_attr_modify_int(static_cast<db_handle>(list), ATTR_LIST_GROUP_MENU_SHOWN, 0);
    (void)_ui_krn_class_remove_action_callback(static_cast<db_handle>(menu), UI_ACTION_CLOSE, menu_closed, list, menu);
    return 0;
}

int group_action(intptr_t data, intptr_t action);

int create_entries(db_handle list, db_handle menu)
{
    const char* style = text_or_null(list, ATTR_STYLE);
    // Runs backwards because each new child is moved to the front: Collapse all goes in first and
    // Expand group last, which leaves Expand group on top. A separator already placed first in an
    // application's menu ends up just below the five entries.
    for (int32_t k = static_cast<int32_t>(std::size(s_entries)) - 1; k >= 0; --k) {
        const standard_entry& entry = s_entries[k];
        const char16_t* label = entry.message != 0 ? _ui_text_of_message(entry.message, 0) : nullptr;
        if (label == nullptr)
            label = entry.text;
        // Ten slots cover the largest case: four for the styles, two for the label, two for the
        // accelerator and one for the closing 0, nine in all.
        ui_attr_slot attributes[10] = {ATTR_STYLE, reinterpret_cast<intptr_t>(style != nullptr ? style : ""),
                                       ATTR_STYLE_AWARE, int_of(list, ATTR_STYLE_AWARE), 0};
        // Points at the closing 0, which the optional pairs overwrite. Expand group fills slots 4
        // to 7 and ends at 8, while the separator ends at 4.
        int32_t at = 4;
        if (entry.class_id == KRN_CLASS_PUSH_BUTTON) {
            attributes[at++] = ATTR_LABEL;
            attributes[at++] = reinterpret_cast<intptr_t>(label);
        }
        if (entry.accelerator != 0) {
            attributes[at++] = ATTR_ACCELERATOR_CODE;
            attributes[at++] = entry.accelerator;
        }
        attributes[at] = 0;
        const db_handle child = _ui_krn_vcreate_child_component(menu, entry.name, entry.class_id, attributes);
        if (child == DB_HANDLE_ERROR)
            return -1;
        // The style index is private: it is no creation attribute.
        (void)_ui_attr_modify_int(child, ATTR_STYLE_ID, int_of(list, ATTR_STYLE_ID));
        move_first(menu, child);
        // The list and the action number come back as the two arguments of group_action.
        if (entry.class_id == KRN_CLASS_PUSH_BUTTON)
            (void)_ui_krn_class_add_action(child, UI_ACTION_ACTIVATE, group_action, static_cast<intptr_t>(list),
                                           entry.action);
    }
    return 0;
}

// Receives the list but no group number. The single-group actions replay the Right or Left key, so
// list_process_key settles which group they apply to.
int group_action(intptr_t data, intptr_t action)
{
    const auto list = static_cast<db_handle>(data);
    switch (action) {
    case ACTION_EXPAND_GROUP:
        (void)list_process_key(list, KEY_RIGHT << 16, 0, false, true, true);
        break;
    case ACTION_COLLAPSE_GROUP:
        (void)list_process_key(list, KEY_LEFT << 16, 0, false, true, true);
        break;
    case ACTION_EXPAND_ALL:
    case ACTION_COLLAPSE_ALL:
        set_every_group(list, action == ACTION_EXPAND_ALL);
        break;
    default:
        break;
    }
    return 0;
}

// The Close action of an application's menu: the entries put in front of
// its own leave again.
int own_menu_closed(intptr_t, intptr_t menu)
{
    // The entries have to go at each close because list_group_popup_menu creates them anew every
    // time it opens an application's menu.
    remove_entries(static_cast<db_handle>(menu));
    (void)_ui_krn_class_remove_action(static_cast<db_handle>(menu), UI_ACTION_CLOSE, own_menu_closed);
    return 0;
}

// Writes created only when it tries to make the menu, so the caller must set it to false
// beforehand. An existing menu comes back with its entries still in place.
db_handle own_list_menu(db_handle list, bool* created)
{
    db_handle menu = _ui_krn_get_sub_component(list, GROUP_MENU_INDEX);
    if (menu != DB_HANDLE_ERROR)
        return menu;
    // The count passed below must match the length of this array.
    const int32_t shared[] = {ATTR_STYLE, ATTR_STYLE_AWARE, ATTR_STYLE_ID};
    const uint16_t keyclass = _ui_krn_make_shared_attr_keyclass(list, KRN_CLASS_MENU_PANE, 3, shared);
    menu = _ui_krn_create_sub_component(list, GROUP_MENU_NAME, KRN_CLASS_MENU_PANE, keyclass, GROUP_MENU_INDEX,
                                        nullptr);
    *created = menu != DB_HANDLE_ERROR;
    if (*created)
        (void)_ui_krn_create_instance(menu);
    return menu;
}

} // namespace

// Returns the menu ready to be shown, or DB_HANDLE_ERROR when there is none to show.
db_handle list_group_popup_menu(db_handle list, int32_t group)
{
    int32_t sensitive = 0;
    int32_t expanded = 1;
    db_handle own = DB_HANDLE_ERROR;
    list_group_info(list, group, {.sensitive = &sensitive, .expanded = &expanded, .popup_menu = &own});
    // An insensitive group or list gets no menu unless the attribute is exactly 1; when it is
    // unset, the fallback of 0 refuses.
    if ((sensitive == 0 || !comp::sensitive(list)) && int_or(list, ATTR_POPUP_WHEN_INSEN, 0) != 1)
        return DB_HANDLE_ERROR;
    bool created = false;
    db_handle menu = DB_HANDLE_ERROR;
    // While the dialog does not accept input, the list's own menu stands in even if the group has
    // one.
    if (own != DB_HANDLE_ERROR && _ui_dialog_accepts_input(list) == 1) {
        menu = own;
        (void)_ui_krn_class_set_action(menu, UI_ACTION_CLOSE, own_menu_closed, static_cast<intptr_t>(list),
                                       static_cast<intptr_t>(menu));
        const ui_attr_slot none[] = {0};
        // Must be put in front before create_entries runs, so that it divides the standard entries
        // from the application's.
        const db_handle separator =
            _ui_krn_vcreate_child_component(menu, OWN_MENU_SEPARATOR, KRN_CLASS_SEPARATOR, none);
        if (separator != DB_HANDLE_ERROR)
            move_first(menu, separator);
        created = true;
    } else {
        menu = own_list_menu(list, &created);
        if (menu == DB_HANDLE_ERROR)
            return DB_HANDLE_ERROR;
    }
    (void)_ui_attr_modify_int(list, ATTR_LIST_GROUP_MENU_SHOWN, 1);
    (void)_ui_krn_class_add_action_callback(menu, UI_ACTION_CLOSE, menu_closed, static_cast<intptr_t>(list),
                                            static_cast<intptr_t>(menu));
    if (created && create_entries(list, menu) != 0)
        return DB_HANDLE_ERROR;
    // Just one of the two is shown: with expanded 0 it is Expand group, otherwise Collapse group.
    const struct {
        const char* name;
        bool shown;
    } visible[] = {{s_entries[0].name, expanded == 0}, {s_entries[1].name, expanded != 0}};
    // Done at every opening, since a reused menu still carries the visibility set for the group it
    // last served.
    for (const auto& entry : visible)
        if (const db_handle child = child_named(menu, entry.name); child != DB_HANDLE_ERROR)
            (void)_ui_krn_class_modify(child, ATTR_VISIBLE, db_int_data(entry.shown ? 1 : 0), 1);
    // New entries get their instances only now, after their visibility is set; reused ones already
    // went through this.
    if (created) {
        for (const standard_entry& entry : s_entries)
            if (const db_handle child = child_named(menu, entry.name); child != DB_HANDLE_ERROR)
                (void)_ui_krn_create_instance(child);
        // Found only in an application's menu, as the list's own menu never gets this separator.
        if (const db_handle separator = child_named(menu, OWN_MENU_SEPARATOR); separator != DB_HANDLE_ERROR)
            (void)_ui_krn_create_instance(separator);
    }
    return menu;
}

} // namespace list
