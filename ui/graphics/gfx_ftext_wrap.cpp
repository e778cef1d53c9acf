// Fitting formatted text to a width and locating positions in it: wrapping
// at line-break opportunities (never inside a token, picture run, surrogate
// pair or Hebrew mark), truncating with "...", the x of a character index,
// the index under an x, and the ranges a selection covers, all following
// the display order of right-to-left text.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "ui/graphics/gfx_text.h"
#include "ui/graphics/internal/gfx_ftext_internal.h"
#include "ui/graphics/internal/gfx_text_internal.h"
#include "zarevud/baselib/btk_i18n.h"
#include "zarevud/baselib/btk_ucnv.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

namespace {

constexpr int32_t kLineBoundaries = 2;

bool is_space(char16_t c)
{
    return btk_iswspace(static_cast<btk_wint>(c)) != 0;
}

// A new list of the runs over text[from..to) (null for no runs), the first
// cut to start at from; walk stands at a position no later than from.
ui_rtext_run* runs_over(ftext_run_walk* walk, int32_t from, int32_t to)
{
    ui_rtext_run* first = nullptr;
    ui_rtext_run** tail = &first;
    for (int32_t at = from;;) {
        // The walk is asked for rising positions only, and its end() belongs to the run that the
        // last at() found, so the two calls must stay in this order.
        const ui_rtext_run* run = walk->at(at);
        auto* copy = static_cast<ui_rtext_run*>(getmem(sizeof(ui_rtext_run)));
        *copy = *run;
        copy->next = nullptr;
        const int32_t end = walk->end();
        // A run without end is stored with length 0, as the other run lists here have it. Over
        // runs [0, 5) and [5, no end), the range 3 to 8 gives copies of length 2 and 0. The last
        // copy is not cut at to: a run [0, 10) asked for 3 to 6 gives length 7.
        copy->length = end == INT32_MAX ? 0 : end - at;
        *tail = copy;
        tail = &copy->next;
        if (end >= to)
            return first;
        at = end;
    }
}

// The width of text[from..to) in the style of the runs over it.
int32_t piece_width(const char16_t* text, int32_t from, int32_t to, const ui_text_format* format,
                    ftext_run_walk* runs, int32_t flags, ui_font font)
{
    // Measuring takes a terminated string, so the piece is copied out. The copy and its run list
    // belong to this function and are released once the size is known.
    char16_t* piece = ftext_copy(text + from, to - from);
    ui_rtext_run* piece_runs = runs != nullptr ? runs_over(runs, from, to) : nullptr;
    ftext_local_format local;
    ftext_local_init(&local, format, 0, piece_runs);
    ui_size size{0, 0};
    (void)_ui_ftext_measure(piece, &local.format, flags, font, &size);
    (void)_ui_rtext_free_runs(&piece_runs);
    freemem(piece);
    return size.width;
}

// Each run grows by the newlines put in before the characters it covers
// (after the character at position - 1 for a newline put in before
// position); a run without end takes them as they come.
void grow_runs(ui_rtext_run* runs, const std::vector<int32_t>& breaks)
{
    size_t next = 0;
    int32_t start = 0;
    for (ui_rtext_run* run = runs; run != nullptr && next < breaks.size(); run = run->next) {
        if (run->length <= 0 || run->next == nullptr)
            return;
        // Positions in breaks refer to the text before any newline went in, so end and start are
        // counted with the old lengths, and breaks must be in rising order. With runs of 5 and 4
        // and a third after them, breaks at 5 and 8 give lengths 6 and 5: the newline before
        // position 5 follows character 4, which the first run covers.
        const int32_t end = start + run->length;
        int32_t grown = 0;
        for (; next < breaks.size() && breaks[next] - 1 < end; ++next)
            ++grown;
        run->length += grown;
        start = end;
    }
}

} // namespace

