/*
 * Counts references atomically and deletes an object when Release takes its count below 1; the
 * holders give up their object or mutex once.
 */
#include "zarevud/baselib/btkobject.h"

#include "zarevud/rtlcore/srcmtbase/btk_atomic.h"
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"

btkObject* btkObject::AddRef()
{
    btk_atomic_inc32(&m_refs);
    return this;
}

int32_t btkObject::Release()
{
    int32_t refs = btk_atomic_dec32(&m_refs);
    // Tests the decrement's own result, because a second read of m_refs could see another thread's
    // change.
    if (refs < 1) {
        delete this;
        return 0;
    }
    return refs;
}

int32_t btkObject::RefCount() const
{
    return btk_load32_acquire(&m_refs);
}

btkObject* btkObject::Clone() const
{
    return nullptr;
}

int32_t btkObject::TypeCode() const
{
    return 32;
}

btkObject::~btkObject() = default;

void btkObject::Reserved()
{
}

int32_t btkObject::DecRef(btkObject* object)
{
    return btk_atomic_dec32(&object->m_refs);
}

void btkObjectRef::Reset()
{
    btkObject* object = m_object;
    // Emptied before Release, so a destructor that reaches this holder again finds null.
    m_object = nullptr;
    if (object)
        object->Release();
}

void btkLockHolder::Unlock()
{
    btk_sync_handle* mutex = m_mutex;
    m_mutex = nullptr;
    if (mutex)
        btk_mutex_unlock(mutex);
}
