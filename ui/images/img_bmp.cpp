// BMP files and the bitmap rows they share with icons and cursors: the
// reader of uncompressed bitmaps and the writer of 1, 24 and 32 bits.
#include "ui/images/internal/img_dib.h"

#include <cstring>

#include "ui/images/img_codec.h"
#include "ui/images/internal/img_bytes.h"
#include "ui/images/internal/img_color.h"
#include "ui/images/internal/img_exact.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Translates between bitmap bytes and top-down pixel buffers. The reader checks the file header
// and hands the palette position to the row decoder, which validates sizes, allocates the pixels
// and expands them to four bytes each. The writer chooses a bit depth, emits the headers and the
// palette if there is one, then converts and pads the rows from the bottom up. The row size
// calculation is shared by both directions, so padding agrees between them.
constexpr size_t FILE_HEADER_SIZE = 14;
constexpr size_t HEADER_FIELDS = FILE_HEADER_SIZE + DIB_HEADER_SIZE;
constexpr int BMP_TABLE_SIZE = 256;

} // namespace

// Rows are padded to a multiple of four bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) /
// 32 * 4 gives 16. The 64-bit arithmetic cannot overflow for an accepted width and the bit depths
// used here; a width out of range gives -1.
int64_t img_dib_row_size(int64_t width, int32_t bits)
{
    if (width < 0 || width > 0x7FFFFFFF)
        return -1;
    return (width * bits + 31) / 32 * 4;
}

// On entry *palette is the start of the colour table, and row_offset counts from there; zero or
// less means the rows follow the table directly. On success *palette is moved past the last row,
// info->height is positive and info->pixels is a new buffer the caller has to release. On failure
// neither *palette nor info has been changed.
int _ui_image_decode_dib(const uint8_t** palette, const uint8_t* end, int32_t planes, int32_t bits, int force_opaque,
                         uint32_t colors_used, int64_t row_offset, ui_image_info* info)
{
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return -1;
    const uint8_t* table = *palette;
    const auto available = static_cast<uint64_t>(end - table);
    uint64_t entries = 0;
    // Only depths below 24 have a table. One plane of 4 bits gives 1 << 4 = 16 entries, and a
    // colors_used of 10 lowers that to 10, while 0 keeps the full table.
    if (static_cast<int64_t>(planes) * bits < 24) {
        entries = static_cast<uint64_t>(planes) << bits;
        if (colors_used != 0 && colors_used < entries)
            entries = colors_used;
    }
    if (entries * 4 > available)
        return -1;
    uint32_t colors[BMP_TABLE_SIZE];
    // Entries are stored blue, green, red, unused. Indexes beyond the table get IMG_DIRECT, so a
    // pixel naming one still reads an initialised value.
    for (uint32_t i = 0; i < BMP_TABLE_SIZE; ++i)
        colors[i] = i < entries ? img_rgb_value(table[i * 4 + 2], table[i * 4 + 1], table[i * 4]) : IMG_DIRECT;
    const uint64_t rows_start = row_offset > 0 ? static_cast<uint64_t>(row_offset) : entries * 4;
    const bool top_down = info->height < 0;
    // Negated in 64 bits, because the lowest 32-bit height has no positive counterpart in 32 bits.
    const int64_t height = top_down ? -static_cast<int64_t>(info->height) : info->height;
    const int64_t row_size = img_dib_row_size(info->width, bits);
    const int32_t bytes = img_buffer_size(info->width, height, 4);
    // The order matters: rows_start must be known to fit before it is subtracted, or the unsigned
    // difference would wrap to a huge number.
    if (bytes < 0 || row_size < 0 || rows_start > available ||
        static_cast<uint64_t>(row_size) * static_cast<uint64_t>(height) > available - rows_start)
        return -1;
    auto* pixels = static_cast<uint8_t*>(getmem_null(static_cast<size_t>(bytes)));
    if (pixels == nullptr)
        return -1;
    const uint8_t* row = table + rows_start;
    for (int64_t r = 0; r < height; ++r, row += row_size) {
        // Bottom-up files start with the lowest row, which goes to the end of the buffer.
        uint8_t* out = pixels + (top_down ? r : height - 1 - r) * info->width * 4;
        for (int32_t x = 0; x < info->width; ++x, out += 4) {
            switch (bits) {
            case 1:
                // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
                img_put_color(out, colors[(row[x / 8] >> (7 - x % 8)) & 1]);
                break;
            case 4:
                img_put_color(out, colors[(row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF]);
                break;
            case 8:
                img_put_color(out, colors[row[x]]);
                break;
            case 24:
                img_put_color(out, img_rgb_value(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]));
                break;
            default:
                out[0] = row[x * 4 + 2];
                out[1] = row[x * 4 + 1];
                out[2] = row[x * 4];
                out[3] = force_opaque ? 255 : row[x * 4 + 3];
                break;
            }
        }
    }
    info->height = static_cast<int32_t>(height);
    // Describes the colour depth, not the storage; a 24-bit result still takes four bytes a pixel.
    info->depth = bits == 32 ? 32 : 24;
    info->pixels = pixels;
    *palette = row;
    return 0;
}

// A positive height marks the rows as bottom-up, which is the order the writer below produces them
// in.
void img_dib_write_header(img_out& out, int32_t width, int32_t height, int32_t bits, uint32_t image_size)
{
    out.le32(DIB_HEADER_SIZE);
    out.le32(static_cast<uint32_t>(width));
    out.le32(static_cast<uint32_t>(height));
    out.le16(1);
    out.le16(static_cast<uint32_t>(bits));
    out.le32(0);
    out.le32(image_size);
    for (int i = 0; i < 4; ++i)
        out.le32(0);
}

