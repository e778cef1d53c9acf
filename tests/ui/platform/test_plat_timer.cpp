// UI timers on the Windows row, which needs the application window but no
// display: ticks are the application window's WM_TIMER messages, posted by
// the message layer's timers or by the test.
#include "ui/platform/plat_timer.h"

#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "tests/support/saved_env.h"
#include "tests/ui/platform/platform_fixture.h"
#include "ui/kernel/ui_init.h"
#include "ui/platform/plat_app.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// Gives each test a Windows row with an application window and an empty timer list, but no
// display. Reports are switched on because several tests search the printed text.
struct TimerTest : ::testing::Test {
    // The display that SetUp takes away, given back after the test.
    SavedEnv display_env{"DISPLAY"};
    // The order matters: the row is chosen before the window is made, and the window exists before
    // the timers are initialised, since their ticks are messages to it.
    void SetUp() override
    {
        plat_env_unset("DISPLAY");
        platform_show_reports();
        platform_fill_install();
        _ui_set_display_kind(UI_DISPLAY_WINDOWS);
        ASSERT_EQ(_uint_create_app_window(), 0);
        ASSERT_EQ(_ui_timer_init(), 0);
        window = uiplat::_uint_get_app_window();
    }
    // Undoes SetUp in reverse: the timers are closed while the window they post to still exists.
    void TearDown() override
    {
        (void)_ui_timer_close();
        _uint_app_window_close();
        platform_fill_remove();
    }

    // Delivers one WM_TIMER of timer as the window system would.
    void tick(ui_timer* timer)
    {
        (void)plat_send_message_w(window, PLAT_WM_TIMER, reinterpret_cast<uintptr_t>(timer), 0);
    }

    PlatHwnd window = nullptr;
};

// The callback data of count_tick. It must outlive its timer, which holds only the address. answer
// is what the callback returns: 1 keeps the timer running, 0 ends it.
struct Counter {
    int ticks = 0;
    int answer = 1;
};

// Counts the tick before answering, so a timer that ends itself still shows its last tick. The
// first argument is the address of a Counter and must not be 0 when a tick can arrive.
int count_tick(intptr_t counter, intptr_t)
{
    auto* c = reinterpret_cast<Counter*>(counter);
    ++c->ticks;
    return c->answer;
}

// The id sits in the upper 24 bits of state, above eight flag bits: a state of 0x00001203 gives id
// 0x12. The record must still be alive, as it is read directly.
uint32_t running_id(const ui_timer* timer)
{
    return timer->state >> 8;
}

} // namespace

TEST_F(TimerTest, BadArgumentsAreReportedAndMakeNothing)
{
    struct Case {
        int32_t duration;
        UiTimerFn* callback;
        const char* message;
    };
    const Case cases[] = {
        {0, count_tick, "_ui_timer_set: duration must be > 0"},
        {-1, count_tick, "_ui_timer_set: duration must be > 0"},
        {100, nullptr, "_ui_timer_set: function must not be NULL"},
    };
    for (const Case& c : cases) {
        // Starts as a non-null value so that the null checked below must have come from the call.
        ui_timer* timer = reinterpret_cast<ui_timer*>(1);
        const std::string printed = printed_by([&] { timer = _ui_timer_start(c.duration, c.callback, 0, 0); });
        EXPECT_EQ(timer, nullptr) << c.duration;
        EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
    }
    int result = 0;
    const std::string printed = printed_by([&] { result = _ui_timer_kill(nullptr); });
    EXPECT_EQ(result, -1);
    EXPECT_NE(printed.find("_ui_timer_kill: timer_id must not be NULL"), std::string::npos) << printed;
}

