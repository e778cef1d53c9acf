// Plain text: measuring with the per-font width caches and verified
// kerning, shortening with an ellipsis, single-line drawing with underline
// and strike-through, tab fields, the toolkit's own bidirectional runs and
// reordering, the native form for the platform's text calls, mnemonics,
// fallback fonts, and the shared scratch buffers. Glyph metrics and run
// drawing go through a text driver row of two slots per display kind.
// Widths are summed in 1/16 pixel and shifted right by 4. Main thread
// only: the scratch and result buffers are shared process-wide, so a text
// handed back in one is valid until the next call of the same kind.
#pragma once

#include <cstdint>

#include "ui/graphics/gfx_context.h"
#include "ui/graphics/gfx_font.h"

// Text flags shared by every operation here.
enum : int32_t {
    UI_TEXT_MNEMONIC = 0x1,       // "&" markers: stripped when measuring, underlined natively
    UI_TEXT_CONTINUED = 0x2,      // more text follows on the line: no last overhang
    UI_TEXT_RTL = 0x4,            // right-to-left base; the x given is the right edge
    UI_TEXT_VISUAL = 0x8,         // already in visual order
    UI_TEXT_HIDE_MNEMONIC = 0x10, // natively drawn without the mnemonic underline
    UI_TEXT_UNDERLINE = 0x40,
    UI_TEXT_STRIKE = 0x80,
    UI_TEXT_PLAIN_QUOTES = 0x200, // native form: 0x91-0x92 as ', 0x93-0x94 as "
    UI_TEXT_ELLIPSIS = 0x400,     // shortened with "..." to the width before drawing
    UI_TEXT_COLUMNS = 0x800,      // tab functions: stops are columns, the tab the gap
    UI_TEXT_PLACEMENT = 0x1000,   // native drawing through glyph placement (Windows 8 on)
};

// A length meaning "up to the terminating NUL".
inline constexpr int32_t UI_TEXT_TO_END = 0x7FFFFFFF;

// Alignment of multi-line text.
enum : int32_t {
    UI_TEXT_ALIGN_LEFT = 0,
    UI_TEXT_ALIGN_RIGHT = 1,
    UI_TEXT_ALIGN_CENTER = 2,
};

// Directions.
enum : int32_t {
    UI_TEXT_LTR = 0,
    UI_TEXT_RTL_DIRECTION = 1,
    UI_TEXT_UNDECIDED = -1,
};

// ---- The text driver ------------------------------------------------------------
// Slot 0: advance and overhang (1/16 px) of a code point in the font, given
// the self-kerning amount of the pair (c, c) and whether one of the font's
// Unicode ranges covers it. Slot 1: draws a run in visual order; the result
// is the drawing's. Slot 2: a stretch that needs shaping (in visual order
// when visual is set, else logical) shaped as drawing shapes it: per unit
// its width in 1/16 px, a cluster's width shared by its units, and the
// first unit of its cluster; 0, or -1 where the row does not shape (the
// characters are then measured one by one).
struct ui_text_driver {
    int (*glyph_metrics)(uint32_t code_point, ui_font font, int32_t self_kerning, int32_t covered, int32_t* advance,
                         int32_t* overhang);
    int (*draw_run)(const char16_t* text, int32_t flags, ui_font font, const ui_point* position, const ui_size* size,
                    int32_t alignment, ui_gfx* gfx);
    int (*shaped_advances)(const char16_t* text, int32_t length, int32_t visual, ui_font font, int32_t* advances,
                           int32_t* clusters);
};

// The row of the display kind: 0 no graphics (advance 160, nothing drawn),
// 2 Windows, any other kind the row whose slots fail.
[[nodiscard]] const ui_text_driver* _ui_text_driver(int32_t display_kind);
// The Windows row, over the platform's text calls.
[[nodiscard]] const ui_text_driver* _uint_text_driver();

// ---- Measuring ---------------------------------------------------------------------
// Width of the widest line and height (lines x font height): 0, or -1 for a
// null text or a font without metrics.
int _ui_text_measure(const char16_t* text, int32_t length, int32_t flags, ui_font font, ui_size* out);
// The width, or -1.
[[nodiscard]] int32_t _ui_text_width(const char16_t* text, int32_t length, int32_t flags, ui_font font);
// Tab fields at stops (stop_count of them) with the tab (a negative tab is
// a number of characters): 0 with out filled, -1 for a null text or font.
int _ui_text_measure_tabbed(const char16_t* text, int32_t flags, int32_t stop_count, const int32_t* stops,
                            int32_t tab, ui_font font, ui_size* out);
// A new text (freemem) that fits the width: the text, or its head followed
// by "...", or "..", ".", "" when even the ellipsis does not fit; null for
// a null text.
[[nodiscard]] char16_t* _ui_text_truncate(const char16_t* text, int32_t flags, ui_font font, int32_t width);

