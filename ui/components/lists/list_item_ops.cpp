// This module implements the per-item attributes of a List: reading one
// item's attributes out of the parallel arrays and the selection,
// selectability and check sets, and writing them back for one item or for
// every item.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "coretools/services/ct_strdup.h"
#include "ui/commands/cmd_command.h"
#include "ui/components/lists/internal/list_internal.h"
#include "ui/components/lists/internal/message_text.h"
#include "ui/database/db_handle.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_text.h"
#include "ui/kernel/internal/krn_list.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_commands.h"
#include "ui/kernel/krn_modify.h"

namespace list {

namespace {

// The result is a copy of the array, so a caller can change it and write it back while the stored
// one is being replaced.
std::vector<void*> read_pointers(db_handle list, int32_t attribute)
{
    const void* raw = nullptr;
    const int32_t count = array_of(list, attribute, &raw);
    const auto* values = static_cast<void* const*>(raw);
    return std::vector<void*>(values, values + count);
}

// Copies the pointers but not the characters. The texts still belong to the List's attribute, so a
// caller that needs one after changing that attribute has to copy it first, as modify_name does.
template <typename T>
std::vector<const T*> read_texts(db_handle list, int32_t attribute)
{
    const T* const* values = nullptr;
    const int32_t count = texts_of(list, attribute, &values);
    return std::vector<const T*>(values, values + count);
}

// A missing or short array answers with the fallback, which is how items without a value of their
// own are read. Only the upper end is tested, so item must not be negative.
int32_t int_or_fallback(db_handle list, int32_t attribute, int32_t item, int32_t fallback)
{
    const int32_t* values = nullptr;
    const int32_t count = ints_of(list, attribute, &values);
    return item < count ? values[item] : fallback;
}

// Null covers a negative item, a missing or short array and a stored null alike.
void* pointer_at(db_handle list, int32_t attribute, int32_t item)
{
    const std::vector<void*> values = read_pointers(list, attribute);
    return item >= 0 && item < static_cast<int32_t>(values.size()) ? values[static_cast<size_t>(item)] : nullptr;
}

bool is_check_list(db_handle list)
{
    return (list_get_type(list) & LIST_CHECK_BIT) != 0;
}

// ---- Modify steps (each answers 0, or -1 after its report) ----------------------------------------

struct modify_state {
    // Collects the need to redraw over all attributes of one call, so list_item_vmodify updates
    // the List once at the end and not after each change.
    bool redraw = false;
};

// Both -1 and 255 count as having no colour of its own. A change from one to the other is stored
// but asks for no redraw.
bool is_colour(int32_t value)
{
    return value != -1 && value != 255;
}

// A negative item stands for all items. The array is changed in place, made or dropped depending
// on whether it exists and on the value; a missing array reads as -1 for each item.
int modify_colour(db_handle list, int32_t item, int32_t attribute, int32_t value, modify_state& state)
{
    std::vector<int32_t> colours = int_vector(list, attribute);
    if (item >= 0 && !colours.empty()) {
        int32_t& entry = colours[static_cast<size_t>(item)];
        if (entry != value && (is_colour(entry) || is_colour(value)))
            state.redraw = true;
        entry = value;
        return write_int_vector(list, attribute, colours);
    }
    // Reached without an array, or for all items, where the old content no longer matters. For 3
    // items, item 1 and value 7, the new array is -1, 7, -1.
    if (value != -1) {
        state.redraw = state.redraw || value != 255;
        return write_int_vector(list, attribute, full_array<int32_t>(item_count(list), item, value, -1));
    }
    // Setting all items back to -1 removes the array, since its absence says the same.
    if (item < 0 && !colours.empty()) {
        state.redraw = true;
        return write_int_vector(list, attribute, {});
    }
    // What remains is -1 with no array to change, which already holds.
    return 0;
}

int modify_activate_command(db_handle list, int32_t item, void* command)
{
    static const char* const caller = "list_item_vmodify";
    // A command is registered under one item's name, so there is no form of this for all items.
    if (item < 0)
        return -1;
    const char* name = read_texts<char>(list, ATTR_NAMES)[static_cast<size_t>(item)];
    std::vector<void*> commands = read_pointers(list, ATTR_ITEM_ACTIVATE_COMMAND_ID);
    const int32_t items = item_count(list);
    // An item behind the end of the array has no command yet. An old command is unregistered
    // before the new one is registered, because both use the same List, item name and action.
    void* old = item < static_cast<int32_t>(commands.size()) ? commands[static_cast<size_t>(item)] : nullptr;
    if (old != nullptr &&
        uicmd::_uicmd_cmd_unregister_item_action(static_cast<uicmd::uicmd_command*>(old), list, name,
                                                 UI_ACTION_ACTIVATE) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to unregister UI_activate_command_id_Attr", caller);
        return -1;
    }
    // A null command only removes the old one: nothing is registered, and the entry is stored as
    // null further down.
    if (command != nullptr && _ui_krn_register_item_command(list, name, command, UI_ACTION_ACTIVATE) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to register UI_activate_command_id_Attr", caller);
        return -1;
    }
    if (static_cast<int32_t>(commands.size()) == items)
        commands[static_cast<size_t>(item)] = command;
    else if (commands.empty() && items > 0)
        commands = full_array<void*>(items, item, command, nullptr);
    else
        return 0;
    if (_ui_attr_modify(list, ATTR_ITEM_ACTIVATE_COMMAND_ID, commands.data(), items) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to update UI_item_activate_command_id_Attr", caller);
        return -1;
    }
    return 0;
}

// Writes new_name where name_attribute mirrors item through index_attribute.
void rename_in_mirror(db_handle list, int32_t index_attribute, int32_t name_attribute, int32_t item,
                      const char* new_name)
{
    // The two arrays run in parallel: position k of one holds an item number, position k of the
    // other its name. With indices 2, 5, 7 and item 5, the name at k 1 is replaced. The loop does
    // not stop at the first match, since several groups can start at the same item.
    const std::vector<int32_t> indices = int_vector(list, index_attribute);
    const int32_t names = _ui_attr_count(list, name_attribute);
    for (size_t k = 0; k < indices.size(); ++k)
        if (indices[k] == item && static_cast<int32_t>(k) < names)
            (void)replace_text_at(list, name_attribute, static_cast<int32_t>(k), new_name);
}

int modify_name(db_handle list, int32_t item, const char* name)
{
    // Names are unique within a List, so one name cannot be given to all items.
    if (item < 0)
        return -1;
    if (name == nullptr || name[0] == 0) {
        uimsg_error(UIMSG_APPLICATION, "List: item name is NULL for %s", path(list));
        return -1;
    }
    const int32_t found = list_index_of_name(list, ATTR_NAMES, name);
    // The item already has this name. Testing this before the duplicate check keeps an item from
    // being refused because of itself.
    if (found == item)
        return 0;
    if (found >= 0) {
        uimsg_error(UIMSG_APPLICATION, "List: %s already contains an item named %s", path(list), name);
        return -1;
    }
    // Held as a string of its own, because replacing the name below changes the array that the
    // pointer leads into.
    const std::string old_name = read_texts<char>(list, ATTR_NAMES)[static_cast<size_t>(item)];
    // The registration is keyed by the item's name, so the command is taken out under the old name
    // and put back under the new one after the rename.
    void* command = pointer_at(list, ATTR_ITEM_ACTIVATE_COMMAND_ID, item);
    if (command != nullptr)
        (void)uicmd::_uicmd_cmd_unregister_item_action(static_cast<uicmd::uicmd_command*>(command), list,
                                                       old_name.c_str(), UI_ACTION_ACTIVATE);
    if (replace_text_at(list, ATTR_NAMES, item, name) != 0)
        return -1;
    // The selected, selectable and group start names repeat item names. Left unchanged, they would
    // go on naming an item that no longer exists, and later steps that find items by name would
    // miss it.
    rename_in_mirror(list, ATTR_SELECTED_ITEMS, ATTR_SELECTED_NAMES, item, name);
    rename_in_mirror(list, ATTR_SELECTABLE_ITEMS, ATTR_SELECTABLE_NAMES, item, name);
    rename_in_mirror(list, ATTR_GROUP_ITEM_INDICES, ATTR_GROUP_ITEMS, item, name);
    if (command != nullptr)
        (void)_ui_krn_register_item_command(list, name, command, UI_ACTION_ACTIVATE);
    return 0;
}

// The balance follows an item whose check box stops or starts counting.
void follow_selectability(db_handle list, int32_t item, bool selectable)
{
    // Once the check sensitivity array exists, it decides which boxes count, and selectability no
    // longer affects the balance.
    if (_ui_attr_count(list, ATTR_LIST_CHECK_SENSITIVE) > 0)
        return;
    // An item without a state reads as -1 here and is left out together with the mixed state 2, as
    // neither adds to the balance through this path.
    const int32_t state = int_or_fallback(list, ATTR_ITEM_STATES, item, -1);
    if (state != 0 && state != 1)
        return;
    // A checked box adds 1 while it counts and an unchecked one takes 1 away. So a checked item
    // that becomes selectable gives 1, an unchecked one gives -1, and the signs turn round when
    // the item stops being selectable.
    const int32_t unit = (state == 1) == selectable ? 1 : -1;
    (void)_ui_attr_modify_int(list, ATTR_LIST_CHECK_STATE, int_of(list, ATTR_LIST_CHECK_STATE) + unit);
}

// Selectability is held as a flag plus an optional ascending set of items. With no set the flag
// speaks for all items; with a set the listed items are the selectable ones.
int modify_sensitive(db_handle list, int32_t item, bool value, modify_state& state)
{
    if (item < 0) {
        // Nothing changes only if the flag matches and no explicit set exists. With a set, some
        // items may differ from the flag, so it has to be cleared even when the flag is right.
        if (int_of(list, ATTR_LIST_SELECTABLE) == (value ? 1 : 0) && _ui_attr_count(list, ATTR_SELECTABLE_NAMES) <= 0)
            return 0;
        (void)_ui_attr_modify(list, ATTR_SELECTABLE_NAMES, nullptr, 0);
        (void)_ui_attr_modify(list, ATTR_SELECTABLE_ITEMS, nullptr, 0);
        (void)_ui_attr_modify_int(list, ATTR_LIST_SELECTABLE, value ? 1 : 0);
        (void)list_post_modify(list, ATTR_SELECTABLE_NAMES);
        // Runs after the flag has been written, because the recount asks for each item whether its
        // box is enabled.
        if (_ui_attr_count(list, ATTR_LIST_CHECK_SENSITIVE) <= 0 && _ui_attr_count(list, ATTR_ITEM_STATES) > 0)
            (void)_ui_attr_modify_int(list, ATTR_LIST_CHECK_STATE, list_recount_checks(list));
        state.redraw = true;
        return 0;
    }
    // Leaving here when the state is already right is what keeps an item from entering the set
    // twice below.
    if ((list_item_selectable(list, item) != 0) == value)
        return 0;
    std::vector<int32_t> selectable = int_vector(list, ATTR_SELECTABLE_ITEMS);
    const int32_t items = item_count(list);
    bool policy_changed = false;
    if (!selectable.empty()) {
        // The set is ascending, which lower_bound needs, and inserting at the found place keeps it
        // so.
        const auto at = std::lower_bound(selectable.begin(), selectable.end(), item);
        if (value) {
            selectable.insert(at, item);
        } else {
            const auto k = at - selectable.begin();
            // The focus must not stay on an item that stops being selectable. It goes to the next
            // one in the set, or to the previous one from the last. With 1, 4, 6, removing 4 moves
            // it to 6 and removing 6 moves it to 4.
            if (int_of(list, ATTR_FOCUS_ITEM) == item && selectable.size() > 1)
                (void)_ui_attr_modify_int(list, ATTR_FOCUS_ITEM,
                                          static_cast<size_t>(k) + 1 < selectable.size() ? selectable[k + 1]
                                                                                        : selectable[k - 1]);
            // When this empties the set, the flag has to become 0, since an empty set with flag 1
            // would read as all items selectable.
            selectable.erase(at);
        }
        (void)_ui_attr_modify_int(list, ATTR_LIST_SELECTABLE, selectable.empty() ? 0 : 1);
    } else if (value) {
        (void)_ui_attr_modify_int(list, ATTR_LIST_SELECTABLE, 1);
        // No set existed and the item was not selectable, so nothing in the List was. The item
        // becomes the only member, and the selection policy is processed again at the end because
        // the List as a whole turned selectable.
        selectable.push_back(item);
        policy_changed = true;
    } else if (items == 1) {
        (void)_ui_attr_modify_int(list, ATTR_LIST_SELECTABLE, 0);
    } else {
        // So far all items were selectable through the flag alone. The exception is expressed by
        // listing the others: with 4 items, taking out item 1 gives 0, 2, 3, already in ascending
        // order.
        if (int_of(list, ATTR_FOCUS_ITEM) == item)
            (void)_ui_attr_modify_int(list, ATTR_FOCUS_ITEM, item + 1 < items ? item + 1 : item - 1);
        for (int32_t i = 0; i < items; ++i)
            if (i != item)
                selectable.push_back(i);
    }
    (void)write_int_vector(list, ATTR_SELECTABLE_ITEMS, selectable);
    (void)list_sync_selectable_names(list);
    follow_selectability(list, item, value);
    if (policy_changed)
        (void)list_post_modify(list, ATTR_SELECTION_POLICY);
    state.redraw = true;
    return 0;
}

int modify_check_visible(db_handle list, int32_t item, bool value, modify_state& state)
{
    // A missing array means all boxes are visible. It is made when the first box is hidden and
    // dropped when all are shown again.
    std::vector<int32_t> visible = int_vector(list, ATTR_LIST_CHECK_VISIBLE);
    if (item >= 0 && !visible.empty()) {
        if (visible[static_cast<size_t>(item)] == (value ? 1 : 0))
            return 0;
        visible[static_cast<size_t>(item)] = value ? 1 : 0;
    } else if (!value) {
        visible = full_array<int32_t>(item_count(list), item, 0, 1);
    } else if (item < 0 && !visible.empty()) {
        visible.clear();
    } else {
        // Showing one box while no array exists, or showing all of them then, changes nothing.
        return 0;
    }
    state.redraw = true;
    return write_int_vector(list, ATTR_LIST_CHECK_VISIBLE, visible);
}

// The balance unit of an item whose box starts (d 1) or stops (d -1)
// counting: an item without a state counts as checked.
int32_t check_unit(db_handle list, int32_t item, int32_t d)
{
    const std::vector<int32_t> states = int_vector(list, ATTR_ITEM_STATES);
    if (states.empty())
        return d;
    const int32_t state = item < static_cast<int32_t>(states.size()) ? states[static_cast<size_t>(item)] : 1;
    // The direction turns round for an unchecked item: when it stops counting, d is -1 and the
    // unit is 1, because its earlier -1 is taken back. A mixed item weighs 0 either way.
    return state == 2 ? 0 : (state != 0 ? d : -d);
}

int modify_check_sensitive(db_handle list, int32_t item, bool value, modify_state& state)
{
    std::vector<int32_t> enabled = int_vector(list, ATTR_LIST_CHECK_SENSITIVE);
    // Read before anything is written, so each branch adds its unit to the balance as it was.
    const int32_t balance = int_of(list, ATTR_LIST_CHECK_STATE);
    if (item >= 0 && !enabled.empty()) {
        // Without this return, repeating the same setting would add the item's unit to the balance
        // a second time.
        if (enabled[static_cast<size_t>(item)] == (value ? 1 : 0))
            return 0;
        enabled[static_cast<size_t>(item)] = value ? 1 : 0;
        (void)write_int_vector(list, ATTR_LIST_CHECK_SENSITIVE, enabled);
        (void)_ui_attr_modify_int(list, ATTR_LIST_CHECK_STATE, balance + check_unit(list, item, value ? 1 : -1));
    } else if (!value) {
        (void)write_int_vector(list, ATTR_LIST_CHECK_SENSITIVE, full_array<int32_t>(item_count(list), item, 0, 1));
        (void)_ui_attr_modify_int(list, ATTR_LIST_CHECK_STATE, item < 0 ? 0 : balance + check_unit(list, item, -1));
    } else if (item < 0 && !enabled.empty()) {
        (void)write_int_vector(list, ATTR_LIST_CHECK_SENSITIVE, {});
        (void)_ui_attr_modify_int(list, ATTR_LIST_CHECK_STATE, _ui_attr_count(list, ATTR_ITEM_STATES) > 0
                                                                   ? list_recount_checks(list)
                                                                   : list_check_count(list));
    } else {
        // No array means all boxes are enabled already, so neither the balance nor the display
        // changes.
        return 0;
    }
    state.redraw = true;
    return 0;
}

// For all items the selection is set through ATTR_SELECTED_NAMES, with every name or with none, so
// that it takes the same path as a change made on the List itself.
int modify_selected(db_handle list, int32_t item, bool value, modify_state& state)
{
    if (item < 0) {
        const std::vector<const char*> names = value ? read_texts<char>(list, ATTR_NAMES) : std::vector<const char*>{};
        return list_modify(list, ATTR_SELECTED_NAMES, names.data(), static_cast<int32_t>(names.size())) == 0 ? 0 : -1;
    }
    // The answer -1 is a failure and 1 a real change. Other answers leave the redraw flag as it
    // was.
    const int32_t changed = list_set_item_selected(list, item, value);
    if (changed == -1)
        return -1;
    // Setting a single item ends the List's mixed state, even when the item's selection was
    // already as asked.
    if (int_of(list, ATTR_MIXED_VALUE) == 1)
        (void)_ui_attr_modify_int(list, ATTR_MIXED_VALUE, 0);
    state.redraw = state.redraw || changed == 1;
    return 0;
}

} // namespace

// Column -1 marks the child that belongs to the row as a whole. An empty name takes that child
// away, and succeeds when there is none. The name must not be null, since its first character is
// read at once, and message needs two text places, for the List's path and the name.
int list_set_row_child(db_handle list, int32_t entry, const char* name, const char* message)
{
    if (name[0] == 0) {
        const db_handle held = list_cell_child(list, entry, -1);
        return held != DB_HANDLE_ERROR ? list_remove_cell_child(list, held) : 0;
    }
    const db_handle child = list_named_child(list, name);
    if (child == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_APPLICATION, message, path(list), name);
        return -1;
    }
    return list_set_cell_child(list, child, entry, -1);
}

