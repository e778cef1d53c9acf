// Message display: lookup, formatting and the display task with its output
// function, filter and trail hook; the missing-translation report and the
// pseudo-translation of run mode 744.
#include "coretools/messages/msg_display.h"

#include "coretools/services/ct_diag.h"
#include "coretools/messages/msg_files.h"
#include "coretools/services/qor_registry.h"
#include "coretools/paths/qor_search_paths.h"
#include "tests/coretools/messages/msg_test_files.h"
#include "tests/support/wide_test_text.h"
#include "tests/support/child_process.h"
#include "tests/support/runtime_streams.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Shown {
    std::u16string text;
    int32_t classification;
    int32_t same_as_last;
};
std::vector<Shown> s_shown;
std::vector<std::u16string> s_trail;

void record_output(const char16_t* text, int32_t, int32_t classification, int32_t same_as_last)
{
    s_shown.push_back({text, classification, same_as_last});
}

void record_trail(const char16_t* text, int32_t)
{
    s_trail.push_back(text);
}

int32_t refuse_all()
{
    return 0;
}

constexpr uint32_t handle_of(char classification, uint32_t number)
{
    return (150u << 20) | (static_cast<uint32_t>(classification) << 12) | number;
}

// File 150 with four texts, loaded through an index in a scratch folder.
class MsgDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::u16string path = wide(m_dir.path());
        qor_search_component_set(u"QOR_TEXT_DIR", path.c_str());
        qor_search_component_set(u"QOR_NDX_DIR", path.c_str());
        ASSERT_TRUE(write_file(m_dir / "d.cmp", msg_test_id_file(150, "3502020044",
                                                                  {"Open", "Done|||detail", "Saved %0s", "Note"})));
        ASSERT_TRUE(write_file(m_dir / "d.ndx", "d.cmp\n"));
        QorIDMsgInit(u"d", 0);
        msg_set_output_function(record_output);
        s_shown.clear();
        s_trail.clear();
    }
    void TearDown() override
    {
        msg_set_output_function(nullptr);
        set_run_mode(0);
        // The first pseudo-translation of the process switches the fatal
        // path to its signal mode for good; the tests after this one expect
        // the product's default.
        set_fatal_signal_mode(0);
    }
    ScratchDir m_dir;
};

// The first pseudo-translation of the process switches the fatal path to
// its signal mode for good; the tests after these expect the default.
class MsgPseudoTranslate : public ::testing::Test {
protected:
    void TearDown() override { set_fatal_signal_mode(0); }
};

std::u16string pseudo(const char16_t* text, int32_t length = 263, int32_t* result = nullptr)
{
    char16_t out[300];
    const int32_t got = msg_pseudo_translate(out, text, length, 0);
    if (result)
        *result = got;
    return out;
}

} // namespace

TEST_F(MsgDisplayTest, UnknownHandleShowsNothing)
{
    EXPECT_EQ(msg_display_id(handle_of('I', 9)), -1);
    EXPECT_EQ(msg_display_id(handle_of('I', 1) + (1u << 20)), -1); // no file 151
    EXPECT_TRUE(s_shown.empty());
    EXPECT_EQ(msg_display_id(handle_of('I', 3), "model.prt"), 0);
    ASSERT_EQ(s_shown.size(), 1u);
    EXPECT_EQ(s_shown[0].text, u"Saved model.prt");
    EXPECT_EQ(s_shown[0].classification, 'I');
    // A text that names an argument not passed does not format.
    EXPECT_EQ(msg_display_id(handle_of('I', 3)), -1);
    EXPECT_EQ(s_shown.size(), 1u);
}

