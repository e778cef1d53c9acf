// Measuring formatted text: run fonts, items, lines, whole texts and lines
// of tab fields; shortening a line of items; the plain text; the rich text
// engine bridge; and the line walk that reads markup line by line carrying
// the style from one line into the next.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/graphics/gfx_text.h"
#include "ui/graphics/internal/gfx_ftext_internal.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

// ---- Shared helpers -------------------------------------------------------------------------

ui_font ftext_part_font(const ui_text_format* format, int32_t flags, ui_font font)
{
    // Without a style part, or when the caller sets UI_FTEXT_NO_PART_FONT, the given font passes
    // through unchanged. Otherwise that font goes along as an argument to the style lookup.
    if (!ftext_has_part(format) || (flags & UI_FTEXT_NO_PART_FONT) != 0)
        return font;
    return _ui_style_get_font(format->style, format->style_part, font);
}

bool ftext_is_engine_text(const char16_t* text, int32_t flags)
{
    // The check takes the address of a pointer, so it gets a local copy and the caller's text
    // pointer cannot move.
    const char16_t* probe = text;
    return (flags & UI_FTEXT_TAGS) != 0 && text != nullptr && _ui_gfx_html_is_html_text(&probe) != 0;
}

// Measures one stretch of unformatted text, through the style part when the format has one and
// with the bare font otherwise.
ui_size ftext_measure_plain(const char16_t* text, int32_t length, int32_t flags, ui_font font,
                            const ui_text_format* format)
{
    ui_size size{0, 0};
    const int result = ftext_has_part(format)
                           ? _ui_style_measure_text(format->style, format->style_part, font, text, length, flags, &size)
                           : _ui_text_measure(text, length, flags, font, &size);
    // A failed call may have left something in size, so failure is turned into 0 x 0 instead of
    // being reported.
    return result == 0 ? size : ui_size{0, 0};
}

// The walk keeps the text and format pointers without copying, so both must outlive it. It starts
// in the default style at offset 0.
void ftext_line_walk_init(ftext_line_walk* walk, const char16_t* text, const ui_text_format* format, int32_t flags)
{
    walk->next = text;
    walk->format = format;
    walk->flags = flags;
    walk->offset = 0;
    walk->carry = UI_RTEXT_DEFAULT_RUN;
}

namespace {

// Reads markup into a plain text and a new run list starting in style.
void read_markup(const char16_t* markup, const ui_text_format* format, int32_t flags, const ui_rtext_run& style,
                 char16_t** plain, ui_rtext_run** runs, ui_rtext_run* carry)
{
    // The head run is allocated because the list is handed to the caller, which releases it with
    // _ui_rtext_free_runs.
    auto* first = static_cast<ui_rtext_run*>(getmem(sizeof(ui_rtext_run)));
    *first = style;
    // The style may be copied from a run of another list, so its link and length are cleared and
    // only its look is kept.
    first->next = nullptr;
    first->length = 0;
    ui_rtext_run* last = nullptr;
    // A parse that fails or yields no text gives an empty string, so callers can scan the text
    // without a null check.
    if (_ui_rtext_parse(markup, format, flags, first, &last, plain) != 0 || *plain == nullptr) {
        *plain = ftext_copy(u"", 0);
    }
    // The line walk passes the same object as style and carry. That works because style was
    // already copied into the first run before carry is overwritten here.
    if (carry != nullptr) {
        *carry = last != nullptr ? *last : *first;
        // The copied run still points into this line's list, which is freed before the next line
        // is read, so the link is dropped.
        carry->next = nullptr;
        carry->length = 0;
    }
    *runs = first;
}

} // namespace

