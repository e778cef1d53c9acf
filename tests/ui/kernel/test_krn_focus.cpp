// Keyboard focus: which components take the focus, the focus order over a
// dialog, shortcut tables with accelerator and mnemonic lookup and
// dispatch, the default button, wheel delivery and the first press.
#include "ui/kernel/krn_focus.h"

#include "tests/ui/kernel/focus_fixture.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_support.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_seams.h"
#include "zarevud/rtlcore/xar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int32_t FOCUS_VISIBLE = 3;
constexpr int32_t FOCUS_SENSITIVE = 5;
constexpr int32_t DECORATED = 34;
constexpr int32_t TAB_NAMES = 67;
constexpr int32_t SELECTABLE_NAMES = 73;
constexpr int32_t KEYBOARD_INPUT = 201;
constexpr int32_t POPUP_MENU = 207;
constexpr int32_t DEFAULT_BUTTON = 234;
constexpr int32_t ALLOW_MOUSE_WHEEL = 428;
constexpr int32_t SYSTEM_FUNCTION = 524;
constexpr int32_t SHORTCUT_TABLE = 799;
// The key number sits above bit 16, and the Alt form adds 1024 to the letter: 'F' is 70, so the
// upper part is 1094. Because 1024 << 16 equals 4 << 24, this has the same layout as the Ctrl
// codes below, which use 2 << 24.
constexpr int32_t ALT_F = (('F' + 1024) << 16);

// Shared log of the class slots and loop callbacks, which are captureless and cannot reach the
// fixture. It survives from test to test, so SetUp clears it.
std::vector<std::string>& focus_slot_calls()
{
    static std::vector<std::string> calls;
    return calls;
}
// What the loop's focus query answers. SetUp resets it to no component, and a test that needs a
// focused one assigns it.
db_handle s_focused = DB_HANDLE_ERROR;

// Fixture with one dialog "d" and recording slots for four classes, so that a test can see which
// component a key, a wheel event or a focus change reached.
struct FocusTest : FocusFixture {
    db_handle device = DB_HANDLE_ERROR;

    void SetUp() override
    {
        FocusFixture::SetUp();
        focus_slot_calls().clear();
        s_focused = DB_HANDLE_ERROR;
        device = dialog("d");
        ASSERT_NE(device, DB_HANDLE_ERROR);
        // The classes' slots note their calls.
        for (int32_t klass : {KRN_CLASS_PUSH_BUTTON, KRN_CLASS_STD_BUTTON, KRN_CLASS_MENU_PANE, KRN_CLASS_LIST}) {
            // The methods belong to the class, not to a component, so every button or list a test
            // creates later uses these recorders. The slots return 7, 0 and 5, which lets a test
            // tell that a dispatch passed on the slot's own result.
            ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(krn_get_class_key_by_id(klass));
            methods->accelerator = [](db_handle component, int32_t) {
                focus_slot_calls().push_back(std::string("accelerator ") + _ui_krn_get_name(component));
                return 7;
            };
            methods->mnemonic = [](db_handle component, int32_t key) {
                focus_slot_calls().push_back(std::string("mnemonic ") + _ui_krn_get_name(component) + " " +
                                       std::to_string(key));
                return 0;
            };
            methods->mousewheel = [](db_handle component, int32_t, int32_t, int32_t, int32_t count) {
                focus_slot_calls().push_back(std::string("wheel ") + _ui_krn_get_name(component) + " " +
                                       std::to_string(count));
                return 5;
            };
        }
        // Without a real event loop these callbacks stand in for it: focus changes and processed
        // actions are logged, and the focus query answers s_focused.
        ui_loop_queries loop{};
        loop.size = sizeof loop;
        loop.focus_set = [](db_handle component) {
            focus_slot_calls().push_back(std::string("focus ") + _ui_krn_get_name(component));
            return 0;
        };
        loop.get_focus_component = [] { return s_focused; };
        loop.process_action = [](db_handle component, int32_t action) {
            focus_slot_calls().push_back(std::string("process ") + _ui_krn_get_name(component) + " " +
                                   std::to_string(action));
            return 0;
        };
        _ui_loop_set_queries(&loop);
    }
    // Buttons are used wherever a test needs something that can take the focus; a label cannot.
    db_handle button(db_handle parent, const char* name) { return placed(parent, name, KRN_CLASS_PUSH_BUTTON); }
};

