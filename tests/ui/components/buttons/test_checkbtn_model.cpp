// The CheckButton kind at display kind 0: the mixed state that Set cannot
// be inquired in and any write of Set ends, the values clicks step
// through, ButtonStyle frozen once managed, KeyboardInput settled by the
// style, the colours and font inside and outside menus, _OverlayPlane
// kept from applications, a button that keeps its size unless Resizeable,
// the menu-item operations, and the trail data of Activate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/components/buttons/button_fixture.h"
#include "ui/components/buttons/checkbtn.h"
#include "ui/components/menus/menu_pane.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_trail_actions.h"

namespace {

// Drives a CheckButton through the kernel's attribute, operation and trail calls, with no view
// events, and reads the outcome back from the attributes. Most cases build the button in a
// one-cell layout with check_button, while the menu cases build a pane and look its items up by
// name. The text of the last captured error output sits in printed, so a message has to be checked
// before the next captured call replaces it. Cases that loop over a table tear the fixture down
// and set it up again to give each row a new button. The trail cases add a query table that
// records registrations and writes in ckm_trail.
enum : int32_t {
    CKM_LABEL = 2,
    CKM_SENSITIVE = 5,
    CKM_SET = 31,
    CKM_BUTTON_STYLE = 36,
    CKM_THREE_STATE = 50,
    CKM_WIDTH = 70,
    CKM_MIXED = 177,
    CKM_HIGHLIGHT = 187,
    CKM_KEYBOARD_INPUT = 201,
    CKM_OVERLAY_PLANE = 205,
    CKM_FOREGROUND = 210,
    CKM_BACKGROUND = 211,
    CKM_FONT_CLASS = 360,
    CKM_RESIZEABLE = 160,
    CKM_OP_MENU_SELECTION = 2014,
    CKM_OP_MENU_ACTIVATE = 2015,
    CKM_OP_MENU_KEYPRESS = 2016,
    CKM_OP_TOOLBAR_ACTIVATE = 2153,
    CKM_OP_IS_APPL_ATTR = 2181,
    CKM_OP_IS_RESOURCE_ATTR = 2354,
};

struct CheckButtonModelTest : ButtonKindTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        // The base fills the table first, so the two entries set here are still in place when the
        // kinds are registered. The menu kind is needed because some cases put the button inside a
        // pane.
        ButtonKindTest::install_kinds(containers, buttons);
        buttons.checkbtn_get_methods = _ui_checkbtn_get_methods;
        buttons.menu_get_methods = _ui_menu_get_methods;
    }
    // The button c of the layout, with the resources given.
    db_handle check_button(const std::string& resources)
    {
        build("(CheckButton c)", resources + " (.Layout (Grid (Rows 0) (Cols 0) c))");
        const db_handle button = component("c");
        // Only a non-fatal check can stand here, since gtest's fatal assertions need a function
        // returning void. A failed build therefore still hands DB_HANDLE_ERROR to the caller.
        EXPECT_NE(button, DB_HANDLE_ERROR) << printed;
        return button;
    }
    // Through the public path, which asks the kind about unchanged values.
    int public_change(db_handle component, int32_t attribute, int32_t value)
    {
        return LayoutTest::change(component, attribute, value);
    }
    int inquire_set(db_handle button, int32_t* value)
    {
        // gtest allows one stderr capture at a time, so every start needs its matching read before
        // another captured call runs. Capturing just this call leaves printed holding nothing but
        // what the inquiry itself reported.
        testing::internal::CaptureStderr();
        const int result = _ui_krn_inquire(button, CKM_SET, value);
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
};

TEST_F(CheckButtonModelTest, AMixedButtonRefusesSetAndAnyWriteOfSetEndsTheMixedState)
{
    const db_handle button = check_button("(c.Set 1)");
    // The mixed flag is added to a button that already holds Set 1, so the button has a real value
    // underneath that can come back once the state ends.
    ASSERT_EQ(_ui_attr_modify_int(button, CKM_MIXED, 1), 0);
    // A value that Set never takes, so a refused inquiry that still wrote its output would show up
    // below.
    int32_t value = -7;
    EXPECT_EQ(inquire_set(button, &value), -1);
    EXPECT_TRUE(reported("checkbtn_inquire - Cannot inquire attribute Set, of component: ")) << printed;
    EXPECT_TRUE(reported(" when it is in mixed-value state")) << printed;
    EXPECT_EQ(value, -7);
    // The value Set already holds still ends the mixed state.
    EXPECT_EQ(public_change(button, CKM_SET, 1), 0) << printed;
    EXPECT_EQ(attr(button, CKM_MIXED), 0);
    // The inquiry that was refused above now succeeds and gives the 1 from the resources.
    EXPECT_EQ(inquire_set(button, &value), 0) << printed;
    EXPECT_EQ(value, 1);
    // Without the mixed state an unchanged value changes nothing.
    EXPECT_EQ(public_change(button, CKM_SET, 1), 0) << printed;
    EXPECT_EQ(attr(button, CKM_SET), 1);
}

