/*
 * Checks the waiter API: a thread blocks on a waiter made from a handler until another thread
 * signals a value or the time runs out. The handler's mode and flags, and for mode 0 here its
 * bound dispatcher, decide which waiter class comes back, which each test confirms with a
 * dynamic_cast. The same three cases, a positive value, a negative one and none, then run against
 * each kind. Waiters are freed before their handler is released.
 */
#include "zarevud/asyncore/srcaevents/btkevwaiter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/support/ev_harness.h"
#include "zarevud/rtlcore/btk_errors.h"

using ev_harness::EventContextScope;
using ev_harness::TestDispatcher;

namespace {

// A failed creation is recorded by EXPECT_TRUE but does not stop the test, so the caller goes on
// with whatever pointer is left, null unless NewHandler set it.
btkEvHandler* new_handler(uint32_t flags, int32_t mode)
{
    btkEvHandler* handler = nullptr;
    EXPECT_TRUE(btkEv::NewHandler(&handler, nullptr, nullptr, nullptr, flags, mode));
    return handler;
}

struct Case {
    int32_t signalled; // 0: none
    int32_t result;
};
const Case VALUE_CASES[] = {{7, E_OK}, {-3, E_CANCELLED}, {0, E_TIMEDOUT}};

// Each value signalled by another thread while the test thread waits.
void expect_values_from_another_thread(btkEvWaiterAPI_Base* api, EvWaiter_BaseT* waiter)
{
    for (const Case& c : VALUE_CASES) {
        std::thread signaller([&] {
            if (c.signalled != 0) {
                EXPECT_TRUE(api->Signal(waiter, c.signalled));
            }
        });
        int32_t value = 0;
        // With a value on its way the wait is unlimited (-1); the 0 case signals nothing and must
        // run out after 20, leaving value at 0. The signaller may run before this wait begins, so
        // a value signalled early has to be kept for it.
        EXPECT_EQ(api->TimedWait(waiter, c.signalled != 0 ? -1 : 20, &value), c.result) << c.signalled;
        EXPECT_EQ(value, c.signalled);
        signaller.join();
    }
}

} // namespace

TEST(BtkEvWaiter, ModeOneWaiterTakesAValueFromAnotherThread)
{
    btkEvWaiterAPI_Base* api = btk_ev_waiter_api();
    btkEvHandler* handler = new_handler(0, 1);
    EvWaiter_BaseT* waiter = api->NewWaiter(handler);
    ASSERT_NE(dynamic_cast<EvWaiter_AsyncT*>(waiter), nullptr);
    expect_values_from_another_thread(api, waiter);
    api->FreeWaiter(waiter);
    handler->Release();
}

TEST(BtkEvWaiter, ModesTwoAndThreeHaveNoWaiterAndNullIsRefused)
{
    btkEvWaiterAPI_Base* api = btk_ev_waiter_api();
    for (int32_t mode : {2, 3}) {
        btkEvHandler* handler = new_handler(0, mode);
        EXPECT_EQ(api->NewWaiter(handler), nullptr) << mode;
        handler->Release();
    }
    int32_t value = 0;
    EXPECT_EQ(api->Wait(nullptr, &value), E_INVALID_ARG);
    EXPECT_EQ(api->NewWaiter(nullptr), nullptr);
}

TEST(BtkEvWaiter, PassiveWaiterDrainsItsHandlerOnTheWaitingThread)
{
    btkEvWaiterAPI_Base* api = btk_ev_waiter_api();
    btkEvHandler* handler = new_handler(BTK_EV_PASSIVE, 1);
    EvWaiter_BaseT* waiter = api->NewWaiter(handler);
    ASSERT_NE(dynamic_cast<EvWaiter_PassiveAsyncT*>(waiter), nullptr);
    expect_values_from_another_thread(api, waiter);
    api->FreeWaiter(waiter);
    handler->Release();
}

TEST(BtkEvWaiter, DispatcherBoundWaiterRunsTheLoopUntilItsValueArrives)
{
    TestDispatcher dispatcher(true);
    EventContextScope scope(&dispatcher, nullptr, nullptr);
    btkEvWaiterAPI_Base* api = btk_ev_waiter_api();
    btkEvHandler* handler = new_handler(0, 0);
    ASSERT_TRUE(btkEv::BindDispatcher(handler, &dispatcher));
    ASSERT_TRUE(btkEv::Arm(handler, nullptr, false));
    EvWaiter_BaseT* waiter = api->NewWaiter(handler);
    ASSERT_NE(dynamic_cast<EvWaiter_EvpBoundT*>(waiter), nullptr);

    for (const Case& c : VALUE_CASES) {
        int32_t result = -1;
        int32_t value = 0;
        std::atomic<bool> waiting{false};
        std::thread signaller([&] {
            // From another thread the value travels through the handler's queue.
            while (!waiting)
                std::this_thread::yield();
            if (c.signalled != 0) {
                EXPECT_TRUE(api->Signal(waiter, c.signalled));
            }
        });
        // The lambda writes result and value, which are read once Call has returned and the
        // signaller is joined. Raising waiting in here holds the signal back until the
        // dispatcher's thread is inside the callback.
        dispatcher.Call([&] {
            waiting = true;
            result = api->TimedWait(waiter, c.signalled != 0 ? -1 : 20, &value);
        });
        signaller.join();
        EXPECT_EQ(result, c.result) << c.signalled;
        EXPECT_EQ(value, c.signalled);
    }
    // On the dispatcher's own thread the value is taken at once.
    int32_t result = -1;
    dispatcher.Call([&] {
        EXPECT_TRUE(api->Signal(waiter, 4));
        result = api->Wait(waiter, nullptr);
    });
    EXPECT_EQ(result, E_OK);
    // Without the waiters' mark a value that arrives is not taken.
    EXPECT_EQ(handler->Record()->DispatchWord() & BTK_EV_WAITER_MARK, 0);

    // The waiter goes first, while its handler is still whole; the handler is then stopped and
    // left to fall idle before its reference is dropped.
    api->FreeWaiter(waiter);
    btkEv::Stop(handler, true);
    btkEv::WaitIdle(handler->Record());
    handler->Release();
}
