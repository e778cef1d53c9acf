/*
 * Checks the conversion between Unicode text and the wide strings of a locale that cannot hold
 * every character, and also label splitting and a private-use code test. Outside Unicode mode such
 * characters travel as letters between a begin and an end marker, and decoding has to restore them
 * or report damage. Tests of that mode start with LEGACY_CHILD_ONLY, which reruns the same test in
 * a child process and returns in the parent, so their bodies run in the child. The florin switch
 * and the strip mode are process-wide settings, so the order of calls within a test matters.
 */
#include "coretools/services/ct_unisafe.h"

#include "coretools/services/ct_diag.h"
#include "tests/support/spawn_child.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/memmgr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The safe-mode tests need a process outside the Unicode mode: they run
// again in a child started with BTK_UNICODE_DISABLED and the English
// language.
bool in_legacy_child()
{
    // Only the presence of the variable counts. Without this check the child would start a child
    // of its own, and so on.
    return std::getenv("ZV_UNISAFE_CHILD") != nullptr;
}

void run_in_legacy_child()
{
    // Inherited language and mode settings are dropped before the new ones are added, so that they
    // cannot compete with them.
    std::vector<std::string> environment =
        spawn_child::environment_without({"BTK_UNICODE_DISABLED=", "QOR_LANG=", "LANG=", "LC_ALL=", "ZV_"});
    environment.emplace_back("BTK_UNICODE_DISABLED=1");
    environment.emplace_back("LANG=en_US");
    environment.emplace_back("ZV_UNISAFE_CHILD=1");
    spawn_child::expect_passed(spawn_child::run(environment, spawn_child::current_test()));
}

// The return leaves the test body itself, so the macro has to be its first statement. The final
// assertion proves that the child really left Unicode mode; otherwise the checks below would
// exercise the plain copy.
#define LEGACY_CHILD_ONLY()            \
    do {                               \
        if (!in_legacy_child()) {      \
            run_in_legacy_child();     \
            return;                    \
        }                              \
        ASSERT_EQ(btk_unicode_enabled(), 0); \
    } while (0)

// The buffer is filled with # so that a missing terminator shows up as extra characters in the
// result. The room passed in must not exceed the 64 units of the buffer.
std::u16string encode(const std::u16string& units, int32_t room, int32_t* needed, int allow = 1)
{
    char16_t out[64];
    for (char16_t& c : out)
        c = u'#';
    *needed = QorsafeUnicodeToSizedWstr_low(units.data(), static_cast<int32_t>(units.size()), allow, out, room);
    return out;
}

std::u16string decode(const std::u16string& wide, int32_t room, int32_t* count)
{
    char16_t out[64];
    for (char16_t& c : out)
        c = u'#';
    *count = QorsafeWstrToSizedUnicode(wide.c_str(), out, room);
    return out;
}

}  // namespace

TEST(UnicodeSafeMode, EncodesWhatTheLocaleCannotHold)
{
    LEGACY_CHILD_ONLY();
    struct Case {
        std::u16string units;
        int32_t room;
        std::u16string want;
        int32_t needed;
    };
    // The room includes the terminator, while the needed length does not and is the full length
    // even when the output is cut. One character costs 4 + 3 + 2 = 9 units, so a room of 5 holds
    // just the begin marker and a room of 4 holds nothing.
    const Case cases[] = {
        {u"\u4E2D", 16, u"=%%%IGC%=", 9},
        {u"\u4E2D", 5, u"=%%%", 9},  // the piece that does not fit and all after it are left out
        {u"\u4E2D", 4, u"", 9},
        {u"a\u4E2D\u6587b", 32, u"a=%%%IGCOB6%=b", 14},  // two in a row share one run
        {u"\u4E2Dx\u6587", 32, u"=%%%IGC%=x=%%%OB6%=", 19},
        {u"caf\u00e9", 16, u"caf\u00e9", 4},
    };
    for (const Case& c : cases) {
        int32_t needed = 0;
        EXPECT_EQ(encode(c.units, c.room, &needed), c.want);
        EXPECT_EQ(needed, c.needed);
    }
    // Encoding refused: stops at the unit, with the units counted so far.
    int32_t needed = 0;
    EXPECT_EQ(encode(u"ab\u4E2Dc", 16, &needed, 0), u"ab");
    EXPECT_EQ(needed, 2);
}

