// This module implements update regions and painting: invalidation and
// validation (RedrawWindow and its short forms), the WM_PAINT that a window
// with a non-empty region gets once nothing else waits, BeginPaint/EndPaint
// and the window device contexts, which the drawing layer makes through
// its hook table. Regions are pixman regions in client coordinates.
#include "platform/display/internal/plat_dc_hooks.h"
#include "platform/display/internal/plat_window_internal.h"
#include "platform/display/plat_gdi.h"
#include "platform/display/plat_message.h"
#include "platform/plat_lasterror.h"

#include <algorithm>
#include <cstring>

namespace {

// The client rectangle with its origin moved to 0,0, which is the coordinate system of the update
// regions. A client_in_window of 4,24 to 204,174 gives 0,0 to 200,150.
PlatRect client_box(PlatWindow* window)
{
    return PlatRect{0, 0, window->client_in_window.right - window->client_in_window.left,
                    window->client_in_window.bottom - window->client_in_window.top};
}

// The result is not normalised: for rectangles that do not overlap, right ends up below left or
// bottom below top. Spans 0..10 and 20..30 give left 20 and right 10, so callers must test for an
// empty result before using the size.
PlatRect paint_intersect(const PlatRect& a, const PlatRect& b)
{
    return PlatRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                    std::min(a.bottom, b.bottom)};
}

// Moves the back buffer's pixels of area by (dx, dy), inside limit, through
// a copy so that the overlapping source and destination stay right.
void move_pixels(PlatHwnd hwnd, const PlatRect& area, int32_t dx, int32_t dy, const PlatRect& limit)
{
    const PlatDcHooks* hooks = plat_dc_hooks();
    if (!hooks || !hooks->acquire_window_dc || !hooks->release_window_dc)
        return;
    // The destination is clipped first and the source is found by going back from it. With an area
    // of 100 by 100, dy -10 and the same limit, the destination is rows 0..90 and the copy reads
    // from row 10 on.
    const PlatRect to = paint_intersect(PlatRect{area.left + dx, area.top + dy, area.right + dx, area.bottom + dy}, limit);
    const int32_t width = to.right - to.left;
    const int32_t height = to.bottom - to.top;
    if (width <= 0 || height <= 0)
        return;
    PlatHdc dc = hooks->acquire_window_dc(hwnd, PLAT_DC_HOOK_CLIENT, nullptr, 0);
    if (!dc)
        return;
    PlatHdc memory = plat_create_compatible_dc(dc);
    PlatHbitmap copy = memory ? plat_create_compatible_bitmap(dc, width, height) : nullptr;
    if (copy) {
        PlatHgdiobj held = plat_select_object(memory, copy);
        plat_bit_blt(memory, 0, 0, width, height, dc, to.left - dx, to.top - dy, PLAT_SRCCOPY);
        plat_bit_blt(dc, to.left, to.top, width, height, memory, 0, 0, PLAT_SRCCOPY);
        // GDI rules do not let a bitmap be deleted while it is selected into a device context, so
        // the old one goes back in first.
        plat_select_object(memory, held);
        plat_delete_object(copy);
    }
    if (memory)
        plat_delete_dc(memory);
    hooks->release_window_dc(hwnd, dc);
}

// A window is due a WM_PAINT when it has a dirty region or a requested internal paint, but only
// while it is really visible and redraw is on. The region is kept while the window is hidden, so
// the paint falls due once it shows again.
bool needs_paint(PlatWindow* window)
{
    return plat_window_really_visible(window) && !window->redraw_off &&
           (pixman_region32_not_empty(&window->update) || window->internal_paint);
}

// Keeps the queue's number of windows waiting for paint in step with this one. paint_counted
// remembers whether the window is already in that number, so only a change is reported and
// repeated calls do no harm. Anything that alters update or internal_paint must end here, or the
// count drifts.
void recount(PlatWindow* window)
{
    const bool now = needs_paint(window);
    if (now != window->paint_counted) {
        window->paint_counted = now;
        plat_queue_paint_changed(window->queue, now ? 1 : -1);
    }
}

