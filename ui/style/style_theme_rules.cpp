// The shared rules of the visual-styles operations: rows, text parts, state
// ids, lazy theme opening, the usable-row test, the class window's device
// context, fonts and the prepared text of the library's text calls, and
// the frame and balloon geometry several operations measure with.
#include "ui/style/internal/style_theme_rules.h"

#include <algorithm>
#include <cstring>

#include "platform/display/plat_font.h"
#include "platform/display/plat_window.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/graphics/gfx_text.h"

namespace {

constexpr uint32_t kExtentFlags = 0xC00; // calculate the rectangle, no prefix processing

// Guards the state columns of a row: the two state lookups below test it before indexing, so a
// negative or too large state never reads outside the array.
bool valid_state(int32_t state)
{
    return state >= 0 && state < UI_STYLE_STATE_COUNT;
}

} // namespace

// Returns a pointer into the shared table, not a copy, or null when the part is out of range;
// callers must test for null before reading a column.
ui_theme_part_row* theme_row(int32_t part)
{
    return part >= 0 && part < UI_STYLE_PART_COUNT ? &ui_theme_part_map[part] : nullptr;
}

int32_t theme_text_part(int32_t part)
{
    // A text_part of -1 means the row names no separate text part, so the part itself comes back.
    // An out-of-range part also comes back unchanged.
    const ui_theme_part_row* row = theme_row(part);
    return row != nullptr && row->text_part != -1 ? row->text_part : part;
}

int32_t theme_state(const ui_theme_part_row& row, int32_t state)
{
    // A 0 entry counts as "not listed". Both that and an invalid state fall back to the id of
    // state 0, which may itself be 0.
    const int32_t id = valid_state(state) ? row.states[state] : 0;
    return id != 0 ? id : row.states[0];
}

int32_t theme_glyph_state(const ui_theme_part_row& row, int32_t state)
{
    const int32_t id = valid_state(state) ? row.glyph_states[state] : 0;
    return id != 0 ? id : row.glyph_states[0];
}

UintHtheme theme_open(int32_t part)
{
    const ui_theme_part_row* row = theme_row(part);
    // A row already marked UI_THEME_NONE stops here, so the open call is not repeated for it.
    if (row == nullptr || row->theme_class == nullptr || row->theme_handle == UI_THEME_NONE)
        return nullptr;
    const intptr_t handle = _ui_style_open_theme(part);
    // The table keeps handles as integers with two sentinel values. Both become null here so that
    // callers need a single test.
    return handle != UI_THEME_NOT_OPENED && handle != UI_THEME_NONE ? reinterpret_cast<UintHtheme>(handle) : nullptr;
}

UintHtheme theme_usable(int32_t part, int32_t state_id)
{
    const ui_theme_part_row* row = theme_row(part);
    // A row with a negative theme_part and a nonzero glyph_part has only a glyph to draw, so it is
    // rejected before any theme is opened.
    if (row == nullptr || row->theme_class == nullptr || (row->theme_part < 0 && row->glyph_part != 0))
        return nullptr;
    UintHtheme theme = theme_open(part);
    if (theme == nullptr)
        return nullptr;
    // Part 0 is accepted without asking the theme. Other parts pass if defined either as a whole
    // (state 0) or for the particular state.
    if (row->theme_part == 0 || _uint_IsThemePartDefined(theme, row->theme_part, 0) ||
        _uint_IsThemePartDefined(theme, row->theme_part, state_id))
        return theme;
    return nullptr;
}

bool theme_target(int32_t part, int32_t state, ThemeTarget* out)
{
    // The mapping may replace the part, so it has to run before the row lookup. The target then
    // carries the mapped part, and out is written only on success.
    _ui_style_map_checked_part(&part, state);
    const ui_theme_part_row* row = theme_row(part);
    if (row == nullptr)
        return false;
    const int32_t id = theme_state(*row, state);
    UintHtheme theme = theme_usable(part, id);
    if (theme == nullptr)
        return false;
    *out = {part, row, id, theme};
    return true;
}