// Yields one line per call, and the caller must release each with ftext_line_free. An empty text
// gives one empty line, and a text ending in a newline gives an empty last line.
bool ftext_line_walk_next(ftext_line_walk* walk, ftext_line* line)
{
    if (walk->next == nullptr)
        return false;
    const char16_t* start = walk->next;
    const char16_t* end = start;
    while (*end != 0 && *end != u'\n')
        ++end;
    const int32_t length = static_cast<int32_t>(end - start);
    // A null next marks the end. For "a\nb" the first call leaves next at "b", the second sets it
    // to null and the third returns false.
    walk->next = *end == u'\n' ? end + 1 : nullptr;
    line->text = nullptr;
    line->runs = nullptr;
    if ((walk->flags & UI_FTEXT_MARKUP) != 0) {
        // The parser takes no length, so the line is cut out into its own terminated string first.
        char16_t* markup = ftext_copy(start, length);
        read_markup(markup, walk->format, walk->flags, walk->carry, &line->text, &line->runs, &walk->carry);
        freemem(markup);
    } else {
        line->text = ftext_copy(start, length);
        const ui_text_decoration* decoration = walk->format != nullptr ? walk->format->decoration : nullptr;
        // The decoration's runs cover the whole text, so the line gets its own list starting at
        // the line's offset.
        if (decoration != nullptr && decoration->runs != nullptr)
            line->runs = ftext_runs_from(decoration->runs, walk->offset);
        // The extra 1 counts the newline: in "ab\ncd" the second line starts at offset 3. Markup
        // lines need no offset, since their style travels in carry.
        walk->offset += length + 1;
    }
    // Must follow both branches, because the local format is set up from the runs they have just
    // stored.
    ftext_local_init(&line->local, walk->format, walk->flags, line->runs);
    return true;
}

// Releases what ftext_line_walk_next or ftext_read_whole allocated. Clearing the pointer keeps a
// stale text from being used or freed again.
void ftext_line_free(ftext_line* line)
{
    freemem(line->text);
    line->text = nullptr;
    (void)_ui_rtext_free_runs(&line->runs);
}

// Reads the text as a single line with its newlines left in. It returns false only for a null
// text, with both pointers already null.
bool ftext_read_whole(const char16_t* text, const ui_text_format* format, int32_t flags, ftext_line* out)
{
    out->text = nullptr;
    out->runs = nullptr;
    if (text == nullptr)
        return false;
    if ((flags & UI_FTEXT_MARKUP) != 0) {
        // No line follows, so no carry is asked for.
        read_markup(text, format, flags, UI_RTEXT_DEFAULT_RUN, &out->text, &out->runs, nullptr);
    } else {
        out->text = ftext_copy(text, ftext_length(text));
        const ui_text_decoration* decoration = format != nullptr ? format->decoration : nullptr;
        // The list is copied, not borrowed, so that ftext_line_free can release it without
        // touching the format's own runs.
        if (decoration != nullptr && decoration->runs != nullptr)
            out->runs = ftext_runs_copy(decoration->runs);
    }
    ftext_local_init(&out->local, format, flags, out->runs);
    return true;
}

// The result is a new string in every case, so the caller always frees it. If the conversion to
// markup fails, the text is returned as it stands, without its styling.
char16_t* ftext_write_back(const char16_t* text, const ui_rtext_run* runs, const ui_text_format* format,
                           int32_t flags)
{
    if ((flags & UI_FTEXT_MARKUP) == 0)
        return ftext_copy(text, ftext_length(text));
    char16_t* markup = nullptr;
    if (_ui_rtext_to_markup_ex(text, format, (flags & UI_FTEXT_CONTROL_WORDS) != 0 ? UI_RTEXT_FLAG_CONTROL_WORDS : 0,
                               runs, nullptr, &markup) != 0 ||
        markup == nullptr)
        return ftext_copy(text, ftext_length(text));
    return markup;
}

// ---- Items -------------------------------------------------------------------------------------

ui_font _ui_ftext_run_font(ui_font font, const ui_rtext_run* run)
{
    if (run == nullptr)
        return font;
    // Only these four flags change the font itself. A run with none of them gets the same font
    // back, with no derived one made.
    const uint32_t kinds = UI_RTEXT_BOLD | UI_RTEXT_ITALIC | UI_RTEXT_SUPERSCRIPT | UI_RTEXT_SUBSCRIPT;
    if ((run->flags & kinds) == 0)
        return font;
    const char* family = nullptr;
    int32_t style = 0;
    double size = 0;
    if (_ui_font_get_info(font, &family, &style, &size) != 0)
        return font;
    if ((run->flags & UI_RTEXT_BOLD) != 0)
        style |= UI_FONT_BOLD;
    if ((run->flags & UI_RTEXT_ITALIC) != 0)
        style |= UI_FONT_ITALIC;
    // A run with both flags set is still shrunk only once: size 10 becomes 7.
    if ((run->flags & (UI_RTEXT_SUPERSCRIPT | UI_RTEXT_SUBSCRIPT)) != 0)
        size *= 0.7;
    const ui_font derived = _ui_font_derive(font, nullptr, style, size);
    // If no font can be derived, the run is shown in the unmodified font.
    return derived != UI_FONT_NONE ? derived : font;
}

