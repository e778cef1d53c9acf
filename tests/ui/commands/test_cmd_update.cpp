// Component updates: access states as sensitivity, visibility and user
// input, CascadeButtons and their menus, integer and mixed toggle values
// with their on-update functions, and the interface update's palettes,
// global action and timing lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "tests/ui/commands/cmd_stage_fixture.h"
#include "ui/commands/cmd_update.h"
#include "ui/database/ids/loop_attr_ids.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_global.h"

using namespace uicmd;

namespace {

constexpr int32_t ATTR_USER_INPUT = 30;
constexpr int32_t ATTR_MIXED_VALUE = 177;
constexpr int32_t ATTR_SHOWN = 286;
constexpr int32_t ATTR_CHILD_MENU_ID = 432;
constexpr int32_t ATTR_CMD_UPDATE_MODE = 549;
constexpr int32_t ATTR_SET = 31;
constexpr int32_t ATTR_INTEGER = 115;

// The on-update function gets no pointer to the test, so it counts in a static that SetUp sets
// back to 0.
int s_on_update_calls = 0;
void on_update(uicmd_command*, const char*, const char*, const char*, int64_t)
{
    ++s_on_update_calls;
}

struct UpdateTest : CommandStageTest {
    void SetUp() override
    {
        CommandStageTest::SetUp();
        s_on_update_calls = 0;
        // The base SetUp has already registered the button for action 4. The pointer is looked up
        // once per test and used by update(), so a test must not unregister the button before
        // calling it.
        registration = _uicmd_command_find_component(command, button, 4);
        ASSERT_NE(registration, nullptr);
    }
    int update(int32_t state, int32_t integer = 0, int32_t type = UI_CMD_VAL_NONE)
    {
        // The value is initialised with its type first and gets its integer afterwards, so the
        // initialisation cannot wipe the number. With the default type the update carries a state
        // and no value.
        uicmd_update_input input = {};
        input.state = state;
        uicmd_value_init(&input.value, type);
        input.value.integer = integer;
        return _uicmd_command_update_component(command, palette, registration, &input);
    }
    _uiCmdComponent* registration = nullptr;
};

} // namespace

TEST_F(UpdateTest, TheStateSetsSensitivityVisibilityAndUserInput)
{
    struct Case {
        int32_t state;
        int sensitive, visible, user_input;
    };
    // _UserInput stays as the last state that set it.
    const Case cases[] = {{ACCESS_DISALLOW, 1, 1, 3}, {ACCESS_UNAVAILABLE, 0, 1, 3}, {ACCESS_AVAILABLE, 1, 1, 0},
                          {ACCESS_INVISIBLE, 0, 0, 0}, {ACCESS_REMOVE, 0, 0, 0}};
    // The cases run on the same button and their order matters. The 3 expected for the second
    // state was set by the first, and the last two states keep the 0 set by the third.
    for (const Case& c : cases) {
        EXPECT_EQ(update(c.state), 1) << c.state;
        EXPECT_EQ(int_of(button, UI_ATTR_SENSITIVE), c.sensitive) << c.state;
        EXPECT_EQ(int_of(button, UI_ATTR_VISIBLE), c.visible) << c.state;
        EXPECT_EQ(int_of(button, ATTR_USER_INPUT), c.user_input) << c.state;
    }
}

TEST_F(UpdateTest, CmdUpdateModeKeepsVisible)
{
    // With this mode set, the state that hides the button in the test above leaves it visible and
    // only makes it insensitive.
    add_value(button, ATTR_CMD_UPDATE_MODE, 1);
    EXPECT_EQ(update(ACCESS_REMOVE), 1);
    EXPECT_EQ(int_of(button, UI_ATTR_VISIBLE), 1);
    EXPECT_EQ(int_of(button, UI_ATTR_SENSITIVE), 0);
}

