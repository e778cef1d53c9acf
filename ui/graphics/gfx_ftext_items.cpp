// Draw items: a line split into texts, symbol images, links, keywords and
// picture runs, with fallback fonts per character; the single-character
// symbol table; the source length, plain text and joining of items; the
// caret step that keeps a caret out of tokens, picture runs, surrogate
// pairs and Hebrew marks; and the run, token and narrow-form helpers the
// other formatted-text modules share.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "coretools/services/ct_mbconv.h"
#include "platform/display/plat_font.h"
#include "ui/database/queries/img_queries.h"
#include "ui/graphics/gfx_text.h"
#include "ui/graphics/internal/gfx_ftext_internal.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

// ---- Shared helpers ---------------------------------------------------------------------

int32_t ftext_length(const char16_t* text)
{
    // Null counts as empty, so the text of an item that has none can be measured without a check
    // first.
    int32_t n = 0;
    while (text != nullptr && text[n] != 0)
        ++n;
    return n;
}

// The source needs no terminator, and with length 0 it is not read at all, so it may then be null.
// The caller owns the block and releases it with freemem.
char16_t* ftext_copy(const char16_t* text, int32_t length)
{
    auto* copy = static_cast<char16_t*>(getmem((static_cast<size_t>(length) + 1) * sizeof(char16_t)));
    if (length > 0)
        std::memcpy(copy, text, static_cast<size_t>(length) * sizeof(char16_t));
    copy[length] = 0;
    return copy;
}

// The caller frees the result with freemem. When conversion fails the result is an empty string,
// not null.
char* ftext_narrow(const char16_t* text, int32_t length)
{
    // A single unit below 256 becomes the byte of the same value without going through ct_wstostr,
    // so this path has no failure case.
    if (length == 1 && text[0] < 256) {
        auto* out = static_cast<char*>(getmem(2));
        out[0] = static_cast<char>(text[0]);
        out[1] = 0;
        return out;
    }
    char16_t* wide = ftext_copy(text, length);
    // The buffer allows four bytes for each unit plus the terminator.
    auto* out = static_cast<char*>(getmem(static_cast<size_t>(length) * 4 + 1));
    out[0] = 0;
    if (ct_wstostr(out, wide) == nullptr)
        out[0] = 0;
    freemem(wide);
    return out;
}

// A backslash followed by a tilde stands for one space, so the four units a, \, ~, b give the name
// "a b". A backslash before anything else is kept.
char* ftext_picture_name(const char16_t* text, int32_t length)
{
    std::vector<char16_t> name;
    for (int32_t i = 0; i < length; ++i) {
        if (text[i] == u'\\' && i + 1 < length && text[i + 1] == u'~') {
            name.push_back(u' ');
            ++i;
        } else {
            name.push_back(text[i]);
        }
    }
    return ftext_narrow(name.data(), static_cast<int32_t>(name.size()));
}

// The walk only goes forwards, so positions must be asked for in rising order. With runs of 3 and
// 4 units and a third after them, position 2 stays in the first run and position 3 moves to the
// second. A run that is last, or whose length is not positive, holds all the remaining text.
const ui_rtext_run* ftext_run_walk::at(int32_t position)
{
    while (m_run->length > 0 && m_run->next != nullptr && m_start + m_run->length <= position) {
        m_start += m_run->length;
        m_run = m_run->next;
    }
    return m_run;
}

// The answer belongs to the run that at() found last, so at() has to be called first. INT32_MAX
// stands for an endless run and lets callers clamp with std::min.
int32_t ftext_run_walk::end() const
{
    return m_run->length > 0 && m_run->next != nullptr ? m_start + m_run->length : INT32_MAX;
}

namespace {

ui_rtext_run* new_run(const ui_rtext_run& model)
{
    auto* run = static_cast<ui_rtext_run*>(getmem(sizeof(ui_rtext_run)));
    *run = model;
    // The model's link is cut so that the copy does not lead into the source list; the callers
    // chain the copies themselves.
    run->next = nullptr;
    return run;
}

} // namespace

