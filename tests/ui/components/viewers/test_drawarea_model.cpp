// The DrawingArea as the kernel sees it at display kind 0: its sizes and
// the content-size operations, the attributes it inquires and modifies
// itself, the operations that answer without drawing, the input
// translation by direct calls, and the hosting of children at free
// positions (no views: placements land in the children's attributes).
#include "tests/ui/components/viewers/drawarea_fixture.h"
#include "ui/components/class_steps/internal/comp_ids.h"
#include "ui/database/ui_attr.h"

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

// The symbols an area's text may show, their images and the images the
// area names: none until set, with no report, and symbols as written.
TEST_F(DrawingAreaTest, SymbolsAndImagesAreEmptyUntilSetAndKeepWhatIsWritten)
{
    const db_handle made = area("");
    for (const int32_t attribute :
         {int32_t{comp::ATTR_SYMBOL_NAMES}, int32_t{comp::ATTR_SYMBOL_IMAGES}, int32_t{drawarea::ATTR_IMAGES}}) {
        SCOPED_TRACE(attribute);
        const char* const* names = nullptr;
        EXPECT_EQ(inquire(made, attribute, static_cast<void*>(&names)), 0) << printed;
        EXPECT_EQ(printed, "");
        EXPECT_EQ(_ui_attr_count(made, attribute), 0);
    }
    const char* const names[] = {"ok", "no"};
    ASSERT_EQ(modify(made, comp::ATTR_SYMBOL_NAMES, names, 2), 0) << printed;
    const char* const* kept = nullptr;
    ASSERT_EQ(_ui_attr_retrieve(made, comp::ATTR_SYMBOL_NAMES, &kept), 2);
    EXPECT_STREQ(kept[1], "no");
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

namespace {

int32_t& da_width_seen()
{
    static int32_t width = 0;
    return width;
}

int da_note_width(intptr_t component, intptr_t)
{
    (void)_ui_krn_class_inquire(static_cast<db_handle>(component), da::ATTR_DRAWING_WIDTH, &da_width_seen(), nullptr);
    return 0;
}

} // namespace

namespace {

// The Label stand-in that counts the menu keys it is asked about.
int32_t& da_label_menu_keys()
{
    static int32_t keys = 0;
    return keys;
}

KrnOperationFn*& da_label_operation()
{
    static KrnOperationFn* operation = nullptr;
    return operation;
}

int da_counting_operation(db_handle component, int32_t operation, void* arguments)
{
    if (operation == 2016)
        ++da_label_menu_keys();
    return da_label_operation() != nullptr ? da_label_operation()(component, operation, arguments) : -1;
}

int da_counting_label(db_handle key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods,
                      ui_krn_inst_methods* methods)
{
    if (layout_fixture::box_methods(key, class_methods, setup_methods, methods) != 0)
        return -1;
    da_label_operation() = methods->do_operation;
    methods->do_operation = da_counting_operation;
    return 0;
}

} // namespace

// The area d inside the area a, in the area a's text; Labels count the
// menu keys they are asked about.
struct NestedAreaTest : DrawingAreaTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        DrawingAreaTest::install_kinds(containers, buttons);
        buttons.label_get_methods = da_counting_label;
        da_label_menu_keys() = 0;
    }
    db_handle nested(const std::string& inner_children = "", const std::string& inner_definitions = "")
    {
        const std::string text =
            "(Dialog NDlg (Components (SubLayout l)) (Resources (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
            "(Layout l (Components (DrawingArea a)) (Resources (.Layout (Grid (Rows 0) (Cols 0) a))))\n"
            "(DrawingAreaLayout a (Components (DrawingArea d)) (Resources (.Decorated 0)))\n"
            "(DrawingAreaLayout d (Components " +
            inner_children + ") (Resources (.Decorated 0) (.DrawingWidth 40) (.DrawingHeight 30)))\n" +
            inner_definitions;
        testing::internal::CaptureStderr();
        (void)_ui_mgr_create_device_from_string("N", "NDlg", text.c_str());
        printed = testing::internal::GetCapturedStderr();
        return component("d", "N");
    }
};

