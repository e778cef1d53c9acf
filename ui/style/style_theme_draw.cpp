// The Standard scheme's drawing (slots 19 to 21): a part handed to the
// visual-styles library and laid onto the toolkit's rectangle (mirrored,
// transposed, an edge hidden), progress fills stretched without their dark
// ends, chunks and marquees, the extra pieces of composite parts, tints,
// and text whose alpha is right on 32-bit targets.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "platform/display/plat_cursor.h"
#include "platform/display/plat_font.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/graphics/gfx_color.h"
#include "ui/graphics/gfx_text.h"
#include "ui/style/internal/style_theme_rules.h"

namespace {

// Draws themed parts, images and text on a device context. theme_draw_background resolves the part
// and state to a theme, a row and a state id, narrows the clip region, and lets the row's
// transform choose between drawing directly and composing in Scratch bitmaps that are copied back.
// Drawing in place may call theme_draw_background again for the pieces of a composite part; after
// a success fix_alpha looks after the alpha. theme_draw_image sends rows with both a background
// and a glyph down the same path and draws others as a lone glyph or an icon. theme_draw_text
// blends by coverage on 32-bit targets.
constexpr uint32_t kTextOptionColor = 0x1;
constexpr const char* kFlyOutImage = "UI FlyOutButton horz unsel image";

PlatHdc dc_of(ui_gfx* gfx)
{
    return static_cast<PlatHdc>(gfx->native);
}

PlatRect plat_rect(const ui_rect& rect)
{
    // The right and bottom edges are exclusive: x 10 with width 5 gives 10 to 15.
    return {rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
}

PlatRect intersection(const PlatRect& a, const PlatRect& b)
{
    PlatRect r = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                  std::min(a.bottom, b.bottom)};
    // Rectangles that do not meet collapse to zero size instead of turning inside out: 0 to 10
    // against 20 to 30 gives left 20 and right 10, and right is raised to 20.
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}

// A 32-bit top-down off-screen bitmap in a memory context of the cache,
// cleared to 0, released with the holder.
class Scratch {
public:
    Scratch(PlatHdc target, int32_t width, int32_t height) : m_width(width), m_height(height)
    {
        // An empty size leaves m_dc null, so ready() is false and the destructor has nothing to
        // release.
        if (width <= 0 || height <= 0)
            return;
        PlatBitmapInfo info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        // The negative height puts row 0 at the top, which at() counts on.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = PLAT_BI_RGB;
        void* bits = nullptr;
        m_bitmap = plat_create_dib_section(target, &info, PLAT_DIB_RGB_COLORS, &bits, nullptr, 0);
        // If the bitmap exists but no context can be had, ready() stays false and the destructor
        // still deletes the bitmap.
        m_dc = m_bitmap != nullptr ? static_cast<PlatHdc>(_uint_get_compatible_dc(target)) : nullptr;
        if (m_dc == nullptr)
            return;
        m_bits = static_cast<uint32_t*>(bits);
        std::fill(m_bits, m_bits + static_cast<size_t>(width) * height, 0u);
        m_previous = plat_select_object(m_dc, m_bitmap);
    }
    ~Scratch()
    {
        // The previous object goes back first, because a bitmap cannot be deleted while it is
        // selected and the context must return to the cache without it.
        if (m_dc != nullptr) {
            (void)plat_select_object(m_dc, m_previous);
            (void)_uint_release_compatible_dc(m_dc);
        }
        if (m_bitmap != nullptr)
            (void)plat_delete_object(m_bitmap);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    [[nodiscard]] bool ready() const { return m_dc != nullptr; }
    [[nodiscard]] PlatHdc dc() const { return m_dc; }
    [[nodiscard]] int32_t width() const { return m_width; }
    [[nodiscard]] int32_t height() const { return m_height; }
    // Rows of 32-bit pixels need no padding, so one row is m_width entries: with width 20, (3, 2)
    // is entry 43. Call it once ready() is true, with x below m_width and y below m_height. The
    // alpha is the top byte.
    uint32_t& at(int32_t x, int32_t y) { return m_bits[static_cast<size_t>(y) * m_width + x]; }

private:
    int32_t m_width;
    int32_t m_height;
    PlatHbitmap m_bitmap = nullptr;
    PlatHdc m_dc = nullptr;
    PlatHgdiobj m_previous = nullptr;
    uint32_t* m_bits = nullptr;
};

// The device context's clip region while a part is drawn: intersected with
// the context's own region and the given one, put back at the end.
class ClipScope {
public:
    // With neither region the context is left alone and active() is false. Otherwise the regions
    // are ANDed in, so a part cannot draw beyond what the context already allowed.
    ClipScope(ui_gfx* gfx, ui_gfx_region region) : m_dc(dc_of(gfx))
    {
        auto* own = static_cast<PlatHrgn>(gfx->clip);
        auto* given = static_cast<PlatHrgn>(region);
        if (own == nullptr && given == nullptr)
            return;
        m_saved = plat_create_rect_rgn(0, 0, 0, 0);
        // A result of 1 means that the context had a clip region. Without one the destructor
        // selects null, which removes clipping, instead of the empty m_saved.
        m_had = plat_get_clip_rgn(m_dc, m_saved) == 1;
        m_active = true;
        if (own != nullptr)
            (void)plat_ext_select_clip_rgn(m_dc, own, PLAT_RGN_AND);
        if (given != nullptr)
            (void)plat_ext_select_clip_rgn(m_dc, given, PLAT_RGN_AND);
    }
    ~ClipScope()
    {
        if (!m_active)
            return;
        (void)plat_select_clip_rgn(m_dc, m_had ? m_saved : nullptr);
        (void)plat_delete_object(m_saved);
    }
    ClipScope(const ClipScope&) = delete;
    ClipScope& operator=(const ClipScope&) = delete;

