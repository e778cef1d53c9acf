// Test helper for fixtures that show the platform layer's windows on the
// shared X server under XServerLock: before the lock goes, the top-level
// windows the calling thread still shows are destroyed and the server has
// carried out everything the thread's connection asked for. A window left
// behind would keep the focus and cover other processes' windows, and its
// end (at the latest when the process exits) would hand the focus back to
// the root and expose what lay below while another test holds the lock.
// And a wait for a window manager to have shown a window and given it the
// focus, which it does a moment after the program asked.
#pragma once

#include <X11/Xlib.h>
#include <unistd.h>

#include <vector>

#include "platform/display/internal/plat_display_internal.h"
#include "platform/display/plat_window.h"

inline void settle_windows_on_x()
{
    PlatThreadQueue* queue = plat_queue_current();
    if (queue == nullptr || queue->display == nullptr)
        return;
    struct Shown {
        uint32_t thread_id;
        std::vector<PlatHwnd> windows;
    } shown{queue->thread_id, {}};
    (void)plat_enum_windows(
        [](PlatHwnd hwnd, PlatLparam data) -> int32_t {
            auto* found = reinterpret_cast<Shown*>(data);
            if (plat_is_window_visible(hwnd) && plat_get_window_thread_process_id(hwnd, nullptr) == found->thread_id)
                found->windows.push_back(hwnd);
            return 1;
        },
        reinterpret_cast<PlatLparam>(&shown));
    // An owner takes its owned windows with it.
    for (PlatHwnd hwnd : shown.windows)
        if (plat_is_window(hwnd))
            (void)plat_destroy_window(hwnd);
    XSync(queue->display, False);
}

// Waits, two seconds at most, until the X input focus rests on a viewable
// window of the calling thread, when a window manager runs and the thread
// shows a window the manager takes.
// Without a manager the layer sets the focus itself at once; under one,
// pointer clicks and keys sent before the manager has framed, mapped and
// focused the window would reach what lay there before. False when the
// wait ran out.
inline bool wait_for_x_focus()
{
    PlatThreadQueue* queue = plat_queue_current();
    if (queue == nullptr || queue->display == nullptr || !plat_x_manager_runs(queue->display))
        return true;
    bool waits_for_manager = false;
    for (PlatHwnd hwnd : queue->windows) {
        const PlatWindow* window = plat_window_from_handle(hwnd);
        waits_for_manager = waits_for_manager ||
                            (window && window->xid && !window->parent && window->x_mapped && !window->x_override);
    }
    if (!waits_for_manager)
        return true;
    for (int tries = 0; tries < 400; ++tries) {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(queue->display, &focus, &revert);
        XWindowAttributes attributes{};
        if (plat_window_from_xid(queue, focus) != nullptr && XGetWindowAttributes(queue->display, focus, &attributes) &&
            attributes.map_state == IsViewable)
            return true;
        usleep(5000);
    }
    return false;
}
