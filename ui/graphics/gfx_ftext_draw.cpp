// Drawing formatted text: whole texts of one or more lines aligned against
// their widest line, one line of items, single items in their run's style
// (backgrounds, colours, underlines, squiggles, emulated bold), texts of
// the rich text engine kept inside their rectangle, and one line of tab
// fields at stops with columns bounded, shortened and split at a backspace.
#include <algorithm>
#include <climits>
#include <string>
#include <string_view>
#include <vector>

#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/graphics/gfx_text.h"
#include "ui/graphics/internal/gfx_ftext_internal.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// The foreground of a drawing, put back when it ends.
class ForegroundScope {
public:
    ForegroundScope(ui_gfx* gfx, int32_t color) : m_gfx(gfx)
    {
        // With -1 the current colour stays and m_set remains false, so the destructor has nothing
        // to put back. The same holds when setting the colour fails.
        if (color == -1)
            return;
        m_saved = _ui_gfx_get_native_fg_color(gfx);
        m_set = _ui_gfx_set_fg_color(gfx, color) == 0;
    }
    ~ForegroundScope()
    {
        if (m_set)
            (void)_ui_gfx_set_native_fg_color(m_gfx, m_saved);
    }
    // A copy would restore the saved colour a second time, possibly in the middle of another
    // drawing.
    ForegroundScope(const ForegroundScope&) = delete;
    ForegroundScope& operator=(const ForegroundScope&) = delete;

private:
    ui_gfx* m_gfx;
    int32_t m_saved = 0;
    bool m_set = false;
};

void fill_box(ui_gfx* gfx, int32_t color, const ui_rect& box)
{
    // A colour of -1 means no background, and an empty box needs no brush. If no brush can be
    // made, the box is left unpainted without an error.
    if (color == -1 || box.width <= 0 || box.height <= 0)
        return;
    ui_gfx_brush brush = _ui_gfx_brush_create(gfx, color, 0);
    if (brush == 0)
        return;
    (void)_ui_gfx_fill_rect(gfx, brush, box.x, box.y, box.width, box.height);
    (void)_ui_gfx_brush_delete(&brush);
}

// The y of a block of height in the box (3 top, 4 bottom, else centred).
int32_t aligned_y(int32_t y, int32_t height, const ui_rect* box, int32_t vertical)
{
    if (box == nullptr || vertical == 3)
        return y;
    // y is taken as the box's top; only the height is read from the box. With y 10, height 20 and
    // a box 50 high, bottom gives 40 and centred 25.
    if (vertical == 4)
        return y + box->height - height;
    return y + (box->height - height) / 2;
}

bool intersect(const ui_rect& a, const ui_rect& b, ui_rect* out)
{
    const int32_t left = std::max(a.x, b.x);
    const int32_t top = std::max(a.y, b.y);
    const int32_t right = std::min(a.x + a.width, b.x + b.width);
    const int32_t bottom = std::min(a.y + a.height, b.y + b.height);
    // Rectangles that merely touch do not overlap: one ending at 10 and one starting at 10 give
    // right equal to left. The output is still written, with size 0, for callers that ignore the
    // result.
    if (right <= left || bottom <= top) {
        *out = {left, top, 0, 0};
        return false;
    }
    *out = {left, top, right - left, bottom - top};
    return true;
}

// The plain fast path: a text in one font (or the style part's drawing).
int draw_plain(const char16_t* text, const ui_text_format* format, int32_t flags, ui_font font, ui_rect* rect,
               int32_t horizontal, int32_t vertical, const ui_rect* box, ui_gfx* gfx)
{
    const bool part = ftext_has_part(format);
    // The style part chooses the font, with the given one as its starting point, unless the flags
    // keep the caller's. This has to come before measuring, or the size would belong to another
    // font.
    if (part && (flags & UI_FTEXT_NO_PART_FONT) == 0)
        font = _ui_style_get_font(format->style, format->style_part, font);
    const ui_size size = ftext_measure_plain(text, UI_TEXT_TO_END, flags, font, format);
    // Reports the drawn width back to the caller; it can narrow the rectangle but not widen it.
    rect->width = std::min(rect->width, size.width);
    const int32_t y = aligned_y(rect->y, size.height, box, vertical);
    if (part) {
        // The style drawing has no alignment argument, so the alignment travels in its flags; the
        // plain drawing below takes it directly.
        int32_t style_flags = flags;
        if (horizontal == 1)
            style_flags |= UI_FTEXT_RIGHT;
        else if (horizontal == 2)
            style_flags |= UI_FTEXT_CENTER;
        const ui_rect area{rect->x, y, size.width, size.height};
        return _ui_style_draw_text(gfx, format->style, format->style_part, format->part_state, font, text,
                                   style_flags, &area);
    }
    const ui_point position{rect->x, y};
    return _ui_text_draw(text, flags, font, &position, &size, horizontal, gfx);
}

