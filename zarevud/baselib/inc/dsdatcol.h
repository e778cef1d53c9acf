// The data collections of the trap stack: a growable array of records that
// also answers the map interface of its base, whose keyed operations it does
// not support (each ends the process with its fatal report). The owner
// serialises access.
#pragma once

#include <cstdint>

#include "zarevud/baselib/btkcontainer.h"

class dsDataMap {
public:
    dsDataMap() = default;
    dsDataMap(const dsDataMap&) = delete;
    dsDataMap& operator=(const dsDataMap&) = delete;
    virtual ~dsDataMap() = default;

    // Not supported: "dsDataMap::Add ()", "dsDataMap::Remove ()", "dsDataMap::Find ()".
    virtual bool Add(const void* key, void* value);
    virtual bool Remove(const void* key);
    virtual void* Find(const void* key) const;
};

template <class T>
class dsXArray : public dsDataMap {
public:
    // False when memory runs out.
    bool Push(const T& item) { return m_items.Add(item); }
    // Drops the last item; false when empty.
    bool Pop() { return m_items.Count() > 0 && m_items.Remove(m_items.Count() - 1); }
    [[nodiscard]] int32_t Count() const { return m_items.Count(); }
    T& operator[](int32_t index) const { return m_items[index]; }

private:
    btkXArray<T> m_items;
};
