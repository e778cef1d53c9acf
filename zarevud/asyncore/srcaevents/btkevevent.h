// Event objects: the base of every communication object of the event layer.
// An object keeps a small state machine (not started, finished, error,
// expired, ending, waiting, signalled) whose changes reach its attached
// handler as notifications 220 to 224, queued on the object's own side
// queue and handled on the handler's thread by the derived class's Handle
// operations, followed by the base's housekeeping. The object lock guards
// every field but the reference count; public operations take it, protected
// ones expect it held. The side queue holds a reference of the object until
// the object has finished.
#pragma once

#include <atomic>
#include <cstdint>

#include "zarevud/asyncore/srcaevents/btkevhandler.h"
#include "zarevud/asyncore/srcaevents/btkevqueue.h"
#include "zarevud/rtlcore/btk_refcount.h"
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"

// Notification codes.
constexpr int64_t BTK_EVN_SIGNAL = 220; // the event id in the upper 32 bits
constexpr int64_t BTK_EVN_EXPIRED = 221;
constexpr int64_t BTK_EVN_ERROR = 222;
constexpr int64_t BTK_EVN_ENDING = 223;
constexpr int64_t BTK_EVN_FINISHED = 224;

// State bits.
constexpr int32_t BTK_EVS_NOT_STARTED = 0x01;
constexpr int32_t BTK_EVS_FINISHED = 0x02;
constexpr int32_t BTK_EVS_ERROR = 0x04;
constexpr int32_t BTK_EVS_EXPIRED = 0x08;
constexpr int32_t BTK_EVS_ENDING = 0x10;
constexpr int32_t BTK_EVS_WAITING = 0x20;
constexpr int32_t BTK_EVS_SIGNALLED = 0x40;
// An object in any of these states is not running.
constexpr int32_t BTK_EVS_NOT_LIVE = BTK_EVS_NOT_STARTED | BTK_EVS_FINISHED | BTK_EVS_ERROR | BTK_EVS_EXPIRED;

class btkEvObject : public virtual btkRefCountable {
public:
    // kind: the thread mode the derived classes give their own handler.
    explicit btkEvObject(int32_t kind);
    ~btkEvObject() override;
    btkEvObject(const btkEvObject&) = delete;
    btkEvObject& operator=(const btkEvObject&) = delete;

    // The state value of a state word: -4 outside 1..127, -2 finished and
    // not signalled, else by the highest bit (-3 not started, -1 error,
    // 0 expired, 1 ending, 2 waiting, 3 signalled).
    [[nodiscard]] static int32_t StateValueOf(int32_t word);
    [[nodiscard]] int32_t StateValue() const { return StateValueOf(m_state); }
    [[nodiscard]] int32_t StateWord() const { return m_state; }
    // StateValue read under the lock: for callers on any thread (the status
    // queries), where the other reads are the lock holder's.
    [[nodiscard]] int32_t LockedStateValue();
    // The state word as the lock's last holder left it, read without the
    // lock; 0 (no state) until the lock was first left or a constructor that
    // set the state published it.
    [[nodiscard]] int32_t LeftStateWord() const { return m_left_state.load(std::memory_order_acquire); }

    // The cancel operation: End(immediate) under the lock.
    virtual int32_t Close();
    // Makes the own handler on first use; a new reference through out.
    virtual bool OpenHandler(btkEvBaseHandler** out) = 0;
    virtual btkEvBaseHandler* GetHandler() = 0;
    virtual void ReleaseHandler() {}
    virtual int32_t StatusCode();
    virtual const char* TypeName();
    virtual const char* EventName(int64_t id);
    virtual const char* StateName(int32_t state);
    virtual bool CanSignalInline(int64_t id, void* argument, btk_ntf_release_fn release);

    // Transitions; the lock is held.
    virtual void SetFinished();
    virtual void SetExpired();
    virtual void SetError();
    virtual void SetEnding();
    virtual void Signal(int64_t id, void* argument, btk_ntf_release_fn release, bool inline_allowed);
    virtual bool WantFinished() { return true; }
    virtual bool WantExpired() { return true; }
    virtual bool WantError() { return true; }
    virtual bool WantEnding() { return true; }
    virtual bool WantSignal(int64_t id, void* argument, btk_ntf_release_fn release);
    virtual void NotifyFinished();
    virtual void NotifyExpired();
    virtual void NotifyError();
    virtual void NotifyEnding();
    virtual void NotifySignal(int64_t id, void* argument, btk_ntf_release_fn release, bool inline_allowed);

    // Run by the handler, without the lock.
    virtual void OnFinished(int64_t data);
    virtual void OnExpired(int64_t data);
    virtual void OnError(int64_t data);
    virtual void OnEnding(int64_t data);
    virtual bool OnSignal(int64_t id, void* argument, int64_t data);
    // Housekeeping after each; the lock is held.
    virtual void AfterFinished();
    virtual void AfterExpired();
    virtual void AfterError();
    virtual void AfterEnding();
    virtual void AfterSignal(int64_t id);
    virtual void AfterDispatch(int64_t id) { (void)id; }
    virtual void ReleaseActivity();
    virtual bool OnProxyEvent(int32_t reason, int64_t code, void* data, void* source, int64_t argument);
    virtual int32_t End(bool immediate);
    virtual int32_t DoEnd(bool immediate);
    virtual void HandleFinished(int64_t data) = 0;
    virtual void HandleExpired(int64_t data) = 0;
    virtual void HandleError(int64_t data) = 0;
    virtual void HandleEnding(int64_t data) { (void)data; }
    virtual bool HandleSignal(int64_t id, void* data, void* unused) = 0;
    virtual bool AttachHandler(btkEvHandler* handler);
    virtual void DetachHandler(btkEvHandler* handler);
    virtual void Deactivate() = 0;
    virtual void Activate() = 0;
    virtual int32_t EndImpl() = 0;
    virtual void* GetLogger() { return nullptr; }

