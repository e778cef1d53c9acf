// This module implements the private page pools: their start, the class
// blocks with the threads' caches, whole pages and 64 KB chunks.
//
// Page segments are 2 MB-aligned (a 4 MB reservation keeps the aligned
// half), so the header of any page's segment lies at the page address with
// the low 21 bits cleared. Chunk segments are plain 2 MB reservations at a
// 64 KB boundary and may straddle two windows of the segment map.
#include "zarevud/rtlcore/pvtpgm.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/plat_env.h"
#include "platform/plat_vmem.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_libsctx.h"
#include "zarevud/rtlcore/internal/pvtpgm_impl.h"
#include "zarevud/rtlcore/pvtheap.h"

namespace {

// Hands out blocks of 16 to 2048 bytes, 4 KB pages and 64 KB chunks, cut from 2 MB segments that
// belong to several pools. A class allocation tries the thread's cache, refilled from a shared
// block queue, and then a pool. A freed class block normally enters the cache; surplus leaves as a
// batch for the block queue or returns to the pool owning each block. Until start-up has set at
// least two pools, allocations return null. Locks nest in one order: class mutex, segment-list
// lock, segment mutex.
constexpr size_t PAGE_SIZE = 4096;
constexpr size_t SEGMENT = BTK_PVTPGM_SEGMENT_SIZE;
constexpr size_t CHUNK = BTK_PVTPGM_CHUNK_SIZE;
constexpr int32_t CACHE_MARK_COUNT = 129;
constexpr int32_t CACHE_CUT_COUNT = 257;

// Stays 0 until a start succeeds. A value below 2 turns allocation off, since the fallback choices
// below need a second pool.
int32_t s_program_pool_count = 0;
pvtpgm_pool** s_pools = nullptr;
pvtpgm_map* s_map = nullptr;
pvtpgm_queue* s_queues = nullptr;
btk_sync_handle* s_cache_key = nullptr; // thread-end flush of the caches

// ---- Sizes -------------------------------------------------------------------------
size_t rounded(size_t size)
{
    // Rounds up to a power of two, with 16 as the smallest result: 0 and 16 give 16, 17 gives 32.
    size_t n = 16;
    while (n < size)
        n <<= 1;
    return n;
}

int32_t class_of(size_t rounded_size)
{
    // The trailing zero count is the exponent, so 16 (2^4) is class 0, 64 is class 2 and 2048 is
    // class 7.
    return __builtin_ctzll(rounded_size) - 4;
}

// ---- Segments ------------------------------------------------------------------------
pvtpgm_segment_header* header_of(char* base)
{
    return reinterpret_cast<pvtpgm_segment_header*>(base);
}

// The descriptor array starts at the segment base itself, so the entry for page 0 shares its place
// with the segment header.
pvtpgm_page* descriptor_of(char* base, size_t page)
{
    return reinterpret_cast<pvtpgm_page*>(base) + page;
}

// Valid for addresses in page segments alone, since chunk segments are not aligned to their own
// size.
char* segment_base_of(const void* address)
{
    return reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(address) & ~(SEGMENT - 1));
}

// Page descriptors lie in the segment's first two pages, which start at a
// 2 MB boundary.
char* page_of_descriptor(pvtpgm_page* descriptor)
{
    char* base = segment_base_of(descriptor);
    return base + static_cast<size_t>(descriptor - reinterpret_cast<pvtpgm_page*>(base)) * PAGE_SIZE;
}

// Stores the owning segment in the block's last 8 bytes when the request leaves them unused, which
// spares the free a map lookup. A 40-byte request in a 64-byte block has 24 bytes spare and gets a
// trailer at offset 56; a 60-byte request has 4 spare and gets none.
void set_trailer(void* block, size_t n, size_t size, pvtpgm_segment* segment)
{
    if (n - size >= 8)
        std::memcpy(static_cast<char*>(block) + n - 8, &segment, sizeof segment);
}

// The caller must know that n minus the size given at allocation is at least 8; otherwise these
// bytes are the user's data.
pvtpgm_segment* trailer_of(void* block, size_t n)
{
    pvtpgm_segment* segment;
    std::memcpy(&segment, static_cast<char*>(block) + n - 8, sizeof segment);
    return segment;
}

// A thread keeps getting the same pool while the count stands. The count must not be zero.
pvtpgm_pool* pool_for_thread()
{
    return s_pools[btk_thread_hash() % static_cast<uint32_t>(s_program_pool_count)];
}

