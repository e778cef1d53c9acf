// A Table on the X server with components in its cells: unrealized and
// made again by a resize it draws and takes clicks, its bars and cell
// components with it; past 256 children the component of a hidden row
// gives up its platform parts and gets them back when the row shows again,
// below that it keeps them and only its view leaves sight; a realised
// component follows its cell's width; a component placed anew over a
// Table without a background is repainted; and the minimum size the
// Table keeps never grows the Table itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/ui/components/on_screen_fixture.h"
#include "ui/components/lists/internal/table_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_operation.h"
#include "ui/platform/plat_view.h"
#include "ui/resources/res_mgr.h"

#ifdef ON_SCREEN_HAVE_XTEST

namespace {

constexpr int32_t TCO_GREEN = 0x0100FF00; // colour values: RGB 0x01BBGGRR
constexpr int32_t TCO_RED = 0x010000FF;
constexpr uint32_t TCO_RED_PIXEL = 0xFF0000;

db_handle tco_find(const char* name)
{
    return _ui_mgr_find_component(onscreen::running_dialog().c_str(), name);
}

db_handle tco_table()
{
    return tco_find("t");
}

// The view a realised component draws in, null without platform parts.
ui_view* tco_view_of(db_handle component)
{
    auto* const* parts = static_cast<ui_view* const*>(table::ptr_or_null(component, comp::ATTR_CLASS_PARTS));
    return parts != nullptr ? parts[0] : nullptr;
}

ui_rect tco_geometry(db_handle component)
{
    return {table::int_of(component, comp::ATTR_X), table::int_of(component, comp::ATTR_Y),
            table::int_of(component, comp::ATTR_WIDTH), table::int_of(component, comp::ATTR_HEIGHT)};
}

// Shows a new PushButton named name in the cell.
int tco_add_to_cell(int32_t row, int32_t column, const char* name)
{
    const ui_attr_slot add[] = {row, column, reinterpret_cast<intptr_t>(name), KRN_CLASS_PUSH_BUTTON, 0, 0};
    return _ui_krn_do_operation(tco_table(), table::OP_CELL_INDEX_ADD_COMPONENT, add);
}

int tco_show_row(int32_t row, bool shown)
{
    const ui_attr_slot visibility[] = {table::ATTR_VISIBLE, shown ? 1 : 0, 0};
    const int result = table::table_modify_row(tco_table(), row, visibility);
    (void)table::table_update(tco_table(), table::UPDATE_CELLS);
    return result;
}

// The screen point in the middle of a cell.
ui_point tco_cell_middle(int32_t row, int32_t column)
{
    const ui_rect on_screen = onscreen::screen_rect("t");
    ui_rect rect{};
    (void)table::table_position_rectangle(tco_table(), table::cell_position(row, column, 3), false, &rect);
    return {on_screen.x + rect.x + rect.width / 2, on_screen.y + rect.y + rect.height / 2};
}

// Counts the paints of the views whose draw handler it replaced.
int32_t& tco_paints()
{
    static int32_t count = 0;
    return count;
}

UiViewHandlerFn*& tco_drawn_before()
{
    static UiViewHandlerFn* handler = nullptr;
    return handler;
}

int tco_counting_draw(ui_view* view, void* argument)
{
    ++tco_paints();
    return tco_drawn_before() != nullptr ? tco_drawn_before()(view, argument) : 0;
}

struct TableChildrenOnScreen : onscreen::PointerOnScreenTest {
    std::string printed;

