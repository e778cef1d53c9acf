// The Windows row of the text driver over the platform's text calls: glyph
// metrics from ABC widths (or, for characters the font does not cover,
// from the widths of the character alone and doubled), and run drawing.
// Runs arrive in visual order; the native form's direction overrides, or
// glyph placement, keep the platform from reordering them again. Contexts
// with a raster operation other than copy get the text through a one-bit
// mask, and 32-bit contexts through two bitmaps from which the alpha of
// every pixel is rebuilt, since native text drawing does not keep it.
#include <algorithm>
#include <cstring>

#include "platform/display/plat_font.h"
#include "platform/display/plat_gdi.h"
#include "platform/display/plat_window.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/graphics/gfx_text.h"
#include "ui/graphics/internal/gfx_text_internal.h"
#include "ui/graphics/internal/win_gfx_internal.h"
#include "ui/graphics/internal/win_text_internal.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

constexpr int32_t kWindows8 = 0x602;
constexpr uint32_t kGlyphShaping = 0x0010;
constexpr int32_t kSharedGlyphs = 1024;
constexpr PlatColorRef kBlack = 0x000000;
constexpr PlatColorRef kWhite = 0xFFFFFF;

// The shared glyph buffer; its capacity is negated while a call uses it.
uint16_t* s_glyphs = nullptr;
int32_t s_glyph_capacity = kSharedGlyphs;

// The font selected into a context for the life of the record.
struct SelectedFont {
    PlatHdc dc;
    PlatHgdiobj previous;
    SelectedFont(PlatHdc context, void* font)
        : dc(context), previous(font != nullptr ? plat_select_object(context, static_cast<PlatHgdiobj>(font)) : nullptr)
    {
    }
    SelectedFont(const SelectedFont&) = delete;
    SelectedFont& operator=(const SelectedFont&) = delete;
    ~SelectedFont()
    {
        if (previous != nullptr)
            (void)plat_select_object(dc, previous);
    }
};

// Glyphs are measured on one memory context compatible with the screen,
// kept for the process: a context of the screen itself copies the screen's
// pixels in and compares them back out, for every glyph.
PlatHdc measuring_context()
{
    static PlatHdc s_context = nullptr;
    if (s_context == nullptr)
        s_context = plat_create_compatible_dc(nullptr);
    return s_context;
}

int32_t extent(PlatHdc dc, const char16_t* text, int32_t count)
{
    PlatSize size{};
    return plat_get_text_extent_point32_w(dc, text, count, &size) != 0 ? size.cx : 0;
}

int win_glyph_metrics(uint32_t c, ui_font font, int32_t self_kerning, int32_t covered, int32_t* advance,
                      int32_t* overhang)
{
    if (c == 0x91 || c == 0x92)
        c = u'\'';
    else if (c == 0x93 || c == 0x94)
        c = u'"';
    char16_t units[4] = {};
    int32_t count = 1;
    if (c > 0xFFFF) {
        units[0] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        units[1] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        count = 2;
    } else {
        units[0] = static_cast<char16_t>(c);
    }
    const PlatHdc dc = measuring_context();
    if (dc == nullptr)
        return -1;
    {
        SelectedFont selected(dc, _ui_font_get_native(font));
        PlatAbc abc{};
        if (covered != 0 && count == 1 && plat_get_char_abc_widths_w(dc, c, c, &abc) != 0) {
            *advance = 16 * (abc.abcA + static_cast<int32_t>(abc.abcB) + std::max(abc.abcC, 0));
            *overhang = 16 * std::max(-abc.abcC, 0);
        } else {
            const int32_t alone = extent(dc, units, count);
            std::memcpy(units + count, units, sizeof(char16_t) * static_cast<size_t>(count));
            const int32_t doubled = extent(dc, units, 2 * count);
            *advance = 16 * alone;
            *overhang = 16 * (2 * alone - doubled) - self_kerning;
        }
    }
    return 0;
}

