// Formatted text: a component's text with markup runs, symbol tokens shown
// as images, link tokens, keywords, fallback fonts, several lines and tab
// columns, split into draw items that are measured, drawn, put into display
// order for right-to-left reading, wrapped, truncated and hit-tested. Texts
// that need none of it go straight to the plain text functions, or to a
// style part's; texts for the rich text engine go to the engine. Items,
// texts and arrays handed back come from getmem; the caller frees them.
// Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/graphics/gfx_context.h"
#include "ui/graphics/gfx_font.h"
#include "ui/graphics/gfx_rtext.h"

// The flags word of every formatted-text operation; other bits pass through
// to the plain text functions.
enum : int32_t {
    UI_FTEXT_MNEMONIC = 0x1,        // "&" marks the next character as the mnemonic
    UI_FTEXT_CONTINUED = 0x2,       // measuring: more items follow on the line
    UI_FTEXT_RTL = 0x4,             // right-to-left base; items laid out from the right
    UI_FTEXT_VISUAL = 0x8,          // already in display order
    UI_FTEXT_CONTROL_WORDS = 0x20,  // markup of the control-word form
    UI_FTEXT_UNDERLINE = 0x40,      // set per item
    UI_FTEXT_STRIKE = 0x80,         // set per item
    UI_FTEXT_TAGS = 0x100,          // markup of the tag form ("<HTML>" texts are the engine's)
    UI_FTEXT_ELLIPSIS = 0x400,      // cleared on entry to drawing
    UI_FTEXT_COLUMNS = 0x800,       // tab functions: tabs do not expand, the tab is the gap
    UI_FTEXT_FALLBACK = 0x1000,     // set per item drawn in a fallback font
    UI_FTEXT_RUN_COLOR = 0x10000,   // the run's foreground overrides the style part's
    UI_FTEXT_NO_PART_FONT = 0x20000, // the font is not the style part's
    UI_FTEXT_CENTER = 0x1000000,    // for the style part's text drawing
    UI_FTEXT_RIGHT = 0x2000000,
};

inline constexpr int32_t UI_FTEXT_MARKUP = UI_FTEXT_CONTROL_WORDS | UI_FTEXT_TAGS;

// Kinds of draw items.
enum : int32_t {
    UI_FTEXT_ITEM_TEXT = 0,
    UI_FTEXT_ITEM_IMAGE = 1,
    UI_FTEXT_ITEM_LINK = 2,
    UI_FTEXT_ITEM_KEYWORD = 3,
};

// The colour value of the spell-check squiggle.
inline constexpr int32_t UI_FTEXT_SQUIGGLE_COLOR = 0x010033FF;

// One element of a line: a text (owned), a symbol's image (its index) or a
// picture run's image (its owned narrow name), a link (owned inner text) or
// a keyword (its index).
struct ui_ftext_item {
    char16_t* text;     // text and link items
    char* picture;      // image items of picture runs
    int32_t index;      // symbol index of image items, keyword index
    int32_t kind;       // UI_FTEXT_ITEM_*
    ui_font font;       // a fallback font, or UI_FONT_NONE for the base font
    const ui_rtext_run* run; // the run whose style the item has
};

// An entry of the single-character symbol table, sorted by character.
struct ui_ftext_symbol_char {
    char16_t character;
    int32_t index;
};

// A selection range: x and width.
struct ui_ftext_range {
    int32_t x;
    int32_t width;
};

// ---- Items ------------------------------------------------------------------------------
// The items of a line (no newlines): 0 with a new array (free with
// _ui_ftext_free_lines); -1 when an argument is null or no item results.
int _ui_ftext_make_runs(const char16_t* line, const ui_text_format* format, ui_ftext_item** items, int32_t* count);
// Frees the items' owned contents and the array, clearing *items: 0.
int _ui_ftext_free_lines(ui_ftext_item** items, int32_t count);
// The single-character symbol table (freemem) when the token start is 0 and
// every symbol gave a character of its own, else null.
[[nodiscard]] ui_ftext_symbol_char* _ui_ftext_symbol_table(const ui_text_format* format);
// Source characters the item stands for.
[[nodiscard]] int32_t _ui_ftext_item_length(const ui_ftext_item* item, const ui_text_format* format);
// The text the item shows in plain text (borrowed; "" for images).
[[nodiscard]] const char16_t* _ui_ftext_item_text(const ui_ftext_item* item, const ui_text_format* format);
// Rebuilds the source text of items: 0, or -1 on null arguments.
int _ui_ftext_join_items(const ui_ftext_item* items, int32_t count, const ui_text_format* format, char16_t** text);
// Moves format->caret_index out of a surrogate pair, a Hebrew mark, a
// symbol or link token, or a picture run: forward (1) or backward (0).
int _ui_ftext_caret_step(const char16_t* text, ui_text_format* format, int32_t direction);
// 1 when the text needs the formatted path (markup, decorations, symbols in
// use, or fallback fonts), else 0.
[[nodiscard]] int _ui_ftext_needs_formatting(const char16_t* text, const ui_text_format* format, int32_t flags);