    // Runs a dialog holding the Table t of three rows and three columns
    // with the resources given; the steps run inside its loop, a last one
    // ends it. The dialog's answer.
    int run(const std::string& name, const std::string& resources, std::vector<onscreen::step> steps,
            int32_t rows = 3)
    {
        std::string row_names;
        for (int32_t row = 0; row < rows; ++row)
            row_names += " \"r" + std::to_string(row) + "\"";
        const std::string text = "(Dialog " + name +
                                 " (Components (Table t)) (Resources (.Label \"Table\") (.Layout (Grid (Rows 1) "
                                 "(Cols 1) t)) (t.Width 300) (t.Height 150) (t.RowNames" + row_names + ") "
                                 "(t.ColumnNames \"c0\" \"c1\" \"c2\") (t.ColumnWidths 10 10 10) " +
                                 resources + "))\n";
        steps.emplace_back(60, [] { (void)ui_exit_device(onscreen::running_dialog().c_str(), 1); });
        onscreen::move_to(x(), 1200, 1000);
        return onscreen::run_dialog(name.c_str(), name.c_str(), text,
                                    [steps = std::move(steps)]() mutable { onscreen::run_steps(std::move(steps)); },
                                    &printed);
    }
};

} // namespace

TEST_F(TableChildrenOnScreen, AnUnrealizedTableComesBackDrawingAndTakingClicks)
{
    struct {
        bool table = false;
        bool kid = false;
        bool bars = false;
    } before, unrealized, again;
    bool kid_in_new_area = false;
    uint32_t repainted = 0;
    int added = -1;
    int unrealize_result = -1;
    std::vector<int32_t> selected;
    auto look = [](auto& into) {
        const db_handle t = tco_table();
        into.table = table::table_parts_of(t) != nullptr;
        into.kid = table::is_realized(tco_find("kid"));
        into.bars = table::is_realized(_ui_krn_get_sub_component(t, table::BAR_HORIZONTAL)) ||
                    table::is_realized(_ui_krn_get_sub_component(t, table::BAR_VERTICAL));
    };
    const int answer = run(
        "TcoAgain",
        "(t.SelectionPolicy 4) (t.ScrollBarsWhenNeeded False) (t.BackgroundColor " + std::to_string(TCO_GREEN) + ")",
        {{0,
          [&] {
              added = tco_add_to_cell(1, 0, "kid");
              (void)table::table_update(tco_table(), table::UPDATE_CELLS);
          }},
         {100,
          [&] {
              const db_handle t = tco_table();
              look(before);
              const ui_rect placed = tco_geometry(t);
              unrealize_result = _ui_krn_unrealize(t);
              look(unrealized);
              // A colour the old views never drew: only the new ones show it.
              (void)_ui_attr_modify_int(t, comp::ATTR_BACKGROUND, TCO_RED);
              (void)_ui_krn_resize(t, &placed);
              look(again);
              const ui_view* kid = tco_view_of(tco_find("kid"));
              kid_in_new_area = kid != nullptr && kid->parent == table::table_cell_area_view(t, 0);
          }},
         {100,
          [&] {
              const ui_point cell = tco_cell_middle(2, 1);
              repainted = reader.Pixel(cell.x, cell.y);
              press(cell.x, cell.y);
              release();
          }},
         {0,
          [] {
              const int32_t* items = nullptr;
              return table::ints_of(tco_table(), comp::ATTR_SELECTED_ITEMS, &items) > 0;
          },
          [&] {
              const int32_t* items = nullptr;
              const int32_t count = table::ints_of(tco_table(), comp::ATTR_SELECTED_ITEMS, &items);
              selected.assign(items, items + (count > 0 ? count : 0));
          }}});
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_EQ(added, 0) << printed;
    EXPECT_EQ(unrealize_result, 0);
    EXPECT_TRUE(before.table && before.kid && before.bars) << before.table << before.kid << before.bars;
    EXPECT_FALSE(unrealized.table || unrealized.kid || unrealized.bars);
    EXPECT_TRUE(again.table && again.kid && again.bars) << again.table << again.kid << again.bars;
    EXPECT_TRUE(kid_in_new_area);
    EXPECT_EQ(repainted, TCO_RED_PIXEL);
    EXPECT_EQ(selected, (std::vector<int32_t>{table::cell_position(2, 1, 3)}));
}

