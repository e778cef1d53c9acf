// The CheckButton realized headless and driven through its view's
// handlers: a press with and without an Arm callback, releases inside and
// outside, double clicks, Space and Enter, and blocked input; its parts
// and states by value, style and place; a look that changes at once with
// no transition; an insensitive menu item lit only where the menu look
// shows it; and a button that keeps its size unless Resizeable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/components/buttons/button_fixture.h"
#include "tests/ui/components/buttons/toolbar_fixture.h"
#include "ui/components/buttons/checkbtn.h"
#include "ui/components/menus/flyout.h"
#include "ui/components/buttons/internal/checkbtn_internal.h"
#include "ui/components/menus/menu_pane.h"
#include "ui/components/buttons/toolbar.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/kernel/krn_actions.h"

namespace {

// Shows a CheckButton in a headless layout, sends pointer and key events to its view, and checks
// the actions fired, the value of Set and the part and state chosen for drawing. make_button has
// to run first: it empties the shared action list, moves the clock on, builds and shows the
// layout, and stores the button and view that press, release and part_and_state use. The callbacks
// all go through ckv_note, which appends to that list, so the order of firing can be compared as
// well. Looks are mostly checked by filling a label record rather than by painting. The last case
// uses the tool bar fixture, because the split parts need a FlyOutButton around the button.
enum : int32_t {
    CKV_LABEL = 2,
    CKV_SENSITIVE = 5,
    CKV_USER_INPUT = 30,
    CKV_SET = 31,
    CKV_WIDTH = 70,
    CKV_INIT_WIDTH = 82,
    CKV_MIXED = 177,
    CKV_HIGHLIGHT = 187,
    CKV_STYLE_ID = 520,
    CKV_STYLE_STATES = 521,
};

// Key events carry the character in the upper 16 bits, so Space, 32, becomes 2097152 and Enter,
// 13, becomes 851968.
constexpr int32_t CKV_SPACE = 32 << 16;
constexpr int32_t CKV_ENTER = 13 << 16;

// Static storage, because ckv_note is a plain function with no fixture to write to.
std::vector<int32_t>& ckv_actions()
{
    static std::vector<int32_t> actions;
    return actions;
}

// The first argument is the number handed over at registration. make_button passes the action's
// own number there, so one function can serve every action and still tell them apart.
int ckv_note(intptr_t action, intptr_t)
{
    ckv_actions().push_back(static_cast<int32_t>(action));
    return 0;
}

struct CheckButtonViewTest : ButtonViewTest {
    db_handle button = DB_HANDLE_ERROR;
    // Points at the view of the button built last. It is null until make_button runs, and after a
    // teardown it must not be used until make_button has run again.
    ui_view* shown = nullptr;

    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        ButtonViewTest::install_kinds(containers, buttons);
        buttons.checkbtn_get_methods = _ui_checkbtn_get_methods;
        buttons.menu_get_methods = _ui_menu_get_methods;
    }
    // A realized button c with callbacks noting its actions (Arm when
    // asked).
    void make_button(bool with_arm, const std::string& resources = "")
    {
        ckv_actions().clear();
        // No earlier click counts towards a double click.
        button_clock() += 5000;
        build("(CheckButton c)", "(c.Label \"Check\") " + resources + " (.Layout (Grid (Rows 0) (Cols 0) c))");
        button = component("c");
        show_layout();
        shown = view(button);
        ASSERT_NE(shown, nullptr);
        // These four are registered every time. Arm is added only on request, because its mere
        // presence changes what a press does.
        std::vector<int32_t> actions = {UI_ACTION_DISARM, UI_ACTION_ACTIVATE, UI_ACTION_L_BUTTON_ACTIVATE,
                                        UI_ACTION_L_BUTTON_DBL_CLK};
        if (with_arm)
            actions.push_back(UI_ACTION_ARM);
        // The action appears twice in the call: first as the one to listen for, then as the data
        // that ckv_note records.
        for (int32_t action : actions)
            ASSERT_EQ(_ui_krn_class_add_action(button, action, ckv_note, action, 0), 0);
    }
    ui_point point(bool inside) const
    {
        // Both points share y = 3 and differ only in x: 3 lies inside, and the width plus 20 lies
        // past the right edge. A view 50 wide would give 70, before the translation out of the
        // view's own coordinates.
        int32_t x = inside ? 3 : shown->width + 20;
        int32_t y = 3;
        _ui_view_translate_coords(nullptr, shown, &x, &y);
        return {x, y};
    }
    void press()
    {
        const ui_point in = point(true);
        // The pointer enters before it presses, as a real one would, so the view knows it is
        // inside when the press arrives.
        send(shown, UI_EVENT_ENTER, in.x, in.y);
        send(shown, UI_EVENT_LEFT_PRESS, in.x, in.y);
    }
    void release(bool inside)
    {
        const ui_point at = point(inside);
        // Leaving is played out in full, with a drag to the outside point and then a leave, so
        // that the release finds a view the pointer has already left.
        if (!inside) {
            send(shown, UI_EVENT_LEFT_DRAG, at.x, at.y);
            send(shown, UI_EVENT_LEAVE, at.x, at.y);
        }
        send(shown, UI_EVENT_LEFT_RELEASE, at.x, at.y);
    }
    // The part and state the look of these inputs draws.
    std::pair<int32_t, int32_t> part_and_state(const checkbtn::look& input)
    {
        // Filling the record chooses the part and state without painting anything, so a look can
        // be made up freely without first bringing the button into that state.
        ui_label_content record{};
        (void)checkbtn::_ui_checkbtn_fill_label(button, input, &record);
        return {record.format.style_part, static_cast<int32_t>(record.format.part_state)};
    }
};

