// Icon and cursor files: the reader of their entries (bitmaps with a mask,
// or PNG images), main entry first, and the writers of one bitmap (reduced
// to at most 256 colours) or one PNG image. A cursor keeps its hot spot in
// entry bytes 2 and 3.
#include <algorithm>
#include <cstring>

#include "ui/images/img_codec.h"
#include "ui/images/img_quantize.h"
#include "ui/images/internal/img_bytes.h"
#include "ui/images/internal/img_color.h"
#include "ui/images/internal/img_dib.h"
#include "ui/images/internal/img_exact.h"
#include "ui/images/internal/img_png.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

constexpr size_t DIRECTORY_SIZE = 6;
constexpr size_t ENTRY_SIZE = 16;
constexpr int32_t ICO_MAX_SIDE = 256;
// An icon of 32 by 32 is preferred as the first picture handed out; _ui_ico_decode_entry looks for
// it.
constexpr int32_t MAIN_SIDE = 32;
// An entry that starts with these eight bytes goes to the PNG reader; anything else is treated as
// a bitmap header.
constexpr uint8_t PNG_START[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Reading state kept between calls, so that one file can be handed out entry by entry. The data
// pointer is borrowed: the caller's bytes must stay in place until the last entry has been read.
// With count 3, next runs 0, 1, 2, 3 and yields the main entry followed by entries 0, 1 and 2, so
// the main entry appears twice.
struct ui_ico_reader {
    const uint8_t* data;
    size_t size;
    bool cursor;
    uint32_t count;
    uint32_t next; // entry index + 1; 0 while the main entry is to come
};

// The single reader of the program: starting on another file overwrites a reading still in
// progress. Its address also serves as the cookie that marks a frame state as belonging to this
// reader.
ui_ico_reader s_ico;

// Clears the reader before checking anything, so that a refused header leaves s_ico.data null and
// no later call can continue from it. A wrong start means another format, while a bad entry count
// in a proper directory is a failure.
int _ui_ico_read_header(const uint8_t* data, size_t size)
{
    s_ico = ui_ico_reader{};
    // The size test must stay first, since the words after it are read without a check. Type 1 is
    // an icon, type 2 a cursor.
    if (size < DIRECTORY_SIZE || img_le16(data) != 0 || (img_le16(data + 2) != 1 && img_le16(data + 2) != 2))
        return UI_IMAGE_NOT_FORMAT;
    const uint32_t count = img_le16(data + 4);
    // Dividing the remaining size avoids a multiplication, and it guarantees that entry_at stays
    // inside the data for each index below count. With 22 bytes (22 - 6) / 16 allows one entry,
    // with 21 bytes none.
    if (count == 0 || count > (size - DIRECTORY_SIZE) / ENTRY_SIZE)
        return UI_IMAGE_FAILED;
    // A lone entry starts at next 1, which skips the search for a main entry and keeps it from
    // being delivered twice.
    s_ico = {data, size, img_le16(data + 2) == 2, count, count <= 1 ? 1u : 0u};
    return UI_IMAGE_DECODED;
}

// Does no range check: the index must be below s_ico.count, which the header check has matched to
// the data size.
const uint8_t* entry_at(uint32_t index)
{
    return s_ico.data + DIRECTORY_SIZE + ENTRY_SIZE * index;
}

// A directory byte cannot hold 256, so 0 stands for it. write_directory does the reverse.
int32_t side(uint8_t byte)
{
    return byte == 0 ? ICO_MAX_SIDE : byte;
}

// A bitmap entry: its header, colour rows and mask rows.
int decode_bitmap(const uint8_t* start, const uint8_t* end, ui_image_info* info)
{
    // The header fields below are read at fixed offsets, so a whole header must be present first.
    if (end - start < DIB_HEADER_SIZE)
        return -1;
    const uint32_t header_size = img_le32(start);
    // A larger header is accepted and skipped by its own size, as long as it ends within the
    // entry.
    if (header_size < DIB_HEADER_SIZE || header_size > static_cast<size_t>(end - start))
        return -1;
    const auto width = static_cast<int32_t>(img_le32(start + 4));
    const auto height = static_cast<int32_t>(img_le32(start + 8));
    if (width < 0 || height < 0)
        return -1;
    // The sides in the bitmap header win over those of the directory; a zero leaves the
    // directory's value in info.
    if (width != 0)
        info->width = width;
    // The height in the header counts the colour rows and the mask rows together, so 64 means a
    // picture 32 high.
    if (height != 0)
        info->height = height / 2;
    // The decoder gets the address of this pointer, because the mask is read from wherever it
    // leaves it after the colour rows.
    const uint8_t* at = start + header_size;
    if (_ui_image_decode_dib(&at, end, static_cast<int32_t>(img_le16(start + 12)),
                             static_cast<int32_t>(img_le16(start + 14)), 0, img_le32(start + 32), 0, info) != 0)
        return -1;
    const int64_t mask_row = img_dib_row_size(info->width, 1);
    // The mask must fit in what is left of the entry. By now the pixels are allocated, so this way
    // out has to free them.
    if (static_cast<uint64_t>(mask_row) * static_cast<uint64_t>(info->height) > static_cast<uint64_t>(end - at)) {
        freemem_and_null(&info->pixels);
        return -1;
    }
    // Mask rows are stored bottom up: row 0 of the mask belongs to the last picture row.
    for (int32_t r = 0; r < info->height; ++r, at += mask_row) {
        uint8_t* out = info->pixels + static_cast<int64_t>(info->height - 1 - r) * info->width * 4;
        for (int32_t x = 0; x < info->width; ++x, out += 4) {
            // The leftmost pixel is the highest bit. For x = 10 this tests bit 5 of byte 1. A
            // clear bit leaves the pixel as decoded.
            if (!((at[x / 8] >> (7 - x % 8)) & 1))
                continue;
            // At depth 32 the fourth byte is alpha and becomes 0; at other depths it holds flags,
            // so the transparent bit is added and the rest kept.
            if (info->depth == 32)
                out[3] = 0;
            else
                out[3] |= UI_IMG_KIND_TRANSPARENT;
        }
    }
    return 0;
}

// Picks the entry from s_ico.next, works out where its bytes end and decodes them as PNG or
// bitmap. The result goes to info only on success, and s_ico.next is left for the caller to
// advance.
int _ui_ico_decode_entry(ui_image_info* info)
{
    uint32_t index = 0;
    if (s_ico.next == 0) {
        // Without a 32 by 32 entry the last one is the main entry; with several, the first match
        // wins.
        index = s_ico.count - 1;
        for (uint32_t i = 0; i < s_ico.count; ++i) {
            if (side(entry_at(i)[0]) == MAIN_SIDE && side(entry_at(i)[1]) == MAIN_SIDE) {
                index = i;
                break;
            }
        }
    } else {
        index = s_ico.next - 1;
    }
    const uint8_t* entry = entry_at(index);
    // The directory's sides are only a starting value, which decode_bitmap may replace. A hot spot
    // of -1, -1 means none.
    ui_image_info decoded{UI_IMGINFO_DECODED, side(entry[0]), side(entry[1]), 0, -1, -1, nullptr};
    if (s_ico.cursor) {
        decoded.flags |= UI_IMGINFO_HOTSPOT;
        decoded.hot_x = entry[2];
        decoded.hot_y = entry[3];
    }
    const uint32_t offset = img_le32(entry + 12);
    // The size field of the entry is not consulted. The image runs to the start of the next
    // entry's image if that lies later and within the file, otherwise to the end of the file. In a
    // file of 2000 bytes with images at 38 and 1000, the first spans 38 to 1000; were the second
    // at 20, it would span 38 to 2000.
    size_t end = s_ico.size;
    if (index + 1 < s_ico.count) {
        const uint32_t next_offset = img_le32(entry_at(index + 1) + 12);
        if (next_offset > offset && next_offset < end)
            end = next_offset;
    }
    // Also catches an offset past the end of the file, before a pointer is formed from it.
    if (offset >= end)
        return UI_IMAGE_FAILED;
    const uint8_t* start = s_ico.data + offset;
    const size_t length = end - offset;
    if (length >= sizeof PNG_START && std::memcmp(start, PNG_START, sizeof PNG_START) == 0) {
        // The PNG reader gets its own copies of pointer and size, so the caller's input position
        // is not touched here.
        const uint8_t* png = start;
        size_t png_size = length;
        ui_image_info image{};
        if (_ui_image_read_png(&png, &png_size, &image, nullptr) != UI_IMAGE_DECODED)
            return UI_IMAGE_FAILED;
        // The PNG supplies its own sides, so only the hot spot is carried over from the directory.
        image.flags |= decoded.flags & UI_IMGINFO_HOTSPOT;
        image.hot_x = decoded.hot_x;
        image.hot_y = decoded.hot_y;
        *info = image;
    } else {
        if (decode_bitmap(start, s_ico.data + end, &decoded) != 0)
            return UI_IMAGE_FAILED;
        *info = decoded;
    }
    return UI_IMAGE_DECODED;
}

} // namespace

