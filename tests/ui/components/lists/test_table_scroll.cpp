// The Table's scroll bars at display kind 0: which ScrollBarPosition makes
// which bar, their steps and inverted vertical scale, what they leave to
// the Table, the attributes they share with it, scrolling sideways by key
// and setting the focus cell again.
#include <string>

#include "tests/ui/components/lists/table_fixture.h"
#include "ui/database/db_key.h"

// Inside the kind's namespace: its ids hide those other kinds' tests pull in.
namespace table {

TEST_F(TableTest, APositionWithoutBarsMakesNoneAndALaterCornerMakesBoth)
{
    const db_handle t = grid(3, 2, "(t.ScrollBarPosition 5)");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    ASSERT_EQ(table_make_scroll_bars(t, false), 0) << printed;
    EXPECT_EQ(_ui_krn_get_sub_component(t, BAR_HORIZONTAL), DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_krn_get_sub_component(t, BAR_VERTICAL), DB_HANDLE_ERROR);

    ASSERT_EQ(set_all(t, {{ATTR_SCROLL_BAR_POSITION, 9}}), 0);
    db_handle horizontal = DB_HANDLE_ERROR;
    db_handle vertical = DB_HANDLE_ERROR;
    ASSERT_NO_FATAL_FAILURE(make_both_bars(t, &horizontal, &vertical));
    EXPECT_STREQ(db_key_name(horizontal), ".TableHorzScroll");
    EXPECT_STREQ(db_key_name(vertical), ".TableVertScroll");
    EXPECT_EQ(attr(t, ATTR_HORZ_SCROLL_HEIGHT), attr(horizontal, ATTR_HEIGHT));
    EXPECT_EQ(attr(t, ATTR_VERT_SCROLL_WIDTH), attr(vertical, ATTR_WIDTH));

    // A second call finds them made.
    ASSERT_EQ(table_make_scroll_bars(t, true), 0);
    EXPECT_EQ(_ui_krn_get_sub_component(t, BAR_HORIZONTAL), horizontal);
}

TEST_F(TableTest, TheBarsStepByACharacterAndARowAndLeaveWheelAndKeysToTheTable)
{
    const db_handle t = grid(3, 2);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    use_font(t, "TableNinePixelFont", 9, 14);
    db_handle horizontal = DB_HANDLE_ERROR;
    db_handle vertical = DB_HANDLE_ERROR;
    ASSERT_NO_FATAL_FAILURE(make_both_bars(t, &horizontal, &vertical));
    const struct {
        int32_t attribute;
        int32_t horizontal;
        int32_t vertical;
    } cases[] = {
        {ATTR_LINE_INTERVALS, 9, 1},   {ATTR_MIN_INTEGER, 0, 100},     {ATTR_MAX_INTEGER, 100, 0},
        {ATTR_ORIENTATION, 0, 1},      {ATTR_ALLOW_MOUSE_WHEEL, 0, 0}, {ATTR_KEYBOARD_INPUT, 0, 0},
        {ATTR_ALWAYS_AVAILABLE, 1, 1}, {ATTR_PAGE_INTERVALS, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(attr(horizontal, c.attribute), c.horizontal) << _ui_krn_attr_name(horizontal, c.attribute);
        EXPECT_EQ(attr(vertical, c.attribute), c.vertical) << _ui_krn_attr_name(vertical, c.attribute);
    }
}

TEST_F(TableTest, TheTablesCursorStyleAndTrackingReachBothBars)
{
    const db_handle t = grid(3, 2);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    ASSERT_EQ(table_make_scroll_bars(t, false), 0);
    const db_handle bars[] = {_ui_krn_get_sub_component(t, BAR_HORIZONTAL),
                              _ui_krn_get_sub_component(t, BAR_VERTICAL)};
    ASSERT_EQ(_ui_attr_modify_str(t, ATTR_CURSOR, "UI link cursor image"), 0);
    ASSERT_EQ(_ui_attr_modify_str(t, ATTR_STYLE, "Shared look"), 0);
    ASSERT_EQ(_ui_attr_modify_int(t, ATTR_TRACKING, 0), 0);
    for (db_handle bar : bars) {
        ASSERT_NE(bar, DB_HANDLE_ERROR);
        EXPECT_STREQ(text_or_null(bar, ATTR_CURSOR), "UI link cursor image");
        EXPECT_STREQ(text_or_null(bar, ATTR_STYLE), "Shared look");
        EXPECT_EQ(attr(bar, ATTR_TRACKING), 0);
    }
}

} // namespace table

namespace table {

TEST_F(TableTest, TheVerticalBarCountsTheScrollingRowsAndShowsTheFirstOnItsInvertedScale)
{
    // 50 rows, 2 locked, 12 in view: 36 rows lie beyond the page.
    const db_handle t = grid(50, 2, "(t.LockedRows 2)");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    db_handle horizontal = DB_HANDLE_ERROR;
    db_handle vertical = DB_HANDLE_ERROR;
    ASSERT_NO_FATAL_FAILURE(make_both_bars(t, &horizontal, &vertical));
    for (const int32_t first : {0, 7, 36}) {
        ASSERT_EQ(set_all(t, {{ATTR_BOTTOM_POS, 36}, {ATTR_VERT_SCROLL, first}}), 0);
        table_sync_vertical_bar(t);
        EXPECT_EQ(attr(vertical, ATTR_MIN_INTEGER), 48);
        EXPECT_EQ(attr(vertical, ATTR_PAGE_INTERVALS), 12);
        EXPECT_EQ(attr(vertical, ATTR_INTEGER) - attr(vertical, ATTR_PAGE_INTERVALS), first);
        EXPECT_EQ(attr(vertical, ATTR_SENSITIVE), 1);
    }
    // All in view: nothing to scroll to.
    ASSERT_EQ(set_all(t, {{ATTR_BOTTOM_POS, 0}, {ATTR_VERT_SCROLL, 0}}), 0);
    table_sync_vertical_bar(t);
    EXPECT_EQ(attr(vertical, ATTR_PAGE_INTERVALS), 48);
    EXPECT_EQ(attr(vertical, ATTR_SENSITIVE), 0);

    // 400 pixels of content, 100 beyond the page.
    ASSERT_EQ(set_all(t, {{ATTR_MAX_WIDTH, 400}, {ATTR_RIGHT_POS, 100}, {ATTR_HORZ_SCROLL, 30}}), 0);
    table_sync_horizontal_bar(t);
    EXPECT_EQ(attr(horizontal, ATTR_MAX_INTEGER), 400);
    EXPECT_EQ(attr(horizontal, ATTR_PAGE_INTERVALS), 300);
    EXPECT_EQ(attr(horizontal, ATTR_INTEGER), 30);
    EXPECT_EQ(attr(horizontal, ATTR_SENSITIVE), 1);
}

// Scrolling sideways by key stays within 0.._RightPos: Ctrl+Right goes to
// _RightPos and, once there, changes nothing more; Page Down moves a page
// (_LeftPos) but only as far as _RightPos. Without from_key a change
// answers 1 for the caller to repaint the cells; with it the cells are
// repainted here and the answer is 0.
TEST_F(TableTest, KeysScrollSidewaysNoFurtherThanTheRightEnd)
{
    const db_handle t = grid(3, 2);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    auto key = [](int32_t number, int32_t modifiers) { return (number << 16) | modifiers; };
    const struct {
        const char* what;
        int32_t from;
        int32_t key;
        bool from_key;
        int32_t want;
        int32_t answer;
    } cases[] = {
        {"Ctrl+Right goes to the right end", 40, key(KEY_RIGHT, MODIFIER_CTRL), false, 250, 1},
        {"Ctrl+Right at the right end changes nothing", 250, key(KEY_RIGHT, MODIFIER_CTRL), false, 250, 0},
        {"Page Down near the right end stops there", 240, key(KEY_PAGE_DOWN, 0), false, 250, 1},
        {"Page Down moves a page", 20, key(KEY_PAGE_DOWN, 0), false, 120, 1},
        {"Page Up stops at the left end", 60, key(KEY_PAGE_UP, 0), false, 0, 1},
        {"Ctrl+Left goes to the left end", 60, key(KEY_LEFT, MODIFIER_CTRL), false, 0, 1},
        {"a key's own scroll answers 0", 240, key(KEY_PAGE_DOWN, 0), true, 250, 0},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(set_all(t, {{ATTR_RIGHT_POS, 250}, {ATTR_LEFT_POS, 100}, {ATTR_HORZ_SCROLL, c.from}}), 0);
        EXPECT_EQ(table_scroll_horizontally(t, c.key, 1, 0, c.from_key), c.answer) << c.what;
        EXPECT_EQ(attr(t, ATTR_HORZ_SCROLL), c.want) << c.what;
    }
}

// Moving the focus onto the cell that has it, already in view, changes
// nothing and answers 0, asked to redraw or not; a move answers 1.
TEST_F(TableTest, TheFocusCellSetAgainWhileInViewChangesNothing)
{
    const db_handle t = grid(3, 2);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    ASSERT_EQ(set_all(t, {{ATTR_LIST_ITEM_HEIGHT, 20}, {ATTR_WIDTH, 300}, {ATTR_HEIGHT, 150}}), 0);
    ASSERT_EQ(table_visible_area(t), 0);
    ASSERT_EQ(set_all(t, {{ATTR_FOCUS_ITEM, 0}}), 0);
    EXPECT_EQ(table_set_focus_cell(t, 3, true, false), 1);
    EXPECT_EQ(attr(t, ATTR_FOCUS_ITEM), 3);
    for (const bool redraw : {false, true}) {
        EXPECT_EQ(table_set_focus_cell(t, 3, true, redraw), 0) << redraw;
        EXPECT_EQ(attr(t, ATTR_FOCUS_ITEM), 3);
        EXPECT_EQ(attr(t, ATTR_VERT_SCROLL), 0);
        EXPECT_EQ(attr(t, ATTR_HORZ_SCROLL), 0);
    }
}

} // namespace table
