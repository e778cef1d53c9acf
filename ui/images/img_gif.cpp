// The GIF reader: giflib reads the blocks and decodes the LZW rows from
// memory; the canvas, its start, the disposal between frames, the placing
// of interlaced rows, transparency, delays and the loop count are ours.
// Every frame comes out as a full-screen depth-24 image drawn over what the
// previous frame left, within a budget of pixels its size sets. One file
// at a time.
#include "ui/images/internal/img_gif.h"

#include <gif_lib.h>

#include <cstdint>
#include <cstring>

#include "ui/images/img_codec.h"
#include "ui/images/internal/img_bytes.h"
#include "ui/images/internal/img_color.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

constexpr size_t SIGNATURE_SIZE = 6;
// One entry for each value of a byte, so no pixel index can fall outside the table.
constexpr int GIF_TABLE_SIZE = 256;
constexpr uint32_t UNUSED_ENTRY = IMG_DIRECT; // opaque black
constexpr uint8_t EXT_GRAPHIC_CONTROL = 0xF9;
constexpr uint8_t EXT_APPLICATION = 0xFF;
constexpr int64_t MAX_PIXELS_PER_CODE = 4096;
constexpr int64_t MAX_CODE_BITS = 12;
// One 12-bit code can stand for at most 4096 pixels, so a byte yields at most 4096 * 8 / 12, which
// is 2731 in these integers.
constexpr int64_t MAX_PIXELS_PER_BYTE = (MAX_PIXELS_PER_CODE * 8 + MAX_CODE_BITS - 1) / MAX_CODE_BITS;
constexpr int64_t SMALL_PICTURE_PIXELS = 1024 * 1024;

// The bytes giflib reads: never past the data's end.
struct gif_source {
    const uint8_t* data;
    size_t size;
    size_t position;
};

int read_source(GifFileType* gif, GifByteType* into, int length)
{
    auto* source = static_cast<gif_source*>(gif->UserData);
    if (length <= 0)
        return 0;
    // The position never passes size, so this cannot wrap around. At the end the copy is shorter
    // than asked, which giflib takes as a failed read.
    const size_t left = source->size - source->position;
    const size_t take = static_cast<size_t>(length) < left ? static_cast<size_t>(length) : left;
    std::memcpy(into, source->data + source->position, take);
    source->position += take;
    return static_cast<int>(take);
}

struct ui_gif_reader {
    GifFileType* gif;
    gif_source source;
    int32_t version; // 87 or 89
    int32_t screen_width;
    int32_t screen_height;
    uint32_t global[GIF_TABLE_SIZE];
    int32_t background; // -1 without a global colour table
    // These three pointers refer to pixels already handed to the caller. The caller must leave
    // those buffers allocated and unchanged until the sequence ends, as the next canvas may be
    // copied from them.
    const uint8_t* previous; // pixels of the frame the next canvas starts from, or null
    const uint8_t* returned; // pixels of the frame returned last
    const uint8_t* before_returned; // what previous was when that frame was made
    int32_t disposal;
    int32_t delay;
    int32_t loop_count;
    int64_t pixels_left; // of the file's budget, for the canvases still to come
};

ui_gif_reader s_reader;

void release_reader()
{
    if (s_reader.gif != nullptr) {
        int error = 0;
        DGifCloseFile(s_reader.gif, &error);
    }
    // Clears the borrowed frame pointers without freeing them; the pixels belong to the caller.
    s_reader = ui_gif_reader{};
}

void fill_table(uint32_t* table, const ColorMapObject* map)
{
    // Every entry is preset, so an index beyond a short colour map gives a defined colour.
    for (int i = 0; i < GIF_TABLE_SIZE; ++i)
        table[i] = UNUSED_ENTRY;
    if (map == nullptr)
        return;
    const int count = map->ColorCount < GIF_TABLE_SIZE ? map->ColorCount : GIF_TABLE_SIZE;
    for (int i = 0; i < count; ++i)
        table[i] = img_rgb_value(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);
}

