// Test harness of the event machinery: the dispatcher, pool and bus receiver
// that the system itself never makes. Their threads are the thread
// library's, so a process that uses them switches threading on. A TestDispatcher runs the records bound
// to it on one thread (its own, or the test's thread driving RunLoop), in
// deadline order; a TestPool is a btkThrPool whose workers drain the wait,
// event and bus queues, run records of thread mode 1 (and hand those of mode
// 2 to threads of their own) and deliver bus
// records to the handlers subscribed with SubscribeHandler (same id and
// source). EventContextScope installs them in
// the event context for one test.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/plat_sync.h"
#include "platform/plat_thread.h"
#include "platform/plat_waitset.h"
#include "zarevud/asyncore/btk_asyncore.h"
#include "zarevud/asyncore/srcaevents/btkevbus.h"
#include "zarevud/asyncore/srcaevents/btkevhandler.h"
#include "zarevud/asyncore/srcthreads/btkthread.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"
#include "zarevud/baselib/threadlibsrc/thrthread.h"
#include "zarevud/rtlcore/srcmtbase/btk_mpscq.h"
#include "zarevud/baselib/srcsys/btkbaselib.h"
#include "zarevud/rtlcore/btk_errors.h"

namespace ev_harness {

inline int64_t now_filetime()
{
    return static_cast<int64_t>(btk_get_system_filetime());
}

// Input on the handles (descriptors) of waiting records, wakes and a
// timer, in one input set that idle threads wait on: a record's descriptor
// is armed when the record starts waiting and is reported once, to one
// waiting thread; a wake (new work, a kick, a stop) and the timer (the
// earliest deadline) likewise wake one. A descriptor the set refuses (not
// open, a plain file) is tested on every pass instead, at least every
// 2 ms. The owner's mutex guards everything but the wait itself and Wake.
class InputWatch {
public:
    InputWatch()
        : m_set(plat_input_set_create()), m_wake(plat_wait_event_create(false, false)),
          m_timer(plat_waitable_timer_create(false))
    {
        if (m_set != nullptr && (m_wake < 0 || m_timer < 0 || !plat_input_set_arm(m_set, m_wake, WAKE_KEY))) {
            plat_input_set_close(m_set);
            m_set = nullptr;
        }
    }
    ~InputWatch()
    {
        plat_input_set_close(m_set);
        plat_wait_handle_close(m_wake);
        plat_wait_handle_close(m_timer);
    }
    InputWatch(const InputWatch&) = delete;
    InputWatch& operator=(const InputWatch&) = delete;

    // Whether waits block in the set; without one the owner sleeps in
    // slices of its own.
    [[nodiscard]] bool Usable() const { return m_set != nullptr; }
    // Watches the descriptor of a record that starts waiting; false when
    // it must be tested instead. A report of an earlier arm goes stale.
    bool Arm(int64_t descriptor)
    {
        if (m_set == nullptr || descriptor < 0 || descriptor > INT_MAX)
            return false;
        const uint32_t serial = ++m_serials[descriptor];
        return plat_input_set_arm(m_set, descriptor, (static_cast<uint64_t>(serial) << 32) | uint64_t(descriptor));
    }
    // One waiting thread (or the next to wait) wakes. Any thread, also
    // without the mutex.
    void Wake()
    {
        if (m_set != nullptr && !m_wake_pending.exchange(true))
            (void)plat_wait_event_set(m_wake);
    }
    // One waiting thread wakes at the file time due (or earlier).
    void WakeAt(int64_t due)
    {
        if (m_timer_due == 0 || due < m_timer_due)
            set_timer(due);
    }
    // Without the mutex: waits at most milliseconds (-1: no limit) and
    // answers the keys reported, or -1 when the set cannot wait.
    int32_t Wait(uint64_t* keys, int32_t capacity, int64_t milliseconds)
    {
        if (m_set == nullptr)
            return -1;
        const uint32_t limit = milliseconds < 0 ? PLAT_INFINITE : static_cast<uint32_t>(std::min<int64_t>(milliseconds, INT_MAX));
        return plat_input_set_wait(m_set, keys, capacity, limit);
    }
    // With the mutex again after a wait: takes a reported key. A wake or the
    // timer is spent (the wake is watched again); a descriptor's key
    // answers the descriptor, or -1 when the report is stale.
    int64_t Take(uint64_t key)
    {
        if (TakeWake(key))
            return -1;
        if (key == TIMER_KEY) {
            (void)plat_wait_event_reset(m_timer); // reads the expiry count
            m_timer_due = 0;
            m_timer_armed = false;
            return -1;
        }
        const int64_t descriptor = static_cast<int64_t>(key & 0xFFFFFFFFu);
        const auto found = m_serials.find(descriptor);
        return found != m_serials.end() && found->second == static_cast<uint32_t>(key >> 32) ? descriptor : -1;
    }

