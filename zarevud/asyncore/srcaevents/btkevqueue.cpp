// This module implements notification records, their per-thread free list
// and the three notification queues. A record is recycled on the thread that
// releases it; the free list is a thread_local chain that a dispatch drains
// when it ends and that goes with the thread. A record is mostly made on the
// thread that has the news and released on the one that dispatches it, so
// the one list would only grow and the other stay empty: a drained list goes
// to a depot all threads share, as one chain, and a thread whose list is
// empty takes a chain from there before it allocates.
#include "zarevud/asyncore/srcaevents/btkevqueue.h"

#include <cstring>
#include <mutex>

#include "zarevud/asyncore/srcaevents/btkevhandler.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_refcount.h"
#include "zarevud/rtlcore/pvtheap.h"
#include "zarevud/rtlcore/srcmtbase/btk_atomic.h"
#include "zarevud/rtlcore/srcmtbase/btk_threadid.h"
#include "platform/plat_thread.h"

namespace {

struct FreeList {
    btkNtfRecord* head = nullptr;
    btkNtfRecord* tail = nullptr;
    int32_t length = 0;
    ~FreeList() { btk_ntf_drain_free_list(); }
};

thread_local FreeList t_free;
thread_local btkNtfWakeScope* t_wake_scope = nullptr;

// The shared depot of released records: chains, each a drained free list
// (short ones joined into the last chain up to DEPOT_JOIN records), at most
// DEPOT_RECORDS records in all; a list that finds no room is freed.
constexpr int32_t DEPOT_CHAINS = 256;
constexpr int32_t DEPOT_JOIN = 64;
constexpr int32_t DEPOT_RECORDS = 8192;

struct RecordDepot {
    std::mutex lock;
    int32_t count = 0;
    int32_t records = 0;
    btkNtfRecord* heads[DEPOT_CHAINS] = {};
    btkNtfRecord* tails[DEPOT_CHAINS] = {};
    int32_t lengths[DEPOT_CHAINS] = {};
};

RecordDepot& record_depot()
{
    // Never destroyed: threads release records until the process ends.
    static RecordDepot* const depot = new RecordDepot();
    return *depot;
}

// The calling thread's empty list takes the depot's last chain; false when
// the depot holds none.
bool take_depot_chain()
{
    RecordDepot& depot = record_depot();
    const std::lock_guard<std::mutex> hold(depot.lock);
    if (depot.count == 0)
        return false;
    const int32_t last = --depot.count;
    t_free.head = depot.heads[last];
    t_free.tail = depot.tails[last];
    t_free.length = depot.lengths[last];
    depot.records -= t_free.length;
    return true;
}

// The calling thread's list into the depot; false when it has no room.
bool give_depot_chain()
{
    RecordDepot& depot = record_depot();
    const std::lock_guard<std::mutex> hold(depot.lock);
    if (depot.records + t_free.length > DEPOT_RECORDS)
        return false;
    const int32_t last = depot.count - 1;
    if (last >= 0 && depot.lengths[last] + t_free.length <= DEPOT_JOIN) {
        t_free.tail->link = depot.heads[last];
        depot.heads[last] = t_free.head;
        depot.lengths[last] += t_free.length;
    } else if (depot.count < DEPOT_CHAINS) {
        depot.heads[depot.count] = t_free.head;
        depot.tails[depot.count] = t_free.tail;
        depot.lengths[depot.count++] = t_free.length;
    } else {
        return false;
    }
    depot.records += t_free.length;
    t_free.head = t_free.tail = nullptr;
    t_free.length = 0;
    return true;
}

btkNtfRecord* allocate_record()
{
    if (t_free.head != nullptr || take_depot_chain()) {
        btkNtfRecord* record = t_free.head;
        t_free.head = record->link;
        if (t_free.head == nullptr)
            t_free.tail = nullptr;
        --t_free.length;
        std::memset(record, 0, sizeof *record);
        return record;
    }
    void* block = btk_pool_heap_alloc(-1, sizeof(btkNtfRecord));
    if (block != nullptr)
        std::memset(block, 0, sizeof(btkNtfRecord));
    return static_cast<btkNtfRecord*>(block);
}

} // namespace

