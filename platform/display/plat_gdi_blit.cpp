// Blits: PatBlt, BitBlt and MaskBlt through the ternary operations of the
// combiner, StretchBlt and StretchDIBits by sampling the source into a
// buffer of the destination's size first, AlphaBlend (pixman's OVER with a
// constant-alpha mask; colour pixels of the same size by a loop of our own
// that rounds as pixman does and is quicker on a source of one colour), and
// rectangle gradients. A monochrome source on a colour destination draws its
// black in the text colour and its white in the background colour; a colour
// source on a monochrome destination is white where it has the source's
// background colour. Operations whose result is one colour (a solid
// pattern, black, white) and solid fills straight into raw pixels take the
// widest stores the processor has.
#include "platform/display/internal/gdi_internal.h"
#include "platform/display/internal/plat_gdi_faults.h"

#include "platform/plat_lasterror.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

using namespace plat_gdi;

namespace {

std::atomic<uint32_t> s_armed_faults{0};

// True once for an armed call, which then fails as unsupported.
bool take_fault(uint32_t call) {
    if ((s_armed_faults.fetch_and(~call) & call) == 0) return false;
    plat_set_last_error(PLAT_ERROR_NOT_SUPPORTED);
    return true;
}

bool uses_source(uint8_t code) { return ((code >> 2) ^ code) & 0x33; }
bool uses_pattern(uint8_t code) { return ((code >> 4) ^ code) & 0x0F; }
bool uses_destination(uint8_t code) { return ((code >> 1) ^ code) & 0x55; }

// A source as the combiner reads it: pixels, and how they turn into the
// destination's format.
struct Source {
    Surface surface;
    PlatPoint origin{0, 0};  // the source pixel under the destination rectangle's corner
    enum Convert { none, mono_to_color, color_to_mono } convert = none;
    uint32_t fore = 0, back = 0;  // mono_to_color: black and white become these
    uint32_t key = 0;             // color_to_mono: this colour becomes white
    uint32_t at(const uint32_t* row, int32_t x) const {
        uint32_t v = row[x];
        switch (convert) {
        case mono_to_color: return (v & 0x00FFFFFF) ? back : fore;
        case color_to_mono: return (v & 0x00FFFFFF) == key ? 0x00FFFFFFu : 0u;
        default: return v;
        }
    }
};

Source source_for(PlatHdc dc, PlatHdc source_dc, const Surface& surface) {
    Source s;
    s.surface = surface;
    bool dst_mono = surface_of(dc).mono;
    if (surface.mono && !dst_mono) {
        s.convert = Source::mono_to_color;
        s.fore = resolve_color(dc, dc->state.text_color);
        s.back = resolve_color(dc, dc->state.bk_color);
    } else if (!surface.mono && dst_mono) {
        s.convert = Source::color_to_mono;
        s.key = to_pixel(source_dc->state.bk_color & 0x00FFFFFF);
    }
    return s;
}

struct BlitMask {
    const Surface* surface = nullptr;
    PlatPoint origin{0, 0};
    uint8_t back = 0;  // the operation where the mask is clear
};

// The combiner of the blits: dest is in device pixels, already inside the
// destination surface; source and mask (either may be null) are sampled at
// the same offsets.
void blit_rows(PlatHdc dc, const PlatRect& dest, const Source* source, const Paint& pattern, uint8_t code,
               const BlitMask* mask) {
    const Surface& sf = surface_of(dc);
    uint32_t keep = sf.mono ? 0x00FFFFFFu : 0xFFFFFFFFu;
    // An operation of a solid pattern alone, or of nothing, lays one pixel
    // everywhere.
    const bool solid = !mask && !uses_source(code) && !uses_destination(code) && pattern.kind != Paint::pattern;
    const uint32_t solid_pixel = rop3_apply(code, pattern.pixel, 0, 0) & keep;
    for (const PlatRect& c : clip_rects(dc)) {
        int32_t top = std::max(dest.top, c.top), bottom = std::min(dest.bottom, c.bottom);
        int32_t left = std::max(dest.left, c.left), right = std::min(dest.right, c.right);
        if (left >= right || top >= bottom) continue;
        if (solid) {
            fill_pixels(sf, {left, top, right, bottom}, solid_pixel);
            continue;
        }
        for (int32_t y = top; y < bottom; ++y) {
            uint32_t* row = sf.row(y);
            const uint32_t* src = nullptr;
            int32_t sx0 = 0;
            if (source) {
                src = source->surface.row(source->origin.y + (y - dest.top));
                sx0 = source->origin.x - dest.left;
            }
            const uint32_t* mrow = nullptr;
            int32_t mx0 = 0;
            if (mask) {
                mrow = mask->surface->row(mask->origin.y + (y - dest.top));
                mx0 = mask->origin.x - dest.left;
            }
            if (!mask && code == 0xCC && source && source->convert == Source::none) {
                std::memmove(row + left, src + sx0 + left, size_t(right - left) * 4);
                continue;
            }
            for (int32_t x = left; x < right; ++x) {
                uint8_t op = code;
                if (mrow && !(mrow[mx0 + x] & 0x00FFFFFF)) op = mask->back;
                uint32_t p = pattern.kind == Paint::none ? 0 : pattern.at(x, y);
                uint32_t s = src ? source->at(src, sx0 + x) : 0;
                row[x] = rop3_apply(op, p, s, row[x]) & keep;
            }
        }
    }
}

PlatRect device_box(PlatHdc dc, int32_t x, int32_t y, int32_t width, int32_t height) {
    PlatPoint a = to_device(dc, x, y);
    return {a.x, a.y, a.x + width, a.y + height};
}

// Shrinks the destination (and moves the source corner with it) so that the
// source rectangle lies inside its surface.
bool clip_to_source(PlatRect& dest, PlatPoint& source, const Surface& surface) {
    if (source.x < 0) {
        dest.left -= source.x;
        source.x = 0;
    }
    if (source.y < 0) {
        dest.top -= source.y;
        source.y = 0;
    }
    dest.right = std::min(dest.right, dest.left + (surface.width - source.x));
    dest.bottom = std::min(dest.bottom, dest.top + (surface.height - source.y));
    return dest.left < dest.right && dest.top < dest.bottom;
}

// A top-down copy of part of a surface, for a source that overlaps the
// destination or must be read in an order of its own.
struct Buffer {
    std::vector<uint32_t> pixels;
    Surface surface;
    Buffer(int32_t width, int32_t height, bool mono) : pixels(size_t(width) * size_t(height)) {
        surface = {reinterpret_cast<uint8_t*>(pixels.data()), ptrdiff_t(width) * 4, width, height, mono};
    }
};

bool same_pixels(const Surface& a, const Surface& b) { return a.top == b.top; }

int32_t bit_blt_core(PlatHdc dc, PlatRect dest, PlatHdc source_dc, const Surface* source_surface, PlatPoint sp,
                     uint32_t rop, const BlitMask* mask) {
    uint8_t code = uint8_t(rop >> 16);
    if (dest.left >= dest.right || dest.top >= dest.bottom) return 1;
    Paint pattern;
    if (uses_pattern(code) || (mask && uses_pattern(mask->back))) {
        pattern = brush_paint(dc, current_brush(dc));
        // A null brush draws nothing where the pattern is needed.
        if (pattern.kind == Paint::none) return 1;
    }
    bool need_source = uses_source(code) || (mask && uses_source(mask->back));
    if (!need_source) {
        blit_rows(dc, dest, nullptr, pattern, code, mask);
        return 1;
    }
    if (!source_surface) return plat_gdi_invalid_parameter();
    PlatPoint moved = sp;
    PlatRect clipped = dest;
    if (!clip_to_source(clipped, moved, *source_surface)) return 1;
    BlitMask shifted;
    if (mask) {
        shifted = *mask;
        shifted.origin.x += clipped.left - dest.left;
        shifted.origin.y += clipped.top - dest.top;
    }
    Source source = source_for(dc, source_dc, *source_surface);
    source.origin = moved;
    std::unique_ptr<Buffer> copy;
    if (same_pixels(*source_surface, surface_of(dc))) {
        int32_t w = clipped.right - clipped.left, h = clipped.bottom - clipped.top;
        copy = std::make_unique<Buffer>(w, h, source_surface->mono);
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(copy->surface.row(y), source_surface->row(moved.y + y) + moved.x, size_t(w) * 4);
        source.surface = copy->surface;
        source.origin = {0, 0};
    }
    blit_rows(dc, clipped, &source, pattern, code, mask ? &shifted : nullptr);
    return 1;
}

}  // namespace

