// This module implements the compact pools of the pool manager: slots
// without headers, freed through their pool, whose page is found from the
// slot's address in a binary search tree of the pages. The tree is rebuilt
// perfectly balanced when an insert goes too deep or removals halve it.
#include <cstring>

#include "zarevud/rtlcore/internal/memmgr_impl.h"
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"
#include "platform/plat_thread.h"

namespace {

// Slots begin right after the 40-byte page record, which is two int32 fields and four pointers. In
// the 4-byte units of the free chain that is 40 / 4 = 10, so offset 0 cannot name a slot and is
// free to mean the end of the chain.
constexpr int32_t CPOOL_PAGE_HEADER = 40;
constexpr int32_t CPOOL_FIRST_OFFSET = CPOOL_PAGE_HEADER / 4;
constexpr int32_t CPOOL_FLAG_FOUR_BYTE = 8;

} // namespace

// The record at the start of a page's block. The free slots form a chain: first_free gives the
// first one, and the first four bytes of a free slot give the next. A page that serves slots is in
// both the list and the tree; the spare page is in neither.
struct memmgr_cpool_page {
    int32_t first_free; // in 4-byte units from the page start, 0 = none
    int32_t in_use;
    memmgr_cpool_page* next;
    memmgr_cpool_page* prev;
    memmgr_cpool_page* left; // page tree, ordered by address
    memmgr_cpool_page* right;
};
static_assert(sizeof(memmgr_cpool_page) == CPOOL_PAGE_HEADER);

// The list decides where slots are taken from, and the tree finds the page of a slot being freed.
// Both hold the same page_count pages, so code that adds or removes a page must change list, tree
// and count together.
struct memmgr_cpool {
    memmgr_cpool_page* first; // the current page
    memmgr_cpool_page* last;
    memmgr_cpool_page* root;
    // One empty page kept outside the list, the tree and page_count, so that a pool whose use
    // swings around a page boundary does not allocate and free a block each time.
    memmgr_cpool_page* spare;
    memmgr_clump* clump;
    uint32_t owner;
    btk_sync_handle* lock;
    int32_t lock_free;
    int32_t no_zero_fill;
    int32_t four_byte_slots;
    int32_t page_count;
    int32_t rebuild_threshold; // half the page count at the last rebuild
    int32_t depth_bound; // bit length of the page count at the last rebuild
    int32_t slot_size;
    int32_t page_size;
    int32_t page_alloc_size;
};

