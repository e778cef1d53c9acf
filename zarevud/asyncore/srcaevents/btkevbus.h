// The event bus: a publish/subscribe registry of event ids. Registrations
// (a delivery callback, a request function and a release callback per id)
// live in a sorted map under a re-entrant reader/writer lock; published
// records, posts and subscriptions travel as bus records to the event
// context's pool, whose bus receiver (supplied by the pool's user) delivers
// them. Thread-safe.
#pragma once

#include <cstdint>

#include "zarevud/asyncore/srcaevents/btkevqueue.h"
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"

class btkEvHandler;

// Publish flags.
constexpr uint32_t BTK_BUS_NO_POST = 0x40000000;   // bit 30: do not post
constexpr uint32_t BTK_BUS_IMMEDIATE = 0x80000000; // bit 31: deliver at once when possible
constexpr uint32_t BTK_BUS_RAW_CODE = 0x8000000;   // bit 27: keep the 64-bit code
constexpr uint32_t BTK_BUS_DELIVERY_BITS = 0x38000000; // bits 27 to 29, handed to the bus dispatcher

// Delivery callback of a registration: (id, data object).
using btk_ev_bus_deliver_fn = void (*)(int64_t id, void* data);
// Request function: (id, data object, out object) -> true when *out is made.
using btk_ev_bus_request_fn = bool (*)(int64_t id, void* data, void** out);

// Immediate delivery of published records; supplied by the bus's user.
class btkEvBusDispatcher {
public:
    virtual ~btkEvBusDispatcher() = default;
    virtual void Deliver(int64_t id, void* data, uint32_t flags, btk_ev_bus_deliver_fn deliver) = 0;
};

class btkEvBus {
public:
    virtual ~btkEvBus() = default;
};

class btkEvBusImpl : public btkEvBus {
public:
    struct Registration {
        int64_t id;
        btk_ev_bus_deliver_fn deliver;
        btk_ev_bus_request_fn request;
        btk_ntf_release_fn release; // for the objects the request function makes
    };
    // Called when an entry leaves the map.
    using LeaveHook = void (*)(const Registration& entry);

    explicit btkEvBusImpl(LeaveHook leave_hook = nullptr);
    ~btkEvBusImpl() override;
    btkEvBusImpl(const btkEvBusImpl&) = delete;
    btkEvBusImpl& operator=(const btkEvBusImpl&) = delete;

    // Delivers or posts a record for id (see the flags above); false when
    // no record can be had or nothing can receive it.
    virtual bool Publish(int64_t id, void* data, btk_ntf_release_fn release, void* source, uint32_t flags);
    virtual bool Post(int64_t id, void* data, void* source);
    // The target is referenced for the subscription record.
    virtual bool SubscribeHandler(btkEvHandler* target, int64_t id, void* source, int64_t argument,
                                  btk_ntf_release_fn release);
    virtual bool UnsubscribeHandler(btkEvHandler* target, int64_t id, void* source);
    // E_OK, E_ALREADY_EXISTS or E_NO_MEMORY.
    virtual int32_t Register(int64_t id, btk_ev_bus_deliver_fn deliver, btk_ev_bus_request_fn request,
                             btk_ntf_release_fn release);
    virtual bool Unregister(int64_t id);
    // E_OK, E_NOT_FOUND (no registration or no request function), E_ERROR
    // (the request function declined) or E_NO_MEMORY.
    virtual int32_t Request(int64_t id, void* data, uint32_t flags);
    virtual bool PostId(int64_t id);

private:
    // The index of id, or -(insertion point) - 1; with the lock held.
    int32_t find(int64_t id) const;
    bool post_record(btkNtfRecord* record);

    btkReRWLock m_lock;
    Registration* m_entries = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    LeaveHook m_leave_hook;
};
