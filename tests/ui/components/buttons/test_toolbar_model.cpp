// The ToolBar's colours, checks of changes, shown item and operations.
#include "tests/ui/components/buttons/toolbar_fixture.h"
#include "ui/kernel/krn_actions.h"

namespace tbm = toolbar;

// The bar keeps two background values: attr reads the stored one that is drawn, and the class
// inquiry answers with what the application set. With 255 given in the resources the stored value
// is 20 while the inquiry still says 255; after 7 is set, both say 7. A change that makes the
// inquiry return the stored value would fail here.
TEST_F(ToolBarTest, ADecoratedOpaqueBarDrawsTheWindowColourItWasNotGiven)
{
    const db_handle tool_bar = bar("(Label a)", "(a.Columns 30) (a.Rows 20) (.Decorated True) (.BackgroundColor 255)");
    EXPECT_EQ(attr(tool_bar, tbm::ATTR_BACKGROUND), 20);
    int32_t inquired = -1;
    int32_t count = 0;
    ASSERT_EQ(_ui_krn_class_inquire(tool_bar, tbm::ATTR_BACKGROUND, &inquired, &count), 0);
    EXPECT_EQ(inquired, 255);
    // A colour of the application's own is drawn as given.
    ASSERT_EQ(modify_int(tool_bar, tbm::ATTR_BACKGROUND, 7), 0) << printed;
    EXPECT_EQ(attr(tool_bar, tbm::ATTR_BACKGROUND), 7);
    ASSERT_EQ(_ui_krn_class_inquire(tool_bar, tbm::ATTR_BACKGROUND, &inquired, &count), 0);
    EXPECT_EQ(inquired, 7);
}

// Orientation goes to 1 and back to 0 while the bar is unmanaged, which proves both changes are
// accepted then. It also leaves 0 stored, so that the last read can tell a refused change from one
// that was stored and then reported.
TEST_F(ToolBarTest, OrientationAndAttachmentsAreFrozenOnceManaged)
{
    const db_handle tool_bar = bar("(Label a)", "(a.Columns 30) (a.Rows 20)");
    EXPECT_EQ(modify_int(tool_bar, tbm::ATTR_ORIENTATION, 1), 0) << printed;
    EXPECT_EQ(modify_int(tool_bar, tbm::ATTR_ORIENTATION, 0), 0) << printed;
    // Managing the layout "l" takes the bar inside it along, and from here on the same call that
    // returned 0 returns -1.
    manage(component("l"));
    EXPECT_EQ(modify_int(tool_bar, tbm::ATTR_ORIENTATION, 1), -1);
    EXPECT_TRUE(reported("ToolBar: t@D: Cannot modify Orientation after managing")) << printed;
    EXPECT_EQ(modify_int(tool_bar, tbm::ATTR_ATTACH_LEFT, 0), -1);
    EXPECT_EQ(attr(tool_bar, tbm::ATTR_ORIENTATION), 0);
}

TEST_F(ToolBarTest, TheShownItemMustNameAnItem)
{
    const db_handle tool_bar = bar("(Label a) (Label b)", "(a.Columns 30) (a.Rows 20) (b.Columns 40) (b.Rows 10)");
    struct Case {
        const char* name;
        const char* report;
    };
    const Case cases[] = {
        {"", "ToolBar: t@D: Must specify a selection"},
        {"zz", "ToolBar: t@D has no child named zz"},
    };
    // Both names are refused with -1, so the report is what tells the two cases apart.
    for (const Case& c : cases) {
        EXPECT_EQ(modify(tool_bar, tbm::ATTR_ITEM_VISIBLE, c.name), -1) << c.name;
        EXPECT_TRUE(reported(c.report)) << printed;
    }
    // Item b is 40 wide and a is 30, so a natural width of 40 can come only from b being the shown
    // item, not from a or from the sum of 70.
    ASSERT_EQ(modify(tool_bar, tbm::ATTR_ITEM_VISIBLE, "b"), 0) << printed;
    // The bar is as large as its shown item.
    const ui_size natural = natural_of(tool_bar);
    EXPECT_EQ(natural.width, 40);
}

