// Bitmaps and device-independent bitmaps. Every bitmap is a surface of
// 32-bit pixels; a one-bit bitmap keeps only black and white and is
// converted to and from rows of bits at the interface. DIB sections expose
// their pixel memory in the row order their header asked for.
#include "platform/display/internal/gdi_internal.h"

#include "platform/plat_lasterror.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace plat_gdi {

namespace {

// Keeps one allocation under 1 GiB, far above any screen-sized bitmap.
constexpr uint64_t s_max_pixels = (uint64_t(1) << 28);

}  // namespace

// Returns a registered bitmap with its pixels zeroed, or null with the last error set. Both sizes
// must be positive, and their product is taken in 64 bits so that large values cannot wrap below
// the limit: 16384 x 16384 is exactly 2^28 and still passes.
Bitmap* new_bitmap(int32_t width, int32_t height, bool mono, bool bottom_up) {
    if (width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) > s_max_pixels) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    stock_bitmap();
    auto* bitmap = new Bitmap();
    bitmap->type = PLAT_OBJ_BITMAP;
    size_t count = size_t(width) * size_t(height);
    // The trailing parentheses zero the array, so a bitmap made without initial bits starts out
    // black. The nothrow form reports failure as null, which the next check turns into an error
    // code.
    bitmap->memory.reset(new (std::nothrow) uint32_t[count]());
    if (!bitmap->memory) {
        delete bitmap;
        plat_set_last_error(PLAT_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* base = reinterpret_cast<uint8_t*>(bitmap->memory.get());
    ptrdiff_t stride = ptrdiff_t(width) * 4;
    bitmap->bottom_up = bottom_up;
    // For a bottom-up bitmap the surface starts at the last row in memory and steps backwards, so
    // drawing code can still treat row 0 as the top. A 10 x 4 bitmap has a stride of 40: row 0
    // begins at byte 120 and row 3 at byte 0.
    bitmap->surface = {bottom_up ? base + stride * (height - 1) : base, bottom_up ? -stride : stride, width, height,
                       mono};
    register_object(bitmap);
    return bitmap;
}

namespace {

// Counts the zero bits below the lowest set bit; 0x7C00 gives 10. The test on the mask itself ends
// the loop for a zero mask, which would otherwise never finish.
uint32_t mask_shift(uint32_t mask) {
    uint32_t shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// A channel of a bit-field pixel scaled to 8 bits.
uint32_t channel(uint32_t value, uint32_t mask) {
    // A channel the format lacks has a zero mask and reads as 0, for example the alpha of 24-bit
    // pixels.
    if (!mask) return 0;
    uint32_t shift = mask_shift(mask), top = mask >> shift;
    uint32_t v = (value & mask) >> shift;
    if (top == 0xFF) return v;
    // Scales by the channel's largest value, and adding half of it first rounds to nearest. A
    // 5-bit value of 16 gives (16 * 255 + 15) / 31 = 132, and 31 gives 255.
    return top ? (v * 255 + top / 2) / top : 0;
}

}  // namespace

// Checks the header and gathers what the row loops need: positive sizes, row order, stride, masks
// and colour table. It writes the result only on success and sets no error of its own on a bad
// header, so callers report the failure.
bool read_dib_format(PlatHdc dc, const PlatBitmapInfo* info, uint32_t usage, DibFormat* out) {
    if (!info || info->bmiHeader.biSize < sizeof(PlatBitmapInfoHeader)) return false;
    const PlatBitmapInfoHeader& h = info->bmiHeader;
    DibFormat f;
    f.width = h.biWidth;
    f.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    f.top_down = h.biHeight < 0;
    f.bits = h.biBitCount;
    if (f.width <= 0 || f.height <= 0 || uint64_t(f.width) * uint64_t(f.height) > s_max_pixels) return false;
    if (f.bits != 1 && f.bits != 4 && f.bits != 8 && f.bits != 16 && f.bits != 24 && f.bits != 32) return false;
    // DIB rows are padded to 4 bytes. Ten 24-bit pixels take 240 bits, and (240 + 31) / 32 * 4
    // gives 32 bytes.
    f.stride = ((size_t(f.width) * f.bits + 31) / 32) * 4;
    // The step is the size the header declares, not the size of the basic structure, so longer
    // header versions are skipped whole.
    const auto* after = reinterpret_cast<const uint8_t*>(info) + h.biSize;
    if (h.biCompression == PLAT_BI_BITFIELDS) {
        if (f.bits != 16 && f.bits != 32) return false;
        uint32_t masks[4] = {0, 0, 0, 0};
        // Headers of this size hold four masks inside themselves, right after the basic fields.
        // Shorter ones are followed by three masks, which leaves alpha at zero.
        if (h.biSize >= PLAT_BITMAPV4HEADER_SIZE) {
            std::memcpy(masks, reinterpret_cast<const uint8_t*>(info) + sizeof(PlatBitmapInfoHeader), 16);
        } else {
            std::memcpy(masks, after, 12);
        }
        f.red = masks[0];
        f.green = masks[1];
        f.blue = masks[2];
        f.alpha = masks[3];
        if (h.biSize < PLAT_BITMAPV4HEADER_SIZE) after += 12;
    } else if (h.biCompression == PLAT_BI_RGB) {
        if (f.bits == 16) {
            f.red = 0x7C00;
            f.green = 0x03E0;
            f.blue = 0x001F;
        } else if (f.bits >= 24) {
            f.red = 0x00FF0000;
            f.green = 0x0000FF00;
            f.blue = 0x000000FF;
            // The fourth byte of a plain 32-bit pixel is carried as it is.
            f.alpha = f.bits == 32 ? 0xFF000000 : 0;
        }
    } else {
        return false;
    }
    if (f.bits <= 8) {
        // A count of zero means a full table, and a larger one is cut to what the depth can index.
        // A 4-bit DIB that declares 3 colours has only 3 entries read.
        uint32_t count = h.biClrUsed ? std::min<uint32_t>(h.biClrUsed, 1u << f.bits) : (1u << f.bits);
        for (uint32_t i = 0; i < count; ++i) {
            // In this mode the table holds 16-bit palette indices instead of colour quads, so
            // entries are 2 bytes apart and need a device context to resolve. Without one they
            // become black, which still keeps the entry count right.
            if (usage == PLAT_DIB_PAL_COLORS) {
                uint16_t index;
                std::memcpy(&index, after + i * 2, 2);
                f.colors.push_back(dc ? resolve_color(dc, plat_palette_index(index)) & 0x00FFFFFF : 0);
            } else {
                PlatRgbQuad q;
                std::memcpy(&q, after + i * 4, 4);
                f.colors.push_back((uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue);
            }
        }
        // Pads a short table with black so that it has an entry for each index a pixel can hold.
        // The row decoder relies on this, because it looks colours up without a range check.
        f.colors.resize(size_t(1) << f.bits, 0);
    }
    *out = std::move(f);
    return true;
}

// One DIB row as 32-bit pixels.
void decode_dib_row(const DibFormat& f, const uint8_t* row, uint32_t* out) {
    // The caller provides room for a full row of the DIB's width. Indexed depths take their colour
    // straight from the table and skip the mask step at the end; the deeper ones first assemble a
    // raw value from little-endian bytes.
    for (int32_t x = 0; x < f.width; ++x) {
        uint32_t v = 0;
        switch (f.bits) {
        // The leftmost pixel is the highest bit: pixel 10 is in byte 1, shifted down by 5.
        case 1: out[x] = f.colors[(row[x / 8] >> (7 - x % 8)) & 1]; continue;
        // Even pixels use the high half of the byte, odd ones the low half.
        case 4: out[x] = f.colors[(row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF]; continue;
        case 8: out[x] = f.colors[row[x]]; continue;
        case 16: v = uint32_t(row[x * 2]) | (uint32_t(row[x * 2 + 1]) << 8); break;
        case 24: v = uint32_t(row[x * 3]) | (uint32_t(row[x * 3 + 1]) << 8) | (uint32_t(row[x * 3 + 2]) << 16); break;
        default: std::memcpy(&v, row + x * 4, 4); break;
        }
        out[x] = (channel(v, f.alpha) << 24) | (channel(v, f.red) << 16) | (channel(v, f.green) << 8) |
                 channel(v, f.blue);
    }
}

}  // namespace plat_gdi

using namespace plat_gdi;

namespace {

// One-bit rows round up to whole 16-bit words, so 17 pixels take 4 bytes. This differs from the
// 4-byte padding of DIB rows, and the two strides must not be mixed.
size_t device_row_bytes(const Surface& sf) {
    return sf.mono ? size_t((sf.width + 15) / 16) * 2 : size_t(sf.width) * 4;
}

// Device-dependent rows (one-bit rows padded to 16 bits, set bits white;
// 32-bit pixels as they are) into the surface.
void write_device_rows(const Surface& sf, const uint8_t* bits, size_t size) {
    size_t row_bytes = device_row_bytes(sf);
    // Only rows that fit completely in the given size are written. With 40-byte rows and 100
    // bytes, rows 0 and 1 change and the rest keep their pixels.
    for (int32_t y = 0; y < sf.height && size_t(y + 1) * row_bytes <= size; ++y) {
        const uint8_t* src = bits + size_t(y) * row_bytes;
        uint32_t* row = sf.row(y);
        if (sf.mono) {
            for (int32_t x = 0; x < sf.width; ++x) row[x] = (src[x / 8] >> (7 - x % 8)) & 1 ? 0x00FFFFFFu : 0u;
        } else {
            std::memcpy(row, src, row_bytes);
        }
    }
}

}  // namespace

PlatHbitmap plat_create_bitmap(int32_t width, int32_t height, uint32_t planes, uint32_t bits_per_pixel,
                               const void* bits) {
    if (planes != 1 || (bits_per_pixel != 1 && bits_per_pixel != 16 && bits_per_pixel != 24 && bits_per_pixel != 32)) {
        plat_gdi_invalid_parameter();
        return nullptr;
    }
    // An empty size yields the stock bitmap, not an error. Negative sizes go on to new_bitmap,
    // which rejects them.
    if (width == 0 || height == 0) return stock_bitmap();
    Bitmap* bitmap = new_bitmap(width, height, bits_per_pixel == 1, false);
    if (!bitmap || !bits) return bitmap;
    const Surface& sf = bitmap->surface;
    // These two depths already match the layout write_device_rows expects; the others are
    // converted pixel by pixel below.
    if (bits_per_pixel == 1 || bits_per_pixel == 32) {
        write_device_rows(sf, static_cast<const uint8_t*>(bits), device_row_bytes(sf) * size_t(height));
        return bitmap;
    }
    // 16 (5-6-5) and 24-bit device rows, padded to 16 bits.
    size_t row_bytes = ((size_t(width) * bits_per_pixel + 15) / 16) * 2;
    const auto* src = static_cast<const uint8_t*>(bits);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* r = src + size_t(y) * row_bytes;
        for (int32_t x = 0; x < width; ++x) {
            uint32_t v;
            if (bits_per_pixel == 24) {
                v = uint32_t(r[x * 3]) | (uint32_t(r[x * 3 + 1]) << 8) | (uint32_t(r[x * 3 + 2]) << 16);
            } else {
                uint32_t p = uint32_t(r[x * 2]) | (uint32_t(r[x * 2 + 1]) << 8);
                // Each channel is widened to 8 bits, so 0xFFFF becomes 0x00FFFFFF.
                v = (channel(p, 0xF800) << 16) | (channel(p, 0x07E0) << 8) | channel(p, 0x001F);
            }
            sf.row(y)[x] = v;
        }
    }
    return bitmap;
}

PlatHbitmap plat_create_compatible_bitmap(PlatHdc dc, int32_t width, int32_t height) {
    if (!check_dc(dc)) return nullptr;
    if (width < 0 || height < 0) {
        plat_gdi_invalid_parameter();
        return nullptr;
    }
    if (width == 0 || height == 0) return stock_bitmap();
    // The depth follows the surface selected by the context: a monochrome one gives a one-bit
    // bitmap, any other gives 32-bit colour.
    return new_bitmap(width, height, surface_of(dc).mono, false);
}

PlatHbitmap plat_create_dib_section(PlatHdc dc, const PlatBitmapInfo* info, uint32_t usage, void** bits,
                                    void* section, uint32_t offset) {
    (void)offset;
    // A null context is accepted, but one that is given must be valid.
    if (dc && !check_dc(dc)) return nullptr;
    DibFormat f;
    // Sections are 32-bit: their memory is the surface the layer draws on.
    if (section || !read_dib_format(dc, info, usage, &f) || f.bits != 32 || f.red != 0x00FF0000 ||
        f.green != 0x0000FF00 || f.blue != 0x000000FF) {
        plat_gdi_invalid_parameter();
        return nullptr;
    }
    // A positive header height means bottom-up, so the first bytes of the memory are the lowest
    // row of the picture.
    Bitmap* bitmap = new_bitmap(f.width, f.height, false, !f.top_down);
    if (!bitmap) return nullptr;
    bitmap->dib = true;
    bitmap->header = info->bmiHeader;
    // Only the basic header is kept, so its size field is reset to match even if the caller passed
    // a longer version.
    bitmap->header.biSize = sizeof(PlatBitmapInfoHeader);
    bitmap->header.biSizeImage = uint32_t(f.stride * size_t(f.height));
    // This is the start of the memory, not of surface row 0; for a bottom-up section those are
    // different addresses. The bitmap owns the memory, so the caller must not free it.
    if (bits) *bits = bitmap->memory.get();
    return bitmap;
}

int32_t plat_get_bitmap_bits(PlatHbitmap handle, int32_t size, void* out) {
    auto* bitmap = check<Bitmap>(handle, PLAT_OBJ_BITMAP);
    if (!bitmap) return 0;
    const Surface& sf = bitmap->surface;
    size_t row_bytes = device_row_bytes(sf);
    size_t total = row_bytes * size_t(sf.height);
    // A null buffer asks for the size needed, and the size argument is then ignored.
    if (!out) return int32_t(total);
    if (size < 0) return plat_gdi_invalid_parameter();
    auto* dst = static_cast<uint8_t*>(out);
    size_t limit = std::min(total, size_t(size));
    size_t done = 0;
    std::vector<uint8_t> row(row_bytes);
    for (int32_t y = 0; y < sf.height && done < limit; ++y) {
        // The scratch row is reused and one-bit pixels are only ever OR-ed in, so bits left from
        // the row before must be cleared.
        std::fill(row.begin(), row.end(), 0);
        const uint32_t* src = sf.row(y);
        if (sf.mono) {
            // Any colour other than black sets the bit; the top byte is ignored.
            for (int32_t x = 0; x < sf.width; ++x)
                if (src[x] & 0x00FFFFFF) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        } else {
            std::memcpy(row.data(), src, row_bytes);
        }
        // The last row may be cut short. With 40-byte rows and a limit of 100, the copies are 40,
        // 40 and 20 bytes.
        size_t n = std::min(row_bytes, limit - done);
        std::memcpy(dst + done, row.data(), n);
        done += n;
    }
    return int32_t(done);
}

int32_t plat_set_bitmap_bits(PlatHbitmap handle, uint32_t size, const void* bits) {
    auto* bitmap = check<Bitmap>(handle, PLAT_OBJ_BITMAP);
    if (!bitmap) return 0;
    // The stock bitmap is refused, so its pixels cannot be changed through this call.
    if (!bits || bitmap->stock) return plat_gdi_invalid_parameter();
    size_t total = device_row_bytes(bitmap->surface) * size_t(bitmap->surface.height);
    write_device_rows(bitmap->surface, static_cast<const uint8_t*>(bits), std::min<size_t>(size, total));
    return int32_t(std::min<size_t>(size, total));
}

namespace {

// The bitmap row a DIB scan line lands on: bottom-up DIBs count from the
// bottom row.
int32_t row_of_line(const DibFormat& f, int32_t bitmap_height, uint32_t line) {
    return f.top_down ? int32_t(line) : bitmap_height - 1 - int32_t(line);
}

}  // namespace

int32_t plat_set_di_bits(PlatHdc dc, PlatHbitmap handle, uint32_t start, uint32_t lines, const void* bits,
                         const PlatBitmapInfo* info, uint32_t usage) {
    auto* bitmap = check<Bitmap>(handle, PLAT_OBJ_BITMAP);
    if (!bitmap) return 0;
    DibFormat f;
    // An invalid context does not fail the call; it is treated as none, which matters only for
    // palette-index tables.
    if (!bits || !read_dib_format(dc && check_dc(dc) ? dc : nullptr, info, usage, &f) || bitmap->stock)
        return plat_gdi_invalid_parameter();
    const Surface& sf = bitmap->surface;
    std::vector<uint32_t> row(size_t(f.width));
    int32_t done = 0;
    for (uint32_t i = 0; i < lines; ++i) {
        // Lines are counted against the bitmap's height, not the DIB's. A bottom-up DIB of 4 lines
        // set into a bitmap of 10 rows fills rows 9 to 6.
        int32_t y = row_of_line(f, sf.height, start + i);
        if (y < 0 || y >= sf.height) continue;
        // The buffer begins with line "start", so the source offset uses i alone while the target
        // row uses start + i.
        decode_dib_row(f, static_cast<const uint8_t*>(bits) + size_t(i) * f.stride, row.data());
        // Copies the narrower of the two widths; bitmap pixels to the right of a narrow DIB stay
        // as they were.
        int32_t n = std::min(f.width, sf.width);
        for (int32_t x = 0; x < n; ++x) sf.row(y)[x] = sf.mono ? mono_of(row[size_t(x)]) : row[size_t(x)];
        ++done;
    }
    return done;
}

int32_t plat_get_di_bits(PlatHdc dc, PlatHbitmap handle, uint32_t start, uint32_t lines, void* bits,
                         PlatBitmapInfo* info, uint32_t usage) {
    (void)usage;
    if (!check_dc(dc)) return 0;
    auto* bitmap = check<Bitmap>(handle, PLAT_OBJ_BITMAP);
    if (!bitmap) return 0;
    if (!info || info->bmiHeader.biSize < sizeof(PlatBitmapInfoHeader)) return plat_gdi_invalid_parameter();
    const Surface& sf = bitmap->surface;
    PlatBitmapInfoHeader& h = info->bmiHeader;
    // No buffer and a zero depth is a query: the header is filled in and no table is written, so
    // the caller needs room for the header only.
    if (!bits && h.biBitCount == 0) {
        // Describe the bitmap only.
        h.biWidth = sf.width;
        h.biHeight = sf.height;
        h.biPlanes = 1;
        h.biBitCount = sf.mono ? 1 : 32;
        h.biCompression = PLAT_BI_RGB;
        h.biSizeImage = uint32_t(((size_t(sf.width) * h.biBitCount + 31) / 32) * 4 * size_t(sf.height));
        h.biClrUsed = 0;
        h.biClrImportant = 0;
        return 1;
    }
    uint16_t out_bits = h.biBitCount;
    if (out_bits != 1 && out_bits != 24 && out_bits != 32) return plat_gdi_invalid_parameter();
    if (h.biCompression != PLAT_BI_RGB && !(h.biCompression == PLAT_BI_BITFIELDS && out_bits == 32))
        return plat_gdi_invalid_parameter();
    // The sign of the caller's height picks the row order of the output. The height field itself
    // is left as passed, while the width is replaced by the bitmap's.
    bool top_down = h.biHeight < 0;
    // Rows are laid out by the bitmap's width, so the buffer must be sized from that and not from
    // the width the caller put in the header.
    size_t stride = ((size_t(sf.width) * out_bits + 31) / 32) * 4;
    h.biWidth = sf.width;
    h.biSizeImage = uint32_t(stride * size_t(sf.height));
    auto* table = reinterpret_cast<uint8_t*>(info) + h.biSize;
    if (out_bits == 1) {
        // Entry 0 is black and entry 1 white, matching the loop below, which sets a bit for white
        // pixels. The caller must leave room for both entries after the header.
        const PlatRgbQuad colours[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
        std::memcpy(table, colours, sizeof colours);
    } else if (h.biCompression == PLAT_BI_BITFIELDS) {
        const uint32_t masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
        if (h.biSize >= PLAT_BITMAPV4HEADER_SIZE) {
            auto* v5 = reinterpret_cast<PlatBitmapV5Header*>(info);
            v5->bV5RedMask = masks[0];
            v5->bV5GreenMask = masks[1];
            v5->bV5BlueMask = masks[2];
            v5->bV5AlphaMask = 0xFF000000;
        } else {
            std::memcpy(table, masks, sizeof masks);
        }
    }
    // With a depth given but no buffer, the header and tables are filled in and the row count is
    // returned.
    if (!bits) return int32_t(sf.height);
    // Only the row order is set, because that is all row_of_line reads from the format.
    DibFormat f;
    f.top_down = top_down;
    int32_t done = 0;
    for (uint32_t i = 0; i < lines; ++i) {
        int32_t y = row_of_line(f, sf.height, start + i);
        if (y < 0 || y >= sf.height) continue;
        uint8_t* dst = static_cast<uint8_t*>(bits) + size_t(i) * stride;
        const uint32_t* src = sf.row(y);
        // Zeroes the padding bytes too, and gives the one-bit case a clear row to OR into.
        std::memset(dst, 0, stride);
        for (int32_t x = 0; x < sf.width; ++x) {
            uint32_t v = src[x];
            if (out_bits == 32) {
                std::memcpy(dst + x * 4, &v, 4);
            } else if (out_bits == 24) {
                // Bytes go out as blue, green, red, the order decode_dib_row reads back.
                dst[x * 3] = uint8_t(v);
                dst[x * 3 + 1] = uint8_t(v >> 8);
                dst[x * 3 + 2] = uint8_t(v >> 16);
            } else if (mono_of(v & 0x00FFFFFF)) {
                dst[x / 8] |= uint8_t(0x80 >> (x % 8));
            }
        }
        ++done;
    }
    return done;
}

PlatHbitmap plat_create_di_bitmap(PlatHdc dc, const PlatBitmapInfoHeader* header, uint32_t init, const void* bits,
                                  const PlatBitmapInfo* info, uint32_t usage) {
    if (!check_dc(dc)) return nullptr;
    if (!header) {
        plat_gdi_invalid_parameter();
        return nullptr;
    }
    // The sign matters only for row order, which is taken from info when the pixels are set; the
    // bitmap needs just the size.
    int32_t height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    // A device-compatible bitmap: colour unless the context is monochrome.
    PlatHbitmap bitmap = plat_create_compatible_bitmap(dc, header->biWidth, height);
    if (!bitmap || !(init & PLAT_CBM_INIT)) return bitmap;
    DibFormat f;
    // The format is read here for its line count, and plat_set_di_bits reads it again for the
    // pixels. If it is bad or no line lands on the bitmap, the new bitmap is deleted so that a
    // failed call leaves no object behind.
    if (!read_dib_format(dc, info, usage, &f) ||
        plat_set_di_bits(dc, bitmap, 0, uint32_t(f.height), bits, info, usage) == 0) {
        plat_delete_object(bitmap);
        plat_gdi_invalid_parameter();
        return nullptr;
    }
    return bitmap;
}
