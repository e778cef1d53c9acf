/*
 * Exercises the ICU callbacks that decide what happens to characters a charset cannot express and
 * to invalid bytes, along with the helper routines for Japanese charsets and table sorting. The
 * callbacks are installed on plain ICU converters, without the library's own converter class, so
 * their output and marks can be seen directly. A context struct carries the substitute, the row
 * and a pointer to the mark, and the tests read that mark after converting to learn whether a
 * callback had to step in.
 */
#include "zarevud/baselib/btk_ucnv_cb.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "zarevud/baselib/btk_i18n.h"
#include "zarevud/baselib/btk_lwide.h"

namespace {

constexpr int32_t CB_ROW_LATIN1 = 11;  // Euro byte 0x80
constexpr int32_t CB_ROW_SJIS = 47;    // no Euro byte

// An ICU converter with one of our from-Unicode callbacks; closes itself.
struct FromConverter {
    // ICU keeps only the pointer to `ctx`, and `ctx` points to `mark`. Both must stay where they
    // are while the converter is open, so an object of this type must not be copied or moved.
    UConverter* cnv = nullptr;
    btk_ucnv_from_ctx ctx{};
    int32_t mark = 0;

    // `row` only tells the callback which Euro byte to use and need not match the charset called
    // `name`. With `with_context` false the callback gets a null context.
    FromConverter(const char* name, UConverterFromUCallback callback, int32_t row, bool with_context = true)
    {
        UErrorCode status = U_ZERO_ERROR;
        cnv = ucnv_open(name, &status);
        ctx.mark = &mark;
        ctx.row = row;
        ctx.bytes[0] = '?';
        ctx.count = 1;
        ucnv_setFromUCallBack(cnv, callback, with_context ? &ctx : nullptr, nullptr, nullptr, &status);
    }
    ~FromConverter() { ucnv_close(cnv); }

    std::string convert(const std::u16string& text, UErrorCode* status)
    {
        char out[64];
        *status = U_ZERO_ERROR;
        // ucnv_fromUChars resets the from-Unicode side before it starts, so one object can convert
        // several texts in turn. A failure gives an empty string, so callers that expect one look
        // at `status`.
        const int32_t n = ucnv_fromUChars(cnv, out, sizeof out, text.data(), static_cast<int32_t>(text.size()), status);
        return U_FAILURE(*status) ? std::string() : std::string(out, static_cast<size_t>(n));
    }
};

TEST(ConverterCallbacks, SafeModeWritesThreeLettersPerUnit)
{
    FromConverter c("US-ASCII", btk_ucnv_from_u_safe, 0);
    UErrorCode status;
    EXPECT_EQ(c.convert(u"\u00e9", &status), "=%%%-68%=");
    EXPECT_EQ(c.mark, 1);
    // A surrogate pair: 12 bytes; the high unit's first letter goes past the
    // first 32 letters of the alphabet.
    EXPECT_EQ(c.convert(u"a\U0001F600", &status), "a=%%%q0SrF-%=");
    FromConverter without("US-ASCII", btk_ucnv_from_u_safe, 0, false);
    EXPECT_EQ(without.convert(u"\u00e9", &status), "=%%%-68%=");
}

TEST(ConverterCallbacks, EuroSignBecomesTheRowsEuroByte)
{
    UErrorCode status;
    FromConverter latin1("US-ASCII", btk_ucnv_from_u_plain, CB_ROW_LATIN1);
    EXPECT_EQ(latin1.convert(u"\u20ac", &status), "\x80");
    // Writing the row's Euro byte is a proper mapping, not a substitution, so the mark stays 0. A
    // row without such a byte falls through to the error and sets it.
    EXPECT_EQ(latin1.mark, 0);

    FromConverter sjis("US-ASCII", btk_ucnv_from_u_plain, CB_ROW_SJIS);
    sjis.convert(u"\u20ac", &status);
    EXPECT_EQ(status, U_INVALID_CHAR_FOUND);
    EXPECT_EQ(sjis.mark, 1);

    FromConverter subst("US-ASCII", btk_ucnv_from_u_subst, CB_ROW_SJIS);
    EXPECT_EQ(subst.convert(u"x\u20acy", &status), "x?y");
    EXPECT_EQ(subst.mark, 1);
    FromConverter subst_euro("US-ASCII", btk_ucnv_from_u_subst, CB_ROW_LATIN1);
    EXPECT_EQ(subst_euro.convert(u"\u20ac", &status), "\x80");
}

TEST(ConverterCallbacks, SubstitutionCoversIllegalInputOnlyWhenAskedTo)
{
    UErrorCode status;
    FromConverter all("US-ASCII", btk_ucnv_from_u_subst_all, CB_ROW_SJIS);
    // A lone high surrogate is illegal input, not an unassigned character, and only the `_all`
    // variant replaces it. The literal is split so that `b` is not read as part of the hex escape.
    EXPECT_EQ(all.convert(u"a\xd800" u"b", &status), "a?b");
    FromConverter unassigned_only("US-ASCII", btk_ucnv_from_u_subst, CB_ROW_SJIS);
    unassigned_only.convert(u"a\xd800" u"b", &status);
    EXPECT_TRUE(U_FAILURE(status));
}

TEST(ConverterCallbacks, ToUnicodeCallbacks)
{
    struct Case {
        UConverterToUCallback callback;
        bool with_context;
        std::u16string want;
        bool want_mark;
        bool want_error;
    };
    const Case cases[] = {
        {btk_ucnv_to_u_widen, true, u"a\u00ff\u00feb", true, false},
        {btk_ucnv_to_u_subst, true, u"a\ufffd\ufffdb", false, false},
        {btk_ucnv_to_u_subst, false, u"ab", false, false},  // the bytes are dropped
        {btk_ucnv_to_u_mark, true, u"", true, true},
    };
    for (const Case& c : cases) {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* cnv = ucnv_open("UTF-8", &status);
        int32_t mark = 0;
        btk_ucnv_to_ctx ctx{{0xFFFD}, 1, &mark};
        ucnv_setToUCallBack(cnv, c.callback, c.with_context ? &ctx : nullptr, nullptr, nullptr, &status);
        UChar out[16];
        // Neither 0xFF nor 0xFE can start a UTF-8 character, so the callback runs once for each
        // byte and the expected strings hold two replacements between `a` and `b`.
        const int32_t n = ucnv_toUChars(cnv, out, 16, "a\xff\xfe" "b", 4, &status);
        EXPECT_EQ(U_FAILURE(status), c.want_error);
        if (!c.want_error) {
            EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(out), static_cast<size_t>(n)), c.want);
        }
        EXPECT_EQ(mark != 0, c.want_mark);
        ucnv_close(cnv);
    }
}