namespace {

const char* item_image_name(const ui_ftext_item* item, const ui_text_format* format)
{
    // The item's own picture wins. Only without one is its index looked up among the format's
    // symbols, after a range check.
    if (item->picture != nullptr)
        return item->picture;
    if (ftext_has_symbols(format) && item->index >= 0 && item->index < format->symbol_count)
        return format->symbol_images[item->index];
    return nullptr;
}

} // namespace

ui_font ftext_item_font(const ui_ftext_item* item, ui_font font)
{
    // The item's font is merged in first and the run's flags are applied to the result, so bold or
    // superscript builds on the item's font.
    const ui_font base = item->font != UI_FONT_NONE ? _ui_font_with_style_of(font, item->font) : font;
    return _ui_ftext_run_font(base, item->run);
}

const char* ftext_item_image(const ui_ftext_item* item, const ui_text_format* format)
{
    return item_image_name(item, format);
}

int _ui_ftext_measure_item(const ui_ftext_item* item, const ui_text_format* format, int32_t flags, ui_font font,
                           ui_size* out)
{
    // Null arguments are the only error. An image that has no name or whose size cannot be found
    // counts as 0 x 0 and still returns 0.
    if (item == nullptr || out == nullptr)
        return -1;
    *out = {0, 0};
    if (item->kind == UI_FTEXT_ITEM_IMAGE) {
        const char* name = item_image_name(item, format);
        if (name == nullptr)
            return 0;
        // The style part is asked first, and the general image lookup below is used only if it
        // does not know the name.
        if (ftext_has_part(format) &&
            _ui_style_get_image_size(format->style, format->style_part, name, 0, out) == 0)
            return 0;
        ui_image_draw_rec record{};
        record.ref = {DB_HANDLE_ERROR, name};
        record.hot_x = -1;
        record.hot_y = -1;
        if (_ui_img_ref_get_size(&record) == 0 && record.width >= 0 && record.height >= 0)
            *out = {record.width, record.height};
        return 0;
    }
    const char16_t* text = _ui_ftext_item_text(item, format);
    const ui_font item_font = ftext_item_font(item, font);
    *out = ftext_measure_plain(text, UI_TEXT_TO_END, flags, item_font, format);
    // Raised and lowered text keeps the width of its small font but takes the height of the
    // full-size one, so that such a run does not make its line lower.
    const ui_rtext_run* run = item->run;
    if (run != nullptr && (run->flags & (UI_RTEXT_SUPERSCRIPT | UI_RTEXT_SUBSCRIPT)) != 0) {
        ui_rtext_run normal = *run;
        // Both flags are cleared in a copy of the run. Otherwise _ui_ftext_run_font would shrink
        // the reference font too, while bold and italic must stay.
        normal.flags &= ~(UI_RTEXT_SUPERSCRIPT | UI_RTEXT_SUBSCRIPT);
        const ui_font base = item->font != UI_FONT_NONE ? _ui_font_with_style_of(font, item->font) : font;
        const ui_size full = ftext_measure_plain(text[0] != 0 ? u"M" : u"", UI_TEXT_TO_END, flags,
                                                 _ui_ftext_run_font(base, &normal), format);
        out->height = full.height;
    }
    return 0;
}

ui_size* _ui_ftext_measure_items(const ui_ftext_item* items, int32_t count, const ui_text_format* format,
                                 int32_t flags, ui_font font)
{
    // Room for at least one entry is allocated even for an empty line, so callers always have an
    // array to release with freemem.
    auto* sizes = static_cast<ui_size*>(getmem(static_cast<size_t>(std::max(count, 1)) * sizeof(ui_size)));
    // Every item but the last is measured as continued, which tells the text measuring that more
    // follows on the line.
    for (int32_t i = 0; i < count; ++i)
        (void)_ui_ftext_measure_item(&items[i], format, i + 1 < count ? flags | UI_FTEXT_CONTINUED : flags, font,
                                     &sizes[i]);
    return sizes;
}