    // Also without the mutex: true for the wake's key, and the wake is spent
    // and watched again. The event is reset before the flag clears: a wake
    // in between is seen by the caller's look at the work (which follows),
    // one after sets the event anew.
    bool TakeWake(uint64_t key)
    {
        if (key != WAKE_KEY)
            return false;
        (void)plat_wait_event_reset(m_wake);
        m_wake_pending.store(false);
        (void)plat_input_set_arm(m_set, m_wake, WAKE_KEY);
        return true;
    }

private:
    // Sets the timer; its entry in the set is armed again only after it
    // was reported (an armed entry sees the new time).
    void set_timer(int64_t due)
    {
        if (m_set == nullptr || !plat_waitable_timer_set(m_timer, due, 0))
            return;
        if (!m_timer_armed)
            m_timer_armed = plat_input_set_arm(m_set, m_timer, TIMER_KEY);
        m_timer_due = due;
    }

    // Keys of descriptors have a serial of 1 or more in their upper half.
    static constexpr uint64_t WAKE_KEY = 0;
    static constexpr uint64_t TIMER_KEY = 1;

    PlatInputSet* m_set;
    int64_t m_wake;  // an event set by Wake, watched under WAKE_KEY
    int64_t m_timer; // a timer set by WakeAt, watched under TIMER_KEY while due
    std::unordered_map<int64_t, uint32_t> m_serials; // the latest arm of each descriptor
    std::atomic<bool> m_wake_pending{false};         // the wake is set and not yet taken
    int64_t m_timer_due = 0;                         // when the timer is due (0: not set)
    bool m_timer_armed = false;                      // its entry waits to be reported
};

// A waiting record: input was reported on its descriptor, or its
// descriptor is tested on every pass.
struct WaitingRecord {
    EvEventT* record;
    bool input = false;
    bool tested = false;
};

// Why a waiting record is ready now (0: not yet); a record waiting only
// for input or a later deadline is not. *tests is set for a descriptor
// that is tested rather than watched.
inline int32_t ready_reason(const WaitingRecord& waiting, int64_t now, bool plain_runs, bool* tests)
{
    EvEventT* record = waiting.record;
    const int64_t deadline = record->Deadline();
    int32_t why = 0;
    if (!record->IsArmed())
        why = BTK_EV_REASON_RECORD; // stopped: picked up to let it go
    if (deadline != 0 && deadline <= now)
        why |= BTK_EV_REASON_TIMEOUT;
    if ((record->Status() & BTK_EV_STATUS_WORK) != 0)
        why |= BTK_EV_REASON_RECORD;
    if (plain_runs && why == 0 && deadline == 0 && record->value == -1 &&
        (record->low_flags & (BTK_EV_QUEUE | BTK_EV_TIMER)) == 0)
        why = BTK_EV_REASON_RECORD;
    if (why == 0 && record->value != -1) {
        if (waiting.input)
            why = BTK_EV_REASON_RECORD;
        else if (waiting.tested) {
            *tests = true;
            if (plat_descriptor_has_input(record->value))
                why = BTK_EV_REASON_RECORD;
        }
    }
    return why;
}

// Milliseconds from now until the file time wake (LLONG_MAX: -1, no
// limit), at most 2 when descriptors are tested.
inline int64_t wait_milliseconds(int64_t wake, int64_t now, bool tests)
{
    int64_t milliseconds = wake == LLONG_MAX ? -1 : std::max<int64_t>(0, (wake - now + 9999) / 10000);
    if (tests && (milliseconds < 0 || milliseconds > 2))
        milliseconds = 2;
    return milliseconds;
}

// The records a dispatcher holds, handed out when ready: work waiting,
// deadline passed, a plain record without deadline, or input on its
// handle. Among ready records the earliest deadline goes first. The
// dispatcher's thread waits in the input watch.
class Scheduler {
public:
    void Add(EvEventT* record)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        WaitingRecord waiting{record};
        if (record->value != -1)
            waiting.tested = !m_watch.Arm(record->value);
        m_records.push_back(waiting);
        // A record that only waits for input or a later deadline does not
        // need the waiter now.
        const int64_t deadline = record->Deadline();
        bool tests = false;
        if (ready_reason(waiting, now_filetime(), true, &tests) != 0 || tests ||
            (deadline != 0 && deadline < m_wait_until) || record->value == -1)
            wake_locked();
    }
    void Kick()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        wake_locked();
    }
    void Remove(EvEventT* record)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (size_t i = 0; i < m_records.size(); ++i)
            if (m_records[i].record == record) {
                m_records.erase(m_records.begin() + static_cast<long>(i));
                break;
            }
    }
    // A ready record and its reason, waiting until `until` (file time; -1 no
    // limit) or until interrupt answers true (checked under the lock).
    EvEventT* Take(int64_t until, int32_t* reason, const std::function<bool()>& interrupt)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            if (interrupt && interrupt())
                return nullptr;
            const int64_t now = now_filetime();
            int64_t earliest = LLONG_MAX;
            bool tests = false;
            size_t best = m_records.size();
            int64_t best_key = LLONG_MAX;
            int32_t best_reason = 0;
            for (size_t i = 0; i < m_records.size(); ++i) {
                const int64_t deadline = m_records[i].record->Deadline();
                const int32_t why = ready_reason(m_records[i], now, true, &tests);
                if (deadline > now && deadline < earliest)
                    earliest = deadline;
                if (why != 0 && deadline < best_key) {
                    best = i;
                    best_key = deadline;
                    best_reason = why;
                }
            }
            if (best < m_records.size()) {
                EvEventT* record = m_records[best].record;
                m_records.erase(m_records.begin() + static_cast<long>(best));
                *reason = best_reason;
                return record;
            }
            if (until != -1 && now >= until)
                return nullptr;
            const int64_t wake = until != -1 && until < earliest ? until : earliest;
            const int64_t milliseconds = wait_milliseconds(wake, now, tests);
            m_wait_until = milliseconds < 0 ? LLONG_MAX : now + milliseconds * 10000;
            lock.unlock();
            uint64_t keys[64];
            const int32_t count = m_watch.Wait(keys, 64, milliseconds);
            lock.lock();
            m_wait_until = -1;
            for (int32_t i = 0; i < count; ++i)
                mark_input(m_watch.Take(keys[i]));
            if (count < 0) // no input set: the time passes here
                m_ready.wait_for(lock, std::chrono::milliseconds(milliseconds < 0 || milliseconds > 2 ? 2 : milliseconds));
        }
    }
    std::mutex& Mutex() { return m_mutex; }

