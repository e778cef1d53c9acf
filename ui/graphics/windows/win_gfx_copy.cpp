// The Windows driver's copies, blends and gradients, with the fallbacks
// that stand in when a device cannot mask-blit, alpha-blend or fill a
// gradient, and the alpha repair of what they write into 32-bit contexts.
#include <algorithm>

#include "platform/display/plat_gdi.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/graphics/gfx_color.h"
#include "ui/graphics/gfx_context.h"
#include "ui/graphics/internal/win_gfx_internal.h"

namespace {

// The result is the destination alone, so the masked copy uses it for pixels that must not change.
constexpr uint32_t kKeepDestination = 0x00AA0029;
// Clears each destination bit whose source bit is set: white wipes a pixel to black, black leaves
// it as it was.
constexpr uint32_t kDestinationAndNotSource = 0x00220326;

// Turns the driver's operation into a GDI raster code. UI_GFX_ROP_INVERT copies the source
// inverted and ignores the destination; an unknown operation is a plain copy.
uint32_t raster_code(int32_t rop)
{
    switch (rop) {
    case UI_GFX_ROP_INVERT:
        return PLAT_NOTSRCCOPY;
    case UI_GFX_ROP_AND:
        return PLAT_SRCAND;
    case UI_GFX_ROP_OR:
        return PLAT_SRCPAINT;
    case UI_GFX_ROP_XOR:
        return PLAT_SRCINVERT;
    default:
        return PLAT_SRCCOPY;
    }
}

// A copy of region moved by (dx, dy); null for none.
PlatHrgn moved_copy(ui_gfx_region region, int32_t dx, int32_t dy)
{
    // Callers take null as no limit. Otherwise they own the copy and must delete it; the region
    // passed in is not moved.
    if (region == nullptr)
        return nullptr;
    // CombineRgn writes into an existing region, so an empty one is made for it.
    PlatHrgn copy = plat_create_rect_rgn(0, 0, 0, 0);
    (void)plat_combine_rgn(copy, as_region(region), nullptr, PLAT_RGN_COPY);
    if (dx != 0 || dy != 0)
        (void)plat_offset_rgn(copy, dx, dy);
    return copy;
}

// Repairs with 255 the source rectangle within the source's own region and
// within extra (when given), moved to the destination.
void repair_copied(const ui_gfx* gfx, int32_t x, int32_t y, int32_t width, int32_t height, const ui_gfx* source,
                   int32_t sx, int32_t sy, PlatHrgn extra)
{
    // Starts as the whole destination rectangle and can only shrink. The source's clip moves by
    // the distance of the copy: from sx 10 to x 110 it is shifted by 100.
    PlatHrgn area = plat_create_rect_rgn(x, y, x + width, y + height);
    if (PlatHrgn own = moved_copy(source->clip, x - sx, y - sy)) {
        (void)plat_combine_rgn(area, area, own, PLAT_RGN_AND);
        (void)plat_delete_object(own);
    }
    if (extra != nullptr)
        (void)plat_combine_rgn(area, area, extra, PLAT_RGN_AND);
    win_gfx_repair_region(gfx, area, 255);
    (void)plat_delete_object(area);
}

// Raises the alpha of a source's pixels to 255 before they reach a window.
void make_source_opaque(ui_gfx* source, int32_t sx, int32_t sy, int32_t width, int32_t height)
{
    struct {
        PlatBitmapInfoHeader header;
        uint32_t pixel;
    } image{};
    image.header = PlatBitmapInfoHeader{sizeof(PlatBitmapInfoHeader), 1, -1, 1, 32, PLAT_BI_RGB, 4, 0, 0, 0, 0};
    // ORed over the area as a single stretched pixel, this sets the top byte and keeps the colour:
    // 0x00123456 becomes 0xFF123456. The source context itself is changed, not a copy of it.
    image.pixel = 0xFF000000u;
    (void)plat_stretch_di_bits(gfx_dc(source), sx, sy, width, height, 0, 0, 1, 1, &image.pixel,
                               reinterpret_cast<const PlatBitmapInfo*>(&image.header), PLAT_DIB_RGB_COLORS,
                               PLAT_SRCPAINT);
}

} // namespace

// ---- The clip scope ------------------------------------------------------------------------

