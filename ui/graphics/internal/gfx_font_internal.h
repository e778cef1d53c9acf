// Shared between the font modules. Main thread only.
#pragma once

#include <cstddef>

#include "ui/graphics/gfx_font.h"

// The driver row of the current display kind.
[[nodiscard]] const ui_font_driver& gfx_font_row();
// An entry's style and size: 0, or -1 for a handle that is no entry.
int gfx_font_entry_style_size(ui_font font, int32_t* style, double* size);
// The family name of an entry (its parent key's name), null for none.
[[nodiscard]] const char* gfx_font_family_name(ui_font font);
[[nodiscard]] void* gfx_font_entry_template(ui_font font);
// The font tracing switch, read once.
[[nodiscard]] int gfx_font_tracing();
// A lower-case copy of text in out (at most size - 1 bytes).
void gfx_font_lower_copy(char* out, size_t size, const char* text);
// Splits a lower-case list in place at commas; each call gives the next
// item trimmed of white space, null after the last. *last tells whether
// it was the last item.
char* gfx_font_next_item(char** cursor, bool* last);
// The current language's character-set code, 0 for an unknown language.
[[nodiscard]] int32_t gfx_font_language_charset();
// The UI_FONT_FONTS key.
[[nodiscard]] db_handle gfx_font_families_key();
// The entry's metrics cache when one was made, else null.
[[nodiscard]] ui_font_metrics_t* gfx_font_entry_metrics_if_made(ui_font font);
// Frees the entry's metrics cache with its tables (shutdown).
void gfx_font_free_metrics(ui_font font);
