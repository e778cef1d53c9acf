// The drawing operations of graphics contexts: copies, regions, clipping,
// drawing objects, context state, primitives, the two-colour gradient, the
// squiggle and the window effects, each one argument check and one call
// into the row of the current display kind.
#include <cstdint>

#include "ui/database/queries/img_queries.h"
#include "ui/graphics/gfx_color.h"
#include "ui/graphics/gfx_context.h"
#include "ui/graphics/internal/gfx_context_internal.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// A context whose native handle is null is turned away just like a null one, so a driver slot
// behind this check can use both.
bool refused(const ui_gfx* gfx) { return gfx == nullptr || gfx->native == nullptr; }

// The null test has to come first, as the other two read through the pointer. A negative width or
// height counts as empty too.
bool empty(const ui_rect* rect) { return rect == nullptr || rect->width <= 0 || rect->height <= 0; }

// A drawing slot on a context that draws; refused with -1.
template <auto Slot, typename... Args>
int draw(ui_gfx* gfx, Args... args)
{
    // Slot names a member of the driver row at compile time, and the row itself is fetched anew at
    // each call. Only the context is checked here: pens, brushes, arrays and counts reach the
    // driver as the caller gave them, so a null array or a zero count is the driver's to handle.
    return refused(gfx) ? -1 : (gfx_row().*Slot)(gfx, args...);
}

// A colour index as its RGB value; RGB values and the no-colour values stay.
int32_t rgb_of(int32_t color)
{
    // The sign is tested before the cast, so that a negative value is returned as it is and is not
    // looked up as an index.
    if (color < 0 || (static_cast<uint32_t>(color) & UI_COLOR_RGB_BIT) != 0)
        return color;
    uint32_t rgb = 0;
    // When the lookup fails the index itself comes back, so a result without the RGB bit is
    // possible.
    if (_ui_color_get_rgb(color, &rgb) != 0)
        return color;
    return static_cast<int32_t>(rgb);
}

} // namespace

// ---- Copies -------------------------------------------------------------------------

int _ui_gfx_copy_area(ui_gfx* gfx, int32_t x, int32_t y, int32_t width, int32_t height, ui_gfx* source,
                      int32_t sx, int32_t sy, int32_t rop)
{
    // Nothing to copy and a refused context both give 0 here, unlike draw(), which answers -1. The
    // result does not tell a caller whether pixels were moved.
    if (width <= 0 || height <= 0 || refused(gfx) || refused(source))
        return 0;
    return gfx_row().copy_area(gfx, x, y, width, height, source, sx, sy, rop);
}

int _ui_gfx_copy_area_masked(ui_gfx* gfx, int32_t x, int32_t y, int32_t width, int32_t height, ui_gfx* source,
                             int32_t sx, int32_t sy, ui_gfx_bitmap mask, int32_t mask_x, int32_t mask_y,
                             int32_t rop)
{
    if (width <= 0 || height <= 0 || refused(gfx) || refused(source))
        return 0;
    // Without a mask this becomes the plain copy, and mask_x and mask_y are ignored.
    if (mask == nullptr)
        return gfx_row().copy_area(gfx, x, y, width, height, source, sx, sy, rop);
    return gfx_row().copy_masked(gfx, x, y, width, height, source, sx, sy, mask, mask_x, mask_y, rop);
}

int _ui_gfx_alpha_blend(ui_gfx* gfx, int32_t x, int32_t y, int32_t width, int32_t height, ui_gfx* source,
                        int32_t sx, int32_t sy, int32_t source_width, int32_t source_height, int32_t alpha,
                        int32_t flags)
{
    // Only extents of exactly zero end the call early; negative ones go on to the driver, where
    // the plain copies above stop them. An alpha of 0 or less would show nothing of the source, so
    // it counts as done.
    if (alpha <= 0 || width == 0 || height == 0 || source_width == 0 || source_height == 0 || refused(gfx) ||
        refused(source))
        return 0;
    return gfx_row().alpha_blend(gfx, x, y, width, height, source, sx, sy, source_width, source_height, alpha,
                                 flags);
}

// ---- Regions ------------------------------------------------------------------------

ui_gfx_region _ui_gfx_region_create_rect(const ui_rect* rect)
{
    ui_gfx_region region = nullptr;
    // The null test short-circuits the driver call. Failure is reported as a null region with no
    // code, a pattern the other region constructors share.
    if (rect == nullptr || gfx_row().region_rect(rect, &region) != 0)
        return nullptr;
    return region;
}

