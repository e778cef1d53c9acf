// Names of colours, font sizes, font styles and character sets, shared by
// the tree labels of the font cache and by the property pages.
#include <cstdint>
#include <cstdio>
#include <string>

#include "ui/database/db_key.h"
#include "ui/graphics/gfx_font.h"
#include "ui/spy/spy_views.h"

namespace {

// The colour table's names, by value; the four empty entries are unused
// slots of the table.
const char* const kColorNames[45] = {
    "BLACK", "DK_RED", "DK_GREEN", "DK_YELLOW", "DK_BLUE", "DK_MAGENTA", "DK_CYAN", "LT_GREY", "DK_GREY",
    "RED", "GREEN", "YELLOW", "BLUE", "MAGENTA", "CYAN", "WHITE", "3D_VERY_LIGHT_SHADOW", "3D_LIGHT_SHADOW",
    "3D_DARK_SHADOW", "3D_VERY_DARK_SHADOW", "WINDOW_BACKGROUND", "WINDOW_TEXT", "SUNKEN_BACKGROUND",
    "GREY_TEXT", "MENU_BACKGROUND", "MENU_TEXT", "SELECTED_BACKGROUND", "SELECTED_TEXT",
    "POPUPHELP_BACKGROUND", "POPUPHELP_TEXT", "ACTIVE_TITLEBAR", "ACTIVE_TITLEBAR_TEXT",
    "ACTIVE_WINDOW_BORDER", "INACTIVE_TITLEBAR", "INACTIVE_TITLEBAR_TEXT", "INACTIVE_WINDOW_BORDER",
    "3D_TEXT", "SCROLLBAR_BACKGROUND", "", "", "", "", "LINK_TEXT", "ACTIVE_TITLEBAR_GRADIENT",
    "INACTIVE_TITLEBAR_GRADIENT"};

// Pairs a character set code with the name shown for it. The code is compared with the top byte of
// a font's style flags, so only values from 0 to 255 can match.
struct charset {
    uint32_t code;
    const char* name;
};

// Searched from the start by _ui_spy_encoding_name, so each code should appear once; a second row
// with the same code would never be reached.
const charset kCharsets[] = {
    {0x01, "Unicode (UTF-8)"},
    {0x0B, "Western European (ISO)"},
    {0x0C, "Central European (ISO)"},
    {0x0E, "Baltic (ISO)"},
    {0x0F, "Cyrillic (ISO)"},
    {0x10, "Arabic (ISO)"},
    {0x11, "Greek (ISO)"},
    {0x12, "Hebrew (ISO)"},
    {0x13, "Turkish (ISO)"},
    {0x19, "Western European (Windows)"},
    {0x1E, "Thai (Windows)"},
    {0x23, "Central European (Windows)"},
    {0x24, "Cyrillic (Windows)"},
    {0x26, "Greek (Windows)"},
    {0x27, "Turkish (Windows)"},
    {0x28, "Hebrew (Windows)"},
    {0x29, "Arabic (Windows)"},
    {0x2A, "Baltic (Windows)"},
    {0x2D, "Chinese Simplified (GB2312)"},
    {0x2E, "Chinese Traditional (Big5)"},
    {0x2F, "Japanese (Shift-JIS)"},
    {0x30, "Korean"},
    {0x31, "Japanese (EUC)"},
    {0x37, "Cyrillic (KOI8-R)"},
    {0x64, "Symbolic"},
};

// Both flags sit above the three colour bytes in bits 0 to 23. The transparent bit is looked at
// only once the RGB bit has been found set.
constexpr int32_t kRgbBit = 1 << 24;
constexpr int32_t kTransparentBit = 1 << 25;

} // namespace

