// Graphics contexts and the drawing driver table. A context is a plain
// record the caller owns (usually on the stack) and may copy by value; every
// operation checks its arguments and calls one slot of the driver row of the
// current display kind. Regions, bitmaps, pens and brushes are the driver's
// opaque handles, made and deleted only here. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/kernel/krn_class.h"

using ui_gfx_region = void*;
using ui_gfx_bitmap = void*;
// A pen or brush argument: 0 draws in the foreground colour, 1-255 only sets
// the alpha of the covered pixels of a 32-bit context, anything else is a
// handle made by _ui_gfx_pen_create or _ui_gfx_brush_create.
using ui_gfx_pen = uintptr_t;
using ui_gfx_brush = uintptr_t;

struct ui_gfx {
    void* native;                // the platform drawing handle; null draws nothing
    void* window;                // the native window drawn on
    void* view;                  // the windowless view the context was opened for
    void* paint;                 // the paint record while a paint context is open
    ui_gfx_bitmap bitmap;        // selected into a memory or off-screen context
    ui_gfx_region clip;          // own clip region, owned, deleted at close
    void* target;                // double-buffered: the target's drawing handle
    ui_gfx_bitmap target_bitmap; // double-buffered: the target's bitmap
    uint32_t target_depth;       // double-buffered: the target's depth
    int32_t origin_x;            // the negated origin last set
    int32_t origin_y;
    int32_t x;                   // bounds; a width or height below 1 is not known yet
    int32_t y;
    int32_t width;
    int32_t height;
    uint32_t depth;              // 1, 8, 16, 24 or 32 (32 carries alpha)
    double factor_x;             // 1.0 at open, carried by copies
    double factor_y;
    uint32_t flags;              // UI_GFX_* below
};

enum : uint32_t {
    UI_GFX_CLIP_SIBLINGS = 0x1,
    UI_GFX_OWNS_BITMAP = 0x2,
    UI_GFX_NOT_OPAQUE = 0x4,
    UI_GFX_PIE_ARCS = 0x200,
    UI_GFX_OWN_CLIP_SELECTED = 0x800,
    UI_GFX_OPENED_TARGET = 0x1000,
    UI_GFX_PASS_THROUGH = 0x2000,
    UI_GFX_TRANSITION_SHIFT = 16, // bits 16-23: the view transition record
    UI_GFX_TRANSITION_MASK = 0x00FF0000,
};

// The bounding rectangle of an ellipse and the two points where an arc
// starts and ends.
struct ui_gfx_arc {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t x1;
    int32_t y1;
    int32_t x2;
    int32_t y2;
};

// Codes. Raster operations of copies and drawing modes: 0 copy, 1 invert
// (inverted copy), 2 and, 3 or, 4 exclusive or; region combine modes: 0
// copy, 1 difference, 2 intersection, 3 union, 4 exclusive or; polygon fill
// 1 alternate, else winding; arc fill 0 pies, else chords; arc direction 0
// clockwise; pen style 1 alternate pixels, 2 dotted, else solid; brush
// pattern 1-3 the pattern brushes, else solid.
enum : int32_t {
    UI_GFX_ROP_COPY = 0,
    UI_GFX_ROP_INVERT = 1,
    UI_GFX_ROP_AND = 2,
    UI_GFX_ROP_OR = 3,
    UI_GFX_ROP_XOR = 4,
};
enum : int32_t {
    UI_GFX_RGN_COPY = 0,
    UI_GFX_RGN_DIFF = 1,
    UI_GFX_RGN_AND = 2,
    UI_GFX_RGN_OR = 3,
    UI_GFX_RGN_XOR = 4,
};

