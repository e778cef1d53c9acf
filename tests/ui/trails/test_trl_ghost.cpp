// Ghost session recording through the started toolkit: the option words,
// the copies of the files found, the records of modified attributes,
// executed operations and callback blocks in the output trail, and the
// copy of the trail text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/plat_env.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"
#include "tests/ui/dialogs/message_fixture.h"
#include "tests/ui/trails/trail_capture.h"
#include "ui/commands/cmd_replay.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/images/img_codec.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_trace.h"
#include "ui/loop/loop_api.h"
#include "ui/trails/trl_coord.h"
#include "ui/trails/trl_ghost.h"
#include "ui/trails/trl_output.h"
#include "zarevud/rtlcore/memmgr.h"

namespace ghost_record_tests {

using namespace trail_capture;


// The tests start the trail with the application name "app", and records() cuts off exactly this
// text, so the name here must stay the one that started() passes.
const char* const kHeader = "!UI trail file version 1\n!Application name  `app`\n";

// Each test gets its own scratch directory for the trail and the copies, while the recorder's
// state, the environment and the test dialog belong to the process. SetUp and TearDown therefore
// both reset that state, and a test must not rely on being the first to run.
class GhostRecording : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body but still run TearDown, so
        // the clean-up below has to cope with a half-finished start.
        ASSERT_EQ(msgbox_start_toolkit(false), 0);
        // The three resets come before the environment is set, so that nothing decided or counted
        // in an earlier test, such as the number of the next copy, carries over into this one.
        uitrl::_tc_reset();
        uitrl::_ui_trail_output_reset();
        uitrl::_ui_ghost_reset();
        ASSERT_TRUE(plat_env_set("UI_GHOST_SESSION", "1"));
        ASSERT_TRUE(plat_env_set("UI_GHOST_OPTIONS", "RECORD trail"));
        // The numbered copies (ghost000001.res and so on) and the trail copy ghost.txt are made in
        // this directory, which is why the tests look for them under m_dir.
        ASSERT_TRUE(plat_env_set("UI_GHOST_DIRECTORY", m_dir.path().c_str()));
    }
    void TearDown() override
    {
        (void)plat_env_unset("UI_GHOST_SESSION");
        (void)plat_env_unset("UI_GHOST_OPTIONS");
        (void)plat_env_unset("UI_GHOST_DIRECTORY");
        // The variables are already gone here, so a recorder that looks at them again after its
        // reset finds no session. The scratch directory is removed only after TearDown, when the
        // fixture is destroyed, so files closed by these resets still have their directory.
        uitrl::_ui_ghost_reset();
        uitrl::_tc_reset();
        uitrl::_ui_trail_output_reset();
        (void)uitrl::_ui_trail_set_output_enabled(0);
    }
    // Starts the output trail; the records then follow its header.
    std::string started()
    {
        // The checks in this helper are EXPECT and not ASSERT because a fatal assertion can be
        // used only in a function that returns void. The file has to be named before the output is
        // started.
        const std::string path = m_dir / "out.txt";
        EXPECT_EQ(uitrl::_ui_trail_set_output_file(path.c_str()), 0);
        EXPECT_EQ(uitrl::_ui_trail_output_start("app"), 0);
        return path;
    }
    // Ends the recording to read it back, so a test calls it after the last hook call whose record
    // it wants to see. Text without the expected header is returned whole, which lets the failing
    // comparison show what was really written.
    std::string records(const std::string& path)
    {
        uitrl::_tc_reset(); // flushes and closes the output
        const std::string text = read_all(path);
        // A search with rfind from position 0 can match only at the very start, so this is a test
        // for a prefix.
        return text.rfind(kHeader, 0) == 0 ? text.substr(std::string(kHeader).size()) : text;
    }
    // The records after those of the test dialog's creation (a copy of its
    // definition and its Create, when this process made it).
    static std::string after_creation(const std::string& text)
    {
        // The dialog is made by whichever test asks for it first, so the creation records depend
        // on test order and filters. Cutting after the Create line gives the same text in both
        // cases; without that line the text is returned as it is.
        const std::string create = "~ GhostCreate `gdlg` `gdlg`\n";
        const size_t at = text.find(create);
        return at == std::string::npos ? text : text.substr(at + create.size());
    }
    db_handle dialog()
    {
        // The dialog outlives the test that made it, so it is looked up before it is created. A
        // second lookup gives the handle, or DB_HANDLE_ERROR when the creation failed, which the
        // callers assert on.
        if (_ui_krn_mgr_find_component("gdlg", "gdlg") == DB_HANDLE_ERROR) {
            EXPECT_EQ(ui_create_device_from_string("gdlg", "gdlg",
                                                   "(Dialog gdlg (Components (PushButton ok))"
                                                   " (Resources (.Layout (Grid (Rows 1) (Cols 1) ok))))\n"),
                      0);
        }
        return _ui_krn_mgr_find_component("gdlg", "gdlg");
    }

    // A new fixture object is built for each test, so each test starts with a new directory.
    ScratchDir m_dir;
};

