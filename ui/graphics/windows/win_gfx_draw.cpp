// The Windows driver's primitives: points, lines, outlines and fills with
// pen and brush selection, the alpha-only form of pens and brushes, and the
// alpha repair that gives the pixels drawn into 32-bit contexts their alpha.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/display/plat_gdi.h"
#include "ui/graphics/gfx_context.h"
#include "ui/graphics/internal/win_gfx_internal.h"
#include "zarevud/rtlcore/memmgr.h"

static_assert(sizeof(ui_point) == sizeof(PlatPoint) && offsetof(ui_point, y) == offsetof(PlatPoint, y),
              "point lists go to the drawing layer as they are");

namespace {

const PlatPoint* plat_points(const ui_point* points) { return reinterpret_cast<const PlatPoint*>(points); }

PlatHgdiobj as_object(uintptr_t handle) { return reinterpret_cast<PlatHgdiobj>(handle); }

uint8_t repair_alpha(uintptr_t value) { return win_gfx_alpha_form(value) ? static_cast<uint8_t>(value) : 255; }

// A region of every rectangle of the list (the union).
PlatHrgn union_of(const ui_rect* rects, int32_t count)
{
    PlatHrgn all = plat_create_rect_rgn(0, 0, 0, 0);
    for (int32_t i = 0; i < count && all != nullptr; ++i) {
        const ui_rect& r = rects[i];
        PlatHrgn one = plat_create_rect_rgn(r.x, r.y, r.x + r.width, r.y + r.height);
        (void)plat_combine_rgn(all, all, one, PLAT_RGN_OR);
        (void)plat_delete_object(one);
    }
    return all;
}

// Repairs the union of the regions make(i, &region) gives for i < count.
template <typename Make>
void repair_union(const ui_gfx* gfx, int32_t count, uint8_t alpha, Make make)
{
    if (!win_gfx_repairs(gfx))
        return;
    PlatHrgn all = plat_create_rect_rgn(0, 0, 0, 0);
    for (int32_t i = 0; i < count; ++i) {
        PlatHrgn one = make(i);
        if (one == nullptr)
            continue;
        (void)plat_combine_rgn(all, all, one, PLAT_RGN_OR);
        (void)plat_delete_object(one);
    }
    win_gfx_repair_region(gfx, all, alpha);
    (void)plat_delete_object(all);
}

// The four strips of a frame of thickness t.
void frame_strips(const ui_rect& r, int32_t t, ui_rect* out)
{
    out[0] = {r.x, r.y, r.width, t};
    out[1] = {r.x, r.y, t, r.height};
    out[2] = {r.x + r.width - t, r.y, t, r.height};
    out[3] = {r.x, r.y + r.height - t, r.width, t};
}

void repair_segments(const ui_gfx* gfx, const ui_point* points, int32_t count, bool closed, uint8_t alpha)
{
    for (int32_t i = 0; i + 1 < count; ++i)
        win_gfx_repair_line(gfx, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, alpha);
    if (closed && count > 1)
        win_gfx_repair_line(gfx, points[count - 1].x, points[count - 1].y, points[0].x, points[0].y, alpha);
}

} // namespace

// ---- Pen and brush selection ----------------------------------------------------------

WinPenScope::WinPenScope(const ui_gfx* gfx, ui_gfx_pen pen) : m_dc(gfx_dc(gfx))
{
    m_previous_brush = plat_select_object(m_dc, plat_get_stock_object(PLAT_NULL_BRUSH));
    PlatHgdiobj chosen = as_object(pen);
    if (pen == 0) {
        const PlatColorRef text = plat_get_text_color(m_dc);
        chosen = plat_get_stock_object(PLAT_DC_PEN);
        if (chosen != nullptr)
            (void)plat_set_dc_pen_color(m_dc, text);
        else
            chosen = m_made = plat_create_pen(PLAT_PS_SOLID, 1, text);
    }
    m_previous_pen = plat_select_object(m_dc, chosen);
}

WinPenScope::~WinPenScope()
{
    (void)plat_select_object(m_dc, m_previous_pen);
    (void)plat_select_object(m_dc, m_previous_brush);
    if (m_made != nullptr)
        (void)plat_delete_object(m_made);
}