// Two JIS rows share one Shift-JIS lead byte. For 0x2422 the lead is (0x24 + 1) / 2 + 0x70 = 0x82,
// and the even row gives the trail 0x22 + 0x7E = 0xA0. In 0x5F60 the odd row would give 0x7F,
// which Shift-JIS skips, hence 0x80. A value with a zero high byte stays a single byte.
TEST(ConverterCallbacks, JisToShiftJisArithmetic)
{
    struct Case {
        uint16_t jis;
        int length;
        uint8_t bytes[2];
    };
    const Case cases[] = {
        {0x2422, 2, {0x82, 0xA0}}, {0x3021, 2, {0x88, 0x9F}}, {0x2D21, 2, {0x87, 0x40}},
        {0x7E7E, 2, {0xEF, 0xFC}}, {0x5F60, 2, {0xE0, 0x80}}, {0x00B1, 1, {0xB1, 0}},
    };
    for (const Case& c : cases) {
        uint8_t out[2] = {0, 0};
        ASSERT_EQ(btk_jis_to_sjis(c.jis, out), c.length) << std::hex << c.jis;
        EXPECT_EQ(out[0], c.bytes[0]) << std::hex << c.jis;
        if (c.length == 2) {
            EXPECT_EQ(out[1], c.bytes[1]) << std::hex << c.jis;
        }
    }
}

TEST(ConverterCallbacks, EucJpRetryThroughWindows932)
{
    // Row 13 of JIS X 0208 (NEC specials, here the circled digit one) is not
    // in the EUC-JP table but is in Windows-932.
    const char circled_one[] = "\xAD\xA1";
    UChar out[4];
    int32_t count = 2;
    EXPECT_TRUE(U_SUCCESS(btk_eucjp_to_windows932(circled_one, &count, UCNV_UNASSIGNED, out)));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(out[0], 0x2460);

    // `count` goes in as the number of bytes and comes out as the number of units, so it is set
    // again before each call. Only an unassigned two-byte character is retried; an illegal one or
    // a single byte keeps the error.
    count = 2;
    EXPECT_EQ(btk_eucjp_to_windows932(circled_one, &count, UCNV_ILLEGAL, out), U_INVALID_CHAR_FOUND);
    count = 1;
    EXPECT_EQ(btk_eucjp_to_windows932(circled_one, &count, UCNV_UNASSIGNED, out), U_INVALID_CHAR_FOUND);
}

TEST(ConverterCallbacks, TableOrderings)
{
    btk_cp_entry entries[] = {{1, {0x41, 0, 0, 0}}, {2, {0x81, 0x40, 0, 0}}, {3, {0x41, 0x42, 0, 0}}};
    std::qsort(entries, 3, sizeof entries[0], btk_cmp_cp_by_bytes);
    // Bytes compare as signed values: a lead byte 0x81 sorts before 0x41.
    EXPECT_EQ(entries[0].wide, 2);
    EXPECT_EQ(entries[1].wide, 1);
    EXPECT_EQ(entries[2].wide, 3);

    btk_lang_info a{};
    btk_lang_info b{};
    // The comparator receives pointers to array elements, as qsort passes them, and here the
    // elements are themselves pointers.
    const btk_lang_info* pa = &a;
    const btk_lang_info* pb = &b;
    EXPECT_EQ(btk_cmp_lang_by_name(&pa, &pb), 0);  // two nulls
    b.name = "x";
    EXPECT_LT(btk_cmp_lang_by_name(&pa, &pb), 0);  // null first
    a.name = "\xC3\xA9";
    // As a signed value 0xC3 is -61, below `x` at 120; compared unsigned it would be 195 and sort
    // after it.
    EXPECT_LT(btk_cmp_lang_by_name(&pa, &pb), 0);  // first byte signed
    a.name = "xa";
    b.name = "x\xC3";
    // Here the first bytes are equal and `a`, 97, meets 0xC3 as 195. A signed comparison would
    // reverse the result, so code that searches a table sorted this way has to use the same mixed
    // rule.
    EXPECT_LT(btk_cmp_lang_by_name(&pa, &pb), 0);  // later bytes unsigned
}

}  // namespace