// One walk over the text: the line-break iterator finds each opportunity,
// the caret stops move it past what cannot be split, and each piece between
// two of them is measured once, in the style of its own runs. A piece that
// no longer fits begins a new line: the space before it becomes the
// newline, or a newline is put in where there is none; those are added when
// the text is written back, so that the iterator, the runs and the
// positions keep to the text as it was read.
char16_t* _ui_ftext_wrap(const char16_t* text, ui_text_format* format, int32_t flags, ui_font font, int32_t width)
{
    if (text == nullptr)
        return nullptr;
    font = ftext_part_font(format, flags, font);
    // Engine text is handed back as the very pointer that came in, not as a copy, so a caller must
    // compare the pointers before releasing the result.
    if (ftext_is_engine_text(text, flags))
        return const_cast<char16_t*>(text);
    ftext_line whole;
    (void)ftext_read_whole(text, format, flags, &whole);
    // Newlines are written only into this copy; whole.text stays as read, because the iterator,
    // the stops and the run walk all keep positions in it.
    std::u16string work(whole.text);
    const auto length = static_cast<int32_t>(work.size());
    btkUBreakIter* breaks = nullptr;
    // Without a working iterator the text is written back with no line breaks added, rather than
    // failing.
    if (btk_ubrk_open(&breaks, btk_lang_current(), kLineBoundaries) != 0 || breaks == nullptr ||
        breaks->SetText(whole.text) != 0) {
        (void)btk_ubrk_close(&breaks);
        char16_t* same = ftext_write_back(work.c_str(), whole.runs, &whole.local.format, flags);
        ftext_line_free(&whole);
        return same;
    }
    // Markup has already been read into runs, so the pieces are measured as plain characters with
    // those runs. The continued flag says that a piece is not the end of its line.
    const int32_t piece_flags = (flags & ~UI_FTEXT_MARKUP) | UI_FTEXT_CONTINUED;
    ftext_forward_stops stops(whole.text, length, &whole.local.format);
    ftext_run_walk run_walk(whole.runs);
    std::vector<int32_t> inserted; // positions a newline goes before
    int32_t left = width;
    int32_t line_start = 0;
    int32_t previous = 0;
    while (previous < length) {
        int32_t boundary = breaks->Following(previous);
        if (boundary < 0 || boundary > length)
            boundary = length;
        // The stops may push the boundary further on, past something that cannot be split. Taking
        // at least previous + 1 makes each round move forward, so the loop ends.
        const int32_t end = std::max(stops.after(boundary), previous + 1);
        // A piece ending in a newline is measured without it, and the line
        // after it starts afresh.
        const bool hard = whole.text[end - 1] == u'\n';
        const int32_t piece_end = hard ? end - 1 : end;
        // A piece made of nothing but a newline has no width to measure.
        if (piece_end > previous) {
            const int32_t piece = piece_width(whole.text, previous, piece_end, &whole.local.format,
                                              whole.runs != nullptr ? &run_walk : nullptr, piece_flags, font);
            left -= piece;
            // With a width of 100 and pieces of 60, 30 and 25, left goes 40, 10, -15, so the third
            // piece starts a new line and left becomes 75. A piece already at the start of its
            // line stays there however wide it is, since breaking before it would only add an
            // empty line; left is then negative and the next piece breaks.
            if (left < 0 && line_start < previous) {
                // The piece begins a new line.
                if (is_space(whole.text[previous - 1]))
                    work[static_cast<size_t>(previous - 1)] = u'\n';
                else
                    inserted.push_back(previous);
                line_start = previous;
                left = width - piece;
            }
        }
        // Setting line_start to the next piece's own start keeps a second newline from being added
        // right after the one in the text.
        if (hard) {
            left = width;
            line_start = end;
        }
        previous = end;
    }
    (void)btk_ubrk_close(&breaks);
    // Replacing a space leaves the length alone, but newlines put in shift what follows. They are
    // spliced in one pass in rising order, and the runs must grow to match before the text is
    // written back with them.
    if (!inserted.empty()) {
        std::u16string broken;
        broken.reserve(work.size() + inserted.size());
        size_t from = 0;
        for (const int32_t at : inserted) {
            broken.append(work, from, static_cast<size_t>(at) - from);
            broken += u'\n';
            from = static_cast<size_t>(at);
        }
        broken.append(work, from, std::u16string::npos);
        work.swap(broken);
        grow_runs(whole.runs, inserted);
    }
    char16_t* result = ftext_write_back(work.c_str(), whole.runs, &whole.local.format, flags);
    ftext_line_free(&whole);
    return result;
}

