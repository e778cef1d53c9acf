// The seam between the window layer and the drawing layer. The window layer
// owns windows, update regions and the BeginPaint/EndPaint bookkeeping; the
// drawing layer owns device contexts and each window's back buffer. The
// drawing layer fills this table once (plat_set_dc_hooks); until it does,
// window device contexts are null and painting still validates. Every slot
// runs on the thread that owns the window.
#pragma once

#include "platform/display/plat_gdi.h"
#include "platform/display/plat_wintypes.h"

#include <X11/Xlib.h>
#include <cstdint>

// What a window device context covers.
constexpr uint32_t PLAT_DC_HOOK_CLIENT = 0x0;  // the client area, origin at its top-left
constexpr uint32_t PLAT_DC_HOOK_WINDOW = 0x1;  // the whole window, origin at the window's top-left

struct PlatDcHooks {
    uint32_t size;  // sizeof(PlatDcHooks) as the filler knew it; slots past it are taken as absent

    // A device context on hwnd's back buffer. clip (window-layer rectangles in
    // the coordinates the flags name, count of them) limits drawing; a count
    // of 0 with a null clip means the whole area. Null when it cannot make one.
    PlatHdc (*acquire_window_dc)(PlatHwnd hwnd, uint32_t flags, const PlatRect* clip, int clip_count);
    // Gives back a context from acquire_window_dc; what was drawn is shown on
    // screen. 1 when released, 0 when hdc is not one of hwnd's.
    int (*release_window_dc)(PlatHwnd hwnd, PlatHdc hdc);
    // Shows the back buffer's part of area (window coordinates) again after
    // an Expose. 0 when the buffer held all of it, -1 when the window must
    // repaint it (the layer then invalidates area).
    int (*present)(PlatHwnd hwnd, const PlatRect* area);
    // The window's size changed (window coordinates, non-client included).
    void (*window_resized)(PlatHwnd hwnd, int32_t width, int32_t height);
    // The window is going away: drop its buffer. Runs before its X window goes.
    void (*window_destroyed)(PlatHwnd hwnd);
    // Fills rect with brush on hdc (the default background erase). A brush
    // value 1..31 is a system colour index + 1, as window classes give it.
    // 1 when filled.
    int (*fill_rect)(PlatHdc hdc, const PlatRect* rect, PlatHbrush brush);
    // Region objects are the drawing layer's. region_rects writes up to
    // capacity of region's rectangles (y-x banded) to rects and answers how
    // many it has in all (-1 for a handle that is no region);
    // region_set_rects makes region exactly the union of the count rects
    // (1 done, 0 not a region); delete_region frees a region the window layer
    // took over (SetWindowRgn).
    int (*region_rects)(PlatHrgn region, PlatRect* rects, int capacity);
    int (*region_set_rects)(PlatHrgn region, const PlatRect* rects, int count);
    void (*delete_region)(PlatHrgn region);
    // UpdateLayeredWindow's content: copies size pixels of source from
    // source_origin into hwnd's buffer at 0,0 (blend and key as given, flags
    // ULW_*) and shows them. 1 when done, 0 when source is no context.
    int (*update_layered)(PlatHwnd hwnd, PlatHdc source, const PlatPoint* source_origin, const PlatSize* size,
                          PlatColorRef key, const PlatBlendFunction* blend, uint32_t flags);
    // The part of hwnd's buffer whose colour differs from key (a layered
    // window's colour key), as y-x banded rectangles in window coordinates:
    // writes up to capacity of them to rects and answers how many there are
    // in all; -1 when the window has no buffer.
    int (*key_shape)(PlatHwnd hwnd, PlatColorRef key, PlatRect* rects, int capacity);
};

// Installs the table (the caller keeps it alive; null removes it).
void plat_set_dc_hooks(const PlatDcHooks* hooks);
// The installed table, or null.
[[nodiscard]] const PlatDcHooks* plat_dc_hooks();

// What the drawing layer needs to know of a window's X side. Null or 0
// for a stale handle or a window without an X window.
[[nodiscard]] Display* plat_window_x_display(PlatHwnd hwnd);
[[nodiscard]] ::Window plat_window_x_window(PlatHwnd hwnd);
[[nodiscard]] Visual* plat_window_x_visual(PlatHwnd hwnd);
[[nodiscard]] int plat_window_x_depth(PlatHwnd hwnd);
// The client area's place in window coordinates (left, top) and its size.
[[nodiscard]] int plat_window_client_box(PlatHwnd hwnd, PlatRect* client_in_window);
