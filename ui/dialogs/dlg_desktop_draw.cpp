// This module implements the desktop's drawing on the screen: every shape
// drawn in invert mode through one screen context per operation, the cache
// of the rectangles currently inverted, the rubber band and the drop
// indicator, which draw nothing while their shape stays the same.
#include <algorithm>

#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/dialogs/dlg_desktop.h"
#include "ui/dialogs/internal/dlg_desktop_internal.h"
#include "ui/dialogs/internal/dlg_support.h"
#include "ui/graphics/gfx_context.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/ui_init.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Requests enter through desk_draw_operation, which unpacks 64-bit argument slots and sends them
// down one of two paths. Points, lines, outlines, ellipses, arcs and filled polygons become a
// DrawRequest that draw puts on the screen without any record. Filled rectangles, the rubber band
// and the drop indicator also go through the cache kept in a desktop attribute, so that a later
// call can erase them by inverting them again. Erasing therefore relies on the cache matching what
// is inverted on the screen. The last band or indicator shape sits in file-wide statics, shared by
// whichever desktop handle is passed.
enum class Shape {
    points,
    lines,
    polyline,
    polygon,
    filled_polygon,
    rects,
    filled_rects,
    ellipses,
    filled_ellipses,
    arcs,
    filled_arcs,
};

// One drawing request: the shape and its data (the count of elements of the
// one array the shape reads; lines read both point arrays).
struct DrawRequest {
    Shape shape;
    int32_t count;
    const ui_point* points = nullptr;
    // Paired by index with points: line i runs from points[i] to ends[i].
    const ui_point* ends = nullptr;
    const ui_rect* rects = nullptr;
    const ui_gfx_arc* arcs = nullptr;
};

// The shapes a rubber band or drop indicator computed last (at most five),
// which an indicator of another kind fills again.
ui_rect s_last_shape[5] = {};
// Zero until the first band or indicator is computed; an indicator of another kind then only
// erases what is cached.
int32_t s_last_count = 0;

// With no argument array every slot reads as 0, so pointers come out null and counts 0, and the
// operations end without drawing.
int64_t slot_argument(const int64_t* arguments, int32_t index)
{
    return arguments != nullptr ? arguments[index] : 0;
}

template <typename T>
const T* pointer_argument(const int64_t* arguments, int32_t index)
{
    return reinterpret_cast<const T*>(static_cast<intptr_t>(slot_argument(arguments, index)));
}

// A point passed by value in its slot_argument slot.
ui_point point_argument(const int64_t* arguments, int32_t index)
{
    const auto slot = static_cast<uint64_t>(slot_argument(arguments, index));
    // x sits in the low 32 bits and y in the high 32; going through uint32_t keeps negative
    // coordinates. The slot 0xFFFFFFFF00000005 gives x = 5, y = -1.
    return {static_cast<int32_t>(static_cast<uint32_t>(slot)), static_cast<int32_t>(static_cast<uint32_t>(slot >> 32))};
}

bool desktop_realized(db_handle desktop)
{
    return _ui_krn_is_realized(desktop) == 1;
}

bool uses_brush(Shape shape)
{
    return shape == Shape::filled_polygon || shape == Shape::filled_rects || shape == Shape::filled_ellipses ||
           shape == Shape::filled_arcs;
}

// The box around the rectangles of rectangle and ellipse requests; empty for
// the other shapes (the whole screen is drawn on).
ui_rect bounding_box(const DrawRequest& request)
{
    if (request.rects == nullptr)
        return {0, 0, 0, 0};
    // The edges are 64-bit so that x + width cannot overflow. Rectangles {10, 10, 5, 5} and {20,
    // 0, 10, 4} give left 10, top 0, right 30, bottom 15, hence the box {10, 0, 20, 15}.
    int64_t left = INT32_MAX;
    int64_t top = INT32_MAX;
    int64_t right = INT32_MIN;
    int64_t bottom = INT32_MIN;
    for (int32_t i = 0; i < request.count; ++i) {
        const ui_rect& r = request.rects[i];
        left = std::min<int64_t>(left, r.x);
        top = std::min<int64_t>(top, r.y);
        right = std::max<int64_t>(right, int64_t{r.x} + r.width);
        bottom = std::max<int64_t>(bottom, int64_t{r.y} + r.height);
    }
    // Rectangles that span no width or no height also give the empty box, which open_screen takes
    // as the whole screen.
    if (right <= left || bottom <= top)
        return {0, 0, 0, 0};
    return {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
            static_cast<int32_t>(bottom - top)};
}

