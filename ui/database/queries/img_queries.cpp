// The table of image-store queries with its defaults.
#include "ui/database/queries/img_queries.h"

#include "ui/database/queries/ui_query_table.h"

namespace {

// Routes image requests from the database, kernel, graphics, style and clipboard code through one
// table of function pointers. Each forwarder below hands its arguments unchanged to a slot of
// s_queries and returns the slot's result. s_queries begins as a copy of this default table and
// _ui_img_set_queries overlays what a filler supplies, so a call made before the install gets a
// failure answer instead of a jump through null. The forwarders do not test their slot, so a slot
// added to the struct needs a default here too; one left out would be a null pointer.
const ui_img_queries s_default_queries = {
    .size = sizeof(ui_img_queries),
    .image_load = ui_query_answer<ImgLoadFn, -1>::call,
    .image_load_cursor = ui_query_answer<ImgLoadFn, -1>::call,
    .symbol_image_load = ui_query_answer<ImgLoadFn, -1>::call,
    .image_db_find = ui_query_answer<ImgFindFn, DB_HANDLE_ERROR>::call,
    .image_destroy_sysdep_by_name = ui_query_answer<ImgDestroyFn, -1>::call,
    .image_init_builtin = ui_query_default<-1>{},
    .image_destroy_all_sysdep = ui_query_default<-1>{},
    .image_refresh_all = ui_query_default<-1>{},
    .image_db_add = ui_query_default<DB_HANDLE_ERROR>{},
    .image_db_set_flags = ui_query_default<-1>{},
    .image_db_set_geometry = ui_query_default<-1>{},
    .image_draw_stretched = ui_query_default<-1>{},
    .image_destroy_sysdep = ui_query_default<-1>{},
    .image_get_cursor = ui_query_default<nullptr>{},
    .image_get_cursor_by_name = ui_query_default<nullptr>{},
    .image_icon_bitmaps = ui_query_default<-1>{},
    .get_image_info = ui_query_default<-1>{},
    .image_set_info = ui_query_default<-1>{},
    .image_draw = ui_query_default<-1>{},
    .image_get_depth = ui_query_default<-1>{},
    .image_ref_get_size = ui_query_default<-1>{},
    .image_db_get_flags = ui_query_default<0>{},
    .image_db_get_name = ui_query_default<nullptr>{},
    .image_db_get_geometry = ui_query_default<-1>{},
    .image_remove = ui_query_default<-1>{},
    .image_create_from_data = ui_query_default<-1>{},
    .image_ref_get_unscaled_size = ui_query_default<-1>{},
    .image_ref_scale = ui_query_default<0>{},
    .image_create_sysdep = ui_query_default<-1>{},
    .image_pixel_is_opaque = ui_query_default<-1>{},
    .image_resample_rect = ui_query_default<-1>{},
    .image_style_part = ui_query_default<-1>{},
    .image_capture = ui_query_default<-1>{},
    .image_sysdep_objects = ui_query_default<-1>{},
    .image_write = ui_query_default<-1>{},
    .image_decode_data = ui_query_default<-1>{},
    .remove_image = ui_query_default<-1>{},
    .parse_bif_string = ui_query_default<-1>{},
    .write_bif = ui_query_default<-1>{},
    .list_names = ui_query_default<0>{},
};

// A separate copy, so that installing a table leaves s_default_queries intact for a later reset
// and for the comparison in _ui_img_query_slot_is_default. It has to stay below the defaults:
// variables of one source file that are initialised at start-up are initialised in the order of
// their definitions, and a copy taken earlier could pick up empty slots.
ui_img_queries s_queries = s_default_queries;

} // namespace

// The size field at the head of table bounds what is taken from it. With 8-byte pointers and
// size_t, a filler whose size is 24 covers only image_load and image_load_cursor (8 + 2 * 8);
// symbol_image_load and everything after it stay at their defaults. A filler must therefore set
// size, and existing slots must not be reordered.
void _ui_img_set_queries(const ui_img_queries* table)
{
    ui_query_table_install_sized(s_queries, s_default_queries, table);
}

