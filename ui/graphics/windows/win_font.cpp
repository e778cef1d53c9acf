// The Windows font driver row over the platform's font layer: private fonts,
// font smoothing, the enumeration of every face into the font database
// (with the family names of each face's name table, and the Windows face
// names the font layer answers with the family), native fonts made from the
// stored logical-font templates, their description, metrics, coverage and
// kerning pairs, and the system font of every logical role.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/display/plat_font.h"
#include "platform/display/plat_gdi.h"
#include "platform/display/plat_screen.h"
#include "platform/display/plat_window.h"
#include "platform/plat_utf16.h"
#include "ui/database/ui_getenv.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_font.h"
#include "ui/graphics/internal/gfx_font_internal.h"
#include "ui/graphics/internal/win_font_internal.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

constexpr ui_hidden_name kQualitySwitch = ui_hide_name("UI_FONT_QUALITY");
constexpr uint32_t kNameTableTag = 0x656D616E; // 'name' as the font-data call takes it
// A marker in lfItalic of a stored template: the entry serves each style. enum_style_proc writes
// it and win_create replaces it with 0 or 1 before the platform sees the font.
constexpr uint8_t kAnyStyleItalic = 255;
constexpr size_t kNameBuffer = 1024;

// -1 means the environment has not been read yet, 0 that it asks for no override; otherwise it is
// a platform quality value.
int32_t s_quality = -1;     // the override, once read
// log_smoothing uses the value as an array index, so win_init has to set it first.
int32_t s_smoothing = -1;   // 0 none, 1 anti-aliased, 2 ClearType
// 0 means not asked yet; _uint_font_get_dpi fills it once.
int32_t s_dpi = 0;

// Owned by enum_family_proc, which frees each string and then the array; enum_style_proc just
// reads the names.
struct ExtraNames {
    char** names = nullptr; // growable array of getmem copies
};

// ---- Small helpers ------------------------------------------------------------------
int32_t mul_div(int32_t number, int32_t numerator, int32_t denominator)
{
    if (denominator == 0)
        return -1;
    // The 64-bit product keeps large numbers from overflowing before the division.
    const int64_t product = static_cast<int64_t>(number) * numerator;
    const int64_t half = denominator / 2;
    // Rounds to the nearest whole number, halves away from zero, by working on the magnitude of
    // the product. For example 13 * 72 / 96 is (936 + 48) / 96 = 10.
    return static_cast<int32_t>(product >= 0 ? (product + half) / denominator : -((-product + half) / denominator));
}

void* template_copy(const PlatLogFontW& font)
{
    // The copy comes from getmem and has to be released with freemem; add_name decides who keeps
    // it.
    void* copy = getmem(sizeof font);
    std::memcpy(copy, &font, sizeof font);
    return copy;
}

int32_t charset_code(uint8_t native)
{
    // The code ends up in the top byte of a font's style. The ANSI and default sets share one
    // code, and a set not listed here gets 0xFC.
    switch (native) {
    case PLAT_ANSI_CHARSET:
    case PLAT_DEFAULT_CHARSET:
        return 0x19;
    case PLAT_THAI_CHARSET:
        return 0x1E;
    case PLAT_EASTEUROPE_CHARSET:
        return 0x23;
    case PLAT_RUSSIAN_CHARSET:
        return 0x24;
    case PLAT_GREEK_CHARSET:
        return 0x26;
    case PLAT_TURKISH_CHARSET:
        return 0x27;
    case PLAT_HEBREW_CHARSET:
        return 0x28;
    case PLAT_ARABIC_CHARSET:
        return 0x29;
    case PLAT_BALTIC_CHARSET:
        return 0x2A;
    case PLAT_GB2312_CHARSET:
        return 0x2D;
    case PLAT_CHINESEBIG5_CHARSET:
        return 0x2E;
    case PLAT_SHIFTJIS_CHARSET:
        return 0x2F;
    case PLAT_HANGUL_CHARSET:
        return 0x30;
    case PLAT_SYMBOL_CHARSET:
        return 0x64;
    default:
        return 0xFC;
    }
}