WinClipScope::WinClipScope(ui_gfx* gfx, PlatHrgn first, PlatHrgn second)
{
    // Without a region there is nothing to narrow, and the destructor leaves the handle alone.
    if (first == nullptr && second == nullptr)
        return;
    m_dc = gfx_dc(gfx);
    m_active = true;
    m_saved = plat_create_rect_rgn(0, 0, 0, 0);
    // Any answer but 1 is taken to mean that no clip was set. m_saved is then null, and selecting
    // null in the destructor removes the clip again.
    if (plat_get_clip_rgn(m_dc, m_saved) != 1) {
        (void)plat_delete_object(m_saved);
        m_saved = nullptr;
    }
    // Narrowing the clip may alter the context's flags. They are put back at once, as this clip is
    // temporary; the handle's clip itself waits for the destructor.
    const uint32_t flags = gfx->flags;
    if (first != nullptr)
        (void)win_gfx_set_clip_region(gfx, first, UI_GFX_RGN_AND);
    if (second != nullptr)
        (void)win_gfx_set_clip_region(gfx, second, UI_GFX_RGN_AND);
    gfx->flags = flags;
}

// Runs at the end of the scope's block, so the handle must still be open there. Selecting a clip
// region copies it, so m_saved can be deleted afterwards.
WinClipScope::~WinClipScope()
{
    if (!m_active)
        return;
    (void)plat_select_clip_rgn(m_dc, m_saved);
    if (m_saved != nullptr)
        (void)plat_delete_object(m_saved);
}

// ---- Copies -----------------------------------------------------------------------------------

int win_gfx_copy_area(ui_gfx* gfx, int32_t x, int32_t y, int32_t width, int32_t height, ui_gfx* source, int32_t sx,
                      int32_t sy, int32_t rop)
{
    const uint32_t code = raster_code(rop);
    // GDI clips a blit by the destination handle only, so the source's clip is carried over to
    // destination coordinates and applied there.
    PlatHrgn source_clip = moved_copy(source->clip, x - sx, y - sy);
    {
        // This inner block ends before source_clip is deleted, and the repair below still runs
        // under the narrowed clip.
        WinClipScope clip(gfx, source_clip, nullptr);
        // Applies to a window as destination, known by its null bitmap, when neither side has
        // alpha. The source is then made opaque before its pixels are copied.
        if (gfx->depth < 32 && gfx->bitmap == nullptr && source->depth < 32 && win_gfx_opaque_alpha_on())
            make_source_opaque(source, sx, sy, width, height);
        // Memory sources and all operations other than a plain copy use BitBlt. A plain copy from
        // a window goes through MaskBlt without a mask, with the same code in both halves.
        if (source->bitmap != nullptr || code != PLAT_SRCCOPY)
            (void)plat_bit_blt(gfx_dc(gfx), x, y, width, height, gfx_dc(source), sx, sy, code);
        else
            (void)plat_mask_blt(gfx_dc(gfx), x, y, width, height, gfx_dc(source), sx, sy, nullptr, 0, 0,
                                plat_make_rop4(PLAT_SRCCOPY, PLAT_SRCCOPY));
        // A source below 32 bits has no alpha to offer, so the pixels it wrote into a 32-bit
        // context are set to 255.
        if (gfx->depth >= 32 && source->depth < 32)
            repair_copied(gfx, x, y, width, height, source, sx, sy, nullptr);
    }
    if (source_clip != nullptr)
        (void)plat_delete_object(source_clip);
    return 0;
}

int win_gfx_copy_scaled(ui_gfx* gfx, int32_t x, int32_t y, int32_t width, int32_t height, ui_gfx* source,
                        int32_t sx, int32_t sy, int32_t source_width, int32_t source_height, int32_t rop)
{
    PlatHrgn source_clip = moved_copy(source->clip, x - sx, y - sy);
    {
        WinClipScope clip(gfx, source_clip, nullptr);
        // As in win_gfx_copy_area, but with the source's size, because the pixels are changed
        // before they are scaled.
        if (gfx->depth < 32 && gfx->bitmap == nullptr && source->depth < 32 && win_gfx_opaque_alpha_on())
            make_source_opaque(source, sx, sy, source_width, source_height);
        (void)plat_set_stretch_blt_mode(gfx_dc(gfx), PLAT_HALFTONE);
        (void)plat_stretch_blt(gfx_dc(gfx), x, y, width, height, gfx_dc(source), sx, sy, source_width,
                               source_height, raster_code(rop));
        if (gfx->depth >= 32 && source->depth < 32) {
            // The scaled rectangle at the destination is what needs repair, not the source's.
            const ui_rect area{x, y, width, height};
            win_gfx_repair_rects(gfx, &area, 1, 255);
        }
    }
    if (source_clip != nullptr)
        (void)plat_delete_object(source_clip);
    return 0;
}

