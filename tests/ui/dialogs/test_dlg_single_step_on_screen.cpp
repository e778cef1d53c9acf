// The single-step dialogs on the X server, polled as replay polls them
// before each trail action over a trail file read by the coordinator:
// the simple dialog of the normal run mode, the full one with its
// accelerators, run-to, pause mode and the out-of-sequence message, the
// trail list with its highlighted line, and the end of the input. While a
// trail is stepped the toolkit holds timers back, so what the user does
// inside a dialog runs from the main-thread callback queue, once the
// dialog waiting for it is shown, and is sent through XTest.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "coretools/services/ct_diag.h"
#include "tests/support/scratch_dir.h"
#include "tests/ui/components/on_screen_fixture.h"
#include "ui/commands/cmd_replay.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/dialogs/dlg_message.h"
#include "ui/dialogs/dlg_single_step.h"
#include "ui/loop/loop_api.h"
#include "ui/trails/trl_coord.h"

#ifdef ON_SCREEN_HAVE_XTEST
#include <X11/keysym.h>

namespace {

enum : int32_t {
    SSO_ATTR_LABEL = 2,
    SSO_ATTR_SENSITIVE = 5,
    SSO_ATTR_DIALOG_STYLE = 16,
    SSO_ATTR_HELP_TEXT = 25,
    SSO_ATTR_MAPPED = 43,
    SSO_ATTR_INTEGER = 115,
    SSO_ATTR_ACCELERATOR = 209,
    SSO_ATTR_STRING = 250,
    SSO_ATTR_MANAGED = 313,
    SSO_ATTR_RICH_VALUE = 508,
    SSO_ATTR_ACTIVATED = 567,
    SSO_GLOBAL_COMPONENT_EXIST = 6006,
};

constexpr const char* kStep = UI_SINGLE_STEP_DEVICE;
constexpr const char* kList = UI_SINGLE_STEP_TRAIL_DEVICE;
constexpr int kTrailLines = 60;

bool sso_exists(const char* name)
{
    int32_t status = 0;
    return ui_global_do_operation(SSO_GLOBAL_COMPONENT_EXIST, name, name, &status) == 0 && status == 1;
}

// ---- What the user does inside a dialog's loop ------------------------------------------

struct sso_pending_action {
    const char* dialog; // runs once this dialog is shown and active
    std::function<void()> run;
};

std::vector<sso_pending_action>& sso_actions()
{
    static std::vector<sso_pending_action> queue;
    return queue;
}

// The number of polls that returned so far, and for each action run the
// poll it ran in.
int& sso_polls_done()
{
    static int count = 0;
    return count;
}
std::vector<int>& sso_ran_in()
{
    static std::vector<int> polls;
    return polls;
}

bool sso_shown_and_active(const char* dialog)
{
    return sso_exists(dialog) && msgbox_integer(dialog, dialog, SSO_ATTR_MANAGED) == 1 &&
           msgbox_integer(dialog, dialog, SSO_ATTR_ACTIVATED) == 1;
}

void sso_run_next_action(intptr_t tries, intptr_t)
{
    if (sso_actions().empty())
        return;
    if (!sso_shown_and_active(sso_actions().front().dialog) && tries < 1500) {
        // Not drawn yet: the loop reads the window system's events and
        // comes back here.
        usleep(2000);
        (void)_main_thread_add_callback(sso_run_next_action, tries + 1, 0);
        return;
    }
    sso_pending_action next = std::move(sso_actions().front());
    sso_actions().erase(sso_actions().begin());
    (void)ui_update();
    sso_ran_in().push_back(sso_polls_done());
    next.run();
}

// Runs the action in the next loop that shows the dialog.
void sso_when_shown(const char* dialog, std::function<void()> run)
{
    sso_actions().push_back({dialog, std::move(run)});
    ASSERT_EQ(_main_thread_add_callback(sso_run_next_action, 0, 0), 1);
}

// Replay's poll before a trail action; counts the polls.
int sso_poll()
{
    const int answer = uicmd::_ui_trail_poll_coordinator();
    ++sso_polls_done();
    return answer;
}

// What pressing a button does besides its own action.
std::function<void()>& sso_on_press()
{
    static std::function<void()> step;
    return step;
}

int sso_pressed(intptr_t, intptr_t)
{
    if (sso_on_press())
        std::exchange(sso_on_press(), nullptr)();
    return 0;
}

// The message box's lines joined by line feeds.
std::string sso_message_text()
{
    std::string text;
    for (int line = 0;; ++line) {
        const std::string component = "message." + std::to_string(line);
        const std::string shown = msgbox_wide_text(UI_MESSAGE_DIALOG_NAME, component.c_str(), SSO_ATTR_LABEL);
        if (shown == "<none>")
            return text;
        text += (line > 0 ? "\n" : "") + shown;
    }
}

// The lines of the trail list that carry the highlight.
std::vector<int> sso_highlighted()
{
    std::string rich = msgbox_wide_text(kList, "text_area", SSO_ATTR_RICH_VALUE);
    std::transform(rich.begin(), rich.end(), rich.begin(), [](unsigned char c) { return std::tolower(c); });
    std::vector<int> lines;
    int line = 0;
    size_t start = 0;
    for (;;) {
        const size_t end = rich.find('\n', start);
        if (rich.substr(start, end == std::string::npos ? std::string::npos : end - start).find("#00ff00") !=
            std::string::npos)
            lines.push_back(line);
        if (end == std::string::npos)
            return lines;
        start = end + 1;
        ++line;
    }
}

struct SingleStepOnScreen : onscreen::PointerOnScreenTest {
    ScratchDir scratch;
    std::string trail;

