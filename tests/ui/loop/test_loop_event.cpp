// The event loop: refused loops, the idle delay, working dialogs, wait
// records served while the loop waits, the saved message and the wake.
#include <gtest/gtest.h>

#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "platform/plat_thread.h"
#include "tests/support/on_other_thread.h"
#include "tests/ui/loop/loop_fixture.h"
#include "ui/commands/cmd_start.h"
#include "ui/platform/internal/plat_wnd_state.h"
#include "ui/platform/plat_view.h"
#include "ui/platform/plat_winsvc.h"
#include "ui/platform/plat_wnd.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Checks how the event loop chooses what to run: which loops it refuses, how queued dialog actions
// go ahead of a message already read, and how signalled wait records run their callbacks while it
// waits. Tests signal an event or post to their own thread, then read through the loop's
// functions; callbacks leave what they saw in a shared probe. The last tests start an outer loop,
// after which new toolkit windows are subclassed so that a foreign loop's dispatch still passes
// through the kernel. The probe, the outer loop slot and the hook last for the whole process, so
// tests reset or remove them.
constexpr int32_t kEventActivate = 4;

struct EventTest : LoopTest {};

TEST_F(EventTest, ALoopAlreadyRunningOrWithoutBlockingDialogIsRefused)
{
    const db_handle device = styled_dialog("A", UI_PARENT_MODAL);
    // Setting the flag by hand makes the dialog look as if its loop were running, which is the
    // first reason for refusal. The depth must stay 0, since a refused loop never starts.
    ASSERT_EQ(_ui_loop_set_int_attr(device, UI_ATTR_IN_EVENTLOOP, 1), 0);
    std::string printed = printed_by([&] { EXPECT_EQ(_ui_event_loop(device), -1); });
    EXPECT_NE(printed.find("Dialog A is already in an event loop"), std::string::npos) << printed;
    EXPECT_EQ(_ui_krn_loop_depth(), 0);

    // With the flag cleared the call gets past that check and is refused for the second reason.
    // Both the depth and the flag must then read 0, so a refused start does not leave the dialog
    // marked as running.
    ASSERT_EQ(_ui_loop_set_int_attr(device, UI_ATTR_IN_EVENTLOOP, 0), 0);
    printed = printed_by([&] { EXPECT_EQ(_ui_event_loop(device), -1); });
    EXPECT_NE(printed.find("No blocking dialog for which to process events"), std::string::npos) << printed;
    EXPECT_EQ(_ui_krn_loop_depth(), 0);
    EXPECT_EQ(_ui_loop_int_attr(device, UI_ATTR_IN_EVENTLOOP, -1), 0);

    // Leaving is refused too when the dialog has no loop, whatever exit value is passed.
    printed = printed_by([&] { EXPECT_EQ(_ui_exit_event_loop(device, 3), -1); });
    EXPECT_NE(printed.find("Dialog A is not in an event loop"), std::string::npos) << printed;
}

TEST_F(EventTest, ANegativeIdleDelayIsRefused)
{
    const std::string printed = printed_by([] { EXPECT_EQ(_ui_krn_set_idle_delay(-5), -1); });
    EXPECT_NE(printed.find("_ui_krn_set_idle_delay - -5 is not a valid delay"), std::string::npos) << printed;
    // Zero is the lowest delay accepted. Each accepted value is read back, so the setter must
    // store it and not only answer 0.
    EXPECT_EQ(_ui_krn_set_idle_delay(0), 0);
    EXPECT_EQ(_ui_krn_get_idle_delay(), 0);
    EXPECT_EQ(_ui_krn_set_idle_delay(250), 0);
    EXPECT_EQ(_ui_krn_get_idle_delay(), 250);
}

// Working dialogs wait on the native row, which reads without a display.
struct WorkingTest : LoopTest {
    db_handle working = DB_HANDLE_ERROR;