private:
    void wake_locked()
    {
        if (m_wait_until != -1)
            m_watch.Wake();
        m_ready.notify_all();
    }
    void mark_input(int64_t descriptor)
    {
        if (descriptor == -1)
            return;
        for (WaitingRecord& waiting : m_records)
            if (waiting.record->value == descriptor)
                waiting.input = true;
    }

    std::mutex m_mutex;
    std::condition_variable m_ready; // only when no input set can be had
    InputWatch m_watch;
    std::vector<WaitingRecord> m_records;
    int64_t m_wait_until = -1; // while the waiter waits: when it wakes (file time; LLONG_MAX none)
};

// A thread of the thread library (threading switched on) that runs body.
class LibraryThread {
public:
    explicit LibraryThread(std::function<void()> body) : m_body(std::move(body))
    {
        if (!thrEnableThreading())
            return;
        m_thread.SetFunction([](thrThread* thread) { (*reinterpret_cast<std::function<void()>*>(thread->Argument()))(); });
        m_thread.SetArgument(reinterpret_cast<uintptr_t>(&m_body));
        m_started = thrThread::StartDefault(&m_thread, THR_MODE_JOINABLE);
    }
    ~LibraryThread() { Join(); }
    LibraryThread(const LibraryThread&) = delete;
    LibraryThread& operator=(const LibraryThread&) = delete;
    void Join()
    {
        if (m_started)
            thrThread::Join(&m_thread);
        m_started = false;
    }
    bool Started() const { return m_started; }

private:
    std::function<void()> m_body;
    thrCThread m_thread;
    bool m_started = false;
};

