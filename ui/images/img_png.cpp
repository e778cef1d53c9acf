// PNG and animated PNG over libpng. libpng has no animation chunks, so a
// frame whose data lies in fdAT chunks is decoded from a PNG made in memory:
// the signature, an IHDR of the frame's size, copies of PLTE, tRNS and gAMA,
// the fdAT data as IDAT chunks and an IEND, each with its proper CRC. The
// frames are composed on a canvas of the image's size, one call per frame;
// one file at a time.
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <initializer_list>

#include "ui/images/img_codec.h"
#include "ui/images/internal/img_bytes.h"
#include "ui/images/internal/img_exact.h"
#include "ui/images/internal/img_out.h"
#include "ui/images/internal/img_png.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

constexpr uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint8_t SIGNATURE_WITHOUT_CR[7] = {0x89, 'P', 'N', 'G', 0x0A, 0x1A, 0x0A};
constexpr size_t CHUNK_OVERHEAD = 12; // length, type, CRC

constexpr uint32_t chunk_type(const char (&name)[5])
{
    return static_cast<uint32_t>(name[0]) << 24 | static_cast<uint32_t>(name[1]) << 16 |
           static_cast<uint32_t>(name[2]) << 8 | static_cast<uint32_t>(name[3]);
}

constexpr uint32_t TYPE_IHDR = chunk_type("IHDR");
constexpr uint32_t TYPE_PLTE = chunk_type("PLTE");
constexpr uint32_t TYPE_TRNS = chunk_type("tRNS");
constexpr uint32_t TYPE_GAMA = chunk_type("gAMA");
constexpr uint32_t TYPE_IDAT = chunk_type("IDAT");
constexpr uint32_t TYPE_IEND = chunk_type("IEND");
constexpr uint32_t TYPE_ACTL = chunk_type("acTL");
constexpr uint32_t TYPE_FCTL = chunk_type("fcTL");
constexpr uint32_t TYPE_FDAT = chunk_type("fdAT");

constexpr uint32_t FCTL_SIZE = 26;
constexpr uint32_t TOP_BIT = 0x80000000u;

struct png_chunk {
    uint32_t type;
    uint32_t length;
    const uint8_t* data;
    uint32_t crc;
};

// Finds the next chunk of the record's type from *at; moves past it. A
// length of 0, a chunk longer than what remains or fewer than 4 bytes end
// the search.
int _ui_png_find_chunk(const uint8_t** at, size_t* left, png_chunk* chunk)
{
    const uint8_t* p = *at;
    size_t n = *left;
    while (n >= 4) {
        const uint32_t length = img_be32(p);
        if (length == 0 || n < CHUNK_OVERHEAD || length > n - CHUNK_OVERHEAD)
            return 0;
        const uint32_t type = img_be32(p + 4);
        const size_t whole = CHUNK_OVERHEAD + length;
        if (type == chunk->type) {
            chunk->length = length;
            chunk->data = p + 8;
            chunk->crc = img_be32(p + 8 + length);
            *at = p + whole;
            *left = n - whole;
            return 1;
        }
        p += whole;
        n -= whole;
    }
    return 0;
}

struct ui_png_reader {
    const uint8_t* data;
    size_t size;
    const uint8_t* chunks; // after the signature
    size_t chunks_length;
    int32_t width, height;
    int32_t channels; // after the transformations
    uint32_t next_sequence;
    uint32_t frames, plays, decoded;
    int32_t x, y, frame_width, frame_height; // region on the canvas
    int32_t decode_width, decode_height; // size of the frame's own data
    int32_t dispose, blend, delay;
    // The reader's own copy of the picture the next canvas starts from, or
    // null: the frames handed out belong to the caller, who may change or
    // move them (the dispatch reduces every frame) before the next call.
    uint8_t* base;
};

ui_png_reader s_png;

// ---- libpng calls (no C++ objects live across the recovery point) ---------

struct png_memory_source {
    const uint8_t* data;
    size_t size;
    size_t position;
};