pvtpgm_segment* new_record(pvtpgm_pool* pool, char* base)
{
    auto* segment = static_cast<pvtpgm_segment*>(btk_pvt_alloc(sizeof(pvtpgm_segment)));
    if (segment == nullptr)
        return nullptr;
    // Zeroing leaves chunk_chain null, which is how free_in_segment tells a page segment from a
    // chunk segment, and on_list at 0.
    std::memset(segment, 0, sizeof *segment);
    btk_mutex_init(&segment->mutex, 0);
    segment->pool = pool;
    segment->base = base;
    return segment;
}

void drop_record(pvtpgm_segment* segment)
{
    btk_mutex_destroy(&segment->mutex);
    btk_pvt_free(segment->chunk_chain);
    btk_pvt_free(segment);
}

// A new page segment with its first page already taken; NULL when the
// address space or the record cannot be had. reservation receives the
// region to release.
pvtpgm_segment* new_page_segment(pvtpgm_pool* pool)
{
    char* reservation = static_cast<char*>(plat_vmem_reserve(2 * SEGMENT));
    if (reservation == nullptr)
        return nullptr;
    // Rounds the start up to the next 2 MB boundary: a reservation at 0x10100000 gives base
    // 0x10200000, and the segment ends at 0x10400000, inside the 4 MB that end at 0x10500000.
    char* base =
        reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(reservation) + SEGMENT - 1) & ~(SEGMENT - 1));
    pvtpgm_segment* segment = plat_vmem_commit(base, SEGMENT) ? new_record(pool, base) : nullptr;
    if (segment == nullptr) {
        plat_vmem_release(reservation);
        return nullptr;
    }
    segment->chunk_chain = nullptr;
    // The reservation's start is kept in the header page's spare room.
    pvtpgm_segment_header* header = header_of(base);
    header->record = segment;
    header->mark = PVTPGM_SEGMENT_MARK;
    std::memcpy(&descriptor_of(base, 1)->link, &reservation, sizeof reservation);
    // Chains the free pages in ascending order. Index 0 can end the chain because page 0 holds the
    // header and is not handed out.
    for (size_t page = PVTPGM_FIRST_PAGE; page < PVTPGM_PAGES; ++page)
        descriptor_of(base, page)->first_free = static_cast<uint16_t>(page + 1 < PVTPGM_PAGES ? page + 1 : 0);
    pvtpgm_page* first = descriptor_of(base, PVTPGM_FIRST_PAGE);
    header->first_free_page = first->first_free;
    // The first page is taken before the segment is listed, so alloc_page can return it without
    // competing with other threads for it.
    first->state = PVTPGM_PAGE_WHOLE;
    header->pages_in_use = 1;
    // The segment enters the map last, when its header and page chain are complete, so a lookup
    // cannot find a half-built one.
    if (!pvtpgm_map_insert(s_map, segment)) {
        drop_record(segment);
        plat_vmem_release(reservation);
        return nullptr;
    }
    return segment;
}

void release_page_segment(pvtpgm_segment* segment)
{
    char* reservation;
    // The reservation address lies inside the memory being released and the map entry refers to
    // the record, so the address is read first and the memory goes last.
    std::memcpy(&reservation, &descriptor_of(segment->base, 1)->link, sizeof reservation);
    pvtpgm_map_remove(s_map, segment);
    drop_record(segment);
    plat_vmem_release(reservation);
}

// Walks the links themselves, so removing the head needs no special case. A segment not on the
// list is left untouched. The caller holds the lock that guards the list.
void unlink_segment(pvtpgm_segment** head, pvtpgm_segment* segment)
{
    for (pvtpgm_segment** at = head; *at != nullptr; at = &(*at)->next) {
        if (*at == segment) {
            *at = segment->next;
            segment->next = nullptr;
            segment->on_list = 0;
            return;
        }
    }
}

// Takes the first free page of a segment; NULL when it has none. full
// tells whether the segment became full.
char* take_page(pvtpgm_segment* segment, bool* full)
{
    btk_mutex_lock(&segment->mutex);
    pvtpgm_segment_header* header = header_of(segment->base);
    char* page = nullptr;
    // A zero index means the segment has no free page; the caller then tries the next segment.
    if (header->first_free_page != 0) {
        const size_t index = header->first_free_page;
        pvtpgm_page* descriptor = descriptor_of(segment->base, index);
        header->first_free_page = descriptor->first_free;
        descriptor->state = PVTPGM_PAGE_WHOLE;
        descriptor->first_free = 0;
        ++header->pages_in_use;
        page = segment->base + index * PAGE_SIZE;
    }
    *full = header->pages_in_use == PVTPGM_FULL;
    btk_mutex_unlock(&segment->mutex);
    return page;
}

