/*
 * Checks upper and lower case mapping and case-blind comparison of UTF-8 and UTF-16 text. Fixed
 * tables pin down language rules, tagged segments between U+0001 and U+0002, buffer limits and
 * allocation failure; later tests sweep the BMP and seeded random strings, and take the expected
 * values from ICU or from swapping the two sides. The mapping functions take a state that carries
 * the language, so the helpers build a fresh one for each call. Strings from the allocating forms
 * belong to the caller and go back through btk_free.
 */
#include "zarevud/baselib/btk_casemap.h"

#include "tests/zarevud/baselib/failing_memory.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_errors.h"

#include <gtest/gtest.h>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Zeroes the whole state first, then copies the name; snprintf cuts a name that is too long and
// still terminates it.
btk_i18n_case_state state_for(const char* language)
{
    btk_i18n_case_state state{};
    std::snprintf(state.language, sizeof state.language, "%s", language);
    return state;
}

using Utf8BufFn = int32_t(char*, size_t, size_t*, const char*, size_t, btk_i18n_case_state*, int32_t);
using WideBufFn = int32_t(char16_t*, size_t, size_t*, const char16_t*, size_t, btk_i18n_case_state*, int32_t);

// The result of a buffer form over a generous buffer.
struct Utf8Result {
    int32_t code;
    std::string text;
};

// Passes the mapper's code on unchecked, so a test that needs success has to compare it. The text
// is built from the count, not from the terminator, so a wrong count shows up as a wrong string.
Utf8Result map_utf8(Utf8BufFn* fn, const std::string& text, const char* language = "")
{
    btk_i18n_case_state state = state_for(language);
    char buf[256];
    size_t count = 0;
    const int32_t code = fn(buf, sizeof buf, &count, text.data(), text.size(), &state, 0);
    return Utf8Result{code, std::string(buf, count)};
}

// Checks success and the terminator here, unlike map_utf8. The count leaves the terminator out, so
// buf[count] is where it must stand. The size 256 is in units, not bytes.
std::u16string map_wide(WideBufFn* fn, const std::u16string& text, const char* language = "")
{
    btk_i18n_case_state state = state_for(language);
    char16_t buf[256];
    size_t count = 0;
    EXPECT_EQ(fn(buf, 256, &count, text.data(), text.size(), &state, 0), E_OK);
    EXPECT_EQ(buf[count], 0);
    return std::u16string(buf, count);
}

TEST(CaseMap, LanguageRulesExpansionsAndSimpleForms)
{
    struct Case {
        const char* what;
        Utf8BufFn* fn;
        const char* language;
        std::string in;
        std::string out;
    };
    // Literals are split after a hex escape because the escape would otherwise swallow letters
    // such as C or e as digits. The sigma row shows a rule of position: the sigma ending a word
    // after a letter becomes U+03C2, the one standing alone U+03C3. Text between U+0001 and U+0002
    // is copied, but after an opener without an end mapping goes on. The string built with length
    // 5 keeps its NUL and the letters behind it, which the mapper must not reach.
    const Case cases[] = {
        {"sharp s becomes two letters", btk_i18n_utf8_toupper_buf, "", "Stra\xC3\x9F" "e", "STRASSE"},
        {"Turkish I", btk_i18n_utf8_tolower_buf, "tr", "I", "\xC4\xB1"},
        {"I elsewhere", btk_i18n_utf8_tolower_buf, "en", "I", "i"},
        {"Turkish i", btk_i18n_utf8_toupper_buf, "tr", "i", "\xC4\xB0"},
        {"final sigma in a word", btk_i18n_utf8_tolower_buf, "", "\xCE\x9F\xCE\xA3 \xCE\xA3",
         "\xCE\xBF\xCF\x82 \xCF\x83"},
        {"segment unchanged in lower case", btk_i18n_utf8_tolower_buf, "", "\x01" "ab\x02" "CD", "\x01" "ab\x02" "cd"},
        {"segment unchanged in upper case", btk_i18n_utf8_toupper_buf, "", "\x01" "ab\x02" "CD", "\x01" "ab\x02" "CD"},
        {"segment between letters", btk_i18n_utf8_toupper_buf, "", "a\x01" "ab\x02" "b", "A\x01" "ab\x02" "B"},
        {"no segment without its end", btk_i18n_utf8_toupper_buf, "", "\x01" "ab", "\x01" "AB"},
        {"ends at NUL", btk_i18n_utf8_toupper_buf, "", std::string("ab\0cd", 5), "AB"},
        {"ill-formed byte copied", btk_i18n_utf8_toupper_buf, "", "a\xFF" "b", "A\xFF" "B"},
    };
    for (const Case& c : cases) {
        const Utf8Result r = map_utf8(c.fn, c.in, c.language);
        EXPECT_EQ(r.code, E_OK) << c.what;
        EXPECT_EQ(r.text, c.out) << c.what;
    }

    EXPECT_EQ(map_wide(btk_i18n_wide_toupper_buf, u"stra\u00DFe"), u"STRASSE");
    // The simple form maps one character to one character, so U+00DF stays where the full form
    // writes SS.
    EXPECT_EQ(map_wide(btk_i18n_wide_toupper_simple_buf, u"stra\u00DFe"), u"STRA\u00DFE");
    EXPECT_EQ(map_wide(btk_i18n_wide_tolower_buf, u"I", "tr"), u"\u0131");
    EXPECT_EQ(map_wide(btk_i18n_wide_tolower_buf, u"I", "de"), u"i");
    // The simple forms treat U+0130 and U+0131 as each other's counterpart, though no Turkish
    // language is set.
    EXPECT_EQ(map_wide(btk_i18n_wide_tolower_simple_buf, u"\u0130"), u"\u0131");
    EXPECT_EQ(map_wide(btk_i18n_wide_toupper_simple_buf, u"\u0131"), u"\u0130");
    EXPECT_EQ(map_wide(btk_i18n_wide_tolower_buf, u"\x01" u"AB\x02" u"CD"), u"\x01" u"AB\x02" u"cd");
    EXPECT_EQ(map_wide(btk_i18n_wide_toupper_simple_buf, u"\x01" u"ab\x02" u"cd"), u"\x01" u"ab\x02" u"CD");

    // A lone surrogate stays as it is in every mapper.
    const std::u16string lone{u'a', 0xD800, u'b', 0xDC00};
    const std::u16string lone_upper{u'A', 0xD800, u'B', 0xDC00};
    for (WideBufFn* fn : {btk_i18n_wide_toupper_buf, btk_i18n_wide_toupper_simple_buf}) {
        EXPECT_EQ(map_wide(fn, lone), lone_upper);
    }
    btk_i18n_case_state state = state_for("");
    char16_t* result = nullptr;
    // The count pointer may be null; the result is then read up to its terminator.
    ASSERT_EQ(btk_i18n_wide_toupper_alloc(&result, nullptr, lone.data(), lone.size(), &state), E_OK);
    EXPECT_EQ(std::u16string(result), lone_upper);
    btk_free(result);
}

