// This module implements the dialog's window commands: the system command
// that title-bar presses, the system menu's entries and the Menu key run
// (move the frame, open the system menu, close, minimize, maximize,
// restore, help) with its double-click rule, and the opening of the system
// menu under the title bar: the frame window's own menu (the platform
// layer's popup) when the frame has one, else the toolkit's.
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/dialogs/dlg_dialog.h"
#include "ui/dialogs/internal/dlg_ids.h"
#include "ui/dialogs/internal/dlg_support.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_settings.h"
#include "ui/platform/plat_timer.h"
#include "ui/platform/plat_view.h"
#include "ui/platform/plat_wnd.h"

namespace {

// Sources: what triggered a command.
enum : int32_t {
    SOURCE_LEFT_PRESS = 13,
    SOURCE_RIGHT_PRESS = 21,
    SOURCE_ACTIVATION = 4,
    SOURCE_KEYBOARD = 34,
};

// Event kinds the platform's system menu is opened with.
constexpr int32_t MENU_FROM_KEYBOARD = 19;
constexpr int32_t MENU_FROM_RIGHT_PRESS = 12;

// The last press's command and time, shared by every dialog: 0 and 0
// when cleared.
struct press_memory {
    int32_t code;
    uint32_t time;
};
press_memory s_last_press = {0, 0};

uint32_t cmd_now()
{
    ui_time_value now{};
    (void)_ui_timer_get_time(&now);
    return static_cast<uint32_t>(now.seconds) * 1000u + static_cast<uint32_t>(now.microseconds / 1000);
}

// The remembered press of the code lies within the double-click time.
bool cmd_double_press(int32_t code, uint32_t now)
{
    return s_last_press.code == code && s_last_press.time != 0 && now >= s_last_press.time &&
           now - s_last_press.time < static_cast<uint32_t>(_ui_get_double_click_time());
}

bool cmd_own_frame(db_handle dialog)
{
    return !dlg_live(dlg_handle(dialog, DLG_ATTR_DOCKED_PARENT)) && dlg_ptr(dialog, DLG_ATTR_CONTAINER) == nullptr;
}

void cmd_end_grab()
{
    if (ui_window* captured = _ui_window_get_capture())
        (void)_ui_window_set_capture(captured, 0);
    _ui_view_grab(nullptr, 0);
}

// The screen rectangle of the system-function component in the slot, when
// it has a screen position.
bool cmd_function_rect(db_handle dialog, int32_t slot, ui_rect* rect)
{
    const db_handle* functions = nullptr;
    if (_ui_attr_retrieve(dialog, DLG_ATTR_SYSTEM_FUNCTIONS, &functions) <= slot || functions == nullptr)
        return false;
    const db_handle component = functions[slot];
    if (!dlg_live(component))
        return false;
    int32_t x = 0;
    int32_t y = 0;
    if (_ui_component_screen_position(component, &x, &y) != 1)
        return false;
    *rect = ui_rect{x, y, dlg_int(component, DLG_ATTR_WIDTH, 0), dlg_int(component, DLG_ATTR_HEIGHT, 0)};
    return true;
}

// A rectangle reaching past the monitor's right or bottom edge loses the
// excess; one starting left of or above it starts at its edge.
ui_rect cmd_clip_to_monitor(db_handle dialog, ui_rect rect)
{
    ui_rect monitor{};
    (void)_ui_monitor_of_component(dialog, &rect, &monitor, nullptr, nullptr, nullptr);
    if (rect.x < monitor.x) {
        rect.width -= monitor.x - rect.x;
        rect.x = monitor.x;
    }
    if (rect.y < monitor.y) {
        rect.height -= monitor.y - rect.y;
        rect.y = monitor.y;
    }
    if (rect.x + rect.width > monitor.x + monitor.width)
        rect.width = monitor.x + monitor.width - rect.x;
    if (rect.y + rect.height > monitor.y + monitor.height)
        rect.height = monitor.y + monitor.height - rect.y;
    return rect;
}

// Opens the frame's own system menu, or asks for the toolkit's.
void cmd_open_menu(db_handle dialog, ui_window* window, const ui_rect* placement, int32_t source)
{
    if (window->flags & UI_WINDOW_SYSTEM_MENU) {
        const int32_t kind = source == SOURCE_KEYBOARD ? MENU_FROM_KEYBOARD : MENU_FROM_RIGHT_PRESS;
        _ui_window_show_system_menu(window, placement, kind);
        return;
    }
    (void)_ui_dialog_open_system_menu(dialog, placement, source == SOURCE_KEYBOARD ? 1 : 0);
}

// The native level of the command, on the dialog's frame window.
int cmd_run(db_handle dialog, ui_window* window, int32_t code, int32_t source)
{
    switch (code) {
    case UI_SYSTEM_COMMAND_MENU:
        if (source != SOURCE_RIGHT_PRESS) {
            cmd_end_grab();
            if (_ui_dialog_has_system_menu(dialog) == 0)
                return 0;
            const uint32_t now = cmd_now();
            if (source == SOURCE_LEFT_PRESS && cmd_double_press(UI_SYSTEM_COMMAND_MENU, now)) {
                s_last_press = {0, 0};
                return _ui_dialog_system_command(dialog, UI_SYSTEM_COMMAND_CLOSE, source);
            }
            s_last_press = {source == SOURCE_LEFT_PRESS ? UI_SYSTEM_COMMAND_MENU : 0, now};
            const ui_rect placement = cmd_clip_to_monitor(dialog, _ui_dialog_system_menu_placement(dialog));
            cmd_open_menu(dialog, window, &placement, source);
            return 0;
        }
        [[fallthrough]];
    case UI_SYSTEM_COMMAND_TITLE_BAR:
    case UI_SYSTEM_COMMAND_TITLE:
    case UI_SYSTEM_COMMAND_MAXIMIZED_TITLE_BAR: {
        cmd_end_grab();
        if (source == SOURCE_RIGHT_PRESS) {
            if (_ui_dialog_has_system_menu(dialog) != 0)
                cmd_open_menu(dialog, window, nullptr, source);
            return 0;
        }
        if (dlg_int(dialog, DLG_ATTR_FULL_SCREEN, 0) != 0)
            return 0;
        const uint32_t now = cmd_now();
        if (dlg_int(dialog, DLG_ATTR_MAXIMIZE_BUTTON, 0) != 0 && cmd_double_press(code, now)) {
            s_last_press = {0, 0};
            const int32_t zoom = dlg_int(dialog, DLG_ATTR_MAXIMIZED, 0) != 0 ? UI_SYSTEM_COMMAND_RESTORE
                                                                             : UI_SYSTEM_COMMAND_MAXIMIZE;
            return _ui_dialog_system_command(dialog, zoom, SOURCE_ACTIVATION);
        }
        s_last_press = {code, now};
        _ui_window_begin_move_size(window, 0);
        return 0;
    }
    case UI_SYSTEM_COMMAND_CLOSE:
        return _ui_dialog_CB(dialog, UI_ACTION_CLOSE);
    case UI_SYSTEM_COMMAND_MINIMIZE:
        _ui_window_set_minimized(window, 1);
        return 0;
    case UI_SYSTEM_COMMAND_MAXIMIZE:
        if (dlg_int(dialog, DLG_ATTR_FULL_SCREEN, 0) == 0)
            _ui_window_set_maximized(window, 1);
        return 0;
    case UI_SYSTEM_COMMAND_HELP:
        return _ui_dialog_CB(dialog, UI_ACTION_HELP);
    case UI_SYSTEM_COMMAND_RESTORE:
        if (dlg_int(dialog, DLG_ATTR_FULL_SCREEN, 0) != 0)
            (void)_ui_krn_modify(dialog, DLG_ATTR_FULL_SCREEN, 0);
        else
            _ui_window_set_maximized(window, 0);
        return 0;
    default:
        return 0;
    }
}

// Codes that act on the frame window itself.
bool cmd_needs_own_frame(int32_t code)
{
    return (code >= 1 && code <= 3) || (code >= 5 && code <= 7) || (code >= 10 && code <= 12) || code == 33 ||
           code == 38 || code == 43;
}

} // namespace

