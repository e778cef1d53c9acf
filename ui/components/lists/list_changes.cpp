// This module implements how a List reacts once an attribute has been
// stored: what is measured again, laid out again or redrawn, the reset of
// the per-item and per-group arrays when Names or GroupNames are replaced,
// the selection, focus and check states brought in line with the items,
// the new style's colours and frame, and the checks of a selectable set
// and a selection against the items the List holds.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ui/commands/cmd_command.h"
#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/frames/internal/frame_refresh.h"
#include "ui/components/lists/internal/list_internal.h"
#include "ui/components/lists/list.h"
#include "ui/database/db_handle.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/database/db_value.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_commands.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/style/style.h"

namespace list {

namespace {

// The values are copied out, so callers can sort and edit them before handing the result to
// write_ints. A count of 0 gives an empty vector.
std::vector<int32_t> read_ints(db_handle list, int32_t attribute)
{
    const int32_t* values = nullptr;
    const int32_t count = ints_of(list, attribute, &values);
    return std::vector<int32_t>(values, values + count);
}

// Folds the store's result to the 0 or -1 that the functions here return. An empty vector is
// stored with count 0, as empty() does.
int write_ints(db_handle list, int32_t attribute, const std::vector<int32_t>& values)
{
    return _ui_attr_modify(list, attribute, values.data(), static_cast<int32_t>(values.size())) == -1 ? -1 : 0;
}

// count copies of one text (narrow or wide) as the attribute's array.
template <typename T>
void fill_texts(db_handle list, int32_t attribute, int32_t count, const T* text)
{
    // Every slot holds the same pointer: count 3 with "" is stored as {"", "", ""}. The count must
    // not be negative, since the cast to size_t would turn -1 into an enormous length.
    const std::vector<const T*> texts(static_cast<size_t>(count), text);
    (void)_ui_attr_modify(list, attribute, texts.data(), count);
}

// A null array with count 0 clears the attribute. The reset code then reads a count of 0 or less
// as "nothing given".
void empty(db_handle list, int32_t attribute)
{
    (void)_ui_attr_modify(list, attribute, nullptr, 0);
}

// Every item command's Activate action leaves the item it was registered
// under.
void unregister_item_commands(db_handle list)
{
    const void* raw = nullptr;
    const int32_t count = array_of(list, ATTR_ITEM_ACTIVATE_COMMAND_ID, &raw);
    const auto* commands = static_cast<void* const*>(raw);
    const char* const* names = nullptr;
    const int32_t name_count = texts_of(list, ATTR_NAMES, &names);
    // Command i belongs to name i, so the loop stops at the shorter array: with 3 commands and 2
    // names, the third command is passed over. Null slots are items without a command.
    for (int32_t i = 0; i < count && i < name_count; ++i)
        if (commands[i] != nullptr)
            (void)uicmd::_uicmd_cmd_unregister_item_action(static_cast<uicmd::uicmd_command*>(commands[i]), list, names[i],
                                                    UI_ACTION_ACTIVATE);
}

// Brings the per-item arrays in line with the current item count. With full, everything held for
// the old items goes. Without it, labels, selectable set, selection and check states are replaced
// only where they are absent or fail their check, so a mere change of type keeps what still fits.
void reset_items(db_handle list, bool full)
{
    const int32_t n = item_count(list);
    // Without full, one stored label is enough to keep the whole array; its length is not compared
    // with n.
    if (full || _ui_attr_count(list, ATTR_LABELS) <= 0)
        fill_texts<char16_t>(list, ATTR_LABELS, n, u"");
    const char* const* selectable = nullptr;
    const int32_t selectable_count = texts_of(list, ATTR_SELECTABLE_NAMES, &selectable);
    // The check runs silently here: a failure is not the caller's mistake, it just means that the
    // stored set no longer matches the items. With full it is skipped, as the set goes anyway.
    if (full || list_check_selectables(list, ATTR_SELECTABLE_NAMES, selectable_count, selectable, false) != 0) {
        // Both forms of the set go together, so names and indices cannot disagree. With them
        // empty, the 1 stored next makes list_check_selection treat every item as selectable.
        empty(list, ATTR_SELECTABLE_NAMES);
        empty(list, ATTR_SELECTABLE_ITEMS);
        (void)_ui_attr_modify_int(list, ATTR_LIST_SELECTABLE, 1);
    }
    const char* const* selected = nullptr;
    const int32_t selected_count = texts_of(list, ATTR_SELECTED_NAMES, &selected);
    // This must follow the selectable set, because list_check_selection judges the selection
    // against that set. If the set was just dropped, the selection is checked against all items.
    if (full || list_check_selection(list, ATTR_SELECTED_NAMES, selected_count, selected, false) != 0) {
        empty(list, ATTR_SELECTED_NAMES);
        empty(list, ATTR_SELECTED_ITEMS);
    }
    // These arrays are optional and get no default values, so they are simply emptied, and a
    // partial reset leaves them as they are.
    if (full) {
        for (int32_t attribute : {int32_t{ATTR_ITEM_IMAGE}, int32_t{ATTR_ITEM_HELP_TEXT}, int32_t{ATTR_ITEM_USER_DATA},
                                  int32_t{ATTR_ITEM_FOREGROUND_COLORS}, int32_t{ATTR_ITEM_BACKGROUND_COLORS},
                                  int32_t{ATTR_LIST_CHECK_SENSITIVE}, int32_t{ATTR_LIST_CHECK_VISIBLE}})
            empty(list, attribute);
        // Unregistering reads the command array, so it has to come before that array is emptied on
        // the next line.
        unregister_item_commands(list);
        empty(list, ATTR_ITEM_ACTIVATE_COMMAND_ID);
    }
    // Types without the check bit hold no states. For the others the length must equal the item
    // count: 3 items with 2 states get {0, 0, 0}, and the old states are lost.
    if ((list_get_type(list) & LIST_CHECK_BIT) != 0 && (full || _ui_attr_count(list, ATTR_ITEM_STATES) != n)) {
        (void)write_ints(list, ATTR_ITEM_STATES, std::vector<int32_t>(static_cast<size_t>(n), 0));
        // Every box the header counts is now unchecked.
        (void)_ui_attr_modify_int(list, ATTR_LIST_CHECK_STATE, -list_check_count(list));
    }
}

// The counterpart of reset_items for groups. Arrays that other code reads per group get a default
// for each group; the optional ones are emptied, and that only with full.
void reset_groups(db_handle list, bool full)
{
    const int32_t g = group_count(list);
    // Only a missing array counts as stale in a partial reset. One with some entries is kept, even
    // if its length differs from the group count.
    const auto stale = [&](int32_t attribute) { return full || _ui_attr_count(list, attribute) <= 0; };
    if (stale(ATTR_GROUP_ITEMS))
        fill_texts<char>(list, ATTR_GROUP_ITEMS, g, "");
    // Until GroupItems says otherwise, each group starts at item 0.
    if (stale(ATTR_GROUP_ITEM_INDICES))
        (void)write_ints(list, ATTR_GROUP_ITEM_INDICES, std::vector<int32_t>(static_cast<size_t>(g), 0));
    if (stale(ATTR_GROUP_LABELS))
        fill_texts<char16_t>(list, ATTR_GROUP_LABELS, g, u"");
    if (stale(ATTR_GROUP_HELP_TEXT))
        fill_texts<char16_t>(list, ATTR_GROUP_HELP_TEXT, g, u"");
    if (stale(ATTR_GROUP_STATES))
        (void)write_ints(list, ATTR_GROUP_STATES, std::vector<int32_t>(static_cast<size_t>(g), 1));
    if (full)
        for (int32_t attribute : {int32_t{ATTR_GROUP_IMAGES}, int32_t{ATTR_GROUP_POPUP_MENUS},
                                  int32_t{ATTR_GROUP_STYLE_NAMES}, int32_t{ATTR_GROUP_STYLE_IDS},
                                  int32_t{ATTR_GROUP_SENSITIVITIES}, int32_t{ATTR_GROUP_USER_DATA}})
            empty(list, attribute);
}

// The first selectable item, else item 0.
int32_t first_selectable(db_handle list)
{
    // An empty set also yields 0, which is an item only if the List has any, so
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
    // The selection itself is settled for an unmanaged List too. Measuring, focus and layout wait
    // until it is managed.
    if (!is_managed(list))
        return;
    // The column stops are measured again because they depend on the items' texts, and the stored
    // cell height is set to 0 so that the old items' height is not kept.
    if (new_items) {
        (void)_ui_attr_modify_int(list, ATTR_LIST_CELL_HEIGHT, 0);
        (void)list_compute_group_size(list);
        (void)list_compute_column_stops(list, true);
        // While Redraw is off these two steps are left out. Setting Redraw back to 1 reaches
        // relayout through list_post_modify, which makes up for them.
        if (int_of(list, ATTR_REDRAW) == 1) {
            (void)list_compute_cell_size(list);
            (void)list_compute_scroll_ranges(list);
        }
    }
    // An empty List has nothing to focus. Otherwise the focus goes to the first selectable item,
    // unless keep_focus is set and the present focus entry can still take it.
    if (item_count(list) > 0 && !(keep_focus && list_entry_takes_focus(list, int_of(list, ATTR_FOCUS_ITEM))))
        (void)list_set_focus_entry(list, first_selectable(list), false);
    (void)list_update(list, UPDATE_LAYOUT);
}

// The common end of setting SelectedNames or the selected indices. It tidies the indices, writes
// the names again from them, then moves focus and view to the selection. Both forms therefore end
// up in the same order and without duplicates.
void selected_items_changed(db_handle list)
{
    std::vector<int32_t> selected = read_ints(list, ATTR_SELECTED_ITEMS);
    std::sort(selected.begin(), selected.end());
    // unique drops only neighbouring duplicates, so the sort has to come first: {5, 2, 5} becomes
    // {2, 5, 5} and then {2, 5}.
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    (void)write_ints(list, ATTR_SELECTED_ITEMS, selected);
    (void)list_sync_selected_names(list);
    (void)_ui_attr_modify_int(list, ATTR_MIXED_VALUE, 0);
    // Clearing the selection leaves focus, anchor and scroll position where they were; the items
    // are just redrawn.
    if (selected.empty()) {
        if (is_managed(list))
            (void)list_update(list, UPDATE_ITEMS);
        return;
    }
    // After the sort this is the highest selected index, not the one set last: {7, 3} puts focus
    // and anchor on 7.
    const int32_t last = selected.back();
    (void)_ui_attr_modify_int(list, ATTR_FOCUS_ITEM, last);
    (void)_ui_attr_modify_int(list, ATTR_SEL_ANCHOR_POS, last);
    empty(list, ATTR_INIT_SELECTED_ITEMS);
    if (!is_managed(list))
        return;
    // If bringing the item into view scrolled the List, the bars must be updated with the items;
    // otherwise the items are enough.
    const int32_t scrolled = list_show_entry(list, last, true, false);
    (void)list_update(list, scrolled != 0 ? UPDATE_ITEMS | UPDATE_HORIZONTAL_BAR | UPDATE_VERTICAL_BAR : UPDATE_ITEMS);
}

// Focus, EntryFocus and _FocusGroup name the entry that takes the focus;
// the attribute then reads "" again.
void focus_named(db_handle list, int32_t attribute)
{
    // The text is left in place for an unmanaged List, so that list_sizing_reactions can find it
    // and apply it later.
    if (!is_managed(list))
        return;
    const bool group = attribute == ATTR_FOCUS_GROUP;
    // A null or unknown name gives NO_ENTRY. The focus then stays put, but the attribute is still
    // cleared below.
    const int32_t index = list_index_of_name(list, group ? int32_t{ATTR_GROUP_NAMES} : int32_t{ATTR_NAMES}, text_or_null(list, attribute));
    // Items and groups share one entry number space in list_set_focus_entry, so a group index must
    // be turned into a group reference first; a bare 2 would mean item 2.
    if (index != NO_ENTRY)
        (void)list_set_focus_entry(list, group ? group_reference(index) : index, true);
    (void)_ui_attr_modify_str(list, attribute, "");
}

// Scrolls the headings of the groups that start at the item into view,
// wholly; non-zero when the List scrolled.
int32_t show_headings_of_groups_at(db_handle list, int32_t item)
{
    if (!headings_shown(list))
        return 0;
    const int32_t* starts = nullptr;
    const int32_t groups = ints_of(list, ATTR_GROUP_ITEM_INDICES, &starts);
    // The matching groups are collected first, so that the scrolling loop no longer reads starts
    // and does not depend on that array staying in place during list_show_entry.
    std::vector<int32_t> starting;
    for (int32_t g = 0; g < groups; ++g)
        if (starts[g] == item)
            starting.push_back(g);
    // Several groups can start at one item, for example when a group is empty. The results are
    // joined with |= so that every heading is shown and one scroll is enough to report non-zero.
    int32_t scrolled = 0;
    for (int32_t g : starting)
        scrolled |= list_show_entry(list, group_reference(g), true, false);
    return scrolled;
}

void item_visible_named(db_handle list)
{
    // As in focus_named, the name stays stored for an unmanaged List and list_sizing_reactions
    // picks it up.
    if (!is_managed(list))
        return;
    const int32_t item = list_index_of_name(list, ATTR_NAMES, text_or_null(list, ATTR_ITEM_VISIBLE));
    if (item == NO_ENTRY)
        return;
    // A group starting at the item shows its heading too.
    int32_t scrolled = show_headings_of_groups_at(list, item);
    // The item comes after its headings, so it has the last word on the scroll position when both
    // do not fit into the view.
    scrolled |= list_show_entry(list, item, true, false);
    if (scrolled != 0)
        (void)list_update(list, UPDATE_ITEMS | UPDATE_HORIZONTAL_BAR | UPDATE_VERTICAL_BAR);
}

// The item at the top of the view and how far below the view's top it
// starts (negative when partly scrolled away), in pixels while headings
// show; no item when the List shows rows or nothing.
struct top_item {
    // NO_ENTRY tells keep_top_item that there is no position to restore.
    int32_t item = NO_ENTRY;
    // The item's y in the layout before the change; keep_top_item compares it with the new y to
    // see whether the item moved.
    int32_t top = 0;
    // With top 120 and scroll position 100 this is 20; with scroll position 130 it is -10, so the
    // item's first 10 pixels are out of view.
    int32_t offset = 0;
};

top_item item_at_top(db_handle list)
{
    top_item out;
    if (!is_managed(list) || !headings_shown(list) || item_count(list) == 0)
        return out;
    const int32_t item = list_first_visible_item(list);
    ui_rect rect{};
    // A non-zero result means that the item has no rectangle, so out still holds NO_ENTRY.
    if (list_entry_rect(list, item, false, false, &rect) != 0)
        return out;
    out = {item, rect.y, rect.y - int_of(list, ATTR_LIST_V_SCROLL_POS)};
    return out;
}

// New group starts move the items between the headings. The item that was
// at the top of the view stays where it was in the view, under the
// headings of the groups it now starts when it was wholly in view, so that
// a List whose groups are given after its items shows its first heading
// and never keeps a position that belonged to the old layout.
void keep_top_item(db_handle list, const top_item& before)
{
    // Nothing was recorded, the item is gone, the layout was not renewed because Redraw is off, or
    // headings no longer show: in each case the old offset has no meaning.
    if (before.item == NO_ENTRY || before.item >= item_count(list) || int_of(list, ATTR_REDRAW) != 1 ||
        !headings_shown(list))
        return;
    ui_rect rect{};
    // An item at the same y as before has not moved, so the scroll position still fits.
    if (list_entry_rect(list, before.item, false, false, &rect) != 0 || rect.y == before.top)
        return;
    // Solves offset = y - position for the new position. An item that was at 120 with position 100
    // has offset 20; if it now lies at 150, the List scrolls to 130 and the item is again 20 below
    // the top.
    int32_t scrolled = list_scroll_vertically(list, 0, 0, rect.y - before.offset, false);
    // An item that was partly scrolled away keeps its exact place. Showing headings above it would
    // pull the view upwards.
    if (before.offset >= 0)
        scrolled |= show_headings_of_groups_at(list, before.item);
    if (scrolled != 0)
        (void)list_update(list, UPDATE_ITEMS | UPDATE_VERTICAL_BAR);
}

// Every per-item value and the selection go with the old names.
void names_changed(db_handle list)
{
    (void)list_reset_entry_arrays(list, ATTR_NAMES, true);
    // With no items left there is no item help to show, so the List's own text, kept by
    // help_text_changed, comes back.
    if (item_count(list) == 0)
        (void)_ui_attr_modify_str(list, ATTR_HELP_TEXT, _ui_attr_retrieve_ptr(list, ATTR_DEFAULT_HELP_TEXT));
    // This follows the reset because the default selection and the focus must be chosen from the
    // new items, with no old selectable set in the way.
    selection_policy_changed(list, true);
}


// Everything the items' layout rests on measured again, then laid out.
void relayout(db_handle list)
{
    // With Redraw off or the List unmanaged nothing is measured. Turning Redraw on runs this
    // function again, so several changes can be made for the price of one layout.
    if (int_of(list, ATTR_REDRAW) != 1 || !is_managed(list))
        return;
    (void)list_compute_column_stops(list, true);
    (void)list_compute_cell_size(list);
    (void)list_compute_scroll_ranges(list);
    (void)list_update(list, UPDATE_LAYOUT);
}

// A new font, images or text settings: every size measured again.
void measure_all(db_handle list)
{
    if (!is_managed(list))
        return;
    (void)_ui_attr_modify_int(list, ATTR_LIST_CELL_HEIGHT, 0);
    (void)list_compute_header_height(list);
    (void)list_compute_group_size(list);
    (void)list_compute_column_stops(list, true);
    // The column stops are measured above as well, because relayout returns at once while Redraw
    // is off.
    relayout(list);
}

void set_bar_sensitivity(db_handle list, int32_t which, bool wanted)
{
    // A bar that does not exist is passed over, and one already in the wanted state is not
    // modified again.
    const db_handle bar = _ui_krn_get_sub_component(list, which);
    if (bar != DB_HANDLE_ERROR && sensitive(bar) != wanted)
        (void)_ui_krn_class_modify(bar, ATTR_SENSITIVE, db_int_data(wanted ? 1 : 0), 1);
}

void sensitivity_changed(db_handle list)
{
    if (!is_managed(list))
        return;
    // A bar is usable when the List is sensitive and has something to scroll in that direction: a
    // maximum of 0 leaves it insensitive.
    const bool on = sensitive(list);
    set_bar_sensitivity(list, BAR_HORIZONTAL, on && int_of(list, ATTR_LIST_H_SCROLL_MAX) > 0);
    set_bar_sensitivity(list, BAR_VERTICAL, on && int_of(list, ATTR_LIST_V_SCROLL_MAX) > 0);
    // The two arrays are paired by position, and the 4 passed below is their length; a new
    // attribute needs an entry in both and a higher count. Together they drop highlight and hover
    // state from before the change.
    const int32_t attributes[] = {ATTR_HIGHLIGHT, ATTR_LIST_HOT_ITEM, ATTR_LAST_ENTERED_ITEM_ID, ATTR_LIST_HOT_HEADER};
    const int32_t values[] = {0, NO_ENTRY, NO_ENTRY, 0};
    (void)_ui_attr_modify_ints(list, attributes, values, 4);
    (void)list_update(list, -1);
}

// Rows, VisibleRows, Columns, HorzCells, VertCells: the preferred size in
// the direction they set.
void cells_changed(db_handle list, int32_t attribute)
{
    if (!is_managed(list))
        return;
    // relayout skips the cell size while Redraw is off, so it is measured here before the
    // preferred size is asked for.
    if (int_of(list, ATTR_REDRAW) == 0)
        (void)list_compute_cell_size(list);
    ui_size preferred{0, 0};
    ui_size least{0, 0};
    (void)list_compute_preferred_size(list, &preferred, &least, false, false);
    const bool rows = attribute == ATTR_VISIBLE_ROWS;
    // Visible rows and vertical cells set the height; the other attributes that come here set the
    // width. list_post_modify passes Rows on as VisibleRows, so it lands here too.
    const bool height = rows || attribute == ATTR_VERT_CELLS;
    const int32_t size_attribute = height ? int32_t{ATTR_HEIGHT} : int32_t{ATTR_WIDTH};
    const int32_t wanted = height ? preferred.height : preferred.width;
    // This has to be read before the new size is stored, or the comparison would find no change.
    const bool changed = int_of(list, size_attribute) != wanted;
    (void)_ui_attr_modify_int(list, size_attribute, wanted);
    if (rows)
        (void)list_compute_scroll_ranges(list);
    // A change of visible rows is reported even if the height came out the same; the others are
    // reported only when the size really differs.
    if (rows || changed)
        (void)_ui_krn_child_resized_notify(list);
    (void)list_update(list, UPDATE_LAYOUT);
}

void orientation_changed(db_handle list)
{
    // A horizontal List needs wrapping, so a Wrap of 0 is raised to 1. Other values stay, and this
    // also applies when Wrap itself was the attribute set.
    if (int_of(list, ATTR_ORIENTATION) == UI_HORIZONTAL && int_of(list, ATTR_WRAP) == 0)
        (void)_ui_attr_modify_int(list, ATTR_WRAP, 1);
    const db_handle bar = _ui_krn_get_sub_component(list, BAR_HORIZONTAL);
    // One line step of the bar is 1 in column flow and one character width otherwise. It is set
    // before the managed test, so an unmanaged List's bar is right as well.
    if (bar != DB_HANDLE_ERROR)
        (void)_ui_attr_modify_int(bar, ATTR_LINE_INTERVALS, is_column_flow(list) ? 1 : list_char_width(list));
    if (!is_managed(list))
        return;
    (void)list_compute_group_size(list);
    (void)list_compute_column_stops(list, true);
    relayout(list);
}

void column_labels_changed(db_handle list)
{
    // An unmanaged List that already has column labels still gets its column stops; the header
    // height and the layout wait until it is managed.
    if (!is_managed(list) && _ui_attr_count(list, ATTR_LIST_COLUMN_LABELS) <= 0)
        return;
    (void)list_compute_column_stops(list, true);
    if (!is_managed(list))
        return;
    (void)list_compute_header_height(list);
    relayout(list);
}

// The balance of the header's check box: checked minus unchecked over the
// items whose box is enabled.
int32_t check_balance(db_handle list)
{
    const int32_t* states = nullptr;
    const int32_t count = ints_of(list, ATTR_ITEM_STATES, &states);
    // States {1, 1, 0, 2} with all boxes enabled give 1 + 1 - 1 = 1, as state 2 counts neither
    // way. All boxes unchecked give minus their number, which is the value reset_items stores
    // directly.
    int32_t balance = 0;
    for (int32_t i = 0; i < count; ++i)
        if (list_item_check_enabled(list, i) != 0 && states[i] != 2)
            balance += states[i] != 0 ? 1 : -1;
    return balance;
}

void item_states_changed(db_handle list)
{
    std::vector<int32_t> states = read_ints(list, ATTR_ITEM_STATES);
    bool normalised = false;
    // A value other than 0, 1 or 2 counts as checked, so {0, 7, 2} becomes {0, 1, 2}. Items whose
    // box is disabled keep the value given.
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i] != 0 && states[i] != 1 && states[i] != 2 &&
            list_item_check_enabled(list, static_cast<int32_t>(i)) != 0) {
            states[i] = 1;
            normalised = true;
        }
    // The corrected states must be stored before the balance is taken, since check_balance reads
    // them back from the attribute.
    if (normalised)
        (void)write_ints(list, ATTR_ITEM_STATES, states);
    (void)_ui_attr_modify_int(list, ATTR_LIST_CHECK_STATE, check_balance(list));
    // The balance is kept for every List type, but only types with check boxes have something to
    // redraw.
    if ((list_get_type(list) & LIST_CHECK_BIT) != 0)
        (void)list_update(list, UPDATE_ITEMS | UPDATE_HEADER);
}