WinBrushScope::WinBrushScope(const ui_gfx* gfx, ui_gfx_brush brush) : m_dc(gfx_dc(gfx))
{
    m_previous_pen = plat_select_object(m_dc, plat_get_stock_object(PLAT_NULL_PEN));
    PlatHgdiobj chosen = as_object(brush);
    if (brush == 0) {
        const PlatColorRef text = plat_get_text_color(m_dc);
        chosen = plat_get_stock_object(PLAT_DC_BRUSH);
        if (chosen != nullptr)
            (void)plat_set_dc_brush_color(m_dc, text);
        else
            chosen = m_made = plat_create_solid_brush(text);
    }
    m_previous_brush = plat_select_object(m_dc, chosen);
}

WinBrushScope::~WinBrushScope()
{
    (void)plat_select_object(m_dc, m_previous_brush);
    (void)plat_select_object(m_dc, m_previous_pen);
    if (m_made != nullptr)
        (void)plat_delete_object(m_made);
}

// ---- Alpha repair --------------------------------------------------------------------------

namespace {

// A memory context's 32-bit pixels with the state drawing on them reads,
// taken together so that the context's handle is checked once.
struct Pixels : PlatGdiDrawState {
    uint8_t* bits = nullptr;
    int32_t stride = 0;
};

// Four pixels at a time: the alpha byte of each replaced, the colour kept.
using Pixels4 = uint32_t __attribute__((vector_size(16)));

// Writes alpha into the pixels [left, right) x [top, bottom) of the bitmap.
void set_alpha(const Pixels& p, int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t alpha)
{
    const uint32_t high = static_cast<uint32_t>(alpha) << 24;
    const Pixels4 keep = {0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu};
    const Pixels4 set = {high, high, high, high};
    for (int32_t row = top; row < bottom; ++row) {
        uint8_t* at = p.bits + static_cast<ptrdiff_t>(row) * p.stride + static_cast<ptrdiff_t>(left) * 4;
        int32_t column = left;
        for (; column + 4 <= right; column += 4, at += 16) {
            Pixels4 four;
            std::memcpy(&four, at, sizeof four);
            four = (four & keep) | set;
            std::memcpy(at, &four, sizeof four);
        }
        for (; column < right; ++column, at += 4)
            at[3] = alpha;
    }
}

bool pixels_of(const ui_gfx* gfx, Pixels* out)
{
    return gfx->depth >= 32 && gfx->native != nullptr && plat_gdi_get_draw_state(gfx_dc(gfx), out) != 0 &&
           out->bitmap != nullptr && win_gfx_bitmap32_lookup(out->bitmap, &out->bits, &out->stride) != 0;
}

// The rectangle the handle's clip and the own clip region, if it has one
// (its kind and box as plat_get_rgn_box gives them), leave, logical, when
// each of them is one rectangle or empty; false otherwise.
bool simple_limit(const Pixels& p, bool has_own, int32_t own, PlatRect box, PlatRect* limit)
{
    if (p.clip_kind != PLAT_SIMPLEREGION && p.clip_kind != PLAT_NULLREGION)
        return false;
    if (has_own && own != PLAT_SIMPLEREGION && own != PLAT_NULLREGION)
        return false;
    *limit = p.clip_kind == PLAT_NULLREGION ? PlatRect{0, 0, 0, 0} : p.clip_box;
    if (!has_own)
        return true;
    if (own == PLAT_NULLREGION)
        box = PlatRect{0, 0, 0, 0};
    limit->left = std::max(limit->left, box.left);
    limit->top = std::max(limit->top, box.top);
    limit->right = std::min(limit->right, box.right);
    limit->bottom = std::min(limit->bottom, box.bottom);
    return true;
}

// simple_limit with the handle's own clip region read from the region.
bool simple_clip(const ui_gfx* gfx, const Pixels& p, PlatRect* limit)
{
    if (p.clip_kind != PLAT_SIMPLEREGION && p.clip_kind != PLAT_NULLREGION)
        return false;
    PlatRect box{};
    const int32_t own = gfx->clip != nullptr ? plat_get_rgn_box(as_region(gfx->clip), &box) : PLAT_RGN_ERROR;
    return simple_limit(p, gfx->clip != nullptr, own, box, limit);
}

// The handle's clip with the own clip region, logical; null when neither.
PlatHrgn clip_of(const ui_gfx* gfx)
{
    PlatHrgn clip = win_gfx_logical_clip(gfx_dc(gfx));
    if (gfx->clip == nullptr)
        return clip;
    if (clip == nullptr) {
        clip = plat_create_rect_rgn(0, 0, 0, 0);
        (void)plat_combine_rgn(clip, as_region(gfx->clip), nullptr, PLAT_RGN_COPY);
    } else if (plat_equal_rgn(clip, as_region(gfx->clip)) == 0) {
        // The painter selects the own clip region itself: nothing to cut.
        (void)plat_combine_rgn(clip, clip, as_region(gfx->clip), PLAT_RGN_AND);
    }
    return clip;
}

struct LineWalk {
    const Pixels* pixels;
    PlatHrgn clip;  // a clip of several rectangles, or null
    PlatRect limit; // device pixels the clip leaves
    uint32_t value; // the alpha, or the whole pixel
};

bool steps_inside(const LineWalk& walk, int32_t x, int32_t y)
{
    const Pixels& p = *walk.pixels;
    if (x < 0 || y < 0 || x >= p.width || y >= p.height || x < walk.limit.left || y < walk.limit.top ||
        x >= walk.limit.right || y >= walk.limit.bottom)
        return false;
    return walk.clip == nullptr || plat_pt_in_region(walk.clip, x, y) != 0;
}

void set_stepped_alpha(int32_t x, int32_t y, PlatLparam data)
{
    const auto* walk = reinterpret_cast<const LineWalk*>(data);
    if (steps_inside(*walk, x, y))
        walk->pixels->bits[static_cast<ptrdiff_t>(y) * walk->pixels->stride + x * 4 + 3] =
            static_cast<uint8_t>(walk->value);
}

void set_stepped_pixel(int32_t x, int32_t y, PlatLparam data)
{
    const auto* walk = reinterpret_cast<const LineWalk*>(data);
    if (steps_inside(*walk, x, y))
        std::memcpy(walk->pixels->bits + static_cast<ptrdiff_t>(y) * walk->pixels->stride + x * 4, &walk->value,
                    sizeof walk->value);
}

// The pixels of a line along a row or column: from its start up to, not
// including, its end, whichever way it runs.
ui_rect axis_strip(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (x1 == x2)
        return y2 >= y1 ? ui_rect{x1, y1, 1, y2 - y1} : ui_rect{x1, y2 + 1, 1, y1 - y2};
    return x2 >= x1 ? ui_rect{x1, y1, x2 - x1, 1} : ui_rect{x2 + 1, y1, x1 - x2, 1};
}

// The pixel a copy with the brush (0: the text colour) lays on 32-bit
// pixels, when that is one colour: a solid brush of an RGB colour under
// the copy operation. False for patterns, hatches, the DC brush, palette
// indices and every other raster operation.
bool solid_copy_pixel(const Pixels& p, ui_gfx_brush brush, uint32_t* pixel)
{
    if (p.rop2 != PLAT_R2_COPYPEN)
        return false;
    PlatColorRef colour = 0;
    if (brush == 0) {
        colour = p.text_color;
    } else {
        PlatHgdiobj object = as_object(brush);
        PlatLogBrush description{};
        if (plat_get_object_type(object) != PLAT_OBJ_BRUSH || object == plat_get_stock_object(PLAT_DC_BRUSH) ||
            plat_get_object_w(object, sizeof description, &description) != sizeof description ||
            description.lbStyle != PLAT_BS_SOLID)
            return false;
        colour = description.lbColor;
    }
    if ((colour >> 24) == 1)
        return false;
    *pixel = (colour & 0xFFu) << 16 | (colour & 0xFF00u) | (colour >> 16 & 0xFFu);
    return true;
}

// The pixel a line of the pen (0: the text colour) lays on 32-bit pixels,
// when it is one pixel wide and of one colour: a solid cosmetic pen of an
// RGB colour under the copy operation.
bool solid_line_pixel(const Pixels& p, ui_gfx_pen pen, uint32_t* pixel)
{
    if (p.rop2 != PLAT_R2_COPYPEN)
        return false;
    PlatColorRef colour = 0;
    if (pen == 0) {
        colour = p.text_color;
    } else {
        PlatHgdiobj object = as_object(pen);
        PlatLogPen description{};
        if (plat_get_object_type(object) != PLAT_OBJ_PEN || object == plat_get_stock_object(PLAT_DC_PEN) ||
            plat_get_object_w(object, sizeof description, &description) != sizeof description ||
            (description.lopnStyle & PLAT_PS_STYLE_MASK) != PLAT_PS_SOLID || description.lopnWidth.x > 1)
            return false;
        colour = description.lopnColor;
    }
    if ((colour >> 24) == 1)
        return false;
    *pixel = (colour & 0xFFu) << 16 | (colour & 0xFF00u) | (colour >> 16 & 0xFFu);
    return true;
}

// Writes value into the pixels [left, right) x [top, bottom) of the bitmap.
void set_pixels(const Pixels& p, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t value)
{
    const PlatRect area{left, top, right, bottom};
    plat_gdi_fill_pixels(p.bits, p.stride, PlatGdiRects(&area, 1), value);
}

// The part of the logical rectangle r inside the limit and the bitmap, in
// the bitmap's pixels; empty (right <= left or bottom <= top) when none.
PlatRect bitmap_part(const Pixels& p, const PlatRect& limit, const ui_rect& r)
{
    return PlatRect{std::max({r.x, limit.left, p.origin.x}) - p.origin.x,
                    std::max({r.y, limit.top, p.origin.y}) - p.origin.y,
                    std::min({r.x + r.width, limit.right, p.origin.x + p.width}) - p.origin.x,
                    std::min({r.y + r.height, limit.bottom, p.origin.y + p.height}) - p.origin.y};
}

// Writes value into the pixels of the rectangles (logical) inside each of
// the clip_count clip rectangles clip_at(k) gives (the bitmap's pixels) and
// the bitmap. A rectangle is moved into the bitmap once, not once for every
// clip rectangle it meets, and the pieces go to the pixel loop in runs.
template <typename ClipAt>
void fill_clipped(const Pixels& p, int32_t clip_count, ClipAt clip_at, const ui_rect* rects, int32_t count,
                  uint32_t value)
{
    constexpr int32_t chunk = 16;
    constexpr int32_t run = 64;
    PlatRect parts[chunk];
    PlatRect pieces[run];
    int32_t pending = 0;
    for (int32_t first = 0; first < count; first += chunk) {
        const int32_t n = std::min(chunk, count - first);
        for (int32_t i = 0; i < n; ++i) {
            const ui_rect& r = rects[first + i];
            parts[i] = PlatRect{std::max(r.x - p.origin.x, 0), std::max(r.y - p.origin.y, 0),
                                std::min(r.x + r.width - p.origin.x, p.width),
                                std::min(r.y + r.height - p.origin.y, p.height)};
        }
        for (int32_t k = 0; k < clip_count; ++k) {
            const PlatRect c = clip_at(k);
            for (int32_t i = 0; i < n; ++i) {
                // Empty pieces go too: the pixel loop skips them.
                pieces[pending++] = PlatRect{std::max(parts[i].left, c.left), std::max(parts[i].top, c.top),
                                             std::min(parts[i].right, c.right), std::min(parts[i].bottom, c.bottom)};
                if (pending == run) {
                    plat_gdi_fill_pixels(p.bits, p.stride, PlatGdiRects(pieces, pending), value);
                    pending = 0;
                }
            }
        }
    }
    plat_gdi_fill_pixels(p.bits, p.stride, PlatGdiRects(pieces, pending), value);
}

// A fill with the brush and full alpha written in one pass over the
// pixels, where the brush lays one colour: what the drawing layer's fill
// followed by the repair would give, within the handle's clip and the own
// clip region, whatever their shapes. False (nothing drawn) where it does
// not apply.
bool fill_opaque(const ui_gfx* gfx, ui_gfx_brush brush, const ui_rect* rects, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        // The drawing layer turns rectangles of negative size around.
        if (rects[i].width < 0 || rects[i].height < 0)
            return false;
    }
    // The pixels, the own clip region and the clip are read at once where
    // the context and the region are live, else one at a time, so that a
    // handle that is not fails as each call reports it.
    Pixels p;
    PlatGdiFillState fill{};
    const bool at_once =
        gfx->depth >= 32 && gfx->native != nullptr && plat_gdi_get_fill_state(gfx_dc(gfx), as_region(gfx->clip), &fill);
    if (at_once) {
        static_cast<PlatGdiDrawState&>(p) = fill.draw;
        if (win_gfx_bitmap32_lookup(p.bitmap, &p.bits, &p.stride) == 0)
            return false;
    } else if (!pixels_of(gfx, &p)) {
        return false;
    }
    uint32_t colour = 0;
    if (!solid_copy_pixel(p, brush, &colour))
        return false;
    colour |= 0xFF000000u;
    PlatRect limit{};
    const bool simple = at_once ? simple_limit(p, gfx->clip != nullptr, fill.region_kind, fill.region_box, &limit)
                                : simple_clip(gfx, p, &limit);
    if (simple) {
        (void)plat_gdi_flush();
        const PlatRect inside{limit.left - p.origin.x, limit.top - p.origin.y, limit.right - p.origin.x,
                              limit.bottom - p.origin.y};
        fill_clipped(p, 1, [&](int32_t) { return inside; }, rects, count, colour);
        return true;
    }
    // A clip of several rectangles: each rectangle within each of them.
    // The own clip region selected as the context's clip (or the context's
    // clip alone) is read where the context keeps it.
    PlatGdiRects selected = fill.clip_rects;
    const int32_t pieces_selected =
        at_once ? fill.clip_count : plat_gdi_clip_rects_of(gfx_dc(gfx), as_region(gfx->clip), &selected);
    if (pieces_selected >= 0) {
        (void)plat_gdi_flush();
        // A rectangle that holds the clip's box, as a view filling its own
        // area does, meets every clip rectangle whole: they are written as
        // the context keeps them.
        const ui_rect& r = rects[0];
        if (count == 1 && r.x <= p.clip_box.left && r.y <= p.clip_box.top && r.x + r.width >= p.clip_box.right &&
            r.y + r.height >= p.clip_box.bottom)
            plat_gdi_fill_pixels(p.bits, p.stride, selected, colour);
        else
            fill_clipped(p, pieces_selected, [&](int32_t k) { return selected[k]; }, rects, count, colour);
        return true;
    }
    PlatHrgn clip = clip_of(gfx);
    if (clip == nullptr)
        return false;
    ui_rect buffer[64];
    ui_rect* pieces = nullptr;
    ui_rect* allocated = nullptr;
    const int32_t found = win_gfx_read_region(clip, buffer, &pieces, &allocated);
    (void)plat_delete_object(clip);
    if (found < 0) {
        freemem(allocated);
        return false;
    }
    (void)plat_gdi_flush();
    fill_clipped(
        p, found,
        [&](int32_t k) {
            const ui_rect& c = pieces[k];
            return PlatRect{c.x - p.origin.x, c.y - p.origin.y, c.x + c.width - p.origin.x,
                            c.y + c.height - p.origin.y};
        },
        rects, count, colour);
    freemem(allocated);
    return true;
}