TEST_F(CheckButtonModelTest, ClicksStepThroughTheValuesAndAMixedButtonBecomesSet)
{
    // Each row gives a starting state and the value of Set expected after each click. Two values
    // run 0, 1, 0, and with 3State they run 0, 1, 2, 0. A mixed button goes to 1 whatever Set
    // held: in the last row the 2 would otherwise step to 0, but the first click gives 1 and only
    // then does the usual cycle go on.
    const struct {
        int32_t three_state;
        int32_t mixed;
        int32_t set;
        std::vector<int32_t> after_clicks;
    } cases[] = {
        {0, 0, 0, {1, 0, 1}},
        {1, 0, 0, {1, 2, 0, 1}},
        {0, 1, 0, {1, 0, 1}},
        {1, 1, 2, {1, 2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.three_state) + " " + std::to_string(c.mixed) + " " + std::to_string(c.set));
        const db_handle button =
            check_button("(c.3State " + std::string(c.three_state != 0 ? "True" : "False") + ") (c.Set " +
                         std::to_string(c.set) + ")");
        ASSERT_EQ(_ui_attr_modify_int(button, CKM_MIXED, c.mixed), 0);
        std::vector<int32_t> seen;
        for (size_t i = 0; i < c.after_clicks.size(); ++i) {
            ASSERT_EQ(operate(button, CKM_OP_TOOLBAR_ACTIVATE, 0), 0) << printed;
            seen.push_back(attr(button, CKM_SET));
            // Checked after every click, as the first one must end the mixed state and the later
            // ones must not bring it back.
            EXPECT_EQ(attr(button, CKM_MIXED), 0);
        }
        EXPECT_EQ(seen, c.after_clicks);
        // gtest runs its own TearDown after the body, so each round has to end with a SetUp to
        // keep the pairs balanced.
        TearDown();
        SetUp();
    }
}

TEST_F(CheckButtonModelTest, ButtonStyleIsFrozenOnceManaged)
{
    const db_handle button = check_button("");
    // The same change is accepted here and refused after manage, which shows that managing makes
    // the difference and not the attribute or the value.
    EXPECT_EQ(change_int(button, CKM_BUTTON_STYLE, 1), 0) << printed;
    EXPECT_EQ(attr(button, CKM_BUTTON_STYLE), 1);
    manage(component("l"));
    EXPECT_EQ(change_int(button, CKM_BUTTON_STYLE, 2), -1);
    EXPECT_TRUE(reported("Cannot modify ButtonStyle after managing CheckButton: ")) << printed;
    // The refused 2 must leave the earlier 1 untouched.
    EXPECT_EQ(attr(button, CKM_BUTTON_STYLE), 1);
}

TEST_F(CheckButtonModelTest, KeyboardInputLeftUndecidedFollowsTheStyle)
{
    // With no KeyboardInput given, styles 2 and 3 settle on 0, and styles 1 and 4, like a button
    // without a style, settle on 1. The last row has style 2 but names KeyboardInput itself, and
    // its 1 wins over the 0 the style would give.
    const struct {
        const char* resources;
        int32_t keyboard_input;
    } cases[] = {
        {"", 1},
        {"(c.ButtonStyle 1)", 1},
        {"(c.ButtonStyle 2)", 0},
        {"(c.ButtonStyle 3)", 0},
        {"(c.ButtonStyle 4)", 1},
        {"(c.ButtonStyle 2) (c.KeyboardInput 1)", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resources);
        const db_handle button = check_button(c.resources);
        // The value is read only after managing, so the table describes the managed button.
        manage(component("l"));
        EXPECT_EQ(attr(button, CKM_KEYBOARD_INPUT), c.keyboard_input);
        TearDown();
        SetUp();
    }
}

