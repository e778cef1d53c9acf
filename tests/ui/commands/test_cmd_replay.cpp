// Trail replay through the started toolkit (no graphics): the header
// dropped, lines refused with their reports, a device found by the name
// before its dot, an insensitive button still replayed, data read from the
// following lines, the echo, the directives, and the process exit at the
// end of a trail that nothing listens to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coretools/services/ct_diag.h"
#include "tests/support/scratch_dir.h"
#include "tests/ui/dialogs/message_fixture.h"
#include "ui/commands/cmd_replay.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/ui_init.h"
#include "ui/database/ui_attr.h"
#include "ui/loop/loop_api.h"
#include "ui/loop/loop_global.h"
#include "ui/trails/trl_coord.h"
#include "ui/trails/trl_output.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Plays small trail files through the started toolkit and checks which actions come back, what is
// echoed to standard output and what is reported to standard error. SetUp registers a listener for
// the trail's end and builds the modeless dialog TrlIn, both kept from test to test. replay writes
// its text to a scratch file, starts the input and reads until the trail stops playing. The input,
// the coordinator and the playing flag are shared state, so reset clears them before and after
// each test, and between two replays in one test.
constexpr int32_t kAttrSensitive = 5;
constexpr int32_t kAttrSet = 31;
constexpr int32_t kActionTrailEnd = 56;

// Set to 0 as the last step of SetUp, so that only ends of the test's own trails are counted.
int s_trail_ends = 0;

// Besides counting, this listener keeps the test process alive: a trail that ends with nobody
// listening exits the process, as the last test shows.
int count_trail_end(intptr_t, intptr_t)
{
    ++s_trail_ends;
    return 0;
}

// What replay keeps of each action; the command, context and value that the reader also fills in
// are dropped.
struct read_action {
    db_handle component;
    int32_t action;
};

class TrailReplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(msgbox_start_toolkit(false), 0);
        // A static initializer runs once per process, so the listener is added once however many
        // tests run. Adding it for each test could count one end several times.
        static const bool listening = [] {
            return _ui_krn_loop_global_add_action(kActionTrailEnd, count_trail_end, 0, 0) == 0;
        }();
        ASSERT_TRUE(listening);
        reset();
        // Only the first test to run builds the dialog; later ones find it still there.
        if (_ui_krn_mgr_find_component("TrlIn", "TrlIn") == DB_HANDLE_ERROR) {
            ASSERT_EQ(ui_create_device_from_string("TrlIn", "TrlIn",
                                                   "(Dialog TrlIn (Components (CheckButton c) (PushButton ok))"
                                                   " (Resources (.Layout (Grid (Rows 1 1) (Cols 1) c ok))))\n"),
                      0);
            // Modeless, so that activating the dialog returns at once and the test can go on.
            ASSERT_EQ(ui_modify("TrlIn", "TrlIn", MSGBOX_ATTR_DIALOG_STYLE, UI_MODELESS), 0);
            ASSERT_EQ(ui_activate_device("TrlIn"), 0);
        }
        m_check = _ui_krn_mgr_find_component("TrlIn", "c");
        m_ok = _ui_krn_mgr_find_component("TrlIn", "ok");
        // The dialog outlives each test, so the button is made sensitive again after the test that
        // turns it off.
        ASSERT_EQ(ui_modify("TrlIn", "ok", kAttrSensitive, 1), 0);
        s_trail_ends = 0;
    }
    void TearDown() override { reset(); }
    static void reset()
    {
        uicmd::_ui_trail_input_reset();
        uitrl::_tc_reset();
        _ui_krn_set_trail_playing(0);
    }

    // Starts the trail and reads every action, with what was printed.
    std::vector<read_action> replay(const std::string& text, std::string* printed = nullptr,
                                    std::string* reported = nullptr)
    {
        const std::string path = m_dir / "in.txt";
        EXPECT_TRUE(write_file(path, text));
        EXPECT_EQ(uicmd::_ui_trail_set_input_file(path.c_str()), 0);
        EXPECT_EQ(uicmd::_ui_trail_input_start(), 0);
        std::vector<read_action> actions;
        // Capturing begins after the trail has started, so output from the start itself is not
        // part of what replay hands back.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // The limit of 20 reads keeps a trail that never ends from hanging the test; it also means
        // a text needing more reads would be cut short.
        for (int guard = 0; guard < 20 && _ui_krn_trail_is_playing() != 0; ++guard) {
            read_action next{DB_HANDLE_ERROR, 0};
            void* command = nullptr;
            void* context = nullptr;
            unsigned char value[UI_COMMAND_VALUE_SIZE] = {};
            // A zero answer carries no action, as for a refused line, and leaves nothing to
            // record.
            if (uicmd::_ui_trail_read_next_action(&next.component, &next.action, &command, &context, value) != 0)
                actions.push_back(next);
        }
        // Both captures are ended even when the caller wants neither text, since gtest allows only
        // one capture of a stream at a time.
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        if (printed != nullptr)
            *printed = out;
        if (reported != nullptr)
            *reported = err;
        return actions;
    }

    ScratchDir m_dir;
    db_handle m_check = DB_HANDLE_ERROR;
    db_handle m_ok = DB_HANDLE_ERROR;
};