TEST_F(UpdateTest, ACascadeButtonWhoseMenuIsNotShownIsHidden)
{
    const db_handle cascade = palette_ready(make_component(dialog, "cascade", 2));
    const db_handle menu = make_component(dialog, "menu", 3);
    add_value(cascade, 5, 1);
    add_value(cascade, 3, 1);
    add_value(cascade, ATTR_USER_INPUT, 0);
    // The button finds its menu through a handle stored as an integer attribute. The menu's own
    // attribute, set to 0 on the next line, then decides whether the button is shown.
    add_value(cascade, ATTR_CHILD_MENU_ID, static_cast<intptr_t>(menu));
    add_value(menu, ATTR_SHOWN, 0);
    ASSERT_EQ(_uicmd_cmd_register_action(command, cascade, 4), 0);
    // This state alone would make the button visible. The menu that is not shown overrides the
    // visibility but not the sensitivity, which still ends as 1.
    uicmd_update_input input = {ACCESS_AVAILABLE, {}};
    EXPECT_EQ(_uicmd_command_update_component(command, palette, _uicmd_command_find_component(command, cascade, 4),
                                              &input),
              1);
    EXPECT_EQ(int_of(cascade, UI_ATTR_VISIBLE), 0);
    EXPECT_EQ(int_of(cascade, UI_ATTR_SENSITIVE), 1);
}

TEST_F(UpdateTest, AnIntegerIsWrittenAtEveryUpdateAndTheOnUpdateFunctionsRunOnAChange)
{
    uicmd_define_kind(command, UICMD_KIND_INTEGER);
    add_value(button, ATTR_INTEGER, 0);
    ASSERT_EQ(uicmd_define_function(&command->update_functions, "on", as_func(on_update), 0), 0);
    // Starting from 0, the first 4 is a change and makes one call. The second 4 is written again
    // but makes no call, and the 9 brings the count to 2.
    const int32_t values[] = {4, 4, 9};
    const int want_calls[] = {1, 1, 2};
    for (int i = 0; i < 3; ++i) {
        // The events are cleared each round, so the single modify counted below belongs to this
        // update. The call counter is not cleared and keeps adding up.
        events().clear();
        EXPECT_EQ(update(ACCESS_AVAILABLE, values[i], UI_CMD_VAL_INT), 1);
        EXPECT_EQ(int_of(button, ATTR_INTEGER), values[i]);
        EXPECT_EQ(std::count(events().begin(), events().end(), "modify b 115"), 1) << i;
        EXPECT_EQ(s_on_update_calls, want_calls[i]) << i;
    }
}

TEST_F(UpdateTest, AMixedToggleSetsMixedValueAndTheNextPlainValueWritesSet)
{
    uicmd_define_kind(command, UICMD_KIND_TOGGLE);
    uicmd_define_command_flags(command, UICMD_FLAG_MIXED_TOGGLE);
    // Set starts at 1 and MixedValue at 0, so the mixed update has to change the second while
    // leaving the first unwritten.
    add_value(button, ATTR_SET, 1);
    add_value(button, ATTR_MIXED_VALUE, 0);
    events().clear();
    // A 2 in the bool value means mixed here: it turns on MixedValue and sends no modify for
    // attribute 31.
    EXPECT_EQ(update(ACCESS_AVAILABLE, 2, UI_CMD_VAL_BOOL), 1);
    EXPECT_EQ(int_of(button, ATTR_MIXED_VALUE), 1);
    EXPECT_EQ(std::count(events().begin(), events().end(), "modify b 31"), 0);
    events().clear();
    // Set already holds 1, so comparing values would find nothing to do. The write is still
    // expected because the update before it was a mixed one.
    EXPECT_EQ(update(ACCESS_AVAILABLE, 1, UI_CMD_VAL_BOOL), 1);
    EXPECT_EQ(std::count(events().begin(), events().end(), "modify b 31"), 1);
    EXPECT_EQ(int_of(button, ATTR_SET), 1);
}

namespace {

int s_global_calls = 0;
int count_global(intptr_t, intptr_t)
{
    ++s_global_calls;
    return 0;
}

} // namespace