ui_gfx_region _ui_gfx_region_create_polygon(const ui_point* points, int32_t count, int32_t mode)
{
    ui_gfx_region region = nullptr;
    // At least one point is required, while the constructor from rectangles accepts a count of
    // zero.
    if (points == nullptr || count <= 0 || gfx_row().region_polygon(points, count, mode, &region) != 0)
        return nullptr;
    return region;
}

ui_gfx_region _ui_gfx_region_create_ellipse(const ui_rect* rect)
{
    ui_gfx_region region = nullptr;
    if (rect == nullptr || gfx_row().region_ellipse(rect, &region) != 0)
        return nullptr;
    return region;
}

ui_gfx_region _ui_gfx_region_create_arc(const ui_gfx_arc* arc, int32_t chord, int32_t direction)
{
    ui_gfx_region region = nullptr;
    if (arc == nullptr || gfx_row().region_arc(arc, chord, direction, &region) != 0)
        return nullptr;
    return region;
}

ui_gfx_region _ui_gfx_region_create_rects(const ui_rect* rects, int32_t count)
{
    ui_gfx_region region = nullptr;
    // A null array is accepted together with a count of 0: (nullptr, 0) reaches the driver,
    // (nullptr, 2) is refused. The count is tested before the driver sees it, so it is not
    // negative there.
    if ((rects == nullptr && count != 0) || count < 0 || gfx_row().region_from_rects(rects, count, &region) != 0)
        return nullptr;
    return region;
}

int _ui_gfx_region_set_rects(ui_gfx_region region, const ui_rect* rects, int32_t count)
{
    // Follows the same rule for array and count as the constructor, but replaces the contents of
    // an existing region, whose handle stays the same.
    if (region == nullptr || (rects == nullptr && count != 0) || count < 0)
        return -1;
    return gfx_row().region_set_rects(region, rects, count);
}

ui_gfx_region _ui_gfx_region_copy(ui_gfx_region region)
{
    // The copy starts as the region of an empty rectangle, and the source is then combined into
    // it. A null source therefore gives an empty region, and null comes back only when that first
    // region cannot be made. The caller owns the result and ends it with _ui_gfx_region_delete.
    const ui_rect none{0, 0, 0, 0};
    ui_gfx_region copy = _ui_gfx_region_create_rect(&none);
    if (copy != nullptr && region != nullptr)
        (void)gfx_row().region_combine(&copy, region, region, UI_GFX_RGN_COPY);
    return copy;
}

int _ui_gfx_region_delete(ui_gfx_region* region)
{
    // A null address and a null handle both count as already deleted. fill_gradient relies on this
    // when it deletes its area without checking that it was made.
    if (region == nullptr || *region == nullptr)
        return 0;
    return gfx_row().region_delete(region);
}

int _ui_gfx_region_get_box(ui_gfx_region region, ui_rect* out)
{
    if (region == nullptr || out == nullptr)
        return -1;
    return gfx_row().region_box(region, out);
}

int32_t _ui_gfx_region_get_rects(ui_gfx_region region, ui_rect* out)
{
    // With a null out the call serves to ask for the count alone. No capacity is passed, so a
    // caller first asks for the count, makes room for that many rectangles and calls again, as
    // fill_gradient does.
    int32_t count = 0;
    if (region == nullptr || gfx_row().region_rects(region, &count, out) != 0)
        return -1;
    return count;
}

int _ui_gfx_region_offset(ui_gfx_region region, int32_t dx, int32_t dy)
{
    if (region == nullptr)
        return -1;
    return gfx_row().region_offset(region, dx, dy);
}

int _ui_gfx_region_combine(ui_gfx_region* destination, ui_gfx_region a, ui_gfx_region b, int32_t mode)
{
    // The destination must already hold a region. It may also be one of the operands, as in
    // combine_rect, while a and b go to the driver unchecked.
    if (destination == nullptr || *destination == nullptr)
        return -1;
    return gfx_row().region_combine(destination, a, b, mode);
}