// A line put into display order: the display text and runs replace the
// line's when it was reordered.
void display_order(ftext_line* line, int32_t flags)
{
    char16_t* display = nullptr;
    ui_rtext_run* runs = nullptr;
    // On any other result the line keeps its text and runs, and nothing was allocated.
    if (_ui_ftext_bidi_reorder(line->text, &line->local.format, flags, &display, &runs) != 1)
        return;
    freemem(line->text);
    line->text = display;
    // No runs come back when the line had none. Otherwise the old list is freed, and the
    // decoration must be pointed at the new one as well, or it would keep the freed list.
    if (runs != nullptr) {
        (void)_ui_rtext_free_runs(&line->runs);
        line->runs = runs;
        line->local.decoration.runs = runs;
    }
}

// Each line of a plain text in display order (new), or null when none
// changed.
char16_t* reorder_lines(const char16_t* text, const ui_text_format* format, int32_t flags)
{
    // Each line is cut out and reordered by itself, because the reorder analyses a text only up to
    // its first newline. No runs are passed on, so this suits only text that needs no formatting.
    std::u16string out;
    bool changed = false;
    for (const char16_t* start = text;;) {
        const char16_t* end = start;
        while (*end != 0 && *end != u'\n')
            ++end;
        char16_t* line = ftext_copy(start, static_cast<int32_t>(end - start));
        char16_t* display = nullptr;
        if (_ui_ftext_bidi_reorder(line, format, flags, &display, nullptr) == 1) {
            out += display;
            changed = true;
            freemem(display);
        } else {
            // Unchanged lines are collected too, so the result is complete as soon as one other
            // line changes.
            out += line;
        }
        freemem(line);
        if (*end == 0)
            break;
        out += u'\n';
        start = end + 1;
    }
    // Null tells the caller to draw the original text and not to mark it as being in display
    // order. A returned text is the caller's to free.
    return changed ? ftext_copy(out.data(), static_cast<int32_t>(out.size())) : nullptr;
}

// Items and their sizes, held as parallel arrays. There is no destructor and copies share the
// pointers, so free() has to be called on just one copy.
struct LineItems {
    ui_ftext_item* items = nullptr;
    ui_size* sizes = nullptr;
    int32_t count = 0;
    ui_size extent{0, 0};

    void make(const char16_t* text, const ui_text_format* format, int32_t flags, ui_font font)
    {
        // On failure the count is 0 and the extent stays empty, so the line takes no room and
        // draws nothing.
        if (_ui_ftext_make_runs(text, format, &items, &count) != 0) {
            count = 0;
            return;
        }
        sizes = _ui_ftext_measure_items(items, count, format, flags, font);
        (void)_ui_ftext_line_extent(items, sizes, count, format, font, &extent);
    }
    void free()
    {
        // The count is reset last, since freeing the items still needs it.
        freemem(sizes);
        sizes = nullptr;
        (void)_ui_ftext_free_lines(&items, count);
        count = 0;
    }
};

} // namespace

// ---- Items -------------------------------------------------------------------------------------

int _ui_ftext_draw_text_item(const char16_t* text, const ui_rtext_run* style, int32_t flags, ui_font font,
                             const ui_point* position, const ui_size* size, ui_gfx* gfx, uint32_t style_handle,
                             int32_t style_part, uint32_t part_state)
{
    if (text == nullptr || style == nullptr || position == nullptr || size == nullptr)
        return -1;
    // Right to left, the position is the item's right edge: x 100 and width 30 give a box from 70.
    const int32_t left = (flags & UI_FTEXT_RTL) != 0 ? position->x - size->width : position->x;
    const ui_rect box{left, position->y, size->width, size->height};
    const ui_font drawn = _ui_ftext_run_font(font, style);
    // The background goes first, so that the text is painted over it.
    fill_box(gfx, style->background, box);
    // Lives until the function returns, so the second pass for bold uses the same colour and the
    // old one comes back afterwards.
    const ForegroundScope foreground(gfx, style->foreground);
    const bool spell = (style->flags & UI_RTEXT_SPELLCHECK) != 0;
    // A misspelt run gets its squiggle instead of a straight underline, not both.
    if ((style->flags & UI_RTEXT_UNDERLINE) != 0 && !spell)
        flags |= UI_FTEXT_UNDERLINE;
    if ((style->flags & UI_RTEXT_STRIKE) != 0)
        flags |= UI_FTEXT_STRIKE;
    int32_t y = position->y;
    // Puts the smaller font at the bottom of the box: a box at y 10, 20 high, with a font 12 high,
    // starts the text at 18.
    if ((style->flags & UI_RTEXT_SUBSCRIPT) != 0)
        y = box.y + box.height - _ui_font_get_height(drawn);
    const auto draw_at = [&](int32_t x) {
        if (style_part == -1) {
            const ui_point at{x, y};
            return _ui_text_draw(text, flags, drawn, &at, size, 0, gfx);
        }
        // The style drawing wants a rectangle where the plain one wants a point. Subtracting the
        // distance from position to left edge turns a right edge into the left one and changes
        // nothing left to right.
        const ui_rect area{x - (position->x - left), y, size->width, size->height};
        return _ui_style_draw_text(gfx, style_handle, style_part, part_state, drawn, text,
                                   style->foreground != -1 ? flags | UI_FTEXT_RUN_COLOR : flags, &area);
    };
    int result = draw_at(position->x);
    // If the run asks for bold but its font has no bold style, the text is drawn again one pixel
    // to the right, which thickens the strokes.
    if ((style->flags & UI_RTEXT_BOLD) != 0 && (_ui_font_get_style(drawn) & UI_FONT_BOLD) == 0)
        result = draw_at(position->x + 1);
    if (spell) {
        // One pixel high and just below the box, so the squiggle does not cross the text.
        const ui_rect edge{box.x, box.y + box.height, box.width, 1};
        (void)_ui_gfx_draw_squiggle(gfx, &edge, UI_FTEXT_SQUIGGLE_COLOR);
    }
    return result;
}

