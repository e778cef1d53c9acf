// PCX files: the reader of planar images with run-length lines, which maps
// a palette of the 16 basic colours back to depth 4 and two colours to black
// and transparent; the writer of planar 1-bit planes for the small depths
// and three 8-bit planes for the others. Compression can be switched off
// by an option switch.
#include <cstring>

#include "ui/database/ui_getenv.h"
#include "ui/images/img_codec.h"
#include "ui/images/internal/img_bytes.h"
#include "ui/images/internal/img_color.h"
#include "ui/images/internal/img_exact.h"
#include "ui/images/internal/img_out.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Turns PCX data into ui_image_info pictures and back. Reading checks the first bytes, validates
// the header, settles palette and depth, then decodes the plane lines of one row at a time and
// joins their samples into pixels. Writing goes the other way: each row is split into planes, and
// each plane line is encoded on its own into an img_out, whose block the caller receives. Runs
// therefore never cross a plane line in written files, and the reader cuts them at the line's end.
constexpr size_t HEADER_SIZE = 128;
constexpr uint8_t MANUFACTURER = 10;
constexpr uint8_t MAX_VERSION = 5;
constexpr size_t END_PALETTE_SIZE = 768;
// A byte with both top bits set carries a count in its low six bits, which is why a run ends at
// 63: 0xC0 | 63 is 0xFF.
constexpr uint8_t RUN_MARK = 0xC0;
constexpr int MAX_RUN = 63;
constexpr int BASIC_COLORS = 16;
constexpr ui_hidden_name COMPRESSION_SWITCH = ui_hide_name("UI_PCX_COMPRESS");

// The header fields the reader uses.
struct pcx_header {
    uint8_t version;
    uint8_t encoding;
    uint8_t bits;
    int32_t width;
    int32_t height;
    uint8_t planes;
    uint32_t line_bytes;
};

// Decodes one plane line of line_bytes from *at; runs stay inside the line
// and the data. Returns false when the data ends first.
bool decode_line(const uint8_t** at, const uint8_t* end, bool runs, uint8_t* line, uint32_t line_bytes)
{
    const uint8_t* p = *at;
    uint32_t filled = 0;
    while (filled < line_bytes) {
        if (p >= end)
            return false;
        uint8_t value = *p++;
        uint32_t count = 1;
        if (runs && value >= RUN_MARK) {
            // The bytes 0xC5 0x07 give five bytes of 7. A count of 0 uses up its two bytes and
            // fills nothing.
            count = value & 0x3F;
            if (p >= end)
                return false;
            value = *p++;
        }
        // The part of a run beyond the line's end is dropped, not carried into the next line;
        // without the cut memset would write past the line.
        if (count > line_bytes - filled)
            count = line_bytes - filled;
        std::memset(line + filled, value, count);
        filled += count;
    }
    *at = p;
    return true;
}

// The palette entry values 0x01BBGGRR of the 16 basic colours, or -1.
int basic_color_of(uint32_t value)
{
    for (int index = 0; index < BASIC_COLORS; ++index)
        if (img_color_value(index) == value)
            return index;
    return -1;
}

