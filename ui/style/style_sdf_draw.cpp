// The style-definition operation set, its drawing: backgrounds (a colour, or
// an image stretched by the part's sizing margins), glyphs placed by glyph
// margins, position and content offset, and text with an optional shadow.
#include "ui/database/queries/img_queries.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_trace.h"
#include "ui/style/internal/style_data.h"
#include "ui/style/internal/style_draw.h"
#include "ui/style/internal/style_sdf.h"
#include "ui/style/internal/style_slots.h"
#include "zarevud/rtlcore/xar.h"

namespace {

constexpr int32_t OPAQUE_DRAW = 0x10;
constexpr int32_t STRIKE_OUT = 0x4000;
constexpr int32_t UNDERLINE = 0x8000;
constexpr int32_t TEXT_STRIKE = 0x80;
constexpr int32_t TEXT_UNDERLINE = 0x40;
constexpr ui_hidden_name PLAYBACK_SWITCH = ui_hide_name("UI_STYLE_PLAYBACK_PLAIN_BACKGROUNDS");

// -1 unread, 1 backgrounds suppressed during playback, 0 off for good.
int32_t s_playback_plain = -1;

// When state 0 is unset as well, the unset value itself comes back, so callers compare the result
// with the same marker they passed in. The state indexes the array directly and must be in range.
template <typename Value>
Value pick(const Value* values, int32_t state, Value unset)
{
    return values[state] != unset ? values[state] : values[0];
}

// 1 when the background image is to be left out while a trail plays.
int playback_plain()
{
    // A call outside playback settles the answer at 0, and the switch is read only while the
    // answer is negative. It therefore counts only if the first background is drawn during a
    // playback.
    if (!_ui_krn_trail_is_playing()) {
        s_playback_plain = 0;
        return 0;
    }
    if (s_playback_plain < 0) {
        const char* value = _ui_getenv_hidden(PLAYBACK_SWITCH);
        s_playback_plain = value != nullptr && (value[0] == 'T' || value[0] == 't') ? 1 : 0;
    }
    return s_playback_plain;
}

// Packs the first pixel into a colour value, or gives -1 when the pixels cannot be had. At 32 bits
// the fourth byte is alpha and is replaced by 0x01: bytes 10 20 30 FF (hex) become 0x01302010. At
// 24 bits the fourth byte is kept as the top byte, and below that the pixel is a plain index.
int32_t single_color(db_handle image)
{
    int32_t depth = 0;
    uint8_t* pixels = nullptr;
    if (_ui_img_db_get_geometry(image, nullptr, nullptr, &depth, nullptr, &pixels) != 0 || pixels == nullptr)
        return -1;
    if (depth >= 32)
        return 0x01000000 | (pixels[2] << 16) | (pixels[1] << 8) | pixels[0];
    if (depth >= 24)
        return (pixels[3] << 24) | (pixels[2] << 16) | (pixels[1] << 8) | pixels[0];
    return pixels[0];
}

// The four sides travel in a rectangle's fields, so width and height hold the right and bottom
// margins, not extents.
ui_rect as_rect(const ui_style_margins& m)
{
    return {m.left, m.top, m.right, m.bottom};
}

void fill_color(ui_gfx* gfx, int32_t color, const ui_rect* rect, ui_gfx_region clip)
{
    const int32_t saved = _ui_gfx_get_native_fg_color(gfx);
    _ui_gfx_set_fg_color(gfx, color);
    // With a clip the region itself is filled and rect is not consulted.
    if (clip != nullptr)
        _ui_gfx_fill_region(gfx, 0, clip);
    else
        _ui_gfx_fill_rect(gfx, 0, rect->x, rect->y, rect->width, rect->height);
    _ui_gfx_set_native_fg_color(gfx, saved);
}

// Draws the record's image as a stencil in colour (the context's own when
// colour is no colour).
int draw_stencil(ui_gfx* gfx, ui_image_draw_rec* record, int32_t flags, int32_t color)
{
    // The context's foreground stays changed after this; draw_as_stencil saves it beforehand and
    // puts it back.
    if (style_is_color(color))
        _ui_gfx_set_fg_color(gfx, color);
    return _ui_img_draw(record, (flags & ~UI_STYLE_DRAW_EMBOSS) | UI_STYLE_DRAW_STENCIL);
}

// The arguments of one glyph draw. Backgrounds pass no name, the placing flag and their clip;
// style_sdf_draw_image passes the caller's name and flags and no region.
struct GlyphCall {
    ui_gfx* gfx;
    void* data;
    const int32_t* map;
    int32_t part;
    int32_t state;
    const char* name;
    int32_t flags;
    const ui_rect* rect;
    ui_gfx_region region;
};

// Asks this layer's own record first and turns to the general style lookup only when the part sets
// no text colour here.
int32_t text_color_of(const GlyphCall& c)
{
    int32_t color = -1;
    if (style_sdf_methods()->text_color(c.data, c.map, c.part, c.state, &color) == 0)
        return color;
    return style_get_text_color(0, c.part, c.state);
}

// The stencil look: shadow first, then the disabled look or the state's colour.
int draw_as_stencil(const GlyphCall& c, const ui_style_part_record* r, int32_t state, ui_image_draw_rec* record,
                    int disabled)
{
    const int32_t saved = _ui_gfx_get_native_fg_color(c.gfx);
    // Shadow and foreground are the state's own values here, without the fallback to state 0 that
    // pick gives.
    const int32_t shadow = r->shadow[state];
    if (style_is_color(shadow)) {
        ui_image_draw_rec moved = *record;
        moved.x += style_scale(1);
        moved.y += style_scale(1);
        draw_stencil(c.gfx, &moved, c.flags, shadow);
    }
    int result;
    if (disabled) {
        result = _ui_style_draw_disabled_image(record, c.flags & ~(UI_STYLE_DRAW_EMBOSS | UI_STYLE_DRAW_STENCIL),
                                               text_color_of(c));
    } else {
        // The shadow may have changed the foreground. Without this reset, a state that has no
        // colour would be drawn in the shadow's colour instead of the context's.
        _ui_gfx_set_native_fg_color(c.gfx, saved);
        result = draw_stencil(c.gfx, record, c.flags, r->fg[state]);
    }
    _ui_gfx_set_native_fg_color(c.gfx, saved);
    return result;
}

int centre_named(const GlyphCall& c, ui_image_draw_rec* record)
{
    *record = style_named_record(c.name);
    const int sized = (c.flags & UI_STYLE_DRAW_UNSCALED) != 0 ? _ui_img_ref_get_unscaled_size(record)
                                                              : _ui_img_ref_get_size(record);
    if (sized != 0)
        return -1;
    // An image larger than the rectangle gets a negative share and overhangs on both sides: 20
    // wide in a rectangle of 16 starts 2 to the left.
    record->x = c.rect->x + (c.rect->width - record->width) / 2;
    record->y = c.rect->y + (c.rect->height - record->height) / 2;
    record->context = c.gfx;
    return 0;
}

// Returns -1 whenever this layer has nothing special to do, which leaves the image to the caller.
// A named image is handled only for a disabled look with a colour or for a glow; the part's own
// glyph is sized, placed and then drawn as a stencil, with a glow or plainly.
int draw_glyph(const GlyphCall& c)
{
    ui_style_part_record* r = style_record(c.data, c.map, c.part);
    if (r == nullptr)
        return -1;
    const int disabled = _ui_style_state_is_disabled(c.part, c.state);
    ui_point offset = {0, 0};
    if ((c.flags & UI_STYLE_DRAW_PLACE_GLYPH) != 0 &&
        style_sdf_methods()->content_offset(c.data, c.map, c.part, c.state, &offset) != 0)
        offset = {0, 0};
    int32_t state = c.state;
    // Switching the state before the lookups makes the glyph, shadow, foreground and glow all come
    // from the disabled state.
    if (state == UI_STYLE_CHECKED_DISABLED && r->glyph[state] == DB_HANDLE_ERROR)
        state = UI_STYLE_DISABLED;
    const db_handle glyph = pick<db_handle>(r->glyph, state, DB_HANDLE_ERROR);
    if (c.name != nullptr || glyph == DB_HANDLE_ERROR) {
        ui_image_draw_rec record{};
        if (disabled) {
            if ((c.flags & UI_STYLE_DRAW_NO_DISABLED) != 0 || !style_is_color(r->fg[state]) || c.name == nullptr ||
                centre_named(c, &record) != 0)
                return -1;
            return draw_as_stencil(c, r, state, &record, disabled);
        }
        const int32_t glow = pick<int32_t>(r->glow, state, UI_STYLE_NO_COLOR);
        if (glow == UI_STYLE_NO_COLOR || c.name == nullptr || centre_named(c, &record) != 0)
            return -1;
        return _ui_style_draw_glow_image(&record, c.flags, glow);
    }
    db_handle image = glyph;
    // A glyph handle can stand for another style part. That part's image for this state replaces
    // it; if there is none, the handle is used as it is.
    const int32_t image_part = _ui_img_style_part(image);
    if (image_part >= 0) {
        const db_handle replaced = _ui_style_get_image(0, image_part, state);
        if (replaced != DB_HANDLE_ERROR)
            image = replaced;
    }
    ui_image_draw_rec record = style_handle_record(image);
    if (_ui_img_ref_get_size(&record) != 0)
        return -1;
    record.context = c.gfx;
    if ((c.flags & UI_STYLE_DRAW_PLACE_GLYPH) != 0) {
        ui_rect space = *c.rect;
        const ui_style_margins& m = r->glyph_margins;
        // The left margin alone tells whether glyph margins are set. Each axis is judged
        // separately: with margins of 3 and 3 in a width of 20, a glyph 13 wide is placed within
        // the inner 14, while one 16 wide gets the full 20.
        if (m.left >= 0) {
            const ui_rect inner = {c.rect->x + m.left, c.rect->y + m.top, c.rect->width - m.left - m.right,
                                   c.rect->height - m.top - m.bottom};
            if (record.width <= inner.width) {
                space.x = inner.x;
                space.width = inner.width;
            }
            if (record.height <= inner.height) {
                space.y = inner.y;
                space.height = inner.height;
            }
        }
        // Positions run row by row from 1 at the top left to 9 at the bottom right; anything else
        // is centred as 5. Position 6 gives column 2 and row 1, so a glyph of 10 in a space of 20
        // moves 10 right and 5 down.
        const int32_t position = r->glyph_position >= 1 && r->glyph_position <= 9 ? r->glyph_position : 5;
        record.x = space.x + (space.width - record.width) * ((position - 1) % 3) / 2;
        record.y = space.y + ((position - 1) / 3) * (space.height - record.height) / 2;
        record.x += offset.x > 0 ? offset.x : 0;
        record.y += offset.y > 0 ? offset.y : 0;
    } else {
        record.x = c.rect->x + (c.rect->width - record.width) / 2;
        record.y = c.rect->y + (c.rect->height - record.height) / 2;
    }
    int32_t depth = 0;
    _ui_img_db_get_geometry(record.ref.image, nullptr, nullptr, &depth, nullptr, nullptr);
    // A one-bit glyph serves as a mask and takes its colour from the record, so this test comes
    // before the glow.
    if (depth == 1)
        return draw_as_stencil(c, r, state, &record, disabled);
    const int32_t glow = pick<int32_t>(r->glow, state, UI_STYLE_NO_COLOR);
    if (glow != UI_STYLE_NO_COLOR)
        return _ui_style_draw_glow_image(&record, c.flags, glow);
    const ui_rect at = {record.x, record.y, record.width, record.height};
    return _ui_image_draw_stretched(record.ref.image, c.gfx, c.flags & ~(UI_STYLE_DRAW_EMBOSS | UI_STYLE_DRAW_PLACE_GLYPH),
                                    &at, c.region, nullptr, 0, 0);
}

} // namespace

