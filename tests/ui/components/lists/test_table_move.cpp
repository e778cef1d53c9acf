// Rows and columns of a Table moved at display kind 0: where the lines
// land, the cells and arrays that follow them, the stored positions and
// selections that follow their cells and lines, and the requests refused.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/ui/components/lists/table_fixture.h"
#include "ui/components/lists/internal/index_set.h"
#include "ui/database/ui_attr.h"

// Inside the kind's namespace: its ids hide those other kinds' tests pull in.
namespace table {

// The move helpers pass either indices or names to the reorder call, with a null pointer for the
// other list and the vector's own size as the count. What the call wrote to stderr replaces
// printed, so a check on the messages refers to the latest move alone.
struct TableMoveTest : TableTest {
    int move_rows(db_handle t, int32_t target, std::vector<int32_t> indices)
    {
        testing::internal::CaptureStderr();
        const int result = table_reorder_rows(t, target, static_cast<int32_t>(indices.size()), indices.data(), nullptr);
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
    int move_rows_named(db_handle t, int32_t target, std::vector<const char*> names)
    {
        // Googletest allows one stderr capture at a time, so the capture is closed straight after
        // the call, before anything else can start another. Names may hold null pointers here,
        // which the refusal test uses.
        testing::internal::CaptureStderr();
        const int result = table_reorder_rows(t, target, static_cast<int32_t>(names.size()), nullptr, names.data());
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
    int move_columns(db_handle t, int32_t target, std::vector<int32_t> indices)
    {
        testing::internal::CaptureStderr();
        const int result =
            table_reorder_columns(t, target, static_cast<int32_t>(indices.size()), indices.data(), nullptr);
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
    // Marks each cell with its place before a move: row 4, column 1 gets 401. The mark sits in the
    // cell's record, so reading it back after the move tells where the record came from.
    static void tag_cells(db_handle t)
    {
        for (int32_t r = 0; r < row_count(t); ++r)
            for (int32_t c = 0; c < column_count(t); ++c)
                table_cell_record(t, r, c)->foreground = 100 * r + c;
    }
};

TEST_F(TableMoveTest, RowsLandAfterTheTargetWithTheirCellsAndTheFocusCell)
{
    struct Case {
        const char* what;
        int32_t target;
        // The order of this list is the order in which the rows land, and the target is an index
        // from before the move. With target 2 and {4, 0}, r1, r2, r3 and r5 keep their order and
        // r4, r0 go in behind r2.
        std::vector<int32_t> moved;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"r4 after r1", 1, {4}, {"r0", "r1", "r4", "r2", "r3", "r5"}},
        {"r1 after r4", 4, {1}, {"r0", "r2", "r3", "r4", "r1", "r5"}},
        {"r5 and r0 to the start", -1, {5, 0}, {"r5", "r0", "r1", "r2", "r3", "r4"}},
        {"lines on both sides of the target", 2, {4, 0}, {"r1", "r2", "r4", "r0", "r3", "r5"}},
    };
    int32_t device = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh grid under its own name, M0 to M3, lets each case start from unmoved rows.
        const std::string name = "M" + std::to_string(device++);
        const db_handle t = grid(6, 2, "(t.RowLabels \"0\" \"1\" \"2\" \"3\" \"4\" \"5\")", name.c_str());
        ASSERT_NE(t, DB_HANDLE_ERROR);
        tag_cells(t);
        ASSERT_EQ(set_all(t, {{ATTR_FOCUS_ITEM, cell_position(4, 1, 2)},
                              {ATTR_LAST_ENTERED_ITEM_ID, row_header_position(4)},
                              {ATTR_FOCUS_ROW, 4},
                              {ATTR_DROP_ITEM_INDEX, column_header_position(1)}}),
                  0);
        EXPECT_EQ(move_rows(t, c.target, c.moved), 0) << printed;
        const std::vector<std::string> order = texts(t, ATTR_ROW_NAMES);
        EXPECT_EQ(order, c.order);
        // The new index of r4, which the stored positions must now name: 2, 3, 5 and 2 in the four
        // cases.
        const int32_t r4 = static_cast<int32_t>(std::find(order.begin(), order.end(), "r4") - order.begin());
        for (int32_t r = 0; r < 6; ++r) {
            // The digit in the row's name is its row before the move. In the first case row 2
            // reads r4, so its cell in column 1 must carry 401.
            const int32_t original = order[static_cast<size_t>(r)][1] - '0';
            EXPECT_EQ(table_cell_record(t, r, 1)->foreground, 100 * original + 1) << r;
        }
        EXPECT_EQ(int_of(t, ATTR_FOCUS_ITEM), cell_position(r4, 1, 2));
        EXPECT_EQ(int_of(t, ATTR_LAST_ENTERED_ITEM_ID), row_header_position(r4));
        EXPECT_EQ(int_of(t, ATTR_FOCUS_ROW), r4);
        // This position names a column header, so moving rows must leave it as it was.
        EXPECT_EQ(int_of(t, ATTR_DROP_ITEM_INDEX), column_header_position(1));
    }
}

TEST_F(TableMoveTest, ColumnsTakeTheirCellsArraysAndHeaderReferencesAlong)
{
    const db_handle t = grid(2, 4, "(t.ColumnWidths 10 11 12 13)");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    tag_cells(t);
    ASSERT_EQ(set_all(t, {{ATTR_LAST_ENTERED_ITEM_ID, column_header_position(0)},
                          {ATTR_SEL_ANCHOR_POS, cell_position(1, 0, 4)},
                          {ATTR_FOCUS_COLUMN, 0},
                          {ATTR_DRAG_ITEM_INDEX, row_header_position(0)}}),
              0);
    // The sort arrows were never set. The move must leave the empty array empty instead of growing
    // it to the column count, which is checked again at the end.
    ASSERT_EQ(_ui_attr_count(t, ATTR_COLUMN_SORT_ARROWS), 0);
    EXPECT_EQ(move_columns(t, 3, {0}), 0) << printed;
    EXPECT_EQ(texts(t, ATTR_COLUMN_NAMES), (std::vector<std::string>{"c1", "c2", "c3", "c0"}));
    EXPECT_EQ(ints(t, ATTR_COLUMN_WIDTHS), (std::vector<int32_t>{11, 12, 13, 10}));
    // With c0 moved to the end, column c holds what was in column c + 1, and column 3 wraps round
    // to the old column 0. Cell (1, 3) therefore carries 100.
    for (int32_t r = 0; r < 2; ++r)
        for (int32_t c = 0; c < 4; ++c)
            EXPECT_EQ(table_cell_record(t, r, c)->foreground, 100 * r + (c + 1) % 4) << r << "," << c;
    EXPECT_EQ(int_of(t, ATTR_LAST_ENTERED_ITEM_ID), column_header_position(3));
    // Checks the stored number itself, the column index with bit 29 set, so a change inside the
    // position helper would show up here too.
    EXPECT_EQ(int_of(t, ATTR_LAST_ENTERED_ITEM_ID), 3 | (1 << 29));
    EXPECT_EQ(int_of(t, ATTR_SEL_ANCHOR_POS), cell_position(1, 3, 4));
    EXPECT_EQ(int_of(t, ATTR_FOCUS_COLUMN), 3);
    EXPECT_EQ(int_of(t, ATTR_DRAG_ITEM_INDEX), row_header_position(0));
    EXPECT_EQ(_ui_attr_count(t, ATTR_COLUMN_SORT_ARROWS), 0);
}

// A selected cell, row or column stays selected whichever way the lines
// move, whether it was selected by its names or through its attributes.
TEST_F(TableMoveTest, SelectionsFollowTheirLines)
{
    const db_handle t = grid(4, 4, "(t.SelectionPolicy 4) (t.RowSelectionPolicy 4) (t.ColumnSelectionPolicy 4)");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    // A row name followed by a column name makes one selected cell, (1, 2). Row 3 and column 1 are
    // then selected through their attributes, in a slot list that ends in 0.
    const char* pair[] = {"r1", "c2"};
    ASSERT_EQ(_ui_attr_modify(t, ATTR_SELECTED_NAMES, pair, 2), 0);
    ASSERT_EQ(table_sync_selected_items(t), 0);
    std::vector<ui_attr_slot> select = {ATTR_SELECTED, 1, 0};
    ASSERT_EQ(table_modify_row(t, 3, select.data()), 0);
    ASSERT_EQ(table_column_vmodify(t, 1, select.data()), 0);

    // Row r3 goes to 0 and r1 to 1, so the selected cell keeps row index 1 while the selected row
    // changes from 3 to 0. The later column move takes c2 to 3 and c1 to 2.
    EXPECT_EQ(move_rows(t, -1, {3, 1}), 0) << printed;
    EXPECT_EQ(texts(t, ATTR_ROW_NAMES), (std::vector<std::string>{"r3", "r1", "r0", "r2"}));
    EXPECT_EQ(ints(t, ATTR_SELECTED_ITEMS), std::vector<int32_t>{cell_position(1, 2, 4)});
    EXPECT_EQ(ints(t, ATTR_SELECTED_ROWS), std::vector<int32_t>{0});
    EXPECT_EQ(move_columns(t, 3, {1, 2}), 0) << printed;
    EXPECT_EQ(texts(t, ATTR_COLUMN_NAMES), (std::vector<std::string>{"c0", "c3", "c1", "c2"}));
    EXPECT_EQ(ints(t, ATTR_SELECTED_ITEMS), std::vector<int32_t>{cell_position(1, 3, 4)});
    EXPECT_EQ(ints(t, ATTR_SELECTED_COLUMNS), std::vector<int32_t>{2});
    EXPECT_EQ(texts(t, ATTR_SELECTED_NAMES), (std::vector<std::string>{"r1", "c2"}));
}

TEST_F(TableMoveTest, RefusedRequestsMoveNothing)
{
    const db_handle t = grid(3, 2);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    struct Case {
        const char* what;
        std::vector<int32_t> indices;
        std::vector<const char*> names;
        std::vector<const char*> messages;
    };
    const Case cases[] = {
        {"an unknown name", {}, {"r0", "nope"}, {"Table MoveRows: RowNames does not contain \"nope\", modifying Table:"}},
        {"a null and an empty name",
         {},
         {nullptr, ""},
         {"Table MoveRows: RowNames [0] is NULL, modifying Table:", "Table MoveRows: RowNames [1] is NULL"}},
        {"an index outside", {0, 3}, {}, {"Table MoveRows: RowNames does not contain index 3, modifying Table:"}},
        {"a repeated row", {2, 0, 2}, {}, {"Table MoveRows: Duplicate row 2 found, modifying Table:"}},
    };
    // The cases share one Table, so a row moved by a refused request would also spoil the cases
    // after it. Several lists begin with a valid row, which shows that nothing moves before the
    // whole list has been checked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int result = c.names.empty() ? move_rows(t, -1, c.indices) : move_rows_named(t, -1, c.names);
        EXPECT_EQ(result, -1);
        for (const char* message : c.messages)
            EXPECT_TRUE(reported(message)) << printed;
        EXPECT_EQ(texts(t, ATTR_ROW_NAMES), (std::vector<std::string>{"r0", "r1", "r2"}));
    }
    EXPECT_EQ(move_columns(t, 0, {1, 1}), -1);
    EXPECT_TRUE(reported("Table MoveColumns: Duplicate column 1 found, modifying Table:")) << printed;
}

TEST_F(TableMoveTest, RowsOfATableWithoutColumnsMoveAndItsPositionsStay)
{
    const db_handle t = grid(3, 0);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    ASSERT_EQ(set_all(t, {{ATTR_FOCUS_ROW, 2}, {ATTR_SEL_ANCHOR_ROW, 0}, {ATTR_FOCUS_ITEM, 2}}), 0);
    EXPECT_EQ(move_rows(t, -1, {2}), 0) << printed;
    EXPECT_EQ(texts(t, ATTR_ROW_NAMES), (std::vector<std::string>{"r2", "r0", "r1"}));
    // Row r2 now stands at 0, yet the stored focus row stays 2. In a Table with columns the same
    // attribute follows its row.
    EXPECT_EQ(int_of(t, ATTR_FOCUS_ROW), 2);
    EXPECT_EQ(int_of(t, ATTR_SEL_ANCHOR_ROW), 0);
    EXPECT_EQ(int_of(t, ATTR_FOCUS_ITEM), 2);
}

} // namespace table
