// The function registry (names case-insensitive over 40 characters, first
// binding kept, stub for unknown names, warnings by run mode) and the
// notification registry (ids, removal, loops that survive changes).
#include "coretools/services/qor_registry.h"
#include "tests/support/runtime_streams.h"

#include "coretools/services/ct_diag.h"
#include "zarevud/baselib/srclog/btkperftimer.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Of the registry's own function type, so that calls through it are calls
// of the function's own type.
intptr_t returns_7(...)
{
    return 7;
}

intptr_t returns_8(...)
{
    return 8;
}


TEST(FunctionRegistry, NamesMatchIgnoringCaseAndAfterTheir40thCharacter)
{
    EXPECT_EQ(qor_is_bound("Ui_Update"), 0);
    ASSERT_EQ(qor_bind("Ui_Update", returns_7), 1);
    EXPECT_EQ(qor_call("UI_UPDATE")(), 7);
    EXPECT_EQ(qor_is_bound("ui_update"), 1);

    const std::string forty(40, 'x');
    ASSERT_EQ(qor_bind((forty + "first").c_str(), returns_7), 1);
    EXPECT_EQ(qor_bind((forty + "second").c_str(), returns_8), 0);
    EXPECT_EQ(qor_call(forty.c_str())(), 7);
    EXPECT_EQ(qor_is_bound(std::string(39, 'x').c_str()), 0);
}

TEST(FunctionRegistry, ASecondBindingKeepsTheFirstAndWarnsOnlyInANonZeroRunMode)
{
    ASSERT_EQ(qor_bind("stop_action", returns_7), 1);
    std::string quiet = captured_stdout([] { EXPECT_EQ(qor_bind("stop_action", returns_8), 0); });
    EXPECT_EQ(quiet, "");
    EXPECT_EQ(qor_call("stop_action")(), 7);

    set_run_mode(1);
    std::string warned = captured_stdout([] { EXPECT_EQ(qor_bind("STOP_ACTION", returns_8), 0); });
    set_run_mode(RUN_MODE_NORMAL);
    EXPECT_EQ(warned, "W : qor_bind : attempt to bind function \"STOP_ACTION\" , which is already bound\n");
    EXPECT_EQ(qor_call("stop_action")(), 7);
}

// The names are the test's own: the product's (the trail's hooks) may have
// been bound by an earlier test of the process, and a binding stays.
TEST(FunctionRegistry, UnknownAndNullBoundNamesGiveTheStub)
{
    const std::string quiet = captured_stdout([] {
        qor_func stub = qor_call("registry_test_never_bound");
        EXPECT_EQ(stub, qor_default_func());
        EXPECT_EQ(stub(1, 2.5, "three"), 0);
    });
    EXPECT_EQ(quiet, "");

    set_run_mode(RUN_MODE_WARN_UNBOUND);
    const std::string warned = captured_stdout([] { EXPECT_EQ(qor_call("registry_test_unbound")(), 0); });
    set_run_mode(RUN_MODE_NORMAL);
    EXPECT_EQ(warned, "W : qor_call : attempt to use  function \"registry_test_unbound\" , which wasn't bound\n");

    // Bound to nothing: bound, but the call gets the stub silently.
    ASSERT_EQ(qor_bind("nothing_here", nullptr), 1);
    EXPECT_EQ(qor_is_bound("nothing_here"), 1);
    EXPECT_EQ(captured_stdout([] { EXPECT_EQ(qor_call("nothing_here"), qor_default_func()); }), "");
}

// The timers' agent functions are found through the registry once it has
// its first binding; a lookup filled before stays.
TEST(FunctionRegistry, FillsTheTimersAgentLookup)
{
    EXPECT_EQ(perf_timer_set_agent_lookup(nullptr), nullptr);
    ASSERT_EQ(qor_bind("DynaTraceStart", returns_7), 1);
    const PerfTimerLookupFn lookup = perf_timer_set_agent_lookup(nullptr);
    ASSERT_NE(lookup, nullptr);
    EXPECT_EQ(lookup("dynatracestart"), reinterpret_cast<void*>(returns_7));
    EXPECT_EQ(lookup("DynaTraceFinish"), nullptr);
}

void* own_lookup(const char*)
{
    return nullptr;
}

TEST(FunctionRegistry, KeepsAnAgentLookupFilledBefore)
{
    (void)perf_timer_set_agent_lookup(own_lookup);
    ASSERT_EQ(qor_bind("DynaTraceFinish", returns_8), 1);
    EXPECT_EQ(perf_timer_set_agent_lookup(nullptr), &own_lookup);
}

TEST(FunctionRegistry, TablesOfTheirOwnWithTwoSlots)
{
    func_table table = nullptr;
    int32_t was_bound = -1;
    qor_func previous = returns_8;
    EXPECT_EQ(qor_bind_tool(&table, "f", 1, returns_7, 0, 0, &was_bound, &previous), 0);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(was_bound, 0);
    EXPECT_EQ(previous, nullptr);

    EXPECT_EQ(qor_bind_tool(&table, "f", 1, returns_7, 0, 1, &was_bound, &previous), 1);
    ASSERT_NE(table, nullptr);
    qor_func_entry* entry = find_func_def_entry(&table, "F");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->slots[0].bound, 0);
    EXPECT_EQ(entry->slots[1].function, returns_7);

    // Replacing hands back what was there.
    EXPECT_EQ(qor_bind_tool(&table, "f", 1, returns_8, 1, 0, &was_bound, &previous), 1);
    EXPECT_EQ(was_bound, 1);
    EXPECT_EQ(previous, returns_7);

    // Slots other than 0 and 1 read as unbound and are never written.
    for (int32_t slot : {-1, 2, 1000}) {
        EXPECT_EQ(qor_bind_tool(&table, "f", slot, returns_7, 1, 1, &was_bound, &previous), 0) << slot;
        EXPECT_EQ(was_bound, 0);
        EXPECT_EQ(previous, nullptr);
    }
    EXPECT_EQ(qor_bind_tool(nullptr, "f", 0, returns_7, 1, 1, nullptr, nullptr), 0);
    EXPECT_EQ(add_func_def_entry(nullptr, "f"), nullptr);
}

