// This module implements the desktop's platform rows: without graphics it
// has none; on the Windows level it is the system's desktop window, opens
// its screen context on the toolkit window holding what is drawn (else on
// the desktop window), shows the dialogs again when _Redraw comes back, and
// turns the system's power notifications into its Power action.
#include <iterator>

#include "platform/display/plat_gdi.h"
#include "platform/display/plat_input.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_power.h"
#include "platform/display/plat_window.h"
#include "platform/plat_thread.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/dialogs/dlg_desktop.h"
#include "ui/dialogs/internal/dlg_desktop_internal.h"
#include "ui/dialogs/internal/dlg_ids.h"
#include "ui/dialogs/internal/dlg_support.h"
#include "ui/graphics/gfx_context.h"
#include "ui/kernel/krn_class_parts.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/svc_dialogs.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_queue.h"
#include "ui/platform/plat_view.h"
#include "ui/platform/plat_winsvc.h"
#include "ui/platform/plat_wnd.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Power broadcast notifications.
constexpr uintptr_t kQuerySuspend = 0x0000;
constexpr uintptr_t kSuspend = 0x0004;
constexpr uintptr_t kResumeCritical = 0x0006;
constexpr uintptr_t kResumeSuspend = 0x0007;
constexpr uintptr_t kResumeAutomatic = 0x0012;

// Every paint waiting at the start is handled in one pass; the bound keeps
// a window that never validates from holding the drawing up.
constexpr int kPaintPasses = 256;

// The realize operation of the stub row. Its -1 tells the caller that a desktop on such a display
// cannot be realized.
int refuse(db_handle)
{
    return -1;
}

int refuse_open(db_handle, const ui_rect*, ui_gfx*)
{
    return -1;
}

// Accepts every attribute change without acting on it; the work for _Redraw is done by
// native_modify_notify in the system-dependent table instead.
int nothing(db_handle, int32_t)
{
    return 0;
}

// ---- Realising ----------------------------------------------------------------------------------

int windows_realize(db_handle desktop)
{
    // The record must already hang on the desktop's class parts. This function only fills it in,
    // and fails with -1 before touching any system state when it is absent.
    auto* record = static_cast<desk_platform_record*>(dlg_ptr(desktop, DLG_ATTR_CLASS_PARTS));
    if (record == nullptr)
        return -1;
    // windows_open_screen later reads the window from this record when no toolkit window holds the
    // box, and asks the system again only when the record is absent.
    void* window = plat_get_desktop_window();
    *record = {window, nullptr, window};
    (void)_uint_app_window_set_handler(PLAT_WM_POWERBROADCAST, _ui_desktop_power_handler);
    // A power watch that does not start is not a failure: the desktop is still realized, only
    // without notifications, so the result stays 0.
    if (plat_power_watch_start() != 1) {
        // Static, so the notice appears once per process even when a desktop is realized again.
        static bool told = false;
        if (!told)
            uimsg_info(UIMSG_UI_INTERNAL, "No system bus: power notifications are not available");
        told = true;
    }
    return 0;
}

// ---- The screen context -------------------------------------------------------------------------

// Lets every window paint what waits, so that inverted shapes go over
// finished pixels.
void let_windows_paint()
{
    PlatMsg message{};
    // The paint message is only looked at, not removed; updating its window is what makes it go
    // away. A window that stays invalid is found again on each pass, which is why the count is
    // bounded.
    for (int pass = 0; pass < kPaintPasses &&
                       plat_peek_message_w(&message, nullptr, PLAT_WM_PAINT, PLAT_WM_PAINT, PLAT_PM_NOREMOVE) != 0;
         ++pass)
        (void)plat_update_window(message.hwnd);
    // The second loop also handles erase and frame messages, which can themselves bring new
    // paints. Paints are therefore looked for first on every pass, and the loop ends early once
    // none of the three kinds waits. It has its own bound, so both loops together make at most 512
    // passes.
    for (int pass = 0; pass < kPaintPasses; ++pass) {
        if (plat_peek_message_w(&message, nullptr, PLAT_WM_PAINT, PLAT_WM_PAINT, PLAT_PM_NOREMOVE) != 0) {
            (void)plat_update_window(message.hwnd);
        } else if (plat_peek_message_w(&message, nullptr, PLAT_WM_ERASEBKGND, PLAT_WM_ERASEBKGND, PLAT_PM_REMOVE) != 0 ||
                   plat_peek_message_w(&message, nullptr, PLAT_WM_NCPAINT, PLAT_WM_NCPAINT, PLAT_PM_REMOVE) != 0) {
            (void)plat_dispatch_message_w(&message);
        } else {
            break;
        }
    }
}

bool contains(const PlatRect& outer, const ui_rect& box)
{
    // Edges may touch: with outer right at 800, a box at x 700 and width 100 ends at 800 and fits,
    // while x 701 does not. The sums are made in 64 bits so that a large position plus size cannot
    // overflow.
    return box.x >= outer.left && box.y >= outer.top && int64_t{box.x} + box.width <= outer.right &&
           int64_t{box.y} + box.height <= outer.bottom;
}

