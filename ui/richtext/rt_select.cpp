// This module implements selection points from pointer positions: the
// box a point selects in, and the anchor or focus set there, by
// characters or by words.
#include <algorithm>

#include "ui/richtext/internal/rt_engine.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

namespace {

// Modes of _ui_html_select_at. Without SELECT_ANCHOR only the focus moves and the anchor stays as
// it was. SELECT_FORWARD and SELECT_AWAY are looked at only when the focus of a text box is
// extended by words.
enum : int32_t {
    SELECT_ANCHOR = 1,
    SELECT_WORDS = 2,
    SELECT_FORWARD = 4,
    SELECT_AWAY = 8,
};

// Passed as both coordinates to mean "past the end": the search for a fragment then falls through
// to the last one, and an image takes its right half.
constexpr int32_t FAR = 65535;


// The fragment a point lies in: the one whose line holds y, else the
// nearest end.
int32_t fragment_at(const rt_box* box, int32_t y)
{
    // Only the lower edge is tested, so a point above the first line or in a gap between lines
    // goes to the next fragment below it.
    for (int32_t f = 0; f < box->fragment_count; ++f) {
        const rt_fragment& fragment = box->fragments[f];
        if (y < fragment.y + fragment.height + box->descent)
            return f;
    }
    return box->fragment_count - 1;
}

// The character offset nearest to x within the fragment.
int32_t char_at_x(const rt_box* box, int32_t fragment, int32_t x)
{
    // Without the start and length arrays the whole text counts as one fragment beginning at
    // offset 0.
    const int32_t start = box->fragment_starts != nullptr ? box->fragment_starts[fragment] : 0;
    const int32_t length = box->fragment_lengths != nullptr ? box->fragment_lengths[fragment] : rt_text_length(box->text);
    const int32_t offset = x - box->fragments[fragment].x;
    if (offset <= 0)
        return start;
    int32_t before = 0;
    // Whole prefixes are measured, not single characters. With prefix widths 10 and 18, an offset
    // of 13 is 3 past the first and 5 short of the second, so the caret goes after one character;
    // at 14 the tie goes to the later position.
    for (int32_t i = 1; i <= length; ++i) {
        const int32_t width = _ui_html_measure_text(box, start, i);
        if (width >= offset)
            return start + (offset - before < width - offset ? i - 1 : i);
        before = width;
    }
    return start + length;
}

bool is_word_char(char16_t c)
{
    return btk_iswalnum(c) != 0;
}

// Looks at the character before offset n and walks back over the run of its kind, where a run of
// spaces or punctuation counts as much as a word. In "ab  cd", 6 gives 4 and 4 gives 2.
int32_t word_start(const char16_t* text, int32_t n)
{
    if (n <= 0)
        return 0;
    const bool kind = is_word_char(text[n - 1]);
    while (n > 0 && is_word_char(text[n - 1]) == kind)
        --n;
    return n;
}

// The counterpart looks at the character at n, not the one before it, so on a boundary the two
// functions follow different runs: in "ab  cd", offset 2 gives start 0 and end 4.
int32_t word_end(const char16_t* text, int32_t length, int32_t n)
{
    if (n >= length)
        return length;
    const bool kind = is_word_char(text[n]);
    while (n < length && is_word_char(text[n]) == kind)
        ++n;
    return n;
}

bool inside_fragment(const rt_box* box, int32_t x, int32_t y)
{
    for (int32_t f = 0; f < box->fragment_count; ++f) {
        const rt_fragment& fragment = box->fragments[f];
        if (x >= fragment.x && x < fragment.x + fragment.width && y >= fragment.y &&
            y < fragment.y + fragment.height + box->descent)
            return true;
    }
    return false;
}

} // namespace

// The box itself becomes the candidate when one of its fragments ends to the right of and below
// the point, even if the point is not inside it. Children can then replace it, and null means that
// nothing lies at or after the point.
rt_box* _ui_html_select_box_at(rt_box* box, int32_t x, int32_t y)
{
    if (box == nullptr || x >= box->x + box->width || y >= box->y + box->height)
        return nullptr;
    rt_box* candidate = nullptr;
    for (int32_t f = 0; f < box->fragment_count && candidate == nullptr; ++f) {
        const rt_fragment& fragment = box->fragments[f];
        if (x < fragment.x + fragment.width && y < fragment.y + fragment.height + box->descent)
            candidate = box;
    }
    if (x < box->x || y < box->y)
        return candidate;
    // A child whose fragment really holds the point wins at once. Otherwise each hit overwrites
    // the previous one, and since the walk runs backwards, the earliest child in document order
    // remains.
    for (int32_t i = _ui_html_child_count(box) - 1; i >= 0; --i) {
        rt_box* found = _ui_html_select_box_at(box->children[i], x, y);
        if (found == nullptr)
            continue;
        if (inside_fragment(found, x, y))
            return found;
        candidate = found;
    }
    return candidate;
}

rt_box* _ui_html_select_at(rt_box* box, int32_t x, int32_t y, int32_t flags)
{
    if (box == nullptr)
        return nullptr;
    if (box->kind == RT_TEXT) {
        const int32_t length = rt_text_length(box->text);
        int32_t n = std::clamp(char_at_x(box, fragment_at(box, y), x), 0, length);
        if ((flags & SELECT_ANCHOR) != 0) {
            box->anchor = n;
            if ((flags & SELECT_WORDS) != 0) {
                box->anchor = word_start(box->text, n);
                n = word_end(box->text, length, n);
            }
        } else if ((flags & SELECT_WORDS) != 0) {
            // With SELECT_AWAY the focus moves away from the anchor: anchor 3 and n 7 go on to the
            // end of the run, anchor 7 and n 3 go back to its start.
            const bool forward = (flags & SELECT_FORWARD) != 0 || ((flags & SELECT_AWAY) != 0 && box->anchor < n);
            n = forward ? word_end(box->text, length, n) : word_start(box->text, n);
        }
        box->focus = n;
        return box;
    }
    // An image or rule acts like a single character with offsets 0 and 1. A word selection puts
    // the focus on the side opposite the anchor, so the whole object is covered.
    if (box->kind == RT_IMAGE || box->kind == RT_RULE) {
        const bool left = x < box->x + box->width / 2;
        if ((flags & SELECT_ANCHOR) != 0) {
            box->anchor = left ? 0 : 1;
            box->focus = (flags & SELECT_WORDS) != 0 ? (left ? 1 : 0) : box->anchor;
        } else {
            box->focus = left ? 0 : 1;
        }
        return box;
    }
    // In any other box only the right half selects, and it does so at the end of the last
    // descendant.
    if (x < box->x + box->width / 2)
        return nullptr;
    rt_box* last = box;
    while (_ui_html_child_count(last) > 0)
        last = last->children[_ui_html_child_count(last) - 1];
    if (last == box)
        return nullptr;
    // last has no children, so this goes one level deeper at most: a leaf that is neither text,
    // image nor rule ends in null.
    return _ui_html_select_at(last, FAR, FAR, flags);
}