UintMargins theme_sizing_margins(UintHtheme theme, PlatHdc dc, int32_t part, int32_t state)
{
    static constexpr PlatRect kHundred = {0, 0, 100, 100};
    UintMargins m{};
    // Margins are asked for against a fixed 100 by 100 rectangle; a failed query yields all zeros.
    if (_uint_GetThemeMargins(theme, dc, part, state, THEME_PROPERTY_SIZING_MARGINS, &kHundred, &m) != UINT_S_OK)
        return {};
    return m;
}

bool theme_newer_system()
{
    return _uint_get_os_version() >= 0x600;
}

int32_t theme_text_drawn_part(const ui_theme_part_row& row)
{
    // A negative theme_part marks a row without a body part, so its text is measured and drawn
    // with the glyph part instead.
    return row.theme_part >= 0 ? row.theme_part : row.glyph_part;
}

PlatSize theme_true_size(UintHtheme theme, PlatHdc dc, int32_t part, int32_t state)
{
    PlatSize size{};
    if (_uint_GetThemePartSize(theme, dc, part, state, nullptr, 1, &size) != UINT_S_OK)
        return {0, 0};
    return size;
}

bool theme_font_differs(UintHtheme theme, PlatHdc dc, int32_t part, int32_t state, ui_font font)
{
    PlatLogFontW theirs{};
    PlatLogFontW ours{};
    void* native = font != UI_FONT_NONE ? _ui_font_get_native(font) : nullptr;
    // When either font cannot be read, the answer is false: "differs" is reported only after a
    // real comparison of size, weight, style and face name.
    if (native == nullptr || _uint_GetThemeFont(theme, dc, part, state, THEME_PROPERTY_FONT, &theirs) != UINT_S_OK ||
        plat_get_object_w(static_cast<PlatHgdiobj>(native), sizeof ours, &ours) == 0)
        return false;
    return theirs.lfHeight != ours.lfHeight || theirs.lfWidth != ours.lfWidth ||
           theirs.lfWeight != ours.lfWeight || theirs.lfItalic != ours.lfItalic ||
           theirs.lfUnderline != ours.lfUnderline || theirs.lfStrikeOut != ours.lfStrikeOut ||
           std::memcmp(theirs.lfFaceName, ours.lfFaceName, sizeof ours.lfFaceName) != 0;
}

// Returns null on failure and leaves count unwritten then.
const char16_t* theme_text_prepared(const char16_t* text, int32_t length, int32_t flags, int32_t* count)
{
    const char16_t* plain = text;
    if ((flags & UI_TEXT_MNEMONIC) != 0) {
        plain = _ui_text_strip_mnemonic(text, length, nullptr, nullptr);
        if (plain == nullptr)
            return nullptr;
        // The given length counted the unstripped text, so after stripping the text is taken up to
        // its terminator. The mnemonic flag is also cleared for the conversion below, since that
        // work is done.
        length = UI_TEXT_TO_END;
    }
    const char16_t* native = _ui_text_to_native(nullptr, plain, length, flags & ~UI_TEXT_MNEMONIC);
    if (native == nullptr)
        return nullptr;
    int32_t n = 0;
    while (native[n] != 0)
        ++n;
    // Drops one trailing line break from the count only; the buffer keeps it. "ab\r\n" gives n = 4
    // and a count of 2, so callers must pass the count on and not rely on the terminator.
    if (n >= 2 && native[n - 2] == u'\r' && native[n - 1] == u'\n')
        n -= 2;
    *count = n;
    return native;
}