TEST_F(ToolBarTest, DeletingTheShownItemShowsTheFirstRemainingOne)
{
    // The resources also size a box d that this bar does not have; the device is still made.
    const db_handle tool_bar = bar("(Label a) (Label b) (Label c)", four_boxes() + " (.ItemVisible \"a\")");
    manage(component("l"));
    // The item deleted is the one named by ItemVisible, so the bar has to choose a new one; b is
    // next in order and c must not be taken.
    ASSERT_EQ(operate(tool_bar, tbm::OP_DELETE_COMPONENT, "a"), 0) << printed;
    EXPECT_EQ(component("a"), DB_HANDLE_ERROR);
    EXPECT_STREQ(static_cast<const char*>(_ui_attr_retrieve_ptr(tool_bar, tbm::ATTR_ITEM_VISIBLE)), "b");
    // A name that matches no item is refused, and the report puts that name in angle brackets.
    EXPECT_EQ(operate(tool_bar, tbm::OP_DELETE_COMPONENT, "zz"), -1);
    EXPECT_TRUE(reported("ToolBar DeleteComponent: Could not find component named <zz>")) << printed;
}

TEST_F(ToolBarTest, RefusedOperationsNameWhatWasWrong)
{
    const db_handle tool_bar = bar("(Label a)", "(a.Columns 30) (a.Rows 20)");
    manage(component("l"));
    struct Case {
        int result;
        const char* report;
    };
    // A typed pointer makes the missing name reach the operation as a null const char*, not as a
    // plain 0 or a nullptr_t.
    const char* none = nullptr;
    // The position argument is 0 for before and 1 for after; 2 is neither, so it is refused
    // although the item "a" exists.
    EXPECT_EQ(operate(tool_bar, tbm::OP_INSERT_COMPONENT, 2, "a", "n", "Label", 0), -1);
    EXPECT_TRUE(reported("ToolBar InsertComponent: New component must be inserted before (UI_BEFORE) or after "
                         "(UI_AFTER) an existing component"))
        << printed;
    EXPECT_EQ(operate(tool_bar, tbm::OP_ITEM_MODIFY, ".ToolBarMenu", 25, u"help", 0), -1);
    EXPECT_TRUE(reported("Toolbar ItemModify: Invalid item name for t@D")) << printed;
    EXPECT_EQ(operate(tool_bar, tbm::OP_ADD_COMPONENT, none, "Label", 0), -1);
    EXPECT_TRUE(reported("ToolBar AddComponent: New component name is NULL")) << printed;
    // The position 3 is refused before the odd request to move "a" next to itself matters: the
    // report speaks of the position.
    EXPECT_EQ(operate(tool_bar, tbm::OP_MOVE_COMPONENT, "a", 3, "a"), -1);
    EXPECT_TRUE(reported("ToolBar MoveComponent: Component must be moved before (UI_BEFORE)")) << printed;
}

TEST_F(ToolBarTest, InsertedAndMovedItemsTakeTheirPlaces)
{
    const db_handle tool_bar = bar("(Label a) (Label b)", "(a.Columns 30) (a.Rows 20) (b.Columns 30) (b.Rows 20)");
    manage(component("l"));
    // Position 0 with "b" puts n directly before b, so the order becomes a, n, b. The final 0 ends
    // an empty list of attribute and value pairs.
    ASSERT_EQ(operate(tool_bar, tbm::OP_INSERT_COMPONENT, 0, "b", "n", "Label", 0), 0) << printed;
    const db_handle item = component("n");
    ASSERT_NE(item, DB_HANDLE_ERROR);
    EXPECT_EQ(db_next_subkey(tool_bar, component("a")), item);
    // Position 1 with "b" takes a out of the front and puts it after b: a, n, b becomes n, b, a.
    ASSERT_EQ(operate(tool_bar, tbm::OP_MOVE_COMPONENT, "a", 1, "b"), 0) << printed;
    EXPECT_EQ(db_next_subkey(tool_bar, component("b")), component("a"));
    int32_t width = -1;
    int32_t height = -1;
    ASSERT_EQ(operate(tool_bar, tbm::OP_GET_NOMINAL_SIZE, &width, &height), 0) << printed;
    // The boxes a and b give 30 + 30 = 60. The new item n was made without Columns or Rows and
    // adds nothing to the width.
    EXPECT_EQ(width, 60);
    EXPECT_EQ(height, 20);
}