    void SetUp() override
    {
        LoopTest::SetUp();
        _ui_set_display_kind(UI_DISPLAY_WINDOWS);
        working = styled_dialog("W", UI_WORKING);
        // Static because the attribute is given the address, which has to stay valid after setup
        // returns.
        static int platform_level = 0;
        ASSERT_EQ(_ui_attr_modify_ptr(working, UI_ATTR_CLASS_PARTS, &platform_level), 0);
        // The thread running the test is registered as the UI thread.
        _ui_krn_set_ui_thread(plat_current_thread_id());
    }
};

TEST_F(WorkingTest, AWorkingDialogWithAnEmptyQueueEndsWithZero)
{
    // The call returns by itself because nothing is queued. The checks after it make sure that the
    // depth, the working dialog and the dialog's loop flag are all back to their idle values.
    EXPECT_EQ(ui_activate_device("W"), 0);
    EXPECT_EQ(_ui_krn_loop_depth(), 0);
    EXPECT_EQ(_ui_krn_working_dialog(), DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_loop_int_attr(working, UI_ATTR_IN_EVENTLOOP, -1), 0);
}

TEST_F(WorkingTest, AWorkingDialogBlockedByAModalOneRestartsOnceOnTop)
{
    const db_handle modal = styled_dialog("M", UI_PARENT_MODAL);
    // The last entry is the top of the stack, so M lies over W and blocks it.
    loop_log().stack = {working, modal};
    // A blocked stop still answers 0: it prints the blocking dialog and gives up W as the working
    // dialog, leaving the restart to a later action.
    std::string printed = printed_by([&] { EXPECT_EQ(_ui_krn_stop_working(working), 0); });
    EXPECT_NE(printed.find("Cannot stop device: W, blocked by"), std::string::npos) << printed;
    EXPECT_NE(printed.find("(M)"), std::string::npos) << printed;
    EXPECT_EQ(_ui_krn_working_dialog(), DB_HANDLE_ERROR);

    // Still blocked: the restart waits.
    printed = printed_by([&] { (void)_ui_krn_process_action(working, UI_ACTION_PRIVATE_RESTART); });
    EXPECT_EQ(printed.find("Restarting"), std::string::npos) << printed;

    // With M gone from the stack W is on top again, so the same action that did nothing above now
    // restarts it and makes it the working dialog.
    loop_log().stack = {working};
    printed = printed_by([&] { (void)_ui_krn_process_action(working, UI_ACTION_PRIVATE_RESTART); });
    EXPECT_NE(printed.find("Restarting working device: W"), std::string::npos) << printed;
    EXPECT_EQ(_ui_krn_working_dialog(), working);
    // The restart callback went with its first run.
    printed = printed_by([&] { (void)_ui_krn_process_action(working, UI_ACTION_PRIVATE_RESTART); });
    EXPECT_EQ(printed.find("Restarting"), std::string::npos) << printed;
}

TEST_F(WorkingTest, AStopForAVanishedDialogFallsBackToTheTopBlockingDialog)
{
    loop_log().stack = {working};
    // The handle passed is the error handle, which the message prints in hex as 80000001. The call
    // answers 0 because it finds another dialog to stop.
    const std::string printed = printed_by([&] { EXPECT_EQ(_ui_krn_stop_working(DB_HANDLE_ERROR), 0); });
    EXPECT_NE(printed.find("Cannot stop device 80000001, stopping"), std::string::npos) << printed;
    // The fallback only queues an exit action on the top dialog, so the dialog is still there when
    // the call returns.
    EXPECT_EQ(_ui_krn_count_queued_dialog_actions(working, UI_ACTION_PRIVATE_EXIT), 1);
}

// ---- Wait records -----------------------------------------------------------------------------------

struct wait_probe {
    // The thread the callback ran on, compared with the test's own to show that signalling from
    // elsewhere does not move the callback there.
    uint32_t thread = 0;
    int calls = 0;
    // The callback's answer: 0 takes the record off the list and frees it, 1 keeps it for another
    // signal.
    int keep = 0;
    // Makes the callback queue a dialog action besides posting its message, so that both are
    // pending when the loop looks again.
    bool queue_action = false;
    db_handle component = DB_HANDLE_ERROR;
};

wait_probe& probe()
{
    static wait_probe state;
    return state;
}

