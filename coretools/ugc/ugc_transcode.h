// The text encodings of an open container file: the file's and the
// process's encoding codes (charset rows of the text layer), whether narrow
// text is transcoded between them, and the converters the structure
// readers and writers use. One thread uses a record at a time; the switch
// UGC_ALWAYS_TRANSCODE is read once per process.
#pragma once

#include <cstdint>
#include <string>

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

// ---- Chapter names in the file's lines ------------------------------------------------------
// The character set of the names in a file's entry and name lines: UTF-8
// for a file written in the native mode, else the file's encoding.
[[nodiscard]] int32_t ugc_name_charset(const ugc_file* file);
// A name's bytes as the file holds them into wide text (size units with the
// terminator): converted from charset once the file's encodings are set up
// and charset is a legacy one (1); otherwise nothing is done (0); -1 when
// the bytes do not convert or do not fit.
int32_t ugc_name_from_file(ugc_file* file, int32_t charset, const char* bytes, int32_t length, char16_t* out,
                           int32_t size);
// A wide name as the file holds it: converted to charset under the same
// rule, else its narrow form (units above 255 as '?'); a name that does not
// convert is reported under reporter ("problem transcoding") and given in
// its narrow form.
std::string ugc_name_to_file(ugc_file* file, int32_t charset, const char16_t* name, const char* reporter);