// Turns a list of handles held as int32_t into their names, separated by spaces and in list order,
// so that one string comparison checks both content and order.
std::string names(const int32_t* list, int32_t count)
{
    std::string text;
    for (int32_t i = 0; i < count; ++i)
        text += std::string(i > 0 ? " " : "") + _ui_krn_get_name(static_cast<db_handle>(list[i]));
    return text;
}

} // namespace

TEST_F(FocusTest, FocusOrderWalksTheDialogWithoutWrappingAndSkipsHiddenSubTrees)
{
    // The dialog holds first, label, box with inner inside, and last. The label takes no focus and
    // the box is entered, so the order is first, inner, last.
    const db_handle first = button(device, "first");
    (void)placed(device, "label", KRN_CLASS_LABEL);
    const db_handle box = placed(device, "box", KRN_CLASS_LAYOUT);
    const db_handle inner = button(box, "inner");
    const db_handle last = button(device, "last");

    // The start may be any component of the dialog; asked from inner, the answer is the dialog's
    // first stop.
    EXPECT_EQ(_ui_krn_get_first_focus(inner), first);
    EXPECT_EQ(_ui_krn_get_next_focus(first), inner);
    EXPECT_EQ(_ui_krn_get_next_focus(inner), last);
    EXPECT_EQ(_ui_krn_get_next_focus(last), DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_krn_get_prev_focus(first), DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_krn_get_prev_focus(last), inner);
    EXPECT_EQ(_ui_krn_get_last_focus(first), last);
    // Starting from the dialog itself, next enters at the front and previous enters at the back,
    // while from last and first the same calls run out and answer DB_HANDLE_ERROR.
    EXPECT_EQ(_ui_krn_get_next_focus(device), first);
    EXPECT_EQ(_ui_krn_get_prev_focus(device), last);
    EXPECT_EQ(_ui_krn_get_tab_root(inner), device);

    give(box, FOCUS_VISIBLE, 0); // an invisible container hides its children
    EXPECT_EQ(_ui_krn_get_next_focus(first), last);
    EXPECT_EQ(_ui_krn_is_focusable(inner), 0);
    give(box, FOCUS_VISIBLE, 1);
    // The walk skips inner in both cases, but for different reasons. An invisible box makes inner
    // itself unfocusable; an unplaced box leaves inner focusable and is passed over by the walk
    // alone.
    give(box, X, -32768); // an unplaced container skips its sub-tree
    EXPECT_EQ(_ui_krn_get_next_focus(first), last);
    EXPECT_EQ(_ui_krn_is_focusable(inner), 1);
}