// A line with the pen and full alpha written in one pass over the pixels,
// where the pen lays one colour one pixel wide and the clip is one
// rectangle: the pixels the drawing layer's line followed by the repair
// would give, the current position left at the end as the line leaves it.
// False (nothing drawn) where it does not apply.
bool line_opaque(const ui_gfx* gfx, ui_gfx_pen pen, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    Pixels p;
    uint32_t colour = 0;
    PlatRect limit{};
    if (!pixels_of(gfx, &p) || !solid_line_pixel(p, pen, &colour) || !simple_clip(gfx, p, &limit))
        return false;
    colour |= 0xFF000000u;
    (void)plat_gdi_flush();
    if (x1 == x2 || y1 == y2) {
        const PlatRect part = bitmap_part(p, limit, axis_strip(x1, y1, x2, y2));
        set_pixels(p, part.left, part.top, part.right, part.bottom, colour);
    } else {
        const PlatRect inside{limit.left - p.origin.x, limit.top - p.origin.y, limit.right - p.origin.x,
                              limit.bottom - p.origin.y};
        LineWalk walk{&p, nullptr, inside, colour};
        (void)plat_line_dda(x1 - p.origin.x, y1 - p.origin.y, x2 - p.origin.x, y2 - p.origin.y, set_stepped_pixel,
                            reinterpret_cast<PlatLparam>(&walk));
    }
    // What drawing through the layer leaves in the context: the position,
    // and for the text colour the context's pen colour.
    (void)plat_move_to_ex(gfx_dc(gfx), x2, y2, nullptr);
    if (pen == 0)
        (void)plat_set_dc_pen_color(gfx_dc(gfx), plat_get_text_color(gfx_dc(gfx)));
    return true;
}

} // namespace

