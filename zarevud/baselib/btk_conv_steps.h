// Step functions of the conversion engine: the UTF code primitives, the
// EUC-JP code of a character, the decoders and counters of safe-mode
// sequences, the copiers of tagged segments written in UTF-8, the run
// converters over a charset row's ICU converter, and the case-mapping steps.
// Every step works on the caller's positions (advanced past what it handled)
// and returns a step status (btk_conv.h); none reports to the user. All are
// reentrant; a converter in a state record belongs to its caller.
#pragma once

#include "zarevud/baselib/btk_ucnv.h"
#include "zarevud/rtlcore/btk_conv.h"
#include "zarevud/rtlcore/btk_wbuf.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include <unicode/ucasemap.h>

class btkTextChunks;

// U+20AC: code pages that lack it map it to a byte of their own.
inline constexpr char16_t BTK_EURO_SIGN = 0x20AC;

// A byte or UTF-16 unit as the unsigned number it stands for.
template <class Unit>
unsigned btk_unit_code(Unit unit)
{
    return static_cast<std::make_unsigned_t<Unit>>(unit);
}

// ---- UTF primitives ----

// UTF-8 of a unit of U+0080 and above (next: the unit after it, for a pair):
// 2, 3 or 4 bytes written; -7 without room; -42 for a lone or reversed surrogate.
[[nodiscard]] int32_t btk_utf16_to_utf8(char* out, size_t room, char16_t unit, char16_t next);
// UTF-16 of a code point of U+D800 and above: 1 or 2 units; -42 for a
// surrogate or a value above U+10FFFF; -7 without room.
[[nodiscard]] int32_t btk_cp_to_utf16(char16_t* out, char32_t code_point, size_t room);
// UTF-8 of a code point of U+0080 and above: 2, 3 or 4 bytes; -42, -7 as above.
[[nodiscard]] int32_t btk_cp_to_utf8(char* out, char32_t code_point, size_t room);
// Decodes the well-formed sequence of two to four bytes at in: its length
// with the code point in *code_point, or -42 (also when cut short by length).
[[nodiscard]] int32_t btk_utf8_decode(char32_t* code_point, const char* in, size_t length);

// The 16-bit JIS code of an EUC-JP character of 1 to 3 bytes. Returns 0, or
// -42 for a length outside 1 to 3.
int32_t btk_eucjp_code(uint16_t* out, const uint8_t* bytes, int32_t length);

// ---- Safe-mode sequences ----

// A body decodes to U+0000, 0x01 or 0x02, which would end the text or forge a
// tagged segment: the sequence is not decoded and stays ordinary text.
inline constexpr int32_t BTK_SAFE_NOT_DECODED = -2;

// Decode the body of a sequence (the letters after "=%%%", as bytes or as
// UTF-16 units) triplet by triplet and stop at the first character that cannot
// continue one. A lone low surrogate, or a high one followed by a triplet that
// is not a low one, is -42 (a high one in the last triplet is dropped). The
// buffer forms keep one element free for the terminator; on -7 the input
// stands at the triplet of the character that did not fit. The chunked forms
// answer -12 when a chunk cannot be had; the counters add to *n.
[[nodiscard]] int32_t btk_safe_decode_to_utf8(char** out, char* out_end, const char** in, const char* in_end);
[[nodiscard]] int32_t btk_safe_decode_to_utf8_chunks(btkTextChunks* buf, char** pos, char** chunk_end,
                                                     const char** in, const char* in_end);
[[nodiscard]] int32_t btk_safe_count_utf8(size_t* n, const char** in, const char* in_end);
[[nodiscard]] int32_t btk_safe_decode_to_wide(char16_t** out, char16_t* out_end, const char** in,
                                              const char* in_end);
[[nodiscard]] int32_t btk_safe_decode_to_wide_chunks(btk_wbuf* buf, char16_t** pos, char16_t** chunk_end,
                                                     const char** in, const char* in_end);
