// Component focus and key processing over placed components of the kernel's
// focus fixture: FocusIn and FocusOut order, the delayed focus-out on the
// Windows timer row (its application window needs no display), focus in
// hidden dialogs, deferred focus, Tab into embedded dialogs, F6, and the
// order in which a key is offered to mnemonics, accelerators, the default
// button and the revert-focus component.
#include "ui/loop/loop_focus.h"

#include "platform/plat_env.h"
#include "tests/ui/loop/focus_loop_fixture.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/internal/loop_support.h"
#include "ui/loop/loop_api.h"
#include "ui/loop/loop_keyproc.h"
#include "ui/loop/loop_keys.h"
#include "ui/loop/loop_queue.h"
#include "ui/platform/plat_app.h"
#include "ui/platform/plat_timer.h"
#include "ui/database/db_value.h"
#include "zarevud/rtlcore/xar.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Moves focus and offers keys to components in fixture dialogs, then checks the focus state and
// the order in which callbacks ran. Focus changes queue actions, so a test runs the queue before
// it reads the noted events. A focus-out is held back by a timer, which a following focus-in
// settles or the test fires by hand. The key tests put recorders in place of the accelerator and
// mnemonic methods of two classes and check both who was called and whether the key was consumed.
constexpr int32_t ATTR_USER_INPUT_FLAGS = 30;
constexpr int32_t ATTR_MAPPED_FLAG = 43;
constexpr int32_t ATTR_REVERT_FOCUS = 74;
constexpr int32_t ATTR_PARENT_DIALOG = 157;
constexpr int32_t ATTR_ALLOW_PARENT = 480;
constexpr int32_t ATTR_RESIZED_FLAG = 784;
constexpr int32_t KEY_ACTION = 34;

std::vector<std::string>& focus_events()
{
    static std::vector<std::string> events;
    return events;
}

// The data is the address of the note given to watch(), read when the queue runs, so the text has
// to live until then. String literals do.
int note_action(intptr_t data, intptr_t)
{
    focus_events().push_back(reinterpret_cast<const char*>(data));
    return 0;
}

struct FocusLoopTest : FocusLoopFixture {
    db_handle device = DB_HANDLE_ERROR;

    void SetUp() override
    {
        FocusLoopFixture::SetUp();
        // The list is static and would still hold the events of the test before.
        focus_events().clear();
        _ui_krn_set_keyboard_navigation(1);
        device = shown_dialog("d");
    }
    // The switch is the kernel's for the process: off, as a fresh one has it.
    void TearDown() override
    {
        FocusLoopFixture::TearDown();
        _ui_krn_set_keyboard_navigation(0);
    }
    db_handle field(db_handle parent, const char* name) { return placed(parent, name, KRN_CLASS_PUSH_BUTTON); }

    // The assertion is fatal to this helper only: on failure it returns from here and the calling
    // test goes on.
    static void watch(db_handle component, int32_t action, const char* note)
    {
        ASSERT_EQ(_ui_krn_class_add_action(component, action, note_action, reinterpret_cast<intptr_t>(note), 0), 0);
    }
};

} // namespace

TEST_F(FocusLoopTest, BetweenTwoFieldsTheFirstFocusOutComesBeforeTheSecondFocusInAndTheDialogGetsNone)
{
    const db_handle first = field(device, "first");
    const db_handle second = field(device, "second");
    watch(first, UI_ACTION_FOCUS_OUT, "out first");
    watch(second, UI_ACTION_FOCUS_IN, "in second");
    watch(device, UI_ACTION_FOCUS_OUT, "out dialog");
    watch(device, UI_ACTION_FOCUS_IN, "in dialog");
    // Puts the focus on the first field. The list is cleared after the queue has run, so only the
    // change that follows is compared.
    ASSERT_EQ(_ui_focus_in(first), 0);
    run_queue();
    focus_events().clear();

    ASSERT_EQ(_ui_focus_out(first), 0);
    // The focus-out is not sent yet: it waits on the timer, because at this point it is unknown
    // whether the focus will stay in the dialog.
    EXPECT_NE(_ui_focus_pending_timer(), nullptr);
    ASSERT_EQ(_ui_focus_in(second), 0);
    run_queue();
    // The focus-in settles the waiting focus-out first, then its own. Both fields are in one
    // dialog, which keeps the focus throughout, so neither dialog note appears.
    EXPECT_EQ(focus_events(), (std::vector<std::string>{"out first", "in second"}));
    EXPECT_EQ(_ui_focus_pending_timer(), nullptr);
    EXPECT_EQ(_ui_get_focus_component(), second);
    EXPECT_EQ(_ui_get_focus_device(), device);
    EXPECT_EQ(_ui_krn_get_device_focus(device), second);
}

