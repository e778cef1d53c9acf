/*
 * Checks the calls that handle one character at a time and the searches built on whole characters,
 * comparing both result and errno. Small tables cover decoding, encoding, leading-byte lengths and
 * spans; the last test repeats a few cases through the general btk_ names. Bad sequences and lack
 * of room are kept apart throughout: the first gives EILSEQ and the second E2BIG.
 */
#include "zarevud/baselib/btk_utf8_chars.h"

#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Some of the calls take unsigned bytes while string literals are char, hence this cast.
const unsigned char* u(const char* s)
{
    return reinterpret_cast<const unsigned char*>(s);
}

// Result and errno of one call: errno is cleared first, so 0 means untouched.
struct Outcome {
    long result;
    int error;
};

// Takes the call as a lambda so that errno is read directly after it, before a test macro can run
// and change it. Calls that return a pointer are wrapped in a comparison with null, because a
// pointer does not convert to long this way.
template <class Fn>
Outcome outcome(Fn fn)
{
    errno = 0;
    const long result = static_cast<long>(fn());
    return Outcome{result, errno};
}

TEST(Utf8Chars, DecodersAnswerLengthsAndErrors)
{
    struct Case {
        const char* what;
        std::string bytes;
        // Number of bytes offered to the call, which may be fewer than the string holds.
        size_t n;
        int result;
        int error;
    };
    // An empty string offered with n = 1 shows the decoder its NUL, and the answer is 0, the same
    // as for no bytes. A sequence cut short by n is an error and does not ask for more input: C3
    // A9 with n = 1 gives -1.
    const Case cases[] = {
        {"empty", "", 1, 0, 0},
        {"no bytes", "a", 0, 0, 0},
        {"ASCII", "a", 1, 1, 0},
        {"two bytes cut short", "\xC3\xA9", 1, -1, EILSEQ},
        {"two bytes", "\xC3\xA9", 2, 2, 0},
        {"three bytes", "\xE2\x82\xAC", 3, 3, 0},
        {"four bytes", "\xF0\x9F\x98\x80", 4, 4, 0},
        {"overlong", "\xC0\x80", 2, -1, EILSEQ},
        {"surrogate", "\xED\xA0\x80", 3, -1, EILSEQ},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 4, -1, EILSEQ},
        {"stray continuation", "\x80", 1, -1, EILSEQ},
    };
    for (const Case& c : cases) {
        const Outcome len = outcome([&] { return btk_utf8_mblen(c.bytes.c_str(), c.n); });
        EXPECT_EQ(len.result, c.result) << c.what;
        EXPECT_EQ(len.error, c.error) << c.what;
        uint32_t cp = 0xFFFFFFFF;
        const Outcome code = outcome([&] { return btk_utf8_to_codepoint(&cp, c.bytes.c_str(), c.n); });
        EXPECT_EQ(code.result, c.result) << c.what;
        // Results of 0 and -1 leave no character to compare.
        if (c.result > 0) {
            char16_t units[2] = {};
            ASSERT_GE(btk_utf8_to_utf16_char(units, 2, c.bytes.c_str(), c.n), 1) << c.what;
            // Rebuilds the code point from the pair to check one decoder against the other. For
            // D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            EXPECT_EQ(cp, units[0] < 0xD800 || units[0] > 0xDBFF
                              ? uint32_t(units[0])
                              : 0x10000 + ((uint32_t(units[0]) - 0xD800) << 10) + (units[1] - 0xDC00u))
                << c.what;
        }
    }
    EXPECT_EQ(btk_utf8_mblen(nullptr, 4), 0);
    EXPECT_EQ(btk_utf8_to_codepoint(nullptr, "\xE2\x82\xAC", 3), 3) << "a null out discards the code point";
}

TEST(Utf8Chars, MbtowcHasRoomForOneUnitOnly)
{
    char16_t unit = 0;
    EXPECT_EQ(btk_utf8_mbtowc(&unit, "\xC3\xA9", 2), 2);
    EXPECT_EQ(unit, 0xE9);
    // Four valid bytes, but the pair they make does not fit the single unit this call can store.
    const Outcome pair = outcome([&] { return btk_utf8_mbtowc(&unit, "\xF0\x9F\x98\x80", 4); });
    EXPECT_EQ(pair.result, -1);
    EXPECT_EQ(pair.error, E2BIG);
    // With nothing to store the limit of one unit falls away, and the byte length comes back.
    EXPECT_EQ(btk_utf8_mbtowc(nullptr, "\xF0\x9F\x98\x80", 4), 4);

    char16_t units[2] = {};
    EXPECT_EQ(btk_utf8_to_utf16_char(units, 2, "\xF0\x9F\x98\x80", 4), 4);
    EXPECT_EQ(units[0], 0xD83D);
    EXPECT_EQ(units[1], 0xDE00);
    const Outcome small = outcome([&] { return btk_utf8_to_utf16_char(units, 1, "\xF0\x9F\x98\x80", 4); });
    EXPECT_EQ(small.result, -1);
    EXPECT_EQ(small.error, E2BIG);
}

