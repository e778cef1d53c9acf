// Menus and the redraw list: popup menus and their inheritance, menu
// membership through fly-out buttons, showing components through their
// containers, closing the open menus, the active-menu stack and the
// deferred redraw list.
#include "ui/kernel/krn_menu.h"

#include "tests/ui/kernel/focus_fixture.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/ui_init.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// These are attribute ids handed straight to give, give_text, change and _ui_attr_retrieve_int, so
// they must agree with the ids the kernel itself uses for the same attributes.
constexpr int32_t MENU_POPUP_MENU = 207;
constexpr int32_t MENU_INHERIT = 529;
constexpr int32_t MENU_REDRAW = 137;
constexpr int32_t MENU_PARENT = 157;

// The tests place their components under one dialog. The active-menu stack and the redraw list are
// not members of the fixture, so a test that leaves entries there would disturb the next one if
// TearDown did not drain both.
struct MenuTest : FocusFixture {
    db_handle device = DB_HANDLE_ERROR;

    void SetUp() override
    {
        FocusFixture::SetUp();
        device = dialog("d");
        // A fatal failure in SetUp makes googletest skip the test body, so no test goes on to
        // place components under an invalid dialog.
        ASSERT_NE(device, DB_HANDLE_ERROR);
    }
    void TearDown() override
    {
        // The count is asked before each pop because a pop on an empty stack fails and prints a
        // message. The hit-test case, for one, ends with two menus still pushed.
        while (_ui_get_active_menus(nullptr) > 0)
            (void)_ui_pop_active_menu();
        (void)_ui_redraw_list_flush();
        // The hook has to go before the base teardown, or one test's lambda could answer
        // operations sent there or in the next test.
        operation_hook() = nullptr;
        FocusFixture::TearDown();
    }
};

// Joins the names in list order with single spaces, so an empty list gives "" and two entries
// give, for example, "grandchild child".
std::string listed()
{
    db_handle components[16];
    const int32_t count = _ui_redraw_list_components(components, 16);
    std::string text;
    // The second bound keeps the loop inside the array should the count returned be larger than
    // the 16 places offered.
    for (int32_t i = 0; i < count && i < 16; ++i)
        text += std::string(i > 0 ? " " : "") + _ui_krn_get_name(components[i]);
    return text;
}

} // namespace

TEST_F(MenuTest, PopupMenusAreInheritedUntilAnAncestorRefuses)
{
    const db_handle menu = placed(device, "context", KRN_CLASS_MENU_PANE);
    const db_handle outer = placed(device, "outer", KRN_CLASS_LAYOUT);
    const db_handle middle = placed(outer, "middle", KRN_CLASS_LAYOUT);
    const db_handle leaf = placed(middle, "leaf", KRN_CLASS_PUSH_BUTTON);
    // The attribute holds the menu's name, not its handle. The lookup from leaf has to pass
    // middle, reach outer and turn "context" into the pane that sits under the dialog.
    give_text(outer, MENU_POPUP_MENU, "context");
    EXPECT_EQ(_ui_krn_get_popup_menu(leaf), menu); // middle's PopupMenu is empty
    // With inheritance off at middle the walk from leaf ends there, so the name on outer is not
    // reached.
    give(middle, MENU_INHERIT, 0);
    EXPECT_EQ(_ui_krn_get_popup_menu(leaf), DB_HANDLE_ERROR);
    give(middle, MENU_INHERIT, 1);
    // Inheritance was turned back on first; otherwise the walk would end at middle and this could
    // not show that an unknown name is passed over in favour of outer's.
    give_text(middle, MENU_POPUP_MENU, "missing"); // reported, and the walk goes on
    EXPECT_EQ(_ui_krn_get_popup_menu(leaf), menu);
}

TEST_F(MenuTest, MenuMembershipGoesThroughFlyOutButtons)
{
    const db_handle menu = placed(device, "menu", KRN_CLASS_MENU_PANE);
    const db_handle fly = placed(menu, "fly", KRN_CLASS_FLY_OUT_BUTTON);
    const db_handle item = placed(fly, "item", KRN_CLASS_PUSH_BUTTON);
    const db_handle bar = placed(device, "bar", KRN_CLASS_TOOL_BAR);
    const db_handle tool = placed(bar, "tool", KRN_CLASS_PUSH_BUTTON);
    db_handle found = DB_HANDLE_ERROR;
    // The item's direct parent is the fly-out button, not the pane, so the answer 1 shows that the
    // search climbs through that button.
    EXPECT_EQ(krn_in_menu(item, &found), 1);
    EXPECT_EQ(found, menu);
    EXPECT_EQ(krn_in_menu(tool, &found), 0);
    // The handle still held the menu from the call before, so this proves that a negative answer
    // overwrites it.
    EXPECT_EQ(found, DB_HANDLE_ERROR);
    db_handle parent = DB_HANDLE_ERROR;
    // The tool bar itself answers 1 and hands out its own parent, the dialog, while the push
    // button inside the bar answers 0.
    EXPECT_EQ(_ui_krn_in_toolbar(bar, &parent), 1);
    EXPECT_EQ(parent, device);
    EXPECT_EQ(_ui_krn_in_toolbar(tool, &parent), 0);
}