int64_t btk_ntf_code(const btkNtfRecord* record)
{
    return (btk_ntf_flags(record) & BTK_NTF_CODE32) != 0 ? static_cast<int64_t>(static_cast<uint32_t>(record->code))
                                                 : record->code;
}

void btk_ntf_fill_record(btkNtfRecord* record, int64_t code, void* source, void* data, btk_ntf_release_fn release,
                         uint32_t flags)
{
    record->owner = record;
    record->code = code;
    record->flags = (flags & ~BTK_NTF_COUNT_MASK) | 1;
    record->source = source;
    record->data = data;
    record->argument = -1;
    record->release = release;
}

btkNtfRecord* btk_ntf_take_record()
{
    return allocate_record();
}

btkNtfRecord* btk_ntf_split_record(btkNtfRecord* owner)
{
    btkNtfRecord* record = allocate_record();
    if (record == nullptr)
        return nullptr;
    __atomic_add_fetch(&owner->flags, 1, __ATOMIC_ACQ_REL);
    record->owner = owner;
    record->code = owner->code;
    record->flags = btk_ntf_flags(owner) & ~BTK_NTF_COUNT_MASK;
    record->source = owner->source;
    record->data = owner->data;
    record->argument = owner->argument;
    return record;
}

btkNtfRecord* btk_ntf_new_record(int64_t code, void* source, void* data, btk_ntf_release_fn release, uint32_t flags)
{
    btkNtfRecord* record = allocate_record();
    if (record != nullptr)
        btk_ntf_fill_record(record, code, source, data, release, flags & BTK_NTF_CALLER_FLAGS);
    return record;
}

bool btk_ntf_release_record(btkNtfRecord* record, uint32_t n)
{
    btkNtfRecord* owner = record->owner != nullptr ? record->owner : record;
    if (owner != record)
        btk_ntf_recycle(record); // a split record is a view: its owner's count governs
    const uint32_t drop = n + 1;
    const uint32_t left = __atomic_sub_fetch(&owner->flags, drop, __ATOMIC_ACQ_REL);
    if ((left & BTK_NTF_COUNT_MASK) != 0)
        return false;
    if (owner->release != nullptr &&
        (owner->data != nullptr || (owner->source != nullptr && (btk_ntf_flags(owner) & BTK_NTF_RELEASE_SOURCE) != 0)))
        owner->release(owner->data, owner->source, owner);
    btk_ntf_recycle(owner);
    return true;
}

void btk_ntf_recycle(btkNtfRecord* record)
{
    record->link = t_free.head;
    if (t_free.head == nullptr)
        t_free.tail = record;
    t_free.head = record;
    ++t_free.length;
}

void btk_ntf_drain_free_list()
{
    if (t_free.head == nullptr || give_depot_chain())
        return;
    while (t_free.head != nullptr) {
        btkNtfRecord* record = t_free.head;
        t_free.head = record->link;
        btk_pool_heap_free(record);
    }
    t_free.tail = nullptr;
    t_free.length = 0;
}

int32_t btk_ntf_free_list_length()
{
    return t_free.length;
}

// ---- Sub-queue ------------------------------------------------------------------------------

btkNtfSubQueue::btkNtfSubQueue() = default;

btkNtfSubQueue::~btkNtfSubQueue() = default;

int32_t btkNtfSubQueue::OnWake(btkMPSCNode*)
{
    return 1;
}

// The activity protocol also calls Notify(-1) from the consumer side; only a
// producer's first push into an idle queue wakes.
void btkNtfSubQueue::Notify(int32_t result)
{
    if (result == 1)
        Wake();
}

void btkNtfSubQueue::Wake()
{
}

btkNtfRecord* btkNtfSubQueue::PopRecord()
{
    btkMPSCNode* node = nullptr;
    if (!Pop(&node))
        return nullptr;
    return reinterpret_cast<btkNtfRecord*>(node);
}

void btkNtfSubQueue::ReleaseLeftOver()
{
    // A destroyed queue's last consumer is the destroying thread. The plain
    // base pop is used: the activity hooks would wait for producers.
    for (;;) {
        btkMPSCNode* node = nullptr;
        if (!btkMPSCQueueBase::Pop(&node))
            break;
        auto* record = reinterpret_cast<btkNtfRecord*>(node);
        if ((btk_ntf_flags(record) & BTK_NTF_MARKER) != 0) {
            auto* side = static_cast<btkNtfSideQueue*>(record->nested);
            side->ReturnMarker(record);
            side->Release();
            continue;
        }
        btk_ntf_release_record(record);
    }
}

