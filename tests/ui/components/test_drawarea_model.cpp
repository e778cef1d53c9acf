// The DrawingArea as the kernel sees it at display kind 0: its sizes and
// the content-size operations, the attributes it inquires and modifies
// itself, the operations that answer without drawing, the input
// translation by direct calls, and the hosting of children at free
// positions (no views: placements land in the children's attributes).
#include "tests/ui/components/drawarea_fixture.h"

namespace da = drawarea;

namespace {

enum : int32_t {
    DA_OP_GET_STRING_SIZE = 2074,
    DA_OP_GET_CURSOR_POS = 2075,
    DA_OP_GET_KEY_PRESSED = 2076,
    DA_OP_GET_CONTENT_SIZE = 2077,
    DA_OP_SET_CONTENT_SIZE = 2078,
    DA_OP_ADD_COMPONENT = 2053,
    DA_OP_DELETE_COMPONENT = 2085,
    DA_OP_REPARENT_COMPONENT = 2368,
    DA_OP_FILL_RECT = 2063,
};

} // namespace

TEST_F(DrawingAreaTest, SizesFollowTheContentAndItsChildren)
{
    const db_handle plain = area("(.DrawingWidth 120) (.DrawingHeight 40) (.DrawingMinWidth 30)");
    ui_size natural{};
    ui_size minimum{};
    ASSERT_EQ(_ui_krn_get_size(plain, &natural, &minimum), 0);
    EXPECT_EQ(natural.width, 120);
    EXPECT_EQ(natural.height, 40);
    EXPECT_EQ(minimum.width, 30);
    // Without a minimum the height cannot shrink.
    EXPECT_EQ(minimum.height, 40);

    // SizeByContents covers each child's initial size plus its offsets.
    const db_handle grown = area("(.SizeByContents 1) (.UseOffsets 1) (.LeftOffset 3) (.TopOffset 2) "
                                 "(b.Columns 150) (b.Rows 20) (b.RightOffset 7) (c.Columns 10) (c.Rows 90)",
                                 "(Label b) (Label c)", "G");
    manage(component("l", "G"));
    ASSERT_EQ(_ui_krn_get_size(grown, &natural, &minimum), 0);
    // b: left 3 (the area's) + 150 + right 7; c: top 2 + 90 + bottom 0.
    EXPECT_EQ(natural.width, 160);
    EXPECT_EQ(natural.height, 100);
}

TEST_F(DrawingAreaTest, ContentSizeRequestsAndTheStoredValues)
{
    const db_handle made = area("(.DrawingMinHeight 60)");
    // Unmanaged: only the stored values change; width -1 keeps its value.
    ASSERT_EQ(operate(made, DA_OP_SET_CONTENT_SIZE, -1, 50), 0) << printed;
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_EQ(operate(made, DA_OP_GET_CONTENT_SIZE, &width, &height), 0);
    EXPECT_EQ(width, 100);
    EXPECT_EQ(height, 60);

    show(made, 100, 60);
    EXPECT_EQ(attr(made, da::ATTR_CANVAS_WIDTH), 100);
    ASSERT_EQ(operate(made, DA_OP_SET_CONTENT_SIZE, 140, -1), 0) << printed;
    // The outer size is asked of the layout, which places the area anew.
    EXPECT_EQ(attr(made, da::ATTR_WIDTH), 140);
    EXPECT_EQ(attr(made, da::ATTR_CANVAS_WIDTH), 140);
    EXPECT_EQ(attr(made, da::ATTR_DRAWING_WIDTH), 140);
    EXPECT_EQ(attr(made, da::ATTR_CANVAS_HEIGHT), 60);
}