namespace {

int32_t bit_length(int32_t value)
{
    // __builtin_clz is undefined for 0, hence the test. For 6, binary 110, it counts 29 leading
    // zeros and the result is 3.
    return value <= 0 ? 0 : 32 - __builtin_clz(static_cast<uint32_t>(value));
}

char* bytes_of(memmgr_cpool_page* page)
{
    return reinterpret_cast<char*>(page);
}

int32_t& word_at(memmgr_cpool_page* page, int32_t offset)
{
    return *reinterpret_cast<int32_t*>(bytes_of(page) + offset * 4);
}

void prepare_page(memmgr_cpool* pool, memmgr_cpool_page* page)
{
    // With 24-byte slots and a page_size of 100 the block has 140 bytes, so count is 4 and units
    // is 6. The chain runs 10, 16, 22, 28 and ends with 0; the last 4 bytes stay unused.
    const int32_t count = (pool->page_alloc_size - CPOOL_PAGE_HEADER) / pool->slot_size;
    const int32_t units = pool->slot_size / 4;
    for (int32_t i = 0; i < count; ++i)
        word_at(page, CPOOL_FIRST_OFFSET + i * units) = i + 1 < count ? CPOOL_FIRST_OFFSET + (i + 1) * units : 0;
    page->first_free = CPOOL_FIRST_OFFSET;
    page->in_use = 0;
    page->next = nullptr;
    page->prev = nullptr;
    page->left = nullptr;
    page->right = nullptr;
}

// ---- The page tree ----------------------------------------------------------------
// Flattens a subtree into a list through the right links, in address order,
// appending to *tail.
void flatten(memmgr_cpool_page* node, memmgr_cpool_page*** tail)
{
    if (node == nullptr)
        return;
    flatten(node->left, tail);
    // The right link is saved first because it turns into the list link: the next node appended is
    // written into node->right through *tail.
    memmgr_cpool_page* right = node->right;
    node->left = nullptr;
    node->right = nullptr;
    **tail = node;
    *tail = &node->right;
    flatten(right, tail);
}

memmgr_cpool_page* build_balanced(memmgr_cpool_page** list, int32_t count)
{
    if (count <= 0)
        return nullptr;
    // Takes count nodes off the front of the list: count / 2 for the left side, one for the root
    // and the rest for the right side. Six nodes split into 3, 1 and 2.
    memmgr_cpool_page* left = build_balanced(list, count / 2);
    // The left side has used up its nodes, so the list head is now the root. The list must move
    // past it before root->right is overwritten with the right subtree.
    memmgr_cpool_page* root = *list;
    *list = root->right;
    root->left = left;
    root->right = build_balanced(list, count - count / 2 - 1);
    return root;
}

void rebuild_tree(memmgr_cpool* pool)
{
    memmgr_cpool_page* list = nullptr;
    memmgr_cpool_page** tail = &list;
    flatten(pool->root, &tail);
    // page_count must equal the number of nodes in the tree. A smaller count would leave pages out
    // of the new tree, and a larger one would run off the end of the list.
    pool->root = build_balanced(&list, pool->page_count);
    pool->rebuild_threshold = pool->page_count / 2;
    pool->depth_bound = bit_length(pool->page_count);
}

void tree_insert(memmgr_cpool* pool, memmgr_cpool_page* page)
{
    page->left = nullptr;
    page->right = nullptr;
    memmgr_cpool_page** link = &pool->root;
    int32_t depth = 1;
    while (*link != nullptr) {
        link = page < *link ? &(*link)->left : &(*link)->right;
        ++depth;
    }
    *link = page;
    // depth is the level of the new page, with the root at 1. While the bound is 1, a second page
    // at level 2 passes; a third at level 3 causes a rebuild, which sets the bound for 3 pages to
    // 2.
    if (depth > pool->depth_bound + 1)
        rebuild_tree(pool);
}

void tree_remove(memmgr_cpool* pool, memmgr_cpool_page* page)
{
    // link is the address of the field that leads to the page, either the root or a child link of
    // its parent, so the page can be replaced without a parent pointer.
    memmgr_cpool_page** link = &pool->root;
    while (*link != nullptr && *link != page)
        link = page < *link ? &(*link)->left : &(*link)->right;
    if (*link == nullptr)
        return;
    if (page->left == nullptr) {
        *link = page->right;
    } else if (page->right == nullptr) {
        *link = page->left;
    } else {
        // With two children the page is replaced by the page at the next higher address, the
        // leftmost node of its right subtree. That node has no left child, so its right child can
        // take its place.
        memmgr_cpool_page** successor = &page->right;
        while ((*successor)->left != nullptr)
            successor = &(*successor)->left;
        memmgr_cpool_page* next = *successor;
        *successor = next->right;
        next->left = page->left;
        // page->right is read only after the successor has been cut out. When the successor is the
        // right child itself, the cut has changed page->right, and the old value would make the
        // node point to itself.
        next->right = page->right;
        *link = next;
    }
    page->left = nullptr;
    page->right = nullptr;
}

memmgr_cpool_page* page_of(const memmgr_cpool* pool, const void* slot)
{
    // Pages do not overlap, so an address at or past the end of one can only be in its right
    // subtree. The tested range includes the page record; poolmgr_cpool_freemem refuses addresses
    // there.
    memmgr_cpool_page* node = pool->root;
    const auto* address = static_cast<const char*>(slot);
    while (node != nullptr) {
        if (address < bytes_of(node))
            node = node->left;
        else if (address < bytes_of(node) + pool->page_alloc_size)
            return node;
        else
            node = node->right;
    }
    return nullptr;
}

// ---- The page list ----------------------------------------------------------------
void link_front(memmgr_cpool* pool, memmgr_cpool_page* page)
{
    page->prev = nullptr;
    page->next = pool->first;
    if (pool->first != nullptr)
        pool->first->prev = page;
    else
        pool->last = page;
    pool->first = page;
}

void unlink_page(memmgr_cpool* pool, memmgr_cpool_page* page)
{
    if (page->prev != nullptr)
        page->prev->next = page->next;
    else
        pool->first = page->next;
    if (page->next != nullptr)
        page->next->prev = page->prev;
    else
        pool->last = page->prev;
    page->next = nullptr;
    page->prev = nullptr;
}

// Turns the list so that page heads it, keeping the cyclic order.
void rotate_to(memmgr_cpool* pool, memmgr_cpool_page* page)
{
    if (page == pool->first)
        return;
    // For the list A B C D and page C, the ring is closed from D to A and then cut between B and
    // C, which gives C D A B. The page is not the first one here, so page->prev is not null.
    pool->last->next = pool->first;
    pool->first->prev = pool->last;
    pool->last = page->prev;
    pool->last->next = nullptr;
    page->prev = nullptr;
    pool->first = page;
}

memmgr_cpool_page* new_page(memmgr_cpool* pool)
{
    memmgr_cpool_page* page = pool->spare;
    pool->spare = nullptr;
    if (page == nullptr) {
        memmgr_hook_table* hooks = memmgr_hooks_of(pool->clump);
        if (hooks != nullptr && hooks->bracket != nullptr)
            hooks->bracket(pool->clump, hooks, 1);
        // The silent form is used because the callers report the failure themselves,
        // poolmgr_cpool_getmem only after it has released the pool lock.
        page = static_cast<memmgr_cpool_page*>(
            poolmgr_memmgr_getmem_null(pool->clump, static_cast<size_t>(pool->page_alloc_size)));
        if (hooks != nullptr && hooks->bracket != nullptr)
            hooks->bracket(pool->clump, hooks, 0);
        if (page == nullptr)
            return nullptr;
    }
    // A reused spare is threaded again just like a new block, so nothing depends on the state in
    // which it was put aside.
    prepare_page(pool, page);
    return page;
}

void fill_freed(const memmgr_cpool* pool, void* slot)
{
    if (pool->no_zero_fill)
        return;
    memmgr_fill_freed_bytes(slot, static_cast<size_t>(pool->slot_size));
}

} // namespace