int32_t plat_pat_blt(PlatHdc dc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rop) {
    if (!check_dc(dc)) return 0;
    if (uses_source(uint8_t(rop >> 16))) return plat_gdi_invalid_parameter();
    // Negative sizes count back from the corner.
    if (width < 0) {
        x += width;
        width = -width;
    }
    if (height < 0) {
        y += height;
        height = -height;
    }
    return bit_blt_core(dc, device_box(dc, x, y, width, height), nullptr, nullptr, {0, 0}, rop, nullptr);
}

int32_t plat_bit_blt(PlatHdc dc, int32_t x, int32_t y, int32_t width, int32_t height, PlatHdc source, int32_t sx,
                     int32_t sy, uint32_t rop) {
    if (!check_dc(dc)) return 0;
    if (width < 0 || height < 0)
        return plat_stretch_blt(dc, x, y, width, height, source, sx, sy, width, height, rop);
    const Surface* surface = nullptr;
    PlatPoint sp{0, 0};
    if (uses_source(uint8_t(rop >> 16))) {
        if (!check_dc(source)) return 0;
        surface = &surface_of(source);
        sp = to_device(source, sx, sy);
    }
    return bit_blt_core(dc, device_box(dc, x, y, width, height), source, surface, sp, rop, nullptr);
}

int32_t plat_mask_blt(PlatHdc dc, int32_t x, int32_t y, int32_t width, int32_t height, PlatHdc source, int32_t sx,
                      int32_t sy, PlatHbitmap mask_handle, int32_t mask_x, int32_t mask_y, uint32_t rop4) {
    if (take_fault(PLAT_GDI_FAIL_MASK_BLT) || !check_dc(dc)) return 0;
    uint32_t fore = rop4 & 0x00FFFFFF;
    if (!mask_handle) return plat_bit_blt(dc, x, y, width, height, source, sx, sy, fore);
    auto* mask = check<Bitmap>(mask_handle, PLAT_OBJ_BITMAP);
    if (!mask) return 0;
    if (!mask->surface.mono || width < 0 || height < 0 || mask_x < 0 || mask_y < 0 ||
        mask_x + width > mask->surface.width || mask_y + height > mask->surface.height)
        return plat_gdi_invalid_parameter();
    BlitMask m{&mask->surface, {mask_x, mask_y}, uint8_t(rop4 >> 24)};
    const Surface* surface = nullptr;
    PlatPoint sp{0, 0};
    if (uses_source(uint8_t(fore >> 16)) || uses_source(m.back)) {
        if (!check_dc(source)) return 0;
        surface = &surface_of(source);
        sp = to_device(source, sx, sy);
    }
    return bit_blt_core(dc, device_box(dc, x, y, width, height), source, surface, sp, fore, &m);
}

