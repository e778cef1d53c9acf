// Rows and columns deleted from a Table at display kind 0: a request with
// one bad entry deletes nothing, repeats count once, the cells and arrays
// close up, the stored positions start afresh and the selections keep what
// remains.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/ui/components/lists/table_fixture.h"
#include "ui/components/lists/internal/index_set.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_instances.h"

// Inside the kind's namespace: its ids hide those other kinds' tests pull in.
namespace table {

struct TableDeleteTest : TableTest {
    int delete_columns(db_handle t, std::vector<int32_t> indices)
    {
        testing::internal::CaptureStderr();
        const int result = table_delete_columns(t, static_cast<int32_t>(indices.size()), indices.data(), nullptr);
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
    int delete_rows_named(db_handle t, std::vector<const char*> names)
    {
        testing::internal::CaptureStderr();
        const int result = table_delete_rows(t, static_cast<int32_t>(names.size()), nullptr, names.data());
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
    // Each cell labelled with its row and column names.
    static void label_cells(db_handle t)
    {
        const std::vector<std::string> rows = texts(t, ATTR_ROW_NAMES);
        const std::vector<std::string> columns = texts(t, ATTR_COLUMN_NAMES);
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < columns.size(); ++c) {
                const std::string text = rows[r] + columns[c];
                const std::u16string wide(text.begin(), text.end());
                ASSERT_EQ(table_set_cell_text(&table_cell_record(t, static_cast<int32_t>(r), static_cast<int32_t>(c))->label,
                                              wide.c_str()),
                          0);
            }
    }
};

TEST_F(TableDeleteTest, ColumnsCloseUpAndRepeatsCountOnce)
{
    const db_handle t = grid(2, 5, "(t.ColumnWidths 1 2 3 4 5) (t.ColumnSortArrows 0 1 2 1 0)");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    label_cells(t);
    EXPECT_EQ(delete_columns(t, {3, 1, 3}), 0) << printed;
    EXPECT_EQ(texts(t, ATTR_COLUMN_NAMES), (std::vector<std::string>{"c0", "c2", "c4"}));
    EXPECT_EQ(ints(t, ATTR_COLUMN_WIDTHS), (std::vector<int32_t>{1, 3, 5}));
    EXPECT_EQ(_ui_attr_count(t, ATTR_COLUMN_LABELS), 3);
    EXPECT_EQ(_ui_attr_count(t, ATTR_COLUMN_VISIBILITIES), 3);
    EXPECT_EQ(label_of(t, 1, 0), u"r1c0");
    EXPECT_EQ(label_of(t, 1, 1), u"r1c2");
    EXPECT_EQ(label_of(t, 1, 2), u"r1c4");
    EXPECT_EQ(table_cell_record(t, 1, 3), nullptr);
}

TEST_F(TableDeleteTest, OneBadEntryDeletesNothing)
{
    const db_handle t = grid(3, 5);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    EXPECT_EQ(delete_columns(t, {0, 9}), -1);
    EXPECT_TRUE(reported("does not contain column index 9")) << printed;
    EXPECT_EQ(column_count(t), 5);
    EXPECT_NE(table_cell_record(t, 0, 4), nullptr);
    EXPECT_EQ(delete_rows_named(t, {"r0", "nope", nullptr}), -1);
    EXPECT_TRUE(reported("does not contain a row named nope")) << printed;
    EXPECT_TRUE(reported("Row name is NULL")) << printed;
    EXPECT_EQ(row_count(t), 3);
}

TEST_F(TableDeleteTest, DeletingEveryColumnEmptiesTheStoreAndHidesTheHeadersButKeepsTheRows)
{
    const db_handle t = grid(2, 2, "(t.ColumnLabels \"A\" \"B\")");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    ASSERT_EQ(int_of(t, ATTR_TABLE_COLUMN_HEADERS), 1);
    label_cells(t);
    EXPECT_EQ(delete_columns(t, {1, 0}), 0) << printed;
    EXPECT_EQ(column_count(t), 0);
    EXPECT_EQ(_ui_attr_count(t, ATTR_TABLE), 0);
    EXPECT_EQ(int_of(t, ATTR_TABLE_COLUMN_HEADERS), 0);
    EXPECT_EQ(int_of(t, ATTR_TABLE_COLUMN_HEADER_HEIGHT), 0);
    EXPECT_EQ(texts(t, ATTR_ROW_NAMES), (std::vector<std::string>{"r0", "r1"}));

    EXPECT_EQ(delete_rows_named(t, {"r1", "r0"}), 0) << printed;
    EXPECT_EQ(row_count(t), 0);
    EXPECT_EQ(_ui_attr_count(t, ATTR_ROW_LABELS), 0);
}

// The selection after a deletion: a cell of a remaining line keeps its
// selection under its new index; under browse selection a Table left
// without any selects its first sensitive cell. The positions start afresh.
TEST_F(TableDeleteTest, SelectionsKeepWhatRemainsAndPositionsStartAfresh)
{
    struct Case {
        const char* what;
        int32_t policy;
        int32_t selected_cell;
        bool rows;
        std::vector<int32_t> after;
        std::vector<std::string> names;
    };
    // Cells of 3 rows by 3 columns; column 1 or row 1 goes.
    const Case cases[] = {
        {"a cell in a remaining column", UI_EXTENDED_SELECT, cell_position(2, 2, 3), false, {cell_position(2, 1, 2)},
         {"r2", "c2"}},
        {"a cell in the deleted column", UI_EXTENDED_SELECT, cell_position(2, 1, 3), false, {}, {}},
        {"browse: the only selected cell's column", UI_BROWSE_SELECT, cell_position(0, 1, 3), false, {1},
         {"r0", "c2"}},
        {"a cell in a remaining row", UI_EXTENDED_SELECT, cell_position(2, 0, 3), true, {cell_position(1, 0, 3)},
         {"r2", "c0"}},
        {"browse: the only selected cell's row", UI_BROWSE_SELECT, cell_position(1, 2, 3), true, {1}, {"r0", "c1"}},
    };
    int32_t device = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "S" + std::to_string(device++);
        const db_handle t = grid(3, 3, "(t.SelectionPolicy " + std::to_string(c.policy) + ")", name.c_str());
        ASSERT_NE(t, DB_HANDLE_ERROR);
        // Column 0 of row 0 is not sensitive: the first sensitive cell is 1.
        table_cell_record(t, 0, 0)->flags &= static_cast<uint8_t>(~CELL_SENSITIVE);
        ASSERT_EQ(set_ints(t, ATTR_SELECTED_ITEMS, {c.selected_cell}), 0);
        ASSERT_EQ(table_sync_selected_names(t), 0);
        ASSERT_EQ(set_all(t, {{ATTR_FOCUS_ITEM, 5}, {ATTR_SEL_ANCHOR_POS, 4}, {ATTR_LAST_ENTERED_ITEM_ID, 2},
                              {ATTR_FOCUS_COLUMN, 2}, {ATTR_FOCUS_ROW, 2}}),
                  0);
        if (c.rows)
            EXPECT_EQ(delete_rows_named(t, {"r1"}), 0) << printed;
        else
            EXPECT_EQ(delete_columns(t, {1}), 0) << printed;
        EXPECT_EQ(ints(t, ATTR_SELECTED_ITEMS), c.after);
        EXPECT_EQ(texts(t, ATTR_SELECTED_NAMES), c.names);
        EXPECT_EQ(int_of(t, ATTR_FOCUS_ITEM), 0);
        EXPECT_EQ(int_of(t, ATTR_SEL_ANCHOR_POS), 0);
        EXPECT_EQ(int_of(t, ATTR_LAST_ENTERED_ITEM_ID), -1);
        EXPECT_EQ(int_of(t, c.rows ? ATTR_FOCUS_ROW : ATTR_FOCUS_COLUMN), 0);
        EXPECT_EQ(int_of(t, c.rows ? ATTR_FOCUS_COLUMN : ATTR_FOCUS_ROW), 2);
    }
}

// Selected rows and columns are kept by name: one of a remaining line
// keeps its selection under its new index.
TEST_F(TableDeleteTest, SelectedLinesFollowTheirNames)
{
    const db_handle t = grid(4, 4, "(t.RowSelectionPolicy 4) (t.ColumnSelectionPolicy 4)");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    ASSERT_EQ(set_ints(t, ATTR_SELECTED_ROWS, {1, 3}), 0);
    ASSERT_EQ(set_ints(t, ATTR_SELECTED_COLUMNS, {0, 2}), 0);
    ASSERT_EQ(table_sync_selected_row_names(t), 0);
    ASSERT_EQ(table_sync_selected_column_names(t), 0);
    EXPECT_EQ(delete_rows_named(t, {"r0", "r1"}), 0) << printed;
    EXPECT_EQ(ints(t, ATTR_SELECTED_ROWS), std::vector<int32_t>{1});
    EXPECT_EQ(texts(t, ATTR_SELECTED_ROW_NAMES), std::vector<std::string>{"r3"});
    EXPECT_EQ(delete_columns(t, {1}), 0) << printed;
    EXPECT_EQ(ints(t, ATTR_SELECTED_COLUMNS), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(texts(t, ATTR_SELECTED_COLUMN_NAMES), (std::vector<std::string>{"c0", "c2"}));
}

// Destroying a Table frees every cell's texts; the components shown in its
// cells go with it as its children (the sanitizer tree checks the frees).
TEST_F(TableDeleteTest, ADestroyedTableTakesItsCellsAndTheirComponents)
{
    const db_handle t = grid(3, 3);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    label_cells(t);
    const db_handle b = _ui_krn_create_component(t, "b", KRN_CLASS_PUSH_BUTTON);
    ASSERT_NE(b, DB_HANDLE_ERROR);
    TableCellRecord* cell = table_cell_record(t, 1, 2);
    cell->component = b;
    ASSERT_EQ(table_set_cell_text(&cell->help_text, u"help"), 0);
    ASSERT_EQ(table_set_cell_link(&cell->link, "link"), 0);
    // A deletion first: the closed-up store is what the destroy frees.
    EXPECT_EQ(delete_columns(t, {0}), 0) << printed;
    EXPECT_EQ(table_cell_record(t, 1, 1)->component, b);
    ASSERT_EQ(_ui_krn_destroy_sub_tree(t), 0);
    EXPECT_NE(db_is_key_handle(t), 1);
    EXPECT_NE(db_is_key_handle(b), 1);
}

} // namespace table
