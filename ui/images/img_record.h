// The image record: every image the toolkit knows is one direct-keyclass
// key under "UI_IMAGE", found by name through the kernel's name hash. This
// header holds the pixel analysis that sets the transparency flags and the
// accessors of the record's values (its flags and the records through which
// images travel are in ui/database/ui_image_info.h). The record owns its
// pixels; the database owns its names and lists. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/database/ui_image_info.h"

// ---- Pixel analysis ----------------------------------------------------------
// The analysis bits of a width x height picture of the depth.
[[nodiscard]] int32_t _ui_image_compute_flags(int32_t width, int32_t height, int32_t depth, const uint8_t* pixels);

// ---- The image database --------------------------------------------------------
// Records live under the kernel's "UI_IMAGE" key, keyed by a counter's
// decimal text; the image's name (value 1) is found through the key's name
// hash. Handles of none are DB_HANDLE_ERROR. The store's own operations sit
// in namespace imgstore: the global functions of the same names are the
// image query table's entries, through which the layers below reach them.
namespace imgstore {

// The record of name, or a new one (flags 1 when static_flag, else 0).
[[nodiscard]] db_handle _ui_image_db_add(const char* name, int32_t static_flag);
// By the whole name, or by its first n characters.
[[nodiscard]] db_handle _ui_image_db_find(const char* name);
[[nodiscard]] db_handle _ui_image_db_find_len(const char* name, int32_t n);
// 0 for a bad handle.
[[nodiscard]] int32_t _ui_image_db_get_flags(db_handle image);
int _ui_image_db_set_flags(db_handle image, int32_t flags);
// The database's copy of the name (not to be freed).
[[nodiscard]] const char* _ui_image_db_get_name(db_handle image);
// Values 2 to 6 into the outs that are not null; 0 always (a bad handle
// leaves them as they were).
int _ui_image_db_get_geometry(db_handle image, int32_t* width, int32_t* height, int32_t* depth, int32_t* hot_spot,
                              uint8_t** pixels);
// Writes values 2 to 5; value 6 only when pixels are given or the size is
// not positive. The old buffer is the caller's to free.
int _ui_image_db_set_geometry(db_handle image, int32_t width, int32_t height, int32_t depth, int32_t hot_spot,
                              uint8_t* pixels);
// Values 7 to 10: colour, mask, monochrome object, cursor. The setter writes
// only the values whose pointer is given, taking the pointed-to object.
int _ui_image_db_get_sysdep(db_handle image, void** color, void** mask, void** mono, void** cursor);
int _ui_image_db_set_sysdep(db_handle image, void* const* color, void* const* mask, void* const* mono,
                            void* const* cursor);
[[nodiscard]] db_handle _ui_image_db_get_source(db_handle image);
int _ui_image_db_set_source(db_handle image, db_handle source);
// The list (value 12) and the delays (value 13), the database's arrays or
// null; the count of the last list asked for.
int32_t _ui_image_db_get_lists(db_handle image, const int32_t** list, const int32_t** delays);
// Stores count entries (copied) and, when given, count delays; see the
// image record for what an empty count does.
int _ui_image_db_set_lists(db_handle image, int32_t count, const int32_t* list, const int32_t* delays);
[[nodiscard]] int32_t _ui_image_db_get_frame(db_handle image);
int _ui_image_db_set_frame(db_handle image, int32_t frame);
[[nodiscard]] void* _ui_image_db_get_timer(db_handle image);
int _ui_image_db_set_timer(db_handle image, void* timer);
// Takes the name out of the hash and deletes the key; the pixels and
// objects must have been released. 0, or -1.
int _ui_image_db_remove(db_handle image);
// The number of records; with the out, a getmem array of their handles in
// order of creation.
int32_t _ui_image_db_list(db_handle** images);
// The number of records; with the out, a getmem array of getmem copies of
// their names.
int32_t _ui_image_list_names(char*** names);
// Replaces the analysis bits of the record by those of the draw record's
// geometry and pixels; the stored flags.
int32_t _ui_image_update_flags(const ui_image_draw_rec* draw);

} // namespace imgstore
