// This module implements the three waiters and the waiter API.
#include "zarevud/asyncore/srcaevents/btkevwaiter.h"

#include <new>

#include "platform/plat_thread.h"
#include "zarevud/baselib/srcsys/btkbaselib.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_errors.h"

namespace {

// Blocks a thread until a value reaches its waiter, behind one interface for three ways of
// waiting. NewWaiter picks the class from the handler's record and deletes a waiter it could not
// set up; Wait and Signal then go through virtual calls. The condition-variable waiter stores its
// value directly under the record's mutex. The other two send values through the handler's Notify,
// and the subscription's OnValue passes them to Complete, which records the outcome for the
// waiting thread. The outcome is reset for each wait, so a waiter can be used again, but it holds
// one value at a time.
int32_t result_of(int32_t value)
{
    return value >= 0 ? E_OK : E_CANCELLED;
}

void* as_data(int32_t value)
{
    // Widening through intptr_t keeps the sign, so -1 is still -1 when OnValue narrows the pointer
    // back.
    return reinterpret_cast<void*>(static_cast<intptr_t>(value));
}

} // namespace

// ---- Base -----------------------------------------------------------------------------------

EvWaiter_BaseT::EvWaiter_BaseT(btkEvHandler* handler) : m_handler(handler)
{
    // Needs a non-null handler, which NewWaiter checks. The waiter's own reference keeps the
    // handler usable until the destructor.
    m_handler->AddRef();
}

EvWaiter_BaseT::~EvWaiter_BaseT()
{
    // The subscription holds a bare pointer to this waiter, so it must go before the object does,
    // and before Release, which may drop the last reference to the handler.
    if (m_subscribed)
        (void)btkEv::RemoveSubscription(m_handler, BTK_EV_WAITER_CODE, BTK_EV_WAITER_CODE, this);
    m_handler->Release();
}

void EvWaiter_BaseT::Complete(int32_t)
{
}

bool EvWaiter_BaseT::Subscribe(bool needs_mark)
{
    // The 0 or 1 passed here comes back to OnValue as its argument: 0 makes the value depend on
    // the mark, 1 accepts it at any time.
    m_subscribed = btkEv::AddSubscription(m_handler, BTK_EV_WAITER_CODE, BTK_EV_WAITER_CODE, this, OnValue,
                                          needs_mark ? 0 : 1, nullptr) == E_OK;
    return m_subscribed;
}

bool EvWaiter_BaseT::OnValue(btkEvHandler* handler, int32_t, int64_t, void* data, void* source, int64_t argument)
{
    const auto value = static_cast<int32_t>(reinterpret_cast<intptr_t>(data));
    if (value == 0)
        return true;
    // A dispatcher-bound waiter takes values only while its loop runs.
    if (argument == 0 && (handler->Record()->DispatchWord() & BTK_EV_WAITER_MARK) == 0)
        return true;
    static_cast<EvWaiter_BaseT*>(source)->Complete(value);
    return true;
}

// ---- Condition variable (mode 1) --------------------------------------------------------------

EvWaiter_AsyncT::EvWaiter_AsyncT(btkEvHandler* handler) : EvWaiter_BaseT(handler)
{
    // A constructor cannot return a failure, so a null condition variable records it; Valid
    // reports it and NewWaiter then deletes the waiter.
    if (btk_cond_create(&m_cond, 0) != E_OK)
        m_cond = nullptr;
}

EvWaiter_AsyncT::~EvWaiter_AsyncT()
{
    if (m_cond != nullptr) {
        btk_cond_destroy(m_cond);
        btk_pvt_free(m_cond);
    }
}

bool EvWaiter_AsyncT::Signal(int32_t value)
{
    EvEventT* record = m_handler->Record();
    // Storing and broadcasting under the mutex that the waiter tests m_value with means a signal
    // cannot slip in between that test and the sleep.
    record->Lock();
    m_value = value;
    btk_cond_broadcast(m_cond);
    record->Unlock();
    return true;
}

int32_t EvWaiter_AsyncT::Wait(int32_t* value)
{
    return TimedWait(-1, value);
}

int32_t EvWaiter_AsyncT::TimedWait(int32_t milliseconds, int32_t* value)
{
    EvEventT* record = m_handler->Record();
    // The clock counts 100-nanosecond units: 250 ms adds 2,500,000 to the current time. -1 stands
    // for no limit.
    const int64_t deadline = milliseconds < 0 ? -1 : btk_ev_now() + static_cast<int64_t>(milliseconds) * 10000;
    record->Lock();
    // The value is tested before the clock, so one signalled earlier is returned at once, even
    // with a timeout of 0. The loop also absorbs spurious wakeups.
    while (m_value == 0) {
        if (deadline == -1) {
            btk_cond_wait(m_cond, &record->mutex);
            continue;
        }
        const int64_t left = (deadline - btk_ev_now()) / 10000;
        if (left <= 0)
            break;
        (void)btk_cond_timedwait(m_cond, &record->mutex, static_cast<int32_t>(left));
    }
    const int32_t got = m_value;
    // Taking the value empties the slot under the lock, so the next wait needs a new signal.
    m_value = 0;
    record->Unlock();
    if (got == 0)
        return E_TIMEDOUT;
    if (value != nullptr)
        *value = got;
    return result_of(got);
}