TEST_F(MenuTest, ShowingAComponentAsksEachContainerBelowTheDialog)
{
    const db_handle tab = placed(device, "tab", KRN_CLASS_TAB);
    const db_handle page = placed(tab, "page", KRN_CLASS_LAYOUT);
    const db_handle field = placed(page, "field", KRN_CLASS_PUSH_BUTTON);
    const db_handle direct = placed(device, "direct", KRN_CLASS_PUSH_BUTTON);
    EXPECT_EQ(_ui_krn_display_component(field), 0);
    // Each entry reads operation, container, child to show. The outermost container is asked
    // first: the tab brings up the page, then the page brings up the field.
    EXPECT_EQ(focus_operations(), (std::vector<std::string>{"2183 tab page", "2183 page field"}));
    focus_operations().clear();
    EXPECT_EQ(_ui_krn_display_component(direct), 0);
    // The button's parent is the dialog itself, so there is no container in between and nothing is
    // asked.
    EXPECT_TRUE(focus_operations().empty());
    EXPECT_EQ(_ui_krn_display_in_container(field, nullptr), 0);
    // This call visits the same two containers in the opposite order, starting at the field's own
    // parent and working outwards.
    EXPECT_EQ(focus_operations(), (std::vector<std::string>{"2183 page field", "2183 tab page"}));
}

TEST_F(MenuTest, AMenuThatWillNotCloseIsPoppedAfterTheSecondTry)
{
    const db_handle opener = placed(device, "opener", KRN_CLASS_CASCADE_BUTTON);
    const db_handle menu = placed(device, "stuck", KRN_CLASS_MENU_PANE);
    // The menu's parent attribute carries the handle of its opener, which is how the dismissal
    // knows whom to tell first.
    give(menu, MENU_PARENT, static_cast<int64_t>(opener));
    ASSERT_EQ(_ui_push_active_menu(menu), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_dismiss_active_menus(DB_HANDLE_ERROR), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("_ui_krn_dismiss_active_menus: menu stuck@d was not dismissed, avoiding loop!"),
              std::string::npos)
        << log;
    // The opener is told to close the menu, then the menu itself. As it is still on the stack
    // after both, it is logged and popped, which is what ends the loop.
    EXPECT_EQ(focus_operations(), (std::vector<std::string>{"2025 opener", "2025 stuck"}));
    EXPECT_EQ(_ui_get_active_menus(nullptr), 0);

    // A menu that closes when its opener is told is closed once.
    operation_hook() = [](db_handle, int32_t operation, void*) {
        // Popping inside the operation plays a menu that really closes. The stack is then empty
        // after the first request, so the menu itself is not asked.
        if (operation == UI_OP_MENU_CLOSE)
            (void)_ui_pop_active_menu();
        return 0;
    };
    focus_operations().clear();
    ASSERT_EQ(_ui_push_active_menu(menu), 0);
    EXPECT_EQ(_ui_krn_dismiss_active_menus(DB_HANDLE_ERROR), 0);
    EXPECT_EQ(focus_operations(), std::vector<std::string>{"2025 opener"});
}

