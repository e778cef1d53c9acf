// This module implements the rich-text document: recognising rich text,
// preparing the style state, building boxes from the markup tree under the
// rules of which box may hold which, text boxes, breaks, the link fields,
// the font of a style, and freeing.
#include <cstring>
#include <strings.h>

#include "coretools/services/ct_textorigin.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_font.h"
#include "ui/graphics/gfx_text.h"
#include "ui/kernel/krn_screen.h"
#include "ui/richtext/internal/rt_engine.h"
#include "ui/richtext/rt_markup.h"
#include "zarevud/baselib/btk_utf.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/memmgr_managed.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Children grow by the array's own size (the runtime's proportional growth
// code): a list may hold many thousands of items.
constexpr int32_t CHILD_GROWTH = 128;
constexpr int32_t ENCODING_NARROW = 0;
constexpr int32_t ENCODING_WIDE = 2;

// Point sizes of the size indexes 0 to 14 at a 12-point base.
const int32_t s_size_table[15] = {2, 3, 4, 5, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26};

// The serial of the next box: restarts at -1 with each document.
int32_t s_next_serial = -1;

// Null stays null, so an attribute the markup did not give stays absent in the box. The copy
// belongs to the box that takes it and goes in _ui_html_box_free.
char* copy_narrow(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(getmem(length + 1));
    if (copy != nullptr)
        std::memcpy(copy, text, length + 1);
    return copy;
}

bool is_leading_white(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The last child of box, or null.
rt_box* last_child(const rt_box* box)
{
    const int32_t count = _ui_html_child_count(box);
    return count > 0 ? box->children[count - 1] : nullptr;
}

// One line of text (no line feeds in preformatted text) as text boxes.
void add_text_line(const char* line, rt_style* style, rt_box* current)
{
    const bool leading_white = is_leading_white(line[0]);
    // A lone white character counts only as a separator after content. In a box that holds "a" the
    // first one is kept, and since the end of this function then sets content to 0, a second one
    // straight after it is dropped.
    if (leading_white && line[1] == '\0' && !(_ui_html_child_count(current) > 0 && style->content != 0))
        return;
    const char* text = line;
    if (style->wrap != 0 && leading_white) {
        // Leading white survives in wrapped text only beside an inline, unfloated neighbour. At
        // the start of a box, or after a block or a float, it is stripped, and a line of nothing
        // but white adds no box.
        const rt_box* last = last_child(current);
        const bool keep = last != nullptr && last->block == 0 && last->float_kind == RT_FLOAT_NONE;
        if (!keep) {
            while (is_leading_white(*text))
                ++text;
            if (*text == '\0')
                return;
        }
    }
    int32_t rtl = 0;
    char16_t* wide = _ui_html_convert_text(style, text, &rtl);
    if (wide == nullptr)
        return;
    const int32_t font = _ui_html_style_font(style);
    // Cut into runs wherever the fallback font changes.
    size_t start = 0;
    while (wide[start] != 0) {
        size_t end = start + 1;
        int32_t run_font = font;
        if (style->fallback_count > 0) {
            // A run starts with the fallback of its first character and grows while the answer
            // stays the same. If only the third character of "abXc" needs a fallback, three boxes
            // come out: "ab", "X" and "c". UI_FONT_NONE leaves the run in the style's own font.
            const ui_font fallback = _ui_text_fallback_font_for_char(wide[start], style->fallback_count, style->fallbacks);
            while (wide[end] != 0 &&
                   _ui_text_fallback_font_for_char(wide[end], style->fallback_count, style->fallbacks) == fallback)
                ++end;
            if (fallback != UI_FONT_NONE)
                run_font = _ui_font_with_style_of(font, fallback);
        } else {
            while (wide[end] != 0)
                ++end;
        }
        rt_box* box = _ui_html_add_box(current, RT_TEXT);
        if (box == nullptr)
            break;
        box->block = 0;
        box->style_id = style->params.style_id;
        box->style_part = style->params.style_part;
        box->style_state = style->params.style_state;
        box->text_color = style->params.text_color;
        box->background_color = style->params.background_color;
        box->decoration_color = style->decoration_color;
        box->font = run_font;
        box->run_flags = style->params.run_flags | (rtl != 0 ? RT_RUN_RTL : 0);
        box->thickness = _ui_html_zoom(style, 1);
        box->decoration_style = style->decoration_style;
        box->wrap = style->wrap;
        // The extra unit is the terminator that draw_text scans for. The copy below does not write
        // it, so the memory has to come zeroed from getmem, as _ui_html_add_box also expects.
        box->text = static_cast<char16_t*>(getmem((end - start + 1) * sizeof(char16_t)));
        if (box->text != nullptr)
            std::memcpy(box->text, wide + start, (end - start) * sizeof(char16_t));
        _ui_html_copy_link_fields(box, style);
        start = end;
    }
    freemem(wide);
    style->content = leading_white && line[1] == '\0' ? 0 : 1;
    style->block_break = 1;
}

// The style state of the parameters.
void prepare_style(const ui_html_params* params, memmgr_area* pool, rt_style* style)
{
    *style = rt_style{};
    style->params = *params;
    style->pool = pool;
    style->font = UI_FONT_NONE;
    style->border_color = -1;
    style->decoration_color = -1;
    style->align = 0;
    style->valign = 3;
    style->wrap = 1;
    style->fallback_count = _ui_font_get_fallbacks(&style->fallbacks);
    if (style->fallback_count < 0)
        style->fallback_count = 0;
    // A base font overrides the style and size of the parameters. The font itself is used directly
    // only without zoom; otherwise style->font stays UI_FONT_NONE and _ui_html_style_font finds
    // one of the zoomed size on first use.
    if (params->base_font != static_cast<int32_t>(UI_FONT_NONE)) {
        const char* family = nullptr;
        int32_t font_style = 0;
        double size = 0;
        if (_ui_font_get_info(params->base_font, &family, &font_style, &size) == 0) {
            style->params.font_style = font_style;
            style->params.size = size;
        }
        if (params->zoom == 100 || params->zoom < 1)
            style->font = params->base_font;
    }
    // Index 7 is the neutral one: its table entry is 12, so the base size comes through unchanged.
    if (style->params.size_index < 0 || style->params.size_index > 14)
        style->params.size_index = 7;
}

} // namespace