int _ui_dialog_has_system_menu(db_handle dialog)
{
    return dlg_int(dialog, DLG_ATTR_SYSTEM_MENU_BUTTON, 0) != 0 || dlg_int(dialog, DLG_ATTR_MINIMIZE_BUTTON, 0) != 0 ||
                   dlg_int(dialog, DLG_ATTR_MAXIMIZE_BUTTON, 0) != 0 || dlg_int(dialog, DLG_ATTR_CLOSE_BUTTON, 0) == 1
               ? 1
               : 0;
}

ui_rect _ui_dialog_system_menu_placement(db_handle dialog)
{
    ui_rect rect{};
    if (cmd_function_rect(dialog, UI_SYSTEM_COMMAND_TITLE_BAR, &rect) ||
        cmd_function_rect(dialog, UI_SYSTEM_COMMAND_MENU, &rect))
        return rect;
    return ui_rect{dlg_int(dialog, DLG_ATTR_X_POS, 0), dlg_int(dialog, DLG_ATTR_Y_POS, 0), 0, 0};
}

int _ui_dialog_system_command(db_handle dialog, int32_t code, int32_t source)
{
    if (code == 0 || _ui_krn_is_realized(dialog) != 1)
        return 0;
    if (cmd_needs_own_frame(code) && !cmd_own_frame(dialog))
        return 0;
    ui_window* window = _ui_dialog_window(dialog);
    if (window == nullptr) {
        // Without a frame window only the commands that need none act.
        if (code == UI_SYSTEM_COMMAND_CLOSE)
            return _ui_dialog_CB(dialog, UI_ACTION_CLOSE);
        if (code == UI_SYSTEM_COMMAND_HELP)
            return _ui_dialog_CB(dialog, UI_ACTION_HELP);
        return 0;
    }
    (void)cmd_run(dialog, window, code, source);
    return 0;
}

void _ui_dialog_forget_system_press()
{
    s_last_press = {0, 0};
}