// ---- Signal queue ---------------------------------------------------------------------------

btkNtfSignalQueue::btkNtfSignalQueue(EvQueueEventT* record)
{
    m_record = record;
}

btkNtfSignalQueue::~btkNtfSignalQueue()
{
    ReleaseLeftOver();
}

void btkNtfSignalQueue::Wake()
{
    m_record->Wake();
}

// ---- Side queue -----------------------------------------------------------------------------

btkNtfSideQueue::btkNtfSideQueue(btkRefCountable* object) : m_object(object)
{
    btk_mutex_init(&m_mutex, 0);
    if (m_object != nullptr)
        m_object->AddRef();
}

btkNtfSideQueue::~btkNtfSideQueue()
{
    ReleaseLeftOver();
    for (;;) {
        btkMPSCNode* node = nullptr;
        if (!m_markers.Pop(&node))
            break;
        btk_ntf_recycle(reinterpret_cast<btkNtfRecord*>(node));
    }
    if (m_cond != nullptr) {
        btk_cond_destroy(m_cond);
        btk_pvt_free(m_cond);
    }
    btk_mutex_destroy(&m_mutex);
}

int32_t btkNtfSideQueue::AddRef()
{
    return btk_atomic_inc32(&m_ref_count);
}

int32_t btkNtfSideQueue::Release()
{
    const int32_t left = btk_atomic_dec32(&m_ref_count);
    if (left != 0)
        return left;
    btkRefCountable* object = m_object;
    delete this;
    if (object != nullptr)
        object->Release();
    return 0;
}

btkNtfRecord* btkNtfSideQueue::TakeMarker(bool fresh)
{
    btkNtfRecord* marker = nullptr;
    if (!fresh) {
        btkMPSCNode* node = nullptr;
        // Only marker users under the mutex pop this pool.
        if (m_markers.Pop(&node))
            marker = reinterpret_cast<btkNtfRecord*>(node);
    }
    if (marker == nullptr)
        marker = btk_ntf_take_record();
    if (marker == nullptr)
        return nullptr;
    marker->owner = marker;
    marker->flags = BTK_NTF_MARKER | 1;
    marker->nested = this;
    marker->argument = -1;
    return marker;
}

void btkNtfSideQueue::ReturnMarker(btkNtfRecord* marker)
{
    std::memset(marker, 0, sizeof *marker);
    m_markers.Push(reinterpret_cast<btkMPSCNode*>(marker));
}

EvQueueEventT* btkNtfSideQueue::marker_locked(bool fresh, btkNtfRecord** marker)
{
    *marker = nullptr;
    if (m_record == nullptr)
        return nullptr;
    *marker = TakeMarker(fresh);
    if (*marker == nullptr)
        return nullptr;
    AddRef();
    return m_record;
}

void btkNtfSideQueue::Wake()
{
    if (t_wake_scope != nullptr && t_wake_scope->hold(this))
        return;
    wake_now();
}

void btkNtfSideQueue::wake_now()
{
    btkNtfRecord* marker = nullptr;
    btk_mutex_lock(&m_mutex);
    EvQueueEventT* target = marker_locked(false, &marker);
    btk_mutex_unlock(&m_mutex);
    // Outside the mutex: on the dispatcher's own thread the push dispatches
    // at once, and that dispatch may let this queue go.
    if (marker != nullptr)
        target->queue.PushRecord(marker);
}

bool btkNtfSideQueue::SetOwner(EvQueueEventT* record, bool force)
{
    btk_mutex_lock(&m_mutex);
    if (record != nullptr) {
        if (record == m_record && (m_owner == nullptr || m_owner == record || force)) {
            m_owner = record;
            m_owner_thread = plat_current_thread_id();
            btk_mutex_unlock(&m_mutex);
            return true;
        }
        // Bound elsewhere now: the new binding has its own marker. A
        // dispatch that owned the queue lets go of it, and a binder waiting
        // for that goes on.
        if (m_owner == record && record != m_record) {
            m_owner = nullptr;
            m_owner_thread = 0;
            if (m_cond != nullptr)
                btk_cond_broadcast(m_cond);
        }
        btk_mutex_unlock(&m_mutex);
        Release();
        return false;
    }
    m_owner = nullptr;
    m_owner_thread = 0;
    if (m_cond != nullptr)
        btk_cond_broadcast(m_cond);
    btk_mutex_unlock(&m_mutex);
    Release();
    return false;
}

