// The Table's input handed straight to its dispatcher at display kind 0
// (which knows no double click and no timers): presses in the cells under
// each policy with the Select their release reports, a drag site keeping a
// selection until a release without a drag, presses beside the cells or on
// insensitive cells, the right button, drag selection stepping beyond the
// visible rows, drags over the headers' corner; the cell and row selection
// steps and whole rows marked; and the keys, queued ones included.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/ui/components/lists/table_fixture.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_settings.h"
#include "ui/loop/loop_api.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_queue.h"

// Inside the kind's namespace: its ids hide those other kinds' tests pull in.
namespace table {

namespace {

// What the callbacks heard, in order: "S0"/"S1" Select with its _Closing,
// "A" Activate, "R" Arm, "D" Disarm, "K" Key, "T" Trigger, "RS" RowSelect,
// "CS" ColumnSelect.
std::string& heard()
{
    static std::string text;
    return text;
}

int hear(intptr_t table, intptr_t action)
{
    switch (action) {
    case UI_ACTION_SELECT:
        heard() += "S" + std::to_string(_ui_attr_retrieve_int(static_cast<db_handle>(table), ATTR_CLOSING)) + " ";
        break;
    case UI_ACTION_ACTIVATE:
        heard() += "A ";
        break;
    case UI_ACTION_ARM:
        heard() += "R ";
        break;
    case UI_ACTION_DISARM:
        heard() += "D ";
        break;
    case UI_ACTION_KEY:
        heard() += "K ";
        break;
    case UI_ACTION_ROW_SELECT:
        heard() += "RS ";
        break;
    case UI_ACTION_COLUMN_SELECT:
        heard() += "CS ";
        break;
    default:
        break;
    }
    return 0;
}

constexpr int32_t CELL_WIDTH = 30;
constexpr int32_t ROW_HEIGHT = 10;

// The middle of a cell of an unscrolled Table without locked cells, in the
// main cell area's coordinates.
ui_point at_cell(int32_t row, int32_t column)
{
    return {column * CELL_WIDTH + CELL_WIDTH / 2, row * ROW_HEIGHT + ROW_HEIGHT / 2};
}

int32_t key_code(int32_t number, int32_t modifiers = 0)
{
    return (number << 16) | modifiers;
}

} // namespace

struct TableInputTest : TableTest {
    int32_t now = 10000;

