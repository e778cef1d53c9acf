/*
 * Converts text between UTF-8 and UTF-16 through the buffer, allocating, duplicating and CRT-style
 * calls and checks the return code, the count and the units or bytes produced. Hand-made tables
 * fix the behaviour at the edges: little room, ill-formed input, and tags, which are runs between
 * the bytes 0x01 and 0x02. The differential tests then feed random text, some of it damaged, to
 * both the library and ICU and require the same answer. The allocating forms are held against the
 * buffer form, so a change in the latter moves both. Results that the library allocates go back
 * through btk_free.
 */
#include "zarevud/baselib/btk_utf.h"

#include "tests/zarevud/baselib/failing_memory.h"

#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_errors.h"

#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <cerrno>
#include <random>
#include <string>

namespace {

// Preloaded into a count before a call, so that a call which returns without writing the count
// fails the comparison. It must stay larger than the counts expected in these tests.
constexpr size_t kSentinel = 0xBEEF;

std::u16string units(std::initializer_list<char16_t> list)
{
    return std::u16string(list);
}

// One conversion and its outcome. size is the room in UTF-16 units and includes the terminator
// unless the flags drop it. count is what the call reports, and with BTK_CONV_FULL_COUNT it can be
// larger than out.size().
struct ToWideCase {
    const char* what;
    std::string src;
    size_t size;
    int32_t flags;
    int32_t rc;
    size_t count;
    std::u16string out;  // the units before the terminator (none with NO_TERMINATOR)
};

// Runs each row twice, once into a buffer of the row's size and once with no buffer to measure the
// length.
TEST(Utf8ToWide, BufferFormRoomFlagsAndIllFormedInput)
{
    // U+1F600 takes four bytes in UTF-8 and the two units D83D DE00 in UTF-16. With a terminator
    // it therefore needs room 3, and room 2 must give nothing rather than half a pair.
    const std::string emoji = "\xF0\x9F\x98\x80";
    // "abc" in 3 units keeps "ab" and a terminator, count 2; BTK_CONV_FULL_COUNT keeps the same
    // text but reports 3. A full count reads on after the room runs out, so a later bad byte turns
    // overflow into E_INVALID_CHAR_SEQUENCE. A tag that does not fit is shortened but keeps its
    // closing 0x02: room 5 leaves four units, 01 a b 02. With "z" before it and room 4, two units
    // remain, enough for the opener and closer alone, and the tag is dropped.
    const ToWideCase cases[] = {
        {"fits", "abc", 8, 0, E_OK, 3, u"abc"},
        {"terminator takes the last unit", "abc", 3, 0, E_BUFFER_OVERFLOW, 2, u"ab"},
        {"no terminator", "abc", 3, BTK_CONV_NO_TERMINATOR, E_OK, 3, u"abc"},
        {"full count", "abc", 3, BTK_CONV_FULL_COUNT, E_BUFFER_OVERFLOW, 3, u"ab"},
        {"one unit, one byte", "A", 1, 0, E_BUFFER_OVERFLOW, 0, u""},
        {"pair never split", emoji, 2, 0, E_BUFFER_OVERFLOW, 0, u""},
        {"pair fits", emoji, 3, 0, E_OK, 2, units({0xD83D, 0xDE00})},
        {"pair without room for both", "a" + emoji, 2, BTK_CONV_NO_TERMINATOR, E_BUFFER_OVERFLOW, 1, u"a"},
        {"latin and cjk", "\xC3\xA9\xE4\xB8\xAD", 8, 0, E_OK, 2, u"\u00E9\u4E2D"},
        {"overlong", "x\xC0\x80y", 8, 0, E_INVALID_CHAR_SEQUENCE, 1, u"x"},
        {"surrogate", "x\xED\xA0\x80y", 8, 0, E_INVALID_CHAR_SEQUENCE, 1, u"x"},
        {"above U+10FFFF", "x\xF4\x90\x80\x80", 8, 0, E_INVALID_CHAR_SEQUENCE, 1, u"x"},
        {"overlong three bytes", "x\xE0\x80\x80", 8, 0, E_INVALID_CHAR_SEQUENCE, 1, u"x"},
        {"stray continuation", "x\x80", 8, 0, E_INVALID_CHAR_SEQUENCE, 1, u"x"},
        {"cut short", "xy\xE4\xB8", 8, 0, E_INVALID_CHAR_SEQUENCE, 2, u"xy"},
        {"ill-formed after overflow, full count", "abc\xC0", 3, BTK_CONV_FULL_COUNT, E_INVALID_CHAR_SEQUENCE, 3,
         u"ab"},
        {"stops at NUL", std::string("ab\0cd", 5), 8, 0, E_OK, 2, u"ab"},
        {"tag unchanged", "\x01" "b\x02", 8, 0, E_OK, 3, u"\x01" "b\x02"},
        {"tag of C2 85", "\x01\xC2\x85\x02", 8, 0, E_OK, 3, units({1, 0x85, 2})},
        {"raw tag byte", "\x01\x85\x02", 8, BTK_CONV_RAW_TAGS, E_OK, 3, units({1, 0x85, 2})},
        {"raw tag byte without the flag", "\x01\x85\x02", 8, 0, E_INVALID_CHAR_SEQUENCE, 1, u"\x01"},
        {"eighteen tag characters are text", "\x01" "abcdefghijklmnopqr\x02", 32, 0, E_OK, 20,
         u"\x01" "abcdefghijklmnopqr\x02"},
        {"tag cut to fit", "\x01" "abcdef\x02", 5, 0, E_BUFFER_OVERFLOW, 4, u"\x01" "ab\x02"},
        {"tag left out", "z\x01" "abcdef\x02", 4, 0, E_BUFFER_OVERFLOW, 1, u"z"},
        {"tag left out with full count", "\x01" "abcdef\x02" "g", 5, BTK_CONV_FULL_COUNT, E_BUFFER_OVERFLOW, 9,
         u""},
        {"tag after a run", "\xC3\xA9\x01" "a\x02\xC3\xA9", 8, 0, E_OK, 5, units({0xE9, 1, 'a', 2, 0xE9})},
        {"lone opener is text", "\x01\xC3\xA9", 8, 0, E_OK, 2, units({1, 0xE9})},
    };
    for (const ToWideCase& c : cases) {
        char16_t buf[64];
        // The non-zero fill makes the terminator check mean something: a zero found later must
        // have been written by the call.
        std::fill(std::begin(buf), std::end(buf), char16_t(0x7777));
        size_t count = kSentinel;
        int32_t rc = btk_utf8_to_wide_buf_ex(buf, c.size, &count, c.src.data(), c.src.size(), c.flags);
        EXPECT_EQ(rc, c.rc) << c.what;
        EXPECT_EQ(count, c.count) << c.what;
        // A full count may exceed what was stored, as in count 3 with "ab" stored, so the
        // comparison is capped at the expected length. A count that is too small still fails,
        // because the shorter string differs from out.
        size_t shown = std::min(count, c.out.size());
        EXPECT_EQ(std::u16string(buf, shown), c.out) << c.what;
        if (!(c.flags & BTK_CONV_NO_TERMINATOR)) {
            // The terminator follows the stored text, so its index comes from out and not from
            // count, which may lie beyond it.
            EXPECT_EQ(buf[c.out.size()], 0) << c.what;
        }

        size_t measured = kSentinel;
        // A null buffer with size 0 asks for the length alone. Room cannot run out then, so rows
        // that overflowed above must now give E_OK.
        int32_t measure_rc = btk_utf8_to_wide_buf_ex(nullptr, 0, &measured, c.src.data(), c.src.size(), c.flags);
        if (c.rc != E_INVALID_CHAR_SEQUENCE) {
            EXPECT_EQ(measure_rc, E_OK) << c.what;
            // An overflow row without the full count holds the length that was kept, such as 2 for
            // "abc" in 3 units. That is no measure of the whole text, so those rows are left out
            // of this comparison.
            if (c.flags & BTK_CONV_FULL_COUNT || c.rc == E_OK) {
                EXPECT_EQ(measured, c.count) << c.what;
            }
        }
    }
}

TEST(Utf8ToWide, EmptyInputAndZeroSize)
{
    char16_t buf[4] = {0x7777, 0x7777, 0x7777, 0x7777};
    size_t count = kSentinel;
    // A null source counts as empty text even with length 5: the call succeeds, reports 0 and
    // still writes the terminator.
    EXPECT_EQ(btk_utf8_to_wide_buf(buf, 4, &count, nullptr, 5), E_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(buf[0], 0);
    buf[0] = 0x7777;
    // Empty text with no terminator leaves nothing to write, so the marker put back in buf[0] has
    // to survive.
    EXPECT_EQ(btk_utf8_to_wide_buf_ex(buf, 4, &count, "", 0, BTK_CONV_NO_TERMINATOR), E_OK);
    EXPECT_EQ(buf[0], 0x7777);
    count = kSentinel;
    // A real buffer with size 0 is refused, unlike the null buffer with size 0 that asks for a
    // measurement. The count is still set to 0, and the buffer is not touched.
    EXPECT_EQ(btk_utf8_to_wide_buf(buf, 0, &count, "abc", 3), E_INVALID_ARG);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(buf[0], 0x7777);
}

// The length (size_t)-1 stands for text that ends at its terminator, in both directions and in the
// buffer, measuring and allocating forms.
TEST(Utf8ToWide, AllOnesLengthReadsUpToTheTerminator)
{
    // The word after the embedded NUL is bait: a call that took the array's real extent, or ran
    // past the NUL, would bring it into the result.
    const char utf8[] = "a\xC3\xA9\x01tag\x02\xF0\x9F\x98\x80z\0after";
    const char16_t wide[] = u"a\u00E9\x01tag\x02\U0001F600z\0after";
    const size_t all = static_cast<size_t>(-1);
    // Construction from a pointer stops at the first zero, so the wanted strings leave out
    // "after". That makes 10 units here and 13 bytes in the UTF-8 string: a, two bytes of U+00E9,
    // five of the tag, four of the emoji and z.
    const std::u16string want_wide(wide);
    const std::string want_utf8(utf8);

    char16_t wbuf[32];
    size_t count = kSentinel;
    ASSERT_EQ(btk_utf8_to_wide_buf(wbuf, 32, &count, utf8, all), E_OK);
    EXPECT_EQ(std::u16string(wbuf, count), want_wide);
    EXPECT_EQ(btk_utf8_to_wide_buf_ex(nullptr, 0, &count, utf8, all, 0), E_OK);
    EXPECT_EQ(count, want_wide.size());
    char16_t* wtext = nullptr;
    ASSERT_EQ(btk_utf8_to_wide_alloc(&wtext, &count, utf8, all), E_OK);
    EXPECT_EQ(std::u16string(wtext, count), want_wide);
    // The allocating form hands the text over to the caller, who must release it with btk_free.
    btk_free(wtext);

    char bbuf[32];
    ASSERT_EQ(btk_wide_to_utf8_buf(bbuf, 32, &count, wide, all), E_OK);
    EXPECT_EQ(std::string(bbuf, count), want_utf8);
    EXPECT_EQ(btk_wide_to_utf8_buf_ex(nullptr, 0, &count, wide, all, 0), E_OK);
    EXPECT_EQ(count, want_utf8.size());
    char* btext = nullptr;
    ASSERT_EQ(btk_wide_to_utf8_alloc(&btext, &count, wide, all), E_OK);
    EXPECT_EQ(std::string(btext, count), want_utf8);
    btk_free(btext);

    // One character: the terminator ends a sequence cut short, whatever the length.
    struct CharCase {
        const char* src;
        int32_t rc;
        char16_t first;
    };
    // A positive result is the number of bytes used, while first is the first unit written, the
    // high surrogate D83D for the four-byte row. In "\xE4\xB8" the third byte would be the NUL,
    // which is no continuation byte, so decoding must stop there.
    const CharCase chars[] = {
        {"\xC3\xA9", 2, 0x00E9}, {"\xF0\x9F\x98\x80", 4, 0xD83D}, {"\xE4\xB8", BTK_STEP_INVALID, 0},
        {"\xF0\x9F", BTK_STEP_INVALID, 0}, {"z", 1, u'z'},
    };
    for (const CharCase& c : chars) {
        char16_t out[2] = {0, 0};
        EXPECT_EQ(btk_utf8_char_to_wide(out, 2, c.src, all), c.rc) << c.src;
        if (c.rc > 0) {
            EXPECT_EQ(out[0], c.first) << c.src;
        }
    }
}

// Mirror of ToWideCase: size and count are in bytes here, and src is in UTF-16 units.
struct ToUtf8Case {
    const char* what;
    std::u16string src;
    size_t size;
    int32_t flags;
    int32_t rc;
    size_t count;
    std::string out;
};

TEST(WideToUtf8, BufferFormRoomTagsAndSurrogates)
{
    // The unit 0x4E2D needs three bytes. After "a" in room 4 with a terminator two bytes are left,
    // so the text ends at "a"; without a terminator the four bytes fit exactly. In the cut tag,
    // room 5 leaves four bytes: opener, "a" and closer take three, and the two bytes of 0x85 no
    // longer fit. The "b" behind it would fit but is not taken, since a cut keeps a prefix. Raw
    // tags store 0x85 as one byte, giving 4 instead of 5.
    const ToUtf8Case cases[] = {
        {"mixed", units({'a', 0xE9, 0x4E2D, 0xD83D, 0xDE00}), 16, 0, E_OK, 10,
         "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"},
        {"a character is never cut", units({'a', 0x4E2D}), 4, 0, E_BUFFER_OVERFLOW, 1, "a"},
        {"fills with no terminator", units({'a', 0x4E2D}), 4, BTK_CONV_NO_TERMINATOR, E_OK, 4, "a\xE4\xB8\xAD"},
        {"full count", units({'a', 0x4E2D, 'b'}), 4, BTK_CONV_FULL_COUNT, E_BUFFER_OVERFLOW, 5, "a"},
        {"lone low surrogate", units({'x', 0xDC00, 'y'}), 16, 0, E_INVALID_CHAR_SEQUENCE, 1, "x"},
        {"high surrogate last", units({'x', 0xD800}), 16, 0, E_INVALID_CHAR_SEQUENCE, 1, "x"},
        {"reversed pair", units({0xDE00, 0xD83D}), 16, 0, E_INVALID_CHAR_SEQUENCE, 0, ""},
        {"tag", units({1, 0x85, 'a', 2}), 16, 0, E_OK, 5, "\x01\xC2\x85" "a\x02"},
        {"raw tag", units({1, 0x85, 'a', 2}), 16, BTK_CONV_RAW_TAGS, E_OK, 4, "\x01\x85" "a\x02"},
        {"tag cut keeps whole characters", units({1, 'a', 0x85, 'b', 2}), 5, 0, E_BUFFER_OVERFLOW, 3,
         "\x01" "a\x02"},
        {"high surrogate before a tag", units({0xD83D, 1, 'a', 2}), 16, 0, E_INVALID_CHAR_SEQUENCE, 0, ""},
    };
    for (const ToUtf8Case& c : cases) {
        char buf[64];
        std::fill(std::begin(buf), std::end(buf), '#');
        size_t count = kSentinel;
        int32_t rc = btk_wide_to_utf8_buf_ex(buf, c.size, &count, c.src.data(), c.src.size(), c.flags);
        EXPECT_EQ(rc, c.rc) << c.what;
        EXPECT_EQ(count, c.count) << c.what;
        EXPECT_EQ(std::string(buf, std::min(count, c.out.size())), c.out) << c.what;
        if (!(c.flags & BTK_CONV_NO_TERMINATOR)) {
            EXPECT_EQ(buf[c.out.size()], 0) << c.what;
        }
    }
}

TEST(WideToUtf8, PairAtTheVeryEndOfTheInput)
{
    // Nothing follows the input on the stack: the sanitizers see any read
    // past its end.
    const char16_t input[2] = {0xD83D, 0xDE00};
    char out[8];
    size_t count = 0;
    // The partner of the high surrogate is the last unit of the input, so the look-ahead must
    // accept index 1 and go no further.
    EXPECT_EQ(btk_wide_to_utf8_buf_ex(out, sizeof out, &count, input, 2, BTK_CONV_NO_TERMINATOR), E_OK);
    EXPECT_EQ(std::string(out, count), "\xF0\x9F\x98\x80");
}

TEST(CrtForms, MbstowcsAndWcstombsContracts)
{
    char16_t wide[4];
    // The result leaves out the terminator, which is written when room for it remains.
    EXPECT_EQ(btk_utf8_mbstowcs(wide, "abc", 4), 3u);
    EXPECT_EQ(std::u16string(wide), u"abc");
    // Exactly filled room is a success without a terminator, where the buffer form above reports
    // an overflow. Hence the comparison by length and not as a terminated string.
    EXPECT_EQ(btk_utf8_mbstowcs(wide, "abc", 3), 3u);
    EXPECT_EQ(std::u16string(wide, 3), u"abc");
    // Text that is too long is no error in this form: it returns the 3 units that were stored.
    EXPECT_EQ(btk_utf8_mbstowcs(wide, "abcd", 3), 3u);
    // A null destination gives the length needed, whatever the size: one unit for "a", one for
    // U+00E9 and two for the emoji.
    EXPECT_EQ(btk_utf8_mbstowcs(nullptr, "a\xC3\xA9\xF0\x9F\x98\x80", 0), 4u);
    EXPECT_EQ(btk_utf8_mbstowcs(wide, "abc", 0), 0u);
    // Preset so that the zero checked below can come from the call alone.
    wide[0] = 'q';
    EXPECT_EQ(btk_utf8_mbstowcs(wide, "", 4), 0u);
    EXPECT_EQ(wide[0], 0);
    // Cleared before the call, because a stale EILSEQ from an earlier one would satisfy the check.
    errno = 0;
    EXPECT_EQ(btk_utf8_mbstowcs(wide, "a\xFF", 4), static_cast<size_t>(-1));
    EXPECT_EQ(errno, EILSEQ);
    errno = 0;
    EXPECT_EQ(btk_utf8_mbstowcs(nullptr, "a\xFF", 0), static_cast<size_t>(-1));
    EXPECT_EQ(errno, EILSEQ);

    char narrow[8];
    const char16_t text[] = {'a', 0xE9, 0};
    EXPECT_EQ(btk_utf8_wcstombs(narrow, text, 8), 3u);
    EXPECT_STREQ(narrow, "a\xC3\xA9");
    // The text needs 3 bytes, one for "a" and two for U+00E9. With room for 2 the result is 2,
    // although the second character does not fit whole.
    EXPECT_EQ(btk_utf8_wcstombs(narrow, text, 2), 2u);
    EXPECT_EQ(btk_utf8_wcstombs(nullptr, text, 0), 3u);
    const char16_t lone[] = {'a', 0xDC00, 0};
    errno = 0;
    EXPECT_EQ(btk_utf8_wcstombs(narrow, lone, 8), static_cast<size_t>(-1));
    EXPECT_EQ(errno, EILSEQ);
}

TEST(ByteOrderMarks, DetectAndWrite)
{
    struct Case {
        std::string data;
        size_t length;
        int32_t kind;
    };
    // Kinds 1 to 5 are the marks of UTF-8, UTF-16 little and big endian, and UTF-32 little and big
    // endian. FF FE begins both little-endian marks, so the four-byte one has to be tried first;
    // with three bytes FF FE 00 it is still the two-byte mark. Rows whose zeros matter give an
    // explicit length, since a plain literal would end at its first zero.
    const Case cases[] = {
        {"\xFF\xFE\x41\x00", 2, 2},
        {std::string("\xFF\xFE\x00\x00", 4), 4, 4},
        {std::string("\xFF\xFE\x00", 3), 2, 2},
        {"\xEF\xBB\xBF" "a", 3, 1},
        {"\xFE\xFF", 2, 3},
        {std::string("\x00\x00\xFE\xFF", 4), 4, 5},
        {"\xFF", 0, -9},
        {"\xEF\xBB", 0, -9},
        {"ab", 0, -9},
    };
    for (const Case& c : cases) {
        // No mark uses -9, so the rows of length 0 prove that kind is left as it was when nothing
        // matches.
        int32_t kind = -9;
        EXPECT_EQ(btk_detect_bom(&kind, c.data.data(), c.data.size()), c.length) << c.data.size();
        EXPECT_EQ(kind, c.kind);
    }
    unsigned char buf[4] = {9, 9, 9, 9};
    // One byte cannot hold the two-byte mark of kind 3. The call writes no part of it, which the
    // next check on buf[0] confirms.
    EXPECT_EQ(btk_write_bom(buf, 1, 3), 0u);
    EXPECT_EQ(buf[0], 9);
    EXPECT_EQ(btk_write_bom(buf, 4, 6), 0u);
    // Passing n as the length keeps bytes of a longer, earlier mark out of sight. Should a write
    // fail and return 0, seen stays 0 and the last check catches it.
    for (int32_t kind = 1; kind <= 5; ++kind) {
        size_t n = btk_write_bom(buf, sizeof buf, kind);
        int32_t seen = 0;
        EXPECT_EQ(btk_detect_bom(&seen, buf, n), n);
        EXPECT_EQ(seen, kind);
    }
}

// Random text from a mix of characters of every length; every fourth text is
// mostly ASCII, so that long ASCII stretches meet the other characters.
std::u32string random_code_points(std::mt19937& rng, int round)
{
    std::u32string cps;
    const bool mostly_ascii = round % 4 == 0;
    // Mostly ASCII texts reach 399 characters, the others 39. Round 0 gives an empty text, which
    // callers must allow for before they pick a position in it.
    const size_t n = static_cast<size_t>(mostly_ascii ? round % 400 : round % 40);
    // Draws above 9 are folded to 0 below, so in the mostly ASCII texts 84 of 91 draws are ASCII.
    // In the others it is 3 of 10.
    std::uniform_int_distribution<int> kind(0, mostly_ascii ? 90 : 9);
    for (size_t i = 0; i < n; ++i) {
        char32_t cp;
        int k = kind(rng);
        switch (k > 9 ? 0 : k) {
        // Starts at 2 because the library ends text at 0 and treats 1 as the opener of a tag,
        // neither of which ICU does.
        case 0: case 1: case 2: cp = std::uniform_int_distribution<char32_t>(2, 0x7F)(rng); break;
        case 3: case 4: cp = std::uniform_int_distribution<char32_t>(0x80, 0x7FF)(rng); break;
        case 5: case 6: cp = std::uniform_int_distribution<char32_t>(0x800, 0xFFFF)(rng); break;
        default: cp = std::uniform_int_distribution<char32_t>(0x10000, 0x10FFFF)(rng); break;
        }
        // Surrogates are not characters and have no valid UTF-8 form. Moving them to U+E000 keeps
        // the text well-formed before any damage is done.
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xE000;
        cps.push_back(cp);
    }
    return cps;
}

// A plain encoder of the test's own, so that the input does not depend on the code under test. It
// does no checking and relies on code points that are no surrogates and at most 0x10FFFF.
std::string encode_utf8(const std::u32string& cps)
{
    std::string s;
    for (char32_t cp : cps) {
        if (cp < 0x80) {
            s += char(cp);
        } else if (cp < 0x800) {
            // For 0xE9 the top bits are 3, giving C3, and the low six bits are 0x29, giving A9.
            s += char(0xC0 | (cp >> 6));
            s += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            // For 0x4E2D the three parts are 4, 0x38 and 0x2D, giving E4 B8 AD.
            s += char(0xE0 | (cp >> 12));
            s += char(0x80 | ((cp >> 6) & 0x3F));
            s += char(0x80 | (cp & 0x3F));
        } else {
            // For 0x1F600 the four parts are 0, 0x1F, 0x18 and 0, giving F0 9F 98 80.
            s += char(0xF0 | (cp >> 18));
            s += char(0x80 | ((cp >> 12) & 0x3F));
            s += char(0x80 | ((cp >> 6) & 0x3F));
            s += char(0x80 | (cp & 0x3F));
        }
    }
    return s;
}

// ICU's strict conversion of the whole input: the result, or the offset of
// the first ill-formed sequence (the longest prefix that converts).
struct IcuResult {
    bool ok;
    std::u16string wide;
    std::string narrow;
    size_t error_offset;
};

// Returns false for ill-formed input. With a null out it serves as a plain validity test, which is
// how the prefix search uses it.
bool icu_from_utf8(const std::string& s, std::u16string* out)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // A UTF-8 sequence gives at most as many units as it has bytes, so the buffer cannot be too
    // small and a failure points to the text itself.
    std::u16string buf(s.size() + 1, u'\0');
    u_strFromUTF8(reinterpret_cast<UChar*>(buf.data()), static_cast<int32_t>(buf.size()), &length, s.data(),
                  static_cast<int32_t>(s.size()), &status);
    if (U_FAILURE(status)) return false;
    if (out) *out = buf.substr(0, static_cast<size_t>(length));
    return true;
}

bool icu_to_utf8(const std::u16string& s, std::string* out)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // Three bytes for one unit is the worst case, since a surrogate pair makes four bytes from two
    // units.
    std::string buf(s.size() * 3 + 1, '\0');
    u_strToUTF8(buf.data(), static_cast<int32_t>(buf.size()), &length, reinterpret_cast<const UChar*>(s.data()),
                static_cast<int32_t>(s.size()), &status);
    if (U_FAILURE(status)) return false;
    if (out) *out = buf.substr(0, static_cast<size_t>(length));
    return true;
}