TEST_F(UpdateTest, TheInterfaceUpdateSkipsInactiveUnmarkedPalettesAndWritesItsTiming)
{
    // Both palettes belong to the context and have the same flag. They differ only in
    // update_needed, so that mark alone explains why one is updated and the other skipped.
    uicmd_palette_handle inactive = uicmd_define_palette("inactive", UICMD_PALETTE_GUI_UPDATE);
    uicmd_palette_handle marked = uicmd_define_palette("marked", UICMD_PALETTE_GUI_UPDATE);
    ASSERT_EQ(uicmd_define_context_palette(context, inactive), 0);
    ASSERT_EQ(uicmd_define_context_palette(context, marked), 0);
    ASSERT_EQ(_uicmd_palette_add_command(marked, command), 0);
    _uicmd_lookup_palatte(marked)->update_needed = 1;
    add(&_uicmd_lookup_palatte(inactive)->access_pre_functions, as_func(stage_log::palette_fn<'I', 1>));
    add(&_uicmd_lookup_palatte(marked)->access_pre_functions, as_func(stage_log::palette_fn<'M', 1>));
    add(&record()->access_pre_functions, as_func(stage_log::palette_fn<'A', 1>));
    const std::string file = ::testing::TempDir() + "cmd_update_timing.txt";
    // The file is removed first so that the match at the end sees only what this run wrote.
    std::remove(file.c_str());
    plat_env_set("UI_CMD_UPDATE_TIMING", "1");
    plat_env_set("UI_CMD_UPDATE_TIMING_FILE", file.c_str());
    // The registered actions are shared by the process. They are dropped before the test so that
    // only the counting one runs, and again afterwards so that it is not called in later tests.
    _ui_krn_global_forget_actions();
    ASSERT_EQ(_ui_krn_global_add_action(65, count_global, 0, 0), 0);
    // The button is made insensitive by hand, so the 1 expected later proves that the interface
    // update reached its command.
    put(button, UI_ATTR_SENSITIVE, db_int_data(0));
    s_global_calls = 0;
    EXPECT_EQ(uicmd::_uicmd_palette_update_interface(), 0);
    // The variables are unset before the checks, so the ASSERT-free rest of the test cannot leave
    // timing switched on for others.
    plat_env_unset("UI_CMD_UPDATE_TIMING");
    plat_env_unset("UI_CMD_UPDATE_TIMING_FILE");
    _ui_krn_global_forget_actions();
    EXPECT_EQ(stage_log::entries(), (std::vector<std::string>{"A", "M"}));
    // The update clears the mark it acted on, so the palette is not updated again until something
    // marks it.
    EXPECT_EQ(_uicmd_lookup_palatte(marked)->update_needed, 0);
    EXPECT_EQ(s_global_calls, 1);
    EXPECT_EQ(int_of(button, UI_ATTR_SENSITIVE), 1);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // The times vary, so only their form is fixed: digits, a point and three decimals. The match
    // covers the whole text, so a line for the skipped palette would make it fail.
    const std::regex lines("Palette 'pal', update time = [0-9]+\\.[0-9]{3} sec\\. 1 cmds\n"
                           "Palette 'marked', update time = [0-9]+\\.[0-9]{3} sec\\. 1 cmds\n"
                           "==========================\n");
    EXPECT_TRUE(std::regex_match(text.str(), lines)) << text.str();
    std::remove(file.c_str());
}

namespace {

constexpr int32_t ATTR_EDITABLE = 14;
constexpr int32_t ATTR_STRING = 250;

std::string string_of(db_handle key)
{
    const char* text = static_cast<const char*>(_ui_attr_retrieve_ptr(key, ATTR_STRING));
    return text != nullptr ? text : "<none>";
}

} // namespace