// ---- The driver table -----------------------------------------------------------
// One row of 72 slots per display kind 0-3; the slot list names each slot's
// index, member and signature once. A slot answers -1 when it fails. The
// last slot makes one region of many rectangles at once, which the view
// painter needs where a union per rectangle would cost the most.
#define UI_GFX_DRIVER_SLOTS(X)                                                                                     \
    X(0, open_window, int(void* window, ui_gfx* gfx))                                                              \
    X(1, close_window, int(ui_gfx* gfx))                                                                           \
    X(2, open_native, int(void* window, void* native, ui_gfx* gfx))                                                \
    X(3, open_memory, int(ui_gfx* gfx, ui_gfx_bitmap bitmap, int32_t flag, ui_gfx* out))                           \
    X(4, open_offscreen, int(ui_gfx* gfx, int32_t width, int32_t height, ui_gfx* out))                             \
    X(5, close_memory, int(ui_gfx* gfx, int32_t flag))                                                             \
    X(6, begin_paint, int(void* window, void* paint, ui_gfx* gfx))                                                 \
    X(7, end_paint, int(void* window, void* paint, ui_gfx* gfx))                                                   \
    X(8, client_size, int(void* window, ui_rect* out))                                                             \
    X(9, detach_bitmap, int(ui_gfx* gfx, ui_gfx_bitmap* out))                                                      \
    X(10, set_origin, int(ui_gfx* gfx, int32_t x, int32_t y))                                                      \
    X(11, copy_area, int(ui_gfx* gfx, int32_t x, int32_t y, int32_t width, int32_t height, ui_gfx* source,        \
                         int32_t sx, int32_t sy, int32_t rop))                                                     \
    X(12, copy_scaled, int(ui_gfx* gfx, int32_t x, int32_t y, int32_t width, int32_t height, ui_gfx* source,      \
                           int32_t sx, int32_t sy, int32_t source_width, int32_t source_height, int32_t rop))      \
    X(13, copy_masked, int(ui_gfx* gfx, int32_t x, int32_t y, int32_t width, int32_t height, ui_gfx* source,      \
                           int32_t sx, int32_t sy, ui_gfx_bitmap mask, int32_t mask_x, int32_t mask_y,             \
                           int32_t rop))                                                                           \
    X(14, alpha_blend, int(ui_gfx* gfx, int32_t x, int32_t y, int32_t width, int32_t height, ui_gfx* source,      \
                           int32_t sx, int32_t sy, int32_t source_width, int32_t source_height, int32_t alpha,     \
                           int32_t flags))                                                                         \
    X(15, region_rect, int(const ui_rect* rect, ui_gfx_region* out))                                               \
    X(16, region_polygon, int(const ui_point* points, int32_t count, int32_t mode, ui_gfx_region* out))            \
    X(17, region_ellipse, int(const ui_rect* rect, ui_gfx_region* out))                                            \
    X(18, region_arc, int(const ui_gfx_arc* arc, int32_t chord, int32_t direction, ui_gfx_region* out))            \
    X(19, region_delete, int(ui_gfx_region* region))                                                               \
    X(20, region_box, int(ui_gfx_region region, ui_rect* out))                                                     \
    X(21, region_rects, int(ui_gfx_region region, int32_t* count, ui_rect* out))                                   \
    X(22, region_offset, int(ui_gfx_region region, int32_t dx, int32_t dy))                                        \
    X(23, region_combine, int(ui_gfx_region* destination, ui_gfx_region a, ui_gfx_region b, int32_t mode))         \
    X(24, region_combine_children, int(ui_gfx_region* destination, ui_gfx_region region, void* window,            \
                                       int32_t mode, int32_t flag))                                                \
    X(25, region_touches, int(ui_gfx_region region, const ui_rect* rect))                                          \
    X(26, set_clip_rects, int(ui_gfx* gfx, const ui_rect* rects, int32_t count))                                   \
    X(27, set_clip_region, int(ui_gfx* gfx, ui_gfx_region region, int32_t mode))                                   \
    X(28, exclude_clip_rect, int(ui_gfx* gfx, const ui_rect* rect))                                                \
    X(29, bitmap_create, int(ui_gfx* gfx, int32_t width, int32_t height, ui_gfx_bitmap* out))                      \
    X(30, bitmap_delete, int(ui_gfx_bitmap* bitmap))                                                               \
    X(31, brush_create, int(ui_gfx* gfx, int32_t color, int32_t pattern, ui_gfx_brush* out))                       \
    X(32, brush_delete, int(ui_gfx_brush* brush))                                                                  \
    X(33, pen_create, int(ui_gfx* gfx, int32_t color, int32_t style, int32_t width, ui_gfx_pen* out))              \
    X(34, pen_delete, int(ui_gfx_pen* pen))                                                                        \
    X(35, set_depth, int(ui_gfx* gfx, uint32_t depth))                                                             \
    X(36, set_fg_color, int(ui_gfx* gfx, int32_t color))                                                           \
    X(37, set_native_fg_color, int(ui_gfx* gfx, int32_t native))                                                   \
    X(38, get_native_fg_color, int(ui_gfx* gfx))                                                                   \
    X(39, set_bg_color, int(ui_gfx* gfx, int32_t color))                                                           \
    X(40, set_native_bg_color, int(ui_gfx* gfx, int32_t native))                                                   \
    X(41, get_native_bg_color, int(ui_gfx* gfx))                                                                   \
    X(42, set_drawing_mode, int(ui_gfx* gfx, int32_t mode))                                                        \
    X(43, set_polygon_fill_mode, int(ui_gfx* gfx, int32_t mode))                                                   \
    X(44, set_arc_fill_mode, int(ui_gfx* gfx, int32_t mode))                                                       \
    X(45, set_arc_direction, int(ui_gfx* gfx, int32_t direction))                                                  \
    X(46, draw_point, int(ui_gfx* gfx, int32_t color, int32_t x, int32_t y))                                       \
    X(47, draw_points, int(ui_gfx* gfx, int32_t color, const ui_point* points, int32_t count))                     \
    X(48, draw_line, int(ui_gfx* gfx, ui_gfx_pen pen, int32_t x1, int32_t y1, int32_t x2, int32_t y2))             \
    X(49, draw_polyline, int(ui_gfx* gfx, ui_gfx_pen pen, const ui_point* points, int32_t count))                  \
    X(50, draw_polygon, int(ui_gfx* gfx, ui_gfx_pen pen, const ui_point* points, int32_t count))                   \
    X(51, fill_polygon, int(ui_gfx* gfx, ui_gfx_brush brush, const ui_point* points, int32_t count))               \
    X(52, draw_rect, int(ui_gfx* gfx, ui_gfx_pen pen, const ui_rect* rect))                                        \
    X(53, draw_rects, int(ui_gfx* gfx, ui_gfx_pen pen, const ui_rect* rects, int32_t count))                       \
    X(54, fill_rect, int(ui_gfx* gfx, ui_gfx_brush brush, int32_t x, int32_t y, int32_t width, int32_t height))    \
    X(55, fill_rects, int(ui_gfx* gfx, ui_gfx_brush brush, const ui_rect* rects, int32_t count))                   \
    X(56, draw_ellipse, int(ui_gfx* gfx, ui_gfx_pen pen, const ui_rect* rect))                                     \
    X(57, draw_ellipses, int(ui_gfx* gfx, ui_gfx_pen pen, const ui_rect* rects, int32_t count))                    \
    X(58, fill_ellipse, int(ui_gfx* gfx, ui_gfx_brush brush, const ui_rect* rect))                                 \
    X(59, fill_ellipses, int(ui_gfx* gfx, ui_gfx_brush brush, const ui_rect* rects, int32_t count))                \
    X(60, draw_arcs, int(ui_gfx* gfx, ui_gfx_pen pen, const ui_gfx_arc* arcs, int32_t count))                      \
    X(61, fill_arcs, int(ui_gfx* gfx, ui_gfx_brush brush, const ui_gfx_arc* arcs, int32_t count))                  \
    X(62, draw_frame, int(ui_gfx* gfx, ui_gfx_pen pen, const ui_rect* rect, int32_t thickness))                    \
    X(63, draw_focus_rect, int(ui_gfx* gfx, const ui_rect* rect))                                                  \
    X(64, fill_region, int(ui_gfx* gfx, ui_gfx_brush brush, ui_gfx_region region))                                 \
    X(65, invert_rect, int(ui_gfx* gfx, const ui_rect* rect))                                                      \
    X(66, invert_region, int(ui_gfx* gfx, ui_gfx_region region))                                                   \
    X(67, fill_gradient, int(ui_gfx* gfx, const ui_rect* rect, ui_gfx_region clip, int32_t vertical,              \
                             uint32_t color1, uint32_t color2))                                                    \
    X(68, set_window_translucency, int(void* window, int32_t width, int32_t height))                               \
    X(69, set_window_alpha, int(void* window, int32_t alpha))                                                      \
    X(70, fade_window, int(ui_gfx_bitmap bitmap, const ui_rect* rect, int32_t duration))                           \
    X(71, region_from_rects, int(const ui_rect* rects, int32_t count, ui_gfx_region* out))                         \
    X(72, region_set_rects, int(ui_gfx_region region, const ui_rect* rects, int32_t count))

