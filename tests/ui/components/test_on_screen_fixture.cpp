// The on-screen fixture itself: a step that runs a nested loop (a message
// box inside the dialog's) leaves no timer of its own to run again, early
// or in a later dialog; and its safety timer ends a stuck dialog even when
// the process first started the toolkit without graphics.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/display/plat_message.h"
#include "tests/ui/components/on_screen_fixture.h"
#include "tests/ui/dialogs/message_fixture.h"
#include "ui/dialogs/dlg_message.h"
#include "ui/kernel/ui_init.h"

namespace {

// A dialog of one label, named name in its text.
std::string osf_dialog_text(const std::string& name)
{
    return "(Dialog " + name + " (Components (SubLayout " + name + "l)) (Resources (.Label \"" + name +
           "\")\n"
           "  (.Layout (Grid (Rows 1) (Cols 1) " +
           name +
           "l))))\n"
           "(Layout " +
           name + "l (Components (Label t)) (Resources (.Label \"t\") (.Layout (Grid (Rows 1) (Cols 1) t))))\n";
}

struct OnScreenFixture : ::testing::Test {
    void SetUp() override
    {
        if (!onscreen::have_display())
            GTEST_SKIP() << "no X display";
    }
    void TearDown() override { onscreen::give_up_after() = 20000; }
};

// The step's own timer comes round every 50 ms while the box's loop runs
// inside the step: the box's button is pressed by the step due after
// 400 ms, not earlier, and a dialog run afterwards sees no step of the
// first run.
TEST_F(OnScreenFixture, AStepRunningANestedLoopLeavesNoTimerBehind)
{
    uint32_t shown_at = 0;
    uint32_t pressed_at = 0;
    int box = -1;
    std::string printed;
    const int answer = onscreen::run_dialog(
        "OsfNested", "OsfNested", osf_dialog_text("OsfNested"),
        [&] {
            onscreen::later(50, [&] {
                onscreen::later(400, [&] {
                    pressed_at = plat_get_tick_count();
                    (void)ui_push_action(UI_MESSAGE_DIALOG_NAME, "ok", UI_ACTION_ACTIVATE);
                });
                shown_at = plat_get_tick_count();
                box = ui_message_dialog(0, u"Nested", u"A loop inside a step", 0, UI_MESSAGE_OK, UI_MESSAGE_OK);
                onscreen::later(50, [] { (void)ui_exit_device("OsfNested", 1); });
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(box, UI_MESSAGE_OK);
    EXPECT_GE(pressed_at - shown_at, 350u);

    int ran = 0;
    const int later_answer = onscreen::run_dialog(
        "OsfAfter", "OsfAfter", osf_dialog_text("OsfAfter"),
        [&] {
            onscreen::later(700, [&] {
                ++ran;
                (void)ui_exit_device("OsfAfter", 2);
            });
        },
        &printed);
    EXPECT_EQ(later_answer, 2) << printed;
    EXPECT_EQ(ran, 1);
}

// The process's first start is without graphics (as a headless test earlier
// in it would make it): the dialog still runs on the X server, and a step
// that never ends it is ended by the safety timer.
TEST_F(OnScreenFixture, TheSafetyTimerEndsAStuckDialogAfterAHeadlessStart)
{
    ASSERT_EQ(msgbox_start_toolkit(false), 0);
    onscreen::give_up_after() = 300;
    bool stepped = false;
    std::string printed;
    const uint32_t start = plat_get_tick_count();
    const int answer = onscreen::run_dialog("OsfStuck", "OsfStuck", osf_dialog_text("OsfStuck"),
                                            [&] { stepped = true; }, &printed);
    EXPECT_EQ(answer, onscreen::STUCK) << printed;
    EXPECT_TRUE(stepped);
    EXPECT_GE(plat_get_tick_count() - start, 250u);
    EXPECT_NE(_ui_get_display_kind(), UI_DISPLAY_NONE);
}

} // namespace