// Copies the boxes out, so the list stays valid after the region is changed or cleared;
// plat_begin_paint relies on that.
std::vector<PlatRect> region_rects(const pixman_region32_t* region)
{
    int count = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(const_cast<pixman_region32_t*>(region), &count);
    std::vector<PlatRect> rects(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        rects[static_cast<size_t>(i)] = PlatRect{boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2};
    return rects;
}

// The area a RedrawWindow-style call names, in client coordinates.
bool area_of(PlatWindow* window, const PlatRect* rect, PlatHrgn region, pixman_region32_t* area)
{
    // A region wins over a rectangle, and with neither the whole client area is meant. On false
    // the area has not been initialised, so the caller must not finish it; on true the caller owns
    // it and must.
    const PlatRect box = client_box(window);
    if (region) {
        const PlatDcHooks* hooks = plat_dc_hooks();
        if (!hooks || !hooks->region_rects)
            return false;
        // Asked twice: once with no buffer for the number of rectangles, then again to fill a list
        // of that size. A negative count marks a handle the drawing layer rejects.
        const int count = hooks->region_rects(region, nullptr, 0);
        if (count < 0)
            return false;
        std::vector<PlatRect> rects(static_cast<size_t>(count));
        if (count)
            hooks->region_rects(region, rects.data(), count);
        pixman_region32_init(area);
        for (const PlatRect& r : rects)
            pixman_region32_union_rect(area, area, r.left, r.top, static_cast<unsigned>(std::max(0, r.right - r.left)),
                                       static_cast<unsigned>(std::max(0, r.bottom - r.top)));
    } else if (rect) {
        // Sizes are held at zero before the cast to unsigned. A rectangle from left 50 to right 20
        // would otherwise turn -30 into a huge width instead of an empty area.
        pixman_region32_init_rect(area, rect->left, rect->top, static_cast<unsigned>(std::max(0, rect->right - rect->left)),
                                  static_cast<unsigned>(std::max(0, rect->bottom - rect->top)));
    } else {
        pixman_region32_init_rect(area, 0, 0, static_cast<unsigned>(box.right), static_cast<unsigned>(box.bottom));
    }
    pixman_region32_intersect_rect(area, area, 0, 0, static_cast<unsigned>(box.right), static_cast<unsigned>(box.bottom));
    return true;
}

// Changes one window's paint state, without its children. Invalidate takes precedence when both it
// and validate are set. The area must already be in this window's client coordinates.
void apply(PlatWindow* window, pixman_region32_t* area, uint32_t flags)
{
    if (flags & PLAT_RDW_INVALIDATE) {
        // An empty area does not request an erase, so a child outside the invalidated part is left
        // alone.
        if (pixman_region32_not_empty(area)) {
            pixman_region32_union(&window->update, &window->update, area);
            if (flags & PLAT_RDW_ERASE)
                window->erase_pending = true;
        }
        if (flags & PLAT_RDW_INTERNALPAINT)
            window->internal_paint = true;
    } else if (flags & PLAT_RDW_VALIDATE) {
        pixman_region32_subtract(&window->update, &window->update, area);
        // Once nothing is left to paint there is no background to erase either. A partly validated
        // window keeps its pending erase unless the caller passes the no-erase flag.
        if (!pixman_region32_not_empty(&window->update))
            window->erase_pending = false;
        if (flags & PLAT_RDW_NOERASE)
            window->erase_pending = false;
        if (flags & PLAT_RDW_NOINTERNALPAINT)
            window->internal_paint = false;
    }
    recount(window);
}

void redraw_tree(PlatWindow* window, pixman_region32_t* area, uint32_t flags)
{
    apply(window, area, flags);
    // The all-children flag overrides the no-children one. With neither, the children are included
    // only if the parent does not clip them out, because drawing in such a parent can run over
    // them.
    const bool children = (flags & PLAT_RDW_ALLCHILDREN) ||
                          (!(flags & PLAT_RDW_NOCHILDREN) && !(window->style & PLAT_WS_CLIPCHILDREN));
    if (!children)
        return;
    for (PlatHwnd child_handle : window->children) {
        PlatWindow* child = plat_window_from_handle(child_handle);
        if (!child || !child->visible)
            continue;
        // The parent's area in the child's client coordinates.
        pixman_region32_t child_area;
        pixman_region32_init(&child_area);
        pixman_region32_copy(&child_area, area);
        // The child's window_rect is relative to the parent's client area and client_in_window to
        // the child's own window, so both offsets come off. With 20 and 2 for the left edges,
        // parent x 30 becomes child x 8.
        pixman_region32_translate(&child_area, -(child->window_rect.left + child->client_in_window.left),
                                  -(child->window_rect.top + child->client_in_window.top));
        const PlatRect box = client_box(child);
        pixman_region32_intersect_rect(&child_area, &child_area, 0, 0, static_cast<unsigned>(box.right),
                                       static_cast<unsigned>(box.bottom));
        // The recursion goes on even when the child's area is empty, since the internal-paint
        // flags act without any area.
        redraw_tree(child, &child_area, flags);
        pixman_region32_fini(&child_area);
    }
}

// Calls the window procedure directly instead of going through the queue, parents before children.
// Only windows counted as waiting for paint get the message.
void update_now(PlatHwnd hwnd, bool children)
{
    PlatWindow* window = plat_window_from_handle(hwnd);
    if (!window)
        return;
    if (window->paint_counted)
        plat_window_call(window, PLAT_WM_PAINT, 0, 0);
    // The procedure may have destroyed the window, so the pointer is looked up again from the
    // handle before it is used.
    if (!children || !(window = plat_window_from_handle(hwnd)))
        return;
    // A copy, because the children's paint procedures may create or destroy siblings while the
    // loop runs.
    const std::vector<PlatHwnd> kids = window->children;
    for (PlatHwnd child : kids)
        update_now(child, true);
}

// The common path of the invalidate, validate and redraw calls: work out the area, apply it down
// the tree, then paint at once if asked. A null handle or the desktop window stands for the
// calling thread's top-level windows, and then rect and region are ignored.
int32_t redraw(PlatHwnd hwnd, const PlatRect* rect, PlatHrgn region, uint32_t flags)
{
    if (!hwnd) {
        // The desktop: every top-level window of the thread.
        PlatThreadQueue* queue = plat_queue_current();
        for (PlatHwnd top : plat_top_level_windows()) {
            PlatWindow* window = plat_window_from_handle(top);
            // Windows of other threads are passed over, so their queues are not touched from here.
            if (window && window->queue == queue)
                redraw(top, nullptr, nullptr, flags | PLAT_RDW_ALLCHILDREN);
        }
        return 1;
    }
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window)
        return 0;
    if (window == plat_window_desktop())
        return redraw(nullptr, rect, region, flags);
    pixman_region32_t area;
    if (!area_of(window, rect, region, &area)) {
        plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
        return 0;
    }
    redraw_tree(window, &area, flags);
    pixman_region32_fini(&area);
    if (flags & (PLAT_RDW_UPDATENOW | PLAT_RDW_ERASENOW))
        update_now(hwnd, !(flags & PLAT_RDW_NOCHILDREN));
    return 1;
}