TEST(Utf8Chars, EncodersWriteWhatFitsAndRefuseSurrogates)
{
    char bytes[8] = {};
    // A null buffer gives 0 and not the length the character would need.
    EXPECT_EQ(btk_utf8_wctomb(nullptr, u'a'), 0);
    EXPECT_EQ(btk_utf8_wctomb(bytes, 0x20AC), 3);
    EXPECT_EQ(std::string(bytes, 3), "\xE2\x82\xAC");
    EXPECT_EQ(btk_utf8_wctomb(bytes, 0xE9), 2);
    EXPECT_EQ(std::string(bytes, 2), "\xC3\xA9");
    // This call sees one unit at a time, so it has no way to join a surrogate with its partner.
    const Outcome lone = outcome([&] { return btk_utf8_wctomb(bytes, 0xD800); });
    EXPECT_EQ(lone.result, -1);
    EXPECT_EQ(lone.error, EILSEQ);

    struct Case {
        const char* what;
        std::u16string units;
        // Room in bytes. The failing rows with E2BIG are one byte short, which pins down the exact
        // limit.
        size_t room;
        int result;
        int error;
        std::string bytes;
    };
    const Case cases[] = {
        {"ASCII", u"a", 1, 1, 0, "a"},
        {"ASCII without room", u"a", 0, -1, E2BIG, ""},
        {"two bytes", u"\u00E9", 2, 2, 0, "\xC3\xA9"},
        {"two bytes without room", u"\u00E9", 1, -1, E2BIG, ""},
        {"three bytes", u"\u20AC", 3, 3, 0, "\xE2\x82\xAC"},
        {"pair", u"\U0001F600", 4, 4, 0, "\xF0\x9F\x98\x80"},
        {"pair without room", u"\U0001F600", 3, -1, E2BIG, ""},
        {"lone low surrogate", std::u16string(1, char16_t(0xDC00)), 4, -1, EILSEQ, ""},
        {"high surrogate without partner", std::u16string{char16_t(0xD83D), u'a'}, 4, -1, EILSEQ, ""},
    };
    for (const Case& c : cases) {
        // Clears the bytes of the row before, so that a call which reports success without writing
        // cannot pass.
        std::memset(bytes, 0, sizeof bytes);
        const Outcome r =
            outcome([&] { return btk_utf16_char_to_utf8(bytes, c.room, c.units.data(), c.units.size()); });
        EXPECT_EQ(r.result, c.result) << c.what;
        EXPECT_EQ(r.error, c.error) << c.what;
        if (c.result > 0) {
            EXPECT_EQ(std::string(bytes, size_t(c.result)), c.bytes) << c.what;
        }
    }
    // A high surrogate whose partner lies beyond the given units is alone.
    const char16_t pair[] = {0xD83D, 0xDE00};
    EXPECT_EQ(btk_utf16_char_to_utf8(bytes, 4, pair, 1), -1);
    // No units at all is a plain 0, not an error, in line with the decoders on empty input.
    EXPECT_EQ(btk_utf16_char_to_utf8(bytes, 4, pair, 0), 0);

    char16_t units[2] = {};
    EXPECT_EQ(btk_codepoint_to_utf16(units, 0x1F600, 2), 2);
    EXPECT_EQ(units[0], 0xD83D);
    EXPECT_EQ(units[1], 0xDE00);
    // Room is in units: 0x1F600 needs two and fails with one. Surrogates and 0x110000 are refused
    // with EILSEQ although they would have room.
    const struct {
        uint32_t cp;
        size_t room;
        int result;
        int error;
    } points[] = {
        {0x41, 1, 1, 0},      {0x41, 0, -1, E2BIG},   {0xFFFD, 1, 1, 0},         {0xDC00, 1, -1, EILSEQ},
        {0x1F600, 1, -1, E2BIG}, {0x110000, 2, -1, EILSEQ}, {0xE000, 0, -1, E2BIG},
    };
    for (const auto& p : points) {
        const Outcome r = outcome([&] { return btk_codepoint_to_utf16(units, p.cp, p.room); });
        EXPECT_EQ(r.result, p.result) << std::hex << p.cp;
        EXPECT_EQ(r.error, p.error) << std::hex << p.cp;
    }
    // A null destination gives 0 here, whereas btk_utf8_to_codepoint with a null out still reports
    // the length.
    EXPECT_EQ(btk_codepoint_to_utf16(nullptr, 0x41, 1), 0);
}