bool win_gfx_repairs(const ui_gfx* gfx)
{
    Pixels pixels;
    return pixels_of(gfx, &pixels);
}

void win_gfx_repair_region(const ui_gfx* gfx, PlatHrgn area, uint8_t alpha)
{
    Pixels p;
    if (area == nullptr || !pixels_of(gfx, &p))
        return;
    PlatHrgn work = plat_create_rect_rgn(0, 0, 0, 0);
    (void)plat_combine_rgn(work, area, nullptr, PLAT_RGN_COPY);
    if (PlatHrgn clip = clip_of(gfx)) {
        (void)plat_combine_rgn(work, work, clip, PLAT_RGN_AND);
        (void)plat_delete_object(clip);
    }
    ui_rect buffer[64];
    ui_rect* rects = nullptr;
    ui_rect* allocated = nullptr;
    const int32_t count = win_gfx_read_region(work, buffer, &rects, &allocated);
    (void)plat_gdi_flush();
    for (int32_t i = 0; i < count; ++i) {
        const ui_rect& r = rects[i];
        const int32_t left = std::max(r.x - p.origin.x, 0);
        const int32_t right = std::min(r.x + r.width - p.origin.x, p.width);
        const int32_t top = std::max(r.y - p.origin.y, 0);
        const int32_t bottom = std::min(r.y + r.height - p.origin.y, p.height);
        set_alpha(p, left, top, right, bottom, alpha);
    }
    freemem(allocated);
    (void)plat_delete_object(work);
}