// ---- Measuring ------------------------------------------------------------------------
// The font of a run's style: bold, italic, or a smaller size for super- and
// subscripts, derived from font.
[[nodiscard]] ui_font _ui_ftext_run_font(ui_font font, const ui_rtext_run* run);
int _ui_ftext_measure_item(const ui_ftext_item* item, const ui_text_format* format, int32_t flags, ui_font font,
                           ui_size* out);
// An array (freemem) of the items' sizes, all but the last measured as
// continued.
[[nodiscard]] ui_size* _ui_ftext_measure_items(const ui_ftext_item* items, int32_t count,
                                               const ui_text_format* format, int32_t flags, ui_font font);
// Width the sum, height the largest (at least an "M" of the base font when
// the line has no text).
int _ui_ftext_line_extent(const ui_ftext_item* items, const ui_size* sizes, int32_t count,
                          const ui_text_format* format, ui_font font, ui_size* out);
// The text's size: 0, or -1.
int _ui_ftext_measure(const char16_t* text, const ui_text_format* format, int32_t flags, ui_font font, ui_size* out);
// The size of lines with tab fields at stops; a negative tab is a number of
// characters.
int _ui_ftext_measure_lines(const char16_t* text, const ui_text_format* format, int32_t flags, int32_t tab_count,
                            const int32_t* tab_stops, int32_t tab_width, ui_font font, ui_size* out);
// Shortens items (with their sizes) to a width, ending in "..." where a
// text was cut.
int _ui_ftext_truncate_items(ui_ftext_item** items, ui_size** sizes, int32_t* count, const ui_text_format* format,
                             int32_t flags, ui_font font, int32_t width);
// The plain text (new): 0; -1 for a null text or output.
int _ui_ftext_to_plain(const char16_t* text, const ui_text_format* format, int32_t flags, char16_t** out);

// ---- The rich text engine -------------------------------------------------------------------
// A document laid out to the width (0 or less: unlimited), or null.
[[nodiscard]] void* _ui_ftext_engine_document(const char16_t* text, const ui_text_format* format, int32_t flags,
                                              ui_font font, int32_t width);
// size->width in: the layout width; out the document's size: 0, or -1.
int _ui_ftext_engine_measure(const char16_t* text, const ui_text_format* format, int32_t flags, ui_font font,
                             ui_size* size);
int _ui_ftext_engine_draw(const char16_t* text, const ui_text_format* format, int32_t flags, ui_font font,
                          ui_rect* rect, const ui_rect* box, ui_gfx* gfx);

// ---- Symbols --------------------------------------------------------------------------------
// Fills the token characters and symbols of format from the component
// (none when its names and images differ in number).
int _ui_text_get_symbols(db_handle component, ui_text_format* format);
int _ui_text_load_symbol_images(db_handle component, int32_t path_index);
int _ui_text_free_symbol_images(db_handle component);
// 0, or the image store's failure; a 24-bit image whose pixels are all
// black, transparent or near-black marks becomes one-bit.
int _ui_text_load_symbol_image(const char* name, int32_t path_index);
// Symbol tokens as pictures of the markup kind (1 control words, else
// tags): 0, or -1.
int _ui_rtext_symbols_to_markup(db_handle component, const char16_t* text, char16_t** markup);
int _ui_rtext_symbols_to_markup_ex(const char16_t* text, const ui_text_format* format, int32_t kind,
                                   char16_t** markup);
// Symbol pictures of markup back to tokens: 0.
int _ui_rtext_markup_to_symbols(db_handle component, const char16_t* markup, char16_t** text);
int _ui_rtext_markup_to_symbols_ex(const char16_t* markup, const ui_text_format* format, int32_t kind,
                                   char16_t** text);

// ---- Drawing --------------------------------------------------------------------------------
// Horizontal alignment: 1 right, 2 centre, else left; vertical: 3 top, 4
// bottom, else centred. The rectangle's width becomes the text's. The last
// drawing's result, -1 when nothing was drawn.
int _ui_ftext_draw(const char16_t* text, const ui_text_format* format, int32_t flags, ui_font font, ui_rect* rect,
                   int32_t horizontal, int32_t vertical, const ui_rect* box, ui_gfx* gfx);