TEST_F(FocusTest, FocusabilityByClassSensitivityVisibilityAndKeyboardInput)
{
    const db_handle tab = placed(device, "tab", KRN_CLASS_TAB);
    const char* two[] = {"one", "two"};
    const char* one[] = {"one"};
    struct Case {
        int32_t decorated;
        const char** selectable;
        int32_t selectable_count;
        int focusable;
    };
    // A tab needs decoration and more than one selectable page. Two names with decoration give 1;
    // one name, or two without decoration, give 0.
    const Case cases[] = {{1, two, 2, 1}, {1, one, 1, 0}, {0, two, 2, 0}};
    // The full set of page names is set once and stays; the rows vary only the selectable ones and
    // the decoration.
    ASSERT_EQ(_ui_attr_modify(tab, TAB_NAMES, two, 2), 0);
    for (const Case& c : cases) {
        give(tab, DECORATED, c.decorated);
        ASSERT_EQ(_ui_attr_modify(tab, SELECTABLE_NAMES, c.selectable, c.selectable_count), 0);
        EXPECT_EQ(_ui_krn_is_focusable(tab), c.focusable) << c.decorated << " " << c.selectable_count;
    }

    const db_handle ok = button(device, "ok");
    EXPECT_EQ(_ui_krn_is_focusable(ok), 1);
    EXPECT_EQ(_ui_krn_is_focusable(placed(device, "text", KRN_CLASS_LABEL)), 0);
    // Each of the three attributes is enough on its own to take the focus away. It is set back to
    // 1 before the next one, so that a result of 0 comes from the attribute under test.
    for (int32_t attribute : {FOCUS_SENSITIVE, FOCUS_VISIBLE, KEYBOARD_INPUT}) {
        give(ok, attribute, 0);
        EXPECT_EQ(_ui_krn_is_focusable(ok), 0) << attribute;
        give(ok, attribute, 1);
    }
}

TEST_F(FocusTest, AcceleratorTablesKeepOneEntryPerComponentAndSort)
{
    const db_handle ok = button(device, "ok");
    // The modifier is at bit 24, the key number at bit 16 and the character in the low bits.
    // ctrl_p leaves the character out, yet is found below with 'p' added, so the character does
    // not take part in the match.
    const int32_t ctrl_o = (2 << 24) | ('O' << 16) | 'o';
    const int32_t ctrl_p = (2 << 24) | ('P' << 16);
    ASSERT_EQ(_ui_krn_add_accelerator(ok, ctrl_o), 0);
    // Adding the same accelerator again makes no second entry. With the mnemonic added next the
    // table holds 2 values, not 3.
    ASSERT_EQ(_ui_krn_add_accelerator(ok, ctrl_o), 0);
    ASSERT_EQ(_ui_krn_add_mnemonic(ok, 'o'), 0);
    EXPECT_EQ(_ui_attr_count(device, SHORTCUT_TABLE), 2);
    // Setting replaces the component's accelerator instead of adding one: the count stays at 2,
    // ctrl_o is gone and the mnemonic is untouched.
    ASSERT_EQ(_ui_krn_set_accelerator(ok, ctrl_p), 0);
    EXPECT_EQ(_ui_attr_count(device, SHORTCUT_TABLE), 2);
    EXPECT_EQ(_ui_krn_has_accelerator(ok, ctrl_o), 0);
    EXPECT_EQ(_ui_krn_has_accelerator(ok, ctrl_p | 'p'), 1);
    EXPECT_EQ(_ui_krn_has_mnemonic(ok, _ui_krn_mnemonic_code('O')), 1);

    EXPECT_EQ(_ui_krn_remove_accelerator(ok, ctrl_p), 0);
    EXPECT_EQ(_ui_krn_remove_mnemonic(ok, 'o'), 0);
    EXPECT_EQ(_ui_krn_remove_mnemonic(ok, 'o'), -1); // the table is empty now
    // Both failing calls use a valid component and key; the owner of the table is what is wrong,
    // first no handle at all and then a key that holds no table.
    EXPECT_EQ(_ui_krn_shortcut_add(ok, ctrl_o, DB_HANDLE_ERROR, 1), -1);
    EXPECT_EQ(_ui_krn_shortcut_add(ok, ctrl_o, root, 1), -1); // no table there
    // Deleting still returns 0 although the removals above have emptied the table.
    EXPECT_EQ(_ui_krn_delete_shortcut_table(device), 0);
}