// SelectableNames and _SelectableItems: the mirror rebuilt, the check
// balance recounted, the selection fallen back when it lost an item.
void selectables_changed(db_handle list)
{
    std::vector<int32_t> items = read_ints(list, ATTR_SELECTABLE_ITEMS);
    // Sorting puts the lowest index first, which is what first_selectable returns. The names are
    // then rebuilt from this list, so both forms share one order.
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
    (void)write_ints(list, ATTR_SELECTABLE_ITEMS, items);
    (void)list_sync_selectable_names(list);
    // Where check sensitivity is given explicitly, this change does not touch it and the balance
    // stands. Without states there is nothing to count.
    if (_ui_attr_count(list, ATTR_LIST_CHECK_SENSITIVE) <= 0 && _ui_attr_count(list, ATTR_ITEM_STATES) > 0)
        (void)_ui_attr_modify_int(list, ATTR_LIST_CHECK_STATE, check_balance(list));
    bool lost = false;
    for (int32_t item : read_ints(list, ATTR_SELECTED_ITEMS))
        if (list_item_selectable(list, item) == 0)
            lost = true;
    // The selection falls back to the policy's default if a selected item is no longer selectable,
    // or if nothing at all may be selected: an empty set with LIST_SELECTABLE at 0. In other cases
    // the selection stays and only the items are redrawn.
    if (lost || (items.empty() && int_of(list, ATTR_LIST_SELECTABLE) == 0))
        selection_policy_changed(list, false);
    else
        (void)list_update(list, UPDATE_ITEMS);
}

