// The MenuPane kind realized over the X server: measuring its items with
// the project's fonts, posting it in a popup window of its own (placement
// on the work area, the active-menu stack, the pointer grab), closing it
// by Esc, by a press outside and by choosing an item, and the keyboard
// moves, mnemonics and Enter.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/components/buttons/button_fixture.h"
#include "coretools/services/ct_action_queue.h"
#include "platform/plat_env.h"
#include "ui/components/menus/cascade.h"
#include "ui/components/buttons/checkbtn.h"
#include "ui/components/menus/internal/menu_pane_internal.h"
#include "ui/components/menus/menu_pane.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/kernel/krn_trace.h"
#include "ui/platform/internal/plat_wnd_state.h"
#include "ui/database/queries/img_queries.h"
#include "ui/images/img_record.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_focus.h"
#include "ui/resources/res_mgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

int32_t& menu_view_activations()
{
    static int32_t count = 0;
    return count;
}

int menu_view_count_activation(intptr_t, intptr_t)
{
    ++menu_view_activations();
    return 0;
}

struct MenuPaneViewTest : ButtonViewTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        ButtonViewTest::install_kinds(containers, buttons);
        buttons.menu_get_methods = _ui_menu_get_methods;
        buttons.checkbtn_get_methods = _ui_checkbtn_get_methods;
        buttons.cascadebtn_get_methods = _ui_cascadebtn_get_methods;
    }
    void SetUp() override
    {
        ButtonViewTest::SetUp();
        if (!have_display())
            return;
        menu_view_activations() = 0;
        // Actions an earlier test left queued would hold every posting
        // back behind them.
        for (int i = 0; i < 100 && _ui_krn_process_queued_entry() == 1; ++i) {
        }
        // Every named image is 16 pixels square (the menu glyphs the
        // toolkit makes at its start among them).
        layout_fixture::every_image_loads(16);
    }
    void TearDown() override
    {
        if (have_display()) {
            while (_ui_get_active_menus(nullptr) > 0)
                (void)_ui_pop_active_menu();
        }
        ButtonViewTest::TearDown();
    }
    static std::vector<int32_t> int_array(db_handle component, int32_t attribute)
    {
        const int32_t* values = nullptr;
        const int count = _ui_attr_retrieve(component, attribute, &values);
        return count > 0 ? std::vector<int32_t>(values, values + count) : std::vector<int32_t>{};
    }
    int run(db_handle component, int32_t operation, std::vector<ui_attr_slot> slots)
    {
        slots.insert(slots.end(), {0, 0, 0});
        testing::internal::CaptureStderr();
        const int result = _ui_krn_class_do_operation(component, operation, slots.data());
        printed += testing::internal::GetCapturedStderr();
        return result;
    }
    // Posts the menu with its top-left corner at (x, y).
    int post_at(db_handle pane, int32_t x, int32_t y)
    {
        if (run(pane, menu::OP_SET_COMPONENT_POS, {x, y}) != 0)
            return -1;
        return run(pane, menu::OP_MENU_POPUP, {});
    }
    static ui_view* root_of(db_handle pane) { return menu::outer_view(pane); }
    // A key event on the menu's window: key number and character.
    void key(db_handle pane, int32_t number, int32_t character = 0)
    {
        testing::internal::CaptureStderr();
        send(root_of(pane), UI_EVENT_KEY_DOWN, 0, 0, (number << 16) | character);
        printed += testing::internal::GetCapturedStderr();
    }
    static ui_rect work_area(int32_t x, int32_t y)
    {
        ui_rect work{};
        (void)_ui_monitor_of_point(x, y, nullptr, &work, nullptr, nullptr);
        return work;
    }
    static bool open(db_handle pane) { return attr(pane, menu::ATTR_MENU_MANAGED) != 0; }
    // The menu "m" of Alpha, the CascadeButton "more" of the menu "sub",
    // and Beta.
    db_handle cascading_menu()
    {
        const std::string text =
            "(Dialog DDlg (Components (SubLayout l) (Menu m) (Menu sub)) (Resources (.Layout (Grid (Rows 1) (Cols 1) "
            "l))))\n(Layout l (Components (PushButton other)) (Resources (.Layout (Grid (Rows 1) (Cols 1) other))))\n"
            "(MenuPane m (Components (PushButton a) (CascadeButton more sub) (PushButton b)) (Resources (a.Label "
            "\"Alpha\") (more.Label \"More\") (b.Label \"Beta\")))\n(MenuPane sub (Components (PushButton s1)) "
            "(Resources (s1.Label \"Inner\")))\n";
        testing::internal::CaptureStderr();
        const db_handle made = _ui_mgr_create_device_from_string("D", "DDlg", text.c_str());
        printed = testing::internal::GetCapturedStderr();
        EXPECT_NE(made, DB_HANDLE_ERROR) << printed;
        return component("m");
    }
};

