// Notification records and the queues they travel in. A record is a small
// counted block that names a code, a source, a data object and a release
// callback; the last release runs the callback and recycles the record on
// the releasing thread's free list. Three queues refine the lock-free MPSC
// queue: the sub-queue releases what is left in it, the signal queue (inside
// a handler's queue record) wakes the record's dispatch when its first record
// arrives, and the side queue (one per event object) puts one marker record
// into the bound handler's queue, so that the handler drains it in place.
// Producers push from any thread; one dispatch at a time consumes a queue.
#pragma once

#include <cstdint>

#include "zarevud/rtlcore/srcmtbase/btk_mpscq.h"
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"

class btkRefCountable;
struct btkNtfRecord;
class EvQueueEventT;

// Called when a record's count drops to zero (see btkNtfRecord::release).
using btk_ntf_release_fn = void (*)(void* data, void* source, btkNtfRecord* record);

// Record flags; bits 0 to 18 hold the reference count.
constexpr uint32_t BTK_NTF_COUNT_MASK = 0x7FFFF;
constexpr uint32_t BTK_NTF_SUBSCRIBED_ONLY = 0x80000;  // delivered through subscriptions only
constexpr uint32_t BTK_NTF_CODE32 = 0x100000;          // only the low 32 bits of the code count
constexpr uint32_t BTK_NTF_CLEAR_DATA = 0x200000;      // clear the data object when consumed
constexpr uint32_t BTK_NTF_RELEASE_SOURCE = 0x400000;  // call the release callback even without data
constexpr uint32_t BTK_NTF_CALL = 0x1000000;           // the code is a function to call
constexpr uint32_t BTK_NTF_MARKER = 0x4000000;         // stands for a nested side queue
constexpr uint32_t BTK_NTF_BUS = 0x80000000;           // a bus record
// The caller's flags that NewRecord and Notify keep.
constexpr uint32_t BTK_NTF_CALLER_FLAGS = 0x1f80000;

class btkNtfSubQueue;

struct btkNtfRecord {
    btkNtfRecord* link;   // queue link, or free-list link
    btkNtfRecord* owner;  // the record whose count governs release (itself)
    int64_t code;         // the notification code; a function for call records
    uint32_t flags;       // BTK_NTF_* and the count; changed atomically
    void* source;         // null: no source
    void* nested;         // markers: the side queue; bus records: the target queue record
    void* data;           // the data object
    int64_t argument;     // -1: the handler's default argument
    btk_ntf_release_fn release;
};

// The flags word as it stands: the record's other holders change its count
// atomically, so readers of its other bits load it atomically too.
[[nodiscard]] inline uint32_t btk_ntf_flags(const btkNtfRecord* record)
{
    return __atomic_load_n(&record->flags, __ATOMIC_RELAXED);
}

// The code as subscriptions see it: the low 32 bits with BTK_NTF_CODE32.
[[nodiscard]] int64_t btk_ntf_code(const btkNtfRecord* record);

// A record with count 1, the flags masked to BTK_NTF_CALLER_FLAGS, owner
// itself and argument -1; from the calling thread's free list when it has
// one, else from the depot's records. Null when out of memory.
[[nodiscard]] btkNtfRecord* btk_ntf_new_record(int64_t code, void* source, void* data, btk_ntf_release_fn release,
                                               uint32_t flags);
// Fills a record: count 1 with flags (the count bits of flags ignored),
// owner itself, argument -1.
void btk_ntf_fill_record(btkNtfRecord* record, int64_t code, void* source, void* data, btk_ntf_release_fn release,
                         uint32_t flags);
// A zeroed record (count 0, no flags) for markers and bus records; null when
// out of memory.
[[nodiscard]] btkNtfRecord* btk_ntf_take_record();
// A view of owner for one more receiver: the same code, flags, source,
// data and argument; owner's count rises by one and governs the release.
[[nodiscard]] btkNtfRecord* btk_ntf_split_record(btkNtfRecord* owner);
// Drops n + 1 references; at zero runs the release callback (with data, or
// with a source and BTK_NTF_RELEASE_SOURCE) and recycles the record. True
// when this call released it.
bool btk_ntf_release_record(btkNtfRecord* record, uint32_t n = 0);
// Puts a record that nobody counts any more on the calling thread's free list.
void btk_ntf_recycle(btkNtfRecord* record);
// Empties the calling thread's free list: its records go to a depot that
// every thread's new records come from first (freed when it is full).
void btk_ntf_drain_free_list();
// The number of records on the calling thread's free list.
[[nodiscard]] int32_t btk_ntf_free_list_length();

// The common base: knows its dispatch record and releases what is left in it.
class btkNtfSubQueue : public btkMPSCQueueImpl {
public:
    btkNtfSubQueue();
    ~btkNtfSubQueue() override;

    // First push onto an idle queue: answers 1, so that Notify runs Wake.
    int32_t OnWake(btkMPSCNode* node) override;
    void Notify(int32_t result) override;
    // A record arrived in an idle queue; nothing here.
    virtual void Wake();

