// The public API over the kernel: dialog loops started and ended through
// ui_activate_device and ui_exit_device, the refusals inside a loop, the
// menu styles, the kept user message and the thread check.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/display/plat_message.h"
#include "platform/plat_thread.h"
#include "tests/support/on_other_thread.h"
#include "tests/ui/loop/loop_fixture.h"
#include "ui/commands/cmd_start.h"
#include "ui/loop/loop_api.h"
#include "ui/platform/plat_clip.h"
#include "ui/platform/plat_cursors.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Drives dialog loops from inside their own callbacks. ui_activate_device returns from a blocking
// dialog only when its loop has ended, so a test first attaches callbacks, stores a step in
// script() and pushes actions, and then activates the dialog. The loop runs the queue, noting()
// records the callback and runs the step, and the step's ui_exit_device supplies the value that
// ui_activate_device returns. The remaining tests call the API directly and compare results and
// captured standard error.
constexpr int32_t kApiActivate = 4;

// The names of the callbacks in the order they ran, and a step for the next callback to run.
struct calls {
    std::vector<std::string> seen;
    std::function<void()> on_first;
};

// The callbacks are plain functions whose data argument already carries their name, so the script
// is reached through a static.
calls& script()
{
    static calls record;
    return record;
}

// A callback that notes its name (data) and runs the script's step once.
int noting(intptr_t data, intptr_t)
{
    script().seen.push_back(reinterpret_cast<const char*>(data));
    if (script().on_first) {
        // The step is moved out and the slot cleared before it runs, because a step may store a
        // new one for the next callback. Clearing afterwards would erase that new step, and
        // running it in place would let the assignment destroy the function being executed.
        auto step = std::move(script().on_first);
        script().on_first = nullptr;
        step();
    }
    return 0;
}

// Gives each test an unmanaged dialog A of a blocking style with two buttons, b1 and b2.
struct ApiTest : LoopTest {
    db_handle outer = DB_HANDLE_ERROR;

    void SetUp() override
    {
        LoopTest::SetUp();
        // A step left by a test that stopped early may refer to that test's dead local variables,
        // so it must not reach the next callback.
        script() = calls{};
        outer = styled_dialog("A", UI_PARENT_MODAL);
        ASSERT_NE(child(outer, "b1", KRN_CLASS_PUSH_BUTTON), DB_HANDLE_ERROR);
        ASSERT_NE(child(outer, "b2", KRN_CLASS_PUSH_BUTTON), DB_HANDLE_ERROR);
    }

    // The name travels as an integer and is read when the callback runs, so it must live that
    // long; the tests pass string literals.
    static void on(const char* device, const char* component, const char* name)
    {
        ASSERT_EQ(ui_add_action(device, component, kApiActivate, noting, reinterpret_cast<intptr_t>(name), 0), 0);
    }
};

// Both actions are queued before the loop starts. The first callback ends the loop with 7, yet
// "after" is still recorded before ui_activate_device returns that 7. The depth and the dialog's
// in-loop flag are then back at 0.
TEST_F(ApiTest, ACallbackEndingItsOwnLoopLetsTheRestOfTheQueueRunThatTurn)
{
    on("A", "b1", "exit");
    on("A", "b2", "after");
    script().on_first = [] { EXPECT_EQ(ui_exit_device("A", 7), 0); };
    ASSERT_EQ(ui_push_action("A", "b1", kApiActivate), 0);
    ASSERT_EQ(ui_push_action("A", "b2", kApiActivate), 0);
    EXPECT_EQ(ui_activate_device("A"), 7);
    EXPECT_EQ(script().seen, (std::vector<std::string>{"exit", "after"}));
    EXPECT_EQ(_ui_krn_loop_depth(), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(outer, UI_ATTR_IN_EVENTLOOP), 0);
}

// Has the shape of a main-thread callback; both arguments are ignored.
void exit_a_with_5(intptr_t, intptr_t)
{
    EXPECT_EQ(ui_exit_device("A", 5), 0);
}

