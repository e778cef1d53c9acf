// The key table of the message system: messages addressed by a key string
// (from "#compiled" and message source files) in one process-wide open-
// addressing table with linear probing, a fuzzy key hash and equality that
// ignore case, punctuation and argument conversions; the format check of
// translated message lines; and the error file msgerror.txt. The table is
// built on the main thread during initialisation and only read afterwards;
// appends to the error file are serialised by their own mutex.
#pragma once

#include <cstdint>

// One slot; a null key marks a free slot. The key keeps an optional leading
// "%C" and classification character, which hashing and comparing skip.
struct msg_table_entry {
    const char16_t* key;
    const char16_t* text;
};

// ---- The table ----------------------------------------------------------------------
// The table and its size S (0: no table).
[[nodiscard]] msg_table_entry* msg_key_table();
[[nodiscard]] int32_t msg_key_table_size();
// The slot of a key in 0..S-1 (0 without a table).
[[nodiscard]] int32_t msg_key_hash(const char16_t* key);
// 1 when the keys are equal: letters and digits compared ignoring case,
// everything else and "%<digit>" skipped; keys without letters or digits
// only when identical.
[[nodiscard]] int32_t msg_key_equal(const char16_t* first, const char16_t* second);
// The first slot (in probe order from the key's hash) whose key equals
// key, or -1. Both keys are taken without their "%C" and classification.
[[nodiscard]] int32_t msg_key_table_find(const char16_t* key);
// Tells the table that entries were stored directly (without msg_getplace).
void msg_key_table_changed();
// The free slot where key is to be stored (the caller stores it); equal
// keys already there are reported as duplicates on the way. Grows the
// table when probing runs long or round a full table.
int32_t msg_getplace(const char16_t* key, const char16_t* file, int32_t line);
// Sets S and re-inserts every entry; sizes below the entries held grow to fit.
void msg_table_resize(int32_t size);
// No table any more (S = 0); the texts it pointed at stay.
void msg_table_clear();
// The growth estimate: source-file lines and "#compiled" strings loaded.
void msg_table_set_estimate(int32_t source_lines, int32_t compiled_strings);
// The probe limit (8 at start, one more at each growth).
[[nodiscard]] int32_t msg_table_probe_limit();
// Duplicates end in the serious-error report when set (never in the product).
void msg_set_dup_is_fatal(int32_t on);
// A key without its "%C" and classification character.
[[nodiscard]] const char16_t* msg_key_body(const char16_t* key);

// ---- Format check ---------------------------------------------------------------------
// Error kinds of the format check.
enum : int32_t {
    MSG_FMT_ERR_BLANK_AFTER_PERCENT = 0,
    MSG_FMT_ERR_NO_INDEX = 1,
    MSG_FMT_ERR_NO_PRECISION = 2,
    MSG_FMT_ERR_NO_CLOSE = 3,
    MSG_FMT_ERR_EMPTY_WIDTH = 4,
    MSG_FMT_ERR_NO_CONVERSION = 5,
    MSG_FMT_ERR_BAD_CONVERSION = 6,
    MSG_FMT_ERR_COLOUR_NOT_FIRST = 7,
    MSG_FMT_ERR_NOT_COMPLIANT = 8,
};
inline constexpr int32_t MSG_FMT_ERRORS_KEPT = 50;
// The number of format errors of a narrow text (the first 50 are kept for
// the report). strict makes non-compliant conversions errors.
int32_t msg_check_format(const char* text, int32_t strict);
// Kind and 1-based column of kept error index; 0, or -1 outside the kept ones.
int32_t msg_format_error(int32_t index, int32_t* kind, int32_t* column);
// The text of an error kind.
[[nodiscard]] const char* msg_format_error_text(int32_t kind);
// Writes the kept errors of the last check to msgerror.txt (standard output
// when it cannot be opened) and to the console, a '^' under each faulty
// character. Does not set the errors-written flag.
void msg_report_format_errors(const char* file, int32_t line, const char* text);

// ---- Error file ----------------------------------------------------------------------
// Sets the errors-written flag and appends text to msgerror.txt in the
// current directory (opening it when not open): 1, or 0 when it cannot be
// opened (reported once per process).
int32_t msg_append_error(const char16_t* text);
void msg_error_file_close();
void msg_error_reset();
[[nodiscard]] int32_t msg_errors_written();
