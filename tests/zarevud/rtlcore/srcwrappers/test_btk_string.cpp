/*
 * Checks the string helpers against exact results: where copies end, which deallocator a duplicate
 * needs, how far bounded searches look, how numbers parse, and how a path falls into parts. The
 * cases are independent and share no state. Most expectations are offsets from the start of the
 * input, so a result that is right in content but wrong in position still fails.
 */
#include "zarevud/rtlcore/srcwrappers/btk_string.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "zarevud/rtlcore/btk_alloc.h"

namespace {

TEST(BtkString, CopiesReturnTheirEnd)
{
    char buffer[8];
    EXPECT_EQ(btk_stpcpy(buffer, "abc"), buffer + 3);
    EXPECT_STREQ(buffer, "abc");

    memset(buffer, 'x', sizeof(buffer));
    // The bound of 5 exceeds the text, so the rest is filled with zeros and the result points at
    // the first of them. The sixth byte keeps its 'x', which shows that nothing is written past
    // the bound.
    EXPECT_EQ(btk_stpncpy(buffer, "ab", 5), buffer + 2);
    EXPECT_EQ(std::string(buffer, 6), std::string("ab\0\0\0x", 6));
    memset(buffer, 'x', sizeof(buffer));
    // With a bound shorter than the text no terminator is written, and the result is the position
    // just past the last copied character.
    EXPECT_EQ(btk_stpncpy(buffer, "ab", 1), buffer + 1);
    EXPECT_EQ(buffer[0], 'a');
    EXPECT_EQ(buffer[1], 'x');
}

TEST(BtkString, Duplicates)
{
    EXPECT_EQ(btk_strdup(nullptr), nullptr);
    EXPECT_EQ(btk_wcsdup(nullptr), nullptr);
    EXPECT_EQ(btk_wcsdup_new(nullptr), nullptr);
    char* copy = btk_strdup("text");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "text");
    btk_free(copy);
    char16_t* wide = btk_wcsdup(u"w\u00e9");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::u16string(wide), u"w\u00e9");
    btk_free(wide);
    // This variant's block goes back through btk_pvt_free, while the two above pair with btk_free.
    // An empty string still yields a block, holding just the terminator.
    char16_t* own = btk_wcsdup_new(u"");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own[0], 0);
    btk_pvt_free(own);
}

TEST(BtkString, BoundedWideSearches)
{
    const char16_t text[] = u"abcabcabca";
    EXPECT_EQ(btk_wcsnlen(text, 4), 4u);
    EXPECT_EQ(btk_wcsnlen(text, 100), 10u);
    EXPECT_EQ(btk_wcsnchr(text, u'c', 10), text + 2);
    EXPECT_EQ(btk_wcsnchr(text, u'c', 2), nullptr);
    EXPECT_EQ(btk_wcsnrchr(text, u'c', 10), text + 8);
    // The bound counts characters from the start: 'c' stands at 2, 5 and 8, and a bound of 8
    // covers indexes 0 to 7, so 5 is the last match.
    EXPECT_EQ(btk_wcsnrchr(text, u'c', 8), text + 5);
    const char16_t stops[] = {u'a', 0, u'b', 0};
    EXPECT_EQ(btk_wcsnchr(stops, u'b', 3), nullptr);  // not past a terminator
    EXPECT_EQ(btk_wcsnrchr(stops, u'b', 3), nullptr);
}

TEST(BtkString, Strtol)
{
    struct Case {
        const char* text;
        int base;
        int32_t want;
        int end;  // offset of the end pointer
        bool range_error;
    };
    // Overflow clamps the value but still consumes all digits, so the end is 20 for the twenty
    // nines before 'x'. A bare "0x" converts nothing and leaves the end at the start. INT32_MIN
    // itself fits and sets no range error.
    const Case cases[] = {
        {"  -0x1F", 0, -31, 7, false},       {"2147483648", 10, INT32_MAX, 10, true},
        {"-2147483648", 10, INT32_MIN, 11, false}, {"-2147483649", 10, INT32_MIN, 11, true},
        {"99999999999999999999x", 0, INT32_MAX, 20, true}, {"0x", 16, 0, 0, false},
        {"017", 0, 15, 3, false},            {"19", 8, 1, 1, false},
        {"zZ", 36, 35 * 36 + 35, 2, false},  {"+12abc", 10, 12, 3, false},
        {"", 10, 0, 0, false},               {"\t\n 7", 10, 7, 4, false},
    };
    for (const Case& c : cases) {
        errno = 0;
        char* end = nullptr;
        EXPECT_EQ(btk_strtol(c.text, &end, c.base), c.want) << c.text;
        EXPECT_EQ(end - c.text, c.end) << c.text;
        EXPECT_EQ(errno == ERANGE, c.range_error) << c.text;
    }
    EXPECT_EQ(btk_strtol("42", nullptr, 10), 42);
}

TEST(BtkString, SplitPath)
{
    char drive[BTK_MAX_DRIVE];
    char directory[BTK_MAX_DIR];
    char name[BTK_MAX_FNAME];
    char extension[BTK_MAX_EXT];
    btk_splitpath("c:\\dir/sub\\file.tar.gz", drive, directory, name, extension);
    EXPECT_STREQ(drive, "c:");
    EXPECT_STREQ(directory, "\\dir/sub\\");
    EXPECT_STREQ(name, "file.tar");
    EXPECT_STREQ(extension, ".gz");
    // The dot in "usr.d" belongs to the directory and starts no extension. A null output is
    // accepted for a part the caller doesn't want.
    btk_splitpath("/usr.d/lib", drive, directory, name, nullptr);
    EXPECT_STREQ(drive, "");
    EXPECT_STREQ(directory, "/usr.d/");
    EXPECT_STREQ(name, "lib");
}

}  // namespace
