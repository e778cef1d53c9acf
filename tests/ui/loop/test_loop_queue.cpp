// The action queue and the dispatch: what is queued and what runs at once,
// vanished components, deferred trail entries, priorities, the callback
// order with removals and destruction, the callback trace, commands
// without a palette, and Enter.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/ui/loop/loop_fixture.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/loop/loop_queue.h"

namespace {

// Exercises the kernel's action queue from the pushing side and from the processing side, and
// compares what comes out in recorders. The fixture builds a modal dialog "A" with one push button
// "b", then installs command queries and seams that write to the record behind seen() in place of
// a trail file or a real button press. Tests register callbacks, push actions, and take entries
// out one at a time with _ui_krn_process_queued_entry, or skip the queue with
// _ui_krn_process_action. The record outlives a single test, so it has to be reset before each
// one.
constexpr int32_t kQueueActivate = 4;

struct dispatch_record {
    std::vector<std::string> called;
    // Each line is "name:action", so "c:3" is action 3 on the component named c.
    std::vector<std::string> trail_lines;
    std::vector<db_handle> pressed;
    // Overwritten by each callback that reports it, so it holds the depth seen by the last of
    // them.
    size_t context_depth_in_callback = 0;
};

// The callbacks and the captureless lambdas are plain function pointers with no object to carry
// results, so they all reach this one static record.
dispatch_record& seen()
{
    static dispatch_record record;
    return record;
}

struct QueueTest : LoopTest {
    db_handle device = DB_HANDLE_ERROR;
    db_handle button = DB_HANDLE_ERROR;