TEST_F(CheckButtonModelTest, MenusGiveTheirFontAndColoursAndStyledButtonsOutsideTheButtonText)
{
    // Item a brings its own background and item b its own foreground, which lets one pane show
    // both how the menu's colours are applied and which of the application's colours survive.
    const db_handle pane = menu("(CheckButton a) (CheckButton b)", "(a.BackgroundColor 20) (b.ForegroundColor 7)");
    const db_handle in_menu = _ui_krn_mgr_find_component("D", "a");
    ASSERT_NE(in_menu, DB_HANDLE_ERROR) << printed;
    (void)pane;
    EXPECT_EQ(attr(in_menu, CKM_FONT_CLASS), 1);
    EXPECT_EQ(attr(in_menu, CKM_FOREGROUND), 25);
    // The 20 given for this item is replaced by the menu's 24, so the background is treated
    // differently from the foreground of b below.
    EXPECT_EQ(attr(in_menu, CKM_BACKGROUND), 24);
    // A colour of the application's own stays.
    EXPECT_EQ(attr(_ui_krn_mgr_find_component("D", "b"), CKM_FOREGROUND), 7);
    // Foregrounds outside a menu: 21 for the plain button, 36 for styles 1 and 3, and an explicit
    // 7 is kept even with a style.
    const struct {
        const char* resources;
        int32_t foreground;
    } outside[] = {{"", 21}, {"(c.ButtonStyle 1)", 36}, {"(c.ButtonStyle 3)", 36}, {"(c.ButtonStyle 1) (c.ForegroundColor 7)", 7}};
    for (const auto& c : outside) {
        SCOPED_TRACE(c.resources);
        // The fixture still holds the pane built above, so here the reset comes before the build,
        // and the last round's setup is left for gtest to tear down.
        TearDown();
        SetUp();
        const db_handle button = check_button(c.resources);
        EXPECT_EQ(attr(button, CKM_FOREGROUND), c.foreground);
        EXPECT_EQ(attr(button, CKM_FONT_CLASS), 0);
    }
}

TEST_F(CheckButtonModelTest, OverlayPlaneIsNeitherAnApplicationNorAResourceAttribute)
{
    const db_handle button = check_button("");
    for (int32_t operation : {CKM_OP_IS_APPL_ATTR, CKM_OP_IS_RESOURCE_ATTR}) {
        SCOPED_TRACE(operation);
        // Preset to 7, so that both 0 and 1 have to be written by the operation. The return value
        // only says that the operation worked, and the answer comes through the pointer.
        int32_t answer = 7;
        EXPECT_EQ(operate(button, operation, CKM_OVERLAY_PLANE, &answer), 0) << printed;
        EXPECT_EQ(answer, 0);
        answer = 7;
        // Set is the counterexample: an implementation that said no to every attribute would fail
        // here.
        EXPECT_EQ(operate(button, operation, CKM_SET, &answer), 0) << printed;
        EXPECT_EQ(answer, 1);
    }
}

TEST_F(CheckButtonModelTest, MenuItemOperationsHighlightNavigateAndActivate)
{
    menu("(CheckButton a) (CheckButton off)", "(off.Sensitive False)");
    const db_handle item = _ui_krn_mgr_find_component("D", "a");
    const db_handle insensitive = _ui_krn_mgr_find_component("D", "off");
    int32_t sensitive = -1;
    // The argument 1 asks for the item to be lit, and the item's sensitivity comes back through
    // the pointer, where -1 would mean that nothing was written.
    EXPECT_EQ(operate(item, CKM_OP_MENU_SELECTION, 1, &sensitive), 0);
    EXPECT_EQ(attr(item, CKM_HIGHLIGHT), 1);
    EXPECT_EQ(sensitive, 1);
    // Activation from the menu drops the highlight and clicks the item.
    EXPECT_EQ(operate(item, CKM_OP_MENU_ACTIVATE, 0), 0) << printed;
    EXPECT_EQ(attr(item, CKM_HIGHLIGHT), 0);
    EXPECT_EQ(attr(item, CKM_SET), 1);
    // Left, Right and Enter let the menu move on; Up and Down toggle.
    const struct {
        // The key goes in the upper 16 bits of the argument, so 7 is sent as 7 << 16, or 458752.
        // The rows share one item and depend on their order: it starts unlit, key 7 lights it and
        // answers 1, and key 6 then finds it lit, turns it off and answers 0.
        int32_t key_number;
        int32_t flag;
        int32_t highlight;
    } keys[] = {{4, 1, 0}, {5, 1, 0}, {13, 1, 0}, {7, 1, 1}, {6, 0, 0}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key_number);
        int32_t flag = -1;
        EXPECT_EQ(operate(item, CKM_OP_MENU_KEYPRESS, k.key_number << 16, &flag), 0);
        EXPECT_EQ(flag, k.flag);
        EXPECT_EQ(attr(item, CKM_HIGHLIGHT), k.highlight);
    }
    // An insensitive item is neither lit by Down (the default look draws
    // Disabled and Selected alike) nor clicked from the menu.
    int32_t flag = -1;
    EXPECT_EQ(operate(insensitive, CKM_OP_MENU_KEYPRESS, 7 << 16, &flag), 0);
    EXPECT_EQ(flag, 0);
    // The operation returns 0 even though nothing is clicked, so only the unchanged Set shows that
    // the click was withheld.
    EXPECT_EQ(operate(insensitive, CKM_OP_MENU_ACTIVATE, 0), 0);
    EXPECT_EQ(attr(insensitive, CKM_SET), 0);
    EXPECT_EQ(attr(insensitive, CKM_SENSITIVE), 0);
}