TEST_F(FocusTest, DuplicateMnemonicsCycleFromTheComponentThatAsks)
{
    const db_handle first = button(device, "first");
    const db_handle second = button(device, "second");
    const db_handle third = button(device, "third");
    // One letter is registered in each case, and both must answer to Alt+F, so the lookup has to
    // treat 'f' and 'F' alike.
    ASSERT_EQ(_ui_krn_add_mnemonic(first, 'f'), 0); // registered lower-case
    ASSERT_EQ(_ui_krn_add_mnemonic(second, 'F'), 0);
    struct Case {
        db_handle from;
        db_handle found;
    };
    // The search starts after the asking component. Third has no such mnemonic and gets first,
    // first gets second, and second comes round to first again. Each lookup reports a duplicate,
    // since two components share the letter.
    for (const Case& c : {Case{third, first}, Case{first, second}, Case{second, first}}) {
        db_handle found = DB_HANDLE_ERROR;
        int duplicate = 0;
        ASSERT_EQ(_ui_krn_find_mnemonic(c.from, ALT_F | 'f', &found, &duplicate), 1);
        EXPECT_EQ(found, c.found) << _ui_krn_get_name(c.from);
        EXPECT_EQ(duplicate, 1);
    }
    db_handle found = DB_HANDLE_ERROR;
    // With duplicates the dispatch only moves the focus to the match; running its slot would
    // choose between the two for the user.
    EXPECT_EQ(_ui_krn_mnemonic_dispatch(third, ALT_F, &found), 1);
    EXPECT_EQ(found, first);
    EXPECT_EQ(focus_slot_calls(), std::vector<std::string>{"focus first"});

    // A single match runs the component's mnemonic slot with the key number.
    focus_slot_calls().clear();
    const int32_t alt_g = ('G' + 1024) << 16;
    ASSERT_EQ(_ui_krn_add_mnemonic(third, 'g'), 0);
    EXPECT_EQ(_ui_krn_mnemonic_dispatch(first, alt_g, &found), 1);
    // The slot receives the plain key number: the code carries 'G' + 1024 = 1095, and the slot
    // sees 71.
    EXPECT_EQ(focus_slot_calls(), std::vector<std::string>{"mnemonic third " + std::to_string('G')});
}

TEST_F(FocusTest, DuplicateMnemonicsInAMenuMoveTheHighlight)
{
    const db_handle menu = placed(device, "menu", KRN_CLASS_MENU_PANE);
    const db_handle open = button(menu, "open");
    const db_handle other = button(menu, "other");
    ASSERT_EQ(_ui_krn_add_mnemonic(open, 'o'), 0);
    ASSERT_EQ(_ui_krn_add_mnemonic(other, 'o'), 0);
    // Entries of a menu register in the menu's own table, not in the dialog's, so the count is
    // read from the menu.
    EXPECT_EQ(_ui_attr_count(menu, SHORTCUT_TABLE), 2);
    // The highlighted entry is the point the cycle starts from: with open highlighted, the next
    // 'o' entry is other.
    give(open, 187, 1); // _Highlight
    db_handle found = DB_HANDLE_ERROR;
    // The result is 0 here, unlike the 1 for a duplicate in a dialog, but found is still filled in
    // with the new entry.
    EXPECT_EQ(_ui_krn_mnemonic_dispatch(menu, ('O' + 1024) << 16, &found), 0);
    EXPECT_EQ(found, other);
    // The old highlight is taken off before the new one is put on, so two entries are not
    // highlighted at once.
    EXPECT_EQ(focus_operations(), (std::vector<std::string>{"2014 open 0", "2014 other 1"}));
    EXPECT_EQ(_ui_attr_retrieve_int(menu, 180), 1); // _MenuSelection
}

