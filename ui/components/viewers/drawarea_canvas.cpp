// This module implements the DrawingArea's platform level and its drawing:
// a frame view that draws the style border and a canvas view inside it
// that takes the input and shows the picture, the translation of the
// canvas's pointer, key and focus events into actions, the off-screen
// buffer of a double-buffered area, the repaint, and the drawing step
// every drawing operation runs, with the area's drawing state at display
// scale. Also the parts record and the key and wheel steps of the hosts,
// which NakedWindow shares.
#include <algorithm>
#include <cstring>

#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/viewers/internal/drawarea_internal.h"
#include "ui/components/viewers/internal/freepos_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_context.h"
#include "ui/graphics/gfx_font.h"
#include "ui/graphics/gfx_ftext.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_keyproc.h"
#include "ui/platform/plat_drag.h"
#include "ui/platform/plat_view.h"
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"

using namespace drawarea;

namespace drawarea_canvas {
namespace {

// An operation added here also needs its case in is_drawing_operation, count_of_operation and
// draw_operation to be accepted and decoded, and in canvas_draw_into to be painted. The predicates
// is_outline, is_fill, is_point_or_string and sets_colors decide which pen, brush, colours and
// drawing mode it gets.
enum : int32_t {
    OP_CLEAR_AREA = 2055,
    OP_COPY_AREA = 2056,
    OP_DRAW_POINT = 2057,
    OP_DRAW_POINTS = 2058,
    OP_DRAW_LINE = 2059,
    OP_DRAW_LINES = 2060,
    OP_DRAW_RECT = 2061,
    OP_DRAW_RECTS = 2062,
    OP_FILL_RECT = 2063,
    OP_DRAW_ELLIPSE = 2065,
    OP_DRAW_ELLIPSES = 2066,
    OP_FILL_ELLIPSE = 2067,
    OP_FILL_ELLIPSES = 2068,
    OP_DRAW_IMAGE = 2069,
    OP_DRAW_IMAGES = 2070,
    OP_DRAW_STRING = 2071,
    OP_DRAW_STRINGS = 2072,
    OP_DRAW_SHADOW_RECT = 2128,
    OP_DRAW_SHADOW_RECTS = 2129,
    OP_DRAW_POLYLINE = 2144,
    OP_DRAW_ARC = 2207,
    OP_DRAW_ARCS = 2208,
    OP_FILL_ARC = 2209,
    OP_FILL_ARCS = 2210,
    OP_DRAW_POLYGON = 2211,
    OP_FILL_POLYGON = 2212,
    OP_FILL_GRADIENT_RECT = 2259,
    OP_STRETCH_IMAGE = 2263,
    OP_STRETCH_IMAGES = 2264,
};

// draw_images reduces these two request bits to a mode of 1 or 2 and drops the rest of the
// caller's flags. When both bits are set, IMAGE_MODE_1 wins.
constexpr int32_t IMAGE_MODE_1 = 0x200;
constexpr int32_t IMAGE_MODE_2 = 0x400;
constexpr int32_t IMAGE_NO_SCALE = 0x40;

// ---- Scratch buffers --------------------------------------------------------------------------

// One process-wide buffer of 16 elements per kind; its capacity counter is
// negated while an operation uses it. A larger count, or a buffer already
// in use, gets an allocation of its own.
template <typename T>
struct scratch_store {
    // The items are not cleared between uses, so an operation finds the values of an earlier one
    // until its decoding step overwrites them.
    T items[16];
    int32_t capacity = 16;
};

template <typename T>
scratch_store<T>& store_of()
{
    // One store per element type, so points and rectangles do not compete, but two scratch objects
    // of the same type do: the second finds the store taken.
    static scratch_store<T> store;
    return store;
}

template <typename T>
class scratch {
public:
    // A negated capacity makes the single comparison cover both refusals: with the store in use,
    // capacity is -16, so even a count of 0 fails the test. A count of 3 then gets its own
    // allocation, and a count of 0 is left with a null pointer. With the store idle, 16 elements
    // still fit and 17 are allocated.
    explicit scratch(int32_t count)
    {
        scratch_store<T>& store = store_of<T>();
        if (count <= store.capacity) {
            m_items = store.items;
            store.capacity = -store.capacity;
            m_shared = true;
        } else if (count > 0) {
            m_items = static_cast<T*>(getmem(static_cast<size_t>(count) * sizeof(T)));
        }
    }
    // The shared store is handed back by flipping its capacity to positive again; an allocation of
    // its own is freed. This relies on the object that negated the capacity being the one that
    // restores it, which is why copying is deleted.
    ~scratch()
    {
        if (m_shared)
            store_of<T>().capacity = -store_of<T>().capacity;
        else
            freemem(m_items);
    }
    scratch(const scratch&) = delete;
    scratch& operator=(const scratch&) = delete;
    T* get() const { return m_items; }
    bool shared() const { return m_shared; }

private:
    T* m_items = nullptr;
    bool m_shared = false;
};

// ---- Decoded operations ----------------------------------------------------------------------

// An operation's arguments in device pixels.
struct decoded {
    // The pointers do not own anything: the arrays belong to the scratch objects of
    // draw_operation, and names and texts point into the caller's arguments, so a record is good
    // for the duration of that call. Which fields are filled depends on the operation.
    int32_t operation;
    int32_t count;
    ui_point* points;    // points, or start points of lines
    ui_point* ends;      // end points of lines
    ui_rect* rects;      // rectangles and destination rectangles
    ui_rect* borders;    // stretch borders {left, top, right, bottom}
    ui_gfx_arc* arcs;
    const char* const* names; // image names
    // For a single image or string the list stays null and one_name or one_text is set instead;
    // the drawing loops choose between them by count and by which pointer is set.
    const char16_t* const* texts;
    const char* one_name;
    const char16_t* one_text;
    int32_t flags;
    int32_t direction;
    int32_t color1;
    int32_t color2;
};

template <typename T>
T* arg_ptr(ui_attr_slot slot)
{
    return reinterpret_cast<T*>(static_cast<intptr_t>(slot));
}

// The point travels by value inside the argument slot, not as a pointer to it, so its bytes are
// copied out. Lists of points come as pointers and go through arg_ptr.
ui_point point_arg(ui_attr_slot slot)
{
    ui_point point{};
    std::memcpy(&point, &slot, sizeof point);
    return point;
}

// A negative count from the caller becomes 0, which makes the loops do nothing and keeps the
// scratch sizes valid.
int32_t count_arg(ui_attr_slot slot)
{
    return std::max(0, static_cast<int32_t>(slot));
}

ui_point scaled_point(db_handle area, ui_point p)
{
    return {scale_position(area, p.x), scale_position(area, p.y)};
}

// Corners and sizes go through different scalings: scale_position also converts negative
// coordinates, while scale_size leaves a negative size as it is.
ui_rect scaled_rect(db_handle area, const ui_rect& r)
{
    return {scale_position(area, r.x), scale_position(area, r.y), scale_size(area, r.width),
            scale_size(area, r.height)};
}

ui_gfx_arc scaled_arc(db_handle area, const ui_gfx_arc& a)
{
    return {scale_position(area, a.x),  scale_position(area, a.y),  scale_size(area, a.width),
            scale_size(area, a.height), scale_position(area, a.x1), scale_position(area, a.y1),
            scale_position(area, a.x2), scale_position(area, a.y2)};
}

// The border widths of a stretched image from the unscaled destination and
// centre rectangles.
ui_rect stretch_border(const ui_rect& destination, const ui_rect& centre)
{
    // The centre is relative to the destination's own corner, so the destination's x and y play no
    // part. A destination of 100 by 40 with a centre of {10, 5, 80, 30} gives borders {10, 5, 10,
    // 5}: 100 - 80 - 10 on the right and 40 - 30 - 5 at the bottom.
    return {centre.x, centre.y, destination.width - centre.width - centre.x,
            destination.height - centre.height - centre.y};
}

// Operations that draw with a pen of the area's line style and width; canvas_draw_into creates the
// pen for these and for no others.
bool is_outline(int32_t operation)
{
    switch (operation) {
    case OP_DRAW_LINE: case OP_DRAW_LINES: case OP_DRAW_POLYLINE: case OP_DRAW_RECT: case OP_DRAW_RECTS:
    case OP_DRAW_ELLIPSE: case OP_DRAW_ELLIPSES: case OP_DRAW_POLYGON: case OP_DRAW_ARC: case OP_DRAW_ARCS:
        return true;
    default:
        return false;
    }
}

bool is_fill(int32_t operation)
{
    switch (operation) {
    case OP_FILL_RECT: case OP_FILL_RECTS: case OP_FILL_ELLIPSE: case OP_FILL_ELLIPSES: case OP_FILL_ARC:
    case OP_FILL_ARCS: case OP_FILL_POLYGON:
        return true;
    default:
        return false;
    }
}

bool is_point_or_string(int32_t operation)
{
    switch (operation) {
    case OP_DRAW_POINT: case OP_DRAW_POINTS: case OP_DRAW_STRING: case OP_DRAW_STRINGS:
        return true;
    default:
        return false;
    }
}

// Images and strings take their colours from the context instead of a pen or brush, so the area's
// foreground and background have to be set on it first.
bool sets_colors(int32_t operation)
{
    switch (operation) {
    case OP_DRAW_IMAGE: case OP_DRAW_IMAGES: case OP_STRETCH_IMAGE: case OP_STRETCH_IMAGES: case OP_DRAW_STRING:
    case OP_DRAW_STRINGS:
        return true;
    default:
        return false;
    }
}

// ---- Contexts ----------------------------------------------------------------------------------

ui_view* canvas_of(db_handle area)
{
    const host_parts* parts = area_parts_of(area);
    return parts != nullptr ? static_cast<ui_view*>(parts->base.second_view) : nullptr;
}

ui_view* canvas_frame_of(db_handle area)
{
    const host_parts* parts = area_parts_of(area);
    return parts != nullptr ? static_cast<ui_view*>(parts->base.main_view) : nullptr;
}

// Not null while with_repaint_context is running a step: operations issued from an Update callback
// then draw into that context instead of opening one on the canvas.
ui_gfx* repaint_context(db_handle area)
{
    return holds(area, ATTR_CONTEXT) ? static_cast<ui_gfx*>(ptr_or_null(area, ATTR_CONTEXT)) : nullptr;
}

// The buffer's drawing context: the persistent one, or a memory context
// opened on the bitmap (opened true: the caller closes it).
bool open_buffer(db_handle area, ui_gfx* like, ui_gfx* out, ui_gfx** use, bool* opened)
{
    *opened = false;
    // The persistent context wins and needs no like context. The bitmap form does need one, so
    // with like null it fails, and use is then left untouched. Callers must close out with
    // _ui_gfx_close_memory exactly when opened is true; closing the persistent context would
    // destroy the buffer itself.
    if (auto* persistent = static_cast<ui_gfx*>(ptr_or_null(area, ATTR_BUFFER_CONTEXT))) {
        *use = persistent;
        return true;
    }
    auto bitmap = static_cast<ui_gfx_bitmap>(ptr_or_null(area, ATTR_BUFFER));
    if (bitmap == nullptr || like == nullptr || _ui_gfx_open_memory(like, bitmap, out) != 0)
        return false;
    *use = out;
    *opened = true;
    return true;
}

// ---- Erasing to the parent's background ---------------------------------------------------------

void erase_rect(db_handle area, ui_gfx* gfx, const ui_rect& rect)
{
    if (rect.width > 0 && rect.height > 0)
        area_parent_background(area, &rect, gfx);
}

// Erases the region (canvas coordinates, taken over) through the clip.
void erase_region(db_handle area, ui_gfx* gfx, ui_gfx_region region)
{
    // The region is owned from here on and is deleted on the way out, so callers can pass a
    // freshly created one without keeping it. A null region, as from a failed creation, erases
    // nothing.
    if (region == nullptr)
        return;
    ui_rect box{};
    if (_ui_gfx_region_get_box(region, &box) == 0 && box.width > 0 && box.height > 0) {
        // The background is painted as a rectangle, so the shape comes from the clip: the region
        // is intersected with the current clip, its bounding box is painted, and the former clip
        // is put back. Without the restore, later drawing in the same context would stay confined
        // to this shape. A context with no clip has null put back.
        ui_gfx_region saved = gfx->clip != nullptr ? _ui_gfx_region_copy(gfx->clip) : nullptr;
        (void)_ui_gfx_set_clip_region(gfx, region, UI_GFX_RGN_AND);
        erase_rect(area, gfx, box);
        (void)_ui_gfx_set_clip_region(gfx, saved, UI_GFX_RGN_COPY);
        (void)_ui_gfx_region_delete(&saved);
    }
    (void)_ui_gfx_region_delete(&region);
}

// A fill with NO_COLOR as foreground makes the shape show the parent's background. Arc and polygon
// regions are built with the same fill mode and direction attributes as the coloured fill, so both
// cover the same shape.
void erase_fill(db_handle area, ui_gfx* gfx, const decoded& op)
{
    switch (op.operation) {
    case OP_FILL_RECT:
    case OP_FILL_RECTS:
        for (int32_t i = 0; i < op.count; ++i)
            erase_rect(area, gfx, op.rects[i]);
        return;
    case OP_FILL_ELLIPSE:
    case OP_FILL_ELLIPSES:
        for (int32_t i = 0; i < op.count; ++i)
            erase_region(area, gfx, _ui_gfx_region_create_ellipse(&op.rects[i]));
        return;
    case OP_FILL_ARC:
    case OP_FILL_ARCS: {
        const int32_t chord = int_or(area, ATTR_ARC_FILL_MODE, 0);
        const int32_t direction = int_or(area, ATTR_ARC_DIRECTION, 0);
        for (int32_t i = 0; i < op.count; ++i)
            erase_region(area, gfx, _ui_gfx_region_create_arc(&op.arcs[i], chord, direction));
        return;
    }
    case OP_FILL_POLYGON:
        erase_region(area, gfx,
                     _ui_gfx_region_create_polygon(op.points, op.count, int_or(area, ATTR_POLYGON_FILL_MODE, 0)));
        return;
    default:
        return;
    }
}

// Outlines without a pen: rectangles and ellipses erase their band of line
// width; the rest draw with the context's one-pixel foreground pen.
bool erase_outline(db_handle area, ui_gfx* gfx, const decoded& op, int32_t width)
{
    switch (op.operation) {
    case OP_DRAW_RECT:
    case OP_DRAW_RECTS:
        for (int32_t i = 0; i < op.count; ++i) {
            const ui_rect& r = op.rects[i];
            // A line width of 0 still erases one pixel. For a rectangle {0, 0, 10, 10} and width
            // 2, the inner rectangle is {2, 2, 6, 6} and a 2-pixel frame is erased. With width 6
            // the inner size would be -2, so nothing is cut out and the whole rectangle is erased.
            const int32_t band = std::max(1, width);
            ui_gfx_region region = _ui_gfx_region_create_rect(&r);
            const ui_rect inner = {r.x + band, r.y + band, r.width - 2 * band, r.height - 2 * band};
            if (inner.width > 0 && inner.height > 0)
                (void)_ui_gfx_region_combine_rect(&region, &inner, UI_GFX_RGN_DIFF);
            erase_region(area, gfx, region);
        }
        return true;
    case OP_DRAW_ELLIPSE:
    case OP_DRAW_ELLIPSES:
        for (int32_t i = 0; i < op.count; ++i) {
            const ui_rect& r = op.rects[i];
            const int32_t band = std::max(1, width);
            ui_gfx_region region = _ui_gfx_region_create_ellipse(&r);
            const ui_rect inner = {r.x + band, r.y + band, r.width - 2 * band, r.height - 2 * band};
            if (inner.width > 0 && inner.height > 0) {
                // The hole is an ellipse of its own inside the inset rectangle, cut out of the
                // outer one to leave a ring. It is deleted here, while the ring goes to
                // erase_region, which takes it over.
                ui_gfx_region hole = _ui_gfx_region_create_ellipse(&inner);
                (void)_ui_gfx_region_combine(&region, region, hole, UI_GFX_RGN_DIFF);
                (void)_ui_gfx_region_delete(&hole);
            }
            erase_region(area, gfx, region);
        }
        return true;
    // False tells the caller that nothing was erased, and it then draws the shape itself.
    default:
        return false;
    }
}

// ---- One operation into one context ---------------------------------------------------------------

void draw_images(db_handle area, ui_gfx* gfx, const decoded& op)
{
    // For stretched images the destination rectangles have already been scaled by draw_operation,
    // and a high-DPI area works in device pixels, so in both cases IMAGE_NO_SCALE is added to stop
    // a second scaling. Other images are left to be scaled when drawn, although their positions
    // are already in device pixels.
    int32_t flags = (op.flags & IMAGE_MODE_1) != 0 ? 1 : (op.flags & IMAGE_MODE_2) != 0 ? 2 : 0;
    const bool stretched = op.operation == OP_STRETCH_IMAGE || op.operation == OP_STRETCH_IMAGES;
    if (stretched || flag(area, ATTR_HIGH_DPI_ENABLED))
        flags |= IMAGE_NO_SCALE;
    const int32_t search = _ui_krn_get_res_search_id(area);
    for (int32_t i = 0; i < op.count; ++i) {
        // A null or empty name, or an image that cannot be loaded, skips that entry and the rest
        // of the list is still drawn.
        const char* name = op.count == 1 && op.one_name != nullptr ? op.one_name : op.names[i];
        if (name == nullptr || name[0] == 0 || _ui_image_load(name, search) != 0)
            continue;
        if (stretched) {
            // The stretched form needs the image's database handle, which is looked up after the
            // load has succeeded; the plain form below refers to the image by name.
            const db_handle image = _ui_image_db_find(name);
            if (image != DB_HANDLE_ERROR)
                (void)_ui_image_draw_stretched(image, gfx, flags, &op.rects[i], nullptr, &op.borders[i], 0, 0);
            continue;
        }
        ui_image_draw_rec record{};
        record.ref = {DB_HANDLE_ERROR, name};
        record.x = op.points[i].x;
        record.y = op.points[i].y;
        record.hot_x = record.hot_y = -1;
        record.context = gfx;
        (void)_ui_img_draw(&record, flags);
    }
}

int32_t canvas_rich_text_flags(db_handle area)
{
    switch (int_or(area, ATTR_RICH_TEXT, 0)) {
    case 1:
        return 32;
    case 2:
        return 256;
    default:
        return 0;
    }
}

void draw_strings(db_handle area, ui_gfx* gfx, const decoded& op)
{
    ui_text_format format{};
    (void)_ui_text_get_symbols(area, &format);
    const int32_t flags = canvas_rich_text_flags(area);
    const auto font = static_cast<ui_font>(int_or(area, ATTR_FONT, DB_HANDLE_ERROR));
    // The points are top left corners: each text is measured first and drawn into a rectangle of
    // exactly that size. Null and empty texts, and texts that cannot be measured, are skipped
    // without ending the list.
    for (int32_t i = 0; i < op.count; ++i) {
        const char16_t* text = op.count == 1 && op.one_text != nullptr ? op.one_text : op.texts[i];
        if (text == nullptr || text[0] == 0)
            continue;
        ui_size size{};
        if (_ui_ftext_measure(text, &format, flags, font, &size) != 0)
            continue;
        ui_rect rect = {op.points[i].x, op.points[i].y, size.width, size.height};
        (void)_ui_ftext_draw_in_rect(text, &format, flags, font, &rect, 0, 2, gfx);
    }
}

// The copy takes a detour through an off-screen context, so the source is complete before the
// destination is written and overlapping areas come out right. An empty source returns before
// anything is opened.
void copy_area(ui_gfx* gfx, const decoded& op)
{
    const ui_rect& source = op.rects[0];
    if (source.width <= 0 || source.height <= 0)
        return;
    ui_gfx copy{};
    if (_ui_gfx_open_offscreen(gfx, source.width, source.height, &copy) != 0) {
        (void)_ui_gfx_close_memory(&copy);
        return;
    }
    (void)_ui_gfx_copy_area(&copy, 0, 0, source.width, source.height, gfx, source.x, source.y, UI_GFX_ROP_COPY);
    (void)_ui_gfx_copy_area(gfx, op.points[0].x, op.points[0].y, source.width, source.height, &copy, 0, 0,
                            UI_GFX_ROP_COPY);
    (void)_ui_gfx_close_memory(&copy);
}

// The mode is set to plain copying first, so a clear does not depend on the drawing mode left in
// the context. It covers the canvas size from the attributes. With no colour, or with -1, which
// stands for an unset attribute in canvas_draw_into, the parent's background is painted instead of
// a brush.
void clear_area(db_handle area, ui_gfx* gfx, int32_t background)
{
    (void)_ui_gfx_set_drawing_mode(gfx, UI_GFX_ROP_COPY);
    const ui_rect canvas = {0, 0, int_or(area, ATTR_CANVAS_WIDTH, 0), int_or(area, ATTR_CANVAS_HEIGHT, 0)};
    if (is_no_color(background) || background == -1) {
        erase_rect(area, gfx, canvas);
        return;
    }
    ui_gfx_brush brush = _ui_gfx_brush_create(gfx, background, 0);
    (void)_ui_gfx_fill_rect(gfx, brush, canvas.x, canvas.y, canvas.width, canvas.height);
    (void)_ui_gfx_brush_delete(&brush);
}

// Runs one decoded operation in one context and leaves the context as it was found. run_operation
// calls this twice for a buffered area, once for the buffer and once for the window, so nothing
// here may alter op. The sequence is fixed: create pen or brush, set colours and mode, draw, reset
// mode and colours, delete the tools.
void canvas_draw_into(db_handle area, ui_gfx* gfx, const decoded& op, int32_t line_width)
{
    const int32_t operation = op.operation;
    const int32_t foreground = int_or(area, ATTR_FG_COLOR, -1);
    const int32_t background = int_or(area, ATTR_BG_COLOR, -1);
    // This is an exact comparison with NO_COLOR, narrower than is_no_color, which also accepts
    // colours marked by their upper bits. With it, fills and the outlines of rectangles and
    // ellipses erase to the parent's background.
    const bool no_pen = foreground == NO_COLOR;
    const int32_t mode = int_or(area, ATTR_DRAWING_MODE, 0);
    // The area's colours hold for this operation only: the context goes
    // back to its own colours after it, as it goes back to copying.
    const int32_t context_foreground = _ui_gfx_get_native_fg_color(gfx);
    const int32_t context_background = _ui_gfx_get_native_bg_color(gfx);
    bool colored = false;
    ui_gfx_pen pen = 0;
    ui_gfx_brush brush = 0;
    // An outline without a foreground gets no pen, so pen stays 0. Rectangles and ellipses are
    // then erased by erase_outline, while lines, polylines, polygons and arcs are drawn with pen
    // 0.
    if (is_outline(operation)) {
        if (no_pen) {
            (void)_ui_gfx_set_bg_color(gfx, background);
            colored = true;
        } else {
            pen = _ui_gfx_pen_create(gfx, foreground, int_or(area, ATTR_LINE_STYLE, 0), line_width);
        }
    } else if (is_fill(operation) && !no_pen) {
        const int32_t fill = int_or(area, ATTR_FILL_MODE, 0);
        brush = _ui_gfx_brush_create(gfx, foreground, fill);
        // Fill modes 1 to 3 also get the area's foreground and background set on the context,
        // besides the brush made from the foreground; other modes rely on the brush alone.
        if (fill >= 1 && fill <= 3) {
            (void)_ui_gfx_set_fg_color(gfx, foreground);
            (void)_ui_gfx_set_bg_color(gfx, background);
            colored = true;
        }
    }
    if (sets_colors(operation)) {
        (void)_ui_gfx_set_fg_color(gfx, foreground);
        (void)_ui_gfx_set_bg_color(gfx, background);
        colored = true;
    }
    // Lines, fills, points and strings follow the area's drawing mode. Images, copies, gradients
    // and shadows do not, and clear_area sets copying itself.
    const bool moded = is_outline(operation) || is_fill(operation) || is_point_or_string(operation);
    if (moded)
        (void)_ui_gfx_set_drawing_mode(gfx, mode);
    switch (operation) {
    case OP_CLEAR_AREA:
        clear_area(area, gfx, background);
        break;
    case OP_COPY_AREA:
        copy_area(gfx, op);
        break;
    case OP_DRAW_POINT:
    case OP_DRAW_POINTS:
        (void)_ui_gfx_draw_points(gfx, foreground, op.points, op.count);
        break;
    case OP_DRAW_LINE:
    case OP_DRAW_LINES:
        for (int32_t i = 0; i < op.count; ++i)
            (void)_ui_gfx_draw_line(gfx, pen, op.points[i].x, op.points[i].y, op.ends[i].x, op.ends[i].y);
        break;
    case OP_DRAW_POLYLINE:
        (void)_ui_gfx_draw_polyline(gfx, pen, op.points, op.count);
        break;
    case OP_DRAW_POLYGON:
        (void)_ui_gfx_draw_polygon(gfx, pen, op.points, op.count);
        break;
    case OP_FILL_POLYGON:
        if (no_pen) {
            erase_fill(area, gfx, op);
            break;
        }
        (void)_ui_gfx_set_polygon_fill_mode(gfx, int_or(area, ATTR_POLYGON_FILL_MODE, 0));
        (void)_ui_gfx_fill_polygon(gfx, brush, op.points, op.count);
        break;
    case OP_DRAW_RECT:
    case OP_DRAW_RECTS:
        // erase_outline runs when there is no pen; if it reports true the normal drawing is
        // skipped.
        if (!no_pen || !erase_outline(area, gfx, op, line_width))
            (void)_ui_gfx_draw_rects(gfx, pen, op.rects, op.count);
        break;
    case OP_DRAW_ELLIPSE:
    case OP_DRAW_ELLIPSES:
        if (!no_pen || !erase_outline(area, gfx, op, line_width))
            (void)_ui_gfx_draw_ellipses(gfx, pen, op.rects, op.count);
        break;
    case OP_FILL_RECT:
    case OP_FILL_RECTS:
        if (no_pen)
            erase_fill(area, gfx, op);
        else
            (void)_ui_gfx_fill_rects(gfx, brush, op.rects, op.count);
        break;
    case OP_FILL_ELLIPSE:
    case OP_FILL_ELLIPSES:
        if (no_pen)
            erase_fill(area, gfx, op);
        else
            (void)_ui_gfx_fill_ellipses(gfx, brush, op.rects, op.count);
        break;
    case OP_DRAW_ARC:
    case OP_DRAW_ARCS:
        (void)_ui_gfx_set_arc_direction(gfx, int_or(area, ATTR_ARC_DIRECTION, 0));
        (void)_ui_gfx_draw_arcs(gfx, pen, op.arcs, op.count);
        break;
    case OP_FILL_ARC:
    case OP_FILL_ARCS:
        if (no_pen) {
            erase_fill(area, gfx, op);
            break;
        }
        (void)_ui_gfx_set_arc_fill_mode(gfx, int_or(area, ATTR_ARC_FILL_MODE, 0));
        (void)_ui_gfx_set_arc_direction(gfx, int_or(area, ATTR_ARC_DIRECTION, 0));
        (void)_ui_gfx_fill_arcs(gfx, brush, op.arcs, op.count);
        break;
    case OP_FILL_GRADIENT_RECT:
        (void)_ui_gfx_fill_gradient(gfx, &op.rects[0], nullptr, op.direction, op.color1, op.color2);
        break;
    case OP_DRAW_SHADOW_RECT:
    case OP_DRAW_SHADOW_RECTS:
        for (int32_t i = 0; i < op.count; ++i)
            (void)_ui_draw_bevel(nullptr, gfx, &op.rects[i], 2, int_or(area, ATTR_SHADOW_STYLE, 0));
        break;
    case OP_DRAW_IMAGE:
    case OP_DRAW_IMAGES:
    case OP_STRETCH_IMAGE:
    case OP_STRETCH_IMAGES:
        draw_images(area, gfx, op);
        break;
    case OP_DRAW_STRING:
    case OP_DRAW_STRINGS:
        draw_strings(area, gfx, op);
        break;
    default:
        break;
    }
    if (moded)
        (void)_ui_gfx_set_drawing_mode(gfx, UI_GFX_ROP_COPY);
    // The saved values are native colours and must go back through the native setters. This
    // matters most for the persistent buffer context, which lives on from one operation to the
    // next and would otherwise carry this operation's colours.
    if (colored) {
        (void)_ui_gfx_set_native_fg_color(gfx, context_foreground);
        (void)_ui_gfx_set_native_bg_color(gfx, context_background);
    }
    if (pen != 0)
        (void)_ui_gfx_pen_delete(&pen);
    if (brush != 0)
        (void)_ui_gfx_brush_delete(&brush);
}

// The first drawing operation of a repaint: an area that shows its
// parent's background and keeps no buffer is cleared to it first; one with
// a colour of its own is filled with it.
void pending_clear(db_handle area, ui_gfx* gfx)
{
    if (!flag(area, ATTR_EMPTY))
        return;
    (void)_ui_attr_modify_int(area, ATTR_EMPTY, 0);
    if (has_buffer(area))
        return;
    const int32_t background = int_or(area, ATTR_BACKGROUND, NO_COLOR);
    clear_area(area, gfx, is_no_color(background) ? NO_COLOR : background);
}

// Runs the operation into its targets.
int run_operation(db_handle area, const decoded& op)
{
    // A high-DPI area gives its line width in device pixels; otherwise it is scaled here, once for
    // both targets. An unset width counts as 1.
    const int32_t line_width =
        flag(area, ATTR_HIGH_DPI_ENABLED) ? int_or(area, ATTR_LINE_WIDTH, 1)
                                          : _ui_scale(int_or(area, ATTR_LINE_WIDTH, 1));
    ui_gfx* repaint = repaint_context(area);
    ui_gfx window{};
    bool window_opened = false;
    ui_gfx* target = repaint;
    if (target == nullptr) {
        ui_view* canvas = canvas_of(area);
        const int32_t clip = flag(area, ATTR_CLIP_CHILDREN) ? 1 : 0;
        if (canvas != nullptr && _ui_open_view_gfx(canvas, clip, &window) == 0) {
            target = &window;
            window_opened = true;
        }
    }
    if (op.operation != OP_CLEAR_AREA && target != nullptr)
        pending_clear(area, target);
    else if (op.operation != OP_CLEAR_AREA)
        (void)_ui_attr_modify_int(area, ATTR_EMPTY, 0);
    ui_gfx buffer{};
    ui_gfx* into = nullptr;
    bool buffer_opened = false;
    // The buffer receives the drawing even when the window cannot be opened or ATTR_REDRAW is off,
    // so the picture is complete at the next repaint. If the buffer cannot be opened, the
    // operation falls through to the window alone.
    if (has_buffer(area) && open_buffer(area, target, &buffer, &into, &buffer_opened)) {
        canvas_draw_into(area, into, op, line_width);
        if (buffer_opened)
            (void)_ui_gfx_close_memory(&buffer);
        if (target != nullptr && flag(area, ATTR_REDRAW))
            canvas_draw_into(area, target, op, line_width);
    } else if (target != nullptr) {
        canvas_draw_into(area, target, op, line_width);
    }
    if (window_opened)
        (void)_ui_gfx_close(&window);
    return 0;
}

// Runs the Update callbacks with gfx as the context of the repaint.
void with_repaint_context(db_handle area, ui_gfx* gfx, void (*step)(db_handle area, ui_gfx* gfx))
{
    // The former context is put back, not cleared, so that a repaint started from within another
    // one returns the outer context. The attribute holds the bare pointer of a context that may
    // live on the caller's stack, so it must not stay set after the step.
    void* saved = ptr_or_null(area, ATTR_CONTEXT);
    (void)_ui_attr_modify_ptr(area, ATTR_CONTEXT, gfx);
    step(area, gfx);
    (void)_ui_attr_modify_ptr(area, ATTR_CONTEXT, saved);
}

void update_step(db_handle area, ui_gfx*)
{
    (void)_ui_krn_process_action(area, UI_ACTION_UPDATE);
}

// If the callbacks drew nothing, ATTR_EMPTY is still set and the area is cleared here; otherwise
// the first operation has already done it and this call does nothing.
void update_and_clear_step(db_handle area, ui_gfx* gfx)
{
    (void)_ui_krn_process_action(area, UI_ACTION_UPDATE);
    pending_clear(area, gfx);
}

// ---- Views ------------------------------------------------------------------------------------

int32_t frame_state(db_handle area)
{
    if (holds(area, ATTR_SENSITIVE) && !flag(area, ATTR_SENSITIVE))
        return STATE_DISABLED;
    const bool focused = _ui_get_focus_component() == area;
    if (flag(area, ATTR_HIGHLIGHT) && (focused || _ui_krn_focus_follows_pointer(area) != 1))
        return STATE_HOT;
    return focused ? _ui_focused_draw_state(area, PART_BORDER, STATE_NORMAL) : STATE_NORMAL;
}

// The border is composed in a double-buffered context and shown when that context is closed.
// Components that overlap the area are redrawn afterwards, since the border may have been painted
// over them.
int canvas_frame_draw(ui_view* view, void* argument)
{
    const db_handle area = view->component;
    ui_gfx buffered{};
    if (_ui_gfx_open_double_buffered(nullptr, static_cast<ui_gfx*>(argument), &buffered) != 0)
        return 0;
    ui_rect bounds{};
    (void)_ui_gfx_get_bounds(&buffered, &bounds);
    draw_border(area, &buffered, &bounds);
    (void)_ui_gfx_close(&buffered);
    (void)_ui_krn_redraw_overlapping(area, nullptr);
    return 0;
}

// A buffered area copies its buffer and normally runs no Update callbacks; an unbuffered one runs
// them, with the context being painted as target. In both cases ATTR_EMPTY is set during the
// repaint and reset at its end.
int canvas_draw(ui_view* view, void* argument)
{
    const db_handle area = view->component;
    ui_gfx buffered{};
    if (_ui_gfx_open_double_buffered(nullptr, static_cast<ui_gfx*>(argument), &buffered) != 0)
        return 0;
    (void)_ui_attr_modify_int(area, ATTR_EMPTY, 1);
    if (has_buffer(area)) {
        ui_gfx buffer{};
        ui_gfx* into = nullptr;
        bool opened = false;
        const host_parts* parts = area_parts_of(area);
        // A buffer whose colour depth differs from the window's, for instance after a change of
        // display mode, is rebuilt. A depth of 0 is not compared. The new buffer records the depth
        // of this context, so the next repaint finds them equal and does not rebuild again.
        if (open_buffer(area, &buffered, &buffer, &into, &opened) && parts != nullptr && buffered.depth != 0 &&
            buffered.depth != parts->buffer_depth) {
            // The memory context must be closed before drop_buffer deletes the bitmap it is opened
            // on. The buffer is then created with the Update callbacks, because the old picture is
            // gone and the application has to draw it again.
            if (opened)
                (void)_ui_gfx_close_memory(&buffer);
            opened = false;
            into = nullptr;
            drop_buffer(area);
            (void)create_buffer(area, true, &buffered);
            (void)open_buffer(area, &buffered, &buffer, &into, &opened);
        }
        if (into != nullptr) {
            const ui_rect whole = {0, 0, int_or(area, ATTR_CANVAS_WIDTH, 0), int_or(area, ATTR_CANVAS_HEIGHT, 0)};
            (void)_ui_gfx_copy_area(&buffered, 0, 0, whole.width, whole.height, into, 0, 0, UI_GFX_ROP_COPY);
        }
        if (opened)
            (void)_ui_gfx_close_memory(&buffer);
    } else {
        with_repaint_context(area, &buffered, update_and_clear_step);
    }
    (void)_ui_attr_modify_int(area, ATTR_EMPTY, 0);
    (void)_ui_gfx_close(&buffered);
    (void)_ui_krn_redraw_overlapping(area, nullptr);
    return 0;
}

// The common path of the pointer handlers below, which differ in the action they name. An
// insensitive area ignores the event before the view's default input step. The position is taken
// from freepos::view_point, not read from the event directly.
int canvas_pointer_event(ui_view* view, void* argument, int32_t action)
{
    const db_handle area = view->component;
    if (!sensitive(area))
        return 0;
    auto* event = static_cast<ui_view_event*>(argument);
    (void)_ui_view_default_input(view, event);
    const ui_point point = freepos::view_point(view, event);
    translate_input(area, action, static_cast<uint32_t>(event->time), event->key, point.x, point.y);
    return 0;
}

int canvas_enter(ui_view* view, void* argument) { return canvas_pointer_event(view, argument, UI_ACTION_ENTER); }
int canvas_leave(ui_view* view, void* argument) { return canvas_pointer_event(view, argument, UI_ACTION_EXIT); }
int canvas_motion(ui_view* view, void* argument) { return canvas_pointer_event(view, argument, UI_ACTION_MOVE); }
int canvas_left_press(ui_view* view, void* argument) { return canvas_pointer_event(view, argument, UI_ACTION_L_BUTTON_ARM); }
int canvas_middle_press(ui_view* view, void* argument) { return canvas_pointer_event(view, argument, UI_ACTION_M_BUTTON_ARM); }
int canvas_right_press(ui_view* view, void* argument) { return canvas_pointer_event(view, argument, UI_ACTION_R_BUTTON_ARM); }
int canvas_left_release(ui_view* view, void* argument)
{
    return canvas_pointer_event(view, argument, UI_ACTION_L_BUTTON_DISARM);
}
int canvas_middle_release(ui_view* view, void* argument)
{
    return canvas_pointer_event(view, argument, UI_ACTION_M_BUTTON_DISARM);
}
int canvas_right_release(ui_view* view, void* argument)
{
    return canvas_pointer_event(view, argument, UI_ACTION_R_BUTTON_DISARM);
}
int canvas_cancel(ui_view* view, void* argument)
{
    return canvas_pointer_event(view, argument, UI_ACTION_GRAB_REMOVED);
}

// Serves both focus events and tells them apart by the event's type. Sensitivity is not tested
// here, so losing the focus is also processed in an area that has just become insensitive.
int canvas_focus(ui_view* view, void* argument)
{
    const auto* event = static_cast<const ui_view_event*>(argument);
    translate_input(view->component, event->type == UI_EVENT_FOCUS_IN ? UI_ACTION_FOCUS_IN : UI_ACTION_FOCUS_OUT,
                    static_cast<uint32_t>(event->time), 0, 0, 0);
    return 0;
}

int canvas_key_down(ui_view* view, void* argument)
{
    const auto* event = static_cast<const ui_view_event*>(argument);
    translate_input(view->component, UI_ACTION_KEY, static_cast<uint32_t>(event->time), event->key, 0, 0);
    return 0;
}

const ui_view_handler_table& canvas_frame_handlers()
{
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, canvas_frame_draw},
    });
    return table;
}