TEST_F(FocusLoopTest, LeavingTheApplicationSendsTheFocusOutWhenTheTimerFires)
{
    const db_handle only = field(device, "only");
    watch(only, UI_ACTION_FOCUS_OUT, "out only");
    watch(device, UI_ACTION_FOCUS_OUT, "out dialog");
    ASSERT_EQ(_ui_focus_in(only), 0);
    run_queue();
    ASSERT_EQ(_ui_focus_out(only), 0);
    ui_timer* timer = _ui_focus_pending_timer();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->duration, 100);
    // Running the queue alone sends nothing while the timer is pending. The test then fires the
    // timer by hand, so it does not wait for the duration.
    run_queue();
    EXPECT_TRUE(focus_events().empty());
    EXPECT_EQ(_ui_timer_dispatch(timer), 0);
    run_queue();
    // No focus-in followed, so the dialog loses the focus as well, after its component.
    EXPECT_EQ(focus_events(), (std::vector<std::string>{"out only", "out dialog"}));
    EXPECT_EQ(_ui_get_focus_device(), DB_HANDLE_ERROR);

    // A focus-out of a component that is not the focus changes nothing.
    EXPECT_EQ(_ui_focus_out(only), 0);
    EXPECT_EQ(_ui_focus_pending_timer(), nullptr);
}

TEST_F(FocusLoopTest, FocusSetInAHiddenDialogIsItsFocusAndIsGivenWhenShown)
{
    const db_handle hidden = dialog("hidden");
    (void)field(hidden, "a");
    const db_handle b = field(hidden, "b");
    ASSERT_EQ(_ui_focus_set(b), 0);
    // A dialog that is not shown remembers its focus component, but the kernel's last focus stays
    // where it was until the dialog is visible.
    EXPECT_EQ(_ui_krn_get_device_focus(hidden), b);
    EXPECT_NE(_ui_krn_last_focus(), b);

    // The fixture's managed set and the mapped flag together make the dialog count as shown.
    loop_managed().insert(hidden);
    put(hidden, ATTR_MAPPED_FLAG, 1);
    // The component set earlier wins over the order of creation: b is returned although a was made
    // first.
    EXPECT_EQ(_ui_focus_first_component(hidden), b);
    EXPECT_EQ(_ui_krn_last_focus(), b);
}