    void SetUp() override
    {
        onscreen::PointerOnScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // A dialog nobody answers would hold the test for ever: the
        // process ends instead, which fails the test.
        alarm(120);
        (void)ui_global_modify(onscreen::GLOBAL_NATIVE_INSTANCE,
                               static_cast<void*>(plat_get_module_handle_w(nullptr)));
        ASSERT_EQ(msgbox_start_toolkit(true), 0);
        sso_actions().clear();
        sso_ran_in().clear();
        sso_polls_done() = 0;
        std::string text;
        for (int n = 1; n <= kTrailLines; ++n)
            text += n == 3 ? "~ Activate `<b>bold</b> &amp; &lt;` `x`\n" : "~ Activate `main` `button" + std::to_string(n) + "`\n";
        trail = scratch / "steps.txt";
        ASSERT_TRUE(write_file(trail, text));
        ASSERT_EQ(uitrl::_tc_open_input(trail.c_str()), 1);
        onscreen::running_dialog() = kStep;
    }
    void TearDown() override
    {
        alarm(0);
        onscreen::PointerOnScreenTest::TearDown();
    }

    // Reads records until the one of the line is delivered.
    static void advance_to(int32_t line)
    {
        while (uitrl::_tc_get_line_number() < line) {
            char16_t* record = nullptr;
            ASSERT_EQ(uitrl::_tc_next_record(&record), 1) << "the trail ended before line " << line;
            freemem(record);
        }
    }
    // Reads the rest of the trail; its end closes the input.
    static void read_to_end()
    {
        for (;;) {
            char16_t* record = nullptr;
            const int more = uitrl::_tc_next_record(&record);
            freemem(record);
            if (more == 0)
                return;
        }
    }
    void click(const char* dialog, const char* component) const
    {
        ui_rect rect{-1, -1, 0, 0};
        (void)ui_do_operation(dialog, component, onscreen::OP_GET_COMP_SCREEN_RECT, &rect);
        onscreen::click_centre(x(), rect);
    }
    void keys(std::vector<KeySym> held, KeySym key) const
    {
        for (KeySym modifier : held)
            XTestFakeKeyEvent(x(), XKeysymToKeycode(x(), modifier), True, 0);
        onscreen::key(x(), key);
        for (KeySym modifier : held)
            XTestFakeKeyEvent(x(), XKeysymToKeycode(x(), modifier), False, 0);
        XSync(x(), False);
    }
    // Answers the message box shown next with Return, keeping its title
    // and text.
    void answer_message(std::vector<std::string>* seen) const
    {
        sso_when_shown(UI_MESSAGE_DIALOG_NAME, [this, seen] {
            seen->push_back(msgbox_wide_text(UI_MESSAGE_DIALOG_NAME, UI_MESSAGE_DIALOG_NAME, SSO_ATTR_LABEL) + "|" +
                            sso_message_text());
            onscreen::key(x(), XK_Return);
        });
    }
    static std::string sensitivity()
    {
        std::string shown;
        for (const char* name : {"step", "continue", "end", "run", "line", "show_file", "pause_resume"})
            shown += std::to_string(msgbox_integer(kStep, name, SSO_ATTR_SENSITIVE));
        return shown;
    }
};

} // namespace