// The cases show that upper and lower case are alike, that "rec" is enough for "record", that a
// comma separates words, and that "play" beside "record" turns recording off. Neither an empty
// word list nor a missing session variable records.
TEST_F(GhostRecording, TheOptionWordsDecideRecordingAndPlaybackWins)
{
    struct Case {
        // A null session stands for a variable that is not set at all, as opposed to one with a
        // value.
        const char* session;
        const char* words;
        int recording;
    };
    const Case cases[] = {
        {"1", "RECORD", 1}, {"1", "rec", 1},   {"1", "record,PLAY", 0},
        {"1", "", 0},       {nullptr, "record", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        // Without this reset the answer for the previous case could still stand when the next
        // words are set.
        uitrl::_ui_ghost_reset();
        if (c.session != nullptr)
            ASSERT_TRUE(plat_env_set("UI_GHOST_SESSION", c.session));
        else
            ASSERT_TRUE(plat_env_unset("UI_GHOST_SESSION"));
        ASSERT_TRUE(plat_env_set("UI_GHOST_OPTIONS", c.words));
        // The notice is looked for around the first question after the reset. It has to appear
        // exactly when recording is on, so a case with recording 0 also fails if the notice is
        // printed.
        testing::internal::CaptureStderr();
        EXPECT_EQ(uitrl::_ui_ghost_recording(), c.recording);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(printed.find("Using ghost session recording") != std::string::npos, c.recording == 1) << printed;
        // Through the slot the kernel asks.
        EXPECT_EQ(_ui_krn_ghost_recording(), c.recording);
    }
}

// Three reports of one file give two copies: the first writes number 1, the second finds the same
// name and size and adds nothing, and the third has grown from 10 to 23 bytes and gets number 2.
TEST_F(GhostRecording, AFileFoundTwiceWithOneSizeIsCopiedOnceAnotherSizeAgain)
{
    const std::string path = started();
    const std::string found = m_dir / "found.res";
    // The unnamed stream is destroyed at the end of the statement, which closes the file, so its
    // full text is on disk before the hook reads it.
    std::ofstream(found, std::ios::binary) << "(Dialog a)";
    // Each byte is widened to one char16_t, which gives the right path only while the scratch path
    // is plain ASCII.
    const std::u16string wide_path(found.begin(), found.end());
    // A file on disk is described by its path with no data pointer and size 0; the library file
    // further down has no path and gives its bytes and their count instead.
    ui_ghost_file file{u"a", u".res", wide_path.c_str(), nullptr, 0};
    // Both calls return 0, so a repeat that needs no new copy counts as success and not as a
    // refusal.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(_ui_krn_ghost_hook(UI_GHOST_FILE_FOUND, DB_HANDLE_ERROR, reinterpret_cast<intptr_t>(&file), 0, 0),
                  0);
    std::ofstream(found, std::ios::binary) << "(Dialog a (Components))";
    EXPECT_EQ(_ui_krn_ghost_hook(UI_GHOST_FILE_FOUND, DB_HANDLE_ERROR, reinterpret_cast<intptr_t>(&file), 0, 0), 0);
    EXPECT_EQ(read_all(m_dir / "ghost000001.res"), "(Dialog a)");
    EXPECT_EQ(read_all(m_dir / "ghost000002.res"), "(Dialog a (Components))");
    // The repeated report leaves no line either, so there is one record for each copy made. This
    // also closes the output, and the library copies below are checked by their files alone.
    EXPECT_EQ(records(path), "~ GhostFile `a` `.res` `ghost000001.res`\n"
                             "~ GhostFile `a` `.res` `ghost000002.res`\n");
    // A library's resource file is kept as a compiled one; nothing of size 0.
    ui_ghost_file library{u"b", u".res", nullptr, "xyz", 3};
    EXPECT_EQ(_ui_krn_ghost_hook(UI_GHOST_LIBRARY_FILE_FOUND, DB_HANDLE_ERROR, reinterpret_cast<intptr_t>(&library),
                                 0, 0),
              0);
    // Both kinds of file draw on one counter, so after two .res copies this one is number 3, with
    // the extension .crc in place of the reported .res.
    EXPECT_EQ(read_all(m_dir / "ghost000003.crc"), "xyz");
    library.size = 0;
    EXPECT_EQ(_ui_krn_ghost_hook(UI_GHOST_LIBRARY_FILE_FOUND, DB_HANDLE_ERROR, reinterpret_cast<intptr_t>(&library),
                                 0, 0),
              -1);
}

// The change goes through ui_modify and not straight to the hook, so the test also covers the
// kernel's own call to the recorder.
TEST_F(GhostRecording, ALabelChangeWritesAModifyRecord)
{
    ASSERT_NE(dialog(), DB_HANDLE_ERROR);
    const std::string path = started();
    ASSERT_EQ(ui_modify("gdlg", "ok", UI_ATTR_LABEL, u"Hi"), 0);
    // The line is searched for rather than compared with the whole text, because the records of
    // the dialog's creation may stand before it. The 2 is the number of the Label attribute,
    // written after its name.
    EXPECT_NE(records(path).find("~ GhostModify `gdlg` `ok` `Label` 2 `Hi`\n"), std::string::npos);
}

