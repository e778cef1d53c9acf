// The tool's property pages and the texts they share: names of colours,
// fonts and character sets, the names of enumerated attribute values, the
// text of any attribute value, and the test whether a component's value
// differs from its class's.
#pragma once

#include <cstdint>
#include <string>

#include "ui/database/db_handle.h"

// ---- Naming ------------------------------------------------------------------
// Each returns a static buffer that its next call overwrites.

// The name of a colour value (a table colour, a user colour, transparent,
// the bad colour or an RGB value); null for a value without a name. Table
// entries without a name give "".
[[nodiscard]] const char* _ui_spy_color_name(int32_t color);
// "Scalable" for 0, else the whole points ("12 point").
[[nodiscard]] const char* _ui_spy_font_size_text(double points);
// The words of the weight, width and slant bits ("Bold Italic"); "" for the
// flags of a face that makes every style.
[[nodiscard]] const char* _ui_spy_font_style_text(int32_t flags);
// The character set of the flags' top byte; "" when it has no name.
[[nodiscard]] const char* _ui_spy_encoding_name(int32_t flags);
// The tree label of a font cache entry: encoding, style words (when any)
// and size; false when the entry is no font or its encoding has no name,
// which leaves it out of the tree.
[[nodiscard]] bool _ui_spy_font_label(db_handle entry, std::string* label);
