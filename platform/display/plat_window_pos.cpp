// This module implements window placement: SetWindowPos with its
// WM_WINDOWPOSCHANGING / WM_WINDOWPOSCHANGED pair, stacking among siblings,
// showing and hiding, minimising and maximising, deferred positions, point
// mapping and hit lookups, window regions and layered attributes. Without a
// window manager the layer's placement is final: a window is where
// SetWindowPos put it.
#include "platform/display/internal/plat_dc_hooks.h"
#include "platform/display/internal/plat_window_internal.h"
#include "platform/display/plat_input.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_screen.h"
#include "platform/plat_lasterror.h"

#include <algorithm>

// Keeps each window's rectangle, its client area inside it, its place among its siblings, its
// visibility and its shape, and answers questions about points from that state. Moves, sizes,
// shows and hides come together in plat_set_window_pos: it lets the window procedure change the
// request, works out the new rectangles, stores them, hands the window to the X side, invalidates
// what was uncovered and reports the result. Showing, deferred batches and layered updates prepare
// arguments and flags for that one path. Any message sent on the way may destroy the window, so
// the code keeps the handle and looks the pointer up again before it goes on. A child's rectangle
// is relative to its parent's client area and a top-level's is on the screen, which is why the
// origin helpers climb the parents.
struct PlatDeferRecord {
    std::vector<PlatWindowPos> positions;
};

namespace {

// Answers null for a top-level window and also for a child whose parent handle no longer resolves,
// so a caller has to test the result before using the list.
std::vector<PlatHwnd>* siblings_of(PlatWindow* window)
{
    if (window->parent) {
        PlatWindow* parent = plat_window_from_handle(window->parent);
        return parent ? &parent->children : nullptr;
    }
    return nullptr;
}

// Works on the parent's child list, which runs front-most first, and holds the handle lock for the
// whole change. With children A, B, C, putting C after A first leaves A, B and then gives A, C, B.
void restack(PlatWindow* window, PlatHwnd insert_after)
{
    PlatHwnd hwnd = window->handle;
    std::lock_guard<std::mutex> lock(plat_handles_lock());
    std::vector<PlatHwnd> top_levels;
    std::vector<PlatHwnd>* list = siblings_of(window);
    if (!list)
        return;  // top-levels restack through plat_window_restack_top_level
    // The window leaves the list before the search, so it can never appear twice and the position
    // found below is valid for the shortened list.
    list->erase(std::remove(list->begin(), list->end(), hwnd), list->end());
    if (insert_after == PLAT_HWND_TOP || insert_after == PLAT_HWND_TOPMOST || insert_after == PLAT_HWND_NOTOPMOST) {
        list->insert(list->begin(), hwnd);
    } else if (insert_after == PLAT_HWND_BOTTOM) {
        list->push_back(hwnd);
    } else {
        // An insert_after that is not a sibling puts the window in front instead of failing.
        auto at = std::find(list->begin(), list->end(), insert_after);
        list->insert(at == list->end() ? list->begin() : at + 1, hwnd);
    }
}

// The rectangle is in the parent's client coordinates, the same ones a child's window_rect uses,
// so callers pass that without converting it. For a top-level window nothing happens.
void invalidate_parent_area(PlatWindow* window, const PlatRect& rect)
{
    if (!window->parent)
        return;
    PlatWindow* parent = plat_window_from_handle(window->parent);
    if (parent)
        plat_window_invalidate(parent, &rect, true);
}

// The area a maximised window fills: the parent's client area, starting at 0,0 because children
// are placed relative to it, or the screen's work area for a top-level window or a parent that
// does not resolve.
PlatRect parent_client_rect(PlatWindow* window)
{
    if (window->parent) {
        if (PlatWindow* parent = plat_window_from_handle(window->parent))
            return PlatRect{0, 0, parent->client_in_window.right - parent->client_in_window.left,
                            parent->client_in_window.bottom - parent->client_in_window.top};
    }
    PlatRect work;
    plat_system_parameters_info_w(PLAT_SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

// Hands the activation on when the active window of a thread is hidden; hiding an inactive one
// changes nothing. The caller has cleared the window's visible flag by then.
void activate_other(PlatWindow* hidden)
{
    PlatThreadQueue* queue = hidden->queue;
    if (queue->active != hidden->handle)
        return;
    // The owner first, else the front-most visible top-level of the thread.
    PlatWindow* next = nullptr;
    if (PlatWindow* owner = plat_window_from_handle(hidden->owner); owner && owner->visible)
        next = owner;
    if (!next) {
        // Candidates must belong to the same thread queue, be visible, not be on their way to
        // destruction and accept activation. The list runs front to back, so the first match is
        // the front-most.
        for (PlatHwnd top : plat_top_level_windows()) {
            PlatWindow* other = plat_window_from_handle(top);
            if (other && other != hidden && other->queue == queue && other->visible && !other->destroying &&
                !(other->ex_style & PLAT_WS_EX_NOACTIVATE)) {
                next = other;
                break;
            }
        }
    }
    if (next)
        plat_window_activate(next, PLAT_WA_ACTIVE);
    else
        plat_window_activate(nullptr, PLAT_WA_INACTIVE);
}

} // namespace

// Calls plat_window_client_origin on the parent, which calls back here, so the two climb to the
// top-level window. With a parent at 100,50 whose client area starts 8,30 inside it, a child at
// 10,20 lies at 118,100 on the screen.
PlatPoint plat_window_screen_origin(PlatWindow* window)
{
    PlatPoint origin{window->window_rect.left, window->window_rect.top};
    if (window->parent) {
        if (PlatWindow* parent = plat_window_from_handle(window->parent)) {
            const PlatPoint parent_client = plat_window_client_origin(parent);
            origin.x += parent_client.x;
            origin.y += parent_client.y;
        }
    }
    return origin;
}

PlatPoint plat_window_client_origin(PlatWindow* window)
{
    PlatPoint origin = plat_window_screen_origin(window);
    origin.x += window->client_in_window.left;
    origin.y += window->client_in_window.top;
    return origin;
}

// A window counts as visible only if its own flag and those of all its ancestors are set. A parent
// handle that no longer resolves ends the walk with false.
bool plat_window_really_visible(PlatWindow* window)
{
    while (window) {
        if (!window->visible)
            return false;
        if (!window->parent)
            return true;
        window = plat_window_from_handle(window->parent);
    }
    return false;
}

int32_t plat_get_window_rect(PlatHwnd hwnd, PlatRect* rect)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window || !rect)
        return 0;
    // The size comes from window_rect but the position from the climb through the parents, so a
    // child's rectangle is answered in screen coordinates too.
    const PlatPoint origin = plat_window_screen_origin(window);
    *rect = PlatRect{origin.x, origin.y, origin.x + window->window_rect.right - window->window_rect.left,
                     origin.y + window->window_rect.bottom - window->window_rect.top};
    return 1;
}

