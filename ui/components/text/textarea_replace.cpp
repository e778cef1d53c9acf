// This module implements the one routine every change of a TextArea's text
// goes through (the selection replaced by a text, plain or markup, with
// MaxLen enforced, the runs and the caret kept consistent, the change
// recorded, the touched lines measured and the redraws asked for) and the
// two selection setters.
#include <algorithm>
#include <string>
#include <vector>

#include "ui/components/text/internal/textarea_internal.h"
#include "ui/components/text/textarea.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_ftext.h"
#include "ui/kernel/krn_settings.h"
#include "zarevud/rtlcore/memmgr.h"

namespace textarea {

// Returns a reference to the static pointer itself, so another module installs its step by
// assigning through the call. The pointer starts null, and replace_selection tests it before
// calling, so edits work with no recorder installed.
RecordEditFn*& record_edit_step()
{
    static RecordEditFn* s_record = nullptr;
    return s_record;
}

// Works like record_edit_step: the wrapping step is assigned through the returned reference, and a
// null pointer means that edited lines are not wrapped again.
WrapLinesFn*& wrap_lines_step()
{
    static WrapLinesFn* s_wrap = nullptr;
    return s_wrap;
}

namespace {

// Tells whether a UTF-16 unit is the first half of a surrogate pair. The MaxLen cut uses it so
// that a text does not end in half a character.
bool high_surrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

// Allocates a run with getmem and copies the style into it. The copied next pointer is cleared,
// otherwise the new run would link into the chain of the run it was copied from. Returns null when
// getmem does, and the caller owns the result.
ui_rtext_run* new_run(const ui_rtext_run& style, int32_t length)
{
    auto* run = static_cast<ui_rtext_run*>(getmem(sizeof(ui_rtext_run)));
    if (run != nullptr) {
        *run = style;
        run->length = length;
        run->next = nullptr;
    }
    return run;
}

// Compares the look and the user values but leaves out length and next, because run_list_of uses
// the answer to join neighbours whose lengths differ.
bool same_style(const ui_rtext_run& a, const ui_rtext_run& b)
{
    return a.foreground == b.foreground && a.background == b.background && a.flags == b.flags &&
           std::equal(std::begin(a.user), std::end(a.user), std::begin(b.user));
}

// The runs of a line as lengths that add up to the line's length exactly
// (a run of length 0 or past the end covers the rest).
std::vector<ui_rtext_run> runs_as_vector(const ui_rtext_run* runs, int32_t length)
{
    std::vector<ui_rtext_run> out;
    int32_t left = length;
    for (const ui_rtext_run* run = runs; run != nullptr; run = run->next) {
        ui_rtext_run piece = *run;
        piece.next = nullptr;
        // The last run takes whatever is left, even if its own length is shorter. For a line of
        // 10, runs of 4 and 3 come out as 4 and 6, and runs of 4 and 0 do too.
        const bool rest = run->length <= 0 || run->length > left || run->next == nullptr;
        piece.length = rest ? left : run->length;
        out.push_back(piece);
        left -= piece.length;
        if (rest)
            break;
    }
    // A line without runs still yields one default run over its whole length, so callers get at
    // least one element.
    if (out.empty())
        out.push_back(UI_RTEXT_DEFAULT_RUN), out.back().length = length, out.back().next = nullptr;
    return out;
}

// Cuts runs (summing to their line's length) at a column: the runs before
// and after it.
void cut_runs(const std::vector<ui_rtext_run>& runs, int32_t column, std::vector<ui_rtext_run>* before,
              std::vector<ui_rtext_run>* after)
{
    // Walks the runs with at as the start column of the current one. Either output may be null
    // when the caller needs one side. Runs of 4 and 6 cut at column 6 give 4 and 2 before the cut
    // and 4 after it.
    int32_t at = 0;
    for (const ui_rtext_run& run : runs) {
        const int32_t end = at + run.length;
        if (end <= column) {
            if (before != nullptr)
                before->push_back(run);
        } else if (at >= column) {
            if (after != nullptr)
                after->push_back(run);
        } else {
            // The cut falls inside this run, so it is split into two runs of the same style whose
            // lengths add up to the original.
            ui_rtext_run head = run;
            head.length = column - at;
            ui_rtext_run tail = run;
            tail.length = end - column;
            if (before != nullptr)
                before->push_back(head);
            if (after != nullptr)
                after->push_back(tail);
        }
        at = end;
    }
}

// A run list from pieces: runs of length 0 dropped (their neighbour keeps
// the style) and equal neighbours merged.
ui_rtext_run* run_list_of(const std::vector<ui_rtext_run>& pieces, const ui_rtext_run& fallback)
{
    std::vector<ui_rtext_run> merged;
    for (const ui_rtext_run& piece : pieces) {
        if (piece.length <= 0)
            continue;
        if (!merged.empty() && same_style(merged.back(), piece))
            merged.back().length += piece.length;
        else
            merged.push_back(piece);
    }
    // A line with no text still gets one run, of length 0, so the fallback style survives on it.
    // runs_as_vector later reads that length as covering the whole line.
    if (merged.empty()) {
        merged.push_back(fallback);
        merged.back().length = 0;
    }
    ui_rtext_run* head = nullptr;
    // tail points at the link to fill next, first head and then the next field of the newest run,
    // so the first element needs no special case.
    ui_rtext_run** tail = &head;
    for (const ui_rtext_run& piece : merged) {
        *tail = new_run(piece, piece.length);
        // When an allocation fails the list ends early but is still terminated by null, and
        // runs_as_vector stretches its last run over the rest of the line.
        if (*tail == nullptr)
            break;
        tail = &(*tail)->next;
    }
    return head;
}

// The runs of the parsed markup split at its line breaks, one list of
// pieces per line.
std::vector<std::vector<ui_rtext_run>> split_parsed_runs(const ui_rtext_run* first, const std::u16string& plain)
{
    std::vector<std::vector<ui_rtext_run>> lines(1);
    // The lengths are fitted to plain as it is now. If MaxLen shortened the text after parsing,
    // the runs past its end are cut here.
    const std::vector<ui_rtext_run> all = runs_as_vector(first, static_cast<int32_t>(plain.size()));
    size_t at = 0;
    for (const ui_rtext_run& run : all) {
        int32_t left = run.length;
        while (left > 0) {
            const size_t line_end = plain.find(u'\n', at);
            const int32_t to_break = line_end == std::u16string::npos ? left : static_cast<int32_t>(line_end - at);
            const int32_t take = std::min(left, to_break);
            if (take > 0) {
                ui_rtext_run piece = run;
                piece.length = take;
                lines.back().push_back(piece);
                at += static_cast<size_t>(take);
                left -= take;
            }
            // A line break uses up one character of its run but goes into no piece, since the
            // stored lines hold their text without it.
            if (left > 0 && at < plain.size() && plain[at] == u'\n') {
                lines.emplace_back();
                ++at;
                --left;
            }
        }
    }
    // The number of lists has to match the number of lines replace_selection cuts from the same
    // text, which is the number of breaks plus one.
    const auto breaks = static_cast<size_t>(std::count(plain.begin(), plain.end(), u'\n'));
    while (lines.size() < breaks + 1)
        lines.emplace_back();
    return lines;
}

// Stores anchor and caret, each as a position, a row and a column that have to agree. Both ends
// are clamped to the text first, so callers may pass positions past its end. It then updates the
// caret record and scrolls the caret into view.
void select_stored(db_handle area, int32_t anchor, int32_t caret, bool snap)
{
    const int32_t total = int_of(area, ATTR_VALUE_LENGTH);
    anchor = std::clamp(anchor, 0, total);
    caret = std::clamp(caret, 0, total);
    int32_t line = 0;
    int32_t column = 0;
    line_column_of(area, anchor, &line, &column);
    if (snap) {
        const int32_t snapped = snap_column(area, line, column, false);
        // The position moves by as much as the column did. If snapping takes column 7 to 6, anchor
        // 20 becomes 19, and both still name the same place.
        anchor += snapped - column;
        column = snapped;
    }
    set_int(area, ATTR_SEL_ANCHOR_POS, anchor);
    set_int(area, ATTR_SEL_ANCHOR_ROW, line);
    set_int(area, ATTR_SEL_ANCHOR_COLUMN, column);
    line_column_of(area, caret, &line, &column);
    if (snap) {
        const int32_t snapped = snap_column(area, line, column, true);
        caret += snapped - column;
        column = snapped;
    }
    set_int(area, ATTR_CARET_POS, caret);
    set_int(area, ATTR_CARET_ROW, line);
    set_int(area, ATTR_CARET_COLUMN, column);
    update_caret_record(area);
    (void)textarea_show_caret(area, nullptr, 0);
}

} // namespace

// Returns 0 when there is nothing to do or the area may not be edited, and 1 when the request was
// handled, which includes a refusal for lack of room. A nonzero force skips the ATTR_EDITABLE
// test. A null or empty text deletes the selection, and a nonzero caret_after puts the caret
// behind the inserted text instead of before it.
int replace_selection(db_handle area, const char16_t* text, int32_t force, textarea_undo_mode undo,
                      int32_t caret_after, int32_t markup)
{
    line_store* store = store_of(area);
    if (store == nullptr)
        return 0;
    if (force == 0 && int_of(area, ATTR_EDITABLE) == 0)
        return 0;
    // Markup is parsed when the caller asks for it and ATTR_RICH_TEXT is nonzero, and that value
    // is then handed to the parser as the form. Otherwise the text is taken literally.
    const int32_t form = markup != 0 ? int_of(area, ATTR_RICH_TEXT) : 0;
    int32_t start = std::min(int_of(area, ATTR_CARET_POS), int_of(area, ATTR_SEL_ANCHOR_POS));
    int32_t end = std::max(int_of(area, ATTR_CARET_POS), int_of(area, ATTR_SEL_ANCHOR_POS));
    std::u16string plain;
    ui_rtext_run parsed = UI_RTEXT_DEFAULT_RUN;
    parsed.next = nullptr;
    bool have_parsed = false;
    if (text != nullptr && text[0] != 0) {
        if (form != 0) {
            char16_t* converted = nullptr;
            if (_ui_rtext_from_markup(text, form, &parsed, nullptr, &converted) == 0 && converted != nullptr) {
                plain = converted;
                have_parsed = true;
            }
            // Runs whether or not the conversion succeeded; plain already holds its own copy of
            // the text.
            freemem(converted);
        } else {
            plain = text;
        }
    }
    // Frees the parsed runs on every way out, including the early returns below. The first run
    // lives in the local parsed, so the guard is given just the chain behind it.
    struct parsed_runs_guard {
        ui_rtext_run* appended;
        ~parsed_runs_guard() { (void)_ui_rtext_free_runs(&appended); }
    } guard{nullptr};
    if (have_parsed)
        guard.appended = parsed.next;
    int32_t inserted = static_cast<int32_t>(plain.size());
    int32_t collected = 0;
    const int32_t max_len = int_of(area, ATTR_MAX_LEN);
    // Replacing a selection is done in two steps: a nested call deletes it, then this call inserts
    // at the empty selection that is left. Replacing positions 3 to 8 by "ab" first leaves the
    // caret at 3 and then inserts two characters there.
    if (inserted >= 1 && start != end) {
        // A text with no room even without the selection is refused before
        // the selection goes: a refused insertion deletes nothing.
        if (max_len - (int_of(area, ATTR_VALUE_LENGTH) - (end - start)) < 1) {
            _ui_beep(0);
            return 1;
        }
        const int32_t compress = int_of(area, ATTR_COMPRESS_UNDOS);
        const int32_t held = int_of(area, ATTR_TEXTAREA_REDRAW);
        set_int(area, ATTR_COMPRESS_UNDOS, 1);
        // A nonzero ATTR_TEXTAREA_REDRAW makes textarea_redraw gather flags instead of drawing, so
        // the state between deletion and insertion is not painted.
        set_int(area, ATTR_TEXTAREA_REDRAW, held | REDRAW_COLLECTING);
        (void)replace_selection(area, nullptr, force, undo, caret_after, 0);
        // Keeps the requests the deletion added, without the collecting mark and without those
        // already pending in held, which come back when the attribute is restored below.
        collected = int_of(area, ATTR_TEXTAREA_REDRAW) & ~REDRAW_COLLECTING & ~held;
        set_int(area, ATTR_COMPRESS_UNDOS, compress);
        set_int(area, ATTR_TEXTAREA_REDRAW, held);
        // The nested call moved both caret and anchor, so the bounds are read again; from here on
        // start equals end.
        start = std::min(int_of(area, ATTR_CARET_POS), int_of(area, ATTR_SEL_ANCHOR_POS));
        end = std::max(int_of(area, ATTR_CARET_POS), int_of(area, ATTR_SEL_ANCHOR_POS));
    } else if (inserted < 1 && start == end) {
        return 0;
    }
    // MaxLen.
    const int32_t remaining = int_of(area, ATTR_VALUE_LENGTH) - (end - start);
    if (inserted > 0 && remaining + inserted > max_len) {
        // A text that fits in part is cut, not refused. With MaxLen 10 and 7 characters remaining,
        // 5 new ones are cut to 3. This must come before the text is recorded and split into
        // lines, so that both see what is really inserted.
        int32_t room = max_len - remaining;
        if (room < 1) {
            _ui_beep(0);
            return 1;
        }
        // If the last unit that fits opens a surrogate pair, the pair is dropped whole. A room of
        // 1 can become 0 this way, hence the second test.
        if (high_surrogate(plain[static_cast<size_t>(room - 1)]))
            --room;
        if (room < 1) {
            _ui_beep(0);
            return 1;
        }
        plain.resize(static_cast<size_t>(room));
        inserted = room;
    }
    // The selection as lines and columns, the earlier pair first.
    int32_t first_line = int_of(area, ATTR_CARET_ROW);
    int32_t first_column = int_of(area, ATTR_CARET_COLUMN);
    int32_t last_line = int_of(area, ATTR_SEL_ANCHOR_ROW);
    int32_t last_column = int_of(area, ATTR_SEL_ANCHOR_COLUMN);
    // The caret may lie before or after the anchor, so the pairs are ordered by line and, on the
    // same line, by column.
    if (last_line < first_line || (last_line == first_line && last_column < first_column)) {
        std::swap(first_line, last_line);
        std::swap(first_column, last_column);
    }
    // Keeps the line indexes and columns within the store before they are used for access. The
    // upper bound count() - 1 relies on the store holding at least one line.
    first_line = std::clamp(first_line, 0, store->count() - 1);
    last_line = std::clamp(last_line, first_line, store->count() - 1);
    first_column = std::clamp(first_column, 0, store->length(first_line));
    last_column = std::clamp(last_column, 0, store->length(last_line));
    // Recording, before anything changes.
    const bool full_trail = _ui_trail_output_enabled(area) == 2;
    // An edit is also recorded with undo off when full trail output is on. The removed text has to
    // be fetched before the store changes, and it and plain are locals, so the step must copy
    // whatever it wants to keep.
    if (record_edit_step() != nullptr && (undo != TEXTAREA_UNDO_NONE || full_trail)) {
        const std::u16string removed = text_of_range(area, start, end);
        record_edit_step()(area, {start, end, &removed, plain.c_str(), inserted, undo, caret_after});
    }
    // The new lines.
    std::vector<std::u16string> pieces;
    // Yields one piece more than there are breaks, so "ab\n" gives "ab" and an empty piece. An
    // empty text gives one empty piece, and that is how a deletion joins the lines it spans.
    for (size_t at = 0;;) {
        const size_t line_end = plain.find(u'\n', at);
        pieces.push_back(plain.substr(at, line_end == std::u16string::npos ? std::u16string::npos : line_end - at));
        if (line_end == std::u16string::npos)
            break;
        at = line_end + 1;
    }
    const auto added = static_cast<int32_t>(pieces.size());
    std::vector<text_line> lines(static_cast<size_t>(added));
    const std::u16string& first_text = store->at(first_line).text;
    const std::u16string& last_text = store->at(last_line).text;
    const std::u16string tail_text = last_text.substr(static_cast<size_t>(last_column));
    // Inserting "a\nb" at column 5 of "hello world" gives "helloa" and "b world".
    lines.front().text = first_text.substr(0, static_cast<size_t>(first_column)) + pieces.front();
    // With one piece, front and back are the same line and the piece was added above, so just the
    // tail is appended here.
    lines.back().text += (added > 1 ? pieces.back() : std::u16string()) + tail_text;
    // The final new line ends where the old last line ended, so it inherits that line's separator.
    lines.back().separator = store->at(last_line).separator;
    for (int32_t i = 1; i + 1 < added; ++i)
        lines[static_cast<size_t>(i)].text = pieces[static_cast<size_t>(i)];
    if (store->has_runs()) {
        const std::vector<ui_rtext_run> first_runs = runs_as_vector(store->at(first_line).runs, store->length(first_line));
        const std::vector<ui_rtext_run> last_runs = runs_as_vector(store->at(last_line).runs, store->length(last_line));
        std::vector<ui_rtext_run> head;
        std::vector<ui_rtext_run> tail;
        cut_runs(last_runs, last_column, nullptr, &tail);
        // Typed text takes the style of the character before it.
        const int32_t head_cut = start == end && first_column > 0 ? first_column - 1 : first_column;
        cut_runs(first_runs, head_cut, &head, nullptr);
        // The style for plain text comes from the run before the edit, at the start of a line from
        // the text after it, and failing both from the default run.
        ui_rtext_run style = !head.empty() ? head.back() : (!tail.empty() ? tail.front() : UI_RTEXT_DEFAULT_RUN);
        if (head_cut < first_column) {
            // The character before the caret stays in the head.
            std::vector<ui_rtext_run> rest;
            // The head was cut one character early, and that character is now put back with its
            // own run. With runs of 4 and 6 and the caret at column 4, the head holds 3, one holds
            // the last character of the first run, and the new text takes that run's style.
            cut_runs(first_runs, head_cut, nullptr, &rest);
            std::vector<ui_rtext_run> one;
            cut_runs(rest, 1, &one, nullptr);
            head.insert(head.end(), one.begin(), one.end());
            style = one.empty() ? style : one.back();
        }
        style.next = nullptr;
        std::vector<std::vector<ui_rtext_run>> per_line(static_cast<size_t>(added));
        if (have_parsed) {
            std::vector<std::vector<ui_rtext_run>> parsed_lines = split_parsed_runs(&parsed, plain);
            for (int32_t i = 0; i < added && i < static_cast<int32_t>(parsed_lines.size()); ++i)
                per_line[static_cast<size_t>(i)] = parsed_lines[static_cast<size_t>(i)];
        } else {
            for (int32_t i = 0; i < added; ++i) {
                ui_rtext_run piece = style;
                piece.length = static_cast<int32_t>(pieces[static_cast<size_t>(i)].size());
                per_line[static_cast<size_t>(i)].push_back(piece);
            }
        }
        // The kept runs go around the new ones: head before the first line's, tail after the last
        // line's. With one line both land in the same list, and run_list_of merges equal
        // neighbours, so typing lengthens a run instead of adding one.
        per_line.front().insert(per_line.front().begin(), head.begin(), head.end());
        per_line.back().insert(per_line.back().end(), tail.begin(), tail.end());
        for (int32_t i = 0; i < added; ++i)
            lines[static_cast<size_t>(i)].runs = run_list_of(per_line[static_cast<size_t>(i)], style);
    }
    const bool masked = password(area);
    const auto mask = static_cast<char16_t>(int_or(area, ATTR_PASSWORD_CHAR, DEFAULT_PASSWORD_CHAR));
    for (text_line& line : lines) {
        if (masked) {
            // A masked line is as wide as its mask characters, one for each UTF-16 unit, so
            // neither the real text nor its runs affect the width.
            const std::u16string shown(line.text.size(), mask);
            line.width = measure_text(area, shown.c_str(), nullptr);
        } else {
            line.width = measure_text(area, line.text.c_str(), line.runs);
        }
    }
    const int32_t last_new_length = static_cast<int32_t>(pieces.back().size());
    // Read before compute_totals runs, because the one-line test below needs to know whether the
    // area was empty before this edit.
    const int32_t length_before = int_of(area, ATTR_VALUE_LENGTH);
    // first_text and last_text refer into the store, so they must not be read after this call.
    store->replace(first_line, last_line - first_line + 1, lines.data(), added);
    // The caret, and the anchor with it.
    int32_t caret_line = first_line;
    int32_t caret_column = first_column;
    int32_t caret = start;
    if (caret_after != 0) {
        caret_line = first_line + added - 1;
        // On a single line the column counts from the old start: "abc" at column 5 ends at column
        // 8. After a break it counts from the new line: "a\nbc" ends at column 2, and the caret
        // position advances by 4.
        caret_column = last_new_length + (added == 1 ? first_column : 0);
        caret = start + inserted;
    }
    const int32_t snapped = snap_column(area, caret_line, caret_column, caret_after != 0);
    caret += snapped - caret_column;
    caret_column = snapped;
    // Anchor and caret get the same place, so each edit ends with an empty selection. The
    // insertion that follows a nested deletion depends on this.
    for (int32_t attribute : {ATTR_CARET_POS, ATTR_SEL_ANCHOR_POS})
        set_int(area, attribute, caret);
    for (int32_t attribute : {ATTR_CARET_ROW, ATTR_SEL_ANCHOR_ROW})
        set_int(area, attribute, caret_line);
    for (int32_t attribute : {ATTR_CARET_COLUMN, ATTR_SEL_ANCHOR_COLUMN})
        set_int(area, attribute, caret_column);
    // Follow-ups.
    scroll_state saved{};
    // Taken before the totals and limits are recomputed. textarea_show_caret uses it to bring back
    // a horizontal scroll, and the one-line test compares against it to see whether the view
    // moved.
    save_scroll_state(area, &saved);
    (void)compute_totals(area, false);
    compute_scroll_limits(area);
    if (wrap_lines_step() != nullptr)
        wrap_lines_step()(area, first_line, first_line + added - 1);
    update_caret_record(area);
    if (is_managed(area) && !grow_with_text(area))
        (void)textarea_show_caret(area, &saved, 0);
    // An edit inside one line that moved nothing else draws that line
    // alone: typing repaints a row, not the view. The placeholder Label
    // comes and goes with the whole text, and wrapping may move the lines
    // after the edit.
    const bool wraps = int_of(area, ATTR_WRAP) != 0 && !rich(area) && !password(area);
    const bool one_line = added == 1 && first_line == last_line && !wraps && length_before > 0 &&
                          int_of(area, ATTR_VALUE_LENGTH) > 0 && int_of(area, ATTR_VERT_SCROLL) == saved.vert_scroll &&
                          int_of(area, ATTR_HORZ_SCROLL) == saved.horz_scroll;
    // The line number must be set before the redraw call, since the REDRAW_LINE flag itself does
    // not say which line changed.
    if (one_line)
        area_of(area)->changed_line = first_line;
    (void)textarea_redraw(area,
                          (one_line ? REDRAW_LINE : REDRAW_TEXT) | REDRAW_HORZ_BAR | REDRAW_VERT_BAR | REDRAW_CARET);
    // Passes on what the nested deletion asked for. Its line request was widened to REDRAW_TEXT
    // while held, so replacing a selection redraws the text even if the insertion alone would
    // redraw one line.
    if ((collected & ~REDRAW_COLLECTING) != 0)
        (void)textarea_redraw(area, collected);
    set_int(area, ATTR_VALUE_CHANGED, 3);
    fire(area, UI_ACTION_MOVE);
    return 1;
}

// A negative anchor collapses the selection to the caret. A negative caret puts the end as far
// from the end of the text as the anchor is from its start: with 10 characters, 0 and -1 select
// everything, 3 and -1 select 3 to 7. Both ends are snapped and UI_ACTION_MOVE is fired.
void set_selection(db_handle area, int32_t anchor, int32_t caret)
{
    const int32_t total = int_of(area, ATTR_VALUE_LENGTH);
    if (anchor < 0) {
        anchor = caret = int_of(area, ATTR_CARET_POS);
    } else if (caret < 0) {
        anchor = std::clamp(anchor, 0, total);
        caret = total - anchor;
    }
    select_stored(area, anchor, caret, true);
    fire(area, UI_ACTION_MOVE);
}

// Differs from set_selection in that the ends are stored without snapping and no action is fired.
// A negative caret means the end of the text just when the anchor is 0; with another anchor it is
// clamped to 0.
void select_range(db_handle area, int32_t anchor, int32_t caret)
{
    if (anchor < 0) {
        anchor = caret = int_of(area, ATTR_CARET_POS);
    } else if (anchor == 0 && caret < 0) {
        caret = int_of(area, ATTR_VALUE_LENGTH);
    }
    select_stored(area, anchor, caret, false);
}

} // namespace textarea

int textarea_replace_selection(db_handle area, const char16_t* text, int32_t force, textarea_undo_mode undo,
                               int32_t caret_after, int32_t markup)
{
    return textarea::replace_selection(area, text, force, undo, caret_after, markup);
}

void textarea_set_selection(db_handle area, int32_t anchor, int32_t caret)
{
    textarea::set_selection(area, anchor, caret);
}

void textarea_select_range(db_handle area, int32_t anchor, int32_t caret)
{
    textarea::select_range(area, anchor, caret);
}