TEST_F(DrawingAreaTest, AttributesTheAreaKeepsItself)
{
    const db_handle made = area("", "(Label b) (Label c)");
    ui_rect rect{};
    EXPECT_EQ(inquire(made, da::ATTR_RECTANGLE, &rect), -1);
    EXPECT_TRUE(reported("drawarea_inquire - can only inquire attribute: _Rectangle, of component: a@D once it has "
                         "been set"))
        << printed;
    const ui_rect set = {1, 2, 30, 40};
    ASSERT_EQ(modify(made, da::ATTR_RECTANGLE, &set), 0) << printed;
    ASSERT_EQ(inquire(made, da::ATTR_RECTANGLE, &rect), 0) << printed;
    EXPECT_EQ(rect.x, 1);
    EXPECT_EQ(rect.height, 40);
    EXPECT_EQ(inquire(made, da::ATTR_RECTANGLE, nullptr), -1);
    EXPECT_TRUE(reported("drawarea_inquire - NULL argument found inquiring attribute: _Rectangle, for component: a@D"))
        << printed;

    // The entered item names a child by its place among the subkeys.
    ASSERT_EQ(modify(made, da::ATTR_LAST_ENTERED_ITEM, "c"), 0) << printed;
    EXPECT_EQ(attr(made, da::ATTR_MENU_SELECTION), 1);
    char* entered = nullptr;
    ASSERT_EQ(inquire(made, da::ATTR_LAST_ENTERED_ITEM, &entered), 0) << printed;
    ASSERT_NE(entered, nullptr);
    EXPECT_STREQ(entered, "c");
    freemem(entered);
    ASSERT_EQ(modify(made, da::ATTR_LAST_ENTERED_ITEM, ""), 0) << printed;
    EXPECT_EQ(attr(made, da::ATTR_MENU_SELECTION), -1);

    // The native window is the area's to give, never the application's.
    EXPECT_EQ(modify(made, da::ATTR_NAKED_WINDOW, nullptr), -1);
    EXPECT_EQ(modify(made, da::ATTR_DRAG_ITEM, nullptr), -1);
}

TEST_F(DrawingAreaTest, OperationsThatAnswerWithoutDrawing)
{
    const db_handle made = area("");
    ui_point position{};
    int32_t key = 0;
    // Unmanaged areas refuse; drawing does nothing and succeeds.
    EXPECT_EQ(operate(made, DA_OP_GET_CURSOR_POS, &position), -1);
    EXPECT_EQ(operate(made, DA_OP_GET_KEY_PRESSED, &key), -1);
    const ui_rect rect = {0, 0, 5, 5};
    EXPECT_EQ(operate(made, DA_OP_FILL_RECT, &rect), 0);
    show(made, 100, 100);
    ASSERT_EQ(operate(made, DA_OP_GET_CURSOR_POS, &position), 0);
    EXPECT_EQ(position.x, -1);
    EXPECT_EQ(position.y, -1);
    EXPECT_EQ(operate(made, DA_OP_GET_CURSOR_POS, nullptr), -1);
    ui_size size = {7, 7};
    ASSERT_EQ(operate(made, DA_OP_GET_STRING_SIZE, u"", &size), 0);
    EXPECT_EQ(size.width, 0);
    EXPECT_EQ(size.height, 0);
    EXPECT_EQ(operate(made, DA_OP_GET_STRING_SIZE, nullptr, &size), -1);
}

