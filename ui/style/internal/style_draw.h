// Drawing pieces shared by the style manager's drawing and the
// style-definition drawing slots.
#pragma once

#include <cstdint>

#include "ui/style/style.h"

// The style parts of a window frame, active and inactive.
inline constexpr int32_t STYLE_PART_FRAME = 214;
inline constexpr int32_t STYLE_PART_INACTIVE_FRAME = 231;
// A colour that draws: neither -1 nor the style's "no colour".
[[nodiscard]] inline int style_is_color(int32_t color)
{
    return color != -1 && color != UI_STYLE_NO_COLOR;
}
// One line of text in the context's colour with the text flags' direction.
int style_text_draw(ui_gfx* gfx, ui_font font, const char16_t* text, int32_t flags, const ui_rect* rect);
// Draw records by name (resolved on use) and by handle, hot spot unset.
[[nodiscard]] ui_image_draw_rec style_named_record(const char* name);
[[nodiscard]] ui_image_draw_rec style_handle_record(db_handle image);