int _ui_gfx_region_combine_rect(ui_gfx_region* region, const ui_rect* rect, int32_t mode)
{
    if (region == nullptr)
        return -1;
    // The rectangle becomes a temporary region. A null rectangle fails here with -1, before the
    // caller's region is touched.
    ui_gfx_region made = _ui_gfx_region_create_rect(rect);
    if (made == nullptr)
        return -1;
    int rc = 0;
    // Copying into an empty handle needs no combining: the new region is handed over and now
    // belongs to the caller, so this path must leave without the delete below.
    if (mode == UI_GFX_RGN_COPY && *region == nullptr) {
        *region = made;
        return 0;
    }
    // The handle is known to be non-null here, so the row is called directly. The other modes go
    // through the checking wrapper, which answers -1 when there is no region to combine with.
    if (mode == UI_GFX_RGN_COPY)
        rc = gfx_row().region_combine(region, made, made, UI_GFX_RGN_COPY);
    else
        rc = _ui_gfx_region_combine(region, *region, made, mode);
    (void)_ui_gfx_region_delete(&made);
    return rc;
}

int _ui_gfx_region_combine_child_windows(ui_gfx_region* destination, ui_gfx_region region, void* window,
                                         int32_t mode, int32_t flag)
{
    if (destination == nullptr)
        return 0;
    // When the driver reports anything but 0, the destination falls back to a plain copy of the
    // region, without regard to the child windows. The copy is skipped if the destination already
    // is that region or if either handle is null. The caller gets 0 in every case.
    if (gfx_row().region_combine_children(destination, region, window, mode, flag) != 0 && *destination != region &&
        *destination != nullptr && region != nullptr)
        (void)gfx_row().region_combine(destination, region, region, UI_GFX_RGN_COPY);
    return 0;
}

int _ui_gfx_region_intersects_rect(ui_gfx_region region, const ui_rect* rect)
{
    if (region == nullptr || rect == nullptr)
        return 0;
    // The driver answers 0 for a rectangle that touches the region, so the result is turned round.
    // Any other answer, an error included, reads as no intersection.
    return gfx_row().region_touches(region, rect) == 0 ? 1 : 0;
}

// ---- Clipping -----------------------------------------------------------------------

int _ui_gfx_set_clip_rects(ui_gfx* gfx, const ui_rect* rects, int32_t count)
{
    return draw<&ui_gfx_driver::set_clip_rects>(gfx, rects, count);
}

int _ui_gfx_set_clip_region(ui_gfx* gfx, ui_gfx_region region, int32_t mode)
{
    // A null region is passed on as it is, so its meaning is left to the driver.
    return draw<&ui_gfx_driver::set_clip_region>(gfx, region, mode);
}

int _ui_gfx_exclude_clip_rect(ui_gfx* gfx, const ui_rect* rect)
{
    // The rectangle is checked as well, which draw() would not do.
    if (refused(gfx) || rect == nullptr)
        return -1;
    return gfx_row().exclude_clip_rect(gfx, rect);
}

// ---- Drawing objects ------------------------------------------------------------------

ui_gfx_bitmap _ui_gfx_bitmap_create(ui_gfx* gfx, int32_t width, int32_t height)
{
    ui_gfx_bitmap bitmap = nullptr;
    // The chain stops at the first failed test, so the driver is asked only for sizes above zero
    // on a usable context.
    if (width <= 0 || height <= 0 || refused(gfx) || gfx_row().bitmap_create(gfx, width, height, &bitmap) != 0)
        return nullptr;
    return bitmap;
}

int _ui_gfx_bitmap_delete(ui_gfx_bitmap* bitmap)
{
    if (bitmap == nullptr || *bitmap == nullptr)
        return 0;
    return gfx_row().bitmap_delete(bitmap);
}

ui_gfx_brush _ui_gfx_brush_create(ui_gfx* gfx, int32_t color, int32_t pattern)
{
    // Brushes and pens use 0 for none where bitmaps and regions use null, so 0 is also the failure
    // result.
    ui_gfx_brush brush = 0;
    if (refused(gfx) || gfx_row().brush_create(gfx, color, pattern, &brush) != 0)
        return 0;
    return brush;
}

int _ui_gfx_brush_delete(ui_gfx_brush* brush)
{
    if (brush == nullptr || *brush == 0)
        return 0;
    return gfx_row().brush_delete(brush);
}

ui_gfx_pen _ui_gfx_pen_create(ui_gfx* gfx, int32_t color, int32_t style, int32_t width)
{
    ui_gfx_pen pen = 0;
    if (refused(gfx) || gfx_row().pen_create(gfx, color, style, width, &pen) != 0)
        return 0;
    return pen;
}