// The normal run mode: the simple dialog blocks at each line until Step,
// stays on the screen without blocking in between, lets the trail run on
// Continue and ends it on End; the end of the input shows it once more.
TEST_F(SingleStepOnScreen, TheSimpleDialogStepsContinuesEndsAndComesOnceMoreAtTheEnd)
{
    (void)set_run_mode(RUN_MODE_NORMAL);
    EXPECT_EQ(_ui_trail_single_step_active(), 0);
    uicmd::_ui_trail_directive("!single_step_mode");
    EXPECT_EQ(_ui_trail_single_step_active(), 1);
    advance_to(1);
    std::string title;
    std::string buttons;
    sso_when_shown(kStep, [&] {
        title = msgbox_wide_text(kStep, kStep, SSO_ATTR_LABEL);
        for (const char* name : {"step", "continue", "end", "run", "line", "pause_resume"})
            buttons += sso_exists(kStep) && msgbox_wide_text(kStep, name, SSO_ATTR_LABEL) != "<none>"
                           ? msgbox_wide_text(kStep, name, SSO_ATTR_LABEL) + " "
                           : "";
        click(kStep, "step");
    });
    EXPECT_EQ(sso_poll(), 1);
    EXPECT_EQ(title, "Single Step Trail");
    EXPECT_EQ(buttons, "&Step &Continue &End ");
    EXPECT_EQ(msgbox_integer(kStep, kStep, SSO_ATTR_DIALOG_STYLE), UI_MODELESS);

    // The next line blocks again.
    advance_to(2);
    sso_when_shown(kStep, [&] { click(kStep, "step"); });
    EXPECT_EQ(sso_poll(), 1);
    EXPECT_EQ(sso_ran_in(), (std::vector<int>{0, 1}));

    // Continue: replay leaves single step and runs without the dialog.
    advance_to(3);
    sso_when_shown(kStep, [&] { click(kStep, "continue"); });
    EXPECT_EQ(sso_poll(), 2);
    EXPECT_EQ(uitrl::_tc_get_single_step(), 0);
    EXPECT_EQ(_ui_trail_single_step_active(), 0);
    advance_to(4);
    EXPECT_EQ(sso_poll(), -1);
    EXPECT_EQ(sso_ran_in().size(), 3u);

    // End ends the trail and takes the dialog away.
    (void)uitrl::_tc_set_single_step(1);
    advance_to(5);
    sso_when_shown(kStep, [&] { click(kStep, "end"); });
    EXPECT_EQ(sso_poll(), 0);
    EXPECT_FALSE(sso_exists(kStep));

    // The input's end shows the dialog once more.
    sso_when_shown(kStep, [&] { click(kStep, "end"); });
    read_to_end();
    EXPECT_FALSE(sso_exists(kStep));
    EXPECT_EQ(sso_ran_in().size(), 5u);
    EXPECT_EQ(uitrl::_tc_input_is_open(), 0);
    EXPECT_EQ(_ui_trail_single_step_active(), 0);
    EXPECT_EQ(get_run_mode(), RUN_MODE_NORMAL);
}

