// This module implements the TextArea's line store: the lines of its text
// in a gap buffer with their lengths, widths and runs, the totals kept as
// lines change, the building of the lines from Value or RichValue, the
// measuring of lines, the displayed form of a password line, and the lazy
// rebuilding of Value and RichValue from the lines.
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "ui/components/text/internal/textarea_internal.h"
#include "ui/components/text/textarea.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_ftext.h"
#include "ui/images/img_store.h"
#include "ui/kernel/krn_screen.h"
#include "zarevud/rtlcore/memmgr.h"

namespace textarea {

namespace {

// Tab stops every this many average character widths.
constexpr int32_t STORE_TAB_CHARACTERS = -8;

// The runs of a line from the default run: one run covering it all.
ui_rtext_run* default_runs()
{
    auto* run = static_cast<ui_rtext_run*>(getmem(sizeof(ui_rtext_run)));
    if (run != nullptr) {
        *run = UI_RTEXT_DEFAULT_RUN;
        run->length = 0;
        run->next = nullptr;
    }
    return run;
}

// Copies a run list made by the markup reader into runs of the store's
// own (the reader's first run lives in the caller's record).
ui_rtext_run* copy_runs(const ui_rtext_run* first)
{
    ui_rtext_run* head = nullptr;
    // The tail points at the link to fill next, at first head and later the last copy's next,
    // which keeps the runs in order without a special case for the first. If memory runs out, the
    // runs copied so far form the list.
    ui_rtext_run** tail = &head;
    for (const ui_rtext_run* run = first; run != nullptr; run = run->next) {
        auto* copy = static_cast<ui_rtext_run*>(getmem(sizeof(ui_rtext_run)));
        if (copy == nullptr)
            break;
        *copy = *run;
        // The copied record still holds the reader's link; it is cut because build_lines frees the
        // reader's list right after the copying.
        copy->next = nullptr;
        *tail = copy;
        tail = &copy->next;
    }
    return head;
}

} // namespace

// ---- line_store ---------------------------------------------------------------------------------

line_store::line_store()
{
    text_line empty;
    replace(0, 0, &empty, 1);
}

line_store::~line_store()
{
    for (int32_t i = 0; i < m_count; ++i)
        (void)_ui_rtext_free_runs(&at(i).runs);
    delete[] m_slots;
    delete[] m_offsets;
}

text_line& line_store::at(int32_t index)
{
    return m_slots[slot_of(index)];
}

const text_line& line_store::at(int32_t index) const
{
    return m_slots[slot_of(index)];
}

int32_t line_store::length(int32_t index) const
{
    return static_cast<int32_t>(at(index).text.size());
}

int32_t line_store::total_length() const
{
    // Each break between two lines counts as one position, with none after the last line: "ab" and
    // "cde" give 5 + 2 - 1 = 6. The sum is made in 64 bits and then capped.
    return static_cast<int32_t>(std::min<int64_t>(m_characters + m_count - 1, INT32_MAX));
}

int32_t line_store::max_width()
{
    // A count of 0 means that the last line known to be widest has gone. The search for its
    // successor waits until the width is asked for, and one pass finds both the width and the
    // number of lines sharing it.
    if (m_max_count == 0) {
        m_max_width = 0;
        for (int32_t i = 0; i < m_count; ++i) {
            const int32_t width = at(i).width;
            if (width > m_max_width) {
                m_max_width = width;
                m_max_count = 1;
            } else if (width == m_max_width) {
                ++m_max_count;
            }
        }
        if (m_max_count == 0)
            m_max_count = m_count;
    }
    return m_max_width;
}

void line_store::note_removed_width(int32_t width)
{
    // When the count reaches 0, m_max_width keeps its old value as an upper bound for the lines
    // left, which note_added_width compares against.
    if (m_max_count > 0 && width == m_max_width)
        --m_max_count;
}

void line_store::note_added_width(int32_t width)
{
    if (m_max_count == 0) {
        // Every line left is narrower than the widest that went, so a line
        // at least that wide is the widest; a narrower one leaves the
        // search to the next question. A line typed into grows this way
        // without a search of every line per character.
        if (width >= m_max_width) {
            m_max_width = width;
            m_max_count = 1;
        }
        return;
    }
    if (width > m_max_width) {
        m_max_width = width;
        m_max_count = 1;
    } else if (width == m_max_width) {
        ++m_max_count;
    }
}

void line_store::set_width(int32_t index, int32_t width)
{
    text_line& line = at(index);
    // The old width goes first so that growth needs no search: a sole widest line going from 80 to
    // 82 drops the count to 0, then 82 >= 80 makes it the widest at once. Going to 75 leaves the
    // search to max_width.
    note_removed_width(line.width);
    line.width = width;
    note_added_width(width);
}

void line_store::reserve(int32_t more)
{
    if (m_gap_end - m_gap_start >= more)
        return;
    // Doubling spreads the cost of moving lines over many insertions. With capacity 20, a gap of
    // 5..7 and 4 lines to add, m_count is 18 and the new capacity max(40, 38) = 40; the 13 lines
    // behind the gap go to slots 27..39, and the gap becomes 5..27.
    const int32_t capacity = std::max(m_capacity * 2, m_count + more + 16);
    auto* slots = new (std::nothrow) text_line[static_cast<size_t>(capacity)];
    if (slots == nullptr)
        return;
    const int32_t after = m_capacity - m_gap_end;
    for (int32_t i = 0; i < m_gap_start; ++i)
        slots[i] = std::move(m_slots[i]);
    for (int32_t i = 0; i < after; ++i)
        slots[capacity - after + i] = std::move(m_slots[m_gap_end + i]);
    delete[] m_slots;
    m_slots = slots;
    m_gap_end = capacity - after;
    m_capacity = capacity;
}

void line_store::move_gap(int32_t to)
{
    // Each step carries one line across the gap, so the cost follows the distance from the
    // previous edit and not the size of the text.
    while (m_gap_start > to) {
        --m_gap_start;
        --m_gap_end;
        m_slots[m_gap_end] = std::move(m_slots[m_gap_start]);
    }
    while (m_gap_start < to) {
        m_slots[m_gap_start] = std::move(m_slots[m_gap_end]);
        ++m_gap_start;
        ++m_gap_end;
    }
}

void line_store::replace(int32_t first, int32_t removed, text_line* lines, int32_t added)
{
    first = std::clamp(first, 0, m_count);
    removed = std::clamp(removed, 0, m_count - first);
    reserve(added);
    if (m_gap_end - m_gap_start < added)
        added = m_gap_end - m_gap_start; // out of memory: what fits
    // With the gap right behind the range, the lines to remove are the last ones in front of it,
    // and the gap swallows them from the back. The new lines then fill the gap upwards and so land
    // at first, in order.
    move_gap(first + removed);
    for (int32_t i = 0; i < removed; ++i) {
        text_line& line = m_slots[m_gap_start - 1];
        note_removed_width(line.width);
        m_characters -= static_cast<int64_t>(line.text.size());
        (void)_ui_rtext_free_runs(&line.runs);
        line = text_line{};
        --m_gap_start;
    }
    m_count -= removed;
    for (int32_t i = 0; i < added; ++i) {
        text_line& slot = m_slots[m_gap_start++];
        slot = std::move(lines[i]);
        // The store owns the runs from here on; clearing the caller's pointer keeps the list from
        // having two owners.
        lines[i].runs = nullptr;
        m_characters += static_cast<int64_t>(slot.text.size());
        note_added_width(slot.width);
    }
    m_count += added;
    m_offsets_valid = std::min(m_offsets_valid, first + 1);
    // An emptied store gets one empty line back, because offset_of and line_of use m_count - 1 as
    // a line that exists.
    if (m_count == 0) {
        text_line empty;
        replace(0, 0, &empty, 1);
    }
}

int32_t line_store::offset_of(int32_t index)
{
    // The first m_offsets_valid offsets are right and those behind them are stale until found
    // again. For "ab", "cde" and "f" the offsets are 0, 3 and 7, each separator taking one
    // position.
    index = std::clamp(index, 0, m_count - 1);
    if (m_offsets_capacity < m_count) {
        const int32_t capacity = std::max(m_count, m_offsets_capacity * 2);
        auto* offsets = new (std::nothrow) int32_t[static_cast<size_t>(capacity)];
        if (offsets == nullptr) {
            int32_t position = 0;
            for (int32_t i = 0; i < index; ++i)
                position += length(i) + 1;
            return position;
        }
        std::copy(m_offsets, m_offsets + std::min(m_offsets_valid, m_count), offsets);
        delete[] m_offsets;
        m_offsets = offsets;
        m_offsets_capacity = capacity;
    }
    if (m_offsets_valid == 0) {
        m_offsets[0] = 0;
        m_offsets_valid = 1;
    }
    while (m_offsets_valid <= index) {
        m_offsets[m_offsets_valid] = m_offsets[m_offsets_valid - 1] + length(m_offsets_valid - 1) + 1;
        ++m_offsets_valid;
    }
    return m_offsets[index];
}

int32_t line_store::line_of(int32_t position, int32_t* column)
{
    const int32_t last = m_count - 1;
    // A position at or past the end maps to the end of the last line, so the search below can
    // count on some line reaching the position.
    if (position >= total_length()) {
        *column = length(last);
        return last;
    }
    position = std::max(position, 0);
    // The first line whose end lies at or after the position. Offsets are
    // found only as far as the position needs, so that an edit followed by
    // a look-up near it does not walk the rest of the text.
    int32_t low = 0;
    int32_t high = std::max(m_offsets_valid - 1, 0);
    (void)offset_of(high);
    while (high < last && m_offsets[high] + length(high) < position)
        (void)offset_of(++high);
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (m_offsets[middle] + length(middle) < position)
            low = middle + 1;
        else
            high = middle;
    }
    *column = position - m_offsets[low];
    return low;
}

