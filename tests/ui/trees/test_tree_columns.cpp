// The Tree's columns: the tree column "Default" and the attribute columns
// after it, their placement, the width rules, visibility and the total
// width, the numbers the inquire gives, and the refusals of the column
// operations' front ends.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/trees/tree_fixture.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_operation.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

using namespace tree;

// Each test starts with a fresh Tree that has an attribute window and, as its one column,
// "Default". Tests reach the columns in two ways: through the operations' front ends with insert()
// and column_modify(), or through the _ui_tree_col functions with a description.
struct TreeColumnsTest : TreeTest {
    db_handle made = DB_HANDLE_ERROR;
    uiTreeData* data = nullptr;

    void SetUp() override
    {
        // The base has to be set up before a Tree can be made.
        TreeTest::SetUp();
        made = make_tree("(t.TreeAttributeWindow 1)");
        data = data_of(made);
        ASSERT_NE(data, nullptr);
    }
    // Inserts the names in the order given. A null relative stands for the whole row of columns:
    // after 1 puts them right behind the tree column, after 0 at the very end. With a name they go
    // after or before that column.
    int insert(const char* relative, std::initializer_list<const char*> names, int32_t after = 1)
    {
        // The operation takes a count and an array of pointers, so the list is copied into one
        // block that lives until the call returns.
        std::vector<const char*> list(names);
        return operate(made, OP_INSERT_COLUMNS, relative, static_cast<int32_t>(list.size()), list.data(),
                       ATTR_RELATIVE_PLACEMENT, after);
    }
    // The arguments after the name are attributes and values in turn, several pairs if wanted.
    template <typename... Args>
    int column_modify(const char* name, Args... args)
    {
        return operate(made, OP_COLUMN_MODIFY, name, args...);
    }
    TreeColumn* column(const char* name) { return find_column(data, name); }
};

TEST_F(TreeColumnsTest, CreatingDefaultModifiesTheTreeColumn)
{
    TreeColumnDesc desc{};
    desc.name = "Default";
    // The action asks for a new column, but "Default" exists in each Tree, so the call changes it
    // and still returns 1.
    desc.action = CDESC_CREATE;
    desc.mask = CDESC_JUSTIFY;
    desc.justify = 3;
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_tree_col_create(data, &desc), 1);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(reported("_ui_tree_col_create: Modifying default TreeColumn")) << printed;
    EXPECT_EQ(columns(made), "Default");
    EXPECT_EQ(tree_column(data)->justify, 3);
    EXPECT_EQ(attr(made, ATTR_LABEL_ALIGNMENT), 1) << "right justification is alignment 1";
}

TEST_F(TreeColumnsTest, InsertedColumnsGoFirstAfterAndLastBefore)
{
    ASSERT_EQ(insert(nullptr, {"x", "y"}), 0) << printed;
    EXPECT_EQ(columns(made), "Default x y");
    // The later pair lands in front of x and y, because it goes directly behind the tree column,
    // and keeps its own order.
    ASSERT_EQ(insert(nullptr, {"a", "b"}), 0) << printed;
    EXPECT_EQ(columns(made), "Default a b x y");
    ASSERT_EQ(insert(nullptr, {"p", "q"}, 0), 0) << printed;
    EXPECT_EQ(columns(made), "Default a b x y p q");
    // Nothing may stand before the tree column, so d becomes the first attribute column.
    ASSERT_EQ(insert("Default", {"d"}, 0), 0) << printed;
    EXPECT_EQ(columns(made), "Default d a b x y p q") << "before the tree column means after it";
    ASSERT_EQ(insert("x", {"m"}), 0) << printed;
    EXPECT_EQ(columns(made), "Default d a b x m y p q");
}

