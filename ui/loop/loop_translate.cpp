// This module implements what the loop does with one window-system message
// before and after its dispatch: the filter (F10 and Alt+Space of the
// system menu, clicks on the on-screen keyboard), the usage log of input,
// the made-up pointer move that follows modifier keys, pointer crossings,
// the middle button, input kept away from dialogs that cannot take it now
// (with a beep), the mouse wheel routed to what lies under the pointer,
// input of foreign child windows handed to their toolkit window, the
// button global actions and the working dialog's placeholder; the draining
// update; and the message trace.
#include <cstdio>
#include <cstdlib>

#include "coretools/services/ct_action_queue.h"
#include "platform/display/plat_input.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_screen.h"
#include "platform/display/plat_window.h"
#include "platform/plat_thread.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_getenv.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trace.h"
#include "ui/loop/internal/loop_support.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_event.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_global.h"
#include "ui/loop/loop_input.h"
#include "ui/loop/loop_keyproc.h"
#include "ui/loop/loop_keys.h"
#include "ui/loop/loop_popup.h"
#include "ui/platform/plat_app.h"
#include "ui/platform/plat_winsvc.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// These three messages are matched in pre_steps, which re-addresses the first, rewrites the
// second's wparam and may turn the third into an accelerator.
constexpr uint32_t WM_INPUTLANGCHANGEREQUEST = 80;
constexpr uint32_t WM_IME_COMPOSITION = 271;
constexpr uint32_t APPCOMMAND_MESSAGE = 793;
constexpr uint32_t VK_SHIFT = 0x10;
constexpr uint32_t VK_CONTROL = 0x11;
constexpr uint32_t VK_MENU = 0x12;
constexpr uint32_t VK_SPACE = 0x20;
constexpr uint32_t VK_F10 = 0x79;
// Attribute numbers are read through _ui_loop_int_attr with 0 as the fallback, so a component
// without a value counts as not editable, or as not taking the first click.
constexpr int32_t ATTR_EDITABLE = 14;
constexpr int32_t ATTR_ACCEPT_FIRST_MOUSE = 142;
// Tested against the wparam of mouse messages and the flags of _uint_key_state_flags. The extra
// mouse buttons are not in the mask, so a move with only one of them held counts as a plain move.
constexpr uint32_t BUTTONS_DOWN = PLAT_MK_LBUTTON | PLAT_MK_RBUTTON | PLAT_MK_MBUTTON;

// ---- Message trace ---------------------------------------------------------------------------

constexpr ui_hidden_name kTraceSwitch = ui_hide_name("UI_LOOP_MESSAGE_TRACE");

// Filled on the first question asked by traced and kept until _uint_reset_message_trace. The read
// flag is separate from the list because an empty list is also a valid result of reading.
struct message_trace {
    bool read;
    int32_t* numbers;           // xar of the message numbers traced
};

message_trace s_trace = {};

// Collects the numbers of the switch's value with any other characters as separators: "15, 0x200"
// yields 15 and 512. A negative number ends the reading but keeps what came before it.
void read_trace_list()
{
    // Set before the lookup, so that an unset variable is not looked up again for each message.
    s_trace.read = true;
    const char* value = _ui_getenv_hidden(kTraceSwitch);
    if (value == nullptr)
        return;
    const char* at = value;
    while (*at != '\0') {
        // A minus sign in front of a digit ends the list, so "15-20" traces 15 alone and is not a
        // range. A minus sign before anything else is skipped as a separator.
        if (*at == '-' && at[1] >= '0' && at[1] <= '9')
            return;
        if (*at < '0' || *at > '9') {
            ++at;
            continue;
        }
        char* end = nullptr;
        // Base 0 accepts the C notations: 0x200 is hexadecimal and a leading zero means octal, so
        // 010 is read as 8.
        const long number = std::strtol(at, &end, 0);
        if (end == at || number < 0)
            return;
        const auto kept = static_cast<int32_t>(number);
        xar_alloc_or_append(&s_trace.numbers, 1, sizeof(int32_t), 8, &kept);
        at = end;
    }
}

bool traced(uint32_t message)
{
    // The environment is read here on demand, so nothing has to set up the trace beforehand.
    if (!s_trace.read)
        read_trace_list();
    const int32_t count = xar_count(&s_trace.numbers);
    for (int32_t i = 0; i < count; ++i) {
        if (static_cast<uint32_t>(s_trace.numbers[i]) == message)
            return true;
    }
    return false;
}

// ---- Message kinds ------------------------------------------------------------------------------

bool is_key_message(uint32_t message)
{
    // The range takes in the character messages and the system key messages besides plain presses
    // and releases.
    return message >= PLAT_WM_KEYDOWN && message <= PLAT_WM_KEYLAST;
}

bool is_mouse_message(uint32_t message)
{
    // The range also holds the wheel messages and the extra buttons. Mouse messages of the window
    // frame have other numbers and do not count.
    return message >= PLAT_WM_MOUSEMOVE && message <= PLAT_WM_MOUSEHWHEEL;
}

bool is_button_press(uint32_t message)
{
    // The window system sends a double-click message in place of the second press of a quick pair,
    // so leaving those out would miss every second press.
    return message == PLAT_WM_LBUTTONDOWN || message == PLAT_WM_LBUTTONDBLCLK || message == PLAT_WM_RBUTTONDOWN ||
           message == PLAT_WM_RBUTTONDBLCLK || message == PLAT_WM_MBUTTONDOWN || message == PLAT_WM_MBUTTONDBLCLK;
}

bool is_key_press(uint32_t message)
{
    // Auto-repeats arrive as the same messages and count too; callers that want the first press
    // only test bit 30 of lparam themselves.
    return message == PLAT_WM_KEYDOWN || message == PLAT_WM_SYSKEYDOWN;
}

// Input as the blocked-input test counts it: a move only with a button down.
bool is_input_message(const PlatMsg& message)
{
    // A plain move over a blocked dialog is therefore not held back by the blocked test.
    if (message.message == PLAT_WM_MOUSEMOVE)
        return (message.wparam & BUTTONS_DOWN) != 0;
    return message.message == PLAT_WM_SETFOCUS || is_key_message(message.message) ||
           is_mouse_message(message.message);
}