// ---- Area record and attributes --------------------------------------------------------------

area_record* area_of(db_handle area)
{
    return static_cast<area_record*>(ptr_or_null(area, ATTR_DEPENDENT_DATA));
}

line_store* store_of(db_handle area)
{
    area_record* record = area_of(area);
    return record != nullptr ? &record->lines : nullptr;
}

int32_t int_of(db_handle area, int32_t attribute)
{
    return int_or(area, attribute, 0);
}

void set_int(db_handle area, int32_t attribute, int32_t value)
{
    // An unchanged value is not written again. The fallback of value + 1 makes an absent attribute
    // count as different, so that even a 0 gets stored.
    if (int_or(area, attribute, value + 1) != value)
        (void)_ui_attr_modify_int(area, attribute, value);
}

ui_font content_font(db_handle area)
{
    return _ui_component_style_font(area, PART_CONTENT);
}

int32_t char_width(db_handle area)
{
    return std::max(0, _ui_font_get_char_width(content_font(area)));
}

int32_t line_height(db_handle area)
{
    return int_of(area, ATTR_LIST_ITEM_HEIGHT);
}

bool rich(db_handle area)
{
    return int_of(area, ATTR_RICH_TEXT) != 0;
}

bool password(db_handle area)
{
    return int_of(area, ATTR_PASSWORD) != 0;
}

