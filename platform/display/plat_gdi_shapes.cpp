// Lines, shapes, pixels and paths. One-pixel pens step their lines as
// LineTo does (the last pixel left out) and rectangles are spans; ellipses,
// arcs, chords, pies, wide pens and paths go through cairo's masks. An open
// path records the figures instead of drawing them.
#include "platform/display/internal/gdi_internal.h"

#include "platform/plat_lasterror.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

using namespace plat_gdi;

namespace {

// Puts the corners in order, so callers may pass a box with its corners swapped: (10, 2, 4, 8)
// becomes (4, 2, 10, 8). The result is half-open like the other boxes here, with right and bottom
// just past the last pixel.
PlatRect normalised(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

bool thin(const Pen* pen) { return pen->width <= 1; }

// A width of 0 counts as one pixel, in step with thin(), which treats 0 and 1 alike.
double pen_width(const Pen* pen) { return double(std::max<uint32_t>(pen->width, 1)); }

// Figures in device coordinates; points lie on pixel corners.
Figure move_figure(double x, double y) {
    // The coordinates are captured by value because a recorded figure is replayed long after the
    // call that made it has returned.
    return [x, y](cairo_t* cr) { cairo_move_to(cr, x, y); };
}
Figure line_figure(double x, double y) {
    return [x, y](cairo_t* cr) { cairo_line_to(cr, x, y); };
}

Figure rect_figure(double l, double t, double r, double b) {
    return [=](cairo_t* cr) {
        cairo_new_sub_path(cr);
        cairo_rectangle(cr, l, t, r - l, b - t);
    };
}

enum class ArcKind { open, chord, pie };

// An elliptic arc inside the box from angle a0 to a1 (radians in the box's
// unit circle, y down), counter-clockwise on the screen when ccw.
Figure arc_figure(double l, double t, double r, double b, double a0, double a1, bool ccw, ArcKind kind,
                  bool full) {
    // Builds the arc on a unit circle that is moved and scaled to the box. A box from (0, 0) to
    // (10, 4) gives radii 5 and 2 around the centre (5, 2). A box without width or height adds
    // nothing to the path.
    return [=](cairo_t* cr) {
        double rx = (r - l) / 2, ry = (b - t) / 2;
        if (rx <= 0 || ry <= 0) return;
        double cx = l + rx, cy = t + ry;
        // Drops the current point, so that cairo does not join the previous figure to the start of
        // this arc with a straight line.
        cairo_new_sub_path(cr);
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        // Starting at the centre makes cairo add the first radius when the arc begins, and closing
        // the path adds the second. A full turn has no radii, so it skips this.
        if (kind == ArcKind::pie && !full) cairo_move_to(cr, 0, 0);
        double end = a1;
        // Equal start and end angles would give an empty arc, so a full turn ends 2π away in the
        // drawing direction.
        if (full) end = ccw ? a0 - 2 * M_PI : a0 + 2 * M_PI;
        if (ccw) cairo_arc_negative(cr, 0, 0, 1, a0, end);
        else cairo_arc(cr, 0, 0, 1, a0, end);
        if (kind != ArcKind::open || full) cairo_close_path(cr);
        // The scale is undone while the path stays as built. A stroke made later therefore has an
        // even width instead of one stretched by the box's radii.
        cairo_restore(cr);
    };
}

Figure ellipse_figure(double l, double t, double r, double b) {
    return arc_figure(l, t, r, b, 0, 0, false, ArcKind::chord, true);
}

// The angle of a radial point in the box's unit circle.
double radial_angle(const PlatRect& box, PlatPoint p) {
    // Offsets are divided by the radii before the angle is taken, which matches the scaled circle
    // of arc_figure. In a box from (0, 0) to (20, 10) the corner (20, 10) gives (1, 1) and so π/4,
    // although its angle on the screen is smaller.
    double rx = (box.right - box.left) / 2.0, ry = (box.bottom - box.top) / 2.0;
    double cx = box.left + rx, cy = box.top + ry;
    if (rx <= 0 || ry <= 0) return 0;
    return std::atan2((p.y - cy) / ry, (p.x - cx) / rx);
}

PlatRect grown(const PlatRect& r, int32_t by) { return {r.left - by, r.top - by, r.right + by, r.bottom + by}; }

void record(PlatHdc dc, Figure figure) { dc->path.push_back(std::move(figure)); }

// Pen and brush for a closed shape over a box: the fill covers the box and
// the pen's stroke runs half its width inside the edge.
void draw_box_shape(PlatHdc dc, const PlatRect& box, double a0, double a1, ArcKind kind, bool full, bool filled) {
    // Shared by ellipses, arcs, chords and pies. Both figures are built from the same angles and
    // differ only in their box. An unfilled shape leaves the fill list empty and passes a default
    // paint for it.
    Pen* pen = current_pen(dc);
    Paint stroke = pen_paint(dc);
    Paint fill = filled ? brush_paint(dc, current_brush(dc)) : Paint{};
    bool ccw = dc->state.arc_direction == PLAT_AD_COUNTERCLOCKWISE;
    ShapeDraw shape;
    shape.bounds = grown(box, int32_t(pen->width) + 1);
    if (stroke.kind == Paint::none) {
        // Without a pen the shape is one pixel smaller to the right and below.
        if (filled)
            shape.fill.push_back(arc_figure(box.left, box.top, box.right - 1, box.bottom - 1, a0, a1, ccw, kind, full));
    } else {
        // Half the pen's width is taken off each side because cairo centres a stroke on its path.
        // With a box from 0 to 10 and a pen of 4 the path runs from 2 to 8, and the ink covers 0
        // to 4 and 6 to 10, staying within the box.
        double w = pen_width(pen), h = w / 2;
        if (filled) shape.fill.push_back(arc_figure(box.left, box.top, box.right, box.bottom, a0, a1, ccw, kind, full));
        shape.stroke.push_back(
            arc_figure(box.left + h, box.top + h, box.right - h, box.bottom - h, a0, a1, ccw, kind, full));
        shape.stroke_width = w;
        shape.pen_style = pen->style;
    }
    draw_shape(dc, shape, fill, stroke);
}

int32_t arc_call(PlatHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xs, int32_t ys,
                 int32_t xe, int32_t ye, ArcKind kind) {
    // The common body of arc, chord and pie. The box and both radial points are converted to
    // device coordinates first, so the angles are measured in the space the figure is drawn in.
    if (!check_dc(dc)) return 0;
    PlatPoint a = to_device(dc, left, top), b = to_device(dc, right, bottom);
    PlatRect box = normalised(a.x, a.y, b.x, b.y);
    PlatPoint s = to_device(dc, xs, ys), e = to_device(dc, xe, ye);
    double a0 = radial_angle(box, s), a1 = radial_angle(box, e);
    // Two radial points in the same direction mean the whole ellipse. In a box from (0, 0) to (20,
    // 10), the points (20, 5) and (40, 5) both give angle 0. The small tolerance absorbs rounding
    // in atan2.
    bool full = std::fabs(a0 - a1) < 1e-9;
    if (dc->path_open) {
        bool ccw = dc->state.arc_direction == PLAT_AD_COUNTERCLOCKWISE;
        // The recorded figure uses the bare box, without the half-pen inset of draw_box_shape,
        // because the pen is chosen only when the path is stroked.
        record(dc, arc_figure(box.left, box.top, box.right, box.bottom, a0, a1, ccw, kind, full));
        return 1;
    }
    draw_box_shape(dc, box, a0, a1, kind, full, kind != ArcKind::open);
    return 1;
}

// A wide pen's stroke through pixel centres.
void draw_wide_lines(PlatHdc dc, const PlatPoint* points, int32_t count, bool closed) {
    Pen* pen = current_pen(dc);
    Paint stroke = pen_paint(dc);
    if (stroke.kind == Paint::none || count < 2) return;
    std::vector<PlatPoint> device(points, points + count);
    // The bounds are half-open, so each point counts as a whole pixel and adds 1 on the right and
    // below. A single point at (3, 4) covers (3, 4) to (4, 5).
    PlatRect bounds{device[0].x, device[0].y, device[0].x + 1, device[0].y + 1};
    for (const PlatPoint& p : device) {
        bounds.left = std::min(bounds.left, p.x);
        bounds.top = std::min(bounds.top, p.y);
        bounds.right = std::max(bounds.right, p.x + 1);
        bounds.bottom = std::max(bounds.bottom, p.y + 1);
    }
    ShapeDraw shape;
    // The margin is wider than half the pen because corners and line ends can reach beyond the
    // stroke's own half width.
    shape.bounds = grown(bounds, int32_t(pen->width) * 2 + 2);
    shape.stroke.push_back([device, closed](cairo_t* cr) {
        cairo_new_sub_path(cr);
        // After a new sub-path there is no current point, so cairo treats the first line_to as a
        // move. The added 0.5 takes the path from pixel corners to pixel centres.
        for (const PlatPoint& p : device) cairo_line_to(cr, p.x + 0.5, p.y + 0.5);
        if (closed) cairo_close_path(cr);
    });
    shape.stroke_width = pen_width(pen);
    shape.pen_style = pen->style;
    draw_shape(dc, shape, Paint{}, stroke);
}

// Lines through device points with the current pen.
void draw_lines(PlatHdc dc, const PlatPoint* device, int32_t count, bool closed) {
    Pen* pen = current_pen(dc);
    if (!thin(pen)) {
        draw_wide_lines(dc, device, count, closed);
        return;
    }
    Paint paint = pen_paint(dc);
    // One position is carried through all the segments by pointer instead of starting again at
    // each corner. As every segment leaves out its last pixel, the next one begins on exactly that
    // pixel and no corner is drawn twice.
    uint32_t position = 0;
    for (int32_t i = 0; i + 1 < count; ++i) draw_thin_line(dc, device[i], device[i + 1], paint, pen, &position);
    // The closing segment runs back to the first point. For three points the order is 0 to 1, 1 to
    // 2, then 2 to 0, all with the same running position.
    if (closed && count > 1) draw_thin_line(dc, device[count - 1], device[0], paint, pen, &position);
}

std::vector<PlatPoint> device_points(PlatHdc dc, const PlatPoint* points, int32_t count) {
    // A negative count gives an empty list instead of a huge size.
    std::vector<PlatPoint> out(size_t(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i) out[size_t(i)] = to_device(dc, points[i].x, points[i].y);
    return out;
}

}  // namespace

void plat_gdi::path_move_to(PlatHdc dc, int32_t x, int32_t y) {
    // Does nothing outside an open path, so it can be called whatever state the context is in.
    if (!dc->path_open) return;
    PlatPoint p = to_device(dc, x, y);
    record(dc, move_figure(p.x, p.y));
}

int32_t plat_line_to(PlatHdc dc, int32_t x, int32_t y) {
    if (!check_dc(dc)) return 0;
    // The start is converted before the position is overwritten on the next line. The position is
    // kept in logical coordinates, so it is converted again at each use.
    PlatPoint from = to_device(dc, dc->state.position.x, dc->state.position.y), to = to_device(dc, x, y);
    dc->state.position = {x, y};
    if (dc->path_open) {
        // Only the end is recorded, as the line continues from the path's current point.
        record(dc, line_figure(to.x, to.y));
        return 1;
    }
    PlatPoint both[2] = {from, to};
    draw_lines(dc, both, 2, false);
    return 1;
}

int32_t plat_polyline(PlatHdc dc, const PlatPoint* points, int32_t count) {
    if (!check_dc(dc)) return 0;
    if (!points || count < 2) return plat_gdi_invalid_parameter();
    std::vector<PlatPoint> device = device_points(dc, points, count);
    if (dc->path_open) {
        // A polyline stands on its own: it starts with a move and neither reads nor changes the
        // current position, unlike plat_polyline_to.
        record(dc, move_figure(device[0].x, device[0].y));
        for (int32_t i = 1; i < count; ++i) record(dc, line_figure(device[size_t(i)].x, device[size_t(i)].y));
        return 1;
    }
    draw_lines(dc, device.data(), count, false);
    return 1;
}

int32_t plat_polyline_to(PlatHdc dc, const PlatPoint* points, int32_t count) {
    if (!check_dc(dc)) return 0;
    if (!points || count < 1) return plat_gdi_invalid_parameter();
    std::vector<PlatPoint> device;
    // The current position becomes point 0, which is why a single point is enough here while
    // plat_polyline needs two.
    device.push_back(to_device(dc, dc->state.position.x, dc->state.position.y));
    for (const PlatPoint& p : device_points(dc, points, count)) device.push_back(p);
    dc->state.position = points[count - 1];
    if (dc->path_open) {
        // Starts at 1 because point 0 is where the path already stands.
        for (size_t i = 1; i < device.size(); ++i) record(dc, line_figure(device[i].x, device[i].y));
        return 1;
    }
    draw_lines(dc, device.data(), int32_t(device.size()), false);
    return 1;
}

int32_t plat_polygon(PlatHdc dc, const PlatPoint* points, int32_t count) {
    if (!check_dc(dc)) return 0;
    if (!points || count < 2) return plat_gdi_invalid_parameter();
    std::vector<PlatPoint> device = device_points(dc, points, count);
    // The figure owns a copy of the points, since an open path keeps it after this call's vector
    // and the caller's array are gone.
    Figure figure = [device](cairo_t* cr) {
        cairo_new_sub_path(cr);
        for (const PlatPoint& p : device) cairo_line_to(cr, p.x, p.y);
        cairo_close_path(cr);
    };
    if (dc->path_open) {
        record(dc, figure);
        return 1;
    }
    PlatRect bounds{device[0].x, device[0].y, device[0].x, device[0].y};
    for (const PlatPoint& p : device) {
        bounds.left = std::min(bounds.left, p.x);
        bounds.top = std::min(bounds.top, p.y);
        bounds.right = std::max(bounds.right, p.x + 1);
        bounds.bottom = std::max(bounds.bottom, p.y + 1);
    }
    ShapeDraw shape;
    shape.bounds = bounds;
    shape.fill.push_back(figure);
    // Alternate mode selects the even-odd rule, under which overlapping parts of the outline
    // cancel out.
    shape.even_odd = dc->state.poly_fill_mode == PLAT_ALTERNATE;
    // The interior goes first with an empty stroke paint, then draw_lines puts the outline over
    // its edge. Swapping the two would let the fill cover part of the outline.
    draw_shape(dc, shape, brush_paint(dc, current_brush(dc)), Paint{});
    draw_lines(dc, device.data(), count, true);
    return 1;
}

int32_t plat_rectangle(PlatHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!check_dc(dc)) return 0;
    PlatPoint a = to_device(dc, left, top), b = to_device(dc, right, bottom);
    PlatRect box = normalised(a.x, a.y, b.x, b.y);
    if (dc->path_open) {
        record(dc, rect_figure(box.left, box.top, box.right, box.bottom));
        return 1;
    }
    Pen* pen = current_pen(dc);
    Paint stroke = pen_paint(dc);
    Paint fill = brush_paint(dc, current_brush(dc));
    int32_t rop2 = dc->state.rop2;
    if (stroke.kind == Paint::none) {
        // Without a pen the right and bottom pixel rows are given up: a box from 0 to 10 fills 0
        // to 9 each way.
        fill_rect(dc, {box.left, box.top, box.right - 1, box.bottom - 1}, fill, rop2);
        return 1;
    }
    if (box.right - box.left < 1 || box.bottom - box.top < 1) return 1;
    if (thin(pen)) {
        // Four sides, each leaving its last pixel to the next.
        PlatPoint corners[4] = {{box.left, box.top},
                                {box.right - 1, box.top},
                                {box.right - 1, box.bottom - 1},
                                {box.left, box.bottom - 1}};
        // In a box one pixel wide or high, opposite sides fall on the same pixels. One fill
        // touches each pixel once, which matters for raster operations such as XOR, where a second
        // pass would undo the first.
        if (box.right - box.left == 1 || box.bottom - box.top == 1) {
            fill_rect(dc, box, stroke, rop2);
        } else {
            uint32_t position = 0;
            for (int i = 0; i < 4; ++i) draw_thin_line(dc, corners[i], corners[(i + 1) % 4], stroke, pen, &position);
        }
        fill_rect(dc, {box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, fill, rop2);
        return 1;
    }
    // A wide pen is centred on the one-pixel outline, or inside the box for
    // the inside-frame style.
    int32_t w = int32_t(pen->width);
    PlatRect outer, inner;
    if ((pen->style & PLAT_PS_STYLE_MASK) == PLAT_PS_INSIDEFRAME) {
        outer = box;
    } else {
        // With a pen of 3, lead is 1 and a box from 0 to 10 gives outer -1 to 11 and inner 2 to 8.
        // The left band is pixels -1 to 1 around pixel 0 and the right band 8 to 10 around pixel
        // 9. An even width puts its extra pixel to the right and below.
        int32_t lead = (w - 1) / 2;
        outer = {box.left - lead, box.top - lead, box.right - 1 - lead + w, box.bottom - 1 - lead + w};
    }
    inner = {outer.left + w, outer.top + w, outer.right - w, outer.bottom - w};
    // The bands meet or overlap when the pen is too wide for the box, so the whole outer box is
    // painted once with the pen and no interior is left.
    if (inner.left >= inner.right || inner.top >= inner.bottom) {
        fill_rect(dc, outer, stroke, rop2);
        return 1;
    }
    // The top and bottom bands take the full width and the side bands only the rows between them.
    // No corner is painted twice, which keeps raster operations that depend on the destination
    // correct.
    fill_rect(dc, {outer.left, outer.top, outer.right, inner.top}, stroke, rop2);
    fill_rect(dc, {outer.left, inner.bottom, outer.right, outer.bottom}, stroke, rop2);
    fill_rect(dc, {outer.left, inner.top, inner.left, inner.bottom}, stroke, rop2);
    fill_rect(dc, {inner.right, inner.top, outer.right, inner.bottom}, stroke, rop2);
    fill_rect(dc, inner, fill, rop2);
    return 1;
}

int32_t plat_ellipse(PlatHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!check_dc(dc)) return 0;
    PlatPoint a = to_device(dc, left, top), b = to_device(dc, right, bottom);
    PlatRect box = normalised(a.x, a.y, b.x, b.y);
    if (dc->path_open) {
        record(dc, ellipse_figure(box.left, box.top, box.right, box.bottom));
        return 1;
    }
    // The angles are ignored because full is set, so 0 and 0 serve as placeholders.
    draw_box_shape(dc, box, 0, 0, ArcKind::chord, true, true);
    return 1;
}

int32_t plat_arc(PlatHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xs, int32_t ys,
                 int32_t xe, int32_t ye) {
    return arc_call(dc, left, top, right, bottom, xs, ys, xe, ye, ArcKind::open);
}

int32_t plat_chord(PlatHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xs, int32_t ys,
                   int32_t xe, int32_t ye) {
    return arc_call(dc, left, top, right, bottom, xs, ys, xe, ye, ArcKind::chord);
}

int32_t plat_pie(PlatHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xs, int32_t ys,
                 int32_t xe, int32_t ye) {
    return arc_call(dc, left, top, right, bottom, xs, ys, xe, ye, ArcKind::pie);
}

// ---- Pixels ----

namespace {

bool inside_clip(PlatHdc dc, PlatPoint p) {
    for (const PlatRect& c : clip_rects(dc)) {
        // Stopping early relies on the clip rectangles being ordered by their top edge: once one
        // starts below the point, so do the rest.
        if (c.top > p.y) break;
        if (p.y < c.bottom && p.x >= c.left && p.x < c.right) return true;
    }
    return false;
}

}  // namespace

PlatColorRef plat_set_pixel(PlatHdc dc, int32_t x, int32_t y, PlatColorRef color) {
    if (!check_dc(dc)) return PLAT_CLR_INVALID;
    PlatPoint p = to_device(dc, x, y);
    // The clip test must come before the surface is indexed, since the converted point can lie
    // anywhere, even at negative coordinates.
    if (!inside_clip(dc, p)) return PLAT_CLR_INVALID;
    uint32_t pixel = resolve_color(dc, color);
    surface_of(dc).row(p.y)[p.x] = pixel;
    // Returns the colour that was stored, which may differ from the one asked for once
    // resolve_color has run.
    return to_colorref(pixel);
}

int32_t plat_set_pixel_v(PlatHdc dc, int32_t x, int32_t y, PlatColorRef color) {
    return plat_set_pixel(dc, x, y, color) != PLAT_CLR_INVALID;
}

PlatColorRef plat_get_pixel(PlatHdc dc, int32_t x, int32_t y) {
    if (!check_dc(dc)) return PLAT_CLR_INVALID;
    PlatPoint p = to_device(dc, x, y);
    if (!inside_clip(dc, p)) return PLAT_CLR_INVALID;
    // The top byte is masked off because drawing can leave alpha there, and it is not part of the
    // colour.
    return to_colorref(surface_of(dc).row(p.y)[p.x] & 0x00FFFFFF);
}

int32_t plat_line_dda(int32_t x1, int32_t y1, int32_t x2, int32_t y2, PlatLineDdaProc proc, PlatLparam data) {
    if (!proc) return plat_gdi_invalid_parameter();
    // No context takes part, so the points go to the callback without conversion to device
    // coordinates.
    walk_line(x1, y1, x2, y2, [&](int32_t x, int32_t y) { proc(x, y, data); });
    return 1;
}

// ---- Rectangle helpers of the window manager ----

namespace {

PlatRect device_rect(PlatHdc dc, const PlatRect& r) {
    PlatPoint a = to_device(dc, r.left, r.top), b = to_device(dc, r.right, r.bottom);
    // The corners are not put in order here, so callers that need a proper rectangle test for an
    // empty or inverted one themselves.
    return {a.x, a.y, b.x, b.y};
}

}  // namespace

int32_t plat_fill_rect(PlatHdc dc, const PlatRect* rect, PlatHbrush handle) {
    if (!check_dc(dc)) return 0;
    auto* brush = check<Brush>(handle, PLAT_OBJ_BRUSH);
    if (!brush) return 0;
    if (!rect) return plat_gdi_invalid_parameter();
    // The mix is fixed to copying, so the context's own raster operation has no effect, unlike in
    // plat_rectangle.
    fill_rect(dc, device_rect(dc, *rect), brush_paint(dc, brush), PLAT_R2_COPYPEN);
    return 1;
}

int32_t plat_invert_rect(PlatHdc dc, const PlatRect* rect) {
    if (!check_dc(dc)) return 0;
    if (!rect) return plat_gdi_invalid_parameter();
    // The NOT operation uses only the destination, so the paint's colour does not matter; it just
    // has to be of a kind other than none. Inverting the same rectangle twice restores it.
    Paint any;
    any.kind = Paint::solid;
    fill_rect(dc, device_rect(dc, *rect), any, PLAT_R2_NOT);
    return 1;
}

int32_t plat_frame_rect(PlatHdc dc, const PlatRect* rect, PlatHbrush handle) {
    if (!check_dc(dc)) return 0;
    auto* brush = check<Brush>(handle, PLAT_OBJ_BRUSH);
    if (!brush) return 0;
    if (!rect) return plat_gdi_invalid_parameter();
    PlatRect r = device_rect(dc, *rect);
    if (r.left >= r.right || r.top >= r.bottom) return 1;
    Paint paint = brush_paint(dc, brush);
    fill_rect(dc, {r.left, r.top, r.right, r.top + 1}, paint, PLAT_R2_COPYPEN);
    fill_rect(dc, {r.left, r.bottom - 1, r.right, r.bottom}, paint, PLAT_R2_COPYPEN);
    // The sides leave out the top and bottom rows, which the two fills above have already painted.
    fill_rect(dc, {r.left, r.top + 1, r.left + 1, r.bottom - 1}, paint, PLAT_R2_COPYPEN);
    fill_rect(dc, {r.right - 1, r.top + 1, r.right, r.bottom - 1}, paint, PLAT_R2_COPYPEN);
    return 1;
}

int32_t plat_draw_focus_rect(PlatHdc dc, const PlatRect* rect) {
    if (!check_dc(dc)) return 0;
    if (!rect) return plat_gdi_invalid_parameter();
    PlatRect r = device_rect(dc, *rect);
    if (r.left >= r.right || r.top >= r.bottom) return 1;
    // Every other pixel of the frame, XORed with white (a checker pattern
    // anchored at the device origin).
    static const Pattern checker = {2, 2, false, {0x00FFFFFF, 0, 0, 0x00FFFFFF}};
    // The paint refers to the tile by pointer, so the checker is static. Its white entries fall
    // where x + y is even, and the zero entries leave their pixels unchanged under XOR. Drawing
    // the same rectangle again removes it.
    Paint paint;
    paint.kind = Paint::pattern;
    paint.tile = &checker;
    paint.to_mono = surface_of(dc).mono;
    fill_rect(dc, {r.left, r.top, r.right, r.top + 1}, paint, PLAT_R2_XORPEN);
    // In a rectangle one pixel high the bottom row is also the top row, and a second XOR would
    // erase it. The right side is guarded in the same way for a width of one.
    if (r.bottom - r.top > 1) fill_rect(dc, {r.left, r.bottom - 1, r.right, r.bottom}, paint, PLAT_R2_XORPEN);
    fill_rect(dc, {r.left, r.top + 1, r.left + 1, r.bottom - 1}, paint, PLAT_R2_XORPEN);
    if (r.right - r.left > 1) fill_rect(dc, {r.right - 1, r.top + 1, r.right, r.bottom - 1}, paint, PLAT_R2_XORPEN);
    return 1;
}

// ---- Paths ----

int32_t plat_begin_path(PlatHdc dc) {
    if (!check_dc(dc)) return 0;
    // A context's path is in one of three states: none, open (shapes are recorded) or closed
    // (ready to be used). Starting a new one throws away whatever was recorded before, finished or
    // not.
    dc->path.clear();
    dc->path_open = true;
    dc->path_closed = false;
    return 1;
}

int32_t plat_end_path(PlatHdc dc) {
    if (!check_dc(dc)) return 0;
    if (!dc->path_open) return plat_gdi_invalid_parameter();
    // From here on shapes are drawn again, and the recorded figures wait for the fill, stroke or
    // region call that uses them up.
    dc->path_open = false;
    dc->path_closed = true;
    return 1;
}

int32_t plat_abort_path(PlatHdc dc) {
    if (!check_dc(dc)) return 0;
    dc->path.clear();
    dc->path_open = false;
    dc->path_closed = false;
    return 1;
}

namespace {

// The pixels a path may touch.
PlatRect path_bounds(const std::vector<Figure>& figures, double grow) {
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    // Replays the figures into a one-pixel scratch context just to measure them. cairo's path
    // extents ignore the surface's size, so the small surface does not cut them.
    for (const Figure& figure : figures) figure(cr);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_path_extents(cr, &x1, &y1, &x2, &y2);
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    // Rounds outwards and adds one more pixel on the right and below. Extents of 2 to 10.5 without
    // growth become 2 to 12.
    return {int32_t(std::floor(x1 - grow)), int32_t(std::floor(y1 - grow)), int32_t(std::ceil(x2 + grow)) + 1,
            int32_t(std::ceil(y2 + grow)) + 1};
}

bool take_closed_path(PlatHdc dc) {
    if (!check_dc(dc)) return false;
    if (!dc->path_closed) return plat_gdi_invalid_parameter();
    return true;
}

}  // namespace

PlatHrgn plat_path_to_region(PlatHdc dc) {
    if (!take_closed_path(dc)) return nullptr;
    RegionObject* region = make_region();
    rasterise_region(dc->path, dc->state.poly_fill_mode == PLAT_ALTERNATE, path_bounds(dc->path, 0), &region->region);
    // Figures are held in device coordinates, while the region is given relative to the context's
    // origin. With an offset of (30, 20), a device x of 35 becomes 5.
    pixman_region32_translate(&region->region, -dc->device_offset.x, -dc->device_offset.y);
    dc->path.clear();
    dc->path_closed = false;
    return region;
}

int32_t plat_fill_path(PlatHdc dc) {
    if (!take_closed_path(dc)) return 0;
    ShapeDraw shape;
    shape.fill = std::move(dc->path);
    shape.even_odd = dc->state.poly_fill_mode == PLAT_ALTERNATE;
    // Measured from shape.fill because the figures have just been moved out of the context's path.
    shape.bounds = path_bounds(shape.fill, 0);
    draw_shape(dc, shape, brush_paint(dc, current_brush(dc)), Paint{});
    dc->path.clear();
    dc->path_closed = false;
    return 1;
}

int32_t plat_stroke_path(PlatHdc dc) {
    if (!take_closed_path(dc)) return 0;
    Pen* pen = current_pen(dc);
    ShapeDraw shape;
    // Path points lie on pixel corners; the pen runs through the centres.
    shape.stroke.push_back([](cairo_t* cr) { cairo_translate(cr, 0.5, 0.5); });
    for (Figure& f : dc->path) shape.stroke.push_back(std::move(f));
    shape.stroke_width = pen_width(pen);
    shape.pen_style = pen->style;
    // The bounds are grown by the full pen width plus one, which covers the ink beside the path as
    // well as the half-pixel shift.
    shape.bounds = path_bounds(shape.stroke, pen_width(pen) + 1);
    draw_shape(dc, shape, Paint{}, pen_paint(dc));
    dc->path.clear();
    dc->path_closed = false;
    return 1;
}