// Returns null for a value that fits no range, but an empty string for an unused table slot, so
// callers can tell the two apart. Other results live in one static buffer that the next call
// overwrites; copy the text to keep it.
const char* _ui_spy_color_name(int32_t color)
{
    static char s_name[64];
    if (color >= 0 && color < 45) {
        if (kColorNames[color][0] == '\0')
            s_name[0] = '\0';
        else
            std::snprintf(s_name, sizeof s_name, "UI_COLOR_%s", kColorNames[color]);
    } else if (color >= 128 && color <= 135) {
        // The eight user colours are numbered from zero: 128 gives "UI_USER_DEFINED_COLOR (0)" and
        // 135 gives "UI_USER_DEFINED_COLOR (7)".
        std::snprintf(s_name, sizeof s_name, "UI_USER_DEFINED_COLOR (%d)", color - 128);
    } else if (color == 255) {
        std::snprintf(s_name, sizeof s_name, "UI_COLOR_TRANSPARENT");
    } else if (color == -1) {
        // This test must come before the RGB one, because -1 has all its bits set and would
        // otherwise print as a transparent RGB of (255, 255, 255).
        std::snprintf(s_name, sizeof s_name, "UI_BAD_COLOR");
    } else if ((color & kRgbBit) != 0) {
        // The low byte is printed first: 0x010080FF becomes "UI_COLOR_RGB (255, 128, 0)", and
        // 0x030080FF has the same numbers after "UI_COLOR_TRANSPARENT_RGB".
        std::snprintf(s_name, sizeof s_name, "UI_COLOR_%sRGB (%d, %d, %d)",
                      (color & kTransparentBit) != 0 ? "TRANSPARENT_" : "", color & 0xFF, (color >> 8) & 0xFF,
                      (color >> 16) & 0xFF);
    } else {
        return nullptr;
    }
    return s_name;
}

// A size of exactly zero reads "Scalable"; other sizes are rounded to whole points, so 11.6 gives
// "12 point". The static buffer is reused by the next call.
const char* _ui_spy_font_size_text(double points)
{
    static char s_text[48];
    if (points == 0.0)
        std::snprintf(s_text, sizeof s_text, "Scalable");
    else
        std::snprintf(s_text, sizeof s_text, "%.0lf point", points);
    return s_text;
}

const char* _ui_spy_font_style_text(int32_t flags)
{
    static char s_text[64];
    // The whole mask must be present, not just one of its bits. The result is then empty, which
    // _ui_spy_font_label takes as a sign to drop the style part.
    if ((flags & UI_FONT_ANY_STYLE) == UI_FONT_ANY_STYLE) {
        s_text[0] = '\0';
        return s_text;
    }
    // At most one weight word is used, with bold winning over semibold and semibold over light.
    const char* weight = "";
    if ((flags & UI_FONT_BOLD) != 0)
        weight = " Bold";
    else if ((flags & UI_FONT_SEMIBOLD) != 0)
        weight = " SemiBold";
    else if ((flags & UI_FONT_LIGHT) != 0)
        weight = " Light";
    constexpr int32_t kShapeBits = UI_FONT_CONDENSED | UI_FONT_ITALIC | UI_FONT_BOLD | UI_FONT_LIGHT | UI_FONT_SEMIBOLD;
    std::snprintf(s_text, sizeof s_text, "%s%s%s%s", weight, (flags & UI_FONT_CONDENSED) != 0 ? " Condensed" : "",
                  (flags & UI_FONT_ITALIC) != 0 ? " Italic" : "", (flags & kShapeBits) == 0 ? " Regular" : "");
    // Each word carries its own leading space, so the first one is skipped here: bold with italic
    // builds " Bold Italic" and returns "Bold Italic". The pointer may therefore point one
    // character into the static buffer.
    return s_text[0] == ' ' ? s_text + 1 : s_text;
}

const char* _ui_spy_encoding_name(int32_t flags)
{
    // The cast to unsigned comes before the shift so that a set top bit is not spread by sign
    // extension. Flags of 0x19000000 give 0x19, "Western European (Windows)".
    const uint32_t code = static_cast<uint32_t>(flags) >> 24;
    for (const charset& known : kCharsets) {
        if (known.code == code)
            return known.name;
    }
    return "";
}

// Builds a label such as "Unicode (UTF-8), Bold, 12 point" from a font entry. It returns false,
// with the label untouched, when the entry can't be read or its character set isn't in the table.
bool _ui_spy_font_label(db_handle entry, std::string* label)
{
    int32_t style = 0;
    double size = 0.0;
    db_handle family = DB_HANDLE_ERROR;
    if (_ui_krn_font_entry_info(entry, &family, &style, &size, nullptr) != 0)
        return false;
    const char* encoding = _ui_spy_encoding_name(style);
    if (encoding[0] == '\0')
        return false;
    *label = encoding;
    *label += ", ";
    // Copied into a string at once, since the style text lives in a buffer shared by all calls.
    // When it is empty, its separator is left out too, giving for example "Unicode (UTF-8),
    // Scalable".
    const std::string words = _ui_spy_font_style_text(style);
    if (!words.empty())
        *label += words + ", ";
    *label += _ui_spy_font_size_text(size);
    return true;
}