TEST_F(TreeColumnsTest, ARefusedWidthLeavesTheRestOfTheDescriptionApplied)
{
    ASSERT_EQ(insert(nullptr, {"a"}), 0);
    const int32_t cw = char_width(data);
    struct Case {
        uint32_t mask;
        int32_t width;
        double double_width;
        const char* report;
    };
    // One character is the least width. The rows stay just below it in each unit: a pixel short,
    // half a character, none, and a negative number.
    const Case cases[] = {
        {CDESC_PIXELS, cw - 1, 0, "modify_tree_col: Bad pixel width"},
        {CDESC_DOUBLE_WIDTH, 0, 0.5, "modify_tree_col: Bad double width (0.500000)"},
        {CDESC_WIDTH, 0, 0, "modify_tree_col: Bad width (0)"},
        {CDESC_WIDTH, -2, 0, "modify_tree_col: Bad width (-2)"},
    };
    for (const Case& c : cases) {
        TreeColumnDesc desc{};
        desc.name = "a";
        desc.mask = c.mask | CDESC_TITLE | CDESC_RESIZABLE;
        desc.width = c.width;
        desc.double_width = c.double_width;
        desc.title = u"Kept";
        desc.resizable = 0;
        // Set again for each row, so that clearing it below proves the description was applied in
        // that row too.
        column("a")->flags |= COLUMN_RESIZABLE;
        const int32_t pixels = column("a")->pixels;
        testing::internal::CaptureStderr();
        // A return of 0 does not mean that nothing happened: title and resizing are taken over,
        // and just the width keeps its old value.
        EXPECT_EQ(_ui_tree_col_modify(data, &desc), 0) << c.report;
        printed = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(reported(c.report)) << printed;
        EXPECT_EQ(std::u16string(column("a")->title), u"Kept") << c.report;
        EXPECT_EQ(column("a")->flags & COLUMN_RESIZABLE, 0u) << c.report;
        EXPECT_EQ(column("a")->pixels, pixels) << c.report;
    }
}

TEST_F(TreeColumnsTest, WidthsFollowEachOtherAndTheTotal)
{
    ASSERT_EQ(insert(nullptr, {"a", "b"}), 0);
    const int32_t cw = char_width(data);
    // A new column is 10 characters wide, and the total counts the attribute columns without the
    // tree column.
    EXPECT_EQ(data->total_width, 2 * 10 * cw);
    ASSERT_EQ(column_modify("a", ATTR_WIDTH, 4), 0) << printed;
    EXPECT_EQ(column("a")->pixels, 4 * cw);
    // 4 characters for a and 10 for b.
    EXPECT_EQ(data->total_width, 14 * cw);
    TreeColumnDesc desc{};
    desc.name = "b";
    desc.mask = CDESC_DOUBLE_WIDTH;
    desc.double_width = 2.5;
    ASSERT_EQ(_ui_tree_col_modify(data, &desc), 1);
    // Fractions of a pixel are cut off: with 7 pixels a character, 2.5 characters would be 17.
    EXPECT_EQ(column("b")->pixels, static_cast<int32_t>(cw * 2.5));
    EXPECT_EQ(data->total_width, 4 * cw + static_cast<int32_t>(cw * 2.5));
}

TEST_F(TreeColumnsTest, HidingAColumnLowersTheTotalButHidingTheTreeColumnDoesNothing)
{
    ASSERT_EQ(insert(nullptr, {"a", "b"}), 0);
    const int32_t total = data->total_width;
    const int32_t pixels = column("a")->pixels;
    ASSERT_EQ(column_modify("a", ATTR_VISIBLE, 0), 0) << printed;
    EXPECT_EQ(data->total_width, total - pixels);
    // A hidden column counts as 0 pixels wide, so b moves to the left edge.
    EXPECT_EQ(column_pixels(column("a")), 0);
    EXPECT_EQ(column_left(data, column("b")), 0);
    ASSERT_EQ(column_modify("a", ATTR_VISIBLE, 0), 0);
    EXPECT_EQ(data->total_width, total - pixels) << "hiding twice counts once";
    // The call succeeds but has no effect: neither the total nor the visibility inquired below
    // changes.
    ASSERT_EQ(column_modify("Default", ATTR_VISIBLE, 0), 0) << printed;
    EXPECT_EQ(data->total_width, total - pixels);
    int32_t shown = -1;
    ASSERT_EQ(operate(made, OP_COLUMN_INQUIRE, "Default", ATTR_VISIBLE, &shown), 0) << printed;
    EXPECT_EQ(shown, 1);
}

TEST_F(TreeColumnsTest, JustificationFourIsRefused)
{
    ASSERT_EQ(insert(nullptr, {"a"}), 0);
    TreeColumnDesc desc{};
    desc.name = "a";
    desc.mask = CDESC_JUSTIFY;
    desc.justify = 4;
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_tree_col_modify(data, &desc), 0);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(reported("modify_tree_col: Unsupported justification option 4\n")) << printed;
    // The value the column got when it was inserted.
    EXPECT_EQ(column("a")->justify, 2);
}