int _ui_ftext_draw_image_item(const char* image, const ui_rtext_run* style, int32_t flags,
                              const ui_point* position, const ui_size* size, ui_gfx* gfx, uint32_t style_handle,
                              int32_t style_part, uint32_t part_state)
{
    if (image == nullptr || style == nullptr || position == nullptr || size == nullptr)
        return -1;
    const int32_t left = (flags & UI_FTEXT_RTL) != 0 ? position->x - size->width : position->x;
    const ui_rect box{left, position->y, size->width, size->height};
    fill_box(gfx, style->background, box);
    const ForegroundScope foreground(gfx, style->foreground);
    // With a style part, the part's state and drawing rules apply; without one, the image goes
    // through the plain image record below.
    if (style_part != -1)
        return _ui_style_draw_image(gfx, style_handle, style_part, part_state, image,
                                    style->foreground != -1 ? UI_FTEXT_RUN_COLOR : 0, &box);
    ui_image_draw_rec record{};
    record.ref = {DB_HANDLE_ERROR, image};
    record.x = box.x;
    record.y = box.y;
    record.width = box.width;
    record.height = box.height;
    record.hot_x = -1;
    record.hot_y = -1;
    record.context = gfx;
    return _ui_img_draw(&record, 0);
}

int _ui_ftext_draw_item(const ui_ftext_item* item, const ui_text_format* format, int32_t flags, ui_font font,
                        const ui_point* position, const ui_size* size, const ui_rect* box, ui_gfx* gfx)
{
    if (item == nullptr || position == nullptr || size == nullptr)
        return -1;
    // An item with no width or height is refused, which the line drawing ignores.
    if (size->width < 1 || size->height < 1)
        return -1;
    if (box != nullptr) {
        const int32_t left = (flags & UI_FTEXT_RTL) != 0 ? position->x - size->width : position->x;
        // Skips items wholly outside the box; it does not clip. With a box from 0 to 100, an item
        // at 100 is dropped, while one at 95 with width 20 is drawn in full.
        if (left >= box->x + box->width || left + size->width <= box->x || position->y >= box->y + box->height ||
            position->y + size->height <= box->y)
            return -1;
    }
    // A copy, because the colours and flags below are changed for this drawing alone and the
    // item's run must stay as it is. An item without a run gets the default one.
    ui_rtext_run style = item->run != nullptr ? *item->run : UI_RTEXT_DEFAULT_RUN;
    style.next = nullptr;
    // The item carries another font for its characters; it is given the style of the current font,
    // and the flag tells the drawing about the switch.
    if (item->font != UI_FONT_NONE) {
        font = _ui_font_with_style_of(font, item->font);
        flags |= UI_FTEXT_FALLBACK;
    }
    const uint32_t style_handle = format != nullptr ? format->style : 0;
    const int32_t style_part = format != nullptr ? format->style_part : -1;
    const uint32_t part_state = format != nullptr ? format->part_state : 0;
    const ui_text_decoration* decoration = format != nullptr ? format->decoration : nullptr;
    // A link keeps the run's colour unless the decoration names one, but is underlined in either
    // case.
    if (item->kind == UI_FTEXT_ITEM_LINK) {
        if (decoration != nullptr && decoration->link_color != -1)
            style.foreground = decoration->link_color;
        style.flags |= UI_RTEXT_UNDERLINE;
    } else if (item->kind == UI_FTEXT_ITEM_KEYWORD && decoration != nullptr && item->index >= 0 &&
               item->index < decoration->keyword_count) {
        // An entry of -1 leaves that colour as the run has it; the index was checked against the
        // keyword count above, so the arrays are read in range.
        if (decoration->keyword_foregrounds != nullptr && decoration->keyword_foregrounds[item->index] != -1)
            style.foreground = decoration->keyword_foregrounds[item->index];
        if (decoration->keyword_backgrounds != nullptr && decoration->keyword_backgrounds[item->index] != -1)
            style.background = decoration->keyword_backgrounds[item->index];
    }
    // Comes after links and keywords so that it overrides their colours too. The underline of a
    // link stays.
    if (format != nullptr && format->color_suppression < 0) {
        style.foreground = -1;
        style.background = -1;
    }
    if (item->kind == UI_FTEXT_ITEM_IMAGE) {
        const char* image = ftext_item_image(item, format);
        return _ui_ftext_draw_image_item(image, &style, flags, position, size, gfx, style_handle, style_part,
                                         part_state);
    }
    return _ui_ftext_draw_text_item(_ui_ftext_item_text(item, format), &style, flags, font, position, size, gfx,
                                    style_handle, style_part, part_state);
}

