// Helpers shared by the array files: reading and writing the caller's array
// pointer through a handle, the header check, and a temporary copy of
// elements that may move with their array.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zarevud/rtlcore/xar.h"

// The array pointer a handle names; the plain-heap manager's empty value
// (low four bits 0001) reads as NULL.
void* xar_load(const void* handle);
// The plain-heap manager's empty array is the value element size * 16 + 1,
// a pointer to no storage.
inline bool xar_is_empty_value(const void* array)
{
    return (reinterpret_cast<uintptr_t>(array) & 15) == 1;
}
void xar_store(void* handle, void* array);
// The header of a non-NULL array; an invalid one is fatal (NULL returned
// only when the fatal report was taken over).
xar_header* xar_checked(void* array, const char* name);
bool xar_ranges_overlap(const void* a, int64_t a_size, const void* b, int64_t b_size);

// A copy of `size` bytes kept for one call: on the stack when small, else
// from the manager (data() is NULL when that fails, after its report).
class xar_scratch
{
public:
    xar_scratch(const void* data, size_t size);
    ~xar_scratch();
    xar_scratch(const xar_scratch&) = delete;
    xar_scratch& operator=(const xar_scratch&) = delete;
    void* data() const { return m_copy; }

private:
    alignas(16) char m_local[256];
    void* m_heap = nullptr;
    void* m_copy = nullptr;
};
