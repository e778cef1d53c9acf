// Shared buffers of btkString and btkWString: a header lies immediately before
// the text; the same rules hold for byte and UTF-16 units. Private to the
// string module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "zarevud/rtlcore/srcmtbase/btk_atomic.h"

class btkOBSFunc;

namespace btk_strbuf {

// Conversion limit of the counting mode of the multibyte primitives.
inline constexpr size_t COUNT_LIMIT = 0x1000000;
// Stack buffers of the conversions, in result units.
inline constexpr int CONVERT_UNITS = 8192;
// Longest multibyte character the primitives produce.
inline constexpr int MAX_CHAR_BYTES = 4;

// A primitive's count, with its (size_t)-1 failure as -1.
inline long converted(size_t result)
{
    return result == size_t(-1) ? -1 : long(result);
}

// The character table in use, installed on demand for callers that reach it
// before any string was constructed.
const btkOBSFunc& funcs();

struct Header {
    int32_t refs;                   // changed only atomically
    void (*free_buffer)(Header*);   // frees the whole buffer
    int32_t size;                   // bytes of text and terminator; may be below the allocation
};

inline Header* header_of(const void* text)
{
    return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(text)) - sizeof(Header));
}

// Buffers the strings make themselves record the global delete.
void free_with_delete(Header* header);

template <class Unit>
inline size_t unit_length(const Unit* text)
{
    size_t n = 0;
    while (text[n])
        n++;
    return n;
}

// The shared empty buffers: a header that nobody releases and a terminator.
// They are told apart by address, so a private buffer is always released even
// when its first unit happens to be 0.
struct EmptyNarrow {
    Header header;
    char text[8];
};
struct EmptyWide {
    Header header;
    char16_t text[4];
};
extern EmptyNarrow g_empty_narrow;
extern EmptyWide g_empty_wide;

inline bool is_shared_empty(const char* text)
{
    return text == g_empty_narrow.text;
}

inline bool is_shared_empty(const char16_t* text)
{
    return text == g_empty_wide.text;
}

// Units of text before the terminator (the size field counts bytes); 0 for
// a null text.
template <class Unit>
inline int32_t length_of(const Unit* text)
{
    return text ? header_of(text)->size / int32_t(sizeof(Unit)) - 1 : 0;
}

// A fresh unshared buffer of `units` units (terminator included), count 1;
// null when memory runs out. Contents are not written.
template <class Unit>
Unit* alloc_buffer(int32_t units)
{
    if (units < 1 || size_t(units) > (size_t(INT32_MAX) - sizeof(Header)) / sizeof(Unit))
        return nullptr;
    void* block = ::operator new(sizeof(Header) + size_t(units) * sizeof(Unit), std::nothrow);
    if (!block)
        return nullptr;
    Header* header = static_cast<Header*>(block);
    header->refs = 1;
    header->free_buffer = free_with_delete;
    header->size = units * int32_t(sizeof(Unit));
    return reinterpret_cast<Unit*>(header + 1);
}

// Drops one reference of a private buffer; frees it at 0.
template <class Unit>
void release_buffer(Unit* text)
{
    Header* header = header_of(text);
    if (btk_atomic_dec32(&header->refs) == 0)
        header->free_buffer(header);
}

// Drops the holder's text, whatever it is, and leaves it null.
template <class Unit>
void drop(Unit*& text)
{
    Unit* old = text;
    text = nullptr;
    if (old && !is_shared_empty(old))
        release_buffer(old);
}

// Makes `text` an unshared, non-empty buffer of `units` units (terminator
// included): a sole owner of the same size keeps it, a sole owner shrinking
// only lowers the size field, anything else moves to a new buffer with
// min(old, new) units copied. The caller writes the terminator. False (text
// unchanged) when memory runs out.
template <class Unit>
bool resize_buffer(Unit*& text, int32_t units)
{
    int32_t bytes = units * int32_t(sizeof(Unit));
    if (text && !is_shared_empty(text)) {
        Header* header = header_of(text);
        if (btk_load32_acquire(&header->refs) == 1 && bytes <= header->size) {
            header->size = bytes;
            return true;
        }
    }
    Unit* fresh = alloc_buffer<Unit>(units);
    if (!fresh)
        return false;
    if (text) {
        int32_t old_units = is_shared_empty(text) ? 1 : header_of(text)->size / int32_t(sizeof(Unit));
        std::memcpy(fresh, text, size_t(old_units < units ? old_units : units) * sizeof(Unit));
        drop(text);
    }
    text = fresh;
    return true;
}

// Makes `text` hold the `length` units at `source` (which may lie inside the
// own buffer) and a terminator; length 0 gives `empty`.
template <class Unit>
bool assign_units(Unit*& text, const Unit* source, int32_t length, Unit* empty)
{
    if (length == 0) {
        drop(text);
        text = empty;
        return true;
    }
    if (text && !is_shared_empty(text) && source >= text && source < text + length_of(text)) {
        // Unshare at the current length first; the source moves with the text.
        ptrdiff_t offset = source - text;
        if (!resize_buffer(text, length_of(text) + 1))
            return false;
        std::memmove(text, text + offset, size_t(length) * sizeof(Unit));
        header_of(text)->size = (length + 1) * int32_t(sizeof(Unit));
        text[length] = 0;
        return true;
    }
    if (!resize_buffer(text, length + 1))
        return false;
    std::memcpy(text, source, size_t(length) * sizeof(Unit));
    text[length] = 0;
    return true;
}

// Makes `text` share `source`'s buffer (the shared empty one counts nothing).
template <class Unit>
void share(Unit*& text, Unit* source)
{
    if (text == source)
        return;
    if (source && !is_shared_empty(source))
        btk_atomic_inc32(&header_of(source)->refs);
    drop(text);
    text = source;
}

template <class Unit>
int32_t buffer_refs(const Unit* text)
{
    if (!text || is_shared_empty(text))
        return 0;
    return btk_load32_acquire(&header_of(text)->refs);
}

// Assigns the conversion of a text of the other encoding, made by
// convert(target or null, source, limit) -> units or -1 (null target: count).
// It converts into a stack buffer of `Stack` units; a text that may not have
// fit (fewer than `max_per_char` units to spare) is counted whole and
// converted straight into the string's buffer. Invalid text gives `empty`.
template <class Unit, int Stack, class Source, class Convert>
void assign_converted(Unit*& text, const Source* source, Convert convert, int max_per_char, Unit* empty)
{
    if (!source) {
        drop(text);
        return;
    }
    Unit units[Stack];
    long length = convert(units, source, size_t(Stack));
    if (length >= 0 && length <= Stack - max_per_char) {
        assign_units(text, units, int32_t(length), empty);
        return;
    }
    long total = length < 0 ? -1 : convert(nullptr, source, size_t(0x1000000));
    if (total <= 0 || total >= INT32_MAX / 2) {
        drop(text);
        text = empty;
        return;
    }
    if (total == length) {
        assign_units(text, units, int32_t(length), empty);
        return;
    }
    Unit* fresh = alloc_buffer<Unit>(int32_t(total + 1));
    if (!fresh)
        return;
    if (convert(fresh, source, size_t(total)) != total) {
        release_buffer(fresh);
        drop(text);
        text = empty;
        return;
    }
    fresh[total] = 0;
    drop(text);
    text = fresh;
}

}  // namespace btk_strbuf