void win_gfx_repair_rects(const ui_gfx* gfx, const ui_rect* rects, int32_t count, uint8_t alpha)
{
    Pixels p;
    if (!pixels_of(gfx, &p))
        return;
    // Clips of one rectangle each (the usual case) need no regions.
    PlatRect limit{};
    if (simple_clip(gfx, p, &limit)) {
        (void)plat_gdi_flush();
        for (int32_t i = 0; i < count; ++i) {
            const PlatRect part = bitmap_part(p, limit, rects[i]);
            set_alpha(p, part.left, part.top, part.right, part.bottom, alpha);
        }
        return;
    }
    PlatHrgn area = union_of(rects, count);
    win_gfx_repair_region(gfx, area, alpha);
    (void)plat_delete_object(area);
}

void win_gfx_repair_line(const ui_gfx* gfx, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t alpha)
{
    if (x1 == x2 || y1 == y2) {
        const ui_rect strip = axis_strip(x1, y1, x2, y2);
        win_gfx_repair_rects(gfx, &strip, 1, alpha);
        return;
    }
    Pixels p;
    if (!pixels_of(gfx, &p))
        return;
    PlatRect limit{};
    PlatHrgn clip = nullptr;
    if (simple_clip(gfx, p, &limit)) {
        limit = PlatRect{limit.left - p.origin.x, limit.top - p.origin.y, limit.right - p.origin.x,
                         limit.bottom - p.origin.y};
    } else {
        limit = PlatRect{0, 0, p.width, p.height};
        clip = clip_of(gfx);
        if (clip != nullptr)
            (void)plat_offset_rgn(clip, -p.origin.x, -p.origin.y);
    }
    (void)plat_gdi_flush();
    LineWalk walk{&p, clip, limit, alpha};
    (void)plat_line_dda(x1 - p.origin.x, y1 - p.origin.y, x2 - p.origin.x, y2 - p.origin.y, set_stepped_alpha,
                        reinterpret_cast<PlatLparam>(&walk));
    if (clip != nullptr)
        (void)plat_delete_object(clip);
}