// Builds a new list whose positions count from the given one. With runs of 3 and 4 units and an
// endless third, position 5 drops the first run, cuts the second to 7 - 5 = 2 units and keeps the
// third. The caller owns the copies.
ui_rtext_run* ftext_runs_from(const ui_rtext_run* runs, int32_t position)
{
    ui_rtext_run* first = nullptr;
    ui_rtext_run** tail = &first;
    int32_t start = 0;
    for (const ui_rtext_run* run = runs; run != nullptr; run = run->next) {
        // This is the same rule as in ftext_run_walk: the last run ignores its own length, and a
        // run without a positive length ends the list even if others follow it.
        const bool endless = run->length <= 0 || run->next == nullptr;
        const int32_t end = endless ? INT32_MAX : start + run->length;
        if (end > position) {
            ui_rtext_run* copy = new_run(*run);
            // An endless run is written with length 0, which the run walks read as "to the end of
            // the text", whatever length the source carried.
            if (!endless)
                copy->length = end - std::max(start, position);
            else
                copy->length = 0;
            *tail = copy;
            tail = &copy->next;
        }
        if (endless)
            break;
        start = end;
    }
    return first;
}

// Unlike ftext_runs_from, this keeps each run with its length unchanged, including those behind an
// endless one.
ui_rtext_run* ftext_runs_copy(const ui_rtext_run* runs)
{
    ui_rtext_run* first = nullptr;
    ui_rtext_run** tail = &first;
    for (const ui_rtext_run* run = runs; run != nullptr; run = run->next) {
        *tail = new_run(*run);
        tail = &(*tail)->next;
    }
    return first;
}

// On return the format inside *local points at the decoration inside the same *local. The
// structure must therefore stay where it is while the format is in use: a plain copy of it would
// still point into the first one.
void ftext_local_init(ftext_local_format* local, const ui_text_format* format, int32_t flags, ui_rtext_run* runs)
{
    if (format != nullptr) {
        local->format = *format;
    } else {
        local->format = ui_text_format{};
        local->format.style_part = -1;
    }
    // With the markup flag the caller's decoration is set aside even if there is one, so its
    // keywords and link marker do not apply. The fresh one has neither, and takes the control
    // characters, the space and DEL as its delimiters.
    if ((flags & UI_FTEXT_MARKUP) != 0 || local->format.decoration == nullptr) {
        local->decoration = ui_text_decoration{};
        local->decoration.link_color = -1;
        for (int c = 0; c <= 32; ++c)
            local->decoration.delimiters[c] = 1;
        local->decoration.delimiters[127] = 1;
    } else {
        local->decoration = *local->format.decoration;
    }
    // The runs given here replace those of the copied decoration in both cases, also when they are
    // null.
    local->decoration.runs = runs;
    local->format.decoration = &local->decoration;
}

// Returns the index of the end character, or -1 if the token is not closed or another start comes
// first. With [ and ] as token characters, "[a[b]" gives -1 from index 0 and 4 from index 2, so
// the inner token can still be found. The end is tested first, so if both characters are equal the
// second one closes the token.
int32_t ftext_token_end(const char16_t* text, int32_t at, int32_t length, char16_t start, char16_t end)
{
    for (int32_t i = at + 1; i < length; ++i) {
        if (text[i] == end)
            return i;
        if (text[i] == start)
            return -1;
    }
    return -1;
}

// Names are compared in narrow form and the first match in the format's order wins. An empty range
// matches nothing.
int32_t ftext_symbol_named(const char16_t* text, int32_t from, int32_t to, const ui_text_format* format)
{
    if (!ftext_has_symbols(format) || to <= from)
        return -1;
    char* name = ftext_narrow(text + from, to - from);
    int32_t found = -1;
    for (int32_t i = 0; i < format->symbol_count && found < 0; ++i) {
        if (format->symbol_names[i] != nullptr && std::strcmp(format->symbol_names[i], name) == 0)
            found = i;
    }
    freemem(name);
    return found;
}

// One marker anywhere between from and to is enough, even as the first or last unit. A marker of 0
// means the format has no links.
bool ftext_is_link(const char16_t* text, int32_t from, int32_t to, const ui_text_format* format)
{
    const char16_t marker = ftext_link_marker(format);
    return marker != 0 && std::find(text + from, text + to, marker) != text + to;
}

// These are the same tests by which make() turns a token into a single item. The caret code relies
// on the two agreeing, since otherwise a caret could stop inside an item or skip over ordinary
// text.
bool ftext_is_unit_token(const char16_t* text, int32_t from, int32_t to, const ui_text_format* format)
{
    return ftext_is_link(text, from, to, format) || ftext_symbol_named(text, from, to, format) >= 0;
}

// ---- Making items ------------------------------------------------------------------------

