// Memory clusters of a parse context: every block a parse allocates is
// recorded in a cluster, so that deleting the cluster frees the parse.
#include <cstring>

#include "ui/database/ui_msg.h"
#include "ui/resources/res_parser.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Counts of entries, not bytes. A cluster starts with 256 and gains 64 whenever its free chain is
// empty, so recording a 257th live block makes the array 320 long.
constexpr int32_t FIRST_CAPACITY = 256;
constexpr int32_t GROWTH = 64;

// The constant -1 lets callers report and fail in one return statement; ClusterAlloc ignores it
// because it returns a pointer.
int cluster_error(const char* name)
{
    uimsg_error(UIMSG_UI_INTERNAL, "%s: Internal memory cluster error.", name);
    return -1;
}

ui_cluster* slot_of(ui_parser_context* context, int32_t cluster)
{
    // Non-null entries are what mark a slot as in use, so a released or never created cluster
    // number is refused just like one out of range.
    if (cluster < 0 || cluster >= UI_CLUSTER_SLOTS || context->clusters[cluster].entries == nullptr)
        return nullptr;
    return &context->clusters[cluster];
}

// Chains entries from..capacity-1 as free, in order, before next.
void chain_free(ui_cluster* slot, int32_t from, int32_t next)
{
    // Walking backwards means the index to link to is already known. With capacity 320, from 256
    // and next -1, entry 319 gets -1, 318 gets 319, and first_free ends as 256.
    for (int32_t i = slot->capacity - 1; i >= from; --i) {
        slot->entries[i] = ui_cluster_entry{nullptr, next, nullptr};
        next = i;
    }
    slot->first_free = next;
}

int record(ui_cluster* slot, void* block, ClusterReleaseFn* release = nullptr)
{
    // If growing fails, the slot is left as it was and the block still belongs to the caller.
    if (slot->first_free < 0) {
        const int32_t grown = slot->capacity + GROWTH;
        auto* entries = static_cast<ui_cluster_entry*>(getmem_null(sizeof(ui_cluster_entry) * grown));
        if (entries == nullptr)
            return -1;
        std::memcpy(entries, slot->entries, sizeof(ui_cluster_entry) * slot->capacity);
        freemem(slot->entries);
        slot->entries = entries;
        // The old capacity is kept because only the new tail may be chained; the copied entries
        // are all live. The tail ends in -1 since the previous chain was empty.
        const int32_t old = slot->capacity;
        slot->capacity = grown;
        chain_free(slot, old, -1);
    }
    const int32_t at = slot->first_free;
    slot->first_free = slot->entries[at].next_free;
    slot->entries[at] = ui_cluster_entry{block, -1, release};
    return 0;
}

// The entry recording block, searched from the newest: blocks freed during
// a parse are mostly the ones made last.
int32_t entry_of(const ui_cluster* slot, const void* block)
{
    // Free entries hold a null block, so a search for null would otherwise match one of them.
    if (block == nullptr)
        return -1;
    // Index order equals age only until an entry is reused. A block recorded twice is found at its
    // higher index.
    for (int32_t i = slot->capacity - 1; i >= 0; --i) {
        if (slot->entries[i].block == block)
            return i;
    }
    return -1;
}

void release_block(void* block, ClusterReleaseFn* release)
{
    if (release != nullptr)
        release(block);
    else
        freemem(block);
}

// Puts the entry at the head of the free chain, so the next record takes it first. The block
// itself is not touched.
void forget(ui_cluster* slot, int32_t at)
{
    slot->entries[at] = ui_cluster_entry{nullptr, slot->first_free, nullptr};
    slot->first_free = at;
}

} // namespace

int32_t CreateCluster(ui_parser_context* context)
{
    for (int32_t i = 0; i < UI_CLUSTER_SLOTS; ++i) {
        ui_cluster& slot = context->clusters[i];
        if (slot.entries != nullptr)
            continue;
        // The lowest unused slot is taken, so the number of a released cluster can be handed out
        // again. -1 means either no memory or no slot left.
        slot.entries = static_cast<ui_cluster_entry*>(getmem_null(sizeof(ui_cluster_entry) * FIRST_CAPACITY));
        if (slot.entries == nullptr)
            return -1;
        slot.capacity = FIRST_CAPACITY;
        chain_free(&slot, 0, -1);
        return i;
    }
    return -1;
}