void _ui_png_read_data(png_structp png, png_bytep into, png_size_t length)
{
    auto* source = static_cast<png_memory_source*>(png_get_io_ptr(png));
    if (length > source->size - source->position)
        png_error(png, "read past the end of the data");
    std::memcpy(into, source->data + source->position, length);
    source->position += length;
}

// Sets libpng's transformations for our rows; with as_canvas, three-channel
// rows get the direct-colour kind as a fourth byte, so that they come out
// as canvas pixels. True when that filler was added.
bool set_transformations(png_structp png, png_infop info, bool as_canvas)
{
    const int color_type = png_get_color_type(png, info);
    const int bit_depth = png_get_bit_depth(png, info);
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const bool filler =
        as_canvas && !transparency && (color_type == PNG_COLOR_TYPE_RGB || color_type == PNG_COLOR_TYPE_PALETTE);
    if (bit_depth == 16)
        png_set_strip_16(png);
    if (color_type == PNG_COLOR_TYPE_PALETTE)
        png_set_expand(png);
    if (color_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8)
        png_set_expand(png);
    if (transparency)
        png_set_expand(png);
    if (filler)
        png_set_filler(png, UI_IMG_KIND_DIRECT, PNG_FILLER_AFTER);
    (void)png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return filler;
}

// Canvases that libpng fills whole come from a clump that does not
// zero-fill: every byte is written before anyone reads it.
memmgr_clump* unzeroed_clump()
{
    static memmgr_clump* const clump = memmgr_clump_create(MEMMGR_CLUMP_NO_ZERO, 0);
    return clump;
}

// The bytes of the IDAT chunks of a PNG in memory.
uint64_t idat_length(const uint8_t* bytes, size_t size)
{
    if (size < sizeof SIGNATURE)
        return 0;
    const uint8_t* at = bytes + sizeof SIGNATURE;
    size_t left = size - sizeof SIGNATURE;
    png_chunk chunk{TYPE_IDAT, 0, nullptr, 0};
    uint64_t total = 0;
    while (_ui_png_find_chunk(&at, &left, &chunk))
        total += chunk.length;
    return total;
}

// Deflate expands a byte into at most 1032: image data too short for its
// scan lines fails before they are allocated.
constexpr uint64_t DEFLATE_MAX_RATIO = 1032;