TEST_F(FocusTest, TheMenuKeyFindsThePopupMenuAfterTheGlobalAccelerators)
{
    const db_handle menu = placed(device, "context", KRN_CLASS_MENU_PANE);
    const db_handle list = placed(device, "list", KRN_CLASS_LIST);
    const db_handle global = button(device, "global");
    // The popup menu is tied to the list by name, so the menu's name and this text must agree.
    give_text(list, POPUP_MENU, "context");
    const int32_t menu_key = KRN_KEY_MENU << 16;
    // Gives the list a menu-key shortcut of its own, so that the lookup has two candidates and
    // their order can be checked.
    ASSERT_EQ(_ui_krn_device_shortcut_add(list, menu_key, 1), 0);
    int32_t* matches = nullptr;
    const int32_t count = _ui_krn_shortcut_find(list, menu_key, 1, 1, &matches);
    // The popup menu comes ahead of the list's own entry, and _ui_krn_find_accelerator then takes
    // the first match, the menu.
    EXPECT_EQ(names(matches, count), "context list");
    xar_free(&matches);
    db_handle found = DB_HANDLE_ERROR;
    ASSERT_EQ(_ui_krn_find_accelerator(list, menu_key, &found), 1);
    EXPECT_EQ(found, menu);

    // An accelerator in the desktop's table applies globally. It is placed on a button unrelated
    // to the list, yet it wins over the list's popup menu.
    ASSERT_EQ(_ui_krn_shortcut_add(global, menu_key, _ui_krn_get_desktop(), 1), 0);
    ASSERT_EQ(_ui_krn_find_accelerator(list, menu_key, &found), 1);
    EXPECT_EQ(found, global);
    testing::internal::CaptureStderr();
    // The result is the 7 of the accelerator slot, so the dispatch hands on what the component
    // answered. A key nobody registered gives -1 at the end of this test.
    EXPECT_EQ(_ui_krn_accelerator_dispatch(list, menu_key), 7);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Searching for accelerator '' from component 'list@d'"), std::string::npos) << log;
    EXPECT_NE(log.find("Found accelerator '' for component 'global@d'"), std::string::npos) << log;
    EXPECT_EQ(focus_slot_calls(), std::vector<std::string>{"accelerator global"});
    EXPECT_EQ(_ui_krn_accelerator_dispatch(list, (2 << 24) | ('Q' << 16)), -1);
}

// The calls the accelerator path makes into the command manager, in order.
std::vector<std::string>& command_calls()
{
    static std::vector<std::string> calls;
    return calls;
}

// An accelerator found on an entry of a menu whose commands were brought
// up to date for another revision updates the entry first, with the
// default palette off, and closes the palette scope the update opened
// before the palette comes back; an up-to-date menu is left alone.
TEST_F(FocusTest, AnAcceleratorOnAnOutOfDateMenuEntryUpdatesItInAScopeItCloses)
{
    constexpr int32_t ACTIVATE_COMMAND_ID = 262;
    constexpr int32_t COMMAND_REVNUM = 794;
    const int32_t ctrl_s = (2 << 24) | ('S' << 16);
    static int s_command = 0;  // only its address stands for the command
    static int s_palette = 0;
    const db_handle menu = placed(device, "menu", KRN_CLASS_MENU_PANE);
    const db_handle save = button(menu, "save");
    ASSERT_EQ(_ui_attr_modify_ptr(save, ACTIVATE_COMMAND_ID, &s_command), 0);
    // One more than the current revision is certain to differ from it, whatever the counter stands
    // at, so the menu counts as out of date.
    give(menu, COMMAND_REVNUM, _ui_command_update_revnum() + 1);
    ASSERT_EQ(_ui_krn_add_accelerator(save, ctrl_s), 0);

    // The installed query table is kept and copied. The copy replaces just four entries, the rest
    // keep working, and the saved table is put back at the end so that later tests do not meet
    // these lambdas.
    ui_cmd_queries saved{};
    _uicmd_get_queries(&saved);
    ui_cmd_queries commands = saved;
    commands.get_default_palette = []() -> void* { return &s_palette; };
    // The address tells the two calls apart: the palette from get_default_palette means it is
    // being restored, and other values mean it is being switched off for the update.
    commands.set_default_palette = [](void* palette) {
        command_calls().push_back(palette == &s_palette ? "palette back" : "palette off");
    };
    commands.command_one_component_update = [](db_handle component, void*, int32_t, void*) {
        command_calls().push_back(std::string("update ") + _ui_krn_get_name(component));
        return 0;
    };
    commands.command_one_component_update_end = [] {
        command_calls().push_back("end");
        return 1;
    };
    _uicmd_set_queries(&commands);
    command_calls().clear();
    // The two conditions for an update are checked first: the entry has a command and the menu's
    // revision differs. If either failed, a missing update would say nothing about the dispatch.
    ASSERT_EQ(_ui_krn_has_any_command(save), 1);
    ASSERT_NE(_ui_attr_retrieve_int(menu, COMMAND_REVNUM), _ui_command_update_revnum());
    EXPECT_EQ(_ui_krn_accelerator_dispatch(menu, ctrl_s), 7);
    // The order is the point: the scope the update opened must end while the palette is still off,
    // and the palette comes back last. The accelerator slot itself still runs once.
    EXPECT_EQ(command_calls(), (std::vector<std::string>{"palette off", "update save", "end", "palette back"}));
    EXPECT_EQ(focus_slot_calls(), std::vector<std::string>{"accelerator save"});
    command_calls().clear();
    // The menu now has the current revision, so the same key reaches the slot, with 7 again,
    // without a call into the command manager.
    give(menu, COMMAND_REVNUM, _ui_command_update_revnum());
    EXPECT_EQ(_ui_krn_accelerator_dispatch(menu, ctrl_s), 7);
    EXPECT_TRUE(command_calls().empty());
    _uicmd_set_queries(&saved);
}