int _ui_ftext_draw_line(const ui_ftext_item* items, const ui_size* sizes, int32_t count,
                        const ui_text_format* format, int32_t flags, ui_font font, const ui_point* position,
                        int32_t vertical, const ui_rect* box, ui_gfx* gfx)
{
    if (items == nullptr || sizes == nullptr || position == nullptr)
        return -1;
    int32_t line_height = 0;
    for (int32_t i = 0; i < count; ++i)
        line_height = std::max(line_height, sizes[i].height);
    // The items are aligned within the taller of the tallest item and the box, so a box lower than
    // the text does not squeeze it.
    const int32_t height = std::max(line_height, box != nullptr ? box->height : 0);
    const bool rtl = (flags & UI_FTEXT_RTL) != 0;
    int32_t x = position->x;
    for (int32_t i = 0; i < count; ++i) {
        int32_t y = position->y + (height - sizes[i].height) / 2;
        if (vertical == 3)
            y = position->y;
        else if (vertical == 4)
            y = position->y + height - sizes[i].height;
        const ui_point at{x, y};
        (void)_ui_ftext_draw_item(&items[i], format, flags, font, &at, &sizes[i], box, gfx);
        // Moves on even when the item was skipped or failed, so the later ones keep their places.
        // Right to left, x is a right edge and moves leftward.
        x += rtl ? -sizes[i].width : sizes[i].width;
    }
    return 0;
}

// ---- Texts -------------------------------------------------------------------------------------

int _ui_ftext_engine_draw(const char16_t* text, const ui_text_format* format, int32_t flags, ui_font font,
                          ui_rect* rect, const ui_rect* box, ui_gfx* gfx)
{
    (void)box;
    if (text == nullptr || rect == nullptr)
        return -1;
    // Laid out for the rectangle's width and owned by this function, which frees it at the end on
    // both drawing paths.
    void* document = _ui_ftext_engine_document(text, format, flags, font, rect->width);
    if (document == nullptr)
        return -1;
    ui_rect extent{0, 0, 0, 0};
    _ui_gfx_html_get_extent(document, &extent);
    int result = -1;
    // A side of 0 or less has no limit and therefore counts as fitting.
    const bool fits_width = rect->width <= 0 || rect->width >= extent.width;
    const bool fits_height = rect->height <= 0 || rect->height >= extent.height;
    if (fits_width && fits_height) {
        // A size of 0 or less leaves that side open: the document takes
        // what it needs there, and that is what it is drawn into and where
        // its links are found.
        const ui_rect into{rect->x, rect->y, rect->width > 0 ? rect->width : extent.width,
                           rect->height > 0 ? rect->height : extent.height};
        // The document is laid out from its own origin: it is drawn from the
        // rectangle's corner, as the copy below is.
        const ui_point origin{rect->x, rect->y};
        result = _ui_gfx_html_draw(gfx, document, &into, &origin, -1, -1);
    } else {
        // Drawn off screen and copied back, so that it cannot spill out.
        const int32_t width = std::min(rect->width, extent.width);
        const int32_t height = std::min(rect->height, extent.height);
        ui_gfx buffer{};
        // The pixels already on the target are copied in first, so whatever the document leaves
        // unpainted looks the same after the copy back. If no buffer can be opened, nothing is
        // drawn and the result stays -1.
        if (width > 0 && height > 0 && _ui_gfx_open_offscreen(gfx, width, height, &buffer) == 0) {
            (void)_ui_gfx_copy_area(&buffer, 0, 0, width, height, gfx, rect->x, rect->y, UI_GFX_ROP_COPY);
            (void)_ui_gfx_set_native_fg_color(&buffer, _ui_gfx_get_native_fg_color(gfx));
            (void)_ui_gfx_set_native_bg_color(&buffer, _ui_gfx_get_native_bg_color(gfx));
            // The buffer takes the rectangle's coordinates while the
            // document is drawn into it, so that its links are recorded
            // where they show rather than at the buffer's corner.
            (void)_ui_gfx_set_origin(&buffer, rect->x, rect->y);
            const ui_rect inside{rect->x, rect->y, width, height};
            const ui_point origin{rect->x, rect->y};
            // The origin goes back to 0 right after this drawing, because the copy to the target
            // reads from the buffer's own corner.
            result = _ui_gfx_html_draw(&buffer, document, &inside, &origin, -1, -1);
            (void)_ui_gfx_set_origin(&buffer, 0, 0);
            (void)_ui_gfx_copy_area(gfx, rect->x, rect->y, width, height, &buffer, 0, 0, UI_GFX_ROP_COPY);
            (void)_ui_gfx_close_memory(&buffer);
        }
    }
    // The caller gets the document's full size, even when only part of it was shown.
    rect->width = extent.width;
    rect->height = extent.height;
    _ui_gfx_html_document_free(&document, 0);
    return result;
}

