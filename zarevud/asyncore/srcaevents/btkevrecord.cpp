// This module implements the dispatch records: arming, scheduling on a
// dispatcher or the event context's pool, the end of a dispatch, stopping,
// the queue dispatch loop with its nested side queues, and the dispatch
// frames of each thread. A record holds one reference of its handler from
// the arm that registers it until a dispatch or a stop finds it disarmed.
#include "zarevud/asyncore/srcaevents/btkevhandler.h"

#include "platform/plat_thread.h"
#include "zarevud/asyncore/btk_asyncore.h"
#include "zarevud/asyncore/srcthreads/btkthread.h"
#include "zarevud/baselib/srcsys/btkbaselib.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_fatal.h"

namespace {

thread_local EvDispatchFrame* t_frame = nullptr;

constexpr uint16_t BIT4 = 0x10;

// Every arm and disarm moves the counter on; 15 wraps to 2, so that an odd
// value always means armed and 0 means never armed.
void bump_counter(uint16_t* word)
{
    uint16_t count = static_cast<uint16_t>((*word & BTK_EV_ARM_MASK) + 1);
    if (count > 15)
        count = 2;
    const uint16_t value = static_cast<uint16_t>((*word & ~(BTK_EV_ARM_MASK | BIT4)) | count);
    __atomic_store_n(word, value, __ATOMIC_RELEASE);
}

void set_bits(uint16_t* word, uint16_t bits)
{
    __atomic_fetch_or(word, bits, __ATOMIC_ACQ_REL);
}

void clear_bits(uint16_t* word, uint16_t bits)
{
    __atomic_fetch_and(word, static_cast<uint16_t>(~bits), __ATOMIC_ACQ_REL);
}

void release_held_object(void* data, void*)
{
    static_cast<btkRefCountable*>(data)->Release();
}

// The record's argument for one call. A user object may be let go
// (SetUserObject) on another thread while the call runs: the call holds a
// reference of its own, given back by let_go.
int64_t hold_argument(EvEventT* record, btkRefCountable** held)
{
    record->Lock();
    const int64_t argument = record->argument;
    *held = record->argument_release == release_held_object ? reinterpret_cast<btkRefCountable*>(argument) : nullptr;
    if (*held != nullptr)
        (*held)->AddRef();
    record->Unlock();
    return argument;
}

void let_go(btkRefCountable* held)
{
    if (held != nullptr)
        held->Release();
}

} // namespace

// ---- Frames -------------------------------------------------------------------------------

void btk_ev_push_frame(EvDispatchFrame* frame)
{
    frame->outer = t_frame;
    frame->deferred = nullptr;
    t_frame = frame;
}

void btk_ev_pop_frame(EvDispatchFrame* frame)
{
    t_frame = frame->outer;
    while (frame->deferred != nullptr) {
        btkNtfRecord* record = frame->deferred;
        frame->deferred = record->link;
        btk_ntf_release_record(record);
    }
}

EvDispatchFrame* btk_ev_current_frame()
{
    return t_frame;
}

// ---- Dispatcher wait tests ------------------------------------------------------------------

bool btkEvDispatcher::AddWaitTest(WaitTest test, void* argument)
{
    if (m_test_count == m_test_capacity) {
        const int32_t capacity = m_test_capacity + 8;
        void* block = btk_pvt_realloc(m_tests, sizeof(Test) * static_cast<size_t>(capacity));
        if (block == nullptr)
            return false;
        m_tests = static_cast<Test*>(block);
        m_test_capacity = capacity;
    }
    m_tests[m_test_count++] = Test{test, argument};
    return true;
}

void btkEvDispatcher::RemoveWaitTest(WaitTest test, void* argument)
{
    for (int32_t i = m_test_count - 1; i >= 0; --i) {
        if (m_tests[i].test == test && m_tests[i].argument == argument) {
            for (int32_t j = i; j + 1 < m_test_count; ++j)
                m_tests[j] = m_tests[j + 1];
            --m_test_count;
            break;
        }
    }
    if (m_test_count == 0) {
        btk_pvt_free(m_tests);
        m_tests = nullptr;
        m_test_capacity = 0;
    }
}

bool btkEvDispatcher::CheckWaitTests()
{
    for (int32_t i = 0; i < m_test_count; ++i)
        if (m_tests[i].test(m_tests[i].argument))
            return true;
    return false;
}

// ---- EvEventT -----------------------------------------------------------------------------

