// This module implements the window services that X11 has no counterpart
// for: each answers as Windows does when the service is unavailable, so
// that the callers' own fallbacks run.
#include "platform/display/internal/plat_window_internal.h"
#include "platform/display/plat_input.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "platform/plat_lasterror.h"

int32_t plat_change_window_message_filter_ex(PlatHwnd hwnd, uint32_t, uint32_t, void*)
{
    return plat_window_checked(hwnd) ? 1 : 0;
}

void plat_notify_win_event(uint32_t, PlatHwnd, int32_t, int32_t)
{
}

uint32_t plat_get_gui_resources(void*, uint32_t flags)
{
    if (flags != 1)
        return 0;  // GDI objects are counted by the drawing layer
    std::lock_guard<std::mutex> lock(plat_handles_lock());
    uint32_t count = 0;
    for (PlatHwnd top : plat_window_top_levels_locked()) {
        PlatWindow* window = plat_window_from_handle(top);
        std::vector<PlatWindow*> stack{window};
        while (!stack.empty()) {
            PlatWindow* current = stack.back();
            stack.pop_back();
            if (!current)
                continue;
            ++count;
            for (PlatHwnd child : current->children)
                stack.push_back(plat_window_from_handle(child));
        }
    }
    return count;
}

int32_t plat_attach_thread_input(uint32_t, uint32_t, int32_t)
{
    plat_set_last_error(PLAT_ERROR_ACCESS_DENIED);
    return 0;
}

int32_t plat_peek_message_a(PlatMsg* msg, PlatHwnd hwnd, uint32_t first, uint32_t last, uint32_t remove)
{
    return plat_peek_message_w(msg, hwnd, first, last, remove);
}

PlatLresult plat_dispatch_message_a(const PlatMsg* msg)
{
    return plat_dispatch_message_w(msg);
}
