// Display order of formatted text: the plain text's direction rules (marks,
// embeddings, overrides, neutrals that go with the base direction at a
// border, digits that keep their order) applied to a line whose symbol and
// link tokens, picture runs and surrogate pairs each stay one unit in
// logical order, with the runs moved along with their characters. Only a
// line's first line is analysed.
#include <algorithm>
#include <vector>

#include "ui/graphics/gfx_text.h"
#include "ui/graphics/internal/gfx_ftext_internal.h"
#include "ui/graphics/internal/gfx_text_internal.h"
#include "ui/kernel/krn_settings.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

namespace {

// Stands for both "no position" and "no direction". Positions start at 0 and directions are 0
// (left to right) or 1 (right to left), so -1 clashes with neither.
constexpr int32_t kNone = -1;

bool analysed(int32_t flags)
{
    // Text already in display order is refused before any other test. Callers set this flag after
    // reordering, and a second pass would turn the stretches back.
    if ((flags & UI_FTEXT_VISUAL) != 0)
        return false;
    return _ui_language_is_rtl() != 0 || btk_unicode_enabled() != 0 || (flags & UI_FTEXT_RTL) != 0;
}

// Where the unit starting at each index ends: a surrogate pair, a picture
// run, a symbol or link token, else one character.
std::vector<int32_t> unit_ends(const char16_t* text, int32_t end, const ui_text_format* format)
{
    std::vector<int32_t> ends(static_cast<size_t>(end));
    const ui_text_decoration* decoration = format != nullptr ? format->decoration : nullptr;
    ftext_run_walk runs(decoration != nullptr ? decoration->runs : nullptr);
    const bool tokens = format != nullptr && format->token_start != 0 &&
                        (ftext_has_symbols(format) || ftext_link_marker(format) != 0);
    for (int32_t i = 0; i < end;) {
        int32_t unit = i + 1;
        const ui_rtext_run* run = runs.at(i);
        // The run's end is clamped to the line's end, because a picture run may go on past the
        // newline and the table has no entries there.
        if ((run->flags & UI_RTEXT_PICTURE) != 0) {
            unit = std::min(runs.end(), end);
        } else if (tokens && text[i] == format->token_start) {
            // A start character with no closing one, or around something that is no unit token,
            // falls through as a single ordinary character.
            const int32_t close = ftext_token_end(text, i, end, format->token_start, format->token_end);
            if (close >= 0 && ftext_is_unit_token(text, i + 1, close, format))
                unit = close + 1;
        } else if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < end && text[i + 1] >= 0xDC00 &&
                   text[i + 1] <= 0xDFFF) {
            unit = i + 2;
        }
        // Each index inside a unit gets the same end, not just the first. The picture grouping in
        // the reorder compares neighbours' ends and relies on this.
        for (int32_t k = i; k < unit; ++k)
            ends[static_cast<size_t>(k)] = unit;
        i = unit;
    }
    return ends;
}

struct Analysis {
    int32_t base = 0;
    int32_t end = 0; // the first line's end
    // Positions where the direction flips, starting from the base, so the entries alternate. Base
    // 0 with {3, 7} means left to right up to 3, right to left up to 7, then left to right again.
    std::vector<int32_t> changes;
    std::vector<int32_t> groups; // {start, length} pairs
    std::vector<int32_t> units;  // unit ends
};

// The right-to-left stretches as [start, end) pairs.
template <typename Visit>
void for_each_rtl_stretch(const Analysis& a, Visit visit)
{
    const auto count = static_cast<int32_t>(a.changes.size());
    // An index past the last change gives the line's end, which closes a stretch that no later
    // change ends.
    const auto at = [&](int32_t k) { return k < count ? a.changes[static_cast<size_t>(k)] : a.end; };
    // With a right-to-left base the text before the first change is itself such a stretch. Changes
    // {2, 5} and end 9 give [0, 2) and [5, 9); with no changes the whole line is visited.
    if (a.base == 1) {
        visit(0, at(0));
        for (int32_t k = 1; k < count; k += 2)
            visit(at(k), at(k + 1));
    } else {
        for (int32_t k = 0; k < count; k += 2)
            visit(at(k), at(k + 1));
    }
}

