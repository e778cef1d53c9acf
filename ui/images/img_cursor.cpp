// This module implements the cursors made from images and the system's own
// pictures of built-in images: the picture drawn on black and on white
// turned back into pixels with their transparency, and fitted into the
// built-in image's canvas.
#include <cstring>

#include "ui/graphics/gfx_context.h"
#include "ui/images/img_builtin.h"
#include "ui/images/img_draw.h"
#include "ui/images/img_driver.h"
#include "ui/images/img_resample.h"
#include "ui/images/img_store.h"
#include "ui/images/internal/img_objects.h"
#include "zarevud/rtlcore/memmgr.h"

namespace imgstore {
namespace {

// Takes the place of placeholder images when a cursor is asked for.
constexpr const char* ARROW_CURSOR = "UI arrow cursor image";
// One record under this name is the work surface of each _ui_image_fit_picture call.
constexpr const char* CANVAS = "UI Icon";

struct alpha_pair {
    uint8_t alpha;
    uint8_t color;
};

// For a channel seen as b on black and w on white: the (alpha, colour)
// that explains it, the middle one of all candidates.
const alpha_pair* explain_table()
{
    // Built on the first call and kept from then on; callers must not free it.
    static alpha_pair* s_table = nullptr;
    if (s_table != nullptr)
        return s_table;
    // Both counting arrays rely on getmem handing out zeroed memory.
    auto* counts = static_cast<uint16_t*>(getmem(sizeof(uint16_t) * 256 * 256));
    // Counts how many pairs give each (b, w) cell. Alpha 128 with colour 200 gives b = 25600 / 255
    // = 100 and w = 100 + 127 = 227, cell 100 * 256 + 227. Alpha 0 is left out because it says
    // nothing about the colour; the caller marks such pixels as clear itself.
    for (int32_t a = 1; a <= 255; ++a)
        for (int32_t c = 0; c <= 255; ++c)
            ++counts[(c * a / 255) * 256 + (c * a + 255 * (255 - a)) / 255];
    auto* seen = static_cast<uint16_t*>(getmem(sizeof(uint16_t) * 256 * 256));
    s_table = static_cast<alpha_pair*>(getmem(sizeof(alpha_pair) * 256 * 256));
    for (int32_t a = 1; a <= 255; ++a)
        for (int32_t c = 0; c <= 255; ++c) {
            const int32_t cell = (c * a / 255) * 256 + (c * a + 255 * (255 - a)) / 255;
            const int32_t k = counts[cell];
            // The second pass visits the pairs in the same order and keeps the middle one. Cell
            // (100, 227) has the colours 200 and 201, so the first is taken; cell (0, 254) has 255
            // colours at alpha 1, so the 128th, colour 127, is taken.
            const int32_t wanted = k <= 2 ? 1 : (k + 1) / 2;
            if (++seen[cell] == wanted)
                s_table[cell] = alpha_pair{static_cast<uint8_t>(a), static_cast<uint8_t>(c)};
        }
    freemem(seen);
    freemem(counts);
    return s_table;
}

bool opaque_color(const uint8_t* pixel, uint8_t value)
{
    return pixel[0] == value && pixel[1] == value && pixel[2] == value && (pixel[3] & UI_IMG_KIND_TRANSPARENT) == 0;
}

// The offset of a picture of extent p in a canvas of extent c.
int32_t fit_offset(int32_t canvas, int32_t picture, int32_t hot)
{
    // A picture that fits, or has no hot spot, is centred: 24 in 32 gives 4, and 48 in 32 gives
    // -8.
    if (canvas >= picture || hot < 0)
        return (canvas - picture) / 2;
    const int32_t half = canvas / 2;
    // A larger picture is shifted so that its hot spot stays inside the canvas. With a canvas of
    // 32 and a picture of 48, hot spot 10 gives offset 0; hot spot 30 gives -14 and lands in the
    // middle at 16; hot spot 40 is near the far edge, gives -16 and lands at 24.
    if (hot < half)
        return 0;
    if (picture - hot >= half)
        return half - hot;
    return canvas - picture;
}

} // namespace

int _ui_image_combine_captures(void* on_black, void* on_white, ui_image_info* info)
{
    ui_image_info white{UI_IMGINFO_DECODED, 0, 0, 24, -1, -1, nullptr};
    info->depth = 24;
    // The capture on black is required. On failure the record is reset, so the caller finds no
    // pixels in it.
    if (_ui_image_capture(on_black, 0, info) != 0) {
        *info = ui_image_info{0, 0, 0, 0, -1, -1, nullptr};
        return -1;
    }
    // Without a capture on white transparency cannot be worked out; the picture on black is then
    // the result, and the call still succeeds.
    if (_ui_image_capture(on_white, 0, &white) != 0)
        return 0;
    const size_t count = static_cast<size_t>(info->width) * info->height;
    // The comparison below walks both buffers by the same offset, four bytes a pixel, so size and
    // depth must agree.
    if (white.width != info->width || white.height != info->height || info->depth != 24 || white.depth != 24) {
        freemem(white.pixels);
        return 0;
    }
    bool translucent = false;
    bool differ = false;
    // One flag per pixel, initially false as getmem must clear the memory; the extra element keeps
    // the request above zero bytes.
    auto* clear = static_cast<bool*>(getmem(count + 1));
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* b = info->pixels + i * 4;
        const uint8_t* w = white.pixels + i * 4;
        // A pixel that looks the same on both grounds hides the ground and is therefore opaque.
        if (std::memcmp(b, w, 4) == 0)
            continue;
        differ = true;
        // Black on black and white on white means only the ground is seen. Any other difference
        // needs a partial alpha.
        if (opaque_color(b, 0) && opaque_color(w, 255))
            clear[i] = true;
        else
            translucent = true;
    }
    // With only opaque and clear pixels the picture stays at depth 24 and the clear ones get the
    // transparent kind.
    if (differ && !translucent) {
        for (size_t i = 0; i < count; ++i)
            if (clear[i]) {
                uint8_t* pixel = info->pixels + i * 4;
                pixel[0] = pixel[1] = pixel[2] = 0;
                pixel[3] = UI_IMG_KIND_DIRECT | UI_IMG_KIND_TRANSPARENT;
            }
    } else if (translucent) {
        // One partial alpha turns the whole picture into depth 32. Both layouts take four bytes a
        // pixel, so this is done in place.
        const alpha_pair* table = explain_table();
        for (size_t i = 0; i < count; ++i) {
            uint8_t* pixel = info->pixels + i * 4;
            const uint8_t* w = white.pixels + i * 4;
            if (clear[i]) {
                std::memset(pixel, 0, 4);
                continue;
            }
            if (std::memcmp(pixel, w, 4) == 0) {
                // Replaces the kind byte by an alpha, which opaque pixels need at depth 32 as
                // well.
                pixel[3] = 255;
                continue;
            }
            uint8_t alpha = 0;
            for (int32_t channel = 0; channel < 3; ++channel) {
                const alpha_pair pair = table[pixel[channel] * 256 + w[channel]];
                // A pixel has a single alpha, taken from the red channel, while each channel looks
                // up its own colour. Seen as 100 on black and 227 on white, a channel gives alpha
                // 128 and colour 200.
                if (channel == 0)
                    alpha = pair.alpha;
                pixel[channel] = pair.color;
            }
            pixel[3] = alpha;
        }
        info->depth = 32;
    }
    freemem(clear);
    freemem(white.pixels);
    return 0;
}

