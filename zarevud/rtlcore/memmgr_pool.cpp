// This module implements the pool manager's heap blocks: clumps and their
// registry, allocation, resizing and freeing, and the manager's start.
//
// Block memory comes from the pool heaps. Blocks of up to 64 KB are made in
// size classes (their pool-heap allocation is the class capacity), so that
// a freed block can be kept in the freeing thread's cache and handed out
// again for any request of its class without a lock or a heap call. The
// default clump, which every thread without a clump of its own shares, keeps
// its counters partly in the threads' caches for the same reason.
#include <cstring>

#include "zarevud/rtlcore/internal/memmgr_impl.h"
#include "zarevud/rtlcore/pvtheap.h"
#include "zarevud/rtlcore/srcmtbase/btk_atomic.h"
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"
#include "platform/plat_thread.h"

namespace {

// ---- Size classes of cached blocks ------------------------------------------
// 16-byte steps up to 128 bytes, then four classes per power of two: few
// enough classes that a freed block is soon handed out again (while its
// memory is still in the processor's caches), at most a quarter unused.
constexpr size_t CACHE_MAX_SIZE = 65536;
constexpr uint32_t STEP_CLASSES = 8;
constexpr uint32_t CLASS_COUNT = STEP_CLASSES + (16 - 7) * 4;
constexpr size_t CACHED_RAW_HEADER = 16; // room for either header form

constexpr uint32_t compute_class(size_t size)
{
    if (size <= 128)
        return static_cast<uint32_t>((size + 15) / 16 - 1);
    const uint32_t bits = 63 - static_cast<uint32_t>(__builtin_clzll(size - 1));
    const uint32_t quarter = static_cast<uint32_t>((size - 1 - (size_t{1} << bits)) >> (bits - 2));
    return STEP_CLASSES + (bits - 7) * 4 + quarter;
}

// Class boundaries lie on multiples of 16, so the class of a size is one
// entry of a table by 16-byte steps: a load instead of a chain of shifts
// on the allocation's and the free's path.
struct ClassTable {
    uint8_t entries[CACHE_MAX_SIZE / 16];
    constexpr ClassTable() : entries()
    {
        for (size_t i = 0; i < CACHE_MAX_SIZE / 16; ++i)
            entries[i] = static_cast<uint8_t>(compute_class(i * 16 + 1));
    }
};

constexpr ClassTable s_classes;

constexpr bool class_table_matches()
{
    for (size_t size = 1; size <= CACHE_MAX_SIZE; ++size) {
        if (s_classes.entries[(size - 1) >> 4] != compute_class(size))
            return false;
    }
    return true;
}

static_assert(class_table_matches(), "a size class boundary lies off the table's 16-byte steps");

// The class of a size from 1 to CACHE_MAX_SIZE.
uint32_t class_of(size_t size)
{
    return s_classes.entries[(size - 1) >> 4];
}

size_t class_capacity(uint32_t size_class)
{
    if (size_class < STEP_CLASSES)
        return (size_class + 1) * size_t{16};
    const uint32_t bits = 7 + (size_class - STEP_CLASSES) / 4;
    const uint32_t quarter = (size_class - STEP_CLASSES) % 4;
    return (size_t{1} << bits) + (quarter + 1) * (size_t{1} << (bits - 2));
}

// The pool-heap allocation behind a block of usable size `size`.
size_t raw_size_of(size_t size, size_t header)
{
    return size <= CACHE_MAX_SIZE ? CACHED_RAW_HEADER + class_capacity(class_of(size)) : header + size;
}

// ---- Thread caches ------------------------------------------------------------
// A freed cached block keeps its 0xFF-filled header (a second free of it is
// recognised) and links to the next cached block through its first word
// after the 16-byte header room.
constexpr size_t LINK_OFFSET = 16;
// A bin holds up to BIN_BYTES of blocks, and from 4 to BIN_MAX_BLOCKS of
// them. The bound is generous on purpose: a bin that overflows gives half
// its blocks to the depot, from where another thread takes them, and from
// then on the two threads write blocks that share cache lines at their
// edges (neighbours in the memory of one heap). A thread whose mix of
// sizes merely wanders should not hand its blocks away.
constexpr size_t BIN_BYTES = 262144;
constexpr size_t BIN_MAX_BLOCKS = 128;
constexpr int32_t DEPOT_BATCHES = 32;

struct CacheBin {
    char* head;
    uint32_t count;
    uint32_t limit; // 0 in the empty sentinel: every free takes the slow path
};

struct ThreadCache {
    // Padding on both sides keeps other threads' data off the cache lines
    // this thread writes on every allocation and free.
    char front_padding[64];
    CacheBin bins[CLASS_COUNT];
    // The default clump's counter changes made by this thread. Its blocks
    // all have the 16-byte header, so the bytes with overhead follow.
    int64_t default_in_use;
    int64_t default_blocks;
    ThreadCache* prev;
    ThreadCache* next;
    char back_padding[64];
};

// Every thread starts on the empty sentinel, so the hot path never asks
// whether the thread is set up: its first allocation or free falls into the
// slow path, which makes the thread's own cache.
// The thread's data is reached at a fixed offset from the thread pointer
// (the library is linked into programs, never opened later): no call on
// the allocation's path, and no registers saved for one.
constinit ThreadCache s_empty_cache = {};
[[gnu::tls_model("initial-exec")]] thread_local ThreadCache* t_cache = &s_empty_cache;
[[gnu::tls_model("initial-exec")]] thread_local bool t_cache_closed = false; // the thread is ending: no new cache
// The calling thread's own clump once registered: bound to it and in use
// (the release clears it).
[[gnu::tls_model("initial-exec")]] thread_local memmgr_clump* t_clump = nullptr;

char*& link_of(char* raw)
{
    return *reinterpret_cast<char**>(raw + LINK_OFFSET);
}

// The default clump is never the main clump: its blocks carry the clump
// pointer in a 16-byte header.
constexpr int64_t DEFAULT_HEADER = 16;

int64_t default_with_overhead(int64_t in_use, int64_t blocks)
{
    return in_use + DEFAULT_HEADER * blocks;
}

// Halves of full bins wait in a depot per class for threads whose bin of
// the class is empty: blocks freed on one thread and made on another move
// between the threads a batch at a time instead of through the heaps.
struct Depot {
    btk_sync_handle lock;
    int32_t count; // changed under the lock, read without it to pass an empty depot by
    char* batches[DEPOT_BATCHES];
    uint32_t sizes[DEPOT_BATCHES];
};

Depot s_depots[CLASS_COUNT];

// ---- Manager state ---------------------------------------------------------------
btk_sync_handle* s_cache_lock = nullptr; // guards the list of thread caches
btk_sync_handle* s_cache_key = nullptr; // thread-end flush of each thread's cache
ThreadCache* s_caches = nullptr;
memmgr_clump* s_default = nullptr;
memmgr_clump* s_main = nullptr;
// Shared clumps made before locking started (the process then has one
// thread), through waiting_locks_next: the start gives them their locks.
memmgr_clump* s_waiting_locks = nullptr;
int32_t s_initialised = 0;
int32_t s_locking_on = 0;
// Read on every allocation while another thread may switch it (a tracker
// attaching to a new thread clump switches it off).
int32_t s_pools_on = 0;
int32_t s_page_mode = 1;
int32_t s_out_of_memory = 0;

btk_sync_handle* new_lock()
{
    int32_t error = 0;
    return btk_mutex_new(&error);
}

memmgr_clump* make_clump(int32_t flags, uint32_t thread_id)
{
    const int32_t heap = btk_pool_heap_index();
    // Clumps are never destroyed, so the record can sit at the first cache
    // line boundary of its allocation.
    constexpr size_t LINE = alignof(memmgr_clump);
    void* memory = btk_pool_heap_alloc(heap, sizeof(memmgr_clump) + LINE - 16);
    if (memory == nullptr) {
        memmgr_report_out_of_memory();
        memmgr_fatal("memmgr_clump_create", "out of memory");
        return nullptr;
    }
    auto* clump = reinterpret_cast<memmgr_clump*>((reinterpret_cast<uintptr_t>(memory) + LINE - 1) & ~(LINE - 1));
    std::memset(clump, 0, sizeof *clump);
    if (flags & MEMMGR_CLUMP_BOUND)
        clump->owner = thread_id != 0 ? thread_id : plat_current_thread_id();
    clump->no_zero_fill = (flags & MEMMGR_CLUMP_NO_ZERO) != 0;
    clump->binding_flags = flags & (MEMMGR_CLUMP_BOUND | MEMMGR_CLUMP_NO_LOCK);
    clump->lock_pending = clump->binding_flags != 0 || !s_locking_on;
    clump->pools_lock_pending = clump->lock_pending;
    if (!clump->lock_pending) {
        clump->lock = new_lock();
        clump->pools_lock = new_lock();
    } else if (clump->binding_flags == 0) {
        clump->waiting_locks_next = s_waiting_locks;
        s_waiting_locks = clump;
    }
    clump->page_mode = s_page_mode;
    clump->registry_index = -1;
    clump->heap_index = heap;
    return clump;
}

// The default clump, made on the first need (before the manager starts,
// the process has one thread).
memmgr_clump* default_clump()
{
    if (s_default == nullptr) {
        s_default = make_clump(0, 0);
        if (s_default != nullptr)
            memmgr_registry_set_default(s_default);
    }
    return s_default;
}

// The calling thread's clump, else the default clump; null only before the
// manager's first allocation has made the default clump.
memmgr_clump* calling_thread_clump_if_made()
{
    memmgr_clump* clump = t_clump;
    return clump != nullptr ? clump : s_default;
}

memmgr_clump* calling_thread_clump()
{
    memmgr_clump* clump = calling_thread_clump_if_made();
    if (__builtin_expect(clump == nullptr, 0))
        clump = default_clump();
    return clump;
}

bool owned_by_caller(const memmgr_clump* clump)
{
    return __atomic_load_n(&clump->owner, __ATOMIC_RELAXED) == plat_current_thread_id();
}

// ---- Counters -------------------------------------------------------------------------
// A counter that only one thread changes (a thread cache's, a lock-less
// clump's) while the statistics read it from any thread.
int64_t load_counter(const int64_t& counter)
{
    return __atomic_load_n(&counter, __ATOMIC_RELAXED);
}

void add_to_counter(int64_t& counter, int64_t change)
{
    __atomic_store_n(&counter, __atomic_load_n(&counter, __ATOMIC_RELAXED) + change, __ATOMIC_RELAXED);
}

// A counter of a shared clump, which any thread may change.
void add_to_shared_counter(int64_t& counter, int64_t change)
{
    __atomic_fetch_add(&counter, change, __ATOMIC_RELAXED);
}

// Counts a block in or out (or a change of its size): the default clump's
// counters in the calling thread's cache, a shared clump's by atomic
// additions, a bound or lock-free clump's by its only user.
__attribute__((always_inline)) inline void count_block(memmgr_clump* clump, ThreadCache* cache, int64_t size,
                                                       int64_t header, int64_t blocks)
{
    if (clump == s_default && cache != &s_empty_cache) {
        add_to_counter(cache->default_in_use, size);
        add_to_counter(cache->default_blocks, blocks);
        return;
    }
    if (clump->lock == nullptr) {
        add_to_counter(clump->bytes_in_use, size);
        add_to_counter(clump->bytes_with_overhead, size + header);
        add_to_counter(clump->block_count, blocks);
        return;
    }
    add_to_shared_counter(clump->bytes_in_use, size);
    add_to_shared_counter(clump->bytes_with_overhead, size + header);
    add_to_shared_counter(clump->block_count, blocks);
}

// ---- Cache set-up and release -------------------------------------------------------
void release_raw(char* raw)
{
    btk_pool_heap_free(raw);
}

void release_list(char* raw)
{
    while (raw != nullptr) {
        char* next = link_of(raw);
        release_raw(raw);
        raw = next;
    }
}

// Puts a list of `count` blocks of a class into the class's depot. With
// its last block (`tail`) given, the list goes in front of the newest
// batch when the two fit in one bin (`limit`), so that the small lists of
// threads that end one after another share a batch and leave the depot's
// room to the halves of full bins; otherwise it is a batch of its own.
// False when the depot is full: the list is left to the caller.
bool deposit(uint32_t size_class, char* head, char* tail, uint32_t count, uint32_t limit)
{
    Depot& depot = s_depots[size_class];
    bool taken = true;
    btk_mutex_lock(&depot.lock);
    const int32_t batches = depot.count;
    if (tail != nullptr && batches > 0 && depot.sizes[batches - 1] + count <= limit) {
        link_of(tail) = depot.batches[batches - 1];
        depot.batches[batches - 1] = head;
        depot.sizes[batches - 1] += count;
    } else if (batches < DEPOT_BATCHES) {
        depot.batches[batches] = head;
        depot.sizes[batches] = count;
        __atomic_store_n(&depot.count, batches + 1, __ATOMIC_RELAXED);
    } else {
        taken = false;
    }
    btk_mutex_unlock(&depot.lock);
    return taken;
}

// A bin of at least this many blocks outlives its thread in the depot.
constexpr uint32_t HAND_OVER_BLOCKS = 8;

// An ending thread's bins go to the depots, so that the next thread (a
// program may make a thread for every batch of work) starts from them
// instead of from the heaps; a bin of a few blocks, and one that finds its
// depot full, goes back to the heaps.
void flush_cache(ThreadCache* cache)
{
    for (uint32_t size_class = 0; size_class < CLASS_COUNT; ++size_class) {
        CacheBin& bin = cache->bins[size_class];
        char* head = bin.head;
        bin.head = nullptr;
        if (bin.count >= HAND_OVER_BLOCKS) {
            char* tail = head;
            while (link_of(tail) != nullptr)
                tail = link_of(tail);
            if (deposit(size_class, head, tail, bin.count, bin.limit))
                head = nullptr;
        }
        bin.count = 0;
        release_list(head);
    }
}

void close_cache(void* value)
{
    auto* cache = static_cast<ThreadCache*>(value);
    t_cache = &s_empty_cache;
    t_cache_closed = true;
    flush_cache(cache);
    memmgr_lock(s_cache_lock);
    add_to_shared_counter(s_default->bytes_in_use, cache->default_in_use);
    add_to_shared_counter(s_default->bytes_with_overhead,
                          default_with_overhead(cache->default_in_use, cache->default_blocks));
    add_to_shared_counter(s_default->block_count, cache->default_blocks);
    if (cache->prev != nullptr)
        cache->prev->next = cache->next;
    else
        s_caches = cache->next;
    if (cache->next != nullptr)
        cache->next->prev = cache->prev;
    memmgr_unlock(s_cache_lock);
    btk_pool_heap_free(cache);
}

// Gives the thread its cache; false while the manager has not started (one
// thread, nothing to gain) or while the thread ends.
bool open_cache()
{
    if (!s_initialised || t_cache_closed)
        return false;
    auto* cache = static_cast<ThreadCache*>(btk_pool_heap_alloc(-1, sizeof(ThreadCache)));
    if (cache == nullptr)
        return false;
    std::memset(cache, 0, sizeof *cache);
    for (uint32_t c = 0; c < CLASS_COUNT; ++c) {
        const size_t per_bin = BIN_BYTES / (class_capacity(c) + CACHED_RAW_HEADER);
        cache->bins[c].limit = static_cast<uint32_t>(per_bin < 4 ? 4 : per_bin > BIN_MAX_BLOCKS ? BIN_MAX_BLOCKS : per_bin);
    }
    if (!btk_tls_set(s_cache_key, cache)) {
        btk_pool_heap_free(cache);
        return false;
    }
    memmgr_lock(s_cache_lock);
    cache->next = s_caches;
    if (s_caches != nullptr)
        s_caches->prev = cache;
    s_caches = cache;
    memmgr_unlock(s_cache_lock);
    t_cache = cache;
    return true;
}

// A full bin gives its older half to the depot, or back to the pool heaps
// when the depot is full.
void trim_bin(CacheBin* bin, uint32_t size_class)
{
    const uint32_t keep = bin->limit / 2;
    char* last_kept = bin->head;
    for (uint32_t i = 1; i < keep; ++i)
        last_kept = link_of(last_kept);
    char* raw = link_of(last_kept);
    link_of(last_kept) = nullptr;
    const uint32_t cut = bin->count - keep;
    bin->count = keep;
    // The half's last block is not looked for: that would read every
    // block's link on the free's path.
    if (!deposit(size_class, raw, nullptr, cut, bin->limit))
        release_list(raw);
}

__attribute__((noinline)) void cache_or_release(uint32_t size_class, char* raw)
{
    if (t_cache == &s_empty_cache && !open_cache()) {
        release_raw(raw);
        return;
    }
    CacheBin* bin = &t_cache->bins[size_class];
    if (bin->count >= bin->limit)
        trim_bin(bin, size_class);
    link_of(raw) = bin->head;
    bin->head = raw;
    ++bin->count;
}

// True when other threads have handed blocks of the clump over to its
// owner and they wait to be freed.
__attribute__((always_inline)) inline bool frees_wait(const memmgr_clump* clump)
{
    return __builtin_expect(__atomic_load_n(&clump->frees_waiting, __ATOMIC_RELAXED) != 0, 0);
}

__attribute__((noinline)) char* refill(uint32_t size_class)
{
    if (t_cache == &s_empty_cache)
        open_cache();
    if (t_cache != &s_empty_cache) {
        // An owner that only makes blocks for other threads gets them back
        // through its queue: freed here, they fill its bins again.
        memmgr_clump* const own = t_clump;
        if (own != nullptr && frees_wait(own)) {
            memmgr_drain_if_waiting(own);
            CacheBin* bin = &t_cache->bins[size_class];
            char* raw = bin->head;
            if (raw != nullptr) {
                bin->head = link_of(raw);
                --bin->count;
                return raw;
            }
        }
        Depot& depot = s_depots[size_class];
        char* batch = nullptr;
        uint32_t size = 0;
        // A thread that makes blocks which other threads free mostly finds
        // the depot empty: it sees so without the lock.
        if (__atomic_load_n(&depot.count, __ATOMIC_RELAXED) > 0) {
            btk_mutex_lock(&depot.lock);
            const int32_t count = depot.count;
            if (count > 0) {
                batch = depot.batches[count - 1];
                size = depot.sizes[count - 1];
                __atomic_store_n(&depot.count, count - 1, __ATOMIC_RELAXED);
            }
            btk_mutex_unlock(&depot.lock);
        }
        if (batch != nullptr) {
            CacheBin* bin = &t_cache->bins[size_class];
            bin->head = link_of(batch);
            bin->count = size - 1;
            return batch;
        }
    }
    return static_cast<char*>(btk_pool_heap_alloc(-1, CACHED_RAW_HEADER + class_capacity(size_class)));
}

// ---- Blocks ------------------------------------------------------------------------------
void fill_freed(char* raw, size_t header, size_t size)
{
    memmgr_fill_freed_bytes(raw, header + size);
}

// Writes the header of a block with the tag.
char* write_header(char* raw, memmgr_clump* clump, size_t header, size_t size, int32_t tag)
{
    char* block = raw + header;
    uint32_t field = static_cast<uint32_t>(size);
    if (header == 16) {
        std::memcpy(raw, &clump, sizeof clump);
        field |= MEMMGR_SIZE_CLUMP;
    }
    std::memcpy(block - 8, &tag, sizeof tag);
    std::memcpy(block - 4, &field, sizeof field);
    return block;
}

int32_t tag_of(const void* block)
{
    int32_t tag;
    std::memcpy(&tag, static_cast<const char*>(block) - 8, sizeof tag);
    return tag;
}

// A moved block keeps its data's tag: the new block's header takes the old
// one's, the old block leaves with the new block's.
void move_tag(void* from, void* to)
{
    int32_t* old_tag = memmgr_tag_of(from);
    int32_t* new_tag = memmgr_tag_of(to);
    const int32_t kept = *old_tag;
    *old_tag = *new_tag;
    *new_tag = kept;
}

uint32_t size_field_of(const void* block)
{
    uint32_t field;
    std::memcpy(&field, static_cast<const char*>(block) - 4, sizeof field);
    return field;
}

bool is_slot(const void* block)
{
    return memmgr_is_slot(block);
}

memmgr_clump* clump_of_field(const void* block, uint32_t field)
{
    if (!(field & MEMMGR_SIZE_CLUMP))
        return s_main;
    memmgr_clump* clump;
    std::memcpy(&clump, static_cast<const char*>(block) - 16, sizeof clump);
    return clump;
}

void* fail_allocation(bool report)
{
    if (report)
        memmgr_report_out_of_memory();
    return nullptr;
}

bool tracking_on()
{
    return s_default != nullptr && s_default->hook_table != nullptr;
}

// The newest block of a bin, or null when the bin is empty.
__attribute__((always_inline)) inline char* pop_cached(CacheBin* bin)
{
    char* raw = bin->head;
    if (__builtin_expect(raw == nullptr, 0))
        return nullptr;
    char* next = link_of(raw);
    bin->head = next;
    --bin->count;
    // The class's next allocation reads that block's link: fetch it now,
    // while this block is being filled.
    if (next != nullptr)
        __builtin_prefetch(next + LINK_OFFSET, 1);
    return raw;
}

// Allocation of a heap block of rounded size in a clump. A block of up to
// 64 KB comes from the calling thread's cache whenever its bin holds one:
// no lock and no heap call on the common path.
__attribute__((noinline)) void* allocate_block_in_full(memmgr_clump* clump, size_t size, bool report,
                                                       MemmgrFill fill)
{
    const size_t header = clump == s_main ? 8 : 16;
    char* raw;
    ThreadCache* cache = t_cache;
    if (__builtin_expect(size <= CACHE_MAX_SIZE, 1)) {
        const uint32_t size_class = class_of(size);
        raw = pop_cached(&cache->bins[size_class]);
        if (__builtin_expect(raw == nullptr, 0)) {
            raw = refill(size_class);
            cache = t_cache;
        }
    } else {
        raw = static_cast<char*>(btk_pool_heap_alloc(clump->heap_index, header + size));
    }
    if (__builtin_expect(raw == nullptr, 0))
        return fail_allocation(report);
    char* block = write_header(raw, clump, header, size, 0);
    if (fill == MemmgrFill::ZEROS && __builtin_expect(!clump->no_zero_fill, 1))
        memmgr_fill_bytes(block, 0, size);
    if (__builtin_expect(tracking_on(), 0))
        *memmgr_tag_of(block) = memmgr_tracking_tag(clump, block);
    count_block(clump, cache, static_cast<int64_t>(size), static_cast<int64_t>(header), 1);
    return block;
}

// The same, with its common case in line: a block of the default clump or
// of the caller's own clump from the calling thread's bin, while no
// tracker asks for tags. Only a thread's own cache has blocks in its bins
// (the empty sentinel's are empty), so the default clump's counters go to
// that cache without asking; the default clump is made without the
// no-zero-fill flag. The caller's own clump has no lock and no other user
// of its counters.
__attribute__((always_inline)) inline void* allocate_block(memmgr_clump* clump, size_t size, bool report,
                                                           MemmgrFill fill = MemmgrFill::ZEROS)
{
    const bool is_default = clump == s_default;
    if (__builtin_expect(size <= CACHE_MAX_SIZE && (is_default || clump == t_clump) &&
                             !tracking_on(),
                         1)) {
        ThreadCache* cache = t_cache;
        char* raw = pop_cached(&cache->bins[class_of(size)]);
        if (__builtin_expect(raw != nullptr, 1)) {
            // The fill comes last, so that a large one is the function's
            // last call and nothing need be kept across it.
            if (__builtin_expect(is_default, 1)) {
                char* block = write_header(raw, clump, DEFAULT_HEADER, size, 0);
                add_to_counter(cache->default_in_use, static_cast<int64_t>(size));
                add_to_counter(cache->default_blocks, 1);
                return fill == MemmgrFill::ZEROS ? memmgr_fill_bytes(block, 0, size) : block;
            }
            const size_t header = clump == s_main ? 8 : 16;
            char* block = write_header(raw, clump, header, size, 0);
            add_to_counter(clump->bytes_in_use, static_cast<int64_t>(size));
            add_to_counter(clump->bytes_with_overhead, static_cast<int64_t>(size + header));
            add_to_counter(clump->block_count, 1);
            if (fill == MemmgrFill::ZEROS && __builtin_expect(!clump->no_zero_fill, 1))
                return memmgr_fill_bytes(block, 0, size);
            return block;
        }
    }
    return allocate_block_in_full(clump, size, report, fill);
}

// Every allocation operation: NULL for 0, a failure for a size the size
// field cannot hold.
__attribute__((always_inline)) inline void* allocate(memmgr_clump* clump, size_t size, bool report)
{
    if (size == 0)
        return nullptr;
    if (size > MEMMGR_MAX_BLOCK_SIZE)
        return fail_allocation(report);
    return allocate_block(clump, (size + 7) & ~size_t{7}, report);
}

// The allocation operations that may take a slot of the clump's size
// classes first.
__attribute__((noinline)) void* allocate_in_class(memmgr_clump* clump, size_t size, bool report)
{
    const int32_t pools_on = __atomic_load_n(&s_pools_on, __ATOMIC_RELAXED);
    if (__builtin_expect(__atomic_load_n(&clump->class_table_len, __ATOMIC_RELAXED) == 0 && !pools_on, 1) ||
        size == 0 ||
        size > MEMMGR_MAX_BLOCK_SIZE)
        return allocate(clump, size, report);
    void* slot = memmgr_class_getmem(clump, (size + 7) & ~size_t{7}, pools_on != 0);
    return slot != nullptr ? slot : allocate(clump, size, report);
}

// The same, with the common case in line: a size the header can hold in a
// clump without size-class pools is a heap block straight away. Slots of
// the size classes always come zero-filled.
__attribute__((always_inline)) inline void* allocate_in(memmgr_clump* clump, size_t size, bool report,
                                                        MemmgrFill fill = MemmgrFill::ZEROS)
{
    if (__builtin_expect(size - 1 < MEMMGR_MAX_BLOCK_SIZE &&
                             (__atomic_load_n(&clump->class_table_len, __ATOMIC_RELAXED) |
                              static_cast<uint32_t>(__atomic_load_n(&s_pools_on, __ATOMIC_RELAXED))) == 0,
                         1))
        return allocate_block(clump, (size + 7) & ~size_t{7}, report, fill);
    return allocate_in_class(clump, size, report);
}

// Frees a heap block into its clump as the clump's owner (or a shared
// clump's block).
__attribute__((always_inline)) inline void release_block(void* block, uint32_t field, memmgr_clump* clump)
{
    const size_t size = field & ~uint32_t{7};
    const size_t header = (field & MEMMGR_SIZE_CLUMP) ? 16 : 8;
    const int32_t tag = tag_of(block);
    if (__builtin_expect(tag != 0, 0))
        memmgr_tracking_free(clump, tag);
    char* raw = static_cast<char*>(block) - header;
    fill_freed(raw, header, size);
    ThreadCache* cache = t_cache;
    count_block(clump, cache, -static_cast<int64_t>(size), -static_cast<int64_t>(header), -1);
    if (__builtin_expect(size <= CACHE_MAX_SIZE, 1)) {
        const uint32_t size_class = class_of(size);
        CacheBin* bin = &cache->bins[size_class];
        if (__builtin_expect(bin->count < bin->limit, 1)) {
            link_of(raw) = bin->head;
            bin->head = raw;
            ++bin->count;
            return;
        }
        cache_or_release(size_class, raw);
        return;
    }
    release_raw(raw);
}

// The size field of a block about to be freed; a block freed twice ends
// the process.
bool live_field(const void* block, uint32_t* field)
{
    *field = size_field_of(block);
    if (__builtin_expect(*field == MEMMGR_FREED_SIZE, 0)) {
        memmgr_fail("freemem", "block freed twice");
        return false;
    }
    return true;
}

// The blocks of the calling thread's own clump and of the default clump
// are freed at once. The thread-local clump is only ever the calling
// thread's own bound clump, in use (registration sets it, the release
// clears it), so comparing with it is the whole test of ownership.
// Whatever block it frees, an owner then frees what other threads handed
// it: a thread that frees only other threads' blocks (one that makes
// blocks for workers and frees theirs) would otherwise keep every block
// handed back to it for as long as it runs.
__attribute__((noinline)) void release_block_out_of_line(void* block, uint32_t field, memmgr_clump* clump)
{
    release_block(block, field, clump);
}

// The free fill of a cached block whose link is already written: the
// bytes before and after the link word. Only blocks that are filled whole
// (header and size under 4,000 bytes) are cached this way.
void* fill_freed_around_link(char* raw, size_t bytes)
{
    memmgr_fill_bytes(raw, 0xFF, LINK_OFFSET);
    constexpr size_t after_link = LINK_OFFSET + sizeof(char*);
    return bytes > after_link ? memmgr_fill_bytes(raw + after_link, 0xFF, bytes - after_link) : raw;
}

// A block of the default clump or of the caller's own clump (`own`). One
// that is filled whole and has no tag goes back into the calling thread's
// bin in line, its fill last so that a large one is the last call; a full
// bin, or the empty sentinel's, takes the long way. The default clump
// takes no frees through a queue; the caller then frees what other
// threads handed over to its own clump.
__attribute__((noinline)) void free_own_block(void* block, uint32_t field, memmgr_clump* clump, memmgr_clump* own)
{
    const size_t size = field & ~uint32_t{7};
    const size_t header = (field & MEMMGR_SIZE_CLUMP) ? 16 : 8;
    ThreadCache* cache = t_cache;
    CacheBin* bin = &cache->bins[class_of(header + size < MEMMGR_WHOLE_FILL_LIMIT ? size : 1)];
    const bool drain = own != nullptr && frees_wait(own);
    if (__builtin_expect(header + size < MEMMGR_WHOLE_FILL_LIMIT && bin->count < bin->limit && tag_of(block) == 0 &&
                             !drain,
                         1)) {
        char* raw = static_cast<char*>(block) - header;
        link_of(raw) = bin->head;
        bin->head = raw;
        ++bin->count;
        if (__builtin_expect(clump == s_default, 1)) {
            add_to_counter(cache->default_in_use, -static_cast<int64_t>(size));
            add_to_counter(cache->default_blocks, -1);
        } else {
            add_to_counter(clump->bytes_in_use, -static_cast<int64_t>(size));
            add_to_counter(clump->bytes_with_overhead, -static_cast<int64_t>(size + header));
            add_to_counter(clump->block_count, -1);
        }
        fill_freed_around_link(raw, header + size);
        return;
    }
    release_block_out_of_line(block, field, clump);
    if (drain)
        memmgr_drain_if_waiting(own);
}

bool is_own(const memmgr_clump* clump, const memmgr_clump* own)
{
    return clump == s_default || (clump == own && clump != nullptr);
}

__attribute__((noinline)) void free_block_of(void* block, uint32_t field, memmgr_clump* clump, memmgr_clump* own)
{
    if (is_own(clump, own)) {
        free_own_block(block, field, clump, own);
        return;
    }
    if (memmgr_needs_hand_over(clump)) {
        // Another thread's bound clump takes the block through its queue
        // (one without a queue ends the process there).
        memmgr_hand_over(clump, block);
    } else {
        release_block_out_of_line(block, field, clump);
        if (clump->pending_frees != nullptr)
            memmgr_drain_if_waiting(clump);
    }
    if (own != nullptr && frees_wait(own))
        memmgr_drain_if_waiting(own);
}

void free_block(void* block)
{
    uint32_t field;
    if (live_field(block, &field))
        free_block_of(block, field, clump_of_field(block, field), t_clump);
}

// Moves a block into a new one of the given clump.
void* move_block_in(memmgr_clump* clump, void* block, size_t old_size, size_t size)
{
    void* moved = allocate_in_class(clump, size, true);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, block, old_size < size ? old_size : size);
    if (memmgr_hooks_of(clump) != nullptr) {
        move_tag(block, moved);
        memmgr_tracking_realloc(clump, moved);
    }
    poolmgr_freemem(block);
    return moved;
}

