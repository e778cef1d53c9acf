/*
 * Checks character classes and case mapping against Unicode data. The wide functions take one
 * 16-bit unit, while the code point functions take a whole code point and leave ASCII to the C
 * runtime. The last test reaches the same answers through wctype and wctrans handles and through
 * the call table, which it uses between btk_i18n_start and btk_i18n_release.
 */
#include "zarevud/baselib/btk_utf8_ctype.h"

#include "zarevud/baselib/btk_i18n.h"

#include <gtest/gtest.h>

#include <cwctype>

namespace {

TEST(Utf8Ctype, WideClassesAskTheCharacterDatabase)
{
    struct Case {
        const char* what;
        BtkWideClassFn* fn;
        // Wider than the functions' argument, so that a row can hold a value that gets cut.
        char32_t c;
        int result;
    };
    const Case cases[] = {
        {"next line is space", btk_utf8_iswspace, 0x85, 1},
        {"ideographic space", btk_utf8_iswspace, 0x3000, 1},
        {"line feed is not blank", btk_utf8_iswblank, 0x0A, 0},
        {"tab is blank", btk_utf8_iswblank, 0x09, 1},
        {"no-break space is blank", btk_utf8_iswblank, 0xA0, 1},
        {"full-width A is a hex digit", btk_utf8_iswxdigit, 0xFF21, 1},
        {"Arabic-Indic one is a digit", btk_utf8_iswdigit, 0x0661, 1},
        {"e acute is lower", btk_utf8_iswlower, 0xE9, 1},
        {"E acute is upper", btk_utf8_iswupper, 0xC9, 1},
        {"han is alphabetic", btk_utf8_iswalpha, 0x4E2D, 1},
        {"cut to 16 bits", btk_utf8_iswalpha, 0x1D400, 1},
        {"cut to 16 bits, the unit itself", btk_utf8_iswalpha, 0x10041, 1},
        {"soft hyphen is a control", btk_utf8_iswcntrl, 0xAD, 1},
        {"soft hyphen is not printable", btk_utf8_iswprint, 0xAD, 0},
        {"inverted question mark is punctuation", btk_utf8_iswpunct, 0xBF, 1},
        {"space is not graphic", btk_utf8_iswgraph, 0x20, 0},
        {"Arabic-Indic one is alphanumeric", btk_utf8_iswalnum, 0x0661, 1},
    };
    // The result must be exactly 0 or 1, not just non-zero. The cast drops the upper bits: 0x10041
    // is asked about as 0x0041, the letter A, and 0x1D400 as a Hangul syllable, so both are
    // alphabetic.
    for (const Case& c : cases) EXPECT_EQ(c.fn(static_cast<btk_wint>(c.c)), c.result) << c.what;
    // The argument is a 16-bit unit: U+1D400 is classified as U+D400.
    EXPECT_EQ(btk_utf8_iswalpha(static_cast<btk_wint>(0x1D400)), btk_utf8_iswalpha(0xD400));
}

TEST(Utf8Ctype, CodePointClassesLeaveAsciiToTheCRuntime)
{
    // The C runtime promises only a non-zero value for a match, so the expected value is taken
    // from isalpha itself and not written as 1.
    EXPECT_EQ(btk_utf8_isalpha('a'), isalpha('a')) << "the C runtime's own non-zero value";
    EXPECT_EQ(btk_utf8_isdigit('7'), isdigit('7'));
    EXPECT_EQ(btk_utf8_isspace('\v'), isspace('\v'));
    // Code points above 0xFFFF are not cut here, unlike in the wide functions; beyond ASCII a
    // match gives 1.
    EXPECT_EQ(btk_utf8_isalpha(0x1D400), 1) << "mathematical bold A";
    EXPECT_EQ(btk_utf8_isupper(0x1D400), 1);
    EXPECT_EQ(btk_utf8_isdigit(0x1D7CE), 1) << "mathematical bold zero";
    EXPECT_EQ(btk_utf8_isspace(0x2028), 1);
    EXPECT_EQ(btk_utf8_isblank('\n'), 0);
    EXPECT_EQ(btk_utf8_isblank(0x2003), 1);
    EXPECT_EQ(btk_utf8_ispunct(0x1F600), 0);
}

TEST(Utf8Ctype, SingleCharacterCaseKeepsTheTurkishIsApart)
{
    struct Case {
        btk_wint c;
        btk_wint upper;
        btk_wint lower;
    };
    // U+0131 and U+0130 map to each other and never to plain i or I. U+00DF stays as it is, since
    // its usual capital form is two letters, and U+00FF has its capital outside Latin-1, at
    // U+0178.
    const Case cases[] = {
        {0x0131, 0x0130, 0x0131}, {0x0130, 0x0130, 0x0131}, {'i', 'I', 'i'},       {'A', 'A', 'a'},
        {0x00C9, 0x00C9, 0x00E9}, {0x00E9, 0x00C9, 0x00E9}, {0x00DF, 0x00DF, 0x00DF}, {'1', '1', '1'},
        {0x03C2, 0x03A3, 0x03C2}, {0xFF41, 0xFF21, 0xFF41}, {0x00FF, 0x0178, 0x00FF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(btk_utf8_towupper(c.c), c.upper) << std::hex << c.c;
        EXPECT_EQ(btk_utf8_towlower(c.c), c.lower) << std::hex << c.c;
    }
    EXPECT_EQ(btk_utf8_toupper(0x131), 0x130);
    EXPECT_EQ(btk_utf8_tolower(0x130), 0x131);
    EXPECT_EQ(btk_utf8_toupper(0x10428), 0x10400) << "Deseret keeps its plane";
    EXPECT_EQ(btk_utf8_tolower('Q'), 'q');
    // The wide form cuts a supplementary result to 16 bits.
    EXPECT_EQ(btk_utf8_towupper(0xD801), 0xD801);
}

TEST(Utf8Ctype, HandlesDispatchThroughTheTables)
{
    ASSERT_EQ(btk_i18n_start(), 0);
    EXPECT_EQ(btk_utf8_iswctype(0xFF21, wctype("xdigit")), 1);
    EXPECT_EQ(btk_utf8_iswctype('g', wctype("xdigit")), 0);
    EXPECT_EQ(btk_utf8_iswctype(0x85, wctype("space")), 1);
    // For a name it does not know, wctype gives the handle 0, which matches no character. The
    // handle 0 from wctrans likewise leaves the character as it is.
    EXPECT_EQ(btk_utf8_iswctype('a', wctype("no such class")), 0);
    EXPECT_EQ(btk_utf8_towctrans(0x131, wctrans("toupper")), 0x130);
    EXPECT_EQ(btk_utf8_towctrans(0xC9, wctrans("tolower")), 0xE9);
    EXPECT_EQ(btk_utf8_towctrans('a', wctrans("no such case")), 'a');

    // In Unicode mode the call table answers through these functions.
    EXPECT_EQ(btk_towupper(0x131), 0x130);
    EXPECT_EQ(btk_iswspace(0x85), 1);
    EXPECT_EQ(btk_iswalpha(0x4E2D), 1);
    btk_i18n_release();
}

}  // namespace
