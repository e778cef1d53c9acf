// Chunked wide-character buffer: collects UTF-16 text of unknown length in
// chunks that double in size, then joins them into one exactly sized,
// NUL-terminated string. A buffer lives in its owner's frame for one call and
// is not shared between threads. Heap chunks and the joined result come from
// btk_malloc; the caller frees the result with btk_free.
#pragma once

#include <cstddef>

// The owner keeps its own write position and chunk end outside the buffer:
//   btk_wbuf buf; btk_wbuf_init(&buf);
//   char16_t* pos = buf.first; char16_t* end = buf.first + BTK_WBUF_FIRST;
//   ... when pos == end: pos = btk_wbuf_next_chunk(&buf); end = pos + buf.capacity;
//   result = btk_wbuf_finish(&buf, &len, pos, end, &failed, 0); btk_wbuf_reset(&buf);
constexpr size_t BTK_WBUF_FIRST = 512;   // units of the first chunk
constexpr int BTK_WBUF_SLOTS = 16;       // chunk slots; a NULL always follows the last chunk

struct btk_wbuf {
    char16_t first[BTK_WBUF_FIRST];
    char16_t* chunks[BTK_WBUF_SLOTS];  // slot k >= 1: heap chunk of 512 << k units
    char16_t** current;                // slot of the chunk being written
    char16_t** last;                   // slot of the last allocated chunk
    size_t capacity;                   // units of the current chunk
};

// Puts the buffer in its initial state (first chunk only, capacity 512).
inline void btk_wbuf_init(btk_wbuf* buf)
{
    buf->chunks[0] = buf->first;
    buf->chunks[1] = nullptr;
    buf->current = &buf->chunks[0];
    buf->last = &buf->chunks[0];
    buf->capacity = BTK_WBUF_FIRST;
}

// Moves on to the next chunk and doubles the capacity. Returns the chunk to
// write next (reusing one already allocated), or NULL when it cannot be
// allocated or the buffer has no slot left (15 chunks, 16,776,704 units): the
// writer then stops and btk_wbuf_finish reports the failure.
[[nodiscard]] char16_t* btk_wbuf_next_chunk(btk_wbuf* buf);

// Joins everything written up to `pos` (`end` is the current chunk's end)
// behind `leading_room` unwritten units and a NUL. Stores the text length
// (room and NUL not counted) in *length. On a failed chunk or allocation it
// sets *failed (which the caller cleared) and returns a new empty string (NULL
// when even that fails) with length 0. The buffer then needs btk_wbuf_reset.
[[nodiscard]] char16_t* btk_wbuf_finish(btk_wbuf* buf, size_t* length, char16_t* pos, char16_t* end,
                                        bool* failed, int leading_room);

// Frees every heap chunk still held and returns to the initial state.
void btk_wbuf_reset(btk_wbuf* buf);
