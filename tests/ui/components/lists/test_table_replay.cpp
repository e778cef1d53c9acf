// A Table replaying recorded actions at display kind 0: the recorded cell
// positions stored again, a recorded cell selection reached by the clicks
// its policy needs, and the rows and columns brought into view through the
// scroll bars before the pointer is moved (locked rows and columns stay).
#include <cstdint>
#include <string>
#include <vector>

#include "tests/ui/components/lists/table_fixture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_operation.h"
#include "ui/loop/loop_dispatch.h"

// Inside the kind's namespace: its ids hide those other kinds' tests pull in.
namespace table {

namespace {

ui_attr_slot replay_arg(const void* pointer)
{
    return reinterpret_cast<intptr_t>(pointer);
}

std::string& replay_heard()
{
    static std::string text;
    return text;
}

int replay_hear(intptr_t table, intptr_t action)
{
    if (action == UI_ACTION_SELECT)
        replay_heard() +=
            "S" + std::to_string(_ui_attr_retrieve_int(static_cast<db_handle>(table), ATTR_CLOSING)) + " ";
    return 0;
}

constexpr int32_t REPLAY_CELL_WIDTH = 30;
constexpr int32_t REPLAY_ROW_HEIGHT = 10;

} // namespace

struct TableReplayTest : TableTest {
    void SetUp() override
    {
        TableTest::SetUp();
        replay_heard().clear();
    }
    // A Table of rows x columns 30-pixel cells and 10-pixel rows, shown_rows
    // rows and shown_columns columns of it in view, with both bars.
    db_handle scrolling(int32_t rows, int32_t columns, int32_t shown_rows, int32_t shown_columns,
                        const std::string& more = "")
    {
        const db_handle t = grid(rows, columns, "(t.ScrollBarPosition 9) (t.ScrollBarsWhenNeeded 0) " + more);
        EXPECT_NE(t, DB_HANDLE_ERROR);
        if (t == DB_HANDLE_ERROR)
            return t;
        const std::vector<int32_t> widths(static_cast<size_t>(columns), REPLAY_CELL_WIDTH);
        EXPECT_EQ(set_ints(t, ATTR_INIT_COLUMN_WIDTHS, widths), 0);
        EXPECT_EQ(set_ints(t, ATTR_FINE_COLUMN_WIDTHS, widths), 0);
        db_handle horizontal = DB_HANDLE_ERROR;
        db_handle vertical = DB_HANDLE_ERROR;
        make_both_bars(t, &horizontal, &vertical);
        EXPECT_EQ(set_all(t, {{ATTR_LIST_ITEM_HEIGHT, REPLAY_ROW_HEIGHT},
                              {ATTR_MAX_WIDTH, columns * REPLAY_CELL_WIDTH},
                              {ATTR_VERT_SCROLL_WIDTH, 1},
                              {ATTR_HORZ_SCROLL_HEIGHT, 1},
                              {ATTR_WIDTH, shown_columns * REPLAY_CELL_WIDTH + 1},
                              {ATTR_HEIGHT, shown_rows * REPLAY_ROW_HEIGHT + 1}}),
                  0);
        EXPECT_EQ(table_row_geometry(t, false), 0);
        EXPECT_EQ(table_visible_area(t), 0);
        table_sync_horizontal_bar(t);
        table_sync_vertical_bar(t);
        EXPECT_EQ(_ui_krn_class_add_action(t, UI_ACTION_SELECT, replay_hear, static_cast<intptr_t>(t),
                                           UI_ACTION_SELECT),
                  0);
        return t;
    }
    int replay(db_handle t, std::vector<ui_attr_slot> arguments)
    {
        arguments.push_back(0);
        testing::internal::CaptureStderr();
        const int result = _ui_krn_do_operation(t, OP_REPLAY_ACTION, arguments.data());
        for (int32_t guard = 0; guard < 100 && _ui_krn_process_queued_entry() == 1; ++guard) {
        }
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
};

TEST_F(TableReplayTest, ArmStoresTheAnchorOfTheRecordedNames)
{
    const db_handle t = grid(3, 2);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    // Without a window the pointer cannot move, and the kernel says so
    // when the replay tries.
    const std::string moved = "failed to perform operation: 2185";
    // An empty column: the row's value, the lookup's report all the same,
    // and no pointer moved.
    EXPECT_EQ(replay(t, {UI_ACTION_ARM, replay_arg("r1"), replay_arg("")}), 0);
    EXPECT_TRUE(reported("Table: Column name is NULL for")) << printed;
    EXPECT_FALSE(reported(moved)) << printed;
    EXPECT_EQ(int_of(t, ATTR_SEL_ANCHOR_POS), row_header_position(1));

    EXPECT_EQ(replay(t, {UI_ACTION_ARM, replay_arg("r2"), replay_arg("c1")}), 0) << printed;
    EXPECT_TRUE(reported(moved)) << printed;
    EXPECT_EQ(int_of(t, ATTR_SEL_ANCHOR_POS), 5);
    EXPECT_EQ(replay(t, {UI_ACTION_ARM, replay_arg("r9"), replay_arg("c1")}), -1);
    EXPECT_TRUE(reported("does not contain a row named r9")) << printed;
    EXPECT_EQ(int_of(t, ATTR_SEL_ANCHOR_POS), 5);

    EXPECT_EQ(replay(t, {UI_ACTION_TRIGGER, replay_arg("r0"), replay_arg("c1")}), 0) << printed;
    EXPECT_EQ(int_of(t, ATTR_LAST_ENTERED_ITEM_ID), 1);
    EXPECT_EQ(replay(t, {UI_ACTION_DROP, replay_arg("r1"), replay_arg("c0")}), 0) << printed;
    EXPECT_EQ(int_of(t, ATTR_DROP_ITEM_INDEX), 2);
    EXPECT_EQ(replay(t, {UI_ACTION_DISARM, replay_arg("r1"), replay_arg("")}), -1);
    EXPECT_EQ(replay(t, {UI_ACTION_DISARM, replay_arg("r1"), replay_arg("c1")}), 0) << printed;
    EXPECT_EQ(int_of(t, ATTR_FOCUS_ITEM), 3);
}

// Each case: the policy, the selection before, the recorded one, the focus
// the clicks leave (a cell not clicked keeps the focus at 1).
TEST_F(TableReplayTest, ASelectionIsReachedByTheClicksItsPolicyNeeds)
{
    struct Case {
        const char* what;
        int32_t policy;
        std::vector<int32_t> before;
        std::vector<const char*> recorded;
        std::vector<int32_t> after;
        int32_t focus;
    };
    const Case cases[] = {
        {"extended, clicks on 0 and 7 only", UI_EXTENDED_SELECT, {0, 5}, {"r1", "c2", "r2", "c1"}, {5, 7}, 7},
        {"browse, the selected cell again", UI_BROWSE_SELECT, {4}, {"r1", "c1"}, {4}, 1},
        {"browse, another cell", UI_BROWSE_SELECT, {4}, {"r0", "c2"}, {2}, 2},
        {"single, nothing recorded", UI_SINGLE_SELECT, {4}, {}, {}, 4},
    };
    int32_t made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string device = "R" + std::to_string(made++);
        const db_handle t = grid(3, 3, "(t.SelectionPolicy " + std::to_string(c.policy) + ")", device.c_str());
        ASSERT_NE(t, DB_HANDLE_ERROR);
        ASSERT_EQ(_ui_krn_class_add_action(t, UI_ACTION_SELECT, replay_hear, static_cast<intptr_t>(t),
                                           UI_ACTION_SELECT),
                  0);
        ASSERT_EQ(set_ints(t, ATTR_SELECTED_ITEMS, c.before), 0);
        ASSERT_EQ(table_sync_selected_names(t), 0);
        ASSERT_EQ(_ui_attr_modify_int(t, ATTR_FOCUS_ITEM, 1), 0);
        replay_heard().clear();
        EXPECT_EQ(replay(t, {UI_ACTION_SELECT, static_cast<int32_t>(c.recorded.size()),
                             replay_arg(c.recorded.data())}),
                  0)
            << printed;
        EXPECT_EQ(ints_vector(t, ATTR_SELECTED_ITEMS), c.after);
        EXPECT_EQ(int_of(t, ATTR_FOCUS_ITEM), c.focus);
        EXPECT_EQ(replay_heard(), "S1 ");
    }
}

TEST_F(TableReplayTest, PointingScrollsThroughTheBarsButNotForLockedLines)
{
    const db_handle t = scrolling(10, 6, 3, 2, "(t.LockedRows 2) (t.LockedColumns 1)");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    ASSERT_GT(int_of(t, ATTR_BOTTOM_POS), 0) << printed;
    ASSERT_EQ(int_of(t, ATTR_VERT_SCROLL), 0);
    const int32_t lines = int_of(t, ATTR_VISIBLE_LINES);
    ASSERT_GT(lines, 0);

    // A locked row and a cell of a locked column: nothing scrolls.
    testing::internal::CaptureStderr();
    (void)table_point_at_item(t, row_header_position(1), 0);
    (void)table_point_at_item(t, cell_position(2, 0, 6), 0);
    EXPECT_EQ(int_of(t, ATTR_VERT_SCROLL), 0);
    EXPECT_EQ(int_of(t, ATTR_HORZ_SCROLL), 0);

    // The header of row 8, scrolled away: the bar brings it to the last
    // line in view, the two locked rows not counted.
    (void)table_point_at_item(t, row_header_position(8), 0);
    EXPECT_EQ(int_of(t, ATTR_VERT_SCROLL), 8 - 2 - lines + 1);
    // Back up to the first scrolling row.
    (void)table_point_at_item(t, row_header_position(2), 0);
    EXPECT_EQ(int_of(t, ATTR_VERT_SCROLL), 0);

    // A scrolling column out of view scrolls sideways.
    (void)table_point_at_item(t, column_header_position(5), 0);
    EXPECT_GT(int_of(t, ATTR_HORZ_SCROLL), 0);
    printed = testing::internal::GetCapturedStderr();
}

} // namespace table

