// Ghost session recording through the started toolkit: the option words,
// the copies of the files found, the records of modified attributes,
// executed operations and callback blocks in the output trail, and the
// copy of the trail text.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/plat_env.h"
#include "tests/support/scratch_dir.h"
#include "tests/ui/dialogs/message_fixture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_input.h"
#include "ui/loop/loop_api.h"
#include "ui/trails/trl_coord.h"
#include "ui/trails/trl_ghost.h"
#include "ui/trails/trl_output.h"

namespace ghost_record_tests {

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

const char* const kHeader = "!UI trail file version 1\n!Application name  `app`\n";

class GhostRecording : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(msgbox_start_toolkit(false), 0);
        uitrl::_tc_reset();
        uitrl::_ui_trail_output_reset();
        uitrl::_ui_ghost_reset();
        ASSERT_TRUE(plat_env_set("UI_GHOST_SESSION", "1"));
        ASSERT_TRUE(plat_env_set("UI_GHOST_OPTIONS", "RECORD trail"));
        ASSERT_TRUE(plat_env_set("UI_GHOST_DIRECTORY", m_dir.path().c_str()));
    }
    void TearDown() override
    {
        (void)plat_env_unset("UI_GHOST_SESSION");
        (void)plat_env_unset("UI_GHOST_OPTIONS");
        (void)plat_env_unset("UI_GHOST_DIRECTORY");
        uitrl::_ui_ghost_reset();
        uitrl::_tc_reset();
        uitrl::_ui_trail_output_reset();
        (void)uitrl::_ui_trail_set_output_enabled(0);
    }
    // Starts the output trail; the records then follow its header.
    std::string started()
    {
        const std::string path = m_dir / "out.txt";
        EXPECT_EQ(uitrl::_ui_trail_set_output_file(path.c_str()), 0);
        EXPECT_EQ(uitrl::_ui_trail_output_start("app"), 0);
        return path;
    }
    std::string records(const std::string& path)
    {
        uitrl::_tc_reset(); // flushes and closes the output
        const std::string text = read_all(path);
        return text.rfind(kHeader, 0) == 0 ? text.substr(std::string(kHeader).size()) : text;
    }
    // The records after those of the test dialog's creation (a copy of its
    // definition and its Create, when this process made it).
    static std::string after_creation(const std::string& text)
    {
        const std::string create = "~ GhostCreate `gdlg` `gdlg`\n";
        const size_t at = text.find(create);
        return at == std::string::npos ? text : text.substr(at + create.size());
    }
    db_handle dialog()
    {
        if (_ui_krn_mgr_find_component("gdlg", "gdlg") == DB_HANDLE_ERROR) {
            EXPECT_EQ(ui_create_device_from_string("gdlg", "gdlg",
                                                   "(Dialog gdlg (Components (PushButton ok))"
                                                   " (Resources (.Layout (Grid (Rows 1) (Cols 1) ok))))\n"),
                      0);
        }
        return _ui_krn_mgr_find_component("gdlg", "gdlg");
    }

    ScratchDir m_dir;
};

TEST_F(GhostRecording, TheOptionWordsDecideRecordingAndPlaybackWins)
{
    struct Case {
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
        uitrl::_ui_ghost_reset();
        if (c.session != nullptr)
            ASSERT_TRUE(plat_env_set("UI_GHOST_SESSION", c.session));
        else
            ASSERT_TRUE(plat_env_unset("UI_GHOST_SESSION"));
        ASSERT_TRUE(plat_env_set("UI_GHOST_OPTIONS", c.words));
        testing::internal::CaptureStderr();
        EXPECT_EQ(uitrl::_ui_ghost_recording(), c.recording);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(printed.find("Using ghost session recording") != std::string::npos, c.recording == 1) << printed;
        // Through the slot the kernel asks.
        EXPECT_EQ(_ui_krn_ghost_recording(), c.recording);
    }
}

