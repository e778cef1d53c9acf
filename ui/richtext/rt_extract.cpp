// This module implements plain text out of rich-text documents with its
// styled runs, the numbering of boxes, list markers and the selection
// points kept in the boxes.
#include <cstdio>
#include <iterator>
#include <cstring>

#include "coretools/services/ct_case.h"
#include "ui/graphics/gfx_color.h"
#include "ui/graphics/gfx_font.h"
#include "ui/graphics/gfx_rtext.h"
#include "ui/richtext/internal/rt_engine.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

constexpr int32_t TEXT_GROWTH = 1024;
constexpr int32_t RUN_GROWTH = 16;
constexpr int32_t BOX_GROWTH = 64;
// Reported for a selection point that lies at or beyond the end of a box, so a caller can tell it
// from a real character offset without knowing the text length.
constexpr int32_t OFFSET_PAST_END = 0x7FFFFFFF;

// The growable arrays being filled; runs, lengths and serials are null
// when not asked for.
struct Extract {
    char16_t** characters;
    ui_rtext_run** runs;
    int32_t** lengths;
    int32_t** serials;
    // Meaningful only once any_run is true; until then no run has been opened that could be
    // extended.
    int32_t last_serial;
    bool any_run;
};

// Rejects -1, the plain number 255 and values with both bits of 0x03000000 set. One of the two
// bits alone passes, so 0x01000000 counts as a colour while 0x03000000 does not.
bool is_color_value(int32_t color)
{
    const auto value = static_cast<uint32_t>(color);
    return color != -1 && color != 255 && (value & 0x03000000u) != 0x03000000u;
}


// Colours overwrite and flags accumulate: when several text boxes land in one run, the last valid
// colour wins and each style bit that was seen stays set.
void merge_attributes(ui_rtext_run* run, const rt_box* box)
{
    if (is_color_value(box->text_color))
        run->foreground = box->text_color;
    if (is_color_value(box->background_color))
        run->background = box->background_color;
    uint32_t flags = 0;
    if ((box->run_flags & RT_RUN_BOLD) != 0)
        flags |= UI_RTEXT_BOLD;
    if ((box->run_flags & RT_RUN_ITALIC) != 0)
        flags |= UI_RTEXT_ITALIC;
    // A wavy underline becomes the spellcheck flag instead of the underline flag, never both.
    if ((box->run_flags & RT_RUN_UNDERLINE) != 0)
        flags |= box->decoration_style == RT_DECORATION_WAVY ? UI_RTEXT_SPELLCHECK : UI_RTEXT_UNDERLINE;
    if ((box->run_flags & RT_RUN_LINE_THROUGH) != 0)
        flags |= UI_RTEXT_STRIKE;
    // Superscript wins when a box carries both bits.
    if ((box->run_flags & RT_RUN_SUPERSCRIPT) != 0)
        flags |= UI_RTEXT_SUPERSCRIPT;
    else if ((box->run_flags & RT_RUN_SUBSCRIPT) != 0)
        flags |= UI_RTEXT_SUBSCRIPT;
    run->flags |= flags;
}

// Adds text with the serial it came from; a text box's attributes go to
// the run it lands in.
void append(Extract& out, const char16_t* text, int32_t serial, const rt_box* text_box)
{
    // Empty text leaves before anything is touched, so no run of length zero is ever opened here.
    const int32_t length = rt_text_length(text);
    if (length == 0)
        return;
    // The terminating NUL stays behind the characters.
    if (*out.characters != nullptr)
        (void)xar_shrink(out.characters, 1);
    (void)rt_xar_append(out.characters, length, sizeof(char16_t), TEXT_GROWTH, text);
    // With "ab" stored the array counts 3. Adding "c" drops the old NUL (2), adds the letter (3)
    // and puts a new NUL behind it (4), so the array can be read as a string after each call.
    const char16_t end = 0;
    (void)rt_xar_append(out.characters, 1, sizeof(char16_t), TEXT_GROWTH, &end);
    if (out.runs == nullptr && out.lengths == nullptr && out.serials == nullptr)
        return;
    // A negative serial marks a separator that belongs to the text before it. "abc" from serial 4
    // followed by "\n" with -1 gives one run of length 4; "\n" with serial 5 would open a second
    // run of length 1.
    const bool extend = out.any_run && (serial < 0 || serial == out.last_serial);
    if (extend) {
        // The last element belongs to the open run, because lengths, runs and serials each get one
        // element per new run and so stay parallel. The lengths leave out the terminating NUL.
        if (out.lengths != nullptr)
            (*out.lengths)[xar_count(out.lengths) - 1] += length;
        if (out.runs != nullptr)
            (*out.runs)[xar_count(out.runs) - 1].length += length;
    } else {
        if (out.runs != nullptr) {
            ui_rtext_run run = UI_RTEXT_DEFAULT_RUN;
            run.length = length;
            run.next = nullptr;
            (void)rt_xar_append(out.runs, 1, sizeof(ui_rtext_run), RUN_GROWTH, &run);
        }
        if (out.lengths != nullptr)
            (void)rt_xar_append(out.lengths, 1, sizeof(int32_t), RUN_GROWTH, &length);
        if (out.serials != nullptr)
            (void)rt_xar_append(out.serials, 1, sizeof(int32_t), RUN_GROWTH, &serial);
        out.any_run = true;
        out.last_serial = serial;
    }
    // This applies to extended runs as well as new ones. Separators and markers pass a null box
    // and so leave the run's attributes alone.
    if (text_box != nullptr && out.runs != nullptr)
        merge_attributes(&(*out.runs)[xar_count(out.runs) - 1], text_box);
}

