// This module implements the image driver's native row: colour, mask and
// monochrome bitmaps of the platform's drawing layer, cursors, drawing in
// the plain, dimmed, embossed, stencilled and inverted looks, stretched,
// tiled and nine-sliced drawing of opaque and alpha images, captures of
// bitmaps, the menu check size and the system's pictures: cursors, and the
// icons and shell pictures of the installed icon theme.
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "coretools/files/dka.h"
#include "coretools/files/dka_io.h"
#include "platform/display/plat_cursor.h"
#include "platform/display/plat_gdi.h"
#include "platform/display/plat_icon_theme.h"
#include "platform/display/plat_screen.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_color.h"
#include "ui/graphics/gfx_context.h"
#include "ui/images/img_codec.h"
#include "ui/images/img_depth.h"
#include "ui/images/img_draw.h"
#include "ui/images/img_driver.h"
#include "ui/images/img_store.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_settings.h"
#include "zarevud/rtlcore/memmgr.h"

namespace imgstore {
namespace {

// A raster operation that leaves the destination as it is. Given first to plat_make_rop4 it
// applies where the mask bit is set, so throughout this driver a set mask bit means "keep what is
// there" and a clear one "draw".
constexpr uint32_t DSTCOPY = 0x00AA0029;
// About half of 255: dimming blends the picture at this strength over the background colour. A
// black pixel on a white background ends near 127.
constexpr int32_t DIM_ALPHA = 128;
constexpr int32_t DARK_COLOR = 16;   // the emboss's shadow
constexpr int32_t LIGHT_COLOR = 18;  // the emboss's face

PlatHbitmap bitmap_of(void* object)
{
    return static_cast<PlatHbitmap>(object);
}

// ---- One-bit rows ----
// width x height bits, rows padded to 16 bits, most significant bit first,
// set where the predicate holds and in the padding.
template <typename Predicate>
PlatHbitmap one_bit_bitmap(int32_t width, int32_t height, Predicate set)
{
    // An empty size gives no bitmap, which the callers turn into a failure.
    if (width <= 0 || height <= 0)
        return nullptr;
    // Rounds up to whole 16-bit units: a width of 16 takes 2 bytes a row, a width of 17 takes (17
    // + 15) / 16 * 2 = 4.
    const int32_t stride = (width + 15) / 16 * 2;
    auto* bits = static_cast<uint8_t*>(getmem(static_cast<size_t>(stride) * height));
    // Starting from all ones leaves the padding set; the loop then only has to clear bits.
    std::memset(bits, 0xFF, static_cast<size_t>(stride) * height);
    // Clears the bit of each pixel for which the predicate fails. For x = 10 that is byte 1 of the
    // row and bit 0x80 >> 2 = 0x20.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (!set(x, y))
                bits[static_cast<size_t>(y) * stride + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
    PlatHbitmap bitmap = plat_create_bitmap(width, height, 1, 1, bits);
    freemem(bits);
    return bitmap;
}

// Takes a pixel index, not a byte offset, and scales it by the store's layout: four bytes a pixel
// at depths 24 and 32, one byte below. At depth 32 only alpha 0 counts as transparent, so a pixel
// with alpha 1 is visible to the mask. The pixels must not be null.
bool transparent_at(const ui_image_draw_rec* draw, int32_t i)
{
    if (draw->depth == 32)
        return draw->pixels[i * 4 + 3] == 0;
    // The fourth byte tells the pixel's kind. A direct pixel carries its colour in the first three
    // bytes and its transparency as a flag; any other pixel carries a palette index in the first
    // byte.
    if (draw->depth == 24) {
        const uint8_t* pixel = draw->pixels + i * 4;
        if ((pixel[3] & UI_IMG_KIND_DIRECT) != 0)
            return (pixel[3] & UI_IMG_KIND_TRANSPARENT) != 0;
        return pixel[0] == UI_IMG_TRANSPARENT_INDEX;
    }
    return draw->pixels[i] == UI_IMG_TRANSPARENT_INDEX;
}

// Decides by a fixed set of indices which palette colours count as dark, without looking up their
// colours. An index outside the set is light.
bool dark_index(int32_t index)
{
    switch (index) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 8: case 9: case 10: case 12: case 13:
    case 18: case 19: case 21: case 23: case 25: case 26: case 29: case 30: case 33: case 36:
        return true;
    default:
        return false;
    }
}

// Weighted brightness of red, green and blue. The weights add up to 1000, so the result stays
// within 0 to 255: (200, 100, 50) gives 124200 / 1000 = 124.
int32_t luminance(const uint8_t* pixel)
{
    return (299 * pixel[0] + 587 * pixel[1] + 114 * pixel[2]) / 1000;
}

// Builds the mask with a set bit for each transparent pixel, which is the sense the masked copies
// expect. The pointer in the record is overwritten, so a mask it still owns has to be destroyed
// beforehand.
int win_create_mask(ui_image_draw_rec* draw)
{
    if (draw->pixels == nullptr)
        return -1;
    draw->mask_object = one_bit_bitmap(draw->width, draw->height,
                                       [&](int32_t x, int32_t y) { return transparent_at(draw, y * draw->width + x); });
    return draw->mask_object != nullptr ? 0 : -1;
}

// Reduces the picture to light (set) and dark (clear) bits in two passes: the first averages the
// brightness of the visible direct colours, the second compares each pixel with that average.
// Pixels that hold palette indices are judged by dark_index instead. The dark bits are what the
// embossed and stencilled looks paint.
int win_create_mono(ui_image_draw_rec* draw)
{
    if (draw->pixels == nullptr)
        return -1;
    const int32_t count = draw->width * draw->height;
    int64_t sum = 0, counted = 0;
    // The depth test in the loop condition skips the averaging for images below 24 bits, whose
    // pixels are all indices.
    for (int32_t i = 0; draw->depth >= 24 && i < count; ++i) {
        const uint8_t* pixel = draw->pixels + i * 4;
        // Brightness is weighted by alpha, as if the pixel lay on black: 200 at alpha 128 counts
        // as 100. Fully transparent pixels are left out, so a large empty margin does not pull the
        // average down.
        if (draw->depth == 32 && pixel[3] > 0) {
            sum += luminance(pixel) * pixel[3] / 255;
            ++counted;
        } else if (draw->depth == 24 && (pixel[3] & UI_IMG_KIND_DIRECT) != 0 &&
                   (pixel[3] & UI_IMG_KIND_TRANSPARENT) == 0) {
            sum += luminance(pixel);
            ++counted;
        }
    }
    // With nothing counted the threshold is 0 and no division takes place. Since light means
    // strictly above the average, a picture in one single colour comes out all dark and so stays
    // visible when stencilled.
    const int64_t threshold = counted > 0 ? sum / counted : 0;
    const auto light = [&](int32_t x, int32_t y) {
        const int32_t i = y * draw->width + x;
        // Transparent pixels count as light, so that painting the dark bits does not touch them.
        // This test also keeps the transparent index away from the palette lookup below.
        if (transparent_at(draw, i))
            return true;
        if (draw->depth == 32) {
            const uint8_t* pixel = draw->pixels + i * 4;
            return luminance(pixel) * pixel[3] / 255 > threshold;
        }
        if (draw->depth == 24) {
            const uint8_t* pixel = draw->pixels + i * 4;
            if ((pixel[3] & UI_IMG_KIND_DIRECT) != 0)
                return luminance(pixel) > threshold;
            return !dark_index(pixel[0]);
        }
        const uint8_t value = draw->pixels[i];
        // At depth 8 the byte is the palette index itself. At other depths it is a position in
        // that depth's standard palette, cut to the low four bits to stay within 16 entries.
        const int32_t index = draw->depth == 8 ? value : _ui_image_std_palette(draw->depth)[value & 0x0F];
        return !dark_index(index);
    };
    draw->mono_object = one_bit_bitmap(draw->width, draw->height, light);
    return draw->mono_object != nullptr ? 0 : -1;
}

// ---- The colour object ----
// A context of the screen's format: its compatible bitmaps are colour.
struct screen_context {
    // The three members are initialised in this order, and the last one needs the first two. A new
    // memory context starts with a one-pixel monochrome bitmap, hence the 32-bit one selected into
    // it.
    PlatHdc dc = plat_create_compatible_dc(nullptr);
    PlatHbitmap format = plat_create_bitmap(1, 1, 1, 32, nullptr);
    PlatHgdiobj held = dc != nullptr && format != nullptr ? plat_select_object(dc, format) : nullptr;
    screen_context() = default;
    ~screen_context()
    {
        // The original bitmap goes back first, because a bitmap that is still selected into a
        // context cannot be deleted.
        if (held != nullptr)
            (void)plat_select_object(dc, held);
        if (format != nullptr)
            (void)plat_delete_object(format);
        if (dc != nullptr)
            (void)plat_delete_dc(dc);
    }
    // A copy would release the same context and bitmap a second time.
    screen_context(const screen_context&) = delete;
    screen_context& operator=(const screen_context&) = delete;
};

// Names the image and its size in the message; a record without a name is reported with an empty
// one.
void report_failure(const ui_image_draw_rec* draw, const char* what)
{
    uimsg_error(UIMSG_APPLICATION, "Failed to create %dx%d %s (%d) for \"%s\"", draw->width, draw->height, what, 0,
                draw->ref.name != nullptr ? draw->ref.name : "");
}

// The sign of the height sets the row order: positive stores the bottom row first, as the creation
// functions here use it, and negative stores the top row first, as win_capture asks for it.
void header_of(PlatBitmapInfoHeader* header, int32_t width, int32_t height, uint16_t bits, uint32_t compression)
{
    std::memset(header, 0, sizeof *header);
    header->biSize = sizeof *header;
    header->biWidth = width;
    header->biHeight = height; // bottom-up
    header->biPlanes = 1;
    header->biBitCount = bits;
    header->biCompression = compression;
}

// The colour masks have to follow the header directly, because the struct is passed to the
// platform as a PlatBitmapInfo whose colour table starts there. Their order is red, green, blue,
// alpha.
struct bitfield_info {
    PlatBitmapInfoHeader header;
    uint32_t masks[4];
};

// Makes a 32-bit bitmap with the colours already multiplied by their alpha, which per-pixel
// blending requires; the store's pixels are straight. Red 200 at alpha 128 is stored as 100.
PlatHbitmap premultiplied_section(const ui_image_draw_rec* draw, PlatHdc screen)
{
    bitfield_info info{};
    header_of(&info.header, draw->width, draw->height, 32, PLAT_BI_BITFIELDS);
    // With these masks a pixel lies in memory as blue, green, red, alpha, while the store has red
    // first; the loop below swaps the two ends accordingly.
    info.masks[0] = 0xFF0000;
    info.masks[1] = 0xFF00;
    info.masks[2] = 0xFF;
    info.masks[3] = 0xFF000000;
    void* bits = nullptr;
    PlatHbitmap section = plat_create_dib_section(screen, reinterpret_cast<const PlatBitmapInfo*>(&info),
                                                  PLAT_DIB_RGB_COLORS, &bits, nullptr, 0);
    if (section == nullptr || bits == nullptr)
        return section;
    auto* out = static_cast<uint8_t*>(bits);
    for (int32_t y = 0; y < draw->height; ++y) {
        const uint8_t* row = draw->pixels + static_cast<size_t>(y) * draw->width * 4;
        // The bitmap is bottom-up and the store's rows run top-down: in a picture 16 high, row 0
        // goes to row 15.
        uint8_t* target = out + static_cast<size_t>(draw->height - 1 - y) * draw->width * 4;
        for (int32_t x = 0; x < draw->width; ++x, row += 4, target += 4) {
            const uint32_t alpha = row[3];
            target[0] = static_cast<uint8_t>(row[2] * alpha / 255);
            target[1] = static_cast<uint8_t>(row[1] * alpha / 255);
            target[2] = static_cast<uint8_t>(row[0] * alpha / 255);
            target[3] = static_cast<uint8_t>(alpha);
        }
    }
    return section;
}

// A native colour 0x00BBGGRR into a bottom-up 24-bit row image.
void put_native(uint8_t* rows, int32_t stride, int32_t height, int32_t x, int32_t y, uint32_t native)
{
    // Flips the row as the bottom-up format needs, then writes blue, green and red, the order of
    // 24-bit rows. The position is not checked, so it has to lie inside the image.
    uint8_t* at = rows + static_cast<size_t>(height - 1 - y) * stride + static_cast<size_t>(x) * 3;
    at[0] = static_cast<uint8_t>(native >> 16);
    at[1] = static_cast<uint8_t>(native >> 8);
    at[2] = static_cast<uint8_t>(native);
}

// Makes the colour object from one of three sources: 32-bit pixels as a premultiplied section,
// 24-bit pixels, or point lists in which lists[v] holds the positions of all pixels with value v.
// The last two are written into 24-bit rows and turned into a bitmap of the screen's format. An
// object that already exists is kept and counts as success.
int win_create(ui_image_draw_rec* draw, ui_gfx* gfx, const ui_point* const* lists, const int32_t* lengths,
               int32_t count, const uint32_t* palette)
{
    if (draw->color_object != nullptr)
        return 0;
    // A 32-bit image is made only without a target context; with one the call fails before
    // anything is allocated.
    if (gfx != nullptr && draw->depth == 32)
        return -1;
    screen_context screen;
    PlatHbitmap bitmap = nullptr;
    if (draw->depth == 32 && draw->pixels != nullptr) {
        bitmap = premultiplied_section(draw, screen.dc);
        if (bitmap == nullptr)
            report_failure(draw, "DIB or DDB");
    } else {
        // Rows are padded to four bytes: a width of 5 needs 15 bytes and takes 16. The extra byte
        // in the allocation keeps the request above zero for an empty image.
        const int32_t stride = (draw->width * 3 + 3) / 4 * 4;
        auto* rows = static_cast<uint8_t*>(getmem(static_cast<size_t>(stride) * draw->height + 1));
        if (draw->depth == 24 && draw->pixels != nullptr) {
            for (int32_t i = 0; i < draw->width * draw->height; ++i) {
                const uint8_t* pixel = draw->pixels + i * 4;
                // Transparent pixels stay at this value and go in as black; the mask object, not
                // the colour, keeps them off the screen. Direct colours are packed with red
                // lowest, so (10, 20, 30) becomes 0x1E140A, and palette indices are looked up.
                uint32_t native = 0;
                if ((pixel[3] & UI_IMG_KIND_DIRECT) != 0)
                    native = (pixel[3] & UI_IMG_KIND_TRANSPARENT) != 0
                                 ? 0
                                 : static_cast<uint32_t>(pixel[0] | pixel[1] << 8 | pixel[2] << 16);
                else if (pixel[0] != UI_IMG_TRANSPARENT_INDEX)
                    native = static_cast<uint32_t>(_ui_krn_color_lookup(pixel[0]));
                put_native(rows, stride, draw->height, i % draw->width, i / draw->width, native);
            }
        } else if (lists != nullptr) {
            for (int32_t v = 0; v < count; ++v) {
                if (lengths[v] == 0)
                    continue;
                uint32_t native = 0;
                // What a palette entry means depends on the depth: with a 256-colour palette it is
                // a colour to convert, otherwise an index into the toolkit's colours. Without a
                // palette the pixel value itself is that index.
                if (draw->depth == UI_IMAGE_DEPTH_PALETTE_256 && palette != nullptr)
                    native = _ui_color_to_native(static_cast<int32_t>(palette[v]));
                else
                    native = static_cast<uint32_t>(
                        _ui_krn_color_lookup(palette != nullptr ? static_cast<int32_t>(palette[v]) : v));
                for (int32_t k = 0; k < lengths[v]; ++k)
                    put_native(rows, stride, draw->height, lists[v][k].x, lists[v][k].y, native);
            }
        }
        PlatBitmapInfo info{};
        header_of(&info.bmiHeader, draw->width, draw->height, 24, PLAT_BI_RGB);
        // The bitmap is initialised from the rows during this call, so they can be freed straight
        // after it.
        bitmap = plat_create_di_bitmap(screen.dc, &info.bmiHeader, PLAT_CBM_INIT, rows, &info, PLAT_DIB_RGB_COLORS);
        freemem(rows);
        if (bitmap == nullptr)
            report_failure(draw, "DDB");
    }
    // On failure a null is stored, and a later call tries again because the early return at the
    // top does not apply.
    draw->color_object = bitmap;
    return bitmap != nullptr ? 0 : -1;
}

// Deletes the three bitmaps and clears their pointers, which makes a second call harmless. The
// cursor has a destroy function of its own, since it may be one the system shares.
int win_destroy(ui_image_draw_rec* draw)
{
    for (void** object : {&draw->color_object, &draw->mask_object, &draw->mono_object}) {
        if (*object != nullptr)
            (void)plat_delete_object(static_cast<PlatHgdiobj>(*object));
        *object = nullptr;
    }
    return 0;
}

// ---- Cursors ----
struct system_cursor {
    const char* name;
    uint16_t id;
};

// Used in three places: to give a built-in image the system's cursor, to recognise shared cursors
// before destroying one, and to find the system picture of an image. A row added here takes effect
// in all three.
constexpr system_cursor s_cursors[] = {
    {"UI arrow cursor image", PLAT_IDC_ARROW},     {"UI app starting cursor image", PLAT_IDC_APPSTARTING},
    {"UI busy cursor image", PLAT_IDC_WAIT},       {"UI ibeam cursor image", PLAT_IDC_IBEAM},
    {"UI illegal cursor image", PLAT_IDC_NO},      {"UI help cursor image", PLAT_IDC_HELP},
    {"UI horz size cursor image", PLAT_IDC_SIZEWE}, {"UI vert size cursor image", PLAT_IDC_SIZENS},
    {"UI all size cursor image", PLAT_IDC_SIZEALL}, {"UI NWSE size cursor image", PLAT_IDC_SIZENWSE},
    {"UI NESW size cursor image", PLAT_IDC_SIZENESW},
};

// The system cursor a built-in cursor image stands for, 0 for none.
uint16_t system_cursor_id(const ui_image_draw_rec* draw)
{
    const char* name = _ui_image_db_get_name(draw->ref.image);
    // Only static records qualify. An image that merely bears one of these names gets a cursor
    // made from its own pixels.
    if (name == nullptr || (_ui_image_db_get_flags(draw->ref.image) & UI_IMG_STATIC) == 0)
        return 0;
    for (const system_cursor& cursor : s_cursors)
        if (std::strcmp(cursor.name, name) == 0)
            return cursor.id;
    return 0;
}

// Relies on the platform returning the same handle each time a system cursor is loaded, so
// comparing handles is enough. Such a cursor belongs to the system and must not be destroyed.
bool is_shared_cursor(void* cursor)
{
    for (const system_cursor& shared : s_cursors)
        if (cursor == plat_load_cursor_w(nullptr, plat_make_int_resource(shared.id)))
            return true;
    return false;
}

// A bitmap of the cursor size holding the variant's at its top left: a
// mask all transparent around it (an opaque variant without a mask clears
// its area), colours black around it.
PlatHbitmap padded(PlatHbitmap source, int32_t width, int32_t height, int32_t cursor_width, int32_t cursor_height,
                   bool mask)
{
    PlatHdc screen = plat_create_compatible_dc(nullptr);
    PlatHbitmap out = plat_create_bitmap(cursor_width, cursor_height, 1, mask ? 1 : 32, nullptr);
    PlatHdc target = plat_create_compatible_dc(screen);
    // The bitmap has to leave this context again before it is returned, as it can be selected into
    // only one context at a time and the cursor is built from it next.
    PlatHgdiobj held = plat_select_object(target, out);
    (void)plat_pat_blt(target, 0, 0, cursor_width, cursor_height, mask ? PLAT_WHITENESS : PLAT_BLACKNESS);
    if (source != nullptr) {
        PlatHdc from = plat_create_compatible_dc(screen);
        PlatHgdiobj from_held = plat_select_object(from, source);
        (void)plat_bit_blt(target, 0, 0, width, height, from, 0, 0, PLAT_SRCCOPY);
        (void)plat_select_object(from, from_held);
        (void)plat_delete_dc(from);
    } else if (mask) {
        (void)plat_pat_blt(target, 0, 0, width, height, PLAT_BLACKNESS);
    }
    (void)plat_select_object(target, held);
    (void)plat_delete_dc(target);
    (void)plat_delete_dc(screen);
    // The caller owns the bitmap and deletes it once the cursor is made.
    return out;
}

// A built-in cursor image simply takes the shared system cursor. Any other image is scaled to the
// screen's cursor size, gets its bitmaps made, has them padded where the size still differs, and
// is combined with its hot spot into a new cursor.
int win_create_cursor(ui_image_draw_rec* draw)
{
    if (const uint16_t id = system_cursor_id(draw); id != 0) {
        draw->cursor = plat_load_cursor_w(nullptr, plat_make_int_resource(id));
        return draw->cursor != nullptr ? 0 : -1;
    }
    const int32_t cursor_width = plat_get_system_metrics(PLAT_SM_CXCURSOR);
    const int32_t cursor_height = plat_get_system_metrics(PLAT_SM_CYCURSOR);
    if (cursor_width <= 0 || cursor_height <= 0 || draw->width <= 0 || draw->height <= 0)
        return -1;
    // Cursor images are drawn for cursors of 32 x 32.
    ui_image_draw_rec variant = *draw;
    // Scaling works on a copy, so the caller's record keeps referring to its own image. On a
    // screen with 48 x 48 cursors a 32-pixel image is asked for at 48, a 24-pixel one at 48 * 24 /
    // 32 = 36.
    variant.hot_x = variant.hot_y = 0;
    (void)_ui_image_ref_scale(&variant, cursor_width * draw->width / 32, cursor_height * draw->height / 32, 1);
    (void)_ui_image_create_sysdep(&variant);
    // The record keeps the hot spot as one number, y * width + x. In a variant 32 wide, 325 means
    // x = 5 and y = 10; a negative value means none is set.
    int32_t hot_spot = -1;
    (void)_ui_image_db_get_geometry(variant.ref.image, nullptr, nullptr, nullptr, &hot_spot, nullptr);
    // Without a hot spot the middle of the variant is used.
    int32_t hot_x = variant.width / 2, hot_y = variant.height / 2;
    if (hot_spot >= 0 && variant.width > 0) {
        hot_x = hot_spot % variant.width;
        hot_y = hot_spot / variant.width;
    }
    PlatHbitmap color = bitmap_of(variant.color_object);
    PlatHbitmap mask = bitmap_of(variant.mask_object);
    // The scaled variant may differ from the cursor size, for instance when the source is not 32
    // pixels wide; it then has to be padded.
    const bool exact = variant.width == cursor_width && variant.height == cursor_height;
    // Only these two bitmaps are made here and deleted below. The variant's own objects are used
    // directly when they fit and are left alone afterwards.
    PlatHbitmap own_color = nullptr;
    PlatHbitmap own_mask = nullptr;
    // A mask is needed even at the exact size. When the variant has none, padded supplies one that
    // is clear over the variant's area, which makes that area opaque.
    if (!exact || mask == nullptr) {
        own_mask = padded(mask, variant.width, variant.height, cursor_width, cursor_height, true);
        mask = own_mask;
    }
    if (!exact) {
        own_color = padded(color, variant.width, variant.height, cursor_width, cursor_height, false);
        color = own_color;
    }
    PlatIconInfo info{};
    // 0 asks for a cursor, for which the hot spot counts; icon_of_pixels passes 1 for an icon.
    info.icon = 0;
    info.x_hotspot = static_cast<uint32_t>(hot_x);
    info.y_hotspot = static_cast<uint32_t>(hot_y);
    info.mask = mask;
    info.color = color;
    // The new cursor holds copies of the bitmaps, so the padded ones can be deleted next.
    draw->cursor = plat_create_icon_indirect(&info);
    if (own_color != nullptr)
        (void)plat_delete_object(own_color);
    if (own_mask != nullptr)
        (void)plat_delete_object(own_mask);
    return draw->cursor != nullptr ? 0 : -1;
}

// A shared system cursor is only forgotten, not destroyed; other parts of the process may be
// showing it.
int win_destroy_cursor(ui_image_draw_rec* draw)
{
    if (draw->cursor != nullptr && !is_shared_cursor(draw->cursor))
        (void)plat_destroy_cursor(static_cast<PlatHcursor>(draw->cursor));
    draw->cursor = nullptr;
    return 0;
}

// ---- Drawing ----
PlatHdc native_of(ui_gfx* gfx)
{
    return static_cast<PlatHdc>(gfx->native);
}

// A memory context of the target with a bitmap selected.
struct selected {
    // Holds the context for one drawing call. Construction selects the bitmap and destruction
    // undoes it on every way out, including the early returns of win_draw.
    PlatHdc dc = nullptr;
    PlatHgdiobj held = nullptr;
    selected(PlatHdc target, void* bitmap)
    {
        dc = static_cast<PlatHdc>(_uint_get_compatible_dc(target));
        if (dc != nullptr && bitmap != nullptr)
            held = plat_select_object(dc, static_cast<PlatHgdiobj>(bitmap));
    }
    ~selected()
    {
        if (dc == nullptr)
            return;
        // The previous object is put back before the context is released, so that the bitmap can
        // be selected or deleted elsewhere and the context does not go back still holding it.
        if (held != nullptr)
            (void)plat_select_object(dc, held);
        (void)_uint_release_compatible_dc(dc);
    }
    selected(const selected&) = delete;
    selected& operator=(const selected&) = delete;
};

// Paints the monochrome object's dark pixels in the colour at (x, y).
void paint_dark(PlatHdc target, PlatHdc mono, PlatHbitmap mono_bitmap, int32_t x, int32_t y, int32_t width,
                int32_t height, uint32_t native)
{
    // The monochrome bitmap serves as the mask: its set bits, light or transparent, keep the
    // target, and its clear bits take the brush. It is also passed as the source only because the
    // call wants one; a pattern copy does not read it. The brush is deselected before it is
    // deleted.
    PlatHbrush brush = plat_create_solid_brush(native);
    PlatHgdiobj held = plat_select_object(target, brush);
    (void)plat_mask_blt(target, x, y, width, height, mono, 0, 0, mono_bitmap, 0, 0,
                        plat_make_rop4(DSTCOPY, PLAT_PATCOPY));
    (void)plat_select_object(target, held);
    (void)plat_delete_object(brush);
}

// The constant applies to the whole picture on top of its own alpha, and 255 leaves it unchanged.
// Per-pixel blending expects premultiplied colours, as premultiplied_section makes them.
PlatBlendFunction blend_of(int32_t constant, bool per_pixel)
{
    return PlatBlendFunction{PLAT_AC_SRC_OVER, 0, static_cast<uint8_t>(constant),
                             per_pixel ? PLAT_AC_SRC_ALPHA : uint8_t{0}};
}

// Puts a picture held in a memory context: opaque by a copy, alpha by a
// blend, otherwise through the mask.
void put_picture(PlatHdc target, const ui_image_draw_rec* draw, PlatHdc source, int32_t image_flags, bool alpha)
{
    // The alpha test matters here as well: a picture with alpha is blended even if its image is
    // flagged opaque.
    if ((image_flags & UI_IMG_OPAQUE) != 0 && !alpha) {
        (void)plat_bit_blt(target, draw->x, draw->y, draw->width, draw->height, source, 0, 0, PLAT_SRCCOPY);
    } else if (alpha) {
        (void)plat_alpha_blend(target, draw->x, draw->y, draw->width, draw->height, source, 0, 0, draw->width,
                               draw->height, blend_of(255, true));
    } else {
        (void)plat_mask_blt(target, draw->x, draw->y, draw->width, draw->height, source, 0, 0,
                            bitmap_of(draw->mask_object), 0, 0, plat_make_rop4(DSTCOPY, PLAT_SRCCOPY));
    }
}

// The looks are tried in a fixed order: embossed or stencilled first, then inverted, then dimmed
// or plain. When several flags are set the earlier look wins and the rest are ignored. The record
// has to carry its context and the objects the look needs; none are made here.
int win_draw(ui_image_draw_rec* draw, int32_t flags)
{
    ui_gfx* gfx = static_cast<ui_gfx*>(draw->context);
    if (gfx == nullptr || gfx->native == nullptr)
        return -1;
    PlatHdc target = native_of(gfx);
    const int32_t image_flags = _ui_image_db_get_flags(draw->ref.image);
    // Remembered because some looks change the target's text colour, which is put back before
    // returning. It is also the stencil's colour.
    const PlatColorRef foreground = plat_get_text_color(target);
    if ((flags & (UI_IMGDRAW_EMBOSS | UI_IMGDRAW_STENCIL)) != 0) {
        // With no monochrome object nothing is drawn and the call still succeeds, unlike the
        // missing picture object further down.
        if (draw->mono_object == nullptr)
            return 0;
        selected mono(target, draw->mono_object);
        const bool emboss = (flags & UI_IMGDRAW_EMBOSS) != 0;
        const bool stencil = (flags & UI_IMGDRAW_STENCIL) != 0;
        // Embossing paints the dark pixels twice: a shadow one pixel to the right and down, then
        // the face over it. The order matters, as the face has to cover the shadow where they
        // overlap.
        if (emboss && !stencil)
            paint_dark(target, mono.dc, bitmap_of(draw->mono_object), draw->x + 1, draw->y + 1, draw->width,
                       draw->height, static_cast<uint32_t>(_ui_krn_color_lookup(DARK_COLOR)));
        // With both flags set the shadow is left out and the face keeps the emboss colour; a
        // stencil alone uses the text colour.
        const uint32_t face = emboss ? static_cast<uint32_t>(_ui_krn_color_lookup(LIGHT_COLOR)) : foreground;
        paint_dark(target, mono.dc, bitmap_of(draw->mono_object), draw->x, draw->y, draw->width, draw->height, face);
        (void)plat_set_text_color(target, foreground);
        return 0;
    }
    if ((flags & UI_IMGDRAW_INVERT) != 0) {
        if (draw->mono_object == nullptr)
            return 0;
        selected mono(target, draw->mono_object);
        // Copying one-bit data turns clear bits into the text colour and set bits into the
        // background colour. With black and white set for these, the exclusive-or inverts the
        // target under set bits and leaves it alone under clear ones. Drawing the same image again
        // restores the target. Both colours are put back afterwards.
        const PlatColorRef background = plat_get_bk_color(target);
        (void)plat_set_text_color(target, 0x000000);
        (void)plat_set_bk_color(target, 0xFFFFFF);
        (void)plat_bit_blt(target, draw->x, draw->y, draw->width, draw->height, mono.dc, 0, 0, PLAT_SRCINVERT);
        (void)plat_set_text_color(target, foreground);
        (void)plat_set_bk_color(target, background);
        return 0;
    }
    const bool one_bit = draw->depth == 1;
    // A one-bit image is drawn from its monochrome object and needs no colour object.
    void* picture_object = one_bit ? draw->mono_object : draw->color_object;
    if (picture_object == nullptr)
        return -1;
    selected picture(target, picture_object);
    bool alpha = draw->depth == 32;
    // Dimming is composed off screen: the area is filled with the target's background colour, the
    // picture is blended over it at half strength, and the result is put on the target. If the
    // off-screen context or the blend is not available, control falls through to the plain drawing
    // and the pattern below.
    if ((flags & UI_IMGDRAW_DIM) != 0) {
        ui_gfx dimmed{};
        if (_ui_gfx_open_offscreen(gfx, draw->width, draw->height, &dimmed) == 0) {
            PlatHdc off = native_of(&dimmed);
            PlatHbrush background = plat_create_solid_brush(plat_get_bk_color(target));
            const PlatRect all = {0, 0, draw->width, draw->height};
            (void)plat_fill_rect(off, &all, background);
            (void)plat_delete_object(background);
            const bool blended = plat_alpha_blend(off, 0, 0, draw->width, draw->height, picture.dc, 0, 0,
                                                  draw->width, draw->height, blend_of(DIM_ALPHA, alpha)) != 0;
            if (blended) {
                // The alpha has already been used up in the blend, so the result is copied as
                // opaque or through the mask. Drawing it with alpha again would fade it twice.
                put_picture(target, draw, off, image_flags, false);
                (void)_ui_gfx_close_memory(&dimmed);
                return 0;
            }
            (void)_ui_gfx_close_memory(&dimmed);
        }
    }
    if (one_bit) {
        // The monochrome object's dark bits take the foreground colour, the
        // others the background colour; the mask keeps transparent pixels out.
        if (draw->mask_object != nullptr)
            (void)plat_mask_blt(target, draw->x, draw->y, draw->width, draw->height, picture.dc, 0, 0,
                                bitmap_of(draw->mask_object), 0, 0, plat_make_rop4(DSTCOPY, PLAT_SRCCOPY));
        else
            (void)plat_bit_blt(target, draw->x, draw->y, draw->width, draw->height, picture.dc, 0, 0, PLAT_SRCCOPY);
    } else {
        put_picture(target, draw, picture.dc, image_flags, alpha);
    }
    if ((flags & UI_IMGDRAW_DIM) != 0) {
        // No blend: the half-tone pattern in the background colour over the
        // visible pixels.
        const int32_t background = _ui_color_from_native(static_cast<int32_t>(plat_get_bk_color(target)));
        ui_gfx_brush pattern = _ui_gfx_brush_create(gfx, background, 2);
        PlatHgdiobj held = plat_select_object(target, reinterpret_cast<PlatHgdiobj>(pattern));
        // The mask keeps the pattern off the transparent pixels; without one the whole rectangle
        // is covered.
        if (draw->mask_object != nullptr)
            (void)plat_mask_blt(target, draw->x, draw->y, draw->width, draw->height, picture.dc, 0, 0,
                                bitmap_of(draw->mask_object), 0, 0, plat_make_rop4(DSTCOPY, PLAT_PATCOPY));
        else
            (void)plat_pat_blt(target, draw->x, draw->y, draw->width, draw->height, PLAT_PATCOPY);
        (void)plat_select_object(target, held);
        (void)_ui_gfx_brush_delete(&pattern);
    }
    return 0;
}

// One piece of the nine: a stretch or copy, or tiles through a pattern
// brush lined up with the destination's corner.
int put_piece(PlatHdc target, const ui_rect& to, PlatHdc source, const ui_rect& from, int32_t mode, bool alpha)
{
    // Empty and negative sizes are normal here, since margins of 0 or margins that fill the
    // rectangle leave some of the nine pieces without area. They count as success.
    if (to.width <= 0 || to.height <= 0 || from.width <= 0 || from.height <= 0)
        return 0;
    // Alpha pieces are stretched whatever the mode; win_draw_stretched turns down tiling for
    // 32-bit images beforehand.
    if (alpha)
        return plat_alpha_blend(target, to.x, to.y, to.width, to.height, source, from.x, from.y, from.width,
                                from.height, blend_of(255, true)) != 0
                   ? 0
                   : -1;
    // Mode 0 stretches and 4 marks a corner, whose source and destination normally have the same
    // size, so that the stretch is a plain copy. For the rest, bit 1 tiles across and bit 2 tiles
    // down.
    if (mode == 0 || mode == 4)
        return plat_stretch_blt(target, to.x, to.y, to.width, to.height, source, from.x, from.y, from.width,
                                from.height, PLAT_SRCCOPY) != 0
                   ? 0
                   : -1;
    // The tile keeps the source's size along a tiled axis and takes the destination's along the
    // other. In mode 1, a piece of 8 x 20 going to 100 x 30 gives a tile of 8 x 30, repeated
    // across.
    const int32_t tile_width = (mode & 1) != 0 ? from.width : to.width;
    const int32_t tile_height = (mode & 2) != 0 ? from.height : to.height;
    PlatHbitmap tile = plat_create_compatible_bitmap(target, tile_width, tile_height);
    PlatHdc tile_dc = plat_create_compatible_dc(target);
    PlatHgdiobj held = plat_select_object(tile_dc, tile);
    (void)plat_stretch_blt(tile_dc, 0, 0, tile_width, tile_height, source, from.x, from.y, from.width, from.height,
                           PLAT_SRCCOPY);
    (void)plat_select_object(tile_dc, held);
    (void)plat_delete_dc(tile_dc);
    // The tile was taken out of its context first, as a bitmap must not be selected anywhere while
    // a brush is made of it.
    PlatHbrush brush = plat_create_pattern_brush(tile);
    PlatPoint window{0, 0};
    (void)plat_get_window_org_ex(target, &window);
    // The remainder of a negative number is negative in C++; adding the size brings it into range.
    // For offset -3 and size 8 this gives (-3 + 8) % 8 = 5.
    const auto phase = [](int32_t offset, int32_t size) { return ((offset % size) + size) % size; };
    // Receives the old brush origin, which is put back after the fill. The origin set in between
    // counts from the surface's corner, so the context's window origin is subtracted; otherwise
    // the tiles would start in the middle.
    PlatPoint origin{};
    (void)plat_set_brush_org_ex(target, phase(to.x - window.x, tile_width), phase(to.y - window.y, tile_height),
                                &origin);
    const PlatRect area = {to.x, to.y, to.x + to.width, to.y + to.height};
    // The result is kept while the origin, brush and tile are cleaned up, so that these steps run
    // on failure too.
    const int32_t filled = plat_fill_rect(target, &area, brush);
    (void)plat_set_brush_org_ex(target, origin.x, origin.y, nullptr);
    (void)plat_delete_object(brush);
    (void)plat_delete_object(tile);
    return filled != 0 ? 0 : -1;
}

// Cuts source and destination into nine pieces by the margins, so that corners keep their size
// while edges and centre are stretched or tiled. The context's clip and stretch mode are changed
// for the drawing and restored at the end. A result of -1 means nothing was drawn.
int win_draw_stretched(ui_gfx* gfx, const ui_rect* rect, ui_image_draw_rec* draw, int32_t image_flags,
                       const ui_rect* source, void* clip, const ui_image_margins* margins, int32_t horizontal_mode,
                       int32_t vertical_mode)
{
    const bool opaque = (image_flags & UI_IMG_OPAQUE) != 0;
    const bool tiling = horizontal_mode != 0 || vertical_mode != 0;
    // Tiling is accepted only for opaque images below 32 bits, and without tiling an image below
    // 32 bits has to be opaque as well. A 32-bit image can therefore only be stretched.
    if ((tiling && (!opaque || draw->depth == 32)) || (draw->depth != 32 && !opaque))
        return -1;
    if (gfx == nullptr || gfx->native == nullptr || draw->color_object == nullptr || rect == nullptr ||
        source == nullptr)
        return -1;
    const bool alpha = draw->depth == 32 && !opaque;
    PlatHdc target = native_of(gfx);
    PlatHrgn saved = nullptr;
    const bool clipped = clip != nullptr || gfx->clip != nullptr;
    if (clipped) {
        // The platform fills an existing region with the current clip, so an empty one is made to
        // receive it. Any answer but 1 means there was no clip; the pointer is then cleared, and
        // selecting null at the end removes the clip again.
        saved = plat_create_rect_rgn(0, 0, 0, 0);
        if (plat_get_clip_rgn(target, saved) != 1) {
            (void)plat_delete_object(saved);
            saved = nullptr;
        }
        // The clip is in the context's logical units, like the rectangle: a
        // context whose origin is moved (a child's part of a window-sized
        // buffer) would otherwise clip away what lies outside its corner.
        if (clip != nullptr)
            (void)plat_gdi_select_logical_clip_rgn(target, static_cast<PlatHrgn>(clip), PLAT_RGN_AND);
    }
    selected picture(target, draw->color_object);
    // Each piece takes whole source pixels: the context's default mode ANDs
    // the rows a shrink drops (a gradient gets dark bands), while a picture's
    // colours are to stay as they are.
    const int32_t stretch_mode = plat_set_stretch_blt_mode(target, PLAT_COLORONCOLOR);
    // Without margins the outer pieces have no area and the centre piece covers the whole
    // rectangle.
    const ui_image_margins m = margins != nullptr ? *margins : ui_image_margins{0, 0, 0, 0};
    const ui_rect& d = *rect;
    const ui_rect& s = *source;
    const auto clampv = [](int32_t v, int32_t high) { return v < 0 ? 0 : v > high ? high : v; };
    // Limits each margin to the destination's size. Two margins can still add up to more than
    // that: at height 6 with margins 4 and 4 the middle band gets -2 rows, which put_piece skips,
    // and the bottom band is drawn over part of the top one.
    const int32_t top = clampv(m.top, d.height), bottom = clampv(m.bottom, d.height);
    const int32_t left = clampv(m.left, d.width), right = clampv(m.right, d.width);
    // Start and size of the three bands. With margins of 4 at top and bottom and a destination 10
    // high they are 0/4, 4/2 and 6/4; a source 20 high is cut at 0/4, 4/12 and 16/4, so only the
    // middle band changes size.
    const int32_t band_y[3] = {0, m.top, d.height - bottom};
    const int32_t band_h[3] = {top, d.height - m.top - m.bottom, bottom};
    const int32_t col_x[3] = {0, m.left, d.width - right};
    const int32_t col_w[3] = {left, d.width - m.left - m.right, right};
    const int32_t source_y[3] = {0, m.top, s.height - bottom};
    const int32_t source_h[3] = {top, s.height - m.top - m.bottom, bottom};
    const int32_t source_x[3] = {0, m.left, s.width - right};
    const int32_t source_w[3] = {left, s.width - m.left - m.right, right};
    for (int32_t band = 0; band < 3; ++band)
        for (int32_t column = 0; column < 3; ++column) {
            // Corners keep 4. A piece in the middle column follows the horizontal mode, one in the
            // middle band twice the vertical mode, and the centre adds both: 1 and 1 give 3, tiled
            // both ways.
            int32_t mode = 4;
            if (band == 1 || column == 1)
                mode = (column == 1 ? horizontal_mode : 0) + (band == 1 ? 2 * vertical_mode : 0);
            const ui_rect to = {d.x + col_x[column], d.y + band_y[band], col_w[column], band_h[band]};
            const ui_rect from = {s.x + source_x[column], s.y + source_y[band], source_w[column], source_h[band]};
            // Margins larger than the source would make a piece read outside it; such a piece is
            // left out.
            if (from.x < s.x || from.y < s.y || from.x + from.width > s.x + s.width ||
                from.y + from.height > s.y + s.height)
                continue;
            (void)put_piece(target, to, picture.dc, from, mode, alpha);
        }
    // 0 is what the call returns when the mode could not be set, so there is nothing to restore
    // then.
    if (stretch_mode != 0)
        (void)plat_set_stretch_blt_mode(target, stretch_mode);
    // After a picture without alpha has been drawn into a 32-bit context, 255 is filled over the
    // same rectangle, combined with the clip if one was given. The temporary region is deleted
    // here.
    if (gfx->depth == 32 && draw->depth != 32) {
        ui_gfx_region area = _ui_gfx_region_create_rect(rect);
        if (clip != nullptr)
            (void)_ui_gfx_region_combine(&area, area, clip, 2);
        (void)_ui_gfx_fill_region(gfx, 255, area);
        (void)_ui_gfx_region_delete(&area);
    }
    // Selecting copies the region, so the saved one can be deleted right after; null lifts the
    // clip.
    if (clipped)
        (void)plat_select_clip_rgn(target, saved);
    if (saved != nullptr)
        (void)plat_delete_object(saved);
    return 0;
}

// ---- Captures, the menu check size and system pictures ----
int win_capture(void* bitmap, ui_image_info* info)
{
    // Both null and all ones stand for "no bitmap" and clear the info. The failures further down
    // return -1 with the info as it was.
    if (bitmap == reinterpret_cast<void*>(-1) || bitmap == nullptr) {
        info->flags = info->width = info->height = 0;
        info->pixels = nullptr;
        return -1;
    }
    PlatBitmap description{};
    if (plat_get_object_w(static_cast<PlatHgdiobj>(bitmap), sizeof description, &description) == 0 ||
        description.bmWidth <= 0 || description.bmHeight <= 0)
        return -1;
    const int32_t width = description.bmWidth;
    const int32_t height = description.bmHeight;
    bitfield_info header{};
    // The negative height asks for the top row first, the order of the store's pixels, so no row
    // has to be flipped.
    header_of(&header.header, width, -height, 32, PLAT_BI_BITFIELDS);
    header.masks[0] = 0xFF0000;
    header.masks[1] = 0xFF00;
    header.masks[2] = 0xFF;
    header.masks[3] = 0xFF000000;
    const size_t count = static_cast<size_t>(width) * height;
    auto* bgra = static_cast<uint8_t*>(getmem(count * 4));
    PlatHdc screen = plat_create_compatible_dc(nullptr);
    const int32_t lines = plat_get_di_bits(screen, static_cast<PlatHbitmap>(bitmap), 0, static_cast<uint32_t>(height),
                                           bgra, reinterpret_cast<PlatBitmapInfo*>(&header), PLAT_DIB_RGB_COLORS);
    (void)plat_delete_dc(screen);
    // A partial read counts as a failure, since the rest of the buffer would be undefined.
    if (lines != height) {
        freemem(bgra);
        return -1;
    }
    // A bitmap counts as having alpha only if some pixel is fully opaque. One whose alpha bytes
    // are all 0 was drawn without alpha, and its pixels are kept as visible instead of all being
    // transparent.
    bool has_alpha = false, partial = false;
    for (size_t i = 0; i < count; ++i) {
        has_alpha = has_alpha || bgra[i * 4 + 3] == 255;
        partial = partial || (bgra[i * 4 + 3] != 0 && bgra[i * 4 + 3] != 255);
    }
    // The depth in the info is read as a request before it is overwritten: 32 bits are given only
    // if more than 24 were asked for and some pixel is partly transparent.
    const int32_t depth = info->depth > 24 && has_alpha && partial ? 32 : 24;
    auto* pixels = static_cast<uint8_t*>(getmem(count * 4 + 1));
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* from = bgra + i * 4;
        uint8_t* to = pixels + i * 4;
        const uint32_t a = from[3];
        if (depth == 32) {
            // Undoes the premultiplication for partly transparent pixels: 100 at alpha 128 becomes
            // 100 * 255 / 128 = 199. Alpha 0 and 255 copy the colour, so there is no division by
            // zero.
            const uint32_t scale = a >= 1 && a <= 254 ? a : 255;
            to[0] = static_cast<uint8_t>(a >= 1 && a <= 254 ? from[2] * 255 / scale : from[2]);
            to[1] = static_cast<uint8_t>(a >= 1 && a <= 254 ? from[1] * 255 / scale : from[1]);
            to[2] = static_cast<uint8_t>(a >= 1 && a <= 254 ? from[0] * 255 / scale : from[0]);
            to[3] = static_cast<uint8_t>(a);
        } else {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            // In a 24-bit result transparency is all or nothing: alpha 0 becomes the transparent
            // flag, provided the bitmap has alpha at all, and any other value counts as visible.
            to[3] = has_alpha && a == 0 ? UI_IMG_KIND_DIRECT | UI_IMG_KIND_TRANSPARENT : UI_IMG_KIND_DIRECT;
        }
    }
    freemem(bgra);
    info->flags = UI_IMGINFO_DECODED | UI_IMGINFO_HEIGHT;
    info->width = width;
    info->height = height;
    info->depth = depth;
    info->hot_x = -1;
    // The pixels pass to the caller, who frees them.
    info->pixels = pixels;
    return 0;
}

int win_menu_check_size(int32_t* width, int32_t* height)
{
    const intptr_t scale = krn_get_attr_default(UI_DEFAULT_DISPLAY_SCALE);
    const intptr_t dpi = krn_get_attr_default(UI_DEFAULT_SYSTEM_DPI_SCALING);
    if (scale <= 0 || dpi <= 0)
        return -1;
    // The ratio is held with 8 fraction bits. A display scale one and a half times the other value
    // gives 384, and a check mark 13 wide becomes 384 * 13 >> 8 = 19, rounded down.
    const int64_t factor = static_cast<int64_t>(scale) * 256 / dpi;
    *width = static_cast<int32_t>(factor * plat_get_system_metrics(PLAT_SM_CXMENUCHECK) >> 8);
    *height = static_cast<int32_t>(factor * plat_get_system_metrics(PLAT_SM_CYMENUCHECK) >> 8);
    return *width > 0 && *height > 0 ? 0 : -1;
}

// ---- System pictures ----
// The system's icons and shell pictures are the installed icon theme's:
// the platform layer finds the file of a row's picture at its size, the
// image database's PNG reader reads it into a scratch image brought to that
// size, and the icon made of it is kept for the rest of the process (a
// picture the theme lacks is asked for once; rows showing the same picture
// share it). Cursors are the platform's shared system cursors.

constexpr const char* THEME_SCRATCH = "UI Theme icon";

// A picture of the theme at a size, obtained once (none when the theme
// lacks it) and kept; rows that show the same picture share it.
struct kept_icon {
    // Points at a name in the constant tables and is not copied, so a name passed in has to last
    // as long as the process.
    const char* theme_name;
    int32_t size;
    PlatHicon icon;
};

// The icon rows: the built-in image, the system icon it stands for, its size.
struct icon_row {
    // Each system icon appears twice, large and small; the flag chooses between the system's two
    // icon sizes.
    const char* name;
    uint16_t id;
    bool large;
};

constexpr icon_row s_icon_rows[] = {
    {"UI error image", PLAT_IDI_ERROR, true},          {"UI small error image", PLAT_IDI_ERROR, false},
    {"UI warning image", PLAT_IDI_WARNING, true},      {"UI small warning image", PLAT_IDI_WARNING, false},
    {"UI info image", PLAT_IDI_INFORMATION, true},     {"UI small info image", PLAT_IDI_INFORMATION, false},
    {"UI question image", PLAT_IDI_QUESTION, true},    {"UI small question image", PLAT_IDI_QUESTION, false},
};

// The host's system icons: the theme's pictures of the four message kinds,
// small and large.
struct system_icon {
    // The id is the link between the icon rows above and the theme's picture names.
    uint16_t id;
    const char* theme_name;
};

constexpr system_icon s_system_icons[] = {
    {PLAT_IDI_ERROR, "dialog-error"},
    {PLAT_IDI_WARNING, "dialog-warning"},
    {PLAT_IDI_INFORMATION, "dialog-information"},
    {PLAT_IDI_QUESTION, "dialog-question"},
};

// The shell rows: the built-in image, the theme's picture of the folder,
// drive or file the shell names, its size.
struct shell_row {
    // Different images may show the same picture, as the two "folder-open" rows do; they then
    // share one kept icon.
    const char* name;
    const char* theme_name;
    bool large;
};

constexpr shell_row s_shell_rows[] = {
    {"UI dir open image", "folder-open", false},
    {"UI dir current image", "folder-open", false},
    {"UI dir closed image", "folder", false},
    {"UI desktop image", "user-desktop", false},
    {"UI host image", "computer", false},
    {"UI network image", "network-workgroup", false},
    {"UI file select image", "document-open", true},
    {"UI file image", "text-x-generic", false},
    {"UI floppy 5.25 device image", "media-floppy", false},
    {"UI floppy device image", "media-floppy", false},
    {"UI removable device image", "drive-removable-media", false},
    {"UI fixed device image", "drive-harddisk", false},
    {"UI remote device image", "folder-remote", false},
    {"UI cdrom device image", "media-optical", false},
    {"UI memory device image", "media-flash", false},
};
// At most one picture per row of the two tables.
kept_icon s_kept[std::size(s_shell_rows) + 2 * std::size(s_system_icons)];
// Entries below this count are in use. Since the size is part of an entry, a change of the
// system's icon size adds new entries for the same names; once the table is full, icons are still
// returned but no longer kept.
size_t s_kept_count = 0;
bool s_no_theme_reported = false;

// Only the width is asked for, because the theme pictures are handled as squares.
int32_t icon_size(bool large)
{
    return plat_get_system_metrics(large ? PLAT_SM_CXICON : PLAT_SM_CXSMICON);
}

// An icon of the picture's 32-bit pixels (straight alpha), transparent
// where the alpha is 0.
PlatHicon icon_of_pixels(const uint8_t* pixels, int32_t size)
{
    const auto count = static_cast<size_t>(size) * static_cast<size_t>(size);
    auto* argb = static_cast<uint32_t*>(getmem(count * 4));
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = pixels + i * 4;
        // Packs red, green, blue and alpha bytes into one number with alpha on top: (16, 32, 48)
        // at alpha 255 becomes 0xFF102030.
        argb[i] = static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[0]) << 16 |
                  static_cast<uint32_t>(p[1]) << 8 | p[2];
    }
    PlatIconInfo info{};
    info.icon = 1;
    info.color = plat_create_bitmap(size, size, 1, 32, argb);
    freemem(argb);
    info.mask = one_bit_bitmap(size, size, [&](int32_t x, int32_t y) { return pixels[(y * size + x) * 4 + 3] == 0; });
    // Both bitmaps are required. The icon gets copies of them, so they are deleted whether or not
    // it could be made.
    PlatHicon icon = info.color != nullptr && info.mask != nullptr ? plat_create_icon_indirect(&info) : nullptr;
    if (info.color != nullptr)
        (void)plat_delete_object(info.color);
    if (info.mask != nullptr)
        (void)plat_delete_object(info.mask);
    return icon;
}

