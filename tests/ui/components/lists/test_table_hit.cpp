// The Table's lookups and hit tests at display kind 0: names to indices
// with their messages, the effective locking, the rows, columns and edges
// under points, and the rectangles of cells beside hidden rows.
#include <string>
#include <vector>

#include "tests/ui/components/lists/table_fixture.h"

// Inside the kind's namespace: its ids hide those other kinds' tests pull in.
namespace table {

TEST_F(TableTest, NamesGiveIndicesAndMissingOnesAreReported)
{
    const db_handle t = make_table("(t.RowNames \"a\" \"\" \"b\") (t.ColumnNames \"x\" \"y\")");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    const struct {
        const char* name;
        NameLookup lookup;
        int32_t want;
        const char* message;
    } rows[] = {
        {"b", NameLookup::MustExist, 2, nullptr},
        {"", NameLookup::MustExist, -1, "Table: Row name is NULL for"},
        {nullptr, NameLookup::MustBeNew, -1, "Table: Row name is NULL for"},
        {"q", NameLookup::MustExist, -1, "does not contain a row named q"},
        {"q", NameLookup::MustBeNew, -1, nullptr},
        {"a", NameLookup::MustBeNew, 0, "already contains a row named a"},
    };
    for (const auto& c : rows) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(table_row_index(t, c.name, c.lookup), c.want) << (c.name != nullptr ? c.name : "null");
        printed = testing::internal::GetCapturedStderr();
        if (c.message != nullptr)
            EXPECT_TRUE(reported(c.message)) << printed;
        else
            EXPECT_EQ(printed, "");
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(table_column_index(t, "z", NameLookup::MustExist), -1);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(reported("does not contain a column named z")) << printed;
    // The row named "" is never found by its name.
    EXPECT_EQ(table_name_index(t, ATTR_ROW_NAMES, ""), -1);
    EXPECT_EQ(table_name_index(t, ATTR_COLUMN_NAMES, "y"), 1);
}

TEST_F(TableTest, AsManyLockedColumnsAsColumnsLockNothing)
{
    const db_handle t = grid(3, 4);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    const struct {
        int32_t locked;
        int32_t want;
    } cases[] = {{0, 0}, {3, 3}, {4, 0}, {9, 0}};
    for (const auto& c : cases) {
        ASSERT_EQ(set_all(t, {{ATTR_LOCKED_COLUMNS, c.locked}}), 0);
        EXPECT_EQ(table_locked_columns(t), c.want) << c.locked;
    }
    ASSERT_EQ(set_all(t, {{ATTR_LOCKED_COLUMNS, 1}, {ATTR_LOCKED_ROWS, 1}}), 0);
    EXPECT_EQ(table_position_locked_area(t, 0), 3);
    EXPECT_EQ(table_position_locked_area(t, 1), 1);
    EXPECT_EQ(table_position_locked_area(t, 4), 2);
    EXPECT_EQ(table_position_locked_area(t, 5), 0);
}

TEST_F(TableTest, RowsUnderPointsSkipHiddenRowsAndReachBeyondTheBand)
{
    const db_handle t = grid(6, 2);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    ASSERT_EQ(set_all(t, {{ATTR_LIST_ITEM_HEIGHT, 10}, {ATTR_VISIBLE_ROWS, 3}}), 0);
    const struct {
        std::vector<int32_t> shown;
        int32_t scroll;
        int32_t y;
        bool exact;
        int32_t want;
    } cases[] = {
        {{1, 1, 1, 1, 1, 1}, 0, 25, true, 2},
        // Row 2 hidden: row 3 is hit where row 2 would be.
        {{1, 1, 0, 1, 1, 1}, 0, 25, true, 3},
        {{1, 1, 0, 1, 1, 1}, 0, 15, true, 1},
        // Above the band scrolled by two rows: the row above the first shown.
        {{1, 1, 1, 1, 1, 1}, 2, -5, false, 1},
        {{1, 1, 1, 1, 1, 1}, 2, -5, true, -1},
        {{1, 1, 1, 1, 1, 1}, 0, -30, false, 0},
        // Below the band: one row past it, then no further.
        {{1, 1, 1, 1, 1, 1}, 0, 35, false, 3},
        {{1, 1, 1, 1, 1, 1}, 0, 95, false, 3},
        {{1, 1, 1, 1, 1, 1}, 0, 35, true, -1},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(set_ints(t, ATTR_ROW_VISIBILITIES, c.shown), 0);
        ASSERT_EQ(set_all(t, {{ATTR_VERT_SCROLL, c.scroll}}), 0);
        EXPECT_EQ(table_row_at_y(t, {5, c.y}, c.exact), c.want) << c.y << " scroll " << c.scroll << " " << c.exact;
    }
}

// Steps over shown rows and the count of shown rows before one, with every
// row shown (where they come to sums) and with rows hidden or a visibility
// array shorter than the rows (its missing entries count as shown), against
// a walk over the rows one by one.
TEST_F(TableTest, StepsOverShownRowsStopAtTheEndsWhetherOrNotRowsAreHidden)
{
    const db_handle t = grid(6, 2);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    const std::vector<int32_t> shown_cases[] = {{1, 1, 1, 1, 1, 1}, {1, 0, 1, 1, 0, 1}, {0, 1, 1}, {0, 0, 0, 0, 0, 0}};
    const int32_t starts[] = {-3, -1, 0, 2, 5, 6, 9};
    const int32_t steps[] = {-9, -2, -1, 0, 1, 2, 4, 9};
    for (const std::vector<int32_t>& shown : shown_cases) {
        ASSERT_EQ(set_ints(t, ATTR_ROW_VISIBILITIES, shown), 0);
        const auto shown_at = [&](int32_t row) { return row >= static_cast<int32_t>(shown.size()) || shown[row] != 0; };
        for (const int32_t index : starts)
            for (const int32_t n : steps) {
                int32_t want = index;
                int32_t left = n < 0 ? -n : n;
                for (int32_t at = index + (n < 0 ? -1 : 1); left > 0 && at >= 0 && at < 6; at += n < 0 ? -1 : 1)
                    if (shown_at(at)) {
                        want = at;
                        --left;
                    }
                EXPECT_EQ(table_visible_row_step(t, index, n), want)
                    << "from " << index << " by " << n << ", " << shown.size() << " visibilities";
            }
        for (const int32_t row : {-1, 0, 3, 6, 8}) {
            int32_t want = 0;
            for (int32_t r = 0; r < (row < 0 || row > 6 ? 6 : row); ++r)
                want += shown_at(r) ? 1 : 0;
            EXPECT_EQ(table_visible_rows_before(t, row), want) << "before " << row << ", " << shown.size();
        }
    }
}

TEST_F(TableTest, ColumnsUnderPointsNearTheRightEndOfTheArea)
{
    // Three columns of 40 in a 100-pixel area; characters are 7 wide.
    const db_handle t = grid(2, 3);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    ASSERT_EQ(set_ints(t, ATTR_FINE_COLUMN_WIDTHS, {40, 40, 40}), 0);
    ASSERT_EQ(set_all(t, {{ATTR_LEFT_POS, 100}, {ATTR_LIST_ITEM_HEIGHT, 10}, {ATTR_VISIBLE_ROWS, 2}}), 0);
    const struct {
        int32_t x;
        bool exact;
        int32_t want;
        int32_t left_edge;
    } cases[] = {
        {45, true, 1, 40},
        {0, true, 0, 0},
        {-3, true, -1, 0},
        {-3, false, 0, 0},
        {103, true, 2, 0},
        {106, true, 2, 0},
        {107, true, -1, 0},
        {107, false, 2, 0},
        {500, false, 2, 0},
    };
    for (const auto& c : cases) {
        int32_t left_edge = -99;
        EXPECT_EQ(table_column_at_x(t, {c.x, 5}, &left_edge, c.exact), c.want) << c.x << " " << c.exact;
        EXPECT_EQ(left_edge, c.left_edge) << c.x;
    }
    EXPECT_EQ(table_cell_at_point(t, {45, 15}, true, nullptr, nullptr), 4);
    int32_t row = 0;
    int32_t column = 0;
    EXPECT_EQ(table_cell_at_point(t, {107, 15}, true, &row, &column), -1);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, -1);
}