// Answers null while the drawing layer has not installed its hook. An empty clip list goes to the
// hook as a null pointer with count 0.
PlatHdc acquire(PlatHwnd hwnd, uint32_t flags, const std::vector<PlatRect>& clip)
{
    const PlatDcHooks* hooks = plat_dc_hooks();
    if (!hooks || !hooks->acquire_window_dc)
        return nullptr;
    return hooks->acquire_window_dc(hwnd, flags, clip.empty() ? nullptr : clip.data(), static_cast<int>(clip.size()));
}

} // namespace

// Acts on this window alone, unlike plat_invalidate_rect, which may go down to the children.
// area_of can fail only for a region, and none is passed, so its result needs no test.
void plat_window_invalidate(PlatWindow* window, const PlatRect* rect, bool erase)
{
    pixman_region32_t area;
    area_of(window, rect, nullptr, &area);
    apply(window, &area, PLAT_RDW_INVALIDATE | (erase ? PLAT_RDW_ERASE : 0));
    pixman_region32_fini(&area);
}

void plat_window_validate_all(PlatWindow* window)
{
    pixman_region32_clear(&window->update);
    window->erase_pending = false;
    window->internal_paint = false;
    recount(window);
}

// Drops the window's share of the queue's paint count directly, without looking at its visibility.
// Otherwise the queue would go on counting a paint for a window that is gone.
void plat_window_paint_fini(PlatWindow* window)
{
    pixman_region32_clear(&window->update);
    window->internal_paint = false;
    if (window->paint_counted) {
        window->paint_counted = false;
        plat_queue_paint_changed(window->queue, -1);
    }
}

