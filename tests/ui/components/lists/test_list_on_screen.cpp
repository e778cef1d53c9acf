// Lists on the X server, in a dialog the started toolkit realises and
// shows: the views a realised List owns, its bars on the inverted scale,
// paging and the wheel; and the selected-image tint.
#include <gtest/gtest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/x_pixel_reader.h"
#include "tests/support/x_server_lock.h"
#include "tests/ui/components/on_screen_fixture.h"
#include "ui/components/lists/internal/list_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ids/loop_attr_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_image_info.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_operation.h"
#include "ui/loop/loop_focus.h"
#include "ui/resources/res_mgr.h"

#ifdef ON_SCREEN_HAVE_XTEST

namespace {

constexpr const char* kLosDialog = "LosDlg";

std::string names(const char* prefix, int32_t count)
{
    std::string text;
    for (int32_t i = 0; i < count; ++i)
        text += " \"" + std::string(prefix) + std::to_string(i) + "\"";
    return text;
}

// The tab List "a" of 100 items with 10 rows in view, and the standard List
// "b" of three items.
std::string los_text()
{
    return "(Dialog LosDlg (Components (SubLayout l)) (Resources (.Label \"List\")\n"
           "  (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
           "(Layout l (Components (List a) (List b)) (Resources (a.ListType 1) (a.VisibleRows 10) (a.Names" +
           names("a", 100) + ") (a.Labels" + names("a", 100) + ") (b.VisibleRows 3) (b.Names" + names("b", 3) +
           ") (b.Labels" + names("b", 3) + ")\n  (.Layout (Grid (Rows 1 1) (Cols 1) a b))))\n";
}

db_handle los_list(const char* name)
{
    return _ui_mgr_find_component(kLosDialog, name);
}

int32_t los_int(db_handle component, int32_t attribute)
{
    return _ui_attr_retrieve_int(component, attribute);
}

struct bar_values {
    int32_t minimum = -1;
    int32_t page = -1;
    int32_t value = -1;
};

bar_values vertical_bar(db_handle list)
{
    const db_handle bar = _ui_krn_get_sub_component(list, list::BAR_VERTICAL);
    if (bar == DB_HANDLE_ERROR)
        return {};
    return {los_int(bar, comp::ATTR_MIN_INTEGER), los_int(bar, comp::ATTR_PAGE_INTERVALS),
            los_int(bar, comp::ATTR_INTEGER)};
}

} // namespace

struct ListOnScreen : onscreen::OnScreenTest {};