int open_file(const uint8_t* data, size_t size)
{
    release_reader();
    if (size < SIGNATURE_SIZE || std::memcmp(data, "GIF", 3) != 0 ||
        (std::memcmp(data + 3, "87a", 3) != 0 && std::memcmp(data + 3, "89a", 3) != 0))
        return UI_IMAGE_NOT_FORMAT;
    s_reader.version = data[4] == '7' ? 87 : 89;
    // The source must be in place before DGifOpen, which already reads the header through
    // read_source.
    s_reader.source = {data, size, 0};
    s_reader.pixels_left = img_gif_pixel_budget(size);
    int error = 0;
    s_reader.gif = DGifOpen(&s_reader.source, read_source, &error);
    // The half-set reader is cleaned up by _ui_image_read_gif, which releases it on any result but
    // success.
    if (s_reader.gif == nullptr)
        return UI_IMAGE_FAILED;
    s_reader.screen_width = s_reader.gif->SWidth;
    s_reader.screen_height = s_reader.gif->SHeight;
    fill_table(s_reader.global, s_reader.gif->SColorMap);
    s_reader.background = s_reader.gif->SColorMap != nullptr ? s_reader.gif->SBackGroundColor : -1;
    return UI_IMAGE_DECODED;
}

// Reads an extension's sub-blocks; the transparent index of a graphic
// control goes to transparent.
int read_extension(int32_t* transparent)
{
    int label = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(s_reader.gif, &label, &block) == GIF_ERROR)
        return -1;
    bool looping = false;
    bool first = true;
    while (block != nullptr) {
        // block[0] is the sub-block's length, with the data after it. A packed byte of 5 gives
        // disposal 1 and a transparent index; a delay of 7 hundredths becomes 70 milliseconds.
        if (label == EXT_GRAPHIC_CONTROL && first && block[0] >= 4) {
            s_reader.disposal = (block[1] >> 2) & 7;
            s_reader.delay = static_cast<int32_t>(img_le16(block + 2)) * 10;
            if (block[1] & 1)
                *transparent = block[4];
        } else if (label == EXT_APPLICATION && first) {
            // Only these two application names make the following sub-blocks count as loop data.
            looping = block[0] == 11 && (std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 ||
                                         std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0);
        } else if (looping && block[0] >= 3 && (block[1] & 7) == 1) {
            const int32_t count = static_cast<int32_t>(img_le16(block + 2));
            // A count of 0 in the file means endless looping and is passed on as -1, because 0
            // here means that no count was given.
            s_reader.loop_count = count == 0 ? -1 : count;
        }
        first = false;
        if (DGifGetExtensionNext(s_reader.gif, &block) == GIF_ERROR)
            return -1;
    }
    return 0;
}

// The frame being drawn.
struct gif_frame {
    int32_t left, top, width, height;
    bool interlaced;
    uint32_t table[GIF_TABLE_SIZE];
    int32_t transparent;
    uint8_t* canvas;
};

void start_canvas(gif_frame& frame, int64_t pixel_count)
{
    // The canvas continues from the kept frame, so pixels this frame leaves out show the earlier
    // picture.
    if (s_reader.previous != nullptr) {
        std::memcpy(frame.canvas, s_reader.previous, static_cast<size_t>(pixel_count) * 4);
        return;
    }
    uint32_t fill;
    uint8_t kind = UI_IMG_KIND_DIRECT;
    if (frame.transparent >= 0) {
        // With a transparent index the empty canvas is marked transparent but still carries that
        // entry's colour. Without one it takes the background entry, or entry 0 if there is no
        // global table.
        fill = frame.table[frame.transparent];
        kind |= UI_IMG_KIND_TRANSPARENT;
    } else {
        fill = frame.table[s_reader.background >= 0 ? s_reader.background : 0];
    }
    for (int64_t i = 0; i < pixel_count; ++i) {
        img_put_color(frame.canvas + i * 4, fill);
        frame.canvas[i * 4 + 3] = kind;
    }
}