// Tries the cheap ways first: text without markup is put into display order, and if it then needs
// no formatting it is drawn in one go. Engine text goes to the engine, and the rest is cut into
// lines, measured as a whole and then drawn. The result is that of the last line drawn, or -1 if
// there was none.
int _ui_ftext_draw(const char16_t* text, const ui_text_format* format, int32_t flags, ui_font font, ui_rect* rect,
                   int32_t horizontal, int32_t vertical, const ui_rect* box, ui_gfx* gfx)
{
    if (text == nullptr || rect == nullptr)
        return -1;
    flags &= ~UI_FTEXT_ELLIPSIS;
    const bool markup = (flags & UI_FTEXT_MARKUP) != 0;
    if (!markup && (flags & UI_FTEXT_VISUAL) == 0) {
        // Into display order first, with the runs; a text of several lines
        // line by line, as markup is.
        const bool one_line = std::u16string_view(text).find(u'\n') == std::u16string_view::npos;
        char16_t* display = nullptr;
        ui_rtext_run* runs = nullptr;
        // The reordered text is drawn by calling this function again. The display-order flag set
        // for that call keeps it from being reordered a second time and ends the recursion.
        if (one_line && _ui_ftext_bidi_reorder(text, format, flags, &display, &runs) == 1) {
            ftext_local_format local;
            // The new runs match the reordered characters, so they need a format of their own.
            // Without runs the caller's format still fits.
            if (runs != nullptr)
                ftext_local_init(&local, format, flags, runs);
            const int result = _ui_ftext_draw(display, runs != nullptr ? &local.format : format,
                                              flags | UI_FTEXT_VISUAL, font, rect, horizontal, vertical, box, gfx);
            freemem(display);
            (void)_ui_rtext_free_runs(&runs);
            return result;
        }
        if (!one_line && _ui_ftext_needs_formatting(text, format, flags) == 0) {
            display = reorder_lines(text, format, flags);
            // The flag is set only if some line was really reordered; otherwise the original text
            // goes on as it came.
            const int result = draw_plain(display != nullptr ? display : text, format,
                                          display != nullptr ? flags | UI_FTEXT_VISUAL : flags, font, rect,
                                          horizontal, vertical, box, gfx);
            freemem(display);
            return result;
        }
    }
    if (!markup && _ui_ftext_needs_formatting(text, format, flags) == 0)
        return draw_plain(text, format, flags, font, rect, horizontal, vertical, box, gfx);
    // The engine receives the text whole and does its own line layout, so this has to be decided
    // before the text is cut into lines.
    if (ftext_is_engine_text(text, flags))
        return _ui_ftext_engine_draw(text, format, flags, ftext_part_font(format, flags, font), rect, box, gfx);
    font = ftext_part_font(format, flags, font);
    std::vector<ftext_line> lines;
    std::vector<LineItems> items;
    ftext_line_walk walk;
    ftext_line_walk_init(&walk, text, format, flags);
    int32_t width = 0;
    for (;;) {
        ftext_line line;
        if (!ftext_line_walk_next(&walk, &line))
            break;
        // The markup flag is dropped from here on: the walk has already turned the markup into
        // text and runs, which must not be parsed again.
        display_order(&line, flags & ~UI_FTEXT_MARKUP);
        LineItems line_items;
        line_items.make(line.text, &line.local.format, flags & ~UI_FTEXT_MARKUP, font);
        // All lines must be measured before the first is drawn, since right and centred lines are
        // placed against the widest one.
        width = std::max(width, line_items.extent.width);
        // The vectors take copies that share the pointers; these copies are the ones freed in the
        // drawing loop, not the locals.
        lines.push_back(line);
        items.push_back(line_items);
    }
    // The local formats point into their lines: fix them after the moves.
    for (ftext_line& line : lines)
        line.local.format.decoration = &line.local.decoration;
    rect->width = std::min(rect->width, width);
    int result = -1;
    int32_t y = rect->y;
    for (size_t i = 0; i < lines.size(); ++i) {
        LineItems& line = items[i];
        int32_t x = rect->x;
        // With a widest line of 100, a line of 60 moves by 40 to the right or by 20 when centred.
        if (horizontal == 1)
            x += width - line.extent.width;
        else if (horizontal == 2)
            x += (width - line.extent.width) / 2;
        // Right to left, the line drawing expects the right edge, so the line's own width is added
        // to its left edge.
        if ((flags & UI_FTEXT_RTL) != 0)
            x += line.extent.width;
        ui_rect line_box{};
        const ui_rect* clip = nullptr;
        // An empty line or text still gets at least one pixel each way before the intersection.
        // The result is not needed, because the rectangle is written either way.
        if (box != nullptr) {
            (void)intersect({rect->x, y, std::max(width, 1), std::max(line.extent.height, 1)}, *box, &line_box);
            clip = &line_box;
        }
        if (line.count > 0) {
            const ui_point at{x, y};
            result = _ui_ftext_draw_line(line.items, line.sizes, line.count, &lines[i].local.format,
                                         (flags & ~UI_FTEXT_MARKUP) | UI_FTEXT_VISUAL, font, &at, vertical, clip,
                                         gfx);
        }
        // Empty lines are not drawn but still take their height, so blank lines show as gaps.
        y += line.extent.height;
        line.free();
        ftext_line_free(&lines[i]);
    }
    return result;
}