int32_t weight_style(int32_t weight)
{
    // Tested from heavy to light: 700 and up is bold, 600 to 699 semibold, 300 and below light,
    // and 301 to 599 sets no bit. win_create maps the bits back to 700, 600 and 300.
    if (weight >= 700)
        return UI_FONT_BOLD;
    if (weight >= 600)
        return UI_FONT_SEMIBOLD;
    if (weight <= 300)
        return UI_FONT_LIGHT;
    return 0;
}

int32_t quality_override()
{
    // Just the first letter counts, in either case: F for no smoothing, T for anti-aliasing, C for
    // ClearType. An unset variable or another letter gives 0. The answer is kept, so later changes
    // of the environment have no effect.
    if (s_quality == -1) {
        const char* value = _ui_getenv_hidden(kQualitySwitch);
        const char first = value != nullptr ? value[0] : '\0';
        s_quality = first == 'F' || first == 'f'   ? PLAT_NONANTIALIASED_QUALITY
                    : first == 'T' || first == 't' ? PLAT_ANTIALIASED_QUALITY
                    : first == 'C' || first == 'c' ? PLAT_CLEARTYPE_QUALITY
                                                   : 0;
    }
    return s_quality;
}

// A memory context compatible with the screen, for describing and measuring.
struct ScreenContext {
    // May be null when the platform cannot make one; win_init gives up in that case and the DPI
    // query falls back to its default.
    PlatHdc dc = plat_create_compatible_dc(nullptr);
    ScreenContext() = default;
    // Not copyable, since two records would delete the same context.
    ScreenContext(const ScreenContext&) = delete;
    ScreenContext& operator=(const ScreenContext&) = delete;
    ~ScreenContext()
    {
        if (dc != nullptr)
            (void)plat_delete_dc(dc);
    }
};

// The font selected into a context for the life of the record.
struct Selected {
    // Declared before previous because members are initialised in this order. Windows does not
    // delete a font that is still selected into a context, so a record has to end before its font
    // is deleted.
    PlatHdc dc;
    PlatHgdiobj previous;
    Selected(PlatHdc context, void* font) : dc(context), previous(plat_select_object(context, static_cast<PlatHgdiobj>(font))) {}
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;
    ~Selected()
    {
        // Null means the selection failed and there is nothing to put back.
        if (previous != nullptr)
            (void)plat_select_object(dc, previous);
    }
};

} // namespace

int32_t _uint_font_get_dpi()
{
    // Asked once and then kept, so a later change of the screen's resolution is not noticed. If
    // the context or the query fails, 96 stands in, which also keeps mul_div from dividing by
    // zero.
    if (s_dpi == 0) {
        ScreenContext screen;
        s_dpi = screen.dc != nullptr ? plat_get_device_caps(screen.dc, PLAT_LOGPIXELSY) : 0;
        if (s_dpi <= 0)
            s_dpi = 96;
    }
    return s_dpi;
}

int32_t _uint_font_get_quality_override()
{
    return quality_override();
}

// Name, style and whole point size of a logical font with its metrics; the
// name goes to a static buffer the next call overwrites.
void _uint_font_info_from_logfont(const PlatLogFontW& font, const PlatTextMetricW& metrics, const char** name,
                                  int32_t* style, double* size)
{
    static char s_name[kNameBuffer];
    // One unit longer than the longest face name and zeroed, so the text is terminated even when
    // lfFaceName fills its whole field.
    char16_t face[PLAT_LF_FACESIZE + 1] = {};
    size_t out = 0;
    for (size_t i = 0; i < static_cast<size_t>(PLAT_LF_FACESIZE) && font.lfFaceName[i] != 0; ++i) {
        // A CR LF in a face name stands as a line feed.
        if (font.lfFaceName[i] == u'\r' && i + 1 < static_cast<size_t>(PLAT_LF_FACESIZE) &&
            font.lfFaceName[i + 1] == u'\n')
            continue;
        // For a CR LF pair the carriage return was skipped above and the next pass stores the line
        // feed.
        face[out++] = font.lfFaceName[i];
    }
    // The UTF-8 copy belongs to this function and is released with free, not freemem; a failed
    // conversion leaves an empty name.
    char* narrow = plat_u16_to_utf8_dup(face);
    std::snprintf(s_name, sizeof s_name, "%s", narrow != nullptr ? narrow : "");
    std::free(narrow);
    *name = s_name;
    *style = UI_FONT_VALID | weight_style(font.lfWeight) | (font.lfItalic != 0 ? UI_FONT_ITALIC : 0) |
             charset_code(font.lfCharSet) << 24;
    // A negative height is the character height in pixels. Otherwise the height comes from the
    // metrics, as the cell height less the internal leading. At 96 DPI, lfHeight -13 gives 13 * 72
    // / 96 = 9.75, rounded to 10 points.
    const int32_t pixels = font.lfHeight < 0 ? -font.lfHeight : metrics.tmHeight - metrics.tmInternalLeading;
    *size = mul_div(pixels, 72, _uint_font_get_dpi());
}

