// Style drawing: the backgrounds, images and texts of parts through the
// layer chain, with plain fallbacks when no layer draws, and the two derived
// looks of images: disabled (recoloured into the part's text colour at
// reduced alpha) and glowing (a one-pixel halo in a glow colour).
#include <cstring>

#include "coretools/services/ct_color.h"
#include "ui/database/queries/img_queries.h"
#include "ui/graphics/gfx_color.h"
#include "ui/graphics/gfx_text.h"
#include "ui/kernel/krn_screen.h"
#include "ui/style/internal/style_chain.h"
#include "ui/style/internal/style_data.h"
#include "ui/style/internal/style_draw.h"
#include "ui/style/internal/style_slots.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

constexpr const char* DISABLED_IMAGE = "UI Style Manager Disabled Image";
constexpr const char* GLOW_IMAGE = "UI Style Manager Glow Image";
constexpr ui_hidden_name RECOLOR_SWITCH = ui_hide_name("UI_STYLE_RECOLOR_DISABLED");
constexpr int32_t DISABLED_ALPHA = 205;
constexpr int32_t ACTIVE_GRADIENT = 43;
constexpr int32_t INACTIVE_GRADIENT = 44;

int32_t s_recolor_switch = -1;

// Parts in these ranges get a background fill and a one-pixel frame when no layer draws; the pair
// of -1 ends the list.
const ui_style_part_range s_framed[] = {
    {0, 3},     {9, 29},    {37, 38},   {40, 40},   {42, 45},   {47, 47},   {49, 50},   {52, 52},
    {54, 66},   {78, 81},   {85, 88},   {93, 93},   {97, 101},  {104, 108}, {111, 115}, {118, 122},
    {124, 135}, {140, 140}, {147, 147}, {152, 152}, {168, 171}, {190, 190}, {192, 192}, {-1, -1}};
// These parts get the fill alone, without a frame. No part stands in both lists.
const ui_style_part_range s_filled[] = {{31, 36},   {46, 46},   {48, 48},   {51, 51},   {53, 53},
                                        {95, 95},   {102, 102}, {109, 109}, {116, 116}, {123, 123},
                                        {136, 139}, {141, 144}, {148, 151}, {153, 156}, {-1, -1}};

int drawable(const ui_gfx* gfx, const ui_rect* rect)
{
    return gfx != nullptr && gfx->native != nullptr && rect != nullptr && rect->width > 0 && rect->height > 0;
}