TEST_F(CheckButtonViewTest, WithAnArmCallbackThePressTogglesAndTheReleaseFiresNothing)
{
    make_button(true);
    press();
    EXPECT_EQ(ckv_actions(), std::vector<int32_t>{UI_ACTION_ARM});
    // Set has already changed before any release, so the press alone did the toggling.
    EXPECT_EQ(attr(button, CKV_SET), 1);
    EXPECT_EQ(shown->state & UI_VIEW_STATE_PRESSED, 0);
    // With neither the pressed state nor the grab kept, the release below has nothing left to
    // finish.
    EXPECT_NE(_ui_view_get_grab(), shown);
    release(true);
    EXPECT_EQ(ckv_actions(), std::vector<int32_t>{UI_ACTION_ARM});
    // Still 1: a second toggle on release would have brought it back to 0.
    EXPECT_EQ(attr(button, CKV_SET), 1);
}

TEST_F(CheckButtonViewTest, WithoutOneAReleaseOutsideOnlyDisarmsAndInsideActivatesAndToggles)
{
    // One button serves both rows, and their order matters: the release outside leaves Set at 0,
    // so the release inside then takes it to 1.
    make_button(false);
    const struct {
        bool inside;
        std::vector<int32_t> actions;
        int32_t set;
    } cases[] = {
        {false, {UI_ACTION_DISARM}, 0},
        {true, {UI_ACTION_DISARM, UI_ACTION_ACTIVATE, UI_ACTION_L_BUTTON_ACTIVATE}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inside);
        ckv_actions().clear();
        // Without this step the second press could count as the second half of a double click and
        // fire a different action.
        button_clock() += 5000;
        press();
        // Nothing fires on the press when there is no Arm callback; even Disarm waits for the
        // release.
        EXPECT_TRUE(ckv_actions().empty());
        EXPECT_EQ(shown->state & UI_VIEW_STATE_PRESSED, UI_VIEW_STATE_PRESSED);
        // Pressed without an Arm callback draws the Pressed state.
        EXPECT_EQ(part_and_state(checkbtn::current_look(button, 0, shown->state)).second, comp::STATE_PRESSED);
        release(c.inside);
        EXPECT_EQ(ckv_actions(), c.actions);
        EXPECT_EQ(attr(button, CKV_SET), c.set);
    }
}

TEST_F(CheckButtonViewTest, ASecondPressInTimeAddsADoubleClickAndAThirdStartsAfresh)
{
    make_button(false);
    // The clock is not moved between the clicks, unlike in the case above, so the second falls
    // within the double-click time of the first.
    for (int i = 0; i < 3; ++i) {
        press();
        release(true);
    }
    // Each click fires Disarm and Activate, and only the third action differs. The second click
    // has the double-click action in place of the plain one, not in addition to it, and the third
    // is plain again because the pair is used up.
    const std::vector<int32_t> expected = {
        UI_ACTION_DISARM, UI_ACTION_ACTIVATE, UI_ACTION_L_BUTTON_ACTIVATE,
        UI_ACTION_DISARM, UI_ACTION_ACTIVATE, UI_ACTION_L_BUTTON_DBL_CLK,
        UI_ACTION_DISARM, UI_ACTION_ACTIVATE, UI_ACTION_L_BUTTON_ACTIVATE};
    EXPECT_EQ(ckv_actions(), expected);
    // Three toggles from 0 give 1, 0 and 1, so the double click toggles like any other click.
    EXPECT_EQ(attr(button, CKV_SET), 1);
}

