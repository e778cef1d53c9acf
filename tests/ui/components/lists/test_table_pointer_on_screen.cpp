// A Table on the X server, in a dialog the started toolkit realises and
// shows, its cells and headers clicked through XTest: a double click fires
// Activate after one Select, a third click starts a new gesture, a Select
// held back by SelectDelay -1 comes one double-click time after the release
// unless a key of the Table comes first, and a double click on a column's
// resizable edge fits the column to its cells, a closing column menu
// takes its header's menu look away, and a link in a rich-text cell label
// follows the pointer and takes its presses.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/ui/components/on_screen_fixture.h"
#include "ui/components/lists/internal/table_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_settings.h"
#include "ui/resources/res_mgr.h"
#include "ui/style/style.h"

#ifdef ON_SCREEN_HAVE_XTEST
#include <X11/keysym.h>

namespace {

std::string& tps_heard()
{
    static std::string text;
    return text;
}

db_handle tps_table()
{
    return _ui_mgr_find_component(onscreen::running_dialog().c_str(), "t");
}

int tps_hear(intptr_t action, intptr_t)
{
    switch (action) {
    case UI_ACTION_SELECT:
        tps_heard() += "S" + std::to_string(_ui_attr_retrieve_int(tps_table(), table::ATTR_CLOSING)) + " ";
        break;
    case UI_ACTION_ACTIVATE:
        tps_heard() += "A ";
        break;
    case UI_ACTION_ARM:
        tps_heard() += "R ";
        break;
    case UI_ACTION_DISARM:
        tps_heard() += "D ";
        break;
    case UI_ACTION_KEY:
        tps_heard() += "K ";
        break;
    default:
        break;
    }
    return 0;
}

void tps_listen()
{
    for (int32_t action : {UI_ACTION_SELECT, UI_ACTION_ACTIVATE, UI_ACTION_ARM, UI_ACTION_DISARM, UI_ACTION_KEY})
        (void)ui_add_action(onscreen::running_dialog().c_str(), "t", action, tps_hear, action, 0);
}

// The number of actions heard so far.
size_t tps_count()
{
    size_t n = 0;
    for (char c : tps_heard())
        n += c == ' ' ? 1 : 0;
    return n;
}

struct TablePointerOnScreen : onscreen::PointerOnScreenTest {
    std::string printed;

    void SetUp() override
    {
        onscreen::PointerOnScreenTest::SetUp();
        tps_heard().clear();
    }
    // Runs a dialog holding the Table t of three rows and three columns
    // with the resources given; the steps run inside its loop, a last one
    // ends it. The dialog's answer.
    int run(const std::string& name, const std::string& resources, std::vector<onscreen::step> steps)
    {
        const std::string text = "(Dialog " + name +
                                 " (Components (Table t)) (Resources (.Label \"Table\") (.Layout (Grid (Rows 1) "
                                 "(Cols 1) t)) (t.Width 300) (t.Height 150) (t.RowNames \"r0\" \"r1\" \"r2\") "
                                 "(t.ColumnNames \"c0\" \"c1\" \"c2\") (t.ColumnWidths 10 10 10) " +
                                 resources + "))\n";
        steps.emplace_back(60, [] { (void)ui_exit_device(onscreen::running_dialog().c_str(), 1); });
        onscreen::move_to(x(), 1200, 1000);
        return onscreen::run_dialog(name.c_str(), name.c_str(), text,
                                    [steps = std::move(steps)]() mutable { onscreen::run_steps(std::move(steps)); },
                                    &printed);
    }
    // The screen point at the middle of a cell or a header, or at a
    // column header's right edge.
    static ui_point middle_of(int32_t position)
    {
        const ui_rect table = onscreen::screen_rect("t");
        ui_rect rect{};
        (void)table::table_position_rectangle(tps_table(), position, false, &rect);
        return {table.x + rect.x + rect.width / 2, table.y + rect.y + rect.height / 2};
    }
    static ui_point right_edge_of_header(int32_t column)
    {
        const ui_rect table = onscreen::screen_rect("t");
        ui_rect rect{};
        (void)table::table_position_rectangle(tps_table(), table::column_header_position(column), false, &rect);
        return {table.x + rect.x + rect.width - 1, table.y + rect.y + rect.height / 2};
    }
    void click_at(ui_point at) const
    {
        press(at.x, at.y);
        release();
    }
};

} // namespace

// Two quick clicks on one cell give Arm, Disarm and Select, then Arm,
// Disarm and Activate without a second Select; a third quick click starts a
// gesture of its own.
TEST_F(TablePointerOnScreen, ADoubleClickActivatesAfterOneSelectAndAThirdClickStartsAfresh)
{
    const int answer = run("TpsDouble", "(t.SelectionPolicy 4) (t.SelectDelay 0)",
                           {{0,
                             [&] {
                                 tps_listen();
                                 const ui_point at = middle_of(table::cell_position(1, 1, 3));
                                 click_at(at);
                                 click_at(at);
                                 click_at(at);
                             }},
                            {0, [] { return tps_count() >= 9; }, [] {}}});
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(tps_heard(), "R D S1 R D A R D S1 ");
}