TEST(CaseMap, TagCharactersRawInTheAllocatingForms)
{
    // A segment whose tag character U+0085 is written in UTF-8 as C2 85.
    const std::string text = "a\x01x\xC2\x85\x02" "b";
    // The buffer form keeps both bytes of U+0085. The rawtags form writes the tag character as the
    // single byte 85, so seven bytes become six.
    EXPECT_EQ(map_utf8(btk_i18n_utf8_toupper_buf, text).text, "A\x01x\xC2\x85\x02" "B");
    EXPECT_EQ(map_utf8(btk_i18n_utf8_toupper_buf_rawtags, text).text, "A\x01x\x85\x02" "B");

    btk_i18n_case_state state = state_for("");
    char* result = nullptr;
    size_t count = 99;
    // The allocating form gives the same text as the rawtags form. Starting the count at 99 shows
    // that the call really stores one.
    ASSERT_EQ(btk_i18n_utf8_toupper_alloc(&result, &count, text.data(), text.size(), &state), E_OK);
    EXPECT_EQ(std::string(result, count), "A\x01x\x85\x02" "B");
    EXPECT_EQ(result[count], 0);
    btk_free(result);
    size_t measured = 0;
    // With no result pointer the call only measures. Lower case gives the same 6 as upper case,
    // since both letters take one byte either way.
    ASSERT_EQ(btk_i18n_utf8_tolower_alloc(nullptr, &measured, text.data(), text.size(), &state), E_OK);
    EXPECT_EQ(measured, count);

    // Null text is no error even with a length of 3: the result is null and the count 0. Empty
    // text that is not null differs, giving an allocated empty string that must be freed.
    ASSERT_EQ(btk_i18n_utf8_tolower_alloc(&result, &count, nullptr, 3, &state), E_OK);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(count, 0u);
    ASSERT_EQ(btk_i18n_utf8_tolower_alloc(&result, &count, "", 0, &state), E_OK);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result[0], 0);
    btk_free(result);
}

