// Shared by the Windows font row's modules. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/display/plat_font.h"
#include "ui/graphics/gfx_font.h"

// Bytes of a font's name table before its name records.
inline constexpr size_t WIN_NAME_TABLE_HEADER = 6;

// The screen's vertical pixels per inch, read once.
[[nodiscard]] int32_t _uint_font_get_dpi();
// The font quality switch: 0 none, else the native quality; read once.
[[nodiscard]] int32_t _uint_font_get_quality_override();
// Name (a static buffer the next call overwrites), style and whole point
// size of a logical font with its text metrics.
void _uint_font_info_from_logfont(const PlatLogFontW& font, const PlatTextMetricW& metrics, const char** name,
                                  int32_t* style, double* size);
// Appends to *names (a growable array of getmem copies) the family names of
// a 'name' table of size bytes that differ from face and are not there yet.
void _uint_font_read_family_names(const uint8_t* table, size_t size, const char* face, char*** names);
// Appends the Windows face names the font layer answers with family.
void _uint_font_add_windows_names(const char* family, char*** names);
// Slots 2 and 3: every role's system font into the table; 0.
int _uint_font_setup_roles(ui_font_role_entry* roles);
// Slot 13: a new path (freemem) of the family's font file; 0, or -1.
int _uint_font_find_file(const char* family, int32_t style, char** path);
// A native font of the user's window-metrics value, or null.
[[nodiscard]] void* _uint_font_from_window_metrics(const char* value_name);
