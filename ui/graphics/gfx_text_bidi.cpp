// The toolkit's own bidirectional text: character classes, the run
// boundaries of a line with its number and mark groups, and the reordering
// into visual order that the native layer then draws left to right. The
// rules are the toolkit's (direction marks, one-character embeddings,
// overrides, neutrals that fall back to the base direction, digits that
// keep their order inside right-to-left runs), not the general Unicode
// algorithm; only a text's first line is text_analysed.
#include <utility>

#include "coretools/services/ct_lang.h"
#include "ui/graphics/internal/gfx_text_internal.h"
#include "ui/kernel/krn_seams.h"
#include "zarevud/baselib/btk_utf8_ctype.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Serves as "no direction" and as "no position" alike, since directions are 0 or 1 and positions
// start at 0.
constexpr int32_t kNoLevel = -1;

int rtl_test(uint32_t c)
{
    return c <= 0xFFFF && btk_iswrtl(static_cast<btk_wint>(c)) != 0 ? 1 : 0;
}

bool rtl_language()
{
    return lang_is_hebrew(_ui_krn_seam_get_language()) != 0;
}

int32_t line_end(const char16_t* text)
{
    int32_t end = 0;
    while (text[end] != 0 && text[end] != u'\n')
        ++end;
    return end;
}

// The right-to-left runs of a line as {start, end} pairs, by its boundaries.
template <typename Visit>
void for_each_rtl_run(int32_t base, const int32_t* boundaries, int32_t count, int32_t end, Visit visit)
{
    // Runs alternate from the base direction, so the first right-to-left one starts at the line
    // start or at the first boundary. Boundaries {4, 9} in a line of 12 give {4, 9} for base 0,
    // and {0, 4} and {9, 12} for base 1.
    if (base == 1)
        visit(0, count > 0 ? boundaries[0] : end);
    for (int32_t i = base == 1 ? 1 : 0; i < count; i += 2)
        visit(boundaries[i], i + 1 < count ? boundaries[i + 1] : end);
}

void record_group(int32_t** groups, int32_t start, int32_t end)
{
    // Groups lie flat, two ints each, as start and length rather than start and end; code that
    // walks them steps by two.
    const int32_t pair[2] = {start, end - start};
    (void)xar_alloc_or_append(groups, 2, sizeof(int32_t), 16, pair);
}

// Number and mark groups of one right-to-left run.
void scan_groups(const char16_t* line, int32_t start, int32_t end, int32_t** groups)
{
    // A separator may sit inside a number or merely follow it, so group_end keeps the first
    // separator after the last digit, and another digit clears it. In "12.5," before a letter the
    // point sets it to 2, the 5 clears it, the comma sets it to 4, and the group is {0, 4}.
    int32_t group = kNoLevel;
    int32_t group_end = kNoLevel;
    for (int32_t i = start; i < end; ++i) {
        const char16_t c = line[i];
        if (_ui_text_is_number_char(c) != 0 && btk_iswdigit(c) != 0) {
            if (group == kNoLevel)
                group = i;
            group_end = kNoLevel;
        } else if (_ui_text_is_number_char(c) != 0) {
            if (group_end == kNoLevel)
                group_end = i;
        } else if (_ui_text_is_hebrew_mark(c) != 0) {
            // A mark pulls the character before it into the group, unless the run begins with the
            // mark. Without that, reversing the run would put the mark ahead of its letter.
            if (group == kNoLevel)
                group = i > start ? i - 1 : i;
            group_end = kNoLevel;
        } else if (group != kNoLevel) {
            record_group(groups, group, group_end != kNoLevel ? group_end : i);
            group = kNoLevel;
            group_end = kNoLevel;
        }
    }
    if (group != kNoLevel)
        record_group(groups, group, group_end != kNoLevel ? group_end : end);
}

// Hands a growable array out as a plain getmem block (null when empty).
int32_t hand_out(int32_t* array, int32_t** out)
{
    // The array is freed whether or not out is given, so the caller must drop its pointer. A block
    // handed out belongs to the receiver.
    const int32_t count = xar_count(&array);
    if (out != nullptr && count > 0) {
        *out = static_cast<int32_t*>(getmem(sizeof(int32_t) * static_cast<size_t>(count)));
        for (int32_t i = 0; i < count; ++i)
            (*out)[i] = array[i];
    } else if (out != nullptr) {
        *out = nullptr;
    }
    xar_free(&array);
    return count;
}

void reverse(char16_t* text, int32_t start, int32_t end)
{
    for (int32_t i = start, j = end - 1; i < j; ++i, --j)
        std::swap(text[i], text[j]);
}