TEST(CaseMap, BufferFormsMeasureFillAndOverflow)
{
    btk_i18n_case_state state = state_for("");
    const std::string text = "ab\xC3\x9F" "cd";  // upper case: ABSSCD
    struct Case {
        const char* what;
        size_t size;
        int32_t flags;
        int32_t code;
        size_t count;
        std::string out;  // the terminator included when one is written
    };
    // The full result takes 6 bytes and a terminator. At size 4 three characters could be stored,
    // but after AB the two letters of SS find only one place, so they are dropped together and the
    // count is 2. With the full count flag the stored text is the same while the count runs on to
    // 6. At size 6 only the last letter is lost.
    const Case cases[] = {
        {"fits", 7, 0, E_OK, 6, std::string("ABSSCD\0", 7)},
        {"sharp s does not fit whole", 4, 0, E_BUFFER_OVERFLOW, 2, std::string("AB\0", 3)},
        {"one character short", 6, 0, E_BUFFER_OVERFLOW, 5, std::string("ABSSC\0", 6)},
        {"full count goes on counting", 4, BTK_CONV_FULL_COUNT, E_BUFFER_OVERFLOW, 6, std::string("AB\0", 3)},
        {"no terminator fills it all", 6, BTK_CONV_NO_TERMINATOR, E_OK, 6, "ABSSCD"},
        {"only the terminator fits", 1, 0, E_BUFFER_OVERFLOW, 0, std::string("\0", 1)},
        {"size 0", 0, 0, E_INVALID_ARG, 0, ""},
    };
    for (const Case& c : cases) {
        char buf[8];
        // The filler makes a missing terminator visible, as buf then holds '#' where out expects a
        // zero. Sizes in the table must stay within these 8 bytes.
        std::memset(buf, '#', sizeof buf);
        size_t count = 99;
        EXPECT_EQ(btk_i18n_utf8_toupper_buf(buf, c.size, &count, text.data(), text.size(), &state, c.flags), c.code)
            << c.what;
        EXPECT_EQ(count, c.count) << c.what;
        EXPECT_EQ(std::string(buf, c.out.size()), c.out) << c.what;
    }
    size_t count = 0;
    // A null buffer with size 0 asks for the length alone, terminator not counted, and succeeds.
    // Size 0 with a real buffer is the invalid case in the table.
    EXPECT_EQ(btk_i18n_utf8_toupper_buf(nullptr, 0, &count, text.data(), text.size(), &state, 0), E_OK);
    EXPECT_EQ(count, 6u);
    // Null text counts as empty here too, even with a length of 4.
    EXPECT_EQ(btk_i18n_utf8_toupper_buf(nullptr, 0, &count, nullptr, 4, &state, 0), E_OK);
    EXPECT_EQ(count, 0u);

    // The same rules for UTF-16, full and simple: a pair is written whole.
    const std::u16string wide = u"a\U00010428b";
    char16_t wbuf[4];
    // The text is four units long: a, a surrogate pair, b. Size 3 leaves room for two units beside
    // the terminator, so after A the pair no longer fits and the count is 1.
    EXPECT_EQ(btk_i18n_wide_toupper_buf(wbuf, 3, &count, wide.data(), wide.size(), &state, 0), E_BUFFER_OVERFLOW);
    // Reading count + 1 units takes in the terminator and stays off the part of wbuf that was
    // never written.
    EXPECT_EQ(std::u16string(wbuf, count + 1), std::u16string(u"A\0", 2));
    // Size 4 holds A and the pair, three units, plus the terminator; only b is left out.
    EXPECT_EQ(btk_i18n_wide_toupper_simple_buf(wbuf, 4, &count, wide.data(), wide.size(), &state, 0),
              E_BUFFER_OVERFLOW);
    EXPECT_EQ(std::u16string(wbuf, count + 1), std::u16string(u"A\U00010400\0", 4));
    // The simple form writes one unit for each of these two characters, so the measured length
    // equals the input length.
    EXPECT_EQ(btk_i18n_wide_toupper_simple_buf(nullptr, 0, &count, u"\u0131\u00DF", 2, &state, 0), E_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(btk_i18n_wide_tolower_buf(nullptr, 0, &count, u"\u0130", 1, &state, 0), E_OK);
    EXPECT_EQ(count, 2u) << "i and a combining dot above";
}

// A length of all ones means "up to the terminator" in every form.
TEST(CaseMap, LengthOfAllOnesReadsToTheTerminator)
{
    btk_i18n_case_state state = state_for("");
    const size_t all = static_cast<size_t>(-1);
    char buf[16];
    size_t count = 0;
    // The NUL that ends the literal is all that bounds the read here.
    EXPECT_EQ(btk_i18n_utf8_toupper_buf(buf, sizeof buf, &count, "ab\xC3\x9F", all, &state, 0), E_OK);
    EXPECT_EQ(std::string(buf, count), "ABSS");
    EXPECT_EQ(btk_i18n_utf8_toupper_buf(nullptr, 0, &count, "ab\xC3\x9F", all, &state, 0), E_OK);
    EXPECT_EQ(count, 4u);
    char* text = nullptr;
    ASSERT_EQ(btk_i18n_utf8_tolower_alloc(&text, &count, "AbC", all, &state), E_OK);
    EXPECT_EQ(std::string(text, count), "abc");
    btk_free(text);
    char16_t* wide = nullptr;
    ASSERT_EQ(btk_i18n_wide_toupper_alloc(&wide, &count, u"x\u00DF", all, &state), E_OK);
    EXPECT_EQ(std::u16string(wide, count), u"XSS");
    btk_free(wide);
}

TEST(CaseMap, AllocatingFormsReportMissingMemory)
{
    // Long enough for several chunks and for a database span on the heap.
    std::string text;
    // Each round adds 7 bytes, which makes 2800 in all, with a two-byte sigma and an expanding
    // sharp s in every round.
    for (int i = 0; i < 400; ++i) text += "x\xCE\xA3y\xC3\x9F ";
    btk_i18n_case_state state = state_for("");
    char* want = nullptr;
    size_t want_count = 0;
    ASSERT_EQ(btk_i18n_utf8_toupper_alloc(&want, &want_count, text.data(), text.size(), &state), E_OK);
    // The expected text is made before a failure is armed, and copied so that the mapper's own
    // string can be freed.
    const std::string expected(want, want_count);
    btk_free(want);
    bool reached_success = false;
    // Arms 1, 2, 3 and so on and stops at the first call that succeeds. The check after the loop
    // fails if none does before 40.
    for (int fail_at = 1; fail_at < 40 && !reached_success; ++fail_at) {
        FailingMemory failing;
        char* result = nullptr;
        size_t count = 99;
        FailingMemory::arm(fail_at);
        const int32_t rc = btk_i18n_utf8_toupper_alloc(&result, &count, text.data(), text.size(), &state);
        // Disarmed straight after the call, so that only the mapper runs while a failure is armed.
        FailingMemory::disarm();
        // The code is tested first, so result is read as a string only after success.
        const bool good = rc == E_OK && std::string(result, count) == expected;
        // A refused call must reset the count from 99 to 0 and may leave either null or an empty
        // string.
        const bool refused = rc == E_NO_MEMORY && count == 0 && (!result || result[0] == 0);
        // Freed before the live count is checked, which must be 0 after a refusal as well as after
        // success. A refusal may hand null to btk_free.
        btk_free(result);
        EXPECT_TRUE(good || refused) << fail_at;
        EXPECT_EQ(FailingMemory::live(), 0) << fail_at;
        reached_success = good;
    }
    EXPECT_TRUE(reached_success);
}

// Every BMP character alone, and all of them in one text, map as the
// database's string functions map them for the root locale.
TEST(CaseMap, EveryBmpCharacterAsTheDatabaseMapsIt)
{
    btk_i18n_case_state state = state_for("");
    std::u16string all;
    // Starts at 1 because the mappers stop at NUL.
    for (char32_t c = 1; c < 0x10000; ++c) {
        // Half a pair is no character; lone surrogates have their own checks in the first test.
        if (U_IS_SURROGATE(c)) continue;
        // U+0001 and U+0002 follow each other in this text, so they enclose an empty segment and
        // no letter is exempt from mapping.
        all += static_cast<char16_t>(c);
        const char16_t unit = static_cast<char16_t>(c);
        for (int upper = 0; upper < 2; ++upper) {
            // A full case mapping yields at most three units for one character, so 8 leaves room
            // for the terminator.
            char16_t want[8];
            UErrorCode status = U_ZERO_ERROR;
            const int32_t n = upper ? u_strToUpper(want, 8, &unit, 1, "", &status)
                                    : u_strToLower(want, 8, &unit, 1, "", &status);
            ASSERT_TRUE(U_SUCCESS(status));
            char16_t got[8];
            size_t count = 0;
            ASSERT_EQ((upper ? btk_i18n_wide_toupper_buf : btk_i18n_wide_tolower_buf)(got, 8, &count, &unit, 1,
                                                                                     &state, 0),
                      E_OK);
            ASSERT_EQ(std::u16string(got, count), std::u16string(want, size_t(n))) << std::hex << uint32_t(c);

            // A BMP character takes at most 3 bytes in UTF-8, so 4 holds it with a terminator.
            // Three mapped units come to at most 9 bytes, well inside the 24 below.
            char utf8[4];
            int32_t utf8_length = 0;
            status = U_ZERO_ERROR;
            u_strToUTF8(utf8, 4, &utf8_length, &unit, 1, &status);
            char want8[24];
            int32_t want8_length = 0;
            u_strToUTF8(want8, 24, &want8_length, want, n, &status);
            char got8[24];
            // The UTF-8 mapper is held to the same ICU answer, converted to UTF-8, so both
            // encodings must agree.
            ASSERT_EQ((upper ? btk_i18n_utf8_toupper_buf : btk_i18n_utf8_tolower_buf)(
                          got8, 24, &count, utf8, size_t(utf8_length), &state, 0),
                      E_OK);
            ASSERT_EQ(std::string(got8, count), std::string(want8, size_t(want8_length))) << std::hex << uint32_t(c);
        }
        // Folding, through the comparisons: each character equals its folding.
        char16_t folded[8];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = u_strFoldCase(folded, 8, &unit, 1, U_FOLD_CASE_DEFAULT, &status);
        // The wide comparisons take start and end pointers, where the UTF-8 one below takes
        // lengths. U+00DF against its folding ss must give 0 although the two sides differ in
        // length.
        ASSERT_EQ(btk_i18n_wide_casecmp_fold(&unit, &unit + 1, folded, folded + n, 0), 0) << std::hex << uint32_t(c);
        char a[4];
        char b[24];
        int32_t a_length = 0;
        int32_t b_length = 0;
        u_strToUTF8(a, 4, &a_length, &unit, 1, &status);
        u_strToUTF8(b, 24, &b_length, folded, n, &status);
        ASSERT_EQ(btk_i18n_utf8_casecmp(a, a_length, b, b_length, 0), 0) << std::hex << uint32_t(c);
        // The simple folding of a BMP character is again one BMP character, so the cast drops
        // nothing.
        const char16_t simple = static_cast<char16_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT));
        ASSERT_EQ(btk_i18n_wide_casecmp_simplefold(&unit, &unit + 1, &simple, &simple + 1, 0), 0);
    }
    // Mapping the text as a whole also brings in neighbours, on which the lower case of a capital
    // sigma depends.
    for (int upper = 0; upper < 2; ++upper) {
        // Three times the length covers the largest growth of a character; the string is then cut
        // to the length ICU returns.
        std::u16string want(all.size() * 3, u'\0');
        UErrorCode status = U_ZERO_ERROR;
        want.resize(size_t(upper ? u_strToUpper(want.data(), int32_t(want.size()), all.data(), int32_t(all.size()),
                                                "", &status)
                                 : u_strToLower(want.data(), int32_t(want.size()), all.data(), int32_t(all.size()),
                                                "", &status)));
        ASSERT_TRUE(U_SUCCESS(status));
        char16_t* got = nullptr;
        size_t count = 0;
        ASSERT_EQ((upper ? btk_i18n_wide_toupper_alloc : btk_i18n_wide_tolower_alloc)(&got, &count, all.data(),
                                                                                     all.size(), &state),
                  E_OK);
        // A plain truth test keeps a mismatch from printing more than sixty thousand characters.
        EXPECT_TRUE(std::u16string(got, count) == want);
        btk_free(got);
    }
}