// Motion with a button held arrives as separate drag events; they share the motion handler, so the
// application sees the same move action with or without a button.
const ui_view_handler_table& canvas_handlers()
{
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, canvas_draw},
        {UI_EVENT_ENTER, canvas_enter},
        {UI_EVENT_MOTION, canvas_motion},
        {UI_EVENT_LEFT_DRAG, canvas_motion},
        {UI_EVENT_MIDDLE_DRAG, canvas_motion},
        {UI_EVENT_RIGHT_DRAG, canvas_motion},
        {UI_EVENT_LEAVE, canvas_leave},
        {UI_EVENT_LEFT_PRESS, canvas_left_press},
        {UI_EVENT_MIDDLE_PRESS, canvas_middle_press},
        {UI_EVENT_RIGHT_PRESS, canvas_right_press},
        {UI_EVENT_LEFT_RELEASE, canvas_left_release},
        {UI_EVENT_MIDDLE_RELEASE, canvas_middle_release},
        {UI_EVENT_RIGHT_RELEASE, canvas_right_release},
        {UI_EVENT_CANCEL, canvas_cancel},
        {UI_EVENT_FOCUS_IN, canvas_focus},
        {UI_EVENT_FOCUS_OUT, canvas_focus},
        {UI_EVENT_KEY_DOWN, canvas_key_down},
    });
    return table;
}