// Past 256 children a Table does not keep a native part per hidden cell:
// the component of a hidden row is unrealized and comes back realised,
// over its cell, with the row. Fewer children keep theirs, moved away.
TEST_F(TableChildrenOnScreen, PastTwoHundredFiftySixChildrenAHiddenComponentGivesUpItsPlatformParts)
{
    for (const bool many : {true, false}) {
        SCOPED_TRACE(many ? "many children" : "few children");
        bool shown_realized = false;
        bool hidden_realized = true;
        int32_t hidden_x = 0;
        int32_t hidden_view_x = 0;
        bool back_realized = false;
        ui_rect back{};
        ui_rect first{};
        int added = -1;
        const int answer = run(
            many ? "TcoMany" : "TcoFew", "(t.SelectionPolicy 4)",
            {{0,
              [&] {
                  const db_handle t = tco_table();
                  // Children without cells, waiting unplaced, only count.
                  const int32_t waiting = many ? table::HIDDEN_CHILDREN_KEPT : 1;
                  for (int32_t i = 0; i < waiting; ++i) {
                      const std::string name = "w" + std::to_string(i);
                      const ui_attr_slot add[] = {reinterpret_cast<intptr_t>(name.c_str()), KRN_CLASS_PUSH_BUTTON,
                                                  0, 0};
                      (void)_ui_krn_do_operation(t, table::OP_ADD_COMPONENT, add);
                  }
                  added = tco_add_to_cell(1, 1, "kid");
                  (void)table::table_update(t, table::UPDATE_CELLS);
              }},
             {100,
              [&] {
                  const db_handle kid = tco_find("kid");
                  shown_realized = table::is_realized(kid);
                  first = tco_geometry(kid);
                  (void)tco_show_row(1, false);
                  hidden_realized = table::is_realized(kid);
                  hidden_x = table::int_of(kid, comp::ATTR_X);
                  const ui_view* view = tco_view_of(kid);
                  hidden_view_x = view != nullptr ? view->x : table::NO_POSITION;
                  (void)tco_show_row(1, true);
                  back_realized = table::is_realized(kid);
                  back = tco_geometry(kid);
              }}});
        ASSERT_EQ(answer, 1) << printed;
        ASSERT_EQ(added, 0) << printed;
        EXPECT_TRUE(shown_realized);
        EXPECT_EQ(hidden_realized, !many);
        EXPECT_EQ(hidden_x, table::NO_POSITION);
        // The view itself leaves sight, not only the attributes.
        EXPECT_EQ(hidden_view_x, table::NO_POSITION);
        EXPECT_TRUE(back_realized);
        EXPECT_EQ(back.x, first.x);
        EXPECT_EQ(back.y, first.y);
        EXPECT_EQ(back.width, first.width);
        EXPECT_EQ(back.height, first.height);
    }
}