TEST(CaseMap, ComparisonsByMapping)
{
    struct Case {
        const char* what;
        std::u16string a;
        std::u16string b;
        int fold;  // sign of each comparison
        int lower;
        int upper;
        int simplefold;
    };
    // Each number is the sign for a against b. Only the full folding expands, so U+00DF equals SS
    // there, while in the other three it stays one unit and sorts above the letter s. Upper case
    // leaves the Kelvin sign at 212A, larger than K, while lower case turns it into k. In the
    // sigma row lower case keeps 03C2, which is below 03C3, the lower case of 03A3.
    const Case cases[] = {
        {"letters", u"Hello", u"hELLO", 0, 0, 0, 0},
        {"sharp s folds to ss only fully", u"stra\u00DFe", u"STRASSE", 0, 1, 1, 1},
        {"dotted and dotless I by the simple rule", u"\u0130", u"\u0131", -1, 0, 0, -1},
        {"Deseret pair", u"\U00010400x", u"\U00010428X", 0, 0, 0, 0},
        {"Kelvin sign stays upper", u"\u212A", u"k", 0, 0, 1, 0},
        {"shorter side is smaller", u"ab", u"ABC", -1, -1, -1, -1},
        {"differing letters", u"abc", u"ABD", -1, -1, -1, -1},
        {"sigma forms", u"\u03C3\u03C2", u"\u03A3\u03A3", 0, -1, 0, 0},
    };
    const auto sign = [](int32_t v) { return (v > 0) - (v < 0); };
    for (const Case& c : cases) {
        // A null end means that the string runs to its terminator, which c_str() provides.
        const char16_t* a = c.a.c_str();
        const char16_t* b = c.b.c_str();
        EXPECT_EQ(sign(btk_i18n_wide_casecmp_fold(a, nullptr, b, nullptr, 0)), c.fold) << c.what;
        EXPECT_EQ(sign(btk_i18n_wide_casecmp_lower(a, nullptr, b, nullptr, 0)), c.lower) << c.what;
        EXPECT_EQ(sign(btk_i18n_wide_casecmp_upper(a, nullptr, b, nullptr, 0)), c.upper) << c.what;
        EXPECT_EQ(sign(btk_i18n_wide_casecmp_simplefold(a, nullptr, b, nullptr, 0)), c.simplefold) << c.what;
        // Explicit ends have to give the same answer as reading to the terminator.
        EXPECT_EQ(sign(btk_i18n_wide_casecmp_lower(a, a + c.a.size(), b, b + c.b.size(), 0)), c.lower) << c.what;
    }
    // Code point order puts plane 1 above U+FF5E; unit order below it.
    const char16_t wave[] = {0xFF5E, 0};
    const char16_t face[] = {0xD83D, 0xDE00, 0};
    // FF5E is larger than the lead unit D83D, but smaller than 1F600, the character that the pair
    // stands for.
    EXPECT_GT(btk_i18n_wide_casecmp_lower(wave, nullptr, face, nullptr, 0), 0);
    EXPECT_LT(btk_i18n_wide_casecmp_lower(wave, nullptr, face, nullptr, BTK_COMPARE_CODE_POINT_ORDER), 0);
    EXPECT_LT(btk_i18n_wide_casecmp_fold(wave, nullptr, face, nullptr, BTK_COMPARE_CODE_POINT_ORDER), 0);
    // The lengths bound the strings: NUL is an ordinary unit within them.
    const char16_t with_nul[] = {u'a', 0, u'B'};
    const char16_t with_nul2[] = {u'A', 0, u'b'};
    EXPECT_EQ(btk_i18n_wide_casecmp_upper(with_nul, with_nul + 3, with_nul2, with_nul2 + 3, 0), 0);
    // The ASCII rule gives the difference of the mapped letters.
    EXPECT_EQ(btk_i18n_wide_casecmp_lower(u"a", nullptr, u"C", nullptr, 0), 'a' - 'c');
    EXPECT_EQ(btk_i18n_wide_casecmp_upper(u"a", nullptr, u"c", nullptr, 0), 'A' - 'C');
    EXPECT_EQ(btk_i18n_wide_casecmp_simplefold(u"I", nullptr, u"\u0131", nullptr, BTK_FOLD_EXCLUDE_SPECIAL_I), 0);
}