char* alloc_page(pvtpgm_pool* pool, pvtpgm_segment** from)
{
    // The shared lock lets several threads search at once, each page being taken under its
    // segment's mutex. It also keeps segments from being released during the walk, as that needs
    // the exclusive lock.
    plat_srwlock_acquire_shared(&pool->segments_lock);
    for (pvtpgm_segment* segment = pool->page_segments; segment != nullptr; segment = segment->next) {
        bool full = false;
        char* page = take_page(segment, &full);
        if (page == nullptr)
            continue;
        plat_srwlock_release_shared(&pool->segments_lock);
        if (full) {
            // A full segment leaves the list; it rejoins when a page is freed.
            plat_srwlock_acquire_exclusive(&pool->segments_lock);
            // The lock was dropped in between, so another thread may have freed a page or already
            // unlinked the segment. Both are checked again before unlinking, or a segment with
            // free pages could drop off the list.
            btk_mutex_lock(&segment->mutex);
            const bool still_full = header_of(segment->base)->pages_in_use == PVTPGM_FULL;
            btk_mutex_unlock(&segment->mutex);
            if (still_full && segment->on_list)
                unlink_segment(&pool->page_segments, segment);
            plat_srwlock_release_exclusive(&pool->segments_lock);
        }
        *from = segment;
        return page;
    }
    plat_srwlock_release_shared(&pool->segments_lock);
    pvtpgm_segment* segment = new_page_segment(pool);
    if (segment == nullptr)
        return nullptr;
    plat_srwlock_acquire_exclusive(&pool->segments_lock);
    segment->next = pool->page_segments;
    segment->on_list = 1;
    pool->page_segments = segment;
    // Counts the pool's segments whether listed or not: leaving the list when full and rejoining
    // it do not change the number.
    ++pool->segment_count;
    plat_srwlock_release_exclusive(&pool->segments_lock);
    *from = segment;
    return segment->base + PVTPGM_FIRST_PAGE * PAGE_SIZE;
}

// Releases empty segments at the head of the list while another follows.
// Pool writer lock held.
void release_empty_heads(pvtpgm_pool* pool)
{
    for (;;) {
        pvtpgm_segment* head = pool->page_segments;
        // The last listed segment is kept even when empty, so a pool alternating between one page
        // and none does not reserve and release address space each time.
        if (head == nullptr || head->next == nullptr)
            return;
        btk_mutex_lock(&head->mutex);
        // A non-zero busy means a thread in free_page has still to use the record, so the segment
        // must outlive that use.
        const bool empty = header_of(head->base)->pages_in_use == 0 && head->busy == 0;
        btk_mutex_unlock(&head->mutex);
        if (!empty)
            return;
        pool->page_segments = head->next;
        --pool->segment_count;
        release_page_segment(head);
    }
}

bool free_page(pvtpgm_segment* segment, char* page)
{
    const size_t index = static_cast<size_t>(page - segment->base) / PAGE_SIZE;
    // The pages below this index hold the descriptors and are not handed out.
    if (index < PVTPGM_FIRST_PAGE)
        return false;
    btk_mutex_lock(&segment->mutex);
    pvtpgm_segment_header* header = header_of(segment->base);
    pvtpgm_page* descriptor = descriptor_of(segment->base, index);
    // Tested under the mutex, so a second free of the same page finds it no longer whole and
    // returns false.
    if (descriptor->state != PVTPGM_PAGE_WHOLE) {
        btk_mutex_unlock(&segment->mutex);
        return false;
    }
    descriptor->state = PVTPGM_PAGE_FREE;
    descriptor->size_class = 255;
    // The page goes to the front of the chain and is the next one taken from this segment.
    descriptor->first_free = header->first_free_page;
    header->first_free_page = static_cast<uint16_t>(index);
    const bool was_full = header->pages_in_use == PVTPGM_FULL;
    --header->pages_in_use;
    const bool empty = header->pages_in_use == 0;
    // Keeps the segment alive after the mutex is dropped. The mutex has to be dropped first,
    // because alloc_page takes the pool lock before the segment mutex and the opposite order could
    // deadlock.
    ++segment->busy;
    btk_mutex_unlock(&segment->mutex);
    pvtpgm_pool* pool = segment->pool;
    if (was_full || empty) {
        plat_srwlock_acquire_exclusive(&pool->segments_lock);
        btk_mutex_lock(&segment->mutex);
        --segment->busy;
        btk_mutex_unlock(&segment->mutex);
        // The segment may still be listed if this free came before the allocating thread unlinked
        // it; that thread then sees it is not full and leaves it. Linking it twice would corrupt
        // the list.
        if (was_full && !segment->on_list) {
            segment->next = pool->page_segments;
            segment->on_list = 1;
            pool->page_segments = segment;
        }
        release_empty_heads(pool);
        plat_srwlock_release_exclusive(&pool->segments_lock);
    } else {
        btk_mutex_lock(&segment->mutex);
        --segment->busy;
        btk_mutex_unlock(&segment->mutex);
    }
    return true;
}