// Moves a block into a new one of the calling thread's clump.
void* move_block(void* block, size_t old_size, size_t size)
{
    void* moved = allocate_in_class(calling_thread_clump(), size, true);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, block, old_size < size ? old_size : size);
    poolmgr_freemem(block);
    return moved;
}

// A pool slot keeps its place when the rounded size is its pool's slot size;
// otherwise the contents move to a new block of the slot's clump (the
// calling thread's when that clump or pool is not usable here).
void* relocate_slot(void* slot, size_t size)
{
    memmgr_pool* pool = memmgr_slot_pool(slot, "relocmem");
    if (pool == nullptr)
        return nullptr;
    const size_t new_size = (size + 7) & ~size_t{7};
    const auto old_size = static_cast<size_t>(memmgr_pool_slot_size(pool));
    if (new_size == old_size)
        return slot;
    memmgr_clump* clump = memmgr_pool_clump(pool);
    if (!memmgr_clump_usable(clump) || !memmgr_pool_usable(pool))
        return move_block(slot, old_size, new_size);
    return move_block_in(clump, slot, old_size, new_size);
}

// The manager's first allocation makes the default clump on the way. It is
// the long way: a call in the middle of the common path would make every
// allocation save registers around it.
__attribute__((noinline)) void* allocate_in_first(size_t size, bool report, MemmgrFill fill)
{
    return allocate_in(calling_thread_clump(), size, report, fill);
}