    [[nodiscard]] bool active() const { return m_active; }

private:
    PlatHdc m_dc;
    PlatHrgn m_saved = nullptr;
    bool m_had = false;
    bool m_active = false;
};

void tint(const ui_theme_part_row& row, PlatHdc dc, const PlatRect& rect)
{
    // -1 marks a row without a tint.
    if (row.tint != -1)
        _ui_style_tint_pixels(dc, &rect, row.tint);
}

// The glyph part over the drawn part: the header arrows centred at the top
// edge, balloon stems at their corner, any other glyph over the rectangle.
void draw_glyph(int32_t part, const ui_theme_part_row& row, UintHtheme theme, PlatHdc dc, int32_t state,
                int32_t state_id, const PlatRect& rect, const PlatRect& clip)
{
    if (row.glyph_part <= 0)
        return;
    int32_t glyph_state = theme_glyph_state(row, state);
    // A row with no glyph state for this state falls back to the state id of the part itself.
    if (glyph_state <= 0)
        glyph_state = state_id;
    PlatRect place = rect;
    if (part == 38 || part == 40) {
        const PlatSize size = theme_true_size(theme, dc, row.glyph_part, glyph_state);
        // A rectangle from 100 to 180 with a glyph 10 wide gives 100 + 70 / 2 = 135.
        place.left = rect.left + (rect.right - rect.left - size.cx) / 2;
        place = {place.left, rect.top, place.left + size.cx, rect.top + size.cy};
    } else if (theme_between(part, 195, 198)) {
        // The stem is measured in its glyph state for state 0, so its place does not shift when
        // the state changes.
        const PlatSize size = theme_true_size(theme, dc, row.glyph_part, theme_glyph_state(row, 0));
        // Parts 195 and 197 have the stem 16 pixels in from the left, 196 and 198 from the right:
        // with right 200 and a stem 20 wide, left is 164. Parts 195 and 196 have it at the top,
        // the other two at the bottom.
        const int32_t left = part == 195 || part == 197 ? rect.left + 16 : rect.right - 16 - size.cx;
        const int32_t top = part == 195 || part == 196 ? rect.top : rect.bottom - size.cy;
        place = {left, top, left + size.cx, top + size.cy};
    }
    (void)_uint_DrawThemeBackground(theme, dc, row.glyph_part, glyph_state, &place, &clip);
}

// ---- Extra pieces ---------------------------------------------------------------------------

void draw_separator(ui_gfx* gfx, int32_t separator, int32_t state, const ui_rect& rect)
{
    // Content margins can use up the whole length of a separator, and then there is nothing to
    // draw.
    if (rect.width > 0 && rect.height > 0)
        (void)_ui_style_draw_part_background(gfx, 0, separator, state, 0, &rect, nullptr);
}

void draw_frame_strips(ui_gfx* gfx, int32_t part, int32_t state, UintHtheme theme, const PlatRect& rect,
                       const PlatRect& clip)
{
    // The margins of part 214 serve part 231 as well. Without them the strips cannot be placed and
    // are left out.
    ui_style_margins frame{};
    if (theme_content_margins(nullptr, nullptr, 214, &frame) != 0)
        return;
    // State id 1 is for part 214 outside state 4; part 231 gets 2 in whatever state.
    const int32_t id = part == 214 && state != 4 ? 1 : 2;
    // The side strips start where the caption band ends and stop where the lower strip begins, so
    // they do not overlap it. With top 0, a band of 30, bottom 200 and a lower margin of 8, the
    // sides run from 30 to 192 and the lower strip from 192 to 200.
    const int32_t band = rect.top + theme_caption_band();
    const int32_t bottom = rect.bottom - frame.bottom;
    const PlatRect left = {rect.left, band, rect.left + frame.left, bottom};
    const PlatRect right = {rect.right - frame.right, band, rect.right, bottom};
    const PlatRect lower = {rect.left, bottom, rect.right, rect.bottom};
    const PlatHdc dc = dc_of(gfx);
    (void)_uint_DrawThemeBackground(theme, dc, 7, id, &left, &clip);
    (void)_uint_DrawThemeBackground(theme, dc, 8, id, &right, &clip);
    (void)_uint_DrawThemeBackground(theme, dc, 9, id, &lower, &clip);
}

// Paints the additional pieces over the background that has just been drawn. Some go back through
// theme_draw_background as part 26, others through the _ui_style calls. The drawn argument is the
// part's full rectangle, not the one adjusted for the library call.
void draw_extra_pieces(ui_gfx* gfx, void* data, const int32_t* map, int32_t part, int32_t state, int32_t mode,
                       const ui_rect* rect, ui_gfx_region region, UintHtheme theme, const PlatRect& drawn,
                       const PlatRect& clip)
{
    if (theme_among(part, 11, 18, 25))
        (void)_ui_style_draw_image(gfx, 0, part, state, kFlyOutImage, 0, rect);
    // States 4 and 8 become 4 and the rest become 0, so the nested call does not meet the state 8
    // case below.
    if (theme_among(part, 12, 15, 19, 22, 29))
        (void)theme_draw_background(gfx, data, map, 26, state == 4 || state == 8 ? 4 : 0, mode, rect, region);
    // Part 26 in state 8 is painted again in state 4 on top. The nested call comes with state 4
    // and does not match here, so the recursion ends after one step.
    if (part == 26 && state == 8)
        (void)theme_draw_background(gfx, data, map, 26, 4, mode, rect, region);
    // On older systems draw_in_place leaves out the background of part 43, so in states other than
    // 0 and 4 it is built here from part 37 and the arrow of part 26.
    if (part == 43 && !theme_newer_system() && state != 0 && state != 4) {
        ui_rect arrow = *rect;
        if (state == 2) {
            (void)_ui_style_draw_part_background(gfx, 0, 37, 2, 0, rect, region);
            ui_point offset{};
            // In state 2 the arrow moves by the content offset; if the offset cannot be read, it
            // stays where it was.
            if (_ui_style_get_content_offset(0, 43, 2, &offset) == 0) {
                arrow.x += offset.x;
                arrow.y += offset.y;
            }
        }
        (void)theme_draw_background(gfx, data, map, 26, 0, mode, &arrow, region);
        if (state != 2) {
            // Part 37 is drawn 33 wide from 32 pixels left of the rectangle, so just its last
            // column falls inside: with x 100 it spans 68 to 101, and column 100 is what shows.
            const ui_rect divider = {rect->x - 32, rect->y, 33, rect->height};
            ClipScope scope(gfx, nullptr);
            (void)plat_intersect_clip_rect(dc_of(gfx), rect->x, rect->y, rect->x + rect->width,
                                           rect->y + rect->height);
            (void)_ui_style_draw_part_background(gfx, 0, 37, 0, 0, &divider, nullptr);
        }
    }
    // These parts have an upright separator at the left edge, in its natural width and shortened
    // by the content margins: height 22 with margins of 3 and 3 leaves 16 rows, starting at y + 3.
    if (theme_between(part, 10, 12) || theme_between(part, 17, 19)) {
        ui_size size{};
        ui_style_margins m{};
        (void)_ui_style_get_size(0, 160, &size);
        (void)_ui_style_get_content_margins(0, part, &m);
        draw_separator(gfx, 160, state, {rect->x, rect->y + m.top, size.width, rect->height - m.top - m.bottom});
    }
    // These parts have a level separator along the top edge, shortened by the left and right
    // margins. Parts 28 and 29 use 179 and go without it in states 0 and 4; the others use 159
    // whatever the state.
    if (theme_among(part, 14, 15, 21, 22) || ((part == 28 || part == 29) && state != 0 && state != 4)) {
        const int32_t separator = part >= 28 ? 179 : 159;
        ui_size size{};
        ui_style_margins m{};
        (void)_ui_style_get_size(0, separator, &size);
        (void)_ui_style_get_content_margins(0, part, &m);
        draw_separator(gfx, separator, state, {rect->x + m.left, rect->y, rect->width - m.left - m.right, size.height});
    }
    if (part == 214 || part == 231)
        draw_frame_strips(gfx, part, state, theme, drawn, clip);
}

// ---- Parts drawn in place -------------------------------------------------------------------

int draw_in_place(ui_gfx* gfx, void* data, const int32_t* map, int32_t part, int32_t state, int32_t mode,
                  const ui_rect* rect, ui_gfx_region region, UintHtheme theme, int32_t state_id, const PlatRect& box,
                  bool clipping)
{
    const ui_theme_part_row& row = ui_theme_part_map[part];
    const PlatHdc dc = dc_of(gfx);
    PlatRect drawn = plat_rect(*rect);
    const PlatRect whole = drawn;
    // Taken before drawn is changed, so whatever the adjustments below push outside the toolkit's
    // rectangle is cut off.
    const PlatRect clip = intersection(drawn, box);
    // Relies on the four UI_THEME_HIDE values being consecutive, with LEFT first and BOTTOM last.
    // The hidden side is moved out by its sizing margin: with left 10 and a margin of 3 the
    // library draws from 7, while clip still starts at 10 or later.
    if (row.transform >= UI_THEME_HIDE_LEFT && row.transform <= UI_THEME_HIDE_BOTTOM) {
        const UintMargins m = theme_sizing_margins(theme, dc, row.theme_part, state_id);
        switch (row.transform) {
        case UI_THEME_HIDE_LEFT: drawn.left -= m.left; break;
        case UI_THEME_HIDE_TOP: drawn.top -= m.top; break;
        case UI_THEME_HIDE_RIGHT: drawn.right += m.right; break;
        default: drawn.bottom += m.bottom; break;
        }
    }
    if (theme_among(part, 100, 107, 114, 121)) {
        // One extra row is drawn below and clipped away, so the last row that shows is not the
        // bottom row of the part's image.
        drawn.bottom += 1;
    } else if (theme_between(part, 195, 198)) {
        theme_balloon_body(part, theme, dc, &drawn);
    } else if (theme_between(part, 202, 206) || theme_between(part, 219, 223)) {
        // These parts are drawn inside the content margins of part 212; if the margins cannot be
        // read, they keep the full rectangle.
        ui_style_margins title{};
        if (theme_content_margins(nullptr, nullptr, 212, &title) == 0)
            drawn = {drawn.left + title.left, drawn.top + title.top, drawn.right - title.right,
                     drawn.bottom - title.bottom};
    } else if (part == 212 || part == 229) {
        // Grown by the frame margins on three sides, while clip keeps the visible area as it was.
        ui_style_margins frame{};
        if (theme_content_margins(nullptr, nullptr, 214, &frame) == 0)
            drawn = {drawn.left - frame.left, drawn.top - frame.top, drawn.right + frame.right, drawn.bottom};
    } else if (part == 214 || part == 231) {
        ui_style_margins frame{};
        // The inner area is excluded only while the caller's ClipScope is active, because its
        // destructor is what brings the clip region back.
        if (clipping && theme_content_margins(nullptr, nullptr, 214, &frame) == 0)
            (void)plat_exclude_clip_rect(dc, drawn.left + frame.left, drawn.top + frame.top,
                                         drawn.right - frame.right, drawn.bottom - frame.bottom);
        // The library call covers just the caption band; draw_frame_strips adds the sides and the
        // bottom from whole.
        drawn.bottom = std::min(drawn.bottom, drawn.top + theme_caption_band());
    }
    // Part 43 skips the library call on older systems and goes straight on to its extra pieces. A
    // failed call returns before the tint, the pieces and the glyph.
    if ((part != 43 || theme_newer_system()) &&
        _uint_DrawThemeBackground(theme, dc, row.theme_part, state_id, &drawn, &clip) != UINT_S_OK)
        return -1;
    tint(row, dc, clip);
    draw_extra_pieces(gfx, data, map, part, state, mode, rect, region, theme, whole, clip);
    draw_glyph(part, row, theme, dc, state, state_id, plat_rect(*rect), clip);
    // The negative height flips the finished pixels, glyph and extra pieces included, so this has
    // to come last. For y 10 and height 4 the destination starts at row 13 and runs upwards.
    if (row.transform == UI_THEME_MIRROR_VERT)
        (void)plat_stretch_blt(dc, rect->x, rect->y + rect->height - 1, rect->width, -rect->height, dc, rect->x,
                               rect->y, rect->width, rect->height, PLAT_SRCCOPY);
    return 0;
}

// ---- Progress fills, chunks and marquees ------------------------------------------------------

// The bar drawn from the start edge at its own length, its grey far end cut
// off, stretched over the whole rectangle.
int draw_fill(ui_gfx* gfx, const ui_theme_part_row& row, UintHtheme theme, int32_t state_id, const PlatRect& area,
              const PlatRect& box)
{
    const PlatHdc dc = dc_of(gfx);
    const bool horizontal = row.transform == UI_THEME_FILL_HORZ;
    const int32_t whole = horizontal ? area.right - area.left : area.bottom - area.top;
    const int32_t across = horizontal ? area.bottom - area.top : area.right - area.left;
    const PlatSize size = theme_true_size(theme, dc, row.theme_part, state_id);
    // The length comes from the part's true size, failing that from the chunk size, and failing
    // that from the whole area. A length beyond the area is cut to it too. In an area 200 wide, a
    // bar of 60 is drawn at 60 and then stretched.
    int32_t length = horizontal ? size.cx : size.cy;
    if (length <= 0 && _uint_GetThemeInt(theme, row.theme_part, state_id, THEME_PROPERTY_CHUNK_SIZE, &length) != UINT_S_OK)
        length = whole;
    if (length <= 0 || length > whole)
        length = whole;
    // Drawn off screen over a copy of the target, so that the cut and the
    // stretch never read pixels they have already written.
    Scratch bar(dc, horizontal ? length : across, horizontal ? across : length);
    if (!bar.ready())
        return -1;
    const int32_t from_x = horizontal ? area.left : area.left;
    // An upright bar starts at the bottom, so the copy is taken from the lowest rows of the area.
    const int32_t from_y = horizontal ? area.top : area.bottom - length;
    (void)plat_bit_blt(bar.dc(), 0, 0, bar.width(), bar.height(), dc, from_x, from_y, PLAT_SRCCOPY);
    const PlatRect local = {0, 0, bar.width(), bar.height()};
    if (_uint_DrawThemeBackground(theme, bar.dc(), row.theme_part, state_id, &local, &local) != UINT_S_OK)
        return -1;
    tint(row, bar.dc(), local);
    int32_t kept = length;
    // A bar that already fills the area keeps its far end.
    if (length < whole) {
        // Walks back from the far end, line by line, until the average saturation is above 0.1. In
        // an upright bar the far end is the top: with length 60, kept 60 tests row 0 and kept 59
        // tests row 1. If three lines are grey, kept ends at 57 and those 57 lines are stretched.
        while (kept > 0) {
            const PlatRect line = horizontal ? PlatRect{kept - 1, 0, kept, bar.height()}
                                             : PlatRect{0, length - kept, bar.width(), length - kept + 1};
            if (_ui_style_average_saturation(bar.dc(), &line) > 0.1)
                break;
            --kept;
        }
        // A bar without a coloured line is kept entire, since zero source lines would leave
        // nothing to stretch.
        if (kept == 0)
            kept = length;
    }
    // The clip does the cutting to box while the stretch still maps the full area, so a partial
    // repaint lines up with a full one.
    const PlatRect target = intersection(area, box);
    ClipScope scope(gfx, nullptr);
    (void)plat_intersect_clip_rect(dc, target.left, target.top, target.right, target.bottom);
    if (horizontal)
        (void)plat_stretch_blt(dc, area.left, area.top, whole, across, bar.dc(), 0, 0, kept, across, PLAT_SRCCOPY);
    else
        (void)plat_stretch_blt(dc, area.left, area.top, across, whole, bar.dc(), 0, length - kept, across, kept,
                               PLAT_SRCCOPY);
    return 0;
}

int draw_chunks(ui_gfx* gfx, const ui_theme_part_row& row, UintHtheme theme, int32_t state_id, const PlatRect& area,
                const PlatRect& box)
{
    const PlatHdc dc = dc_of(gfx);
    const bool horizontal = row.transform == UI_THEME_CHUNKS_HORZ;
    int32_t chunk = 0;
    int32_t gap = 0;
    // If either property is missing or the chunk is not positive, one piece covers the whole
    // length.
    if (_uint_GetThemeInt(theme, row.theme_part, state_id, THEME_PROPERTY_CHUNK_SIZE, &chunk) != UINT_S_OK ||
        _uint_GetThemeInt(theme, row.theme_part, state_id, THEME_PROPERTY_SPACE_SIZE, &gap) != UINT_S_OK || chunk <= 0) {
        chunk = horizontal ? area.right - area.left : area.bottom - area.top;
        gap = 0;
    }
    const PlatRect clip = intersection(area, box);
    // With chunk 6, gap 2 and length 20 the pieces start at 0, 8 and 16; the last would reach 22,
    // and clip ends it at 20.
    for (int32_t edge = 0; chunk > 0 && edge < (horizontal ? area.right - area.left : area.bottom - area.top);
         edge += chunk + gap) {
        // Upright pieces are counted from the bottom edge: bottom 100, edge 8 and chunk 6 give 86
        // to 92.
        const PlatRect piece = horizontal ? PlatRect{area.left + edge, area.top, area.left + edge + chunk, area.bottom}
                                          : PlatRect{area.left, area.bottom - edge - chunk, area.right, area.bottom - edge};
        if (_uint_DrawThemeBackground(theme, dc, row.theme_part, state_id, &piece, &clip) != UINT_S_OK)
            return -1;
        // The tint works on a rectangle of pixels, so it is given just the part of the piece that
        // lies within clip.
        tint(row, dc, intersection(piece, clip));
    }
    return 0;
}

int draw_marquee(ui_gfx* gfx, const ui_theme_part_row& row, UintHtheme theme, int32_t state, int32_t state_id,
                 const PlatRect& area)
{
    const PlatHdc dc = dc_of(gfx);
    const int32_t width = area.right - area.left;
    const int32_t height = area.bottom - area.top;
    // The caller has already cut area to the clip box. If nothing is left of it, neither bitmap is
    // ready and the result is -1.
    Scratch bar(dc, width, height);
    Scratch marquee(dc, width, height);
    if (!bar.ready() || !marquee.ready())
        return -1;
    const PlatRect local = {0, 0, width, height};
    // The bar is drawn onto cleared pixels, so its alpha byte can serve as the shape of the
    // marquee.
    if (_uint_DrawThemeBackground(theme, bar.dc(), row.theme_part, state_id, &local, &local) != UINT_S_OK)
        return -1;
    (void)_uint_DrawThemeBackground(theme, marquee.dc(), row.glyph_part, theme_glyph_state(row, state), &local, &local);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // The bar's alpha replaces the marquee's own, and the colours are scaled by it because
            // the blend below expects premultiplied pixels: red 200 at alpha 128 becomes 200 * 128
            // / 255 = 100.
            const uint32_t alpha = bar.at(x, y) >> 24;
            const uint32_t pixel = marquee.at(x, y);
            const uint32_t r = ((pixel >> 16) & 0xFF) * alpha / 255;
            const uint32_t g = ((pixel >> 8) & 0xFF) * alpha / 255;
            const uint32_t b = (pixel & 0xFF) * alpha / 255;
            marquee.at(x, y) = alpha << 24 | r << 16 | g << 8 | b;
        }
    }
    const PlatBlendFunction blend = {PLAT_AC_SRC_OVER, 0, 255, PLAT_AC_SRC_ALPHA};
    (void)plat_alpha_blend(dc, area.left, area.top, width, height, marquee.dc(), 0, 0, width, height, blend);
    return 0;
}