TEST_F(TimerTest, ACallbackAnsweringZeroTicksOnceAndOneKeepsTicking)
{
    Counter once{0, 0};
    Counter forever{0, 1};
    ui_timer* first = _ui_timer_start(50, count_tick, reinterpret_cast<intptr_t>(&once), 0);
    ui_timer* second = _ui_timer_start(50, count_tick, reinterpret_cast<intptr_t>(&forever), 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->state & (UI_TIMER_STARTED | UI_TIMER_ARMED), UI_TIMER_STARTED | UI_TIMER_ARMED);
    // The first round ends the first timer, so the later two send a tick for a handle that is
    // gone. Those must be ignored, which leaves its count at 1 while the other timer reaches 3.
    for (int i = 0; i < 3; ++i) {
        tick(first);
        tick(second);
    }
    EXPECT_EQ(once.ticks, 1);
    EXPECT_EQ(forever.ticks, 3);
    // The list search answers a position, so 0 is a valid hit and -1 means absent.
    EXPECT_EQ(_ui_timer_list_find(first), -1);
    EXPECT_GE(_ui_timer_list_find(second), 0);
    EXPECT_EQ(_ui_timer_kill(second), 0);
    EXPECT_EQ(_ui_timer_list_find(second), -1);
    // A handle no longer in the list is left alone.
    EXPECT_EQ(_ui_timer_kill(second), 0);
}

TEST_F(TimerTest, TheWindowSystemTimerTicks)
{
    Counter once{0, 0};
    ASSERT_NE(_ui_timer_start(10, count_tick, reinterpret_cast<intptr_t>(&once), 0), nullptr);
    PlatMsg message{};
    // The count is tested before the next message is fetched. In the other order the loop would
    // wait for a further message after the single tick had already ended the timer.
    while (once.ticks == 0 && plat_get_message_w(&message, nullptr, 0, 0) > 0)
        (void)plat_dispatch_message_w(&message);
    EXPECT_EQ(once.ticks, 1);
    EXPECT_EQ(message.message, PLAT_WM_TIMER);
}

TEST_F(TimerTest, TicksAreSkippedWhileActionsWait)
{
    Counter counter;
    ui_timer* timer = _ui_timer_start(50, count_tick, reinterpret_cast<intptr_t>(&counter), 0);
    platform_fill().actions_waiting = 1;
    // A skipped tick still answers 1, so the timer stays in place, and the callback runs on the
    // next dispatch after the waiting actions are gone.
    EXPECT_EQ(_ui_timer_dispatch(timer), 1);
    EXPECT_EQ(counter.ticks, 0);
    platform_fill().actions_waiting = 0;
    EXPECT_EQ(_ui_timer_dispatch(timer), 1);
    EXPECT_EQ(counter.ticks, 1);
}

TEST_F(TimerTest, ApplicationTimersApplyThePendingWorkAfterTheirCallback)
{
    Counter counter{0, 0};
    ui_timer* timer = _ui_timer_start_appl(50, count_tick, reinterpret_cast<intptr_t>(&counter), 0);
    EXPECT_EQ(_ui_timer_dispatch(timer), 0);
    // Comparing the whole list shows that the pending work was flushed exactly once, although the
    // callback had answered 0 and so ended the timer.
    EXPECT_EQ(platform_fill().calls, std::vector<std::string>{"flush_pending"});
    platform_fill().calls.clear();
    Counter toolkit{0, 0};
    (void)_ui_timer_dispatch(_ui_timer_start(50, count_tick, reinterpret_cast<intptr_t>(&toolkit), 0));
    // The list was cleared above, so it would show a flush caused by the toolkit timer; that kind
    // of timer does not cause one.
    EXPECT_TRUE(platform_fill().calls.empty());
}

