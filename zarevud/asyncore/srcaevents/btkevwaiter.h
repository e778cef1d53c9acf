// Waiters: a thread waits for a value signalled to a handler, in the way
// that suits the handler's thread mode. Mode 0 runs the handler's
// dispatcher loop on the waiting thread (its dispatcher marks the handler's
// record while the loop runs, so that the waiter's subscription acts);
// passive mode-1 handlers are drained by the waiting thread itself; other
// mode-1 handlers wake the waiter through a condition variable; modes 2 and
// 3 have none. A value of 0 is no value: any other completes a wait,
// positive ones with E_OK, negative ones with E_CANCELLED. The waiter API
// object holds no state; a waiter belongs to the thread that waits on it.
#pragma once

#include <cstdint>

#include "zarevud/asyncore/srcaevents/btkevhandler.h"

// The code a waiter's value travels under.
constexpr int64_t BTK_EV_WAITER_CODE = 5;

class EvWaiter_BaseT {
public:
    explicit EvWaiter_BaseT(btkEvHandler* handler);
    virtual ~EvWaiter_BaseT();
    EvWaiter_BaseT(const EvWaiter_BaseT&) = delete;
    EvWaiter_BaseT& operator=(const EvWaiter_BaseT&) = delete;

    // E_OK or E_CANCELLED (value in *value), or 1 when the wait ended otherwise.
    virtual int32_t Wait(int32_t* value) = 0;
    // As Wait; E_TIMEDOUT when the time passed (negative: no limit).
    virtual int32_t TimedWait(int32_t milliseconds, int32_t* value) = 0;
    virtual bool Signal(int32_t value) = 0;

    [[nodiscard]] btkEvHandler* Handler() const { return m_handler; }
    // The subscription's callback of the waiters that subscribe.
    static bool OnValue(btkEvHandler* handler, int32_t reason, int64_t code, void* data, void* source,
                        int64_t argument);
    // Marks the wait done with a value.
    virtual void Complete(int32_t value);
    // Subscribes the waiter on its handler for its values; with needs_mark
    // they count only while the record carries the waiters' mark.
    bool Subscribe(bool needs_mark);

protected:
    btkEvHandler* m_handler; // referenced
    bool m_subscribed = false;
};

// Mode 1: a condition variable under the handler record's mutex.
class EvWaiter_AsyncT : public EvWaiter_BaseT {
public:
    explicit EvWaiter_AsyncT(btkEvHandler* handler);
    ~EvWaiter_AsyncT() override;
    [[nodiscard]] bool Valid() const { return m_cond != nullptr; }
    int32_t Wait(int32_t* value) override;
    int32_t TimedWait(int32_t milliseconds, int32_t* value) override;
    bool Signal(int32_t value) override;

private:
    btk_sync_handle* m_cond = nullptr;
    int32_t m_value = 0;
};

// Mode 0: the dispatcher's loop on the waiting thread.
class EvWaiter_EvpBoundT : public EvWaiter_BaseT {
public:
    explicit EvWaiter_EvpBoundT(btkEvHandler* handler);
    int32_t Wait(int32_t* value) override;
    int32_t TimedWait(int32_t milliseconds, int32_t* value) override;
    bool Signal(int32_t value) override;
    void Complete(int32_t value) override;

private:
    int32_t run(int32_t milliseconds, int32_t* value);
    static bool done_test(void* waiter);

    int32_t m_done = 1; // -1 when signalled on the dispatcher's thread
    bool m_positive = false;
    bool m_signalled = false;
    int32_t m_value = 0;
};

// Passive mode 1: the waiting thread drains the handler's queue itself.
class EvWaiter_PassiveAsyncT : public EvWaiter_BaseT {
public:
    explicit EvWaiter_PassiveAsyncT(btkEvHandler* handler);
    int32_t Wait(int32_t* value) override;
    int32_t TimedWait(int32_t milliseconds, int32_t* value) override;
    bool Signal(int32_t value) override;
    void Complete(int32_t value) override;

private:
    bool m_done = false;
    bool m_positive = false;
    int32_t m_value = 0;
    int64_t m_deadline = -1;
};

class btkEvWaiterAPI_Base {
public:
    virtual void Hook() {}
    // A waiter that suits the handler's thread mode, or null (modes 2 and 3,
    // or when it cannot be made).
    virtual EvWaiter_BaseT* NewWaiter(btkEvHandler* handler);
    // E_INVALID_ARG for a null waiter.
    virtual int32_t Wait(EvWaiter_BaseT* waiter, int32_t* value);
    virtual int32_t TimedWait(EvWaiter_BaseT* waiter, int32_t milliseconds, int32_t* value);
    virtual bool Signal(EvWaiter_BaseT* waiter, int32_t value);
    virtual void FreeWaiter(EvWaiter_BaseT* waiter);
    virtual ~btkEvWaiterAPI_Base() = default;
};

// The process's waiter API object.
[[nodiscard]] btkEvWaiterAPI_Base* btk_ev_waiter_api();
