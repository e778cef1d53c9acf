// Window procedures kept in a property while the subclassing hook runs, the
// hook procedure itself, redirection of foreign child windows' pointer and
// capture messages to the toolkit window holding them, and the toolkit
// window under a screen point.
#include <cstring>

#include "platform/display/plat_cursor.h"
#include "platform/display/plat_input.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "platform/plat_thread.h"
#include "ui/database/ui_getenv.h"
#include "ui/platform/internal/plat_wnd_state.h"
#include "ui/platform/plat_app.h"
#include "ui/platform/plat_input_codes.h"
#include "ui/platform/plat_winsvc.h"

namespace {

// Reads and replaces window procedures through one pair of accessors that work with or without a
// subclassing hook, and uses that pair to put the toolkit's own procedure in front of foreign
// child windows. A redirected child carries its former procedure in a property and the redirecting
// ui_window in its user data; the child procedure reads both to decide who gets a message. Around
// a redirected pointer message the native capture may be lent to the outer window and given back.
// The point lookups at the end work apart from this and go by windows' geometry, styles and class.
constexpr int32_t HCBT_CREATEWND = 3;
constexpr int32_t HCBT_DESTROYWND = 4;
constexpr int32_t FILTER_VISIBLE = 1;
constexpr int32_t FILTER_ENABLED = 2;
constexpr int32_t FILTER_NOT_TRANSPARENT = 4;
// The 26 characters of the class name plus its terminator, so a longer class name that begins the
// same way does not match.
constexpr size_t OVERLAY_COMPARED = 27;

// The class of the screen overlays whose layered windows lie over
// everything and take no input.
constexpr ui_hidden_name kOverlayClass = ui_hide_name("UiScreenOverlayWindowClass");

uint16_t s_hook_atom = 0;
uint16_t s_child_atom = 0;
// Null means that no hook runs and the accessors work on the native procedure slot. Otherwise that
// slot holds this procedure and the window's own one sits in the property.
PlatWndProc s_subclass_proc = nullptr;

// The property keeping a redirected child's own procedure, so that its
// identifier stays the control's.
uint16_t child_proc_atom()
{
    return uiplat::_uint_kept_unique_atom(&s_child_atom, u"UINT Child Window Procedure");
}

bool is_overlay(PlatHwnd hwnd)
{
    char16_t name[64] = {};
    const int32_t length = plat_get_class_name_w(hwnd, name, 64);
    for (size_t i = 0; i < OVERLAY_COMPARED; ++i) {
        const auto plain = static_cast<char16_t>(kOverlayClass.bytes[i] ^ ui_hidden_name_mask(i));
        // Positions past the fetched length count as terminators, so a query that returns length 0
        // differs at the first character and gives false.
        const char16_t have = static_cast<int32_t>(i) < length ? name[i] : u'\0';
        if (plain != have)
            return false;
        if (plain == u'\0')
            return true;
    }
    return true;
}

// Hands the native capture between the child and the outer window without
// either of them taking the change for a loss.
void hand_capture(ui_window* redirecting, ui_window* outer, PlatHwnd to, PlatHcursor cursor)
{
    // Setting the capture sends a capture-changed message to the loser at once.
    // _uint_child_window_proc tests this flag and leaves such a message to the child's own
    // procedure, so the flags must be up before the call and come down after it.
    redirecting->flags |= UI_WINDOW_CAPTURE_HANDOVER;
    outer->flags |= UI_WINDOW_CAPTURE_HANDOVER;
    (void)plat_set_capture(to);
    (void)plat_set_cursor(cursor);
    redirecting->flags &= ~UI_WINDOW_CAPTURE_HANDOVER;
    outer->flags &= ~UI_WINDOW_CAPTURE_HANDOVER;
}

PlatLresult call_own_procedure(PlatHwnd child, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    const auto procedure =
        reinterpret_cast<PlatWndProc>(plat_get_prop_w(child, _ui_window_atom_name(child_proc_atom())));
    // Once _uint_unsubclass_child has taken the property back, a message that still arrives here
    // falls to the system default.
    return procedure != nullptr ? plat_call_window_proc_w(procedure, child, message, wparam, lparam)
                                : plat_def_window_proc_w(child, message, wparam, lparam);
}

struct PointSearch {
    PlatPoint point;
    int32_t filter;
    PlatHwnd found;
};

// Returning 1 goes on to the next window and 0 ends the enumeration, so found is the first window
// that passes the filter, holds the point and is no overlay.
int32_t top_window_visit(PlatHwnd hwnd, PlatLparam data)
{
    auto* search = reinterpret_cast<PointSearch*>(data);
    const uint32_t style = _uint_style(hwnd);
    if ((search->filter & FILTER_VISIBLE) && !(style & PLAT_WS_VISIBLE))
        return 1;
    if ((search->filter & FILTER_ENABLED) && (style & PLAT_WS_DISABLED))
        return 1;
    if ((search->filter & FILTER_NOT_TRANSPARENT) && (_uint_ex_style(hwnd) & PLAT_WS_EX_TRANSPARENT))
        return 1;
    PlatRect rect{};
    // Right and bottom edges lie outside: a rectangle from 0 to 100 holds x = 99 but not x = 100.
    // The class query comes last, so it runs only for windows under the point.
    if (!plat_get_window_rect(hwnd, &rect) || search->point.x < rect.left || search->point.x >= rect.right ||
        search->point.y < rect.top || search->point.y >= rect.bottom || is_overlay(hwnd))
        return 1;
    search->found = hwnd;
    return 0;
}

} // namespace