// ---- Transposed parts ------------------------------------------------------------------------

// The pixel of the drawn (transposed) image that lands on (x, y) of the part.
void source_of(int32_t transform, int32_t width, int32_t height, int32_t x, int32_t y, int32_t* sx, int32_t* sy)
{
    // The mirror is applied in the part's own coordinates before the axes are swapped. In a part
    // 20 wide with UI_THEME_TRANSPOSE_MIRROR_H, (3, 5) becomes (16, 5) and is then read from (5,
    // 16).
    if (transform == UI_THEME_TRANSPOSE_MIRROR_H)
        x = width - 1 - x;
    else if (transform == UI_THEME_TRANSPOSE_MIRROR_V)
        y = height - 1 - y;
    *sx = y;
    *sy = x;
}

// Draws the part in a bitmap with width and height exchanged and carries it back. source_of serves
// both for filling drawn and for reading it, so background pixels that the part leaves alone
// return to where they came from.
int draw_transposed(ui_gfx* gfx, int32_t part, const ui_theme_part_row& row, UintHtheme theme, int32_t state,
                    int32_t state_id, const PlatRect& area, const PlatRect& box)
{
    const PlatHdc dc = dc_of(gfx);
    const int32_t width = area.right - area.left;
    // These parts are composed with one extra row. As target is cut to area, that row is not
    // copied back.
    const int32_t height = area.bottom - area.top + (theme_among(part, 100, 107, 114, 121) ? 1 : 0);
    Scratch placed(dc, width, height);
    Scratch drawn(dc, height, width);
    if (!placed.ready() || !drawn.ready())
        return -1;
    // The target's pixels seen through the transform, so that the
    // library draws over what the part will cover.
    (void)plat_bit_blt(placed.dc(), 0, 0, width, height, dc, area.left, area.top, PLAT_SRCCOPY);
    int32_t sx = 0;
    int32_t sy = 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            source_of(row.transform, width, height, x, y, &sx, &sy);
            drawn.at(sx, sy) = placed.at(x, y);
        }
    const PlatRect local = {0, 0, height, width};
    if (_uint_DrawThemeBackground(theme, drawn.dc(), row.theme_part, state_id, &local, &local) != UINT_S_OK)
        return -1;
    // Tint and glyph come before the way back, so the glyph is turned along with the part; its
    // place is worked out in the transposed rectangle.
    tint(row, drawn.dc(), local);
    draw_glyph(part, row, theme, drawn.dc(), state, state_id, local, local);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            source_of(row.transform, width, height, x, y, &sx, &sy);
            placed.at(x, y) = drawn.at(sx, sy);
        }
    // The source position follows the target: with area.left 10 and target.left 14, the copy
    // starts at column 4 of placed.
    const PlatRect target = intersection(area, box);
    (void)plat_bit_blt(dc, target.left, target.top, target.right - target.left, target.bottom - target.top,
                       placed.dc(), target.left - area.left, target.top - area.top, PLAT_SRCCOPY);
    return 0;
}