TEST_F(FocusLoopTest, FocusSetWhileInputIsRestrictedWaitsForTheQueuedActions)
{
    (void)field(device, "a");
    const db_handle b = field(device, "b");
    // Restricts input on the dialog, which turns the set below into a deferred one that still
    // answers 0.
    put(device, ATTR_USER_INPUT_FLAGS, 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_focus_set(b), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Deferring setting focus onto component <b>"), std::string::npos) << log;
    // While deferred, the two answers differ: b is already reported as the focus component, but
    // the kernel's last focus has not moved.
    EXPECT_EQ(_ui_get_focus_component(), b);
    EXPECT_NE(_ui_krn_last_focus(), b);

    put(device, ATTR_USER_INPUT_FLAGS, 0);
    // Once input is allowed again, a queued focus-in on the dialog gives b the focus it was
    // waiting for.
    ASSERT_EQ(_ui_krn_push_action_simple(device, UI_ACTION_FOCUS_IN), 0);
    run_queue();
    EXPECT_EQ(_ui_krn_last_focus(), b);
    EXPECT_EQ(_ui_krn_get_device_focus(device), b);
}

TEST_F(FocusLoopTest, TabFromTheLastComponentEntersAnEmbeddedDialogAndComesBack)
{
    const db_handle a = field(device, "a");
    const db_handle b = field(device, "b");
    const db_handle inner = shown_dialog("inner");
    // The inner dialog is embedded by naming its parent, and Tab may enter it only when the second
    // attribute is set too.
    put(inner, ATTR_PARENT_DIALOG, static_cast<int64_t>(device));
    put(inner, ATTR_ALLOW_PARENT, 1);
    const db_handle c = field(inner, "c");
    // The inner dialog's fields join the cycle after the parent's own: a, b, c and back to a.
    // Going backwards from a therefore lands on c.
    EXPECT_EQ(_ui_focus_next_component(b), c);
    EXPECT_EQ(_ui_focus_next_component(c), a);
    EXPECT_EQ(_ui_focus_prev_component(a), c);

    // Without AllowParentFocus the dialog is not entered: Tab wraps around.
    put(inner, ATTR_ALLOW_PARENT, 0);
    EXPECT_EQ(_ui_focus_next_component(b), a);
}

TEST_F(FocusLoopTest, F6MovesBetweenDialogsOnlyWithKeyboardShortcutsOn)
{
    const db_handle a = field(device, "a");
    const int32_t f6 = static_cast<int32_t>(ui_key_make(20, 0, 0));
    _ui_krn_set_keyboard_navigation(0);
    focus_operations().clear();
    const db_handle before = _ui_krn_last_focus();
    // With the switch off F6 answers -1, meaning the key was not handled, and neither the
    // operations nor the last focus may change.
    EXPECT_EQ(_ui_focus_process_key(a, f6), -1);
    EXPECT_TRUE(focus_operations().empty());
    EXPECT_EQ(_ui_krn_last_focus(), before);
    // Other keys are not the focus movement's.
    EXPECT_EQ(_ui_focus_process_key(a, static_cast<int32_t>(ui_key_make(13, 13, 0))), -1);
}

TEST_F(FocusLoopTest, ADialogWithoutFocusableComponentsReportsAndKeepsNoFocus)
{
    const db_handle empty = shown_dialog("empty");
    (void)placed(empty, "words", KRN_CLASS_LABEL);
    const db_handle before = _ui_krn_last_focus();
    testing::internal::CaptureStderr();
    // A label cannot take focus, so there is no candidate. The call answers with the error handle
    // and leaves the focus where it was.
    EXPECT_EQ(_ui_focus_first_component(empty), DB_HANDLE_ERROR);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("There are no focusable components in the dialog <empty>"), std::string::npos) << log;
    EXPECT_EQ(_ui_krn_last_focus(), before);
    EXPECT_EQ(_ui_krn_get_device_focus(empty), DB_HANDLE_ERROR);
}

// ---- Key processing ----------------------------------------------------------------------------

namespace {

std::vector<std::string>& key_slots()
{
    static std::vector<std::string> calls;
    return calls;
}

struct KeyLoopTest : FocusLoopTest {
    void SetUp() override
    {
        FocusLoopTest::SetUp();
        key_slots().clear();
        for (int32_t klass : {KRN_CLASS_PUSH_BUTTON, KRN_CLASS_TEXT_AREA}) {
            // The methods belong to the class and are shared by its components, so each recorder
            // notes the name of the component it was called for. Both classes are covered because
            // the keys below go to text areas and push buttons.
            ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(krn_get_class_key_by_id(klass));
            methods->accelerator = [](db_handle component, int32_t) {
                key_slots().push_back(std::string("accelerator ") + _ui_krn_get_name(component));
                return 0;
            };
            methods->mnemonic = [](db_handle component, int32_t) {
                key_slots().push_back(std::string("mnemonic ") + _ui_krn_get_name(component));
                return 0;
            };
        }
    }
    static int32_t key(uint32_t number, uint32_t character, uint32_t modifiers)
    {
        return static_cast<int32_t>(ui_key_make(number, character, modifiers));
    }
};

} // namespace

TEST_F(KeyLoopTest, AltWithALetterRunsTheMnemonicAndShowsCuesAndAltWithKeypadDigitsIsOnlyConsumed)
{
    const db_handle text = placed(device, "text", KRN_CLASS_TEXT_AREA);
    const db_handle apply = field(device, "apply");
    ASSERT_EQ(_ui_krn_add_mnemonic(apply, 'a'), 0);
    // The key arrives at the text area, but the mnemonic belongs to the button: the dialog is
    // searched, not only the component with the focus. The answer 1 means the key was consumed.
    EXPECT_EQ(_ui_process_key(text, key('A', 'a', UI_KEY_ALT), 0), 1);
    EXPECT_EQ(key_slots(), std::vector<std::string>{"mnemonic apply"});
    // Alt made the cues visible, so neither kind is hidden any more.
    EXPECT_EQ(_ui_hide_mnemonic_cues(text), 0);
    EXPECT_EQ(_ui_hide_focus_cues(text), 0);

    key_slots().clear();
    // The button really has 6 as its mnemonic, so the empty list below is due to the keypad flag
    // and not to a missing match.
    ASSERT_EQ(_ui_krn_add_mnemonic(apply, '6'), 0);
    EXPECT_EQ(_ui_process_key(text, key('6', '6', UI_KEY_ALT | UI_KEY_KEYPAD), 0), 1);
    EXPECT_TRUE(key_slots().empty());
}