// The counterpart of list_set_row_child: it answers the name that function would take, including
// the empty text for a row without a child.
const char* list_row_child_name(db_handle list, int32_t entry)
{
    const int32_t* children = nullptr;
    const int32_t count = ints_of(list, ATTR_LIST_CHILDREN, &children);
    const std::vector<int32_t> items = int_vector(list, ATTR_LIST_CHILD_ITEMS);
    const std::vector<int32_t> columns = int_vector(list, ATTR_LIST_CHILD_COLUMNS);
    // Children, items and columns are parallel arrays, and the size tests guard against shorter
    // ones. Going backwards makes the last matching child the answer.
    for (int32_t i = count - 1; i >= 0; --i)
        if (static_cast<size_t>(i) < items.size() && static_cast<size_t>(i) < columns.size() && items[i] == entry &&
            columns[i] == -1)
            return db_key_name(static_cast<db_handle>(children[i]));
    return "";
}

const char16_t* list_message_text(db_handle list, int32_t message)
{
    // Callers must test for null, which list_item_vmodify turns into a failed modify.
    return message_text_or_report(list, message);
}

// Counts from the start instead of adjusting the stored balance, for changes that touch many items
// at once. Enabled items with states 1, 1, 0, 2 give 1 + 1 - 1, which is 1. The result is returned
// and not stored.
int32_t list_recount_checks(db_handle list)
{
    const int32_t* states = nullptr;
    const int32_t count = ints_of(list, ATTR_ITEM_STATES, &states);
    int32_t balance = 0;
    for (int32_t i = 0; i < count; ++i)
        if (states[i] != 2 && list_item_check_enabled(list, i) != 0)
            balance += states[i] != 0 ? 1 : -1;
    return balance;
}

