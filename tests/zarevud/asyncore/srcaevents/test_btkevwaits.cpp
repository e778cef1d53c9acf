// Records waiting for input on their handles, for deadlines and for work, on
// the test pool's idle workers and a dispatcher's own thread, under load:
// every wake must reach a thread that runs the record.
#include "zarevud/asyncore/srcaevents/btkevhandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "platform/plat_waitset.h"
#include "tests/support/ev_harness.h"

using ev_harness::EventContextScope;
using ev_harness::TestDispatcher;
using ev_harness::TestPool;

namespace {

using Clock = std::chrono::steady_clock;

// Waits (at most 10 s) until done answers true.
template <typename Done>
bool eventually(Done done)
{
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (Clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// A pool handler (one-shot, armed again by each call) that counts its calls.
btkEvHandler* counting_handler(std::atomic<int>* count)
{
    const btk_ev_handler_fn take = [](btkEvHandler* h, int32_t, int64_t, void*, void*, int64_t) {
        ++*reinterpret_cast<std::atomic<int>*>(h->Record()->argument);
        (void)btkEv::Arm(h, nullptr, false);
        return true;
    };
    btkEvHandler* handler = nullptr;
    if (!btkEv::NewHandler(&handler, take, count, nullptr, 0, 1))
        return nullptr;
    if (!btkEv::Arm(handler, nullptr, false)) {
        handler->Release();
        return nullptr;
    }
    return handler;
}

} // namespace

// Many records, each waiting on an event of its own, set in rounds from
// several threads: each set makes its record run once more, on the pool's
// workers and on a dispatcher's own thread.
TEST(BtkEvWaits, EverySetHandleRunsItsRecordUnderLoad)
{
    constexpr int RECORDS = 24;
    constexpr int ROUNDS = 150;
    constexpr int SETTERS = 4;
    for (const int32_t mode : {1, 0}) {
        SCOPED_TRACE(mode);
        TestPool pool(4);
        TestDispatcher dispatcher(true);
        EventContextScope scope(&dispatcher, &pool, nullptr);
        struct State {
            int64_t handle = -1;
            std::atomic<int> runs{0};
        };
        std::vector<std::unique_ptr<State>> states;
        std::vector<btkEvBaseEvent*> handlers;
        const btk_ev_event_fn take = [](btkEvBaseHandler* h, int32_t, int64_t value, btkNtfRecord*, int64_t) {
            (void)plat_wait_event_reset(value);
            ++reinterpret_cast<State*>(h->Record()->argument)->runs;
            return true;
        };
        for (int i = 0; i < RECORDS; ++i) {
            states.push_back(std::make_unique<State>());
            states.back()->handle = plat_wait_event_create(true, false);
            ASSERT_GE(states.back()->handle, 0);
            btkEvBaseEvent* handler = nullptr;
            ASSERT_TRUE(btkEv::NewEvent(&handler, states.back()->handle, take, states.back().get(), nullptr,
                                        BTK_EV_PROXY, nullptr, mode));
            if (mode == 0) {
                ASSERT_TRUE(btkEv::BindDispatcher(handler, nullptr));
            }
            ASSERT_TRUE(btkEv::Arm(handler, nullptr, false));
            handlers.push_back(handler);
        }
        int lost_round = 0;
        for (int round = 1; round <= ROUNDS && lost_round == 0; ++round) {
            std::vector<std::thread> setters;
            for (int s = 0; s < SETTERS; ++s)
                setters.emplace_back([&, s] {
                    for (int i = s; i < RECORDS; i += SETTERS)
                        (void)plat_wait_event_set(states[size_t(i)]->handle);
                });
            for (std::thread& t : setters)
                t.join();
            if (!eventually([&] {
                    for (const auto& state : states)
                        if (state->runs < round)
                            return false;
                    return true;
                }))
                lost_round = round;
            if (round % 10 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2)); // the workers go idle
        }
        EXPECT_EQ(lost_round, 0) << "a set handle was not run";
        for (btkEvBaseEvent* handler : handlers) {
            btkEv::Stop(handler, true);
            btkEv::WaitIdle(handler->Record());
            handler->Release();
        }
        for (const auto& state : states)
            plat_wait_handle_close(state->handle);
    }
}

// Timers armed while the pool idles fire near their deadlines, also when a
// timer with an earlier deadline comes after one with a later deadline, and
// when many are armed at once from several threads.
TEST(BtkEvWaits, TimersFireAtTheirDeadlinesWhateverOrderTheyCome)
{
    TestPool pool(3);
    TestDispatcher dispatcher(true);
    EventContextScope scope(&dispatcher, &pool, nullptr);
    struct Fired {
        Clock::time_point armed;
        std::atomic<int64_t> after_us{-1};
    };
    const btk_ev_event_fn tick = [](btkEvBaseHandler* h, int32_t, int64_t, btkNtfRecord*, int64_t) {
        auto* fired = reinterpret_cast<Fired*>(h->Record()->argument);
        if (fired->after_us == -1)
            fired->after_us =
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - fired->armed).count();
        btkEv::Stop(h, false);
        return true;
    };
    struct Timer {
        int32_t mode;
        int32_t milliseconds;
    };
    const auto run = [&](const std::vector<Timer>& timers, int arming_threads) {
        std::vector<std::unique_ptr<Fired>> fired;
        std::vector<btkEvTimer*> handlers;
        for (const Timer& timer : timers) {
            fired.push_back(std::make_unique<Fired>());
            const btkTimeValue period{timer.milliseconds / 1000, (timer.milliseconds % 1000) * 1000};
            btkEvTimer* handler = nullptr;
            EXPECT_TRUE(btkEv::NewTimer(&handler, &period, tick, fired.back().get(), nullptr, 0, timer.mode));
            if (timer.mode == 0) {
                EXPECT_TRUE(btkEv::BindDispatcher(handler, nullptr));
            }
            handlers.push_back(handler);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // everybody idle
        std::vector<std::thread> arming;
        for (int t = 0; t < arming_threads; ++t)
            arming.emplace_back([&, t] {
                const btkTimeValue zero{0, 0};
                for (size_t i = size_t(t); i < handlers.size(); i += size_t(arming_threads)) {
                    fired[i]->armed = Clock::now();
                    EXPECT_TRUE(btkEv::Arm(handlers[i], &zero, false));
                    if (arming_threads == 1)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
        for (std::thread& t : arming)
            t.join();
        for (size_t i = 0; i < timers.size(); ++i) {
            const int64_t due_us = int64_t(timers[i].milliseconds) * 1000;
            // The first timer is not waited for: the later ones are due first.
            EXPECT_TRUE(eventually([&] { return fired[i]->after_us != -1 || (i == 0 && timers.size() == 2); }))
                << "timer " << i << " never fired";
            if (fired[i]->after_us == -1)
                continue;
            EXPECT_GE(fired[i]->after_us, due_us - 1000) << "timer " << i;
            EXPECT_LT(fired[i]->after_us, due_us + 1500000) << "timer " << i << " fired late";
        }
        for (btkEvTimer* handler : handlers) {
            btkEv::Stop(handler, true);
            btkEv::WaitIdle(handler->Record());
            handler->Release();
        }
    };
    for (const int32_t mode : {1, 0}) {
        SCOPED_TRACE(mode);
        // Later first, then earlier: the earlier must not wait for the later.
        run({{mode, 5000}, {mode, 20}}, 1);
        std::vector<Timer> many;
        std::mt19937 random(7);
        for (int i = 0; i < 60; ++i)
            many.push_back(Timer{mode, int32_t(1 + random() % 40)});
        for (int repeat = 0; repeat < 5; ++repeat)
            run(many, 4);
    }
}

// Notifications posted from several threads to many pool handlers, in bursts
// with pauses in which the workers go idle: every one is delivered.
TEST(BtkEvWaits, WorkPostedAsWorkersGoIdleIsNeverLeftWaiting)
{
    constexpr int HANDLERS = 8;
    constexpr int PRODUCERS = 4;
    constexpr int PER_PRODUCER = 3000;
    TestPool pool(4);
    EventContextScope scope(nullptr, &pool, nullptr);
    std::atomic<int> received{0};
    std::vector<btkEvHandler*> handlers;
    for (int i = 0; i < HANDLERS; ++i) {
        handlers.push_back(counting_handler(&received));
        ASSERT_NE(handlers.back(), nullptr);
    }
    std::atomic<int> sent{0};
    std::atomic<int> stuck{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < PRODUCERS; ++p)
        producers.emplace_back([&, p] {
            std::mt19937 random{uint32_t(p)};
            for (int i = 0; i < PER_PRODUCER; ++i) {
                ASSERT_TRUE(handlers[random() % HANDLERS]->Notify(nullptr, i, nullptr, nullptr, 0, nullptr));
                const int mine = ++sent;
                if (random() % 64 == 0) {
                    // Everything sent so far arrives without more posts.
                    if (!eventually([&] { return received >= mine; }))
                        ++stuck;
                }
            }
        });
    for (std::thread& t : producers)
        t.join();
    EXPECT_TRUE(eventually([&] { return received == PRODUCERS * PER_PRODUCER; }));
    EXPECT_EQ(stuck, 0);
    for (btkEvHandler* handler : handlers) {
        btkEv::Stop(handler, true);
        btkEv::WaitIdle(handler->Record());
        handler->Release();
    }
}

// Two records notified one right after the other, the first of which runs
// until the second has run: the second needs the other worker, which must
// wake while the first one's worker is busy, whether the two wait in the
// queue together or the second comes after the first was taken.
TEST(BtkEvWaits, WorkPostedWhileTheOnlyBusyWorkerWaitsForItRunsOnAnother)
{
    constexpr int ROUNDS = 300;
    TestPool pool(2);
    EventContextScope scope(nullptr, &pool, nullptr);
    std::atomic<int> second_runs{0};
    btkEvHandler* second = counting_handler(&second_runs);
    ASSERT_NE(second, nullptr);
    struct First {
        std::atomic<int>* second_runs;
        std::atomic<int> runs{0};
        std::atomic<int> stuck{0};
    } state{&second_runs};
    const btk_ev_handler_fn wait_for_second = [](btkEvHandler* h, int32_t, int64_t round, void*, void*, int64_t) {
        auto* s = reinterpret_cast<First*>(h->Record()->argument);
        // Shorter than eventually's wait, so that a stuck round is counted
        // while the test still holds what this reads.
        const auto until = Clock::now() + std::chrono::seconds(5);
        while (*s->second_runs < round && Clock::now() < until)
            std::this_thread::yield();
        if (*s->second_runs < round)
            ++s->stuck;
        ++s->runs;
        (void)btkEv::Arm(h, nullptr, false);
        return true;
    };
    btkEvHandler* first = nullptr;
    ASSERT_TRUE(btkEv::NewHandler(&first, wait_for_second, &state, nullptr, 0, 1));
    ASSERT_TRUE(btkEv::Arm(first, nullptr, false));
    for (int round = 1; round <= ROUNDS && state.stuck == 0; ++round) {
        ASSERT_TRUE(first->Notify(nullptr, round, nullptr, nullptr, 0, nullptr));
        ASSERT_TRUE(second->Notify(nullptr, round, nullptr, nullptr, 0, nullptr));
        ASSERT_TRUE(eventually([&] { return state.runs == round; }));
        if (round % 3 == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(300)); // the workers go idle
    }
    EXPECT_EQ(state.stuck, 0) << "the second record waited for the first one's worker";
    for (btkEvHandler* handler : {first, second}) {
        btkEv::Stop(handler, true);
        btkEv::WaitIdle(handler->Record());
        handler->Release();
    }
}

// A pool stopped while its workers wait, or just after work ran, ends its
// workers at once.
TEST(BtkEvWaits, StoppedPoolEndsItsWaitingWorkers)
{
    for (int repeat = 0; repeat < 40; ++repeat) {
        TestPool pool(4);
        EventContextScope scope(nullptr, &pool, nullptr);
        std::atomic<int> received{0};
        btkEvHandler* handler = counting_handler(&received);
        ASSERT_NE(handler, nullptr);
        for (int i = 0; i < repeat * 10; ++i)
            (void)handler->Notify(nullptr, i, nullptr, nullptr, 0, nullptr);
        EXPECT_TRUE(eventually([&] { return received == repeat * 10; }));
        btkEv::Stop(handler, true);
        btkEv::WaitIdle(handler->Record());
        handler->Release();
        if (repeat % 2 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto start = Clock::now();
        pool.Stop();
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << "repeat " << repeat;
    }
}