// ---- The native row ----------------------------------------------------------------------------

void canvas_apply_cursor(db_handle area)
{
    ui_view* canvas = canvas_of(area);
    if (canvas == nullptr)
        return;
    const char* cursor = holds(area, ATTR_CURSOR) ? static_cast<const char*>(ptr_or_null(area, ATTR_CURSOR)) : nullptr;
    comp::show_cursor(canvas, cursor, sensitive(area));
}

// Creates frame and canvas, joins them in a parts record and stores that in ATTR_CLASS_PARTS.
// Returns -1 without a parent view to insert into or when something cannot be created, and what
// was created is destroyed again. The buffer is not made here but in realize_on_demand.
int canvas_native_realize(db_handle area)
{
    ui_view* nursery = comp::parent_nursery(_ui_krn_get_parent(area), area);
    if (nursery == nullptr)
        return -1;
    ui_view* frame = _ui_view_create(static_cast<int32_t>(sizeof(ui_view)), &canvas_frame_handlers());
    ui_view* canvas = _ui_view_create(static_cast<int32_t>(sizeof(ui_view)), &canvas_handlers());
    host_parts* parts = frame != nullptr && canvas != nullptr ? new_parts(frame, canvas) : nullptr;
    if (parts == nullptr) {
        _ui_view_destroy(&canvas);
        _ui_view_destroy(&frame);
        return -1;
    }
    // The event handlers find their area through this field, so it is set on both views before
    // they are put into the view tree.
    frame->component = area;
    canvas->component = area;
    // The frame shows once it has its geometry; the canvas shows with it.
    _ui_view_set_hidden(frame, 1);
    _ui_view_set_hidden(canvas, 0);
    _ui_view_add_child(nursery, frame, UI_VIEW_INSERT_AFTER, nullptr);
    _ui_view_add_child(frame, canvas, UI_VIEW_INSERT_AFTER, nullptr);
    (void)_ui_attr_modify_ptr(area, ATTR_CLASS_PARTS, parts);
    // canvas_apply_cursor reaches the canvas through the parts record, so it has to come after
    // ATTR_CLASS_PARTS is stored; called earlier, it would return without doing anything.
    comp::apply_mouse_input(area, frame);
    canvas_apply_cursor(area);
    return 0;
}