// Components follow the scrolling columns while a locked column's stay,
// leave sight with a row scrolled away or a hidden column and come back
// with the row; one component in two adjacent cells shows once across both.
TEST_F(TableChildrenOnScreen, CellComponentsFollowScrollingAndHidingAndSpanAdjacentCells)
{
    ui_rect locked{};
    ui_rect moving{};
    ui_rect locked_scrolled{};
    ui_rect moving_scrolled{};
    int32_t scrolled_away_x = 0;
    ui_rect scrolled_back{};
    int32_t hidden_column_x = 0;
    ui_rect spanned{};
    ui_rect first_of_span{};
    ui_rect second_of_span{};
    std::vector<int> results;
    int32_t right_pos = 0;
    const int answer = run(
        "TcoFollow", "(t.SelectionPolicy 4) (t.LockedColumns 1)",
        {{0,
          [&] {
              const db_handle t = tco_table();
              results.push_back(tco_add_to_cell(0, 0, "locked"));
              results.push_back(tco_add_to_cell(0, 1, "moving"));
              results.push_back(tco_add_to_cell(1, 1, "spanned"));
              // A cell modify moves a component from cell to cell: the
              // store is where two cells can hold one.
              table::TableCellRecord* second = table::table_cell_record(t, 1, 2);
              results.push_back(second != nullptr ? 0 : -1);
              if (second != nullptr)
                  second->component = tco_find("spanned");
              (void)table::table_update(t, table::UPDATE_CELLS);
          }},
         {100,
          [&] {
              const db_handle t = tco_table();
              locked = tco_geometry(tco_find("locked"));
              moving = tco_geometry(tco_find("moving"));
              spanned = tco_geometry(tco_find("spanned"));
              (void)table::table_position_rectangle(t, table::cell_position(1, 1, 3), true, &first_of_span);
              (void)table::table_position_rectangle(t, table::cell_position(1, 2, 3), true, &second_of_span);
              right_pos = table::int_of(t, table::ATTR_RIGHT_POS);
              // Scrolled without repainting the cells: the bar's update
              // alone moves the components.
              (void)table::table_scroll_horizontally(t, 0, 0, 30, false);
              locked_scrolled = tco_geometry(tco_find("locked"));
              moving_scrolled = tco_geometry(tco_find("moving"));
              (void)table::table_scroll_horizontally(t, 0, 0, 0, false);
              (void)table::table_scroll_vertically(t, 0, 1, 3, false);
              scrolled_away_x = table::int_of(tco_find("moving"), comp::ATTR_X);
              (void)table::table_scroll_vertically(t, 0, 1, 0, false);
              scrolled_back = tco_geometry(tco_find("moving"));
              const ui_attr_slot hide[] = {1, table::ATTR_VISIBLE, 0, 0};
              results.push_back(_ui_krn_do_operation(t, table::OP_COLUMN_INDEX_MODIFY, hide));
              hidden_column_x = table::int_of(tco_find("moving"), comp::ATTR_X);
          }}},
        12);
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_EQ(results, (std::vector<int>{0, 0, 0, 0, 0})) << printed;
    ASSERT_GT(right_pos, 30) << printed;
    EXPECT_EQ(locked_scrolled.x, locked.x);
    EXPECT_EQ(moving_scrolled.x, moving.x - 30);
    EXPECT_EQ(moving_scrolled.y, moving.y);
    EXPECT_EQ(scrolled_away_x, table::NO_POSITION);
    EXPECT_EQ(scrolled_back.x, moving.x);
    EXPECT_EQ(scrolled_back.y, moving.y);
    EXPECT_EQ(hidden_column_x, table::NO_POSITION);
    // Centred once across both cells, not in either alone.
    const int32_t span_middle = (first_of_span.x + second_of_span.x + second_of_span.width) / 2;
    EXPECT_LE(std::abs(spanned.x + spanned.width / 2 - span_middle), 1)
        << spanned.x << " " << first_of_span.x << " " << second_of_span.x;
}

// A component stretched over its cell (attached left and right) takes the
// new width of its column, its view with it.
TEST_F(TableChildrenOnScreen, ARealisedComponentFollowsItsCellsWidth)
{
    int32_t before = 0;
    int32_t after = 0;
    int32_t view_after = 0;
    int32_t cell_after = 0;
    int added = -1;
    const int answer = run(
        "TcoWidth", "(t.SelectionPolicy 4)",
        {{0,
          [&] {
              added = tco_add_to_cell(0, 0, "kid");
              const db_handle kid = tco_find("kid");
              (void)_ui_attr_modify_int(kid, comp::ATTR_ATTACH_LEFT, 1);
              (void)_ui_attr_modify_int(kid, comp::ATTR_ATTACH_RIGHT, 1);
              (void)table::table_update(tco_table(), table::UPDATE_CELLS);
          }},
         {100,
          [&] {
              const db_handle t = tco_table();
              const db_handle kid = tco_find("kid");
              before = table::int_of(kid, comp::ATTR_WIDTH);
              (void)table::table_set_column_width(t, 0, before + 40, true);
              after = table::int_of(kid, comp::ATTR_WIDTH);
              const ui_view* view = tco_view_of(kid);
              view_after = view != nullptr ? view->width : 0;
              ui_rect cell{};
              (void)table::table_position_rectangle(t, table::cell_position(0, 0, 3), true, &cell);
              cell_after = cell.width;
          }}});
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_EQ(added, 0) << printed;
    EXPECT_GT(before, 0);
    EXPECT_GT(after, before);
    EXPECT_EQ(view_after, after);
    // Offsets of 0: the whole cell.
    EXPECT_EQ(after, cell_after);
}