    void SetUp() override
    {
        LoopTest::SetUp();
        seen() = dispatch_record{};
        device = styled_dialog("A", UI_PARENT_MODAL);
        button = child(device, "b", KRN_CLASS_PUSH_BUTTON);
        // A fatal failure in SetUp keeps the test body from running, so no test pushes actions to
        // an invalid button.
        ASSERT_NE(button, DB_HANDLE_ERROR);
        ui_cmd_queries commands{};
        commands.size = sizeof commands;
        commands.ghost_hook = loop_detail::ghost_hook;
        commands.trail_cmd_output_enabled = [](db_handle) { return 1; };
        // Keeps the order of the trail writes, which is how the deferred Select is shown to come
        // before its Close.
        commands.trail_write_action = [](db_handle component, int32_t action) {
            seen().trail_lines.push_back(std::string(_ui_krn_get_name(component)) + ":" + std::to_string(action));
            return 0;
        };
        _uicmd_set_queries(&commands);
        ui_krn_seams seams{};
        seams.size = sizeof seams;
        // Records the component it is given, which is the one that received Enter or the middle
        // button, and returns 1 as for a button that was pressed.
        seams.press_default_button = [](db_handle component) {
            seen().pressed.push_back(component);
            return 1;
        };
        _ui_krn_set_seams(&seams);
    }
};

// The data argument carries a C string pointer through an integer. The tests pass string literals,
// whose storage lasts for the whole program, so the pointer still holds when a queued callback
// runs later.
int named(intptr_t data, intptr_t)
{
    seen().called.emplace_back(reinterpret_cast<const char*>(data));
    seen().context_depth_in_callback = static_cast<size_t>(_ui_krn_action_context_depth());
    return 0;
}

// With no callback registered there is nothing to wait for: the push itself produces both notices
// and leaves no entry. An empty queue then reports type -1, and processing it returns 0.
TEST_F(QueueTest, AnActionWithoutCallbacksRunsOnlyTheClassStepsAtOnce)
{
    EXPECT_EQ(_ui_krn_push_action(button, kQueueActivate, 0, 0), 0);
    EXPECT_EQ(_ui_krn_actions_pending(), 0);
    EXPECT_EQ(loop_log().notices, (std::vector<std::string>{"pre:4", "post:4"}));
    EXPECT_EQ(_ui_krn_queued_action_type(), -1);
    EXPECT_EQ(_ui_krn_process_queued_entry(), 0);
}

TEST_F(QueueTest, QueuedActionsRunTheirCallbacksInOrderOnlyWhenProcessed)
{
    ASSERT_EQ(ui_add_action("A", "b", kQueueActivate, named, reinterpret_cast<intptr_t>("first"), 0), 0);
    ASSERT_EQ(ui_push_action("A", "b", kQueueActivate), 0);
    // Goes in ahead of the entry pushed just before, although it came later. The queue now holds
    // two entries for the same button, and both end in the same callback.
    ASSERT_EQ(_ui_krn_push_action_front(button, kQueueActivate, 1), 0);
    EXPECT_EQ(_ui_krn_actions_pending(), 2);
    EXPECT_EQ(_ui_krn_queued_action_type(), 1); // the front entry goes to the trail
    EXPECT_EQ(_ui_krn_count_queued_dialog_actions(button, kQueueActivate), 2);
    // An error handle with action 0 does not narrow the count: it gives 2, the whole queue.
    EXPECT_EQ(_ui_krn_count_queued_dialog_actions(DB_HANDLE_ERROR, 0), 2);
    EXPECT_TRUE(seen().called.empty());
    // One call takes one entry and returns 1, so two entries need two calls.
    EXPECT_EQ(_ui_krn_process_queued_entry(), 1);
    EXPECT_EQ(_ui_krn_process_queued_entry(), 1);
    EXPECT_EQ(seen().called, (std::vector<std::string>{"first", "first"}));
    // The context is pushed around the callback: depth 1 while it runs, and 0 again once
    // processing has returned.
    EXPECT_EQ(seen().context_depth_in_callback, 1u);
    EXPECT_EQ(_ui_krn_action_context_depth(), 0);
    EXPECT_EQ(_ui_krn_get_palette_update(), 1);
}

TEST_F(QueueTest, AComponentDestroyedWhileQueuedLosesItsAction)
{
    ASSERT_EQ(ui_add_action("A", "b", kQueueActivate, named, reinterpret_cast<intptr_t>("never"), 0), 0);
    ASSERT_EQ(ui_push_action("A", "b", kQueueActivate), 0);
    // The destruction falls between push and processing, so the entry still carries the handle of
    // a component that is gone. Processing returns 1 all the same, because an entry was taken, but
    // it prints the discard and runs no callback.
    ASSERT_EQ(instance_detail::destroy_tree(button), 0);
    const std::string printed = printed_by([] { EXPECT_EQ(_ui_krn_process_queued_entry(), 1); });
    EXPECT_NE(printed.find("Discarded action (4) for invalid component"), std::string::npos) << printed;
    EXPECT_TRUE(seen().called.empty());
}

TEST_F(QueueTest, ADeferredSelectClosedWithAnEmptyQueueWritesNothing)
{
    const db_handle cascade = child(device, "c", KRN_CLASS_CASCADE_BUTTON);
    ASSERT_NE(cascade, DB_HANDLE_ERROR);
    // Trail output is switched on for both actions, so the empty trail_lines below comes from the
    // deferral and not from a disabled output.
    ASSERT_EQ(_ui_krn_set_trail_output(cascade, UI_ACTION_SELECT, 1), 0);
    ASSERT_EQ(_ui_krn_set_trail_output(cascade, UI_ACTION_CLOSE, 1), 0);
    const char* names[] = {"item"};
    EXPECT_EQ(_ui_krn_queue_or_fire_action(cascade, UI_ACTION_SELECT, 1, names), 0);
    // The Select is held aside as deferred and is not a queue entry, which is why the pending
    // count is still 0 further down.
    EXPECT_TRUE(_ui_krn_is_deferred_action(cascade, UI_ACTION_SELECT));
    EXPECT_EQ(_ui_krn_queue_or_fire_close(cascade), 0);
    EXPECT_TRUE(_ui_krn_no_deferred_actions());
    EXPECT_EQ(_ui_krn_actions_pending(), 0);
    EXPECT_TRUE(seen().trail_lines.empty());

    // With an action waiting at the head, the Close is queued in front.
    ASSERT_EQ(_ui_krn_queue_or_fire_action(cascade, UI_ACTION_SELECT, 1, names), 0);
    ASSERT_EQ(ui_add_action("A", "b", kQueueActivate, named, reinterpret_cast<intptr_t>("x"), 0), 0);
    // This Activate gives the queue a head. It is the one difference from the first half, where
    // the Close found the queue empty and the deferred Select was dropped.
    ASSERT_EQ(ui_push_action("A", "b", kQueueActivate), 0);
    EXPECT_EQ(_ui_krn_queue_or_fire_close(cascade), 0);
    db_handle head = DB_HANDLE_ERROR;
    int32_t action = 0;
    // Peeking leaves the entry in the queue, so the processing call below still finds the Close.
    // The button's Activate stays behind it and is not run in this test.
    ASSERT_EQ(_ui_krn_peek_dialog_action(&head, &action), 1);
    EXPECT_EQ(head, cascade);
    EXPECT_EQ(action, UI_ACTION_CLOSE);
    // Processing the Close writes the deferred Select, then the Close.
    EXPECT_EQ(_ui_krn_process_queued_entry(), 1);
    EXPECT_EQ(seen().trail_lines, (std::vector<std::string>{"c:3", "c:5"}));
}

TEST_F(QueueTest, PrioritiesFollowTheDialogStyleAndModalOverride)
{
    struct row {
        int32_t style;
        int32_t override_value;
        int32_t action;
        int expected;
    };
    // The expected values are 0 and 3. For Activate a parent-modal dialog gives 0 unless the
    // button's override is UI_ASYNC, and a modeless one gives 3 unless the override is
    // UI_ALWAYS_DISMISS_MENUS.
    const row rows[] = {
        {UI_PARENT_MODAL, UI_NORMAL, kQueueActivate, 0},
        {UI_PARENT_MODAL, UI_ASYNC, kQueueActivate, 3},
        {UI_PARENT_MODAL, UI_CAN_DISMISS_MENUS, kQueueActivate, 0},
        {UI_MODELESS, UI_NORMAL, kQueueActivate, 3},
        {UI_MODELESS, UI_ALWAYS_DISMISS_MENUS, kQueueActivate, 0},
        {UI_PARENT_MODAL, UI_NORMAL, 31, 3},  // FocusIn is passive
        {UI_PARENT_MODAL, UI_NORMAL, 140, 3}, // ids of commands are passive
    };
    // Both attributes are written for each row, so no row depends on the one before it.
    for (const row& entry : rows) {
        ASSERT_EQ(_ui_attr_modify_int(device, UI_ATTR_DIALOG_STYLE, entry.style), 0);
        ASSERT_EQ(_ui_attr_modify_int(button, UI_ATTR_MODAL_OVERRIDE, entry.override_value), 0);
        EXPECT_EQ(_ui_krn_action_priority(button, entry.action), entry.expected)
            << entry.style << "/" << entry.override_value << "/" << entry.action;
    }
    // The last row leaves the dialog parent-modal with a normal override, where the button's
    // Activate would give 0. The 3 here therefore comes from the component being the dialog.
    EXPECT_EQ(_ui_krn_action_priority(device, kQueueActivate), 3); // Activate on a Dialog
    EXPECT_EQ(_ui_krn_loop_action_priority(button, 1), 0);   // through the kernel's table
}

// ---- Callbacks ----------------------------------------------------------------------------------

int removes_next(intptr_t, intptr_t)
{
    seen().called.emplace_back("remover");
    // Removes a callback from the list that is being run at this moment, naming it by function as
    // well as by component and action.
    EXPECT_EQ(ui_remove_action("A", "b", kQueueActivate, named), 0);
    return 0;
}

int destroys_component(intptr_t data, intptr_t)
{
    seen().called.emplace_back("destroyer");
    // Read before the component goes, while the context of this callback is still in place.
    seen().context_depth_in_callback = static_cast<size_t>(_ui_krn_action_context_depth());
    EXPECT_EQ(instance_detail::destroy_tree(static_cast<db_handle>(data)), 0);
    return 0;
}

TEST_F(QueueTest, ACallbackRemovingTheNextOneStopsIt)
{
    // The remover has to be registered first: callbacks run in the order they were added, and it
    // must run before the one it takes away.
    ASSERT_EQ(ui_add_action("A", "b", kQueueActivate, removes_next, 0, 0), 0);
    ASSERT_EQ(ui_add_action("A", "b", kQueueActivate, named, reinterpret_cast<intptr_t>("removed"), 0), 0);
    EXPECT_EQ(_ui_krn_process_action(button, kQueueActivate), 1);
    EXPECT_EQ(seen().called, (std::vector<std::string>{"remover"}));
}

// Each N makes a separate function with its own address, so ten of them count as ten different
// callbacks, and each one records its own number.
template <int N>
int numbered(intptr_t, intptr_t)
{
    seen().called.push_back(std::to_string(N));
    return 0;
}

template <int... N>
void add_numbered(std::integer_sequence<int, N...>)
{
    // Elements of a braced list are evaluated from left to right, so the callbacks are registered
    // in the order 0 to 9 that the test expects back.
    const int added[] = {ui_add_action("A", "b", kQueueActivate, numbered<N>, 0, 0)...};
    for (int result : added)
        ASSERT_EQ(result, 0);
}

TEST_F(QueueTest, ManyCallbacksRunInTheirOrderAndARemovedOneAtTheEndStops)
{
    add_numbered(std::make_integer_sequence<int, 10>{});
    ASSERT_EQ(ui_add_action("A", "b", kQueueActivate, removes_next, 0, 0), 0);
    ASSERT_EQ(ui_add_action("A", "b", kQueueActivate, named, reinterpret_cast<intptr_t>("removed"), 0), 0);
    EXPECT_EQ(_ui_krn_process_action(button, kQueueActivate), 1);
    EXPECT_EQ(seen().called, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "remover"}));
    // Run again: the removed callback stays away, the others keep their order.
    seen().called.clear();
    EXPECT_EQ(_ui_krn_process_action(button, kQueueActivate), 1);
    // Eleven are the ten numbered callbacks and the remover. On this second run the remover asks
    // again for a callback already gone, and its own check wants 0 for that as well.
    EXPECT_EQ(seen().called.size(), 11u);
    EXPECT_EQ(seen().called.back(), "remover");
}

