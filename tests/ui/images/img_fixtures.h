// Small image files built in the tests: PNG chunks over zlib, GIF files
// with their own LZW coder (so that a stream can also run its code table
// full without a clear code), and JPEG files in any colour space over
// libjpeg.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

using Bytes = std::vector<uint8_t>;

// Builds PNG, GIF, icon and JPEG files in memory as byte vectors, so the tests need no image files
// on disk. The integer writers append to a buffer the caller passes, and the larger builders
// return a new one. PNG pieces are wrapped by the chunk builder and joined in the order the caller
// gives, while the GIF and icon builders lay out a whole file at once. GIF frames go through the
// LZW coder and are then cut into sub-blocks. JPEG data is the one kind left to a library encoder.
inline void put_be32(Bytes& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

inline void put_le16(Bytes& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

inline void put_le32(Bytes& out, uint32_t value)
{
    put_le16(out, value);
    put_le16(out, value >> 16);
}

// ---- PNG -------------------------------------------------------------------

inline Bytes png_chunk(const char* type, const Bytes& data)
{
    // The length counts the data alone, but the checksum covers type and data, so both are put
    // together in body first. The type must have at least four characters.
    Bytes out;
    put_be32(out, static_cast<uint32_t>(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put_be32(out, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
    return out;
}

inline Bytes png_ihdr(uint32_t width, uint32_t height, uint8_t bit_depth, uint8_t color_type, uint8_t interlace = 0)
{
    Bytes data;
    put_be32(data, width);
    put_be32(data, height);
    // After width, height, depth and colour type come compression method 0 and filter method 0,
    // then the interlace byte: 13 bytes in all.
    data.insert(data.end(), {bit_depth, color_type, 0, 0, interlace});
    return png_chunk("IHDR", data);
}

// Compressed scan lines (filter 0 before each row of row_bytes).
inline Bytes png_zdata(const Bytes& raw, size_t row_bytes)
{
    Bytes filtered;
    // row_bytes must not be zero and must divide raw.size(), because each pass copies one whole
    // row.
    for (size_t at = 0; at < raw.size(); at += row_bytes) {
        filtered.push_back(0);
        filtered.insert(filtered.end(), raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + row_bytes));
    }
    // compressBound gives the worst case for the buffer. compress then stores the real length in
    // size, and the buffer is cut to it.
    uLongf size = compressBound(static_cast<uLong>(filtered.size()));
    Bytes out(size);
    compress(out.data(), &size, filtered.data(), static_cast<uLong>(filtered.size()));
    out.resize(size);
    return out;
}

inline Bytes png_signature()
{
    return {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
}

inline Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

inline Bytes png_fctl(uint32_t sequence, uint32_t width, uint32_t height, uint32_t x, uint32_t y, uint16_t numerator,
                      uint16_t denominator, uint8_t dispose, uint8_t blend)
{
    // The body is 26 bytes: five 32-bit numbers, two 16-bit delay parts with the high byte first,
    // then the dispose and blend bytes.
    Bytes data;
    for (const uint32_t value : {sequence, width, height, x, y})
        put_be32(data, value);
    data.insert(data.end(), {static_cast<uint8_t>(numerator >> 8), static_cast<uint8_t>(numerator),
                             static_cast<uint8_t>(denominator >> 8), static_cast<uint8_t>(denominator), dispose, blend});
    return png_chunk("fcTL", data);
}

inline Bytes png_fdat(uint32_t sequence, const Bytes& zdata)
{
    // The frame data is the same zlib stream an IDAT chunk would hold, with the sequence number in
    // front.
    Bytes data;
    put_be32(data, sequence);
    data.insert(data.end(), zdata.begin(), zdata.end());
    return png_chunk("fdAT", data);
}

inline Bytes png_actl(uint32_t frames, uint32_t plays)
{
    Bytes data;
    put_be32(data, frames);
    put_be32(data, plays);
    return png_chunk("acTL", data);
}

// ---- GIF -------------------------------------------------------------------

// LZW codes packed from the least significant bit; a table that fills
// either starts again with a clear code or stays full.
inline Bytes gif_lzw(const Bytes& indices, int min_code_size, bool clear_when_full = true)
{
    // Indices must be below 1 << min_code_size, where the clear and end codes begin. With size 4,
    // clear is 16, end is 17, new entries start at 18 and codes start 5 bits wide. Empty input
    // gives just clear and end, the bytes 30 02 in hex.
    Bytes out;
    uint32_t accumulator = 0;
    int bits = 0;
    int size = min_code_size + 1;
    const int clear = 1 << min_code_size;
    int next = clear + 2;
    std::map<std::pair<int, int>, int> table;
    auto emit = [&](int code) {
        accumulator |= static_cast<uint32_t>(code) << bits;
        bits += size;
        // At most 7 bits stay behind after this loop, so a 12-bit code still fits the 32-bit
        // accumulator.
        while (bits >= 8) {
            out.push_back(static_cast<uint8_t>(accumulator));
            accumulator >>= 8;
            bits -= 8;
        }
    };
    emit(clear);
    int prefix = indices.empty() ? 0 : indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
        const int c = indices[i];
        const auto found = table.find({prefix, c});
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        emit(prefix);
        if (next < 4096) {
            table[{prefix, c}] = next++;
            // The width grows one entry after the power of two, because a decoder adds each entry
            // one code later than the coder. With 5-bit codes, adding entry 32 moves next to 33,
            // and the following code takes 6 bits. Codes stop at 12 bits.
            if (next > (1 << size) && size < 12)
                ++size;
        } else if (clear_when_full) {
            // The clear code goes out at the old width, before size is reset. The index c is kept
            // as the next prefix, so no pixel is lost. Without clear_when_full, coding goes on at
            // 12 bits with the table as it stands.
            emit(clear);
            table.clear();
            next = clear + 2;
            size = min_code_size + 1;
        }
        prefix = c;
    }
    if (!indices.empty())
        emit(prefix);
    emit(clear + 1);
    if (bits > 0)
        out.push_back(static_cast<uint8_t>(accumulator));
    return out;
}

inline void gif_sub_blocks(Bytes& out, const Bytes& data)
{
    // A length byte can say at most 255, so 300 bytes become blocks of 255 and 45. The zero length
    // after them ends the data, and is all that is written for empty input.
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t n = data.size() - at < 255 ? data.size() - at : 255;
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
    }
    out.push_back(0);
}

// One picture of a GIF. The delay and the transparent index are written only when disposal is 0 or
// more, as they live in the graphic control extension.
struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    // Sets the flag only; the caller puts the rows of indices in interlaced order.
    bool interlaced = false;
    Bytes local; // R, G, B triples of a local colour table (a power of two of them)
    int disposal = -1; // -1: no graphic control extension
    int delay = 0; // hundredths
    int transparent = -1;
    Bytes indices; // in stream order
    // Four bits cover indices 0 to 15, the range of gif_palette16.
    int min_code_size = 4;
    bool clear_when_full = true;
};

inline int table_bits(size_t entries)
{
    // GIF stores a table size as n for 2 << n entries: 16 entries give 3 and 256 give 7. A count
    // between powers of two is rounded up, so the table itself must be filled to that size.
    int bits = 0;
    while ((2u << bits) < entries)
        ++bits;
    return bits;
}

inline Bytes gif_file(const char* version, int width, int height, const Bytes& global, int background,
                      const std::vector<GifFrame>& frames, int loop = -2)
{
    Bytes out = {'G', 'I', 'F', static_cast<uint8_t>(version[0]), static_cast<uint8_t>(version[1]),
                 static_cast<uint8_t>(version[2])};
    put_le16(out, static_cast<uint32_t>(width));
    put_le16(out, static_cast<uint32_t>(height));
    out.push_back(global.empty() ? 0 : static_cast<uint8_t>(0x80 | table_bits(global.size() / 3)));
    out.push_back(static_cast<uint8_t>(background));
    out.push_back(0);
    out.insert(out.end(), global.begin(), global.end());
    // -2 leaves the loop extension out, since 0 is a count that can be written. Other values are
    // stored as 16 bits, low byte first.
    if (loop != -2) {
        out.insert(out.end(), {0x21, 0xFF, 11});
        const char* id = "NETSCAPE2.0";
        out.insert(out.end(), id, id + 11);
        out.insert(out.end(), {3, 1, static_cast<uint8_t>(loop), static_cast<uint8_t>(loop >> 8), 0});
    }
    for (const GifFrame& f : frames) {
        if (f.disposal >= 0) {
            // The packed byte holds the disposal from bit 2 up and the transparency flag in bit 0:
            // disposal 2 with a transparent index gives 9.
            out.insert(out.end(), {0x21, 0xF9, 4, static_cast<uint8_t>(f.disposal << 2 | (f.transparent >= 0 ? 1 : 0)),
                                   static_cast<uint8_t>(f.delay), static_cast<uint8_t>(f.delay >> 8),
                                   static_cast<uint8_t>(f.transparent >= 0 ? f.transparent : 0), 0});
        }
        out.push_back(0x2C);
        put_le16(out, static_cast<uint32_t>(f.left));
        put_le16(out, static_cast<uint32_t>(f.top));
        put_le16(out, static_cast<uint32_t>(f.width));
        put_le16(out, static_cast<uint32_t>(f.height));
        uint8_t flags = f.interlaced ? 0x40 : 0;
        if (!f.local.empty())
            flags = static_cast<uint8_t>(flags | 0x80 | table_bits(f.local.size() / 3));
        out.push_back(flags);
        out.insert(out.end(), f.local.begin(), f.local.end());
        // The decoder derives its clear code and first width from this byte, so it must be the
        // size passed to gif_lzw.
        out.push_back(static_cast<uint8_t>(f.min_code_size));
        gif_sub_blocks(out, gif_lzw(f.indices, f.min_code_size, f.clear_when_full));
    }
    out.push_back(0x3B);
    return out;
}

// 16 colours: entry i is (16 i, 100, 255 - 16 i).
// A 32-bit bitmap entry of an icon: header, rows and an empty mask.
inline Bytes icon_bitmap(int side, uint8_t shade)
{
    Bytes out;
    put_le32(out, 40);
    put_le32(out, static_cast<uint32_t>(side));
    // The height is doubled because it counts the colour rows and the mask rows together.
    put_le32(out, static_cast<uint32_t>(side * 2));
    put_le16(out, 1);
    put_le16(out, 32);
    // Six zero fields bring the header to the 40 bytes it announces.
    for (int i = 0; i < 6; ++i)
        put_le32(out, 0);
    for (int i = 0; i < side * side; ++i)
        out.insert(out.end(), {shade, shade, shade, 255});
    // The mask has one bit per pixel, with rows padded to 4 bytes: side 16 takes 64 bytes and side
    // 33 takes 264.
    out.insert(out.end(), static_cast<size_t>((side + 31) / 32 * 4 * side), 0);
    return out;
}

// An icon file of 32-bit entries of the sides, each shaded by its side.
inline Bytes icon_file(const std::vector<int>& sides)
{
    Bytes out;
    put_le16(out, 0);
    put_le16(out, 1);
    put_le16(out, static_cast<uint32_t>(sides.size()));
    std::vector<Bytes> images;
    // Pictures start after the 6-byte header and 16 bytes per entry. For sides 16 and 32 the first
    // lies at 38 and, being 1128 bytes long, puts the second at 1166.
    uint32_t offset = static_cast<uint32_t>(6 + 16 * sides.size());
    for (const int side : sides) {
        images.push_back(icon_bitmap(side, static_cast<uint8_t>(side)));
        // A side of 256 becomes 0 in the byte, which is how the icon format writes 256.
        out.insert(out.end(), {static_cast<uint8_t>(side), static_cast<uint8_t>(side), 0, 0, 0, 0, 0, 0});
        put_le32(out, static_cast<uint32_t>(images.back().size()));
        put_le32(out, offset);
        offset += static_cast<uint32_t>(images.back().size());
    }
    for (const Bytes& image : images)
        out.insert(out.end(), image.begin(), image.end());
    return out;
}

// Red and blue differ in every entry, so a decoded pixel tells which index it came from.
inline Bytes gif_palette16()
{
    Bytes rgb;
    for (int i = 0; i < 16; ++i)
        rgb.insert(rgb.end(), {static_cast<uint8_t>(16 * i), 100, static_cast<uint8_t>(255 - 16 * i)});
    return rgb;
}

// ---- JPEG ------------------------------------------------------------------

// A width x height JPEG of the colour space from samples of components each.
inline Bytes jpeg_file(int width, int height, J_COLOR_SPACE space, int components, const Bytes& samples)
{
    jpeg_compress_struct compressor;
    jpeg_error_mgr error;
    // The error manager has to be in place before the compressor is created, since creation can
    // already report errors.
    compressor.err = jpeg_std_error(&error);
    jpeg_create_compress(&compressor);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer the library allocates the output itself and leaves it to the caller to
    // free.
    jpeg_mem_dest(&compressor, &buffer, &size);
    compressor.image_width = static_cast<JDIMENSION>(width);
    compressor.image_height = static_cast<JDIMENSION>(height);
    compressor.input_components = components;
    compressor.in_color_space = space;
    // The defaults depend on in_color_space, so it must be set before this call; the quality is
    // set after it, or the defaults would replace it.
    jpeg_set_defaults(&compressor);
    jpeg_set_quality(&compressor, 100, TRUE);
    jpeg_start_compress(&compressor, TRUE);
    while (compressor.next_scanline < compressor.image_height) {
        // The library moves next_scanline on with each row written. Samples must hold width *
        // height * components bytes.
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + compressor.next_scanline * width * components);
        jpeg_write_scanlines(&compressor, &row, 1);
    }
    jpeg_finish_compress(&compressor);
    jpeg_destroy_compress(&compressor);
    // buffer and size are final only after jpeg_finish_compress, and destroying the compressor
    // does not free the buffer.
    Bytes out(buffer, buffer + size);
    free(buffer);
    return out;
}
