// A Table's column attributes through the attribute lists at display kind
// 0: the width limits, the sort arrow array made on first use, the menus
// and names a column is given, the selection of a column and the header
// press's selection steps under each column policy.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/ui/components/lists/table_fixture.h"
#include "ui/components/lists/internal/index_set.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_instances.h"

// Inside the kind's namespace: its ids hide those other kinds' tests pull in.
namespace table {

namespace {

// The slot carries only the address, so whatever it points to must outlive the call that reads the
// list. The literals and local variables passed in these tests do.
ui_attr_slot cslot(const void* pointer)
{
    return reinterpret_cast<intptr_t>(pointer);
}

} // namespace

// Each wrapper captures stderr around one call and leaves it in printed, so printed holds the
// latest call's output only. The inquired helpers go through inquire and overwrite it too, so a
// message has to be checked before the next inquiry.
struct TableColumnOpsTest : TableTest {
    int modify(db_handle t, int32_t column, std::vector<ui_attr_slot> list)
    {
        // The list is taken by value, so the terminating 0 goes into a private copy and callers
        // pass bare attribute and value pairs. A 0 in a value's place does not end the list:
        // {ATTR_WIDTH, 0} becomes ATTR_WIDTH, 0, 0 and still sets a width of 0.
        list.push_back(0);
        // GoogleTest allows one stderr capture at a time, so the capture must be ended before the
        // wrapper returns, or the next call would abort.
        testing::internal::CaptureStderr();
        const int result = table_column_vmodify(t, column, list.data());
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
    int inquire(db_handle t, int32_t column, std::vector<ui_attr_slot> list)
    {
        list.push_back(0);
        testing::internal::CaptureStderr();
        const int result = table_column_vinquire(t, column, list.data());
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
    int32_t inquired(db_handle t, int32_t column, int32_t attribute)
    {
        // If an inquiry stores nothing, the caller gets -99 back rather than an indeterminate
        // value.
        int32_t value = -99;
        EXPECT_EQ(inquire(t, column, {attribute, cslot(&value)}), 0) << printed;
        return value;
    }
    std::string inquired_text(db_handle t, int32_t column, int32_t attribute)
    {
        char* text = nullptr;
        EXPECT_EQ(inquire(t, column, {attribute, cslot(&text)}), 0) << printed;
        // A null text is given a spelling of its own, so tests that expect an empty string fail if
        // the inquiry hands back no text at all.
        if (text == nullptr)
            return "<null>";
        std::string copy(text);
        // The inquiry's text belongs to the caller, so it is copied first and then freed.
        // ATTR_NAME serves for every narrow text read here, menu names included.
        _ui_attr_free(ATTR_NAME, &text, 1);
        return copy;
    }
    std::u16string inquired_wide(db_handle t, int32_t column, int32_t attribute)
    {
        char16_t* text = nullptr;
        EXPECT_EQ(inquire(t, column, {attribute, cslot(&text)}), 0) << printed;
        if (text == nullptr)
            return u"<null>";
        std::u16string copy(text);
        // ATTR_LABEL plays the same part for char16_t texts, so help texts are freed under it as
        // well.
        _ui_attr_free(ATTR_LABEL, &text, 1);
        return copy;
    }
};

TEST_F(TableColumnOpsTest, WidthsAreCheckedAgainstTheirLimits)
{
    const db_handle t = grid(2, 3, "(t.ColumnWidths 5 6 7)");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    // The cases share one Table and run in order, so stored is what column 1 holds after the step:
    // 513 and -1 are refused and leave the 512 set by the first case. Reordering the cases changes
    // the expected values.
    struct Case {
        int32_t width;
        int result;
        const char* message;
        int32_t stored;
    };
    const Case cases[] = {
        {512, 0, "", 512},
        {513, -1, "Table ColumnModify: _Width must be <= 512, modifying Table:", 512},
        {-1, -1, "Table ColumnModify: _Width must be >= 0, modifying Table:", 512},
        {CONTENT_WIDTH, 0, "", CONTENT_WIDTH},
        {0, 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(modify(t, 1, {ATTR_WIDTH, c.width}), c.result) << printed;
        EXPECT_TRUE(reported(c.message)) << printed;
        EXPECT_EQ(inquired(t, 1, ATTR_WIDTH), c.stored);
        // The whole array is compared so that a write to a neighbour, 5 or 7, would show up.
        EXPECT_EQ(ints(t, ATTR_COLUMN_WIDTHS), (std::vector<int32_t>{5, c.stored, 7}));
    }
}

// A content width sizes the column to its contents: the initial widths are
// derived from ColumnWidths again.
TEST_F(TableColumnOpsTest, AContentWidthSizesTheColumnToItsLabels)
{
    const db_handle t = grid(2, 2, "(t.ColumnWidths 1 1)");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    // The widths are computed while the label is still short, which gives the baseline that the
    // last comparisons need.
    ASSERT_EQ(table_compute_column_widths(t, false), 0);
    const int32_t narrow = ints(t, ATTR_FINE_COLUMN_WIDTHS).at(1);
    ASSERT_EQ(table_set_cell_text(&table_cell_record(t, 1, 1)->label, u"a rather long label"), 0);
    // Overwriting both entries with -1 means that the final equality can hold only if the modify
    // call wrote the initial widths anew, for column 0 as well.
    ASSERT_EQ(set_ints(t, ATTR_INIT_COLUMN_WIDTHS, {-1, -1}), 0);
    EXPECT_EQ(modify(t, 1, {ATTR_WIDTH, CONTENT_WIDTH}), 0) << printed;
    EXPECT_EQ(ints(t, ATTR_FINE_COLUMN_WIDTHS).at(1), table_column_content_width(t, 1));
    EXPECT_NE(ints(t, ATTR_FINE_COLUMN_WIDTHS).at(1), narrow);
    EXPECT_EQ(ints(t, ATTR_INIT_COLUMN_WIDTHS), ints(t, ATTR_FINE_COLUMN_WIDTHS));
}

TEST_F(TableColumnOpsTest, ASortArrowMakesTheArrayOnFirstUseAndIsValidated)
{
    const db_handle t = grid(1, 3);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    EXPECT_EQ(modify(t, 2, {ATTR_SORT_ARROW, 0}), 0) << printed;
    // Setting the default arrow 0 makes no array, and the inquiry still answers 0 without one.
    EXPECT_EQ(_ui_attr_count(t, ATTR_COLUMN_SORT_ARROWS), 0);
    EXPECT_EQ(inquired(t, 2, ATTR_SORT_ARROW), 0);
    EXPECT_EQ(modify(t, 1, {ATTR_SORT_ARROW, 1}), 0) << printed;
    // The first arrow other than 0 makes an entry for each of the three columns, with 0 for those
    // not named.
    EXPECT_EQ(ints(t, ATTR_COLUMN_SORT_ARROWS), (std::vector<int32_t>{0, 1, 0}));
    // The kernel refuses a value outside the arrows; what came before stays.
    EXPECT_EQ(modify(t, 0, {ATTR_SORT_ARROW, 2, ATTR_SORT_ARROW, 7, ATTR_SORT_ARROW, 1}), -1);
    EXPECT_FALSE(printed.empty());
    // Pairs are applied in order: 2 is stored, 7 is refused and ends the call, and the 1 after it
    // is never applied, so column 0 keeps 2.
    EXPECT_EQ(ints(t, ATTR_COLUMN_SORT_ARROWS), (std::vector<int32_t>{2, 1, 0}));
}

// What each column attribute stores and reads back, and the arrays a
// first non-default value makes.
TEST_F(TableColumnOpsTest, ColumnAttributesStoreAndReadBack)
{
    const db_handle t = grid(1, 3, "(t.ColumnLabels \"A\" \"B\" \"C\")");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    EXPECT_EQ(modify(t, 1,
                     {ATTR_LABEL, cslot(u"middle"), ATTR_RESIZING, 2, ATTR_RESIZEABLE, 5, ATTR_FOREGROUND, 0xFF,
                      ATTR_VISIBLE, 0}),
              0)
        << printed;
    EXPECT_EQ(inquired_wide(t, 1, ATTR_LABEL), u"middle");
    EXPECT_EQ(inquired(t, 1, ATTR_RESIZING), 2);
    // The flag was given as 5 and reads back as 1: any difference between nonzero values is lost.
    EXPECT_EQ(inquired(t, 1, ATTR_RESIZEABLE), 1);
    EXPECT_EQ(inquired(t, 1, ATTR_FOREGROUND), 0xFF);
    EXPECT_EQ(inquired(t, 1, ATTR_VISIBLE), 0);
    EXPECT_EQ(inquired(t, 2, ATTR_INDEX), 2);

    // Help text: none until one is given, then one per column.
    EXPECT_EQ(modify(t, 0, {ATTR_HELP_TEXT, cslot(u"")}), 0) << printed;
    EXPECT_EQ(_ui_attr_count(t, ATTR_COLUMN_HELP_TEXT), 0);
    EXPECT_EQ(inquired_wide(t, 0, ATTR_HELP_TEXT), u"");
    EXPECT_EQ(modify(t, 2, {ATTR_HELP_TEXT, cslot(u"third")}), 0) << printed;
    EXPECT_EQ(_ui_attr_count(t, ATTR_COLUMN_HELP_TEXT), 3);
    EXPECT_EQ(inquired_wide(t, 2, ATTR_HELP_TEXT), u"third");
    EXPECT_EQ(inquired_wide(t, 0, ATTR_HELP_TEXT), u"");

    // A message without text ends the list.
    EXPECT_EQ(modify(t, 0, {ATTR_LABEL_MSG_ID, 0x7FFF0001, ATTR_LABEL, cslot(u"not reached")}), -1);
    EXPECT_TRUE(reported("Cannot find message id 7fff0001 found modifying component:")) << printed;
    // The label pair came after the failing message id, so the label from the grid's creation
    // remains.
    EXPECT_EQ(inquired_wide(t, 0, ATTR_LABEL), u"A");

    EXPECT_EQ(modify(t, 0, {ATTR_CURSOR, 1}), -1);
    EXPECT_TRUE(reported("Table ColumnModify: Cannot modify")) << printed;
    int32_t any = 0;
    EXPECT_EQ(inquire(t, 0, {ATTR_CURSOR, cslot(&any)}), -1);
    EXPECT_TRUE(reported("Table ColumnInquire: Cannot inquire")) << printed;
}

TEST_F(TableColumnOpsTest, MenusAreMenuPanesOfTheDialogAndReadAsNoneOnceGone)
{
    const db_handle t = grid(1, 2);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    EXPECT_EQ(modify(t, 1, {ATTR_CHILD_MENU, cslot("")}), 0) << printed;
    EXPECT_EQ(_ui_attr_count(t, ATTR_COLUMN_CHILD_MENUS), 0);
    EXPECT_EQ(modify(t, 1, {ATTR_CHILD_MENU, cslot("nomenu")}), -1);
    EXPECT_TRUE(reported("Table ColumnModify: Dialog")) << printed;
    EXPECT_TRUE(reported("has no MenuPane named nomenu")) << printed;
    const db_handle menu = _ui_krn_create_component(_ui_krn_get_device(t), "m", KRN_CLASS_MENU_PANE);
    ASSERT_NE(menu, DB_HANDLE_ERROR);
    EXPECT_EQ(modify(t, 1, {ATTR_CHILD_MENU, cslot("m"), ATTR_POPUP_MENU, cslot("m")}), 0) << printed;
    // Menu handles are kept in an int32_t array, so the error handle that marks a column without a
    // menu is cast to match.
    const auto none = static_cast<int32_t>(DB_HANDLE_ERROR);
    EXPECT_EQ(ints(t, ATTR_COLUMN_CHILD_MENUS), (std::vector<int32_t>{none, static_cast<int32_t>(menu)}));
    EXPECT_EQ(inquired_text(t, 1, ATTR_CHILD_MENU), "m");
    EXPECT_EQ(inquired_text(t, 0, ATTR_POPUP_MENU), "");
    ASSERT_EQ(_ui_krn_delete_component_by_handle(_ui_krn_get_device(t), menu), 0);
    EXPECT_EQ(inquired_text(t, 1, ATTR_POPUP_MENU), "");
    // Once the pane is deleted, column 1's entry holds the same marker as column 0's, so no handle
    // to the deleted pane is left in the array.
    EXPECT_EQ(ints(t, ATTR_COLUMN_POPUP_MENUS), (std::vector<int32_t>{none, none}));
}

TEST_F(TableColumnOpsTest, NamesStayUniqueAndAnEmptyNameDoesNotEndTheList)
{
    const db_handle t = grid(1, 3);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    // Column 0 already has the name c0, and giving it again is not reported as a duplicate. The
    // empty name is reported, but the call returns 0 and the label after it is applied.
    EXPECT_EQ(modify(t, 0, {ATTR_NAME, cslot("c0"), ATTR_NAME, cslot(""), ATTR_LABEL, cslot(u"kept")}), 0)
        << printed;
    EXPECT_TRUE(reported("Table ColumnModify: Column name is NULL for Table:")) << printed;
    EXPECT_FALSE(reported("already contains")) << printed;
    EXPECT_EQ(inquired_wide(t, 0, ATTR_LABEL), u"kept");
    // A name held by another column also returns 0, so only the message tells of the clash.
    EXPECT_EQ(modify(t, 0, {ATTR_NAME, cslot("c2")}), 0);
    EXPECT_TRUE(reported("already contains a column named c2")) << printed;
    EXPECT_EQ(modify(t, 0, {ATTR_NAME, cslot("first")}), 0) << printed;
    EXPECT_EQ(texts(t, ATTR_COLUMN_NAMES), (std::vector<std::string>{"first", "c1", "c2"}));
    EXPECT_EQ(inquired_text(t, 0, ATTR_NAME), "first");
}

// Selecting a column through its attributes keeps the selected names in
// step: a later reorder or deletion rebuilds the indices from them.
TEST_F(TableColumnOpsTest, SelectingAColumnKeepsItsNameInTheSelection)
{
    const db_handle t = grid(1, 3, "(t.ColumnSelectionPolicy 2)");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    EXPECT_EQ(modify(t, 2, {ATTR_SELECTED, 1}), 0) << printed;
    EXPECT_EQ(ints(t, ATTR_SELECTED_COLUMNS), std::vector<int32_t>{2});
    EXPECT_EQ(texts(t, ATTR_SELECTED_COLUMN_NAMES), std::vector<std::string>{"c2"});
    EXPECT_EQ(inquired(t, 2, ATTR_SELECTED), 1);
    // Browse keeps its only column.
    EXPECT_EQ(modify(t, 2, {ATTR_SELECTED, 0}), -1);
    EXPECT_EQ(ints(t, ATTR_SELECTED_COLUMNS), std::vector<int32_t>{2});
}

// The header press's column selection step under each policy.
TEST_F(TableColumnOpsTest, HeaderPressesSelectColumnsAsThePolicySays)
{
    struct Press {
        int32_t column;
        int32_t modifiers;
    };
    // Only the selection after the last press is compared; a case that needs a middle state
    // checked must be split.
    struct Case {
        const char* what;
        int32_t policy;
        std::vector<Press> presses;
        std::vector<int32_t> selected;
    };
    // In the second Shift case the base stays at column 2: Shift at 5 selects 2 to 5, then Shift
    // at 3 selects 2 to 3 and drops 4 and 5. In the Ctrl case, 4 joins 2, then the second press on
    // 2 removes it and leaves 4.
    const Case cases[] = {
        {"single: a second press deselects", UI_SINGLE_SELECT, {{1, 0}, {1, 0}}, {}},
        {"browse: a second press keeps it", UI_BROWSE_SELECT, {{1, 0}, {1, 0}}, {1}},
        {"extended: a Shift range", UI_EXTENDED_SELECT, {{2, 0}, {5, MODIFIER_SHIFT}}, {2, 3, 4, 5}},
        {"extended: a later Shift range is rebuilt from the base",
         UI_EXTENDED_SELECT,
         {{2, 0}, {5, MODIFIER_SHIFT}, {3, MODIFIER_SHIFT}},
         {2, 3}},
        {"extended: Ctrl toggles", UI_EXTENDED_SELECT, {{2, 0}, {4, MODIFIER_CTRL}, {2, MODIFIER_CTRL}}, {4}},
    };
    int32_t device = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds its Table under a fresh name, S0, S1 and so on, so no selection or base
        // column carries over from the case before.
        const std::string name = "S" + std::to_string(device++);
        const db_handle t = grid(1, 7, "(t.ColumnSelectionPolicy " + std::to_string(c.policy) + ")", name.c_str());
        ASSERT_NE(t, DB_HANDLE_ERROR);
        for (const Press& press : c.presses)
            (void)table_select_header_column(t, press.column, press.modifiers, false);
        EXPECT_EQ(ints(t, ATTR_SELECTED_COLUMNS), c.selected);
    }
}

} // namespace table