inline void run_record(EvEventT* record, int32_t reason)
{
    if (record->BeginDispatch())
        record->Complete(reason);
}

// A dispatcher of thread mode 0.
class TestDispatcher : public btkEvDispatcher {
public:
    // With own_thread a thread of its own runs the loop; otherwise the
    // constructing thread is the dispatcher's and drives RunLoop.
    explicit TestDispatcher(bool own_thread)
    {
        if (!own_thread) {
            m_thread_id = plat_current_thread_id();
            return;
        }
        std::promise<uint32_t> started;
        std::future<uint32_t> id = started.get_future();
        m_thread = std::make_unique<LibraryThread>([this, &started] {
            m_thread_id = plat_current_thread_id();
            started.set_value(m_thread_id);
            (void)RunLoop(-1);
        });
        m_thread_id = m_thread->Started() ? id.get() : 0;
    }
    ~TestDispatcher() override
    {
        {
            std::lock_guard<std::mutex> lock(m_scheduler.Mutex());
            m_stopping = true;
        }
        m_scheduler.Kick();
        m_thread.reset();
    }

    int32_t RunsLoop() override { return 1; }
    uint32_t ThreadId() override { return m_thread_id; }
    void Post(EvEventT* record) override { m_scheduler.Add(record); }
    void Wake(EvEventT*) override { m_scheduler.Kick(); }
    void Unlink(EvEventT* record) override { m_scheduler.Remove(record); }
    bool DispatchNow(EvEventT* record, int32_t reason) override
    {
        if (m_dispatching)
            return false;
        m_scheduler.Remove(record);
        dispatch(record, reason);
        return true;
    }
    int32_t RunLoop(int32_t milliseconds) override
    {
        const int64_t until = milliseconds < 0 ? -1 : now_filetime() + static_cast<int64_t>(milliseconds) * 10000;
        for (;;) {
            if (CheckWaitTests())
                return 0;
            run_tasks();
            int32_t reason = 0;
            EvEventT* record = m_scheduler.Take(until, &reason, [this] { return m_stopping || !m_tasks.empty(); });
            if (record != nullptr) {
                dispatch(record, reason);
                continue;
            }
            if (m_stopping)
                return 1;
            if (!has_tasks() && until != -1 && now_filetime() >= until)
                return E_TIMEDOUT;
        }
    }
    // Dispatches what is ready now on the calling (dispatcher) thread.
    void RunUntilIdle() { (void)RunLoop(0); }
    // Runs task on the dispatcher's thread and waits for it.
    void Call(std::function<void()> task)
    {
        if (plat_current_thread_id() == m_thread_id) {
            task();
            return;
        }
        bool done = false;
        std::condition_variable finished;
        std::unique_lock<std::mutex> lock(m_scheduler.Mutex());
        m_tasks.push_back([&] {
            task();
            std::lock_guard<std::mutex> inner(m_scheduler.Mutex());
            done = true;
            finished.notify_all();
        });
        lock.unlock();
        m_scheduler.Kick();
        lock.lock();
        finished.wait(lock, [&] { return done; });
    }

private:
    void dispatch(EvEventT* record, int32_t reason)
    {
        m_dispatching = true;
        run_record(record, reason);
        m_dispatching = false;
    }
    bool has_tasks()
    {
        std::lock_guard<std::mutex> lock(m_scheduler.Mutex());
        return !m_tasks.empty();
    }
    void run_tasks()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard<std::mutex> lock(m_scheduler.Mutex());
                if (m_tasks.empty())
                    return;
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
    }

    Scheduler m_scheduler;
    std::unique_ptr<LibraryThread> m_thread;
    uint32_t m_thread_id = 0;
    bool m_stopping = false;
    bool m_dispatching = false; // only the dispatcher's thread looks at it
    std::deque<std::function<void()>> m_tasks;
};