memmgr_cpool* poolmgr_cpool_create(int32_t slot_size, int32_t page_size, int32_t flags)
{
    // A slot size of 10 becomes 16, or 12 with the four-byte flag. Even the smallest slot then has
    // the four bytes that a chain offset needs.
    const int64_t unit = (flags & CPOOL_FLAG_FOUR_BYTE) ? 4 : 8;
    const int64_t rounded = (int64_t{slot_size} + unit - 1) / unit * unit;
    const int64_t size = page_size == 0 ? POOL_DEFAULT_PAGE_SIZE : page_size;
    // Offsets are int32 counts of 4 bytes and a free slot holds one: slots
    // of 0 bytes and pages whose size does not fit are refused.
    if (slot_size <= 0 || page_size < 0 || size + CPOOL_PAGE_HEADER > INT32_MAX ||
        size < rounded) {
        memmgr_fail("cpool_create", "invalid request");
        return nullptr;
    }
    memmgr_clump* clump = poolmgr_default_clump();
    auto* pool = static_cast<memmgr_cpool*>(poolmgr_memmgr_getmem(clump, sizeof(memmgr_cpool)));
    if (pool == nullptr)
        return nullptr;
    // Fields not set below must start as null or 0, among them spare, which new_page reads, and
    // first, which link_front reads.
    std::memset(pool, 0, sizeof *pool);
    pool->clump = clump;
    pool->owner = clump->owner;
    if (pool->owner == 0 && (flags & POOL_BIND))
        pool->owner = plat_current_thread_id();
    pool->lock_free = flags & POOL_NO_LOCK;
    pool->no_zero_fill = (flags & POOL_NO_ZERO) != 0;
    pool->four_byte_slots = flags & CPOOL_FLAG_FOUR_BYTE;
    pool->slot_size = static_cast<int32_t>(rounded);
    pool->page_size = static_cast<int32_t>(size);
    pool->page_alloc_size = static_cast<int32_t>(size + CPOOL_PAGE_HEADER);
    // A lock is made only for a pool with no owning thread and without POOL_NO_LOCK. In the other
    // cases lock stays null, and the callers must keep two threads from using the pool at once.
    if (pool->owner == 0 && !pool->lock_free) {
        int32_t error = 0;
        pool->lock = btk_mutex_new(&error);
        if (pool->lock == nullptr) {
            memmgr_report_out_of_memory();
            poolmgr_freemem(pool);
            return nullptr;
        }
    }
    memmgr_cpool_page* page = new_page(pool);
    if (page == nullptr) {
        memmgr_report_out_of_memory();
        btk_mutex_delete(&pool->lock);
        poolmgr_freemem(pool);
        return nullptr;
    }
    link_front(pool, page);
    // A single page needs no insert: it is the root, and its depth bound is bit_length(1) = 1. The
    // rebuild threshold stays 0, so removals cause no rebuild until an insert has caused one.
    pool->root = page;
    pool->page_count = 1;
    pool->depth_bound = 1;
    return pool;
}