TEST_F(TrailReplay, TheHeaderIsDroppedAndEachActionLineIsEchoed)
{
    std::string printed;
    const auto actions =
        replay("!UI trail file version 1\n!Application name  `app`\n~ Activate `TrlIn` `ok`\n", &printed);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].component, m_ok);
    EXPECT_EQ(actions[0].action, UI_ACTION_ACTIVATE);
    // The action is the third line of the text, hence the 3; neither header line is echoed.
    EXPECT_EQ(printed, "3::  ~ Activate `TrlIn` `ok`\n");
    EXPECT_EQ(s_trail_ends, 1) << "the end of the file ends the trail";
}

// The report quotes only the first character of the line. Unlike an unknown action word, a bad
// prefix does not end the trail, so the next line still gives its action.
TEST_F(TrailReplay, APlainLineWithoutTrailCallbacksIsReportedAndSkipped)
{
    std::string reported;
    const auto actions = replay("plain text\n~ Activate `TrlIn` `ok`\n", nullptr, &reported);
    EXPECT_NE(reported.find("Invalid trail file command prefix, 'p'"), std::string::npos) << reported;
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].component, m_ok);
}

TEST_F(TrailReplay, AnUnknownActionWordIsRefusedAndEndsAnUnheldTrail)
{
    const struct {
        const char* line;
        const char* report;
    } rows[] = {{"~ None `TrlIn` `ok`\n", "Invalid trail file action type 'None'"},
                {"~ Bogus `TrlIn` `ok`\n", "Invalid trail file action type 'Bogus'"},
                {"~ Commandx `c`\n", "Invalid trail file command action type 'Commandx'"}};
    for (const auto& row : rows) {
        // The rows share one test, so the state of the previous trail and the count have to be
        // cleared by hand.
        reset();
        s_trail_ends = 0;
        std::string reported;
        // The valid second line is there to be missed: if the refusal only skipped its own line,
        // this one would give an action.
        const auto actions = replay(std::string(row.line) + "~ Activate `TrlIn` `ok`\n", nullptr, &reported);
        EXPECT_NE(reported.find(row.report), std::string::npos) << reported;
        EXPECT_TRUE(actions.empty()) << row.line;
        EXPECT_EQ(s_trail_ends, 1) << "the out-of-sequence step ends a trail that is not held";
    }
}

TEST_F(TrailReplay, ADeviceNameWithADotFindsTheDeviceNamedBeforeIt)
{
    EXPECT_EQ(uicmd::_ui_trail_find_component("TrlIn.2", "ok"), m_ok);
    // A component with the same name as the device, dot included, means the dialog itself, so both
    // names have to be shortened alike.
    EXPECT_EQ(uicmd::_ui_trail_find_component("TrlIn.2", "TrlIn.2"), _ui_krn_mgr_find_component("TrlIn", "TrlIn"));
    EXPECT_EQ(uicmd::_ui_trail_find_component("Nothing.2", "ok"), DB_HANDLE_ERROR);
}

// Insensitivity gives only a warning here: the message says the action cannot be done, yet the
// action is returned to the caller.
TEST_F(TrailReplay, AnInsensitiveButtonIsReportedAndStillReplayed)
{
    ASSERT_EQ(ui_modify("TrlIn", "ok", kAttrSensitive, 0), 0);
    std::string reported;
    const auto actions = replay("~ Activate `TrlIn` `ok`\n", nullptr, &reported);
    EXPECT_NE(reported.find("Component: ok is not available (insensitive). Cannot do action: Activate"),
              std::string::npos)
        << reported;
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].component, m_ok);
}