// ---- Chunks --------------------------------------------------------------------------
pvtpgm_segment* new_chunk_segment(pvtpgm_pool* pool)
{
    // Address space is only reserved here; alloc_chunk commits each 64 KB chunk when it is handed
    // out.
    char* base = static_cast<char*>(plat_vmem_reserve(SEGMENT));
    if (base == nullptr)
        return nullptr;
    pvtpgm_segment* segment = new_record(pool, base);
    uint8_t* chain = segment != nullptr ? static_cast<uint8_t*>(btk_pvt_alloc(PVTPGM_CHUNKS)) : nullptr;
    if (chain == nullptr) {
        if (segment != nullptr)
            drop_record(segment);
        plat_vmem_release(base);
        return nullptr;
    }
    // Each entry names the next free chunk, starting as 0 to 1 to 2 and so on, with
    // PVTPGM_CHAIN_END after the last.
    for (int32_t i = 0; i < PVTPGM_CHUNKS; ++i)
        chain[i] = static_cast<uint8_t>(i + 1 < PVTPGM_CHUNKS ? i + 1 : PVTPGM_CHAIN_END);
    segment->chunk_chain = chain;
    segment->free_chunk = 0;
    if (!pvtpgm_map_insert(s_map, segment)) {
        drop_record(segment);
        plat_vmem_release(base);
        return nullptr;
    }
    return segment;
}

void* alloc_chunk()
{
    pvtpgm_pool* pool = s_pools[0];
    // Pool 0 is preferred. When it is busy the thread waits on one of the others: with 4 pools and
    // hash 7, 7 % 3 is 1, so pool 2.
    if (!btk_mutex_trylock(&pool->chunk_mutex)) {
        pool = s_pools[1 + btk_thread_hash() % static_cast<uint32_t>(s_program_pool_count - 1)];
        btk_mutex_lock(&pool->chunk_mutex);
    }
    pvtpgm_segment* segment = pool->chunk_segments;
    if (segment == nullptr) {
        segment = new_chunk_segment(pool);
        if (segment == nullptr) {
            btk_mutex_unlock(&pool->chunk_mutex);
            return nullptr;
        }
        segment->on_list = 1;
        pool->chunk_segments = segment;
        ++pool->segment_count;
    }
    // Listed segments have at least one free chunk, because a segment leaves the list as its last
    // one is taken, so the head needs no test.
    const uint8_t chunk = segment->free_chunk;
    segment->free_chunk = segment->chunk_chain[chunk];
    ++segment->chunks_in_use;
    if (segment->free_chunk == PVTPGM_CHAIN_END)
        unlink_segment(&pool->chunk_segments, segment);
    char* address = segment->base + chunk * CHUNK;
    const bool committed = plat_vmem_commit(address, CHUNK);
    if (!committed) {
        // The commit failed, so the chunk returns to the front of the chain, and the segment is
        // listed again if this had been its last free chunk.
        segment->chunk_chain[chunk] = segment->free_chunk;
        segment->free_chunk = chunk;
        --segment->chunks_in_use;
        if (!segment->on_list) {
            segment->next = pool->chunk_segments;
            segment->on_list = 1;
            pool->chunk_segments = segment;
        }
    }
    btk_mutex_unlock(&pool->chunk_mutex);
    return committed ? address : nullptr;
}

bool free_chunk(pvtpgm_segment* segment, char* address)
{
    const size_t offset = static_cast<size_t>(address - segment->base);
    // Rejects page segments and addresses inside a chunk. An offset of 0x30000 is chunk 3.
    if (segment->chunk_chain == nullptr || offset % CHUNK != 0)
        return false;
    const auto chunk = static_cast<uint8_t>(offset / CHUNK);
    pvtpgm_pool* pool = segment->pool;
    btk_mutex_lock(&pool->chunk_mutex);
    plat_vmem_decommit(address, CHUNK);
    segment->chunk_chain[chunk] = segment->free_chunk;
    segment->free_chunk = chunk;
    --segment->chunks_in_use;
    if (!segment->on_list) {
        segment->next = pool->chunk_segments;
        segment->on_list = 1;
        pool->chunk_segments = segment;
    }
    // An empty segment is released unless it heads the list; an empty head stays reserved for the
    // next allocation.
    if (segment->chunks_in_use == 0 && segment != pool->chunk_segments) {
        unlink_segment(&pool->chunk_segments, segment);
        --pool->segment_count;
        pvtpgm_map_remove(s_map, segment);
        // The base is copied out because drop_record frees the record that holds it.
        char* base = segment->base;
        drop_record(segment);
        plat_vmem_release(base);
    }
    btk_mutex_unlock(&pool->chunk_mutex);
    return true;
}

