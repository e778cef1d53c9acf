// This module implements the image store's start: the image query table
// filled with the store's operations.
#include "ui/images/img_start.h"

#include "ui/images/img_builtin.h"
#include "ui/images/img_draw.h"
#include "ui/images/img_driver.h"
#include "ui/images/img_queries.h"
#include "ui/images/img_record.h"
#include "ui/images/img_store.h"

namespace {

// The graphics layer hands the hot spot as a point and pixels it keeps.
int set_geometry(db_handle image, int32_t width, int32_t height, int32_t depth, const ui_point* hot_spot,
                 const uint8_t* pixels)
{
    const int32_t index = hot_spot != nullptr && hot_spot->x >= 0 && hot_spot->y >= 0
                              ? hot_spot->x + hot_spot->y * width
                              : -1;
    return imgstore::_ui_image_db_set_geometry(image, width, height, depth, index, const_cast<uint8_t*>(pixels));
}

// The graphics layer draws an image by handle into a rectangle, repeating
// or stretching it in each direction.
int draw_stretched(db_handle image, ui_gfx* gfx, int32_t flags, const ui_rect* rect, void* clip,
                   const ui_rect* margins, int32_t repeat, int32_t option)
{
    ui_image_draw_rec draw{};
    draw.ref = {image, imgstore::_ui_image_db_get_name(image)};
    draw.hot_x = draw.hot_y = -1;
    draw.context = gfx;
    imgstore::ui_image_margins edges{};
    if (margins != nullptr)
        edges = {margins->x, margins->y, margins->width, margins->height};
    return imgstore::_ui_image_draw_stretched(&draw, flags, rect, clip, margins != nullptr ? &edges : nullptr, repeat,
                                              option);
}

// The window layer's icons: the image at the icon size as new colour and
// mask bitmaps that the caller deletes.
int icon_bitmaps(db_handle image, int32_t width, int32_t height, void** color, void** mask)
{
    *color = *mask = nullptr;
    if (image == DB_HANDLE_ERROR || width <= 0 || height <= 0)
        return -1;
    ui_image_draw_rec draw{};
    draw.ref = {image, imgstore::_ui_image_db_get_name(image)};
    draw.hot_x = draw.hot_y = -1;
    if (imgstore::_ui_image_ref_scale(&draw, width, height, 1) != 1)
        return -1;
    const int made = imgstore::_ui_image_ref_recreate_sysdep(&draw);
    // The monochrome object is not wanted; the others pass to the caller.
    ui_image_draw_rec mono{};
    mono.mono_object = draw.mono_object;
    (void)imgstore::_ui_image_current_driver()->destroy(&mono);
    if (made != 0 || draw.color_object == nullptr) {
        draw.mono_object = nullptr;
        (void)imgstore::_ui_image_current_driver()->destroy(&draw);
        return -1;
    }
    *color = draw.color_object;
    *mask = draw.mask_object;
    return 0;
}

} // namespace

void _ui_images_start()
{
    ui_img_queries queries{};
    queries.size = sizeof queries;
    queries.image_db_find = imgstore::_ui_image_db_find;
    queries.image_db_add = imgstore::_ui_image_db_add;
    queries.image_db_set_flags = imgstore::_ui_image_db_set_flags;
    queries.image_db_set_geometry = set_geometry;
    queries.image_load = imgstore::_ui_image_load;
    queries.image_load_cursor = imgstore::_ui_image_load_cursor;
    queries.symbol_image_load = imgstore::_ui_symbol_image_load;
    queries.image_destroy_sysdep_by_name = imgstore::_ui_image_destroy_sysdep_by_name;
    queries.image_init_builtin = imgstore::_ui_image_init_builtin;
    queries.image_destroy_all_sysdep = imgstore::_ui_image_destroy_all_sysdep;
    queries.image_refresh_all = imgstore::_ui_image_refresh_all;
    queries.image_draw_stretched = draw_stretched;
    queries.image_destroy_sysdep = imgstore::_ui_image_destroy_sysdep;
    queries.image_get_cursor = imgstore::_ui_image_get_cursor;
    queries.image_get_cursor_by_name = imgstore::_ui_image_get_cursor_by_name;
    queries.image_icon_bitmaps = icon_bitmaps;
    _ui_img_set_queries(&queries);
}