// Returns 0 and fills out, or returns -1 and leaves out untouched.
int theme_text_extent(int32_t part, UintHtheme theme, int32_t drawn, ui_font font, const char16_t* text,
                      int32_t length, int32_t flags, ui_size* out)
{
    // Length is tested first, so text is not read when the length is 0.
    const bool empty = length == 0 || text[0] == 0;
    int32_t count = 1;
    // Empty text is measured as a single "M" to obtain a line height; its width is reported as 0
    // further down.
    const char16_t* prepared = empty ? u"M" : theme_text_prepared(text, length, flags, &count);
    if (prepared == nullptr)
        return -1;
    ThemeDc dc(part);
    void* native = font != UI_FONT_NONE ? _ui_font_get_native(font) : nullptr;
    PlatHgdiobj previous = native != nullptr ? plat_select_object(dc.dc(), static_cast<PlatHgdiobj>(native)) : nullptr;
    PlatRect extent{};
    const UintHresult result =
        _uint_GetThemeTextExtent(theme, dc.dc(), drawn, 0, prepared, count, kExtentFlags, nullptr, &extent);
    // The earlier font goes back before the result is checked, so the failure path restores it
    // too, and before the ThemeDc destructor releases the context.
    if (previous != nullptr)
        (void)plat_select_object(dc.dc(), previous);
    if (result != UINT_S_OK)
        return -1;
    *out = {empty ? 0 : extent.right - extent.left, extent.bottom - extent.top};
    return 0;
}

ThemeDc::ThemeDc(int32_t part)
{
    const ui_theme_part_row* row = theme_row(part);
    // The window is remembered because the destructor must release the context against the same
    // window it was taken from.
    m_window = row != nullptr ? row->class_window : nullptr;
    m_dc = plat_get_dc(m_window);
}

ThemeDc::~ThemeDc()
{
    if (m_dc != nullptr)
        (void)plat_release_dc(m_window, m_dc);
}

ui_font theme_adopt_font(const PlatLogFontW& font)
{
    const PlatHfont native = plat_create_font_indirect_w(&font);
    if (native == nullptr)
        return UI_FONT_NONE;
    const ui_font made = _ui_font_from_native(native);
    // The native font is deleted here unless the new entry really holds this handle. If
    // registration failed, or the entry returned carries a different handle, nothing else would
    // free this one.
    if (made == UI_FONT_NONE || _ui_krn_font_entry_handle(made) != native)
        (void)plat_delete_object(native);
    return made;
}

ui_style_margins theme_frame_thickness()
{
    // An empty rectangle at the origin grows outward by the frame, so left and top turn negative.
    // A result of {-8, -8, 8, 8} gives a thickness of 8 on each side.
    PlatRect rect{};
    (void)plat_adjust_window_rect_ex(&rect, PLAT_WS_THICKFRAME | PLAT_WS_BORDER, 0, 0);
    return {-rect.left, -rect.top, rect.right, rect.bottom};
}

int32_t theme_caption_band()
{
    PlatRect rect{};
    (void)plat_adjust_window_rect_ex(&rect, PLAT_WS_CAPTION | PLAT_WS_THICKFRAME, 0, 0);
    // The height above the client area, which covers the caption and the top frame edge together.
    return -rect.top;
}

void theme_balloon_body(int32_t part, UintHtheme theme, PlatHdc dc, PlatRect* rect)
{
    // The table is indexed without a range check, so the caller must pass a valid part.
    const ui_theme_part_row& row = ui_theme_part_map[part];
    // The body gives up one pixel less than the glyph height: a glyph 20 high moves the edge by
    // 19. Parts 195 and 196 lose it at the top, the others at the bottom.
    const int32_t stem = theme_true_size(theme, dc, row.glyph_part, theme_glyph_state(row, 0)).cy - 1;
    if (part == 195 || part == 196)
        rect->top += stem;
    else
        rect->bottom -= stem;
}

PlatRect theme_balloon_stem(int32_t part, UintHtheme theme, PlatHdc dc, const PlatRect& body)
{
    const ui_theme_part_row& row = ui_theme_part_map[part];
    const PlatSize size = theme_true_size(theme, dc, row.glyph_part, theme_glyph_state(row, 0));
    // The stem sits 16 in from a side edge. With a body from 10 to 210 and a glyph 18 wide, parts
    // 195 and 197 start at 26, the others at 210 - 16 - 18 = 176.
    const int32_t left = part == 195 || part == 197 ? body.left + 16 : body.right - 16 - size.cx;
    // Expects the body rectangle, not the whole balloon: the stem is placed directly against its
    // top or bottom edge.
    const int32_t top = part == 195 || part == 196 ? body.top - size.cy : body.bottom;
    return {left, top, left + size.cx, top + size.cy};
}
