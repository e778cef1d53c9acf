// The PushButton realized headless, driven through its view's handlers:
// clicks inside and outside, double clicks, the space bar and Enter, the
// Arm callback that keeps the button from staying pressed, the
// insensitive button that ignores everything, and the drag a press arms.
#include <gtest/gtest.h>

#include <vector>

#include "tests/ui/components/buttons/button_fixture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_focus.h"
#include "ui/platform/internal/plat_drag_state.h"
#include "ui/platform/plat_drag.h"

namespace {

// Callbacks are plain functions without access to the fixture, so the log is a static they share
// with the tests. It outlives a single test, which is why make_button empties it.
std::vector<int32_t>& pushed_actions()
{
    static std::vector<int32_t> actions;
    return actions;
}

// The action arrives as the first argument because make_button registers each callback with its
// own action id as data. One function can thus log them all, in the order they fire.
int note_pushed_action(intptr_t action, intptr_t)
{
    pushed_actions().push_back(static_cast<int32_t>(action));
    return 0;
}

constexpr int32_t PBI_SENSITIVE = 5;
// Key events carry the key code in the upper 16 bits: 32 for the space bar, 13 for Enter.
constexpr int32_t PBI_SPACE = 32 << 16;
constexpr int32_t PBI_ENTER = 13 << 16;

// make_button comes first in every test: until then button is DB_HANDLE_ERROR and shown is null,
// and both point and click read shown. After that, events go through send to the view and their
// effect is read from the log or from the view's state.
struct PushButtonInputTest : ButtonViewTest {
    db_handle button = DB_HANDLE_ERROR;
    ui_view* shown = nullptr;

