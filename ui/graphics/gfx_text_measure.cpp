// Measuring plain text: per-character advances and overhangs cached in the
// font's metrics (inline tables below 256, a 65536-entry table for the rest
// of the basic plane made on first use, supplementary characters measured
// every time), kerning pairs checked against native drawing once and
// dropped for good when wrong, tab fields, and shortening with "...". The
// driver rows of the display kinds without native text live here too.
#include <algorithm>
#include <cstring>

#include "coretools/services/ct_textorigin.h"
#include "platform/display/plat_font.h"
#include "ui/graphics/internal/gfx_text_internal.h"
#include "ui/kernel/ui_init.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Marks a cell not measured yet. Both bytes are 0xFF, which lets wide_table set a whole table with
// memset; another value would break that.
constexpr uint16_t kUnknownAdvance = 0xFFFF;
// In 1/16 pixel like the other advances, so 10 pixels for a character.
constexpr int32_t kNoGraphicsAdvance = 160;
constexpr char16_t kEllipsis[] = u"...";

// ---- Rows without native text --------------------------------------------------------
int none_glyph_metrics(uint32_t, ui_font, int32_t, int32_t, int32_t* advance, int32_t* overhang)
{
    *advance = kNoGraphicsAdvance;
    *overhang = 0;
    return 0;
}

int none_draw_run(const char16_t*, int32_t, ui_font, const ui_point*, const ui_size*, int32_t, ui_gfx*)
{
    return 0;
}

// A failure here does not stop measuring: gfx_text_font_glyph turns it into an advance of 0.
int failing_glyph_metrics(uint32_t, ui_font, int32_t, int32_t, int32_t*, int32_t*)
{
    return -1;
}

int failing_draw_run(const char16_t*, int32_t, ui_font, const ui_point*, const ui_size*, int32_t, ui_gfx*)
{
    return -1;
}

// Neither row shapes: their characters are measured one by one.
int unshaped_advances(const char16_t*, int32_t, int32_t, ui_font, int32_t*, int32_t*)
{
    return -1;
}

const ui_text_driver s_no_text = {
    .glyph_metrics = none_glyph_metrics, .draw_run = none_draw_run, .shaped_advances = unshaped_advances};
const ui_text_driver s_failing_text = {
    .glyph_metrics = failing_glyph_metrics, .draw_run = failing_draw_run, .shaped_advances = unshaped_advances};

// Characters that take no room: controls 7-13, direction marks and
// embeddings, and the Hebrew points.
bool zero_width(uint32_t c)
{
    return (c >= 7 && c <= 13) || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           _ui_text_is_hebrew_mark(c) != 0;
}

bool covered(const ui_font_metrics_t* metrics, uint32_t c)
{
    // The ranges must be sorted by first and must not overlap. upper_bound finds the first range
    // that starts beyond c, so only the one before it can hold c. With no ranges, or c below the
    // first, at equals ranges and the answer is false.
    const ui_unicode_range_t* ranges = metrics->ranges;
    const int32_t count = xar_count(&metrics->ranges);
    const ui_unicode_range_t* end = ranges + count;
    const ui_unicode_range_t* at =
        std::upper_bound(ranges, end, c, [](uint32_t value, const ui_unicode_range_t& range) { return value < range.first; });
    return at != ranges && c <= (at - 1)->last;
}

uint16_t* wide_table()
{
    // The table takes 128 KB and a font needs two, which is why slot_cells makes them only when a
    // character from 256 up is measured.
    auto* table = static_cast<uint16_t*>(getmem(sizeof(uint16_t) * 65536));
    std::memset(table, 0xFF, sizeof(uint16_t) * 65536);
    return table;
}

// The cache cells of a slot.
void slot_cells(ui_font_metrics_t* metrics, uint32_t slot, uint16_t** advance, uint16_t** overhang)
{
    if (slot < 256) {
        *advance = &metrics->advance[slot];
        *overhang = &metrics->overhang[slot];
        return;
    }
    // Both wide tables are made together, so checking one is enough.
    if (metrics->wide_advance == nullptr) {
        metrics->wide_advance = wide_table();
        metrics->wide_overhang = wide_table();
    }
    *advance = &metrics->wide_advance[slot];
    *overhang = &metrics->wide_overhang[slot];
}