int canvas_native_attribute_changed(db_handle area, int32_t attribute)
{
    ui_view* frame = canvas_frame_of(area);
    ui_view* canvas = canvas_of(area);
    if (frame == nullptr || canvas == nullptr)
        return 0;
    switch (attribute) {
    case ATTR_VISIBLE:
        comp::apply_visible(area, frame);
        return 0;
    // Sensitivity changes two visible things: the border, whose state becomes STATE_DISABLED in
    // frame_state, and the cursor, which comp::show_cursor chooses by sensitivity.
    case ATTR_SENSITIVE:
        _ui_view_invalidate(frame, nullptr);
        (void)_ui_krn_redraw_overlapping(area, nullptr);
        canvas_apply_cursor(area);
        return 0;
    case ATTR_CURSOR:
        canvas_apply_cursor(area);
        return 0;
    case ATTR_REDRAW:
        _ui_view_invalidate(canvas, nullptr);
        (void)_ui_krn_redraw_overlapping(area, nullptr);
        return 0;
    // The canvas gets a window of its own when this attribute is handled, and the attribute is
    // then set to that window.
    case ATTR_NAKED_WINDOW:
        _ui_view_add_window(canvas);
        (void)_ui_attr_modify_ptr(area, ATTR_NAKED_WINDOW, canvas->window);
        return 0;
    case ATTR_MOUSE_INPUT:
        comp::apply_mouse_input(area, frame);
        return 0;
    default:
        return 0;
    }
}

