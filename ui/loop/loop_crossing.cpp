// This module implements pointer enter and leave tracking across the
// toolkit's native windows: each pointer move (or leave) that reaches a new
// window tells every window the pointer leaves or enters along the two
// window chains, with the code saying how the ends are related, and a
// repeated move is dropped.
#include <cstring>

#include "platform/display/plat_input.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "platform/plat_thread.h"
#include "ui/loop/loop_input.h"
#include "ui/platform/plat_winsvc.h"
#include "zarevud/rtlcore/xar.h"

namespace {

constexpr int32_t SAME_POINT_LIMIT = 0x10000;

struct crossing_state {
    PlatHwnd hover;             // the window that last had the pointer
    bool tracking;              // leave tracking runs for the hover window
    PlatMsg last_move;          // time 0
    PlatHwnd* old_chain;        // xar, top-level first
    PlatHwnd* new_chain;
};

crossing_state s_crossing = {};

void track(PlatHwnd window, bool cancel)
{
    PlatTrackMouseEvent request{};
    request.size = sizeof request;
    request.flags = PLAT_TME_LEAVE | (cancel ? PLAT_TME_CANCEL : 0);
    request.track = window;
    (void)plat_track_mouse_event(&request);
    s_crossing.tracking = !cancel;
}

bool same_move(const PlatMsg& a, const PlatMsg& b)
{
    return a.hwnd == b.hwnd && a.message == b.message && a.wparam == b.wparam && a.lparam == b.lparam &&
           a.pt.x == b.pt.x && a.pt.y == b.pt.y;
}

// The window itself when it is a toolkit window, else its nearest toolkit
// ancestor; null when there is none.
PlatHwnd nearest_toolkit_window(PlatHwnd window)
{
    for (PlatHwnd at = window; at != nullptr; at = plat_get_parent(at)) {
        if (_uint_is_toolkit_window(at) != 0)
            return at;
        if ((plat_get_window_long_ptr_w(at, PLAT_GWL_STYLE) & PLAT_WS_CHILD) == 0)
            break;
    }
    return nullptr;
}

// The deepest window of this thread under the screen point when it is (or
// lies inside) a toolkit window, else null.
PlatHwnd toolkit_window_under(PlatPoint point)
{
    const PlatHwnd under = plat_window_from_point(point);
    if (under == nullptr || plat_get_window_thread_process_id(under, nullptr) != plat_current_thread_id())
        return nullptr;
    return nearest_toolkit_window(under) != nullptr ? under : nullptr;
}

// The window's ancestors of this thread from the top down to the window.
void collect_chain(PlatHwnd window, PlatHwnd** chain)
{
    if (*chain != nullptr)
        xar_remove(chain, 0, xar_count(chain), nullptr);
    if (window == nullptr || !plat_is_window(window) || _uint_has_capture(window) != 0)
        return;
    const uint32_t thread = plat_current_thread_id();
    int32_t depth = 0;
    for (PlatHwnd at = window; at != nullptr && plat_get_window_thread_process_id(at, nullptr) == thread;
         at = (plat_get_window_long_ptr_w(at, PLAT_GWL_STYLE) & PLAT_WS_CHILD) != 0 ? plat_get_parent(at) : nullptr) {
        xar_alloc_or_append(chain, 1, sizeof(PlatHwnd), 32, &at);
        ++depth;
    }
    for (int32_t i = 0; i < depth / 2; ++i) {
        PlatHwnd swap = (*chain)[i];
        (*chain)[i] = (*chain)[depth - 1 - i];
        (*chain)[depth - 1 - i] = swap;
    }
}

PlatLparam client_point(PlatHwnd window, PlatPoint screen)
{
    (void)plat_screen_to_client(window, &screen);
    return static_cast<PlatLparam>((static_cast<uint32_t>(screen.x) & 0xFFFF) |
                                   ((static_cast<uint32_t>(screen.y) & 0xFFFF) << 16));
}

void notify(PlatHwnd window, uint32_t message, int32_t detail, PlatWparam keys, PlatLparam position)
{
    const auto wparam = static_cast<PlatWparam>((static_cast<uint32_t>(detail) << 16) | (keys & 0xFFFF));
    (void)uiplat::_uint_call_window_proc(window, message, wparam, position);
}

void cross(PlatHwnd old_window, PlatHwnd new_window, const PlatMsg& message)
{
    if (s_crossing.tracking && old_window != nullptr && plat_is_window(old_window))
        track(old_window, true);
    s_crossing.tracking = false;
    const PlatHwnd old_end = nearest_toolkit_window(old_window != nullptr && plat_is_window(old_window) ? old_window
                                                                                                         : nullptr);
    const PlatHwnd new_end = nearest_toolkit_window(new_window);
    collect_chain(old_end, &s_crossing.old_chain);
    collect_chain(new_end, &s_crossing.new_chain);
    const int32_t old_count = xar_count(&s_crossing.old_chain);
    const int32_t new_count = xar_count(&s_crossing.new_chain);
    int32_t common = 0;
    while (common < old_count && common < new_count &&
           s_crossing.old_chain[common] == s_crossing.new_chain[common])
        ++common;
    int32_t leave_detail = 8;
    int32_t between = 10;
    int32_t enter_detail = 8;
    if (common == old_count) {
        leave_detail = 4;
        between = 2;
        enter_detail = 1;
    } else if (common == new_count) {
        leave_detail = 1;
        between = 2;
        enter_detail = 4;
    }
    const PlatWparam keys = message.wparam & 0xFFFF;
    // The two ends are told even when one is an ancestor of the other; the
    // handlers may destroy windows, so each is checked before its call.
    if (old_end != new_end) {
        if (old_count > 0) {
            PlatHwnd end = s_crossing.old_chain[old_count - 1];
            if (plat_is_window(end))
                notify(end, UI_MSG_POINTER_LEFT, leave_detail, keys, client_point(end, message.pt));
            for (int32_t i = old_count - 2; i >= common; --i) {
                if (plat_is_window(s_crossing.old_chain[i]))
                    notify(s_crossing.old_chain[i], UI_MSG_POINTER_LEFT, between, keys, 0);
            }
        }
        if (new_count > 0) {
            for (int32_t i = common; i <= new_count - 2; ++i) {
                if (plat_is_window(s_crossing.new_chain[i]))
                    notify(s_crossing.new_chain[i], UI_MSG_POINTER_ENTERED, between, keys, 0);
            }
            PlatHwnd end = s_crossing.new_chain[new_count - 1];
            if (plat_is_window(end))
                notify(end, UI_MSG_POINTER_ENTERED, enter_detail, keys, client_point(end, message.pt));
        }
    }
    s_crossing.hover = new_window;
    if (new_window != nullptr && plat_is_window(new_window))
        track(new_window, false);
}

} // namespace