int32_t index_of_pair(const ui_font_metrics_t* metrics, const ui_kern_pair_t* pair)
{
    return static_cast<int32_t>(pair - metrics->kerning);
}

// Adds the kerning of (previous, c) to *sum, checking an unverified pair
// once against native drawing.
void apply_kerning(gfx_text_font* font, uint32_t previous, int32_t previous_step, const gfx_text_glyph& glyph,
                   int32_t* sum)
{
    ui_kern_pair_t* pair = gfx_text_kerning_pair(font, previous, glyph.code_point);
    if (pair == nullptr)
        return;
    // A verified pair is trusted from then on, so the native comparison below happens once for a
    // pair and not at each measurement.
    if (pair->verified != 0) {
        *sum += pair->amount;
        return;
    }
    // The width expected for the two characters together: a first step of 112, a second advance of
    // 96 and a kerning of -8 predict 200, or 12.5 pixels.
    const int32_t predicted = pair->amount + glyph.advance + previous_step;
    // Any other answer, a failed check included, removes the pair from the font's list. The pair
    // pointer must not be used after that.
    if (_ui_font_check_kerning_pair(font->font, pair, predicted) == 1) {
        *sum += pair->amount;
        pair->verified = 1;
        return;
    }
    (void)xar_remove(&font->metrics->kerning, index_of_pair(font->metrics, pair), 1, nullptr);
}

// Width in 1/16 px of one line of the span.
int32_t line_width16(gfx_text_font* font, const char16_t* text, int32_t end, int32_t flags)
{
    int32_t sum = 0;
    uint32_t previous = 0;
    int32_t previous_step = 0;
    int32_t last_overhang = 0;
    int32_t at = 0;
    while (at < end) {
        gfx_text_stretch stretch;
        // The stretch is filled and has to be freed only when stop lies beyond at; otherwise the
        // character goes through the plain path below.
        const int32_t stop =
            gfx_text_may_shape(font, text, at, end) ? gfx_text_shaped_stretch(font, text, at, end, flags, &stretch) : at;
        if (stop > at) {
            // A shaped stretch: its clusters' widths, no kerning or
            // overhang across its edges.
            sum += stretch.width;
            gfx_text_stretch_free(&stretch);
            previous = 0;
            previous_step = 0;
            last_overhang = 0;
            at = stop;
            continue;
        }
        gfx_text_glyph glyph{};
        gfx_text_font_glyph(font, text, at, end, &glyph);
        // Each character counts without its overhang, and the last one gets it back after the
        // loop. Two characters of advance 100 and overhang 4 make 96 + 96 + 4 = 196.
        const int32_t step = glyph.advance - glyph.overhang;
        sum += step;
        // Slot 0 stands for surrogates, and previous is 0 at the start and after a shaped stretch;
        // none of these take part in kerning.
        if (previous != 0 && glyph.slot != 0)
            apply_kerning(font, previous, previous_step, glyph, &sum);
        previous = glyph.slot;
        previous_step = step;
        last_overhang = glyph.overhang;
        at += glyph.units;
    }
    // Continued text has more following on the same line, so the final overhang is left out.
    if ((flags & UI_TEXT_CONTINUED) == 0 && end > 0 && sum > 0)
        sum += last_overhang;
    return sum;
}

// x moved to the next multiple of |tab| strictly beyond it (tab negative).
int32_t next_tab_column(int32_t x, int32_t tab)
{
    // The remainder takes the sign of x, so with x 70 and tab -30 it is 10 and the result 90. An x
    // already on a column moves on to the next. tab must not be 0.
    return x - x % tab - tab;
}

// The width of one line of tab fields.
struct FieldSpan {
    const char16_t* text;
    int32_t length;
};

int measure_fields(const FieldSpan* fields, int32_t count, int32_t flags, ui_font font, int32_t* widths,
                   int32_t* height)
{
    *height = 0;
    for (int32_t i = 0; i < count; ++i) {
        ui_size size{};
        const int32_t field_flags = i + 1 < count ? flags | UI_TEXT_CONTINUED : flags;
        // Stops at the first failure with the later widths unset, so the caller must not read them
        // unless 0 is returned.
        if (gfx_text_measure_span(fields[i].text, fields[i].length, field_flags, font, &size) != 0)
            return -1;
        widths[i] = size.width;
        *height = std::max(*height, size.height);
    }
    return 0;
}