// ---- Procedures --------------------------------------------------------------------------------

uint16_t _uint_hook_prop_name()
{
    return uiplat::_uint_kept_unique_atom(&s_hook_atom, u"UINT Windows Hook Data");
}

void _uint_set_subclass_procedure(PlatWndProc procedure)
{
    s_subclass_proc = procedure;
}

int _uint_hook_installed()
{
    return s_subclass_proc != nullptr ? 1 : 0;
}

// The property wins while a hook runs, because the native slot then names the shared
// s_subclass_proc. A window without the property still answers with its native slot.
PlatWndProc _uint_get_window_proc(PlatHwnd hwnd)
{
    if (s_subclass_proc != nullptr) {
        if (auto stored = reinterpret_cast<PlatWndProc>(plat_get_prop_w(hwnd, _ui_window_atom_name(_uint_hook_prop_name()))))
            return stored;
    }
    return reinterpret_cast<PlatWndProc>(plat_get_window_long_ptr_w(hwnd, PLAT_GWLP_WNDPROC));
}

void _uint_set_window_proc(PlatHwnd hwnd, PlatWndProc procedure)
{
    if (s_subclass_proc != nullptr) {
        (void)plat_set_prop_w(hwnd, _ui_window_atom_name(_uint_hook_prop_name()), reinterpret_cast<intptr_t>(procedure));
        (void)plat_set_window_long_ptr_w(hwnd, PLAT_GWLP_WNDPROC, reinterpret_cast<intptr_t>(s_subclass_proc));
        return;
    }
    (void)plat_set_window_long_ptr_w(hwnd, PLAT_GWLP_WNDPROC, reinterpret_cast<intptr_t>(procedure));
}

