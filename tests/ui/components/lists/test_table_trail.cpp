// The Table's trail data at display kind 0, with the trail layer's own
// readers and writers installed: each action the Table records writes its
// cells as row and column names (with the key of an Arm, the selection of
// a Select or an Activate), the line read back sets the Table as it was (a
// FocusIn focusing the Table in its activated dialog), and a line naming a
// row the Table lacks is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/components/lists/table_fixture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_modify.h"
#include "ui/platform/plat_drag.h"
#include "ui/trails/trl_codec.h"
#include "ui/trails/trl_output.h"
#include "ui/trails/trl_start.h"

// Inside the kind's namespace: its ids hide those other kinds' tests pull in.
namespace table {

namespace {

std::u16string& table_trail_written()
{
    static std::u16string text;
    return text;
}

int table_trail_capture(const char16_t* text)
{
    table_trail_written() += text;
    return 0;
}

int table_trail_tutorial()
{
    return 1;
}

// The dialogs record that they were activated.
std::vector<db_handle>& activated_dialogs()
{
    static std::vector<db_handle> dialogs;
    return dialogs;
}

KrnOperationFn*& shown_dialog_operation()
{
    static KrnOperationFn* operation = nullptr;
    return operation;
}

int activation_recording_operation(db_handle dialog, int32_t operation, void* arguments)
{
    if (operation == UI_OP_ACTIVATE_DIALOG) {
        activated_dialogs().push_back(dialog);
        return 0;
    }
    return shown_dialog_operation() != nullptr ? shown_dialog_operation()(dialog, operation, arguments) : -1;
}

int activation_recording_dialog(db_handle key, ui_krn_class_methods* class_methods,
                                ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* methods)
{
    if (scrollbar_fixture::shown_dialog_methods(key, class_methods, setup_methods, methods) != 0)
        return -1;
    shown_dialog_operation() = methods->do_operation;
    methods->do_operation = activation_recording_operation;
    return 0;
}

} // namespace

struct TableTrailTest : TableTest {
    void install_dialogs(ui_dialogs_services& dialogs) override
    {
        TableTest::install_dialogs(dialogs);
        dialogs.dialog_get_methods = activation_recording_dialog;
    }
    void SetUp() override
    {
        TableTest::SetUp();
        saved.size = sizeof saved;
        _uicmd_get_queries(&saved);
        ui_cmd_queries trails = saved;
        _ui_trails_fill_queries(&trails);
        saved_tutorial = trails.trail_tutorial_mode;
        _uicmd_set_queries(&trails);
        _ui_trail_set_line_sink(table_trail_capture);
        _ui_trail_set_line_source(nullptr);
        activated_dialogs().clear();
        t = grid(3, 2, "(t.SelectionPolicy 3)");
        ASSERT_NE(t, DB_HANDLE_ERROR);
    }
    void TearDown() override
    {
        _ui_trail_set_line_sink(uitrl::_ui_trail_write_text);
        _uicmd_set_queries(&saved);
        TableTest::TearDown();
    }
    // The action's values as written, without the line end.
    std::u16string written_for(int32_t action)
    {
        table_trail_written().clear();
        testing::internal::CaptureStderr();
        EXPECT_EQ(table_write_trail_data(t, action), 0);
        printed = testing::internal::GetCapturedStderr();
        std::u16string line = table_trail_written();
        while (!line.empty() && (line.back() == u'\n' || line.back() == u' '))
            line.pop_back();
        return line;
    }
    // The trail's tutorial mode on or off, its other slots kept.
    void tutorial(bool on)
    {
        ui_cmd_queries queries{};
        queries.size = sizeof queries;
        _uicmd_get_queries(&queries);
        queries.trail_tutorial_mode = on ? table_trail_tutorial : saved_tutorial;
        _uicmd_set_queries(&queries);
    }
    int read(int32_t action, const std::u16string& line)
    {
        testing::internal::CaptureStderr();
        const int result = table_read_trail_data(t, action, line.c_str());
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
    static std::string narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

    ui_cmd_queries saved{};
    decltype(saved.trail_tutorial_mode) saved_tutorial{};
    db_handle t = DB_HANDLE_ERROR;
};

// Each action: the attribute it records, the value written, the line's
// data, and the value put back after the attribute was changed.
TEST_F(TableTrailTest, EachRecordedCellIsWrittenAndReadBack)
{
    struct Case {
        int32_t action;
        int32_t attribute;
        int32_t recorded;
        const char* data;
    };
    const Case cases[] = {
        {UI_ACTION_DISARM, ATTR_FOCUS_ITEM, 3, " `r1` `c1`"},
        {UI_ACTION_R_BUTTON_ARM, ATTR_LAST_ENTERED_ITEM_ID, 4, " `r2` `c0`"},
        {UI_ACTION_TRIGGER, ATTR_LAST_ENTERED_ITEM_ID, row_header_position(2), " `r2` ``"},
        {UI_ACTION_DRAG, ATTR_DRAG_ITEM_INDEX, column_header_position(1), " `` `c1`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        ASSERT_EQ(_ui_attr_modify_int(t, c.attribute, c.recorded), 0);
        const std::u16string data = written_for(c.action);
        EXPECT_EQ(narrow(data), c.data);
        ASSERT_EQ(_ui_attr_modify_int(t, c.attribute, 0), 0);
        EXPECT_EQ(read(c.action, data), 0) << printed;
        EXPECT_EQ(int_of(t, c.attribute), c.recorded);
    }
}

TEST_F(TableTrailTest, ArmCarriesItsKeyAndASelectionItsNames)
{
    ASSERT_EQ(_ui_attr_modify_int(t, ATTR_SEL_ANCHOR_POS, 5), 0);
    const int32_t key = 0x41;
    ASSERT_EQ(_ui_attr_modify_int(t, ATTR_KEY_PRESSED, key), 0);
    const std::u16string arm = written_for(UI_ACTION_ARM);
    EXPECT_EQ(narrow(arm), " `r2` `c1` 65 `A`");
    ASSERT_EQ(_ui_attr_modify_int(t, ATTR_SEL_ANCHOR_POS, 0), 0);
    ASSERT_EQ(_ui_attr_modify_int(t, ATTR_KEY_PRESSED, 0), 0);
    EXPECT_EQ(read(UI_ACTION_ARM, arm), 0) << printed << narrow(arm);
    EXPECT_EQ(int_of(t, ATTR_SEL_ANCHOR_POS), 5);
    EXPECT_EQ(int_of(t, ATTR_KEY_PRESSED), key);

    // Select and Activate both carry the selected cells by name.
    for (const int32_t action : {UI_ACTION_SELECT, UI_ACTION_ACTIVATE}) {
        SCOPED_TRACE(action);
        const char* const cells[] = {"r0", "c1", "r2", "c0"};
        ASSERT_EQ(_ui_krn_modify(t, ATTR_SELECTED_NAMES, 4, cells), 0);
        const std::u16string select = written_for(action);
        EXPECT_NE(narrow(select).find("`r0` `c1` `r2` `c0`"), std::string::npos) << narrow(select);
        const char* const none[] = {""};
        ASSERT_EQ(_ui_krn_modify(t, ATTR_SELECTED_NAMES, 0, none), 0);
        ASSERT_TRUE(ints_vector(t, ATTR_SELECTED_ITEMS).empty());
        EXPECT_EQ(read(action, select), 0) << printed << narrow(select);
        EXPECT_EQ(ints_vector(t, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{1, 4}));
    }
}

// A played FocusIn gives the Table its dialog's focus and activates the
// dialog; the line holds nothing of the Table's own.
TEST_F(TableTrailTest, FocusInTakesTheFocusAndActivatesTheDialog)
{
    const db_handle layout = component("l");
    ASSERT_EQ(_ui_krn_set_device_focus(layout), 0);
    ASSERT_EQ(_ui_krn_get_device_focus(t), layout);
    EXPECT_EQ(read(UI_ACTION_FOCUS_IN, u""), 0) << printed;
    EXPECT_EQ(_ui_krn_get_device_focus(t), t);
    EXPECT_EQ(activated_dialogs(), (std::vector<db_handle>{_ui_krn_get_device(t)}));
}

TEST_F(TableTrailTest, KeysAndDropsCarryTheirValues)
{
    ASSERT_EQ(_ui_attr_modify_int(t, ATTR_KEY_PRESSED, 0x42), 0);
    const std::u16string key = written_for(UI_ACTION_KEY);
    EXPECT_EQ(narrow(key), " 66 `B`");
    ASSERT_EQ(_ui_attr_modify_int(t, ATTR_KEY_PRESSED, 0), 0);
    EXPECT_EQ(read(UI_ACTION_KEY, key), 0) << printed;
    EXPECT_EQ(int_of(t, ATTR_KEY_PRESSED), 0x42);

    for (int32_t action : {UI_ACTION_DROP, UI_ACTION_DRAG_OVER}) {
        SCOPED_TRACE(action);
        ASSERT_EQ(_ui_attr_modify_int(t, ATTR_DROP_ITEM_INDEX, 3), 0);
        const std::u16string drop = written_for(action);
        EXPECT_EQ(narrow(drop).rfind(" `r1` `c1` ", 0), 0u) << narrow(drop);
        ASSERT_EQ(_ui_attr_modify_int(t, ATTR_DROP_ITEM_INDEX, -1), 0);
        (void)read(action, drop);
        EXPECT_EQ(int_of(t, ATTR_DROP_ITEM_INDEX), 3) << printed;
    }
}

// A played Drag starts the drag from the Table; in tutorial mode a played
// drag-over is replayed onto the cell its line names.
TEST_F(TableTrailTest, PlayedDragsStartFromTheTableAndReplayOntoTheirCell)
{
    ASSERT_EQ(_ui_attr_modify_int(t, ATTR_DRAG_ITEM_INDEX, 5), 0);
    const std::u16string drag = written_for(UI_ACTION_DRAG);
    // Read back, or replayed on the Table in tutorial mode.
    for (const bool replayed : {false, true}) {
        SCOPED_TRACE(replayed);
        ASSERT_EQ(uiplat::_ui_dnd_set_drag_component(DB_HANDLE_ERROR), 0);
        ASSERT_EQ(_ui_attr_modify_int(t, ATTR_DRAG_ITEM_INDEX, -1), 0);
        tutorial(replayed);
        const int result = read(UI_ACTION_DRAG, drag);
        EXPECT_EQ(result, 0) << printed;
        EXPECT_EQ(int_of(t, ATTR_DRAG_ITEM_INDEX), 5);
        EXPECT_EQ(uiplat::_ui_dnd_get_drag_component(), t);
        ASSERT_EQ(uiplat::_ui_dnd_set_drag_component(DB_HANDLE_ERROR), 0);
        // A line naming no row the Table has starts nothing.
        EXPECT_EQ(read(UI_ACTION_DRAG, u"`r9` `c0`"), -1);
        tutorial(false);
        EXPECT_EQ(uiplat::_ui_dnd_get_drag_component(), DB_HANDLE_ERROR);
    }

    for (int32_t action : {UI_ACTION_DRAG_OVER, UI_ACTION_DRAG_LEAVE}) {
        SCOPED_TRACE(action);
        ASSERT_EQ(_ui_attr_modify_int(t, ATTR_DROP_ITEM_INDEX, 3), 0);
        const std::u16string over = written_for(action);
        ASSERT_EQ(_ui_attr_modify_int(t, ATTR_DROP_ITEM_INDEX, -1), 0);
        tutorial(true);
        const int result = read(action, over);
        tutorial(false);
        EXPECT_EQ(result, 0) << printed;
        EXPECT_EQ(int_of(t, ATTR_DROP_ITEM_INDEX), 3) << printed;
        EXPECT_FALSE(reported("is NULL")) << printed;
    }
}

TEST_F(TableTrailTest, ALineNamingAnUnknownRowIsRefused)
{
    ASSERT_EQ(_ui_attr_modify_int(t, ATTR_FOCUS_ITEM, 2), 0);
    EXPECT_EQ(read(UI_ACTION_DISARM, u"`r9` `c0`"), -1);
    EXPECT_TRUE(reported("does not contain a row named r9")) << printed;
    EXPECT_EQ(read(UI_ACTION_DISARM, u"`r1`"), -1);
    EXPECT_EQ(int_of(t, ATTR_FOCUS_ITEM), 2);
}

} // namespace table