int32_t plat_get_client_rect(PlatHwnd hwnd, PlatRect* rect)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window || !rect)
        return 0;
    *rect = PlatRect{0, 0, window->client_in_window.right - window->client_in_window.left,
                     window->client_in_window.bottom - window->client_in_window.top};
    return 1;
}

// Answers 0 when the request is refused or the window is destroyed before its new place is stored,
// and 1 once it is stored, even if a later message destroys the window.
int32_t plat_set_window_pos(PlatHwnd hwnd, PlatHwnd insert_after, int32_t x, int32_t y, int32_t cx, int32_t cy,
                            uint32_t flags)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window)
        return 0;
    if (window == plat_window_desktop()) {
        plat_set_last_error(PLAT_ERROR_ACCESS_DENIED);
        return 0;
    }
    if (window->queue != plat_queue_current()) {
        // Another thread's window moves on its own thread.
        plat_set_last_error(PLAT_ERROR_WINDOW_OF_OTHER_THREAD);
        return 0;
    }
    // A request to show a visible window or hide a hidden one loses its flag here, so the window
    // is not mapped and invalidated a second time.
    if (window->visible)
        flags &= ~PLAT_SWP_SHOWWINDOW;
    else
        flags &= ~PLAT_SWP_HIDEWINDOW;
    // restack removes the window before it looks for insert_after, so a child placed after itself
    // would not be found and would jump to the front.
    if (insert_after == hwnd)
        flags |= PLAT_SWP_NOZORDER;
    const int32_t old_width = window->window_rect.right - window->window_rect.left;
    const int32_t old_height = window->window_rect.bottom - window->window_rect.top;
    // With NOMOVE or NOSIZE the caller's numbers mean nothing and are often zero; the current
    // values replace them so that the procedure sees the real position and size in the message.
    if (flags & PLAT_SWP_NOMOVE) {
        x = window->window_rect.left;
        y = window->window_rect.top;
    }
    if (flags & PLAT_SWP_NOSIZE) {
        cx = old_width;
        cy = old_height;
    }
    cx = std::max(cx, 0);
    cy = std::max(cy, 0);
    // A move or size that changes nothing is turned into its NO flag, which spares the client
    // calculation and the X configure call below when nothing else asks for them.
    if (x == window->window_rect.left && y == window->window_rect.top)
        flags |= PLAT_SWP_NOMOVE;
    if (cx == old_width && cy == old_height)
        flags |= PLAT_SWP_NOSIZE;

    // From the message on, this structure is the request: the procedure may rewrite it, and the
    // steps below read pos.flags and no longer the flags argument.
    PlatWindowPos pos{hwnd, insert_after, x, y, cx, cy, flags};
    if (!(flags & PLAT_SWP_NOSENDCHANGING)) {
        plat_window_call(window, PLAT_WM_WINDOWPOSCHANGING, 0, reinterpret_cast<PlatLparam>(&pos));
        if (!(window = plat_window_from_handle(hwnd)))
            return 0;
        // A procedure that writes another position moves the window even if it leaves NOMOVE set.
        // For a window at 10,10 and a NOMOVE call, setting pos.x to 50 differs from both the value
        // sent and the current one, so the flag is cleared. The size is treated the same way.
        if (!(pos.flags & PLAT_SWP_NOMOVE) || pos.x != x || pos.y != y) {
            if (pos.x != window->window_rect.left || pos.y != window->window_rect.top)
                pos.flags &= ~PLAT_SWP_NOMOVE;
        }
        if (pos.cx != old_width || pos.cy != old_height)
            pos.flags &= ~PLAT_SWP_NOSIZE;
        // Clamped once more because the procedure may have written a negative size.
        pos.cx = std::max(pos.cx, 0);
        pos.cy = std::max(pos.cy, 0);
    }
    const PlatRect old_rect = window->window_rect;
    const PlatRect old_client = window->client_in_window;
    PlatRect new_rect = old_rect;
    if (!(pos.flags & PLAT_SWP_NOMOVE))
        new_rect = PlatRect{pos.x, pos.y, pos.x + old_width, pos.y + old_height};
    // The size is applied from the corner chosen above, so it works with or without a move. A
    // window at 10,10 sized 100 by 50 that goes to 30,40 with 200 by 80 ends as 30,40,230,120.
    if (!(pos.flags & PLAT_SWP_NOSIZE)) {
        new_rect.right = new_rect.left + pos.cx;
        new_rect.bottom = new_rect.top + pos.cy;
    }
    PlatRect new_client = old_client;
    // The client area is worked out anew only when the size or the frame may have changed; a plain
    // move keeps it, since it is stored as offsets inside the window.
    if (!(pos.flags & PLAT_SWP_NOSIZE) || (pos.flags & PLAT_SWP_FRAMECHANGED)) {
        PlatNcCalcSizeParams params{};
        // The procedure gets the new window rectangle, the old one and the old client area, all in
        // the coordinates of window_rect, and overwrites the first with the new client area.
        params.rgrc[0] = new_rect;
        params.rgrc[1] = old_rect;
        params.rgrc[2] = PlatRect{old_rect.left + old_client.left, old_rect.top + old_client.top,
                                  old_rect.left + old_client.right, old_rect.top + old_client.bottom};
        params.pos = &pos;
        plat_window_call(window, PLAT_WM_NCCALCSIZE, 1, reinterpret_cast<PlatLparam>(&params));
        if (!(window = plat_window_from_handle(hwnd)))
            return 0;
        const PlatRect& c = params.rgrc[0];
        // Turns the answer into offsets from the window's corner and keeps width and height from
        // going below zero. For a window at 30,40,230,120 and an answer of 38,70,222,112 this
        // stores 8,30,192,72.
        new_client = PlatRect{c.left - new_rect.left, c.top - new_rect.top, std::max(c.left, c.right) - new_rect.left,
                              std::max(c.top, c.bottom) - new_rect.top};
    }
    // Compared outside the window's own offsets, since a window can move while its client area
    // stays: going 5 to the left with a left border 5 wider leaves the client edge where it was.
    const bool client_moved = new_rect.left + new_client.left != old_rect.left + old_client.left ||
                              new_rect.top + new_client.top != old_rect.top + old_client.top;
    const bool client_sized = new_client.right - new_client.left != old_client.right - old_client.left ||
                              new_client.bottom - new_client.top != old_client.bottom - old_client.top;
    // These two flags travel in the WM_WINDOWPOSCHANGED message below, where they tell the
    // procedure that the client area kept its place or its size.
    if (!client_moved)
        pos.flags |= PLAT_SWP_NOCLIENTMOVE;
    if (!client_sized)
        pos.flags |= PLAT_SWP_NOCLIENTSIZE;

    const bool frame_changed = (new_rect.right - new_rect.left != old_rect.right - old_rect.left ||
                                new_rect.bottom - new_rect.top != old_rect.bottom - old_rect.top ||
                                (pos.flags & PLAT_SWP_FRAMECHANGED)) &&
                               plat_window_has_frame(window);
    // Stored before the X calls, which are given only the window and no rectangles of their own.
    window->window_rect = new_rect;
    window->client_in_window = new_client;
    // Marks the frame for painting, since the direct WM_NCPAINT further down is not sent for a
    // window being shown.
    if (pos.flags & PLAT_SWP_SHOWWINDOW)
        window->nc_dirty = true;
    if (!(pos.flags & PLAT_SWP_NOZORDER)) {
        // Only these two values change the topmost style; a window put at the top, at the bottom
        // or after another keeps the style it had.
        if (pos.insert_after == PLAT_HWND_TOPMOST)
            window->ex_style |= PLAT_WS_EX_TOPMOST;
        else if (pos.insert_after == PLAT_HWND_NOTOPMOST)
            window->ex_style &= ~PLAT_WS_EX_TOPMOST;
        if (window->parent)
            restack(window, pos.insert_after);
        else
            plat_window_restack_top_level(window, pos.insert_after);
        plat_x_restack(window);
    }
    if (!(pos.flags & PLAT_SWP_NOMOVE) || !(pos.flags & PLAT_SWP_NOSIZE) || (pos.flags & PLAT_SWP_FRAMECHANGED)) {
        plat_x_configure(window);
        if (!(pos.flags & PLAT_SWP_NOSIZE)) {
            // The hook hears the size of the whole window, not of its client area, and only when
            // the size was part of the request.
            if (const PlatDcHooks* hooks = plat_dc_hooks(); hooks && hooks->window_resized)
                hooks->window_resized(hwnd, new_rect.right - new_rect.left, new_rect.bottom - new_rect.top);
        }
    }
    if (pos.flags & PLAT_SWP_SHOWWINDOW) {
        window->visible = true;
        plat_x_map(window, true);
        if (!(pos.flags & PLAT_SWP_NOREDRAW))
            plat_window_invalidate(window, nullptr, true);
    } else if (pos.flags & PLAT_SWP_HIDEWINDOW) {
        window->visible = false;
        plat_x_map(window, false);
        // The hidden child uncovers its old rectangle in the parent, which has to paint there. For
        // a top-level window the call does nothing.
        if (!(pos.flags & PLAT_SWP_NOREDRAW))
            invalidate_parent_area(window, old_rect);
    } else if (window->visible && !(pos.flags & PLAT_SWP_NOREDRAW)) {
        if (client_sized) {
            const uint32_t class_style = window->window_class ? window->window_class->info.style : 0;
            // Either style repaints the whole window on any change of client size, without asking
            // which of the two dimensions changed.
            if (class_style & (PLAT_CS_HREDRAW | PLAT_CS_VREDRAW)) {
                plat_window_invalidate(window, nullptr, true);
            } else {
                // Only the newly uncovered part of the client area.
                const int32_t old_w = old_client.right - old_client.left;
                const int32_t old_h = old_client.bottom - old_client.top;
                const int32_t new_w = new_client.right - new_client.left;
                const int32_t new_h = new_client.bottom - new_client.top;
                // Growing from 100 by 50 to 120 by 70 invalidates 100,0,120,70 here and
                // 0,50,120,70 below; the shared corner is covered by both. A window that only
                // shrinks invalidates nothing of its own.
                if (new_w > old_w) {
                    const PlatRect right{old_w, 0, new_w, new_h};
                    plat_window_invalidate(window, &right, true);
                }
                if (new_h > old_h) {
                    const PlatRect bottom{0, old_h, new_w, new_h};
                    plat_window_invalidate(window, &bottom, true);
                }
            }
        }
        if (client_moved || client_sized)
            invalidate_parent_area(window, old_rect);
    }
    // Sent only to a window that was already visible and allows redrawing. The message can destroy
    // the window, hence the new lookup.
    if (frame_changed && window->visible && !(pos.flags & (PLAT_SWP_NOREDRAW | PLAT_SWP_SHOWWINDOW))) {
        plat_window_call(window, PLAT_WM_NCPAINT, 1, 0);
        if (!(window = plat_window_from_handle(hwnd)))
            return 1;
    }
    // Runs after the visible flag was cleared and the window unmapped. Activation may run window
    // procedures, so the pointer is fetched again before the next use.
    if ((pos.flags & PLAT_SWP_HIDEWINDOW) && !window->parent)
        activate_other(window);
    if (!(window = plat_window_from_handle(hwnd)))
        return 1;
    // Children, hidden windows, message-only windows and those styled against activation are never
    // activated from here, whatever the caller's flags say.
    if (!(pos.flags & PLAT_SWP_NOACTIVATE) && !(window->style & PLAT_WS_CHILD) && window->visible &&
        !(window->ex_style & PLAT_WS_EX_NOACTIVATE) && !window->message_only)
        plat_window_activate(window, PLAT_WA_ACTIVE);
    if (!(window = plat_window_from_handle(hwnd)))
        return 1;
    // Comes last, when rectangles, stacking, visibility and activation are settled, so a procedure
    // that queries the window finds the final state.
    plat_window_call(window, PLAT_WM_WINDOWPOSCHANGED, 0, reinterpret_cast<PlatLparam>(&pos));
    return 1;
}

