// The Tab's input: keys moving the selection among the selectable items
// without wrapping, presses on unselectable buttons and on an insensitive
// Tab, right presses without a popup menu, and hot tracking.
#include <string>
#include <vector>

#include "tests/ui/components/tab_fixture.h"

namespace {

// Events go straight into tab_view_event of a Tab with the items a, b and c, and the outcome is
// read back from its attributes. Attribute 72 holds the selected names and 73 limits which items
// can be selected. A key the Tab takes returns 1, while the pointer events here return 0 even when
// they change the selection, so the attributes have to be checked as well.
enum : int32_t { TAB_EVENT_PRESS = 1, TAB_EVENT_RIGHT_PRESS = 21, TAB_EVENT_KEY = 34, TAB_EVENT_MOTION = 12 };
enum : int32_t { TAB_KEY_LEFT = 4, TAB_KEY_RIGHT = 5, TAB_KEY_UP = 6, TAB_KEY_DOWN = 7, TAB_KEY_HOME = 12, TAB_KEY_END = 14 };

// A key event carries its number in the upper 16 bits of the last argument, so key 5 is sent as
// 0x50000.
int32_t key(int32_t number)
{
    return number << 16;
}

struct TabInputTest : TabTest {
    db_handle t = DB_HANDLE_ERROR;

    void SetUp() override
    {
        TabTest::SetUp();
        t = tab_with({{"a", 60, 40, "(.HelpText \"help a\")"}, {"b", 60, 40, ""}, {"c", 60, 40, ""}});
        ASSERT_NE(t, DB_HANDLE_ERROR);
        strip_of(t, {50, 50, 50});
    }
    // Sends the given event at the centre of the button at that index, counted from 0. It serves
    // right presses and motion as well as left presses.
    int press(int32_t event, int32_t index)
    {
        const ui_point at = centre(t, index);
        return tab::tab_view_event(t, event, at.x, at.y, 0);
    }
};

} // namespace

TEST_F(TabInputTest, ArrowsAtEitherEndAreHandledAndChangeNothing)
{
    struct step {
        int32_t key;
        const char* selected;
    };
    // The order matters, since each step starts from the selection the one before left. Left and
    // Up stay on a, Right reaches b, End jumps to c, Down and Right stay there, and Home returns
    // to a.
    const step steps[] = {
        {TAB_KEY_LEFT, "a"}, {TAB_KEY_UP, "a"}, {TAB_KEY_RIGHT, "b"}, {TAB_KEY_END, "c"}, {TAB_KEY_DOWN, "c"}, {TAB_KEY_RIGHT, "c"},
        {TAB_KEY_HOME, "a"},
    };
    for (const step& s : steps) {
        EXPECT_EQ(tab::tab_view_event(t, TAB_EVENT_KEY, 0, 0, key(s.key)), 1) << s.key;
        EXPECT_EQ(names(t, 72), (std::vector<std::string>{s.selected})) << s.key;
    }
    // Keys other than the moves are left to the kernel.
    EXPECT_EQ(tab::tab_view_event(t, TAB_EVENT_KEY, 0, 0, key(13)), 0);
    EXPECT_EQ(tab::tab_view_event(t, TAB_EVENT_KEY, 0, 0, key(32)), 0);
}

TEST_F(TabInputTest, WithNothingSelectedArrowsAreHandledAndChangeNothing)
{
    // A count of 0 empties the selection. Home and End must not pick an item either, although they
    // need no starting point.
    ASSERT_EQ(_ui_attr_modify(t, 72, nullptr, 0), 0);
    for (int32_t k : {TAB_KEY_LEFT, TAB_KEY_RIGHT, TAB_KEY_HOME, TAB_KEY_END}) {
        EXPECT_EQ(tab::tab_view_event(t, TAB_EVENT_KEY, 0, 0, key(k)), 1) << k;
        EXPECT_TRUE(names(t, 72).empty()) << k;
    }
}

TEST_F(TabInputTest, KeysMoveAmongTheSelectableItemsOnly)
{
    ASSERT_EQ(change_array(t, 73, std::vector<const char*>{"a", "c"}), 0) << printed;
    // With b not selectable, one Right from a passes over it and lands on c.
    ASSERT_EQ(tab::tab_view_event(t, TAB_EVENT_KEY, 0, 0, key(TAB_KEY_RIGHT)), 1);
    EXPECT_EQ(names(t, 72), (std::vector<std::string>{"c"}));
}

TEST_F(TabInputTest, APressSelectsOnlySelectableButtonsOfASensitiveTab)
{
    ASSERT_EQ(change_array(t, 73, std::vector<const char*>{"a", "c"}), 0) << printed;
    EXPECT_EQ(press(TAB_EVENT_PRESS, 1), 0);
    EXPECT_EQ(names(t, 72), (std::vector<std::string>{"a"}));
    // The refused press on b still records the Tab itself and index 1 as the drag source, so this
    // bookkeeping doesn't depend on the selection changing.
    EXPECT_EQ(_ui_attr_retrieve_int(t, tab::ATTR_DRAG_COMPONENT), static_cast<int32_t>(t));
    EXPECT_EQ(_ui_attr_retrieve_int(t, tab::ATTR_DRAG_ITEM_INDEX), 1);
    EXPECT_EQ(press(TAB_EVENT_PRESS, 2), 0);
    EXPECT_EQ(names(t, 72), (std::vector<std::string>{"c"}));
    ASSERT_EQ(change(t, 5, 0), 0) << printed;
    EXPECT_EQ(press(TAB_EVENT_PRESS, 0), 0);
    EXPECT_EQ(names(t, 72), (std::vector<std::string>{"c"}));
    // The insensitive Tab keeps c selected, yet the drag index moves to the pressed button a.
    // Keys, in contrast, are no longer handled and return 0.
    EXPECT_EQ(_ui_attr_retrieve_int(t, tab::ATTR_DRAG_ITEM_INDEX), 0);
    EXPECT_EQ(tab::tab_view_event(t, TAB_EVENT_KEY, 0, 0, key(TAB_KEY_LEFT)), 0);
}

TEST_F(TabInputTest, ARightPressWithoutAPopupMenuSwitchesNothing)
{
    EXPECT_EQ(press(TAB_EVENT_RIGHT_PRESS, 2), 0);
    EXPECT_EQ(names(t, 72), (std::vector<std::string>{"a"}));
    // The button under the pointer is noted even though the selection stays on a.
    EXPECT_EQ(_ui_attr_retrieve_int(t, tab::ATTR_LAST_ENTERED_ID), 2);
}

TEST_F(TabInputTest, MotionOverAButtonShowsItsHelpText)
{
    EXPECT_EQ(press(TAB_EVENT_MOTION, 0), 0);
    const char16_t* help = nullptr;
    ASSERT_EQ(_ui_attr_retrieve(t, 25, &help), 0);
    EXPECT_EQ(std::u16string(help), u"help a");
    EXPECT_EQ(_ui_attr_retrieve_int(t, tab::ATTR_LAST_ENTERED_ID), 0);
    // This point lies off the buttons, so the help text must go back to an empty string instead of
    // keeping that of a.
    EXPECT_EQ(tab::tab_view_event(t, TAB_EVENT_MOTION, 399, 199, 0), 0);
    ASSERT_EQ(_ui_attr_retrieve(t, 25, &help), 0);
    EXPECT_EQ(std::u16string(help), u"");
}