TEST(CaseMap, Utf8ComparisonOutsideTaggedSegments)
{
    struct Case {
        const char* what;
        std::string a;
        std::string b;
        int sign;
    };
    // Inside a segment bytes are compared raw, so a (61) is above A (41). An opener without an end
    // also stops folding here, unlike in the mapping functions. The accented row differs only in
    // the second byte of a letter, so folding has to start from the lead byte both sides share.
    // For the stray bytes, take CE CE 9F against CE A3: sigma folds to CF 83, and the stray CE is
    // below CF, hence -1.
    const Case cases[] = {
        {"letters", "a", "A", 0},
        {"inside a segment bytes count", "\x01" "a\x02", "\x01" "A\x02", 1},
        {"after a segment folding again", "\x01" "a\x02" "b", "\x01" "a\x02" "B", 0},
        {"a lone opener ends nothing", "\x01" "a", "\x01" "A", 1},
        {"two-byte letters sharing their lead byte", "caf\xC3\xA9", "CAF\xC3\x89", 0},
        {"sharp s against ss", "stra\xC3\x9F" "e", "STRASSE", 0},
        {"Deseret", "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", 0},
        {"Kelvin sign", "\xE2\x84\xAA", "k", 0},
        {"shorter", "abc", "ABCD", -1},
        {"different letters", "abd", "ABC", 1},
        {"ill-formed bytes compare as bytes", "a\xFF", "A\xFE", 1},
        // A stray lead byte makes the sides split the bytes they share into
        // characters differently; the order still turns with the strings.
        {"stray lead byte before a capital omicron against sigma", "\xCE\xCE\x9F", "\xCE\xA3", -1},
        {"stray lead byte before a small omicron against sigma", "\xCE\xCE\xBF", "\xCE\xA3", -1},
        {"stray lead byte before a letter against its capital", "\xC3\xC3\x89", "\xC3\x89", 1},
        {"stray lead byte against the folded capital", "\xCE\xCE\x9F", "\xCF\x83", -1},
        {"lone continuation byte after a letter", "\xC3\x89\x89", "\xC3\xA9\x89", 0},
        {"truncated sequence at the end", "\xCE", "\xCE\xA3", -1},
        {"capital sigma against small sigma", "\xCE\xA3", "\xCF\x83", 0},
        {"Kelvin sign against a stray three-byte lead", "\xE2\x84\xAA", "\xE2\xE2\x84\xAA", -1},
    };
    const auto sign = [](int32_t v) { return (v > 0) - (v < 0); };
    for (const Case& c : cases) {
        // A length of -1 reads to the terminator.
        EXPECT_EQ(sign(btk_i18n_utf8_casecmp(c.a.c_str(), -1, c.b.c_str(), -1, 0)), c.sign) << c.what;
        // The sides are swapped and given their real lengths, so each row checks the order both
        // ways and both kinds of length.
        EXPECT_EQ(sign(btk_i18n_utf8_casecmp(c.b.c_str(), int32_t(c.b.size()), c.a.c_str(), int32_t(c.a.size()), 0)),
                  -c.sign)
            << c.what;
    }
    EXPECT_EQ(btk_i18n_utf8_casecmp("a", -1, "C", -1, 0), 'a' - 'c');
    EXPECT_EQ(btk_i18n_utf8_casecmp("I", -1, "\xC4\xB1", -1, BTK_FOLD_EXCLUDE_SPECIAL_I), 0);
    EXPECT_NE(btk_i18n_utf8_casecmp("I", -1, "\xC4\xB1", -1, 0), 0);
    // The lengths cut both strings before X and Y, which would differ.
    EXPECT_EQ(btk_i18n_utf8_casecmp("abX", 2, "ABY", 2, 0), 0);
}