TEST_F(CheckButtonViewTest, SpaceHeldArmsOnceAndItsReleaseActivatesEnterOnlyInMenusAndPopups)
{
    make_button(false);
    send(shown, UI_EVENT_KEY_DOWN, 0, 0, CKV_SPACE);
    EXPECT_NE(shown->state & UI_VIEW_STATE_PRESSED, 0);
    // The held key repeats: still one press.
    ui_view_event repeat{};
    // Built by hand to set count to 1, which marks a repeat of a held key, and passed straight to
    // the handler. The handler table begins with event 2, hence the index of type minus 2.
    repeat.type = UI_EVENT_KEY_DOWN;
    repeat.key = CKV_SPACE;
    repeat.count = 1;
    (void)shown->handlers[UI_EVENT_KEY_DOWN - 2](shown, &repeat);
    EXPECT_TRUE(ckv_actions().empty());
    send(shown, UI_EVENT_KEY_UP, 0, 0, CKV_SPACE);
    EXPECT_EQ(shown->state & UI_VIEW_STATE_PRESSED, 0);
    // The key activates without Arm or Disarm.
    EXPECT_EQ(ckv_actions(), (std::vector<int32_t>{UI_ACTION_ACTIVATE, UI_ACTION_L_BUTTON_ACTIVATE}));
    // One toggle in all: had the repeat counted as another press, Set could have gone back to 0.
    EXPECT_EQ(attr(button, CKV_SET), 1);
    ckv_actions().clear();
    // The button sits in a plain layout here, neither in a menu nor in a popup, so Enter must not
    // even show it as pressed.
    send(shown, UI_EVENT_KEY_DOWN, 0, 0, CKV_ENTER);
    EXPECT_EQ(shown->state & UI_VIEW_STATE_PRESSED, 0);
    send(shown, UI_EVENT_KEY_UP, 0, 0, CKV_ENTER);
    EXPECT_TRUE(ckv_actions().empty());
}

TEST_F(CheckButtonViewTest, ABlockedButtonDrawsNoHoverPressedOrFocusLook)
{
    make_button(false);
    const int32_t inside_pressed = UI_VIEW_STATE_INSIDE | UI_VIEW_STATE_PRESSED;
    for (int32_t view_state : {0, 1, inside_pressed}) {
        for (int32_t focus : {0, 2}) {
            SCOPED_TRACE(std::to_string(view_state) + " " + std::to_string(focus));
            // Blocked inside the loop and unblocked at its end, so the checks after the loop run
            // on the same button with input allowed.
            ASSERT_EQ(_ui_attr_modify_int(button, CKV_USER_INPUT, 1), 0);
            checkbtn::look input = checkbtn::current_look(button, focus, view_state);
            EXPECT_EQ(part_and_state(input).second, comp::STATE_NORMAL);
            ui_label_content record{};
            // The return value is a set of label flags, and the focus flag must be missing even in
            // the rounds where the look carries focus 2.
            EXPECT_EQ(checkbtn::_ui_checkbtn_fill_label(button, {0, 0, 0, 1, 0, focus, view_state}, &record) &
                          UI_LABEL_FOCUS,
                      0);
            EXPECT_EQ(record.format.part_state, 0u);
            ASSERT_EQ(_ui_attr_modify_int(button, CKV_USER_INPUT, 0), 0);
        }
    }
    // Unblocked, hover and press show.
    EXPECT_EQ(part_and_state(checkbtn::current_look(button, 0, UI_VIEW_STATE_INSIDE)).second, comp::STATE_HOT);
    EXPECT_EQ(part_and_state(checkbtn::current_look(button, 0, inside_pressed)).second, comp::STATE_PRESSED);
}