void list_type_changed(db_handle list)
{
    // A partial reset is enough: it adds check states if they are missing or of the wrong length
    // and keeps labels and a selection that still fit.
    if ((list_get_type(list) & LIST_CHECK_BIT) != 0) {
        (void)list_reset_entry_arrays(list, RESET_ITEMS_AND_GROUPS, false);
    } else {
        // A type without check boxes keeps no check data, so a later change back to a check type
        // starts with every box unchecked.
        empty(list, ATTR_ITEM_STATES);
        empty(list, ATTR_LIST_CHECK_SENSITIVE);
        empty(list, ATTR_LIST_CHECK_VISIBLE);
        (void)_ui_attr_modify_int(list, ATTR_LIST_CHECK_STATE, 0);
    }
    if (!is_managed(list))
        return;
    (void)_ui_attr_modify_int(list, ATTR_LIST_CELL_HEIGHT, 0);
    (void)list_compute_column_stops(list, true);
    relayout(list);
}

void group_states_changed(db_handle list)
{
    // Also used after changes of group starts, labels, images and scroll bars. Cell sizes are left
    // alone; the scroll ranges come before the layout that uses them.
    if (int_of(list, ATTR_REDRAW) != 1 || !is_managed(list))
        return;
    (void)list_compute_scroll_ranges(list);
    (void)list_update(list, UPDATE_LAYOUT);
}