int32_t tabbed_line_width(const int32_t* widths, int32_t m, int32_t stop_count, const int32_t* stops, int32_t tab)
{
    // Without stops and with a negative tab, a field's start depends on the widths before it, so
    // the line is walked. In the cases below the start is fixed and only the last width matters.
    if (stop_count <= 0 && tab < 0) {
        int32_t x = 0;
        for (int32_t i = 0; i < m; ++i) {
            if (i > 0)
                x = next_tab_column(x, tab);
            x += widths[i];
        }
        return x;
    }
    const int32_t last = widths[m - 1];
    // One field is as wide as itself; stops are read only from the second.
    if (m == 1)
        return last;
    if (stop_count <= 0)
        return last + (m - 1) * tab;
    // The last field starts at stops[m - 2], and its end is held to the next stop if there is one.
    // With stops {50, 120}, two fields and a last width of 90, 140 is cut to 120.
    if (m <= stop_count + 1) {
        const int32_t width = last + stops[m - 2];
        return m <= stop_count ? std::min(width, stops[m - 1]) : width;
    }
    // Continues in steps of tab like text_field_offset: stops {50, 120}, tab 40 and four fields
    // start the last one at 160.
    return last + stops[stop_count - 1] + (m - stop_count - 1) * tab;
}

} // namespace

const ui_text_driver* _ui_text_driver(int32_t display_kind)
{
    if (display_kind == UI_DISPLAY_NONE)
        return &s_no_text;
    if (display_kind == UI_DISPLAY_WINDOWS)
        return _uint_text_driver();
    return &s_failing_text;
}

const ui_text_driver& gfx_text_row()
{
    // The display kind is asked for on each call, so callers follow the current display and need
    // not keep a row.
    return *_ui_text_driver(_ui_get_display_kind());
}

const char16_t* gfx_text_start(const char16_t* text)
{
    // Returns a pointer into the caller's own string, so later positions count from behind the
    // marker and the result must not be freed.
    return text != nullptr ? text_origin_skip_marker(text) : nullptr;
}