void _uint_pointer_crossing(PlatMsg* message)
{
    if (message == nullptr || (message->message != PLAT_WM_MOUSEMOVE && message->message != PLAT_WM_MOUSELEAVE))
        return;
    PlatMsg move = *message;
    if (message->message == PLAT_WM_MOUSELEAVE) {
        if (message->hwnd != s_crossing.hover) {
            if (s_crossing.tracking && s_crossing.hover != nullptr && _uint_has_capture(s_crossing.hover) != 0)
                track(s_crossing.hover, true);
            return;
        }
        if (!plat_is_window(s_crossing.hover)) {
            s_crossing.hover = nullptr;
            s_crossing.tracking = false;
            return;
        }
        if (!s_crossing.tracking || (message->pt.x <= SAME_POINT_LIMIT && message->pt.y <= SAME_POINT_LIMIT)) {
            // A move made up where the pointer is now. The leave comes
            // before the move into the next window, so a pointer still over
            // a toolkit window crosses into it here rather than leaving
            // every window and entering again.
            move = PlatMsg{};
            move.message = PLAT_WM_MOUSEMOVE;
            move.wparam = _uint_key_state_flags();
            move.pt = message->pt;
            move.hwnd = toolkit_window_under(message->pt);
        }
    }
    if (move.hwnd == s_crossing.hover) {
        if (s_crossing.tracking && s_crossing.hover != nullptr && _uint_has_capture(s_crossing.hover) != 0) {
            track(s_crossing.hover, true);
            return;
        }
        if (move.message != PLAT_WM_MOUSEMOVE)
            return;
        PlatMsg timeless = move;
        timeless.time = 0;
        if (same_move(timeless, s_crossing.last_move)) {
            message->message = 0;
            return;
        }
        s_crossing.last_move = timeless;
        if (!s_crossing.tracking && plat_get_capture() == nullptr && move.hwnd != nullptr)
            track(move.hwnd, false);
        return;
    }
    if (move.message == PLAT_WM_MOUSEMOVE) {
        s_crossing.last_move = move;
        s_crossing.last_move.time = 0;
    }
    cross(s_crossing.hover, move.hwnd, move);
}

PlatWparam _uint_key_state_flags()
{
    struct Key {
        int32_t vk;
        uint32_t flag;
    };
    static constexpr Key keys[] = {{0x01, PLAT_MK_LBUTTON}, {0x02, PLAT_MK_RBUTTON}, {0x10, PLAT_MK_SHIFT},
                                   {0x11, PLAT_MK_CONTROL}, {0x04, PLAT_MK_MBUTTON}};
    PlatWparam flags = 0;
    for (const Key& key : keys) {
        if (plat_get_key_state(key.vk) < 0)
            flags |= key.flag;
    }
    return flags;
}

PlatHwnd _uint_last_pointer_window()
{
    return s_crossing.hover;
}

void _uint_reset_pointer_crossing()
{
    s_crossing.hover = nullptr;
    s_crossing.tracking = false;
    s_crossing.last_move = PlatMsg{};
}