TEST(Differential, Utf8ToWideMatchesIcu)
{
    // A fixed seed repeats the same texts from run to run, so the round printed on failure is
    // enough to find the input again.
    std::mt19937 rng(20261214);
    for (int round = 0; round < 3000; ++round) {
        std::string text = encode_utf8(random_code_points(rng, round));
        if (round % 3 == 0 && !text.empty()) {
            // Damage one byte: a stray lead, continuation, or an impossible byte.
            static const unsigned char bad[] = {0x80, 0xBF, 0xC0, 0xC1, 0xE0, 0xED, 0xF4, 0xF5, 0xFF};
            size_t at = std::uniform_int_distribution<size_t>(0, text.size() - 1)(rng);
            text[at] = char(bad[std::uniform_int_distribution<size_t>(0, sizeof bad - 1)(rng)]);
            if (text[at] == '\0' || text[at] == '\x01') text[at] = 'q';
        }
        std::u16string want;
        bool valid = icu_from_utf8(text, &want);
        // One unit per byte and a terminator is enough for the largest result, which keeps
        // overflow out of this comparison.
        std::u16string got(text.size() + 1, u'\0');
        size_t count = 0;
        int32_t rc = btk_utf8_to_wide_buf(got.data(), got.size(), &count, text.data(), text.size());
        // Damage need not make the text invalid: one continuation byte may have replaced another.
        // ICU's verdict therefore picks the branch, not the fact that a byte was changed.
        if (valid) {
            ASSERT_EQ(rc, E_OK) << round;
            ASSERT_EQ(got.substr(0, count), want) << round;
            continue;
        }
        ASSERT_EQ(rc, E_INVALID_CHAR_SEQUENCE) << round;
        // Our stopping point is a prefix ICU accepts, and no longer prefix is accepted.
        size_t consumed = 0;
        // The search has to try the full range, because a prefix that ends inside a character
        // fails while a longer one passes. For "a" and U+00E9, lengths 0 and 1 pass, 2 fails and 3
        // passes again.
        for (size_t bytes = 0; bytes <= text.size(); ++bytes) {
            if (icu_from_utf8(text.substr(0, bytes), nullptr)) consumed = bytes;
        }
        std::u16string prefix;
        ASSERT_TRUE(icu_from_utf8(text.substr(0, consumed), &prefix));
        ASSERT_EQ(got.substr(0, count), prefix) << round;
    }
}