    void SetUp() override
    {
        TableTest::SetUp();
        heard().clear();
        // The gesture is the process's: none is left over from another test.
        table_pointer_gesture() = table_gesture{};
    }
    // A Table of rows x columns 30-pixel cells, 10-pixel rows, bars one
    // pixel thick beside them and no headers, visible_rows rows high, its
    // actions heard.
    db_handle laid_out(int32_t rows, int32_t columns, int32_t visible_rows, const std::string& more,
                       const char* device)
    {
        const db_handle t = grid(rows, columns, "(t.SelectDelay 0) (t.ScrollBarPosition 9) (t.ScrollBarsWhenNeeded 0) " + more, device);
        EXPECT_NE(t, DB_HANDLE_ERROR);
        if (t == DB_HANDLE_ERROR)
            return t;
        const std::vector<int32_t> widths(static_cast<size_t>(columns), CELL_WIDTH);
        EXPECT_EQ(set_ints(t, ATTR_INIT_COLUMN_WIDTHS, widths), 0);
        EXPECT_EQ(set_ints(t, ATTR_FINE_COLUMN_WIDTHS, widths), 0);
        EXPECT_EQ(set_all(t, {{ATTR_LIST_ITEM_HEIGHT, ROW_HEIGHT},
                              {ATTR_MAX_WIDTH, columns * CELL_WIDTH},
                              {ATTR_VERT_SCROLL_WIDTH, 1},
                              {ATTR_HORZ_SCROLL_HEIGHT, 1},
                              {ATTR_WIDTH, columns * CELL_WIDTH + 1},
                              {ATTR_HEIGHT, visible_rows * ROW_HEIGHT + 1}}),
                  0);
        EXPECT_EQ(table_visible_area(t), 0);
        for (int32_t action : {UI_ACTION_SELECT, UI_ACTION_ACTIVATE, UI_ACTION_ARM, UI_ACTION_DISARM, UI_ACTION_KEY,
                               UI_ACTION_ROW_SELECT, UI_ACTION_COLUMN_SELECT})
            EXPECT_EQ(_ui_krn_class_add_action(t, action, hear, static_cast<intptr_t>(t), action), 0);
        return t;
    }
    static void run_queued()
    {
        for (int32_t guard = 0; guard < 100 && _ui_krn_process_queued_entry() == 1; ++guard) {
        }
    }
    // A press and a release at the point; the time steps on by a second.
    void click(db_handle t, ui_point point, int32_t modifiers = 0)
    {
        now += 1000;
        (void)table_dispatch_event(t, 0, EVENT_ARM, now, modifiers, &point);
        (void)table_dispatch_event(t, 0, EVENT_DISARM, now + 20, modifiers, &point);
        run_queued();
    }
    // A key handed to the dispatcher (process: to the Table's own key
    // step), the actions it queued run; what the kernel prints of the focus
    // cues a dialog at kind 0 cannot show is kept in printed.
    int key(db_handle t, int32_t code, bool process = false)
    {
        testing::internal::CaptureStderr();
        const int answer = process ? table_process_key(t, code, true)
                                   : table_dispatch_event(t, 0, EVENT_KEY, 0, code, nullptr);
        run_queued();
        printed = testing::internal::GetCapturedStderr();
        return answer;
    }
    static TableCellRecord* cell(db_handle t, int32_t row, int32_t column)
    {
        return table_cell_record(t, row, column);
    }
};

// Each policy's clicks, plain and with Shift or Ctrl: the selection they
// leave and the actions heard (Arm at the press; Disarm, then Select with
// _Closing 1 at the release).
TEST_F(TableInputTest, ClicksSelectCellsUnderEachPolicy)
{
    struct click_step {
        int32_t row; // -1: below the last row
        int32_t column;
        int32_t modifiers;
    };
    const struct {
        const char* what;
        const char* resources;
        std::vector<click_step> clicks;
        std::vector<int32_t> selected;
        const char* heard;
    } cases[] = {
        {"single: a second click deselects", "(t.SelectionPolicy 1)", {{1, 1, 0}, {1, 1, 0}}, {}, "R D S1 R D S1 "},
        {"browse: the cell clicked", "(t.SelectionPolicy 2)", {{1, 1, 0}, {2, 0, 0}}, {6}, "R D S1 R D S1 "},
        {"browse: below the rows nothing at all", "(t.SelectionPolicy 2)", {{1, 1, 0}, {-1, 0, 0}}, {4}, "R D S1 "},
        {"multiple: clicks add", "(t.SelectionPolicy 3)", {{0, 0, 0}, {2, 2, 0}}, {0, 8}, "R D S1 R D S1 "},
        {"extended: Shift spans the rectangle from the anchor", "(t.SelectionPolicy 4)",
         {{1, 1, 0}, {3, 2, MODIFIER_SHIFT}}, {4, 5, 7, 8, 10, 11}, "R D S1 R D S1 "},
        {"extended: Ctrl toggles one", "(t.SelectionPolicy 4)",
         {{1, 1, 0}, {3, 2, MODIFIER_SHIFT}, {2, 1, MODIFIER_CTRL}}, {4, 5, 8, 10, 11}, "R D S1 R D S1 R D S1 "},
        {"extended: below the rows empties the selection", "(t.SelectionPolicy 4)", {{1, 1, 0}, {-1, 0, 0}}, {},
         "R D S1 R D S1 "},
        {"insensitive Table: nothing", "(t.SelectionPolicy 4) (t.Sensitive 0)", {{1, 1, 0}}, {}, ""},
    };
    int32_t device = 0;
    for (const auto& c : cases) {
        const std::string name = "C" + std::to_string(device++);
        const db_handle t = laid_out(4, 3, 6, c.resources, name.c_str());
        ASSERT_NE(t, DB_HANDLE_ERROR) << c.what;
        heard().clear();
        for (const click_step& step : c.clicks)
            click(t, step.row >= 0 ? at_cell(step.row, step.column) : ui_point{5, 55}, step.modifiers);
        EXPECT_EQ(ints(t, ATTR_SELECTED_ITEMS), c.selected) << c.what;
        EXPECT_EQ(heard(), c.heard) << c.what;
    }
}

// A rectangle extended twice from one anchor is rebuilt over the snapshot
// the first extension took; a cell click without Ctrl clears the column
// selection, with Ctrl it keeps it; a Table with rows but no columns
// selects nothing.
TEST_F(TableInputTest, TheCellSelectionStepSpansRectanglesOverOneSnapshot)
{
    const db_handle t = laid_out(4, 3, 6, "(t.SelectionPolicy 4)", "R0");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    EXPECT_EQ(table_select_cell(t, cell_position(1, 1, 3), 0, false), 1);
    EXPECT_EQ(table_select_cell(t, cell_position(3, 2, 3), MODIFIER_SHIFT, false), 1);
    EXPECT_EQ(ints(t, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{4, 5, 7, 8, 10, 11}));
    EXPECT_EQ(table_select_cell(t, cell_position(0, 0, 3), MODIFIER_SHIFT, false), 1);
    EXPECT_EQ(ints(t, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{0, 1, 3, 4}));
    // Shift on the focus cell, fully in view, changes nothing.
    EXPECT_EQ(table_select_cell(t, cell_position(0, 0, 3), MODIFIER_SHIFT, false), 0);
    EXPECT_EQ(ints(t, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{0, 1, 3, 4}));

    ASSERT_EQ(set_ints(t, ATTR_SELECTED_COLUMNS, {2}), 0);
    EXPECT_EQ(table_select_cell(t, 5, MODIFIER_CTRL, false), 1);
    EXPECT_EQ(ints(t, ATTR_SELECTED_COLUMNS), std::vector<int32_t>{2});
    EXPECT_EQ(table_select_cell(t, 5, 0, false), 1);
    EXPECT_EQ(ints(t, ATTR_SELECTED_COLUMNS), std::vector<int32_t>{});

    const db_handle bare = make_table("(t.RowNames \"a\" \"b\") (t.SelectionPolicy 4)", "R1");
    ASSERT_NE(bare, DB_HANDLE_ERROR);
    ASSERT_EQ(set_ints(bare, ATTR_SELECTED_ITEMS, {1}), 0);
    (void)table_select_cell(bare, 0, 0, false);
    EXPECT_EQ(ints(bare, ATTR_SELECTED_ITEMS), std::vector<int32_t>{});
}

// On a drag site a press on a selected cell keeps the whole selection: a
// release without a drag narrows it to that cell then; a drag that starts
// keeps it and reports no Select. A press on an insensitive cell changes
// nothing and fires no Arm.
TEST_F(TableInputTest, ADragSiteKeepsItsSelectionUntilAReleaseWithoutADrag)
{
    for (const bool dragged : {false, true}) {
        const db_handle t =
            laid_out(4, 3, 6, "(t.SelectionPolicy 4) (t.ValidDragSite 1)", dragged ? "G1" : "G0");
        ASSERT_NE(t, DB_HANDLE_ERROR);
        click(t, at_cell(0, 0));
        click(t, at_cell(1, 1), MODIFIER_SHIFT);
        ASSERT_EQ(ints(t, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{0, 1, 3, 4}));
        heard().clear();
        now += 1000;
        const ui_point on = at_cell(1, 0);
        (void)table_dispatch_event(t, 0, EVENT_ARM, now, 0, &on);
        EXPECT_EQ(ints(t, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{0, 1, 3, 4}));
        EXPECT_EQ(_ui_attr_retrieve_int(t, ATTR_FOCUS_ITEM), 3);
        if (dragged) {
            (void)table_dispatch_event(t, 0, EVENT_DRAG_START, 0, 0, nullptr);
            (void)table_dispatch_event(t, 0, EVENT_GRAB_REMOVED, 0, 0, nullptr);
        } else {
            (void)table_dispatch_event(t, 0, EVENT_DISARM, now + 20, 0, &on);
        }
        run_queued();
        EXPECT_EQ(ints(t, ATTR_SELECTED_ITEMS), dragged ? (std::vector<int32_t>{0, 1, 3, 4}) : std::vector<int32_t>{3})
            << dragged;
        EXPECT_EQ(heard(), dragged ? "R " : "R D S1 ") << dragged;
    }

    const db_handle t = laid_out(4, 3, 6, "(t.SelectionPolicy 4)", "G2");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    cell(t, 2, 2)->flags &= static_cast<uint8_t>(~CELL_SENSITIVE);
    heard().clear();
    click(t, at_cell(2, 2));
    EXPECT_EQ(ints(t, ATTR_SELECTED_ITEMS), std::vector<int32_t>{});
    EXPECT_EQ(heard(), "");
}

// A right press with SelectOnRMB selects the cell and reports it at once
// with _Closing 0; without it only the focus moves.
TEST_F(TableInputTest, ARightPressSelectsAtOnceWithSelectOnRMB)
{
    const struct {
        int32_t select_on_rmb;
        std::vector<int32_t> selected;
        const char* heard;
    } cases[] = {{1, {5}, "S0 "}, {0, {}, ""}};
    int32_t device = 0;
    for (const auto& c : cases) {
        const std::string name = "M" + std::to_string(device++);
        const db_handle t = laid_out(4, 3, 6, "(t.SelectionPolicy 4) (t.SelectOnRMB " +
                                                  std::to_string(c.select_on_rmb) + ")",
                                     name.c_str());
        ASSERT_NE(t, DB_HANDLE_ERROR);
        heard().clear();
        const ui_point on = at_cell(1, 2);
        (void)table_dispatch_event(t, 0, EVENT_RIGHT_PRESS, now, 0, &on);
        run_queued();
        EXPECT_EQ(ints(t, ATTR_SELECTED_ITEMS), c.selected) << c.select_on_rmb;
        EXPECT_EQ(_ui_attr_retrieve_int(t, ATTR_FOCUS_ITEM), 5) << c.select_on_rmb;
        EXPECT_EQ(heard(), c.heard) << c.select_on_rmb;
    }
}

// The Select of a right press keeps the _Closing 0 the Table gave it, one
// the application pushes is a closing one, even queued behind the Table's.
TEST_F(TableInputTest, ASelectTheApplicationFiresIsClosingWhileTheTablesOwnKeepsItsValue)
{
    const db_handle t = laid_out(4, 3, 6, "(t.SelectionPolicy 4) (t.SelectOnRMB 1)", "M9");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    heard().clear();
    const ui_point on = at_cell(1, 2);
    (void)table_dispatch_event(t, 0, EVENT_RIGHT_PRESS, now, 0, &on);
    EXPECT_EQ(_ui_krn_fire_action(t, UI_ACTION_SELECT), 0);
    run_queued();
    EXPECT_EQ(heard(), "S0 S1 ");
    ASSERT_EQ(_ui_attr_modify_int(t, ATTR_CLOSING, 0), 0);
    EXPECT_EQ(_ui_krn_fire_action(t, UI_ACTION_SELECT), 0);
    run_queued();
    EXPECT_EQ(heard(), "S0 S1 S1 ");
}

// Held below the last visible row, the pointer moves the focus one row a
// step, selecting from the anchor as with Shift; at the last row the Table
// scrolls once and the steps stop.
TEST_F(TableInputTest, TheAutoScrollStepsDownToTheLastRowThenScrollsOnceAndStops)
{
    const db_handle t = laid_out(5, 1, 3, "(t.SelectionPolicy 4)", "A0");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    ASSERT_EQ(attr(t, ATTR_BOTTOM_POS), 2);
    // Kind 0 starts no timers (and says so): each step is handed over here.
    testing::internal::CaptureStderr();
    const ui_point first = at_cell(1, 0);
    (void)table_dispatch_event(t, 0, EVENT_ARM, now, 0, &first);
    const ui_point below = {5, 3 * ROW_HEIGHT + 4};
    (void)table_dispatch_event(t, 0, EVENT_MOVE, 0, 0, &below);
    std::vector<int32_t> focus;
    std::vector<int32_t> scroll;
    for (int32_t step = 0; step < 6; ++step) {
        focus.push_back(attr(t, ATTR_FOCUS_ITEM));
        scroll.push_back(attr(t, ATTR_VERT_SCROLL));
        (void)table_dispatch_event(t, 0, EVENT_AUTO_SCROLL, 0, 0, nullptr);
    }
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(focus, (std::vector<int32_t>{3, 4, 4, 4, 4, 4}));
    EXPECT_EQ(scroll, (std::vector<int32_t>{1, 2, 2, 2, 2, 2}));
    EXPECT_EQ(ints(t, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{1, 2, 3, 4}));
}

// A drag over the corner where the headers meet has no drop position; over
// a cell the cell is the drop position.
TEST_F(TableInputTest, ADragOverTheHeadersCornerDropsNowhere)
{
    const db_handle t = laid_out(4, 3, 6, "", "O0");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    const ui_point corner = {-5, -5};
    (void)table_dispatch_event(t, 0, EVENT_DRAG_OVER, 0, 0, &corner);
    EXPECT_EQ(attr(t, ATTR_DROP_ITEM_INDEX), -1);
    EXPECT_EQ(attr(t, ATTR_VERT_SCROLL), 0);
    const ui_point on = at_cell(2, 1);
    (void)table_dispatch_event(t, 0, EVENT_DRAG_OVER, 0, 0, &on);
    EXPECT_EQ(attr(t, ATTR_DROP_ITEM_INDEX), 7);
}

} // namespace table