// ---- Stretching ----

namespace {

// Samples the source rectangle (any signs) into a top-down buffer of the
// destination's size; the stretch mode decides how dropped pixels count.
std::unique_ptr<Buffer> stretch_source(const Surface& src, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                                       int32_t dw, int32_t dh, bool mirror_x, bool mirror_y, int32_t mode) {
    auto out = std::make_unique<Buffer>(dw, dh, src.mono);
    auto sample = [&](int32_t i, int32_t n, int32_t sn, int32_t* first, int32_t* last) {
        // Destination pixel i covers source positions [i * sn / n, (i + 1) * sn / n).
        int64_t a = int64_t(i) * sn / n, b = (int64_t(i) + 1) * sn / n;
        int64_t centre = (2 * int64_t(i) + 1) * sn / (2 * int64_t(n));
        *first = int32_t(mode == PLAT_COLORONCOLOR || mode == PLAT_HALFTONE ? centre : a);
        *last = int32_t(mode == PLAT_COLORONCOLOR || mode == PLAT_HALFTONE ? centre : std::max(a, b - 1));
    };
    for (int32_t y = 0; y < dh; ++y) {
        int32_t y0, y1;
        sample(mirror_y ? dh - 1 - y : y, dh, sh, &y0, &y1);
        uint32_t* row = out->surface.row(y);
        for (int32_t x = 0; x < dw; ++x) {
            int32_t x0, x1;
            sample(mirror_x ? dw - 1 - x : x, dw, sw, &x0, &x1);
            uint32_t v = src.row(sy + y0)[sx + x0];
            for (int32_t yy = y0; yy <= y1; ++yy)
                for (int32_t xx = x0; xx <= x1; ++xx) {
                    uint32_t s = src.row(sy + yy)[sx + xx];
                    v = mode == PLAT_BLACKONWHITE ? (v & s) : (v | s);
                }
            row[x] = v;
        }
    }
    return out;
}

// Halftone: pixman's bilinear filter over a top-down copy of the source.
std::unique_ptr<Buffer> halftone_source(const Surface& src, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                                        int32_t dw, int32_t dh, bool mirror_x, bool mirror_y) {
    auto out = std::make_unique<Buffer>(dw, dh, false);
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, src.width, src.height,
                                                 reinterpret_cast<uint32_t*>(src.top), int(src.stride));
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, dw, dh, out->pixels.data(), dw * 4);
    // Destination pixel centres map to source positions: scale, then move.
    double kx = double(sw) / dw, ky = double(sh) / dh;
    pixman_transform_t t, shift;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(mirror_x ? -kx : kx),
                                pixman_double_to_fixed(mirror_y ? -ky : ky));
    pixman_transform_init_translate(&shift, pixman_int_to_fixed(mirror_x ? sx + sw : sx),
                                    pixman_int_to_fixed(mirror_y ? sy + sh : sy));
    pixman_transform_multiply(&t, &shift, &t);
    pixman_image_set_transform(s, &t);
    pixman_image_set_filter(s, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(s, PIXMAN_REPEAT_PAD);
    pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, dw, dh);
    pixman_image_unref(s);
    pixman_image_unref(d);
    return out;
}

// Stretches a source surface onto the destination rectangle with the
// operation; sizes may be negative to mirror.
int32_t stretch_core(PlatHdc dc, int32_t x, int32_t y, int32_t width, int32_t height, PlatHdc source_dc,
                     const Surface* src, PlatPoint sp, int32_t sw, int32_t sh, uint32_t rop) {
    uint8_t code = uint8_t(rop >> 16);
    if (!uses_source(code)) {
        if (width < 0) x += width, width = -width;
        if (height < 0) y += height, height = -height;
        return bit_blt_core(dc, device_box(dc, x, y, width, height), nullptr, nullptr, {0, 0}, rop, nullptr);
    }
    if (width == 0 || height == 0 || sw == 0 || sh == 0) return 1;
    bool mirror_x = (width < 0) != (sw < 0), mirror_y = (height < 0) != (sh < 0);
    PlatRect dest = device_box(dc, width < 0 ? x + width : x, height < 0 ? y + height : y, std::abs(width),
                               std::abs(height));
    int32_t sx0 = sw < 0 ? sp.x + sw : sp.x, sy0 = sh < 0 ? sp.y + sh : sp.y;
    sw = std::abs(sw);
    sh = std::abs(sh);
    // Pixels outside the source are not read: such a rectangle fails.
    if (sx0 < 0 || sy0 < 0 || sx0 + sw > src->width || sy0 + sh > src->height) return plat_gdi_invalid_parameter();
    int32_t dw = dest.right - dest.left, dh = dest.bottom - dest.top;
    int32_t mode = dc->state.stretch_mode;
    std::unique_ptr<Buffer> sampled =
        mode == PLAT_HALFTONE && !src->mono
            ? halftone_source(*src, sx0, sy0, sw, sh, dw, dh, mirror_x, mirror_y)
            : stretch_source(*src, sx0, sy0, sw, sh, dw, dh, mirror_x, mirror_y, mode);
    Source source = source_for(dc, source_dc, sampled->surface);
    source.origin = {0, 0};
    Paint pattern;
    if (uses_pattern(code)) {
        pattern = brush_paint(dc, current_brush(dc));
        if (pattern.kind == Paint::none) return 1;
    }
    blit_rows(dc, dest, &source, pattern, code, nullptr);
    return 1;
}

}  // namespace

