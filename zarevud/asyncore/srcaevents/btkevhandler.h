// Event handlers and their dispatch records. A handler is a reference-counted
// object bound to a dispatch record (EvEventT) that says how, where and when
// its callback runs: by a dispatcher of thread mode 0 on the dispatcher's
// thread, or through the event context's pool (modes 1 and 2), which takes
// records on its wait queue (records with a deadline or a handle) or its
// event queue (records to run now, and kicks: "look at a waiting record
// again"). btkEvHandler adds a
// queue of notification records and subscriptions (code ranges with a
// callback), btkEvBaseEvent a plain callback, btkEvTimer a time-out. Arm,
// Stop and the other entries of btkEv are thread-safe: each record's mutex
// guards its status and dispatch words; callbacks run without it. The
// dispatchers and pools themselves are supplied by their users through the
// interfaces below.
#pragma once

#include <cstdint>

#include "zarevud/asyncore/srcaevents/btkevqueue.h"
#include "zarevud/baselib/btksync.h"
#include "zarevud/rtlcore/btk_refcount.h"
#include "zarevud/rtlcore/srcmtbase/btk_mpscq.h"
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"

class EvEventT;
class EvQueueEventT;
class btkEvBaseHandler;
class btkEvHandler;
class btkThrPool;

// Dispatch reasons.
constexpr int32_t BTK_EV_REASON_RECORD = 0x04;  // records arrived (or the record is due)
constexpr int32_t BTK_EV_REASON_FAILED = 0x08;  // the handler failed
constexpr int32_t BTK_EV_REASON_TIMEOUT = 0x10; // the time-out passed

// Low flags of a record.
constexpr uint16_t BTK_EV_QUEUE = 0x04;
constexpr uint16_t BTK_EV_TIMER = 0x10;
constexpr uint16_t BTK_EV_INLINE = 0x100;   // inline dispatch allowed
constexpr uint16_t BTK_EV_PROXY = 0x200;    // timers with a time-out, proxies, objects' own handlers
constexpr uint16_t BTK_EV_PASSIVE = 0x1000; // never armed
// Status bits.
constexpr uint16_t BTK_EV_STATUS_WORK = 0x04;
constexpr uint16_t BTK_EV_STATUS_RUNNING = 0x100;
// Dispatch-word bits.
constexpr uint16_t BTK_EV_ARM_MASK = 0x0F;
constexpr uint16_t BTK_EV_OWN_THREAD = 0x400;
constexpr uint16_t BTK_EV_WAITER_MARK = 0x800; // lets the waiters' subscriptions act
constexpr uint16_t BTK_EV_QUEUED = 0x1000;
constexpr uint16_t BTK_EV_NOTIFY_PENDING = 0x2000;
constexpr uint16_t BTK_EV_IDLE_WAIT = 0x4000;

// The file-time epoch in 100-nanosecond units since 1601.
constexpr int64_t BTK_FILETIME_EPOCH_OFFSET = 116444736000000000LL;

// The record callback: (handler, reason, record or null, argument) -> handled.
using btk_ev_record_fn = bool (*)(btkEvBaseHandler* handler, int32_t reason, btkNtfRecord* record, int64_t argument);
// A plain event's callback: (handler, reason, the record's value, record, argument).
using btk_ev_event_fn = bool (*)(btkEvBaseHandler* handler, int32_t reason, int64_t value, btkNtfRecord* record,
                                 int64_t argument);
// A btkEvHandler's own callback and a subscription's callback:
// (handler, reason, code, data object, source, argument or subscription data).
using btk_ev_handler_fn = bool (*)(btkEvHandler* handler, int32_t reason, int64_t code, void* data, void* source,
                                   int64_t argument);
// Releases user data or a subscription's data: (data, source or null).
using btk_ev_release_fn = void (*)(void* data, void* source);
// A call record's function: (handler, data object, source, argument).
using btk_ev_call_fn = bool (*)(btkEvHandler* handler, void* data, void* source, int64_t argument);