// ---- Class blocks in the pools -----------------------------------------------------------
void* take_from_pool(int32_t size_class)
{
    const size_t size = size_t{16} << size_class;
    pvtpgm_pool* pool = pool_for_thread();
    // If the thread's own pool is busy it turns to pool 0, or from pool 0 to pool 1, and waits
    // there.
    if (!btk_mutex_trylock(&pool->class_mutex[size_class])) {
        pool = s_pools[pool->index == 0 ? 1 : 0];
        btk_mutex_lock(&pool->class_mutex[size_class]);
    }
    pvtpgm_page* descriptor = pool->class_pages[size_class];
    if (descriptor == nullptr) {
        btkMPSCNode* node = nullptr;
        // Returned blocks are reused before a new page is taken. The class mutex is held, so one
        // thread at a time pops from this queue. The block is passed on as it is, since its page
        // still counts it in in_use.
        if (pool->cross_frees[size_class]->Pop(&node)) {
            btk_mutex_unlock(&pool->class_mutex[size_class]);
            return node;
        }
        pvtpgm_segment* segment = nullptr;
        char* page = alloc_page(pool, &segment);
        if (page == nullptr) {
            btk_mutex_unlock(&pool->class_mutex[size_class]);
            return nullptr;
        }
        // Each free block holds the index of the next one in its first two bytes. A page of
        // 16-byte blocks has 256 of them, the last marked PVTPGM_NO_BLOCK.
        const size_t blocks = PAGE_SIZE / size;
        for (size_t i = 0; i < blocks; ++i) {
            const uint16_t next = i + 1 < blocks ? static_cast<uint16_t>(i + 1) : PVTPGM_NO_BLOCK;
            std::memcpy(page + i * size, &next, sizeof next);
        }
        descriptor = descriptor_of(segment->base, static_cast<size_t>(page - segment->base) / PAGE_SIZE);
        btk_mutex_lock(&segment->mutex);
        descriptor->state = PVTPGM_PAGE_CLASS;
        descriptor->size_class = static_cast<uint8_t>(size_class);
        descriptor->in_use = 0;
        // This field changes meaning with the state: in a free page it is the next free page's
        // index, in a class page the first free block's.
        descriptor->first_free = 0;
        btk_mutex_unlock(&segment->mutex);
        descriptor->link = pool->class_pages[size_class];
        pool->class_pages[size_class] = descriptor;
    }
    // With 64-byte blocks and first_free 3 the block lies 192 bytes into the page, and the index
    // stored there becomes the new first_free.
    char* block = page_of_descriptor(descriptor) + descriptor->first_free * size;
    std::memcpy(&descriptor->first_free, block, sizeof descriptor->first_free);
    ++descriptor->in_use;
    // A used-up page leaves the list, so the listed pages have a free block. Blocks come from the
    // head page, so dropping the head is enough.
    if (descriptor->first_free == PVTPGM_NO_BLOCK)
        pool->class_pages[size_class] = descriptor->link;
    btk_mutex_unlock(&pool->class_mutex[size_class]);
    return block;
}

void* next_of(void* block)
{
    void* next;
    std::memcpy(&next, block, sizeof next);
    return next;
}

// The link overwrites the first 8 bytes of a freed block. In the smallest block the trailer
// occupies the other 8, so the two do not collide.
void set_next(void* block, void* next)
{
    std::memcpy(block, &next, sizeof next);
}

// ---- Thread caches -------------------------------------------------------------------------
struct ClassCache {
    size_t block_size;
    // Counts the list from head to tail; blocks in batch are not included.
    int32_t count;
    int32_t size_class;
    void* head; // newest first
    void* mark; // the 129th block from the oldest, while there are that many
    void* tail; // oldest
    void* batch; // blocks of a batch taken from the block queue
};

struct CacheTable {
    ClassCache* caches[PVTPGM_CLASS_COUNT];
};

thread_local CacheTable* t_caches = nullptr;
thread_local bool t_caches_closed = false;

void* take_from_cache(int32_t size_class)
{
    CacheTable* table = t_caches;
    ClassCache* cache = table != nullptr ? table->caches[size_class] : nullptr;
    // A thread gets its cache on its first cached free, so one that has freed nothing goes
    // straight to the pool.
    if (cache == nullptr)
        return nullptr;
    void* block = cache->batch;
    if (block != nullptr) {
        cache->batch = next_of(block);
        return block;
    }
    block = cache->head;
    if (block != nullptr) {
        cache->head = next_of(block);
        if (cache->head == nullptr)
            cache->tail = nullptr;
        // Taking the mark itself leaves 128 blocks, too few for a mark; the next push sets it
        // again.
        if (block == cache->mark)
            cache->mark = nullptr;
        --cache->count;
        return block;
    }
    // A batch from the block queue is used up block by block: the first is returned now and the
    // rest wait in batch.
    block = pvtpgm_queue_pop(pvtpgm_queue_at(s_queues, size_class));
    if (block != nullptr)
        cache->batch = next_of(block);
    return block;
}