// Answers the first window in the queue's order that is due a paint and passes the filter, where
// null means any window. Nothing is consumed: the same window is found again until its region is
// validated.
PlatHwnd plat_window_find_paint(PlatThreadQueue* queue, PlatHwnd filter)
{
    for (PlatHwnd hwnd : queue->windows) {
        PlatWindow* window = plat_window_from_handle(hwnd);
        if (!window)
            continue;
        // Visibility may have changed since the count (a parent hidden).
        recount(window);
        if (window->paint_counted && (!filter || plat_window_is_self_or_child(filter, hwnd)))
            return hwnd;
    }
    return nullptr;
}

int32_t plat_invalidate_rect(PlatHwnd hwnd, const PlatRect* rect, int32_t erase)
{
    return redraw(hwnd, rect, nullptr, PLAT_RDW_INVALIDATE | (erase ? PLAT_RDW_ERASE : 0));
}

int32_t plat_validate_rect(PlatHwnd hwnd, const PlatRect* rect)
{
    return redraw(hwnd, rect, nullptr, PLAT_RDW_VALIDATE);
}

int32_t plat_redraw_window(PlatHwnd hwnd, const PlatRect* rect, PlatHrgn region, uint32_t flags)
{
    return redraw(hwnd, rect, region, flags);
}

int32_t plat_update_window(PlatHwnd hwnd)
{
    if (!plat_window_checked(hwnd))
        return 0;
    update_now(hwnd, true);
    return 1;
}

int32_t plat_get_update_rect(PlatHwnd hwnd, PlatRect* rect, int32_t erase)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window)
        return 0;
    // Read before the erase message goes out, so the rectangle and the result describe the region
    // as it was on entry, whatever the procedure does to it.
    const bool any = pixman_region32_not_empty(&window->update);
    if (rect) {
        const pixman_box32_t* box = pixman_region32_extents(&window->update);
        *rect = any ? PlatRect{box->x1, box->y1, box->x2, box->y2} : PlatRect{0, 0, 0, 0};
    }
    if (any && erase && window->erase_pending) {
        PlatHdc hdc = acquire(hwnd, PLAT_DC_HOOK_CLIENT, region_rects(&window->update));
        // Cleared before the call, so a procedure that asks for the update rectangle with erase
        // set does not get a second erase message from inside the first.
        window->erase_pending = false;
        plat_window_call(window, PLAT_WM_ERASEBKGND, reinterpret_cast<PlatWparam>(hdc), 0);
        const PlatDcHooks* hooks = plat_dc_hooks();
        if (hdc && hooks && hooks->release_window_dc && plat_window_from_handle(hwnd))
            hooks->release_window_dc(hwnd, hdc);
    }
    return any ? 1 : 0;
}

int32_t plat_get_update_rgn(PlatHwnd hwnd, PlatHrgn region, int32_t erase)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window)
        return PLAT_RGN_ERROR;
    // Taken before the optional erase, so the region kind answered below matches what was stored
    // in the caller's region. One box is simple; an L shape needs at least two and is complex.
    const std::vector<PlatRect> rects = region_rects(&window->update);
    const PlatDcHooks* hooks = plat_dc_hooks();
    if (!region || !hooks || !hooks->region_set_rects ||
        !hooks->region_set_rects(region, rects.data(), static_cast<int>(rects.size()))) {
        plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
        return PLAT_RGN_ERROR;
    }
    if (erase)
        plat_get_update_rect(hwnd, nullptr, 1);
    if (rects.empty())
        return PLAT_NULLREGION;
    return rects.size() == 1 ? PLAT_SIMPLEREGION : PLAT_COMPLEXREGION;
}

