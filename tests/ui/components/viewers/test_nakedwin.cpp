// The NakedWindow at display kind 0: its content sizes, the native handles
// it refuses to take, the children's moves and resizes that wait for
// _Redraw, and the Block and Unblock relay on its dialog.
#include "tests/ui/components/viewers/drawarea_fixture.h"
#include "ui/components/viewers/nakedwin.h"

namespace {

// These are the attribute, callback and operation numbers that the tests pass to modify, attr and
// operate. The enum is unscoped, so the names turn into integers without a cast.
enum : int32_t {
    NW_NAKED_WINDOW = 161,
    NW_NAKED_DISPLAY = 176,
    NW_NAKED_WIDTH = 162,
    NW_NAKED_MIN_WIDTH = 326,
    NW_BLOCKED_CB = 601,
    NW_CHILD_CHANGED = 696,
    NW_OP_GET_CONTENT_SIZE = 2077,
    NW_OP_SET_CONTENT_SIZE = 2078,
    NW_OP_SET_CONTENT_MIN_SIZE = 2082,
    NW_OP_DELETE_COMPONENT = 2085,
    NW_OP_GET_KEY_PRESSED = 2076,
};

// The tests only need some action to be registered, so this does nothing. The same function is
// named again when the action is removed.
int nw_ignore(intptr_t, intptr_t)
{
    return 0;
}

} // namespace

struct NakedWindowTest : DrawingAreaTest {
    // The base class installs its kinds first. The viewers table is then read, changed in one
    // entry and set again, so whatever else it held stays in place.
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        DrawingAreaTest::install_kinds(containers, buttons);
        ui_viewers_services viewers = *_ui_krn_viewers_services();
        viewers.nakedwin_get_methods = _ui_nakedwin_get_methods;
        _ui_krn_set_viewers_services(&viewers);
    }
    // The window "w" of layout "l" with the given children and resources.
    db_handle window(const std::string& resources, const std::string& children = "")
    {
        // The children and resources are pasted into the window's own layout: window("(.NakedWidth
        // 80)") ends in "(Components ) (Resources (.NakedWidth 80))".
        const std::string text = "(Dialog DDlg (Components (SubLayout l)) (Resources (.Layout (Grid (Rows 1) (Cols 1) "
                                 "l))))\n(Layout l (Components (NakedWindow w)) (Resources (.Layout (Grid (Rows 0) "
                                 "(Cols 0) w))))\n(NakedWindowLayout w (Components " +
                                 children + ") (Resources " + resources + "))\n";
        testing::internal::CaptureStderr();
        (void)_ui_mgr_create_device_from_string("D", "DDlg", text.c_str());
        // The result of the creation is dropped, since the lookup of "w" below decides whether it
        // worked. What the toolkit printed is kept to explain a failure.
        printed = testing::internal::GetCapturedStderr();
        const db_handle made = component("w");
        // An EXPECT is used because gtest's ASSERT macros return without a value and so cannot
        // stand in a function that returns one.
        EXPECT_NE(made, DB_HANDLE_ERROR) << printed;
        return made;
    }
    std::vector<int32_t> changes(db_handle made)
    {
        // The entries belong to the attribute, so they are copied out. No entries, an error count
        // or a null pointer all give an empty list.
        const int32_t* entries = nullptr;
        const int count = _ui_attr_retrieve(made, NW_CHILD_CHANGED, &entries);
        return count > 0 && entries != nullptr ? std::vector<int32_t>(entries, entries + count) : std::vector<int32_t>{};
    }
};

TEST_F(NakedWindowTest, TheNativeHandlesAreTheWindowsOwn)
{
    const db_handle made = window("");
    EXPECT_EQ(modify(made, NW_NAKED_WINDOW, nullptr), -1);
    EXPECT_TRUE(reported("NakedWindow: Cannot modify UI_naked_window_Attr.")) << printed;
    EXPECT_EQ(modify(made, NW_NAKED_DISPLAY, nullptr), -1);
    EXPECT_TRUE(reported("NakedWindow: Cannot modify UI_naked_display_Attr.")) << printed;
    int32_t key = 0;
    EXPECT_EQ(operate(made, NW_OP_GET_KEY_PRESSED, &key), -1); // not managed yet
}