bool own_thread_window(PlatHwnd window)
{
    // The thread is compared because the callers use the answer to decide whether a window
    // procedure may be called directly or the message has to be posted or sent across threads.
    if (window == nullptr || !plat_is_window(window) ||
        plat_get_window_thread_process_id(window, nullptr) != plat_current_thread_id())
        return false;
    // A window of this thread can still have been created by another module; the instance handle
    // tells those apart.
    return reinterpret_cast<PlatHinstance>(plat_get_window_long_ptr_w(window, PLAT_GWLP_HINSTANCE)) ==
           uiplat::_uint_get_instance();
}

bool is_child(PlatHwnd window)
{
    // The walks up the window tree need this test because the system's parent query returns the
    // owner for a popup window. Without it, a walk would cross from one top-level window into the
    // one that owns it.
    return (plat_get_window_long_ptr_w(window, PLAT_GWL_STYLE) & PLAT_WS_CHILD) != 0;
}

// The nearest toolkit window from the window up through its parents.
PlatHwnd nearest_toolkit(PlatHwnd window)
{
    // The window itself is tested first, so a toolkit window is its own answer. The walk ends at
    // the first window that is not a child.
    for (PlatHwnd at = window; at != nullptr; at = is_child(at) ? plat_get_parent(at) : nullptr) {
        if (_uint_is_toolkit_window(at) != 0)
            return at;
    }
    return nullptr;
}

// The topmost toolkit window among the window and its ancestors.
PlatHwnd topmost_toolkit(PlatHwnd window)
{
    PlatHwnd found = nullptr;
    // The walk does not stop at a match: each toolkit window found higher up replaces the one
    // before, so the last one kept is the topmost.
    for (PlatHwnd at = window; at != nullptr; at = is_child(at) ? plat_get_parent(at) : nullptr) {
        if (_uint_is_toolkit_window(at) != 0)
            found = at;
    }
    return found;
}

bool is_class(PlatHwnd window, const char16_t* name)
{
    // Starts zeroed, and a failed query gives length 0, which then matches no non-empty name.
    char16_t buffer[64] = {};
    const int32_t length = plat_get_class_name_w(window, buffer, 64);
    int32_t i = 0;
    for (; i < length && name[i] != u'\0'; ++i) {
        if (buffer[i] != name[i])
            return false;
    }
    // Both names must end together. For a class of 13 characters that begins with the 12 of the
    // wanted name, the loop stops at 12 and the lengths differ, so a mere prefix does not match.
    return i == length && name[i] == u'\0';
}

// A click on the on-screen keyboard while the window holds the capture.
bool over_screen_keyboard(const PlatMsg& message)
{
    // With the capture, a window receives clicks made over other windows as well. Only then can a
    // click on the keyboard arrive under this message's window.
    if (plat_get_capture() != message.hwnd || message.hwnd == nullptr)
        return false;
    PlatHwnd under = plat_window_from_point(message.pt);
    // The point usually hits a child inside the keyboard, while the class name belongs to its
    // top-level window.
    while (under != nullptr && is_child(under))
        under = plat_get_parent(under);
    return under != nullptr && plat_is_window_visible(under) && is_class(under, u"OSKMainClass");
}

// Step 4: the message filter.
void filter(PlatMsg* message)
{
    // Setting the message number to 0 is how this and the later steps drop a message: the callers
    // test for 0 before they translate and dispatch.
    const uint32_t kind = message->message;
    // The default window procedure would answer the release of F10 by activating the window's
    // menu, so the release never gets there.
    if (kind == PLAT_WM_SYSKEYUP && message->wparam == VK_F10) {
        message->message = 0;
        return;
    }
    if ((kind == PLAT_WM_SYSKEYDOWN || kind == PLAT_WM_SYSKEYUP) && message->wparam == VK_SPACE) {
        // The system menu belongs to the outer window, so Alt+Space is addressed to it. With no
        // toolkit window on the way up, the message keeps its own window.
        if (PlatHwnd top = topmost_toolkit(message->hwnd))
            message->hwnd = top;
        return;
    }
    // The number range covers press, release and double click of the three buttons. It is tested
    // first, so that other messages do not pay for the window lookups.
    if (kind >= PLAT_WM_LBUTTONDOWN && kind <= PLAT_WM_MBUTTONDBLCLK && over_screen_keyboard(*message))
        message->message = 0;
}

// A pointer move made up after a modifier key, so that pointer feedback
// follows the modifiers.
void follow_modifiers(const PlatMsg& message)
{
    const PlatWparam flags = _uint_key_state_flags();
    // The window with the capture would receive a real move, so it receives the made-up one too,
    // wherever the pointer is.
    PlatHwnd target = plat_get_capture();
    PlatPoint point = message.pt;
    if (target == nullptr) {
        target = plat_window_from_point(point);
        // The child query looks one level down only, so it is repeated from each window it finds.
        // Null or the same window as answer means that nothing lies deeper.
        for (PlatHwnd child = target; child != nullptr;) {
            // Each level needs the point in its own client coordinates, converted afresh from the
            // screen position.
            PlatPoint inner = point;
            (void)plat_screen_to_client(child, &inner);
            const PlatHwnd deeper = plat_child_window_from_point_ex(child, inner, 0x0003);
            if (deeper == nullptr || deeper == child)
                break;
            target = child = deeper;
        }
    }
    if (target == nullptr)
        return;
    PlatPoint client = point;
    (void)plat_screen_to_client(target, &client);
    // Packs x into the low 16 bits and y into the high 16. The masks keep the sign bits of a
    // negative x out of y: (-5, 10) gives 0x000AFFFB.
    const auto position = static_cast<PlatLparam>((static_cast<uint32_t>(client.x) & 0xFFFF) |
                                                  ((static_cast<uint32_t>(client.y) & 0xFFFF) << 16));
    // The delivery depends on the owner. On this thread a toolkit window gets the move posted and
    // another window has its procedure called at once. A window elsewhere is notified without
    // waiting for its thread, and only if it sits inside a toolkit window.
    if (own_thread_window(target)) {
        if (_uint_is_toolkit_window(target) == 0)
            (void)uiplat::_uint_call_window_proc(target, PLAT_WM_MOUSEMOVE, flags, position);
        else
            (void)plat_post_message_w(target, PLAT_WM_MOUSEMOVE, flags, position);
    } else if (nearest_toolkit(target) != nullptr) {
        (void)plat_send_notify_message_w(target, PLAT_WM_MOUSEMOVE, flags, position);
    }
}