__attribute__((noinline)) void* allocate_in_default_first(size_t size, bool report)
{
    return allocate(default_clump(), size, report);
}

// An allocation in the named clump, else the calling thread's.
__attribute__((always_inline)) inline void* allocate_for_caller(memmgr_clump* named, size_t size, bool report,
                                                                MemmgrFill fill = MemmgrFill::ZEROS)
{
    memmgr_clump* clump = named != nullptr ? named : calling_thread_clump_if_made();
    if (__builtin_expect(clump == nullptr, 0))
        return allocate_in_first(size, report, fill);
    return allocate_in(clump, size, report, fill);
}

// A block of the default clump, its size rounded up to 16.
__attribute__((always_inline)) inline void* allocate_align16(size_t size, bool report)
{
    if (size > MEMMGR_MAX_BLOCK_SIZE)
        return fail_allocation(report);
    const size_t rounded = (size + 15) & ~size_t{15};
    memmgr_clump* clump = s_default;
    if (__builtin_expect(clump == nullptr, 0))
        return allocate_in_default_first(rounded, report);
    return allocate(clump, rounded, report);
}

} // namespace

// ---- Allocation operations ---------------------------------------------------------------

void* poolmgr_getmem(size_t size)
{
    return allocate_for_caller(nullptr, size, true);
}

