/*
 * Collects text in blocks that double in size, then joins them, turning the current heap block
 * into the result where it can. NextChunk moves `current` and `size` together, and Detach counts
 * every block before `current` as full, so a writer may move on only once its block is used up.
 * Detach nulls the entry of a block it hands over or frees, which keeps Release from freeing it
 * again.
 */
#include "zarevud/baselib/btktextchunks.h"

#include <cstring>

#include "zarevud/rtlcore/btk_alloc.h"

namespace {

char* empty_text(size_t* length, bool* failed, int room)
{
    *failed = true;
    *length = 0;
    size_t bytes = size_t(room > 0 ? room : 0) + 1;
    char* text = static_cast<char*>(btk_malloc(bytes));
    if (text)
        std::memset(text, 0, bytes);
    return text;
}

}  // namespace

void btkTextChunks::Init()
{
    blocks[0] = first;
    // Later entries stay uninitialised; NextChunk nulls the one after each new block before it can
    // be read.
    blocks[1] = nullptr;
    current = &blocks[0];
    last = &blocks[0];
    size = FIRST_BLOCK;
}

char* btkTextChunks::NextChunk()
{
    // A block that could not be made stays null: the writer must stop there.
    if (*current == nullptr || current == &blocks[BLOCKS - 1])
        return nullptr;
    current++;
    size *= 2;
    if (*current)
        return *current;
    char* block = static_cast<char*>(btk_malloc(size_t(size)));
    *current = block;
    // On failure `current` rests on the null entry while `last` stays behind, so Detach gives up
    // the text and Release still finds the earlier blocks.
    if (block) {
        if (current + 1 < &blocks[BLOCKS])
            current[1] = nullptr;
        last = current;
    }
    return block;
}

char* btkTextChunks::Detach(size_t* length, const char* write_pos, const char* block_end, bool* failed,
                            int room)
{
    char* block = *current;
    if (!block)
        return empty_text(length, failed, room);
    const size_t lead = room > 0 ? size_t(room) : 0;
    const size_t used = size_t(size) - size_t(block_end - write_pos);
    // The full blocks before this one add up to size - 512: in the third block, size 2048, they
    // hold 512 + 1024 = 1536.
    const size_t earlier = size_t(size) - FIRST_BLOCK;
    const size_t total = earlier + used;
    const bool heap_block = current != &blocks[0];
    char* result = nullptr;

    if (lead == 0) {
        // With `used` at most 511, total + 1 never exceeds `size`, so this realloc never enlarges
        // the block.
        if (heap_block && used < size_t(FIRST_BLOCK)) {
            // earlier >= 512 > used: the moved bytes never overlap their old place.
            result = static_cast<char*>(btk_realloc(block, total + 1));
            if (!result)
                return empty_text(length, failed, room);
            std::memmove(result + earlier, result, used);
            *current = nullptr;
            block = nullptr;
        } else if (current + 1 < &blocks[BLOCKS] && current[1] && current + 1 <= last) {
            char** spare = current + 1;
            result = static_cast<char*>(btk_realloc(*spare, total + 1));
            if (!result)
                return empty_text(length, failed, room);
            *spare = nullptr;
            if (last == spare)
                last = current;
            std::memcpy(result + earlier, block, used);
        }
    }
    if (!result) {
        result = static_cast<char*>(btk_malloc(lead + total + 1));
        if (!result)
            return empty_text(length, failed, room);
        std::memcpy(result + lead + earlier, block, used);
    }
    // `block` is already null when its memory became the result.
    if (heap_block && block) {
        btk_free(block);
        *current = nullptr;
    }
    size_t offset = lead;
    size_t bytes = FIRST_BLOCK;
    for (char** entry = &blocks[0]; entry < current; entry++, bytes *= 2) {
        std::memcpy(result + offset, *entry, bytes);
        offset += bytes;
    }
    // Success leaves *failed untouched, so the caller must clear it beforehand.
    result[lead + total] = 0;
    *length = total;
    return result;
}

void btkTextChunks::Release()
{
    // Stops before blocks[0], which lies inside the object. Init then resets `last`, so the
    // destructor may follow an explicit Release.
    for (char** entry = last; entry > &blocks[0]; entry--) {
        btk_free(*entry);
        *entry = nullptr;
    }
    Init();
}

void btkTextChunks::ReleaseEntry(btkTextChunks* chunks)
{
    chunks->Release();
}
