// The trace value formatter and the trail playback state.
#include "ui/kernel/krn_trace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Keeps only the low byte of each unit, so results compare exactly with plain literals for ASCII
// text. A wider character still counts as one, which is what the size check on the UTF-8 text
// needs: two quotes plus one widened character make 3.
std::string narrow(const char16_t* text)
{
    std::string out;
    for (; *text != 0; ++text)
        out.push_back(static_cast<char>(*text));
    return out;
}

std::string formatted(const void* value, int32_t code)
{
    // One buffer serves all calls and is overwritten by the next, so the text is copied out by
    // narrow before returning.
    static std::vector<char16_t> buffer(KRN_TRACE_BUFFER_SIZE);
    _ui_krn_format_trace_value(value, code, buffer.data());
    return narrow(buffer.data());
}

// Carries the integer in the pointer itself. The result is no address and must only go to codes
// that read the pointer's bits as the value.
const void* number(intptr_t value)
{
    return reinterpret_cast<const void*>(value);
}

int playing_test()
{
    return 1;
}

} // namespace

TEST(TraceValue, EachCodeHasItsForm)
{
    const double half = 0.25;
    // Read as whole part, numerator, denominator: {0, 3, 4} gives "3/4", {2, 0, 5} drops the empty
    // fraction and gives "2", {1, 1, 2} gives "1 1/2".
    const int32_t fraction_34[] = {0, 3, 4};
    const int32_t fraction_2[] = {2, 0, 5};
    const int32_t fraction_112[] = {1, 1, 2};
    const int32_t point[] = {3, -4};
    const int32_t rect[] = {1, 2, 30, 40};
    // Code 45 gets the address of a pointer. The stored 7 is printed as 0x0007, while a real
    // address comes out as a fixed text, so the expectation holds on every run.
    const void* small = reinterpret_cast<const void*>(7);
    const void* heap = &half;
    const void* none = nullptr;
    struct Case {
        const void* value;
        int32_t code;
        const char* want;
    };
    // The colour row shows the byte order: 0x00332211 has red in the lowest byte, so 0x11, 0x22,
    // 0x33 read as 17, 34, 51.
    const Case cases[] = {
        {number(5), 6, "TRUE"},
        {number(0), 9, "(OUT) FALSE"},
        {number(-12), 12, "-12"},
        {number(8), 14, "(OUT) 8"},
        {&half, 19, "0.25"},
        {"abc", 25, "\"abc\""},
        {nullptr, 25, "NULL"},
        {u"wide", 33, "\"wide\""},
        {number(0x1f), 40, "0x1fL"},
        {&small, 45, "0x0007"},
        {&none, 45, "0x0000"},
        {&heap, 45, "(pointer value)"},
        {&heap, 49, "(OUT) (arg)"},
        {&none, 81, "NULL"},
        {point, 50, "(3,-4)"},
        {rect, 57, "(OUT) (1,2) 30x40"},
        {rect, 56, "(1,2) 30x40"},
        {nullptr, 55, "NULL"},
        {fraction_34, 71, "3/4"},
        {fraction_2, 71, "2"},
        {fraction_112, 73, "(OUT) 1 1/2"},
        {number(0x00332211), 101, "RGB (17,34,51)"},
        {number(2006), 114, "2006"},
        {&half, 13, "(arg)"},
        {nullptr, 17, "(OUT) NULL"},
        {&half, 31, "(arg)"},
        {number(0), 128, "NULL"},
        {nullptr, 200, "NULL"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatted(c.value, c.code), c.want) << c.code;
}

TEST(TraceValue, LongTextsAreCutAt1024Characters)
{
    const std::u16string wide(1500, u'w');
    const std::string shown = formatted(wide.c_str(), 33);
    EXPECT_EQ(shown, "\"" + std::string(1024, 'w') + "...\"");
    // Exactly 1024 characters is still within the limit, so no dots are added.
    const std::string exact(1024, 'n');
    EXPECT_EQ(formatted(exact.c_str(), 25), "\"" + exact + "\"");
    // UTF-8 texts are widened character by character.
    EXPECT_EQ(formatted("\xC3\xA9", 25).size(), 3u);
}

TEST(TrailPlayback, TheTestOrTheFlagWhileNotPolling)
{
    EXPECT_EQ(_ui_krn_trail_is_playing(), 0);
    _ui_krn_set_trail_playing(5);
    EXPECT_EQ(_ui_krn_get_trail_playing_flag(), 1);
    EXPECT_EQ(_ui_krn_trail_is_playing(), 1);
    // Polling masks the flag without clearing it, so the answer drops to 0 although the flag was
    // set.
    _ui_krn_set_trail_polling(1);
    EXPECT_EQ(_ui_krn_trail_is_playing(), 0);
    _ui_krn_set_trail_polling(0);
    // With the flag cleared, the next answer of 1 can only come from the installed function.
    _ui_krn_set_trail_playing(0);
    _ui_krn_set_trail_playing_func(playing_test);
    EXPECT_EQ(_ui_krn_trail_is_playing(), 1);
    _ui_krn_set_trail_playing_func(nullptr);
    EXPECT_EQ(_ui_krn_trail_is_playing(), 0);
}