// A dispatcher of thread mode 0: one thread that runs the records bound to
// it. Its users supply it; the system makes none.
class btkEvDispatcher {
public:
    virtual ~btkEvDispatcher() = default;
    // 1 when it runs a loop that waiters may drive.
    virtual int32_t RunsLoop() = 0;
    // The id of the thread it dispatches on.
    virtual uint32_t ThreadId() = 0;
    // Takes a record into its lists (any thread); it dispatches it when its
    // work bit is set, its deadline passed, or at once for a plain record.
    virtual void Post(EvEventT* record) = 0;
    // Work arrived for a record it holds.
    virtual void Wake(EvEventT* record) = 0;
    // On its own thread: dispatches the record at once with the reason
    // (taking it out of its lists); false when it is dispatching already.
    virtual bool DispatchNow(EvEventT* record, int32_t reason) = 0;
    // Takes a record out of its lists (only while the record runs).
    virtual void Unlink(EvEventT* record) = 0;
    // Runs its loop on the calling thread until a wait test reports done
    // (0), the time passed (E_TIMEDOUT; negative: no limit) or it ended (1).
    virtual int32_t RunLoop(int32_t milliseconds) = 0;

    // Wait tests: the loop asks them after each dispatch.
    using WaitTest = bool (*)(void* argument);
    bool AddWaitTest(WaitTest test, void* argument);
    void RemoveWaitTest(WaitTest test, void* argument);
    // True when a test reports done.
    bool CheckWaitTests();

private:
    struct Test {
        WaitTest test;
        void* argument;
    };
    Test* m_tests = nullptr;
    int32_t m_test_count = 0;
    int32_t m_test_capacity = 0;
};

// A dispatch frame: on the dispatching thread's stack, innermost first.
struct EvDispatchFrame {
    EvDispatchFrame* outer;
    int64_t low;     // code range of the subscription served; 0..0: any
    int64_t high;
    void* source;    // the subscription's source; null: any
    int64_t user_data;
    btkEvBaseHandler* handler; // null for an inline signal dispatch
    void* object;              // inline signal dispatch: the event object
    btkNtfRecord* deferred;    // records whose release waits for the frame's end
    // An inline signal dispatch begun while no other ran: no other thread
    // changes the object's sink or context before it ends (a change waits
    // for it), and it holds a reference of held_context, the context it
    // began with.
    bool alone;
    void* held_context;
};
// Pushes and pops a frame of the calling thread.
void btk_ev_push_frame(EvDispatchFrame* frame);
void btk_ev_pop_frame(EvDispatchFrame* frame);
[[nodiscard]] EvDispatchFrame* btk_ev_current_frame();

// How a record travels in the pool's queues: a queue node and its record.
struct EvPoolLink {
    btkMPSCNode node;
    EvEventT* record;
    uint8_t kick; // 1: a kick, which holds a handler reference until taken
};
// The record of a node taken from the pool's queues; *kick tells a kick,
// whose taker calls TakeKick.
[[nodiscard]] EvEventT* btk_ev_record_of_node(btkMPSCNode* node, bool* kick);

// The dispatch record.
class EvEventT {
public:
    EvEventT(int64_t value, uint32_t flags, const btkTimeValue* time_value, int32_t thread_mode);
    virtual ~EvEventT();
    EvEventT(const EvEventT&) = delete;
    EvEventT& operator=(const EvEventT&) = delete;

    // The deadline hook: -1 keeps the computed deadline.
    virtual int64_t DeadlineHook(int64_t deadline) { (void)deadline; return -1; }
    // Runs one dispatch (the completion routine) with the reason the
    // dispatcher found; the caller has marked the record running.
    virtual void Complete(int32_t reason);

