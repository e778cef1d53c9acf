// The style-definition operation set, its answers to queries: every layer
// built from style data (style files, Default, Windows Classic) reads its
// part records here. A state's unset value falls back to state 0's. Also
// the window shapes: translucency where the system composites, else a
// region of the background image's visible pixels.
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "platform/display/plat_window.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/ui_init.h"
#include "ui/style/internal/style_data.h"
#include "ui/style/internal/style_draw.h"
#include "ui/style/internal/style_sdf.h"
#include "ui/style/style_startup.h"
#include "zarevud/rtlcore/xar.h"

namespace {

constexpr int32_t UNSCALED = 0x40;
constexpr const char* REGION_IMAGE = "UI Style Manager Background Region";

int color_set(int32_t color)
{
    return color != UI_STYLE_UNSET;
}

// Glow has a different marker for unset than the other colours. For those, UI_STYLE_NO_COLOR is a
// real value meaning nothing is painted, so color_set must not be used on a glow.
int glow_set(int32_t glow)
{
    return glow != UI_STYLE_NO_COLOR;
}

int image_set(db_handle image)
{
    return image != DB_HANDLE_ERROR;
}

int32_t pick_color(const int32_t* values, int32_t state)
{
    return color_set(values[state]) ? values[state] : values[0];
}

db_handle pick_image(const db_handle* values, int32_t state)
{
    return image_set(values[state]) ? values[state] : values[0];
}

int32_t disabled_state(int32_t state)
{
    return state == UI_STYLE_CHECKED_DISABLED ? UI_STYLE_DISABLED : state;
}

// True only when all four sides are negative; one side that is set makes it false.
int any_unset(const ui_style_margins& m)
{
    return m.left < 0 && m.top < 0 && m.right < 0 && m.bottom < 0;
}

// Fails only when no side is set and state 0 has no background image. With such an image, unset
// margins are answered as zeros.
int margins_query(ui_style_part_record* r, const ui_style_margins& stored, ui_style_margins* out)
{
    if (!image_set(r->bg_image[0]) && any_unset(stored))
        return -1;
    // The left side speaks for all four: if it is negative, the other sides are ignored and the
    // answer is zero margins.
    if (stored.left < 0) {
        *out = {0, 0, 0, 0};
        return 0;
    }
    *out = {style_scale(stored.left), style_scale(stored.top), style_scale(stored.right),
            style_scale(stored.bottom)};
    return 0;
}

// The six looks of a state, for definitions and comparisons.
struct Look {
    // sdf_states_differ compares two of these byte by byte, so the fields must leave no padding
    // between them.
    db_handle bg_image;
    db_handle glyph;
    int32_t bg;
    int32_t fg;
    int32_t shadow;
    int32_t glow;
};

// Resolves each field separately, so one look can mix the state's own values with state 0's.
Look effective_look(const ui_style_part_record* r, int32_t state)
{
    return {pick_image(r->bg_image, state), pick_image(r->glyph, state), pick_color(r->bg, state),
            pick_color(r->fg, state),       pick_color(r->shadow, state),
            glow_set(r->glow[state]) ? r->glow[state] : r->glow[0]};
}

int sdf_part_defined(void* data, const int32_t* map, int32_t part, int32_t state)
{
    const ui_style_part_record* r = style_record(data, map, part);
    // The other queries here index by state without this check and rely on their caller for the
    // range.
    if (r == nullptr || state < 0 || state >= UI_STYLE_STATE_COUNT)
        return -1;
    // A state that sets nothing of its own shows state 0's look and so is
    // defined with it; one that repeats state 0's value is not defined on
    // its own account.
    struct Field {
        int32_t own;
        int32_t first;
        int set;
    };
    auto as_int = [](db_handle h) { return static_cast<int32_t>(h); };
    // The order matters: the loop below takes entries 0 and 1 as images, 5 as the glow and the
    // rest as colours when it picks the test for state 0's value.
    const Field fields[] = {
        {as_int(r->bg_image[state]), as_int(r->bg_image[0]), image_set(r->bg_image[state])},
        {as_int(r->glyph[state]), as_int(r->glyph[0]), image_set(r->glyph[state])},
        {r->bg[state], r->bg[0], color_set(r->bg[state])},
        {r->fg[state], r->fg[0], color_set(r->fg[state])},
        {r->shadow[state], r->shadow[0], color_set(r->shadow[state])},
        {r->glow[state], r->glow[0], glow_set(r->glow[state])},
    };
    for (size_t i = 0; i < std::size(fields); ++i) {
        const Field& f = fields[i];
        // The first field that qualifies decides. If state 0 has foreground A, a state with
        // foreground B is defined here and one with no foreground is defined by the test below,
        // but one that repeats A gets nothing from this field.
        if (f.set && (state == 0 || f.own != f.first))
            return 0;
        const int first_set = i == 5 ? glow_set(f.first)
                                     : (i < 2 ? image_set(static_cast<db_handle>(f.first)) : color_set(f.first));
        if (!f.set && state != 0 && first_set)
            return 0;
    }
    return -1;
}

// Looks at the background image, then the colour, then the glyph. A glyph alone makes the part
// defined but not opaque, since it need not cover the rectangle.
int sdf_part_opaque(void* data, const int32_t* map, int32_t part, int32_t state, int32_t* out)
{
    ui_style_part_record* r = style_record(data, map, part);
    if (r == nullptr)
        return -1;
    const db_handle image = pick_image(r->bg_image, state);
    const int has_glyph = image_set(r->glyph[state]) || image_set(r->glyph[0]);
    if (!image_set(image)) {
        const int32_t color = pick_color(r->bg, state);
        if (color_set(color)) {
            *out = color != UI_STYLE_NO_COLOR ? 1 : 0;
            return 0;
        }
        if (!has_glyph)
            return -1;
        *out = 0;
        return 0;
    }
    int32_t flags = 0;
    if (style_image_usable(image, &flags)) {
        *out = (flags & UI_IMG_OPAQUE) != 0 ? 1 : 0;
        return 0;
    }
    // The image exists but cannot be used. The background colour is not tried; only a glyph keeps
    // the part answered.
    if (!has_glyph)
        return -1;
    *out = 0;
    return 0;
}

int sdf_part_solid(void* data, const int32_t* map, int32_t part, int32_t state, int32_t* out)
{
    ui_style_part_record* r = style_record(data, map, part);
    if (r == nullptr)
        return -1;
    // A glyph on top breaks up an even surface, so it settles the answer before the background is
    // looked at.
    if (image_set(r->glyph[state]) || image_set(r->glyph[0])) {
        *out = 0;
        return 0;
    }
    const db_handle image = pick_image(r->bg_image, state);
    if (!image_set(image)) {
        // Any background value counts, UI_STYLE_NO_COLOR included: painting nothing is just as
        // even.
        if (!color_set(r->bg[state]) && !color_set(r->bg[0]))
            return -1;
        *out = 1;
        return 0;
    }
    int32_t flags = 0;
    if (!style_image_usable(image, &flags))
        return -1;
    *out = (flags & UI_IMG_SINGLE_COLOR) != 0 ? 1 : 0;
    return 0;
}

// These margins are returned as stored, in image pixels, while the content and glyph margins are
// scaled for the display.
int sdf_sizing_margins(void* data, const int32_t* map, int32_t part, ui_style_margins* out)
{
    ui_style_part_record* r = style_record(data, map, part);
    if (r == nullptr)
        return -1;
    const ui_style_margins& m = r->sizing;
    // Zero counts as unset here, unlike in margins_query: without a background image at least one
    // side must be 1 or more.
    if (!image_set(r->bg_image[0]) && m.left < 1 && m.top < 1 && m.right < 1 && m.bottom < 1)
        return -1;
    *out = m;
    return 0;
}

int sdf_content_margins(void* data, const int32_t* map, int32_t part, ui_style_margins* out)
{
    ui_style_part_record* r = style_record(data, map, part);
    return r == nullptr ? -1 : margins_query(r, r->content, out);
}

int sdf_image_margins(void* data, const int32_t* map, int32_t part, ui_style_margins* out)
{
    ui_style_part_record* r = style_record(data, map, part);
    return r == nullptr ? -1 : margins_query(r, r->glyph_margins, out);
}

// One positive side is enough, so 16 by 0 is an answer. The output is written even when the result
// is -1.
int sdf_part_size(void* data, const int32_t* map, int32_t part, ui_size* out)
{
    ui_style_part_record* r = style_record(data, map, part);
    if (r == nullptr)
        return -1;
    *out = {style_scale(r->size.width), style_scale(r->size.height)};
    return r->size.width > 0 || r->size.height > 0 ? 0 : -1;
}

int sdf_image_size(void* data, const int32_t* map, int32_t part, const char* image, int32_t flags, ui_size* out)
{
    ui_style_part_record* r = style_record(data, map, part);
    // Only the part's own state 0 glyph has a size here; a named image is left to the caller.
    if (r == nullptr || image != nullptr || !image_set(r->glyph[0]))
        return -1;
    ui_image_draw_rec record = style_handle_record(r->glyph[0]);
    const int rc = (flags & UNSCALED) != 0 ? _ui_img_ref_get_unscaled_size(&record)
                                           : _ui_img_ref_get_size(&record);
    if (rc != 0)
        return -1;
    *out = {record.width, record.height};
    return 0;
}

int sdf_measure_text(void*, const int32_t*, int32_t, ui_font, const char16_t*, int32_t, int32_t, ui_size*)
{
    return -1;
}

// On entry *font is the font the caller would use, on success the one derived from it by the
// part's font specification. On failure it is left as it was.
int sdf_part_font(void* data, const int32_t* map, int32_t part, ui_font* font)
{
    ui_style_part_record* r = style_record(data, map, part);
    if (r == nullptr || r->font == nullptr)
        return -1;
    auto** cache = reinterpret_cast<ui_style_font_cache_entry**>(&r->font_cache);
    int32_t at = 0;
    const int32_t count = xar_count(cache);
    // The cache is sorted by requested font. The search stops at the match or at the place where a
    // new entry has to go, so inserting there keeps the order.
    while (at < count && (*cache)[at].requested < *font)
        ++at;
    ui_font derived = UI_FONT_NONE;
    if (at < count && (*cache)[at].requested == *font) {
        derived = (*cache)[at].derived;
    } else {
        int32_t flags = 0;
        derived = _ui_font_parse_spec(*font, r->font, &flags);
        // A failed derivation is stored as UI_FONT_NONE too, so the same specification is not
        // parsed again for that font. The flags are kept for style_sdf_draw_text.
        const ui_style_font_cache_entry entry = {*font, derived, flags};
        if (*cache == nullptr)
            *cache = static_cast<ui_style_font_cache_entry*>(xar_alloc(0, sizeof entry, 4));
        // If the cache could not be allocated, the derived font is still returned, only not
        // remembered.
        if (*cache != nullptr)
            xar_insert(cache, at, 1, &entry);
    }
    if (derived == UI_FONT_NONE)
        return -1;
    *font = derived;
    return 0;
}

int sdf_content_offset(void* data, const int32_t* map, int32_t part, int32_t state, ui_point* out)
{
    ui_style_part_record* r = style_record(data, map, part);
    if (r == nullptr)
        return -1;
    // Offsets follow the checked state, where colours and glyphs follow the disabled one. There is
    // no fallback to state 0, and one negative coordinate marks the whole offset as unset.
    const int32_t s = state == UI_STYLE_CHECKED_DISABLED ? UI_STYLE_CHECKED : state;
    const ui_point offset = r->offset[s];
    if (offset.x < 0 || offset.y < 0)
        return -1;
    *out = {style_scale(offset.x), style_scale(offset.y)};
    return 0;
}

// The state's value of a per-state field (state 8 asked as 4), else state
// 0's: 0 with *out, -1 when neither is set.
template <typename Value>
int state_answer(void* data, const int32_t* map, int32_t part, int32_t state,
                 Value (ui_style_part_record::*field)[UI_STYLE_STATE_COUNT], Value unset, int32_t* out)
{
    const ui_style_part_record* r = style_record(data, map, part);
    if (r == nullptr)
        return -1;
    const Value* values = r->*field;
    const int32_t s = disabled_state(state);
    const Value value = values[s] != unset ? values[s] : values[0];
    if (value == unset)
        return -1;
    *out = static_cast<int32_t>(value);
    return 0;
}

int sdf_text_color(void* data, const int32_t* map, int32_t part, int32_t state, int32_t* out)
{
    return state_answer(data, map, part, state, &ui_style_part_record::fg, UI_STYLE_UNSET, out);
}

int sdf_background_color(void* data, const int32_t* map, int32_t part, int32_t state, int32_t* out)
{
    return state_answer(data, map, part, state, &ui_style_part_record::bg, UI_STYLE_UNSET, out);
}

// A part's image is its glyph; the background image is not reported here.
int sdf_part_image(void* data, const int32_t* map, int32_t part, int32_t state, int32_t* out)
{
    return state_answer(data, map, part, state, &ui_style_part_record::glyph, DB_HANDLE_ERROR, out);
}

int sdf_states_differ(void* data, const int32_t* map, int32_t part_a, int32_t state_a, int32_t part_b,
                      int32_t state_b, int32_t* out)
{
    state_a = disabled_state(state_a);
    state_b = disabled_state(state_b);
    const ui_style_part_record* a = style_record(data, map, part_a);
    const ui_style_part_record* b = style_record(data, map, part_b);
    // Only the second state has to be defined; the first needs no more than a record.
    if (a == nullptr || b == nullptr || sdf_part_defined(data, map, part_b, state_b) != 0)
        return -1;
    // Comparing the resolved looks means that a state inheriting a value and one repeating it
    // count as equal.
    const Look la = effective_look(a, state_a);
    const Look lb = effective_look(b, state_b);
    *out = std::memcmp(&la, &lb, sizeof la) == 0 ? 0 : 1;
    return 0;
}

int sdf_transition_duration(void* data, const int32_t* map, int32_t, int32_t, int32_t part_b, int32_t state_b,
                            int32_t* out)
{
    state_b = disabled_state(state_b);
    const ui_style_part_record* b = style_record(data, map, part_b);
    if (b == nullptr)
        return -1;
    const int32_t duration = b->transition[state_b];
    // A positive duration is an answer by itself. Zero or less is passed on as stored, but only if
    // the target state or state 0 is defined; otherwise the layer declines. The part and state
    // being left play no role.
    if (duration > 0 || sdf_part_defined(data, map, part_b, state_b) == 0 ||
        sdf_part_defined(data, map, part_b, 0) == 0) {
        *out = duration;
        return 0;
    }
    return -1;
}

ui_rect margins_rect(const ui_style_margins& m)
{
    return {m.left, m.top, m.right, m.bottom};
}

int sdf_hit_test(void* data, const int32_t* map, int32_t part, int32_t state, const ui_rect* rect,
                 const ui_point* point, int32_t* out)
{
    ui_style_part_record* r = style_record(data, map, part);
    if (r == nullptr)
        return -1;
    // Tests the background image's pixel under the point, with the image stretched and tiled over
    // rect. If that gives no answer, a part with a size still answers 0, and one without a size
    // declines.
    const db_handle image = pick_image(r->bg_image, state);
    int32_t flags = 0;
    if (image_set(image) && style_image_usable(image, &flags)) {
        ui_image_draw_rec record = style_handle_record(image);
        // The record's position carries the point to be tested, not a place to draw at.
        record.x = point->x;
        record.y = point->y;
        ui_style_margins fitted{};
        _ui_style_fit_margins(rect, &r->sizing, &fitted);
        const ui_rect margins = margins_rect(fitted);
        int32_t hit = 0;
        if (_ui_img_pixel_is_opaque(&record, rect, &margins, r->tile_h, r->tile_v, &hit) == 0) {
            *out = hit;
            return 0;
        }
    }
    if (r->size.width <= 0 && r->size.height <= 0)
        return -1;
    *out = 0;
    return 0;
}

// Each depth marks transparency its own way: alpha 0 at 32 bits, so a faint alpha of 1 is already
// visible; at 24 bits a flag in the fourth byte for direct colours, else the index; below that the
// index alone.
int pixel_transparent(const uint8_t* pixel, int32_t depth)
{
    if (depth >= 32)
        return pixel[3] == 0;
    if (depth >= 24)
        return (pixel[3] & UI_IMG_KIND_DIRECT) != 0 ? (pixel[3] & UI_IMG_KIND_TRANSPARENT) != 0
                                                    : pixel[0] == UI_IMG_TRANSPARENT_INDEX;
    return pixel[0] == UI_IMG_TRANSPARENT_INDEX;
}

// The pixel only has to stop counting as transparent for pixel_transparent; its colour is lost.
// The buffer must therefore be a scratch copy, not the image's own pixels.
void make_opaque(uint8_t* pixel, int32_t depth)
{
    if (depth >= 32) {
        pixel[3] = 255;
    } else if (depth >= 24) {
        std::memset(pixel, 0, 4);
    } else {
        pixel[0] = 0;
    }
}

// Only the frame's border shapes a Frame: an interior of transparent pixels
// would cut holes the window's content fills anyway.
int keep_border(uint8_t* pixels, int32_t width, int32_t height, int32_t depth, const ui_style_margins& m)
{
    const int32_t bpp = depth < 24 ? 1 : 4;
    // Margins that leave no interior give 0, and the caller then builds no region.
    if (width - m.left - m.right <= 0 || height - m.top - m.bottom <= 0)
        return 0;
    int found = 0;
    // Looks for one transparent pixel in the border and stops at the first. With all margins 0
    // there is no border, nothing is found and the frame stays unshaped.
    for (int32_t y = 0; y < height && !found; ++y) {
        const int border_row = y < m.top || y >= height - m.bottom;
        for (int32_t x = 0; x < width && !found; ++x) {
            if (!border_row && x >= m.left && x < width - m.right)
                continue;
            found = pixel_transparent(pixels + (static_cast<size_t>(y) * width + x) * bpp, depth);
        }
    }
    if (!found)
        return 0;
    // Fills the interior, so that later only the border's transparent pixels cut into the region.
    // With a width of 100 and side margins of 8, columns 8 to 91 are filled.
    for (int32_t y = m.top; y < height - m.bottom; ++y)
        for (int32_t x = m.left; x < width - m.right; ++x)
            make_opaque(pixels + (static_cast<size_t>(y) * width + x) * bpp, depth);
    return 1;
}

// A result of 0 with a null region means the part has a background image but needs no shape; -1
// means it has no usable image. A region that is returned belongs to the caller.
int sdf_shape_region(void* data, const int32_t* map, int32_t part, int32_t state, const ui_rect* rect,
                     ui_gfx_region* out)
{
    ui_style_part_record* r = style_record(data, map, part);
    if (r == nullptr)
        return -1;
    const db_handle image = pick_image(r->bg_image, state);
    int32_t flags = 0;
    if (!image_set(image) || !style_image_usable(image, &flags))
        return -1;
    *out = nullptr;
    // These kinds have no outline to trace: the visibility is the same all over the image.
    if ((flags & (UI_IMG_ALL_TRANSPARENT | UI_IMG_OPAQUE | UI_IMG_SINGLE_COLOR)) != 0)
        return 0;
    int32_t width = 0, height = 0, depth = 0;
    uint8_t* source = nullptr;
    if (_ui_img_db_get_geometry(image, &width, &height, &depth, nullptr, &source) != 0 || source == nullptr ||
        rect->width <= 0 || rect->height <= 0)
        return 0;
    // This must agree with the pixel width in keep_border and _ui_style_image_region, which walk
    // the same buffer.
    const int32_t bpp = depth < 24 ? 1 : 4;
    // The width is widened before multiplying so that the byte count is worked out in size_t: 200
    // by 100 at 4 bytes needs 80000.
    auto* buffer = static_cast<uint8_t*>(getmem(static_cast<size_t>(rect->width) * rect->height * bpp));
    if (buffer == nullptr)
        return 0;
    ui_style_margins fitted{};
    _ui_style_fit_margins(rect, &r->sizing, &fitted);
    const ui_rect margins = margins_rect(fitted);
    const ui_rect target = {0, 0, rect->width, rect->height};
    const ui_rect source_size = {0, 0, width, height};
    // The image is first brought to the window's size with the part's margins and tiling, because
    // the outline has to be that of the stretched image, not of the source.
    _ui_img_resample_rect(buffer, rect->width * bpp, &target, source, width * bpp, &source_size, &target,
                            &margins, r->tile_h, r->tile_v, bpp == 4 ? 2 : 0);
    int shaped = 1;
    if (part == STYLE_PART_FRAME || part == STYLE_PART_INACTIVE_FRAME) {
        ui_style_margins border = r->content;
        // Unset content margins are negative and would send keep_border outside the buffer.
        for (int32_t* m : {&border.left, &border.top, &border.right, &border.bottom})
            *m = *m < 0 ? 0 : *m;
        shaped = keep_border(buffer, rect->width, rect->height, depth, border);
    }
    if (shaped) {
        ui_image_draw_rec scratch{};
        // The scratch record stands for no database image; the region is built from its size,
        // depth and pixels alone. The buffer may be freed only after that call.
        scratch.ref = {DB_HANDLE_ERROR, REGION_IMAGE};
        scratch.width = rect->width;
        scratch.height = rect->height;
        scratch.depth = depth;
        scratch.pixels = buffer;
        _ui_style_platform_row()->image_region(&scratch, out);
    }
    freemem_and_null(&buffer);
    return 0;
}

int sdf_set_window_shape(void* window, void* data, const int32_t* map, int32_t part, int32_t state,
                         const ui_rect* rect)
{
    ui_style_part_record* r = style_record(data, map, part);
    if (r == nullptr)
        return -1;
    const db_handle image = pick_image(r->bg_image, state);
    if (!image_set(image)) {
        const int32_t color = pick_color(r->bg, state);
        if (!color_set(color))
            return -1;
        // A colour passes when both lowest bits of its top byte are set: 0x03FF0000 does,
        // 0x01FF0000 does not. An ordinary colour needs no shape, and the layer declines.
        if (color == UI_STYLE_NO_COLOR || (color & 0x03000000) == 0x03000000)
            return _ui_gfx_set_window_translucency(window, rect->width, rect->height) == 0 ? 0 : -1;
        return -1;
    }
    int32_t depth = 0;
    const int32_t flags = _ui_img_db_get_flags(image);
    _ui_img_db_get_geometry(image, nullptr, nullptr, &depth, nullptr, nullptr);
    // Translucency is tried first. If the system refuses it, the code goes on to cut a region from
    // the visible pixels.
    if (((flags & UI_IMG_ALL_TRANSPARENT) != 0 || depth >= 32) &&
        _ui_gfx_set_window_translucency(window, rect->width, rect->height) == 0)
        return 0;
    ui_gfx_region region = nullptr;
    if (sdf_shape_region(data, map, part, state, rect, &region) == 0) {
        const ui_size size = {rect->width, rect->height};
        // On success the region passes to the platform row; only a refusal leaves it to be deleted
        // here. A null region is handed over as well, so that a shape set earlier is replaced.
        if (_ui_style_platform_row()->set_window_shape(window, &size, region) != 0)
            _ui_gfx_region_delete(&region);
    }
    return 0;
}

// The operations share one convention: 0 means answered, with any output written, and -1 that this
// layer has nothing for the part.
const ui_style_methods s_sdf_methods = {
    .part_defined = sdf_part_defined,
    .part_opaque = sdf_part_opaque,
    .part_solid = sdf_part_solid,
    .sizing_margins = sdf_sizing_margins,
    .content_margins = sdf_content_margins,
    .image_margins = sdf_image_margins,
    .part_size = sdf_part_size,
    .image_size = sdf_image_size,
    .measure_text = sdf_measure_text,
    .part_font = sdf_part_font,
    .content_offset = sdf_content_offset,
    .text_color = sdf_text_color,
    .background_color = sdf_background_color,
    .part_image = sdf_part_image,
    .states_differ = sdf_states_differ,
    .transition_duration = sdf_transition_duration,
    .hit_test = sdf_hit_test,
    .shape_region = sdf_shape_region,
    .set_window_shape = sdf_set_window_shape,
    .draw_background = style_sdf_draw_background,
    .draw_image = style_sdf_draw_image,
    .draw_text = style_sdf_draw_text,
};

// ---- The Windows row of the style platform table ----------------------------------------------

int add_run(ui_rect** rects, int32_t x0, int32_t x1, int32_t y)
{
    const int32_t count = xar_count(rects);
    // Extends a rectangle that ends just above this row and has the same columns. Runs from 3 up
    // to 10 on rows 5, 6 and 7 become one rectangle at 3, 5 of size 7 by 3. Merging only saves
    // entries: a run that finds no partner becomes its own rectangle and covers the same pixels.
    for (int32_t i = count - 1; i >= 0; --i) {
        ui_rect& last = (*rects)[i];
        if (last.y + last.height < y)
            break;
        if (last.x == x0 && last.width == x1 - x0 && last.y + last.height == y) {
            ++last.height;
            return 0;
        }
    }
    const ui_rect run = {x0, y, x1 - x0, 1};
    return xar_alloc_or_append(rects, 1, sizeof run, 32, &run) != nullptr ? 0 : -1;
}

// Used on displays other than Windows. Its refusals make _ui_style_scheme_standard fail and leave
// windows without a region.
const ui_style_platform_row s_no_platform = {
    .image_region = [](const ui_image_draw_rec*, ui_gfx_region* out) {
        *out = nullptr;
        return -1;
    },
    .set_window_shape = [](void*, const ui_size*, ui_gfx_region) { return -1; },
    .create_theme_scheme = [](ui_style_layer*) { return -1; },
    .create_glass_scheme = [](ui_style_layer*) { return -1; },
};

const ui_style_platform_row s_windows_platform = {
    .image_region = _ui_style_image_region,
    .set_window_shape = _ui_style_set_window_shape,
    .create_theme_scheme = _ui_style_theme_scheme_create,
    .create_glass_scheme = _ui_style_glass_scheme_create,
};

} // namespace