// A queued main-thread call that ends the loop (the loop runs such calls
// between messages) ends it at once: the loop does not wait for a message
// first. A message another thread posts a second later would have woken
// it otherwise; it is still queued when the loop is over.
TEST_F(ApiTest, AMainThreadCallEndingTheLoopEndsItWithoutWaitingForAMessage)
{
    _ui_commands_start();
    for (const int32_t kind : {UI_DISPLAY_NONE, UI_DISPLAY_WINDOWS}) {
        _ui_set_display_kind(kind);
        _ui_krn_set_ui_thread(plat_current_thread_id());
        (void)plat_get_queue_status(0); // the thread's queue exists from here
        ASSERT_EQ(_main_thread_add_callback(exit_a_with_5, 0, 0), 1);
        // Taken here because inside the lambda the call would name the posting thread instead of
        // the one running the loop.
        const uint32_t ui_thread = plat_current_thread_id();
        std::thread late([ui_thread] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            (void)plat_post_thread_message_w(ui_thread, PLAT_WM_USER + 9, 0, 0);
        });
        EXPECT_EQ(ui_activate_device("A"), 5) << kind;
        // Joining first guarantees that the message has been posted before the queue is inspected,
        // so finding it does not depend on timing.
        late.join();
        PlatMsg left = {};
        EXPECT_EQ(plat_peek_message_w(&left, nullptr, 0, 0, PLAT_PM_REMOVE), 1) << kind;
        EXPECT_EQ(left.message, PLAT_WM_USER + 9u) << kind;
        // Empties the queue so that the pass for the next display kind starts without old
        // messages.
        while (plat_peek_message_w(&left, nullptr, 0, 0, PLAT_PM_REMOVE) != 0) {
        }
    }
}

// A's callback starts B's loop, and B's callback tries to end A with 1. That is refused with -1, B
// ends with 2, and the depth drops from two loops to one. A then ends with 3, which shows that the
// refused 1 left no trace.
TEST_F(ApiTest, ExitingTheOuterDialogFromANestedLoopIsRefusedAndTheOuterLoopGoesOn)
{
    const db_handle inner = styled_dialog("B", UI_PARENT_MODAL);
    ASSERT_NE(child(inner, "c", KRN_CLASS_PUSH_BUTTON), DB_HANDLE_ERROR);
    on("A", "b1", "outer");
    on("B", "c", "inner");
    int refused = 0;
    int nested = 0;
    std::string printed;
    script().on_first = [&] {
        // In A's callback: run B, whose callback names A first.
        script().on_first = [&] {
            printed = printed_by([&] { refused = ui_exit_device("A", 1); });
            EXPECT_EQ(ui_exit_device("B", 2), 0);
        };
        ASSERT_EQ(ui_push_action("B", "c", kApiActivate), 0);
        nested = ui_activate_device("B");
        EXPECT_EQ(_ui_krn_loop_depth(), 1);
        EXPECT_EQ(ui_exit_device("A", 3), 0);
    };
    ASSERT_EQ(ui_push_action("A", "b1", kApiActivate), 0);
    EXPECT_EQ(ui_activate_device("A"), 3);
    EXPECT_EQ(refused, -1);
    EXPECT_EQ(nested, 2);
    EXPECT_NE(printed.find("Cannot exit device: A in a higher level loop"), std::string::npos) << printed;
    EXPECT_EQ(script().seen, (std::vector<std::string>{"outer", "inner"}));
}

// Without a running loop there is nothing to end: the three exits answer 0 and the 5 is dropped.
// Only the unknown name is an error.
TEST_F(ApiTest, ExitingAModelessOrUnmanagedDeviceDoesNothing)
{
    styled_dialog("M", UI_MODELESS);
    EXPECT_EQ(ui_exit_device("M", 5), 0);
    ASSERT_EQ(ui_manage_device("M"), 0);
    EXPECT_EQ(ui_exit_device("M", 5), 0);
    EXPECT_EQ(ui_exit_device("A", 5), 0); // a blocking style, not managed
    EXPECT_EQ(_ui_krn_loop_depth(), 0);
    std::string printed = printed_by([] { EXPECT_EQ(ui_exit_device("nowhere", 1), -1); });
    EXPECT_NE(printed.find("Could not find device: nowhere, to exit"), std::string::npos) << printed;
}

