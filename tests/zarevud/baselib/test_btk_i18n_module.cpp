/*
 * Checks which converter each slot of the text call table holds in different modes and locales,
 * and then what the conversions, the environment calls and the stream reset give back. A test that
 * needs another locale or mode runs in two passes: the parent hands the variables to
 * expect_child_passes and returns, and the checks below that branch run in the child, since the
 * environment has to be in place from the start of the process. Tests that need a host locale skip
 * before they start a child. Buffers from the alloc converters are freed by the test with
 * btk_free.
 */
#include "zarevud/baselib/btk_i18n_module.h"

#include "tests/zarevud/baselib/i18n_child.h"
#include "platform/plat_env.h"
#include "zarevud/baselib/btk_conv_engine.h"
#include "zarevud/baselib/btk_i18n.h"
#include "zarevud/baselib/btk_safemode.h"
#include "zarevud/baselib/btk_utf.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/btk_sysinfo.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

using i18n_test::expect_child_passes;
using i18n_test::host_has_locale;
using i18n_test::in_child;

constexpr char kLatin1Locale[] = "en_US.ISO-8859-1";

// The slots share the type void (*)() while the converters differ in signature, so the address is
// cast to that common type for EXPECT_EQ. The result serves for comparison only; a call through it
// would need a cast back to the real signature.
template <class Fn>
void (*as_slot(Fn* fn))()
{
    return reinterpret_cast<void (*)()>(fn);
}

TEST(I18nModule, UnicodeModeLaysUtf8ConvertersInEverySlot)
{
    EXPECT_EQ(btk_i18n_services.version, 1);
    EXPECT_EQ(btk_text_table_slot(1), as_slot(btk_utf8_to_wide_alloc));
    EXPECT_EQ(btk_text_table_slot(3), as_slot(btk_utf8_to_wide_buf));
    EXPECT_EQ(btk_text_table_slot(4), as_slot(btk_utf8_to_wide_buf_ex));
    EXPECT_EQ(btk_text_table_slot(6), as_slot(btk_wide_to_utf8_buf));
    EXPECT_EQ(btk_text_table_slot(7), as_slot(btk_wide_to_utf8_buf_ex));
    EXPECT_EQ(btk_text_table_slot(9), as_slot(btk_wide_to_utf8_alloc));
    // The module's attach gave the runtime its UTF-8 converters for slots 11 to 14.
    EXPECT_EQ(btk_text_table_slot(11), as_slot(btk_wide_to_utf8_buf));
    EXPECT_EQ(btk_text_table_slot(14), as_slot(btk_utf8_to_wide_alloc));

    char16_t* wide = nullptr;
    size_t count = 0;
    // The input length is given in bytes and the count comes back in units: the 5 bytes make 4
    // units, since C3 A9 is one character.
    ASSERT_EQ(btk_mbs_to_wide_alloc(&wide, &count, "caf\xC3\xA9", 5), E_OK);
    EXPECT_EQ(std::u16string(wide, count), u"caf\u00E9");
    btk_free(wide);
    // The C library's mbstowcs is UTF-8 in every mode and locale.
    char16_t buf[8];
    // Three bytes make one unit, and the result leaves out the terminator.
    EXPECT_EQ(btk_mbstowcs(buf, "\xE4\xB8\xAD", 8), 1u);
    EXPECT_EQ(buf[0], 0x4E2D);
}