PlatLresult _uint_subclass_hook_proc(int32_t code, PlatWparam wparam, PlatLparam lparam)
{
    const auto hwnd = reinterpret_cast<PlatHwnd>(wparam);
    const char16_t* name = _ui_window_atom_name(_uint_hook_prop_name());
    // The test for an existing property matters: storing a second time would overwrite the
    // window's own procedure with s_subclass_proc and lose it.
    if (code == HCBT_CREATEWND && s_subclass_proc != nullptr && plat_is_window_unicode(hwnd) &&
        _uint_is_toolkit_window(hwnd) && plat_get_prop_w(hwnd, name) == 0) {
        (void)plat_set_prop_w(hwnd, name, plat_get_window_long_ptr_w(hwnd, PLAT_GWLP_WNDPROC));
        (void)plat_set_window_long_ptr_w(hwnd, PLAT_GWLP_WNDPROC, reinterpret_cast<intptr_t>(s_subclass_proc));
    } else if (code == HCBT_DESTROYWND && plat_is_window_unicode(hwnd)) {
        // The window gets its own procedure back before its destruction goes on, even if
        // s_subclass_proc has been cleared in the meantime.
        if (const intptr_t procedure = plat_remove_prop_w(hwnd, name))
            (void)plat_set_window_long_ptr_w(hwnd, PLAT_GWLP_WNDPROC, procedure);
    }
    return plat_call_next_hook_ex(nullptr, code, wparam, lparam);
}

// ---- Foreign children ----------------------------------------------------------------------------

int _uint_window_redirect_child_input(ui_window* window)
{
    (void)plat_enum_child_windows(window->native,
                                  window->child_input_redirected ? _uint_subclass_child : _uint_unsubclass_child,
                                  reinterpret_cast<PlatLparam>(window));
    return 0;
}

int32_t _uint_subclass_child(PlatHwnd child, PlatLparam record)
{
    // A child that is already redirected is skipped. Saving its procedure again would store
    // _uint_child_window_proc as the former one, and call_own_procedure would then lead back here
    // without end.
    if (_uint_get_window_proc(child) == _uint_child_window_proc)
        return 1;
    (void)plat_set_prop_w(child, _ui_window_atom_name(child_proc_atom()),
                          reinterpret_cast<intptr_t>(_uint_get_window_proc(child)));
    (void)plat_set_window_long_ptr_w(child, PLAT_GWLP_USERDATA, record);
    // The switch comes last, because the new procedure relies on the property and the user data
    // from its first message on.
    _uint_set_window_proc(child, _uint_child_window_proc);
    return 1;
}

int32_t _uint_unsubclass_child(PlatHwnd child, PlatLparam record)
{
    // A child redirected for another window keeps its redirection; returning 1 lets the
    // enumeration reach the remaining children.
    if (plat_get_window_long_ptr_w(child, PLAT_GWLP_USERDATA) != record)
        return 1;
    const auto procedure = reinterpret_cast<PlatWndProc>(plat_remove_prop_w(child, _ui_window_atom_name(child_proc_atom())));
    if (procedure != nullptr)
        _uint_set_window_proc(child, procedure);
    (void)plat_set_window_long_ptr_w(child, PLAT_GWLP_USERDATA, 0);
    return 1;
}