int64_t btkEv::RoundDeadline(int64_t time)
{
    const int64_t rest = time % 10000;
    return rest > 5000 ? time - rest + 10000 : time - rest;
}

EvEventT::EvEventT(int64_t value_, uint32_t flags, const btkTimeValue* time_value, int32_t thread_mode)
    : value(value_), low_flags(static_cast<uint16_t>(flags & 0xFFFF)),
      high_flags(static_cast<uint16_t>(((flags >> 16) & ~0xFu) | 0x7 | ((thread_mode & 3) << 4))),
      timeout(time_value != nullptr ? static_cast<int64_t>(time_value->seconds) * 10000000 +
                                          static_cast<int64_t>(time_value->microseconds) * 10
                                    : 0)
{
    // Bits 4 and 5 of the high flags are the thread mode, whatever the
    // creation flags said.
    high_flags = static_cast<uint16_t>((high_flags & ~0x30) | ((thread_mode & 3) << 4));
    btk_mutex_init(&mutex, 0);
    pool_link.record = this;
    kick_link.record = this;
    kick_link.kick = 1;
}

EvEventT::~EvEventT()
{
    if (argument_release != nullptr)
        argument_release(reinterpret_cast<void*>(argument), nullptr);
    if (idle_cond != nullptr) {
        btk_cond_destroy(idle_cond);
        btk_pvt_free(idle_cond);
    }
    btk_mutex_destroy(&mutex);
}

bool EvEventT::arm_locked(const btkTimeValue* time_value, bool absolute, bool* release)
{
    if (IsArmed() || (low_flags & BTK_EV_PASSIVE) != 0 || (ThreadMode() == 0 && dispatcher == nullptr))
        return false;
    if (!m_dispatch_ref) {
        handler->AddRef();
        m_dispatch_ref = true;
    }
    bump_counter(&dispatch);
    int64_t when = 0;
    if (time_value != nullptr) {
        if (time_value->seconds == 0 && time_value->microseconds == 0) {
            when = timeout != 0 ? btk_ev_now() + timeout : 0;
        } else {
            const int64_t units =
                static_cast<int64_t>(time_value->seconds) * 10000000 + static_cast<int64_t>(time_value->microseconds) * 10;
            when = absolute ? units + BTK_FILETIME_EPOCH_OFFSET : btk_ev_now() + units;
        }
    }
    const int64_t hooked = DeadlineHook(when);
    if (hooked != -1)
        when = hooked;
    __atomic_store_n(&deadline, when != 0 ? btkEv::RoundDeadline(when) : 0, __ATOMIC_RELEASE);
    schedule_locked(release);
    return true;
}

void EvEventT::schedule_locked(bool* release, PoolPost* later)
{
    const bool timer_without_deadline = (low_flags & BTK_EV_TIMER) != 0 && deadline == 0;
    if ((dispatch & BTK_EV_QUEUED) != 0) {
        if (timer_without_deadline)
            bump_counter(&dispatch);
        return;
    }
    if ((status & BTK_EV_STATUS_RUNNING) != 0)
        return; // the running dispatch schedules it again when it ends
    if (timer_without_deadline) {
        // Nothing to wait for: disarmed again, and the dispatch's reference goes.
        bump_counter(&dispatch);
        clear_bits(&dispatch, 0x3E0 | BTK_EV_WAITER_MARK | BTK_EV_NOTIFY_PENDING | BTK_EV_IDLE_WAIT);
        if (m_dispatch_ref) {
            m_dispatch_ref = false;
            *release = true;
        }
        return;
    }
    if (ThreadMode() == 0) {
        set_bits(&dispatch, BTK_EV_QUEUED);
        dispatcher->Post(this);
        return;
    }
    btkThrPool* pool = btk_ev_context_pool();
    if (pool == nullptr)
        return; // stays armed until a stop; nothing runs it
    const bool waitable = value != -1 || (low_flags & BTK_EV_TIMER) != 0 || deadline != 0;
    // A queue record without work waits armed until its queue wakes it.
    if (!waitable && (low_flags & BTK_EV_QUEUE) != 0 && (status & BTK_EV_STATUS_WORK) == 0)
        return;
    set_bits(&dispatch, BTK_EV_QUEUED);
    if (later != nullptr) {
        later->pool = pool;
        later->waitable = waitable;
        return;
    }
    const int32_t posted = waitable ? pool->PostWaitable(&pool_link.node) : pool->PostEvent(&pool_link.node);
    if (posted == E_INVALID_STATE)
        clear_bits(&dispatch, BTK_EV_QUEUED);
}