TEST_F(GhostRecording, PointerAttributesAreLeftOut)
{
    // A command set on a button is an address of this process: no Modify
    // record is written for it, and an attribute list leaves it out with
    // its value.
    const db_handle device = dialog();
    ASSERT_NE(device, DB_HANDLE_ERROR);
    const db_handle ok = _ui_krn_mgr_find_component("gdlg", "ok");
    ASSERT_NE(ok, DB_HANDLE_ERROR);
    const std::string path = started();
    // Only the address of this variable is used, as a pointer value that is not null.
    int stand_in = 0;
    // Attribute 114 holds a pointer here, so the hook answers -1 and the trail gets no line for
    // it.
    EXPECT_EQ(_ui_krn_ghost_hook(uitrl::GHOST_MODIFY, ok, 114, reinterpret_cast<intptr_t>(&stand_in), 0), -1);
    // The list holds the class, the name, then pairs of attribute and value, closed by a 0. The
    // pair for 114 stands before the label on purpose: leaving out the attribute but not its value
    // would put the rest of the list out of step.
    const ui_attr_slot add_args[] = {reinterpret_cast<intptr_t>("PushButton"),
                                     reinterpret_cast<intptr_t>("more"),
                                     114,
                                     reinterpret_cast<intptr_t>(&stand_in),
                                     UI_ATTR_LABEL,
                                     reinterpret_cast<intptr_t>(u"Added"),
                                     0};
    // The hook is given the address of this cursor, not the list itself, so a variable is needed
    // that points to the first slot.
    const ui_attr_slot* cursor = add_args;
    EXPECT_EQ(_ui_krn_ghost_hook(UI_GHOST_OPERATION, device, 2053, reinterpret_cast<intptr_t>(&cursor), 0), 0);
    // The pair for 114 is gone while the label after it is kept, and the closing 0 of the list
    // appears as an empty name with the number 0.
    EXPECT_EQ(after_creation(records(path)),
              "~ GhostExecute `gdlg` `gdlg` `AddComponent` 2053 `PushButton` `more` `Label` 2 `Added` `` 0\n");
}

TEST_F(GhostRecording, OnlyOperationsWithASignatureAreRecorded)
{
    const db_handle device = dialog();
    ASSERT_NE(device, DB_HANDLE_ERROR);
    const std::string path = started();
    const ui_attr_slot none[] = {0};
    const ui_attr_slot* cursor = none;
    // Operation 2184 is refused with -1 and leaves no line, whereas 2009, given the same empty
    // list, is accepted and recorded without arguments.
    EXPECT_EQ(_ui_krn_ghost_hook(UI_GHOST_OPERATION, device, 2184, reinterpret_cast<intptr_t>(&cursor), 0), -1);
    EXPECT_EQ(_ui_krn_ghost_hook(UI_GHOST_OPERATION, device, 2009, reinterpret_cast<intptr_t>(&cursor), 0), 0);
    const ui_rect rectangle{1, 2, 30, 40};
    const ui_attr_slot rect_args[] = {reinterpret_cast<intptr_t>(&rectangle), 0};
    // The cursor is set anew for the rectangle's list, since it still belongs to the empty list of
    // the calls before.
    cursor = rect_args;
    EXPECT_EQ(_ui_krn_ghost_hook(UI_GHOST_OPERATION, device, 2297, reinterpret_cast<intptr_t>(&cursor), 0), 0);
    // The rectangle is written out by value, as a 1 followed by its four numbers 1 2 30 40, so the
    // record holds no address from this process.
    EXPECT_EQ(after_creation(records(path)), "~ GhostExecute `gdlg` `gdlg` `RaiseDialog` 2009\n"
                                             "~ GhostExecute `gdlg` `gdlg` `SetComponentRect` 2297 1 1 2 30 40\n");
}

// The start of a block is accepted at once, but its Begin line shows up only if something is
// recorded before the end. An empty callback thus leaves neither a Begin nor an End.
TEST_F(GhostRecording, ACallbackBlockIsWrittenOnlyAroundTheRecordsItMade)
{
    const db_handle device = dialog();
    ASSERT_NE(device, DB_HANDLE_ERROR);
    const std::string path = started();
    // A PreManageNotify callback that records nothing, one that records a
    // Manage, and an action outside the set.
    EXPECT_EQ(_ui_krn_ghost_hook(UI_GHOST_PRE_CALLBACK, device, UI_ACTION_PRE_MANAGE_NOTIFY, 0, 0), 0);
    EXPECT_EQ(_ui_krn_ghost_hook(UI_GHOST_POST_CALLBACK, device, UI_ACTION_PRE_MANAGE_NOTIFY, 0, 0), 0);
    EXPECT_EQ(_ui_krn_ghost_hook(UI_GHOST_PRE_CALLBACK, device, UI_ACTION_POST_MANAGE_NOTIFY, 0, 0), 0);
    // Hook event 5 with a device name writes a GhostManage record, which is what gives this second
    // block its content.
    EXPECT_EQ(_ui_krn_ghost_hook(5, device, reinterpret_cast<intptr_t>("other"), 0, 1), 0);
    EXPECT_EQ(_ui_krn_ghost_hook(UI_GHOST_POST_CALLBACK, device, UI_ACTION_POST_MANAGE_NOTIFY, 0, 0), 0);
    // Activate is not one of the callbacks that get a block, so the hook answers -1 and writes
    // nothing.
    EXPECT_EQ(_ui_krn_ghost_hook(UI_GHOST_PRE_CALLBACK, device, UI_ACTION_ACTIVATE, 0, 0), -1);
    EXPECT_EQ(after_creation(records(path)), "~ GhostBegin `gdlg` `gdlg` `PostManageNotify` 64\n"
                                             "~ GhostManage `other`\n"
                                             "~ GhostEnd `gdlg` `gdlg` `PostManageNotify` 64\n");
}