// Returns 0 when the part has a background here, even one that paints nothing, or a glyph that can
// be sized. The variable answered keeps "nothing to paint" apart from "not defined", which is -1.
int style_sdf_draw_background(ui_gfx* gfx, void* data, const int32_t* map, int32_t part, int32_t state, int32_t mode,
                              const ui_rect* rect, ui_gfx_region clip)
{
    ui_style_part_record* r = style_record(data, map, part);
    if (r == nullptr)
        return -1;
    int32_t bg_state = state;
    int32_t glyph_state = state;
    // The two halves fall back differently: the glyph comes from the disabled state, the
    // background from the checked one, and that only if the state has neither image nor colour of
    // its own.
    if (state == UI_STYLE_CHECKED_DISABLED) {
        glyph_state = UI_STYLE_DISABLED;
        if (r->bg_image[state] == DB_HANDLE_ERROR && r->bg[state] == UI_STYLE_UNSET)
            bg_state = UI_STYLE_CHECKED;
    }
    int answered = 0;
    int32_t color = -1;
    int fill = 1;
    const db_handle image = pick<db_handle>(r->bg_image, bg_state, DB_HANDLE_ERROR);
    if (image == DB_HANDLE_ERROR) {
        color = pick<int32_t>(r->bg, bg_state, UI_STYLE_UNSET);
    } else {
        int32_t flags = 0;
        // An image that cannot be used leaves the background unanswered; the part's background
        // colour does not step in.
        if (!style_image_usable(image, &flags)) {
            color = -1;
        } else if ((flags & UI_IMG_ALL_TRANSPARENT) != 0) {
            answered = 1;
            fill = 0;
        } else if ((flags & UI_IMG_SINGLE_COLOR) != 0) {
            color = single_color(image);
        } else {
            fill = 0;
            answered = 1;
            int32_t width = 0, height = 0;
            _ui_img_db_get_geometry(image, &width, &height, nullptr, nullptr, nullptr);
            if (!playback_plain()) {
                ui_style_margins margins = r->sizing;
                // With display scaling above 256/256 or on a touch display, a frame is stretched
                // by its content margins less one instead of its sizing margins: a content margin
                // of 7 gives 6.
                if ((part == STYLE_PART_FRAME || part == STYLE_PART_INACTIVE_FRAME) &&
                    (style_scale(256) > 256 || style_touch_display())) {
                    margins = {r->content.left - 1, r->content.top - 1, r->content.right - 1,
                               r->content.bottom - 1};
                }
                ui_style_margins fitted{};
                _ui_style_fit_margins(rect, &margins, &fitted);
                const ui_rect stretch = as_rect(fitted);
                // A single pixel has no border to keep, so it is stretched without margins.
                const int one_pixel = width == 1 && height == 1;
                _ui_image_draw_stretched(image, gfx, mode == 1 ? OPAQUE_DRAW : 0, rect, clip,
                                         one_pixel ? nullptr : &stretch, r->tile_h, r->tile_v);
            }
        }
    }
    if (fill && color != -1) {
        answered = 1;
        // A background of no colour, or an empty rectangle, paints nothing but still counts as
        // answered.
        if (color != UI_STYLE_NO_COLOR && rect->width > 0 && rect->height > 0)
            fill_color(gfx, color, rect, clip);
    }
    const db_handle glyph = pick<db_handle>(r->glyph, glyph_state, DB_HANDLE_ERROR);
    if (glyph == DB_HANDLE_ERROR)
        return answered ? 0 : -1;
    ui_image_draw_rec probe = style_handle_record(glyph);
    if (_ui_img_ref_get_size(&probe) != 0)
        return answered ? 0 : -1;
    // The unmapped state is passed because draw_glyph does its own mapping of checked-disabled.
    const GlyphCall call = {gfx, data, map, part, state, nullptr, UI_STYLE_DRAW_PLACE_GLYPH, rect, clip};
    draw_glyph(call);
    return 0;
}