// The event context's pool: a btkThrPool over three queues (wait, event,
// bus) that its workers drain. Records from the wait queue wait in a list
// until ready (as a dispatcher's would); records from the event queue run at
// once; kicks make the workers look at the waiting records again; bus
// records go to the bus receiver, which delivers them to the handlers
// subscribed with SubscribeHandler (same id and source), one record after
// the other in the order posted (one worker receives at a time, so that a
// subscription takes effect before what is published after it and a
// removal before what follows it). Idle workers wait
// together in the input watch: input on a waiting record's descriptor, the
// earliest deadline or a wake for new work wakes one of them, which runs
// what it finds. New work wakes an idle worker only when no worker is
// looking for work already (that one finds it), and a worker looking for
// work takes a record of the event queue straight from the queue, without
// the pool's lock, while nothing else waits in the pool (its lists, the
// other queues, a deadline passed): the same record that a look under the
// lock would have run first.
class TestPool {
public:
    explicit TestPool(int workers)
        : m_wait(this), m_event(this), m_bus_queue(this), m_pool(new btkThrPool(nullptr, &m_wait, &m_event, &m_bus_queue))
    {
        for (int i = 0; i < workers; ++i)
            m_workers.push_back(std::make_unique<LibraryThread>([this] { work(); }));
    }
    ~TestPool()
    {
        Stop();
        for (btkNtfRecord* record : m_bus)
            btk_ntf_release_record(record);
        for (Subscription& subscription : m_subscriptions)
            subscription.target->Release();
        delete m_pool;
    }
    btkThrPool* Pool() const { return m_pool; }
    // The workers run what is ready and end (the pool stays, idle); for
    // users whose last work reads the event context before it goes.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
            m_watch.Wake(); // each worker that ends wakes the next
        }
        m_slices.notify_all();
        m_workers.clear();
    }
    // Stop, then waits (at most 10 s) until no library thread runs: records
    // of thread mode 2 run on threads of their own, whose last steps may
    // still post to the pool's queues. For users that start no thread of
    // their own that outlives them.
    void StopAndAwaitThreads()
    {
        Stop();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (thrRunningThreadCount() != 0 && std::chrono::steady_clock::now() < until)
            plat_yield();
    }

    // Bus records that reached the receiver (published, posted, subscribed).
    int32_t BusRecordsSeen()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bus_seen;
    }