// With SelectDelay -1 the release's Select waits one double-click time; a
// key the Table leaves to its Key callbacks fires the waiting Select first.
TEST_F(TablePointerOnScreen, ADelayedSelectWaitsADoubleClickTimeUnlessAnotherActionComesFirst)
{
    using clock = std::chrono::steady_clock;
    clock::time_point released;
    int64_t waited = -1;
    std::string at_release;
    std::string keyed;
    const int answer = run(
        "TpsDelay", "(t.SelectionPolicy 4) (t.SelectDelay -1)",
        {{0,
          [&] {
              tps_listen();
              click_at(middle_of(table::cell_position(0, 1, 3)));
          }},
         {0, [] { return tps_heard().find("D ") != std::string::npos; },
          [&] {
              released = clock::now();
              at_release = tps_heard();
          }},
         {0, [] { return tps_heard().find("S") != std::string::npos; },
          [&] {
              waited = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - released).count();
              tps_heard().clear();
              click_at(middle_of(table::cell_position(2, 0, 3)));
          }},
         {0, [] { return tps_heard().find("D ") != std::string::npos; },
          [&] {
              key(XK_a, true);
              key(XK_a, false);
          }},
         {0, [] { return tps_heard().find("K ") != std::string::npos; }, [&] { keyed = tps_heard(); }}});
    printed += " heard: " + tps_heard();
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(at_release, "R D ");
    EXPECT_GE(waited, _ui_get_double_click_time() - 50);
    EXPECT_EQ(keyed, "R D S1 K ") << printed;
}

// A double click on a column header's resizable edge fits the column to its
// cells' labels.
TEST_F(TablePointerOnScreen, ADoubleClickOnAColumnEdgeFitsTheColumn)
{
    int32_t before = -1;
    int32_t after = -1;
    int32_t content = -1;
    const int answer = run(
        "TpsFit",
        "(t.ColumnResizables 1 1 1) (t.ColumnResizings 0 0 0) (t.ColumnLabels \"A\" \"B\" \"C\")",
        {{0,
          [&] {
              const db_handle t = tps_table();
              table::TableCellRecord* cell = table::table_cell_record(t, 1, 0);
              ASSERT_NE(cell, nullptr);
              ASSERT_EQ(table::table_set_cell_text(&cell->label, u"A label much longer than its column"), 0);
              const int32_t* widths = nullptr;
              (void)table::ints_of(t, table::ATTR_FINE_COLUMN_WIDTHS, &widths);
              before = widths != nullptr ? widths[0] : -1;
              content = table::table_column_content_width(t, 0);
              // The headers a Table shows once its labels are set.
              ASSERT_EQ(_ui_attr_modify_int(t, table::ATTR_TABLE_COLUMN_HEADERS, 1), 0);
              const ui_rect placed = {table::int_of(t, table::ATTR_X), table::int_of(t, table::ATTR_Y),
                                      table::int_of(t, table::ATTR_WIDTH), table::int_of(t, table::ATTR_HEIGHT)};
              ASSERT_EQ(table::table_resize(t, &placed), 0);
          }},
         {40,
          [&] {
              const ui_point edge = right_edge_of_header(0);
              click_at(edge);
              click_at(edge);
          }},
         {40, [&] {
              const int32_t* widths = nullptr;
              (void)table::ints_of(tps_table(), table::ATTR_FINE_COLUMN_WIDTHS, &widths);
              after = widths != nullptr ? widths[0] : -1;
          }}});
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_LT(before, content);
    EXPECT_EQ(after, content);
}

namespace {

// Column headers plain grey, green when hot.
const char* tps_hot_style()
{
    static const bool loaded = [] {
        testing::internal::CaptureStderr();
        const int32_t index = _ui_style_load("tps_hot_headers", 0, 0,
                                             "[HeaderHorzButton]\nBGColor = 200 200 200\n"
                                             "[HeaderHorzButton(Hot)]\nBGColor = 0 255 0\n");
        (void)testing::internal::GetCapturedStderr();
        return index > 0;
    }();
    return loaded ? "tps_hot_headers" : "";
}

} // namespace

// The pointer over a column header makes it the hot one, shown hot where
// the columns can be selected; with ColumnSelectionPolicy 0 it keeps its
// plain look.
TEST_F(TablePointerOnScreen, HoveringAColumnHeaderShowsItHotOnlyWhereColumnsCanBeSelected)
{
    ASSERT_STRNE(tps_hot_style(), "");
    const struct {
        int32_t policy;
        uint32_t want;
    } cases[] = {{4, 0x00FF00}, {0, 0xC8C8C8}};
    for (const auto& c : cases) {
        uint32_t seen = 0;
        ui_point header{};
        const std::string name = "TpsHot" + std::to_string(c.policy);
        const int answer = run(name,
                               "(t.Style \"" + std::string(tps_hot_style()) + "\") (t.ColumnSelectionPolicy " +
                                   std::to_string(c.policy) + ") (t.ColumnLabels \"A\" \"B\" \"C\")",
                               {{0,
                                 [&] {
                                     const db_handle t = tps_table();
                                     ASSERT_EQ(_ui_attr_modify_int(t, table::ATTR_TABLE_COLUMN_HEADERS, 1), 0);
                                     const ui_rect placed = {table::int_of(t, table::ATTR_X),
                                                             table::int_of(t, table::ATTR_Y),
                                                             table::int_of(t, table::ATTR_WIDTH),
                                                             table::int_of(t, table::ATTR_HEIGHT)};
                                     ASSERT_EQ(table::table_resize(t, &placed), 0);
                                 }},
                                {100,
                                 [&] {
                                     header = middle_of(table::column_header_position(0));
                                     move_to(header.x, header.y);
                                 }},
                                {150, [&] { seen = reader.Pixel(header.x, header.y); }}});
        ASSERT_EQ(answer, 1) << printed;
        EXPECT_EQ(seen, c.want) << c.policy;
    }
}