TEST_F(FocusTest, TheDefaultButtonIsPressedOnlyWhenSensitive)
{
    const db_handle ok = placed(device, "ok", KRN_CLASS_STD_BUTTON);
    const db_handle field = button(device, "field");
    // The dialog refers to its default button by name, so the button is looked up afresh each
    // time; the name "gone" below finds nothing.
    give_text(device, DEFAULT_BUTTON, "ok");
    EXPECT_EQ(_ui_krn_get_first_std_button(field), ok);
    EXPECT_EQ(_ui_krn_find_default_button(field), ok);
    give(ok, FOCUS_SENSITIVE, 0);
    testing::internal::CaptureStderr();
    // An insensitive default button is treated as none, and the ignored press is reported with the
    // dialog's path.
    EXPECT_EQ(_ui_krn_find_default_button(field), DB_HANDLE_ERROR);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "_ui_krn_find_default_button - ignoring default button press in dialog <d@d>"),
              std::string::npos);
    give_text(device, DEFAULT_BUTTON, "gone");
    EXPECT_EQ(_ui_krn_find_default_button(field), DB_HANDLE_ERROR);

    // The press does not go through the lookup above: it succeeds even with the name "gone" in
    // place, because it hands the default-button action to the loop for the dialog.
    EXPECT_EQ(krn_press_default_button(field), 1);
    EXPECT_EQ(focus_slot_calls(), std::vector<std::string>{"process d " + std::to_string(UI_ACTION_DEFAULT_BUTTON)});
}

TEST_F(FocusTest, WheelEventsGoToTheNearestTakerOrTheFocusedComponent)
{
    const db_handle list = placed(device, "list", KRN_CLASS_LIST);
    const db_handle ok = button(device, "ok");
    const int32_t wheel_down = KRN_KEY_DOWN << 16;
    // Target starts with a real component, so the DB_HANDLE_ERROR after the first call shows that
    // it is overwritten even when there is nothing to scroll.
    db_handle target = list;
    EXPECT_EQ(_ui_krn_mousewheel(ok, 0, 0, wheel_down, 0, &target), 0);
    EXPECT_EQ(target, DB_HANDLE_ERROR);
    // The step count is 1 this time, but ok does not allow the wheel and nothing is focused, so
    // the result is 0 again.
    EXPECT_EQ(_ui_krn_mousewheel(ok, 0, 0, wheel_down, 1, &target), 0); // nobody takes it

    s_focused = list;
    give(list, ALLOW_MOUSE_WHEEL, 2); // the focused component needs only a non-zero value
    // The pointer is over ok, which takes no wheel yet, so the event falls back to the focused
    // list. The 5 is the slot's own result, and the count 3 arrives unchanged.
    EXPECT_EQ(_ui_krn_mousewheel(ok, 0, 0, wheel_down, 3, &target), 5);
    EXPECT_EQ(target, list);
    // Once ok allows the wheel itself it is the nearest taker and comes before the focused list.
    give(ok, ALLOW_MOUSE_WHEEL, 1);
    EXPECT_EQ(_ui_krn_mousewheel(ok, 0, 0, wheel_down, 2, &target), 5);
    EXPECT_EQ(target, ok);
    EXPECT_EQ(focus_slot_calls(), (std::vector<std::string>{"wheel list 3", "wheel ok 2"}));
}