// The comparisons agree with comparing the whole mapped strings.
TEST(CaseMap, ComparisonsAgreeWithComparingMappedStrings)
{
    // No piece holds U+0001, as ICU knows nothing of tagged segments and would fold inside them.
    // U+FF5E and U+E000 beside U+1F600 tell unit order from code point order. U+1E9E folds to ss
    // in full but to U+00DF in the simple folding.
    const std::u16string pieces[] = {u"a", u"A", u"b", u"K", u"\u212A", u"\u00DF", u"ss", u"S", u"\u03A3", u"\u03C2",
                                     u"\u0130", u"i", u"\U00010400", u"\U00010428", u"\uFF5E", u"\uE000",
                                     u"\U0001F600", u"\u1E9E", u"\uFB00", u"f"};
    const auto sign = [](int32_t v) { return (v > 0) - (v < 0); };
    unsigned seed = 11;
    const auto pick = [&]() {
        std::u16string s;
        // The fixed seed gives the same strings in every run. The unsigned arithmetic may wrap,
        // and the upper bits are used because the low bits of such a generator repeat after short
        // periods.
        seed = seed * 1103515245u + 12345u;
        // Takes zero to four pieces, so empty strings can come up too.
        for (unsigned n = (seed >> 16) % 5; n > 0; --n) {
            seed = seed * 1103515245u + 12345u;
            s += pieces[(seed >> 16) % (sizeof pieces / sizeof *pieces)];
        }
        return s;
    };
    const auto simple_fold = [](const std::u16string& s) {
        std::u16string out;
        for (size_t i = 0; i < s.size();) {
            UChar32 c;
            // U16_NEXT moves i past one or two units, which is why the loop has no step of its
            // own.
            U16_NEXT(s.data(), i, s.size(), c);
            c = u_foldCase(c, U_FOLD_CASE_DEFAULT);
            if (c > 0xFFFF) {
                out += U16_LEAD(c);
                out += U16_TRAIL(c);
            } else {
                out += static_cast<char16_t>(c);
            }
        }
        return out;
    };
    for (int round = 0; round < 4000; ++round) {
        const std::u16string a = pick();
        const std::u16string b = pick();
        const std::u16string fa = simple_fold(a);
        const std::u16string fb = simple_fold(b);
        const int32_t simple = btk_i18n_wide_casecmp_simplefold(a.data(), a.data() + a.size(), b.data(),
                                                                b.data() + b.size(), 0);
        // With option 0 the function orders by UTF-16 unit, just as compare() does on the folded
        // strings.
        EXPECT_EQ(sign(simple), sign(fa.compare(fb)));
        UErrorCode fold_status = U_ZERO_ERROR;
        EXPECT_EQ(sign(btk_i18n_wide_casecmp_fold(a.data(), a.data() + a.size(), b.data(), b.data() + b.size(), 0)),
                  sign(u_strCaseCompare(a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), 0, &fold_status)));
        // UTF-8 byte order is code point order.
        UErrorCode status = U_ZERO_ERROR;
        const int32_t folded_order = u_strCaseCompare(a.data(), int32_t(a.size()), b.data(), int32_t(b.size()),
                                                      U_COMPARE_CODE_POINT_ORDER, &status);
        // Four pieces of at most 4 bytes each make 16, far below 64.
        char a8[64];
        char b8[64];
        int32_t a8_length = 0;
        int32_t b8_length = 0;
        u_strToUTF8(a8, 64, &a8_length, a.data(), int32_t(a.size()), &status);
        u_strToUTF8(b8, 64, &b8_length, b.data(), int32_t(b.size()), &status);
        ASSERT_TRUE(U_SUCCESS(status));
        EXPECT_EQ(sign(btk_i18n_utf8_casecmp(a8, a8_length, b8, b8_length, 0)), sign(folded_order))
            << std::string(a8, size_t(a8_length)) << " / " << std::string(b8, size_t(b8_length));
    }
}