TEST_F(QueueTest, ACallbackDestroyingItsComponentEndsTheCallbacksAndPopsTheContext)
{
    // The button's handle travels as the callback's data, because the callback has to know which
    // component to destroy.
    ASSERT_EQ(ui_add_action("A", "b", kQueueActivate, destroys_component, button, 0), 0);
    ASSERT_EQ(ui_add_action("A", "b", kQueueActivate, named, reinterpret_cast<intptr_t>("after"), 0), 0);
    loop_log().notices.clear();
    ASSERT_EQ(ui_push_action("A", "b", kQueueActivate), 0);
    EXPECT_EQ(_ui_krn_process_queued_entry(), 1);
    EXPECT_EQ(seen().called, (std::vector<std::string>{"destroyer"}));
    EXPECT_EQ(seen().context_depth_in_callback, 1u);
    // The context is popped even though the component it was pushed for no longer exists.
    EXPECT_EQ(_ui_krn_action_context_depth(), 0);
    EXPECT_FALSE(db_is_key_handle(button));
}

TEST_F(QueueTest, TheCallbackTraceNamesOnlyActionsTheApplicationPushed)
{
    ASSERT_EQ(ui_add_action("A", "b", kQueueActivate, named, reinterpret_cast<intptr_t>("traced"), 0), 0);
    (void)_ui_set_debug_functions(1);
    ASSERT_EQ(ui_push_action("A", "b", kQueueActivate), 0);
    std::string printed = printed_by([] { EXPECT_EQ(_ui_krn_process_queued_entry(), 1); });
    EXPECT_NE(printed.find("Entering 4 callback "), std::string::npos) << printed;
    EXPECT_NE(printed.find("Leaving 4 callback "), std::string::npos) << printed;
    // The same action on the same button, but pushed through the kernel's call and not the
    // application's. The callback runs again, giving two calls in all, yet nothing about it is
    // printed.
    ASSERT_EQ(_ui_krn_push_action(button, kQueueActivate, 0, 0), 0);
    printed = printed_by([] { EXPECT_EQ(_ui_krn_process_queued_entry(), 1); });
    EXPECT_EQ(printed.find("callback"), std::string::npos) << printed;
    EXPECT_EQ(seen().called.size(), 2u);
}