int32_t plat_stretch_blt(PlatHdc dc, int32_t x, int32_t y, int32_t width, int32_t height, PlatHdc source, int32_t sx,
                         int32_t sy, int32_t source_width, int32_t source_height, uint32_t rop) {
    if (!check_dc(dc)) return 0;
    if (!uses_source(uint8_t(rop >> 16)))
        return stretch_core(dc, x, y, width, height, nullptr, nullptr, {0, 0}, 0, 0, rop);
    if (!check_dc(source)) return 0;
    if (width == source_width && height == source_height && width > 0 && height > 0)
        return plat_bit_blt(dc, x, y, width, height, source, sx, sy, rop);
    return stretch_core(dc, x, y, width, height, source, &surface_of(source), to_device(source, sx, sy),
                        source_width, source_height, rop);
}

int32_t plat_stretch_di_bits(PlatHdc dc, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sx, int32_t sy,
                             int32_t source_width, int32_t source_height, const void* bits,
                             const PlatBitmapInfo* info, uint32_t usage, uint32_t rop) {
    if (!check_dc(dc)) return 0;
    DibFormat f;
    if (!bits || !read_dib_format(dc, info, usage, &f)) return plat_gdi_invalid_parameter();
    Buffer image(f.width, f.height, false);
    for (int32_t line = 0; line < f.height; ++line) {
        int32_t row = f.top_down ? line : f.height - 1 - line;
        decode_dib_row(f, static_cast<const uint8_t*>(bits) + size_t(line) * f.stride, image.surface.row(row));
    }
    // A bottom-up image's source corner counts from its bottom row.
    int32_t top = f.top_down ? sy : f.height - sy - source_height;
    // The image's colours are direct: no source background applies.
    PlatDcRecord scratch;
    int32_t done = stretch_core(dc, x, y, width, height, &scratch, &image.surface, {sx, top}, source_width,
                                source_height, rop);
    return done ? std::abs(height) : 0;
}

// ---- Alpha blending ----

namespace {

// x * y / 255 for bytes, rounded as the compositing library rounds it.
uint32_t mul_un8(uint32_t x, uint32_t y) {
    const uint32_t t = x * y + 0x80;
    return (t + (t >> 8)) >> 8;
}

// One pixel blended over another with the constant alpha: each channel of
// the source times the alpha, then the destination times what the source's
// alpha leaves, added with saturation.
uint32_t blend_pixel(uint32_t d, uint32_t s, uint32_t alpha) {
    const uint32_t keep = 255 - mul_un8(s >> 24, alpha);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t v = mul_un8((s >> shift) & 0xFF, alpha) + mul_un8((d >> shift) & 0xFF, keep);
        out |= std::min(v, 255u) << shift;
    }
    return out;
}

#if defined(__SSE2__)
// The lanes the blend works in: four pixels in SSE2's registers (always
// there on x86-64), eight in AVX2's where the processor has them. Each
// operation writes its result through its first argument, so that no
// function of the shared loop passes or returns an AVX2 register by value.
// Both give the same bytes: the 16-bit lanes are worked alike.
struct Sse2Lanes {
    using V = __m128i;
    static constexpr int32_t pixels = 4;
    static void load(V& out, const uint32_t* at) { out = _mm_loadu_si128(reinterpret_cast<const V*>(at)); }
    static void store(uint32_t* at, const V& v) { _mm_storeu_si128(reinterpret_cast<V*>(at), v); }
    static void spread(V& out, uint32_t pixel) { out = _mm_set1_epi32(int32_t(pixel)); }
    static void first(V& out, const V& v) { out = _mm_shuffle_epi32(v, 0); }
    static void either(V& out, const V& a, const V& b) { out = _mm_or_si128(a, b); }
    static void low(V& out, const V& v) { out = _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
    static void high(V& out, const V& v) { out = _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
    static void pack(V& out, const V& lo, const V& hi) { out = _mm_packus_epi16(lo, hi); }
    static void add(V& out, const V& a, const V& b) { out = _mm_add_epi16(a, b); }
    // x * y / 255 in each 16-bit lane, rounded as mul_un8 rounds it.
    static void mul(V& out, const V& x, const V& y) {
        out = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(x, y), _mm_set1_epi16(0x80)), _mm_set1_epi16(0x0101));
    }
    static void mul(V& out, const V& x, uint32_t y) {
        out = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(x, _mm_set1_epi16(int16_t(y))), _mm_set1_epi16(0x80)),
                              _mm_set1_epi16(0x0101));
    }
    // 255 less the alpha lane of each pixel, in all four of its lanes.
    static void left_by(V& out, const V& part) {
        out = _mm_xor_si128(_mm_shufflehi_epi16(_mm_shufflelo_epi16(part, 0xFF), 0xFF), _mm_set1_epi16(0x00FF));
    }
    static bool all_are(const V& a, const V& b, const V& c, const V& e, const V& pixel) {
        const V ab = _mm_and_si128(_mm_cmpeq_epi32(a, pixel), _mm_cmpeq_epi32(b, pixel));
        const V ce = _mm_and_si128(_mm_cmpeq_epi32(c, pixel), _mm_cmpeq_epi32(e, pixel));
        return _mm_movemask_epi8(_mm_and_si128(ab, ce)) == 0xFFFF;
    }
};