// Before the newer systems the library leaves the alpha of 32-bit targets
// unset: the part's shape is made opaque.
void fix_alpha(ui_gfx* gfx, void* data, const int32_t* map, int32_t part, int32_t state, const ui_rect* rect,
               ui_gfx_region region)
{
    if (theme_newer_system() || gfx->depth < 32)
        return;
    // An opaque part takes its full rectangle as the shape. For others the shape region is asked
    // for, and if that fails the alpha is left as it is.
    int32_t opaque = 0;
    ui_gfx_region shape = nullptr;
    if (theme_part_opaque(data, map, part, state, &opaque) == 0 && opaque != 0)
        shape = _ui_gfx_region_create_rect(rect);
    else if (theme_shape_region(data, map, part, state, rect, &shape) != 0)
        return;
    // Keeps the fill within the caller's region, so pixels outside it keep their alpha.
    if (region != nullptr)
        (void)_ui_gfx_region_combine(&shape, shape, region, UI_GFX_RGN_AND);
    (void)_ui_gfx_fill_region(gfx, 255, shape);
    (void)_ui_gfx_region_delete(&shape);
}

} // namespace

// Returns -1 with nothing drawn if the target or rectangle is missing or theme_target turns the
// part and state down; otherwise the result is that of the drawing function chosen by the
// transform.
int theme_draw_background(ui_gfx* gfx, void* data, const int32_t* map, int32_t part, int32_t state, int32_t mode,
                          const ui_rect* rect, ui_gfx_region region)
{
    ThemeTarget target{};
    if (gfx == nullptr || gfx->native == nullptr || rect == nullptr || !theme_target(part, state, &target))
        return -1;
    // The part from theme_target replaces the one passed in, so the part numbers tested further
    // down refer to it.
    part = target.part;
    const ui_theme_part_row* row = target.row;
    const int32_t state_id = target.state_id;
    UintHtheme theme = target.theme;
    // Lives to the end of the function, so fix_alpha too runs under the narrowed clip.
    ClipScope scope(gfx, region);
    // box is the region's bounding box, or the rectangle itself if there is no region or its box
    // cannot be read. It limits the library's drawing coarsely; the exact outline of the region is
    // held by scope.
    PlatRect box = plat_rect(*rect);
    if (region != nullptr) {
        ui_rect bounds{};
        if (_ui_gfx_region_get_box(region, &bounds) == 0)
            box = plat_rect(bounds);
    }
    const PlatRect area = plat_rect(*rect);
    int result = 0;
    switch (row->transform) {
    case UI_THEME_FILL_HORZ:
    case UI_THEME_FILL_VERT:
        result = draw_fill(gfx, *row, theme, state_id, area, box);
        break;
    case UI_THEME_CHUNKS_HORZ:
    case UI_THEME_CHUNKS_VERT:
        result = draw_chunks(gfx, *row, theme, state_id, area, box);
        break;
    case UI_THEME_MARQUEE:
        result = draw_marquee(gfx, *row, theme, state, state_id, intersection(area, box));
        break;
    case UI_THEME_TRANSPOSE:
    case UI_THEME_TRANSPOSE_MIRROR_H:
    case UI_THEME_TRANSPOSE_MIRROR_V:
        result = draw_transposed(gfx, part, *row, theme, state, state_id, area, box);
        break;
    default:
        result = draw_in_place(gfx, data, map, part, state, mode, rect, region, theme, state_id, box,
                               scope.active());
        break;
    }
    if (result == 0)
        fix_alpha(gfx, data, map, part, state, rect, region);
    return result;
}