void EvEventT::post_later(const PoolPost& later)
{
    if (later.pool == nullptr)
        return;
    // Marked queued under the mutex, the record is nobody else's to post;
    // the dispatch reference keeps it until the pool hands it back.
    const int32_t posted =
        later.waitable ? later.pool->PostWaitable(&pool_link.node) : later.pool->PostEvent(&pool_link.node);
    if (posted == E_INVALID_STATE) {
        Lock();
        clear_bits(&dispatch, BTK_EV_QUEUED);
        Unlock();
    }
}

void EvEventT::WakeHolder()
{
    if (ThreadMode() == 0) {
        if (dispatcher != nullptr)
            dispatcher->Wake(this);
        return;
    }
    btkThrPool* pool = btk_ev_context_pool();
    if (pool == nullptr || kick_pending != 0)
        return;
    // The kick keeps the handler (and so this record) alive until taken.
    kick_pending = 1;
    handler->AddRef();
    if (pool->PostEvent(&kick_link.node) == E_INVALID_STATE) {
        kick_pending = 0;
        handler->Release();
    }
}

void EvEventT::TakeKick()
{
    Lock();
    kick_pending = 0;
    btkEvBaseHandler* owner = handler;
    Unlock();
    owner->Release();
}

EvEventT* btk_ev_record_of_node(btkMPSCNode* node, bool* kick)
{
    auto* link = reinterpret_cast<EvPoolLink*>(node);
    *kick = link->kick != 0;
    return link->record;
}

bool EvEventT::BeginDispatch()
{
    Lock();
    clear_bits(&dispatch, BTK_EV_QUEUED);
    if (!IsArmed()) {
        const bool release = m_dispatch_ref;
        m_dispatch_ref = false;
        end_idle_locked(release);
        return false;
    }
    set_bits(&status, BTK_EV_STATUS_RUNNING);
    clear_bits(&status, BTK_EV_STATUS_WORK);
    m_running_thread = plat_current_thread_id();
    Unlock();
    return true;
}

void EvEventT::Dispatch(int32_t reason)
{
    if (ThreadMode() == 0) {
        clear_bits(&status, BTK_EV_STATUS_RUNNING);
        Lock();
        set_bits(&dispatch, BTK_EV_QUEUED);
        Unlock();
        dispatcher->Post(this);
        return;
    }
    set_bits(&dispatch, BTK_EV_OWN_THREAD);
    m_own_thread_reason = reason;
    btkThread* thread = btkThread::Create();
    const btkThreadStartAttributes attributes{BTK_THREAD_ATTR_VALID, 0, 0};
    const bool started =
        thread != nullptr &&
        thread->Configure([](void* record) {
            auto* self = static_cast<EvEventT*>(record);
            self->Complete(self->m_own_thread_reason);
        }, this, nullptr) &&
        thread->Start(&attributes) == E_OK;
    if (thread != nullptr)
        thread->Release();
    if (!started)
        Complete(reason);
}

void EvEventT::Complete(int32_t reason)
{
    btkRefCountable* held = nullptr;
    const int64_t call_argument = hold_argument(this, &held);
    try {
        callback(handler, reason, current, call_argument);
    } catch (...) {
        // A failing callback's record counts as handled.
    }
    let_go(held);
    CompleteDispatch(false);
}

void EvEventT::deliver_notification_locked(uint16_t arm_count)
{
    if ((dispatch & BTK_EV_NOTIFY_PENDING) != 0) {
        clear_bits(&dispatch, BTK_EV_NOTIFY_PENDING);
        (void)handler->OnNotification(arm_count);
    }
}

