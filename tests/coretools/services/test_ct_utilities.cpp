// Core utilities: the machine type table and its override, build and
// version stamps, colour packing and the HSL conversions, the colour model
// record's copy, library loading with its reports, and the breakpoint
// dump's frame slots.
#include "coretools/services/ct_breakpoint.h"
#include "tests/support/runtime_streams.h"
#include "coretools/services/ct_color.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_dll.h"
#include "coretools/services/ct_flags.h"
#include "coretools/services/ct_version.h"

#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {


TEST(MachineType, NamesByCodeUnlessOverridden)
{
    // An override inherited from the environment would replace the names expected below.
    unsetenv("ALT_QMT");
    EXPECT_EQ(get_machine_type(), 36);
    struct Case {
        int32_t code;
        const char* name;
    };
    // Codes without a name, a negative one included, give an empty string and not null.
    const Case cases[] = {{36, "x86e_win64"}, {1, "vax"},  {38, "apple_osx"}, {24, "alpha_unix"}, {22, "mips_risc"},
                          {2, ""},            {15, ""},    {6, ""},           {31, ""},           {-1, ""}};
    for (const Case& c : cases)
        EXPECT_STREQ(machine_type_name(c.code), c.name) << c.code;
    // The variable is looked up at each call, so a change made now takes effect at once. It
    // replaces the name for unknown codes too.
    setenv("ALT_QMT", "abc", 1);
    for (const Case& c : cases)
        EXPECT_STREQ(machine_type_name(c.code), "abc") << c.code;
    // An empty value still overrides, since being set is what counts.
    setenv("ALT_QMT", "", 1);
    EXPECT_STREQ(machine_type_name(36), "");
    unsetenv("ALT_QMT");
}

TEST(BuildStamp, NormalisesFourToSevenDigitCodes)
{
    struct Case {
        const char* code;
        const char* stamp;
    };
    // Two-digit years from 85 belong to the 1900s and those below to the 2000s: 8512 becomes
    // 1985120 but 8412 becomes 2084120, each with a zero for the missing last digit. Four-digit
    // years must lie in the same window, which refuses 1984 and 2085. In 2020544 the week digits
    // are 54, one more than build_week_valid accepts.
    const Case cases[] = {
        {"2020044", "2020044"}, {"99123", "1999123"}, {"8412", "2084120"}, {"8512", "1985120"},
        {"202004", "2020040"},  {"2020544", "INVALID"}, {"123", "INVALID"}, {"20201234", "INVALID"},
        {"1984120", "INVALID"}, {"2085010", "INVALID"}, {"-1234", "INVALID"}, {"", "INVALID"},
    };
    for (const Case& c : cases) {
        // Seven characters and the terminator; INVALID is just as long as a stamp.
        char out[8];
        EXPECT_STREQ(build_stamp_of(c.code, out), c.stamp) << c.code;
    }
    EXPECT_STREQ(build_stamp(), "2020044");
    EXPECT_STREQ(version_stamp(), "3502020044");
    EXPECT_EQ(build_week_valid(53), 1);
    EXPECT_EQ(build_week_valid(54), 0);
    EXPECT_EQ(build_week_valid(-1), 0);
}

TEST(TrueColor, PacksChannelsWithTheTag)
{
    const ct_rgb orange{1, 0.5, 0};
    struct Case {
        int32_t tag;
        uint32_t packed;
    };
    // The tag takes the low five bits of the top byte, above a fixed 0x20, so tag 5 gives 0x25.
    // Tags outside 0 to 31 become 31. Half intensity is 127.5 and rounds up to 0x80.
    const Case cases[] = {{5, 0x25FF8000}, {0, 0x20FF8000}, {31, 0x3FFF8000}, {40, 0x3FFF8000}, {-1, 0x3FFF8000}};
    for (const Case& c : cases)
        EXPECT_EQ(rgb_to_true_color(c.tag, &orange), c.packed) << c.tag;
    EXPECT_EQ(rgb_to_true_color_8bit(ct_rgb{0.2, 0.4, 0.6}), 0x3F336699u);

    // Without a colour the tag is dropped as well: tag 3 still gives 0x20000000. The message
    // appears only in run mode 1, so the mode is set back afterwards.
    EXPECT_EQ(captured_stdout([] { EXPECT_EQ(rgb_to_true_color(3, nullptr), 0x20000000u); }), "");
    set_run_mode(1);
    EXPECT_EQ(captured_stdout([] { EXPECT_EQ(rgb_to_true_color(3, nullptr), 0x20000000u); }),
              "rgb_to_true_color: not given rgb to encode\n");
    set_run_mode(0);

    // The top byte has no effect on the channels. Green returns as 128/255 and not 0.5, so packing
    // loses precision.
    const ct_rgb back = true_color_to_rgb(0xFFFF8000);
    EXPECT_DOUBLE_EQ(back.r, 1.0);
    EXPECT_DOUBLE_EQ(back.g, 128 / 255.0);
    EXPECT_DOUBLE_EQ(back.b, 0.0);
}

