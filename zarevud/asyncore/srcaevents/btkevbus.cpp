// This module implements the event bus: the sorted registration map, the
// publish rules (drop, immediate delivery, posting to the pool's bus queue)
// and the records of posts and subscriptions.
#include "zarevud/asyncore/srcaevents/btkevbus.h"

#include "zarevud/asyncore/btk_asyncore.h"
#include "zarevud/asyncore/srcaevents/btkevhandler.h"
#include "zarevud/asyncore/srcthreads/btkthread.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_errors.h"

namespace {

btkEvBusDispatcher* context_bus_dispatcher()
{
    btkAsyncoreCtx* context = btk_ev_context();
    return context != nullptr ? context->bus_dispatcher : nullptr;
}

// A zeroed record with count 1, owner itself and argument -1.
btkNtfRecord* bus_record(int64_t code, void* data, btk_ntf_release_fn release, void* source, uint32_t flags)
{
    btkNtfRecord* record = btk_ntf_take_record();
    if (record != nullptr)
        btk_ntf_fill_record(record, code, source, data, release, flags);
    return record;
}

} // namespace

btkEvBusImpl::btkEvBusImpl(LeaveHook leave_hook) : m_leave_hook(leave_hook)
{
}

btkEvBusImpl::~btkEvBusImpl()
{
    for (int32_t i = 0; i < m_count; ++i)
        if (m_leave_hook != nullptr)
            m_leave_hook(m_entries[i]);
    btk_pvt_free(m_entries);
}

int32_t btkEvBusImpl::find(int64_t id) const
{
    int32_t low = 0;
    int32_t high = m_count - 1;
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        if (m_entries[middle].id < id)
            low = middle + 1;
        else if (m_entries[middle].id > id)
            high = middle - 1;
        else
            return middle;
    }
    return -low - 1;
}

bool btkEvBusImpl::post_record(btkNtfRecord* record)
{
    btkThrPool* pool = btk_ev_context_pool();
    if (pool == nullptr || pool->PostBusNotification(reinterpret_cast<btkMPSCNode*>(record)) == E_INVALID_STATE) {
        // Nobody receives it: let it go rather than leak what it carries.
        btk_ntf_release_record(record);
        return false;
    }
    return true;
}

bool btkEvBusImpl::Publish(int64_t id, void* data, btk_ntf_release_fn release, void* source, uint32_t flags)
{
    if ((flags & BTK_BUS_NO_POST) != 0 && (flags & BTK_BUS_IMMEDIATE) == 0) {
        if (data != nullptr && release != nullptr)
            release(data, source, nullptr);
        return true;
    }
    uint32_t record_flags = flags & ~0x780000u;
    if ((flags & BTK_BUS_RAW_CODE) != 0)
        record_flags &= ~0x20000000u;
    record_flags &= ~BTK_BUS_IMMEDIATE;
    btkNtfRecord* record = bus_record(id, data, release, source, record_flags);
    if (record == nullptr)
        return false;

    if ((flags & BTK_BUS_IMMEDIATE) != 0) {
        btkEvBusDispatcher* dispatcher = context_bus_dispatcher();
        m_lock.ReadLock();
        const int32_t index = data != nullptr ? find(id) : -1;
        const btk_ev_bus_deliver_fn deliver = index >= 0 ? m_entries[index].deliver : nullptr;
        if (dispatcher != nullptr && (data == nullptr || deliver != nullptr)) {
            if ((flags & BTK_BUS_RAW_CODE) == 0)
                record->flags |= BTK_NTF_CODE32;
            if ((flags & BTK_BUS_NO_POST) == 0) {
                record->flags += 1; // count 2: one for the pool, one for this delivery
                if (!post_record(record))
                    record->flags += 1; // post_record dropped the pool's count
            }
            dispatcher->Deliver(id, data, flags & BTK_BUS_DELIVERY_BITS, data != nullptr ? deliver : nullptr);
            m_lock.Unlock();
            btk_ntf_release_record(record);
            return true;
        }
        m_lock.Unlock();
        if ((flags & BTK_BUS_NO_POST) != 0) {
            btk_ntf_release_record(record); // the data object goes at once
            return true;
        }
    }
    return post_record(record);
}

