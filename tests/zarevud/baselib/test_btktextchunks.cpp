/*
 * Checks the chunked buffer that collects text of unknown length in growing blocks and then joins
 * it into one allocation. Writer fills the blocks and asks for the next one only when a character
 * no longer fits. Detach then gets its end position, and the tests check the joined text, its
 * length and who frees what. The blocks go back through Release, the joined text through btk_free.
 */
#include <gtest/gtest.h>

#include <string>

#include "zarevud/baselib/btktextchunks.h"
#include "zarevud/rtlcore/btk_alloc.h"

namespace {

// Writes `text` the way the text layer's converters do, block by block.
struct Writer {
    btkTextChunks chunks;
    // Both pointers are set from chunks, so chunks has to be declared before them.
    char* pos = chunks.first;
    char* end = chunks.first + chunks.size;

    bool write(const std::string& text)
    {
        for (char c : text) {
            if (pos == end) {
                pos = chunks.NextChunk();
                if (!pos)
                    return false;
                // The size is read again after each step because blocks grow: 512, 1024, then 2048
                // bytes.
                end = pos + chunks.size;
            }
            *pos++ = c;
        }
        return true;
    }
};

std::string pattern(size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; i++)
        s += char('a' + i % 26);
    return s;
}

TEST(btkTextChunks, DetachJoinsTheBlocks)
{
    struct Case { size_t bytes; int room; };
    // 512 and 3584 fill one and three blocks exactly, so the writer stops at the end of a block
    // without having asked for another.
    const Case cases[] = { { 0, 0 }, { 300, 0 }, { 512, 0 }, { 2000, 0 }, { 3584, 0 }, { 5000, 0 },
                           { 300, 4 }, { 2000, 4 } };
    for (const Case& c : cases) {
        Writer w;
        std::string text = pattern(c.bytes);
        ASSERT_TRUE(w.write(text));
        // A wrong start value shows whether the length is stored for an empty text too.
        size_t length = 99;
        bool failed = false;
        char* joined = w.chunks.Detach(&length, w.pos, w.end, &failed, c.room);
        ASSERT_NE(joined, nullptr);
        EXPECT_FALSE(failed);
        EXPECT_EQ(length, c.bytes);
        // room bytes are left free in front of the text and are not part of the length.
        EXPECT_EQ(std::string(joined + c.room), text) << c.bytes << " bytes, room " << c.room;
        w.chunks.Release();
        btk_free(joined);
    }
}

TEST(btkTextChunks, SmallLastBlockBecomesTheResult)
{
    // 512 + 1024 + 464 bytes: the third block holds fewer than 512 and is
    // taken over as the result.
    Writer w;
    ASSERT_TRUE(w.write(pattern(2000)));
    char* third = w.chunks.blocks[2];
    size_t length = 0;
    bool failed = false;
    char* joined = w.chunks.Detach(&length, w.pos, w.end, &failed, 0);
    // The entry is cleared because the block now belongs to the caller; Release would otherwise
    // free it a second time.
    EXPECT_EQ(w.chunks.blocks[2], nullptr);
    EXPECT_EQ(std::string(joined), pattern(2000));
    (void)third;
    w.chunks.Release();
    btk_free(joined);
}

TEST(btkTextChunks, FailedBlockGivesAnEmptyText)
{
    Writer w;
    ASSERT_TRUE(w.write(pattern(600)));
    // Simulate a block that could not be made: the writer stopped on it.
    w.chunks.Release();
    w.chunks.current = &w.chunks.blocks[1];
    w.chunks.blocks[1] = nullptr;
    size_t length = 5;
    bool failed = false;
    char* joined = w.chunks.Detach(&length, nullptr, nullptr, &failed, 2);
    ASSERT_NE(joined, nullptr);
    EXPECT_TRUE(failed);
    EXPECT_EQ(length, 0u);
    // Even the failed result is a valid allocation that ends right behind its two bytes of room,
    // and the caller has to free it.
    EXPECT_EQ(joined[2], 0);
    btk_free(joined);
    w.chunks.Release();
}

TEST(btkTextChunks, RefusesASeventeenthBlock)
{
    btkTextChunks chunks;
    // The first block exists from the start, so counting begins at 1.
    int made = 1;
    while (chunks.NextChunk())
        made++;
    EXPECT_EQ(made, btkTextChunks::BLOCKS);
    // The refused request must leave current on the last block, not behind the table.
    EXPECT_EQ(chunks.current, &chunks.blocks[btkTextChunks::BLOCKS - 1]);
    btkTextChunks::ReleaseEntry(&chunks);
    EXPECT_EQ(chunks.size, 512);
}

}  // namespace