// The colour value as bytes red, green, blue.
void color_rgb(int32_t color, uint8_t rgb[3])
{
    uint32_t value = static_cast<uint32_t>(color);
    // A value with bit 24 set and a clear sign bit carries its own bytes, so 0x01FF8000 gives red
    // 0, green 128, blue 255. Anything else is looked up, starting from 0 so that a lookup that
    // writes nothing leaves black.
    if ((value & 0x01000000u) == 0 || color < 0) {
        value = 0;
        _ui_color_get_rgb(color, &value);
    }
    rgb[0] = static_cast<uint8_t>(value & 0xFF);
    rgb[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
    rgb[2] = static_cast<uint8_t>((value >> 16) & 0xFF);
}

// One record per name is created at first use and then found again, so repeated draws refill the
// same record instead of adding new ones. The scratch flag is set only at creation.
db_handle working_image(const char* name)
{
    db_handle image = _ui_image_db_find(name);
    if (image != DB_HANDLE_ERROR)
        return image;
    image = _ui_image_db_add(name, 0);
    if (image != DB_HANDLE_ERROR)
        _ui_image_db_set_flags(image, UI_IMG_SCRATCH);
    return image;
}

void empty_working_image(db_handle image)
{
    _ui_image_destroy_sysdep(image);
    style_set_pixels(image, 0, 0, 1, nullptr);
}

// Switches the record to its scaled size variant when the display is
// scaled up; the flags gain 0x40 when that size was met.
int32_t use_scaled_variant(ui_image_draw_rec* record, int32_t flags)
{
    // A result of 256 or less for 256 means the display is not scaled up, and a record already
    // marked unscaled must not be scaled a second time.
    if ((flags & UI_STYLE_DRAW_UNSCALED) != 0 || style_scale(256) <= 256)
        return flags;
    // Scaling needs a starting size; a record whose width is unset gets it from the image first,
    // and if that fails the flags go back unchanged.
    if (record->width <= 0 && _ui_img_ref_get_size(record) != 0)
        return flags;
    // Once the variant is in the record, the added flag tells the later draw to take it at its own
    // size.
    return _ui_img_ref_scale(record, record->width, record->height, 1) == 1 ? flags | UI_STYLE_DRAW_UNSCALED
                                                                             : flags;
}

// The image's pixels as 4-byte pixels (24-bit layout for indexed depths);
// a new buffer the caller frees, with its depth.
uint8_t* four_byte_pixels(db_handle image, int32_t* width, int32_t* height, int32_t* depth)
{
    uint8_t* source = nullptr;
    if (_ui_img_db_get_geometry(image, width, height, depth, nullptr, &source) != 0 || source == nullptr ||
        *width <= 0 || *height <= 0)
        return nullptr;
    const size_t count = static_cast<size_t>(*width) * *height;
    auto* pixels = static_cast<uint8_t*>(getmem(count * 4));
    if (pixels == nullptr)
        return nullptr;
    if (*depth >= 24) {
        std::memcpy(pixels, source, count * 4);
        return pixels;
    }
    for (size_t i = 0; i < count; ++i) {
        // Byte 0 holds the index and byte 3 the kind bits. Leaving the direct bit clear, together
        // with the depth reported as 24, makes pixel24_rgb look the index up as a colour.
        pixels[i * 4] = source[i];
        pixels[i * 4 + 3] = source[i] == UI_IMG_TRANSPARENT_INDEX ? UI_IMG_KIND_TRANSPARENT : 0;
    }
    *depth = 24;
    return pixels;
}

// A 24-bit pixel as RGB, or null when it is transparent.
int pixel24_rgb(const uint8_t* pixel, uint8_t rgb[3])
{
    // Direct pixels are tested first because their byte 0 is a red value: one that happens to
    // equal the transparent index must still be drawn.
    if ((pixel[3] & UI_IMG_KIND_DIRECT) != 0) {
        if ((pixel[3] & UI_IMG_KIND_TRANSPARENT) != 0)
            return 0;
        std::memcpy(rgb, pixel, 3);
        return 1;
    }
    if (pixel[0] == UI_IMG_TRANSPARENT_INDEX || (pixel[3] & UI_IMG_KIND_TRANSPARENT) != 0)
        return 0;
    color_rgb(pixel[0], rgb);
    return 1;
}

// Draws pixels (32-bit, width x height) as the working image at x, y.
int draw_working(const char* name, uint8_t* pixels, int32_t width, int32_t height, const ui_image_draw_rec* at,
                 int32_t x, int32_t y, int32_t flags)
{
    const db_handle image = working_image(name);
    // The function takes over the buffer: it frees it here or hands it to the image record, so the
    // caller must not touch it afterwards.
    if (image == DB_HANDLE_ERROR) {
        freemem_and_null(&pixels);
        return -1;
    }
    _ui_image_destroy_sysdep(image);
    // The record holds the pixels until it is emptied.
    if (style_set_pixels(image, width, height, 32, pixels) != 0)
        return -1;
    ui_image_draw_rec record{};
    record.ref = {image, name};
    record.x = x;
    record.y = y;
    record.hot_x = -1;
    record.hot_y = -1;
    record.context = at->context;
    const int result = _ui_img_draw(&record, flags | UI_STYLE_DRAW_WORKING);
    empty_working_image(image);
    return result;
}

// The region, when given, replaces the rectangle altogether, so it must already be limited to it.
// The foreground colour is left changed; _ui_style_draw_part_background saves and restores it
// around this and frame_with.
void fill_with(ui_gfx* gfx, int32_t color, const ui_rect* rect, ui_gfx_region region)
{
    _ui_gfx_set_fg_color(gfx, color);
    if (region != nullptr)
        _ui_gfx_fill_region(gfx, 0, region);
    else
        _ui_gfx_fill_rect(gfx, 0, rect->x, rect->y, rect->width, rect->height);
}

void frame_with(ui_gfx* gfx, int32_t color, const ui_rect* rect, ui_gfx_region region)
{
    _ui_gfx_set_fg_color(gfx, color);
    ui_gfx_region outline = _ui_gfx_region_create_rect(rect);
    if (outline == nullptr)
        return;
    // Cutting out the inside leaves a one-pixel border: 10 by 6 loses 8 by 4, leaving 28 of 60
    // pixels. With a side of 2 or less there is no inside, so the whole rectangle is painted.
    if (rect->width > 2 && rect->height > 2) {
        const ui_rect inner = {rect->x + 1, rect->y + 1, rect->width - 2, rect->height - 2};
        _ui_gfx_region_combine_rect(&outline, &inner, 1);
    }
    // Clipping follows the cut, so the frame keeps to the edges of the full rectangle and a clip
    // boundary gets no line of its own.
    if (region != nullptr)
        _ui_gfx_region_combine(&outline, outline, region, 2);
    _ui_gfx_fill_region(gfx, 0, outline);
    _ui_gfx_region_delete(&outline);
}

int background_with_region(ui_gfx* gfx, int32_t style, int32_t part, int32_t state, int32_t mode,
                           const ui_rect* rect, const ui_rect* clip, const ui_rect* excluded)
{
    if (!drawable(gfx, rect))
        return -1;
    ui_gfx_region region = nullptr;
    if (clip != nullptr) {
        // Edges of the overlap: a rectangle from 0 to 100 and a clip from 80 to 130 meet from 80
        // to 100, a width of 20. No overlap is a success with nothing to draw.
        const int32_t left = rect->x > clip->x ? rect->x : clip->x;
        const int32_t top = rect->y > clip->y ? rect->y : clip->y;
        const int32_t right = rect->x + rect->width < clip->x + clip->width ? rect->x + rect->width
                                                                            : clip->x + clip->width;
        const int32_t bottom = rect->y + rect->height < clip->y + clip->height ? rect->y + rect->height
                                                                               : clip->y + clip->height;
        if (right <= left || bottom <= top)
            return 0;
        const ui_rect meet = {left, top, right - left, bottom - top};
        region = _ui_gfx_region_create_rect(&meet);
    }
    if (excluded != nullptr) {
        if (region == nullptr)
            region = _ui_gfx_region_create_rect(rect);
        if (region != nullptr)
            _ui_gfx_region_combine_rect(&region, excluded, 1);
    }
    const int result = _ui_style_draw_part_background(gfx, style, part, state, mode, rect, region);
    // The called function builds its own region from this one, so this one stays owned here and is
    // deleted on the way out.
    _ui_gfx_region_delete(&region);
    return result;
}

} // namespace