void* poolmgr_cpool_getmem(memmgr_cpool* pool)
{
    memmgr_lock(pool->lock);
    memmgr_cpool_page* page = pool->first;
    if (page == nullptr || page->first_free == 0) {
        memmgr_cpool_page* found = page != nullptr ? page->next : nullptr;
        while (found != nullptr && found->first_free == 0)
            found = found->next;
        if (found != nullptr) {
            // The full pages just passed go to the end of the list, so the next requests find this
            // page at once and a later search begins with the pages behind it.
            rotate_to(pool, found);
        } else {
            found = new_page(pool);
            if (found == nullptr) {
                memmgr_unlock(pool->lock);
                memmgr_report_out_of_memory();
                return nullptr;
            }
            // Counted before the insert, because tree_insert may rebuild the tree, and the rebuild
            // takes exactly page_count nodes, the new page among them.
            ++pool->page_count;
            link_front(pool, found);
            tree_insert(pool, found);
        }
        page = found;
    }
    // On a fresh page of 24-byte slots first_free is 10 and the word there holds 16, so the slot
    // at byte 40 is handed out and first_free becomes 16.
    const int32_t offset = page->first_free;
    int32_t& link = word_at(page, offset);
    page->first_free = link;
    // Clears the chain offset even when no_zero_fill skips the memset below; the slot's other
    // bytes are then left as they lie.
    link = 0;
    ++page->in_use;
    void* slot = &link;
    if (!pool->no_zero_fill)
        std::memset(slot, 0, static_cast<size_t>(pool->slot_size));
    memmgr_unlock(pool->lock);
    return slot;
}