TEST_F(UpdateTest, TheFocusedEditableComponentKeepsItsTextUntilAnExecution)
{
    uicmd_define_kind(command, UICMD_KIND_STRING);
    uicmd_value value;
    uicmd_value_init(&value, UI_CMD_VAL_STRING);
    uicmd_set_char_value(&value, "a");
    uicmd_define_default_value(command, &value);
    // The button is made editable and starts with a text that differs from the command's value.
    // The first update, made without focus, therefore visibly replaces "start" with "a".
    add_value(button, ATTR_EDITABLE, 1);
    add_pointer(button, ATTR_STRING, const_cast<char*>("start"));
    uicmd_update_input input = {ACCESS_AVAILABLE, value};
    ASSERT_EQ(_uicmd_command_update_component(command, palette, registration, &input), 1);
    EXPECT_EQ(string_of(button), "a");
    (void)_ui_focus_in(button);
    // Without the focus on the button the next update would overwrite its text, so the test stops
    // here if the focus did not arrive.
    ASSERT_EQ(uiloop::_ui_get_focus_component(), button);
    // This plays the user's typing. The update that follows still reports 1 but leaves the text
    // alone.
    put(button, ATTR_STRING, "typed");
    ASSERT_EQ(_uicmd_command_update_component(command, palette, registration, &input), 1);
    EXPECT_EQ(string_of(button), "typed");
    // The button still has the focus here, so it is the execution that lets "a" replace the typed
    // text.
    EXPECT_EQ(execute(command), 5);
    EXPECT_EQ(string_of(button), "a");
    (void)_ui_focus_out_now(button);
    uicmd_value_free(&value);
}

TEST_F(UpdateTest, ARegistrationInAClosedPopupUpdatedOnOpenWaitsForTheOpening)
{
    constexpr int32_t ATTR_POPUP_ANCESTOR = 459;
    constexpr int32_t ATTR_CMD_UPDATE_ON_OPEN = 352;
    const db_handle menu = make_component(dialog, "menu", KRN_CLASS_MENU_PANE);
    // The menu is its own popup ancestor and the button names the same menu, which puts the button
    // inside that popup.
    add_value(menu, ATTR_POPUP_ANCESTOR, static_cast<intptr_t>(menu));
    add_value(button, ATTR_POPUP_ANCESTOR, static_cast<intptr_t>(menu));
    add_value(menu, ATTR_CMD_UPDATE_ON_OPEN, 1);
    add_value(menu, 313, 0); // _Managed: the popup is closed
    struct Case {
        int32_t update_on_open;
        int want_sensitive;
    };
    // With update-on-open at 1 the closed popup holds the update back and the button stays at 0.
    // With 0 the same closed popup does not matter and the button becomes 1.
    const Case cases[] = {{1, 0}, {0, 1}};
    for (const Case& c : cases) {
        put(menu, ATTR_CMD_UPDATE_ON_OPEN, db_int_data(c.update_on_open));
        // The button is made insensitive before each round, so an earlier update cannot be
        // mistaken for this one. The return value is 1 both times and does not tell whether the
        // button was passed over.
        put(button, UI_ATTR_SENSITIVE, db_int_data(0));
        EXPECT_EQ(uicmd::_uicmd_command_update(command, palette, context), 1);
        EXPECT_EQ(int_of(button, UI_ATTR_SENSITIVE), c.want_sensitive) << c.update_on_open;
    }
}

TEST_F(UpdateTest, AGroupTakesThePriorityOfItsFirstAvailableMember)
{
    uicmd_command* group = define("group");
    uicmd_command* unavailable = define("unavailable");
    // The order of the members matters: the one that is to be skipped comes first, so taking the
    // first member regardless would give its priority.
    uicmd_define_group_member(group, unavailable);
    uicmd_define_group_member(group, command);
    unavailable->flags |= UICMD_FLAG_PLACEHOLDER;
    unavailable->priority = 1;
    // The available member has no priority yet, so the answer is unset. The 1 of the first member
    // must not show through.
    EXPECT_EQ(uicmd::_uicmd_command_get_priority(group, palette, context, 1), UICMD_UNSET_PRIORITY);
    command->priority = 4;
    // The last argument decides whether the members are looked at. With 0 the group answers for
    // itself and has no priority; with 1 it takes the 4 of its available member.
    EXPECT_EQ(uicmd::_uicmd_command_get_priority(group, palette, context, 0), UICMD_UNSET_PRIORITY);
    EXPECT_EQ(uicmd::_uicmd_command_get_priority(group, palette, context, 1), 4);
}