namespace {

// A decoration that carries none of these three gives no reason to split a line.
bool has_decorations(const ui_text_format* format)
{
    const ui_text_decoration* decoration = format != nullptr ? format->decoration : nullptr;
    return decoration != nullptr &&
           (decoration->link_marker != 0 || decoration->keyword_count > 0 || decoration->runs != nullptr);
}

int32_t fallback_fonts(const ui_font** fonts)
{
    *fonts = nullptr;
    const int32_t count = _ui_font_get_fallbacks(fonts);
    // A count above zero is returned only together with a font list, so callers need to test just
    // the count.
    return count > 0 && *fonts != nullptr ? count : 0;
}

bool is_delimiter(const ui_text_decoration* decoration, char16_t c)
{
    // The format's own table decides for ASCII; above it the white-space test does.
    if (c < 128)
        return decoration->delimiters[c] != 0;
    return btk_iswspace(static_cast<btk_wint>(c)) != 0;
}

// Splits one line from left to right. make() separates tokens from other text, ordinary() takes
// out single-character symbols, keyword_pieces() keywords, and run_pieces() cuts what remains by
// run and font. Each step passes on the text before a find before it adds the item for the find.
// That keeps the items in source order and also the positions asked of the run walk, which cannot
// go back.
struct ItemMaker {
    const char16_t* line;
    int32_t length;
    const ui_text_format* format;
    const ui_text_decoration* decoration; // may be null
    ui_ftext_symbol_char* table = nullptr;
    int32_t table_count = 0;
    const ui_font* fonts = nullptr;
    int32_t font_count = 0;
    ftext_run_walk runs;
    std::vector<ui_ftext_item> items;

    // The decoration has to be declared before the runs: members are initialised in order of
    // declaration, and the runs are taken from it.
    ItemMaker(const char16_t* text, int32_t n, const ui_text_format* f)
        : line(text), length(n), format(f), decoration(f != nullptr ? f->decoration : nullptr),
          runs(decoration != nullptr ? decoration->runs : nullptr)
    {
    }

    void push(const ui_ftext_item& item) { items.push_back(item); }

    // Appends text[from..to) in one font and run, to the last item when it
    // is a text of the same font and run.
    void append_text(int32_t from, int32_t to, ui_font font, const ui_rtext_run* run)
    {
        if (to <= from)
            return;
        const bool capitals = (run->flags & UI_RTEXT_CAPITALS) != 0;
        if (!items.empty()) {
            ui_ftext_item& last = items.back();
            // run_pieces() adds text one code point at a time when there are fallback fonts, and
            // this test puts neighbours back into one item. Runs are compared by address, so two
            // runs with equal formatting still give two items.
            if (last.kind == UI_FTEXT_ITEM_TEXT && last.font == font && last.run == run) {
                const int32_t had = ftext_length(last.text);
                auto* joined = static_cast<char16_t*>(
                    getmem((static_cast<size_t>(had) + (to - from) + 1) * sizeof(char16_t)));
                std::memcpy(joined, last.text, static_cast<size_t>(had) * sizeof(char16_t));
                std::memcpy(joined + had, line + from, static_cast<size_t>(to - from) * sizeof(char16_t));
                joined[had + to - from] = 0;
                // Only the added part needs capitals; the earlier part has the same run and was
                // converted when it was added.
                if (capitals)
                    upper_case(joined + had, to - from);
                freemem(last.text);
                last.text = joined;
                return;
            }
        }
        ui_ftext_item item{};
        item.text = ftext_copy(line + from, to - from);
        if (capitals)
            upper_case(item.text, to - from);
        item.kind = UI_FTEXT_ITEM_TEXT;
        item.font = font;
        item.run = run;
        push(item);
    }

    // One code point to one code point, so that lengths and caret indices
    // stay true.
    static void upper_case(char16_t* text, int32_t n)
    {
        // Surrogate halves are left alone, because a half is no character of its own to convert.
        // Characters written as pairs thus keep their case.
        for (int32_t i = 0; i < n; ++i) {
            if (text[i] < 0xD800 || text[i] > 0xDFFF)
                text[i] = static_cast<char16_t>(btk_towupper(static_cast<btk_wint>(text[i])));
        }
    }