void EvEventT::CompleteDispatch(bool locked)
{
    if (!locked)
        Lock();
    clear_bits(&status, BTK_EV_STATUS_RUNNING);
    m_running_thread = 0;
    // The counter the dispatch ends with decides; the word starts afresh.
    const uint16_t count = dispatch & BTK_EV_ARM_MASK;
    clear_bits(&dispatch, BTK_EV_QUEUED | BTK_EV_ARM_MASK | BIT4);
    const bool armed = (count & 1) != 0;
    const bool disarmed = count != 0 && !armed;
    bool release = false;
    bool reschedule = false;
    if ((low_flags & BTK_EV_PROXY) == 0) {
        deliver_notification_locked(count);
        reschedule = armed;
    } else if (dispatcher_queue == nullptr) {
        // A proxy stays scheduled unless it was disarmed: idle, it is
        // armed again.
        if (disarmed) {
            deliver_notification_locked(count);
        } else {
            (void)handler->OnIdle(1);
            if (!m_dispatch_ref) {
                handler->AddRef();
                m_dispatch_ref = true;
            }
            reschedule = true;
        }
    } else {
        Unlock();
        btk_fatal(nullptr, "EvEventT::CompleteDispatch", __FILE__, __LINE__);
        Lock();
        if (armed) {
            set_bits(&dispatch, 1);
        } else if (dispatcher_queue->ThreadId() == plat_current_thread_id()) {
            deliver_notification_locked(count);
            dispatcher_queue->Post(this);
        } else {
            bump_counter(&dispatch);
            set_bits(&dispatch, BTK_EV_QUEUED);
            dispatcher_queue->Post(this);
            clear_bits(&dispatch, BTK_EV_OWN_THREAD);
            end_idle_locked(false);
            return;
        }
    }
    if (reschedule) {
        // Armed anew: counter 1, and a passed deadline starts the next
        // period or ends a one-shot wait.
        clear_bits(&dispatch, BTK_EV_OWN_THREAD | BTK_EV_QUEUED);
        set_bits(&dispatch, 1);
        const int64_t due = deadline;
        if (due != 0 && due <= btk_ev_now())
            __atomic_store_n(&deadline, timeout != 0 ? btkEv::RoundDeadline(btk_ev_now() + timeout) : 0, __ATOMIC_RELEASE);
        schedule_locked(&release);
    } else if (m_dispatch_ref) {
        m_dispatch_ref = false;
        release = true;
    }
    clear_bits(&dispatch, BTK_EV_OWN_THREAD);
    end_idle_locked(release);
}

void EvEventT::end_idle_locked(bool release)
{
    if ((dispatch & BTK_EV_IDLE_WAIT) != 0 && idle_cond != nullptr) {
        clear_bits(&dispatch, BTK_EV_IDLE_WAIT);
        btk_cond_broadcast(idle_cond);
    }
    // The last reference may end the handler and this record with it.
    btkEvBaseHandler* owner = handler;
    Unlock();
    if (release)
        owner->Release();
}

// ---- EvQueueEventT --------------------------------------------------------------------------

EvQueueEventT::EvQueueEventT(uint32_t flags, int32_t thread_mode, bool synchronous_)
    : EvEventT(-1, flags | BTK_EV_QUEUE, nullptr, thread_mode), queue(this), synchronous(synchronous_ ? 1 : 0)
{
}

EvQueueEventT::~EvQueueEventT()
{
    if (m_put_back != nullptr)
        btk_ntf_release_record(m_put_back);
    while (m_top > 0) {
        m_stack[m_top]->LetGo(this);
        m_stack[m_top--]->Release();
    }
    if (waiter_cond != nullptr) {
        btk_cond_destroy(waiter_cond);
        btk_pvt_free(waiter_cond);
    }
}

void EvQueueEventT::Wake()
{
    Lock();
    set_bits(&status, BTK_EV_STATUS_WORK);
    // On its dispatcher's own thread, outside a dispatch, the record runs
    // at once.
    if (ThreadMode() == 0 && dispatcher != nullptr && waiter_waits == 0 && (status & BTK_EV_STATUS_RUNNING) == 0 &&
        dispatcher->ThreadId() == plat_current_thread_id()) {
        btkEvDispatcher* own = dispatcher;
        Unlock();
        if (own->DispatchNow(this, BTK_EV_REASON_RECORD))
            return;
        Lock();
    }
    if (waiter_waits != 0) {
        if (waiter_cond != nullptr)
            btk_cond_broadcast(waiter_cond);
    } else if ((dispatch & BTK_EV_QUEUED) != 0) {
        WakeHolder();
    } else if (ThreadMode() != 0 && IsArmed() && (status & BTK_EV_STATUS_RUNNING) == 0) {
        // An armed queue record waiting for work goes to the pool once the
        // mutex is left: the worker it wakes begins by taking the mutex.
        bool release = false;
        PoolPost later;
        schedule_locked(&release, &later);
        Unlock();
        post_later(later);
        return;
    }
    Unlock();
}

