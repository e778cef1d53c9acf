// The Table at display kind 0: a copy refused for a source whose class
// cannot be read or may not live in a Table, with the Table's reports;
// and the trail lines of Activate (the selected cells by name, read back
// into the selection) and FocusIn (read back as the dialog's focus moved
// to the Table).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/ui/components/table_fixture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_operation.h"
#include "ui/trails/trl_codec.h"
#include "ui/trails/trl_output.h"
#include "ui/trails/trl_start.h"

// Inside the kind's namespace: its ids hide those other kinds' tests pull in.
namespace table {

namespace {

ui_attr_slot slot_of(const void* pointer)
{
    return reinterpret_cast<intptr_t>(pointer);
}

// The component whose class the kernel cannot read while the guard below
// is in force.
db_handle s_classless = DB_HANDLE_ERROR;

int32_t class_id_unless_classless(db_handle component)
{
    if (component == s_classless)
        return -1;
    ui_krn_queries kernel{};
    kernel.size = sizeof kernel;
    _ui_krn_fill_queries(&kernel);
    return kernel.get_class_id(component);
}

// While it lives, the kernel answers no class for the one component.
struct ClasslessComponent {
    explicit ClasslessComponent(db_handle component)
    {
        s_classless = component;
        ui_krn_queries kernel{};
        kernel.size = sizeof kernel;
        _ui_krn_fill_queries(&kernel);
        kernel.get_class_id = class_id_unless_classless;
        _ui_krn_set_queries(&kernel);
    }
    ~ClasslessComponent()
    {
        ui_krn_queries kernel{};
        kernel.size = sizeof kernel;
        _ui_krn_fill_queries(&kernel);
        _ui_krn_set_queries(&kernel);
        s_classless = DB_HANDLE_ERROR;
    }
    ClasslessComponent(const ClasslessComponent&) = delete;
    ClasslessComponent& operator=(const ClasslessComponent&) = delete;
};

} // namespace

using TableCopyTest = TableTest;

// A source of no readable class and a source of a class a Table may not
// hold are refused with their reports, and nothing is made.
TEST_F(TableCopyTest, ACopyOfASourceOfNoClassOrOfAClassATableMayNotHoldIsRefused)
{
    const db_handle t = grid(2, 2);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    const auto copy = [&](const char* source, const char* name) {
        ui_attr_slot arguments[] = {slot_of("D"), slot_of(source), slot_of(name), 0};
        testing::internal::CaptureStderr();
        const int result = _ui_krn_do_operation(t, OP_COPY_COMPONENT, arguments);
        printed = testing::internal::GetCapturedStderr();
        return result;
    };
    {
        const ClasslessComponent classless(component("l"));
        EXPECT_EQ(copy("l", "n1"), -1);
        EXPECT_TRUE(reported("Table CopyComponent: Invalid source component class")) << printed;
    }
    EXPECT_EQ(component("n1"), DB_HANDLE_ERROR);
    EXPECT_EQ(copy("D", "n2"), -1);
    EXPECT_TRUE(reported("Table CopyComponent: Dialog is not a valid component class")) << printed;
    EXPECT_EQ(component("n2"), DB_HANDLE_ERROR);
}

namespace {

std::u16string& focus_trail_written()
{
    static std::u16string text;
    return text;
}

int focus_trail_capture(const char16_t* text)
{
    focus_trail_written() += text;
    return 0;
}

} // namespace

// A Table t beside a PushButton b, with the trail layer's readers and
// writers in force and its lines caught.
struct TableActivateFocusTrailTest : TableTest {
    void SetUp() override
    {
        TableTest::SetUp();
        saved.size = sizeof saved;
        _uicmd_get_queries(&saved);
        ui_cmd_queries trails = saved;
        _ui_trails_fill_queries(&trails);
        _uicmd_set_queries(&trails);
        _ui_trail_set_line_sink(focus_trail_capture);
        _ui_trail_set_line_source(nullptr);
        build("(Table t) (PushButton b)",
              "(t.RowNames \"r0\" \"r1\" \"r2\") (t.ColumnNames \"c0\" \"c1\") (t.SelectionPolicy 3) "
              "(.Layout (Grid (Rows 0 0) (Cols 0) t b))");
        t = component("t");
        b = component("b");
        ASSERT_NE(t, DB_HANDLE_ERROR) << printed;
        ASSERT_NE(b, DB_HANDLE_ERROR) << printed;
    }
    void TearDown() override
    {
        _ui_trail_set_line_sink(uitrl::_ui_trail_write_text);
        _uicmd_set_queries(&saved);
        TableTest::TearDown();
    }

    ui_cmd_queries saved{};
    db_handle t = DB_HANDLE_ERROR;
    db_handle b = DB_HANDLE_ERROR;
};

// Activate writes the selected cells by name, as Select does, and the line
// read back selects them again.
TEST_F(TableActivateFocusTrailTest, ActivateCarriesTheSelectedCellsByName)
{
    const char* const cells[] = {"r0", "c1", "r2", "c0"};
    ASSERT_EQ(_ui_krn_modify(t, ATTR_SELECTED_NAMES, 4, cells), 0);
    focus_trail_written().clear();
    ASSERT_EQ(table_write_trail_data(t, UI_ACTION_ACTIVATE), 0);
    const std::u16string line = focus_trail_written();
    const std::string narrow(line.begin(), line.end());
    EXPECT_NE(narrow.find("`r0` `c1` `r2` `c0`"), std::string::npos) << narrow;
    const char* const none[] = {""};
    ASSERT_EQ(_ui_krn_modify(t, ATTR_SELECTED_NAMES, 0, none), 0);
    ASSERT_TRUE(ints_vector(t, ATTR_SELECTED_ITEMS).empty());
    EXPECT_EQ(table_read_trail_data(t, UI_ACTION_ACTIVATE, line.c_str()), 0) << narrow;
    EXPECT_EQ(ints_vector(t, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{1, 4}));
}

// FocusIn read from a trail moves the dialog's focus to the Table (the
// dialog's activation that follows needs the dialog kind, absent here).
TEST_F(TableActivateFocusTrailTest, FocusInReadBackGivesTheTableTheDialogsFocus)
{
    ASSERT_EQ(_ui_krn_set_device_focus(b), 0);
    ASSERT_EQ(_ui_krn_get_device_focus(t), b);
    testing::internal::CaptureStderr();
    (void)table_read_trail_data(t, UI_ACTION_FOCUS_IN, u"");
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(_ui_krn_get_device_focus(t), t) << printed;
}

} // namespace table