TEST_F(MenuPaneViewTest, MeasuringSkipsLeadingTrailingAndDoubledSeparators)
{
    const db_handle pane = menu("(Separator s0) (PushButton a) (Separator s1) (Separator s2) (PushButton b) "
                                "(Separator s3)",
                                "(a.Label \"Alpha\") (b.Label \"Beta\")");
    ui_size size{};
    ui_size minimum{};
    testing::internal::CaptureStderr();
    (void)menu::menu_get_component_size(pane, &size, &minimum, false, true);
    printed = testing::internal::GetCapturedStderr();
    const std::vector<int32_t> heights = int_array(pane, menu::ATTR_ITEM_HEIGHT);
    ASSERT_EQ(heights.size(), 6u) << printed;
    EXPECT_EQ(heights[0], 0);
    EXPECT_EQ(heights[2], 0);
    EXPECT_NE(heights[3], 0);
    EXPECT_EQ(heights[5], 0);
    EXPECT_EQ(heights[1] >> 16, 1);
    EXPECT_EQ(heights[1] & 0xFFFF, heights[4] & 0xFFFF);
    EXPECT_GT(size.height, 0);
    EXPECT_EQ(attr(pane, menu::ATTR_VISIBLE_LINES), 1);
}

TEST_F(MenuPaneViewTest, WrappingFlowsItemsIntoColumnsAndTooTallMenusScrollWithArrowRows)
{
    std::string items;
    for (int i = 0; i < 10; ++i)
        items += "(PushButton i" + std::to_string(i) + ") ";
    const db_handle pane = menu(items);
    ui_size single{};
    testing::internal::CaptureStderr();
    (void)menu::menu_get_component_size(pane, &single, nullptr, false, true);
    const int32_t row = int_array(pane, menu::ATTR_ITEM_HEIGHT)[0] & 0xFFFF;
    ASSERT_GT(row, 0);
    // Wrapped at four rows: three columns.
    const comp::margins frame = menu::frame_margins(pane);
    const int32_t limit = row * 4 + frame.top + frame.bottom;
    ASSERT_EQ(_ui_attr_modify_int(pane, menu::ATTR_WRAP, 1), 0);
    ASSERT_EQ(_ui_attr_modify_int(pane, menu::ATTR_MAX_HEIGHT, limit), 0);
    ASSERT_EQ(_ui_attr_modify_int(pane, menu::ATTR_COMMAND_REVNUM, -1), 0);
    ui_size wrapped{};
    (void)menu::menu_get_component_size(pane, &wrapped, nullptr, false, true);
    EXPECT_EQ(attr(pane, menu::ATTR_VISIBLE_LINES), 3);
    const int32_t column = attr(pane, comp::ATTR_MAX_WIDTH);
    EXPECT_EQ(wrapped.width, frame.left + 3 * (column + 2) - 2 + frame.right);
    EXPECT_EQ(wrapped.height, limit);
    EXPECT_EQ(attr(pane, menu::ATTR_VERT_SCROLL), -1);
    // Without wrapping the same limit scrolls with arrow rows.
    ASSERT_EQ(_ui_attr_modify_int(pane, menu::ATTR_WRAP, 0), 0);
    ASSERT_EQ(_ui_attr_modify_int(pane, menu::ATTR_COMMAND_REVNUM, -1), 0);
    ui_size scrolled{};
    (void)menu::menu_get_component_size(pane, &scrolled, nullptr, false, true);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(scrolled.height, limit + frame.top + frame.bottom) << printed;
    EXPECT_EQ(attr(pane, menu::ATTR_LIST_ITEM_HEIGHT), row);
    EXPECT_EQ(attr(pane, menu::ATTR_VERT_SCROLL), 0);
    // A larger IdealWidth makes the menu exactly that wide.
    ASSERT_EQ(_ui_attr_modify_int(pane, menu::ATTR_IDEAL_WIDTH, single.width + 40), 0);
    ASSERT_EQ(_ui_attr_modify_int(pane, menu::ATTR_COMMAND_REVNUM, -1), 0);
    ui_size ideal{};
    testing::internal::CaptureStderr();
    (void)menu::menu_get_component_size(pane, &ideal, nullptr, false, true);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ideal.width, single.width + 40);
}


