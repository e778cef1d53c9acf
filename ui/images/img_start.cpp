// This module implements the image store's start: the image query table
// filled with the store's operations.
#include "ui/images/img_start.h"

#include "ui/database/queries/img_queries.h"
#include "ui/images/img_anim.h"
#include "ui/images/img_builtin.h"
#include "ui/images/img_codec.h"
#include "ui/images/img_draw.h"
#include "ui/images/img_driver.h"
#include "ui/images/img_record.h"
#include "ui/images/img_resample.h"
#include "ui/images/img_store.h"

namespace {

// The graphics layer hands the hot spot as a point and pixels it keeps.
int set_geometry(db_handle image, int32_t width, int32_t height, int32_t depth, const ui_point* hot_spot,
                 const uint8_t* pixels)
{
    // The store takes the hot spot as one pixel index, row by row, so width must be the image's
    // own: point (5, 2) in an image 32 wide becomes 5 + 2 * 32 = 69. A null point or a negative
    // coordinate becomes -1, which get_geometry turns back into (-1, -1).
    const int32_t index = hot_spot != nullptr && hot_spot->x >= 0 && hot_spot->y >= 0
                              ? hot_spot->x + hot_spot->y * width
                              : -1;
    // The cast only fits the store's non-const parameter type.
    return imgstore::_ui_image_db_set_geometry(image, width, height, depth, index, const_cast<uint8_t*>(pixels));
}

// The four fields of the rectangle are margins here, not a position and size: width carries the
// right margin and height the bottom one.
imgstore::ui_image_margins edges_of(const ui_rect* margins)
{
    return {margins->x, margins->y, margins->width, margins->height};
}

// The graphics layer draws an image by handle into a rectangle, repeating
// or stretching it in each direction.
int draw_stretched(db_handle image, ui_gfx* gfx, int32_t flags, const ui_rect* rect, void* clip,
                   const ui_rect* margins, int32_t repeat, int32_t option)
{
    // Zeroing the record leaves its object pointers null before the handle, name and context go
    // in.
    ui_image_draw_rec draw{};
    draw.ref = {image, imgstore::_ui_image_db_get_name(image)};
    draw.hot_x = draw.hot_y = -1;
    draw.context = gfx;
    imgstore::ui_image_margins edges{};
    if (margins != nullptr)
        edges = edges_of(margins);
    // Absent margins are passed on as null, not as four zeros, so the callee can tell the two
    // apart. The edges live on this stack frame and are valid only during the call.
    return imgstore::_ui_image_draw_stretched(&draw, flags, rect, clip, margins != nullptr ? &edges : nullptr, repeat,
                                              option);
}

// The window layer's icons: the image at the icon size as new colour and
// mask bitmaps that the caller deletes.
int icon_bitmaps(db_handle image, int32_t width, int32_t height, void** color, void** mask)
{
    *color = *mask = nullptr;
    // Both outputs are already null at this point, so each failing return leaves the caller
    // nothing to delete.
    if (image == DB_HANDLE_ERROR || width <= 0 || height <= 0)
        return -1;
    ui_image_draw_rec draw{};
    draw.ref = {image, imgstore::_ui_image_db_get_name(image)};
    draw.hot_x = draw.hot_y = -1;
    // Scaling works on the draw record and has to come before the objects are made from it. Only a
    // result of 1 counts as success; 0 fails here too.
    if (imgstore::_ui_image_ref_scale(&draw, width, height, 1) != 1)
        return -1;
    const int made = imgstore::_ui_image_ref_recreate_sysdep(&draw);
    // The monochrome object is not wanted; the others pass to the caller.
    ui_image_draw_rec mono{};
    // The record for destroying holds just the monochrome object, so the colour and mask objects
    // in draw survive the call. This runs before the result is checked, so the monochrome object
    // goes on success and failure alike.
    mono.mono_object = draw.mono_object;
    (void)imgstore::_ui_image_current_driver()->destroy(&mono);
    // A colour object is required even when the call reports success. The mask is not checked, so
    // *mask can be null with a result of 0.
    if (made != 0 || draw.color_object == nullptr) {
        // Already destroyed through mono; without clearing it, destroying draw would release the
        // same object twice.
        draw.mono_object = nullptr;
        (void)imgstore::_ui_image_current_driver()->destroy(&draw);
        return -1;
    }
    *color = draw.color_object;
    *mask = draw.mask_object;
    // From here the caller owns both bitmaps, and the draw record goes out of scope without
    // destroying them.
    return 0;
}

// The style manager reads the hot spot as a point.
int get_geometry(db_handle image, int32_t* width, int32_t* height, int32_t* depth, ui_point* hot_spot,
                 uint8_t** pixels)
{
    // The width is read into a local because the hot spot needs it even when the caller passes a
    // null width.
    int32_t w = 0;
    int32_t index = -1;
    const int rc = imgstore::_ui_image_db_get_geometry(image, &w, height, depth, &index, pixels);
    if (width != nullptr)
        *width = w;
    // Undoes the index made by set_geometry: 69 in an image 32 wide gives x = 69 % 32 = 5 and y =
    // 69 / 32 = 2. The test of w prevents a division by zero, and a negative index gives (-1, -1).
    if (hot_spot != nullptr)
        *hot_spot = index >= 0 && w > 0 ? ui_point{index % w, index / w} : ui_point{-1, -1};
    // The outputs above are written whatever the result is, so a caller must check it before using
    // them.
    return rc;
}

int create_from_data(const char* name, const void* data, int32_t size)
{
    // A negative size has to be refused before the cast, since as a size_t it would become a huge
    // length.
    if (size < 0)
        return -1;
    return imgstore::_ui_image_create_from_data(name, static_cast<const uint8_t*>(data), static_cast<size_t>(size));
}

int pixel_is_opaque(ui_image_draw_rec* draw, const ui_rect* rect, const ui_rect* margins, int32_t horizontal,
                    int32_t vertical, int32_t* out)
{
    // The zeroed margins are only a placeholder; with null margins the call below gets null, not
    // their address.
    const imgstore::ui_image_margins edges = margins != nullptr ? edges_of(margins) : imgstore::ui_image_margins{};
    return imgstore::_ui_image_pixel_is_opaque(draw, rect, margins != nullptr ? &edges : nullptr, horizontal,
                                               vertical, out);
}

int resample_rect(uint8_t* destination, int32_t destination_stride, const ui_rect* destination_rect,
                  const uint8_t* source, int32_t source_stride, const ui_rect* source_size, const ui_rect* clip,
                  const ui_rect* margins, int32_t horizontal, int32_t vertical, int32_t shift)
{
    // Changes only the form of the margins; strides, rectangles, modes and shift pass through as
    // given, and null margins stay null.
    const imgstore::ui_image_margins edges = margins != nullptr ? edges_of(margins) : imgstore::ui_image_margins{};
    return imgstore::_ui_image_resample_rect(destination, destination_stride, destination_rect, source,
                                             source_stride, source_size, clip, margins != nullptr ? &edges : nullptr,
                                             horizontal, vertical, shift);
}

// The named image's platform objects made anew: those asked for go to the
// caller, the others are destroyed.
int sysdep_objects(const char* name, void** color, void** mask, void** mono)
{
    ui_image_draw_rec draw{};
    // With no handle at hand, the image is identified by its name alone.
    draw.ref = {DB_HANDLE_ERROR, name};
    draw.hot_x = draw.hot_y = -1;
    // On failure the three outputs are not written, unlike in icon_bitmaps, which sets its own to
    // null first.
    if (imgstore::_ui_image_ref_recreate_sysdep(&draw) != 0)
        return -1;
    ui_image_draw_rec rest{};
    // The three arrays must keep the same order of colour, mask and monochrome, because one index
    // picks the matching entry in each.
    void** const outputs[] = {color, mask, mono};
    void** const made[] = {&draw.color_object, &draw.mask_object, &draw.mono_object};
    void** const unwanted[] = {&rest.color_object, &rest.mask_object, &rest.mono_object};
    // Each object ends in exactly one place. With mask null and the others given, colour and
    // monochrome go to the caller while the mask lands in rest.mask_object and is destroyed below.
    // Slots of rest that receive nothing stay null from its zeroing.
    for (int i = 0; i < 3; ++i)
        *(outputs[i] != nullptr ? outputs[i] : unwanted[i]) = *made[i];
    (void)imgstore::_ui_image_current_driver()->destroy(&rest);
    return 0;
}

} // namespace