int list_item_vinquire(db_handle list, int32_t item, const ui_attr_slot* cursor)
{
    int error = 0;
    for (int32_t attribute = 0; (attribute = _ui_krn_next_attr("ItemInquire", list, &cursor, &error)) != 0;) {
        // Each attribute is followed by the address for its answer. The slot is consumed before
        // the null test, so a null address skips one value without disturbing the rest.
        void* address = out_arg<void>(*cursor++);
        if (address == nullptr)
            continue;
        // Attributes that items share with groups are answered here through the array table; the
        // switch handles those that only items have.
        if (list_inquire_entry_attr(list, ITEM_ARRAYS, item, attribute, address))
            continue;
        auto* integer = static_cast<int32_t*>(address);
        switch (attribute) {
        case ATTR_FOREGROUND:
            *integer = int_or_fallback(list, ATTR_ITEM_FOREGROUND_COLORS, item, -1);
            break;
        case ATTR_BACKGROUND:
            *integer = int_or_fallback(list, ATTR_ITEM_BACKGROUND_COLORS, item, -1);
            break;
        case ATTR_ACTIVATE_COMMAND_ID:
            *static_cast<void**>(address) = pointer_at(list, ATTR_ITEM_ACTIVATE_COMMAND_ID, item);
            break;
        case ATTR_SENSITIVE:
            *integer = list_item_selectable(list, item);
            break;
        case ATTR_SELECTED:
            *integer = list_item_selected(list, item);
            break;
        // On a List without check boxes the caller's variable is left untouched and the inquiry
        // goes on; the other check attributes below do the same.
        case ATTR_SET:
            if (is_check_list(list)) {
                *integer = int_or_fallback(list, ATTR_ITEM_STATES, item, 0);
                // A mixed item is neither set nor unset. The caller gets 2 along with a failure,
                // and attributes after this one are not read.
                if (*integer == 2)
                    return -1;
            }
            break;
        case ATTR_MIXED_VALUE:
            if (is_check_list(list))
                *integer = int_or_fallback(list, ATTR_ITEM_STATES, item, 0) == 2 ? 1 : 0;
            break;
        case ATTR_CHECK_VISIBLE:
            if (is_check_list(list))
                *integer = list_item_check_visible(list, item);
            break;
        case ATTR_CHECK_SENSITIVE:
            if (is_check_list(list))
                *integer = list_item_check_enabled(list, item);
            break;
        default:
            uimsg_error(UIMSG_APPLICATION, "List ItemInquire: Cannot inquire %s", _ui_krn_attr_name(list, attribute));
            return -1;
        }
    }
    return error == -1 ? -1 : 0;
}