TEST_F(MenuPaneViewTest, APostedMenuOpensInItsOwnWindowOnTheActiveStackWithTheGrab)
{
    const db_handle pane = menu("(PushButton a) (PushButton b)", "(a.Label \"Alpha\") (b.Label \"Beta\")");
    ASSERT_EQ(post_at(pane, 100, 120), 0) << printed;
    ASSERT_TRUE(open(pane)) << printed;
    EXPECT_EQ(_ui_top_active_menu(), pane);
    ui_view* root = root_of(pane);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->window, nullptr);
    EXPECT_EQ(root->window->rect.x, 100);
    EXPECT_EQ(root->window->rect.y, 120);
    EXPECT_EQ(root->window->rect.width, attr(pane, comp::ATTR_WIDTH));
    EXPECT_GT(root->window->rect.height, 0);
    EXPECT_EQ(_ui_view_get_grab(), root);
    // The items line up in the item area, one below the other.
    EXPECT_LT(attr(component("a"), comp::ATTR_Y), attr(component("b"), comp::ATTR_Y));

    // Posting it again reports it and places it again.
    printed.clear();
    ASSERT_EQ(post_at(pane, 110, 130), 0);
    EXPECT_NE(printed.find("MenuPopup: MenuPane"), std::string::npos) << printed;
    EXPECT_NE(printed.find("is already displayed"), std::string::npos) << printed;
    EXPECT_EQ(root_of(pane)->window->rect.x, 110);

    key(pane, 1);
    EXPECT_FALSE(open(pane)) << printed;
    EXPECT_EQ(_ui_get_active_menus(nullptr), 0);
    EXPECT_NE(_ui_view_get_grab(), root_of(pane));
}

TEST_F(MenuPaneViewTest, AMenuNearTheRightAndBottomEdgesOpensLeftAndUpward)
{
    const db_handle pane = menu("(PushButton a) (PushButton b)", "(a.Label \"Alpha\") (b.Label \"Beta\")");
    const ui_rect work = work_area(10, 10);
    ASSERT_EQ(post_at(pane, work.x + work.width - 5, work.y + work.height - 5), 0) << printed;
    ASSERT_TRUE(open(pane));
    const int32_t w = attr(pane, comp::ATTR_WIDTH);
    const int32_t h = attr(pane, comp::ATTR_HEIGHT);
    const ui_rect placed = root_of(pane)->window->rect;
    EXPECT_EQ(placed.x, work.x + work.width - 5 - w);
    EXPECT_EQ(placed.y, work.y + work.height - 5 - h);
    EXPECT_EQ(attr(pane, menu::ATTR_RESIZING), 1);
    key(pane, 1);
    EXPECT_FALSE(open(pane));
}

TEST_F(MenuPaneViewTest, APressOutsideClosesTheMenuAndAPressInsideKeepsIt)
{
    const db_handle pane = menu("(PushButton a)", "(a.Label \"Alpha\")");
    ASSERT_EQ(post_at(pane, 200, 200), 0) << printed;
    ui_view* root = root_of(pane);
    ASSERT_NE(root, nullptr);
    testing::internal::CaptureStderr();
    // Inside: event positions are relative to the menu's window.
    send(root, UI_EVENT_LEFT_PRESS, 2, 2);
    EXPECT_TRUE(open(pane));
    send(root, UI_EVENT_LEFT_PRESS, -50, -50);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(open(pane)) << printed;
    EXPECT_EQ(_ui_get_active_menus(nullptr), 0);
}

TEST_F(MenuPaneViewTest, ArrowsWrapAroundSkipInvisibleItemsAndEnterActivatesAndCloses)
{
    const db_handle pane = menu("(PushButton a) (PushButton hidden) (PushButton c)",
                                "(a.Label \"Alpha\") (hidden.Label \"Hidden\") (hidden.Visible False) "
                                "(c.Label \"Gamma\")");
    ASSERT_EQ(post_at(pane, 50, 50), 0) << printed;
    const db_handle c = component("c");
    ASSERT_EQ(_ui_krn_add_action(c, UI_ACTION_ACTIVATE, menu_view_count_activation, 0, 0), 0);
    key(pane, 7);
    EXPECT_EQ(attr(pane, menu::ATTR_MENU_SELECTION), 0) << printed;
    key(pane, 7);
    EXPECT_EQ(attr(pane, menu::ATTR_MENU_SELECTION), 2) << printed;
    key(pane, 7);
    EXPECT_EQ(attr(pane, menu::ATTR_MENU_SELECTION), 0);
    key(pane, 6);
    EXPECT_EQ(attr(pane, menu::ATTR_MENU_SELECTION), 2);
    // Left and Right never close a top-level pop-up.
    key(pane, 4);
    key(pane, 5);
    EXPECT_TRUE(open(pane));
    key(pane, 13);
    EXPECT_EQ(menu_view_activations(), 1) << printed;
    EXPECT_FALSE(open(pane));
}

TEST_F(MenuPaneViewTest, AMnemonicActivatesItsItemAndClosesWhileOtherLettersLeaveTheMenuOpen)
{
    const db_handle pane = menu("(PushButton a) (PushButton b)", "(a.Label \"&Alpha\") (b.Label \"&Beta\")");
    ASSERT_EQ(post_at(pane, 50, 50), 0) << printed;
    ASSERT_EQ(_ui_krn_add_action(component("b"), UI_ACTION_ACTIVATE, menu_view_count_activation, 0, 0), 0);
    key(pane, 0, 'x');
    EXPECT_TRUE(open(pane));
    EXPECT_EQ(menu_view_activations(), 0);
    key(pane, 0, 'b');
    EXPECT_EQ(menu_view_activations(), 1) << printed;
    EXPECT_FALSE(open(pane));
}

