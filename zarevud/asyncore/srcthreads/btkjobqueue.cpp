// This module implements the job queue of a context: a work-stealing deque
// over page-sized blocks. The bottom moves from a block's last slot down to
// its first, then on to the next block; the top follows it. The owner's pop
// and a thief's steal contend only for the last job, through a
// compare-and-swap on the top with a full fence between the owner's store of
// the bottom and its load of the top.
#include "zarevud/asyncore/srcthreads/internal/job_internal.h"

#include "platform/plat_vmem.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_sysinfo.h"

namespace {

constexpr size_t REGION_SIZE = 64 * 1024;
constexpr int32_t HEADER_WORDS = 3; // next, previous, region

size_t page_size()
{
    static const size_t s_page = btk_page_size();
    return s_page;
}

inline void** block_of(void** position)
{
    return reinterpret_cast<void**>(reinterpret_cast<uintptr_t>(position) & ~(uintptr_t(page_size()) - 1));
}

inline void** first_slot(void** block)
{
    return block + HEADER_WORDS;
}

inline void** last_slot(void** block)
{
    return block + page_size() / sizeof(void*) - 1;
}

template <class T>
inline T load(T* p, int order = __ATOMIC_ACQUIRE)
{
    return __atomic_load_n(p, order);
}

template <class T>
inline void store(T* p, T value, int order = __ATOMIC_RELEASE)
{
    __atomic_store_n(p, value, order);
}

inline void** next_block(void** block)
{
    return static_cast<void**>(load(&block[0]));
}

inline void** previous_block(void** block)
{
    return static_cast<void**>(load(&block[1]));
}

} // namespace

bool btkJobQueue::Init()
{
    m_regions.ConstructReserved(4);
    void** block = new_block();
    if (!block)
        return false;
    m_oldest = block;
    m_top = last_slot(block);
    m_bottom = m_top;
    return true;
}

void btkJobQueue::Destroy()
{
    for (int32_t i = 0; i < m_regions.Count(); i++)
        plat_vmem_release(m_regions[i]);
    m_regions.Clear();
    m_top = m_bottom = m_oldest = nullptr;
    m_region = nullptr;
}

// A fresh block: the next page of the current region, or a new region
// every REGION_SIZE / page bytes.
void** btkJobQueue::new_block()
{
    const int32_t per_region = int32_t(REGION_SIZE / page_size());
    if (m_blocks % per_region == 0) {
        void* region = plat_vmem_alloc(REGION_SIZE);
        if (!region || !m_regions.Add(region)) {
            if (region)
                plat_vmem_release(region);
            return nullptr;
        }
        m_region = region;
    }
    auto** block = reinterpret_cast<void**>(static_cast<char*>(m_region) + size_t(m_blocks % per_region) * page_size());
    m_blocks++;
    store(&block[0], static_cast<void*>(nullptr));
    store(&block[1], static_cast<void*>(nullptr));
    block[2] = m_region;
    return block;
}

int32_t btkJobQueue::Push(btkThrJob* job)
{
    void** bottom = m_bottom;
    store(bottom, static_cast<void*>(job), __ATOMIC_RELAXED);
    void** block = block_of(bottom);
    if (bottom != first_slot(block)) {
        store(&m_bottom, bottom - 1);
        return E_OK;
    }
    void** next = next_block(block);
    if (!next) {
        void** top_block = block_of(load(&m_top));
        void** after_oldest = next_block(m_oldest);
        if (top_block != m_oldest && top_block != after_oldest && m_oldest != block && after_oldest) {
            // The thieves have left the oldest block behind: it goes to the end.
            next = m_oldest;
            m_oldest = after_oldest;
            store(&after_oldest[1], static_cast<void*>(nullptr));
            store(&next[0], static_cast<void*>(nullptr));
        } else {
            next = new_block();
            if (!next)
                return E_NO_MEMORY;
        }
        store(&next[1], static_cast<void*>(block));
        store(&block[0], static_cast<void*>(next), __ATOMIC_SEQ_CST);
    }
    store(&m_bottom, last_slot(next));
    return E_OK;
}

btkThrJob* btkJobQueue::Pop()
{
    void** old_bottom = m_bottom;
    void** block = block_of(old_bottom);
    void** candidate;
    if (old_bottom == last_slot(block)) {
        void** previous = previous_block(block);
        if (!previous)
            return nullptr;
        candidate = first_slot(previous);
    } else {
        candidate = old_bottom + 1;
    }
    auto* job = static_cast<btkThrJob*>(load(candidate, __ATOMIC_RELAXED));
    store(&m_bottom, candidate, __ATOMIC_SEQ_CST);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    void** top = load(&m_top, __ATOMIC_SEQ_CST);
    if (top == old_bottom) {
        store(&m_bottom, old_bottom);
        return nullptr;
    }
    if (top == candidate) {
        // The last job: the owner gets it only by moving the top past it.
        const bool won =
            __atomic_compare_exchange_n(&m_top, &top, old_bottom, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
        store(&m_bottom, old_bottom, __ATOMIC_SEQ_CST);
        return won ? job : nullptr;
    }
    return job;
}

btkJobQueue::StealResult btkJobQueue::Steal(btkThrJob** out)
{
    void** top = load(&m_top, __ATOMIC_SEQ_CST);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    void** bottom = load(&m_bottom, __ATOMIC_SEQ_CST);
    void** top_block = block_of(top);
    void** bottom_block = block_of(bottom);
    if (top_block == bottom_block) {
        if (bottom >= top)
            return bottom == top ? EMPTY : MISSED;
    } else if (bottom_block == previous_block(top_block) && bottom == first_slot(bottom_block) &&
               top == last_slot(top_block)) {
        // An owner's pop has stepped back over the block boundary.
        return EMPTY;
    }
    auto* job = static_cast<btkThrJob*>(load(top, __ATOMIC_RELAXED));
    void** next_top;
    if (top == first_slot(top_block)) {
        void** next = next_block(top_block);
        if (!next)
            return MISSED;
        next_top = last_slot(next);
    } else {
        next_top = top - 1;
    }
    if (!__atomic_compare_exchange_n(&m_top, &top, next_top, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
        return MISSED;
    *out = job;
    return STOLEN;
}