void* poolmgr_getmem_null(size_t size)
{
    return allocate_for_caller(nullptr, size, false);
}

void* poolmgr_getmem_unfilled(size_t size)
{
    return allocate_for_caller(nullptr, size, true, MemmgrFill::AS_LEFT);
}

void* poolmgr_memmgr_getmem(memmgr_clump* clump, size_t size)
{
    return allocate_for_caller(clump, size, true);
}

void* poolmgr_memmgr_getmem_null(memmgr_clump* clump, size_t size)
{
    return allocate_for_caller(clump, size, false);
}

void* poolmgr_memmgr_getmem_nopool(memmgr_clump* clump, size_t size)
{
    return allocate(clump != nullptr ? clump : calling_thread_clump(), size, true);
}

void* poolmgr_memmgr_getmem_default(memmgr_clump* clump, size_t size)
{
    return allocate_for_caller(clump, size, true);
}

void* poolmgr_getmem_align16(size_t size)
{
    return allocate_align16(size, true);
}

void* poolmgr_getmem_null_align16(size_t size)
{
    return allocate_align16(size, false);
}

// ---- Resizing and freeing ----------------------------------------------------------------

void* poolmgr_relocmem(void* block, size_t size)
{
    if (size == 0) {
        poolmgr_freemem(block);
        return nullptr;
    }
    if (block == nullptr)
        return poolmgr_getmem(size);
    if (size > MEMMGR_MAX_BLOCK_SIZE)
        return fail_allocation(true);
    if (is_slot(block))
        return relocate_slot(block, size);
    const uint32_t field = size_field_of(block);
    if (field == MEMMGR_FREED_SIZE) {
        memmgr_fail("relocmem", "block freed twice");
        return nullptr;
    }
    const size_t new_size = (size + 7) & ~size_t{7};
    const size_t old_size = field & ~uint32_t{7};
    if (new_size == old_size)
        return block;
    memmgr_clump* clump = clump_of_field(block, field);
    if (!memmgr_clump_usable(clump))
        return move_block(block, old_size, new_size);
    if (__atomic_load_n(&clump->class_table_len, __ATOMIC_RELAXED) != 0 &&
        memmgr_class_pool(clump, new_size) != nullptr)
        return move_block_in(clump, block, old_size, new_size);
    const size_t header = (field & MEMMGR_SIZE_CLUMP) ? 16 : 8;
    char* raw = static_cast<char*>(block) - header;
    const size_t raw_size = raw_size_of(new_size, header);
    if (raw_size != raw_size_of(old_size, header)) {
        raw = static_cast<char*>(btk_pool_heap_realloc(clump->heap_index, raw, raw_size));
        if (raw == nullptr)
            return fail_allocation(true);
    }
    char* moved = write_header(raw, clump, header, new_size, tag_of(raw + header));
    if (memmgr_hooks_of(clump) != nullptr)
        memmgr_tracking_realloc(clump, moved);
    if (new_size > old_size)
        std::memset(moved + old_size, 0, new_size - old_size);
    count_block(clump, t_cache, static_cast<int64_t>(new_size) - static_cast<int64_t>(old_size), 0, 0);
    return moved;
}

