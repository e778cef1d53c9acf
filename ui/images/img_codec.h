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
// multi-frame readers advance both), the record to fill.
[[nodiscard]] int _ui_image_read_bif(const uint8_t** data, size_t* size, ui_image_info* info);

// ---- BIF text ------------------------------------------------------------------
// The reader on a NUL-terminated text; the name and text must be non-empty.
[[nodiscard]] int _ui_image_parse_bif_string(const char* name, const char** text, ui_image_info* info);
// The image as BIF text: a new NUL-terminated text and its size with the NUL.
[[nodiscard]] int _ui_image_format_bif(const char* name, const ui_image_info* info, uint8_t** text, size_t* size);
[[nodiscard]] int _ui_image_write_bif(const char* name, const ui_image_info* info, char** text);