TEST_F(MenuTest, TheActiveMenuStackAndItsHitTest)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_pop_active_menu(), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("_ui_pop_active_menu - stack is empty"), std::string::npos);
    EXPECT_EQ(_ui_top_active_menu(), DB_HANDLE_ERROR);
    const db_handle lower = placed(device, "lower", KRN_CLASS_MENU_PANE);
    const db_handle upper = placed(device, "upper", KRN_CLASS_MENU_PANE);
    ASSERT_EQ(_ui_push_active_menu(lower), 0);
    ASSERT_EQ(_ui_push_active_menu(upper), 0);
    EXPECT_EQ(_ui_top_active_menu(), upper);
    EXPECT_EQ(_ui_bottom_active_menu(), lower);
    // Every menu covers (10, 10) to (29, 19): its right and bottom edges miss.
    operation_hook() = [](db_handle, int32_t operation, void* arguments) {
        // The hit test gets a menu's rectangle through operation 2296, whose first argument slot
        // holds the address of the ui_rect to fill. Any other operation is answered with -1.
        if (operation != 2296)
            return -1;
        *reinterpret_cast<ui_rect*>(static_cast<const ui_attr_slot*>(arguments)[0]) = {10, 10, 20, 10};
        return 0;
    };
    struct Case {
        db_handle lowest;
        int32_t x;
        int32_t y;
        db_handle menu;
    };
    // The rectangle starts at 10, 10 and is 20 wide and 10 high, so x = 10 + 20 = 30 and y = 10 +
    // 10 = 20 are the first misses. Both menus cover the same area, so a hit must name the upper
    // one. In the last case the point is inside, but the lowest menu given is the dialog, which is
    // not on the stack, and nothing is found.
    const Case cases[] = {
        {DB_HANDLE_ERROR, 10, 10, upper}, {DB_HANDLE_ERROR, 29, 19, upper}, {DB_HANDLE_ERROR, 30, 15, DB_HANDLE_ERROR},
        {DB_HANDLE_ERROR, 15, 20, DB_HANDLE_ERROR}, {device, 15, 15, DB_HANDLE_ERROR},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_ui_active_menu_at_point(c.lowest, c.x, c.y), c.menu) << c.x << "," << c.y;
    give(upper, 313, 0); // an unmanaged menu is passed over
    EXPECT_EQ(_ui_active_menu_at_point(DB_HANDLE_ERROR, 15, 15), lower);
    // With upper as the lowest menu to look at, the search does not go down to lower, and upper
    // itself is passed over as unmanaged.
    EXPECT_EQ(_ui_active_menu_at_point(upper, 15, 15), DB_HANDLE_ERROR);
}

TEST_F(MenuTest, TheRedrawListHoldsTheDeepestFirstWithCommonAncestors)
{
    const db_handle child = placed(device, "child", KRN_CLASS_LAYOUT);
    const db_handle grandchild = placed(child, "grandchild", KRN_CLASS_PUSH_BUTTON);
    const db_handle sibling = placed(child, "sibling", KRN_CLASS_PUSH_BUTTON);
    // Depth counts the steps up to the dialog: 0 for the dialog, 1 for child and 2 for grandchild.
    EXPECT_EQ(_ui_redraw_depth(device), 0);
    EXPECT_EQ(_ui_redraw_depth(grandchild), 2);

    // Turning _Redraw off is what puts a component on the list. The shallower one goes first here,
    // so the expected order cannot simply be the order of arrival.
    change(child, MENU_REDRAW, 0);
    change(grandchild, MENU_REDRAW, 0);
    EXPECT_EQ(listed(), "grandchild child");
    change(grandchild, MENU_REDRAW, 0); // listed twice: one entry
    EXPECT_EQ(listed(), "grandchild child");
    // Two components are listed and the answer is 1, so this is a yes or no and not a count.
    EXPECT_EQ(_ui_redraw_list_pending(), 1);
    EXPECT_EQ(_ui_redraw_list_flush(), 0);
    EXPECT_EQ(listed(), "");
    EXPECT_EQ(_ui_attr_retrieve_int(grandchild, MENU_REDRAW), 1);
    EXPECT_EQ(_ui_attr_retrieve_int(child, MENU_REDRAW), 1);

    // Two siblings bring their common parent with them.
    change(grandchild, MENU_REDRAW, 0);
    change(sibling, MENU_REDRAW, 0);
    // The siblings have equal depth, and the one with the larger handle comes first. The test
    // compares the handles instead of relying on the order in which they were created.
    const bool sibling_first = sibling > grandchild;
    EXPECT_EQ(listed(), sibling_first ? "sibling grandchild child" : "grandchild sibling child");
    // The test did not touch child in this round and the flush had set it to 1, so the 0 was
    // written by the list when it added the common parent.
    EXPECT_EQ(_ui_attr_retrieve_int(child, MENU_REDRAW), 0);
    EXPECT_EQ(_ui_redraw_list_flush(), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(child, MENU_REDRAW), 1);

    testing::internal::CaptureStderr();
    EXPECT_EQ(krn_redraw_list_remove(sibling), -1); // no list at all
    change(grandchild, MENU_REDRAW, 0);
    // Now a list exists but sibling is not on it. The call fails as it did without a list, and the
    // message names the component.
    EXPECT_EQ(krn_redraw_list_remove(sibling), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "_ui_redraw_list_remove: component 'sibling@d' is not on redraw list"),
              std::string::npos);
}