// Strings of characters, their foldings and stray pieces of multibyte
// characters: every pair orders both ways alike.
TEST(CaseMap, Utf8ComparisonIsAntisymmetricOverRandomBytes)
{
    // Pieces can join up: CE followed by A3 is a whole sigma, while E2 followed by 84 alone is a
    // truncated character. The bytes 01 and 02 open and close segments at random places.
    const char* const pieces[] = {"a", "A", "s", "S", "k", "I", "\x01", "\x02", "\xCE\xA3", "\xCF\x83",
                                  "\xCE\x9F", "\xCF\xBF", "\xC3\x89", "\xC3\xA9", "\xC3\x9F", "\xE2\x84\xAA",
                                  "\xC4\xB0", "\xC4\xB1", "\xF0\x90\x90\x80", "\xCE", "\xCF", "\xC3", "\xE2",
                                  "\xF0", "\x9F", "\xA3", "\x84", "\xFF"};
    const auto sign = [](int32_t v) { return (v > 0) - (v < 0); };
    unsigned seed = 29;
    const auto draw = [&]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    const auto pick = [&]() {
        std::string s;
        for (unsigned n = draw() % 5; n > 0; --n) s += pieces[draw() % (sizeof pieces / sizeof *pieces)];
        return s;
    };
    for (int round = 0; round < 50000; ++round) {
        const std::string a = pick();
        const std::string b = pick();
        // Even and odd rounds alternate between the two foldings of I.
        const uint32_t options = (round & 1) ? BTK_FOLD_EXCLUDE_SPECIAL_I : 0;
        const auto a_length = int32_t(a.size());
        const auto b_length = int32_t(b.size());
        const int32_t forward = btk_i18n_utf8_casecmp(a.data(), a_length, b.data(), b_length, options);
        const int32_t backward = btk_i18n_utf8_casecmp(b.data(), b_length, a.data(), a_length, options);
        // Only the signs are compared, and equal strings need 0 both ways. Sorting relies on this:
        // a pair that ordered differently when swapped would have no fixed place.
        ASSERT_EQ(sign(forward), -sign(backward)) << testing::PrintToString(a) << " / " << testing::PrintToString(b)
                                                  << " options " << options;
    }
}