// ---- Dispatcher-bound (mode 0) ----------------------------------------------------------------

EvWaiter_EvpBoundT::EvWaiter_EvpBoundT(btkEvHandler* handler) : EvWaiter_BaseT(handler)
{
}

void EvWaiter_EvpBoundT::Complete(int32_t value)
{
    m_value = value;
    m_positive = value > 0;
    m_signalled = true;
}

bool EvWaiter_EvpBoundT::done_test(void* waiter)
{
    return static_cast<EvWaiter_EvpBoundT*>(waiter)->m_signalled;
}

bool EvWaiter_EvpBoundT::Signal(int32_t value)
{
    btkEvDispatcher* dispatcher = btkEv::GetDispatcher(m_handler);
    // On the dispatcher's own thread the value is recorded directly, without a trip through
    // Notify; a later run then finds m_signalled set and skips the loop.
    if (dispatcher != nullptr && dispatcher->ThreadId() == plat_current_thread_id()) {
        m_done = -1;
        Complete(value);
        return true;
    }
    return m_handler->Notify(nullptr, BTK_EV_WAITER_CODE, as_data(value), nullptr, 0, this);
}

int32_t EvWaiter_EvpBoundT::run(int32_t milliseconds, int32_t* value)
{
    btkEvDispatcher* dispatcher = btkEv::GetDispatcher(m_handler);
    if (dispatcher == nullptr)
        return 1;
    if (!m_signalled) {
        // The test lets the loop end once m_signalled is set. It holds a pointer to this waiter,
        // so it is removed again after the loop.
        if (!dispatcher->AddWaitTest(done_test, this))
            return E_NO_MEMORY;
        // The record carries the waiters' mark while the loop runs for it.
        EvEventT* record = m_handler->Record();
        record->Lock();
        // Waits can nest on one record: an inner wait finds the mark set and leaves it, and the
        // outer wait that set it clears it. Clearing it regardless would make OnValue drop the
        // outer wait's values.
        const bool marked = (record->dispatch & BTK_EV_WAITER_MARK) != 0;
        __atomic_fetch_or(&record->dispatch, BTK_EV_WAITER_MARK, __ATOMIC_ACQ_REL);
        record->Unlock();
        const int32_t ended = dispatcher->RunLoop(milliseconds);
        if (!marked) {
            record->Lock();
            __atomic_fetch_and(&record->dispatch, static_cast<uint16_t>(~BTK_EV_WAITER_MARK), __ATOMIC_ACQ_REL);
            record->Unlock();
        }
        dispatcher->RemoveWaitTest(done_test, this);
        // The loop can end for other reasons than this waiter's value; *value is then left
        // untouched.
        if (!m_signalled)
            return ended == E_TIMEDOUT ? E_TIMEDOUT : 1;
    }
    m_signalled = false;
    m_done = 1;
    if (value != nullptr)
        *value = m_value;
    return m_positive ? E_OK : E_CANCELLED;
}

int32_t EvWaiter_EvpBoundT::Wait(int32_t* value)
{
    return run(-1, value);
}

int32_t EvWaiter_EvpBoundT::TimedWait(int32_t milliseconds, int32_t* value)
{
    return run(milliseconds, value);
}

// ---- Passive (mode 1 with the passive flag) ---------------------------------------------------

EvWaiter_PassiveAsyncT::EvWaiter_PassiveAsyncT(btkEvHandler* handler) : EvWaiter_BaseT(handler)
{
}

void EvWaiter_PassiveAsyncT::Complete(int32_t value)
{
    m_done = true;
    m_positive = value > 0;
    m_value = value;
}

bool EvWaiter_PassiveAsyncT::Signal(int32_t value)
{
    return m_handler->Notify(nullptr, BTK_EV_WAITER_CODE, as_data(value), nullptr, 0, this);
}

int32_t EvWaiter_PassiveAsyncT::Wait(int32_t* value)
{
    return TimedWait(-1, value);
}