// The pointer moving from a cell with help text to one without gives the
// Table the cell's help, then its DefaultHelpText; a column header's help
// comes from the column.
TEST_F(TablePointerOnScreen, ThePointerOverACellOrColumnHeaderOffersItsHelp)
{
    std::u16string over_help;
    std::u16string over_plain;
    std::u16string over_header;
    const auto help_now = [] {
        const char16_t* text = table::wide_text_or_null(tps_table(), table::ATTR_HELP_TEXT);
        return std::u16string(text != nullptr ? text : u"<none>");
    };
    const auto entered = [](int32_t cell) {
        return table::int_of(tps_table(), table::ATTR_LAST_ENTERED_ITEM_ID) == cell;
    };
    const int answer = run(
        "TpsHelp", "(t.DefaultHelpText \"table help\") (t.ColumnLabels \"A\" \"B\" \"C\")",
        {{0,
          [&] {
              const db_handle t = tps_table();
              table::TableCellRecord* cell = table::table_cell_record(t, 1, 1);
              ASSERT_NE(cell, nullptr);
              ASSERT_EQ(table::table_set_cell_text(&cell->help_text, u"cell help"), 0);
              const char16_t* helps[] = {u"first column", u"", u""};
              ASSERT_EQ(_ui_attr_modify(t, table::ATTR_COLUMN_HELP_TEXT, helps, 3), 0);
              ASSERT_EQ(_ui_attr_modify_int(t, table::ATTR_TABLE_COLUMN_HEADERS, 1), 0);
              const ui_rect placed = {table::int_of(t, table::ATTR_X), table::int_of(t, table::ATTR_Y),
                                      table::int_of(t, table::ATTR_WIDTH), table::int_of(t, table::ATTR_HEIGHT)};
              ASSERT_EQ(table::table_resize(t, &placed), 0);
          }},
         {100,
          [&] {
              const ui_point at = middle_of(table::cell_position(1, 1, 3));
              move_to(at.x, at.y);
          }},
         {0, [&] { return entered(table::cell_position(1, 1, 3)); },
          [&] {
              over_help = help_now();
              const ui_point at = middle_of(table::cell_position(2, 0, 3));
              move_to(at.x, at.y);
          }},
         {0, [&] { return entered(table::cell_position(2, 0, 3)); },
          [&] {
              over_plain = help_now();
              const ui_point at = middle_of(table::column_header_position(0));
              move_to(at.x, at.y);
          }},
         {0,
          [] {
              return table::int_of(tps_table(), table::ATTR_DRAG_ITEM_INDEX) == table::column_header_position(0);
          },
          [&] { over_header = help_now(); }}});
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(over_help, u"cell help");
    EXPECT_EQ(over_plain, u"table help");
    EXPECT_EQ(over_header, u"first column");
}

namespace {

ui_rect tps_screen_rect(db_handle component)
{
    ui_rect rect{-1, -1, table::int_of(component, table::ATTR_WIDTH), table::int_of(component, table::ATTR_HEIGHT)};
    (void)_ui_component_screen_position(component, &rect.x, &rect.y);
    return rect;
}

bool tps_menu_open(db_handle menu)
{
    const db_handle* menus = nullptr;
    const int32_t count = _ui_get_active_menus(&menus);
    for (int32_t i = 0; i < count; ++i)
        if (menus[i] == menu)
            return true;
    return false;
}

} // namespace

// A column's drop-down menu opens only for a live MenuPane; while it is
// open _TableColumnMenuOpen names the column, and its closing clears that
// and the hot menu button.
TEST_F(TablePointerOnScreen, AColumnMenuOpensForALiveMenuPaneAndItsClosingClearsTheOpenColumn)
{
    db_handle menu = DB_HANDLE_ERROR;
    int32_t without_menu = -1;
    int32_t opened = -1;
    int32_t open_column = -2;
    int32_t after_close = -2;
    int32_t menu_hot = -2;
    bool was_open = false;
    const int answer = run(
        "TpsMenu", "(t.ColumnLabels \"A\" \"B\" \"C\")",
        {{0,
          [&] {
              const db_handle t = tps_table();
              menu = _ui_krn_create_component(_ui_krn_get_device(t), "cm", KRN_CLASS_MENU_PANE);
              ASSERT_NE(menu, DB_HANDLE_ERROR);
              ASSERT_NE(_ui_krn_create_component(menu, "choice", KRN_CLASS_PUSH_BUTTON), DB_HANDLE_ERROR);
              const auto none = static_cast<int32_t>(DB_HANDLE_ERROR);
              const int32_t menus[] = {none, static_cast<int32_t>(menu), none};
              ASSERT_EQ(_ui_attr_modify(t, table::ATTR_COLUMN_CHILD_MENUS, menus, 3), 0);
              ASSERT_EQ(_ui_attr_modify_int(t, table::ATTR_TABLE_COLUMN_MENU_WIDTH, 16), 0);
              without_menu = table::table_open_column_menu(t, 0);
              opened = table::table_open_column_menu(t, 1);
              open_column = table::int_of(t, table::ATTR_TABLE_COLUMN_MENU_OPEN);
          }},
         {0, [&] { return tps_menu_open(menu); },
          [&] {
              was_open = true;
              onscreen::key(x(), XK_Escape);
          }},
         {0, [&] { return !tps_menu_open(menu); },
          [&] {
              after_close = table::int_of(tps_table(), table::ATTR_TABLE_COLUMN_MENU_OPEN);
              menu_hot = table::int_of(tps_table(), table::ATTR_TABLE_COLUMN_MENU);
          }}});
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(without_menu, 0);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(open_column, 1);
    EXPECT_TRUE(was_open);
    EXPECT_EQ(after_close, -1);
    EXPECT_EQ(menu_hot, 0);
}

namespace {

// Column headers, and the split part under the label of a header with a
// column menu, plain grey, hot green and, over a column's menu button,
// red.
const char* tps_hover_style()
{
    static const bool loaded = [] {
        testing::internal::CaptureStderr();
        const int32_t index = _ui_style_load("tps_menu_headers", 0, 0,
                                             "[HeaderHorzButton]\nBGColor = 200 200 200\n"
                                             "[HeaderHorzButton(Hot)]\nBGColor = 0 255 0\n"
                                             "[HeaderHorzButton(Hover)]\nBGColor = 255 0 0\n"
                                             "[HeaderHorzSplitButton]\nBGColor = 200 200 200\n"
                                             "[HeaderHorzSplitButton(Hot)]\nBGColor = 0 255 0\n"
                                             "[HeaderHorzSplitButton(Hover)]\nBGColor = 255 0 0\n");
        (void)testing::internal::GetCapturedStderr();
        return index > 0;
    }();
    return loaded ? "tps_menu_headers" : "";
}

} // namespace