TEST_F(CheckButtonViewTest, PartsFollowTheValueTheIndicatorImagesAndTheStyle)
{
    // Without a style, values 0 and 1 give parts 4 and 5. The mixed state gives 6 even though Set
    // is 1, and so does the value 2. The two RadioGroup images turn the indicator into parts 7 and
    // 8. Style 1 with value 1 and style 2 with value 0 both give part 2, and style 3 gives part 3.
    const struct {
        const char* resources;
        int32_t set;
        int32_t mixed;
        int32_t part;
    } cases[] = {
        {"", 0, 0, 4},
        {"", 1, 0, 5},
        {"", 1, 1, 6},
        {"(c.Dont_care_image \"x\")", 2, 0, 6},
        {"(c.Selected_image \"UI RadioGroup sel image\") (c.Unselected_image \"UI RadioGroup unsel image\")", 1, 0, 8},
        {"(c.Selected_image \"UI RadioGroup sel image\") (c.Unselected_image \"UI RadioGroup unsel image\")", 0, 0, 7},
        {"(c.ButtonStyle 1)", 1, 0, 2},
        {"(c.ButtonStyle 2)", 0, 0, 2},
        {"(c.ButtonStyle 3)", 1, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.resources) + " " + std::to_string(c.set));
        make_button(false, c.resources);
        // The value and the mixed flag go in through the look, so the attributes of the button
        // itself need not be changed.
        EXPECT_EQ(part_and_state({c.set, c.mixed, 0, 1, 0, 0, 0}).first, c.part);
        TearDown();
        SetUp();
    }
}