TEST(I18nModule, UnicodeDisabledLeadsTheProgramsSlotsToTheCodePageTables)
{
    if (!host_has_locale(kLatin1Locale)) GTEST_SKIP() << "the host has no " << kLatin1Locale << " locale";
    if (!in_child()) {
        // The parent's own slots say nothing about this mode, so it must return here and leave the
        // checks to the child.
        expect_child_passes(std::string("BTK_UNICODE_DISABLED=1 LANG=") + kLatin1Locale);
        return;
    }
    EXPECT_EQ(btk_unicode_enabled(), 0);
    EXPECT_EQ(btk_text_table_slot(1), as_slot(btk_legacy_mbs_to_wide_alloc));
    EXPECT_EQ(btk_text_table_slot(3), as_slot(btk_legacy_mbs_to_wide_buf));
    EXPECT_EQ(btk_text_table_slot(4), as_slot(btk_legacy_mbs_to_wide_buf_ex));
    EXPECT_EQ(btk_text_table_slot(6), as_slot(btk_legacy_wide_to_mbs_buf));
    EXPECT_EQ(btk_text_table_slot(7), as_slot(btk_legacy_wide_to_mbs_buf_ex));
    EXPECT_EQ(btk_text_table_slot(9), as_slot(btk_legacy_wide_to_mbs_alloc));
    // Slot 2 follows the locale and not only the mode: with Unicode disabled it holds the legacy
    // converter here, but the UTF-8 one under LANG=C.UTF-8 in the next test.
    EXPECT_EQ(btk_text_table_slot(2), as_slot(btk_legacy_mbs_to_wide_alloc)) << "not a UTF-8 locale";

    char16_t* wide = nullptr;
    size_t count = 0;
    // Control bytes such as 0x01 and 0x85 must pass through as units of the same value, so the 8
    // bytes give 8 units.
    ASSERT_EQ(btk_mbs_to_wide_alloc(&wide, &count, "caf\xE9\x01t\x85\x02", 8), E_OK);
    EXPECT_EQ(std::u16string(wide, count), (std::u16string{'c', 'a', 'f', 0xE9, 1, 't', 0x85, 2}));
    char* narrow = nullptr;
    // The last argument is the old count, copied before the call, so the call may write the new
    // length to the same variable.
    ASSERT_EQ(btk_wide_to_mbs_alloc(&narrow, &count, wide, count), E_OK);
    EXPECT_EQ(std::string(narrow, count), "caf\xE9\x01t\x85\x02");
    btk_free(narrow);
    btk_free(wide);
}

TEST(I18nModule, UnicodeDisabledInAUtf8LocaleKeepsTheLocaleSlotsUtf8)
{
    if (!in_child()) {
        expect_child_passes("BTK_UNICODE_DISABLED=1 LANG=C.UTF-8");
        return;
    }
    EXPECT_EQ(btk_text_table_slot(1), as_slot(btk_legacy_mbs_to_wide_alloc));
    // Slots 2, 5, 8 and 10 are the ones that go by the locale, while slot 1 stays on the legacy
    // converter in the same process.
    EXPECT_EQ(btk_text_table_slot(2), as_slot(btk_utf8_to_wide_alloc));
    EXPECT_EQ(btk_text_table_slot(5), as_slot(btk_utf8_to_wide_buf));
    EXPECT_EQ(btk_text_table_slot(8), as_slot(btk_wide_to_utf8_buf));
    EXPECT_EQ(btk_text_table_slot(10), as_slot(btk_wide_to_utf8_alloc));
}

TEST(I18nModule, HebrewTakesTheRightToLeftTestOfTheLanguage)
{
    if (!in_child()) {
        expect_child_passes("LANG=he_IL.UTF-8");
        return;
    }
    // The language number decides whether the record gets the entry tested below, so a wrong
    // language ends the test here.
    ASSERT_EQ(btk_lang_current(), 11);
    btk_call_record record{};
    btk_utf8_overrides_fill(&record);
    // The entry is cast back to its real signature before it is called, and the null check has to
    // come first because other languages leave it empty.
    auto* rtl = reinterpret_cast<int (*)(btk_wint)>(record.entries[BTK_CALL_iswrtl_language]);
    ASSERT_NE(rtl, nullptr);
    EXPECT_TRUE(rtl(0x05D0));
    // U+0627 is an Arabic letter: the Hebrew entry must accept right-to-left characters of other
    // scripts too.
    EXPECT_TRUE(rtl(0x0627));
    EXPECT_FALSE(rtl('a'));
    EXPECT_TRUE(btk_iswrtl(0x05EA));
}

TEST(I18nModule, OtherLanguagesKeepTheTablesOwnRightToLeftTest)
{
    btk_call_record record{};
    btk_utf8_overrides_fill(&record);
    // The test runs in whatever locale the host gives it, so the null entry is expected only when
    // that language is not 11.
    if (btk_lang_current() != 11) {
        EXPECT_EQ(record.entries[BTK_CALL_iswrtl_language], nullptr);
    }
    EXPECT_NE(record.entries[BTK_CALL_iswrtl], nullptr);
}

