// This module implements managed memory areas for both memory managers.
// The bump allocation, release to a mark and clearing are common; each
// manager supplies how chunks are made and freed and how given-back bytes
// are wiped: the pool manager keeps a chunk's node and data in one block of
// the area's clump and wipes with zeros, the plain-heap manager allocates
// node and data apart from the private heap, so that a memory checker sees
// each chunk's true size, and wipes with 0xFF.
#include <cstring>

#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/internal/memmgr_impl.h"
#include "zarevud/rtlcore/memmgr_managed.h"
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"
#include "platform/plat_thread.h"

namespace {

// Stored by set_up and replaced with 0 by free_area; plainmgr_manage_memory_valid compares against
// it.
constexpr int32_t AREA_MARK = 2004;

// A stretch of memory handed out from front to back. free equals data plus capacity - remaining,
// so free and remaining must change together.
struct Chunk {
    char* data;
    char* free; // the first unused byte
    Chunk* next; // the next older chunk
    uint64_t capacity;
    uint64_t remaining;
};

struct AreaKind;

} // namespace

// Pieces come from current, which also heads the chunk list. Once start_area has succeeded current
// is not null, and the operations use it without a test.
struct memmgr_area {
    Chunk* current;
    // At most one emptied chunk, outside the list and not counted in other_used; get_piece puts it
    // back in front when a request fits.
    Chunk* spare;
    uint32_t owner;
    btk_sync_handle* lock; // only for an area without owner
    // Lets a request above chunk_size have a chunk of its own size instead of being refused.
    int32_t oversize;
    // Makes a new chunk the current one in every case, which keeps the list in order of age;
    // release_to depends on that order.
    int32_t front;
    // Given-back bytes are not wiped. Under the plain-heap manager pieces are still zeroed when
    // handed out.
    int32_t no_zero_fill;
    int32_t mark; // AREA_MARK
    uint64_t other_used; // bytes used in the chunks other than the current one
    uint64_t chunk_size;
    memmgr_clump* clump; // null under the plain-heap manager
    const AreaKind* kind;
};