TEST_F(GhostRecording, TheTrailCopyStartsWithItsHeader)
{
    const std::string path = started();
    // Hook event 8 writes the GhostExit record that is looked for in the copy below.
    EXPECT_EQ(_ui_krn_ghost_hook(8, DB_HANDLE_ERROR, reinterpret_cast<intptr_t>("gone"), 0, 1), 0);
    (void)records(path);
    uitrl::_ui_ghost_reset(); // closes the copy
    const std::string copy = read_all(m_dir / "ghost.txt");
    // The copy has a first line of its own, different from the header of the output trail in
    // kHeader.
    EXPECT_EQ(copy.rfind("!UI Ghost Session\n", 0), 0u) << copy;
    EXPECT_NE(copy.find("~ GhostExit `gone`\n"), std::string::npos) << copy;
}

// The copies and the trail copy are made as new files: a link planted under
// the name leaves its target alone, a pipe neither holds the recorder up nor
// is written, and an earlier copy of the user's own is replaced. Run in a
// child process that a hang ends.
TEST_F(GhostRecording, CopiesAreMadeAsNewFilesOnly)
{
    const std::string path = started();
    const std::string secret = m_dir / "secret";
    std::ofstream(secret, std::ios::binary) << "keep";
    std::ofstream(m_dir / "ghost000001.crc", std::ios::binary) << "earlier";
    // The link takes the name that the second copy would get, so the numbering from 1 after the
    // reset in SetUp matters here.
    ASSERT_EQ(symlink(secret.c_str(), (m_dir / "ghost000002.crc").c_str()), 0);
    // Opening a pipe for writing normally waits until somebody opens it for reading. Nobody does
    // here, so a recorder that opened it in the plain way would never return.
    ASSERT_EQ(mkfifo((m_dir / "ghost.txt").c_str(), 0600), 0);
    const ForkResult child = run_in_child([&] {
        // The default action of SIGALRM ends the process, so a hang becomes a signal that the
        // parent sees after 20 seconds instead of a test run that never finishes.
        alarm(20);
        // The exit code carries the result to the parent: 1 means the first copy went wrong, 2 the
        // second, and 3 both.
        int failures = 0;
        // The first copy replaces an earlier file of the user's own.
        ui_ghost_file first{u"b", u".res", nullptr, "abc", 3};
        failures += _ui_krn_ghost_hook(UI_GHOST_LIBRARY_FILE_FOUND, DB_HANDLE_ERROR,
                                       reinterpret_cast<intptr_t>(&first), 0, 0) == 0 ? 0 : 1;
        // The second copy's name is taken by the link: no copy, no record.
        ui_ghost_file second{u"c", u".res", nullptr, "xyz", 3};
        // The recorder has to answer -1 here; a return of 0 would mean that it accepted the name
        // held by the link.
        failures += _ui_krn_ghost_hook(UI_GHOST_LIBRARY_FILE_FOUND, DB_HANDLE_ERROR,
                                       reinterpret_cast<intptr_t>(&second), 0, 0) == -1 ? 0 : 2;
        // The trail copy's name is taken by the pipe.
        (void)_ui_krn_ghost_hook(8, DB_HANDLE_ERROR, reinterpret_cast<intptr_t>("gone"), 0, 1);
        uitrl::_ui_ghost_reset();
        return failures;
    });
    // A signal other than 0 covers the alarm, and also any other signal that ended the child.
    EXPECT_EQ(child.signal, 0) << "the recorder hung";
    EXPECT_EQ(child.exit_code, 0) << child.err;
    // Had the copy been written through the link, this file would now hold "xyz".
    EXPECT_EQ(read_all(secret), "keep");
    EXPECT_EQ(read_all(m_dir / "ghost000001.crc"), "abc");
    // The recorder has to name each copy that it could not make in its messages, so that a user
    // can tell which one is lacking.
    EXPECT_NE(child.err.find("ghost000002.crc"), std::string::npos) << child.err;
    EXPECT_NE(child.err.find("ghost.txt"), std::string::npos) << child.err;
    struct stat status {};
    // lstat looks at the name itself. With stat the link would be followed, and the check for
    // S_ISLNK below could never succeed.
    ASSERT_EQ(lstat((m_dir / "ghost.txt").c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    ASSERT_EQ(lstat((m_dir / "ghost000002.crc").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
}

} // namespace ghost_record_tests

namespace ghost_playback_tests {

using namespace trail_capture;

// The same number stands after the name `Label` in the trail records.
constexpr int32_t kAttrLabel = 2;

// Gives a label as plain text for comparing. Each char16_t is cut to one char, so it suits ASCII
// labels only, and a label that is not there comes back as an empty string.
std::string label_of(const char* device, const char* component)
{
    const db_handle button = _ui_krn_mgr_find_component(device, component);
    const auto* text = static_cast<const char16_t*>(_ui_attr_retrieve_ptr(button, kAttrLabel));
    return text != nullptr ? std::string(text, text + std::char_traits<char16_t>::length(text)) : "";
}

// Playback is switched on in SetUp, and the tests then feed record lines straight to the
// dispatcher without a trail file. The dialog pdlg is kept for the whole process, so a test that
// depends on a label sets it first.
class GhostPlayback : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(msgbox_start_toolkit(false), 0);
        uitrl::_ui_ghost_reset();
        // Playback keeps state of its own beside the recorder's, so both are reset before the
        // words are read.
        uitrl::_ui_ghost_play_reset();
        ASSERT_TRUE(plat_env_set("UI_GHOST_SESSION", "1"));
        ASSERT_TRUE(plat_env_set("UI_GHOST_OPTIONS", "Play"));
        ASSERT_TRUE(plat_env_set("UI_GHOST_DIRECTORY", m_dir.path().c_str()));
        testing::internal::CaptureStderr();
        // The first question after the reset decides the mode and prints the notice, so the
        // capture has to be in place before it.
        ASSERT_EQ(uitrl::_ui_ghost_playback(), 1);
        const std::string printed = testing::internal::GetCapturedStderr();
        ASSERT_NE(printed.find("Using ghost session playback"), std::string::npos) << printed;
        ASSERT_EQ(uitrl::_ui_ghost_recording(), 0);
        // The dialog is made only when an earlier test has not left it behind, as a second
        // creation under the same name is not wanted.
        if (_ui_krn_mgr_find_component("pdlg", "pdlg") == DB_HANDLE_ERROR) {
            ASSERT_EQ(ui_create_device_from_string("pdlg", "pdlg",
                                                   "(Dialog pdlg (Components (PushButton ok))"
                                                   " (Resources (.Layout (Grid (Rows 1) (Cols 1) ok))))\n"),
                      0);
        }
        m_dialog = _ui_krn_mgr_find_component("pdlg", "pdlg");
    }
    void TearDown() override
    {
        (void)plat_env_unset("UI_GHOST_SESSION");
        (void)plat_env_unset("UI_GHOST_OPTIONS");
        (void)plat_env_unset("UI_GHOST_DIRECTORY");
        uitrl::_ui_ghost_play_reset();
        uitrl::_ui_ghost_reset();
    }
    // The tests rely on three answers: 0 for a line that is dealt with here, even if carrying it
    // out failed; -1 for a line left to the ordinary replay; and -2 for an exit record.
    static int dispatch(const char16_t* line) { return uitrl::_ui_ghost_dispatch_line(line); }
    // A record line, and whether replaying it reports it as failed.
    struct Case {
        // The text is only pointed to, so a line built at run time has to outlive the table.
        const char16_t* line;
        bool reported;
    };
    // Each line is done (0), reported with itself when it fails.
    template <size_t N>
    static void expect_reports(const Case (&cases)[N])
    {
        for (const Case& c : cases) {
            const std::string line = narrow(c.line);
            SCOPED_TRACE(line);
            testing::internal::CaptureStderr();
            EXPECT_EQ(dispatch(c.line), 0);
            const std::string printed = testing::internal::GetCapturedStderr();
            // The message quotes the whole line, so the search cannot be satisfied by a report
            // about some other record. A case marked false must print no such message.
            EXPECT_EQ(printed.find("Unable to replay \"" + line + "\"") != std::string::npos, c.reported) << printed;
        }
    }

    ScratchDir m_dir;
    db_handle m_dialog = DB_HANDLE_ERROR;
};

TEST_F(GhostPlayback, PlainLinesGoToReplayCommandLinesAreSkippedRecordsAreCarriedOut)
{
    // An ordinary trail line gets -1, which hands it on, while the command line and the comment
    // after it get 0 and are passed over.
    EXPECT_EQ(dispatch(u"~ Activate `pdlg` `ok`"), -1);
    EXPECT_EQ(dispatch(u"~ Command `save@ctx`  1"), 0);
    EXPECT_EQ(dispatch(u"! a comment"), 0);
    EXPECT_EQ(dispatch(u"~ GhostModify `pdlg` `ok` `Label` 2 `Hi`"), 0);
    EXPECT_EQ(label_of("pdlg", "ok"), "Hi");
    // A word that only begins like a row is an ordinary line.
    EXPECT_EQ(dispatch(u"~ GhostNothing `pdlg`"), -1);
}

// Begin to End is stored under the dialog and the action instead of being carried out. Each pair
// of pre and post callback then uses up one stored block, the oldest first.
TEST_F(GhostPlayback, TwoBlocksOfOneActionAreUsedInRecordingOrder)
{
    const char16_t* lines[] = {
        u"~ GhostBegin `pdlg` `pdlg` `PostManageNotify` 64",
        u"~ GhostModify `pdlg` `ok` `Label` 2 `One`",
        u"~ Activate `pdlg` `ok`", // dropped inside a block
        u"~ GhostEnd `pdlg` `pdlg` `PostManageNotify` 64",
        u"~ GhostBegin `pdlg` `pdlg` `PostManageNotify` 64",
        u"~ GhostModify `pdlg` `ok` `Label` 2 `Two`",
        u"~ GhostEnd `pdlg` `pdlg` `PostManageNotify` 64",
    };
    // Gives the shared dialog a known label, so that the check after the lines shows that none of
    // the stored changes was made early.
    ASSERT_EQ(ui_modify("pdlg", "ok", kAttrLabel, u"none"), 0);
    for (const char16_t* line : lines)
        EXPECT_EQ(dispatch(line), 0);
    EXPECT_EQ(label_of("pdlg", "ok"), "none") << "kept for the callbacks";
    // This asks whether a block is still waiting for the dialog and action: 1 with two left, 1
    // again after the first is used, and 0 after the second.
    EXPECT_EQ(_ui_krn_ghost_action_is_set(m_dialog, UI_ACTION_POST_MANAGE_NOTIFY), 1);
    EXPECT_EQ(_ui_krn_ghost_hook(UI_GHOST_PRE_CALLBACK, m_dialog, UI_ACTION_POST_MANAGE_NOTIFY, 0, 0), 0);
    EXPECT_EQ(label_of("pdlg", "ok"), "One");
    EXPECT_EQ(_ui_krn_ghost_hook(UI_GHOST_POST_CALLBACK, m_dialog, UI_ACTION_POST_MANAGE_NOTIFY, 0, 0), 0);
    EXPECT_EQ(_ui_krn_ghost_action_is_set(m_dialog, UI_ACTION_POST_MANAGE_NOTIFY), 1);
    EXPECT_EQ(_ui_krn_ghost_hook(UI_GHOST_PRE_CALLBACK, m_dialog, UI_ACTION_POST_MANAGE_NOTIFY, 0, 0), 0);
    EXPECT_EQ(label_of("pdlg", "ok"), "Two");
    EXPECT_EQ(_ui_krn_ghost_hook(UI_GHOST_POST_CALLBACK, m_dialog, UI_ACTION_POST_MANAGE_NOTIFY, 0, 0), 0);
    EXPECT_EQ(_ui_krn_ghost_action_is_set(m_dialog, UI_ACTION_POST_MANAGE_NOTIFY), 0);
    // With both blocks used up there is nothing to play, so the hook answers -1 instead of playing
    // the last one again.
    EXPECT_EQ(_ui_krn_ghost_hook(UI_GHOST_PRE_CALLBACK, m_dialog, UI_ACTION_POST_MANAGE_NOTIFY, 0, 0), -1);
}

// An accepted name has the recorder's form, with six digits after "ghost", so ghost12.res fails
// just as the paths do. The record for `b` is taken once; its second one fails although
// ghost000003.res is well formed.
TEST_F(GhostPlayback, ACopyNameOutsideTheRecordersFormFailsItsRecord)
{
    const Case cases[] = {
        {u"~ GhostFile `a` `.res` `../x`", true},
        {u"~ GhostFile `a` `.res` `ghost000001/../../x`", true},
        {u"~ GhostFile `a` `.res` `/etc/passwd`", true},
        {u"~ GhostFile `a` `.res` `ghost12.res`", true},
        {u"~ GhostFile `b` `.res` `ghost000002.res`", false},
        {u"~ GhostFile `b` `.res` `ghost000003.res`", true}, // listed already
        {u"~ GhostModify `pdlg` `ok` `Label` 900 `x`", true},
        // A command is a pointer: a number from a trail is no command.
        {u"~ GhostModify `pdlg` `ok` `_ExtActivateCommandID` 114 3", true},
        {u"~ GhostCreate ``", true},
    };
    expect_reports(cases);
    // A failed record must leave no entry behind, or a later search for `a` would be sent to one
    // of the refused names.
    EXPECT_EQ(::_ui_ghost_replay_file_lookup(u"a", u".res"), nullptr);
}

// An image of 2 by 2 at depth 8 needs 4 bytes, so 8 hex digits pass while 4 or 10 digits fail. A
// negative width, a depth of 0 and digits that are not hex fail too. At 100000 by 100000 and depth
// 32 the size would be 40,000,000,000 bytes, more than 32 bits can hold.
TEST_F(GhostPlayback, ImageDataIsCheckedBeforeAnythingIsAllocated)
{
    // Flags 23: width, height, depth and pixels.
    const Case cases[] = {
        {u"~ GhostGlobalExecute `SetImageInfo` 6031 `ghost image` 23 2 2 8 `00FF00FF` 0", false},
        {u"~ GhostGlobalExecute `SetImageInfo` 6031 `ghost image` 23 2 2 8 `00FF` 0", true},
        {u"~ GhostGlobalExecute `SetImageInfo` 6031 `ghost image` 23 2 2 8 `00FF00FF00` 0", true},
        {u"~ GhostGlobalExecute `SetImageInfo` 6031 `ghost image` 23 -2 2 8 `00FF` 0", true},
        {u"~ GhostGlobalExecute `SetImageInfo` 6031 `ghost image` 23 2 2 0 `00FF00FF` 0", true},
        {u"~ GhostGlobalExecute `SetImageInfo` 6031 `ghost image` 23 100000 100000 32 `00` 0", true},
        {u"~ GhostGlobalExecute `SetImageInfo` 6031 `ghost image` 23 1 1 8 `GG` 0", true},
    };
    expect_reports(cases);
}

TEST_F(GhostPlayback, OperationsNestedDeeperThanEightLevelsAreRefused)
{
    // Each CellComponentDoOperation argument names the next operation.
    const auto nested = [](int levels) {
        std::u16string line = u"~ GhostExecute `pdlg` `ok`";
        // The loop includes its upper bound, so nested(7) writes 8 levels and nested(8) writes 9,
        // each followed by the innermost RaiseDialog.
        for (int i = 0; i <= levels; ++i)
            line += u" `CellComponentDoOperation` 2166 `r` `c`";
        return line + u" `RaiseDialog` 2009";
    };
    // The two strings are kept in variables because the table below holds only pointers into them.
    const std::u16string eight = nested(7);
    const std::u16string nine = nested(8);
    const Case cases[] = {{eight.c_str(), false}, {nine.c_str(), true}};
    expect_reports(cases);
    // A record that once ended the process in a stack overflow.
    testing::internal::CaptureStderr();
    // This line has 80001 levels, so the limit has to be checked on the way down, before the
    // nesting has used up the stack. It still counts as done, with 0, like other failed records.
    EXPECT_EQ(dispatch(nested(80000).c_str()), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Unable to replay"), std::string::npos);
}

TEST_F(GhostPlayback, TheResourceSearchOpensTheRecordedCopy)
{
    // The label in this text is found nowhere else, so reading it back at the end proves that the
    // dialog came from this copy.
    std::ofstream(m_dir / "ghost000001.res")
        << "(Dialog copied (Components (PushButton c)) (Resources (c.Label \"From the copy\")"
           " (.Layout (Grid (Rows 1) (Cols 1) c))))\n";
    EXPECT_EQ(dispatch(u"~ GhostFile `copied` `.res` `ghost000001.res`"), 0);
    const char16_t* copy = ::_ui_ghost_replay_file_lookup(u"copied", u".res");
    ASSERT_NE(copy, nullptr);
    // The record names only the bare file, while the lookup gives the full path in the session's
    // directory, so the expected text is built from m_dir.
    const std::u16string expected = [this] {
        const std::string path = m_dir / "ghost000001.res";
        return std::u16string(path.begin(), path.end());
    }();
    EXPECT_EQ(std::u16string(copy), expected);
    EXPECT_EQ(dispatch(u"~ GhostCreate `copied` `copied`"), 0);
    EXPECT_EQ(label_of("copied", "c"), "From the copy");
}

// A resource the session took from a resource library comes back from its
// compiled copy: the dialog is made from what the File record read, with
// no text of it along the search path.
TEST_F(GhostPlayback, ACompiledCopyGoesIntoTheResourceDatabase)
{
    const std::string text = m_dir / "compiled.res";
    std::ofstream(text) << "(Dialog compiled (Components (PushButton c)) (Resources (c.Label \"Compiled\")"
                           " (.Layout (Grid (Rows 1) (Cols 1) c))))\n";
    void* buffer = nullptr;
    int32_t size = 0;
    // The compiler finds the text by its name in the current directory.
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(m_dir.path());
    testing::internal::CaptureStderr();
    // Operation 6066 compiles the text and hands back the result as a buffer with its size, which
    // the test frees with freemem below.
    const int written = ui_global_do_operation(6066, text.c_str(), &buffer, &size);
    const std::string printed = testing::internal::GetCapturedStderr();
    // The directory is changed back before the assertion, since a fatal failure returns at once
    // and would leave later tests in the scratch directory.
    std::filesystem::current_path(here);
    ASSERT_EQ(written, 0) << printed;
    std::ofstream(m_dir / "ghost000001.crc", std::ios::binary).write(static_cast<const char*>(buffer), size);
    freemem(buffer);
    // With the text removed, the dialog can no longer be made from it, so a successful creation
    // has to rest on the compiled copy.
    std::remove(text.c_str());

    EXPECT_EQ(dispatch(u"~ GhostFile `compiled` `.crc` `ghost000001.crc`"), 0);
    EXPECT_EQ(ui_create_device("compiled", "compiled"), 0);
    EXPECT_EQ(label_of("compiled", "c"), "Compiled");
}

// The word "bif" keeps the image store from looking for PNG forms of the
// session's images; without it the store looks for them.
TEST_F(GhostPlayback, TheWordBifSetsTheImageStoresFormatFlag)
{
    struct Case {
        const char* words;
        int32_t flag;
    };
    // The expected flag is 0 only with "bif", which is written in capitals here to show that case
    // does not matter.
    const Case cases[] = {{"Play", 1}, {"play BIF", 0}, {"play", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        // The words are read anew only after the resets, and SetUp has already settled the mode
        // with "Play".
        uitrl::_ui_ghost_play_reset();
        uitrl::_ui_ghost_reset();
        ASSERT_TRUE(plat_env_set("UI_GHOST_OPTIONS", c.words));
        (void)_ui_image_set_format_flag(c.flag == 0 ? 1 : 0);
        testing::internal::CaptureStderr();
        EXPECT_EQ(uitrl::_ui_ghost_playback(), 1);
        (void)testing::internal::GetCapturedStderr();
        // Setting the flag returns the value it had, so this one call both checks what playback
        // chose and leaves the flag at 1 for the tests that follow. Before playback it was set to
        // the opposite of the expected value, so a playback that left it alone would fail.
        EXPECT_EQ(_ui_image_set_format_flag(1), c.flag);
    }
}

TEST_F(GhostPlayback, AnExitRecordEndsTheTurn)
{
    ASSERT_EQ(ui_modify("pdlg", "pdlg", MSGBOX_ATTR_DIALOG_STYLE, UI_MODELESS), 0);
    EXPECT_EQ(dispatch(u"~ GhostManage `pdlg`"), 0);
    // The answer -2 differs from both 0 and -1, so the caller can tell an exit from a line that is
    // merely done or passed on.
    EXPECT_EQ(dispatch(u"~ GhostExit `pdlg`"), -2);
}

// Plays the trail text to its end, then returns (the end of playback may
// end the process first).
void play_to_the_end(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
    // If the trail cannot be opened or started, this returns without a word. The caller then
    // prints a label that was never changed, which the second check below would notice.
    if (uicmd::_ui_trail_set_input_file(path.c_str()) != 0 || uicmd::_ui_trail_input_start() != 0)
        return;
    // The guard stops after 20 reads, so a trail that never reports its end cannot keep the test
    // going for ever.
    for (int guard = 0; guard < 20 && _ui_krn_trail_is_playing() != 0; ++guard) {
        db_handle component = DB_HANDLE_ERROR;
        int32_t action = 0;
        void* command = nullptr;
        void* context = nullptr;
        // The results of a read are not looked at, but the call needs room for them, including a
        // full command value.
        unsigned char event[UI_COMMAND_VALUE_SIZE] = {};
        (void)uicmd::_ui_trail_read_next_action(&component, &action, &command, &context, event);
    }
}

TEST_F(GhostPlayback, WithTheWordExitTheProcessEndsWith0AtTheEndOfTheTrail)
{
    // The child is the test program started afresh, whose start makes its
    // thread the main one (a forked child's calls are refused).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = m_dir / "session.txt";
    const std::string session = "!UI trail file version 1\n~ GhostModify `pdlg` `ok` `Label` 2 `Played`\n";
    // The fresh process runs this test again from SetUp, so playback and pdlg are ready there
    // before the statement starts. The exit code 7 is reached only if the process outlives the
    // trail, so 0 here shows that playback ended it. The empty pattern accepts whatever is
    // printed; the second check asks for "Played", which shows that the record was carried out.
    EXPECT_EXIT(
        {
            uitrl::_ui_ghost_play_reset();
            uitrl::_ui_ghost_reset();
            (void)plat_env_set("UI_GHOST_OPTIONS", "play exit");
            (void)uitrl::_ui_ghost_playback();
            (void)ui_modify("pdlg", "pdlg", MSGBOX_ATTR_DIALOG_STYLE, UI_MODELESS);
            (void)ui_manage_device("pdlg");
            play_to_the_end(path, session);
            std::fprintf(stderr, "still running: %s\n", label_of("pdlg", "ok").c_str());
            std::exit(7);
        },
        testing::ExitedWithCode(0), "");
    // Without the word, a managed dialog left open keeps the process going.
    EXPECT_EXIT(
        {
            uitrl::_ui_ghost_play_reset();
            uitrl::_ui_ghost_reset();
            (void)plat_env_set("UI_GHOST_OPTIONS", "play");
            (void)uitrl::_ui_ghost_playback();
            (void)ui_modify("pdlg", "pdlg", MSGBOX_ATTR_DIALOG_STYLE, UI_MODELESS);
            (void)ui_manage_device("pdlg");
            play_to_the_end(path, session);
            std::fprintf(stderr, "still running: %s\n", label_of("pdlg", "ok").c_str());
            std::exit(7);
        },
        testing::ExitedWithCode(7), "still running: Played");
}

} // namespace ghost_playback_tests