struct Avx2Lanes {
    using V = __m256i;
    static constexpr int32_t pixels = 8;
    [[gnu::target("avx2")]] static void load(V& out, const uint32_t* at) {
        out = _mm256_loadu_si256(reinterpret_cast<const V*>(at));
    }
    [[gnu::target("avx2")]] static void store(uint32_t* at, const V& v) {
        _mm256_storeu_si256(reinterpret_cast<V*>(at), v);
    }
    [[gnu::target("avx2")]] static void spread(V& out, uint32_t pixel) { out = _mm256_set1_epi32(int32_t(pixel)); }
    [[gnu::target("avx2")]] static void first(V& out, const V& v) {
        out = _mm256_broadcastd_epi32(_mm256_castsi256_si128(v));
    }
    [[gnu::target("avx2")]] static void either(V& out, const V& a, const V& b) { out = _mm256_or_si256(a, b); }
    [[gnu::target("avx2")]] static void low(V& out, const V& v) {
        out = _mm256_unpacklo_epi8(v, _mm256_setzero_si256());
    }
    [[gnu::target("avx2")]] static void high(V& out, const V& v) {
        out = _mm256_unpackhi_epi8(v, _mm256_setzero_si256());
    }
    // The unpacking and packing both work within each 128-bit half, so the
    // pixels come back in their order.
    [[gnu::target("avx2")]] static void pack(V& out, const V& lo, const V& hi) { out = _mm256_packus_epi16(lo, hi); }
    [[gnu::target("avx2")]] static void add(V& out, const V& a, const V& b) { out = _mm256_add_epi16(a, b); }
    [[gnu::target("avx2")]] static void mul(V& out, const V& x, const V& y) {
        out = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(x, y), _mm256_set1_epi16(0x80)),
                                 _mm256_set1_epi16(0x0101));
    }
    [[gnu::target("avx2")]] static void mul(V& out, const V& x, uint32_t y) {
        out = _mm256_mulhi_epu16(
            _mm256_add_epi16(_mm256_mullo_epi16(x, _mm256_set1_epi16(int16_t(y))), _mm256_set1_epi16(0x80)),
            _mm256_set1_epi16(0x0101));
    }
    [[gnu::target("avx2")]] static void left_by(V& out, const V& part) {
        out = _mm256_xor_si256(_mm256_shufflehi_epi16(_mm256_shufflelo_epi16(part, 0xFF), 0xFF),
                               _mm256_set1_epi16(0x00FF));
    }
    [[gnu::target("avx2")]] static bool all_are(const V& a, const V& b, const V& c, const V& e, const V& pixel) {
        const V ab = _mm256_and_si256(_mm256_cmpeq_epi32(a, pixel), _mm256_cmpeq_epi32(b, pixel));
        const V ce = _mm256_and_si256(_mm256_cmpeq_epi32(c, pixel), _mm256_cmpeq_epi32(e, pixel));
        return _mm256_movemask_epi8(_mm256_and_si256(ab, ce)) == -1;
    }
};

// Blends the source pixels from corner on (their alpha made opaque by
// opaque) over the area of the destination with the constant alpha, as
// blend_pixel does, four registers of pixels a step. Where a step's pixels
// are all the pixel before them, as in a layer filled with one colour, the
// source's part is worked out once for the run.
template <typename L>
void blend_rows(const Surface& to, const PlatRect& area, const Surface& from, PlatPoint corner, uint32_t alpha,
                uint32_t opaque) {
    using V = typename L::V;
    constexpr int32_t step = 4 * L::pixels;
    const int32_t width = area.right - area.left;
    V forced;
    L::spread(forced, opaque);
    // Blends the register of (forced) source pixels over the destination.
    auto blend_one = [&](uint32_t* at, const V& source) {
        V dest, part_lo, part_hi, keep, lo, hi, out;
        L::load(dest, at);
        L::low(part_lo, source);
        L::mul(part_lo, part_lo, alpha);
        L::high(part_hi, source);
        L::mul(part_hi, part_hi, alpha);
        L::low(lo, dest);
        L::left_by(keep, part_lo);
        L::mul(lo, lo, keep);
        L::add(lo, lo, part_lo);
        L::high(hi, dest);
        L::left_by(keep, part_hi);
        L::mul(hi, hi, keep);
        L::add(hi, hi, part_hi);
        L::pack(out, lo, hi);
        L::store(at, out);
    };
    // The run's source pixel as read, and the part its colour gives and the
    // part of the destination it keeps, in 16-bit lanes.
    V run, run_part, run_keep;
    auto start_run = [&](const V& pixel) {
        run = pixel;
        L::either(run_part, pixel, forced);
        L::low(run_part, run_part);
        L::mul(run_part, run_part, alpha);
        L::left_by(run_keep, run_part);
    };
    V pixel;
    L::spread(pixel, from.row(corner.y)[corner.x]);
    start_run(pixel);
    auto blend_run = [&](uint32_t* at) {
        V dest, lo, hi, out;
        L::load(dest, at);
        L::low(lo, dest);
        L::mul(lo, lo, run_keep);
        L::add(lo, lo, run_part);
        L::high(hi, dest);
        L::mul(hi, hi, run_keep);
        L::add(hi, hi, run_part);
        L::pack(out, lo, hi);
        L::store(at, out);
    };
    for (int32_t row = 0; row < area.bottom - area.top; ++row) {
        uint32_t* d = to.row(area.top + row) + area.left;
        const uint32_t* s = from.row(corner.y + row) + corner.x;
        int32_t x = 0;
        for (; x + step <= width; x += step) {
            V a, b, c, e;
            L::load(a, s + x);
            L::load(b, s + x + L::pixels);
            L::load(c, s + x + 2 * L::pixels);
            L::load(e, s + x + 3 * L::pixels);
            if (!L::all_are(a, b, c, e, run)) {
                L::first(pixel, a);
                if (!L::all_are(a, b, c, e, pixel)) {
                    L::either(a, a, forced);
                    blend_one(d + x, a);
                    L::either(b, b, forced);
                    blend_one(d + x + L::pixels, b);
                    L::either(c, c, forced);
                    blend_one(d + x + 2 * L::pixels, c);
                    L::either(e, e, forced);
                    blend_one(d + x + 3 * L::pixels, e);
                    continue;
                }
                start_run(pixel);
            }
            for (int32_t k = 0; k < 4; ++k) blend_run(d + x + k * L::pixels);
        }
        for (; x + L::pixels <= width; x += L::pixels) {
            V source;
            L::load(source, s + x);
            if (L::all_are(source, source, source, source, run)) {
                blend_run(d + x);
                continue;
            }
            L::either(source, source, forced);
            blend_one(d + x, source);
        }
        for (; x < width; ++x) d[x] = blend_pixel(d[x], s[x] | opaque, alpha);
    }
}

