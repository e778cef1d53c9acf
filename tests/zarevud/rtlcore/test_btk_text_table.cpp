/*
 * Converts text between char16_t and multibyte form and compares the results at three levels:
 * public calls dispatched through a table of replaceable slots, the native converters that follow
 * the C locale, and a copying allocator. The table is shared by the whole process, so a test that
 * replaces an entry puts it back. The converter tests choose the LC_ALL locale first, because the
 * same bytes convert differently under "C" and "C.UTF-8". One probe runs ahead of main in a child
 * process, since it needs a runtime that nothing has started yet.
 */
#include "zarevud/rtlcore/btk_text_table.h"

#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_rtl.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr char kFirstCallVariable[] = "ZV_TEST_TEXT_TABLE_FIRST_CALL";

// The first call of the process: runs before every other static initialiser
// (whose allocations would start the runtime) when the variable is set, and
// ends the process with the outcome.
struct FirstCallProbe {
    FirstCallProbe()
    {
        if (!std::getenv(kFirstCallVariable)) return;
        // Read before the conversion below, which itself starts the runtime and would hide the
        // stopped state.
        const bool stopped = btk_rtl_ref_count() == 0 && btk_rtl_status() == E_NOT_INITIALIZED;
        char* text = nullptr;
        size_t count = 0;
        const int32_t rc = btk_wide_to_mbs_alloc(&text, &count, u"abc", 3);
        const bool converted = rc == E_OK && count == 3 && text && std::string(text) == "abc";
        const bool started = btk_rtl_ref_count() >= 1 && btk_rtl_status() == E_OK;
        // _Exit skips main, the exit handlers and the static destructors, so the exit code alone
        // carries the outcome to the parent.
        std::_Exit(stopped && converted && started ? 0 : 1);
    }
};

// Lower priorities are constructed earlier, and 101 is the lowest that is not reserved for the
// implementation.
__attribute__((init_priority(101))) FirstCallProbe s_first_call_probe;

TEST(TextTable, FirstConversionOfTheProcessStartsTheRuntime)
{
    // The threadsafe style runs the child as a new process of this program.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child inherits the environment, finds the variable and ends inside the probe's
    // constructor. It never gets to std::abort; if the probe did not run, the abort would end the
    // child by a signal and the expected exit code 0 would not be met.
    setenv(kFirstCallVariable, "1", 1);
    EXPECT_EXIT(std::abort(), ::testing::ExitedWithCode(0), "");
    // Left set, the variable would end the child of a later threadsafe death test in the probe
    // too.
    unsetenv(kFirstCallVariable);
}

TEST(TextTable, PublicEntriesGoThroughTheirSlots)
{
    struct Seen {
        static int32_t to_wide(char16_t** result, size_t* count, const char*, size_t)
        {
            *result = nullptr;
            *count = 41;
            return E_NOT_FOUND;
        }
    };
    void (*saved)() = btk_text_table_slot(1);
    // The slot is replaced through call number 484 but saved and restored as slot 1, so the test
    // depends on that mapping. Slots hold a generic function pointer; the fake must have the exact
    // signature the public entry calls through.
    btk_text_table_set_slot(btk_text_table_slot_of_call(484), reinterpret_cast<void (*)()>(&Seen::to_wide));
    char16_t* result = nullptr;
    size_t count = 0;
    // Converting "x" could give neither E_NOT_FOUND nor a count of 41, so both values prove that
    // the fake was called.
    EXPECT_EQ(btk_mbs_to_wide_alloc(&result, &count, "x", 1), E_NOT_FOUND);
    EXPECT_EQ(count, 41u);
    btk_text_table_set_slot(1, saved);
    EXPECT_EQ(btk_mbs_to_wide_alloc(&result, &count, "x", 1), E_OK);
    btk_free(result);
    EXPECT_EQ(btk_text_table_slot_of_call(480), 0);
    EXPECT_EQ(btk_text_table_slot_of_call(501), 7);
}

TEST(TextTable, TextLayerAttachTakesItsFourConvertersAndDetachRestoresThem)
{
    struct Fake {
        static int32_t to_mbs(char*, size_t, size_t* count, const char16_t*, size_t)
        {
            *count = 7;
            return E_OK;
        }
    };
    // Value-initialised, so version starts at 0 and the first take must leave the table alone
    // although one converter is already set.
    BtkI18nServices services{};
    services.wide_to_utf8_buf = &Fake::to_mbs;
    btk_text_table_take_i18n(&services);
    EXPECT_NE(btk_text_conv_table.native_wide_to_mbs_buf, &Fake::to_mbs) << "a version of 0 is not filled";
    services.version = 1;
    services.wide_to_utf8_alloc = btk_native_wide_to_mbs_alloc;
    services.utf8_to_wide_buf = btk_native_mbs_to_wide_buf;
    services.utf8_to_wide_alloc = btk_native_mbs_to_wide_alloc;
    btk_text_table_take_i18n(&services);
    size_t count = 0;
    // The count of 7 for a one-unit text can come only from the fake.
    EXPECT_EQ(btk_text_conv_table.native_wide_to_mbs_buf(nullptr, 0, &count, u"a", 1), E_OK);
    EXPECT_EQ(count, 7u);
    btk_text_table_reset_native();
    EXPECT_EQ(btk_text_conv_table.native_wide_to_mbs_buf, &btk_native_wide_to_mbs_buf);
}