namespace {

// The two wipe members belong together: after a zero wipe, reused bytes already read as zero,
// while after any other wipe take_from has to zero them.
struct AreaKind {
    // A chunk of the given capacity, or null after the report.
    Chunk* (*make_chunk)(memmgr_area* area, uint64_t capacity);
    void (*free_chunk)(memmgr_area* area, Chunk* chunk);
    unsigned char wipe; // the byte that given-back bytes are overwritten with
    bool zero_on_hand_out; // the wipe is not zero, so pieces are zeroed when handed out
};

class AreaLock {
public:
    explicit AreaLock(memmgr_area* area) : m_lock(area->lock)
    {
        // The test is on the lock and not on the owner, because poolmgr_manage_memory_sync_owner
        // can change the owner after start_area has decided about the lock.
        if (m_lock != nullptr)
            btk_mutex_lock(m_lock);
    }
    ~AreaLock()
    {
        if (m_lock != nullptr)
            btk_mutex_unlock(m_lock);
    }
    AreaLock(const AreaLock&) = delete;
    AreaLock& operator=(const AreaLock&) = delete;

private:
    btk_sync_handle* m_lock;
};

uint64_t used_of(const Chunk* chunk)
{
    return chunk->capacity - chunk->remaining;
}

// Wipes the chunk's used bytes (unless the area keeps them) and empties it.
void reset_chunk(const memmgr_area* area, Chunk* chunk)
{
    // Only the used bytes need the wipe, since nothing past free has been handed out since the
    // chunk was made or last wiped.
    if (!area->no_zero_fill)
        std::memset(chunk->data, area->kind->wipe, used_of(chunk));
    chunk->free = chunk->data;
    chunk->remaining = chunk->capacity;
}

void* take_from(const memmgr_area* area, Chunk* chunk, uint64_t n)
{
    // The caller has made sure that n bytes remain. For n = 0 the chunk does not move, so the next
    // piece can have the same address.
    char* piece = chunk->free;
    chunk->free += n;
    chunk->remaining -= n;
    if (area->kind->zero_on_hand_out)
        std::memset(piece, 0, n);
    return piece;
}

// ---- Pool manager chunks: node and data in one block of the clump ---------------
Chunk* pool_make_chunk(memmgr_area* area, uint64_t capacity)
{
    memmgr_hook_table* hooks = memmgr_hooks_of(area->clump);
    if (hooks != nullptr && hooks->bracket != nullptr)
        hooks->bracket(area->clump, hooks, 1);
    void* block = nullptr;
    // Node and data share one block, so the node's size must fit under the block limit as well.
    // The comparison subtracts it from the limit, so no sum can overflow.
    if (capacity <= MEMMGR_MAX_BLOCK_SIZE - sizeof(Chunk))
        block = poolmgr_memmgr_getmem(area->clump, sizeof(Chunk) + capacity);
    else
        memmgr_report_out_of_memory();
    // The closing call is made on failure too, so that each bracket that was opened is closed.
    if (hooks != nullptr && hooks->bracket != nullptr)
        hooks->bracket(area->clump, hooks, 0);
    if (block == nullptr)
        return nullptr;
    auto* chunk = static_cast<Chunk*>(block);
    chunk->data = static_cast<char*>(block) + sizeof(Chunk);
    chunk->free = chunk->data;
    chunk->next = nullptr;
    chunk->capacity = capacity;
    chunk->remaining = capacity;
    return chunk;
}

void pool_free_chunk(memmgr_area*, Chunk* chunk)
{
    poolmgr_freemem(chunk);
}

constexpr AreaKind POOL_KIND = {
    .make_chunk = pool_make_chunk, .free_chunk = pool_free_chunk, .wipe = 0, .zero_on_hand_out = false};

// ---- Plain-heap chunks: node and data apart, from the private heap ------------------
Chunk* plain_make_chunk(memmgr_area*, uint64_t capacity)
{
    auto* chunk = static_cast<Chunk*>(btk_pvt_alloc(sizeof(Chunk)));
    char* data = chunk != nullptr ? static_cast<char*>(btk_pvt_alloc(capacity)) : nullptr;
    // data is also null when the node could not be had, so this one test covers both failures, and
    // a node without data is given back.
    if (data == nullptr) {
        btk_pvt_free(chunk);
        memmgr_short_report("managed_getmem", "out of memory");
        return nullptr;
    }
    *chunk = Chunk{.data = data, .free = data, .next = nullptr, .capacity = capacity, .remaining = capacity};
    return chunk;
}

void plain_free_chunk(memmgr_area*, Chunk* chunk)
{
    if (chunk == nullptr)
        return;
    btk_pvt_free(chunk->data);
    btk_pvt_free(chunk);
}

constexpr AreaKind PLAIN_KIND = {
    .make_chunk = plain_make_chunk, .free_chunk = plain_free_chunk, .wipe = 0xFF, .zero_on_hand_out = true};

// ---- Common operations --------------------------------------------------------------
void set_up(memmgr_area* area, const AreaKind* kind, memmgr_clump* clump, uint64_t chunk_size, int32_t flags)
{
    // Leaves lock, spare, current, other_used and, without MANAGED_BIND, owner at null or 0.
    // start_area makes a lock exactly when owner is 0, so it must run after this.
    std::memset(area, 0, sizeof *area);
    area->kind = kind;
    area->clump = clump;
    area->chunk_size = chunk_size == 0 ? MANAGED_DEFAULT_CHUNK : chunk_size;
    area->oversize = (flags & MANAGED_OVERSIZE) != 0;
    area->front = (flags & MANAGED_FRONT) != 0;
    area->no_zero_fill = (flags & MANAGED_NO_ZERO) != 0;
    area->mark = AREA_MARK;
    if (flags & MANAGED_BIND)
        area->owner = plat_current_thread_id();
}

// The lock and the first chunk; false when either cannot be had.
bool start_area(memmgr_area* area)
{
    if (area->owner == 0) {
        int32_t error = 0;
        area->lock = btk_mutex_new(&error);
        if (area->lock == nullptr)
            return false;
    }
    // The first chunk is made at once so that later operations find a current chunk. If that
    // fails, only the lock is undone here; the caller frees the area record.
    area->current = area->kind->make_chunk(area, area->chunk_size);
    if (area->current == nullptr) {
        btk_mutex_delete(&area->lock);
        return false;
    }
    return true;
}

void* get_piece(memmgr_area* area, size_t size)
{
    // The limit also keeps the + 7 of the rounding below from overflowing.
    if (size > MEMMGR_MAX_BLOCK_SIZE) {
        memmgr_fail("managed_getmem", "invalid request");
        return nullptr;
    }
    // Rounds up to a multiple of 8: 13 + 7 is 20, and clearing the low three bits gives 16.
    const uint64_t n = (uint64_t{size} + 7) & ~uint64_t{7};
    AreaLock guard(area);
    Chunk* current = area->current;
    if (current->remaining >= n)
        return take_from(area, current, n);
    if (area->spare != nullptr && area->spare->remaining >= n) {
        Chunk* spare = area->spare;
        area->spare = nullptr;
        // The current chunk is about to become one of the others, so its used bytes move into
        // other_used. The spare was emptied when it was put aside and adds nothing.
        area->other_used += used_of(current);
        spare->next = current;
        area->current = spare;
        return take_from(area, spare, n);
    }
    if (n > area->chunk_size && !area->oversize) {
        memmgr_fail("managed_getmem", "request larger than the chunk size");
        return nullptr;
    }
    // With oversize set and a chunk size of 4096, a request for 5000 bytes gets a chunk of exactly
    // 5000 and fills it; smaller requests get a chunk of 4096.
    Chunk* chunk = area->kind->make_chunk(area, n > area->chunk_size ? n : area->chunk_size);
    if (chunk == nullptr)
        return nullptr;
    void* piece = take_from(area, chunk, n);
    // Without front, the chunk with more room stays current. If current has 1000 bytes left and
    // 3200 are taken from a new chunk of 4096, the new one has 896 left and goes behind current.
    // After a request for 2000 it would have 2096 left and become current.
    if (!area->front && chunk->remaining <= current->remaining) {
        chunk->next = current->next;
        current->next = chunk;
        area->other_used += n;
    } else {
        area->other_used += used_of(current);
        chunk->next = current;
        area->current = chunk;
    }
    return piece;
}

void release_to(memmgr_area* area, void* mark)
{
    // Without front, get_piece may put a newer chunk behind the current one, so walking the list
    // would not give back pieces in reverse order of their making.
    if (!area->front) {
        memmgr_fail("managed_release_to", "area without front chunks");
        return;
    }
    auto* const at = static_cast<char*>(mark);
    AreaLock guard(area);
    for (Chunk* chunk = area->current; chunk != nullptr;) {
        // The end is included, so a mark equal to free is found and gives back 0 bytes.
        if (at >= chunk->data && at <= chunk->free) {
            // Everything from the mark up to free is given back, including a piece that starts at
            // the mark itself.
            const uint64_t back = static_cast<uint64_t>(chunk->free - at);
            if (!area->no_zero_fill)
                std::memset(at, area->kind->wipe, back);
            chunk->remaining += back;
            chunk->free = at;
            area->current = chunk;
            return;
        }
        Chunk* next = chunk->next;
        if (next == nullptr) {
            // The mark was in none of the chunks. By now the newer chunks are gone, so the area is
            // left empty but usable with its oldest chunk before the failure is reported.
            reset_chunk(area, chunk);
            area->current = chunk;
            memmgr_fail("managed_release_to", "mark outside the area");
            return;
        }
        if (area->spare != nullptr) {
            area->kind->free_chunk(area, chunk);
        } else {
            // The spare must be empty when it is put aside: get_piece compares its remaining bytes
            // with the request and adds nothing for it to other_used.
            reset_chunk(area, chunk);
            chunk->next = nullptr;
            area->spare = chunk;
        }
        // The next chunk becomes current, so its bytes leave the count of the others. With 100
        // bytes used in current and 300 and 500 in the others, other_used goes from 800 to 500,
        // and the total from 900 to 800.
        area->other_used -= used_of(next);
        area->current = next;
        chunk = next;
    }
}

void clear_area(memmgr_area* area)
{
    AreaLock guard(area);
    if (area->spare != nullptr) {
        area->kind->free_chunk(area, area->spare);
        area->spare = nullptr;
    }
    Chunk* chunk = area->current;
    // Frees chunks up to the last one in the list, which is kept so that the area still has a
    // current chunk. All pieces handed out before become invalid.
    while (chunk->next != nullptr) {
        Chunk* next = chunk->next;
        area->kind->free_chunk(area, chunk);
        chunk = next;
    }
    reset_chunk(area, chunk);
    area->current = chunk;
    area->other_used = 0;
}

void free_area(memmgr_area* area, void (*free_record)(void*))
{
    if (area == nullptr)
        return;
    // The lock is not taken, as it is deleted below; no other thread may still be using the area.
    if (area->spare != nullptr)
        area->kind->free_chunk(area, area->spare);
    for (Chunk* chunk = area->current; chunk != nullptr;) {
        Chunk* next = chunk->next;
        area->kind->free_chunk(area, chunk);
        chunk = next;
    }
    btk_mutex_delete(&area->lock);
    area->mark = 0;
    // The record comes from a different heap under each manager, so the caller passes the matching
    // free function.
    free_record(area);
}

int64_t bytes_in_use(memmgr_area* area)
{
    AreaLock guard(area);
    // The current chunk is measured here, which is why take_from need not touch other_used. Sizes
    // count as rounded, so a 13-byte piece adds 16.
    return static_cast<int64_t>(used_of(area->current) + area->other_used);
}

void free_pool_record(void* record)
{
    poolmgr_freemem(record);
}

void free_plain_record(void* record)
{
    btk_pvt_free(record);
}

} // namespace