template <typename Fn>
using ui_gfx_slot = Fn*;

struct ui_gfx_driver {
#define UI_GFX_DRIVER_MEMBER(index, name, type) ui_gfx_slot<type> name;
    UI_GFX_DRIVER_SLOTS(UI_GFX_DRIVER_MEMBER)
#undef UI_GFX_DRIVER_MEMBER
};

inline constexpr int32_t UI_GFX_DRIVER_SLOT_COUNT = 73;
inline constexpr int32_t UI_GFX_DRIVER_ROWS = 4;

// The row of a display kind 0-3 (any other kind gets the refusing row).
[[nodiscard]] const ui_gfx_driver* _ui_gfx_driver(int32_t display_kind);
// The row every slot of which answers -1: display kinds 0, 1 and 3.
[[nodiscard]] const ui_gfx_driver* _ui_gfx_refusing_driver();
// The Windows row (display kind 2), over the platform's drawing layer.
[[nodiscard]] const ui_gfx_driver* _uint_gfx_driver();

// ---- Opening and closing ----------------------------------------------------------
// Each open resets the out context first (all zero, factors 1.0).
void _ui_gfx_reset(ui_gfx* gfx);
int _ui_gfx_open_window(void* window, int32_t clip_siblings, ui_gfx* gfx);
int _ui_gfx_open_native(void* window, void* native, ui_gfx* gfx);
void _ui_gfx_begin_paint(void* window, void* paint, ui_gfx* gfx);
void _ui_gfx_end_paint(void* window, void* paint, ui_gfx* gfx);
// A memory context on bitmap, a copy of gfx that does not own the bitmap;
// -1 when gfx has no native handle.
int _ui_gfx_open_memory(ui_gfx* gfx, ui_gfx_bitmap bitmap, ui_gfx* out);
// A context owning a new bitmap of the size, compatible with gfx, clipped to
// its bounds; without a native handle a pass-through copy and -1.
int _ui_gfx_open_offscreen(ui_gfx* gfx, int32_t width, int32_t height, ui_gfx* out);
// Drawing that reaches window (or target) without flicker; see the close.
int _ui_gfx_open_double_buffered(void* window, ui_gfx* target, ui_gfx* out);
int _ui_gfx_close_memory(ui_gfx* gfx);
// Window and double-buffered contexts; -1 for none, 0 for a context
// without native handle or a pass-through copy.
int _ui_gfx_close(ui_gfx* gfx);
// The context's bitmap, no longer deleted at close; none when refused.
[[nodiscard]] ui_gfx_bitmap _ui_gfx_detach_bitmap(ui_gfx* gfx);
int _ui_gfx_get_bounds(ui_gfx* gfx, ui_rect* out);
int _ui_gfx_set_origin(ui_gfx* gfx, int32_t x, int32_t y);
int _ui_gfx_set_depth(ui_gfx* gfx, uint32_t depth);
// 1 when the context draws (it has a native handle).
[[nodiscard]] int _ui_gfx_is_drawable(const ui_gfx* gfx);