// Declared ahead because box_text and children_text call each other to walk down the tree.
bool box_text(Extract& out, const rt_box* box);

// The children's text; true when any produced some.
bool children_text(Extract& out, const rt_box* box, const char16_t* after_each, bool skip_last)
{
    bool any = false;
    const int32_t count = _ui_html_child_count(box);
    for (int32_t i = 0; i < count; ++i) {
        // A child without text gets no separator either, so an empty row adds no blank line to a
        // table.
        if (!box_text(out, box->children[i]))
            continue;
        any = true;
        // The last child is recognised by its position. Cells "a", "b", "c" give "a b c", while
        // "a", "b" and an empty third cell give "a b " with the blank after "b" kept.
        if (after_each != nullptr && !(skip_last && i == count - 1))
            append(out, after_each, -1, nullptr);
    }
    return any;
}

// Returns whether any text was added. Enclosing boxes rely on this to decide on their separators,
// so a case must not return true without appending something.
bool box_text(Extract& out, const rt_box* box)
{
    switch (box->kind) {
    case RT_TEXT:
        if (box->text == nullptr || box->text[0] == 0)
            return false;
        append(out, box->text, box->serial, box);
        return true;
    case RT_IMAGE:
        return false;
    case RT_PARAGRAPH_END:
    case RT_LINE_BREAK:
        // The break carries its own serial, so in a numbered document it opens a run of its own
        // instead of lengthening the text before it.
        append(out, u"\n", box->serial, nullptr);
        return true;
    case RT_RULE: {
        // Room for 80 dashes, the newline and the NUL.
        char16_t line[82];
        for (int i = 0; i < 80; ++i)
            line[i] = '-';
        line[80] = '\n';
        line[81] = 0;
        append(out, line, box->serial, nullptr);
        return true;
    }
    case RT_QUOTATION:
    case RT_BLOCK:
    case RT_DEFINITION_LIST:
    case RT_TERM:
    case RT_DOCUMENT:
        // The closing newline is added only behind real content and joins the last run. Each
        // nesting level adds its own: a document holding one block with "a" yields "a\n\n".
        if (!children_text(out, box, nullptr, false))
            return false;
        append(out, u"\n", -1, nullptr);
        return true;
    case RT_TABLE:
    case RT_DEFINITION:
        return children_text(out, box, u"\n", false);
    case RT_ROW:
        return children_text(out, box, u" ", true);
    case RT_CELL:
    case RT_LIST:
        return children_text(out, box, nullptr, false);
    case RT_LIST_ITEM: {
        // An item without children is dropped together with its marker.
        if (_ui_html_child_count(box) == 0)
            return false;
        char16_t marker[40];
        const char16_t* text = _ui_html_list_marker(box->list_type, box->number);
        int32_t n = 0;
        // The marker is copied to gain a trailing blank. The loop stops at 38 at the latest, so
        // the blank and the NUL still fit into the 40 units.
        while (text[n] != 0 && n < 38) {
            marker[n] = text[n];
            ++n;
        }
        marker[n++] = ' ';
        marker[n] = 0;
        append(out, marker, box->serial, nullptr);
        (void)children_text(out, box, nullptr, false);
        // The marker alone counts as text, so the result does not depend on the children.
        return true;
    }
    // Other kinds contribute nothing, and their children are not visited.
    default:
        return false;
    }
}