namespace table {

// The keys from a focus cell: where the focus goes, the scroll position and
// whether the key counted as used.
TEST_F(TableInputTest, KeysMoveTheFocusCellAndScrollByPages)
{
    const struct {
        const char* what;
        int32_t focus;
        std::vector<int32_t> keys;
        int32_t want_focus;
        int32_t want_scroll;
        int32_t last_answer;
    } cases[] = {
        {"Down on the last row keeps the focus", cell_position(9, 1, 3), {key_code(KEY_DOWN)}, 28, 6, 1},
        {"Right on the last column keeps the focus", cell_position(0, 2, 3), {key_code(KEY_RIGHT)}, 2, 0, 1},
        {"Down with Alt is not used", cell_position(0, 1, 3), {key_code(KEY_DOWN, MODIFIER_ALT)}, 1, 0, 0},
        {"Right with Alt is not used", cell_position(0, 1, 3), {key_code(KEY_RIGHT, MODIFIER_ALT)}, 1, 0, 0},
        {"Ctrl+Home goes to column 0 of the row", cell_position(2, 2, 3), {key_code(KEY_HOME, MODIFIER_CTRL)}, 6, 0,
         1},
        {"Home goes to row 0 of the column", cell_position(2, 2, 3), {key_code(KEY_HOME)}, 2, 0, 1},
        {"Page Down goes to the view's bottom row", cell_position(1, 0, 3), {key_code(KEY_PAGE_DOWN)}, 9, 0, 1},
        {"a second Page Down scrolls a page", cell_position(1, 0, 3),
         {key_code(KEY_PAGE_DOWN), key_code(KEY_PAGE_DOWN)}, 21, 4, 1},
        {"End goes to the last row and the bottom", cell_position(0, 1, 3), {key_code(KEY_END)}, 28, 6, 1},
    };
    int32_t device = 0;
    for (const auto& c : cases) {
        const std::string name = "K" + std::to_string(device++);
        const db_handle t = laid_out(10, 3, 4, "(t.SelectionPolicy 3)", name.c_str());
        ASSERT_NE(t, DB_HANDLE_ERROR) << c.what;
        ASSERT_EQ(attr(t, ATTR_VISIBLE_LINES), 4) << c.what;
        ASSERT_EQ(table_set_focus_cell(t, c.focus, true, false) >= 0, true);
        int answer = -1;
        for (int32_t code : c.keys)
            answer = key(t, code, true);
        EXPECT_EQ(attr(t, ATTR_FOCUS_ITEM), c.want_focus) << c.what;
        EXPECT_EQ(attr(t, ATTR_VERT_SCROLL), c.want_scroll) << c.what;
        EXPECT_EQ(answer, c.last_answer) << c.what;
    }
}

// The selection keys under each policy: extended Shift+Down spans the
// rectangle from the anchor and reports it after SelectDelay, multiple
// moves only the focus and Space toggles; an arrow onto an insensitive
// cell leaves the focus.
TEST_F(TableInputTest, KeysSelectAsThePolicySays)
{
    const db_handle extended = laid_out(4, 3, 6, "(t.SelectionPolicy 4)", "X0");
    ASSERT_NE(extended, DB_HANDLE_ERROR);
    click(extended, at_cell(1, 1));
    heard().clear();
    EXPECT_EQ(key(extended, key_code(KEY_DOWN, MODIFIER_SHIFT)), 1);
    EXPECT_EQ(key(extended, key_code(KEY_RIGHT, MODIFIER_SHIFT)), 1);
    EXPECT_EQ(ints(extended, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{4, 5, 7, 8}));
    EXPECT_EQ(heard(), "R D S0 R D S0 ");

    const db_handle multiple = laid_out(4, 3, 6, "(t.SelectionPolicy 3)", "X1");
    ASSERT_NE(multiple, DB_HANDLE_ERROR);
    click(multiple, at_cell(0, 0));
    EXPECT_EQ(key(multiple, key_code(KEY_DOWN)), 1);
    EXPECT_EQ(key(multiple, key_code(KEY_RIGHT)), 1);
    EXPECT_EQ(attr(multiple, ATTR_FOCUS_ITEM), 4);
    EXPECT_EQ(ints(multiple, ATTR_SELECTED_ITEMS), std::vector<int32_t>{0});
    heard().clear();
    EXPECT_EQ(key(multiple, key_code(32)), 1);
    EXPECT_EQ(ints(multiple, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{0, 4}));
    EXPECT_EQ(key(multiple, key_code(32)), 1);
    EXPECT_EQ(ints(multiple, ATTR_SELECTED_ITEMS), std::vector<int32_t>{0});
    EXPECT_EQ(heard(), "S0 S0 ");

    cell(multiple, 2, 1)->flags &= static_cast<uint8_t>(~CELL_SENSITIVE);
    EXPECT_EQ(key(multiple, key_code(KEY_DOWN)), 1);
    EXPECT_EQ(attr(multiple, ATTR_FOCUS_ITEM), 4);
}

// Return on an unselected focus cell selects it and reports it at once,
// then fires Activate; on a selected one only Activate. With _AllowTab 1
// Tab reaches the Key callbacks; without it the Table keeps it.
TEST_F(TableInputTest, ReturnActivatesAndTabReachesTheApplicationWhenAllowed)
{
    const db_handle t = laid_out(4, 3, 6, "(t.SelectionPolicy 3)", "E0");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    ASSERT_GE(table_set_focus_cell(t, 4, true, false), 0);
    heard().clear();
    EXPECT_EQ(key(t, key_code(KEY_ENTER)), 1);
    EXPECT_EQ(ints(t, ATTR_SELECTED_ITEMS), std::vector<int32_t>{4});
    EXPECT_EQ(key(t, key_code(KEY_ENTER)), 1);
    EXPECT_EQ(ints(t, ATTR_SELECTED_ITEMS), std::vector<int32_t>{4});
    EXPECT_EQ(heard(), "S0 A A ");

    const struct {
        int32_t allow_tab;
        const char* heard;
    } cases[] = {{1, "K "}, {0, ""}};
    for (const auto& c : cases) {
        const std::string name = "E" + std::to_string(c.allow_tab + 1);
        const db_handle tabbed =
            laid_out(4, 3, 6, "(t.SelectionPolicy 3) (t._AllowTab " + std::to_string(c.allow_tab) + ")", name.c_str());
        ASSERT_NE(tabbed, DB_HANDLE_ERROR);
        ASSERT_EQ(set_all(tabbed, {{ATTR_ALLOW_TAB, c.allow_tab}}), 0);
        heard().clear();
        EXPECT_EQ(key(tabbed, key_code(KEY_TAB)), 1) << c.allow_tab;
        EXPECT_EQ(heard(), c.heard) << c.allow_tab;
    }
}

// A wheel turn over a Table that can scroll only sideways scrolls sideways;
// one that can scroll neither way answers 0.
TEST_F(TableInputTest, AWheelScrollsSidewaysWhenOnlyThatRangeExists)
{
    const db_handle t = laid_out(2, 6, 6, "", "W0");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    EXPECT_EQ(table_mousewheel(t, 0, 0, key_code(KEY_DOWN), 1), 0);
    ASSERT_EQ(set_all(t, {{ATTR_WIDTH, 3 * CELL_WIDTH + 1}}), 0);
    ASSERT_EQ(table_visible_area(t), 0);
    ASSERT_LE(attr(t, ATTR_BOTTOM_POS), 0);
    ASSERT_GT(attr(t, ATTR_RIGHT_POS), 0);
    EXPECT_EQ(table_mousewheel(t, 0, 0, key_code(KEY_DOWN), 1), 1);
    EXPECT_EQ(attr(t, ATTR_HORZ_SCROLL), table_char_width(t));
    EXPECT_EQ(attr(t, ATTR_VERT_SCROLL), 0);
}

} // namespace table