TEST_F(MenuPaneViewTest, DownInAMenuWhereNoItemTakesTheHighlightClosesIt)
{
    const db_handle pane = menu("(Label t) (Label u)", "(t.Label \"Title\") (u.Label \"Note\")");
    ASSERT_EQ(post_at(pane, 50, 50), 0) << printed;
    key(pane, 7);
    EXPECT_FALSE(open(pane)) << printed;
}

TEST_F(MenuPaneViewTest, ThePointerHighlightsTheItemUnderItAndAReleaseThereActivatesItAndCloses)
{
    const db_handle pane = menu("(PushButton a) (PushButton b)", "(a.Label \"Alpha\") (b.Label \"Beta\")");
    ASSERT_EQ(post_at(pane, 300, 300), 0) << printed;
    ASSERT_EQ(_ui_krn_add_action(component("b"), UI_ACTION_ACTIVATE, menu_view_count_activation, 0, 0), 0);
    ui_view* root = root_of(pane);
    const db_handle b = component("b");
    // The middle of b, in the menu window's coordinates.
    const int32_t x = attr(b, comp::ATTR_X) + attr(b, comp::ATTR_WIDTH) / 2;
    const int32_t y = attr(b, comp::ATTR_Y) + attr(b, comp::ATTR_HEIGHT) / 2;
    testing::internal::CaptureStderr();
    send(root, UI_EVENT_LEFT_DRAG, x, y);
    EXPECT_EQ(attr(pane, menu::ATTR_MENU_SELECTION), 1);
    EXPECT_EQ(attr(b, comp::ATTR_HIGHLIGHT), 1);
    // Moving off the menu takes the highlight away.
    send(root, UI_EVENT_LEFT_DRAG, x, -20);
    EXPECT_EQ(attr(pane, menu::ATTR_MENU_SELECTION), -1);
    send(root, UI_EVENT_LEFT_DRAG, x, y);
    send(root, UI_EVENT_LEFT_RELEASE, x, y);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(menu_view_activations(), 1) << printed;
    EXPECT_FALSE(open(pane));
}

TEST_F(MenuPaneViewTest, WithScrollBarsWhenNeededTwentyRowsShowVisibleRowsBesideABarOfTheSystemWidth)
{
    std::string items;
    for (int i = 0; i < 20; ++i)
        items += "(PushButton i" + std::to_string(i) + ") ";
    const db_handle pane = menu(items);
    ASSERT_EQ(change_int(pane, menu::ATTR_SCROLL_BARS_WHEN_NEEDED, 1), 0) << printed;
    ui_size size{};
    testing::internal::CaptureStderr();
    (void)menu::menu_get_component_size(pane, &size, nullptr, false, true);
    printed = testing::internal::GetCapturedStderr();
    const int32_t row = int_array(pane, menu::ATTR_ITEM_HEIGHT)[0] & 0xFFFF;
    ASSERT_GT(row, 0) << printed;
    const comp::margins frame = menu::frame_margins(pane);
    EXPECT_EQ(size.height, 8 * row + frame.top + frame.bottom);
    EXPECT_EQ(attr(pane, menu::ATTR_VERT_SCROLL_WIDTH), _ui_get_scrollbar_width());
    EXPECT_GT(attr(pane, menu::ATTR_VERT_SCROLL_WIDTH), 0);
    EXPECT_EQ(attr(pane, menu::ATTR_VERT_SCROLL), 0);
    EXPECT_EQ(attr(pane, menu::ATTR_LIST_ITEM_HEIGHT), 0);
    EXPECT_EQ(attr(pane, comp::ATTR_ALLOW_MOUSE_WHEEL), 1);
    // The columns leave the bar's width beside the items.
    EXPECT_EQ(size.width, attr(pane, menu::ATTR_VERT_SCROLL_WIDTH) + frame.left + attr(pane, comp::ATTR_MAX_WIDTH) +
                              frame.right);
}

// Image sizes by name for the measuring: the menu's cascade glyph 13
// pixels wide, every other image 16.
int menu_view_image_size(ui_image_draw_rec* record)
{
    const bool cascade = record->ref.name != nullptr && std::string(record->ref.name) == "UI Menu Cascade sel image";
    record->width = cascade ? 13 : 16;
    record->height = record->width;
    return 0;
}