// ---- Backgrounds ------------------------------------------------------------------------------

int style_draw_background(ui_gfx* gfx, int32_t style, int32_t part, int32_t state, const ui_rect* rect,
                              const ui_rect* clip, const ui_rect* excluded)
{
    return background_with_region(gfx, style, part, state, 0, rect, clip, excluded);
}

// Takes the same path as style_draw_background but with mode 1 instead of 0. The mode is passed on
// to the layers; the plain fallback does not look at it.
int _ui_style_draw_background_alt(ui_gfx* gfx, int32_t style, int32_t part, int32_t state, const ui_rect* rect,
                                  const ui_rect* clip, const ui_rect* excluded)
{
    return background_with_region(gfx, style, part, state, 1, rect, clip, excluded);
}

int _ui_style_draw_part_background(ui_gfx* gfx, int32_t style, int32_t part, int32_t state, int32_t mode,
                                   const ui_rect* rect, ui_gfx_region clip)
{
    if (!drawable(gfx, rect))
        return -1;
    ui_gfx_region region = nullptr;
    if (clip != nullptr) {
        // No contact means nothing to paint, which is 0; below, a failure to build or measure the
        // common region gives -1. The caller's region is not altered, because the clip is applied
        // to a new one.
        if (!_ui_gfx_region_intersects_rect(clip, rect))
            return 0;
        region = _ui_gfx_region_create_rect(rect);
        ui_rect box{};
        if (region == nullptr || _ui_gfx_region_combine(&region, region, clip, 2) != 0 ||
            _ui_gfx_region_get_box(region, &box) != 0 || box.width <= 0 || box.height <= 0) {
            _ui_gfx_region_delete(&region);
            return -1;
        }
    }
    int result = -1;
    // A layer returning -1 passes the question on; any other value is the final result, even an
    // error code. Only when the whole chain passes does the plain drawing start.
    if (style_chain([&](const ui_style_layer* l) {
            result = l->methods.draw_background(gfx, l->data, l->map, part, state, mode, rect, region);
            return result != -1;
        }, style)) {
        _ui_gfx_region_delete(&region);
        return result;
    }
    const int framed = style_part_in(part, s_framed);
    const int filled = style_part_in(part, s_filled);
    const int gradient = part == 212 || part == 213 || part == 229 || part == 230;
    if (framed || filled || gradient) {
        const int32_t background = _ui_style_get_background_color(style, part, state);
        const int32_t frame = framed ? style_get_text_color(style, part, state) : -1;
        ui_rect box = *rect;
        if (region != nullptr)
            _ui_gfx_region_get_box(region, &box);
        if (box.width > 0 && box.height > 0 && (style_is_color(background) || style_is_color(frame))) {
            const int32_t saved = _ui_gfx_get_native_fg_color(gfx);
            // The gradient gets the full rectangle and the region separately, so the shades are
            // laid out over the whole part even in a partial repaint. Parts 212 and 213 take the
            // active colour, 229 and 230 the inactive one.
            if (gradient && style_is_color(background))
                _ui_gfx_fill_gradient(gfx, rect, region, 0, background,
                                      part <= 213 ? ACTIVE_GRADIENT : INACTIVE_GRADIENT);
            else if (style_is_color(background))
                fill_with(gfx, background, rect, region);
            if (style_is_color(frame))
                frame_with(gfx, frame, rect, region);
            _ui_gfx_set_native_fg_color(gfx, saved);
        }
    }
    _ui_gfx_region_delete(&region);
    return 0;
}