int theme_draw_image(ui_gfx* gfx, void* data, const int32_t* map, int32_t part, int32_t state, const char* image,
                     int32_t, const ui_rect* rect)
{
    const ui_theme_part_row* row = theme_row(part);
    // Named images are turned down; what can be drawn here is the part's own glyph or icon.
    if (image != nullptr || row == nullptr || gfx == nullptr || gfx->native == nullptr)
        return -1;
    const PlatHdc dc = dc_of(gfx);
    const PlatRect area = plat_rect(*rect);
    // Rows with a theme class draw from the theme. Rows without one hold icon ids in theme_part
    // and glyph_part, which the loop at the end tries.
    if (row->theme_class != nullptr) {
        if (row->glyph_part == 0)
            return -1;
        // A row with a background part draws it and the glyph together. A negative theme_part
        // leaves the glyph alone, drawn over the whole rectangle below.
        if (row->theme_part >= 0)
            return theme_draw_background(gfx, data, map, part, state, 0, rect, nullptr);
        UintHtheme theme = theme_open(part);
        const int32_t glyph_state = theme_glyph_state(*row, state);
        if (theme == nullptr || !_uint_IsThemePartDefined(theme, row->glyph_part, glyph_state))
            return -1;
        return _uint_DrawThemeBackground(theme, dc, row->glyph_part, glyph_state, &area, &area) == UINT_S_OK ? 0 : -1;
    }
    // The ids are tried in order, skipping those of zero or less, and the first icon that loads
    // decides the result even if drawing it fails.
    for (int32_t id : {row->theme_part, row->glyph_part}) {
        PlatHicon icon = id > 0 ? plat_load_icon_w(nullptr, plat_make_int_resource(static_cast<uint16_t>(id))) : nullptr;
        if (icon != nullptr)
            return plat_draw_icon_ex(dc, rect->x, rect->y, icon, rect->width, rect->height, 0, nullptr,
                                     PLAT_DI_NORMAL | PLAT_DI_COMPAT) != 0
                       ? 0
                       : -1;
    }
    return -1;
}