namespace {

// The runs up to position, then the style of run at position for the rest.
ui_rtext_run* runs_before(const ui_rtext_run* runs, int32_t position)
{
    ui_rtext_run* first = nullptr;
    ui_rtext_run** tail = &first;
    int32_t start = 0;
    for (const ui_rtext_run* run = runs; run != nullptr; run = run->next) {
        const bool endless = run->length <= 0 || run->next == nullptr;
        auto* copy = static_cast<ui_rtext_run*>(getmem(sizeof(ui_rtext_run)));
        *copy = *run;
        copy->next = nullptr;
        *tail = copy;
        tail = &copy->next;
        // The run holding position is the last one taken from the list. For runs of 4, 6 and one
        // without end, position 7 gives lengths 4 and 3 and then the second run's style without
        // end, which styles whatever is appended after the cut.
        if (endless || start + run->length > position) {
            // When position is exactly where this run starts, nothing of it lies before the cut,
            // so the copy itself gets length 0 and serves as the run without end; no rest is
            // needed.
            copy->length = position - start > 0 && !endless ? position - start : 0;
            if (copy->length > 0) {
                auto* rest = static_cast<ui_rtext_run*>(getmem(sizeof(ui_rtext_run)));
                *rest = *run;
                rest->next = nullptr;
                rest->length = 0;
                copy->next = rest;
            }
            break;
        }
        start += run->length;
    }
    return first;
}

} // namespace

char16_t* _ui_ftext_truncate(const char16_t* text, const ui_text_format* format, int32_t flags, ui_font font,
                             int32_t width)
{
    if (text == nullptr)
        return nullptr;
    font = ftext_part_font(format, flags, font);
    // Unlike wrapping, truncating copies engine text too, so the caller gets a string of its own
    // here.
    if (ftext_is_engine_text(text, flags))
        return ftext_copy(text, ftext_length(text));
    const bool markup = (flags & UI_FTEXT_MARKUP) != 0;
    // Text that needs no formatting is left to the plain truncation, which works in one font and
    // knows nothing of items.
    if (format == nullptr || (!markup && _ui_ftext_needs_formatting(text, format, flags) == 0))
        return _ui_text_truncate(text, flags, font, width);
    ftext_line whole;
    (void)ftext_read_whole(text, format, flags, &whole);
    const ui_text_format* local = &whole.local.format;
    ui_ftext_item* items = nullptr;
    int32_t count = 0;
    if (_ui_ftext_make_runs(whole.text, local, &items, &count) != 0) {
        ftext_line_free(&whole);
        return ftext_copy(u"", 0);
    }
    const int32_t item_flags = (flags & ~UI_FTEXT_MARKUP) | UI_FTEXT_CONTINUED;
    std::vector<ui_size> sizes(static_cast<size_t>(count));
    int32_t total = 0;
    for (int32_t i = 0; i < count; ++i) {
        (void)_ui_ftext_measure_item(&items[i], local, item_flags, font, &sizes[static_cast<size_t>(i)]);
        total += sizes[static_cast<size_t>(i)].width;
    }
    // The text fits, so the original string is copied, markup included, rather than rebuilt from
    // the items.
    if (total <= width) {
        (void)_ui_ftext_free_lines(&items, count);
        ftext_line_free(&whole);
        return ftext_copy(text, ftext_length(text));
    }
    int32_t cut = count;
    int32_t remaining = total;
    // Whole items are dropped from the end until what is left is narrower than width. Items of 40,
    // 50 and 30 in a width of 100 leave cut at 2 and remaining at 90, so the third item has 10 to
    // be shortened into. An exact fit is dropped as well, as it would leave no room for the dots.
    while (cut > 0 && remaining >= width) {
        --cut;
        remaining -= sizes[static_cast<size_t>(cut)].width;
    }
    std::u16string tail;
    bool dots = true;
    for (;;) {
        // A picture, link or other item that is not text cannot be shortened. It is left out
        // whole, and no dots are added in its place.
        if (items[cut].kind != UI_FTEXT_ITEM_TEXT) {
            dots = false;
            break;
        }
        // The dots go on before the item is shortened, so that their width counts against the room
        // that is left.
        std::u16string with_dots(items[cut].text);
        with_dots += u"...";
        const ui_font item_font = markup ? ftext_item_font(&items[cut], font) : font;
        char16_t* shortened = _ui_text_truncate(with_dots.c_str(), flags & ~UI_FTEXT_MARKUP, item_font,
                                                width - remaining);
        tail = shortened != nullptr ? shortened : u"";
        freemem(shortened);
        // An empty result or fewer than three dots means the room was too small. If the item
        // before is text, it is given up as a whole item and shortened instead: with items of 40
        // and 50 before the cut, the room in a width of 100 grows from 10 to 60.
        const bool degraded = tail.empty() || tail == u"." || tail == u"..";
        if (degraded && cut > 0 && items[cut - 1].kind == UI_FTEXT_ITEM_TEXT) {
            --cut;
            remaining -= sizes[static_cast<size_t>(cut)].width;
            continue;
        }
        break;
    }
    // The kept part is cut from the source by the source lengths of the items, since an item's
    // shown text need not have the same length as what it stands for.
    int32_t source = 0;
    for (int32_t i = 0; i < cut; ++i)
        source += _ui_ftext_item_length(&items[i], local);
    std::u16string result(whole.text, static_cast<size_t>(source));
    if (dots)
        result += tail;
    char16_t* out = nullptr;
    if (markup) {
        ui_rtext_run* runs = runs_before(whole.runs, source);
        out = ftext_write_back(result.c_str(), runs, local, flags);
        (void)_ui_rtext_free_runs(&runs);
    } else {
        out = ftext_copy(result.data(), static_cast<int32_t>(result.size()));
    }
    (void)_ui_ftext_free_lines(&items, count);
    // local points into whole, so this comes after the last use of the format.
    ftext_line_free(&whole);
    return out;
}