int win_gfx_copy_masked(ui_gfx* gfx, int32_t x, int32_t y, int32_t width, int32_t height, ui_gfx* source,
                        int32_t sx, int32_t sy, ui_gfx_bitmap mask, int32_t mask_x, int32_t mask_y, int32_t rop)
{
    PlatHdc dc = gfx_dc(gfx);
    PlatHdc from = gfx_dc(source);
    // Where the mask is 1 the first code applies and the destination stays; where it is 0 the
    // pixel gets the requested operation. The steps below run only if the device refuses this
    // call.
    if (plat_mask_blt(dc, x, y, width, height, from, sx, sy, as_bitmap(mask), mask_x, mask_y,
                      plat_make_rop4(kKeepDestination, raster_code(rop))) == 0) {
        // Clear the pixels to copy through the mask, then OR the source in.
        PlatHdc mask_dc = static_cast<PlatHdc>(_uint_get_compatible_dc(dc));
        if (mask_dc != nullptr) {
            PlatHgdiobj held = plat_select_object(mask_dc, as_bitmap(mask));
            // A one-bit bitmap blitted to a colour handle shows its 0 bits in the text colour and
            // its 1 bits in the background colour. White for 0 makes the next blit wipe the pixels
            // to copy, and black for 1 keeps the rest. The old colours are saved for restoring.
            const PlatColorRef text = plat_set_text_color(dc, plat_rgb(255, 255, 255));
            const PlatColorRef back = plat_set_bk_color(dc, plat_rgb(0, 0, 0));
            (void)plat_bit_blt(dc, x, y, width, height, mask_dc, mask_x, mask_y, kDestinationAndNotSource);
            PlatBitmap description{};
            auto* source_bitmap = static_cast<PlatHbitmap>(plat_get_current_object(from, PLAT_OBJ_BITMAP));
            // A one-bit source has no colours of its own and must come out in the destination's
            // text and background colours, which takes more steps than a single OR.
            const bool one_bit = source_bitmap != nullptr &&
                                 plat_get_object_w(source_bitmap, sizeof description, &description) != 0 &&
                                 description.bmBitsPixel == 1;
            // First the wiped pixels are filled with the old background colour through the mask.
            // Then the source's 0 bits are wiped to black, and the last OR puts the old text
            // colour there. So 0 bits end in the text colour and 1 bits in the background colour,
            // and both colours are back in the handle at the end.
            if (one_bit) {
                (void)plat_set_text_color(dc, back);
                (void)plat_bit_blt(dc, x, y, width, height, mask_dc, mask_x, mask_y, PLAT_SRCPAINT);
                (void)plat_set_text_color(dc, plat_rgb(255, 255, 255));
                (void)plat_bit_blt(dc, x, y, width, height, from, sx, sy, kDestinationAndNotSource);
                (void)plat_set_text_color(dc, text);
                (void)plat_bit_blt(dc, x, y, width, height, from, sx, sy, PLAT_SRCPAINT);
                (void)plat_set_bk_color(dc, back);
            } else {
                (void)plat_set_text_color(dc, text);
                (void)plat_set_bk_color(dc, back);
                (void)plat_bit_blt(dc, x, y, width, height, from, sx, sy, PLAT_SRCPAINT);
            }
            (void)plat_select_object(mask_dc, held);
            (void)_uint_release_compatible_dc(mask_dc);
        }
    }
    if (win_gfx_repairs(gfx)) {
        PlatBitmap description{};
        if (plat_get_object_w(as_bitmap(mask), sizeof description, &description) != 0) {
            // Placed so that mask pixel (mask_x, mask_y) falls on (x, y): with x 100 and mask_x 5
            // the mask starts at 95. The region then limits the repair to pixels that were really
            // copied.
            PlatHrgn clear = win_gfx_mask_region(as_bitmap(mask), x - mask_x, y - mask_y, description.bmWidth,
                                                 description.bmHeight);
            if (clear != nullptr) {
                repair_copied(gfx, x, y, width, height, source, sx, sy, clear);
                (void)plat_delete_object(clear);
            }
        }
    }
    return 0;
}