// UTF-16 strings with lone surrogates among the characters: every
// comparison orders every pair both ways alike.
TEST(CaseMap, WideComparisonsAreAntisymmetricOverStrayUnits)
{
    const std::u16string pieces[] = {u"a", u"A", u"I", u"\u0130", u"\u00DF", u"ss", u"\u03A3", u"\uFF31",
                                     u"\uFF8C", u"\U00010400", u"\U00010428", std::u16string(1, char16_t(0xD801)),
                                     std::u16string(1, char16_t(0xDC00)), u"\uE000", u"\uFB00"};
    const auto sign = [](int32_t v) { return (v > 0) - (v < 0); };
    using CompareFn = int32_t (*)(const char16_t*, const char16_t*, const char16_t*, const char16_t*, uint32_t);
    const CompareFn compares[] = {btk_i18n_wide_casecmp_fold, btk_i18n_wide_casecmp_lower,
                                  btk_i18n_wide_casecmp_upper, btk_i18n_wide_casecmp_simplefold};
    const uint32_t options[] = {0, BTK_FOLD_EXCLUDE_SPECIAL_I, BTK_COMPARE_CODE_POINT_ORDER};
    unsigned seed = 41;
    const auto draw = [&]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    const auto pick = [&]() {
        std::u16string s;
        for (unsigned n = draw() % 5; n > 0; --n) s += pieces[draw() % (sizeof pieces / sizeof *pieces)];
        return s;
    };
    for (int round = 0; round < 20000; ++round) {
        const std::u16string a = pick();
        const std::u16string b = pick();
        // Rotates through the three options; the same pair then passes through all four
        // comparisons with the option of its round.
        const uint32_t option = options[round % 3];
        for (size_t f = 0; f < sizeof compares / sizeof *compares; ++f) {
            const int32_t forward = compares[f](a.data(), a.data() + a.size(), b.data(), b.data() + b.size(), option);
            const int32_t backward = compares[f](b.data(), b.data() + b.size(), a.data(), a.data() + a.size(), option);
            ASSERT_EQ(sign(forward), -sign(backward)) << "comparison " << f << " options " << option << ": "
                                                      << testing::PrintToString(a) << " / "
                                                      << testing::PrintToString(b);
        }
    }
}

}  // namespace