TEST(UnicodeSafeMode, DecodesBackAndStopsOnDamage)
{
    LEGACY_CHILD_ONLY();
    dbg_err_crash_enable(1);
    struct Case {
        std::u16string wide;
        std::u16string want;
        int32_t count;
        const char* report;  // "" for none
    };
    // The count can exceed the visible text: a group cut short or broken after its first letter
    // gives an empty string but still counts as one. A bad first letter gives U+FFFD instead.
    const Case cases[] = {
        {u"=%%%IGC%=", u"\u4E2D", 1, ""},
        {u"a=%%%IGCOB6%=b", u"a\u4E2D\u6587b", 4, ""},
        {u"=%%%I", u"", 1, "input too short (1)"},
        {u"=%%%IG", u"", 1, "input too short(2)"},
        {u"=%%%", u"", 0, "no input after begin-encoding marker"},
        {u"=%%%I\u00e9C%=", u"", 1, "invalid input(1): 233"},
        {u"=%%%\u00e9GC%=", u"\uFFFD", 1, "invalid input(0): 233"},  // never indexes the letter table
        {u"=%%%!GC%=", u"\uFFFD", 1, ""},
        {u"=%%%IzC%=", u"", 1, "invalid input(1a)"},
        {u"=%%%IGC=%%%IGC%=", u"\u4E2D", 1, "while in safemode"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        int32_t count = -1;
        EXPECT_EQ(decode(c.wide, 16, &count), c.want);
        // This also ends the capture, which has to happen before the next CaptureStderr because
        // gtest allows one at a time.
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(count, c.count);
        if (c.report[0] == 0)
            EXPECT_EQ(said.find("E-LEVEL"), std::string::npos) << said;
        else
            EXPECT_NE(said.find(c.report), std::string::npos) << said;
    }
    // Input that ends inside a group causes two reports; the table checked the one about the short
    // group, this checks the one about the unfinished run.
    testing::internal::CaptureStderr();
    int32_t count = -1;
    decode(u"=%%%I", 16, &count);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("string ended in encoded mode"), std::string::npos);

    // Random units go through and back.
    uint32_t state = 7;
    for (int round = 0; round < 2000; ++round) {
        std::u16string units;
        for (int i = 0; i < 6; ++i) {
            // The fixed seed makes a failing round repeatable. The units run from 1 to 0xFFFE, so
            // no zero can end the string early.
            state = state * 1103515245u + 12345u;
            char16_t u = static_cast<char16_t>(1 + (state >> 8) % 0xFFFE);
            // Surrogates are moved down to 0xB800 to 0xBFFF, because a lone one is not a
            // character.
            if (u >= 0xD800 && u <= 0xDFFF)
                u = static_cast<char16_t>(u - 0x2000);
            units.push_back(u == 0xA4 ? u'x' : u);  // 0xA4 is the florin's own wide character
        }
        int32_t needed = 0;
        const std::u16string wide = encode(units, 64, &needed);
        // Six units need at most 30 here, when three encoded ones alternate with three plain ones,
        // so the comparison below never sees truncated text.
        ASSERT_LT(needed, 64);
        EXPECT_EQ(decode(wide, 64, &count), units) << round;
        EXPECT_EQ(count, 6);
    }
}

TEST(UnicodeSafeMode, FlorinStandsForTheEuroUntilSwitched)
{
    LEGACY_CHILD_ONLY();
    int32_t count = 0;
    EXPECT_EQ(decode(u"\u00a4", 8, &count), u"\u20ac");
    char16_t out[8];
    EXPECT_EQ(QorWstrToUnicode(u"1\u00a4", out), 2);
    EXPECT_EQ(std::u16string(out), u"1\u20ac");
    // The setter answers with the value now in force, not the one before.
    EXPECT_EQ(set__display_florin(1), 1);
    EXPECT_EQ(decode(u"\u00a4", 8, &count), u"\u00a4");
    EXPECT_EQ(QorWstrToUnicode(u"1\u00a4", out), 2);
    EXPECT_EQ(std::u16string(out), u"1\u00a4");
    EXPECT_EQ(set__display_florin(0), 0);
    EXPECT_EQ(decode(u"\u00a4", 8, &count), u"\u20ac");
}