namespace {

// Links a test with the callback that replaces its own timer. self has to be filled in after the
// timer is started and before it ticks, because the callback kills that handle. counter belongs to
// the new timer.
struct Replacement {
    ui_timer* self = nullptr;
    ui_timer* replacement = nullptr;
    Counter counter;
};

// Kills the running timer from inside its own callback and starts another at once, which may
// receive the same address. The dispatcher then gets a 0 that must not be applied to the newcomer.
int kill_and_restart(intptr_t data, intptr_t)
{
    auto* r = reinterpret_cast<Replacement*>(data);
    EXPECT_EQ(_ui_timer_kill(r->self), 0);
    r->replacement = _ui_timer_start(50, count_tick, reinterpret_cast<intptr_t>(&r->counter), 0);
    return 0; // would end the timer that ran, were it still there
}

} // namespace

TEST_F(TimerTest, ATimerThatKillsItselfLeavesANewTimerAtItsAddressAlone)
{
    Replacement r;
    r.self = _ui_timer_start(50, kill_and_restart, reinterpret_cast<intptr_t>(&r), 0);
    // Read before the dispatch, because the callback frees this record and may have it reused.
    const uint32_t old_id = running_id(r.self);
    EXPECT_EQ(_ui_timer_dispatch(r.self), 0);
    ASSERT_NE(r.replacement, nullptr);
    // The pooled manager hands the freed record out again, the case that
    // matters; the plain heap under the sanitizers never reuses an address
    // at once, and the replacement must be left alone all the same.
    const char* heap = std::getenv("KVX_MEMMGR_STYLE");
    if (heap == nullptr || std::strcmp(heap, "slim") != 0) {
        EXPECT_EQ(r.replacement, r.self);
    }
    // When both timers share an address, the running id is what tells them apart; comparing
    // pointers would take the new one for the old.
    EXPECT_NE(running_id(r.replacement), old_id);
    EXPECT_GE(_ui_timer_list_find(r.replacement), 0);
    EXPECT_NE(r.replacement->callback, nullptr);
    // The replacement is not just listed but still delivers to its own counter.
    tick(r.replacement);
    EXPECT_EQ(r.counter.ticks, 1);
}

TEST_F(TimerTest, KillingDropsTheTicksWaitingAtTheFrontAndIgnoresLaterOnes)
{
    Counter first;
    Counter second;
    ui_timer* a = _ui_timer_start(50, count_tick, reinterpret_cast<intptr_t>(&first), 0);
    ui_timer* b = _ui_timer_start(50, count_tick, reinterpret_cast<intptr_t>(&second), 0);
    // Puts a tick into the message queue, unlike the fixture's tick, which delivers it at once.
    // Killing a timer while its ticks wait can be tested only this way.
    auto post = [&](ui_timer* timer) {
        (void)plat_post_message_w(window, PLAT_WM_TIMER, reinterpret_cast<uintptr_t>(timer), 0);
    };
    // Empties the queue of timer messages and returns their handles in order of arrival. It
    // records them before dispatching, so ticks that the window procedure ignores are counted too.
    auto deliver_all = [&] {
        std::vector<uintptr_t> delivered;
        PlatMsg message{};
        while (plat_peek_message_w(&message, window, PLAT_WM_TIMER, PLAT_WM_TIMER, PLAT_PM_REMOVE)) {
            delivered.push_back(message.wparam);
            (void)plat_dispatch_message_w(&message);
        }
        return delivered;
    };
    post(a);
    post(a);
    post(b);
    // The queue holds a, a, b. Killing a removes the two at the front and stops at b, so a single
    // message is left to deliver.
    EXPECT_EQ(_ui_timer_kill(a), 0);
    EXPECT_EQ(deliver_all(), std::vector<uintptr_t>{reinterpret_cast<uintptr_t>(b)});
    EXPECT_EQ(first.ticks, 0);
    EXPECT_EQ(second.ticks, 1);

    // A killed timer's tick queued behind another's is read from nowhere.
    Counter third;
    ui_timer* c = _ui_timer_start(50, count_tick, reinterpret_cast<intptr_t>(&third), 0);
    post(b);
    post(c);
    // Now the queue holds b, c. The front message belongs to b, so the tick of c stays queued: two
    // messages are delivered, but c is no longer in the timer list and its callback does not run.
    EXPECT_EQ(_ui_timer_kill(c), 0);
    EXPECT_EQ(deliver_all().size(), 2u);
    EXPECT_EQ(second.ticks, 2);
    EXPECT_EQ(third.ticks, 0);
}