// Placing a component anew (resized) over a Table without a background
// repaints it, since the Table's look around and under it changed; over a
// background colour the unchanged component is left alone.
TEST_F(TableChildrenOnScreen, AComponentPlacedAnewOverNoBackgroundIsRepainted)
{
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background ? "green background" : "no background");
        int32_t paints = -1;
        int added = -1;
        const std::string colour = background ? std::to_string(TCO_GREEN) : "255";
        const int answer = run(
            background ? "TcoPaintGreen" : "TcoPaintNone", "(t.SelectionPolicy 4) (t.BackgroundColor " + colour + ")",
            {{0,
              [&] {
                  added = tco_add_to_cell(1, 0, "kid");
                  (void)table::table_update(tco_table(), table::UPDATE_CELLS);
              }},
             {100,
              [&] {
                  ui_view* view = tco_view_of(tco_find("kid"));
                  if (view == nullptr)
                      return;
                  tco_drawn_before() = view->handlers[UI_EVENT_DRAW - 2];
                  view->handlers[UI_EVENT_DRAW - 2] = tco_counting_draw;
                  tco_paints() = 0;
                  table::table_place_cell_components(tco_table(), true);
              }},
             {100,
              [&] {
                  paints = tco_paints();
                  if (ui_view* view = tco_view_of(tco_find("kid")))
                      view->handlers[UI_EVENT_DRAW - 2] = tco_drawn_before();
              }}});
        ASSERT_EQ(answer, 1) << printed;
        ASSERT_EQ(added, 0) << printed;
        if (background)
            EXPECT_EQ(paints, 0);
        else
            EXPECT_GT(paints, 0);
    }
}

// The minimum size follows what the content needs where the bars come
// when needed, and a Table with fixed bars leaves its minimum as it is.
// The step never grows the Table itself, not even below its minimum (the
// parent lays it out when told of a new minimum).
TEST_F(TableChildrenOnScreen, TheMinimumSizeFollowsTheContentAndNeverGrowsTheTable)
{
    const struct {
        const char* name;
        bool when_needed;
        bool preset; // the minimum already holds what the content needs
    } cases[] = {
        {"TcoMinNew", true, false},
        {"TcoMinKept", true, true},
        {"TcoMinFixed", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui_size minimum{};
        ui_size wanted{};
        ui_size size{};
        const int answer = run(
            c.name,
            "(t.SelectionPolicy 4) (t.MinRows 2) (t.MinColumns 4) (t.ScrollBarsWhenNeeded " +
                std::string(c.when_needed ? "True" : "False") + ")",
            {{100, [&] {
                  const db_handle t = tco_table();
                  ui_size preferred{};
                  (void)table::table_natural_sizes(t, &preferred, &wanted);
                  (void)_ui_attr_modify_int(t, comp::ATTR_WIDTH, 5);
                  (void)_ui_attr_modify_int(t, comp::ATTR_HEIGHT, 5);
                  (void)_ui_attr_modify_int(t, comp::ATTR_MIN_WIDTH, c.preset ? wanted.width : 1);
                  (void)_ui_attr_modify_int(t, comp::ATTR_MIN_HEIGHT, c.preset ? wanted.height : 1);
                  (void)table::table_min_size(t);
                  minimum = {table::int_of(t, comp::ATTR_MIN_WIDTH), table::int_of(t, comp::ATTR_MIN_HEIGHT)};
                  size = {table::int_of(t, comp::ATTR_WIDTH), table::int_of(t, comp::ATTR_HEIGHT)};
              }}});
        ASSERT_EQ(answer, 1) << printed;
        ASSERT_GT(wanted.width, 5);
        ASSERT_GT(wanted.height, 5);
        if (c.when_needed) {
            EXPECT_EQ(minimum.width, wanted.width);
            EXPECT_EQ(minimum.height, wanted.height);
        } else {
            EXPECT_EQ(minimum.width, 1);
            EXPECT_EQ(minimum.height, 1);
        }
        if (c.preset || !c.when_needed) {
            EXPECT_EQ(size.width, 5);
            EXPECT_EQ(size.height, 5);
        }
    }
}

#endif