// ---- Keys of the toolkit ------------------------------------------------------------------------

// The Alt key pressed alone waits for its release to activate the menu bar.
bool s_alt_pending = false;

// An application command that resolves to an accelerator runs it instead of
// being dispatched.
void application_command(PlatMsg* message)
{
    const uint32_t key = _ui_key_from_native_message(message);
    // A command that maps to no key stays as it is and is dispatched in the normal way.
    if (ui_key_number(key) == 0)
        return;
    const db_handle focus = _ui_get_focus_component();
    // A focused TextArea keeps the command for itself even if an accelerator exists. The focus is
    // checked for an error handle before its class is asked for.
    if (focus == DB_HANDLE_ERROR || _ui_krn_get_class_id(focus) == KRN_CLASS_TEXT_AREA ||
        _ui_krn_has_accelerator(focus, static_cast<int32_t>(key)) != 1)
        return;
    // The zero makes pre_steps report the message as dropped, so the command does not run a second
    // time through dispatch.
    message->message = 0;
    (void)_ui_krn_accelerator_dispatch(focus, static_cast<int32_t>(key));
}

// Step 8: a key goes to the dialog chosen for the focus.
void raise_focus_dialog(const PlatMsg& message)
{
    if (!is_key_message(message.message))
        return;
    const db_handle target = _ui_get_focus_target();
    if (target == DB_HANDLE_ERROR || db_is_key_handle(target) == 0)
        return;
    const db_handle device = _ui_krn_get_device(target);
    // Nothing is raised when the target is already in the focused dialog, or when its dialog is
    // blocked. A merely restricted dialog is still raised and activated.
    if (device == DB_HANDLE_ERROR || device == _ui_get_focus_device() ||
        _uint_dlg_can_get_user_input(device) == UI_INPUT_BLOCKED)
        return;
    (void)_ui_krn_class_do_operation(device, UI_OP_RAISE_DIALOG, nullptr);
    (void)_ui_krn_class_do_operation(device, UI_OP_ACTIVATE_DIALOG, nullptr);
}

// The component of a window of this thread and module, or of its nearest
// toolkit window.
db_handle key_component(const PlatMsg& message)
{
    if (!own_thread_window(message.hwnd))
        return DB_HANDLE_ERROR;
    db_handle component = _uint_component_of_window(&message);
    // Foreign children of a toolkit window have no component of their own, so the one of the
    // enclosing toolkit window stands in.
    if (component == DB_HANDLE_ERROR) {
        if (PlatHwnd toolkit = nearest_toolkit(message.hwnd))
            component = _uint_find_window_component(toolkit);
    }
    return component;
}

// Steps 10 and 11: the lone Alt key.
void alt_key(PlatMsg* message)
{
    // Works as a small state machine over s_alt_pending: a fresh Alt press arms it, any other key
    // or button press disarms it, and an Alt release that finds it armed runs the Alt accelerator.
    // For Alt+F the press of F disarms it, so the release of Alt does nothing.
    const bool alt = message->wparam == VK_MENU;
    // Bit 30 of lparam is set when the key was already down, so only the first press gets in and
    // not its repeats. A held mouse button also keeps Alt from arming.
    if (message->message == PLAT_WM_SYSKEYDOWN && alt && (_uint_key_state_flags() & BUTTONS_DOWN) == 0 &&
        (message->lparam & (1 << 30)) == 0) {
        const db_handle component = key_component(*message);
        if (component == DB_HANDLE_ERROR)
            return;
        // With a menu open and grabbing input, and the setting on, Alt closes the menus instead of
        // arming for the release.
        if (_ui_top_active_menu() != DB_HANDLE_ERROR && _ui_krn_seam_get_menu_grab() != 0 &&
            _ui_krn_get_alt_activates_menu() != 0) {
            // Must be asked before the menus are dismissed, since that can destroy the window the
            // message is addressed to.
            const bool was_focus = plat_get_focus() == message->hwnd;
            if (PlatHwnd capture = plat_get_capture()) {
                (void)uiplat::_uint_call_window_proc(capture, PLAT_WM_CANCELMODE, 0, 0);
                (void)plat_release_capture();
            }
            (void)_ui_krn_dismiss_active_menus(DB_HANDLE_ERROR);
            // The press still has to be dispatched, so it moves from the destroyed window to the
            // new focus, else to the active window, else to the application window.
            if (was_focus && !plat_is_window(message->hwnd)) {
                PlatHwnd next = plat_get_focus();
                if (next == nullptr)
                    next = plat_get_active_window();
                message->hwnd = next != nullptr ? next : uiplat::_uint_get_app_window();
            }
        } else if (_ui_krn_get_class_id(_ui_get_focus_component()) != KRN_CLASS_MENU_BAR) {
            // Not armed while the menu bar already has the focus.
            s_alt_pending = true;
        }
        (void)_ui_device_show_mnemonic_cues(component, 1);
        (void)_ui_device_show_focus_cues(component, 1);
        // Falling through would reach the key press test below, which would disarm the state just
        // armed.
        return;
    }
    if (!s_alt_pending)
        return;
    if (message->message == PLAT_WM_SYSKEYUP && alt) {
        const db_handle component = key_component(*message);
        if (component == DB_HANDLE_ERROR)
            return;
        s_alt_pending = false;
        (void)_ui_krn_accelerator_dispatch(component, static_cast<int32_t>(UI_KEY_ALT));
    } else if (is_key_press(message->message) || is_button_press(message->message)) {
        // Some other input came between press and release, so Alt was not used alone. Auto-repeats
        // of a held Alt arrive here as well.
        s_alt_pending = false;
    }
}