// Adds up the widths and takes the largest height. The sizes must match the items one for one.
int _ui_ftext_line_extent(const ui_ftext_item* items, const ui_size* sizes, int32_t count,
                          const ui_text_format* format, ui_font font, ui_size* out)
{
    if (out == nullptr)
        return -1;
    *out = {0, 0};
    bool text = false;
    for (int32_t i = 0; i < count; ++i) {
        out->width += sizes[i].width;
        out->height = std::max(out->height, sizes[i].height);
        text = text || items[i].kind != UI_FTEXT_ITEM_IMAGE;
    }
    // A line that is empty or holds only images is at least as high as an "M" in the first
    // decoration run, or in the default run without one. Its width is not changed.
    if (!text) {
        const ui_text_decoration* decoration = format != nullptr ? format->decoration : nullptr;
        ui_ftext_item m{};
        m.text = const_cast<char16_t*>(u"M");
        m.kind = UI_FTEXT_ITEM_TEXT;
        m.font = UI_FONT_NONE;
        m.run = decoration != nullptr && decoration->runs != nullptr ? decoration->runs : &UI_RTEXT_DEFAULT_RUN;
        ui_size size{};
        (void)_ui_ftext_measure_item(&m, format, 0, font, &size);
        out->height = std::max(out->height, size.height);
    }
    return 0;
}

// Splits one line into items, measures them and combines the sizes. If the split fails, the line
// counts as 0 x 0.
ui_size ftext_measure_line(const char16_t* line, const ui_text_format* format, int32_t flags, ui_font font)
{
    ui_ftext_item* items = nullptr;
    int32_t count = 0;
    ui_size extent{0, 0};
    if (_ui_ftext_make_runs(line, format, &items, &count) != 0)
        return extent;
    ui_size* sizes = _ui_ftext_measure_items(items, count, format, flags, font);
    (void)_ui_ftext_line_extent(items, sizes, count, format, font, &extent);
    freemem(sizes);
    (void)_ui_ftext_free_lines(&items, count);
    return extent;
}

// ---- Texts -------------------------------------------------------------------------------------

int _ui_ftext_measure(const char16_t* text, const ui_text_format* format, int32_t flags, ui_font font, ui_size* out)
{
    if (text == nullptr || out == nullptr)
        return -1;
    *out = {0, 0};
    if ((flags & UI_FTEXT_MARKUP) == 0) {
        if (format == nullptr)
            return _ui_text_measure(text, UI_TEXT_TO_END, flags, font, out) == 0 ? 0 : -1;
        // Text without anything to format skips the item machinery and is measured in a single
        // call.
        if (_ui_ftext_needs_formatting(text, format, flags) == 0) {
            *out = ftext_measure_plain(text, UI_TEXT_TO_END, flags, ftext_part_font(format, flags, font), format);
            return 0;
        }
    }
    if (ftext_is_engine_text(text, flags)) {
        // The engine reads this width as the layout width, and 0 asks it for its widest layout.
        out->width = 0;
        return _ui_ftext_engine_measure(text, format, flags, font, out);
    }
    // The part's font is resolved once here, since the line measuring below takes the font as
    // given.
    font = ftext_part_font(format, flags, font);
    ftext_line_walk walk;
    ftext_line_walk_init(&walk, text, format, flags);
    ftext_line line;
    while (ftext_line_walk_next(&walk, &line)) {
        // The walk has already turned markup into plain text and runs, so the flag is removed
        // before measuring.
        const ui_size extent = ftext_measure_line(line.text, &line.local.format, flags & ~UI_FTEXT_MARKUP, font);
        out->width = std::max(out->width, extent.width);
        out->height += extent.height;
        ftext_line_free(&line);
    }
    return 0;
}

