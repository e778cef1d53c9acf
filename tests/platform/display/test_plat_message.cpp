// The message queue without a display: retrieval order, filters, quit,
// timers and their coalescing, queue status, the wait over events, and
// posting and sending between threads.
#include <gtest/gtest.h>

#include "platform/display/internal/plat_display_internal.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_sync.h"
#include "platform/plat_thread.h"
#include "tests/support/saved_env.h"
#include "tests/support/plat_message_pump.h"

#include <poll.h>

#include <thread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::vector<uint32_t> s_message_seen;

PlatLresult recording_message_proc(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    s_message_seen.push_back(message);
    return plat_def_window_proc_w(hwnd, message, wparam, lparam);
}

class Headless : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("DISPLAY");
        s_message_seen.clear();
        PlatWndClassW wc{};
        wc.wnd_proc = recording_message_proc;
        wc.class_name = u"QueueTest";
        ASSERT_NE(plat_register_class_w(&wc), 0);
        hwnd = plat_create_window_ex_w(0, u"QueueTest", u"", PLAT_WS_POPUP | PLAT_WS_VISIBLE, 0, 0, 100, 50, nullptr,
                                       0, nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
    }
    void TearDown() override { release_test_window_class(u"QueueTest"); }
    void drain_paint()
    {
        PlatMsg msg;
        while (plat_peek_message_w(&msg, nullptr, PLAT_WM_PAINT, PLAT_WM_PAINT, PLAT_PM_REMOVE))
            plat_dispatch_message_w(&msg);
    }
    PlatHwnd hwnd = nullptr;
    // The tests run headless; the tests after them in the process find the
    // display again.
    SavedEnv m_display{"DISPLAY"};
};

TEST_F(Headless, TheInputDescriptorTurnsReadableOnArrivalUntilReset)
{
    drain_paint();
    const int32_t descriptor = plat_queue_input_descriptor();
    ASSERT_GE(descriptor, 0);
    EXPECT_EQ(plat_queue_input_descriptor(), descriptor);
    plat_queue_input_reset();
    const auto readable = [&] {
        pollfd fd{descriptor, POLLIN, 0};
        return poll(&fd, 1, 0) == 1;
    };
    EXPECT_FALSE(readable());
    // What the thread posts to itself finds it awake; other threads' posts
    // and the display's input wake it.
    ASSERT_NE(plat_post_message_w(hwnd, PLAT_WM_USER + 1, 0, 0), 0);
    EXPECT_FALSE(readable());
    std::thread poster([&] { EXPECT_NE(plat_post_message_w(hwnd, PLAT_WM_USER, 1, 2), 0); });
    poster.join();
    EXPECT_TRUE(readable());
    plat_queue_input_reset();
    EXPECT_FALSE(readable());
    // The message itself stays queued.
    PlatMsg msg;
    ASSERT_EQ(plat_peek_message_w(&msg, hwnd, PLAT_WM_USER, PLAT_WM_USER, PLAT_PM_REMOVE), 1);
    EXPECT_EQ(msg.wparam, 1u);
}