// ---- Copies -------------------------------------------------------------------------
int _ui_gfx_copy_area(ui_gfx* gfx, int32_t x, int32_t y, int32_t width, int32_t height, ui_gfx* source,
                      int32_t sx, int32_t sy, int32_t rop);
int _ui_gfx_copy_area_masked(ui_gfx* gfx, int32_t x, int32_t y, int32_t width, int32_t height, ui_gfx* source,
                             int32_t sx, int32_t sy, ui_gfx_bitmap mask, int32_t mask_x, int32_t mask_y,
                             int32_t rop);
// Flags 0: the source's own per-pixel alpha counts; nonzero: the constant alone.
int _ui_gfx_alpha_blend(ui_gfx* gfx, int32_t x, int32_t y, int32_t width, int32_t height, ui_gfx* source,
                        int32_t sx, int32_t sy, int32_t source_width, int32_t source_height, int32_t alpha,
                        int32_t flags);

// ---- Regions ------------------------------------------------------------------------
[[nodiscard]] ui_gfx_region _ui_gfx_region_create_rect(const ui_rect* rect);
[[nodiscard]] ui_gfx_region _ui_gfx_region_create_polygon(const ui_point* points, int32_t count, int32_t mode);
[[nodiscard]] ui_gfx_region _ui_gfx_region_create_ellipse(const ui_rect* rect);
[[nodiscard]] ui_gfx_region _ui_gfx_region_create_arc(const ui_gfx_arc* arc, int32_t chord, int32_t direction);
// A new region, the union of count rectangles in any order (those without
// area add nothing; none: an empty region); null on failure. One pass,
// where a union per rectangle costs a pass over the growing region each.
[[nodiscard]] ui_gfx_region _ui_gfx_region_create_rects(const ui_rect* rects, int32_t count);
// Makes region what _ui_gfx_region_create_rects makes of the rectangles,
// so that a region kept from use to use serves again; -1 for no live
// region or bad rectangles.
int _ui_gfx_region_set_rects(ui_gfx_region region, const ui_rect* rects, int32_t count);
// A new region equal to region; an empty one for none.
[[nodiscard]] ui_gfx_region _ui_gfx_region_copy(ui_gfx_region region);
int _ui_gfx_region_delete(ui_gfx_region* region);
int _ui_gfx_region_get_box(ui_gfx_region region, ui_rect* out);
// The number of rectangles (out filled when given), -1 on failure.
int32_t _ui_gfx_region_get_rects(ui_gfx_region region, ui_rect* out);
int _ui_gfx_region_offset(ui_gfx_region region, int32_t dx, int32_t dy);
int _ui_gfx_region_combine(ui_gfx_region* destination, ui_gfx_region a, ui_gfx_region b, int32_t mode);
int _ui_gfx_region_combine_rect(ui_gfx_region* region, const ui_rect* rect, int32_t mode);
int _ui_gfx_region_combine_child_windows(ui_gfx_region* destination, ui_gfx_region region, void* window,
                                         int32_t mode, int32_t flag);