// A realised tab List owns its three views, a standard one no header view;
// its vertical bar runs the inverted scale: the total as MinInteger, the
// page, and the view's bottom as Integer.
TEST_F(ListOnScreen, ARealisedListOwnsItsViewsAndKeepsItsBarOnTheInvertedScale)
{
    std::string printed;
    bool tab_views = false;
    bool tab_header = false;
    bool standard_header = true;
    int32_t rows = -1;
    bar_values top;
    bar_values bottom;
    int32_t paged = -1;
    int32_t wheel_fitting = -1;
    int32_t fitting_position = -1;
    int32_t wheel_long = -1;
    int32_t wheeled = -1;
    const int answer = onscreen::run_dialog(
        kLosDialog, kLosDialog, los_text(),
        [&] {
            const db_handle a = los_list("a");
            const db_handle b = los_list("b");
            const list::list_parts* parts = list::list_views(a);
            tab_views = parts != nullptr && parts->base != nullptr && parts->body != nullptr;
            tab_header = parts != nullptr && parts->header != nullptr;
            const list::list_parts* standard = list::list_views(b);
            standard_header = standard == nullptr || standard->header != nullptr;
            rows = los_int(a, list::ATTR_LIST_V_SCROLL_SIZE);
            top = vertical_bar(a);
            const int32_t before = los_int(a, list::ATTR_LIST_V_SCROLL_POS);
            (void)list::list_scroll_vertically(a, comp::KEY_PAGE_DOWN << 16, 1, 0, true);
            paged = los_int(a, list::ATTR_LIST_V_SCROLL_POS) - before;
            (void)list::list_scroll_vertically(a, comp::KEY_END << 16, 1, 0, true);
            bottom = vertical_bar(a);
            // Three items fit their List: the wheel has nothing to scroll.
            wheel_fitting = list::list_mousewheel(b, 0, 0, comp::KEY_DOWN << 16, 3);
            fitting_position = los_int(b, list::ATTR_LIST_V_SCROLL_POS);
            (void)list::list_scroll_vertically(a, comp::KEY_HOME << 16, 1, 0, true);
            wheel_long = list::list_mousewheel(a, 0, 0, comp::KEY_DOWN << 16, 3);
            wheeled = los_int(a, list::ATTR_LIST_V_SCROLL_POS);
            (void)ui_exit_device(kLosDialog, 1);
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_TRUE(tab_views);
    EXPECT_TRUE(tab_header);
    EXPECT_FALSE(standard_header);
    EXPECT_EQ(top.minimum, 100);
    EXPECT_EQ(top.page, rows);
    EXPECT_EQ(top.value, rows);
    EXPECT_EQ(paged, rows);
    EXPECT_GT(rows, 1);
    EXPECT_LT(rows, 100);
    EXPECT_EQ(bottom.minimum, 100);
    EXPECT_EQ(bottom.value, 100);
    EXPECT_EQ(wheel_fitting, 0);
    EXPECT_EQ(fitting_position, 0);
    EXPECT_EQ(wheel_long, 1);
    EXPECT_EQ(wheeled, 3);
}

// Lists whose tabbed rows need a horizontal bar at the width they ask for,
// laid out wider under a wide label in a Tab's page: with tab stops, with
// groups too, or with rows in view of their own, each keeps the height it
// is given and the dialog keeps to the screen.
TEST_F(ListOnScreen, AListLaidOutWiderThanItAsksKeepsItsHeight)
{
    const struct {
        const char* dialog;
        const char* settings;
    } cases[] = {
        {"LwdTabs", "(w.Columns 1) (w.TabStops 3 12) (w.ColumnLabel \"\\tRGB\\tName\") (w.ListType 1)"},
        {"LwdGroups",
         "(w.Columns 1) (w.TabStops 3 12) (w.ColumnLabel \"\\tRGB\\tName\") (w.ListType 1) "
         "(w.GroupNames \"basic\" \"user\") (w.GroupLabels \"Basic\" \"User\") (w.GroupStates 1 1)"},
        {"LwdRows", "(w.Columns 1) (w.VisibleRows 6)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        const std::string dialog = c.dialog;
        // The List sits in a page of a Tab, which grows with what its page asks.
        const std::string text =
            "(Dialog " + dialog + " (Components (Tab pages " + dialog + "Page)) (Resources (.Label \"Wide\")\n"
            "  (.Layout (Grid (Rows 1) (Cols 1) pages))))\n"
            "(Layout " + dialog + "Page (Components (Label wide) (List w)) (Resources (.Label \"Page\")\n"
            "  (wide.Label \"A label far wider than the list asks to be\") " +
            std::string(c.settings) + " (w.Names" + names("w", 8) + ") (w.Labels" + names("wide\\titem\\t", 8) +
            ")\n  (.Layout (Grid (Rows 0 1) (Cols 1) wide w))))\n";
        std::string printed;
        int32_t list_height = -1;
        int32_t dialog_height = -1;
        int32_t rows = -1;
        int32_t cell_height = -1;
        const int answer = onscreen::run_dialog(
            dialog.c_str(), dialog.c_str(), text,
            [&] {
                const db_handle list = _ui_mgr_find_component(dialog.c_str(), "w");
                list_height = los_int(list, comp::ATTR_HEIGHT);
                rows = los_int(list, list::ATTR_VISIBLE_ROWS);
                cell_height = los_int(list, list::ATTR_LIST_CELL_HEIGHT);
                dialog_height = onscreen::screen_rect(dialog.c_str()).height;
                (void)ui_exit_device(dialog.c_str(), 1);
            },
            &printed);
        ASSERT_EQ(answer, 1) << printed;
        EXPECT_GT(rows, 0);
        EXPECT_GT(cell_height, 0);
        // The List lies within its dialog, which keeps to the screen, and its
        // rows in view are those of its height.
        EXPECT_GT(list_height, 0);
        EXPECT_LT(list_height, dialog_height);
        EXPECT_LT(dialog_height, 1024);
        EXPECT_LE(rows * cell_height, list_height);
    }
}

namespace {

constexpr const char* kLcsDialog = "LcsDlg";

// What the List's callbacks heard: "S" and its _Closing for Select, "A"
// for Activate, "K" for Key.
std::string& lcs_log()
{
    static std::string log;
    return log;
}

int lcs_hear(intptr_t action, intptr_t)
{
    const db_handle list = _ui_mgr_find_component(kLcsDialog, "p");
    if (action == UI_ACTION_SELECT)
        lcs_log() += "S" + std::to_string(_ui_attr_retrieve_int(list, list::ATTR_CLOSING)) + " ";
    else if (action == UI_ACTION_KEY)
        lcs_log() += "K ";
    else
        lcs_log() += "A ";
    return 0;
}

// The browse List "p" of five items that reports Select 300 ms late.
std::string lcs_text()
{
    return "(Dialog LcsDlg (Components (List p)) (Resources (.Label \"Clicks\") (p.SelectionPolicy 2)"
           " (p.SelectDelay 300) (p.VisibleRows 5) (p.Names" +
           names("p", 5) + ") (p.Labels" + names("p", 5) + ")\n  (.Layout (Grid (Rows 1) (Cols 1) p))))\n";
}

// The screen point in the middle of the item's row.
ui_point lcs_item_point(db_handle list, int32_t item)
{
    const ui_rect at = onscreen::screen_rect("p");
    ui_rect cell{};
    (void)list::list_entry_rect(list, item, true, true, &cell);
    return {at.x + cell.x + std::min(cell.width, 30) / 2, at.y + cell.y + cell.height / 2};
}

} // namespace

// Clicks through the X server: a click selects at once and Select follows
// SelectDelay later with _Closing 1; a double click fires the pending
// Select and then Activate; an insensitive List takes no click.
TEST_F(ListOnScreen, AClickSelectsAndADoubleClickActivates)
{
    std::string printed;
    lcs_log().clear();
    std::vector<int32_t> after_click;
    std::string heard_soon;
    std::string heard_late;
    std::vector<int32_t> after_double;
    std::string heard_double;
    std::vector<int32_t> after_insensitive;
    std::string heard_insensitive;
    Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    const auto selected = [] {
        const int32_t* values = nullptr;
        const int32_t count = list::ints_of(_ui_mgr_find_component(kLcsDialog, "p"), list::ATTR_SELECTED_ITEMS, &values);
        return std::vector<int32_t>(values, values + count);
    };
    const int answer = onscreen::run_dialog(
        kLcsDialog, kLcsDialog, lcs_text(),
        [&] {
            const db_handle p = _ui_mgr_find_component(kLcsDialog, "p");
            (void)ui_add_action(kLcsDialog, "p", UI_ACTION_SELECT, lcs_hear, UI_ACTION_SELECT, 0);
            (void)ui_add_action(kLcsDialog, "p", UI_ACTION_ACTIVATE, lcs_hear, UI_ACTION_ACTIVATE, 0);
            const ui_point first = lcs_item_point(p, 1);
            const ui_point second = lcs_item_point(p, 3);
            const ui_point third = lcs_item_point(p, 4);
            onscreen::run_steps({
                {0,
                 [&, first] { onscreen::click(x, first.x, first.y); }},
                {100,
                 [&] {
                     after_click = selected();
                     heard_soon = lcs_log();
                 }},
                {400, [&] { heard_late = lcs_log(); }},
                {600,
                 [&, second] {
                     lcs_log().clear();
                     onscreen::click(x, second.x, second.y);
                     onscreen::click(x, second.x, second.y);
                 }},
                {150,
                 [&] {
                     after_double = selected();
                     heard_double = lcs_log();
                     lcs_log().clear();
                     (void)ui_modify(kLcsDialog, "p", UI_ATTR_SENSITIVE, 0);
                 }},
                {600, [&, third] { onscreen::click(x, third.x, third.y); }},
                {400,
                 [&] {
                     after_insensitive = selected();
                     heard_insensitive = lcs_log();
                     (void)ui_exit_device(kLcsDialog, 1);
                 }},
            });
        },
        &printed);
    XCloseDisplay(x);
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(after_click, (std::vector<int32_t>{1}));
    EXPECT_EQ(heard_soon, "");
    EXPECT_EQ(heard_late.substr(0, 3), "S1 ");
    EXPECT_EQ(after_double, (std::vector<int32_t>{3}));
    EXPECT_EQ(heard_double, "S1 A ");
    EXPECT_EQ(after_insensitive, (std::vector<int32_t>{3}));
    EXPECT_EQ(heard_insensitive, "");
}

// The delayed Select fires once for clicks within SelectDelay, the last
// one's; a key the List leaves to the application's Key callbacks fires the
// pending Select first.
TEST_F(ListOnScreen, ClicksWithinTheSelectDelayReportOnce)
{
    std::string printed;
    lcs_log().clear();
    std::string heard_meanwhile;
    std::string heard_after;
    std::string heard_key;
    std::vector<int32_t> after_clicks;
    Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    const int answer = onscreen::run_dialog(
        kLcsDialog, kLcsDialog, lcs_text(),
        [&] {
            const db_handle p = _ui_mgr_find_component(kLcsDialog, "p");
            (void)ui_add_action(kLcsDialog, "p", UI_ACTION_SELECT, lcs_hear, UI_ACTION_SELECT, 0);
            (void)ui_add_action(kLcsDialog, "p", UI_ACTION_KEY, lcs_hear, UI_ACTION_KEY, 0);
            const ui_point first = lcs_item_point(p, 1);
            const ui_point second = lcs_item_point(p, 3);
            onscreen::run_steps({
                {0, [&, first] { onscreen::click(x, first.x, first.y); }},
                {60, [&, second] { onscreen::click(x, second.x, second.y); }},
                {150, [&] { heard_meanwhile = lcs_log(); }},
                {450,
                 [&, p] {
                     heard_after = lcs_log();
                     const int32_t* values = nullptr;
                     const int32_t count = list::ints_of(p, list::ATTR_SELECTED_ITEMS, &values);
                     after_clicks.assign(values, values + count);
                     lcs_log().clear();
                 }},
                {600, [&, first] { onscreen::click(x, first.x, first.y); }},
                {60, [&] { onscreen::key(x, XK_F5); }},
                {100,
                 [&] {
                     heard_key = lcs_log();
                     (void)ui_exit_device(kLcsDialog, 1);
                 }},
            });
        },
        &printed);
    XCloseDisplay(x);
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(heard_meanwhile, "");
    EXPECT_EQ(heard_after, "S1 ");
    EXPECT_EQ(after_clicks, (std::vector<int32_t>{3}));
    EXPECT_EQ(heard_key, "S1 K ");
}


namespace {

constexpr const char* kLccDialog = "LccDlg";

// The tab List "p" of four items in two columns, all in view.
std::string lcc_text()
{
    return "(Dialog LccDlg (Components (List p)) (Resources (.Label \"Cells\") (p.ListType 1) (p.TabStops 8 16)"
           " (p.VisibleRows 4) (p.Names" +
           names("p", 4) + ") (p.Labels \"a\\tb\" \"c\\td\" \"e\\tf\" \"g\\th\")\n"
           "  (.Layout (Grid (Rows 1) (Cols 1) p))))\n";
}

int lcc_op(db_handle list, int32_t operation, std::vector<ui_attr_slot> arguments)
{
    arguments.push_back(0);
    return _ui_krn_do_operation(list, operation, arguments.data());
}

ui_attr_slot lcc_text_slot(const char* text)
{
    return reinterpret_cast<ui_attr_slot>(text);
}

// Where a child stands and how wide it is, and the cell rectangle the List
// drew for its entry (x, y, width, height).
struct lcc_placed {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<int32_t> cell;
};

lcc_placed lcc_place_of(db_handle list, db_handle child)
{
    lcc_placed out{los_int(child, comp::ATTR_X), los_int(child, comp::ATTR_Y), los_int(child, comp::ATTR_WIDTH),
                   los_int(child, comp::ATTR_HEIGHT), {}};
    const int32_t* children = nullptr;
    const int32_t count = _ui_attr_retrieve(list, list::ATTR_LIST_CHILDREN, &children);
    const int32_t* rects = nullptr;
    const int32_t values = _ui_attr_retrieve(list, list::ATTR_LIST_CHILD_RECTS, &rects);
    for (int32_t k = 0; k < count && 4 * k + 3 < values; ++k)
        if (children[k] == static_cast<int32_t>(child))
            out.cell.assign(rects + 4 * k, rects + 4 * k + 4);
    return out;
}

} // namespace

// Children placed in cells of a realised List wait above it until the List
// has drawn, then stand centred in their cells after each paint, a cell
// child as wide as its cell and a whole-row child as wide as it was; a
// child holding the focus keeps it when the List places it again.
TEST_F(ListOnScreen, CellChildrenFollowTheCellsAfterEachPaint)
{
    std::string printed;
    lcc_placed waiting;
    lcc_placed cell;
    lcc_placed row;
    int32_t row_width_before = -1;
    lcc_placed redrawn;
    db_handle focus_after = DB_HANDLE_ERROR;
    db_handle focus_child = DB_HANDLE_ERROR;
    db_handle list = DB_HANDLE_ERROR;
    db_handle in_cell = DB_HANDLE_ERROR;
    db_handle in_row = DB_HANDLE_ERROR;
    ui_rect list_on_screen{};
    ui_rect child_on_screen{};
    const int answer = onscreen::run_dialog(
        kLccDialog, kLccDialog, lcc_text(),
        [&] {
            list = _ui_mgr_find_component(kLccDialog, "p");
            (void)lcc_op(list, list::OP_CELL_INDEX_ADD_COMPONENT,
                         {1, 1, lcc_text_slot("c"), KRN_CLASS_PUSH_BUTTON, 0});
            (void)lcc_op(list, comp::OP_ADD_COMPONENT, {lcc_text_slot("r"), KRN_CLASS_PUSH_BUTTON, 0});
            in_cell = _ui_mgr_find_component(kLccDialog, "c");
            in_row = _ui_mgr_find_component(kLccDialog, "r");
            const ui_rect sized = {0, 0, 30, 10};
            (void)_ui_krn_resize(in_row, &sized);
            row_width_before = los_int(in_row, comp::ATTR_WIDTH);
            (void)lcc_op(list, list::OP_ITEM_INDEX_MODIFY, {3, list::ATTR_COMPONENT, lcc_text_slot("r"), 0});
            waiting = lcc_place_of(list, in_cell);
            onscreen::run_steps({
                {50, [&] { return lcc_place_of(list, in_cell).y >= 0; },
                 [&] {
                     cell = lcc_place_of(list, in_cell);
                     row = lcc_place_of(list, in_row);
                     list_on_screen = onscreen::screen_rect("p");
                     child_on_screen = onscreen::screen_rect("c");
                     (void)_ui_focus_set(in_cell);
                 }},
                {50, [&] { return uiloop::_ui_get_focus_component() == in_cell; },
                 [&] {
                     focus_child = uiloop::_ui_get_focus_component();
                     // Relabelling the item above redraws the List.
                     (void)lcc_op(list, list::OP_CELL_INDEX_MODIFY,
                                  {0, 0, list::ATTR_LABEL, reinterpret_cast<ui_attr_slot>(u"changed"), 0});
                 }},
                {200, [&] {
                     redrawn = lcc_place_of(list, in_cell);
                     focus_after = uiloop::_ui_get_focus_component();
                     (void)ui_exit_device(kLccDialog, 1);
                 }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_NE(in_cell, DB_HANDLE_ERROR) << printed;
    // Not drawn yet: out of view, above the List once realised.
    EXPECT_LE(waiting.y + std::max(waiting.height, 0), 0);
    ASSERT_EQ(cell.cell.size(), 4u) << printed;
    EXPECT_GT(cell.cell[2], 0);
    EXPECT_EQ(cell.x, cell.cell[0]);
    EXPECT_EQ(cell.y, cell.cell[1] + (cell.cell[3] - cell.height - 1) / 2);
    EXPECT_EQ(cell.width, cell.cell[2]);
    // On the screen the child stands inside the List, below its top row.
    EXPECT_GT(child_on_screen.y, list_on_screen.y);
    EXPECT_LT(child_on_screen.y + child_on_screen.height, list_on_screen.y + list_on_screen.height);
    EXPECT_GT(child_on_screen.x, list_on_screen.x);
    ASSERT_EQ(row.cell.size(), 4u) << printed;
    EXPECT_GT(row.cell[1], cell.cell[1]);
    EXPECT_EQ(row.x, row.cell[0]);
    EXPECT_EQ(row.y, row.cell[1] + (row.cell[3] - row.height - 1) / 2);
    EXPECT_EQ(row.width, row_width_before);
    EXPECT_EQ(redrawn.y, cell.y);
    EXPECT_EQ(focus_child, in_cell);
    EXPECT_EQ(focus_after, in_cell);
}

#endif

// The selected-image tint: each channel becomes t/2 + c/2; a transparent
// 24-bit pixel stays, an RGB one is blended; every 32-bit pixel is blended
// and keeps its fourth byte.
TEST(ListTint, ChannelsMoveHalfwayToTheTintAndTransparentPixelsStay)
{
    struct Case {
        int32_t depth;
        std::vector<uint8_t> pixel;
        std::vector<uint8_t> want;
    };
    const uint32_t tint = 0x00FF8000; // R 0, G 128, B 255
    const Case cases[] = {
        {24, {200, 100, 50, UI_IMG_KIND_DIRECT}, {100, 114, 152, UI_IMG_KIND_DIRECT}},
        {24, {200, 100, 50, UI_IMG_KIND_TRANSPARENT}, {200, 100, 50, UI_IMG_KIND_TRANSPARENT}},
        {32, {255, 255, 255, 77}, {127, 191, 254, 77}},
        {32, {0, 0, 0, 0}, {0, 64, 127, 0}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> pixel = c.pixel;
        list::list_tint_pixels(pixel.data(), 1, c.depth, tint);
        EXPECT_EQ(pixel, c.want) << c.depth << " " << int(c.pixel[0]);
    }
}