int32_t EvWaiter_PassiveAsyncT::TimedWait(int32_t milliseconds, int32_t* value)
{
    // Forgets the outcome of an earlier wait, so only a value completed during this call ends it.
    m_done = false;
    m_deadline = milliseconds < 0 ? -1 : btk_ev_now() + static_cast<int64_t>(milliseconds) * 10000;
    EvQueueEventT* record = m_handler->QueueRecord();
    for (;;) {
        record->Lock();
        record->waiter_waits = 1;
        // Cleared before the drain, not after: work flagged while the queue drains stays visible
        // to the sleep test below, which then does not sleep.
        __atomic_fetch_and(&record->status, static_cast<uint16_t>(~BTK_EV_STATUS_WORK), __ATOMIC_ACQ_REL);
        record->Unlock();
        record->DrainQueue(BTK_EV_REASON_RECORD);
        // The drain comes first, so even a timeout of 0 handles what is already queued.
        if (m_done || (m_deadline != -1 && btk_ev_now() >= m_deadline))
            break;
        // Sleeps until a record arrives (the queue's wake) or the time passes.
        record->Lock();
        // Created on first need and kept in the record for later waits. If creation fails, the
        // wait ends with E_TIMEDOUT.
        if (record->waiter_cond == nullptr && btk_cond_create(&record->waiter_cond, 0) != E_OK) {
            record->Unlock();
            break;
        }
        while ((record->Status() & BTK_EV_STATUS_WORK) == 0) {
            int32_t left = -1;
            if (m_deadline != -1) {
                const int64_t rest = (m_deadline - btk_ev_now()) / 10000;
                // Less than a whole millisecond is left. This leaves only the inner loop, so the
                // queue is drained once more before the deadline is tested.
                if (rest <= 0)
                    break;
                left = static_cast<int32_t>(rest);
            }
            record->wait_timeout = left;
            (void)btk_cond_timedwait(record->waiter_cond, &record->mutex, left);
        }
        record->Unlock();
    }
    // Each way out of the loop passes here, so the record no longer shows a waiting thread.
    record->Lock();
    record->waiter_waits = 0;
    record->wait_timeout = -1;
    record->Unlock();
    if (!m_done)
        return E_TIMEDOUT;
    if (value != nullptr)
        *value = m_value;
    return m_positive ? E_OK : E_CANCELLED;
}

// ---- API ------------------------------------------------------------------------------------

EvWaiter_BaseT* btkEvWaiterAPI_Base::NewWaiter(btkEvHandler* handler)
{
    if (handler == nullptr)
        return nullptr;
    EvEventT* record = handler->Record();
    switch (record->ThreadMode()) {
    case 0: {
        auto* waiter = new (std::nothrow) EvWaiter_EvpBoundT(handler);
        if (waiter == nullptr)
            return nullptr;
        btkEvDispatcher* dispatcher = btkEv::GetDispatcher(handler);
        // Without a dispatcher whose RunsLoop is 1, the waiter is returned unsubscribed; only a
        // failed subscription counts as an error.
        if (dispatcher != nullptr && dispatcher->RunsLoop() == 1 && !waiter->Subscribe(true)) {
            delete waiter;
            return nullptr;
        }
        return waiter;
    }
    case 1:
        if ((record->low_flags & BTK_EV_PASSIVE) != 0) {
            auto* waiter = new (std::nothrow) EvWaiter_PassiveAsyncT(handler);
            if (waiter != nullptr && !waiter->Subscribe(false)) {
                delete waiter;
                return nullptr;
            }
            return waiter;
        } else {
            auto* waiter = new (std::nothrow) EvWaiter_AsyncT(handler);
            // This kind takes no subscription, since Signal writes to the waiter itself; only its
            // condition variable can fail.
            if (waiter != nullptr && !waiter->Valid()) {
                delete waiter;
                return nullptr;
            }
            return waiter;
        }
    default:
        return nullptr;
    }
}

int32_t btkEvWaiterAPI_Base::Wait(EvWaiter_BaseT* waiter, int32_t* value)
{
    return waiter != nullptr ? waiter->Wait(value) : E_INVALID_ARG;
}

int32_t btkEvWaiterAPI_Base::TimedWait(EvWaiter_BaseT* waiter, int32_t milliseconds, int32_t* value)
{
    return waiter != nullptr ? waiter->TimedWait(milliseconds, value) : E_INVALID_ARG;
}

bool btkEvWaiterAPI_Base::Signal(EvWaiter_BaseT* waiter, int32_t value)
{
    // A null waiter gives false.
    return waiter != nullptr && waiter->Signal(value);
}

void btkEvWaiterAPI_Base::FreeWaiter(EvWaiter_BaseT* waiter)
{
    delete waiter;
}

btkEvWaiterAPI_Base* btk_ev_waiter_api()
{
    // Built on the first call; the language makes that initialisation happen once even when
    // threads race.
    static btkEvWaiterAPI_Base s_api;
    return &s_api;
}