int _ui_gfx_pen_delete(ui_gfx_pen* pen)
{
    if (pen == nullptr || *pen == 0)
        return 0;
    return gfx_row().pen_delete(pen);
}

// ---- Context state ----------------------------------------------------------------------

int _ui_gfx_set_fg_color(ui_gfx* gfx, int32_t value) { return draw<&ui_gfx_driver::set_fg_color>(gfx, value); }

// Takes a value in the form that _ui_gfx_get_native_fg_color returns. Reading with one and writing
// back with the other restores a colour without converting it, which is how fill_gradient cleans
// up.
int _ui_gfx_set_native_fg_color(ui_gfx* gfx, int32_t value) { return draw<&ui_gfx_driver::set_native_fg_color>(gfx, value); }

int _ui_gfx_set_bg_color(ui_gfx* gfx, int32_t value) { return draw<&ui_gfx_driver::set_bg_color>(gfx, value); }

int _ui_gfx_set_native_bg_color(ui_gfx* gfx, int32_t value) { return draw<&ui_gfx_driver::set_native_bg_color>(gfx, value); }

int _ui_gfx_set_drawing_mode(ui_gfx* gfx, int32_t value) { return draw<&ui_gfx_driver::set_drawing_mode>(gfx, value); }

int _ui_gfx_set_polygon_fill_mode(ui_gfx* gfx, int32_t value) { return draw<&ui_gfx_driver::set_polygon_fill_mode>(gfx, value); }

int _ui_gfx_set_arc_fill_mode(ui_gfx* gfx, int32_t value) { return draw<&ui_gfx_driver::set_arc_fill_mode>(gfx, value); }

int _ui_gfx_set_arc_direction(ui_gfx* gfx, int32_t value) { return draw<&ui_gfx_driver::set_arc_direction>(gfx, value); }

// A refused context yields 0 as if it were a colour; there is no separate sign of failure.
int32_t _ui_gfx_get_native_fg_color(ui_gfx* gfx) { return refused(gfx) ? 0 : gfx_row().get_native_fg_color(gfx); }

int32_t _ui_gfx_get_native_bg_color(ui_gfx* gfx) { return refused(gfx) ? 0 : gfx_row().get_native_bg_color(gfx); }

// ---- Drawing --------------------------------------------------------------------------

int _ui_gfx_draw_points(ui_gfx* gfx, int32_t color, const ui_point* points, int32_t count)
{
    return draw<&ui_gfx_driver::draw_points>(gfx, color, points, count);
}

int _ui_gfx_draw_line(ui_gfx* gfx, ui_gfx_pen pen, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    return draw<&ui_gfx_driver::draw_line>(gfx, pen, x1, y1, x2, y2);
}

int _ui_gfx_draw_polyline(ui_gfx* gfx, ui_gfx_pen pen, const ui_point* points, int32_t count)
{
    return draw<&ui_gfx_driver::draw_polyline>(gfx, pen, points, count);
}

int _ui_gfx_draw_polygon(ui_gfx* gfx, ui_gfx_pen pen, const ui_point* points, int32_t count)
{
    return draw<&ui_gfx_driver::draw_polygon>(gfx, pen, points, count);
}

int _ui_gfx_fill_polygon(ui_gfx* gfx, ui_gfx_brush brush, const ui_point* points, int32_t count)
{
    return draw<&ui_gfx_driver::fill_polygon>(gfx, brush, points, count);
}

int _ui_gfx_draw_rects(ui_gfx* gfx, ui_gfx_pen pen, const ui_rect* rects, int32_t count)
{
    return draw<&ui_gfx_driver::draw_rects>(gfx, pen, rects, count);
}

int _ui_gfx_fill_rect(ui_gfx* gfx, ui_gfx_brush brush, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // An empty rectangle or a refused context is a quiet 0 here, while the call for several
    // rectangles answers -1 for a refused context.
    if (refused(gfx) || width <= 0 || height <= 0)
        return 0;
    return gfx_row().fill_rect(gfx, brush, x, y, width, height);
}

int _ui_gfx_fill_rects(ui_gfx* gfx, ui_gfx_brush brush, const ui_rect* rects, int32_t count)
{
    return draw<&ui_gfx_driver::fill_rects>(gfx, brush, rects, count);
}