// Needs at least HEADER_SIZE bytes at data, which _ui_image_read_pcx checks first: the header
// fields are read without a test, and size - HEADER_SIZE below is unsigned.
int read_pcx(const uint8_t* data, size_t size, ui_image_info* info)
{
    // The corners are inclusive, so columns 0 to 639 give a width of 640. Reversed corners give 0
    // or less and are refused below.
    pcx_header header{data[1],
                      data[2],
                      data[3],
                      static_cast<int32_t>(img_le16(data + 8)) - static_cast<int32_t>(img_le16(data + 4)) + 1,
                      static_cast<int32_t>(img_le16(data + 10)) - static_cast<int32_t>(img_le16(data + 6)) + 1,
                      data[65],
                      img_le16(data + 66)};
    const int64_t color_bits = static_cast<int64_t>(header.bits) * header.planes;
    if (header.width <= 0 || header.height <= 0 || color_bits == 0 || header.line_bytes == 0)
        return UI_IMAGE_FAILED;
    // Samples must tile a byte.
    if (header.bits != 1 && header.bits != 2 && header.bits != 4 && header.bits != 8)
        return UI_IMAGE_FAILED;
    const bool direct = header.bits == 8 && header.planes == 3;
    // After this test color_bits is 1 to 8, or 24 for three 8-bit planes, so a value joined from
    // samples fits the 256 palette entries.
    if (color_bits > 8 && !direct)
        return UI_IMAGE_FAILED;
    // Each plane line must hold the row's pixels.
    if (static_cast<int64_t>(header.line_bytes) * 8 < static_cast<int64_t>(header.width) * header.bits)
        return UI_IMAGE_FAILED;
    const int64_t colors = int64_t{1} << (color_bits > 24 ? 24 : color_bits);
    uint32_t palette[256] = {};
    int32_t depth = 24;
    // With two colours the palette stored in the file is not consulted.
    if (colors == 2) {
        palette[0] = 0;
        palette[1] = UI_IMG_TRANSPARENT_INDEX;
        depth = 1;
    } else if ((header.version == 5 && header.planes == 1) || colors > 16) {
        // The 256 colours are the last 768 bytes of the data. Direct pixels carry their own
        // colour, so they need no palette and stay at depth 24.
        if (!direct) {
            if (size < HEADER_SIZE + END_PALETTE_SIZE)
                return UI_IMAGE_FAILED;
            const uint8_t* end_palette = data + size - END_PALETTE_SIZE;
            for (int i = 0; i < 256; ++i)
                palette[i] = img_rgb_value(end_palette[i * 3], end_palette[i * 3 + 1], end_palette[i * 3 + 2]);
        }
    } else {
        // One entry outside the basic colours keeps the whole picture at depth 24. The order of
        // the entries does not matter, since each is looked up by value.
        bool basic = colors == BASIC_COLORS;
        for (int i = 0; i < colors; ++i) {
            palette[i] = img_rgb_value(data[16 + i * 3], data[17 + i * 3], data[18 + i * 3]);
            if (basic && basic_color_of(palette[i]) < 0)
                basic = false;
        }
        if (basic) {
            // From here the entries hold colour indexes instead of colours, and the pixel loop
            // stores them as single bytes.
            for (int i = 0; i < BASIC_COLORS; ++i)
                palette[i] = static_cast<uint32_t>(basic_color_of(palette[i]));
            depth = 4;
        }
    }
    const int32_t each = depth >= 24 ? 4 : 1;
    const int32_t bytes = img_buffer_size(header.width, header.height, each);
    const uint64_t line_total = static_cast<uint64_t>(header.line_bytes) * header.planes;
    if (bytes < 0)
        return UI_IMAGE_FAILED;
    // A run-length line takes at least one byte for 63 pixels: a file too
    // short for its lines fails before anything is allocated.
    const uint64_t needed = static_cast<uint64_t>(header.height) * ((line_total + MAX_RUN - 1) / MAX_RUN);
    // With line_total 100 and height 50, needed is 50 * ((100 + 62) / 63) = 100 bytes.
    if (needed > size - HEADER_SIZE)
        return UI_IMAGE_FAILED;
    auto* pixels = static_cast<uint8_t*>(getmem_null(static_cast<size_t>(bytes)));
    auto* lines = static_cast<uint8_t*>(getmem_null(static_cast<size_t>(line_total)));
    if (pixels == nullptr || lines == nullptr) {
        freemem(pixels);
        freemem(lines);
        return UI_IMAGE_FAILED;
    }
    const uint8_t* at = data + HEADER_SIZE;
    const uint8_t* end = data + size;
    for (int32_t r = 0; r < header.height; ++r) {
        // The planes of a row follow one another in the data, and at runs on through them, so all
        // of them must be decoded before the row's pixels can be joined.
        for (uint32_t p = 0; p < header.planes; ++p) {
            if (!decode_line(&at, end, header.encoding != 0, lines + p * header.line_bytes, header.line_bytes)) {
                freemem(pixels);
                freemem(lines);
                return UI_IMAGE_FAILED;
            }
        }
        uint8_t* out = pixels + static_cast<int64_t>(r) * header.width * each;
        for (int32_t x = 0; x < header.width; ++x, out += each) {
            if (direct) {
                out[0] = lines[x];
                out[1] = lines[header.line_bytes + x];
                out[2] = lines[2 * header.line_bytes + x];
                out[3] = UI_IMG_KIND_DIRECT;
                continue;
            }
            uint32_t value = 0;
            const int64_t bit = static_cast<int64_t>(x) * header.bits;
            for (uint32_t p = 0; p < header.planes; ++p) {
                const uint8_t byte = lines[p * header.line_bytes + bit / 8];
                // The leftmost pixel sits in the highest bits. With 2 bits per sample, x = 5 gives
                // bit 10: byte 1 of the line, shifted right by 8 - 2 - 2 = 4 and masked with 3.
                const uint32_t sample = (byte >> (8 - header.bits - bit % 8)) & ((1u << header.bits) - 1);
                // Plane 0 supplies the lowest bits: with four 1-bit planes, samples set in planes
                // 0 and 2 make the value 5.
                value |= sample << (p * header.bits);
            }
            if (depth == 24)
                img_put_color(out, palette[value & 0xFF]);
            else
                out[0] = static_cast<uint8_t>(palette[value & 0xFF]);
        }
    }
    // Only the scratch lines are freed here; pixels passes to the caller in info.
    freemem(lines);
    *info = ui_image_info{UI_IMGINFO_DECODED, header.width, header.height, depth, -1, -1, pixels};
    return UI_IMAGE_DECODED;
}