TEST_F(NakedWindowTest, ContentSizesKeepToTheMinimum)
{
    const db_handle made = window("(.NakedWidth 80) (.NakedHeight 30) (.NakedMinWidth 50)");
    ui_size natural{};
    ui_size minimum{};
    ASSERT_EQ(_ui_krn_get_size(made, &natural, &minimum), 0);
    EXPECT_EQ(natural.width, 80);
    EXPECT_EQ(natural.height, 30);
    // Only a minimum width was given. The minimum height comes back as the natural height, 30.
    EXPECT_EQ(minimum.width, 50);
    EXPECT_EQ(minimum.height, 30);
    show(made, 80, 30);
    // A width below the minimum is raised to it; -1 keeps the height.
    ASSERT_EQ(operate(made, NW_OP_SET_CONTENT_SIZE, 20, -1), 0) << printed;
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_EQ(operate(made, NW_OP_GET_CONTENT_SIZE, &width, &height), 0);
    EXPECT_EQ(width, 50);
    EXPECT_EQ(height, 30);
    // The size the kernel asks for follows the content: the natural width is now 50, no longer the
    // 80 of the resources.
    ASSERT_EQ(_ui_krn_get_size(made, &natural, nullptr), 0);
    EXPECT_EQ(natural.width, 50);
    // A minimum above the current width (80) grows the content with it.
    ASSERT_EQ(operate(made, NW_OP_SET_CONTENT_MIN_SIZE, 90, -1), 0) << printed;
    // The width stood at 50 after the set above, so a minimum of 90 lifts it to 90. The drawing
    // area's own minimum width must agree with the window's.
    EXPECT_EQ(attr(made, NW_NAKED_MIN_WIDTH), 90);
    EXPECT_EQ(attr(made, NW_NAKED_WIDTH), 90);
    EXPECT_EQ(attr(made, drawarea::ATTR_MIN_WIDTH), 90);
}

TEST_F(NakedWindowTest, ChildMovesWaitForRedraw)
{
    const db_handle made = window("(b.Columns 20) (b.Rows 10) (c.Columns 20) (c.Rows 10)", "(Label b) (Label c)");
    show(made, 200, 100);
    const db_handle b = component("b");
    const db_handle c = component("c");
    ASSERT_EQ(modify_int(made, drawarea::ATTR_REDRAW, 0), 0) << printed;
    const ui_point to = {30, 40};
    ASSERT_EQ(_ui_krn_child_reposition(c, &to), 0);
    const ui_size bigger = {25, 12};
    ASSERT_EQ(_ui_krn_child_resize(b, &bigger), 0);
    EXPECT_EQ(attr(c, drawarea::ATTR_X), 30);
    // An entry is the child's index with a flag for the kind of change: c is child 1 and moved
    // (0x1000000), b is child 0 and was resized (0x2000000). They stand in the order the changes
    // were made. The position attribute already holds the new value while the entry waits.
    EXPECT_EQ(changes(made), (std::vector<int32_t>{1 | 0x1000000, 0 | 0x2000000}));
    ASSERT_EQ(modify_int(made, drawarea::ATTR_REDRAW, 1), 0) << printed;
    // Turning Redraw on again uses up the list, and the position set meanwhile stays.
    EXPECT_TRUE(changes(made).empty());
    EXPECT_EQ(attr(c, drawarea::ATTR_X), 30);
    EXPECT_EQ(attr(c, drawarea::ATTR_Y), 40);

    // Deleting a child forgets its entries and moves the later ones down.
    ASSERT_EQ(modify_int(made, drawarea::ATTR_REDRAW, 0), 0) << printed;
    ASSERT_EQ(_ui_krn_child_reposition(c, &to), 0);
    ASSERT_EQ(_ui_krn_child_resize(b, &bigger), 0);
    ASSERT_EQ(operate(made, NW_OP_DELETE_COMPONENT, "b"), 0) << printed;
    // The list held c's move as 1 | 0x1000000 and b's resize as 0 | 0x2000000. Deleting b drops
    // its entry, and c, now child 0, has its index lowered from 1 to 0 with the flag kept.
    EXPECT_EQ(changes(made), (std::vector<int32_t>{0 | 0x1000000}));
}

TEST_F(NakedWindowTest, BlockAndUnblockFollowTheirCallbacks)
{
    const db_handle made = window("");
    show(made, 100, 100);
    EXPECT_EQ(attr(made, NW_BLOCKED_CB), 0);
    ASSERT_EQ(_ui_krn_add_action(made, UI_ACTION_BLOCK, nw_ignore, 0, 0), 0);
    EXPECT_EQ(attr(made, NW_BLOCKED_CB), 1);
    ASSERT_EQ(_ui_krn_add_action(made, UI_ACTION_UNBLOCK, nw_ignore, 0, 0), 0);
    ASSERT_EQ(_ui_krn_remove_action(made, UI_ACTION_BLOCK, nw_ignore), 0);
    // Block's action is gone but Unblock's is still registered, so the attribute stays 1. It
    // returns to 0 only when both have been removed.
    EXPECT_EQ(attr(made, NW_BLOCKED_CB), 1);
    ASSERT_EQ(_ui_krn_remove_action(made, UI_ACTION_UNBLOCK, nw_ignore), 0);
    EXPECT_EQ(attr(made, NW_BLOCKED_CB), 0);
}