// A stretch that needs shaping measured by the platform's placement, which
// takes text in drawing order: a right-to-left stretch in reading order is
// put back to front (a surrogate pair kept in order) and its widths mapped
// back to the units they came from.
int win_shaped_advances(const char16_t* text, int32_t length, int32_t visual, ui_font font, int32_t* advances,
                        int32_t* clusters)
{
    const PlatHdc dc = measuring_context();
    if (dc == nullptr || length <= 0)
        return -1;
    const auto n = static_cast<size_t>(length);
    bool rtl = false;
    for (int32_t i = 0; i < length && visual == 0; ++i)
        rtl = rtl || (plat_text_shaping_class(text[i]) & (PLAT_SHAPE_RTL | PLAT_SHAPE_MARK)) == PLAT_SHAPE_RTL;
    auto* drawn = static_cast<char16_t*>(getmem(sizeof(char16_t) * n));
    auto* source = static_cast<int32_t*>(getmem(sizeof(int32_t) * n)); // drawn unit -> text unit
    int32_t out = 0;
    for (int32_t end = length; end > 0 && rtl;) {
        const int32_t units = end >= 2 && gfx_text_is_low_surrogate(text[end - 1]) &&
                                      gfx_text_is_high_surrogate(text[end - 2])
                                  ? 2
                                  : 1;
        for (int32_t u = end - units; u < end; ++u) {
            drawn[out] = text[u];
            source[out++] = u;
        }
        end -= units;
    }
    for (int32_t i = 0; i < length && !rtl; ++i) {
        drawn[i] = text[i];
        source[i] = i;
    }
    auto* dx = static_cast<int32_t*>(getmem(sizeof(int32_t) * n));
    auto* order = static_cast<uint32_t*>(getmem(sizeof(uint32_t) * n));
    PlatGcpResultsW results{};
    results.lStructSize = sizeof results;
    results.lpDx = dx;
    results.lpOrder = order;
    uint32_t placed = 0;
    {
        SelectedFont selected(dc, _ui_font_get_native(font));
        placed = plat_get_character_placement_w(dc, drawn, length, 0, &results, 0);
    }
    if (placed != 0) {
        // lpOrder names each drawn unit's cluster by its first drawn unit;
        // a cluster's first unit in the text is the least it came from.
        for (size_t i = 0; i < n; ++i)
            clusters[source[i]] = length;
        for (size_t i = 0; i < n; ++i) {
            advances[source[i]] = 16 * dx[i];
            int32_t& first = clusters[source[order[i]]];
            first = std::min(first, source[i]);
        }
        for (size_t i = 0; i < n; ++i)
            clusters[source[i]] = clusters[source[order[i]]];
    }
    freemem(order);
    freemem(dx);
    freemem(source);
    freemem(drawn);
    return placed != 0 ? 0 : -1;
}

bool truetype_font(PlatHdc dc)
{
    PlatTextMetricW metrics{};
    return plat_get_text_metrics_w(dc, &metrics) != 0 && (metrics.tmPitchAndFamily & PLAT_TMPF_TRUETYPE) != 0;
}

// Glyph placement of the whole text, then the placed glyphs at the
// rectangle's reference point for the context's text alignment.
void draw_placed(PlatHdc dc, const char16_t* text, int32_t length, const PlatRect& rect)
{
    const int32_t wanted = length * 3 / 2 + 16;
    uint16_t* glyphs = nullptr;
    bool shared = false;
    if (s_glyph_capacity > 0 && wanted <= s_glyph_capacity) {
        if (s_glyphs == nullptr)
            s_glyphs = static_cast<uint16_t*>(getmem(sizeof(uint16_t) * kSharedGlyphs));
        glyphs = s_glyphs;
        s_glyph_capacity = -s_glyph_capacity;
        shared = true;
    } else {
        glyphs = static_cast<uint16_t*>(getmem(sizeof(uint16_t) * static_cast<size_t>(wanted)));
    }
    auto* advances = static_cast<int32_t*>(getmem(sizeof(int32_t) * static_cast<size_t>(wanted)));
    PlatGcpResultsW results{};
    results.lStructSize = sizeof results;
    results.lpGlyphs = reinterpret_cast<char16_t*>(glyphs);
    results.lpDx = advances;
    results.nGlyphs = static_cast<uint32_t>(wanted);
    if (plat_get_character_placement_w(dc, text, length, 0, &results, kGlyphShaping) != 0) {
        const uint32_t align = plat_get_text_align(dc);
        const int32_t x = (align & PLAT_TA_CENTER) == PLAT_TA_CENTER ? (rect.left + rect.right) / 2
                          : (align & PLAT_TA_RIGHT) != 0             ? rect.right
                                                                      : rect.left;
        (void)plat_ext_text_out_w(dc, x, rect.top, PLAT_ETO_GLYPH_INDEX, nullptr, results.lpGlyphs, results.nGlyphs,
                                  advances);
    }
    freemem(advances);
    if (shared)
        s_glyph_capacity = -s_glyph_capacity;
    else
        freemem(glyphs);
}