void poolmgr_cpool_freemem(memmgr_cpool* pool, void* slot)
{
    if (slot == nullptr)
        return;
    memmgr_lock(pool->lock);
    memmgr_cpool_page* page = page_of(pool, slot);
    const int64_t offset = page != nullptr ? static_cast<char*>(slot) - bytes_of(page) : 0;
    // A slot starts a whole number of slot sizes past the page record. With 24-byte slots byte 64
    // passes and byte 60 is refused, before anything is written.
    if (page == nullptr || offset < CPOOL_PAGE_HEADER || (offset - CPOOL_PAGE_HEADER) % pool->slot_size != 0) {
        memmgr_unlock(pool->lock);
        memmgr_fail("cpool_freemem", "slot outside the pool");
        return;
    }
    // The fill comes before the chain offset is stored, as it covers the whole slot and would
    // overwrite the offset.
    fill_freed(pool, slot);
    word_at(page, static_cast<int32_t>(offset / 4)) = page->first_free;
    page->first_free = static_cast<int32_t>(offset / 4);
    --page->in_use;

    memmgr_cpool_page* dispose = nullptr;
    if (page->in_use == 0) {
        // The last page stays in the list and the tree even when empty, and the spare is given
        // back instead, so an idle pool holds one page.
        if (pool->page_count == 1) {
            dispose = pool->spare;
            pool->spare = nullptr;
        } else {
            tree_remove(pool, page);
            unlink_page(pool, page);
            --pool->page_count;
            // After a rebuild with 8 pages the threshold is 4, so falling to 3 pages rebuilds
            // again. The count is already lowered here and matches the tree.
            if (pool->page_count < pool->rebuild_threshold)
                rebuild_tree(pool);
            if (pool->spare == nullptr)
                pool->spare = page;
            else
                dispose = page;
        }
    }
    memmgr_unlock(pool->lock);
    // Runs after the unlock, so the pool lock is not held while the block goes back to the
    // manager. dispose is null when no page is to be freed.
    poolmgr_freemem(dispose);
}

void poolmgr_cpool_freemem_and_null(memmgr_cpool* pool, void* address_of_slot)
{
    if (address_of_slot == nullptr)
        return;
    void* slot;
    // The variable may be a pointer of any type, so it is read and written as bytes rather than
    // through a void** that would break the aliasing rules.
    std::memcpy(&slot, address_of_slot, sizeof slot);
    poolmgr_cpool_freemem(pool, slot);
    slot = nullptr;
    std::memcpy(address_of_slot, &slot, sizeof slot);
}

void poolmgr_cpool_clear(memmgr_cpool* pool)
{
    if (pool == nullptr)
        return;
    memmgr_lock(pool->lock);
    memmgr_cpool_page* keep = pool->first;
    // Read before prepare_page clears keep->next. The detached pages are then freed along this
    // private chain, outside the lock.
    memmgr_cpool_page* rest = keep != nullptr ? keep->next : nullptr;
    memmgr_cpool_page* spare = pool->spare;
    pool->spare = nullptr;
    if (keep != nullptr) {
        if (!pool->no_zero_fill)
            std::memset(keep, 0, static_cast<size_t>(pool->page_alloc_size));
        // Must follow the wipe, which would erase the new chain. All slots of the pool are free
        // again from here on, so pointers handed out earlier must no longer be used.
        prepare_page(pool, keep);
    }
    pool->first = keep;
    pool->last = keep;
    pool->root = keep;
    pool->page_count = keep != nullptr ? 1 : 0;
    pool->rebuild_threshold = 0;
    pool->depth_bound = 1;
    memmgr_unlock(pool->lock);
    while (rest != nullptr) {
        memmgr_cpool_page* next = rest->next;
        poolmgr_freemem(rest);
        rest = next;
    }
    poolmgr_freemem(spare);
}

void poolmgr_cpool_delete(memmgr_cpool* pool)
{
    if (pool == nullptr)
        return;
    // No lock is taken, so no other thread may still be using the pool. Slots not yet freed go
    // away with their pages.
    poolmgr_freemem(pool->spare);
    for (memmgr_cpool_page* page = pool->first; page != nullptr;) {
        memmgr_cpool_page* next = page->next;
        poolmgr_freemem(page);
        page = next;
    }
    btk_mutex_delete(&pool->lock);
    poolmgr_freemem(pool);
}
