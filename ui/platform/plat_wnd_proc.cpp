// The window procedure of every toolkit window: Windows messages become
// calls of the record's handlers and view events for the dispatcher; the
// native frame follows the toolkit's own frame drawing, the native Z order
// follows the window stack, and minimise, maximise, full screen and the
// move and size loops are followed. The record is read from the record
// property again after every nested loop.
#include <cstring>

#include "platform/display/plat_cursor.h"
#include "platform/display/plat_gdi.h"
#include "platform/display/plat_input.h"
#include "platform/display/plat_menu.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_screen.h"
#include "platform/display/plat_window.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/kernel/krn_seams.h"
#include "ui/platform/internal/plat_wnd_state.h"
#include "ui/platform/plat_app.h"
#include "ui/platform/plat_input_codes.h"
#include "ui/platform/plat_winsvc.h"

namespace {

// Messages and codes the layer has no name for.
constexpr uint32_t WM_NCUAHDRAWCAPTION = 0x00AE;
constexpr uint32_t WM_NCUAHDRAWFRAME = 0x00AF;
constexpr uint32_t WM_UPDATEUISTATE = 0x0128;
constexpr uint32_t WM_QUERYUISTATE = 0x0129;
constexpr uint32_t MSG_HOST_AREA = 0x0361;
constexpr uint32_t MSG_ACTIVATION = 0x036E;
constexpr uint32_t MSG_ACTIVATION_EXTERNAL = 0x7465;
constexpr uint32_t CS_INSERTCHAR = 0x2000;
constexpr uint32_t CS_NOMOVECARET = 0x4000;
constexpr uint32_t UISF_HIDEFOCUS = 0x1;
constexpr uint32_t UISF_HIDEACCEL = 0x2;
constexpr PlatLparam PRF_CHECKVISIBLE = 0x1;
constexpr PlatLparam PRF_NONCLIENT = 0x2;
// Bounds the loop in drop_character, so a key that yields no character message costs at most eight
// empty peeks.
constexpr uint32_t PEEK_RETRIES = 8;
constexpr uint32_t PEEK_QUEUE_FILTER = 0x049F;
constexpr int32_t KEY_MENU = 0x1B0000;

constexpr PlatLresult MA_ACTIVATE = 1;
constexpr PlatLresult MA_ACTIVATEANDEAT = 2;
constexpr PlatLresult MA_NOACTIVATE = 3;
constexpr PlatLresult MA_NOACTIVATEANDEAT = 4;

// Hit-test codes.
constexpr PlatLresult HTCLIENT = 1;
constexpr PlatLresult HTCAPTION = 2;
constexpr PlatLresult HTSIZE = 4;
constexpr PlatLresult HTLEFT = 10;
constexpr PlatLresult HTRIGHT = 11;
constexpr PlatLresult HTTOP = 12;
constexpr PlatLresult HTTOPLEFT = 13;
constexpr PlatLresult HTTOPRIGHT = 14;
constexpr PlatLresult HTBOTTOM = 15;
constexpr PlatLresult HTBOTTOMLEFT = 16;
constexpr PlatLresult HTBOTTOMRIGHT = 17;
constexpr PlatLresult HTBORDER = 18;

// Default handling may run a whole nested message loop (SC_SIZE, SC_MOVE) or send further messages
// to this procedure before it returns, so a record pointer fetched before the call may be stale
// after it and is read again with _uint_window_record where it is still needed.
PlatLresult def(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    return plat_def_window_proc_w(hwnd, message, wparam, lparam);
}

bool top_level(PlatHwnd hwnd)
{
    return !_uint_is_child(hwnd);
}

bool own_frame(const ui_window* window)
{
    return (window->flags & UI_WINDOW_OWN_FRAME) != 0;
}

bool visible(PlatHwnd hwnd)
{
    return plat_is_window_visible(hwnd) != 0;
}

// Translates the message; the event when one results (type not 1 and a
// window), else false.
bool translate(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam, ui_view_event* event)
{
    // The translator takes a whole MSG, so one is rebuilt from the arguments plus the time and
    // position of the message last fetched. Both halves of the position are read as signed 16-bit
    // values, since monitors left of or above the primary one have negative coordinates: 0xFFF6
    // becomes -10, not 65526.
    PlatMsg msg{hwnd, message, wparam, lparam, static_cast<uint32_t>(plat_get_message_time()), {}};
    const uint32_t position = plat_get_message_pos();
    msg.pt = PlatPoint{static_cast<int16_t>(position & 0xFFFF), static_cast<int16_t>(position >> 16)};
    _ui_window_translate_message(&msg, event);
    return event->type != UI_EVENT_NONE && event->window != nullptr;
}

PlatMonitorInfo monitor_of_rect(const PlatRect& rect)
{
    PlatMonitorInfo info{};
    // The size must be set before the call, or the system refuses to fill the structure. A
    // rectangle that lies on no monitor still gets an answer, because the nearest monitor is asked
    // for.
    info.size = sizeof info;
    (void)plat_get_monitor_info_w(plat_monitor_from_rect(&rect, PLAT_MONITOR_DEFAULTTONEAREST), &info);
    return info;
}

ui_rect rect_of(const PlatRect& r)
{
    return ui_rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// ---- Messages -----------------------------------------------------------------------------

void size_states(ui_window* window, PlatWparam kind)
{
    // Both kinds mean that the window is no longer minimised, so this is noted first and without
    // regard to full screen.
    if (kind == PLAT_SIZE_MAXIMIZED || kind == PLAT_SIZE_RESTORED)
        _ui_window_note_minimized(window, 0);
    // The maximised state is followed only outside full screen and outside a change into or out of
    // it. The native window may be sized as maximised or restored for the sake of full screen, and
    // noting that would overwrite the state the window has to return to. Minimising is noted in
    // both cases.
    if (!window->full_screen && !(window->flags & UI_WINDOW_FULL_SCREEN_CHANGE)) {
        if (kind == PLAT_SIZE_MAXIMIZED)
            _ui_window_note_maximized(window, 1);
        else if (kind == PLAT_SIZE_RESTORED)
            _ui_window_note_maximized(window, 0);
        else if (kind == PLAT_SIZE_MINIMIZED)
            _ui_window_note_minimized(window, 1);
        return;
    }
    if (kind == PLAT_SIZE_MINIMIZED)
        _ui_window_note_minimized(window, 1);
}

void paint(ui_window* window, PlatHwnd hwnd)
{
    // The update region is fetched before painting begins, because beginning a paint validates the
    // window and leaves nothing to fetch. The empty region is needed first, as the system only
    // fills regions that already exist.
    PlatHrgn update = plat_create_rect_rgn(0, 0, 0, 0);
    (void)plat_get_update_rgn(hwnd, update, 0);
    PlatPaintStruct ps{};
    ui_view_event event{};
    _ui_gfx_begin_paint(hwnd, &ps, &event.gfx);
    if (event.gfx.clip != nullptr)
        (void)plat_combine_rgn(update, update, static_cast<PlatHrgn>(event.gfx.clip), PLAT_RGN_AND);
    // The area starts as the same handle as the update region. Taking the child windows out of it
    // may put a new region in its place, which is why the end of the function compares the two
    // handles and deletes the area only when it differs; an unconditional delete would free one
    // handle twice.
    ui_gfx_region area = update;
    (void)_ui_gfx_region_combine_child_windows(&area, update, hwnd, UI_GFX_RGN_DIFF, 1);
    // The clip that came from the start of the paint is swapped for the reduced area only while
    // the draw event runs. It is put back before the paint ends, so that the closing call gets the
    // same clip the opening call handed out.
    const ui_gfx_region kept = event.gfx.clip;
    event.gfx.clip = area;
    (void)_ui_gfx_set_clip_region(&event.gfx, area, UI_GFX_RGN_COPY);
    event.type = UI_EVENT_DRAW;
    event.window = window;
    _ui_window_dispatch_event(&event);
    event.gfx.clip = kept;
    _ui_gfx_end_paint(hwnd, &ps, &event.gfx);
    if (area != update)
        (void)_ui_gfx_region_delete(&area);
    (void)plat_delete_object(update);
}

PlatLresult mouse_activate(PlatHwnd hwnd, PlatWparam wparam, PlatLparam lparam)
{
    // The default answer is fetched first and only adjusted afterwards. The climb that follows
    // goes from the clicked window through its parents up to the first that is not a child:
    // remembered ends as the outermost toolkit window met on the way, top as the last window
    // reached, which may be a foreign host.
    PlatLresult result = def(hwnd, PLAT_WM_MOUSEACTIVATE, wparam, lparam);
    PlatHwnd remembered = hwnd;
    PlatHwnd top = hwnd;
    for (PlatHwnd at = hwnd; at != nullptr; at = plat_get_parent(at)) {
        if (_uint_is_own_window(at))
            remembered = at;
        top = at;
        if (!_uint_is_child(at))
            break;
    }
    // Only a press on a window that is not in front is put to the record, as only such a press
    // activates anything. The button message sits in the high word of lparam, and its screen
    // position is turned into client coordinates and packed again the way a real button message
    // carries it.
    if (top != plat_get_foreground_window()) {
        const uint32_t position = plat_get_message_pos();
        PlatPoint point{static_cast<int16_t>(position & 0xFFFF), static_cast<int16_t>(position >> 16)};
        (void)plat_screen_to_client(remembered, &point);
        const auto lp = static_cast<PlatLparam>((static_cast<uint32_t>(point.x) & 0xFFFF) |
                                                ((static_cast<uint32_t>(point.y) & 0xFFFF) << 16));
        ui_view_event event{};
        if (translate(remembered, static_cast<uint32_t>((lparam >> 16) & 0xFFFF), 0, lp, &event)) {
            (void)event.window->handlers.query(&event);
            // A query that leaves the event without a type says that the press should only
            // activate. The answer then becomes its swallowing variant: 1 turns into 2 and 3 into
            // 4, so the choice between activating and not activating is kept while the press
            // itself is dropped.
            if (event.type == UI_EVENT_NONE) {
                if (result == MA_ACTIVATE)
                    result = MA_ACTIVATEANDEAT;
                else if (result == MA_NOACTIVATE)
                    result = MA_NOACTIVATEANDEAT;
            }
        }
    }
    // The notice is posted, not sent, so it is handled after the system has finished this
    // activation. The low word 1 means active and the high word tells whether the window is
    // minimised, so a minimised one gets 0x10001; activation() looks at the low word alone.
    if (result == MA_ACTIVATE || result == MA_ACTIVATEANDEAT)
        (void)plat_post_message_w(remembered, MSG_ACTIVATION,
                                  (static_cast<PlatWparam>(plat_is_iconic(remembered) ? 1 : 0) << 16) | 1, 0);
    return result;
}

void limits(ui_window* window, PlatHwnd hwnd, PlatMinMaxInfo* info)
{
    // A window with its own frame is maximised to the work area, not to the monitor. The position
    // is relative to the monitor's corner: with a monitor starting at x 1920 and a 60 pixel
    // taskbar on its left, the work area starts at 1980 and the position is 60.
    if (own_frame(window)) {
        const PlatMonitorInfo monitor = _ui_window_monitor_of(hwnd);
        info->max_size = PlatPoint{monitor.work.right - monitor.work.left, monitor.work.bottom - monitor.work.top};
        if (!(window->flags & UI_WINDOW_TITLE_BAR))
            info->max_position =
                PlatPoint{monitor.work.left - monitor.monitor.left, monitor.work.top - monitor.monitor.top};
    }
    // The record's minimum is that of the content, while the system wants the outer size, so the
    // insets are added: 0 and 2 to the width, 1 and 3 to the height. A minimum of 200 by 100 with
    // insets 8, 30, 8, 8 gives 216 by 138.
    info->min_track_size = PlatPoint{window->min_size.width + window->insets[0] + window->insets[2],
                                     window->min_size.height + window->insets[1] + window->insets[3]};
}

// Whether top is owned by hwnd, directly or through its owners: the
// restack chains windows so for one move, and a window owned by the moving
// one moves with it rather than marking its place.
bool owned_by(PlatHwnd top, PlatHwnd hwnd)
{
    PlatHwnd at = plat_get_window(top, PLAT_GW_OWNER);
    // The walk begins at the owner of top, so a window does not count as owned by itself. The
    // depth limit ends the walk after 64 owners even if the chain changes under it.
    for (int depth = 0; at != nullptr && depth < 64; ++depth) {
        if (at == hwnd)
            return true;
        at = plat_get_window(at, PLAT_GW_OWNER);
    }
    return false;
}

void correct_z_order(PlatHwnd hwnd, PlatWindowPos* pos)
{
    ui_window* record = _uint_window_record(hwnd);
    // Zones 6, 8 and 9 (right, bottom, bottom right) leave the top left corner where it is, so the
    // old pixels still fit. In the other zones the origin moves, and pixels copied by the system
    // would show the content jumping before it is redrawn.
    if (!(pos->flags & PLAT_SWP_NOSIZE) && record != nullptr && record->sizing_zone != 0 &&
        record->sizing_zone != 6 && record->sizing_zone != 8 && record->sizing_zone != 9)
        pos->flags |= PLAT_SWP_NOCOPYBITS;
    // The order is left alone when the request does not change it, for child windows, for a window
    // that is hidden and stays so, and for a handle without a record.
    if ((pos->flags & PLAT_SWP_NOZORDER) || _uint_is_child(hwnd) ||
        (!plat_is_window_visible(hwnd) && !(pos->flags & PLAT_SWP_SHOWWINDOW)) || record == nullptr)
        return;
    // While the record is marked as focusing, an activating change would also raise the window, so
    // the order is taken out of the request and the stack stays as it is.
    if (!(pos->flags & PLAT_SWP_NOACTIVATE) && (record->flags & UI_WINDOW_FOCUSING)) {
        pos->flags |= PLAT_SWP_NOZORDER;
        return;
    }
    // A topmost window starts the search at its own record, the others at the next record above
    // them. If the window is topmost or there is no usable record above, a request for the top or
    // for a place behind a foreign window is accepted unchanged.
    const bool topmost = (_uint_ex_style(hwnd) & PLAT_WS_EX_TOPMOST) != 0;
    ui_window* start = topmost ? record : _ui_window_stack_above(record, 0, 1);
    if (topmost || start == nullptr || start->native == nullptr) {
        if (pos->insert_after == PLAT_HWND_TOP || !_uint_is_own_window(pos->insert_after))
            return;
    }
    // The window goes directly behind the nearest one above it in the stack. Windows it owns are
    // passed over since they move along with it: with A moving, B above it and owned by A, and C
    // above B, A is placed behind C. With nothing suitable above, it goes to the top.
    PlatHwnd after = PLAT_HWND_TOP;
    for (ui_window* at = start; at != nullptr; at = _ui_window_stack_above(at, 0, 1)) {
        if (PlatHwnd top = _uint_plain_top_level(at); top != nullptr && !owned_by(top, hwnd)) {
            after = top;
            break;
        }
    }
    pos->insert_after = after;
}

void position_changed(ui_window* window, PlatHwnd hwnd, const PlatWindowPos* pos)
{
    // This is a working copy. The bits for an unchanged size and position are set or cleared below
    // to steer the later steps, so they no longer have to match what the system reported.
    uint32_t flags = pos->flags;
    // The position and size of a minimised window are not those of its content, so both are
    // ignored and the record keeps its last rectangle.
    if (plat_is_iconic(hwnd)) {
        flags |= PLAT_SWP_NOSIZE | PLAT_SWP_NOMOVE;
    } else {
        _ui_window_note_minimized(window, 0);
        const int32_t zoomed = plat_is_zoomed(hwnd) ? 1 : 0;
        // A change between maximised and restored is handled as a resize even if the system
        // reports no new size, since the frame around the content differs. During a full screen
        // change the state itself is not noted, but the size is still worked out again.
        if (!window->full_screen && window->maximised != zoomed) {
            if (!(window->flags & UI_WINDOW_FULL_SCREEN_CHANGE))
                _ui_window_note_maximized(window, zoomed);
            flags &= ~PLAT_SWP_NOSIZE;
        }
        if ((window->flags & UI_WINDOW_FULL_SCREEN_CHANGE) && !(flags & PLAT_SWP_NOMOVE))
            flags &= ~PLAT_SWP_NOSIZE;
    }
    const bool layered = (_uint_ex_style(hwnd) & PLAT_WS_EX_LAYERED) != 0;
    PlatHrgn old_shape = nullptr;
    // The old shape is needed only if the size or the frame changes, and it must be taken before
    // the handlers run, because they may set a new one. A window without a region counts as a full
    // rectangle of the record's size, which at this point is still the old size.
    if (own_frame(window) && !layered &&
        !((flags & PLAT_SWP_NOSIZE) && !(flags & PLAT_SWP_FRAMECHANGED))) {
        old_shape = plat_create_rect_rgn(0, 0, 0, 0);
        const int32_t kind = plat_get_window_rgn(hwnd, old_shape);
        if (kind != PLAT_SIMPLEREGION && kind != PLAT_COMPLEXREGION)
            (void)plat_set_rect_rgn(old_shape, 0, 0, window->rect.width, window->rect.height);
    }
    ui_rect rect = window->rect;
    if (!(flags & PLAT_SWP_NOMOVE)) {
        rect.x = pos->x;
        rect.y = pos->y;
    }
    // The content size is the outer size less the frame the system would put around an empty
    // rectangle. With a frame of -8, -31, 8, 8, an outer size of 816 by 639 gives 800 by 600.
    if (!(flags & PLAT_SWP_NOSIZE)) {
        const bool zoomed = plat_is_zoomed(hwnd) != 0;
        uint32_t style = _uint_style(hwnd);
        // An unmaximised window with its own frame has the whole window as client area, as
        // client_area() answers, so the caption and sizing border bits must not count towards the
        // frame.
        if (own_frame(window) && !zoomed)
            style &= ~(PLAT_WS_CAPTION | PLAT_WS_THICKFRAME);
        PlatRect frame{0, 0, 0, 0};
        (void)plat_adjust_window_rect_ex(&frame, style, 0, _uint_ex_style(hwnd));
        // A maximised window with its own frame has borders but no native caption, so the top is
        // taken to be as thick as the bottom. With a frame of -8, -31, 8, 8 the height shrinks by
        // 16 instead of 39, so 1056 gives 1040.
        if (own_frame(window) && zoomed)
            frame.top = -frame.bottom;
        rect.width = pos->cx - (frame.right - frame.left);
        rect.height = pos->cy - (frame.bottom - frame.top);
    }
    if (!((flags & PLAT_SWP_NOSIZE) && (flags & PLAT_SWP_NOMOVE))) {
        // The hidden owner is kept over the outer rectangle of its window. It is neither activated
        // nor restacked, and the working flags decide whether it is moved, sized or both.
        if (window->hidden_owner != nullptr)
            (void)plat_set_window_pos(window->hidden_owner, nullptr, rect.x, rect.y,
                                      rect.width + window->insets[0] + window->insets[2],
                                      rect.height + window->insets[1] + window->insets[3],
                                      PLAT_SWP_NOACTIVATE | PLAT_SWP_NOZORDER |
                                          (flags & (PLAT_SWP_NOSIZE | PLAT_SWP_NOMOVE)));
        // A maximised window with its own frame takes the work area of the monitor it lies on as
        // its rectangle. The normal rectangle is written only when the window is neither maximised
        // nor full screen, so it keeps the place to restore to.
        if (own_frame(window) && window->maximised && !window->full_screen) {
            const PlatRect wanted{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
            window->rect = rect_of(monitor_of_rect(wanted).work);
        } else {
            window->rect = rect;
            if (!window->maximised && !window->full_screen)
                window->normal_rect = rect;
        }
        // Exactly one of the two handlers runs: a change of both place and size is reported as a
        // resize only.
        if (flags & PLAT_SWP_NOSIZE)
            (void)window->handlers.moved(window);
        else
            (void)window->handlers.resized(window);
    }
    // The handler may have destroyed the window, so the record is read again. If it is gone the
    // repainting is skipped, but the region saved above is still deleted further down.
    window = _uint_window_record(hwnd);
    if (old_shape != nullptr && window != nullptr) {
        PlatHrgn clip = plat_create_rect_rgn(0, 0, window->rect.width, window->rect.height);
        (void)plat_combine_rgn(old_shape, old_shape, clip, PLAT_RGN_AND);
        PlatHrgn now = plat_create_rect_rgn(0, 0, 0, 0);
        const int32_t kind = plat_get_window_rgn(hwnd, now);
        if (kind == PLAT_COMPLEXREGION) {
            // The part of the old shape that the new one no longer covers shows whatever lies
            // beneath. It is relative to the window, so it is shifted to screen coordinates before
            // the desktop and all windows on it are told to repaint there.
            PlatHrgn uncovered = plat_create_rect_rgn(0, 0, 0, 0);
            (void)plat_combine_rgn(uncovered, old_shape, now, PLAT_RGN_DIFF);
            PlatRect at{};
            (void)plat_get_window_rect(hwnd, &at);
            (void)plat_offset_rgn(uncovered, at.left, at.top);
            (void)plat_redraw_window(plat_get_desktop_window(), nullptr, uncovered,
                                     PLAT_RDW_FRAME | PLAT_RDW_ERASENOW | PLAT_RDW_ALLCHILDREN | PLAT_RDW_ERASE |
                                         PLAT_RDW_INVALIDATE);
            (void)plat_delete_object(uncovered);
        }
        if (kind == PLAT_SIMPLEREGION || kind == PLAT_COMPLEXREGION) {
            // The reverse difference is the part that only the new shape covers, and the window
            // itself must draw it. Growing from 100 by 100 to 120 by 100 with a simple region
            // invalidates just the strip from x 100 to 120.
            PlatHrgn exposed = plat_create_rect_rgn(0, 0, 0, 0);
            (void)plat_combine_rgn(exposed, now, old_shape, PLAT_RGN_DIFF);
            (void)plat_redraw_window(hwnd, nullptr, exposed,
                                     PLAT_RDW_FRAME | PLAT_RDW_ALLCHILDREN | PLAT_RDW_ERASE | PLAT_RDW_INVALIDATE);
            (void)plat_delete_object(exposed);
        }
        (void)plat_delete_object(now);
        (void)plat_delete_object(clip);
    }
    if (old_shape != nullptr)
        (void)plat_delete_object(old_shape);
    // While the user drags, the system's own modal loop fetches the messages and the toolkit's
    // loop stands still. Waiting actions are therefore run here after each step, until none waits
    // or processing one returns 0, so that the content keeps up with the frame.
    if (_uint_in_move_size(hwnd)) {
        while (_ui_actions_waiting() && _ui_krn_process_queued_action() != 0) {
        }
    }
}

PlatLresult client_area(ui_window* window, PlatHwnd hwnd, PlatWparam wparam, PlatLparam lparam)
{
    auto* rects = reinterpret_cast<PlatRect*>(lparam);
    if (plat_is_iconic(hwnd))
        return def(hwnd, PLAT_WM_NCCALCSIZE, wparam, lparam);
    const bool transition = (window->flags & UI_WINDOW_FULL_SCREEN_CHANGE) != 0;
    // In settled full screen a window with its own frame gets the whole monitor as client area.
    // One with a native frame keeps the default result and is only stretched down to the monitor's
    // bottom edge: if the default ends at 1072 on a monitor ending at 1080, the bottom moves by 8.
    if (window->full_screen && !transition) {
        const PlatLresult result = def(hwnd, PLAT_WM_NCCALCSIZE, wparam, lparam);
        const PlatRect monitor = _ui_window_monitor_of(hwnd).monitor;
        if (own_frame(window)) {
            rects[0] = monitor;
        } else {
            const int32_t moved = monitor.bottom - rects[0].bottom;
            rects[0].bottom = monitor.bottom;
            // Only a nonzero wparam comes with three rectangles; otherwise lparam points to a
            // single one, and writing the second would go past its end.
            if (wparam)
                rects[1].bottom += moved;
        }
        return result;
    }
    if (!own_frame(window))
        return def(hwnd, PLAT_WM_NCCALCSIZE, wparam, lparam);
    const bool zoomed = plat_is_zoomed(hwnd) != 0;
    // Returning 0 with the rectangle untouched makes the whole window client area, which is what
    // removes the native frame.
    if (!zoomed && !transition)
        return 0;
    // The default still supplies the return value, but its rectangle is replaced: the work area
    // for a maximised window, the entire monitor during a change of full screen.
    const PlatLresult result = def(hwnd, PLAT_WM_NCCALCSIZE, wparam, lparam);
    const PlatMonitorInfo monitor = _ui_window_monitor_of(hwnd);
    rects[0] = zoomed ? monitor.work : monitor.monitor;
    return result;
}

PlatLresult hit_test(ui_window* window, PlatHwnd hwnd, PlatWparam wparam, PlatLparam lparam)
{
    PlatLresult code = 0;
    if (own_frame(window)) {
        PlatPoint point{static_cast<int16_t>(lparam & 0xFFFF), static_cast<int16_t>((lparam >> 16) & 0xFFFF)};
        (void)plat_screen_to_client(hwnd, &point);
        // The record is asked which zone the point is in and answers through the event's
        // direction. The zones are numbered row by row in a three by three grid, 1 at the top left
        // and 9 at the bottom right, so 8 gives the bottom edge. The middle, 0 and anything out of
        // range count as client area.
        ui_view_event event{};
        event.type = UI_EVENT_MOTION;
        event.window = window;
        event.x = point.x;
        event.y = point.y;
        event.direction = 0;
        (void)window->handlers.query(&event);
        static constexpr PlatLresult zones[10] = {HTCLIENT,    HTTOPLEFT, HTTOP, HTTOPRIGHT,   HTLEFT,
                                                  HTCLIENT,    HTRIGHT,   HTBOTTOMLEFT, HTBOTTOM, HTBOTTOMRIGHT};
        code = event.direction >= 1 && event.direction <= 9 ? zones[event.direction] : HTCLIENT;
    } else {
        code = def(hwnd, PLAT_WM_NCHITTEST, wparam, lparam);
    }
    const bool horizontal = (window->flags & UI_WINDOW_RESIZE_H) != 0;
    const bool vertical = (window->flags & UI_WINDOW_RESIZE_V) != 0;
    if ((horizontal || vertical) && !window->maximised && !window->full_screen) {
        // A window that can be resized in one direction only must not start a drag in the other.
        // With vertical resizing alone, the left and right edges act as caption and the corners as
        // the top or bottom edge; the branch below does the same for horizontal resizing.
        if (!horizontal) {
            if (code == HTLEFT || code == HTRIGHT)
                code = HTCAPTION;
            else if (code == HTTOPLEFT || code == HTTOPRIGHT)
                code = HTTOP;
            else if (code == HTBOTTOMLEFT || code == HTBOTTOMRIGHT)
                code = HTBOTTOM;
        } else if (!vertical) {
            if (code == HTTOP || code == HTBOTTOM)
                code = HTCAPTION;
            else if (code == HTTOPLEFT || code == HTBOTTOMLEFT)
                code = HTLEFT;
            else if (code == HTTOPRIGHT || code == HTBOTTOMRIGHT)
                code = HTRIGHT;
        }
    } else if (code == HTSIZE || (code >= HTLEFT && code <= HTBORDER)) {
        // A window that cannot be resized, or is maximised or full screen, has no sizing edges.
        // Its border codes become caption, so the system offers no sizing cursor and starts no
        // size loop there.
        code = HTCAPTION;
    }
    return code;
}

// WM_NCACTIVATE and the activation notices.
PlatLresult activation(ui_window* window, PlatHwnd hwnd, uint32_t message, PlatWparam wparam)
{
    // Two kinds of message arrive here: the system's WM_NCACTIVATE, whose answer matters and whose
    // wparam is the state, and the posted notices, which carry the state in the low word and are
    // answered with 0.
    const bool notice = message != PLAT_WM_NCACTIVATE;
    // During a restore the system's message is accepted but leaves the record's active state
    // alone.
    if (!notice && (window->flags & UI_WINDOW_RESTORING))
        return own_frame(window) ? 1 : def(hwnd, message, wparam, 0);
    const PlatWparam state = notice ? (wparam & 0xFFFF) : wparam;
    if (state == 0) {
        if (window->input_blocked)
            _uint_window_cancel_capture(window);
        _ui_window_set_active(window, 0);
    } else if (!window->hidden) {
        if (!notice) {
            // A posted notice may arrive after the user has moved on to another window, so it
            // counts only while the top-level window around this one is still in the foreground.
            _ui_window_set_active(window, 1);
        } else if (_uint_top_level_ancestor(hwnd) == plat_get_foreground_window()) {
            // For a hosted window the flag is cleared first, so the call below starts from an
            // inactive record even if it was already marked active.
            if ((wparam & 0xFFFF) == 1 && window->host != nullptr)
                window->active = 0;
            _ui_window_set_active(window, 1);
        }
    }
    if (notice)
        return 0;
    // With its own frame the default is skipped, as it would draw the native caption in its active
    // or inactive colours; 1 lets the change of activation go on.
    return own_frame(window) ? 1 : def(hwnd, message, wparam, 0);
}

// Removes the character message the key produced.
void drop_character(PlatHwnd hwnd, uint32_t character_message)
{
    PlatMsg msg{};
    // The first peek that removes a message ends the loop. Lower and upper limit are the same
    // message, so other input for the window stays queued.
    for (uint32_t attempt = 0; attempt < PEEK_RETRIES; ++attempt) {
        if (plat_peek_message_w(&msg, hwnd, character_message, character_message,
                                PLAT_PM_REMOVE | (PEEK_QUEUE_FILTER << 16)))
            return;
    }
}

void key_down(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    ui_view_event event{};
    if (!translate(hwnd, message, wparam, lparam, &event)) {
        _ui_window_module().shift_scan_code = 0;
        return;
    }
    // Remembers the scan code, bits 16 to 23 of lparam, of a Shift pressed while Ctrl is held, and
    // forgets it on any other key press. key_up() compares it to recognise Ctrl and Shift pressed
    // with nothing in between.
    _ui_window_module().shift_scan_code = wparam == PLAT_VK_SHIFT && message == PLAT_WM_KEYDOWN &&
                                       (static_cast<uint32_t>(event.key) & UI_KEY_CTRL)
                                   ? static_cast<uint32_t>((lparam >> 16) & 0xFF)
                                   : 0;
    ui_window* target = event.window;
    // Handling the key may close the window, and the flags are still read after the dispatch, so
    // the record is held until then.
    _ui_window_retain(target);
    const bool text_before = (target->flags & UI_WINDOW_TEXT_INPUT) != 0;
    _ui_window_dispatch_event(&event);
    const bool text_after = (target->flags & UI_WINDOW_TEXT_INPUT) != 0;
    _ui_window_release(target);
    // The character survives only if the window took text both before and after the dispatch and
    // the key was not cleared. Otherwise a key that merely opened a text field would also type its
    // character into it.
    if (!(text_before && text_after && event.key != 0))
        drop_character(hwnd, message == PLAT_WM_KEYDOWN ? PLAT_WM_CHAR : PLAT_WM_SYSCHAR);
}

void key_up(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    ui_view_event event{};
    if (translate(hwnd, message, wparam, lparam, &event))
        _ui_window_dispatch_event(&event);
    const uint32_t scan = static_cast<uint32_t>((lparam >> 16) & 0xFF);
    const uint32_t remembered = _ui_window_module().shift_scan_code;
    // Releasing any key forgets the remembered Shift. Ctrl down, Shift down, Shift up therefore
    // gives a change of reading direction, while letting go of Ctrl first gives none.
    _ui_window_module().shift_scan_code = 0;
    if (message != PLAT_WM_KEYUP || remembered == 0 || scan != remembered)
        return;
    // The key release dispatched above may have destroyed the window, so the record is looked up
    // only now.
    ui_window* window = _uint_window_record(hwnd);
    if (window == nullptr)
        return;
    ui_view_event direction{};
    direction.type = UI_EVENT_TEXT;
    direction.window = window;
    direction.time = plat_get_message_time();
    direction.text_kind = UI_TEXT_READING_DIRECTION;
    // Right Shift gives 1 and left Shift 0. The two are told apart by scan code, because wparam
    // holds the same virtual key for both.
    direction.text.value = scan == (plat_map_virtual_key_w(PLAT_VK_RSHIFT, PLAT_MAPVK_VK_TO_VSC) & 0xFF) ? 1 : 0;
    _ui_window_dispatch_event(&direction);
}

// Gives the edge of a size command the same grid numbers that hit_test() reads from the record.
// The default covers the bottom right corner and also a size command without an edge, such as the
// one from the system menu, whose low four bits are 0.
int32_t zone_of_edge(uint32_t edge)
{
    switch (edge) {
    case PLAT_WMSZ_LEFT: return 4;
    case PLAT_WMSZ_RIGHT: return 6;
    case PLAT_WMSZ_TOP: return 2;
    case PLAT_WMSZ_TOPLEFT: return 1;
    case PLAT_WMSZ_TOPRIGHT: return 3;
    case PLAT_WMSZ_BOTTOM: return 8;
    case PLAT_WMSZ_BOTTOMLEFT: return 7;
    default: return 9;
    }
}

PlatLresult system_command(ui_window* window, PlatHwnd hwnd, PlatWparam wparam, PlatLparam lparam)
{
    uint32_t command = static_cast<uint32_t>(wparam & 0xFFFF);
    // The system uses the low four bits of its own commands for itself, such as the edge in
    // 0xF002, which is compared as 0xF000. Smaller values are custom menu commands and keep all
    // their bits.
    if ((command & 0xF000) == 0xF000)
        command &= 0xFFF0;
    switch (command) {
    case PLAT_SC_SIZE: {
        window->moving = 0;
        window->sizing_zone = zone_of_edge(static_cast<uint32_t>(wparam & 0xF));
        (void)window->handlers.resize_begin(window);
        const PlatLresult result = def(hwnd, PLAT_WM_SYSCOMMAND, wparam, lparam);
        if (plat_is_window(hwnd)) {
            // The window may have been destroyed or its record may have changed during the loop,
            // so both are checked again. The zone is still set only if nothing else has ended the
            // sizing meanwhile, which keeps the end from being reported twice.
            if (ui_window* after = _uint_window_record(hwnd); after != nullptr && after->sizing_zone != 0) {
                (void)after->handlers.resize_end(after);
                after->sizing_zone = 0;
                after->moving = 0;
            }
        }
        return result;
    }
    case PLAT_SC_MOVE: {
        window->moving = 1;
        window->sizing_zone = 0;
        (void)window->handlers.move_begin(window);
        const PlatLresult result = def(hwnd, PLAT_WM_SYSCOMMAND, wparam, lparam);
        if (plat_is_window(hwnd)) {
            // The moving flag plays the part here that the zone plays for sizing, and the end
            // handler likewise runs before the flag is cleared.
            if (ui_window* after = _uint_window_record(hwnd); after != nullptr && after->moving) {
                (void)after->handlers.move_end(after);
                after->moving = 0;
                after->sizing_zone = 0;
            }
        }
        return result;
    }
    case PLAT_SC_KEYMENU: {
        // Only Alt and Space open the system menu. Other Alt and letter combinations are
        // swallowed, which spares the user the beep the system gives when no menu matches.
        if ((lparam & 0xFFFF) != u' ')
            return 0;
        // The default opens the native menu. With its own frame and no mouse capture, the record
        // is instead asked with a made-up key press carrying the menu key.
        if (plat_get_capture() != nullptr || !own_frame(window))
            return def(hwnd, PLAT_WM_SYSCOMMAND, wparam, lparam);
        ui_view_event event{};
        event.type = UI_EVENT_KEY_DOWN;
        event.window = window;
        event.time = plat_get_message_time();
        event.key = KEY_MENU;
        (void)window->handlers.query(&event);
        return 0;
    }
    case PLAT_SC_CONTEXTHELP:
        (void)window->handlers.context_help(window);
        return 1;
    default:
        return def(hwnd, PLAT_WM_SYSCOMMAND, wparam, lparam);
    }
}

PlatLresult init_menu(ui_window* window, PlatHwnd hwnd, PlatWparam wparam, PlatLparam lparam)
{
    const auto menu = reinterpret_cast<PlatHmenu>(wparam);
    const uint32_t flags = window->flags;
    const bool sizable = (flags & (UI_WINDOW_RESIZE_H | UI_WINDOW_RESIZE_V)) != 0;
    if (own_frame(window) || window->full_screen) {
        const bool zoomed = plat_is_zoomed(hwnd) != 0;
        const bool iconic = plat_is_iconic(hwnd) != 0;
        const bool full = window->full_screen != 0;
        const int32_t count = plat_get_menu_item_count(menu);
        for (int32_t position = 0; position < count; ++position) {
            // A submenu has the id 0xFFFFFFFF, which the mask turns into 0xFFF0, and a separator
            // has 0; neither matches a case, so enable stays -1 and the entry is left as it is.
            const uint32_t id = plat_get_menu_item_id(menu, position) & 0xFFF0;
            int enable = -1;
            switch (id) {
            case PLAT_SC_SIZE: enable = sizable && !full && !zoomed; break;
            case PLAT_SC_MOVE: enable = (flags & UI_WINDOW_MOVABLE) && !full && !zoomed; break;
            case PLAT_SC_MINIMIZE: enable = (flags & UI_WINDOW_MINIMIZE_BUTTON) && !iconic; break;
            case PLAT_SC_MAXIMIZE: enable = (flags & UI_WINDOW_MAXIMIZE_BUTTON) && !full && !zoomed; break;
            case PLAT_SC_CLOSE: enable = (flags & UI_WINDOW_CLOSE_BUTTON) != 0; break;
            case PLAT_SC_RESTORE: enable = iconic || zoomed; break;
            case PLAT_SC_CONTEXTHELP: enable = (flags & UI_WINDOW_HELP_BUTTON) != 0; break;
            default: break;
            }
            if (enable >= 0)
                (void)plat_enable_menu_item(menu, static_cast<uint32_t>(position),
                                            PLAT_MF_BYPOSITION | (enable ? PLAT_MF_ENABLED : PLAT_MF_GRAYED));
        }
        return 0;
    }
    // With a native frame the system would otherwise offer Size according to the window style, so
    // the entry is greyed by hand for a window that cannot be resized.
    if (!sizable) {
        (void)plat_enable_menu_item(menu, PLAT_SC_SIZE, PLAT_MF_BYCOMMAND | PLAT_MF_GRAYED);
        return 0;
    }
    return def(hwnd, PLAT_WM_INITMENU, wparam, lparam);
}

PlatLresult gesture(PlatHwnd hwnd, PlatWparam wparam, PlatLparam lparam)
{
    ui_view_event event{};
    (void)translate(hwnd, UI_WM_GESTURE, wparam, lparam, &event);
    if (event.type >= UI_EVENT_PRESS_AND_TAP && event.type <= UI_EVENT_ROTATE && event.window != nullptr) {
        // Phase 1 begins a gesture and phase 3 ends it. The module keeps the running kind in
        // between, with 1 standing for none.
        if (event.phase == 1)
            _ui_window_module().gesture_kind = event.type;
        else if (event.phase == 3)
            _ui_window_module().gesture_kind = 1;
        _ui_window_dispatch_event(&event);
        return 0;
    }
    // The end of a gesture can arrive without its kind. It is then completed with the kind
    // remembered at the start, so whoever saw the gesture begin also sees it end, and the message
    // still goes on to the default.
    if (event.type == UI_EVENT_NONE && event.phase == 3 && _ui_window_module().gesture_kind != 1 && event.window != nullptr) {
        ui_view_event end = event;
        end.type = _ui_window_module().gesture_kind;
        _ui_window_module().gesture_kind = 1;
        _ui_window_dispatch_event(&end);
    }
    return def(hwnd, UI_WM_GESTURE, wparam, lparam);
}

void capture_changed(ui_window* window, PlatHwnd hwnd, PlatLparam lparam)
{
    if (window->flags & UI_WINDOW_CAPTURE_HANDOVER)
        return;
    const auto taker = reinterpret_cast<PlatHwnd>(lparam);
    // The system takes the mouse capture for its move and size loop. The change is therefore not
    // treated as a loss; the window that should hold the capture afterwards is remembered for
    // move_size_loop(), with this window standing in for the application window.
    if (top_level(hwnd) && _uint_in_move_size(hwnd)) {
        _ui_window_module().capture_after_loop = taker == uiplat::_uint_get_app_window() ? hwnd : taker;
        return;
    }
    // A move of the capture between toolkit windows is no loss and cancels nothing. Only when it
    // leaves the toolkit or is dropped does the record still listed as holder get a cancel event.
    if (taker != nullptr && _uint_is_own_window(taker))
        return;
    ui_view_event event{};
    if (translate(hwnd, PLAT_WM_CANCELMODE, 0, 0, &event) && window == _ui_window_get_capture())
        _ui_window_dispatch_event(&event);
}

void move_size_loop(uint32_t message)
{
    const PlatHwnd application = uiplat::_uint_get_app_window();
    // From system version 6.1 on, visible top-level windows with a hidden owner are owned by the
    // application window for the length of the loop. On leaving, only those that still have that
    // owner go back to their hidden one, so an owner changed meanwhile is not overwritten.
    if (uiplat::_uint_get_os_version() >= 0x601 && application != nullptr) {
        for (ui_window* window = _ui_window_stack_top(1, 1); window != nullptr;
             window = _ui_window_stack_below(window, 1, 1)) {
            if (window->hidden_owner == nullptr || window->native == nullptr || _uint_is_child(window->native))
                continue;
            if (message == PLAT_WM_ENTERSIZEMOVE && !window->hidden)
                (void)plat_set_window_long_ptr_w(window->native, PLAT_GWLP_HWNDPARENT,
                                                 reinterpret_cast<intptr_t>(application));
            else if (message == PLAT_WM_EXITSIZEMOVE &&
                     reinterpret_cast<PlatHwnd>(plat_get_window_long_ptr_w(window->native, PLAT_GWLP_HWNDPARENT)) ==
                         application)
                (void)plat_set_window_long_ptr_w(window->native, PLAT_GWLP_HWNDPARENT,
                                                 reinterpret_cast<intptr_t>(window->hidden_owner));
        }
    }
    if (message != PLAT_WM_EXITSIZEMOVE)
        return;
    const PlatHwnd back = _ui_window_module().capture_after_loop;
    // Cleared before the capture is set, because setting it sends WM_CAPTURECHANGED into this
    // procedure again.
    _ui_window_module().capture_after_loop = nullptr;
    if (back == nullptr || !plat_is_window(back))
        return;
    // A toolkit window gets the capture back through its record, so that the toolkit's own idea of
    // the holder stays in step; a foreign one gets it from the system directly.
    ui_window* record = _uint_is_own_window(back) ? _uint_window_record(back) : nullptr;
    if (record != nullptr)
        _uint_window_take_capture(record);
    else
        (void)plat_set_capture(back);
}

void host_area(ui_window* window, PlatHwnd hwnd, PlatLparam lparam)
{
    // Only a window that is still inside its host follows the host's area; after a move to another
    // parent the message is out of date.
    if (window->host == nullptr || plat_get_parent(hwnd) != window->host)
        return;
    const ui_size before{window->rect.width, window->rect.height};
    if (lparam != 0) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(lparam);
        int32_t words[9];
        // Words 2 to 5 are read as left, top, right and bottom, and a zero in word 8 means the
        // message is ignored. Edges 10, 20, 410, 320 give a size of 400 by 300, placed at 0, 0.
        std::memcpy(words, bytes, sizeof words);
        if (words[8] == 0)
            return;
        window->rect = ui_rect{0, 0, words[4] - words[2], words[5] - words[3]};
        (void)_uint_window_set_geometry(window, 1, 1, 1);
    } else {
        (void)_uint_window_set_geometry(window, 0, 1, 0);
    }
    // The handler hears only of a real change of size, so repeated messages with the same area
    // cause no new layout.
    if (window->rect.width != before.width || window->rect.height != before.height)
        (void)window->handlers.resized(window);
}

} // namespace

PlatLresult _uint_main_window_proc(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    // Null when the handle has no record, so the cases that use it test for that. A case that
    // returns has fully answered its message, while one that breaks lets the default handling run
    // as well at the end.
    ui_window* window = _uint_window_record(hwnd);
    switch (message) {
    case PLAT_WM_DESTROY:
        // A top-level window the system destroys under its record is made
        // again, owned by the application window; not once that has gone.
        if (window != nullptr && top_level(hwnd) && uiplat::_uint_get_app_window() != nullptr)
            _uint_window_recreate(window, uiplat::_uint_get_app_window());
        break;
    case PLAT_WM_SIZE:
        if (window != nullptr && top_level(hwnd) && visible(hwnd))
            size_states(window, wparam);
        break;
    case PLAT_WM_SETFOCUS:
    case PLAT_WM_KILLFOCUS: {
        ui_view_event event{};
        // Without an event the default handling takes over. The system caret is shared by all
        // windows of the thread, so it is made on gaining the focus and destroyed on losing it,
        // each time before the event goes out.
        if (!translate(hwnd, message, wparam, lparam, &event))
            break;
        if (message == PLAT_WM_SETFOCUS) {
            plat_notify_win_event(UI_EVENT_OBJECT_FOCUS, hwnd, UI_OBJID_CARET, 0);
            (void)plat_create_caret(hwnd, nullptr, 0, 0);
        } else {
            (void)plat_destroy_caret();
        }
        _ui_window_dispatch_event(&event);
        return 0;
    }
    case PLAT_WM_ENABLE:
        // Something outside the toolkit, such as a native dialog, disables only one window. The
        // state is spread to every top-level window of the stack, so that none of them stays
        // usable meanwhile. The enabling flag excludes changes that the toolkit makes itself.
        if (window != nullptr && top_level(hwnd) && !(window->flags & UI_WINDOW_ENABLING)) {
            for (ui_window* at = _ui_window_stack_top(0, 1); at != nullptr; at = _ui_window_stack_below(at, 0, 1)) {
                if (at->native == nullptr || _uint_is_child(at->native))
                    continue;
                at->disabled_by_application = wparam == 0 ? 1 : 0;
                (void)_ui_window_row().update_enabled(at);
            }
            // An active window that was disabled has lost the keyboard focus, so it is put back
            // unless the window or one of its children already has it.
            if (wparam != 0 && plat_get_active_window() == hwnd && plat_get_focus() != hwnd &&
                !plat_is_child(hwnd, plat_get_focus()))
                (void)plat_set_focus(hwnd);
        }
        break;
    case PLAT_WM_SETTEXT:
    case PLAT_WM_SETICON: {
        const uint32_t style = _uint_style(hwnd);
        // The default would redraw the native caption over the toolkit's own frame, so the visible
        // bit is taken out of the style while it runs. The caption style consists of two bits,
        // hence the comparison with the full value instead of a test for nonzero.
        if (window == nullptr || !top_level(hwnd) || !own_frame(window) || !(style & PLAT_WS_VISIBLE) ||
            (style & PLAT_WS_CAPTION) != PLAT_WS_CAPTION)
            break;
        (void)plat_set_window_long_ptr_w(hwnd, PLAT_GWL_STYLE, static_cast<intptr_t>(style & ~PLAT_WS_VISIBLE));
        const PlatLresult result = def(hwnd, message, wparam, lparam);
        (void)plat_set_window_long_ptr_w(hwnd, PLAT_GWL_STYLE,
                                         static_cast<intptr_t>(_uint_style(hwnd) | PLAT_WS_VISIBLE));
        return result;
    }
    case PLAT_WM_PAINT:
        if (window != nullptr)
            paint(window, hwnd);
        else
            // Nothing paints it, and an update region left behind would
            // keep asking.
            (void)plat_validate_rect(hwnd, nullptr);
        return 0;
    case PLAT_WM_CLOSE:
        if (window != nullptr && top_level(hwnd))
            (void)window->handlers.close(window);
        // The default is not reached, because it would destroy the window at once; whether to
        // close is left to the handler.
        return 0;
    case PLAT_WM_ERASEBKGND:
        // Claims that the background has been erased, so no blank background flashes up before the
        // draw event covers it.
        return 1;
    case PLAT_WM_CANCELMODE: {
        ui_view_event event{};
        const bool made = translate(hwnd, message, wparam, lparam, &event);
        if (made && event.window == _ui_window_get_capture())
            _ui_window_dispatch_event(&event);
        // Read after the dispatch, since handling the cancel may already have released the
        // capture. If a child window holds it, the cancel is passed on without waiting for an
        // answer.
        const PlatHwnd holder = plat_get_capture();
        if (holder == hwnd)
            return 0;
        if (holder != nullptr && plat_is_child(hwnd, holder)) {
            (void)plat_send_notify_message_w(holder, PLAT_WM_CANCELMODE, 0, 0);
            return 0;
        }
        break;
    }
    case PLAT_WM_SETCURSOR: {
        if (window == nullptr)
            break;
        PlatHcursor cursor = window->cursor;
        const auto load = [](uint16_t id) { return plat_load_cursor_w(nullptr, plat_make_int_resource(id)); };
        switch (static_cast<int16_t>(lparam & 0xFFFF)) {
        case HTCAPTION: {
            // Over the caption the record's cursor stays, unless this window has a menu open, in
            // which case the arrow is shown.
            PlatGuiThreadInfo info{};
            info.size = sizeof info;
            if (plat_get_gui_thread_info(0, &info) && info.menu_owner == hwnd)
                cursor = load(PLAT_IDC_ARROW);
            break;
        }
        case HTLEFT: case HTRIGHT: cursor = load(PLAT_IDC_SIZEWE); break;
        case HTTOP: case HTBOTTOM: cursor = load(PLAT_IDC_SIZENS); break;
        case HTTOPLEFT: case HTBOTTOMRIGHT: cursor = load(PLAT_IDC_SIZENWSE); break;
        case HTTOPRIGHT: case HTBOTTOMLEFT: cursor = load(PLAT_IDC_SIZENESW); break;
        default: break;
        }
        (void)plat_set_cursor(cursor);
        return 1;
    }
    case PLAT_WM_MOUSEACTIVATE:
        if (window != nullptr)
            return mouse_activate(hwnd, wparam, lparam);
        break;
    case PLAT_WM_GETMINMAXINFO:
        if (window != nullptr && top_level(hwnd) && lparam != 0) {
            (void)def(hwnd, message, wparam, lparam);
            // Runs after the default, so its limits replace the system's values instead of being
            // overwritten by them.
            limits(window, hwnd, reinterpret_cast<PlatMinMaxInfo*>(lparam));
            return 0;
        }
        break;
    case PLAT_WM_WINDOWPOSCHANGING:
        if (lparam != 0)
            correct_z_order(hwnd, reinterpret_cast<PlatWindowPos*>(lparam));
        break;
    case PLAT_WM_WINDOWPOSCHANGED:
        if (window != nullptr && lparam != 0 && top_level(hwnd) && visible(hwnd)) {
            // The default handling turns this message into WM_SIZE, which runs size_states() on
            // the same record before the new position is taken over. The record is read again
            // because that may have changed it.
            const PlatLresult result = def(hwnd, message, wparam, lparam);
            if ((window = _uint_window_record(hwnd)) != nullptr)
                position_changed(window, hwnd, reinterpret_cast<const PlatWindowPos*>(lparam));
            return result;
        }
        break;
    case PLAT_WM_INPUTLANGCHANGEREQUEST:
    case PLAT_WM_INPUTLANGCHANGE:
    case PLAT_WM_CHAR:
    case PLAT_WM_IME_ENDCOMPOSITION:
    case UI_MSG_COMPOSED_CHAR: {
        if (message == PLAT_WM_INPUTLANGCHANGEREQUEST || message == PLAT_WM_INPUTLANGCHANGE)
            (void)uiplat::_uint_call_window_proc(uiplat::_uint_get_app_window(), message, wparam, lparam);
        ui_view_event event{};
        // The flag is tested on the window the event is meant for, which need not be the one that
        // received the message.
        if (translate(hwnd, message, wparam, lparam, &event) && (event.window->flags & UI_WINDOW_TEXT_INPUT)) {
            if (message == PLAT_WM_IME_ENDCOMPOSITION)
                _uint_window_composition_end(event.window);
            _ui_window_dispatch_event(&event);
        }
        break;
    }
    case PLAT_WM_NCCALCSIZE:
        if (window != nullptr && lparam != 0 && top_level(hwnd))
            return client_area(window, hwnd, wparam, lparam);
        break;
    case PLAT_WM_NCHITTEST:
        if (window != nullptr && top_level(hwnd))
            return hit_test(window, hwnd, wparam, lparam);
        break;
    case PLAT_WM_NCPAINT:
    case WM_NCUAHDRAWCAPTION:
    case WM_NCUAHDRAWFRAME:
        if (window != nullptr && top_level(hwnd) && own_frame(window))
            return 0;
        break;
    case PLAT_WM_NCACTIVATE:
        if (window != nullptr && top_level(hwnd))
            return activation(window, hwnd, message, wparam);
        break;
    case PLAT_WM_KEYDOWN:
    case PLAT_WM_SYSKEYDOWN:
        // The default still follows, as it turns Alt combinations into system commands such as the
        // one handled in system_command().
        key_down(hwnd, message, wparam, lparam);
        break;
    case PLAT_WM_KEYUP:
    case PLAT_WM_SYSKEYUP:
    case UI_WM_APPCOMMAND:
        key_up(hwnd, message, wparam, lparam);
        break;
    case PLAT_WM_IME_STARTCOMPOSITION: {
        ui_view_event event{};
        if (translate(hwnd, message, wparam, lparam, &event) && window != nullptr &&
            (window->flags & UI_WINDOW_TEXT_INPUT)) {
            _uint_window_update_ime(window, 0);
            _ui_window_dispatch_event(&event);
            _uint_window_composition_start(event.window);
        }
        break;
    }
    case PLAT_WM_IME_COMPOSITION:
        // Both bits must be set: 0x6000 qualifies, 0x2000 alone goes to the second branch. The
        // character is posted back under the toolkit's own message, so it is dispatched as text
        // only after this message is done.
        if ((static_cast<uint32_t>(lparam) & (CS_INSERTCHAR | CS_NOMOVECARET)) == (CS_INSERTCHAR | CS_NOMOVECARET) &&
            _uint_ime_composes_in_window() != 0) {
            (void)plat_post_message_w(hwnd, UI_MSG_COMPOSED_CHAR, wparam, lparam);
            _uint_window_composition_inserted(window);
        } else if (window != nullptr && (window->flags & UI_WINDOW_TEXT_INPUT) &&
                   _uint_window_composition_changed(window, hwnd, lparam) != 0) {
            return 0;
        }
        break;
    case PLAT_WM_SYSCOMMAND:
        if (window != nullptr && top_level(hwnd))
            return system_command(window, hwnd, wparam, lparam);
        break;
    case PLAT_WM_INITMENU:
        if (window != nullptr && top_level(hwnd))
            return init_menu(window, hwnd, wparam, lparam);
        break;
    case UI_WM_GESTURE:
        return gesture(hwnd, wparam, lparam);
    case UI_WM_GESTURENOTIFY:
        if (window != nullptr)
            _uint_window_config_gestures(window);
        break;
    case WM_UPDATEUISTATE:
        if (window != nullptr && top_level(hwnd)) {
            // The default changes the stored cue state first, and only then can the query return
            // the new one. Its bits say what is hidden while the flags say what is shown, so an
            // answer of 0x2 shows the focus but not the accelerators.
            const PlatLresult result = def(hwnd, message, wparam, lparam);
            const auto hidden = static_cast<uint32_t>(uiplat::_uint_call_window_proc(hwnd, WM_QUERYUISTATE, 0, 0));
            uint32_t flags = window->flags & ~(UI_WINDOW_SHOW_ACCELERATORS | UI_WINDOW_SHOW_FOCUS);
            if (!(hidden & UISF_HIDEFOCUS))
                flags |= UI_WINDOW_SHOW_FOCUS;
            if (!(hidden & UISF_HIDEACCEL))
                flags |= UI_WINDOW_SHOW_ACCELERATORS;
            if (flags != window->flags) {
                window->flags = flags;
                (void)window->handlers.cues_changed(window, flags, window);
            }
            return result;
        }
        break;
    case PLAT_WM_CAPTURECHANGED:
        if (window != nullptr)
            capture_changed(window, hwnd, lparam);
        break;
    case PLAT_WM_ENTERSIZEMOVE:
    case PLAT_WM_EXITSIZEMOVE:
        move_size_loop(message);
        break;
    case UI_WM_TABLET_FLICK: {
        ui_view_event event{};
        if (translate(hwnd, message, wparam, lparam, &event)) {
            _ui_window_dispatch_event(&event);
            return 1;
        }
        break;
    }
    case PLAT_WM_PRINT:
        // Takes the frame out of the request before the default prints the window, as the native
        // frame would otherwise appear around the toolkit's own.
        if (window != nullptr && top_level(hwnd) && own_frame(window))
            lparam &= ~PRF_NONCLIENT;
        break;
    case PLAT_WM_PRINTCLIENT: {
        if ((lparam & PRF_CHECKVISIBLE) && !(_uint_style(hwnd) & PLAT_WS_VISIBLE))
            return 0;
        if (window == nullptr)
            return 0;
        ui_view_event event{};
        // Here wparam is the device context to draw into, and 0 means that it was opened. Only
        // then is it drawn to and closed again.
        if (_ui_gfx_open_native(hwnd, reinterpret_cast<void*>(wparam), &event.gfx) == 0) {
            event.type = UI_EVENT_DRAW;
            event.window = window;
            _ui_window_dispatch_event(&event);
            (void)_ui_gfx_close(&event.gfx);
        }
        return 0;
    }
    case MSG_HOST_AREA:
        if (window != nullptr && !top_level(hwnd))
            host_area(window, hwnd, lparam);
        return 0;
    case MSG_ACTIVATION:
    case MSG_ACTIVATION_EXTERNAL:
        if (window != nullptr)
            (void)activation(window, hwnd, message, wparam);
        return 0;
    default:
        // Mouse moves and button messages lie in one unbroken range. One that yields no event
        // falls through to the default.
        if ((message >= PLAT_WM_MOUSEMOVE && message <= PLAT_WM_MBUTTONDBLCLK) || message == UI_MSG_POINTER_ENTERED ||
            message == UI_MSG_POINTER_LEFT) {
            ui_view_event event{};
            if (translate(hwnd, message, wparam, lparam, &event)) {
                _ui_window_dispatch_event(&event);
                return 0;
            }
        }
        break;
    }
    return def(hwnd, message, wparam, lparam);
}