int32_t _ui_html_child_count(const rt_box* box)
{
    return box != nullptr ? xar_count(&box->children) : 0;
}

// Zero and negative sizes pass through untouched, while a positive size comes back as at least 1,
// so a thin edge does not vanish at a small zoom. The product is taken in 64 bits and capped
// before the display scaling: 10 at zoom 150 goes into that scaling as 15.
int32_t _ui_html_zoom(const rt_style* style, int32_t size)
{
    if (size <= 0)
        return size;
    const int64_t zoomed = static_cast<int64_t>(size) * style->params.zoom / 100;
    const int32_t scaled = _ui_scale_init(static_cast<int32_t>(zoomed > INT32_MAX / 4 ? INT32_MAX / 4 : zoomed));
    return scaled > 1 ? scaled : 1;
}

// The caller's pointer is moved past the origin marker even when the answer is 0, so the caller
// goes on with the changed pointer. Letter case does not matter, but the tag must come first and
// be bare: "<html>" matches, "<html lang" does not. Shorter text fails at its terminator, before
// anything behind it is read.
int _ui_html_is_html_text(const char16_t** text)
{
    if (text == nullptr || *text == nullptr)
        return 0;
    *text = text_origin_skip_marker(*text);
    const char16_t* at = *text;
    const char* const prefix = "<HTML>";
    for (int i = 0; prefix[i] != '\0'; ++i) {
        const char16_t c = at[i];
        const char16_t upper = c >= 'a' && c <= 'z' ? static_cast<char16_t>(c - 'a' + 'A') : c;
        if (upper != static_cast<char16_t>(prefix[i]))
            return 0;
    }
    return 1;
}

int _ui_html_component_is_html(db_handle component, const char16_t** text)
{
    return _ui_attr_retrieve_int(component, UI_ATTR_RICH_TEXT) == 2 && _ui_html_is_html_text(text) != 0 ? 1 : 0;
}

// Without a box only a document may start. Rows, cells, list items, terms and definitions are
// taken by their own containers alone. The range test in the default branch rests on the order of
// the kind constants, so moving one changes what ordinary boxes accept.
int _ui_html_accepts_child(const rt_box* box, int32_t kind)
{
    if (box == nullptr)
        return kind == RT_DOCUMENT ? 1 : 0;
    switch (box->kind) {
    case RT_TEXT:
    case RT_IMAGE:
    case RT_PARAGRAPH_END:
    case RT_LINE_BREAK:
    case RT_RULE:
        return 0;
    case RT_TABLE:
        return kind == RT_ROW ? 1 : 0;
    case RT_ROW:
        return kind == RT_CELL ? 1 : 0;
    case RT_LIST:
        return kind == RT_PARAGRAPH_END || kind == RT_LINE_BREAK || kind == RT_LIST || kind == RT_LIST_ITEM ? 1 : 0;
    case RT_DEFINITION_LIST:
        return kind == RT_TERM || kind == RT_DEFINITION ? 1 : 0;
    default:
        return (kind >= RT_TEXT && kind <= RT_TABLE) || kind == RT_LIST || kind == RT_DEFINITION_LIST ? 1 : 0;
    }
}