bool right_to_left(db_handle area)
{
    return int_of(area, ATTR_READING_ORDER) == 1;
}

void fill_format(db_handle area, ui_text_format* format, ui_text_decoration* decoration, ui_rtext_run* runs)
{
    *format = ui_text_format{};
    *decoration = ui_text_decoration{};
    (void)_ui_text_get_symbols(area, format);
    format->caret_index = int_of(area, ATTR_CARET_POS);
    format->style = static_cast<uint32_t>(int_of(area, ATTR_STYLE_ID));
    format->style_part = PART_CONTENT;
    format->part_state = 0;
    decoration->link_marker = static_cast<char16_t>(int_of(area, ATTR_TOKEN_LINK));
    decoration->link_color = int_or(area, ATTR_LINK_COLOR, -1);
    const void* words = nullptr;
    decoration->keyword_count = array_of(area, ATTR_RESERVED_WORDS, &words);
    decoration->keywords = static_cast<const char16_t* const*>(words);
    const void* foregrounds = nullptr;
    const void* backgrounds = nullptr;
    decoration->keyword_foregrounds =
        array_of(area, ATTR_RESERVED_FG_COLORS, &foregrounds) > 0 ? static_cast<const int32_t*>(foregrounds) : nullptr;
    decoration->keyword_backgrounds =
        array_of(area, ATTR_RESERVED_BG_COLORS, &backgrounds) > 0 ? static_cast<const int32_t*>(backgrounds) : nullptr;
    if (const char16_t* delimiters = wide_text_or_null(area, ATTR_RESERVED_DELIMITERS)) {
        for (const char16_t* c = delimiters; *c != 0; ++c)
            if (*c >= 32 && *c <= 126)
                decoration->delimiters[*c] = 1;
    }
    decoration->runs = runs;
    // The format only points at the decoration, so the caller must keep both alive for as long as
    // the format is used.
    format->decoration = decoration;
}