TEST(NativeConverters, TaggedSegmentsStayWhateverTheCodePage)
{
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    char16_t wide[8];
    size_t count = 0;
    // Bytes between \x01 and \x02 pass through unit for unit: 0x85 becomes the unit 0x85, though
    // the "C" locale refuses it outside such a segment, as the last check shows.
    EXPECT_EQ(btk_native_mbs_to_wide_buf(wide, 8, &count, "\x01\x85\x02", 3), E_OK);
    EXPECT_EQ(std::u16string(wide, count), (std::u16string{1, 0x85, 2}));
    char narrow[8];
    EXPECT_EQ(btk_native_wide_to_mbs_buf(narrow, 8, &count, wide, 3), E_OK);
    EXPECT_EQ(std::string(narrow, count), "\x01\x85\x02");
    // A length of all ones reads up to the terminator.
    EXPECT_EQ(btk_native_mbs_to_wide_buf(wide, 8, &count, "\x01\x85\x02", static_cast<size_t>(-1)), E_OK);
    EXPECT_EQ(std::u16string(wide, count), (std::u16string{1, 0x85, 2}));
    // A null buffer of size 0 measures: three tagged units and z give 4, without the terminator.
    EXPECT_EQ(btk_native_wide_to_mbs_buf(nullptr, 0, &count, u"\x01\x85\x02z", static_cast<size_t>(-1)), E_OK);
    EXPECT_EQ(count, 4u);
    // On a bad sequence the count tells what was converted before it, here the a.
    EXPECT_EQ(btk_native_mbs_to_wide_buf(wide, 8, &count, "a\x85", 2), E_INVALID_CHAR_SEQUENCE);
    EXPECT_EQ(count, 1u);
}

TEST(NativeConverters, CLocaleCannotHoldOtherCharacters)
{
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    char narrow[8];
    // Cleared first because a successful call need not reset errno, so an old EILSEQ could pass
    // for a new one.
    errno = 0;
    EXPECT_EQ(btk_native_wcstombs(narrow, u"a\u00E9", 8), static_cast<size_t>(-1));
    EXPECT_EQ(errno, EILSEQ);
    errno = 0;
    // Measuring without a destination must still refuse a character the locale lacks.
    EXPECT_EQ(btk_native_wcstombs(nullptr, u"a\u00E9", 0), static_cast<size_t>(-1));
    EXPECT_EQ(errno, EILSEQ);
    EXPECT_EQ(btk_native_wcstombs(narrow, u"ab", 8), 2u);
    EXPECT_STREQ(narrow, "ab");
}

// One text in both forms; what labels the failure messages.
struct NativeCase {
    const char* what;
    std::string narrow;
    std::u16string wide;
};

TEST(NativeConverters, Utf8LocaleRoundTripsEveryCharacterLength)
{
    if (!std::setlocale(LC_ALL, "C.UTF-8")) GTEST_SKIP() << "the C.UTF-8 locale is missing";
    // In the last case the literal is split after \x01, since a hex escape would otherwise take
    // the following a as another digit.
    const NativeCase cases[] = {
        {"ascii", "plain", u"plain"},
        {"two bytes", "caf\xC3\xA9", u"caf\u00E9"},
        {"three bytes", "\xE4\xB8\xAD", u"\u4E2D"},
        {"tag between", "\xC3\xA9\x01" "a\x85\x02", std::u16string{0xE9, 1, 'a', 0x85, 2}},
    };
    for (const NativeCase& c : cases) {
        char16_t* wide = nullptr;
        size_t count = 0;
        ASSERT_EQ(btk_native_mbs_to_wide_alloc(&wide, &count, c.narrow.data(), c.narrow.size()), E_OK) << c.what;
        EXPECT_EQ(std::u16string(wide, count), c.wide) << c.what;
        char* narrow = nullptr;
        // count is both the input length, passed by value, and the output, so writing the result
        // cannot change the length being read.
        ASSERT_EQ(btk_native_wide_to_mbs_alloc(&narrow, &count, wide, count), E_OK) << c.what;
        EXPECT_EQ(std::string(narrow, count), c.narrow) << c.what;
        btk_free(narrow);
        ASSERT_EQ(btk_native_wide_to_mbs_alloc(&narrow, &count, c.wide.c_str(), static_cast<size_t>(-1)), E_OK);
        EXPECT_EQ(std::string(narrow, count), c.narrow) << c.what << " up to the terminator";
        btk_free(narrow);
        btk_free(wide);
    }
}