namespace {

__attribute__((noinline)) void free_in_full(void* block)
{
    if (is_slot(block)) {
        poolmgr_pool_freemem(block);
        return;
    }
    free_block(block);
}

} // namespace

// Sorts a free out with a few loads and no registers to save: a heap
// block (its size field even: a slot's state byte and a freed block's
// field are odd) goes to its clump's way; the rest the long way.
void poolmgr_freemem(void* block)
{
    if (block == nullptr)
        return;
    const uint32_t field = size_field_of(block);
    if (__builtin_expect((field & 1) != 0, 0)) {
        free_in_full(block);
        return;
    }
    memmgr_unmark_taken_back(block, field & ~uint32_t{7});
    memmgr_clump* const clump = clump_of_field(block, field);
    memmgr_clump* const own = t_clump;
    if (__builtin_expect(is_own(clump, own), 1)) {
        free_own_block(block, field, clump, own);
        return;
    }
    free_block_of(block, field, clump, own);
}

// ---- Tracking hooks --------------------------------------------------------------------------

int32_t memmgr_tracking_tag(memmgr_clump* clump, void* block)
{
    memmgr_hook_table* tracker = s_default != nullptr ? memmgr_hooks_of(s_default) : nullptr;
    // A table without an allocation hook (a tracker still being built)
    // asks for no tags.
    if (tracker == nullptr || tracker->on_allocate == nullptr)
        return 0;
    if (clump->hook_table == nullptr && tracker->attach != nullptr)
        tracker->attach(clump, clump->registry_index, nullptr);
    memmgr_hook_table* hooks = memmgr_hooks_of(clump);
    if (hooks == nullptr) {
        memmgr_fatal("memmgr_tracking_tag", "clump has no tracking hook table");
        return 0;
    }
    if (hooks->on_allocate == nullptr)
        return 0;
    memmgr_lock(clump->lock);
    const int32_t tag = hooks->on_allocate(clump, hooks, block, "-");
    memmgr_unlock(clump->lock);
    return tag;
}