// ---- The slots --------------------------------------------------------------------------------

int win_gfx_draw_point(ui_gfx* gfx, int32_t color, int32_t x, int32_t y)
{
    (void)plat_set_pixel_v(gfx_dc(gfx), x, y, win_gfx_native_color(gfx, color));
    return 0;
}

int win_gfx_draw_points(ui_gfx* gfx, int32_t color, const ui_point* points, int32_t count)
{
    const PlatColorRef native = win_gfx_native_color(gfx, color);
    for (int32_t i = 0; i < count; ++i)
        (void)plat_set_pixel_v(gfx_dc(gfx), points[i].x, points[i].y, native);
    return 0;
}

int win_gfx_draw_line(ui_gfx* gfx, ui_gfx_pen pen, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    const bool draws = !win_gfx_alpha_form(pen);
    if (draws && line_opaque(gfx, pen, x1, y1, x2, y2))
        return 0;
    if (draws) {
        WinPenScope scope(gfx, pen);
        (void)plat_move_to_ex(gfx_dc(gfx), x1, y1, nullptr);
        (void)plat_line_to(gfx_dc(gfx), x2, y2);
    }
    win_gfx_repair_line(gfx, x1, y1, x2, y2, repair_alpha(pen));
    return 0;
}

int win_gfx_draw_polyline(ui_gfx* gfx, ui_gfx_pen pen, const ui_point* points, int32_t count)
{
    if (points == nullptr || count <= 0)
        return 0;
    if (!win_gfx_alpha_form(pen)) {
        WinPenScope scope(gfx, pen);
        (void)plat_polyline(gfx_dc(gfx), plat_points(points), count);
    }
    repair_segments(gfx, points, count, false, repair_alpha(pen));
    return 0;
}

