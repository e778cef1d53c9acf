// This module implements the drawing of images: by the style for built-in
// images it replaces, through display-scaled size variants, as a filled
// rectangle or not at all, tinted with the context's colours, or through
// the image driver's objects, which it makes on demand; stretched, tiled
// and nine-sliced drawing with the software stretch the driver may leave to
// it; hit tests of pixels and captures.
#include <cstring>

#include "ui/graphics/gfx_color.h"
#include "ui/graphics/gfx_context.h"
#include "ui/images/img_builtin.h"
#include "ui/images/img_codec.h"
#include "ui/images/img_depth.h"
#include "ui/images/img_draw.h"
#include "ui/images/img_driver.h"
#include "ui/images/img_services.h"
#include "ui/images/img_store.h"
#include "ui/images/internal/img_objects.h"
#include "ui/kernel/krn_seams.h"
#include "zarevud/rtlcore/memmgr.h"

namespace imgstore {
namespace {

// The first mask holds the modes that are drawn from a mono object. Dimming joins them in
// DRIVER_MODES, which keeps such drawing away from the style, but it needs no mono object.
constexpr int32_t SPECIAL_MODES = UI_IMGDRAW_EMBOSS | UI_IMGDRAW_INVERT | UI_IMGDRAW_STENCIL;
constexpr int32_t DRIVER_MODES = SPECIAL_MODES | UI_IMGDRAW_DIM;
constexpr size_t STRETCH_BUFFER_SIZE = 131072;
// Scales are in 1/256 units, so 256 means unscaled, and the value serves both as the threshold and
// as the divisor. At a scale of 384, a width of 16 becomes 16 * 384 / 256 = 24.
constexpr int32_t NO_SCALE_LIMIT = 256;

const ui_image_driver& driver()
{
    return *_ui_image_current_driver();
}

ui_gfx* gfx_of(const ui_image_draw_rec* draw)
{
    return static_cast<ui_gfx*>(draw->context);
}

bool drawable(const ui_image_draw_rec* draw)
{
    return draw != nullptr && gfx_of(draw) != nullptr && gfx_of(draw)->native != nullptr;
}

// Copies size, depth and the pixel pointer from the store into the record. The store's result is
// dropped, so callers that depend on the pixels test the fields afterwards. It has to run again
// whenever the record's image is switched.
void read_geometry(ui_image_draw_rec* draw)
{
    (void)_ui_image_db_get_geometry(draw->ref.image, &draw->width, &draw->height, &draw->depth, nullptr,
                                    &draw->pixels);
}

// The display scale in 1/256 units.
int32_t display_scale()
{
    return _ui_krn_seam_scale_init(NO_SCALE_LIMIT);
}

// Scaling applies just above 256: smaller scales count as unscaled. Either the caller's flag or
// the image's own flag turns it off, and nested drawing relies on the former.
bool scaled_display(db_handle image, int32_t flags)
{
    return (flags & UI_IMGDRAW_NO_SCALE) == 0 && (_ui_image_db_get_flags(image) & UI_IMG_UNSCALED) == 0 &&
           display_scale() > NO_SCALE_LIMIT;
}

// The context's foreground as a colour value, or -1.
int32_t foreground_color(ui_gfx* gfx)
{
    return _ui_color_from_native(_ui_gfx_get_native_fg_color(gfx));
}

// The colour of a single-coloured image: its first pixel.
int32_t first_pixel_color(const ui_image_draw_rec* draw)
{
    const uint8_t* pixel = draw->pixels;
    // Below depth 24 a pixel is one byte, a palette index, and the index itself is the colour
    // value.
    if (draw->depth < 24)
        return pixel[0];
    // Depth 32 stores blue, green, red, alpha. Bytes 10, 20, 30 give 0x1E140A with the RGB bit
    // added, and the alpha is dropped.
    if (draw->depth == 32)
        return static_cast<int32_t>(UI_COLOR_RGB_BIT | static_cast<uint32_t>(pixel[2]) << 16 |
                                    static_cast<uint32_t>(pixel[1]) << 8 | pixel[0]);
    // At depth 24 the four bytes already form a colour value, low byte first, with the kind bits
    // in the fourth byte, so they are joined unchanged.
    return static_cast<int32_t>(static_cast<uint32_t>(pixel[0]) | static_cast<uint32_t>(pixel[1]) << 8 |
                                static_cast<uint32_t>(pixel[2]) << 16 | static_cast<uint32_t>(pixel[3]) << 24);
}

// Fills the rectangles with the image's one colour. The context's foreground is changed for the
// fill, so it is saved in native form and put back.
void fill_single_color(const ui_image_draw_rec* draw, const ui_rect* rects, int32_t count)
{
    ui_gfx* gfx = gfx_of(draw);
    // A 1-bit image takes its colour from the context, so the current foreground is used as it
    // stands.
    if (draw->depth == 1) {
        (void)_ui_gfx_fill_rects(gfx, 0, rects, count);
        return;
    }
    const int32_t saved = _ui_gfx_get_native_fg_color(gfx);
    (void)_ui_gfx_set_fg_color(gfx, first_pixel_color(draw));
    (void)_ui_gfx_fill_rects(gfx, 0, rects, count);
    (void)_ui_gfx_set_native_fg_color(gfx, saved);
}

// Finds or adds a store entry by name, so calls with the same name share one entry. A caller must
// empty it with reset_scratch before lending it another buffer, and must check for
// DB_HANDLE_ERROR.
db_handle scratch_image(const char* name)
{
    db_handle image = _ui_image_db_find(name);
    if (image == DB_HANDLE_ERROR) {
        image = _ui_image_db_add(name, 0);
        (void)_ui_image_db_set_flags(image, UI_IMG_SCRATCH);
    }
    return image;
}

// A scratch image is emptied after one drawing call; it never owned the
// buffer it was lent.
void reset_scratch(db_handle image)
{
    (void)_ui_image_remove_variants(image, 1);
    (void)_ui_image_destroy_objects(image);
    (void)_ui_image_db_set_geometry(image, 0, 0, 1, -1, nullptr);
}

// A draw record of another image at the same place and context.
ui_image_draw_rec draw_of(const ui_image_draw_rec* from, db_handle image, int32_t x, int32_t y)
{
    // Zeroing leaves the object pointers null, so the new record does not carry over objects that
    // belong to the source image.
    ui_image_draw_rec draw{};
    draw.ref = {image, _ui_image_db_get_name(image)};
    draw.x = x;
    draw.y = y;
    draw.hot_x = draw.hot_y = -1;
    draw.context = from->context;
    return draw;
}

// The rectangles of r cut by the clip region and the context's own.
int32_t visible_pieces(ui_gfx* gfx, const ui_rect* rect, void* clip, ui_rect** pieces)
{
    *pieces = nullptr;
    // With nothing to cut by, the rectangle itself is the single piece and no region is made. In
    // both paths the caller frees the array, which stays null when nothing is visible.
    if (clip == nullptr && gfx->clip == nullptr) {
        *pieces = static_cast<ui_rect*>(getmem(sizeof(ui_rect)));
        **pieces = *rect;
        return 1;
    }
    ui_gfx_region region = _ui_gfx_region_create_rect(rect);
    if (clip != nullptr)
        (void)_ui_gfx_region_combine(&region, region, clip, 2);
    if (gfx->clip != nullptr)
        (void)_ui_gfx_region_combine(&region, region, gfx->clip, 2);
    // The first call, with a null array, just counts; the second fills an array of that size. A
    // negative count is returned as 0, so callers see no pieces.
    const int32_t count = _ui_gfx_region_get_rects(region, nullptr);
    if (count > 0) {
        *pieces = static_cast<ui_rect*>(getmem(sizeof(ui_rect) * static_cast<size_t>(count)));
        (void)_ui_gfx_region_get_rects(region, *pieces);
    }
    (void)_ui_gfx_region_delete(&region);
    return count > 0 ? count : 0;
}

// Resamples the visible pieces one at a time into a buffer, lends that buffer to a scratch image
// and draws it in place. Clipping happens here by making only visible pieces, so the nested draw
// needs no clip region. The result is that of the last piece drawn, or 0 if there was none.
int stretch_in_software(ui_image_draw_rec* draw, int32_t flags, const ui_rect* rect, void* clip,
                        const ui_image_margins* margins, int32_t horizontal_mode, int32_t vertical_mode)
{
    // Pieces up to 131072 bytes share this static buffer: 256 by 128 pixels of 4 bytes fill it
    // exactly, and one more row goes to the heap. Because it is shared, a piece must be drawn
    // before the next one is resampled.
    static uint8_t s_buffer[STRETCH_BUFFER_SIZE];
    ui_rect* pieces = nullptr;
    const int32_t count = visible_pieces(gfx_of(draw), rect, clip, &pieces);
    // Depths below 24 use one byte per pixel, even for 1-bit images; depths from 24 up use four.
    const int32_t bytes = draw->depth >= 24 ? 4 : 1;
    const db_handle stretch = scratch_image("UI Image Stretch");
    int result = 0;
    for (int32_t i = 0; i < count && stretch != DB_HANDLE_ERROR; ++i) {
        const ui_rect& piece = pieces[i];
        if (piece.width <= 0 || piece.height <= 0)
            continue;
        const size_t size = static_cast<size_t>(piece.width) * piece.height * bytes;
        uint8_t* buffer = size <= sizeof s_buffer ? s_buffer : static_cast<uint8_t*>(getmem(size));
        // The full target rectangle is expressed from the piece's corner, so that pieces line up
        // without seams. With the rectangle at x 10 and a piece at x 40, the offset is -30, and
        // the buffer's first column shows column 30 of the stretched image.
        const ui_rect relative = {rect->x - piece.x, rect->y - piece.y, rect->width, rect->height};
        const ui_rect source = {0, 0, draw->width, draw->height};
        const ui_rect cut = {0, 0, piece.width, piece.height};
        (void)_ui_image_resample_rect(buffer, piece.width * bytes, &relative, draw->pixels, draw->width * bytes,
                                      &source, &cut, margins, horizontal_mode, vertical_mode, bytes == 4 ? 2 : 0);
        (void)_ui_image_db_set_geometry(stretch, piece.width, piece.height, draw->depth, -1, buffer);
        ui_image_draw_rec part = draw_of(draw, stretch, piece.x, piece.y);
        result = _ui_image_draw(&part, flags);
        // The scratch image must let go of the buffer before it is freed or refilled. Its objects
        // go too, or the next piece would be drawn with this one's.
        reset_scratch(stretch);
        if (buffer != s_buffer)
            freemem(buffer);
    }
    freemem(pieces);
    return result;
}

// Widens the standard palette's bytes to the 32-bit entries the driver takes. The caller's array
// needs 1 << depth entries, which is 16 at depth 4.
uint32_t* depth_palette(int32_t depth, uint32_t* palette)
{
    const uint8_t* colors = _ui_image_std_palette(depth);
    for (int32_t i = 0; i < (1 << depth); ++i)
        palette[i] = colors[i];
    return palette;
}

} // namespace

// Switches the record to the list entry of the current frame. Frame 0 and frames beyond the list
// leave the image itself in place. The record's geometry is not updated, so callers read it
// afterwards.
int _ui_image_ref_current_frame(ui_image_draw_rec* draw)
{
    const db_handle image = draw->ref.image;
    const int32_t frame = _ui_image_db_get_frame(image);
    const int32_t* list = nullptr;
    const int32_t count = _ui_image_db_get_lists(image, &list, nullptr);
    if (frame > 0 && frame < count) {
        draw->ref.image = static_cast<db_handle>(list[frame]);
        draw->ref.name = _ui_image_db_get_name(draw->ref.image);
    }
    return 1;
}

// Has the driver make the colour object. Images below depth 24 are handed over as one list of
// points per colour index, deeper ones as the record itself with the context. Pixels and depth may
// be swapped for a reduced version meanwhile and are restored before returning, so the record
// keeps describing the stored image.
int _ui_image_create_color_object(ui_image_draw_rec* draw, ui_gfx* gfx)
{
    uint8_t* own_pixels = draw->pixels;
    const int32_t own_depth = draw->depth;
    uint8_t* reduced = nullptr;
    const int32_t display_depth = _ui_krn_color_get_depth();
    // A palette display cannot show direct colours, so the image is first reduced to one index
    // byte per pixel: 256 colours from display depth 8 up, 16 below that.
    if (draw->depth >= 24 && display_depth > 0 && display_depth < 24 && draw->pixels != nullptr) {
        const int32_t target = display_depth >= 8 ? UI_IMAGE_DEPTH_PALETTE_256 : 4;
        reduced = static_cast<uint8_t*>(getmem(static_cast<size_t>(draw->width) * draw->height + 1));
        // The reduction reads the pixels only; the copy keeps the record's.
        const size_t size = static_cast<size_t>(draw->width) * draw->height * 4;
        auto* copy = static_cast<uint8_t*>(getmem(size + 1));
        std::memcpy(copy, draw->pixels, size);
        (void)_ui_image_reduce_colors(draw->width, draw->height, draw->depth, copy, target, 1, reduced);
        freemem(copy);
        draw->pixels = reduced;
        draw->depth = target;
    }
    int result = 0;
    if (draw->depth < 24) {
        // The number of colour lists is a power of two, which lets count - 1 serve as a mask that
        // keeps an index within the arrays. Depth 1 gives 2 lists, depth 4 gives 16.
        const int32_t count = draw->depth == UI_IMAGE_DEPTH_PALETTE_256 || draw->depth == 8 ? 256 : 1 << draw->depth;
        const size_t pixels = static_cast<size_t>(draw->width) * draw->height;
        auto* lengths = static_cast<int32_t*>(getmem(sizeof(int32_t) * static_cast<size_t>(count)));
        auto* lists = static_cast<ui_point**>(getmem(sizeof(ui_point*) * static_cast<size_t>(count)));
        // The first pass counts the points per colour so that the lists can be allocated at their
        // exact size; the second pass fills them. Both must skip the same transparent pixels, or a
        // list would be overrun.
        for (size_t i = 0; draw->pixels != nullptr && i < pixels; ++i)
            if (draw->pixels[i] != UI_IMG_TRANSPARENT_INDEX)
                ++lengths[draw->pixels[i] & (count - 1)];
        for (int32_t v = 0; v < count; ++v)
            lists[v] = static_cast<ui_point*>(getmem(sizeof(ui_point) * static_cast<size_t>(lengths[v] + 1)));
        // Holds the next free position in each list during the second pass.
        auto* filled = static_cast<int32_t*>(getmem(sizeof(int32_t) * static_cast<size_t>(count)));
        for (size_t i = 0; draw->pixels != nullptr && i < pixels; ++i) {
            if (draw->pixels[i] == UI_IMG_TRANSPARENT_INDEX)
                continue;
            const int32_t v = draw->pixels[i] & (count - 1);
            // Pixels run row by row, so in an image 16 wide, index 37 becomes the point (5, 2).
            lists[v][filled[v]++] = ui_point{static_cast<int32_t>(i % draw->width), static_cast<int32_t>(i / draw->width)};
        }
        uint32_t small_palette[16];
        const uint32_t* palette = nullptr;
        if (draw->depth == UI_IMAGE_DEPTH_PALETTE_256)
            (void)_ui_color_get_palette_tables(&palette, nullptr, nullptr, nullptr, nullptr);
        else if (draw->depth <= 4)
            palette = depth_palette(draw->depth, small_palette);
        // The lists are freed as soon as this returns, so the driver has to be finished with them
        // by then.
        result = driver().create(draw, nullptr, lists, lengths, count, palette);
        for (int32_t v = 0; v < count; ++v)
            freemem(lists[v]);
        freemem(filled);
        freemem(lists);
        freemem(lengths);
    } else {
        result = driver().create(draw, gfx, nullptr, nullptr, 0, nullptr);
    }
    freemem(reduced);
    draw->pixels = own_pixels;
    draw->depth = own_depth;
    return result;
}

// Loads the stored objects into the record and makes those that are missing when there is no
// colour object. On an unresolved image or a placeholder the pointers are cleared, so the caller
// does not use stale ones. The mono object is left out here; _ui_image_draw makes it when a mode
// needs it.
int _ui_image_create_sysdep(ui_image_draw_rec* draw)
{
    if (_ui_image_ref_resolve(&draw->ref) != 0 || is_placeholder(draw->ref.image)) {
        draw->color_object = draw->mask_object = draw->mono_object = nullptr;
        return -1;
    }
    const db_handle image = draw->ref.image;
    int result = _ui_image_db_get_sysdep(image, &draw->color_object, &draw->mask_object, &draw->mono_object,
                                         nullptr);
    if (draw->color_object == nullptr) {
        if (!is_scratch(image))
            img_trace("Creating image \"%s\"", _ui_image_db_get_name(image));
        read_geometry(draw);
        // The analysis must come before the mask, because an opaque image gets none.
        const int32_t flags = _ui_image_update_flags(draw);
        if ((flags & UI_IMG_OPAQUE) == 0 && draw->mask_object == nullptr)
            (void)driver().create_mask(draw);
        result = _ui_image_create_color_object(draw, nullptr);
        (void)_ui_image_db_set_sysdep(image, &draw->color_object, &draw->mask_object, nullptr, nullptr);
    }
    const int32_t flags = _ui_image_db_get_flags(image);
    // Using the image takes the unused mark off it, whether its objects were just made or already
    // stored.
    if ((flags & UI_IMG_UNUSED_MARK) != 0)
        (void)_ui_image_db_set_flags(image, flags & ~UI_IMG_UNUSED_MARK);
    return result;
}

// Builds a 32-bit copy of the image in the given colour, lends it to a scratch image and draws
// that. The shape comes from the 1-bit values or from the source's alpha.
int _ui_image_draw_colored(ui_image_draw_rec* draw, int32_t flags, int32_t color, int32_t second_color)
{
    // NO_TINT keeps the nested draw from tinting again, which would lead back here.
    const int32_t plain_flags = (flags & ~(UI_IMGDRAW_EMBOSS | UI_IMGDRAW_STENCIL)) | UI_IMGDRAW_NO_TINT;
    // A colour whose low 24 bits are zero, such as black, is drawn from the image as it is. The
    // copy of the record keeps frame or replacement switches in the nested draw away from the
    // caller.
    if ((static_cast<uint32_t>(color) & 0xFFFFFF) == 0) {
        ui_image_draw_rec same = *draw;
        return _ui_image_draw(&same, plain_flags);
    }
    read_geometry(draw);
    const db_handle colored = scratch_image("UI Image Colored");
    if (colored == DB_HANDLE_ERROR || draw->pixels == nullptr)
        return -1;
    const size_t count = static_cast<size_t>(draw->width) * draw->height;
    auto* pixels = static_cast<uint8_t*>(getmem(count * 4 + 1));
    // Writes the 32-bit layout, blue first: 0x336699 becomes the bytes 0x99, 0x66, 0x33 and then
    // the alpha.
    const auto put = [&](uint8_t* out, uint32_t value, uint8_t alpha) {
        out[0] = static_cast<uint8_t>(value);
        out[1] = static_cast<uint8_t>(value >> 8);
        out[2] = static_cast<uint8_t>(value >> 16);
        out[3] = alpha;
    };
    for (size_t i = 0; i < count; ++i) {
        if (draw->depth == 1) {
            const uint8_t value = draw->pixels[i];
            // Value 1 takes the second colour. Other values take the first, and the transparent
            // index gets alpha 0, so it leaves the background showing.
            if (value == 1)
                put(pixels + i * 4, static_cast<uint32_t>(second_color), 255);
            else
                put(pixels + i * 4, static_cast<uint32_t>(color), value == UI_IMG_TRANSPARENT_INDEX ? 0 : 255);
        } else {
            // The source is read as four-byte pixels here; its colours are replaced and its alpha
            // kept, so soft edges survive the tint.
            put(pixels + i * 4, static_cast<uint32_t>(color), draw->pixels[i * 4 + 3]);
        }
    }
    (void)_ui_image_db_set_geometry(colored, draw->width, draw->height, 32, -1, pixels);
    ui_image_draw_rec tinted = draw_of(draw, colored, draw->x, draw->y);
    const int result = _ui_image_draw(&tinted, plain_flags);
    // Variants made during a scaled draw belong to this tint, and the entry still points at the
    // pixels, so it is emptied before they are freed.
    reset_scratch(colored);
    freemem(pixels);
    return result;
}

// Tries the ways of drawing in order: the scaled path, the style, nothing for a transparent image,
// a fill, a tint, and last the driver's objects. The scaled path returns in every case, so what
// follows it works at the image's own size.
int _ui_image_draw(ui_image_draw_rec* draw, int32_t flags)
{
    if (!drawable(draw) || _ui_image_ref_resolve(&draw->ref) != 0 || is_placeholder(draw->ref.image))
        return -1;
    // The frame is chosen before the geometry is read, as the frame is a separate image in the
    // store.
    if ((flags & UI_IMGDRAW_ANIMATE) != 0 && (_ui_image_db_get_flags(draw->ref.image) & UI_IMG_ANIMATED) != 0)
        (void)_ui_image_ref_current_frame(draw);
    read_geometry(draw);
    if (draw->width <= 0 || draw->height <= 0)
        return 0;
    ui_gfx* gfx = gfx_of(draw);
    if (scaled_display(draw->ref.image, flags)) {
        const db_handle replacement = _ui_image_style_replacement(draw->ref.image);
        if (replacement != DB_HANDLE_ERROR) {
            draw->ref = {replacement, _ui_image_db_get_name(replacement)};
            read_geometry(draw);
        }
        const int32_t scale = display_scale();
        const int32_t width = draw->width * scale / NO_SCALE_LIMIT;
        const int32_t height = draw->height * scale / NO_SCALE_LIMIT;
        // The nested calls receive an image or rectangle already at display size. Without this
        // flag a width of 16 at a scale of 384 would become 24 and then 36.
        flags |= UI_IMGDRAW_NO_SCALE;
        const int32_t foreground = foreground_color(gfx);
        // A 1-bit image is coloured first and scaled afterwards. NO_SCALE is therefore taken out
        // again, and the nested draw scales the coloured 32-bit copy.
        if (draw->depth == 1 && (flags & UI_IMGDRAW_NO_TINT) == 0 && foreground != -1) {
            (void)_ui_image_draw_colored(draw, flags & ~(UI_IMGDRAW_NO_SCALE | UI_IMGDRAW_ANIMATE), foreground,
                                         _ui_color_from_native(_ui_gfx_get_native_bg_color(gfx)));
            return 0;
        }
        // A scratch image gets a stored variant just when NO_TINT is set, as in the draw from
        // _ui_image_draw_colored, which removes the variants afterwards.
        const bool create = !is_scratch(draw->ref.image) || (flags & UI_IMGDRAW_NO_TINT) != 0;
        const db_handle variant = _ui_image_get_size_variant(draw, width, height, create ? 1 : 0, 0);
        if (variant != DB_HANDLE_ERROR) {
            ui_image_draw_rec sized = draw_of(draw, variant, draw->x, draw->y);
            return _ui_image_draw(&sized, flags);
        }
        // Without a variant the image is stretched to the scaled size. NO_SCALE is set by now, so
        // that call does not hand the drawing back here.
        const ui_rect target = {draw->x, draw->y, width, height};
        return _ui_image_draw_stretched(draw, flags, &target, nullptr, nullptr, 0, 0);
    }
    // The style draws an image of its part; when none of its layers does,
    // it falls back on drawing the image itself, which must then draw the
    // record instead of asking the style again.
    static thread_local bool s_asking_style = false;
    // Emboss, invert, stencil and dim skip the style. A style result of -1 also falls through to
    // the drawing below.
    if ((flags & DRIVER_MODES) == 0 && !s_asking_style) {
        const int32_t part = _ui_image_style_part(draw->ref.image);
        ui_point size{0, 0};
        if (part >= 0 &&
            _ui_img_style_get_image_size(part, draw->ref.name, _ui_image_db_get_flags(draw->ref.image), &size) == 0) {
            const ui_rect rect = {draw->x, draw->y, size.x, size.y};
            s_asking_style = true;
            const int result = _ui_img_style_draw_image(gfx, part, 0, draw->ref.name, flags, &rect);
            s_asking_style = false;
            if (result != -1)
                return result;
        }
    }
    // Work goes on in a copy, because the depth and object pointers may be changed for this one
    // drawing.
    ui_image_draw_rec work = *draw;
    const int32_t modes = flags & SPECIAL_MODES;
    // A dimmed image is blended by the driver's objects: a single colour's
    // fill would draw it at full strength.
    const bool dim = (flags & UI_IMGDRAW_DIM) != 0;
    bool temporary = false;
    int32_t image_flags = 0;
    // Objects are stored after the image was analysed, so a stored colour object means the stored
    // flags can be used. Otherwise the pixels are analysed now.
    const auto stored_or_analysed = [&]() {
        void* color = nullptr;
        (void)_ui_image_db_get_sysdep(work.ref.image, &color, nullptr, nullptr, nullptr);
        return color != nullptr ? _ui_image_db_get_flags(work.ref.image) : _ui_image_update_flags(&work);
    };
    const int32_t display_depth = _ui_krn_color_get_depth();
    // On a display below depth 32, an image with alpha gets a colour object made for this context.
    // It is used for this drawing alone and not stored, since the context is part of what it is
    // made from.
    if (work.depth == 32 && modes == 0 && display_depth < 32) {
        image_flags = stored_or_analysed();
        // Transparent images and undimmed single colours return further down before the driver is
        // reached, so making an object for them would be wasted work.
        const bool no_objects = (image_flags & UI_IMG_ALL_TRANSPARENT) != 0 ||
                                ((image_flags & UI_IMG_SINGLE_COLOR) != 0 && !dim) ||
                                ((image_flags & UI_IMG_ALPHA_MASK) != 0 && (flags & UI_IMGDRAW_NO_TINT) == 0);
        if (!no_objects) {
            work.color_object = work.mask_object = work.mono_object = nullptr;
            if (_ui_image_create_color_object(&work, gfx) == 0 && work.color_object != nullptr) {
                // The driver is to treat the temporary object as depth 24 rather than 32; the
                // caller's record keeps its depth.
                work.depth = 24;
                temporary = true;
            } else {
                (void)_ui_image_create_sysdep(&work);
                image_flags = _ui_image_db_get_flags(work.ref.image);
            }
        }
    } else {
        (void)_ui_image_create_sysdep(&work);
        image_flags = _ui_image_db_get_flags(work.ref.image);
    }
    if ((image_flags & UI_IMG_ALL_TRANSPARENT) != 0)
        return 0;
    if ((image_flags & UI_IMG_SINGLE_COLOR) != 0 && modes == 0 && !dim) {
        const ui_rect rect = {work.x, work.y, work.width, work.height};
        fill_single_color(&work, &rect, 1);
        return 0;
    }
    // An alpha mask takes the context's foreground. If there is no such colour or the tinting
    // fails, drawing goes on with the driver.
    if ((image_flags & UI_IMG_ALPHA_MASK) != 0 && (flags & UI_IMGDRAW_NO_TINT) == 0) {
        const int32_t foreground = foreground_color(gfx);
        if (foreground != -1 && _ui_image_draw_colored(draw, flags, foreground, -1) == 0)
            return 0;
    }
    // The mono object is made on first need, for the special modes and for 1-bit images, and
    // stored for later draws. With temporary objects it stays in the copy, where the destroy below
    // removes it as well.
    if ((modes != 0 || work.depth == 1) && work.mono_object == nullptr && !temporary) {
        (void)driver().create_mono(&work);
        (void)_ui_image_db_set_sysdep(work.ref.image, nullptr, nullptr, &work.mono_object, nullptr);
    } else if (modes != 0 && temporary) {
        (void)driver().create_mono(&work);
    }
    // The frame has already been chosen, so the animate flag is not passed on.
    const int result = driver().draw(&work, flags & ~UI_IMGDRAW_ANIMATE);
    if (temporary)
        (void)driver().destroy(&work);
    return result;
}

// Draws into a rectangle by the cheapest way that fits: a plain draw at equal size, a ready size
// variant, a fill, the driver's stretch, and finally the software stretch. An empty rectangle, or
// one outside the clip region, counts as done and returns 0.
int _ui_image_draw_stretched(ui_image_draw_rec* draw, int32_t flags, const ui_rect* rect, void* clip,
                             const ui_image_margins* margins, int32_t horizontal_mode, int32_t vertical_mode)
{
    if (!drawable(draw) || rect == nullptr)
        return -1;
    if (rect->width <= 0 || rect->height <= 0)
        return 0;
    if (_ui_image_ref_resolve(&draw->ref) != 0 || is_placeholder(draw->ref.image))
        return -1;
    if ((flags & UI_IMGDRAW_ANIMATE) != 0 && (_ui_image_db_get_flags(draw->ref.image) & UI_IMG_ANIMATED) != 0)
        (void)_ui_image_ref_current_frame(draw);
    read_geometry(draw);
    if (draw->width <= 0 || draw->height <= 0 || draw->pixels == nullptr)
        return -1;
    if (clip != nullptr && !_ui_gfx_region_intersects_rect(clip, rect))
        return 0;
    // At the image's own size no stretching is needed. The position is set in a copy, so the
    // caller's x and y stay as they were.
    if ((flags & UI_IMGDRAW_NO_SCALE) == 0 && clip == nullptr && rect->width == draw->width &&
        rect->height == draw->height) {
        ui_image_draw_rec at = *draw;
        at.x = rect->x;
        at.y = rect->y;
        return _ui_image_draw(&at, flags & ~UI_IMGDRAW_ANIMATE);
    }
    // This must be worked out before NO_SCALE is added to the flags below, or it would be false
    // each time.
    const bool scaled = scaled_display(draw->ref.image, flags);
    (void)_ui_image_create_sysdep(draw);
    flags = (flags | UI_IMGDRAW_NO_SCALE) & ~UI_IMGDRAW_ANIMATE;
    if (scaled) {
        const int32_t scale = display_scale();
        const int32_t width = draw->width * scale / NO_SCALE_LIMIT;
        const int32_t height = draw->height * scale / NO_SCALE_LIMIT;
        // A rectangle of exactly the scaled size can use the size variant pixel for pixel: 16 by
        // 16 at a scale of 384 matches a target of 24 by 24. Other sizes are stretched from the
        // original.
        if (rect->width == width && rect->height == height) {
            const db_handle variant =
                _ui_image_get_size_variant(draw, width, height, is_scratch(draw->ref.image) ? 0 : 1, 0);
            if (variant != DB_HANDLE_ERROR) {
                ui_image_draw_rec sized = draw_of(draw, variant, rect->x, rect->y);
                // A plain draw takes no clip region, so the variant goes through this function
                // once more. NO_SCALE is set by then, which ends the recursion after one step.
                if (clip != nullptr)
                    return _ui_image_draw_stretched(&sized, flags, rect, clip, margins, horizontal_mode,
                                                    vertical_mode);
                return _ui_image_draw(&sized, flags);
            }
        }
    }
    const int32_t image_flags = _ui_image_db_get_flags(draw->ref.image);
    if ((image_flags & UI_IMG_ALL_TRANSPARENT) != 0)
        return 0;
    // One colour looks the same at any size, margin or mode, so the visible pieces are just
    // filled.
    if ((image_flags & UI_IMG_SINGLE_COLOR) != 0) {
        ui_rect* pieces = nullptr;
        const int32_t count = visible_pieces(gfx_of(draw), rect, clip, &pieces);
        if (count > 0)
            fill_single_color(draw, pieces, count);
        freemem(pieces);
        return 0;
    }
    const ui_rect source = {0, 0, draw->width, draw->height};
    // The caller's opaque request is added for this call alone; the stored image flags do not
    // change.
    const int32_t driver_flags = image_flags | ((flags & UI_IMGDRAW_OPAQUE) != 0 ? UI_IMG_OPAQUE : 0);
    const int result = driver().draw_stretched(gfx_of(draw), rect, draw, driver_flags, &source, clip, margins,
                                               horizontal_mode, vertical_mode);
    // A result of -1 is how the driver leaves the stretch to the software path.
    if (result != -1)
        return result;
    return stretch_in_software(draw, flags, rect, clip, margins, horizontal_mode, vertical_mode);
}

// Makes a fresh set of objects in the record without writing them to the store, so the caller has
// to destroy them. Pointers already in the record are cleared, not destroyed, and a style
// replacement is used if there is one.
int _ui_image_ref_recreate_sysdep(ui_image_draw_rec* draw)
{
    draw->color_object = draw->mask_object = draw->mono_object = nullptr;
    if (_ui_image_ref_resolve(&draw->ref) != 0)
        return -1;
    const db_handle replacement = _ui_image_style_replacement(draw->ref.image);
    if (replacement != DB_HANDLE_ERROR)
        draw->ref = {replacement, _ui_image_db_get_name(replacement)};
    if (is_placeholder(draw->ref.image))
        return -1;
    read_geometry(draw);
    if ((_ui_image_update_flags(draw) & UI_IMG_OPAQUE) == 0)
        (void)driver().create_mask(draw);
    (void)driver().create_mono(draw);
    return _ui_image_create_color_object(draw, nullptr);
}

int _ui_image_ref_destroy_sysdep(ui_image_draw_rec* draw)
{
    if (_ui_image_ref_resolve(&draw->ref) != 0 || is_placeholder(draw->ref.image))
        return -1;
    return driver().destroy(draw);
}

// Here the record's x and y are the point to test, in the same coordinates as the rectangle, not a
// drawing position. Fully transparent and opaque images are answered from their flags; for others
// the one pixel is resampled.
int _ui_image_pixel_is_opaque(ui_image_draw_rec* draw, const ui_rect* rect, const ui_image_margins* margins,
                              int32_t horizontal_mode, int32_t vertical_mode, int32_t* visible)
{
    if (visible == nullptr || draw == nullptr || _ui_image_ref_resolve(&draw->ref) != 0)
        return -1;
    read_geometry(draw);
    if (draw->width <= 0 || draw->height <= 0 || draw->pixels == nullptr)
        return -1;
    void* color = nullptr;
    (void)_ui_image_db_get_sysdep(draw->ref.image, &color, nullptr, nullptr, nullptr);
    const int32_t flags = color != nullptr ? _ui_image_db_get_flags(draw->ref.image) : _ui_image_update_flags(draw);
    if ((flags & UI_IMG_ALL_TRANSPARENT) != 0) {
        *visible = 0;
        return 0;
    }
    if ((flags & UI_IMG_OPAQUE) != 0) {
        *visible = 1;
        return 0;
    }
    const ui_rect placed = rect != nullptr ? *rect : ui_rect{0, 0, draw->width, draw->height};
    // A point outside the rectangle has no pixel: not visible.
    if (draw->x < placed.x || draw->y < placed.y || draw->x >= placed.x + placed.width ||
        draw->y >= placed.y + placed.height) {
        *visible = 0;
        return 0;
    }
    // Starts out transparent for each depth, so a resample that writes nothing reads as not
    // visible.
    uint8_t pixel[4] = {UI_IMG_TRANSPARENT_INDEX, 0, 0, 0};
    const int32_t bytes = draw->depth >= 24 ? 4 : 1;
    // The image is shifted so that the tested point becomes the single pixel of a 1 by 1 target: a
    // rectangle at x 100 and a point at x 130 give -30. Going through the resampler with the same
    // margins and modes makes the answer follow the software stretch.
    const ui_rect relative = {placed.x - draw->x, placed.y - draw->y, placed.width, placed.height};
    const ui_rect source = {0, 0, draw->width, draw->height};
    const ui_rect one = {0, 0, 1, 1};
    (void)_ui_image_resample_rect(pixel, bytes, &relative, draw->pixels, draw->width * bytes, &source, &one, margins,
                                  horizontal_mode, vertical_mode, bytes == 4 ? 2 : 0);
    // Each depth marks transparency its own way: palette pixels by the index, depth 32 by an alpha
    // of 0, and depth 24 by the kind bits. A depth 24 pixel that is not direct holds a palette
    // index in its first byte.
    if (draw->depth < 24)
        *visible = pixel[0] != UI_IMG_TRANSPARENT_INDEX;
    else if (draw->depth == 32)
        *visible = pixel[3] != 0;
    else if ((pixel[3] & UI_IMG_KIND_DIRECT) != 0)
        *visible = (pixel[3] & UI_IMG_KIND_TRANSPARENT) == 0;
    else
        *visible = pixel[0] != UI_IMG_TRANSPARENT_INDEX;
    return 0;
}

int _ui_image_capture(void* target, int32_t depth_24, ui_image_info* info)
{
    if (target == nullptr || info == nullptr)
        return -1;
    // The wanted depth is set before the call, so the driver finds it in the info; without the
    // request the info's depth is left as the caller set it.
    if (depth_24)
        info->depth = 24;
    const int result = driver().capture(target, info);
    // The depth is tested again because the driver fills the info and may have put another depth
    // there. The loop relies on four-byte pixels.
    if (result == 0 && depth_24 && info->pixels != nullptr && info->depth == 24) {
        const size_t count = static_cast<size_t>(info->width) * info->height;
        // Clears the transparent bit in the fourth byte, so captured pixels do not count as
        // see-through when the image is drawn or hit-tested.
        for (size_t i = 0; i < count; ++i)
            info->pixels[i * 4 + 3] &= static_cast<uint8_t>(~UI_IMG_KIND_TRANSPARENT);
    }
    return result;
}

} // namespace imgstore