struct LineJob {
    const char16_t* text;
    int32_t flags;
    uint32_t format;
    bool placement;
};

void draw_target(PlatHdc dc, const LineJob& job, int32_t lines, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (lines > 1 && (job.flags & (UI_TEXT_RTL | UI_TEXT_VISUAL)) != 0) {
        const int32_t line_height = height / lines;
        const char16_t* line = job.text;
        for (int32_t i = 0; i < lines; ++i) {
            int32_t n = 0;
            while (line[n] != 0 && line[n] != u'\n')
                ++n;
            char16_t* copy = gfx_text_copy(line, n);
            const PlatRect rect{x, y + i * line_height, x + width, y + (i + 1) * line_height};
            _uint_text_draw_line(dc, copy, job.flags, job.format, &rect, job.placement ? 1 : 0);
            freemem(copy);
            line += line[n] != 0 ? n + 1 : n;
        }
        return;
    }
    const PlatRect rect{x, y, x + width, y + height};
    _uint_text_draw_line(dc, job.text, job.flags, job.format, &rect, job.placement ? 1 : 0);
}

// A memory context holding a new section of the size: 32 bits (top-down,
// with alpha) or one bit.
struct Scratch {
    PlatHdc dc = nullptr;
    PlatHbitmap bitmap = nullptr;
    PlatHgdiobj held = nullptr;
    uint32_t* pixels = nullptr;