// The theme's picture of the name as an icon of the size, or none; a host
// without the theme is reported once.
PlatHicon theme_icon(const char* theme_name, int32_t size)
{
    char path[4096];
    // Negative means that there is no theme at all, 1 that a file was found; anything else is a
    // picture the theme lacks, which is not reported.
    const int32_t found = plat_icon_theme_find(theme_name, size, path, sizeof path);
    if (found < 0 && !s_no_theme_reported) {
        s_no_theme_reported = true;
        uimsg_info(UIMSG_UI_INTERNAL, "No icon theme is installed: the toolkit's own pictures stand for the system's");
    }
    char* bytes = nullptr;
    int32_t length = 0, encoding = 0;
    // The file is read only after a successful search, because the path is not filled in
    // otherwise.
    if (found != 1 || dka_read_whole_file_path(path, "rb", 0, &bytes, &length, &encoding) != DKA_OK)
        return nullptr;
    const int made = _ui_image_create_from_data(THEME_SCRATCH, reinterpret_cast<const uint8_t*>(bytes),
                                                static_cast<size_t>(length));
    freemem(bytes);
    // The creation call returns only a status, so the record is looked up by the scratch name.
    const db_handle image = _ui_image_db_find(THEME_SCRATCH);
    if (made != 0 || image == DB_HANDLE_ERROR)
        return nullptr;
    // Asks for a smooth scaling to exactly the wanted square at 32 bits. The result is checked
    // below before its pixels are used, since icon_of_pixels reads size * size * 4 bytes.
    ui_image_info sized{UI_IMGINFO_WIDTH | UI_IMGINFO_HEIGHT | UI_IMGINFO_DEPTH | UI_IMGINFO_SCALE | UI_IMGINFO_SMOOTH,
                        size, size, 32, -1, -1, nullptr};
    PlatHicon icon = nullptr;
    int32_t width = 0, height = 0, depth = 0;
    uint8_t* pixels = nullptr;
    // The pixels still belong to the scratch record, so the icon has to be made before the record
    // is removed.
    if (_ui_image_modify(image, &sized, nullptr) == 0 &&
        _ui_image_db_get_geometry(image, &width, &height, &depth, nullptr, &pixels) == 0 && width == size &&
        height == size && depth == 32 && pixels != nullptr)
        icon = icon_of_pixels(pixels, size);
    (void)_ui_image_remove(image);
    return icon;
}