    // A realized button p with callbacks noting the actions (Arm when asked).
    void make_button(bool with_arm)
    {
        pushed_actions().clear();
        // No earlier click counts towards a double click.
        button_clock() += 5000;
        build("(PushButton p)", "(p.Label \"Press\") (.Layout (Grid (Rows 0) (Cols 0) p))");
        button = component("p");
        show_layout();
        shown = view(button);
        ASSERT_NE(shown, nullptr);
        // The order of this list has no bearing on the order expected in the log. Arm is left out
        // unless asked for, because having that callback changes how a press behaves.
        std::vector<int32_t> actions = {UI_ACTION_DISARM, UI_ACTION_ACTIVATE, UI_ACTION_L_BUTTON_ACTIVATE,
                                        UI_ACTION_L_BUTTON_DBL_CLK};
        if (with_arm)
            actions.push_back(UI_ACTION_ARM);
        for (int32_t action : actions)
            ASSERT_EQ(_ui_krn_class_add_action(button, action, note_pushed_action, action, 0), 0);
    }
    // A point inside the button (or beside it) in the root's coordinates.
    ui_point point(bool inside) const
    {
        // The point inside is 3 from the left edge; the one outside lies 20 past the right edge,
        // so it stays outside whatever width the layout gave the button.
        int32_t x = inside ? 3 : shown->width + 20;
        int32_t y = 3;
        _ui_view_translate_coords(nullptr, shown, &x, &y);
        return {x, y};
    }
    // Sends a whole click as the pointer would make it: enter, press, then release. For a release
    // outside, the pointer first has to be seen leaving.
    void click(bool release_inside)
    {
        const ui_point in = point(true);
        send(shown, UI_EVENT_ENTER, in.x, in.y);
        send(shown, UI_EVENT_LEFT_PRESS, in.x, in.y);
        const ui_point out = point(release_inside);
        if (!release_inside) {
            // The drag and the leave come before the release, so the button already knows the
            // pointer is gone when the release arrives and does not activate.
            send(shown, UI_EVENT_LEFT_DRAG, out.x, out.y);
            send(shown, UI_EVENT_LEAVE, out.x, out.y);
        }
        send(shown, UI_EVENT_LEFT_RELEASE, out.x, out.y);
    }
};

TEST_F(PushButtonInputTest, AClickInsideActivatesAndOneLeftOutsideOnlyDisarms)
{
    // Both kinds of button must log the same actions, apart from an Arm at the front where its
    // callback is present.
    for (bool with_arm : {false, true}) {
        SCOPED_TRACE(with_arm);
        make_button(with_arm);
        click(true);
        std::vector<int32_t> expected = {UI_ACTION_DISARM, UI_ACTION_ACTIVATE, UI_ACTION_L_BUTTON_ACTIVATE};
        if (with_arm)
            expected.insert(expected.begin(), UI_ACTION_ARM);
        EXPECT_EQ(pushed_actions(), expected);
        pushed_actions().clear();
        // Moves the clock on so that the next press does not count as the second half of a double
        // click.
        button_clock() += 5000;
        click(false);
        // Released outside, the button disarms but neither of the activate actions fires.
        expected = {UI_ACTION_DISARM};
        if (with_arm)
            expected.insert(expected.begin(), UI_ACTION_ARM);
        EXPECT_EQ(pushed_actions(), expected);
        // The fixture is taken down and set up by hand, so that the second pass builds its button
        // afresh. The order matters: the last SetUp is matched by the TearDown that the framework
        // runs after the test.
        TearDown();
        SetUp();
    }
}

TEST_F(PushButtonInputTest, ASecondClickInTimeIsADoubleClickAndAThirdStartsOver)
{
    make_button(false);
    // The clock is not moved between the clicks, so all three fall within the double-click time.
    // The second ends in a double click, and the third, having no open first click, counts as
    // single again.
    for (int i = 0; i < 3; ++i)
        click(true);
    const std::vector<int32_t> expected = {
        UI_ACTION_DISARM, UI_ACTION_ACTIVATE, UI_ACTION_L_BUTTON_ACTIVATE,
        UI_ACTION_DISARM, UI_ACTION_ACTIVATE, UI_ACTION_L_BUTTON_DBL_CLK,
        UI_ACTION_DISARM, UI_ACTION_ACTIVATE, UI_ACTION_L_BUTTON_ACTIVATE};
    EXPECT_EQ(pushed_actions(), expected);
    // Slower than the double-click time: two single clicks.
    pushed_actions().clear();
    button_clock() += 5000;
    click(true);
    button_clock() += 5000;
    click(true);
    // The last action is enough to tell: a double click would have ended in
    // UI_ACTION_L_BUTTON_DBL_CLK.
    EXPECT_EQ(pushed_actions().back(), UI_ACTION_L_BUTTON_ACTIVATE);
}

TEST_F(PushButtonInputTest, SpaceArmsOnKeyDownAndActivatesOnKeyUpEnterDoesNot)
{
    make_button(false);
    // Key down only sets the pressed state and logs nothing; the actions follow on key up. Unlike
    // a mouse click, the keyboard logs no Disarm.
    send(shown, UI_EVENT_KEY_DOWN, 0, 0, PBI_SPACE);
    EXPECT_NE(shown->state & UI_VIEW_STATE_PRESSED, 0);
    EXPECT_TRUE(pushed_actions().empty());
    send(shown, UI_EVENT_KEY_UP, 0, 0, PBI_SPACE);
    EXPECT_EQ(shown->state & UI_VIEW_STATE_PRESSED, 0);
    EXPECT_EQ(pushed_actions(), (std::vector<int32_t>{UI_ACTION_ACTIVATE, UI_ACTION_L_BUTTON_ACTIVATE}));
    // Outside pop-ups and menus Enter does not press the button.
    pushed_actions().clear();
    send(shown, UI_EVENT_KEY_DOWN, 0, 0, PBI_ENTER);
    EXPECT_EQ(shown->state & UI_VIEW_STATE_PRESSED, 0);
    send(shown, UI_EVENT_KEY_UP, 0, 0, PBI_ENTER);
    EXPECT_TRUE(pushed_actions().empty());
}

TEST_F(PushButtonInputTest, AButtonWithAnArmCallbackDoesNotStayPressed)
{
    make_button(true);
    const ui_point in = point(true);
    send(shown, UI_EVENT_ENTER, in.x, in.y);
    send(shown, UI_EVENT_LEFT_PRESS, in.x, in.y);
    // With an Arm callback the press is over at once: Arm has fired, the pressed state is clear
    // and the view holds no grab, all before any release is sent.
    EXPECT_EQ(pushed_actions(), std::vector<int32_t>{UI_ACTION_ARM});
    EXPECT_EQ(shown->state & UI_VIEW_STATE_PRESSED, 0);
    EXPECT_NE(_ui_view_get_grab(), shown);
}

TEST_F(PushButtonInputTest, AnInsensitiveButtonIgnoresAllInput)
{
    make_button(true);
    // Made insensitive only after the callbacks are in place, so an empty log means that the input
    // was ignored, not that nobody was listening.
    ASSERT_EQ(change_int(button, PBI_SENSITIVE, 0), 0) << printed;
    click(true);
    send(shown, UI_EVENT_KEY_DOWN, 0, 0, PBI_SPACE);
    send(shown, UI_EVENT_KEY_UP, 0, 0, PBI_SPACE);
    EXPECT_TRUE(pushed_actions().empty());
    // The mnemonic reaches the button without passing through its view's handlers, so it is
    // checked apart: it returns 0 and fires nothing.
    EXPECT_EQ(_ui_krn_mnemonic(button, 0), 0);
    EXPECT_TRUE(pushed_actions().empty());
}

} // namespace

