// Rows and columns inserted into a Table at display kind 0: the checks of
// the names and the attribute list that leave the Table as it was, where
// the new lines land, what their arrays and cells hold, and how the stored
// positions and the selections follow.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/ui/components/lists/table_fixture.h"
#include "ui/components/lists/internal/index_set.h"
#include "ui/database/ui_attr.h"

// Inside the kind's namespace: its ids hide those other kinds' tests pull in.
namespace table {

namespace {

// Lets pointers and plain integers share one attribute list. Only the address goes into the slot,
// so the array or text behind it must outlive the insertion call; the tests pass local arrays and
// string literals.
ui_attr_slot islot(const void* pointer)
{
    return reinterpret_cast<intptr_t>(pointer);
}

} // namespace

// Lets a test give names and attributes as vectors. Both insertion helpers hand back the Table's
// own result and leave what it wrote to stderr in printed, and expect_in_step then checks the
// arrays and the cell store against the names.
struct TableInsertTest : TableTest {
    // The count passed on is the size of the vector, so a null name still counts as one and
    // reaches the Table. The list holds attributes with their values and no end mark. Both vectors
    // are taken by value because the calls get pointers to their storage and the list is changed
    // here.
    int insert_columns(db_handle t, int32_t position, std::vector<const char*> names,
                       std::vector<ui_attr_slot> list = {})
    {
        // A 0 in the place of an attribute ends the list, so an empty list goes out as a single 0.
        // A 0 in the place of a value, as after ATTR_VISIBLE, does not end it.
        list.push_back(0);
        testing::internal::CaptureStderr();
        const int result =
            table_insert_columns(t, position, static_cast<int32_t>(names.size()), names.data(), list.data());
        // Each call replaces printed, so a test has to check the message before its next
        // insertion.
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
    int insert_rows(db_handle t, int32_t position, std::vector<const char*> names,
                    std::vector<ui_attr_slot> list = {})
    {
        list.push_back(0);
        testing::internal::CaptureStderr();
        const int result =
            table_insert_rows(t, position, static_cast<int32_t>(names.size()), names.data(), list.data());
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
    // Null elements come out as empty strings, since a std::u16string cannot be built from null. A
    // comparison with u"" therefore does not tell a missing text from an empty one.
    static std::vector<std::u16string> wide_texts(db_handle made, int32_t attribute)
    {
        const char16_t* const* values = nullptr;
        const int32_t count = texts_of(made, attribute, &values);
        std::vector<std::u16string> out;
        for (int32_t i = 0; i < count; ++i)
            out.emplace_back(values[i] != nullptr ? values[i] : u"");
        return out;
    }
    // Every per-column array one element per column, every row of the
    // store one cell per column.
    static void expect_in_step(db_handle t)
    {
        // The count of column names is the measure for the other column arrays. An insertion that
        // grew the names but missed one array shows up here with the number of that attribute.
        const int32_t columns = column_count(t);
        for (int32_t attribute : {int32_t{ATTR_COLUMN_LABELS}, int32_t{ATTR_COLUMN_VISIBILITIES},
                                  int32_t{ATTR_COLUMN_FOREGROUND_COLORS}, int32_t{ATTR_COLUMN_BACKGROUND_COLORS},
                                  int32_t{ATTR_COLUMN_WIDTHS}, int32_t{ATTR_COLUMN_RESIZINGS},
                                  int32_t{ATTR_COLUMN_RESIZABLES}})
            EXPECT_EQ(_ui_attr_count(t, attribute), columns) << attribute;
        const int32_t rows = row_count(t);
        for (int32_t attribute : {int32_t{ATTR_ROW_LABELS}, int32_t{ATTR_ROW_VISIBILITIES},
                                  int32_t{ATTR_ROW_FOREGROUND_COLORS}, int32_t{ATTR_ROW_BACKGROUND_COLORS}})
            EXPECT_EQ(_ui_attr_count(t, attribute), rows) << attribute;
        // Rows without columns have no cells, and columns - 1 would then be -1. A test that wants
        // to know the store is absent has to ask for it itself, as the one with the bare Table
        // does.
        if (rows > 0 && columns > 0) {
            EXPECT_EQ(_ui_attr_count(t, ATTR_TABLE), rows);
            // Looking up the last column is enough to show that a row was widened: with 5 columns,
            // a row left at 4 cells has no record at index 4.
            for (int32_t row = 0; row < rows; ++row)
                EXPECT_NE(table_cell_record(t, row, columns - 1), nullptr) << row;
        }
    }
};

// A call refused for its names or its list changes nothing.
TEST_F(TableInsertTest, ARefusedInsertionLeavesTheTableAsItWas)
{
    // The first width is valid and the second is one over the limit of 512, so the message has to
    // name element 1, and the valid width before it must not be stored either.
    const int32_t too_wide[] = {4, 513};
    // Used twice: as the value of a row attribute, where the attribute itself is refused for
    // columns, and as widths in the accepted insertion at the end of the test.
    const int32_t content[] = {CONTENT_WIDTH, 3};
    const char16_t* one_label[] = {u"only"};
    struct Case {
        const char* what;
        std::vector<const char*> names;
        std::vector<ui_attr_slot> list;
        // Part of the expected output. It is empty for the sort arrow, whose refusal is checked
        // only by the result, some output and the unchanged Table.
        const char* message;
    };
    const Case cases[] = {
        {"a name that exists", {"new", "c1"}, {}, "Table InsertColumns: ColumnNames already contains \"c1\""},
        {"a null name", {"new", nullptr}, {}, "Table InsertColumns: ColumnNames [1] is NULL, modifying Table:"},
        {"a name the batch repeats", {"new", "c9", "new"}, {}, "Table InsertColumns: ColumnNames already contains \"new\""},
        {"a width over the limit",
         {"x", "y"},
         {ATTR_COLUMN_WIDTHS, 2, islot(too_wide)},
         "Table InsertColumns: ColumnWidths [1] must be <= 512, modifying Table:"},
        {"a single width below 0", {"x"}, {ATTR_WIDTH, -2}, "Table InsertColumns: _Width must be >= 0"},
        {"labels of another length",
         {"x", "y"},
         {ATTR_COLUMN_LABELS, 1, islot(one_label)},
         "Table InsertColumns: Number of: ColumnLabels, does not match number of: ColumnNames, for Table:"},
        {"a row attribute", {"x"}, {ATTR_ROW_VISIBILITIES, 1, islot(content)}, "Table InsertColumns: Cannot modify"},
        {"a name in the list", {"x"}, {ATTR_NAME, islot("x")}, "Table InsertColumns: Cannot modify _Name"},
        {"a sort arrow the kernel refuses", {"x"}, {ATTR_SORT_ARROW, 9}, ""},
    };
    // Gives each case a Table under its own name. The nine cases take R0 to R8 and the Table after
    // the loop takes R9, so a tenth case would need another name there.
    int32_t device = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "R" + std::to_string(device++);
        const db_handle t = grid(2, 3, "", name.c_str());
        ASSERT_NE(t, DB_HANDLE_ERROR);
        EXPECT_EQ(insert_columns(t, 0, c.names, c.list), -1);
        EXPECT_TRUE(reported(c.message)) << printed;
        EXPECT_FALSE(printed.empty());
        // Several batches start with a valid name such as "new" before the bad one. Finding just
        // the three old names shows that the batch was not applied up to its first error.
        EXPECT_EQ(texts(t, ATTR_COLUMN_NAMES), (std::vector<std::string>{"c0", "c1", "c2"}));
        EXPECT_EQ(_ui_attr_count(t, ATTR_COLUMN_WIDTHS), 3);
        // The Table has columns 0 to 2, so a record at column 3 would mean that row 0 was widened
        // before the refusal.
        EXPECT_EQ(table_cell_record(t, 0, 3), nullptr);
    }
    const db_handle t = grid(2, 3, "", "R9");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    EXPECT_EQ(insert_rows(t, 0, {"r1"}), -1);
    EXPECT_TRUE(reported("Table InsertRows: RowNames already contains \"r1\", modifying Table:")) << printed;
    EXPECT_EQ(insert_rows(t, 0, {"z", "z"}), -1);
    EXPECT_TRUE(reported("Table InsertRows: RowNames already contains \"z\", modifying Table:")) << printed;
    // The same attribute is known to the column insertion, which refused it above only for its
    // value; for rows the attribute itself is refused.
    EXPECT_EQ(insert_rows(t, 0, {"x"}, {ATTR_WIDTH, 3}), -1);
    EXPECT_TRUE(reported("Table InsertRows: Cannot modify _Width")) << printed;
    EXPECT_EQ(row_count(t), 2);
    // A content width passes and gives the default width.
    EXPECT_EQ(insert_columns(t, 2, {"x", "y"}, {ATTR_COLUMN_WIDTHS, 2, islot(content)}), 0) << printed;
    // With no placement given the columns go after position 2, so x is column 3 and y column 4.
    // CONTENT_WIDTH is replaced by the default width, while the 3 is stored as given.
    EXPECT_EQ(ints(t, ATTR_COLUMN_WIDTHS).at(3), int_of(t, ATTR_DEFAULT_COLUMN_WIDTH));
    EXPECT_EQ(ints(t, ATTR_COLUMN_WIDTHS).at(4), 3);
    expect_in_step(t);
}

TEST_F(TableInsertTest, NewLinesLandAfterOrBeforeThePosition)
{
    struct Case {
        const char* what;
        int32_t position;
        // The value for ATTR_RELATIVE_PLACEMENT: 1 puts the new column after the position, 0
        // before it.
        int32_t after;
        std::vector<std::string> names;
    };
    // After a position means index position + 1, so -1 gives 0 and the column comes first. Before
    // a position means that index itself, except that -1 stands for the end: with three columns
    // the new one gets index 3.
    const Case cases[] = {
        {"after a column", 1, 1, {"c0", "c1", "n", "c2"}},
        {"before a column", 1, 0, {"c0", "n", "c1", "c2"}},
        {"before -1 appends", -1, 0, {"c0", "c1", "c2", "n"}},
        {"after -1 comes first", -1, 1, {"n", "c0", "c1", "c2"}},
        {"after the last", 2, 1, {"c0", "c1", "c2", "n"}},
    };
    int32_t device = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "P" + std::to_string(device++);
        const db_handle t = grid(2, 3, "", name.c_str());
        ASSERT_NE(t, DB_HANDLE_ERROR);
        // Marks the cell of c2 in the last row. New cells have foreground -1, so the 7 shows where
        // this cell went when the row was widened.
        table_cell_record(t, 1, 2)->foreground = 7;
        EXPECT_EQ(insert_columns(t, c.position, {"n"}, {ATTR_RELATIVE_PLACEMENT, c.after}), 0) << printed;
        EXPECT_EQ(texts(t, ATTR_COLUMN_NAMES), c.names);
        expect_in_step(t);
        // The cells moved with their columns; the new one is empty.
        const int32_t old_third = c.names[3] == "c2" ? 3 : 2;
        EXPECT_EQ(table_cell_record(t, 1, old_third)->foreground, 7);
        // The search has no bound of its own: the expected names of each case must contain "n".
        int32_t fresh = 0;
        while (c.names[static_cast<size_t>(fresh)] != "n")
            ++fresh;
        EXPECT_EQ(table_cell_record(t, 1, fresh)->foreground, -1);
        EXPECT_NE(table_cell_record(t, 1, fresh)->flags & CELL_SENSITIVE, 0);
    }
}

// What the new columns' arrays take from the list, and the labels of
// their cells.
TEST_F(TableInsertTest, NewColumnsTakeTheirAttributesAndCellLabels)
{
    // The resizables of the old columns are set to 0 so that a new column's 1 stands out, and the
    // default width of 9 shows where widths not given in the list come from.
    const db_handle t = grid(3, 2, "(t.DefaultColumnWidth 9) (t.ColumnResizables 0 0) (t.ColumnSelectionPolicy 4)");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    ASSERT_EQ(int_of(t, ATTR_TABLE_COLUMN_HEADERS), 0);
    // A column's text is split at line breaks, one piece for each row from the top. With three
    // rows "extra" has no cell and is dropped; "x" fills row 0 and leaves the rows below empty.
    const char16_t* cells[] = {u"a\nb\nc\nextra", u"x"};
    // Any value other than 0 is stored as 1, so 0 and 3 become 0 and 1.
    const int32_t resizables[] = {0, 3};
    // A negative resizing is stored as 0 and does not refuse the call, unlike a negative width: -4
    // and 2 become 0 and 2.
    const int32_t resizings[] = {-4, 2};
    EXPECT_EQ(insert_columns(t, 0, {"x", "y"},
                             {ATTR_LABEL, islot(u"ignored"), ATTR_LABELS, 2, islot(cells), ATTR_COLUMN_RESIZABLES, 2,
                              islot(resizables), ATTR_COLUMN_RESIZINGS, 2, islot(resizings), ATTR_VISIBLE, 0}),
              0)
        << printed;
    EXPECT_EQ(texts(t, ATTR_COLUMN_NAMES), (std::vector<std::string>{"c0", "x", "y", "c1"}));
    // A single label or visibility with two new columns is ignored.
    EXPECT_EQ(wide_texts(t, ATTR_COLUMN_LABELS), (std::vector<std::u16string>{u"", u"", u"", u""}));
    // The ignored label must not turn the headers on either, since all four column labels are
    // still empty.
    EXPECT_EQ(int_of(t, ATTR_TABLE_COLUMN_HEADERS), 0);
    EXPECT_EQ(ints(t, ATTR_COLUMN_VISIBILITIES), (std::vector<int32_t>{1, 1, 1, 1}));
    EXPECT_EQ(ints(t, ATTR_COLUMN_WIDTHS), (std::vector<int32_t>{9, 9, 9, 9}));
    EXPECT_EQ(ints(t, ATTR_COLUMN_RESIZABLES), (std::vector<int32_t>{0, 0, 1, 0}));
    EXPECT_EQ(ints(t, ATTR_COLUMN_RESIZINGS), (std::vector<int32_t>{0, 0, 2, 0}));
    EXPECT_EQ(label_of(t, 0, 1), u"a");
    EXPECT_EQ(label_of(t, 2, 1), u"c");
    EXPECT_EQ(label_of(t, 0, 2), u"x");
    EXPECT_EQ(label_of(t, 1, 2), u"");
    expect_in_step(t);

    // The first labelled column shows the headers; a single sort arrow
    // makes the array, a help text the help array.
    EXPECT_EQ(insert_columns(t, 3, {"z"},
                             {ATTR_LABEL, islot(u"Zed"), ATTR_SORT_ARROW, 2, ATTR_HELP_TEXT, islot(u"help"),
                              ATTR_SELECTED, 1}),
              0)
        << printed;
    EXPECT_EQ(int_of(t, ATTR_TABLE_COLUMN_HEADERS), 1);
    EXPECT_EQ(wide_texts(t, ATTR_COLUMN_LABELS).at(4), u"Zed");
    // The four columns that were there before get 0, so the new array has one element for each
    // column and z's arrow sits at index 4.
    EXPECT_EQ(ints(t, ATTR_COLUMN_SORT_ARROWS), (std::vector<int32_t>{0, 0, 0, 0, 2}));
    EXPECT_EQ(wide_texts(t, ATTR_COLUMN_HELP_TEXT), (std::vector<std::u16string>{u"", u"", u"", u"", u"help"}));
    EXPECT_EQ(ints(t, ATTR_SELECTED_COLUMNS), std::vector<int32_t>{4});
    expect_in_step(t);
}

// Stored positions behind the insertion move; one at the insertion index
// stays and names the new line; the selections follow their lines.
TEST_F(TableInsertTest, StoredPositionsAndSelectionsFollowTheirLines)
{
    const db_handle t = grid(3, 4, "(t.SelectionPolicy 4) (t.ColumnSelectionPolicy 4)");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    // A cell position is row * columns + column, so these two are 1 * 4 + 0 = 4 and 2 * 4 + 3 =
    // 11. Both numbers depend on the column count and must be worked out anew when a column is
    // added.
    ASSERT_EQ(set_all(t, {{ATTR_FOCUS_ITEM, cell_position(1, 0, 4)},
                          {ATTR_SEL_ANCHOR_POS, cell_position(2, 3, 4)},
                          {ATTR_LAST_ENTERED_ITEM_ID, column_header_position(3)},
                          {ATTR_DRAG_ITEM_INDEX, row_header_position(2)},
                          {ATTR_FOCUS_COLUMN, 2},
                          {ATTR_SEL_ANCHOR_COLUMN, 3}}),
              0);
    ASSERT_EQ(set_ints(t, ATTR_SELECTED_ITEMS, {cell_position(2, 2, 4)}), 0);
    ASSERT_EQ(set_ints(t, ATTR_SELECTED_COLUMNS, {2}), 0);
    // Fills the name arrays from the indices just written, so that the insertion starts with names
    // and indices that agree.
    ASSERT_EQ(table_sync_selected_names(t), 0);
    ASSERT_EQ(table_sync_selected_column_names(t), 0);
    EXPECT_EQ(insert_columns(t, 2, {"n"}, {ATTR_RELATIVE_PLACEMENT, 0}), 0) << printed;
    EXPECT_EQ(texts(t, ATTR_COLUMN_NAMES), (std::vector<std::string>{"c0", "c1", "n", "c2", "c3"}));
    // The cell is still row 1, column 0, but its number goes from 4 to 5 because a row is now five
    // cells long.
    EXPECT_EQ(int_of(t, ATTR_FOCUS_ITEM), cell_position(1, 0, 5));
    EXPECT_EQ(int_of(t, ATTR_SEL_ANCHOR_POS), cell_position(2, 4, 5));
    EXPECT_EQ(int_of(t, ATTR_LAST_ENTERED_ITEM_ID), column_header_position(4));
    EXPECT_EQ(int_of(t, ATTR_DRAG_ITEM_INDEX), row_header_position(2));
    // Column 2 is the insertion index, so the focus stays at 2 and is now on n. The selected
    // column 2 further down moves to 3 instead, because a selection stays with c2.
    EXPECT_EQ(int_of(t, ATTR_FOCUS_COLUMN), 2);
    EXPECT_EQ(int_of(t, ATTR_SEL_ANCHOR_COLUMN), 4);
    EXPECT_EQ(ints(t, ATTR_SELECTED_ITEMS), std::vector<int32_t>{cell_position(2, 3, 5)});
    EXPECT_EQ(texts(t, ATTR_SELECTED_NAMES), (std::vector<std::string>{"r2", "c2"}));
    EXPECT_EQ(ints(t, ATTR_SELECTED_COLUMNS), std::vector<int32_t>{3});

    ASSERT_EQ(set_all(t, {{ATTR_FOCUS_ROW, 1}, {ATTR_SEL_ANCHOR_ROW, 2}}), 0);
    // The two rows land at index 1. Focus row 1 stays and now means "a", while anchor row 2 moves
    // to 4. The selected cell goes from 2 * 5 + 3 = 13 to 4 * 5 + 3 = 23 and keeps its names.
    EXPECT_EQ(insert_rows(t, 0, {"a", "b"}), 0) << printed;
    EXPECT_EQ(texts(t, ATTR_ROW_NAMES), (std::vector<std::string>{"r0", "a", "b", "r1", "r2"}));
    EXPECT_EQ(int_of(t, ATTR_FOCUS_ITEM), cell_position(1, 0, 5));
    EXPECT_EQ(int_of(t, ATTR_SEL_ANCHOR_POS), cell_position(4, 4, 5));
    EXPECT_EQ(int_of(t, ATTR_DRAG_ITEM_INDEX), row_header_position(4));
    EXPECT_EQ(int_of(t, ATTR_FOCUS_ROW), 1);
    EXPECT_EQ(int_of(t, ATTR_SEL_ANCHOR_ROW), 4);
    EXPECT_EQ(ints(t, ATTR_SELECTED_ITEMS), std::vector<int32_t>{cell_position(4, 3, 5)});
    EXPECT_EQ(texts(t, ATTR_SELECTED_NAMES), (std::vector<std::string>{"r2", "c2"}));
    expect_in_step(t);
}

TEST_F(TableInsertTest, RowsOfABrowseTableSelectItsFirstSensitiveCellAndNeedColumnsForCells)
{
    const db_handle t = grid(0, 2, "(t.SelectionPolicy 2)");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    // A row's text is split at tabs, one field for each column. With two columns "c" is dropped,
    // and the leading tab of the second text leaves column 0 empty and puts "d" in column 1.
    const char16_t* cells[] = {u"a\tb\tc", u"\td"};
    EXPECT_EQ(insert_rows(t, -1, {"x", "y"}, {ATTR_LABELS, 2, islot(cells), ATTR_ROW_LABELS, 2, islot(cells)}), 0)
        << printed;
    EXPECT_EQ(int_of(t, ATTR_TABLE_ROW_HEADERS), 1);
    // Nothing was selected while the Table had no rows. Under this policy the insertion itself
    // selects cell 0, which is row x and column c0, and fills the names to match.
    EXPECT_EQ(ints(t, ATTR_SELECTED_ITEMS), std::vector<int32_t>{0});
    EXPECT_EQ(texts(t, ATTR_SELECTED_NAMES), (std::vector<std::string>{"x", "c0"}));
    EXPECT_EQ(label_of(t, 0, 1), u"b");
    EXPECT_EQ(label_of(t, 1, 0), u"");
    EXPECT_EQ(label_of(t, 1, 1), u"d");
    expect_in_step(t);

    const db_handle bare = grid(2, 0, "", "E");
    ASSERT_NE(bare, DB_HANDLE_ERROR);
    ASSERT_EQ(set_all(bare, {{ATTR_FOCUS_ROW, 1}}), 0);
    EXPECT_EQ(insert_rows(bare, -1, {"x"}), 0) << printed;
    EXPECT_EQ(texts(bare, ATTR_ROW_NAMES), (std::vector<std::string>{"x", "r0", "r1"}));
    EXPECT_EQ(_ui_attr_count(bare, ATTR_TABLE), 0);
    // Without columns the stored focus row is not moved: it was on r1 and is now on r0, although
    // the new row came in before both.
    EXPECT_EQ(int_of(bare, ATTR_FOCUS_ROW), 1);
    // Columns then give every row its cells.
    EXPECT_EQ(insert_columns(bare, -1, {"c"}), 0) << printed;
    expect_in_step(bare);
}

} // namespace table