    void PushRecord(btkNtfRecord* record) { Push(reinterpret_cast<btkMPSCNode*>(record)); }
    // Consumer only: the next record, or null when the queue is empty.
    [[nodiscard]] btkNtfRecord* PopRecord();
    [[nodiscard]] virtual bool IsBoundTo(const EvQueueEventT* record) const { return m_record == record; }
    [[nodiscard]] EvQueueEventT* BoundRecord() const { return m_record; }

protected:
    // Releases every record left (count - 1); only when no producer runs.
    void ReleaseLeftOver();

    EvQueueEventT* m_record = nullptr; // null when unbound
};

// The queue inside a handler's queue record: its first record wakes the
// record's dispatch.
class btkNtfSignalQueue : public btkNtfSubQueue {
public:
    explicit btkNtfSignalQueue(EvQueueEventT* record);
    ~btkNtfSignalQueue() override;
    void Wake() override;
};

// The private queue of an event object. Bound to a handler's queue record,
// its first record puts a marker into that record's queue; the dispatch then
// takes the side queue's records in place, so an object's notifications keep
// their order. Reference-counted: a pending marker and the object's binding
// each hold a reference; the last release lets the object go.
class btkNtfSideQueue : public btkNtfSubQueue {
public:
    // Takes a reference of object, held until the queue is deleted.
    explicit btkNtfSideQueue(btkRefCountable* object);

    void Wake() override;

    // The dispatch loop asks before taking records (record: the dispatching
    // queue record) and gives ownership back with null. False: drop the
    // queue from the dispatch's stack (its reference was released).
    bool SetOwner(EvQueueEventT* record, bool force);
    // Lets go of the ownership without releasing the queue, while record is
    // the owner: the dispatch stopped before it ran empty, or waits, and
    // comes back to it later.
    void LetGo(EvQueueEventT* record);
    // A marker record (count 1, BTK_NTF_MARKER, nested: this queue); unless
    // fresh one kept from earlier markers.
    [[nodiscard]] btkNtfRecord* TakeMarker(bool fresh);
    void ReturnMarker(btkNtfRecord* marker);
    int32_t AddRef();
    int32_t Release();

    // Binds the queue to a handler's queue record (null unbinds). Records
    // already waiting are dispatched by the new binding; while a dispatch on
    // another thread owns the queue the binder waits for it to let go.
    friend void BindSideQueue(btkNtfSideQueue* queue, EvQueueEventT* record);
    // True while a dispatch on another thread owns the queue.
    friend bool SideQueueOwnedElsewhere(btkNtfSideQueue* queue);
    // Waits until no dispatch on another thread owns the queue. The caller
    // holds a reference of the queue and none of the locks the dispatch may
    // need to finish.
    friend void AwaitSideQueueRelease(btkNtfSideQueue* queue);

    [[nodiscard]] btkRefCountable* Object() const { return m_object; }

private:
    friend class btkNtfWakeScope;
    ~btkNtfSideQueue() override;
    // Pushes the marker that sends the bound handler to this queue.
    void wake_now();
    // With the mutex held: a reference and a marker for the bound record,
    // which the caller pushes there after leaving the mutex; null without a
    // binding or a marker.
    EvQueueEventT* marker_locked(bool fresh, btkNtfRecord** marker);

    btkMPSCQueueBase m_markers;      // markers kept for reuse
    btk_sync_handle m_mutex{};       // guards binding, owner and thread
    btk_sync_handle* m_cond = nullptr; // made on first need
    int32_t m_ref_count = 1;
    uint32_t m_owner_thread = 0;
    EvQueueEventT* m_owner = nullptr; // the dispatch record that drains it now
    btkRefCountable* m_object;        // referenced until the queue is deleted
};

void BindSideQueue(btkNtfSideQueue* queue, EvQueueEventT* record);
bool SideQueueOwnedElsewhere(btkNtfSideQueue* queue);
void AwaitSideQueueRelease(btkNtfSideQueue* queue);

// Holds the side-queue wakes made on the calling thread while it is the
// thread's innermost scope and runs them at Flush or when it ends. A thread
// that raises notifications under an object's lock tells the handlers once
// it has left the lock, so that the dispatch it starts on another thread
// does not begin by waiting for that lock. The records themselves are in
// their queues at once, in the order raised; only the marker that sends a
// handler to them waits. Nothing that waits for a dispatch may run inside a
// scope (Pause lets such a call through).
class btkNtfWakeScope {
public:
    btkNtfWakeScope();
    ~btkNtfWakeScope();
    btkNtfWakeScope(const btkNtfWakeScope&) = delete;
    btkNtfWakeScope& operator=(const btkNtfWakeScope&) = delete;

    // Runs the wakes held so far; the scope goes on holding.
    void Flush();

    // Around a call that may wait for a dispatch: runs what the thread's
    // scopes hold and holds nothing until the pause ends.
    class Pause {
    public:
        Pause();
        ~Pause();
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

    private:
        btkNtfWakeScope* m_scope;
    };

private:
    friend class btkNtfSideQueue;
    static constexpr int32_t CAPACITY = 8;
    // Takes a reference of the queue and holds its wake; false when full.
    bool hold(btkNtfSideQueue* queue);

    btkNtfWakeScope* m_outer;
    int32_t m_count = 0;
    btkNtfSideQueue* m_held[CAPACITY] = {};
};