int32_t plat_move_window(PlatHwnd hwnd, int32_t x, int32_t y, int32_t width, int32_t height, int32_t repaint)
{
    return plat_set_window_pos(hwnd, nullptr, x, y, width, height,
                               PLAT_SWP_NOZORDER | PLAT_SWP_NOACTIVATE | (repaint ? 0 : PLAT_SWP_NOREDRAW));
}

// While the window is minimised or maximised this answers the rectangle it will return to. It is
// in the coordinates of window_rect, so a child's is relative to its parent, unlike the answer of
// plat_get_window_rect.
int32_t plat_get_window_normal_rect(PlatHwnd hwnd, PlatRect* rect)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window || !rect)
        return 0;
    *rect = (window->style & (PLAT_WS_MINIMIZE | PLAT_WS_MAXIMIZE)) ? window->restore_rect : window->window_rect;
    return 1;
}

int32_t plat_set_window_normal_rect(PlatHwnd hwnd, const PlatRect* rect)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window || !rect)
        return 0;
    // Nothing moves now in these states; the rectangle waits in restore_rect until
    // plat_show_window restores the window.
    if (window->style & (PLAT_WS_MINIMIZE | PLAT_WS_MAXIMIZE)) {
        window->restore_rect = *rect;
        return 1;
    }
    return plat_set_window_pos(hwnd, nullptr, rect->left, rect->top, rect->right - rect->left,
                               rect->bottom - rect->top, PLAT_SWP_NOZORDER | PLAT_SWP_NOACTIVATE);
}

