// Small stand-ins for the image store and the resource search of the style
// tests, installed through their query tables: images are kept by handle
// in memory, loading one from a file makes a 2 x 2 image named by the path,
// draws are recorded; style files are looked up in one folder, and the
// search paths' checksum is the test's to change.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "coretools/files/dka_io.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/images/img_services.h"
#include "ui/style/style_start.h"
#include "zarevud/baselib/btk_utf.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/memmgr.h"

// Keeps an in-memory image store and resource search in one process-wide object, so that style
// code runs against state a test can fill and inspect. style_fakes_install resets that object,
// puts in the two query tables and then calls _ui_style_start; the tables' lambdas capture nothing
// and reach their state through style_fakes(). Images sit in a map by handle, and a record that
// carries only a name is resolved to a handle on first use. Install has to run before a test adds
// images or sets the folder, because it discards them. style_fakes_remove frees the image buffers
// and takes the tables out.
struct StyleFakeImage {
    std::string name;
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 1;
    int32_t flags = 0;
    // The answer of image_style_part. An unknown handle also gets -1, and add leaves it at -1, so
    // a test that wants a part number sets the field itself.
    int32_t style_part = -1;
    // Refreshed only when image_db_set_geometry is given pixels: bytes written straight through
    // the owned buffer do not show here.
    std::vector<uint8_t> pixels; // a copy for the tests to read
    uint8_t* owned = nullptr;    // the record's buffer (getmem), as the store keeps it
};

struct StyleFakeDraw {
    std::string name;
    int32_t x;
    int32_t y;
    int32_t flags;
    int32_t width;
    int32_t height;
    // A plain draw stores a copy, so changing or emptying the image later leaves the record
    // intact. A stretched draw stores its four margins here instead, or nothing when it was given
    // none.
    std::vector<uint8_t> pixels; // the image's pixels at the draw
};

struct StyleFakes {
    std::map<db_handle, StyleFakeImage> images;
    // Counts up and is not handed out again after a removal, so a stale handle finds nothing
    // rather than a newer image.
    db_handle next = 100;
    std::vector<StyleFakeDraw> draws;
    std::vector<std::string> removed;
    // Names passed to image_load, including repeats and loads that failed.
    std::vector<std::string> loads;
    std::string folder;       // where style files are found
    int32_t path_hash = 1;
    int opened = 0;           // style files opened
    // Keyed by name and suffix joined together. resdll_find_file hands out pointers into these
    // strings, so an entry must not change while its data is in use.
    std::map<std::string, std::string> library_files; // the resource libraries' files

    db_handle find(const std::string& name) const
    {
        // The map runs in ascending handle order, so of two images with one name the one added
        // first is found.
        for (const auto& [handle, image] : images)
            if (image.name == name)
                return handle;
        return DB_HANDLE_ERROR;
    }
    db_handle add(const std::string& name, int32_t width, int32_t height, int32_t depth,
                  std::vector<uint8_t> pixels, int32_t flags = 0)
    {
        const db_handle handle = next++;
        uint8_t* owned = nullptr;
        // An image without pixels keeps a null buffer. The others get theirs from getmem, because
        // removal releases it with freemem_and_null; the bytes are copied before the vector is
        // moved into the record.
        if (!pixels.empty()) {
            owned = static_cast<uint8_t*>(getmem(pixels.size()));
            std::memcpy(owned, pixels.data(), pixels.size());
        }
        images[handle] = {name, width, height, depth, flags, -1, std::move(pixels), owned};
        return handle;
    }
};

inline StyleFakes& style_fakes()
{
    static StyleFakes fakes;
    return fakes;
}

namespace style_fake_detail {

// The pointer leads into the map and stays valid while other images come and go, until this entry
// is erased or the fakes are installed anew.
inline StyleFakeImage* image_of(db_handle handle)
{
    auto found = style_fakes().images.find(handle);
    return found == style_fakes().images.end() ? nullptr : &found->second;
}

inline int resolve(ui_image_draw_rec* record)
{
    // The name counts only while the record has no handle, and the handle found is written back,
    // so later calls with this record skip the search. A handle that is set but unknown fails even
    // if the name would match.
    if (record->ref.image == DB_HANDLE_ERROR && record->ref.name != nullptr)
        record->ref.image = style_fakes().find(record->ref.name);
    return image_of(record->ref.image) != nullptr ? 0 : -1;
}

inline int get_size(ui_image_draw_rec* record)
{
    // A failed lookup zeroes the size but leaves the depth as the caller had it.
    if (resolve(record) != 0) {
        record->width = 0;
        record->height = 0;
        return -1;
    }
    const StyleFakeImage* image = image_of(record->ref.image);
    record->width = image->width;
    record->height = image->height;
    record->depth = image->depth;
    return 0;
}

} // namespace style_fake_detail

