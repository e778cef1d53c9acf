// This module implements thread-local objects. Objects share one OS slot
// whose per-thread value is an array indexed by slot number; numbers are
// handed out from a counter and a free list, and the counter shrinks again as
// the highest numbers come back. A thread touches only its own array; the
// shared record's section guards the numbering and the list of arrays.
#include <new>

#include "platform/plat_sync.h"
#include "platform/plat_thread.h"
#include "zarevud/baselib/threadlibsrc/internal/thr_state.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"

using thrValueArray = btkXArray<void*>;

struct thrLocalRecord {
    uint32_t tls_index;                     // holds the thread's value array
    PlatCriticalSection section;
    int32_t next_slot;                      // the number handed out next
    int32_t slot_users;                     // objects holding a slot
    btkXArray<int32_t> free_slots;          // returned numbers below next_slot
    btkXArray<thrValueArray*> thread_arrays; // every thread's array, for the thread end
};

namespace {

// Made once and kept for the process, as is the registry's lock.
constinit btkOnceRecord s_record_once = {};
thrLocalRecord* s_record = nullptr;
PlatCriticalSection s_registry_lock;
btkXArray<thrLocalObject*>* s_registry = nullptr; // null while no object exists

void init_shared(void*)
{
    plat_critical_section_init(&s_registry_lock);
    auto* record = new (std::nothrow) thrLocalRecord;
    if (!record)
        return;
    record->tls_index = plat_fls_alloc(nullptr);
    plat_critical_section_init(&record->section);
    record->next_slot = 0;
    record->slot_users = 0;
    record->free_slots.ConstructReserved(4);
    record->thread_arrays.ConstructReserved(8);
    s_record = record;
}

void ensure_shared()
{
    btkRunOnce(&s_record_once, nullptr, init_shared, nullptr);
}

int32_t index_of(const btkXArrayImpl& array, const void* element)
{
    const uint32_t size = array.ElementSize();
    for (int32_t i = 0; i < array.Count(); i++) {
        if (__builtin_memcmp(array.At(i), element, size) == 0)
            return i;
    }
    return -1;
}

} // namespace

thrLocalObject::thrLocalObject(int own_index) : m_record(nullptr), m_slots(nullptr), m_slot(-1), m_own_index(nullptr)
{
    ensure_shared();
    {
        thrSectionLock lock(&s_registry_lock);
        if (!s_registry) {
            s_registry = new (std::nothrow) btkXArray<thrLocalObject*>;
            if (s_registry)
                s_registry->ConstructReserved(8);
        }
        if (s_registry)
            s_registry->Add(this);
    }
    m_record = s_record;
    if (!m_record)
        return;
    if (own_index) {
        m_own_index = new (std::nothrow) uint32_t(plat_fls_alloc(nullptr));
        return;
    }
    m_slots = m_record;
    thrSectionLock lock(&m_record->section);
    m_record->slot_users++;
    const int32_t free_count = m_record->free_slots.Count();
    if (free_count > 0) {
        m_slot = m_record->free_slots[free_count - 1];
        m_record->free_slots.Remove(free_count - 1);
    } else {
        m_slot = m_record->next_slot++;
    }
}

thrLocalObject::~thrLocalObject()
{
    if (m_slots) {
        thrSectionLock lock(&m_slots->section);
        thrLocalRecord& r = *m_slots;
        r.slot_users--;
        if (r.slot_users == 0) {
            r.next_slot = 0;
            r.free_slots.Clear();
        } else if (m_slot + 1 == r.next_slot) {
            r.next_slot--;
            // Numbers freed earlier just below the top come back to the counter too.
            for (;;) {
                const int32_t below = r.next_slot - 1;
                const int32_t at = index_of(r.free_slots, &below);
                if (at < 0)
                    break;
                r.free_slots.Remove(at);
                r.next_slot--;
            }
        } else {
            r.free_slots.Add(m_slot);
        }
    }
    if (m_own_index) {
        plat_fls_free(*m_own_index);
        delete m_own_index;
    }
    thrSectionLock lock(&s_registry_lock);
    if (s_registry) {
        const thrLocalObject* self = this;
        const int32_t at = index_of(*s_registry, &self);
        if (at >= 0)
            s_registry->Remove(at);
        if (s_registry->Count() == 0) {
            delete s_registry;
            s_registry = nullptr;
        }
    }
}

void* thrLocalObject::GetValue() const
{
    if (m_own_index)
        return plat_fls_get(*m_own_index);
    if (!m_slots)
        return nullptr;
    auto* values = static_cast<thrValueArray*>(plat_fls_get(m_slots->tls_index));
    if (!values || m_slot >= values->Count())
        return nullptr;
    return (*values)[m_slot];
}

void thrLocalObject::SetValue(void* value)
{
    if (m_own_index) {
        plat_fls_set(*m_own_index, value);
        return;
    }
    if (!m_slots)
        return;
    auto* values = static_cast<thrValueArray*>(plat_fls_get(m_slots->tls_index));
    if (!values) {
        values = new (std::nothrow) thrValueArray;
        if (!values)
            return;
        values->ConstructReserved(m_slot + 1);
        {
            thrSectionLock lock(&m_slots->section);
            if (!m_slots->thread_arrays.Add(values)) {
                delete values;
                return;
            }
        }
        plat_fls_set(m_slots->tls_index, values);
    }
    while (values->Count() <= m_slot) {
        if (!values->Add(nullptr))
            return;
    }
    values->Set(m_slot, value);
}

thrLocalObject* thrCreateLocalObject()
{
    return new (std::nothrow) thrLocalObject(0);
}

uint32_t thrTlsAlloc(uint32_t* holder)
{
    *holder = plat_fls_alloc(nullptr);
    return *holder;
}

void thrLocalObject_ThreadEnd()
{
    ensure_shared();
    thrSectionLock registry(&s_registry_lock);
    if (!s_registry || !s_record)
        return;
    for (int32_t i = 0; i < s_registry->Count(); i++) {
        if (!(*s_registry)[i]->m_slots)
            continue;
        auto* values = static_cast<thrValueArray*>(plat_fls_get(s_record->tls_index));
        if (!values)
            return;
        {
            thrSectionLock lock(&s_record->section);
            const int32_t at = index_of(s_record->thread_arrays, &values);
            if (at >= 0)
                s_record->thread_arrays.Remove(at);
        }
        delete values;
        plat_fls_set(s_record->tls_index, nullptr);
        return;
    }
}