TEST_F(QueueTest, ACommandWithoutPaletteFails)
{
    int command = 0;
    const unsigned char event[24] = {};
    int result = 0;
    // The capture returns the printed text, so the call's own result has to leave the lambda
    // through a reference.
    const std::string printed = printed_by(
        [&] { result = _ui_krn_callback_regardless(DB_HANDLE_ERROR, kQueueActivate, nullptr, &command, event, 0); });
    EXPECT_EQ(result, -1);
    EXPECT_NE(printed.find("Invalid trail file line : No palette found for command '<NONE>' in context '<NULL>'"),
              std::string::npos)
        << printed;
    EXPECT_EQ(_ui_krn_actions_pending(), 0);
}

TEST_F(QueueTest, EnterInAnEditableTextAreaDoesNotPressTheDefaultButton)
{
    const db_handle text = child(device, "t", KRN_CLASS_TEXT_AREA);
    ASSERT_NE(text, DB_HANDLE_ERROR);
    std::string printed = printed_by([&] { EXPECT_EQ(_ui_krn_process_CR(text), 0); });
    EXPECT_NE(printed.find("_ui_krn_process_CR: Component <t@A> responds to <CR> - Not pressing DefaultButton"),
              std::string::npos)
        << printed;
    EXPECT_TRUE(seen().pressed.empty());
    // The same text area with attribute 14 at 0 no longer keeps Enter for itself: the return value
    // goes from 0 to 1 and the default button is pressed.
    ASSERT_EQ(_ui_attr_modify_int(text, 14, 0), 0);
    EXPECT_EQ(_ui_krn_process_CR(text), 1);
    EXPECT_EQ(seen().pressed, (std::vector<db_handle>{text}));
    // A push button never responds.
    EXPECT_EQ(_ui_krn_process_CR(button), 1);
    // The middle button presses only while its flag is on.
    EXPECT_EQ(_ui_krn_process_button2(button), 0);
    _ui_krn_set_button2_default(5);
    EXPECT_EQ(_ui_krn_process_button2(button), 1);
    // Three presses: Enter on the text area, Enter on the button, and the middle button once its
    // flag was set. The refused attempts left no record.
    EXPECT_EQ(seen().pressed.size(), 3u);
}

