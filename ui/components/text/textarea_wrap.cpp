// This module implements two steps that rework the TextArea's lines in
// place: wrapping paragraphs at the text width (a wrapped line ends in the
// character it was broken at, so positions and the joined text stay the
// same) and applying a format range record to the runs of a range.
// A word too long for a line is cut after the characters that fit; the
// character it is cut at ends the line and is drawn there, counted in the
// width, so that no character of the text goes out of sight.
#include <algorithm>
#include <string>
#include <vector>

#include "ui/components/text/internal/textarea_internal.h"
#include "ui/components/text/textarea.h"
#include "ui/database/ui_attr.h"
#include "zarevud/rtlcore/memmgr.h"

namespace textarea {

namespace {

// True for the second half of a UTF-16 pair. A line must not start with one, or the pair would be
// split over two lines.
bool low_surrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}


int32_t width_of(db_handle area, const std::u16string& text)
{
    return text.empty() ? 0 : measure_text(area, text.c_str(), nullptr);
}

// Breaks one paragraph into lines no wider than width where it can.
void break_paragraph(db_handle area, const std::u16string& paragraph, char16_t end, int32_t width,
                     std::vector<text_line>* out)
{
    // Each round takes one line off the front of rest. A cut always falls between 1 and length -
    // 1, so rest shrinks every time, never becomes empty, and the loop ends.
    std::u16string rest = paragraph;
    for (;;) {
        const int32_t whole = width_of(area, rest);
        // What is left fits, so it becomes the last line and carries the paragraph's own end. An
        // empty paragraph has width 0 and gives one empty line.
        if (whole <= width) {
            text_line line;
            line.text = rest;
            line.width = whole;
            line.separator = end;
            out->push_back(std::move(line));
            return;
        }
        // The last break after a word and its blanks whose words fit: the
        // prefixes grow with the break, so the break is searched for.
        struct word_break {
            size_t word_end; // the prefix measured ends here
            size_t next;     // and the next line starts here
        };
        std::vector<word_break> breaks;
        const size_t length = rest.size();
        for (size_t at = 0; at < length;) {
            size_t word_end = at;
            while (word_end < length && !is_blank(rest[word_end]))
                ++word_end;
            size_t next = word_end;
            while (next < length && is_blank(rest[next]))
                ++next;
            // No break is recorded after the last word or its trailing blanks, since the next line
            // would have nothing in it.
            if (next >= length)
                break;
            breaks.push_back({word_end, next});
            at = next;
        }
        size_t cut = 0;
        size_t low = 0;
        size_t high = breaks.size();
        while (low < high) {
            const size_t middle = (low + high) / 2;
            // Only the part up to the word's end is measured, so the blanks after it may hang over
            // the edge. If 7 characters fit, "one two three" has breaks {3, 4} and {7, 8}; the
            // second is measured first and fits, so cut becomes 8 and "three" is left for the next
            // round.
            if (width_of(area, rest.substr(0, breaks[middle].word_end)) <= width) {
                cut = breaks[middle].next;
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        if (cut == 0) {
            // The first word alone is too wide: cut it after the characters
            // that fit, the last of them ending the line.
            size_t fits = 0;
            size_t over = length;
            while (fits < over) {
                // Rounded up, as otherwise fits could stay put when over is one more and the loop
                // would not end. If 3 characters of "abcdefgh" fit, the search tries 4, 2 and 3
                // and ends at 3, so the line holds "ab" with "c" as its separator.
                const size_t middle = (fits + over + 1) / 2;
                if (width_of(area, rest.substr(0, middle)) <= width)
                    fits = middle;
                else
                    over = middle - 1;
            }
            // Steps back if the cut would fall inside a surrogate pair, so that both halves move
            // to the next line.
            while (fits > 0 && fits < length && low_surrogate(rest[fits]))
                --fits;
            // Not even one whole character fits, so no cut would help. The rest goes out as a
            // single line wider than asked, which also keeps the loop from running on without
            // progress.
            if (fits == 0 || fits >= length) {
                text_line line;
                line.text = rest;
                line.width = whole;
                line.separator = end;
                out->push_back(std::move(line));
                return;
            }
            cut = fits;
        }
        text_line line;
        // The last character before the cut moves from the text into the separator. Text plus
        // separator still count as many characters as were taken, which keeps text positions
        // unchanged.
        line.text = rest.substr(0, cut - 1);
        line.separator = rest[cut - 1];
        // A separator that is drawn, such as the letter a long word was cut at, takes up room and
        // is measured with the line; one that is not drawn is left out.
        line.width = width_of(area, separator_drawn(line.separator) ? rest.substr(0, cut) : line.text);
        out->push_back(std::move(line));
        rest.erase(0, cut);
    }
}

// Compares only the look of two runs. Length and next are left out, because format_line uses this
// to decide which neighbours can be merged.
bool same_attributes(const ui_rtext_run& a, const ui_rtext_run& b)
{
    return a.foreground == b.foreground && a.background == b.background && a.flags == b.flags &&
           std::equal(std::begin(a.user), std::end(a.user), std::begin(b.user));
}

// Sets the record's attributes in a run; whether anything changed.
bool set_attributes(ui_rtext_run* run, const int32_t* record)
{
    const ui_rtext_run before = *run;
    // The mask in record[3] says which attributes the record speaks for, and those not named keep
    // their value. record[4] says whether a named style is switched on or off.
    const int32_t valid = record[3];
    const int32_t styles = record[4];
    if ((valid & 1) != 0)
        run->foreground = record[5];
    if ((valid & 2) != 0)
        run->background = record[6];
    constexpr struct {
        int32_t style;
        uint32_t flag;
    } bits[] = {{1, UI_RTEXT_BOLD},        {2, UI_RTEXT_ITALIC},    {4, UI_RTEXT_UNDERLINE},
                {8, UI_RTEXT_STRIKE},      {16, UI_RTEXT_SUPERSCRIPT}, {32, UI_RTEXT_SUBSCRIPT},
                {64, UI_RTEXT_CAPITALS},   {128, UI_RTEXT_SPELLCHECK}};
    for (size_t i = 0; i < std::size(bits); ++i) {
        // The mask bits for the styles sit two places higher than the style bits, since 1 and 2
        // stand for the colours. Italic, for example, is 2 in styles and 8 in valid.
        if ((valid & (1 << (i + 2))) == 0)
            continue;
        if ((styles & bits[i].style) != 0)
            run->flags |= bits[i].flag;
        else
            run->flags &= ~bits[i].flag;
    }
    // Only a record whose first field is 2 or more has the user entries, so fields from 7 on must
    // not be read otherwise. Here the mask and the style use the same bit, 16 + k.
    if (record[0] >= 2) {
        for (int32_t k = 0; k < UI_RTEXT_USER_COUNT; ++k) {
            const int32_t bit = 1 << (16 + k);
            if ((valid & bit) == 0)
                continue;
            if ((styles & bit) != 0) {
                run->flags |= UI_RTEXT_USER1 << k;
                run->user[k] = record[7 + k];
            } else {
                run->flags &= ~(UI_RTEXT_USER1 << k);
                run->user[k] = 0;
            }
        }
    }
    // Compared with the copy taken at the start, so a record that sets what the run already has
    // counts as no change.
    return !same_attributes(before, *run);
}

// The runs of a line with the record applied to columns from..to (the
// separator counted after the last column): whether any changed.
bool format_line(text_line* line, int32_t from, int32_t to, const int32_t* record)
{
    const auto length = static_cast<int32_t>(line->text.size());
    std::vector<ui_rtext_run> pieces;
    int32_t left = length;
    for (const ui_rtext_run* run = line->runs; run != nullptr; run = run->next) {
        ui_rtext_run piece = *run;
        piece.next = nullptr;
        // A run with no positive length, one longer than what is left, and the last run all
        // stretch to the end of the line. The pieces therefore add up to exactly the length of the
        // text.
        const bool rest = run->length <= 0 || run->length > left || run->next == nullptr;
        piece.length = rest ? left : run->length;
        pieces.push_back(piece);
        left -= piece.length;
        if (rest)
            break;
    }
    if (pieces.empty())
        return false;
    // The separator has no run of its own, so a range that reaches past the last column ends at
    // the text's end.
    from = std::clamp(from, 0, length);
    to = std::clamp(to, from, length);
    bool changed = false;
    std::vector<ui_rtext_run> out;
    int32_t at = 0;
    for (const ui_rtext_run& piece : pieces) {
        const int32_t end = at + piece.length;
        const int32_t low = std::max(at, from);
        const int32_t high = std::min(end, to);
        // A piece outside the range is copied as it is. The exception is an empty piece met by an
        // empty range: a blank line inside a larger range has from and to at 0, and its run still
        // takes the new attributes.
        if (high <= low && !(piece.length == 0 && at >= from && at <= to && from == to)) {
            out.push_back(piece);
        } else {
            // A piece only partly covered is split in up to three. A run of 10 with the range 3 to
            // 7 gives a head of 3, a changed middle of 4 and a tail of 3.
            if (low > at) {
                ui_rtext_run head = piece;
                head.length = low - at;
                out.push_back(head);
            }
            ui_rtext_run middle = piece;
            middle.length = high - low;
            // set_attributes stands first so that it runs for each piece; the other way round, the
            // first change would skip the rest.
            changed = set_attributes(&middle, record) || changed;
            out.push_back(middle);
            if (end > high) {
                ui_rtext_run tail = piece;
                tail.length = end - high;
                out.push_back(tail);
            }
        }
        at = end;
    }
    // Equal neighbours merged.
    std::vector<ui_rtext_run> merged;
    for (const ui_rtext_run& piece : out) {
        // Joining equal neighbours keeps repeated formatting from chopping a line into ever more
        // runs. An empty piece is kept only if it comes first, so an empty line still has a run to
        // carry its attributes.
        if (!merged.empty() && same_attributes(merged.back(), piece))
            merged.back().length += piece.length;
        else if (piece.length > 0 || merged.empty())
            merged.push_back(piece);
    }
    // Nothing has been written to the line up to here, so an unchanged line keeps its old run
    // list.
    if (!changed)
        return false;
    (void)_ui_rtext_free_runs(&line->runs);
    ui_rtext_run** tail = &line->runs;
    for (const ui_rtext_run& piece : merged) {
        auto* run = static_cast<ui_rtext_run*>(getmem(sizeof(ui_rtext_run)));
        if (run == nullptr)
            break;
        *run = piece;
        // The copied run brings along the next pointer of its source, which must not lead into the
        // old list that was just freed.
        run->next = nullptr;
        *tail = run;
        tail = &run->next;
    }
    return true;
}

} // namespace

// Wraps the lines from first to last again; a negative last means up to the end. Nothing happens
// without a store, with wrapping off, for passwords or rich text, or with a width below 1.
void wrap_lines(db_handle area, int32_t first, int32_t last)
{
    line_store* store = store_of(area);
    const int32_t width = int_of(area, ATTR_LEFT_POS);
    if (store == nullptr || int_of(area, ATTR_WRAP) == 0 || password(area) || int_of(area, ATTR_RICH_TEXT) != 0 ||
        width < 1)
        return;
    const int32_t count = store->count();
    first = std::clamp(first, 0, count - 1);
    if (last < 0 || last >= count)
        last = count - 1;
    last = std::max(last, first);
    // A separator other than a newline marks a line that wrapping broke. The range is widened both
    // ways to whole paragraphs, since a change in one line can move the breaks in its neighbours.
    while (first > 0 && store->at(first - 1).separator != u'\n')
        --first;
    while (last < count - 1 && store->at(last).separator != u'\n')
        ++last;
    std::vector<text_line> lines;
    std::u16string paragraph;
    for (int32_t i = first; i <= last; ++i) {
        const text_line& held = store->at(i);
        paragraph += held.text;
        const bool end = held.separator == u'\n' || i == count - 1;
        if (!end) {
            // Puts the character the line was broken at back into the text, so the paragraph is
            // whole again before it is broken anew.
            paragraph.push_back(held.separator);
            continue;
        }
        break_paragraph(area, paragraph, u'\n', width, &lines);
        paragraph.clear();
    }
    store->replace(first, last - first + 1, lines.data(), static_cast<int32_t>(lines.size()));
    // Wrapping keeps the positions, so the same anchor and caret still name the same characters.
    // They are selected again after the totals and scroll limits have been worked out for the new
    // lines.
    const int32_t anchor = int_of(area, ATTR_SEL_ANCHOR_POS);
    const int32_t caret = int_of(area, ATTR_CARET_POS);
    (void)compute_totals(area, false);
    compute_scroll_limits(area);
    textarea_select_range(area, anchor, caret);
}

int apply_format(db_handle area, const int32_t* record, bool force)
{
    line_store* store = store_of(area);
    // Only a store with runs can be formatted. A read-only area refuses as well, unless force is
    // set.
    if (store == nullptr || !store->has_runs() || (!force && int_of(area, ATTR_EDITABLE) == 0))
        return 0;
    const int32_t total = int_of(area, ATTR_VALUE_LENGTH);
    int32_t from = 0;
    int32_t to = 0;
    // Both fields at -1 mean the current selection. Otherwise a start of -1 stands for the caret
    // and a length of -1 for the rest of the text.
    if (record[1] == -1 && record[2] == -1) {
        from = std::min(int_of(area, ATTR_CARET_POS), int_of(area, ATTR_SEL_ANCHOR_POS));
        to = std::max(int_of(area, ATTR_CARET_POS), int_of(area, ATTR_SEL_ANCHOR_POS));
    } else {
        from = std::clamp(record[1] == -1 ? int_of(area, ATTR_CARET_POS) : record[1], 0, total);
        // Added in 64 bits because the length comes from the caller: from 5 with the largest
        // 32-bit length would overflow, but here it is simply clamped to the total.
        const int64_t end = record[2] == -1 ? total : int64_t{from} + std::max(record[2], 0);
        to = static_cast<int32_t>(std::clamp<int64_t>(end, from, total));
    }
    int32_t first_column = 0;
    int32_t last_column = 0;
    const int32_t first = store->line_of(from, &first_column);
    const int32_t last = store->line_of(to, &last_column);
    // The start is snapped with false and the end with true, after which an empty range means
    // there is nothing to format and the answer is 0.
    first_column = snap_column(area, first, first_column, false);
    last_column = snap_column(area, last, last_column, true);
    if (first == last && first_column == last_column)
        return 0;
    bool changed = false;
    for (int32_t line = first; line <= last; ++line) {
        const int32_t start = line == first ? first_column : 0;
        const int32_t end = line == last ? last_column : store->length(line);
        changed = format_line(&store->at(line), start, end, record) || changed;
    }
    if (changed) {
        // Attributes such as bold can change the width of the text, so the lines are measured
        // first; totals, scroll limits, wrapping and the caret record build on those widths in
        // this order.
        measure_lines(area, first, last);
        (void)compute_totals(area, false);
        compute_scroll_limits(area);
        wrap_lines(area, first, last);
        update_caret_record(area);
        // If the area grew with its text, the caret and redraw steps are skipped; they are needed
        // only when the size stayed the same.
        if (is_managed(area) && !grow_with_text(area)) {
            (void)textarea_show_caret(area, nullptr, 0);
            (void)textarea_redraw(area, REDRAW_RELAYOUT);
        }
        set_int(area, ATTR_VALUE_CHANGED, 3);
    }
    // The answer is 1 once there was a range to format, even if no run changed.
    return 1;
}

} // namespace textarea