void place_row(const gif_frame& frame, int32_t row, const uint8_t* indices)
{
    const int64_t y = static_cast<int64_t>(frame.top) + row;
    // Frames may reach past the screen; rows below it and columns to the right of it are dropped.
    if (y >= s_reader.screen_height || frame.left >= s_reader.screen_width)
        return;
    const int32_t columns = frame.width < s_reader.screen_width - frame.left ? frame.width
                                                                             : s_reader.screen_width - frame.left;
    uint8_t* out = frame.canvas + (y * s_reader.screen_width + frame.left) * 4;
    // Without transparency the value is -1, which no index byte equals, so every pixel is drawn.
    for (int32_t x = 0; x < columns; ++x, out += 4)
        if (indices[x] != frame.transparent)
            img_put_color(out, frame.table[indices[x]]);
}

// The frame's rows in file order: row r of the stream is placed at its
// interlaced position.
int32_t row_of(const gif_frame& frame, int32_t line)
{
    if (!frame.interlaced)
        return line;
    static const int32_t starts[] = {0, 4, 2, 1};
    static const int32_t steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        if (starts[pass] >= frame.height)
            continue;
        const int32_t rows = (frame.height - starts[pass] + steps[pass] - 1) / steps[pass];
        if (line < rows)
            return starts[pass] + line * steps[pass];
        line -= rows;
    }
    return frame.height;
}

int decode_image(ui_image_info* info, int32_t transparent)
{
    if (DGifGetImageDesc(s_reader.gif) == GIF_ERROR)
        return UI_IMAGE_FAILED;
    const GifImageDesc& desc = s_reader.gif->Image;
    gif_frame frame{};
    frame.left = desc.Left;
    frame.top = desc.Top;
    // A frame size of 0 stands for the whole screen.
    frame.width = desc.Width > 0 ? desc.Width : s_reader.screen_width;
    frame.height = desc.Height > 0 ? desc.Height : s_reader.screen_height;
    frame.interlaced = desc.Interlace;
    frame.transparent = transparent;
    if (desc.ColorMap != nullptr)
        fill_table(frame.table, desc.ColorMap);
    else
        std::memcpy(frame.table, s_reader.global, sizeof frame.table);
    const int32_t canvas_bytes = img_buffer_size(s_reader.screen_width, s_reader.screen_height, 4);
    const int64_t canvas_pixels = static_cast<int64_t>(s_reader.screen_width) * s_reader.screen_height;
    // Each frame costs a full screen, however small it is itself. A budget of 1048576 pixels
    // allows one frame of a 1000x1000 screen, and the second fails.
    if (canvas_bytes < 0 || frame.width > 0xFFFF || canvas_pixels > s_reader.pixels_left)
        return UI_IMAGE_FAILED;
    s_reader.pixels_left -= canvas_pixels;
    frame.canvas = static_cast<uint8_t*>(getmem_null(static_cast<size_t>(canvas_bytes)));
    auto* indices = static_cast<uint8_t*>(getmem_null(static_cast<size_t>(frame.width)));
    if (frame.canvas == nullptr || indices == nullptr) {
        freemem(frame.canvas);
        freemem(indices);
        return UI_IMAGE_FAILED;
    }
    start_canvas(frame, static_cast<int64_t>(s_reader.screen_width) * s_reader.screen_height);
    // giflib hands the rows over in stream order; the rows the data never
    // reached keep the canvas as it started.
    for (int32_t line = 0; line < frame.height; ++line) {
        if (DGifGetLine(s_reader.gif, indices, frame.width) == GIF_ERROR) {
            // Running out of data keeps the rows decoded so far; any other error discards the
            // frame.
            if (s_reader.gif->Error != D_GIF_ERR_READ_FAILED) {
                freemem(frame.canvas);
                freemem(indices);
                return UI_IMAGE_FAILED;
            }
            // Marking all input as used leaves the caller with size 0, so no further frame is
            // tried after a cut-off one.
            s_reader.source.position = s_reader.source.size;
            break;
        }
        place_row(frame, row_of(frame, line), indices);
    }
    freemem(indices);
    *info = ui_image_info{UI_IMGINFO_DECODED, s_reader.screen_width, s_reader.screen_height, 24, -1, -1, frame.canvas};
    return UI_IMAGE_DECODED;
}

