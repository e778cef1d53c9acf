// The ToolBar's colours, checks of changes, shown item and operations.
#include "tests/ui/components/toolbar_fixture.h"

namespace tbm = toolbar;

// The same attribute has two readings here: attr yields 20, the colour drawn, while the class's
// inquire still answers 255, the value the resources gave. Only the pair of checks tells a
// substituted colour from an overwritten one.
TEST_F(ToolBarTest, ADecoratedOpaqueBarDrawsTheWindowColourItWasNotGiven)
{
    const db_handle tool_bar = bar("(Label a)", "(a.Columns 30) (a.Rows 20) (.Decorated True) (.BackgroundColor 255)");
    EXPECT_EQ(attr(tool_bar, tbm::ATTR_BACKGROUND), 20);
    // Starts at -1, so an inquire that returned 0 without writing a colour would fail the check
    // for 255.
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

// Changes are accepted until the layout that holds the bar is managed; after that they fail with
// -1 and the stored value stays.
TEST_F(ToolBarTest, OrientationAndAttachmentsAreFrozenOnceManaged)
{
    const db_handle tool_bar = bar("(Label a)", "(a.Columns 30) (a.Rows 20)");
    EXPECT_EQ(modify_int(tool_bar, tbm::ATTR_ORIENTATION, 1), 0) << printed;
    // Back to 0 before managing, so that the later refused change to 1 would show up in the last
    // check if it were stored after all.
    EXPECT_EQ(modify_int(tool_bar, tbm::ATTR_ORIENTATION, 0), 0) << printed;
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
    // An empty name and an unknown one are told apart by their reports, though both changes return
    // -1.
    const Case cases[] = {
        {"", "ToolBar: t@D: Must specify a selection"},
        {"zz", "ToolBar: t@D has no child named zz"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(modify(tool_bar, tbm::ATTR_ITEM_VISIBLE, c.name), -1) << c.name;
        EXPECT_TRUE(reported(c.report)) << printed;
    }
    ASSERT_EQ(modify(tool_bar, tbm::ATTR_ITEM_VISIBLE, "b"), 0) << printed;
    // The bar is as large as its shown item.
    const ui_size natural = natural_of(tool_bar);
    // 40 is b's Columns. A size still taken from a would give 30, and one taken from both items
    // side by side 70.
    EXPECT_EQ(natural.width, 40);
}

// The bar must not go on naming a deleted item: with a gone from a, b and c, ItemVisible moves to
// b. Deleting a name that no item has fails with a report.
TEST_F(ToolBarTest, DeletingTheShownItemShowsTheFirstRemainingOne)
{
    const db_handle tool_bar = bar("(Label a) (Label b) (Label c)", four_boxes() + " (.ItemVisible \"a\")");
    manage(component("l"));
    ASSERT_EQ(operate(tool_bar, tbm::OP_DELETE_COMPONENT, "a"), 0) << printed;
    EXPECT_EQ(component("a"), DB_HANDLE_ERROR);
    EXPECT_STREQ(static_cast<const char*>(_ui_attr_retrieve_ptr(tool_bar, tbm::ATTR_ITEM_VISIBLE)), "b");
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
    // A typed null, so the operation receives a const char* where it expects the name; a bare 0
    // would be passed as an int.
    const char* none = nullptr;
    // The place 2 is neither 0 (before) nor 1 (after), the two values that
    // InsertedAndMovedItemsTakeTheirPlaces uses.
    EXPECT_EQ(operate(tool_bar, tbm::OP_INSERT_COMPONENT, 2, "a", "n", "Label", 0), -1);
    EXPECT_TRUE(reported("ToolBar InsertComponent: New component must be inserted before (UI_BEFORE) or after "
                         "(UI_AFTER) an existing component"))
        << printed;
    EXPECT_EQ(operate(tool_bar, tbm::OP_ITEM_MODIFY, ".ToolBarMenu", 25, u"help", 0), -1);
    EXPECT_TRUE(reported("Toolbar ItemModify: Invalid item name for t@D")) << printed;
    EXPECT_EQ(operate(tool_bar, tbm::OP_ADD_COMPONENT, none, "Label", 0), -1);
    EXPECT_TRUE(reported("ToolBar AddComponent: New component name is NULL")) << printed;
    // The item is also moved relative to itself, but the report is about the place 3.
    EXPECT_EQ(operate(tool_bar, tbm::OP_MOVE_COMPONENT, "a", 3, "a"), -1);
    EXPECT_TRUE(reported("ToolBar MoveComponent: Component must be moved before (UI_BEFORE)")) << printed;
}

// The order goes from a, b to a, n, b by inserting n before b, then to n, b, a by moving a after
// b. Each step is checked through the next sibling in the database.
TEST_F(ToolBarTest, InsertedAndMovedItemsTakeTheirPlaces)
{
    const db_handle tool_bar = bar("(Label a) (Label b)", "(a.Columns 30) (a.Rows 20) (b.Columns 30) (b.Rows 20)");
    manage(component("l"));
    ASSERT_EQ(operate(tool_bar, tbm::OP_INSERT_COMPONENT, 0, "b", "n", "Label", 0), 0) << printed;
    const db_handle item = component("n");
    ASSERT_NE(item, DB_HANDLE_ERROR);
    EXPECT_EQ(db_next_subkey(tool_bar, component("a")), item);
    ASSERT_EQ(operate(tool_bar, tbm::OP_MOVE_COMPONENT, "a", 1, "b"), 0) << printed;
    EXPECT_EQ(db_next_subkey(tool_bar, component("b")), component("a"));
    int32_t width = -1;
    int32_t height = -1;
    ASSERT_EQ(operate(tool_bar, tbm::OP_GET_NOMINAL_SIZE, &width, &height), 0) << printed;
    // The 30 columns of a and of b add up to 60, and both are 20 high. The item n was created
    // without Columns or Rows and does not widen the total.
    EXPECT_EQ(width, 60);
    EXPECT_EQ(height, 20);
}

TEST_F(ToolBarTest, ChildNamesListTheItems)
{
    const db_handle tool_bar = bar("(Label a) (Label b)", "(a.Columns 30) (a.Rows 20) (b.Columns 30) (b.Rows 20)");
    int32_t count = -1;
    // With a null value pointer the inquire gives only the count, so a caller can learn the number
    // of items without receiving an array to free.
    ASSERT_EQ(_ui_krn_class_inquire(tool_bar, tbm::ATTR_CHILD_NAMES, nullptr, &count), 0);
    EXPECT_EQ(count, 2);
    char** names = nullptr;
    ASSERT_EQ(_ui_krn_class_inquire(tool_bar, tbm::ATTR_CHILD_NAMES, &names, &count), 0);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(names[0], "a");
    EXPECT_STREQ(names[1], "b");
    // The array from the inquire is the caller's to release, through the attribute's own free
    // function and with the count that came with it.
    EXPECT_EQ(_ui_attr_free(tbm::ATTR_CHILD_NAMES, &names, count), 0);
}