int _ui_ftext_draw_in_rect(const char16_t* text, const ui_text_format* format, int32_t flags, ui_font font,
                           ui_rect* rect, int32_t horizontal, int32_t vertical, ui_gfx* gfx)
{
    return _ui_ftext_draw(text, format, flags, font, rect, horizontal, vertical, nullptr, gfx);
}

// ---- Tab fields -----------------------------------------------------------------------------------

namespace {

struct Field {
    LineItems items;
    ftext_local_format local;
    // The field's own list, cut from the line's runs at the field's start and freed with the
    // field.
    ui_rtext_run* runs = nullptr;
    char16_t* text = nullptr; // engine fields
    int32_t x = 0;
    // The measured width at first; a bounded field later gets the width it may use in its column.
    int32_t width = 0;
    int32_t height = 0;
};

// The offset of field i (i > 0) from the first, before the direction.
int32_t field_offset(int32_t i, int32_t tab_count, const int32_t* stops, int32_t tab, int32_t* running)
{
    // Past the last stop the columns go on at the tab distance: stops {50, 120} with tab 40 put
    // fields 1, 2 and 3 at 50, 120 and 160.
    if (tab_count > 0)
        return i <= tab_count ? stops[i - 1] : stops[tab_count - 1] + (i - tab_count) * tab;
    // A negative tab moves to the next multiple beyond the text so far: running 53 with tab -40
    // gives 53 - 13 + 40 = 80. From exactly 80 it goes on to 120, so neighbouring fields do not
    // touch.
    if (tab < 0) {
        *running = *running - *running % tab - tab;
        return *running;
    }
    // With tab 0 each field starts where the one before it ends; a positive tab gives fixed
    // columns, whatever the widths.
    return tab == 0 ? *running : i * tab;
}

// Draws a field's items from x; the items from split on drawn so that they
// end at end_x.
void draw_field(Field& field, const ui_text_format* format, int32_t flags, ui_font font, int32_t y,
                int32_t line_height, int32_t next_x, bool bounded, ui_gfx* gfx, int* result)
{
    const ui_rect line_box{field.x, y, std::max(field.width, 0), line_height};
    const ui_rect* box = &line_box;
    // A backspace in a text item: the rest ends at the next column.
    if (bounded) {
        // Only a field with a next column has an edge for the rest to end at. The first backspace
        // found decides; the loop returns after drawing both halves.
        for (int32_t i = 0; i < field.items.count; ++i) {
            ui_ftext_item& item = field.items.items[i];
            if (item.kind != UI_FTEXT_ITEM_TEXT || item.text == nullptr)
                continue;
            const char16_t* backspace = item.text;
            while (*backspace != 0 && *backspace != u'\b')
                ++backspace;
            if (*backspace == 0)
                continue;
            const int32_t head = static_cast<int32_t>(backspace - item.text);
            // The item with the backspace is in both halves, each time with its own copy of the
            // text: "ab", backspace, "cd" gives "ab" on the left and "cd" on the right. The
            // field's own items stay untouched and are freed later as usual.
            std::vector<ui_ftext_item> left(field.items.items, field.items.items + i + 1);
            left.back().text = ftext_copy(item.text, head);
            std::vector<ui_ftext_item> right(field.items.items + i, field.items.items + field.items.count);
            right.front().text = ftext_copy(backspace + 1, ftext_length(backspace + 1));
            // Both halves are measured anew, because the stored sizes still count the uncut item.
            ui_size* left_sizes = _ui_ftext_measure_items(left.data(), static_cast<int32_t>(left.size()), format,
                                                         flags, font);
            ui_size* right_sizes = _ui_ftext_measure_items(right.data(), static_cast<int32_t>(right.size()), format,
                                                          flags, font);
            int32_t right_width = 0;
            for (size_t k = 0; k < right.size(); ++k)
                right_width += right_sizes[k].width;
            const ui_point left_at{field.x, y};
            *result = _ui_ftext_draw_line(left.data(), left_sizes, static_cast<int32_t>(left.size()), format, flags,
                                          font, &left_at, 0, box, gfx);
            const bool rtl = (flags & UI_FTEXT_RTL) != 0;
            // Placed by its end: with the next column at 200 and a width of 30, the right half
            // starts at 170.
            const ui_point right_at{rtl ? next_x + right_width : next_x - right_width, y};
            const ui_rect right_box{std::min(right_at.x, next_x), y, right_width, line_height};
            *result = _ui_ftext_draw_line(right.data(), right_sizes, static_cast<int32_t>(right.size()), format,
                                          flags, font, &right_at, 0, &right_box, gfx);
            // Just the two cut texts were made here; the other texts in these vectors belong to
            // the field's items.
            freemem(left.back().text);
            freemem(right.front().text);
            freemem(left_sizes);
            freemem(right_sizes);
            return;
        }
    }
    const ui_point at{field.x, y};
    *result = _ui_ftext_draw_line(field.items.items, field.items.sizes, field.items.count, format, flags, font, &at,
                                  0, box, gfx);
    if (bounded && field.items.count > 0) {
        const ui_rtext_run* run = field.items.items[field.items.count - 1].run;
        if (run != nullptr && run->background != -1 && field.width > field.items.extent.width)
            fill_box(gfx, run->background,
                     {field.x + field.items.extent.width, y, field.width - field.items.extent.width, field.items.extent.height});
    }
}

} // namespace

