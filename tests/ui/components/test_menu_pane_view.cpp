// The MenuPane kind realized over the X server: measuring its items with
// the project's fonts, posting it in a popup window of its own (placement
// on the work area, the active-menu stack, the pointer grab), closing it
// by Esc, by a press outside and by choosing an item, and the keyboard
// moves, mnemonics and Enter.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/components/button_fixture.h"
#include "ui/components/internal/menu_pane_internal.h"
#include "ui/components/menu_pane.h"
#include "ui/database/queries/img_queries.h"
#include "ui/images/img_record.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_settings.h"

namespace {

// The counter shared by the activation callback and the tests; a function static, so it outlives a
// single test.
int32_t& menu_view_activations()
{
    static int32_t count = 0;
    return count;
}

// Both arguments are ignored, so a test tells which item ran by adding this action to one item
// only.
int menu_view_count_activation(intptr_t, intptr_t)
{
    ++menu_view_activations();
    return 0;
}

// Adds the menu kind to the button fixture, along with helpers that post a menu, send it events
// and read its state. run, post_at and key capture stderr themselves and append it to printed.
// GoogleTest allows one stderr capture at a time, so a test that has started its own must read it
// back before calling any of them.
struct MenuPaneViewTest : ButtonViewTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        // The base fills in its kinds first, and the menu's entry is set afterwards so that the
        // base cannot overwrite it.
        ButtonViewTest::install_kinds(containers, buttons);
        buttons.menu_get_methods = _ui_menu_get_methods;
    }
    void SetUp() override
    {
        ButtonViewTest::SetUp();
        if (!have_display())
            return;
        // Without this the activations of an earlier test would be counted in the next one.
        menu_view_activations() = 0;
        // Every named image is 16 pixels square (the menu glyphs the
        // toolkit makes at its start among them).
        layout_fixture::every_image_loads(16);
    }
    void TearDown() override
    {
        if (have_display()) {
            // A test that stops at a failed ASSERT can leave its menu on the active stack. The
            // stack is emptied before the base tears down, so the next test starts with none; the
            // loop ends because each pop shortens the stack.
            while (_ui_get_active_menus(nullptr) > 0)
                (void)_ui_pop_active_menu();
        }
        ButtonViewTest::TearDown();
    }
    // Copies the values out, so a later measurement cannot change what a test already holds. A
    // count of zero or less gives an empty vector, so an element may be read only once the menu
    // has been measured.
    static std::vector<int32_t> int_array(db_handle component, int32_t attribute)
    {
        const int32_t* values = nullptr;
        const int count = _ui_attr_retrieve(component, attribute, &values);
        return count > 0 ? std::vector<int32_t>(values, values + count) : std::vector<int32_t>{};
    }
    int run(db_handle component, int32_t operation, std::vector<ui_attr_slot> slots)
    {
        // The operation receives a bare pointer without a length. The three zeros give it an array
        // even for an empty list, and {x, y} becomes x, y, 0, 0, 0.
        slots.insert(slots.end(), {0, 0, 0});
        testing::internal::CaptureStderr();
        const int result = _ui_krn_class_do_operation(component, operation, slots.data());
        printed += testing::internal::GetCapturedStderr();
        return result;
    }
    // Posts the menu with its top-left corner at (x, y).
    int post_at(db_handle pane, int32_t x, int32_t y)
    {
        // The position has to be stored first, because the pop-up operation is given no
        // coordinates. If storing it fails, the menu is not opened and the caller sees -1.
        if (run(pane, menu::OP_SET_COMPONENT_POS, {x, y}) != 0)
            return -1;
        return run(pane, menu::OP_MENU_POPUP, {});
    }
    static ui_view* root_of(db_handle pane) { return menu::outer_view(pane); }
    // A key event on the menu's window: key number and character.
    void key(db_handle pane, int32_t number, int32_t character = 0)
    {
        testing::internal::CaptureStderr();
        // The key number goes into the high 16 bits and the character into the low ones: key 7 is
        // sent as 458752, and the letter b alone as 98. In these tests 1 closes the menu, 4 and 5
        // are Left and Right, 6 and 7 move up and down, and 13 activates.
        send(root_of(pane), UI_EVENT_KEY_DOWN, 0, 0, (number << 16) | character);
        printed += testing::internal::GetCapturedStderr();
    }
    static ui_rect work_area(int32_t x, int32_t y)
    {
        ui_rect work{};
        (void)_ui_monitor_of_point(x, y, nullptr, &work, nullptr, nullptr);
        return work;
    }
    // Asks the pane's attribute and not its window, so it can also be asked after the menu has
    // closed.
    static bool open(db_handle pane) { return attr(pane, menu::ATTR_MENU_MANAGED) != 0; }
};