// ---- Images ------------------------------------------------------------------------------------

int style_draw_image(ui_gfx* gfx, int32_t style, int32_t part, int32_t state, const char* image,
                         int32_t flags, const ui_rect* rect)
{
    if (!drawable(gfx, rect))
        return -1;
    const char* name = image;
    int32_t asked = part;
    db_handle replacement = DB_HANDLE_ERROR;
    const int disabled = _ui_style_state_is_disabled(part, state);
    if (name != nullptr) {
        ui_image_draw_rec probe = style_named_record(name);
        // The size query is made for its effect on the probe: the handle is read from the record
        // afterwards and leads to the part the image belongs to.
        _ui_img_ref_get_size(&probe);
        const int32_t image_part = probe.ref.image != DB_HANDLE_ERROR ? _ui_img_style_part(probe.ref.image) : -1;
        // When the style defines that part, the part is drawn in place of the named image. The
        // exception is a disabled state that the style does not define but has an image for: that
        // image is taken directly and the layers are bypassed.
        if (image_part >= 0 &&
            (_ui_style_part_defined(style, image_part, state) || _ui_style_part_defined(style, image_part, 0))) {
            const db_handle own = disabled ? _ui_style_get_image(style, image_part, state) : DB_HANDLE_ERROR;
            if (own != DB_HANDLE_ERROR && !_ui_style_part_defined(style, image_part, state)) {
                replacement = own;
            } else {
                name = nullptr;
                asked = image_part;
            }
        }
    }
    if (style != -1 && asked != -1 && state != -1) {
        int result = -1;
        const char* chain_name = replacement != DB_HANDLE_ERROR ? nullptr : name;
        if (replacement == DB_HANDLE_ERROR &&
            style_chain([&](const ui_style_layer* l) {
                result = l->methods.draw_image(gfx, l->data, l->map, asked, state, chain_name, flags, rect);
                return result != -1;
            }, style))
            return result;
    }
    ui_image_draw_rec record{};
    if (replacement != DB_HANDLE_ERROR)
        record = style_handle_record(replacement);
    else if (name != nullptr)
        record = style_named_record(name);
    else
        return -1;
    const int sized = (flags & UI_STYLE_DRAW_UNSCALED) != 0 ? _ui_img_ref_get_unscaled_size(&record)
                                                            : _ui_img_ref_get_size(&record);
    if (sized != 0 || record.width <= 0 || record.height <= 0)
        return -1;
    // Centred with integer division: a 16-wide image in a 21-wide rectangle starts 2 in, and a
    // 20-wide one in 16 starts 2 before the left edge, spilling over evenly.
    record.x = rect->x + (rect->width - record.width) / 2;
    record.y = rect->y + (rect->height - record.height) / 2;
    record.context = gfx;
    const int32_t plain = flags & ~(UI_STYLE_DRAW_EMBOSS | UI_STYLE_DRAW_STENCIL);
    if (disabled && (flags & UI_STYLE_DRAW_NO_DISABLED) == 0)
        return _ui_style_draw_disabled_image(&record, plain, style_get_text_color(style, part, state));
    return _ui_img_draw(&record, plain);
}