void memmgr_tracking_free(memmgr_clump* clump, int32_t tag)
{
    memmgr_hook_table* hooks = memmgr_hooks_of(clump);
    if (tag == 0 || hooks == nullptr || hooks->on_free == nullptr)
        return;
    memmgr_lock(clump->lock);
    hooks->on_free(clump, hooks, tag);
    memmgr_unlock(clump->lock);
}

void memmgr_tracking_realloc(memmgr_clump* clump, void* block)
{
    memmgr_hook_table* hooks = memmgr_hooks_of(clump);
    if (hooks == nullptr || hooks->on_reallocate == nullptr)
        return;
    memmgr_lock(clump->lock);
    hooks->on_reallocate(clump, hooks, memmgr_tag_of(block), block, "-");
    memmgr_unlock(clump->lock);
}

// ---- Queries -------------------------------------------------------------------------------

size_t poolmgr_getmem_size(const void* block)
{
    if (block == nullptr)
        return 0;
    if (is_slot(block)) {
        memmgr_pool* pool = memmgr_slot_pool(block, "getmem_size");
        return pool != nullptr ? static_cast<size_t>(memmgr_pool_slot_size(pool)) : 0;
    }
    return size_field_of(block) & ~uint32_t{7};
}

memmgr_clump* poolmgr_getmem_clump_of(const void* block)
{
    if (block == nullptr)
        return nullptr;
    if (is_slot(block)) {
        memmgr_pool* pool = memmgr_slot_pool(block, "getmem_clump_of");
        return pool != nullptr ? memmgr_pool_clump(pool) : nullptr;
    }
    return clump_of_field(block, size_field_of(block));
}

