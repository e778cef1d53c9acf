// btkRefCountable: the intrusive reference-count base of the event, thread,
// message and connection classes. An object is born with a count of 1 and
// ends when Release brings it to 0, never by delete from outside. AddRef and
// Release are thread-safe.
#pragma once

#include <cstdint>

class btkRefCountable {
public:
    btkRefCountable() = default;
    btkRefCountable(const btkRefCountable&) = delete;
    btkRefCountable& operator=(const btkRefCountable&) = delete;

    // Raises the count; returns the new count.
    virtual int32_t AddRef();
    // Lowers the count; at 0 returns Destroy(), else the new count.
    virtual int32_t Release();
    virtual ~btkRefCountable();
    // The object's end: deletes it with operator delete and returns 0.
    // Derived classes replace it to control their own end.
    virtual int32_t Destroy();

protected:
    int32_t m_ref_count = 1;
};