namespace {

// Text drawn through the library onto a 32-bit target: the text in the
// context's colour over a copy of the target, and white on black as its
// coverage, which becomes the alpha of pixels the target left translucent.
UintHresult draw_text_with_alpha(UintHtheme theme, PlatHdc dc, int32_t part, int32_t state_id, const char16_t* text,
                                 int32_t count, uint32_t format, const PlatRect& area,
                                 const UintThemeTextOptions* options, ui_font font)
{
    // The bitmaps are one column wider than the area. local and the final copy use width - 1, so
    // the spare column does not reach the target.
    const int32_t width = area.right - area.left + 1;
    const int32_t height = area.bottom - area.top;
    Scratch drawn(dc, width, height);
    Scratch mask(dc, width, height);
    Scratch saved(dc, width, height);
    if (!drawn.ready() || !mask.ready() || !saved.ready())
        return UINT_E_HANDLE;
    (void)plat_bit_blt(saved.dc(), 0, 0, width, height, dc, area.left, area.top, PLAT_SRCCOPY);
    (void)plat_bit_blt(drawn.dc(), 0, 0, width, height, dc, area.left, area.top, PLAT_SRCCOPY);
    void* native = font != UI_FONT_NONE ? _ui_font_get_native(font) : nullptr;
    PlatRect local = {0, 0, width - 1, height};
    UintHresult result = UINT_S_OK;
    // A memory context does not share the target's font, colour or background mode, so both passes
    // set them. Text, format and rectangle are the same in both, which makes the mask line up with
    // the drawn text pixel by pixel.
    for (Scratch* target : {&drawn, &mask}) {
        PlatHgdiobj previous = native != nullptr ? plat_select_object(target->dc(), static_cast<PlatHgdiobj>(native)) : nullptr;
        (void)plat_set_bk_mode(target->dc(), PLAT_TRANSPARENT);
        (void)plat_set_text_color(target->dc(), target == &mask ? 0x00FFFFFFu : plat_get_text_color(dc));
        UintThemeTextOptions own{};
        if (options != nullptr) {
            // Works on a copy, so the mask's white does not reach the caller's options. A colour
            // flagged in the options takes the place of the context's, so it has to be changed
            // here as well.
            own = *options;
            if (target == &mask)
                own.text_color = 0x00FFFFFF;
        }
        PlatRect place = local;
        result = _uint_DrawThemeText(theme, target->dc(), part, state_id, text, count, format, 0, &place,
                                     options != nullptr ? &own : nullptr);
        if (previous != nullptr)
            (void)plat_select_object(target->dc(), previous);
        // Nothing has been copied to dc yet, so a failure leaves the target's pixels as they were.
        if (result != UINT_S_OK)
            return result;
    }
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t under = saved.at(x, y);
            const uint32_t alpha = under >> 24;
            uint32_t& pixel = drawn.at(x, y);
            // Drawing text can clear the alpha byte. Where the target was opaque, the colour is
            // taken as drawn and the alpha is set back to 255.
            if (alpha == 255) {
                pixel |= 0xFF000000u;
                continue;
            }
            const uint32_t m = mask.at(x, y);
            // Smoothing can give the mask different red, green and blue values, so they are
            // weighed into one brightness. The weights add up to 1024, so pure white gives exactly
            // 255.
            const uint32_t coverage = (306 * ((m >> 16) & 0xFF) + 601 * ((m >> 8) & 0xFF) + 117 * (m & 0xFF)) / 1024;
            // No text landed here, so the pixel gets back the alpha it had.
            if (coverage == 0) {
                pixel = (pixel & 0x00FFFFFFu) | alpha << 24;
            } else if (coverage >= 255) {
                pixel |= 0xFF000000u;
            } else {
                // Taking the larger value keeps a faint text edge from making the pixel more
                // transparent than it was.
                const int32_t u = static_cast<int32_t>(std::max(alpha, coverage));
                uint32_t mixed = static_cast<uint32_t>(u) << 24;
                for (int32_t shift : {16, 8, 0}) {
                    const int32_t s = static_cast<int32_t>((under >> shift) & 0xFF);
                    const int32_t d = static_cast<int32_t>((pixel >> shift) & 0xFF);
                    // Scales the drawn colour by u, then moves from the old value towards it by u.
                    // With s 0, d 200 and u 128 that is 200 * 128 / 255 = 100, then 100 * 128 /
                    // 255 = 50.
                    const int32_t c = std::clamp(s + u * (d * u / 255 - s) / 255, 0, 255);
                    mixed |= static_cast<uint32_t>(c) << shift;
                }
                pixel = mixed;
            }
        }
    }
    (void)plat_bit_blt(dc, area.left, area.top, width - 1, height, drawn.dc(), 0, 0, PLAT_SRCCOPY);
    return UINT_S_OK;
}