const char16_t* displayed_line(db_handle area, int32_t line)
{
    // The result is borrowed. A plain line's text points into the store and lasts until the store
    // changes; a masked line or one with a drawn separator sits in a static buffer that the next
    // call of the same kind overwrites.
    line_store* store = store_of(area);
    if (store == nullptr)
        return u"";
    line = std::clamp(line, 0, store->count() - 1);
    const text_line& held = store->at(line);
    if (!password(area) && !separator_drawn(held.separator))
        return held.text.c_str();
    if (!password(area)) {
        static std::u16string s_cut;
        s_cut.assign(held.text).push_back(held.separator);
        return s_cut.c_str();
    }
    static std::u16string s_mask;
    const auto mask = static_cast<char16_t>(int_or(area, ATTR_PASSWORD_CHAR, DEFAULT_PASSWORD_CHAR));
    // One mask character stands for each character held, so columns are the same in the displayed
    // and the held line.
    s_mask.assign(static_cast<size_t>(store->length(line)), mask);
    return s_mask.c_str();
}

namespace {

// Measures lines with one format record filled once.
struct line_measurer {
    db_handle area;
    ui_text_format format;
    // The member format points at this member, so a copied measurer would still refer to the
    // decoration of the one it was copied from.
    ui_text_decoration decoration;
    ui_font font;
    int32_t flags;

    explicit line_measurer(db_handle component) : area(component)
    {
        fill_format(area, &format, &decoration, nullptr);
        font = content_font(area);
        flags = right_to_left(area) ? UI_FTEXT_RTL : 0;
    }
    int32_t width(const char16_t* text, ui_rtext_run* runs)
    {
        if (text[0] == 0)
            return 0;
        decoration.runs = runs;
        ui_size size{0, 0};
        if (_ui_ftext_measure_lines(text, &format, flags, 0, nullptr, STORE_TAB_CHARACTERS, font, &size) != 0)
            return 0;
        return size.width;
    }
};

} // namespace

int32_t measure_text(db_handle area, const char16_t* text, ui_rtext_run* runs)
{
    line_measurer measurer(area);
    return measurer.width(text, runs);
}

void measure_lines(db_handle area, int32_t first, int32_t last)
{
    line_store* store = store_of(area);
    if (store == nullptr)
        return;
    // A negative last means up to the end of the text, as build_lines passes it.
    if (last < 0 || last >= store->count())
        last = store->count() - 1;
    first = std::max(first, 0);
    line_measurer measurer(area);
    for (int32_t i = first; i <= last; ++i)
        store->set_width(i, measurer.width(displayed_line(area, i), store->at(i).runs));
}

void build_lines(db_handle area, bool from_rich)
{
    line_store* store = store_of(area);
    if (store == nullptr)
        return;
    const bool with_runs = rich(area) && !password(area);
    const bool markup = from_rich && rich(area);
    const char16_t* value = wide_text_or_null(area, markup ? ATTR_RICH_VALUE : ATTR_VALUE);
    if (value == nullptr)
        value = u"";
    const int32_t form = int_of(area, ATTR_RICH_TEXT);
    std::vector<text_line> lines;
    const char16_t* start = value;
    for (;;) {
        const char16_t* end = start;
        // A break at the very end starts one more line: "a\n" gives "a" and an empty line, and an
        // empty value gives a single empty line.
        while (*end != 0 && *end != u'\n')
            ++end;
        text_line line;
        if (markup) {
            const std::u16string piece(start, end);
            ui_rtext_run first = UI_RTEXT_DEFAULT_RUN;
            first.next = nullptr;
            char16_t* plain = nullptr;
            if (_ui_rtext_from_markup(piece.c_str(), form, &first, nullptr, &plain) == 0 && plain != nullptr) {
                line.text = plain;
                line.runs = copy_runs(&first);
                // The first run is a local variable, so only the runs linked behind it are freed,
                // after copy_runs has copied them all.
                ui_rtext_run* appended = first.next;
                (void)_ui_rtext_free_runs(&appended);
            }
            freemem(plain);
        } else {
            line.text.assign(start, end);
            if (with_runs)
                line.runs = default_runs();
        }
        lines.push_back(std::move(line));
        if (*end == 0)
            break;
        start = end + 1;
    }
    // The new lines must be in the store before they are measured, since measure_lines reads their
    // text and runs from there.
    store->replace(0, store->count(), lines.data(), static_cast<int32_t>(lines.size()));
    store->set_has_runs(with_runs);
    measure_lines(area, 0, -1);
}