[[gnu::flatten]] void blend_area_sse2(const Surface& to, const PlatRect& area, const Surface& from, PlatPoint corner,
                                      uint32_t alpha, uint32_t opaque) {
    blend_rows<Sse2Lanes>(to, area, from, corner, alpha, opaque);
}

[[gnu::target("avx2"), gnu::flatten]] void blend_area_avx2(const Surface& to, const PlatRect& area,
                                                           const Surface& from, PlatPoint corner, uint32_t alpha,
                                                           uint32_t opaque) {
    blend_rows<Avx2Lanes>(to, area, from, corner, alpha, opaque);
}

std::atomic<bool> s_wide_lanes{true};

// Whether the pixel loops take AVX2's lanes: the processor has them and a
// test has not turned them off.
bool wide_lanes() {
    static const bool s_avx2 = __builtin_cpu_supports("avx2");
    return s_avx2 && s_wide_lanes.load(std::memory_order_relaxed);
}

void blend_area(const Surface& to, const PlatRect& area, const Surface& from, PlatPoint corner, uint32_t alpha,
                uint32_t opaque) {
    if (wide_lanes())
        blend_area_avx2(to, area, from, corner, alpha, opaque);
    else
        blend_area_sse2(to, area, from, corner, alpha, opaque);
}

// Writes value into height rows of width pixels from at on, the rows
// stride bytes apart. Each width takes a fixed set of stores, the last
// of a row ending on its last pixel over the ones before it, so that a
// row has no loop of leftover pixels and a run of rectangles of varied
// widths mispredicts little.
template <typename L>
void fill_block(uint8_t* at, ptrdiff_t stride, int32_t width, int32_t height, uint32_t value) {
    using V = typename L::V;
    constexpr int32_t n = L::pixels;
    V v;
    L::spread(v, value);
    uint8_t* const end = at + stride * height;
    auto rows = [&](auto&& write) {
        for (; at != end; at += stride) write(reinterpret_cast<uint32_t*>(at));
    };
    if (width >= n) {
        if (width <= 2 * n) {
            rows([&](uint32_t* row) {
                L::store(row, v);
                L::store(row + width - n, v);
            });
        } else if (width <= 4 * n) {
            rows([&](uint32_t* row) {
                L::store(row, v);
                L::store(row + n, v);
                L::store(row + width - 2 * n, v);
                L::store(row + width - n, v);
            });
        } else {
            rows([&](uint32_t* row) {
                uint32_t* const last = row + width - 4 * n;
                for (; row < last; row += 4 * n) {
                    L::store(row, v);
                    L::store(row + n, v);
                    L::store(row + 2 * n, v);
                    L::store(row + 3 * n, v);
                }
                L::store(last, v);
                L::store(last + n, v);
                L::store(last + 2 * n, v);
                L::store(last + 3 * n, v);
            });
        }
        return;
    }
    // Narrower than a register: two overlapping stores of four, two or one
    // pixel.
    if (width >= 4) {
        const __m128i four = _mm_set1_epi32(int32_t(value));
        rows([&](uint32_t* row) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row), four);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + width - 4), four);
        });
    } else if (width >= 2) {
        const uint64_t two = uint64_t(value) << 32 | value;
        rows([&](uint32_t* row) {
            std::memcpy(row, &two, sizeof two);
            std::memcpy(row + width - 2, &two, sizeof two);
        });
    } else {
        rows([&](uint32_t* row) { std::memcpy(row, &value, sizeof value); });
    }
}

template <typename L>
void fill_rects(uint8_t* bits, ptrdiff_t stride, PlatGdiRects rects, uint32_t value) {
    for (const PlatRect r : rects) {
        if (r.left < r.right && r.top < r.bottom)
            fill_block<L>(bits + stride * r.top + ptrdiff_t(r.left) * 4, stride, r.right - r.left, r.bottom - r.top,
                          value);
    }
}

