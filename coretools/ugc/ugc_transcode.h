// The text encodings of an open container file: the file's and the
// process's encoding codes (charset rows of the text layer), whether narrow
// text is transcoded between them, and the converters the structure
// readers and writers use. One thread uses a record at a time; the switch
// UGC_ALWAYS_TRANSCODE is read once per process.
#pragma once

#include <cstdint>

struct ugc_file;
struct ugc_struct_io;

inline constexpr int32_t UGC_ENCODING_UTF8 = 1;
inline constexpr int32_t UGC_ENCODING_NONE = -4; // no binary encoding
inline constexpr int32_t UGC_CONVERTER_MODE = 26;
inline constexpr int32_t UGC_CONVERTER_MODE_ALTERNATE = 95;

// Sets the file's encodings up once (nothing when they are made): the
// process's is UTF-8 in the UTF-8 mode, else the current language's legacy
// charset; the file's is UTF-8 with keep_process, else the legacy charset
// of language (6 and 11 without one: row 25; others: the process's). Text
// is transcoded when the two differ and one is UTF-8, or always when
// UGC_ALWAYS_TRANSCODE is set; the converters are made then (mode 26, 95
// with alternate).
void ugc_set_transcoding(ugc_file* file, int32_t language, int32_t keep_process, int32_t alternate);
// Frees the converters and the conversion buffers; the set-up may run again.
void ugc_free_transcoding(ugc_file* file);
// Hands the file's encodings to a structure reader or writer.
void ugc_io_take_transcoding(ugc_struct_io* io, const ugc_file* file);
// The switch's value as read (tests use the exchange: the previous value).
[[nodiscard]] int32_t ugc_always_transcode();
int32_t ugc_always_transcode_exchange(int32_t value);