// A column header marked hot over its menu button shows its menu look; a
// press there opens the menu, and once the menu closes the header is
// repainted without that look. The pointer stays far from the Table, so
// no crossing of it repaints the header meanwhile: the hover and the
// press reach the Table as its header view hands them on.
TEST_F(TablePointerOnScreen, AClosingColumnMenuRepaintsItsHeaderWithoutTheMenuLook)
{
    ASSERT_STRNE(tps_hover_style(), "");
    db_handle menu = DB_HANDLE_ERROR;
    ui_point label{};
    ui_point button{};  // in the header view
    uint32_t over_button = 0;
    uint32_t while_open = 0;
    uint32_t after_close = 0;
    int32_t menu_hot_after = -2;
    bool was_open = false;
    const int answer = run(
        "TpsMenuLook",
        "(t.Style \"" + std::string(tps_hover_style()) +
            "\") (t.ColumnSelectionPolicy 4) (t.ColumnLabels \"A\" \"B\" \"C\")",
        {{0,
          [&] {
              const db_handle t = tps_table();
              menu = _ui_krn_create_component(_ui_krn_get_device(t), "cm", KRN_CLASS_MENU_PANE);
              ASSERT_NE(menu, DB_HANDLE_ERROR);
              ASSERT_NE(_ui_krn_create_component(menu, "choice", KRN_CLASS_PUSH_BUTTON), DB_HANDLE_ERROR);
              const auto none = static_cast<int32_t>(DB_HANDLE_ERROR);
              const int32_t menus[] = {static_cast<int32_t>(menu), none, none};
              ASSERT_EQ(_ui_attr_modify(t, table::ATTR_COLUMN_CHILD_MENUS, menus, 3), 0);
              ASSERT_EQ(_ui_attr_modify_int(t, table::ATTR_TABLE_COLUMN_MENU_WIDTH, 16), 0);
              ASSERT_EQ(_ui_attr_modify_int(t, table::ATTR_TABLE_COLUMN_HEADERS, 1), 0);
              const ui_rect placed = {table::int_of(t, table::ATTR_X), table::int_of(t, table::ATTR_Y),
                                      table::int_of(t, table::ATTR_WIDTH), table::int_of(t, table::ATTR_HEIGHT)};
              ASSERT_EQ(table::table_resize(t, &placed), 0);
          }},
         {100,
          [&] {
              const db_handle t = tps_table();
              const ui_rect table_on_screen = onscreen::screen_rect("t");
              ui_rect header{};
              (void)table::table_position_rectangle(t, table::column_header_position(0), false, &header);
              label = {table_on_screen.x + header.x + (header.width - 16) / 2,
                       table_on_screen.y + header.y + header.height / 2};
              const int32_t* widths = nullptr;
              ASSERT_GT(table::ints_of(t, table::ATTR_FINE_COLUMN_WIDTHS, &widths), 0);
              button = {widths[0] - 8, header.height / 2};
              (void)table::table_dispatch_event(t, 0, table::EVENT_COLUMN_HEADER_HOVER, 0, button.x, nullptr);
          }},
         {100,
          [&] {
              over_button = reader.Pixel(label.x, label.y);
              const ui_point points[] = {button, button};
              (void)table::table_dispatch_event(tps_table(), 0, table::EVENT_COLUMN_HEADER_PRESS, 0, 0, points);
          }},
         {0, [&] { return tps_menu_open(menu); },
          [&] {
              was_open = true;
              while_open = reader.Pixel(label.x, label.y);
              onscreen::key(x(), XK_Escape);
          }},
         {0, [&] { return !tps_menu_open(menu); }, [] {}},
         {150,
          [&] {
              after_close = reader.Pixel(label.x, label.y);
              menu_hot_after = table::int_of(tps_table(), table::ATTR_TABLE_COLUMN_MENU);
          }}});
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_TRUE(was_open);
    EXPECT_EQ(over_button, 0xFF0000U) << std::hex << over_button;
    EXPECT_EQ(while_open, 0xFF0000U) << std::hex << while_open;
    EXPECT_EQ(menu_hot_after, 0);
    EXPECT_EQ(after_close, 0x00FF00U) << "the header is still hot, no longer over its button: " << std::hex
                                      << after_close;
}

namespace {

// The link actions of the Table with the link they name, in order.
std::vector<std::string>& tps_link_events()
{
    static std::vector<std::string> events;
    return events;
}

int tps_hear_link(intptr_t action, intptr_t)
{
    const char* id = table::text_or_null(tps_table(), table::ATTR_HTMLID);
    const char* what = action == UI_ACTION_HTML_ENTER      ? "enter "
                       : action == UI_ACTION_HTML_EXIT     ? "exit "
                       : action == UI_ACTION_HTML_ACTIVATE ? "activate "
                                                           : "menu ";
    tps_link_events().push_back(what + std::string(id != nullptr ? id : "<none>"));
    return 0;
}

} // namespace