// The host's ChildResize callback runs between the request and the resize
// that follows it.
TEST_F(NestedAreaTest, AContentSizeRequestLeavesTheDrawingWidthUnknownUntilTheNextResize)
{
    const db_handle inner = nested();
    ASSERT_NE(inner, DB_HANDLE_ERROR) << printed;
    show(component("a", "N"), 100, 100, "N");
    ASSERT_EQ(attr(inner, da::ATTR_DRAWING_WIDTH), 40);
    ASSERT_EQ(_ui_krn_add_action(inner, UI_ACTION_CHILD_RESIZE, da_note_width, static_cast<intptr_t>(inner), 0), 0);
    da_width_seen() = 0;
    ASSERT_EQ(operate(inner, DA_OP_SET_CONTENT_SIZE, 70, -1), 0) << printed;
    (void)fired();
    EXPECT_EQ(da_width_seen(), -1);
    // The resize that follows stores the canvas size again.
    EXPECT_EQ(attr(inner, da::ATTR_DRAWING_WIDTH), 70);
    EXPECT_EQ(attr(inner, da::ATTR_CANVAS_WIDTH), 70);
}

TEST_F(DrawingAreaTest, AttachedBothWaysAChildTakesTheWidthBetweenItsOffsetsUnlessBelowItsMinimum)
{
    struct Case {
        int32_t columns;
        int32_t width;
    };
    // 100 pixels less the offsets 10 and 10 is 80; a child that cannot be
    // narrower than 90 keeps its width.
    for (const Case c : {Case{30, 80}, Case{90, 90}}) {
        SCOPED_TRACE(c.columns);
        const std::string device = "M" + std::to_string(c.columns);
        const db_handle made =
            area("(.UseAttachments 1) (.UseOffsets 1) (b.Columns " + std::to_string(c.columns) +
                     ") (b.Rows 10) (b.AttachLeft 1) (b.AttachRight 1) (b.LeftOffset 10) (b.RightOffset 10)",
                 "(Label b)", device.c_str());
        show(made, 100, 100, device.c_str());
        const db_handle child = component("b", device.c_str());
        ASSERT_EQ(attr(child, da::ATTR_MIN_WIDTH), c.columns);
        EXPECT_EQ(attr(child, da::ATTR_WIDTH), c.width);
        EXPECT_EQ(attr(child, da::ATTR_X), 10);
    }
}

TEST_F(NestedAreaTest, InAMenuUpAndDownGoOnlyToAContainerChild)
{
    constexpr int32_t OP_MENU_KEY = 2016;
    constexpr int32_t KEY_UP_CODE = 6 << 16;
    struct Case {
        const char* child;
        int32_t out;
    };
    // The area d in a menu: a Label is not asked (0); an area is, and
    // answers 0 (so 1).
    const db_handle inner = nested("(Label b) (DrawingArea c)", "(DrawingAreaLayout c (Components) (Resources))\n");
    ASSERT_NE(inner, DB_HANDLE_ERROR) << printed;
    show(component("a", "N"), 100, 100, "N");
    record(inner, {UI_ACTION_KEY});
    for (const Case c : {Case{"b", 0}, Case{"c", 1}}) {
        SCOPED_TRACE(c.child);
        ASSERT_EQ(modify(inner, da::ATTR_LAST_ENTERED_ITEM, c.child), 0) << printed;
        int32_t out = -1;
        ASSERT_EQ(operate(inner, OP_MENU_KEY, KEY_UP_CODE, &out), 0) << printed;
        EXPECT_EQ(out, c.out);
        EXPECT_TRUE(fired().empty()) << "Up is no key for the area's own callbacks";
    }
    EXPECT_EQ(da_label_menu_keys(), 0);
}