int win_gfx_draw_polygon(ui_gfx* gfx, ui_gfx_pen pen, const ui_point* points, int32_t count)
{
    if (points == nullptr || count <= 0)
        return 0;
    if (!win_gfx_alpha_form(pen)) {
        WinPenScope scope(gfx, pen);
        (void)plat_move_to_ex(gfx_dc(gfx), points[count - 1].x, points[count - 1].y, nullptr);
        (void)plat_polyline_to(gfx_dc(gfx), plat_points(points), count);
    }
    repair_segments(gfx, points, count, true, repair_alpha(pen));
    return 0;
}

int win_gfx_fill_polygon(ui_gfx* gfx, ui_gfx_brush brush, const ui_point* points, int32_t count)
{
    if (points == nullptr || count <= 0)
        return 0;
    WinBrushScope scope(gfx, brush);
    (void)plat_polygon(gfx_dc(gfx), plat_points(points), count);
    return 0;
}

int win_gfx_draw_rect(ui_gfx* gfx, ui_gfx_pen pen, const ui_rect* rect) { return win_gfx_draw_rects(gfx, pen, rect, 1); }

int win_gfx_draw_rects(ui_gfx* gfx, ui_gfx_pen pen, const ui_rect* rects, int32_t count)
{
    if (rects == nullptr || count <= 0)
        return 0;
    if (!win_gfx_alpha_form(pen)) {
        WinPenScope scope(gfx, pen);
        for (int32_t i = 0; i < count; ++i)
            (void)plat_rectangle(gfx_dc(gfx), rects[i].x, rects[i].y, rects[i].x + rects[i].width,
                                 rects[i].y + rects[i].height);
    }
    if (win_gfx_repairs(gfx))
        for (int32_t i = 0; i < count; ++i) {
            ui_rect strips[4];
            frame_strips(rects[i], 1, strips);
            win_gfx_repair_rects(gfx, strips, 4, repair_alpha(pen));
        }
    return 0;
}

int win_gfx_fill_rect(ui_gfx* gfx, ui_gfx_brush brush, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const ui_rect rect{x, y, width, height};
    return win_gfx_fill_rects(gfx, brush, &rect, 1);
}

int win_gfx_fill_rects(ui_gfx* gfx, ui_gfx_brush brush, const ui_rect* rects, int32_t count)
{
    if (rects == nullptr || count <= 0)
        return 0;
    const bool draws = !win_gfx_alpha_form(brush);
    if (draws && fill_opaque(gfx, brush, rects, count))
        return 0;
    // Patterns, palette colours and other raster operations: each
    // rectangle is repaired while its pixels are still in the cache;
    // together the repairs cover the union.
    WinBrushScope scope(gfx, draws ? brush : 0);
    for (int32_t i = 0; i < count; ++i) {
        // The null pen leaves the right and bottom edge out, hence the + 1.
        if (draws)
            (void)plat_rectangle(gfx_dc(gfx), rects[i].x, rects[i].y, rects[i].x + rects[i].width + 1,
                                 rects[i].y + rects[i].height + 1);
        win_gfx_repair_rects(gfx, &rects[i], 1, repair_alpha(brush));
    }
    return 0;
}

int win_gfx_draw_ellipse(ui_gfx* gfx, ui_gfx_pen pen, const ui_rect* rect)
{
    return win_gfx_draw_ellipses(gfx, pen, rect, 1);
}

int win_gfx_draw_ellipses(ui_gfx* gfx, ui_gfx_pen pen, const ui_rect* rects, int32_t count)
{
    if (rects == nullptr || count <= 0)
        return 0;
    WinPenScope scope(gfx, pen);
    for (int32_t i = 0; i < count; ++i) {
        const ui_rect& r = rects[i];
        const int32_t xs = r.x + r.width, ys = r.y + r.height / 2;
        (void)plat_arc(gfx_dc(gfx), r.x, r.y, r.x + r.width, r.y + r.height, xs, ys, xs, ys);
    }
    return 0;
}

int win_gfx_fill_ellipse(ui_gfx* gfx, ui_gfx_brush brush, const ui_rect* rect)
{
    return win_gfx_fill_ellipses(gfx, brush, rect, 1);
}

int win_gfx_fill_ellipses(ui_gfx* gfx, ui_gfx_brush brush, const ui_rect* rects, int32_t count)
{
    if (rects == nullptr || count <= 0)
        return 0;
    if (!win_gfx_alpha_form(brush)) {
        WinBrushScope scope(gfx, brush);
        for (int32_t i = 0; i < count; ++i)
            (void)plat_ellipse(gfx_dc(gfx), rects[i].x, rects[i].y, rects[i].x + rects[i].width,
                               rects[i].y + rects[i].height);
    }
    repair_union(gfx, count, repair_alpha(brush), [rects](int32_t i) {
        return plat_create_elliptic_rgn(rects[i].x, rects[i].y, rects[i].x + rects[i].width,
                                        rects[i].y + rects[i].height);
    });
    return 0;
}