TEST(NativeConverters, BufferFormsKeepRoomForTheTerminator)
{
    if (!std::setlocale(LC_ALL, "C.UTF-8")) GTEST_SKIP() << "the C.UTF-8 locale is missing";
    char narrow[4];
    size_t count = 0;
    // A three-byte character never lands half: with a terminator wanted it needs four.
    EXPECT_EQ(btk_native_wide_to_mbs_buf(narrow, 3, &count, u"\u4E2D", 1), E_BUFFER_OVERFLOW);
    EXPECT_EQ(count, 0u);
    // Even on overflow the buffer is left as a terminated, empty string.
    EXPECT_EQ(narrow[0], 0);
    EXPECT_EQ(btk_native_wide_to_mbs_buf_ex(narrow, 3, &count, u"\u4E2D", 1, BTK_CONV_NO_TERMINATOR), E_OK);
    EXPECT_EQ(std::string(narrow, 3), "\xE4\xB8\xAD");
    // With BTK_CONV_FULL_COUNT the count covers the whole text and not the part that fits: 1 + 3 +
    // 1 = 5 bytes.
    EXPECT_EQ(btk_native_wide_to_mbs_buf_ex(narrow, 2, &count, u"a\u4E2Db", 3, BTK_CONV_FULL_COUNT),
              E_BUFFER_OVERFLOW);
    EXPECT_EQ(count, 5u);
    char16_t wide[2];
    // Two units and a terminator need three places, so only the a is stored.
    EXPECT_EQ(btk_native_mbs_to_wide_buf(wide, 2, &count, "a\xC3\xA9", 3), E_BUFFER_OVERFLOW);
    EXPECT_EQ(count, 1u);
    // Like the standard mbstowcs, this fills both units and writes no terminator when there is no
    // room for one.
    EXPECT_EQ(btk_native_mbstowcs(wide, "ab", 2), 2u);
    EXPECT_EQ(btk_native_mbstowcs(nullptr, "\xC3\xA9\xE4\xB8\xAD", 0), 2u);
}

TEST(NativeConverters, CharactersBeyondSixteenBitsAreNotConverted)
{
    if (!std::setlocale(LC_ALL, "C.UTF-8")) GTEST_SKIP() << "the C.UTF-8 locale is missing";
    char16_t wide[8];
    size_t count = 0;
    // The four bytes encode U+1F600, which would need two char16_t units. Conversion stops there,
    // after the a.
    EXPECT_EQ(btk_native_mbs_to_wide_buf(wide, 8, &count, "a\xF0\x9F\x98\x80", 5), E_INVALID_CHAR_SEQUENCE);
    EXPECT_EQ(count, 1u);
    char narrow[8];
    // The same character as a surrogate pair is refused in the other direction as well.
    const char16_t pair[] = {'a', 0xD83D, 0xDE00};
    EXPECT_EQ(btk_native_wide_to_mbs_buf(narrow, 8, &count, pair, 3), E_INVALID_CHAR_SEQUENCE);
    EXPECT_EQ(count, 1u);
}

TEST(CopyAlloc, CopiesUpToTheLengthOrTheFirstNul)
{
    char* copy = nullptr;
    size_t count = 0;
    EXPECT_EQ(btk_mbs_copy_alloc(&copy, &count, "abcdef", 3), E_OK);
    EXPECT_STREQ(copy, "abc");
    EXPECT_EQ(count, 3u);
    btk_free(copy);
    EXPECT_EQ(btk_mbs_copy_alloc(&copy, &count, "ab\0cd", 5), E_OK);
    EXPECT_EQ(count, 2u);
    btk_free(copy);
    // Without a result pointer the call only counts.
    EXPECT_EQ(btk_mbs_copy_alloc(nullptr, &count, "abcdef", 4), E_OK);
    EXPECT_EQ(count, 4u);
    // copy still holds the freed pointer here, so the null seen afterwards was written by the
    // call. A null source gives a null copy, while the empty source below gives an allocated empty
    // string that has to be freed.
    EXPECT_EQ(btk_mbs_copy_alloc(&copy, &count, nullptr, 4), E_OK);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(btk_mbs_copy_alloc(&copy, &count, "", 4), E_OK);
    EXPECT_STREQ(copy, "");
    btk_free(copy);
}

}  // namespace