int _ui_gfx_draw_ellipses(ui_gfx* gfx, ui_gfx_pen pen, const ui_rect* rects, int32_t count)
{
    return draw<&ui_gfx_driver::draw_ellipses>(gfx, pen, rects, count);
}

int _ui_gfx_fill_ellipses(ui_gfx* gfx, ui_gfx_brush brush, const ui_rect* rects, int32_t count)
{
    return draw<&ui_gfx_driver::fill_ellipses>(gfx, brush, rects, count);
}

int _ui_gfx_draw_arcs(ui_gfx* gfx, ui_gfx_pen pen, const ui_gfx_arc* arcs, int32_t count)
{
    return draw<&ui_gfx_driver::draw_arcs>(gfx, pen, arcs, count);
}

int _ui_gfx_fill_arcs(ui_gfx* gfx, ui_gfx_brush brush, const ui_gfx_arc* arcs, int32_t count)
{
    return draw<&ui_gfx_driver::fill_arcs>(gfx, brush, arcs, count);
}

int _ui_gfx_draw_focus_rect(ui_gfx* gfx, const ui_rect* rect)
{
    // A null or empty rectangle counts as drawn, and so does a refused context; invert_rect
    // follows the same rule.
    return refused(gfx) || empty(rect) ? 0 : gfx_row().draw_focus_rect(gfx, rect);
}

int _ui_gfx_fill_region(ui_gfx* gfx, ui_gfx_brush brush, ui_gfx_region region)
{
    return draw<&ui_gfx_driver::fill_region>(gfx, brush, region);
}

int _ui_gfx_invert_rect(ui_gfx* gfx, const ui_rect* rect)
{
    return refused(gfx) || empty(rect) ? 0 : gfx_row().invert_rect(gfx, rect);
}

int _ui_gfx_invert_region(ui_gfx* gfx, ui_gfx_region region)
{
    return draw<&ui_gfx_driver::invert_region>(gfx, region);
}

int _ui_gfx_fill_gradient(ui_gfx* gfx, const ui_rect* rect, ui_gfx_region clip, int32_t vertical, int32_t color1,
                          int32_t color2)
{
    // An empty rectangle is an error here, whereas the squiggle below takes it as nothing to do.
    if (empty(rect) || refused(gfx))
        return -1;
    // Both ends are converted before they are compared, so a colour index and the RGB value it
    // stands for count as one colour.
    color1 = rgb_of(color1);
    color2 = rgb_of(color2);
    if (color1 != color2)
        return gfx_row().fill_gradient(gfx, rect, clip, vertical, static_cast<uint32_t>(color1),
                                       static_cast<uint32_t>(color2));
    // One colour: a plain fill, which the gradient call would only slow down.
    const int32_t saved = _ui_gfx_get_native_fg_color(gfx);
    (void)_ui_gfx_set_fg_color(gfx, color1);
    // Stays 0 when the clip leaves nothing of the rectangle, so an empty result is a success.
    int rc = 0;
    if (clip == nullptr) {
        rc = _ui_gfx_fill_rects(gfx, 0, rect, 1);
    } else {
        // The clip region is applied by intersecting it with the rectangle and filling what is
        // left, so the context's own clipping is not changed. A rectangle at 0,0 of 10 by 10 and a
        // clip at 0,0 of 5 by 20 leave one rectangle of 5 by 10.
        ui_gfx_region area = _ui_gfx_region_create_rect(rect);
        (void)_ui_gfx_region_combine(&area, area, clip, UI_GFX_RGN_AND);
        const int32_t count = area != nullptr ? _ui_gfx_region_get_rects(area, nullptr) : -1;
        if (count > 0) {
            // Up to four rectangles fit on the stack; a count of 5 or more takes an array from the
            // heap.
            ui_rect local[4];
            ui_rect* rects = count <= 4 ? local : static_cast<ui_rect*>(getmem(sizeof(ui_rect) * count));
            // The second call must return the count the array was sized for, otherwise nothing is
            // filled.
            if (rects != nullptr && _ui_gfx_region_get_rects(area, rects) == count)
                rc = _ui_gfx_fill_rects(gfx, 0, rects, count);
            // Only the heap array is given back; local lives on the stack.
            if (rects != local)
                freemem(rects);
        }
        (void)_ui_gfx_region_delete(&area);
    }
    (void)_ui_gfx_set_native_fg_color(gfx, saved);
    // The result is that of the fill. The earlier foreground has been put back by now, whether or
    // not anything was filled.
    return rc;
}