namespace table {

// The kernel shows a child inside its containers: the Table scrolls the
// cell holding it into view.
TEST_F(TableReplayTest, ShowingAChildScrollsItsCellIntoView)
{
    const db_handle t = scrolling(10, 2, 3, 2);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    manage(component("l"));
    ASSERT_TRUE(is_managed(t));
    testing::internal::CaptureStderr();
    const ui_attr_slot add[] = {replay_arg("kid"), KRN_CLASS_PUSH_BUTTON, 0};
    const int added = _ui_krn_do_operation(t, OP_ADD_COMPONENT, add);
    const ui_attr_slot place[] = {ATTR_COMPONENT, replay_arg("kid"), 0};
    const int placed = table_cell_vmodify(t, 8, 1, place);
    printed = testing::internal::GetCapturedStderr();
    ASSERT_EQ(added, 0) << printed;
    ASSERT_EQ(placed, 0) << printed;
    ASSERT_EQ(int_of(t, ATTR_VERT_SCROLL), 0);
    const ui_attr_slot show[] = {static_cast<ui_attr_slot>(component("kid")), 0};
    EXPECT_EQ(_ui_krn_do_operation(t, 2183, show), 0);
    EXPECT_GT(int_of(t, ATTR_VERT_SCROLL), 0);
    EXPECT_LE(int_of(t, ATTR_VERT_SCROLL), 8);
}

} // namespace table