TEST_F(ToolBarTest, ChildNamesListTheItems)
{
    const db_handle tool_bar = bar("(Label a) (Label b)", "(a.Columns 30) (a.Rows 20) (b.Columns 30) (b.Rows 20)");
    int32_t count = -1;
    // With a null value pointer the inquiry reports just the number of items, so a caller can ask
    // for the count without receiving an array to free.
    ASSERT_EQ(_ui_krn_class_inquire(tool_bar, tbm::ATTR_CHILD_NAMES, nullptr, &count), 0);
    EXPECT_EQ(count, 2);
    char** names = nullptr;
    ASSERT_EQ(_ui_krn_class_inquire(tool_bar, tbm::ATTR_CHILD_NAMES, &names, &count), 0);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(names[0], "a");
    EXPECT_STREQ(names[1], "b");
    // The names array belongs to the caller after the inquiry, and is given back with the same
    // attribute and count it came with.
    EXPECT_EQ(_ui_attr_free(tbm::ATTR_CHILD_NAMES, &names, count), 0);
}

// A Sash tells its panes its orientation: the bar turns across it, forgets
// its sizes and moves its grip room to the new leading edge.
TEST_F(ToolBarTest, ASashTurnsTheBarAcrossItself)
{
    static int loaded = 0;
    // The new name replaces the fixture's style before bar() writes it into the resource text, so
    // the load has to come first. The counter gives a repeated run in the same process a fresh
    // name.
    style_name = "turned" + std::to_string(++loaded);
    testing::internal::CaptureStderr();
    const int32_t index = _ui_style_load(style_name.c_str(), 0, 0,
                                         "[ToolBarHorzButton]\nSize = 8, 8\n[ToolBarVertButton]\nSize = 6, 5\n");
    printed = testing::internal::GetCapturedStderr();
    ASSERT_GT(index, 0) << printed;
    const db_handle tool_bar = bar("(Label a) (Label b)",
                                  "(.ValidDragSite True) (.Orientation 1) (a.Columns 30) (a.Rows 20) (b.Columns 30) (b.Rows 20)");
    manage(component("l"));
    // The bar starts with Orientation 1, where the room is the vertical grip's height plus two
    // pixels: 5 + 2 = 7 at the top and nothing at the left.
    EXPECT_EQ(attr(tool_bar, toolbar::ATTR_TOP_DECOR), 7);
    EXPECT_EQ(attr(tool_bar, toolbar::ATTR_LEFT_DECOR), 0);
    struct Turn {
        int32_t sash;
        int32_t orientation;
        int32_t left;
        int32_t top;
    };
    // Sash 1 gives the bar orientation 0 and a left room of 8 + 2 = 10; sash 0 gives orientation 1
    // and a top room of 5 + 2 = 7. The bar starts at 1, so both turns are real changes. They
    // succeed on a managed bar, where setting the Orientation attribute is refused.
    for (const Turn turn : {Turn{1, 0, 10, 0}, Turn{0, 1, 0, 7}}) {
        ASSERT_EQ(operate(tool_bar, toolbar::OP_ORIENTATION_FROM_SASH, turn.sash), 0) << printed;
        EXPECT_EQ(attr(tool_bar, toolbar::ATTR_ORIENTATION), turn.orientation) << turn.sash;
        EXPECT_EQ(attr(tool_bar, toolbar::ATTR_LEFT_DECOR), turn.left) << turn.sash;
        EXPECT_EQ(attr(tool_bar, toolbar::ATTR_TOP_DECOR), turn.top) << turn.sash;
        EXPECT_EQ(size(tool_bar), "-1x-1") << turn.sash;
        EXPECT_EQ(attr(tool_bar, toolbar::ATTR_INIT_WIDTH), -1) << turn.sash;
    }
}