// Delivers one entry per call. The first call opens the file; later calls with the same state go
// on from s_ico and do not look at the input again. Without a state only one picture is read.
int _ui_image_read_ico(const uint8_t** data, size_t* size, ui_image_info* info, ui_image_frame_state* state)
{
    // The cookie alone is not enough: the reader is cleared after the last entry, and a state with
    // an old cookie must then open its input afresh.
    const bool next_frame = state != nullptr && state->cookie == &s_ico && s_ico.data != nullptr;
    if (!next_frame) {
        // A refused header returns with the input position and the state unchanged.
        const int opened = _ui_ico_read_header(*data, *size);
        if (opened != UI_IMAGE_DECODED)
            return opened;
    }
    const int result = _ui_ico_decode_entry(info);
    ++s_ico.next;
    // After the increment next is the entry index plus 1, so a value equal to count still means
    // one entry to come.
    const bool more = result == UI_IMAGE_DECODED && s_ico.next <= s_ico.count && state != nullptr;
    if (state != nullptr) {
        state->cookie = more ? &s_ico : nullptr;
        state->delay = UI_IMAGE_NO_DELAY;
        state->loop_count = 0;
    }
    // While entries remain, the input is left where it was. After the last one, or after a
    // failure, it is marked as used up and the borrowed pointer is dropped.
    if (!more) {
        *data += *size;
        *size = 0;
        s_ico = ui_ico_reader{};
    }
    return result;
}