TEST(Utf8Chars, MbclenJudgesByTheLeadingBytes)
{
    // This call has no error result: a broken sequence counts the bytes that belong together. E2
    // 82 before "a" gives 2, the lead and its one continuation byte. Stray continuation bytes are
    // taken as a run, three in 80 80 80, and the run ends at the lead byte C3.
    const struct {
        const char* bytes;
        size_t length;
    } cases[] = {
        {"a", 1},
        {"\xC3\xA9", 2},
        {"\xC3" "a", 1},
        {"\xE2\x82\xAC", 3},
        {"\xE2\x82" "a", 2},
        {"\xF0\x9F\x98\x80", 4},
        {"\xF0\x9F\x98" "a", 3},
        {"\xF0\x9F" "a", 2},
        {"\x80\x80\x80", 3},
        {"\x80\x80" "a", 2},
        {"\x80\xC3\xA9", 1},
        {"\xC3", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(btk_utf8_mbclen(u(c.bytes)), c.length) << c.bytes;
}

TEST(Utf8Chars, SearchesFindWholeCharacters)
{
    // Byte offsets: a, b and c at 0 to 2, U+00E9 at 3, d at 5, U+20AC at 6, the terminator at 9.
    const char* text = "abc\xC3\xA9" "d\xE2\x82\xAC";
    EXPECT_EQ(btk_utf8_mbschr(text, 'c'), text + 2);
    // Searching for 0 finds the terminator, as strchr does.
    EXPECT_EQ(btk_utf8_mbschr(text, 0), text + std::strlen(text));
    EXPECT_EQ(btk_utf8_mbschr(text, 0xE9), text + 3);
    EXPECT_EQ(btk_utf8_mbschr(text, 0x20AC), text + 6);
    // U+00C9 is C3 89 and shares its lead byte with the C3 A9 at offset 3, so a match on the first
    // byte alone would be wrong.
    EXPECT_EQ(btk_utf8_mbschr(text, 0xC9), nullptr);
    EXPECT_EQ(btk_utf8_mbschr("", 0xE9), nullptr);
    const Outcome surrogate = outcome([&] { return btk_utf8_mbschr(text, 0xD800) != nullptr; });
    EXPECT_EQ(surrogate.result, 0);
    EXPECT_EQ(surrogate.error, EILSEQ);

    // Both lengths are in bytes although matching goes by characters: two times U+00E9 spans 4,
    // and U+20AC with two z spans 5.
    const struct {
        const char* what;
        const char* s;
        const char* set;
        size_t cspn;
        size_t spn;
    } cases[] = {
        {"empty set", "abc", "", 3, 0},
        {"one two-byte character", "abc\xC3\xA9", "\xC3\xA9", 3, 0},
        {"one ASCII character", "aaab", "a", 0, 3},
        {"repeats of one character", "\xC3\xA9\xC3\xA9x", "\xC3\xA9", 0, 4},
        {"several characters", "xy\xE2\x82\xAC" "z", "z\xE2\x82\xAC", 2, 0},
        {"several, spanned", "\xE2\x82\xAC" "zzq", "z\xE2\x82\xAC", 0, 5},
        {"nothing found", "abc", "xy", 3, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(btk_utf8_mbscspn(u(c.s), u(c.set)), c.cspn) << c.what;
        EXPECT_EQ(btk_utf8_mbsspn(u(c.s), u(c.set)), c.spn) << c.what;
    }
    // A null set acts like an empty one: nothing stops the first scan, and nothing is accepted by
    // the second.
    EXPECT_EQ(btk_utf8_mbscspn(u("abc"), nullptr), 3u);
    EXPECT_EQ(btk_utf8_mbsspn(u("abc"), nullptr), 0u);
    // An ill-formed character of s ends both scans with its whole length.
    const Outcome bad = outcome([&] { return btk_utf8_mbscspn(u("ab\xFF" "c"), u("xy")); });
    // 4 is the length of the whole string, with the "c" behind the bad byte included. Callers need
    // errno to tell this from a scan that found nothing.
    EXPECT_EQ(bad.result, 4);
    EXPECT_EQ(bad.error, EILSEQ);
    EXPECT_EQ(btk_utf8_mbsspn(u("ab\xFF"), u("ab")), 3u);

    const unsigned char* hay = u(text);
    // An empty or null search text matches at the start.
    EXPECT_EQ(btk_utf8_mbsstr(hay, u("")), hay);
    EXPECT_EQ(btk_utf8_mbsstr(hay, nullptr), hay);
    EXPECT_EQ(btk_utf8_mbsstr(hay, u("b")), hay + 1);
    EXPECT_EQ(btk_utf8_mbsstr(hay, u("\xC3\xA9" "d")), hay + 3);
    EXPECT_EQ(btk_utf8_mbsstr(hay, u("dd")), nullptr);
    // The byte C3 does occur at offset 3, where a bytewise strstr would find it. As half a
    // character it is refused instead.
    const Outcome lead = outcome([&] { return btk_utf8_mbsstr(hay, u("\xC3")) != nullptr; });
    EXPECT_EQ(lead.result, 0);
    EXPECT_EQ(lead.error, EILSEQ);
}

// Sets no mode itself and relies on the one in force. The lengths 3 and 2 for single characters
// show that the general names read the bytes as UTF-8.
TEST(Utf8Chars, TheCallTableTakesThemInUnicodeMode)
{
    char16_t unit = 0;
    EXPECT_EQ(btk_mbtowc(&unit, "\xE2\x82\xAC", 3), 3);
    EXPECT_EQ(unit, 0x20AC);
    EXPECT_EQ(btk_mblen("\xC3\xA9", 2), 2);
    char bytes[4];
    EXPECT_EQ(btk_wctomb(bytes, 0xE9), 2);
    EXPECT_EQ(btk_mbclen(u("\xE2\x82\xAC")), 3u);
}

}  // namespace