// Run-length compression of written lines; a value beginning with "F" or
// "f" turns it off. Read once.
bool compressing()
{
    // The static is set on the first call, so a later change of the variable has no effect. A null
    // value leaves compression on.
    static const bool on = [] {
        const char* value = _ui_getenv_hidden(COMPRESSION_SWITCH);
        return value == nullptr || (value[0] != 'F' && value[0] != 'f');
    }();
    return on;
}

} // namespace

int _ui_image_read_pcx(const uint8_t** data, size_t* size, ui_image_info* info)
{
    const uint8_t* bytes = *data;
    // The size is tested first, so short data is refused before its bytes are read. Trouble found
    // later, in read_pcx, is reported as UI_IMAGE_FAILED instead.
    if (*size < HEADER_SIZE || bytes[0] != MANUFACTURER || bytes[1] > MAX_VERSION)
        return UI_IMAGE_NOT_FORMAT;
    return read_pcx(bytes, *size, info);
}

// Writes one plane line: runs of equal bytes (or of a byte that would read
// as a count) up to 63 long, or every byte behind a count of one.
void img_pcx_encode_line(img_out& out, const uint8_t* line, uint32_t length, bool runs)
{
    for (uint32_t i = 0; i < length;) {
        const uint8_t value = line[i];
        if (!runs) {
            // The header announces run-length lines even with compression off, so a bare byte of
            // 0xC0 or more would be read as a count. The count of one avoids that and doubles the
            // line's size.
            out.byte(RUN_MARK | 1);
            out.byte(value);
            ++i;
            continue;
        }
        // A lone 0xC5 must be written as 0xC1 0xC5, while a lone 0x07 stands for itself.
        if (value >= RUN_MARK || (i + 1 < length && line[i + 1] == value)) {
            uint32_t count = 1;
            // A stretch of 130 equal bytes becomes runs of 63, 63 and 4.
            while (count < MAX_RUN && i + count < length && line[i + count] == value)
                ++count;
            out.byte(static_cast<uint8_t>(RUN_MARK | count));
            out.byte(value);
            i += count;
        } else {
            out.byte(value);
            ++i;
        }
    }
}