// Looks for the name and size among the kept icons before searching the theme. A null icon is kept
// as well, which is why a picture the theme lacks does not cost another search.
PlatHicon kept_theme_icon(const char* theme_name, bool large)
{
    const int32_t size = icon_size(large);
    for (size_t i = 0; i < s_kept_count; ++i)
        if (s_kept[i].size == size && std::strcmp(s_kept[i].theme_name, theme_name) == 0)
            return s_kept[i].icon;
    PlatHicon icon = theme_icon(theme_name, size);
    if (s_kept_count < std::size(s_kept))
        s_kept[s_kept_count++] = kept_icon{theme_name, size, icon};
    return icon;
}

// The host's system icon of the id at the size (LoadIcon), or none.
PlatHicon system_icon_of(uint16_t id, bool large)
{
    for (const system_icon& icon : s_system_icons)
        if (icon.id == id)
            return kept_theme_icon(icon.theme_name, large);
    return nullptr;
}

// Turns a missing name into an empty one, so the table searches can compare it without a null
// check.
const char* name_of(const ui_image_draw_rec* draw)
{
    const char* name = _ui_image_db_get_name(draw->ref.image);
    return name != nullptr ? name : "";
}

// Draws the picture of the size into the draw record's context, or onto a
// black and a white bitmap of the size for the caller to tell its
// transparency from.
int draw_system_picture(ui_image_draw_rec* draw, PlatHicon picture, int32_t width, int32_t height, void** on_black,
                        void** on_white)
{
    // With a context the picture is drawn there at the record's position and the two output
    // pointers stay untouched. Without one both have to be valid, and the caller receives two
    // bitmaps to delete.
    ui_gfx* gfx = static_cast<ui_gfx*>(draw->context);
    if (gfx != nullptr && gfx->native != nullptr)
        return plat_draw_icon_ex(native_of(gfx), draw->x, draw->y, picture, width, height, 0, nullptr,
                                 PLAT_DI_NORMAL) != 0
                   ? 0
                   : -1;
    PlatHdc screen = plat_create_compatible_dc(nullptr);
    void** outs[2] = {on_black, on_white};
    // The same picture is drawn on black first and on white second. An opaque pixel comes out
    // alike on both, a fully transparent one black on the first and white on the second, and the
    // difference between them gives the degree in between.
    for (int32_t k = 0; k < 2; ++k) {
        PlatHbitmap bitmap = plat_create_bitmap(width, height, 1, 32, nullptr);
        PlatHdc dc = plat_create_compatible_dc(screen);
        PlatHgdiobj held = plat_select_object(dc, bitmap);
        (void)plat_pat_blt(dc, 0, 0, width, height, k == 0 ? PLAT_BLACKNESS : PLAT_WHITENESS);
        (void)plat_draw_icon_ex(dc, 0, 0, picture, width, height, 0, nullptr, PLAT_DI_NORMAL);
        (void)plat_select_object(dc, held);
        (void)plat_delete_dc(dc);
        *outs[k] = bitmap;
    }
    (void)plat_delete_dc(screen);
    return 0;
}