TEST_F(CheckButtonViewTest, AToggleShowsItsValueAsCheckedAndLitStates)
{
    make_button(false, "(c.ButtonStyle 1)");
    // With style 1 the value is shown by the state, as the part stays the same. Value 1 moves the
    // normal look from 0 to 5 and the hovered one from 1 to 6. With the fourth input at 0 the
    // button is drawn disabled, as 4 when unset and 8 when set. The third input gives 2, the same
    // state as a press with the pointer inside.
    const struct {
        checkbtn::look input;
        int32_t state;
    } cases[] = {
        {{0, 0, 0, 1, 0, 0, 0}, 0},  {{1, 0, 0, 1, 0, 0, 0}, 5},  {{1, 0, 0, 0, 0, 0, 0}, 8},
        {{0, 0, 0, 0, 0, 0, 0}, 4},  {{0, 0, 1, 1, 0, 0, 0}, 2},  {{1, 0, 0, 1, 0, 0, 1}, 6},
        {{0, 0, 0, 1, 0, 0, 1}, 1},  {{0, 0, 0, 1, 0, 0, 3}, 2},  {{1, 0, 0, 1, 1, 0, 0}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(part_and_state(c.input).second, c.state);
    }
}

TEST_F(CheckButtonViewTest, WithNoTransitionTheLookChangesAtOnce)
{
    make_button(false);
    // Only the hot state of the unset part gets a duration of 0, and that is the state the second
    // draw below moves to.
    const int32_t style = load_style("[CheckButtonUnset(Hot)]\nTransitionDuration = 0\n");
    ASSERT_GT(style, 0);
    ASSERT_EQ(_ui_attr_modify_int(button, CKV_STYLE_ID, style), 0);
    ui_gfx gfx{};
    open(&gfx, shown->width, shown->height);
    // Copies the stored look out of the attribute, so that a later draw cannot change a result
    // already taken. A missing or empty list comes back as an empty vector.
    const auto stored = [&] {
        const int32_t* values = nullptr;
        const int count = _ui_attr_retrieve(button, CKV_STYLE_STATES, &values);
        return count > 0 ? std::vector<int32_t>(values, values + count) : std::vector<int32_t>{};
    };
    // Seven entries of -1 stand for no look drawn yet. After a draw they hold the seven inputs of
    // the look in order, so an enabled, unset button gives a 1 in fourth place only.
    EXPECT_EQ(stored(), std::vector<int32_t>(7, -1));
    (void)shown->handlers[UI_EVENT_DRAW - 2](shown, &gfx);
    EXPECT_EQ(stored(), (std::vector<int32_t>{0, 0, 0, 1, 0, 0, 0}));
    // The state is written straight into the view without an enter event, which leaves the next
    // draw as the first to notice the change.
    shown->state = UI_VIEW_STATE_INSIDE;
    (void)shown->handlers[UI_EVENT_DRAW - 2](shown, &gfx);
    // Drawn now: no frame of a transition waits for the change.
    EXPECT_EQ(stored(), (std::vector<int32_t>{0, 0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(_ui_gfx_transition_draw(&gfx), 0);
    (void)_ui_gfx_close(&gfx);
}

TEST_F(CheckButtonViewTest, DownKeepsAnInsensitiveMenuItemLitOnlyWhereTheMenuLookShowsIt)
{
    // The first style gives the menu part a single background, so disabled and selected items look
    // alike and lighting one would show nothing. The second gives the two states different
    // backgrounds, and then the item is lit.
    const struct {
        const char* style;
        int32_t lit;
    } cases[] = {
        {"[MenuButton]\nBGColor = 1 2 3\n", 0},
        {"[MenuButton]\nBGColor = 1 2 3\n[MenuButton(Disabled)]\nBGColor = 4 5 6\n"
         "[MenuButton(Selected)]\nBGColor = 7 8 9\n",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lit);
        const int32_t style = load_style(c.style);
        ASSERT_GT(style, 0);
        menu("(CheckButton off)", "(off.Sensitive False)");
        const db_handle item = component("off");
        ASSERT_NE(item, DB_HANDLE_ERROR) << printed;
        ASSERT_EQ(_ui_attr_modify_int(item, CKV_STYLE_ID, style), 0);
        // Makes sure the item draws with the menu part, since otherwise the MenuButton sections
        // loaded above would have no say in the result.
        EXPECT_EQ(checkbtn::_ui_checkbtn_style_part(item, -1), comp::PART_MENU_BUTTON);
        int32_t flag = -1;
        // The first slot carries key 7 in its upper 16 bits, and the second the address where the
        // operation leaves its answer.
        ui_attr_slot slots[] = {7 << 16, reinterpret_cast<intptr_t>(&flag), 0, 0};
        EXPECT_EQ(_ui_krn_class_do_operation(item, 2016, slots), 0);
        EXPECT_EQ(attr(item, CKV_HIGHLIGHT), c.lit);
        EXPECT_EQ(flag, c.lit);
        TearDown();
        SetUp();
    }
}

TEST_F(CheckButtonViewTest, OnlyAResizeableButtonRefitsItselfWhenItsLabelChanges)
{
    for (bool resizeable : {false, true}) {
        SCOPED_TRACE(resizeable);
        make_button(false, std::string("(c.Resizeable ") + (resizeable ? "True" : "False") + ")");
        // Measured after the layout is shown, so it is the width fitted to the short label.
        const int32_t width = attr(button, CKV_WIDTH);
        ASSERT_GT(width, 0);
        ASSERT_EQ(change(button, CKV_LABEL, u"a much longer label than before"), 0) << printed;
        // A resizeable button asks for more room through its initial width, while the other keeps
        // the width it had, however long the label.
        if (resizeable)
            EXPECT_GT(attr(button, CKV_INIT_WIDTH), width);
        else
            EXPECT_EQ(attr(button, CKV_WIDTH), width);
        TearDown();
        SetUp();
    }
}

} // namespace

namespace {

// A CheckButton as the face of a FlyOutButton's tool bar.
struct CheckButtonSplitTest : ToolBarTest {
    // The FlyOutButton kind is added because the tool bar holding the button is attached to one,
    // and that attachment is what selects the split parts.
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        ToolBarTest::install_kinds(containers, buttons);
        buttons.flyout_get_methods = _ui_flyout_get_methods;
        buttons.checkbtn_get_methods = _ui_checkbtn_get_methods;
    }
};

TEST_F(CheckButtonSplitTest, AFlyOutButtonsToolBarGivesTheSplitParts)
{
    // The same styles outside such a tool bar give parts 2, 2 and 3, so the change to 9, 9 and 23
    // comes from the surroundings alone.
    const struct {
        int32_t button_style;
        int32_t part;
    } cases[] = {{1, 9}, {2, 9}, {3, 23}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button_style);
        // The device is written out in full because the button belongs to tool bar g, which
        // FlyOutButton f names as its own, and not to the layout.
        const std::string text =
            "(Dialog DDlg (Components (SubLayout l)) (Resources (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
            "(Layout l (Components (FlyOutButton f g)) (Resources (.Layout (Grid (Rows 1) (Cols 1) f))))\n"
            "(ToolBar g (Components (CheckButton c)) (Resources (c.ButtonStyle " +
            std::to_string(c.button_style) + ")))\n";
        testing::internal::CaptureStderr();
        ASSERT_NE(_ui_mgr_create_device_from_string("D", "DDlg", text.c_str()), DB_HANDLE_ERROR);
        printed = testing::internal::GetCapturedStderr();
        const db_handle button = component("c");
        ASSERT_NE(button, DB_HANDLE_ERROR) << printed;
        EXPECT_EQ(checkbtn::_ui_checkbtn_style_part(button, -1), c.part);
        TearDown();
        SetUp();
    }
}

} // namespace