namespace {

using PushButtonDragTest = PushButtonInputTest;

} // namespace

TEST_F(PushButtonDragTest, APressArmsADragThatLeavingTheButtonStartsAndAClickDisarms)
{
    make_button(false);
    ASSERT_EQ(change_int(button, 423, 1), 0) << printed; // ValidDragSite
    const db_handle dialog = _ui_krn_get_device(button);
    // Only the address matters, as a value other than null for the dialog's attribute 787. It is
    // static so that the address stays good, and the attribute is set back to null at the end.
    static int parts;
    ASSERT_EQ(_ui_attr_modify_ptr(dialog, 787, &parts), 0);
    ASSERT_EQ(_ui_attr_modify_int(dialog, 43, 1), 0);
    // A reference to the shared state, not a copy, so each check below sees what the last event
    // did.
    uiplat::DragState& drag = uiplat::dnd_state();
    const ui_point in = point(true);
    send(shown, UI_EVENT_LEFT_PRESS, in.x, in.y);
    EXPECT_EQ(drag.armed, button);
    // The armed rectangle has the size of the button, which is why a move of one pixel inside
    // keeps the drag armed and a move to the point outside starts it.
    EXPECT_EQ(drag.arm_rect.width, shown->width);
    EXPECT_EQ(drag.arm_rect.height, shown->height);
    // A click that stays inside disarms.
    send(shown, UI_EVENT_LEFT_RELEASE, in.x, in.y);
    EXPECT_EQ(drag.armed, DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_dnd_get_source(), DB_HANDLE_ERROR);
    // Pressed again, moves inside leave it armed; leaving the button hands
    // the armed drag to the drag machine to start.
    send(shown, UI_EVENT_LEFT_PRESS, in.x, in.y);
    send(shown, UI_EVENT_LEFT_DRAG, in.x + 1, in.y + 1);
    EXPECT_EQ(drag.armed, button);
    const ui_point out = point(false);
    // Anything printed while the drag starts is caught and dropped, to keep it out of the test's
    // output.
    testing::internal::CaptureStderr();
    send(shown, UI_EVENT_LEFT_DRAG, out.x, out.y);
    (void)testing::internal::GetCapturedStderr();
    EXPECT_EQ(drag.armed, DB_HANDLE_ERROR);
    (void)uiplat::_ui_dnd_action(button, UI_ACTION_DRAG_CANCELLED);
    (void)uiplat::_ui_dnd_arm(DB_HANDLE_ERROR, 0, 0, nullptr);
    // No release follows the second press, so the grab is given up by hand, after the drag itself
    // has been cancelled and disarmed.
    _ui_view_grab(shown, 0);
    ASSERT_EQ(_ui_attr_modify_ptr(dialog, 787, nullptr), 0);
}