TEST_F(TimerTest, SmallIdentifiersGoToTheDefaultProcedure)
{
    Counter counter;
    ui_timer* timer = _ui_timer_start(50, count_tick, reinterpret_cast<intptr_t>(&counter), 0);
    // Keeps the low 16 bits of the timer's address, so 0x7f001234a0c0 becomes 0xa0c0. A value this
    // small is taken as a plain identifier and not as a record to look up.
    const auto low = reinterpret_cast<uintptr_t>(timer) & 0xFFFF;
    EXPECT_EQ(_uint_timer_wnd_proc(window, PLAT_WM_TIMER, low, 0), 0);
    // The largest value that still counts as a small identifier.
    EXPECT_EQ(_uint_timer_wnd_proc(window, PLAT_WM_TIMER, 0xFFFF, 0), 0);
    EXPECT_EQ(counter.ticks, 0);
    EXPECT_EQ(_uint_timer_wnd_proc(window, PLAT_WM_TIMER, reinterpret_cast<uintptr_t>(timer), 0), 0);
    // The answer is 0 in all three calls, so the counter is what shows that the full address alone
    // reached the callback.
    EXPECT_EQ(counter.ticks, 1);
}

TEST_F(TimerTest, TimersWaitForTheEndOfTheTrailFile)
{
    // Set before the timer is started, so the timer is recorded without being started in the
    // window system.
    platform_set_trail_playing(1);
    Counter counter{0, 0};
    ui_timer* timer = nullptr;
    std::string printed = printed_by([&] { timer = _ui_timer_start(10, count_tick, reinterpret_cast<intptr_t>(&counter), 0); });
    ASSERT_NE(timer, nullptr);
    char text[80];
    std::snprintf(text, sizeof text, "Timer (id = %08x) will not be processed until end of trail file", running_id(timer));
    EXPECT_NE(printed.find(text), std::string::npos) << printed;
    EXPECT_EQ(timer->state & UI_TIMER_STARTED, 0u);
    PlatMsg message{};
    EXPECT_EQ(plat_peek_message_w(&message, nullptr, 0, 0, PLAT_PM_REMOVE), 0);
    // Restarting is refused while the trail file still plays.
    EXPECT_EQ(_ui_timer_restart_timers(), -1);

    platform_set_trail_playing(0);
    // With playback over, the same handle is started, and its first real tick is awaited below.
    printed = printed_by([&] { EXPECT_EQ(_ui_timer_restart_timers(), 0); });
    std::snprintf(text, sizeof text, "Restarted timer (id = %08x)\n", running_id(timer));
    EXPECT_NE(printed.find(text), std::string::npos) << printed;
    while (counter.ticks == 0 && plat_get_message_w(&message, nullptr, 0, 0) > 0)
        (void)plat_dispatch_message_w(&message);
    EXPECT_EQ(counter.ticks, 1);
}

TEST_F(TimerTest, TheNoGraphicsRowHasNoNativeTimersAndFallsBackToTheTimeOfDay)
{
    _ui_set_display_kind(UI_DISPLAY_NONE);
    Counter counter;
    // No timer can be made on this row, so a caller has to be ready for null even when its
    // arguments are good.
    EXPECT_EQ(_ui_timer_start(10, count_tick, reinterpret_cast<intptr_t>(&counter), 0), nullptr);
    ui_time_value now{};
    EXPECT_EQ(_ui_timer_get_time(&now), 0);
    // A floor of 1600000000 seconds, about fifty years, rules out a clock that counts from the
    // start of the machine or program.
    EXPECT_GT(now.seconds, 1600000000);
    EXPECT_EQ(_ui_timer_get_time(nullptr), -1);
    _ui_set_display_kind(UI_DISPLAY_WINDOWS);
    EXPECT_EQ(_ui_timer_get_time(&now), 0);
    // The Windows row answers in whole milliseconds: 123 ms comes back as 123000 microseconds.
    EXPECT_EQ(now.microseconds % 1000, 0);
}

