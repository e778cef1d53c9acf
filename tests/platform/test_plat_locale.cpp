/*
 * Checks the platform locale layer: the table of Windows language names, setting and querying the
 * locale, converting one character between the locale's bytes and UTF-16, and deriving a Windows
 * language id from environment variables. The locale and the environment are process state, so
 * each test sets what it depends on before it reads results. Tests that need a locale the host may
 * lack skip themselves.
 */
#include "platform/plat_locale.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/plat_lasterror.h"

namespace {

TEST(PlatLocale, WindowsNamesTable)
{
    size_t count = 0;
    const PlatLocaleAlias* aliases = plat_locale_aliases(&count);
    // The count must exceed the runtime block, because further rows follow it. The two checks
    // below pin the first and last row of that leading block, so inserting or reordering rows
    // there breaks them.
    ASSERT_GT(count, PLAT_LOCALE_RUNTIME_ALIASES);
    EXPECT_STREQ(aliases[0].windows_name, "english");
    EXPECT_STREQ(aliases[PLAT_LOCALE_RUNTIME_ALIASES - 1].windows_name, "turkish");
    // Every language name the text layer passes has a row.
    for (const char* name : {"japanese", "cht", "chs", "hebrew", "greek", "slovenian", "portuguese",
                             "portuguese-brazilian", "ptg"}) {
        bool found = false;
        for (size_t i = 0; i < count; ++i)
            found = found || std::strcmp(aliases[i].windows_name, name) == 0;
        EXPECT_TRUE(found) << name;
    }
}

TEST(PlatLocale, SetsHostAndWindowsNames)
{
    const char* c_locale = plat_setlocale(PLAT_LC_ALL, "C");
    ASSERT_NE(c_locale, nullptr);
    EXPECT_STREQ(c_locale, "C");
    EXPECT_STREQ(plat_locale_codeset(), "ANSI_X3.4-1968");
    EXPECT_EQ(plat_mb_cur_max(), 1u);

    // Cleared first, so the code read below can only come from the refused locale name.
    plat_set_last_error(0);
    EXPECT_EQ(plat_setlocale(PLAT_LC_ALL, "no_SUCH.locale"), nullptr);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_FILE_NOT_FOUND);

    // "English" (any case) maps to an English POSIX locale or C.UTF-8.
    const char* english = plat_setlocale(PLAT_LC_ALL, "English");
    if (english == nullptr)
        GTEST_SKIP() << "the host has neither an en_US locale nor C.UTF-8";
    const std::string name = english;
    EXPECT_TRUE(name.rfind("en_US", 0) == 0 || name == "C.UTF-8") << name;
    // A null name queries without changing anything. Numeric reporting the same name shows that
    // PLAT_LC_ALL reached the single categories.
    EXPECT_STREQ(plat_setlocale(PLAT_LC_NUMERIC, nullptr), name.c_str());
}

TEST(PlatLocale, ConvertsOneCharacterOfTheLocale)
{
    if (plat_setlocale(PLAT_LC_CTYPE, "C.UTF-8") == nullptr)
        GTEST_SKIP() << "the host has no C.UTF-8 locale";
    EXPECT_STREQ(plat_locale_codeset(), "UTF-8");
    struct Case {
        const char* bytes;
        size_t length;
        int want;
        char16_t wide;
    };
    // The euro row offers four bytes but uses three, so the result is the length of the character
    // and not of the input. A cut sequence and an invalid byte give -1, and a NUL gives 0. The
    // four-byte row is U+1F600, which needs two UTF-16 units and so cannot fit the single output
    // unit.
    const Case cases[] = {
        {"a", 1, 1, u'a'},          {"\xC3\xA9", 2, 2, 0x00E9}, {"\xE2\x82\xAC!", 4, 3, 0x20AC},
        {"\xC3", 1, -1, 0},         {"\xFF", 1, -1, 0},         {"\xF0\x9F\x98\x80", 4, -1, 0},
        {"", 1, 0, 0},
    };
    for (const Case& c : cases) {
        char16_t wide = 0;
        EXPECT_EQ(plat_mbtowc16(&wide, c.bytes, c.length), c.want) << c.bytes;
        if (c.want > 0) {
            EXPECT_EQ(wide, c.wide) << c.bytes;
        }
    }
    char out[8];
    ASSERT_EQ(plat_wctomb16(out, 0x20AC), 3);
    EXPECT_EQ(std::string(out, 3), "\xE2\x82\xAC");
    // Half of a surrogate pair is no character by itself, so it has no UTF-8 form.
    EXPECT_EQ(plat_wctomb16(out, 0xD800), -1);
    plat_setlocale(PLAT_LC_CTYPE, "C");
}

}  // namespace

TEST(PlatLocale, UserDefaultLanguageIdFromTheLocaleVariables)
{
    struct Case {
        const char* lc_all;
        const char* lc_messages;
        int32_t want;
    };
    // The low ten bits hold the language and the bits above them the country variant: 0x0c07 is
    // variant 3 of language 7. An empty LC_ALL counts as unset, so the fr_CA row is decided by
    // LC_MESSAGES, while "POSIX" in LC_ALL is final and hides de_DE.
    const Case cases[] = {
        {"de_DE.UTF-8", nullptr, 0x0407},
        {"de_AT", "ja_JP.eucJP", 0x0c07},   // LC_ALL first
        {nullptr, "ja_JP.eucJP", 0x0411},
        {"", "fr_CA.UTF-8@euro", 0x0c0c},
        {"es", nullptr, 0x0c0a},            // the language's primary country
        {"pt_XX", nullptr, 0x0816},
        {"C.UTF-8", nullptr, -1},
        {"POSIX", "de_DE", -1},
        {nullptr, nullptr, -1},
    };
    for (const Case& c : cases) {
        c.lc_all != nullptr ? setenv("LC_ALL", c.lc_all, 1) : unsetenv("LC_ALL");
        c.lc_messages != nullptr ? setenv("LC_MESSAGES", c.lc_messages, 1) : unsetenv("LC_MESSAGES");
        EXPECT_EQ(plat_user_default_langid(), c.want) << (c.lc_all ? c.lc_all : "-") << " "
                                                      << (c.lc_messages ? c.lc_messages : "-");
    }
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
}