// The file order is blue, green, red, zero, so bits 16 to 23 of the value go out first.
void img_dib_write_entry(img_out& out, uint32_t value)
{
    const uint8_t entry[4] = {static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value), 0};
    out.append(entry, sizeof entry);
}

// UI_IMAGE_NOT_FORMAT covers a missing signature and compressed data, UI_IMAGE_FAILED a bitmap
// that is cut short or malformed. *info is written on success only.
int _ui_image_read_bmp(const uint8_t** data, size_t* size, ui_image_info* info)
{
    const uint8_t* bytes = *data;
    if (*size < FILE_HEADER_SIZE || bytes[0] != 'B' || bytes[1] != 'M')
        return UI_IMAGE_NOT_FORMAT;
    if (*size < HEADER_FIELDS)
        return UI_IMAGE_FAILED;
    if (img_le32(bytes + 30) != 0)
        return UI_IMAGE_NOT_FORMAT;
    const uint32_t header_size = img_le32(bytes + 14);
    const uint32_t data_offset = img_le32(bytes + 10);
    // The upper bound keeps the palette pointer within the data.
    if (header_size < DIB_HEADER_SIZE || header_size > *size - FILE_HEADER_SIZE)
        return UI_IMAGE_FAILED;
    ui_image_info decoded{UI_IMGINFO_DECODED, static_cast<int32_t>(img_le32(bytes + 18)),
                          static_cast<int32_t>(img_le32(bytes + 22)), 0, -1, -1, nullptr};
    const uint8_t* palette = bytes + FILE_HEADER_SIZE + header_size;
    // Rebases the offset from the file start to the palette. With a 40-byte header the palette is
    // at 54, so a data offset of 62 becomes 8, room for two entries.
    const int64_t row_offset = static_cast<int64_t>(data_offset) - static_cast<int64_t>(FILE_HEADER_SIZE + header_size);
    if (_ui_image_decode_dib(&palette, bytes + *size, static_cast<int32_t>(img_le16(bytes + 26)),
                             static_cast<int32_t>(img_le16(bytes + 28)), 1, img_le32(bytes + 46), row_offset,
                             &decoded) != 0)
        return UI_IMAGE_FAILED;
    *info = decoded;
    return UI_IMAGE_DECODED;
}

int _ui_image_write_bmp(const char*, const ui_image_info* info, uint8_t** data, size_t* size)
{
    if (info == nullptr || data == nullptr || size == nullptr || info->pixels == nullptr ||
        img_buffer_size(info->width, info->height, 4) < 0 || img_exact_refuses(info, img_exact_rule::png_bmp))
        return -1;
    // Alpha needs 32 bits, so 24 is kept for opaque images of at most that depth.
    const int32_t bits = info->depth == 1 ? 1 : (img_is_opaque(info) && info->depth <= 24 ? 24 : 32);
    const int64_t row_size = img_dib_row_size(info->width, bits);
    // The extra 8 bytes are the two palette entries of a 1-bit file.
    const uint32_t offset = bits == 1 ? FILE_HEADER_SIZE + DIB_HEADER_SIZE + 8 : FILE_HEADER_SIZE + DIB_HEADER_SIZE;
    const auto image_size = static_cast<uint32_t>(row_size * info->height);
    img_out out(offset + image_size);
    out.append("BM", 2);
    out.le32(offset + image_size);
    out.le32(0);
    out.le32(offset);
    img_dib_write_header(out, info->width, info->height, bits, image_size);
    const size_t each = info->depth >= 24 ? 4 : 1;
    uint8_t* converted = static_cast<uint8_t*>(getmem_null(static_cast<size_t>(info->width) * 4));
    uint8_t* row = static_cast<uint8_t*>(getmem_null(static_cast<size_t>(row_size)));
    if (converted == nullptr || row == nullptr) {
        freemem(converted);
        freemem(row);
        return -1;
    }
    if (bits == 1) {
        const uint8_t* palette = _ui_image_std_palette(1);
        img_dib_write_entry(out, img_color_value(palette[0]));
        img_dib_write_entry(out, img_color_value(palette[1]));
    }
    for (int32_t r = info->height - 1; r >= 0; --r) {
        const uint8_t* source = info->pixels + static_cast<size_t>(r) * static_cast<size_t>(info->width) * each;
        // Clears the padding, and also the bits of the previous row, since the 1-bit branch only
        // sets bits.
        std::memset(row, 0, static_cast<size_t>(row_size));
        if (bits == 1) {
            for (int32_t x = 0; x < info->width; ++x)
                if (source[x] & 1)
                    row[x / 8] = static_cast<uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
        } else {
            const int width = bits / 8;
            _ui_image_convert_row(converted, bits, &source, info->depth, info->width);
            for (int32_t x = 0; x < info->width; ++x) {
                const uint8_t* pixel = converted + x * width;
                uint8_t* to = row + x * width;
                to[0] = pixel[2];
                to[1] = pixel[1];
                to[2] = pixel[0];
                if (width == 4)
                    to[3] = pixel[3];
            }
        }
        out.append(row, static_cast<size_t>(row_size));
    }
    freemem(converted);
    freemem(row);
    return out.take(data, size);
}