// Reverses a run piece by piece: tab and backspace characters stay put.
void reverse_pieces(char16_t* text, int32_t start, int32_t end)
{
    // The loop goes up to end itself to close the last piece, and tests i == end first so that
    // text[end] is not read. "AB\tCD" becomes "BA\tDC".
    int32_t piece = start;
    for (int32_t i = start; i <= end; ++i) {
        if (i == end || text[i] == u'\t' || text[i] == u'\b') {
            reverse(text, piece, i);
            piece = i + 1;
        }
    }
}

// The boundaries and groups of the line, and its base direction.
int32_t analyse(const char16_t* line, int32_t flags, int32_t** boundaries, int32_t** groups)
{
    const int32_t base = (flags & UI_TEXT_RTL) != 0 ? 1 : 0;
    // current is the direction of the run being built, direction that of the latest character. A
    // boundary is recorded when they differ, which is why runs alternate.
    int32_t current = base;
    int32_t direction = base;
    int32_t mark = kNoLevel;
    int32_t embedding = kNoLevel;
    int32_t override = kNoLevel;
    int32_t neutral_start = kNoLevel;
    // Stays 0 while the line has held only characters without a direction of their own, so that
    // leading digits can join a first run against the base. With base 0, "12" directly before
    // Hebrew letters gives boundary 0, not 2.
    int32_t candidate = 0;
    int32_t i = 0;
    for (; line[i] != 0 && line[i] != u'\n'; ++i) {
        const char16_t c = line[i];
        if (c == 0x200E || c == 0x200F) {
            mark = c == 0x200E ? 0 : 1;
            continue;
        }
        if (c == 0x202A || c == 0x202B) {
            // The embedding character falls through to the checks below and normally uses up the
            // embedding itself. If a direction mark outranks it there, the embedding waits for the
            // next character.
            embedding = c == 0x202A ? 0 : 1;
        } else if (c == 0x202C) {
            override = kNoLevel;
            mark = kNoLevel;
            if (embedding == kNoLevel)
                continue;
            embedding = kNoLevel;
        } else if (c == 0x202D || c == 0x202E) {
            override = c == 0x202D ? 0 : 1;
            mark = kNoLevel;
            continue;
        } else if (c == u'\b' || c == u'\t') {
            continue;
        }
        if (mark != kNoLevel) {
            direction = mark;
        } else if (embedding != kNoLevel) {
            direction = embedding;
            embedding = kNoLevel;
        } else if (override != kNoLevel) {
            direction = override;
        } else if (_ui_text_is_neutral(c) != 0) {
            // The side a stretch of neutrals falls on is settled only by the next directed
            // character or the line end, so just its start is kept.
            if (neutral_start == kNoLevel) {
                neutral_start = i;
                candidate = kNoLevel;
            }
            mark = kNoLevel;
            continue;
        } else {
            direction = _ui_text_char_direction(c, direction);
        }
        if (direction == current) {
            if (!(mark == kNoLevel && override == kNoLevel && _ui_text_char_direction(c, UI_TEXT_UNDECIDED) == UI_TEXT_UNDECIDED))
                candidate = kNoLevel;
            neutral_start = kNoLevel;
        } else {
            // Neutrals go to the base direction: a return to the base starts at them, a move away
            // from it starts after them. With capitals for Hebrew and base 0, "ab AB cd" gets
            // boundaries 3 and 5, which leaves both spaces left-to-right.
            const int32_t start = neutral_start != kNoLevel && direction == base ? neutral_start
                                  : candidate != kNoLevel                       ? candidate
                                                                             : i;
            (void)xar_alloc_or_append(boundaries, 1, sizeof(int32_t), 16, &start);
            candidate = kNoLevel;
            current = direction;
            neutral_start = kNoLevel;
        }
        mark = kNoLevel;
    }
    // Neutrals that end the line also leave a run against the base: "AB!", with capitals for
    // Hebrew and base 0, gives 0 and 2.
    if (neutral_start != kNoLevel && current != base)
        (void)xar_alloc_or_append(boundaries, 1, sizeof(int32_t), 16, &neutral_start);
    if (groups != nullptr)
        for_each_rtl_run(base, *boundaries, xar_count(boundaries), i,
                         [&](int32_t start, int32_t end) { scan_groups(line, start, end, groups); });
    return base;
}

bool text_analysed(int32_t flags)
{
    if ((flags & UI_TEXT_VISUAL) != 0)
        return false;
    return rtl_language() || btk_unicode_enabled() != 0 || (flags & UI_TEXT_RTL) != 0;
}

} // namespace

