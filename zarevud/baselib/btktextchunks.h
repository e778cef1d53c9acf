// Chunked byte buffer: collects a text of unknown length without copying
// while it grows, then joins it into one allocation. The first 512 bytes go
// into a block inside the buffer (normally in the writer's frame), each next
// block is twice the one before, at most 16 blocks (33,553,920 bytes). A
// buffer belongs to one writer. Heap blocks and the joined text come from
// btk_malloc; the caller frees the joined text with btk_free.
#pragma once

#include <cstddef>
#include <cstdint>

// The writer keeps its own write position and block end:
//   btkTextChunks chunks; char* pos = chunks.first; char* end = pos + chunks.size;
//   ... when pos == end: pos = chunks.NextChunk(); (null: out of memory or room)
//       end = pos + chunks.size;
//   text = chunks.Detach(&length, pos, end, &failed, 0); chunks.Release();
class btkTextChunks {
public:
    static constexpr int32_t FIRST_BLOCK = 512;
    static constexpr int BLOCKS = 16;

    btkTextChunks() { Init(); }
    btkTextChunks(const btkTextChunks&) = delete;
    btkTextChunks& operator=(const btkTextChunks&) = delete;
    ~btkTextChunks() { Release(); }

    // Sets up a new buffer: the first block only, size 512.
    void Init();

    // Moves on to the next block, doubling the size; answers its start (a
    // block left from an earlier pass is used again), or null when it cannot
    // be allocated or the table is full.
    [[nodiscard]] char* NextChunk();

    // Joins everything written up to `write_pos` (`block_end` is the current
    // block's end) behind `room` unwritten bytes and a NUL; *length gets the
    // text's length without room and NUL. On failure sets *failed and answers
    // a new empty text (null when even that fails) with length 0. Only
    // Release may follow.
    [[nodiscard]] char* Detach(size_t* length, const char* write_pos, const char* block_end, bool* failed,
                               int room);

    // Frees the blocks still held and returns to the initial state.
    void Release();
    static void ReleaseEntry(btkTextChunks* chunks);

    char first[FIRST_BLOCK];
    char* blocks[BLOCKS];       // entry k >= 1: a heap block of 512 << k bytes
    char** current;             // entry of the block being written
    char** last;                // highest entry holding a block of the buffer
    int32_t size;               // bytes of the current block
};