// The other run modes: the title carries the line, the keys press the
// buttons whose help names them, and Run to lets the lines before it
// replay without stopping; a line at or below the current one blocks again.
TEST_F(SingleStepOnScreen, TheFullDialogRunsToALineAndItsKeysPressItsButtons)
{
    ASSERT_EQ(get_run_mode(), RUN_MODE_SINGLE_STEP);
    advance_to(10);
    std::string title;
    std::vector<std::string> helps;
    sso_when_shown(kStep, [&] {
        title = msgbox_wide_text(kStep, kStep, SSO_ATTR_LABEL);
        for (const char* name : {"step", "continue", "end", "run"})
            helps.push_back(msgbox_wide_text(kStep, name, SSO_ATTR_HELP_TEXT) + "=" +
                            msgbox_wide_text(kStep, name, SSO_ATTR_ACCELERATOR));
        (void)ui_modify(kStep, "line", SSO_ATTR_INTEGER, 40);
        keys({XK_Control_L}, XK_F10);
    });
    EXPECT_EQ(sso_poll(), 1);
    EXPECT_EQ(title, "Single Step Trail: 10\n");
    ASSERT_EQ(helps.size(), 4u);
    for (const std::string& help : helps) {
        const size_t equals = help.find('=');
        EXPECT_NE(equals, 0u) << help;
        EXPECT_EQ(help.substr(0, equals), help.substr(equals + 1));
    }
    EXPECT_NE(helps[0], helps[3]);

    // Lines 11 to 39 replay without stopping; line 40 blocks, F10 steps.
    int32_t blocked_at = 0;
    sso_when_shown(kStep, [&] {
        blocked_at = uitrl::_tc_get_line_number();
        keys({}, XK_F10);
    });
    for (int32_t line = 11; line <= 40; ++line) {
        advance_to(line);
        EXPECT_EQ(sso_poll(), 1) << line;
    }
    EXPECT_EQ(blocked_at, 40);
    EXPECT_EQ(sso_ran_in(), (std::vector<int>{0, 30}));

    // Run to the current line: the same poll blocks again, with the
    // run-to line cleared, and F5 continues from there: replay leaves
    // single step, and outside the single-step run mode nothing stops it.
    advance_to(41);
    sso_when_shown(kStep, [&] {
        (void)ui_modify(kStep, "line", SSO_ATTR_INTEGER, 41);
        // The next action waits for Run to to be pressed.
        sso_on_press() = [this] { sso_when_shown(kStep, [this] { keys({}, XK_F5); }); };
        (void)ui_add_action_callback(kStep, "run", UI_ACTION_ACTIVATE, sso_pressed, 0, 0);
        keys({XK_Control_L}, XK_F10);
    });
    EXPECT_EQ(sso_poll(), 2);
    EXPECT_EQ(sso_ran_in(), (std::vector<int>{0, 30, 31, 31}));
    EXPECT_EQ(get_run_mode(), -1);
    advance_to(42);
    EXPECT_EQ(sso_poll(), -1);

    // Shift+F5 ends the trail and takes the dialog away.
    (void)set_run_mode(RUN_MODE_SINGLE_STEP);
    advance_to(43);
    sso_when_shown(kStep, [&] { keys({XK_Shift_L}, XK_F5); });
    EXPECT_EQ(sso_poll(), 0);
    EXPECT_EQ(sso_ran_in().size(), 5u);
    EXPECT_FALSE(sso_exists(kStep));
    EXPECT_EQ(get_run_mode(), -1);

    // Without an input nothing is stepped, whatever the run mode: the
    // program's timers run again.
    (void)set_run_mode(RUN_MODE_SINGLE_STEP);
    EXPECT_EQ(_ui_trail_single_step_active(), 1);
    read_to_end();
    EXPECT_FALSE(sso_exists(kStep));
    EXPECT_EQ(_ui_trail_single_step_active(), 0);
}