void* _ui_image_get_cursor(db_handle image)
{
    if (image == DB_HANDLE_ERROR)
        return nullptr;
    // The placeholder is exchanged first, so a style replacement can apply to the arrow too. The
    // cursor is then looked up and stored on the image finally chosen.
    if ((_ui_image_db_get_flags(image) & UI_IMG_PLACEHOLDER) != 0)
        image = _ui_image_db_find(ARROW_CURSOR);
    const db_handle replacement = _ui_image_style_replacement(image);
    if (replacement != DB_HANDLE_ERROR)
        image = replacement;
    if (image == DB_HANDLE_ERROR)
        return nullptr;
    void* cursor = nullptr;
    (void)_ui_image_db_get_sysdep(image, nullptr, nullptr, nullptr, &cursor);
    // A cursor made by an earlier call is returned as it is.
    if (cursor != nullptr)
        return cursor;
    ui_image_draw_rec draw{};
    draw.ref = {image, _ui_image_db_get_name(image)};
    draw.hot_x = draw.hot_y = -1;
    (void)_ui_image_create_sysdep(&draw);
    img_trace("Creating cursor \"%s\"", draw.ref.name);
    int32_t hot_spot = -1;
    (void)_ui_image_db_get_geometry(image, &draw.width, &draw.height, &draw.depth, &hot_spot, &draw.pixels);
    (void)_ui_image_db_get_sysdep(image, nullptr, nullptr, &draw.mono_object, nullptr);
    // The hot spot is stored as x + y * width: 165 in an image 32 wide is x 5, y 5. Without one
    // the middle of the image is used.
    if (hot_spot >= 0 && draw.width > 0) {
        draw.hot_x = hot_spot % draw.width;
        draw.hot_y = hot_spot / draw.width;
    } else {
        draw.hot_x = draw.width / 2;
        draw.hot_y = draw.height / 2;
    }
    // After a failure nothing is stored, so the next request tries again.
    if (_ui_image_current_driver()->create_cursor(&draw) != 0)
        return nullptr;
    (void)_ui_image_db_set_sysdep(image, nullptr, nullptr, &draw.mono_object, &draw.cursor);
    return draw.cursor;
}