// Creates at most one tool, a pen or a brush, from the desktop's attributes; points need neither.
// The tool is made on this context and deleted before returning, while the caller still has the
// context open.
void draw_on(db_handle desktop, ui_gfx* gfx, const DrawRequest& request)
{
    const DrawRequest& r = request;
    ui_gfx_pen pen = 0;
    ui_gfx_brush brush = 0;
    if (uses_brush(r.shape))
        brush = _ui_gfx_brush_create(gfx, -1, dlg_int(desktop, DESK_ATTR_FILL_MODE, 0));
    else if (r.shape != Shape::points)
        pen = _ui_gfx_pen_create(gfx, -1, dlg_int(desktop, DESK_ATTR_LINE_STYLE, 0),
                                 dlg_int(desktop, DESK_ATTR_LINE_WIDTH, 1));
    // Arc and polygon settings are put on the context only for the shapes that use them, and
    // before the switch draws.
    if (r.shape == Shape::arcs || r.shape == Shape::filled_arcs) {
        (void)_ui_gfx_set_arc_direction(gfx, dlg_int(desktop, DESK_ATTR_ARC_DIRECTION, 0));
        (void)_ui_gfx_set_arc_fill_mode(gfx, dlg_int(desktop, DESK_ATTR_ARC_FILL_MODE, 0));
    }
    if (r.shape == Shape::polygon || r.shape == Shape::filled_polygon)
        (void)_ui_gfx_set_polygon_fill_mode(gfx, dlg_int(desktop, DESK_ATTR_POLYGON_FILL_MODE, 0));
    switch (r.shape) {
    case Shape::points: (void)_ui_gfx_draw_points(gfx, -1, r.points, r.count); break;
    case Shape::lines:
        for (int32_t i = 0; i < r.count; ++i)
            (void)_ui_gfx_draw_line(gfx, pen, r.points[i].x, r.points[i].y, r.ends[i].x, r.ends[i].y);
        break;
    case Shape::polyline: (void)_ui_gfx_draw_polyline(gfx, pen, r.points, r.count); break;
    case Shape::polygon: (void)_ui_gfx_draw_polygon(gfx, pen, r.points, r.count); break;
    case Shape::filled_polygon: (void)_ui_gfx_fill_polygon(gfx, brush, r.points, r.count); break;
    case Shape::rects: (void)_ui_gfx_draw_rects(gfx, pen, r.rects, r.count); break;
    case Shape::filled_rects: (void)_ui_gfx_fill_rects(gfx, brush, r.rects, r.count); break;
    case Shape::ellipses: (void)_ui_gfx_draw_ellipses(gfx, pen, r.rects, r.count); break;
    case Shape::filled_ellipses: (void)_ui_gfx_fill_ellipses(gfx, brush, r.rects, r.count); break;
    case Shape::arcs: (void)_ui_gfx_draw_arcs(gfx, pen, r.arcs, r.count); break;
    case Shape::filled_arcs: (void)_ui_gfx_fill_arcs(gfx, brush, r.arcs, r.count); break;
    }
    if (brush != 0)
        (void)_ui_gfx_brush_delete(&brush);
    if (pen != 0)
        (void)_ui_gfx_pen_delete(&pen);
}

// Draws the request in invert mode on the screen through one context.
int draw(db_handle desktop, const DrawRequest& request)
{
    // An unrealised desktop or an empty request counts as success, not as an error. Because of
    // this check, the code below can rely on at least one element.
    if (!desktop_realized(desktop) || request.count < 1)
        return 0;
    const ui_desktop_platform_ops* row = _ui_desktop_display_row(_ui_get_display_kind());
    if (row->open_screen == nullptr)
        return 0;
    const ui_rect box = bounding_box(request);
    ui_gfx gfx{};
    // Only a failure to open the screen context is reported; results of the single drawing calls
    // are dropped.
    if (row->open_screen(desktop, &box, &gfx) == -1)
        return -1;
    draw_on(desktop, &gfx, request);
    (void)_ui_gfx_close(&gfx);
    return 0;
}

// Inverts the rectangles without touching the cache. Callers keep the cache in step themselves,
// which lets the same call draw, erase and repaint.
int fill_rectangles(db_handle desktop, const ui_rect* rects, int32_t count)
{
    DrawRequest request{Shape::filled_rects, count};
    request.rects = rects;
    return draw(desktop, request);
}

// ---- The rectangle cache ------------------------------------------------------------------------

