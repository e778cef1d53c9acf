// This module implements the MZRWindow's hold on the native windows the
// embedded library makes inside its inner area. When the native-input
// switch is on, each such window gets the MZRWindow's own procedure, which
// turns the pointer messages it receives into the window's button and
// motion actions (with the capture held from a press to the release, as
// the library's windows expect), touch and gestures into their emulation,
// and hands every other message to the procedure the window had. The
// two switches of the environment are read here.
#include <cctype>

#include "platform/display/plat_input.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/viewers/internal/freepos_internal.h"
#include "ui/components/viewers/internal/mzrwin_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_getenv.h"
#include "ui/platform/plat_input_codes.h"
#include "ui/platform/internal/plat_wnd_state.h"
#include "ui/platform/plat_wnd.h"

namespace mzrwin {
namespace {

using namespace comp;

constexpr ui_hidden_name NATIVE_INPUT_SETTING = ui_hide_name("UI_MZR_NATIVE_INPUT");
constexpr ui_hidden_name WHEEL_DIRECTION_SETTING = ui_hide_name("UI_MZR_WHEEL_REVERSED");

bool window_alive(db_handle window)
{
    return db_is_key_handle(window) && int_or(window, ATTR_CLASS_ID, -1) == KRN_CLASS_MZR_WINDOW;
}

PlatHwnd library_parent(db_handle window)
{
    return static_cast<PlatHwnd>(ptr_or_null(window, ATTR_MZR_PARENT));
}

// The press and double click of a button's message, and its arm action.
struct button_messages {
    uint32_t press;
    uint32_t double_click;
    int32_t arm;
};

bool button_of(uint32_t message, button_messages* out)
{
    static constexpr button_messages buttons[] = {
        {PLAT_WM_LBUTTONDOWN, PLAT_WM_LBUTTONDBLCLK, UI_ACTION_L_BUTTON_ARM},
        {PLAT_WM_MBUTTONDOWN, PLAT_WM_MBUTTONDBLCLK, UI_ACTION_M_BUTTON_ARM},
        {PLAT_WM_RBUTTONDOWN, PLAT_WM_RBUTTONDBLCLK, UI_ACTION_R_BUTTON_ARM},
    };
    for (const button_messages& button : buttons) {
        if (message == button.press || message == button.double_click) {
            *out = button;
            return true;
        }
    }
    return false;
}

// A press or double click of the same button waiting right behind this
// one is the same click seen twice: it goes.
void drop_repeated_press(PlatHwnd hwnd, const button_messages& button)
{
    PlatMsg next{};
    if (plat_peek_message_w(&next, hwnd, 0, 0, PLAT_PM_NOREMOVE) == 0)
        return;
    if (next.message == button.press || next.message == button.double_click)
        (void)plat_peek_message_w(&next, hwnd, next.message, next.message, PLAT_PM_REMOVE);
}

// The message as the inner window would have seen it: its point moved
// from the library's window into the inner window, and translated into a
// view event there.
ui_view_event inner_event(PlatHwnd hwnd, PlatHwnd parent, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    PlatLparam moved = lparam;
    if (message != UI_WM_GESTURE) {
        PlatPoint point{static_cast<int16_t>(lparam & 0xFFFF), static_cast<int16_t>((lparam >> 16) & 0xFFFF)};
        (void)plat_map_window_points(hwnd, parent, &point, 1);
        moved = static_cast<PlatLparam>((static_cast<uint32_t>(point.y) & 0xFFFF) << 16 |
                                        (static_cast<uint32_t>(point.x) & 0xFFFF));
    }
    const PlatMsg translated{parent, message, wparam, moved, static_cast<uint32_t>(plat_get_message_time()), {}};
    ui_view_event event{};
    _ui_window_translate_message(&translated, &event);
    return event;
}

// Delivers a pointer event of the library's window: 0 when it was the
// window's, -1 when the window's own procedure should have it.
int deliver(db_handle window, PlatHwnd hwnd, uint32_t message, const ui_view_event& event)
{
    ui_view* inner = inner_view(window);
    if (inner == nullptr)
        return -1;
    // The inner view covers the inner window: the event's point is the
    // view's. The gesture handling takes points as views get them, from the
    // dialog's window.
    const ui_point at = {event.x, event.y};
    const ui_view_event at_origin{};
    const ui_point origin = freepos::view_point(inner, &at_origin);
    ui_view_event as_given = event;
    as_given.x -= origin.x;
    as_given.y -= origin.y;
    button_messages button{};
    switch (event.type) {
    case UI_EVENT_TOUCH:
    case UI_EVENT_PAN:
    case UI_EVENT_ZOOM:
    case UI_EVENT_ROTATE:
    case UI_EVENT_TWO_FINGER_TAP:
    case UI_EVENT_PRESS_AND_TAP:
        if (event.type != UI_EVENT_TOUCH && plat_get_capture() != nullptr)
            return 0;
        return gesture_event(inner, &as_given);
    case UI_EVENT_MOTION:
        pointer_move(window, UI_ACTION_MOVE, event.time, event.key, at.x, at.y);
        return 0;
    case UI_EVENT_ENTER:
    case UI_EVENT_LEAVE:
        pointer_move(window, event.type == UI_EVENT_ENTER ? UI_ACTION_ENTER : UI_ACTION_EXIT, event.time, event.key,
                     at.x, at.y);
        return 0;
    case UI_EVENT_LEFT_PRESS:
    case UI_EVENT_MIDDLE_PRESS:
    case UI_EVENT_RIGHT_PRESS:
        if (!button_of(message, &button))
            return -1;
        drop_repeated_press(hwnd, button);
        (void)plat_set_capture(hwnd);
        (void)_ui_attr_modify_int(window, ATTR_GRABBED, 1);
        pointer_press(window, button.arm, event.time, event.key, at.x, at.y);
        return 0;
    case UI_EVENT_LEFT_RELEASE:
    case UI_EVENT_MIDDLE_RELEASE:
    case UI_EVENT_RIGHT_RELEASE: {
        if (plat_get_capture() != hwnd)
            return 0;
        const int32_t arm = event.type == UI_EVENT_LEFT_RELEASE     ? UI_ACTION_L_BUTTON_ARM
                            : event.type == UI_EVENT_MIDDLE_RELEASE ? UI_ACTION_M_BUTTON_ARM
                                                                    : UI_ACTION_R_BUTTON_ARM;
        (void)_ui_attr_modify_int(window, ATTR_GRABBED, 0);
        pointer_release(window, disarm_of(arm), event.time, event.key, at.x, at.y);
        // The capture goes once no button is held: its loss is no
        // GrabRemoved then.
        if (event.buttons == 0 && plat_get_capture() == hwnd)
            (void)plat_release_capture();
        return 0;
    }
    default:
        return -1;
    }
}

PlatLresult library_window_proc(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    const auto window = static_cast<db_handle>(plat_get_window_long_ptr_w(hwnd, PLAT_GWLP_USERDATA));
    const auto previous = reinterpret_cast<PlatWndProc>(plat_get_window_long_ptr_w(hwnd, PLAT_GWLP_ID));
    const auto pass_on = [&] {
        return previous != nullptr ? plat_call_window_proc_w(previous, hwnd, message, wparam, lparam)
                                   : plat_def_window_proc_w(hwnd, message, wparam, lparam);
    };
    if (!window_alive(window) || library_parent(window) == nullptr)
        return pass_on();
    switch (message) {
    case PLAT_WM_CANCELMODE:
        if (plat_get_capture() == hwnd)
            grab_removed(window);
        return 0;
    case PLAT_WM_SETCURSOR:
        if (ui_view* inner = inner_view(window))
            comp::show_cursor(inner, text_or_null(window, ATTR_CURSOR), sensitive(window));
        return 1;
    case PLAT_WM_CAPTURECHANGED: {
        const auto taker = reinterpret_cast<PlatHwnd>(lparam);
        if (taker != nullptr && taker != hwnd)
            grab_removed(window, false);
        return 0;
    }
    default:
        break;
    }
    const bool pointer = (message >= PLAT_WM_MOUSEMOVE && message <= PLAT_WM_MBUTTONDBLCLK) ||
                         message == UI_MSG_POINTER_ENTERED || message == UI_MSG_POINTER_LEFT ||
                         message == UI_WM_GESTURE;
    if (!pointer)
        return pass_on();
    if (!sensitive(window))
        return 0;
    const ui_view_event event = inner_event(hwnd, library_parent(window), message, wparam, lparam);
    return deliver(window, hwnd, message, event) == 0 ? 0 : pass_on();
}

struct hooking {
    db_handle window;
    bool on;
};

int32_t hook_one(PlatHwnd child, PlatLparam data)
{
    const auto* how = reinterpret_cast<const hooking*>(data);
    const auto ours = reinterpret_cast<intptr_t>(&library_window_proc);
    const intptr_t current = plat_get_window_long_ptr_w(child, PLAT_GWLP_WNDPROC);
    if (how->on && current != ours) {
        (void)plat_set_window_long_ptr_w(child, PLAT_GWLP_USERDATA, static_cast<intptr_t>(how->window));
        (void)plat_set_window_long_ptr_w(child, PLAT_GWLP_ID, current);
        (void)plat_set_window_long_ptr_w(child, PLAT_GWLP_WNDPROC, ours);
    } else if (!how->on && current == ours) {
        const intptr_t previous = plat_get_window_long_ptr_w(child, PLAT_GWLP_ID);
        (void)plat_set_window_long_ptr_w(child, PLAT_GWLP_WNDPROC, previous);
        (void)plat_set_window_long_ptr_w(child, PLAT_GWLP_ID, 0);
        (void)plat_set_window_long_ptr_w(child, PLAT_GWLP_USERDATA, 0);
    }
    return 1;
}

bool starts_with_yes_or_true(const char* value)
{
    if (value == nullptr)
        return false;
    const int first = std::toupper(static_cast<unsigned char>(value[0]));
    return first == 'T' || first == 'Y';
}

} // namespace

bool native_input_switch_on()
{
    return starts_with_yes_or_true(_ui_getenv_hidden(NATIVE_INPUT_SETTING));
}

bool wheel_direction_switch_on()
{
    return _ui_getenv_hidden(WHEEL_DIRECTION_SETTING) != nullptr;
}

bool library_windows_report_pointer(db_handle window)
{
    if (!native_input_switch_on())
        return false;
    const PlatHwnd parent = library_parent(window);
    if (parent == nullptr)
        return false;
    bool hooked = false;
    const auto find = [](PlatHwnd child, PlatLparam data) -> int32_t {
        if (plat_get_window_long_ptr_w(child, PLAT_GWLP_WNDPROC) != reinterpret_cast<intptr_t>(&library_window_proc))
            return 1;
        *reinterpret_cast<bool*>(data) = true;
        return 0;
    };
    (void)plat_enum_child_windows(parent, find, reinterpret_cast<PlatLparam>(&hooked));
    return hooked;
}

int hook_library_windows(db_handle window, int32_t on)
{
    const PlatHwnd parent = library_parent(window);
    if (parent == nullptr)
        return 0;
    const hooking how{window, on != 0};
    (void)plat_enum_child_windows(parent, hook_one, reinterpret_cast<PlatLparam>(&how));
    return 0;
}

} // namespace mzrwin
