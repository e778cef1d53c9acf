// What the files of the Windows drawing driver share: the handle casts,
// pen and brush selection, the alpha repair of 32-bit contexts, the 32-bit
// bitmap registry, the mask region, the switches, and the layered-window
// redirect and present. Main thread only (the fade thread touches none of it).
#pragma once

#include <cstdint>

#include "platform/display/plat_gdi.h"
#include "platform/display/plat_window.h"
#include "ui/graphics/gfx_context.h"

inline PlatHdc gfx_dc(const ui_gfx* gfx) { return static_cast<PlatHdc>(gfx->native); }
inline PlatHwnd gfx_window(const ui_gfx* gfx) { return static_cast<PlatHwnd>(gfx->window); }
inline PlatHrgn as_region(ui_gfx_region region) { return static_cast<PlatHrgn>(region); }
inline PlatHbitmap as_bitmap(ui_gfx_bitmap bitmap) { return static_cast<PlatHbitmap>(bitmap); }

// ---- Pens and brushes --------------------------------------------------------------
// A pen or brush argument: 1-255 is the alpha form.
inline bool win_gfx_alpha_form(uintptr_t value) { return value >= 1 && value <= 255; }
// The native colour of a colour value; -1 the handle's current text colour.
[[nodiscard]] PlatColorRef win_gfx_native_color(const ui_gfx* gfx, int32_t color);

// Selects the pen (0: the text colour) with the null brush for the scope.
class WinPenScope {
public:
    WinPenScope(const ui_gfx* gfx, ui_gfx_pen pen);
    ~WinPenScope();
    WinPenScope(const WinPenScope&) = delete;
    WinPenScope& operator=(const WinPenScope&) = delete;

private:
    PlatHdc m_dc;
    PlatHgdiobj m_previous_pen;
    PlatHgdiobj m_previous_brush;
    PlatHpen m_made = nullptr;
};

// Selects the brush (0: the text colour) with the null pen for the scope.
class WinBrushScope {
public:
    WinBrushScope(const ui_gfx* gfx, ui_gfx_brush brush);
    ~WinBrushScope();
    WinBrushScope(const WinBrushScope&) = delete;
    WinBrushScope& operator=(const WinBrushScope&) = delete;

private:
    PlatHdc m_dc;
    PlatHgdiobj m_previous_pen;
    PlatHgdiobj m_previous_brush;
    PlatHbrush m_made = nullptr;
};

// ---- Alpha repair ------------------------------------------------------------------------
// Each writes alpha into the covered pixels of a 32-bit context whose
// handle holds a registered 32-bit bitmap; other contexts are left alone.
// The area form: the region (logical coordinates) within the clips.
void win_gfx_repair_region(const ui_gfx* gfx, PlatHrgn area, uint8_t alpha);
// Rectangles {x, y, width, height} through one region.
void win_gfx_repair_rects(const ui_gfx* gfx, const ui_rect* rects, int32_t count, uint8_t alpha);
// The pixels a line steps through (straight lines go as strips).
void win_gfx_repair_line(const ui_gfx* gfx, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t alpha);
// 1 when a repair applies to the context.
[[nodiscard]] bool win_gfx_repairs(const ui_gfx* gfx);

// ---- 32-bit bitmaps ----------------------------------------------------------------------
// A registered top-down 32-bit section, cleared to transparent black.
[[nodiscard]] PlatHbitmap win_gfx_bitmap32_create(PlatHdc dc, int32_t width, int32_t height, uint8_t** pixels,
                                                  int32_t* stride);
// 1 and the bitmap deleted when it was registered; 0 otherwise.
int win_gfx_bitmap32_delete(PlatHbitmap bitmap);
// 1 and its pixels and stride when registered (outs may be null), else 0.
int win_gfx_bitmap32_lookup(PlatHbitmap bitmap, uint8_t** pixels, int32_t* stride);
// The region of the clear bits of a one-bit mask over (0, 0, width,
// height), moved to (x, y); null when the mask cannot be read.
[[nodiscard]] PlatHrgn win_gfx_mask_region(PlatHbitmap mask, int32_t x, int32_t y, int32_t width, int32_t height);

// ---- Switches ------------------------------------------------------------------------------
[[nodiscard]] bool win_gfx_layered_windows_on();
[[nodiscard]] bool win_gfx_opaque_alpha_on();

