/*
 * Checks the byte string btkString and its wide counterpart btkWString: shared buffers, editing,
 * searching, splitting, pattern matching, number parsing, conversion and stream input. Strings
 * share a buffer until one of them is changed, so many tests compare the addresses from Text() and
 * the reference counts as well as the characters. Text comparisons go through text_of(), which
 * keeps a null string apart from an empty one. The conversion tests depend on the UTF-8 locale
 * that is set while the globals are initialised, before the tests run.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <string>

#include "platform/plat_locale.h"
#include "tests/support/wildcard_reference.h"
#include "zarevud/baselib/btkstring.h"

namespace {

// The multibyte primitives follow the C runtime's locale: the texts below are
// UTF-8, as in the system's Unicode running mode.
const bool s_utf8_locale = plat_setlocale(PLAT_LC_ALL, "C.UTF-8") != nullptr;

std::string text_of(const btkString& s)
{
    return s.Text() ? std::string(s.Text()) : std::string("<null>");
}

TEST(btkString, CopyOnWriteLeavesTheSourceAlone)
{
    btkString a("abc");
    btkString b;
    b = a;
    // Both sides are const char*, so this compares addresses and proves that the buffer is shared,
    // not merely equal.
    EXPECT_EQ(a.Text(), b.Text());
    EXPECT_EQ(a.BufferRefCount(), 2);
    // The change has to move b to a buffer of its own first, which takes one reference away from
    // a.
    b.AppendText("x");
    EXPECT_EQ(text_of(a), "abc");
    EXPECT_EQ(text_of(b), "abcx");
    EXPECT_EQ(a.BufferRefCount(), 1);
    EXPECT_EQ(b.BufferRefCount(), 1);

    btkString c(a);
    // Shortening writes a terminator into the buffer, so a shared buffer must be left behind here
    // too.
    c.SetLength(1);
    EXPECT_EQ(text_of(a), "abc");
    EXPECT_EQ(text_of(c), "a");

    btkString d(a);
    EXPECT_EQ(d.Replace("b", "B", 1, -1), 1);
    EXPECT_EQ(text_of(a), "abc");
    EXPECT_EQ(text_of(d), "aBc");
    EXPECT_EQ(a.BufferRefCount(), 1);
}

TEST(btkString, EmptyTextIsTheSharedBuffer)
{
    const char* shared = btkString::EmptyString().Text();
    ASSERT_NE(shared, nullptr);
    btkString a("");
    btkString b = btkString::MakeEmpty();
    btkString c("abc");
    c.SetLength(0);
    btkString d("xyz");
    d.AssignText("");
    // However the empty text came about, it ends on one common buffer that is not counted: its
    // reference count reads 0. A null string is a different state and has no buffer at all.
    for (const btkString* s : { &a, &b, &c, &d }) {
        EXPECT_EQ(s->Text(), shared);
        EXPECT_EQ(s->BufferRefCount(), 0);
        EXPECT_EQ(s->Length(), 0);
    }
    btkString null_string;
    EXPECT_TRUE(null_string.IsNull());
    EXPECT_FALSE(b.IsNull());
    EXPECT_EQ(btkWString::EmptyString().Text()[0], u'\0');
}

TEST(btkString, AssigningTheSameBufferChangesNothing)
{
    btkString a("abc");
    btkString b(a);
    btkString& same = a; // assigning a string to itself
    // Neither this nor the next assignment changes who holds the buffer, so the count must stay at
    // 2.
    a = same;
    b = a;
    EXPECT_EQ(a.BufferRefCount(), 2);
    btkString n;
    a = n;
    EXPECT_TRUE(a.IsNull());
    EXPECT_EQ(b.BufferRefCount(), 1);
}

TEST(btkString, SoleOwnerShrinksInPlaceAndGrowsByMoving)
{
    btkString a("abcdef");
    const char* before = a.Text();
    a.SetLength(3);
    EXPECT_EQ(a.Text(), before);
    EXPECT_EQ(text_of(a), "abc");
    // The buffer once held six characters, yet growing from 3 to 5 moves to a new one. Only the
    // first three characters are compared, as the test expects nothing of the two added.
    a.SetLength(5);
    EXPECT_NE(a.Text(), before);
    EXPECT_EQ(std::string(a.Text(), 3), "abc");
    EXPECT_EQ(a.Length(), 5);
}

TEST(btkString, AssignTextFromItsOwnSuffix)
{
    btkString a("hello world");
    // The source lies inside the buffer being replaced, at the "world" behind six bytes. It has to
    // be read before that buffer is released or overwritten.
    a.AssignText(a.Text() + 6);
    EXPECT_EQ(text_of(a), "world");

    btkString shared("hello world");
    btkString other(shared);
    shared.AssignText(shared.Text() + 6);
    EXPECT_EQ(text_of(shared), "world");
    EXPECT_EQ(text_of(other), "hello world");

    btkString self("ab");
    // The appended text is the string's own buffer, which the growth replaces; its length must be
    // taken before the append, or the copy would chase its own end.
    self.AppendText(self.Text());
    EXPECT_EQ(text_of(self), "abab");
    self.AppendString(self);
    EXPECT_EQ(text_of(self), "abababab");
}

TEST(btkString, Parts)
{
    btkString s("hello");
    struct Case { btkString got; const char* want; };
    // Mid takes the first and the last index, both included: Mid(1, 2) of "hello" is "el", -1 as
    // the last index means up to the end, and a last index before the first gives an empty text.
    // Left and Right cut a length that is too large down to the whole text.
    const Case cases[] = {
        { s.Left(0), "" },       { s.Left(100), "hello" }, { s.Left(2), "he" },
        { s.Right(-1), "" },     { s.Right(100), "hello" }, { s.Right(2), "lo" },
        { s.Mid(2, 1), "" },     { s.Mid(1, -1), "ello" },  { s.Mid(1, 2), "el" },
        { btkString(" \t a b \t\n").Trimmed(), "a b" },
        { btkString("MiXeD").Lower(), "mixed" }, { btkString("MiXeD").Upper(), "MIXED" },
        { btkString::Concat(btkString("ab"), btkString("cd")), "abcd" },
        { btkString::ConcatText(btkString("ab"), "c"), "abc" },
        { btkString::TextConcat("a", btkString("bc")), "abc" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_of(c.got), c.want);
    EXPECT_EQ(btkString::Concat(btkString(""), btkString("")).Text(), btkString::EmptyString().Text());

    btkString original("Shared");
    btkString lower = original.Lower();
    EXPECT_EQ(text_of(original), "Shared");
    EXPECT_EQ(text_of(lower), "shared");
}

// The literal is split behind \xA9 because the letters a, b and c are hex digits and would
// otherwise be read as part of the escape.
TEST(btkString, SearchAnswersCharacterIndices)
{
    // U+00E9 takes two bytes in front of the searched text.
    btkString s("\xC3\xA9" "abcab");
    // The match starts at byte 2 but at character 1, and the whole text has 7 bytes but 6
    // characters.
    EXPECT_EQ(s.Find("ab"), 1);
    EXPECT_EQ(s.FindLast("ab"), 4);
    EXPECT_EQ(s.Find("zz"), -1);
    EXPECT_EQ(s.FindChar('c'), 3);
    EXPECT_GE(s.FindChar('\xA9'), 0);
    EXPECT_EQ(s.CharCount(), 6);
    EXPECT_TRUE(s.StartsWith(nullptr));
    EXPECT_TRUE(s.EndsWith("cab"));
    EXPECT_FALSE(btkString("ab").EndsWith("xab"));
}

TEST(btkString, Fields)
{
    struct Case { const char* text; int flags; int count; };
    // Flag 1 keeps empty fields at the start, 2 the one at the end and 4 those in between. Without
    // flag 1 the whole leading run is skipped, so ",,a" with 4 has one field. At the end only the
    // last empty field depends on flag 2: "a,," gives 2 fields with 4 and 3 with 6.
    const Case cases[] = {
        { "a,,b", 0, 2 }, { "a,,b", 4, 3 },
        { ",a", 0, 1 },   { ",a", 1, 2 },
        { "a,", 0, 1 },   { "a,", 2, 2 },
        { ",,a", 5, 3 },  { ",,a", 4, 1 },
        { "a,,", 4, 2 },  { "a,,", 6, 3 },
        { "", 7, 0 },     { ",", 0, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(btkString(c.text).CountTokens(",", c.flags), c.count) << c.text << " flags " << c.flags;

    btkString s("a,,b");
    // Field numbers start at 0 and depend on the flags: field 1 of "a,,b" is empty with flag 4 and
    // "b" without it. A number past the end gives the shared empty text.
    EXPECT_EQ(text_of(s.GetToken(",", 1, 4)), "");
    EXPECT_EQ(text_of(s.GetToken(",", 2, 4)), "b");
    EXPECT_EQ(text_of(s.GetToken(",", 1, 0)), "b");
    EXPECT_EQ(s.GetToken(",", 5, 0).Text(), btkString::EmptyString().Text());
    EXPECT_EQ(text_of(btkString(",a").GetToken(",", 0, 1)), "");

    btkString words("one::two::three");
    // Flag 8 treats "::" as one separator. Without it each character of the separator text
    // separates on its own, as with the blank and tab below.
    EXPECT_EQ(words.CountTokens("::", 8), 3);
    EXPECT_EQ(text_of(words.GetToken("::", 2, 8)), "three");
    // The arguments are the first field and a count. Two fields from field 1 on are "two::three",
    // a count of 5 stops at the last field, and a count of 0 gives nothing.
    EXPECT_EQ(text_of(words.GetFields(1, 2, "::", 8)), "two::three");
    EXPECT_EQ(text_of(words.GetFields(1, 5, "::", 8)), "two::three");
    EXPECT_EQ(text_of(words.GetFields(0, 0, "::", 8)), "");
    EXPECT_EQ(text_of(btkString(" a  b ").GetToken(" \t", 1, 0)), "b");
}

TEST(btkString, Replace)
{
    struct Case { const char* text; const char* what; const char* with; int first; int count; int replaced; const char* want; };
    // first is the number of the match to begin with, counted from 1, and 0 acts like 1. A count
    // of -1 means no limit and 0 replaces nothing. Replacing a text by itself reports 0
    // replacements.
    const Case cases[] = {
        { "aXbXc", "X", "--", 2, -1, 1, "aXb--c" },
        { "aXbXc", "X", "X", 1, -1, 0, "aXbXc" },
        { "aXbXc", "X", "-", 1, 0, 0, "aXbXc" },
        { "aXbXc", "X", "", 1, -1, 2, "abc" },
        { "XXXX", "X", "ab", 0, 2, 2, "ababXX" },
        { "X", "X", "", 1, -1, 1, "" },
        { "abc", "z", "y", 1, -1, 0, "abc" },
    };
    for (const Case& c : cases) {
        btkString s(c.text);
        EXPECT_EQ(s.Replace(c.what, c.with, c.first, c.count), c.replaced) << c.text;
        EXPECT_EQ(text_of(s), c.want) << c.text;
    }
}

TEST(btkString, Matches)
{
    struct Case { const char* text; const char* pattern; bool want; };
    // A backslash makes the next pattern character literal, and a pattern that ends in one matches
    // nothing. Once the text is used up, a single star left over still matches, as with "" and
    // "*", but two do not, as with "a" and "a**".
    const Case cases[] = {
        { "abc", "a*", true },    { "abc", "a?c", true },  { "abc", "[a-c]bc", true },
        { "abc", "*c", true },    { "a", "a**", false },   { "a", "?a", false },
        { "a*c", "a\\*c", true }, { "abc", "a\\*c", false }, { "abc", "abc\\", false },
        { "abc", "[xyz]bc", false }, { "abc", "[a", false }, { "", "*", true },
        { "abc", "a[b]c", true }, { "abc", "ab", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(btkString(c.text).Matches(c.pattern), c.want) << c.text << " ~ " << c.pattern;
}

TEST(btkString, MatchesManyStarsInBoundedTime)
{
    const std::string text(10000, 'a');
    EXPECT_FALSE(btkString(text.c_str()).Matches((std::string(30, '*') + "b").c_str()));
    // A mismatch is the costly case, since every way to spread the letters over the stars must be
    // ruled out. For 24 letters and ten stars that is over 131 million ways for a matcher that
    // tries each one.
    EXPECT_FALSE(btkString(std::string(24, 'a').c_str()).Matches("**********b"));
    EXPECT_TRUE(btkString((text + "b").c_str()).Matches((std::string(30, '*') + "b").c_str()));
    EXPECT_TRUE(btkString(text.c_str()).Matches("*a*a*a*?*a"));
}

TEST(btkString, MatchesAgreesWithThePlainMatcher)
{
    // A fixed seed: every run tries the same texts and patterns.
    uint32_t state = 12345;
    const auto next = [&state](uint32_t bound) {
        state = state * 1103515245u + 12345u;
        // The upper bits are used because the low bits of such a generator repeat after very few
        // steps.
        return (state >> 16) % bound;
    };
    const char pattern_pieces[] = "ab*?[\\]-";
    for (int round = 0; round < 20000; round++) {
        // Lengths run from 0 to 8, so the zero-filled ninth byte always ends the text.
        char text[9] = {};
        char pattern[9] = {};
        const uint32_t text_length = next(9);
        for (uint32_t i = 0; i < text_length; i++)
            text[i] = "ab-]"[next(4)];
        const uint32_t pattern_length = next(9);
        // The - 1 leaves out the literal's terminator, which would otherwise cut patterns short.
        for (uint32_t i = 0; i < pattern_length; i++)
            pattern[i] = pattern_pieces[next(sizeof pattern_pieces - 1)];
        ASSERT_EQ(btkString(text).Matches(pattern), reference_match(text, pattern)) << text << " ~ " << pattern;
    }
}

TEST(btkString, ParseInt)
{
    int value = 7;
    EXPECT_TRUE(btkString::ParseInt("12abc", &value));
    EXPECT_EQ(value, 12);
    value = 7;
    // A failed parse must leave both errno and the caller's value alone, so each gets a
    // recognisable value first.
    errno = 5;
    EXPECT_FALSE(btkString::ParseInt("abc", &value));
    // Eleven digits do not fit an int; the number is refused, not cut to the limit.
    EXPECT_FALSE(btkString::ParseInt("12345678901", &value));
    EXPECT_FALSE(btkString::ParseInt("-12345678901", &value));
    EXPECT_EQ(errno, 5);
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(btkString::ParseInt("-2147483648", &value));
    EXPECT_EQ(value, -2147483648);
    EXPECT_TRUE(btkWString::ParseIntWide(u" 42", &value));
    EXPECT_EQ(value, 42);
    EXPECT_EQ(text_of(btkString::FromInt(-15)), "-15");
}

TEST(btkString, WideConversions)
{
    // A very small address counts as no text, just like null, and must not be read.
    EXPECT_EQ(btkString::WideLength(reinterpret_cast<const char*>(uintptr_t(200))), 0);
    EXPECT_EQ(btkString::WideLength(nullptr), 0);
    EXPECT_EQ(btkString::WideLength("a\xC3\xA9"), 2);

    // The conversions below need the UTF-8 locale, so the test stops here if it could not be set.
    ASSERT_TRUE(s_utf8_locale);
    btkWString w;
    w.AssignMultibyte("a\xC3\xA9\xE2\x82\xAC");
    // The six bytes are one for the letter, two for U+00E9 and three for U+20AC, and each
    // character becomes one wide unit.
    ASSERT_EQ(w.Length(), 3);
    EXPECT_EQ(w.Text()[1], u'\u00E9');
    EXPECT_EQ(w.Text()[2], u'\u20AC');
    btkString back;
    back.AssignWideText(w.Text());
    EXPECT_EQ(text_of(back), "a\xC3\xA9\xE2\x82\xAC");

    const char16_t lone_surrogate[] = { u'a', 0xD800, u'b', 0 };
    // A surrogate without its partner has no multibyte form. The whole result becomes empty; the
    // "a" before it is not kept.
    back.AssignWideText(lone_surrogate);
    EXPECT_EQ(back.Text(), btkString::EmptyString().Text());

    // Longer than the stack buffers: converted straight into the buffer.
    std::string big(20000, 'x');
    // The last character makes the lengths differ: 20002 bytes become 20001 wide units.
    big += "\xC3\xA9";
    w.AssignMultibyte(big.c_str());
    EXPECT_EQ(w.Length(), 20001);
    back.AssignWideText(w.Text());
    EXPECT_EQ(text_of(back), big);
}

TEST(btkWString, SharingAndComparison)
{
    btkWString a;
    a.AssignWide(u"abc");
    btkWString b(a);
    EXPECT_EQ(a.BufferRefCount(), 2);
    b.SetLength(2);
    // DiffersFromText answers true for a difference, so false means that the texts are equal.
    EXPECT_FALSE(a.DiffersFromText(u"abc"));
    EXPECT_FALSE(b.DiffersFromText(u"ab"));
    EXPECT_TRUE(a.StartsWith(u"ab"));
    EXPECT_FALSE(a.StartsWith(u"abcd"));
    btkWString c = btkWString::ConcatText(a, u"de");
    EXPECT_FALSE(c.DiffersFromText(u"abcde"));
    a.AssignWide(a.Text() + 1);
    EXPECT_FALSE(a.DiffersFromText(u"bc"));
}

TEST(btkString, FormatIsCutAt1023Bytes)
{
    EXPECT_EQ(text_of(btkString::Format("%s:%d", "host", 80)), "host:80");
    std::string big(3000, 'y');
    btkString s = btkString::Format("%s", big.c_str());
    EXPECT_EQ(s.Length(), 1023);
}

TEST(btkString, ReadWordFromStandardStreams)
{
    std::string long_word(20000, 'w');
    // The last word is ended by the end of the stream, not by a blank, and must still be delivered
    // whole.
    std::istringstream in("  first " + long_word + "\n\xC3\xA9t\xC3\xA9");
    btkString word;
    in >> word;
    EXPECT_EQ(text_of(word), "first");
    in >> word;
    EXPECT_EQ(word.Length(), 20000);
    in >> word;
    EXPECT_EQ(text_of(word), "\xC3\xA9t\xC3\xA9");
    EXPECT_FALSE(btkString::ReadWord(in, word));

    // The byte FF never occurs in UTF-8. The read fails and also drops the valid "ab" in front of
    // it.
    std::istringstream bad("ab\xFF");
    EXPECT_FALSE(btkString::ReadWord(bad, word));
    EXPECT_EQ(word.Length(), 0);

    std::ostringstream out;
    // A null string writes nothing.
    out << btkString("x y") << btkString();
    EXPECT_EQ(out.str(), "x y");
}

}  // namespace