TEST_F(DrawingAreaTest, PressesAndReleasesBecomeActions)
{
    const db_handle made = area("");
    show(made, 100, 100);
    record(made, {UI_ACTION_L_BUTTON_ARM, UI_ACTION_L_BUTTON_DISARM, UI_ACTION_L_BUTTON_ACTIVATE,
                  UI_ACTION_L_BUTTON_DBL_CLK, UI_ACTION_M_BUTTON_ARM, UI_ACTION_M_BUTTON_DISARM});
    ASSERT_TRUE(plat_env_set("UI_DOUBLE_CLICK_TIME", "500"));
    _ui_settings_reset();
    const int32_t double_time = _ui_get_double_click_time();
    ASSERT_EQ(double_time, 500);
    // A release outside the canvas after a press inside: the disarm alone.
    da::translate_input(made, UI_ACTION_L_BUTTON_ARM, 1000, 0, 10, 10);
    da::translate_input(made, UI_ACTION_L_BUTTON_DISARM, 1010, 0, 150, 10);
    EXPECT_EQ(fired(), (std::vector<int32_t>{UI_ACTION_L_BUTTON_ARM, UI_ACTION_L_BUTTON_DISARM}));
    // Two presses within the double-click time: the second release fires DblClk.
    const uint32_t t = 5000 + static_cast<uint32_t>(double_time) * 4;
    da::translate_input(made, UI_ACTION_L_BUTTON_ARM, t, 0, 20, 20);
    da::translate_input(made, UI_ACTION_L_BUTTON_DISARM, t + 1, 0, 20, 20);
    da::translate_input(made, UI_ACTION_L_BUTTON_ARM, t + 2, 0, 20, 20);
    da::translate_input(made, UI_ACTION_L_BUTTON_DISARM, t + 3, 0, 20, 20);
    EXPECT_EQ(fired(), (std::vector<int32_t>{UI_ACTION_L_BUTTON_ARM, UI_ACTION_L_BUTTON_DISARM,
                                             UI_ACTION_L_BUTTON_ACTIVATE, UI_ACTION_L_BUTTON_ARM,
                                             UI_ACTION_L_BUTTON_DISARM, UI_ACTION_L_BUTTON_DBL_CLK}));
    ui_point position{};
    ASSERT_EQ(operate(made, DA_OP_GET_CURSOR_POS, &position), 0);
    EXPECT_EQ(position.x, 20);
    // The grab goes away with the middle button down: its disarm fires.
    da::translate_input(made, UI_ACTION_M_BUTTON_ARM, t + 100000, 0, 5, 5);
    da::translate_input(made, UI_ACTION_GRAB_REMOVED, t + 100001, 0, 5, 5);
    EXPECT_EQ(fired(), (std::vector<int32_t>{UI_ACTION_M_BUTTON_ARM, UI_ACTION_M_BUTTON_DISARM}));
    (void)plat_env_unset("UI_DOUBLE_CLICK_TIME");
    _ui_settings_reset();
}

TEST_F(DrawingAreaTest, ChildrenAtFreePositions)
{
    const db_handle made = area("(.UseAttachments 1) (.UseOffsets 1) (b.Columns 30) (b.Rows 10) "
                                "(b.AttachLeft 1) (b.AttachRight 1) (b.LeftOffset 10) (b.RightOffset 10)",
                                "(Label b)");
    // A child added to an unmanaged host waits unplaced.
    ASSERT_EQ(operate(made, DA_OP_ADD_COMPONENT, "n", "Label", 0), 0) << printed;
    const db_handle added = component("n");
    ASSERT_NE(added, DB_HANDLE_ERROR);
    EXPECT_EQ(attr(added, da::ATTR_X), da::NO_POSITION);
    EXPECT_EQ(attr(added, da::ATTR_Y), da::NO_POSITION);
    show(made, 100, 100);
    // Attached both ways with offsets 10 and 10 in 100 pixels: 80 wide at 10.
    const db_handle attached = component("b");
    EXPECT_EQ(attr(attached, da::ATTR_WIDTH), 80);
    EXPECT_EQ(attr(attached, da::ATTR_X), 10);

    EXPECT_EQ(operate(made, DA_OP_ADD_COMPONENT, nullptr, "Label", 0), -1);
    EXPECT_TRUE(reported("DrawingArea AddComponent: New component name is NULL")) << printed;
    EXPECT_EQ(operate(made, DA_OP_DELETE_COMPONENT, "nothing"), -1);
    EXPECT_TRUE(reported("DrawingArea DeleteComponent: Could not find component named <nothing>")) << printed;
    ASSERT_EQ(operate(made, DA_OP_DELETE_COMPONENT, "n"), 0) << printed;
    EXPECT_EQ(component("n"), DB_HANDLE_ERROR);
}