void* ClusterAlloc(ui_parser_context* context, int32_t cluster, size_t size)
{
    ui_cluster* slot = slot_of(context, cluster);
    if (slot == nullptr) {
        cluster_error("ClusterAlloc");
        return nullptr;
    }
    // A request for zero bytes still gets a block of its own, so null from this function means
    // failure.
    void* block = getmem_null(size > 0 ? size : 1);
    if (block == nullptr)
        return nullptr;
    // An unrecorded block would be missed when the cluster is deleted, so it is freed here.
    if (record(slot, block) != 0) {
        freemem(block);
        return nullptr;
    }
    return block;
}

int ClusterAdd(ui_parser_context* context, int32_t cluster, void* block)
{
    ui_cluster* slot = slot_of(context, cluster);
    if (slot == nullptr || block == nullptr)
        return cluster_error("ClusterAdd");
    // On failure the block was not taken over and the caller must still free it.
    return record(slot, block);
}

int ClusterAddOwned(ui_parser_context* context, int32_t cluster, void* block, ClusterReleaseFn* release)
{
    ui_cluster* slot = slot_of(context, cluster);
    if (slot == nullptr || block == nullptr)
        return cluster_error("ClusterAdd");
    // ClusterFree and DeleteCluster call release in place of freemem; a null release makes this
    // the same as ClusterAdd.
    return record(slot, block, release);
}

int ClusterFree(ui_parser_context* context, int32_t cluster, void* block)
{
    ui_cluster* slot = slot_of(context, cluster);
    const int32_t at = slot != nullptr ? entry_of(slot, block) : -1;
    if (at < 0)
        return cluster_error("ClusterFree");
    // Read before forget, which overwrites the entry and its release function.
    ClusterReleaseFn* release = slot->entries[at].release;
    forget(slot, at);
    release_block(block, release);
    return 0;
}

int ReleaseClusterBlock(ui_parser_context* context, int32_t cluster, void* block)
{
    ui_cluster* slot = slot_of(context, cluster);
    const int32_t at = slot != nullptr ? entry_of(slot, block) : -1;
    if (at < 0)
        return cluster_error("ReleaseClusterBlock");
    // The block survives and passes to the caller, and its release function is dropped with the
    // entry.
    forget(slot, at);
    return 0;
}

int ClusterMerge(ui_parser_context* context, int32_t from, int32_t into)
{
    ui_cluster* source = slot_of(context, from);
    ui_cluster* target = slot_of(context, into);
    if (source == nullptr || target == nullptr || from == into)
        return cluster_error("ClusterMerge");
    for (int32_t i = 0; i < source->capacity; ++i) {
        void* block = source->entries[i].block;
        if (block == nullptr)
            continue;
        if (record(target, block, source->entries[i].release) != 0)
            return -1;
        // Forgetting each block right after it is recorded keeps it in one cluster only. If a
        // later record fails, the blocks already moved stay in the target and the rest in the
        // source, which remains open.
        forget(source, i);
    }
    // Every source entry is empty by now, so this drops just the entry array and makes the number
    // from available again.
    return ReleaseCluster(context, from);
}

int ReleaseCluster(ui_parser_context* context, int32_t cluster)
{
    ui_cluster* slot = slot_of(context, cluster);
    if (slot == nullptr)
        return cluster_error("ReleaseCluster");
    // Frees the entry array alone: blocks still recorded stay allocated and are no longer tracked.
    // DeleteCluster is the call that frees them too.
    freemem(slot->entries);
    *slot = ui_cluster{};
    return 0;
}

int DeleteCluster(ui_parser_context* context, int32_t cluster)
{
    ui_cluster* slot = slot_of(context, cluster);
    if (slot == nullptr)
        return cluster_error("DeleteCluster");
    // Entries are not cleared on the way, since ReleaseCluster discards the whole array right
    // after.
    for (int32_t i = 0; i < slot->capacity; ++i) {
        if (slot->entries[i].block != nullptr)
            release_block(slot->entries[i].block, slot->entries[i].release);
    }
    return ReleaseCluster(context, cluster);
}

int32_t ClusterByAddress(const ui_parser_context* context, const void* block)
{
    // The lowest numbered cluster holding the block wins. A null block matches none and ends in
    // the error.
    for (int32_t i = 0; i < UI_CLUSTER_SLOTS; ++i) {
        const ui_cluster& slot = context->clusters[i];
        if (slot.entries != nullptr && entry_of(&slot, block) >= 0)
            return i;
    }
    uimsg_error(UIMSG_UI_INTERNAL, "%s: Internal memory cluster error.", "ClusterByAddress");
    return -1;
}