int canvas_native_unrealize(db_handle area)
{
    host_parts* parts = area_parts_of(area);
    if (parts == nullptr)
        return 0;
    // The canvas is the frame's child and goes first. The views are destroyed here because
    // free_parts releases just the memory of the record, and the attribute is nulled last so that
    // canvas_of and its callers find an unrealized area.
    auto* canvas = static_cast<ui_view*>(parts->base.second_view);
    auto* frame = static_cast<ui_view*>(parts->base.main_view);
    _ui_view_destroy(&canvas);
    _ui_view_destroy(&frame);
    free_parts(parts);
    (void)_ui_attr_modify_ptr(area, ATTR_CLASS_PARTS, nullptr);
    return 0;
}

int canvas_native_refresh(db_handle area, int32_t kind)
{
    if (ui_view* canvas = canvas_of(area))
        _ui_view_invalidate(canvas, nullptr);
    // The canvas is invalidated for whatever kind; bit 2 adds the frame with its border. So kind 1
    // repaints the picture alone and kind 3 repaints both.
    if ((kind & 2) != 0) {
        if (ui_view* frame = canvas_frame_of(area))
            _ui_view_invalidate(frame, nullptr);
    }
    return 0;
}

// outer places the frame in its parent and canvas places the inner view within the frame. A
// visible area is shown here for the first time, as canvas_native_realize leaves the frame hidden
// until it has a size.
int canvas_native_set_geometry(db_handle area, const ui_rect* outer, const ui_rect* canvas)
{
    ui_view* frame = canvas_frame_of(area);
    ui_view* inner = canvas_of(area);
    if (frame == nullptr || inner == nullptr)
        return -1;
    _ui_view_set_geometry(frame, outer, 1, 1);
    _ui_view_set_geometry(inner, canvas, 1, 0);
    if (flag(area, ATTR_VISIBLE) && frame->hidden != 0)
        _ui_view_set_hidden(frame, 0);
    (void)_ui_krn_redraw_overlapping(area, nullptr);
    return 0;
}

int canvas_native_set_focus(db_handle area)
{
    if (ui_view* canvas = canvas_of(area))
        _ui_view_set_focus(canvas);
    return 0;
}

ui_view* canvas_native_create_nursery(db_handle area, const char*)
{
    return freepos::create_nursery_view(area, canvas_of(area));
}

// Rows 1 to 3: every slot refuses.
int canvas_refuse_inst(db_handle) { return -1; }
int canvas_refuse_attr(db_handle, int32_t) { return -1; }
int canvas_refuse_geometry(db_handle, const ui_rect*, const ui_rect*) { return -1; }
ui_view* canvas_refuse_nursery(db_handle, const char*) { return nullptr; }
int canvas_refuse_drop(db_handle, ui_view*) { return -1; }
int canvas_refuse_place(db_handle, ui_view*, ui_view*, const ui_rect*) { return -1; }

// The initialisers are positional: a slot added to area_platform_row has to be entered at the same
// place in this row and in the native one.
constexpr area_platform_row s_canvas_refusing = {canvas_refuse_inst, canvas_refuse_attr, canvas_refuse_inst, canvas_refuse_attr, canvas_refuse_geometry,
                                     canvas_refuse_inst, canvas_refuse_nursery, canvas_refuse_drop, canvas_refuse_place};
// The index is the platform row number that area_platform looks up. Row 0 has null slots, which is
// why realize_on_demand tests realize for null before calling it.
constexpr area_platform_row s_canvas_rows[] = {
    {},
    s_canvas_refusing,
    s_canvas_refusing,
    s_canvas_refusing,
    {canvas_native_realize, canvas_native_attribute_changed, canvas_native_unrealize, canvas_native_refresh, canvas_native_set_geometry,
     canvas_native_set_focus, canvas_native_create_nursery, freepos::drop_nursery_view, freepos::place_nursery_view},
};

// ---- Input translation ------------------------------------------------------------------------

// The last press of any DrawingArea and the last position delivered.
struct press_record {
    db_handle component = DB_HANDLE_ERROR;
    int32_t action = 0;
    // A time of 0 means that there is no first press to pair with; button_press sets it after a
    // double click, and grab_removed does so when the grab is lost.
    uint32_t time = 0;
    int32_t x = 0;
    int32_t y = 0;
    bool double_click = false;
    ui_point last_position = {0, 0};
};

press_record& last_press()
{
    static press_record record;
    return record;
}

// Called before the action is fired, so that the application's callback can read the key state and
// the position of the event it is handling.
void set_key_and_position(db_handle area, int32_t key_code, int32_t x, int32_t y)
{
    (void)_ui_attr_modify_int(area, ATTR_KEY_PRESSED, key_code);
    const int32_t position[] = {x, y};
    (void)_ui_attr_modify(area, ATTR_CURSOR_POS, position, 2);
}

// Maps a press to the release of the same button, and gives 0 for anything else, including the 0
// of a record without a press. That 0 matches no release in button_release.
int32_t disarm_of(int32_t arm)
{
    switch (arm) {
    case UI_ACTION_L_BUTTON_ARM: return UI_ACTION_L_BUTTON_DISARM;
    case UI_ACTION_M_BUTTON_ARM: return UI_ACTION_M_BUTTON_DISARM;
    case UI_ACTION_R_BUTTON_ARM: return UI_ACTION_R_BUTTON_DISARM;
    default: return 0;
    }
}

// The order matters: drag, focus and grab are set up before the callbacks run, and the press is
// recorded for the release after them. The activation or double-click action is not fired here but
// in button_release.
void button_press(db_handle area, int32_t action, uint32_t time, int32_t key_code, int32_t x, int32_t y)
{
    // A left press arms a drag automatically just when the area is a drag site and the application
    // has no action on that press. An application that handles the press itself is not given a
    // drag behind its back.
    if (action == UI_ACTION_L_BUTTON_ARM && flag(area, ATTR_VALID_DRAG_SITE) &&
        _ui_krn_action_is_set(area, UI_ACTION_L_BUTTON_ARM) != 1)
        drag_arm(area, x, y, nullptr);
    ui_view* canvas = canvas_of(area);
    if (_ui_krn_accepts_keyboard_input(area) == 1 && canvas != nullptr)
        _ui_view_set_focus(canvas);
    // The grab keeps the release coming to this canvas even if the pointer leaves it. With a
    // second button pressed the canvas already has the grab and is not grabbed again.
    if (canvas != nullptr && _ui_view_get_grab() != canvas)
        _ui_view_grab(canvas, 1);
    set_key_and_position(area, key_code, x, y);
    (void)_ui_krn_fire_action(area, action);
    (void)_ui_help_notify(area, HELP_PRESS);
    press_record& last = last_press();
    // A double click needs the same area and the same button as the recorded press, and a match in
    // time and distance. Zeroing the time keeps a third quick press from pairing with the second:
    // of three presses, the second completes a double click and the third starts afresh.
    if (last.component == area && last.action == action && last.time != 0 &&
        _ui_is_double_click(last.time, last.x, last.y, time, x, y) == 1) {
        last.double_click = true;
        last.time = 0;
        return;
    }
    last.component = area;
    last.action = action;
    last.time = time;
    last.x = x;
    last.y = y;
    last.double_click = false;
}

// Tells whether a button other than the released one is still down. The mask leaves out the
// released button's own bit: 0x1 for left, 0x2 for middle and 0x4 for right. On a left release
// with the mask at 0x4, 0x4 & 0x6 is not zero, so the grab is kept for the right button.
bool button_held(int32_t release)
{
    const int32_t mask = _ui_view_get_button_mask();
    switch (release) {
    case UI_ACTION_L_BUTTON_DISARM: return (mask & 0x6) != 0;
    case UI_ACTION_M_BUTTON_DISARM: return (mask & 0x5) != 0;
    default: return (mask & 0x3) != 0;
    }
}