TEST(Differential, WideToUtf8MatchesIcu)
{
    std::mt19937 rng(77);
    for (int round = 0; round < 3000; ++round) {
        std::string utf8 = encode_utf8(random_code_points(rng, round));
        std::u16string text;
        ASSERT_TRUE(icu_from_utf8(utf8, &text));
        if (round % 3 == 0 && !text.empty()) {
            size_t at = std::uniform_int_distribution<size_t>(0, text.size() - 1)(rng);
            // Odd rounds plant a low surrogate and even rounds a high one, such as DC03 in round 3
            // and D806 in round 6. One that lands on the matching half of a pair leaves the text
            // valid.
            text[at] = round % 2 ? char16_t(0xDC00 + round % 0x400) : char16_t(0xD800 + round % 0x400);
        }
        std::string want;
        bool valid = icu_to_utf8(text, &want);
        std::string got(text.size() * 3 + 1, '\0');
        size_t count = 0;
        int32_t rc = btk_wide_to_utf8_buf(got.data(), got.size(), &count, text.data(), text.size());
        if (valid) {
            ASSERT_EQ(rc, E_OK) << round;
            ASSERT_EQ(got.substr(0, count), want) << round;
            continue;
        }
        ASSERT_EQ(rc, E_INVALID_CHAR_SEQUENCE) << round;
        size_t consumed = 0;
        for (size_t units = 0; units <= text.size(); ++units) {
            // Here too failure at one length says nothing of the next: a prefix that ends between
            // the halves of a pair fails, and one unit more passes.
            if (icu_to_utf8(text.substr(0, units), nullptr)) consumed = units;
        }
        std::string prefix;
        ASSERT_TRUE(icu_to_utf8(text.substr(0, consumed), &prefix));
        ASSERT_EQ(got.substr(0, count), prefix) << round;
    }
}

}  // namespace