[[nodiscard]] int32_t btk_safe_count_wide(size_t* n, const char** in, const char* in_end);
[[nodiscard]] int32_t btk_safe_decode_wide_to_wide(char16_t** out, char16_t* out_end, const char16_t** in,
                                                   const char16_t* in_end);
[[nodiscard]] int32_t btk_safe_decode_wide_to_wide_chunks(btk_wbuf* buf, char16_t** pos, char16_t** chunk_end,
                                                          const char16_t** in, const char16_t* in_end);
[[nodiscard]] int32_t btk_safe_count_wide_to_wide(size_t* n, const char16_t** in, const char16_t* in_end);
// The streaming converter's form of btk_safe_decode_to_wide: a lone
// surrogate, or a high one whose partner is missing, becomes U+FFFD and the
// decoding goes on after its triplet.
[[nodiscard]] int32_t btk_safe_decode_stream(char16_t** out, char16_t* out_end, const char** in,
                                             const char* in_end);

// ---- Tagged segments ----

// Copy the segment [seg, seg_end) written in UTF-8 as one byte or one unit per
// tag character into a bounded output, cutting it when it does not fit (the
// rule of btk_tag::write_bounded). True when copied whole.
[[nodiscard]] bool btk_tag_utf8_to_mbs(char** out, char* out_end, const char* seg, const char* seg_end);
[[nodiscard]] bool btk_tag_utf8_to_wide(char16_t** out, char16_t* out_end, const char* seg, const char* seg_end);
// The UTF-8 length of a segment of native bytes [seg, seg_end): 1, plus 1 for
// each later byte below 0x80 and 2 for each of 0x80 and above.
[[nodiscard]] size_t btk_tag_mbs_utf8_length(const char* seg, const char* seg_end);

// ---- Runs through a charset row's ICU converter ----
// Each converts a whole run (flush on) with the state's converter, leaves the
// ICU status in the state and returns whether it is a success. A run into a
// bounded output stops before a character that does not fit whole, never in
// it, and leaves one element free for the terminator (status 15 then).

[[nodiscard]] bool btk_run_mbs_to_utf8(char** out, char* out_end, const char** in, const char* in_end,
                                       btk_i18n_mb_state* state);
[[nodiscard]] bool btk_run_mbs_to_utf8_chunks(btkTextChunks* buf, char** pos, char** chunk_end, const char** in,
                                              const char* in_end, btk_i18n_mb_state* state);
[[nodiscard]] bool btk_run_mbs_to_wide(char16_t** out, char16_t* out_end, const char** in, const char* in_end,
                                       btk_i18n_mb_state* state);
[[nodiscard]] bool btk_run_mbs_to_wide_chunks(btk_wbuf* buf, char16_t** pos, char16_t** chunk_end,
                                              const char** in, const char* in_end, btk_i18n_mb_state* state);
[[nodiscard]] bool btk_run_mbs_to_wide_count(size_t* n, const char** in, const char* in_end,
                                             btk_i18n_mb_state* state);
[[nodiscard]] bool btk_run_mbs_to_utf8_count(size_t* n, const char** in, const char* in_end,
                                             btk_i18n_mb_state* state);
// Into native text; reserve is the number of elements to leave free at the end
// (0 or 1).
[[nodiscard]] bool btk_run_wide_to_mbs(char** out, char* out_end, const char16_t** in, const char16_t* in_end,
                                       btk_i18n_to_mb_state* state, ptrdiff_t reserve);
[[nodiscard]] bool btk_run_utf8_to_mbs(char** out, char* out_end, const char** in, const char* in_end,
                                       btk_i18n_to_mb_state* state, ptrdiff_t reserve);
[[nodiscard]] bool btk_run_wide_to_mbs_count(size_t* n, const char16_t** in, const char16_t* in_end,
                                             btk_i18n_to_mb_state* state);
