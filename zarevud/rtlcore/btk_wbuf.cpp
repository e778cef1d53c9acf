/*
 * Grows text by moving on to ever larger chunks, so what is already written stays put until the
 * final join. A step that fails leaves NULL in the current slot, and the join tests that slot
 * first and answers with an empty string. Otherwise the join tries to turn a heap chunk it already
 * holds into the result before it asks for a new block. It clears the slot of each chunk it takes
 * or frees, so that the reset which must follow does not free the same block again.
 */
#include "zarevud/rtlcore/btk_wbuf.h"

#include <cstring>

#include "zarevud/rtlcore/btk_alloc.h"

namespace {

constexpr size_t UNIT = sizeof(char16_t);

char16_t* finish_failed(size_t* length, bool* failed)
{
    *failed = true;
    *length = 0;
    auto* empty = static_cast<char16_t*>(btk_malloc(UNIT));
    if (empty != nullptr)
        empty[0] = 0;
    return empty;
}

}  // namespace

char16_t* btk_wbuf_next_chunk(btk_wbuf* buf)
{
    // A failed chunk leaves NULL in the current slot; the slot after it was
    // never initialised, so the writer must not move on past it.
    if (*buf->current == nullptr)
        return nullptr;

    char16_t** next = buf->current + 1;
    buf->current = next;
    buf->capacity *= 2;
    if (next >= &buf->chunks[BTK_WBUF_SLOTS - 1]) {
        // The last slot must stay NULL behind the last chunk: the text is
        // refused here rather than written past the slot array.
        *next = nullptr;
        return nullptr;
    }
    if (*next != nullptr)
        return *next;

    auto* chunk = static_cast<char16_t*>(btk_malloc((buf->capacity * UNIT)));
    *next = chunk;
    if (chunk != nullptr) {
        // next is at most slot 14 here, so the NULL behind it stays inside the array.
        next[1] = nullptr;
        buf->last = next;
    }
    return chunk;
}

char16_t* btk_wbuf_finish(btk_wbuf* buf, size_t* length, char16_t* pos, char16_t* end, bool* failed,
                          int leading_room)
{
    char16_t* chunk = *buf->current;
    if (chunk == nullptr)
        return finish_failed(length, failed);

    const size_t room = leading_room > 0 ? static_cast<size_t>(leading_room) : 0;
    const size_t used = buf->capacity - static_cast<size_t>(end - pos);
    // The full chunks before this one hold 512 + 1024 + ... = capacity - 512 units. In the third
    // chunk (capacity 2048) that is 1536, so 48 units written there give a total of 1584.
    const size_t before = buf->capacity - BTK_WBUF_FIRST;
    const size_t total = before + used;
    const bool heap_current = buf->current != &buf->chunks[0];
    char16_t* result = nullptr;

    if (room == 0) {
        // With used at most 511, total + 1 is at most the chunk's capacity, so the joined text
        // fits the chunk. Its own units must move back before the loop below fills the front.
        if (heap_current && used < BTK_WBUF_FIRST) {
            // before >= 512 > used: the moved units never overlap their old place.
            result = static_cast<char16_t*>(btk_realloc(chunk, ((total + 1) * UNIT)));
            if (result == nullptr)
                return finish_failed(length, failed);
            std::memmove(result + before, result, used * UNIT);
            *buf->current = nullptr;
            chunk = nullptr;
        } else if (buf->last > buf->current) {
            result = static_cast<char16_t*>(btk_realloc(*buf->last, ((total + 1) * UNIT)));
            if (result == nullptr)
                return finish_failed(length, failed);
            *buf->last = nullptr;
            --buf->last;
            std::memcpy(result + before, chunk, used * UNIT);
        }
    }
    if (result == nullptr) {
        result = static_cast<char16_t*>(btk_malloc(((room + total + 1) * UNIT)));
        if (result == nullptr)
            return finish_failed(length, failed);
        std::memcpy(result + room + before, chunk, used * UNIT);
    }
    result[room + total] = 0;
    *length = total;

    // The first chunk lies inside the buffer itself and must not be freed.
    if (heap_current && chunk != nullptr) {
        btk_free(chunk);
        *buf->current = nullptr;
    }
    size_t offset = room;
    size_t size = BTK_WBUF_FIRST;
    for (char16_t** slot = &buf->chunks[0]; slot < buf->current; ++slot, size *= 2) {
        std::memcpy(result + offset, *slot, size * UNIT);
        offset += size;
    }
    return result;
}

void btk_wbuf_reset(btk_wbuf* buf)
{
    for (char16_t** slot = buf->last; slot > &buf->chunks[0]; --slot) {
        btk_free(*slot);
        *slot = nullptr;
    }
    btk_wbuf_init(buf);
}