TEST_F(GhostRecording, AFileFoundTwiceWithOneSizeIsCopiedOnceAnotherSizeAgain)
{
    const std::string path = started();
    const std::string found = m_dir / "found.res";
    std::ofstream(found, std::ios::binary) << "(Dialog a)";
    const std::u16string wide_path(found.begin(), found.end());
    ui_ghost_file file{u"a", u".res", wide_path.c_str(), nullptr, 0};
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(_ui_krn_ghost_hook(UI_GHOST_FILE_FOUND, DB_HANDLE_ERROR, reinterpret_cast<intptr_t>(&file), 0, 0),
                  0);
    std::ofstream(found, std::ios::binary) << "(Dialog a (Components))";
    EXPECT_EQ(_ui_krn_ghost_hook(UI_GHOST_FILE_FOUND, DB_HANDLE_ERROR, reinterpret_cast<intptr_t>(&file), 0, 0), 0);
    EXPECT_EQ(read_all(m_dir / "ghost000001.res"), "(Dialog a)");
    EXPECT_EQ(read_all(m_dir / "ghost000002.res"), "(Dialog a (Components))");
    EXPECT_EQ(records(path), "~ GhostFile `a` `.res` `ghost000001.res`\n"
                             "~ GhostFile `a` `.res` `ghost000002.res`\n");
    // A library's resource file is kept as a compiled one; nothing of size 0.
    ui_ghost_file library{u"b", u".res", nullptr, "xyz", 3};
    EXPECT_EQ(_ui_krn_ghost_hook(UI_GHOST_LIBRARY_FILE_FOUND, DB_HANDLE_ERROR, reinterpret_cast<intptr_t>(&library),
                                 0, 0),
              0);
    EXPECT_EQ(read_all(m_dir / "ghost000003.crc"), "xyz");
    library.size = 0;
    EXPECT_EQ(_ui_krn_ghost_hook(UI_GHOST_LIBRARY_FILE_FOUND, DB_HANDLE_ERROR, reinterpret_cast<intptr_t>(&library),
                                 0, 0),
              -1);
}

TEST_F(GhostRecording, ALabelChangeWritesAModifyRecord)
{
    ASSERT_NE(dialog(), DB_HANDLE_ERROR);
    const std::string path = started();
    ASSERT_EQ(ui_modify("gdlg", "ok", UI_ATTR_LABEL, u"Hi"), 0);
    EXPECT_NE(records(path).find("~ GhostModify `gdlg` `ok` `Label` 2 `Hi`\n"), std::string::npos);
}

TEST_F(GhostRecording, OnlyOperationsWithASignatureAreRecorded)
{
    const db_handle device = dialog();
    ASSERT_NE(device, DB_HANDLE_ERROR);
    const std::string path = started();
    const ui_attr_slot none[] = {0};
    const ui_attr_slot* cursor = none;
    EXPECT_EQ(_ui_krn_ghost_hook(UI_GHOST_OPERATION, device, 2184, reinterpret_cast<intptr_t>(&cursor), 0), -1);
    EXPECT_EQ(_ui_krn_ghost_hook(UI_GHOST_OPERATION, device, 2009, reinterpret_cast<intptr_t>(&cursor), 0), 0);
    const ui_rect rectangle{1, 2, 30, 40};
    const ui_attr_slot rect_args[] = {reinterpret_cast<intptr_t>(&rectangle), 0};
    cursor = rect_args;
    EXPECT_EQ(_ui_krn_ghost_hook(UI_GHOST_OPERATION, device, 2297, reinterpret_cast<intptr_t>(&cursor), 0), 0);
    EXPECT_EQ(after_creation(records(path)), "~ GhostExecute `gdlg` `gdlg` `RaiseDialog` 2009\n"
                                             "~ GhostExecute `gdlg` `gdlg` `SetComponentRect` 2297 1 1 2 30 40\n");
}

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
    EXPECT_EQ(_ui_krn_ghost_hook(5, device, reinterpret_cast<intptr_t>("other"), 0, 1), 0);
    EXPECT_EQ(_ui_krn_ghost_hook(UI_GHOST_POST_CALLBACK, device, UI_ACTION_POST_MANAGE_NOTIFY, 0, 0), 0);
    EXPECT_EQ(_ui_krn_ghost_hook(UI_GHOST_PRE_CALLBACK, device, UI_ACTION_ACTIVATE, 0, 0), -1);
    EXPECT_EQ(after_creation(records(path)), "~ GhostBegin `gdlg` `gdlg` `PostManageNotify` 64\n"
                                             "~ GhostManage `other`\n"
                                             "~ GhostEnd `gdlg` `gdlg` `PostManageNotify` 64\n");
}

TEST_F(GhostRecording, TheTrailCopyStartsWithItsHeader)
{
    const std::string path = started();
    EXPECT_EQ(_ui_krn_ghost_hook(8, DB_HANDLE_ERROR, reinterpret_cast<intptr_t>("gone"), 0, 1), 0);
    (void)records(path);
    uitrl::_ui_ghost_reset(); // closes the copy
    const std::string copy = read_all(m_dir / "ghost.txt");
    EXPECT_EQ(copy.rfind("!UI Ghost Session\n", 0), 0u) << copy;
    EXPECT_NE(copy.find("~ GhostExit `gone`\n"), std::string::npos) << copy;
}

} // namespace ghost_record_tests
