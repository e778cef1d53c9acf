// The loop's handling of messages around dispatch: the message trace, the
// draining update that throws input away during playback (firing the
// global action Input for presses), the filter's F10, and the processing
// of a message handed in.
#include <gtest/gtest.h>

#include "platform/display/plat_message.h"
#include "platform/plat_env.h"
#include "platform/plat_thread.h"
#include "tests/ui/loop/loop_fixture.h"
#include "ui/loop/loop_global.h"
#include "ui/loop/loop_input.h"

namespace {

int32_t& inputs_heard()
{
    static int32_t count = 0;
    return count;
}

int hear_input(intptr_t, intptr_t)
{
    ++inputs_heard();
    return 0;
}

struct TranslateTest : LoopTest {
    void SetUp() override
    {
        LoopTest::SetUp();
        inputs_heard() = 0;
        drain();
    }
    void TearDown() override
    {
        plat_env_unset("UI_LOOP_MESSAGE_TRACE");
        _uint_reset_message_trace();
        drain();
        LoopTest::TearDown();
    }
    static void drain()
    {
        PlatMsg message;
        while (plat_peek_message_w(&message, nullptr, 0, 0, PLAT_PM_REMOVE) != 0) {
        }
    }
    static void post(uint32_t message, PlatWparam wparam = 0)
    {
        ASSERT_NE(plat_post_thread_message_w(plat_current_thread_id(), message, wparam, 0), 0);
    }
};

TEST_F(TranslateTest, TheTracePrintsTheListedMessages)
{
    plat_env_set("UI_LOOP_MESSAGE_TRACE", "0x100, 513 -5 7");
    _uint_reset_message_trace();
    PlatMsg message{};
    message.hwnd = reinterpret_cast<PlatHwnd>(uintptr_t{0x1234});
    struct Case {
        uint32_t number;
        const char* step;
        const char* want;
    };
    const Case cases[] = {
        {0x100, "junk2", "uint_update: About to junk2 msg id 100; Window is 1234\n"},
        {513, nullptr, "uint_update: About to <Unknown> msg id 201; Window is 1234\n"},
        {7, "junk", ""},
        {5, "junk", ""},
    };
    for (const Case& c : cases) {
        message.message = c.number;
        testing::internal::CaptureStdout();
        _uint_trace_message("uint_update", c.step, &message);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.want) << c.number;
    }
}

TEST_F(TranslateTest, TheUpdateThrowsInputAwayAndPressesFireTheInputAction)
{
    ASSERT_EQ(_ui_krn_global_add_action(UI_GLOBAL_ACTION_INPUT, hear_input, 0, 0), 0);
    plat_env_set("UI_LOOP_MESSAGE_TRACE", "256 512 257");
    _uint_reset_message_trace();
    post(PLAT_WM_KEYDOWN, 0x41);
    post(PLAT_WM_MOUSEMOVE);
    post(PLAT_WM_KEYUP, 0x41);
    testing::internal::CaptureStdout();
    EXPECT_EQ(uint_update(nullptr, 0), 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(inputs_heard(), 1);
    EXPECT_EQ(printed, "uint_update: About to junk2 msg id 100; Window is 0\n"
                       "uint_update: About to junk msg id 200; Window is 0\n"
                       "uint_update: About to junk msg id 101; Window is 0\n");
    PlatMsg left;
    EXPECT_EQ(plat_peek_message_w(&left, nullptr, 0, 0, PLAT_PM_NOREMOVE), 0);
}

TEST_F(TranslateTest, AMessageHandedInIsDispatchedThroughThePreviousProcedure)
{
    static std::vector<uint32_t> seen;
    seen.clear();
    const PlatWndProc previous = [](PlatHwnd, uint32_t message, PlatWparam, PlatLparam) -> PlatLresult {
        seen.push_back(message);
        return 42;
    };
    PlatMsg message{};
    message.message = PLAT_WM_SYSKEYUP;
    message.wparam = 0x79;
    PlatLresult result = 0;
    post(PLAT_WM_NULL);
    // F10 released with Alt is dropped by the filter.
    EXPECT_EQ(_uint_krn_process_event(&message, previous, &result), 0);
    EXPECT_TRUE(seen.empty());
    message.message = 0x0400;
    EXPECT_EQ(_uint_krn_process_event(&message, previous, &result), 0);
    EXPECT_EQ(seen, (std::vector<uint32_t>{0x0400}));
    EXPECT_EQ(result, 42);
}

} // namespace