private:
    // A queue whose every push into it empty wakes the workers (also while
    // a worker takes the event queue's records one at a time, which leaves
    // the queue empty between them without a look that finds it so). A
    // record that a worker runs and that schedules itself again as its
    // dispatch ends wakes nobody: that worker looks at the queues next.
    class WakingQueue : public btkMPSCQueueBase {
    public:
        explicit WakingQueue(TestPool* pool) : m_owner(pool) {}
        int32_t OnWake(btkMPSCNode* node) override
        {
            return t_running_pool == m_owner && t_running_link == node ? 0 : 1;
        }
        int32_t OnFirstPush(btkMPSCNode* node, bool* notify) override
        {
            *notify = true;
            return OnWake(node);
        }
        void Notify(int32_t result) override
        {
            if (result == 1)
                m_owner->kick();
        }
        // Any thread: whether nodes wait (or the consumer takes the last
        // one now). A push is seen once its exchange of the tail is.
        bool Holds() const { return __atomic_load_n(&tail, __ATOMIC_SEQ_CST) != &stub; }
        // Consumer only: nodes wait behind the one just taken. A push that
        // met a pop of the last node putting the stub back lies there while
        // the tail shows the stub (Holds says empty), and it woke nobody.
        bool Behind() const { return head != &stub; }

    private:
        TestPool* m_owner;
    };
    // Holds the event queue's consumer side; held for pops only.
    class EventTaker {
    public:
        explicit EventTaker(std::atomic<bool>& taken) : m_taken(taken)
        {
            while (m_taken.exchange(true, std::memory_order_acquire))
                plat_yield();
        }
        ~EventTaker() { m_taken.store(false, std::memory_order_release); }
        EventTaker(const EventTaker&) = delete;
        EventTaker& operator=(const EventTaker&) = delete;

    private:
        std::atomic<bool>& m_taken;
    };
    struct Subscription {
        int64_t id;
        void* source;
        btkEvHandler* target;
        int64_t argument;
    };
    struct Work {
        EvEventT* record = nullptr;
        int32_t reason = 0;
        btkNtfRecord* bus = nullptr;
    };

    // The record a worker of which pool runs now (its pool link).
    static inline thread_local const TestPool* t_running_pool = nullptr;
    static inline thread_local const btkMPSCNode* t_running_link = nullptr;

    // Work arrived (pushed before the call): unless a worker looks for work
    // now, an idle worker wakes; busy workers look at the queues before
    // they wait again. No lock: a worker stops looking (counted idle
    // first) before its last look at the queues, so either it finds the
    // work or this finds nobody looking and it idle. (Work a running record
    // posts wakes one too, although its own worker may take it first: on a
    // busy machine whichever gets a processor first runs it.)
    void kick()
    {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (m_searching.load() == 0)
            wake_idle();
    }
    void wake_idle()
    {
        if (m_idle.load() == 0)
            return;
        m_watch.Wake();
        m_slices.notify_one();
    }

    // With the mutex held: empties the three queues (one consumer at a time).
    void drain_queues()
    {
        btkMPSCNode* node = nullptr;
        while (m_bus_queue.Pop(&node))
            m_bus.push_back(reinterpret_cast<btkNtfRecord*>(node));
        {
            EventTaker taker(m_event_taker);
            while (m_event.Pop(&node)) {
                bool kick = false;
                EvEventT* record = btk_ev_record_of_node(node, &kick);
                if (kick)
                    m_kicks.push_back(record);
                else
                    m_ready.push_back(Work{record, BTK_EV_REASON_RECORD, nullptr});
            }
        }
        while (m_wait.Pop(&node)) {
            bool kick = false;
            WaitingRecord waiting{btk_ev_record_of_node(node, &kick)};
            if (waiting.record->value != -1)
                waiting.tested = !m_watch.Arm(waiting.record->value);
            m_waiting.push_back(waiting);
        }
        publish_lists();
    }

    // With the mutex held: tells the workers looking without the lock
    // whether the lists hold work to run first.
    void publish_lists() { m_listed.store(!m_ready.empty() || bus_ready() || !m_kicks.empty()); }

    // Without the mutex: a record of the event queue, when it is the only
    // place where work waits (the lists hold none, the wait and bus queues
    // nothing, no deadline has passed), so that a look under the lock
    // would have run this record first. A kick taken goes to the lists, and
    // the caller looks under the lock.
    bool take_event(Work* item)
    {
        if (m_listed.load() || !m_event.Holds() || m_wait.Holds() || m_bus_queue.Holds())
            return false;
        const int64_t due = m_due.load();
        if (due != LLONG_MAX && now_filetime() >= due)
            return false;
        btkMPSCNode* node = nullptr;
        bool stranded = false;
        {
            EventTaker taker(m_event_taker);
            if (!m_event.Pop(&node))
                return false;
            stranded = m_event.Behind() && !m_event.Holds();
        }
        // Work pushed while the last record was taken woke nobody and no
        // look at Holds sees it: an idle worker wakes and takes it under the
        // lock.
        if (stranded)
            wake_idle();
        bool kick = false;
        EvEventT* record = btk_ev_record_of_node(node, &kick);
        if (kick) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_kicks.push_back(record);
            publish_lists();
            return false;
        }
        *item = Work{record, BTK_EV_REASON_RECORD, nullptr};
        return true;
    }

    // A worker stops looking for work to run what it took. Pushes that
    // found it looking woke nobody: when it was the last one looking and
    // work waits still, an idle worker wakes for it.
    void stop_searching()
    {
        if (m_searching.fetch_sub(1) != 1)
            return;
        if (m_listed.load() || m_event.Holds() || m_wait.Holds() || m_bus_queue.Holds())
            wake_idle();
    }

    // With the mutex held: moves ready waiting records to the ready list and
    // answers the earliest deadline (or -1) and whether descriptors are tested.
    int64_t scan_waiting(bool* tests)
    {
        const int64_t now = now_filetime();
        int64_t earliest = -1;
        for (size_t i = 0; i < m_waiting.size();) {
            const int64_t deadline = m_waiting[i].record->Deadline();
            const int32_t why = ready_reason(m_waiting[i], now, false, tests);
            if (why != 0) {
                m_ready.push_back(Work{m_waiting[i].record, why, nullptr});
                m_waiting.erase(m_waiting.begin() + static_cast<long>(i));
                continue;
            }
            if (deadline > now && (earliest == -1 || deadline < earliest))
                earliest = deadline;
            ++i;
        }
        return earliest;
    }

    // With the mutex held (left during the wait): waits in the input watch
    // until input, a wake or the timer set for the earliest deadline, and
    // marks the waiting records whose descriptors had input. A worker woken
    // only for new work takes a record of the event queue as a worker
    // looking for work without the lock does; true then, with the record in
    // *item and the mutex not held.
    bool wait_idle(std::unique_lock<std::mutex>& lock, int64_t earliest, bool tests, Work* item)
    {
        if (tests) {
            const int64_t slice = now_filetime() + 20000; // tested descriptors: every 2 ms
            earliest = earliest == -1 || slice < earliest ? slice : earliest;
        }
        // Counted idle first, then no longer looking, then a last look at
        // the queues (see kick); looking again before counted idle no more.
        m_idle.fetch_add(1);
        m_searching.fetch_sub(1);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        const size_t waiting = m_waiting.size();
        drain_queues();
        if (!m_ready.empty() || bus_ready() || !m_kicks.empty() || m_waiting.size() != waiting) {
            m_searching.fetch_add(1);
            m_idle.fetch_sub(1);
            return false;
        }
        if (!m_watch.Usable()) {
            const int64_t milliseconds = wait_milliseconds(earliest == -1 ? LLONG_MAX : earliest, now_filetime(), true);
            m_slices.wait_for(lock, std::chrono::milliseconds(milliseconds));
            m_searching.fetch_add(1);
            m_idle.fetch_sub(1);
            return false;
        }
        if (tests)
            m_watch.WakeAt(earliest);
        lock.unlock();
        uint64_t keys[16];
        const int32_t count = m_watch.Wait(keys, 16, -1);
        // Looking before the wake is spent: a push after it wakes nobody.
        m_searching.fetch_add(1);
        bool woken[16] = {};
        bool only_woken = count > 0;
        for (int32_t i = 0; i < count; ++i) {
            woken[i] = m_watch.TakeWake(keys[i]); // outside the lock
            only_woken = only_woken && woken[i];
        }
        if (only_woken && take_event(item)) {
            m_idle.fetch_sub(1);
            return true;
        }
        lock.lock();
        m_idle.fetch_sub(1);
        for (int32_t i = 0; i < count; ++i) {
            if (woken[i])
                continue;
            const int64_t descriptor = m_watch.Take(keys[i]);
            for (WaitingRecord& waiting : m_waiting)
                if (descriptor != -1 && waiting.record->value == descriptor)
                    waiting.input = true;
        }
        return false;
    }

    // With the mutex held: bus records wait and no worker receives one now.
    bool bus_ready() const { return !m_bus.empty() && !m_receiving; }

    void work()
    {
        bool receiver = false; // this worker received the last bus record
        m_searching.fetch_add(1);
        for (;;) {
            Work item;
            std::vector<EvEventT*> kicks;
            if (receiver || !take_event(&item)) {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (receiver) {
                    m_receiving = false;
                    receiver = false;
                }
                for (;;) {
                    drain_queues();
                    kicks.swap(m_kicks);
                    bool tests = false;
                    const int64_t earliest = scan_waiting(&tests);
                    if (earliest != -1)
                        m_watch.WakeAt(earliest); // for the idle workers
                    int64_t due = earliest == -1 ? LLONG_MAX : earliest;
                    if (tests)
                        due = std::min(due, now_filetime() + 20000); // tested descriptors: every 2 ms
                    m_due.store(due);
                    if (bus_ready()) {
                        item.bus = m_bus.front();
                        m_bus.pop_front();
                        ++m_bus_seen;
                        m_receiving = true;
                        receiver = true;
                        break;
                    }
                    if (!m_ready.empty()) {
                        item = m_ready.front();
                        m_ready.pop_front();
                        break;
                    }
                    if (!kicks.empty())
                        break;
                    if (m_stopping) {
                        publish_lists();
                        m_searching.fetch_sub(1);
                        wake_idle(); // the next worker ends too
                        return;
                    }
                    if (wait_idle(lock, earliest, tests, &item))
                        break;
                }
                if (lock.owns_lock())
                    publish_lists();
            }
            // More work and nobody else looking: another idle worker wakes for it.
            stop_searching();
            if (item.bus != nullptr) {
                receive(item.bus);
            } else if (item.record != nullptr && item.record->ThreadMode() == 2) {
                own_thread(item.record, item.reason);
            } else if (item.record != nullptr) {
                t_running_pool = this;
                t_running_link = &item.record->pool_link.node;
                run_record(item.record, item.reason);
                t_running_pool = nullptr;
                t_running_link = nullptr;
            }
            for (EvEventT* record : kicks)
                record->TakeKick();
            m_searching.fetch_add(1);
        }
    }

    // Records of thread mode 2 run on a thread of their own.
    static void own_thread(EvEventT* record, int32_t reason)
    {
        if (record->BeginDispatch())
            record->Dispatch(reason);
    }

    // Subscriptions carry the target's queue record; removals are bus
    // records with it; the rest go to the handlers subscribed to their id
    // and source.
    void receive(btkNtfRecord* record)
    {
        std::vector<btkEvHandler*> targets;
        btkEvHandler* unsubscribed = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const int64_t id = btk_ntf_code(record);
            if (record->nested != nullptr) {
                auto* target = static_cast<btkEvHandler*>(static_cast<EvQueueEventT*>(record->nested)->handler);
                if ((btk_ntf_flags(record) & BTK_NTF_BUS) == 0) {
                    m_subscriptions.push_back(Subscription{id, record->source, target, record->argument});
                } else {
                    for (size_t i = 0; i < m_subscriptions.size(); ++i)
                        if (m_subscriptions[i].id == id && m_subscriptions[i].source == record->source &&
                            m_subscriptions[i].target == target) {
                            unsubscribed = target;
                            m_subscriptions.erase(m_subscriptions.begin() + static_cast<long>(i));
                            break;
                        }
                }
            } else {
                for (Subscription& subscription : m_subscriptions)
                    if (subscription.id == id && subscription.source == record->source) {
                        subscription.target->AddRef();
                        targets.push_back(subscription.target);
                    }
            }
        }
        for (btkEvHandler* target : targets) {
            btkNtfRecord* view = btk_ntf_split_record(record);
            if (view != nullptr)
                (void)target->Post(view);
            target->Release();
        }
        if (unsubscribed != nullptr)
            unsubscribed->Release();
        btk_ntf_release_record(record);
    }

    std::mutex m_mutex;
    InputWatch m_watch;
    std::condition_variable m_slices; // idle workers when the watch cannot wait
    std::atomic<int32_t> m_idle{0};   // workers waiting for work (or about to)
    std::atomic<int32_t> m_searching{0}; // workers looking for work, which find what is pushed meanwhile
    std::atomic<bool> m_listed{false};   // the lists hold work to run (see publish_lists)
    std::atomic<int64_t> m_due{LLONG_MAX}; // file time when the waiting records need a look (a deadline, tested descriptors)
    std::atomic<bool> m_event_taker{false}; // a worker pops the event queue
    WakingQueue m_wait;
    WakingQueue m_event;
    WakingQueue m_bus_queue;
    btkThrPool* m_pool;
    std::vector<std::unique_ptr<LibraryThread>> m_workers;
    bool m_stopping = false;
    std::deque<btkNtfRecord*> m_bus;
    bool m_receiving = false; // a worker receives a bus record (the next wait for it)
    std::deque<Work> m_ready;
    std::vector<WaitingRecord> m_waiting;
    std::vector<EvEventT*> m_kicks;
    std::vector<Subscription> m_subscriptions;
    int32_t m_bus_seen = 0;
};

