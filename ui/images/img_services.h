// What the image store asks of the layers above it: the reading of image
// files along the image search paths and their checksums (UI resources),
// and the style's images of built-in images (style manager). Each fills its
// slots at its start; until then, and for every slot left empty, a default
// answers the contract's failure (-1, null, DB_HANDLE_ERROR): no file is
// found and no style replaces an image. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// `_ui_mgr_read_image_file`: the file name.extension (or the alternative
// extension) along the image search path of the index: 0 with its bytes,
// *owned set when the caller frees them (freemem); -1 when not found
// (reported unless the index is -1).
using ImgReadFileFn = int(const char* name, const char* extension, const char* alternative, const char* mode,
                          void** data, int32_t* size, int32_t* owned, int32_t search_place);
using ImgSearchPathFn = const char*(int32_t index);
using ImgSearchHashFn = int32_t(const char* keywords);
using ImgStyleImageFn = db_handle(int32_t part, int32_t state);
using ImgStyleImageSizeFn = int(int32_t part, const char* image, int32_t flags, ui_point* size);
using ImgStyleDrawImageFn = int(ui_gfx* gfx, int32_t part, int32_t state, const char* image, int32_t flags,
                                const ui_rect* rect);

struct ui_img_services {
    size_t size;                              // sizeof the filler's record
    ImgReadFileFn* mgr_read_image_file;       // resources
    ImgSearchPathFn* image_search_path;       // resources: `_ui_image_search_path`
    ImgSearchHashFn* search_path_hash;        // resources: `_ui_search_path_hash`
    ImgStyleImageFn* style_get_image;         // style, layer 0: `_ui_style_get_image`
    ImgStyleImageSizeFn* style_get_image_size; // style, layer 0: `_ui_style_get_image_size`
    ImgStyleDrawImageFn* style_draw_image;    // style, layer 0: `_ui_style_draw_image`
};

// Installs table (copied up to its size; null slots keep the defaults);
// null puts every default back.
void _ui_img_set_services(const ui_img_services* table);
// 1 when the slot at byte offset at still holds its default (no start
// filled it), else 0.
[[nodiscard]] int _ui_img_services_slot_is_default(size_t at);
// The slots in force, for a filler that sets its own and keeps the others.
void _ui_img_get_services(ui_img_services* table);

int _ui_img_read_image_file(const char* name, const char* extension, const char* alternative, uint8_t** data,
                            size_t* size, int32_t* owned, int32_t search_place);
// The checksum of the image search path of the index.
[[nodiscard]] int32_t _ui_img_search_path_hash(int32_t search_place);
[[nodiscard]] db_handle _ui_img_style_get_image(int32_t part, int32_t state);
int _ui_img_style_get_image_size(int32_t part, const char* image, int32_t flags, ui_point* size);
int _ui_img_style_draw_image(ui_gfx* gfx, int32_t part, int32_t state, const char* image, int32_t flags,
                             const ui_rect* rect);