// Parts of tables and lists may climb to the nearest ancestor that takes them, which closes
// elements left open. With a list item current, another list item is refused there, its parent
// list accepts it, and *current becomes that list. On failure *current is left as it was.
int _ui_html_can_add(rt_box** current, int32_t kind)
{
    if (_ui_html_accepts_child(*current, kind) != 0)
        return 1;
    if (kind != RT_ROW && kind != RT_CELL && kind != RT_LIST_ITEM && kind != RT_TERM && kind != RT_DEFINITION)
        return 0;
    for (rt_box* at = *current != nullptr ? (*current)->parent : nullptr; at != nullptr; at = at->parent) {
        if (_ui_html_accepts_child(at, kind) != 0) {
            *current = at;
            return 1;
        }
    }
    return 0;
}

rt_box* _ui_html_add_box(rt_box* current, int32_t kind)
{
    auto* box = static_cast<rt_box*>(getmem(sizeof(rt_box)));
    if (box == nullptr)
        return nullptr;
    // The counter is shared by all documents and restarts here, so the document gets -1 and the
    // boxes made after it -2, -3 and so on. Building two documents at the same time would mix
    // their serials.
    if (kind == RT_DOCUMENT && current == nullptr)
        s_next_serial = -1;
    // Only fields whose resting value is not zero are set here. The others, such as children and
    // text, are later read as null or 0, which needs zeroed memory from getmem.
    box->kind = kind;
    box->block = 1;
    box->float_kind = RT_FLOAT_NONE;
    box->valign = -1;
    box->fragment_count = 1;
    // An unbroken box has one fragment, its own rectangle, so fragments points into the box
    // itself. The fields from x on must therefore be laid out like rt_fragment, the box must not
    // be copied by value, and _ui_html_box_free must not free this pointer.
    box->fragments = reinterpret_cast<rt_fragment*>(&box->x);
    box->serial = s_next_serial--;
    box->font = UI_FONT_NONE;
    box->text_color = -1;
    box->background_color = -1;
    box->decoration_color = -1;
    if (current != nullptr) {
        if (rt_xar_append(&current->children, 1, sizeof(rt_box*), CHILD_GROWTH, &box) == nullptr) {
            freemem(box);
            return nullptr;
        }
        box->parent = current;
    }
    return box;
}

void _ui_html_add_paragraph_end(rt_style* style, rt_box* current)
{
    if (_ui_html_accepts_child(current, RT_PARAGRAPH_END) != 0)
        (void)_ui_html_add_box(current, RT_PARAGRAPH_END);
    // The state changes even where no box was accepted, so a lone white character that follows is
    // dropped in both cases.
    style->content = 0;
    style->block_break = 1;
}

void _ui_html_add_line_break(rt_style* style, rt_box* current)
{
    if (_ui_html_accepts_child(current, RT_LINE_BREAK) != 0) {
        if (rt_box* box = _ui_html_add_box(current, RT_LINE_BREAK)) {
            box->style_id = style->params.style_id;
            box->style_part = style->params.style_part;
            box->style_state = style->params.style_state;
            box->font = _ui_html_style_font(style);
        }
    }
    style->content = 0;
    style->block_break = 0;
}

void _ui_html_remove_children(rt_box* box, int32_t index, int32_t count)
{
    const int32_t have = _ui_html_child_count(box);
    if (index < 0 || count <= 0 || index >= have)
        return;
    // The test against have - index cannot overflow as index + count could. Asked for 10 children
    // from index 2 of 5, it removes 3.
    if (count > have - index)
        count = have - index;
    // The boxes are freed before their slots go, since _ui_html_box_free does not detach a box
    // from its parent. Images loaded by name stay in the store.
    for (int32_t i = index; i < index + count; ++i)
        _ui_html_box_free(box->children[i], 0);
    (void)xar_remove(&box->children, index, count, nullptr);
    if (xar_count(&box->children) == 0)
        xar_free(&box->children);
}