// Starts the core's context for one test and installs a dispatcher, a pool
// and a bus when given; takes them out again (the caller owns them) before
// the context ends. The pool's workers end first: the last steps of objects
// released by the test (letting go of handlers and bus subscriptions) still
// run there and read the context, and the bus may go right after the scope.
class EventContextScope {
public:
    EventContextScope(TestDispatcher* dispatcher, TestPool* pool, btkEvBusImpl* bus) : m_pool(pool)
    {
        (void)btk_asyncore_ctx_start();
        m_context = btk_ev_context();
        if (m_context != nullptr) {
            m_context->default_dispatcher = dispatcher;
            m_context->thread_pool = pool != nullptr ? pool->Pool() : nullptr;
            m_context->event_bus = bus;
        }
    }
    ~EventContextScope()
    {
        if (m_pool != nullptr)
            m_pool->Stop();
        if (m_context != nullptr) {
            m_context->default_dispatcher = nullptr;
            m_context->thread_pool = nullptr;
            m_context->event_bus = nullptr;
            m_context->bus_dispatcher = nullptr;
        }
        btk_asyncore_ctx_release();
    }
    btkAsyncoreCtx* Context() const { return m_context; }

private:
    TestPool* m_pool;
    btkAsyncoreCtx* m_context = nullptr;
};

} // namespace ev_harness