TEST(HslConversions, GreysPrimariesAndRoundTrips)
{
    struct Case {
        ct_rgb rgb;
        ct_hsl hsl;
    };
    // A hue of -1 marks a grey. For {0.9, 0.8, 1.0} the lightness is (1.0 + 0.8) / 2 = 0.9, the
    // saturation 0.2 / (2 - 1.8) = 1 and the hue 240 + 60 * 0.1 / 0.2 = 270.
    const Case cases[] = {
        {{0.5, 0.5, 0.5}, {-1, 0.5, 0}}, {{0, 0, 1}, {240, 0.5, 1}},   {{1, 0, 1}, {300, 0.5, 1}},
        {{1, 0, 0}, {0, 0.5, 1}},        {{0, 1, 0}, {120, 0.5, 1}},   {{1, 1, 0}, {60, 0.5, 1}},
        {{0.75, 0.25, 0.25}, {0, 0.5, 0.5}}, {{0.9, 0.8, 1.0}, {270, 0.9, 1}},
    };
    for (const Case& c : cases) {
        const ct_hsl hsl = rgb_to_hsl(c.rgb);
        EXPECT_NEAR(hsl.hue, c.hsl.hue, 1e-9) << c.rgb.r << c.rgb.g << c.rgb.b;
        EXPECT_NEAR(hsl.lightness, c.hsl.lightness, 1e-9);
        EXPECT_NEAR(hsl.saturation, c.hsl.saturation, 1e-9);
        // The computed value is fed back, so hsl_to_rgb has to accept the grey's hue of -1.
        const ct_rgb rgb = hsl_to_rgb(hsl);
        EXPECT_NEAR(rgb.r, c.rgb.r, 1e-9);
        EXPECT_NEAR(rgb.g, c.rgb.g, 1e-9);
        EXPECT_NEAR(rgb.b, c.rgb.b, 1e-9);
    }
    EXPECT_EQ(hsl_to_true_color(ct_hsl{240, 0.5, 1}), 0x3F0000FFu);
    const ct_hsl from_packed = true_color_to_hsl(0x200000FF);
    EXPECT_NEAR(from_packed.hue, 240, 1e-9);
    // One correction of the hue only.
    EXPECT_DOUBLE_EQ(hsl_hue_to_channel(0, 1, 420), 1.0);
    // 420 becomes 60, where the channel reaches its upper bound; -60 becomes 300, where it is at
    // its lower bound.
    EXPECT_DOUBLE_EQ(hsl_hue_to_channel(0, 1, -60), 0.0);
}