// ---- Drawing ---------------------------------------------------------------------------
// The driver's result, or -1 without text, context or native handle.
int _ui_text_draw(const char16_t* text, int32_t flags, ui_font font, const ui_point* position, const ui_size* size,
                  int32_t alignment, ui_gfx* gfx);
int _ui_text_measure_and_draw(const char16_t* text, int32_t flags, ui_font font, const ui_point* position,
                              int32_t alignment, ui_gfx* gfx);
// The last field's result, -1 when nothing was drawn.
int _ui_text_draw_tabbed(const char16_t* text, int32_t flags, int32_t stop_count, const int32_t* stops, int32_t tab,
                         ui_font font, const ui_point* position, int32_t alignment, ui_gfx* gfx);

// ---- Bidirectional text -------------------------------------------------------------------
// The run boundaries of the text's first line (a new array in *boundaries,
// freemem, null when there are none) and, when groups is given, its number
// and mark groups as {start, length} pairs (*group_count ints, freemem).
// The number of boundaries.
int32_t _ui_text_bidi_runs(const char16_t* line, int32_t flags, int32_t** boundaries, int32_t* group_count,
                           int32_t** groups);
// 1 with a reordered copy (freemem) in *out, else 0 and *out untouched.
int _ui_text_bidi_reorder(const char16_t* text, int32_t flags, char16_t** out);
[[nodiscard]] int32_t _ui_text_char_direction(uint32_t c, int32_t fallback);
[[nodiscard]] int _ui_text_is_neutral(uint32_t c);
[[nodiscard]] int _ui_text_is_number_char(uint32_t c);
[[nodiscard]] int _ui_text_is_hebrew_mark(uint32_t c);

// ---- Characters, fonts and mnemonics ----------------------------------------------------------
// 1 when the display device is the Windows one or Unicode is enabled.
[[nodiscard]] int _ui_text_unicode_mode();
// The Unicode value of a legacy character (the value itself when it has none).
[[nodiscard]] uint32_t _ui_text_char_to_unicode(uint32_t c);
// The first of the fonts whose Unicode ranges hold c; UI_FONT_NONE below
// 0x80, for white space and when none does.
[[nodiscard]] ui_font _ui_text_fallback_font_for_char(uint32_t c, int32_t count, const ui_font* fonts);
// Index of the mnemonic character and the character, or -1 and 0.
int32_t _ui_text_find_mnemonic(const char16_t* label, char16_t* character);
// The label without its "&" markers in a shared buffer (the label itself
// when it has none); the mnemonic and its index in the copy (-1 and 0 when
// none), either out may be null; null when no buffer could be had.
[[nodiscard]] const char16_t* _ui_text_strip_mnemonic(const char16_t* label, int32_t length, char16_t* character,
                                                      int32_t* index);

// ---- The native form -------------------------------------------------------------------------
// Lines reversed with 0x4, ampersands doubled with 0x1, line feeds as the
// newline text (null: a line feed; with override set, U+202D opens the
// text and every line), CR and direction marks dropped, quotes plain with
// 0x200, and with override set U+202D before right-to-left characters and
// U+200E before a left-to-right one that follows them. In a shared buffer.
[[nodiscard]] const char16_t* _ui_text_to_native_ex(const char16_t* text, int32_t length, int32_t flags,
                                                    int32_t override_directions, const char16_t* newline);
// With newline CR LF, copied into destination when one is given (room for
// twice the length plus one), else the shared buffer.
const char16_t* _ui_text_to_native_copy(char16_t* destination, const char16_t* text, int32_t length, int32_t flags,
                                        int32_t override_directions);
const char16_t* _ui_text_to_native(char16_t* destination, const char16_t* text, int32_t length, int32_t flags);
// A new text (freemem) with every "&" that ends the text or precedes white
// space doubled, *length updated; null when there is none.
[[nodiscard]] char16_t* _ui_text_double_ampersands(const char16_t* text, int32_t* length);
// A new text (freemem) with the characters of each line reversed (surrogate
// pairs kept in order).
[[nodiscard]] char16_t* _ui_text_reverse_lines(const char16_t* text, int32_t length);

// ---- Scratch buffers and message texts ------------------------------------------------------------
// Each gives the shared buffer, or null when it could not be had.
char* _ui_text_scratch_copy(const char* text);
char16_t* _ui_text_to_wide_scratch(const char* text);
char16_t* _ui_text_wcopy_scratch(const char16_t* text);
// CR LF becomes LF (a lone CR stays), into buffer (room for the text) or
// the shared buffer.
char16_t* _ui_text_strip_cr(const char16_t* text, char16_t* buffer);
// The message file text of the handle, or (forced, or when there is none)
// the message formatted into a shared buffer; null for 0 or no message.
[[nodiscard]] const char16_t* _ui_text_of_message(int32_t message, int32_t force);

// Fills the text slots of the graphics query table: pointer texts, the
// scratch buffers and message texts.
void _ui_text_fill_queries(ui_gfx_queries* queries);