int style_sdf_draw_image(ui_gfx* gfx, void* data, const int32_t* map, int32_t part, int32_t state,
                         const char* image, int32_t flags, const ui_rect* rect)
{
    const GlyphCall call = {gfx, data, map, part, state, image, flags, rect, nullptr};
    return draw_glyph(call);
}

int style_sdf_draw_text(ui_gfx* gfx, void* data, const int32_t* map, int32_t part, int32_t state, ui_font font,
                        const char16_t* text, int32_t flags, const ui_rect* rect)
{
    ui_style_part_record* r = style_record(data, map, part);
    if (r == nullptr)
        return -1;
    if (state == UI_STYLE_CHECKED_DISABLED && r->fg[state] == UI_STYLE_UNSET)
        state = UI_STYLE_DISABLED;
    const auto* cache = static_cast<const ui_style_font_cache_entry*>(r->font_cache);
    // The font's style flags come from the cache that sdf_part_font fills. Until the part's font
    // has been asked for, no strike-out or underline is added.
    const int32_t style_flags = xar_count(&r->font_cache) > 0 ? cache[0].style_flags : 0;
    int32_t text_flags = flags;
    if ((style_flags & STRIKE_OUT) != 0)
        text_flags |= TEXT_STRIKE;
    if ((style_flags & UNDERLINE) != 0)
        text_flags |= TEXT_UNDERLINE;
    const int32_t color = pick<int32_t>(r->fg, state, UI_STYLE_UNSET);
    // Declines when the layer would add nothing: no colour it may use and no font style. The
    // shadow alone does not keep the part.
    if (((flags & UI_STYLE_DRAW_NO_DISABLED) != 0 || color == UI_STYLE_UNSET) && style_flags == 0)
        return -1;
    const int own_color = (flags & UI_STYLE_DRAW_NO_DISABLED) == 0 && style_is_color(color);
    const int32_t saved = _ui_gfx_get_native_fg_color(gfx);
    const int32_t shadow = pick<int32_t>(r->shadow, state, UI_STYLE_UNSET);
    if (style_is_color(shadow)) {
        _ui_gfx_set_fg_color(gfx, shadow);
        const ui_rect moved = {rect->x + style_scale(1), rect->y + style_scale(1), rect->width, rect->height};
        style_text_draw(gfx, font, text, text_flags, &moved);
    }
    // Either branch replaces the shadow's colour before the text itself is drawn over it.
    if (own_color)
        _ui_gfx_set_fg_color(gfx, color);
    else
        _ui_gfx_set_native_fg_color(gfx, saved);
    const int result = style_text_draw(gfx, font, text, text_flags, rect);
    _ui_gfx_set_native_fg_color(gfx, saved);
    return result;
}