// Decodes a whole PNG in memory into rows of row_bytes (at most width x 4):
// 0 with the rows and the channel count, -1 when libpng fails or the image
// is not of the size expected (0 expects none). With as_canvas, an image
// of three or four channels comes out as canvas pixels (row_bytes width x
// 4, the direct-colour kind after three channels).
int decode_png(const uint8_t* bytes, size_t size, int32_t expect_width, int32_t expect_height, uint8_t** rows_out,
               size_t* row_bytes_out, int32_t* channels_out, int32_t* width_out, int32_t* height_out,
               bool as_canvas = false)
{
    png_memory_source source{bytes, size, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return -1;
    png_infop info = png_create_info_struct(png);
    uint8_t* volatile pixels = nullptr;
    png_bytep* volatile row_pointers = nullptr;
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        freemem(pixels);
        freemem(row_pointers);
        return -1;
    }
    png_set_read_fn(png, &source, _ui_png_read_data);
    png_read_info(png, info);
    const auto width = static_cast<int32_t>(png_get_image_width(png, info));
    const auto height = static_cast<int32_t>(png_get_image_height(png, info));
    if ((expect_width > 0 && width != expect_width) || (expect_height > 0 && height != expect_height) ||
        img_buffer_size(width, height, 4) < 0)
        png_error(png, "unexpected size");
    if (idat_length(bytes, size) * DEFLATE_MAX_RATIO <
        static_cast<uint64_t>(png_get_rowbytes(png, info)) * static_cast<uint64_t>(height))
        png_error(png, "image data too short for the image");
    const bool filler = set_transformations(png, info, as_canvas);
    const size_t row_bytes = png_get_rowbytes(png, info);
    if (row_bytes > static_cast<size_t>(width) * 4)
        png_error(png, "unexpected row size");
    const bool whole_rows = as_canvas && row_bytes == static_cast<size_t>(width) * 4;
    pixels = static_cast<uint8_t*>(whole_rows ? memmgr_getmem_null(unzeroed_clump(), row_bytes * static_cast<size_t>(height))
                                              : getmem_null(row_bytes * static_cast<size_t>(height)));
    row_pointers = static_cast<png_bytep*>(getmem_null(sizeof(png_bytep) * static_cast<size_t>(height)));
    if (pixels == nullptr || row_pointers == nullptr)
        png_error(png, "out of memory");
    for (int32_t r = 0; r < height; ++r)
        row_pointers[r] = pixels + row_bytes * static_cast<size_t>(r);
    png_read_image(png, row_pointers);
    *channels_out = filler ? 3 : png_get_channels(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    freemem(row_pointers);
    *rows_out = pixels;
    *row_bytes_out = row_bytes;
    if (width_out != nullptr)
        *width_out = width;
    if (height_out != nullptr)
        *height_out = height;
    return 0;
}

// ---- Frames -----------------------------------------------------------------

void write_chunk(img_out& out, uint32_t type, const uint8_t* data, uint32_t length)
{
    uint8_t head[8];
    head[0] = static_cast<uint8_t>(length >> 24);
    head[1] = static_cast<uint8_t>(length >> 16);
    head[2] = static_cast<uint8_t>(length >> 8);
    head[3] = static_cast<uint8_t>(length);
    head[4] = static_cast<uint8_t>(type >> 24);
    head[5] = static_cast<uint8_t>(type >> 16);
    head[6] = static_cast<uint8_t>(type >> 8);
    head[7] = static_cast<uint8_t>(type);
    out.append(head, sizeof head);
    if (length > 0)
        out.append(data, length);
    uLong crc = crc32(0L, head + 4, 4);
    if (length > 0)
        crc = crc32(crc, data, length);
    const uint8_t tail[4] = {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                             static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)};
    out.append(tail, sizeof tail);
}

// The first chunk of a type in the file, or null.
const uint8_t* first_chunk(uint32_t type, uint32_t* length)
{
    const uint8_t* at = s_png.chunks;
    size_t left = s_png.chunks_length;
    png_chunk chunk{type, 0, nullptr, 0};
    if (!_ui_png_find_chunk(&at, &left, &chunk))
        return nullptr;
    *length = chunk.length;
    return chunk.data;
}

// The fdAT chunk of a sequence number, or null.
const png_chunk* find_fdat(const png_chunk* fdats, uint32_t count, uint32_t sequence)
{
    for (uint32_t i = 0; i < count; ++i)
        if (img_be32(fdats[i].data) == sequence)
            return &fdats[i];
    return nullptr;
}

