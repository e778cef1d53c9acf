// Legacy wide character tables: the 16-bit characters the C runtime's mbtowc
// gives for the native charset, mapped to the native bytes (code-page tables)
// and to Unicode (Unicode tables), built once by the text-layer start-up and
// read without locks afterwards; the start-up frees them at the end. The step
// functions convert runs for the conversion engine: they advance the caller's
// positions and return the length of the last character or -7 (output full),
// -42 (no entry, invalid input) or -12 (no memory).
#pragma once

#include <cstddef>
#include <cstdint>

#include "zarevud/rtlcore/btk_conv.h"
#include "zarevud/rtlcore/btk_wbuf.h"

class btkTextChunks;

// Native byte sequence of a legacy wide character; the bytes after the
// sequence are 0, so a sequence ends at its first 0 byte or after four.
struct btk_cp_entry {
    uint16_t wide;
    uint8_t bytes[4];
};

// Legacy wide character and its code point. In the by-wide table a wide
// character of 0 marks an entry that must not be found from the wide side.
struct btk_uni_entry {
    uint16_t wide;
    int32_t code_point;
};

struct btk_lwide_tables {
    btk_cp_entry* cp_by_bytes;      // sorted by bytes (signed 8-bit each)
    btk_cp_entry* cp_by_wide;       // sorted by wide character
    int32_t native_count;
    btk_uni_entry* uni_by_code_point;
    btk_uni_entry* uni_by_wide;
    int32_t unicode_count;
    int32_t mismatch_count;         // characters the C runtime read with another length
    int32_t fallback_count;         // legacy pass: the C runtime gave another character
    int32_t extra_count;            // legacy pass: native-only characters
    bool has_florin;                // byte 0xA4 is a round-trip character
    bool has_mb_euro;               // the Euro byte is one
    bool has_wc_euro;               // the C runtime gives U+20AC for some sequence
    bool has_uc_euro;               // ICU's round-trip set holds U+20AC
};

extern btk_lwide_tables btk_lwide;

// State of a conversion through the Unicode tables (conversion engine).
struct btk_i18n_lwide_state {
    int32_t status;          // 0, or -7 / -42 / -12
    int32_t* substituted;    // set to 1 (when 0) on a substitution, may be null
    int16_t subst_char;      // -1 safe-mode sequence, 0 none (error), else that unit
};

// Builds the tables for the current language and native charset (start-up).
void btk_lwide_build();
// Frees the tables (end of the text layer).
void btk_lwide_free();

// ---- Code-page steps ----

// Looks up the character at `in` by its bytes: 1 to 4 (its length) with its
// wide character in *wide, or -42 when none or the input is too short.
int btk_cp_lookup_bytes(uint16_t* wide, const uint8_t* in, size_t in_length, const btk_cp_entry* table,
                        int32_t count);
// Writes the bytes of `wide`: 1 to 4, -7 when longer than `room`, -42 when none.
int btk_cp_lookup_wide(uint8_t* out, uint16_t wide, size_t room, const btk_cp_entry* table, int32_t count);

// Native bytes to legacy wide characters: into a buffer, into a buffer keeping
// one unit free (-7 when the input does not fit), and counting only.
int btk_cp_mbs_to_lwide(char16_t** out, char16_t* out_end, const uint8_t** in, const uint8_t* in_end);
int btk_cp_mbs_to_lwide_term(char16_t** out, char16_t* out_end, const uint8_t** in, const uint8_t* in_end);
int btk_cp_mbs_to_lwide_count(size_t* count, const uint8_t** in, const uint8_t* in_end);

// Legacy wide characters to native bytes: into a buffer, into a buffer keeping
// one byte free, and counting only.
int btk_cp_lwide_to_mbs(uint8_t** out, uint8_t* out_end, const char16_t** in, const char16_t* in_end);
int btk_cp_lwide_to_mbs_term(uint8_t** out, uint8_t* out_end, const char16_t** in, const char16_t* in_end);
int btk_cp_lwide_to_mbs_count(size_t* count, const char16_t** in, const char16_t* in_end);
// Into growing byte chunks: a character's bytes may continue in the next
// chunk; -12 when a chunk cannot be had.
int btk_cp_lwide_to_mbs_chunks(btkTextChunks* buf, char** pos, char** end, const char16_t** in,
                               const char16_t* in_end);

// ---- Unicode steps (substitution by the state's substitution character) ----

int btk_uni_wide_to_lwide(char16_t** out, char16_t* out_end, const char16_t** in, const char16_t* in_end,
                          btk_i18n_lwide_state* state);
int btk_uni_wide_to_lwide_count(size_t* count, const char16_t** in, const char16_t* in_end,
                                btk_i18n_lwide_state* state);
// UTF-8 to legacy wide (a malformed sequence is -42): into a buffer, into
// wbuf chunks (a character may continue in the next chunk; -12 when a chunk
// cannot be had), and counting.
int btk_uni_utf8_to_lwide(char16_t** out, char16_t* out_end, const char** in, const char* in_end,
                          btk_i18n_lwide_state* state);
int btk_uni_utf8_to_lwide_chunks(btk_wbuf* buf, char16_t** pos, char16_t** end, const char** in,
                                 const char* in_end, btk_i18n_lwide_state* state);
int btk_uni_utf8_to_lwide_count(size_t* count, const char** in, const char* in_end, btk_i18n_lwide_state* state);
// Legacy wide to UTF-16 (a code point above U+FFFF becomes a surrogate pair).
int btk_uni_lwide_to_wide(char16_t** out, char16_t* out_end, const char16_t** in, const char16_t* in_end);
int btk_uni_lwide_to_wide_chunks(btk_wbuf* buf, char16_t** pos, char16_t** end, const char16_t** in,
                                 const char16_t* in_end);
int btk_uni_lwide_to_wide_count(size_t* count, const char16_t** in, const char16_t* in_end);