ui_rect* cache_of(db_handle desktop)
{
    return static_cast<ui_rect*>(dlg_ptr(desktop, DESK_ATTR_RECTANGLE_CACHE));
}

// Replaces the pointer only and frees nothing: the caller has to have freed the old array or be
// storing its successor.
void store_cache(db_handle desktop, ui_rect* cache)
{
    (void)_ui_attr_modify_ptr(desktop, DESK_ATTR_RECTANGLE_CACHE, cache);
}

// Exact equality on all four fields; rectangles that merely overlap or cover the same area in
// pieces do not match.
bool same(const ui_rect& a, const ui_rect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// A given rectangle equal to a cached one takes that one out (drawing it
// again removes it from the screen); the others join after the rest.
void update_cache(db_handle desktop, const ui_rect* rects, int32_t count)
{
    ui_rect* cache = cache_of(desktop);
    if (cache == nullptr)
        cache = static_cast<ui_rect*>(xar_alloc(0, sizeof(ui_rect), 8));
    // Only the entries that were cached before this call are searched. Given rectangles are not
    // compared with each other, so a new one passed twice is cached twice, just as it is inverted
    // twice. With A and B cached, passing B and C leaves A and C.
    int32_t kept = xar_count(&cache);
    ui_rect* added = static_cast<ui_rect*>(xar_alloc(0, sizeof(ui_rect), 8));
    for (int32_t i = 0; i < count; ++i) {
        int32_t found = -1;
        for (int32_t j = 0; j < kept && found == -1; ++j)
            if (same(cache[j], rects[i]))
                found = j;
        if (found == -1) {
            xar_append(&added, 1, &rects[i]);
            continue;
        }
        xar_remove(&cache, found, 1, nullptr);
        // The array is one shorter now, so the search range shrinks with it.
        --kept;
    }
    const int32_t new_count = xar_count(&added);
    if (new_count > 0)
        xar_append(&cache, new_count, added);
    xar_free(&added);
    // The array calls take the pointer's address and the array may just have been created, so the
    // local pointer is written back to the attribute.
    store_cache(desktop, cache);
}

int clear_area(db_handle desktop)
{
    ui_rect* cache = cache_of(desktop);
    const int32_t count = xar_count(&cache);
    if (count == 0)
        return 0;
    // The rectangles are read straight from the cache, so this second inversion has to come before
    // the array is freed. The cache is emptied whatever the drawing returned.
    const int result = fill_rectangles(desktop, cache, count);
    xar_free(&cache);
    store_cache(desktop, nullptr);
    return result;
}

int fill_rects(db_handle desktop, const ui_rect* rects, int32_t count)
{
    // A null array with a negative count asks for a repaint of the cached rectangles; with any
    // other count it does nothing.
    if (rects == nullptr) {
        if (count >= 0)
            return 0;
        desk_repaint_cache(desktop);
        return 0;
    }
    if (count < 1 || !desktop_realized(desktop))
        return 0;
    // Every given rectangle is inverted below, whether it joined or left the cache: for a new one
    // that shows it, for a cached one it restores the screen.
    update_cache(desktop, rects, count);
    return fill_rectangles(desktop, rects, count);
}

// A rubber band or indicator: nothing while the cache holds exactly the
// shape, else the old shapes are erased and the new ones drawn.
int draw_shape_set(db_handle desktop, const ui_rect* shape, int32_t count)
{
    if (!desktop_realized(desktop))
        return 0;
    ui_rect* cache = cache_of(desktop);
    // The comparison depends on order, which works because a shape is cached in the order it is
    // built. Skipping the unchanged shape avoids erasing and redrawing it.
    if (count > 0 && xar_count(&cache) == count &&
        std::equal(shape, shape + count, cache, [](const ui_rect& a, const ui_rect& b) { return same(a, b); }))
        return 0;
    // Clearing comes first because fill_rects toggles: if a moved band kept one edge in place,
    // that edge would match the cache and be erased instead of shown. It erases everything cached,
    // including rectangles from the fill operations. The shape must not point into the cache,
    // which is freed here.
    const int cleared = clear_area(desktop);
    if (count == 0)
        return cleared;
    return fill_rects(desktop, shape, count);
}

void remember_shape(const ui_rect* shape, int32_t count)
{
    std::copy(shape, shape + count, s_last_shape);
    s_last_count = count;
}

int rubber_band(db_handle desktop, const ui_rect* area, int32_t band)
{
    // A missing or empty area takes the band off the screen; the remembered shape stays as it was.
    if (area == nullptr || area->width <= 0 || area->height <= 0)
        return draw_shape_set(desktop, nullptr, 0);
    const int32_t t = _ui_scale(band);
    const int32_t x = area->x;
    const int32_t y = area->y;
    const int32_t w = area->width;
    const int32_t h = area->height;
    // Top, bottom, left, right. The sides stop short of the top and bottom strips, since a corner
    // covered twice would be inverted back. For area {10, 20, 100, 50} and t = 2 they are {10, 20,
    // 100, 2}, {10, 68, 100, 2}, {10, 22, 2, 46} and {108, 22, 2, 46}.
    const ui_rect shape[] = {{x, y, w, t}, {x, y + h - t, w, t}, {x, y + t, t, h - 2 * t}, {x + w - t, y + t, t, h - 2 * t}};
    remember_shape(shape, 4);
    return draw_shape_set(desktop, shape, 4);
}

int drop_indicator(db_handle desktop, const ui_rect* area, int32_t kind)
{
    // Any other kind ignores the area and shows the shape last computed, be it a band or an
    // indicator.
    if (kind != 0 && kind != 1)
        return draw_shape_set(desktop, s_last_shape, s_last_count);
    const bool horizontal = kind == 0;
    // Only the extent along the bar matters: the width for kind 0, the height for kind 1.
    if (area == nullptr || (horizontal ? area->width : area->height) <= 0)
        return draw_shape_set(desktop, nullptr, 0);
    const int32_t s1 = _ui_scale(1);
    const int32_t s2 = _ui_scale(2);
    const int32_t s4 = _ui_scale(4);
    const int32_t s6 = _ui_scale(6);
    const int32_t x = area->x;
    const int32_t y = area->y;
    const int32_t w = area->width;
    const int32_t h = area->height;
    ui_rect shape[5];
    // A thin bar with two steps growing at each end, the pieces touching but never overlapping. If
    // the scaled sizes are 1, 2, 4 and 6, x = 10, y = 20 and w = 100 give {10, 18, 1, 6}, {11, 19,
    // 1, 4}, {12, 20, 96, 2}, {108, 19, 1, 4} and {109, 18, 1, 6}.
    if (horizontal) {
        shape[0] = {x, y - s2, s1, s6};
        shape[1] = {x + s1, y - s1, s1, s4};
        shape[2] = {x + 2 * s1, y, w - 4 * s1, s2};
        shape[3] = {x + w - 2 * s1, y - s1, s1, s4};
        shape[4] = {x + w - s1, y - s2, s1, s6};
    } else {
        // The same figure with the axes swapped.
        shape[0] = {x - s2, y, s6, s1};
        shape[1] = {x - s1, y + s1, s4, s1};
        shape[2] = {x, y + 2 * s1, s2, h - 4 * s1};
        shape[3] = {x - s1, y + h - 2 * s1, s4, s1};
        shape[4] = {x - s2, y + h - s1, s6, s1};
    }
    remember_shape(shape, 5);
    return draw_shape_set(desktop, shape, 5);
}

// A request over count elements of one array slot_argument.
DrawRequest request_of(Shape shape, const int64_t* arguments, int32_t count_index)
{
    DrawRequest request{shape, static_cast<int32_t>(slot_argument(arguments, count_index))};
    return request;
}

} // namespace