    // Step c: cut at run boundaries; picture runs become images, the rest
    // texts in the base or a fallback font.
    void run_pieces(int32_t from, int32_t to)
    {
        int32_t at = from;
        while (at < to) {
            // The order matters, as runs.end() speaks of the run that runs.at() has just moved to.
            const ui_rtext_run* run = runs.at(at);
            const int32_t end = std::min(to, runs.end());
            if ((run->flags & UI_RTEXT_PICTURE) != 0) {
                ui_ftext_item item{};
                item.picture = ftext_picture_name(line + at, end - at);
                item.kind = UI_FTEXT_ITEM_IMAGE;
                // No symbol belongs to this image. Later code tells the two sorts of image apart
                // by the picture name, which is null for symbols.
                item.index = -1;
                item.font = UI_FONT_NONE;
                item.run = run;
                (void)_ui_image_load(item.picture, 0);
                // The result of loading is ignored, so the item is made even when the picture
                // cannot be loaded.
                push(item);
            } else if (font_count == 0) {
                append_text(at, end, UI_FONT_NONE, run);
            } else {
                int32_t i = at;
                while (i < end) {
                    uint32_t c = line[i];
                    int32_t units = 1;
                    // A full pair is looked up as one code point: D83D DE00 gives 10000 + F400 +
                    // 200 = 1F600 (hexadecimal). A half without its partner before the end of the
                    // piece is looked up by its own value and takes one unit.
                    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < end && line[i + 1] >= 0xDC00 && line[i + 1] <= 0xDFFF) {
                        c = 0x10000 + ((c - 0xD800) << 10) + (line[i + 1] - 0xDC00);
                        units = 2;
                    }
                    append_text(i, i + units, _ui_text_fallback_font_for_char(c, font_count, fonts), run);
                    i += units;
                }
            }
            at = end;
        }
    }

    // Step b: keywords, then the rest to step c.
    void keyword_pieces(int32_t from, int32_t to)
    {
        if (decoration == nullptr || decoration->keyword_count <= 0 || decoration->keywords == nullptr) {
            run_pieces(from, to);
            return;
        }
        // Everything from pending up to the current position has been looked at but not yet handed
        // on. With the keyword "if", the text "a if b" sends 0 to 2 to run_pieces(), adds the
        // keyword, and then sends 4 to 6.
        int32_t pending = from;
        int32_t at = from;
        while (at < to) {
            // Delimiters are not dropped; they stay in the pending text and come out as ordinary
            // pieces.
            if (is_delimiter(decoration, line[at])) {
                ++at;
                continue;
            }
            // Only a whole word between delimiters can be a keyword, so "if" is not found inside
            // "gift".
            int32_t word_end = at;
            while (word_end < to && !is_delimiter(decoration, line[word_end]))
                ++word_end;
            const int32_t keyword = keyword_of(at, word_end);
            if (keyword >= 0) {
                run_pieces(pending, at);
                ui_ftext_item item{};
                item.kind = UI_FTEXT_ITEM_KEYWORD;
                item.index = keyword;
                item.font = UI_FONT_NONE;
                item.run = runs.at(at);
                push(item);
                pending = word_end;
            }
            at = word_end;
        }
        run_pieces(pending, to);
    }

    // The match is exact, including case. If a keyword is listed twice the lower index wins, and
    // null entries are skipped.
    int32_t keyword_of(int32_t from, int32_t to) const
    {
        for (int32_t k = 0; k < decoration->keyword_count; ++k) {
            const char16_t* keyword = decoration->keywords[k];
            if (keyword != nullptr && ftext_length(keyword) == to - from &&
                std::equal(line + from, line + to, keyword))
                return k;
        }
        return -1;
    }

    // Step a: single-character symbols, then the rest to step b.
    void ordinary(int32_t from, int32_t to)
    {
        // There is a table only when the format has no token start character, so a line uses
        // either tokens or single-character symbols.
        if (table == nullptr) {
            keyword_pieces(from, to);
            return;
        }
        int32_t pending = from;
        for (int32_t at = from; at < to; ++at) {
            // The index in the key is a filler, as the comparison looks at the character alone.
            const ui_ftext_symbol_char key{line[at], 0};
            const ui_ftext_symbol_char* found = std::lower_bound(
                table, table + table_count, key,
                [](const ui_ftext_symbol_char& a, const ui_ftext_symbol_char& b) { return a.character < b.character; });
            // lower_bound gives the first entry that is not smaller, which may be a different
            // character or the end of the table.
            if (found == table + table_count || found->character != line[at])
                continue;
            // A symbol also ends a word: the text on each side of it is searched for keywords
            // separately.
            keyword_pieces(pending, at);
            symbol_item(found->index, at);
            pending = at + 1;
        }
        keyword_pieces(pending, to);
    }

    void symbol_item(int32_t index, int32_t at)
    {
        // Text and picture stay null, so the item owns no memory and is known by its index into
        // the format's symbols.
        ui_ftext_item item{};
        item.kind = UI_FTEXT_ITEM_IMAGE;
        item.index = index;
        item.font = UI_FONT_NONE;
        item.run = runs.at(at);
        push(item);
    }