// ---- Layered windows -----------------------------------------------------------------------
// Opens a window (or paint) context into its top-level window's buffer;
// false when the window is not inside a buffered top-level window.
bool win_gfx_layered_redirect(ui_gfx* gfx, bool paint);
// Shows the buffer behind a redirected context (width or height not
// positive: the top-level's client size); 1 when the context was
// redirected, else 0.
int win_gfx_layered_present(ui_gfx* gfx, int32_t width, int32_t height);
// True once for a context that borrowed the saved context's handle (its
// close neither presents nor releases it).
bool win_gfx_layered_borrowed(const ui_gfx* gfx);
// When native is the handle of the saved layered context, gfx becomes a
// copy of it; else when its bitmap is a 32-bit bitmap the context is set up
// as a child area of the buffer. True when either applied.
bool win_gfx_layered_open_native(ui_gfx* gfx, PlatHwnd window, PlatHdc native);
// Resets the state a window handle keeps (stock objects, modes).
void win_gfx_reset_dc(PlatHdc dc);
// The top-level window of a window: up through the parents while the
// window is a child (child style without popup style).
[[nodiscard]] PlatHwnd win_gfx_top_level(PlatHwnd window);
[[nodiscard]] bool win_gfx_is_child(PlatHwnd window);

// The driver slots kept beside the layered windows.
int win_gfx_set_window_translucency(void* window, int32_t width, int32_t height);
int win_gfx_set_window_alpha(void* window, int32_t alpha);
int win_gfx_fade_window(ui_gfx_bitmap bitmap, const ui_rect* rect, int32_t duration);
// The alpha a fade loses each 25 ms tick.
[[nodiscard]] int32_t win_gfx_fade_step(int32_t duration);
// The window alpha property: -1 reads (255 when absent); else stores.
int32_t win_gfx_window_alpha(PlatHwnd window, int32_t alpha);
// The window buffer: -32768 for a size only reads; else replaces it (the
// common pixels kept), a size not positive drops it. The buffer or null.
PlatHbitmap win_gfx_window_buffer(PlatHwnd window, int32_t width, int32_t height);

// Copies, regions, clipping and the gradient (win_gfx_copy.cpp,
// win_gfx_region.cpp) as the driver table takes them.
int win_gfx_copy_area(ui_gfx* gfx, int32_t x, int32_t y, int32_t width, int32_t height, ui_gfx* source, int32_t sx,
                      int32_t sy, int32_t rop);
int win_gfx_copy_scaled(ui_gfx* gfx, int32_t x, int32_t y, int32_t width, int32_t height, ui_gfx* source,
                        int32_t sx, int32_t sy, int32_t source_width, int32_t source_height, int32_t rop);
int win_gfx_copy_masked(ui_gfx* gfx, int32_t x, int32_t y, int32_t width, int32_t height, ui_gfx* source,
                        int32_t sx, int32_t sy, ui_gfx_bitmap mask, int32_t mask_x, int32_t mask_y, int32_t rop);
int win_gfx_alpha_blend(ui_gfx* gfx, int32_t x, int32_t y, int32_t width, int32_t height, ui_gfx* source,
                        int32_t sx, int32_t sy, int32_t source_width, int32_t source_height, int32_t alpha,
                        int32_t flags);
int win_gfx_fill_gradient(ui_gfx* gfx, const ui_rect* rect, ui_gfx_region clip, int32_t vertical, uint32_t color1,
                          uint32_t color2);
int win_gfx_set_clip_region(ui_gfx* gfx, ui_gfx_region region, int32_t mode);
// The handle's clip in logical coordinates (a new region), or null.
[[nodiscard]] PlatHrgn win_gfx_logical_clip(PlatHdc dc);
// Saves the clip and intersects it with the regions given (either may be
// null) for the scope.
class WinClipScope {
public:
    WinClipScope(ui_gfx* gfx, PlatHrgn first, PlatHrgn second);
    ~WinClipScope();
    WinClipScope(const WinClipScope&) = delete;
    WinClipScope& operator=(const WinClipScope&) = delete;

private:
    PlatHdc m_dc = nullptr;
    PlatHrgn m_saved = nullptr;
    bool m_active = false;
};