TEST_F(FocusTest, TheFirstPressOnAnInactiveDialogFollowsTheSystemFunction)
{
    const db_handle ok = button(device, "ok");
    struct Case {
        int32_t function;
        int accepted;
        int activate;
    };
    // A row gives the system function, whether the first press is accepted, and whether it also
    // activates the dialog. The two answers are independent: 1 gives both, 4 is accepted without
    // activating, and 8 activates without being accepted.
    const Case cases[] = {{1, 1, 1}, {4, 1, 0}, {8, 0, 1}, {0x64, 1, 0}, {13, 0, 1}, {9, 1, 0}};
    for (const Case& c : cases) {
        give(ok, SYSTEM_FUNCTION, c.function);
        // Starting at -1, outside the two possible answers, shows that the call writes the flag in
        // each case.
        int activate = -1;
        EXPECT_EQ(_ui_krn_accept_first_mouse(ok, &activate), c.accepted) << c.function;
        EXPECT_EQ(activate, c.activate) << c.function;
    }
    int activate = -1;
    EXPECT_EQ(_ui_krn_accept_first_mouse(device, &activate), 1); // no SystemFunction: its own device
    EXPECT_EQ(_ui_krn_accept_first_mouse(placed(device, "plain", KRN_CLASS_LABEL), &activate), 0);
}

// ---- Pans of views ---------------------------------------------------------------------------------------

#include "tests/ui/graphics/graphics_fixture.h"
#include "ui/platform/internal/plat_view_state.h"
#include "ui/platform/plat_view.h"

namespace {

// Log kept apart from focus_slot_calls, because the pan tests record the key as well as the count.
std::vector<std::string>& pan_calls()
{
    static std::vector<std::string> calls;
    return calls;
}

// A list that takes the wheel under a view of its own, and the default
// font of the no-graphics row: a character cell of 10 x 10.
struct PanTest : FocusTest {
    db_handle list = DB_HANDLE_ERROR;
    ui_view* view = nullptr;

