// BIF, the toolkit's own text image format: "(Image" definitions in the
// parenthesised style of the resource files, one-byte pixels written as hex
// pairs with run prefixes, four-byte pixels as an LZSS stream in hex pairs.
#include <cstring>

#include "ui/images/img_codec.h"
#include "ui/images/img_depth.h"
#include "ui/images/internal/img_bytes.h"
#include "ui/images/internal/img_lzss.h"
#include "ui/images/internal/img_out.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

constexpr size_t LINE_MAX = 255;
constexpr int32_t BIF_MAX_SIDE = 16384;
constexpr int RUN_BIAS = 3;
constexpr int PREFIX_BITS = 5;
constexpr uint8_t PREFIX_MARK = 0xC0;
constexpr int PAIRS_PER_LINE = 32;

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One line of the text: its first 255 characters, split into the key (first
// word after one optional "(") and the value (second word).
struct bif_line {
    char text[LINE_MAX + 1];
    const char* key;
    size_t key_length;
    const char* value;
    size_t value_length;

    bool key_is(const char* word) const
    {
        return key_length == std::strlen(word) && std::memcmp(key, word, key_length) == 0;
    }
};

// The text being read: the line reader stops at the size or at a NUL.
struct bif_text {
    const char* at;
    const char* end;

    bool next_line(bif_line& line)
    {
        if (at >= end || *at == '\0')
            return false;
        size_t length = 0;
        while (at < end && *at != '\0' && *at != '\n') {
            if (length < LINE_MAX)
                line.text[length++] = *at;
            ++at;
        }
        if (at < end && *at == '\n')
            ++at;
        line.text[length] = '\0';
        const char* word = line.text;
        while (is_blank(*word))
            ++word;
        if (*word == '(')
            ++word;
        line.key = word;
        while (*word != '\0' && !is_blank(*word))
            ++word;
        line.key_length = static_cast<size_t>(word - line.key);
        while (is_blank(*word))
            ++word;
        line.value = word;
        while (*word != '\0' && !is_blank(*word))
            ++word;
        line.value_length = static_cast<size_t>(word - line.value);
        return true;
    }
};

// A size value: leading digits, a ")" read as a blank. Out of the int range
// counts as -1 so that it fails every range check.
int64_t size_value(const bif_line& line)
{
    const char* at = line.value;
    const char* end = line.value + line.value_length;
    bool negative = false;
    if (at < end && (*at == '-' || *at == '+'))
        negative = *at++ == '-';
    int64_t value = 0;
    while (at < end && *at >= '0' && *at <= '9') {
        value = value * 10 + (*at++ - '0');
        if (value > 0x7FFFFFFF)
            return -1;
    }
    return negative ? -value : value;
}

bool valid_depth(int64_t depth)
{
    return depth > 0 && depth <= 32 && imgstore::_ui_image_depth_known(static_cast<int32_t>(depth));
}

// The pixel data being collected.
struct bif_data {
    int64_t pixel_count = 0; // width x height
    bool wide = false; // four bytes per pixel: an LZSS stream
    uint8_t* pixels = nullptr; // one-byte pixels
    int64_t filled = 0;
    uint64_t run = 0; // run prefixes seen so far
    int prefixes = 0;
    img_out stream; // the LZSS bytes of four-byte pixels

    // A new data section of count pixels; false when out of memory.
    bool start(int64_t count, bool four_bytes)
    {
        freemem_and_null(&pixels);
        pixel_count = count;
        wide = four_bytes;
        filled = 0;
        run = 0;
        prefixes = 0;
        stream.size = 0;
        if (!wide)
            pixels = static_cast<uint8_t*>(getmem_null(static_cast<size_t>(count)));
        return wide || pixels != nullptr;
    }

    // One decoded byte; false when it overflows the picture.
    bool take(uint8_t value)
    {
        if (wide) {
            stream.byte(value);
            return !stream.failed;
        }
        if (value >= PREFIX_MARK && value != 0xFF) {
            // Seven prefixes already pass any picture of 16384 x 16384.
            if (prefixes >= 7)
                return false;
            run |= static_cast<uint64_t>(value & 0x1F) << (PREFIX_BITS * prefixes++);
            return true;
        }
        const uint64_t length = prefixes > 0 ? run + RUN_BIAS : 1;
        run = 0;
        prefixes = 0;
        if (length > static_cast<uint64_t>(pixel_count - filled))
            return false;
        std::memset(pixels + filled, value, length);
        filled += static_cast<int64_t>(length);
        return true;
    }

    // The first word of a data line as hex pairs; a lone last digit and
    // whatever follows a character that is no upper-case hex digit are
    // ignored.
    bool take_line(const bif_line& line)
    {
        const char* word = line.text;
        while (is_blank(*word))
            ++word;
        for (;;) {
            const int high = hex_digit(word[0]);
            if (high < 0)
                return true;
            const int low = hex_digit(word[1]);
            if (low < 0)
                return true;
            if (!take(static_cast<uint8_t>(high << 4 | low)))
                return false;
            word += 2;
        }
    }

    // The closing line of the data: the pixels, or null.
    uint8_t* finish()
    {
        if (!wide) {
            if (filled != pixel_count || prefixes != 0)
                return nullptr;
            uint8_t* done = pixels;
            pixels = nullptr;
            return done;
        }
        const int64_t bytes = pixel_count * 4;
        // An LZSS group of 17 bytes yields at most 8 x 18 bytes: a stream
        // too short for the picture fails before the picture is allocated.
        if (static_cast<int64_t>(stream.size) * 9 < bytes)
            return nullptr;
        auto* out = static_cast<uint8_t*>(getmem_null(static_cast<size_t>(bytes < 128 ? 128 : bytes)));
        if (out == nullptr)
            return nullptr;
        if (_ui_image_decode_lzss(stream.data, stream.size, out, static_cast<size_t>(bytes)) !=
            static_cast<size_t>(bytes)) {
            freemem(out);
            return nullptr;
        }
        return out;
    }

    ~bif_data()
    {
        freemem(pixels);
    }
};

enum class section { before, image, sizes, data };

// Pixels read before a later Resources section changed the picture's size
// or depth no longer fit it: the image needs a Data section again. Returns
// the read's result from then on.
int drop_pixels(ui_image_info* info, int result)
{
    if (info->pixels == nullptr)
        return result;
    freemem_and_null(&info->pixels);
    info->flags &= ~UI_IMGINFO_PIXELS;
    return UI_IMAGE_FAILED;
}

int read_bif(bif_text& text, ui_image_info* info)
{
    *info = ui_image_info{0, 0, 0, 0, -1, -1, nullptr};
    section where = section::before;
    int result = UI_IMAGE_NOT_FORMAT;
    bif_data data;
    bif_line line;
    while (text.next_line(line)) {
        switch (where) {
        case section::before:
            if (line.key_is("Image")) {
                where = section::image;
                result = UI_IMAGE_FAILED;
            }
            break;
        case section::image:
            if (line.key_is(")"))
                return result;
            if (line.key_is("Resources")) {
                where = section::sizes;
            } else if (line.key_is("Data")) {
                const int64_t count = static_cast<int64_t>(info->width) * info->height;
                // A picture needs its depth to know its pixel layout.
                if (count <= 0 || info->depth == 0)
                    return UI_IMAGE_FAILED;
                freemem_and_null(&info->pixels);
                if (!data.start(count, info->depth >= 24))
                    return UI_IMAGE_FAILED;
                info->flags |= UI_IMGINFO_PIXELS;
                where = section::data;
            }
            break;
        case section::sizes: {
            if (line.key_is(")")) {
                where = section::image;
                break;
            }
            const int64_t value = size_value(line);
            if (line.key_is(".Width") || line.key_is(".Height")) {
                if (value < 1 || value > BIF_MAX_SIDE)
                    return UI_IMAGE_FAILED;
                const bool width = line.key_is(".Width");
                int32_t& side = width ? info->width : info->height;
                if (side != value)
                    result = drop_pixels(info, result);
                side = static_cast<int32_t>(value);
                info->flags |= width ? UI_IMGINFO_WIDTH : UI_IMGINFO_HEIGHT;
            } else if (line.key_is(".Depth")) {
                if (!valid_depth(value))
                    return UI_IMAGE_FAILED;
                if (info->depth != value)
                    result = drop_pixels(info, result);
                info->depth = static_cast<int32_t>(value);
                info->flags |= UI_IMGINFO_DEPTH;
            } else if (line.key_is(".HotSpot")) {
                if (!(info->flags & UI_IMGINFO_WIDTH) || !(info->flags & UI_IMGINFO_HEIGHT) || value < 0 ||
                    value >= static_cast<int64_t>(info->width) * info->height)
                    return UI_IMAGE_FAILED;
                info->hot_x = static_cast<int32_t>(value % info->width);
                info->hot_y = static_cast<int32_t>(value / info->width);
                info->flags |= UI_IMGINFO_HOTSPOT;
            }
            break;
        }
        case section::data:
            if (line.key_is(")")) {
                info->pixels = data.finish();
                if (info->pixels == nullptr)
                    return UI_IMAGE_FAILED;
                result = UI_IMAGE_DECODED;
                where = section::image;
            } else if (!data.take_line(line)) {
                return UI_IMAGE_FAILED;
            }
            break;
        }
    }
    // The text ended inside the image: it holds if its data was completed.
    return where == section::data ? UI_IMAGE_FAILED : result;
}

void write_pair(img_out& out, uint8_t value, int& pairs)
{
    if (pairs++ % PAIRS_PER_LINE == 0)
        out.print("\n        ");
    out.print("%02X", value);
}

void write_prefixed_run(img_out& out, int64_t length, uint8_t value, int& pairs)
{
    if (length < RUN_BIAS) {
        for (int64_t i = 0; i < length; ++i)
            write_pair(out, value, pairs);
        return;
    }
    uint64_t rest = static_cast<uint64_t>(length - RUN_BIAS);
    write_pair(out, static_cast<uint8_t>(PREFIX_MARK | (rest & 0x1F)), pairs);
    while (rest >= 32) {
        rest >>= PREFIX_BITS;
        write_pair(out, static_cast<uint8_t>(PREFIX_MARK | (rest & 0x1F)), pairs);
    }
    write_pair(out, value, pairs);
}

struct pair_sink {
    img_out* out;
    int* pairs;
};

void write_stream_byte(void* context, uint8_t value)
{
    auto* sink = static_cast<pair_sink*>(context);
    write_pair(*sink->out, value, *sink->pairs);
}

bool side_readable(int32_t side)
{
    return side >= 1 && side <= BIF_MAX_SIDE;
}

// A picture with a side the reader refuses is refused here too: written, it
// would be a text that reads back as nothing.
int format_bif(const char* name, const ui_image_info* info, img_out& out)
{
    if (name == nullptr || *name == '\0' || info == nullptr || !side_readable(info->width) ||
        !side_readable(info->height))
        return -1;
    out.print("(%s %s\n", "Image", name);
    out.print("    (%s\n", "Resources");
    out.print("        (%s     %d)\n", ".Width", info->width);
    out.print("        (%s    %d)\n", ".Height", info->height);
    out.print("        (%s     %d)\n", ".Depth", info->depth);
    if ((info->flags & UI_IMGINFO_HOTSPOT) && info->hot_x >= 0 && info->hot_y >= 0)
        out.print("        (%s   %d)\n", ".HotSpot", info->hot_x + info->hot_y * info->width);
    out.print("    )\n");
    out.print("    (%s", "Data");
    const int64_t count = info->width > 0 && info->height > 0 ? static_cast<int64_t>(info->width) * info->height : 0;
    int pairs = 0;
    if (count > 0 && info->pixels != nullptr) {
        if (info->depth < 24) {
            int64_t start = 0;
            for (int64_t i = 1; i <= count; ++i) {
                if (i == count || info->pixels[i] != info->pixels[start]) {
                    write_prefixed_run(out, i - start, info->pixels[start], pairs);
                    start = i;
                }
            }
        } else {
            pair_sink sink{&out, &pairs};
            _ui_image_encode_lzss_hex(info->pixels, static_cast<size_t>(count * 4), write_stream_byte, &sink);
        }
    }
    out.print("\n    )\n");
    out.print(")\n");
    out.byte(0);
    return out.failed ? -1 : 0;
}

} // namespace

