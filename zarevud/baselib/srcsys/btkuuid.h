// UUIDs (RFC 4122): make time-based, random and name-based values through
// the OSSP uuid library, print and parse them in three text forms, compare
// and copy them. A value is 16 bytes in network order owned by the caller;
// every function but the counted module start and end keeps no state and is
// thread-safe. Outputs are written only on success unless a function says
// otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t BTK_UUID_SIZE = 16;

// Text forms.
constexpr int32_t BTK_UUID_FORM_DASHED = 0;  // 36 characters, "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"
constexpr int32_t BTK_UUID_FORM_DECIMAL = 1; // the value as one 128-bit number, up to 39 digits
constexpr int32_t BTK_UUID_FORM_COMPACT = 2; // 32 hexadecimal digits

// Kinds of btkUuid_Make and btkUuid_MakeNamed.
constexpr int32_t BTK_UUID_TIME = 1;
constexpr int32_t BTK_UUID_MD5 = 3;
constexpr int32_t BTK_UUID_RANDOM = 4;
constexpr int32_t BTK_UUID_SHA1 = 5;

// Text length for btkUuid_FromText: measured up to the terminator.
constexpr size_t BTK_UUID_TERMINATED = SIZE_MAX;

// ---- module ------------------------------------------------------------------

// Counted start: the first takes a runtime reference and stores its result
// (E_IN_PROGRESS meanwhile); later starts answer the stored status.
int32_t btkUuid_ModuleStart();
// Counted end: the last drops the runtime reference and leaves
// E_NOT_INITIALIZED. An end without a start changes nothing.
void btkUuid_ModuleEnd();
// E_NOT_INITIALIZED before the first start and after the last end.
[[nodiscard]] int32_t btkUuid_ModuleStatus();

// ---- making ------------------------------------------------------------------

// kind BTK_UUID_TIME (flag non-zero: a random multicast node instead of the
// network card's) or BTK_UUID_RANDOM. E_OK; E_INVALID_ARG for another kind
// or a null output; else the library's failure.
[[nodiscard]] int32_t btkUuid_Make(uint8_t* out, int32_t kind, int32_t flag);
// kind BTK_UUID_MD5 or BTK_UUID_SHA1 of name (bytes up to its terminator) in
// the namespace given by one of "nil", "ns:DNS", "ns:URL", "ns:OID",
// "ns:X500" or a dashed text. E_OK; E_INVALID_ARG for a null argument, another
// kind or a namespace that is none of those; else the library's failure.
[[nodiscard]] int32_t btkUuid_MakeNamed(uint8_t* out, int32_t kind, const char* name_space, const char* name);

// ---- text --------------------------------------------------------------------

// Prints value in form (upper: upper-case hexadecimal digits) into buffer of
// size bytes with a terminator; length, when given, is set to 0 first and to
// the text's length on success. E_OK; E_INVALID_ARG for a null buffer or
// value or an unknown form; E_BUFFER_OVERFLOW when the text and its
// terminator do not fit.
[[nodiscard]] int32_t btkUuid_ToText(char* buffer, size_t size, size_t* length, const uint8_t* value, int32_t form,
                                     int32_t upper);
// Parses the first characters of text (at most length of them, or up to the
// terminator for BTK_UUID_TERMINATED) in form; end, when given, is set to text
// first and past the parsed characters on success. Hexadecimal digits of
// either case. The decimal form skips leading white space and reads digits
// up to the first other character. E_OK; E_INVALID_ARG for a null output or
// text, a malformed text, a decimal value above 2^128 - 1 or an unknown form;
// E_INVALID_SIZE for a text shorter than the form (empty for decimal).
[[nodiscard]] int32_t btkUuid_FromText(uint8_t* out, const char* text, size_t length, const char** end, int32_t form);

// ---- values ------------------------------------------------------------------

// Non-zero when the values are equal; a null value counts as the nil UUID.
[[nodiscard]] int32_t btkUuid_Equal(const uint8_t* a, const uint8_t* b);
// Copies 16 bytes; returns destination.
uint8_t* btk_uuid_copy(uint8_t* destination, const uint8_t* source);