// The value handed over when the action is added comes back as the first argument, here the
// address of an int to count in.
int tb_copied_activate(intptr_t calls, intptr_t)
{
    ++*reinterpret_cast<int*>(calls);
    return 0;
}

// A copy of an item of any device goes before or after the item named,
// takes the source's callbacks only when asked, and is laid out as an item.
TEST_F(ToolBarTest, CopiedItemsTakeTheirPlacesAndOptionallyTheCallbacks)
{
    // Item b is 25 wide where a is 30, so the width of a copy shows which item it was made from.
    const db_handle tool_bar = bar("(Label a) (Label b)", "(a.Columns 30) (a.Rows 20) (b.Columns 25) (b.Rows 20)");
    manage(component("l"));
    int calls = 0;
    ASSERT_EQ(_ui_krn_class_add_action(component("b"), 4, tb_copied_activate, reinterpret_cast<intptr_t>(&calls), 0),
              0);
    const int32_t copy_actions = tbm::ATTR_COPY_ACTIONS;
    ASSERT_EQ(operate(tool_bar, tbm::OP_COPY_COMPONENT, "D", "b", 0, "a", "b1", 0), 0) << printed;
    // The pair copy_actions and 1 asks for the callbacks too. The two copies together give the
    // order b1, a, b, b2.
    ASSERT_EQ(operate(tool_bar, tbm::OP_COPY_COMPONENT, "D", "b", 1, "b", "b2", copy_actions, 1, 0), 0) << printed;
    const db_handle first = component("b1");
    const db_handle second = component("b2");
    ASSERT_NE(first, DB_HANDLE_ERROR);
    ASSERT_NE(second, DB_HANDLE_ERROR);
    EXPECT_EQ(db_next_subkey(tool_bar, first), component("a"));
    EXPECT_EQ(db_next_subkey(tool_bar, component("b")), second);
    EXPECT_EQ(attr(second, layout_fixture::BOX_COLUMNS), 25);
    EXPECT_EQ(_ui_krn_action_is_set(first, 4), 0);
    EXPECT_EQ(_ui_krn_action_is_set(second, 4), 1);
    // Refusals name what was wrong.
    EXPECT_EQ(operate(tool_bar, tbm::OP_COPY_COMPONENT, "D", "zz", 0, "a", "c", 0), -1);
    EXPECT_TRUE(reported("ToolBar CopyComponent: Could not find component named <zz> in device <D>")) << printed;
    EXPECT_EQ(operate(tool_bar, tbm::OP_COPY_COMPONENT, "D", "b", 2, "a", "c", 0), -1);
    EXPECT_TRUE(reported("before (UI_BEFORE) or after (UI_AFTER)")) << printed;
    const char* none = nullptr;
    EXPECT_EQ(operate(tool_bar, tbm::OP_COPY_COMPONENT, "D", "b", 0, "a", none, 0), -1);
    EXPECT_TRUE(reported("ToolBar CopyComponent: New component name is NULL")) << printed;
    // The source here is the dialog D itself: it is found, but its class may not stand in a tool
    // bar.
    EXPECT_EQ(operate(tool_bar, tbm::OP_COPY_COMPONENT, "D", "D", 0, "a", "c", 0), -1);
    EXPECT_TRUE(reported("ToolBar CopyComponent: Dialog is not an allowed component class")) << printed;
    // The refused copies that gave a name all gave "c", so this one lookup shows that none of them
    // left a component behind.
    EXPECT_EQ(component("c"), DB_HANDLE_ERROR);
}