void _ui_images_start()
{
    // Remembered animations are dropped before the queries are filled and handed over.
    _ui_image_forget_all_animations();
    // Zeroed first, so a slot not assigned below is null rather than garbage. A query added to the
    // table needs its own assignment here.
    ui_img_queries queries{};
    queries.size = sizeof queries;
    queries.image_db_find = imgstore::_ui_image_db_find;
    queries.image_db_add = imgstore::_ui_image_db_add;
    queries.image_db_set_flags = imgstore::_ui_image_db_set_flags;
    // The adapters defined above stand where the caller's types differ from the store's, such as a
    // point for an index or a rectangle for margins; the other slots take the store's functions
    // directly.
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
    queries.image_db_get_flags = imgstore::_ui_image_db_get_flags;
    queries.image_db_get_name = imgstore::_ui_image_db_get_name;
    queries.image_db_get_geometry = get_geometry;
    queries.image_remove = imgstore::_ui_image_remove;
    queries.image_create_from_data = create_from_data;
    queries.image_ref_get_size = imgstore::_ui_image_ref_get_size;
    queries.image_ref_get_unscaled_size = imgstore::_ui_image_ref_get_unscaled_size;
    queries.image_ref_scale = imgstore::_ui_image_ref_scale;
    queries.image_draw = imgstore::_ui_image_draw;
    queries.get_image_info = imgstore::GetImageInfo;
    queries.image_set_info = imgstore::_ui_image_set_info;
    queries.image_get_depth = imgstore::_ui_image_get_depth;
    queries.image_create_sysdep = imgstore::_ui_image_create_sysdep;
    queries.image_pixel_is_opaque = pixel_is_opaque;
    queries.image_resample_rect = resample_rect;
    queries.image_style_part = imgstore::_ui_image_style_part;
    queries.image_capture = imgstore::_ui_image_capture;
    queries.image_sysdep_objects = sysdep_objects;
    queries.image_write = _ui_image_write;
    queries.image_decode_data = _ui_image_decode_data;
    queries.remove_image = imgstore::RemoveImage;
    queries.parse_bif_string = _ui_image_parse_bif_string;
    queries.write_bif = _ui_image_write_bif;
    queries.list_names = imgstore::_ui_image_list_names;
    // Installed last, once the table is complete.
    _ui_img_set_queries(&queries);
}