    // The dispatch function, for whoever runs a picked record (after
    // BeginDispatch): mode 0 posts it to its dispatcher; other modes run the
    // completion on a new btkThread (marked 0x400), or on the calling thread
    // when no thread can be had.
    void Dispatch(int32_t reason);
    // With the mutex taken by the caller unless locked: ends a dispatch
    // (re-schedules an armed record, releases the dispatch's handler
    // reference).
    void CompleteDispatch(bool locked);
    // Called by dispatchers and pools when they pick a record: under the
    // mutex, clears the queued mark and, for an armed record, marks it
    // running and clears its work bit. False for a disarmed record, whose
    // dispatch reference is then dropped.
    bool BeginDispatch();
    // With the mutex held: tells the dispatcher or pool holding the queued
    // record to look at it again.
    void WakeHolder();
    // The pool took the record's kick: the kick's handler reference goes.
    void TakeKick();

    [[nodiscard]] bool IsArmed() const { return (DispatchWord() & 1) != 0; }
    [[nodiscard]] int32_t ThreadMode() const { return (high_flags >> 4) & 3; }
    [[nodiscard]] uint16_t Status() const { return __atomic_load_n(&status, __ATOMIC_ACQUIRE); }
    [[nodiscard]] uint16_t DispatchWord() const { return __atomic_load_n(&dispatch, __ATOMIC_ACQUIRE); }
    [[nodiscard]] int64_t Deadline() const { return __atomic_load_n(&deadline, __ATOMIC_ACQUIRE); }
    void Lock() { btk_mutex_lock(&mutex); }
    void Unlock() { btk_mutex_unlock(&mutex); }

    EvEventT* prev = nullptr; // the dispatcher's list links
    EvEventT* next = nullptr;
    int64_t value;            // a handle (descriptor) or identifier; -1 none
    uint16_t low_flags;
    uint16_t high_flags;      // bits 0-3 list index, 4-5 thread mode, 0x2000 one block
    uint16_t status = 0;
    uint16_t dispatch = 0;
    int64_t timeout;          // 100-nanosecond units; 0 none
    int64_t deadline = 0;     // system file time rounded to a millisecond; 0 none
    btkEvDispatcher* dispatcher = nullptr;
    // The record's dispatcher queue: set only from outside (no proxy record
    // may have one); what it is told of, its dispatcher runs.
    btkEvDispatcher* dispatcher_queue = nullptr;
    btk_sync_handle mutex{};
    btk_sync_handle* idle_cond = nullptr;
    btk_ev_record_fn callback = nullptr;
    int64_t argument = 0;     // the default argument (user data)
    btk_ev_release_fn argument_release = nullptr;
    btkEvBaseHandler* handler = nullptr;
    btkNtfRecord* current = nullptr;
    EvPoolLink pool_link{};  // the record on the pool's wait or event queue
    EvPoolLink kick_link{};  // a kick on the pool's event queue
    uint8_t kick_pending = 0;

    // Arming and scheduling with the mutex held. *release: the caller
    // releases the handler once after leaving the mutex.
    bool arm_locked(const btkTimeValue* time_value, bool absolute, bool* release);
    // A post to the pool left for after the mutex (see schedule_locked).
    struct PoolPost {
        btkThrPool* pool = nullptr; // null: nothing to post
        bool waitable = false;
    };
    // With later, a record bound for the pool is marked queued and left in
    // *later for post_later, which the caller runs once it left the mutex.
    void schedule_locked(bool* release, PoolPost* later = nullptr);
    void post_later(const PoolPost& later);
    // Wakes the threads waiting for the record to be idle, leaves the mutex
    // and, with release, lets the dispatch's handler reference go.
    void end_idle_locked(bool release);
    // With the mutex held: a pending handler notification goes to the
    // handler's notification hook with the arm count.
    void deliver_notification_locked(uint16_t arm_count);
    bool m_dispatch_ref = false;    // a handler reference is held for the dispatch
    int32_t m_own_thread_reason = 0; // the reason an own thread's completion runs with
    uint32_t m_running_thread = 0;  // the thread of the running dispatch
};

// A queue record: the handler's notification queue and the stack of nested
// side queues that a dispatch is draining.
class EvQueueEventT : public EvEventT {
public:
    EvQueueEventT(uint32_t flags, int32_t thread_mode, bool synchronous);
    ~EvQueueEventT() override;

