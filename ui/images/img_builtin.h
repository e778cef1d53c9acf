// The toolkit's own images: the logo in three sizes, the 79 built-in
// pictures defined as BIF text (cursors, window buttons, file-dialog and
// message icons, component glyphs), the menu glyphs redrawn at the
// system's check-mark size, and the table of the built-in images a style
// may draw in their place. Built-in images are static. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

namespace imgstore {

inline constexpr int32_t UI_BUILTIN_IMAGE_COUNT = 79;

// One row of the built-in image table: the record's name and its two
// definitions (either may be null).
struct ui_builtin_image {
    const char* name;
    const char* low_color;
    const char* normal;
};

[[nodiscard]] const ui_builtin_image* _ui_image_builtin_table();
// The style part that may draw the image, -1 for images not in the table.
[[nodiscard]] int32_t _ui_image_style_part(db_handle image);
// Fills the database with the built-in images and starts the clean-up
// timer. 0.
int _ui_image_init_builtin();
// The generated menu glyphs; 0.
int _ui_image_make_menu_arrows();
int _ui_image_make_menu_check();
int _ui_image_make_menu_cascade();
int _ui_image_make_menu_radio();

} // namespace imgstore