// Fires the release action first and then, for a completed click, the activation or the double
// click. The second action needs the pointer inside the canvas and the recorded press to be of
// this area and this button.
void button_release(db_handle area, int32_t action, int32_t key_code, int32_t x, int32_t y)
{
    ui_view* canvas = canvas_of(area);
    // Without the grab the release does not belong to a press this canvas is still tracking, for
    // example after the grab was taken away, and it is ignored.
    if (canvas != nullptr && _ui_view_get_grab() != canvas)
        return;
    if (canvas != nullptr && !button_held(action))
        _ui_view_grab(canvas, 0);
    drag_disarm();
    set_key_and_position(area, key_code, x, y);
    (void)_ui_krn_fire_action(area, action);
    press_record& last = last_press();
    const bool inside = x >= 0 && y >= 0 && x < int_or(area, ATTR_CANVAS_WIDTH, 0) &&
                        y < int_or(area, ATTR_CANVAS_HEIGHT, 0);
    // The record keeps the latest press alone. After left down and then right down, releasing the
    // left button fires its release action but no activation, because the recorded press is the
    // right one. A release at x = -3 likewise fires the release action alone.
    if (inside && last.component == area && disarm_of(last.action) == action) {
        int32_t follow = 0;
        switch (action) {
        case UI_ACTION_L_BUTTON_DISARM:
            follow = last.double_click ? UI_ACTION_L_BUTTON_DBL_CLK : UI_ACTION_L_BUTTON_ACTIVATE;
            break;
        case UI_ACTION_M_BUTTON_DISARM:
            follow = last.double_click ? UI_ACTION_M_BUTTON_DBL_CLK : UI_ACTION_M_BUTTON_ACTIVATE;
            break;
        default:
            follow = last.double_click ? UI_ACTION_R_BUTTON_DBL_CLK : UI_ACTION_R_BUTTON_ACTIVATE;
            break;
        }
        (void)_ui_krn_fire_action(area, follow);
    }
    last.double_click = false;
    (void)_ui_help_notify(area, HELP_PRESS);
    if (inside)
        (void)_ui_help_notify(area, HELP_MOTION);
}

void crossing_or_move(db_handle area, int32_t action, int32_t key_code, int32_t x, int32_t y)
{
    if (action != UI_ACTION_MOVE) {
        const int32_t style = int_or(area, ATTR_STYLE_ID, 0);
        // The highlight is switched on entering and off on leaving, and just for styles that
        // define a hot border; others are spared the attribute change and its repaint.
        if (style != 0 && _ui_style_part_defined(style, PART_BORDER, STATE_HOT) != 0) {
            // The integer value is passed in place of a pointer, as the value argument of
            // _ui_krn_class_modify is a pointer type.
            const intptr_t on = action == UI_ACTION_ENTER ? 1 : 0;
            (void)_ui_krn_class_modify(area, ATTR_HIGHLIGHT, reinterpret_cast<const void*>(on), 1);
        }
    }
    // The drag test comes first because a movement that starts a drag belongs to the drag: the
    // application gets the action when the test returns -1, the area has tracking on and its
    // dialog accepts input. The help notification below is sent in either case.
    if (drag_check_start(area, x, y) == -1 && flag(area, ATTR_TRACKING) && _ui_dialog_accepts_input(area) == 1) {
        set_key_and_position(area, key_code, x, y);
        (void)_ui_krn_fire_action(area, action);
    }
    const int32_t help = action == UI_ACTION_ENTER ? HELP_ENTER : action == UI_ACTION_EXIT ? HELP_LEAVE : HELP_MOTION;
    (void)_ui_help_notify(area, help);
}

void focus_change(db_handle area, int32_t action)
{
    if (action == UI_ACTION_FOCUS_IN)
        (void)_ui_focus_in(area);
    else
        (void)_ui_focus_out(area);
    const int32_t style = int_or(area, ATTR_STYLE_ID, 0);
    // The border is repainted when the style defines a look for the focused state; without one the
    // frame would look the same as before.
    if (style != 0 && _ui_style_part_defined(style, PART_BORDER, _ui_focused_draw_state(area, PART_BORDER, 0)) != 0) {
        if (ui_view* frame = canvas_frame_of(area))
            _ui_view_invalidate(frame, nullptr);
    }
}

// Ends a press whose release will not come. An application that handles the lost grab gets that
// action; one that does not gets the release action of the pressed button, so that its press is
// still balanced by a release.
void grab_removed(db_handle area)
{
    drag_disarm();
    press_record& last = last_press();
    if (last.component == area && last.action != 0) {
        if (_ui_krn_action_is_set(area, UI_ACTION_GRAB_REMOVED) == 1)
            (void)_ui_krn_fire_action(area, UI_ACTION_GRAB_REMOVED);
        else
            (void)_ui_krn_fire_action(area, disarm_of(last.action));
    }
    // The press is forgotten completely, so a late release cannot count as a click and the next
    // press cannot become a double click with this one.
    last.component = DB_HANDLE_ERROR;
    last.action = 0;
    last.time = 0;
    last.double_click = false;
    (void)_ui_help_notify(area, HELP_PRESS);
}

// ---- Decoding the operations -----------------------------------------------------------------------

int32_t count_of_operation(int32_t operation, const ui_attr_slot* a)
{
    switch (operation) {
    case OP_DRAW_POINTS: case OP_DRAW_POLYLINE: case OP_DRAW_RECTS: case OP_FILL_RECTS: case OP_DRAW_SHADOW_RECTS:
    case OP_DRAW_ELLIPSES: case OP_FILL_ELLIPSES: case OP_DRAW_ARCS: case OP_FILL_ARCS: case OP_DRAW_POLYGON:
    case OP_FILL_POLYGON:
        return count_arg(a[1]);
    case OP_DRAW_LINES: case OP_DRAW_IMAGES: case OP_DRAW_STRINGS:
        return count_arg(a[2]);
    case OP_STRETCH_IMAGES:
        return count_arg(a[3]);
    case OP_CLEAR_AREA:
        return 0;
    default:
        return 1;
    }
}

} // namespace
} // namespace drawarea_canvas

using namespace drawarea_canvas;