void help_text_changed(db_handle list)
{
    (void)_ui_attr_modify_str(list, ATTR_DEFAULT_HELP_TEXT, _ui_attr_retrieve_ptr(list, ATTR_HELP_TEXT));
    // If an item was the last one entered, its help takes over again from the new List text, which
    // is by now saved as the default.
    const int32_t entered = int_of(list, ATTR_LAST_ENTERED_ITEM_ID);
    if (entered >= 0)
        (void)list_help_from_entry(list, entered);
}

void redraw_highlight(db_handle list)
{
    // Without views there is nothing on screen to redraw.
    const list_parts* parts = list_views(list);
    if (parts == nullptr)
        return;
    (void)comp::call_row_slot(list_platform().redraw, list, 2);
    (void)_ui_krn_redraw_overlapping(list, nullptr);
}

} // namespace

int32_t list_index_of_name(db_handle list, int32_t attribute, const char* name)
{
    // A null name matches nothing, so callers can pass text_or_null straight in.
    if (name == nullptr)
        return NO_ENTRY;
    // For Names a kept index is asked first. -2 means that it has no answer and the scan below
    // must decide; any other result, a miss included, is final.
    if (attribute == ATTR_NAMES) {
        if (const int32_t kept = list_kept_index_of_name(list, name); kept != -2)
            return kept;
    }
    const char* const* names = nullptr;
    const int32_t count = texts_of(list, attribute, &names);
    // The comparison is exact and case-sensitive. Null entries are skipped, and of duplicate names
    // the first one wins.
    for (int32_t i = 0; i < count; ++i)
        if (names[i] != nullptr && std::strcmp(names[i], name) == 0)
            return i;
    return NO_ENTRY;
}