// ---- Writers -------------------------------------------------------------------

namespace {

// Writes the directory and its single entry, 22 bytes in all. The caller appends exactly
// image_size bytes right after it.
void write_directory(img_out& out, int cursor, const ui_image_info* info, uint32_t image_size)
{
    // The flag and both coordinates must be valid together; otherwise a cursor gets the hot spot
    // 0, 0.
    const bool hot_spot = (info->flags & UI_IMGINFO_HOTSPOT) && info->hot_x >= 0 && info->hot_y >= 0;
    out.le16(0);
    out.le16(cursor ? 2 : 1);
    out.le16(1);
    out.byte(static_cast<uint8_t>(info->width >= ICO_MAX_SIDE ? 0 : info->width));
    out.byte(static_cast<uint8_t>(info->height >= ICO_MAX_SIDE ? 0 : info->height));
    out.byte(cursor ? static_cast<uint8_t>(hot_spot ? info->hot_x : 0) : 16);
    out.byte(cursor ? static_cast<uint8_t>(hot_spot ? info->hot_y : 0) : 0);
    out.le32(0);
    out.le32(image_size);
    // The image starts directly behind directory and entry, at offset 6 + 16 = 22.
    out.le32(DIRECTORY_SIZE + ENTRY_SIZE);
}

// Both builders check this before they allocate. It caps a picture at 65536 pixels, which keeps
// their size calculations small.
bool fits_an_icon(const ui_image_info* info)
{
    return info->width > 0 && info->height > 0 && info->width <= ICO_MAX_SIDE && info->height <= ICO_MAX_SIDE &&
           info->pixels != nullptr;
}

// The pixels as 32-bit R, G, B, A: direct pixels with alpha 255 (0 when
// transparent), indices through the colour table, transparent ones all 0.
uint8_t* rgba_copy(const ui_image_info* info)
{
    // Reads four bytes per pixel, so it suits only depths of 24 and above; packed index pictures
    // must not come here.
    const int64_t count = static_cast<int64_t>(info->width) * info->height;
    auto* copy = static_cast<uint8_t*>(getmem_null(static_cast<size_t>(count) * 4));
    if (copy == nullptr)
        return nullptr;
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t* source = info->pixels + i * 4;
        uint8_t* out = copy + i * 4;
        // Depth 32 keeps its alpha as it is. At depth 24 the fourth byte tells a direct colour
        // from an index held in the first byte.
        if (info->depth == 32) {
            std::memcpy(out, source, 4);
        } else if (source[3] & UI_IMG_KIND_DIRECT) {
            std::memcpy(out, source, 3);
            out[3] = source[3] & UI_IMG_KIND_TRANSPARENT ? 0 : 255;
        } else if (source[0] != UI_IMG_TRANSPARENT_INDEX) {
            img_put_color(out, img_color_value(source[0]));
            out[3] = 255;
        }
    }
    return copy;
}

} // namespace