int _ui_gfx_draw_squiggle(ui_gfx* gfx, const ui_rect* rect, int32_t color)
{
    // Nothing to draw is a success, and the later returns give 0 as well, so callers learn nothing
    // from the result.
    if (empty(rect) || refused(gfx))
        return 0;
    // With no colour given, the squiggle takes the context's current foreground, which must first
    // be turned from its native form into a UI colour.
    if (color == UI_COLOR_NONE || color == UI_COLOR_TRANSPARENT)
        color = _ui_color_from_native(_ui_gfx_get_native_fg_color(gfx));
    else
        color = rgb_of(color);
    // One named image entry serves all squiggles. It is added when the search fails and stays in
    // the database afterwards, while its pixels are set anew at each call.
    db_handle image = _ui_image_db_find(UI_SQUIGGLE_IMAGE);
    if (image == DB_HANDLE_ERROR) {
        image = _ui_image_db_add(UI_SQUIGGLE_IMAGE, 0);
        if (image == DB_HANDLE_ERROR)
            return 0;
        (void)_ui_image_db_set_flags(image, 128);
    }
    // Opacity of each pixel in percent, by row and column. The first and last columns hold the
    // same values, so copies set side by side join without a step.
    static constexpr uint8_t percent[5][6] = {
        {0, 0, 10, 10, 0, 0},
        {0, 50, 100, 100, 50, 0},
        {50, 100, 50, 50, 100, 50},
        {100, 50, 0, 0, 50, 100},
        {10, 0, 0, 0, 0, 10},
    };
    const auto rgb = static_cast<uint32_t>(color);
    // Five rows of six pixels with four bytes each, 120 bytes in all.
    uint8_t pixels[5 * 6 * 4];
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 6; ++column) {
            // Rows follow one another without padding: row 2, column 1 starts at byte (2 * 6 + 1)
            // * 4 = 52.
            uint8_t* pixel = pixels + (row * 6 + column) * 4;
            // The lowest byte of the colour goes first, so 0x332211 is stored as 0x11, 0x22, 0x33.
            // The top byte of the value is dropped and its place taken by the opacity.
            pixel[0] = static_cast<uint8_t>(rgb & 0xFF);
            pixel[1] = static_cast<uint8_t>(rgb >> 8 & 0xFF);
            pixel[2] = static_cast<uint8_t>(rgb >> 16 & 0xFF);
            // Scales percent to 0..255 in whole numbers: 100 gives 255, 50 gives 127 and 10 gives
            // 25. The colour bytes are not multiplied by it.
            pixel[3] = static_cast<uint8_t>(percent[row][column] * 255 / 100);
        }
    const ui_point hot_spot{0, 0};
    (void)_ui_image_db_set_geometry(image, 6, 5, 32, &hot_spot, pixels);
    // The band starts four pixels above the top of the rectangle and is five high, so its last row
    // lies on rect->y: for y = 20 it covers rows 16 to 20. The height of the rectangle has no
    // influence beyond the empty test.
    const ui_rect band{rect->x, rect->y - 4, rect->width, 5};
    (void)_ui_image_draw_stretched(image, gfx, 0, &band, nullptr, nullptr, 1, 0);
    (void)_ui_image_destroy_sysdep(image);
    (void)_ui_image_db_set_geometry(image, 0, 0, 32, &hot_spot, nullptr);
    // The entry has just been set back to a size of 0 by 0 without pixels, so the next squiggle,
    // perhaps in another colour, starts from a bare entry.
    return 0;
}

// ---- Windows ------------------------------------------------------------------------

int _ui_gfx_set_window_translucency(void* window, int32_t width, int32_t height)
{
    // The window calls work without a context, so nothing is checked here and even a null window
    // goes to the driver.
    return gfx_row().set_window_translucency(window, width, height);
}

int _ui_gfx_set_window_alpha(void* window, int32_t alpha) { return gfx_row().set_window_alpha(window, alpha); }

int _ui_gfx_fade_window(ui_gfx_bitmap bitmap, const ui_rect* rect, int32_t duration)
{
    // Only the rectangle is checked; the bitmap is passed on even when null.
    if (rect == nullptr)
        return -1;
    return gfx_row().fade_window(bitmap, rect, duration);
}