int _ui_style_draw_disabled_image(ui_image_draw_rec* record, int32_t flags, int32_t color)
{
    int32_t width = 0, height = 0, depth = 0;
    _ui_img_db_get_geometry(record->ref.image, &width, &height, &depth, nullptr, nullptr);
    const int32_t image_flags = _ui_img_db_get_flags(record->ref.image);
    // Recolouring needs the switch and an image with colours of its own. Otherwise, as for one-bit
    // images and alpha masks, the image is drawn as a stencil in the given colour, and the
    // context's colour is put back.
    if (!style_switch_on(RECOLOR_SWITCH, &s_recolor_switch) || depth == 1 ||
        (image_flags & UI_IMG_ALPHA_MASK) != 0) {
        ui_gfx* gfx = static_cast<ui_gfx*>(record->context);
        const int recolor = style_is_color(color) && gfx != nullptr;
        const int32_t saved = recolor ? _ui_gfx_get_native_fg_color(gfx) : 0;
        if (recolor)
            _ui_gfx_set_fg_color(gfx, color);
        const int result = _ui_img_draw(record, flags | UI_STYLE_DRAW_STENCIL);
        if (recolor)
            _ui_gfx_set_native_fg_color(gfx, saved);
        return result;
    }
    // Must precede reading the pixels, since the record may then refer to another image; width,
    // height and depth are read anew from it.
    flags = use_scaled_variant(record, flags);
    uint8_t* pixels = four_byte_pixels(record->ref.image, &width, &height, &depth);
    if (pixels == nullptr)
        return -1;
    uint8_t rgb[3];
    color_rgb(color, rgb);
    const ct_hsl hsl = rgb_to_hsl({rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0});
    // The band of lightness the image is squeezed into, kept within 0 and 1: a colour of lightness
    // 0.5 gives 0.2 to 0.75, and black gives 0 to 0.25.
    const double low = hsl.lightness > 0.3 ? hsl.lightness - 0.3 : 0.0;
    const double high = hsl.lightness < 0.75 ? hsl.lightness + 0.25 : 1.0;
    const size_t count = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = pixels + i * 4;
        uint8_t source[3] = {p[0], p[1], p[2]};
        uint8_t alpha = p[3];
        if (depth < 32) {
            if (!pixel24_rgb(p, source)) {
                // Transparent pixels are cleared in all four bytes, since the result is drawn as
                // 32-bit and their old kind bits would count as alpha.
                std::memset(p, 0, 4);
                continue;
            }
            alpha = DISABLED_ALPHA;
        } else {
            // Existing alpha is reduced in proportion: 255 becomes 204 and 128 becomes 102, while
            // 0 stays 0.
            alpha = static_cast<uint8_t>(p[3] * DISABLED_ALPHA / 256);
        }
        // The weights add up to 256, so white stays 255; pure red gives 76.
        const int32_t grey = (77 * source[0] + 150 * source[1] + 29 * source[2]) / 256;
        const ct_rgb out = hsl_to_rgb({hsl.hue, low + (grey / 255.0) * (high - low), hsl.saturation});
        p[0] = static_cast<uint8_t>(out.r * 255.0 + 0.5);
        p[1] = static_cast<uint8_t>(out.g * 255.0 + 0.5);
        p[2] = static_cast<uint8_t>(out.b * 255.0 + 0.5);
        p[3] = alpha;
    }
    return draw_working(DISABLED_IMAGE, pixels, width, height, record, record->x, record->y, flags);
}