// The first visible toolkit window of this thread, from the application
// window's level down, that holds the whole box; null when there is none or
// it is layered.
PlatHwnd window_holding(const ui_rect& box)
{
    auto* application = static_cast<PlatHwnd>(_uint_get_app_window());
    if (application == nullptr)
        return nullptr;
    const uint32_t thread = plat_current_thread_id();
    // Starts at the topmost sibling of the application window and goes down, so the first match is
    // the one highest in the stacking order.
    for (PlatHwnd window = plat_get_window(application, PLAT_GW_HWNDFIRST); window != nullptr;
         window = plat_get_window(window, PLAT_GW_HWNDNEXT)) {
        if (plat_get_window_thread_process_id(window, nullptr) != thread || plat_is_window_visible(window) == 0 ||
            _uint_is_toolkit_window(window) == 0)
            continue;
        PlatRect area{};
        if (plat_get_window_rect(window, &area) == 0 || !contains(area, box))
            continue;
        // A layered window ends the search instead of being skipped, because a match further down
        // would lie beneath it. The caller then falls back to the desktop window.
        if ((plat_get_window_long_ptr_w(window, PLAT_GWL_EXSTYLE) & PLAT_WS_EX_LAYERED) != 0)
            return nullptr;
        return window;
    }
    return nullptr;
}

int windows_open_screen(db_handle desktop, const ui_rect* box, ui_gfx* gfx)
{
    // Waiting paints are handled first unless a trail is playing outside tutorial mode.
    if (!(_ui_krn_trail_is_playing() != 0 && _ui_krn_trail_tutorial_mode() == 0))
        let_windows_paint();
    // A null box, or one without width or height, means the whole window: no toolkit window is
    // looked for and no clip region is made.
    const bool has_box = box != nullptr && box->width > 0 && box->height > 0;
    PlatHwnd window = has_box ? window_holding(*box) : nullptr;
    PlatHdc dc = nullptr;
    if (window != nullptr) {
        dc = plat_get_window_dc(window);
    } else {
        const auto* record = static_cast<const desk_platform_record*>(dlg_ptr(desktop, DLG_ATTR_CLASS_PARTS));
        window = static_cast<PlatHwnd>(record != nullptr ? record->window : plat_get_desktop_window());
        if (has_box) {
            // Only the box is read from the screen and written back.
            PlatHrgn area = plat_create_rect_rgn(box->x, box->y, box->x + box->width, box->y + box->height);
            dc = plat_get_dc_ex(window, area, PLAT_DCX_WINDOW | PLAT_DCX_INTERSECTRGN);
            (void)plat_delete_object(area);
        } else {
            dc = plat_get_window_dc(window);
        }
    }
    if (dc == nullptr)
        return -1;
    // A context that cannot be opened leaves the device context with this function, which must
    // release it here or it would leak.
    if (_ui_gfx_open_native(window, dc, gfx) == -1) {
        (void)plat_release_dc(window, dc);
        return -1;
    }
    // A window's device context counts from that window's own corner, while the box is in screen
    // coordinates. The window's screen position is set as the origin to bridge the two; the
    // system's desktop window needs no such shift.
    if (window != plat_get_desktop_window()) {
        PlatRect area{};
        (void)plat_get_window_rect(window, &area);
        (void)_ui_gfx_set_origin(gfx, area.left, area.top);
    }
    (void)_ui_gfx_set_drawing_mode(gfx, UI_GFX_ROP_INVERT);
    (void)_ui_gfx_set_native_fg_color(gfx, 0xffffff);
    (void)_ui_gfx_set_native_bg_color(gfx, 0);
    return 0;
}

// ---- _Redraw ------------------------------------------------------------------------------------

// Shows every managed and mapped dialog that has its window.
int native_modify_notify(db_handle desktop, int32_t attribute)
{
    // Only _Redraw being switched on matters; switching it off, or changing another attribute,
    // ends here.
    if (attribute != DLG_ATTR_REDRAW || dlg_int(desktop, DLG_ATTR_REDRAW, 1) == 0)
        return 0;
    const db_handle* dialogs = nullptr;
    const int32_t count = _ui_krn_dialog_zorder_list(&dialogs);
    if (count <= 0)
        return 0;
    // Sized for the case that every listed dialog qualifies, so found can never pass the end. Only
    // the array is freed below; the window records still belong to their dialogs.
    auto* windows = static_cast<ui_window**>(getmem(sizeof(ui_window*) * static_cast<size_t>(count)));
    int32_t found = 0;
    for (int32_t i = 0; i < count; ++i) {
        const db_handle dialog = dialogs[i];
        // A dialog with no Mapped value counts as mapped, since the default is 1.
        if (_ui_krn_is_managed(dialog) != 1 || dlg_int(dialog, DLG_ATTR_MAPPED, 1) == 0)
            continue;
        const auto* parts = static_cast<const ui_class_parts*>(dlg_ptr(dialog, DLG_ATTR_CLASS_PARTS));
        ui_window* window = parts != nullptr && parts->main_view != nullptr
                                ? _ui_view_root_window(static_cast<ui_view*>(parts->main_view))
                                : nullptr;
        if (window != nullptr)
            windows[found++] = window;
    }
    // The windows are gathered first and then shown by a single call, which is skipped when no
    // dialog qualified.
    if (found > 0)
        _ui_window_set_hidden_many(windows, found, 0, 0);
    freemem(windows);
    return 0;
}