// The box outlives both the style and the pool that _ui_html_parse frees, so it takes copies.
// Earlier values are overwritten without being freed; call this once, on a new box.
void _ui_html_copy_link_fields(rt_box* box, const rt_style* style)
{
    box->id = copy_narrow(style->id);
    box->name = copy_narrow(style->name);
    box->href = copy_narrow(style->href);
    box->onmousemove = copy_narrow(style->onmousemove);
    box->onclick = copy_narrow(style->onclick);
    box->oncontextmenu = copy_narrow(style->oncontextmenu);
    if (style->title != nullptr) {
        int32_t rtl = 0;
        box->title = _ui_html_decode_entities(_ui_html_to_wide(style->title, style->params.encoding), 1, &rtl);
    }
}

void _ui_html_add_text(const char* text, rt_style* style, rt_box* current)
{
    if (text == nullptr || _ui_html_accepts_child(current, RT_TEXT) == 0)
        return;
    if (style->preformatted == 0) {
        add_text_line(text, style, current);
        return;
    }
    // Line feeds are overwritten with terminators, so the work is done on a copy. The text
    // "a\n\nb" gives a text box, two line breaks and a text box; empty lines add no text.
    const size_t length = std::strlen(text);
    char* lines = static_cast<char*>(getmem(length + 1));
    if (lines == nullptr)
        return;
    std::memcpy(lines, text, length + 1);
    char* line = lines;
    for (;;) {
        char* feed = std::strchr(line, '\n');
        if (feed != nullptr)
            *feed = '\0';
        if (line[0] != '\0')
            add_text_line(line, style, current);
        if (feed == nullptr)
            break;
        _ui_html_add_line_break(style, current);
        line = feed + 1;
    }
    freemem(lines);
}

// The result is kept in style->font, and later calls return it at once. Code that changes the
// face, size, zoom or run flags must set style->font back to UI_FONT_NONE, or the old font stays
// in use.
int32_t _ui_html_style_font(rt_style* style)
{
    if (style->font != static_cast<int32_t>(UI_FONT_NONE))
        return style->font;
    const double base = style->params.size > 0 ? style->params.size : 12.0;
    const int32_t index = style->params.size_index < 0 || style->params.size_index > 14 ? 7 : style->params.size_index;
    double size = base * s_size_table[index] / 12.0;
    // Small indexes on a small base step down by one point each instead of in proportion, which
    // keeps the text larger: base 9 at index 5 gives 9 - 2 = 7, where the table would give 9 * 8 /
    // 12 = 6.
    if (index < 7 && base < 12.0)
        size = base + (index - 7);
    if (size < 2)
        size = 2;
    if ((style->params.run_flags & (RT_RUN_SUPERSCRIPT | RT_RUN_SUBSCRIPT)) != 0)
        size = size * 7 / 10;
    if (style->params.zoom > 0)
        size = size * style->params.zoom / 100.0;
    const char* face = style->params.face;
    const char* family = nullptr;
    if (face == nullptr && style->params.base_font != static_cast<int32_t>(UI_FONT_NONE)) {
        int32_t ignored_style = 0;
        double ignored_size = 0;
        if (_ui_font_get_info(style->params.base_font, &family, &ignored_style, &ignored_size) == 0)
            face = family;
    }
    style->font = face != nullptr ? _ui_font_find_family(face, style->params.font_style, size) : UI_FONT_NONE;
    // The second search is made only when no face is known. A named face that is not found leaves
    // UI_FONT_NONE, and the next call searches again.
    if (style->font == static_cast<int32_t>(UI_FONT_NONE) && face == nullptr)
        style->font = _ui_font_find_family("", style->params.font_style, size);
    return style->font;
}

void _ui_html_process_element(const markup_element* element, rt_style* style, rt_box** current, int is_last)
{
    if (element->kind == MARKUP_TEXT) {
        // Clearing content makes add_text_line drop a lone white character that ends its element.
        if (is_last != 0)
            style->content = 0;
        _ui_html_add_text(element->text, style, *current);
        return;
    }
    if (element->kind == MARKUP_INSTRUCTION)
        return;
    _ui_html_tag_handler(element->text)(element, style, current);
}

// The children share one style and one current box, so what a tag handler leaves changed in either
// carries over to the siblings after it.
void _ui_html_process_children(const markup_element* element, rt_style* style, rt_box** current)
{
    for (int32_t i = 0; i < element->child_count; ++i)
        _ui_html_process_element(element->children[i], style, current, i == element->child_count - 1 ? 1 : 0);
}

