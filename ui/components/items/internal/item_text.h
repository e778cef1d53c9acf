// What the item kinds (List, Table, and the trees to come) measure alike:
// the content margins of a style part, the measuring flags of their
// RichText setting, the text format of a part with their symbols, a label's
// single-line size in their font, and the displayed size of a named image.
// Main thread only; nothing here reports.
#pragma once

#include <cstdint>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/database/ui_geometry.h"
#include "ui/graphics/gfx_ftext.h"

namespace comp {

// The content margins of one of the component's style parts (0 where the
// style gives none).
[[nodiscard]] margins style_part_margins(db_handle component, int32_t part);
// The measuring flags of RichText: UI_HTML and UI_RICHTEXT each select
// their rich-text measuring, plain text none.
[[nodiscard]] int32_t item_rich_text_flags(db_handle component);
// The component's symbols and style with the part.
[[nodiscard]] ui_text_format item_text_format(db_handle component, int32_t part);
// A single line's size in the component's font (0 x 0 for null or when it
// cannot be measured).
[[nodiscard]] ui_size item_line_size(db_handle component, const char16_t* text, int32_t part);
// The displayed size of a named image (0 x 0 when unknown).
[[nodiscard]] ui_size named_image_size(const char* name);

} // namespace comp