TEST_F(MsgDisplayTest, MessageShownAgainIsSameAsLast)
{
    ASSERT_EQ(msg_display_id(handle_of('I', 1)), 0);
    ASSERT_EQ(msg_display_id(handle_of('W', 4)), 0);
    ASSERT_EQ(msg_display_id(handle_of('W', 4)), 0);
    ASSERT_EQ(s_shown.size(), 3u);
    EXPECT_EQ(s_shown[1].text, u"Note");
    EXPECT_EQ(s_shown[1].same_as_last, 0);
    EXPECT_EQ(s_shown[2].same_as_last, 1);
    EXPECT_EQ(s_shown[2].classification, 'W');
}

TEST_F(MsgDisplayTest, ExtraTextGoesOnlyToTheTrail)
{
    // Unbound, the trail hears nothing.
    ASSERT_EQ(msg_display_id(handle_of('L', 2)), 0);
    EXPECT_TRUE(s_trail.empty());
    qor_bind("msg_put_in_trl", reinterpret_cast<qor_func>(reinterpret_cast<void (*)()>(record_trail)));
    ASSERT_EQ(qor_is_bound("msg_put_in_trl"), 1);
    ASSERT_EQ(msg_display_id(handle_of('L', 2)), 0);
    ASSERT_EQ(s_shown.size(), 2u);
    EXPECT_EQ(s_shown[1].text, u"Done");
    EXPECT_EQ(s_shown[1].classification, 'D'); // 'L' is shown as 'D'
    ASSERT_EQ(s_trail.size(), 1u);
    EXPECT_EQ(s_trail[0], u"Done [detail]");
    ASSERT_EQ(msg_display_id(handle_of('I', 1)), 0);
    EXPECT_EQ(s_trail.back(), u"Open");
}

TEST_F(MsgDisplayTest, FilterAndMissingOutputFunction)
{
    EXPECT_TRUE(msg_output_enabled());
    ASSERT_GE(msg_register_output_filter(refuse_all), 0);
    EXPECT_FALSE(msg_output_enabled());
    EXPECT_EQ(msg_display_id(handle_of('I', 1)), -1);
    EXPECT_TRUE(s_shown.empty());
    ASSERT_GE(msg_register_output_filter(nullptr), 0); // an empty slot lets all pass
    EXPECT_EQ(msg_display_id(handle_of('I', 1)), 0);
    EXPECT_EQ(s_shown.size(), 1u);

    msg_set_output_function(nullptr);
    dbg_err_crash_enable(1);
    const std::string text = captured_stdout([] { EXPECT_EQ(msg_display_id(handle_of('I', 4)), 0); });
    dbg_err_crash_enable(0);
    EXPECT_EQ(text, "msg_putwstr:  Function is NULL (ORDER_DEBUG)\n");
    EXPECT_EQ(s_shown.size(), 1u);
}

TEST_F(MsgDisplayTest, RunMode744PseudoTranslatesTheLookups)
{
    set_run_mode(744);
    const char16_t* text = nullptr;
    ASSERT_EQ(msg_translate(handle_of('I', 1), &text), 1);
    EXPECT_EQ(std::u16string(text), u"[\u00D3p\u00E9n]");
    ASSERT_EQ(msg_display_id(handle_of('I', 1)), 0);
    EXPECT_EQ(s_shown.back().text, u"[\u00D3p\u00E9n]");
    // Inside msg_fmt_id the caller's buffer is the limit: no room for the
    // brackets leaves the vowels changed only.
    char16_t small[6];
    ASSERT_NE(msg_fmt_id(small, 6, handle_of('I', 1)), nullptr);
    EXPECT_EQ(std::u16string(small), u"\u00D3p\u00E9n");
}

