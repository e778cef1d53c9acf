// This module implements what an application reads and runs on an
// HTMLWindow: the selected text, the items of the document by index or
// name with their attributes, the check of attributes that cannot be
// set, the inquire of the computed attributes, naming the focus item or
// the item to show, and the operations (replacing part of the text, the
// selection, the items and their attributes, the item under a point).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "coretools/services/ct_case.h"
#include "coretools/services/ct_mbconv.h"
#include "coretools/services/ct_strdup.h"
#include "ui/components/viewers/internal/htmlwin_internal.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_font.h"
#include "ui/graphics/gfx_rtext.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_trace.h"
#include "ui/platform/plat_clip.h"
#include "ui/richtext/rt_html.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace htmlwin {

namespace {

// An offset meaning the end of a box's text rather than a count of characters. text_position reads
// it as the whole length of a run, and own_end in selection_span turns it into the real length
// when the box has text of its own.
constexpr int32_t PAST_END = 0x7FFFFFFF;

// A fresh copy for an out parameter. Null becomes an empty string, so whoever inquires a value
// gets a string to read and to free even where the item has none.
char16_t* new_wide(const char16_t* text)
{
    return wcstr_dup(text != nullptr ? text : u"");
}

// The narrow counterpart of new_wide, with the same rule for null.
char* new_text(const char* text)
{
    return cstr_dup(text != nullptr ? text : "");
}

// String as wide text.
std::u16string wide_string(db_handle window)
{
    const char* text = text_or_null(window, ATTR_STRING);
    if (text == nullptr || text[0] == 0)
        return {};
    // One wide character for each byte plus the terminator. The conversion may fill fewer, so the
    // string is cut at its terminator below; otherwise its size would count the zeros left at the
    // end and replace_text would work with a wrong length.
    std::u16string wide(std::char_traits<char>::length(text) + 1, u'\0');
    if (ct_strtows(wide.data(), text) == nullptr)
        return {};
    wide.resize(std::char_traits<char16_t>::length(wide.c_str()));
    return wide;
}

// The character position in the plain text of a point at offset in the
// box at item index (a box without text stands for where the next text
// begins, or the end).
int32_t text_position(const int32_t* lengths, const int32_t* serials, int32_t runs, int32_t item, int32_t offset,
                      bool end)
{
    int32_t position = 0;
    // Characters of this item already passed in its earlier runs, needed because one item's text
    // can be split over several runs.
    int32_t in_item = 0;
    for (int32_t i = 0; i < runs; ++i) {
        if (serials[i] == item) {
            // With runs of 5 and 3 characters for the same item, offset 6 does not fit the first
            // run (6 > 5). The second run then sees 6 - 5 = 1, and the result is 5 + 1 = 6.
            const int32_t left = offset == PAST_END ? lengths[i] : offset - in_item;
            // A negative offset gives the start of the item when a start is wanted. When an end is
            // wanted it is passed over, so the result falls behind the item's last run.
            if (left <= lengths[i] && (left >= 0 || !end))
                return position + std::max(left, 0);
            in_item += lengths[i];
        } else if (serials[i] > item) {
            // Serials grow from run to run, so a larger one means the item has no text left to
            // look for. The position reached is where the next text begins.
            return position;
        }
        position += lengths[i];
    }
    return position;
}

// Compares without regard to case. The loop stops at the shorter name, and the last comparison
// then holds only if both ended: "Top" against "TOPIC" stops with 0 against 'I' and is not equal.
bool same_name(const char* a, const char* b)
{
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (ct_char_tolower(static_cast<unsigned char>(*a)) != ct_char_tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

} // namespace

// Stores the text as the String attribute in narrow form, null counting as empty. A failed
// conversion returns -1 before the attribute is touched, and the encoding is set only once the
// string has been stored.
int store_wide_text(db_handle window, const char16_t* text)
{
    const std::u16string wide = text != nullptr ? text : u"";
    // Three bytes for each 16-bit unit are enough for UTF-8: a single unit takes at most 3, and a
    // surrogate pair takes 4 for its two units.
    std::string narrow(wide.size() * 3 + 1, '\0');
    if (ct_wstostr(narrow.data(), wide.c_str()) == nullptr)
        return -1;
    narrow.resize(std::char_traits<char>::length(narrow.c_str()));
    if (_ui_attr_modify_str(window, ATTR_STRING, narrow.c_str()) == -1)
        return -1;
    (void)_ui_attr_modify_int(window, ATTR_HTML_ENCODING, 1);
    return 0;
}

namespace {

// The document's plain text with the runs of its items, and the selection
// as a span of it.
struct plain_text {
    // These four arrays are filled by _ui_html_get_text and owned by this struct. The entries of
    // runs, lengths and serials at one index describe the same stretch of characters.
    char16_t* characters = nullptr;
    ui_rtext_run* runs = nullptr;
    int32_t* lengths = nullptr;
    int32_t* serials = nullptr;
    // The selection as the half-open range [from, to) of characters; equal values mean that
    // nothing is selected.
    int32_t from = 0;
    int32_t to = 0;

    plain_text() = default;
    // Copying is ruled out because two copies would free the same arrays.
    plain_text(const plain_text&) = delete;
    plain_text& operator=(const plain_text&) = delete;
    ~plain_text()
    {
        xar_free(&characters);
        xar_free(&runs);
        xar_free(&lengths);
        xar_free(&serials);
    }
    // The count comes from the array itself, so it is also right when the runs were not asked for
    // and only lengths and serials are there.
    [[nodiscard]] int32_t run_count() const { return lengths != nullptr ? xar_count(&lengths) : 0; }
    [[nodiscard]] int32_t length() const
    {
        return characters != nullptr ? static_cast<int32_t>(std::char_traits<char16_t>::length(characters)) : 0;
    }
};

// The selection's span in a plain text of the runs (0 and 0 when nothing
// is selected); the anchor and caret are in the list already.
// With starts (where each run begins in the text) the runs of the items are
// found by their serials, which grow from run to run.
void selection_span(db_handle window, const int32_t* lengths, const int32_t* serials, int32_t runs, int32_t* from,
                    int32_t* to, const int32_t* starts = nullptr)
{
    // Gives the same answer as text_position over all runs, but with starts it jumps by binary
    // search to the item's first run and walks on from there. This matters to find_text, which
    // asks again for every match in what may be a long document.
    auto position = [&](int32_t item, int32_t offset, bool end) {
        if (starts == nullptr)
            return text_position(lengths, serials, runs, item, offset, end);
        // Finds the first run whose serial is not below item. If there is none, the item lies
        // behind all text and the position is the end of the last run.
        const auto first = static_cast<int32_t>(std::lower_bound(serials, serials + runs, item) - serials);
        if (first == runs)
            return runs > 0 ? starts[runs - 1] + lengths[runs - 1] : 0;
        return starts[first] + text_position(lengths + first, serials + first, runs - first, item, offset, end);
    };
    *from = 0;
    *to = 0;
    rt_box* const* boxes = nullptr;
    if (display_list(window, &boxes) == 0)
        return;
    // Both values index boxes below without a range check, so callers must run drop_stale_indexes
    // first, as read_text and find_text do.
    const int32_t anchor_item = int_of(window, ATTR_HTML_SEL_ANCHOR_POS);
    const int32_t caret_item = int_of(window, ATTR_HTML_CARET_POS);
    int32_t anchor = 0;
    int32_t unused = 0;
    int32_t caret = 0;
    // The start of the selection is taken from the anchor's box and its end from the caret's box;
    // the other half of each answer is not used.
    if (_ui_html_get_selection(boxes[anchor_item], &anchor, &unused) != 0 ||
        _ui_html_get_selection(boxes[caret_item], &unused, &caret) != 0)
        return;
    // The end of a text box is the end of its own text, not of the line
    // break its block adds after it.
    auto own_end = [](const rt_box* box, int32_t offset) {
        const char16_t* own = _ui_html_box_text(box);
        return own != nullptr && offset == PAST_END ? static_cast<int32_t>(std::char_traits<char16_t>::length(own))
                                                    : offset;
    };
    anchor = own_end(boxes[anchor_item], anchor);
    caret = own_end(boxes[caret_item], caret);
    // Anchor and caret at the same point of the same item select nothing, so the span stays 0 and
    // 0.
    if (anchor_item == caret_item && anchor == caret)
        return;
    *from = position(anchor_item, anchor, false);
    *to = position(caret_item, caret, true);
    // The caret may stand before the anchor, while callers rely on from not exceeding to.
    if (*from > *to)
        std::swap(*from, *to);
}

// The plain text (with runs when asked) and the selection's span in it:
// false without a document or text.
bool read_text(db_handle window, bool with_runs, plain_text* text)
{
    rt_box* document = document_of(window);
    // Has to come before selection_span, which uses the stored anchor and caret as indexes into
    // the list.
    const int32_t count = drop_stale_indexes(window);
    if (document == nullptr || count == 0)
        return false;
    if (_ui_html_get_text(document, &text->characters, with_runs ? &text->runs : nullptr, &text->lengths,
                          &text->serials) != 0)
        return false;
    selection_span(window, text->lengths, text->serials, text->run_count(), &text->from, &text->to);
    return true;
}

// The plain text of the document searched last, kept while that document
// lives: a search walks it again from each match.
struct search_text {
    // The key of the cache, compared by address only. It is null while nothing is kept.
    const rt_box* document = nullptr;
    std::u16string text;
    std::u16string lower; // one character for one, offsets as in text
    std::vector<int32_t> lengths;
    std::vector<int32_t> serials;
    std::vector<int32_t> starts; // where each run begins in text
};

// One text is kept for the whole process, so a search in another document replaces it.
search_text& searched()
{
    static search_text kept;
    return kept;
}

// The item holding the character at position of the plain text, and the
// offset of that character in the item.
bool item_at(const search_text& kept, int32_t position, int32_t* item, int32_t* offset)
{
    // The run wanted is the one before the first run that starts after position. Where empty runs
    // share a start with a filled one, this picks the last of them: with starts 0, 5, 5 and
    // lengths 5, 0, 3, position 5 gives the third run.
    const auto after = std::upper_bound(kept.starts.begin(), kept.starts.end(), position);
    if (after == kept.starts.begin())
        return false;
    auto run = static_cast<size_t>(after - kept.starts.begin()) - 1;
    // A position at or behind the end of the last run belongs to no item.
    if (position >= kept.starts[run] + kept.lengths[run])
        return false;
    // An item's text may run on in the runs before, when one was cut.
    const int32_t serial = kept.serials[run];
    // Offsets count from the item's first run. With starts 0, 4, 9 and serials 1, 2, 2, position
    // 10 lies in the third run, the item begins at 4, and the offset is 6.
    size_t first = run;
    while (first > 0 && kept.serials[first - 1] == serial)
        --first;
    *item = serial;
    *offset = position - kept.starts[first];
    // The serial is used as an index into the display list by find_text, so a negative one is
    // reported as no item.
    return serial >= 0;
}

} // namespace

// Empty both when nothing is selected and when there is no document or text; callers cannot tell
// these apart.
std::u16string selected_text(db_handle window)
{
    plain_text text;
    if (!read_text(window, false, &text) || text.from == text.to)
        return {};
    return {text.characters + text.from, text.characters + text.to};
}

// Works like selected_text, but also reads the runs and writes the selected part as markup. An
// empty result covers a failed conversion too, which copy_selection uses to fall back to plain
// text.
std::u16string selected_markup(db_handle window)
{
    plain_text text;
    if (!read_text(window, true, &text) || text.from == text.to)
        return {};
    // The runs cut to the selection and chained for the writer.
    std::vector<ui_rtext_run> cut;
    int32_t start = 0;
    for (int32_t i = 0; i < text.run_count(); ++i) {
        // A run is kept as far as it overlaps the selection. With runs of 4 and 6 characters and
        // the selection [2, 7), the first run is cut to 4 - 2 = 2 and the second to 7 - 4 = 3,
        // together the 5 characters passed on as plain.
        const int32_t end = start + text.lengths[i];
        const int32_t low = std::max(start, text.from);
        const int32_t high = std::min(end, text.to);
        if (low < high) {
            ui_rtext_run run = text.runs[i];
            run.length = high - low;
            cut.push_back(run);
        }
        start = end;
    }
    // Linked only after the vector is complete, because push_back may move its elements and leave
    // earlier pointers dangling. The copied next pointers still lead to the uncut runs, so each
    // one is replaced and the last is cleared.
    for (size_t i = 0; i + 1 < cut.size(); ++i)
        cut[i].next = &cut[i + 1];
    if (!cut.empty())
        cut.back().next = nullptr;
    const std::u16string plain(text.characters + text.from, text.characters + text.to);
    char16_t* markup = nullptr;
    if (_ui_rtext_to_markup(plain.c_str(), 2, cut.empty() ? nullptr : cut.data(), nullptr, &markup) != 0 ||
        markup == nullptr)
        return {};
    // Copied first so that the writer's buffer can be freed here.
    std::u16string written(markup);
    freemem(markup);
    return written;
}

// Prefers markup and puts plain text on the clipboard only when no markup could be made. False
// means that nothing was selected or the clipboard refused the text.
bool copy_selection(db_handle window)
{
    const std::u16string markup = selected_markup(window);
    if (!markup.empty())
        return _ui_clipboard_set(UI_CLIP_HTML, markup.c_str()) == 0;
    const std::u16string plain = selected_text(window);
    return !plain.empty() && _ui_clipboard_set(UI_CLIP_TEXT, plain.c_str()) == 0;
}

namespace {

bool is_space(char16_t c)
{
    // 0xA0 is the no-break space, which HTML text often holds between words.
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == 0xA0;
}

// One character for one, so that offsets stay those of the text.
std::u16string lower_case(std::u16string text)
{
    for (char16_t& c : text)
        c = ct_towlower(c);
    return text;
}

// The document's plain text for searching, extracted on the first search
// of that document; null when it has none.
const search_text* search_text_of(rt_box* document)
{
    search_text& kept = searched();
    if (kept.document == document)
        return &kept;
    // Emptied before the extraction, so that a failure leaves no document recorded and the next
    // search tries again instead of using the text of another one.
    kept = search_text{};
    plain_text read;
    if (_ui_html_get_text(document, &read.characters, nullptr, &read.lengths, &read.serials) != 0)
        return nullptr;
    kept.text.assign(read.characters, static_cast<size_t>(read.length()));
    kept.lower = lower_case(kept.text);
    kept.lengths.assign(read.lengths, read.lengths + read.run_count());
    kept.serials.assign(read.serials, read.serials + read.run_count());
    kept.starts.resize(kept.lengths.size());
    // Running sums of the lengths: 5, 0, 3 give the starts 0, 5, 5. Both item_at and
    // selection_span search by them.
    int32_t start = 0;
    for (size_t i = 0; i < kept.lengths.size(); ++i) {
        kept.starts[i] = start;
        start += kept.lengths[i];
    }
    // Set last, once every array belongs to this document.
    kept.document = document;
    return &kept;
}

// Texts compared as they are: lower-cased already when case is ignored.
bool matches_at(const std::u16string& text, const std::u16string& wanted, int32_t at, int32_t flags)
{
    // The position must not exceed the text's size, or compare throws; find_text keeps it between
    // 0 and last.
    if (text.compare(static_cast<size_t>(at), wanted.size(), wanted) != 0)
        return false;
    if ((flags & FIND_WHOLE_WORD) == 0)
        return true;
    // A whole word is bounded by spaces or the ends of the text. Punctuation counts as part of the
    // word, so "end" is not found in "the end." with FIND_WHOLE_WORD.
    const auto end = static_cast<size_t>(at) + wanted.size();
    return (at == 0 || is_space(text[static_cast<size_t>(at) - 1])) && (end == text.size() || is_space(text[end]));
}

} // namespace

// To be called before a document is freed. The cache knows it by address only, and a later
// document at the same address would otherwise be searched with the old text.
void forget_search_text(const rt_box* document)
{
    if (searched().document == document)
        searched() = search_text{};
}

// Searches from the current selection, selects the match and scrolls to it. Returns 1 for a match
// and 0 for everything else, including empty text to look for, no document and a failed
// extraction.
int find_text(db_handle window, const char16_t* wanted_text, int32_t forward, int32_t flags)
{
    if (wanted_text == nullptr || wanted_text[0] == 0)
        return 0;
    rt_box* document = document_of(window);
    if (document == nullptr || drop_stale_indexes(window) == 0)
        return 0;
    const search_text* kept = search_text_of(document);
    if (kept == nullptr)
        return 0;
    int32_t from = 0;
    int32_t to = 0;
    selection_span(window, kept->lengths.data(), kept->serials.data(), static_cast<int32_t>(kept->lengths.size()),
                   &from, &to, kept->starts.data());
    const bool match_case = (flags & FIND_MATCH_CASE) != 0;
    const std::u16string& text = match_case ? kept->text : kept->lower;
    const std::u16string wanted = match_case ? std::u16string(wanted_text) : lower_case(wanted_text);
    // The last position where the wanted text still fits. The sizes are made signed first, so that
    // a wanted text longer than the document gives a negative number here and not a huge one.
    const int32_t last = static_cast<int32_t>(text.size()) - static_cast<int32_t>(wanted.size());
    if (last < 0)
        return 0;
    const bool ahead = forward != 0;
    const bool again = (flags & FIND_CONTINUE) != 0;
    const int32_t wrap = ahead ? 0 : last;
    // Continuing forward starts behind the current match, other searches start at its beginning.
    // In "abcab" with the first "ab" selected, a continued search for "ab" starts at 2 and finds
    // 3; the next one would start at 5, beyond last = 3, and so begins again at 0.
    int32_t start = again && ahead ? to : from;
    if (start > last)
        start = wrap;
    // Continuing backward steps one character before the current match, so as not to find it
    // again; from 0 it goes round to the last position.
    if (again && !ahead)
        start = start - 1 < 0 ? last : start - 1;
    int32_t found = -1;
    int32_t at = start;
    // Moves one character at a time and goes round at either end unless FIND_NO_WRAP is set.
    // Coming back to start means that every position has been tried, which ends the loop.
    for (;;) {
        if (matches_at(text, wanted, at, flags)) {
            found = at;
            break;
        }
        at += ahead ? 1 : -1;
        if (at < 0 || at > last) {
            if ((flags & FIND_NO_WRAP) != 0 || wrap == start)
                break;
            at = wrap;
        }
        if (at == start)
            break;
    }
    if (found < 0)
        return 0;
    int32_t first_item = -1;
    int32_t first_offset = 0;
    int32_t last_item = -1;
    int32_t last_offset = 0;
    const auto size = static_cast<int32_t>(wanted.size());
    // The end is looked up through the last matched character and not the one behind it, which may
    // belong to the next item. Adding 1 to its offset afterwards gives the exclusive end.
    if (!item_at(*kept, found, &first_item, &first_offset) ||
        !item_at(*kept, found + size - 1, &last_item, &last_offset))
        return 0;
    rt_box* const* boxes = nullptr;
    (void)display_list(window, &boxes);
    // A match across items sets a start in the first box and an end in the last, the two halves
    // that selection_span reads back.
    if (first_item == last_item) {
        _ui_html_set_selection(boxes[first_item], first_offset, last_offset + 1);
    } else {
        _ui_html_set_selection(boxes[first_item], first_offset, -1);
        _ui_html_set_selection(boxes[last_item], -1, last_offset + 1);
    }
    // The next search takes its starting point from these, which is how FIND_CONTINUE goes on from
    // this match.
    set_int(window, ATTR_HTML_SEL_ANCHOR_POS, first_item);
    set_int(window, ATTR_HTML_CARET_POS, last_item);
    (void)scroll_into_view(window, last_item, 33, false);
    (void)refresh(window, REFRESH_REDRAW);
    return 1;
}

// Returns the item's index in the display list, or -1. The search runs from the end, so of several
// items with the same name the last one is found. Case is ignored.
int32_t find_item(db_handle window, const char* name)
{
    if (name == nullptr || name[0] == 0 || document_of(window) == nullptr)
        return -1;
    rt_box* const* boxes = nullptr;
    const int32_t count = display_list(window, &boxes);
    for (int32_t i = count - 1; i >= 0; --i) {
        const char* own = _ui_html_box_name(boxes[i]);
        if (own != nullptr && same_name(own, name))
            return i;
    }
    return -1;
}

// ---- Check, inquire and the named items -------------------------------------------------------

int validate(db_handle window, int32_t attribute, const void*, int32_t)
{
    // Values that are worked out from the document cannot be set. The link is also refused, except
    // while a trail is being played.
    const bool refused = attribute == ATTR_VALUE || attribute == ATTR_NAME || attribute == ATTR_RICH_TEXT ||
                         attribute == ATTR_RICH_VALUE ||
                         (attribute == ATTR_LINK && _ui_krn_trail_is_playing() == 0);
    if (!refused)
        return 0;
    uimsg_error(UIMSG_APPLICATION, "Cannot modify %s on HTMLWindow: %s", _ui_krn_attr_name(window, attribute),
                path(window));
    return -1;
}

// Answers the computed attributes here and leaves all others to the general class. The strings
// handed out are new copies.
int inquire(db_handle window, int32_t attribute, void* out, int32_t* count)
{
    switch (attribute) {
    case ATTR_VALUE:
    case ATTR_RICH_VALUE:
        if (out == nullptr)
            return -1;
        *static_cast<char16_t**>(out) = new_wide(
            (attribute == ATTR_VALUE ? selected_text(window) : selected_markup(window)).c_str());
        return 0;
    case ATTR_FOCUS: {
        rt_box* const* boxes = nullptr;
        const int32_t items = display_list(window, &boxes);
        // The stored focus item may lie outside the present list, in which case the answer is an
        // empty name.
        const int32_t focus = int_or(window, ATTR_FOCUS_ITEM, -1);
        *static_cast<char**>(out) = new_text(focus >= 0 && focus < items ? _ui_html_box_name(boxes[focus]) : "");
        return 0;
    }
    case ATTR_ITEM_VISIBLE:
        *static_cast<char**>(out) = new_text("");
        return 0;
    case ATTR_WIDE_STRING:
        *static_cast<char16_t**>(out) = new_wide(wide_string(window).c_str());
        return 0;
    case ATTR_NAME:
        *static_cast<char**>(out) = new_text(text_or_null(window, ATTR_LINK));
        return 0;
    case ATTR_RICH_TEXT:
        *static_cast<int32_t*>(out) = 2;
        return 0;
    default:
        break;
    }
    if (_ui_genclass_inquire(window, attribute, out, count) == 0)
        return 0;
    uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire attribute: %s, of component: %s", "htmlwin_inquire",
                _ui_krn_attr_name(window, attribute), path(window));
    return -1;
}

// Handles both the focus item and the item to show; returns -1 if no item has the name. Only the
// focus case changes stored state, the other just scrolls.
int show_item(db_handle window, int32_t attribute, const char* name)
{
    const int32_t item = find_item(window, name);
    if (item < 0)
        return -1;
    if (attribute != ATTR_FOCUS) {
        (void)scroll_to_top(window, item);
        return 0;
    }
    set_int(window, ATTR_FOCUS_ITEM, item);
    // Anchor and caret both return to item 0, so no earlier selection stays tied to the items it
    // covered.
    set_int(window, ATTR_HTML_SEL_ANCHOR_POS, 0);
    set_int(window, ATTR_HTML_CARET_POS, 0);
    (void)scroll_into_view(window, item, 0, false);
    (void)refresh(window, REFRESH_REDRAW);
    return 0;
}

// ---- Operations --------------------------------------------------------------------------------------

namespace {

// The list holds pairs of an attribute and the address for its value, ended by a 0 attribute. An
// index out of range, such as the -1 from find_item, is refused here. An attribute that is not
// known ends the call with -1, but values stored before it remain.
int item_inquire(db_handle window, int32_t index, const ui_attr_slot* list, bool retrieve)
{
    rt_box* const* boxes = nullptr;
    const int32_t count = display_list(window, &boxes);
    if (index < 0 || index >= count)
        return -1;
    const rt_box* box = boxes[index];
    for (const ui_attr_slot* at = list; at[0] != 0; at += 2) {
        const auto attribute = static_cast<int32_t>(at[0]);
        void* address = out_arg<void>(at[1]);
        // A pair without an address is skipped, not treated as an error.
        if (address == nullptr)
            continue;
        // Tells whether the case below stores an allocated string. Cases that store numbers or a
        // rectangle clear it, since their value must not be read as a pointer at the end of the
        // loop.
        bool text = true;
        const char* link = nullptr;
        const char16_t* title = nullptr;
        _ui_html_box_link(box, &link, &title);
        switch (attribute) {
        case ATTR_INDEX:
            *static_cast<int32_t*>(address) = index;
            text = false;
            break;
        case ATTR_NAME:
            *static_cast<char**>(address) = new_text(_ui_html_box_name(box));
            break;
        case ATTR_LINK:
            *static_cast<char**>(address) = new_text(link);
            break;
        case ATTR_POPUP_MENU:
        case ATTR_BITMAP:
            *static_cast<char**>(address) = new_text("");
            break;
        case ATTR_LABEL:
            *static_cast<char16_t**>(address) = new_wide(_ui_html_box_text(box));
            break;
        case ATTR_HELP_TEXT:
            *static_cast<char16_t**>(address) = new_wide(title);
            break;
        case ATTR_FOREGROUND:
        case ATTR_BACKGROUND:
            *static_cast<int32_t*>(address) = -1;
            text = false;
            break;
        case ATTR_RECTANGLE: {
            ui_rect rect = {0, 0, 0, 0};
            if (is_managed(window) && _ui_html_box_rect(box, &rect) == 0) {
                // From document to component coordinates: add where the document area begins and
                // take off what is scrolled away. A box at 200 with the area at 10 and a scroll
                // position of 150 is at 200 + 10 - 150 = 60.
                rect.x += int_of(window, ATTR_HTML_X) - int_of(window, ATTR_HTML_H_SCROLL_POS);
                rect.y += int_of(window, ATTR_HTML_Y) - int_of(window, ATTR_HTML_V_SCROLL_POS);
            } else {
                rect = {0, 0, 0, rect.height};
            }
            *static_cast<ui_rect*>(address) = rect;
            text = false;
            break;
        }
        default:
            uimsg_error(UIMSG_APPLICATION, "ItemInquire: Cannot inquire %s", _ui_krn_attr_name(window, attribute));
            return -1;
        }
        // The retrieve operations differ from the inquire ones only here: the kernel is given the
        // string as well.
        if (retrieve && text)
            (void)_ui_krn_save_inquired_value(attribute, *static_cast<void**>(address), 1);
    }
    return 0;
}

// Characters [min(start, end), max(start, end)) of String replaced by the
// text; start is held to the text, a negative end means its length.
int replace_text(db_handle window, int32_t start, int32_t end, const char16_t* text)
{
    if (text == nullptr)
        return 0;
    // In "Hello world" (length 11), start 6 and end -1 replace [6, 11), so the text "all" gives
    // "Hello all". Equal ends insert without removing, and an empty text only removes; a null text
    // has already returned with nothing changed.
    std::u16string whole = wide_string(window);
    const auto length = static_cast<int32_t>(whole.size());
    start = std::clamp(start, 0, length);
    end = end < 0 ? length : std::clamp(end, 0, length);
    // Reached after both ends are held to the text, so the difference taken below cannot be
    // negative.
    if (start > end)
        std::swap(start, end);
    whole.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), text);
    if (store_wide_text(window, whole.c_str()) != 0)
        return -1;
    // The scroll positions and the selection stay; the selection is held
    // to the new list where it is used.
    free_document(window, false);
    (void)_ui_attr_modify_int(window, ATTR_HTML_WIDTH, 0);
    (void)refresh(window, REFRESH_ALL);
    return 0;
}

