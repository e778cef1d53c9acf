// The Table's trail lines through the started toolkit's trail output: each
// action the Table records writes its cells as row and column names (with
// the key of an Arm and the drag's position of a drop), and the line read
// back sets the Table as it was; a line naming a row the Table lacks is
// refused.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/ui/dialogs/message_fixture.h"
#include "ui/components/internal/table_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/loop/loop_api.h"
#include "ui/trails/trl_coord.h"
#include "ui/trails/trl_output.h"

namespace {

// Checks trail lines as a round trip: set an attribute, write the action, take the data from the
// file's last line, clear the attribute, then read the data back and compare. Clearing in between
// proves that the value came from the line. With two columns, a cell's position is row * 2 +
// column, counted from 0, so `r1` `c1` is 3 and `r2` `c0` is 4. The tests share one dialog, which
// stays up between them, so each sets the attributes it relies on first.
constexpr int32_t TBT_TRAIL_OUTPUT = 203;

// Reads the whole file unchanged. A file that can't be opened gives an empty string, which then
// shows up as empty data in the comparisons.
std::string tbt_read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The data of the file's last line: what follows the component's name.
std::u16string tbt_last_data(const std::string& file)
{
    // Trailing newlines go first, or the last line would be taken as empty.
    std::string text = file;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    // With no newline left, rfind gives npos, and adding 1 wraps it to 0, so a file of one line is
    // taken whole.
    const std::string line = text.substr(text.rfind('\n') + 1);
    // The marker is four characters long including its space, so a line ending in "`t` `r1` `c1`"
    // yields "`r1` `c1`". A line without it yields empty data. The bytes are widened one by one,
    // which suits the ASCII names used here.
    const size_t at = line.find("`t` ");
    const std::string data = at == std::string::npos ? std::string() : line.substr(at + 4);
    return std::u16string(data.begin(), data.end());
}

class TableTrail : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(msgbox_start_toolkit(false), 0);
        uitrl::_tc_reset();
        uitrl::_ui_trail_output_reset();
        // The dialog is made only by the first test to get here. Later tests find it again, with
        // whatever attribute values were left in it.
        if (_ui_krn_mgr_find_component("TbtDlg", "TbtDlg") == DB_HANDLE_ERROR) {
            ASSERT_EQ(ui_create_device_from_string(
                          "TbtDlg", "TbtDlg",
                          "(Dialog TbtDlg (Components (Table t)) (Resources (t.RowNames \"r0\" \"r1\" \"r2\")"
                          " (t.ColumnNames \"c0\" \"c1\") (t.SelectionPolicy 3)"
                          " (.Layout (Grid (Rows 1) (Cols 1) t))))\n"),
                      0);
        }
        m_table = _ui_krn_mgr_find_component("TbtDlg", "t");
        ASSERT_NE(m_table, DB_HANDLE_ERROR);
        ASSERT_EQ(ui_modify("TbtDlg", "TbtDlg", TBT_TRAIL_OUTPUT, 1), 0);
        m_path = m_dir / "table.txt";
        // Each test writes to its own file, which is named before output starts.
        ASSERT_EQ(uitrl::_ui_trail_set_output_file(m_path.c_str()), 0);
        ASSERT_EQ(uitrl::_ui_trail_output_start("app"), 0);
    }
    // Resets the trail state and switches output off, but leaves the dialog in place for the next
    // test.
    void TearDown() override
    {
        uitrl::_tc_reset();
        uitrl::_ui_trail_output_reset();
        (void)uitrl::_ui_trail_set_output_enabled(0);
    }
    int32_t value(int32_t attribute) const { return _ui_attr_retrieve_int(m_table, attribute); }

    ScratchDir m_dir;
    std::string m_path;
    db_handle m_table = DB_HANDLE_ERROR;
};

} // namespace