bool btkEvBusImpl::Post(int64_t id, void* data, void* source)
{
    btkNtfRecord* record = bus_record(id, data, nullptr, source, BTK_NTF_BUS);
    return record != nullptr && post_record(record);
}

bool btkEvBusImpl::SubscribeHandler(btkEvHandler* target, int64_t id, void* source, int64_t argument,
                                    btk_ntf_release_fn release)
{
    if (target == nullptr)
        return false;
    btkNtfRecord* record = bus_record(id, nullptr, release, source, 0);
    if (record == nullptr)
        return false;
    record->argument = argument;
    record->nested = target->QueueRecord();
    target->AddRef();
    if (!post_record(record)) {
        target->Release();
        return false;
    }
    return true;
}

bool btkEvBusImpl::UnsubscribeHandler(btkEvHandler* target, int64_t id, void* source)
{
    if (target == nullptr)
        return false;
    btkNtfRecord* record = bus_record(id, nullptr, nullptr, source, BTK_NTF_BUS);
    if (record == nullptr)
        return false;
    record->nested = target->QueueRecord();
    return post_record(record);
}

int32_t btkEvBusImpl::Register(int64_t id, btk_ev_bus_deliver_fn deliver, btk_ev_bus_request_fn request,
                               btk_ntf_release_fn release)
{
    m_lock.WriteLock();
    const int32_t index = find(id);
    if (index >= 0) {
        m_lock.Unlock();
        return E_ALREADY_EXISTS;
    }
    if (m_count == m_capacity) {
        const int32_t capacity = m_capacity == 0 ? 8 : m_capacity * 2;
        void* block = btk_pvt_realloc(m_entries, sizeof(Registration) * static_cast<size_t>(capacity));
        if (block == nullptr) {
            m_lock.Unlock();
            return E_NO_MEMORY;
        }
        m_entries = static_cast<Registration*>(block);
        m_capacity = capacity;
    }
    const int32_t at = -index - 1;
    for (int32_t i = m_count; i > at; --i)
        m_entries[i] = m_entries[i - 1];
    m_entries[at] = Registration{id, deliver, request, release};
    ++m_count;
    m_lock.Unlock();
    return E_OK;
}

bool btkEvBusImpl::Unregister(int64_t id)
{
    m_lock.WriteLock();
    const int32_t index = find(id);
    if (index < 0) {
        m_lock.Unlock();
        return false;
    }
    const Registration entry = m_entries[index];
    for (int32_t i = index; i + 1 < m_count; ++i)
        m_entries[i] = m_entries[i + 1];
    --m_count;
    if (m_leave_hook != nullptr)
        m_leave_hook(entry);
    m_lock.Unlock();
    return true;
}

int32_t btkEvBusImpl::Request(int64_t id, void* data, uint32_t flags)
{
    flags |= BTK_NTF_CODE32;
    if (data == nullptr)
        return Publish(id, nullptr, nullptr, nullptr, flags) ? E_OK : E_NO_MEMORY;
    m_lock.ReadLock();
    const int32_t index = find(id);
    if (index < 0 || m_entries[index].request == nullptr) {
        m_lock.Unlock();
        return E_NOT_FOUND;
    }
    const Registration entry = m_entries[index];
    void* out = nullptr;
    int32_t result = E_ERROR;
    if (entry.request(id, data, &out)) {
        result = Publish(id, out, entry.release, nullptr, flags) ? E_OK : E_NO_MEMORY;
        out = nullptr; // handed on: a failed publish released it with its record
    }
    if (out != nullptr && entry.release != nullptr)
        entry.release(out, nullptr, nullptr);
    m_lock.Unlock();
    return result;
}

bool btkEvBusImpl::PostId(int64_t id)
{
    btkNtfRecord* record = bus_record(id, nullptr, nullptr, nullptr, BTK_NTF_BUS | BTK_NTF_CODE32);
    return record != nullptr && post_record(record);
}