// ---- Both managers -------------------------------------------------------------------

void* memmgr_area_getmem(memmgr_area* area, size_t n)
{
    return get_piece(area, n);
}

int64_t memmgr_area_bytes_in_use(memmgr_area* area)
{
    return bytes_in_use(area);
}

void memmgr_area_release_to(memmgr_area* area, void* mark)
{
    release_to(area, mark);
}

void memmgr_area_clear(memmgr_area* area)
{
    clear_area(area);
}

// ---- Pool manager ----------------------------------------------------------------------

memmgr_area* poolmgr_manage_memory(memmgr_clump* clump, size_t chunk_size, int32_t flags)
{
    if (chunk_size > MEMMGR_MAX_BLOCK_SIZE - sizeof(Chunk)) {
        memmgr_fail("manage_memory", "invalid request");
        return nullptr;
    }
    if (clump == nullptr)
        clump = memmgr_allocation_clump();
    // An area that is not bound to a thread must not take its memory from a bound clump, so it
    // moves to the default clump.
    if (!(flags & MANAGED_BIND) && clump->binding_flags != 0)
        clump = poolmgr_default_clump();
    auto* area = static_cast<memmgr_area*>(poolmgr_memmgr_getmem(clump, sizeof(memmgr_area)));
    if (area == nullptr)
        return nullptr;
    set_up(area, &POOL_KIND, clump, chunk_size, flags);
    if (!start_area(area)) {
        poolmgr_freemem(area);
        return nullptr;
    }
    return area;
}

