// This module implements AnimateWindow over a compositing manager: a blend
// steps the top-level's _NET_WM_WINDOW_OPACITY (times its layered alpha)
// from clear to opaque or back; a roll clips the X window to a growing or
// shrinking part of its rectangle (XShape, within its own region), and a
// slide also moves the X window so that its contents come in or go out
// across that edge. The window's place and state are the layer's all along:
// only the X window moves, and it is put back at the end. The animation runs
// on the calling thread for the time given, as on Windows. Without a
// compositor (or an X window, or a time) the window is shown or hidden at
// once.
#include "platform/display/internal/plat_window_internal.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "platform/plat_lasterror.h"

#include <X11/extensions/shape.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t AW_EDGES = PLAT_AW_HOR_POSITIVE | PLAT_AW_HOR_NEGATIVE | PLAT_AW_VER_POSITIVE | PLAT_AW_VER_NEGATIVE;
constexpr uint32_t AW_DIRECTIONS = AW_EDGES | PLAT_AW_CENTER;
constexpr auto FRAME = std::chrono::milliseconds(10);

// The part of the window's rectangle (window coordinates) shown at a
// fraction of the way in, and where its contents sit then (a slide's
// offset), for the directions of a show. A hide runs a show backwards with
// the horizontal and vertical senses swapped, so that the window leaves the
// way the flags name.
struct Frame {
    PlatRect shown;
    int32_t dx = 0;
    int32_t dy = 0;
};

Frame frame_at(uint32_t flags, int32_t width, int32_t height, double fraction)
{
    const auto part = [fraction](int32_t extent) { return static_cast<int32_t>(extent * fraction + 0.5); };
    Frame frame{{0, 0, width, height}};
    if (flags & PLAT_AW_CENTER) {
        const int32_t w = part(width), h = part(height);
        frame.shown = {(width - w) / 2, (height - h) / 2, (width - w) / 2 + w, (height - h) / 2 + h};
        return frame;
    }
    const bool slide = (flags & PLAT_AW_SLIDE) != 0;
    if (flags & PLAT_AW_HOR_POSITIVE) {
        frame.shown.right = part(width);
        frame.dx = slide ? frame.shown.right - width : 0;
    } else if (flags & PLAT_AW_HOR_NEGATIVE) {
        frame.shown.left = width - part(width);
        frame.dx = slide ? frame.shown.left : 0;
    }
    if (flags & PLAT_AW_VER_POSITIVE) {
        frame.shown.bottom = part(height);
        frame.dy = slide ? frame.shown.bottom - height : 0;
    } else if (flags & PLAT_AW_VER_NEGATIVE) {
        frame.shown.top = height - part(height);
        frame.dy = slide ? frame.shown.top : 0;
    }
    return frame;
}

uint32_t reversed(uint32_t flags)
{
    uint32_t out = flags & ~AW_EDGES;
    if (flags & PLAT_AW_HOR_POSITIVE)
        out |= PLAT_AW_HOR_NEGATIVE;
    if (flags & PLAT_AW_HOR_NEGATIVE)
        out |= PLAT_AW_HOR_POSITIVE;
    if (flags & PLAT_AW_VER_POSITIVE)
        out |= PLAT_AW_VER_NEGATIVE;
    if (flags & PLAT_AW_VER_NEGATIVE)
        out |= PLAT_AW_VER_POSITIVE;
    return out;
}

// The X window's position in its parent for the window's place plus an offset.
void x_place(PlatWindow* window, int32_t dx, int32_t dy)
{
    int32_t x = window->window_rect.left + dx, y = window->window_rect.top + dy;
    if (PlatWindow* parent = window->parent ? plat_window_from_handle(window->parent) : nullptr) {
        x += parent->client_in_window.left;
        y += parent->client_in_window.top;
    }
    XMoveWindow(window->queue->display, window->xid, x, y);
}