[[gnu::flatten]] void fill_rects_sse2(uint8_t* bits, ptrdiff_t stride, PlatGdiRects rects, uint32_t value) {
    fill_rects<Sse2Lanes>(bits, stride, rects, value);
}

[[gnu::target("avx2"), gnu::flatten]] void fill_rects_avx2(uint8_t* bits, ptrdiff_t stride, PlatGdiRects rects,
                                                           uint32_t value) {
    fill_rects<Avx2Lanes>(bits, stride, rects, value);
}
#else
// Blends the source pixels from corner on (their alpha made opaque by
// opaque) over the area of the destination with the constant alpha.
void blend_area(const Surface& to, const PlatRect& area, const Surface& from, PlatPoint corner, uint32_t alpha,
                uint32_t opaque) {
    for (int32_t row = 0; row < area.bottom - area.top; ++row) {
        uint32_t* d = to.row(area.top + row) + area.left;
        const uint32_t* s = from.row(corner.y + row) + corner.x;
        for (int32_t x = 0; x < area.right - area.left; ++x) d[x] = blend_pixel(d[x], s[x] | opaque, alpha);
    }
}
#endif

}  // namespace

int32_t plat_alpha_blend(PlatHdc dc, int32_t x, int32_t y, int32_t width, int32_t height, PlatHdc source, int32_t sx,
                         int32_t sy, int32_t source_width, int32_t source_height, PlatBlendFunction blend) {
    if (take_fault(PLAT_GDI_FAIL_ALPHA_BLEND) || !check_dc(dc) || !check_dc(source)) return 0;
    if (blend.BlendOp != PLAT_AC_SRC_OVER || blend.BlendFlags != 0 || (blend.AlphaFormat & ~PLAT_AC_SRC_ALPHA) ||
        width < 0 || height < 0 || source_width < 0 || source_height < 0)
        return plat_gdi_invalid_parameter();
    const Surface& src = surface_of(source);
    PlatPoint sp = to_device(source, sx, sy);
    if (sp.x < 0 || sp.y < 0 || sp.x + source_width > src.width || sp.y + source_height > src.height)
        return plat_gdi_invalid_parameter();
    if (width == 0 || height == 0 || source_width == 0 || source_height == 0) return 1;
    const Surface& dst = surface_of(dc);
    PlatRect dest = device_box(dc, x, y, width, height);
    if (!src.mono && !dst.mono && !same_pixels(src, dst) && source_width == width && source_height == height) {
        const uint32_t opaque = (blend.AlphaFormat & PLAT_AC_SRC_ALPHA) ? 0 : 0xFF000000u;
        for (const PlatRect& c : clip_rects(dc)) {
            const PlatRect part{std::max(c.left, dest.left), std::max(c.top, dest.top), std::min(c.right, dest.right),
                                std::min(c.bottom, dest.bottom)};
            if (part.left < part.right && part.top < part.bottom)
                blend_area(dst, part, src, PlatPoint{sp.x + part.left - dest.left, sp.y + part.top - dest.top},
                           blend.SourceConstantAlpha, opaque);
        }
        return 1;
    }
    // A monochrome source blends as its colours; an overlapping one as a copy.
    std::unique_ptr<Buffer> copy;
    Surface from = src;
    if (src.mono || same_pixels(src, dst)) {
        copy = std::make_unique<Buffer>(source_width, source_height, false);
        Source conv = source_for(dc, source, src);
        if (!src.mono) conv.convert = Source::none;
        for (int32_t row = 0; row < source_height; ++row)
            for (int32_t col = 0; col < source_width; ++col)
                copy->surface.row(row)[col] = conv.at(src.row(sp.y + row), sp.x + col);
        from = copy->surface;
        sp = {0, 0};
    }
    bool per_pixel = blend.AlphaFormat & PLAT_AC_SRC_ALPHA;
    pixman_image_t* s = pixman_image_create_bits(per_pixel ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, from.width,
                                                 from.height, reinterpret_cast<uint32_t*>(from.top), int(from.stride));
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, dst.width, dst.height,
                                                 reinterpret_cast<uint32_t*>(dst.top), int(dst.stride));
    pixman_image_t* m = nullptr;
    if (blend.SourceConstantAlpha != 255) {
        pixman_color_t c{0, 0, 0, uint16_t(blend.SourceConstantAlpha * 257)};
        m = pixman_image_create_solid_fill(&c);
    }
    pixman_region32_t clip;
    pixman_region32_init(&clip);
    std::vector<pixman_box32_t> boxes;
    for (const PlatRect& r : clip_rects(dc)) boxes.push_back({r.left, r.top, r.right, r.bottom});
    if (!boxes.empty()) {
        pixman_region32_fini(&clip);
        pixman_region32_init_rects(&clip, boxes.data(), int(boxes.size()));
    }
    pixman_image_set_clip_region32(d, &clip);
    if (source_width != width || source_height != height) {
        pixman_transform_t t;
        pixman_transform_init_scale(&t, pixman_int_to_fixed(source_width) / width,
                                    pixman_int_to_fixed(source_height) / height);
        pixman_image_set_transform(s, &t);
        pixman_image_set_filter(s, PIXMAN_FILTER_NEAREST, nullptr, 0);
        // The transform maps destination pixels from (0, 0): the source
        // corner is given in destination pixels through its scaled position.
        pixman_transform_t shift;
        pixman_transform_init_translate(&shift, pixman_int_to_fixed(sp.x), pixman_int_to_fixed(sp.y));
        pixman_transform_multiply(&t, &shift, &t);
        pixman_image_set_transform(s, &t);
        pixman_image_composite32(PIXMAN_OP_OVER, s, m, d, 0, 0, 0, 0, dest.left, dest.top, width, height);
    } else {
        pixman_image_composite32(PIXMAN_OP_OVER, s, m, d, sp.x, sp.y, 0, 0, dest.left, dest.top, width, height);
    }
    pixman_region32_fini(&clip);
    pixman_image_unref(s);
    pixman_image_unref(d);
    if (m) pixman_image_unref(m);
    if (dst.mono) {
        for (int32_t row = std::max(dest.top, 0); row < std::min(dest.bottom, dst.height); ++row)
            for (int32_t col = std::max(dest.left, 0); col < std::min(dest.right, dst.width); ++col)
                dst.row(row)[col] = mono_of(dst.row(row)[col]);
    }
    return 1;
}