TEST_F(TrailReplay, ALineForADialogUnderAModalOneIsRefusedWithTheBlockingDialog)
{
    ASSERT_EQ(ui_create_device_from_string("TrlModal", "TrlModal",
                                           "(Dialog TrlModal (Components (PushButton b))"
                                           " (Resources (.Layout (Grid (Rows 1) (Cols 1) b))))\n"),
              0);
    // While this dialog is up it blocks TrlIn, so the first line of the trail must be refused and
    // the second accepted.
    ASSERT_EQ(ui_modify("TrlModal", "TrlModal", MSGBOX_ATTR_DIALOG_STYLE, UI_APPLICATION_MODAL), 0);
    const std::string path = m_dir / "blocked.txt";
    ASSERT_TRUE(write_file(path, "~ Activate `TrlIn` `ok`\n~ Activate `TrlModal` `b`\n"));
    ASSERT_EQ(uicmd::_ui_trail_set_input_file(path.c_str()), 0);
    ASSERT_EQ(uicmd::_ui_trail_input_start(), 0);
    ASSERT_EQ(uitrl::_tc_set_hold_on_oos(1), 0) << "held: the trail goes on after the refusal";
    std::string reported;
    // Starts at a value the checks do not accept, so the test fails if the callback below never
    // runs.
    int first = -1;
    db_handle second = DB_HANDLE_ERROR;
    // Arranged before the activation, because activating a modal dialog does not return until the
    // dialog is exited. The reads have to happen while it is up, so the callback does them and
    // then closes it.
    msgbox_when_shown([&] {
        db_handle component = DB_HANDLE_ERROR;
        int32_t action = 0;
        void* command = nullptr;
        void* context = nullptr;
        unsigned char value[UI_COMMAND_VALUE_SIZE] = {};
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        first = uicmd::_ui_trail_read_next_action(&component, &action, &command, &context, value);
        (void)uitrl::_tc_set_hold_on_oos(0);
        // The held line comes again first; the modal dialog's line follows.
        char16_t* again = nullptr;
        (void)uitrl::_tc_next_record(&again);
        // The record handed out by _tc_next_record belongs to the caller.
        freemem(again);
        // The answer 1 means that an action was read; on a refusal second keeps its error value
        // and the check below fails.
        if (uicmd::_ui_trail_read_next_action(&component, &action, &command, &context, value) == 1)
            second = component;
        (void)testing::internal::GetCapturedStdout();
        reported = testing::internal::GetCapturedStderr();
        (void)ui_exit_device("TrlModal", 0);
    });
    (void)ui_activate_device("TrlModal");
    EXPECT_EQ(first, 0);
    EXPECT_NE(reported.find("Device: TrlIn, is blocked by device TrlModal. Cannot do action: Activate, on component: ok"),
              std::string::npos)
        << reported;
    EXPECT_EQ(second, _ui_krn_mgr_find_component("TrlModal", "b")) << "the modal dialog's own line replays";
    (void)ui_destroy_device("TrlModal");
}

TEST_F(TrailReplay, ValuesComeFromTheLineOrFromTheFollowingLines)
{
    // Starts from 0, so that the 1 found later can only come from the trail.
    ASSERT_EQ(ui_modify("TrlIn", "c", kAttrSet, 0), 0);
    const auto same_line = replay("~ Activate `TrlIn` `c` 1\n");
    ASSERT_EQ(same_line.size(), 1u);
    EXPECT_EQ(same_line[0].component, m_check);
    EXPECT_EQ(_ui_attr_retrieve_int(m_check, kAttrSet), 1);
    reset();
    // The backslash ends the line without a value, and the 0 is taken from the line after it. That
    // line is used up as data, so two actions come back and not three.
    const auto next_line = replay("~ Activate `TrlIn` `c` \\\n 0\n~ Activate `TrlIn` `ok`\n");
    ASSERT_EQ(next_line.size(), 2u);
    EXPECT_EQ(_ui_attr_retrieve_int(m_check, kAttrSet), 0);
    EXPECT_EQ(next_line[1].component, m_ok);
}

TEST_F(TrailReplay, DirectivesChangeTheRunModeAndTheApiTrace)
{
    // Run mode and trace setting belong to the process, so both are saved here and put back at the
    // end for the tests that follow.
    const int32_t mode = get_run_mode();
    const int32_t apis = _ui_get_debug_apis();
    std::string reported;
    (void)replay("~ Activate `TrlIn` `ok`\n!run_mode 5\n!!> trl_debug ui_debug_apis_on\n~ Activate `TrlIn` `ok`\n",
                 nullptr, &reported);
    EXPECT_EQ(get_run_mode(), 5);
    EXPECT_EQ(_ui_get_debug_apis(), 1);
    EXPECT_NE(reported.find("Changing run mode in trail to 5"), std::string::npos) << reported;
    (void)_ui_set_debug_apis(apis);
    (void)set_run_mode(mode);
}

TEST_F(TrailReplay, WithNothingListeningTheEndOfTheTrailEndsTheProcess)
{
    const std::string path = m_dir / "end.txt";
    ASSERT_TRUE(write_file(path, "~ Activate `TrlIn` `ok`\n"));
    // The block runs in a child process, so forgetting the listeners there does not touch this
    // one. The exit codes tell the outcomes apart: 3 if the trail could not start, 4 if the reads
    // came to an end without an exit, 0 for the expected exit. The text is matched against the
    // child's standard error.
    EXPECT_EXIT(
        {
            _ui_krn_global_forget_actions();
            if (uicmd::_ui_trail_set_input_file(path.c_str()) != 0 || uicmd::_ui_trail_input_start() != 0)
                std::exit(3);
            for (int i = 0; i < 3; ++i) {
                // One read gives the action and a later one meets the end of the file; three are
                // enough for a trail of one line.
                db_handle component = DB_HANDLE_ERROR;
                int32_t action = 0;
                void* command = nullptr;
                void* context = nullptr;
                unsigned char value[UI_COMMAND_VALUE_SIZE] = {};
                (void)uicmd::_ui_trail_read_next_action(&component, &action, &command, &context, value);
            }
            std::exit(4);
        },
        testing::ExitedWithCode(0), "Unable to continue processing input - Exiting\\.\n");
}

} // namespace