// ---- Positions ----------------------------------------------------------------------------

namespace {

// The stretches reversed for display and the number groups of a line.
struct Regions {
    std::vector<std::pair<int32_t, int32_t>> stretches; // [a, b)
    // Here n is a length, not an end: the group covers [s, s + n), unlike the pairs in stretches.
    std::vector<std::pair<int32_t, int32_t>> groups;    // {s, n}
    [[nodiscard]] bool empty() const { return stretches.empty() && groups.empty(); }
};

Regions regions_of(const char16_t* text, const ui_text_format* format, int32_t flags)
{
    Regions regions;
    int32_t* changes = nullptr;
    int32_t* groups = nullptr;
    int32_t group_count = 0;
    const int32_t count = _ui_ftext_bidi_runs(text, format, flags, 0, &changes, &group_count, &groups);
    // Only the first line counts; this is the end used for a stretch that has no closing entry.
    int32_t end = 0;
    while (text[end] != 0 && text[end] != u'\n')
        ++end;
    // The changes alternate between start and end. On a line of 15 characters, 3, 7, 10 gives the
    // stretches [3, 7) and [10, 15). The group count likewise counts numbers, two to a group.
    for (int32_t k = 0; k < count; k += 2)
        regions.stretches.emplace_back(changes[k], k + 1 < count ? changes[k + 1] : end);
    for (int32_t g = 0; g + 1 < group_count; g += 2)
        regions.groups.emplace_back(groups[g], groups[g + 1]);
    freemem(changes);
    freemem(groups);
    return regions;
}

int32_t cut_at_tab(const char16_t* text, int32_t index, int32_t end)
{
    for (int32_t i = index; i < end; ++i) {
        if (text[i] == u'\t')
            return i;
    }
    return end;
}

// The measured width of text[0..index) with flags (continued when a
// character other than a newline follows).
int32_t prefix_width(const char16_t* text, int32_t index, const ui_text_format* format, int32_t flags,
                     ui_font font, const int32_t* tabs = nullptr, int32_t tab_count = 0, int32_t tab_width = 0,
                     bool tabbed = false)
{
    if (index <= 0)
        return 0;
    // The character at index is read, so index must not go past the terminator; callers clamp it
    // first.
    if (text[index] != 0 && text[index] != u'\n')
        flags |= UI_FTEXT_CONTINUED;
    char16_t* prefix = ftext_copy(text, index);
    ui_size size{0, 0};
    if (tabbed)
        (void)_ui_ftext_measure_lines(prefix, format, flags, tab_count, tabs, tab_width, font, &size);
    else
        (void)_ui_ftext_measure(prefix, format, flags, font, &size);
    freemem(prefix);
    return size.width;
}

int32_t index_to_x(const char16_t* text, const ui_text_format* format, int32_t flags, ui_font font, int32_t index,
                   const int32_t* tabs, int32_t tab_count, int32_t tab_width, bool tabbed)
{
    if (text == nullptr || index <= 0)
        return 0;
    index = std::min(index, ftext_length(text));
    font = ftext_part_font(format, flags, font);
    const Regions regions = regions_of(text, format, flags);
    // With nothing reversed, logical and display order agree and the prefix can be measured
    // directly.
    if (regions.empty())
        return prefix_width(text, index, format, flags, font, tabs, tab_count, tab_width, tabbed);
    int32_t mapped = index;
    for (const auto& [s, n] : regions.groups) {
        // Positions inside a number group are mirrored first: for s = 4 and n = 3, position 5
        // becomes 6 and 7 becomes 4. The position at s itself is left alone unless the group
        // starts the line.
        if ((s < mapped && mapped <= s + n) || (mapped == s && s == 0)) {
            mapped = 2 * s + n - mapped;
            break;
        }
    }
    for (const auto& [a, b] : regions.stretches) {
        // The test uses the logical index, but the mirroring uses the position already mapped by
        // the group. In a stretch [2, 10) with the group above, index 5 is mapped to 6 and then to
        // 2 + 10 - 6 = 6; index 3, outside the group, becomes 9. A tab ends the mirrored part
        // early.
        if (a < index && index < b) {
            const int32_t end = cut_at_tab(text, index, b);
            mapped = a + end - mapped;
            break;
        }
    }
    char16_t* display = nullptr;
    ui_rtext_run* runs = nullptr;
    ftext_local_format local;
    const ui_text_format* shown = format;
    const char16_t* line = text;
    // Only a result of 1 means a reordered line was made. Its runs then replace the caller's,
    // because the characters they cover have moved.
    if (_ui_ftext_bidi_reorder(text, format, flags, &display, &runs) == 1) {
        line = display;
        if (runs != nullptr) {
            ftext_local_init(&local, format, flags, runs);
            shown = &local.format;
        }
    }
    // The line is in display order by now, and the visual flag goes with it into the measuring.
    const int32_t x = prefix_width(line, mapped, shown, flags | UI_FTEXT_VISUAL, font, tabs, tab_count, tab_width,
                                   tabbed);
    freemem(display);
    (void)_ui_rtext_free_runs(&runs);
    return x;
}

// The logical index of a display index.
int32_t to_logical(const char16_t* text, const Regions& regions, int32_t index)
{
    // The steps of index_to_x are undone in the opposite order, the stretch first and then the
    // group: with [2, 10) and s = 4, n = 3, display index 6 stays 6 and then becomes 5 again.
    for (const auto& [a, b] : regions.stretches) {
        if (a < index && index < b) {
            const int32_t end = cut_at_tab(text, index, b);
            index = a + end - index;
            break;
        }
    }
    for (const auto& [s, n] : regions.groups) {
        if ((s < index && index <= s + n) || (index == s && s == 0)) {
            index = 2 * s + n - index;
            break;
        }
    }
    return index;
}

// The display index at *x among the items of a display line (x used up).
int32_t search_items(const char16_t* line, const ui_text_format* format, int32_t flags, ui_font font, int32_t* x)
{
    ui_ftext_item* items = nullptr;
    int32_t count = 0;
    if (_ui_ftext_make_runs(line, format, &items, &count) != 0)
        return 0;
    int32_t index = 0;
    bool found = false;
    for (int32_t i = 0; i < count && !found; ++i) {
        const ui_ftext_item& item = items[i];
        ui_size size{0, 0};
        (void)_ui_ftext_measure_item(&item, format, flags | UI_FTEXT_CONTINUED, font, &size);
        const int32_t length = _ui_ftext_item_length(&item, format);
        // Items wholly to the left of x are passed over, using up their width; index advances by
        // the length in the line, not by the length of the shown text.
        if (*x >= size.width) {
            *x -= size.width;
            index += length;
            continue;
        }
        found = true;
        if (item.kind == UI_FTEXT_ITEM_IMAGE || item.kind == UI_FTEXT_ITEM_LINK) {
            // Pictures and links are one step, and the nearer edge wins: in a width of 10, an x of
            // 4 gives the index before the item and 5 the one after it.
            if (*x >= size.width - *x)
                index += length;
            break;
        }
        const char16_t* text = _ui_ftext_item_text(&item, format);
        const ui_font drawn = ftext_item_font(&item, font);
        const int32_t text_length = ftext_length(text);
        gfx_text_font shaping{};
        const bool can_shape = gfx_text_font_open(drawn, &shaping);
        // A stretch of shaped text is shaped once and walked a cluster at a
        // time: a cluster is one step, as the display text draws it.
        gfx_text_stretch stretch;
        int32_t stretch_start = 0;
        int32_t stretch_stop = 0;
        for (int32_t k = 0; text[k] != 0;) {
            // A high surrogate is taken together with the unit after it, unless the text ends
            // there.
            int32_t units = text[k] >= 0xD800 && text[k] <= 0xDBFF && text[k + 1] != 0 ? 2 : 1;
            if (k >= stretch_stop && can_shape) {
                gfx_text_stretch_free(&stretch);
                stretch_start = k;
                // When no shaped stretch starts at k, the stop returned does not pass k and the
                // character is measured by itself below.
                stretch_stop = gfx_text_shaped_stretch(&shaping, text, k, text_length, UI_TEXT_VISUAL, &stretch);
            }
            int32_t w = 0;
            if (k < stretch_stop) {
                int32_t width = stretch.advances[k - stretch_start];
                units = 1;
                // Cluster numbers count from the start of the stretch. All advances of the cluster
                // are added before the shift by 4, so that fractions are not lost one by one:
                // three advances of 10 give 30 >> 4 = 1, where shifting each would give 0.
                while (k + units < stretch_stop && stretch.clusters[k + units - stretch_start] == k - stretch_start)
                    width += stretch.advances[k + units++ - stretch_start];
                w = width >> 4;
            } else {
                // A negative width is taken as zero, as it would otherwise make x grow.
                w = std::max(_ui_text_width(text + k, units, flags | UI_FTEXT_CONTINUED, drawn), 0);
            }
            if (*x < w) {
                if (*x >= w - *x)
                    index += units;
                break;
            }
            *x -= w;
            index += units;
            k += units;
        }
        // This also releases the stretch when the loop was left in the middle of it.
        gfx_text_stretch_free(&stretch);
    }
    (void)_ui_ftext_free_lines(&items, count);
    // An x beyond all items gives the end of the line, with the remainder left in *x.
    return found ? index : ftext_length(line);
}

} // namespace