bool compute_totals(db_handle area, bool fresh_height)
{
    line_store* store = store_of(area);
    if (store == nullptr)
        return false;
    set_int(area, ATTR_VALUE_LENGTH, store->total_length());
    const int32_t before = line_height(area);
    int32_t height = before;
    if (fresh_height || before == 0) {
        height = std::max(0, _ui_font_get_height(content_font(area)));
        const void* images = nullptr;
        const int32_t count = array_of(area, ATTR_SYMBOL_IMAGES, &images);
        // The tallest symbol image can raise the line height above the font's. Padding is applied
        // to the larger of the two: a font of 16 and an image of 20 pass 20 on.
        for (int32_t i = 0; i < count; ++i) {
            const char* name = static_cast<const char* const*>(images)[i];
            if (name != nullptr)
                height = std::max(height, imgstore::_ui_image_get_height(name));
        }
        height = _ui_touch_padding(height);
        set_int(area, ATTR_LIST_ITEM_HEIGHT, height);
    }
    set_int(area, ATTR_MAX_WIDTH, store->max_width());
    set_int(area, ATTR_MAX_HEIGHT, store->count() * height);
    return height != before;
}

std::u16string text_of_range(db_handle area, int32_t start, int32_t end)
{
    std::u16string text;
    line_store* store = store_of(area);
    if (store == nullptr)
        return text;
    start = std::clamp(start, 0, store->total_length());
    // The end is clamped against the start already clamped, so a reversed range gives an empty
    // text.
    end = std::clamp(end, start, store->total_length());
    int32_t column = 0;
    int32_t line = store->line_of(start, &column);
    int32_t left = end - start;
    while (left > 0 && line < store->count()) {
        const std::u16string& piece = store->at(line).text;
        const int32_t take = std::min<int32_t>(left, static_cast<int32_t>(piece.size()) - column);
        text.append(piece, static_cast<size_t>(column), static_cast<size_t>(std::max(take, 0)));
        left -= std::max(take, 0);
        if (left > 0) {
            text.push_back(store->at(line).separator);
            --left;
        }
        ++line;
        column = 0;
    }
    return text;
}

void rebuild_stale_values(db_handle area)
{
    line_store* store = store_of(area);
    const int32_t stale = int_of(area, ATTR_VALUE_CHANGED);
    if (store == nullptr || stale == 0)
        return;
    // Bit 1 marks Value as stale and bit 2 RichValue, so 3 rebuilds both. Each line's own
    // separator is put back, except the last line's, which nothing follows.
    if ((stale & 1) != 0) {
        std::u16string value;
        for (int32_t i = 0; i < store->count(); ++i) {
            if (i > 0)
                value.push_back(store->at(i - 1).separator);
            value += store->at(i).text;
        }
        (void)_ui_attr_modify_str(area, ATTR_VALUE, value.c_str());
    }
    if ((stale & 2) != 0) {
        std::u16string markup;
        if (rich(area) && store->has_runs()) {
            const int32_t form = int_of(area, ATTR_RICH_TEXT);
            for (int32_t i = 0; i < store->count(); ++i) {
                // Markup lines are joined by a newline whatever separator they hold, as
                // build_lines splits RichValue at newlines only.
                if (i > 0)
                    markup.push_back(u'\n');
                char16_t* piece = nullptr;
                if (_ui_rtext_to_markup(store->at(i).text.c_str(), form, store->at(i).runs, nullptr, &piece) == 0 &&
                    piece != nullptr)
                    markup += piece;
                freemem(piece);
            }
        }
        (void)_ui_attr_modify_str(area, ATTR_RICH_VALUE, markup.c_str());
    }
    set_int(area, ATTR_VALUE_CHANGED, 0);
}

} // namespace textarea