void close_caches(void* value)
{
    auto* table = static_cast<CacheTable*>(value);
    t_caches = nullptr;
    // Later frees on this thread must not build a new table, which would miss this flush. With the
    // flag set cache_for returns null and they go to the pools.
    t_caches_closed = true;
    for (ClassCache* cache : table->caches) {
        if (cache == nullptr)
            continue;
        // Not direct, so each list can pass to the block queue as one batch for other threads.
        btk_pvtpgm_free_list(cache->head, cache->block_size, false);
        btk_pvtpgm_free_list(cache->batch, cache->block_size, false);
        btk_pvt_free(cache);
    }
    btk_pvt_free(table);
}

ClassCache* cache_for(int32_t size_class)
{
    if (t_caches == nullptr) {
        if (t_caches_closed || s_cache_key == nullptr)
            return nullptr;
        auto* table = static_cast<CacheTable*>(btk_pvt_alloc(sizeof(CacheTable)));
        if (table == nullptr)
            return nullptr;
        std::memset(table, 0, sizeof *table);
        // The table is registered for the thread-end flush before it is used; if that fails the
        // thread goes without a cache, or its blocks would never be handed back.
        if (!btk_tls_set(s_cache_key, table)) {
            btk_pvt_free(table);
            return nullptr;
        }
        t_caches = table;
    }
    ClassCache*& cache = t_caches->caches[size_class];
    if (cache == nullptr) {
        cache = static_cast<ClassCache*>(btk_pvt_alloc(sizeof(ClassCache)));
        if (cache != nullptr) {
            std::memset(cache, 0, sizeof *cache);
            cache->block_size = size_t{16} << size_class;
            cache->size_class = size_class;
        }
    }
    return cache;
}

bool push_to_cache(int32_t size_class, void* block)
{
    ClassCache* cache = cache_for(size_class);
    if (cache == nullptr)
        return false;
    set_next(block, cache->head);
    cache->head = block;
    if (cache->tail == nullptr)
        cache->tail = block;
    ++cache->count;
    // The 129th block becomes the mark. At 257 the 128 blocks behind it are cut off, leaving 129
    // with the old mark as tail and the newest block as mark, so the next cut comes after 128 more
    // net pushes. The cut needs no walk through the list.
    if (cache->count == CACHE_MARK_COUNT) {
        cache->mark = block;
    } else if (cache->count == CACHE_CUT_COUNT) {
        // The 128 blocks older than the mark leave as one batch.
        void* cut = next_of(cache->mark);
        set_next(cache->mark, nullptr);
        cache->tail = cache->mark;
        cache->count = CACHE_MARK_COUNT;
        cache->mark = block;
        btk_pvtpgm_free_list(cut, cache->block_size, false);
    }
    return true;
}

// A class block or whole page whose segment is known.
bool free_in_segment(pvtpgm_segment* segment, void* block, size_t n)
{
    char* at = static_cast<char*>(block);
    // Here n is the rounded size, or 0 when the caller does not know it, in which case the size
    // checks are skipped.
    if (segment->chunk_chain != nullptr)
        return (n == 0 || n == CHUNK) && free_chunk(segment, at);
    const size_t index = static_cast<size_t>(at - segment->base) / PAGE_SIZE;
    if (index < PVTPGM_FIRST_PAGE)
        return false;
    pvtpgm_page* descriptor = descriptor_of(segment->base, index);
    const size_t offset = static_cast<size_t>(at - segment->base) % PAGE_SIZE;
    if (descriptor->state == PVTPGM_PAGE_CLASS) {
        const int32_t size_class = descriptor->size_class;
        // The size must match the page's class and the address must start a block: in a page of
        // 64-byte blocks, offset 96 is refused.
        if ((n != 0 && n != (size_t{16} << size_class)) || offset % (size_t{16} << size_class) != 0)
            return false;
        // The block goes to the owning pool's queue, not back into its page, so the freeing thread
        // does not need the class mutex.
        segment->pool->cross_frees[size_class]->Push(static_cast<btkMPSCNode*>(block));
        return true;
    }
    if (descriptor->state == PVTPGM_PAGE_WHOLE && offset == 0 && (n == 0 || n == PAGE_SIZE))
        return free_page(segment, at);
    return false;
}