inline void style_fakes_install()
{
    using namespace style_fake_detail;
    // Drops the last test's images, draws and counters. The assignment does not free the owned
    // buffers, so style_fakes_remove must have run for the earlier state.
    style_fakes() = StyleFakes{};
    ui_img_queries images{};
    images.size = sizeof images;
    // Null is answered here because find takes a std::string, which cannot be built from a null
    // pointer.
    images.image_db_find = [](const char* name) { return name != nullptr ? style_fakes().find(name) : DB_HANDLE_ERROR; };
    images.image_db_add = [](const char* name, int32_t static_flag) {
        // Adding a known name gives back its handle and leaves its flags alone, whatever
        // static_flag says. A new image stays 0 x 0 and without pixels until its geometry is set.
        const db_handle known = style_fakes().find(name);
        if (known != DB_HANDLE_ERROR)
            return known;
        return style_fakes().add(name, 0, 0, 1, {}, static_flag ? UI_IMG_STATIC : 0);
    };
    images.image_db_set_flags = [](db_handle handle, int32_t flags) {
        StyleFakeImage* image = image_of(handle);
        if (image == nullptr)
            return -1;
        image->flags = flags;
        return 0;
    };
    images.image_db_get_flags = [](db_handle handle) {
        const StyleFakeImage* image = image_of(handle);
        return image != nullptr ? image->flags : 0;
    };
    images.image_db_get_name = [](db_handle handle) -> const char* {
        const StyleFakeImage* image = image_of(handle);
        return image != nullptr ? image->name.c_str() : nullptr;
    };
    images.image_db_set_geometry = [](db_handle handle, int32_t width, int32_t height, int32_t depth,
                                      const ui_point*, const uint8_t* pixels) {
        StyleFakeImage* image = image_of(handle);
        if (image == nullptr)
            return -1;
        image->width = width;
        image->height = height;
        image->depth = depth;
        // Depths of 24 and more take four bytes a pixel, the lower ones a whole byte, even at one
        // bit: 3 x 1 at depth 24 is 12 bytes, 3 x 3 at depth 1 is 9. Negative sizes count as 0
        // before they could wrap in size_t.
        const size_t bytes = static_cast<size_t>(width > 0 ? width : 0) * (height > 0 ? height : 0) *
                             (depth >= 24 ? 4 : 1);
        // The record takes the new buffer; the old one is the caller's.
        if (pixels != nullptr) {
            image->pixels.assign(pixels, pixels + bytes);
            image->owned = const_cast<uint8_t*>(pixels);
        } else if (width <= 0 || height <= 0) {
            // Null pixels with an empty size detach the buffer without freeing it. Null pixels
            // with a real size take neither branch: the old buffer stays and only the measures
            // change.
            image->pixels.clear();
            image->owned = nullptr;
        }
        // Only the analysis bits are worked out again, and they stay clear when there are no
        // pixels; flags outside the mask survive.
        image->flags = (image->flags & ~UI_IMG_ANALYSIS_BITS) |
                       (image->pixels.empty() ? 0 : _ui_image_compute_flags(width, height, depth, image->pixels.data()));
        return 0;
    };
    images.image_db_get_geometry = [](db_handle handle, int32_t* width, int32_t* height, int32_t* depth, ui_point*,
                                      uint8_t** pixels) {
        StyleFakeImage* image = image_of(handle);
        if (image == nullptr)
            return -1;
        if (width != nullptr)
            *width = image->width;
        if (height != nullptr)
            *height = image->height;
        if (depth != nullptr)
            *depth = image->depth;
        // Hands out the store's own buffer, not a copy, so the caller must not use it after the
        // image is removed.
        if (pixels != nullptr)
            *pixels = image->owned;
        return 0;
    };
    images.image_remove = [](db_handle handle) {
        StyleFakeImage* image = image_of(handle);
        if (image == nullptr)
            return -1;
        // A static image stays, yet the call still succeeds. For others the name is noted first,
        // since erasing destroys the record it is read from.
        if ((image->flags & UI_IMG_STATIC) == 0) {
            style_fakes().removed.push_back(image->name);
            freemem_and_null(&image->owned);
            style_fakes().images.erase(handle);
        }
        return 0;
    };
    images.image_load = [](const char* name, int32_t) {
        style_fakes().loads.push_back(name);
        if (style_fakes().find(name) != DB_HANDLE_ERROR)
            return 0;
        if (!std::filesystem::exists(name))
            return -1;
        // The file only has to exist: its content is not read, and the pixels are 1 to 4 whatever
        // it holds.
        style_fakes().add(name, 2, 2, 8, {1, 2, 3, 4});
        return 0;
    };
    images.image_create_from_data = [](const char* name, const void* data, int32_t size) {
        if (name == nullptr || size <= 0)
            return -1;
        const auto* bytes = static_cast<const uint8_t*>(data);
        // The data becomes a single row of 8-bit pixels, so a test reads the byte count as the
        // width.
        style_fakes().add(name, size, 1, 8, std::vector<uint8_t>(bytes, bytes + size));
        return 0;
    };
    images.image_ref_get_size = get_size;
    images.image_ref_get_unscaled_size = get_size;
    images.image_create_sysdep = [](ui_image_draw_rec* record) { return resolve(record); };
    images.image_destroy_sysdep = [](db_handle) { return 0; };
    images.image_style_part = [](db_handle handle) {
        const StyleFakeImage* image = image_of(handle);
        return image != nullptr ? image->style_part : -1;
    };
    images.image_draw = [](ui_image_draw_rec* record, int32_t flags) {
        if (resolve(record) != 0)
            return -1;
        const StyleFakeImage* image = image_of(record->ref.image);
        style_fakes().draws.push_back(
            {image->name, record->x, record->y, flags, image->width, image->height, image->pixels});
        return 0;
    };
    images.image_draw_stretched = [](db_handle handle, ui_gfx*, int32_t flags, const ui_rect* rect, void*,
                                     const ui_rect* margins, int32_t, int32_t) {
        const StyleFakeImage* image = image_of(handle);
        if (image == nullptr)
            return -1;
        // Records the target rectangle's size, not the image's. The margins go into pixels as x,
        // y, width, height, each cut to a byte.
        StyleFakeDraw draw{image->name, rect->x, rect->y, flags, rect->width, rect->height, {}};
        if (margins != nullptr)
            draw.pixels = {static_cast<uint8_t>(margins->x), static_cast<uint8_t>(margins->y),
                           static_cast<uint8_t>(margins->width), static_cast<uint8_t>(margins->height)};
        style_fakes().draws.push_back(draw);
        return 0;
    };
    // Nearest-pixel copy: enough for shapes drawn at the image's own size.
    images.image_resample_rect = [](uint8_t* destination, int32_t destination_stride, const ui_rect* target,
                                    const uint8_t* source, int32_t source_stride, const ui_rect* source_size,
                                    const ui_rect*, const ui_rect*, int32_t, int32_t, int32_t shift) {
        // The shift is the power of two of the bytes per pixel: 0 copies one byte, 2 copies four.
        const int32_t bpp = 1 << shift;
        // Integer division picks the source pixel: 9 source rows onto 3 target rows read rows 0, 3
        // and 6. An empty target copies nothing, so the division by its size is not reached.
        for (int32_t y = 0; y < target->height; ++y)
            for (int32_t x = 0; x < target->width; ++x)
                std::memcpy(destination + y * destination_stride + x * bpp,
                            source + (y * source_size->height / target->height) * source_stride +
                                (x * source_size->width / target->width) * bpp,
                            static_cast<size_t>(bpp));
        return 0;
    };
    _ui_img_set_queries(&images);

    ui_res_queries resources{};
    resources.size = sizeof resources;
    resources.search_path_hash = [](const char*) { return style_fakes().path_hash; };
    resources.image_search_path = [](int32_t) -> const char* { return "styles"; };
    resources.files_have_versions = [](const char*, const char16_t* name, const char16_t* extension, const char* mode,
                                       char16_t*) -> dka* {
        char* narrow = btk_wide_to_utf8_dup(name);
        std::string path = style_fakes().folder + "/" + narrow;
        btk_free(narrow);
        char* ext = btk_wide_to_utf8_dup(extension);
        // The extension is added only to a name without a dot. The search starts past the folder
        // and its slash, so with folder "a.b" the name "sea" still becomes "a.b/sea" plus the
        // extension.
        if (path.find('.', style_fakes().folder.size() + 1) == std::string::npos)
            path += ext;
        btk_free(ext);
        if (!std::filesystem::exists(path))
            return nullptr;
        // Counts files that exist, before the open itself can fail.
        ++style_fakes().opened;
        return dka_fopen_path(path.c_str(), mode, 0);
    };
    resources.resdll_find_file = [](const char* name, const char* suffix, int32_t, int32_t,
                                    uint32_t* size) -> const void* {
        auto found = style_fakes().library_files.find(std::string(name) + suffix);
        if (found == style_fakes().library_files.end())
            return nullptr;
        *size = static_cast<uint32_t>(found->second.size());
        return found->second.data();
    };
    _ui_res_set_queries(&resources);
    _ui_style_start();
}

inline void style_fakes_remove()
{
    // Only the buffers go: the map entries, with null buffers, and the recorded draws stay until
    // the next install. The fixtures call _ui_style_close before this, while the fake tables are
    // still in place.
    for (auto& [handle, image] : style_fakes().images)
        freemem_and_null(&image.owned);
    _ui_img_set_queries(nullptr);
    _ui_res_set_queries(nullptr);
    _ui_style_set_queries(nullptr);
    _ui_img_set_services(nullptr);
}