PlatLresult _uint_child_window_proc(PlatHwnd child, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    const bool pointer_kind = message == PLAT_WM_CANCELMODE ||
                              (message >= PLAT_WM_MOUSEMOVE && message <= PLAT_WM_MBUTTONDBLCLK) ||
                              message == PLAT_WM_CAPTURECHANGED || message == UI_MSG_POINTER_ENTERED ||
                              message == UI_MSG_POINTER_LEFT;
    const bool other_kind = message == PLAT_WM_SETCURSOR || message == UI_WM_GESTURE || message == UI_WM_GESTURENOTIFY ||
                            message == PLAT_WM_MOUSEWHEEL || message == PLAT_WM_MOUSEHWHEEL ||
                            message == UI_WM_TABLET_FLICK;
    if (!pointer_kind && !other_kind)
        return call_own_procedure(child, message, wparam, lparam);
    // Only pointer messages look up an outer window; cursor, wheel, gesture and flick messages go
    // to the redirecting window without any capture handling.
    ui_window* outer = pointer_kind ? _uint_outer_window(plat_get_parent(child)) : nullptr;
    auto* redirecting = reinterpret_cast<ui_window*>(plat_get_window_long_ptr_w(child, PLAT_GWLP_USERDATA));
    if (redirecting == nullptr || redirecting->native == nullptr ||
        (message == PLAT_WM_CAPTURECHANGED && (redirecting->flags & UI_WINDOW_CAPTURE_HANDOVER)))
        return call_own_procedure(child, message, wparam, lparam);
    if (message == PLAT_WM_CANCELMODE || message == PLAT_WM_CAPTURECHANGED) {
        if (outer == nullptr)
            return call_own_procedure(child, message, wparam, lparam);
        PlatLresult result = 0;
        // A cancel reaches the child's own procedure first, which supplies the result, and then
        // the outer window. A lost capture goes to the outer window alone and gives 0.
        if (message == PLAT_WM_CANCELMODE)
            result = call_own_procedure(child, message, wparam, lparam);
        _ui_window_retain(outer);
        (void)uiplat::_uint_call_window_proc(outer->native, message, wparam, lparam);
        _ui_window_release(outer);
        return result;
    }
    ui_window* target = redirecting;
    // Noted before the capture moves, since the step after the call depends on it. If the child
    // holds the capture on a button press, the outer window gets it, the redirecting window
    // handles the press, and a capture the outer window still holds goes back to the child. A
    // capture the outer window held from the start is left alone.
    const bool outer_takes_part = outer != nullptr && plat_get_capture() != outer->native;
    if (outer_takes_part && plat_get_capture() == child)
        hand_capture(redirecting, outer, outer->native, redirecting->cursor);
    // Handling the message may let go of either window, yet both records are read again afterwards
    // for the capture and the cursor.
    _ui_window_retain(target);
    if (outer != nullptr)
        _ui_window_retain(outer);
    const PlatLresult result = uiplat::_uint_call_window_proc(target->native, message, wparam, lparam);
    if (outer_takes_part && plat_get_capture() == outer->native)
        hand_capture(redirecting, outer, child, target->cursor);
    if (outer != nullptr)
        _ui_window_release(outer);
    _ui_window_release(target);
    return result;
}

// ---- Lookups ----------------------------------------------------------------------------------

PlatHwnd _uint_top_window_at_point(PlatPoint point, int32_t filter)
{
    PointSearch search{point, filter, nullptr};
    (void)plat_enum_windows(top_window_visit, reinterpret_cast<PlatLparam>(&search));
    return search.found;
}

int _uint_window_at_point(void*, ui_point point, ui_window** window)
{
    PlatHwnd current = plat_get_desktop_window();
    if (current == nullptr)
        return 0;
    PlatHwnd remembered = nullptr;
    // Each turn goes one level down, converting the original screen point afresh to the client
    // area of the current window. The descent ends when no child is hit or the window itself is
    // returned.
    for (;;) {
        PlatPoint local{point.x, point.y};
        if (current != plat_get_desktop_window())
            (void)plat_screen_to_client(current, &local);
        PlatHwnd found =
            plat_child_window_from_point_ex(current, local, PLAT_CWP_SKIPTRANSPARENT | PLAT_CWP_SKIPINVISIBLE);
        if (found == nullptr || found == current)
            break;
        if (current == plat_get_desktop_window()) {
            const PlatHwnd top = _uint_top_level_ancestor(found);
            if ((_uint_ex_style(top) & PLAT_WS_EX_LAYERED) && is_overlay(top)) {
                // An overlay would hide what lies beneath it, so the descent continues from the
                // topmost visible, non-transparent window that top_window_visit accepts there.
                found = _uint_top_window_at_point(PlatPoint{point.x, point.y}, FILTER_VISIBLE | FILTER_NOT_TRANSPARENT);
                if (found == nullptr)
                    break;
            }
        }
        // The deepest own window so far is kept, so a foreign child inside a toolkit window still
        // yields that toolkit window.
        if (_uint_is_own_window(found))
            remembered = found;
        current = found;
    }
    *window = remembered != nullptr ? _uint_window_record(remembered) : nullptr;
    return *window != nullptr ? 1 : 0;
}
