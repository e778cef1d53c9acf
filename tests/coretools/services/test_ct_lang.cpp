// The locale table, the extra table file and the choice of the language.
#include "coretools/services/ct_lang.h"

#include "coretools/services/ct_diag.h"
#include "tests/support/scratch_dir.h"
#include "tests/zarevud/baselib/i18n_child.h"
#include "zarevud/baselib/btk_i18n.h"
#include "zarevud/rtlcore/btk_rtl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

using i18n_test::in_child;

TEST(CtLang, NamesAndIdsOfTheBuiltInTable)
{
    EXPECT_EQ(lang_locale_count(), 97); // no qor_i18n.res lies in reach
    struct Case {
        const char* name;
        int32_t id;
    };
    // Lookup ignores case and also takes hexadecimal ids, where 0x540a and 0x040A lead to the same
    // language 7. An unknown or null name gives -1. A name with nothing usable in it gives -2, and
    // that includes one made of a high byte, a control byte and a blank.
    const Case cases[] = {
        {"JAPANESE", 1}, {"0x0411", 1},  {"   ", -2},        {"klingon", -1},   {"usascii", 0},
        {"", -2},        {nullptr, -1},  {"\xe9\x01 ", -2},  {"0x540a", 7},     {"0x040A", 7},
        {"Chinese-Simplified", 10}, {"cht", 9}, {"0x0416", 21}, {"english", 0}, {"portuguese_br", 21},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lang_id_from_name(c.name), c.id) << (c.name != nullptr ? c.name : "null");

    struct Entry {
        int32_t id;
        const char* canonical;
    };
    // Several ids can share a canonical name, as 6 and 11 do. An id without one, such as 21 or 42,
    // gives an entry with an empty name and not a null pointer, so the result can be dereferenced
    // directly.
    const Entry entries[] = {{0, "C"}, {9, "cht"}, {6, "usascii"}, {11, "usascii"}, {21, ""}, {10, "chs"}, {42, ""}};
    for (const Entry& e : entries)
        EXPECT_STREQ(lang_canonical_entry(e.id)->name, e.canonical) << e.id;
    // The canonical name and the table name may differ: id 0 is "C" above and "usascii" here.
    EXPECT_STREQ(lang_locale_entry(0)->name, "usascii");
    EXPECT_STREQ(lang_locale_entry(21)->name, "portuguese_br");
    // An unknown id is marked by -1 inside the returned entry.
    EXPECT_EQ(lang_locale_entry(42)->id, -1);
    EXPECT_EQ(lang_id_is_known(20), 1);
    EXPECT_EQ(lang_id_is_known(22), 0);

    EXPECT_EQ(lang_code_page(1), 932);
    EXPECT_EQ(lang_code_page(12), 28598);
    // Language 21 is in the table but has no code page of its own, which is reported as 0.
    EXPECT_EQ(lang_code_page(21), 0);
    // -1 stands for the language currently in force.
    EXPECT_EQ(lang_code_page(-1), lang_code_page(lang_get_language()));
    EXPECT_EQ(lang_is_multibyte(9), 1);
    EXPECT_EQ(lang_is_multibyte(4), 0);
    EXPECT_EQ(lang_is_custom_locale(11), 1);
    EXPECT_EQ(lang_is_hebrew(12), 1);

    testing::internal::CaptureStdout();
    // The lookups above have already built the table, so an explicit start comes too late: it
    // returns 0 and says so.
    EXPECT_EQ(lang_locale_init(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "lang_locale_init: The locale table is already initialized!\n");
}

TEST(CtLang, TheExtraTableAddsKnownLanguagesOnce)
{
    ScratchDir dir;
    const std::string path = dir.path() + "/extra.res";
    {
        std::ofstream file(path);
        // The commented and the foreign section header must not open the section; the indented one
        // with a CRLF ending must. Of the rows in the WINDOWS block only two count: JAPANESE and
        // the last GERMAN, which takes its first word and ignores the rest. A row without a value,
        // or with a 64-character one, is passed over, and the closing brace keeps the FRENCH row
        // out.
        file << "! comment [LOCALE]\n"
                "[OTHER]\n"
                "  [LOCALE]\r\n"
                "{UNIX}\n"
                "  {WINDOWS}\n"
                "JAPANESE  Japanese_Japan.932\n"
                "! JAPANESE commented\n"
                "KLINGON xx\n"
                "GERMAN\n"
                "GERMAN\t" << std::string(64, 'g') << "\n"
                "GERMAN\tDeutsch_Deutschland.1252 trailing\n"
                "}\n"
                "FRENCH after_the_block\n";
    }
    EXPECT_EQ(lang_locale_count(), 97);
    testing::internal::CaptureStdout();
    EXPECT_EQ(langLoadExtTbl(path.c_str(), 1), 0);
    // Only the unknown language is reported; the incomplete and the overlong GERMAN rows are
    // dropped without a message.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unrecognized language \"KLINGON\" in " + path + ".\n");
    // 97 built-in rows plus the two accepted ones.
    EXPECT_EQ(lang_locale_count(), 99);
    EXPECT_EQ(lang_id_from_name("japanese_japan.932"), 1);
    EXPECT_EQ(lang_id_from_name("Deutsch_Deutschland.1252"), 3);
    EXPECT_EQ(lang_id_from_name("after_the_block"), -1);
    // The added row comes after the built-in one and does not replace the canonical name. The
    // std::string makes this a comparison of text and not of pointers.
    EXPECT_EQ(lang_canonical_entry(1)->name, std::string("japanese"));

    EXPECT_EQ(langLoadExtTbl(path.c_str(), 1), 0); // read once per process
    EXPECT_EQ(lang_locale_count(), 99);
    // A missing path has its own code, 100, and is reported even after a successful read.
    EXPECT_EQ(langLoadExtTbl(nullptr, 1), 100);
}

// The row counts in these tests (97, then 99, then 98 here) agree only when each test starts with
// a fresh table, that is, in a process of its own.
TEST(CtLang, TheExtraTableIsLookedForUnderQorDirectory)
{
    ScratchDir dir;
    ASSERT_EQ(std::system(("mkdir -p " + dir.path() + "/text").c_str()), 0);
    {
        std::ofstream file(dir.path() + "/text/qor_i18n.res");
        file << "[LOCALE]\n{WINDOWS}\nKOREAN ko_custom\n";
    }
    // Must be set before the first call that builds the table, which is the count below; set
    // later, the default file would not be among its rows.
    setenv("QOR_DIRECTORY", dir.path().c_str(), 1);
    EXPECT_EQ(lang_locale_count(), 98); // the default file joins the built-in rows
    EXPECT_EQ(lang_id_from_name("KO_CUSTOM"), 8);
    unsetenv("QOR_DIRECTORY");

    // With a non-zero mode the silence checked first cannot be put down to the run mode.
    set_run_mode(1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(langLoadExtTbl("missing.res", 1), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // no QOR_DIRECTORY: not looked for further
    setenv("QOR_DIRECTORY", dir.path().c_str(), 1);
    testing::internal::CaptureStdout();
    // The earlier failure does not settle the matter: the same name is tried again, and with the
    // directory set the failure is now reported.
    EXPECT_EQ(langLoadExtTbl("missing.res", 1), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nlangLoadExtTbl: File \"missing.res\" could not be opened.\n");
    unsetenv("QOR_DIRECTORY");
    set_run_mode(0);
}

TEST(CtLang, Utf8ModeTakesTheTextLayersLanguage)
{
    if (btk_unicode_enabled() == 0)
        GTEST_SKIP() << "UTF-8 mode is off in this process";
    EXPECT_EQ(lang_get_language(), btk_lang_id(btk_lang_current()));
    EXPECT_EQ(lang_env_locale_name(), nullptr);
}

TEST(CtLang, QorLangChoosesTheLanguageInUtf8Mode)
{
    // The text layer reads its settings when the process starts, so changing the environment here
    // would be too late. The parent starts this same test again with the given variables and only
    // checks that it passes; the child skips this block and does the real checks.
    if (!in_child()) {
        // LANG=C contradicts QOR_LANG on purpose, so a Japanese result shows which of the two
        // wins.
        i18n_test::expect_child_passes("QOR_LANG=ja_JP LANG=C");
        return;
    }
    EXPECT_EQ(lang_get_language(), LANG_JAPANESE);
}

TEST(CtLang, ABlankQorLangWarnsAndFallsBackToLang)
{
    if (!in_child()) {
        // ALLOW_UNSUPPORTED_LOCALE lets "german" through on a host without the German locale;
        // otherwise the result would depend on the machine.
        i18n_test::expect_child_passes("BTK_UNICODE_DISABLED=1 QOR_LANG=___ LANG=german ALLOW_UNSUPPORTED_LOCALE=1");
        return;
    }
    // The harness cannot pass blanks through its word list: they are put
    // here, and LANG again, which the text layer's start took from QOR_LANG.
    setenv("QOR_LANG", "   ", 1);
    setenv("LANG", "german", 1);
    testing::internal::CaptureStdout();
    // Calls the deciding function directly because it works from the environment as it stands now,
    // after the two changes above.
    EXPECT_EQ(lang_determine_locale(), LANG_GERMAN);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: QOR_LANG=    is an invalid setting.\n");
    EXPECT_STREQ(std::getenv("LANG"), "german");
}

TEST(CtLang, QorLangIsPutIntoLang)
{
    if (!in_child()) {
        i18n_test::expect_child_passes("BTK_UNICODE_DISABLED=1 QOR_LANG=japanese LANG=german ALLOW_UNSUPPORTED_LOCALE=1");
        return;
    }
    EXPECT_EQ(lang_get_language(), LANG_JAPANESE);
    // The choice is written back into the environment of the process: LANG started as "german" and
    // now carries the value of QOR_LANG.
    EXPECT_STREQ(std::getenv("LANG"), "japanese");
}

TEST(CtLang, TheUsersWindowsLanguageStandsInForLang)
{
    if (!i18n_test::host_has_locale("de_DE.UTF-8"))
        GTEST_SKIP() << "the host has no de_DE.UTF-8 locale (localedef -i de_DE -f UTF-8 de_DE.UTF-8)";
    if (!in_child()) {
        i18n_test::expect_child_passes("BTK_UNICODE_DISABLED=1 LC_ALL=de_DE.UTF-8");
        return;
    }
    ASSERT_EQ(std::getenv("LANG"), nullptr);
    EXPECT_EQ(lang_get_language(), LANG_GERMAN);
    // LANG is filled with the name from the locale table, not with the de_DE.UTF-8 that led to it.
    EXPECT_STREQ(std::getenv("LANG"), "german");
}

TEST(CtLang, LocaleNamesThatDoNotNameALanguage)
{
    if (!in_child()) {
        i18n_test::expect_child_passes("BTK_UNICODE_DISABLED=1");
        return;
    }
    struct Case {
        const char* lang;       // null: unset
        const char* allow;      // ALLOW_UNSUPPORTED_LOCALE
        const char* multibyte;  // CUSTOM_LOCALE_IS_MULTIBYTE
        // -3 and -4 are not results but markers, replaced in the loop according to whether the
        // host has German.
        int32_t want;
    };
    // A name outside the table counts as a custom locale if the host accepts it, and falls back to
    // US-ASCII if not. ALLOW_UNSUPPORTED_LOCALE skips that check, which is why the second xx_YY
    // row differs from the first. A name in the table, such as "german", still has to pass it.
    const Case cases[] = {
        {"de_DE.UTF-8", nullptr, nullptr, -3},  // unknown but accepted (when installed): custom kind
        {"xx_YY", nullptr, nullptr, LANG_USASCII},
        {"xx_YY", "1", nullptr, LANG_GENERIC_SINGLE_BYTE},
        {"german", nullptr, nullptr, -4},       // known: 3 when the host has German
        {"C", nullptr, nullptr, LANG_USASCII},
    };
    const bool has_german = i18n_test::host_has_locale("de_DE.UTF-8");
    for (const Case& c : cases) {
        // Both variables are set or removed on each round, so no row inherits the setting of the
        // row before.
        c.lang != nullptr ? setenv("LANG", c.lang, 1) : unsetenv("LANG");
        c.allow != nullptr ? setenv("ALLOW_UNSUPPORTED_LOCALE", c.allow, 1) : unsetenv("ALLOW_UNSUPPORTED_LOCALE");
        int32_t want = c.want;
        if (want == -3)
            want = has_german ? LANG_GENERIC_SINGLE_BYTE : LANG_USASCII;
        if (want == -4)
            want = has_german ? LANG_GERMAN : LANG_USASCII;
        EXPECT_EQ(lang_determine_locale(), want) << c.lang;
    }
    unsetenv("ALLOW_UNSUPPORTED_LOCALE");

    // LANG alone is not enough: the other variables could still supply a name and keep the default
    // from being used.
    unsetenv("LANG");
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    unsetenv("QOR_LANG");
    // This warning is checked in a non-zero run mode, while the one about a blank QOR_LANG is
    // checked without setting a mode.
    set_run_mode(1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(lang_determine_locale(), LANG_USASCII);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nWARNING: LANG environment is not set. Using default (USASCII).\n");
}

TEST(CtLang, TheCustomLocaleKindAndTextDirectory)
{
    if (!in_child()) {
        // The same xx_YY gives the single-byte kind in the test above; the multibyte variable is
        // what changes it here.
        i18n_test::expect_child_passes(
            "BTK_UNICODE_DISABLED=1 LANG=xx_YY ALLOW_UNSUPPORTED_LOCALE=1 CUSTOM_LOCALE_IS_MULTIBYTE=TRUE "
            "CUSTOM_LOCALE_TEXT_DIR=custom_dir");
        return;
    }
    EXPECT_EQ(lang_get_language(), LANG_GENERIC_MULTIBYTE);
    EXPECT_EQ(lang_custom_locale_kind(), LANG_GENERIC_MULTIBYTE);
    // The call takes no size, so the buffer must hold the whole name and its terminator:
    // "custom_dir" needs 11 of the 32.
    char directory[32] = {};
    EXPECT_EQ(lang_custom_text_dir(directory), 1);
    EXPECT_STREQ(directory, "custom_dir");
}