namespace {

TEST(AllocatingForms, NullEmptyAndIllFormedInput)
{
    // A non-null start value shows that the call itself stores the null pointer for a null source.
    char16_t* wide = reinterpret_cast<char16_t*>(1);
    size_t count = kSentinel;
    EXPECT_EQ(btk_utf8_to_wide_alloc(&wide, &count, nullptr, 3), E_OK);
    EXPECT_EQ(wide, nullptr);
    EXPECT_EQ(count, 0u);
    // Empty text, unlike a null source, gives an allocated string that holds just the terminator
    // and has to be freed. The given length 3 is an upper limit; reading ends at the NUL.
    EXPECT_EQ(btk_utf8_to_wide_alloc(&wide, &count, "", 3), E_OK);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide[0], 0);
    btk_free(wide);
    // Failure on bad input still hands over the converted prefix, so the caller has something to
    // free after this error as well.
    EXPECT_EQ(btk_utf8_to_wide_alloc(&wide, &count, "ab\xE0\x80\x80" "cd", 7), E_INVALID_CHAR_SEQUENCE);
    EXPECT_EQ(std::u16string(wide), u"ab");
    EXPECT_EQ(count, 2u);
    btk_free(wide);
    // With no place for the text the call reports its length alone, one unit and a pair.
    EXPECT_EQ(btk_utf8_to_wide_alloc(nullptr, &count, "a\xF0\x9F\x98\x80", 5), E_OK);
    EXPECT_EQ(count, 3u);