// Collects, inside one right-to-left stretch, the pieces that must keep their logical order:
// numbers, and with marks on, a letter together with the Hebrew marks after it.
void scan_groups(const char16_t* text, int32_t start, int32_t end, bool with_marks, Analysis* a)
{
    int32_t group = kNone;
    int32_t last_digit = kNone;
    const auto close = [&]() {
        // The length runs to the last digit or mark, not to the current position, so separators
        // trailing a number stay outside. A group opened at 4 with its last digit at 7 becomes {4,
        // 4}.
        if (group != kNone)
            a->groups.insert(a->groups.end(), {group, last_digit + 1 - group});
        group = kNone;
    };
    for (int32_t i = start; i < end;) {
        const int32_t unit = a->units[static_cast<size_t>(i)];
        if (unit > i + 1) {
            i = unit; // tokens and pictures are passed over
            continue;
        }
        const char16_t c = text[i];
        if (c >= u'0' && c <= u'9') {
            if (group == kNone)
                group = i;
            last_digit = i;
        } else if (with_marks && _ui_text_is_hebrew_mark(c) != 0) {
            // A mark pulls in the character before it, unless it opens the stretch. A letter at 5
            // with marks at 6 and 7 gives {5, 3}.
            if (group == kNone)
                group = i > start ? i - 1 : i;
            // A number character that is no digit leaves an open group open without moving its
            // last digit, so it counts only if another digit follows.
            last_digit = i;
        } else if (group == kNone || _ui_text_is_number_char(c) == 0) {
            close();
        }
        ++i;
    }
    close();
}

// Walks the first line unit by unit, settles a direction for each character and records where it
// flips. The groups come last, since they are looked for in the stretches that the finished
// changes describe.
Analysis analyse(const char16_t* text, const ui_text_format* format, int32_t flags, bool with_marks)
{
    Analysis a;
    a.base = (flags & UI_FTEXT_RTL) != 0 ? 1 : 0;
    while (text[a.end] != 0 && text[a.end] != u'\n')
        ++a.end;
    a.units = unit_ends(text, a.end, format);
    int32_t current = a.base;
    // A mark is used up by the next character that takes a direction from it, even a neutral one.
    // An override stays in force until U+202C.
    int32_t mark = kNone;
    int32_t override = kNone;
    // Start of the neutrals not yet assigned to a side; the next character with a direction, or
    // the line's end, decides where they go.
    int32_t pending = kNone;
    for (int32_t i = 0; i < a.end;) {
        const int32_t unit = a.units[static_cast<size_t>(i)];
        const char16_t c = text[i];
        int32_t direction = kNone;
        // Tokens and pictures count as neutral, so they take the side that the text around them
        // decides. Surrogate pairs are kept out of this, as their character has a direction of its
        // own.
        if (unit > i + 1 && !(c >= 0xD800 && c <= 0xDBFF)) {
            if (pending == kNone)
                pending = i;
            i = unit;
            continue;
        }
        if (c == 0x200E || c == 0x200F) {
            mark = c == 0x200E ? 0 : 1;
            i = unit;
            continue;
        }
        if (c == 0x202D || c == 0x202E) {
            override = c == 0x202D ? 0 : 1;
            i = unit;
            continue;
        }
        // Nothing is stacked: a single U+202C drops the mark and the override together, however
        // many were opened before it.
        if (c == 0x202C) {
            mark = kNone;
            override = kNone;
            i = unit;
            continue;
        }
        if (c == u'\t' || c == u'\b') {
            i = unit;
            continue;
        }
        uint32_t code = c;
        // Joins the pair into its code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        if (unit == i + 2)
            code = 0x10000 + ((static_cast<uint32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        // An embedding sets the direction at its own position, ahead of mark and override. The
        // characters after it are again judged one by one.
        if (c == 0x202A || c == 0x202B) {
            direction = c == 0x202A ? 0 : 1;
        } else if (mark != kNone) {
            direction = mark;
            mark = kNone;
        } else if (override != kNone) {
            direction = override;
        } else if (_ui_text_is_neutral(code) == 0) {
            direction = _ui_text_char_direction(code, current);
        } else {
            if (pending == kNone)
                pending = i;
            i = unit;
            continue;
        }
        if (direction != current) {
            // Neutrals at a border go to the base side. With base 0, neutrals at 2 and 5 and
            // right-to-left letters at 3 and 4, the changes are 3 (leaving the base, neutral 2
            // stays behind) and 5 (returning, neutral 5 goes along).
            a.changes.push_back(pending != kNone && direction == a.base ? pending : i);
            current = direction;
        }
        pending = kNone;
        i = unit;
    }
    // Neutrals that end the line return to the base direction: base 0 with right-to-left letters
    // at 0 and 1 and a neutral at 2 gives {0, 2}.
    if (current != a.base && pending != kNone)
        a.changes.push_back(pending);
    for_each_rtl_stretch(a, [&](int32_t start, int32_t end) { scan_groups(text, start, end, with_marks, &a); });
    return a;
}

int32_t* hand_out(const std::vector<int32_t>& values)
{
    if (values.empty())
        return nullptr;
    auto* out = static_cast<int32_t*>(getmem(values.size() * sizeof(int32_t)));
    std::copy(values.begin(), values.end(), out);
    return out;
}

// A character with the run it was in and the unit (picture) it belongs to.
struct Cell {
    char16_t c;
    // Held by value, with its link to the next run cleared by the reorder, so a cell can move
    // without dragging a list along.
    ui_rtext_run run;
    int32_t picture; // the picture unit's start, or -1
};

// Reverses cells[start, end) unit by unit, each unit kept in order.
void reverse_units(std::vector<Cell>& cells, const std::vector<int32_t>& units, int32_t start, int32_t end)
{
    std::vector<Cell> out;
    out.reserve(static_cast<size_t>(end - start));
    std::vector<std::pair<int32_t, int32_t>> pieces;
    for (int32_t i = start; i < end;) {
        // Units at [4, 5), [5, 8) and [8, 9) come out as 8, 5, 6, 7, 4: the units change places,
        // their insides do not.
        const int32_t unit = std::min(units[static_cast<size_t>(i)], end);
        pieces.emplace_back(i, unit);
        i = unit;
    }
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece)
        out.insert(out.end(), cells.begin() + piece->first, cells.begin() + piece->second);
    std::copy(out.begin(), out.end(), cells.begin() + start);
}

bool same_style(const ui_rtext_run& a, const ui_rtext_run& b)
{
    // Length and link are left out on purpose: they describe the list, not the look, and would
    // keep equal neighbours from joining.
    return a.foreground == b.foreground && a.background == b.background && a.flags == b.flags &&
           std::equal(a.user, a.user + UI_RTEXT_USER_COUNT, b.user);
}

} // namespace