// A component that takes text: an editable TextArea, an InputPanel or an
// OptionMenu.
bool takes_text_input(db_handle component)
{
    switch (_ui_krn_get_class_id(component)) {
    case KRN_CLASS_TEXT_AREA:
        // A read-only TextArea counts as taking no text, so its keys can go to the macro.
        return _ui_loop_int_attr(component, ATTR_EDITABLE, 0) != 0;
    case KRN_CLASS_INPUT_PANEL:
    case KRN_CLASS_OPTION_MENU:
        return true;
    default:
        return false;
    }
}

// While the keyboard macro takes input, key presses of components that
// take no text go to key processing instead of the component.
void macro_key(PlatMsg* message)
{
    // Releases are not held back; only presses feed the macro.
    if (!is_key_press(message->message) || _ui_keyboard_macro_input() == 0)
        return;
    const db_handle component = _uint_component_of_window(message);
    // Without a component there is nothing to process the key for, and the message goes on to its
    // window untouched.
    if (component == DB_HANDLE_ERROR || takes_text_input(component))
        return;
    _ui_component_key_input(component, static_cast<int32_t>(_ui_key_from_native_message(message)));
    // Cleared only after the key code has been taken from the message; the callers then skip the
    // dispatch.
    message->message = 0;
}

// The right button pressed alone on a window of this thread and module:
// its component, else DB_HANDLE_ERROR.
db_handle right_press_component(const PlatMsg& message)
{
    const bool right = message.message == PLAT_WM_RBUTTONDOWN || message.message == PLAT_WM_RBUTTONDBLCLK;
    // The wparam of a press lists all buttons held, so a right press made while the left or middle
    // one is down is turned away here.
    if (!right || (message.wparam & (PLAT_MK_LBUTTON | PLAT_MK_MBUTTON)) != 0 || !own_thread_window(message.hwnd))
        return DB_HANDLE_ERROR;
    return _uint_component_of_window(&message);
}

void popup_after_right_press(db_handle component)
{
    // An error handle means there was no lone right press, which lets the callers call this after
    // every message.
    if (component != DB_HANDLE_ERROR && _ui_krn_process_button3(component, DB_HANDLE_ERROR) == -1)
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error processing Button3 Down for: %s", "_uint_krn_process_event",
                    _ui_krn_get_name(component));
}

// A key press that a blocked dialog keeps from its component: Tab moves
// the focus, other keys go to key processing, and a key nobody takes is
// offered to the application's redirect function. True when it was taken.
bool redirect_blocked_key(const PlatMsg& message)
{
    const db_handle component = _uint_component_of_window(&message);
    if (component == DB_HANDLE_ERROR)
        return false;
    const uint32_t key = _ui_key_from_native_message(&message);
    const uint32_t modifiers = key & UI_KEY_MODIFIER_MASK;
    // Only Tab and Shift+Tab move the focus; Ctrl+Tab falls through to key processing. Note the
    // differing results: 0 means taken here, while 1 means taken below.
    if (ui_key_number(key) == UI_KEY_TAB && (modifiers == 0 || modifiers == UI_KEY_SHIFT))
        return _ui_focus_process_key(component, static_cast<int32_t>(key)) == 0;
    return _ui_process_key(component, static_cast<int32_t>(key), 0) == 1;
}

// A pointer move over a window whose top-level window is not in the
// foreground counts only when its dialog takes a first click there.
bool move_taken(const PlatMsg& message)
{
    // Climbs to the top-level window, because the foreground is a property of top-level windows
    // and the message may be for a child.
    PlatHwnd top = message.hwnd;
    while (top != nullptr && is_child(top))
        top = plat_get_parent(top);
    if (top == nullptr || top == plat_get_foreground_window())
        return true;
    db_handle device = DB_HANDLE_ERROR;
    // With no dialog to ask, the move counts.
    if (_uint_window_get_device(message.hwnd, &device) == 0 || device == DB_HANDLE_ERROR)
        return true;
    // The dialog's own attribute settles it before the kernel is asked about the component.
    if (_ui_loop_int_attr(device, ATTR_ACCEPT_FIRST_MOUSE, 0) != 0)
        return true;
    const db_handle component = _uint_component_of_window(&message);
    int activate = 0;
    // The kernel call also reports through activate, which a mere move has no use for. Without a
    // component the dialog itself is asked about.
    return _ui_krn_accept_first_mouse(component != DB_HANDLE_ERROR ? component : device, &activate) == 1;
}

// Step 5: the usage log of input: key presses that are not repeats, key
// releases, pointer moves and drags, the first press and the last release
// of the buttons, the wheel.
void log_usage(const PlatMsg& message)
{
    // The switch sees the message after filter, so a dropped one has number 0 and logs nothing. It
    // runs before pre_steps, so moves that move_taken refuses are still logged.
    const auto held = static_cast<uint32_t>(message.wparam) & BUTTONS_DOWN;
    int32_t usage = 0;
    switch (message.message) {
    case PLAT_WM_KEYDOWN:
    case PLAT_WM_SYSKEYDOWN:
        // Bit 30 marks an auto-repeat: a key held down is logged once.
        usage = (message.lparam & (1 << 30)) == 0 ? UI_USAGE_KEYDOWN : 0;
        break;
    case PLAT_WM_KEYUP:
    case PLAT_WM_SYSKEYUP:
        usage = UI_USAGE_KEYUP;
        break;
    case PLAT_WM_MOUSEMOVE:
        usage = held != 0 ? UI_USAGE_MOUSEDRAG : UI_USAGE_MOUSEMOVE;
        break;
    case PLAT_WM_LBUTTONDOWN:
    case PLAT_WM_LBUTTONDBLCLK:
        // The held buttons include the one just pressed, so it is masked out first. A left press
        // while the right button is down leaves the right bit and is not logged.
        usage = (held & ~PLAT_MK_LBUTTON) == 0 ? UI_USAGE_MOUSEDOWN : 0;
        break;
    case PLAT_WM_RBUTTONDOWN:
    case PLAT_WM_RBUTTONDBLCLK:
        usage = (held & ~PLAT_MK_RBUTTON) == 0 ? UI_USAGE_MOUSEDOWN : 0;
        break;
    case PLAT_WM_MBUTTONDOWN:
    case PLAT_WM_MBUTTONDBLCLK:
        usage = (held & ~PLAT_MK_MBUTTON) == 0 ? UI_USAGE_MOUSEDOWN : 0;
        break;
    case PLAT_WM_LBUTTONUP:
    case PLAT_WM_RBUTTONUP:
    case PLAT_WM_MBUTTONUP:
        // On a release the button is already gone from the held set, so zero means that the last
        // one was let go.
        usage = held == 0 ? UI_USAGE_MOUSEUP : 0;
        break;
    case PLAT_WM_MOUSEWHEEL:
    case PLAT_WM_MOUSEHWHEEL:
        usage = UI_USAGE_MOUSEWHEEL;
        break;
    default:
        break;
    }
    if (usage != 0)
        _ui_usage_info_log(usage, 0);
}

