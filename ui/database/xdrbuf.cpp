// The XDR buffer: big-endian items by our own shifts (the system's XDR
// library pads strings to four bytes, which the compiled format does not).
#include "ui/database/xdrbuf.h"

#include <cstring>

#include "coretools/services/ct_mbconv.h"
#include "ui/database/queries/gfx_queries.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Each get and put of a fixed-size item, and put_bytes, asks this before it touches memory or
// moves the cursor. A null record counts as no room, so those calls return 0 for it. The count is
// 64-bit, so put_bytes can add one for the NUL without wrapping an int.
bool fits(const xdrbuf* buffer, int64_t bytes)
{
    return buffer != nullptr && xdrbuf_remaining(buffer) >= bytes;
}

// Takes the most significant byte first: the bytes 00 00 01 02 give 258. The caller must have
// checked with fits that the bytes are there.
uint64_t read_big_endian(const unsigned char* at, int bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | at[i];
    return value;
}

// Fills from the last byte backwards, dropping 8 bits of the value each time. 258 over 4 bytes
// becomes 00 00 01 02; bits above the given width are lost.
void write_big_endian(unsigned char* at, uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i) {
        at[i] = static_cast<unsigned char>(value);
        value >>= 8;
    }
}

// The length of the text at the cursor, or -1 when no NUL lies before the
// end.
int64_t text_length(const xdrbuf* buffer)
{
    if (buffer == nullptr)
        return -1;
    // The search is bounded by the bytes left, so a text cut off by the end of the memory gives -1
    // instead of being read past it.
    const void* nul = std::memchr(buffer->cursor, 0, static_cast<size_t>(xdrbuf_remaining(buffer)));
    return nul != nullptr ? static_cast<const unsigned char*>(nul) - buffer->cursor : -1;
}

// The text and its NUL are checked as one item, so a text never goes in without its terminator:
// "ab" needs 3 bytes, and with 2 left nothing is written.
int put_bytes(xdrbuf* buffer, const void* bytes, size_t length)
{
    if (!fits(buffer, static_cast<int64_t>(length) + 1))
        return 0;
    std::memcpy(buffer->cursor, bytes, length);
    buffer->cursor[length] = 0;
    buffer->cursor += length + 1;
    return 1;
}

} // namespace

int xdrbuf_open(void* memory, int32_t size, int32_t, xdrbuf** out)
{
    if (memory == nullptr || size <= 0 || out == nullptr)
        return 0;
    auto* buffer = static_cast<xdrbuf*>(getmem(sizeof(xdrbuf)));
    if (buffer == nullptr)
        return 0;
    buffer->start = static_cast<unsigned char*>(memory);
    buffer->end = buffer->start + size;
    buffer->cursor = buffer->start;
    *out = buffer;
    return 1;
}

int xdrbuf_create_reader(void* memory, int32_t size, xdrbuf** out)
{
    return xdrbuf_open(memory, size, XDRBUF_READ, out);
}

int xdrbuf_create_writer(void* memory, int32_t size, xdrbuf** out)
{
    return xdrbuf_open(memory, size, XDRBUF_WRITE, out);
}

int xdrbuf_close(xdrbuf** buffer, int32_t* used)
{
    if (buffer == nullptr || *buffer == nullptr)
        return 0;
    // The count comes from the record's own pointers, so it must be taken before the record is
    // freed.
    if (used != nullptr)
        *used = static_cast<int32_t>((*buffer)->cursor - (*buffer)->start);
    freemem(*buffer);
    *buffer = nullptr;
    return 1;
}

// ---- Reading -------------------------------------------------------------------------

int xdrbuf_get_int(xdrbuf* buffer, int32_t* value)
{
    if (!fits(buffer, 4))
        return 0;
    *value = static_cast<int32_t>(static_cast<uint32_t>(read_big_endian(buffer->cursor, 4)));
    buffer->cursor += 4;
    return 1;
}

int xdrbuf_get_short(xdrbuf* buffer, uint16_t* value)
{
    if (!fits(buffer, 2))
        return 0;
    *value = static_cast<uint16_t>(read_big_endian(buffer->cursor, 2));
    buffer->cursor += 2;
    return 1;
}