// Turns the command into style bits, a target rectangle and flags, then leaves the work to
// plat_set_window_pos. The result is whether the window was visible before, not whether the call
// succeeded.
int32_t plat_show_window(PlatHwnd hwnd, int32_t command)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window)
        return 0;
    const bool was_visible = window->visible;
    uint32_t flags = PLAT_SWP_NOSIZE | PLAT_SWP_NOMOVE | PLAT_SWP_NOZORDER;
    bool show = true;
    PlatRect target = window->window_rect;
    bool place = false;
    switch (command) {
    case PLAT_SW_HIDE:
        if (!was_visible)
            return 0;
        show = false;
        flags |= PLAT_SWP_HIDEWINDOW;
        if (window->queue->active != hwnd)
            flags |= PLAT_SWP_NOACTIVATE;
        break;
    case PLAT_SW_SHOWMINNOACTIVE:
    case PLAT_SW_MINIMIZE:
    case PLAT_SW_SHOWMINIMIZED:
        // Saved only from the normal state. Minimising a maximised window would otherwise replace
        // its normal rectangle with the maximised one, and a restore could not get back to it.
        if (!(window->style & (PLAT_WS_MINIMIZE | PLAT_WS_MAXIMIZE)))
            window->restore_rect = window->window_rect;
        window->style = (window->style | PLAT_WS_MINIMIZE) & ~PLAT_WS_MAXIMIZE;
        // No target is set for minimising, so the window keeps its rectangle; FRAMECHANGED still
        // makes the client area be worked out again for the new style.
        flags |= PLAT_SWP_SHOWWINDOW | PLAT_SWP_FRAMECHANGED;
        if (command != PLAT_SW_SHOWMINIMIZED)
            flags |= PLAT_SWP_NOACTIVATE;
        break;
    case PLAT_SW_SHOWMAXIMIZED:
        if (!(window->style & (PLAT_WS_MINIMIZE | PLAT_WS_MAXIMIZE)))
            window->restore_rect = window->window_rect;
        window->style = (window->style | PLAT_WS_MAXIMIZE) & ~PLAT_WS_MINIMIZE;
        target = parent_client_rect(window);
        place = true;
        flags |= PLAT_SWP_SHOWWINDOW | PLAT_SWP_FRAMECHANGED;
        break;
    case PLAT_SW_RESTORE:
    case PLAT_SW_SHOWNORMAL:
    case PLAT_SW_SHOWDEFAULT:
    case PLAT_SW_SHOWNOACTIVATE:
        // Shown in its normal place and size; the last without activation.
        if (window->style & (PLAT_WS_MINIMIZE | PLAT_WS_MAXIMIZE)) {
            window->style &= ~(PLAT_WS_MINIMIZE | PLAT_WS_MAXIMIZE);
            target = window->restore_rect;
            place = true;
            flags |= PLAT_SWP_FRAMECHANGED;
        }
        flags |= PLAT_SWP_SHOWWINDOW;
        if (command == PLAT_SW_SHOWNOACTIVATE)
            flags |= PLAT_SWP_NOACTIVATE;
        break;
    // Differs from SHOWNOACTIVATE in leaving a minimised or maximised window as it is.
    case PLAT_SW_SHOWNA:
        flags |= PLAT_SWP_SHOWWINDOW | PLAT_SWP_NOACTIVATE;
        break;
    case PLAT_SW_SHOW:
        flags |= PLAT_SWP_SHOWWINDOW;
        break;
    default:
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (window->style & PLAT_WS_CHILD)
        flags |= PLAT_SWP_NOACTIVATE | PLAT_SWP_NOZORDER;
    // Sent only when visibility really changes, and before the change takes effect. If the
    // procedure destroys the window, the earlier visibility is still the answer.
    if (show != was_visible) {
        plat_window_call(window, PLAT_WM_SHOWWINDOW, show ? 1 : 0, 0);
        if (!(window = plat_window_from_handle(hwnd)))
            return was_visible ? 1 : 0;
    }
    // The target counts only for maximising and for leaving a minimised or maximised state;
    // otherwise NOSIZE and NOMOVE stay set and the current place is kept.
    if (place)
        flags &= ~(PLAT_SWP_NOSIZE | PLAT_SWP_NOMOVE);
    plat_set_window_pos(hwnd, nullptr, target.left, target.top, target.right - target.left,
                        target.bottom - target.top, flags);
    // Minimising leaves the rectangle alone, so the procedure learns of the new state from this
    // message. It is looked up afresh because the placement may have destroyed the window.
    if ((window = plat_window_from_handle(hwnd)) && (window->style & PLAT_WS_MINIMIZE) && show)
        plat_window_call(window, PLAT_WM_SIZE, PLAT_SIZE_MINIMIZED, 0);
    return was_visible ? 1 : 0;
}