// Reduces the picture to a colour table and one table position per pixel, then writes header,
// table, colour rows and mask rows from these two alone.
int _ui_image_icon_bmp(int cursor, const ui_image_info* info, uint8_t** data, size_t* size)
{
    if (info == nullptr || data == nullptr || size == nullptr || !fits_an_icon(info))
        return -1;
    const int32_t width = info->width;
    const int32_t height = info->height;
    const int64_t count = static_cast<int64_t>(width) * height;
    // Depths below 8 give 4-bit rows with 16 table entries, all others 8-bit rows with 256.
    const int32_t bits = info->depth < 8 ? 4 : 8;
    const int32_t entries = bits == 4 ? 16 : 256;
    uint32_t table[256] = {};
    // Per pixel: its table position, or -1 for a transparent pixel.
    auto* positions = static_cast<int16_t*>(getmem_null(static_cast<size_t>(count) * sizeof(int16_t)));
    if (positions == nullptr)
        return -1;
    // Low depths keep their indices: the table follows the standard palette, so the low four bits
    // of a pixel are already its position.
    if (bits == 4) {
        const uint8_t* palette = _ui_image_std_palette(info->depth);
        for (int32_t i = 0; i < 16; ++i)
            table[i] = img_color_value(palette != nullptr ? palette[i] : 0);
        for (int64_t i = 0; i < count; ++i)
            positions[i] = static_cast<int16_t>(info->pixels[i] == UI_IMG_TRANSPARENT_INDEX ? -1 : info->pixels[i] & 0xF);
    } else {
        // The distinct colours of the visible pixels in ascending order of
        // their colour value, each pixel the position of its colour.
        uint8_t* quantised = nullptr;
        if (info->depth >= 24) {
            quantised = rgba_copy(info);
            if (quantised == nullptr || _ui_image_quantize(quantised, count, quantised, 256, 8, 0) < 0) {
                freemem(quantised);
                freemem(positions);
                return -1;
            }
        }
        // Gives the colour of a pixel and whether it is visible. Both passes below use it, so they
        // agree on which pixels count. After quantising, any alpha other than 0 counts as fully
        // visible.
        auto value_at = [&](int64_t i, uint32_t* value) {
            if (quantised != nullptr) {
                const uint8_t* p = quantised + i * 4;
                *value = img_rgb_value(p[0], p[1], p[2]);
                return p[3] != 0;
            }
            if (info->pixels[i] == UI_IMG_TRANSPARENT_INDEX)
                return false;
            *value = img_color_value(info->pixels[i]);
            return true;
        };
        auto* values = static_cast<uint32_t*>(getmem_null(static_cast<size_t>(count) * sizeof(uint32_t)));
        int64_t visible = 0;
        // A transparent pixel does not advance visible, so its slot is reused by the next one.
        for (int64_t i = 0; values != nullptr && i < count; ++i)
            if (value_at(i, &values[visible]))
                ++visible;
        if (values != nullptr) {
            // std::unique removes only neighbouring duplicates, and the binary search below needs
            // ascending order as well.
            std::sort(values, values + visible);
            const int64_t distinct = std::unique(values, values + visible) - values;
            const int64_t kept = distinct < 256 ? distinct : 256;
            std::copy(values, values + kept, table);
            for (int64_t i = 0; i < count; ++i) {
                uint32_t value = 0;
                if (!value_at(i, &value)) {
                    positions[i] = -1;
                    continue;
                }
                // With the table 10, 40, 90 the value 40 gets position 1. A value above the last
                // kept colour falls back to position 0.
                const uint32_t* found = std::lower_bound(table, table + kept, value);
                positions[i] = static_cast<int16_t>(found < table + kept ? found - table : 0);
            }
        }
        freemem(values);
        freemem(quantised);
        if (values == nullptr) {
            freemem(positions);
            return -1;
        }
    }
    const int64_t color_row = img_dib_row_size(width, bits);
    const int64_t mask_row = img_dib_row_size(width, 1);
    // For 32 by 32 at 8 bits the rows take 32 and 4 bytes, so (32 + 4) * 32 = 1152; the table adds
    // another 1024.
    const auto image_size = static_cast<uint32_t>((color_row + mask_row) * height);
    const uint32_t bitmap_size = DIB_HEADER_SIZE + 4 * static_cast<uint32_t>(entries) + image_size;
    img_out out(DIRECTORY_SIZE + ENTRY_SIZE + bitmap_size);
    write_directory(out, cursor, info, bitmap_size);
    // The height is doubled to cover the mask rows, which decode_bitmap halves again.
    img_dib_write_header(out, width, height * 2, bits, image_size);
    for (int32_t i = 0; i < entries; ++i)
        img_dib_write_entry(out, table[i]);
    // Rows go out bottom up, as bitmaps store them.
    for (int32_t r = height - 1; r >= 0; --r) {
        uint8_t* row = out.reserve(static_cast<size_t>(color_row));
        if (row == nullptr)
            break;
        // Zeroing clears the padding and gives the 4-bit case, which ORs two pixels into a byte, a
        // clean start.
        std::memset(row, 0, static_cast<size_t>(color_row));
        for (int32_t x = 0; x < width; ++x) {
            const int16_t position = positions[static_cast<int64_t>(r) * width + x];
            // A transparent pixel gets position 0 as a filler; its mask bit marks it as
            // transparent.
            const auto value = static_cast<uint8_t>(position < 0 ? 0 : position);
            if (bits == 8)
                row[x] = value;
            else
                row[x / 2] = static_cast<uint8_t>(row[x / 2] | (x % 2 ? value : value << 4));
        }
        out.size += static_cast<size_t>(color_row);
    }
    // The mask follows in the same bottom-up order. A set bit means transparent, highest bit
    // first: x = 10 sets 0x20 in byte 1.
    for (int32_t r = height - 1; r >= 0; --r) {
        uint8_t* row = out.reserve(static_cast<size_t>(mask_row));
        if (row == nullptr)
            break;
        std::memset(row, 0, static_cast<size_t>(mask_row));
        for (int32_t x = 0; x < width; ++x)
            if (positions[static_cast<int64_t>(r) * width + x] < 0)
                row[x / 8] = static_cast<uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
        out.size += static_cast<size_t>(mask_row);
    }
    freemem(positions);
    return out.take(data, size);
}