// Pause mode, by the button and by a line out of sequence: the warning
// of the button comes once, the out-of-sequence message every time; while
// paused the stepping components are insensitive and the trail is not
// stepped; Resume switches back.
TEST_F(SingleStepOnScreen, PauseModeWarnsOnceAndAnOutOfSequenceLineEntersItEveryTime)
{
    std::vector<std::string> seen;
    advance_to(5);
    sso_when_shown(kStep, [&] {
        answer_message(&seen);
        click(kStep, "pause_resume");
    });
    EXPECT_EQ(sso_poll(), 4);
    const std::string warning = "Switch to pause mode|Actions whilst in pause mode can prevent the running of the "
                                "trail when you switch to resume mode.";
    std::string flat = seen.empty() ? std::string() : seen[0];
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    EXPECT_EQ(flat, warning);
    EXPECT_EQ(msgbox_wide_text(kStep, "pause_resume", SSO_ATTR_LABEL), "Resume");
    EXPECT_EQ(uitrl::_tc_get_single_step(), 0);

    // Paused: only Show File and Resume act; Resume says nothing.
    std::string paused;
    advance_to(6);
    sso_when_shown(kStep, [&] {
        paused = sensitivity();
        click(kStep, "pause_resume");
    });
    EXPECT_EQ(sso_poll(), 4);
    EXPECT_EQ(paused, "0000011");
    EXPECT_EQ(sensitivity(), "1111111");
    EXPECT_EQ(msgbox_wide_text(kStep, "pause_resume", SSO_ATTR_LABEL), "Pause");
    EXPECT_EQ(uitrl::_tc_get_single_step(), 1);

    // The second pause shows no warning.
    advance_to(7);
    sso_when_shown(kStep, [&] { click(kStep, "pause_resume"); });
    EXPECT_EQ(sso_poll(), 4);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(msgbox_wide_text(kStep, "pause_resume", SSO_ATTR_LABEL), "Resume");
    advance_to(8);
    sso_when_shown(kStep, [&] { click(kStep, "pause_resume"); });
    EXPECT_EQ(sso_poll(), 4);

    // A line out of sequence pauses with its message, each time, and the
    // line is kept for another try.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        answer_message(&seen);
        EXPECT_EQ(uitrl::_tc_out_of_sequence(), 1);
        ASSERT_EQ(seen.size(), 1u + static_cast<size_t>(round));
        EXPECT_EQ(seen.back(), "OOS Interception|The trail file has gone out of sequence,\n"
                               "entering pause mode to allow any necessary actions to be done.");
        EXPECT_EQ(msgbox_wide_text(kStep, "pause_resume", SSO_ATTR_LABEL), "Resume");
        EXPECT_EQ(msgbox_integer(kStep, kStep, SSO_ATTR_DIALOG_STYLE), UI_MODELESS);
        sso_when_shown(kStep, [&] { click(kStep, "pause_resume"); });
        EXPECT_EQ(sso_poll(), 4);
        EXPECT_EQ(msgbox_wide_text(kStep, "pause_resume", SSO_ATTR_LABEL), "Pause");
    }

    // The coordinator back in single step after a line out of sequence
    // switches pause mode as such a line does: in with the message, then
    // out without one; the dialog stays up without blocking.
    const size_t messages = seen.size();
    answer_message(&seen);
    EXPECT_EQ(uitrl::_tc_call_status_func(UI_STEP_OUT_OF_SEQUENCE), 4);
    ASSERT_EQ(seen.size(), messages + 1);
    EXPECT_EQ(seen.back().substr(0, seen.back().find('|')), "OOS Interception");
    EXPECT_EQ(msgbox_wide_text(kStep, "pause_resume", SSO_ATTR_LABEL), "Resume");
    EXPECT_EQ(uitrl::_tc_call_status_func(UI_STEP_OUT_OF_SEQUENCE), 4);
    EXPECT_EQ(seen.size(), messages + 1);
    EXPECT_EQ(msgbox_wide_text(kStep, "pause_resume", SSO_ATTR_LABEL), "Pause");
    EXPECT_EQ(msgbox_integer(kStep, kStep, SSO_ATTR_DIALOG_STYLE), UI_MODELESS);

    // The end of the input takes the dialog away and lets go of the trail:
    // a later line out of sequence is not intercepted.
    read_to_end();
    EXPECT_FALSE(sso_exists(kStep));
    EXPECT_EQ(uitrl::_tc_get_hold_on_oos(), 0);
}