    void make()
    {
        const char16_t start = format->token_start;
        int32_t at = 0;
        while (at < length) {
            if (start != 0 && line[at] == start) {
                const int32_t end = ftext_token_end(line, at, length, start, format->token_end);
                if (end >= 0) {
                    // The link test comes before the symbol lookup, so a symbol name that contains
                    // the marker is treated as a link. The range leaves out both token characters.
                    if (ftext_is_link(line, at + 1, end, format)) {
                        ui_ftext_item item{};
                        item.text = ftext_copy(line + at + 1, end - at - 1);
                        item.kind = UI_FTEXT_ITEM_LINK;
                        item.font = UI_FONT_NONE;
                        // The whole token takes the run at its start character, even if another
                        // run begins inside it.
                        item.run = runs.at(at);
                        push(item);
                    } else if (const int32_t symbol = ftext_symbol_named(line, at + 1, end, format); symbol >= 0) {
                        symbol_item(symbol, at);
                    } else {
                        // A token that is neither link nor symbol stays visible as text, together
                        // with its start and end characters.
                        ordinary(at, end + 1);
                    }
                    at = end + 1;
                    continue;
                }
                // No end, or another start first: up to that start.
                int32_t next = at + 1;
                while (next < length && line[next] != start)
                    ++next;
                // The range holds at least the unmatched start character, so the loop moves on
                // even when two starts are adjacent.
                ordinary(at, next);
                at = next;
                continue;
            }
            int32_t next = at;
            // Without a start character the rest of the line goes to ordinary() in one piece.
            while (next < length && (start == 0 || line[next] != start))
                ++next;
            ordinary(at, next);
            at = next;
        }
    }
};

ui_ftext_item* to_array(const std::vector<ui_ftext_item>& items)
{
    // Room for at least one item is requested, so the size is not zero for an empty list. The copy
    // is shallow: the array takes over the text and picture blocks, which _ui_ftext_free_lines
    // releases.
    auto* array = static_cast<ui_ftext_item*>(getmem(std::max<size_t>(items.size(), 1) * sizeof(ui_ftext_item)));
    std::copy(items.begin(), items.end(), array);
    return array;
}

} // namespace

// On success *items belongs to the caller, to be released with _ui_ftext_free_lines. The items
// point to the format's runs without owning them, so the runs must outlive the items.
int _ui_ftext_make_runs(const char16_t* line, const ui_text_format* format, ui_ftext_item** items, int32_t* count)
{
    // The count is cleared before the other checks, so a caller reads 0 after a failure.
    if (count != nullptr)
        *count = 0;
    if (line == nullptr || items == nullptr || count == nullptr)
        return -1;
    *items = nullptr;
    const int32_t length = ftext_length(line);
    const ui_font* fonts = nullptr;
    const int32_t font_count = fallback_fonts(&fonts);
    // With nothing to split on, the line becomes one text item. An empty line comes here too, so
    // it also yields an item with a run.
    if (length == 0 || format == nullptr || (!has_decorations(format) && !ftext_has_symbols(format) && font_count == 0)) {
        ui_ftext_item item{};
        item.text = ftext_copy(line, length);
        item.kind = UI_FTEXT_ITEM_TEXT;
        item.font = UI_FONT_NONE;
        // The format's own runs are reached here only for an empty line; with text in the line,
        // has_decorations() would have ruled out this branch.
        item.run = format != nullptr && format->decoration != nullptr && format->decoration->runs != nullptr
                       ? format->decoration->runs
                       : &UI_RTEXT_DEFAULT_RUN;
        *items = to_array({item});
        *count = 1;
        return 0;
    }
    ItemMaker maker(line, length, format);
    maker.fonts = fonts;
    maker.font_count = font_count;
    if (format->token_start == 0) {
        maker.table = _ui_ftext_symbol_table(format);
        // The table exists only when each symbol has an entry, so its size equals symbol_count.
        maker.table_count = maker.table != nullptr ? format->symbol_count : 0;
    }
    // Each item covers at least one unit of the line, so there cannot be more items than units.
    maker.items.reserve(static_cast<size_t>(length));
    maker.make();
    // The items hold symbol indices and no pointers into the table, so it can go now.
    freemem(maker.table);
    if (maker.items.empty())
        return -1;
    *items = to_array(maker.items);
    *count = static_cast<int32_t>(maker.items.size());
    return 0;
}

// The count must be the one delivered with the array. The runs the items point to are left alone.
// Clearing *items makes a second call do nothing.
int _ui_ftext_free_lines(ui_ftext_item** items, int32_t count)
{
    if (items == nullptr || *items == nullptr)
        return 0;
    for (int32_t i = 0; i < count; ++i) {
        freemem((*items)[i].text);
        freemem((*items)[i].picture);
    }
    freemem(*items);
    *items = nullptr;
    return 0;
}