void btkNtfSideQueue::LetGo(EvQueueEventT* record)
{
    btk_mutex_lock(&m_mutex);
    if (m_owner == record) {
        m_owner = nullptr;
        m_owner_thread = 0;
        if (m_cond != nullptr)
            btk_cond_broadcast(m_cond);
    }
    btk_mutex_unlock(&m_mutex);
}

bool SideQueueOwnedElsewhere(btkNtfSideQueue* queue)
{
    btk_mutex_lock(&queue->m_mutex);
    const bool owned = queue->m_owner != nullptr && queue->m_owner_thread != plat_current_thread_id();
    btk_mutex_unlock(&queue->m_mutex);
    return owned;
}

void AwaitSideQueueRelease(btkNtfSideQueue* queue)
{
    const btkNtfWakeScope::Pause pause;
    // The owner may be a dispatch that waits, in its turn, for a side queue
    // a dispatch of this thread owns.
    EvQueueEventT::LetGoOfSideQueuesOfThread();
    const uint32_t me = plat_current_thread_id();
    btk_mutex_lock(&queue->m_mutex);
    while (queue->m_owner != nullptr && queue->m_owner_thread != me) {
        if (queue->m_cond == nullptr && btk_cond_create(&queue->m_cond, 0) != 0)
            break;
        btk_cond_wait(queue->m_cond, &queue->m_mutex);
    }
    btk_mutex_unlock(&queue->m_mutex);
}

void BindSideQueue(btkNtfSideQueue* queue, EvQueueEventT* record)
{
    btkNtfRecord* marker = nullptr;
    EvQueueEventT* target = nullptr;
    btk_mutex_lock(&queue->m_mutex);
    if (record != queue->m_record) {
        queue->m_record = record;
        if (record != nullptr) {
            const uint32_t me = plat_current_thread_id();
            while (queue->m_owner != nullptr && queue->m_owner_thread != me && queue->m_record == record) {
                if (queue->m_cond == nullptr && btk_cond_create(&queue->m_cond, 0) != 0)
                    break;
                btk_cond_wait(queue->m_cond, &queue->m_mutex);
            }
            // Records that arrived while unbound are drained by this binding.
            if (queue->m_record == record)
                target = queue->marker_locked(true, &marker);
        }
    }
    btk_mutex_unlock(&queue->m_mutex);
    if (marker != nullptr)
        target->queue.PushRecord(marker);
}

// ---- Wake scopes ----------------------------------------------------------------------------

btkNtfWakeScope::btkNtfWakeScope() : m_outer(t_wake_scope)
{
    t_wake_scope = this;
}

btkNtfWakeScope::~btkNtfWakeScope()
{
    Flush();
    t_wake_scope = m_outer;
}

bool btkNtfWakeScope::hold(btkNtfSideQueue* queue)
{
    if (m_count == CAPACITY)
        return false;
    (void)queue->AddRef();
    m_held[m_count++] = queue;
    return true;
}

void btkNtfWakeScope::Flush()
{
    // A wake may dispatch at once on a dispatcher's own thread, and that
    // dispatch may raise further notifications: they are not held.
    btkNtfWakeScope* const innermost = t_wake_scope;
    t_wake_scope = nullptr;
    for (int32_t i = 0; i < m_count; ++i) {
        m_held[i]->wake_now();
        (void)m_held[i]->Release();
    }
    m_count = 0;
    t_wake_scope = innermost;
}

btkNtfWakeScope::Pause::Pause() : m_scope(t_wake_scope)
{
    for (btkNtfWakeScope* scope = m_scope; scope != nullptr; scope = scope->m_outer)
        scope->Flush();
    t_wake_scope = nullptr;
}

btkNtfWakeScope::Pause::~Pause()
{
    t_wake_scope = m_scope;
}