int _ui_ftext_draw_in_rect(const char16_t* text, const ui_text_format* format, int32_t flags, ui_font font,
                           ui_rect* rect, int32_t horizontal, int32_t vertical, ui_gfx* gfx);
// One line of tab-separated fields at the stops.
int _ui_ftext_draw_lines(const char16_t* text, const ui_text_format* format, int32_t flags, int32_t tab_count,
                         const int32_t* tab_stops, int32_t tab_width, ui_font font, ui_rect* rect,
                         int32_t horizontal, int32_t vertical, const ui_rect* box, ui_gfx* gfx);
int _ui_ftext_draw_line(const ui_ftext_item* items, const ui_size* sizes, int32_t count,
                        const ui_text_format* format, int32_t flags, ui_font font, const ui_point* position,
                        int32_t vertical, const ui_rect* box, ui_gfx* gfx);
int _ui_ftext_draw_item(const ui_ftext_item* item, const ui_text_format* format, int32_t flags, ui_font font,
                        const ui_point* position, const ui_size* size, const ui_rect* box, ui_gfx* gfx);
int _ui_ftext_draw_text_item(const char16_t* text, const ui_rtext_run* style, int32_t flags, ui_font font,
                             const ui_point* position, const ui_size* size, ui_gfx* gfx, uint32_t style_handle,
                             int32_t style_part, uint32_t part_state);
int _ui_ftext_draw_image_item(const char* image, const ui_rtext_run* style, int32_t flags,
                              const ui_point* position, const ui_size* size, ui_gfx* gfx, uint32_t style_handle,
                              int32_t style_part, uint32_t part_state);

// ---- Display order ---------------------------------------------------------------------------
// The direction change positions of the first line (a new array, freemem,
// null when none) and, when groups is given, its number groups as {start,
// length} pairs (*group_count ints, freemem): the number of changes.
int32_t _ui_ftext_bidi_runs(const char16_t* text, const ui_text_format* format, int32_t flags, int32_t with_marks,
                            int32_t** changes, int32_t* group_count, int32_t** groups);
// 1 with the display text (new) and, when the format has runs, display
// runs (free with _ui_rtext_free_runs); 0 when the text stays as it is.
int _ui_ftext_bidi_reorder(const char16_t* text, const ui_text_format* format, int32_t flags, char16_t** display,
                           ui_rtext_run** display_runs);

// ---- Wrapping, truncation and positions -------------------------------------------------------
// A new text with line breaks (the text itself for the engine's texts).
[[nodiscard]] char16_t* _ui_ftext_wrap(const char16_t* text, ui_text_format* format, int32_t flags, ui_font font,
                                       int32_t width);
// A new text that fits the width.
[[nodiscard]] char16_t* _ui_ftext_truncate(const char16_t* text, const ui_text_format* format, int32_t flags,
                                           ui_font font, int32_t width);
[[nodiscard]] int32_t _ui_ftext_index_to_x(const char16_t* text, const ui_text_format* format, int32_t flags,
                                           ui_font font, int32_t index);
[[nodiscard]] int32_t _ui_ftext_index_to_x_tabbed(const char16_t* text, const ui_text_format* format,
                                                  int32_t flags, int32_t tab_count, const int32_t* tab_stops,
                                                  int32_t tab_width, ui_font font, int32_t index);
// The index at *x (the offset is used up as the search walks).
[[nodiscard]] int32_t _ui_ftext_x_to_index(const char16_t* text, const ui_text_format* format, int32_t flags,
                                           ui_font font, int32_t* x);
[[nodiscard]] int32_t _ui_ftext_x_to_index_tabbed(const char16_t* text, const ui_text_format* format,
                                                  int32_t flags, int32_t tab_count, const int32_t* tab_stops,
                                                  int32_t tab_width, ui_font font, int32_t* x);
// The ranges a selection covers in a shared list of at most three, which
// the next call overwrites: their number.
int32_t _ui_ftext_selection_ranges(const char16_t* text, const ui_text_format* format, int32_t flags,
                                   int32_t tab_count, const int32_t* tab_stops, int32_t tab_width, ui_font font,
                                   int32_t start, int32_t end, const ui_ftext_range** ranges);

// Fills the symbol conversions of the graphics query table.
void _ui_ftext_fill_queries(ui_gfx_queries* queries);