pvtpgm_pool* make_pool(int32_t index)
{
    auto* pool = static_cast<pvtpgm_pool*>(btk_pvt_alloc(sizeof(pvtpgm_pool)));
    if (pool == nullptr)
        return nullptr;
    std::memset(pool, 0, sizeof *pool);
    pool->index = index;
    // The queues live as long as the process: no destructor runs.
    plat_srwlock_init(&pool->segments_lock);
    btk_mutex_init(&pool->chunk_mutex, 0);
    for (int32_t c = 0; c < PVTPGM_CLASS_COUNT; ++c) {
        btk_mutex_init(&pool->class_mutex[c], 0);
        void* queue = btk_pvt_alloc(sizeof(btkMPSCQueueBase));
        if (queue == nullptr)
            return nullptr;
        pool->cross_frees[c] = new (queue) btkMPSCQueueBase();
    }
    return pool;
}

} // namespace

int32_t btk_pvtpgm_pool_count_for(const char* setting, int32_t processor_cores)
{
    // Unset means 2 whatever the core count. A setting below 2 or out of range also becomes 2 but
    // is then capped by the cores: "8" on 4 cores gives 4, and any setting on one core gives 1,
    // which leaves the page pools off.
    int32_t count = 2;
    if (setting != nullptr) {
        errno = 0;
        const long value = std::strtol(setting, nullptr, 10);
        count = errno != 0 || value < 2 || value > INT32_MAX ? 2 : static_cast<int32_t>(value);
        if (count > processor_cores)
            count = processor_cores;
    }
    return count;
}

int32_t btk_pvtpgm_pool_count()
{
    return s_program_pool_count;
}

void btk_pvtpgm_init(int32_t processor_cores)
{
    const int32_t count = btk_pvtpgm_pool_count_for(plat_env_get("BTK_PVTPGM_NUM_POOLS"), processor_cores);
    const char* isolate = plat_env_get("BTK_PVTPGM_ISOLATE_POOLS");
    const bool isolated = isolate != nullptr && isolate[0] == 't';
    // The key is made once and kept if the start runs again. Without it threads get no caches and
    // frees go to the pools.
    if (s_cache_key == nullptr) {
        int32_t error = 0;
        s_cache_key = btk_tls_key_new(&close_caches, &error);
    }
    auto* published = static_cast<int64_t*>(btk_shared_object_get("PVTPGM_PGPOOLS"));
    // A record is adopted only if its first word is 0, the value written below. Word 1 is the
    // count and the pool pointers follow, so 4 pools take 6 words.
    if (!isolated && published != nullptr && published[0] == 0) {
        s_pools = reinterpret_cast<pvtpgm_pool**>(published + 2);
        s_map = static_cast<pvtpgm_map*>(btk_shared_object_get("PVTPGM_BUCKETS"));
        s_queues = static_cast<pvtpgm_queue*>(btk_shared_object_get("PVTPGM_BLKQUEUES"));
        s_program_pool_count = static_cast<int32_t>(published[1]);
        return;
    }
    auto* record = static_cast<int64_t*>(
        btk_pvt_alloc(sizeof(int64_t) * (2 + static_cast<size_t>(count > 0 ? count : 0))));
    pvtpgm_map* map = pvtpgm_map_create();
    pvtpgm_queue* queues = pvtpgm_queues_create();
    if (record == nullptr || map == nullptr || queues == nullptr)
        return;
    record[0] = 0;
    record[1] = count;
    auto** pools = reinterpret_cast<pvtpgm_pool**>(record + 2);
    for (int32_t i = 0; i < count; ++i) {
        pools[i] = make_pool(i);
        if (pools[i] == nullptr)
            return;
    }
    // The statics are set after every pool exists, so a failed first start leaves the count at 0
    // and allocation off.
    s_pools = pools;
    s_map = map;
    s_queues = queues;
    s_program_pool_count = count;
    // An existing record is not replaced; a module that did not adopt it keeps its own pools to
    // itself.
    if (!isolated && published == nullptr) {
        btk_shared_object_publish("PVTPGM_PGPOOLS", record);
        btk_shared_object_publish("PVTPGM_BUCKETS", map);
        btk_shared_object_publish("PVTPGM_BLKQUEUES", queues);
    }
}

void* btk_pvtpgm_alloc(size_t size)
{
    // Accepts 1 to 4096 bytes or exactly 64 KB; for other sizes the caller gets null.
    if (size == 0 || s_program_pool_count < 2 || (size > PAGE_SIZE && size != CHUNK))
        return nullptr;
    if (size == CHUNK)
        return alloc_chunk();
    const size_t n = rounded(size);
    // Requests of 2049 to 4096 bytes take a whole page and pass by the thread cache.
    if (n == PAGE_SIZE) {
        pvtpgm_segment* segment = nullptr;
        char* page = alloc_page(pool_for_thread(), &segment);
        if (page != nullptr)
            set_trailer(page, n, size, segment);
        return page;
    }
    const int32_t size_class = class_of(n);
    void* block = take_from_cache(size_class);
    if (block == nullptr)
        block = take_from_pool(size_class);
    // The trailer is written on each allocation, because a reused block may now serve a different
    // size and its old tail may hold user data.
    if (block != nullptr)
        set_trailer(block, n, size, header_of(segment_base_of(block))->record);
    return block;
}