    void Complete(int32_t reason) override;
    // The signal queue's wake: a record arrived in the idle queue.
    void Wake();

    // Consumer only: the next record of the queue stack (markers open their
    // side queues), or null.
    [[nodiscard]] btkNtfRecord* TakeNext();
    // Consumer only: a taken record goes back to the front.
    void PutBack(btkNtfRecord* record) { m_put_back = record; }
    // The side queue being drained, or null.
    [[nodiscard]] btkNtfSideQueue* CurrentSideQueue() const { return m_top > 0 ? m_stack[m_top] : nullptr; }
    // Drains the queue once on the calling thread (the record callback for
    // each record); stops early when the record is disarmed.
    void DrainQueue(int32_t reason);
    // For a wait of the calling thread: the dispatches draining on it let go
    // of the side queues they own, so that a dispatch on another thread that
    // waits for one of them goes on instead of waiting for this one in turn.
    // Their records in flight are already at their sinks; each takes its
    // queue again with its next record while the queue is still bound to it.
    static void LetGoOfSideQueuesOfThread();

    btkNtfSignalQueue queue;
    btk_sync_handle* waiter_cond = nullptr; // synchronous waiters, made on first need
    int32_t wait_timeout = -1;
    uint8_t synchronous;
    uint8_t waiter_waits = 0;

private:
    static constexpr int32_t STACK_SIZE = 16;
    int32_t m_top = 0;
    btkNtfSideQueue* m_stack[STACK_SIZE] = {};
    btkNtfRecord* m_put_back = nullptr;
    EvQueueEventT* m_outer_drain = nullptr; // the drain this one runs inside, on its thread
};

// ---- Handlers ---------------------------------------------------------------------------

class btkEvBaseHandler : public virtual btkRefCountable {
public:
    // With no record given, one is allocated (a queue record for flag 0x04).
    btkEvBaseHandler(int64_t value, btk_ev_record_fn callback, void* user_data, btk_ev_release_fn release,
                     uint32_t flags, const btkTimeValue* time_value, int32_t thread_mode, EvEventT* record);
    ~btkEvBaseHandler() override;

    // The user data of the record.
    virtual int64_t UserData();
    virtual bool OnIdle(int32_t state) { (void)state; return false; }
    virtual bool OnNotification(int32_t arm_count) { (void)arm_count; return false; }
    // Asked by BindDispatcher and by the factory for modes other than 0.
    virtual bool OnStart() { return true; }

    [[nodiscard]] EvEventT* Record() const { return m_record; }

protected:
    EvEventT* m_record;
};

// A handler whose callback is a plain function (or OnEvent).
class btkEvBaseEvent : public btkEvBaseHandler {
public:
    btkEvBaseEvent(int64_t value, btk_ev_event_fn callback, void* user_data, btk_ev_release_fn release, uint32_t flags,
                   const btkTimeValue* time_value, int32_t thread_mode, EvEventT* record);
    // Called when no plain function was given.
    virtual bool OnEvent(int32_t reason, int64_t value, btkNtfRecord* record, int64_t argument);

    btk_ev_event_fn m_function;
};

// A plain event with a time-out: its record is a timer.
class btkEvTimer : public btkEvBaseEvent {
public:
    btkEvTimer(const btkTimeValue* time_value, btk_ev_event_fn callback, void* user_data, btk_ev_release_fn release,
               uint32_t flags, int32_t thread_mode, EvEventT* record);
};

struct btkEvSubscriptionList;

// A handler with a notification queue and subscriptions.
class btkEvHandler : public btkEvBaseHandler {
public:
    btkEvHandler(btk_ev_handler_fn callback, void* user_data, btk_ev_release_fn release, uint32_t flags,
                 int32_t thread_mode, EvEventT* record);
    ~btkEvHandler() override;