void _ui_html_build_document(const markup_element* root, rt_style* style, rt_box** current)
{
    if (_ui_html_accepts_child(*current, RT_DOCUMENT) == 0)
        return;
    rt_box* document = _ui_html_add_box(nullptr, RT_DOCUMENT);
    if (document == nullptr)
        return;
    document->text_color = style->params.text_color;
    document->background_color = style->params.background_color;
    document->link_color = style->params.link_color;
    for (int i = 0; i < 4; ++i) {
        int32_t margin = style->params.margins[i];
        if (margin < 0)
            margin = _ui_scale(10);
        document->margins[i] = _ui_html_zoom(style, margin);
    }
    *current = document;
    rt_style inner = *style;
    // The document paints its own background. Left in the inner style, the colour would be painted
    // again behind the text boxes, over a background image. The separate pointer below lets
    // handlers move the current box while the caller keeps the document.
    inner.params.background_color = -1;
    inner.content = 0;
    inner.block_break = 0;
    rt_box* at = document;
    _ui_html_process_children(root, &inner, &at);
}

// The pool holds the markup tree only for the length of the call; the boxes are allocated apart
// from it and belong to the caller, who gives them back through _ui_html_document_free. Null comes
// back when nothing could be parsed.
rt_box* _ui_html_parse(const void* text, const ui_html_params* params)
{
    if (text == nullptr || params == nullptr)
        return nullptr;
    memmgr_area* pool = manage_memory(nullptr, 0, MANAGED_OVERSIZE);
    if (pool == nullptr)
        return nullptr;
    rt_style style;
    prepare_style(params, pool, &style);
    const char* narrow = static_cast<const char*>(text);
    char* converted = nullptr;
    if (params->encoding == ENCODING_WIDE) {
        // Wide text is read as UTF-8, which keeps every character.
        converted = btk_wide_to_utf8_dup(static_cast<const char16_t*>(text));
        narrow = converted;
        style.params.encoding = RT_ENCODING_UTF8;
    } else if (params->encoding == ENCODING_NARROW) {
        // A UTF-8 byte order mark settles the encoding and is skipped, or it would turn up as
        // text. On shorter text the comparison stops at the terminator.
        if ((narrow[0] == '\xEF' && narrow[1] == '\xBB' && narrow[2] == '\xBF')) {
            narrow += 3;
            style.params.encoding = RT_ENCODING_UTF8;
        }
    }
    rt_box* document = nullptr;
    if (narrow != nullptr) {
        const markup_element* root = _markup_parse(pool, narrow, -1);
        if (root != nullptr)
            _ui_html_build_document(root, &style, &document);
    }
    freemem(converted);
    manage_memory_free(pool);
    return document;
}

// Frees the children first, then what the box owns. The parent's array still holds the pointer
// afterwards, so the caller has to drop that slot or the whole parent.
void _ui_html_box_free(rt_box* box, int32_t remove_images)
{
    if (box == nullptr)
        return;
    const int32_t count = _ui_html_child_count(box);
    for (int32_t i = 0; i < count; ++i)
        _ui_html_box_free(box->children[i], remove_images);
    xar_free(&box->children);
    if (box->fragments != reinterpret_cast<rt_fragment*>(&box->x))
        freemem(box->fragments);
    freemem(box->fragment_starts);
    freemem(box->fragment_lengths);
    freemem(box->adjustments);
    _ui_html_free_pieces(box);
    xar_free(&box->lines);
    xar_free(&box->items);
    freemem(box->reach);
    freemem(box->row_heights);
    freemem(box->column_widths);
    // The zoomed copies are the document's own; what it loaded by name
    // leaves the store only when asked.
    if (box->zoomed_image != 0)
        (void)_ui_img_remove(box->zoomed_image);
    if (remove_images != 0 && box->image_by_name != 0 && box->image != 0)
        (void)_ui_img_remove(box->image);
    freemem(box->text);
    freemem(box->id);
    freemem(box->name);
    freemem(box->href);
    freemem(box->title);
    freemem(box->onmousemove);
    freemem(box->onclick);
    freemem(box->oncontextmenu);
    freemem(box);
}

void _ui_html_document_free(rt_box** document, int32_t remove_images)
{
    // The caller's pointer is cleared whether the document is freed now or kept for hover, so a
    // second call does nothing.
    if (document == nullptr || *document == nullptr)
        return;
    // A document the last redraw recorded for hover lives until the next
    // hover cycle begins.
    if (_ui_html_hover_release(*document) == 0)
        _ui_html_box_free(*document, remove_images);
    *document = nullptr;
}