// Gives the width of a line from its field widths. Tabs are handled in three ways: a negative tab
// rounds up to multiples, a fixed tab places columns, and a stop list places fields one by one.
int32_t ftext_fields_width(const int32_t* widths, int32_t fields, bool ends_in_tab, int32_t tab_count,
                           const int32_t* stops, int32_t tab)
{
    if (fields <= 0)
        return 0;
    const int32_t last = widths[fields - 1];
    if (tab_count <= 0 && tab < 0) {
        int32_t running = 0;
        for (int32_t i = 0; i < fields; ++i) {
            // The remainder keeps the sign of running, so this moves to the next multiple of the
            // tab size, always past the current position. With tab -10 and widths 25 and 7: 25
            // goes to 30, then 37, and a closing tab makes it 40.
            if (i > 0)
                running = running - running % tab - tab;
            running += widths[i];
        }
        if (ends_in_tab)
            running = running - running % tab - tab;
        return running;
    }
    if (fields == 1)
        return last;
    // Columns start at fixed places, so only the last field's width counts: three fields, tab 50
    // and last width 20 give 120.
    if (tab_count <= 0)
        return (fields - 1) * tab + last;
    if (fields <= tab_count + 1) {
        int32_t width = stops[fields - 2] + last;
        // When a stop follows the last field, the width is held to it. With stops 40 and 100, two
        // fields and a last width of 80, 120 becomes 100.
        if (fields <= tab_count)
            width = std::min(width, stops[fields - 1]);
        return width;
    }
    // Fields beyond the last stop advance by the fixed tab. With stops 40 and 100, tab 30, four
    // fields and a last width of 10, the result is 100 + 30 + 10 = 140.
    return stops[tab_count - 1] + (fields - tab_count - 1) * tab + last;
}

int _ui_ftext_measure_lines(const char16_t* text, const ui_text_format* format, int32_t flags, int32_t tab_count,
                            const int32_t* tab_stops, int32_t tab_width, ui_font font, ui_size* out)
{
    if (text == nullptr || out == nullptr)
        return -1;
    *out = {0, 0};
    font = ftext_part_font(format, flags, font);
    if ((flags & UI_FTEXT_MARKUP) == 0 && _ui_ftext_needs_formatting(text, format, flags) == 0)
        return _ui_text_measure_tabbed(text, flags, tab_count, tab_stops, tab_width, font, out) == 0 ? 0 : -1;
    // With no array the count must be 0 too, or ftext_fields_width would index a null pointer.
    if (tab_stops == nullptr)
        tab_count = 0;
    int32_t tab = 0;
    // A negative tab width counts characters: -8 with 7 pixel characters becomes -56. The sign is
    // kept because ftext_fields_width uses it to choose rounding to multiples. Column mode leaves
    // the tab at 0.
    if ((flags & UI_FTEXT_COLUMNS) == 0)
        tab = tab_width < 0 ? -(-tab_width * _ui_font_get_char_width(font)) : tab_width;
    const bool engine = ftext_is_engine_text(text, flags);
    ftext_line_walk walk;
    ftext_line_walk_init(&walk, text, format, engine ? flags & ~UI_FTEXT_MARKUP : flags);
    ftext_line line;
    // In engine mode the walk only serves as a flag that lets the loop run once. Its lines are
    // never read, so line.local stays unset and must not be used there.
    while (engine ? walk.next != nullptr : ftext_line_walk_next(&walk, &line)) {
        if (engine) {
            // One line: the engine owns its newlines.
            line.text = ftext_copy(text, ftext_length(text));
            line.runs = nullptr;
            walk.next = nullptr;
        }
        std::basic_string<int32_t> widths;
        int32_t height = 0;
        const char16_t* field = line.text;
        int32_t offset = 0;
        bool ends_in_tab = false;
        for (;;) {
            const char16_t* tab_at = field;
            while (*tab_at != 0 && *tab_at != u'\t')
                ++tab_at;
            const int32_t length = static_cast<int32_t>(tab_at - field);
            char16_t* piece = ftext_copy(field, length);
            ui_size size{0, 0};
            if (engine) {
                (void)_ui_ftext_engine_measure(piece, format, flags & ~UI_FTEXT_MARKUP, font, &size);
            } else {
                // The field starts in the style in force at its offset.
                ui_rtext_run* piece_runs = line.runs != nullptr ? ftext_runs_from(line.runs, offset) : nullptr;
                ftext_local_format local;
                // The piece's offsets start at 0, so it gets a local format built on its own
                // shifted runs, on top of the line's.
                ftext_local_init(&local, &line.local.format, 0, piece_runs);
                size = ftext_measure_line(piece, &local.format, 0, font);
                (void)_ui_rtext_free_runs(&piece_runs);
            }
            freemem(piece);
            widths.push_back(size.width);
            height = std::max(height, size.height);
            // The tab itself takes one position in the run offsets.
            offset += length + 1;
            if (*tab_at == 0)
                break;
            field = tab_at + 1;
            // A closing tab adds no empty field but sets the flag: "a\tb\t" gives two widths and
            // ends_in_tab.
            if (*field == 0) {
                ends_in_tab = true;
                break;
            }
        }
        out->width = std::max(out->width, ftext_fields_width(widths.data(), static_cast<int32_t>(widths.size()),
                                                             ends_in_tab, tab_count, tab_stops, tab));
        out->height += height;
        ftext_line_free(&line);
    }
    return 0;
}