// Rebuilds the names from the indices, in the indices' order. An index without a name is left out:
// {0, 4} in a List of 3 names yields just the first name.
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

// values is an int32_t array for the selectable indices and an array of C strings for any other
// attribute, so attribute must match what is passed. Returns 0 if every entry names an item, -1 at
// the first failure; report decides whether a message goes out.
int list_check_selectables(db_handle list, int32_t attribute, int32_t count, const void* values, bool report)
{
    const int32_t n = item_count(list);
    // Duplicates count here, since they are removed only later: {0, 0, 1, 1} is refused for a List
    // of 3 items.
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
            if (list_index_of_name(list, ATTR_NAMES, name) == NO_ENTRY) {
                if (report)
                    uimsg_error(UIMSG_APPLICATION, "Did not find item <%s> in List %s", name != nullptr ? name : "",
                                path(list));
                return -1;
            }
        }
    }
    return 0;
}

// Checks a selection in three steps: the count against the policy, the count against the number of
// selectable items, then each entry. The selectable set must be up to date beforehand. As in
// list_check_selectables, attribute decides how values is read.
int list_check_selection(db_handle list, int32_t attribute, int32_t count, const void* values, bool report)
{
    const bool by_index = attribute == ATTR_SELECTED_ITEMS;
    const int32_t n = item_count(list);
    // A negative count from the store is treated as no set.
    const int32_t listed = std::max(0, _ui_attr_count(list, by_index ? ATTR_SELECTABLE_ITEMS : ATTR_SELECTABLE_NAMES));
    // An empty set has two meanings, told apart by LIST_SELECTABLE: at 1 every item may be
    // selected, otherwise none. With 5 items and no set, selectable is therefore 5 or 0.
    const bool every = listed == 0 && int_of(list, ATTR_LIST_SELECTABLE) == 1;
    const int32_t selectable = every ? n : listed;
    const int32_t policy = int_of(list, ATTR_SELECTION_POLICY);
    if (policy == UI_SINGLE_SELECT && count > 1) {
        if (report)
            uimsg_error(UIMSG_APPLICATION, "List is UI_SINGLE_SELECT, but trying to set %d selections", count);
        return -1;
    }
    // Browse select demands exactly one selection as long as something can be selected. With
    // nothing selectable an empty selection passes, and one entry fails at the next test.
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
            // With every item selectable a range test is enough; otherwise the item must belong to
            // the set.
            const bool found = item >= 0 && (every ? item < n : list_item_selectable(list, item) != 0);
            if (!found) {
                if (report)
                    uimsg_error(UIMSG_APPLICATION, "Did not find selectable item %d in List %s", item, path(list));
                return -1;
            }
        } else {
            const char* name = static_cast<const char* const*>(values)[i];
            // The name is looked up in the set itself, or in all names when there is no set.
            const int32_t found =
                list_index_of_name(list, every ? int32_t{ATTR_NAMES} : int32_t{ATTR_SELECTABLE_NAMES}, name);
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
    // Names resets just the items and GroupNames just the groups; another value, such as
    // RESET_ITEMS_AND_GROUPS, resets both.
    if (which != ATTR_GROUP_NAMES)
        reset_items(list, full);
    if (which != ATTR_NAMES)
        reset_groups(list, full);
    // The child arrays are tied to items as well as groups, so a full reset of either kind empties
    // them.
    if (full)
        for (int32_t attribute : {int32_t{ATTR_LIST_CHILDREN}, int32_t{ATTR_LIST_CHILD_ITEMS},
                                  int32_t{ATTR_LIST_CHILD_COLUMNS}, int32_t{ATTR_LIST_CHILD_RECTS}})
            empty(list, attribute);
    return 0;
}

