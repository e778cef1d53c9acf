// The DrawingArea's trail lines through the started toolkit's trail output:
// the pointer actions carry where the pointer was and the key that was
// down; a Key line goes to the key writer of the trail data.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/ui/dialogs/message_fixture.h"
#include "ui/components/viewers/internal/drawarea_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_class.h"
#include "ui/loop/loop_api.h"
#include "ui/trails/trl_coord.h"
#include "ui/trails/trl_output.h"

namespace {

// Attribute number that SetUp sets to 1 on the dialog before a test writes its trail lines.
constexpr int32_t DAT_TRAIL_OUTPUT = 203;

// Binary mode keeps line ends untranslated, so a test can compare the file byte for byte. A file
// that can't be opened gives an empty string.
std::string dat_read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The list is a function-local static because a plain function pointer can't carry test state. It
// lasts for the whole process, so a test must clear it before recording.
std::vector<db_handle>& dat_key_writes()
{
    static std::vector<db_handle> writes;
    return writes;
}

// Returns 0, which the caller takes as success, and keeps the handle so the test can check which
// component was passed.
int dat_put_key_pressed(db_handle component)
{
    dat_key_writes().push_back(component);
    return 0;
}

class DrawingAreaTrail : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(msgbox_start_toolkit(false), 0);
        uitrl::_tc_reset();
        uitrl::_ui_trail_output_reset();
        // The dialog is created only when the lookup fails, so a later test in the same process
        // reuses it instead of making a second one of that name.
        if (_ui_krn_mgr_find_component("DatDlg", "DatDlg") == DB_HANDLE_ERROR) {
            ASSERT_EQ(ui_create_device_from_string("DatDlg", "DatDlg",
                                                   "(Dialog DatDlg (Components (DrawingArea a)) (Resources (.Layout "
                                                   "(Grid (Rows 1) (Cols 1) a))))\n(DrawingAreaLayout a (Components) "
                                                   "(Resources))\n"),
                      0);
        }
        m_area = _ui_krn_mgr_find_component("DatDlg", "a");
        ASSERT_NE(m_area, DB_HANDLE_ERROR);
        ASSERT_EQ(ui_modify("DatDlg", "DatDlg", DAT_TRAIL_OUTPUT, 1), 0);
    }
    void TearDown() override
    {
        uitrl::_tc_reset();
        uitrl::_ui_trail_output_reset();
        (void)uitrl::_ui_trail_set_output_enabled(0);
        uitrl::_ui_trail_output_reset();
        (void)uitrl::_ui_trail_set_output_enabled(0);
    }
    // Names the output file before starting the output. The checks are EXPECT because ASSERT can't
    // be used in a function that returns a value, so a failed start still returns the path.
    std::string started()
    {
        const std::string path = m_dir / "area.txt";
        EXPECT_EQ(uitrl::_ui_trail_set_output_file(path.c_str()), 0);
        EXPECT_EQ(uitrl::_ui_trail_output_start("app"), 0);
        return path;
    }

    // As a fixture member it outlives TearDown, so the trail output is reset while this object
    // still exists.
    ScratchDir m_dir;
    db_handle m_area = DB_HANDLE_ERROR;
};

} // namespace

TEST_F(DrawingAreaTrail, PointerLinesCarryThePositionAndTheKey)
{
    // Three different values (12, 34 and key 0) make a swapped order visible. In the expected
    // lines the leading 3 counts the values after it.
    const int32_t position[] = {12, 34};
    ASSERT_EQ(_ui_attr_modify(m_area, drawarea::ATTR_CURSOR_POS, position, 2), 0);
    ASSERT_EQ(_ui_attr_modify_int(m_area, drawarea::ATTR_KEY_PRESSED, 0), 0);
    const std::string path = started();
    for (int32_t action : {UI_ACTION_MOVE, UI_ACTION_L_BUTTON_ARM, UI_ACTION_WHEEL, UI_ACTION_EXIT})
        EXPECT_EQ(_ui_krn_trail_write_action(m_area, action), 0);
    // The position and the key flags as one array.
    EXPECT_EQ(dat_read(path), "!UI trail file version 1\n!Application name  `app`\n"
                              "~ Move `DatDlg` `a` 3 12 34 0\n"
                              "~ LButtonArm `DatDlg` `a` 3 12 34 0\n"
                              "~ Wheel `DatDlg` `a` 3 12 34 0\n"
                              "~ Exit `DatDlg` `a` 3 12 34 0\n");
}

// A pointer line read back puts the pointer and the key flags where the
// line says.
TEST_F(DrawingAreaTrail, PointerLinesReadBackThePositionAndTheKey)
{
    ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(m_area);
    ASSERT_NE(methods, nullptr);
    ASSERT_NE(methods->read_trail_data, nullptr);
    for (int32_t action : {UI_ACTION_MOVE, UI_ACTION_R_BUTTON_ACTIVATE, UI_ACTION_EXIT}) {
        SCOPED_TRACE(action);
        // Puts the pointer at 1, 1 before each action, so the 56, 78 left by the previous round
        // can't satisfy the checks.
        const int32_t elsewhere[] = {1, 1};
        ASSERT_EQ(_ui_attr_modify(m_area, drawarea::ATTR_CURSOR_POS, elsewhere, 2), 0);
        // The text has the written form: the count 3, then 56 and 78 for the position and 4 for
        // the key.
        EXPECT_EQ(methods->read_trail_data(m_area, action, u"3 56 78 4"), 0);
        const int32_t* position = nullptr;
        // The result is the number of elements, and the ASSERT on 2 stops the test before the
        // pointer is read if the retrieval fails.
        ASSERT_EQ(_ui_attr_retrieve(m_area, drawarea::ATTR_CURSOR_POS, &position), 2);
        EXPECT_EQ(position[0], 56);
        EXPECT_EQ(position[1], 78);
        EXPECT_EQ(_ui_attr_retrieve_int(m_area, drawarea::ATTR_KEY_PRESSED), 4);
    }
}

// The key writer belongs to the trail data; a table that records its calls
// stands in for it.
TEST_F(DrawingAreaTrail, KeyLinesGoToTheKeyWriter)
{
    ui_cmd_queries saved{};
    _uicmd_get_queries(&saved);
    // Starts from a full copy so that every other query keeps working; only the key writer is
    // replaced.
    ui_cmd_queries recording = saved;
    recording.trl_put_key_pressed = dat_put_key_pressed;
    _uicmd_set_queries(&recording);
    dat_key_writes().clear();
    (void)started();
    // EXPECT rather than ASSERT, so a failure here still reaches the line that puts the saved
    // table back.
    EXPECT_EQ(_ui_krn_trail_write_action(m_area, UI_ACTION_KEY), 0);
    _uicmd_set_queries(&saved);
    // Compares the whole list, so a missing call, a second call or another component's handle
    // fails.
    EXPECT_EQ(dat_key_writes(), std::vector<db_handle>{m_area});
}