// Clips the X window to the frame's part of its own shape (its region,
// colour-key shape or whole rectangle), in X window coordinates.
void x_clip(PlatWindow* window, const Frame& frame)
{
    const int32_t width = window->window_rect.right - window->window_rect.left;
    const int32_t height = window->window_rect.bottom - window->window_rect.top;
    const std::vector<PlatRect> own = window->shaped       ? window->shape
                                      : window->key_shaped ? window->key_shape
                                                           : std::vector<PlatRect>{{0, 0, width, height}};
    std::vector<XRectangle> rects;
    for (const PlatRect& r : own) {
        const int32_t left = std::max(r.left, frame.shown.left) - frame.dx;
        const int32_t top = std::max(r.top, frame.shown.top) - frame.dy;
        const int32_t right = std::min(r.right, frame.shown.right) - frame.dx;
        const int32_t bottom = std::min(r.bottom, frame.shown.bottom) - frame.dy;
        if (right > left && bottom > top)
            rects.push_back(XRectangle{static_cast<short>(left), static_cast<short>(top),
                                       static_cast<unsigned short>(right - left),
                                       static_cast<unsigned short>(bottom - top)});
    }
    XShapeCombineRectangles(window->queue->display, window->xid, ShapeBounding, 0, 0, rects.data(),
                            static_cast<int>(rects.size()), ShapeSet, Unsorted);
}

void show_frame(PlatWindow* window, uint32_t flags, double fraction)
{
    if (flags & PLAT_AW_BLEND) {
        window->blend_alpha = static_cast<uint8_t>(255 * fraction + 0.5);
        plat_x_set_opacity(window);
    } else {
        const Frame frame = frame_at(flags, window->window_rect.right - window->window_rect.left,
                                     window->window_rect.bottom - window->window_rect.top, fraction);
        x_clip(window, frame);
        x_place(window, frame.dx, frame.dy);
    }
    XSync(window->queue->display, False);
}

// Back to the window's own opacity, shape and place.
void end_frames(PlatWindow* window, uint32_t flags)
{
    if (flags & PLAT_AW_BLEND) {
        window->blending = false;
        plat_x_set_opacity(window);
    } else {
        plat_x_set_shape(window);
        plat_x_configure(window);
    }
    XSync(window->queue->display, False);
}

// Shows the frames from the first fraction to the last over the time; the
// window may go away meanwhile (a procedure run by the show), and then the
// frames stop.
void run_frames(PlatHwnd hwnd, uint32_t flags, uint32_t time, bool in)
{
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        PlatWindow* window = plat_window_from_handle(hwnd);
        if (!window)
            return;
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        const double done = std::min(1.0, static_cast<double>(elapsed) / time);
        show_frame(window, flags, in ? done : 1.0 - done);
        if (done >= 1.0)
            return;
        std::this_thread::sleep_for(FRAME); // the animation's own pace, as AnimateWindow blocks for its time
    }
}

} // namespace

int32_t plat_animate_window(PlatHwnd hwnd, uint32_t time, uint32_t flags)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window)
        return 0;
    if (window->queue != plat_queue_current()) {
        plat_set_last_error(PLAT_ERROR_WINDOW_OF_OTHER_THREAD);
        return 0;
    }
    const bool hide = (flags & PLAT_AW_HIDE) != 0;
    if (window->visible != hide)
        return 0; // shown already, or hidden already
    if (((flags & PLAT_AW_BLEND) == 0 && (flags & AW_DIRECTIONS) == 0) || ((flags & PLAT_AW_BLEND) && window->parent)) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int32_t show_command = (flags & PLAT_AW_ACTIVATE) ? PLAT_SW_SHOW : PLAT_SW_SHOWNA;
    if (!window->xid || time == 0 || !plat_has_compositor()) {
        plat_show_window(hwnd, hide ? PLAT_SW_HIDE : show_command);
        return 1;
    }
    const uint32_t motion = hide ? reversed(flags) : flags;
    if (flags & PLAT_AW_BLEND)
        window->blending = true;
    if (!hide) {
        // The first frame is set before the window is mapped, and its
        // contents painted before the others show them.
        show_frame(window, motion, 0.0);
        plat_show_window(hwnd, show_command);
        plat_update_window(hwnd);
    }
    run_frames(hwnd, motion, time, !hide);
    if (hide)
        plat_show_window(hwnd, PLAT_SW_HIDE);
    if ((window = plat_window_from_handle(hwnd)))
        end_frames(window, motion);
    return 1;
}