// The caller receives a new string, empty when nothing is selected.
int get_selection(db_handle window, char16_t** out, bool markup)
{
    if (out == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "%s - NULL pointer to store selected text: %s", "htmlwin_do_operation",
                    path(window));
        return -1;
    }
    *out = new_wide((markup ? selected_markup(window) : selected_text(window)).c_str());
    return 0;
}

// Slots: the text, the direction, the flags and the address for the result. That address is
// optional.
int find_operation(db_handle window, const ui_attr_slot* a)
{
    const auto* text = reinterpret_cast<const char16_t*>(static_cast<intptr_t>(a[0]));
    auto* found = out_arg<int32_t>(a[3]);
    // Cleared first, so that an empty text also leaves a defined answer. Finding nothing is no
    // error: the operation returns 0 and the answer tells.
    if (found != nullptr)
        *found = 0;
    if (text == nullptr || text[0] == 0)
        return 0;
    const int result = find_text(window, text, int_arg(a[1]), int_arg(a[2]));
    if (found != nullptr)
        *found = result;
    return 0;
}

int set_font(db_handle window, const ui_attr_slot* arguments)
{
    double size = 0;
    // The size travels as the bytes of a double in the slot, so it is copied out unchanged;
    // reading the slot as an integer would give a meaningless number.
    std::memcpy(&size, &arguments[2], sizeof size);
    // Only a result of 1 leads to the document being dropped and everything refreshed; otherwise
    // the present layout stays.
    if (_ui_font_update_component(window, text_arg(arguments[0]), int_arg(arguments[1]), size) != 1)
        return 0;
    free_document(window, false);
    (void)_ui_attr_modify_int(window, ATTR_HTML_WIDTH, 0);
    (void)refresh(window, REFRESH_ALL);
    return 0;
}