// Digits, the Hebrew points and a few other code points match none of the ranges and get fallback.
// Passing the running direction lets them inherit it; passing UI_TEXT_UNDECIDED reveals that they
// have none.
int32_t _ui_text_char_direction(uint32_t c, int32_t fallback)
{
    if (c <= 0x2F || (c >= 0x3A && c <= 0x590))
        return rtl_test(c);
    if ((c >= 0x5D0 && c <= 0x5EF) || (c >= 0x600 && c <= 0x60D))
        return rtl_test(c);
    if (c >= 0x610 && c != 0x6DE && c != 0x6E9 && c != 0x6FD && c != 0x6FE)
        return rtl_test(c);
    return fallback;
}

int _ui_text_is_neutral(uint32_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
        return 0;
    if (rtl_test(c) != 0)
        return 0;
    if (c >= 0x80 && btk_unicode_enabled() != 0 && (c > 0xFFFF || btk_utf8_iswpunct(static_cast<btk_wint>(c)) == 0))
        return 0;
    return 1;
}

int _ui_text_is_number_char(uint32_t c)
{
    return c == u'#' || c == u'$' || c == u'%' || c == u',' || c == u'.' || c == u'/' || c == u':' ||
                   (c >= u'0' && c <= u'9')
               ? 1
               : 0;
}

// The four exceptions are punctuation among the points. They take room and attach to no letter, so
// they must neither join a group nor measure as zero.
int _ui_text_is_hebrew_mark(uint32_t c)
{
    return c >= 0x591 && c <= 0x5C7 && c != 0x5BE && c != 0x5C0 && c != 0x5C3 && c != 0x5C6 ? 1 : 0;
}

int32_t _ui_text_bidi_runs(const char16_t* line, int32_t flags, int32_t** boundaries, int32_t* group_count,
                           int32_t** groups)
{
    if (boundaries != nullptr)
        *boundaries = nullptr;
    if (group_count != nullptr)
        *group_count = 0;
    if (groups != nullptr)
        *groups = nullptr;
    line = gfx_text_start(line);
    if (line == nullptr || !text_analysed(flags))
        return 0;
    int32_t* found = nullptr;
    int32_t* grouped = nullptr;
    (void)analyse(line, flags, &found, groups != nullptr ? &grouped : nullptr);
    // Groups are scanned only if the caller asks for them; otherwise *group_count is 0. The count
    // is in ints, two for each group.
    const int32_t count_groups = hand_out(grouped, groups);
    if (group_count != nullptr)
        *group_count = count_groups;
    return hand_out(found, boundaries);
}

// Returns 1 with a copy that the caller frees with freemem, or 0 with *out untouched when there is
// nothing to reorder. The copy is as long as the text, and lines after the first are carried over
// unchanged.
int _ui_text_bidi_reorder(const char16_t* text, int32_t flags, char16_t** out)
{
    text = gfx_text_start(text);
    if (text == nullptr || out == nullptr || !text_analysed(flags))
        return 0;
    int32_t* boundaries = nullptr;
    int32_t* groups = nullptr;
    const int32_t base = analyse(text, flags, &boundaries, &groups);
    const int32_t count = xar_count(&boundaries);
    const int32_t group_ints = xar_count(&groups);
    if (count == 0 && group_ints == 0) {
        xar_free(&boundaries);
        xar_free(&groups);
        return 0;
    }
    char16_t* result = gfx_text_copy(text, gfx_text_length(text));
    // Groups are turned first so that reversing their run turns them back. With capitals for
    // Hebrew and base 0, "AB12" becomes "AB21" and then "12BA".
    for (int32_t g = 0; g + 1 < group_ints; g += 2)
        if (groups[g + 1] > 1)
            reverse(result, groups[g], groups[g] + groups[g + 1]);
    const int32_t end = line_end(text);
    // Even entries open the runs against the base, and only those are reversed; runs in the base
    // direction keep their stored order.
    for (int32_t b = 0; b < count; b += 2)
        reverse_pieces(result, boundaries[b], b + 1 < count ? boundaries[b + 1] : end);
    // The boundaries still hold after the reversal, because each run was turned within its own
    // limits.
    for_each_rtl_run(base, boundaries, count, end, [&](int32_t start, int32_t stop) {
        for (int32_t i = start; i < stop; ++i)
            result[i] = gfx_text_mirrored(result[i]);
    });
    xar_free(&boundaries);
    xar_free(&groups);
    *out = result;
    return 1;
}

char16_t gfx_text_mirrored(char16_t c)
{
    switch (c) {
    case u'(':
        return u')';
    case u')':
        return u'(';
    case u'<':
        return u'>';
    case u'>':
        return u'<';
    case u'[':
        return u']';
    case u']':
        return u'[';
    case u'{':
        return u'}';
    case u'}':
        return u'{';
    default:
        return c;
    }
}
