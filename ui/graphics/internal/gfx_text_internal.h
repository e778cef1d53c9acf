// Shared by the plain-text modules: the driver row, the glyph widths of a
// font through its metrics cache, and small wide-text helpers. Main thread
// only.
#pragma once

#include <cstdint>

#include "ui/graphics/gfx_text.h"

// The text driver row of the current display kind.
[[nodiscard]] const ui_text_driver& gfx_text_row();

// A font ready for measuring: its metrics cache with kerning pairs and
// Unicode ranges fetched.
struct gfx_text_font {
    ui_font font;
    ui_font_metrics_t* metrics;
    int32_t unicode; // _ui_text_unicode_mode at the start of the operation
};

// One character's cache slot (0 for supplementary characters and lone
// surrogates) with its widths in 1/16 px, and the code units it spans.
struct gfx_text_glyph {
    uint32_t slot;
    uint32_t code_point;
    int32_t advance;
    int32_t overhang;
    int32_t units;
};

// False when the font has no metrics.
bool gfx_text_font_open(ui_font font, gfx_text_font* out);
// The glyph of the character at text[at] (end: one past the last unit),
// measured through the driver when its slot is unknown.
void gfx_text_font_glyph(gfx_text_font* font, const char16_t* text, int32_t at, int32_t end, gfx_text_glyph* glyph);
// The kerning pair (first, second), or null.
[[nodiscard]] ui_kern_pair_t* gfx_text_kerning_pair(const gfx_text_font* font, uint32_t first, uint32_t second);
// A stretch of a line laid out by shaping: per unit its width in 1/16 px
// (a cluster's width shared by its units) and the stretch's first unit of
// its cluster, in arrays of the stretch's length.
struct gfx_text_stretch {
    int32_t* advances = nullptr;
    int32_t* clusters = nullptr;
    int32_t width = 0; // 1/16 px
};

// The end of the stretch that needs shaping from text[at] (up to end):
// letters of a script that needs shaping, read in one direction, with
// their marks, or a letter with the marks that follow it; at when none
// starts there.
[[nodiscard]] int32_t gfx_text_shaped_end(const char16_t* text, int32_t at, int32_t end);
// Shapes text[0..length) through the driver row (in visual order with
// UI_TEXT_VISUAL, else logical): false when the row does not shape.
bool gfx_text_shape(const gfx_text_font* font, const char16_t* text, int32_t length, int32_t flags,
                    int32_t* advances, int32_t* clusters);
// The stretch from text[at] laid out by shaping: its end, with *out filled
// (gfx_text_stretch_free), or at when none starts there or it cannot be
// shaped (the characters are then measured one by one).
int32_t gfx_text_shaped_stretch(const gfx_text_font* font, const char16_t* text, int32_t at, int32_t end,
                                int32_t flags, gfx_text_stretch* out);
void gfx_text_stretch_free(gfx_text_stretch* stretch);
// False for the units that never need shaping nor combine as marks: Latin,
// Greek, Cyrillic, Armenian, punctuation, symbols and CJK.
[[nodiscard]] inline bool gfx_text_may_need_shaping(char16_t c)
{
    return c >= 0x0300 && !(c >= 0x0370 && c < 0x0483) && !(c >= 0x048A && c < 0x0590) &&
           !(c >= 0x2010 && c < 0x20D0) && !(c >= 0x2100 && c < 0xD800);
}
// True when a stretch may start at text[at]: the cheap test before
// gfx_text_shaped_stretch.
[[nodiscard]] inline bool gfx_text_may_shape(const gfx_text_font* font, const char16_t* text, int32_t at, int32_t end)
{
    return font->unicode != 0 &&
           (gfx_text_may_need_shaping(text[at]) || (at + 1 < end && gfx_text_may_need_shaping(text[at + 1])));
}
// Frees a font's cache of shaped stretches (null is fine).
void gfx_text_shaped_cache_free(gfx_text_shaped_cache* cache);
// Measures text[0..length) (no origin marker, no length rule): 0, or -1.
int gfx_text_measure_span(const char16_t* text, int32_t length, int32_t flags, ui_font font, ui_size* out);

// The text after a text-origin marker; null stays null.
[[nodiscard]] const char16_t* gfx_text_start(const char16_t* text);
[[nodiscard]] int32_t gfx_text_length(const char16_t* text);
// The units of text up to length (UI_TEXT_TO_END: all) or its NUL.
[[nodiscard]] int32_t gfx_text_span_length(const char16_t* text, int32_t length);
// A new text (freemem) of the units.
[[nodiscard]] char16_t* gfx_text_copy(const char16_t* text, int32_t length);
[[nodiscard]] inline bool gfx_text_is_high_surrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
[[nodiscard]] inline bool gfx_text_is_low_surrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
// Legacy characters of the text as Unicode, in a new text (freemem).
[[nodiscard]] char16_t* gfx_text_legacy_to_unicode(const char16_t* text);
// The bracket a right-to-left run shows in place of c; c itself otherwise.
[[nodiscard]] char16_t gfx_text_mirrored(char16_t c);