int win_gfx_alpha_blend(ui_gfx* gfx, int32_t x, int32_t y, int32_t width, int32_t height, ui_gfx* source,
                        int32_t sx, int32_t sy, int32_t source_width, int32_t source_height, int32_t alpha,
                        int32_t flags)
{
    // Values out of range are cut, so 300 blends like 255.
    const int32_t weight = std::clamp(alpha, 0, 255);
    // With flags 0 the source's own alpha counts as well as the weight; otherwise the weight alone
    // decides.
    const PlatBlendFunction blend{PLAT_AC_SRC_OVER, 0, static_cast<uint8_t>(weight),
                                  flags == 0 ? PLAT_AC_SRC_ALPHA : uint8_t{0}};
    PlatHdc dc = gfx_dc(gfx);
    PlatHdc from = gfx_dc(source);
    if (plat_alpha_blend(dc, x, y, width, height, from, sx, sy, source_width, source_height, blend) != 0)
        return 0;
    // Negative sizes mean mirroring, which the pixel loop does not do, so they fail here.
    if (width < 0 || height < 0 || source_width < 0 || source_height < 0)
        return -1;
    // Nearest source pixel in 13-bit fixed point; the constant alpha alone.
    const int64_t step_x = static_cast<int64_t>(source_width) * 8192 / width;
    const int64_t step_y = static_cast<int64_t>(source_height) * 8192 / height;
    PlatBitmap description{};
    auto* source_bitmap = static_cast<PlatHbitmap>(plat_get_current_object(from, PLAT_OBJ_BITMAP));
    const bool one_bit = source_bitmap != nullptr &&
                         plat_get_object_w(source_bitmap, sizeof description, &description) != 0 &&
                         description.bmBitsPixel == 1;
    const PlatColorRef text = plat_get_text_color(from), back = plat_get_bk_color(from);
    for (int32_t row = 0; row < height; ++row) {
        // The step is source size over target size, times 8192. Stretching 50 rows to 100 gives
        // 4096, so target row 3 reads 12288 >> 13 = 1, the second source row.
        const auto source_y = static_cast<int32_t>(sy + (row * step_y >> 13));
        for (int32_t column = 0; column < width; ++column) {
            const auto source_x = static_cast<int32_t>(sx + (column * step_x >> 13));
            PlatColorRef s = plat_get_pixel(from, source_x, source_y);
            if (one_bit)
                s = (s & 0x00FFFFFF) != 0 ? text : back;
            const PlatColorRef d = plat_get_pixel(dc, x + column, y + row);
            PlatColorRef mixed = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                // Weighted mean of one 8-bit channel: source 200 over destination 100 at weight
                // 128 is (25600 + 12700) / 255, cut to 150. Weight 255 gives the source exactly, 0
                // the destination.
                const uint32_t channel = ((s >> shift & 0xFF) * weight + (d >> shift & 0xFF) * (255 - weight)) / 255;
                mixed |= channel << shift;
            }
            (void)plat_set_pixel_v(dc, x + column, y + row, mixed);
        }
    }
    return 0;
}

