// This module implements the loading of named images: image files found
// along the image search paths, placeholders for names without a file,
// images decoded from file contents, and the checks of cursor images.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "coretools/services/qor_registry.h"
#include "ui/database/ui_getenv.h"
#include "ui/database/ui_msg.h"
#include "ui/images/img_codec.h"
#include "ui/images/img_services.h"
#include "ui/images/img_store.h"
#include "ui/images/internal/img_names.h"
#include "zarevud/rtlcore/memmgr.h"

namespace imgstore {
namespace {

constexpr ui_hidden_name PNG_SWITCH = ui_hide_name("UI_IMAGE_PNG");
constexpr int32_t CURSOR_SIZE = 32;

// Whether ".png" files are looked for: decided once per process.
int32_t s_png_files = -1;

// The three sources are asked in order and the first that says yes ends the search, so the
// environment is read only when the format flag and the registry both say no. The answer stays in
// s_png_files: a source that changes later has no effect until _ui_image_reset_png_decision puts
// -1 back.
bool png_files_looked_for()
{
    if (s_png_files == -1) {
        const bool flagged = _ui_image_set_format_flag(0) != 0;
        s_png_files = flagged || qor_is_bound("_dui_find_palette") || _ui_getenv_hidden(PNG_SWITCH) != nullptr ? 1 : 0;
    }
    return s_png_files == 1;
}

// The file's name without the extension the load adds itself, and the
// extensions to try.
struct file_request {
    char name[IMG_NAME_MAX];
    const char* extension;
    const char* alternative;
};

// Splits a file name into a stem and the extensions to try. "icons/save.gif" gives "icons/save"
// with ".gif" alone. "icons/save" and "icons/save.bif" give the same stem with ".bif", or with
// ".png" first and ".bif" second when PNG files are looked for. When they are not, an explicit
// ".png" is kept like any other foreign extension. False means the name is too long.
bool make_request(const char* file_name, file_request* request)
{
    // A name of exactly the buffer's size is refused too, since the terminator needs the last
    // byte.
    if (std::strlen(file_name) >= sizeof request->name)
        return false;
    std::strcpy(request->name, file_name);
    const bool png = png_files_looked_for();
    const char* slash = std::strrchr(request->name, '/');
    const char* backslash = std::strrchr(request->name, '\\');
    const char* folder_end = slash > backslash ? slash : backslash;
    char* dot = std::strrchr(request->name, '.');
    // A dot inside a folder name is no extension: "v1.2/save" keeps its whole name as the stem.
    if (dot != nullptr && folder_end != nullptr && dot < folder_end)
        dot = nullptr;
    // The request points into this buffer after the call returns, so it has to be static. The next
    // request with an extension of its own overwrites it, which means a request must be used up
    // before another is made.
    static char s_extension[IMG_NAME_MAX];
    if (dot != nullptr && strcasecmp(dot, ".bif") != 0 && !(png && strcasecmp(dot, ".png") == 0)) {
        std::strcpy(s_extension, dot);
        *dot = '\0';
        request->extension = s_extension;
        request->alternative = nullptr;
        return true;
    }
    if (dot != nullptr)
        *dot = '\0';
    request->extension = png ? ".png" : ".bif";
    request->alternative = png ? ".bif" : nullptr;
    return true;
}

// The record of the draw record's name as a placeholder of the current
// search path.
int make_placeholder(ui_image_draw_rec* draw, int32_t search_place)
{
    db_handle image = _ui_image_db_find(draw->ref.name);
    if (image == DB_HANDLE_ERROR)
        image = _ui_image_db_add(draw->ref.name, 0);
    if (image == DB_HANDLE_ERROR)
        return -1;
    (void)_ui_image_db_set_flags(image, _ui_image_db_get_flags(image) | UI_IMG_PLACEHOLDER);
    (void)_ui_image_db_set_geometry(image, 0, 0, 0, _ui_img_search_path_hash(search_place), nullptr);
    // The search path's hash sits in the slot where a real image keeps its hot spot, and
    // _ui_image_ref_load reads it back from there. The draw record gets the placeholder's handle,
    // yet the result is still -1 because no image was loaded.
    draw->ref.image = image;
    return -1;
}

// Fills a record (found or added) with a decoded frame; the record takes
// the pixels and frees those it had.
db_handle store_frame(db_handle image, const char* name, ui_image_info* frame, int32_t hot_spot)
{
    if (image == DB_HANDLE_ERROR)
        image = _ui_image_db_add(name, 0);
    if (image == DB_HANDLE_ERROR)
        return DB_HANDLE_ERROR;
    // The buffer the record held is fetched before the new one is set, or its address would be
    // lost. It is kept when both are the same buffer, which the record goes on using.
    uint8_t* old = nullptr;
    (void)_ui_image_db_get_geometry(image, nullptr, nullptr, nullptr, nullptr, &old);
    if (old != frame->pixels)
        freemem(old);
    (void)_ui_image_db_set_geometry(image, frame->width, frame->height, frame->depth, hot_spot, frame->pixels);
    // Ownership has passed to the record; the null keeps the cleanup loop of
    // _ui_image_ref_load_data from freeing these pixels.
    frame->pixels = nullptr;
    return image;
}

// Runs an unforced load with a draw record of its own. The handle in loaded can be a placeholder's
// even when the result is -1, so callers must test the result first.
int load(const char* name, int32_t search_place, int32_t* attempted, db_handle* loaded)
{
    ui_image_draw_rec draw{};
    draw.ref = {DB_HANDLE_ERROR, name};
    draw.hot_x = draw.hot_y = -1;
    const int result = _ui_image_ref_load(&draw, name, search_place, 0, attempted);
    *loaded = draw.ref.image;
    return result;
}

} // namespace

void _ui_image_reset_png_decision()
{
    s_png_files = -1;
}

// Returns 0 when the draw record ends with a real image, else -1. A stored image is returned
// without touching a file, and a placeholder answers for a missing file as long as the search path
// is unchanged. Otherwise the file is read and handed to _ui_image_ref_load_data, or a placeholder
// is left for the next call.
int _ui_image_ref_load(ui_image_draw_rec* draw, const char* file_name, int32_t search_place, int32_t force,
                       int32_t* attempted)
{
    // Cleared before the first early return, so that 1 means a file read was really tried in this
    // call.
    if (attempted != nullptr)
        *attempted = 0;
    if (draw == nullptr)
        return -1;
    if (draw->ref.name == nullptr)
        draw->ref.name = file_name;
    if (draw->ref.name == nullptr || draw->ref.name[0] == '\0')
        return -1;
    if (file_name == nullptr)
        file_name = draw->ref.name;
    // A size-suffixed name loads its base image.
    char base[IMG_NAME_MAX];
    int32_t base_length = 0, width = 0, height = 0;
    // Only a name that also serves as the file name is cut to its base; a caller that names a
    // different file gets exactly that file under the full name.
    if (std::strcmp(file_name, draw->ref.name) == 0 &&
        img_split_size_name(draw->ref.name, &base_length, &width, &height) && base_length >= 1 &&
        base_length <= IMG_BASE_NAME_MAX) {
        std::memcpy(base, draw->ref.name, static_cast<size_t>(base_length));
        base[base_length] = '\0';
        draw->ref.name = base;
        file_name = base;
    }
    const db_handle existing = _ui_image_db_find(draw->ref.name);
    if (existing != DB_HANDLE_ERROR) {
        // The name may point to the local buffer by now, so the record's own name takes its place.
        draw->ref.name = _ui_image_db_get_name(existing);
        if (!is_placeholder(existing)) {
            draw->ref.image = existing;
            return 0;
        }
        int32_t checksum = 0;
        (void)_ui_image_db_get_geometry(existing, nullptr, nullptr, nullptr, &checksum, nullptr);
        // The same search path would fail again, so the files are not searched twice. A changed
        // path gives another hash and the read is retried; force retries in either case.
        if (!force && checksum == _ui_img_search_path_hash(search_place)) {
            draw->ref.image = existing;
            return -1;
        }
    }
    file_request request{};
    if (!make_request(file_name, &request))
        return -1;
    uint8_t* data = nullptr;
    size_t size = 0;
    int32_t owned = 0;
    if (attempted != nullptr)
        *attempted = 1;
    if (_ui_img_read_image_file(request.name, request.extension, request.alternative, &data, &size, &owned,
                                search_place) != 0) {
        const int result = make_placeholder(draw, search_place);
        // The store's name replaces a pointer that may lead to the local buffer; without a record
        // the name becomes null.
        draw->ref.name = draw->ref.image != DB_HANDLE_ERROR ? _ui_image_db_get_name(draw->ref.image) : nullptr;
        return result;
    }
    const int result = _ui_image_ref_load_data(draw, data, size);
    // The reader reports whether the data is the caller's to free; data it does not hand over must
    // be left alone.
    if (owned)
        freemem(data);
    if (draw->ref.image != DB_HANDLE_ERROR)
        draw->ref.name = _ui_image_db_get_name(draw->ref.image);
    return result;
}

// The first frame goes into the record of the draw record's name, further frames into numbered
// records linked to it. A record that already exists is refilled in place and keeps its handle.
// When nothing can be decoded, no record is touched.
int _ui_image_ref_load_data(ui_image_draw_rec* draw, const uint8_t* data, size_t size)
{
    if (draw == nullptr || draw->ref.name == nullptr || draw->ref.name[0] == '\0')
        return -1;
    ui_image_info* frames = nullptr;
    int32_t* delays = nullptr;
    const int32_t count = _ui_image_decode_frames(draw->ref.name, data, size, &frames, &delays);
    if (count <= 0) {
        uimsg_error(UIMSG_APPLICATION, "Could not parse image file \"%s\"", draw->ref.name);
        return -1;
    }
    ui_image_info& first = frames[0];
    const bool hot = (first.flags & UI_IMGINFO_HOTSPOT) != 0 && first.hot_x >= 0 && first.hot_y >= 0;
    // The hot spot is stored as one pixel offset: (3, 2) in an image 32 wide becomes 3 + 2 * 32 =
    // 67. -1 stands for none.
    const int32_t hot_spot = hot ? first.hot_x + first.hot_y * first.width : -1;
    draw->width = first.width;
    draw->height = first.height;
    draw->depth = first.depth;
    draw->hot_x = hot ? first.hot_x : -1;
    draw->hot_y = hot ? first.hot_y : -1;
    // A record refilled keeps only its static flag: a placeholder becomes
    // an image.
    db_handle image = draw->ref.image != DB_HANDLE_ERROR ? draw->ref.image : _ui_image_db_find(draw->ref.name);
    if (image != DB_HANDLE_ERROR)
        (void)_ui_image_db_set_flags(image, _ui_image_db_get_flags(image) & UI_IMG_STATIC);
    // Taken before store_frame, which clears the frame's pointer. Once stored, the buffer belongs
    // to the record and the draw record only borrows it.
    draw->pixels = first.pixels;
    image = store_frame(image, draw->ref.name, &first, hot_spot);
    draw->ref.image = image;
    int result = image != DB_HANDLE_ERROR ? 0 : -1;
    if (result == 0 && count > 1) {
        auto* list = static_cast<int32_t*>(getmem(sizeof(int32_t) * static_cast<size_t>(count)));
        list[0] = static_cast<int32_t>(image);
        const char* base_name = _ui_image_db_get_name(image);
        for (int32_t i = 1; i < count; ++i) {
            // The second frame of "busy" is named "busy:1", the third "busy:2"; the first keeps
            // the plain name.
            char name[IMG_NAME_MAX];
            (void)std::snprintf(name, sizeof name, "%.1580s:%d", base_name, i);
            const db_handle frame = store_frame(_ui_image_db_find(name), name, &frames[i], hot_spot);
            (void)_ui_image_db_set_source(frame, image);
            list[i] = static_cast<int32_t>(frame);
        }
        // The first delay decides for the whole list: without it the frames are stored as a list
        // with no timing.
        const bool animation = delays != nullptr && delays[0] != UI_IMAGE_NO_DELAY;
        (void)_ui_image_db_set_lists(image, count, list, animation ? delays : nullptr);
        freemem(list);
    }
    // Frames that were stored have a null pointer here, so what is left are the pixels no record
    // took.
    for (int32_t i = 0; i < count; ++i)
        freemem(frames[i].pixels);
    freemem(frames);
    freemem(delays);
    return result;
}

int _ui_image_load(const char* name, int32_t search_place)
{
    db_handle image = DB_HANDLE_ERROR;
    int32_t attempted = 0;
    return load(name, search_place, &attempted, &image);
}

// The checks only report; a cursor of the wrong size or without a hot spot still returns the
// load's result.
int _ui_image_load_cursor(const char* name, int32_t search_place)
{
    db_handle image = DB_HANDLE_ERROR;
    int32_t attempted = 0;
    const int result = load(name, search_place, &attempted, &image);
    // Without a file read in this call the image was already stored or is a known placeholder, so
    // the messages do not repeat on each use.
    if (result != 0 || !attempted || (_ui_image_db_get_flags(image) & UI_IMG_STATIC) != 0)
        return result;
    int32_t width = 0, height = 0, hot_spot = -1;
    (void)_ui_image_db_get_geometry(image, &width, &height, nullptr, &hot_spot, nullptr);
    // One side over the limit is enough: 48x16 is reported as too large, never as too small as
    // well.
    if (width > CURSOR_SIZE || height > CURSOR_SIZE)
        uimsg_error(UIMSG_USER, "Cursor image \"%s\" is too large (%dx%d)", name, width, height);
    else if (width < CURSOR_SIZE || height < CURSOR_SIZE)
        uimsg_info(UIMSG_USER, "Cursor image \"%s\" is too small (%dx%d)", name, width, height);
    if (hot_spot < 0)
        uimsg_error(UIMSG_USER, "Cursor image \"%s\" has no hotspot", name);
    return result;
}

// Looks up the full name first. _ui_image_ref_load cuts a size suffix before its own lookup, so a
// record stored under the suffixed name would be passed over there.
int _ui_symbol_image_load(const char* name, int32_t search_place)
{
    const db_handle image = _ui_image_db_find(name);
    if (image != DB_HANDLE_ERROR && !is_placeholder(image))
        return 0;
    return _ui_image_load(name, search_place);
}

// Needs no search path and leaves no placeholder on failure. An existing record of this name is
// refilled with the new image.
int _ui_image_create_from_data(const char* name, const uint8_t* data, size_t size)
{
    if (name == nullptr || name[0] == '\0')
        return -1;
    ui_image_draw_rec draw{};
    draw.ref = {DB_HANDLE_ERROR, name};
    draw.hot_x = draw.hot_y = -1;
    return _ui_image_ref_load_data(&draw, data, size);
}

} // namespace imgstore