int32_t gfx_text_length(const char16_t* text)
{
    int32_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

int32_t gfx_text_span_length(const char16_t* text, int32_t length)
{
    // A length beyond the terminator is cut there, which protects gfx_text_measure_span, as it
    // trusts the length it is given.
    int32_t n = 0;
    while ((length == UI_TEXT_TO_END || n < length) && text[n] != 0)
        ++n;
    return n;
}

char16_t* gfx_text_copy(const char16_t* text, int32_t length)
{
    auto* copy = static_cast<char16_t*>(getmem(sizeof(char16_t) * (static_cast<size_t>(length) + 1)));
    std::memcpy(copy, text, sizeof(char16_t) * static_cast<size_t>(length));
    copy[length] = 0;
    return copy;
}

bool gfx_text_font_open(ui_font font, gfx_text_font* out)
{
    // A negative height means the font cannot be used. The kerning and range getters are then
    // called with their results ignored, before gfx_text_kerning_pair and covered read both lists
    // straight from the metrics.
    if (_ui_font_get_height(font) < 0)
        return false;
    ui_font_metrics_t* metrics = _ui_krn_font_entry_metrics(font);
    if (metrics == nullptr)
        return false;
    (void)_ui_font_get_kerning_pairs(font, nullptr);
    (void)_ui_font_get_unicode_ranges(font, nullptr);
    out->font = font;
    out->metrics = metrics;
    out->unicode = _ui_text_unicode_mode();
    return true;
}

ui_kern_pair_t* gfx_text_kerning_pair(const gfx_text_font* font, uint32_t first, uint32_t second)
{
    // Relies on the list being sorted by first and then second. The pointer returned leads into
    // that list, so it is good only until a pair is removed.
    ui_kern_pair_t* pairs = font->metrics->kerning;
    ui_kern_pair_t* end = pairs + xar_count(&font->metrics->kerning);
    ui_kern_pair_t* at = std::lower_bound(pairs, end, std::pair<uint32_t, uint32_t>(first, second),
                                          [](const ui_kern_pair_t& pair, const std::pair<uint32_t, uint32_t>& key) {
                                              return pair.first < key.first ||
                                                     (pair.first == key.first && pair.second < key.second);
                                          });
    return at != end && at->first == first && at->second == second ? at : nullptr;
}

void gfx_text_font_glyph(gfx_text_font* font, const char16_t* text, int32_t at, int32_t end, gfx_text_glyph* glyph)
{
    uint32_t c = text[at];
    glyph->units = 1;
    if (font->unicode == 0 && c >= 0x80)
        c = _ui_text_char_to_unicode(c);
    ui_font_metrics_t* metrics = font->metrics;
    if (gfx_text_is_high_surrogate(c) || gfx_text_is_low_surrogate(c)) {
        // Surrogates share slot 0, whose cells serve as scratch space and are overwritten each
        // time, so these characters are not cached. A surrogate without its partner takes one unit
        // and has no width.
        glyph->slot = 0;
        glyph->code_point = c;
        if (font->unicode != 0 && gfx_text_is_high_surrogate(c) && at + 1 < end &&
            gfx_text_is_low_surrogate(text[at + 1])) {
            // Joins the halves: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            glyph->code_point = 0x10000 + ((c - 0xD800) << 10) + (text[at + 1] - 0xDC00u);
            glyph->units = 2;
            int32_t advance = 0;
            int32_t overhang = 0;
            metrics->advance[0] = kUnknownAdvance;
            if (gfx_text_row().glyph_metrics(glyph->code_point, font->font, 0, 0, &advance, &overhang) != 0) {
                advance = 0;
                overhang = 0;
            }
            metrics->advance[0] = static_cast<uint16_t>(advance);
            metrics->overhang[0] = static_cast<uint16_t>(overhang);
        } else {
            metrics->advance[0] = 0;
            metrics->overhang[0] = 0;
        }
        glyph->advance = metrics->advance[0];
        glyph->overhang = static_cast<int16_t>(metrics->overhang[0]);
        return;
    }
    glyph->slot = c;
    glyph->code_point = c;
    uint16_t* advance_cell = nullptr;
    uint16_t* overhang_cell = nullptr;
    slot_cells(metrics, c, &advance_cell, &overhang_cell);
    // The driver is asked at most once for a cached character. Characters of zero width are stored
    // as 0 without asking, and a failure is stored as 0 too, so it is not tried again.
    if (*advance_cell == kUnknownAdvance) {
        int32_t advance = 0;
        int32_t overhang = 0;
        if (!zero_width(c)) {
            const ui_kern_pair_t* self = gfx_text_kerning_pair(font, c, c);
            if (gfx_text_row().glyph_metrics(c, font->font, self != nullptr ? self->amount : 0,
                                             covered(metrics, c) ? 1 : 0, &advance, &overhang) != 0) {
                advance = 0;
                overhang = 0;
            }
        }
        *advance_cell = static_cast<uint16_t>(advance);
        *overhang_cell = static_cast<uint16_t>(overhang);
    }
    glyph->advance = *advance_cell;
    // An overhang may be negative, and the cast brings back the sign lost in the unsigned cell: -3
    // is stored as 0xFFFD.
    glyph->overhang = static_cast<int16_t>(*overhang_cell);
}

int gfx_text_measure_span(const char16_t* text, int32_t length, int32_t flags, ui_font font, ui_size* out)
{
    gfx_text_font measured{};
    if (!gfx_text_font_open(font, &measured))
        return -1;
    if ((flags & UI_TEXT_MNEMONIC) != 0) {
        const char16_t* stripped = _ui_text_strip_mnemonic(text, length, nullptr, nullptr);
        if (stripped == nullptr)
            return -1;
        // The length passed in belongs to the original string, so it is counted anew when
        // stripping returned a different one.
        if (stripped != text) {
            text = stripped;
            length = gfx_text_length(text);
        }
    }
    int32_t widest = 0;
    int32_t lines = 0;
    int32_t start = 0;
    while (true) {
        // A line break at the end of the span opens one more, empty line, so "ab\n" is two lines
        // high; an empty span is one line high.
        int32_t end = start;
        while (end < length && text[end] != u'\n')
            ++end;
        // Sixteenths are summed over the whole line and rounded down once, so 196 becomes 12
        // pixels. Rounding each character would lose more.
        widest = std::max(widest, line_width16(&measured, text + start, end - start, flags) >> 4);
        ++lines;
        if (end >= length)
            break;
        start = end + 1;
    }
    out->width = widest;
    out->height = lines * _ui_font_get_height(font);
    return 0;
}

int _ui_text_measure(const char16_t* text, int32_t length, int32_t flags, ui_font font, ui_size* out)
{
    text = gfx_text_start(text);
    if (text == nullptr || out == nullptr)
        return -1;
    return gfx_text_measure_span(text, gfx_text_span_length(text, length), flags, font, out);
}

int32_t _ui_text_width(const char16_t* text, int32_t length, int32_t flags, ui_font font)
{
    ui_size size{};
    // -1 sets a failure apart from text that has no width.
    return _ui_text_measure(text, length, flags, font, &size) == 0 ? size.width : -1;
}

int _ui_text_measure_tabbed(const char16_t* text, int32_t flags, int32_t stop_count, const int32_t* stops,
                            int32_t tab, ui_font font, ui_size* out)
{
    text = gfx_text_start(text);
    if (text == nullptr || out == nullptr || (stop_count > 0 && stops == nullptr))
        return -1;
    if ((flags & UI_TEXT_COLUMNS) != 0)
        tab = 0;
    if (tab < 0) {
        const int32_t width = _ui_font_get_char_width(font);
        if (width < 0)
            return -1;
        // A character width of 0 makes tab 0, which keeps tabbed_line_width out of the branch that
        // divides by it.
        tab *= width;
    }
    const int32_t length = gfx_text_length(text);
    int32_t widest = 0;
    int32_t height = 0;
    int32_t start = 0;
    int rc = 0;
    while (rc == 0) {
        int32_t end = start;
        while (end < length && text[end] != u'\n')
            ++end;
        int32_t m = 1;
        for (int32_t i = start; i < end; ++i)
            m += text[i] == u'\t' ? 1 : 0;
        auto* fields = static_cast<FieldSpan*>(getmem(sizeof(FieldSpan) * static_cast<size_t>(m)));
        auto* widths = static_cast<int32_t*>(getmem(sizeof(int32_t) * static_cast<size_t>(m)));
        int32_t field = 0;
        int32_t field_start = start;
        for (int32_t i = start; i <= end; ++i) {
            if (i == end || text[i] == u'\t') {
                fields[field++] = FieldSpan{text + field_start, i - field_start};
                field_start = i + 1;
            }
        }
        int32_t line_height = 0;
        rc = measure_fields(fields, m, flags, font, widths, &line_height);
        if (rc == 0) {
            widest = std::max(widest, tabbed_line_width(widths, m, stop_count, stops, tab));
            height += line_height;
        }
        // Both blocks belong to this one line and are freed before the loop can end, also after a
        // failed measurement.
        freemem(fields);
        freemem(widths);
        if (end >= length)
            break;
        start = end + 1;
    }
    if (rc != 0)
        return -1;
    out->width = widest;
    out->height = height;
    return 0;
}

char16_t* _ui_text_truncate(const char16_t* text, int32_t flags, ui_font font, int32_t width)
{
    text = gfx_text_start(text);
    if (text == nullptr)
        return nullptr;
    const int32_t length = gfx_text_length(text);
    ui_size size{};
    gfx_text_font measured{};
    // Text that fits, or cannot be measured, comes back as a plain copy, so for any text but null
    // the caller gets a block to free.
    if (gfx_text_measure_span(text, length, flags, font, &size) != 0 || size.width <= width ||
        !gfx_text_font_open(font, &measured))
        return gfx_text_copy(text, length);
    ui_size ellipsis{};
    (void)gfx_text_measure_span(kEllipsis, 3, 0, font, &ellipsis);
    int32_t e = ellipsis.width;
    // When three dots are too wide, dots are taken off until the rest fits. With 12 pixels for
    // three, 4 for one and a width of 9, two dots remain; if not even one fits, the result is an
    // empty string.
    if (e > width) {
        gfx_text_glyph dot{};
        gfx_text_font_glyph(&measured, kEllipsis, 0, 1, &dot);
        const int32_t dot_step = (dot.advance - dot.overhang) >> 4;
        for (int32_t dots = 2; dots >= 1; --dots) {
            e -= dot_step;
            if (e <= width)
                return gfx_text_copy(kEllipsis, dots);
        }
        return gfx_text_copy(kEllipsis, 0);
    }
    const int32_t available = width - e;
    int32_t sum = 0;
    uint32_t previous = 0;
    int32_t kept = 0;
    bool shaped = false;
    while (kept < length) {
        // The mnemonic sign stays in the result for later drawing but adds nothing to the sum.
        if ((flags & UI_TEXT_MNEMONIC) != 0 && text[kept] == u'&') {
            ++kept;
            continue;
        }
        gfx_text_stretch stretch;
        const int32_t stop = gfx_text_may_shape(&measured, text, kept, length)
                                 ? gfx_text_shaped_stretch(&measured, text, kept, length, flags, &stretch)
                                 : kept;
        if (stop > kept) {
            // Whole clusters of a shaped stretch are kept while they fit.
            int32_t at = kept;
            while (at < stop) {
                // clusters holds, for each unit, the index of its cluster's first unit, counted
                // from the start of the stretch. With {0, 0, 2} the first two units are added
                // together and are kept or dropped as one.
                int32_t next_cluster = at + 1;
                int32_t width = stretch.advances[at - kept];
                while (next_cluster < stop && stretch.clusters[next_cluster - kept] == at - kept)
                    width += stretch.advances[next_cluster++ - kept];
                if ((sum + width) >> 4 > available)
                    break;
                sum += width;
                at = next_cluster;
            }
            gfx_text_stretch_free(&stretch);
            previous = 0;
            shaped = true;
            // A stretch that did not fit whole ends the search; one that did goes on with whatever
            // follows it.
            const bool whole = at == stop;
            kept = at;
            if (!whole)
                break;
            continue;
        }
        gfx_text_glyph glyph{};
        gfx_text_font_glyph(&measured, text, kept, length, &glyph);
        int32_t next = sum + glyph.advance - glyph.overhang;
        if (previous != 0 && glyph.slot != 0) {
            // The amount is used without a check here, because measuring the whole text above has
            // already put the pairs it met through apply_kerning.
            const ui_kern_pair_t* pair = gfx_text_kerning_pair(&measured, previous, glyph.code_point);
            next += pair != nullptr ? pair->amount : 0;
        }
        // The first dot would follow this character if the cut came here, so kerning with a dot
        // counts in the test but not in sum. With next 160, a kerning of -8 and 9 pixels
        // available, 152 >> 4 is 9 and the character stays.
        const ui_kern_pair_t* ahead = glyph.slot != 0 ? gfx_text_kerning_pair(&measured, glyph.code_point, u'.') : nullptr;
        if ((next + (ahead != nullptr ? ahead->amount : 0)) >> 4 > available)
            break;
        sum = next;
        previous = glyph.slot;
        kept += glyph.units;
    }
    // A shaped stretch cut short ends in another form (a final letter for a
    // medial one), which may be wider: clusters go until the head fits.
    while (shaped && kept > 0) {
        ui_size head{};
        if (gfx_text_measure_span(text, kept, flags | UI_TEXT_CONTINUED, font, &head) != 0 || head.width <= available)
            break;
        // Takes off one unit, then goes on while the unit just dropped was a low surrogate or a
        // mark, so that neither a pair nor a letter and its marks are split.
        --kept;
        while (kept > 0 && (gfx_text_is_low_surrogate(text[kept]) ||
                            (plat_text_shaping_class(text[kept]) & PLAT_SHAPE_MARK) != 0))
            --kept;
    }
    // Room for three dots and the terminator; sizeof kEllipsis covers both, so the copy below also
    // ends the string.
    auto* result = static_cast<char16_t*>(getmem(sizeof(char16_t) * (static_cast<size_t>(kept) + 4)));
    std::memcpy(result, text, sizeof(char16_t) * static_cast<size_t>(kept));
    std::memcpy(result + kept, kEllipsis, sizeof kEllipsis);
    return result;
}