// Both branches post a thread message, because the read that runs this callback waits until there
// is a message to return. The two values checked are those set by new_record, which shows that
// they arrive in order.
int on_signal(intptr_t user_data, intptr_t value)
{
    probe().thread = plat_current_thread_id();
    ++probe().calls;
    EXPECT_EQ(user_data, 11);
    EXPECT_EQ(value, 22);
    if (probe().queue_action) {
        (void)_ui_krn_push_action(probe().component, kEventActivate, 1, 0);
        (void)plat_post_thread_message_w(plat_current_thread_id(), PLAT_WM_USER + 1, 5, 6);
    } else {
        (void)plat_post_thread_message_w(plat_current_thread_id(), PLAT_WM_USER, 0, 0);
    }
    return probe().keep;
}

ui_wait_record* new_record(PlatEvent* event)
{
    // Taken from getmem because the list frees a record whose callback answers 0. A record that is
    // kept, or removed by hand, remains the caller's to free with freemem.
    auto* record = static_cast<ui_wait_record*>(getmem(sizeof(ui_wait_record)));
    record->handle = event;
    record->callback = on_signal;
    record->user_data = 11;
    record->value = 22;
    return record;
}

TEST_F(EventTest, AWaitRecordSetFromAnotherThreadRunsItsCallbackOnTheMainThread)
{
    probe() = wait_probe{};
    PlatEvent* event = plat_event_create(0);
    ASSERT_NE(event, nullptr);
    ui_wait_record* record = new_record(event);
    ASSERT_EQ(_ui_krn_wait_record_add(record), 0);
    // The same record is refused a second time, so it is listed once and its callback runs once
    // for the signal, as the call count below confirms.
    EXPECT_EQ(_ui_krn_wait_record_add(record), -1);
    // The event is already set when the read below begins, so the test does not depend on timing
    // between the threads.
    EXPECT_EQ(on_other_thread([&] { return plat_event_set(event) ? 0u : 1u; }), 0u);

    PlatMsg message = {};
    // The timeout is infinite: the call comes back only because the callback posts a message for
    // it to return.
    EXPECT_EQ(_uint_peek_msg(&message, nullptr, 0, 0, PLAT_PM_REMOVE, PLAT_INFINITE, PLAT_MWMO_INPUTAVAILABLE), 1);
    EXPECT_EQ(message.message, PLAT_WM_USER);
    EXPECT_EQ(probe().calls, 1);
    EXPECT_EQ(probe().thread, plat_current_thread_id());
    // Its callback answered 0: the record left the list and was freed.
    EXPECT_EQ(_ui_krn_wait_record_count(), 0);
    // Removing the record does not close its event, which the test created and has to close
    // itself.
    plat_event_close(event);
}

TEST_F(EventTest, AMessageReadWhileActionsWereQueuedComesAfterThem)
{
    _ui_set_display_kind(UI_DISPLAY_WINDOWS);
    const db_handle device = styled_dialog("A", UI_PARENT_MODAL);
    probe() = wait_probe{};
    probe().queue_action = true;
    // Keeps the record listed after its callback, so that removing it by hand can be checked at
    // the end.
    probe().keep = 1;
    probe().component = child(device, "b", KRN_CLASS_PUSH_BUTTON);
    PlatEvent* event = plat_event_create(0);
    ui_wait_record* record = new_record(event);
    ASSERT_EQ(_ui_krn_wait_record_add(record), 0);
    ASSERT_TRUE(plat_event_set(event));

    PlatMsg message = {};
    // The callback queued an action and posted a message in one go. The loop puts the message
    // aside and hands out a placeholder, which gives the caller the chance to run the action
    // first.
    EXPECT_EQ(_uint_get_message(&message, nullptr, 0, 0), 1);
    EXPECT_EQ(message.message, UI_MSG_WORKING_PLACEHOLDER);
    EXPECT_EQ(_ui_krn_actions_pending(), 1);
    // The next read hands out the saved message without waiting.
    EXPECT_EQ(_uint_get_message(&message, nullptr, 0, 0), 1);
    EXPECT_EQ(message.message, PLAT_WM_USER + 1);
    EXPECT_EQ(message.wparam, 5u);
    // Removal by hand succeeds once and then answers -1. It does not free the record, so the test
    // does that afterwards.
    EXPECT_EQ(_ui_krn_wait_record_remove(record), 0);
    EXPECT_EQ(_ui_krn_wait_record_remove(record), -1);
    freemem(record);
    plat_event_close(event);
}

