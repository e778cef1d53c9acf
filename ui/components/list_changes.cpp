// This module implements how a List reacts once an attribute has been
// stored: the reset of the per-item and per-group arrays when Names or
// GroupNames are replaced, the selection and focus attributes brought in
// line with the items, and the checks of a selectable set and a selection
// against the items the List holds.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ui/commands/cmd_command.h"
#include "ui/components/internal/list_internal.h"
#include "ui/components/list.h"
#include "ui/database/db_handle.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"

namespace list {

namespace {

// Scans the array front to back, so when a name occurs twice the lower index wins. Null elements
// are skipped, and a null name gives NO_ENTRY before any array is read.
int32_t index_of_name(db_handle list, int32_t attribute, const char* name)
{
    if (name == nullptr)
        return NO_ENTRY;
    const char* const* names = nullptr;
    const int32_t count = texts_of(list, attribute, &names);
    for (int32_t i = 0; i < count; ++i)
        if (names[i] != nullptr && std::strcmp(names[i], name) == 0)
            return i;
    return NO_ENTRY;
}

// Returns a copy, so a caller can sort and shrink the values and write them back to the same
// attribute without touching the stored array.
std::vector<int32_t> read_ints(db_handle list, int32_t attribute)
{
    const int32_t* values = nullptr;
    const int32_t count = ints_of(list, attribute, &values);
    return std::vector<int32_t>(values, values + count);
}

// Folds the database result into the 0 or -1 that this module's functions return: -1 is the one
// value taken as failure.
int write_ints(db_handle list, int32_t attribute, const std::vector<int32_t>& values)
{
    return _ui_attr_modify(list, attribute, values.data(), static_cast<int32_t>(values.size())) == -1 ? -1 : 0;
}

// count copies of one text (narrow or wide) as the attribute's array.
template <typename T>
void fill_texts(db_handle list, int32_t attribute, int32_t count, const T* text)
{
    // The vector holds the same pointer count times, not count strings. count must not be
    // negative, as the cast would turn it into a huge size; 0 stores an empty array.
    const std::vector<const T*> texts(static_cast<size_t>(count), text);
    (void)_ui_attr_modify(list, attribute, texts.data(), count);
}

void empty(db_handle list, int32_t attribute)
{
    (void)_ui_attr_modify(list, attribute, nullptr, 0);
}

// Every item command's Activate action leaves the item it was registered
// under.
void unregister_item_commands(db_handle list)
{
    const void* raw = nullptr;
    // Commands and names are paired by index, and the loop below stops at the end of the shorter
    // array, so names is not read past its end. An item without a command has a null element and
    // is passed over.
    const int32_t count = array_of(list, ATTR_ITEM_ACTIVATE_COMMAND_ID, &raw);
    const auto* commands = static_cast<void* const*>(raw);
    const char* const* names = nullptr;
    const int32_t name_count = texts_of(list, ATTR_NAMES, &names);
    for (int32_t i = 0; i < count && i < name_count; ++i)
        if (commands[i] != nullptr)
            (void)uicmd::_uicmd_cmd_unregister_item_action(static_cast<uicmd::uicmd_command*>(commands[i]), list, names[i],
                                                    UI_ACTION_ACTIVATE);
}

// With full the per-item data goes back to its defaults whatever it holds. Without full, values
// that still fit the items survive: labels if there are some, the selectable set and the selection
// if they pass their checks, and the check states if their count still matches.
void reset_items(db_handle list, bool full)
{
    const int32_t n = item_count(list);
    if (full || _ui_attr_count(list, ATTR_LABELS) <= 0)
        fill_texts<char16_t>(list, ATTR_LABELS, n, u"");
    const char* const* selectable = nullptr;
    const int32_t selectable_count = texts_of(list, ATTR_SELECTABLE_NAMES, &selectable);
    // Both checks run with report false, because a set that no longer fits is expected here and is
    // dropped without an error message. The selectable set has to be settled before the selection
    // is checked, since list_check_selection reads it to decide what may be selected.
    if (full || list_check_selectables(list, ATTR_SELECTABLE_NAMES, selectable_count, selectable, false) != 0) {
        empty(list, ATTR_SELECTABLE_NAMES);
        // The index and name arrays describe one set and are emptied together. An empty set with
        // ATTR_LIST_SELECTABLE at 1, as set next, is what list_check_selection reads as all items
        // being selectable.
        empty(list, ATTR_SELECTABLE_ITEMS);
        (void)_ui_attr_modify_int(list, ATTR_LIST_SELECTABLE, 1);
    }
    const char* const* selected = nullptr;
    const int32_t selected_count = texts_of(list, ATTR_SELECTED_NAMES, &selected);
    // Under UI_BROWSE_SELECT an empty selection also fails this check when something is
    // selectable; emptying it again changes nothing, and list_default_selection is called later
    // from selection_policy_changed.
    if (full || list_check_selection(list, ATTR_SELECTED_NAMES, selected_count, selected, false) != 0) {
        empty(list, ATTR_SELECTED_NAMES);
        empty(list, ATTR_SELECTED_ITEMS);
    }
    if (full) {
        for (int32_t attribute : {int32_t{ATTR_ITEM_IMAGE}, int32_t{ATTR_ITEM_HELP_TEXT}, int32_t{ATTR_ITEM_USER_DATA},
                                  int32_t{ATTR_ITEM_FOREGROUND_COLORS}, int32_t{ATTR_ITEM_BACKGROUND_COLORS},
                                  int32_t{ATTR_LIST_CHECK_SENSITIVE}, int32_t{ATTR_LIST_CHECK_VISIBLE}})
            empty(list, attribute);
        // Has to come before the command array is emptied, because the commands to unregister are
        // read from that array.
        unregister_item_commands(list);
        empty(list, ATTR_ITEM_ACTIVATE_COMMAND_ID);
    }
    // States are compared with the exact item count, unlike labels, where a nonempty array is
    // enough. With 5 items and 4 stored states, all 5 are written anew as 0.
    if ((list_get_type(list) & LIST_CHECK_BIT) != 0 && (full || _ui_attr_count(list, ATTR_ITEM_STATES) != n)) {
        (void)write_ints(list, ATTR_ITEM_STATES, std::vector<int32_t>(static_cast<size_t>(n), 0));
        // Every box the header counts is now unchecked.
        (void)_ui_attr_modify_int(list, ATTR_LIST_CHECK_STATE, -list_check_count(list));
    }
}

void reset_groups(db_handle list, bool full)
{
    const int32_t g = group_count(list);
    // An array is rewritten on a full reset or when it holds nothing. Its length is not compared
    // with the group count, so without full a nonempty array stays as it is.
    const auto stale = [&](int32_t attribute) { return full || _ui_attr_count(list, attribute) <= 0; };
    // A new group starts out with an empty item name and index 0, so both arrays get one element
    // per group and can be read in parallel with ATTR_GROUP_NAMES.
    if (stale(ATTR_GROUP_ITEMS))
        fill_texts<char>(list, ATTR_GROUP_ITEMS, g, "");
    if (stale(ATTR_GROUP_ITEM_INDICES))
        (void)write_ints(list, ATTR_GROUP_ITEM_INDICES, std::vector<int32_t>(static_cast<size_t>(g), 0));
    if (stale(ATTR_GROUP_LABELS))
        fill_texts<char16_t>(list, ATTR_GROUP_LABELS, g, u"");
    if (stale(ATTR_GROUP_HELP_TEXT))
        fill_texts<char16_t>(list, ATTR_GROUP_HELP_TEXT, g, u"");
    if (stale(ATTR_GROUP_STATES))
        (void)write_ints(list, ATTR_GROUP_STATES, std::vector<int32_t>(static_cast<size_t>(g), 1));
    // These arrays get no default elements: a full reset leaves them empty, and a partial one does
    // not touch them.
    if (full)
        for (int32_t attribute : {int32_t{ATTR_GROUP_IMAGES}, int32_t{ATTR_GROUP_POPUP_MENUS},
                                  int32_t{ATTR_GROUP_STYLE_NAMES}, int32_t{ATTR_GROUP_STYLE_IDS},
                                  int32_t{ATTR_GROUP_SENSITIVITIES}, int32_t{ATTR_GROUP_USER_DATA}})
            empty(list, attribute);
}

// The first selectable item, else item 0.
int32_t first_selectable(db_handle list)
{
    // The fallback 0 is also returned for a List without items, where it is no valid index;
    // selection_policy_changed tests item_count before it uses the result.
    const int32_t* selectable = nullptr;
    return ints_of(list, ATTR_SELECTABLE_ITEMS, &selectable) > 0 ? selectable[0] : 0;
}

// With new items a managed List also measures what they rest on before
// the focus moves; with keep_focus a focus that may stay stays.
void selection_policy_changed(db_handle list, bool new_items, bool keep_focus = false)
{
    (void)_ui_attr_modify_int(list, ATTR_MIXED_VALUE, 0);
    (void)list_default_selection(list);
    // An unmanaged List gets no further than the mixed value and the default selection.
    // list_sizing_reactions calls this function again for the parts that need a managed List.
    if (!is_managed(list))
        return;
    if (new_items) {
        (void)_ui_attr_modify_int(list, ATTR_LIST_CELL_HEIGHT, 0);
        (void)list_compute_group_size(list);
        (void)list_compute_column_stops(list, true);
        // Cell size and scroll ranges are computed here just when ATTR_REDRAW is 1; group sizes
        // and column stops are measured either way.
        if (int_of(list, ATTR_REDRAW) == 1) {
            (void)list_compute_cell_size(list);
            (void)list_compute_scroll_ranges(list);
        }
    }
    // An empty List has nothing to focus. Otherwise the focus goes to the first selectable item,
    // unless keep_focus is set and the present focus entry can still take it. With selectable
    // items 2 and 5 and the focus on 5, keep_focus leaves it on 5 if that entry accepts it;
    // without keep_focus it moves to 2.
    if (item_count(list) > 0 && !(keep_focus && list_entry_takes_focus(list, int_of(list, ATTR_FOCUS_ITEM))))
        (void)list_set_focus_entry(list, first_selectable(list), false);
    (void)list_update(list, UPDATE_LAYOUT);
}

// Brings the stored indices into ascending order without duplicates, derives the names from them,
// and moves focus and anchor to the highest one. Indices 4, 1, 4 become 1, 4, with focus and
// anchor on 4. Callers that change the names must sync the indices first, since the indices are
// the source here.
void selected_items_changed(db_handle list)
{
    std::vector<int32_t> selected = read_ints(list, ATTR_SELECTED_ITEMS);
    std::sort(selected.begin(), selected.end());
    // std::unique drops equal neighbours only, so it depends on the sort before it.
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    (void)write_ints(list, ATTR_SELECTED_ITEMS, selected);
    (void)list_sync_selected_names(list);
    (void)_ui_attr_modify_int(list, ATTR_MIXED_VALUE, 0);
    // Clearing the selection leaves focus and anchor where they were; a managed List just has its
    // items updated.
    if (selected.empty()) {
        if (is_managed(list))
            (void)list_update(list, UPDATE_ITEMS);
        return;
    }
    // The values are sorted, so the last one is the highest selected index, not the one selected
    // most recently.
    const int32_t last = selected.back();
    (void)_ui_attr_modify_int(list, ATTR_FOCUS_ITEM, last);
    (void)_ui_attr_modify_int(list, ATTR_SEL_ANCHOR_POS, last);
    empty(list, ATTR_INIT_SELECTED_ITEMS);
    if (!is_managed(list))
        return;
    // When showing the entry scrolled the List, both scroll bars have to be updated along with the
    // items; otherwise the items alone will do.
    const int32_t scrolled = list_show_entry(list, last, true, false);
    (void)list_update(list, scrolled != 0 ? UPDATE_ITEMS | UPDATE_HORIZONTAL_BAR | UPDATE_VERTICAL_BAR : UPDATE_ITEMS);
}

// Focus, EntryFocus and _FocusGroup name the entry that takes the focus;
// the attribute then reads "" again.
void focus_named(db_handle list, int32_t attribute)
{
    // The attribute keeps its text on an unmanaged List. That is what lets list_sizing_reactions
    // find the name later and apply it.
    if (!is_managed(list))
        return;
    const bool group = attribute == ATTR_FOCUS_GROUP;
    const int32_t index = index_of_name(list, group ? int32_t{ATTR_GROUP_NAMES} : int32_t{ATTR_NAMES}, text_or_null(list, attribute));
    // An unknown name leaves the focus alone, yet the attribute is still cleared below, so the
    // same name is not tried again at the next sizing. A group index goes through group_reference,
    // which tells it apart from an item index in the same argument.
    if (index != NO_ENTRY)
        (void)list_set_focus_entry(list, group ? group_reference(index) : index, true);
    (void)_ui_attr_modify_str(list, attribute, "");
}

void item_visible_named(db_handle list)
{
    // As with the focus names, an unmanaged List keeps the request for list_sizing_reactions.
    // Nothing in this function clears ATTR_ITEM_VISIBLE, whether or not the item is found.
    if (!is_managed(list))
        return;
    const int32_t item = index_of_name(list, ATTR_NAMES, text_or_null(list, ATTR_ITEM_VISIBLE));
    if (item == NO_ENTRY)
        return;
    int32_t scrolled = 0;
    // A group starting at the item shows its heading too.
    if (headings_shown(list)) {
        const int32_t* starts = nullptr;
        const int32_t groups = ints_of(list, ATTR_GROUP_ITEM_INDICES, &starts);
        // Several groups can start at one item: with starts 0, 3, 3 and item 3, groups 1 and 2 are
        // collected. They are gathered first so that the stored array is no longer read once
        // list_show_entry runs.
        std::vector<int32_t> starting;
        for (int32_t g = 0; g < groups; ++g)
            if (starts[g] == item)
                starting.push_back(g);
        for (int32_t g : starting)
            scrolled |= list_show_entry(list, group_reference(g), true, false);
    }
    // The item comes after its headings, so the last scroll request is for the item that was asked
    // for.
    scrolled |= list_show_entry(list, item, true, false);
    if (scrolled != 0)
        (void)list_update(list, UPDATE_ITEMS | UPDATE_HORIZONTAL_BAR | UPDATE_VERTICAL_BAR);
}

// Every per-item value and the selection go with the old names.
void names_changed(db_handle list)
{
    (void)list_reset_entry_arrays(list, ATTR_NAMES, true);
    // With no items left there is no item help to show, so the List's help text falls back to the
    // default one.
    if (item_count(list) == 0)
        (void)_ui_attr_modify_str(list, ATTR_HELP_TEXT, _ui_attr_retrieve_ptr(list, ATTR_DEFAULT_HELP_TEXT));
    // Runs after the reset because the default selection and the first focus must be chosen from
    // the new items, not from sets that belonged to the old names.
    selection_policy_changed(list, true);
}

} // namespace

// Rebuilds the names from the indices, in the order of the indices. An index outside the names is
// left out: with names a, b, c and indices 2, 0, 7 the result is c, a. Returns 0, or -1 if the
// write fails.
int list_sync_selectable_names(db_handle list)
{
    const int32_t* items = nullptr;
    const int32_t count = ints_of(list, ATTR_SELECTABLE_ITEMS, &items);
    const char* const* names = nullptr;
    const int32_t name_count = texts_of(list, ATTR_NAMES, &names);
    std::vector<const char*> picked;
    for (int32_t i = 0; i < count; ++i)
        if (items[i] >= 0 && items[i] < name_count)
            picked.push_back(names[items[i]]);
    return _ui_attr_modify(list, ATTR_SELECTABLE_NAMES, picked.data(), static_cast<int32_t>(picked.size())) == -1
               ? -1
               : 0;
}

// attribute decides how values is read: as int32_t indices for ATTR_SELECTABLE_ITEMS, as text
// pointers otherwise, so a mismatch reads the wrong type. Stops at the first entry that fails and
// changes nothing in the List. A count of 0 passes, and duplicates pass as long as count does not
// exceed the number of items.
int list_check_selectables(db_handle list, int32_t attribute, int32_t count, const void* values, bool report)
{
    const int32_t n = item_count(list);
    if (count > n) {
        if (report)
            uimsg_error(UIMSG_APPLICATION, "List has %d items, but trying to set %d selectables", n, count);
        return -1;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (attribute == ATTR_SELECTABLE_ITEMS) {
            const int32_t item = static_cast<const int32_t*>(values)[i];
            if (item < 0 || item >= n) {
                if (report)
                    uimsg_error(UIMSG_APPLICATION, "Did not find item %d in List %s", item, path(list));
                return -1;
            }
        } else {
            const char* name = static_cast<const char* const*>(values)[i];
            // A null name is never found and so fails like an unknown one; the message prints it
            // as an empty text because %s needs a real string.
            if (index_of_name(list, ATTR_NAMES, name) == NO_ENTRY) {
                if (report)
                    uimsg_error(UIMSG_APPLICATION, "Did not find item <%s> in List %s", name != nullptr ? name : "",
                                path(list));
                return -1;
            }
        }
    }
    return 0;
}

int list_check_selection(db_handle list, int32_t attribute, int32_t count, const void* values, bool report)
{
    const bool by_index = attribute == ATTR_SELECTED_ITEMS;
    const int32_t n = item_count(list);
    // A negative count from the database is treated as an empty set.
    const int32_t listed = std::max(0, _ui_attr_count(list, by_index ? ATTR_SELECTABLE_ITEMS : ATTR_SELECTABLE_NAMES));
    // An empty selectable set has two meanings, told apart by ATTR_LIST_SELECTABLE. With 5 items
    // and nothing listed, a value of 1 makes all 5 selectable, while another value makes none
    // selectable, and then any nonempty selection fails the count test below.
    const bool every = listed == 0 && int_of(list, ATTR_LIST_SELECTABLE) == 1;
    const int32_t selectable = every ? n : listed;
    const int32_t policy = int_of(list, ATTR_SELECTION_POLICY);
    if (policy == UI_SINGLE_SELECT && count > 1) {
        if (report)
            uimsg_error(UIMSG_APPLICATION, "List is UI_SINGLE_SELECT, but trying to set %d selections", count);
        return -1;
    }
    // Browse selection needs exactly one item, so 0 fails as well as 2. If nothing is selectable
    // this test is skipped, and an empty selection passes.
    if (policy == UI_BROWSE_SELECT && selectable > 0 && count != 1) {
        if (report)
            uimsg_error(UIMSG_APPLICATION, "List is UI_BROWSE_SELECT but trying to set %d selections", count);
        return -1;
    }
    if (count > selectable) {
        if (report)
            uimsg_error(UIMSG_APPLICATION, "List has %d selectable items, but trying to set %d selections",
                        selectable, count);
        return -1;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (by_index) {
            const int32_t item = static_cast<const int32_t*>(values)[i];
            // When all items are selectable there is no list to look in, so being within 0 to n -
            // 1 is enough. The name branch makes the same distinction by searching either all
            // names or the selectable ones.
            const bool found = item >= 0 && (every ? item < n : list_item_selectable(list, item) != 0);
            if (!found) {
                if (report)
                    uimsg_error(UIMSG_APPLICATION, "Did not find selectable item %d in List %s", item, path(list));
                return -1;
            }
        } else {
            const char* name = static_cast<const char* const*>(values)[i];
            const int32_t found =
                index_of_name(list, every ? int32_t{ATTR_NAMES} : int32_t{ATTR_SELECTABLE_NAMES}, name);
            if (found == NO_ENTRY) {
                if (report)
                    uimsg_error(UIMSG_APPLICATION, "Did not find selectable item <%s> in List %s",
                                name != nullptr ? name : "", path(list));
                return -1;
            }
        }
    }
    return 0;
}

int list_reset_entry_arrays(db_handle list, int32_t which, bool full)
{
    // ATTR_NAMES resets the item side, ATTR_GROUP_NAMES the group side, and any other value both,
    // which is why each test excludes the opposite attribute.
    if (which != ATTR_GROUP_NAMES)
        reset_items(list, full);
    if (which != ATTR_NAMES)
        reset_groups(list, full);
    if (full)
        for (int32_t attribute : {int32_t{ATTR_LIST_CHILDREN}, int32_t{ATTR_LIST_CHILD_ITEMS},
                                  int32_t{ATTR_LIST_CHILD_COLUMNS}, int32_t{ATTR_LIST_CHILD_RECTS}})
            empty(list, attribute);
    return 0;
}

int list_sizing_reactions(db_handle list)
{
    // A selection stored by name is replayed in full, which resolves the names to indices and sets
    // the focus from them.
    if (_ui_attr_count(list, ATTR_SELECTED_NAMES) > 0) {
        (void)list_post_modify(list, ATTR_SELECTED_NAMES);
    } else {
        // Sizing runs again with every layout: a focus given by name or
        // moved by the user stays where it may be.
        selection_policy_changed(list, false, true);
    }
    // The order is a precedence: the first attribute with a nonempty text is applied and the loop
    // ends, so a pending ATTR_ITEM_VISIBLE comes before the focus names.
    for (int32_t attribute : {int32_t{ATTR_ITEM_VISIBLE}, int32_t{ATTR_FOCUS}, int32_t{ATTR_FOCUS_GROUP},
                              int32_t{ATTR_ENTRY_FOCUS}}) {
        const char* named = text_or_null(list, attribute);
        if (named != nullptr && named[0] != 0) {
            (void)list_post_modify(list, attribute);
            break;
        }
    }
    return 0;
}

// Expects the new value to be stored already. The reactions' own results are dropped, so 0 comes
// back in all cases, also for an attribute without a reaction.
int list_post_modify(db_handle list, int32_t attribute)
{
    switch (attribute) {
    case ATTR_NAMES:
        names_changed(list);
        break;
    case ATTR_GROUP_NAMES:
        (void)list_reset_entry_arrays(list, ATTR_GROUP_NAMES, true);
        break;
    case ATTR_SELECTION_POLICY:
        selection_policy_changed(list, false);
        break;
    // The names were just set, so the indices are derived from them first; selected_items_changed
    // then works from the indices and writes the names back in sorted order.
    case ATTR_SELECTED_NAMES:
        (void)list_sync_selected_items(list);
        selected_items_changed(list);
        break;
    case ATTR_SELECTED_ITEMS:
        selected_items_changed(list);
        break;
    case ATTR_FOCUS:
    case ATTR_ENTRY_FOCUS:
    case ATTR_FOCUS_GROUP:
        focus_named(list, attribute);
        break;
    case ATTR_ITEM_VISIBLE:
        item_visible_named(list);
        break;
    default:
        break;
    }
    return 0;
}

} // namespace list