int _ui_image_write_pcx(const char*, const ui_image_info* info, uint8_t** data, size_t* size)
{
    if (info == nullptr || data == nullptr || size == nullptr || info->pixels == nullptr ||
        img_buffer_size(info->width, info->height, 4) < 0 || img_exact_refuses(info, img_exact_rule::pcx))
        return -1;
    const bool small = info->depth <= 4;
    // Small depths get one 1-bit plane for each bit of the colour index, so depth 4 has four
    // planes.
    const uint8_t planes = static_cast<uint8_t>(small ? info->depth : 3);
    uint32_t line_bytes = small ? (static_cast<uint32_t>(info->width) + 7) / 8 : static_cast<uint32_t>(info->width);
    // Lines are padded to an even length: 17 pixels at a small depth need 3 bytes and get 4. The
    // header keeps this length in 16 bits, hence the limit that follows.
    line_bytes += line_bytes % 2;
    if (line_bytes > 0xFFFF)
        return -1;
    // The first capacity is the uncompressed size; with compression off the lines take twice that,
    // and out grows as needed.
    img_out out(HEADER_SIZE + static_cast<size_t>(line_bytes) * planes * static_cast<size_t>(info->height));
    uint8_t header[HEADER_SIZE] = {};
    header[0] = MANUFACTURER;
    header[1] = MAX_VERSION;
    header[2] = 1;
    header[3] = small ? 1 : 8;
    img_put_le16(header + 8, static_cast<uint32_t>(info->width - 1));
    img_put_le16(header + 10, static_cast<uint32_t>(info->height - 1));
    img_put_le16(header + 12, 150);
    img_put_le16(header + 14, 150);
    if (small) {
        const uint8_t* palette = _ui_image_std_palette(info->depth);
        for (int i = 0; i < (1 << info->depth); ++i) {
            const uint32_t value = img_color_value(palette[i]);
            // The value's low byte is red, so the entry is stored as red, green, blue. Sixteen
            // entries end at header[63], short of the plane count at 65.
            header[16 + i * 3] = static_cast<uint8_t>(value);
            header[17 + i * 3] = static_cast<uint8_t>(value >> 8);
            header[18 + i * 3] = static_cast<uint8_t>(value >> 16);
        }
    }
    header[65] = planes;
    img_put_le16(header + 66, line_bytes);
    img_put_le16(header + 68, 1);
    out.append(header, sizeof header);
    auto* line = static_cast<uint8_t*>(getmem_null(line_bytes));
    auto* rgb = static_cast<uint8_t*>(getmem_null(static_cast<size_t>(info->width) * 3));
    if (line == nullptr || rgb == nullptr) {
        freemem(line);
        freemem(rgb);
        return -1;
    }
    const size_t each = info->depth >= 24 ? 4 : 1;
    const bool runs = compressing();
    for (int32_t r = 0; r < info->height; ++r) {
        const uint8_t* source = info->pixels + static_cast<size_t>(r) * static_cast<size_t>(info->width) * each;
        if (!small)
            _ui_image_convert_row(rgb, 24, &source, info->depth, info->width);
        for (uint8_t p = 0; p < planes; ++p) {
            // Clearing for each plane matters because the small depths only set bits, and because
            // the padding at the line's end is written too.
            std::memset(line, 0, line_bytes);
            for (int32_t x = 0; x < info->width; ++x) {
                if (small) {
                    // Bit p of the index goes to plane p. Pixel 10 lands in byte 1 under the mask
                    // 0x80 >> 2 = 0x20.
                    if ((source[x] >> p) & 1)
                        line[x / 8] = static_cast<uint8_t>(line[x / 8] | (0x80 >> (x % 8)));
                } else {
                    // A transparent one-byte pixel is 255 in every plane.
                    const bool clear = info->depth < 24 && source[x] == UI_IMG_TRANSPARENT_INDEX;
                    // At depth 24 a pixel without the direct kind in its fourth byte holds a
                    // colour index in its first, so the transparent index is looked for there.
                    const bool clear_index = info->depth == 24 && !(source[x * 4 + 3] & UI_IMG_KIND_DIRECT) &&
                                             source[x * 4] == UI_IMG_TRANSPARENT_INDEX;
                    line[x] = clear || clear_index ? 255 : rgb[x * 3 + p];
                }
            }
            img_pcx_encode_line(out, line, line_bytes, runs);
        }
    }
    freemem(line);
    freemem(rgb);
    // The loop does not check its writes: if one failed, take returns -1, and the destructor of
    // out frees the block.
    return out.take(data, size);
}