// ---- Trail data ----------------------------------------------------------------------------------

struct trail_calls {
    // Each entry is class, action and attribute joined by colons, such as 3:4:31.
    std::vector<std::string> registered;
    std::vector<int32_t> written;
};

// The query entries are lambdas without captures, so what they record has to live in static
// storage that they can reach without a pointer.
trail_calls& ckm_trail()
{
    static trail_calls calls;
    return calls;
}

// The trail's class registrations and writes noted where the command
// manager would write them.
struct CheckButtonTrailTest : CheckButtonModelTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        CheckButtonModelTest::install_kinds(containers, buttons);
        // Static, so that the address handed to the command manager stays valid after this
        // function returns.
        static ui_cmd_queries queries{};
        queries.size = sizeof queries;
        queries.trail_register_class_action_attr = [](int32_t class_id, int32_t action, int32_t attribute) {
            ckm_trail().registered.push_back(std::to_string(class_id) + ":" + std::to_string(action) + ":" +
                                             std::to_string(attribute));
            return 0;
        };
        queries.trail_write_action = [](db_handle, int32_t action) {
            ckm_trail().written.push_back(action);
            return 0;
        };
        _uicmd_set_queries(&queries);
        // Emptied on every setup, which keeps an earlier test's entries out. The registrations the
        // test looks for arrive after this point.
        ckm_trail() = {};
    }
};

TEST_F(CheckButtonTrailTest, ActivateWritesSetAndALineWithoutDataStepsTheValue)
{
    const db_handle button = check_button("(c.3State True)");
    // Class 3 registers Set with Activate.
    std::vector<std::string> own;
    for (const std::string& entry : ckm_trail().registered) {
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test: 3:4:31 passes, while an entry such as 13:4:31 does not.
        if (entry.rfind("3:", 0) == 0)
            own.push_back(entry);
    }
    EXPECT_EQ(own, std::vector<std::string>{"3:4:31"});
    // The class writes nothing itself: the trail writes the registered Set.
    EXPECT_EQ(_ui_krn_write_trail_data(button, UI_ACTION_ACTIVATE), -1);
    // The -1 above and this empty list belong together: the class neither claims the write nor
    // makes one on its own.
    EXPECT_TRUE(ckm_trail().written.empty());
    // Read back: a value sets Set, none steps it on (with 3State through 2).
    const struct {
        // The lines are read in order into the same button, each starting from the value the last
        // one left. After 2, the three empty lines step to 0, 1 and 2. A leading blank before a
        // number is accepted, while text that is no number, or a number out of range, returns -1
        // and leaves Set at 1.
        const char16_t* data;
        int result;
        int32_t set;
    } lines[] = {{u"2", 0, 2}, {u"", 0, 0}, {u"", 0, 1}, {u"", 0, 2}, {u" 1", 0, 1}, {u"x", -1, 1}, {u"7", -1, 1}};
    for (const auto& line : lines) {
        SCOPED_TRACE(std::string(line.data, line.data + std::char_traits<char16_t>::length(line.data)));
        testing::internal::CaptureStderr();
        EXPECT_EQ(_ui_krn_read_trail_data(button, UI_ACTION_ACTIVATE, line.data), line.result);
        printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(attr(button, CKM_SET), line.set);
    }
}

} // namespace