// In a style without frame, gutter and item margins the columns stand on
// the check mark c and the label l alone: the label column at c + 2, the
// accelerator column 16 further than the label's end; the 13-pixel
// cascade glyph reserves its column though no item cascades.
TEST_F(MenuPaneViewTest, ColumnsStandOnTheCheckMarkAndTheLabelAndEveryMenuReservesAnArrowColumn)
{
    ui_img_queries images{};
    images.size = sizeof images;
    images.image_load = [](const char*, int32_t) { return 0; };
    images.image_load_cursor = [](const char*, int32_t) { return 0; };
    images.symbol_image_load = [](const char*, int32_t) { return 0; };
    images.image_ref_get_size = menu_view_image_size;
    _ui_img_set_queries(&images);
    const int32_t style = load_style("[Menu]\nBGColor = 1 2 3\nContentMargins = 0, 0, 0, 0\n[MenuButton]\nContentMargins = 0, 0, 0, "
                                     "0\n[MenuCheckButtonSet]\nSize = 11, 11\n");
    ASSERT_GT(style, 0);
    const db_handle pane = menu("(PushButton a)", "(a.Label \"Alpha\")");
    const db_handle a = component("a");
    ASSERT_EQ(_ui_attr_modify_int(pane, comp::ATTR_STYLE_ID, style), 0);
    ASSERT_EQ(_ui_attr_modify_int(a, comp::ATTR_STYLE_ID, style), 0);
    ui_size size{};
    testing::internal::CaptureStderr();
    (void)menu::menu_get_component_size(pane, &size, nullptr, false, true);
    ui_size label{};
    std::vector<ui_attr_slot> ask = {reinterpret_cast<intptr_t>(u"Alpha"), reinterpret_cast<intptr_t>(&label), 0};
    const int asked = _ui_krn_class_do_operation(a, comp::OP_GET_STRING_SIZE, ask.data());
    printed = testing::internal::GetCapturedStderr();
    ASSERT_EQ(asked, 0) << printed;
    const int32_t c = 11;
    const int32_t l = label.width;
    ASSERT_GT(l, 0) << printed;
    EXPECT_EQ(menu::frame_margins(pane).left, 0);
    EXPECT_EQ(int_array(pane, menu::ATTR_MENU_POS), (std::vector<int32_t>{0, c, c + 2, 0, c + 18 + l, 0})) << printed;
    // Three 2-pixel gaps, the label column's start and the label, and the
    // arrow column.
    EXPECT_GE(size.width, c + 21 + l);
    EXPECT_GE(attr(pane, comp::ATTR_MAX_WIDTH), c + 21 + l);
}

// Wrapped into columns and placed, each column after the first starts
// behind the menu's 2-pixel vertical separator.
TEST_F(MenuPaneViewTest, PlacedColumnsArePartedByATwoPixelSeparator)
{
    const db_handle pane = menu("(PushButton i0) (PushButton i1) (PushButton i2) (PushButton i3)");
    ui_size size{};
    testing::internal::CaptureStderr();
    (void)menu::menu_get_component_size(pane, &size, nullptr, false, true);
    const int32_t row = int_array(pane, menu::ATTR_ITEM_HEIGHT)[0] & 0xFFFF;
    const comp::margins frame = menu::frame_margins(pane);
    ASSERT_EQ(_ui_attr_modify_int(pane, menu::ATTR_WRAP, 1), 0);
    ASSERT_EQ(_ui_attr_modify_int(pane, menu::ATTR_MAX_HEIGHT, 2 * row + frame.top + frame.bottom), 0);
    ASSERT_EQ(_ui_attr_modify_int(pane, menu::ATTR_COMMAND_REVNUM, -1), 0);
    (void)menu::menu_get_component_size(pane, &size, nullptr, false, true);
    const ui_rect place = {40, 40, size.width, size.height};
    const int placed = menu::menu_resize(pane, &place, false);
    printed = testing::internal::GetCapturedStderr();
    ASSERT_EQ(placed, 0) << printed;
    EXPECT_EQ(attr(pane, menu::ATTR_VISIBLE_LINES), 2);
    const db_handle separator = _ui_krn_get_sub_component(pane, menu::SUB_COLUMN_SEPARATOR);
    ASSERT_NE(separator, DB_HANDLE_ERROR) << printed;
    EXPECT_EQ(std::string(db_key_name(separator)), ".MenuPaneSep0");
    EXPECT_EQ(attr(separator, comp::ATTR_WIDTH), 2);
    const int32_t column = attr(pane, comp::ATTR_MAX_WIDTH);
    EXPECT_EQ(attr(component("i2"), comp::ATTR_X), attr(component("i0"), comp::ATTR_X) + column + 2);
    EXPECT_EQ(attr(component("i2"), comp::ATTR_Y), attr(component("i0"), comp::ATTR_Y));
}