int _ui_style_draw_glow_image(ui_image_draw_rec* record, int32_t flags, int32_t glow)
{
    int32_t width = 0, height = 0, depth = 0;
    _ui_img_db_get_geometry(record->ref.image, &width, &height, &depth, nullptr, nullptr);
    if (depth == 1 || (_ui_img_db_get_flags(record->ref.image) & UI_IMG_ALPHA_MASK) != 0)
        return _ui_img_draw(record, flags);
    flags = use_scaled_variant(record, flags);
    uint8_t* source = four_byte_pixels(record->ref.image, &width, &height, &depth);
    if (source == nullptr)
        return -1;
    uint8_t rgb[3];
    int32_t edge = 192;
    int32_t corner = 113;
    const auto top = static_cast<uint32_t>(glow) >> 24;
    if (glow >= 0 && glow < UI_STYLE_NO_COLOR) {
        color_rgb(glow, rgb);
    } else {
        rgb[0] = static_cast<uint8_t>(glow & 0xFF);
        rgb[1] = static_cast<uint8_t>((glow >> 8) & 0xFF);
        rgb[2] = static_cast<uint8_t>((glow >> 16) & 0xFF);
        // The top byte is the halo strength beside a pixel, and the diagonal strength follows in
        // the ratio 113 to 192, so 255 gives 150. Below 4 the defaults stay.
        if (top >= 4) {
            edge = static_cast<int32_t>(top);
            corner = edge * 113 / 192;
        }
    }
    const int32_t w = width + 2;
    const int32_t h = height + 2;
    auto* halo = static_cast<uint8_t*>(getmem(static_cast<size_t>(w) * h * 4));
    if (halo == nullptr) {
        freemem_and_null(&source);
        return -1;
    }
    // Every pixel starts in the glow colour; image pixels are written over it later, so only
    // places the image leaves free show the plain glow.
    for (int32_t i = 0; i < w * h; ++i)
        std::memcpy(halo + static_cast<size_t>(i) * 4, rgb, 3);
    auto at = [&](int32_t x, int32_t y) { return halo + (static_cast<size_t>(y) * w + x) * 4; };
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = source + (static_cast<size_t>(y) * width + x) * 4;
            uint8_t pixel[3];
            int32_t a = 255;
            if (depth >= 32) {
                a = p[3];
                std::memcpy(pixel, p, 3);
                if (a == 0)
                    continue;
            } else if (!pixel24_rgb(p, pixel)) {
                continue;
            }
            std::memcpy(at(x + 1, y + 1), pixel, 3);
            const int32_t e = edge * a / 255;
            const int32_t c = corner * a / 255;
            // A half-transparent pixel lets the glow add to its own alpha: with edge 192 and alpha
            // 128, the centre becomes 223, the sides 96 and the corners 56. Opaque pixels give
            // 255, 192 and 113.
            const int32_t centre = depth >= 32 ? (255 * a + (255 - a) * edge) / 255 : 255;
            for (int32_t dy = -1; dy <= 1; ++dy) {
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    uint8_t* q = at(x + 1 + dx, y + 1 + dy);
                    const int32_t want = dx == 0 && dy == 0 ? centre : (dx == 0 || dy == 0 ? e : c);
                    // The largest strength wins rather than a sum, so overlapping halos do not
                    // build up and the order of visiting pixels does not matter.
                    if (q[3] < want)
                        q[3] = static_cast<uint8_t>(want);
                }
            }
        }
    }
    freemem_and_null(&source);
    // The halo buffer begins one pixel left of and above the image, so shifting the position back
    // keeps the image where the record placed it.
    return draw_working(GLOW_IMAGE, halo, w, h, record, record->x - 1, record->y - 1, flags);
}