namespace table {

namespace {

// A header event's points: the header view's point, then the untranslated
// one (the same here: the header starts at the Table's corner).
struct header_at {
    ui_point view;
    ui_point untranslated;
};

} // namespace

// Hovering over the last _TableColumnMenuWidth pixels of a header whose
// column has a drop-down menu marks the menu button; a press there opens
// the menu (a dead one is forgotten) and neither resizes nor selects.
TEST_F(TableInputTest, AColumnMenuButtonIsHotOverItsLastPixelsAndAPressSelectsNothing)
{
    const db_handle t = laid_out(3, 3, 6, "(t.ColumnSelectionPolicy 4) (t.ColumnResizables 1 1 1)", "H0");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    const db_handle gone = make_table("(t.RowNames \"a\")", "H9");
    ASSERT_NE(gone, DB_HANDLE_ERROR);
    ASSERT_EQ(_ui_krn_destroy_sub_tree(gone), 0);
    ASSERT_NE(db_is_key_handle(gone), 1);
    const auto none = static_cast<int32_t>(DB_HANDLE_ERROR);
    ASSERT_EQ(set_ints(t, ATTR_COLUMN_CHILD_MENUS, {none, static_cast<int32_t>(gone), none}), 0);
    ASSERT_EQ(set_all(t, {{ATTR_TABLE_COLUMN_MENU_WIDTH, 16}}), 0);
    const struct {
        int32_t v;
        int32_t menu;
    } hovers[] = {{35, 0}, {45, 1}, {56, 0}, {15, 0}, {-1, 0}};
    for (const auto& h : hovers) {
        (void)table_dispatch_event(t, 0, EVENT_COLUMN_HEADER_HOVER, 0, h.v, nullptr);
        EXPECT_EQ(attr(t, ATTR_TABLE_COLUMN_MENU), h.menu) << h.v;
    }
    (void)table_dispatch_event(t, 0, EVENT_COLUMN_HEADER_HOVER, 0, 45, nullptr);
    const header_at press = {{45, 5}, {45, 5}};
    EXPECT_EQ(table_dispatch_event(t, 0, EVENT_COLUMN_HEADER_PRESS, now, 0, &press), 0);
    EXPECT_EQ(attr(t, ATTR_LAST_ENTERED_ITEM_ID), column_header_position(1));
    EXPECT_EQ(ints(t, ATTR_SELECTED_COLUMNS), std::vector<int32_t>{});
    EXPECT_EQ(ints(t, ATTR_COLUMN_CHILD_MENUS), (std::vector<int32_t>{none, none, none}));
    EXPECT_FALSE(table_pointer_gesture().resizing);
}

// A column edge dragged far left leaves its column 0 wide, never less, out
// of the left-over width, and the release reports no ColumnSelect.
TEST_F(TableInputTest, AColumnEdgeResizesToNoLessThanNothingWithoutAColumnSelect)
{
    const db_handle t =
        laid_out(3, 3, 6, "(t.ColumnSelectionPolicy 4) (t.ColumnResizables 1 1 1) (t.ColumnResizings 1 1 1)",
                 "H1");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    heard().clear();
    const header_at edge = {{60, 5}, {60, 5}};
    EXPECT_EQ(table_dispatch_event(t, 0, EVENT_COLUMN_HEADER_PRESS, now, 0, &edge), 1);
    EXPECT_TRUE(table_pointer_gesture().resizing);
    const header_at far_left = {{-200, 5}, {-200, 5}};
    (void)table_dispatch_event(t, 0, EVENT_COLUMN_HEADER_DRAG, 0, 0, &far_left);
    (void)table_dispatch_event(t, 0, EVENT_COLUMN_HEADER_RELEASE, 0, 0, &far_left);
    run_queued();
    const std::vector<int32_t> widths = ints(t, ATTR_FINE_COLUMN_WIDTHS);
    ASSERT_EQ(widths.size(), 3u);
    EXPECT_EQ(widths[1], 0);
    // The column no longer takes a share of left-over width.
    EXPECT_EQ(ints(t, ATTR_COLUMN_RESIZINGS), (std::vector<int32_t>{1, 0, 1}));
    EXPECT_EQ(heard(), "");
}

// While a column edge is dragged, the column follows the pointer at once
// where windows are dragged with their contents; elsewhere only a line
// moves until the release.
TEST_F(TableInputTest, AColumnFollowsItsDraggedEdgeLiveOnlyWhereWindowsDragWithTheirContents)
{
    for (const bool live : {true, false}) {
        SCOPED_TRACE(live);
        ASSERT_EQ(setenv("UI_DRAG_FULL_WINDOWS", live ? "T" : "F", 1), 0);
        _ui_settings_reset();
        const std::string name = live ? "H2" : "H3";
        const db_handle t = laid_out(3, 3, 6, "(t.ColumnResizables 1 1 1)", name.c_str());
        ASSERT_NE(t, DB_HANDLE_ERROR);
        const int32_t before = ints(t, ATTR_FINE_COLUMN_WIDTHS).at(1);
        const header_at edge = {{60, 5}, {60, 5}};
        EXPECT_EQ(table_dispatch_event(t, 0, EVENT_COLUMN_HEADER_PRESS, now, 0, &edge), 1);
        const header_at wider = {{75, 5}, {75, 5}};
        (void)table_dispatch_event(t, 0, EVENT_COLUMN_HEADER_DRAG, 0, 0, &wider);
        EXPECT_EQ(ints(t, ATTR_FINE_COLUMN_WIDTHS).at(1), live ? before + 15 : before);
        (void)table_dispatch_event(t, 0, EVENT_COLUMN_HEADER_RELEASE, 0, 0, &wider);
        EXPECT_EQ(ints(t, ATTR_FINE_COLUMN_WIDTHS).at(1), before + 15);
    }
    ASSERT_EQ(unsetenv("UI_DRAG_FULL_WINDOWS"), 0);
    _ui_settings_reset();
}

// Header presses select whole rows and columns as their policies say and
// report it at the release; under RowSelectionPolicy 0 a row header press
// reports nothing but still arms a drag of the row on a drag site.
TEST_F(TableInputTest, HeaderPressesSelectRowsAndColumnsAndArmDrags)
{
    const struct {
        const char* what;
        const char* resources;
        bool columns;
        std::vector<int32_t> selected;
        const char* heard;
        int32_t drag_item;
    } cases[] = {
        {"a column under extended selection", "(t.ColumnSelectionPolicy 4)", true, {1}, "CS ", -1},
        {"a row under extended selection", "(t.RowSelectionPolicy 4)", false, {1}, "RS ", -1},
        {"a row without row selection on a drag site", "(t.RowSelectionPolicy 0) (t.ValidDragSite 1)", false, {},
         "", row_header_position(1)},
    };
    int32_t device = 0;
    for (const auto& c : cases) {
        const std::string name = "J" + std::to_string(device++);
        const db_handle t = laid_out(3, 3, 6, c.resources, name.c_str());
        ASSERT_NE(t, DB_HANDLE_ERROR) << c.what;
        ASSERT_EQ(set_all(t, {{ATTR_DRAG_ITEM_INDEX, -1}}), 0);
        heard().clear();
        const header_at on = c.columns ? header_at{{45, 5}, {45, 5}} : header_at{{5, 15}, {5, 15}};
        const int32_t press = c.columns ? EVENT_COLUMN_HEADER_PRESS : EVENT_ROW_HEADER_PRESS;
        const int32_t release = c.columns ? EVENT_COLUMN_HEADER_RELEASE : EVENT_ROW_HEADER_RELEASE;
        EXPECT_EQ(table_dispatch_event(t, 0, press, now, 0, &on), 1) << c.what;
        EXPECT_EQ(attr(t, ATTR_DRAG_ITEM_INDEX), c.drag_item) << c.what;
        (void)table_dispatch_event(t, 0, release, now + 20, 0, &on);
        run_queued();
        EXPECT_EQ(ints(t, c.columns ? ATTR_SELECTED_COLUMNS : ATTR_SELECTED_ROWS), c.selected) << c.what;
        EXPECT_EQ(heard(), c.heard) << c.what;
    }
}

// The row selection step: Shift ranges from the anchor even on the focus
// row, already in view (where Shift on a cell changes nothing); a press on
// the sole selected row under browse or extended selection changes nothing.
TEST_F(TableInputTest, RowHeaderStepsRangeOnShiftAndKeepASoleRow)
{
    struct row_step {
        int32_t focus; // moved to first when not -1
        int32_t row;
        int32_t modifiers;
        int32_t answer;
    };
    const struct {
        const char* what;
        const char* resources;
        std::vector<row_step> steps;
        std::vector<int32_t> selected;
    } cases[] = {
        {"extended: Shift on the focus row ranges", "(t.RowSelectionPolicy 4)",
         {{-1, 0, 0, 1}, {2, 2, MODIFIER_SHIFT, 1}}, {0, 1, 2}},
        {"extended: Shift back up over the snapshot", "(t.RowSelectionPolicy 4)",
         {{-1, 1, 0, 1}, {3, 3, MODIFIER_SHIFT, 1}, {0, 0, MODIFIER_SHIFT, 1}}, {0, 1}},
        {"browse: the selected row again", "(t.RowSelectionPolicy 2)", {{-1, 1, 0, 1}, {-1, 1, 0, 0}}, {1}},
        {"extended: the sole row again", "(t.RowSelectionPolicy 4)", {{-1, 1, 0, 1}, {-1, 1, 0, 0}}, {1}},
    };
    int32_t device = 0;
    for (const auto& c : cases) {
        const std::string name = "W" + std::to_string(device++);
        const db_handle t = laid_out(4, 3, 6, c.resources, name.c_str());
        ASSERT_NE(t, DB_HANDLE_ERROR) << c.what;
        for (const row_step& step : c.steps) {
            if (step.focus >= 0)
                (void)table_focus_row(t, step.focus, false);
            EXPECT_EQ(table_select_header_row(t, step.row, step.modifiers, false), step.answer)
                << c.what << ": row " << step.row;
        }
        EXPECT_EQ(ints(t, ATTR_SELECTED_ROWS), c.selected) << c.what;
    }

    // Through the header: the second press fires no Select and keeps the row;
    // each release reports the row selection as it stands.
    const db_handle browse = laid_out(4, 3, 6, "(t.RowSelectionPolicy 2)", "W9");
    ASSERT_NE(browse, DB_HANDLE_ERROR);
    heard().clear();
    const header_at on = {{5, 15}, {5, 15}};
    for (int press = 0; press < 2; ++press) {
        EXPECT_EQ(table_dispatch_event(browse, 0, EVENT_ROW_HEADER_PRESS, now, 0, &on), 1);
        (void)table_dispatch_event(browse, 0, EVENT_ROW_HEADER_RELEASE, now + 20, 0, &on);
        run_queued();
        now += 1000;
        EXPECT_EQ(ints(browse, ATTR_SELECTED_ROWS), std::vector<int32_t>{1}) << press;
    }
    EXPECT_EQ(heard(), "RS RS ");
}

// Marking whole rows selected on a managed Table scrolls the largest row
// given into view, two rows high here; unmarking scrolls nothing.
TEST_F(TableInputTest, MarkingRowsScrollsTheLargestIntoView)
{
    const struct {
        const char* what;
        std::vector<int32_t> rows;
        bool select;
        std::vector<int32_t> selected;
        int32_t scroll;
    } cases[] = {
        {"rows 2 and 0", {2, 0}, true, {0, 1, 2, 6, 7, 8}, 1},
        {"row 5 alone", {5}, true, {15, 16, 17}, 4},
        {"unmarking row 5", {5}, false, {}, 0},
    };
    int32_t device = 0;
    for (const auto& c : cases) {
        const std::string name = "M" + std::to_string(device++);
        const db_handle t = laid_out(6, 3, 2, "(t.SelectionPolicy 3)", name.c_str());
        ASSERT_NE(t, DB_HANDLE_ERROR) << c.what;
        manage(component("l", name.c_str()));
        ASSERT_TRUE(is_managed(t)) << c.what;
        // Managing laid the Table out again without bars at this display
        // kind: they come back, so that the rows can scroll.
        ASSERT_EQ(set_all(t, {{ATTR_LIST_ITEM_HEIGHT, ROW_HEIGHT},
                              {ATTR_VERT_SCROLL_WIDTH, 1},
                              {ATTR_HORZ_SCROLL_HEIGHT, 1},
                              {ATTR_HEIGHT, 2 * ROW_HEIGHT + 1}}),
                  0)
            << c.what;
        ASSERT_EQ(table_visible_area(t), 0) << c.what;
        ASSERT_EQ(attr(t, ATTR_VISIBLE_ROWS), 2) << c.what;
        ASSERT_EQ(attr(t, ATTR_VERT_SCROLL), 0) << c.what;
        EXPECT_EQ(table_mark_row_cells(t, static_cast<int32_t>(c.rows.size()), c.rows.data(), c.select), 0)
            << c.what;
        EXPECT_EQ(ints(t, ATTR_SELECTED_ITEMS), c.selected) << c.what;
        EXPECT_EQ(attr(t, ATTR_VERT_SCROLL), c.scroll) << c.what;
    }
}

namespace {

// The key each Key callback found in the Table's _KeyPressed, in order.
std::vector<int32_t>& keys_heard()
{
    static std::vector<int32_t> keys;
    return keys;
}

int hear_key(intptr_t table, intptr_t)
{
    keys_heard().push_back(_ui_attr_retrieve_int(static_cast<db_handle>(table), ATTR_KEY_PRESSED));
    return 0;
}

} // namespace

// Keys typed faster than their Key actions run: each callback finds its
// own key, not the last one typed.
TEST_F(TableInputTest, QueuedKeysEachReachTheirOwnCallback)
{
    const db_handle t = laid_out(4, 3, 6, "(t.SelectionPolicy 3) (t._AllowTab 1)", "Q0");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    ASSERT_EQ(set_all(t, {{ATTR_ALLOW_TAB, 1}}), 0);
    ASSERT_EQ(ui_add_action("Q0", "t", UI_ACTION_KEY, hear_key, static_cast<intptr_t>(t), 0), 0);
    keys_heard().clear();
    const int32_t typed[] = {key_code(KEY_TAB), key_code(KEY_TAB, MODIFIER_SHIFT)};
    testing::internal::CaptureStderr();
    for (int32_t code : typed)
        EXPECT_EQ(table_dispatch_event(t, 0, EVENT_KEY, 0, code, nullptr), 1);
    EXPECT_EQ(keys_heard(), std::vector<int32_t>{});
    run_queued();
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(keys_heard(), (std::vector<int32_t>{typed[0], typed[1]})) << printed;
}

} // namespace table