    Scratch(PlatHdc like, int32_t width, int32_t height, bool colour)
    {
        dc = plat_create_compatible_dc(like);
        if (dc == nullptr)
            return;
        if (colour) {
            uint8_t* bits = nullptr;
            bitmap = win_gfx_bitmap32_create(dc, width, height, &bits, nullptr);
            pixels = reinterpret_cast<uint32_t*>(bits);
        } else {
            bitmap = plat_create_bitmap(width, height, 1, 1, nullptr);
        }
        if (bitmap != nullptr)
            held = plat_select_object(dc, bitmap);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch()
    {
        if (held != nullptr)
            (void)plat_select_object(dc, held);
        if (bitmap != nullptr && win_gfx_bitmap32_delete(bitmap) == 0)
            (void)plat_delete_object(bitmap);
        if (dc != nullptr)
            (void)plat_delete_dc(dc);
    }
    [[nodiscard]] bool ready(bool colour) const { return dc != nullptr && bitmap != nullptr && (!colour || pixels != nullptr); }
};

// Text through a one-bit mask combined with the target by its operation.
void draw_masked(PlatHdc dc, int32_t rop, const LineJob& job, int32_t lines, const ui_point& at, int32_t width,
                 int32_t height, void* font)
{
    Scratch mask(dc, width + 1, height, false);
    if (!mask.ready(false))
        return;
    SelectedFont selected(mask.dc, font);
    (void)plat_pat_blt(mask.dc, 0, 0, width + 1, height, PLAT_WHITENESS);
    (void)plat_set_bk_mode(mask.dc, PLAT_TRANSPARENT);
    (void)plat_set_text_color(mask.dc, kBlack);
    (void)plat_set_text_align(mask.dc, plat_get_text_align(dc));
    draw_target(mask.dc, job, lines, 0, 0, width, height);
    const PlatColorRef text = plat_get_text_color(dc);
    const PlatColorRef background = plat_get_bk_color(dc);
    uint32_t combine = PLAT_SRCCOPY;
    if (rop == PLAT_R2_NOT) {
        (void)plat_set_text_color(dc, kWhite);
        (void)plat_set_bk_color(dc, kBlack);
        combine = PLAT_SRCINVERT;
    } else if (rop == PLAT_R2_XORPEN) {
        (void)plat_set_text_color(dc, background ^ text);
        (void)plat_set_bk_color(dc, kBlack);
        combine = PLAT_SRCINVERT;
    } else if (rop == PLAT_R2_MASKPEN) {
        combine = PLAT_SRCAND;
    } else if (rop == PLAT_R2_MERGEPEN) {
        combine = PLAT_SRCPAINT;
    }
    (void)plat_bit_blt(dc, at.x, at.y, width + 1, height, mask.dc, 0, 0, combine);
    (void)plat_set_text_color(dc, text);
    (void)plat_set_bk_color(dc, background);
}

// One pixel of the 32-bit path: saved is the target before the text, drawn
// after it, white the text drawn in white over black.
uint32_t blend_pixel(uint32_t saved, uint32_t drawn, uint32_t white)
{
    const int32_t saved_alpha = static_cast<int32_t>(saved >> 24);
    if (saved_alpha == 255)
        return 0xFF000000u | (drawn & 0x00FFFFFF);
    const int32_t b0 = static_cast<int32_t>(white & 0xFF);
    const int32_t b1 = static_cast<int32_t>((white >> 8) & 0xFF);
    const int32_t b2 = static_cast<int32_t>((white >> 16) & 0xFF);
    const int32_t coverage = (601 * b1 + 306 * b0 + 117 * b2) >> 10;
    if (coverage == 0)
        return (static_cast<uint32_t>(saved_alpha) << 24) | (drawn & 0x00FFFFFF);
    if (coverage >= 255)
        return 0xFF000000u | (drawn & 0x00FFFFFF);
    const int32_t v = std::max(saved_alpha, coverage);
    uint32_t result = static_cast<uint32_t>(v) << 24;
    for (int32_t shift = 0; shift < 24; shift += 8) {
        const int32_t s = static_cast<int32_t>((saved >> shift) & 0xFF);
        const int32_t d = static_cast<int32_t>((drawn >> shift) & 0xFF);
        const int32_t channel = std::clamp(s + v * (d * v / 255 - s) / 255, 0, 255);
        result |= static_cast<uint32_t>(channel) << shift;
    }
    return result;
}

// Text on a 32-bit context with the alpha of every pixel rebuilt.
void draw_alpha(PlatHdc dc, const LineJob& job, int32_t lines, const ui_point& at, int32_t width, int32_t height,
                void* font)
{
    const int32_t w = width + 1;
    Scratch drawn(dc, w, height, true);
    Scratch white(dc, w, height, true);
    if (!drawn.ready(true) || !white.ready(true))
        return;
    (void)plat_bit_blt(drawn.dc, 0, 0, w, height, dc, at.x, at.y, PLAT_SRCCOPY);
    (void)plat_gdi_flush();
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(height);
    auto* saved = static_cast<uint32_t*>(getmem(sizeof(uint32_t) * count));
    std::memcpy(saved, drawn.pixels, sizeof(uint32_t) * count);
    const uint32_t align = plat_get_text_align(dc);
    {
        SelectedFont selected(drawn.dc, font);
        (void)plat_set_bk_mode(drawn.dc, PLAT_TRANSPARENT);
        (void)plat_set_text_color(drawn.dc, plat_get_text_color(dc));
        (void)plat_set_text_align(drawn.dc, align);
        draw_target(drawn.dc, job, lines, 0, 0, width, height);
    }
    {
        SelectedFont selected(white.dc, font);
        (void)plat_set_bk_mode(white.dc, PLAT_TRANSPARENT);
        (void)plat_set_text_color(white.dc, kWhite);
        (void)plat_set_text_align(white.dc, align);
        draw_target(white.dc, job, lines, 0, 0, width, height);
    }
    (void)plat_gdi_flush();
    for (size_t i = 0; i < count; ++i)
        drawn.pixels[i] = blend_pixel(saved[i], drawn.pixels[i], white.pixels[i]);
    freemem(saved);
    (void)plat_bit_blt(dc, at.x, at.y, w, height, drawn.dc, 0, 0, PLAT_SRCCOPY);
}

int win_draw_run(const char16_t* text, int32_t flags, ui_font font, const ui_point* position, const ui_size* size,
                 int32_t alignment, ui_gfx* gfx)
{
    const PlatHdc dc = gfx_dc(gfx);
    if (text == nullptr || dc == nullptr)
        return -1;
    int32_t lines = 1;
    for (const char16_t* c = text; *c != 0; ++c)
        lines += *c == u'\n' ? 1 : 0;
    // Alignment places the lines of a text against each other; a single
    // line starts at the position.
    if (lines == 1)
        alignment = UI_TEXT_ALIGN_LEFT;
    uint32_t format = alignment == UI_TEXT_ALIGN_RIGHT    ? PLAT_DT_RIGHT
                      : alignment == UI_TEXT_ALIGN_CENTER ? PLAT_DT_CENTER
                                                          : 0;
    if ((flags & UI_TEXT_MNEMONIC) == 0)
        format |= PLAT_DT_NOPREFIX;
    else if ((flags & UI_TEXT_HIDE_MNEMONIC) != 0)
        format |= PLAT_DT_HIDEPREFIX;
    void* native_font = _ui_font_get_native(font);
    const int32_t background_mode = plat_set_bk_mode(dc, PLAT_TRANSPARENT);
    SelectedFont selected(dc, native_font);
    // The platform's text calls have no reordering of their own to report,
    // so only the Windows 8 request selects placement.
    const bool placement = (flags & UI_TEXT_MNEMONIC) == 0 && truetype_font(dc) &&
                           (flags & UI_TEXT_PLACEMENT) != 0 && _uint_get_os_version() >= kWindows8;
    const uint32_t previous_align = plat_get_text_align(dc);
    if (placement)
        (void)plat_set_text_align(dc, alignment == UI_TEXT_ALIGN_RIGHT    ? PLAT_TA_RIGHT
                                      : alignment == UI_TEXT_ALIGN_CENTER ? PLAT_TA_CENTER
                                                                          : PLAT_TA_LEFT);
    const LineJob job{text, flags, format, placement};
    const int32_t rop = plat_get_rop2(dc);
    if (rop != PLAT_R2_COPYPEN)
        draw_masked(dc, rop, job, lines, *position, size->width, size->height, native_font);
    else if (gfx->depth < 32)
        draw_target(dc, job, lines, position->x, position->y, size->width, size->height);
    else
        draw_alpha(dc, job, lines, *position, size->width, size->height, native_font);
    (void)plat_set_text_align(dc, previous_align);
    if (background_mode != 0)
        (void)plat_set_bk_mode(dc, background_mode);
    return 0;
}

const ui_text_driver s_windows_text = {
    .glyph_metrics = win_glyph_metrics, .draw_run = win_draw_run, .shaped_advances = win_shaped_advances};

} // namespace

void _uint_text_draw_line(void* native, const char16_t* text, int32_t flags, uint32_t format, const PlatRect* rect,
                          int32_t placement)
{
    const auto dc = static_cast<PlatHdc>(native);
    if (text == nullptr || text[0] == 0 || dc == nullptr)
        return;
    const char16_t* native_text =
        _ui_text_to_native_ex(text, UI_TEXT_TO_END, flags | UI_TEXT_PLAIN_QUOTES, placement == 0 ? 1 : 0, u"\r\n");
    if (native_text == nullptr)
        return;
    // The native form lives in a shared buffer the next call reuses.
    char16_t* copy = gfx_text_copy(native_text, gfx_text_length(native_text));
    PlatRect box = *rect;
    if (placement == 0)
        (void)plat_draw_text_w(dc, copy, -1, &box, format | PLAT_DT_NOCLIP);
    else
        draw_placed(dc, copy, gfx_text_length(copy), box);
    freemem(copy);
}

const ui_text_driver* _uint_text_driver()
{
    return &s_windows_text;
}
