// Access to a file's table of contents: read when missing, its entries,
// chapters that hold bytes and their stored lengths.
#include "coretools/ugc/ugc_toc.h"

#include "coretools/ugc/ugc_buffer.h"
#include "coretools/ugc/ugc_chapter.h"
#include "coretools/ugc/ugc_file.h"
#include "tests/coretools/ugc/ugc_test_container.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ugc_test::Container;
using ugc_test::empty_container;

TEST(UgcTocAccess, TheTableIsReadWhenMissing)
{
    Container c(empty_container());
    // Data is written first, and the check that entries[0] bears that name relies on this order.
    // The open that follows starts without a table, so asking for the entries has to read it from
    // the file.
    ASSERT_EQ(ugc_write_binary_tag_low(c.file, u"Data", "twelve bytes", 12, 0, 0, nullptr), 0);
    ASSERT_EQ(ugc_write_binary_tag_low(c.file, u"Empty", "", 0, 0, 0, nullptr), 0);
    c.open(1885, UGC_FORM_READ);
    EXPECT_EQ(c.file->toc, nullptr);
    ASSERT_TRUE(ugc_buffer_seek(c.file, 30));
    int32_t count = 0;
    ugc_toc_entry** entries = nullptr;
    ASSERT_EQ(ugc_toc_entries(c.file, &count, &entries), 0);
    EXPECT_EQ(count, 2);
    ASSERT_NE(entries, nullptr);
    EXPECT_EQ(std::u16string(entries[0]->name), u"Data");
    ugc_toc* toc = nullptr;
    EXPECT_EQ(ugc_get_toc(c.file, &toc), 0);
    EXPECT_EQ(toc, c.file->toc);
    // Only chapters that hold bytes are found; the name line counts.
    struct Case {
        const char16_t* tag;
        bool found;
        int64_t length;
    };
    // Empty holds no data, yet its stored bytes include the name line "#Empty\n", so it is found
    // with length 0. A missing chapter gives -1, which keeps the two cases apart.
    const Case cases[] = {{u"Data", true, 12}, {u"Empty", true, 0}, {u"None", false, -1}};
    for (const Case& k : cases) {
        EXPECT_EQ(ugc_find_chapter(c.file, k.tag) != nullptr, k.found) << static_cast<int>(k.tag[0]);
        EXPECT_EQ(ugc_chapter_length(c.file, k.tag), k.length);
    }
    // ugc_toc_find hands out the live entry, so this changes the table itself. With zero stored
    // bytes a listed chapter is treated like a missing one.
    ugc_toc_find(c.file, u"Data")->bytes = 0;
    EXPECT_EQ(ugc_find_chapter(c.file, u"Data"), nullptr);
    EXPECT_EQ(ugc_chapter_length(c.file, u"Data"), -1);
}

TEST(UgcTocAccess, FailuresLeaveThePositionAndCountNothing)
{
    EXPECT_EQ(ugc_ensure_toc(nullptr), UGC_INVALID);
    // The line of 79 hash signs and its newline takes 80 bytes but holds no readable entry, so the
    // table cannot be read.
    Container c("#UGC:2 PART 1885 9 0 0\n#Qornex object file\n#UGC_TOC 3 1 80 17\n" + std::string(79, '#') +
                "\n#END_OF_UGC\n");
    c.open(1885, UGC_FORM_READ);
    ASSERT_TRUE(ugc_buffer_seek(c.file, 7));
    int32_t count = 0;
    ugc_toc_entry** entries = nullptr;
    EXPECT_NE(ugc_toc_entries(c.file, &count, &entries), 0);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(entries, nullptr);
    int64_t at = 0;
    ASSERT_TRUE(ugc_buffer_tell(c.file, &at));
    EXPECT_EQ(at, 7);
    // An empty mode string makes the record invalid, with the same result as a null file.
    c.file->mode[0] = 0;
    EXPECT_EQ(ugc_ensure_toc(c.file), UGC_INVALID);
}

} // namespace