// A rich-text cell label's link under the pointer: moving onto it fires
// HTMLEnter, a press on it HTMLActivate and a right press HTMLRButtonArm,
// each taking the press from the cell (no Arm, no selection), and moving
// on to another cell fires HTMLExit.
TEST_F(TablePointerOnScreen, ALinkInACellLabelFollowsThePointerAndTakesItsPresses)
{
    tps_link_events().clear();
    ui_point plain{};
    ui_point link{};
    ui_point other{};
    std::vector<std::string> over;
    std::vector<std::string> pressed;
    std::string heard_on_link;
    std::vector<int32_t> selected_on_link;
    const auto events_reach = [](size_t count) { return tps_link_events().size() >= count; };
    const int answer = run(
        "TpsLink", "(t.RichText 2) (t.SelectionPolicy 3) (t.SelectOnRMB 1)",
        {{0,
          [&] {
              const db_handle t = tps_table();
              table::TableCellRecord* cell = table::table_cell_record(t, 1, 1);
              ASSERT_NE(cell, nullptr);
              ASSERT_EQ(table::table_set_cell_text(
                            &cell->label, u"<HTML><A ID=one ONMOUSEMOVE=over ONCLICK=go ONCONTEXTMENU=menu>"
                                          u"linklinklink</A>"),
                        0);
              tps_listen();
              for (int32_t action : {UI_ACTION_HTML_ENTER, UI_ACTION_HTML_EXIT, UI_ACTION_HTML_ACTIVATE,
                                     UI_ACTION_HTML_R_BUTTON_ARM})
                  (void)ui_add_action(onscreen::running_dialog().c_str(), "t", action, tps_hear_link, action, 0);
              plain = middle_of(table::cell_position(0, 0, 3));
              other = middle_of(table::cell_position(2, 0, 3));
              const ui_rect table_on_screen = onscreen::screen_rect("t");
              ui_rect box{};
              (void)table::table_position_rectangle(t, table::cell_position(1, 1, 3), false, &box);
              // Into the link's first letters, past the margin the
              // document keeps round its text.
              link = {table_on_screen.x + box.x + table::int_of(t, table::ATTR_TABLE_HORZ_SPACING) + 14,
                      table_on_screen.y + box.y + table::int_of(t, table::ATTR_TABLE_VERT_SPACING) + 11};
              move_to(plain.x, plain.y);
          }},
         // Entering the cells redraws them, and the drawing shows where
         // the link lies.
         {150, [&] { move_to(link.x, link.y); }},
         {0, [&] { return events_reach(1); },
          [&] {
              over = tps_link_events();
              tps_heard().clear();
              press(link.x, link.y);
              release();
          }},
         {0, [&] { return events_reach(2); },
          [&] {
              XTestFakeButtonEvent(x(), 3, True, 0);
              XTestFakeButtonEvent(x(), 3, False, 0);
              XSync(x(), False);
          }},
         {0, [&] { return events_reach(3); },
          [&] {
              heard_on_link = tps_heard();
              const int32_t* items = nullptr;
              const int32_t count = table::ints_of(tps_table(), table::ATTR_SELECTED_ITEMS, &items);
              selected_on_link.assign(items, items + (items != nullptr ? count : 0));
              move_to(other.x, other.y);
          }},
         {0, [&] { return events_reach(4); }, [&] { pressed = tps_link_events(); }}});
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(over, std::vector<std::string>{"enter one"});
    EXPECT_EQ(pressed, (std::vector<std::string>{"enter one", "activate one", "menu one", "exit one"}));
    EXPECT_EQ(heard_on_link, "") << "a press the link took reached the cell";
    EXPECT_EQ(selected_on_link, std::vector<int32_t>{});
}

namespace {

int tps_hear_button(intptr_t, intptr_t)
{
    tps_heard() += "B ";
    return 0;
}

} // namespace

// Return in a Table with ActivateOnReturn off presses the dialog's default
// button; with it on the Table reports Select and Activate for its focus
// cell.
TEST_F(TablePointerOnScreen, ReturnPressesTheDefaultButtonWithoutActivateOnReturn)
{
    for (const bool on_return : {false, true}) {
        tps_heard().clear();
        const std::string name = on_return ? "TpsReturnOn" : "TpsReturnOff";
        const std::string text =
            "(Dialog " + name +
            " (Components (Table t) (PushButton ok)) (Resources (.Label \"Table\") (.DefaultButton \"ok\") "
            "(ok.Label \"OK\") (.Layout (Grid (Rows 1 0) (Cols 1) t ok)) (t.Width 300) (t.Height 150) "
            "(t.RowNames \"r0\" \"r1\" \"r2\") (t.ColumnNames \"c0\" \"c1\" \"c2\") (t.ColumnWidths 10 10 10) "
            "(t.SelectionPolicy 3) (t.SelectDelay 0) (t.ActivateOnReturn " +
            (on_return ? "1" : "0") + ")))\n";
        const int answer = onscreen::run_dialog(
            name.c_str(), name.c_str(), text,
            [this] {
                onscreen::run_steps(
                    {{100,
                      [this] {
                          tps_listen();
                          (void)ui_add_action(onscreen::running_dialog().c_str(), "ok", UI_ACTION_ACTIVATE,
                                              tps_hear_button, 0, 0);
                          click_at(middle_of(table::cell_position(1, 1, 3)));
                      }},
                     {150,
                      [this] {
                          tps_heard().clear();
                          onscreen::key(x(), XK_Return);
                      }},
                     {150, [] { (void)ui_exit_device(onscreen::running_dialog().c_str(), 1); }}});
            },
            &printed);
        ASSERT_EQ(answer, 1) << printed;
        EXPECT_EQ(tps_heard(), on_return ? "A " : "B ") << on_return;
    }
}