// At file level because the callback receives two integers only and needs the window to post to.
PlatHwnd s_target = nullptr;

// Posts to a window and not to the thread, so that the saved message has a target which can
// vanish. The answer 0 lets the list free the record, and the test therefore does not.
int post_to_window(intptr_t, intptr_t)
{
    (void)_ui_krn_push_action(probe().component, kEventActivate, 1, 0);
    (void)plat_post_message_w(s_target, PLAT_WM_USER + 3, 0, 0);
    return 0;
}

TEST_F(EventTest, ASavedMessageOfAWindowGoneMeanwhileIsDropped)
{
    _ui_set_display_kind(UI_DISPLAY_WINDOWS);
    const db_handle device = styled_dialog("A", UI_PARENT_MODAL);
    probe() = wait_probe{};
    probe().component = child(device, "b", KRN_CLASS_PUSH_BUTTON);
    PlatWndClassW window_class{};
    window_class.wnd_proc = plat_def_window_proc_w;
    window_class.class_name = u"LoopSaved";
    ASSERT_NE(plat_register_class_w(&window_class), 0);
    s_target = plat_create_window_ex_w(0, u"LoopSaved", u"", PLAT_WS_POPUP, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr);
    ASSERT_NE(s_target, nullptr);
    PlatEvent* event = plat_event_create(0);
    ui_wait_record* record = new_record(event);
    record->callback = post_to_window;
    ASSERT_EQ(_ui_krn_wait_record_add(record), 0);
    ASSERT_TRUE(plat_event_set(event));

    PlatMsg message = {};
    ASSERT_EQ(_uint_get_message(&message, nullptr, 0, 0), 1);
    EXPECT_EQ(message.message, UI_MSG_WORKING_PLACEHOLDER);
    // The message for this window has been read and put aside by now, so destroying the window
    // leaves the saved copy without a target.
    ASSERT_TRUE(plat_destroy_window(s_target));
    // Gives the next read something to return. If the saved message were not dropped, the read
    // would give PLAT_WM_USER + 3 first.
    ASSERT_NE(plat_post_thread_message_w(plat_current_thread_id(), PLAT_WM_USER + 4, 0, 0), 0);
    ASSERT_EQ(_uint_get_message(&message, nullptr, 0, 0), 1);
    EXPECT_EQ(message.message, PLAT_WM_USER + 4);
    plat_event_close(event);
}

TEST_F(EventTest, TheWakeInterruptsAWaitingLoopWithThreadingOff)
{
    _ui_krn_set_ui_thread(plat_current_thread_id());
    (void)plat_get_queue_status(0); // the thread's queue exists from here
    EXPECT_EQ(on_other_thread([] { return static_cast<uint32_t>(_ui_krn_wake_event_loop()); }), 0u);
    int32_t out = 0;
    // The pump returns 1 although no ordinary message was posted, so the wake alone ended the
    // wait. The empty peek after it shows that the wake was consumed and cannot interrupt a later
    // wait.
    EXPECT_EQ(_uint_pump_messages(nullptr, &out), 1);
    PlatMsg left = {};
    EXPECT_EQ(plat_peek_message_w(&left, nullptr, 0, 0, PLAT_PM_REMOVE), 0);
    // Rows without a loop of their own refuse.
    EXPECT_EQ(_ui_pump_row(1)->wake(), -1);
    EXPECT_EQ(_ui_pump_row(3)->pump(nullptr, &out), -1);
    // Here the slot itself is null, while the wake of row 1 and the pump of row 3 exist and answer
    // -1. A caller has to test the pointer before using it.
    EXPECT_EQ(_ui_pump_row(UI_DISPLAY_NONE)->wake, nullptr);
}

