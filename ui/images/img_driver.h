// The image driver: eleven operations per display kind that make, draw and
// destroy the window-system objects of an image (colour, mask and
// monochrome bitmaps, a cursor), capture bitmaps into pixels, and answer
// the system's menu check size and its own pictures of built-in images.
// Kind 0 (no graphics) makes the placeholder object 1 so the store's logic
// runs unchanged; kind 2 is the platform's native row; kinds 1 and 3
// refuse. Every operation answers 0 or -1. Main thread only.
#pragma once

#include <cstdint>

#include "platform/display/plat_wintypes.h"
#include "ui/images/img_record.h"
#include "ui/images/img_resample.h"
#include "ui/kernel/krn_class.h"

namespace imgstore {

// The placeholder object of the kind without graphics.
inline void* const UI_IMAGE_NO_GRAPHICS_OBJECT = reinterpret_cast<void*>(1);

using ImgDriverObjectFn = int(ui_image_draw_rec* draw);
// Pixel positions by palette entry: lists[i] holds lengths[i] points.
using ImgDriverCreateFn = int(ui_image_draw_rec* draw, ui_gfx* gfx, const ui_point* const* lists,
                              const int32_t* lengths, int32_t count, const uint32_t* palette);
using ImgDriverDrawFn = int(ui_image_draw_rec* draw, int32_t flags);
using ImgDriverDrawStretchedFn = int(ui_gfx* gfx, const ui_rect* rect, ui_image_draw_rec* draw, int32_t image_flags,
                                     const ui_rect* source, void* clip, const ui_image_margins* margins,
                                     int32_t horizontal_mode, int32_t vertical_mode);
using ImgDriverCaptureFn = int(void* bitmap, ui_image_info* info);
using ImgDriverMenuCheckSizeFn = int(int32_t* width, int32_t* height);
using ImgDriverSystemImageFn = int(ui_image_draw_rec* draw, void** on_black, void** on_white);

struct ui_image_driver {
    ImgDriverObjectFn* create_mask;           // 0: one bit per pixel, 1 transparent
    ImgDriverObjectFn* create_mono;           // 1: one bit per pixel, 0 dark
    ImgDriverCreateFn* create;                // 2: the colour object
    ImgDriverObjectFn* destroy;               // 3: colour, mask and monochrome objects
    ImgDriverObjectFn* create_cursor;         // 4
    ImgDriverObjectFn* destroy_cursor;        // 5
    ImgDriverDrawFn* draw;                    // 6
    ImgDriverDrawStretchedFn* draw_stretched; // 7
    ImgDriverCaptureFn* capture;              // 8
    ImgDriverMenuCheckSizeFn* menu_check_size; // 9
    ImgDriverSystemImageFn* system_image;     // 10
};

// The row of the display kind (0-3; others refuse).
[[nodiscard]] const ui_image_driver* _ui_image_driver(int32_t display_kind);
// The native row (display kind 2), over the platform's drawing layer.
[[nodiscard]] const ui_image_driver* _uint_image_driver();
// The row of the current display kind.
[[nodiscard]] const ui_image_driver* _ui_image_current_driver();

// The native row's system pictures of built-in images. The shell picture
// of a folder, drive or file image (large set for the large size), made
// from the icon theme on the first request and kept for the process; none
// for other images or a picture the theme lacks.
[[nodiscard]] PlatHicon _uint_image_shell_icon(const ui_image_draw_rec* draw, int32_t* large);
// The system icon (cursor 0, large set for the large size) or system
// cursor (cursor 1) that a message or cursor image stands for; 0 for none.
[[nodiscard]] uint16_t _uint_image_system_resource(const ui_image_draw_rec* draw, int32_t* cursor, int32_t* large);

} // namespace imgstore