// Step 6: false when the message was dropped.
bool pre_steps(PlatMsg* message)
{
    switch (message->message) {
    case WM_INPUTLANGCHANGEREQUEST:
        // The request goes to the application window instead of the window it was sent to.
        message->hwnd = uiplat::_uint_get_app_window();
        break;
    case PLAT_WM_KEYDOWN:
    case PLAT_WM_KEYUP:
    case PLAT_WM_SYSKEYDOWN:
    case PLAT_WM_SYSKEYUP: {
        const bool modifier = message->wparam == VK_SHIFT || message->wparam == VK_CONTROL || message->wparam == VK_MENU;
        // Bit 30 is also set on every release, so it says repeat only for a press. Without the
        // press test, no release of a modifier would update the pointer feedback.
        const bool repeat = is_key_press(message->message) && (message->lparam & (1 << 30)) != 0;
        if (modifier && !repeat)
            follow_modifiers(*message);
        break;
    }
    case WM_IME_COMPOSITION: {
        char16_t composed[2] = {};
        // On success the low 16 bits of wparam are replaced by the first composed character and
        // the upper bits stay. On failure the message passes unchanged.
        if (_uint_ime_get_composition(message->hwnd, composed, 2) == 0)
            message->wparam = (message->wparam & ~static_cast<PlatWparam>(0xFFFF)) | composed[0];
        break;
    }
    case PLAT_WM_MOUSEMOVE:
        // A refused move is dropped before the crossing step, so it causes no enter or leave
        // feedback either.
        if (move_taken(*message))
            _uint_pointer_crossing(message);
        else
            message->message = 0;
        break;
    case PLAT_WM_MOUSELEAVE:
        // A leave is not put to move_taken, so that a window the pointer has entered also learns
        // that it has left.
        _uint_pointer_crossing(message);
        break;
    case APPCOMMAND_MESSAGE:
        application_command(message);
        break;
    default:
        break;
    }
    // Zero here comes from a refused move or from an application command that ran as an
    // accelerator.
    return message->message != 0;
}

// Step 9: whether a dialog that cannot take input now keeps the message
// from the toolkit.
bool blocked(const PlatMsg& message)
{
    if (!is_input_message(message))
        return false;
    db_handle device = DB_HANDLE_ERROR;
    // A window that belongs to no dialog cannot be blocked by one.
    if (_uint_window_get_device(message.hwnd, &device) == 0 || device == DB_HANDLE_ERROR)
        return false;
    const int32_t state = _uint_dlg_can_get_user_input(device);
    if (state == UI_INPUT_ALLOWED)
        return false;
    const db_handle component = _uint_component_of_window(&message);
    if (component != DB_HANDLE_ERROR) {
        // In the restricted state a component can be exempt through its modal override; in a fully
        // blocked dialog the override is not looked at.
        if (state == UI_INPUT_RESTRICTED && _ui_component_modal_override(component) != 0)
            return false;
        // A drag already under way keeps its moves and its release, so the component is not left
        // with a button it believes to be down.
        if (is_mouse_message(message.message) && _uint_has_capture(message.hwnd) != 0)
            return false;
    }
    return true;
}

int allow_blocked_input(const PlatMsg& message)
{
    using AllowFn = int(const PlatMsg*);
    // The application's function is looked up by name at each call. With none bound the answer is
    // 0, and the input stays blocked.
    AllowFn* bound = _ui_loop_bound<AllowFn>("_ui_allow_blocked_input");
    return bound != nullptr && bound(&message) != 0 ? 1 : 0;
}

void dispatch(const PlatMsg& message, PlatWndProc previous, PlatLresult* out)
{
    // A message handed in for a subclassed window goes straight to the window's former procedure,
    // and its result travels back through out. Dispatching it again would send it to the
    // subclassing procedure once more.
    if (previous != nullptr) {
        const PlatLresult result = plat_call_window_proc_w(previous, message.hwnd, message.message, message.wparam,
                                                           message.lparam);
        if (out != nullptr)
            *out = result;
        return;
    }
    // Handlers of external messages come before translation, so a message they take produces no
    // character message. On this path out is left untouched.
    if (_ui_process_external_msgs(&message))
        return;
    (void)plat_translate_message(&message);
    (void)plat_dispatch_message_w(&message);
}