int32_t _ui_ftext_index_to_x(const char16_t* text, const ui_text_format* format, int32_t flags, ui_font font,
                             int32_t index)
{
    return index_to_x(text, format, flags, font, index, nullptr, 0, 0, false);
}

int32_t _ui_ftext_index_to_x_tabbed(const char16_t* text, const ui_text_format* format, int32_t flags,
                                    int32_t tab_count, const int32_t* tab_stops, int32_t tab_width, ui_font font,
                                    int32_t index)
{
    if (text == nullptr || index <= 0)
        return 0;
    const int32_t length = ftext_length(text);
    // A tab at or after index cannot move the x of index, so only the text before it is searched,
    // and without a tab there the plain measuring does.
    const bool tab_before = std::find(text, text + std::min(index, length), u'\t') != text + std::min(index, length);
    if (!tab_before)
        return _ui_ftext_index_to_x(text, format, flags, font, index);
    return index_to_x(text, format, flags, font, index, tab_stops, tab_count, tab_width, true);
}

int32_t _ui_ftext_x_to_index(const char16_t* text, const ui_text_format* format, int32_t flags, ui_font font,
                             int32_t* x)
{
    if (text == nullptr || x == nullptr)
        return 0;
    font = ftext_part_font(format, flags, font);
    const Regions regions = regions_of(text, format, flags);
    char16_t* display = nullptr;
    ui_rtext_run* runs = nullptr;
    ftext_local_format local;
    // The caller's own runs serve when the line is not reordered; otherwise they are replaced
    // below by those that match the display line.
    ftext_local_init(&local, format, flags, format != nullptr && format->decoration != nullptr
                                                ? format->decoration->runs
                                                : nullptr);
    const char16_t* line = text;
    if (_ui_ftext_bidi_reorder(text, format, flags, &display, &runs) == 1) {
        line = display;
        if (runs != nullptr)
            local.decoration.runs = runs;
    }
    // A null format is passed on as null, not as the local record built from it. On return x holds
    // what was left over after the found position.
    const int32_t found = search_items(line, format != nullptr ? &local.format : nullptr, flags, font, x);
    freemem(display);
    (void)_ui_rtext_free_runs(&runs);
    return regions.empty() ? found : to_logical(text, regions, found);
}