// The result is sorted by character, as the binary search in ordinary() needs, and the caller
// frees it. It is null unless every symbol has a name of exactly one UTF-16 unit and no two share
// it.
ui_ftext_symbol_char* _ui_ftext_symbol_table(const ui_text_format* format)
{
    if (format == nullptr || format->token_start != 0 || format->symbol_count <= 0 || format->symbol_names == nullptr)
        return nullptr;
    std::vector<ui_ftext_symbol_char> table;
    for (int32_t i = format->symbol_count - 1; i >= 0; --i) {
        const char* name = format->symbol_names[i];
        // The limit keeps long names out of the 16-unit buffer below.
        if (name == nullptr || std::strlen(name) > 7)
            continue;
        char16_t wide[16] = {};
        // Empty names, surrogate pairs and names of several characters are passed over, which
        // leaves the table short.
        if (ct_strtows(wide, name) == nullptr || wide[0] == 0 || wide[1] != 0)
            continue;
        const ui_ftext_symbol_char entry{wide[0], i};
        auto place = std::lower_bound(table.begin(), table.end(), entry,
                                      [](const ui_ftext_symbol_char& a, const ui_ftext_symbol_char& b) {
                                          return a.character < b.character;
                                      });
        // A second symbol with the same character is not added, and this too makes the count below
        // differ.
        if (place != table.end() && place->character == entry.character)
            continue;
        table.insert(place, entry);
    }
    // All or nothing: the names "a", "b" and "cd" give two entries for three symbols, so no table
    // is returned and none of the three is recognised as a single character.
    if (static_cast<int32_t>(table.size()) != format->symbol_count)
        return nullptr;
    auto* out = static_cast<ui_ftext_symbol_char*>(getmem(table.size() * sizeof(ui_ftext_symbol_char)));
    std::copy(table.begin(), table.end(), out);
    return out;
}

// ---- Item texts ----------------------------------------------------------------------------

namespace {

// A keyword item stores only an index, so it has to be read with the format it was made with. The
// text returned belongs to that format; an index that does not fit gives an empty string.
const char16_t* keyword_text(const ui_ftext_item* item, const ui_text_format* format)
{
    const ui_text_decoration* decoration = format != nullptr ? format->decoration : nullptr;
    if (decoration == nullptr || decoration->keywords == nullptr || item->index < 0 ||
        item->index >= decoration->keyword_count || decoration->keywords[item->index] == nullptr)
        return u"";
    return decoration->keywords[item->index];
}

const char* symbol_name(const ui_ftext_item* item, const ui_text_format* format)
{
    if (!ftext_has_symbols(format) || item->index < 0 || item->index >= format->symbol_count ||
        format->symbol_names[item->index] == nullptr)
        return "";
    return format->symbol_names[item->index];
}

// Single-character symbols are used without a start character, while named ones count theirs, so
// the result ranges from 0 to 2.
int32_t token_characters(const ui_text_format* format)
{
    if (format == nullptr)
        return 0;
    return (format->token_start != 0 ? 1 : 0) + (format->token_end != 0 ? 1 : 0);
}

} // namespace

int32_t _ui_ftext_item_length(const ui_ftext_item* item, const ui_text_format* format)
{
    if (item == nullptr)
        return 0;
    switch (item->kind) {
    case UI_FTEXT_ITEM_IMAGE:
        if (item->picture != nullptr)
            return static_cast<int32_t>(std::strlen(item->picture));
        // The name alone is not the whole token: "ok" with a start and an end character counts 2 +
        // 2 = 4.
        return static_cast<int32_t>(std::strlen(symbol_name(item, format))) + token_characters(format);
    case UI_FTEXT_ITEM_LINK:
        // make() stored the text without its two token characters, so they are added back:
        // "u|home" counts 6 + 2 = 8.
        return ftext_length(item->text) + 2;
    case UI_FTEXT_ITEM_KEYWORD:
        return ftext_length(keyword_text(item, format));
    default:
        return ftext_length(item->text);
    }
}