// The name of the box under a point of the component.
int item_from_position(db_handle window, const ui_point* point, char** name)
{
    rt_box* document = document_of(window);
    if (document == nullptr || point == nullptr || name == nullptr)
        return -1;
    // The reverse of the shift for ATTR_RECTANGLE in item_inquire: a point at 60 with the area at
    // 10 and a scroll position of 150 is tested at 60 - 10 + 150 = 200.
    const rt_box* hit = _ui_html_hit_test(document,
                                          point->x - int_of(window, ATTR_HTML_X) + int_of(window, ATTR_HTML_H_SCROLL_POS),
                                          point->y - int_of(window, ATTR_HTML_Y) + int_of(window, ATTR_HTML_V_SCROLL_POS));
    rt_box* const* boxes = nullptr;
    const int32_t count = display_list(window, &boxes);
    for (int32_t i = 0; hit != nullptr && i < count; ++i) {
        // The hit test gives a box, while item_inquire wants an index, so the box is looked up in
        // the list by its address. A box that is not in the list gives -1.
        if (boxes[i] == hit) {
            const ui_attr_slot list[] = {ATTR_NAME, reinterpret_cast<intptr_t>(name), 0};
            return item_inquire(window, i, list, false);
        }
    }
    return -1;
}

// Holds the superclass's handler for do_operation; null until keep_superclass_operations has been
// called.
KrnOperationFn*& superclass_do_operation()
{
    static KrnOperationFn* saved = nullptr;
    return saved;
}

} // namespace