// Without the reports shown: a timer recorded during playback costs little
// more than its record. The count starts three timers before the wrap; the
// timers between count the same way.
TEST(TimerCounterTest, TheRunningIdAfter0xFFFFFFIs0)
{
    // This test stands outside the fixture and so does its own set-up and clean-up. It makes no
    // application window, since timers recorded during playback are not started.
    const SavedEnv display_env{"DISPLAY"};
    plat_env_unset("DISPLAY");
    platform_fill_install();
    platform_set_trail_playing(1);
    _ui_set_display_kind(UI_DISPLAY_WINDOWS);
    _ui_timer_set_next_running_id_for_tests(0xFFFFFD);
    // The counter passes from 0xFFFFFF to 0 and on to 1, so 0 is an ordinary id and cannot serve
    // as a mark for no timer.
    for (const uint32_t expected : {0xFFFFFDu, 0xFFFFFEu, 0xFFFFFFu, 0u, 1u}) {
        // The callback data may be 0 here because none of these timers ever ticks.
        ui_timer* timer = _ui_timer_start(10, count_tick, 0, 0);
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(running_id(timer), expected);
        EXPECT_EQ(timer->state & 0xFFu, 0u) << "the id stays out of the state bits";
        (void)_ui_timer_kill(timer);
    }
    // Only the id's 24 bits are taken.
    _ui_timer_set_next_running_id_for_tests(0x1000005);
    // 0x1000005 has bit 24 set, which falls outside the 24 bits kept: 0x1000005 & 0xFFFFFF = 5.
    EXPECT_EQ(running_id(_ui_timer_start(10, count_tick, 0, 0)), 5u);
    (void)_ui_timer_close();
    platform_fill_remove();
}

TEST_F(TimerTest, TracedApplicationTimersNameTheirCallback)
{
    // The setter returns the previous setting, 0 here and 1 at the end, so a caller can restore
    // what it found.
    EXPECT_EQ(_ui_timer_set_trace(1), 0);
    Counter counter{0, 1};
    ui_timer* timer = _ui_timer_start_appl(50, count_tick, reinterpret_cast<intptr_t>(&counter), 0);
    char suffix[40];
    // The id is formatted before the tick, in the eight-digit form that the trace line uses.
    std::snprintf(suffix, sizeof suffix, "() for %08x\n", running_id(timer));
    std::string printed = printed_by([&] { tick(timer); });
    const size_t entering = printed.find("Entering timer callback ");
    const size_t leaving = printed.find("Leaving timer callback ");
    ASSERT_NE(entering, std::string::npos) << printed;
    ASSERT_NE(leaving, std::string::npos) << printed;
    EXPECT_LT(entering, leaving);
    // Searching from the entering text onwards keeps an earlier mention of the name from
    // satisfying the check.
    EXPECT_NE(printed.find("count_tick", entering), std::string::npos) << printed;
    EXPECT_NE(printed.find(suffix, entering), std::string::npos) << printed;
    // Toolkit timers are not traced.
    ui_timer* quiet = _ui_timer_start(50, count_tick, reinterpret_cast<intptr_t>(&counter), 0);
    // Tracing is still on, so the silence is due to the kind of timer; the final count of 2 shows
    // that this callback ran as well.
    printed = printed_by([&] { tick(quiet); });
    EXPECT_EQ(printed.find("timer callback"), std::string::npos) << printed;
    EXPECT_EQ(counter.ticks, 2);
    EXPECT_EQ(_ui_timer_set_trace(0), 1);
}
