// Case conversion in both encodings, character tests and the tokenizer.
#include "coretools/services/ct_case.h"

#include "coretools/services/ct_lang.h"
#include "tests/zarevud/baselib/i18n_child.h"
#include "zarevud/rtlcore/btk_rtl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using i18n_test::in_child;

namespace {

std::string upper(const std::string& text)
{
    // Case conversion can lengthen UTF-8 text: U+0390 takes 2 bytes and its full upper form 6,
    // hence three times the size and one byte for the terminator.
    std::string out(text.size() * 3 + 1, '\0');
    ct_str_toupper(text.c_str(), out.data());
    // Building the result from the C string drops the unused zeros at the end of the buffer.
    return out.c_str();
}

std::string lower(const std::string& text)
{
    std::string out(text.size() * 3 + 1, '\0');
    ct_str_tolower(text.c_str(), out.data());
    return out.c_str();
}

} // namespace

TEST(CtCase, GermanLatin1LettersOutsideUtf8Mode)
{
    // Language and UTF-8 mode come from the environment, so the checks run in a child process
    // started with these settings, and the parent only expects it to pass.
    if (!in_child()) {
        i18n_test::expect_child_passes("BTK_UNICODE_DISABLED=1 LANG=german ALLOW_UNSUPPORTED_LOCALE=1");
        return;
    }
    ASSERT_EQ(lang_get_language(), LANG_GERMAN);
    EXPECT_EQ(latin1_case_enabled(), 1);
    // The Latin-1 pairs lie 0x20 apart, as E4 and C4 do. F7 is the division sign and FF has no
    // upper form in Latin-1, so both stay.
    EXPECT_EQ(upper("a\xE4\xF7\xFE\xFF"), "A\xC4\xF7\xDE\xFF");
    // D7 is the multiplication sign; shifting it by 0x20 like a letter would turn it into the
    // division sign.
    EXPECT_EQ(lower("A\xC4\xD7\xDE\xC0"), "a\xE4\xD7\xFE\xE0");
    char text[] = "m\xE4h";
    ct_str_toupper(text, text); // in place outside UTF-8 mode
    EXPECT_STREQ(text, "M\xC4H");
}

TEST(CtCase, EnglishKeepsLatin1LettersOutsideUtf8Mode)
{
    if (!in_child()) {
        i18n_test::expect_child_passes("BTK_UNICODE_DISABLED=1 LANG=C");
        return;
    }
    ASSERT_EQ(lang_get_language(), LANG_USASCII);
    EXPECT_EQ(latin1_case_enabled(), 0);
    EXPECT_EQ(upper("a\xE4\xF7"), "A\xE4\xF7");
    EXPECT_EQ(lower("A\xC4\xD7"), "a\xC4\xD7");
    // Without the Latin-1 rules a byte above ASCII comes back unchanged.
    EXPECT_EQ(ct_char_toupper(0xE4), 0xE4);
}

TEST(CtCase, Utf8TextFollowsTheWideMappings)
{
    if (btk_unicode_enabled() == 0)
        GTEST_SKIP() << "UTF-8 mode is off in this process";
    EXPECT_EQ(upper("stra\u00dfe"), "STRASSE"); // one character becomes two
    EXPECT_EQ(lower("\u00c4\u00d6\u00dc X"), "\u00e4\u00f6\u00fc x");
    EXPECT_EQ(upper("\xff\xfe abc"), "\xff\xfe abc"); // invalid UTF-8 is copied unchanged
    EXPECT_EQ(upper(""), "");
    EXPECT_EQ(latin1_case_enabled(), 0);

    char16_t wide[16];
    EXPECT_EQ(ct_wcs_toupper(u"stra\u00dfe", wide), 1);
    EXPECT_EQ(std::u16string(wide), u"STRASSE");
    // The size of 4 includes the terminator, so three characters are converted and the rest is cut
    // off.
    EXPECT_EQ(ct_wcsn_tolower(u"ABCDEF", wide, 4), 1);
    EXPECT_EQ(std::u16string(wide), u"abc");
    EXPECT_EQ(ct_towupper(u'\u00e9'), u'\u00c9');
    EXPECT_EQ(ct_towlower(u'\u0130'), u'\u0131');
}