// The Menu key opens the focus cell's own popup menu below the cell.
TEST_F(TablePointerOnScreen, TheMenuKeyOpensTheFocusCellsMenuBelowIt)
{
    db_handle menu = DB_HANDLE_ERROR;
    bool was_open = false;
    ui_rect cell{};
    ui_rect menu_rect{};
    const int answer = run(
        "TpsMenuKey", "(t.SelectionPolicy 3)",
        {{0,
          [&] {
              const db_handle t = tps_table();
              menu = _ui_krn_create_component(_ui_krn_get_device(t), "pm", KRN_CLASS_MENU_PANE);
              ASSERT_NE(menu, DB_HANDLE_ERROR);
              ASSERT_NE(_ui_krn_create_component(menu, "choice", KRN_CLASS_PUSH_BUTTON), DB_HANDLE_ERROR);
              table::TableCellRecord* record = table::table_cell_record(t, 1, 1);
              ASSERT_NE(record, nullptr);
              record->popup_menu = menu;
          }},
         {100, [&] { click_at(middle_of(table::cell_position(1, 1, 3))); }},
         {150, [&] { onscreen::key(x(), XK_Menu); }},
         {0, [&] { return tps_menu_open(menu) && tps_screen_rect(menu).width > 0; },
          [&] {
              was_open = true;
              const ui_rect table_rect = onscreen::screen_rect("t");
              (void)table::table_position_rectangle(tps_table(), table::cell_position(1, 1, 3), false, &cell);
              cell.x += table_rect.x;
              cell.y += table_rect.y;
              menu_rect = tps_screen_rect(menu);
              onscreen::key(x(), XK_Escape);
          }},
         {0, [&] { return !tps_menu_open(menu); }, [] {}}});
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_TRUE(was_open);
    EXPECT_GE(menu_rect.y, cell.y + cell.height);
}

// The Menu key opens the focus cell's own menu, else the Table's where the
// cell inherits it.
TEST_F(TablePointerOnScreen, TheMenuKeyOpensTheCellsOwnMenuOrTheTablesWhereTheCellInherits)
{
    for (const bool own_menu : {true, false}) {
        SCOPED_TRACE(own_menu ? "own menu" : "inherited");
        db_handle cell_menu = DB_HANDLE_ERROR;
        db_handle table_menu = DB_HANDLE_ERROR;
        bool cell_open = false;
        bool table_open = false;
        std::string heard;
        ui_point on{};
        const auto either_open = [&] { return tps_menu_open(cell_menu) || tps_menu_open(table_menu); };
        const int answer = run(
            own_menu ? "TpsCellMenu" : "TpsTableMenu", "(t.SelectionPolicy 3)",
            {{0,
              [&] {
                  const db_handle t = tps_table();
                  const db_handle device = _ui_krn_get_device(t);
                  cell_menu = _ui_krn_create_component(device, "cm", KRN_CLASS_MENU_PANE);
                  table_menu = _ui_krn_create_component(device, "tm", KRN_CLASS_MENU_PANE);
                  ASSERT_NE(cell_menu, DB_HANDLE_ERROR);
                  ASSERT_NE(table_menu, DB_HANDLE_ERROR);
                  ASSERT_NE(_ui_krn_create_component(cell_menu, "mine", KRN_CLASS_PUSH_BUTTON), DB_HANDLE_ERROR);
                  ASSERT_NE(_ui_krn_create_component(table_menu, "ours", KRN_CLASS_PUSH_BUTTON), DB_HANDLE_ERROR);
                  ASSERT_EQ(_ui_attr_modify_str(t, table::ATTR_POPUP_MENU, "tm"), 0);
                  table::TableCellRecord* record = table::table_cell_record(t, 1, 1);
                  ASSERT_NE(record, nullptr);
                  if (own_menu)
                      record->popup_menu = cell_menu;
                  tps_listen();
                  on = middle_of(table::cell_position(1, 1, 3));
              }},
             {100, [&] { click_at(on); }},
             {150,
              [&] {
                  tps_heard().clear();
                  onscreen::key(x(), XK_Menu);
              }},
             {0, either_open,
              [&] {
                  cell_open = tps_menu_open(cell_menu);
                  table_open = tps_menu_open(table_menu);
                  heard = tps_heard();
                  onscreen::key(x(), XK_Escape);
              }},
             {0, [&] { return !either_open(); }, [] {}}});
        ASSERT_EQ(answer, 1) << printed;
        EXPECT_EQ(cell_open, own_menu);
        EXPECT_EQ(table_open, !own_menu);
        EXPECT_EQ(heard, "") << "the Menu key went on to the application";
    }
}

namespace {

int tps_hear_right_button(intptr_t, intptr_t)
{
    tps_heard() += "RB ";
    return 0;
}

} // namespace

// The toolkit's notice that a menu pops up for the Table fires a Select
// still waiting for its delay before RButtonArm.
TEST_F(TablePointerOnScreen, APopupNoticeFiresAWaitingSelectBeforeRButtonArm)
{
    std::string at_release;
    std::string after_notice;
    int added = -1;
    int noticed = -1;
    const int answer =
        run("TpsNotice", "(t.SelectionPolicy 4) (t.SelectDelay -1)",
            {{0,
              [&] {
                  tps_listen();
                  added = _ui_krn_class_add_action(tps_table(), UI_ACTION_R_BUTTON_ARM, tps_hear_right_button, 0, 0);
                  click_at(middle_of(table::cell_position(1, 0, 3)));
              }},
             {0, [] { return tps_heard().find("D ") != std::string::npos; },
              [&] {
                  at_release = tps_heard();
                  const ui_attr_slot none[] = {0};
                  noticed = _ui_krn_do_operation(tps_table(), 2198, none);
              }},
             {0, [] { return tps_heard().find("RB ") != std::string::npos; },
              [&] { after_notice = tps_heard(); }}});
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(at_release, "R D ");
    EXPECT_EQ(added, 0);
    EXPECT_EQ(noticed, 0);
    EXPECT_EQ(after_notice, "R D S1 RB ") << printed;
}

