// The combiner every drawing call ends in: the binary and ternary raster
// operations on whole 32-bit pixels, spans laid inside the effective clip,
// pen and brush paints (solid colours and tiled patterns), thin lines with
// their dash styles, and shapes whose coverage cairo rasterises without
// anti-aliasing into 8-bit masks (stroked pixels take the pen, the rest of
// the fill the brush).
#include "platform/display/internal/gdi_internal.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace plat_gdi {

// Turns pens and brushes into pixels and writes them row by row into the surface of a device
// context. A Paint is resolved first from the pen or brush, and a fill then cuts its spans or
// rectangles against the clip and combines what remains with the pixels already there. Larger
// shapes are first rendered into masks, whose runs of equal coverage go back through the span
// fill. Thin lines test the clip pixel by pixel instead, unless they reduce to a span. Coordinates
// are device pixels with right and bottom edges outside, and the early exits rely on clip
// rectangles sorted by their top.
uint32_t Paint::at(int32_t x, int32_t y) const {
    if (kind == solid) return pixel;
    // C++ gives the remainder the sign of the dividend, so a pixel left of or above the origin
    // needs the tile size added. With origin 0 and width 8, x = -3 gives -3 and then column 5.
    int32_t px = (x - origin.x) % tile->width, py = (y - origin.y) % tile->height;
    if (px < 0) px += tile->width;
    if (py < 0) py += tile->height;
    uint32_t v = tile->pixels[size_t(py) * size_t(tile->width) + size_t(px)];
    // A mono tile holds no colours of its own: zero pixels take the text colour and others the
    // background colour, both resolved when the paint was made.
    if (tile->mono) return v ? back : fore;
    return to_mono ? mono_of(v) : v;
}

Paint pen_paint(PlatHdc dc) {
    Paint paint;
    Pen* pen = current_pen(dc);
    if ((pen->style & PLAT_PS_STYLE_MASK) == PLAT_PS_NULL) return paint;
    paint.kind = Paint::solid;
    // The colour is resolved here, once, so a Paint kept across a change of the DC's pen colour
    // still draws the old one.
    paint.pixel = resolve_color(dc, pen->dc_pen ? dc->state.dc_pen_color : pen->color);
    return paint;
}

// The tile is borrowed from the brush, not shared, so the brush and its pattern must outlive the
// returned Paint.
Paint brush_paint(PlatHdc dc, const Brush* brush) {
    Paint paint;
    if (!brush || brush->style == PLAT_BS_NULL) return paint;
    if (brush->pattern) {
        paint.kind = Paint::pattern;
        paint.tile = brush->pattern.get();
        // Paint::at receives device coordinates, so the origin has to include the device offset.
        // With brush origin 2, offset 100 and a tile 8 wide, device x = 102 reads column 0.
        paint.origin = {dc->state.brush_org.x + dc->device_offset.x, dc->state.brush_org.y + dc->device_offset.y};
        paint.fore = resolve_color(dc, dc->state.text_color);
        paint.back = resolve_color(dc, dc->state.bk_color);
        paint.to_mono = surface_of(dc).mono;
        return paint;
    }
    paint.kind = Paint::solid;
    paint.pixel = resolve_color(dc, brush->dc_brush ? dc->state.dc_brush_color : brush->color);
    return paint;
}