// The argument is a byte offset, not a slot number, so callers pass offsetof(ui_img_queries,
// slot). With 8-byte pointers image_load is at 8 and image_load_cursor at 16.
int _ui_img_query_slot_is_default(size_t at)
{
    return ui_query_table_slot_is_default(s_queries, s_default_queries, at);
}

int _ui_image_load(const char* name, int32_t search_place)
{
    return s_queries.image_load(name, search_place);
}

int _ui_image_load_cursor(const char* name, int32_t search_place)
{
    return s_queries.image_load_cursor(name, search_place);
}

int _ui_symbol_image_load(const char* name, int32_t search_place)
{
    return s_queries.symbol_image_load(name, search_place);
}

db_handle _ui_image_db_find(const char* name)
{
    // DB_HANDLE_ERROR stands both for an unknown name and for a table that has not been filled;
    // only _ui_img_query_slot_is_default tells the two apart.
    return s_queries.image_db_find(name);
}

int _ui_image_destroy_sysdep_by_name(const char* name)
{
    return s_queries.image_destroy_sysdep_by_name(name);
}

// ---- The kernel's slots ----

int _ui_krn_image_init_builtin()
{
    // Answers -1 while the default is in place, so the image store has to install its table before
    // the kernel asks for the built-in images.
    return s_queries.image_init_builtin();
}

int _ui_krn_image_destroy_all_sysdep()
{
    return s_queries.image_destroy_all_sysdep();
}

int _ui_image_refresh_all()
{
    return s_queries.image_refresh_all();
}

db_handle _ui_image_db_add(const char* name, int32_t static_flag)
{
    return s_queries.image_db_add(name, static_flag);
}

int _ui_image_db_set_flags(db_handle image, int32_t flags)
{
    return s_queries.image_db_set_flags(image, flags);
}

int _ui_image_db_set_geometry(db_handle image, int32_t width, int32_t height, int32_t depth, const ui_point* hot_spot,
                              const uint8_t* pixels)
{
    return s_queries.image_db_set_geometry(image, width, height, depth, hot_spot, pixels);
}

int _ui_image_draw_stretched(db_handle image, ui_gfx* gfx, int32_t flags, const ui_rect* rect, void* clip,
                             const ui_rect* margins, int32_t repeat, int32_t option)
{
    return s_queries.image_draw_stretched(image, gfx, flags, rect, clip, margins, repeat, option);
}

int _ui_image_destroy_sysdep(db_handle image)
{
    return s_queries.image_destroy_sysdep(image);
}

// The cursor slots default to nullptr and not to -1, because a caller that tests the pointer
// against null would take -1 cast to a pointer for a real cursor.
void* _ui_image_get_cursor(db_handle image)
{
    return s_queries.image_get_cursor(image);
}

void* _ui_image_get_cursor_by_name(const char* name)
{
    return s_queries.image_get_cursor_by_name(name);
}

int _ui_image_icon_bitmaps(db_handle image, int32_t width, int32_t height, void** color, void** mask)
{
    return s_queries.image_icon_bitmaps(image, width, height, color, mask);
}

// ---- The formatted text's slots ----

int _ui_gfx_image_get_info(const char* name, ui_image_info* info, const ui_rect* rect)
{
    // Uses the same slot as _ui_krn_image_get_info, so a filler that replaces get_image_info
    // changes the answer for the formatted text and for the kernel together. The two set_info
    // forwarders share image_set_info in the same way.
    return s_queries.get_image_info(name, info, rect);
}

int _ui_gfx_image_set_info(const char* name, ui_image_info* info, const ui_rect* rect)
{
    return s_queries.image_set_info(name, info, rect);
}

int32_t _ui_gfx_image_get_depth(const char* name)
{
    return s_queries.image_get_depth(name);
}

// ---- The style manager's slots ----

int32_t _ui_img_db_get_flags(db_handle image)
{
    // A result of 0 is ambiguous: the record may have no flags set, may be unknown, or the slot
    // may still hold its default.
    return s_queries.image_db_get_flags(image);
}

const char* _ui_img_db_get_name(db_handle image)
{
    return s_queries.image_db_get_name(image);
}

int _ui_img_db_get_geometry(db_handle image, int32_t* width, int32_t* height, int32_t* depth, ui_point* hot_spot,
                              uint8_t** pixels)
{
    return s_queries.image_db_get_geometry(image, width, height, depth, hot_spot, pixels);
}