// The count only reserves room, and a batch may grow beyond it. The record belongs to the caller
// until plat_end_defer_window_pos or a failing plat_defer_window_pos deletes it.
PlatHdwp plat_begin_defer_window_pos(int32_t count)
{
    if (count < 0) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* info = new PlatDeferRecord;
    info->positions.reserve(static_cast<size_t>(count));
    return info;
}

// Only records the request; no window moves before the batch ends. After a null answer the old
// batch pointer must not be used again.
PlatHdwp plat_defer_window_pos(PlatHdwp info, PlatHwnd hwnd, PlatHwnd insert_after, int32_t x, int32_t y, int32_t cx,
                               int32_t cy, uint32_t flags)
{
    if (!info)
        return nullptr;
    if (!plat_window_checked(hwnd)) {
        // A failing DeferWindowPos frees the whole batch, as on Windows.
        delete info;
        return nullptr;
    }
    for (PlatWindowPos& pos : info->positions) {
        if (pos.hwnd != hwnd)
            continue;
        // A later entry for the same window merges into the first.
        if (!(flags & PLAT_SWP_NOZORDER)) {
            // Each part is taken over only if the later entry asks for it. A move to 10,10 without
            // a size, followed by 50 by 40 without a move, becomes one entry that does both.
            pos.insert_after = insert_after;
            pos.flags &= ~PLAT_SWP_NOZORDER;
        }
        if (!(flags & PLAT_SWP_NOMOVE)) {
            pos.x = x;
            pos.y = y;
            pos.flags &= ~PLAT_SWP_NOMOVE;
        }
        if (!(flags & PLAT_SWP_NOSIZE)) {
            pos.cx = cx;
            pos.cy = cy;
            pos.flags &= ~PLAT_SWP_NOSIZE;
        }
        pos.flags |= flags & (PLAT_SWP_SHOWWINDOW | PLAT_SWP_HIDEWINDOW | PLAT_SWP_FRAMECHANGED);
        // One entry that allows activation is enough for the merged one to activate the window.
        if (!(flags & PLAT_SWP_NOACTIVATE))
            pos.flags &= ~PLAT_SWP_NOACTIVATE;
        return info;
    }
    info->positions.push_back(PlatWindowPos{hwnd, insert_after, x, y, cx, cy, flags});
    return info;
}