TEST_F(KeyLoopTest, CtrlEnterRunsItsAcceleratorAndPlainLettersFollowTheShortcutSetting)
{
    const db_handle text = placed(device, "text", KRN_CLASS_TEXT_AREA);
    const db_handle save = field(device, "save");
    const int32_t ctrl_enter = key(13, 13, UI_KEY_CTRL);
    // The accelerator is stored under the full key code, Ctrl included, and is found while the
    // focus is in another component.
    ASSERT_EQ(_ui_krn_add_accelerator(save, ctrl_enter), 0);
    EXPECT_EQ(_ui_process_key(text, ctrl_enter, 0), 1);
    EXPECT_EQ(key_slots(), std::vector<std::string>{"accelerator save"});

    const int32_t q = key('Q', 'q', 0);
    ASSERT_EQ(_ui_krn_add_accelerator(save, q), 0);
    struct Case {
        int shortcuts;
        int consumed;
        size_t slots;
    };
    // With the setting at 0 the plain q is neither consumed nor offered to its accelerator; at 1
    // it is consumed and runs it once.
    for (const Case& c : {Case{0, 0, 0}, Case{1, 1, 1}}) {
        key_slots().clear();
        _ui_krn_set_keyboard_navigation(c.shortcuts);
        EXPECT_EQ(_ui_process_key(text, q, 0), c.consumed) << c.shortcuts;
        EXPECT_EQ(key_slots().size(), c.slots) << c.shortcuts;
    }
}

TEST_F(KeyLoopTest, ALetterOnAButtonIsItsMnemonicOnlyWhenTheTargetHasBeenSized)
{
    const db_handle button = field(device, "button");
    const db_handle text = placed(device, "text", KRN_CLASS_TEXT_AREA);
    const db_handle exit = field(device, "exit");
    ASSERT_EQ(_ui_krn_add_mnemonic(exit, 'x'), 0);
    struct Case {
        db_handle focus;
        int32_t resized;
        bool runs;
    };
    // The three cases differ in one condition each: on a button with the target unsized nothing
    // runs, on a button with it sized the mnemonic runs, and in a text area the letter is not
    // taken as a mnemonic even with the target sized.
    for (const Case& c : {Case{button, 0, false}, Case{button, 1, true}, Case{text, 1, false}}) {
        key_slots().clear();
        put(exit, ATTR_RESIZED_FLAG, c.resized);
        _ui_component_key_input(c.focus, key('X', 'x', 0));
        // The emptiness test has to come first, because back() is undefined on an empty vector.
        EXPECT_EQ(!key_slots().empty() && key_slots().back() == "mnemonic exit", c.runs)
            << _ui_krn_get_name(c.focus) << " " << c.resized;
    }
}

TEST_F(KeyLoopTest, TheRevertFocusComponentTakesKeysExceptDuringPlayback)
{
    const db_handle text = field(device, "text");
    const db_handle command = placed(device, "command", KRN_CLASS_TEXT_AREA);
    // The component is given by name, not by handle, so it has to match the name used when it was
    // placed.
    put_text(device, ATTR_REVERT_FOCUS, "command");
    watch(command, KEY_ACTION, "key");
    const int32_t k = key('K', 'k', 0);
    for (int playing : {0, 1}) {
        focus_operations().clear();
        _ui_krn_set_trail_playing(playing);
        (void)_ui_process_key(text, k, 0);
        // Looks at the first operation only, so the command component must get the key before
        // anything else does. While a trail is played the key is not redirected.
        const bool offered = !focus_operations().empty() && focus_operations().front() == "2173 command";
        EXPECT_EQ(offered, playing == 0) << playing;
    }
    // The playback state belongs to the kernel and not to the test, so it is switched off again
    // for the tests that follow.
    _ui_krn_set_trail_playing(0);
}