    // The current dispatch frame's user data on a thread dispatching this
    // handler, else the record's.
    int64_t UserData() override;
    // Dispatches at once when the handler's dispatcher runs on the calling
    // thread and the record allows it, else queues the record.
    virtual bool Post(btkNtfRecord* record);
    // A record (taken, or the one given) with the values, posted; false
    // when none can be had.
    virtual bool Notify(btkNtfRecord* record, int64_t code, void* data, btk_ntf_release_fn release, uint32_t flags,
                        void* source);
    // Where records without a subscription and without a callback go.
    virtual bool Forward(int32_t reason, int64_t code, void* data, void* source, int64_t argument);

    [[nodiscard]] EvQueueEventT* QueueRecord() const { return static_cast<EvQueueEventT*>(m_record); }

    btk_ev_handler_fn m_function; // null: Forward
    btkEvSubscriptionList* m_subscriptions = nullptr;
};

// ---- Entry points -------------------------------------------------------------------------
namespace btkEv {

// Factories (the record is allocated apart from the handler and ends with
// it): false when out is null or already set. The handler factory
// keeps the low half of flags less 0x87F (and the passive flag for mode 0)
// and, for a mode other than 0, asks OnStart and gives the handler back only
// when it agrees.
bool NewEvent(btkEvBaseEvent** out, int64_t value, btk_ev_event_fn callback, void* user_data,
              btk_ev_release_fn release, uint32_t flags, const btkTimeValue* time_value, int32_t thread_mode);
bool NewHandler(btkEvHandler** out, btk_ev_handler_fn callback, void* user_data, btk_ev_release_fn release,
                uint32_t flags, int32_t thread_mode);
bool NewTimer(btkEvTimer** out, const btkTimeValue* time_value, btk_ev_event_fn callback, void* user_data,
              btk_ev_release_fn release, uint32_t flags, int32_t thread_mode);

// E_OK, E_INVALID_ARG when high < low or no callback, E_NO_MEMORY.
int32_t AddSubscription(btkEvHandler* handler, int64_t low, int64_t high, void* source, btk_ev_handler_fn callback,
                        int64_t data, btk_ev_release_fn release);
// E_OK, E_INVALID_ARG when high < low, E_NOT_FOUND without exactly that
// range and source.
int32_t RemoveSubscription(btkEvHandler* handler, int64_t low, int64_t high, void* source);

// Arms the record: no time value: deadline none; a zero one: the record's
// time-out from now; otherwise relative to now, or seconds since 1970 when
// absolute. False for an armed or passive record, or mode 0 without a
// dispatcher.
bool Arm(btkEvBaseHandler* handler, const btkTimeValue* time_value, bool absolute);
// Mode 0 only, once: binds the dispatcher (null: the event context's
// default) and answers OnStart.
bool BindDispatcher(btkEvBaseHandler* handler, btkEvDispatcher* dispatcher);
// Disarms; synchronous waits until no dispatch runs on another thread.
void Stop(btkEvBaseHandler* handler, bool synchronous);
void WaitIdle(EvEventT* record);
[[nodiscard]] btkEvDispatcher* GetDispatcher(btkEvBaseHandler* handler);
[[nodiscard]] int32_t GetThreadMode(btkEvBaseHandler* handler);
// The object (referenced) becomes the default argument, released with the
// next one or the handler.
void SetUserObject(btkEvBaseHandler* handler, btkRefCountable* object);
// The record queued next behind the one being dispatched, without taking it.
bool GetCurrentRecord(btkEvHandler* handler, int64_t* code, void** data, void** source, int64_t* argument);
// Takes that record and releases it as handled.
bool SkipNextRecord(btkEvHandler* handler, bool handled);

// Rounds a file time to a whole millisecond (a remainder above 5,000 rounds up).
[[nodiscard]] int64_t RoundDeadline(int64_t time);
// The subscription router: the record callback of every btkEvHandler.
bool RouteRecord(btkEvBaseHandler* handler, int32_t reason, btkNtfRecord* record, int64_t argument);

} // namespace btkEv