// Numbers a box before its children, in document order: the root gets 0, its first child 1, that
// child's own child 2, and the root's second child 3.
void number_box(rt_box* box, int32_t* next, rt_box*** boxes)
{
    box->serial = (*next)++;
    // Appending in the same order makes a box's serial its index in the array.
    if (boxes != nullptr)
        (void)rt_xar_append(boxes, 1, sizeof(rt_box*), BOX_GROWTH, &box);
    const int32_t count = _ui_html_child_count(box);
    for (int32_t i = 0; i < count; ++i)
        number_box(box->children[i], next, boxes);
}

} // namespace

// Returns 0 with the arrays handed to the caller, who frees them, or -1 when there is no text.
// Runs break where the serial changes, so the boxes should be numbered beforehand.
int _ui_html_get_text(rt_box* document, char16_t** characters, ui_rtext_run** runs, int32_t** lengths,
                      int32_t** serials)
{
    if (characters == nullptr)
        return -1;
    *characters = nullptr;
    // The arrays start as null, which is the empty state that the appends build on.
    if (runs != nullptr)
        *runs = nullptr;
    if (lengths != nullptr)
        *lengths = nullptr;
    if (serials != nullptr)
        *serials = nullptr;
    Extract out{characters, runs, lengths, serials, 0, false};
    if (document != nullptr)
        (void)box_text(out, document);
    // The count includes the terminating NUL, so one element or none means no text. All requested
    // arrays are then released, leaving the caller nothing to free.
    if (xar_count(characters) <= 1) {
        xar_free(characters);
        if (runs != nullptr)
            xar_free(runs);
        if (lengths != nullptr)
            xar_free(lengths);
        if (serials != nullptr)
            xar_free(serials);
        return -1;
    }
    return 0;
}

// Parses, numbers, extracts and frees in that order. Numbering must come before extraction,
// because the serials decide where one run ends and the next begins.
int _ui_html_text_runs(const char16_t* text, char16_t** characters, ui_rtext_run** runs, int32_t** lengths,
                       int32_t** serials)
{
    ui_html_params params{};
    params.zoom = 100;
    params.style_id = -1;
    params.style_part = -1;
    params.style_state = -1;
    for (int32_t& margin : params.margins)
        margin = -1;
    // is_color_value rejects -1, so a box still carrying this value leaves the run's default
    // colour in place.
    params.text_color = -1;
    params.background_color = -1;
    params.link_color = -1;
    params.base_font = static_cast<int32_t>(UI_FONT_NONE);
    params.size_index = 7;
    params.encoding = 2;
    rt_box* document = _ui_html_parse(text, &params);
    (void)_ui_html_number_boxes(document, nullptr);
    const int result = _ui_html_get_text(document, characters, runs, lengths, serials);
    // The box tree is needed only during extraction; the results are arrays of their own.
    _ui_html_document_free(&document, 0);
    return result;
}

// Returns the number of boxes, so the serials run from 0 to one less than the result. A null
// document gives 0 and an emptied array.
int32_t _ui_html_number_boxes(rt_box* document, rt_box*** boxes)
{
    if (boxes != nullptr)
        *boxes = nullptr;
    if (document == nullptr)
        return 0;
    int32_t next = 0;
    number_box(document, &next, boxes);
    return next;
}