struct Recorder {
    std::vector<std::string> calls;
};
Recorder* s_recorder;
int32_t s_key;

void record_a(int32_t id, void* data)
{
    s_recorder->calls.push_back("a" + std::to_string(id) + static_cast<const char*>(data));
}

void record_b(int32_t id, void*)
{
    s_recorder->calls.push_back("b" + std::to_string(id));
}

void removes_itself(int32_t id, void*)
{
    s_recorder->calls.push_back("r" + std::to_string(id));
    qor_notification_remove(s_key, 1, removes_itself, nullptr);
}

void adds_one(int32_t id, void*)
{
    s_recorder->calls.push_back("n" + std::to_string(id));
    if (id == 0)
        qor_notification_add(s_key, 1, record_b, nullptr, nullptr);
}

// Keys are handed out for the life of the process, also to the product's
// own applications (the action queue, the files) when they start first:
// they count on from the first key this test gets.
TEST(NotificationRegistry, ApplicationsAreKeyedInOrderAndNamedOnce)
{
    const int32_t first = qor_notification_add_application("keyed_queue");
    ASSERT_GE(first, 0);
    EXPECT_EQ(qor_notification_add_application("keyed_files"), first + 1);
    EXPECT_EQ(qor_notification_add_application("keyed_queue"), -1);
    EXPECT_EQ(qor_notification_add_application("Keyed_files"), first + 2);
    EXPECT_EQ(qor_notification_add_application(" \t"), -1);
    EXPECT_EQ(qor_notification_add_application(nullptr), -1);
}

TEST(NotificationRegistry, CallsInOrderAndRemovesTheNewestMatch)
{
    Recorder recorder;
    s_recorder = &recorder;
    const int32_t key = qor_notification_add_application("app");
    static char x[] = "x";
    static char y[] = "y";
    EXPECT_EQ(qor_notification_add(key, 3, record_a, x, nullptr), 0);
    EXPECT_EQ(qor_notification_add(key, 3, record_a, y, nullptr), 1);
    EXPECT_EQ(qor_notification_add(key, 3, record_b, nullptr, nullptr), 2);
    qor_notifications_call_all(key, 3);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"a0x", "a1y", "b2"}));

    // Data 0 matches any data: the newest callback of record_a goes; its
    // release function sees the data word.
    static void* released = nullptr;
    EXPECT_EQ(qor_notification_add(key, 3, record_a, x, [](void** data) { released = *data; }), 3);
    qor_notification_remove(key, 3, record_a, nullptr);
    EXPECT_EQ(released, x);
    qor_notification_remove(key, 3, record_a, y);
    recorder.calls.clear();
    qor_notifications_call_all(key, 3);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"a0x", "b2"}));

    // Refusals.
    EXPECT_EQ(qor_notification_add(key, 3, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(qor_notification_add(key + 1, 3, record_b, nullptr, nullptr), -1);
    EXPECT_EQ(qor_notification_add(key, -1, record_b, nullptr, nullptr), -1);
    qor_notifications_call_all(key, 99);
    qor_notifications_call_all(key, -1);
}

TEST(NotificationRegistry, LoopsSurviveCallbacksRemovingThemselvesAndAddingOthers)
{
    Recorder recorder;
    s_recorder = &recorder;
    s_key = qor_notification_add_application("loop");
    qor_notification_add(s_key, 1, record_b, nullptr, nullptr);
    qor_notification_add(s_key, 1, removes_itself, nullptr, nullptr);
    qor_notification_add(s_key, 1, record_b, nullptr, nullptr);
    qor_notifications_call_all(s_key, 1);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"b0", "r1", "b2"}));

    recorder.calls.clear();
    const int32_t other = qor_notification_add_application("adding");
    s_key = other;
    qor_notification_add(other, 1, adds_one, nullptr, nullptr);
    qor_notifications_call_all(other, 1);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"n0", "b1"}));

    // A position outlives a change: it resumes after the last id handed out.
    Qor_notify_pos position;
    qor_notifications_init_loop(other, 1, &position);
    qor_notify_fn* function = nullptr;
    int32_t id = -1;
    ASSERT_EQ(qor_notifications_get_next(other, 1, &position, &function, &id, nullptr), 1);
    EXPECT_EQ(id, 0);
    qor_notification_remove(other, 1, adds_one, nullptr);
    ASSERT_EQ(qor_notifications_get_next(other, 1, &position, &function, &id, nullptr), 1);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(function, record_b);
    EXPECT_EQ(qor_notifications_get_next(other, 1, &position, &function, &id, nullptr), 0);
    EXPECT_EQ(function, nullptr);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(qor_notifications_get_next(other, 1, nullptr, &function, &id, nullptr), 0);
}

} // namespace