TEST_F(EventTest, TheOuterLoopSlotKeepsTheFunctionAndGivesTheCommandLine)
{
    char* line = nullptr;
    // The command line comes back as an allocated string that belongs to the caller, who releases
    // it with freemem.
    EXPECT_EQ(_ui_pump_row(UI_DISPLAY_WINDOWS)->start_outer_loop([] { return 0; }, PLAT_WM_QUIT, &line), 0);
    ASSERT_NE(line, nullptr);
    EXPECT_NE(std::string(line).find("test_ui"), std::string::npos) << line;
    freemem(line);
    // Quitting posts the quit message to the thread.
    EXPECT_EQ(_ui_pump_row(UI_DISPLAY_WINDOWS)->quit_outer_loop(), 0);
    PlatMsg message = {};
    // The read answers 0 for a quit message and 1 for others, so 0 is the expected result and no
    // error.
    EXPECT_EQ(plat_get_message_w(&message, nullptr, 0, 0), 0);
    // The slot and the hook outlive the toolkit: empty the slot, or every
    // later loop in this process would run the outer function instead of its
    // own pump, and take the hook away, or every later window would be
    // subclassed.
    EXPECT_EQ(_ui_pump_row(UI_DISPLAY_WINDOWS)->start_outer_loop(nullptr, 0, nullptr), 0);
    _ui_krn_remove_subclass_hook();
}

// What reached the procedure of the toolkit's test class: the message,
// whether the kernel's processing was running it, and the window's real
// procedure then.
struct subclass_seen {
    uint32_t message;
    int32_t in_pump;
    PlatWndProc real;
};

std::vector<subclass_seen>& toolkit_seen()
{
    static std::vector<subclass_seen> seen;
    return seen;
}

PlatLresult toolkit_class_proc(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    // Read from the window at the moment of the message, since the subclass may be installed or
    // gone by then. The destruction check relies on this.
    const auto real = reinterpret_cast<PlatWndProc>(plat_get_window_long_ptr_w(hwnd, PLAT_GWLP_WNDPROC));
    toolkit_seen().push_back({message, _ui_krn_in_pump(), real});
    return plat_def_window_proc_w(hwnd, message, wparam, lparam);
}

// Behaves like the default procedure and exists to give the foreign class an address of its own to
// compare with.
PlatLresult foreign_class_proc(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    return plat_def_window_proc_w(hwnd, message, wparam, lparam);
}

// Keeps scanning to the end and so finds the latest entry, or null when there is none. The pointer
// leads into the vector, and a newly recorded message may invalidate it, so use it at once.
const subclass_seen* last_seen(uint32_t message)
{
    const subclass_seen* found = nullptr;
    for (const subclass_seen& seen : toolkit_seen())
        if (seen.message == message)
            found = &seen;
    return found;
}

