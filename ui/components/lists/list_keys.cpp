// This module implements the List's keyboard navigation: the arrow keys,
// PgUp, PgDn, Home and End move the focus entry (an item or a group
// heading) over the entries that can take it, the selection following in
// browse and extended Lists; Left and Right expand and collapse a
// heading's group or scroll a single-column List sideways; Enter activates
// the focus entry or presses the default button; Space selects a heading's
// group or works an item's check box and selection; Ctrl+A selects every
// selectable item of a multiple or extended List; typed characters find
// the next item whose label starts with them; Tab traverses, or inside a
// popup moves item by item; the Menu key or the menu's accelerator opens
// the focus entry's popup menu; focus traversal by an arrow enters the
// List at its first or last entry.
#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <string>

#include "ui/components/lists/internal/list_internal.h"
#include "ui/components/items/internal/popup_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/components/items/internal/item_text.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_ftext.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_settings.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_help.h"
#include "ui/platform/plat_input_codes.h"
#include "zarevud/rtlcore/memmgr.h"

namespace list {

namespace {

constexpr int32_t KEY_SPACE = 32;
constexpr int32_t KEY_LETTER_A = 65;

enum class direction { left, right, up, down };

int32_t key_number(int32_t key)
{
    return (key >> 16) & 0xFF;
}

int32_t last_heading(db_handle list)
{
    return headings_shown(list) ? group_count(list) - 1 : -1;
}

bool section_expanded(db_handle list, int32_t section)
{
    if (section < 0)
        return true;
    int32_t expanded = 1;
    list_group_info(list, section, {.expanded = &expanded});
    return expanded != 0;
}

// The section holding the item: -1 (the items before the first group, or
// every item without headings) up to the last heading.
int32_t section_of_item(db_handle list, int32_t item, int32_t* first, int32_t* count)
{
    for (int32_t section = -1; section <= last_heading(list); ++section) {
        int32_t start = 0;
        const int32_t items = list_group_range(list, section, &start);
        if (item >= start && item < start + items) {
            *first = start;
            *count = items;
            return section;
        }
    }
    return -2;
}

// Where the entry after a heading's end goes down: the next heading.
int32_t next_heading_or(db_handle list, int32_t section, int32_t stay)
{
    return section + 1 <= last_heading(list) ? group_reference(section + 1) : stay;
}

int32_t step_from_heading(db_handle list, int32_t group, direction way)
{
    const int32_t here = group_reference(group);
    if (way == direction::up) {
        const int32_t previous = group - 1;
        int32_t first = 0;
        const int32_t count = list_group_range(list, previous, &first);
        if (section_expanded(list, previous) && count > 0)
            return first + count - 1;
        return previous >= 0 ? group_reference(previous) : here;
    }
    if (way == direction::down) {
        int32_t first = 0;
        const int32_t count = list_group_range(list, group, &first);
        if (section_expanded(list, group) && count > 0)
            return first;
        return next_heading_or(list, group, here);
    }
    return here;
}

// One step from entry: the entry itself when there is nowhere to go. By
// item, up and down go to the neighbouring item even across a row.
int32_t step(db_handle list, int32_t entry, direction way, bool by_item = false)
{
    if (is_group_reference(entry))
        return step_from_heading(list, group_of_reference(entry), way);
    int32_t first = 0;
    int32_t count = 0;
    const int32_t section = section_of_item(list, entry, &first, &count);
    if (section < -1)
        return entry;
    const int32_t index = entry - first;
    const bool flow = is_column_flow(list);
    const int32_t across = is_vertical(list) || by_item ? 1 : std::max(1, int_of(list, ATTR_LIST_CELL_COLUMNS));
    const int32_t rows = std::max(1, int_of(list, ATTR_LIST_CELL_ROWS));
    switch (way) {
    case direction::left:
        if (flow)
            return index >= rows ? entry - rows : entry;
        return !is_vertical(list) && index % across > 0 ? entry - 1 : entry;
    case direction::right:
        if (flow)
            return index + rows < count ? entry + rows : entry;
        return !is_vertical(list) && index % across < across - 1 && index + 1 < count ? entry + 1 : entry;
    case direction::up:
        if (index >= across)
            return entry - across;
        return section >= 0 ? group_reference(section) : entry;
    case direction::down:
        if (index + across < count)
            return entry + across;
        if (index / across < (count - 1) / across)
            return first + count - 1;
        return next_heading_or(list, section, entry);
    }
    return entry;
}

// From target on, the first entry that can take the focus, stepping on in
// the direction: NO_ENTRY when the steps end first.
int32_t usable_from(db_handle list, int32_t target, direction way, bool by_item = false, int32_t* last_tried = nullptr)
{
    while (!list_entry_takes_focus(list, target)) {
        const int32_t next = step(list, target, way, by_item);
        if (next == target) {
            if (last_tried != nullptr)
                *last_tried = target;
            return NO_ENTRY;
        }
        target = next;
    }
    return target;
}

struct key_flags {
    bool keep_names;
    bool notify;
    bool redraw;
};

void report_change(db_handle list, const key_flags& flags)
{
    if (!flags.keep_names || flags.notify)
        (void)list_sync_selected_names(list);
    if (flags.notify)
        (void)list_fire_action(list, FIRE_DELAYED_CLOSING);
}

// Moves the focus to target, the selection following unless Ctrl held a
// navigation key. 1: the key is used.
int32_t commit_move(db_handle list, int32_t key, int32_t target, const key_flags& flags)
{
    (void)_ui_attr_modify_int(list, ATTR_LAST_ENTERED_ITEM_ID, target);
    if (_ui_krn_action_is_set(list, UI_ACTION_TRIGGER) == 1)
        (void)list_fire_action(list, UI_ACTION_TRIGGER);
    (void)list_show_entry(list, target, true, false);
    const int32_t policy = int_of(list, ATTR_SELECTION_POLICY);
    if ((policy == UI_BROWSE_SELECT || policy == UI_EXTENDED_SELECT) && (key & MODIFIER_CTRL) == 0) {
        const int32_t changed = is_group_reference(target)
                                    ? list_select_group(list, group_of_reference(target), key, false)
                                    : list_select_item(list, target, key & MODIFIER_MASK, false);
        if (changed != 0)
            report_change(list, flags);
    }
    (void)_ui_attr_modify_int(list, ATTR_FOCUS_ITEM, target);
    (void)_ui_device_show_focus_cues(list, 1);
    if (flags.redraw)
        (void)list_update(list, UPDATE_ITEMS);
    return 1;
}

int32_t move(db_handle list, int32_t key, int32_t focus, direction way, const key_flags& flags)
{
    const int32_t next = step(list, focus, way);
    if (next == focus)
        return 1;
    const int32_t target = usable_from(list, next, way);
    return target != NO_ENTRY && target != focus ? commit_move(list, key, target, flags) : 1;
}

int32_t move_to(db_handle list, int32_t key, int32_t focus, int32_t target, direction way, const key_flags& flags)
{
    target = usable_from(list, target, way);
    return target != NO_ENTRY && target != focus ? commit_move(list, key, target, flags) : 1;
}

int32_t home_target(db_handle list)
{
    int32_t first = 0;
    if (list_group_range(list, -1, &first) > 0)
        return first;
    return last_heading(list) >= 0 ? group_reference(0) : NO_ENTRY;
}

int32_t end_target(db_handle list)
{
    const int32_t last = last_heading(list);
    int32_t first = 0;
    const int32_t count = list_group_range(list, last, &first);
    if (last < 0)
        return count > 0 ? first + count - 1 : NO_ENTRY;
    return section_expanded(list, last) && count > 0 ? first + count - 1 : group_reference(last);
}

// Left or Right: on a heading collapse or expand, on an item of a single
// column scroll sideways, else move.
int32_t sideways(db_handle list, int32_t key, int32_t focus, bool right, const key_flags& flags)
{
    if (is_group_reference(focus)) {
        if (section_expanded(list, group_of_reference(focus)) != right)
            (void)list_toggle_group(list, group_of_reference(focus));
        return 1;
    }
    if (is_vertical(list) && !is_column_flow(list)) {
        (void)list_hscroll_by_key(list, key, 1, 0, flags.redraw);
        return 1;
    }
    return move(list, key, focus, right ? direction::right : direction::left, flags);
}

// Enter on the focus entry: a heading's GroupActivate (or its group
// toggled), a selectable item selected when it is not and activated.
int32_t activate(db_handle list, int32_t focus)
{
    if (item_count(list) == 0)
        return 1;
    if (is_group_reference(focus)) {
        if (_ui_krn_action_is_set(list, UI_ACTION_GROUP_ACTIVATE) == 1)
            (void)list_fire_action(list, UI_ACTION_GROUP_ACTIVATE);
        else
            (void)list_toggle_group(list, group_of_reference(focus));
        return 1;
    }
    if (list_item_selectable(list, focus) == 0)
        return 1;
    if (list_item_selected(list, focus) == 0) {
        (void)list_select_item(list, focus, 0, true);
        (void)list_sync_selected_names(list);
        (void)list_fire_action(list, FIRE_SELECT_CLOSING);
    }
    (void)list_fire_action(list, UI_ACTION_ACTIVATE);
    return 1;
}

// A shortcut an accelerator of the dialog owns is left to it.
bool owned_shortcut(db_handle list, int32_t key)
{
    return _ui_krn_has_accelerator(list, key) == 1;
}

// The type-ahead search text and the time of the last key the List
// processed, for every List: one keyboard.
struct typed {
    std::u16string text;
    bool any_key = false;
    uint32_t last_time = 0;
};

typed& typed_state()
{
    static typed state;
    return state;
}

// The label's plain text starts with what was typed, ignoring case and
// leading white space; with first_only only its first character counts.
bool label_starts_with(db_handle list, int32_t item, const std::u16string& text, bool first_only)
{
    const char16_t* const* labels = nullptr;
    const int32_t count = texts_of(list, ATTR_LABELS, &labels);
    if (item >= count || labels[item] == nullptr)
        return false;
    const ui_text_format format = item_text_format(list, PART_LIST_ITEM);
    char16_t* plain = nullptr;
    if (_ui_ftext_to_plain(labels[item], &format, item_rich_text_flags(list), &plain) != 0 || plain == nullptr)
        return false;
    const char16_t* at = plain;
    while (*at != 0 && std::iswspace(static_cast<wint_t>(*at)) != 0)
        ++at;
    const size_t wanted = first_only ? 1 : text.size();
    bool match = true;
    for (size_t i = 0; i < wanted && match; ++i)
        match = at[i] != 0 && std::towupper(static_cast<wint_t>(at[i])) == static_cast<wint_t>(text[i]);
    freemem(plain);
    return match;
}

// The first selectable item matching the text from the focus on (after it
// for a repeated letter), wrapping once: NO_ENTRY when none.
int32_t find_typed(db_handle list, int32_t focus, const std::u16string& text)
{
    const int32_t items = item_count(list);
    const bool same = std::all_of(text.begin(), text.end(), [&](char16_t c) { return c == text[0]; });
    int32_t start = focus;
    if (is_group_reference(focus))
        (void)list_group_range(list, group_of_reference(focus), &start);
    else if (same)
        start = focus + 1;
    const int32_t tries = same && !is_group_reference(focus) ? items - 1 : items;
    for (int32_t i = 0; i < tries; ++i) {
        const int32_t item = ((start + i) % items + items) % items;
        if (list_item_selectable(list, item) != 0 && label_starts_with(list, item, text, same))
            return item;
    }
    return NO_ENTRY;
}

bool types_ahead(db_handle list, int32_t key)
{
    constexpr int32_t MODIFIER_COMMAND = 0x08000000;
    const int32_t number = key_number(key);
    return item_count(list) > 0 && int_of(list, ATTR_KEYBOARD_AUTO_SCROLL) == 1 && (key & 0xFFFF) != 0 &&
           (number == 0 || (number >= 32 && number <= 127)) &&
           (key & (MODIFIER_CTRL | MODIFIER_ALT | MODIFIER_COMMAND)) == 0;
}

int32_t type_ahead(db_handle list, int32_t key, uint32_t time, int32_t focus, const key_flags& flags)
{
    typed& state = typed_state();
    const int32_t blink = _ui_get_caret_blink_time();
    if (!state.any_key || time < state.last_time || static_cast<int64_t>(time) - state.last_time > blink)
        state.text.clear();
    const auto typed_char = static_cast<char16_t>(std::towupper(static_cast<wint_t>(key & 0xFFFF)));
    state.text += typed_char;
    int32_t target = find_typed(list, focus, state.text);
    if (target == NO_ENTRY && state.text.size() > 1) {
        state.text = std::u16string(1, typed_char);
        target = find_typed(list, focus, state.text);
    }
    if (target != NO_ENTRY && target != focus)
        (void)commit_move(list, key, target, flags);
    return 1;
}

int32_t process_key(db_handle list, int32_t key, uint32_t time, const key_flags& flags);

// ---- Pages ------------------------------------------------------------------------------------------

enum class page_move { to_entry, as_home, as_end, as_step };

// With headings: the entry a page above the focus entry's bottom (PgUp) or
// below its top (PgDn), in the focus item's column.
page_move page_with_headings(db_handle list, int32_t focus, bool down, int32_t* target)
{
    ui_rect at{};
    if (list_entry_rect(list, focus, false, true, &at) != 0)
        return page_move::as_step;
    const int32_t page = int_of(list, ATTR_LIST_V_SCROLL_SIZE);
    const ui_point point = {int_of(list, ATTR_LIST_INNER_SHADOW),
                            down ? at.y + page - 1 : at.y + at.height - page};
    int32_t hit = list_entry_from_point(list, point, false, {});
    if (hit == NO_ENTRY)
        return down ? page_move::as_end : page_move::as_home;
    if (hit == focus)
        return page_move::as_step;
    if (!is_group_reference(hit) && !is_group_reference(focus)) {
        int32_t first = 0;
        int32_t count = 0;
        (void)section_of_item(list, focus, &first, &count);
        const int32_t column = focus % std::max(1, int_of(list, ATTR_LIST_CELL_COLUMNS));
        if (!down && hit >= first)
            hit += column;
        else if (down && hit < first + count && hit + column < first + count)
            hit += column;
    }
    *target = hit;
    return page_move::to_entry;
}

// Without headings: a screenful of items in the column flow, else the same
// column in the top (PgUp) or bottom (PgDn) row in view, a page further
// when the focus is there already.
page_move page_without_headings(db_handle list, int32_t focus, bool down, int32_t* target)
{
    const int32_t items = item_count(list);
    const int32_t columns = is_vertical(list) ? 1 : std::max(1, int_of(list, ATTR_LIST_CELL_COLUMNS));
    int32_t wanted = focus;
    if (is_column_flow(list)) {
        const int32_t rows = std::max(1, int_of(list, ATTR_LIST_CELL_ROWS));
        const int32_t screen = std::max(1, int_of(list, ATTR_LIST_CELL_COLUMNS)) * rows;
        const int32_t last_in_row = focus % rows + (items - 1 - focus % rows) / rows * rows;
        wanted = down ? std::min(focus + screen, last_in_row) : std::max(focus - screen, focus % rows);
    } else {
        const int32_t row = focus / columns;
        const int32_t column = focus % columns;
        const int32_t top = int_of(list, ATTR_LIST_V_SCROLL_POS);
        const int32_t in_view = std::max(1, int_of(list, ATTR_VISIBLE_LINES) & ~PARTIAL_LINE);
        const int32_t page = std::max(1, int_of(list, ATTR_VISIBLE_ROWS));
        int32_t wanted_row = down ? top + in_view - 1 : top;
        if (wanted_row == row)
            wanted_row = down ? row + page : row - page;
        const int32_t last_in_column = column + (items - 1 - column) / columns * columns;
        wanted = down ? std::min(wanted_row * columns + column, last_in_column)
                      : std::max(wanted_row, 0) * columns + column;
    }
    if (wanted == focus)
        return page_move::as_step;
    *target = wanted;
    return page_move::to_entry;
}

// PgUp or PgDn: a page's move; when no entry on the way can take the focus
// the nearest one on the other side takes it.
int32_t page(db_handle list, int32_t key, uint32_t time, int32_t focus, const key_flags& flags)
{
    const bool down = key_number(key) == comp::KEY_PAGE_DOWN;
    const direction way = down ? direction::down : direction::up;
    int32_t target = NO_ENTRY;
    const page_move how = headings_shown(list) ? page_with_headings(list, focus, down, &target)
                                               : page_without_headings(list, focus, down, &target);
    switch (how) {
    case page_move::as_home:
        return move_to(list, key, focus, home_target(list), direction::down, flags);
    case page_move::as_end:
        return move_to(list, key, focus, end_target(list), direction::up, flags);
    case page_move::as_step:
        if (is_column_flow(list) && !headings_shown(list))
            return move(list, key, focus, down ? direction::right : direction::left, flags);
        return move(list, key, focus, way, flags);
    case page_move::to_entry:
        break;
    }
    target = std::clamp(target, is_group_reference(target) ? target : 0,
                        is_group_reference(target) ? target : item_count(list) - 1);
    int32_t last_tried = target;
    const int32_t usable = usable_from(list, target, way, false, &last_tried);
    if (usable != NO_ENTRY)
        return usable != focus ? commit_move(list, key, usable, flags) : 1;
    if (last_tried == focus)
        return 1;
    (void)_ui_attr_modify_int(list, ATTR_FOCUS_ITEM, last_tried);
    const int32_t back = ((down ? KEY_UP : KEY_DOWN) << 16) | (key & MODIFIER_MASK);
    return process_key(list, back, time, flags);
}

// ---- Tab in a popup, the popup menu key ------------------------------------------------------------

// Tab as Down and Shift+Tab as Up, item by item; from the last (first)
// entry the focus leaves the List. 1.
int32_t tab_in_popup(db_handle list, int32_t key, int32_t focus, const key_flags& flags)
{
    const direction way = (key & MODIFIER_SHIFT) != 0 ? direction::up : direction::down;
    const int32_t next = step(list, focus, way, true);
    const int32_t target = next != focus ? usable_from(list, next, way, true) : NO_ENTRY;
    if (target != NO_ENTRY && target != focus)
        return commit_move(list, (way == direction::up ? KEY_UP : KEY_DOWN) << 16, target, flags);
    (void)_ui_focus_process_key(list, key);
    return 1;
}

// Up or Down in a List inside a popup that cannot move the focus: the key
// is left to the popup.
bool stuck_in_popup(db_handle list, int32_t key, int32_t focus)
{
    const int32_t number = key_number(key);
    if ((number != KEY_UP && number != KEY_DOWN) || _ui_krn_in_popup(list) != 1)
        return false;
    const direction way = number == KEY_UP ? direction::up : direction::down;
    const int32_t next = step(list, focus, way);
    return next == focus || usable_from(list, next, way) == NO_ENTRY;
}

// The menu the focus entry pops up: a heading's own menu, else the List's.
db_handle focus_menu(db_handle list, int32_t focus)
{
    if (!is_group_reference(focus))
        return _ui_krn_get_popup_menu(list);
    db_handle menu = DB_HANDLE_ERROR;
    list_group_info(list, group_of_reference(focus), {.popup_menu = &menu});
    return menu;
}

// Whether the key opens the standard menu of a heading without a menu of
// its own: the Menu key, or the accelerator MenuPanes have by default.
bool opens_standard_group_menu(int32_t key)
{
    if (comp::is_popup_menu_key(DB_HANDLE_ERROR, key))
        return true;
    int32_t accelerator = 0;
    (void)_ui_krn_inquire_class_attr(KRN_CLASS_MENU_PANE, ATTR_ACCELERATOR_CODE, &accelerator);
    return accelerator > 0xFFFF && (key >> 16) == (accelerator >> 16);
}

// The Menu key, or the menu's accelerator, opens the focus entry's popup
// menu below the entry; a heading without a menu of its own gets the
// standard group menu. 1 when the key was one of them.
int32_t popup_menu_key(db_handle list, int32_t key, int32_t focus)
{
    db_handle menu = focus == NO_ENTRY ? _ui_krn_get_popup_menu(list) : focus_menu(list, focus);
    if (menu == DB_HANDLE_ERROR && focus != NO_ENTRY && is_group_reference(focus)) {
        if (!opens_standard_group_menu(key))
            return 0;
        menu = list_group_popup_menu(list, group_of_reference(focus));
        // The menu takes the key as the Menu key, whichever of the two it was.
        key = (key & 0xFFFF) | (int32_t{UI_KEY_MENU} << 16);
    }
    ui_rect at{};
    const bool placed = focus != NO_ENTRY && list_entry_rect(list, focus, true, true, &at) == 0;
    return comp::popup_menu_key(list, menu, key, placed ? &at : nullptr) ? 1 : 0;
}

} // namespace

int list_focus_traversal(db_handle list, db_handle, int32_t key)
{
    if (_ui_krn_is_focusable(list) != 1)
        return -1;
    const int result = _ui_focus_set(list);
    if (result == -1)
        return result;
    // Coming in backwards the focus starts at the end, forwards at the
    // start.
    switch (key_number(key)) {
    case KEY_LEFT:
    case KEY_UP:
        (void)list_process_key(list, KEY_END << 16, 0, true, true, true);
        break;
    case KEY_RIGHT:
    case KEY_DOWN:
        (void)list_process_key(list, KEY_HOME << 16, 0, true, true, true);
        break;
    default:
        break;
    }
    return result;
}

void list_forget_typed_text()
{
    typed_state() = typed{};
}

int32_t list_process_key(db_handle list, int32_t key, int32_t time, bool keep_names, bool notify, bool redraw)
{
    const int32_t used = process_key(list, key, static_cast<uint32_t>(time), {keep_names, notify, redraw});
    typed_state().any_key = true;
    typed_state().last_time = static_cast<uint32_t>(time);
    return used;
}

namespace {

int32_t process_focus_key(db_handle list, int32_t key, uint32_t time, int32_t focus, const key_flags& flags);

int32_t process_key(db_handle list, int32_t key, uint32_t time, const key_flags& flags)
{
    const int32_t number = key_number(key);
    const int32_t modifiers = key & MODIFIER_MASK;
    if (number == KEY_TAB && (modifiers & ~MODIFIER_SHIFT) == 0) {
        if (_ui_krn_in_popup(list) != 1) {
            (void)_ui_focus_process_key(list, key);
            (void)_ui_device_show_focus_cues(list, 1);
            return 1;
        }
    }
    const int32_t focus = int_of(list, ATTR_FOCUS_ITEM);
    if (focus == NO_ENTRY || (!is_group_reference(focus) && (focus < 0 || focus >= item_count(list))))
        return popup_menu_key(list, key, NO_ENTRY);
    if (number == KEY_TAB && (modifiers & ~MODIFIER_SHIFT) == 0)
        return tab_in_popup(list, key, focus, flags);
    if (stuck_in_popup(list, key, focus))
        return popup_menu_key(list, key, focus) != 0 ? 1 : 0;
    const int32_t used = process_focus_key(list, key, time, focus, flags);
    return used != 0 ? used : popup_menu_key(list, key, focus);
}

int32_t process_focus_key(db_handle list, int32_t key, uint32_t time, int32_t focus, const key_flags& flags)
{
    const bool redraw = flags.redraw;
    const int32_t number = key_number(key);
    const int32_t modifiers = key & MODIFIER_MASK;
    switch (number) {
    case KEY_LEFT:
    case KEY_RIGHT:
    case KEY_UP:
    case KEY_DOWN:
    case KEY_HOME:
    case KEY_END:
    case KEY_SPACE:
    case KEY_ENTER:
    case comp::KEY_PAGE_UP:
    case comp::KEY_PAGE_DOWN:
        (void)uiloop::_ui_help_notify(list, UI_HELP_PRESS);
        break;
    default:
        break;
    }
    switch (number) {
    case KEY_LEFT:
        return sideways(list, key, focus, false, flags);
    case KEY_RIGHT:
        return sideways(list, key, focus, true, flags);
    case KEY_UP:
        return move(list, key, focus, direction::up, flags);
    case KEY_DOWN:
        return move(list, key, focus, direction::down, flags);
    case comp::KEY_PAGE_UP:
    case comp::KEY_PAGE_DOWN:
        return page(list, key, time, focus, flags);
    case KEY_HOME:
        if ((modifiers & MODIFIER_CTRL) != 0)
            (void)list_hscroll_by_key(list, key, 1, 0, redraw);
        return move_to(list, key, focus, home_target(list), direction::down, flags);
    case KEY_END:
        if ((modifiers & MODIFIER_CTRL) != 0)
            (void)list_hscroll_by_key(list, key, 1, 0, redraw);
        return move_to(list, key, focus, end_target(list), direction::up, flags);
    case KEY_ENTER:
        if (modifiers == MODIFIER_ALT || (modifiers != 0 && owned_shortcut(list, key)))
            return 0;
        if (modifiers == 0 && int_of(list, ATTR_ACTIVATE_ON_RETURN) == 0) {
            (void)_ui_krn_press_default_button(list);
            return 1;
        }
        return activate(list, focus);
    case KEY_SPACE:
        if (modifiers == MODIFIER_ALT || owned_shortcut(list, key))
            return 0;
        if (!is_group_reference(focus))
            return list_space_on_item(list, focus, key, redraw);
        (void)list_select_group(list, group_of_reference(focus), key, redraw);
        return 1;
    case KEY_LETTER_A:
        if (modifiers != MODIFIER_CTRL)
            return types_ahead(list, key) ? type_ahead(list, key, time, focus, flags) : 0;
        if (item_count(list) == 0 || list_select_all(list) == 0)
            return 0;
        (void)_ui_attr_modify_int(list, ATTR_LAST_KEY_PRESSED, key);
        (void)list_update(list, UPDATE_ITEMS);
        (void)list_fire_action(list, FIRE_SELECT_CLOSING);
        return 1;
    default:
        return types_ahead(list, key) ? type_ahead(list, key, time, focus, flags) : 0;
    }
}

} // namespace

} // namespace list