TEST(ColorModelRecord, CopiesOwnTheirTextsAndDefaultWhenNoSource)
{
    EXPECT_EQ(ref_color_copy(nullptr, nullptr), 0);
    ref_color source = *ref_color_default();
    char16_t name[] = u"steel";
    char16_t keywords[] = u"metal";
    // The source borrows these local arrays, so it must never be given to ref_color_free_texts.
    source.name = name;
    source.keywords = keywords;
    // A non-null pointer here lets the check below show that the copy does not take it over.
    source.working = &source;

    // Zeroed because copying replaces the texts the target already holds, so its pointers must be
    // null or owned.
    ref_color copy{};
    ASSERT_EQ(ref_color_copy(&copy, &source), 1);
    ASSERT_NE(copy.name, nullptr);
    EXPECT_NE(copy.name, name);
    EXPECT_EQ(std::u16string(copy.name), u"steel");
    EXPECT_EQ(std::u16string(copy.keywords), u"metal");
    EXPECT_EQ(copy.label, nullptr);
    EXPECT_EQ(copy.working, nullptr);
    EXPECT_EQ(copy.threshold, 90);

    // Copying again (the default this time) replaces every owned text.
    ASSERT_EQ(ref_color_copy(&copy, nullptr), 1);
    EXPECT_EQ(copy.name, nullptr);
    EXPECT_EQ(copy.keywords, nullptr);
    EXPECT_DOUBLE_EQ(copy.maximum[0], 0.8784);
    EXPECT_DOUBLE_EQ(copy.reflection, 0.1);
    ASSERT_EQ(ref_color_copy(&copy, &source), 1);
    // Copying a record onto itself must keep its texts, so they may not be released before they
    // are duplicated.
    ASSERT_EQ(ref_color_copy(&copy, &copy), 1);
    EXPECT_EQ(std::u16string(copy.name), u"steel");
    ref_color_free_texts(&copy);

    // Static so that the lambda needs no capture and still converts to a plain function pointer.
    static int s_hooked = 0;
    EXPECT_EQ(ref_color_hook(nullptr, nullptr, nullptr, nullptr), 0);
    ref_color_set_hook([](void* a, void*, void*, void*) { s_hooked = *static_cast<int*>(a); });
    int value = 6;
    EXPECT_EQ(ref_color_hook(&value, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(s_hooked, 6);
}

TEST(LibraryLoading, AMissingLibraryReportsItsErrorNumber)
{
    // Starts non-null so that the check below proves a failed load clears it.
    PlatLibrary* module = reinterpret_cast<PlatLibrary*>(1);
    setenv("QOR_TK_DBG_DLL_LOAD", "", 1);
    std::string text = captured_stdout([&] { EXPECT_EQ(dll_load("/nonexistent/libnothing.so", &module), 0); });
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(text, "Qornex: OS error 126 while loading '/nonexistent/libnothing.so'\n\n");

    // With neither the variable nor the debug switch set, a failure is silent. This has to come
    // before dbg_err_crash_enable, which turns on a report with a different wording.
    unsetenv("QOR_TK_DBG_DLL_LOAD");
    EXPECT_EQ(captured_stdout([&] { dll_load("/nonexistent/libnothing.so", &module); }), "");
    dbg_err_crash_enable(1);
    text = captured_stdout([&] { dll_load("/nonexistent/libnothing.so", &module); });
    EXPECT_EQ(text, "dll_load:  OS error 126 while loading '/nonexistent/libnothing.so' (ORDER_DEBUG)\n");
}

TEST(LibraryLoading, EntryPointsAreFoundOrReported)
{
    PlatLibrary* module = nullptr;
    ASSERT_EQ(dll_load("libm.so.6", &module), 1);
    void* function = nullptr;
    EXPECT_EQ(dll_get_func_ptr(module, u"libm", "cos", &function), 1);
    EXPECT_NE(function, nullptr);

    dbg_err_crash_enable(1);
    // The plain lookup stays quiet even with the debug switch on; only the _msg variant reports.
    // The pointer still held the address of cos, so null proves that failure clears it.
    std::string text = captured_stdout([&] { EXPECT_EQ(dll_get_func_ptr(module, u"libm", "no_such", &function), 0); });
    EXPECT_EQ(function, nullptr);
    EXPECT_EQ(text, "");
    text = captured_stdout([&] { EXPECT_EQ(dll_get_func_ptr_msg(module, u"libm", "no_such", &function), 0); });
    EXPECT_EQ(text, "dll_get_func_ptr_msgq:  OS error 127 while getting ptr to 'no_such' in 'libm' (ORDER_DEBUG)\n");
}

TEST(BreakpointDump, FrameSlotsAreCappedAt256)
{
    struct Case {
        int32_t depth, slots;
    };
    // A negative depth gets the full 256 slots, not none.
    const Case cases[] = {{0, 0}, {1, 1}, {255, 255}, {256, 256}, {1000, 256}, {-3, 256}};
    for (const Case& c : cases)
        EXPECT_EQ(wqn_breakpoint_frame_slots(c.depth), c.slots) << c.depth;
    EXPECT_EQ(wqn_breakpoint_stack_dump(), 0);
}

TEST(ProcessFlags, SettersAnswerAsDocumented)
{
    EXPECT_EQ(get_no_pointer_warp(), 1);
    // This setter answers with the previous value: 0 first, then the 1 just set.
    EXPECT_EQ(set_mouse_animation(1), 0);
    EXPECT_EQ(set_mouse_animation(0), 1);
    EXPECT_EQ(set_use_translations(0), 0);
    EXPECT_EQ(get_use_translations(), 0);
    EXPECT_STREQ(get_app_name(), "");
}

} // namespace