namespace drawarea {

bool is_no_color(int32_t color)
{
    // Both bits 0x03000000 must be set, so 0x03000000 and 0x03FFFFFF mean no colour while
    // 0x02000000 is a colour. The value -1 has these bits as well and is treated as no colour.
    return color == NO_COLOR || (static_cast<uint32_t>(color) & 0x03000000u) == 0x03000000u;
}

int32_t scale_position(db_handle component, int32_t value)
{
    return flag(component, ATTR_HIGH_DPI_ENABLED) ? value : _ui_scale(value);
}

// Sizes use _ui_scale_delta, positions _ui_scale. A negative size passes through unscaled, and so
// does everything in a high-DPI area, whose application already counts in device pixels.
int32_t scale_size(db_handle component, int32_t value)
{
    return flag(component, ATTR_HIGH_DPI_ENABLED) || value < 0 ? value : _ui_scale_delta(value);
}

// The way back from device pixels to the application's units, with the same exceptions for
// high-DPI areas and negative values as scale_size.
int32_t unscale(db_handle component, int32_t value)
{
    return flag(component, ATTR_HIGH_DPI_ENABLED) || value < 0 ? value : _ui_scale_inverse(value);
}

host_parts* area_parts_of(db_handle host)
{
    return static_cast<host_parts*>(ptr_or_null(host, ATTR_CLASS_PARTS));
}

host_parts* new_parts(ui_view* outer, ui_view* inner)
{
    // getmem hands out raw memory, so the whole record is assigned before its fields are used. The
    // inner view fills two of the three base fields; canvas_of and canvas_frame_of read the views
    // back from there. On failure the caller still owns both views.
    auto* parts = static_cast<host_parts*>(getmem(sizeof(host_parts)));
    if (parts == nullptr)
        return nullptr;
    *parts = host_parts{};
    parts->base = {outer, inner, inner};
    return parts;
}

// Releases the record and its two arrays, not the views it points to; those have to be destroyed
// before, as canvas_native_unrealize does. A null record is accepted.
void free_parts(host_parts* parts)
{
    if (parts == nullptr)
        return;
    freemem(parts->children);
    freemem(parts->stack);
    freemem(parts);
}

void drop_parts(db_handle host)
{
    // Leaves ATTR_CLASS_PARTS null, so a second call finds nothing and does not free the record
    // twice.
    if (area_parts_of(host) != nullptr) {
        free_parts(area_parts_of(host));
        (void)_ui_attr_modify_ptr(host, ATTR_CLASS_PARTS, nullptr);
    }
}

// The width of the border on each side, which is also the distance from the area's corner to the
// canvas's corner. It is zero for an undecorated area and for a style that gives no margins.
margins area_margins_of(db_handle area)
{
    if (int_or(area, ATTR_DECORATED, 0) == 0)
        return {0, 0, 0, 0};
    ui_style_margins m{};
    if (_ui_style_get_content_margins(int_or(area, ATTR_STYLE_ID, 0), PART_BORDER, &m) != 0)
        return {0, 0, 0, 0};
    return {m.left, m.top, m.right, m.bottom};
}

const area_platform_row& area_platform()
{
    return comp::row_for(s_canvas_rows, _ui_get_sysdep_row());
}

// The buffer exists in one of two forms, a bitmap or a persistent off-screen context;
// create_buffer sets one of them and the other attribute stays null.
bool has_buffer(db_handle area)
{
    return ptr_or_null(area, ATTR_BUFFER) != nullptr || ptr_or_null(area, ATTR_BUFFER_CONTEXT) != nullptr;
}

void drop_buffer(db_handle area)
{
    // The persistent context was allocated with getmem by create_buffer, so it is closed and then
    // freed. Both attributes are nulled at the end, which makes has_buffer false and a second call
    // harmless to the freed memory.
    if (auto* persistent = static_cast<ui_gfx*>(ptr_or_null(area, ATTR_BUFFER_CONTEXT))) {
        (void)_ui_gfx_close_memory(persistent);
        freemem(persistent);
    }
    if (auto bitmap = static_cast<ui_gfx_bitmap>(ptr_or_null(area, ATTR_BUFFER)))
        (void)_ui_gfx_bitmap_delete(&bitmap);
    (void)_ui_attr_modify_ptr(area, ATTR_BUFFER_CONTEXT, nullptr);
    (void)_ui_attr_modify_ptr(area, ATTR_BUFFER, nullptr);
}

void area_parent_background(db_handle area, const ui_rect* rect, ui_gfx* gfx)
{
    // rect is in canvas coordinates, while the parent is asked in coordinates of the whole area,
    // so the margins are added and the offset takes them off again for drawing. With margins of 2,
    // {0, 0, 10, 10} becomes {2, 2, 10, 10} with the offset {-2, -2}. Without this a patterned
    // background would be shifted against the parent's.
    const margins m = area_margins_of(area);
    const ui_rect in_area = {rect->x + m.left, rect->y + m.top, rect->width, rect->height};
    const ui_point offset = {-m.left, -m.top};
    (void)_ui_krn_parent_draw_background(area, &in_area, nullptr, &offset, gfx);
}

// Makes the buffer, paints the background into it and, on request, has the application draw its
// picture. like is a context to be compatible with; without one the canvas is opened for the time
// of the call. An earlier buffer is not released here, so the caller drops it first, as
// canvas_draw does. Returns -1 if neither form can be created.
int create_buffer(db_handle area, bool run_update_callbacks, ui_gfx* like)
{
    ui_view* canvas = canvas_of(area);
    host_parts* parts = area_parts_of(area);
    if (canvas == nullptr || parts == nullptr)
        return -1;
    ui_gfx opened_window{};
    if (like == nullptr && _ui_open_view_gfx(canvas, 0, &opened_window) != 0)
        return -1;
    ui_gfx& window = like != nullptr ? *like : opened_window;
    const auto close_window = [&] {
        if (like == nullptr)
            (void)_ui_gfx_close(&opened_window);
    };
    // A canvas without a width or height still gets a buffer of one pixel, since a bitmap needs a
    // size.
    const int32_t width = std::max(1, int_or(area, ATTR_CANVAS_WIDTH, 1));
    const int32_t height = std::max(1, int_or(area, ATTR_CANVAS_HEIGHT, 1));
    ui_gfx buffer{};
    ui_gfx* into = nullptr;
    bool opened = false;
    ui_gfx_bitmap bitmap = _ui_gfx_bitmap_create(&window, width, height);
    // The bitmap is the preferred form. If it cannot be created or opened, an off-screen context
    // is allocated and kept open for as long as the buffer lives.
    if (bitmap != nullptr && _ui_gfx_open_memory(&window, bitmap, &buffer) == 0) {
        (void)_ui_attr_modify_ptr(area, ATTR_BUFFER, bitmap);
        into = &buffer;
        opened = true;
    } else {
        if (bitmap != nullptr)
            (void)_ui_gfx_bitmap_delete(&bitmap);
        auto* persistent = static_cast<ui_gfx*>(getmem(sizeof(ui_gfx)));
        if (persistent != nullptr && _ui_gfx_open_offscreen(&window, width, height, persistent) == 0) {
            (void)_ui_attr_modify_ptr(area, ATTR_BUFFER_CONTEXT, persistent);
            into = persistent;
        } else {
            freemem(persistent);
        }
    }
    if (into == nullptr) {
        close_window();
        return -1;
    }
    // Recorded so that canvas_draw can tell when the window's depth no longer matches the
    // buffer's.
    parts->buffer_depth = window.depth;
    const int32_t background = int_or(area, ATTR_BACKGROUND, NO_COLOR);
    const ui_rect whole = {0, 0, width, height};
    if (is_no_color(background)) {
        area_parent_background(area, &whole, into);
    } else {
        ui_gfx_brush brush = _ui_gfx_brush_create(into, background, 0);
        (void)_ui_gfx_fill_rect(into, brush, 0, 0, width, height);
        (void)_ui_gfx_brush_delete(&brush);
    }
    // Closed before the callbacks run, because each drawing operation they issue opens the same
    // bitmap again through open_buffer. The persistent form stays open.
    if (opened)
        (void)_ui_gfx_close_memory(&buffer);
    // By now the buffer attribute is set, so the operations of the callbacks find the buffer and
    // draw into it as well as into this window context.
    if (run_update_callbacks && _ui_krn_action_is_set(area, UI_ACTION_UPDATE) == 1)
        with_repaint_context(area, &window, update_step);
    close_window();
    return 0;
}

int copy_buffer(db_handle area, const ui_rect* rect, const ui_point* offset, ui_gfx* gfx)
{
    ui_gfx buffer{};
    ui_gfx* from = nullptr;
    bool opened = false;
    if (!has_buffer(area) || !open_buffer(area, gfx, &buffer, &from, &opened))
        return -1;
    const int32_t width = int_or(area, ATTR_CANVAS_WIDTH, 0);
    const int32_t height = int_or(area, ATTR_CANVAS_HEIGHT, 0);
    // The wanted rectangle is cut to the canvas, and the target moves with the cut. For a canvas
    // of 100 by 50 and a rectangle {-10, 20, 50, 40}, x is 0, right 40 and bottom 50, so 40 by 30
    // pixels are copied from (0, 20) to that point plus the offset. An empty result copies nothing
    // and still returns 0.
    const int32_t x = std::max(rect->x, 0);
    const int32_t y = std::max(rect->y, 0);
    const int32_t right = std::min(rect->x + rect->width, width);
    const int32_t bottom = std::min(rect->y + rect->height, height);
    if (right > x && bottom > y)
        (void)_ui_gfx_copy_area(gfx, x + offset->x, y + offset->y, right - x, bottom - y, from, x, y, UI_GFX_ROP_COPY);
    if (opened)
        (void)_ui_gfx_close_memory(&buffer);
    return 0;
}

// Without margins there is no border to draw. A border that is not opaque gets the parent's
// background beneath it first. For an outer size of 100 by 60 and margins of 2, the inner
// rectangle passed along, where the canvas lies, is {2, 2, 96, 56}.
void draw_border(db_handle area, ui_gfx* gfx, const ui_rect* outer)
{
    const margins m = area_margins_of(area);
    if (m.left <= 0 && m.top <= 0 && m.right <= 0 && m.bottom <= 0)
        return;
    const int32_t style = int_or(area, ATTR_STYLE_ID, 0);
    const int32_t state = frame_state(area);
    if (_ui_style_part_is_opaque(style, PART_BORDER, state) == 0)
        (void)_ui_krn_parent_draw_background(area, outer, nullptr, nullptr, gfx);
    const ui_rect inner = {outer->x + m.left, outer->y + m.top, outer->width - m.left - m.right,
                           outer->height - m.top - m.bottom};
    (void)_ui_style_draw_background(gfx, style, PART_BORDER, state, outer, nullptr, &inner);
}

void run_update(db_handle area, ui_gfx* gfx)
{
    with_repaint_context(area, gfx, update_step);
}

// Realizes the area the first time it is needed and does nothing if that has happened. The buffer
// follows realization because it is created from the canvas. Its failure is ignored: the area then
// works unbuffered and is drawn by its Update callbacks at a repaint.
int realize_on_demand(db_handle area, bool run_update_callbacks)
{
    if (_ui_krn_is_realized(area) == 1)
        return 0;
    if (area_platform().realize == nullptr || area_platform().realize(area) == -1)
        return -1;
    if (flag(area, ATTR_DOUBLE_BUFFERED) || _ui_ghost_playback() != 0)
        (void)create_buffer(area, run_update_callbacks);
    return 0;
}

bool is_drawing_operation(int32_t operation)
{
    switch (operation) {
    case OP_CLEAR_AREA: case OP_COPY_AREA: case OP_DRAW_POINT: case OP_DRAW_POINTS: case OP_DRAW_LINE:
    case OP_DRAW_LINES: case OP_DRAW_POLYLINE: case OP_DRAW_RECT: case OP_DRAW_RECTS: case OP_FILL_RECT:
    case OP_FILL_RECTS: case OP_FILL_GRADIENT_RECT: case OP_DRAW_SHADOW_RECT: case OP_DRAW_SHADOW_RECTS:
    case OP_DRAW_ELLIPSE: case OP_DRAW_ELLIPSES: case OP_FILL_ELLIPSE: case OP_FILL_ELLIPSES: case OP_DRAW_IMAGE:
    case OP_DRAW_IMAGES: case OP_STRETCH_IMAGE: case OP_STRETCH_IMAGES: case OP_DRAW_STRING: case OP_DRAW_STRINGS:
    case OP_DRAW_ARC: case OP_DRAW_ARCS: case OP_FILL_ARC: case OP_FILL_ARCS: case OP_DRAW_POLYGON:
    case OP_FILL_POLYGON:
        return true;
    default:
        return false;
    }
}

// Decodes the argument slots into device pixels and runs the operation. Areas that are not
// managed, cannot be realized or have no canvas, null lists, unknown operations and lack of memory
// for points or rectangles all end quietly with 0. Realizing here runs no Update callbacks, as the
// application is already drawing.
int draw_operation(db_handle area, int32_t operation, const ui_attr_slot* a)
{
    if (_ui_krn_is_managed(area) != 1 || realize_on_demand(area, false) == -1 || canvas_of(area) == nullptr)
        return 0;
    const int32_t count = count_of_operation(operation, a);
    decoded op{};
    op.operation = operation;
    op.count = count;
    // Points and rectangles are sized for every operation; end points, borders and arcs get a
    // count of 0 unless the operation uses them. A second buffer of the same type cannot share the
    // static store and is allocated when its count is above 0.
    scratch<ui_point> points(operation == OP_COPY_AREA ? 1 : count);
    scratch<ui_point> ends(operation == OP_DRAW_LINE || operation == OP_DRAW_LINES ? count : 0);
    scratch<ui_rect> rects(count);
    scratch<ui_rect> borders(operation == OP_STRETCH_IMAGE || operation == OP_STRETCH_IMAGES ? count : 0);
    scratch<ui_gfx_arc> arcs(operation == OP_DRAW_ARC || operation == OP_DRAW_ARCS || operation == OP_FILL_ARC ||
                                     operation == OP_FILL_ARCS
                                 ? count
                                 : 0);
    op.points = points.get();
    op.ends = ends.get();
    op.rects = rects.get();
    op.borders = borders.get();
    op.arcs = arcs.get();
    if (count > 0 && (op.points == nullptr || op.rects == nullptr))
        return 0;
    // The three list helpers return false for a null list, having filled the output with zeros,
    // and the operation is then given up below instead of drawing zeros.
    const auto rect_list = [&](ui_attr_slot slot) {
        const auto* in = arg_ptr<const ui_rect>(slot);
        for (int32_t i = 0; i < count; ++i)
            op.rects[i] = in != nullptr ? scaled_rect(area, in[i]) : ui_rect{0, 0, 0, 0};
        return in != nullptr;
    };
    const auto point_list = [&](ui_attr_slot slot, ui_point* out) {
        const auto* in = arg_ptr<const ui_point>(slot);
        for (int32_t i = 0; i < count; ++i)
            out[i] = in != nullptr ? scaled_point(area, in[i]) : ui_point{0, 0};
        return in != nullptr;
    };
    const auto arc_list = [&](ui_attr_slot slot) {
        const auto* in = arg_ptr<const ui_gfx_arc>(slot);
        for (int32_t i = 0; i < count; ++i)
            op.arcs[i] = in != nullptr ? scaled_arc(area, in[i]) : ui_gfx_arc{};
        return in != nullptr;
    };
    bool valid = true;
    switch (operation) {
    case OP_CLEAR_AREA:
        break;
    case OP_COPY_AREA:
        valid = rect_list(a[0]);
        // A single point is unpacked from its slot by value, whereas the source rectangle is read
        // through a pointer, as a list of one.
        op.points[0] = scaled_point(area, point_arg(a[1]));
        break;
    case OP_DRAW_POINT:
        op.points[0] = scaled_point(area, point_arg(a[0]));
        break;
    case OP_DRAW_LINE:
        op.points[0] = scaled_point(area, point_arg(a[0]));
        op.ends[0] = scaled_point(area, point_arg(a[1]));
        break;
    case OP_DRAW_LINES:
        valid = point_list(a[0], op.points) && point_list(a[1], op.ends);
        break;
    case OP_DRAW_POINTS: case OP_DRAW_POLYLINE: case OP_DRAW_POLYGON: case OP_FILL_POLYGON:
        valid = point_list(a[0], op.points);
        break;
    case OP_DRAW_RECT: case OP_DRAW_RECTS: case OP_FILL_RECT: case OP_FILL_RECTS: case OP_DRAW_SHADOW_RECT:
    case OP_DRAW_SHADOW_RECTS: case OP_DRAW_ELLIPSE: case OP_DRAW_ELLIPSES: case OP_FILL_ELLIPSE: case OP_FILL_ELLIPSES:
        valid = rect_list(a[0]);
        break;
    case OP_FILL_GRADIENT_RECT:
        valid = rect_list(a[0]);
        op.direction = static_cast<int32_t>(a[1]);
        op.color1 = static_cast<int32_t>(a[2]);
        op.color2 = static_cast<int32_t>(a[3]);
        break;
    case OP_DRAW_ARC: case OP_DRAW_ARCS: case OP_FILL_ARC: case OP_FILL_ARCS:
        valid = arc_list(a[0]);
        break;
    case OP_DRAW_IMAGE:
        op.one_name = arg_ptr<const char>(a[0]);
        op.points[0] = scaled_point(area, point_arg(a[1]));
        op.flags = static_cast<int32_t>(a[2]);
        break;
    case OP_DRAW_IMAGES:
        op.names = arg_ptr<const char* const>(a[0]);
        valid = op.names != nullptr && point_list(a[1], op.points);
        op.flags = static_cast<int32_t>(a[3]);
        break;
    case OP_STRETCH_IMAGE:
    case OP_STRETCH_IMAGES: {
        const bool one = operation == OP_STRETCH_IMAGE;
        if (one)
            op.one_name = arg_ptr<const char>(a[0]);
        else
            op.names = arg_ptr<const char* const>(a[0]);
        const auto* destinations = arg_ptr<const ui_rect>(a[1]);
        const auto* centres = arg_ptr<const ui_rect>(a[2]);
        valid = destinations != nullptr && centres != nullptr && (one || op.names != nullptr);
        for (int32_t i = 0; valid && i < count; ++i) {
            op.rects[i] = scaled_rect(area, destinations[i]);
            // The borders come from the unscaled rectangles and are not scaled here, while the
            // destination beside them is.
            op.borders[i] = stretch_border(destinations[i], centres[i]);
        }
        // The list form has its count in slot 3, which moves the flags to slot 4; the single form
        // has them in slot 3.
        op.flags = static_cast<int32_t>(a[one ? 3 : 4]);
        break;
    }
    case OP_DRAW_STRING:
        op.one_text = arg_ptr<const char16_t>(a[0]);
        op.points[0] = scaled_point(area, point_arg(a[1]));
        break;
    case OP_DRAW_STRINGS:
        op.texts = arg_ptr<const char16_t* const>(a[0]);
        valid = op.texts != nullptr && point_list(a[1], op.points);
        break;
    default:
        return 0;
    }
    if (!valid)
        return 0;
    return run_operation(area, op);
}

// The point where the canvas's pointer, key and focus events meet. Positions are relative to the
// canvas and are passed on as they come, without unscaling. An action that is not listed is
// ignored.
void translate_input(db_handle area, int32_t action, uint32_t time, int32_t key_code, int32_t x, int32_t y)
{
    last_press().last_position = {x, y};
    switch (action) {
    case UI_ACTION_L_BUTTON_ARM:
    case UI_ACTION_M_BUTTON_ARM:
    case UI_ACTION_R_BUTTON_ARM:
        button_press(area, action, time, key_code, x, y);
        return;
    case UI_ACTION_L_BUTTON_DISARM:
    case UI_ACTION_M_BUTTON_DISARM:
    case UI_ACTION_R_BUTTON_DISARM:
        button_release(area, action, key_code, x, y);
        return;
    case UI_ACTION_ENTER:
    case UI_ACTION_EXIT:
    case UI_ACTION_MOVE:
        crossing_or_move(area, action, key_code, x, y);
        return;
    case UI_ACTION_FOCUS_IN:
    case UI_ACTION_FOCUS_OUT:
        focus_change(area, action);
        return;
    case UI_ACTION_KEY:
        host_key_input(area, key_code);
        return;
    case UI_ACTION_GRAB_REMOVED:
        grab_removed(area);
        return;
    default:
        return;
    }
}

// An application that has keyboard input enabled and a key action set consumes the key, Tab
// included, so such an area does not take part in focus traversal unless the application sees to
// it. Otherwise the key goes to pass_key_on.
void host_key_input(db_handle host, int32_t key_code)
{
    if (flag(host, ATTR_KEYBOARD_INPUT) && _ui_krn_action_is_set(host, UI_ACTION_KEY) == 1) {
        (void)_ui_attr_modify_int(host, ATTR_KEY_PRESSED, key_code);
        (void)_ui_attr_modify_int(host, ATTR_LAST_KEY_PRESSED, key_code);
        (void)_ui_krn_fire_action(host, UI_ACTION_KEY);
        return;
    }
    pass_key_on(host, key_code);
}

void pass_key_on(db_handle host, int32_t key_code)
{
    // The key itself sits in bits 16 to 23 of the code, so the test ignores the other bits and
    // also matches Tab with a modifier. Tab moves the focus; other keys go on to the component's
    // general key handling.
    if (((key_code >> 16) & 0xFF) == KEY_TAB) {
        (void)_ui_help_notify(host, HELP_PRESS);
        (void)_ui_focus_process_key(host, key_code);
        return;
    }
    _ui_component_key_input(host, key_code);
}

// Adds KEY_CTRL to an up or down key when the count is 1; with a count of 3, or with another key,
// the code comes back unchanged.
int32_t wheel_key_code(int32_t key_code, int32_t count)
{
    const int32_t key = (key_code >> 16) & 0xFF;
    auto code = static_cast<uint32_t>(key_code);
    if ((key == KEY_UP || key == KEY_DOWN) && count == 1)
        code |= KEY_CTRL;
    return static_cast<int32_t>(code);
}

// x and y are screen coordinates and are made relative to the canvas by taking off the area's
// screen position and the border. A wheel event at x = 310 over an area at 200 with a left margin
// of 2 is reported at 108. Returns 1 even when the dialog accepts no input and no action is fired.
int drawarea_mousewheel(db_handle area, int32_t x, int32_t y, int32_t key_code, int32_t count)
{
    if (_ui_dialog_accepts_input(area) != 1)
        return 1;
    (void)_ui_help_notify(area, HELP_PRESS);
    int32_t screen_x = 0;
    int32_t screen_y = 0;
    (void)_ui_component_screen_position(area, &screen_x, &screen_y);
    const margins m = area_margins_of(area);
    set_key_and_position(area, wheel_key_code(key_code, count), x - screen_x - m.left, y - screen_y - m.top);
    (void)_ui_krn_fire_action(area, UI_ACTION_WHEEL);
    return 1;
}

// Clears the record shared by the DrawingAreas, so that a press made before cannot pair with a
// later press or release.
void reset_input_state()
{
    last_press() = press_record{};
}

void drag_arm(db_handle component, int32_t x, int32_t y, const ui_rect* rectangle)
{
    (void)uiplat::_ui_dnd_arm(component, x, y, rectangle);
}

int drag_check_start(db_handle component, int32_t x, int32_t y)
{
    return uiplat::_ui_dnd_check_start(component, x, y);
}

// Disarming is arming with no component, so it can be called whether or not a drag was armed, as
// button_release does on each release it accepts.
void drag_disarm()
{
    (void)uiplat::_ui_dnd_arm(DB_HANDLE_ERROR, 0, 0, nullptr);
}

// Arms a drag from the position last stored in ATTR_CURSOR_POS. Nothing is armed while a trail is
// playing, for a component that is not a drag site, or when fewer than two position values are
// stored.
void arm_drag_at_cursor(db_handle component)
{
    if (_ui_krn_trail_is_playing() != 0 || !flag(component, ATTR_VALID_DRAG_SITE))
        return;
    const int32_t* position = nullptr;
    if (!holds(component, ATTR_CURSOR_POS) || _ui_attr_retrieve(component, ATTR_CURSOR_POS, &position) < 2 ||
        position == nullptr)
        return;
    const auto* rect = static_cast<const ui_rect*>(ptr_or_null(component, ATTR_RECTANGLE));
    ui_rect leave{};
    // A non-empty rectangle set on the component is used as it stands, so it must be in the same
    // coordinates as the cursor position. Otherwise the threshold rectangle is moved to the
    // cursor: a threshold of {-2, -2, 4, 4} with the cursor at (50, 30) gives {48, 28, 4, 4}.
    if (rect != nullptr && rect->width > 0 && rect->height > 0) {
        leave = *rect;
    } else {
        (void)_ui_get_drag_threshold(&leave);
        leave.x += position[0];
        leave.y += position[1];
    }
    drag_arm(component, position[0], position[1], &leave);
}

} // namespace drawarea