// The items have indexes 0 to 5. s0 leads and s3 trails, so both get height 0; of the neighbours
// s1 and s2 the first is dropped and the second kept.
TEST_F(MenuPaneViewTest, MeasuringSkipsLeadingTrailingAndDoubledSeparators)
{
    const db_handle pane = menu("(Separator s0) (PushButton a) (Separator s1) (Separator s2) (PushButton b) "
                                "(Separator s3)",
                                "(a.Label \"Alpha\") (b.Label \"Beta\")");
    ui_size size{};
    ui_size minimum{};
    // The measuring function is called directly and not through run, so the test captures the
    // output itself.
    testing::internal::CaptureStderr();
    (void)menu::menu_get_component_size(pane, &size, &minimum, false, true);
    printed = testing::internal::GetCapturedStderr();
    const std::vector<int32_t> heights = int_array(pane, menu::ATTR_ITEM_HEIGHT);
    ASSERT_EQ(heights.size(), 6u) << printed;
    EXPECT_EQ(heights[0], 0);
    EXPECT_EQ(heights[2], 0);
    EXPECT_NE(heights[3], 0);
    EXPECT_EQ(heights[5], 0);
    // An entry packs two numbers: the pixel height in the low 16 bits and here a 1 above it. A row
    // 20 pixels high would read 65556, which is why heights are compared after masking.
    EXPECT_EQ(heights[1] >> 16, 1);
    EXPECT_EQ(heights[1] & 0xFFFF, heights[4] & 0xFFFF);
    EXPECT_GT(size.height, 0);
    // Whatever its name says, the attribute counts columns: 1 here, and 3 for the wrapped menu of
    // three columns in the next test.
    EXPECT_EQ(attr(pane, menu::ATTR_VISIBLE_LINES), 1);
}

TEST_F(MenuPaneViewTest, WrappingFlowsItemsIntoColumnsAndTooTallMenusScrollWithArrowRows)
{
    std::string items;
    for (int i = 0; i < 10; ++i)
        items += "(PushButton i" + std::to_string(i) + ") ";
    const db_handle pane = menu(items);
    ui_size single{};
    // One capture spans the single, wrapped and scrolled measurements. The attributes are
    // therefore changed directly in between, without the helpers that capture for themselves.
    testing::internal::CaptureStderr();
    (void)menu::menu_get_component_size(pane, &single, nullptr, false, true);
    const int32_t row = int_array(pane, menu::ATTR_ITEM_HEIGHT)[0] & 0xFFFF;
    ASSERT_GT(row, 0);
    // Wrapped at four rows: three columns.
    const comp::margins frame = menu::frame_margins(pane);
    // Room for exactly four rows and the frame: with rows of 20 and a frame of 3 above and below,
    // the limit is 86. Ten items then fall into columns of 4, 4 and 2.
    const int32_t limit = row * 4 + frame.top + frame.bottom;
    ASSERT_EQ(_ui_attr_modify_int(pane, menu::ATTR_WRAP, 1), 0);
    ASSERT_EQ(_ui_attr_modify_int(pane, menu::ATTR_MAX_HEIGHT, limit), 0);
    // Set before each repeated measurement, so that no revision number from the earlier one
    // remains in the attribute.
    ASSERT_EQ(_ui_attr_modify_int(pane, menu::ATTR_COMMAND_REVNUM, -1), 0);
    ui_size wrapped{};
    (void)menu::menu_get_component_size(pane, &wrapped, nullptr, false, true);
    EXPECT_EQ(attr(pane, menu::ATTR_VISIBLE_LINES), 3);
    const int32_t column = attr(pane, comp::ATTR_MAX_WIDTH);
    // Columns are 2 pixels apart, with no gap after the last. A column of 50 and side frames of 3
    // give 3 + 3 * 52 - 2 + 3 = 160.
    EXPECT_EQ(wrapped.width, frame.left + 3 * (column + 2) - 2 + frame.right);
    EXPECT_EQ(wrapped.height, limit);
    // -1 means that the menu does not scroll; 0, expected further down, is a scrolling menu
    // standing at its top.
    EXPECT_EQ(attr(pane, menu::ATTR_VERT_SCROLL), -1);
    // Without wrapping the same limit scrolls with arrow rows.
    ASSERT_EQ(_ui_attr_modify_int(pane, menu::ATTR_WRAP, 0), 0);
    ASSERT_EQ(_ui_attr_modify_int(pane, menu::ATTR_COMMAND_REVNUM, -1), 0);
    ui_size scrolled{};
    (void)menu::menu_get_component_size(pane, &scrolled, nullptr, false, true);
    printed = testing::internal::GetCapturedStderr();
    // The frame comes on top of the limit here, while the wrapped menu kept within it: a limit of
    // 86 with a frame of 3 and 3 gives 92.
    EXPECT_EQ(scrolled.height, limit + frame.top + frame.bottom) << printed;
    // An arrow row is as high as an item. The attribute stays 0 when a scroll bar is used in place
    // of arrows.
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
    // With the grab, presses outside the window also reach the menu, which needs them to know when
    // to close.
    EXPECT_EQ(_ui_view_get_grab(), root);
    // The items line up in the item area, one below the other.
    EXPECT_LT(attr(component("a"), comp::ATTR_Y), attr(component("b"), comp::ATTR_Y));

    // Posting it again reports it and places it again.
    printed.clear();
    // printed was cleared just before, because it accumulates: the messages looked for below must
    // come from this second post.
    ASSERT_EQ(post_at(pane, 110, 130), 0);
    EXPECT_NE(printed.find("MenuPopup: MenuPane"), std::string::npos) << printed;
    EXPECT_NE(printed.find("is already displayed"), std::string::npos) << printed;
    // The root view is fetched again and not taken from root, so the check does not depend on the
    // window being the same one as before.
    EXPECT_EQ(root_of(pane)->window->rect.x, 110);

    key(pane, 1);
    EXPECT_FALSE(open(pane)) << printed;
    // One Esc empties the stack although the menu was posted twice, so the second post must not
    // leave an extra entry.
    EXPECT_EQ(_ui_get_active_menus(nullptr), 0);
    EXPECT_NE(_ui_view_get_grab(), root_of(pane));
}