// Regions and clipping (win_gfx_region.cpp).
int win_gfx_region_rect(const ui_rect* rect, ui_gfx_region* out);
int win_gfx_region_from_rects(const ui_rect* rects, int32_t count, ui_gfx_region* out);
int win_gfx_region_set_rects(ui_gfx_region region, const ui_rect* rects, int32_t count);
int win_gfx_region_polygon(const ui_point* points, int32_t count, int32_t mode, ui_gfx_region* out);
int win_gfx_region_ellipse(const ui_rect* rect, ui_gfx_region* out);
int win_gfx_region_arc(const ui_gfx_arc* arc, int32_t chord, int32_t direction, ui_gfx_region* out);
int win_gfx_region_box(ui_gfx_region region, ui_rect* out);
int win_gfx_region_rects(ui_gfx_region region, int32_t* count, ui_rect* out);
int win_gfx_region_offset(ui_gfx_region region, int32_t dx, int32_t dy);
int win_gfx_region_combine(ui_gfx_region* destination, ui_gfx_region a, ui_gfx_region b, int32_t mode);
int win_gfx_region_combine_children(ui_gfx_region* destination, ui_gfx_region region, void* window, int32_t mode,
                                    int32_t flag);
int win_gfx_region_touches(ui_gfx_region region, const ui_rect* rect);
int win_gfx_set_clip_rects(ui_gfx* gfx, const ui_rect* rects, int32_t count);
int win_gfx_exclude_clip_rect(ui_gfx* gfx, const ui_rect* rect);
// The rectangles of a region as {x, y, width, height}: the count, with the
// rectangles in a buffer of at least 64 entries or a getmem block that
// *allocated receives (the caller frees it); -1 for no rectangle list.
int32_t win_gfx_read_region(PlatHrgn region, ui_rect* buffer, ui_rect** rects, ui_rect** allocated);

// Drawing (win_gfx_draw.cpp).
int win_gfx_draw_point(ui_gfx* gfx, int32_t color, int32_t x, int32_t y);
int win_gfx_draw_points(ui_gfx* gfx, int32_t color, const ui_point* points, int32_t count);
int win_gfx_draw_line(ui_gfx* gfx, ui_gfx_pen pen, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
int win_gfx_draw_polyline(ui_gfx* gfx, ui_gfx_pen pen, const ui_point* points, int32_t count);
int win_gfx_draw_polygon(ui_gfx* gfx, ui_gfx_pen pen, const ui_point* points, int32_t count);
int win_gfx_fill_polygon(ui_gfx* gfx, ui_gfx_brush brush, const ui_point* points, int32_t count);
int win_gfx_draw_rect(ui_gfx* gfx, ui_gfx_pen pen, const ui_rect* rect);
int win_gfx_draw_rects(ui_gfx* gfx, ui_gfx_pen pen, const ui_rect* rects, int32_t count);
int win_gfx_fill_rect(ui_gfx* gfx, ui_gfx_brush brush, int32_t x, int32_t y, int32_t width, int32_t height);
int win_gfx_fill_rects(ui_gfx* gfx, ui_gfx_brush brush, const ui_rect* rects, int32_t count);
int win_gfx_draw_ellipse(ui_gfx* gfx, ui_gfx_pen pen, const ui_rect* rect);
int win_gfx_draw_ellipses(ui_gfx* gfx, ui_gfx_pen pen, const ui_rect* rects, int32_t count);
int win_gfx_fill_ellipse(ui_gfx* gfx, ui_gfx_brush brush, const ui_rect* rect);
int win_gfx_fill_ellipses(ui_gfx* gfx, ui_gfx_brush brush, const ui_rect* rects, int32_t count);
int win_gfx_draw_arcs(ui_gfx* gfx, ui_gfx_pen pen, const ui_gfx_arc* arcs, int32_t count);
int win_gfx_fill_arcs(ui_gfx* gfx, ui_gfx_brush brush, const ui_gfx_arc* arcs, int32_t count);
int win_gfx_draw_frame(ui_gfx* gfx, ui_gfx_pen pen, const ui_rect* rect, int32_t thickness);
int win_gfx_draw_focus_rect(ui_gfx* gfx, const ui_rect* rect);
int win_gfx_fill_region(ui_gfx* gfx, ui_gfx_brush brush, ui_gfx_region region);
int win_gfx_invert_rect(ui_gfx* gfx, const ui_rect* rect);
int win_gfx_invert_region(ui_gfx* gfx, ui_gfx_region region);