namespace {

// ---- Slots -------------------------------------------------------------------------
int win_add_private(const char16_t* name, const void* image, int32_t size)
{
    // A font image in memory takes precedence over a file name; with neither the result is -1.
    if (image != nullptr && size != 0) {
        uint32_t faces = 0;
        // The handle is not kept, so the font stays available until the process ends.
        void* handle = plat_add_font_mem_resource_ex(image, static_cast<uint32_t>(size), nullptr, &faces);
        return handle != nullptr && faces >= 1 ? 0 : -1;
    }
    // A private font is visible to this process alone. The platform returns how many fonts it
    // added, so 0 is a failure.
    if (name != nullptr)
        return plat_add_font_resource_ex_w(name, PLAT_FR_PRIVATE, nullptr) > 0 ? 0 : -1;
    return -1;
}

void log_smoothing()
{
    static constexpr const char* kLines[] = {"Not using font smoothing", "Using anti-aliased font smoothing",
                                             "Using ClearType font smoothing"};
    uimsg_info(UIMSG_UI_INTERNAL, "%s", kLines[s_smoothing]);
}

// The name tables of the families met so far, by face name: a family comes
// once per character set it covers, its name table is read once.
using NameTables = std::map<std::string, std::vector<uint8_t>>;

const std::vector<uint8_t>& family_name_table(PlatHdc dc, const PlatLogFontW& family, const char* face,
                                              NameTables* tables)
{
    // Keyed by face name alone, so the character set of the first call decides which font is
    // opened for the family.
    const auto known = tables->find(face);
    if (known != tables->end())
        return known->second;
    std::vector<uint8_t> table;
    const PlatHfont font = plat_create_font_indirect_w(&family);
    if (font != nullptr) {
        {
            // The inner block puts the old font back before the font is deleted below.
            Selected selected(dc, font);
            // Called without a buffer, the platform returns the size of the table, or
            // PLAT_GDI_ERROR when the font has none. Anything shorter than the table's header is
            // treated as missing.
            const uint32_t size = plat_get_font_data(dc, kNameTableTag, 0, nullptr, 0);
            if (size != PLAT_GDI_ERROR && size >= WIN_NAME_TABLE_HEADER) {
                table.resize(size);
                // A partly read table is dropped rather than parsed.
                if (plat_get_font_data(dc, kNameTableTag, 0, table.data(), size) != size)
                    table.clear();
            }
        }
        (void)plat_delete_object(font);
    }
    // An empty table is stored as well, so a font without names is not opened again. References
    // into a std::map survive later insertions, so the result stays valid as long as the map.
    return tables->emplace(face, std::move(table)).first->second;
}

// Travels through the enumeration callbacks as their data parameter. win_init makes the outer one;
// enum_family_proc makes another for each family, with its own extra names but the same context
// and table cache.
struct EnumState {
    PlatHdc dc;
    ExtraNames extra;
    NameTables* name_tables;
};

void add_name(const char* name, int32_t style, double size, const PlatLogFontW& font)
{
    void* copy = template_copy(font);
    const ui_font entry = _ui_krn_font_add(name, style, size, copy);
    // The database owns the copy only if the entry it returns points to it. If it made no entry,
    // or the entry uses another template, the copy is freed here.
    if (entry == UI_FONT_NONE || gfx_font_entry_template(entry) != copy)
        freemem(copy);
}

int32_t enum_style_proc(const PlatEnumLogFontExW* face, const PlatNewTextMetricExW* metric, uint32_t type,
                        PlatLparam data)
{
    // Runs for each style of one family and adds it under its face name and then under each extra
    // name, all with the same template.
    auto* state = reinterpret_cast<EnumState*>(data);
    const char* described = nullptr;
    int32_t style = 0;
    double size = 0;
    _uint_font_info_from_logfont(face->elfLogFont, metric->ntmTm.tm, &described, &style, &size);
    // The description lies in a static buffer that the next call overwrites, so the name is copied
    // out.
    char name[kNameBuffer];
    std::snprintf(name, sizeof name, "%s", described);
    PlatLogFontW font = face->elfLogFont;
    const bool truetype = (type & PLAT_TRUETYPE_FONTTYPE) != 0;
    // TrueType faces scale: height, width and size of 0 leave it to win_create to work out the
    // height from the size asked for. Other faces keep the size they were enumerated with.
    if (truetype) {
        font.lfHeight = 0;
        font.lfWidth = 0;
        size = 0;
    }
    // Fonts that belong to the device are left out, even if they are raster fonts.
    const bool raster = (type & PLAT_RASTER_FONTTYPE) != 0 && (type & PLAT_DEVICE_FONTTYPE) == 0;
    // A face without any style bit is offered for each style, since GDI can synthesise bold and
    // italic from it. The marker tells win_create to apply the requested style; a face that has a
    // style of its own keeps it.
    if ((style & UI_FONT_ANY_STYLE) == UI_FONT_VALID && (truetype || raster)) {
        font.lfItalic = kAnyStyleItalic;
        style |= UI_FONT_ANY_STYLE;
    }
    add_name(name, style, size, font);
    for (int32_t i = 0; i < xar_count(&state->extra.names); ++i)
        add_name(state->extra.names[i], style, size, font);
    // A nonzero result keeps the enumeration going.
    return 1;
}

int32_t enum_family_proc(const PlatEnumLogFontExW* face, const PlatNewTextMetricExW*, uint32_t type, PlatLparam data)
{
    auto* state = reinterpret_cast<EnumState*>(data);
    // Names with a leading @ are the rotated variants Windows lists for vertical text; they are
    // skipped.
    if (face->elfLogFont.lfFaceName[0] == u'@')
        return 1;
    // A copy, because the enumeration record is read-only and the pitch field has to be set for
    // the inner enumeration.
    PlatLogFontW family = face->elfLogFont;
    family.lfPitchAndFamily =
        family.lfCharSet == PLAT_HEBREW_CHARSET || family.lfCharSet == PLAT_ARABIC_CHARSET ? 8 : 0;
    const char* described = nullptr;
    int32_t style = 0;
    double size = 0;
    // Empty metrics are enough here: only the name is used, and the style and size are discarded.
    _uint_font_info_from_logfont(face->elfLogFont, PlatTextMetricW{}, &described, &style, &size);
    char name[kNameBuffer];
    std::snprintf(name, sizeof name, "%s", described);
    EnumState faces{state->dc, {}, state->name_tables};
    if ((type & PLAT_TRUETYPE_FONTTYPE) != 0) {
        // The names of the family's name table that differ from its face name.
        const std::vector<uint8_t>& table = family_name_table(state->dc, family, name, state->name_tables);
        if (!table.empty())
            _uint_font_read_family_names(table.data(), table.size(), name, &faces.extra.names);
    }
    // Done for each type of font, and after the name table, so that the list already holds the
    // names found there.
    _uint_font_add_windows_names(name, &faces.extra.names);
    (void)plat_enum_font_families_ex_w(state->dc, &family, enum_style_proc, reinterpret_cast<PlatLparam>(&faces), 0);
    // Freed after the inner enumeration has ended, because enum_style_proc reads these strings
    // through the state.
    for (int32_t i = 0; i < xar_count(&faces.extra.names); ++i)
        freemem(faces.extra.names[i]);
    xar_free(&faces.extra.names);
    return 1;
}

int win_init()
{
    const int32_t quality = quality_override();
    // The override decides the smoothing here without asking the system; it reaches the fonts
    // themselves through win_create.
    if (quality != 0) {
        s_smoothing = quality == PLAT_NONANTIALIASED_QUALITY ? 0 : quality == PLAT_ANTIALIASED_QUALITY ? 1 : 2;
    } else {
        int32_t on = 0;
        uint32_t type = 0;
        (void)plat_system_parameters_info_w(PLAT_SPI_GETFONTSMOOTHING, 0, &on, 0);
        (void)plat_system_parameters_info_w(PLAT_SPI_GETFONTSMOOTHINGTYPE, 0, &type, 0);
        // Type 2 is ClearType; any other type counts as anti-aliasing while smoothing is on, and
        // the type is ignored while it is off.
        s_smoothing = on == 0 ? 0 : type == 2 ? 2 : 1;
    }
    log_smoothing();
    ScreenContext screen;
    if (screen.dc == nullptr)
        return -1;
    // Shared by both enumerations below, so a family met in the first does not have its name table
    // read again in the second.
    NameTables name_tables;
    EnumState state{screen.dc, {}, &name_tables};
    PlatLogFontW stock{};
    // The family of the default GUI font is enumerated first, ahead of the full list. If the stock
    // font cannot be read, this step is skipped and start-up goes on.
    if (plat_get_object_w(plat_get_stock_object(PLAT_DEFAULT_GUI_FONT), sizeof stock, &stock) > 0) {
        stock.lfCharSet = PLAT_DEFAULT_CHARSET;
        (void)plat_enum_font_families_ex_w(screen.dc, &stock, enum_family_proc, reinterpret_cast<PlatLparam>(&state), 0);
    }
    // An empty face name with the default character set makes Windows list every family, once for
    // each character set it covers.
    PlatLogFontW every{};
    every.lfCharSet = PLAT_DEFAULT_CHARSET;
    (void)plat_enum_font_families_ex_w(screen.dc, &every, enum_family_proc, reinterpret_cast<PlatLparam>(&state), 0);
    return 0;
}

int win_create(const void* template_font, int32_t style, double size, void** native)
{
    if (template_font == nullptr)
        return -1;
    // Works on a local copy, so the template in the database keeps its marker and zero height for
    // the next size or style.
    PlatLogFontW font;
    std::memcpy(&font, template_font, sizeof font);
    // Without the marker, the template's own weight and slant stand and the requested style is
    // ignored. With it, a style without a weight bit keeps the template's weight.
    if (font.lfItalic == kAnyStyleItalic) {
        font.lfItalic = (style & UI_FONT_ITALIC) != 0 ? 1 : 0;
        font.lfWeight = (style & UI_FONT_BOLD) != 0       ? 700
                        : (style & UI_FONT_SEMIBOLD) != 0 ? 600
                        : (style & UI_FONT_LIGHT) != 0    ? 300
                                                          : font.lfWeight;
    }
    // A template with a height of its own, such as a bitmap font, ignores the size. The minus sign
    // asks for character height rather than cell height: 10 points at 96 DPI become -13. A
    // fraction of a point is cut off before the conversion.
    if (font.lfHeight == 0 && size > 0)
        font.lfHeight = -mul_div(static_cast<int32_t>(size), _uint_font_get_dpi(), 72);
    if (quality_override() != 0)
        font.lfQuality = static_cast<uint8_t>(quality_override());
    *native = plat_create_font_indirect_w(&font);
    return *native != nullptr ? 0 : -1;
}

int win_describe(void* native, const char** family, int32_t* style, double* size)
{
    PlatLogFontW font{};
    // Also fails if the handle is no longer a font the platform knows.
    if (native == nullptr || plat_get_object_w(static_cast<PlatHgdiobj>(native), sizeof font, &font) <= 0)
        return -1;
    ScreenContext screen;
    PlatTextMetricW metrics{};
    {
        Selected selected(screen.dc, native);
        (void)plat_get_text_metrics_w(screen.dc, &metrics);
    }
    // The family name points to the static buffer of this function, so the caller has to copy it
    // before the next description.
    _uint_font_info_from_logfont(font, metrics, family, style, size);
    return 0;
}

int win_metrics(void* native, int32_t* width, int32_t* height, int32_t* ascent)
{
    const PlatHwnd desktop = plat_get_desktop_window();
    const PlatHdc dc = plat_get_dc(desktop);
    if (dc == nullptr || native == nullptr)
        return -1;
    PlatTextMetricW metrics{};
    int32_t got = 0;
    {
        Selected selected(dc, native);
        got = plat_get_text_metrics_w(dc, &metrics);
    }
    (void)plat_release_dc(desktop, dc);
    // Checked after the font is deselected and the context released, so a failure here leaves
    // neither behind.
    if (got == 0)
        return -1;
    *height = metrics.tmHeight;
    *ascent = metrics.tmAscent;
    // The representative width is the ascent for TrueType fonts and twice the average width plus
    // one for others, capped at the widest character. With an average of 6 and a maximum of 12, 13
    // becomes 12.
    const int32_t representative = (metrics.tmPitchAndFamily & PLAT_TMPF_TRUETYPE) != 0
                                       ? metrics.tmAscent
                                       : 2 * metrics.tmAveCharWidth + 1;
    *width = representative < metrics.tmMaxCharWidth ? representative : metrics.tmMaxCharWidth;
    return 0;
}

int win_unicode_ranges(void* native, ui_unicode_range_t** ranges)
{
    ScreenContext screen;
    Selected selected(screen.dc, native);
    // The first call gives the number of bytes needed, the second fills them. On failure ranges is
    // left untouched; on success the caller gets a new xar array.
    const uint32_t size = plat_get_font_unicode_ranges(screen.dc, nullptr);
    if (size < sizeof(PlatGlyphSet))
        return -1;
    auto* set = static_cast<PlatGlyphSet*>(getmem(size));
    set->cbThis = size;
    int result = -1;
    if (plat_get_font_unicode_ranges(screen.dc, set) != 0 && set->cRanges > 0) {
        *ranges = static_cast<ui_unicode_range_t*>(xar_alloc(0, sizeof(ui_unicode_range_t), 16));
        for (uint32_t i = 0; i < set->cRanges; ++i) {
            // Both ends are inclusive, hence the minus one: 95 glyphs from 0x20 end at 0x7E.
            const ui_unicode_range_t range{static_cast<uint16_t>(set->ranges[i].wcLow),
                                           static_cast<uint16_t>(set->ranges[i].wcLow + set->ranges[i].cGlyphs - 1)};
            int32_t at = 0;
            const int32_t count = xar_count(ranges);
            // Keeps the array sorted by first character. A range that starts where a stored one
            // does is dropped, so the first one met stays.
            while (at < count && (*ranges)[at].first < range.first)
                ++at;
            if (at < count && (*ranges)[at].first == range.first)
                continue;
            (void)xar_insert(ranges, at, 1, &range);
        }
        result = 0;
    }
    freemem(set);
    return result;
}

int win_kerning_pairs(void* native, ui_kern_pair_t** pairs)
{
    ScreenContext screen;
    Selected selected(screen.dc, native);
    const uint32_t count = plat_get_kerning_pairs_w(screen.dc, 0, nullptr);
    // A font without kerning pairs reports -1 and leaves pairs unset.
    if (count == 0)
        return -1;
    auto* native_pairs = static_cast<PlatKerningPair*>(getmem(sizeof(PlatKerningPair) * count));
    const uint32_t got = plat_get_kerning_pairs_w(screen.dc, count, native_pairs);
    *pairs = static_cast<ui_kern_pair_t*>(xar_alloc(0, sizeof(ui_kern_pair_t), 64));
    for (uint32_t i = 0; i < got; ++i) {
        // Pairs that move nothing are not stored.
        if (native_pairs[i].iKernAmount == 0)
            continue;
        // Amounts are kept in sixteenths of a pixel, so -2 pixels become -32;
        // win_check_kerning_pair scales its measured width the same way.
        const ui_kern_pair_t pair{native_pairs[i].wFirst, native_pairs[i].wSecond,
                                  static_cast<int16_t>(native_pairs[i].iKernAmount * 16), 0};
        int32_t low = 0;
        int32_t high = xar_count(pairs);
        // A binary search for the first stored pair that is not below the new one, ordered by
        // first and then second character. The insertion below keeps that order, which the next
        // search relies on.
        while (low < high) {
            const int32_t middle = (low + high) / 2;
            const ui_kern_pair_t& known = (*pairs)[middle];
            if (known.first < pair.first || (known.first == pair.first && known.second < pair.second))
                low = middle + 1;
            else
                high = middle;
        }
        // Of two entries for the same pair the first one stays.
        if (low < xar_count(pairs) && (*pairs)[low].first == pair.first && (*pairs)[low].second == pair.second)
            continue;
        (void)xar_insert(pairs, low, 1, &pair);
    }
    freemem(native_pairs);
    return 0;
}

int win_check_kerning_pair(void* native, ui_kern_pair_t* pair, int32_t predicted)
{
    ScreenContext screen;
    // With PLAT_DT_CALCRECT nothing is drawn; the platform widens this empty box to the size of
    // the two characters.
    PlatRect box{0, 0, 0, 0};
    const char16_t text[2] = {static_cast<char16_t>(pair->first), static_cast<char16_t>(pair->second)};
    {
        Selected selected(screen.dc, native);
        (void)plat_draw_text_w(screen.dc, text, 2, &box,
                               PLAT_DT_CALCRECT | PLAT_DT_NOPREFIX | PLAT_DT_SINGLELINE);
    }
    // Brought to sixteenths of a pixel to compare with predicted. With amount -32 and predicted
    // 288, a measured 19 pixels give 304, so the amount becomes -32 + 304 - 288 = -16.
    const int32_t measured = 16 * (box.right - box.left);
    if (measured == predicted) {
        pair->verified = 1;
    } else if (measured + pair->amount == predicted || measured <= predicted) {
        // The amount is left as it is; the pair is just marked as not confirmed by the platform's
        // own width.
        pair->verified = 0;
    } else {
        // The prediction then equals the native width.
        pair->amount = static_cast<int16_t>(pair->amount + measured - predicted);
        pair->verified = 1;
    }
    return pair->verified;
}

int keep_native(void**)
{
    // The native handle needs no conversion, so it stays as it is and the call reports success.
    return 0;
}

// The font must not be selected into a context at this point, or Windows will not delete it.
int win_destroy(void* native)
{
    (void)plat_delete_object(static_cast<PlatHgdiobj>(native));
    return 0;
}

int nothing()
{
    return 0;
}

// The family's font file: value data of the registry's font list whose
// cleaned name is the family with " Bold" and " Italic" as the style asks.
int win_find_file(const char* family, int32_t style, int32_t, char** path)
{
    // Adapts the driver's signature: the third argument has no use here, and the result is passed
    // on unchanged.
    return _uint_font_find_file(family, style, path);
}

// Setting up and refreshing the roles run the same function, so it has to cope with being called
// repeatedly.
const ui_font_driver s_windows_fonts = {
    .add_private = win_add_private,
    .init = win_init,
    .setup_roles = _uint_font_setup_roles,
    .refresh_roles = _uint_font_setup_roles,
    .get_metrics = win_metrics,
    .get_unicode_ranges = win_unicode_ranges,
    .get_kerning_pairs = win_kerning_pairs,
    .check_kerning_pair = win_check_kerning_pair,
    .create = win_create,
    .export_native = keep_native,
    .destroy = win_destroy,
    .describe = win_describe,
    .reserved = nothing,
    .find_file = win_find_file,
};

} // namespace

const ui_font_driver* _uint_font_driver()
{
    // Points to a constant with static lifetime, which the caller must not free.
    return &s_windows_fonts;
}
