// The rich text engine's own records and the operations its modules share:
// the style state that the element walk carries, style rules, and the
// readers of attribute and property values. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/kernel/krn_class.h"
#include "ui/richtext/rt_html.h"

struct memmgr_area;
struct markup_element;
struct ui_rtext_run;

// Run flags of text.
enum : int32_t {
    RT_RUN_ITALIC = 0x4,
    RT_RUN_BOLD = 0x8,
    RT_RUN_RTL = 0x400,
    RT_RUN_SUPERSCRIPT = 0x800,
    RT_RUN_SUBSCRIPT = 0x1000,
    RT_RUN_TRUNCATE = 0x2000,
    RT_RUN_LINE_THROUGH = 0x4000,
    RT_RUN_UNDERLINE = 0x8000,
};

// Decoration styles.
enum : int32_t {
    RT_DECORATION_SOLID = 0,
    RT_DECORATION_DOUBLE = 1,
    RT_DECORATION_DOTTED = 2,
    RT_DECORATION_DASHED = 3,
    RT_DECORATION_WAVY = 4,
};

// Box kinds.
enum : int32_t {
    RT_TEXT = 1,
    RT_IMAGE = 2,
    RT_PARAGRAPH_END = 3,
    RT_LINE_BREAK = 4,
    RT_RULE = 5,
    RT_QUOTATION = 6,
    RT_BLOCK = 7,
    RT_TABLE = 8,
    RT_ROW = 9,
    RT_CELL = 10,
    RT_LIST = 11,
    RT_LIST_ITEM = 12,
    RT_DEFINITION_LIST = 13,
    RT_TERM = 14,
    RT_DEFINITION = 15,
    RT_DOCUMENT = 16,
};

// Floats.
enum : int32_t {
    RT_FLOAT_NONE = -1,
    RT_FLOAT_LEFT = 0,
    RT_FLOAT_RIGHT = 1,
    RT_FLOAT_CENTER = 2,
    RT_FLOAT_CLEAR = 4, // a line break that clears floats
};

// List types.
enum : int32_t {
    RT_LIST_DISC = 0,
    RT_LIST_SQUARE = 1,
    RT_LIST_CIRCLE = 2,
    RT_LIST_UPPER_ALPHA = 3,
    RT_LIST_LOWER_ALPHA = 4,
    RT_LIST_UPPER_ROMAN = 5,
    RT_LIST_LOWER_ROMAN = 6,
    RT_LIST_DECIMAL = 7,
};