TEST_F(QueueTest, TheActionContextStackKeepsTheParentDevice)
{
    EXPECT_EQ(_ui_krn_current_action_type(), -1);
    EXPECT_EQ(_ui_krn_current_action_component(), DB_HANDLE_ERROR);
    _ui_krn_push_action_context_value(device, button, kQueueActivate);
    // The upper entry names neither device nor component. The current component then falls back to
    // the device of the entry below, while asking for names fails with -1.
    _ui_krn_push_action_context(DB_HANDLE_ERROR, DB_HANDLE_ERROR, nullptr, nullptr, nullptr);
    EXPECT_EQ(_ui_krn_current_action_component(), device); // taken from the entry below
    const char* device_name = nullptr;
    EXPECT_EQ(_ui_krn_current_action_names(&device_name, nullptr), -1);
    _ui_krn_pop_action_context();
    const char* component_name = nullptr;
    ASSERT_EQ(_ui_krn_current_action_names(&device_name, &component_name), 0);
    EXPECT_STREQ(device_name, "A");
    EXPECT_STREQ(component_name, "b");
    db_handle component = DB_HANDLE_ERROR;
    int32_t action = 0;
    // Null may be passed for each value the caller does not want.
    EXPECT_EQ(_ui_krn_current_action_entry(nullptr, &component, nullptr, nullptr, nullptr, &action), 0);
    EXPECT_EQ(component, button);
    EXPECT_EQ(action, kQueueActivate);
    _ui_krn_pop_action_context();
    // With the stack empty the call fails and also overwrites the output: component held the
    // button until here and becomes the error handle.
    EXPECT_EQ(_ui_krn_current_action_entry(nullptr, &component, nullptr, nullptr, nullptr, &action), -1);
    EXPECT_EQ(component, DB_HANDLE_ERROR);
}

} // namespace
