// This module implements the runtime's small string functions.
#include "zarevud/rtlcore/srcwrappers/btk_string.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "zarevud/rtlcore/btk_alloc.h"

namespace {

// Copies, searches and splits strings, parses integers and passes stream buffering on to the C
// library. The wide duplicates measure the text, allocate from one of two allocators and share one
// copy step, which hands a failed allocation on as null. The integer parser relies on a digit
// lookup that gives non-digits a value too large for a base, and reports overflow through errno.
// The path splitter finds its cut points first, then writes each part through a helper that skips
// null outputs and truncates long ones.
char16_t* wide_copy(void* block, const char16_t* text, size_t length)
{
    if (block != nullptr) {
        memcpy(block, text, (length + 1) * sizeof(char16_t));
    }
    return static_cast<char16_t*>(block);
}

// Letters count from 10 in either case, so 'f' and 'F' both give 15. Anything else, the terminator
// included, gives 99, which is above base 36 and so ends the digit loop of btk_strtol.
int digit_value(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'Z') {
        return c - 'A' + 10;
    }
    return 99;
}

// Copies [from, to) into out, cut to size - 1 bytes, when out is given.
void copy_part(char* out, size_t size, const char* from, const char* to)
{
    if (out == nullptr) {
        return;
    }
    size_t length = static_cast<size_t>(to - from);
    // One byte is kept for the terminator, so size must be at least 1; size 0 would wrap around.
    // With size 256, a part of 300 bytes keeps its first 255.
    if (length > size - 1) {
        length = size - 1;
    }
    memcpy(out, from, length);
    out[length] = '\0';
}

}  // namespace

char* btk_stpcpy(char* destination, const char* source)
{
    size_t length = strlen(source);
    memcpy(destination, source, length + 1);
    return destination + length;
}

char* btk_stpncpy(char* destination, const char* source, size_t n)
{
    size_t length = 0;
    // The bound is tested before the byte is read, so source needs no terminator within its first
    // n bytes. "abc" with n = 5 gives two zero bytes and destination + 3; with n = 3 no terminator
    // is written.
    while (length < n && source[length] != '\0') {
        length++;
    }
    memcpy(destination, source, length);
    memset(destination + length, 0, n - length);
    return destination + length;
}

char* btk_strdup(const char* text)
{
    if (text == nullptr) {
        return nullptr;
    }
    size_t length = strlen(text);
    char* copy = static_cast<char*>(btk_malloc(length + 1));
    if (copy != nullptr) {
        memcpy(copy, text, length + 1);
    }
    return copy;
}

char16_t* btk_wcsdup(const char16_t* text)
{
    if (text == nullptr) {
        return nullptr;
    }
    size_t length = std::char_traits<char16_t>::length(text);
    return wide_copy(btk_malloc((length + 1) * sizeof(char16_t)), text, length);
}

char16_t* btk_wcsdup_new(const char16_t* text)
{
    if (text == nullptr) {
        return nullptr;
    }
    size_t length = std::char_traits<char16_t>::length(text);
    return wide_copy(btk_pvt_alloc((length + 1) * sizeof(char16_t)), text, length);
}

const char16_t* btk_wcsnchr(const char16_t* text, char16_t c, size_t n)
{
    // The terminator ends the loop before it is compared, so searching for 0 gives null.
    for (size_t i = 0; i < n && text[i] != 0; i++) {
        if (text[i] == c) {
            return text + i;
        }
    }
    return nullptr;
}

const char16_t* btk_wcsnrchr(const char16_t* text, char16_t c, size_t n)
{
    const char16_t* found = nullptr;
    for (size_t i = 0; i < n && text[i] != 0; i++) {
        if (text[i] == c) {
            found = text + i;
        }
    }
    return found;
}

size_t btk_wcsnlen(const char16_t* text, size_t n)
{
    size_t length = 0;
    while (length < n && text[length] != 0) {
        length++;
    }
    return length;
}

int32_t btk_strtol(const char* text, char** end, int base)
{
    const char* p = text;
    while (*p == ' ' || (*p >= 9 && *p <= 13)) {
        p++;
    }
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        p++;
    }
    if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        base = *p == '0' ? 8 : 10;
    }
    // The negative range reaches one further than the positive one, so the sign must be known
    // before the digits are read.
    const uint32_t limit = negative ? 2147483648u : 2147483647u;
    uint32_t value = 0;
    bool overflow = false;
    const char* first_digit = p;
    for (int digit = digit_value(*p); digit < base; digit = digit_value(*++p)) {
        // Tests value * base + digit against limit without computing it, as it could wrap. In base
        // 10, 214748364 followed by 7 passes (2147483640 / 10 = 214748364), while 8 gives
        // 214748363 and overflows. After that the loop still consumes digits, so that *end lands
        // behind the last one.
        if (overflow || value > (limit - static_cast<uint32_t>(digit)) / static_cast<uint32_t>(base)) {
            overflow = true;
            continue;
        }
        value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
    }
    if (end != nullptr) {
        *end = const_cast<char*>(p == first_digit ? text : p);
    }
    if (overflow) {
        errno = ERANGE;
        return negative ? INT32_MIN : INT32_MAX;
    }
    // Negating in unsigned arithmetic lets 2147483648 become INT32_MIN without signed overflow.
    return negative ? static_cast<int32_t>(0 - value) : static_cast<int32_t>(value);
}

int btk_setvbuf(FILE* stream, char* buffer, int mode, size_t size)
{
    return setvbuf(stream, buffer, mode, size);
}

void btk_splitpath(const char* path, char* drive, char* directory, char* name, char* extension)
{
    const char* p = path;
    if (p[0] != '\0' && p[1] == ':') {
        copy_part(drive, BTK_MAX_DRIVE, p, p + 2);
        p += 2;
    } else {
        copy_part(drive, BTK_MAX_DRIVE, p, p);
    }
    const char* last_separator = nullptr;
    const char* last_dot = nullptr;
    for (const char* q = p; *q != '\0'; q++) {
        if (*q == '/' || *q == '\\') {
            last_separator = q;
            // A dot before a separator belongs to a directory: "c:\a.b\file.tar.gz" splits into
            // "c:", "\a.b\", "file.tar" and ".gz", and "a.b/c" has no extension.
            last_dot = nullptr;
        } else if (*q == '.') {
            last_dot = q;
        }
    }
    const char* name_start = last_separator != nullptr ? last_separator + 1 : p;
    copy_part(directory, BTK_MAX_DIR, p, name_start);
    const char* path_end = name_start + strlen(name_start);
    const char* name_end = last_dot != nullptr ? last_dot : path_end;
    copy_part(name, BTK_MAX_FNAME, name_start, name_end);
    copy_part(extension, BTK_MAX_EXT, name_end, path_end);
}