struct rt_fragment {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// Offsets of a fragment from the line placement: the shift of the line's
// alignment, its depth in the line, and the room from its bottom to the
// line's bottom (the drawing covers the whole line with them).
struct rt_fragment_adjust {
    int32_t shift;
    int32_t dy;
    int32_t reserved;
    int32_t to_bottom;
};

// A piece of a text box's fragment in display order, laid out by the
// placement of a line that mixes right-to-left text with other boxes: its
// characters as they are shown (freemem) and where.
struct rt_visual_piece {
    int32_t fragment;
    rt_fragment rect;
    char16_t* text;
    int32_t length;
};

// A line of a container, as the measure pass formed it.
struct rt_flow_line {
    int32_t y;            // from the container's top
    int32_t height;
    int32_t width;
    int32_t above;        // of the baseline
    int32_t middle_depth; // how far the middle boxes reach below the baseline
    int32_t indent;       // beside a left float
    int32_t first_item;
    int32_t items;
};

// A piece of a line: a box, or a fragment of a text box; fragment -2 marks
// a float standing aside (x 0 left, -1 right; y its top).
struct rt_flow_item {
    rt_box* box;
    int32_t fragment;
    int32_t x; // from the line's start
    int32_t y;
};

// The room of the measure pass; width RT_NATURAL asks for natural sizes,
// 0 for the narrowest layout.
struct rt_room {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};
inline constexpr int32_t RT_NATURAL = -0x8000;
inline constexpr int32_t RT_UNLIMITED = 65535;
// Colour indexes of the raised and sunk edges of rules and table borders.
inline constexpr int32_t RT_COLOR_LIGHT_EDGE = 17;
inline constexpr int32_t RT_COLOR_DARK_EDGE = 18;
// The encoding of a document's text given as UTF-8.
inline constexpr int32_t RT_ENCODING_UTF8 = 1;

// Units of a zero-terminated text before its terminator (0 for null).
[[nodiscard]] inline int32_t rt_text_length(const char16_t* text)
{
    int32_t n = 0;
    while (text != nullptr && text[n] != 0)
        ++n;
    return n;
}

// The left and right edges of the placement.
struct rt_rect_bounds {
    int32_t left;
    int32_t right;
};

// A box of a rich-text document. Strings and arrays are the box's own
// (freemem, growable arrays); the kind fields in use depend on the kind.
struct rt_box {
    rt_box* parent;            // null for the document
    rt_box** children;         // growable array, proportional growth; null when empty
    int32_t block;             // 1 the box takes whole lines, 0 inline
    int32_t float_kind;        // RT_FLOAT_*
    int32_t valign;            // -1 default, 0 baseline, 1 middle, 2 centred on the baseline, 3 top, 4 bottom
    int32_t descent;           // pixels below the baseline
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    char* id;
    char* name;
    char* href;
    char16_t* title;           // tooltip, entities decoded
    int32_t fragment_count;
    int32_t reach_count;
    rt_fragment* fragments;    // the box's own rectangle for a single fragment
    int32_t* fragment_starts;  // text boxes: offset and length of each fragment's text
    int32_t* fragment_lengths; // (null: one fragment of the whole text)
    rt_fragment_adjust* adjustments; // per fragment, from the placement
    rt_visual_piece* pieces;   // text boxes in mixed right-to-left lines (growable array)
    rt_flow_line* lines;       // containers: the lines of the last measure (growable arrays)
    rt_flow_item* items;
    // Flows and tables as last placed, for finding the children a clip can
    // show: reach[i] the lowest bottom of children 0..i, reach[count + i]
    // the highest top of children i..count-1 (freemem).
    int32_t* reach;
    int32_t serial;            // negative in creation order until numbered
    int32_t kind;              // RT_TEXT ...
    // Style reference and colours (text, image, line break, rule, items).
    int32_t style_id;
    int32_t style_part;
    int32_t style_state;
    int32_t text_color;
    int32_t background_color;
    int32_t decoration_color;
    int32_t font;
    int32_t run_flags;
    int32_t thickness;         // of decorations (zoomed 1)
    int32_t decoration_style;
    int32_t anchor;            // selection: text offsets, or side flags of images and rules
    int32_t focus;
    char16_t* text;            // text boxes
    int16_t wrap;              // 1 the text may break into lines
    int16_t clear;             // line breaks: clears floats
    db_handle image;           // images, cell and document backgrounds
    db_handle zoomed_image;    // the document's zoomed copy of it
    int32_t image_by_name;     // the image was loaded by its name here
    int32_t image_width;       // images, rules (height), tables and cells (requested)
    int32_t image_height;
    int32_t hspace;
    int32_t vspace;
    int32_t shaded;            // rules
    int32_t dark_edge;         // tables, rows, cells
    int32_t light_edge;
    int32_t border;            // tables
    int32_t cell_border;
    int32_t spacing;
    int32_t padding;
    int32_t row_count;
    int32_t column_count;
    int32_t align;             // blocks and cells
    int32_t column;            // cells
    int32_t row_span;
    int32_t column_span;
    int32_t min_width;
    int32_t max_width;
    int32_t content_height;
    int32_t list_type;         // lists and items
    int32_t number;            // items; the counter of lists
    int32_t link_color;        // document
    int32_t fixed_background;
    int32_t margins[4];
    int32_t* row_heights;      // tables: per row and per column (freemem)
    int32_t* column_widths;
    char* onmousemove;
    char* onclick;
    char* oncontextmenu;
};
// A page holds a box for every run of text between tags: the fields are
// ordered without gaps, and the box fits the memory manager's 384-byte
// blocks rather than taking the next size of 448.
static_assert(sizeof(rt_box) <= 384, "a box outgrew its block size");

// A style rule; both texts live in the parse pool.
struct rt_rule {
    const char* selector;
    const char* declarations;
};

// The style state: a copy per element, so that an element's changes reach
// only its descendants (the two flow flags go back to the parent).
struct rt_style {
    ui_html_params params;
    memmgr_area* pool;        // the parse pool, for the strings set here
    int32_t font;             // cached font, 0x80000001 until computed
    int32_t fallback_count;
    const int32_t* fallbacks; // the graphics layer's fallback fonts
    int32_t border_color;     // CSS border colour, -1 none
    int32_t border_collapse;  // 0 separate, 1 collapse
    int32_t decoration_color; // -1 none
    int32_t decoration_style; // RT_DECORATION_*
    int32_t align;            // 0 left, 1 right, 2 centre (-1 unset inside tables)
    int32_t valign;           // starts at 3, top
    int32_t text_transform;   // 0 none, 1 capitalise, 2 upper, 3 lower
    int32_t wrap;             // 0 inside NOBR, CODE, PRE and NOWRAP cells
    int32_t content;          // the last text ended with content other than a lone space
    int32_t block_break;      // something was added since the last block boundary
    int32_t preformatted;
    const char* id;
    const char* name;
    const char* href;
    const char* title;
    const char* onmousemove;
    const char* onclick;
    const char* oncontextmenu;
    rt_rule* rules;           // pool array, sorted by selector when HEAD hands them on
};

// ---- Pool arrays ------------------------------------------------------------------
// Arrays bumped from a managed area: an int32 count in an 8-byte header in
// front of element 0, the capacity the growth step times a power of two.
// The new count, or -1 without memory (the array unchanged).
int32_t rt_pool_append(memmgr_area* pool, void** array, size_t size, int32_t growth, const void* item);
[[nodiscard]] int32_t rt_pool_count(const void* array);
[[nodiscard]] char* rt_pool_strdup(memmgr_area* pool, const char* text, size_t length);
// xar_alloc_or_append of n elements that reserves half as much room again
// whenever a longer array fills up, so that appending one element at a
// time costs linear time under every memory manager (also one that gives
// arrays blocks of exactly their size). The first new element, or null.
void* rt_xar_append(void* handle, int32_t n, int32_t elem_size, int32_t growth, const void* data);

// ---- Style sheets and values --------------------------------------------------------
void _ui_html_parse_rules(memmgr_area* pool, const char* text, rt_style* style);
void _ui_html_sort_rules(rt_style* style);
void _ui_html_match_rules(memmgr_area* pool, const char* tag, const char* id, const char* class_list,
                          rt_style* style);
void _ui_html_apply_declarations(memmgr_area* pool, const char* text, rt_style* style);
// 0 when the value was read (a colour of an unusual length leaves it
// unchanged), -1 otherwise.
int _ui_html_parse_color(const char* value, int32_t* color);
// Each reads one word into its setting: 0, or -1 for another word (the
// setting unchanged); the font and decoration readers also answer -1 when
// nothing would change.
int _ui_html_parse_align(const char* value, int32_t* align);
int _ui_html_parse_valign(const char* value, int32_t* valign);
int _ui_html_parse_list_type(const char* value, int32_t* type);
int _ui_html_parse_border_collapse(const char* value, int32_t* collapse);
int _ui_html_parse_font_style(const char* value, rt_style* style);
int _ui_html_parse_font_weight(const char* value, rt_style* style);
int _ui_html_parse_decoration(const char* value, rt_style* style);
int _ui_html_parse_decoration_style(const char* value, int32_t* decoration);
int _ui_html_parse_text_transform(const char* value, int32_t* transform);
// Sets or clears bold or italic in the font style and the run flags; a
// change resets the cached font. 0 when something changed, else -1.
int _ui_html_set_font_bit(rt_style* style, int32_t bit, bool set);
// The size index a FONT SIZE value gives from index.
[[nodiscard]] int32_t _ui_html_parse_font_size(const char* value, int32_t index);
// CSS vertical-align words (TOP 3, BOTTOM 4, BASELINE 0, MIDDLE 1).
int _ui_html_parse_css_valign(const char* value, int32_t* valign);

// ---- Text -----------------------------------------------------------------------------
// The wide text of a text node (freemem): converted from the style's
// encoding, entities decoded, white space handled, transformed; *rtl set
// when a right-to-left character occurs. Null without memory.
[[nodiscard]] char16_t* _ui_html_convert_text(const rt_style* style, const char* text, int32_t* rtl);
// Entities and white space in one pass: text itself when nothing changes,
// else a new text (freemem) and text is freed.
[[nodiscard]] char16_t* _ui_html_decode_entities(char16_t* text, int collapse, int32_t* rtl);
// The narrow text in the style's encoding as a new wide text (freemem).
[[nodiscard]] char16_t* _ui_html_to_wide(const char* text, int32_t encoding);

// ---- Documents ----------------------------------------------------------------------
// The walk over the markup.
void _ui_html_build_document(const markup_element* root, rt_style* style, rt_box** current);
void _ui_html_process_element(const markup_element* element, rt_style* style, rt_box** current, int is_last);
void _ui_html_process_children(const markup_element* element, rt_style* style, rt_box** current);
// 1 when a box of kind may go into *current (which may climb for rows,
// cells, items, terms and definitions), else 0.
[[nodiscard]] int _ui_html_can_add(rt_box** current, int32_t kind);
[[nodiscard]] int _ui_html_accepts_child(const rt_box* box, int32_t kind);
// A new zero-filled box of kind appended to current (or the document when
// current is null); null without memory.
rt_box* _ui_html_add_box(rt_box* current, int32_t kind);
void _ui_html_add_text(const char* text, rt_style* style, rt_box* current);
void _ui_html_add_paragraph_end(rt_style* style, rt_box* current);
void _ui_html_add_line_break(rt_style* style, rt_box* current);
void _ui_html_remove_children(rt_box* box, int32_t index, int32_t count);
void _ui_html_copy_link_fields(rt_box* box, const rt_style* style);
[[nodiscard]] int32_t _ui_html_style_font(rt_style* style);
[[nodiscard]] int32_t _ui_html_child_count(const rt_box* box);
// A size written in the markup or the parameters, zoomed and display-scaled.
[[nodiscard]] int32_t _ui_html_zoom(const rt_style* style, int32_t size);
void _ui_html_box_free(rt_box* box, int32_t remove_images);

// The handler of a tag name (SPAN's for names not in the table).
using rt_tag_handler = void(const markup_element* element, rt_style* style, rt_box** current);
[[nodiscard]] rt_tag_handler* _ui_html_tag_handler(const char* name);
// The common attributes (ID, CLASS, STYLE, TITLE and the handlers).
void _ui_html_apply_attributes(const markup_element* element, rt_style* style);
// The name joined to the base directory (freemem); null without memory.
[[nodiscard]] char* _ui_html_file_path(const rt_style* style, const char* name);
// Loads an image by name relative to the base directory; 0 when none.
[[nodiscard]] db_handle _ui_html_load_image(const rt_style* style, const char* name);
// The character set a META names (37 for names it does not know).
[[nodiscard]] int32_t _ui_html_charset_encoding(const char* name);

// ---- Layout ---------------------------------------------------------------------------------------------
// True when the box names a style, part and state: the style manager then
// measures and draws its text and images.
[[nodiscard]] inline bool rt_has_style(const rt_box* box)
{
    return box->style_id != -1 && box->style_part != -1 && box->style_state != -1;
}
// The width of length characters from start of the box's text.
[[nodiscard]] int32_t _ui_html_measure_text(const rt_box* box, int32_t start, int32_t length);
void _ui_html_measure(rt_box* box, const rt_room& room, int32_t position, int32_t fixed);
void _ui_html_measure_flow(rt_box* container, const rt_room& room, int32_t position, int32_t fixed);
// Cuts a text box into fragments for the room, the first in what is left
// of the line after position.
void _ui_html_measure_text_box(rt_box* box, const rt_room& room, int32_t position, int32_t at_left_edge,
                               int32_t after_block);
void _ui_html_place_box(rt_box* box, const rt_rect_bounds& rect);
void _ui_html_place_flow(rt_box* container, const rt_rect_bounds& rect);
// Lays the lines of a placed container that mix right-to-left text with
// other boxes out again in display order (the text boxes' visual pieces).
void _ui_html_bidi_lines(rt_box* container);
// Frees a text box's visual pieces.
void _ui_html_free_pieces(rt_box* box);
void _ui_html_measure_table(rt_box* table, const rt_room& room, int32_t position, int32_t fixed);
void _ui_html_measure_row(rt_box* row, const rt_room& room, int32_t position, int32_t fixed);
void _ui_html_measure_cell(rt_box* cell, const rt_room& room, int32_t position);
void _ui_html_place_table(rt_box* table);
void _ui_html_place_cell(rt_box* cell);
// Records how far up and down the placed children of box reach, for
// _ui_html_children_between.
void _ui_html_index_reach(rt_box* box);
// The children of box [*first, *end) that can show between the heights top
// and bottom as placed: each child before them ends above top, each after
// them starts at bottom or below. All children when the box was not placed
// with its present children.
void _ui_html_children_between(const rt_box* box, int32_t top, int32_t bottom, int32_t* first, int32_t* end);

// ---- Drawing and hover ----------------------------------------------------------------------------------
// A 3-D edge of width pens: colour A (B when sunken) up the left and along
// the top, the other colour down the right and along the bottom.
void _ui_html_draw_3d_border(ui_gfx* gfx, const ui_rect& rect, int32_t color_a, int32_t color_b, int32_t sunken,
                             int32_t width);
// Records a drawn document, with where its own origin was drawn, while a
// hover cycle records.
void _ui_html_hover_register(rt_box* document, const ui_rect* clip, ui_point origin = {0, 0});
// 1 when the document is recorded for hover: it is then marked released
// and freed when the next hover cycle begins; else 0.
int _ui_html_hover_release(rt_box* document);
// The box under the pointer (less the hover origin) in the recorded
// documents, and the identity and move handler of the box hovered before.
rt_box* _ui_html_hover_hit(db_handle component, int32_t x, int32_t y, const char** previous_id,
                           const char** previous_handler);
// The link identity of a box: its ID, else "::<serial>" when it has a
// title or a context menu (in one of three rotating buffers), else null.
[[nodiscard]] const char* _ui_html_link_id(const rt_box* box);
// ---- Images ----------------------------------------------------------------------------------------
// True for no image, or one that failed to load.
[[nodiscard]] bool _ui_html_image_failed(db_handle image);
// A copy of the image at the style's zoom, named "UI HTML Scaled Image <n>"
// (the document removes it), or the image itself when the zoom is 100 or
// the image cannot be read.
[[nodiscard]] db_handle _ui_html_zoomed_image(db_handle image, const rt_style* style);
// The placeholder drawn for images that failed: "UI HTML Image", the file
// image in a sunk frame, made on first use and kept.
[[nodiscard]] db_handle _ui_html_broken_image();
// Tiles the image over the area, its first tile at (origin_x, origin_y) or
// moved back by whole tiles to the area's corner.
void _ui_html_tile_image(ui_gfx* gfx, db_handle image, const ui_rect& area, int32_t origin_x, int32_t origin_y);

// Fires a link's action when it has a handler text, a callback where one
// is required, and the dialog takes input: 1 when the component has a
// callback for it (the press that fired it is taken), else 0.
int _ui_html_fire_link_action(db_handle component, int32_t action, const char* identity, const char* handler,
                              int32_t callback_required);
