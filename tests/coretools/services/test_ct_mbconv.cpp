// Narrow/wide conversions: the UTF-8 mode, the language rules outside it
// (Latin-1 with the euro byte, raw spans, Japanese EUC and Shift-JIS, code
// pages), the Japanese code helpers against iconv, and the result buffers.
#include "coretools/services/ct_mbconv.h"

#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/memmgr.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstring>
#include <string>

namespace {

// Holds at most 255 units and a terminator, so the test texts must stay short. The zero fill keeps
// the returned string terminated whatever the conversion wrote, and a failure is recorded without
// stopping the test.
std::u16string widened(const char* text, int32_t language)
{
    char16_t out[256] = {};
    EXPECT_NE(strtows_lang(out, text, language), nullptr) << language;
    return out;
}

// The mode matters for Japanese, where 0 gives EUC and 1 gives Shift-JIS.
std::string narrowed(const char16_t* text, int32_t language, int32_t mode = 0)
{
    char out[1024] = {};
    EXPECT_NE(wstostr_lang(out, text, mode, language), nullptr) << language;
    return out;
}

TEST(Utf8Mode, ConvertsBothWaysAndRefusesMalformedText)
{
    char16_t wide[16];
    // Success is reported by returning the destination itself, and failure by null.
    ASSERT_EQ(ct_strtows(wide, "caf\xc3\xa9"), wide);
    EXPECT_EQ(std::u16string(wide), u"caf\u00e9");
    char narrow[16];
    ASSERT_EQ(ct_wstostr(narrow, wide), narrow);
    EXPECT_STREQ(narrow, "caf\xc3\xa9");
    // Mode 1 makes no difference here: the character still comes out as its three UTF-8 bytes and
    // not as Shift-JIS.
    ASSERT_EQ(ct_wstostr_mode(narrow, u"\u65e5", 1), narrow);
    EXPECT_STREQ(narrow, "\xe6\x97\xa5");
    // The text ends in a lead byte whose second byte is missing, so the whole conversion is
    // refused.
    EXPECT_EQ(ct_strtows(wide, "bad \xc3"), nullptr);
    EXPECT_EQ(ct_strtows(nullptr, "x"), nullptr);
}

TEST(LanguageRules, EnglishMapsTheEuroByteBothWays)
{
    // Only 0x80 is special and becomes the euro sign; the other bytes keep their value, as 0xa3
    // does in U+00A3.
    EXPECT_EQ(widened("\x80\x41\xa3\xff", 0), u"\u20ac\u0041\u00a3\u00ff");
    // A character beyond Latin-1 is reduced to its low byte, without a substitute: U+0141 becomes
    // 0x41.
    EXPECT_EQ(narrowed(u"\u20ac\u0141\u00e9", 0), "\x80\x41\xe9");
}

TEST(LanguageRules, RawSpansSurviveBothWays)
{
    struct Case {
        int32_t language;
        const char* narrow;
    };
    // Japanese (EUC), French (the runtime's locale) and Russian (a code page).
    const Case cases[] = {{1, "x\x01\x41\x02y"}, {2, "x\x01\x41\x02y"}, {1, "\x01\xa4\xa2"}, {2, "\x01\x7f"}};
    // A round trip alone would also pass if the bytes were decoded and encoded again, so the check
    // after the loop pins down the wide form as well.
    for (const Case& c : cases) {
        const std::u16string wide = widened(c.narrow, c.language);
        EXPECT_EQ(narrowed(wide.c_str(), c.language), c.narrow) << c.language;
    }
    // Byte 1 opens a raw span and byte 2 closes it, and both stay in the text. Inside, a4 and a2
    // become one unit each; after the close the same pair is decoded to U+3042. A span that is not
    // closed runs to the end, as in two of the rows above.
    EXPECT_EQ(widened("\x01\xa4\xa2\x02\xa4\xa2", 1), (std::u16string{1, 0xa4, 0xa2, 2, 0x3042}));
}

TEST(LanguageRules, JapaneseEucAndShiftJis)
{
    const char* euc = "\xc6\xfc\xcb\xdc a \x8e\xb1";
    const std::u16string wide = widened(euc, 1);
    // The pair 8e b1 is one half-width character, U+FF71. In Shift-JIS below it takes the single
    // byte b1.
    EXPECT_EQ(wide, u"\u65e5\u672c a \uff71");
    EXPECT_EQ(narrowed(wide.c_str(), 1), euc);
    EXPECT_EQ(narrowed(wide.c_str(), 1, 1), "\x93\xfa\x96\x7b a \xb1");
    // A lead byte at the very end reads as followed by 0xFF.
    EXPECT_EQ(widened("a\xc6", 1).size(), 2u);
}

TEST(LanguageRules, CodePagesOfTheirLanguages)
{
    struct Case {
        int32_t language;
        const char* narrow;
        std::u16string wide;
    };
    const Case cases[] = {
        {4, "\xcf\xf0\xe8", u"\u041f\u0440\u0438"},   // windows-1251
        {12, "\xf9\xec\xe5\xed", u"\u05e9\u05dc\u05d5\u05dd"}, // ISO-8859-8
        {13, "\xc1\xe2", u"\u0391\u03b2"},           // windows-1253
        {16, "\xa3\xf3", u"\u0141\u00f3"},           // windows-1250
        {8, "\xc7\xd1", u"\ud55c"},                  // windows-949
    };
    for (const Case& c : cases) {
        EXPECT_EQ(widened(c.narrow, c.language), c.wide) << c.language;
        EXPECT_EQ(narrowed(c.wide.c_str(), c.language), c.narrow) << c.language;
    }
    // A character the page lacks becomes its substitute.
    EXPECT_EQ(narrowed(u"a\u65e5", 4), "a?");
}

TEST(JapaneseCodes, ShiftJisToEucMatchesIconvOnEveryJisCode)
{
    // iconv_open takes the target encoding first and the source second, and reports failure as -1,
    // not as null.
    iconv_t converter = iconv_open("EUC-JP", "SHIFT_JIS");
    ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1));
    int compared = 0;
    // Rows and cells both run over 94 values, so 94 * 94 = 8836 codes are tried.
    for (unsigned row = 0x21; row <= 0x7e; row++) {
        for (unsigned cell = 0x21; cell <= 0x7e; cell++) {
            unsigned char pair[2] = {static_cast<unsigned char>(row), static_cast<unsigned char>(cell)};
            // Both helpers convert in place, so the way back works on a copy and the Shift-JIS
            // pair stays available for the comparison.
            jis_char_to_sjis(pair);
            unsigned char back[2] = {pair[0], pair[1]};
            sjis_char_to_jis(back);
            ASSERT_EQ(back[0], row);
            ASSERT_EQ(back[1], cell);

            char sjis[3] = {static_cast<char>(pair[0]), static_cast<char>(pair[1]), 0};
            char expected[8] = {};
            char* in = sjis;
            size_t in_left = 2;
            char* out = expected;
            // One byte is held back so that the zero-filled buffer stays terminated.
            size_t out_left = sizeof expected - 1;
            // Returns the converter to its initial state, so a failed code does not affect the
            // next one.
            iconv(converter, nullptr, nullptr, nullptr, nullptr);
            if (iconv(converter, &in, &in_left, &out, &out_left) == static_cast<size_t>(-1))
                continue; // a code the table leaves empty
            char ours[8] = {};
            ASSERT_EQ(sjis_to_euc_str(sjis, ours, sizeof ours), 0);
            EXPECT_STREQ(ours, expected) << std::hex << row << " " << cell;
            compared++;
        }
    }
    iconv_close(converter);
    // Keeps the test from passing emptily: if iconv refused the codes, the loop would skip them
    // all and compare nothing. JIS X 0208 assigns 6879 of the codes.
    EXPECT_GT(compared, 6800);

    char small[4];
    // The "a" and the pair c6 fc fill three bytes and the terminator the fourth. The last
    // character would need two more, so it is left out whole and the return value is 1.
    EXPECT_EQ(sjis_to_euc_str("a\x93\xfa\xb1", small, sizeof small), 1);
    EXPECT_STREQ(small, "a\xc6\xfc");
    // Allocates its result, which grows from 5 bytes to 6 as b1 becomes 8e b1. The caller has to
    // release it with freemem.
    char* dup = sjis_to_euc_dup("\x93\xfa\x96\x7b\xb1");
    EXPECT_STREQ(dup, "\xc6\xfc\xcb\xdc\x8e\xb1");
    freemem(dup);
}