    // Each HasFatalFailure check is needed because an ASSERT inside a called function ends just
    // that function; without it the set-up would go on with a missing dialog or font.
    void SetUp() override
    {
        FocusTest::SetUp();
        if (HasFatalFailure())
            return;
        _ui_set_display_kind(UI_DISPLAY_NONE);
        graphics_reset_fonts(root);
        if (HasFatalFailure())
            return;
        const ui_font font = _ui_krn_font_add("default", UI_FONT_VALID, 10, nullptr);
        ASSERT_NE(font, UI_FONT_NONE);
        ASSERT_EQ(_ui_krn_set_logical_font(UI_FONT_ROLE_DEFAULT, font), 0);
        pan_calls().clear();
        list = placed(device, "list", KRN_CLASS_LIST);
        give(list, ALLOW_MOUSE_WHEEL, 1);
        // Replaces the wheel recorder that the base SetUp put into the list class, so this has to
        // come after it. The key is shifted down by 16 to log the bare key number.
        _ui_krn_get_inst_methods(krn_get_class_key_by_id(KRN_CLASS_LIST))->mousewheel =
            [](db_handle component, int32_t, int32_t, int32_t key, int32_t count) {
                pan_calls().push_back(std::string(_ui_krn_get_name(component)) + " key " + std::to_string(key >> 16) +
                                      " x" + std::to_string(count));
                return 0;
            };
        view = _ui_view_create(sizeof(ui_view), nullptr);
        ASSERT_NE(view, nullptr);
        // The link from view to component is what lets a pan on the view become wheel steps for
        // the list.
        view->component = list;
    }
    void TearDown() override
    {
        // The view refers to a component of the dialog, so it is destroyed before the base fixture
        // takes the components down.
        _ui_view_destroy(&view);
        _ui_view_reset_input();
        FocusTest::TearDown();
    }
    // Builds a wheel event with the two distances and hands it straight to the pan code, without
    // going through event dispatch.
    void pan(int32_t dx, int32_t dy)
    {
        ui_view_event event{};
        event.type = UI_EVENT_WHEEL;
        event.dx = dx;
        event.dy = dy;
        _ui_view_pan_scroll(view, &event);
    }
};

TEST_F(PanTest, APanScrollsTheComponentOneCharacterCellPerStepAndKeepsTheRest)
{
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_EQ(_ui_font_get_metrics(_ui_krn_logical_font(UI_FONT_ROLE_DEFAULT), &width, &height), 0);
    // The rows below divide by the cell size, so a different font would make their numbers
    // meaningless; the test stops here in that case.
    ASSERT_EQ(height, 10);
    ASSERT_EQ(width, 10);
    struct Case {
        int32_t dx;
        int32_t dy;
        std::vector<std::string> steps;
    };
    // The rows build on each other, since the rest of one pan carries into the next. 25 gives two
    // steps and keeps 5, 4 more makes 9 and no step, and 1 more makes 10 and one step. In the last
    // row the kept 3 turns -23 into -20, two steps, and the vertical step is sent before the
    // horizontal ones. Reordering rows changes the results.
    const Case cases[] = {
        {0, 25, {"list key 6 x2"}},  // keeps 5
        {0, 4, {}},                  // 9
        {0, 1, {"list key 6 x1"}},   // 0
        {0, -25, {"list key 7 x2"}}, // keeps -5
        {0, -5, {"list key 7 x1"}},
        {13, 0, {"list key 4 x1"}},  // keeps 3
        {-23, 10, {"list key 6 x1", "list key 5 x2"}},
    };
    for (const Case& c : cases) {
        // Clears the log but not the distance kept by the view, which the next row depends on.
        pan_calls().clear();
        pan(c.dx, c.dy);
        EXPECT_EQ(pan_calls(), c.steps) << c.dx << "," << c.dy;
    }
}

TEST_F(PanTest, AViewWithAWheelHandlerOrWithoutComponentGetsThePanAsAWheelEvent)
{
    static int handled = 0;
    // The counter is static so that the captureless handler can reach it; setting it again makes
    // the test repeatable within one process.
    handled = 0;
    ui_view_handler_table table{};
    // Slots are indexed by event type minus 2, so the handler has to be stored at that offset to
    // be found for wheel events.
    table.slots[UI_EVENT_WHEEL - 2] = [](ui_view*, void*) {
        ++handled;
        return 0;
    };
    ui_view* own = _ui_view_create(sizeof(ui_view), &table);
    // The view gets the wheel-taking list as well, so an empty log below proves that the view's
    // own handler has precedence over scrolling the component.
    own->component = list;
    ui_view_event event{};
    event.type = UI_EVENT_WHEEL;
    event.dy = 40;
    _ui_view_pan_scroll(own, &event);
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(pan_calls().empty());
    _ui_view_destroy(&own);

    view->component = DB_HANDLE_ERROR;
    // This view has neither a component nor a handler table. 40 would be four steps for the list,
    // but nothing is logged.
    pan(0, 40);
    EXPECT_TRUE(pan_calls().empty());
}

} // namespace