// Destroying and unmanaging A from its own callback both answer -1. The modeless M can be
// unmanaged at the same moment, so the refusal concerns the dialog whose loop is running and not
// every dialog.
TEST_F(ApiTest, DestroyingOrUnmanagingADialogInsideItsLoopIsRefused)
{
    styled_dialog("M", UI_MODELESS);
    ASSERT_EQ(ui_manage_device("M"), 0);
    on("A", "b1", "refusals");
    std::string printed;
    script().on_first = [&] {
        printed = printed_by([] {
            EXPECT_EQ(ui_destroy_device("A"), -1);
            EXPECT_EQ(ui_unmanage_device("A"), -1);
        });
        EXPECT_EQ(ui_unmanage_device("M"), 0);
        EXPECT_EQ(ui_exit_device("A", 0), 0);
    };
    ASSERT_EQ(ui_push_action("A", "b1", kApiActivate), 0);
    EXPECT_EQ(ui_activate_device("A"), 0);
    EXPECT_NE(printed.find("Tried to destroy dialog inside event loop"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Tried to unmanage dialog inside event loop"), std::string::npos) << printed;
    // The refused destroy left the dialog's handle valid; the destroy after the loop makes it
    // invalid.
    EXPECT_TRUE(db_is_key_handle(outer));
    EXPECT_EQ(loop_log().managed.count(_ui_krn_global_device_hash_find("M")), 0u);
    // Outside its loop the dialog goes.
    EXPECT_EQ(ui_destroy_device("A"), 0);
    EXPECT_FALSE(db_is_key_handle(outer));
}

TEST_F(ApiTest, MenuStylesRunAsTheirDialogKinds)
{
    const db_handle menu_modal = styled_dialog("MM", UI_MENU_MODAL);
    ASSERT_NE(child(menu_modal, "x", KRN_CLASS_PUSH_BUTTON), DB_HANDLE_ERROR);
    on("MM", "x", "menu modal");
    script().on_first = [] { EXPECT_EQ(ui_exit_device("MM", 9), 0); };
    ASSERT_EQ(ui_push_action("MM", "x", kApiActivate), 0);
    EXPECT_EQ(ui_activate_device("MM"), 9);
    // Activation rewrites the attribute itself: UI_MENU_MODAL reads back as UI_PARENT_MODAL, and
    // below UI_MENU_MODELESS as UI_MODELESS.
    EXPECT_EQ(_ui_attr_retrieve_int(menu_modal, UI_ATTR_DIALOG_STYLE), UI_PARENT_MODAL);

    const db_handle menu_modeless = styled_dialog("ML", UI_MENU_MODELESS);
    // A modeless dialog has no loop to wait for, so the call answers 0 at once and leaves the
    // dialog managed at depth 0.
    EXPECT_EQ(ui_activate_device("ML"), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(menu_modeless, UI_ATTR_DIALOG_STYLE), UI_MODELESS);
    EXPECT_EQ(loop_log().managed.count(menu_modeless), 1u);
    EXPECT_EQ(_ui_krn_loop_depth(), 0);
}

TEST_F(ApiTest, MissingNamesAndUnknownComponentsAreReportedOnce)
{
    // One refused call, the result it must give and a text its output must contain.
    struct row {
        std::function<int()> call;
        int result;
        const char* message;
    };
    // Null and empty names are told apart from names that match nothing. ui_action_is_set answers
    // 0 instead of -1, the same answer as for an action that is not set.
    const row rows[] = {
        {[] { return ui_activate_device(nullptr); }, -1, "No device name specified for ui_activate_device"},
        {[] { return ui_activate_device("none"); }, -1, "Could not find device: none, to activate"},
        {[] { return ui_destroy_device(""); }, -1, "No device name specified for ui_destroy_device"},
        {[] { return ui_destroy_device("none"); }, -1, "Could not find device: none, to destroy"},
        {[] { return ui_manage_device("none"); }, -1, "Could not find device: none, to manage"},
        {[] { return ui_unmanage_device("none"); }, -1, "Could not find device: none, to unmanage"},
        {[] { return ui_exit_device("none", 0); }, -1, "Could not find device: none, to exit"},
        {[] { return ui_modify("A", "", 5, 1); }, -1, "No component name specified for ui_modify"},
        {[] { return ui_modify("A", "zz", 5, 1); }, -1, "Could not find component: zz, in device: A, for modify"},
        {[] { return ui_action_is_set("A", "zz", kApiActivate); }, 0,
         "ui_action_is_set: Could not find component zz, device: A"},
        {[] { return ui_add_action("A", "b1", kApiActivate, nullptr, 0, 0); }, -1, "No function specified for ui_add_action"},
        {[] { return ui_push_action("A", nullptr, kApiActivate); }, -1, "ui_push_action: No component name specified"},
        {[] { return ui_create_device("A", nullptr); }, -1, "No resource file specified for ui_create_device"},
        {[] { return ui_free(); }, -1, "No attributes passed to ui_free"},
    };
    for (const row& entry : rows) {
        int result = 0;
        // Each row has a capture of its own, so one call's message cannot satisfy the check of
        // another.
        const std::string printed = printed_by([&] { result = entry.call(); });
        EXPECT_EQ(result, entry.result) << entry.message;
        EXPECT_NE(printed.find(entry.message), std::string::npos) << printed;
    }
}

TEST_F(ApiTest, TheKeptUserMessageIsReturnedOnceAndClearedByTheNextCall)
{
    // Relies on the push button kind refusing attribute 5 with a user message. The capture keeps
    // the printed report out of the test's output.
    const auto fail_modify = [] {
        testing::internal::CaptureStderr();
        const int result = ui_modify("A", "b1", 5, 0);
        (void)testing::internal::GetCapturedStderr();
        return result;
    };
    ASSERT_EQ(fail_modify(), -1);
    EXPECT_STREQ(ui_get_last_error(), "This button stays sensitive");
    // The first read handed the message over, so the second gets an empty string, not null.
    EXPECT_STREQ(ui_get_last_error(), "");
    ASSERT_EQ(fail_modify(), -1);
    // A successful call that has nothing to do with the failed modify still drops the message, so
    // the read below finds it empty.
    EXPECT_EQ(ui_action_is_set("A", "b1", kApiActivate), 0);
    EXPECT_STREQ(ui_get_last_error(), "");
}

TEST_F(ApiTest, ACallFromAnotherThreadIsRefusedWhileTheThreadSafeApiIsOn)
{
    (void)_ui_set_thread_safe(1);
    testing::internal::CaptureStderr();
    // The helper carries results back as uint32_t, so the -1 arrives as 4294967295 and the
    // expected value is cast the same way.
    const uint32_t result = on_other_thread([] { return static_cast<uint32_t>(ui_modify("A", "b1", 5, 0)); });
    // Off the main thread the answer is null, unlike the empty string the main thread gets when no
    // message is kept.
    const uint32_t error = on_other_thread([] { return ui_get_last_error() == nullptr ? 1u : 0u; });
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, static_cast<uint32_t>(-1));
    EXPECT_EQ(error, 1u);
    EXPECT_NE(printed.find("Cannot call ui_modify from outside the main thread"), std::string::npos) << printed;
    // The same API still answers on the main thread while the check is on.
    EXPECT_EQ(ui_action_is_set("A", "b1", kApiActivate), 0);
}

TEST_F(ApiTest, CursorBeepAndClipboardRunAsMainThreadTasks)
{
    // The expected result is taken from the driver itself, so the test does not fix its value. The
    // name is kept apart from that result, and a null name clears it again.
    EXPECT_EQ(ui_set_cursor("UI busy cursor image"), _ui_cursor_driver(0)->set(nullptr));
    EXPECT_STREQ(_ui_cursor_get_name(), "UI busy cursor image");
    (void)ui_set_cursor(nullptr);
    EXPECT_EQ(_ui_cursor_get_name(), nullptr);
    // The beep answers that its task ran, whatever the sound does.
    EXPECT_EQ(ui_message_beep(0), 1);
    // The argument list reaches the clipboard through the task record.
    EXPECT_EQ(ui_set_clipboard(UI_CLIP_TEXT, u"copied"), 0);
    char16_t* text = nullptr;
    ASSERT_EQ(_ui_clipboard_get(UI_CLIP_TEXT, &text), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"copied");
    // The clipboard text was handed out as a buffer that the caller frees.
    freemem(text);
    _ui_memclip_clear();

    (void)_ui_set_thread_safe(1);
    testing::internal::CaptureStderr();
    const uint32_t cursor = on_other_thread([] { return static_cast<uint32_t>(ui_set_cursor("UI busy cursor image")); });
    const uint32_t clipboard = on_other_thread([] { return static_cast<uint32_t>(ui_set_clipboard(0, u"x")); });
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(cursor, static_cast<uint32_t>(-1));
    EXPECT_EQ(clipboard, static_cast<uint32_t>(-1));
    // The name was cleared above, so a null here shows that the refused call did not reach the
    // cursor.
    EXPECT_EQ(_ui_cursor_get_name(), nullptr);
    EXPECT_NE(printed.find("Cannot call ui_set_cursor from outside the main thread"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Cannot call ui_set_clipboard from outside the main thread"), std::string::npos) << printed;
}

TEST_F(ApiTest, GlobalOperationsRunTheBoundHookOnlyThroughTheVariadicForm)
{
    // Static because the hook cannot capture and stays bound after this test has returned.
    static int bound_calls = 0;
    using Hook = int(int32_t, const ui_attr_slot*);
    // The registry keeps a binding for the rest of the process: the hook
    // only counts and passes on to the toolkit's own, so that the later
    // tests' global operations still reach the kernel.
    Hook* hook = [](int32_t operation, const ui_attr_slot* arguments) {
        ++bound_calls;
        // Calls the toolkit's function directly, not through the registry, so the hook does not
        // come back to itself.
        return _ui_global_do_voperation(operation, arguments);
    };
    (void)qor_bind("_ui_global_do_voperation", reinterpret_cast<qor_func>(reinterpret_cast<void (*)()>(hook)));
    // The counter is compared with its earlier value because it keeps counting if the test is
    // repeated in the same process.
    const int before = bound_calls;
    // A notifier operation with a null function does nothing.
    EXPECT_EQ(ui_global_do_operation(6077, static_cast<void*>(nullptr), 0), 0);
    EXPECT_EQ(bound_calls, before + 1);
    // The list form runs the toolkit's own, which the kernel answers: a
    // notifier operation without a function does nothing.
    EXPECT_EQ(ui_global_do_voperation(6077, nullptr), 0);
    // Still one more than before: the variadic call went through the hook and the list form did
    // not.
    EXPECT_EQ(bound_calls, before + 1);
}

} // namespace