// Each output is optional and cleared first, so an early return leaves no stale pointer. The
// arrays come from getmem and belong to the caller; the group count is in integers, two per group.
// A result of 0 can still come with groups when the base is right to left.
int32_t _ui_ftext_bidi_runs(const char16_t* text, const ui_text_format* format, int32_t flags, int32_t with_marks,
                            int32_t** changes, int32_t* group_count, int32_t** groups)
{
    if (changes != nullptr)
        *changes = nullptr;
    if (group_count != nullptr)
        *group_count = 0;
    if (groups != nullptr)
        *groups = nullptr;
    if (text == nullptr || !analysed(flags))
        return 0;
    const Analysis a = analyse(text, format, flags, with_marks != 0);
    if (groups != nullptr)
        *groups = hand_out(a.groups);
    if (group_count != nullptr)
        *group_count = static_cast<int32_t>(a.groups.size());
    if (changes != nullptr)
        *changes = hand_out(a.changes);
    return static_cast<int32_t>(a.changes.size());
}

// Returns 1 with a new text in *display that the caller frees, or 0 when the text can be used as
// it stands; *display is then not written, so callers preset it to null.
int _ui_ftext_bidi_reorder(const char16_t* text, const ui_text_format* format, int32_t flags, char16_t** display,
                           ui_rtext_run** display_runs)
{
    if (display_runs != nullptr)
        *display_runs = nullptr;
    if (text == nullptr || display == nullptr || !analysed(flags))
        return 0;
    const Analysis a = analyse(text, format, flags, true);
    if (a.changes.empty() && a.groups.empty())
        return 0;
    const int32_t length = ftext_length(text);
    const ui_text_decoration* decoration = format != nullptr ? format->decoration : nullptr;
    const ui_rtext_run* first = decoration != nullptr ? decoration->runs : nullptr;
    std::vector<Cell> cells(static_cast<size_t>(length));
    ftext_run_walk runs(first);
    for (int32_t i = 0; i < length; ++i) {
        const ui_rtext_run* run = runs.at(i);
        Cell& cell = cells[static_cast<size_t>(i)];
        cell.c = text[i];
        // The cells cover the whole text, but those past the first line are never moved and come
        // out as they went in.
        cell.run = *run;
        cell.run.next = nullptr;
        cell.picture = (run->flags & UI_RTEXT_PICTURE) != 0 && i < a.end ? i : -1;
    }
    // A picture unit is one run: mark its cells with its start.
    for (int32_t i = 0; i < a.end; ++i) {
        Cell& cell = cells[static_cast<size_t>(i)];
        // Going forward lets the start travel along: a picture over 3 to 5 first holds 3, 4, 5 and
        // ends as 3, 3, 3. Two pictures side by side have different unit ends and stay apart.
        if (cell.picture >= 0 && i > 0 && cells[static_cast<size_t>(i - 1)].picture >= 0 &&
            a.units[static_cast<size_t>(i - 1)] == a.units[static_cast<size_t>(i)])
            cell.picture = cells[static_cast<size_t>(i - 1)].picture;
    }
    // Groups first, so that reversing their stretch restores them.
    for (size_t g = 0; g + 1 < a.groups.size(); g += 2)
        std::reverse(cells.begin() + a.groups[g], cells.begin() + a.groups[g] + a.groups[g + 1]);
    // Turns every second stretch, the ones running against the base. Base 0, right-to-left letters
    // A B followed by 12: the group step gives A B 2 1, this one 1 2 B A. With a right-to-left
    // base the groups lie outside these stretches and stay turned.
    for (size_t k = 0; k < a.changes.size(); k += 2) {
        const int32_t start = a.changes[k];
        const int32_t end = k + 1 < a.changes.size() ? a.changes[k + 1] : a.end;
        int32_t piece = start;
        for (int32_t i = start; i <= end; ++i) {
            // Tabs and backspaces keep their places and split the stretch, so text does not wander
            // from one tab field into another. The end is tested first and flushes the last piece.
            if (i == end || text[i] == u'\t' || text[i] == u'\b') {
                reverse_units(cells, a.units, piece, i);
                piece = i + 1;
            }
        }
    }
    const bool symbols = ftext_has_symbols(format);
    for_each_rtl_stretch(a, [&](int32_t start, int32_t end) {
        for (int32_t i = start; i < end; ++i) {
            Cell& cell = cells[static_cast<size_t>(i)];
            if (cell.picture >= 0)
                continue;
            // The token delimiters must survive as they are, since the tokens are still to be
            // parsed after this step; a mirrored bracket would no longer match.
            if (symbols && (cell.c == format->token_start || cell.c == format->token_end))
                continue;
            cell.c = gfx_text_mirrored(cell.c);
        }
    });
    char16_t* out = ftext_copy(text, length);
    for (int32_t i = 0; i < length; ++i)
        out[i] = cells[static_cast<size_t>(i)].c;
    *display = out;
    if (display_runs != nullptr && first != nullptr) {
        ui_rtext_run* head = nullptr;
        ui_rtext_run* tail = nullptr;
        for (int32_t i = 0; i < length; ++i) {
            const Cell& cell = cells[static_cast<size_t>(i)];
            // Cells that now stand side by side join when they look alike, but picture cells join
            // only within their own unit, so two equal pictures remain two runs. A tail exists
            // only from the second cell on, which keeps i - 1 valid.
            const bool joins = tail != nullptr && same_style(*tail, cell.run) &&
                               (cell.picture < 0 || cells[static_cast<size_t>(i - 1)].picture == cell.picture);
            if (joins) {
                ++tail->length;
                continue;
            }
            auto* run = static_cast<ui_rtext_run*>(getmem(sizeof(ui_rtext_run)));
            *run = cell.run;
            run->length = 1;
            run->next = nullptr;
            if (tail != nullptr)
                tail->next = run;
            else
                head = run;
            tail = run;
        }
        // An empty text still gets one run, a copy of the first, so the list is not empty and the
        // tail below exists.
        if (tail == nullptr) {
            head = static_cast<ui_rtext_run*>(getmem(sizeof(ui_rtext_run)));
            *head = *first;
            head->next = nullptr;
            tail = head;
        }
        tail->length = 0;
        *display_runs = head;
    }
    return 1;
}
