// The reference-count base class.
#include "zarevud/rtlcore/btk_refcount.h"

#include "zarevud/rtlcore/srcmtbase/btk_atomic.h"

int32_t btkRefCountable::AddRef()
{
    return btk_atomic_inc32(&m_ref_count);
}

int32_t btkRefCountable::Release()
{
    // The returned value is used and the member is not read again: once the count has dropped,
    // another thread may delete the object.
    const int32_t count = btk_atomic_dec32(&m_ref_count);
    return count == 0 ? Destroy() : count;
}

btkRefCountable::~btkRefCountable() = default;

int32_t btkRefCountable::Destroy()
{
    delete this;
    return 0;
}
