// A RadioGroup as items of a real MenuPane posted over the X server: Down
// walks through the group's items and, past the last, on to the menu's
// next item; Enter chooses the lit item; the items are laid on the menu's
// columns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/components/buttons/radio_fixture.h"
#include "ui/components/menus/internal/menu_pane_internal.h"
#include "ui/components/buttons/internal/radio_internal.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_screen.h"

namespace {

using namespace radio_test;

int32_t& rgm_selects()
{
    static int32_t count = 0;
    return count;
}

int rgm_count(intptr_t, intptr_t)
{
    ++rgm_selects();
    return 0;
}

struct RadioMenuTest : RadioFixture<ButtonViewTest> {
    void SetUp() override
    {
        RadioFixture<ButtonViewTest>::SetUp();
        if (!have_display())
            return;
        rgm_selects() = 0;
        layout_fixture::every_image_loads(16);
    }
    void TearDown() override
    {
        if (have_display()) {
            while (_ui_get_active_menus(nullptr) > 0)
                (void)_ui_pop_active_menu();
        }
        RadioFixture<ButtonViewTest>::TearDown();
    }
    int post(db_handle pane)
    {
        ui_attr_slot at[] = {50, 50, 0, 0};
        testing::internal::CaptureStderr();
        int result = _ui_krn_class_do_operation(pane, menu::OP_SET_COMPONENT_POS, at);
        ui_attr_slot none[] = {0, 0, 0};
        if (result == 0)
            result = _ui_krn_class_do_operation(pane, menu::OP_MENU_POPUP, none);
        printed += testing::internal::GetCapturedStderr();
        return result;
    }
    void key(db_handle pane, int32_t number)
    {
        testing::internal::CaptureStderr();
        send(menu::outer_view(pane), UI_EVENT_KEY_DOWN, 0, 0, number << 16);
        printed += testing::internal::GetCapturedStderr();
    }
};

TEST_F(RadioMenuTest, DownWalksTheRadioItemsAndPastTheLastMovesOnAndEnterChooses)
{
    const db_handle pane = menu("(PushButton top) (RadioGroup r) (PushButton bottom)",
                                "(top.Label \"Top\") (r.Names \"a\" \"b\" \"c\") (r.Labels \"Ay\" \"Bee\" \"Cee\") "
                                "(bottom.Label \"Bottom\")");
    ASSERT_EQ(post(pane), 0) << printed;
    const db_handle g = component("r");
    ASSERT_EQ(_ui_krn_add_action(g, UI_ACTION_SELECT, rgm_count, 0, 0), 0);
    key(pane, 7);
    EXPECT_EQ(attr(pane, menu::ATTR_MENU_SELECTION), 0) << printed;
    for (int32_t item : {0, 1, 2}) {
        SCOPED_TRACE(item);
        key(pane, 7);
        EXPECT_EQ(attr(pane, menu::ATTR_MENU_SELECTION), 1) << printed;
        EXPECT_EQ(attr(g, RG_HIGHLIGHT), 1);
        EXPECT_EQ(attr(g, RG_MENU_SELECTION), item);
    }
    // Down on the last radio item: the group lets go and the menu moves on.
    key(pane, 7);
    EXPECT_EQ(attr(pane, menu::ATTR_MENU_SELECTION), 2) << printed;
    EXPECT_EQ(attr(g, RG_HIGHLIGHT), 0);
    EXPECT_EQ(attr(g, RG_MENU_SELECTION), -1);
    EXPECT_EQ(rgm_selects(), 0);
    // Up comes back into the group at its last item, and Enter chooses it.
    key(pane, 6);
    EXPECT_EQ(attr(pane, menu::ATTR_MENU_SELECTION), 1) << printed;
    EXPECT_EQ(attr(g, RG_MENU_SELECTION), 2);
    key(pane, 13);
    EXPECT_EQ(selection(g), std::vector<std::string>{"c"}) << printed;
    EXPECT_EQ(rgm_selects(), 1);
}

// For scrolling and keyboard moves a group counts a row per name: its
// entry of the menu's item heights holds four rows beside its height.
TEST_F(RadioMenuTest, AGroupOfFourNamesCountsFourRows)
{
    const db_handle pane = menu("(PushButton top) (RadioGroup r)",
                                "(top.Label \"Top\") (r.Names \"a\" \"b\" \"c\" \"d\")");
    ASSERT_EQ(post(pane), 0) << printed;
    const std::vector<int32_t> heights = ints_attr(pane, menu::ATTR_ITEM_HEIGHT);
    ASSERT_EQ(heights.size(), 2u) << printed;
    EXPECT_EQ(heights[0] >> 16, 1);
    EXPECT_EQ(heights[1] >> 16, 4);
    EXPECT_EQ(heights[1] & 0xFFFF, attr(component("r"), RG_HEIGHT));
}

TEST_F(RadioMenuTest, TheItemsStandOnTheMenusColumnsOneRowEach)
{
    const db_handle pane = menu("(PushButton top) (RadioGroup r)",
                                "(top.Label \"Top\") (r.Names \"a\" \"b\") (r.Labels \"Ay\" \"Bee\")");
    ASSERT_EQ(post(pane), 0) << printed;
    const db_handle g = component("r");
    const std::vector<int32_t> columns = ints_attr(pane, 300);
    ASSERT_GE(columns.size(), 5u) << printed;
    ui_label_content record{};
    const int32_t flags = radio::_ui_radio_fill_label(g, 1, {0, 0, 0, 1, 0, 0}, &record);
    EXPECT_NE(flags & UI_LABEL_MENU, 0);
    EXPECT_EQ(record.image_position.x, columns[0]);
    EXPECT_EQ(record.text_position.x, columns[2]);
    // One column of rows as wide as the group.
    const ui_rect first = radio::radio_item_rect(g, 0);
    const ui_rect second = radio::radio_item_rect(g, 1);
    EXPECT_EQ(first.width, attr(g, RG_WIDTH));
    EXPECT_EQ(second.x, 0);
    EXPECT_EQ(second.y, first.height);
    EXPECT_EQ(attr(g, RG_HEIGHT), first.height + second.height);
}

} // namespace