// The flush turns _Redraw back on from the deepest component up, each
// leaving the list as it does, whatever order they were listed in.
TEST_F(MenuTest, TheFlushReenablesTheDeepestFirst)
{
    // Static because a lambda used as a plain function pointer cannot capture. It is cleared since
    // it outlives a single run of the test.
    static std::vector<std::string> enabled;
    enabled.clear();
    ui_krn_queries queries = recorded_queries();
    // The replacement notes the list before it calls the real removal, so each record still
    // contains the component that is about to leave.
    queries.redraw_list_remove = [](db_handle component) {
        enabled.push_back(std::string(_ui_krn_get_name(component)) + " " + listed());
        return krn_redraw_list_remove(component);
    };
    _ui_krn_set_queries(&queries);
    const db_handle child = placed(device, "child", KRN_CLASS_LAYOUT);
    const db_handle grandchild = placed(child, "grandchild", KRN_CLASS_LAYOUT);
    const db_handle leaf = placed(grandchild, "leaf", KRN_CLASS_PUSH_BUTTON);
    // Neither this order nor its reverse is deepest first, so the order of the flush must come
    // from the depths.
    for (db_handle component : {child, leaf, grandchild})
        change(component, MENU_REDRAW, 0);
    ASSERT_EQ(listed(), "leaf grandchild child");
    EXPECT_EQ(_ui_redraw_list_flush(), 0);
    // Each saw the list as it stood when it came off it.
    EXPECT_EQ(enabled, (std::vector<std::string>{"leaf leaf grandchild child", "grandchild grandchild child",
                                                 "child child"}));
    EXPECT_EQ(listed(), "");
}

TEST_F(MenuTest, ADestroyedListedComponentIsDroppedSilently)
{
    const db_handle gone = placed(device, "gone", KRN_CLASS_PUSH_BUTTON);
    const db_handle kept = placed(device, "kept", KRN_CLASS_PUSH_BUTTON);
    change(gone, MENU_REDRAW, 0);
    // The key is deleted while its handle is still on the list, which leaves the flush with an
    // entry that no longer names a component.
    ASSERT_EQ(db_del_key(gone), 1);
    change(kept, MENU_REDRAW, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_redraw_list_flush(), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    // Finding nothing is the pass here: no redraw list function may complain about the vanished
    // entry, and kept must still be turned back on.
    EXPECT_EQ(log.find("_ui_redraw_list"), std::string::npos) << log;
    EXPECT_EQ(_ui_attr_retrieve_int(kept, MENU_REDRAW), 1);
    EXPECT_EQ(listed(), "");
}

TEST_F(MenuTest, NativeViewRedrawInvalidatesWithWhatLiesBeneathAndReparentMovesOnce)
{
    static std::vector<std::string> calls;
    calls.clear();
    // These integers serve only as distinct addresses that stand for native views; their values
    // are not read.
    static int view = 0;
    static int parent = 0;
    static int other = 0;
    ui_plat_queries platform{};
    platform.size = sizeof platform;
    platform.view_get_geometry = [](void*, ui_rect* geometry) {
        *geometry = {0, 0, 30, 20};
        return 0;
    };
    platform.view_invalidate = [](void*, const ui_rect* area) {
        calls.push_back(area != nullptr ? "invalidate " + std::to_string(area->width) : std::string("invalidate all"));
        return 0;
    };
    // The view reports itself opaque, so a redraw that turns this off has a state to put back.
    platform.view_get_opaque = [](void*) { return 1; };
    platform.view_set_opaque = [](void*, int32_t opaque) {
        calls.push_back("opaque " + std::to_string(opaque));
        return 0;
    };
    platform.view_get_parent = [](void*) -> void* { return &parent; };
    platform.view_reparent = [](void*, void*) {
        calls.push_back("reparent");
        return 0;
    };
    _ui_plat_set_queries(&platform);
    // The native row makes the calls below go to the platform functions just installed.
    _ui_set_sysdep_row(UI_SYSDEP_ROW_NATIVE);
    EXPECT_EQ(_ui_view_redraw(&view, 0), 0);
    // With 0 the view is made non-opaque around the invalidation and then gets its old state back.
    // The 30 is the width from view_get_geometry, so the view's own rectangle was passed.
    EXPECT_EQ(calls, (std::vector<std::string>{"opaque 0", "invalidate 30", "opaque 1"}));
    calls.clear();
    // With 1 the opaque state is left alone and only the rectangle is invalidated.
    EXPECT_EQ(_ui_view_redraw(&view, 1), 0);
    EXPECT_EQ(calls, std::vector<std::string>{"invalidate 30"});
    calls.clear();
    EXPECT_EQ(_ui_view_reparent(&view, &parent), 0); // already there
    EXPECT_EQ(_ui_view_reparent(&view, nullptr), 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(_ui_view_reparent(&view, &other), 0);
    // A real move invalidates the whole view, with a null area, once before the reparent and once
    // after it.
    EXPECT_EQ(calls, (std::vector<std::string>{"invalidate all", "reparent", "invalidate all"}));
    _ui_set_sysdep_row(UI_SYSDEP_ROW_NONE);
    _ui_plat_set_queries(nullptr);
    EXPECT_EQ(_ui_view_redraw(&view, 0), 0); // the no-graphics row
}
