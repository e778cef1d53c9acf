// The Glass layer: lets the desktop window manager draw the frame, title
// and caption area of the toolkit's dialogs as glass. It answers only for
// the glass parts (the layout body, popup help, titles, caption buttons and
// frames), in the Normal state where a state matters, and leaves every
// other question to the base style. Title text is drawn composited with a
// glow through the part map's title bar rows.
#include <algorithm>
#include <initializer_list>

#include "platform/display/plat_font.h"
#include "platform/display/plat_screen.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/graphics/gfx_color.h"
#include "ui/graphics/gfx_text.h"
#include "ui/style/internal/style_draw.h"
#include "ui/style/internal/style_theme_rules.h"

namespace {

constexpr int32_t kLayoutBody = 94;
constexpr int32_t kPopupHelp = 194;
constexpr int32_t kColorInfoText = 23;
constexpr int32_t kColorInfoBackground = 24;
constexpr int32_t kBasicColor15 = 15;
constexpr uint32_t kTextComposited = 0x2000;
constexpr uint32_t kTextGlow = 0x800;
constexpr uint32_t kTextColor = 0x1;
constexpr int32_t kGlowSize = 15;

// The second range is the first plus 17; caption_button_index relies on that distance.
bool caption_button(int32_t part)
{
    return (part >= 202 && part <= 206) || (part >= 219 && part <= 223);
}

bool title(int32_t part)
{
    return theme_among(part, 200, 201, 212, 213, 217, 218, 229, 230);
}

bool frame(int32_t part)
{
    return theme_among(part, 214, 216, 231, 233);
}

// Methods that test this return -1 for a part outside it, which the layer chain takes as not
// answered. A new glass part has to be added here as well as in the methods that list parts
// themselves.
bool glass_part(int32_t part)
{
    return part == kLayoutBody || part == kPopupHelp || title(part) || caption_button(part) || frame(part);
}

int32_t system_color(int32_t index)
{
    // Bit 24 marks the value as direct RGB instead of a colour index, so a system colour of
    // 0x00FFFFE1 becomes 0x01FFFFE1; the top byte is masked off first to keep the mark
    // unambiguous.
    return static_cast<int32_t>((plat_get_sys_color(index) & 0x00FFFFFFu) | 0x01000000u);
}

// A yes-or-no answer for every glass part.
int answer(int32_t part, int32_t* out, int32_t value)
{
    if (!glass_part(part))
        return -1;
    *out = value;
    return 0;
}

int glass_part_defined(void*, const int32_t*, int32_t part, int32_t state)
{
    // Only state 0 counts as defined, so a query for another state is passed on, while methods
    // such as glass_background_color answer whatever the state.
    return glass_part(part) && state == 0 ? 0 : -1;
}

int part_opaque(void*, const int32_t*, int32_t part, int32_t, int32_t* out)
{
    return answer(part, out, 1);
}

int glass_part_solid(void*, const int32_t*, int32_t part, int32_t, int32_t* out)
{
    return answer(part, out, part == kPopupHelp ? 0 : 1);
}

int glass_sizing_margins(void*, const int32_t*, int32_t part, ui_style_margins* out)
{
    if (!glass_part(part))
        return -1;
    *out = {0, 0, 0, 0};
    return 0;
}

// Parts 214, 215, 231 and 232 reserve the window frame's thickness on all four sides, while 216
// and 233 take only its top value.
int content_margins(void*, const int32_t*, int32_t part, ui_style_margins* out)
{
    if (part == kPopupHelp || title(part)) {
        *out = {1, 1, 1, 1};
    } else if (caption_button(part)) {
        *out = {0, 0, 0, 0};
    } else if (theme_among(part, 214, 215, 231, 232)) {
        *out = theme_frame_thickness();
    } else if (part == 216 || part == 233) {
        *out = {0, theme_frame_thickness().top, 0, 0};
    } else {
        return -1;
    }
    return 0;
}

int32_t caption_button_index(int32_t part)
{
    // Parts of the second range are brought back by 17, so 222 becomes 205 and gives 5. The
    // results index the title bar elements measured by _ui_style_caption_button_size; 206 and 223
    // fall to the default, 4, the help button.
    switch (part >= 219 ? part - 17 : part) {
    case 202: return 2;
    case 203:
    case 204: return 3;
    case 205: return 5;
    default: return 4;
    }
}

int glass_part_size(void*, const int32_t*, int32_t part, ui_size* out)
{
    if (theme_among(part, kPopupHelp, 200, 201, 214, 216, 217, 218, 231, 233)) {
        *out = {0, 0};
    } else if (caption_button(part)) {
        // The result of the size query can be ignored because it writes 0 when nothing could be
        // measured. Only the width is used; the height of a caption button is given as 1.
        int32_t width = 0;
        int32_t height = 0;
        (void)_ui_style_caption_button_size(caption_button_index(part), &width, &height);
        *out = {width, 1};
    } else if (theme_among(part, 212, 213, 229, 230)) {
        *out = {0, plat_get_system_metrics(PLAT_SM_CYCAPTION)};
    } else {
        return -1;
    }
    return 0;
}

// The layer's font of a part: the status font for popup help, the caption
// font for titles (the system's non-client metrics).
int glass_part_font(void*, const int32_t*, int32_t part, ui_font* font)
{
    if (part != kPopupHelp && !title(part))
        return -1;
    PlatNonClientMetricsW metrics{};
    metrics.size = sizeof metrics;
    if (plat_system_parameters_info_w(PLAT_SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) == 0)
        return -1;
    const ui_font made = theme_adopt_font(part == kPopupHelp ? metrics.status_font : metrics.caption_font);
    if (made == UI_FONT_NONE)
        return -1;
    *font = made;
    return 0;
}

// The layer's font, or the caller's when the layer has none.
ui_font layer_font(int32_t part, ui_font caller)
{
    // Any failure, be it a part without a font or a metrics query that did not work, falls back to
    // the caller's font, so drawing and measuring go on.
    ui_font font = UI_FONT_NONE;
    return glass_part_font(nullptr, nullptr, part, &font) == 0 ? font : caller;
}

// The title bar row a title's text is drawn and measured on, with its open
// theme and drawn part; -1 when the row cannot be used.
int title_row(int32_t part, int32_t state, UintHtheme* theme, int32_t* drawn, int32_t* state_id)
{
    const int32_t text_part = theme_text_part(part);
    const ui_theme_part_row* row = theme_row(text_part);
    if (row == nullptr || row->theme_class == nullptr)
        return -1;
    *drawn = theme_text_drawn_part(*row);
    *theme = *drawn != 0 ? theme_open(text_part) : nullptr;
    // A drawn part of 0 opens no theme, so it ends here like a theme that could not be opened. The
    // output values may already be changed by then and count only when 0 is returned.
    if (*theme == nullptr)
        return -1;
    *state_id = theme_state(*row, state);
    if (*state_id == 0 && row->theme_part < 0)
        *state_id = theme_glyph_state(*row, state);
    return 0;
}

int glass_measure_text(void*, const int32_t*, int32_t part, ui_font font, const char16_t* text, int32_t length,
                 int32_t flags, ui_size* out)
{
    if (text == nullptr)
        return -1;
    if (part == kPopupHelp)
        return _ui_text_measure(text, length, flags, layer_font(part, font), out);
    UintHtheme theme = nullptr;
    int32_t drawn = 0;
    int32_t state_id = 0;
    // Uses title_row and layer_font as draw_title_text does, so that the measured size matches the
    // text that gets drawn; the row is taken in state 0.
    if (!title(part) || title_row(part, 0, &theme, &drawn, &state_id) != 0)
        return -1;
    return theme_text_extent(theme_text_part(part), theme, drawn, layer_font(part, font), text, length, flags, out);
}

int glass_content_offset(void*, const int32_t*, int32_t part, int32_t, ui_point* out)
{
    if (!glass_part(part))
        return -1;
    *out = {0, 0};
    return 0;
}

int text_color(void*, const int32_t*, int32_t part, int32_t, int32_t* out)
{
    // Version 0x600 is Windows Vista. There parts 201, 213, 218 and 230 use kBasicColor15, a
    // colour index rather than direct RGB; elsewhere they follow the system caption colours like
    // the other title parts. The layout body gets no answer.
    const bool vista = _uint_get_os_version() == 0x600;
    if (part == kPopupHelp)
        *out = system_color(kColorInfoText);
    else if (theme_among(part, 200, 202, 203, 204, 205, 206, 212, 214, 216))
        *out = system_color(PLAT_COLOR_CAPTIONTEXT);
    else if (part == 201 || part == 213)
        *out = vista ? kBasicColor15 : system_color(PLAT_COLOR_CAPTIONTEXT);
    else if (theme_among(part, 217, 219, 220, 221, 222, 223, 229, 231, 233))
        *out = system_color(PLAT_COLOR_INACTIVECAPTIONTEXT);
    else if (part == 218 || part == 230)
        *out = vista ? kBasicColor15 : system_color(PLAT_COLOR_INACTIVECAPTIONTEXT);
    else
        return -1;
    return 0;
}

int glass_background_color(void*, const int32_t*, int32_t part, int32_t, int32_t* out)
{
    // UI_STYLE_NO_COLOR is an answer, not a refusal: it comes with the result 0 and so keeps the
    // base style from supplying a colour behind the glass.
    return answer(part, out, part == kPopupHelp ? system_color(kColorInfoBackground) : UI_STYLE_NO_COLOR);
}

int glass_part_image(void*, const int32_t*, int32_t part, int32_t, int32_t* out)
{
    // Reports the error handle as a successful answer, so the search ends with no image instead of
    // going on.
    return answer(part, out, static_cast<int32_t>(DB_HANDLE_ERROR));
}

int glass_states_differ(void*, const int32_t*, int32_t part, int32_t, int32_t, int32_t, int32_t* out)
{
    return answer(part, out, 1);
}

int glass_transition_duration(void*, const int32_t*, int32_t part, int32_t, int32_t, int32_t, int32_t* out)
{
    return answer(part, out, 0);
}

int glass_hit_test(void*, const int32_t*, int32_t part, int32_t, const ui_rect* rect, const ui_point* point, int32_t* out)
{
    if (part == 214 || part == 231) {
        ui_style_margins m{};
        (void)content_margins(nullptr, nullptr, part, &m);
        // The inside is half open: with a rectangle at 0, width 100 and margins of 8 on both
        // sides, x counts as inner from 8 to 91. The margins are those content_margins reports, so
        // the hit areas follow the content area.
        const bool inner = point->x >= rect->x + m.left && point->x < rect->x + rect->width - m.right &&
                           point->y >= rect->y + m.top && point->y < rect->y + rect->height - m.bottom;
        *out = inner ? 0 : 1;
        return 0;
    }
    if (part == 216 || part == 233)
        return answer(part, out, 0);
    return answer(part, out, 1);
}

int shape_region(void*, const int32_t*, int32_t part, int32_t, const ui_rect*, ui_gfx_region* out)
{
    if (!glass_part(part))
        return -1;
    *out = nullptr;
    return 0;
}

int glass_set_window_shape(void* window, void*, const int32_t*, int32_t part, int32_t, const ui_rect* rect)
{
    auto* native = static_cast<PlatHwnd>(window);
    if (frame(part)) {
        // The rectangle is not a position here: its fields carry frame widths, x for left, width
        // for right, y for top and height for bottom, reordered to the left, right, top, bottom
        // layout of the margins structure. A frame part therefore needs a rectangle; the other
        // parts do not read it.
        const UintMargins margins = {rect->x, rect->width, rect->y, rect->height};
        (void)_uint_DwmExtendFrameIntoClientArea(native, &margins);
        (void)_ui_gfx_set_window_translucency(window, 0, 0);
        (void)_uint_set_window_region(window, nullptr, 1);
        return 0;
    }
    if (part == kPopupHelp) {
        (void)_uint_set_window_region(window, nullptr, 1);
        return 0;
    }
    return glass_part(part) ? 0 : -1;
}

int draw_popup_background(ui_gfx* gfx, const ui_rect* rect)
{
    const int32_t saved = _ui_gfx_get_native_fg_color(gfx);
    ui_gfx_brush fill = _ui_gfx_brush_create(gfx, system_color(kColorInfoBackground), 0);
    (void)_ui_gfx_fill_rect(gfx, fill, rect->x, rect->y, rect->width, rect->height);
    (void)_ui_gfx_brush_delete(&fill);
    (void)_ui_gfx_set_fg_color(gfx, system_color(kColorInfoText));
    (void)_ui_gfx_draw_rects(gfx, 0, rect, 1);
    (void)_ui_gfx_set_native_fg_color(gfx, saved);
    return 0;
}

int draw_background(ui_gfx* gfx, void*, const int32_t*, int32_t part, int32_t, int32_t, const ui_rect* rect,
                    ui_gfx_region region)
{
    if (!glass_part(part) || gfx == nullptr || rect == nullptr)
        return -1;
    if (part == kPopupHelp)
        return draw_popup_background(gfx, rect);
    // Glass depends on per-pixel alpha, so a context drawing into a bitmap is raised to 32 bits
    // first.
    if (gfx->bitmap != nullptr && gfx->depth < 32)
        (void)_ui_gfx_set_depth(gfx, 32);
    // The fill below goes straight to the native device with a region of its own, so the context's
    // clip and the caller's region are both combined into it here.
    ui_gfx_region area = _ui_gfx_region_create_rect(rect);
    if (gfx->clip != nullptr)
        (void)_ui_gfx_region_combine(&area, area, gfx->clip, UI_GFX_RGN_AND);
    if (region != nullptr)
        (void)_ui_gfx_region_combine(&area, area, region, UI_GFX_RGN_AND);
    ui_rect box{};
    // A GDI black fill writes zero into all four bytes of a 32-bit pixel, and the window manager
    // shows zero alpha as glass. An empty area paints nothing and still counts as handled.
    if (area != nullptr && _ui_gfx_region_get_box(area, &box) == 0 && box.width > 0 && box.height > 0)
        (void)plat_fill_rgn(static_cast<PlatHdc>(gfx->native), static_cast<PlatHrgn>(area),
                            static_cast<PlatHbrush>(plat_get_stock_object(PLAT_BLACK_BRUSH)));
    (void)_ui_gfx_region_delete(&area);
    return 0;
}

// A title's text composited off screen with a glow and blended onto the
// context (at half opacity for inactive title bars).
int draw_title_text(ui_gfx* gfx, int32_t part, int32_t state, ui_font font, const char16_t* text, int32_t flags,
                    const ui_rect* rect)
{
    UintHtheme theme = nullptr;
    int32_t drawn = 0;
    int32_t state_id = 0;
    if (title_row(part, state, &theme, &drawn, &state_id) != 0 ||
        (!_uint_IsThemePartDefined(theme, drawn, 0) && !_uint_IsThemePartDefined(theme, drawn, state_id)))
        return -1;
    const int32_t bar = theme_text_part(part);
    ui_gfx scratch{};
    // The depth is changed on a copy, so the off-screen context gets 32 bits for the alpha channel
    // and the caller's context stays as it is.
    ui_gfx copy = *gfx;
    copy.depth = 32;
    if (_ui_gfx_open_offscreen(&copy, rect->width, rect->height, &scratch) != 0)
        return -1;
    const PlatHdc dc = static_cast<PlatHdc>(scratch.native);
    // Black clears colour and alpha, so that pixels without text stay transparent in the blend.
    const PlatRect whole = {0, 0, rect->width, rect->height};
    (void)plat_fill_rect(dc, &whole, static_cast<PlatHbrush>(plat_get_stock_object(PLAT_BLACK_BRUSH)));
    const ui_font used = layer_font(part, font);
    void* native = used != UI_FONT_NONE ? _ui_font_get_native(used) : nullptr;
    PlatHgdiobj previous = native != nullptr ? plat_select_object(dc, static_cast<PlatHgdiobj>(native)) : nullptr;

    int32_t count = 0;
    const char16_t* prepared = theme_text_prepared(text, UI_TEXT_TO_END, (flags & ~UI_TEXT_MNEMONIC) | 0x200, &count);
    UintThemeTextOptions options{};
    options.size = sizeof options;
    options.flags = kTextComposited;
    // For bars 213 and 230 on Vista the layer sets the text colour itself and asks for no glow; in
    // all other cases the colour is left to the theme and a glow of kGlowSize is drawn.
    if ((bar == 213 || bar == 230) && _uint_get_os_version() == 0x600) {
        options.flags |= kTextColor;
        options.text_color = static_cast<PlatColorRef>(_ui_color_to_native(_ui_style_get_text_color(0, part, state)));
    } else {
        options.flags |= kTextGlow;
        options.glow_size = kGlowSize;
    }
    // Without the mnemonic flag an ampersand is drawn as it is; with it the marked letter is
    // underlined unless hiding is asked for.
    const uint32_t format = (flags & UI_TEXT_MNEMONIC) != 0
                                ? ((flags & UI_TEXT_HIDE_MNEMONIC) != 0 ? PLAT_DT_HIDEPREFIX : 0u)
                                : PLAT_DT_NOPREFIX;
    PlatRect place = whole;
    const bool drew = prepared != nullptr && _uint_DrawThemeText(theme, dc, drawn, state_id, prepared, count, format,
                                                                 0, &place, &options) == UINT_S_OK;
    if (drew) {
        // Underline and strike are painted as one-pixel bars in the device's text colour, the
        // underline at the ascent plus 1 and the strike at half the height, so a 20-high rectangle
        // gets it on row 10.
        const PlatHbrush brush = plat_create_solid_brush(plat_get_text_color(dc));
        if ((flags & UI_TEXT_UNDERLINE) != 0) {
            const int32_t y = _ui_font_get_ascent(used) + 1;
            const PlatRect line = {0, y, rect->width, y + 1};
            (void)plat_fill_rect(dc, &line, brush);
        }
        if ((flags & UI_TEXT_STRIKE) != 0) {
            const PlatRect line = {0, rect->height / 2, rect->width, rect->height / 2 + 1};
            (void)plat_fill_rect(dc, &line, brush);
        }
        (void)plat_delete_object(brush);
        const int32_t alpha = bar == 229 || bar == 230 ? 128 : 255;
        (void)_ui_gfx_alpha_blend(gfx, rect->x, rect->y, rect->width, rect->height, &scratch, 0, 0, rect->width,
                                  rect->height, alpha, 0);
    }
    if (previous != nullptr)
        (void)plat_select_object(dc, previous);
    (void)_ui_gfx_close_memory(&scratch);
    // Nothing has been blended when the text call failed, so -1 lets another layer draw onto an
    // untouched context.
    return drew ? 0 : -1;
}

int draw_text(ui_gfx* gfx, void*, const int32_t*, int32_t part, int32_t state, ui_font font, const char16_t* text,
              int32_t flags, const ui_rect* rect)
{
    if (gfx == nullptr || text == nullptr || rect == nullptr)
        return -1;
    if (part == kPopupHelp) {
        const int32_t saved = _ui_gfx_get_native_fg_color(gfx);
        (void)_ui_gfx_set_fg_color(gfx, system_color(kColorInfoText));
        const int result = style_text_draw(gfx, layer_font(part, font), text, flags, rect);
        (void)_ui_gfx_set_native_fg_color(gfx, saved);
        return result;
    }
    if (title(part))
        return draw_title_text(gfx, part, state, font, text, flags, rect);
    // Caption buttons and frames have no text here: 0 ends the search without drawing, so the base
    // style adds none. The layout body is passed on.
    return caption_button(part) || frame(part) ? 0 : -1;
}

// The template arguments fix the signature, so one body fills any table slot the layer leaves to
// the base style.
template <typename... Args>
int not_handled(Args...)
{
    return -1;
}

} // namespace

// The slots are called through the layer chain with the layer's data and map, which the methods
// here do not use. -1 moves on to the next layer; any other value ends the search.
const ui_style_methods ui_style_glass_methods = {
    .part_defined = glass_part_defined,
    .part_opaque = part_opaque,
    .part_solid = glass_part_solid,
    .sizing_margins = glass_sizing_margins,
    .content_margins = content_margins,
    .image_margins = not_handled<void*, const int32_t*, int32_t, ui_style_margins*>,
    .part_size = glass_part_size,
    .image_size = not_handled<void*, const int32_t*, int32_t, const char*, int32_t, ui_size*>,
    .measure_text = glass_measure_text,
    .part_font = glass_part_font,
    .content_offset = glass_content_offset,
    .text_color = text_color,
    .background_color = glass_background_color,
    .part_image = glass_part_image,
    .states_differ = glass_states_differ,
    .transition_duration = glass_transition_duration,
    .hit_test = glass_hit_test,
    .shape_region = shape_region,
    .set_window_shape = glass_set_window_shape,
    .draw_background = draw_background,
    .draw_image = not_handled<ui_gfx*, void*, const int32_t*, int32_t, int32_t, const char*, int32_t, const ui_rect*>,
    .draw_text = draw_text,
};