btkNtfRecord* EvQueueEventT::TakeNext()
{
    if (m_put_back != nullptr) {
        btkNtfRecord* record = m_put_back;
        m_put_back = nullptr;
        return record;
    }
    for (;;) {
        if (m_top > 0) {
            btkNtfSideQueue* side = m_stack[m_top];
            if (!side->SetOwner(this, false)) {
                --m_top; // released by SetOwner
                continue;
            }
            btkNtfRecord* record = side->PopRecord();
            if (record != nullptr)
                return record;
            --m_top;
            (void)side->SetOwner(nullptr, false);
            continue;
        }
        btkNtfRecord* record = queue.PopRecord();
        if (record == nullptr)
            return nullptr;
        if ((btk_ntf_flags(record) & BTK_NTF_MARKER) == 0)
            return record;
        auto* side = static_cast<btkNtfSideQueue*>(record->nested);
        side->ReturnMarker(record);
        if (m_top + 1 < STACK_SIZE)
            m_stack[++m_top] = side;
        else
            side->Release(); // too deep: its next record brings a new marker
    }
}

namespace {

thread_local EvQueueEventT* t_draining = nullptr; // the innermost drain on the thread

} // namespace

void EvQueueEventT::LetGoOfSideQueuesOfThread()
{
    for (EvQueueEventT* record = t_draining; record != nullptr; record = record->m_outer_drain)
        if (record->m_top > 0)
            record->m_stack[record->m_top]->LetGo(record);
}

void EvQueueEventT::DrainQueue(int32_t reason)
{
    m_outer_drain = t_draining;
    t_draining = this;
    if ((reason & BTK_EV_REASON_TIMEOUT) != 0) {
        btkRefCountable* held = nullptr;
        const int64_t call_argument = hold_argument(this, &held);
        try {
            callback(handler, reason, nullptr, call_argument);
        } catch (...) {
        }
        let_go(held);
    }
    // A record without the proxy flag is one-shot: after a record it counts
    // as disarmed while the next one runs (its callback may arm it again);
    // when the queue then runs empty it stays armed after all.
    const bool one_shot = (low_flags & (BTK_EV_PROXY | BTK_EV_PASSIVE)) == 0;
    bool cleared = false;
    for (;;) {
        btkNtfRecord* record = TakeNext();
        if (record == nullptr) {
            if (cleared) {
                Lock();
                if ((dispatch & BTK_EV_ARM_MASK) == 0)
                    set_bits(&dispatch, 1);
                Unlock();
            }
            break;
        }
        current = record;
        btkRefCountable* held = nullptr;
        const int64_t record_argument = record->argument == -1 ? hold_argument(this, &held) : record->argument;
        bool handled = true;
        try {
            handled = callback(handler, BTK_EV_REASON_RECORD, record, record_argument);
        } catch (...) {
            handled = true;
        }
        let_go(held);
        if (handled && (btk_ntf_flags(record) & BTK_NTF_CLEAR_DATA) != 0)
            record->data = nullptr;
        current = nullptr;
        btk_ntf_release_record(record);
        Lock();
        const bool armed = IsArmed();
        const bool ran_disarmed = cleared;
        cleared = armed && one_shot;
        if (cleared)
            clear_bits(&dispatch, BTK_EV_ARM_MASK | BIT4);
        if (!armed && (low_flags & BTK_EV_PASSIVE) == 0) {
            // Not armed again after a record that ran disarmed: when that
            // record emptied the queue, the handler stays armed after all.
            if (ran_disarmed && (dispatch & BTK_EV_ARM_MASK) == 0) {
                Unlock();
                btkNtfRecord* next = TakeNext();
                Lock();
                if (next == nullptr) {
                    if ((dispatch & BTK_EV_ARM_MASK) == 0)
                        set_bits(&dispatch, 1);
                    Unlock();
                    break;
                }
                PutBack(next);
            }
            // Stopped, or not armed again: what is left waits for the next arm.
            set_bits(&status, BTK_EV_STATUS_WORK);
            Unlock();
            if (m_top > 0)
                m_stack[m_top]->LetGo(this);
            break;
        }
        Unlock();
    }
    t_draining = m_outer_drain;
    m_outer_drain = nullptr;
    btk_ntf_drain_free_list();
}

void EvQueueEventT::Complete(int32_t reason)
{
    DrainQueue(reason);
    CompleteDispatch(false);
}

// ---- Entry points on records ------------------------------------------------------------------