int32_t _ui_ftext_x_to_index_tabbed(const char16_t* text, const ui_text_format* format, int32_t flags,
                                    int32_t tab_count, const int32_t* tab_stops, int32_t tab_width, ui_font font,
                                    int32_t* x)
{
    if (text == nullptr || x == nullptr)
        return 0;
    // A negative width counts characters: -8 with a character width of 7 becomes -56. It stays
    // negative, which selects the running tab rule below. The character width is taken from the
    // font passed in, before the part font replaces it.
    if (tab_width < 0)
        tab_width = -(-tab_width * _ui_font_get_char_width(font));
    font = ftext_part_font(format, flags, font);
    if (tab_stops == nullptr)
        tab_count = 0;
    const Regions regions = regions_of(text, format, flags);
    char16_t* display = nullptr;
    ui_rtext_run* runs = nullptr;
    const char16_t* line = text;
    if (_ui_ftext_bidi_reorder(text, format, flags, &display, &runs) == 1)
        line = display;
    int32_t index = 0;
    int32_t field_x = 0;
    int32_t running = 0;
    int32_t result = -1;
    for (int32_t i = 0;; ++i) {
        const char16_t* end = line + index;
        // A field is the text between two tabs; each round measures one, with i as its number.
        while (*end != 0 && *end != u'\t')
            ++end;
        const int32_t length = static_cast<int32_t>(end - (line + index));
        char16_t* field = ftext_copy(line + index, length);
        ui_size size{0, 0};
        (void)_ui_ftext_measure(field, format, flags | UI_FTEXT_VISUAL, font, &size);
        if (i > 0) {
            int32_t start = 0;
            // Field i starts at stop i, and past the last stop at steps of tab_width: stops 50 and
            // 100 with a width of 40 give 50, 100, 140. A negative width goes to the next multiple
            // after the running end: 130 with -56 gives 130 - 18 + 56 = 168, and 112, already a
            // multiple, also gives 168. Otherwise the tabs stand at fixed multiples of the width.
            if (tab_count > 0)
                start = i <= tab_count ? tab_stops[i - 1] : tab_stops[tab_count - 1] + (i - tab_count) * tab_width;
            else if (tab_width < 0)
                start = running - running % tab_width - tab_width;
            else
                start = tab_width == 0 ? running : i * tab_width;
            running = start;
            field_x = start;
            // The x falls in the gap left by the tab, so the answer is the index of the tab
            // character itself.
            if (*x < field_x) {
                result = index - 1;
                freemem(field);
                break;
            }
            if (*x == field_x) {
                result = index;
                freemem(field);
                break;
            }
        }
        // The last field takes whatever x remains, which also ends the loop. The search runs on
        // the field alone, so its answer is added to the field's first index.
        if (*end == 0 || *x < field_x + size.width) {
            int32_t offset = *x - field_x;
            result = index + search_items(field, format, flags | UI_FTEXT_VISUAL, font, &offset);
            *x = offset;
            freemem(field);
            break;
        }
        running = field_x + size.width;
        // The extra one steps over the tab.
        index += length + 1;
        freemem(field);
    }
    freemem(display);
    (void)_ui_rtext_free_runs(&runs);
    return regions.empty() ? result : to_logical(text, regions, result);
}