TEST_F(TreeColumnsTest, IndexCountsTheAttributeColumnsAndNamesTheTreeColumnMinusOne)
{
    ASSERT_EQ(insert(nullptr, {"a", "b"}), 0);
    struct Case {
        const char* name;
        int32_t index;
    };
    // The inquired index starts at 1 for the first attribute column, while tree_column_by_index()
    // starts at 0: a is 1 here and 0 there. The tree column is -1 in both.
    for (const Case& c : {Case{"Default", -1}, Case{"a", 1}, Case{"b", 2}}) {
        int32_t index = 0;
        ASSERT_EQ(operate(made, OP_COLUMN_INQUIRE, c.name, ATTR_INDEX, &index), 0) << printed;
        EXPECT_EQ(index, c.index) << c.name;
    }
    EXPECT_STREQ(tree_column_by_index(data, 0), "a");
    EXPECT_STREQ(tree_column_by_index(data, -1), "Default");
    // With two attribute columns 1 is the last position, so 2 gives null instead of reading past
    // the end.
    EXPECT_EQ(tree_column_by_index(data, 2), nullptr);
}

TEST_F(TreeColumnsTest, RenamingToATakenNameIsRefused)
{
    ASSERT_EQ(insert(nullptr, {"a", "b"}), 0);
    // The check comes before the change, so a keeps its name; the same holds for the empty name
    // below.
    EXPECT_EQ(column_modify("a", ATTR_NAME, "b"), -1);
    EXPECT_TRUE(reported("Tree: t@D already contains a column named b")) << printed;
    EXPECT_EQ(columns(made), "Default a b");
    EXPECT_EQ(column_modify("a", ATTR_NAME, ""), -1);
    EXPECT_TRUE(reported("Tree: Column name is NULL for t@D")) << printed;
    ASSERT_EQ(column_modify("a", ATTR_NAME, "c"), 0) << printed;
    EXPECT_EQ(columns(made), "Default c b");
}

TEST_F(TreeColumnsTest, OrderingMovesTheNamedColumnsAfterTheAnchor)
{
    ASSERT_EQ(insert(nullptr, {"a", "b", "c", "d"}), 0);
    const char* order[] = {"d", "b"};
    // d and b follow a in the order listed, and c, not mentioned, moves up behind them.
    ASSERT_EQ(_ui_tree_col_order(data, "a", order, 2), 1);
    EXPECT_EQ(columns(made), "Default a d b c");
    const char* unknown[] = {"c", "zz"};
    testing::internal::CaptureStderr();
    // The names are checked before anything moves: c is known, yet the order stays as it was
    // because zz is not.
    EXPECT_EQ(_ui_tree_col_order(data, nullptr, unknown, 2), 0);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(reported("_ui_tree_col_order: Column name <zz> not found")) << printed;
    EXPECT_EQ(columns(made), "Default a d b c");
    const char* anchor[] = {"a"};
    testing::internal::CaptureStderr();
    // A column cannot be placed after itself.
    EXPECT_EQ(_ui_tree_col_order(data, "a", anchor, 1), 0);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(reported("_ui_tree_col_order: Column name <a> invalid")) << printed;
}

TEST_F(TreeColumnsTest, DeletingAColumnForgetsThePointerAndFocus)
{
    ASSERT_EQ(insert(nullptr, {"a", "b"}), 0);
    // Both point at the column about to go; left as they are, they would point at a deleted
    // column.
    data->pointer_column = data->focus_column = column("a");
    const int32_t total = data->total_width;
    EXPECT_EQ(_ui_tree_col_delete(data, "a"), 1);
    EXPECT_EQ(data->pointer_column, nullptr);
    EXPECT_EQ(data->focus_column, nullptr);
    // The column still had its first width of 10 characters, and the total drops by that.
    EXPECT_EQ(data->total_width, total - 10 * char_width(data));
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_tree_col_delete(data, "a"), 0);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(reported("_ui_tree_col_delete: Column <a> not found")) << printed;
    EXPECT_EQ(columns(made), "Default b");
}

TEST_F(TreeColumnsTest, WidthToTitleSizesAnAttributeColumnAndResetsTheSashOnTheTreeColumn)
{
    ASSERT_EQ(insert(nullptr, {"a"}), 0);
    // The width -32768 asks for the width the title needs. The label is given in the same call,
    // ahead of it.
    ASSERT_EQ(column_modify("a", ATTR_LABEL, u"Title", ATTR_WIDTH, -32768), 0) << printed;
    const int32_t plain = column("a")->pixels;
    // a is the one attribute column, so the total equals its width.
    EXPECT_EQ(data->total_width, plain);
    // A sort arrow asks for its glyph and 16 pixels more.
    ASSERT_EQ(column_modify("a", ATTR_SORT_ARROW, 1), 0) << printed;
    // Showing the arrow is one step and fitting again another: the width is asked for a second
    // time to make room for the arrow.
    ASSERT_EQ(column_modify("a", ATTR_WIDTH, -32768), 0) << printed;
    EXPECT_GE(column("a")->pixels, plain + 16);
    // Characters are rounded up so that the pixels fit: 41 pixels at 8 a character give (41 + 7) /
    // 8 = 6.
    EXPECT_EQ(column("a")->chars, (column("a")->pixels + char_width(data) - 1) / char_width(data));
    EXPECT_EQ(data->total_width, column("a")->pixels);
    // For the tree column the same width moves the sash instead: 95 is the upper limit of the
    // percentage, and the position is marked to be reset.
    ASSERT_EQ(column_modify("Default", ATTR_WIDTH, -32768), 0) << printed;
    EXPECT_EQ(data->sash_percent, 95);
    EXPECT_EQ(data->sash_position, SASH_RESET);
}

