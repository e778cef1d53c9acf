/*
 * Checks case changing on counted text, in the forms that fill a caller's buffer and the forms
 * that allocate their result. Input ends at its count or at the first NUL, whichever comes first,
 * and the reported count leaves out the terminator. Results that were allocated go back through
 * btk_free, including the empty one left by a failed allocation.
 */
#include "zarevud/baselib/srcsys/btkbasecase.h"

#include "tests/zarevud/baselib/failing_memory.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using MbsBufFn = int32_t(char*, size_t, size_t*, const char*, size_t);

TEST(BaseCase, MultibyteTextChangesOnlyOneByteCharacters)
{
    struct Case {
        const char* what;
        MbsBufFn* fn;
        std::string in;
        std::string out;
    };
    // Text between \x01 and \x02 passes through untouched, but a \x01 with no closing \x02 opens
    // no segment, so its AB is lowered. The literals are split after the escapes because a hex
    // escape swallows the hex digits that follow it, and A and B are hex digits.
    const Case cases[] = {
        {"segment keeps its letters", btk_case_mbs_upper_buf, "a\x01" "ab\x02" "b", "A\x01" "ab\x02" "B"},
        {"two-byte character unchanged", btk_case_mbs_upper_buf, "\xC3\xA9" "a", "\xC3\xA9" "A"},
        {"rejected bytes copied", btk_case_mbs_lower_buf, "A\xFF\x80Z", "a\xFF\x80z"},
        {"raw tag characters", btk_case_mbs_lower_buf, "X\x01" "A\x85\x02" "Y", "x\x01" "A\x85\x02" "y"},
        {"not a segment", btk_case_mbs_lower_buf, "\x01" "AB", "\x01" "ab"},
        {"ends at NUL", btk_case_mbs_upper_buf, std::string("ab\0cd", 5), "AB"},
    };
    for (const Case& c : cases) {
        char buf[32];
        size_t count = 99;
        EXPECT_EQ(c.fn(buf, sizeof buf, &count, c.in.data(), c.in.size()), E_OK) << c.what;
        EXPECT_EQ(std::string(buf, count), c.out) << c.what;
        EXPECT_EQ(buf[count], 0) << c.what;
    }
}

TEST(BaseCase, BufferFormsKeepRoomForTheTerminator)
{
    const std::u16string letters = u"ABC";
    char16_t wide[4] = {u'#', u'#', u'#', u'#'};
    size_t count = 99;
    // Three units hold two letters and the terminator, so C does not fit. The call reports the
    // overflow but still leaves "ab" terminated and the count at 2.
    EXPECT_EQ(btk_case_wide_lower_buf(wide, 3, &count, letters.data(), letters.size()), E_BUFFER_OVERFLOW);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(std::u16string(wide, 3), std::u16string(u"ab\0", 3));

    // A two-byte character is written whole or not at all.
    char bytes[4];
    // All four input bytes would fit, but then no room would be left for the terminator, so the
    // output stops at AB.
    EXPECT_EQ(btk_case_mbs_upper_buf(bytes, 4, &count, "ab\xC3\xA9", 4), E_BUFFER_OVERFLOW);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(std::string(bytes, 3), std::string("AB\0", 3));

    // A real buffer of size zero is refused, as it cannot hold even a terminator. A null buffer of
    // size zero, used further down, asks for the length only.
    EXPECT_EQ(btk_case_mbs_upper_buf(bytes, 0, &count, "ab", 2), E_INVALID_ARG);
    EXPECT_EQ(count, 0u);
    bytes[0] = '#';
    EXPECT_EQ(btk_case_mbs_upper_buf(bytes, 4, &count, nullptr, 2), E_OK);
    EXPECT_EQ(bytes[0], 0);
    // The count covers a, \x01, b, \x02 and c, which makes 5; the NUL ends the text before d.
    EXPECT_EQ(btk_case_mbs_upper_buf(nullptr, 0, &count, "a\x01" "b\x02" "c\0d", 7), E_OK);
    EXPECT_EQ(count, 5u);
}

TEST(BaseCase, AllocatingForms)
{
    char16_t* wide = nullptr;
    size_t count = 99;
    const char16_t text[] = {u'x', u'\u00E9', u'Y', 0, u'z'};
    EXPECT_EQ(btk_case_wide_lower_alloc(nullptr, &count, text, 5), E_OK);
    EXPECT_EQ(count, 3u) << "the units before the first NUL";
    ASSERT_EQ(btk_case_wide_upper_alloc(&wide, &count, text, 5), E_OK);
    // Unicode mode lays the character database's towupper under the call table.
    EXPECT_EQ(std::u16string(wide, count + 1), std::u16string(u"X\u00C9Y\0", 4));
    btk_free(wide);

    char* narrow = nullptr;
    ASSERT_EQ(btk_case_mbs_lower_alloc(&narrow, &count, "AB\x01" "CD\x02", 6), E_OK);
    EXPECT_EQ(std::string(narrow, count + 1), std::string("ab\x01" "CD\x02\0", 7));
    btk_free(narrow);
    // A null source succeeds with a null result, whereas an empty source gives an allocated empty
    // string that has to be freed.
    ASSERT_EQ(btk_case_mbs_lower_alloc(&narrow, &count, nullptr, 3), E_OK);
    EXPECT_EQ(narrow, nullptr);
    EXPECT_EQ(count, 0u);
    ASSERT_EQ(btk_case_mbs_lower_alloc(&narrow, &count, "", 0), E_OK);
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(narrow[0], 0);
    btk_free(narrow);

    FailingMemory failing;
    FailingMemory::arm(1);
    // Even when memory runs out, the caller gets a non-null empty string and a count of 0 beside
    // the error.
    EXPECT_EQ(btk_case_mbs_upper_alloc(&narrow, &count, "abc", 3), E_NO_MEMORY);
    FailingMemory::disarm();
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(narrow[0], 0);
    EXPECT_EQ(count, 0u);
    btk_free(narrow);
    EXPECT_EQ(FailingMemory::live(), 0);
}

}  // namespace