// Step 13: input of a foreign child window goes to its toolkit window.
void forward_foreign_input(PlatMsg* message)
{
    const PlatHwnd window = message->hwnd;
    if (!is_key_message(message->message) && !is_mouse_message(message->message))
        return;
    // Toolkit windows and top-level windows need no forwarding; only the macro may still take the
    // key.
    if (_uint_is_toolkit_window(window) != 0 || !is_child(window)) {
        macro_key(message);
        return;
    }
    // The search starts at the parent, since the window itself is already known to be foreign.
    const PlatHwnd ancestor = nearest_toolkit(plat_get_parent(window));
    if (ancestor == nullptr) {
        macro_key(message);
        return;
    }
    // The ancestor first gets a pointer to the message itself and can change or clear it. Only if
    // it is still a key message afterwards is it passed to the ancestor as an ordinary key.
    if (is_key_message(message->message)) {
        (void)uiplat::_uint_call_window_proc(ancestor, UI_MSG_FOREIGN_KEY, 0, reinterpret_cast<PlatLparam>(message));
        if (is_key_message(message->message))
            (void)uiplat::_uint_call_window_proc(ancestor, message->message, message->wparam, message->lparam);
        return;
    }
    if (is_button_press(message->message))
        _ui_krn_notify_focus_of_action(DB_HANDLE_ERROR);
    db_handle component = _uint_find_window_component(window);
    // Remembers whether the component belongs to the foreign window itself, because the ancestor's
    // component may take its place in the next step.
    const bool own_component = component != DB_HANDLE_ERROR;
    if (!own_component)
        component = _uint_find_window_component(ancestor);
    // Moves without a button are no input in this sense and leave the default parent as it was.
    if (is_input_message(*message) && component != DB_HANDLE_ERROR)
        (void)_ui_krn_set_default_parent_device(_ui_krn_get_device(component));
    const bool release = message->message == PLAT_WM_LBUTTONUP || message->message == PLAT_WM_RBUTTONUP ||
                         message->message == PLAT_WM_MBUTTONUP;
    // A foreign window with a component of its own has all its mouse messages forwarded; for
    // others the ancestor hears of button releases only.
    if (!own_component && !release)
        return;
    // The halves are read as signed 16-bit values, so 0x000AFFFB gives (-5, 10). In a child placed
    // at (100, 40) in its ancestor that maps to (95, 50), repacked below as 0x0032005F. The
    // original message is not changed and still reaches the foreign window.
    PlatPoint point{static_cast<int16_t>(message->lparam & 0xFFFF), static_cast<int16_t>((message->lparam >> 16) & 0xFFFF)};
    (void)plat_map_window_points(window, ancestor, &point, 1);
    const auto position = static_cast<PlatLparam>((static_cast<uint32_t>(point.x) & 0xFFFF) |
                                                  ((static_cast<uint32_t>(point.y) & 0xFFFF) << 16));
    (void)uiplat::_uint_call_window_proc(ancestor, message->message, message->wparam, position);
}

// ---- The mouse wheel -------------------------------------------------------------------------

bool is_wheel_message(uint32_t message)
{
    return message == PLAT_WM_MOUSEWHEEL || message == PLAT_WM_MOUSEHWHEEL;
}

// What a wheel message scrolls by its key: characters or lines per notch
// times the whole notches, 1 for a page, else 0.
int32_t wheel_amount(const PlatMsg& message, uint32_t key)
{
    // The high word of wparam is a signed distance, 120 to the notch. A distance of -360 gives 3
    // notches and 60 gives 0. The sign is dropped here because the direction is already in the
    // key.
    const int32_t notches = std::abs(static_cast<int16_t>((message.wparam >> 16) & 0xFFFF) / 120);
    switch (ui_key_number(key)) {
    case UI_KEY_LEFT:
    case UI_KEY_RIGHT:
        return _uint_get_wheel_scroll_chars() * notches;
    case UI_KEY_UP:
    case UI_KEY_DOWN:
        return _uint_get_wheel_scroll_lines() * notches;
    case UI_KEY_PGUP:
    case UI_KEY_PGDN:
        // A page scroll ignores the distance, so a fraction of a notch also gives 1.
        return 1;
    default:
        return 0;
    }
}

// Step 12: the wheel goes to what lies under the pointer, not to the focus.
// The component of the toolkit window there takes it through the kernel's
// wheel entry; the message is then re-addressed to the window it is
// dispatched to.
void route_wheel(PlatMsg* message)
{
    const PlatHwnd capture = plat_get_capture();
    const bool focus_exists = _ui_get_focus_component() != DB_HANDLE_ERROR;
    // Two windows are worked out from here on: wheel_window, whose component is offered the wheel,
    // and target, to which the message is finally addressed. Their defaults remain when another
    // thread's window has the capture and no component has the focus.
    PlatHwnd wheel_window = message->hwnd;
    PlatHwnd target = message->hwnd;
    // Stays null under a capture, which also switches off the forwarding to a foreign inner window
    // below.
    PlatHwnd deepest = nullptr;
    if (capture != nullptr) {
        if (own_thread_window(capture)) {
            // A captured window that is not the toolkit's gets the message by dispatch alone, with
            // no component asked.
            wheel_window = _uint_is_toolkit_window(capture) != 0 ? capture : nullptr;
            target = capture;
        } else if (focus_exists) {
            // The capture lies with a window outside this thread and module, so no component is
            // offered the wheel and the application window receives the message.
            wheel_window = nullptr;
            target = uiplat::_uint_get_app_window();
        }
    } else {
        PlatHwnd at = plat_window_from_point(message->pt);
        // Goes up to the top-level window first, so that the descent below passes every level and
        // can note the toolkit windows on the way.
        while (at != nullptr && is_child(at))
            at = plat_get_parent(at);
        PlatHwnd found = nullptr;
        for (deepest = at; deepest != nullptr;) {
            // Each match replaces the one before, so found ends as the innermost toolkit window
            // under the pointer.
            if (own_thread_window(deepest) && _uint_is_toolkit_window(deepest) != 0)
                found = deepest;
            PlatPoint inner = message->pt;
            (void)plat_screen_to_client(deepest, &inner);
            const PlatHwnd deeper =
                plat_child_window_from_point_ex(deepest, inner, PLAT_CWP_SKIPINVISIBLE | PLAT_CWP_SKIPDISABLED);
            // Null or the window itself means that no visible, enabled child lies under the point.
            if (deeper == nullptr || deeper == deepest)
                break;
            deepest = deeper;
        }
        if (found != nullptr)
            wheel_window = found;
        else if (focus_exists)
            wheel_window = nullptr;
        // The innermost window gets the message if it belongs to this thread and module;
        // otherwise, or with nothing under the pointer, the application window does.
        target = own_thread_window(deepest) ? deepest : uiplat::_uint_get_app_window();
    }
    if (wheel_window != nullptr) {
        // The component lookup reads the window from a message, so a copy carries wheel_window and
        // the original keeps its address for now.
        PlatMsg addressed = *message;
        addressed.hwnd = wheel_window;
        const db_handle component = _uint_component_of_window(&addressed);
        // A dialog that does not accept input gets no scrolling; the message ends at the
        // application window.
        if (component == DB_HANDLE_ERROR || _ui_dialog_accepts_input(component) == 0) {
            target = uiplat::_uint_get_app_window();
        } else {
            // A foreign window lies inside the toolkit window. If it is this thread's, it is the
            // dispatch target, and the toolkit window is told by a direct call. If not, the target
            // is the application window, so the foreign window itself is notified.
            if (deepest != nullptr && deepest != wheel_window) {
                if (own_thread_window(deepest))
                    (void)uiplat::_uint_call_window_proc(wheel_window, message->message, message->wparam,
                                                        message->lparam);
                else
                    (void)plat_send_notify_message_w(deepest, message->message, message->wparam, message->lparam);
            }
            const uint32_t key = _ui_key_from_native_message(message);
            db_handle taker = DB_HANDLE_ERROR;
            (void)_ui_krn_mousewheel(component, message->pt.x, message->pt.y, static_cast<int32_t>(key),
                                     wheel_amount(*message, key), &taker);
        }
    }
    // Written last, since the key and the lookups above are taken from the message as it arrived.
    message->hwnd = target;
}