void poolmgr_manage_memory_free(memmgr_area* area)
{
    free_area(area, free_pool_record);
}

memmgr_clump* poolmgr_managed_clump_of(memmgr_area* area)
{
    return area != nullptr ? area->clump : nullptr;
}

void poolmgr_manage_memory_sync_owner(memmgr_area* area)
{
    // Changes only the recorded owner; a lock made by start_area, or its absence, stays as it was.
    if (area != nullptr)
        area->owner = area->clump->owner;
}

int32_t poolmgr_manage_memory_valid(memmgr_area*)
{
    // Gives 1 for any argument, null included; the mark is not looked at.
    return 1;
}

// Does nothing, so the output variables keep whatever the caller had stored in them.
void poolmgr_managed_statistics(memmgr_area*, int32_t*, int64_t*, int64_t*, int32_t)
{
}

// ---- Plain-heap manager -------------------------------------------------------------------

memmgr_area* plainmgr_manage_memory(memmgr_clump*, size_t chunk_size, int32_t flags)
{
    auto* area = static_cast<memmgr_area*>(btk_pvt_alloc(sizeof(memmgr_area)));
    if (area != nullptr) {
        set_up(area, &PLAIN_KIND, nullptr, chunk_size, flags);
        if (start_area(area))
            return area;
        btk_pvt_free(area);
    }
    // Reached when the record, the lock or the first chunk could not be had; the record has been
    // given back by then.
    memmgr_fail("manage_memory", "out of memory");
    return nullptr;
}

void plainmgr_manage_memory_free(memmgr_area* area)
{
    free_area(area, free_plain_record);
}

int32_t plainmgr_manage_memory_valid(memmgr_area* area)
{
    return area != nullptr && area->mark == AREA_MARK ? 1 : 0;
}

memmgr_clump* plainmgr_managed_clump_of(memmgr_area*)
{
    return nullptr;
}

void plainmgr_manage_memory_sync_owner(memmgr_area*)
{
}

void plainmgr_managed_statistics(memmgr_area* area, int32_t* chunks, int64_t* used, int64_t* remaining,
                                 int32_t print)
{
    int32_t count = 0;
    uint64_t in_use = 0;
    uint64_t left = 0;
    if (area != nullptr) {
        AreaLock guard(area);
        // Walks the list only, so the spare chunk is not part of the figures. A null area gives 0
        // for all three.
        for (const Chunk* chunk = area->current; chunk != nullptr; chunk = chunk->next) {
            if (print)
                btk_printf("block %d: %d / %d\n", count, static_cast<int32_t>(chunk->remaining),
                           static_cast<int32_t>(chunk->capacity));
            ++count;
            in_use += used_of(chunk);
            left += chunk->remaining;
        }
    }
    if (chunks != nullptr)
        *chunks = count;
    if (used != nullptr)
        *used = static_cast<int64_t>(in_use);
    if (remaining != nullptr)
        *remaining = static_cast<int64_t>(left);
}