[[nodiscard]] int _ui_gfx_region_intersects_rect(ui_gfx_region region, const ui_rect* rect);

// ---- Clipping -----------------------------------------------------------------------
// At most 8 rectangles; a count of 0 removes clipping.
int _ui_gfx_set_clip_rects(ui_gfx* gfx, const ui_rect* rects, int32_t count);
int _ui_gfx_set_clip_region(ui_gfx* gfx, ui_gfx_region region, int32_t mode);
int _ui_gfx_exclude_clip_rect(ui_gfx* gfx, const ui_rect* rect);

// ---- Drawing objects ------------------------------------------------------------------
[[nodiscard]] ui_gfx_bitmap _ui_gfx_bitmap_create(ui_gfx* gfx, int32_t width, int32_t height);
int _ui_gfx_bitmap_delete(ui_gfx_bitmap* bitmap);
[[nodiscard]] ui_gfx_brush _ui_gfx_brush_create(ui_gfx* gfx, int32_t color, int32_t pattern);
int _ui_gfx_brush_delete(ui_gfx_brush* brush);
[[nodiscard]] ui_gfx_pen _ui_gfx_pen_create(ui_gfx* gfx, int32_t color, int32_t style, int32_t width);
int _ui_gfx_pen_delete(ui_gfx_pen* pen);

// ---- Context state (refused: -1, the getters 0) -----------------------------------
int _ui_gfx_set_fg_color(ui_gfx* gfx, int32_t color);
int _ui_gfx_set_native_fg_color(ui_gfx* gfx, int32_t native);
[[nodiscard]] int32_t _ui_gfx_get_native_fg_color(ui_gfx* gfx);
int _ui_gfx_set_bg_color(ui_gfx* gfx, int32_t color);
int _ui_gfx_set_native_bg_color(ui_gfx* gfx, int32_t native);
[[nodiscard]] int32_t _ui_gfx_get_native_bg_color(ui_gfx* gfx);
int _ui_gfx_set_drawing_mode(ui_gfx* gfx, int32_t mode);
int _ui_gfx_set_polygon_fill_mode(ui_gfx* gfx, int32_t mode);
int _ui_gfx_set_arc_fill_mode(ui_gfx* gfx, int32_t mode);
int _ui_gfx_set_arc_direction(ui_gfx* gfx, int32_t direction);