// Returns whether the operation is a drawing one. For an unknown operation it returns false and
// leaves result untouched; otherwise result holds 0 or -1.
bool desk_draw_operation(db_handle desktop, int32_t operation, const int64_t* arguments, int* result)
{
    DrawRequest request{Shape::points, 1};
    // Holds points that arrive by value; the request points into it, so it has to live until draw
    // returns.
    ui_point pair[2];
    switch (operation) {
    case DESK_OP_CLEAR_AREA:
        *result = clear_area(desktop);
        return true;
    case DESK_OP_FILL_RECT:
        *result = pointer_argument<ui_rect>(arguments, 0) != nullptr
                      ? fill_rects(desktop, pointer_argument<ui_rect>(arguments, 0), 1)
                      : 0;
        return true;
    case DESK_OP_FILL_RECTS:
        *result = fill_rects(desktop, pointer_argument<ui_rect>(arguments, 0), static_cast<int32_t>(slot_argument(arguments, 1)));
        return true;
    case DESK_OP_DRAW_RUBBER_BAND:
        *result = rubber_band(desktop, pointer_argument<ui_rect>(arguments, 0), static_cast<int32_t>(slot_argument(arguments, 1)));
        return true;
    case DESK_OP_DRAW_DRAG_DROP_INDICATOR:
        *result = drop_indicator(desktop, pointer_argument<ui_rect>(arguments, 0),
                                 static_cast<int32_t>(slot_argument(arguments, 1)));
        return true;
    case DESK_OP_DRAW_POINT:
        pair[0] = point_argument(arguments, 0);
        request.points = pair;
        break;
    case DESK_OP_DRAW_POINTS:
        request = request_of(Shape::points, arguments, 1);
        request.points = pointer_argument<ui_point>(arguments, 0);
        break;
    case DESK_OP_DRAW_LINE:
        pair[0] = point_argument(arguments, 0);
        pair[1] = point_argument(arguments, 1);
        request = {Shape::lines, 1};
        request.points = &pair[0];
        request.ends = &pair[1];
        break;
    case DESK_OP_DRAW_LINES:
        request = request_of(Shape::lines, arguments, 2);
        request.points = pointer_argument<ui_point>(arguments, 0);
        request.ends = pointer_argument<ui_point>(arguments, 1);
        break;
    case DESK_OP_DRAW_POLYLINE:
    case DESK_OP_DRAW_POLYGON:
    case DESK_OP_FILL_POLYGON:
        request = request_of(operation == DESK_OP_DRAW_POLYLINE  ? Shape::polyline
                             : operation == DESK_OP_DRAW_POLYGON ? Shape::polygon
                                                                 : Shape::filled_polygon,
                             arguments, 1);
        request.points = pointer_argument<ui_point>(arguments, 0);
        break;
    // An outlined rectangle is not cached, unlike a filled one: a band or a clear will not erase
    // it, but drawing it again will.
    case DESK_OP_DRAW_RECT:
    case DESK_OP_DRAW_ELLIPSE:
    case DESK_OP_FILL_ELLIPSE:
        request = {operation == DESK_OP_DRAW_RECT      ? Shape::rects
                   : operation == DESK_OP_DRAW_ELLIPSE ? Shape::ellipses
                                                       : Shape::filled_ellipses,
                   1};
        request.rects = pointer_argument<ui_rect>(arguments, 0);
        break;
    case DESK_OP_DRAW_RECTS:
    case DESK_OP_DRAW_ELLIPSES:
    case DESK_OP_FILL_ELLIPSES:
        request = request_of(operation == DESK_OP_DRAW_RECTS      ? Shape::rects
                             : operation == DESK_OP_DRAW_ELLIPSES ? Shape::ellipses
                                                                  : Shape::filled_ellipses,
                             arguments, 1);
        request.rects = pointer_argument<ui_rect>(arguments, 0);
        break;
    case DESK_OP_DRAW_ARC:
    case DESK_OP_FILL_ARC:
        request = {operation == DESK_OP_DRAW_ARC ? Shape::arcs : Shape::filled_arcs, 1};
        request.arcs = pointer_argument<ui_gfx_arc>(arguments, 0);
        break;
    case DESK_OP_DRAW_ARCS:
    case DESK_OP_FILL_ARCS:
        request = request_of(operation == DESK_OP_DRAW_ARCS ? Shape::arcs : Shape::filled_arcs, arguments, 1);
        request.arcs = pointer_argument<ui_gfx_arc>(arguments, 0);
        break;
    default:
        return false;
    }
    // A null data pointer makes the operation a successful no-op; lines need both their arrays.
    const bool has_data = request.points != nullptr || request.rects != nullptr || request.arcs != nullptr;
    *result = has_data && (request.shape != Shape::lines || request.ends != nullptr) ? draw(desktop, request) : 0;
    return true;
}

// Inverts the cached rectangles once more and leaves the cache alone. It suits a screen where they
// have been painted over; where they still show, it would erase them.
void desk_repaint_cache(db_handle desktop)
{
    ui_rect* cache = cache_of(desktop);
    const int32_t count = xar_count(&cache);
    if (count > 0)
        (void)fill_rectangles(desktop, cache, count);
}

// Unlike clear_area this draws nothing, so rectangles still inverted stay on the screen. The
// attribute is reset to null, which makes a second call harmless.
void desk_free_cache(db_handle desktop)
{
    ui_rect* cache = cache_of(desktop);
    if (cache == nullptr)
        return;
    xar_free(&cache);
    store_cache(desktop, nullptr);
}

// Lends out the cache itself, not a copy: the pointer is good only until the next operation that
// changes or frees the cache.
int32_t desk_cache(db_handle desktop, const ui_rect** rectangles)
{
    ui_rect* cache = cache_of(desktop);
    *rectangles = cache;
    return xar_count(&cache);
}