TEST(JapaneseCodes, EucPutCharByCodeSet)
{
    struct Case {
        uint32_t code;
        std::string bytes;
    };
    // The high bits select the form. A lone byte like b1 gets the prefix 8e, and c6fc with both
    // high bits set is written as it is. b021 with only the first one set gets the prefix 8f, and
    // its second byte is raised from 21 to a1. The last two rows build such codes from plain JIS
    // values.
    const Case cases[] = {{0x41, "A"},
                          {0xb1, "\x8e\xb1"},
                          {0xc6fc, "\xc6\xfc"},
                          {0xb021, std::string("\x8f\xb0\xa1")},
                          {code_set_high_bits(0x4621), "\xc6\xa1"},
                          {code_set_top_bit(0x3021), "\x8f\xb0\xa1"}};
    for (const Case& c : cases) {
        char out[4] = {};
        // The length comes from the return value, at most three bytes in these rows.
        const int32_t n = euc_put_char(out, c.code);
        EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.bytes) << std::hex << c.code;
    }
}

TEST(ResultBuffers, TheRingReusesItsFirstBufferOnTheFifthCall)
{
    const char16_t* first = strtows_ring("one");
    // With the first call this fills all four buffers. A result thus survives three further calls
    // and must be copied if it is needed longer.
    const char16_t* seen[3];
    for (auto*& buffer : seen)
        buffer = strtows_ring("other");
    for (const char16_t* buffer : seen)
        EXPECT_NE(buffer, first);
    EXPECT_EQ(std::u16string(first), u"one");
    EXPECT_EQ(strtows_ring("fifth"), first);
    EXPECT_EQ(std::u16string(first), u"fifth");
    const std::string long_text(1000, 'z');
    // The buffers are not limited to short texts.
    EXPECT_EQ(std::u16string(strtows_ring(long_text.c_str())).size(), 1000u);
}