// Shortens a line in place to fit the width. Texts and pictures of dropped items are freed, and
// count is lowered, but neither array is reallocated. A line that fits is left alone.
int _ui_ftext_truncate_items(ui_ftext_item** items, ui_size** sizes, int32_t* count, const ui_text_format* format,
                             int32_t flags, ui_font font, int32_t width)
{
    if (items == nullptr || *items == nullptr || sizes == nullptr || *sizes == nullptr || count == nullptr)
        return -1;
    ui_size extent{};
    (void)_ui_ftext_line_extent(*items, *sizes, *count, format, font, &extent);
    if (extent.width <= width)
        return 0;
    int32_t used = extent.width;
    int32_t cut = *count;
    // Items are dropped from the end until the rest fits. With widths 50, 40 and 30 and a limit of
    // 100, cut stops at 2 with 90 used, leaving 10 for the third item.
    while (cut > 0 && used > width) {
        --cut;
        used -= (*sizes)[cut].width;
    }
    // Everything after the cut goes.
    for (int32_t i = cut + 1; i < *count; ++i) {
        freemem((*items)[i].text);
        freemem((*items)[i].picture);
    }
    ui_ftext_item& item = (*items)[cut];
    const int32_t left = width - used;
    // An image cannot be shortened, so it is replaced by a text item with dots that keeps the run
    // and with it the style.
    if (item.kind != UI_FTEXT_ITEM_TEXT) {
        freemem(item.text);
        freemem(item.picture);
        item = ui_ftext_item{ftext_copy(u"...", 3), nullptr, 0, UI_FTEXT_ITEM_TEXT, UI_FONT_NONE, item.run};
    }
    // The shortened text is a separate string made from the old one, so the old text can be freed
    // only afterwards.
    char16_t* shortened = _ui_text_truncate(item.text, flags | UI_FTEXT_CONTINUED, ftext_item_font(&item, font),
                                            std::max(left, 0));
    freemem(item.text);
    item.text = shortened != nullptr ? shortened : ftext_copy(u"", 0);
    (*sizes)[cut] = {std::max(left, 0), (*sizes)[cut].height};
    *count = cut + 1;
    // The cut item is recorded with all the room left, even if its text came out narrower. Only
    // when nothing at all remains of the line is the width set to 0.
    if (cut == 0 && item.text[0] == 0)
        (*sizes)[0].width = 0;
    return 0;
}

