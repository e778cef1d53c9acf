// The Table's frame at display kind 0: which style part frames it as its
// decoration sizes and its shown bars say.
#include <string>

#include "tests/ui/components/table_fixture.h"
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
