// The XDR buffer of compiled database files: a cursor over caller-owned
// memory through which every byte of the compiled format passes, big-endian
// and unpadded. Every primitive checks that its whole item fits between the
// cursor and the end before it touches memory; a failure returns 0 and
// leaves the cursor where it was. Readers and writers are the same record.
// The memory stays the caller's; the record is freed by xdrbuf_close.
// Main thread only (texts read without ownership land in shared scratch).
#pragma once

#include <cstdint>

struct xdrbuf {
    unsigned char* start;   // first byte of the memory
    unsigned char* end;     // one past the last usable byte
    unsigned char* cursor;  // next byte to read or write
};

// Modes of xdrbuf_open (not kept: the record reads and writes alike).
enum : int32_t {
    XDRBUF_READ = 0,
    XDRBUF_WRITE = 1,
};

// A record over size bytes at memory into *out: 1, or 0 for null memory, a
// size that is not positive, a null out or a failed allocation.
int xdrbuf_open(void* memory, int32_t size, int32_t mode, xdrbuf** out);
int xdrbuf_create_reader(void* memory, int32_t size, xdrbuf** out);
int xdrbuf_create_writer(void* memory, int32_t size, xdrbuf** out);
// Frees *buffer and nulls it; *used (when given) receives the bytes read or
// written. 0 for a null record.
int xdrbuf_close(xdrbuf** buffer, int32_t* used);

// ---- Reading (1, or 0 when the item does not fit) ------------------------------
int xdrbuf_get_int(xdrbuf* buffer, int32_t* value);
int xdrbuf_get_short(xdrbuf* buffer, uint16_t* value);
int xdrbuf_get_char(xdrbuf* buffer, uint8_t* value);
int xdrbuf_get_double(xdrbuf* buffer, double* value);
// A text up to its NUL (which must lie before the end). With own 1 a new
// block (getmem) the caller frees; with 0 the text scratch buffer, valid
// until its next use. The wide form converts from the multibyte form.
int xdrbuf_get_string(xdrbuf* buffer, int own, char** text);
int xdrbuf_get_wstring(xdrbuf* buffer, int own, char16_t** text);

// ---- Writing (1, or 0 when the item does not fit) -------------------------------
int xdrbuf_put_int(xdrbuf* buffer, int32_t value);
int xdrbuf_put_short(xdrbuf* buffer, int32_t value);   // the low 16 bits
int xdrbuf_put_char(xdrbuf* buffer, int32_t value);    // the low 8 bits
int xdrbuf_put_double(xdrbuf* buffer, double value);
// The bytes and a NUL; null writes the empty text.
int xdrbuf_put_string(xdrbuf* buffer, const char* text);
// Converted to the multibyte form first (through the narrow scratch).
int xdrbuf_put_wstring(xdrbuf* buffer, const char16_t* text);

// Bytes left between the cursor and the end.
[[nodiscard]] inline int64_t xdrbuf_remaining(const xdrbuf* buffer)
{
    return buffer->end - buffer->cursor;
}
