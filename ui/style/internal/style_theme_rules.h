// The rules every Standard and Glass operation applies to a row of the
// visual-styles part map before it calls the library: the row of a part,
// its text part, library state ids, lazy opening of the class's theme
// data, the usable-row test, and the class window's device context that
// metric queries measure on.
#pragma once

#include <cstdint>

#include "platform/display/plat_font.h"
#include "platform/display/plat_gdi.h"
#include "ui/graphics/gfx_font.h"
#include "ui/style/style_theme.h"
#include "ui/style/style_theme_windows.h"

// Theme properties that give a part's chunk and space sizes.
inline constexpr int32_t THEME_PROPERTY_CHUNK_SIZE = 2411;
inline constexpr int32_t THEME_PROPERTY_SPACE_SIZE = 2412;
// Theme properties of a part's font and its sizing margins.
inline constexpr int32_t THEME_PROPERTY_FONT = 210;
inline constexpr int32_t THEME_PROPERTY_SIZING_MARGINS = 3601;

// The map's row of a part; null outside the part ids.
[[nodiscard]] ui_theme_part_row* theme_row(int32_t part);
// The part whose row gives font, colour and text drawing.
[[nodiscard]] int32_t theme_text_part(int32_t part);
// The library state of the row's part (glyph part) for the state index, or
// that of index 0 when the index has none.
[[nodiscard]] int32_t theme_state(const ui_theme_part_row& row, int32_t state);
[[nodiscard]] int32_t theme_glyph_state(const ui_theme_part_row& row, int32_t state);
// The open theme data of the part's class (opened on first use); null when
// the row has no class or the class cannot be opened.
[[nodiscard]] UintHtheme theme_open(int32_t part);
// The usable-row test for the part in the library state: the open theme
// data, or null when the operation must leave the part to the next layer.
[[nodiscard]] UintHtheme theme_usable(int32_t part, int32_t state_id);
// A part's row as the part, opacity, hit-test, region and drawing
// operations see it: the checked look applied, the library state of the
// state index and the usable row's theme data.
struct ThemeTarget {
    int32_t part;
    const ui_theme_part_row* row;
    int32_t state_id;
    UintHtheme theme;
};
// false when the part must be left to the next layer.
[[nodiscard]] bool theme_target(int32_t part, int32_t state, ThemeTarget* out);
// The library's sizing margins of a part in a state ({} when unreadable).
[[nodiscard]] UintMargins theme_sizing_margins(UintHtheme theme, PlatHdc dc, int32_t part, int32_t state);
// 1 from Windows 6.0 on.
[[nodiscard]] bool theme_newer_system();

inline bool theme_between(int32_t part, int32_t first, int32_t last)
{
    return part >= first && part <= last;
}

template <typename... Parts>
bool theme_among(int32_t part, Parts... parts)
{
    return ((part == parts) || ...);
}

// The part drawn for text and measured: the row's part, or its glyph part
// when the part is negative (0: none).
[[nodiscard]] int32_t theme_text_drawn_part(const ui_theme_part_row& row);
// The glyph part's true size in its state; {0, 0} when unknown.
[[nodiscard]] PlatSize theme_true_size(UintHtheme theme, PlatHdc dc, int32_t part, int32_t state);
// The library's font of the part in the state differs from the font.
[[nodiscard]] bool theme_font_differs(UintHtheme theme, PlatHdc dc, int32_t part, int32_t state, ui_font font);
// The text prepared for the library: mnemonic markers removed (with the
// mnemonic flag), the native form, a trailing CR LF dropped; in a shared
// buffer, its length through *count.
[[nodiscard]] const char16_t* theme_text_prepared(const char16_t* text, int32_t length, int32_t flags,
                                                  int32_t* count);
// The library's extent of the text (empty: the height of "M", width 0) in
// the drawn part at state 0, measured on the class window of the part with
// font selected (none: the window's own).
int theme_text_extent(int32_t part, UintHtheme theme, int32_t drawn, ui_font font, const char16_t* text,
                      int32_t length, int32_t flags, ui_size* out);

// The device context of the row's class window for the life of the holder.
class ThemeDc {
public:
    explicit ThemeDc(int32_t part);
    ~ThemeDc();
    ThemeDc(const ThemeDc&) = delete;
    ThemeDc& operator=(const ThemeDc&) = delete;
    [[nodiscard]] PlatHdc dc() const { return m_dc; }

private:
    PlatHwnd m_window = nullptr;
    PlatHdc m_dc = nullptr;
};

// Operations of the Standard scheme that the Glass layer and the drawing
// share.
int theme_content_margins(void* data, const int32_t* map, int32_t part, ui_style_margins* out);
// The content margins before the ratio is applied.
int theme_content_margins_unscaled(int32_t part, ui_style_margins* out);
int theme_draw_background(ui_gfx* gfx, void* data, const int32_t* map, int32_t part, int32_t state, int32_t mode,
                          const ui_rect* rect, ui_gfx_region region);
int theme_draw_image(ui_gfx* gfx, void* data, const int32_t* map, int32_t part, int32_t state, const char* image,
                     int32_t flags, const ui_rect* rect);
int theme_draw_text(ui_gfx* gfx, void* data, const int32_t* map, int32_t part, int32_t state, ui_font font,
                    const char16_t* text, int32_t flags, const ui_rect* rect);
int theme_text_color(void* data, const int32_t* map, int32_t part, int32_t state, int32_t* out);
int theme_part_opaque(void* data, const int32_t* map, int32_t part, int32_t state, int32_t* out);
int theme_shape_region(void* data, const int32_t* map, int32_t part, int32_t state, const ui_rect* rect,
                       ui_gfx_region* out);
// Moves a balloon's body edge by the stem height less one: the body.
void theme_balloon_body(int32_t part, UintHtheme theme, PlatHdc dc, PlatRect* rect);
// The stem rectangle of a balloon whose body is rect.
[[nodiscard]] PlatRect theme_balloon_stem(int32_t part, UintHtheme theme, PlatHdc dc, const PlatRect& body);
// The window frame thickness of a thick-framed bordered window without
// menu, {left, top, right, bottom} as positive widths.
[[nodiscard]] ui_style_margins theme_frame_thickness();
// The height of the caption band: the top edge of a captioned thick-framed window.
[[nodiscard]] int32_t theme_caption_band();

// What the library's state 0 font and the style manager's caption and
// status fonts become: a toolkit font, the native font deleted when the
// toolkit did not adopt it; UI_FONT_NONE on failure.
[[nodiscard]] ui_font theme_adopt_font(const PlatLogFontW& font);