int win_gfx_draw_arcs(ui_gfx* gfx, ui_gfx_pen pen, const ui_gfx_arc* arcs, int32_t count)
{
    if (arcs == nullptr || count <= 0)
        return 0;
    WinPenScope scope(gfx, pen);
    for (int32_t i = 0; i < count; ++i) {
        const ui_gfx_arc& a = arcs[i];
        (void)plat_arc(gfx_dc(gfx), a.x, a.y, a.x + a.width, a.y + a.height, a.x1, a.y1, a.x2, a.y2);
    }
    return 0;
}

int win_gfx_fill_arcs(ui_gfx* gfx, ui_gfx_brush brush, const ui_gfx_arc* arcs, int32_t count)
{
    if (arcs == nullptr || count <= 0)
        return 0;
    const bool pies = (gfx->flags & UI_GFX_PIE_ARCS) != 0;
    if (!win_gfx_alpha_form(brush)) {
        WinBrushScope scope(gfx, brush);
        for (int32_t i = 0; i < count; ++i) {
            const ui_gfx_arc& a = arcs[i];
            if (pies)
                (void)plat_pie(gfx_dc(gfx), a.x, a.y, a.x + a.width, a.y + a.height, a.x1, a.y1, a.x2, a.y2);
            else
                (void)plat_chord(gfx_dc(gfx), a.x, a.y, a.x + a.width, a.y + a.height, a.x1, a.y1, a.x2, a.y2);
        }
    }
    const int32_t direction = plat_get_arc_direction(gfx_dc(gfx)) == PLAT_AD_COUNTERCLOCKWISE ? 1 : 0;
    repair_union(gfx, count, repair_alpha(brush), [arcs, pies, direction](int32_t i) {
        ui_gfx_region one = nullptr;
        return win_gfx_region_arc(&arcs[i], pies ? 0 : 1, direction, &one) == 0 ? as_region(one) : nullptr;
    });
    return 0;
}

int win_gfx_draw_frame(ui_gfx* gfx, ui_gfx_pen pen, const ui_rect* rect, int32_t thickness)
{
    if (rect == nullptr || thickness <= 0)
        return 0;
    if (!win_gfx_alpha_form(pen)) {
        WinPenScope scope(gfx, pen);
        for (int32_t i = 0; i < thickness; ++i)
            (void)plat_rectangle(gfx_dc(gfx), rect->x + i, rect->y + i, rect->x + rect->width - i,
                                 rect->y + rect->height - i);
    }
    ui_rect strips[4];
    frame_strips(*rect, thickness, strips);
    win_gfx_repair_rects(gfx, strips, 4, repair_alpha(pen));
    return 0;
}

int win_gfx_draw_focus_rect(ui_gfx* gfx, const ui_rect* rect)
{
    PlatHdc dc = gfx_dc(gfx);
    const PlatColorRef text = plat_set_text_color(dc, plat_rgb(0, 0, 0));
    const PlatColorRef back = plat_set_bk_color(dc, plat_rgb(255, 255, 255));
    const PlatRect area{rect->x, rect->y, rect->x + rect->width, rect->y + rect->height};
    (void)plat_draw_focus_rect(dc, &area);
    (void)plat_set_text_color(dc, text);
    (void)plat_set_bk_color(dc, back);
    return 0;
}

int win_gfx_fill_region(ui_gfx* gfx, ui_gfx_brush brush, ui_gfx_region region)
{
    if (region == nullptr)
        return 0;
    if (!win_gfx_alpha_form(brush)) {
        WinBrushScope scope(gfx, brush);
        auto* selected = static_cast<PlatHbrush>(plat_get_current_object(gfx_dc(gfx), PLAT_OBJ_BRUSH));
        (void)plat_fill_rgn(gfx_dc(gfx), as_region(region), selected);
    }
    win_gfx_repair_region(gfx, as_region(region), repair_alpha(brush));
    return 0;
}

int win_gfx_invert_rect(ui_gfx* gfx, const ui_rect* rect)
{
    const PlatRect area{rect->x, rect->y, rect->x + rect->width, rect->y + rect->height};
    (void)plat_invert_rect(gfx_dc(gfx), &area);
    return 0;
}

int win_gfx_invert_region(ui_gfx* gfx, ui_gfx_region region)
{
    if (region != nullptr)
        (void)plat_invert_rgn(gfx_dc(gfx), as_region(region));
    return 0;
}
