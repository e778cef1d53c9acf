// This module implements the image driver's rows of the display kinds
// without a window system: kind 0 answers with placeholder objects, kinds 1
// and 3 refuse.
#include "ui/images/img_driver.h"

#include "ui/kernel/ui_init.h"

namespace imgstore {
namespace {

// ---- Kind 0: no graphics ----
int none_create_mask(ui_image_draw_rec* draw)
{
    // The value is a non-null marker, so a test for an existing mask succeeds; it points to no
    // memory and must not be dereferenced.
    draw->mask_object = UI_IMAGE_NO_GRAPHICS_OBJECT;
    return 0;
}

int none_create_mono(ui_image_draw_rec* draw)
{
    draw->mono_object = UI_IMAGE_NO_GRAPHICS_OBJECT;
    return 0;
}

int none_create(ui_image_draw_rec* draw, ui_gfx*, const ui_point* const*, const int32_t*, int32_t, const uint32_t*)
{
    // The point lists and palette are ignored, so this succeeds whatever the pixels are.
    draw->color_object = UI_IMAGE_NO_GRAPHICS_OBJECT;
    return 0;
}

int none_destroy(ui_image_draw_rec* draw)
{
    // Nothing is freed because the marker was never allocated. The cursor field is left to
    // none_destroy_cursor.
    draw->color_object = draw->mask_object = draw->mono_object = nullptr;
    return 0;
}

int none_create_cursor(ui_image_draw_rec* draw)
{
    draw->cursor = UI_IMAGE_NO_GRAPHICS_OBJECT;
    return 0;
}

int none_destroy_cursor(ui_image_draw_rec* draw)
{
    draw->cursor = nullptr;
    return 0;
}

int none_draw(ui_image_draw_rec*, int32_t)
{
    // Drawing nothing counts as success, so callers go on as if the image had been shown.
    return 0;
}

int none_draw_stretched(ui_gfx*, const ui_rect*, ui_image_draw_rec*, int32_t, const ui_rect*, void*,
                        const ui_image_margins*, int32_t, int32_t)
{
    return 0;
}

int refuse_capture(void*, ui_image_info*)
{
    // Serves both rows. The info record is not written, so a caller must check the result before
    // reading it.
    return -1;
}

int refuse_menu_check_size(int32_t*, int32_t*)
{
    return -1;
}

int refuse_system_image(ui_image_draw_rec*, void**, void**)
{
    return -1;
}

// Making, destroying and drawing succeed here, while the three operations that would need real
// window-system data refuse.
const ui_image_driver s_none = {
    .create_mask = none_create_mask,
    .create_mono = none_create_mono,
    .create = none_create,
    .destroy = none_destroy,
    .create_cursor = none_create_cursor,
    .destroy_cursor = none_destroy_cursor,
    .draw = none_draw,
    .draw_stretched = none_draw_stretched,
    .capture = refuse_capture,
    .menu_check_size = refuse_menu_check_size,
    .system_image = refuse_system_image,
};

// ---- Kinds 1 and 3: nothing is made ----
int refuse_object(ui_image_draw_rec*)
{
    return -1;
}

int refuse_create(ui_image_draw_rec*, ui_gfx*, const ui_point* const*, const int32_t*, int32_t, const uint32_t*)
{
    return -1;
}

int refuse_draw(ui_image_draw_rec*, int32_t)
{
    return -1;
}

int refuse_draw_stretched(ui_gfx*, const ui_rect*, ui_image_draw_rec*, int32_t, const ui_rect*, void*,
                          const ui_image_margins*, int32_t, int32_t)
{
    return -1;
}

// Destroying refuses too and leaves the record's pointers as they were, unlike none_destroy.
const ui_image_driver s_refusing = {
    .create_mask = refuse_object,
    .create_mono = refuse_object,
    .create = refuse_create,
    .destroy = refuse_object,
    .create_cursor = refuse_object,
    .destroy_cursor = refuse_object,
    .draw = refuse_draw,
    .draw_stretched = refuse_draw_stretched,
    .capture = refuse_capture,
    .menu_check_size = refuse_menu_check_size,
    .system_image = refuse_system_image,
};

} // namespace

const ui_image_driver* _ui_image_driver(int32_t display_kind)
{
    if (display_kind == UI_DISPLAY_NONE)
        return &s_none;
    if (display_kind == UI_DISPLAY_WINDOWS)
        return _uint_image_driver();
    // Values outside the known kinds land here as well, for example -1 or 7, so they get a usable
    // row and not null.
    return &s_refusing;
}

const ui_image_driver* _ui_image_current_driver()
{
    // The kind is read on each call, so a row kept by a caller does not follow a later change of
    // kind.
    return _ui_image_driver(_ui_get_display_kind());
}

} // namespace imgstore