// The frame's data as a PNG of its own, or null when a sequence number of
// the range has no fdAT.
int build_frame_png(uint32_t first, uint32_t end, img_out& out)
{
    // The fdAT chunks with room for their sequence number.
    uint32_t count = 0;
    const uint8_t* at = s_png.chunks;
    size_t left = s_png.chunks_length;
    png_chunk chunk{TYPE_FDAT, 0, nullptr, 0};
    while (_ui_png_find_chunk(&at, &left, &chunk))
        ++count;
    if (end - first > count)
        return -1;
    auto* fdats = static_cast<png_chunk*>(getmem_null(sizeof(png_chunk) * (count > 0 ? count : 1)));
    if (fdats == nullptr)
        return -1;
    count = 0;
    at = s_png.chunks;
    left = s_png.chunks_length;
    while (_ui_png_find_chunk(&at, &left, &chunk))
        if (chunk.length >= 4)
            fdats[count++] = chunk;

    uint32_t ihdr_length = 0;
    const uint8_t* ihdr = first_chunk(TYPE_IHDR, &ihdr_length);
    int result = ihdr != nullptr && ihdr_length == 13 ? 0 : -1;
    if (result == 0) {
        out.append(SIGNATURE, sizeof SIGNATURE);
        uint8_t header[13];
        std::memcpy(header, ihdr, sizeof header);
        const uint32_t sizes[2] = {static_cast<uint32_t>(s_png.decode_width), static_cast<uint32_t>(s_png.decode_height)};
        for (int i = 0; i < 2; ++i)
            for (int b = 0; b < 4; ++b)
                header[i * 4 + b] = static_cast<uint8_t>(sizes[i] >> (24 - 8 * b));
        write_chunk(out, TYPE_IHDR, header, sizeof header);
        for (const uint32_t copied : {TYPE_GAMA, TYPE_PLTE, TYPE_TRNS}) {
            uint32_t length = 0;
            const uint8_t* data = first_chunk(copied, &length);
            if (data != nullptr)
                write_chunk(out, copied, data, length);
        }
        for (uint32_t sequence = first; sequence != end; ++sequence) {
            const png_chunk* fdat = find_fdat(fdats, count, sequence);
            if (fdat == nullptr) {
                result = -1;
                break;
            }
            write_chunk(out, TYPE_IDAT, fdat->data + 4, fdat->length - 4);
        }
        write_chunk(out, TYPE_IEND, nullptr, 0);
    }
    freemem(fdats);
    return out.failed ? -1 : result;
}

// Reads the frame's fcTL and finds its data: 0 with the PNG to decode in
// *bytes (the file itself, or a PNG made in frame_png), -1 on failure.
int _ui_png_setup_frame(bool first_frame, img_out& frame_png, const uint8_t** bytes, size_t* size)
{
    const uint8_t* at = s_png.chunks;
    size_t left = s_png.chunks_length;
    png_chunk chunk{TYPE_FCTL, 0, nullptr, 0};
    const uint8_t* fctl = nullptr;
    while (_ui_png_find_chunk(&at, &left, &chunk)) {
        if (chunk.length >= FCTL_SIZE && img_be32(chunk.data) >= s_png.next_sequence) {
            fctl = chunk.data;
            break;
        }
    }
    *bytes = s_png.data;
    *size = s_png.size;
    if (fctl == nullptr)
        return first_frame ? 0 : -1;
    s_png.next_sequence = img_be32(fctl) + 1;
    if (!first_frame) {
        const uint32_t width = img_be32(fctl + 4);
        const uint32_t height = img_be32(fctl + 8);
        const uint32_t x = img_be32(fctl + 12);
        const uint32_t y = img_be32(fctl + 16);
        s_png.x = x & TOP_BIT ? 0 : static_cast<int32_t>(x);
        s_png.y = y & TOP_BIT ? 0 : static_cast<int32_t>(y);
        if (width != 0 && !(width & TOP_BIT))
            s_png.decode_width = static_cast<int32_t>(width);
        if (height != 0 && !(height & TOP_BIT))
            s_png.decode_height = static_cast<int32_t>(height);
        // Only the part of the frame that lies on the canvas is composed.
        const int64_t room_x = static_cast<int64_t>(s_png.width) - s_png.x;
        const int64_t room_y = static_cast<int64_t>(s_png.height) - s_png.y;
        s_png.frame_width = static_cast<int32_t>(room_x <= 0 ? 0 : room_x < s_png.decode_width ? room_x : s_png.decode_width);
        s_png.frame_height = static_cast<int32_t>(room_y <= 0 ? 0 : room_y < s_png.decode_height ? room_y : s_png.decode_height);
    }
    const uint32_t numerator = img_be16(fctl + 20);
    const uint32_t denominator = img_be16(fctl + 22);
    s_png.delay = static_cast<int32_t>(numerator * 1000 / (denominator == 0 ? 100 : denominator));
    s_png.dispose = fctl[24];
    s_png.blend = fctl[25];

    // The data: fdAT chunks from the next expected number up to the next
    // frame's fcTL (or past the last fdAT).
    uint32_t end = 0;
    bool bounded = false;
    at = s_png.chunks;
    left = s_png.chunks_length;
    while (_ui_png_find_chunk(&at, &left, &chunk)) {
        const uint32_t sequence = chunk.length >= 4 ? img_be32(chunk.data) : 0;
        if (chunk.length >= 4 && sequence >= s_png.next_sequence && (!bounded || sequence < end)) {
            end = sequence;
            bounded = true;
        }
    }
    if (!bounded) {
        png_chunk data{TYPE_FDAT, 0, nullptr, 0};
        at = s_png.chunks;
        left = s_png.chunks_length;
        while (_ui_png_find_chunk(&at, &left, &data))
            if (data.length >= 4 && img_be32(data.data) >= end)
                end = img_be32(data.data) + 1;
    }
    if (end <= s_png.next_sequence)
        return first_frame ? 0 : -1;
    if (build_frame_png(s_png.next_sequence, end, frame_png) != 0)
        return -1;
    *bytes = frame_png.data;
    *size = frame_png.size;
    return 0;
}