// The system pictures: a shell picture, else the system icon, else the
// system cursor of the built-in image.
int win_system_image(ui_image_draw_rec* draw, void** on_black, void** on_white)
{
    // Tries the sources in turn and sets the hot spot in the record: -1 for shell pictures and
    // icons, the scaled position for cursors. An icon the theme lacks ends in -1, without a
    // further attempt.
    int32_t large = 0;
    int32_t cursor = 0;
    if (PlatHicon shell = _uint_image_shell_icon(draw, &large)) {
        draw->hot_x = draw->hot_y = -1;
        return draw_system_picture(draw, shell, icon_size(large != 0), icon_size(large != 0), on_black, on_white);
    }
    const uint16_t id = _uint_image_system_resource(draw, &cursor, &large);
    if (id == 0)
        return -1;
    if (cursor == 0) {
        PlatHicon icon = system_icon_of(id, large != 0);
        if (icon == nullptr)
            return -1;
        draw->hot_x = draw->hot_y = -1;
        return draw_system_picture(draw, icon, icon_size(large != 0), icon_size(large != 0), on_black, on_white);
    }
    PlatHcursor shared = plat_load_cursor_w(nullptr, plat_make_int_resource(id));
    PlatIconInfo info{};
    if (shared == nullptr || plat_get_icon_info(shared, &info) == 0)
        return -1;
    // The query hands out copies of the cursor's bitmaps, which have to be deleted here; just the
    // hot spot is wanted from it. The cursor itself is shared and stays.
    if (info.mask != nullptr)
        (void)plat_delete_object(info.mask);
    if (info.color != nullptr)
        (void)plat_delete_object(info.color);
    // The cursor's size is the screen's (the host's cursor size). Unless
    // the scaling switch asks for a scale of its own, the picture is taken
    // back to unscaled units, which the image's display size then scales as
    // it scales every image, and its hot spot with it. The icons' sizes are
    // the layer's metrics, already in unscaled units.
    const int32_t width = plat_get_system_metrics(PLAT_SM_CXCURSOR);
    const int32_t height = plat_get_system_metrics(PLAT_SM_CYCURSOR);
    int32_t kept_width = width;
    int32_t kept_height = height;
    if (_ui_krn_seam_get_scale_setting() <= 256) {
        const int32_t scale = _ui_krn_seam_scale_init(256);
        kept_width = _ui_scale_inverse_by(width, scale);
        kept_height = _ui_scale_inverse_by(height, scale);
    }
    // The hot spot shrinks by the same ratio as the picture: 8 in a cursor 48 wide that is kept at
    // 32 becomes 8 * 32 / 48 = 5. The size check avoids a division by zero.
    draw->hot_x = width > 0 ? static_cast<int32_t>(info.x_hotspot) * kept_width / width : -1;
    draw->hot_y = height > 0 ? static_cast<int32_t>(info.y_hotspot) * kept_height / height : -1;
    return draw_system_picture(draw, shared, kept_width, kept_height, on_black, on_white);
}

