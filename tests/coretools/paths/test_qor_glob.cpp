/*
 * Checks the narrow and the wide glob matcher against each other and against fixed expectations: a
 * table of single rules, the entry that starts after a star, and a pattern whose splits would take
 * exponential time if each were tried. Finally both are compared on random patterns with a small
 * matcher written here without pruning. Patterns and texts are kept as narrow strings and widened
 * just before the wide call, so both widths see the same input.
 */
#include "coretools/paths/qor_glob.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

// Turns each byte into one character, which is right only for ASCII; the tables and random
// patterns hold nothing else.
std::u16string widen(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// One pattern, one text and the expected result. In the brace rows a choice is final: for
// "{a,ab}c" and "abc" the alternative "a" matches first, "c" then meets "b", and "ab" is not
// tried, so the result is 0.
struct GlobCase {
    const char* pattern;
    const char* text;
    // When 1, a dot at the start of the text is not matched by "*" or "?", only by a literal dot
    // or a set.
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
    // several stars: every split is still found
    {"*a*b*c*", "zzazzbzzczz", 0, 1},
    {"*a?*b", "aab", 0, 1},
    {"a*b*b", "abbb", 0, 1},
    {"a*b*b", "abab", 0, 1},
    {"a*b*b", "abac", 0, 0},
    {"*[ab]*c", "xbyc", 0, 1},
    {"*ab*ab", "abab", 0, 1},
    {"*ab*ab", "aba", 0, 0},
    {"*x*{a,ab}c", "xabc", 0, 0},
    {"*x*{ab,a}c", "xabc", 0, 1},
    {"*?*?", "a", 0, 0},
};

} // namespace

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
    // Here the pattern is what follows a star, so it may match any suffix of the text. An empty
    // rest matches everything, while "?" still needs one character.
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
    // A null pattern or a null text is no match.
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
    // With a final "b" the same pattern matches, so the zeros above do not come from a search that
    // simply gave up.
    EXPECT_EQ(qor_glob_match(pattern.c_str(), (text + "b").c_str(), 0), 1);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Without the memo this takes longer than the universe has; with it
    // milliseconds. A generous bound keeps loaded machines green.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count(), 20);
}

TEST(QorGlob, WideNameHasGlobChars)
{
    // A backslash takes away the meaning of the character after it. In "\\\\*" the first backslash
    // covers the second, which leaves the star active, so the result is 1. A backslash at the very
    // end covers nothing and is no wildcard.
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

namespace {

// The matcher as the rules state it, without any pruning: stars try every
// position. Exponential, so only for short texts.
int naive_match(const char* p, const char* t, const char* start, bool leading_dot);

// Matches the pattern p, which follows a star, against the suffixes of t. Further stars and
// question marks are taken together first: each "?" uses up one character, and another "*" changes
// nothing.
int naive_after_star(const char* p, const char* t)
{
    for (;; ++p) {
        if (*p == '?') {
            if (*t == 0)
                return 0;
            ++t;
        } else if (*p != '*') {
            break;
        }
    }
    if (*p == 0)
        return 1;
    // The character a literal rest must start with, with its escape removed; a backslash at the
    // end of the pattern stands for itself.
    char c = *p == '\\' && p[1] != 0 ? p[1] : *p;
    // Each recursive match has to reach the end of the text, so the first success is enough.
    // Passing no start switches the dot rule off, as it concerns only the first character. The
    // empty suffix is not tried, so "*{b,}" does not match "a".
    for (; *t != 0; ++t)
        if ((c == '[' || c == '{' || *t == c) && naive_match(p, t, nullptr, false))
            return 1;
    return 0;
}

// Walks pattern and text together and hands over to naive_after_star at the first star. The start
// pointer marks the beginning of the whole text, which the dot rule needs once t has moved on.
int naive_match(const char* p, const char* t, const char* start, bool leading_dot)
{
    for (;;) {
        switch (*p) {
        case 0:
            return *t == 0;
        case '*':
            if (leading_dot && t == start && *t == '.')
                return 0;
            return naive_after_star(p + 1, t);
        case '?':
            if (*t == 0 || (leading_dot && t == start && *t == '.'))
                return 0;
            ++p;
            ++t;
            break;
        case '[': {
            if (*t == 0)
                return 0;
            // Sets of the test alphabet: "[ab]" and "[!a]".
            const bool negate = p[1] == '!';
            const char* q = p + (negate ? 2 : 1);
            bool member = false;
            for (; *q != ']'; ++q)
                member = member || *q == *t;
            // Fails when a plain set lacks the character or a negated one holds it: "[!a]" on "a"
            // has both flags true.
            if (member == negate)
                return 0;
            p = q + 1;
            ++t;
            break;
        }
        case '{': {
            // Brace lists of the test alphabet: alternatives of letters.
            const char* q = p + 1;
            for (;;) {
                // Every alternative starts again at t, so a partial match of the one before leaves
                // no trace.
                const char* s = t;
                while (*q != ',' && *q != '}' && *s == *q) {
                    ++q;
                    ++s;
                }
                if (*q == ',' || *q == '}') {
                    // The remaining alternatives are skipped for good. On "ab", "{a,ab}" takes "a"
                    // and goes on with "b".
                    while (*q != '}')
                        ++q;
                    p = q + 1;
                    t = s;
                    break;
                }
                while (*q != ',' && *q != '}')
                    ++q;
                if (*q == '}')
                    return 0;
                ++q;
            }
            break;
        }
        default:
            // Also covers the end of the text, as the terminator differs from every pattern
            // character that gets here. Escapes are not handled, since the random patterns have
            // none.
            if (*t != *p)
                return 0;
            ++p;
            ++t;
        }
    }
}

} // namespace

TEST(QorGlob, AgreesWithTheRulesOnRandomPatterns)
{
    // Holds only forms that naive_match understands; a new token with an escape or a range would
    // need support there first.
    const char* const tokens[] = {"a", "b", ".", "*", "?", "[ab]", "[!a]", "{a,ab}", "{b,}", "**"};
    const char letters[] = "ab.";
    // A fixed seed gives the same patterns in every run, so a failure can be repeated.
    unsigned seed = 12345;
    auto next = [&](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        // Uses the upper half of the number, because the low bits of such a generator repeat after
        // short periods.
        return (seed >> 16) % n;
    };
    for (int round = 0; round < 20000; ++round) {
        std::string pattern;
        // One to six tokens here and at most eight letters of text below keep the exponential
        // matcher quick over 20,000 rounds.
        for (unsigned i = 0, n = 1 + next(6); i < n; ++i)
            pattern += tokens[next(sizeof tokens / sizeof *tokens)];
        std::string text;
        for (unsigned i = 0, n = next(9); i < n; ++i)
            text += letters[next(3)];
        const int leading_dot = static_cast<int>(next(2));
        const int want = naive_match(pattern.c_str(), text.c_str(), text.c_str(), leading_dot != 0);
        ASSERT_EQ(qor_glob_match(pattern.c_str(), text.c_str(), leading_dot), want)
            << "'" << pattern << "' '" << text << "' " << leading_dot;
        ASSERT_EQ(qor_wglob_match(widen(pattern).c_str(), widen(text).c_str(), leading_dot), want);
    }
}