int _ui_png_compose_row(uint8_t* canvas, int32_t row, const uint8_t* source)
{
    uint8_t* out = canvas + (static_cast<int64_t>(s_png.y + row) * s_png.width + s_png.x) * 4;
    const int32_t count = s_png.frame_width;
    if (s_png.blend == 1 && s_png.channels == 4) {
        for (int32_t i = 0; i < count; ++i, out += 4, source += 4) {
            const uint32_t a = source[3];
            if (a == 0)
                continue;
            for (int k = 0; k < 3; ++k)
                out[k] = static_cast<uint8_t>((out[k] * (255 - a) + source[k] * a) / 255);
            out[3] = static_cast<uint8_t>(a + out[3] * (255 - a) / 255);
        }
        return 0;
    }
    switch (s_png.channels) {
    case 4:
        std::memcpy(out, source, static_cast<size_t>(count) * 4);
        return 0;
    case 3:
        for (int32_t i = 0; i < count; ++i, out += 4, source += 3) {
            std::memcpy(out, source, 3);
            out[3] = UI_IMG_KIND_DIRECT;
        }
        return 0;
    case 1:
    case 2:
        for (int32_t i = 0; i < count; ++i, out += 4, source += s_png.channels) {
            out[0] = out[1] = out[2] = source[0];
            out[3] = UI_IMG_KIND_DIRECT;
        }
        return 0;
    default:
        return -1;
    }
}

void release_png()
{
    freemem(s_png.base);
    s_png = ui_png_reader{};
}

// Makes the frame just decoded the base of the next canvas.
bool keep_as_base(const uint8_t* canvas)
{
    const auto bytes = static_cast<size_t>(img_buffer_size(s_png.width, s_png.height, 4));
    if (s_png.base == nullptr)
        s_png.base = static_cast<uint8_t*>(memmgr_getmem_null(unzeroed_clump(), bytes));
    if (s_png.base == nullptr)
        return false;
    std::memcpy(s_png.base, canvas, bytes);
    return true;
}