// Each action: the attribute it records, the value written, the line's
// data, and the value put back after the attribute was changed.
TEST_F(TableTrail, EachRecordedCellIsWrittenAndReadBack)
{
    struct Case {
        int32_t action;
        int32_t attribute;
        int32_t recorded;
        const char* data;
    };
    // A header position has only one name, and the other is written as an empty pair of
    // backquotes: row header 2 gives "`r2` ``" and column header 1 gives "`` `c1`".
    const Case cases[] = {
        {UI_ACTION_DISARM, table::ATTR_FOCUS_ITEM, 3, "`r1` `c1`"},
        {UI_ACTION_R_BUTTON_ARM, table::ATTR_LAST_ENTERED_ITEM_ID, 4, "`r2` `c0`"},
        {UI_ACTION_TRIGGER, table::ATTR_LAST_ENTERED_ITEM_ID, table::row_header_position(2), "`r2` ``"},
        {UI_ACTION_DRAG, table::ATTR_DRAG_ITEM_INDEX, table::column_header_position(1), "`` `c1`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        ASSERT_EQ(_ui_attr_modify_int(m_table, c.attribute, c.recorded), 0);
        ASSERT_EQ(_ui_krn_trail_write_action(m_table, c.action), 0);
        // All the cases write to the same file, so the last line is the one this action has just
        // added.
        const std::u16string data = tbt_last_data(tbt_read(m_path));
        EXPECT_EQ(std::string(data.begin(), data.end()), c.data);
        ASSERT_EQ(_ui_attr_modify_int(m_table, c.attribute, 0), 0);
        EXPECT_EQ(table::table_read_trail_data(m_table, c.action, data.c_str()), 0);
        EXPECT_EQ(value(c.attribute), c.recorded);
    }
}

TEST_F(TableTrail, ArmCarriesItsKeyAndASelectionItsNames)
{
    // Position 5 is row 2, column 1, the last cell of the grid.
    ASSERT_EQ(_ui_attr_modify_int(m_table, table::ATTR_SEL_ANCHOR_POS, 5), 0);
    const int32_t key = 0x41;
    ASSERT_EQ(_ui_attr_modify_int(m_table, table::ATTR_KEY_PRESSED, key), 0);
    ASSERT_EQ(_ui_krn_trail_write_action(m_table, UI_ACTION_ARM), 0);
    const std::u16string arm = tbt_last_data(tbt_read(m_path));
    // Both values are cleared, so the anchor and the key must each come back from the single Arm
    // line.
    ASSERT_EQ(_ui_attr_modify_int(m_table, table::ATTR_SEL_ANCHOR_POS, 0), 0);
    ASSERT_EQ(_ui_attr_modify_int(m_table, table::ATTR_KEY_PRESSED, 0), 0);
    EXPECT_EQ(table::table_read_trail_data(m_table, UI_ACTION_ARM, arm.c_str()), 0)
        << std::string(arm.begin(), arm.end());
    EXPECT_EQ(value(table::ATTR_SEL_ANCHOR_POS), 5);
    EXPECT_EQ(value(table::ATTR_KEY_PRESSED), key);

    // The names go in row and column pairs, so four strings select two cells: r0, c1 is position 1
    // and r2, c0 is position 4.
    const char* const cells[] = {"r0", "c1", "r2", "c0"};
    ASSERT_EQ(_ui_krn_modify(m_table, table::ATTR_SELECTED_NAMES, 4, cells), 0);
    ASSERT_EQ(_ui_krn_trail_write_action(m_table, UI_ACTION_SELECT), 0);
    const std::u16string select = tbt_last_data(tbt_read(m_path));
    const char* const none[] = {""};
    // The count of 0 empties the selection, not the empty string in the array.
    ASSERT_EQ(_ui_krn_modify(m_table, table::ATTR_SELECTED_NAMES, 0, none), 0);
    ASSERT_TRUE(table::ints_vector(m_table, table::ATTR_SELECTED_ITEMS).empty());
    EXPECT_EQ(table::table_read_trail_data(m_table, UI_ACTION_SELECT, select.c_str()), 0)
        << std::string(select.begin(), select.end());
    EXPECT_EQ(table::ints_vector(m_table, table::ATTR_SELECTED_ITEMS), (std::vector<int32_t>{1, 4}));
}

TEST_F(TableTrail, ALineNamingAnUnknownRowIsRefused)
{
    ASSERT_EQ(_ui_attr_modify_int(m_table, table::ATTR_FOCUS_ITEM, 2), 0);
    EXPECT_EQ(table::table_read_trail_data(m_table, UI_ACTION_DISARM, u"`r9` `c0`"), -1);
    // A row without its column is refused just like an unknown row, and the focus item stays at 2
    // after both.
    EXPECT_EQ(table::table_read_trail_data(m_table, UI_ACTION_DISARM, u"`r1`"), -1);
    EXPECT_EQ(value(table::ATTR_FOCUS_ITEM), 2);
}