TEST(Utf8Environment, PutenvSetsAndRemoves)
{
    EXPECT_EQ(btk_utf8_putenv("ZV_TEST_N=caf\xC3\xA9"), 0);
    EXPECT_STREQ(btk_utf8_getenv_value("ZV_TEST_N"), "caf\xC3\xA9");
    // An empty value removes the variable, so both lookups give null and not an empty string.
    EXPECT_EQ(btk_utf8_putenv("ZV_TEST_N="), 0);
    EXPECT_EQ(plat_env_get("ZV_TEST_N"), nullptr);
    EXPECT_EQ(btk_utf8_getenv_value("ZV_TEST_N"), nullptr);
    // errno is cleared first because a value left by an earlier call could otherwise satisfy the
    // check. Text without '=' is an error (EINVAL) and not a removal, and a value that is not
    // UTF-8 fails with EILSEQ.
    errno = 0;
    EXPECT_EQ(btk_utf8_putenv("ZV_TEST_N"), -1);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(btk_utf8_putenv("ZV_TEST_N=\xFF"), -1);
    EXPECT_EQ(errno, EILSEQ);
}

TEST(Utf8Environment, GetenvKeepsOneStringPerName)
{
    ASSERT_TRUE(plat_env_set("ZV_TEST_ASCII", "plain"));
    // This compares pointers, not text: an ASCII value needs no conversion, so the environment's
    // own string is returned.
    EXPECT_EQ(btk_utf8_getenv_value("ZV_TEST_ASCII"), plat_env_get("ZV_TEST_ASCII"));
    ASSERT_EQ(btk_utf8_putenv("ZV_TEST_WIDE=\xE4\xB8\xAD"), 0);
    // The text is copied at once because the pointer may not outlive the next change and lookup of
    // the same name.
    const std::string first = btk_utf8_getenv_value("ZV_TEST_WIDE");
    ASSERT_EQ(btk_utf8_putenv("ZV_TEST_WIDE=\xE6\x96\x87!"), 0);
    EXPECT_STREQ(btk_utf8_getenv_value("ZV_TEST_WIDE"), "\xE6\x96\x87!");
    EXPECT_EQ(first, "\xE4\xB8\xAD");
    EXPECT_EQ(btk_utf8_getenv_value(""), nullptr);
    EXPECT_EQ(btk_utf8_getenv_value(nullptr), nullptr);
    EXPECT_STREQ(btk_getenv("ZV_TEST_WIDE"), "\xE6\x96\x87!") << "the call table's getenv is the UTF-8 one";
}

TEST(Utf8Characters, SizedMbtowc)
{
    // The filler 0x7777 makes the zero in out[1] visible: a character of one unit also clears the
    // second unit.
    char16_t out[2] = {0x7777, 0x7777};
    EXPECT_EQ(btk_utf8_mbtowc_sized(out, 2, "\xC3\xA9", 2), 2);
    EXPECT_EQ(out[0], 0xE9);
    EXPECT_EQ(out[1], 0);
    // The result counts bytes read, not units written: U+1F600 takes 4 bytes and becomes the pair
    // D83D DE00.
    EXPECT_EQ(btk_utf8_mbtowc_sized(out, 2, "\xF0\x9F\x98\x80", 4), 4);
    EXPECT_EQ(out[1], 0xDE00);
    errno = 0;
    // A pair that does not fit is E2BIG, while a sequence cut short is EILSEQ, so a caller can
    // tell lack of room from bad input.
    EXPECT_EQ(btk_utf8_mbtowc_sized(out, 1, "\xF0\x9F\x98\x80", 4), -1);
    EXPECT_EQ(errno, E2BIG);
    errno = 0;
    EXPECT_EQ(btk_utf8_mbtowc_sized(out, 2, "\xC3", 1), -1);
    EXPECT_EQ(errno, EILSEQ);
    // Length 1 covers the terminating zero byte, for which the result is 0 as with the C library's
    // mbtowc. With a null output the call only measures the character.
    EXPECT_EQ(btk_utf8_mbtowc_sized(out, 2, "", 1), 0);
    EXPECT_EQ(btk_utf8_mbtowc_sized(nullptr, 0, "\xE4\xB8\xAD", 3), 3);
}