// Applies the entries one after another in the order their windows were first added. A failure
// makes the result 0 but neither stops the rest nor undoes the earlier ones, and the batch is
// deleted either way.
int32_t plat_end_defer_window_pos(PlatHdwp info)
{
    if (!info) {
        plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
        return 0;
    }
    int32_t result = 1;
    for (const PlatWindowPos& pos : info->positions)
        if (!plat_set_window_pos(pos.hwnd, pos.insert_after, pos.x, pos.y, pos.cx, pos.cy, pos.flags))
            result = 0;
    delete info;
    return result;
}

// A null handle or the desktop stands for the screen, whose origin is 0,0. All points shift by the
// difference of the two client origins.
int32_t plat_map_window_points(PlatHwnd from, PlatHwnd to, PlatPoint* points, uint32_t count)
{
    PlatPoint from_origin{0, 0};
    PlatPoint to_origin{0, 0};
    if (from && from != plat_window_desktop_handle_or_null()) {
        PlatWindow* window = plat_window_checked(from);
        if (!window)
            return 0;
        from_origin = plat_window_client_origin(window);
    }
    if (to && to != plat_window_desktop_handle_or_null()) {
        PlatWindow* window = plat_window_checked(to);
        if (!window)
            return 0;
        to_origin = plat_window_client_origin(window);
    }
    const int32_t dx = from_origin.x - to_origin.x;
    const int32_t dy = from_origin.y - to_origin.y;
    for (uint32_t i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // An offset of zero and a failure both answer 0; with the last error cleared here a caller can
    // tell the first from the second.
    plat_set_last_error(0);
    // Packs the horizontal shift into the low word and the vertical one into the high word: 18 and
    // 40 give 0x00280012. The mask keeps the sign bits of a negative horizontal shift out of the
    // high word.
    return static_cast<int32_t>((static_cast<uint32_t>(dx) & 0xFFFF) | (static_cast<uint32_t>(dy) << 16));
}

int32_t plat_client_to_screen(PlatHwnd hwnd, PlatPoint* point)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window || !point)
        return 0;
    const PlatPoint origin = plat_window_client_origin(window);
    point->x += origin.x;
    point->y += origin.y;
    return 1;
}

int32_t plat_screen_to_client(PlatHwnd hwnd, PlatPoint* point)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window || !point)
        return 0;
    const PlatPoint origin = plat_window_client_origin(window);
    point->x -= origin.x;
    point->y -= origin.y;
    return 1;
}