// ---- Solid fills of raw pixels ----

void plat_gdi_fill_pixels(uint8_t* bits, ptrdiff_t stride, PlatGdiRects rects, uint32_t value) {
#if defined(__SSE2__)
    if (wide_lanes())
        fill_rects_avx2(bits, stride, rects, value);
    else
        fill_rects_sse2(bits, stride, rects, value);
#else
    for (const PlatRect r : rects)
        for (int32_t y = r.top; y < r.bottom; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(bits + stride * y);
            std::fill(row + r.left, row + std::max(r.left, r.right), value);
        }
#endif
}

// ---- Gradients ----

int32_t plat_gradient_fill(PlatHdc dc, const PlatTriVertex* vertices, uint32_t vertex_count, const void* meshes,
                           uint32_t mesh_count, uint32_t mode) {
    if (take_fault(PLAT_GDI_FAIL_GRADIENT_FILL) || !check_dc(dc)) return 0;
    if (!vertices || !meshes || (mode != PLAT_GRADIENT_FILL_RECT_H && mode != PLAT_GRADIENT_FILL_RECT_V))
        return plat_gdi_invalid_parameter();
    const auto* rects = static_cast<const PlatGradientRect*>(meshes);
    for (uint32_t i = 0; i < mesh_count; ++i)
        if (rects[i].UpperLeft >= vertex_count || rects[i].LowerRight >= vertex_count) return plat_gdi_invalid_parameter();
    const Surface& sf = surface_of(dc);
    uint32_t keep = sf.mono ? 0x00FFFFFFu : 0xFFFFFFFFu;
    for (uint32_t i = 0; i < mesh_count; ++i) {
        PlatTriVertex v1 = vertices[rects[i].UpperLeft], v2 = vertices[rects[i].LowerRight];
        PlatPoint a = to_device(dc, v1.x, v1.y), b = to_device(dc, v2.x, v2.y);
        bool horizontal = mode == PLAT_GRADIENT_FILL_RECT_H;
        // The colours run from the first vertex's side to the second's.
        bool flip = horizontal ? a.x > b.x : a.y > b.y;
        if (flip) std::swap(v1, v2);
        PlatRect box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
        int32_t n = horizontal ? box.right - box.left : box.bottom - box.top;
        if (n <= 0 || box.left >= box.right || box.top >= box.bottom) continue;
        // Pixel i of n takes t = i * 65535 / max(n - 1, 1) of the way, each
        // 16-bit channel (c1 (65535 - t) + c2 t) / 65535, its high byte kept.
        auto colour_at = [&](int32_t index) {
            uint64_t t = uint64_t(index) * 65535 / uint64_t(std::max(n - 1, 1));
            auto mix = [t](uint16_t c1, uint16_t c2) {
                return uint32_t((uint64_t(c1) * (65535 - t) + uint64_t(c2) * t) / 65535) >> 8;
            };
            uint32_t pixel = (mix(v1.Alpha, v2.Alpha) << 24) | (mix(v1.Red, v2.Red) << 16) |
                             (mix(v1.Green, v2.Green) << 8) | mix(v1.Blue, v2.Blue);
            return sf.mono ? mono_of(pixel) : pixel & keep;
        };
        std::vector<uint32_t> ramp(static_cast<size_t>(n));
        for (int32_t k = 0; k < n; ++k) ramp[size_t(k)] = colour_at(k);
        for (const PlatRect& c : clip_rects(dc)) {
            int32_t top = std::max(box.top, c.top), bottom = std::min(box.bottom, c.bottom);
            int32_t left = std::max(box.left, c.left), right = std::min(box.right, c.right);
            for (int32_t y = top; y < bottom && left < right; ++y) {
                uint32_t* row = sf.row(y);
                if (horizontal) std::memcpy(row + left, ramp.data() + (left - box.left), size_t(right - left) * 4);
                else std::fill(row + left, row + right, ramp[size_t(y - box.top)]);
            }
        }
    }
    return 1;
}

void plat_gdi_fail_next(uint32_t calls) { s_armed_faults.fetch_or(calls); }

void plat_gdi_allow_wide_lanes(bool allow) {
#if defined(__SSE2__)
    s_wide_lanes.store(allow, std::memory_order_relaxed);
#else
    (void)allow;
#endif
}

uint32_t plat_gdi_armed_faults() { return s_armed_faults.load(); }