// ---- Text ----------------------------------------------------------------------------------------

int style_draw_text(ui_gfx* gfx, int32_t style, int32_t part, int32_t state, ui_font font,
                        const char16_t* text, int32_t flags, const ui_rect* rect)
{
    if (!drawable(gfx, rect))
        return -1;
    int result = -1;
    if (style_chain([&](const ui_style_layer* l) {
            result = l->methods.draw_text(gfx, l->data, l->map, part, state, font, text, flags, rect);
            return result != -1;
        }, style))
        return result;
    // -1 keeps the context's current colour; the listed parts get their own colour index, and part
    // 194 gives it up when the flag against disabled drawing is set.
    int32_t color = -1;
    if (part == 194 && (flags & UI_STYLE_DRAW_NO_DISABLED) == 0)
        color = 29;
    else if (part == 200 || part == 212 || part == 213)
        color = 31;
    else if (part == 217 || part == 229 || part == 230)
        color = 34;
    const int32_t saved = _ui_gfx_get_native_fg_color(gfx);
    if (color >= 0)
        _ui_gfx_set_fg_color(gfx, color);
    result = style_text_draw(gfx, font, text, flags, rect);
    if (color >= 0)
        _ui_gfx_set_native_fg_color(gfx, saved);
    return result;
}

int style_text_draw(ui_gfx* gfx, ui_font font, const char16_t* text, int32_t flags, const ui_rect* rect)
{
    const ui_point position = {rect->x, rect->y};
    const ui_size size = {rect->width, rect->height};
    // When both direction bits are set, 0x1000000 wins. Only the low 16 flag bits go on to the
    // text drawing, so the direction has to be passed separately.
    const int32_t direction = (flags & 0x1000000) != 0 ? 2 : ((flags & 0x2000000) != 0 ? 1 : 0);
    return _ui_text_draw(text, flags & 0xFFFF, font, &position, &size, direction, gfx);
}

ui_image_draw_rec style_named_record(const char* name)
{
    ui_image_draw_rec record{};
    record.ref = {DB_HANDLE_ERROR, name};
    record.hot_x = -1;
    record.hot_y = -1;
    return record;
}

ui_image_draw_rec style_handle_record(db_handle image)
{
    ui_image_draw_rec record = style_named_record(_ui_img_db_get_name(image));
    record.ref.image = image;
    return record;
}
