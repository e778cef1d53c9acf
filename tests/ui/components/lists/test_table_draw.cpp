// What the Table's drawing decides at display kind 0: which style part
// frames it as its decoration sizes and its shown bars say, the first
// sensitive cell, and when a selected cell highlights its whole row.
#include <string>

#include "tests/ui/components/lists/table_fixture.h"
#include "ui/database/db_value.h"
#include "ui/database/queries/krn_queries.h"

// Inside the kind's namespace: its ids hide those other kinds' tests pull in.
namespace table {

TEST_F(TableTest, TheFramePartFollowsTheDecorationAndTheShownBars)
{
    const db_handle t = grid(3, 2, "(t.ScrollBarPosition 9)");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    db_handle horizontal = DB_HANDLE_ERROR;
    db_handle vertical = DB_HANDLE_ERROR;
    ASSERT_NO_FATAL_FAILURE(make_both_bars(t, &horizontal, &vertical));

    const struct {
        int32_t decoration; // each of the four sizes
        int32_t position;
        int32_t horizontal_shown;
        int32_t vertical_shown;
        int32_t part;
    } cases[] = {
        {0, 9, 1, 1, -1}, // no decoration: no frame part whatever the bars
        {2, 9, 1, 1, 81}, {2, 9, 1, 0, 79}, {2, 9, 0, 1, 80}, {2, 9, 0, 0, 78},
        {2, 6, 1, 1, 80}, {2, 6, 1, 0, 78}, {2, 8, 1, 1, 79}, {2, 8, 0, 1, 78},
        {2, 1, 1, 1, 78}, // bars elsewhere: the plain frame
    };
    for (const auto& c : cases) {
        ASSERT_EQ(set_all(t, {{ATTR_LEFT_DECOR, c.decoration},
                              {ATTR_TOP_DECOR, c.decoration},
                              {ATTR_RIGHT_DECOR, c.decoration},
                              {ATTR_BOTTOM_DECOR, c.decoration},
                              {ATTR_SCROLL_BAR_POSITION, c.position}}),
                  0);
        ASSERT_EQ(_ui_attr_modify_int(horizontal, ATTR_VISIBLE, c.horizontal_shown), 0);
        ASSERT_EQ(_ui_attr_modify_int(vertical, ATTR_VISIBLE, c.vertical_shown), 0);
        EXPECT_EQ(table_frame_part(t), c.part) << "decoration " << c.decoration << ", position " << c.position
                                               << ", bars " << c.horizontal_shown << c.vertical_shown;
    }
}

} // namespace table

namespace table {

TEST_F(TableTest, TheFirstSensitiveCellIsFoundRowsFirstAndIsTheFirstCellWhenNoneIs)
{
    const db_handle t = grid(3, 4);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t column = 0; column < 4; ++column)
            table_cell_record(t, row, column)->flags &= static_cast<uint8_t>(~CELL_SENSITIVE);
    int32_t row = -1;
    int32_t column = -1;
    EXPECT_EQ(table_first_sensitive_cell(t, &row, &column), 0);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(column, 0);
    // (2, 0) comes after (1, 3) in row-major order.
    table_cell_record(t, 2, 0)->flags |= CELL_SENSITIVE;
    table_cell_record(t, 1, 3)->flags |= CELL_SENSITIVE;
    EXPECT_EQ(table_first_sensitive_cell(t, &row, &column), cell_position(1, 3, 4));
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 3);
}

TEST_F(TableTest, OnlyBrowseAndExtendedSelectionWithAutoHighlightHighlightWholeRows)
{
    const db_handle t = grid(2, 2);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    const struct {
        int32_t policy;
        int32_t auto_highlight;
        bool whole_rows;
    } cases[] = {{2, 1, true}, {4, 1, true}, {1, 1, false}, {3, 1, false}, {2, 0, false}, {4, 0, false}};
    for (const auto& c : cases) {
        ASSERT_EQ(set_all(t, {{ATTR_SELECTION_POLICY, c.policy}, {ATTR_AUTO_HIGHLIGHT, c.auto_highlight}}), 0);
        EXPECT_EQ(table_highlights_rows(t), c.whole_rows) << c.policy << " " << c.auto_highlight;
    }
}

} // namespace table
