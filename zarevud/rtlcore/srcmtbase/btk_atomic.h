// Atomic operations of the base toolkit: every reference count, state word
// and lock-free link goes through these instead of compiler atomics. The
// read-modify-write operations are full barriers (sequentially consistent);
// the loads and stores are plain aligned accesses with a fence on the named
// side. Operands must be naturally aligned.
#pragma once

#include <cstdint>

// *p += n; returns the new value.
inline int32_t btk_atomic_add32(int32_t* p, int32_t n)
{
    return __atomic_add_fetch(p, n, __ATOMIC_SEQ_CST);
}

inline int64_t btk_atomic_add64(int64_t* p, int64_t n)
{
    return __atomic_add_fetch(p, n, __ATOMIC_SEQ_CST);
}

// *p += 1 and *p -= 1; return the new value.
inline int32_t btk_atomic_inc32(int32_t* p)
{
    return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST);
}

inline int32_t btk_atomic_dec32(int32_t* p)
{
    return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST);
}

// *p = desired when *p == expected; returns the value *p held before.
inline int32_t btk_atomic_cas32(int32_t* p, int32_t expected, int32_t desired)
{
    __atomic_compare_exchange_n(p, &expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return expected;
}

inline int64_t btk_atomic_cas64(int64_t* p, int64_t expected, int64_t desired)
{
    __atomic_compare_exchange_n(p, &expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return expected;
}

// *p = v; returns the old value.
inline int32_t btk_atomic_xchg32(int32_t* p, int32_t v)
{
    return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}

inline void* btk_atomic_xchg_ptr(void** p, void* v)
{
    return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}

inline void btk_memory_barrier()
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}

// Load, then a load fence: later accesses stay after it.
inline int32_t btk_load32_acquire(const int32_t* p)
{
    return __atomic_load_n(p, __ATOMIC_ACQUIRE);
}

inline void* btk_load_ptr_acquire(void* const* p)
{
    return __atomic_load_n(p, __ATOMIC_ACQUIRE);
}

// Load, then a full fence.
inline int32_t btk_load32_fenced(const int32_t* p)
{
    const int32_t value = __atomic_load_n(p, __ATOMIC_ACQUIRE);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    return value;
}

inline int64_t btk_load64_fenced(const int64_t* p)
{
    const int64_t value = __atomic_load_n(p, __ATOMIC_ACQUIRE);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    return value;
}

// A full fence, then the store.
inline void btk_store32_fenced(int32_t* p, int32_t v)
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    __atomic_store_n(p, v, __ATOMIC_RELEASE);
}

inline void btk_store_ptr_fenced(void** p, void* v)
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    __atomic_store_n(p, v, __ATOMIC_RELEASE);
}

// A store fence, then the store: earlier accesses stay before it.
inline void btk_store32_release(int32_t* p, int32_t v)
{
    __atomic_store_n(p, v, __ATOMIC_RELEASE);
}

inline void btk_store_ptr_release(void** p, void* v)
{
    __atomic_store_n(p, v, __ATOMIC_RELEASE);
}