// The sixteen binary operations: code - 1 is the truth table over pen
// (bit value 2) and destination (bit value 1).
uint32_t rop2_apply(int32_t rop2, uint32_t p, uint32_t d) {
    // The table's index is 2 * pen + destination. Plain p is set at indices 2 and 3, so its table
    // is binary 1100, or 12, and its code 13. Complements also flip the top byte, which callers
    // mask off for mono surfaces.
    switch (rop2) {
    case PLAT_R2_BLACK: return 0;
    case PLAT_R2_NOTMERGEPEN: return ~(p | d);
    case PLAT_R2_MASKNOTPEN: return ~p & d;
    case PLAT_R2_NOTCOPYPEN: return ~p;
    case PLAT_R2_MASKPENNOT: return p & ~d;
    case PLAT_R2_NOT: return ~d;
    case PLAT_R2_XORPEN: return p ^ d;
    case PLAT_R2_NOTMASKPEN: return ~(p & d);
    case PLAT_R2_MASKPEN: return p & d;
    case PLAT_R2_NOTXORPEN: return ~(p ^ d);
    case PLAT_R2_NOP: return d;
    case PLAT_R2_MERGENOTPEN: return ~p | d;
    case PLAT_R2_COPYPEN: return p;
    case PLAT_R2_MERGEPENNOT: return p | ~d;
    case PLAT_R2_MERGEPEN: return p | d;
    case PLAT_R2_WHITE: return 0x00FFFFFF;
    // An unknown code leaves the destination as it was.
    default: return d;
    }
}