void* _ui_image_get_cursor_by_name(const char* name)
{
    ui_image_ref ref{DB_HANDLE_ERROR, name};
    if (_ui_image_ref_resolve(&ref) != 0)
        return nullptr;
    return _ui_image_get_cursor(ref.image);
}

void _ui_image_fit_picture(ui_image_info* picture, int32_t width, int32_t height)
{
    // Offsets are negative where the picture is larger than the canvas.
    const int32_t x = fit_offset(width, picture->width, picture->hot_x);
    const int32_t y = fit_offset(height, picture->height, picture->hot_y);
    uint8_t* canvas_pixels = _ui_image_transparent_pixels(width, height, 8);
    ui_image_info canvas{UI_IMGINFO_DECODED, width, height, 8, -1, -1, canvas_pixels};
    (void)_ui_image_set_info(CANVAS, &canvas, nullptr);
    freemem(canvas_pixels);
    const db_handle image = _ui_image_db_find(CANVAS);
    // The canvas starts at depth 8 and is brought to the picture's depth before the paste.
    if (picture->depth != 8) {
        ui_image_info deeper{UI_IMGINFO_DEPTH, 0, 0, picture->depth, -1, -1, nullptr};
        (void)_ui_image_modify(image, &deeper, nullptr);
    }
    const ui_rect at = {x, y, picture->width, picture->height};
    ui_image_info paste = *picture;
    paste.flags = UI_IMGINFO_DECODED | UI_IMGINFO_RECT;
    (void)_ui_image_modify(image, &paste, &at);
    ui_image_info back{UI_IMGINFO_DECODED, 0, 0, 0, -1, -1, nullptr};
    (void)GetImageInfo(CANVAS, &back, nullptr);
    // The picture's own buffer is released and replaced by the one read back, so its pixels must
    // come from getmem.
    freemem(picture->pixels);
    picture->pixels = back.pixels;
    picture->width = back.width;
    picture->height = back.height;
    picture->depth = back.depth;
    // The hot spot moves with the picture: 30 with offset -14 becomes 16. Only x is tested, so
    // both coordinates must be set or both be -1.
    if (picture->hot_x >= 0) {
        picture->hot_x += x;
        picture->hot_y += y;
    }
    (void)_ui_image_destroy_objects(image);
}

int _ui_image_create_system_cursors()
{
    const ui_image_driver& driver = *_ui_image_current_driver();
    const ui_builtin_image* table = _ui_image_builtin_table();
    for (int32_t i = 0; i < UI_BUILTIN_IMAGE_COUNT; ++i) {
        const db_handle image = _ui_image_db_find(table[i].name);
        if (image == DB_HANDLE_ERROR)
            continue;
        ui_image_draw_rec draw{};
        draw.ref = {image, table[i].name};
        draw.hot_x = draw.hot_y = -1;
        int32_t width = 0, height = 0;
        // The present pixels are only remembered here; they are freed once a replacement is in
        // hand, so an image skipped below keeps its own picture.
        uint8_t* old = nullptr;
        (void)_ui_image_db_get_geometry(image, &width, &height, nullptr, nullptr, &old);
        draw.width = width;
        draw.height = height;
        void* on_black = nullptr;
        void* on_white = nullptr;
        if (driver.system_image(&draw, &on_black, &on_white) != 0)
            continue;
        ui_image_info picture{UI_IMGINFO_DECODED, 0, 0, 24, -1, -1, nullptr};
        const int combined = _ui_image_combine_captures(on_black, on_white, &picture);
        (void)_ui_gfx_bitmap_delete(&on_black);
        (void)_ui_gfx_bitmap_delete(&on_white);
        if (combined != 0 || picture.pixels == nullptr)
            continue;
        picture.hot_x = draw.hot_x;
        picture.hot_y = draw.hot_y;
        if (picture.hot_x < 0 || picture.hot_y < 0)
            picture.hot_x = picture.hot_y = -1;
        // From here on the record must receive new pixels, since it still points at the freed ones
        // until the geometry is stored.
        freemem(old);
        if (picture.width != width || picture.height != height)
            _ui_image_fit_picture(&picture, width, height);
        (void)_ui_image_destroy_objects(image);
        // Packed with the final width, after any fitting, because _ui_image_get_cursor unpacks it
        // with the stored width: 16, 16 at width 32 gives 528.
        const int32_t hot_spot = picture.hot_x >= 0 ? picture.hot_x + picture.hot_y * picture.width : -1;
        (void)_ui_image_db_set_geometry(image, picture.width, picture.height, picture.depth, hot_spot,
                                        picture.pixels);
    }
    return 0;
}

} // namespace imgstore
