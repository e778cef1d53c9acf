// Drawing images into graphics contexts: plain, display-scaled, tinted,
// stretched, tiled and nine-sliced, with the driver's objects made on
// demand and kept in the record; pixel hit tests and captures. Main thread
// only; the stretch buffer and scratch images are shared, so drawing is
// not re-entrant beyond its own nested calls.
#pragma once

#include <cstdint>

#include "ui/images/img_record.h"
#include "ui/images/img_resample.h"
#include "ui/kernel/krn_class.h"

namespace imgstore {

// Draw flags.
enum : int32_t {
    UI_IMGDRAW_EMBOSS = 0x1,
    UI_IMGDRAW_DIM = 0x2,
    UI_IMGDRAW_INVERT = 0x4,
    UI_IMGDRAW_STENCIL = 0x8,
    UI_IMGDRAW_OPAQUE = 0x10,
    UI_IMGDRAW_NO_TINT = 0x20,
    UI_IMGDRAW_NO_SCALE = 0x40,
    UI_IMGDRAW_ANIMATE = 0x80,
};

// Draws the record's image at its x, y in its context (a ui_gfx). The
// driver's result, 0 when nothing needed drawing, -1 without a drawable
// context, for an unknown image or a placeholder.
int _ui_image_draw(ui_image_draw_rec* draw, int32_t flags);
// Draws the image in colour (1-bit: its 1 pixels in the second colour).
int _ui_image_draw_colored(ui_image_draw_rec* draw, int32_t flags, int32_t color, int32_t second_color);
// Draws the image into the rectangle, cut by the clip region (or null),
// with margins (or null) and the modes (0 stretch, 1 tile).
int _ui_image_draw_stretched(ui_image_draw_rec* draw, int32_t flags, const ui_rect* rect, void* clip,
                             const ui_image_margins* margins, int32_t horizontal_mode, int32_t vertical_mode);
// Makes and stores the missing colour and mask objects.
int _ui_image_create_sysdep(ui_image_draw_rec* draw);
int _ui_image_create_color_object(ui_image_draw_rec* draw, ui_gfx* gfx);
// A private set of objects in the record, destroyed by the caller with
// _ui_image_ref_destroy_sysdep.
int _ui_image_ref_recreate_sysdep(ui_image_draw_rec* draw);
int _ui_image_ref_destroy_sysdep(ui_image_draw_rec* draw);
// Whether the pixel drawn at the record's x, y (the image drawn into rect,
// default its own size) is visible: 0 with *visible 1 or 0, or -1.
int _ui_image_pixel_is_opaque(ui_image_draw_rec* draw, const ui_rect* rect, const ui_image_margins* margins,
                              int32_t horizontal_mode, int32_t vertical_mode, int32_t* visible);
// Captures the target into the info (depth 24 when asked).
int _ui_image_capture(void* target, int32_t depth_24, ui_image_info* info);
// Switches the record to its image's current frame. 1.
int _ui_image_ref_current_frame(ui_image_draw_rec* draw);

} // namespace imgstore
