// The decoding dispatch: the readers tried in order on unknown data, the
// frames of a multi-frame file collected one call at a time; the writer
// table chosen by a format id; the refused formats TIFF and SVG.
#include <cstring>

#include "ui/database/ui_msg.h"
#include "ui/images/img_codec.h"
#include "ui/images/img_markup.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Finds the reader that recognises a block of image data, gathers its frames into one array, and
// picks a writer by the format id stored in an image's flags. _ui_image_decode_frames offers the
// data to the readers in turn and stays with the first that does not decline. It calls that reader
// again while the frame state holds a cookie. _ui_image_decode_data builds on it and keeps just
// the first frame. Frame arrays and pixels pass to the caller on success.
constexpr int32_t MIN_FRAME_DELAY = 90;

// Gives readers without a frame state the signature the table needs. The state is never touched,
// so its cookie stays null and decoding stops after one frame.
template <int (*Read)(const uint8_t**, size_t*, ui_image_info*)>
int single_frame(const uint8_t** data, size_t* size, ui_image_info* info, ui_image_frame_state*)
{
    return Read(data, size, info);
}

// Order decides who gets the data first. The SVG probe has to parse the whole input, so standing
// last it runs only when all the others have declined.
ImageReadFn* const s_readers[] = {
    _ui_image_read_png,
    _ui_image_read_gif,
    single_frame<_ui_image_read_jpeg>,
    single_frame<_ui_image_read_bmp>,
    _ui_image_read_ico,
    single_frame<_ui_image_read_pcx>,
    single_frame<_ui_image_probe_tiff>,
    single_frame<_ui_image_read_bif>,
    single_frame<_ui_image_probe_svg>,
};

// Makes the row for the format "none" fail with -1, the same result as an id that has no row.
int write_nothing(const char*, const ui_image_info*, uint8_t**, size_t*)
{
    return -1;
}

struct writer_row {
    int32_t format_code; // the format id in bits 24 to 31
    ImageWriteFn* write;
};

// Shifts the id to where the image flags hold it, so rows compare directly with the masked flags.
constexpr int32_t code(int32_t format)
{
    return format << UI_IMGINFO_FORMAT_SHIFT;
}

const writer_row s_writers[] = {
    {code(UI_IMAGE_FORMAT_BIF), _ui_image_format_bif},
    {code(UI_IMAGE_FORMAT_PCX), _ui_image_write_pcx},
    {code(UI_IMAGE_FORMAT_NONE), write_nothing},
    {code(UI_IMAGE_FORMAT_BMP), _ui_image_write_bmp},
    {code(UI_IMAGE_FORMAT_ICO), _ui_image_write_ico},
    {code(UI_IMAGE_FORMAT_CUR), _ui_image_write_cur},
    {code(UI_IMAGE_FORMAT_ICO_PNG), _ui_image_write_ico_png},
    {code(UI_IMAGE_FORMAT_CUR_PNG), _ui_image_write_cur_png},
    {code(UI_IMAGE_FORMAT_JPEG), _ui_image_write_jpeg},
    {code(UI_IMAGE_FORMAT_PNG), _ui_image_write_png},
};

int32_t s_format_flag = 1;

// Only frames deeper than 24 are reduced; palette and 24-bit frames stay as decoded.
void reduce_deep(ui_image_info* frame)
{
    if (frame->depth > 24)
        _ui_image_reduce_rgba(frame);
}

// Raises short or zero delays: 40 becomes 90, while 120 stays.
int32_t at_least_min(int32_t delay)
{
    return delay <= MIN_FRAME_DELAY ? MIN_FRAME_DELAY : delay;
}

// The frames collected so far; frees them unless handed over.
struct frame_list {
    ui_image_info* frames = nullptr;
    int32_t* delays = nullptr; // made with the second frame, when asked for
    int32_t count = 0;
    int32_t capacity = 0;

    // Appends a frame; a delay is kept when with_delays, the first frame's
    // delay joining the array with the second frame.
    bool append(const ui_image_info& frame, bool with_delays, int32_t first_delay, int32_t delay)
    {
        // Capacity grows 4, 8, 16 and so on. It is raised only after both arrays have grown, and
        // each new pointer is stored at once, so a failure halfway leaves blocks the destructor
        // can still free.
        if (count == capacity) {
            const int32_t grown = capacity == 0 ? 4 : capacity * 2;
            auto* more = static_cast<ui_image_info*>(relocmem(frames, sizeof(ui_image_info) * grown));
            if (more == nullptr)
                return false;
            frames = more;
            if (delays != nullptr) {
                auto* more_delays = static_cast<int32_t*>(relocmem(delays, sizeof(int32_t) * grown));
                if (more_delays == nullptr)
                    return false;
                delays = more_delays;
            }
            capacity = grown;
        }
        // A single frame never gets a delay array. When the second arrives, the array is made at
        // full capacity and entry 0 is filled in from first_delay.
        if (with_delays && count > 0) {
            if (delays == nullptr) {
                delays = static_cast<int32_t*>(getmem(sizeof(int32_t) * static_cast<size_t>(capacity)));
                if (delays == nullptr)
                    return false;
                delays[0] = at_least_min(first_delay);
            }
            delays[count] = at_least_min(delay);
        }
        // Only here does the list take over the frame's pixels. After a false return they still
        // belong to the caller.
        frames[count++] = frame;
        return true;
    }

    ~frame_list()
    {
        for (int32_t i = 0; i < count; ++i)
            freemem(frames[i].pixels);
        freemem(frames);
        freemem(delays);
    }
};

} // namespace