// Every operation here is null, so callers must test a pointer before calling through it.
const ui_desktop_platform_ops kNone = {};
const ui_desktop_platform_ops kStub = {.realize = refuse, .modify_notify = nullptr, .open_screen = refuse_open};
const ui_desktop_platform_ops kWindows = {
    .realize = windows_realize,
    .modify_notify = nothing,
    .open_screen = windows_open_screen,
};
const ui_desktop_platform_ops kNative = {.realize = nullptr, .modify_notify = native_modify_notify, .open_screen = nullptr};

// Indexed by display kind: only kind 2 has a working desktop, kinds 1 and 3 refuse to realize, and
// kind 0 has no operations.
const ui_desktop_platform_ops* const kDisplayRows[] = {&kNone, &kStub, &kWindows, &kStub};
// Only row 4 reacts to attribute changes; its null realize and open_screen leave those to the
// display row.
const ui_desktop_platform_ops* const kSysdepRows[] = {&kNone, &kNone, &kNone, &kNone, &kNative};

// ---- Power ----------------------------------------------------------------------------------------

// The state of a notification; 0 for one the desktop does not handle.
int32_t power_state_of(uintptr_t event, intptr_t data)
{
    switch (event) {
    case kQuerySuspend:
        // Bit 0 of the data separates the two requests: data 1 gives UI_POWER_USER_REQUEST, data 0
        // gives UI_POWER_REQUEST.
        return (data & 1) != 0 ? UI_POWER_USER_REQUEST : UI_POWER_REQUEST;
    case kSuspend:
        return UI_POWER_SUSPEND;
    case kResumeAutomatic:
        return UI_POWER_RESUME;
    case kResumeCritical:
    case kResumeSuspend:
        return UI_POWER_USER_RESUME;
    default:
        return UI_POWER_NONE;
    }
}

} // namespace

const ui_desktop_platform_ops* _ui_desktop_display_row(int32_t display_kind)
{
    // A kind outside the table, such as -1 or 4, gets the empty row, so the result is never null.
    return display_kind >= 0 && display_kind < static_cast<int32_t>(std::size(kDisplayRows)) ? kDisplayRows[display_kind]
                                                                                             : &kNone;
}

const ui_desktop_platform_ops* _ui_desktop_sysdep_row(int32_t sysdep_row)
{
    return sysdep_row >= 0 && sysdep_row < static_cast<int32_t>(std::size(kSysdepRows)) ? kSysdepRows[sysdep_row]
                                                                                         : &kNone;
}

intptr_t _ui_desktop_power_handler(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    const auto default_answer = [&] {
        return plat_def_window_proc_w(static_cast<PlatHwnd>(window), message, wparam, lparam);
    };
    const int32_t state = power_state_of(wparam, lparam);
    const db_handle desktop = _ui_krn_get_desktop();
    // Unknown events, and events arriving while no live desktop exists, go to the system's default
    // handling with their original arguments.
    if (state == UI_POWER_NONE || !dlg_live(desktop))
        return default_answer();
    // The press is sent, not posted, so the foreground window has dealt with it before the waiting
    // paints are handled and the Power action fires.
    if (state == UI_POWER_USER_REQUEST) {
        if (PlatHwnd foreground = plat_get_foreground_window())
            (void)plat_send_message_w(foreground, PLAT_WM_LBUTTONDOWN, 0, 0);
        let_windows_paint();
    }
    (void)_ui_attr_modify_int(desktop, DESK_ATTR_POWER_STATE, state);
    (void)_ui_krn_fire_action(desktop, UI_ACTION_POWER);
    if (state != UI_POWER_RESUME && state != UI_POWER_USER_RESUME) {
        // The application's Power callbacks run before the system goes on.
        while (_ui_krn_process_queued_entry() == 1) {
        }
    }
    // The application refuses by changing the stored power state in its callback. If the state is
    // still the one stored above, the answer is 1; any other value denies the request. This works
    // only because the queue was emptied first.
    if (state == UI_POWER_REQUEST || state == UI_POWER_USER_REQUEST)
        return dlg_int(desktop, DESK_ATTR_POWER_STATE, 0) == state ? 1 : UI_BROADCAST_QUERY_DENY;
    // Suspend and both resume states end here: the application has been told, but its stored state
    // does not affect the answer.
    return default_answer();
}
