// Object base of the base toolkit: an intrusive, atomically counted object with
// a stored error number, and two small holders (a counted object, an entered
// runtime mutex). Counts change atomically, so one object may be shared between
// threads; a holder belongs to one thread.
#pragma once

#include <cstdint>

struct btk_sync_handle;

// Base of most base-toolkit classes. Born with count 0: the release that takes
// the count below 1 deletes the object. Objects on the stack or inside other
// objects are destroyed by their owner and must never be released to zero.
class btkObject {
public:
    btkObject() = default;
    btkObject(const btkObject&) : m_refs(0), m_error(0) {}
    btkObject& operator=(const btkObject&) { return *this; }

    virtual btkObject* AddRef();                // returns the object itself
    virtual int32_t Release();                  // the new count; deletes at < 1
    virtual int32_t RefCount() const;
    virtual btkObject* Clone() const;           // a new copy, or null (here: null)
    virtual int32_t TypeCode() const;           // always 32
    virtual ~btkObject();
    virtual void Reserved();

    void SetError(int32_t error) { m_error = error; }
    int32_t GetError() const { return m_error; }

    // Atomic decrement that never destroys: for owners that end the object's
    // life themselves. Returns the new count.
    static int32_t DecRef(btkObject* object);

private:
    int32_t m_refs = 0;
    int32_t m_error = 0;                        // a base-toolkit error code
};

// Holds one counted object; Reset releases it and empties the holder.
class btkObjectRef {
public:
    btkObjectRef() = default;
    explicit btkObjectRef(btkObject* object) : m_object(object) {}
    btkObjectRef(const btkObjectRef&) = delete;
    btkObjectRef& operator=(const btkObjectRef&) = delete;
    ~btkObjectRef() { Reset(); }

    void Reset();
    btkObject* Get() const { return m_object; }

private:
    btkObject* m_object = nullptr;
};

// Holds one entered runtime mutex; Unlock leaves it and empties the holder.
class btkLockHolder {
public:
    btkLockHolder() = default;
    explicit btkLockHolder(btk_sync_handle* entered) : m_mutex(entered) {}
    btkLockHolder(const btkLockHolder&) = delete;
    btkLockHolder& operator=(const btkLockHolder&) = delete;
    ~btkLockHolder() { Unlock(); }

    void Unlock();

private:
    btk_sync_handle* m_mutex = nullptr;
};