// The table through which the image code reaches this driver. Designated initialisers have to
// follow the order of the struct's fields in C++, so a new entry goes in at its field's place.
const ui_image_driver s_native = {
    .create_mask = win_create_mask,
    .create_mono = win_create_mono,
    .create = win_create,
    .destroy = win_destroy,
    .create_cursor = win_create_cursor,
    .destroy_cursor = win_destroy_cursor,
    .draw = win_draw,
    .draw_stretched = win_draw_stretched,
    .capture = win_capture,
    .menu_check_size = win_menu_check_size,
    .system_image = win_system_image,
};

} // namespace

// The table is a constant with static lifetime; the caller does not free it.
const ui_image_driver* _uint_image_driver()
{
    return &s_native;
}

// Null can mean two things: the image is not a shell image, or the theme lacks its picture. The
// size flag is written only when a row matches, so the caller sets it beforehand.
PlatHicon _uint_image_shell_icon(const ui_image_draw_rec* draw, int32_t* large)
{
    const char* name = name_of(draw);
    for (const shell_row& row : s_shell_rows)
        if (std::strcmp(row.name, name) == 0) {
            *large = row.large ? 1 : 0;
            // The icon stays in the kept table, so the caller must not destroy it.
            return kept_theme_icon(row.theme_name, row.large);
        }
    return nullptr;
}

// Searches the icon rows, then the cursor rows; no name is in both. The outputs are written only
// on a match, and 0 means that the image has no system picture here.
uint16_t _uint_image_system_resource(const ui_image_draw_rec* draw, int32_t* cursor, int32_t* large)
{
    const char* name = name_of(draw);
    for (const icon_row& row : s_icon_rows)
        if (std::strcmp(row.name, name) == 0) {
            *cursor = 0;
            *large = row.large ? 1 : 0;
            return row.id;
        }
    for (const system_cursor& row : s_cursors)
        if (std::strcmp(row.name, name) == 0) {
            *cursor = 1;
            *large = 0;
            return row.id;
        }
    return 0;
}

} // namespace imgstore
