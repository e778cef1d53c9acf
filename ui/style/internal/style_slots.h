// The style manager's own answers behind the slots of style_queries.h that
// the layers below call: the style start installs them, and the style
// manager's code calls them directly, so that its answers never depend on
// the table being filled.
#pragma once

#include <cstdint>

#include "ui/style/style.h"

[[nodiscard]] ui_font style_get_font(int32_t style, int32_t part, ui_font font);
int style_measure_text(int32_t style, int32_t part, ui_font font, const char16_t* text, int32_t length, int32_t flags,
                       ui_size* out);
int style_draw_background(ui_gfx* gfx, int32_t style, int32_t part, int32_t state, const ui_rect* rect,
                          const ui_rect* clip, const ui_rect* excluded);
int style_draw_image(ui_gfx* gfx, int32_t style, int32_t part, int32_t state, const char* image, int32_t flags,
                     const ui_rect* rect);
int style_draw_text(ui_gfx* gfx, int32_t style, int32_t part, int32_t state, ui_font font, const char16_t* text,
                    int32_t flags, const ui_rect* rect);
int style_get_image_size(int32_t style, int32_t part, const char* image, int32_t flags, ui_size* out);
[[nodiscard]] int32_t style_get_text_color(int32_t style, int32_t part, int32_t state);
int style_get_content_offset(int32_t style, int32_t part, int32_t state, ui_point* out);
int style_get_size(int32_t style, int32_t part, ui_size* size);