int xdrbuf_get_char(xdrbuf* buffer, uint8_t* value)
{
    if (!fits(buffer, 1))
        return 0;
    *value = *buffer->cursor;
    buffer->cursor += 1;
    return 1;
}

int xdrbuf_get_double(xdrbuf* buffer, double* value)
{
    if (!fits(buffer, 8))
        return 0;
    // The bits are assembled as an integer and then copied, because reading a uint64_t through a
    // double pointer would break the aliasing rules.
    const uint64_t bits = read_big_endian(buffer->cursor, 8);
    std::memcpy(value, &bits, sizeof bits);
    buffer->cursor += 8;
    return 1;
}

int xdrbuf_get_string(xdrbuf* buffer, int own, char** text)
{
    const int64_t length = text_length(buffer);
    if (length < 0)
        return 0;
    // The size counts the NUL, so the copy arrives terminated and the cursor ends up on the byte
    // after it.
    const auto size = static_cast<int32_t>(length + 1);
    char* target = own != 0 ? static_cast<char*>(getmem(static_cast<size_t>(size))) : _ui_text_scratch_buffer(size);
    if (target == nullptr)
        return 0;
    std::memcpy(target, buffer->cursor, static_cast<size_t>(size));
    buffer->cursor += size;
    *text = target;
    return 1;
}

int xdrbuf_get_wstring(xdrbuf* buffer, int own, char16_t** text)
{
    const int64_t length = text_length(buffer);
    if (length < 0)
        return 0;
    // One wide unit per narrow byte is room enough for every encoding.
    const auto units = static_cast<int32_t>(length + 1);
    // The owned block is sized in bytes, hence the multiplication, while the scratch call is given
    // a number of units.
    char16_t* target = own != 0 ? static_cast<char16_t*>(getmem(static_cast<size_t>(units) * sizeof(char16_t)))
                                : _ui_text_scratch_wbuffer(units);
    if (target == nullptr)
        return 0;
    // A text that does not convert leaves the cursor in front of it. Only an owned block is freed
    // here; the scratch buffer is not ours to release.
    if (ct_strtows(target, reinterpret_cast<const char*>(buffer->cursor)) == nullptr) {
        if (own != 0)
            freemem(target);
        return 0;
    }
    // The cursor moves by the narrow bytes read, not by the wide units produced: a text of 3 bytes
    // moves it by 4.
    buffer->cursor += units;
    *text = target;
    return 1;
}

// ---- Writing -------------------------------------------------------------------------

int xdrbuf_put_int(xdrbuf* buffer, int32_t value)
{
    if (!fits(buffer, 4))
        return 0;
    write_big_endian(buffer->cursor, static_cast<uint32_t>(value), 4);
    buffer->cursor += 4;
    return 1;
}

int xdrbuf_put_short(xdrbuf* buffer, int32_t value)
{
    if (!fits(buffer, 2))
        return 0;
    // Only the low half is kept: 65537 is written as 00 01, and -1 reads back through
    // xdrbuf_get_short as 65535.
    write_big_endian(buffer->cursor, static_cast<uint16_t>(value), 2);
    buffer->cursor += 2;
    return 1;
}

int xdrbuf_put_char(xdrbuf* buffer, int32_t value)
{
    if (!fits(buffer, 1))
        return 0;
    *buffer->cursor = static_cast<unsigned char>(value);
    buffer->cursor += 1;
    return 1;
}

int xdrbuf_put_double(xdrbuf* buffer, double value)
{
    if (!fits(buffer, 8))
        return 0;
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    write_big_endian(buffer->cursor, bits, 8);
    buffer->cursor += 8;
    return 1;
}

int xdrbuf_put_string(xdrbuf* buffer, const char* text)
{
    if (text == nullptr)
        text = "";
    return put_bytes(buffer, text, std::strlen(text));
}

int xdrbuf_put_wstring(xdrbuf* buffer, const char16_t* text)
{
    if (text == nullptr)
        return xdrbuf_put_string(buffer, "");
    // The length is not known until the text is narrow, so the room check in put_bytes comes after
    // the conversion. If that fails, nothing is written.
    const char* narrow = _ui_text_to_narrow_scratch(text);
    if (narrow == nullptr)
        return 0;
    return put_bytes(buffer, narrow, std::strlen(narrow));
}
