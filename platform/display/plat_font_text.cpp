// Text measured and drawn in the order given (no reordering), one glyph per
// character except where shaping lays a piece out (plat_font_shape.cpp):
// extents, character placement with clusters, ExtTextOut with
// alignment, opaque backgrounds, clipping rectangles, underline and
// strike-out, and DrawText's lines, alignment, word breaks and '&' prefixes.
// Glyph coverage goes through the clip like every other drawing; drawn
// pixels take the text colour with the alpha byte cleared as coverage grows.
#include "platform/display/internal/font_internal.h"

#include "platform/plat_lasterror.h"

#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstring>

using namespace plat_font;
using namespace plat_gdi;

namespace {

bool is_high(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool is_low(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

// Direction marks, embeddings, overrides and joiners are invisible and take
// no room, as on Windows, even in a face that has no glyph for them.
bool is_format_control(char16_t c) {
    return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

constexpr uint32_t NO_GLYPH = UINT32_MAX;

// A glyph placed in a run: at its cluster's left edge (the left of the
// cluster's first unit) plus its offset, raised by rise.
struct Placed {
    uint32_t index;
    const GlyphImage* image;
    uint32_t unit;   // the first unit of its cluster
    int32_t offset;  // pixels right of the cluster's left edge
    int32_t rise;    // pixels up from the baseline
};

// A text laid out left to right in the order given. Characters of scripts
// that need no shaping are one glyph each (a surrogate pair one glyph at
// its first unit) with the font's whole-pixel advances; the pieces that
// need shaping are shaped per face into clusters, whose width the units
// of the cluster share.
struct Run {
    std::vector<Placed> glyphs;           // in drawing order
    std::vector<int32_t> advances;        // per unit
    std::vector<uint32_t> cluster;        // per unit: the first unit of its cluster
    std::vector<uint32_t> first_glyph;    // per unit: the first glyph of its cluster, NO_GLYPH for none
};

// One code point of a text, with the units it spans.
struct CodePoint {
    uint32_t value;
    uint32_t at;
    uint32_t units;
    uint32_t shaping;  // plat_text_shaping_class
};

uint32_t code_point_at(const char16_t* text, uint32_t i, uint32_t count, uint32_t* units) {
    if (is_high(text[i]) && i + 1 < count && is_low(text[i + 1])) {
        *units = 2;
        return 0x10000 + ((uint32_t(text[i]) - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
    }
    *units = 1;
    return text[i];
}

// True when some character of the text needs shaping.
bool needs_shaping(const char16_t* text, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (text[i] < 0x0300) continue;
        uint32_t units;
        if (plat_text_shaping_class(code_point_at(text, i, count, &units)) & PLAT_SHAPE_NEEDED) return true;
        i += units - 1;
    }
    return false;
}

void place_unshaped(PlatHdc dc, FontObject* font, const char16_t* text, const CodePoint& c, const int32_t* dx,
                    Run* run) {
    const uint32_t i = c.at;
    if (c.units == 1 && is_format_control(text[i])) {
        run->advances[i] = dx ? dx[i] : 0;
        return;
    }
    const GlyphImage* image = &char_glyph(font, c.value);
    run->first_glyph[i] = uint32_t(run->glyphs.size());
    run->glyphs.push_back({glyph_index(font, c.value), image, i, 0, 0});
    run->advances[i] = dx ? dx[i] : image->advance + dc->state.char_extra;
    if (c.units == 2) {
        run->first_glyph[i + 1] = run->first_glyph[i];
        run->advances[i + 1] = dx ? dx[i + 1] : 0;
    }
}

// Shapes the code points [a, b) of one face and direction, given in the
// order they are drawn; false when they cannot be shaped.
bool place_shaped(PlatHdc dc, FontObject* font, FT_Face face, const char16_t* text, const CodePoint* points,
                  uint32_t a, uint32_t b, bool rtl, Run* run) {
    // The logical text (a right-to-left piece arrives drawn, back to
    // front) and, per logical unit, the unit of the text it came from.
    std::u16string logical;
    std::vector<uint32_t> source;
    for (uint32_t k = 0; k < b - a; ++k) {
        const CodePoint& c = points[rtl ? b - 1 - k : a + k];
        for (uint32_t u = 0; u < c.units; ++u) {
            logical.push_back(text[c.at + u]);
            source.push_back(c.at + u);
        }
    }
    std::vector<ShapedGlyph> shaped;
    if (!shape_run(font, face, logical.data(), uint32_t(logical.size()), rtl, &shaped)) return false;
    std::vector<uint32_t> starts;
    for (const ShapedGlyph& g : shaped) starts.push_back(g.cluster);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    for (size_t g = 0; g < shaped.size();) {
        const uint32_t cluster = shaped[g].cluster;
        auto next = std::upper_bound(starts.begin(), starts.end(), cluster);
        const uint32_t end = next == starts.end() ? uint32_t(logical.size()) : *next;
        uint32_t low = UINT32_MAX, high = 0;
        for (uint32_t u = cluster; u < end; ++u) {
            low = std::min(low, source[u]);
            high = std::max(high, source[u]);
        }
        const uint32_t first = uint32_t(run->glyphs.size());
        int32_t width = 0;
        for (; g < shaped.size() && shaped[g].cluster == cluster; ++g) {
            run->glyphs.push_back({shaped[g].index, shaped[g].image, low, width + shaped[g].x_offset, shaped[g].y_offset});
            width += shaped[g].advance;
        }
        const int32_t units = int32_t(high - low + 1);
        for (uint32_t u = low; u <= high; ++u) {
            run->advances[u] = width / units + (u == low ? width % units : 0) + dc->state.char_extra;
            run->cluster[u] = low;
            run->first_glyph[u] = first;
        }
    }
    return true;
}

// The face a code point of a piece is shaped with: a mark or joiner goes
// with the character it combines with.
FT_Face piece_face(FontObject* font, const CodePoint* points, uint32_t a, uint32_t b, uint32_t k) {
    uint32_t base = k;
    while (base > a && (points[base].shaping & PLAT_SHAPE_MARK)) --base;
    while (base + 1 < b && (points[base].shaping & PLAT_SHAPE_MARK)) ++base;
    return char_face(font, points[base].value);
}

// Which code points are shaped, and in which direction: -1 not shaped, 0
// left to right, 1 right to left (drawn back to front). A mark combines
// with the right-to-left character it is drawn before, else with the
// character before it.
std::vector<int8_t> shaping_directions(const std::vector<CodePoint>& points) {
    const size_t n = points.size();
    std::vector<int8_t> direction(n, -1);
    for (size_t k = 0; k < n; ++k) {
        const uint32_t shaping = points[k].shaping;
        if (!(shaping & PLAT_SHAPE_NEEDED)) continue;
        if (!(shaping & PLAT_SHAPE_MARK)) {
            direction[k] = (shaping & PLAT_SHAPE_RTL) ? 1 : 0;
            continue;
        }
        size_t next = k + 1;
        while (next < n && (points[next].shaping & PLAT_SHAPE_MARK)) ++next;
        if (next < n && (points[next].shaping & PLAT_SHAPE_NEEDED) && (points[next].shaping & PLAT_SHAPE_RTL)) {
            direction[k] = 1;
            continue;
        }
        size_t base = k;
        while (base > 0 && (points[base].shaping & PLAT_SHAPE_MARK)) --base;
        const uint32_t b = points[base].value;
        const bool has_base = base != k && !(points[base].shaping & PLAT_SHAPE_MARK) && b != u'\t' && b != u'\n' &&
                              b != u'\r' && !(points[base].units == 1 && is_format_control(char16_t(b)));
        direction[k] = has_base && (points[base].shaping & PLAT_SHAPE_RTL) ? 1 : 0;
        if (has_base && direction[base] < 0) direction[base] = direction[k];
    }
    return direction;
}

void layout_shaped(PlatHdc dc, FontObject* font, const char16_t* text, uint32_t count, const int32_t* dx, Run* run) {
    std::vector<CodePoint> points;
    for (uint32_t i = 0; i < count;) {
        CodePoint c{};
        c.at = i;
        c.value = code_point_at(text, i, count, &c.units);
        c.shaping = plat_text_shaping_class(c.value);
        points.push_back(c);
        i += c.units;
    }
    const std::vector<int8_t> direction = shaping_directions(points);
    const uint32_t n = uint32_t(points.size());
    for (uint32_t k = 0; k < n;) {
        if (direction[k] < 0) {
            place_unshaped(dc, font, text, points[k], dx, run);
            ++k;
            continue;
        }
        uint32_t end = k;
        while (end < n && direction[end] == direction[k]) ++end;
        // Font runs: the piece split where the face changes.
        for (uint32_t a = k; a < end;) {
            FT_Face face = piece_face(font, points.data(), k, end, a);
            uint32_t b = a + 1;
            while (b < end && piece_face(font, points.data(), k, end, b) == face) ++b;
            if (!place_shaped(dc, font, face, text, points.data(), a, b, direction[k] == 1, run))
                for (uint32_t u = a; u < b; ++u) place_unshaped(dc, font, text, points[u], dx, run);
            a = b;
        }
        k = end;
    }
    if (dx)
        for (uint32_t i = 0; i < count; ++i) run->advances[i] = dx[i];
}

Run layout(PlatHdc dc, FontObject* font, const char16_t* text, uint32_t count, bool glyph_indices, const int32_t* dx) {
    Run run;
    run.advances.resize(count, 0);
    run.cluster.resize(count);
    run.first_glyph.resize(count, NO_GLYPH);
    for (uint32_t i = 0; i < count; ++i) run.cluster[i] = i;
    if (glyph_indices) {
        for (uint32_t i = 0; i < count; ++i) {
            const GlyphImage* image = &glyph(font, text[i]);
            run.first_glyph[i] = i;
            run.glyphs.push_back({text[i], image, i, 0, 0});
            run.advances[i] = dx ? dx[i] : image->advance + dc->state.char_extra;
        }
        return run;
    }
    if (needs_shaping(text, count) && shaping_available()) {
        layout_shaped(dc, font, text, count, dx, &run);
        return run;
    }
    for (uint32_t i = 0; i < count;) {
        CodePoint c{};
        c.at = i;
        c.value = code_point_at(text, i, count, &c.units);
        place_unshaped(dc, font, text, c, dx, &run);
        i += c.units;
    }
    return run;
}

int32_t run_width(const Run& run) {
    int32_t w = 0;
    for (int32_t a : run.advances) w += a;
    return w;
}

// The left edge of each unit, and the run's width last.
std::vector<int32_t> unit_lefts(const Run& run) {
    std::vector<int32_t> left(run.advances.size() + 1, 0);
    for (size_t i = 0; i < run.advances.size(); ++i) left[i + 1] = left[i] + run.advances[i];
    return left;
}

// Lays glyph coverage on one device row inside the clip and the limit.
void blend_row(PlatHdc dc, int32_t y, int32_t x0, const uint8_t* coverage, int32_t n, uint32_t colour, bool hard,
               const PlatRect* limit) {
    const Surface& sf = surface_of(dc);
    for (const PlatRect& c : clip_rects(dc)) {
        if (c.top > y) break;
        if (y >= c.bottom) continue;
        int32_t a = std::max(x0, c.left), b = std::min(x0 + n, c.right);
        if (limit) {
            if (y < limit->top || y >= limit->bottom) return;
            a = std::max(a, limit->left);
            b = std::min(b, limit->right);
        }
        uint32_t* row = sf.row(y);
        for (int32_t x = a; x < b; ++x) {
            uint32_t k = coverage[x - x0];
            if (k == 0) continue;
            if (hard || k == 255) {
                if (!hard || k >= 128) row[x] = colour;
                continue;
            }
            uint32_t d = row[x], out = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                uint32_t s = (colour >> shift) & 0xFF, t = (d >> shift) & 0xFF;
                out |= ((s * k + t * (255 - k) + 127) / 255) << shift;
            }
            uint32_t alpha = ((d >> 24) * (255 - k) + 127) / 255;
            row[x] = out | (alpha << 24);
        }
    }
}

void fill_device(PlatHdc dc, PlatRect r, uint32_t colour, const PlatRect* limit) {
    if (limit) {
        r = {std::max(r.left, limit->left), std::max(r.top, limit->top), std::min(r.right, limit->right),
             std::min(r.bottom, limit->bottom)};
    }
    Paint paint;
    paint.kind = Paint::solid;
    paint.pixel = colour;
    fill_rect(dc, r, paint, PLAT_R2_COPYPEN);
}

// Draws a laid-out run with its baseline's left end at (x, baseline) in device pixels.
void draw_run(PlatHdc dc, FontObject* font, const Run& run, int32_t x, int32_t baseline, const PlatRect* limit) {
    uint32_t colour = resolve_color(dc, dc->state.text_color);
    bool hard = font->mono || surface_of(dc).mono;
    const std::vector<int32_t> left = unit_lefts(run);
    for (const Placed& placed : run.glyphs) {
        const GlyphImage& g = *placed.image;
        const int32_t pen = x + left[placed.unit] + placed.offset;
        for (int32_t row = 0; row < g.rows; ++row)
            blend_row(dc, baseline - placed.rise - g.top + row, pen + g.left,
                      g.coverage.data() + size_t(row) * size_t(g.width), g.width, colour, hard, limit);
    }
    const int32_t pen = x + left.back();
    if (!font->log.lfUnderline && !font->log.lfStrikeOut) return;
    FT_Face face = face_of(font);
    if (!face) return;
    int32_t upem = face->units_per_EM ? face->units_per_EM : 2048;
    int32_t thickness = std::max(1, (face->underline_thickness * font->ppem + upem / 2) / upem);
    if (font->log.lfUnderline) {
        int32_t below = std::max(1, (-face->underline_position * font->ppem + upem / 2) / upem);
        fill_device(dc, {x, baseline + below, pen, baseline + below + thickness}, colour, limit);
    }
    if (font->log.lfStrikeOut) {
        auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        int32_t up = os2 && os2->version != 0xFFFF ? (os2->yStrikeoutPosition * font->ppem + upem / 2) / upem
                                                   : font->metrics.tmAscent / 3;
        fill_device(dc, {x, baseline - up, pen, baseline - up + thickness}, colour, limit);
    }
}

}  // namespace

uint32_t plat_set_text_align(PlatHdc dc, uint32_t align) {
    if (!check_dc(dc)) return PLAT_GDI_ERROR;
    uint32_t previous = dc->state.text_align;
    dc->state.text_align = align;
    return previous;
}

uint32_t plat_get_text_align(PlatHdc dc) {
    if (!check_dc(dc)) return PLAT_GDI_ERROR;
    return dc->state.text_align;
}

int32_t plat_set_text_character_extra(PlatHdc dc, int32_t extra) {
    if (!check_dc(dc)) return int32_t(0x80000000);
    int32_t previous = dc->state.char_extra;
    dc->state.char_extra = extra;
    return previous;
}

int32_t plat_get_text_extent_point32_w(PlatHdc dc, const char16_t* text, int32_t count, PlatSize* out) {
    FontObject* font = checked_font(dc);
    if (!font) return 0;
    if (!out || count < 0 || (count > 0 && !text)) return plat_gdi_invalid_parameter();
    std::lock_guard<std::mutex> hold(lock());
    Run run = layout(dc, font, text, uint32_t(count), false, nullptr);
    *out = {run_width(run), font->metrics.tmHeight};
    return 1;
}

uint32_t plat_get_character_placement_w(PlatHdc dc, const char16_t* text, int32_t count, int32_t max_extent,
                                        PlatGcpResultsW* results, uint32_t flags) {
    constexpr uint32_t max_extent_flag = 0x00100000;
    FontObject* font = checked_font(dc);
    if (!font) return 0;
    if (count < 0 || (count > 0 && !text)) return plat_gdi_invalid_parameter();
    std::lock_guard<std::mutex> hold(lock());
    Run run = layout(dc, font, text, uint32_t(count), false, nullptr);
    // A cluster fits whole or not at all.
    int32_t width = 0, fit = 0;
    for (int32_t i = 0; i < count;) {
        int32_t end = i + 1, cluster_width = run.advances[size_t(i)];
        while (end < count && run.cluster[size_t(end)] == uint32_t(i)) cluster_width += run.advances[size_t(end++)];
        if ((flags & max_extent_flag) && width + cluster_width > max_extent) break;
        width += cluster_width;
        fit = end;
        i = end;
    }
    if (results) {
        const uint32_t capacity = results->nGlyphs ? results->nGlyphs : UINT32_MAX;
        const uint32_t n = std::min<uint32_t>(uint32_t(fit), capacity);
        const std::vector<int32_t> left = unit_lefts(run);
        // With glyphs asked for, the glyphs and their advances are what
        // ExtTextOut draws with ETO_GLYPH_INDEX: a surrogate pair is one
        // glyph, a format control has none (glyph 0 would draw the face's
        // missing-glyph box), a shaped cluster has the glyphs shaping gave
        // it, and a glyph's advance reaches the next glyph's place. Without
        // them every unit counts, and a unit of a cluster is ordered at the
        // cluster's first unit. Every unit of a cluster has the cluster's
        // caret position: the caret moves by cluster.
        const bool by_glyph = results->lpGlyphs != nullptr;
        std::vector<int32_t> places;
        uint32_t glyphs = 0;
        for (uint32_t i = 0; i < n; ++i) {
            if (results->lpOutString) results->lpOutString[i] = text[i];
            if (results->lpCaretPos) results->lpCaretPos[i] = left[run.cluster[i]];
            if (results->lpClass) results->lpClass[i] = 0;
            if (!by_glyph) {
                if (results->lpOrder) results->lpOrder[i] = run.cluster[i];
                if (results->lpDx) results->lpDx[i] = run.advances[i];
                continue;
            }
            for (; glyphs < run.glyphs.size() && run.glyphs[glyphs].unit == i && glyphs < capacity; ++glyphs) {
                results->lpGlyphs[glyphs] = char16_t(run.glyphs[glyphs].index);
                places.push_back(left[i] + run.glyphs[glyphs].offset);
            }
            if (results->lpOrder)
                results->lpOrder[i] = run.first_glyph[i] != NO_GLYPH ? run.first_glyph[i] : glyphs > 0 ? glyphs - 1 : 0;
        }
        if (by_glyph && results->lpDx) {
            places.push_back(left[n]);
            for (uint32_t g = 0; g < glyphs; ++g) results->lpDx[g] = places[g + 1] - places[g];
        }
        results->nGlyphs = by_glyph ? glyphs : n;
        results->nMaxFit = fit;
    }
    return (uint32_t(font->metrics.tmHeight & 0xFFFF) << 16) | uint32_t(width & 0xFFFF);
}

int32_t plat_ext_text_out_w(PlatHdc dc, int32_t x, int32_t y, uint32_t options, const PlatRect* rect,
                            const char16_t* text, uint32_t count, const int32_t* dx) {
    FontObject* font = checked_font(dc);
    if (!font) return 0;
    if (count > 0 && !text) return plat_gdi_invalid_parameter();
    std::lock_guard<std::mutex> hold(lock());
    bool update = dc->state.text_align & PLAT_TA_UPDATECP;
    if (update) {
        x = dc->state.position.x;
        y = dc->state.position.y;
    }
    PlatRect limit{};
    const PlatRect* clip = nullptr;
    if (rect) {
        PlatPoint a = to_device(dc, rect->left, rect->top), b = to_device(dc, rect->right, rect->bottom);
        limit = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
        if (options & PLAT_ETO_OPAQUE) fill_device(dc, limit, resolve_color(dc, dc->state.bk_color), nullptr);
        if (options & PLAT_ETO_CLIPPED) clip = &limit;
    }
    Run run = layout(dc, font, text, count, options & PLAT_ETO_GLYPH_INDEX, dx);
    int32_t width = run_width(run);
    PlatPoint p = to_device(dc, x, y);
    uint32_t horizontal = dc->state.text_align & PLAT_TA_CENTER;
    int32_t left = horizontal == PLAT_TA_RIGHT ? p.x - width : horizontal == PLAT_TA_CENTER ? p.x - width / 2 : p.x;
    uint32_t vertical = dc->state.text_align & PLAT_TA_BASELINE;
    int32_t baseline = vertical == PLAT_TA_BASELINE ? p.y
                       : vertical == PLAT_TA_BOTTOM ? p.y - font->metrics.tmDescent
                                                    : p.y + font->metrics.tmAscent;
    if (dc->state.bk_mode == PLAT_OPAQUE && count > 0)
        fill_device(dc, {left, baseline - font->metrics.tmAscent, left + width, baseline + font->metrics.tmDescent},
                    resolve_color(dc, dc->state.bk_color), clip);
    draw_run(dc, font, run, left, baseline, clip);
    if (update) {
        if (horizontal == PLAT_TA_LEFT) dc->state.position.x += width;
        else if (horizontal == PLAT_TA_RIGHT) dc->state.position.x -= width;
    }
    return 1;
}

int32_t plat_text_out_w(PlatHdc dc, int32_t x, int32_t y, const char16_t* text, int32_t count) {
    if (count < 0) return plat_gdi_invalid_parameter();
    return plat_ext_text_out_w(dc, x, y, 0, nullptr, text, uint32_t(count), nullptr);
}

// ---- DrawText ----

namespace {

struct Line {
    std::u16string text;
    int32_t underline = -1;  // the unit the prefix marks, or -1
    int32_t width = 0;
};

int32_t measure(PlatHdc dc, FontObject* font, const std::u16string& text) {
    return run_width(layout(dc, font, text.data(), uint32_t(text.size()), false, nullptr));
}

// Strips '&' prefixes ("&&" is one '&'); the marked unit comes back.
std::u16string strip_prefixes(const std::u16string& text, int32_t* marked) {
    std::u16string out;
    *marked = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != u'&') *marked = int32_t(out.size());
        }
        out.push_back(text[i]);
    }
    return out;
}

std::vector<Line> break_lines(PlatHdc dc, FontObject* font, const std::u16string& text, uint32_t format,
                              int32_t max_width) {
    std::vector<std::u16string> raw;
    if (format & PLAT_DT_SINGLELINE) {
        std::u16string one;
        for (char16_t c : text)
            if (c != u'\r' && c != u'\n') one.push_back(c);
        raw.push_back(one);
    } else {
        std::u16string current;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == u'\r' || text[i] == u'\n') {
                raw.push_back(current);
                current.clear();
                if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            } else {
                current.push_back(text[i]);
            }
        }
        raw.push_back(current);
    }
    std::vector<Line> lines;
    for (std::u16string& r : raw) {
        if (format & PLAT_DT_EXPANDTABS) {
            std::u16string expanded;
            for (char16_t c : r) expanded += c == u'\t' ? std::u16string(8, u' ') : std::u16string(1, c);
            r = expanded;
        }
        Line line;
        line.text = (format & PLAT_DT_NOPREFIX) ? r : strip_prefixes(r, &line.underline);
        if ((format & PLAT_DT_WORDBREAK) && !(format & PLAT_DT_SINGLELINE)) {
            // Breaks at the last space that keeps the line inside the width;
            // a word wider than the line stays whole.
            std::u16string rest = line.text;
            int32_t offset = 0;
            while (measure(dc, font, rest) > max_width) {
                size_t cut = std::u16string::npos;
                for (size_t i = 1; i < rest.size(); ++i)
                    if (rest[i] == u' ' && measure(dc, font, rest.substr(0, i)) <= max_width) cut = i;
                if (cut == std::u16string::npos) break;
                Line head;
                head.text = rest.substr(0, cut);
                if (line.underline >= offset && line.underline < offset + int32_t(cut))
                    head.underline = line.underline - offset;
                lines.push_back(head);
                size_t next = cut;
                while (next < rest.size() && rest[next] == u' ') ++next;
                offset += int32_t(next);
                rest = rest.substr(next);
            }
            Line tail;
            tail.text = rest;
            if (line.underline >= offset) tail.underline = line.underline - offset;
            lines.push_back(tail);
        } else {
            lines.push_back(line);
        }
    }
    for (Line& l : lines) l.width = measure(dc, font, l.text);
    return lines;
}

}  // namespace