bool btk_pvtpgm_free(void* block, size_t size, bool direct)
{
    if (block == nullptr)
        return true;
    if (s_program_pool_count < 2 || (size > PAGE_SIZE && size != CHUNK))
        return false;
    // A size of 0 means unknown: the block then skips the cache and its segment is found through
    // the map.
    const size_t n = size == 0 ? 0 : rounded(size);
    if (n != 0 && n < PAGE_SIZE) {
        // Blocks of n bytes lie at multiples of n, so another address cannot be the start of one.
        if (reinterpret_cast<uintptr_t>(block) % n != 0)
            return false;
        if (!direct && push_to_cache(class_of(n), block))
            return true;
    }
    // Must apply the same test as set_trailer, with the size used at allocation. Size 24 rounds to
    // 32 and leaves exactly 8 bytes, so the trailer is read; size 30 leaves 2 and needs the map.
    // Chunks leave none and use the map too.
    pvtpgm_segment* segment = n != 0 && n - size >= 8 ? trailer_of(block, n) : pvtpgm_map_find(s_map, block);
    if (segment == nullptr)
        return false;
    return free_in_segment(segment, block, n);
}

// Frees a chain linked through the first word of its blocks, all of one size class. Unless direct
// is set, the whole chain first goes to the block queue in one push; if the queue refuses it, the
// blocks return to their pools.
bool btk_pvtpgm_free_list(void* first, size_t size, bool direct)
{
    if (first == nullptr)
        return true;
    if (s_program_pool_count < 2 || size > PAGE_SIZE)
        return false;
    const size_t n = rounded(size == 0 ? 1 : size);
    if (n < PAGE_SIZE && !direct && pvtpgm_queue_push(pvtpgm_queue_at(s_queues, class_of(n)), first))
        return true;
    bool freed = true;
    if (n < PAGE_SIZE) {
        // Group by owning pool: each run of blocks of one pool is pushed
        // onto that pool's queue in one step.
        const int32_t size_class = class_of(n);
        void* block = first;
        while (block != nullptr) {
            pvtpgm_segment* segment = pvtpgm_map_find(s_map, block);
            // A block of no known segment is skipped and makes the result false, but the rest of
            // the chain is still freed.
            if (segment == nullptr) {
                freed = false;
                block = next_of(block);
                continue;
            }
            pvtpgm_pool* pool = segment->pool;
            void* last = block;
            // The link after the run is read before the push, since pushed blocks belong to the
            // queue and may be reused at once.
            void* next = next_of(block);
            while (next != nullptr) {
                pvtpgm_segment* owner = pvtpgm_map_find(s_map, next);
                if (owner == nullptr || owner->pool != pool)
                    break;
                last = next;
                next = next_of(next);
            }
            pool->cross_frees[size_class]->PushChain(static_cast<btkMPSCNode*>(block),
                                                     static_cast<btkMPSCNode*>(last));
            block = next;
        }
        return freed;
    }
    for (void* block = first; block != nullptr;) {
        // Read before the free, after which the page may be reused or its segment released.
        void* next = next_of(block);
        // The free stands before the && so that an earlier failure does not stop the remaining
        // pages from being freed.
        freed = btk_pvtpgm_free(block, size, true) && freed;
        block = next;
    }
    return freed;
}

// Takes a class block from a pool without trying the thread cache or the block queue. The size
// must round to a block class, so 1 to 2048 bytes.
void* pvtpgm_alloc_direct(size_t size)
{
    if (s_program_pool_count < 2)
        return nullptr;
    const size_t n = rounded(size);
    void* block = take_from_pool(class_of(n));
    if (block != nullptr)
        set_trailer(block, n, size, header_of(segment_base_of(block))->record);
    return block;
}

void* btk_pvtpgm_alloc_fwd(size_t size)
{
    return btk_pvtpgm_alloc(size);
}

void btk_pvtpgm_free24(void* block)
{
    // Size 24 rounds to a 32-byte block.
    btk_pvtpgm_free(block, 24, false);
}

int32_t btk_pvtpgm_cached_count(size_t size)
{
    // Sizes of a page or more are not cached. The result covers the calling thread alone and
    // leaves out blocks waiting in its batch.
    if (size == 0 || size >= PAGE_SIZE || t_caches == nullptr)
        return 0;
    const ClassCache* cache = t_caches->caches[class_of(rounded(size))];
    return cache != nullptr ? cache->count : 0;
}