    const char16_t bad[] = {'x', 0xDC00};
    char* narrow = nullptr;
    EXPECT_EQ(btk_wide_to_utf8_alloc(&narrow, &count, bad, 2), E_INVALID_CHAR_SEQUENCE);
    EXPECT_STREQ(narrow, "x");
    btk_free(narrow);
    EXPECT_EQ(btk_utf8_to_wide_alloc_ex(&wide, &count, "\x01\x85\x02", 3, BTK_CONV_RAW_TAGS), E_OK);
    EXPECT_EQ(std::u16string(wide), units({1, 0x85, 2}));
    btk_free(wide);
}

// Texts longer than the first chunk, so that characters and segments meet
// chunk ends at every offset: the growing form gives what the buffer form gives.
TEST(AllocatingForms, LongTextsAcrossChunksMatchTheBufferForm)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 60; ++round) {
        std::string text;
        // Lengths run from 400 to 6123 bytes.
        const size_t target = 400 + static_cast<size_t>(round) * 97;
        while (text.size() < target) {
            // The pieces are 17, 4, 6, 4 and 6 bytes long, and the run of z adds 0 to 6, which
            // shifts characters and tags against the chunk ends. In rounds divisible by 7 that run
            // is empty, and the other pieces move the loop on.
            switch (std::uniform_int_distribution<int>(0, 5)(rng)) {
            case 0: text += "plain ascii text "; break;
            case 1: text += "\xC3\xA9\xC3\xA0"; break;
            case 2: text += "\xE4\xB8\xAD\xE6\x96\x87"; break;
            case 3: text += "\xF0\x9F\x98\x80"; break;
            case 4: text += "\x01" "t\xC2\x85g\x02"; break;
            default: text += std::string(static_cast<size_t>(round % 7), 'z'); break;
            }
        }
        std::u16string want(text.size() + 1, u'\0');
        size_t want_count = 0;
        ASSERT_EQ(btk_utf8_to_wide_buf(want.data(), want.size(), &want_count, text.data(), text.size()), E_OK);
        // Drops the terminator and the unused tail, so that the comparison below covers length as
        // well as content.
        want.resize(want_count);

        char16_t* wide = nullptr;
        size_t count = 0;
        ASSERT_EQ(btk_utf8_to_wide_alloc(&wide, &count, text.data(), text.size()), E_OK) << round;
        ASSERT_EQ(std::u16string(wide, count), want) << round;
        EXPECT_EQ(wide[count], 0);

        char* back = nullptr;
        size_t back_count = 0;
        // The way back must restore the exact bytes. This works for the tags without extra flags
        // because the text holds 0x85 in its two-byte form C2 85.
        ASSERT_EQ(btk_wide_to_utf8_alloc(&back, &back_count, wide, count), E_OK) << round;
        EXPECT_EQ(std::string(back, back_count), text) << round;
        btk_free(back);
        btk_free(wide);
    }
}