// The pointer returned leads into the item, the format or a constant. It must not be freed and
// must not be used after its owner is gone.
const char16_t* _ui_ftext_item_text(const ui_ftext_item* item, const ui_text_format* format)
{
    if (item == nullptr)
        return u"";
    switch (item->kind) {
    case UI_FTEXT_ITEM_IMAGE:
        return u"";
    case UI_FTEXT_ITEM_LINK: {
        const char16_t marker = ftext_link_marker(format);
        const char16_t* text = item->text != nullptr ? item->text : u"";
        // The first marker divides the link. With | as marker, "u|home" shows "home" and "u|a|b"
        // shows "a|b". Without a marker the whole text is shown.
        for (const char16_t* c = text; *c != 0; ++c) {
            if (*c == marker)
                return c + 1;
        }
        return text;
    }
    case UI_FTEXT_ITEM_KEYWORD:
        return keyword_text(item, format);
    default:
        return item->text != nullptr ? item->text : u"";
    }
}

// Writes the items back as source text, so links keep their part before the marker. The caller
// frees *text with freemem.
int _ui_ftext_join_items(const ui_ftext_item* items, int32_t count, const ui_text_format* format, char16_t** text)
{
    if (items == nullptr || text == nullptr)
        return -1;
    std::u16string out;
    // Token characters are written only when the format has both of them, so single-character
    // symbols come out bare.
    const bool tokens = format != nullptr && format->token_start != 0 && format->token_end != 0;
    for (int32_t i = 0; i < count; ++i) {
        const ui_ftext_item& item = items[i];
        switch (item.kind) {
        case UI_FTEXT_ITEM_IMAGE: {
            const char* name = item.picture != nullptr ? item.picture : symbol_name(&item, format);
            char16_t* wide = static_cast<char16_t*>(getmem((std::strlen(name) + 1) * sizeof(char16_t)));
            if (ct_strtows(wide, name) == nullptr)
                wide[0] = 0;
            // A picture name comes from a run and not from a token, so it gets no token
            // characters.
            if (tokens && item.picture == nullptr)
                out += format->token_start;
            out += wide;
            if (tokens && item.picture == nullptr)
                out += format->token_end;
            freemem(wide);
            break;
        }
        case UI_FTEXT_ITEM_LINK:
            if (tokens)
                out += format->token_start;
            out += item.text != nullptr ? item.text : u"";
            if (tokens)
                out += format->token_end;
            break;
        case UI_FTEXT_ITEM_KEYWORD:
            out += keyword_text(&item, format);
            break;
        default:
            out += item.text != nullptr ? item.text : u"";
            break;
        }
    }
    *text = ftext_copy(out.data(), static_cast<int32_t>(out.size()));
    return 0;
}

// ---- The caret step --------------------------------------------------------------------------

namespace {

// The caret moved off the inside of a surrogate pair or off a Hebrew mark.
int32_t step_off_pair_or_mark(const char16_t* text, int32_t length, int32_t i, int32_t direction)
{
    // With a pair at indices 0 and 1, a caret at 1 goes to 2 for direction 1 and to 0 otherwise.
    if (i > 0 && i < length && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF && text[i] >= 0xDC00 &&
        text[i] <= 0xDFFF)
        return i + (direction == 1 ? 1 : -1);
    // A mark belongs to the character before it: the caret moves by cluster.
    if (i < length &&
        (_ui_text_is_hebrew_mark(text[i]) != 0 || (plat_text_shaping_class(text[i]) & PLAT_SHAPE_MARK) != 0)) {
        if (direction == 1)
            return i + 1;
        // A mark at the very start has nothing before it, so a caret going back stays at 0.
        if (i > 0)
            return i - 1;
    }
    return i;
}

bool steps_over_tokens(const ui_text_format* format)
{
    // Without a start character a symbol is a single unit, which has no inside to step out of.
    return (ftext_link_marker(format) != 0 || ftext_has_symbols(format)) && format->token_start != 0;
}

// True (and the run's end in *run_end) when the run from run_start is a
// picture run holding position i inside it.
bool inside_picture(const ui_rtext_run* run, int32_t run_start, int32_t length, int32_t i, int32_t* run_end)
{
    const bool endless = run->length <= 0 || run->next == nullptr;
    *run_end = endless ? length : run_start + run->length;
    // Both edges are allowed for a caret: a picture run from 2 to 7 holds 3 to 6 inside it, but
    // not 2 or 7.
    return (run->flags & UI_RTEXT_PICTURE) != 0 && i > run_start && i < *run_end;
}

} // namespace