// Scrolled sideways, the area still ends where the view does: a point in
// the right part of the view hits the column shown there.
TEST_F(TableTest, ColumnsUnderPointsOfATableScrolledSideways)
{
    // Three columns of 100 in a 150-pixel area scrolled by 40: column 0
    // shows at -40..59, column 1 at 60..159.
    const db_handle t = grid(1, 3);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    ASSERT_EQ(set_ints(t, ATTR_FINE_COLUMN_WIDTHS, {100, 100, 100}), 0);
    ASSERT_EQ(set_all(t, {{ATTR_LEFT_POS, 150}, {ATTR_HORZ_SCROLL, 40}, {ATTR_LIST_ITEM_HEIGHT, 10},
                          {ATTR_VISIBLE_ROWS, 1}}),
              0);
    const struct {
        int32_t x;
        int32_t want;
        int32_t left_edge;
    } cases[] = {{30, 0, -40}, {70, 1, 60}, {140, 1, 60}, {149, 1, 60}};
    for (const auto& c : cases) {
        int32_t left_edge = -99;
        EXPECT_EQ(table_column_at_x(t, {c.x, 5}, &left_edge, true), c.want) << c.x;
        EXPECT_EQ(left_edge, c.left_edge) << c.x;
    }
}

TEST_F(TableTest, ColumnEdgesResizeOnlyCloseByAndWhereAllowed)
{
    const db_handle t = grid(1, 3);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    ASSERT_EQ(set_ints(t, ATTR_FINE_COLUMN_WIDTHS, {40, 40, 40}), 0);
    ASSERT_EQ(set_ints(t, ATTR_COLUMN_RESIZABLES, {1, 0, 1}), 0);
    const struct {
        int32_t x;
        int32_t column;
        int32_t resizable;
    } cases[] = {
        {42, 0, 1}, {36, 0, 1}, {45, 0, 0}, {55, 0, 0}, {61, 1, 0}, {81, 1, 0}, {118, 2, 1}, {200, 2, 0},
    };
    for (const auto& c : cases) {
        int32_t resizable = -1;
        EXPECT_EQ(table_column_edge_at_x(t, 0, c.x, &resizable), c.column) << c.x;
        EXPECT_EQ(resizable, c.resizable) << c.x;
    }
}

