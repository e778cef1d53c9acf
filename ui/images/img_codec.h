// Image file formats: the readers tried in a fixed order on data in memory,
// the writers chosen by a format id, the dispatch that turns a file's bytes
// into decoded frames, the reduction every decoded 32-bit frame goes
// through, and the row converter the writers share. Readers and writers
// work on memory only; every buffer they hand out comes from getmem and
// belongs to the caller. The multi-frame readers keep one file's state in a
// static record: one file at a time, main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/images/img_record.h"

// Passed by the dispatch to the readers of formats that hold several images.
struct ui_image_frame_state {
    void* cookie; // non-null while frames follow: call the same reader again
    int32_t delay; // of the frame just returned, in milliseconds
    int32_t loop_count; // plays of an animation, -1 forever
};

// A delay that marks entries as alternatives rather than an animation.
inline constexpr int32_t UI_IMAGE_NO_DELAY = 0x7fffffff;

// Reader results.
enum : int {
    UI_IMAGE_DECODED = 0,
    UI_IMAGE_FAILED = -1, // of this format, but not decoded or refused
    UI_IMAGE_NOT_FORMAT = -2, // try the next reader; data and size untouched
};

// Format ids of the writer table (bits 24 to 31 of the info flags).
enum : int32_t {
    UI_IMAGE_FORMAT_BIF = 0,
    UI_IMAGE_FORMAT_PCX = 1,
    UI_IMAGE_FORMAT_NONE = 2,
    UI_IMAGE_FORMAT_BMP = 3,
    UI_IMAGE_FORMAT_ICO = 4,
    UI_IMAGE_FORMAT_CUR = 5,
    UI_IMAGE_FORMAT_JPEG = 6,
    UI_IMAGE_FORMAT_PNG = 7,
    UI_IMAGE_FORMAT_ICO_PNG = 11,
    UI_IMAGE_FORMAT_CUR_PNG = 12,
};

// A reader: the address of the data pointer and of the remaining size (the
// multi-frame readers advance both), the record to fill, the frame state or
// null (first image only, everything released before returning).
using ImageReadFn = int(const uint8_t** data, size_t* size, ui_image_info* info, ui_image_frame_state* state);
// A writer: 0 with a new buffer of exactly *size bytes, or -1.
using ImageWriteFn = int(const char* name, const ui_image_info* info, uint8_t** data, size_t* size);

// ---- Dispatch ----------------------------------------------------------------
// Decodes every frame of a file's bytes: the frame count, each frame owning
// its pixels in a new array of records; delays (when asked) null for one
// frame, else a new array, each delay at least 90 ms. -1 after the report.
[[nodiscard]] int32_t _ui_image_decode_frames(const char* file_name, const uint8_t* data, size_t size,
                                              ui_image_info** frames, int32_t** delays);
// The first frame into info (which takes its pixels); 0, or -1 reported.
[[nodiscard]] int _ui_image_decode_data(const char* name, const uint8_t* data, size_t size, ui_image_info* info);
// Writes the image in the format of its flags' bits 24 to 31.
[[nodiscard]] int _ui_image_write(const char* name, const ui_image_info* info, uint8_t** data, size_t* size);

// The 16 colour indices of the palette of depth 1 to 4; 5 to 8 give the
// inverse maps (colour index to palette position) of depths 1 to 4.
[[nodiscard]] const uint8_t* _ui_image_std_palette(int32_t depth);
// Turns a decoded depth-32 frame with only alphas 0 and 255 into depth 1
// (black and white) or depth 24, in place.
void _ui_image_reduce_rgba(ui_image_info* info);
// Converts count pixels of the source depth at *source into target 24 (R,
// G, B) or 32 (R, G, B, A) bytes; the source pointer is not advanced.
void _ui_image_convert_row(uint8_t* out, int32_t target_depth, const uint8_t* const* source, int32_t source_depth,
                           int32_t count);
// Keeps one flag (initially 1); returns the previous value.
int32_t _ui_image_set_format_flag(int32_t value);

// ---- Readers, in the dispatch's order -----------------------------------------
[[nodiscard]] int _ui_image_read_png(const uint8_t** data, size_t* size, ui_image_info* info,
                                     ui_image_frame_state* state);
[[nodiscard]] int _ui_image_read_gif(const uint8_t** data, size_t* size, ui_image_info* info,
                                     ui_image_frame_state* state);
[[nodiscard]] int _ui_image_read_jpeg(const uint8_t** data, size_t* size, ui_image_info* info);
[[nodiscard]] int _ui_image_read_bmp(const uint8_t** data, size_t* size, ui_image_info* info);
[[nodiscard]] int _ui_image_read_ico(const uint8_t** data, size_t* size, ui_image_info* info,
                                     ui_image_frame_state* state);
[[nodiscard]] int _ui_image_read_pcx(const uint8_t** data, size_t* size, ui_image_info* info);
[[nodiscard]] int _ui_image_probe_tiff(const uint8_t** data, size_t* size, ui_image_info* info);
[[nodiscard]] int _ui_image_read_bif(const uint8_t** data, size_t* size, ui_image_info* info);
[[nodiscard]] int _ui_image_probe_svg(const uint8_t** data, size_t* size, ui_image_info* info);

// ---- BIF text ------------------------------------------------------------------
// The reader on a NUL-terminated text; the name and text must be non-empty.
[[nodiscard]] int _ui_image_parse_bif_string(const char* name, const char** text, ui_image_info* info);
// The image as BIF text: a new NUL-terminated text and its size with the NUL.
[[nodiscard]] int _ui_image_format_bif(const char* name, const ui_image_info* info, uint8_t** text, size_t* size);
[[nodiscard]] int _ui_image_write_bif(const char* name, const ui_image_info* info, char** text);

// ---- Writers -------------------------------------------------------------------------
[[nodiscard]] int _ui_image_write_pcx(const char* name, const ui_image_info* info, uint8_t** data, size_t* size);
[[nodiscard]] int _ui_image_write_bmp(const char* name, const ui_image_info* info, uint8_t** data, size_t* size);
[[nodiscard]] int _ui_image_write_ico(const char* name, const ui_image_info* info, uint8_t** data, size_t* size);
[[nodiscard]] int _ui_image_write_cur(const char* name, const ui_image_info* info, uint8_t** data, size_t* size);
[[nodiscard]] int _ui_image_write_ico_png(const char* name, const ui_image_info* info, uint8_t** data, size_t* size);
[[nodiscard]] int _ui_image_write_cur_png(const char* name, const ui_image_info* info, uint8_t** data, size_t* size);
[[nodiscard]] int _ui_image_write_jpeg(const char* name, const ui_image_info* info, uint8_t** data, size_t* size);
[[nodiscard]] int _ui_image_write_png(const char* name, const ui_image_info* info, uint8_t** data, size_t* size);
// The icon or cursor file around one bitmap or one PNG image.
[[nodiscard]] int _ui_image_icon_bmp(int cursor, const ui_image_info* info, uint8_t** data, size_t* size);
[[nodiscard]] int _ui_image_icon_png(int cursor, const ui_image_info* info, uint8_t** data, size_t* size);