TEST(CtCase, CharactersValidInNames)
{
    struct Case {
        char16_t c;
        int check;
        int want;
    };
    // With check 0 the accented letter is refused, with check 1 it passes. Even then the dotted
    // capital and the dotless small i are refused.
    const Case cases[] = {
        {u'.', 1, 0},      {u'a', 0, 1},      {u'Z', 1, 1},      {u'-', 0, 1},     {u'_', 0, 1},
        {u'7', 0, 1},      {u' ', 1, 0},      {u'\u00e9', 0, 0}, {u'\u00e9', 1, 1}, {u'\u00c9', 1, 1},
        {u'\u0131', 1, 0}, {u'\u0130', 1, 0}, {u'\u65e5', 1, 1}, // no case at all
        {u'\u00df', 1, 1}, {u'\u01c5', 1, 0}, // title case: neither its upper nor its lower form
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_valid_wc_low(c.c, c.check), c.want) << std::hex << static_cast<int>(c.c) << " " << c.check;
}

TEST(CtCase, BlankAndNameCharacterTests)
{
    EXPECT_EQ(cstr_is_blank(" \n\t"), 1);
    EXPECT_EQ(cstr_is_blank(" x"), 0);
    EXPECT_EQ(is_name_char('_'), 1);
    EXPECT_EQ(is_name_char('-'), 1);
    EXPECT_EQ(is_name_char('q'), 1);
    EXPECT_EQ(is_name_char('.'), 0);
    char out[8];
    cstr_toupper_8bit("ab\xe4", out);
    EXPECT_STREQ(out, "AB\xe4");
}

TEST(CtCase, QuotedTokens)
{
    const char16_t* cursor = u"a \"b c\";d";
    const char16_t* delimiters = u" ;";
    char16_t token[16];
    std::vector<std::u16string> tokens;
    // The cursor becomes null with the last token, which ends the loop. Quotes keep the space
    // inside b c and are not part of the token.
    while (cursor != nullptr) {
        ASSERT_EQ(wcstr_next_token_quoted(&cursor, delimiters, 16, token), CT_TOKEN_TAKEN);
        tokens.emplace_back(token);
    }
    EXPECT_EQ(tokens, (std::vector<std::u16string>{u"a", u"b c", u"d"}));

    struct Case {
        const char16_t* text;
        const char16_t* delimiters;
        size_t size;
        int want;
        const char16_t* token;
        int cursor_moved; // 1 moved, 0 stayed, -1 became null
    };
    // An unbalanced quote or a full buffer leaves the cursor where it was, although the output
    // holds the text read so far. A size of 4 takes three characters: abc followed by a delimiter
    // fits, abcdef does not. A quote among the delimiters is refused.
    const Case cases[] = {
        {u"x\"y", u" ", 16, CT_TOKEN_UNBALANCED_QUOTE, u"xy", 0},
        {u"'it\"s' z", u" ", 16, CT_TOKEN_TAKEN, u"it\"s", 1},
        {u"\"it's\"", u" ", 16, CT_TOKEN_TAKEN, u"it's", -1},
        {u"abcdef", u" ", 4, CT_TOKEN_OUTPUT_FULL, u"abc", 0},
        {u"abc def", u" ", 4, CT_TOKEN_TAKEN, u"abc", 1},
        {u"   ", u" ", 4, CT_TOKEN_TAKEN, u"", -1},
        {u"a;b", u";\"", 4, CT_TOKEN_BAD_ARGUMENTS, nullptr, 0},
        {u"a", u" ", 0, CT_TOKEN_BAD_ARGUMENTS, nullptr, 0},
        {u"a\tb", nullptr, 4, CT_TOKEN_TAKEN, u"a", 1},
    };
    for (const Case& c : cases) {
        const char16_t* at = c.text;
        // The mark must be overwritten even when the token is empty, as in the row of blanks.
        char16_t out[16] = {u'#', 0};
        EXPECT_EQ(wcstr_next_token_quoted(&at, c.delimiters, c.size, out), c.want) << c.size;
        if (c.token != nullptr) {
            EXPECT_EQ(std::u16string(out), c.token);
        }
        const int moved = at == nullptr ? -1 : (at == c.text ? 0 : 1);
        EXPECT_EQ(moved, c.cursor_moved);
    }
    // A null cursor is an error and not an empty result, so callers have to test it before each
    // call, as the loop above does.
    const char16_t* none = nullptr;
    EXPECT_EQ(wcstr_next_token_quoted(&none, nullptr, 4, token), CT_TOKEN_BAD_ARGUMENTS);
}
