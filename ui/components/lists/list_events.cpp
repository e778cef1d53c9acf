// This module implements the List's action notification with the delayed
// Select of SelectDelay, and its event dispatcher for the body: the left
// press and release with their selection work, double clicks and the
// heading's menu button, the right press (SelectOnRMB), the pointer
// without a button (the hot entry, help texts, links and Trigger), the
// pointer with the button held (the selection following it, auto-scrolling
// every 50 ms outside the items, the start of a drag), enter and leave,
// focus changes, keys, the bars' scrolling and column widths. The header's
// events are list_header.cpp's.
#include <cstdint>
#include <string>

#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/lists/internal/list_gesture.h"
#include "ui/components/lists/internal/list_internal.h"
#include "ui/components/items/internal/select_delay.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_settings.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_help.h"
#include "ui/loop/loop_popup.h"
#include "ui/platform/plat_drag.h"
#include "ui/platform/plat_timer.h"
#include "ui/richtext/rt_html.h"
#include "ui/style/style.h"

namespace list {

namespace {

using gesture = list_gesture;

gesture& pointer_gesture()
{
    return list_pointer_gesture();
}

bool item_states_differ(db_handle list, int32_t first, int32_t second)
{
    return _ui_style_states_differ(list_style(list), PART_LIST_ITEM, first, PART_LIST_ITEM, second) != 0;
}

// The hot look of items shows: Hot differs from Normal, and either the
// application listens for Trigger or there is no separate Hover look.
bool hot_items_shown(db_handle list, bool trigger_due)
{
    return item_states_differ(list, STATE_NORMAL, STATE_HOT) &&
           (trigger_due || !item_states_differ(list, STATE_NORMAL, STATE_HOVER));
}

bool heading_hot_drawn(db_handle list, int32_t group, bool on_button)
{
    int32_t style = list_style(list);
    (void)list_group_style_id(list, group, &style);
    const int32_t part = on_button ? PART_GROUP_HEADER_COLLAPSED_LEFT_BUTTON : PART_GROUP_HEADER_COLLAPSED;
    return _ui_style_part_defined(style, part, STATE_HOT) != 0 ||
           (on_button && _ui_style_part_defined(style, PART_GROUP_HEADER_COLLAPSED_RIGHT_BUTTON, STATE_HOT) != 0);
}

// The group's style draws its heading's menu button in that state.
bool heading_button_drawn(db_handle list, int32_t group, int32_t state)
{
    int32_t style = list_style(list);
    (void)list_group_style_id(list, group, &style);
    return _ui_style_part_defined(style, PART_GROUP_HEADER_COLLAPSED_LEFT_BUTTON, state) != 0 ||
           _ui_style_part_defined(style, PART_GROUP_HEADER_COLLAPSED_RIGHT_BUTTON, state) != 0;
}

// Whether moving the hot look off or onto entry shows.
bool hot_change_shows(db_handle list, int32_t entry, bool on_button, bool trigger_due)
{
    if (entry == NO_ENTRY)
        return false;
    if (is_group_reference(entry))
        return heading_hot_drawn(list, group_of_reference(entry), on_button);
    return (list_get_type(list) & LIST_CHECK_BIT) != 0 || (sensitive(list) && hot_items_shown(list, trigger_due));
}

bool trigger_wanted(db_handle list)
{
    return _ui_krn_action_is_set(list, UI_ACTION_TRIGGER) == 1 && _ui_dialog_accepts_input(list) == 1;
}

// Sets the entered entry's help text; the popup help hears of a change.
void help_for(db_handle list, int32_t entry)
{
    const char16_t* before = wide_text_or_null(list, ATTR_HELP_TEXT);
    const std::u16string was(before != nullptr ? before : u"");
    (void)list_help_from_entry(list, entry);
    const char16_t* after = wide_text_or_null(list, ATTR_HELP_TEXT);
    if (was != std::u16string(after != nullptr ? after : u""))
        (void)uiloop::_ui_help_notify(list, UI_HELP_ITEM_CHANGED);
}

bool link_help_in_force(db_handle list)
{
    const char16_t* help = wide_text_or_null(list, ATTR_LIST_LINK_HELP_TEXT);
    return help != nullptr && help[0] != 0;
}

// A link's help text stands in for the entry's while the pointer is on
// the link; off it the entry's comes back.
void follow_link_help(db_handle list, bool on_link)
{
    if (!link_help_in_force(list))
        return;
    if (on_link) {
        const std::u16string link_help(wide_text_or_null(list, ATTR_LIST_LINK_HELP_TEXT));
        const char16_t* help = wide_text_or_null(list, ATTR_HELP_TEXT);
        if (help == nullptr || link_help != help) {
            (void)_ui_attr_modify_str(list, ATTR_HELP_TEXT, link_help.c_str());
            (void)uiloop::_ui_help_notify(list, UI_HELP_ITEM_CHANGED);
        }
        return;
    }
    (void)_ui_attr_modify_str(list, ATTR_LIST_LINK_HELP_TEXT, u"");
    (void)list_help_from_entry(list, int_of(list, ATTR_LAST_ENTERED_ITEM_ID));
    (void)uiloop::_ui_help_notify(list, UI_HELP_ITEM_CHANGED);
}

void hover_entry(db_handle list, ui_point point, int32_t entry, int32_t on_button);

int hover(db_handle list, ui_point point)
{
    (void)uiloop::_ui_help_notify(list, UI_HELP_MOTION);
    int32_t on_button = 0;
    int32_t on_link = 0;
    const int32_t entry = list_entry_from_point(list, point, true, {.on_marker = &on_button, .on_link = &on_link});
    follow_link_help(list, on_link != 0);
    hover_entry(list, point, entry, on_button);
    if (sensitive(list))
        (void)_ui_html_pointer_event(list, UI_ACTION_MOVE, point.x, point.y);
    return 0;
}

void hover_entry(db_handle list, ui_point point, int32_t entry, int32_t on_button)
{
    const int32_t entered = int_of(list, ATTR_LAST_ENTERED_ITEM_ID);
    if (entry == entered) {
        if (is_group_reference(entry) && sensitive(list) && on_button != int_of(list, ATTR_LIST_GROUP_MENU_HOT) &&
            heading_hot_drawn(list, group_of_reference(entry), true)) {
            (void)_ui_attr_modify_int(list, ATTR_LIST_GROUP_MENU_HOT, on_button);
            (void)list_update(list, UPDATE_ITEMS);
        }
        return;
    }
    if (!link_help_in_force(list))
        help_for(list, entry);
    (void)_ui_html_pointer_event(list, UI_ACTION_EXIT, point.x, point.y);
    (void)_ui_attr_modify_int(list, ATTR_LAST_ENTERED_ITEM_ID, entry);
    (void)_ui_attr_modify_int(list, ATTR_LIST_HOT_HEADER, 0);
    if (!sensitive(list))
        return;
    const int32_t was_hot = int_of(list, ATTR_LIST_HOT_ITEM);
    const bool old_on_button = int_of(list, ATTR_LIST_GROUP_MENU_HOT) != 0;
    (void)_ui_attr_modify_int(list, ATTR_LIST_HOT_ITEM, entry);
    if (is_group_reference(entry))
        (void)_ui_attr_modify_int(list, ATTR_LIST_GROUP_MENU_HOT, on_button);
    const bool due = trigger_wanted(list);
    if (hot_change_shows(list, entry, on_button != 0, due) || hot_change_shows(list, was_hot, old_on_button, due))
        (void)list_update(list, UPDATE_ITEMS);
    if (due)
        (void)list_fire_action(list, UI_ACTION_TRIGGER);
}

void redraw_frame_for(db_handle list, int32_t state)
{
    const int32_t part = list_frame_part(list);
    if (part >= 0 && _ui_style_part_defined(list_style(list), part, state) != 0)
        list_redraw_frame(list);
}

int motion(db_handle list, ui_point point);

int enter(db_handle list, const ui_point* point)
{
    if (sensitive(list) && int_of(list, ATTR_HIGHLIGHT) == 0) {
        (void)_ui_attr_modify_int(list, ATTR_HIGHLIGHT, 1);
        redraw_frame_for(list, STATE_HOT);
    }
    (void)uiloop::_ui_help_notify(list, UI_HELP_ENTER);
    (void)_ui_html_pointer_event(list, UI_ACTION_ENTER, 0, 0);
    if (point == nullptr) {
        (void)_ui_attr_modify_int(list, ATTR_LAST_ENTERED_ITEM_ID, NO_ENTRY);
        (void)_ui_attr_modify_int(list, ATTR_LIST_HOT_HEADER, 1);
        (void)list_update(list, UPDATE_HEADER);
        return 0;
    }
    (void)motion(list, *point);
    // The links of rich labels are found by drawing them.
    for (int32_t action : {UI_ACTION_HTML_ENTER, UI_ACTION_HTML_EXIT, UI_ACTION_HTML_ACTIVATE,
                           UI_ACTION_HTML_R_BUTTON_ARM})
        if (_ui_krn_action_is_set(list, action) == 1) {
            (void)list_update(list, UPDATE_ITEMS);
            break;
        }
    return 0;
}

int leave(db_handle list, bool from_bar)
{
    if (!from_bar) {
        (void)uiloop::_ui_help_notify(list, UI_HELP_LEAVE);
        (void)_ui_html_pointer_event(list, UI_ACTION_EXIT, 0, 0);
        (void)_ui_attr_modify_int(list, ATTR_LIST_HOT_HEADER, 0);
    }
    if (sensitive(list) && int_of(list, ATTR_HIGHLIGHT) == 1) {
        (void)_ui_attr_modify_int(list, ATTR_HIGHLIGHT, 0);
        redraw_frame_for(list, STATE_HOT);
    }
    const bool due = int_of(list, ATTR_LAST_ENTERED_ITEM_ID) >= 0 && trigger_wanted(list);
    const int32_t was_hot = int_of(list, ATTR_LIST_HOT_ITEM);
    (void)_ui_attr_modify_int(list, ATTR_LAST_ENTERED_ITEM_ID, NO_ENTRY);
    (void)_ui_attr_modify_int(list, ATTR_LIST_HOT_ITEM, NO_ENTRY);
    help_for(list, NO_ENTRY);
    if (hot_change_shows(list, was_hot, int_of(list, ATTR_LIST_GROUP_MENU_HOT) != 0, due))
        (void)list_update(list, UPDATE_ITEMS);
    if (sensitive(list) && due)
        (void)list_fire_action(list, UI_ACTION_TRIGGER);
    return 0;
}

int focus_change(db_handle list, bool in)
{
    if (in) {
        (void)_ui_focus_in(list);
    } else {
        (void)uiloop::_ui_help_notify(list, UI_HELP_END);
        (void)_ui_focus_out(list);
    }
    if (db_is_key_handle(list) != 1)
        return 0;
    (void)list_update(list, UPDATE_ITEMS_TOO);
    redraw_frame_for(list, STATE_FOCUSED);
    gesture& g = pointer_gesture();
    if (!in && g.press_list == list && g.tracking) {
        g.tracking = false;
        g.select_due = false;
    }
    return 0;
}

bool action_wanted(db_handle list, int32_t action)
{
    return _ui_krn_action_is_set(list, action) == 1;
}

// The item or heading takes part in pointer selection.
bool entry_live(db_handle list, int32_t entry)
{
    if (is_group_reference(entry))
        return list_group_sensitive(list, group_of_reference(entry)) != 0;
    return list_item_selectable(list, entry) != 0;
}

// Arms the drag source: the pointer must leave the entry's cell (the
// whole List for no entry) before a drag starts.
void arm_drag(db_handle list, int32_t entry, ui_point point)
{
    (void)_ui_attr_modify_int(list, ATTR_LAST_ENTERED_ITEM_ID, entry);
    (void)_ui_attr_modify_int(list, ATTR_DRAG_ITEM_INDEX, entry);
    ui_rect cell{};
    const bool on_entry = entry != NO_ENTRY && list_entry_rect(list, entry, false, true, &cell) == 0;
    (void)uiplat::_ui_dnd_arm(list, point.x, point.y, on_entry ? &cell : nullptr);
}

// A first press: the selection work of the press, remembered for the
// release.
void single_press(db_handle list, gesture& g, uint32_t time, int32_t modifiers, ui_point point, int32_t entry,
                  bool on_marker)
{
    (void)_ui_attr_modify_int(list, ATTR_LIST_LAST_COLUMN, list_column_from_x(list, point.x, nullptr, nullptr));
    const bool drag_site = int_of(list, ATTR_VALID_DRAG_SITE) == 1;
    if (drag_site)
        arm_drag(list, entry, point);
    g.press_time = time;
    g.double_click = false;
    if (entry == NO_ENTRY) {
        // A browse List keeps its item: nothing to report.
        if (int_of(list, ATTR_SELECTION_POLICY) != UI_BROWSE_SELECT) {
            (void)list_select_item(list, NO_ENTRY, modifiers, true);
            g.select_due = g.tracking = true;
            g.toggle_state = 0;
        }
        g.press_time = 0;
        return;
    }
    if (is_group_reference(entry)) {
        if (on_marker || action_wanted(list, UI_ACTION_DISARM)) {
            (void)_ui_attr_modify_int(list, ATTR_LIST_GROUP_MENU_DOWN, 1);
            if (heading_button_drawn(list, group_of_reference(entry), STATE_PRESSED))
                (void)list_update(list, UPDATE_ITEMS);
            return;
        }
        if (!entry_live(list, entry))
            return;
        if (!drag_site || modifiers != 0) {
            g.toggle_state = list_select_group(list, group_of_reference(entry), modifiers, false);
            if (g.toggle_state != 0)
                (void)list_update(list, UPDATE_ITEMS);
        } else {
            (void)list_set_focus_entry(list, entry, true);
            g.toggle_state = 0;
        }
        g.tracking = g.select_due = true;
        return;
    }
    if (on_marker) {
        (void)list_check_box_click(list, entry, modifiers, true);
        g.select_due = true;
        return;
    }
    if (!entry_live(list, entry))
        return;
    if (drag_site) {
        g.toggle_state = list_item_selected(list, entry);
        if (g.toggle_state != 0 && modifiers == 0)
            (void)list_set_focus_entry(list, entry, true);
        else
            (void)list_select_item(list, entry, modifiers, true);
    } else {
        (void)list_select_item(list, entry, modifiers, true);
    }
    g.tracking = g.select_due = true;
}

int press(db_handle list, uint32_t time, int32_t modifiers, ui_point point)
{
    (void)uiloop::_ui_help_notify(list, UI_HELP_PRESS);
    if (!sensitive(list) || _ui_html_pointer_event(list, UI_ACTION_L_BUTTON_ARM, point.x, point.y) != 0)
        return 0;
    int32_t on_marker = 0;
    int32_t on_link = 0;
    const int32_t entry = list_entry_from_point(list, point, true, {.on_marker = &on_marker, .on_link = &on_link});
    gesture& g = pointer_gesture();
    if (entry != NO_ENTRY && on_link != 0 && action_wanted(list, UI_ACTION_LINK) && entry_live(list, entry)) {
        (void)list_fire_action(list, UI_ACTION_LINK);
    } else if (g.press_list == list && entry == g.press_entry && g.press_time != 0 &&
               _ui_is_double_click(g.press_time, g.press_point.x, g.press_point.y, time, point.x, point.y) == 1) {
        g.press_time = 0;
        g.double_click = true;
        if (is_group_reference(entry)) {
            if (entry_live(list, entry))
                (void)list_select_group(list, group_of_reference(entry), modifiers, true);
        } else if (entry != NO_ENTRY && entry_live(list, entry) && list_item_selected(list, entry) == 0) {
            (void)list_select_item(list, entry, modifiers, true);
        }
    } else {
        single_press(list, g, time, modifiers, point, entry, on_marker != 0);
    }
    g.press_point = point;
    g.press_entry = entry;
    g.press_list = list;
    g.press_modifiers = modifiers;
    if (action_wanted(list, UI_ACTION_ARM))
        (void)list_fire_action(list, UI_ACTION_ARM);
    return 0;
}

// A key: the List's own keys first or after the application's Key
// callbacks, as _KeyProcessOrder says; a key with Alt is the dialog's.
int key_down(db_handle list, int32_t time, int32_t key)
{
    (void)_ui_attr_modify_int(list, ATTR_LIST_KEY_TIME, time);
    const int32_t order = int_of(list, ATTR_KEY_PROCESS_ORDER);
    const bool alt = (key & MODIFIER_ALT) != 0;
    if (order == 0 && !alt) {
        const int32_t used = list_process_key(list, key, time, true, true, true);
        if (used != 0)
            return used;
    }
    if (action_wanted(list, UI_ACTION_KEY)) {
        (void)_ui_attr_modify_int(list, ATTR_KEY_PRESSED, key);
        (void)_ui_attr_modify_int(list, ATTR_LAST_KEY_PRESSED, key);
        (void)list_fire_action(list, UI_ACTION_KEY);
        return 1;
    }
    return order == 1 && !alt ? list_process_key(list, key, time, true, true, true) : 0;
}

void report_selection(db_handle list)
{
    (void)list_sync_selected_names(list);
    (void)list_fire_action(list, FIRE_DELAYED_CLOSING);
}

// The release of a selection gesture reports what the press began; a
// press that only moved the focus onto a selected item of a drag site
// selects it now that no drag followed.
void end_tracking(db_handle list, gesture& g)
{
    g.tracking = false;
    list_stop_auto_scroll(g);
    if (!g.select_due)
        return;
    g.select_due = false;
    const bool group = is_group_reference(g.press_entry);
    if (int_of(list, ATTR_VALID_DRAG_SITE) != 1 || g.press_modifiers != 0) {
        if (!group || g.toggle_state != 0)
            report_selection(list);
    } else if (g.toggle_state == 0) {
        report_selection(list);
    } else if (!group) {
        (void)list_select_item(list, g.press_entry, g.press_modifiers, true);
        report_selection(list);
    } else {
        g.toggle_state = list_select_group(list, group_of_reference(g.press_entry), g.press_modifiers, false);
        if (g.toggle_state != 0) {
            (void)list_update(list, UPDATE_ITEMS);
            report_selection(list);
        }
    }
    g.toggle_state = 0;
}

int release(db_handle list, bool lost_grab)
{
    if (!sensitive(list))
        return 0;
    gesture& g = pointer_gesture();
    if (!lost_grab) {
        (void)uiplat::_ui_dnd_arm(DB_HANDLE_ERROR, 0, 0, nullptr);
        if (g.press_list == list && g.double_click) {
            if (is_group_reference(g.press_entry)) {
                (void)_ui_attr_modify_int(list, ATTR_LIST_GROUP_MENU_DOWN, 0);
                if (action_wanted(list, UI_ACTION_GROUP_ACTIVATE))
                    (void)list_fire_action(list, UI_ACTION_GROUP_ACTIVATE);
                else
                    (void)list_toggle_group(list, group_of_reference(g.press_entry));
            } else if (g.press_entry != NO_ENTRY && list_item_selectable(list, g.press_entry) != 0) {
                (void)list_sync_selected_names(list);
                (void)list_fire_action(list, UI_ACTION_ACTIVATE);
            }
            g.double_click = false;
            if (action_wanted(list, UI_ACTION_DISARM))
                (void)list_fire_action(list, UI_ACTION_DISARM);
            return 0;
        }
    }
    if (g.tracking)
        end_tracking(list, g);
    else if (is_group_reference(g.press_entry) && int_of(list, ATTR_LIST_GROUP_MENU_DOWN) == 1) {
        (void)_ui_attr_modify_int(list, ATTR_LIST_GROUP_MENU_DOWN, 0);
        (void)list_toggle_group(list, group_of_reference(g.press_entry));
    }
    g.double_click = false;
    if (action_wanted(list, UI_ACTION_DISARM))
        (void)list_fire_action(list, UI_ACTION_DISARM);
    return 0;
}

// One auto-scroll step: the pointer outside the items moves the focus as
// Shift with an arrow (or End) does, every 50 ms for as long as the focus
// keeps moving; the release reports the selection.
constexpr int32_t AUTO_SCROLL_MS = 50;

int auto_scroll_expired(intptr_t list, intptr_t)
{
    // The timer ends with this tick; a step that moves starts the next.
    list_pointer_gesture().auto_scroll = nullptr;
    (void)list_dispatch_event(static_cast<db_handle>(list), EVENT_AUTO_SCROLL, 0, 0, nullptr);
    return 0;
}

int auto_scroll_step(db_handle list)
{
    gesture& g = pointer_gesture();
    list_stop_auto_scroll(g);
    const int32_t focus = int_of(list, ATTR_FOCUS_ITEM);
    (void)list_process_key(list, g.auto_scroll_key, 0, true, false, true);
    if (db_is_key_handle(list) == 1 && int_of(list, ATTR_FOCUS_ITEM) != focus) {
        g.auto_scroll = _ui_timer_start(AUTO_SCROLL_MS, auto_scroll_expired, static_cast<intptr_t>(list), 0);
        g.auto_scroll_list = g.auto_scroll != nullptr ? list : DB_HANDLE_ERROR;
    }
    return 0;
}

// The pointer moving with the button down: a drag of a drag site starts,
// over the entries the selection follows, outside them auto-scrolling runs.
int track(db_handle list, ui_point point)
{
    gesture& g = pointer_gesture();
    if (g.press_entry == NO_ENTRY)
        return 0;
    list_stop_auto_scroll(g);
    if (uiplat::_ui_dnd_check_start(list, point.x, point.y) == 0) {
        g.double_click = g.tracking = g.select_due = false;
        return 0;
    }
    if (int_of(list, ATTR_VALID_DRAG_SITE) == 1)
        return 0;
    int32_t where = 0;
    const int32_t entry = list_entry_from_point(list, point, true, {.where = &where});
    if (entry != NO_ENTRY) {
        (void)list_select_following_pointer(list, entry, true);
        return 0;
    }
    if (where == 0)
        return 0;
    g.auto_scroll_key = ((where | 0x100) << 16);
    return auto_scroll_step(list);
}

int motion(db_handle list, ui_point point)
{
    const gesture& g = pointer_gesture();
    return g.tracking && g.press_list == list ? track(list, point) : hover(list, point);
}

// A drag of the List's items begins: the press's selection is reported
// now, the dragged item toggled in when the press left it out.
int drag_begins(db_handle list)
{
    gesture& g = pointer_gesture();
    list_stop_auto_scroll(g);
    if (g.select_due) {
        g.select_due = false;
        const int32_t dragged = int_of(list, ATTR_DRAG_ITEM_INDEX);
        const bool item_pressed = g.press_entry != NO_ENTRY && !is_group_reference(g.press_entry);
        if (item_pressed && dragged >= 0 && !is_group_reference(dragged) && list_item_selected(list, dragged) == 0) {
            (void)list_select_item(list, dragged, MODIFIER_CTRL, true);
            g.toggle_state = 0;
            (void)list_sync_selected_names(list);
            (void)list_fire_action(list, FIRE_SELECT_NO_COLUMN);
        } else if (g.toggle_state == 0 || g.press_modifiers != 0) {
            (void)list_sync_selected_names(list);
            (void)list_fire_action(list, FIRE_SELECT_NO_COLUMN);
        }
    }
    g.double_click = g.tracking = false;
    g.toggle_state = 0;
    return 0;
}

// The right button on a heading: a group with a menu of its own leaves it
// to the kernel's popup; otherwise the standard group menu pops up at the
// pointer, after the heading took the focus or, with SelectOnRMB, after
// the group's items were selected and reported.
int right_press_on_heading(db_handle list, int32_t group)
{
    db_handle own = DB_HANDLE_ERROR;
    list_group_info(list, group, {.popup_menu = &own});
    if (own != DB_HANDLE_ERROR && _ui_dialog_accepts_input(list) == 1)
        return 0;
    const db_handle menu = list_group_popup_menu(list, group);
    if (menu == DB_HANDLE_ERROR)
        return 0;
    if (int_of(list, ATTR_SELECT_ON_RMB) != 1) {
        (void)list_set_focus_entry(list, group_reference(group), true);
    } else if (list_group_sensitive(list, group) != 0 && list_select_group(list, group, 0, false) != 0) {
        (void)list_update(list, 1);
        (void)list_sync_selected_names(list);
        (void)list_fire_action(list, FIRE_SELECT_OPEN);
    }
    (void)_ui_krn_popup_menu_default(list, menu);
    return 0;
}

// The right button: with SelectOnRMB an unselected item is selected and
// reported at once before the List's popup menu shows, otherwise the item
// only takes the focus; a selection gesture in progress ends.
int right_press(db_handle list, ui_point point)
{
    (void)uiloop::_ui_help_notify(list, UI_HELP_PRESS);
    if (!sensitive(list) || _ui_html_pointer_event(list, UI_ACTION_R_BUTTON_ARM, point.x, point.y) != 0)
        return 0;
    const int32_t entry = list_entry_from_point(list, point, true, {});
    (void)_ui_attr_modify_int(list, ATTR_LAST_ENTERED_ITEM_ID, entry);
    if (entry != NO_ENTRY && is_group_reference(entry))
        return right_press_on_heading(list, group_of_reference(entry));
    if (entry == NO_ENTRY || list_item_selectable(list, entry) == 0)
        return 0;
    gesture& g = pointer_gesture();
    if ((g.press_list != list || !g.tracking) && _ui_krn_get_popup_menu(list) != DB_HANDLE_ERROR) {
        if (int_of(list, ATTR_SELECT_ON_RMB) == 1 && list_item_selected(list, entry) == 0) {
            (void)list_select_item(list, entry, 0, true);
            (void)list_sync_selected_names(list);
            (void)list_fire_action(list, FIRE_SELECT_OPEN);
        } else {
            (void)list_set_focus_entry(list, entry, true);
        }
    }
    g.tracking = false;
    list_stop_auto_scroll(g);
    return 0;
}

bool stop_pending_select(db_handle list)
{
    return comp::stop_pending_select(list, ATTR_LIST_SELECT_TIMER);
}

} // namespace

list_gesture& list_pointer_gesture()
{
    static list_gesture record;
    return record;
}

void list_stop_auto_scroll(list_gesture& gesture)
{
    if (gesture.auto_scroll != nullptr)
        (void)_ui_timer_kill(gesture.auto_scroll);
    gesture.auto_scroll = nullptr;
    gesture.auto_scroll_list = DB_HANDLE_ERROR;
}

int list_fire_action(db_handle list, int32_t code)
{
    switch (code) {
    case FIRE_SELECT_CLOSING:
    case FIRE_SELECT_OPEN:
    case FIRE_SELECT_NO_COLUMN:
        if (code == FIRE_SELECT_NO_COLUMN)
            (void)_ui_attr_modify_int(list, ATTR_LIST_LAST_COLUMN, -1);
        (void)_ui_attr_modify_int(list, ATTR_CLOSING, code == FIRE_SELECT_CLOSING ? 1 : 0);
        code = UI_ACTION_SELECT;
        [[fallthrough]];
    case FIRE_PENDING:
    case UI_ACTION_SELECT:
        if (stop_pending_select(list) || code == UI_ACTION_SELECT)
            return comp::fire_own_select(list);
        return 0;
    case FIRE_DELAYED_CLOSING:
    case FIRE_DELAYED_OPEN:
    case FIRE_DELAYED_NO_COLUMN: {
        if (code == FIRE_DELAYED_NO_COLUMN)
            (void)_ui_attr_modify_int(list, ATTR_LIST_LAST_COLUMN, -1);
        (void)_ui_attr_modify_int(list, ATTR_CLOSING, code == FIRE_DELAYED_CLOSING ? 1 : 0);
        return comp::fire_select_after_delay(list, ATTR_LIST_SELECT_TIMER);
    }
    default:
        (void)list_fire_action(list, FIRE_PENDING);
        return _ui_krn_fire_action(list, code);
    }
}

int list_dispatch_event(db_handle list, int32_t event, int32_t time, int32_t modifiers, const void* data)
{
    if (db_is_key_handle(list) != 1)
        return 0;
    const auto* point = static_cast<const ui_point*>(data);
    switch (event) {
    case EVENT_MOTION:
        return point != nullptr ? motion(list, *point) : 0;
    case EVENT_AUTO_SCROLL:
        return auto_scroll_step(list);
    case EVENT_RIGHT_PRESS:
        return point != nullptr ? right_press(list, *point) : 0;
    case EVENT_DRAG_BEGINS:
        return drag_begins(list);
    case EVENT_ENTER:
        return enter(list, point);
    case EVENT_LEAVE:
        return leave(list, reinterpret_cast<intptr_t>(data) == 1);
    case EVENT_FOCUS_IN:
    case EVENT_FOCUS_OUT:
        return focus_change(list, event == EVENT_FOCUS_IN);
    case EVENT_PRESS:
        return point != nullptr ? press(list, static_cast<uint32_t>(time), modifiers, *point) : 0;
    case EVENT_KEY:
        return key_down(list, time, modifiers);
    case EVENT_RELEASE:
    case EVENT_GRAB_REMOVED:
        return release(list, event == EVENT_GRAB_REMOVED);
    case EVENT_SELECT_DUE:
        return list_fire_action(list, FIRE_PENDING);
    case EVENT_FOCUS_ACTION:
        if (sensitive(list) && _ui_krn_action_is_set(list, UI_ACTION_FOCUS) == 1)
            (void)list_fire_action(list, UI_ACTION_FOCUS);
        return 0;
    case EVENT_HORIZONTAL_BAR:
        return list_hscroll_by_key(list, 0, 0, static_cast<int32_t>(reinterpret_cast<intptr_t>(data)), true);
    case EVENT_VERTICAL_BAR:
        return list_scroll_vertically(list, 0, 0, static_cast<int32_t>(reinterpret_cast<intptr_t>(data)), true);
    case EVENT_COLUMN_WIDTH:
        return list_set_column_stop(list, modifiers, static_cast<int32_t>(reinterpret_cast<intptr_t>(data)), false,
                                    true);
    case EVENT_HEADER_HOVER:
        return point != nullptr ? list_header_hover(list, *point) : 0;
    case EVENT_HEADER_PRESS:
        return point != nullptr ? list_header_press(list, static_cast<uint32_t>(time), point) : 0;
    case EVENT_HEADER_DRAG:
        return point != nullptr ? list_header_drag(list, *point) : 0;
    case EVENT_HEADER_RELEASE:
        return point != nullptr ? list_header_release(list, *point) : 0;
    case EVENT_HEADER_CANCEL:
        return list_header_cancel(list);
    default:
        return 0;
    }
}

void list_forget_list_gesture(db_handle list)
{
    gesture& g = pointer_gesture();
    if (g.auto_scroll_list == list)
        list_stop_auto_scroll(g);
    if (g.press_list == list) {
        list_stop_auto_scroll(g);
        g = gesture{};
    }
    comp::forget_selects(list, ATTR_LIST_SELECT_TIMER);
}

} // namespace list