int list_item_retrieve(db_handle list, int32_t item, const ui_attr_slot* cursor)
{
    // The cursor is passed by value, so the inquiry does not move it and the saving step below
    // walks the same list again from its start.
    if (list_item_vinquire(list, item, cursor) != 0)
        return -1;
    return _ui_krn_save_inquired_values(cursor) == 0 ? 0 : -1;
}

// Works through the attributes in order and stops at the first failure; changes made before it
// stay in place. A negative item means all items, which the name and the activate command refuse.
int list_item_vmodify(db_handle list, int32_t item, const ui_attr_slot* cursor)
{
    modify_state state;
    int result = 0;
    int error = 0;
    for (int32_t attribute = 0;
         result == 0 && (attribute = _ui_krn_next_attr("ItemModify", list, &cursor, &error)) != 0;) {
        // Every attribute has exactly one value slot, so it is consumed here once, ahead of the
        // switch and also for attributes that are then refused.
        const ui_attr_slot value = *cursor++;
        switch (attribute) {
        case ATTR_LABEL:
            result = list_set_entry_label(list, ATTR_LABELS, item_count(list), item, wide_arg_or_empty(value));
            break;
        case ATTR_LABEL_MSG_ID: {
            const char16_t* text = list_message_text(list, int_arg(value));
            // A message without text fails the call here, unlike an insertion, where the same case
            // is passed over.
            result = text != nullptr ? list_set_entry_label(list, ATTR_LABELS, item_count(list), item, text) : -1;
            break;
        }
        case ATTR_HELP_TEXT:
            result = list_set_entry_help(list, ATTR_ITEM_HELP_TEXT, item_count(list), item, wide_arg_or_empty(value));
            break;
        case ATTR_HELP_TEXT_MSG_ID: {
            const char16_t* text = list_message_text(list, int_arg(value));
            result = text != nullptr ? list_set_entry_help(list, ATTR_ITEM_HELP_TEXT, item_count(list), item, text) : -1;
            break;
        }
        case ATTR_BITMAP:
            result = list_set_entry_image(list, ATTR_ITEM_IMAGE, item_count(list), item, text_arg_or_empty(value));
            break;
        case ATTR_FOREGROUND:
            result = modify_colour(list, item, ATTR_ITEM_FOREGROUND_COLORS, int_arg(value), state);
            break;
        case ATTR_BACKGROUND:
            result = modify_colour(list, item, ATTR_ITEM_BACKGROUND_COLORS, int_arg(value), state);
            break;
        case ATTR_USER_DATA:
            result = list_set_entry_pointer(list, ATTR_ITEM_USER_DATA, item_count(list), item, out_arg<void>(value));
            break;
        case ATTR_ACTIVATE_COMMAND_ID:
            result = modify_activate_command(list, item, out_arg<void>(value));
            break;
        case ATTR_NAME:
            result = modify_name(list, item, text_arg(value));
            break;
        case ATTR_COMPONENT:
            result = list_set_row_child(list, item, text_arg_or_empty(value), "List ItemModify: %s has no child named %s");
            break;
        case ATTR_SENSITIVE:
            result = modify_sensitive(list, item, int_arg(value) != 0, state);
            break;
        case ATTR_SET:
            // Without a state array there is nothing to change, and the attribute is passed over
            // without an error.
            if (is_check_list(list) && _ui_attr_count(list, ATTR_ITEM_STATES) > 0) {
                (void)list_set_check_state(list, item, int_arg(value) != 0 ? 1 : 0, false, true, false);
                state.redraw = true;
            }
            break;
        case ATTR_MIXED_VALUE:
            if (is_check_list(list) && _ui_attr_count(list, ATTR_ITEM_STATES) > 0) {
                if (int_arg(value) != 0) {
                    (void)list_set_check_state(list, item, 2, false, true, false);
                } else {
                    // Every item in the mixed state goes to 0, the one-item
                    // rule applied to each.
                    const std::vector<int32_t> states = int_vector(list, ATTR_ITEM_STATES);
                    // Walks a copy, since each call changes the stored states. Items with state 0
                    // or 1 are left alone: turning mixed off for all items with states 1, 2, 0
                    // gives 1, 0, 0.
                    for (int32_t i = 0; i < static_cast<int32_t>(states.size()); ++i)
                        if ((item < 0 || i == item) && states[static_cast<size_t>(i)] == 2)
                            (void)list_set_check_state(list, i, 0, false, true, false);
                }
                state.redraw = true;
            }
            break;
        case ATTR_CHECK_VISIBLE:
            if (is_check_list(list))
                result = modify_check_visible(list, item, int_arg(value) != 0, state);
            break;
        case ATTR_CHECK_SENSITIVE:
            if (is_check_list(list))
                result = modify_check_sensitive(list, item, int_arg(value) != 0, state);
            break;
        case ATTR_SELECTED:
            result = modify_selected(list, item, int_arg(value) != 0, state);
            break;
        default:
            uimsg_error(UIMSG_APPLICATION, "List ItemModify: Cannot modify %s", _ui_krn_attr_name(list, attribute));
            result = -1;
            break;
        }
    }
    // Not tied to result, because attributes handled before a failure may already have changed
    // what is shown.
    if (state.redraw && is_realized(list) && is_managed(list))
        (void)list_update(list, UPDATE_ITEMS);
    // The loop also ends when the attribute list cannot be read, with result still 0, so error has
    // to be tested too.
    return result == 0 && error != -1 ? 0 : -1;
}

} // namespace list