// Before the Tree is realised its graph has no character width; the width
// rules count it as 1 instead of dividing by zero.
TEST_F(TreeColumnsTest, ModifiedBeforeRealisationWithoutACharacterWidth)
{
    ASSERT_EQ(insert(nullptr, {"a"}), 0);
    // Puts the graph in the state it has before realisation.
    data->graph->char_width = 0;
    TreeColumnDesc desc{};
    desc.name = "a";
    desc.mask = CDESC_PIXELS;
    desc.width = 7;
    EXPECT_EQ(_ui_tree_col_modify(data, &desc), 1);
    // 7 pixels at a counted width of 1 make 7 characters.
    EXPECT_EQ(column("a")->chars, 7);
    desc.mask = CDESC_DOUBLE_WIDTH;
    EXPECT_EQ(_ui_tree_col_inquire(data, &desc), 1);
    EXPECT_EQ(desc.width, 7);
}

TEST_F(TreeColumnsTest, FrontEndsRefuseWhatTheyDoNotTake)
{
    ASSERT_EQ(insert(nullptr, {"a"}), 0);
    EXPECT_EQ(column_modify("a", ATTR_ROWS, 3), -1);
    EXPECT_TRUE(reported("Tree ColumnModify: Cannot modify Rows")) << printed;
    int32_t rows = 0;
    EXPECT_EQ(operate(made, OP_COLUMN_INQUIRE, "a", ATTR_ROWS, &rows), -1);
    EXPECT_TRUE(reported("Tree ColumnInquire: Cannot inquire Rows")) << printed;
    // b would be new but a exists. The whole insert is refused, so b must not appear in the
    // columns at the end.
    const char* names[] = {"b", "a"};
    EXPECT_EQ(operate(made, OP_INSERT_COLUMNS, nullptr, 2, names), -1);
    EXPECT_TRUE(reported("Tree InsertColumns: t@D already contains \"a\", modifying Tree: t@D")) << printed;
    const char16_t* labels[] = {u"B"};
    // One name against two labels. The counts are compared before the labels are used, which
    // matters here because the array holds just one.
    EXPECT_EQ(operate(made, OP_INSERT_COLUMNS, nullptr, 1, names, ATTR_COLUMN_LABELS, 2, labels), -1);
    EXPECT_TRUE(reported("Tree InsertColumns: Number of: ColumnLabels, does not match number of: ColumnNames"))
        << printed;
    EXPECT_EQ(columns(made), "Default a");
}

TEST_F(TreeColumnsTest, SelectingColumnsKeepsTheirNumbersAscending)
{
    ASSERT_EQ(insert(nullptr, {"a", "b", "c"}), 0);
    ASSERT_EQ(_ui_attr_modify_int(made, ATTR_COLUMN_SELECTION_POLICY, 3), 0);
    // Selected in the order c, a, but stored by column number: a is 1 and c is 3.
    for (const char* name : {"c", "a"})
        ASSERT_EQ(column_modify(name, ATTR_SELECTED, 1), 0) << printed;
    const int32_t* numbers = nullptr;
    ASSERT_EQ(_ui_attr_retrieve(made, ATTR_SELECTED_COLUMNS, &numbers), 2);
    EXPECT_EQ(numbers[0], 1);
    EXPECT_EQ(numbers[1], 3);
    ASSERT_EQ(_ui_attr_modify_int(made, ATTR_COLUMN_SELECTION_POLICY, 2), 0);
    EXPECT_EQ(column_modify("a", ATTR_SELECTED, 0), -1) << "policy 2 keeps one selected";
    // Under policy 2 a newly selected column replaces the earlier ones, so the two numbers from
    // before shrink to b's 2.
    ASSERT_EQ(column_modify("b", ATTR_SELECTED, 1), 0);
    ASSERT_EQ(_ui_attr_retrieve(made, ATTR_SELECTED_COLUMNS, &numbers), 1);
    EXPECT_EQ(numbers[0], 2);
}

} // namespace