// The wheel of an application's own loop follows the keyboard focus when
// the system routes it so, then goes where step 12 sends it.
void route_wheel_by_system(PlatMsg* message)
{
    uint32_t routing = 0;
    if (plat_system_parameters_info_w(PLAT_SPI_GETMOUSEWHEELROUTING, 0, &routing, 0) != 0 && routing == 2) {
        const PlatHwnd focus = plat_get_focus();
        // A message for a living window outside this thread and module is left alone; one whose
        // window is already gone may be re-addressed.
        if (focus != message->hwnd && (!plat_is_window(message->hwnd) || own_thread_window(message->hwnd))) {
            const PlatHwnd to = focus != nullptr ? focus : nearest_toolkit(message->hwnd);
            if (to != nullptr)
                message->hwnd = to;
        }
    }
    route_wheel(message);
}

// The placeholder of a working dialog on the application window stops it.
bool stop_working_on_placeholder(const PlatMsg& message)
{
    // With no working dialog the placeholder message is treated like any other.
    if (_ui_krn_working_dialog() == DB_HANDLE_ERROR || message.message != UI_MSG_WORKING_PLACEHOLDER ||
        message.hwnd != uiplat::_uint_get_app_window())
        return false;
    (void)_ui_krn_stop_working(_ui_krn_take_working_dialog());
    return true;
}

// Steps 4 to 17 for one message read or handed in.
void process(PlatMsg message, PlatWndProc previous, PlatLresult* out)
{
    // The message is a copy, so the steps may clear or re-address it without the caller noticing.
    // The order matters: filter and pre_steps can drop it, the blocked test decides between beep
    // and delivery, and only then do the Alt key, wheel and forwarding steps act.
    filter(&message);
    log_usage(message);
    // Kept because later steps can set the number to 0. The button global action at the end still
    // sees the original kind, except for what filter dropped.
    const uint32_t kind = message.message;
    if (kind != 0 && pre_steps(&message)) {
        const bool middle = kind == PLAT_WM_MBUTTONUP || kind == PLAT_WM_MBUTTONDOWN;
        // Only a middle press or release with neither other button held counts; a double click is
        // not included.
        if (middle && (message.wparam & (PLAT_MK_LBUTTON | PLAT_MK_RBUTTON)) == 0)
            (void)_ui_krn_process_button2(_uint_component_of_window(&message));
        raise_focus_dialog(message);
        if (blocked(message)) {
            // In a window that is not the toolkit's, the application's function can let the
            // message through. Otherwise only presses beep, so releases, moves and wheel turns are
            // dropped in silence.
            if (_uint_is_toolkit_window(message.hwnd) == 0 && allow_blocked_input(message) != 0)
                dispatch(message, previous, out);
            else if (is_button_press(kind) || is_key_press(kind))
                (void)_ui_beep(1);
        } else {
            // Runs before the dispatch because it can re-address the message when closing a menu
            // destroyed its window.
            alt_key(&message);
            if (is_wheel_message(message.message))
                route_wheel(&message);
            else
                forward_foreign_input(&message);
            // The component is found before the dispatch, which may destroy the window; the popup
            // itself waits until the window has handled the press.
            const db_handle right_press = right_press_component(message);
            // The macro or an ancestor window may have taken the key and cleared the message.
            if (message.message != 0)
                dispatch(message, previous, out);
            popup_after_right_press(right_press);
        }
    }
    (void)_ui_krn_button_global_action(kind, message.wparam);
    (void)stop_working_on_placeholder(message);
}

} // namespace

void _uint_trace_message(const char* function, const char* step, const PlatMsg* message)
{
    if (message == nullptr || !traced(message->message))
        return;
    // The handle is cut to 32 bits to match the %x in the format.
    std::printf("%s: About to %s msg id %x; Window is %x\n", function, step != nullptr ? step : "<Unknown>",
                message->message, static_cast<unsigned>(reinterpret_cast<uintptr_t>(message->hwnd)));
    // Flushed at once, so the line is out even if handling the message then hangs or crashes.
    std::fflush(stdout);
}

void _uint_reset_message_trace()
{
    // Freed before the struct is cleared, which would lose the pointer. The cleared read flag
    // makes the next trace call read the environment again.
    xar_free(&s_trace.numbers);
    s_trace = message_trace{};
}