[[nodiscard]] bool btk_run_utf8_to_mbs_count(size_t* n, const char** in, const char* in_end,
                                             btk_i18n_to_mb_state* state);

// ---- Case mapping ----

// Case state of one mapping: the case map and language of the current
// language, and a step status.
struct btk_i18n_case_state {
    const UCaseMap* case_map;  // the current language's, or null
    char language[5];          // up to 4 characters of its locale, cut before NUL, '-' or '_'
    int32_t status;            // 0, -7, -42 or -12
};

// Fills the state from the current language; status 0.
void btk_case_state_init(btk_i18n_case_state* state);

enum btk_case_kind : int32_t {
    BTK_CASE_LOWER = 0,
    BTK_CASE_UPPER = 1,
};

// Full case mapping of a run with the language's rules and the run as the
// only context. UTF-8 input: a byte that starts no valid sequence is copied
// unchanged; UTF-16 input: a lone surrogate is copied unchanged. The bounded
// forms may fill their output (a caller that needs a terminator passes the
// end before it) and stop before a character whose mapping does not fit
// whole (-7), the input then standing at that character; the chunked forms
// grow (-12 when a chunk cannot be had); the counters add to *n. Failures
// also go to the state.
[[nodiscard]] int32_t btk_case_utf8(char** out, char* out_end, const char** in, const char* in_end,
                                    btk_case_kind kind, btk_i18n_case_state* state);
[[nodiscard]] int32_t btk_case_utf8_chunks(btkTextChunks* buf, char** pos, char** chunk_end, const char** in,
                                           const char* in_end, btk_case_kind kind, btk_i18n_case_state* state);
[[nodiscard]] int32_t btk_case_utf8_count(size_t* n, const char** in, const char* in_end, btk_case_kind kind,
                                          btk_i18n_case_state* state);
[[nodiscard]] int32_t btk_case_wide_count(size_t* n, const char16_t** in, const char16_t* in_end,
                                          btk_case_kind kind, btk_i18n_case_state* state);
[[nodiscard]] int32_t btk_i18n_wide_run_tolower(char16_t** out, char16_t* out_end, const char16_t** in,
                                                const char16_t* in_end, btk_i18n_case_state* state);
[[nodiscard]] int32_t btk_i18n_wide_run_toupper(char16_t** out, char16_t* out_end, const char16_t** in,
                                                const char16_t* in_end, btk_i18n_case_state* state);
[[nodiscard]] int32_t btk_i18n_wide_run_tolower_grow(btk_wbuf* buf, char16_t** pos, char16_t** chunk_end,
                                                     const char16_t** in, const char16_t* in_end,
                                                     btk_i18n_case_state* state);
[[nodiscard]] int32_t btk_i18n_wide_run_toupper_grow(btk_wbuf* buf, char16_t** pos, char16_t** chunk_end,
                                                     const char16_t** in, const char16_t* in_end,
                                                     btk_i18n_case_state* state);
// Simple (one to one, btk_case_simple_lower/upper) mapping of a UTF-16 run
// into a bounded output; a result above U+FFFF is written as a pair.
[[nodiscard]] int32_t btk_i18n_wide_run_tolower_simple(char16_t** out, char16_t* out_end, const char16_t** in,
                                                       const char16_t* in_end, btk_i18n_case_state* state);
[[nodiscard]] int32_t btk_i18n_wide_run_toupper_simple(char16_t** out, char16_t* out_end, const char16_t** in,
                                                       const char16_t* in_end, btk_i18n_case_state* state);

// Simple (one to one) case mappings; both return the complement of the mapped
// character. Lower: A..Z to a..z, U+0130 and U+0131 to U+0131; upper: a..z to
// A..Z, U+0130 and U+0131 to U+0130; other characters through the simple
// mappings of the character database.
[[nodiscard]] int32_t btk_case_simple_lower(char32_t c);
[[nodiscard]] int32_t btk_case_simple_upper(char32_t c);