int32_t plat_draw_text_w(PlatHdc dc, const char16_t* text, int32_t count, PlatRect* rect, uint32_t format) {
    FontObject* font = checked_font(dc);
    if (!font) return 0;
    if (!text || !rect) return plat_gdi_invalid_parameter();
    std::u16string all = count < 0 ? std::u16string(text) : std::u16string(text, size_t(count));
    std::lock_guard<std::mutex> hold(lock());
    std::vector<Line> lines = break_lines(dc, font, all, format, rect->right - rect->left);
    int32_t line_height = font->metrics.tmHeight;
    int32_t height = line_height * int32_t(lines.size());
    int32_t widest = 0;
    for (const Line& l : lines) widest = std::max(widest, l.width);
    if (format & PLAT_DT_CALCRECT) {
        rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
        return height;
    }
    int32_t top = rect->top;
    if (format & PLAT_DT_SINGLELINE) {
        if (format & PLAT_DT_VCENTER) top = rect->top + (rect->bottom - rect->top - line_height) / 2;
        else if (format & PLAT_DT_BOTTOM) top = rect->bottom - line_height;
    }
    PlatPoint a = to_device(dc, rect->left, rect->top), b = to_device(dc, rect->right, rect->bottom);
    PlatRect limit{a.x, a.y, b.x, b.y};
    const PlatRect* clip = (format & PLAT_DT_NOCLIP) ? nullptr : &limit;
    uint32_t colour = resolve_color(dc, dc->state.text_color);
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        int32_t x = rect->left;
        if (format & PLAT_DT_CENTER) x = rect->left + (rect->right - rect->left - l.width) / 2;
        else if (format & PLAT_DT_RIGHT) x = rect->right - l.width;
        PlatPoint p = to_device(dc, x, top + int32_t(i) * line_height);
        int32_t baseline = p.y + font->metrics.tmAscent;
        Run run = layout(dc, font, l.text.data(), uint32_t(l.text.size()), false, nullptr);
        if (!(format & PLAT_DT_PREFIXONLY)) {
            if (dc->state.bk_mode == PLAT_OPAQUE && !l.text.empty())
                fill_device(dc, {p.x, p.y, p.x + l.width, p.y + line_height}, resolve_color(dc, dc->state.bk_color),
                            clip);
            draw_run(dc, font, run, p.x, baseline, clip);
        }
        if (l.underline >= 0 && !(format & PLAT_DT_HIDEPREFIX)) {
            int32_t start = p.x;
            for (int32_t k = 0; k < l.underline; ++k) start += run.advances[size_t(k)];
            fill_device(dc, {start, baseline + 1, start + run.advances[size_t(l.underline)], baseline + 2}, colour,
                        clip);
        }
    }
    return height;
}
