/*
 * Checks the charset entry points that convert between native bytes, UTF-8 and UTF-16, and the
 * case mapping calls beside them. The calls return a code and store the output length through
 * count. Buffer forms fill the caller's array, while the alloc forms hand over memory that goes
 * back through btk_free. One test needs a UTF-8 locale and so runs in a child process, and the
 * last one repeats case mappings through the function table btk_i18n_services.
 */
#include "zarevud/baselib/btk_charset.h"

#include "tests/zarevud/baselib/i18n_child.h"
#include "zarevud/baselib/btk_i18n.h"
#include "zarevud/baselib/btk_i18n_module.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_errors.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int32_t kLatin1 = 11;  // ISO-8859-1, single-byte, Euro byte 0x80

}  // namespace

TEST(Charset, SelectorsNameRowsAndEuroBytes)
{
    char16_t wide[8];
    size_t count = 0;
    // The row's Euro byte and, on a single-byte row, 0xA4 both read as U+20AC.
    ASSERT_EQ(btk_charset_mbs_to_wide_buf(wide, 8, &count, "\x80\xA4\xE9", 3, kLatin1), E_OK);
    EXPECT_EQ(std::u16string(wide, count), u"\u20AC\u20AC\u00E9");
    char* utf8 = nullptr;
    ASSERT_EQ(btk_charset_mbs_to_utf8_alloc(&utf8, &count, "caf\xE9", 4, kLatin1), E_OK);
    EXPECT_EQ(std::string(utf8, count), "caf\xC3\xA9");
    btk_free(utf8);

    // Neither the negative selectors nor 63 and 1000 name a usable row, so decoding and encoding
    // both refuse them.
    for (const int32_t selector : {-3, -5, 63, 1000}) {
        EXPECT_EQ(btk_charset_mbs_to_wide_buf(wide, 8, &count, "a", 1, selector), E_INVALID_ARG) << selector;
        EXPECT_EQ(btk_charset_wide_to_mbs_buf(utf8, 0, &count, selector, u"a", 1, 0, nullptr), E_INVALID_ARG)
            << selector;
    }
}

TEST(Charset, SubstitutionIsReported)
{
    char out[8];
    size_t count = 0;
    // Starts at 7, which is neither expected result, so the 1 checked below must have been stored
    // by the conversion.
    int32_t substituted = 7;
    ASSERT_EQ(btk_charset_wide_to_mbs_buf(out, sizeof out, &count, kLatin1, u"a\u00E9\u4E2D", 3, '?', &substituted),
              E_OK);
    EXPECT_EQ(std::string(out, count), "a\xE9?");
    EXPECT_EQ(substituted, 1);
    ASSERT_EQ(btk_charset_utf8_to_mbs_buf(out, sizeof out, &count, kLatin1, "\xC3\xA9", 2, '?', &substituted), E_OK);
    EXPECT_EQ(std::string(out, count), "\xE9");
    EXPECT_EQ(substituted, 0) << "cleared first";
    EXPECT_EQ(btk_charset_wide_to_mbs_buf(out, sizeof out, &count, kLatin1, u"\u4E2D", 1, 0, &substituted),
              E_INVALID_CHAR_SEQUENCE)
        << "no substitution";
}

TEST(Charset, NativeTextInAUtf8Locale)
{
    // The locale belongs to the whole process, so the body runs only in a child started with
    // LANG=C.UTF-8; the parent launches it and returns before the assertions.
    if (!i18n_test::in_child()) {
        i18n_test::expect_child_passes("LANG=C.UTF-8");
        return;
    }
    ASSERT_TRUE(btk_locale.utf8_locale);
    // The byte FF cannot occur in UTF-8, so getting it back shows that native text is copied here
    // without being checked or repaired.
    const std::string text = "caf\xC3\xA9 \xFF raw";
    char* copy = nullptr;
    size_t count = 0;
    ASSERT_EQ(btk_charset_native_to_utf8_alloc(&copy, &count, text.data(), text.size()), E_OK);
    EXPECT_EQ(std::string(copy, count), text) << "a plain copy";
    btk_free(copy);

    char out[16];
    int32_t substituted = 7;
    ASSERT_EQ(btk_charset_wide_to_native_buf(out, sizeof out, &count, u"\u4E2D", 1, '?', &substituted), E_OK);
    EXPECT_EQ(std::string(out, count), "\xE4\xB8\xAD");
    EXPECT_EQ(substituted, 0);
}

TEST(Charset, CaseMappingEntriesAndTheServiceTable)
{
    char* upper = nullptr;
    size_t count = 0;
    // The literal is split because e is a hex digit and would extend the \x9F escape.
    ASSERT_EQ(btk_u8_upper_alloc(&upper, &count, "stra\xC3\x9F" "e", 7), E_OK);
    EXPECT_EQ(std::string(upper, count), "STRASSE");
    btk_free(upper);
    char lower[8];
    ASSERT_EQ(btk_u8_lower_buf(lower, sizeof lower, &count, "\xC3\x89T\xC3\x89", 5), E_OK);
    EXPECT_EQ(std::string(lower, count), "\xC3\xA9t\xC3\xA9");

    char16_t wide[8];
    // The last argument picks the mapping: 0 is the full one, where U+00DF grows to SS and two
    // units become three, and 1 keeps one unit for one.
    ASSERT_EQ(btk_w_upper_ex(wide, 8, &count, u"\u00DFa", 2, 0), E_OK);
    EXPECT_EQ(std::u16string(wide, count), u"SSA");
    ASSERT_EQ(btk_w_upper_ex(wide, 8, &count, u"\u00DFa", 2, 1), E_OK);
    EXPECT_EQ(std::u16string(wide, count), u"\u00DFA") << "simple: one to one";
    ASSERT_EQ(btk_w_lower_ex(wide, 8, &count, u"\u0130", 1, 1), E_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(btk_w_upper_buf(wide, 2, &count, u"abc", 3), E_BUFFER_OVERFLOW);

    // The service table's case slots map through the same functions.
    EXPECT_EQ(btk_i18n_services.version, 1);
    const BtkI18nServices& table = btk_i18n_services;
    ASSERT_EQ(table.utf8_lower_buf(lower, sizeof lower, &count, "\xC3\x89T", 3), E_OK);
    EXPECT_EQ(std::string(lower, count), "\xC3\xA9t");
    ASSERT_EQ(table.utf8_upper_alloc(&upper, &count, "stra\xC3\x9F", 6), E_OK);
    EXPECT_EQ(std::string(upper, count), "STRASS");
    btk_free(upper);
    char16_t* wide_result = nullptr;
    ASSERT_EQ(table.wide_upper_alloc(&wide_result, &count, u"\u00DFa", 2), E_OK);
    EXPECT_EQ(std::u16string(wide_result, count), u"SSA");
    btk_free(wide_result);
    // The full mapping turns U+0130 into i and U+0307, so three units become four.
    ASSERT_EQ(table.wide_lower_buf(wide, 8, &count, u"AB\u0130", 3), E_OK);
    EXPECT_EQ(std::u16string(wide, count), u"abi\u0307");
}