// The table is local to this file; the drawing code reaches the queries through this pointer.
const ui_style_methods* style_sdf_methods()
{
    return &s_sdf_methods;
}

// Success means the image has a size and its system form could be created. On failure *flags is
// not written, so callers set it beforehand.
int style_image_usable(db_handle image, int32_t* flags)
{
    if (image == DB_HANDLE_ERROR)
        return 0;
    ui_image_draw_rec record = style_handle_record(image);
    if (_ui_img_ref_get_size(&record) != 0 || _ui_img_create_sysdep(&record) != 0)
        return 0;
    *flags = _ui_img_db_get_flags(image);
    return 1;
}


const ui_style_platform_row* _ui_style_platform_row()
{
    return _ui_get_display_kind() == UI_DISPLAY_WINDOWS ? &s_windows_platform : &s_no_platform;
}

// Returns 0 in every case; a null region tells the caller that no shape is needed or none could be
// built. A region that is returned belongs to the caller.
int _ui_style_image_region(const ui_image_draw_rec* image, ui_gfx_region* out)
{
    *out = nullptr;
    const int32_t width = image->width;
    const int32_t height = image->height;
    const int32_t depth = image->depth;
    const int32_t bpp = depth <= 8 ? 1 : 4;
    if (image->pixels == nullptr || width <= 0 || height <= 0)
        return 0;
    ui_rect* rects = nullptr;
    for (int32_t y = 0; y < height; ++y) {
        int32_t x = 0;
        while (x < width) {
            // Each pass skips transparent pixels, then collects visible ones. A row visible at 2
            // to 4 and at 7 gives the runs 2 up to 5 and 7 up to 8.
            while (x < width && pixel_transparent(image->pixels + (static_cast<size_t>(y) * width + x) * bpp, depth))
                ++x;
            const int32_t start = x;
            while (x < width && !pixel_transparent(image->pixels + (static_cast<size_t>(y) * width + x) * bpp, depth))
                ++x;
            // A row that ends in transparent pixels leaves an empty run, which is not added. If
            // the list cannot grow, it is dropped and the region stays null rather than covering
            // only some rows.
            if (x > start && add_run(&rects, start, x, y) != 0) {
                xar_free(&rects);
                return 0;
            }
        }
    }
    const int32_t count = xar_count(&rects);
    // One rectangle over the full image is the shape a window has anyway, so it is reported as no
    // region.
    const int whole = count == 1 && rects[0].x == 0 && rects[0].y == 0 && rects[0].width == width &&
                      rects[0].height == height;
    if (count > 0 && !whole) {
        ui_gfx_region region = _ui_gfx_region_create_rect(&rects[0]);
        for (int32_t i = 1; i < count && region != nullptr; ++i)
            _ui_gfx_region_combine_rect(&region, &rects[i], 3);
        *out = region;
    }
    xar_free(&rects);
    return 0;
}