namespace table {

// The bars' Update callback scrolls the Table to where a bar was moved: the
// horizontal bar's Integer, the vertical bar's Integer less its page (the
// inverted scale's bottom).
TEST_F(TableInputTest, TheBarsUpdateCallbackScrollsToTheBarsPositions)
{
    const db_handle t = laid_out(10, 6, 4, "", "B0");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    ASSERT_EQ(set_all(t, {{ATTR_WIDTH, 3 * CELL_WIDTH + 1}}), 0);
    ASSERT_EQ(table_visible_area(t), 0);
    db_handle horizontal = DB_HANDLE_ERROR;
    db_handle vertical = DB_HANDLE_ERROR;
    make_both_bars(t, &horizontal, &vertical);
    ASSERT_EQ(set_all(vertical, {{ATTR_INTEGER, 7}, {ATTR_PAGE_INTERVALS, 4}}), 0);
    (void)table_scroll_bar_callback(static_cast<intptr_t>(t), EVENT_VERTICAL_BAR);
    EXPECT_EQ(attr(t, ATTR_VERT_SCROLL), 3);
    EXPECT_EQ(attr(t, ATTR_TABLE_Y_OFFSET), -3 * ROW_HEIGHT);
    ASSERT_EQ(set_all(horizontal, {{ATTR_INTEGER, 20}}), 0);
    (void)table_scroll_bar_callback(static_cast<intptr_t>(t), EVENT_HORIZONTAL_BAR);
    EXPECT_EQ(attr(t, ATTR_HORZ_SCROLL), 20);
    EXPECT_EQ(attr(t, ATTR_TABLE_X_OFFSET), -20);
}

// Pixel widths become ColumnWidths in average characters of the cell font
// less the cell spacing on both sides, rounded to the nearest character.
TEST_F(TableInputTest, PixelWidthsAreStoredAsCharacters)
{
    const db_handle t = grid(1, 3, "", "P0");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    use_font(t, "h128 eight wide", 8, 12);
    ASSERT_EQ(set_all(t, {{ATTR_TABLE_HORZ_SPACING, 3}}), 0);
    const int32_t widths[] = {100, 2, 13};
    ASSERT_EQ(table_store_column_widths(t, widths, 3), 0);
    EXPECT_EQ(ints(t, ATTR_COLUMN_WIDTHS), (std::vector<int32_t>{12, 0, 1}));
}

// The pixel widths reach the Table's resource copy only when the Table
// remembers its position and the copy names the same columns in order.
TEST_F(TableInputTest, RememberedWidthsReachAResourceCopyOfTheSameColumns)
{
    struct Case {
        const char* device;
        int32_t remember;
        std::vector<const char*> copy_columns; // empty: the copy's own
        bool reaches;
    };
    const Case cases[] = {
        {"R0", 1, {}, true},
        {"R1", 0, {}, false},
        {"R2", 1, {"c0", "c2", "c1"}, false},
        {"R3", 1, {"c0", "c1"}, false},
    };
    const int32_t widths[] = {100, 2, 13};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        const db_handle t = grid(1, 3, "", c.device);
        ASSERT_NE(t, DB_HANDLE_ERROR);
        const db_handle resource = _ui_krn_get_resource(t);
        ASSERT_NE(resource, DB_HANDLE_ERROR);
        if (!c.copy_columns.empty()) {
            ASSERT_NE(_ui_attr_modify(resource, ATTR_COLUMN_NAMES, c.copy_columns.data(),
                                      static_cast<int32_t>(c.copy_columns.size())),
                      -1);
        }
        ASSERT_EQ(set_all(t, {{ATTR_REMEMBER_POSITION, c.remember}}), 0);
        const std::vector<int32_t> before = ints(resource, ATTR_INIT_COLUMN_WIDTHS);
        ASSERT_EQ(table_store_column_widths(t, widths, 3), 0);
        EXPECT_EQ(ints(resource, ATTR_INIT_COLUMN_WIDTHS),
                  c.reaches ? std::vector<int32_t>(widths, widths + 3) : before);
    }
}

} // namespace table