int list_sizing_reactions(db_handle list)
{
    // A stored selection is applied again as if it had just been set, which also brings focus and
    // view to it. Without one, the policy's default is chosen.
    if (_ui_attr_count(list, ATTR_SELECTED_NAMES) > 0) {
        (void)list_post_modify(list, ATTR_SELECTED_NAMES);
    } else {
        // Sizing runs again with every layout: a focus given by name or
        // moved by the user stays where it may be.
        selection_policy_changed(list, false, true);
    }
    // Applies a name that was set before the List was managed. The first non-empty attribute in
    // this order wins and the rest are skipped, so an item to be made visible goes before a focus
    // by name.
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

// Runs after an attribute has been stored and picks the least work that brings the List up to
// date: a redraw, a new layout or full measuring. Attributes without a case need no reaction, and
// the result is 0 in every case.
int list_post_modify(db_handle list, int32_t attribute)
{
    switch (attribute) {
    case ATTR_LABEL:
        // The List's own label matters only while there are neither items nor groups.
        if (item_count(list) == 0 && group_count(list) == 0)
            (void)list_update(list, UPDATE_ITEMS);
        break;
    case ATTR_HIGHLIGHT_STYLE:
    case ATTR_SELECTION_VISIBLE:
    case ATTR_LABEL_ALIGNMENT:
    case ATTR_ITEM_FOREGROUND_COLORS:
    case ATTR_ITEM_BACKGROUND_COLORS:
        (void)list_update(list, UPDATE_ITEMS);
        break;
    case ATTR_VISIBLE:
    case ATTR_MAPPED:
        if (is_managed(list))
            (void)_ui_visible_post_modify(list, attribute);
        break;
    case ATTR_SENSITIVE:
        sensitivity_changed(list);
        break;
    case ATTR_FOCUS:
    case ATTR_ENTRY_FOCUS:
    case ATTR_FOCUS_GROUP:
        focus_named(list, attribute);
        break;
    case ATTR_ROWS:
    case ATTR_VISIBLE_ROWS:
    case ATTR_COLUMNS:
    case ATTR_HORZ_CELLS:
    case ATTR_VERT_CELLS:
        cells_changed(list, attribute == ATTR_ROWS ? int32_t{ATTR_VISIBLE_ROWS} : attribute);
        break;
    case ATTR_ORIENTATION:
    case ATTR_WRAP:
        orientation_changed(list);
        break;
    case ATTR_HELP_TEXT:
        help_text_changed(list);
        break;
    case ATTR_ITEM_VISIBLE:
        item_visible_named(list);
        break;
    case ATTR_SELECTED_IMAGE:
    case ATTR_UNSELECTED_IMAGE:
    case ATTR_DONT_CARE_IMAGE:
        // New check images can change the row height, so the stored height is dropped before the
        // layout is renewed.
        if (is_managed(list) && (list_get_type(list) & LIST_CHECK_BIT) != 0) {
            (void)_ui_attr_modify_int(list, ATTR_LIST_CELL_HEIGHT, 0);
            relayout(list);
        }
        break;
    case ATTR_TAB_STOPS:
    case ATTR_DEFAULT_TAB:
        // This test reads the column stops, so it must come before they are emptied below.
        if (is_managed(list) || _ui_attr_count(list, ATTR_LIST_COLUMN_STOPS) > 0)
            empty(list, ATTR_LIST_COLUMN_ARROWS);
        empty(list, ATTR_LIST_COLUMN_STOPS);
        column_labels_changed(list);
        break;
    case ATTR_COLUMN_LABEL:
        // The single label text is split into one label per column first, because the stops and
        // the header are measured from those.
        if (is_managed(list) || _ui_attr_count(list, ATTR_LIST_COLUMN_LABELS) > 0)
            (void)list_split_column_labels(list);
        column_labels_changed(list);
        break;
    case ATTR_LIST_COLUMN_LABELS:
        column_labels_changed(list);
        break;
    case ATTR_NAMES:
        names_changed(list);
        break;
    case ATTR_SELECTION_POLICY:
        selection_policy_changed(list, false);
        break;
    case ATTR_LABELS:
    case ATTR_REDRAW:
        relayout(list);
        break;
    case ATTR_SELECTED_NAMES:
        (void)list_sync_selected_items(list);
        // The indices have just been derived from the names, and from here on both attributes take
        // the same path.
        selected_items_changed(list);
        break;
    case ATTR_SELECTED_ITEMS:
        selected_items_changed(list);
        break;
    case ATTR_SELECTABLE_NAMES:
        (void)_ui_selectable_items_from_names(list);
        selectables_changed(list);
        break;
    case ATTR_SELECTABLE_ITEMS:
        selectables_changed(list);
        break;
    case ATTR_STYLE_AWARE:
    case ATTR_STYLE:
        (void)list_refresh_colors(list, REFRESH_STYLE);
        // list_refresh_colors returns before measuring while there are no views, so a List not yet
        // realized is measured here.
        if (!is_realized(list))
            measure_all(list);
        break;
    case ATTR_GROUP_NAMES:
        (void)list_reset_entry_arrays(list, ATTR_GROUP_NAMES, true);
        break;
    case ATTR_ITEM_IMAGE:
    case ATTR_TOKEN_START:
    case ATTR_TOKEN_END:
    case ATTR_BUTTON_ALIGNMENT:
    case ATTR_SYMBOL_IMAGES:
    case ATTR_FONT_NAME:
    case ATTR_FONT_STYLE:
    case ATTR_FONT_SIZE:
    case ATTR_FONT_CLASS:
    case ATTR_IMAGE_WIDTH:
    case ATTR_IMAGE_HEIGHT:
    case ATTR_RICH_TEXT:
        measure_all(list);
        break;
    case ATTR_LIST_TYPE:
        list_type_changed(list);
        break;
    case ATTR_ALIGNMENT:
        (void)list_update(list, UPDATE_HEADER);
        break;
    case ATTR_MIXED_VALUE:
        // A mixed value means that no single selection holds, so the selection is cleared. In
        // return, selected_items_changed sets the mixed value back to 0.
        if (int_of(list, ATTR_MIXED_VALUE) == 1) {
            empty(list, ATTR_SELECTED_NAMES);
            (void)list_sync_selected_items(list);
            (void)list_update(list, UPDATE_ITEMS);
        }
        break;
    case ATTR_HIGHLIGHT:
        redraw_highlight(list);
        break;
    case ATTR_GROUP_STATES:
        group_states_changed(list);
        break;
    case ATTR_SCROLL_BAR_POSITION:
    case ATTR_SCROLL_BARS_WHEN_NEEDED:
        if (is_managed(list)) {
            (void)list_make_scroll_bars(list, true);
            group_states_changed(list);
        }
        break;
    case ATTR_GROUP_ITEMS: {
        // The position must be taken while the old group starts are still in place; after
        // list_sync_group_starts the item's old y could no longer be found.
        const top_item before = item_at_top(list);
        (void)list_sync_group_starts(list);
        if (is_managed(list))
            (void)list_compute_group_size(list);
        group_states_changed(list);
        // Comes last because it compares the item's new rectangle, from the renewed layout, with
        // the recorded one.
        keep_top_item(list, before);
        break;
    }
    case ATTR_GROUP_LABELS:
    case ATTR_GROUP_IMAGES:
        if (is_managed(list))
            (void)list_compute_group_size(list);
        group_states_changed(list);
        break;
    case ATTR_SHOW_GROUP_HEADING:
    case ATTR_AUTO_SENSITIVE:
    case ATTR_GROUP_SENSITIVITIES:
        if (is_managed(list))
            (void)list_update(list, UPDATE_ITEMS);
        break;
    case ATTR_DEFAULT_COLUMN_WIDTH:
        // The default column width has an effect on the layout only when the List wraps.
        if (is_managed(list) && int_of(list, ATTR_WRAP) != 0)
            relayout(list);
        break;
    case ATTR_ITEM_STATES:
        item_states_changed(list);
        break;
    default:
        break;
    }
    return 0;
}

// Runs before the new value is stored, while the attribute still holds the old one.
int list_pre_modify(db_handle list, int32_t attribute, const void* value, int32_t count)
{
    switch (attribute) {
    case ATTR_ITEM_ACTIVATE_COMMAND_ID: {
        // The old commands can still be read from the attribute at this point, so their actions
        // are removed before the new ones are registered.
        unregister_item_commands(list);
        const auto* commands = static_cast<void* const*>(value);
        const char* const* names = nullptr;
        const int32_t name_count = texts_of(list, ATTR_NAMES, &names);
        // A null value clears the commands, so nothing is registered. Otherwise command i goes to
        // name i, and surplus commands are ignored.
        for (int32_t i = 0; commands != nullptr && i < count && i < name_count; ++i)
            if (commands[i] != nullptr)
                (void)_ui_krn_register_item_command(list, names[i], commands[i], UI_ACTION_ACTIVATE);
        break;
    }
    // Setting this back to 1 gives an empty set the meaning "every item", as list_check_selection
    // reads it.
    case ATTR_SELECTABLE_NAMES:
    case ATTR_SELECTABLE_ITEMS:
        (void)_ui_attr_modify_int(list, ATTR_LIST_SELECTABLE, 1);
        break;
    default:
        break;
    }
    return 0;
}

int list_modify(db_handle list, int32_t attribute, const void* value, int32_t count)
{
    // Rows is stored as VisibleRows, so that validation, storing and the reaction deal with one
    // attribute.
    if (attribute == ATTR_ROWS)
        attribute = ATTR_VISIBLE_ROWS;
    return _ui_genclass_modify(list, attribute, value, count, list_validate, list_pre_modify, list_post_modify,
                               list_platform_modify_notify);
}

int list_refresh_colors(db_handle list, int32_t flags)
{
    // Resolves group style names to ids. This part needs no views, so it is done before the early
    // return below.
    if ((flags & REFRESH_STYLE) != 0) {
        const char* const* names = nullptr;
        const int32_t count = texts_of(list, ATTR_GROUP_STYLE_NAMES, &names);
        std::vector<int32_t> ids = read_ints(list, ATTR_GROUP_STYLE_IDS);
        // One id per group name: a shorter array is filled up with 0, a longer one is cut.
        ids.resize(static_cast<size_t>(count), 0);
        // A null or empty name, and a style that is not found and gives a negative id, all end as
        // 0.
        for (int32_t g = count - 1; g >= 0; --g)
            ids[static_cast<size_t>(g)] =
                names[g] != nullptr && names[g][0] != 0 ? std::max(0, _ui_style_find(names[g])) : 0;
        (void)write_ints(list, ATTR_GROUP_STYLE_IDS, ids);
    }
    // Without views, or if just the colours were asked for, the ids are all that is updated.
    if ((flags & REFRESH_COLORS_ONLY) != 0 || list_views(list) == nullptr)
        return 0;
    const int result = comp::call_row_slot(list_platform().redraw, list, 2);
    // A plain colour change is finished after the redraw and passes its result on. A new style can
    // change sizes too, so it goes on to measure everything and returns 0.
    if ((flags & REFRESH_STYLE) == 0)
        return result;
    (void)_ui_attr_modify_int(list, ATTR_LIST_CELL_HEIGHT, 0);
    (void)list_compute_header_height(list);
    (void)list_compute_group_size(list);
    (void)list_compute_column_stops(list, true);
    (void)list_compute_cell_size(list);
    (void)list_compute_scroll_ranges(list);
    // The frame of the new style: a thicker one grows the List by the
    // difference on each side.
    int32_t widths[4] = {0, 0, 0, 0};
    // An undecorated List has no frame. If the query fails the widths are set to 0 again, so that
    // no partly filled values are used.
    if (int_of(list, ATTR_DECORATED) != 0 &&
        _ui_style_query_content_margins(list_style(list), PART_LIST, widths) != 0)
        widths[0] = widths[1] = widths[2] = widths[3] = 0;
    (void)comp::adopt_style_frame(list, ATTR_LIST_INNER_SHADOW, 0, widths);
    // The new frame can change the space inside the List, so the layout is renewed once more after
    // it.
    relayout(list);
    return 0;
}

} // namespace list