int _ui_png_decode_frame(ui_image_info* info)
{
    const int32_t canvas_bytes = img_buffer_size(s_png.width, s_png.height, 4);
    if (canvas_bytes < 0)
        return -1;
    const bool first_frame = s_png.decoded == 0;
    s_png.x = s_png.y = 0;
    s_png.frame_width = s_png.decode_width = s_png.width;
    s_png.frame_height = s_png.decode_height = s_png.height;
    int result = 0;
    const uint8_t* bytes = s_png.data;
    size_t size = s_png.size;
    img_out frame_png;
    if (s_png.frames >= 2)
        result = _ui_png_setup_frame(first_frame, frame_png, &bytes, &size);
    uint8_t* rows = nullptr;
    size_t row_bytes = 0;
    int32_t channels = 0;
    // A lone frame of three or four channels is decoded straight into its
    // canvas.
    const bool direct = s_png.frames < 2 && s_png.base == nullptr && s_png.blend == 0 &&
                        (s_png.channels == 3 || s_png.channels == 4);
    if (result == 0)
        result = decode_png(bytes, size, s_png.decode_width, s_png.decode_height, &rows, &row_bytes, &channels, nullptr,
                            nullptr, direct);
    if (result == 0 && channels != s_png.channels)
        result = -1;
    uint8_t* canvas = nullptr;
    if (result == 0 && direct && row_bytes == static_cast<size_t>(s_png.width) * 4) {
        canvas = rows; // the rows are the canvas
        rows = nullptr;
    } else if (result == 0) {
        // The canvas is made once libpng has taken the data, so that a
        // damaged header costs no picture.
        canvas = static_cast<uint8_t*>(getmem_null(static_cast<size_t>(canvas_bytes)));
        result = canvas != nullptr ? 0 : -1;
        if (result == 0 && s_png.base != nullptr)
            std::memcpy(canvas, s_png.base, static_cast<size_t>(canvas_bytes));
        for (int32_t r = 0; result == 0 && r < s_png.frame_height; ++r)
            result = _ui_png_compose_row(canvas, r, rows + row_bytes * static_cast<size_t>(r));
    }
    freemem(rows);
    if (result != 0) {
        freemem(canvas);
        return -1;
    }
    ++s_png.decoded;
    *info = ui_image_info{UI_IMGINFO_DECODED, s_png.width, s_png.height, s_png.channels == 4 ? 32 : 24, -1, -1, canvas};
    return 0;
}

// Checks the signature and reads the header: 0, -1 or -2.
int _ui_png_open(const uint8_t* data, size_t size)
{
    release_png();
    if (size >= sizeof SIGNATURE_WITHOUT_CR && std::memcmp(data, SIGNATURE_WITHOUT_CR, sizeof SIGNATURE_WITHOUT_CR) == 0)
        return UI_IMAGE_FAILED;
    if (size < sizeof SIGNATURE || std::memcmp(data, SIGNATURE, sizeof SIGNATURE) != 0)
        return UI_IMAGE_NOT_FORMAT;
    s_png.data = data;
    s_png.size = size;
    s_png.chunks = data + sizeof SIGNATURE;
    s_png.chunks_length = size - sizeof SIGNATURE;
    uint32_t ihdr_length = 0;
    const uint8_t* ihdr = first_chunk(TYPE_IHDR, &ihdr_length);
    if (ihdr == nullptr || ihdr_length != 13)
        return UI_IMAGE_FAILED;
    const uint32_t width = img_be32(ihdr);
    const uint32_t height = img_be32(ihdr + 4);
    if (img_buffer_size(width, height, 4) < 0)
        return UI_IMAGE_FAILED;
    s_png.width = static_cast<int32_t>(width);
    s_png.height = static_cast<int32_t>(height);
    const uint8_t bit_depth = ihdr[8];
    const uint8_t color_type = ihdr[9];
    uint32_t trns_length = 0;
    const bool transparency = first_chunk(TYPE_TRNS, &trns_length) != nullptr;
    switch (color_type) {
    case PNG_COLOR_TYPE_GRAY:
        s_png.channels = transparency ? 2 : 1;
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        s_png.channels = 2;
        break;
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_PALETTE:
        s_png.channels = transparency ? 4 : 3;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        s_png.channels = 4;
        break;
    default:
        return UI_IMAGE_FAILED;
    }
    (void)bit_depth;
    uint32_t actl_length = 0;
    const uint8_t* actl = first_chunk(TYPE_ACTL, &actl_length);
    s_png.frames = 1;
    if (actl != nullptr && actl_length >= 8) {
        s_png.frames = img_be32(actl);
        s_png.plays = img_be32(actl + 4);
    }
    return UI_IMAGE_DECODED;
}

} // namespace

