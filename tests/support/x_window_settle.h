// Test helper for fixtures that show the platform layer's windows on the
// shared X server under XServerLock: before the lock goes, the top-level
// windows the calling thread still shows are destroyed and the server has
// carried out everything the thread's connection asked for. A window left
// behind would keep the focus and cover other processes' windows, and its
// end (at the latest when the process exits) would hand the focus back to
// the root and expose what lay below while another test holds the lock.
#pragma once

#include <X11/Xlib.h>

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