int _ui_style_set_window_shape(void* window, const ui_size* size, ui_gfx_region region)
{
    _ui_gfx_set_window_translucency(window, 0, 0);
    auto* hwnd = static_cast<PlatHwnd>(window);
    const auto style = static_cast<uint32_t>(plat_get_window_long_ptr_w(hwnd, PLAT_GWL_STYLE));
    // The caption style is made of two bits, and a window with only one of them has no caption,
    // hence the comparison with the full mask. A captioned window gets an explicit rectangle in
    // place of a null region.
    if (region == nullptr && (style & PLAT_WS_CAPTION) == PLAT_WS_CAPTION) {
        ui_rect shape = {0, 0, size->width, size->height};
        // A maximized window's frame extends past the monitor's edges, so its shape is cut down to
        // the work area.
        if (plat_is_zoomed(hwnd)) {
            PlatRect frame = {0, 0, 0, 0};
            const auto ex_style = static_cast<uint32_t>(plat_get_window_long_ptr_w(hwnd, PLAT_GWL_EXSTYLE));
            // Adjusting an empty rectangle yields the frame's thickness, negative at left and top.
            // The top also includes the caption, so the height below uses twice the bottom: a
            // bottom of 8 adds 16.
            plat_adjust_window_rect_ex(&frame, style, 0, ex_style);
            PlatRect placed{};
            plat_get_window_rect(hwnd, &placed);
            const ui_rect window_rect = {placed.left, placed.top, size->width + (frame.right - frame.left),
                                         size->height + 2 * frame.bottom};
            ui_rect work{};
            if (_ui_monitor_of_component(DB_HANDLE_ERROR, &window_rect, nullptr, &work, nullptr, nullptr) >= 0) {
                const int32_t left = window_rect.x > work.x ? window_rect.x : work.x;
                const int32_t top = window_rect.y > work.y ? window_rect.y : work.y;
                const int32_t right = window_rect.x + window_rect.width < work.x + work.width
                                          ? window_rect.x + window_rect.width
                                          : work.x + work.width;
                const int32_t bottom = window_rect.y + window_rect.height < work.y + work.height
                                           ? window_rect.y + window_rect.height
                                           : work.y + work.height;
                // Window regions are measured from the window's own corner, so the screen position
                // is subtracted. A window placed at -8 with a work area from 0 gets a shape
                // starting at 8.
                shape = {left - placed.left, top - placed.top, right - left, bottom - top};
            }
        }
        region = _ui_gfx_region_create_rect(&shape);
    }
    // The region is given away here; the 0 returned keeps sdf_set_window_shape from deleting it.
    _uint_set_window_region(window, region, 1);
    return 0;
}