// The result lives in one static buffer that the next call overwrites, so a caller must copy it
// before asking for another marker.
const char16_t* _ui_html_list_marker(int32_t list_type, int32_t number)
{
    static char16_t s_marker[32];
    char narrow[32] = "";
    switch (list_type) {
    case RT_LIST_DISC:
    case RT_LIST_CIRCLE:
        std::strcpy(narrow, "o");
        break;
    case RT_LIST_SQUARE:
        std::strcpy(narrow, "x");
        break;
    case RT_LIST_UPPER_ALPHA:
    case RT_LIST_LOWER_ALPHA:
        // Counting starts at 1: for upper case 64 + 1 is 'A', for lower case 96 + 3 is 'c'.
        snprintf(narrow, sizeof narrow, "%c", static_cast<char>((list_type == RT_LIST_UPPER_ALPHA ? 64 : 96) + number));
        break;
    case RT_LIST_UPPER_ROMAN:
    case RT_LIST_LOWER_ROMAN: {
        static const char* const hundreds[] = {"", "c", "cc", "ccc", "cd", "d", "dc", "dcc", "dccc", "cm"};
        static const char* const tens[] = {"", "x", "xx", "xxx", "xl", "l", "lx", "lxx", "lxxx", "xc"};
        static const char* const units[] = {"", "i", "ii", "iii", "iv", "v", "vi", "vii", "viii", "ix"};
        // Thousands as a run of m, at most a few.
        const int32_t value = number < 0 ? 0 : number;
        // The cap of 9 keeps the run of m within head, whose tenth char stays the NUL set by the
        // initialiser.
        const int32_t thousands = value / 1000 > 9 ? 9 : value / 1000;
        char head[10] = "";
        for (int32_t i = 0; i < thousands; ++i)
            head[i] = 'm';
        // Each decimal digit picks its own piece: 1994 gives "m", "cm", "xc" and "iv", joined as
        // "mcmxciv". Zero and negative numbers give an empty marker. The longest result, 9 + 4 + 4
        // + 4 = 21 characters, fits the buffer.
        snprintf(narrow, sizeof narrow, "%s%s%s%s", head, hundreds[value / 100 % 10], tens[value / 10 % 10],
                 units[value % 10]);
        if (list_type == RT_LIST_UPPER_ROMAN)
            ct_str_toupper(narrow, narrow);
        break;
    }
    default:
        snprintf(narrow, sizeof narrow, "%d", number);
        break;
    }
    size_t i = 0;
    // Widens the characters one by one and stops early enough to leave room for the NUL.
    for (; narrow[i] != '\0' && i + 1 < std::size(s_marker); ++i)
        s_marker[i] = static_cast<unsigned char>(narrow[i]);
    s_marker[i] = 0;
    return s_marker;
}

// Returns -1 only for a null box. Kinds that hold no selection still return 0, with both points
// set to -1.
int _ui_html_get_selection(const rt_box* box, int32_t* anchor, int32_t* focus)
{
    if (box == nullptr)
        return -1;
    if (box->kind == RT_TEXT) {
        // Only offsets in front of a character are reported as they are. In "abcd" a stored 2
        // comes back as 2, a stored 4 as OFFSET_PAST_END.
        const int32_t length = box->text != nullptr ? rt_text_length(box->text) : 0;
        *anchor = box->anchor >= 0 && box->anchor < length ? box->anchor : OFFSET_PAST_END;
        *focus = box->focus >= 0 && box->focus < length ? box->focus : OFFSET_PAST_END;
        return 0;
    }
    // Images and rules have just two positions, before (0) and after (any other stored value).
    if (box->kind == RT_IMAGE || box->kind == RT_RULE) {
        *anchor = box->anchor != 0 ? OFFSET_PAST_END : 0;
        *focus = box->focus != 0 ? OFFSET_PAST_END : 0;
        return 0;
    }
    *anchor = -1;
    *focus = -1;
    return 0;
}

// A negative argument leaves that point as it was, so one end of the selection can be moved alone.
void _ui_html_set_selection(rt_box* box, int32_t anchor, int32_t focus)
{
    if (box == nullptr)
        return;
    if (box->kind == RT_TEXT) {
        const int32_t length = box->text != nullptr ? rt_text_length(box->text) : 0;
        // Offsets beyond the text are cut to its length, so OFFSET_PAST_END from
        // _ui_html_get_selection can be passed back in and is reported the same way again.
        if (anchor >= 0)
            box->anchor = anchor < length ? anchor : length;
        if (focus >= 0)
            box->focus = focus < length ? focus : length;
    } else if (box->kind == RT_IMAGE || box->kind == RT_RULE) {
        // Any positive offset means behind the box and is stored as 1.
        if (anchor >= 0)
            box->anchor = anchor > 0 ? 1 : 0;
        if (focus >= 0)
            box->focus = focus > 0 ? 1 : 0;
    }
}

int32_t _ui_html_box_index(const rt_box* box)
{
    return box != nullptr && box->serial >= 0 ? box->serial : -1;
}

// These are the same kinds for which _ui_html_get_selection reports positions and
// _ui_html_set_selection stores them.
int _ui_html_box_selectable(const rt_box* box)
{
    return box != nullptr && (box->kind == RT_TEXT || box->kind == RT_IMAGE || box->kind == RT_RULE) ? 1 : 0;
}