// A replayed selection moves the real pointer onto the cell it clicks.
TEST_F(TablePointerOnScreen, AReplayedSelectionMovesThePointerOntoTheCellItClicks)
{
    ui_point expected{};
    ui_point seen{-1, -1};
    std::vector<int32_t> selected;
    const int answer = run(
        "TpsReplay", "(t.SelectionPolicy 4) (t.SelectDelay 0)",
        {{0,
          [&] {
              const char* const cell[] = {"r2", "c0"};
              const ui_attr_slot replay[] = {UI_ACTION_SELECT, 2, reinterpret_cast<intptr_t>(cell), 0};
              (void)_ui_krn_do_operation(tps_table(), 2182, replay);
              expected = middle_of(table::cell_position(2, 0, 3));
              selected = table::ints_vector(tps_table(), table::ATTR_SELECTED_ITEMS);
          }},
         {100, [&] {
              Window root = 0;
              Window child = 0;
              int window_x = 0;
              int window_y = 0;
              unsigned int mask = 0;
              (void)XQueryPointer(x(), DefaultRootWindow(x()), &root, &child, &seen.x, &seen.y, &window_x, &window_y,
                                  &mask);
          }}});
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(selected, std::vector<int32_t>{6});
    EXPECT_EQ(seen.x, expected.x) << printed;
    EXPECT_EQ(seen.y, expected.y);
}

// A child added to a shown Table taller than its rows makes every row as
// tall as the child; deleting it lets the Table measure its rows again.
TEST_F(TablePointerOnScreen, AChildTallerThanTheRowsRaisesThemWhileItLives)
{
    int32_t before = -1;
    int32_t raised = -1;
    int32_t needed = -1;
    int32_t after = -1;
    int added = -1;
    int deleted = -1;
    const int answer = run(
        "TpsTall", "(t.SelectionPolicy 4)",
        {{0,
          [&] {
              const db_handle t = tps_table();
              before = table::int_of(t, table::ATTR_LIST_ITEM_HEIGHT);
              const char16_t* label = u"one\ntwo\nthree\nfour";
              const ui_attr_slot add[] = {reinterpret_cast<intptr_t>("tall"), KRN_CLASS_PUSH_BUTTON,
                                          table::ATTR_LABEL, reinterpret_cast<intptr_t>(label), 0, 0};
              added = _ui_krn_do_operation(t, table::OP_ADD_COMPONENT, add);
              raised = table::int_of(t, table::ATTR_LIST_ITEM_HEIGHT);
              needed = table::table_child_height(t, _ui_mgr_find_component(onscreen::running_dialog().c_str(), "tall"));
              const ui_attr_slot remove[] = {reinterpret_cast<intptr_t>("tall"), 0};
              deleted = _ui_krn_do_operation(t, table::OP_DELETE_COMPONENT, remove);
              after = table::int_of(t, table::ATTR_LIST_ITEM_HEIGHT);
          }}});
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(added, 0) << printed;
    EXPECT_EQ(deleted, 0) << printed;
    ASSERT_GT(needed, before) << printed;
    EXPECT_EQ(raised, needed);
    EXPECT_EQ(after, before);
}

// A child shown in a cell of a realised Table is placed over that cell,
// inside its offsets (a button attached nowhere centred there), and moves
// out of sight when its row is hidden.
TEST_F(TablePointerOnScreen, ACellsChildIsPlacedOverItsCellAndHiddenWithItsRow)
{
    ui_rect cell{};
    ui_rect placed{};
    int32_t hidden_x = 0;
    int result = -1;
    const int answer = run(
        "TpsPlace", "(t.SelectionPolicy 4) (t.LeftOffset 2) (t.TopOffset 1) (t.RightOffset 2) (t.BottomOffset 1)",
        {{0,
          [&] {
              const db_handle t = tps_table();
              const ui_attr_slot add[] = {1, 0, reinterpret_cast<intptr_t>("kid"), KRN_CLASS_PUSH_BUTTON, 0, 0};
              result = _ui_krn_do_operation(t, table::OP_CELL_INDEX_ADD_COMPONENT, add);
              (void)table::table_update(t, table::UPDATE_CELLS);
          }},
         {100,
          [&] {
              const db_handle t = tps_table();
              const db_handle kid = _ui_mgr_find_component(onscreen::running_dialog().c_str(), "kid");
              (void)table::table_position_rectangle(t, table::cell_position(1, 0, 3), true, &cell);
              placed = {table::int_of(kid, table::ATTR_X), table::int_of(kid, table::ATTR_Y),
                        table::int_of(kid, table::ATTR_WIDTH), table::int_of(kid, table::ATTR_HEIGHT)};
              const ui_attr_slot hide[] = {table::ATTR_VISIBLE, 0, 0};
              (void)table::table_modify_row(t, 1, hide);
              (void)table::table_update(t, table::UPDATE_CELLS);
              hidden_x = table::int_of(kid, table::ATTR_X);
          }}});
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_EQ(result, 0) << printed;
    // A button attached nowhere keeps its width, centred between the offsets.
    const int32_t left_gap = placed.x - (cell.x + 2);
    const int32_t right_gap = cell.x + cell.width - 2 - (placed.x + placed.width);
    EXPECT_GE(left_gap, 0) << printed;
    EXPECT_LE(std::abs(left_gap - right_gap), 1);
    EXPECT_GE(placed.y, cell.y + 1);
    EXPECT_LE(placed.y + placed.height, cell.y + cell.height - 1);
    EXPECT_GT(placed.width, 0);
    EXPECT_EQ(hidden_x, table::NO_POSITION);
}

