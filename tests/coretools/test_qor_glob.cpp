/*
 * Checks glob matching with tables of pattern, text and expected answer, sending the rows through
 * the narrow and the wide functions so that the two cannot drift apart. Separate tests cover
 * matching the rest of a pattern after a star, a pattern whose many stars invite endless
 * backtracking, and the question whether a wide name holds active glob characters. The wide texts
 * of the matching tests are made from the narrow ones, so each case is written once.
 */
#include "coretools/qor_glob.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

// Copies each char to one UTF-16 unit without decoding, so the table texts must stay ASCII.
std::u16string widen(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

struct GlobCase {
    const char* pattern;
    const char* text;
    // With 1, a dot that opens the text is refused by * and ? and needs a literal dot or a set, as
    // in ".*" or "[.]x". With 0 it is an ordinary character.
    int32_t leading_dot;
    int32_t want;
};

// Every case runs through the narrow and the wide matcher alike.
const GlobCase k_cases[] = {
    {"*.txt", "a.txt", 0, 1},
    {"*.txt", ".txt", 0, 1},
    {"*.txt", "a.txta", 0, 0},
    {"*", "", 0, 1},
    {"?", "", 0, 0},
    {"?", "x", 0, 1},
    {"", "", 0, 1},
    {"", "a", 0, 0},
    {"a", "", 0, 0},
    // leading dot
    {"*", ".x", 1, 0},
    {"?x", ".x", 1, 0},
    {"*", ".x", 0, 1},
    {".*", ".x", 1, 1},
    {"a*", "a.x", 1, 1},
    {"[.]x", ".x", 1, 1},
    // sets
    {"[a-c]", "b", 0, 1},
    {"[!a-c]", "b", 0, 0},
    {"[!a-c]", "d", 0, 1},
    {"[]]", "]", 0, 1},
    {"[]a]", "a", 0, 1},
    {"[!]]", "]", 0, 0},
    {"[\\]]", "]", 0, 1},
    {"[A-\\]]", "]", 0, 1},
    {"[A-\\]]", "a", 0, 0},
    {"[a-c]", "", 0, 0},
    {"[abc", "a", 0, 0},
    {"[a-", "a", 0, 0},
    {"x[ab]y", "xby", 0, 1},
    {"[a-]", "-", 0, 1},
    // braces keep the first alternative that matches
    {"{abc,a}", "a", 0, 1},
    {"{abc,a}", "abc", 0, 1},
    {"{a,ab}c", "abc", 0, 0},
    {"{a,ab}c", "ac", 0, 1},
    {"x{,y}", "x", 0, 1},
    {"x{,y}", "xy", 0, 0},
    {"x{y,}", "x", 0, 1},
    {"x{y,}", "xy", 0, 1},
    {"{a,b}", "c", 0, 0},
    {"{a,b", "a", 0, 0},
    {"x{a{b,c}", "xab", 0, 1},
    {"*{x,y}", "abcy", 0, 1},
    {"*{x,y}", "abcz", 0, 0},
    {"*[xy]", "abx", 0, 1},
    // escapes
    {"\\*", "*", 0, 1},
    {"\\*", "a", 0, 0},
    {"a\\*b", "a*b", 0, 1},
    {"*\\*", "ab*", 0, 1},
    {"*\\*", "ab", 0, 0},
    {"a\\", "a\\", 0, 1},
    {"a\\", "a", 0, 0},
    {"*\\", "x\\", 0, 1},
    // exact comparison
    {"ABC", "abc", 0, 0},
    {"a*c*e", "abcde", 0, 1},
    {"a*c*e", "abcdf", 0, 0},
    {"*?", "", 0, 0},
    {"*??", "ab", 0, 1},
    {"*??", "a", 0, 0},
    {"**a", "ba", 0, 1},
};

} // namespace

// The brace rows fix a rule that is easy to break: the first alternative that fits is final. For
// "{a,ab}c" on "abc", a is taken, c then fails against b, and ab is not tried, so the answer is 0.
TEST(QorGlob, MatchesInBothWidths)
{
    for (const GlobCase& c : k_cases) {
        EXPECT_EQ(qor_glob_match(c.pattern, c.text, c.leading_dot), c.want)
            << "narrow '" << c.pattern << "' '" << c.text << "'";
        const std::u16string pattern = widen(c.pattern);
        const std::u16string text = widen(c.text);
        EXPECT_EQ(qor_wglob_match(pattern.c_str(), text.c_str(), c.leading_dot), c.want)
            << "wide '" << c.pattern << "' '" << c.text << "'";
    }
}

TEST(QorGlob, AfterStarMatchesSuffixes)
{
    // rest is what follows a star, so it may match any suffix of the text: ".txt" fits the end of
    // "a.b.txt", while "?" finds no character in an empty text.
    const struct {
        const char* rest;
        const char* text;
        int32_t want;
    } cases[] = {
        {".txt", "a.b.txt", 1}, {".txt", "a.txt.x", 0}, {"", "anything", 1},
        {"?", "", 0},           {"*?b", "ab", 1},       {"[0-9]", "abc1", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qor_glob_match_after_star(c.rest, c.text), c.want) << c.rest << " " << c.text;
        EXPECT_EQ(qor_wglob_match_after_star(widen(c.rest).c_str(), widen(c.text).c_str()), c.want);
    }
    // A null pattern or text counts as no match.
    EXPECT_EQ(qor_glob_match(nullptr, "a", 0), 0);
    EXPECT_EQ(qor_wglob_match(u"a", nullptr, 0), 0);
}

TEST(QorGlob, ManyStarsEndAtOnce)
{
    std::string pattern;
    for (int i = 0; i < 30; ++i)
        pattern += "*a";
    pattern += "b"; // never present: every split must be refuted
    const std::string text(2000, 'a');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(qor_glob_match(pattern.c_str(), text.c_str(), 0), 0);
    EXPECT_EQ(qor_wglob_match(widen(pattern).c_str(), widen(text).c_str(), 0), 0);
    // With a b at the end the same pattern matches: 30 letters go to the literal a's and the stars
    // take up the other 1970.
    EXPECT_EQ(qor_glob_match(pattern.c_str(), (text + "b").c_str(), 0), 1);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Without the memo this takes longer than the universe has; with it
    // milliseconds. A generous bound keeps loaded machines green.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count(), 20);
}

TEST(QorGlob, WideNameHasGlobChars)
{
    // A backslash disarms only the next character. In \*? the question mark still counts, and in
    // \\* the first backslash escapes the second, which leaves the star active.
    const struct {
        const char16_t* name;
        int32_t want;
    } cases[] = {
        {u"plain.txt", 0}, {u"a*", 1},   {u"a?", 1},  {u"[x]", 1},   {u"{a,b}", 1},
        {u"\\*", 0},       {u"\\*?", 1}, {u"a\\", 0}, {u"\\\\*", 1}, {u"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qor_wname_has_glob_chars(c.name), c.want);
    EXPECT_EQ(qor_wname_has_glob_chars(nullptr), 0);
}