// Returns the number of frames, or -1 with *frames left unset. The file name serves only for
// messages but must not be empty; delays may be null when not wanted.
int32_t _ui_image_decode_frames(const char* file_name, const uint8_t* data, size_t size, ui_image_info** frames,
                                int32_t** delays)
{
    if (file_name == nullptr || *file_name == '\0' || data == nullptr || frames == nullptr)
        return -1;
    // Readers get these copies by address. They are not reset between candidates, so a reader that
    // declines must leave them as it found them.
    const uint8_t* at = data;
    size_t left = size;
    ui_image_frame_state state{};
    ui_image_info frame{};
    ImageReadFn* reader = nullptr;
    int result = UI_IMAGE_NOT_FORMAT;
    for (ImageReadFn* candidate : s_readers) {
        // Each candidate starts from a blank state and frame, with nothing left over from one that
        // declined.
        state = {};
        frame = {};
        result = candidate(&at, &left, &frame, &state);
        if (result != UI_IMAGE_NOT_FORMAT) {
            reader = candidate;
            break;
        }
    }
    if (result == UI_IMAGE_NOT_FORMAT) {
        uimsg_error(UIMSG_APPLICATION, "Unknown image format in file \"%s\"", file_name);
        return -1;
    }
    // A file that ends before its first picture (a GIF of only a trailer)
    // is of its format but holds no image.
    if (result == UI_IMAGE_DECODED && frame.pixels == nullptr)
        result = UI_IMAGE_FAILED;
    // Recognised data that could not be decoded ends here, including TIFF and SVG, whose probes
    // answer with a failure on purpose.
    if (result != UI_IMAGE_DECODED) {
        uimsg_error(UIMSG_APPLICATION, "Unsupported image format in file \"%s\"", file_name);
        return -1;
    }
    reduce_deep(&frame);
    if (delays != nullptr)
        *delays = nullptr;
    frame_list list;
    if (!list.append(frame, false, 0, 0)) {
        freemem(frame.pixels);
        return -1;
    }
    // Saved before the loop, since later reader calls share the same state and its delay then
    // belongs to another frame.
    const int32_t first_delay = state.delay;
    while (state.cookie != nullptr) {
        frame = {};
        // A bad later frame ends the collection without an error; the frames gathered so far are
        // still returned.
        if (reader(&at, &left, &frame, &state) != UI_IMAGE_DECODED || frame.pixels == nullptr) {
            freemem(frame.pixels);
            break;
        }
        reduce_deep(&frame);
        if (!list.append(frame, delays != nullptr, first_delay, state.delay)) {
            freemem(frame.pixels);
            break;
        }
    }
    *frames = list.frames;
    if (delays != nullptr)
        *delays = list.delays;
    const int32_t count = list.count;
    // Detaches the arrays from the list, whose destructor would otherwise free what the caller has
    // just received.
    list.frames = nullptr;
    list.delays = nullptr;
    list.count = 0;
    return count;
}

int _ui_image_decode_data(const char* name, const uint8_t* data, size_t size, ui_image_info* info)
{
    if (name == nullptr || *name == '\0' || data == nullptr || info == nullptr)
        return -1;
    ui_image_info* frames = nullptr;
    const int32_t count = _ui_image_decode_frames(name, data, size, &frames, nullptr);
    if (count <= 0) {
        uimsg_error(UIMSG_APPLICATION, "Could not parse image data for \"%s\"", name);
        return -1;
    }
    *info = frames[0];
    // Frame 0's pixels now belong to info. Only the other frames' pixels and the array itself are
    // released.
    for (int32_t i = 1; i < count; ++i)
        freemem(frames[i].pixels);
    freemem(frames);
    return 0;
}

int _ui_image_write(const char* name, const ui_image_info* info, uint8_t** data, size_t* size)
{
    if (name == nullptr || *name == '\0' || info == nullptr || data == nullptr || size == nullptr)
        return -1;
    // Keeps the top byte alone, so other flag bits do not disturb the match.
    const int32_t format_code = info->flags & static_cast<int32_t>(0xFF000000u);
    for (const writer_row& row : s_writers)
        if (row.format_code == format_code)
            return row.write(name, info, data, size);
    return -1;
}

// Returns the old value so that a caller can put it back later.
int32_t _ui_image_set_format_flag(int32_t value)
{
    const int32_t previous = s_format_flag;
    s_format_flag = value;
    return previous;
}

int _ui_image_probe_tiff(const uint8_t** data, size_t* size, ui_image_info*)
{
    const uint8_t* bytes = *data;
    if (*size < 4)
        return UI_IMAGE_NOT_FORMAT;
    // Four bytes decide it: II with 42 in little-endian order, or MM with 42 in big-endian order.
    const bool intel = bytes[0] == 'I' && bytes[1] == 'I' && bytes[2] == 0x2A && bytes[3] == 0;
    const bool motorola = bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && bytes[3] == 0x2A;
    return intel || motorola ? UI_IMAGE_FAILED : UI_IMAGE_NOT_FORMAT;
}

int _ui_image_probe_svg(const uint8_t** data, size_t* size, ui_image_info*)
{
    // The parser takes a 32-bit signed length, so larger input is declined before the cast could
    // change its value.
    if (!_ui_img_markup_available() || *size > 0x7FFFFFFF)
        return UI_IMAGE_NOT_FORMAT;
    void* tree = _ui_img_markup_parse(reinterpret_cast<const char*>(*data), static_cast<int32_t>(*size));
    if (tree == nullptr)
        return UI_IMAGE_NOT_FORMAT;
    // Reduced to a bool before the tree is freed, so no pointer from the search is used
    // afterwards.
    const bool svg = _ui_img_markup_find(tree, "svg") != nullptr;
    _ui_img_markup_free(&tree);
    return svg ? UI_IMAGE_FAILED : UI_IMAGE_NOT_FORMAT;
}