int win_gfx_fill_gradient(ui_gfx* gfx, const ui_rect* rect, ui_gfx_region clip, int32_t vertical, uint32_t color1,
                          uint32_t color2)
{
    // The region passed in and the context's own clip both narrow the fill; either may be null.
    // The scope also restores the handle's clip on the early return below.
    WinClipScope scope(gfx, as_region(clip), as_region(gfx->clip));
    const auto first = static_cast<PlatColorRef>(_ui_color_to_native(static_cast<int32_t>(color1)));
    const auto second = static_cast<PlatColorRef>(_ui_color_to_native(static_cast<int32_t>(color2)));
    // Gradient vertices hold 16 bits for each channel, so the 8-bit value goes into the high byte:
    // 0xFF becomes 0xFF00.
    auto channel = [](PlatColorRef native, int shift) { return static_cast<uint16_t>((native >> shift & 0xFF) << 8); };
    const PlatTriVertex vertices[2] = {
        {rect->x, rect->y, channel(first, 0), channel(first, 8), channel(first, 16), 0},
        {rect->x + rect->width, rect->y + rect->height, channel(second, 0), channel(second, 8), channel(second, 16), 0},
    };
    // Indices of the two vertices, the rectangle's opposite corners. The fill flag decides along
    // which axis the first colour turns into the second.
    const PlatGradientRect mesh{0, 1};
    PlatHdc dc = gfx_dc(gfx);
    if (plat_gradient_fill(dc, vertices, 2, &mesh, 1,
                           vertical != 0 ? PLAT_GRADIENT_FILL_RECT_V : PLAT_GRADIENT_FILL_RECT_H) == 0) {
        if (rect->width < 0 || rect->height < 0)
            return -1;
        // A one-pixel strip of the colours, repeated over the rectangle as a pattern.
        const int32_t n = vertical != 0 ? rect->height : rect->width;
        const int32_t strip_width = vertical != 0 ? 1 : rect->width;
        const int32_t strip_height = vertical != 0 ? rect->height : 1;
        // The kind of bitmap follows the context's depth, as in bitmap_create.
        PlatHbitmap strip = gfx->depth >= 32 ? win_gfx_bitmap32_create(dc, strip_width, strip_height, nullptr, nullptr)
                                             : plat_create_compatible_bitmap(dc, strip_width, strip_height);
        PlatHdc strip_dc = strip != nullptr ? static_cast<PlatHdc>(_uint_get_compatible_dc(dc)) : nullptr;
        if (strip_dc != nullptr) {
            PlatHgdiobj held = plat_select_object(strip_dc, strip);
            for (int32_t i = 0; i < n; ++i) {
                // Position along the strip from 0 to 65535, so the last pixel gets exactly the
                // second colour. For n = 3 the middle pixel has t = 32767, and a channel going
                // from 0 to 255 is 127 there. The max avoids dividing by zero for a single pixel,
                // which takes the first colour.
                const int64_t t = static_cast<int64_t>(i) * 65535 / std::max(n - 1, 1);
                PlatColorRef mixed = 0;
                for (int shift = 0; shift < 24; shift += 8) {
                    const int64_t value = ((first >> shift & 0xFF) * (65535 - t) + (second >> shift & 0xFF) * t) / 65535;
                    mixed |= static_cast<PlatColorRef>(value) << shift;
                }
                (void)plat_set_pixel_v(strip_dc, vertical != 0 ? 0 : i, vertical != 0 ? i : 0, mixed);
            }
            (void)plat_select_object(strip_dc, held);
            (void)_uint_release_compatible_dc(strip_dc);
            // Made after the strip has left strip_dc, because a bitmap should not be selected in a
            // handle while a brush is built from it.
            PlatHbrush brush = plat_create_pattern_brush(strip);
            // A pattern repeats from the brush origin, so the origin is set to the rectangle's x
            // and y for this fill and put back afterwards.
            PlatPoint previous{};
            (void)plat_set_brush_org_ex(dc, rect->x, rect->y, &previous);
            PlatHgdiobj before = plat_select_object(dc, brush);
            (void)plat_pat_blt(dc, rect->x, rect->y, rect->width, rect->height, PLAT_PATCOPY);
            (void)plat_select_object(dc, before);
            (void)plat_set_brush_org_ex(dc, previous.x, previous.y, nullptr);
            (void)plat_delete_object(brush);
        }
        // A 0 means that the strip is not a 32-bit bitmap and must be deleted as a plain GDI
        // object; this also covers a strip that got no handle to draw with.
        if (strip != nullptr && win_gfx_bitmap32_delete(strip) == 0)
            (void)plat_delete_object(strip);
    }
    if (win_gfx_repairs(gfx)) {
        // The vertices carry alpha 0 and the strip's colours have no alpha either, so the filled
        // area is raised to 255, limited by clip just like the fill.
        PlatHrgn area = plat_create_rect_rgn(rect->x, rect->y, rect->x + rect->width, rect->y + rect->height);
        if (clip != nullptr)
            (void)plat_combine_rgn(area, area, as_region(clip), PLAT_RGN_AND);
        win_gfx_repair_region(gfx, area, 255);
        (void)plat_delete_object(area);
    }
    return 0;
}