// On success the caller owns the new string in out. Symbols are replaced by their item texts, and
// markup is removed.
int _ui_ftext_to_plain(const char16_t* text, const ui_text_format* format, int32_t flags, char16_t** out)
{
    if (out == nullptr)
        return -1;
    *out = nullptr;
    if (text == nullptr)
        return -1;
    if (ftext_is_engine_text(text, flags)) {
        char16_t* plain = nullptr;
        const int result = _ui_gfx_html_text_runs(text, &plain, nullptr, nullptr, nullptr);
        // The growable array may hold its terminator: the copy ends at the first one.
        const int32_t count = plain != nullptr ? xar_count(&plain) : 0;
        int32_t length = 0;
        // The count bounds the scan, so it also ends properly if the array has no terminator.
        while (length < count && plain[length] != 0)
            ++length;
        *out = ftext_copy(plain, length);
        if (plain != nullptr)
            xar_free(&plain);
        return result;
    }
    const bool markup = (flags & UI_FTEXT_MARKUP) != 0;
    // A token_start of 0 means there is no single character to search for, so symbols are then
    // assumed to be in use.
    const bool symbols_in_use = ftext_has_symbols(format) &&
                                (format->token_start == 0 ||
                                 std::u16string_view(text).find(format->token_start) != std::u16string_view::npos);
    const ui_text_decoration* decoration = format != nullptr ? format->decoration : nullptr;
    const bool decorated = decoration != nullptr && (decoration->link_marker != 0 || decoration->keyword_count > 0 ||
                                                     decoration->runs != nullptr);
    // Nothing would change the text here, so a plain copy saves building items.
    if (!markup && (format == nullptr || (!decorated && !symbols_in_use))) {
        *out = ftext_copy(text, ftext_length(text));
        return 0;
    }
    char16_t* read = nullptr;
    if (markup) {
        if (_ui_rtext_parse(text, format, flags, nullptr, nullptr, &read) != 0 || read == nullptr)
            read = ftext_copy(u"", 0);
    } else {
        read = ftext_copy(text, ftext_length(text));
    }
    // Ownership of the read text passes to the caller here, so it is not freed on this path.
    if (!ftext_has_symbols(format)) {
        *out = read;
        return 0;
    }
    ftext_local_format local;
    ftext_local_init(&local, format, flags, markup ? nullptr : (decoration != nullptr ? decoration->runs : nullptr));
    ui_ftext_item* items = nullptr;
    int32_t count = 0;
    std::u16string plain;
    // The items' texts are joined in order. If the split fails, the result is an empty string and
    // the call still succeeds.
    if (_ui_ftext_make_runs(read, &local.format, &items, &count) == 0) {
        for (int32_t i = 0; i < count; ++i)
            plain += _ui_ftext_item_text(&items[i], &local.format);
        (void)_ui_ftext_free_lines(&items, count);
    }
    freemem(read);
    *out = ftext_copy(plain.data(), static_cast<int32_t>(plain.size()));
    return 0;
}

// ---- The rich text engine -------------------------------------------------------------------------

void* _ui_ftext_engine_document(const char16_t* text, const ui_text_format* format, int32_t flags, ui_font font,
                                int32_t width)
{
    ui_html_params params{};
    params.zoom = 100;
    // Without a format the engine gets style 0, part -1 and state 0.
    params.style_id = format != nullptr ? static_cast<int32_t>(format->style) : 0;
    params.style_part = format != nullptr ? format->style_part : -1;
    params.style_state = format != nullptr ? static_cast<int32_t>(format->part_state) : 0;
    for (int32_t& margin : params.margins)
        margin = -1;
    params.text_color = -1;
    params.background_color = -1;
    params.link_color = -1;
    params.base_font = font;
    params.size_index = 7;
    params.encoding = 2;
    // The low 16 bits are not passed on as they are: they are cleared, and only underline, strike
    // and ellipsis are set again at the engine's own positions. The upper bits go through
    // unchanged.
    int32_t mapped = flags & ~0xFFFF;
    if ((flags & UI_FTEXT_UNDERLINE) != 0)
        mapped |= 0x8000;
    if ((flags & UI_FTEXT_STRIKE) != 0)
        mapped |= 0x4000;
    if ((flags & UI_FTEXT_ELLIPSIS) != 0)
        mapped |= 0x2000;
    params.run_flags = mapped;
    params.image_alignment = 2;
    void* document = _ui_gfx_html_parse(text, &params);
    if (document != nullptr)
        _ui_gfx_html_layout(document, width <= 0 ? 0xFFFF : width);
    return document;
}

// The size works both ways: its width on entry is the layout width, and on return it holds the
// measured extent.
int _ui_ftext_engine_measure(const char16_t* text, const ui_text_format* format, int32_t flags, ui_font font,
                             ui_size* size)
{
    if (text == nullptr || size == nullptr)
        return -1;
    // The width must be read before size is cleared in the next step. If no document is made, size
    // stays 0 x 0 and the call fails.
    void* document = _ui_ftext_engine_document(text, format, flags, font, size->width);
    *size = {0, 0};
    if (document == nullptr)
        return -1;
    ui_rect extent{0, 0, 0, 0};
    _ui_gfx_html_get_extent(document, &extent);
    *size = {extent.width, extent.height};
    _ui_gfx_html_document_free(&document, 0);
    return 0;
}
