/*
 * Text is converted from UTF-8 to UTF-16 and back, through allocated copies and through a caller's
 * buffer, and ill-formed input is checked in both directions. A last test draws random bytes.
 */
#include "platform/plat_utf16.h"

#include "platform/plat_random.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

TEST(PlatUtf16, ConversionsBothWays)
{
    struct Case {
        const char* utf8;
        std::u16string utf16;
    };
    // The cases cover UTF-8 sequences of one to four bytes. The four-byte one becomes two units,
    // so the last case has a length of 3.
    const Case cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {"\xC3\xA9\xE2\x82\xAC", u"\u00e9\u20ac"},
        {"\xF0\x9F\x98\x80!", u"\U0001F600!"},
    };
    for (const Case& c : cases) {
        char16_t* wide = plat_utf8_to_u16_dup(c.utf8);
        ASSERT_NE(wide, nullptr);
        EXPECT_EQ(std::u16string(wide), c.utf16) << c.utf8;
        EXPECT_EQ(plat_u16_length(wide), c.utf16.size());
        char* back = plat_u16_to_utf8_dup(wide);
        ASSERT_NE(back, nullptr);
        EXPECT_STREQ(back, c.utf8);
        // Both conversions return memory that the caller owns and releases with free.
        std::free(wide);
        std::free(back);
    }
    // Ill-formed UTF-8 becomes U+FFFD, one per byte that starts nothing.
    char16_t* repaired = plat_utf8_to_u16_dup("a\xC0\xAF" "b\xE2\x82");
    ASSERT_NE(repaired, nullptr);
    EXPECT_EQ(std::u16string(repaired), u"a\ufffd\ufffdb\ufffd\ufffd");
    std::free(repaired);
    // An unpaired surrogate has no UTF-8 form.
    const char16_t lone[] = {u'x', 0xDC01, 0};
    EXPECT_EQ(plat_u16_to_utf8_dup(lone), nullptr);
    EXPECT_EQ(errno, EILSEQ);
    EXPECT_EQ(plat_u16_to_utf8_dup(nullptr), nullptr);
    EXPECT_EQ(errno, EINVAL);
}

TEST(PlatUtf16, BufferFormWritesOnlyWhatFits)
{
    char16_t buffer[4] = {u'#', u'#', u'#', u'#'};
    // The result is the length without the terminator, so a value equal to the capacity already
    // means that the text did not fit: "abcd" needs five units.
    EXPECT_EQ(plat_utf8_to_u16_buf("abcd", buffer, 4), 4u);
    EXPECT_EQ(buffer[0], u'#');
    EXPECT_EQ(plat_utf8_to_u16_buf("abc", buffer, 4), 3u);
    EXPECT_EQ(std::u16string(buffer), u"abc");
    EXPECT_EQ(plat_utf8_to_u16_buf("\xF0\x9F\x98\x80", nullptr, 0), 2u);
}

TEST(PlatRandom, FillsWithDifferentBytes)
{
    unsigned char a[32] = {0};
    unsigned char b[32] = {0};
    ASSERT_TRUE(plat_random_bytes(a, sizeof a));
    ASSERT_TRUE(plat_random_bytes(b, sizeof b));
    // Two independent draws of 32 bytes match with a chance of 1 in 2^256, so equal buffers mean a
    // broken source.
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
    EXPECT_TRUE(plat_random_bytes(a, 0));
}