bool btkEv::Arm(btkEvBaseHandler* handler, const btkTimeValue* time_value, bool absolute)
{
    if (handler == nullptr)
        return false;
    EvEventT* record = handler->Record();
    bool release = false;
    record->Lock();
    const bool armed = record->arm_locked(time_value, absolute, &release);
    record->Unlock();
    if (release)
        handler->Release();
    return armed;
}

void btkEv::Stop(btkEvBaseHandler* handler, bool synchronous)
{
    if (handler == nullptr)
        return;
    EvEventT* record = handler->Record();
    record->Lock();
    // A one-shot queue record runs its later records of a burst with the
    // counter cleared; a stop then leaves it disarmed (counter 2), so that
    // the dispatch does not arm it again when its queue runs empty.
    const bool one_shot_run = (record->dispatch & BTK_EV_ARM_MASK) == 0 &&
                              (record->status & BTK_EV_STATUS_RUNNING) != 0 &&
                              (record->low_flags & (BTK_EV_QUEUE | BTK_EV_PROXY)) == BTK_EV_QUEUE;
    if ((!record->IsArmed() && !one_shot_run) || (record->low_flags & BTK_EV_PASSIVE) != 0) {
        record->Unlock();
        return;
    }
    if (one_shot_run) {
        clear_bits(&record->dispatch, BTK_EV_ARM_MASK | BIT4);
        set_bits(&record->dispatch, 2);
    } else {
        bump_counter(&record->dispatch);
    }
    bool release = false;
    if ((record->dispatch & BTK_EV_QUEUED) != 0) {
        // Its dispatcher finds it disarmed and lets the reference go.
        record->WakeHolder();
    } else if ((record->status & BTK_EV_STATUS_RUNNING) != 0) {
        if (synchronous && record->m_running_thread != plat_current_thread_id()) {
            record->Unlock();
            WaitIdle(record);
            return;
        }
    } else if (record->m_dispatch_ref) {
        record->m_dispatch_ref = false;
        release = true;
    }
    record->Unlock();
    if (release)
        handler->Release();
}

void btkEv::WaitIdle(EvEventT* record)
{
    const btkNtfWakeScope::Pause pause;
    record->Lock();
    while ((record->status & BTK_EV_STATUS_RUNNING) != 0 || (record->dispatch & BTK_EV_QUEUED) != 0) {
        if (record->m_running_thread == plat_current_thread_id())
            break;
        if (record->idle_cond == nullptr && btk_cond_create(&record->idle_cond, 0) != 0)
            break;
        set_bits(&record->dispatch, BTK_EV_IDLE_WAIT);
        btk_cond_wait(record->idle_cond, &record->mutex);
    }
    record->Unlock();
}

bool btkEv::BindDispatcher(btkEvBaseHandler* handler, btkEvDispatcher* dispatcher)
{
    if (handler == nullptr)
        return false;
    EvEventT* record = handler->Record();
    record->Lock();
    if (record->ThreadMode() != 0 || record->dispatcher != nullptr) {
        record->Unlock();
        return false;
    }
    if (dispatcher == nullptr) {
        btkAsyncoreCtx* context = btk_ev_context();
        dispatcher = context != nullptr ? context->default_dispatcher : nullptr;
    }
    record->dispatcher = dispatcher;
    record->Unlock();
    if (dispatcher == nullptr)
        return false;
    return handler->OnStart();
}

btkEvDispatcher* btkEv::GetDispatcher(btkEvBaseHandler* handler)
{
    if (handler == nullptr || handler->Record()->ThreadMode() != 0)
        return nullptr;
    return handler->Record()->dispatcher;
}

int32_t btkEv::GetThreadMode(btkEvBaseHandler* handler)
{
    return handler != nullptr ? handler->Record()->ThreadMode() : 0;
}

void btkEv::SetUserObject(btkEvBaseHandler* handler, btkRefCountable* object)
{
    if (handler == nullptr)
        return;
    if (object != nullptr)
        object->AddRef();
    EvEventT* record = handler->Record();
    record->Lock();
    const int64_t old = record->argument;
    const btk_ev_release_fn old_release = record->argument_release;
    record->argument = reinterpret_cast<int64_t>(object);
    record->argument_release = object != nullptr ? release_held_object : nullptr;
    record->Unlock();
    if (old_release != nullptr)
        old_release(reinterpret_cast<void*>(old), nullptr);
}