    void Lock() { btk_mutex_lock(&m_lock); }
    void Unlock()
    {
        leave_state();
        btk_mutex_unlock(&m_lock);
    }
    void AddActivity();
    void DropActivity();

    // Sets (or with a null sink clears) the derived class's event sink:
    // attaches the given handler, or with none the object's own handler of
    // thread_mode; binds the side queue to it and notifies the first state
    // not yet notified. False without a handler slot and mode 0, or when no
    // handler can be had.
    bool SetEventSink(void** sink_slot, void* sink, btkRefCountable* context, int32_t thread_mode,
                      btkEvHandler** handler_slot);

    // The sink in sink_slot, read under the lock for a call made without it;
    // *context gets a reference of the context the sink was set with (null
    // without one), which the caller releases after the call. A sink change
    // waits for a running dispatch to end, so a sink read in a dispatch
    // stays the one to call until it returns.
    void* HoldSink(void* const* sink_slot, btkRefCountable** context);
    // The sink in sink_slot read without the lock, for a sink call made
    // under the lock of another object that this object's lock holders may
    // wait for.
    static void* PeekSink(void* const* sink_slot);

    [[nodiscard]] btkEvHandler* AttachedHandler() const { return m_handler; }
    [[nodiscard]] btkNtfSideQueue* SideQueue() const { return m_side_queue; }
    [[nodiscard]] int32_t PendingSignals() const { return m_pending_signals; }
    [[nodiscard]] uint8_t Notified() const { return m_notified; }
    [[nodiscard]] bool EndPending() const { return m_end_pending != 0; }
    [[nodiscard]] int32_t Activity() const { return m_activity; }

    // A handler that stands for an object and forwards what no subscription
    // takes to the object's OnProxyEvent.
    class EventProxyBase : public btkEvHandler {
    public:
        EventProxyBase(btkEvObject* target, int32_t thread_mode, EvEventT* record);
        bool Forward(int32_t reason, int64_t code, void* data, void* source, int64_t argument) override;
    };

    // The notification router: the callback of the object's subscription.
    static bool Route(btkEvHandler* handler, int32_t reason, int64_t code, void* data, void* source,
                      int64_t argument);

protected:
    int32_t m_state = BTK_EVS_NOT_STARTED;
    int32_t m_kind;
    uint8_t m_end_pending = 0;
    btkEvHandler* m_handler = nullptr;
    btkRefCountable* m_context = nullptr; // referenced while attached
    btk_sync_handle m_lock{};
    uint8_t m_notified = 0;
    int32_t m_pending_signals = 0;
    int32_t m_inline_dispatches = 0;
    int32_t m_inline_waiters = 0;
    int32_t m_handler_mode = -1; // -1: attached from outside
    int32_t m_activity = 0;
    btkNtfSideQueue* m_side_queue;
    btk_sync_handle* m_cond = nullptr;
    uint32_t m_inline_thread = 0;

    // Publishes the state word for LeftStateWord: as the lock is left, and
    // by a constructor that sets the state.
    void leave_state()
    {
        if (m_left_state.load(std::memory_order_relaxed) != m_state)
            m_left_state.store(m_state, std::memory_order_release);
    }

private:
    std::atomic<int32_t> m_left_state{0};

    // True when the calling thread runs the object's inline dispatch; waits
    // for other threads' inline dispatches to end.
    bool wait_inline_dispatches();
    // True when the calling thread dispatches this object's notifications.
    bool dispatching_here() const;
    void notify_state(int32_t bit, int64_t code);
    void after_state(int32_t bit);
    // Detaches the handler; the caller releases what it returns.
    btkEvHandler* detach_locked(bool keep_own);
};

// An object's event sink for one call made without the object's lock: read
// under the lock, with the reference of its context held to the end of the
// scope. Null when no sink is set.
template <class Sink>
class btkHeldSink {
public:
    btkHeldSink(btkEvObject* object, Sink* const* slot)
        : m_sink(static_cast<Sink*>(object->HoldSink(reinterpret_cast<void* const*>(slot), &m_context)))
    {
    }
    ~btkHeldSink()
    {
        if (m_context != nullptr)
            m_context->Release();
    }
    btkHeldSink(const btkHeldSink&) = delete;
    btkHeldSink& operator=(const btkHeldSink&) = delete;

    Sink* operator->() const { return m_sink; }
    explicit operator bool() const { return m_sink != nullptr; }

private:
    btkRefCountable* m_context = nullptr; // before m_sink: HoldSink fills it
    Sink* m_sink;
};

// A proxy handler made by the message transport and channels.
class btkEvProxyHandler : public btkEvObject::EventProxyBase {
public:
    using EventProxyBase::EventProxyBase;
};
