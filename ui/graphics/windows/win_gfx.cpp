// The Windows drawing driver row: contexts over window, paint and memory
// handles of the platform's drawing layer, drawing objects and context
// state, and the table that puts the driver's slots in order.
#include "platform/display/plat_gdi.h"
#include "platform/display/plat_window.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/queries/ui_query_table.h"
#include "ui/graphics/gfx_color.h"
#include "ui/graphics/gfx_context.h"
#include "ui/graphics/internal/win_gfx_internal.h"

namespace {

// GetDCEx's sibling clipping: X never lets a window draw over its siblings.
constexpr uint32_t kDcxClipSiblings = 0x10;

// The object a memory handle held before the last bitmap went in.
PlatHgdiobj s_previous_object = nullptr;

// Realizing works on the palette that is selected, so it comes second. Without a palette the
// handle stays as it is.
void select_palette(PlatHdc dc)
{
    auto* palette = static_cast<PlatHpalette>(_ui_krn_color_get_palette());
    if (palette == nullptr)
        return;
    (void)plat_select_palette(dc, palette, 0);
    (void)plat_realize_palette(dc);
}

// The layered redirect is asked first, and when it takes the context no handle is fetched here.
// The result is 0 even if Windows gave no handle, so native can be null afterwards, which
// close_window allows for.
int open_window(void* window, ui_gfx* gfx)
{
    gfx->window = window;
    if (win_gfx_layered_redirect(gfx, false))
        return 0;
    auto* hwnd = static_cast<PlatHwnd>(window);
    // GetDCEx is needed only to add the clipping of siblings; the plain call takes what the
    // window's own class and style set.
    gfx->native = (gfx->flags & UI_GFX_CLIP_SIBLINGS) != 0
                      ? plat_get_dc_ex(hwnd, nullptr, kDcxClipSiblings | PLAT_DCX_CACHE)
                      : plat_get_dc(hwnd);
    // Window pixels count as having no alpha, so bitmap_create makes compatible bitmaps for this
    // context, not 32-bit ones.
    gfx->depth = 24;
    if (gfx->native != nullptr)
        select_palette(gfx_dc(gfx));
    return 0;
}

// Pens and brushes leave the handle before it is given up, so their owners can delete them.
// end_paint comes through here as well, with native already null, so that nothing is released
// twice.
int close_window(ui_gfx* gfx)
{
    if (gfx->native != nullptr)
        win_gfx_reset_dc(gfx_dc(gfx));
    if (win_gfx_layered_borrowed(gfx)) {
        // A borrowed context's handle is not released, only its clip region is deleted, and the
        // field is cleared so that no stale region remains.
        if (gfx->clip != nullptr)
            (void)plat_delete_object(as_region(gfx->clip));
        gfx->clip = nullptr;
    } else if (win_gfx_layered_present(gfx, 0, 0) == 0 && gfx->native != nullptr) {
        PlatHwnd hwnd = gfx_window(gfx);
        (void)plat_release_dc(hwnd, gfx_dc(gfx));
        if ((gfx->flags & UI_GFX_CLIP_SIBLINGS) != 0 && hwnd != nullptr &&
            (plat_get_window_long_ptr_w(hwnd, PLAT_GWL_STYLE) & PLAT_WS_CLIPCHILDREN) != 0)
            (void)plat_release_dc(hwnd, plat_get_dc(hwnd));
    }
    gfx->native = nullptr;
    gfx->window = nullptr;
    return 0;
}

// Wraps a handle the caller already has, so nothing is fetched. Depth and palette are set here
// only when the layered code declines the handle.
int open_native(void* window, void* native, ui_gfx* gfx)
{
    gfx->window = window;
    gfx->native = native;
    if (win_gfx_layered_open_native(gfx, static_cast<PlatHwnd>(window), static_cast<PlatHdc>(native)))
        return 0;
    gfx->depth = 24;
    select_palette(gfx_dc(gfx));
    return 0;
}

int open_memory(ui_gfx* gfx, ui_gfx_bitmap bitmap, int32_t, ui_gfx* out)
{
    out->bitmap = bitmap;
    // A depth of 32 holds only for a bitmap the 32-bit lookup knows; any other is drawn as 24
    // bits. out->depth must therefore be filled in before the call.
    if (out->depth > 31 && win_gfx_bitmap32_lookup(as_bitmap(bitmap), nullptr, nullptr) == 0)
        out->depth = 24;
    out->native = _uint_get_compatible_dc(gfx->native);
    if (out->native == nullptr)
        return -1;
    s_previous_object = plat_select_object(gfx_dc(out), as_bitmap(bitmap));
    if (out->depth < 32)
        select_palette(gfx_dc(out));
    return 0;
}

// The bitmap is taken out of the handle but not deleted, so it still belongs to whoever passed it
// to open_memory.
int close_memory(ui_gfx* gfx, int32_t)
{
    PlatHdc dc = gfx_dc(gfx);
    (void)plat_select_object(dc, s_previous_object);
    // The flag tells that a clip is still selected; it is removed so that the released handle does
    // not carry it along.
    if ((gfx->flags & UI_GFX_OWN_CLIP_SELECTED) != 0) {
        gfx->flags &= ~UI_GFX_OWN_CLIP_SELECTED;
        (void)plat_select_clip_rgn(dc, nullptr);
    }
    (void)_uint_release_compatible_dc(dc);
    gfx->bitmap = nullptr;
    gfx->native = nullptr;
    gfx->window = nullptr;
    return 0;
}

int begin_paint(void* window, void* paint, ui_gfx* gfx)
{
    auto* hwnd = static_cast<PlatHwnd>(window);
    auto* record = static_cast<PlatPaintStruct*>(paint);
    // Called even when the context is redirected, since BeginPaint is what marks the window's
    // invalid area as handled.
    PlatHdc dc = plat_begin_paint(hwnd, record);
    gfx->window = window;
    // A redirect ends the real paint at once and rewrites the record to the context's own handle
    // and the whole client area, so the caller repaints all of it. gfx->paint is not set, which
    // later sends end_paint straight to close_window.
    if (win_gfx_layered_redirect(gfx, true)) {
        (void)plat_end_paint(hwnd, record);
        record->hdc = gfx_dc(gfx);
        (void)plat_get_client_rect(hwnd, &record->paint);
        return 0;
    }
    gfx->native = dc;
    gfx->paint = paint;
    gfx->depth = 24;
    if (dc != nullptr)
        select_palette(dc);
    return 0;
}

int end_paint(void* window, void* paint, ui_gfx* gfx)
{
    void* held = gfx->paint;
    if (held != nullptr) {
        // The paint's own handle is released by EndPaint, not by the close.
        if (gfx->native != nullptr)
            win_gfx_reset_dc(gfx_dc(gfx));
        PlatHdc dc = gfx_dc(gfx);
        // With native null, close_window skips its reset and release but still does the layered
        // work and clears the window. The handle kept in dc then loses its clip before EndPaint
        // takes it back.
        gfx->native = nullptr;
        (void)close_window(gfx);
        (void)plat_select_clip_rgn(dc, nullptr);
        (void)plat_end_paint(static_cast<PlatHwnd>(window), static_cast<PlatPaintStruct*>(paint));
        gfx->paint = nullptr;
        return 0;
    }
    return close_window(gfx);
}

// Gives position and size in place of the two corners Windows reports; out is written only on
// success.
int client_size(void* window, ui_rect* out)
{
    PlatRect client{};
    if (plat_get_client_rect(static_cast<PlatHwnd>(window), &client) == 0)
        return -1;
    *out = ui_rect{client.left, client.top, client.right - client.left, client.bottom - client.top};
    return 0;
}

// A new origin changes which logical point falls on a pixel, so the stored clip is shifted to
// cover the same pixels. origin_x holds the old origin negated: going from 10 to 25 shifts by 25 -
// 10 = 15. The shift must come before the fields are overwritten.
int set_origin(ui_gfx* gfx, int32_t x, int32_t y)
{
    (void)plat_set_window_org_ex(gfx_dc(gfx), x, y, nullptr);
    if (gfx->clip != nullptr)
        (void)plat_offset_rgn(as_region(gfx->clip), x + gfx->origin_x, y + gfx->origin_y);
    gfx->origin_x = -x;
    gfx->origin_y = -y;
    return 0;
}

// The context's depth picks the kind of bitmap. The kind is not recorded in out; bitmap_delete
// finds it out again.
int bitmap_create(ui_gfx* gfx, int32_t width, int32_t height, ui_gfx_bitmap* out)
{
    PlatHbitmap bitmap = gfx->depth >= 32 ? win_gfx_bitmap32_create(gfx_dc(gfx), width, height, nullptr, nullptr)
                                          : plat_create_compatible_bitmap(gfx_dc(gfx), width, height);
    if (bitmap == nullptr)
        return -1;
    *out = bitmap;
    return 0;
}

int bitmap_delete(ui_gfx_bitmap* bitmap)
{
    // A 0 means that the 32-bit code does not know this bitmap, so it is deleted as a plain GDI
    // object.
    if (win_gfx_bitmap32_delete(as_bitmap(*bitmap)) == 0)
        (void)plat_delete_object(as_bitmap(*bitmap));
    *bitmap = nullptr;
    return 0;
}

// Serves brushes, pens and regions alike, as all are GDI objects. Zeroing the caller's variable
// keeps a second call away from the same object.
int delete_handle(uintptr_t* handle)
{
    (void)plat_delete_object(reinterpret_cast<PlatHgdiobj>(*handle));
    *handle = 0;
    return 0;
}

// A pattern ignores color: GDI paints its 0 bits in the target's text colour and its 1 bits in the
// background colour. 0xEE has two 0 bits in eight, so pattern 1 gives a quarter text colour,
// pattern 2 half and pattern 3 three quarters. Other pattern numbers give a solid brush.
int brush_create(ui_gfx* gfx, int32_t color, int32_t pattern, ui_gfx_brush* out)
{
    // Rows of one byte, each stored in two bytes as one-bit bitmaps keep them.
    static constexpr uint8_t rows[3][2] = {{0xEE, 0xBB}, {0x55, 0xAA}, {0x11, 0x44}};
    PlatHbrush brush = nullptr;
    if (pattern >= 1 && pattern <= 3) {
        // One-bit rows are padded to 16 bits, so eight rows take 16 bytes, and the odd bytes stay
        // 0 as padding.
        uint8_t bits[16] = {};
        for (int row = 0; row < 8; ++row)
            bits[row * 2] = rows[pattern - 1][row % 2];
        PlatHbitmap bitmap = plat_create_bitmap(8, 8, 1, 1, bits);
        if (bitmap != nullptr) {
            // The brush keeps its own copy of the pattern, so the bitmap can be deleted at once.
            brush = plat_create_pattern_brush(bitmap);
            (void)plat_delete_object(bitmap);
        }
    } else {
        brush = plat_create_solid_brush(win_gfx_native_color(gfx, color));
    }
    if (brush == nullptr)
        return -1;
    *out = reinterpret_cast<ui_gfx_brush>(brush);
    return 0;
}

int pen_create(ui_gfx* gfx, int32_t color, int32_t style, int32_t width, ui_gfx_pen* out)
{
    const PlatLogBrush brush{PLAT_BS_SOLID, win_gfx_native_color(gfx, color), 0};
    constexpr uint32_t geometric = PLAT_PS_GEOMETRIC | PLAT_PS_JOIN_MITER | PLAT_PS_ENDCAP_SQUARE;
    // Style 1 makes a cosmetic pen, which Windows takes only at width 1. The others are geometric,
    // so they can be wider and get square ends and mitred corners.
    const uint32_t pen_style = style == 1   ? PLAT_PS_ALTERNATE
                               : style == 2 ? geometric | PLAT_PS_DOT
                                            : geometric;
    PlatHpen pen = plat_ext_create_pen(pen_style, static_cast<uint32_t>(width), &brush, 0, nullptr);
    if (pen == nullptr)
        return -1;
    *out = reinterpret_cast<ui_gfx_pen>(pen);
    return 0;
}

// Needs a memory context, because the size is read from its bitmap. The new bitmap has the same
// size but not the old pixels, and copies of the old bitmap handle held elsewhere are dead
// afterwards.
int set_depth(ui_gfx* gfx, uint32_t depth)
{
    PlatBitmap description{};
    if (gfx->bitmap == nullptr ||
        plat_get_object_w(as_bitmap(gfx->bitmap), sizeof description, &description) == 0)
        return -1;
    // Set first, because bitmap_create chooses the kind of bitmap by it.
    gfx->depth = depth;
    ui_gfx_bitmap made = nullptr;
    if (bitmap_create(gfx, description.bmWidth, description.bmHeight, &made) != 0)
        return -1;
    // Deleted only once the new bitmap has replaced it in the handle, since GDI does not delete a
    // selected bitmap.
    ui_gfx_bitmap old = gfx->bitmap;
    (void)plat_select_object(gfx_dc(gfx), as_bitmap(made));
    gfx->bitmap = made;
    (void)bitmap_delete(&old);
    return 0;
}

// The text colour serves as the context's foreground: win_gfx_native_color reads it back when a
// colour is -1.
int set_fg_color(ui_gfx* gfx, int32_t color)
{
    (void)plat_set_text_color(gfx_dc(gfx), static_cast<PlatColorRef>(_ui_color_to_native(color)));
    return 0;
}

// Takes a colour already in native form, so a value from get_native_fg_color can be put back
// unchanged.
int set_native_fg_color(ui_gfx* gfx, int32_t native)
{
    (void)plat_set_text_color(gfx_dc(gfx), static_cast<PlatColorRef>(native));
    return 0;
}

int get_native_fg_color(ui_gfx* gfx) { return static_cast<int32_t>(plat_get_text_color(gfx_dc(gfx))); }

int set_bg_color(ui_gfx* gfx, int32_t color)
{
    constexpr uint32_t transparent_rgb = UI_COLOR_RGB_BIT | UI_COLOR_TRANSPARENT_BIT;
    (void)plat_set_bk_color(gfx_dc(gfx), static_cast<PlatColorRef>(_ui_color_to_native(color)));
    // Transparent is either the one constant or a colour with both the RGB and the transparent
    // bit. The mode is set on each call, so an opaque colour also ends an earlier transparent one.
    const bool transparent = color == UI_COLOR_TRANSPARENT ||
                             (static_cast<uint32_t>(color) & transparent_rgb) == transparent_rgb;
    (void)plat_set_bk_mode(gfx_dc(gfx), transparent ? PLAT_TRANSPARENT : PLAT_OPAQUE);
    return 0;
}

// Changes the colour alone; the background mode stays as set_bg_color left it.
int set_native_bg_color(ui_gfx* gfx, int32_t native)
{
    (void)plat_set_bk_color(gfx_dc(gfx), static_cast<PlatColorRef>(native));
    return 0;
}

int get_native_bg_color(ui_gfx* gfx) { return static_cast<int32_t>(plat_get_bk_color(gfx_dc(gfx))); }

int set_drawing_mode(ui_gfx* gfx, int32_t mode)
{
    // Indexed by mode, so the order is fixed: 0 copy, 1 invert, 2 and, 3 or, 4 xor. Any other mode
    // draws as a copy.
    static constexpr int32_t modes[] = {PLAT_R2_COPYPEN, PLAT_R2_NOT, PLAT_R2_MASKPEN, PLAT_R2_MERGEPEN,
                                        PLAT_R2_XORPEN};
    (void)plat_set_rop2(gfx_dc(gfx), mode >= 0 && mode <= 4 ? modes[mode] : PLAT_R2_COPYPEN);
    return 0;
}

int set_polygon_fill_mode(ui_gfx* gfx, int32_t mode)
{
    (void)plat_set_poly_fill_mode(gfx_dc(gfx), mode == 1 ? PLAT_ALTERNATE : PLAT_WINDING);
    return 0;
}

// A GDI handle has no setting for this, so the choice is kept in the context's flags.
int set_arc_fill_mode(ui_gfx* gfx, int32_t mode)
{
    if (mode == 0)
        gfx->flags |= UI_GFX_PIE_ARCS;
    else
        gfx->flags &= ~UI_GFX_PIE_ARCS;
    return 0;
}

int set_arc_direction(ui_gfx* gfx, int32_t direction)
{
    (void)plat_set_arc_direction(gfx_dc(gfx), direction == 0 ? PLAT_AD_CLOCKWISE : PLAT_AD_COUNTERCLOCKWISE);
    return 0;
}

// Two slots, open_offscreen and detach_bitmap, have no function of their own here and take the -1
// default. Initializers must follow the order in which ui_gfx_driver declares its members, so a
// new slot goes in at its declared place. Regions need a cast to share delete_handle.
const ui_gfx_driver s_windows_gfx = {
    .open_window = open_window,
    .close_window = close_window,
    .open_native = open_native,
    .open_memory = open_memory,
    .open_offscreen = ui_query_default<-1>{}, // built from slots 29 and 3
    .close_memory = close_memory,
    .begin_paint = begin_paint,
    .end_paint = end_paint,
    .client_size = client_size,
    .detach_bitmap = ui_query_default<-1>{},
    .set_origin = set_origin,
    .copy_area = win_gfx_copy_area,
    .copy_scaled = win_gfx_copy_scaled,
    .copy_masked = win_gfx_copy_masked,
    .alpha_blend = win_gfx_alpha_blend,
    .region_rect = win_gfx_region_rect,
    .region_polygon = win_gfx_region_polygon,
    .region_ellipse = win_gfx_region_ellipse,
    .region_arc = win_gfx_region_arc,
    .region_delete = [](ui_gfx_region* region) { return delete_handle(reinterpret_cast<uintptr_t*>(region)); },
    .region_box = win_gfx_region_box,
    .region_rects = win_gfx_region_rects,
    .region_offset = win_gfx_region_offset,
    .region_combine = win_gfx_region_combine,
    .region_combine_children = win_gfx_region_combine_children,
    .region_touches = win_gfx_region_touches,
    .set_clip_rects = win_gfx_set_clip_rects,
    .set_clip_region = win_gfx_set_clip_region,
    .exclude_clip_rect = win_gfx_exclude_clip_rect,
    .bitmap_create = bitmap_create,
    .bitmap_delete = bitmap_delete,
    .brush_create = brush_create,
    .brush_delete = delete_handle,
    .pen_create = pen_create,
    .pen_delete = delete_handle,
    .set_depth = set_depth,
    .set_fg_color = set_fg_color,
    .set_native_fg_color = set_native_fg_color,
    .get_native_fg_color = get_native_fg_color,
    .set_bg_color = set_bg_color,
    .set_native_bg_color = set_native_bg_color,
    .get_native_bg_color = get_native_bg_color,
    .set_drawing_mode = set_drawing_mode,
    .set_polygon_fill_mode = set_polygon_fill_mode,
    .set_arc_fill_mode = set_arc_fill_mode,
    .set_arc_direction = set_arc_direction,
    .draw_point = win_gfx_draw_point,
    .draw_points = win_gfx_draw_points,
    .draw_line = win_gfx_draw_line,
    .draw_polyline = win_gfx_draw_polyline,
    .draw_polygon = win_gfx_draw_polygon,
    .fill_polygon = win_gfx_fill_polygon,
    .draw_rect = win_gfx_draw_rect,
    .draw_rects = win_gfx_draw_rects,
    .fill_rect = win_gfx_fill_rect,
    .fill_rects = win_gfx_fill_rects,
    .draw_ellipse = win_gfx_draw_ellipse,
    .draw_ellipses = win_gfx_draw_ellipses,
    .fill_ellipse = win_gfx_fill_ellipse,
    .fill_ellipses = win_gfx_fill_ellipses,
    .draw_arcs = win_gfx_draw_arcs,
    .fill_arcs = win_gfx_fill_arcs,
    .draw_frame = win_gfx_draw_frame,
    .draw_focus_rect = win_gfx_draw_focus_rect,
    .fill_region = win_gfx_fill_region,
    .invert_rect = win_gfx_invert_rect,
    .invert_region = win_gfx_invert_region,
    .fill_gradient = win_gfx_fill_gradient,
    .set_window_translucency = win_gfx_set_window_translucency,
    .set_window_alpha = win_gfx_set_window_alpha,
    .fade_window = win_gfx_fade_window,
    .region_from_rects = win_gfx_region_from_rects,
    .region_set_rects = win_gfx_region_set_rects,
};

} // namespace

const ui_gfx_driver* _uint_gfx_driver() { return &s_windows_gfx; }

// The colour -1 means the current foreground and is read from the handle, so the context must be
// open. Pens and solid brushes both get their colour this way.
PlatColorRef win_gfx_native_color(const ui_gfx* gfx, int32_t color)
{
    if (color == -1)
        return plat_get_text_color(gfx_dc(gfx));
    return static_cast<PlatColorRef>(_ui_color_to_native(color));
}

// Selecting the stock null brush and pen frees whatever drawing objects were in the handle, so
// these can be deleted. Drawing, fill and arc modes go back to fixed values too; colours, origin
// and clip are left alone.
void win_gfx_reset_dc(PlatHdc dc)
{
    (void)plat_select_object(dc, plat_get_stock_object(PLAT_NULL_BRUSH));
    (void)plat_select_object(dc, plat_get_stock_object(PLAT_NULL_PEN));
    (void)plat_set_rop2(dc, PLAT_R2_COPYPEN);
    (void)plat_set_poly_fill_mode(dc, PLAT_ALTERNATE);
    (void)plat_set_arc_direction(dc, PLAT_AD_CLOCKWISE);
}