// A ternary operation from its truth table: the OR of the minterms whose
// bit is set, pattern weighing 4, source 2 and destination 1.
uint32_t rop3_apply(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
    // Shortcuts for particular codes, which must agree with the loop below in the colour bits.
    // 0xB8 has bits 3, 4, 5 and 7: 4 and 5 make p & ~s, 3 and 7 make s & d. For 0xFF the loop
    // would also set the top byte, which the shortcut leaves zero.
    switch (code) {
    case 0x00: return 0;
    case 0xFF: return 0x00FFFFFF;
    case 0xCC: return s;
    case 0xF0: return p;
    case 0xAA: return d;
    case 0x55: return ~d;
    case 0x33: return ~s;
    case 0xEE: return s | d;
    case 0x88: return s & d;
    case 0x66: return s ^ d;
    case 0x5A: return p ^ d;
    case 0xC0: return p & s;
    case 0x22: return d & ~s;
    case 0xBB: return ~s | d;
    case 0x44: return s & ~d;
    case 0x11: return ~(s | d);
    case 0xB8: return (p & ~s) | (d & s);
    case 0xE2: return (d & ~s) | (p & s);
    default: break;
    }
    uint32_t r = 0;
    for (int i = 0; i < 8; ++i) {
        if (!(code & (1u << i))) continue;
        // Bit i stands for one combination of inputs: i = 6 is 4 + 2, so it adds p & s & ~d. All
        // 32 bit positions are worked out at once.
        r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return r;
}

namespace {

// Applies the operation to the device pixels [x0, x1) of one row, already
// inside the clip.
void apply_run(uint32_t* row, int32_t y, int32_t x0, int32_t x1, const Paint& paint, int32_t rop2, bool mono) {
    if (rop2 == PLAT_R2_NOP) return;
    if (paint.kind == Paint::solid) {
        uint32_t p = paint.pixel;
        // Neither of these two operations complements anything, so they do without the mask used
        // below.
        switch (rop2) {
        case PLAT_R2_COPYPEN: std::fill(row + x0, row + x1, p); return;
        case PLAT_R2_XORPEN:
            for (int32_t x = x0; x < x1; ++x) row[x] ^= p;
            return;
        default: break;
        }
        // On a mono surface the top byte must stay clear: inverting white, 0x00FFFFFF, gives
        // 0xFF000000, which a test for nonzero like the one in Paint::at would not take for black.
        // The mask brings it back to 0.
        uint32_t keep = mono ? 0x00FFFFFFu : 0xFFFFFFFFu;
        for (int32_t x = x0; x < x1; ++x) row[x] = rop2_apply(rop2, p, row[x]) & keep;
        return;
    }
    uint32_t keep = mono ? 0x00FFFFFFu : 0xFFFFFFFFu;
    for (int32_t x = x0; x < x1; ++x) row[x] = rop2_apply(rop2, paint.at(x, y), row[x]) & keep;
}

}  // namespace

void fill_span(PlatHdc dc, int32_t y, int32_t x0, int32_t x1, const Paint& paint, int32_t rop2) {
    if (paint.kind == Paint::none || x0 >= x1) return;
    const Surface& sf = surface_of(dc);
    for (const PlatRect& c : clip_rects(dc)) {
        // Clip rectangles come in order of their top, so once one starts below the row no later
        // one can reach it. Those that end above the row are only skipped, as later ones may still
        // cover it.
        if (c.top > y) break;
        if (y >= c.bottom) continue;
        int32_t a = std::max(x0, c.left), b = std::min(x1, c.right);
        if (a < b) apply_run(sf.row(y), y, a, b, paint, rop2, sf.mono);
    }
}

void fill_rect(PlatHdc dc, const PlatRect& rect, const Paint& paint, int32_t rop2) {
    if (paint.kind == Paint::none) return;
    const Surface& sf = surface_of(dc);
    const bool solid = paint.kind == Paint::solid && rop2_is_solid(rop2);
    // Worked out with a destination of 0, so it holds only for operations whose result does not
    // depend on the destination. That is why the solid test asks rop2_is_solid as well as the kind
    // of paint.
    const uint32_t pixel = rop2_apply(rop2, paint.pixel, 0) & (sf.mono ? 0x00FFFFFFu : 0xFFFFFFFFu);
    for (const PlatRect& c : clip_rects(dc)) {
        int32_t top = std::max(rect.top, c.top), bottom = std::min(rect.bottom, c.bottom);
        int32_t left = std::max(rect.left, c.left), right = std::min(rect.right, c.right);
        if (left >= right) continue;
        if (solid) {
            fill_pixels(sf, {left, top, right, bottom}, pixel);
            continue;
        }
        for (int32_t y = top; y < bottom; ++y) apply_run(sf.row(y), y, left, right, paint, rop2, sf.mono);
    }
}

// The boxes must already be relative to the window origin, since only the device offset is added
// here. A region's boxes do not overlap, so an operation such as XOR reaches a pixel once.
void fill_region(PlatHdc dc, const pixman_region32_t* region, const Paint& paint, int32_t rop2) {
    int count = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(const_cast<pixman_region32_t*>(region), &count);
    for (int i = 0; i < count; ++i) {
        PlatRect r{boxes[i].x1 + dc->device_offset.x, boxes[i].y1 + dc->device_offset.y,
                   boxes[i].x2 + dc->device_offset.x, boxes[i].y2 + dc->device_offset.y};
        fill_rect(dc, r, paint, rop2);
    }
}

namespace {

// On and off lengths of the cosmetic dash styles, in pixels.
struct Dashes {
    // Even entries are on and odd ones off. Only the first count entries are set, and a total of 0
    // marks an unbroken line.
    uint32_t lengths[16];
    uint32_t count = 0;
    uint32_t total = 0;
};

Dashes dashes_of(const Pen* pen) {
    Dashes d;
    auto set = [&d](std::initializer_list<uint32_t> list) {
        for (uint32_t v : list) d.lengths[d.count++] = v;
    };
    switch (pen->style & PLAT_PS_STYLE_MASK) {
    case PLAT_PS_DASH: set({18, 6}); break;
    case PLAT_PS_DOT: set({3, 3}); break;
    case PLAT_PS_DASHDOT: set({9, 6, 3, 6}); break;
    case PLAT_PS_DASHDOTDOT: set({9, 3, 3, 3, 3, 3}); break;
    case PLAT_PS_ALTERNATE: set({1, 1}); break;
    case PLAT_PS_USERSTYLE:
        // Lengths of 0 are raised to 1, which keeps the total above zero for a list that has
        // entries. Entries past the sixteenth are dropped.
        for (uint32_t v : pen->user_style)
            if (d.count < 16) d.lengths[d.count++] = std::max<uint32_t>(v, 1);
        break;
    default: break;
    }
    for (uint32_t i = 0; i < d.count; ++i) d.total += d.lengths[i];
    return d;
}

// The total must not be 0, as it is the divisor; draw_thin_line asks only for styled pens. For
// lengths 18 and 6, position 20 leaves 2 after the first entry and falls in the gap, while 24
// wraps to 0 and is on.
bool dash_on(const Dashes& d, uint32_t position) {
    uint32_t at = position % d.total;
    for (uint32_t i = 0; i < d.count; ++i) {
        if (at < d.lengths[i]) return (i % 2) == 0;
        at -= d.lengths[i];
    }
    return true;
}

}  // namespace

// Draws from the first point up to but not including the last, so joined segments do not combine
// their shared point twice. The style position, when given, carries the dash phase from one
// segment to the next.
void draw_thin_line(PlatHdc dc, PlatPoint from, PlatPoint to, const Paint& paint, const Pen* pen,
                    uint32_t* style_position) {
    if (paint.kind == Paint::none) return;
    int32_t rop2 = dc->state.rop2;
    const Surface& sf = surface_of(dc);
    const PlatGdiRects clip = clip_rects(dc);
    if (clip.empty()) return;
    Dashes dashes = dashes_of(pen);
    bool styled = dashes.total > 0;
    Paint gap;
    // In opaque mode the gaps take the background colour. Otherwise gap keeps its default kind and
    // the walk below passes over those pixels.
    if (styled && dc->state.bk_mode == PLAT_OPAQUE) {
        gap.kind = Paint::solid;
        gap.pixel = resolve_color(dc, dc->state.bk_color);
    }
    uint32_t keep = sf.mono ? 0x00FFFFFFu : 0xFFFFFFFFu;
    // Unstyled horizontal lines are spans.
    if (!styled && from.y == to.y) {
        int32_t a = std::min(from.x, to.x), b = std::max(from.x, to.x);
        // Both directions leave out the end point: from 2 to 6 covers 2 to 5, from 6 to 2 covers 3
        // to 6.
        if (from.x < to.x) fill_span(dc, from.y, a, b, paint, rop2);
        else fill_span(dc, from.y, a + 1, b + 1, paint, rop2);
        return;
    }
    const PlatRect only = clip[0];
    bool single = clip.size() == 1;
    uint32_t position = style_position ? *style_position : 0;
    // Steps outside the clip's extents are skipped, not walked: a line with
    // far-away ends costs what its visible part does. Dashes still count them.
    const PlatRect& extents = clip_extents(dc);
    uint32_t start_position = position;
    bool first_step = true;
    int64_t major_from = std::abs(to.x - from.x) >= std::abs(to.y - from.y) ? from.x : from.y;
    bool x_major = std::abs(to.x - from.x) >= std::abs(to.y - from.y);
    walk_line(from.x, from.y, to.x, to.y, [&](int32_t x, int32_t y) {
        if (first_step) {
            // A step moves one pixel along the longer axis, so the distance on that axis counts
            // the steps skipped before the first visible one. From (0, 0) to (100, 20), a walk
            // entering at x = 40 starts 40 further into the dashes.
            position = start_position + uint32_t(std::abs((x_major ? x : y) - major_from));
            first_step = false;
        }
        const Paint* use = &paint;
        // The position advances before the clip test, so pixels hidden between clip rectangles
        // still use up their share of the dash.
        if (styled && !dash_on(dashes, position++)) use = &gap;
        if (use->kind == Paint::none) return;
        bool inside;
        if (single) {
            inside = x >= only.left && x < only.right && y >= only.top && y < only.bottom;
        } else {
            inside = false;
            for (const PlatRect& c : clip) {
                if (c.top > y) break;
                if (y < c.bottom && x >= c.left && x < c.right) {
                    inside = true;
                    break;
                }
            }
        }
        if (!inside) return;
        uint32_t* px = sf.row(y) + x;
        *px = rop2_apply(rop2, use->at(x, y), *px) & keep;
    }, &extents);
    // The length comes from the end points, not from the walk, which may have skipped steps at
    // either end. The line from (0, 0) to (100, 20) adds 100.
    int64_t length = std::max(std::abs(int64_t(to.x) - from.x), std::abs(int64_t(to.y) - from.y));
    if (style_position) *style_position = start_position + uint32_t(length);
}

namespace {

// Owns the cairo surface, while data points into it and dies with it. A copy would destroy the
// surface twice, so masks are passed by reference.
struct Mask {
    cairo_surface_t* surface = nullptr;
    unsigned char* data = nullptr;
    int stride = 0;
    ~Mask() {
        if (surface) cairo_surface_destroy(surface);
    }
    // A mask that was never rendered has no data and reads as uncovered, which lets draw_shape
    // query both masks without asking which are in use.
    bool at(int32_t x, int32_t y) const { return data && data[ptrdiff_t(y) * stride + x] >= 128; }
};

enum class Coverage { fill, stroke };

// The mask covers just the bounds, which callers have checked are not empty. On false its contents
// must not be used, but its destructor still releases the surface.
bool render_mask(Mask& mask, const std::vector<Figure>& figures, Coverage coverage, const PlatRect& bounds,
                 bool even_odd, double width, uint32_t pen_style) {
    int32_t w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
    mask.surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    if (cairo_surface_status(mask.surface) != CAIRO_STATUS_SUCCESS) return false;
    cairo_t* cr = cairo_create(mask.surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // Set before the figures add their paths, so that they can use device coordinates. With bounds
    // starting at 40, device x = 43 lands in column 3.
    cairo_translate(cr, -bounds.left, -bounds.top);
    // The figures build up one path and are filled together, so with the even-odd rule one figure
    // inside another can cut a hole.
    for (const Figure& figure : figures) figure(cr);
    if (coverage == Coverage::fill) {
        cairo_set_fill_rule(cr, even_odd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
    } else {
        cairo_set_line_width(cr, width);
        bool geometric = (pen_style & PLAT_PS_TYPE_MASK) == PLAT_PS_GEOMETRIC;
        cairo_line_cap_t cap = CAIRO_LINE_CAP_ROUND;
        cairo_line_join_t join = CAIRO_LINE_JOIN_ROUND;
        if (geometric) {
            uint32_t c = pen_style & PLAT_PS_ENDCAP_MASK, j = pen_style & PLAT_PS_JOIN_MASK;
            cap = c == PLAT_PS_ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE
                  : c == PLAT_PS_ENDCAP_FLAT ? CAIRO_LINE_CAP_BUTT
                                             : CAIRO_LINE_CAP_ROUND;
            join = j == PLAT_PS_JOIN_MITER ? CAIRO_LINE_JOIN_MITER
                   : j == PLAT_PS_JOIN_BEVEL ? CAIRO_LINE_JOIN_BEVEL
                                             : CAIRO_LINE_JOIN_ROUND;
        }
        cairo_set_line_cap(cr, cap);
        cairo_set_line_join(cr, join);
        // Geometric dashes scale with the width.
        double unit = std::max(width, 1.0);
        std::vector<double> dash;
        // With width 4, the dash style is 12 on and 4 off. Styles not listed here are stroked
        // unbroken.
        switch (pen_style & PLAT_PS_STYLE_MASK) {
        case PLAT_PS_DASH: dash = {3 * unit, unit}; break;
        case PLAT_PS_DOT: dash = {unit, unit}; break;
        case PLAT_PS_DASHDOT: dash = {3 * unit, unit, unit, unit}; break;
        case PLAT_PS_DASHDOTDOT: dash = {3 * unit, unit, unit, unit, unit, unit}; break;
        default: break;
        }
        if (!dash.empty()) cairo_set_dash(cr, dash.data(), int(dash.size()), 0);
        cairo_stroke(cr);
    }
    // The status has to be read before the context is destroyed; it also reports errors raised
    // while the figures built the path.
    bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    // cairo requires a flush before the pixels are read directly, as drawing may still be pending.
    cairo_surface_flush(mask.surface);
    mask.data = cairo_image_surface_get_data(mask.surface);
    mask.stride = cairo_image_surface_get_stride(mask.surface);
    return ok;
}

// An overlap empty on either axis becomes all zeros, so a caller can detect it by testing one axis
// alone.
PlatRect intersect_or_empty(const PlatRect& a, const PlatRect& b) {
    PlatRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
    if (r.left >= r.right || r.top >= r.bottom) return {0, 0, 0, 0};
    return r;
}

}  // namespace

void draw_shape(PlatHdc dc, const ShapeDraw& shape, const Paint& fill_paint, const Paint& stroke_paint) {
    // Limiting the masks to the clip's extents keeps their size to what can be visible, however
    // large the shape is.
    PlatRect bounds = intersect_or_empty(shape.bounds, clip_extents(dc));
    if (bounds.left >= bounds.right) return;
    Mask fill, stroke;
    bool use_fill = fill_paint.kind != Paint::none && !shape.fill.empty();
    bool use_stroke = stroke_paint.kind != Paint::none && !shape.stroke.empty();
    // Both masks are made before a pixel is written, so a failure in either leaves the surface
    // untouched.
    if (use_fill && !render_mask(fill, shape.fill, Coverage::fill, bounds, shape.even_odd, 0, 0)) return;
    if (use_stroke &&
        !render_mask(stroke, shape.stroke, Coverage::stroke, bounds, false, shape.stroke_width, shape.pen_style))
        return;
    int32_t rop2 = dc->state.rop2;
    int32_t w = bounds.right - bounds.left;
    for (int32_t y = bounds.top; y < bounds.bottom; ++y) {
        int32_t my = y - bounds.top;
        int32_t x = 0;
        while (x < w) {
            // The stroke wins where both masks cover a pixel, so it is combined once, with one
            // paint. Otherwise XOR would apply the brush and then the pen to it.
            int kind = stroke.at(x, my) ? 2 : fill.at(x, my) ? 1 : 0;
            int32_t end = x + 1;
            while (end < w && (stroke.at(end, my) ? 2 : fill.at(end, my) ? 1 : 0) == kind) ++end;
            // The bounds came from the extents only, which may span holes in the clip; fill_span
            // cuts the run to the actual rectangles.
            if (kind == 2) fill_span(dc, y, bounds.left + x, bounds.left + end, stroke_paint, rop2);
            else if (kind == 1) fill_span(dc, y, bounds.left + x, bounds.left + end, fill_paint, rop2);
            x = end;
        }
    }
}

void rasterise_region(const std::vector<Figure>& figures, bool even_odd, const PlatRect& bounds,
                      pixman_region32_t* out) {
    // The region must be initialised on entry, as its old contents are released first. It stays
    // empty if the bounds are empty or the mask fails.
    pixman_region32_fini(out);
    pixman_region32_init(out);
    if (bounds.left >= bounds.right || bounds.top >= bounds.bottom) return;
    Mask mask;
    if (!render_mask(mask, figures, Coverage::fill, bounds, even_odd, 0, 0)) return;
    std::vector<pixman_box32_t> boxes;
    int32_t w = bounds.right - bounds.left;
    for (int32_t y = 0; y < bounds.bottom - bounds.top; ++y) {
        int32_t x = 0;
        while (x < w) {
            while (x < w && !mask.at(x, y)) ++x;
            int32_t start = x;
            while (x < w && mask.at(x, y)) ++x;
            // Each run becomes a box one row high: with bounds starting at 10, columns 3 to 5 give
            // left 13 and right 16.
            if (x > start)
                boxes.push_back({bounds.left + start, bounds.top + y, bounds.left + x, bounds.top + y + 1});
        }
    }
    if (!boxes.empty()) {
        // pixman_region32_init_rects initialises its target without releasing what it held, so the
        // empty region is finished first. It also joins rows with equal spans into taller boxes.
        pixman_region32_fini(out);
        pixman_region32_init_rects(out, boxes.data(), int(boxes.size()));
    }
}

}  // namespace plat_gdi