TEST_F(TableTest, ACellBelowAHiddenRowSitsUnderTheRowAbove)
{
    const db_handle t = grid(5, 2, "(t.RowLabels \"a\" \"b\" \"c\" \"d\" \"e\")");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    ASSERT_EQ(set_ints(t, ATTR_FINE_COLUMN_WIDTHS, {30, 50}), 0);
    ASSERT_EQ(set_ints(t, ATTR_ROW_VISIBILITIES, {1, 0, 1, 1, 1}), 0);
    ASSERT_EQ(set_all(t, {{ATTR_LIST_ITEM_HEIGHT, 10}, {ATTR_WIDTH, 200}, {ATTR_HEIGHT, 100},
                          {ATTR_TABLE_ROW_HEADER_WIDTH, 20}}),
              0);
    const struct {
        int32_t position;
        ui_rect want;
    } cases[] = {
        {cell_position(2, 1, 2), {50, 10, 50, 10}},
        {cell_position(3, 0, 2), {20, 20, 30, 10}},
        {row_header_position(2), {0, 10, 20, 10}},
        {column_header_position(1), {50, 0, 50, 0}},
    };
    for (const auto& c : cases) {
        ui_rect got{};
        ASSERT_EQ(table_position_rectangle(t, c.position, false, &got), 0);
        EXPECT_EQ(std::vector<int32_t>({got.x, got.y, got.width, got.height}),
                  std::vector<int32_t>({c.want.x, c.want.y, c.want.width, c.want.height}))
            << std::hex << c.position;
    }
    EXPECT_EQ(table_row_top(t, 3), 20);
    EXPECT_EQ(table_column_right_edge(t, 1), 100);
}

} // namespace table
