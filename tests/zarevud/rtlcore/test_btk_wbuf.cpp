/*
 * Collects char16_t units in a buffer of chunks and joins them into one terminated block that the
 * caller frees. The first chunk has 512 units and each further one doubles the size before it, so
 * chunk borders fall at 512, 1536 and so on. The writer moves its own position and asks the buffer
 * only for the next chunk; finish needs that position to know how full the last chunk is. Reset
 * gives the chunks back.
 */
#include "zarevud/rtlcore/btk_wbuf.h"

#include <gtest/gtest.h>

#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Yields 1 to 60000 and then repeats, so no written unit is 0 and none can be taken for the
// terminator.
char16_t unit_at(size_t i)
{
    return static_cast<char16_t>(1 + i % 60000);
}

// A writer as the converters use the buffer: its own position and chunk end.
struct Writer {
    btk_wbuf buf;
    char16_t* pos;
    char16_t* end;

    Writer()
    {
        btk_wbuf_init(&buf);
        pos = buf.first;
        end = buf.first + BTK_WBUF_FIRST;
    }
    // Runs after finish too, so finish must leave the buffer in a state that reset accepts.
    ~Writer() { btk_wbuf_reset(&buf); }

    // Writes n units; false when a chunk could not be had.
    bool write(size_t n, size_t from = 0)
    {
        for (size_t i = from; i < from + n; ++i) {
            // A chunk is requested only when a unit has no place, so writing exactly 512 units
            // never asks for a second one.
            if (pos == end) {
                // A refusal leaves pos null, and finish is then called with that null.
                pos = btk_wbuf_next_chunk(&buf);
                if (pos == nullptr)
                    return false;
                end = pos + buf.capacity;
            }
            *pos++ = unit_at(i);
        }
        return true;
    }

    char16_t* finish(size_t* length, bool* failed, int room)
    {
        return btk_wbuf_finish(&buf, length, pos, end, failed, room);
    }
};

TEST(BtkWbuf, JoinsEveryLengthBehindTheLeadingRoom)
{
    // The lengths sit on both sides of the borders 512 and 512 + 1024 = 1536; 0 must still give a
    // block with a terminator.
    const size_t lengths[] = {0, 1, 10, 511, 512, 513, 1535, 1536, 1537, 4000, 20000};
    for (int room : {0, 4}) {
        for (size_t n : lengths) {
            Writer w;
            ASSERT_TRUE(w.write(n));
            size_t length = 99;
            bool failed = false;
            char16_t* text = w.finish(&length, &failed, room);
            ASSERT_NE(text, nullptr) << n;
            EXPECT_FALSE(failed) << n;
            EXPECT_EQ(length, n) << n << " room " << room;
            // Mismatches are counted, so a broken join gives one failure and not thousands.
            size_t wrong = 0;
            for (size_t i = 0; i < n; ++i)
                wrong += text[room + i] != unit_at(i);
            EXPECT_EQ(wrong, 0u) << n << " room " << room;
            EXPECT_EQ(text[room + n], 0) << n << " room " << room;
            btk_free(text);
        }
    }
}

TEST(BtkWbuf, FirstChunkTextNeedsNoHeapChunk)
{
    Writer w;
    ASSERT_TRUE(w.write(512));
    size_t length = 0;
    bool failed = false;
    char16_t* text = w.finish(&length, &failed, 0);
    EXPECT_EQ(w.buf.last, &w.buf.chunks[0]);
    // The text is a copy outside the buffer, so it can outlive the writer.
    EXPECT_NE(text, w.buf.first);
    EXPECT_EQ(length, 512u);
    // One allocation of 513 units (the pool manager rounds sizes up to 8
    // bytes, the plain-heap manager keeps them).
    EXPECT_EQ((getmem_size(text) + 7) / 8 * 8, (513 * sizeof(char16_t) + 7) / 8 * 8);
    btk_free(text);
}

TEST(BtkWbuf, ShortLastChunkBecomesTheResult)
{
    Writer w;
    ASSERT_TRUE(w.write(513));
    ASSERT_EQ(w.buf.capacity, 1024u);
    size_t length = 0;
    bool failed = false;
    // Unit 512 is alone in the second chunk and must move up behind the 512 units of the first.
    // The chunk's slot has to be cleared, or the writer's reset would free the caller's text.
    char16_t* text = w.finish(&length, &failed, 0);
    // The 1024-unit chunk was resized to 514 units and became the result.
    EXPECT_EQ(w.buf.chunks[1], nullptr);
    EXPECT_EQ((getmem_size(text) + 7) / 8 * 8, (514 * sizeof(char16_t) + 7) / 8 * 8);
    EXPECT_EQ(length, 513u);
    EXPECT_EQ(text[512], unit_at(512));
    EXPECT_EQ(text[0], unit_at(0));
    EXPECT_EQ(text[513], 0);
    btk_free(text);
}

TEST(BtkWbuf, ResetReturnsToTheFirstChunk)
{
    Writer w;
    // 3000 units need three chunks: 512 + 1024 + 1464.
    ASSERT_TRUE(w.write(3000));
    // pos and end of the writer are stale from here on, so nothing more is written.
    btk_wbuf_reset(&w.buf);
    EXPECT_EQ(w.buf.capacity, BTK_WBUF_FIRST);
    EXPECT_EQ(w.buf.current, &w.buf.chunks[0]);
    EXPECT_EQ(w.buf.last, &w.buf.chunks[0]);
    EXPECT_EQ(w.buf.chunks[1], nullptr);
    btk_wbuf_reset(&w.buf);
}

TEST(BtkWbuf, TextBeyondTheLastChunkIsRefused)
{
    Writer w;
    // 15 chunks hold 512 * (2^15 - 1) units; the 16th slot must stay NULL.
    const size_t limit = BTK_WBUF_FIRST * ((size_t{1} << 15) - 1);
    // That is 16,776,704 units, which fill the 15th chunk to its last place.
    ASSERT_TRUE(w.write(limit));
    EXPECT_FALSE(w.write(1, limit));
    EXPECT_EQ(w.buf.chunks[BTK_WBUF_SLOTS - 1], nullptr);
    EXPECT_EQ(btk_wbuf_next_chunk(&w.buf), nullptr);  // asking again stays refused
    size_t length = 7;
    bool failed = false;
    // After a refusal finish drops the text but still returns an allocated empty string, which the
    // caller must free.
    char16_t* text = w.finish(&length, &failed, 0);
    EXPECT_TRUE(failed);
    EXPECT_EQ(length, 0u);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text[0], 0);
    btk_free(text);
}

}  // namespace
