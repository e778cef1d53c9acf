// Shared pieces of the style-definition operation set: image usability,
// draw records, and the drawing slots.
#pragma once

#include <cstdint>

#include "ui/style/style.h"

// 1 when the image's display size reads and its system objects exist or
// can be made; its flags then in *flags.
[[nodiscard]] int style_image_usable(db_handle image, int32_t* flags);

int style_sdf_draw_background(ui_gfx* gfx, void* data, const int32_t* map, int32_t part, int32_t state, int32_t mode,
                              const ui_rect* rect, ui_gfx_region clip);
int style_sdf_draw_image(ui_gfx* gfx, void* data, const int32_t* map, int32_t part, int32_t state,
                         const char* image, int32_t flags, const ui_rect* rect);
int style_sdf_draw_text(ui_gfx* gfx, void* data, const int32_t* map, int32_t part, int32_t state, ui_font font,
                        const char16_t* text, int32_t flags, const ui_rect* rect);