namespace {

// Whether the screen point is inside the window (and its shape).
bool window_holds(PlatWindow* window, PlatPoint point)
{
    const PlatPoint origin = plat_window_screen_origin(window);
    const int32_t x = point.x - origin.x;
    const int32_t y = point.y - origin.y;
    // The right and bottom edges are outside: a window 100 wide at 50 holds 50 to 149. Neighbours
    // that share an edge therefore never both claim a point.
    if (x < 0 || y < 0 || x >= window->window_rect.right - window->window_rect.left ||
        y >= window->window_rect.bottom - window->window_rect.top)
        return false;
    if (!window->shaped && !window->key_shaped)
        return true;
    // A region set on the window takes precedence over the colour key's shape. The rectangles are
    // relative to the window's corner, and an empty list holds no point at all.
    for (const PlatRect& r : window->shaped ? window->shape : window->key_shape)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return true;
    return false;
}

// A colour key shapes the window to its pixels unlike the key, as read from
// its buffer now; without one the key's shape goes.
void apply_key_shape(PlatHwnd hwnd, PlatWindow* window)
{
    const bool keyed = (window->layered_flags & PLAT_LWA_COLORKEY) != 0;
    const PlatDcHooks* hooks = plat_dc_hooks();
    std::vector<PlatRect> rects;
    // Below zero means there is no key shape, while 0 is a shape without pixels, so the two must
    // not be confused. The hook is asked first for the number of rectangles and then to fill them
    // in.
    int count = -1;
    if (keyed && hooks && hooks->key_shape)
        count = hooks->key_shape(hwnd, window->layered_key, nullptr, 0);
    if (count >= 0) {
        rects.resize(static_cast<size_t>(count));
        if (count > 0)
            hooks->key_shape(hwnd, window->layered_key, rects.data(), count);
    }
    // There was no key shape and there is none now, so the X side need not be told.
    if (!window->key_shaped && count < 0)
        return;
    window->key_shape = std::move(rects);
    window->key_shaped = count >= 0;
    plat_x_set_shape(window);
}

} // namespace

PlatHwnd plat_window_from_point(PlatPoint point)
{
    PlatWindow* found = nullptr;
    // The first visible top-level window that holds the point wins, front to back; a window with a
    // hole in its shape lets the search go on behind it.
    for (PlatHwnd top : plat_top_level_windows()) {
        PlatWindow* window = plat_window_from_handle(top);
        if (window && window->visible && window_holds(window, point)) {
            found = window;
            break;
        }
    }
    // Goes down one level at a time to the front-most visible child under the point, so a child is
    // found only where its ancestors hold the point as well.
    while (found) {
        PlatWindow* inner = nullptr;
        for (PlatHwnd child : found->children) {
            PlatWindow* window = plat_window_from_handle(child);
            if (window && window->visible && window_holds(window, point)) {
                inner = window;
                break;
            }
        }
        // Disabled children are not answered; their parent is.
        if (!inner || (inner->style & PLAT_WS_DISABLED))
            break;
        found = inner;
    }
    return found ? found->handle : nullptr;
}

// The point is in the parent's client coordinates. Outside the client area the answer is null,
// inside it with no matching child it is the parent itself, and grandchildren are not searched.
PlatHwnd plat_child_window_from_point_ex(PlatHwnd parent, PlatPoint point, uint32_t flags)
{
    PlatWindow* window = plat_window_checked(parent);
    if (!window)
        return nullptr;
    const PlatRect client = PlatRect{0, 0, window->client_in_window.right - window->client_in_window.left,
                                     window->client_in_window.bottom - window->client_in_window.top};
    if (point.x < client.left || point.y < client.top || point.x >= client.right || point.y >= client.bottom)
        return nullptr;
    PlatPoint screen = point;
    plat_client_to_screen(parent, &screen);
    // The desktop's children are the top-level windows, front-most first.
    std::vector<PlatHwnd> children;
    if (parent == plat_window_desktop_handle_or_null()) {
        // The list is copied under the lock, so the loop below runs without holding it.
        std::lock_guard<std::mutex> lock(plat_handles_lock());
        children = plat_window_top_levels_locked();
    } else {
        children = window->children;
    }
    for (PlatHwnd child_handle : children) {
        PlatWindow* child = plat_window_from_handle(child_handle);
        if (!child)
            continue;
        // Hidden, disabled and transparent children do match unless the caller's flags leave them
        // out.
        if ((flags & PLAT_CWP_SKIPINVISIBLE) && !child->visible)
            continue;
        if ((flags & PLAT_CWP_SKIPDISABLED) && (child->style & PLAT_WS_DISABLED))
            continue;
        if ((flags & PLAT_CWP_SKIPTRANSPARENT) && (child->ex_style & PLAT_WS_EX_TRANSPARENT))
            continue;
        if (window_holds(child, screen))
            return child_handle;
    }
    return parent;
}

// Copies the region's rectangles into the window and then gives the region up. On the failing
// paths above that point it is not deleted, so it stays with the caller.
int32_t plat_set_window_rgn(PlatHwnd hwnd, PlatHrgn region, int32_t redraw)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window)
        return 0;
    std::vector<PlatRect> rects;
    if (region) {
        const PlatDcHooks* hooks = plat_dc_hooks();
        if (!hooks || !hooks->region_rects) {
            plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
            return 0;
        }
        const int count = hooks->region_rects(region, nullptr, 0);
        if (count < 0) {
            plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
            return 0;
        }
        rects.resize(static_cast<size_t>(count));
        if (count)
            hooks->region_rects(region, rects.data(), count);
        // The window owns the region from here on.
        if (hooks->delete_region)
            hooks->delete_region(region);
    }
    window->shape = std::move(rects);
    // Kept apart from the list because an empty region is still a shape, one that holds no point,
    // whereas a null region takes the shape away.
    window->shaped = region != nullptr;
    plat_x_set_shape(window);
    if (redraw && window->visible) {
        plat_window_invalidate(window, nullptr, true);
        PlatRect area = window->window_rect;
        invalidate_parent_area(window, area);
    }
    return 1;
}