int32_t plat_update_rgn_holds_rect(PlatHwnd hwnd, const PlatRect* rect)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window || !rect || rect->right <= rect->left || rect->bottom <= rect->top)
        return 0;
    pixman_box32_t box{rect->left, rect->top, rect->right, rect->bottom};
    // Only full cover counts. With columns 0..100 dirty, a rectangle over 50..150 at the same
    // height is only partly inside and gives 0.
    return pixman_region32_contains_rectangle(&window->update, &box) == PIXMAN_REGION_IN ? 1 : 0;
}

int32_t plat_scroll_window(PlatHwnd hwnd, int32_t dx, int32_t dy, const PlatRect* rect, const PlatRect* clip)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window)
        return 0;
    if (!rect) {
        // Scrolling the whole client area carries the children along.
        const std::vector<PlatHwnd> children = window->children;
        // Runs over a copy of the list, since moving a child may run code that changes it. The
        // zero sizes are ignored because of the no-size flag.
        for (PlatHwnd child_handle : children) {
            PlatWindow* child = plat_window_from_handle(child_handle);
            if (child)
                plat_set_window_pos(child_handle, nullptr, child->window_rect.left + dx, child->window_rect.top + dy, 0,
                                    0, PLAT_SWP_NOSIZE | PLAT_SWP_NOZORDER | PLAT_SWP_NOACTIVATE);
        }
        if (!(window = plat_window_from_handle(hwnd)))
            return 0;
    }
    const PlatRect client = client_box(window);
    PlatRect area = rect ? *rect : client;
    // The limit bounds both where pixels are taken from and where they may land, and it never
    // reaches beyond the client area.
    const PlatRect limit = clip ? paint_intersect(*clip, client) : client;
    area = paint_intersect(area, limit);
    if (area.right <= area.left || area.bottom <= area.top)
        return 1;
    move_pixels(hwnd, area, dx, dy, limit);
    if (!(window = plat_window_from_handle(hwnd)))
        return 0;
    // What was waiting to be painted inside the area moves with its pixels;
    // only the part the moved pixels do not cover needs painting anew.
    pixman_region32_t source;
    pixman_region32_init_rect(&source, area.left, area.top, static_cast<unsigned>(area.right - area.left),
                              static_cast<unsigned>(area.bottom - area.top));
    pixman_region32_t moved;
    pixman_region32_init(&moved);
    // This has to be taken before the source is subtracted from the update region, or the waiting
    // part would be lost. Scrolling by dy -10 moves a dirty band at rows 50..60 to 40..50, and one
    // at 5..15 is cut at the limit to 0..5.
    pixman_region32_intersect(&moved, &window->update, &source);
    pixman_region32_translate(&moved, dx, dy);
    pixman_region32_intersect_rect(&moved, &moved, limit.left, limit.top,
                                   static_cast<unsigned>(limit.right - limit.left),
                                   static_cast<unsigned>(limit.bottom - limit.top));
    pixman_region32_subtract(&window->update, &window->update, &source);
    // Added after the subtraction because the moved part may land inside the source area again.
    pixman_region32_union(&window->update, &window->update, &moved);
    pixman_region32_t shifted;
    pixman_region32_init_rect(&shifted, area.left + dx, area.top + dy, static_cast<unsigned>(area.right - area.left),
                              static_cast<unsigned>(area.bottom - area.top));
    pixman_region32_t uncovered;
    pixman_region32_init(&uncovered);
    // With rows 0..100 scrolled by -10 the shifted area is -10..90, which leaves 90..100 to
    // repaint. A scroll further than the area's own size leaves all of it uncovered.
    pixman_region32_subtract(&uncovered, &source, &shifted);
    apply(window, &uncovered, PLAT_RDW_INVALIDATE | PLAT_RDW_ERASE);
    recount(window);
    pixman_region32_fini(&uncovered);
    pixman_region32_fini(&shifted);
    pixman_region32_fini(&moved);
    pixman_region32_fini(&source);
    return 1;
}

