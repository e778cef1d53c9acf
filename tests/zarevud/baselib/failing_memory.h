// A test helper that fails the memory manager's n-th allocation or resize
// and keeps count of the blocks made meanwhile, so that a test can check the
// out-of-memory path of a function and that it leaves no block behind.
#pragma once

#include "zarevud/rtlcore/internal/memmgr_impl.h"

#include <cstddef>

// While it lives: fails the n-th allocation or resize of the memory manager
// (counted from 1) after arm(n), and keeps the blocks made meanwhile that are
// not freed yet.
class FailingMemory {
public:
    FailingMemory()
        : m_getmem(g_memmgr.getmem), m_getmem_unfilled(g_memmgr.getmem_unfilled), m_relocmem(g_memmgr.relocmem),
          m_freemem(g_memmgr.freemem)
    {
        s_countdown = 0;
        s_live_count = 0;
        s_getmem = m_getmem;
        s_getmem_unfilled = m_getmem_unfilled;
        s_relocmem = m_relocmem;
        s_freemem = m_freemem;
        g_memmgr.getmem = &getmem;
        g_memmgr.getmem_unfilled = &getmem_unfilled;
        g_memmgr.relocmem = &relocmem;
        g_memmgr.freemem = &freemem;
    }
    ~FailingMemory()
    {
        g_memmgr.getmem = m_getmem;
        g_memmgr.getmem_unfilled = m_getmem_unfilled;
        g_memmgr.relocmem = m_relocmem;
        g_memmgr.freemem = m_freemem;
    }
    FailingMemory(const FailingMemory&) = delete;
    FailingMemory& operator=(const FailingMemory&) = delete;

    static void arm(int fail_at) { s_countdown = fail_at; }
    static void disarm() { s_countdown = 0; }
    // Blocks made while it lived and not freed yet.
    static int live() { return s_live_count; }

private:
    static bool fail_now() { return s_countdown > 0 && --s_countdown == 0; }
    static void add(void* block)
    {
        if (block && s_live_count < kMaxLive) s_live[s_live_count++] = block;
    }
    static void remove(void* block)
    {
        for (int i = 0; i < s_live_count; ++i) {
            if (s_live[i] == block) {
                s_live[i] = s_live[--s_live_count];
                return;
            }
        }
    }
    static void* getmem(size_t size)
    {
        void* block = fail_now() ? nullptr : s_getmem(size);
        add(block);
        return block;
    }
    static void* getmem_unfilled(size_t size)
    {
        void* block = fail_now() ? nullptr : s_getmem_unfilled(size);
        add(block);
        return block;
    }
    static void* relocmem(void* block, size_t size)
    {
        if (fail_now()) return nullptr;
        void* moved = s_relocmem(block, size);
        if (moved) {
            remove(block);
            add(moved);
        }
        return moved;
    }
    static void freemem(void* block)
    {
        remove(block);
        s_freemem(block);
    }

    static constexpr int kMaxLive = 64;
    static inline void* s_live[kMaxLive] = {};
    static inline int s_live_count = 0;
    static inline int s_countdown = 0;
    static inline void* (*s_getmem)(size_t) = nullptr;
    static inline void* (*s_getmem_unfilled)(size_t) = nullptr;
    static inline void* (*s_relocmem)(void*, size_t) = nullptr;
    static inline void (*s_freemem)(void*) = nullptr;
    void* (*m_getmem)(size_t);
    void* (*m_getmem_unfilled)(size_t);
    void* (*m_relocmem)(void*, size_t);
    void (*m_freemem)(void*);
};
