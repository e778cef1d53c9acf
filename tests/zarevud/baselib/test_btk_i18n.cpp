/*
 * Checks how the language table, the charset selectors, the ICU display names and the start of the
 * text layer behave. The table and display-name tests run directly in the test process and compare
 * results with fixed rows or with ICU's own answers. What startup decides depends on environment
 * variables and lives in process-wide state such as btk_locale, btk_lang_current_info and
 * btk_charset_table, so those tests start a child process with a chosen environment. Some read the
 * child's printed status, while others run their own body again inside the child, where in_child()
 * is true, and inspect the state there.
 */
#include "zarevud/baselib/btk_i18n.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/uloc.h>
#include <unicode/ures.h>
#include <unicode/ustring.h>

#include "tests/zarevud/baselib/i18n_child.h"
#include "platform/plat_env.h"
#include "zarevud/baselib/btk_lwide.h"
#include "zarevud/baselib/internal/i18n_internal.h"
#include "zarevud/rtlcore/btk_rtl.h"

namespace {

using i18n_test::expect_child_passes;
using i18n_test::in_child;
using i18n_test::run_child;

// The full locale is tried first: zh_CN has its own row, 10. zh_SG has none, so it falls back to
// 9, the first row for "zh"; pt_AO and pt_BR give 18 and 20 in the same way. Either argument may
// be null, and the other then decides alone; with no match the result is -1.
TEST(LanguageTable, RowLookupPrefersLocaleThenFirstRowOfTheLanguage)
{
    struct Case {
        const char* posix;
        const char* language;
        int32_t want;
    };
    const Case cases[] = {
        {"zh_SG", "zh", 9},  {"pt_AO", "pt", 18}, {"zh_CN", "zh", 10}, {"pt_BR", "pt", 20},
        {"el_EL", "el", 12}, {"el_GR", "el", 12}, {"ja_JP", "ja", 2},  {"xx_YY", "xx", -1},
        {nullptr, "sk", 19}, {"en_US", nullptr, 1}, {nullptr, nullptr, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(btk_lang_find_row(c.posix, c.language), c.want) << (c.posix ? c.posix : "-");
}

// Ids and row indexes are separate number ranges: id 12 is at index 11, and index 12 holds id 13.
// Ids 6 and 11 belong to the two unknown languages, which have the negative indexes -3 and -2
// rather than ordinary rows.
TEST(LanguageTable, IdsAndCharsetsByIndex)
{
    struct IdCase {
        int32_t lang_id;
        int32_t want_index;
    };
    // Id 0 maps to index 1, not 0, because index 0 is kept as the selector for the current
    // language. An id that no row holds, negative or too large, gives -1.
    const IdCase ids[] = {{99, -1}, {6, -3}, {11, -2}, {0, 1}, {21, 20}, {12, 11}, {-5, -1}};
    for (const IdCase& c : ids)
        EXPECT_EQ(btk_lang_index_of_id(c.lang_id), c.want_index) << c.lang_id;

    EXPECT_EQ(btk_lang_id(-3), 6);
    EXPECT_EQ(btk_lang_id(-2), 11);
    EXPECT_EQ(btk_lang_id(12), 13);
    EXPECT_EQ(btk_lang_id(21), -1);
    EXPECT_EQ(btk_lang_id(-4), -1);
    // Index 0 is compared with the live info and not with a constant, so the check holds whatever
    // language the test process started in.
    EXPECT_EQ(btk_lang_id(0), btk_lang_current_info.lang_id);

    EXPECT_EQ(btk_lang_native_charset(2), 47);
    EXPECT_EQ(btk_lang_legacy_charset(2), 50);
    // An index without a row, like the unknown language at -2, reports charset 0 instead of
    // failing, so callers have to treat 0 as no charset of its own.
    EXPECT_EQ(btk_lang_native_charset(21), 0);
    EXPECT_EQ(btk_lang_legacy_charset(-2), 0);
    EXPECT_EQ(btk_lang_native_charset(0), btk_lang_current_info.native_charset);
    EXPECT_EQ(btk_lang_setlocale(-1), nullptr);
}

// A selector is resolved to a row of btk_charset_table, with the native charset at row 0. A plain
// row number such as 50 is returned unchanged if that row is filled; otherwise the result is -1.
TEST(LanguageTable, CharsetSelectors)
{
    EXPECT_EQ(btk_charset_row_of(BTK_CHARSET_NATIVE), 0);
    EXPECT_EQ(btk_charset_row_of(BTK_CHARSET_LEGACY), btk_lang_current_info.legacy_charset);
    // With Unicode switched off, the UTF-8 selector yields the legacy charset's row, so the
    // expected value has to follow the mode of the running process.
    EXPECT_EQ(btk_charset_row_of(BTK_CHARSET_UTF8),
              btk_unicode_enabled() ? BTK_ROW_UTF8 : btk_lang_current_info.legacy_charset);
    EXPECT_EQ(btk_charset_row_of(50), 50);
    EXPECT_EQ(btk_charset_row_of(7), -1);   // an empty row
    EXPECT_EQ(btk_charset_row_of(63), -1);
    EXPECT_EQ(btk_charset_row_of(-3), -1);
}

// env holds assignments separated by spaces. Each entry of lines must occur somewhere in the
// child's output, in any order; an entry that spans two lines also fixes that they are adjacent.
struct PrintCase {
    const char* env;
    std::vector<const char*> lines;
};

// ICU's own display-name call for a language code or a "_XX" locale text.
std::string icu_display_name(bool countries, const char* code)
{
    UChar units[128];
    UErrorCode status = U_ZERO_ERROR;
    // ICU reads the argument as a locale, so a country needs the leading "_" that stands for an
    // empty language; a bare "FR" would be taken as a language code.
    const int32_t n = countries ? uloc_getDisplayCountry(code, "en_US", units, 128, &status)
                                : uloc_getDisplayLanguage(code, "en_US", units, 128, &status);
    char text[64];
    int32_t written = 0;
    UErrorCode convert = U_ZERO_ERROR;
    if (U_FAILURE(status) || n <= 0)
        return "<none>";
    u_strToUTF8(text, sizeof text, &written, units, n, &convert);
    // A name of exactly 64 bytes fills the buffer and leaves no room for the terminator. ICU
    // reports that only as a warning, which U_SUCCESS accepts, so it is tested separately: the
    // walked name has the same 64 bytes and must include its terminator.
    return U_SUCCESS(convert) && convert != U_STRING_NOT_TERMINATED_WARNING ? std::string(text, written) : "<none>";
}

std::string walked_display_name(BtkDisplayNames* names, const char* code)
{
    char text[64];
    return btk_display_name_utf8(names, code, text, sizeof text) ? std::string(text) : "<none>";
}

// The names read from the opened table are the ones ICU's call gives, for
// every code of ICU's lists (deprecated and unnamed codes included), with
// the table and without it.
TEST(DisplayNames, AgreeWithIcuForEveryListedCode)
{
    for (const bool countries : {false, true}) {
        BtkDisplayNames names;
        btk_display_names_open(&names, countries);
        ASSERT_NE(names.table, nullptr) << countries;
        // The copy shares the bundle of names and lacks only the table, which forces the lookup
        // that does without it. It does not own the bundle, so only names is closed, after the
        // last use of both.
        BtkDisplayNames untabled = names;
        untabled.table = nullptr;
        std::vector<std::string> codes;
        for (const char* const* code = countries ? uloc_getISOCountries() : uloc_getISOLanguages(); *code; ++code)
            codes.push_back(countries ? std::string("_") + *code : std::string(*code));
        for (const char* extra : {"", "iw", "in", "mo", "und", "root", "123", "x-klingon", "fr_FR", "_"})
            codes.push_back(countries ? std::string("_") + extra : std::string(extra));
        for (const std::string& code : codes) {
            const std::string want = icu_display_name(countries, code.c_str());
            EXPECT_EQ(walked_display_name(&names, code.c_str()), want) << code;
            EXPECT_EQ(walked_display_name(&untabled, code.c_str()), want) << code;
        }
        btk_display_names_close(&names);
        EXPECT_EQ(names.table, nullptr);
        EXPECT_EQ(names.bundle, nullptr);
    }
    // A name longer than the buffer is no name.
    BtkDisplayNames names;
    btk_display_names_open(&names, false);
    char small[3];
    // "French" needs seven bytes with its terminator and the buffer has three; the call returns
    // false rather than a shortened name.
    EXPECT_FALSE(btk_display_name_utf8(&names, "fr", small, sizeof small));
    btk_display_names_close(&names);
}

// A walk for names that begin a text gives every name of ICU's that does,
// each as ICU gives it, and skips ICU's call for a code the table lacks
// when neither the table nor the code can begin the text.
TEST(DisplayNames, AWalkForNamesThatBeginATextMissesNoneOfThem)
{
    std::vector<std::string> codes;
    for (const char* const* code = uloc_getISOLanguages(); *code; ++code)
        codes.push_back(*code);
    // "zz" and "qaa" have no name: ICU names them by the codes themselves.
    for (const char* extra : {"", "iw", "in", "mo", "und", "root", "123", "x-klingon", "fr_FR", "zz", "qaa"})
        codes.push_back(extra);
    for (const char* text :
         {"c", "english", "English_United States", "GERMAN", "mis", "MDHx", "zzz", "h", "de", "he", "in", "iw",
          "q", "e.", "ZZ", "dz", "mol", "C.UTF-8", "qaa"}) {
        SCOPED_TRACE(text);
        BtkDisplayNames names;
        btk_display_names_open(&names, false);
        ASSERT_NE(names.table, nullptr);
        // begins is a hint set after opening and before the first lookup. It lets a lookup give up
        // early on names that cannot start the text.
        names.begins = text;
        for (const std::string& code : codes) {
            const std::string want = icu_display_name(false, code.c_str());
            const std::string walked = walked_display_name(&names, code.c_str());
            // If ICU's name starts the text, ignoring case, the walk must return it exactly:
            // "German" for the text "GERMAN". Otherwise it may return the name or nothing, but a
            // different name is an error in both cases.
            if (want != "<none>" && btk_starts_with_nocase(text, want.c_str()))
                EXPECT_EQ(walked, want) << code;
            else
                EXPECT_TRUE(walked == want || walked == "<none>") << code << ": " << walked;
        }
        btk_display_names_close(&names);
    }
    // "mis" has no name in the table: ICU names it by the code itself, which
    // begins "mis" but not "c".
    BtkDisplayNames names;
    btk_display_names_open(&names, false);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    (void)ures_getStringByKey(names.table, "mis", &length, &status);
    // Whether the table holds "mis" depends on the ICU data in use, so the early exit is checked
    // only when the direct table lookup fails.
    if (U_FAILURE(status)) {
        names.begins = "c";
        EXPECT_EQ(walked_display_name(&names, "mis"), "<none>");
        // "mission" starts with the code itself, so the shortcut must not apply and ICU's answer
        // has to come through.
        names.begins = "mission";
        EXPECT_EQ(walked_display_name(&names, "mis"), icu_display_name(false, "mis"));
    }
    btk_display_names_close(&names);
}

TEST(TextLayerStartup, StatusPrintTellsTheDecisions)
{
    // The arrow in the LANG line appears only when QOR_LANG changes the value; with both set to
    // ja_JP there is none. BTK_UNICODE_DISABLED counts even when its value is empty. zh_SG takes
    // the language of the first "zh" row but keeps its own POSIX name, whereas an unrecognised
    // language falls back to en_US.
    const PrintCase cases[] = {
        {"QOR_LANG=ja_JP LANG=C",
         {"running mode = Unicode\n", "env LANG = C --> ja_JP\n", "env QOR_LANG = ja_JP\n",
          "language = japanese (supported by KVX)", "POSIX name for locale = ja_JP\n",
          "legacy KVX encoding = IBM-954_P101-2007\n"}},
        {"QOR_LANG=ja_JP LANG=C BTK_UNICODE_DISABLED=",
         {"running mode = Legacy\n", "env LANG = C --> ja_JP\n", "language = japanese (supported by KVX)"}},
        {"QOR_LANG=ja_JP LANG=ja_JP", {"env LANG = ja_JP\nenv QOR_LANG = ja_JP\n"}},
        {"", {"env LANG = (not set)\nenv QOR_LANG = (not set)\n"}},
        {"LANG=zh_SG", {"language = chinese_tw (supported by KVX)", "POSIX name for locale = zh_SG\n"}},
        {"QOR_LANG=pt_AO", {"env LANG = (not set) --> pt_AO\n", "language = portuguese (supported by KVX)"}},
        {"LANG=xx_YY", {"language = invalid (neither OS nor ICU aware of it)", "POSIX name for locale = en_US\n"}},
        {"LANG=C BTK_UNICODE_ALWAYS_USE_FALLBACK=1", {"fallback conversion = TRUE (always)\n"}},
        // Names the C runtime does not know are matched against ICU's English
        // display names: language and country by their beginnings, or the
        // country's name found after the "_".
        {"LANG=French_France.1252", {"language = french (supported by KVX)", "POSIX name for locale = fr_FR\n"}},
        {"LANG=German_Switzerland", {"language = german (supported by KVX)", "POSIX name for locale = de_CH\n"}},
        {"LANG=Italian_Belgium.1252", {"language = italian (supported by KVX)", "POSIX name for locale = it_BE\n"}},
        {"LANG=Zzyzx_Nowhere.1252",
         {"language = invalid (neither OS nor ICU aware of it)", "POSIX name for locale = en_US\n"}},
    };
    for (const PrintCase& c : cases) {
        // The case with an empty environment expects both variables to be reported as not set, so
        // it relies on run_child keeping the caller's LANG and QOR_LANG out of the child.
        const std::string env = std::string("BTK_UNICODE_PRINT_INIT_STATUS=1 ") + c.env;
        // No test here has this name, so the wanted lines have to come from startup and not from a
        // test body.
        const i18n_test::ChildRun run = run_child(env, "NoSuchTest.None");
        EXPECT_EQ(run.status, 0) << c.env;
        for (const char* line : c.lines)
            EXPECT_NE(run.output.find(line), std::string::npos) << c.env << ": " << line << "\n" << run.output;
    }
}

TEST(TextLayerStartup, NoPrintWithoutTheVariable)
{
    const i18n_test::ChildRun run = run_child("QOR_LANG=ja_JP", "NoSuchTest.None");
    EXPECT_EQ(run.output.find("running mode"), std::string::npos) << run.output;
}

TEST(TextLayerStartup, QorLangWinsOverLangForTheProcess)
{
    // The parent only starts the child and returns; the checks below run in the child, whose
    // startup has seen these variables.
    if (!in_child()) {
        expect_child_passes("QOR_LANG=ja_JP LANG=C");
        return;
    }
    ASSERT_NE(plat_env_get("LANG"), nullptr);
    // The child was started with LANG=C, so this shows that startup writes the value of QOR_LANG
    // over LANG in the process environment.
    EXPECT_STREQ(plat_env_get("LANG"), "ja_JP");
    EXPECT_EQ(btk_lang_current(), 2);
    EXPECT_STREQ(btk_locale.posix_name, "ja_JP");
    EXPECT_STREQ(btk_locale.language, "ja");
    EXPECT_STREQ(btk_locale.country, "JP");
    EXPECT_STREQ(btk_locale.detected, "ja_JP");
    EXPECT_STREQ(btk_lang_current_info.icu_locale, "ja_JP");
    EXPECT_TRUE(btk_legacy_differs());
    EXPECT_NE(btk_lang_current_info.case_map, nullptr);
}

TEST(TextLayerStartup, UnrecognisedLanguageIsUnknownOnItsCodePage)
{
    if (!in_child()) {
        expect_child_passes("LANG=xx_YY");
        return;
    }
    // An unknown language has one of two indexes, chosen by whether the native code page is
    // multibyte. That depends on the host, so the expectation is taken from btk_locale.
    const int32_t want = btk_locale.native_multibyte ? BTK_LANG_UNKNOWN_MULTIBYTE : BTK_LANG_UNKNOWN_SINGLEBYTE;
    EXPECT_EQ(btk_lang_current(), want);
    // The current info carries English data with id 0, while the current index still marks the
    // language as unknown and gives id 6 or 11. The two calls therefore differ on purpose.
    EXPECT_EQ(btk_lang_id(0), 0);
    EXPECT_EQ(btk_lang_id(btk_lang_current()), want == BTK_LANG_UNKNOWN_MULTIBYTE ? 6 : 11);
    EXPECT_STREQ(btk_lang_current_info.name, "usascii");
    EXPECT_EQ(btk_lang_current_info.native_compatible, 1);
    EXPECT_STREQ(btk_locale.posix_name, "en_US");
    EXPECT_FALSE(btk_legacy_differs());
}

TEST(TextLayerStartup, NativeCharsetFollowsTheLocale)
{
    if (!i18n_test::host_has_locale("C.UTF-8"))
        GTEST_SKIP() << "the host has no C.UTF-8 locale";
    if (!in_child()) {
        expect_child_passes("LANG=C.UTF-8");
        return;
    }
    EXPECT_TRUE(btk_locale.utf8_locale);
    EXPECT_TRUE(btk_locale.native_multibyte);
    // Row 0 describes the native charset and is filled from the locale at startup, so its flags
    // and name must agree with the btk_locale fields checked above.
    EXPECT_EQ(btk_charset_table[0].is_unicode, 1);
    EXPECT_EQ(btk_charset_table[0].is_multibyte, 1);
    EXPECT_STREQ(btk_charset_table[0].name, "UTF-8");
    // The language "c" is no ISO code and starts with no English language
    // name: English, as an unknown language of a multibyte code page.
    EXPECT_STREQ(btk_locale.posix_name, "en_US");
    EXPECT_EQ(btk_lang_current(), BTK_LANG_UNKNOWN_MULTIBYTE);
    // No legacy wide tables in a UTF-8 locale.
    EXPECT_EQ(btk_lwide.native_count, 0);
    EXPECT_EQ(btk_lwide.unicode_count, 0);
}

TEST(TextLayerStartup, Latin1LocaleIsCompatibleWithEnglish)
{
    if (!i18n_test::host_has_locale("en_US.ISO-8859-1"))
        GTEST_SKIP() << "the host has no en_US.ISO-8859-1 locale (scripts/test.sh makes it when run as root)";
    if (!in_child()) {
        expect_child_passes("LANG=en_US.ISO-8859-1");
        return;
    }
    // Unlike the unknown-language case, en_US finds its own row, 1, even though the charset is not
    // UTF-8.
    EXPECT_EQ(btk_lang_current(), 1);
    EXPECT_FALSE(btk_locale.utf8_locale);
    EXPECT_EQ(btk_lang_current_info.native_compatible, 1);
    EXPECT_STREQ(btk_charset_table[0].name, "ISO-8859-1");
    EXPECT_FALSE(btk_legacy_differs());
    // The C runtime has no byte for U+20AC here: the Euro byte is 0x80.
    EXPECT_EQ(btk_locale.native_euro_byte, 0x80);
    // The Euro byte is held both in btk_locale and in the native charset's row, and the two must
    // agree.
    EXPECT_EQ(btk_charset_table[0].euro_byte, 0x80);
}

}  // namespace