// Once the outer loop has started, another application's loop drives the
// toolkit: each toolkit window made afterwards is subclassed at its
// creation, its messages dispatched by that loop pass through the kernel's
// processing (even when a main-thread call queues an action just then, which
// made the processing return without the message), and its destruction
// puts its own procedure back. Windows of other classes are left alone.
TEST_F(EventTest, AfterTheOuterLoopStartsToolkitWindowsAreSubclassedFromCreationToDestruction)
{
    toolkit_seen().clear();
    PlatWndClassW toolkit_class{};
    toolkit_class.wnd_proc = toolkit_class_proc;
    toolkit_class.class_name = u"LoopToolkitWindow";
    // The atom is what ties this class to the toolkit when its procedure is registered below. The
    // foreign class gets no such registration, which is the only difference the hook can go by
    // here.
    const uint16_t atom = plat_register_class_w(&toolkit_class);
    ASSERT_NE(atom, 0);
    (void)_uint_register_window_proc(toolkit_class_proc, atom);
    PlatWndClassW foreign_class{};
    foreign_class.wnd_proc = foreign_class_proc;
    foreign_class.class_name = u"LoopForeignWindow";
    ASSERT_NE(plat_register_class_w(&foreign_class), 0);
    probe() = wait_probe{};
    probe().component = child(styled_dialog("A", UI_PARENT_MODAL), "b", KRN_CLASS_PUSH_BUTTON);

    const auto make = [](const char16_t* class_name) {
        return plat_create_window_ex_w(0, class_name, u"", PLAT_WS_POPUP, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr);
    };
    // Starting the outer loop installs the hook, so both windows have to be made after this line
    // to be tested against it.
    ASSERT_EQ(_ui_pump_row(UI_DISPLAY_WINDOWS)->start_outer_loop([] { return 0; }, PLAT_WM_QUIT, nullptr), 0);
    const PlatHwnd ours = make(u"LoopToolkitWindow");
    const PlatHwnd theirs = make(u"LoopForeignWindow");
    ASSERT_NE(ours, nullptr);
    ASSERT_NE(theirs, nullptr);
    // The subclass keeps a window's own procedure in a window property of this name, and the
    // checks below read it directly.
    const char16_t* property = _ui_window_atom_name(_uint_hook_prop_name());
    // Three views of one state: the window now runs the kernel's procedure, the property holds the
    // class's own, and the lookup returns that one and not the installed one.
    EXPECT_EQ(reinterpret_cast<PlatWndProc>(plat_get_window_long_ptr_w(ours, PLAT_GWLP_WNDPROC)), _uint_window_proc);
    EXPECT_EQ(reinterpret_cast<PlatWndProc>(plat_get_prop_w(ours, property)), toolkit_class_proc);
    EXPECT_EQ(_uint_get_window_proc(ours), toolkit_class_proc);
    ASSERT_NE(last_seen(PLAT_WM_CREATE), nullptr);
    EXPECT_EQ(last_seen(PLAT_WM_CREATE)->in_pump, 1) << "subclassed from its first message";
    EXPECT_EQ(reinterpret_cast<PlatWndProc>(plat_get_window_long_ptr_w(theirs, PLAT_GWLP_WNDPROC)), foreign_class_proc);
    EXPECT_EQ(plat_get_prop_w(theirs, property), 0);

    // The outside loop: its own read and dispatch.
    _ui_commands_start();
    // The callback queues its action while the posted message is being handled, which is the
    // moment when the kernel's processing returns without the message.
    ASSERT_EQ(_main_thread_add_callback(
                  [](intptr_t, intptr_t) { (void)_ui_krn_push_action(probe().component, kEventActivate, 1, 0); }, 0,
                  0),
              1);
    ASSERT_NE(plat_post_message_w(ours, PLAT_WM_USER + 5, 0, 0), 0);
    PlatMsg message = {};
    // A plain platform read and dispatch, with no loop function of the toolkit, so only the
    // subclass can lead the message into the kernel.
    ASSERT_EQ(plat_get_message_w(&message, nullptr, 0, 0), 1);
    (void)plat_dispatch_message_w(&message);
    ASSERT_NE(last_seen(PLAT_WM_USER + 5), nullptr) << "the message reaches the window";
    EXPECT_EQ(last_seen(PLAT_WM_USER + 5)->in_pump, 1) << "through the kernel's processing";
    EXPECT_EQ(_ui_krn_actions_pending(), 0) << "the action it queued ran after it";

    ASSERT_TRUE(plat_destroy_window(ours));
    ASSERT_NE(last_seen(PLAT_WM_DESTROY), nullptr);
    EXPECT_EQ(last_seen(PLAT_WM_DESTROY)->real, toolkit_class_proc) << "its own procedure is back";
    EXPECT_EQ(last_seen(PLAT_WM_DESTROY)->in_pump, 0);
    ASSERT_TRUE(plat_destroy_window(theirs));

    // The slot and the hook are both removed before the third window is made, so that window shows
    // the hook is really gone.
    EXPECT_EQ(_ui_pump_row(UI_DISPLAY_WINDOWS)->start_outer_loop(nullptr, 0, nullptr), 0);
    _ui_krn_remove_subclass_hook();
    const PlatHwnd later = make(u"LoopToolkitWindow");
    EXPECT_EQ(reinterpret_cast<PlatWndProc>(plat_get_window_long_ptr_w(later, PLAT_GWLP_WNDPROC)), toolkit_class_proc)
        << "without the hook a window keeps its procedure";
    ASSERT_TRUE(plat_destroy_window(later));
}

} // namespace