// The conversions through the legacy wide tables need a single-byte native
// code page whose tables the start-up built.
TEST(LegacyEngine, CodePageAndUnicodeTablesInALatin1Locale)
{
    if (!host_has_locale(kLatin1Locale)) GTEST_SKIP() << "the host has no " << kLatin1Locale << " locale";
    if (!in_child()) {
        expect_child_passes(std::string("LANG=") + kLatin1Locale);
        return;
    }
    btk_conv_state table_state{};
    char16_t lwide[16];
    size_t count = 0;
    ASSERT_EQ(btk_i18n_mbs_to_lwide_buf(lwide, 16, &count, "a\xE9\x01t\x85\x02", 6, &table_state, 0), E_OK);
    EXPECT_EQ(std::u16string(lwide, count), (std::u16string{'a', 0xE9, 1, 't', 0x85, 2}));
    char bytes[16];
    ASSERT_EQ(btk_i18n_lwide_to_mbs_buf(bytes, 16, &count, lwide, 6, &table_state, 0), E_OK);
    EXPECT_EQ(std::string(bytes, count), "a\xE9\x01t\x85\x02");
    // The C library's contract: n when the text fills the output.
    EXPECT_EQ(btk_i18n_mbstowcs(lwide, "ab\xE9", 3), 3u);
    // With a null output the limit 0 does not count, and the result is the full length of 3.
    EXPECT_EQ(btk_i18n_mbstowcs(nullptr, "ab\xE9", 0), 3u);
    EXPECT_EQ(btk_i18n_wcstombs(bytes, u"ab\u00E9", 16), 3u);
    errno = 0;
    EXPECT_EQ(btk_i18n_wcstombs(bytes, u"\u4E2D", 16), static_cast<size_t>(-1));
    EXPECT_EQ(errno, EILSEQ);

    // A character the legacy set cannot hold goes out as a safe-mode sequence
    // of units and comes back from it.
    int32_t substituted = 0;
    // The last field picks what happens to a character without a legacy form: -1 writes a
    // safe-mode sequence, 0 fails, and another value such as '?' is written in its place. The flag
    // behind the pointer becomes 1 once something was substituted.
    btk_i18n_lwide_state state{0, &substituted, -1};
    ASSERT_EQ(btk_i18n_wide_to_lwide_buf(lwide, 16, &count, u"x\u4E2D", 2, &state, 0), E_OK);
    // One unit for 'x' and nine for the sequence that stands for U+4E2D.
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(substituted, 1);
    btk_i18n_lwide_state back{0, nullptr, 0};
    char16_t wide[16];
    size_t wide_count = 0;
    ASSERT_EQ(btk_i18n_lwide_to_wide_buf(wide, 16, &wide_count, lwide, count, &back), E_OK);
    EXPECT_EQ(std::u16string(wide, wide_count), u"x\u4E2D");

    state = {0, nullptr, 0};
    EXPECT_EQ(btk_i18n_wide_to_lwide_buf(lwide, 16, &count, u"x\u4E2D", 2, &state, 0), E_INVALID_CHAR_SEQUENCE);
    // The output before the failing character is kept, so the count is 1 for the 'x'.
    EXPECT_EQ(count, 1u);

    btk_i18n_lwide_state from_utf8{0, nullptr, '?'};
    char16_t* result = nullptr;
    // One '?' replaces the whole three-byte character, so the 9 bytes become 5 units.
    ASSERT_EQ(btk_i18n_utf8_to_lwide_alloc(&result, &count, "\xC3\xA9\xE4\xB8\xAD\x01\xC2\x85\x02", 9, &from_utf8),
              E_OK);
    EXPECT_EQ(std::u16string(result, count), (std::u16string{0xE9, '?', 1, 0x85, 2}));
    btk_free(result);
}

}  // namespace

namespace {

TEST(I18nModule, StreamEntryResetGivesTheDescriptorTheTemplate)
{
    struct Flush {
        static int never(FILE*, btk_stream_ops*) { return -1; }
    };
    FILE* stream = btk_get_stdout();
    ASSERT_NE(stream, nullptr);
    btk_stream_ops* record = btk_stream_record(stream);
    // The stream must have a record of its own. If it were the template, the next line would
    // change the template itself and the comparison after the reset would prove nothing.
    ASSERT_NE(record, &btk_stream_ops_template);
    record->op_fflush = &Flush::never;
    EXPECT_EQ(btk_stream_entry_reset(stream), stream);
    EXPECT_EQ(record->op_fflush, btk_stream_ops_template.op_fflush);
    EXPECT_EQ(btk_stream_entry_reset(nullptr), nullptr);
}

}  // namespace

TEST(I18nModule, FolderTextFollowsTheTextLayer)
{
    // With the text layer there, the multibyte folder names are UTF-8.
    ASSERT_TRUE(plat_env_unset("HOMEDRIVE"));
    // The name holds 11 bytes in UTF-8, and the wide form below has 9 units for the same text.
    ASSERT_TRUE(plat_env_set("HOME", "/home/\xC3\xA9t\xC3\xA9"));
    EXPECT_STREQ(btk_home_folder(), "/home/\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(std::u16string(btk_home_folder_w()), u"/home/\u00E9t\u00E9");
}