namespace {

// The result buffer is shared by all calls: the next call overwrites it, so a caller must copy
// ranges it wants to keep.
std::array<ui_ftext_range, 3> s_ranges{};

} // namespace

int32_t _ui_ftext_selection_ranges(const char16_t* text, const ui_text_format* format, int32_t flags,
                                   int32_t tab_count, const int32_t* tab_stops, int32_t tab_width, ui_font font,
                                   int32_t start, int32_t end, const ui_ftext_range** ranges)
{
    if (ranges != nullptr)
        *ranges = s_ranges.data();
    if (text == nullptr || start == end)
        return 0;
    if (start > end)
        std::swap(start, end);
    // The visual flag has the index measured as if the text were already in display order;
    // display_x then does the mirroring on these values.
    const auto logical_x = [&](int32_t index) {
        return _ui_ftext_index_to_x_tabbed(text, format, flags | UI_FTEXT_VISUAL, tab_count, tab_stops, tab_width,
                                           font, index);
    };
    const Regions regions = regions_of(text, format, flags);
    struct Region {
        int32_t from; // indices
        int32_t to;
        bool stretch;
        int32_t outer_from; // the stretch around a group, or -1
        int32_t outer_to;
    };
    std::vector<Region> all;
    for (const auto& [a, b] : regions.stretches)
        all.push_back({a, b, true, -1, -1});
    for (const auto& [s, n] : regions.groups) {
        Region group{s, s + n, false, -1, -1};
        for (const auto& [a, b] : regions.stretches) {
            // A group lying within a stretch remembers it, because its place on the line depends
            // on both.
            if (a <= s && s + n <= b) {
                group.outer_from = a;
                group.outer_to = b;
            }
        }
        all.push_back(group);
    }
    // The innermost region holding [i, j] as a piece, or null.
    const auto region_of = [&](int32_t i, int32_t j) -> const Region* {
        const Region* found = nullptr;
        for (const Region& region : all) {
            // The shortest region containing the piece wins, so a piece inside a group takes the
            // group rather than the stretch around it.
            if (region.from <= i && j <= region.to && (found == nullptr || region.to - region.from < found->to - found->from))
                found = &region;
        }
        return found;
    };
    const auto display_x = [&](int32_t index, const Region* region) {
        const int32_t x = logical_x(index);
        if (region == nullptr)
            return x;
        const int32_t low = logical_x(region->from);
        const int32_t high = logical_x(region->to);
        // Mirroring keeps the region's extent and turns positions around inside it: between 20 and
        // 100, an x of 40 becomes 80.
        if (region->stretch)
            return low + high - x;
        if (region->outer_from < 0)
            return low + high - x;
        const int32_t s = logical_x(region->outer_from);
        const int32_t e = logical_x(region->outer_to);
        // Inside a stretch the group moves to its mirrored place but still reads forwards. With a
        // stretch from 20 to 100 and a group from 40 to 70, the group starts at 120 - 70 = 50, and
        // an x of 45 becomes 55.
        return (s + e - high) + (x - low);
    };
    // Cut the selection at the borders of the regions holding its ends.
    std::vector<int32_t> cuts{start, end};
    // A region that holds neither end strictly inside needs no cut. For a selection 1 to 5 and a
    // stretch 3 to 9, a cut at 3 gives one piece outside the stretch and one to be mirrored inside
    // it.
    for (const Region& region : all) {
        const bool holds_start = region.from < start && start < region.to;
        const bool holds_end = region.from < end && end < region.to;
        if (holds_start || holds_end) {
            for (int32_t border : {region.from, region.to})
                if (border > start && border < end)
                    cuts.push_back(border);
        }
    }
    // A group and its stretch can share a border; removing duplicates avoids empty pieces.
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<ui_ftext_range> found;
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        const Region* region = region_of(cuts[k], cuts[k + 1]);
        const int32_t a = display_x(cuts[k], region);
        const int32_t b = display_x(cuts[k + 1], region);
        // In a mirrored piece the end lies left of the start, hence the smaller x and the absolute
        // width.
        found.push_back({std::min(a, b), std::abs(b - a)});
    }
    std::sort(found.begin(), found.end(), [](const ui_ftext_range& a, const ui_ftext_range& b) { return a.x < b.x; });
    std::vector<ui_ftext_range> merged;
    for (const ui_ftext_range& range : found) {
        // Ranges that touch are joined as well as those that overlap: 0 to 20 and 20 to 35 become
        // one of width 35. Sorting by x first means that only the last merged range has to be
        // compared.
        if (!merged.empty() && range.x <= merged.back().x + merged.back().width) {
            const int32_t right = std::max(merged.back().x + merged.back().width, range.x + range.width);
            merged.back().width = right - merged.back().x;
        } else {
            merged.push_back(range);
        }
    }
    // The buffer holds three ranges; if more remain after merging, the leftmost three are
    // returned.
    const auto count = static_cast<int32_t>(std::min<size_t>(merged.size(), s_ranges.size()));
    for (int32_t i = 0; i < count; ++i)
        s_ranges[static_cast<size_t>(i)] = merged[static_cast<size_t>(i)];
    return count;
}