// Turns the window's paint state into a device context clipped to the dirty rectangles. The order
// matters: frame first, then a snapshot of the region, then validation, then the background.
PlatHdc plat_begin_paint(PlatHwnd hwnd, PlatPaintStruct* ps)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window || !ps)
        return nullptr;
    std::memset(ps, 0, sizeof *ps);
    if (window->nc_dirty) {
        // Cleared before the message, so a frame procedure that itself begins painting does not
        // send it again.
        window->nc_dirty = false;
        plat_window_call(window, PLAT_WM_NCPAINT, 1, 0);
        if (!(window = plat_window_from_handle(hwnd)))
            return nullptr;
    }
    const std::vector<PlatRect> rects = region_rects(&window->update);
    const pixman_box32_t* box = pixman_region32_extents(&window->update);
    ps->paint = rects.empty() ? PlatRect{0, 0, 0, 0} : PlatRect{box->x1, box->y1, box->x2, box->y2};
    const bool erase = window->erase_pending;
    // Validated before any drawing, so whatever the procedure invalidates while it paints stays
    // for the next WM_PAINT. The rectangles, the bounding box and the erase flag must be read
    // above this line, as it wipes them.
    plat_window_validate_all(window);
    PlatHdc hdc = acquire(hwnd, PLAT_DC_HOOK_CLIENT, rects);
    ps->hdc = hdc;
    if (erase) {
        const PlatLresult erased = plat_window_call(window, PLAT_WM_ERASEBKGND, reinterpret_cast<PlatWparam>(hdc), 0);
        // A zero result means the procedure did not erase the background, and the caller is told
        // to do it by a 1 here. Without a pending erase the field keeps its 0.
        ps->erase = erased ? 0 : 1;
    }
    return hdc;
}

// Only gives the device context back; the region was already validated by plat_begin_paint. If the
// window was destroyed during painting, the hook is not called and the answer is still 1.
int32_t plat_end_paint(PlatHwnd hwnd, const PlatPaintStruct* ps)
{
    if (!ps)
        return 0;
    const PlatDcHooks* hooks = plat_dc_hooks();
    if (ps->hdc && hooks && hooks->release_window_dc && plat_window_from_handle(hwnd))
        hooks->release_window_dc(hwnd, ps->hdc);
    return 1;
}

// A null handle skips the window check and goes to the hook as it is; only a non-null handle must
// name a live window.
PlatHdc plat_get_dc(PlatHwnd hwnd)
{
    if (hwnd && !plat_window_checked(hwnd))
        return nullptr;
    return acquire(hwnd, PLAT_DC_HOOK_CLIENT, {});
}

PlatHdc plat_get_window_dc(PlatHwnd hwnd)
{
    if (hwnd && !plat_window_checked(hwnd))
        return nullptr;
    return acquire(hwnd, PLAT_DC_HOOK_WINDOW, {});
}

PlatHdc plat_get_dc_ex(PlatHwnd hwnd, PlatHrgn clip, uint32_t flags)
{
    if (hwnd && !plat_window_checked(hwnd))
        return nullptr;
    std::vector<PlatRect> rects;
    // The clip region counts only together with its flag; otherwise it is ignored.
    if (clip && (flags & PLAT_DCX_INTERSECTRGN)) {
        const PlatDcHooks* hooks = plat_dc_hooks();
        if (hooks && hooks->region_rects) {
            const int count = hooks->region_rects(clip, nullptr, 0);
            if (count > 0) {
                rects.resize(static_cast<size_t>(count));
                hooks->region_rects(clip, rects.data(), count);
            }
        }
    }
    return acquire(hwnd, (flags & PLAT_DCX_WINDOW) ? PLAT_DC_HOOK_WINDOW : PLAT_DC_HOOK_CLIENT, rects);
}

// The window handle is not checked here; the result is whatever the hook answers, or 0 for a null
// context or a missing hook.
int32_t plat_release_dc(PlatHwnd hwnd, PlatHdc hdc)
{
    const PlatDcHooks* hooks = plat_dc_hooks();
    if (!hdc || !hooks || !hooks->release_window_dc)
        return 0;
    return hooks->release_window_dc(hwnd, hdc);
}