int _uint_krn_process_event(const PlatMsg* external, PlatWndProc previous, PlatLresult* out)
{
    // The earlier value is kept and put back on each way out, so a nested call does not clear the
    // mark of the outer one.
    const int32_t was_in_pump = _ui_krn_exchange_in_pump(1);
    PlatMsg peeked;
    // Only looks at the next message, so that the idle step can know of it while it stays queued
    // for the read below.
    const int peek = _uint_peek_msg(&peeked, nullptr, 0, 0, PLAT_PM_NOREMOVE, 0, 0);
    // A message handed in (a subclassed window's) is processed all the
    // same: nobody would read it again, and its window would never see it.
    if (_uint_idle_step(peek > 0 ? &peeked : nullptr) != 0 && external == nullptr) {
        (void)_ui_krn_exchange_in_pump(was_in_pump);
        // The idle step used up this turn; a queued message remains for the next call.
        return 0;
    }
    PlatMsg message = {};
    if (external != nullptr) {
        message = *external;
    } else if (_uint_get_message(&message, nullptr, 0, 0) <= 0) {
        (void)_ui_krn_exchange_in_pump(was_in_pump);
        // A result of 0 from the read means the quit message and a negative one an error; 1 tells
        // the caller that there is nothing more to process.
        return 1;
    }
    process(message, previous, out);
    (void)_ui_krn_exchange_in_pump(was_in_pump);
    return 0;
}

// Handles a message that another loop has already read. Writes 1 to out only when a working dialog
// was stopped or actions are queued, and leaves it alone otherwise, so the caller must set it
// beforehand. Those cases and a message for a vanished window return 0, the rest 1.
int _uint_process_qore_event(const PlatMsg* message, int32_t* out)
{
    if (stop_working_on_placeholder(*message)) {
        if (out != nullptr)
            *out = 1;
        return 0;
    }
    // The window was destroyed after the message was queued. A null window is let through, since
    // thread messages have none.
    if (!plat_is_window(message->hwnd) && message->hwnd != nullptr) {
        _uint_trace_message("_uint_process_qore_event", "junk non window", message);
        return 0;
    }
    PlatMsg copy = *message;
    filter(&copy);
    log_usage(copy);
    if (copy.message != 0 && pre_steps(&copy)) {
        if (blocked(copy)) {
            // A key press for a blocked toolkit window gets a second chance: key processing first,
            // then the application's redirect function.
            if (is_key_press(copy.message) && _uint_is_toolkit_window(copy.hwnd) != 0) {
                const bool taken = redirect_blocked_key(copy);
                // Asked before the redirect, because key processing may have queued an action, and
                // the caller should learn of it at once.
                if (aq_count() > 0) {
                    if (out != nullptr)
                        *out = 1;
                    return 0;
                }
                if (!taken && _ui_redirect_native_message(&copy) != 0) {
                    _uint_trace_message("_uint_process_qore_event", "redirect", &copy);
                    // Gives the keyboard a window again if the redirect left none with the focus;
                    // an existing focus is not disturbed.
                    if (plat_get_focus() == nullptr)
                        (void)plat_set_focus(copy.hwnd);
                    return 1;
                }
                _uint_trace_message("_uint_process_qore_event", "redirect junked", &copy);
                return 1;
            }
            _uint_trace_message("_uint_process_qore_event", "junk 1", &copy);
            // As in process, only presses beep.
            if (is_button_press(copy.message) || is_key_press(copy.message))
                (void)_ui_beep(1);
            (void)_ui_krn_button_global_action(copy.message, copy.wparam);
            return 1;
        }
        _uint_trace_message("_uint_process_qore_event", "Dispatch", &copy);
        alt_key(&copy);
        // Unlike process, this path first applies the system's wheel routing, as the message comes
        // from an application's own loop.
        if (is_wheel_message(copy.message))
            route_wheel_by_system(&copy);
        else
            forward_foreign_input(&copy);
        const db_handle right_press = right_press_component(copy);
        if (copy.message != 0) {
            (void)plat_translate_message(&copy);
            (void)plat_dispatch_message_w(&copy);
        }
        popup_after_right_press(right_press);
    }
    (void)_ui_krn_button_global_action(copy.message, copy.wparam);
    // Handlers run by the dispatch may have queued actions; out tells the outer loop that there is
    // work.
    if (aq_count() > 0) {
        if (out != nullptr)
            *out = 1;
        return 0;
    }
    return 1;
}

// Drains the queue without letting user input through: the handed-in message comes first, then one
// blocking read if wait is set, then whatever is queued until it is empty. Returns 0 on every
// path.
int uint_update(const PlatMsg* external, int32_t wait)
{
    (void)_ui_krn_seam_redraw_list_flush();
    _ui_krn_raise_pending_dialog();
    PlatMsg message;
    bool take_external = external != nullptr;
    for (;;) {
        bool waited = false;
        if (take_external) {
            message = *external;
            take_external = false;
        } else if (wait != 0) {
            // Cleared on first use, so the call blocks at most once and then only polls.
            wait = 0;
            waited = true;
            if (plat_get_message_w(&message, nullptr, 0, 0) <= 0)
                break;
        } else if (plat_peek_message_w(&message, nullptr, 0, 0, PLAT_PM_REMOVE) == 0) {
            break;
        }
        // Such a message ends the drain only if it answered the blocking read; found while
        // polling, it is dispatched like others.
        if (waited && message.message == PLAT_WM_APP) {
            _uint_trace_message("uint_update", "app", &message);
            break;
        }
        // A message taken by an external handler ends the drain, even if more are queued.
        if (_ui_process_external_msgs(&message)) {
            _uint_trace_message("uint_update", "ext", &message);
            break;
        }
        // Focus and input messages are thrown away during an update. A key or button press at
        // least fires the global input action, so the application can learn that the user tried
        // something.
        if (message.message == PLAT_WM_SETFOCUS || is_key_message(message.message) ||
            is_mouse_message(message.message)) {
            if (is_key_press(message.message) || is_button_press(message.message)) {
                _uint_trace_message("uint_update", "junk2", &message);
                (void)_ui_krn_global_invoke_action(UI_GLOBAL_ACTION_INPUT);
            } else {
                _uint_trace_message("uint_update", "junk", &message);
            }
            continue;
        }
        _uint_trace_message("uint_update", "Dispatch", &message);
        filter(&message);
        // A message cleared by filter is skipped, and the drain goes on with the next.
        if (message.message != 0) {
            (void)plat_translate_message(&message);
            (void)plat_dispatch_message_w(&message);
        }
    }
    return 0;
}