TEST_F(MsgPseudoTranslate, BracketsTailsAndAnswers)
{
    struct Case {
        const char16_t* text;
        const char16_t* out;
        int32_t result;
    };
    const Case cases[] = {
        {u"Open", u"[\u00D3p\u00E9n]", 1},
        {u"abcdefghijklmn", u"[\u00E1bcd\u00E9fgh\u00EDjklmn\u30BD\u2116]", 1}, // 14 characters: two of the tail
        {u"<b>Open</b>", u"<b>[\u00D3p\u00E9n</b>\u30BD]", 1}, // a leading tag stays outside
        {u"%0s file", u"[%0s f\u00EDl\u00E9]", 1},
        {u"Done|||detail", u"[D\u00F3n\u00E9\u30BD]|||detail", 1},
        {u" a", u"[ \u00E1]", 1},
        {u"yes", u"YES", 0},
        {u"WQN ANSWER YES", u"YES", 0},
        {u"NO", u"NO", 0},
        {u"no way", u"[n\u00F3 w\u00E1y]", 1},
    };
    for (const Case& c : cases) {
        int32_t result = -1;
        EXPECT_EQ(pseudo(c.text, 263, &result), c.out) << narrow(c.text);
        EXPECT_EQ(result, c.result) << narrow(c.text);
    }
    // Without room for three more characters the brackets stay off.
    int32_t result = 0;
    EXPECT_EQ(pseudo(u"Open", 6, &result), u"\u00D3p\u00E9n");
    EXPECT_EQ(result, 1);
    // The tail is cut to the room left: one of its two characters.
    EXPECT_EQ(pseudo(u"abcdefghijklmn", 18), u"[\u00E1bcd\u00E9fgh\u00EDjklmn\u30BD]");
    // In place.
    char16_t buffer[32] = u"Open";
    msg_pseudo_translate(buffer, buffer, 32, 0);
    EXPECT_EQ(std::u16string(buffer), u"[\u00D3p\u00E9n]");
}

// The tail is read at the process's first pseudo-translation, which this
// test must be.
TEST_F(MsgPseudoTranslate, ShortTailGivesOnlyItsOwnCharacters)
{
    setenv("PIGLATIN_TAIL", "Z", 1);
    EXPECT_EQ(pseudo(u"abcdefghijklmn"), u"[\u00E1bcd\u00E9fgh\u00EDjklmn" u"Z]");
    EXPECT_EQ(pseudo(u"abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz"),
              u"[\u00E1bcd\u00E9fgh\u00EDjklmn\u00F3pqrst\u00FAvwxyz0123456789\u00E1bcd\u00E9fgh\u00EDjklmn\u00F3pqrst"
              u"\u00FAvwxyzZ]");
}

TEST(MsgMissingTranslation, ReportsAndTheCrashSetting)
{
    struct Case {
        const char* setting; // null: unset
        int crash;
    };
    const std::string thirty_two(32, 'x');
    const Case cases[] = {{"TRUE", 1}, {"true", 1}, {"yes", 0}, {thirty_two.c_str(), 0}, {nullptr, 0}, {"", 0}};
    for (const Case& c : cases) {
        const ForkResult result = run_in_child([&] {
            if (c.setting)
                setenv("CRASH_ON_MISSING_TRANS_ENTRY", c.setting, 1);
            else
                unsetenv("CRASH_ON_MISSING_TRANS_ENTRY");
            set_run_mode(5);
            dbg_err_crash_enable(1);
            report_missing_trans_entry(u"Save", u"ui.txt");
            report_missing_trans_entry(u"Open", u"ui.txt");
            return msg_crash_on_missing_trans();
        });
        EXPECT_EQ(result.exit_code, c.crash) << (c.setting ? c.setting : "(unset)");
        EXPECT_NE(result.out.find("MISSING_TRANS_ENTRY:  Item 'Save' is missing from the language version of ui.txt "
                                  "(INFO MESSAGE)\n"),
                  std::string::npos)
            << result.out;
        const bool crashed = result.err.find("Missing translation entry, forcing application to crash.") !=
                             std::string::npos;
        EXPECT_EQ(crashed, c.crash == 1) << result.err;
        EXPECT_EQ(result.out.find("Crash on missing translation entries enabled.") != std::string::npos, c.crash == 1);
    }
}