// The trail list: made once however often it is asked for, the file shown
// as it is (markup characters included) with numbered lines, and the
// highlight on the current line; the end of the input takes both dialogs
// away.
TEST_F(SingleStepOnScreen, TheTrailListShowsTheFileAsItIsAndFollowsTheCurrentLine)
{
    advance_to(2);
    std::string listed;
    std::string title;
    std::vector<int> first;
    sso_when_shown(kStep, [&] {
        sso_when_shown(kList, [&] {
            listed = msgbox_text(kList, "text_area", SSO_ATTR_STRING);
            title = msgbox_wide_text(kList, kList, SSO_ATTR_LABEL);
            first = sso_highlighted();
            // The list covers the step dialog's Step.
            (void)ui_push_action(kStep, "step", UI_ACTION_ACTIVATE);
        });
        click(kStep, "show_file");
    });
    EXPECT_EQ(sso_poll(), 1);
    std::string expected;
    for (int n = 1; n <= kTrailLines; ++n)
        expected += std::to_string(n) + ".  " +
                    (n == 3 ? "~ Activate `<b>bold</b> &amp; &lt;` `x`" : "~ Activate `main` `button" + std::to_string(n) + "`") +
                    "\n";
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(title, trail);
    EXPECT_EQ(first, std::vector<int>{1});

    // Hidden by its Close, shown again by Show File: the same list, with
    // the highlight on the line read since.
    ASSERT_EQ(ui_push_action(kList, "close_pb", UI_ACTION_ACTIVATE), 0);
    ASSERT_EQ(ui_global_do_operation(6057), 0);
    EXPECT_EQ(msgbox_integer(kList, kList, SSO_ATTR_MAPPED), 0);
    advance_to(3);
    std::vector<int> moved;
    sso_when_shown(kStep, [&] {
        moved = sso_highlighted();
        sso_on_press() = [] { (void)ui_push_action(kStep, "step", UI_ACTION_ACTIVATE); };
        (void)ui_add_action_callback(kStep, "show_file", UI_ACTION_ACTIVATE, sso_pressed, 0, 0);
        click(kStep, "show_file");
    });
    EXPECT_EQ(sso_poll(), 1);
    EXPECT_EQ(moved, std::vector<int>{2});
    EXPECT_EQ(msgbox_integer(kList, kList, SSO_ATTR_MAPPED), 1);
    EXPECT_EQ(msgbox_text(kList, "text_area", SSO_ATTR_STRING), expected);
    advance_to(4);
    _ui_single_step_highlight(uitrl::_tc_get_line_number());
    EXPECT_EQ(sso_highlighted(), std::vector<int>{3});
    EXPECT_EQ(msgbox_text(kList, "text_area", SSO_ATTR_STRING), expected);

    read_to_end();
    EXPECT_FALSE(sso_exists(kStep));
    EXPECT_FALSE(sso_exists(kList));
}

#endif