TEST(ResultBuffers, StrRetCutsAtAWholeCharacter)
{
    EXPECT_STREQ(str_ret(u"short"), "short");
    // At most 259 bytes are returned. At two bytes each, 129 of the 200 characters fit, which
    // makes 258; the last free byte is not filled with half a character.
    const std::u16string accents(200, u'\u00e9');
    const std::string cut = str_ret(accents.c_str());
    EXPECT_EQ(cut.size(), 258u);
    std::string expected;
    for (int i = 0; i < 129; i++)
        expected += "\xc3\xa9";
    EXPECT_EQ(cut, expected);
    const std::u16string long_ascii(300, u'a');
    EXPECT_EQ(std::string(str_ret(long_ascii.c_str())), std::string(259, 'a'));
    // 258 letters leave one byte, too few for the four that the last character needs, so it is
    // dropped whole.
    const std::u16string pairs = std::u16string(258, u'a') + u"\U0001F600";
    EXPECT_EQ(std::string(str_ret(pairs.c_str())), std::string(258, 'a'));
}

TEST(ResultBuffers, WideToNarrowIntoACallersBuffer)
{
    // Filled beforehand so that the empty string below shows that a failed call clears the buffer.
    char out[8] = "keep";
    // Five characters and the terminator need 6 bytes, so 5 is one short and 6 is an exact fit.
    EXPECT_EQ(wcstr_to_cstr_buf(u"abcde", out, 5), CT_CONV_TOO_SMALL);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(wcstr_to_cstr_buf(u"abcde", out, 6), CT_CONV_OK);
    EXPECT_STREQ(out, "abcde");
    EXPECT_EQ(wcstr_to_cstr_buf(nullptr, out, 6), CT_CONV_BAD_ARGS);
    EXPECT_EQ(wcstr_to_cstr_buf(u"a", nullptr, 6), CT_CONV_BAD_ARGS);
    EXPECT_EQ(wcstr_to_cstr_buf(u"a", out, 0), CT_CONV_BAD_ARGS);
    // Half of a surrogate pair has no UTF-8 form. The buffer is large enough, so this failure is
    // not one of size.
    const char16_t lone[] = {0xd800, 0};
    EXPECT_EQ(wcstr_to_cstr_buf(lone, out, 8), CT_CONV_FAILED);
    const std::u16string long_text(3000, u'\u00e9');
    // 3000 characters of two bytes each and the terminator: again an exact fit.
    std::string big(6001, '\0');
    EXPECT_EQ(wcstr_to_cstr_buf(long_text.c_str(), big.data(), 6001), CT_CONV_OK);
    EXPECT_EQ(std::strlen(big.c_str()), 6000u);
}

TEST(ResultBuffers, CharacterLengthsFromTheFirstByte)
{
    struct Case {
        unsigned char first;
        int32_t length;
    };
    // The length follows from the range of the first byte alone; nothing checks that it can begin
    // a character. Even the continuation byte 0x80 gets an answer.
    const Case cases[] = {{'a', 1}, {0x7f, 1}, {0xc3, 2}, {0x80, 2}, {0xe6, 3}, {0xf0, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(ct_mbclen(c.first), c.length) << int(c.first);
}

// Runs in a process started outside the UTF-8 mode with the English
// language (a test of its own in the test list); skipped elsewhere.
TEST(LegacyTextMode, ConversionsFollowTheLanguage)
{
    if (btk_unicode_enabled())
        GTEST_SKIP() << "needs a process started with BTK_UNICODE_DISABLED";
    char16_t wide[8];
    // The literal is split because a hexadecimal escape takes in all the hex digits that follow,
    // and "A" would be read as one.
    ASSERT_EQ(ct_strtows(wide, "\x80" "A\xe9"), wide);
    EXPECT_EQ(std::u16string(wide), u"\u20acA\u00e9");
    char narrow[16];
    ASSERT_EQ(ct_wstostr(narrow, u"\u20ac\u0141"), narrow);
    EXPECT_STREQ(narrow, "\x80" "A");
    // In this mode 0x8f counts as the prefix of a three-byte EUC character, and 0xe6 gives 2 where
    // the UTF-8 mode gives 3.
    EXPECT_EQ(ct_mbclen(0x8f), 3);
    EXPECT_EQ(ct_mbclen(0xe6), 2);
    EXPECT_EQ(std::u16string(strtows_ring("\x80")), u"\u20ac");
}

} // namespace