// Corrects format->caret_index in place after it was moved. Direction 1 pushes the caret forwards,
// any other value backwards. An index outside the text is left as it is, and the result is 0 in
// each case.
int _ui_ftext_caret_step(const char16_t* text, ui_text_format* format, int32_t direction)
{
    if (text == nullptr || format == nullptr)
        return 0;
    const int32_t length = ftext_length(text);
    int32_t& i = format->caret_index;
    if (i < 0 || i > length)
        return 0;
    i = step_off_pair_or_mark(text, length, i, direction);
    if (steps_over_tokens(format)) {
        // With [ and ] as token characters and "ok" as a symbol in "a[ok]b", a caret at 3 finds
        // the end at 4 and the start at 1, so it goes to 5 or to 1. A caret at 1 is before the
        // token and stays, as the search for the start begins one unit to its left.
        int32_t end = i;
        while (end < length && text[end] != format->token_end)
            ++end;
        int32_t open = -1;
        for (int32_t k = std::min(i, length) - 1; k >= 0; --k) {
            // An end character met first means that the token to the left is already closed.
            if (text[k] == format->token_end)
                break;
            if (text[k] == format->token_start) {
                open = k;
                break;
            }
        }
        // Tokens that are not links or known symbols are shown as plain text, so the caret may
        // stand inside them.
        if (end < length && open >= 0 && ftext_is_unit_token(text, open + 1, end, format))
            i = direction == 1 ? end + 1 : open;
    }
    const ui_text_decoration* decoration = format->decoration;
    if (decoration != nullptr && decoration->runs != nullptr) {
        int32_t run_start = 0;
        for (const ui_rtext_run* run = decoration->runs; run != nullptr; run = run->next) {
            int32_t run_end = 0;
            if (inside_picture(run, run_start, length, i, &run_end)) {
                i = direction == 1 ? run_end : run_start;
                break;
            }
            if (run->length <= 0 || run->next == nullptr)
                break;
            run_start = run_end;
        }
    }
    return 0;
}

ftext_forward_stops::ftext_forward_stops(const char16_t* text, int32_t length, const ui_text_format* format)
    : m_text(text), m_length(length), m_format(format), m_tokens(format != nullptr && steps_over_tokens(format)),
      m_run(format != nullptr && format->decoration != nullptr ? format->decoration->runs : nullptr)
{
}

// Gives the stop that _ui_ftext_caret_step finds for direction 1, but keeps its place in the text
// and the runs between calls. A pass over a long text thus does not search again from each
// position. Calls must come with rising positions.
int32_t ftext_forward_stops::after(int32_t i)
{
    if (i < 0 || i > m_length)
        return i;
    i = step_off_pair_or_mark(m_text, m_length, i, 1);
    if (m_tokens) {
        // The first token end at or after i, and the last start or end
        // before it: both only move forwards.
        m_end = std::max(m_end, i);
        while (m_end < m_length && m_text[m_end] != m_format->token_end)
            ++m_end;
        // After the loop m_open is the last start character before i with no end after it, or -1
        // once an end has closed it.
        for (; m_scanned < std::min(i, m_length); ++m_scanned) {
            if (m_text[m_scanned] == m_format->token_end)
                m_open = -1;
            else if (m_text[m_scanned] == m_format->token_start)
                m_open = m_scanned;
        }
        if (m_end < m_length && m_open >= 0) {
            // The test converts and compares symbol names, so its answer is kept and reused for
            // further positions in the same token.
            if (m_checked_open != m_open || m_checked_end != m_end) {
                m_checked_open = m_open;
                m_checked_end = m_end;
                m_unit = ftext_is_unit_token(m_text, m_open + 1, m_end, m_format);
            }
            if (m_unit)
                i = m_end + 1;
        }
    }
    for (; m_run != nullptr; m_run = m_run->next) {
        int32_t run_end = 0;
        if (inside_picture(m_run, m_run_start, m_length, i, &run_end))
            return run_end;
        // The run that holds i stays current for the next call; only runs that end at or before i
        // are left behind.
        if (m_run->length <= 0 || m_run->next == nullptr || run_end > i)
            break;
        m_run_start = run_end;
    }
    return i;
}

// Answers 1 when _ui_ftext_make_runs might give more than one plain text item, or when the markup
// flag is set, without making any items.
int _ui_ftext_needs_formatting(const char16_t* text, const ui_text_format* format, int32_t flags)
{
    if ((flags & UI_FTEXT_MARKUP) != 0 || has_decorations(format))
        return 1;
    // Named symbols matter only if the start character occurs in the text. Without a start
    // character any character could be a symbol, so the text is not searched.
    if (ftext_has_symbols(format) &&
        (format->token_start == 0 || (text != nullptr && std::u16string_view(text).find(format->token_start) !=
                                                                std::u16string_view::npos)))
        return 1;
    // Any fallback font is reason enough, since the text is not checked here for characters that
    // need one.
    const ui_font* fonts = nullptr;
    return fallback_fonts(&fonts) > 0 ? 1 : 0;
}