// Where a posted menu opens on the work area, and which way it slides in.
TEST_F(MenuPaneViewTest, AMenuOpensAwayFromTheWorkAreasEdgesAndAMenuLargerThanItIsPinnedToItsCorner)
{
    const ui_rect work = work_area(10, 10);
    const int32_t right = work.x + work.width;
    const int32_t bottom = work.y + work.height;
    enum Side { AT_POINT, LEFT_OF_POINT, ABOVE_POINT, PINNED };
    struct Case {
        const char* what;
        int32_t x;
        int32_t y;
        bool huge;
        Side side_x;
        Side side_y;
        int32_t direction;
    } cases[] = {
        {"inside", 100, 100, false, AT_POINT, AT_POINT, 9},
        {"at the right edge", right - 5, 100, false, LEFT_OF_POINT, AT_POINT, 7},
        {"at the bottom", 100, bottom - 5, false, AT_POINT, ABOVE_POINT, 3},
        {"larger than the work area", 200, 200, true, PINNED, PINNED, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const db_handle pane = menu("(PushButton a) (PushButton b)", "(a.Label \"Alpha\") (b.Label \"Beta\")");
        if (c.huge) {
            ASSERT_EQ(_ui_attr_modify_int(pane, menu::ATTR_IDEAL_WIDTH, work.width + 50), 0);
            ASSERT_EQ(_ui_attr_modify_int(pane, menu::ATTR_IDEAL_HEIGHT, work.height + 50), 0);
        }
        printed.clear();
        ASSERT_EQ(post_at(pane, c.x, c.y), 0) << printed;
        ASSERT_TRUE(open(pane)) << printed;
        const int32_t w = attr(pane, comp::ATTR_WIDTH);
        const int32_t h = attr(pane, comp::ATTR_HEIGHT);
        const ui_rect placed = root_of(pane)->window->rect;
        EXPECT_EQ(placed.x, c.side_x == AT_POINT ? c.x : c.side_x == LEFT_OF_POINT ? c.x - w : work.x);
        EXPECT_EQ(placed.y, c.side_y == AT_POINT ? c.y : c.side_y == ABOVE_POINT ? c.y - h : work.y);
        EXPECT_EQ(attr(pane, menu::ATTR_RESIZING), c.direction);
        key(pane, 1);
        EXPECT_FALSE(open(pane));
        (void)_ui_mgr_destroy(_ui_krn_get_device(pane));
    }
}

// With right-aligned drops a menu opened below a button ends at the
// button's right edge.
TEST_F(MenuPaneViewTest, WithRightAlignedDropsAMenuBelowAButtonEndsAtItsRightEdge)
{
    ASSERT_TRUE(plat_env_set("UI_MENU_DROP_RIGHT", ""));
    _ui_settings_reset();
    const db_handle pane = menu("(PushButton a)", "(a.Label \"Alpha\")");
    const ui_point below = {300, 230};
    const ui_rect button = {300, 200, 150, 30};
    const int located = run(pane, menu::OP_MENU_SET_LOCATION, {reinterpret_cast<intptr_t>(&below),
                                                               reinterpret_cast<intptr_t>(&button)});
    const int posted = run(pane, menu::OP_MENU_POPUP, {});
    (void)plat_env_unset("UI_MENU_DROP_RIGHT");
    _ui_settings_reset();
    ASSERT_EQ(located, 0) << printed;
    ASSERT_EQ(posted, 0) << printed;
    ASSERT_TRUE(open(pane)) << printed;
    const ui_rect placed = root_of(pane)->window->rect;
    EXPECT_EQ(placed.x + placed.width, button.x + button.width);
    EXPECT_EQ(placed.y, 230);
    EXPECT_EQ(attr(pane, menu::ATTR_RESIZING), 7);
    key(pane, 1);
}

// A press outside with ReplayDismissEvent on is kept for the window under
// the pointer; without it the press ends with the menu.
TEST_F(MenuPaneViewTest, APressOutsideIsKeptForReplayOnlyWithReplayDismissEvent)
{
    for (const bool replay : {false, true}) {
        SCOPED_TRACE(replay ? "replayed" : "not replayed");
        const db_handle pane = menu("(PushButton a)", "(a.Label \"Alpha\")");
        ASSERT_EQ(_ui_attr_modify_int(pane, menu::ATTR_REPLAY_DISMISS_EVENT, replay ? 1 : 0), 0);
        ASSERT_EQ(post_at(pane, 200, 200), 0) << printed;
        _ui_window_input().deferred = {};
        testing::internal::CaptureStderr();
        send(root_of(pane), UI_EVENT_LEFT_PRESS, -50, -60);
        printed = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(open(pane)) << printed;
        const ui_view_event kept = _ui_window_input().deferred;
        _ui_window_input().deferred = {};
        EXPECT_EQ(kept.type, replay ? UI_EVENT_LEFT_PRESS : 0);
        (void)_ui_mgr_destroy(_ui_krn_get_device(pane));
    }
}

// While a trail plays, a posted menu shows at once and takes neither the
// grab nor the keyboard focus.
TEST_F(MenuPaneViewTest, WhileATrailPlaysAPostedMenuTakesNoGrab)
{
    const db_handle pane = menu("(PushButton a)", "(a.Label \"Alpha\")");
    _ui_krn_set_trail_playing(1);
    const int posted = post_at(pane, 100, 100);
    const bool shown = open(pane);
    ui_view* grab = _ui_view_get_grab();
    const int32_t gallery_grab = attr(pane, menu::ATTR_MENU_GALLERY_GRAB);
    _ui_krn_set_trail_playing(0);
    ASSERT_EQ(posted, 0) << printed;
    EXPECT_TRUE(shown) << printed;
    EXPECT_NE(grab, root_of(pane));
    EXPECT_EQ(gallery_grab, 0);
    testing::internal::CaptureStderr();
    (void)menu::menu_close(pane);
    for (int i = 0; i < 100 && _ui_krn_process_queued_entry() == 1; ++i) {
    }
    printed = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(open(pane)) << printed;
}

// Esc in a menu with nothing highlighted closes it and the menu opened
// from its CascadeButton.
TEST_F(MenuPaneViewTest, EscWithoutHighlightClosesTheMenuAndTheMenusOpenedFromIt)
{
    const db_handle pane = cascading_menu();
    const db_handle sub = component("sub");
    ASSERT_EQ(post_at(pane, 100, 100), 0) << printed;
    ASSERT_TRUE(open(pane)) << printed;
    // Down to the CascadeButton, Right opens its menu.
    key(pane, 7);
    key(pane, 7);
    key(pane, 5);
    ASSERT_TRUE(open(sub)) << printed;
    ASSERT_EQ(_ui_krn_class_modify(pane, menu::ATTR_MENU_SELECTION, reinterpret_cast<const void*>(intptr_t{-1}), 1),
              0);
    key(pane, 1);
    EXPECT_FALSE(open(sub)) << printed;
    EXPECT_FALSE(open(pane)) << printed;
    EXPECT_EQ(_ui_get_active_menus(nullptr), 0);
}

// ---- The gallery's look at the action queue ------------------------------------------------------

// The command of the queued command action stands for the component
// these name.
db_handle& menu_view_command_component()
{
    static db_handle component = DB_HANDLE_ERROR;
    return component;
}

int menu_view_enum_components(void*, void*, void (*function)(db_handle, void*), void* data)
{
    function(menu_view_command_component(), data);
    return 0;
}

// An open gallery menu (a Layout its first item, or GalleryEventHandling
// on) lets the pointer work elsewhere: before each queued action runs it
// closes when the action is a command of a component outside it, or an
// action inside it that dismisses menus; Select on a CascadeButton and an
// action the component lets pass leave it open.
TEST_F(MenuPaneViewTest, AGalleryMenuClosesForActionsThatDismissItAndStaysForTheRest)
{
    ui_cmd_queries commands{};
    commands.size = sizeof commands;
    commands.command_enum_components = menu_view_enum_components;
    _uicmd_set_queries(&commands);
    static int s_command = 0;
    enum Queued { DIALOG, COMMAND };
    const struct Case {
        const char* what;
        Queued kind;
        const char* component;
        int32_t action;
        bool closes;
    } cases[] = {
        {"a command of a component outside", COMMAND, "other", 0, true},
        {"a command of an item", COMMAND, "a", 0, false},
        {"Select of a CascadeButton", DIALOG, "more", UI_ACTION_SELECT, false},
        {"Arm, which the item lets pass", DIALOG, "a", UI_ACTION_ARM, false},
        {"Activate of an item", DIALOG, "a", UI_ACTION_ACTIVATE, true},
        {"Activate outside", DIALOG, "other", UI_ACTION_ACTIVATE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const db_handle pane = cascading_menu();
        ASSERT_EQ(_ui_attr_modify_int(pane, menu::ATTR_GALLERY_EVENT_HANDLING, 1), 0);
        ASSERT_EQ(post_at(pane, 100, 100), 0) << printed;
        ASSERT_TRUE(open(pane));
        EXPECT_EQ(attr(pane, menu::ATTR_MENU_GALLERY_GRAB), 1);
        // A gallery leaves the pointer free.
        EXPECT_NE(_ui_view_get_grab(), root_of(pane));
        const db_handle target = component(c.component);
        testing::internal::CaptureStderr();
        if (c.kind == COMMAND) {
            menu_view_command_component() = target;
            ASSERT_EQ(_ui_krn_push_command(&s_command, nullptr, nullptr, nullptr, 0, nullptr, DB_HANDLE_ERROR, 5, 0), 0);
        } else {
            ASSERT_EQ(_ui_krn_push_action(target, c.action, 0, 0), 0);
        }
        // What the queue does before it runs the action at its head.
        (void)aq_call_listeners(1);
        printed = testing::internal::GetCapturedStderr();
        aq_action* rest = nullptr;
        ASSERT_NE(aq_take_queue(&rest), 0);
        xar_free(&rest);
        EXPECT_EQ(open(pane), !c.closes) << printed;
        if (c.closes) {
            EXPECT_EQ(attr(pane, menu::ATTR_MENU_GALLERY_GRAB), 0);
        }
        testing::internal::CaptureStderr();
        (void)menu::menu_close(pane);
        (void)_ui_mgr_destroy(_ui_krn_get_device(pane));
        printed = testing::internal::GetCapturedStderr();
    }
    _uicmd_set_queries(nullptr);
    menu_view_command_component() = DB_HANDLE_ERROR;
}

// A menu in a Layout's grid is embedded: laid out in the Layout like a
// container, its items in views inside the Layout's, with no window of its
// own and not on the active menus.
TEST_F(MenuPaneViewTest, AMenuInALayoutIsLaidOutInsideItWithoutAWindow)
{
    const std::string text =
        "(Dialog DDlg (Components (SubLayout l)) (Resources (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
        "(Layout l (Components (PushButton other) (Menu em)) (Resources (.Layout (Grid (Rows 0 0) (Cols 0) other "
        "em))))\n"
        "(MenuPane em (Components (PushButton e1) (PushButton e2)) (Resources (e1.Label \"First\") (e2.Label "
        "\"Second\")))\n";
    testing::internal::CaptureStderr();
    ASSERT_NE(_ui_mgr_create_device_from_string("D", "DDlg", text.c_str()), DB_HANDLE_ERROR);
    printed = testing::internal::GetCapturedStderr();
    const db_handle pane = component("em");
    ASSERT_NE(pane, DB_HANDLE_ERROR) << printed;
    testing::internal::CaptureStderr();
    show_layout();
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(static_cast<db_handle>(attr(pane, comp::ATTR_PARENT)), component("l")) << printed;
    EXPECT_TRUE(menu::embedded(pane));
    EXPECT_EQ(attr(pane, comp::ATTR_MANAGED), 1) << printed;
    EXPECT_EQ(_ui_get_active_menus(nullptr), 0);
    ui_view* outer = menu::outer_view(pane);
    ASSERT_NE(outer, nullptr) << printed;
    // The content view is the outer view, a view of the Layout's without a
    // window of its own.
    EXPECT_EQ(outer, menu::content_view(pane));
    EXPECT_EQ(outer->window, nullptr);
    ASSERT_NE(outer->parent, nullptr);
    EXPECT_EQ(outer->parent->component, component("l"));
    EXPECT_EQ(outer->hidden, 0);
    const db_handle e1 = component("e1");
    const db_handle e2 = component("e2");
    EXPECT_GT(attr(e1, comp::ATTR_HEIGHT), 0);
    EXPECT_LT(attr(e1, comp::ATTR_Y), attr(e2, comp::ATTR_Y));
    // The Layout gave the menu room for its items below the button.
    EXPECT_GE(attr(pane, comp::ATTR_Y), attr(component("other"), comp::ATTR_Y) + attr(component("other"), comp::ATTR_HEIGHT));
    EXPECT_GE(attr(pane, comp::ATTR_HEIGHT), attr(e2, comp::ATTR_Y) + attr(e2, comp::ATTR_HEIGHT));
}

// An item added to a menu that has been shown changes its family: the menu
// gives up its views and is measured anew, so that the next posting shows
// the new item below the others.
TEST_F(MenuPaneViewTest, AnItemAddedToAShownMenuMakesTheNextPostingBuildItAnew)
{
    const db_handle pane = menu("(PushButton a)", "(a.Label \"Alpha\")");
    ASSERT_EQ(post_at(pane, 100, 100), 0) << printed;
    const int32_t first_height = attr(pane, comp::ATTR_HEIGHT);
    key(pane, 1);
    ASSERT_FALSE(open(pane));
    ASSERT_NE(root_of(pane), nullptr);
    EXPECT_EQ(run(pane, menu::OP_MENU_ADD_ITEM, {reinterpret_cast<intptr_t>("n"), reinterpret_cast<intptr_t>("PushButton"),
                                                  reinterpret_cast<intptr_t>(u"New")}),
              0)
        << printed;
    EXPECT_EQ(root_of(pane), nullptr);
    EXPECT_EQ(attr(pane, menu::ATTR_COMMAND_REVNUM), -1);
    ASSERT_EQ(post_at(pane, 100, 100), 0) << printed;
    ASSERT_TRUE(open(pane)) << printed;
    EXPECT_GT(attr(pane, comp::ATTR_HEIGHT), first_height);
    EXPECT_GT(attr(component("n"), comp::ATTR_Y), attr(component("a"), comp::ATTR_Y));
    key(pane, 1);
}

} // namespace