int32_t plat_get_window_rgn(PlatHwnd hwnd, PlatHrgn region)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window || !region)
        return PLAT_RGN_ERROR;
    // Only a shape set through plat_set_window_rgn is answered; one that comes from a colour key
    // does not count.
    if (!window->shaped)
        return PLAT_RGN_ERROR;
    const PlatDcHooks* hooks = plat_dc_hooks();
    if (!hooks || !hooks->region_set_rects ||
        !hooks->region_set_rects(region, window->shape.data(), static_cast<int>(window->shape.size())))
        return PLAT_RGN_ERROR;
    if (window->shape.empty())
        return PLAT_NULLREGION;
    return window->shape.size() == 1 ? PLAT_SIMPLEREGION : PLAT_COMPLEXREGION;
}

int32_t plat_set_layered_window_attributes(PlatHwnd hwnd, PlatColorRef key, uint8_t alpha, uint32_t flags)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window)
        return 0;
    if (!(window->ex_style & PLAT_WS_EX_LAYERED)) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    window->layered_set = true;
    window->layered_key = key;
    window->layered_alpha = alpha;
    window->layered_flags = flags;
    // Both calls read the attributes from the window, so they have to follow the assignments.
    plat_x_set_opacity(window);
    apply_key_shape(hwnd, window);
    return 1;
}

int32_t plat_get_layered_window_attributes(PlatHwnd hwnd, PlatColorRef* key, uint8_t* alpha, uint32_t* flags)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window)
        return 0;
    // The layered style alone is not enough: until one of the two setters has run there are no
    // attributes to answer. Each output pointer may be null.
    if (!(window->ex_style & PLAT_WS_EX_LAYERED) || !window->layered_set) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (key)
        *key = window->layered_key;
    if (alpha)
        *alpha = window->layered_alpha;
    if (flags)
        *flags = window->layered_flags;
    return 1;
}

// Places the window first, then hands over the pixels, then records the attributes. If the pixels
// are refused, the move or resize already made remains and the old attributes are kept.
int32_t plat_update_layered_window(PlatHwnd hwnd, PlatHdc, const PlatPoint* position, const PlatSize* size,
                                   PlatHdc source, const PlatPoint* source_origin, PlatColorRef key,
                                   const PlatBlendFunction* blend, uint32_t flags)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window)
        return 0;
    // Negative sizes are refused here because plat_set_window_pos would quietly turn them into
    // zero.
    if (!(window->ex_style & PLAT_WS_EX_LAYERED) || (size && (size->cx < 0 || size->cy < 0))) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    uint32_t place = PLAT_SWP_NOZORDER | PLAT_SWP_NOACTIVATE;
    if (!position)
        place |= PLAT_SWP_NOMOVE;
    if (!size)
        place |= PLAT_SWP_NOSIZE;
    // With neither a position nor a size the placement is skipped altogether, so the procedure
    // gets no position messages.
    if ((place & (PLAT_SWP_NOMOVE | PLAT_SWP_NOSIZE)) != (PLAT_SWP_NOMOVE | PLAT_SWP_NOSIZE)) {
        if (!plat_set_window_pos(hwnd, nullptr, position ? position->x : 0, position ? position->y : 0,
                                 size ? size->cx : 0, size ? size->cy : 0, place))
            return 0;
        if (!(window = plat_window_from_handle(hwnd)))
            return 0;
    }
    if (source) {
        const PlatDcHooks* hooks = plat_dc_hooks();
        const PlatPoint origin = source_origin ? *source_origin : PlatPoint{0, 0};
        // Without a size from the caller the source covers the whole window as it stands after the
        // placement above.
        const PlatSize area = size ? *size
                                   : PlatSize{window->window_rect.right - window->window_rect.left,
                                              window->window_rect.bottom - window->window_rect.top};
        if (!hooks || !hooks->update_layered || !hooks->update_layered(hwnd, source, &origin, &area, key, blend, flags)) {
            plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
            return 0;
        }
    }
    // The layered attributes answered afterwards are those this call set.
    window->layered_set = true;
    window->layered_key = key;
    // Without the alpha flag or a blend structure the window is recorded as fully opaque.
    window->layered_alpha = (flags & PLAT_ULW_ALPHA) && blend ? blend->SourceConstantAlpha : 255;
    window->layered_flags = ((flags & PLAT_ULW_ALPHA) ? PLAT_LWA_ALPHA : 0) | ((flags & PLAT_ULW_COLORKEY) ? PLAT_LWA_COLORKEY : 0);
    plat_x_set_opacity(window);
    // A move alone keeps the shape of the pixels it does not change.
    if (source)
        apply_key_shape(hwnd, window);
    return 1;
}