TEST_F(Headless, GetMessageOrderIsPostedInputPaintTimer)
{
    drain_paint();
    ASSERT_NE(plat_set_timer(hwnd, 7, 10, nullptr), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(plat_invalidate_rect(hwnd, nullptr, 1));
    plat_queue_post_input(plat_queue_current(), PlatMsg{hwnd, PLAT_WM_KEYDOWN, 0x41, 0x1E0001, 0, {}});
    ASSERT_TRUE(plat_post_message_w(hwnd, PLAT_WM_USER + 1, 11, 22));
    PlatMsg msg;
    // Not removed: the same message comes again.
    ASSERT_EQ(plat_peek_message_w(&msg, nullptr, 0, 0, PLAT_PM_NOREMOVE), 1);
    EXPECT_EQ(msg.message, PLAT_WM_USER + 1);
    ASSERT_EQ(plat_get_message_w(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, PLAT_WM_USER + 1);
    EXPECT_EQ(msg.wparam, 11u);
    EXPECT_EQ(msg.lparam, 22);
    ASSERT_EQ(plat_get_message_w(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, PLAT_WM_KEYDOWN);
    ASSERT_EQ(plat_get_message_w(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, PLAT_WM_PAINT);
    plat_dispatch_message_w(&msg);  // validates through BeginPaint
    ASSERT_EQ(plat_get_message_w(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, PLAT_WM_TIMER);
    EXPECT_EQ(msg.wparam, 7u);
    // Two missed ticks gave one WM_TIMER.
    EXPECT_EQ(plat_peek_message_w(&msg, nullptr, PLAT_WM_TIMER, PLAT_WM_TIMER, PLAT_PM_REMOVE), 0);
}

TEST_F(Headless, PaintStaysUntilValidatedAndMergesInvalidations)
{
    drain_paint();
    const PlatRect a{10, 10, 20, 20};
    const PlatRect b{30, 5, 40, 15};
    plat_invalidate_rect(hwnd, &a, 0);
    plat_invalidate_rect(hwnd, &b, 0);
    PlatMsg msg;
    ASSERT_EQ(plat_peek_message_w(&msg, nullptr, 0, 0, PLAT_PM_REMOVE), 1);
    EXPECT_EQ(msg.message, PLAT_WM_PAINT);
    ASSERT_EQ(plat_peek_message_w(&msg, nullptr, 0, 0, PLAT_PM_REMOVE), 1);
    EXPECT_EQ(msg.message, PLAT_WM_PAINT) << "WM_PAINT is never removed";
    PlatPaintStruct ps;
    plat_begin_paint(hwnd, &ps);
    EXPECT_EQ(ps.paint.left, 10);
    EXPECT_EQ(ps.paint.top, 5);
    EXPECT_EQ(ps.paint.right, 40);
    EXPECT_EQ(ps.paint.bottom, 20);
    plat_end_paint(hwnd, &ps);
    EXPECT_EQ(plat_peek_message_w(&msg, nullptr, 0, 0, PLAT_PM_REMOVE), 0);
}

TEST_F(Headless, QuitComesAfterPostedMessagesWithItsCode)
{
    drain_paint();
    plat_post_quit_message(3);
    plat_post_message_w(nullptr, PLAT_WM_USER, 0, 0);
    PlatMsg msg;
    ASSERT_EQ(plat_get_message_w(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, PLAT_WM_USER);
    ASSERT_EQ(plat_get_message_w(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, PLAT_WM_QUIT);
    EXPECT_EQ(msg.wparam, 3u);
}

// Three threads post at once, then a timer and the quit follow: in the
// order they are taken, no message's time is earlier than the one before
// it, and none is later than the tick count as it is taken.
TEST_F(Headless, MessageTimesNeverGoBackwards)
{
    drain_paint();
    constexpr int kEach = 20000;
    std::vector<std::thread> posters;
    for (int thread = 0; thread < 2; ++thread)
        posters.emplace_back([&, thread] {
            for (int i = 0; i < kEach; ++i)
                (void)plat_post_message_w(hwnd, PLAT_WM_USER, PlatWparam(thread), i);
        });
    for (int i = 0; i < kEach; ++i)
        (void)plat_post_message_w(hwnd, PLAT_WM_USER, 2, i);
    for (std::thread& poster : posters)
        poster.join();
    PlatMsg msg;
    bool first = true;
    uint32_t previous = 0;
    int backwards = 0, ahead = 0;
    auto take = [&](int32_t want) {
        ASSERT_EQ(plat_get_message_w(&msg, nullptr, 0, 0), want);
        if (!first && int32_t(msg.time - previous) < 0)
            backwards++;
        if (int32_t(msg.time - plat_get_tick_count()) > 0)
            ahead++;
        first = false;
        previous = msg.time;
    };
    for (int i = 0; i < 3 * kEach; ++i) {
        take(1);
        ASSERT_EQ(msg.message, PLAT_WM_USER);
    }
    // One passed over by a filter and taken later is not earlier either.
    ASSERT_NE(plat_post_message_w(hwnd, PLAT_WM_USER, 0, 0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_NE(plat_post_message_w(hwnd, PLAT_WM_USER + 1, 0, 0), 0);
    ASSERT_EQ(plat_peek_message_w(&msg, nullptr, PLAT_WM_USER + 1, PLAT_WM_USER + 1, PLAT_PM_REMOVE), 1);
    previous = msg.time;
    take(1);
    ASSERT_EQ(msg.message, PLAT_WM_USER);
    ASSERT_NE(plat_set_timer(hwnd, 7, 1, nullptr), 0u);
    take(1);
    EXPECT_EQ(msg.message, PLAT_WM_TIMER);
    plat_kill_timer(hwnd, 7);
    plat_post_quit_message(0);
    take(0);
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(ahead, 0);
}

// The thread and another take turns, each posting once it saw the other's
// post: the thread's own posts (to its window and as thread messages to
// itself) and the other's come out in exactly the order of the turns.
TEST_F(Headless, PostsThatSawEachOtherComeOutInThatOrder)
{
    drain_paint();
    constexpr int kRounds = 500;
    std::atomic<int> turn{0};  // even: this thread posts; odd: the other
    std::thread other([&] {
        for (int round = 0; round < kRounds; ++round) {
            while (turn.load() != 2 * round + 1)
                std::this_thread::yield();
            EXPECT_NE(plat_post_message_w(hwnd, PLAT_WM_USER, 1, round), 0);
            turn.store(2 * round + 2);
        }
    });
    const uint32_t self = plat_current_thread_id();
    for (int round = 0; round < kRounds; ++round) {
        while (turn.load() != 2 * round)
            std::this_thread::yield();
        if (round % 3 == 2)
            ASSERT_NE(plat_post_thread_message_w(self, PLAT_WM_USER, 0, round), 0);
        else
            ASSERT_NE(plat_post_message_w(hwnd, PLAT_WM_USER, 0, round), 0);
        turn.store(2 * round + 1);
    }
    other.join();
    std::vector<std::pair<PlatWparam, PlatLparam>> want, taken;
    for (int round = 0; round < kRounds; ++round)
        for (PlatWparam poster : {PlatWparam{0}, PlatWparam{1}})
            want.emplace_back(poster, round);
    PlatMsg msg;
    while (plat_peek_message_w(&msg, nullptr, PLAT_WM_USER, PLAT_WM_USER, PLAT_PM_REMOVE))
        taken.emplace_back(msg.wparam, msg.lparam);
    ASSERT_EQ(taken.size(), want.size());
    const auto differ = std::mismatch(taken.begin(), taken.end(), want.begin());
    EXPECT_TRUE(differ.first == taken.end()) << "out of turn at message " << (differ.first - taken.begin());
}

// Two threads post while the queue's thread posts to itself and reads, now
// looking, now taking, now filtering: every message comes out once, each
// poster's in the order posted, and no time is earlier than the one before.
TEST_F(Headless, PostsWhileReadingKeepEachPostersOrder)
{
    drain_paint();
    constexpr int kEach = 20000;
    std::vector<std::thread> posters;
    for (int thread = 0; thread < 2; ++thread)
        posters.emplace_back([&, thread] {
            for (int i = 0; i < kEach; ++i)
                EXPECT_NE(plat_post_message_w(hwnd, PLAT_WM_USER, PlatWparam(thread), i), 0);
        });
    int next[3] = {0, 0, 0};
    int out_of_order = 0, backwards = 0;
    bool first = true;
    uint32_t previous = 0;
    auto read = [&](uint32_t flags, uint32_t low, uint32_t high) {
        PlatMsg msg;
        if (!plat_peek_message_w(&msg, hwnd, low, high, flags))
            return false;
        if (!first && int32_t(msg.time - previous) < 0)
            backwards++;
        first = false;
        previous = msg.time;
        if (flags & PLAT_PM_REMOVE) {
            const int poster = int(msg.wparam) + (msg.message == PLAT_WM_USER ? 0 : 2);
            if (msg.lparam != next[poster])
                out_of_order++;
            next[poster] = int(msg.lparam) + 1;
        }
        return true;
    };
    for (int i = 0; i < kEach; ++i) {
        // The thread's own posts carry another number, so that a filter on
        // the others' passes them by.
        ASSERT_NE(plat_post_message_w(hwnd, PLAT_WM_USER + 1, 0, i), 0);
        switch (i % 4) {
        case 0: (void)read(PLAT_PM_NOREMOVE, 0, 0); break;
        case 1: (void)read(PLAT_PM_REMOVE, 0, 0); break;
        case 2: (void)read(PLAT_PM_REMOVE, PLAT_WM_USER, PLAT_WM_USER); break;
        default: while (read(PLAT_PM_REMOVE, 0, 0)) {} break;
        }
    }
    for (std::thread& poster : posters)
        poster.join();
    while (read(PLAT_PM_REMOVE, 0, 0)) {
    }
    EXPECT_EQ(next[0], kEach);
    EXPECT_EQ(next[1], kEach);
    EXPECT_EQ(next[2], kEach);
    EXPECT_EQ(out_of_order, 0);
    EXPECT_EQ(backwards, 0);
}

// A message another thread sent is delivered before the thread's own posts
// are taken, and a window's own posts go with it.
TEST_F(Headless, SentMessagesPassOwnPostsAndOwnPostsGoWithTheirWindow)
{
    drain_paint();
    ASSERT_NE(plat_post_message_w(hwnd, PLAT_WM_USER, 1, 0), 0);
    std::atomic<bool> answered{false};
    std::thread sender([&] {
        (void)plat_send_message_w(hwnd, PLAT_WM_USER + 2, 0, 0);
        answered = true;
    });
    while (!(plat_get_queue_status(PLAT_QS_SENDMESSAGE) >> 16))
        std::this_thread::yield();
    s_message_seen.clear();
    PlatMsg msg;
    EXPECT_EQ(plat_peek_message_w(&msg, nullptr, 0, 0, PLAT_PM_REMOVE), 1);
    EXPECT_EQ(msg.message, PLAT_WM_USER);
    EXPECT_EQ(s_message_seen, std::vector<uint32_t>{PLAT_WM_USER + 2});
    // Whatever the look above missed is delivered now, so the sender ends.
    while (!answered) {
        plat_queue_deliver_sent(plat_queue_current());
        std::this_thread::yield();
    }
    sender.join();

    const PlatHwnd doomed = plat_create_window_ex_w(0, u"QueueTest", u"", PLAT_WS_POPUP, 0, 0, 10, 10, nullptr, 0,
                                                    nullptr, nullptr);
    ASSERT_NE(doomed, nullptr);
    ASSERT_NE(plat_post_message_w(doomed, PLAT_WM_USER, 2, 0), 0);
    ASSERT_NE(plat_post_message_w(nullptr, PLAT_WM_USER, 3, 0), 0);
    ASSERT_NE(plat_destroy_window(doomed), 0);
    ASSERT_EQ(plat_peek_message_w(&msg, nullptr, PLAT_WM_USER, PLAT_WM_USER, PLAT_PM_REMOVE), 1);
    EXPECT_EQ(msg.wparam, 3u);
    EXPECT_EQ(plat_peek_message_w(&msg, nullptr, PLAT_WM_USER, PLAT_WM_USER, PLAT_PM_REMOVE), 0);
}

TEST_F(Headless, FiltersByWindowAndRange)
{
    drain_paint();
    plat_post_message_w(nullptr, PLAT_WM_USER + 5, 0, 0);  // thread message
    plat_post_message_w(hwnd, PLAT_WM_USER + 9, 0, 0);
    PlatMsg msg;
    ASSERT_EQ(plat_peek_message_w(&msg, hwnd, 0, 0, PLAT_PM_REMOVE), 1);
    EXPECT_EQ(msg.message, PLAT_WM_USER + 9);
    EXPECT_EQ(plat_peek_message_w(&msg, hwnd, 0, 0, PLAT_PM_REMOVE), 0);
    EXPECT_EQ(plat_peek_message_w(&msg, nullptr, PLAT_WM_USER + 6, PLAT_WM_USER + 8, PLAT_PM_REMOVE), 0);
    ASSERT_EQ(plat_peek_message_w(&msg, reinterpret_cast<PlatHwnd>(~uintptr_t{0}), 0, 0, PLAT_PM_REMOVE), 1);
    EXPECT_EQ(msg.message, PLAT_WM_USER + 5);
    EXPECT_EQ(msg.hwnd, nullptr);
}

TEST_F(Headless, QueueStatusReportsKindsAndNews)
{
    drain_paint();
    (void)plat_get_queue_status(PLAT_QS_ALLINPUT);
    plat_post_message_w(hwnd, PLAT_WM_USER, 0, 0);
    uint32_t status = plat_get_queue_status(PLAT_QS_ALLINPUT);
    EXPECT_TRUE((status >> 16) & PLAT_QS_POSTMESSAGE);
    EXPECT_TRUE(status & PLAT_QS_POSTMESSAGE);
    status = plat_get_queue_status(PLAT_QS_ALLINPUT);
    EXPECT_TRUE((status >> 16) & PLAT_QS_POSTMESSAGE) << "still queued";
    EXPECT_FALSE(status & PLAT_QS_POSTMESSAGE) << "no longer new";
}

TEST_F(Headless, TimerProcedureRunsOnDispatchAndKillDropsTheTimer)
{
    drain_paint();
    static int calls = 0;
    calls = 0;
    const uintptr_t id = plat_set_timer(nullptr, 0, 10, [](PlatHwnd, uint32_t, uintptr_t, uint32_t) { ++calls; });
    ASSERT_NE(id, 0u);
    PlatMsg msg;
    ASSERT_EQ(plat_get_message_w(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, PLAT_WM_TIMER);
    EXPECT_EQ(msg.wparam, id);
    plat_dispatch_message_w(&msg);
    EXPECT_EQ(calls, 1);
    // A forged lParam never reaches a procedure of no timer.
    PlatMsg forged = msg;
    forged.wparam = id + 1;
    plat_dispatch_message_w(&forged);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(plat_kill_timer(nullptr, id), 1);
    EXPECT_EQ(plat_kill_timer(nullptr, id), 0);
    EXPECT_EQ(plat_kill_timer(hwnd, 99), 0);
}

TEST_F(Headless, WaitWakesForEventsMessagesAndTimeOut)
{
    drain_paint();
    PlatEvent* event = plat_event_create(0);
    PlatWaitable* handles[] = {event};
    EXPECT_EQ(plat_msg_wait_for_multiple_objects_ex(1, handles, 20, PLAT_QS_ALLINPUT, 0), PLAT_WAIT_TIMEOUT);
    std::thread setter([event] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        plat_event_set(event);
    });
    EXPECT_EQ(plat_msg_wait_for_multiple_objects_ex(1, handles, PLAT_INFINITE, PLAT_QS_ALLINPUT, 0), PLAT_WAIT_OBJECT_0);
    setter.join();
    EXPECT_EQ(plat_event_wait(event, 0), PLAT_WAIT_TIMEOUT) << "the auto-reset event was consumed";

    const uint32_t main_thread = plat_current_thread_id();
    std::thread poster([main_thread] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        plat_post_thread_message_w(main_thread, PLAT_WM_APP, 0, 0);
    });
    EXPECT_EQ(plat_msg_wait_for_multiple_objects_ex(1, handles, PLAT_INFINITE, PLAT_QS_ALLINPUT, 0),
              PLAT_WAIT_OBJECT_0 + 1);
    poster.join();
    // Already queued input answers at once only with MWMO_INPUTAVAILABLE.
    EXPECT_EQ(plat_msg_wait_for_multiple_objects_ex(1, handles, 0, PLAT_QS_ALLINPUT, 0), PLAT_WAIT_TIMEOUT);
    EXPECT_EQ(plat_msg_wait_for_multiple_objects_ex(1, handles, 0, PLAT_QS_ALLINPUT, PLAT_MWMO_INPUTAVAILABLE),
              PLAT_WAIT_OBJECT_0 + 1);
    // A due timer wakes a wait for QS_TIMER.
    plat_set_timer(hwnd, 1, 15, nullptr);
    EXPECT_EQ(plat_msg_wait_for_multiple_objects_ex(0, nullptr, 2000, PLAT_QS_TIMER, 0), PLAT_WAIT_OBJECT_0);
    EXPECT_EQ(plat_msg_wait_for_multiple_objects_ex(1, nullptr, 0, PLAT_QS_ALLINPUT, 0), PLAT_WAIT_FAILED);
    plat_event_close(event);
}

TEST_F(Headless, WaitAllNeedsEveryEventAndInput)
{
    drain_paint();
    PlatEvent* first = plat_event_create(PLAT_EVENT_MANUAL_RESET);
    PlatEvent* second = plat_event_create(0);
    PlatWaitable* handles[] = {first, second};
    plat_event_set(first);
    plat_event_set(second);
    EXPECT_EQ(plat_msg_wait_for_multiple_objects(2, handles, 1, 10, PLAT_QS_POSTMESSAGE), PLAT_WAIT_TIMEOUT)
        << "both set but no message";
    EXPECT_EQ(plat_event_wait(second, 0), PLAT_WAIT_OBJECT_0) << "a failed wait-all consumes nothing";
    plat_event_set(second);
    plat_post_message_w(hwnd, PLAT_WM_USER, 0, 0);
    EXPECT_EQ(plat_msg_wait_for_multiple_objects(2, handles, 1, 10, PLAT_QS_POSTMESSAGE), PLAT_WAIT_OBJECT_0);
    EXPECT_EQ(plat_event_wait(second, 0), PLAT_WAIT_TIMEOUT) << "the auto-reset event was taken";
    plat_event_close(first);
    plat_event_close(second);
}

TEST_F(Headless, AThreadsWindowsGoWithIt)
{
    std::vector<uint32_t> before = s_message_seen;
    PlatHwnd made = nullptr;
    std::thread maker([&] {
        made = plat_create_window_ex_w(0, u"QueueTest", u"", PLAT_WS_POPUP, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr);
    });
    maker.join();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(plat_is_window(made), 0);
    EXPECT_EQ(plat_post_message_w(made, PLAT_WM_USER, 0, 0), 0);
    EXPECT_NE(std::find(s_message_seen.begin() + static_cast<long>(before.size()), s_message_seen.end(), PLAT_WM_NCDESTROY), s_message_seen.end());
}

// A window that makes a new one as it is destroyed (the toolkit makes a
// top-level window again when another party destroys it) cannot keep its
// thread's end going: while the thread's windows go, none is made.
TEST_F(Headless, AThreadsEndMakesNoWindowAgain)
{
    static int s_remade = 0;
    s_remade = 0;
    PlatWndClassW wc{};
    wc.wnd_proc = [](PlatHwnd window, uint32_t message, PlatWparam wparam, PlatLparam lparam) -> PlatLresult {
        // Bounded, so that the thread ends even when windows are made again.
        if (message == PLAT_WM_DESTROY && s_remade < 50 &&
            plat_create_window_ex_w(0, u"RemadeAtDestroy", u"", PLAT_WS_POPUP, 0, 0, 10, 10, nullptr, 0, nullptr,
                                    nullptr) != nullptr)
            ++s_remade;
        return plat_def_window_proc_w(window, message, wparam, lparam);
    };
    wc.class_name = u"RemadeAtDestroy";
    ASSERT_NE(plat_register_class_w(&wc), 0);
    std::thread maker([] {
        const PlatHwnd made = plat_create_window_ex_w(0, u"RemadeAtDestroy", u"", PLAT_WS_POPUP, 0, 0, 10, 10,
                                                      nullptr, 0, nullptr, nullptr);
        EXPECT_NE(made, nullptr);
        // Destroyed by the program itself, the window is made again.
        EXPECT_NE(plat_destroy_window(made), 0);
    });
    maker.join();
    // At the thread's end the window made again goes, and no other comes.
    EXPECT_EQ(s_remade, 1);
}

TEST_F(Headless, CrossThreadSendAndNotify)
{
    drain_paint();
    std::atomic<PlatLresult> answer{0};
    std::atomic<bool> done{false};
    plat_set_window_text_w(hwnd, u"four");
    std::thread sender([&] {
        answer = plat_send_message_w(hwnd, PLAT_WM_GETTEXTLENGTH, 0, 0);
        plat_send_notify_message_w(hwnd, PLAT_WM_USER + 3, 0, 0);
        done = true;
    });
    while (!done) {
        PlatMsg msg;
        (void)plat_peek_message_w(&msg, nullptr, 0, 0, PLAT_PM_NOREMOVE);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sender.join();
    PlatMsg msg;
    (void)plat_peek_message_w(&msg, nullptr, 0, 0, PLAT_PM_NOREMOVE);
    EXPECT_EQ(answer.load(), 4);
    EXPECT_NE(std::find(s_message_seen.begin(), s_message_seen.end(), PLAT_WM_USER + 3), s_message_seen.end());
    EXPECT_EQ(plat_post_thread_message_w(0x7FFFFFF0, PLAT_WM_USER, 0, 0), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_THREAD_ID);
}

} // namespace
