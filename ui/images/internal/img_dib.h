// Device-independent bitmap rows, shared by the BMP reader and writer and
// the bitmaps inside icon and cursor files: bottom-up rows padded to four
// bytes, a colour table of blue, green, red, 0 entries.
#pragma once

#include <cstdint>

#include "ui/images/img_record.h"
#include "ui/images/internal/img_out.h"

inline constexpr int32_t DIB_HEADER_SIZE = 40;

// Bytes of one row of width pixels of bits each, padded to 4 (-1 when too
// large).
[[nodiscard]] int64_t img_dib_row_size(int64_t width, int32_t bits);

// Decodes bitmap rows into info, whose width and height the caller set (a
// negative height: rows from the top). The colour table starts at *palette;
// the rows row_offset bytes after it when positive, else right after the
// table. Nothing before end is read past. 0 with the pixels (depth 24, or
// 32 for 32 bits per pixel) and *palette after the rows; -1 when the bit
// count is not 1, 4, 8, 24 or 32 or the data is short.
[[nodiscard]] int _ui_image_decode_dib(const uint8_t** palette, const uint8_t* end, int32_t planes, int32_t bits,
                                       int force_opaque, uint32_t colors_used, int64_t row_offset,
                                       ui_image_info* info);

// The 40-byte information header: width, height, 1 plane, bits, no
// compression, the image size and 16 zero bytes.
void img_dib_write_header(img_out& out, int32_t width, int32_t height, int32_t bits, uint32_t image_size);
// A colour-table entry of the value 0x01BBGGRR as blue, green, red, 0.
void img_dib_write_entry(img_out& out, uint32_t value);
