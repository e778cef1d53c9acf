// Coded chapters read block by block: compressed, enciphered and both (with
// and without format bit 0x80) read back equal in pieces while only one
// stored block has been read at first, and a chapter far larger than the
// buffer is read in memory bounded by the buffer and a block.
#include "coretools/ugc/ugc_chapter_decode.h"

#include "coretools/ugc/internal/ugc_chapter_names.h"
#include "coretools/ugc/ugc_chapter.h"
#include "coretools/ugc/ugc_file.h"
#include "coretools/ugc/ugc_open.h"
#include "coretools/ugc/ugc_toc.h"
#include "tests/coretools/ugc/ugc_test_container.h"
#include "tests/coretools/ugc/ugc_test_support.h"
#include "zarevud/rtlcore/memmgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

using ugc_test::BANNER;
using ugc_test::Container;
using ugc_test::toc_table;

std::string coded_file_bytes()
{
    return "#UGC:1 PART 1885 1269 0 0 0 0\n" + BANNER + toc_table(2, 12, 80, {}) + "#END_OF_UGC\n";
}

std::string lines_of(size_t size)
{
    std::string text;
    for (int32_t i = 0; text.size() < size; i++)
        text += std::to_string(i) + " a line of a long coded chapter\n";
    text.resize(size);
    return text;
}

std::string noise_of(size_t size)
{
    std::string bytes(size, '\0');
    uint32_t seed = 7;
    for (char& byte : bytes) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<char>(seed >> 23);
    }
    return bytes;
}

int32_t write_coded(ugc_file* file, const char16_t* tag, const std::string& data, int32_t flags)
{
    return ugc_write_binary_tag_low(file, tag, data.data(), static_cast<int32_t>(data.size()), 0, flags, nullptr);
}

TEST(UgcChapterDecode, CodedChaptersAreReadOneBlockAtATime)
{
    const std::string text = lines_of(6000000);
    const std::string noise = noise_of(700001);
    struct Case {
        const char16_t* tag;
        const std::string* data;
        int32_t flags;
        int32_t kind;
    };
    const Case cases[] = {
        {u"Packed", &text, UGC_TAG_COMPRESS, UGC_FMT_LZW},
        {u"Sealed", &noise, UGC_TAG_ENCIPHER, UGC_FMT_CIPHER},
        {u"Both", &text, UGC_TAG_ENCIPHER | UGC_TAG_COMPRESS, UGC_FMT_LZW_CIPHER},
        {u"SealedWhole", &noise, UGC_TAG_ENCIPHER | UGC_TAG_CIPHER_0X80, UGC_FMT_CIPHER},
        {u"BothWhole", &text, UGC_TAG_ENCIPHER | UGC_TAG_COMPRESS | UGC_TAG_CIPHER_0X80, UGC_FMT_LZW_CIPHER},
    };
    Container c(coded_file_bytes());
    for (const Case& k : cases) {
        ASSERT_EQ(write_coded(c.file, k.tag, *k.data, k.flags), 0) << ugc_narrow(k.tag);
        EXPECT_EQ(ugc_toc_find(c.file, k.tag)->format & UGC_FMT_KIND_MASK, k.kind) << ugc_narrow(k.tag);
    }
    for (const Case& k : cases) {
        const ugc_toc_entry* entry = ugc_toc_find(c.file, k.tag);
        ASSERT_NE(entry, nullptr);
        const int64_t stored = entry->bytes - static_cast<int64_t>(ugc_narrow(k.tag).size() + 2);
        ASSERT_GT(stored, 2 * UGC_DECODE_BLOCK) << ugc_narrow(k.tag);
        // Pieces of an odd size: the first needs the first block only.
        constexpr int32_t PIECE = 7777;
        std::string back(k.data->size() + PIECE, '\0');
        int32_t got = ugc_read_binary_tag_low(c.file, k.tag, back.data(), PIECE, UGC_PORTION_BEGIN, nullptr);
        ASSERT_EQ(got, PIECE) << ugc_narrow(k.tag);
        ASSERT_NE(c.file->decoder, nullptr);
        EXPECT_EQ(stored - c.file->remaining, UGC_DECODE_BLOCK) << ugc_narrow(k.tag);
        int32_t total = got;
        while ((got = ugc_read_binary_tag_low(c.file, k.tag, back.data() + total, PIECE, UGC_PORTION_CONTINUE,
                                              nullptr)) > 0)
            total += got;
        EXPECT_EQ(ugc_read_binary_tag_low(c.file, k.tag, back.data() + total, PIECE, UGC_PORTION_FINISH, nullptr), 0);
        EXPECT_EQ(c.file->decoder, nullptr) << "the finish ends the decoding";
        back.resize(static_cast<size_t>(total));
        EXPECT_TRUE(back == *k.data) << ugc_narrow(k.tag) << ": " << back.size() << " of " << k.data->size();
    }
}

// A chapter three times the largest buffer of a compressed chapter is read
// in memory bounded by that buffer and one block, whatever its length.
TEST(UgcChapterDecode, MemoryIsBoundedByTheBufferAndABlock)
{
    if (memmgr_use_plain_getmem())
        GTEST_SKIP() << "the plain heap keeps no statistics";
    constexpr int64_t LARGEST_BUFFER = 0xC60000;
    const std::string text = lines_of(3 * LARGEST_BUFFER);
    Container c(coded_file_bytes());
    ASSERT_EQ(write_coded(c.file, u"Long", text, UGC_TAG_COMPRESS), 0);
    ASSERT_EQ(ugc_toc_find(c.file, u"Long")->format & UGC_FMT_KIND_MASK, UGC_FMT_LZW);
    // Once a test of the process has switched threading on, the read-ahead
    // thread holds the next block in a buffer as large as the file's own:
    // the bound is the decoder's, which reads here without it.
    const int32_t read_ahead = ugc_read_ahead_mode_exchange(0);
    int64_t before = 0;
    (void)memmgr_statistics(nullptr, &before, nullptr, nullptr);
    int64_t most = before;
    constexpr int32_t PIECE = 1 << 16;
    std::string piece(PIECE, '\0');
    size_t total = 0;
    bool equal = true;
    int32_t phase = UGC_PORTION_BEGIN;
    for (int32_t got; (got = ugc_read_binary_tag_low(c.file, u"Long", piece.data(), PIECE, phase, nullptr)) > 0;) {
        equal = equal && text.compare(total, static_cast<size_t>(got), piece.data(), static_cast<size_t>(got)) == 0;
        total += static_cast<size_t>(got);
        phase = UGC_PORTION_CONTINUE;
        int64_t now = 0;
        (void)memmgr_statistics(nullptr, &now, nullptr, nullptr);
        most = std::max(most, now);
    }
    EXPECT_EQ(ugc_read_binary_tag_low(c.file, u"Long", piece.data(), PIECE, UGC_PORTION_FINISH, nullptr), 0);
    ugc_read_ahead_mode_exchange(read_ahead);
    EXPECT_EQ(total, text.size());
    EXPECT_TRUE(equal);
    // The buffer, the decoder's block and code table, and one piece of
    // expansion.
    EXPECT_LT(most - before, LARGEST_BUFFER + 3 * (1 << 20)) << "grew by " << most - before;
}

} // namespace