void memmgr_clump_totals(memmgr_clump* clump, int64_t* bytes_in_use, int64_t* bytes_with_overhead,
                         int64_t* block_count)
{
    // The cache lock keeps a thread that ends from moving its counts into
    // the default clump's while they are being added up.
    memmgr_lock(clump == s_default ? s_cache_lock : nullptr);
    int64_t in_use = load_counter(clump->bytes_in_use);
    int64_t with_overhead = load_counter(clump->bytes_with_overhead);
    int64_t blocks = load_counter(clump->block_count);
    if (clump == s_default) {
        for (const ThreadCache* cache = s_caches; cache != nullptr; cache = cache->next) {
            const int64_t cached_in_use = load_counter(cache->default_in_use);
            const int64_t cached_blocks = load_counter(cache->default_blocks);
            in_use += cached_in_use;
            with_overhead += default_with_overhead(cached_in_use, cached_blocks);
            blocks += cached_blocks;
        }
        memmgr_unlock(s_cache_lock);
    }
    *bytes_in_use = in_use;
    *bytes_with_overhead = with_overhead;
    *block_count = blocks;
}

memmgr_clump* memmgr_allocation_clump()
{
    return calling_thread_clump();
}

bool memmgr_clump_usable(memmgr_clump* clump)
{
    if (__atomic_load_n(&clump->released_link, __ATOMIC_ACQUIRE) != 0)
        return false;
    return clump->lock != nullptr || !(clump->binding_flags & MEMMGR_CLUMP_BOUND) || !s_locking_on ||
           owned_by_caller(clump);
}