int _ui_image_read_png(const uint8_t** data, size_t* size, ui_image_info* info, ui_image_frame_state* state)
{
    const bool next_frame = state != nullptr && state->cookie == &s_png && s_png.data != nullptr;
    if (!next_frame) {
        const int opened = _ui_png_open(*data, *size);
        if (opened != UI_IMAGE_DECODED) {
            release_png();
            return opened;
        }
        if (state == nullptr)
            s_png.frames = 1;
    }
    if (_ui_png_decode_frame(info) != 0) {
        release_png();
        if (state != nullptr)
            state->cookie = nullptr;
        return UI_IMAGE_FAILED;
    }
    const bool more = s_png.decoded < s_png.frames;
    if (state != nullptr) {
        state->cookie = more ? &s_png : nullptr;
        state->delay = s_png.delay;
        state->loop_count = static_cast<int32_t>(s_png.plays);
    }
    if (!more) {
        *data += *size;
        *size = 0;
        release_png();
        return UI_IMAGE_DECODED;
    }
    switch (s_png.dispose) {
    case 0:
    case 2:
        // Without room for the base the animation ends with this frame.
        if (!keep_as_base(info->pixels)) {
            release_png();
            state->cookie = nullptr;
        }
        break;
    case 1:
        freemem_and_null(&s_png.base);
        break;
    default:
        break;
    }
    return UI_IMAGE_DECODED;
}

// ---- Writing ------------------------------------------------------------------

namespace {

void _ui_png_write_data(png_structp png, png_bytep bytes, png_size_t length)
{
    auto* out = static_cast<img_out*>(png_get_io_ptr(png));
    out->append(bytes, length);
    if (out->failed)
        png_error(png, "out of memory");
}

void flush_nothing(png_structp) {}

int encode_rows(const ui_image_info* info, int32_t bits, img_out* out, uint8_t* row)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return -1;
    png_infop header = png_create_info_struct(png);
    if (header == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, header != nullptr ? &header : nullptr);
        return -1;
    }
    png_set_write_fn(png, out, _ui_png_write_data, flush_nothing);
    png_set_IHDR(png, header, static_cast<png_uint_32>(info->width), static_cast<png_uint_32>(info->height), 8,
                 bits == 32 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, header);
    const size_t each = info->depth >= 24 ? 4 : 1;
    for (int32_t r = 0; r < info->height; ++r) {
        const uint8_t* source = info->pixels + static_cast<size_t>(r) * static_cast<size_t>(info->width) * each;
        if (info->depth == 32 && bits == 32) {
            png_write_row(png, source);
        } else {
            _ui_image_convert_row(row, bits, &source, info->depth, info->width);
            png_write_row(png, row);
        }
    }
    png_write_end(png, header);
    png_destroy_write_struct(&png, &header);
    return 0;
}

} // namespace

int _ui_png_encode(const ui_image_info* info, int32_t bits, uint8_t** data, size_t* size)
{
    const int32_t first = img_buffer_size(info->width, info->height, 4);
    if (first < 0 || info->pixels == nullptr)
        return -1;
    img_out out(first > 1024 ? static_cast<size_t>(first) : 1024);
    auto* row = static_cast<uint8_t*>(getmem_null(static_cast<size_t>(info->width) * 4));
    if (row == nullptr)
        return -1;
    const int result = encode_rows(info, bits, &out, row);
    freemem(row);
    return result == 0 ? out.take(data, size) : -1;
}

int32_t img_png_bits(const ui_image_info* info)
{
    return !img_is_opaque(info) || info->depth == 1 || info->depth == 32 ? 32 : 24;
}

int _ui_image_write_png(const char*, const ui_image_info* info, uint8_t** data, size_t* size)
{
    if (info == nullptr || data == nullptr || size == nullptr || img_exact_refuses(info, img_exact_rule::png_bmp))
        return -1;
    return _ui_png_encode(info, img_png_bits(info), data, size);
}