// ---- Drawing (refused: -1, unless stated) -------------------------------------------
int _ui_gfx_draw_points(ui_gfx* gfx, int32_t color, const ui_point* points, int32_t count);
int _ui_gfx_draw_line(ui_gfx* gfx, ui_gfx_pen pen, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
int _ui_gfx_draw_polyline(ui_gfx* gfx, ui_gfx_pen pen, const ui_point* points, int32_t count);
int _ui_gfx_draw_polygon(ui_gfx* gfx, ui_gfx_pen pen, const ui_point* points, int32_t count);
int _ui_gfx_fill_polygon(ui_gfx* gfx, ui_gfx_brush brush, const ui_point* points, int32_t count);
int _ui_gfx_draw_rects(ui_gfx* gfx, ui_gfx_pen pen, const ui_rect* rects, int32_t count);
// Refused with 0, also for a width or height that is not positive.
int _ui_gfx_fill_rect(ui_gfx* gfx, ui_gfx_brush brush, int32_t x, int32_t y, int32_t width, int32_t height);
int _ui_gfx_fill_rects(ui_gfx* gfx, ui_gfx_brush brush, const ui_rect* rects, int32_t count);
int _ui_gfx_draw_ellipses(ui_gfx* gfx, ui_gfx_pen pen, const ui_rect* rects, int32_t count);
int _ui_gfx_fill_ellipses(ui_gfx* gfx, ui_gfx_brush brush, const ui_rect* rects, int32_t count);
int _ui_gfx_draw_arcs(ui_gfx* gfx, ui_gfx_pen pen, const ui_gfx_arc* arcs, int32_t count);
int _ui_gfx_fill_arcs(ui_gfx* gfx, ui_gfx_brush brush, const ui_gfx_arc* arcs, int32_t count);
// Refused with 0, also for a width or height that is not positive.
int _ui_gfx_draw_focus_rect(ui_gfx* gfx, const ui_rect* rect);
int _ui_gfx_fill_region(ui_gfx* gfx, ui_gfx_brush brush, ui_gfx_region region);
// Refused with 0, also for a width or height that is not positive.
int _ui_gfx_invert_rect(ui_gfx* gfx, const ui_rect* rect);
int _ui_gfx_invert_region(ui_gfx* gfx, ui_gfx_region region);
// From colour 1 to colour 2, top to bottom when vertical, else left to right.
int _ui_gfx_fill_gradient(ui_gfx* gfx, const ui_rect* rect, ui_gfx_region clip, int32_t vertical, int32_t color1,
                          int32_t color2);
// The wavy underline of misspelled words along the top row of rect (drawn
// over y - 4 to y); refused with 0.
int _ui_gfx_draw_squiggle(ui_gfx* gfx, const ui_rect* rect, int32_t color);
// The name of the squiggle's image in the image store.
inline constexpr const char* UI_SQUIGGLE_IMAGE = "UI Squiggle Image";

// ---- Windows ------------------------------------------------------------------------
// Width or height 0 turns per-pixel translucency off.
int _ui_gfx_set_window_translucency(void* window, int32_t width, int32_t height);
int _ui_gfx_set_window_alpha(void* window, int32_t alpha);
// Fades bitmap out over the screen rectangle; on failure the caller keeps
// the bitmap, on success the fade owns it.
int _ui_gfx_fade_window(ui_gfx_bitmap bitmap, const ui_rect* rect, int32_t duration);

// ---- View transitions ------------------------------------------------------------------
// Sets up a cross-fade of rect (none: the bounds) of gfx: the caller draws
// the old look into *before when one is given back and the new look into
// *after, then calls _ui_gfx_transition_end. -1 when refused, under 100 ms,
// or when every record is in use.
int _ui_gfx_transition_begin(ui_gfx* gfx, const ui_rect* rect, const ui_rect* excluded, int32_t duration,
                             ui_gfx** before, ui_gfx** after);
int _ui_gfx_transition_end(ui_gfx** before, ui_gfx** after);
// 1 when it drew the frame being shown into gfx (the caller draws nothing).
int _ui_gfx_transition_draw(ui_gfx* gfx);
void _ui_gfx_transition_cancel(void* view_or_window, int32_t redraw);
// The native row's frame and view hooks.
int _uiv_gfx_send_animation(void* view, const ui_rect* rect, int32_t now);
int _uiv_gfx_retain_view(void* view, int32_t keep);
// The transition a double-buffered close lands in: its after image when a
// transition being set up covers window and rect, else null.
[[nodiscard]] ui_gfx* _ui_gfx_transition_recording(void* window, const ui_rect* rect);
inline constexpr int32_t UI_GFX_TRANSITION_COUNT = 256;