TEST(UnicodeSafeMode, UnicodeModeCopies)
{
    ASSERT_EQ(btk_unicode_enabled(), 1);
    char16_t out[8];
    // The copy stops at the room, terminated only when it stayed below it.
    out[3] = u'#';
    EXPECT_EQ(QorUnicodeToSizedWstr(u"\u4E2Dabc", 4, out, 3), 3);
    EXPECT_EQ(std::u16string(out, 4), u"\u4E2Dab#");
    EXPECT_EQ(QorUnicodeToSizedWstr(u"\u4E2Da", 4, out, 3), 2);
    EXPECT_EQ(std::u16string(out), u"\u4E2Da");
    EXPECT_EQ(QorWstrToSizedUnicode(u"xyz", out, 8), 3);
    EXPECT_EQ(std::u16string(out), u"xyz");
    // The length is given when reading the result, so this does not depend on a terminator after
    // the two copied units.
    EXPECT_EQ(QorUnicodeToWstr(2, u"hello", out), 2);
    EXPECT_EQ(std::u16string(out, 2), u"he");
    EXPECT_EQ(QorUnicodeToWstr(-1, u"hello", out), -1);
    EXPECT_EQ(QorWstrToUnicode_cast(nullptr, out, 8), -1);
    EXPECT_EQ(QorUnicodeToWstr_copy(3, u"a", out), 1);
}

TEST(UnicodeSafeMode, LabelPartsAndQuotes)
{
    struct Case {
        const char16_t* text;
        int mode;
        const char16_t* want;  // null for a null result
    };
    // Mode 0 keeps the part before the bar and mode 1 the part after it, or the whole text when
    // there is no bar. Mode 2 differs from 1 in giving null without a bar, and mode 3 changes
    // nothing. An escaped bar does not split and loses its backslash; inside quotes only the
    // escaped quote does, so 'a\b' keeps its own.
    const Case cases[] = {
        {u"a|b\\|c", 1, u"b|c"},
        {u"a|b\\|c", 0, u"a"},
        {u"a|b\\|c", 3, u"a|b\\|c"},
        {u"abc", 2, nullptr},
        {u"abc", 1, u"abc"},
        {u"x|  y", 2, u"y"},
        {u"  'x\\'y'", 3, u"  'x\\'y'"},
        {u"  'x\\'y'", 1, u"x'y"},
        {u"'a\\b'", 1, u"a\\b"},
        {u"a\\", 0, u"a\\"},
    };
    for (const Case& c : cases) {
        char16_t* got = strip_special_chars_mode(c.text, c.mode);
        if (c.want == nullptr) {
            EXPECT_EQ(got, nullptr);
        } else {
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(std::u16string(got), c.want);
        }
        // The result belongs to the caller. This line also runs for the null result.
        freemem(got);
    }
    EXPECT_EQ(strip_special_chars_mode(nullptr, 1), nullptr);
    EXPECT_EQ(get_strip_mode(), 1);
    // strip_special_chars takes its mode from this setting, so the next call keeps the left part.
    EXPECT_EQ(set_strip_mode(0), 0);
    char16_t* got = strip_special_chars(u"left|right");
    EXPECT_EQ(std::u16string(got), u"left");
    freemem(got);

    // An accepted code comes back lowered by 0x40. The low byte is limited too, not just the whole
    // range: 0xF03F and 0xF0FD lie just outside 0x40 to 0xFC and give 0.
    EXPECT_EQ(is_private_use_code(0xF040), 0xF000u);
    EXPECT_EQ(is_private_use_code(0xF8FC), 0xF8BCu);
    EXPECT_EQ(is_private_use_code(0xF03F), 0u);
    EXPECT_EQ(is_private_use_code(0xF9FC), 0u);
    EXPECT_EQ(is_private_use_code(0xF0FD), 0u);
}