// Picks the parts whose text colour comes from _ui_style_get_text_color and which get a second,
// plain pass on older systems.
bool title_part(int32_t part)
{
    return theme_among(part, 200, 201, 212, 213, 217, 218, 229, 230);
}

} // namespace

int theme_draw_text(ui_gfx* gfx, void*, const int32_t*, int32_t part, int32_t state, ui_font font,
                    const char16_t* text, int32_t flags, const ui_rect* rect)
{
    if (gfx == nullptr || gfx->native == nullptr || text == nullptr || theme_row(part) == nullptr)
        return -1;
    // In state 4 these parts are not drawn here: the theme's text colour, if there is one, becomes
    // the foreground and stays set when -1 is returned.
    if ((theme_among(part, 37, 38, 40, 42, 43, 44) || theme_between(part, 97, 100) || theme_between(part, 104, 107) ||
         theme_between(part, 111, 114) || theme_between(part, 118, 121)) &&
        state == 4) {
        int32_t color = -1;
        if (theme_text_color(nullptr, nullptr, part, state, &color) == 0 && color != -1)
            (void)_ui_gfx_set_fg_color(gfx, color);
        return -1;
    }
    if (part == 90)
        return -1;
    // Reports success without drawing, so these parts show no text from here.
    if (theme_among(part, 136, 141, 148, 153))
        return 0;
    // The text may be described by another row than the part's own: text_part supplies the class
    // and state, while the tests on part further down still use the number passed in.
    const int32_t text_part = theme_text_part(part);
    const ui_theme_part_row& row = ui_theme_part_map[text_part];
    int32_t state_id = theme_state(row, state);
    // Without a background part to give a state, the glyph's state is used.
    if (state_id == 0 && row.theme_part < 0)
        state_id = theme_glyph_state(row, state);
    // Flag 0x10000 turns the call down except in states 4 and 8. A row without a class has no
    // theme to draw with.
    if (((flags & 0x10000) != 0 && state != 4 && state != 8) || row.theme_class == nullptr)
        return -1;
    const int32_t drawn_part = theme_text_drawn_part(row);
    UintHtheme theme = drawn_part != 0 ? theme_usable(text_part, state_id) : nullptr;
    if (theme == nullptr)
        return -1;
    const PlatHdc dc = dc_of(gfx);
    // Checked before a font or colour is set, so returning here leaves the context as it was.
    if (theme_font_differs(theme, dc, drawn_part, state_id, font))
        return -1;

    UintThemeTextOptions options{};
    // The library goes by the size field to know the structure's layout, so it must be set before
    // use.
    options.size = sizeof options;
    const bool newer = theme_newer_system();
    if (theme_among(part, 66, 70, 74) && state == 4) {
        options.flags = kTextOptionColor;
        options.text_color = plat_get_text_color(dc);
    } else if (title_part(part)) {
        // -1 stands for no colour. Newer systems get the colour through the options; on older ones
        // it is set as the foreground for the second pass below.
        const int32_t color = _ui_style_get_text_color(0, part, state);
        if (color != -1 && newer) {
            options.flags = kTextOptionColor;
            options.text_color = static_cast<PlatColorRef>(_ui_color_to_native(color));
        } else if (color != -1) {
            (void)_ui_gfx_set_fg_color(gfx, color);
        }
    }

    void* native = font != UI_FONT_NONE ? _ui_font_get_native(font) : nullptr;
    PlatHgdiobj previous = native != nullptr ? plat_select_object(dc, static_cast<PlatHgdiobj>(native)) : nullptr;
    int32_t count = 0;
    // The mnemonic flag is held back from the preparation because format deals with the marks:
    // they underline a letter, are hidden, or, without the flag, stay as plain characters. A null
    // result leaves UINT_E_HANDLE in place and ends in -1.
    const char16_t* prepared = theme_text_prepared(text, UI_TEXT_TO_END, flags & ~UI_TEXT_MNEMONIC, &count);
    uint32_t format = (flags & UI_TEXT_MNEMONIC) != 0
                          ? ((flags & UI_TEXT_HIDE_MNEMONIC) != 0 ? PLAT_DT_HIDEPREFIX : 0u)
                          : PLAT_DT_NOPREFIX;
    PlatRect area = plat_rect(*rect);
    const UintThemeTextOptions* used = options.flags != 0 ? &options : nullptr;
    UintHresult result = UINT_E_HANDLE;
    if (prepared != nullptr) {
        // Targets below 32 bits have no alpha to preserve, so the library draws on them directly.
        result = gfx->depth >= 32
                     ? draw_text_with_alpha(theme, dc, drawn_part, state_id, prepared, count, format, area, used, font)
                     : _uint_DrawThemeText(theme, dc, drawn_part, state_id, prepared, count, format, 0, &area, used);
    }
    // On older systems the colour was not passed to the library, so the title is drawn over once
    // more with the plain text call, in the context's text colour.
    if (result == UINT_S_OK && title_part(part) && !newer) {
        const int32_t mode = plat_set_bk_mode(dc, PLAT_TRANSPARENT);
        PlatRect again = plat_rect(*rect);
        (void)plat_draw_text_w(dc, prepared, count, &again, format);
        (void)plat_set_bk_mode(dc, mode);
    }
    // The lines are painted by hand in the text colour, one pixel high and as wide as the
    // rectangle, not the text. With y 10 and an ascent of 12 the underline is on row 23; with y 10
    // and height 20 the strike is on row 20.
    if (result == UINT_S_OK && (flags & (UI_TEXT_UNDERLINE | UI_TEXT_STRIKE)) != 0) {
        const PlatHbrush brush = plat_create_solid_brush(plat_get_text_color(dc));
        if ((flags & UI_TEXT_UNDERLINE) != 0) {
            const int32_t y = rect->y + _ui_font_get_ascent(font) + 1;
            const PlatRect line = {rect->x, y, rect->x + rect->width, y + 1};
            (void)plat_fill_rect(dc, &line, brush);
        }
        if ((flags & UI_TEXT_STRIKE) != 0) {
            const int32_t y = rect->y + rect->height / 2;
            const PlatRect line = {rect->x, y, rect->x + rect->width, y + 1};
            (void)plat_fill_rect(dc, &line, brush);
        }
        (void)plat_delete_object(brush);
    }
    // Reached after a failed draw as well, so the caller's font does not stay selected on the
    // context.
    if (previous != nullptr)
        (void)plat_select_object(dc, previous);
    return result == UINT_S_OK ? 0 : -1;
}