// ---- Clumps -------------------------------------------------------------------------------

memmgr_clump* poolmgr_default_clump()
{
    return default_clump();
}

memmgr_clump* poolmgr_clump_create(int32_t flags, uint32_t thread_id)
{
    return make_clump(flags, thread_id);
}

int32_t poolmgr_clump_is_shared(memmgr_clump* clump)
{
    return clump != nullptr && clump->binding_flags == 0 ? 1 : 0;
}

void memmgr_free_as_owner(void* block)
{
    if (is_slot(block)) {
        memmgr_pool_free_as_owner(block);
        return;
    }
    uint32_t field;
    if (live_field(block, &field))
        release_block(block, field, clump_of_field(block, field));
}

memmgr_clump* memmgr_thread_clump()
{
    return t_clump;
}

void memmgr_set_thread_clump(memmgr_clump* clump)
{
    t_clump = clump;
}

memmgr_clump* memmgr_main_clump()
{
    return s_main;
}

void memmgr_set_main_clump(memmgr_clump* clump)
{
    s_main = clump;
}

bool memmgr_locking_on()
{
    return s_locking_on != 0;
}

bool memmgr_initialised()
{
    return s_initialised != 0;
}

bool memmgr_pools_on()
{
    return __atomic_load_n(&s_pools_on, __ATOMIC_RELAXED) != 0;
}

void memmgr_switch_pools_off()
{
    __atomic_store_n(&s_pools_on, 0, __ATOMIC_RELAXED);
}

int32_t poolmgr_set_pool_mode(int32_t pools_on, int32_t page_mode)
{
    const int32_t previous = __atomic_exchange_n(&s_pools_on, pools_on, __ATOMIC_RELAXED);
    s_page_mode = page_mode;
    default_clump()->page_mode = page_mode;
    if (s_main != nullptr)
        s_main->page_mode = page_mode;
    return previous;
}

int32_t poolmgr_out_of_memory()
{
    return s_out_of_memory;
}

void memmgr_report_out_of_memory()
{
    s_out_of_memory = 1;
    memmgr_short_report_text(" Serious error - out of virtual memory.\n");
    memmgr_error_break();
}

// ---- Start ----------------------------------------------------------------------------------

int32_t poolmgr_init()
{
    if (s_initialised)
        return 0;
    memmgr_clump* first = default_clump();
    first->page_mode = s_page_mode;
    if (s_locking_on) {
        memmgr_fatal("memmgr_init", "locking switched on twice");
        return 0;
    }
    const bool registry_lock = memmgr_threads_start();
    s_cache_lock = new_lock();
    for (Depot& depot : s_depots) {
        if (btk_mutex_init(&depot.lock, 0) == nullptr || !btk_sync_is_valid(&depot.lock))
            memmgr_exit_without_locks();
    }
    int32_t error = 0;
    s_cache_key = btk_tls_key_new(&close_cache, &error);
    if (!registry_lock || s_cache_lock == nullptr || s_cache_key == nullptr)
        memmgr_exit_without_locks();
    // Every shared clump made so far gets its locks, registered or not.
    for (memmgr_clump* clump = s_waiting_locks; clump != nullptr; clump = clump->waiting_locks_next) {
        if (clump->lock != nullptr)
            continue;
        clump->lock = new_lock();
        clump->pools_lock = new_lock();
        if (clump->lock == nullptr || clump->pools_lock == nullptr)
            memmgr_exit_without_locks();
        clump->lock_pending = 0;
        clump->pools_lock_pending = 0;
    }
    s_waiting_locks = nullptr;
    s_locking_on = 1;
    memmgr_register_start_thread();
    s_initialised = 1;
    return 0;
}

int32_t poolmgr_init_then(memmgr_init_fn* then)
{
    poolmgr_init();
    if (then != nullptr)
        then(1, 1);
    return 0;
}
