// This module implements the TextArea's do_operation slot: the class's
// operations on the text, the selection, lines, formats, undo and the
// clipboard, and the kernel's internal queries, with the routines behind
// them that are not editing steps proper: deleting by count, find and
// replace, the text of a range as plain text or markup, the format of a
// range and copying the selection.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "coretools/services/ct_case.h"
#include "ui/components/text/internal/textarea_internal.h"
#include "ui/components/text/textarea.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trace.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_keys.h"
#include "ui/platform/plat_clip.h"
#include "zarevud/rtlcore/memmgr.h"

namespace textarea {

namespace {

// Operation ids of the class.
enum : int32_t {
    OP_INSERT_TEXT = 2046,
    OP_DELETE_TEXT = 2047,
    OP_BACKSPACE = 2048,
    OP_SET_SELECTION = 2049,
    OP_GET_SELECTION = 2050,
    OP_SET_CARET_POSITION = 2090,
    OP_SET_SELECTION_POSITION = 2094,
    OP_GET_SELECTION_POSITION = 2095,
    OP_REPLACE_TEXT = 2096,
    OP_GET_LINE_COUNT = 2097,
    OP_GET_LINE_OFFSET = 2098,
    OP_GET_LINE_LENGTH = 2099,
    OP_GET_LINE_TEXT = 2100,
    OP_GET_LINE_TEXT_BUFFER = 2102,
    OP_REPLACE_LINE_TEXT = 2114,
    OP_FIND_TEXT = 2117,
    OP_FIND_REPLACE_TEXT = 2118,
    OP_UNDO = 2126,
    OP_REDO = 2127,
    OP_CLIPBOARD_COPY = 2134,
    OP_CLIPBOARD_CUT = 2135,
    OP_CLIPBOARD_PASTE = 2136,
    OP_INSERT_KEY = 2173,
    OP_POPUP_PERMISSION = 2172,
    OP_MENU_POPUP_NOTICE = 2198,
    OP_GET_LINE_RECT = 2248,
    OP_GET_RICH_SELECTION = 2252,
    OP_INSERT_RICH_TEXT = 2253,
    OP_REPLACE_RICH_TEXT = 2254,
    OP_GET_LINE_RICH_LENGTH = 2255,
    OP_GET_LINE_RICH_TEXT = 2256,
    OP_GET_LINE_RICH_TEXT_BUFFER = 2257,
    OP_REPLACE_LINE_RICH_TEXT = 2258,
    OP_GET_SELECTION_FORMAT = 2290,
    OP_SET_SELECTION_FORMAT = 2291,
    OP_GET_TEXT_FORMAT = 2292,
    OP_SET_TEXT_FORMAT = 2293,
    OP_GET_DISPLAY_TEXT = 2309,
};

inline constexpr int32_t ATTR_TRAIL_OUTPUT = 203;
inline constexpr int32_t TRAIL_OUTPUT_FULL = 2;

// Lowers the TrailOutput of full mode for an operation's duration, so
// that its effects are not recorded as the user's steps.
class trail_output_lowered {
public:
    // Full mode is remembered here, so a nested instance reads 0, lowers nothing and restores
    // nothing; the outermost one puts the value back. An area without the attribute counts as 0
    // and is left alone.
    explicit trail_output_lowered(db_handle area) : m_area(area)
    {
        m_lowered = int_or(area, ATTR_TRAIL_OUTPUT, 0) == TRAIL_OUTPUT_FULL;
        if (m_lowered)
            set_int(area, ATTR_TRAIL_OUTPUT, 0);
    }
    ~trail_output_lowered()
    {
        // The operation may run callbacks that destroy the area, so the handle is checked before
        // the attribute is written back.
        if (m_lowered && db_is_key_handle(m_area) == 1)
            set_int(m_area, ATTR_TRAIL_OUTPUT, TRAIL_OUTPUT_FULL);
    }
    trail_output_lowered(const trail_output_lowered&) = delete;
    trail_output_lowered& operator=(const trail_output_lowered&) = delete;

private:
    db_handle m_area;
    bool m_lowered = false;
};

// Lists the operations that edit the text or move the selection or formats; plain finding is among
// them because it selects its match. Queries and copying keep TrailOutput as it is, and
// replay_action lowers it itself, just around the step that sets the value.
bool lowers_trail_output(int32_t operation)
{
    switch (operation) {
    case OP_INSERT_TEXT:
    case OP_INSERT_RICH_TEXT:
    case OP_INSERT_KEY:
    case OP_DELETE_TEXT:
    case OP_BACKSPACE:
    case OP_SET_SELECTION:
    case OP_SET_CARET_POSITION:
    case OP_SET_SELECTION_POSITION:
    case OP_REPLACE_TEXT:
    case OP_REPLACE_RICH_TEXT:
    case OP_REPLACE_LINE_TEXT:
    case OP_REPLACE_LINE_RICH_TEXT:
    case OP_FIND_TEXT:
    case OP_FIND_REPLACE_TEXT:
    case OP_UNDO:
    case OP_REDO:
    case OP_CLIPBOARD_CUT:
    case OP_CLIPBOARD_PASTE:
    case OP_SET_SELECTION_FORMAT:
    case OP_SET_TEXT_FORMAT:
        return true;
    default:
        return false;
    }
}

// Reads a slot as the caller's output pointer. Callers test the result for null, which is how most
// outputs of an operation become optional.
template <typename T>
T* slot_ptr(const ui_attr_slot* a, int index)
{
    return out_arg<T>(a[index]);
}

// Text arguments travel as a pointer held in an integer slot. The result is the caller's own
// string, borrowed for the length of the operation and not to be freed here.
const char16_t* wide_arg(ui_attr_slot slot)
{
    return reinterpret_cast<const char16_t*>(static_cast<intptr_t>(slot));
}

int32_t caret(db_handle area)
{
    return int_of(area, ATTR_CARET_POS);
}

int32_t anchor(db_handle area)
{
    return int_of(area, ATTR_SEL_ANCHOR_POS);
}

// Copies a string into getmem memory with a closing zero, for results that are handed over to the
// operation's caller. An empty text still yields an allocated, empty string; null means that the
// allocation failed.
char16_t* new_wide(const std::u16string& text)
{
    auto* copy = static_cast<char16_t*>(getmem((text.size() + 1) * sizeof(char16_t)));
    if (copy == nullptr)
        return nullptr;
    std::copy(text.begin(), text.end(), copy);
    copy[text.size()] = 0;
    return copy;
}

void relayout_after_change(db_handle area)
{
    (void)textarea_redraw(area, REDRAW_RELAYOUT);
}

// Enough after a change of caret or selection: the text and both scroll bars are redrawn, but the
// lines are not laid out again as relayout_after_change asks for, since the text itself is the
// same.
void caret_redraw(db_handle area)
{
    (void)textarea_redraw(area, REDRAW_TEXT | REDRAW_HORZ_BAR | REDRAW_VERT_BAR);
}

// Also fails when the area has no line store, so code that has passed this check may use store_of
// without testing it for null.
bool valid_line(db_handle area, int32_t line)
{
    const line_store* store = store_of(area);
    return store != nullptr && line >= 0 && line < store->count();
}

// A line's runs cut to columns from..to, as a new list (null without runs).
ui_rtext_run* runs_between(const ui_rtext_run* runs, int32_t line_length, int32_t from, int32_t to)
{
    ui_rtext_run* head = nullptr;
    ui_rtext_run** tail = &head;
    int32_t at = 0;
    int32_t left = line_length;
    for (const ui_rtext_run* run = runs; run != nullptr && at < to; run = run->next) {
        // A run takes all that is left of the line when its length is zero or negative, when it
        // claims more than is left, or when it is the last one. The runs therefore cover the line
        // exactly, whatever their stored lengths add up to.
        const bool rest = run->length <= 0 || run->length > left || run->next == nullptr;
        const int32_t length = rest ? left : run->length;
        // Cuts the run to the wanted columns. On a line of 10 with runs of 4, 3 and a last one,
        // columns 2 to 8 give pieces of 2, 3 and 1.
        const int32_t low = std::max(at, from);
        const int32_t high = std::min(at + length, to);
        if (high > low) {
            auto* piece = static_cast<ui_rtext_run*>(getmem(sizeof(ui_rtext_run)));
            if (piece == nullptr)
                break;
            *piece = *run;
            // The copied run still carries the length and link of the line's own list, so both are
            // replaced before the piece is appended.
            piece->length = high - low;
            piece->next = nullptr;
            *tail = piece;
            tail = &piece->next;
        }
        at += length;
        left -= length;
        if (rest)
            break;
    }
    return head;
}

// Columns from..to of a line (to may reach its separator) as markup of
// the RichText form.
std::u16string line_markup(db_handle area, int32_t line, int32_t from, int32_t to)
{
    line_store* store = store_of(area);
    const text_line& held = store->at(line);
    const int32_t length = store->length(line);
    std::u16string markup;
    // The separator lies at column length and is not part of the held text, so the text is cut
    // there and the separator is added by itself when the range reaches beyond it.
    const int32_t text_end = std::min(to, length);
    if (text_end > from) {
        const std::u16string piece = held.text.substr(static_cast<size_t>(from), static_cast<size_t>(text_end - from));
        // The markup writer gets the piece alone, so the runs have to be cut to the same columns,
        // or their lengths would refer to the whole line. Both the new runs and the written string
        // belong to this block and are released in it.
        ui_rtext_run* runs = runs_between(held.runs, length, from, text_end);
        char16_t* written = nullptr;
        if (_ui_rtext_to_markup(piece.c_str(), int_of(area, ATTR_RICH_TEXT), runs, nullptr, &written) == 0 &&
            written != nullptr)
            markup = written;
        freemem(written);
        (void)_ui_rtext_free_runs(&runs);
    }
    if (to > length)
        markup.push_back(held.separator);
    return markup;
}

// The text of positions start..end, plain or as markup.
std::u16string range_text(db_handle area, int32_t start, int32_t end, bool markup)
{
    line_store* store = store_of(area);
    if (store == nullptr)
        return {};
    // Without runs there is no formatting to express, so even a request for markup gets the plain
    // text here.
    if (!markup || !store->has_runs())
        return text_of_range(area, start, end);
    int32_t first_column = 0;
    int32_t last_column = 0;
    const int32_t first = store->line_of(start, &first_column);
    const int32_t last = store->line_of(end, &last_column);
    std::u16string text;
    for (int32_t line = first; line <= last; ++line) {
        const int32_t from = line == first ? first_column : 0;
        // A line before the last one is taken up to length + 1, which includes its separator. With
        // lines "abc" and "de", positions 1 to 5 give columns 1 to 4 of the first line and 0 to 1
        // of the second.
        const int32_t to = line == last ? last_column : store->length(line) + 1;
        text += line_markup(area, line, from, to);
    }
    return text;
}

// The selected text as a new string into *out: 0, -1 without out.
int selection_out(db_handle area, char16_t** out, bool markup)
{
    if (out == nullptr)
        return -1;
    // The caret may lie on either side of the anchor, depending on how the selection was made, so
    // the two are put in order first. Without a selection they are equal and the result is an
    // empty string.
    const int32_t low = std::min(caret(area), anchor(area));
    const int32_t high = std::max(caret(area), anchor(area));
    *out = new_wide(range_text(area, low, high, markup && rich(area)));
    return 0;
}

// Replaces start..end (or the selection) by a text, with the change
// marking and a relayout afterwards.
int replace_range(db_handle area, int32_t start, int32_t end, const char16_t* text, bool markup, bool select)
{
    // A null text means that there is nothing to do and counts as success; the range is not
    // deleted and the area is not marked as changed.
    if (text == nullptr)
        return 0;
    // Without select the start and end are ignored and the text goes in at the present selection,
    // as the insert operations want it.
    if (select)
        textarea_select_range(area, start, end);
    (void)textarea_replace_selection(area, text, 1, TEXTAREA_UNDO_RECORD, 1, markup ? 1 : 0);
    (void)mark_changed(area);
    relayout_after_change(area);
    return 0;
}

// Replaces the line's own text and leaves its separator outside the range, so the next line is not
// pulled up into this one. An invalid line or a null text is ignored with 0.
int replace_line(db_handle area, int32_t line, const char16_t* text, bool markup)
{
    if (!valid_line(area, line) || text == nullptr)
        return 0;
    line_store* store = store_of(area);
    const int32_t start = store->offset_of(line);
    // The line's end is passed first and its start second, so the range is selected backward.
    return replace_range(area, start + store->length(line), start, text, markup, true);
}

// The line's text with its separator (not after the last line).
std::u16string line_with_break(db_handle area, int32_t line, bool markup)
{
    line_store* store = store_of(area);
    // The last line is followed by no separator, so its end is its bare length; another line ends
    // one position later. This is the same length that the line length query reports.
    const int32_t end = line + 1 < store->count() ? store->length(line) + 1 : store->length(line);
    if (markup && rich(area) && store->has_runs())
        return line_markup(area, line, 0, end);
    std::u16string text = store->at(line).text;
    if (end > store->length(line))
        text.push_back(store->at(line).separator);
    return text;
}

// Fills a buffer supplied by the caller instead of allocating a string. For an invalid line, a
// null buffer or a size below 1 it returns 0 and writes neither the buffer nor the count.
int line_buffer(db_handle area, const ui_attr_slot* a, bool markup)
{
    const int32_t line = int_arg(a[0]);
    auto* buffer = slot_ptr<char16_t>(a, 1);
    const int32_t size = int_arg(a[2]);
    if (!valid_line(area, line) || buffer == nullptr || size <= 0)
        return 0;
    const std::u16string text = line_with_break(area, line, markup);
    // One unit is kept for the closing zero. With a size of 4 the line "hello" becomes "hel", and
    // the reported count is 4, as it includes the zero.
    const int32_t n = std::min(size - 1, static_cast<int32_t>(text.size()));
    std::copy(text.begin(), text.begin() + n, buffer);
    buffer[n] = 0;
    if (auto* out = slot_ptr<int32_t>(a, 3))
        *out = n + 1;
    return 0;
}

// Answers the queries that take a line number in slot 0 and an output in slot 1. An invalid line
// returns 0 and leaves the output as it was, so a caller cannot tell it from the return value.
int line_query(db_handle area, int32_t operation, const ui_attr_slot* a)
{
    const int32_t line = int_arg(a[0]);
    if (!valid_line(area, line))
        return 0;
    line_store* store = store_of(area);
    switch (operation) {
    case OP_GET_LINE_OFFSET:
        if (auto* out = slot_ptr<int32_t>(a, 1))
            *out = store->offset_of(line);
        return 0;
    case OP_GET_LINE_LENGTH:
        // Counts the separator except on the last line, so that the length agrees with the text
        // the line text query returns.
        if (auto* out = slot_ptr<int32_t>(a, 1))
            *out = store->length(line) + (line + 1 < store->count() ? 1 : 0);
        return 0;
    case OP_GET_LINE_RICH_LENGTH:
        // The length of the markup is known only once it has been made, so the whole line is
        // converted just to be measured.
        if (auto* out = slot_ptr<int32_t>(a, 1))
            *out = static_cast<int32_t>(line_with_break(area, line, true).size());
        return 0;
    case OP_GET_LINE_TEXT:
    case OP_GET_LINE_RICH_TEXT:
        if (auto* out = slot_ptr<char16_t*>(a, 1))
            *out = new_wide(line_with_break(area, line, operation == OP_GET_LINE_RICH_TEXT));
        return 0;
    case OP_GET_LINE_RECT:
        if (auto* out = slot_ptr<ui_rect>(a, 1)) {
            // The rectangle spans the line's text without its separator, then is shifted by the
            // left and top decoration.
            const int32_t start = store->offset_of(line);
            ui_rect rect = range_rect(area, start, start + store->length(line));
            rect.x += int_of(area, ATTR_LEFT_DECOR);
            rect.y += int_of(area, ATTR_TOP_DECOR);
            *out = rect;
        }
        return 0;
    default:
        return 0;
    }
}

// ---- Find ----------------------------------------------------------------------------------------

bool matches_at(std::u16string_view text, size_t at, const char16_t* find, size_t n, bool match_case)
{
    for (size_t i = 0; i < n; ++i) {
        const char16_t have = text[at + i];
        if (match_case ? have != find[i] : ct_towlower(have) != ct_towlower(find[i]))
            return false;
    }
    return true;
}

// ---- Formats --------------------------------------------------------------------------------------

// Style bits of a record in the order of the valid mask's bits 2 to 9,
// with the run flag each one sets.
struct style_bit {
    // The record's low style bits sit two places below their valid bits, because valid bits 0 and
    // 1 stand for the two colours. Bold is style value 1, but valid bit 2.
    int32_t record_bit;
    uint32_t run_flag;
};
constexpr style_bit s_style_bits[] = {
    {1, UI_RTEXT_BOLD},        {2, UI_RTEXT_ITALIC},    {4, UI_RTEXT_UNDERLINE}, {8, UI_RTEXT_STRIKE},
    {16, UI_RTEXT_SUPERSCRIPT}, {32, UI_RTEXT_SUBSCRIPT}, {64, UI_RTEXT_CAPITALS}, {128, UI_RTEXT_SPELLCHECK},
};

// The record of one run's format (every part valid).
format_record record_of_run(const ui_rtext_run& run)
{
    // A record holds its version in word 0, start and length in words 1 and 2, the valid mask in
    // 3, styles in 4, foreground and background in 5 and 6, and one value for each user style from
    // 7 on. Start and length stay 0 here; the caller fills them in.
    format_record record{};
    record.words[0] = 2;
    int32_t valid = 3;
    int32_t styles = 0;
    for (size_t i = 0; i < std::size(s_style_bits); ++i) {
        valid |= 1 << (i + 2);
        if ((run.flags & s_style_bits[i].run_flag) != 0)
            styles |= s_style_bits[i].record_bit;
    }
    // The user styles use the same bit, from 16 up, in the valid mask and in the style word,
    // unlike the built-in styles. User style 0 has bit 16 and its value in word 7.
    for (int32_t k = 0; k < UI_RTEXT_USER_COUNT; ++k) {
        valid |= 1 << (16 + k);
        if ((run.flags & (UI_RTEXT_USER1 << k)) != 0)
            styles |= 1 << (16 + k);
        record.words[7 + k] = run.user[k];
    }
    record.words[3] = valid;
    record.words[4] = styles;
    record.words[5] = run.foreground;
    record.words[6] = run.background;
    return record;
}

// Compares from word 3 on, so version, start and length do not count: two runs at different places
// with the same look are the same format.
bool same_format(const format_record& a, const format_record& b)
{
    return std::equal(std::begin(a.words) + 3, std::end(a.words), std::begin(b.words) + 3);
}

// Merges b into the summary a: a part stays valid while both agree.
void merge_format(format_record* a, const format_record& b)
{
    // Validity can only be lost while merging. A part on which two runs differed stays invalid,
    // even if later runs agree with the value still held in the summary.
    int32_t valid = a->words[3] & b.words[3];
    for (int32_t bit = 2; bit < 24; ++bit) {
        // Maps a valid bit to its style bit: bits 2 to 9 go through the table, bits from 16 up are
        // their own style bit, and 10 to 15 carry nothing and are skipped. Valid bit 4, for
        // instance, gives style value 4, the underline.
        const int32_t style = bit < 10 ? s_style_bits[bit - 2].record_bit : 1 << bit;
        if (bit >= 10 && bit < 16)
            continue;
        if ((a->words[4] & style) != (b.words[4] & style))
            valid &= ~(1 << bit);
        // A user style counts as agreeing only when its value matches as well as its flag.
        if (bit >= 16 && a->words[7 + bit - 16] != b.words[7 + bit - 16])
            valid &= ~(1 << bit);
    }
    if (a->words[5] != b.words[5]) {
        valid &= ~1;
        a->words[5] = -1;
    }
    if (a->words[6] != b.words[6]) {
        valid &= ~2;
        a->words[6] = -1;
    }
    a->words[3] = valid;
}

// The start and end of a record's range in the text.
void format_range(db_handle area, int32_t start, int32_t length, int32_t* from, int32_t* to)
{
    const int32_t total = int_of(area, ATTR_VALUE_LENGTH);
    // Both at -1 mean the current selection. Otherwise a start of -1 is the caret and a length of
    // -1 runs to the end of the text; other negative lengths count as 0.
    if (start == -1 && length == -1) {
        *from = std::min(caret(area), anchor(area));
        *to = std::max(caret(area), anchor(area));
        return;
    }
    if (start == -1)
        start = caret(area);
    start = std::clamp(start, 0, total);
    // The sum is made in 64 bits so that a huge length cannot overflow, then limited to the text.
    // With a text of 10, start 8 and length 5 give 8 to 10.
    const int64_t end = length == -1 ? total : int64_t{start} + std::max(length, 0);
    *from = start;
    *to = static_cast<int32_t>(std::clamp<int64_t>(end, start, total));
}

// The caller's record is both input and output: its version, start and length choose the range,
// and the format parts from word 3 on are overwritten with the summary.
int selection_format(db_handle area, int32_t* record)
{
    if (record == nullptr || record[0] < 1 || record[0] > 2)
        return -1;
    format_record summary{};
    (void)range_format(area, record[1], record[2], &summary, nullptr);
    const int32_t version = record[0];
    // Version 1 records end after the background colour at 7 words; version 2 adds the eight user
    // values and has 15. Writing more than the stated version holds would run past the caller's
    // record.
    const int32_t words = version == 1 ? 7 : 15;
    for (int32_t i = 3; i < words; ++i)
        record[i] = summary.words[i];
    // The user styles live above bit 15, and a version 1 record has no room for their values, so
    // their bits are removed from both masks.
    if (version == 1) {
        record[3] &= 0xFFFF;
        record[4] &= 0xFFFF;
    }
    return 0;
}

// Returns the range as a packed array of records, one for each stretch of equal format, in the
// version that the range record asks for. The array comes from getmem and passes to the caller;
// the count is in records, not words.
int text_format(db_handle area, const ui_attr_slot* a)
{
    auto* range = slot_ptr<int32_t>(a, 0);
    auto* count = slot_ptr<int32_t>(a, 1);
    auto* array = slot_ptr<int32_t*>(a, 2);
    if (range == nullptr || count == nullptr || array == nullptr || range[0] < 1 || range[0] > 2)
        return -1;
    std::vector<format_record> stretches;
    (void)range_format(area, range[1], range[2], nullptr, &stretches);
    const int32_t words = range[0] == 1 ? 7 : 15;
    // Room for at least one record is requested, so an empty result does not turn into an
    // allocation of zero bytes that could be mistaken for a failure.
    auto* out = static_cast<int32_t*>(getmem(std::max<size_t>(stretches.size(), 1) * words * sizeof(int32_t)));
    if (out == nullptr)
        return -1;
    for (size_t i = 0; i < stretches.size(); ++i) {
        int32_t* record = out + i * static_cast<size_t>(words);
        std::copy(stretches[i].words, stretches[i].words + words, record);
        // The stretches are built as version 2, so the version is overwritten to match the number
        // of words copied.
        record[0] = range[0];
        if (range[0] == 1) {
            record[3] &= 0xFFFF;
            record[4] &= 0xFFFF;
        }
    }
    *count = static_cast<int32_t>(stretches.size());
    *array = out;
    return 0;
}

// Applies a series of records one after another. The base record supplies the version, which sets
// the width of the array's entries, and the first position, with a negative one meaning the caret.
int set_text_format(db_handle area, const ui_attr_slot* a)
{
    const auto* base = slot_ptr<int32_t>(a, 0);
    const int32_t count = int_arg(a[1]);
    const auto* array = slot_ptr<int32_t>(a, 2);
    if (base == nullptr || array == nullptr || count <= 0 || base[0] < 1 || base[0] > 2)
        return -1;
    const int32_t words = base[0] == 1 ? 7 : 15;
    int32_t at = base[1] < 0 ? caret(area) : base[1];
    for (int32_t j = 0; j < count; ++j) {
        format_record record{};
        std::copy(array + j * words, array + (j + 1) * words, record.words);
        // Each record's own start is replaced by the running position. From a base of 4, records
        // of length 3 and 5 are applied at 4 and 7; a negative length does not move the position.
        record.words[1] = at;
        if (words == 7) {
            record.words[3] &= 0xFFFF;
            record.words[4] &= 0xFFFF;
        }
        (void)apply_format(area, record.words, true);
        at += std::max(record.words[2], 0);
    }
    return 0;
}

int set_selection_format(db_handle area, const int32_t* record)
{
    if (record == nullptr || record[0] < 1 || record[0] > 2)
        return -1;
    // Works on a full-sized, zeroed copy: a version 1 record has only 7 words to read, and the
    // caller's record must not be altered when its user bits are masked out.
    format_record copy{};
    std::copy(record, record + (record[0] == 1 ? 7 : 15), copy.words);
    if (record[0] == 1) {
        copy.words[3] &= 0xFFFF;
        copy.words[4] &= 0xFFFF;
    }
    (void)apply_format(area, copy.words, true);
    return 0;
}

int set_font(db_handle area, const ui_attr_slot* a)
{
    double size = 0;
    // The size is a double whose bits are carried in the slot, so they are copied as they are; a
    // cast would convert the integer value instead.
    std::memcpy(&size, &a[2], sizeof size);
    const int32_t before = int_of(area, ATTR_FONT);
    (void)_ui_font_update_component(area, text_arg(a[0]), int_arg(a[1]), size);
    // The follow-up for a changed font runs only if the update gave the area a different font, so
    // setting the same font again costs nothing further.
    if (int_of(area, ATTR_FONT) != before)
        return textarea_post_modify(area, ATTR_FONT_CLASS);
    return 0;
}

// Treats a key code as if typed: tab, enter and characters become text, and other keys go to
// key_input. Tab and enter are tested first, so their own conditions decide about them before the
// general character test is reached.
int insert_key(db_handle area, int32_t code)
{
    // The code is stored before anything is inserted, so it can be read while the key is
    // processed. It is cleared again once the key has been used, and stays set when the key is
    // refused.
    set_int(area, ATTR_KEY_PRESSED, code);
    const int32_t number = key_number_of(code);
    const bool character_key = number <= 1 || (number >= 15 && number <= 148) || number >= 154;
    std::u16string text;
    if (number == KEY_TAB) {
        if ((code & 0x0F000000) != 0)
            return 0;
        // When tabs are not allowed as text but keyboard navigation is on, tab is left for moving
        // between components. With both off it is still inserted.
        if (int_of(area, ATTR_ALLOW_TAB) == 0 && int_of(area, ATTR_ALLOW_KBD_NAVIGATE) != 0)
            return 0;
        text = u"\t";
    } else if (number == KEY_ENTER) {
        if ((code & 0x0F000000) != 0 || int_of(area, ATTR_ALLOW_RETURN) == 0)
            return 0;
        text = u"\n";
    } else if (character_key) {
        // Codes below 32 are control codes rather than text, and combinations with Alt are not
        // typed characters, so neither is inserted.
        if ((code & 0xFFFF) < 32 || (code & KEY_ALT_BIT) != 0)
            return 0;
        const char16_t* chars = _ui_key_to_chars(static_cast<uint32_t>(code), nullptr);
        text = chars != nullptr ? chars : u"";
    } else {
        if (key_input(area, code, true, nullptr) != 0)
            set_int(area, ATTR_KEY_PRESSED, 0);
        return 0;
    }
    if (text.empty() || textarea_replace_selection(area, text.c_str(), 1, TEXTAREA_UNDO_RECORD, 1, 0) == 0)
        return 0;
    set_int(area, ATTR_KEY_PRESSED, 0);
    // Taken after the insertion, so a later difference comes from what followed it, such as
    // completion, and not from the typed character itself.
    const int32_t before = int_of(area, ATTR_VALUE_LENGTH);
    const bool completed = complete_value(area) != 0;
    const bool updated = mark_changed(area) == 1;
    // Marking the change can run callbacks, so the handle is checked again before the area is
    // used. The move action is fired only if the completion really altered the length.
    if (updated && db_is_key_handle(area) == 1 && completed && int_of(area, ATTR_VALUE_LENGTH) != before)
        fire(area, UI_ACTION_MOVE);
    relayout_after_change(area);
    return 0;
}

int replay_action(db_handle area, const ui_attr_slot* a, void* raw)
{
    const int32_t action = int_arg(a[0]);
    if (action == UI_ACTION_UPDATE || action == UI_ACTION_INPUT) {
        (void)_ui_krn_display_component(area);
        const char16_t* value = wide_arg(a[1]);
        // The value is validated before anything is touched; a refused one returns -1 with the old
        // text and selection intact.
        if (textarea_validate(area, ATTR_VALUE, value, 1) != 0)
            return -1;
        // Replay is not among the operations for which textarea_do_operation lowers TrailOutput,
        // so it is done here, for the whole replacement and the change marking.
        const trail_output_lowered lowered(area);
        textarea_select_range(area, 0, int_of(area, ATTR_VALUE_LENGTH));
        (void)textarea_replace_selection(area, value, 1, TEXTAREA_UNDO_RECORD, 1, 0);
        (void)mark_changed(area);
        relayout_after_change(area);
        return 0;
    }
    if (action == UI_ACTION_MOVE) {
        (void)_ui_krn_display_component(area);
        const auto* positions = slot_ptr<int32_t>(a, 1);
        if (positions != nullptr)
            textarea_set_selection(area, positions[0], positions[1]);
        return 0;
    }
    // Other actions belong to the superclass. It gets the original argument block, so it can read
    // the slots in its own way.
    return superclass_do_operation() != nullptr ? superclass_do_operation()(area, OP_REPLAY_ACTION, raw) : -1;
}

int display_text(db_handle area, const ui_attr_slot* a)
{
    if (auto* rect = slot_ptr<ui_rect>(a, 1))
        *rect = {0, 0, int_of(area, ATTR_WIDTH), int_of(area, ATTR_HEIGHT)};
    if (auto* value = slot_ptr<char16_t*>(a, 2)) {
        // Value and RichValue may lag behind the lines after an edit, so they are brought up to
        // date before either is read.
        rebuild_stale_values(area);
        // An empty area shows its label instead of text, so that is reported in place of the
        // value. A missing attribute becomes an empty string, and the caller owns each string
        // returned.
        const int32_t attribute = int_of(area, ATTR_VALUE_LENGTH) == 0 ? int32_t{ATTR_LABEL}
                                  : rich(area)                         ? int32_t{ATTR_RICH_VALUE}
                                                                       : int32_t{ATTR_VALUE};
        const char16_t* text = wide_text_or_null(area, attribute);
        *value = new_wide(text != nullptr ? text : u"");
    }
    if (auto* help = slot_ptr<char16_t*>(a, 3)) {
        const char16_t* text = wide_text_or_null(area, ATTR_HELP_TEXT);
        *help = new_wide(text != nullptr ? text : u"");
    }
    return 0;
}

// Dispatches by operation id, with the meaning of each slot fixed by the case that reads it. A
// case that returns has dealt with the operation; those that break, and unknown ids, go on to the
// superclass with the raw arguments.
int run_operation(db_handle area, int32_t operation, const ui_attr_slot* a, void* raw)
{
    switch (operation) {
    case OP_INSERT_TEXT:
    case OP_INSERT_RICH_TEXT:
        return replace_range(area, 0, 0, wide_arg(a[0]), operation == OP_INSERT_RICH_TEXT, false);
    case OP_REPLACE_TEXT:
    case OP_REPLACE_RICH_TEXT:
        return replace_range(area, int_arg(a[0]), int_arg(a[1]), wide_arg(a[2]), operation == OP_REPLACE_RICH_TEXT,
                             true);
    case OP_REPLACE_LINE_TEXT:
    case OP_REPLACE_LINE_RICH_TEXT:
        return replace_line(area, int_arg(a[0]), wide_arg(a[1]), operation == OP_REPLACE_LINE_RICH_TEXT);
    case OP_BACKSPACE:
    case OP_DELETE_TEXT:
        // Force is set, so a program can delete even where the user may not edit. Counts below 1
        // are turned away here, which delete_characters relies on.
        if (int_arg(a[0]) >= 1 && delete_characters(area, int_arg(a[0]), operation == OP_BACKSPACE, true) != 0) {
            (void)mark_changed(area);
            relayout_after_change(area);
        }
        return 0;
    case OP_INSERT_KEY:
        return insert_key(area, int_arg(a[0]));
    case OP_SET_SELECTION:
        textarea_set_selection(area, 0, int_of(area, ATTR_VALUE_LENGTH));
        caret_redraw(area);
        return 0;
    case OP_GET_SELECTION:
    case OP_GET_RICH_SELECTION:
        return selection_out(area, slot_ptr<char16_t*>(a, 0), operation == OP_GET_RICH_SELECTION);
    case OP_SET_CARET_POSITION: {
        // A position of -1 stands for the end of the text. Anchor and caret get the same position,
        // so an existing selection is dropped.
        const int32_t position = int_arg(a[0]) == -1 ? int_of(area, ATTR_VALUE_LENGTH) : int_arg(a[0]);
        textarea_set_selection(area, position, position);
        caret_redraw(area);
        return 0;
    }
    case OP_GET_CARET_POSITION:
        if (auto* out = slot_ptr<int32_t>(a, 0))
            *out = caret(area);
        return 0;
    case OP_SET_SELECTION_POSITION:
        textarea_set_selection(area, int_arg(a[0]), int_arg(a[1]));
        caret_redraw(area);
        return 0;
    case OP_GET_SELECTION_POSITION:
        if (auto* out = slot_ptr<int32_t>(a, 0))
            *out = std::min(caret(area), anchor(area));
        if (auto* out = slot_ptr<int32_t>(a, 1))
            *out = std::max(caret(area), anchor(area));
        return 0;
    case OP_GET_LINE_COUNT:
        if (auto* out = slot_ptr<int32_t>(a, 0)) {
            *out = store_of(area) != nullptr ? store_of(area)->count() : 1;
            return 0;
        }
        return -1;
    case OP_GET_LINE_OFFSET:
    case OP_GET_LINE_LENGTH:
    case OP_GET_LINE_TEXT:
    case OP_GET_LINE_RICH_LENGTH:
    case OP_GET_LINE_RICH_TEXT:
    case OP_GET_LINE_RECT:
        return line_query(area, operation, a);
    case OP_GET_LINE_TEXT_BUFFER:
    case OP_GET_LINE_RICH_TEXT_BUFFER:
        return line_buffer(area, a, operation == OP_GET_LINE_RICH_TEXT_BUFFER);
    case OP_FIND_TEXT: {
        const char16_t* find = wide_arg(a[0]);
        if (find == nullptr || find[0] == 0)
            return 0;
        (void)find_replace(area, find, nullptr, int_arg(a[1]), int_arg(a[2]) | FIND_ONLY, slot_ptr<int32_t>(a, 3));
        return 0;
    }
    case OP_FIND_REPLACE_TEXT: {
        const char16_t* find = wide_arg(a[0]);
        if (find == nullptr || find[0] == 0)
            return 0;
        (void)find_replace(area, find, wide_arg(a[1]), int_arg(a[2]), int_arg(a[3]), slot_ptr<int32_t>(a, 4));
        return 0;
    }
    case OP_SET_FONT:
        return set_font(area, a);
    case OP_UNDO:
    case OP_REDO:
        // A result of 0 means that no step was taken: the user hears a beep, the caller gets -1,
        // and the area is neither marked as changed nor laid out again.
        if ((operation == OP_UNDO ? undo(area) : redo(area)) == 0) {
            _ui_beep(0);
            return -1;
        }
        (void)mark_changed(area);
        relayout_after_change(area);
        return 0;
    case OP_CLIPBOARD_COPY:
    case OP_CLIPBOARD_CUT:
    case OP_CLIPBOARD_PASTE: {
        // The clipboard operations are sent through key_input as their key codes, so they take the
        // same path as the keyboard. The outcome is not passed on; the operation returns 0 in
        // every case.
        const int32_t key = operation == OP_CLIPBOARD_COPY ? KEY_COPY
                            : operation == OP_CLIPBOARD_CUT ? KEY_CUT
                                                            : KEY_PASTE;
        (void)key_input(area, key_code_of(key), true, nullptr);
        return 0;
    }
    case OP_GET_SELECTION_FORMAT:
        return selection_format(area, slot_ptr<int32_t>(a, 0));
    case OP_SET_SELECTION_FORMAT:
        return set_selection_format(area, slot_ptr<int32_t>(a, 0));
    case OP_GET_TEXT_FORMAT:
        return text_format(area, a);
    case OP_SET_TEXT_FORMAT:
        return set_text_format(area, a);
    case OP_REPLAY_ACTION:
        return replay_action(area, a, raw);
    case OP_GET_DISPLAY_TEXT:
        return display_text(area, a);
    case OP_POPUP_PERMISSION:
        if (auto* out = slot_ptr<int32_t>(a, 0))
            *out = _ui_krn_get_popup_menu(area) != DB_HANDLE_ERROR && _ui_dialog_accepts_input(area) == 1 ? 1 : 0;
        return 0;
    case OP_MENU_POPUP_NOTICE:
        if (int_of(area, ATTR_SHOWN) == 0)
            (void)popup_menu(area);
        return 0;
    case OP_TAKE_FOCUS_ON_ACTION: {
        const int32_t action = int_arg(a[0]);
        int32_t answer = -1;
        if (action == UI_ACTION_ARM || action == UI_ACTION_FOCUS)
            answer = 0;
        else if (action == UI_ACTION_UPDATE)
            answer = int_of(area, ATTR_CHANGED) == 0 ? 1 : 0;
        if (answer < 0)
            break;
        if (auto* out = slot_ptr<int32_t>(a, 1))
            *out = answer;
        return 0;
    }
    default:
        break;
    }
    return superclass_do_operation() != nullptr ? superclass_do_operation()(area, operation, raw) : -1;
}

} // namespace

// Returns a reference to a function-local static, so class setup can store the superclass's
// routine through the same call that reads it. It is null until then, which is why the callers
// test it.
KrnOperationFn*& superclass_do_operation()
{
    static KrnOperationFn* s_saved = nullptr;
    return s_saved;
}

// Deletes count characters before or after the caret by selecting them and replacing the selection
// with nothing, which also records the step for undo. The count must be at least 1. The result is
// 0 if editing is refused and otherwise 1, even at an end of the text where nothing is left to
// delete.
int delete_characters(db_handle area, int32_t count, bool backward, bool force)
{
    if (!force && int_of(area, ATTR_EDITABLE) == 0)
        return 0;
    const int32_t low = std::min(caret(area), anchor(area));
    const int32_t high = std::max(caret(area), anchor(area));
    const int32_t selected = low != high ? 1 : 0;
    if (backward) {
        // An existing selection counts as one of the characters. With 5 to 8 selected, a count of
        // 1 removes just the selection, and a count of 3 starts at 5 - 3 + 1 = 3 and removes 3 to
        // 8.
        const int32_t start = std::max(low - count + selected, 0);
        if (start != high) {
            textarea_set_selection(area, start, high);
            (void)textarea_replace_selection(area, nullptr, 1, TEXTAREA_UNDO_RECORD, 1, 0);
        }
    } else {
        // The forward case mirrors this: with 5 to 8 selected, a count of 3 ends at 8 + 3 - 1 =
        // 10. The sum is made in 64 bits because a caller may pass a very large count to delete to
        // the end.
        const int64_t wanted = int64_t{high} + count - selected;
        const int32_t end = static_cast<int32_t>(std::min<int64_t>(wanted, int_of(area, ATTR_VALUE_LENGTH)));
        if (end != low) {
            textarea_set_selection(area, low, end);
            (void)textarea_replace_selection(area, nullptr, 1, TEXTAREA_UNDO_RECORD, 1, 0);
        }
    }
    return 1;
}

// Looks through Value from the selection, forward if direction is not 0. A single search selects
// its match and, without FIND_ONLY, replaces it. Replacing all first collects the positions and
// edits only afterwards, since an edit would invalidate both the view of the text and the
// positions. Returns the number of matches, also stored in count if given.
int find_replace(db_handle area, const char16_t* find, const char16_t* replacement, int32_t direction,
                 int32_t flags, int32_t* count)
{
    rebuild_stale_values(area);
    // Value stays as it is until the search has found what it looks for;
    // it is as long as the lines it was joined from.
    const char16_t* held = wide_text_or_null(area, ATTR_VALUE);
    const std::u16string_view text(held != nullptr ? held : u"",
                                   held != nullptr ? static_cast<size_t>(int_of(area, ATTR_VALUE_LENGTH)) : 0);
    size_t n = 0;
    while (find[n] != 0)
        ++n;
    // The last position at which the search string still fits. It is signed because the string can
    // be longer than the text: 5 units searched for 7 give -2, and the search ends with no match.
    const int64_t last = static_cast<int64_t>(text.size()) - static_cast<int64_t>(n);
    int32_t found = 0;
    if (last < 0 || n == 0) {
        if (count != nullptr)
            *count = 0;
        return 0;
    }
    const bool forward = direction != 0;
    const bool after = (flags & FIND_AFTER_SELECTION) != 0;
    // FIND_ONLY takes precedence over FIND_REPLACE_ALL, so with both set the search stops at the
    // first match and leaves the text alone.
    const bool replace_all = (flags & FIND_REPLACE_ALL) != 0 && (flags & FIND_ONLY) == 0;
    const bool match_case = (flags & FIND_MATCH_CASE) != 0;
    const bool whole_words = (flags & FIND_WHOLE_WORDS) != 0;
    int64_t start = after && forward ? std::max(caret(area), anchor(area)) : std::min(caret(area), anchor(area));
    if (start > last)
        start = forward ? 0 : last;
    if (after && !forward && --start < 0)
        start = last;
    std::vector<int32_t> starts;
    const std::u16string_view needle(find, n);
    int64_t e = start;
    for (bool first = true;; first = false) {
        if (!first && e == start)
            break;
        if (forward && match_case) {
            // Exact matching forward jumps to the next candidate, never past
            // the start once the search has wrapped.
            const size_t next = text.find(needle, static_cast<size_t>(e));
            if (e < start && (next == std::u16string_view::npos || static_cast<int64_t>(next) >= start))
                break;
            e = next == std::u16string_view::npos ? last : std::min<int64_t>(static_cast<int64_t>(next), last);
        }
        const auto at = static_cast<size_t>(e);
        // The test is needed even after the jump for exact matching, because that moves to the
        // last position when it has found nothing.
        bool counted = matches_at(text, at, find, n, match_case);
        // A whole word must have a blank or an end of the text on both sides; any other neighbour,
        // as is_blank judges it, rejects the match.
        if (counted && whole_words)
            counted = (at == 0 || is_blank(text[at - 1])) && (at + n >= text.size() || is_blank(text[at + n]));
        if (counted) {
            if (!replace_all) {
                found = 1;
                // The match becomes the selection first, because the replacement below works on
                // whatever is selected.
                textarea_set_selection(area, static_cast<int32_t>(at), static_cast<int32_t>(at + n));
                (void)textarea_show_caret(area, nullptr, int_of(area, ATTR_VISIBLE_LINES) / 3);
                if ((flags & FIND_ONLY) == 0)
                    (void)textarea_replace_selection(area, replacement != nullptr ? replacement : u"", 1,
                                                     TEXTAREA_UNDO_RECORD, 1, 0);
                break;
            }
            starts.push_back(static_cast<int32_t>(at));
            if (forward)
                e += static_cast<int64_t>(n) - 1;
        }
        e += forward ? 1 : -1;
        if (e < 0 || e > last) {
            if ((flags & FIND_NO_WRAP) != 0)
                break;
            e = forward ? 0 : last;
            if (e == start)
                break;
            // A match running past the wrap point was already taken.
            if (forward && !starts.empty() && starts.front() == 0)
                break;
        }
    }
    if (replace_all && !starts.empty()) {
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        // Overlapping matches (found from the two sides of the wrap) are
        // taken once, the first one winning.
        std::vector<int32_t> kept;
        for (int32_t at : starts)
            if (kept.empty() || at >= kept.back() + static_cast<int32_t>(n))
                kept.push_back(at);
        const std::u16string with = replacement != nullptr ? replacement : u"";
        const int64_t shift_each = static_cast<int64_t>(with.size()) - static_cast<int64_t>(n);
        const int32_t held_redraw = int_of(area, ATTR_TEXTAREA_REDRAW);
        // While this bit is set the redraw requests of the single replacements are gathered in the
        // attribute, so many replacements lead to one redraw at the end.
        set_int(area, ATTR_TEXTAREA_REDRAW, held_redraw | REDRAW_COLLECTING);
        int64_t shift = 0;
        for (int32_t at : kept) {
            // The positions refer to the text before any edit, so each is moved by the growth so
            // far. Replacing 3 units by 5 at 4 and 10 edits at 4 and then at 12.
            const auto begin = static_cast<int32_t>(at + shift);
            textarea_select_range(area, begin, begin + static_cast<int32_t>(n));
            (void)textarea_replace_selection(area, with.c_str(), 1, TEXTAREA_UNDO_CHAIN, 1, 0);
            shift += shift_each;
        }
        // Picks out the redraw bits added by the replacements; those that were pending before are
        // restored with the attribute and stay pending.
        const int32_t collected = int_of(area, ATTR_TEXTAREA_REDRAW) & ~REDRAW_COLLECTING & ~held_redraw;
        set_int(area, ATTR_TEXTAREA_REDRAW, held_redraw);
        (void)textarea_show_caret(area, nullptr, int_of(area, ATTR_VISIBLE_LINES) / 3);
        if (collected != 0)
            (void)textarea_redraw(area, collected);
        found = static_cast<int32_t>(kept.size());
    }
    if (found > 0) {
        if ((flags & FIND_ONLY) == 0)
            (void)mark_changed(area);
        relayout_after_change(area);
    }
    if (count != nullptr)
        *count = found;
    return found;
}

// Puts the selection on the clipboard and returns the clipboard's own result. A password area is
// refused with 0, so its text cannot leave that way, and so is an empty selection, which leaves
// the clipboard's content in place.
int copy_selection(db_handle area)
{
    const int32_t low = std::min(caret(area), anchor(area));
    const int32_t high = std::max(caret(area), anchor(area));
    if (password(area) || low == high)
        return 0;
    const int32_t form = int_of(area, ATTR_RICH_TEXT);
    const std::u16string text = range_text(area, low, high, form != 0);
    // The clipboard kind must match the text made above: form 1 gives RTF, form 2 gives HTML, and
    // anything else is plain text.
    const int32_t kind = form == 1 ? int32_t{UI_CLIP_RTF} : form == 2 ? int32_t{UI_CLIP_HTML} : int32_t{UI_CLIP_TEXT};
    return _ui_clipboard_set(kind, text.c_str());
}

int32_t range_format(db_handle area, int32_t start, int32_t length, format_record* summary,
                     std::vector<format_record>* stretches)
{
    line_store* store = store_of(area);
    // This record says that nothing is known: the valid mask is 0 and both colours are -1. It
    // stands in for the summary, and for the one stretch, when the text has no runs.
    format_record none{};
    none.words[0] = 2;
    none.words[5] = -1;
    none.words[6] = -1;
    if (store == nullptr || !store->has_runs()) {
        if (summary != nullptr)
            *summary = none;
        if (stretches != nullptr)
            stretches->push_back(none);
        return 1;
    }
    int32_t from = 0;
    int32_t to = 0;
    format_range(area, start, length, &from, &to);
    const int32_t total = int_of(area, ATTR_VALUE_LENGTH);
    // An empty range has no format of its own, so it borrows that of the character before it, or
    // of the first one at the start of the text. A caret at 5 is read as 4 to 5, and a caret at 0
    // as 0 to 1.
    if (from == to && total > 0) {
        if (from > 0)
            --from;
        else
            ++to;
    }
    int32_t column = 0;
    int32_t line = store->line_of(from, &column);
    int32_t at = from;
    bool any = false;
    format_record merged{};
    int32_t stretch_start = from;
    format_record stretch{};
    int32_t stretches_made = 0;
    // Ends the current stretch at the given position and adds its record if a list is wanted. The
    // count goes up either way, so the return value also holds for a caller that asks only for the
    // summary.
    auto close_stretch = [&](int32_t end) {
        if (!any)
            return;
        ++stretches_made;
        if (stretches != nullptr) {
            format_record record = stretch;
            record.words[1] = stretch_start;
            record.words[2] = end - stretch_start;
            stretches->push_back(record);
        }
    };
    while (at < to && line < store->count()) {
        const text_line& held = store->at(line);
        const int32_t line_length = store->length(line);
        int32_t run_start = 0;
        int32_t left = line_length;
        for (const ui_rtext_run* run = held.runs; run != nullptr; run = run->next) {
            const bool rest = run->length <= 0 || run->length > left || run->next == nullptr;
            const int32_t run_length = rest ? left : run->length;
            // The separator belongs to the line's last run.
            const int32_t run_end = run_start + run_length + (rest ? 1 : 0);
            // Works in columns of the line, where column is the place that matches the text
            // position at. If the line begins at 20 and the range is 24 to 28, column is 4 and a
            // first run of 6 is cut to 4 to 6, the next to 6 to 8.
            const int32_t low = std::max(run_start, column);
            const int32_t high = std::min(run_end, column + (to - at));
            if (high > low) {
                const format_record record = record_of_run(*run);
                if (!any) {
                    merged = record;
                    stretch = record;
                    stretch_start = at + (low - column);
                    any = true;
                } else {
                    merge_format(&merged, record);
                    // Neighbouring runs with the same format continue one stretch, also across
                    // lines. Only a real difference closes it, at the run's first position turned
                    // back into a text position.
                    if (!same_format(stretch, record)) {
                        close_stretch(at + (low - column));
                        stretch = record;
                        stretch_start = at + (low - column);
                    }
                }
            }
            run_start += run_length;
            left -= run_length;
            if (rest)
                break;
        }
        // Moves to the start of the next line, with 1 for the separator. Later lines are read from
        // column 0, since only the first one can begin in the middle.
        at += line_length + 1 - column;
        column = 0;
        ++line;
    }
    close_stretch(to);
    if (summary != nullptr)
        *summary = any ? merged : none;
    if (summary != nullptr && any) {
        // Reports the range that was actually examined, so an empty range shows the one character
        // it was widened to.
        summary->words[1] = from;
        summary->words[2] = to - from;
    }
    return stretches_made;
}

int textarea_do_operation(db_handle area, int32_t operation, void* arguments)
{
    const auto* a = static_cast<const ui_attr_slot*>(arguments);
    // The guard lives until the operation has returned, so TrailOutput is restored on every return
    // path within it. Other operations run with the attribute untouched.
    if (lowers_trail_output(operation)) {
        const trail_output_lowered lowered(area);
        return run_operation(area, operation, a, arguments);
    }
    return run_operation(area, operation, a, arguments);
}

} // namespace textarea