// A right press on a cell with SelectOnRMB selects the cell and posts the
// cell's own menu, else the Table's where the cell inherits it, else none,
// whether or not the application hears the Table's actions: a Select
// waiting in the queue only holds the menu back until it ran.
TEST_F(TablePointerOnScreen, ARightPressPostsTheCellsMenuOrTheInheritedOneAlsoWhileItsSelectIsHeard)
{
    enum class Opens { CellMenu, TableMenu, Nothing };
    struct Case {
        const char* name;
        bool own_menu;
        bool inherits;
        bool heard;
        Opens opens;
    };
    const Case cases[] = {
        {"TpsRightOwnQuiet", true, true, false, Opens::CellMenu},
        {"TpsRightOwnHeard", true, true, true, Opens::CellMenu},
        {"TpsRightInheritQuiet", false, true, false, Opens::TableMenu},
        {"TpsRightInheritHeard", false, true, true, Opens::TableMenu},
        {"TpsRightNoInherit", false, false, true, Opens::Nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tps_heard().clear();
        db_handle cell_menu = DB_HANDLE_ERROR;
        db_handle table_menu = DB_HANDLE_ERROR;
        bool cell_open = false;
        bool table_open = false;
        std::string heard_then;
        ui_point on{};
        const auto either_open = [&] { return tps_menu_open(cell_menu) || tps_menu_open(table_menu); };
        const int answer = run(
            c.name, "(t.SelectionPolicy 3) (t.SelectOnRMB 1)",
            {{0,
              [&] {
                  const db_handle t = tps_table();
                  const db_handle device = _ui_krn_get_device(t);
                  cell_menu = _ui_krn_create_component(device, "cm", KRN_CLASS_MENU_PANE);
                  table_menu = _ui_krn_create_component(device, "tm", KRN_CLASS_MENU_PANE);
                  ASSERT_NE(cell_menu, DB_HANDLE_ERROR);
                  ASSERT_NE(table_menu, DB_HANDLE_ERROR);
                  ASSERT_NE(_ui_krn_create_component(cell_menu, "mine", KRN_CLASS_PUSH_BUTTON), DB_HANDLE_ERROR);
                  ASSERT_NE(_ui_krn_create_component(table_menu, "ours", KRN_CLASS_PUSH_BUTTON), DB_HANDLE_ERROR);
                  ASSERT_EQ(_ui_attr_modify_str(t, table::ATTR_POPUP_MENU, "tm"), 0);
                  table::TableCellRecord* record = table::table_cell_record(t, 1, 1);
                  ASSERT_NE(record, nullptr);
                  if (c.own_menu)
                      record->popup_menu = cell_menu;
                  if (!c.inherits)
                      record->flags &= ~table::CELL_INHERIT_POPUP_MENU;
                  if (c.heard)
                      tps_listen();
                  on = middle_of(table::cell_position(1, 1, 3));
                  move_to(on.x, on.y);
              }},
             {100,
              [&] {
                  XTestFakeButtonEvent(x(), 3, True, 0);
                  XTestFakeButtonEvent(x(), 3, False, 0);
                  XSync(x(), False);
              }},
             {0, [&] { return either_open() || (c.opens == Opens::Nothing && !tps_heard().empty()); }, [] {}},
             // Long enough for a menu posted behind the Select to show.
             {150,
              [&] {
                  cell_open = tps_menu_open(cell_menu);
                  table_open = tps_menu_open(table_menu);
                  heard_then = tps_heard();
                  if (either_open())
                      onscreen::key(x(), XK_Escape);
              }},
             {0, [&] { return !either_open(); }, [] {}}});
        ASSERT_EQ(answer, 1) << printed;
        EXPECT_EQ(cell_open, c.opens == Opens::CellMenu);
        EXPECT_EQ(table_open, c.opens == Opens::TableMenu);
        EXPECT_EQ(heard_then, c.heard ? "S0 " : "");
    }
}

// The Menu key on a cell without a menu of its own opens the Table's menu
// only where the cell inherits it; where it does not, no menu opens and
// the key goes on to the application as Key, whether or not it hears
// Key. A key that opens no menu, a letter, leaves the Table's menu closed
// on an inheriting cell too.
TEST_F(TablePointerOnScreen, OnlyThePopupKeyOfACellThatInheritsOpensTheTablesMenu)
{
    struct Case {
        const char* name;
        KeySym key;
        bool inherits;
        bool listens;
        bool opens;
        const char* heard;
    };
    const Case cases[] = {
        {"TpsKeyNoInherit", XK_Menu, false, true, false, "K "},
        {"TpsKeyNoInheritQuiet", XK_Menu, false, false, false, ""},
        {"TpsKeyLetter", XK_a, true, true, false, "K "},
        {"TpsKeyInherit", XK_Menu, true, true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tps_heard().clear();
        db_handle table_menu = DB_HANDLE_ERROR;
        bool opened = !c.opens;
        std::string heard;
        const int answer = run(
            c.name, "(t.SelectionPolicy 3)",
            {{0,
              [&] {
                  const db_handle t = tps_table();
                  table_menu = _ui_krn_create_component(_ui_krn_get_device(t), "tm", KRN_CLASS_MENU_PANE);
                  ASSERT_NE(table_menu, DB_HANDLE_ERROR);
                  ASSERT_NE(_ui_krn_create_component(table_menu, "ours", KRN_CLASS_PUSH_BUTTON), DB_HANDLE_ERROR);
                  ASSERT_EQ(_ui_attr_modify_str(t, table::ATTR_POPUP_MENU, "tm"), 0);
                  table::TableCellRecord* record = table::table_cell_record(t, 1, 1);
                  ASSERT_NE(record, nullptr);
                  if (c.inherits)
                      record->flags |= table::CELL_INHERIT_POPUP_MENU;
                  else
                      record->flags &= ~table::CELL_INHERIT_POPUP_MENU;
                  if (c.listens)
                      tps_listen();
              }},
             {100, [&] { click_at(middle_of(table::cell_position(1, 1, 3))); }},
             {150,
              [&] {
                  tps_heard().clear();
                  onscreen::key(x(), c.key);
              }},
             {0,
              [&] {
                  return !c.listens || tps_menu_open(table_menu) || tps_heard().find("K ") != std::string::npos;
              },
              [] {}},
             // Long enough for a menu posted behind the Key to show.
             {150,
              [&] {
                  opened = tps_menu_open(table_menu);
                  heard = tps_heard();
                  if (opened)
                      onscreen::key(x(), XK_Escape);
              }},
             {0, [&] { return !tps_menu_open(table_menu); }, [] {}}});
        ASSERT_EQ(answer, 1) << printed;
        EXPECT_EQ(opened, c.opens);
        EXPECT_EQ(heard, c.heard);
    }
}

#endif