int _ui_image_read_bif(const uint8_t** data, size_t* size, ui_image_info* info)
{
    const auto* start = reinterpret_cast<const char*>(*data);
    bif_text text{start, start + *size};
    const int result = read_bif(text, info);
    if (result == UI_IMAGE_NOT_FORMAT)
        return result;
    if (result != UI_IMAGE_DECODED)
        freemem_and_null(&info->pixels);
    const auto used = static_cast<size_t>(text.at - start);
    *data += used;
    *size -= used;
    return result;
}

int _ui_image_parse_bif_string(const char* name, const char** text, ui_image_info* info)
{
    if (name == nullptr || *name == '\0' || text == nullptr || *text == nullptr || **text == '\0' || info == nullptr)
        return -1;
    const auto* data = reinterpret_cast<const uint8_t*>(*text);
    size_t size = std::strlen(*text);
    const int result = _ui_image_read_bif(&data, &size, info);
    *text = reinterpret_cast<const char*>(data);
    return result == UI_IMAGE_DECODED ? 0 : -1;
}

int _ui_image_format_bif(const char* name, const ui_image_info* info, uint8_t** text, size_t* size)
{
    if (text == nullptr || size == nullptr)
        return -1;
    img_out out;
    if (format_bif(name, info, out) != 0)
        return -1;
    return out.take(text, size);
}

int _ui_image_write_bif(const char* name, const ui_image_info* info, char** text)
{
    size_t size = 0;
    uint8_t* bytes = nullptr;
    if (text == nullptr || _ui_image_format_bif(name, info, &bytes, &size) != 0)
        return -1;
    *text = reinterpret_cast<char*>(bytes);
    return 0;
}