// The PNG is encoded first because the directory ahead of it has to state its length.
int _ui_image_icon_png(int cursor, const ui_image_info* info, uint8_t** data, size_t* size)
{
    if (info == nullptr || data == nullptr || size == nullptr || !fits_an_icon(info))
        return -1;
    uint8_t* png = nullptr;
    size_t png_size = 0;
    if (_ui_png_encode(info, img_png_bits(info), &png, &png_size) != 0)
        return -1;
    img_out out(DIRECTORY_SIZE + ENTRY_SIZE + png_size);
    write_directory(out, cursor, info, static_cast<uint32_t>(png_size));
    out.append(png, png_size);
    freemem(png);
    return out.take(data, size);
}

namespace {

using IconBuildFn = int(int cursor, const ui_image_info* info, uint8_t** data, size_t* size);

// The four writers: a cursor refuses only window colours, an icon also a
// hot spot.
template <int Cursor, IconBuildFn* Build>
int write_icon(const ui_image_info* info, uint8_t** data, size_t* size)
{
    // The null test comes first because the refusal rule inspects the picture.
    if (info == nullptr || img_exact_refuses(info, Cursor ? img_exact_rule::cursor : img_exact_rule::icon))
        return -1;
    return Build(Cursor, info, data, size);
}

} // namespace

int _ui_image_write_ico(const char*, const ui_image_info* info, uint8_t** data, size_t* size)
{
    return write_icon<0, _ui_image_icon_bmp>(info, data, size);
}

int _ui_image_write_cur(const char*, const ui_image_info* info, uint8_t** data, size_t* size)
{
    return write_icon<1, _ui_image_icon_bmp>(info, data, size);
}

int _ui_image_write_ico_png(const char*, const ui_image_info* info, uint8_t** data, size_t* size)
{
    return write_icon<0, _ui_image_icon_png>(info, data, size);
}

int _ui_image_write_cur_png(const char*, const ui_image_info* info, uint8_t** data, size_t* size)
{
    return write_icon<1, _ui_image_icon_png>(info, data, size);
}