int _ui_gif_decode_frame(ui_image_info* info)
{
    // These values describe one frame only, so they are reset before the extensions ahead of the
    // next image are read.
    s_reader.disposal = 0;
    s_reader.delay = 0;
    s_reader.loop_count = 0;
    int32_t transparent = -1;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(s_reader.gif, &record) == GIF_ERROR)
            return UI_IMAGE_FAILED;
        switch (record) {
        case TERMINATE_RECORD_TYPE:
            *info = ui_image_info{0, 0, 0, 0, -1, -1, nullptr};
            // The end of the file is a success with null pixels and no flags, which is how a
            // caller tells it from a frame.
            s_reader.source.position = s_reader.source.size;
            return UI_IMAGE_DECODED;
        case EXTENSION_RECORD_TYPE:
            if (read_extension(&transparent) != 0)
                return UI_IMAGE_FAILED;
            break;
        case IMAGE_DESC_RECORD_TYPE:
            return decode_image(info, transparent);
        default:
            return UI_IMAGE_FAILED;
        }
    }
}

} // namespace

int64_t img_gif_pixel_budget(size_t file_size)
{
    // Tested before multiplying, so the product cannot overflow.
    if (file_size > static_cast<size_t>(INT64_MAX / MAX_PIXELS_PER_BYTE))
        return INT64_MAX;
    const int64_t given = static_cast<int64_t>(file_size) * MAX_PIXELS_PER_BYTE;
    // The floor serves small files: 100 bytes would give 273100 pixels and get 1048576, while 1000
    // bytes get 2731000.
    return given > SMALL_PICTURE_PIXELS ? given : SMALL_PICTURE_PIXELS;
}

int _ui_image_read_gif(const uint8_t** data, size_t* size, ui_image_info* info, ui_image_frame_state* state)
{
    // A continued sequence reads from the source stored at opening and ignores the data passed
    // now, so that buffer must stay alive. Any other call starts afresh and closes a sequence
    // still open.
    const bool next_frame = state != nullptr && state->cookie == &s_reader && s_reader.gif != nullptr;
    if (next_frame) {
        // This is the disposal of the frame returned last; it has to be applied before decoding
        // resets it.
        switch (s_reader.disposal) {
        case 0:
        case 1:
            s_reader.previous = s_reader.returned;
            break;
        case 2:
            // Starts the next frame on a newly filled canvas.
            s_reader.previous = nullptr;
            break;
        default:
            // Goes back to the picture that the last frame was drawn over.
            s_reader.previous = s_reader.before_returned;
            break;
        }
    } else {
        const int opened = open_file(*data, *size);
        if (opened != UI_IMAGE_DECODED) {
            release_reader();
            return opened;
        }
    }
    const uint8_t* base = s_reader.previous;
    const int result = _ui_gif_decode_frame(info);
    *data = s_reader.source.data + s_reader.source.position;
    *size = s_reader.source.size - s_reader.source.position;
    // Without a state there is no way to continue, so only the first frame is read and the reader
    // is closed.
    const bool more = result == UI_IMAGE_DECODED && info->pixels != nullptr && *size > 0 && state != nullptr;
    if (state != nullptr) {
        state->cookie = more ? &s_reader : nullptr;
        // Copied out before release_reader clears them.
        state->delay = s_reader.delay;
        state->loop_count = s_reader.loop_count;
    }
    if (!more) {
        release_reader();
        return result;
    }
    // Kept for a frame whose disposal asks for the earlier picture back.
    s_reader.before_returned = base;
    s_reader.returned = info->pixels;
    return result;
}