TEST(DuplicateForms, ErrnoTellsTheOutcome)
{
    // An odd value that no call here sets: a null source must leave errno alone, while the good
    // conversion after it has to replace 99 with 0.
    errno = 99;
    EXPECT_EQ(btk_utf8_to_wide_dup(nullptr), nullptr);
    EXPECT_EQ(errno, 99);
    char16_t* wide = btk_utf8_to_wide_dup("h\xC3\xA9");
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(std::u16string(wide), u"h\u00E9");
    btk_free(wide);
    // The result is not null although the input is bad, so errno is what tells a prefix from the
    // whole text.
    wide = btk_utf8_to_wide_dup("ok\xFF");
    EXPECT_EQ(errno, EILSEQ);
    EXPECT_EQ(std::u16string(wide), u"ok");
    btk_free(wide);
    char* narrow = btk_wide_to_utf8_dup(u"\u00E9\x01\x85\x02");
    EXPECT_EQ(errno, 0);
    EXPECT_STREQ(narrow, "\xC3\xA9\x01\xC2\x85\x02");
    btk_free(narrow);
}

}  // namespace


namespace {

TEST(AllocatingForms, EveryFailedAllocationGivesNoMemoryAndLeaksNothing)
{
    std::string text;
    while (text.size() < 6000) text += "long text \xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80 ";
    std::u16string wide(text.size() + 1, u'\0');
    size_t wide_count = 0;
    ASSERT_EQ(btk_utf8_to_wide_buf(wide.data(), wide.size(), &wide_count, text.data(), text.size()), E_OK);
    bool reached_success = false;
    // Moves the failure one allocation further with each round until both directions get through
    // without meeting it.
    for (int fail_at = 1; fail_at < 40 && !reached_success; ++fail_at) {
        FailingMemory failing;
        char16_t* result = nullptr;
        size_t count = kSentinel;
        // Armed just for the call under test, which leaves the strings built by the checks below
        // outside that stretch.
        FailingMemory::arm(fail_at);
        int32_t rc = btk_utf8_to_wide_alloc(&result, &count, text.data(), text.size());
        FailingMemory::disarm();
        const bool good = rc == E_OK && std::u16string(result, count) == wide.substr(0, wide_count);
        // A refused call may leave either a null pointer or an empty string, but the count must be
        // 0.
        const bool refused = rc == E_NO_MEMORY && count == 0 && (!result || result[0] == 0);
        btk_free(result);

        char* narrow = nullptr;
        FailingMemory::arm(fail_at);
        rc = btk_wide_to_utf8_alloc(&narrow, &count, wide.data(), wide_count);
        FailingMemory::disarm();
        const bool good_back = rc == E_OK && std::string(narrow, count) == text;
        const bool refused_back = rc == E_NO_MEMORY && count == 0 && (!narrow || narrow[0] == 0);
        btk_free(narrow);
        // Taken after both results are freed, so 0 is expected whether the calls succeeded or were
        // refused.
        const int live = FailingMemory::live();
        EXPECT_TRUE(good || refused) << fail_at;
        EXPECT_TRUE(good_back || refused_back) << fail_at;
        EXPECT_EQ(live, 0) << fail_at;
        reached_success = good && good_back;
    }
    // Without this the test would also pass if each of the 39 rounds ended in E_NO_MEMORY.
    EXPECT_TRUE(reached_success);
}

}  // namespace
