// This module implements the input steps the pressable label-like kinds
// (PushButton, CheckButton) share: the double-click memory of every
// button, firing an action that has callbacks (or a command), the keys
// that press a button, Key actions with Tab's focus move, a view's redraw,
// and a menu item's highlight, navigation keys and command sound.
#include <cstring>

#include "ui/components/buttons/internal/button_internal.h"
#include "ui/components/buttons/internal/checkbtn_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_queue.h"
#include "ui/style/style.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_settings.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_keyproc.h"

namespace btn {

namespace {

constexpr int32_t KEY_SPACE = 32;
constexpr uint32_t MODIFIERS = 0x0F000000u;
constexpr int32_t SOUND_MENU_COMMAND = 2;
constexpr int32_t OP_GET_COMP_SCREEN_RECT = 2348;
constexpr int32_t FLYOUT_SPLIT_FLAG = 0x80;

// The last button armed, when, and whether that Arm made a double click.
struct click_memory {
    db_handle button = DB_HANDLE_ERROR;
    uint32_t time = 0;
    bool doubled = false;
};

click_memory& clicks()
{
    static click_memory s_clicks;
    return s_clicks;
}

} // namespace

void note_arm(db_handle button, int32_t time)
{
    click_memory& memory = clicks();
    const auto now = static_cast<uint32_t>(time);
    if (memory.button == button && memory.time != 0 && now >= memory.time &&
        now - memory.time < static_cast<uint32_t>(_ui_get_double_click_time())) {
        memory.doubled = true;
        // A third click starts afresh.
        memory.time = 0;
        return;
    }
    memory.button = button;
    memory.time = now;
    memory.doubled = false;
}

bool double_clicked(db_handle button)
{
    return clicks().button == button && clicks().doubled;
}

void fire_when_set(db_handle component, int32_t action)
{
    if (_ui_krn_action_is_set(component, action) == 1)
        (void)_ui_krn_fire_action(component, action);
}

void fire_when_wanted(db_handle component, int32_t action)
{
    if (_ui_krn_action_or_command_is_set(component, action) == 1)
        (void)_ui_krn_fire_action(component, action);
}

bool input_blocked(db_handle component)
{
    return int_or(component, ATTR_USER_INPUT, 0) != 0;
}

bool takes_input(db_handle component)
{
    return flag(component, ATTR_SENSITIVE) && !input_blocked(component);
}

bool in_popup_or_menu(db_handle component)
{
    db_handle menu = DB_HANDLE_ERROR;
    return _ui_krn_in_popup(component) == 1 || _ui_krn_in_menu(component, &menu) == 1;
}

bool trigger_key(db_handle component, int32_t key)
{
    const int32_t number = (key >> 16) & 0xFF;
    return number == KEY_SPACE || (number == KEY_ENTER && in_popup_or_menu(component));
}

bool accelerator_takes(db_handle component, int32_t key)
{
    return (static_cast<uint32_t>(key) & MODIFIERS) != 0 && _ui_key_is_shortcut(key) != 0 &&
           _ui_krn_has_accelerator(component, key) == 1;
}

int key_action(db_handle component, int32_t key)
{
    const int32_t number = (key >> 16) & 0xFF;
    if (number == KEY_SPACE)
        return 1;
    if (int_or(component, ATTR_KEYBOARD_INPUT, 0) != 0 && _ui_krn_action_is_set(component, UI_ACTION_KEY) == 1) {
        (void)_ui_attr_modify_int(component, ATTR_KEY_PRESSED, key);
        (void)_ui_attr_modify_int(component, ATTR_LAST_KEY_PRESSED, key);
        (void)_ui_krn_fire_action(component, UI_ACTION_KEY);
        return 1;
    }
    if (number == KEY_TAB) {
        (void)_ui_focus_process_key(component, key);
        (void)_ui_help_notify(component, HELP_PRESS);
        return 1;
    }
    return 0;
}

void redraw_now(db_handle component, ui_view* view)
{
    _ui_view_invalidate(view, nullptr);
    (void)_ui_krn_redraw_overlapping(component, nullptr);
}

void set_highlight(db_handle component, int32_t value)
{
    if (int_or(component, ATTR_HIGHLIGHT, 0) != (value != 0 ? 1 : 0))
        (void)_ui_krn_class_modify(component, ATTR_HIGHLIGHT, reinterpret_cast<const void*>(intptr_t{value != 0}), 1);
}

void highlight_changed(db_handle component)
{
    const bool on = flag(component, ATTR_HIGHLIGHT);
    (void)_ui_help_notify(component, on ? HELP_ENTER : HELP_LEAVE);
    const int32_t action = on ? UI_ACTION_ENTER : UI_ACTION_EXIT;
    if (_ui_krn_action_is_set(component, action) == 1 && _ui_dialog_accepts_input(component) == 1)
        (void)_ui_krn_push_action_simple(component, action);
}

int menu_item_keypress(db_handle component, const ui_attr_slot* slots)
{
    const auto key = static_cast<int32_t>(slots[0]);
    auto* out = out_arg<int32_t>(slots[1]);
    const int32_t number = (key >> 16) & 0xFF;
    if (number == KEY_LEFT || number == KEY_RIGHT || number == KEY_ENTER) {
        if (out != nullptr)
            *out = 1;
        return 0;
    }
    if (number != KEY_UP && number != KEY_DOWN)
        return 0;
    int32_t value = flag(component, ATTR_HIGHLIGHT) ? 0 : 1;
    // An item that cannot be chosen stays unlit where its look would not
    // show the difference.
    const int32_t style = int_or(component, ATTR_STYLE_ID, 0);
    if (value != 0 && !flag(component, ATTR_SENSITIVE) &&
        _ui_style_states_differ(style, PART_MENU_BUTTON, STATE_DISABLED, PART_MENU_BUTTON, STATE_SELECTED) == 0)
        value = 0;
    set_highlight(component, value);
    if (out != nullptr)
        *out = flag(component, ATTR_HIGHLIGHT) ? 1 : 0;
    return 0;
}

void menu_item_chosen(db_handle component, const ui_rect* item)
{
    db_handle menu = DB_HANDLE_ERROR;
    if (_ui_krn_in_menu(component, &menu) != 1 || !is_realized(component))
        return;
    ui_rect screen{};
    ui_attr_slot slots[] = {reinterpret_cast<intptr_t>(&screen), 0};
    // The menu keeps the record of its _Rectangle (four integers) itself.
    auto* record = static_cast<int32_t*>(ptr_or_null(menu, ATTR_RECTANGLE));
    if (record != nullptr && _ui_krn_class_do_operation(component, OP_GET_COMP_SCREEN_RECT, slots) != -1) {
        if (item != nullptr)
            screen = {screen.x + item->x, screen.y + item->y, item->width, item->height};
        record[0] = screen.x;
        record[1] = screen.y;
        record[2] = screen.width;
        record[3] = screen.height;
    }
    (void)_ui_play_sound(SOUND_MENU_COMMAND);
}

bool answers_overlay_plane(const ui_attr_slot* slots)
{
    if (static_cast<int32_t>(slots[0]) != ATTR_OVERLAY_PLANE)
        return false;
    if (auto* out = out_arg<int32_t>(slots[1]))
        *out = 0;
    return true;
}

int button_post_modify(db_handle component, int32_t attribute, FollowFn* follow, FitFn* fit, bool* handled)
{
    *handled = true;
    switch (attribute) {
    case ATTR_BITMAP:
        if (is_managed(component))
            fit(component);
        if (shown_and_sensitive(component) && is_realized(component))
            follow(component, true);
        return 0;
    case ATTR_LABEL:
    case ATTR_BUTTON_ALIGNMENT:
        checkbtn_set_mnemonic(component, 1);
        [[fallthrough]];
    case ATTR_STYLE_AWARE:
    case ATTR_TOKEN_START:
    case ATTR_TOKEN_END:
    case ATTR_SYMBOL_IMAGES:
    case ATTR_FONT_NAME:
    case ATTR_FONT_STYLE:
    case ATTR_FONT_SIZE:
    case ATTR_FONT_CLASS:
        if (is_managed(component))
            fit(component);
        return 0;
    case ATTR_VISIBLE:
        if (!flag(component, ATTR_VISIBLE))
            follow(component, false);
        else if (flag(component, ATTR_SENSITIVE) && is_realized(component))
            follow(component, true);
        [[fallthrough]];
    case ATTR_MAPPED:
        return is_managed(component) && _ui_visible_post_modify(component, attribute) == -1 ? -1 : 0;
    case ATTR_SENSITIVE:
        if (!flag(component, ATTR_SENSITIVE)) {
            follow(component, false);
            set_highlight(component, 0);
        } else if (flag(component, ATTR_VISIBLE) && is_realized(component)) {
            follow(component, true);
        }
        return 0;
    case ATTR_HIGHLIGHT:
        highlight_changed(component);
        return 0;
    case ATTR_ACCELERATOR_CODE:
        add_accelerator(component);
        return 0;
    default:
        *handled = false;
        return 0;
    }
}

bool in_flyout_tool_bar(db_handle button)
{
    const db_handle parent = _ui_krn_get_db_parent(button);
    if (parent == DB_HANDLE_ERROR || krn_get_class_id(parent) != KRN_CLASS_TOOL_BAR ||
        _ui_krn_is_sub_component(parent) == 1)
        return false;
    const db_handle holder = _ui_krn_get_db_parent(parent);
    return holder != DB_HANDLE_ERROR && krn_get_class_id(holder) == KRN_CLASS_FLY_OUT_BUTTON;
}

void hand_state_to_flyout(db_handle button, int32_t part, int32_t state)
{
    if (part != PART_SPLIT_BUTTON && part != PART_SPLIT_TOOL_BUTTON)
        return;
    const db_handle tool_bar = _ui_krn_get_db_parent(button);
    const char* shown = tool_bar != DB_HANDLE_ERROR ? text_or_null(tool_bar, ATTR_ITEM_VISIBLE) : nullptr;
    const char* name = db_key_name(button);
    if (shown == nullptr || name == nullptr || std::strcmp(shown, name) != 0)
        return;
    const db_handle flyout = _ui_krn_get_db_parent(tool_bar);
    const int32_t flags = part == PART_SPLIT_BUTTON ? state + FLYOUT_SPLIT_FLAG : state;
    if (flyout != DB_HANDLE_ERROR && krn_get_class_id(flyout) == KRN_CLASS_FLY_OUT_BUTTON)
        (void)_ui_krn_class_modify(flyout, ATTR_DISPLAY_FLAGS, db_int_data(flags), 1);
}

bool in_menu(db_handle component, db_handle* menu)
{
    db_handle found = DB_HANDLE_ERROR;
    const bool inside = _ui_krn_in_menu(component, &found) == 1;
    if (menu != nullptr)
        *menu = inside ? found : DB_HANDLE_ERROR;
    return inside;
}

void move_pointer_onto(db_handle component, int32_t flag_value)
{
    ui_attr_slot arguments[] = {NO_POSITION, NO_POSITION, flag_value};
    (void)_ui_krn_class_do_operation(component, OP_MOVE_CURSOR, arguments);
}

bool replay_crossing(db_handle component, int32_t action, int32_t flag_value)
{
    if (action == UI_ACTION_ENTER) {
        (void)_ui_krn_display_component(component);
        move_pointer_onto(component, flag_value);
        (void)_ui_help_notify(component, HELP_ENTER);
        return true;
    }
    if (action == UI_ACTION_EXIT) {
        (void)_ui_help_notify(component, HELP_LEAVE);
        return true;
    }
    return false;
}

void apply_opaque(db_handle component, ui_view* view)
{
    const int32_t background = int_or(component, ATTR_BACKGROUND, COLOR_NONE);
    const bool clear = background == COLOR_NONE || (background & 0x03000000) == 0x03000000;
    _ui_view_set_opaque(view, clear ? 0 : 1);
}

int notify_button_view(db_handle component, int32_t attribute, RedrawsFn* redraws)
{
    ui_view* view = btn_view_of(component);
    if (view == nullptr)
        return 0;
    switch (attribute) {
    case ATTR_VISIBLE:
        comp::apply_visible(component, view);
        return 0;
    case ATTR_SENSITIVE:
        btn_apply_cursor(component, view);
        redraw_now(component, view);
        return 0;
    case ATTR_HIGHLIGHT:
        if (flag(component, ATTR_HIGHLIGHT))
            _ui_view_set_caret(view, nullptr, nullptr);
        redraw_now(component, view);
        return 0;
    case ATTR_OVERLAY_PLANE:
    case ATTR_BACKGROUND:
        if (flag(component, ATTR_OVERLAY_PLANE))
            apply_opaque(component, view);
        redraw_now(component, view);
        return 0;
    case ATTR_CURSOR:
        btn_apply_cursor(component, view);
        return 0;
    case ATTR_MOUSE_INPUT:
        comp::apply_mouse_input(component, view);
        return 0;
    default:
        if (redraws(attribute))
            redraw_now(component, view);
        return 0;
    }
}

void register_html_trail_values(int32_t class_id)
{
    static const int32_t values[] = {ATTR_HTML_ID, ATTR_HTML_ACTION};
    for (int32_t action : HTML_TRAIL_ACTIONS)
        (void)_ui_krn_trail_register_class_action(class_id, action, 2, values);
}

} // namespace btn