namespace table {

// A drag held over the last visible row scrolls one row a step, and the drop
// position follows to the cell now under the pointer.
TEST_F(TableInputTest, ADragOverTheLastVisibleRowScrollsARowAStep)
{
    const db_handle t = laid_out(10, 3, 4, "", "O1");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    // Kind 0 starts no timers (and says so): each step is handed over here.
    testing::internal::CaptureStderr();
    const ui_point over = at_cell(3, 1);
    (void)table_dispatch_event(t, 0, EVENT_DRAG_OVER, 0, 0, &over);
    EXPECT_EQ(attr(t, ATTR_DROP_ITEM_INDEX), cell_position(3, 1, 3));
    EXPECT_EQ(table_dispatch_event(t, 0, EVENT_DRAG_SCROLL, 0, 0, nullptr), 1);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(attr(t, ATTR_VERT_SCROLL), 1);
    EXPECT_EQ(attr(t, ATTR_DROP_ITEM_INDEX), cell_position(4, 1, 3));
    // A row inside the range scrolls nothing.
    const ui_point inside = at_cell(1, 1);
    testing::internal::CaptureStderr();
    (void)table_dispatch_event(t, 0, EVENT_DRAG_OVER, 0, 0, &inside);
    EXPECT_EQ(table_dispatch_event(t, 0, EVENT_DRAG_SCROLL, 0, 0, nullptr), 0);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(attr(t, ATTR_VERT_SCROLL), 1);
}

// The pointer entering another cell, and leaving the cells, fires Trigger
// with the entered cell in _LastEnteredItemId; moving within a cell does not.
TEST_F(TableInputTest, HoveringFiresTriggerAsThePointerChangesCells)
{
    const db_handle t = laid_out(4, 3, 6, "", "T0");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    std::vector<int32_t> entered;
    static std::vector<int32_t>* s_entered = nullptr;
    s_entered = &entered;
    ASSERT_EQ(_ui_krn_class_add_action(
                  t, UI_ACTION_TRIGGER,
                  [](intptr_t table, intptr_t) {
                      s_entered->push_back(_ui_attr_retrieve_int(static_cast<db_handle>(table),
                                                                 ATTR_LAST_ENTERED_ITEM_ID));
                      return 0;
                  },
                  static_cast<intptr_t>(t), 0),
              0);
    for (const ui_point point : {at_cell(0, 0), ui_point{at_cell(0, 0).x + 3, 2}, at_cell(2, 1)}) {
        (void)table_dispatch_event(t, 0, EVENT_MOVE, 0, 0, &point);
        run_queued();
    }
    const ui_point last = at_cell(2, 1);
    (void)table_dispatch_event(t, 0, EVENT_LEAVE, 0, 1, &last);
    run_queued();
    s_entered = nullptr;
    EXPECT_EQ(entered, (std::vector<int32_t>{0, 7, -1}));
}

} // namespace table