void keep_superclass_operations(KrnOperationFn* superclass)
{
    superclass_do_operation() = superclass;
}

// Each operation reads its arguments from the slots in its own order. Operations not handled here
// go to the superclass, or return -1 if none has been kept.
int do_operation(db_handle window, int32_t operation, void* arguments)
{
    const auto* a = static_cast<const ui_attr_slot*>(arguments);
    switch (operation) {
    case OP_GET_SELECTION:
    case OP_GET_RICH_SELECTION:
        return get_selection(window, out_arg<char16_t*>(a[0]), operation == OP_GET_RICH_SELECTION);
    case OP_SET_SELECTION:
        select_all(window);
        return 0;
    case OP_FIND_TEXT:
        return find_operation(window, a);
    case OP_CLIPBOARD_COPY:
        (void)copy_selection(window);
        // Success is reported even when there was nothing to copy.
        return 0;
    case OP_REPLACE_TEXT:
        return replace_text(window, int_arg(a[0]), int_arg(a[1]),
                            reinterpret_cast<const char16_t*>(static_cast<intptr_t>(a[2])));
    case OP_ITEM_INQUIRE:
    case OP_ITEM_RETRIEVE:
        // The first slot names the item and the pairs begin in the second.
        return item_inquire(window, find_item(window, text_arg(a[0])), a + 1, operation == OP_ITEM_RETRIEVE);
    case OP_ITEM_INDEX_INQUIRE:
    case OP_ITEM_INDEX_RETRIEVE:
        (void)document_of(window);
        return item_inquire(window, int_arg(a[0]), a + 1, operation == OP_ITEM_INDEX_RETRIEVE);
    case OP_SET_FONT:
        return set_font(window, a);
    case OP_GET_ITEM_FROM_POSITION:
        return item_from_position(window, out_arg<const ui_point>(a[0]), out_arg<char*>(a[1]));
    case OP_IS_RESOURCE_ATTR:
        // Answered here for String alone; for other attributes the break leads to the superclass.
        if (int_arg(a[0]) == ATTR_STRING) {
            if (auto* flag_out = out_arg<int32_t>(a[1]))
                *flag_out = 0;
            return 0;
        }
        break;
    default:
        break;
    }
    return superclass_do_operation() != nullptr ? superclass_do_operation()(window, operation, arguments) : -1;
}

} // namespace htmlwin