// Draws one line as tab fields. It first reads and measures all fields, then works out where each
// column starts, and last shortens and draws field by field, because a field's limit is the start
// of the next. Plain text without a style part takes the simpler tabbed drawing instead.
int _ui_ftext_draw_lines(const char16_t* text, const ui_text_format* format, int32_t flags, int32_t tab_count,
                         const int32_t* tab_stops, int32_t tab_width, ui_font font, ui_rect* rect,
                         int32_t horizontal, int32_t vertical, const ui_rect* box, ui_gfx* gfx)
{
    if (text == nullptr || rect == nullptr)
        return -1;
    // A count without stops would lead to reads through null; later code tests the count alone.
    if (tab_stops == nullptr)
        tab_count = 0;
    flags &= ~UI_FTEXT_ELLIPSIS;
    const bool markup = (flags & UI_FTEXT_MARKUP) != 0;
    char16_t* display = nullptr;
    ui_rtext_run* display_runs = nullptr;
    // Declared out here because format points into it for the rest of the function once the text
    // is reordered.
    ftext_local_format reordered;
    if (!markup && _ui_ftext_bidi_reorder(text, format, flags, &display, &display_runs) == 1) {
        ftext_local_init(&reordered, format, flags, display_runs);
        text = display;
        format = &reordered.format;
        flags |= UI_FTEXT_VISUAL;
    }
    // Every return after the reorder goes through here. Its argument, the drawing itself, is
    // evaluated before the body frees the display text, so the text is still there while it is
    // drawn.
    const auto finish = [&](int result) {
        freemem(display);
        (void)_ui_rtext_free_runs(&display_runs);
        return result;
    };
    if (!markup && _ui_ftext_needs_formatting(text, format, flags) == 0 && !ftext_has_part(format)) {
        // Measured only to learn the height for the vertical alignment.
        ui_size size{0, 0};
        (void)_ui_text_measure_tabbed(text, flags, tab_count, tab_stops, tab_width, font, &size);
        const ui_point at{rect->x, aligned_y(rect->y, size.height, box, vertical)};
        return finish(_ui_text_draw_tabbed(text, flags, tab_count, tab_stops, tab_width, font, &at, horizontal, gfx));
    }
    const int32_t direction = (flags & UI_FTEXT_RTL) != 0 ? -1 : 1;
    int32_t gap = 0;
    int32_t tab = tab_width;
    // For columns the tab width is the space kept free before the next column, not a distance
    // between stops.
    if ((flags & UI_FTEXT_COLUMNS) != 0) {
        gap = tab_width;
        tab = 0;
    } else if (tab_width < 0) {
        // A negative width counts average characters of the font: -8 with characters 7 wide
        // becomes -56. It stays negative, which selects the rounding to the next multiple.
        tab = -(-tab_width * _ui_font_get_char_width(font));
    }
    const bool engine = ftext_is_engine_text(text, flags);
    // Tab fields exist for a single line only; a text with newlines is drawn whole, without
    // columns. Engine text is exempt.
    if (!engine && std::u16string_view(text).find(u'\n') != std::u16string_view::npos)
        return finish(_ui_ftext_draw(text, format, flags, font, rect, horizontal, vertical, box, gfx));
    font = ftext_part_font(format, flags, font);
    ftext_line line;
    if (engine) {
        line.text = ftext_copy(text, ftext_length(text));
        ftext_local_init(&line.local, format, 0, nullptr);
    } else {
        (void)ftext_read_whole(text, format, flags, &line);
        // Text without markup was already put into display order at the top; with markup that can
        // happen only now, when the tokens have been read.
        if (markup)
            display_order(&line, flags & ~UI_FTEXT_MARKUP);
    }
    const int32_t item_flags = (flags & ~UI_FTEXT_MARKUP) | UI_FTEXT_VISUAL;
    std::vector<Field> fields;
    int32_t line_height = box != nullptr ? box->height : 0;
    int32_t offset = 0;
    // Cuts at each tab. Two tabs in a row, or an empty text, give an empty field that still counts
    // as a column.
    for (const char16_t* start = line.text;;) {
        const char16_t* end = start;
        while (*end != 0 && *end != u'\t')
            ++end;
        const int32_t length = static_cast<int32_t>(end - start);
        Field field;
        char16_t* piece = ftext_copy(start, length);
        if (engine) {
            field.text = piece;
            ui_size size{0, 0};
            (void)_ui_ftext_engine_measure(piece, format, (flags & ~UI_FTEXT_MARKUP) | UI_FTEXT_TAGS, font, &size);
            field.width = size.width;
            field.height = size.height;
        } else {
            // The runs are counted from the line's start, so each field gets a list that begins at
            // its own first character.
            field.runs = line.runs != nullptr ? ftext_runs_from(line.runs, offset) : nullptr;
            ftext_local_init(&field.local, &line.local.format, 0, field.runs);
            fields.reserve(fields.size() + 1);
            field.items.make(piece, &field.local.format, item_flags, font);
            field.width = field.items.extent.width;
            field.height = field.items.extent.height;
            freemem(piece);
        }
        line_height = std::max(line_height, field.height);
        fields.push_back(field);
        // One more for the tab itself: in "ab", tab, "cd" the second field starts at 3.
        offset += length + 1;
        if (*end == 0)
            break;
        start = end + 1;
    }
    // Waits until all fields are in the vector, since adding one can move the others and leave
    // their formats pointing at the old place.
    for (Field& field : fields)
        field.local.format.decoration = &field.local.decoration;
    const int32_t count = static_cast<int32_t>(fields.size());
    // If there is a stop beyond the last field, that field is bounded too. Two fields with two
    // stops need three positions; with one stop the last field stays open.
    const int32_t positions = tab_count >= count ? count + 1 : count;
    std::vector<int32_t> xs(static_cast<size_t>(positions));
    int32_t running = 0;
    for (int32_t i = 0; i < positions; ++i) {
        if (i == 0) {
            xs[0] = rect->x;
        } else {
            // The width of the field before is added first, so that tab distances of 0 or less
            // start from where its text ends. These are the full widths, taken before any
            // shortening.
            running += fields[static_cast<size_t>(i - 1)].width;
            const int32_t offset_i = field_offset(i, tab_count, tab_stops, tab, &running);
            if (tab_count <= 0 && tab < 0)
                running = offset_i;
            xs[static_cast<size_t>(i)] = rect->x + direction * offset_i;
        }
    }
    int result = -1;
    for (int32_t i = 0; i < count; ++i) {
        Field& field = fields[static_cast<size_t>(i)];
        field.x = xs[static_cast<size_t>(i)];
        const bool bounded = i + 1 < positions;
        if (bounded) {
            const int32_t allotted = std::max(xs[static_cast<size_t>(i + 1)] - gap - field.x, 0);
            // Engine fields have no items to shorten; they are just given the column's width.
            if (!engine && field.width > allotted) {
                (void)_ui_ftext_truncate_items(&field.items.items, &field.items.sizes, &field.items.count,
                                               &field.local.format, item_flags, font, allotted);
                (void)_ui_ftext_line_extent(field.items.items, field.items.sizes, field.items.count,
                                            &field.local.format, font, &field.items.extent);
                // The items were replaced and measured again; the minimum covers the case where
                // even the shortened line is wider than its column.
                field.width = std::min(field.items.extent.width, allotted);
            } else {
                field.width = allotted;
            }
        }
        // A bounded field with no room is left out, but still freed below. An open last field goes
        // on even when it is empty.
        if (field.width <= 0 && bounded)
            continue;
        if (engine) {
            // Width 0 tells the engine drawing that an unbounded field has no limit; the height is
            // left open in the same way.
            ui_rect area{field.x, rect->y, bounded ? field.width : 0, 0};
            const int32_t y = vertical == 2   ? rect->y + (line_height - field.height) / 2
                              : vertical == 4 ? rect->y + line_height - field.height
                                              : rect->y;
            area.y = y;
            result = _ui_ftext_engine_draw(field.text, format, (flags & ~UI_FTEXT_MARKUP) | UI_FTEXT_TAGS | UI_FTEXT_ELLIPSIS,
                                           font, &area, box, gfx);
        } else {
            // Without a next column 0 is passed, which is not read, as the split at a backspace
            // happens only in bounded fields.
            draw_field(field, &field.local.format, item_flags, font, rect->y, line_height,
                       bounded ? xs[static_cast<size_t>(i + 1)] : 0, bounded, gfx, &result);
        }
    }
    // Runs over all fields, also those skipped above. The line goes after them, and the display
    // text last of all.
    for (Field& field : fields) {
        field.items.free();
        (void)_ui_rtext_free_runs(&field.runs);
        freemem(field.text);
    }
    ftext_line_free(&line);
    return finish(result);
}