TEST_F(MenuPaneViewTest, AMenuNearTheRightAndBottomEdgesOpensLeftAndUpward)
{
    const db_handle pane = menu("(PushButton a) (PushButton b)", "(a.Label \"Alpha\") (b.Label \"Beta\")");
    const ui_rect work = work_area(10, 10);
    // Five pixels from the corner the menu fits neither to the right nor below the requested
    // point.
    ASSERT_EQ(post_at(pane, work.x + work.width - 5, work.y + work.height - 5), 0) << printed;
    ASSERT_TRUE(open(pane));
    const int32_t w = attr(pane, comp::ATTR_WIDTH);
    const int32_t h = attr(pane, comp::ATTR_HEIGHT);
    const ui_rect placed = root_of(pane)->window->rect;
    // The menu flips over the point and is not just pushed back to the edge. In a work area 1920
    // wide starting at 0, a menu 80 wide asked for at 1915 opens at 1835, not at 1840.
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
    // Relative to a window at (200, 200) this is the screen point (150, 150), outside the menu.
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
    // Only c has the action, so the single activation counted at the end proves that Enter ran c.
    ASSERT_EQ(_ui_krn_add_action(c, UI_ACTION_ACTIVATE, menu_view_count_activation, 0, 0), 0);
    // Nothing is selected at first, so the first Down takes index 0. The next passes over the
    // invisible item at index 1, which still keeps its index, and lands on 2; the third wraps
    // round to 0, and Up wraps back to 2.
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
    // Left and Right left the selection at 2, so Enter finds c highlighted.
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
    // The ampersand in the label marks the letter B, and the lower-case character matches it.
    key(pane, 0, 'b');
    EXPECT_EQ(menu_view_activations(), 1) << printed;
    EXPECT_FALSE(open(pane));
}

TEST_F(MenuPaneViewTest, DownInAMenuWhereNoItemTakesTheHighlightClosesIt)
{
    const db_handle pane = menu("(Label t) (Label u)", "(t.Label \"Title\") (u.Label \"Note\")");
    ASSERT_EQ(post_at(pane, 50, 50), 0) << printed;
    // Labels cannot be highlighted, so Down finds no item to move to and closes the menu instead
    // of leaving it without a selection.
    key(pane, 7);
    EXPECT_FALSE(open(pane)) << printed;
}

TEST_F(MenuPaneViewTest, ThePointerHighlightsTheItemUnderItAndAReleaseThereActivatesItAndCloses)
{
    const db_handle pane = menu("(PushButton a) (PushButton b)", "(a.Label \"Alpha\") (b.Label \"Beta\")");
    ASSERT_EQ(post_at(pane, 300, 300), 0) << printed;
    // Only b counts activations, so a release that ran a would leave the count at 0.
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
    // The pointer comes back before the release, so that the button goes up over a highlighted
    // item.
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
    // No height limit is set, yet only eight of the twenty rows show. With rows of 20 and a frame
    // of 3 and 3 the menu is 166 high.
    EXPECT_EQ(size.height, 8 * row + frame.top + frame.bottom);
    EXPECT_EQ(attr(pane, menu::ATTR_VERT_SCROLL_WIDTH), _ui_get_scrollbar_width());
    EXPECT_GT(attr(pane, menu::ATTR_VERT_SCROLL_WIDTH), 0);
    EXPECT_EQ(attr(pane, menu::ATTR_VERT_SCROLL), 0);
    // Zero because the bar takes the place of the arrow rows.
    EXPECT_EQ(attr(pane, menu::ATTR_LIST_ITEM_HEIGHT), 0);
    EXPECT_EQ(attr(pane, comp::ATTR_ALLOW_MOUSE_WHEEL), 1);
    // The columns leave the bar's width beside the items.
    EXPECT_EQ(size.width, attr(pane, menu::ATTR_VERT_SCROLL_WIDTH) + frame.left + attr(pane, comp::ATTR_MAX_WIDTH) +
                              frame.right);
}

} // namespace