int _ui_img_remove(db_handle image)
{
    // Removal by handle. The slot remove_image, with its similar name, takes an image name and is
    // reached through _ui_krn_image_remove_named.
    return s_queries.image_remove(image);
}

int _ui_img_create_from_data(const char* name, const void* data, int32_t size)
{
    return s_queries.image_create_from_data(name, data, size);
}

int _ui_img_ref_get_size(ui_image_draw_rec* record)
{
    return s_queries.image_ref_get_size(record);
}

int _ui_img_ref_get_unscaled_size(ui_image_draw_rec* record)
{
    return s_queries.image_ref_get_unscaled_size(record);
}

// Success is 1 here, unlike the neighbouring calls where it is 0. The default is 0 for that
// reason: a -1 would count as true in a plain test and claim that the wanted size was met.
int _ui_img_ref_scale(ui_image_draw_rec* record, int32_t width, int32_t height, int32_t create)
{
    return s_queries.image_ref_scale(record, width, height, create);
}

int _ui_img_draw(ui_image_draw_rec* record, int32_t flags)
{
    return s_queries.image_draw(record, flags);
}

int _ui_img_create_sysdep(ui_image_draw_rec* record)
{
    return s_queries.image_create_sysdep(record);
}

int _ui_img_pixel_is_opaque(ui_image_draw_rec* record, const ui_rect* rect, const ui_rect* margins,
                              int32_t horizontal, int32_t vertical, int32_t* out)
{
    // The verdict is in *out and the return value only says whether there is one, so *out is to be
    // read only after a 0.
    return s_queries.image_pixel_is_opaque(record, rect, margins, horizontal, vertical, out);
}

int _ui_img_resample_rect(uint8_t* destination, int32_t destination_stride, const ui_rect* destination_rect,
                            const uint8_t* source, int32_t source_stride, const ui_rect* source_size,
                            const ui_rect* clip, const ui_rect* margins, int32_t horizontal, int32_t vertical,
                            int32_t shift)
{
    // Many neighbouring arguments share a type, so the compiler would accept two strides or two
    // rectangles in swapped places. Keep the order equal to that of the slot's declaration.
    return s_queries.image_resample_rect(destination, destination_stride, destination_rect, source, source_stride,
                                         source_size, clip, margins, horizontal, vertical, shift);
}

int32_t _ui_img_style_part(db_handle image)
{
    return s_queries.image_style_part(image);
}

int _ui_krn_image_capture(void* target, int32_t no_alpha, ui_image_info* info)
{
    return s_queries.image_capture(target, no_alpha, info);
}

int _ui_krn_image_sysdep_objects(const char* name, void** color, void** mask, void** mono)
{
    return s_queries.image_sysdep_objects(name, color, mask, mono);
}

int _ui_img_write_data(const char* name, const ui_image_info* info, uint8_t** data, size_t* size)
{
    return s_queries.image_write(name, info, data, size);
}

int _ui_img_decode_data(const char* name, const uint8_t* data, size_t size, ui_image_info* info)
{
    return s_queries.image_decode_data(name, data, size, info);
}

int _ui_krn_image_get_info(const char* name, ui_image_info* info, const ui_rect* rect)
{
    return s_queries.get_image_info(name, info, rect);
}

int _ui_krn_image_set_info(const char* name, ui_image_info* info, const ui_rect* rect)
{
    return s_queries.image_set_info(name, info, rect);
}

int _ui_krn_image_remove_named(const char* name)
{
    // Removal by name, a slot apart from image_remove; a filler has to supply both for both ways
    // to work.
    return s_queries.remove_image(name);
}

int _ui_krn_image_parse_bif_string(const char* name, const char** text, ui_image_info* info)
{
    return s_queries.parse_bif_string(name, text, info);
}

int _ui_krn_image_write_bif(const char* name, const ui_image_info* info, char** text)
{
    return s_queries.write_bif(name, info, text);
}

// The default count is 0, which reads as an empty store, so a caller cannot tell from the result
// alone that no table was installed.
int32_t _ui_krn_image_list_names(char*** names)
{
    return s_queries.list_names(names);
}
