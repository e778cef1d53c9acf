// This module implements the page pools' segment map and block queues.
// The map finds the segment of any address with one shift and one hash:
// 64 buckets, each a small array of {2 MB window, segment} entries under
// the bucket's mutex. A block queue holds batches of freed blocks of one
// class in arrival order; each push or pop moves a whole batch (128 blocks
// from a thread cache), so its mutex is taken once per batch.
#include <cstring>

#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/internal/pvtpgm_impl.h"
#include "zarevud/rtlcore/pvtpgm.h"

namespace {

constexpr int32_t BUCKETS = 64;
constexpr int32_t ENTRY_STEP = 4;
constexpr int WINDOW_SHIFT = 21;

struct MapEntry {
    uint64_t key;
    pvtpgm_segment* segment;
};

struct MapBucket {
    btk_sync_handle mutex;
    MapEntry* entries;
    int32_t count;
    int32_t capacity;
};

int32_t bucket_of(uint64_t key)
{
    const uint64_t mixed = key * 0x9E3779B1ull;
    return static_cast<int32_t>((mixed >> 6) % BUCKETS);
}

// The windows a segment touches: one when it is aligned to 2 MB, else two.
int32_t windows_of(const pvtpgm_segment* segment, uint64_t keys[2])
{
    const auto start = reinterpret_cast<uintptr_t>(segment->base);
    keys[0] = start >> WINDOW_SHIFT;
    keys[1] = (start + BTK_PVTPGM_SEGMENT_SIZE - 1) >> WINDOW_SHIFT;
    return keys[1] == keys[0] ? 1 : 2;
}

// Queue nodes: a 40-byte request, so a block of the 64-byte class.
struct QueueNode {
    QueueNode* next;
    void* batch;
    uint64_t reserved[3];
};
static_assert(sizeof(QueueNode) == 40);

} // namespace

struct pvtpgm_map {
    int64_t count; // BUCKETS
    MapBucket buckets[BUCKETS];
};

struct pvtpgm_queue {
    btk_sync_handle mutex;
    QueueNode* head;
    QueueNode* tail;
};

pvtpgm_map* pvtpgm_map_create()
{
    auto* map = static_cast<pvtpgm_map*>(btk_pvt_alloc(sizeof(pvtpgm_map)));
    if (map == nullptr)
        return nullptr;
    std::memset(map, 0, sizeof *map);
    map->count = BUCKETS;
    for (MapBucket& bucket : map->buckets)
        btk_mutex_init(&bucket.mutex, 0);
    return map;
}

namespace {

void remove_entry(pvtpgm_map* map, uint64_t key, pvtpgm_segment* segment)
{
    MapBucket& bucket = map->buckets[bucket_of(key)];
    btk_mutex_lock(&bucket.mutex);
    for (int32_t e = 0; e < bucket.count; ++e) {
        if (bucket.entries[e].segment == segment && bucket.entries[e].key == key) {
            bucket.entries[e] = bucket.entries[--bucket.count];
            break;
        }
    }
    // The array shrinks when its count falls to a multiple of the step.
    if (bucket.count % ENTRY_STEP == 0 && bucket.capacity > bucket.count) {
        if (bucket.count == 0) {
            btk_pvt_free(bucket.entries);
            bucket.entries = nullptr;
            bucket.capacity = 0;
        } else {
            auto* shrunk = static_cast<MapEntry*>(
                btk_pvt_realloc(bucket.entries, sizeof(MapEntry) * static_cast<size_t>(bucket.count)));
            if (shrunk != nullptr) {
                bucket.entries = shrunk;
                bucket.capacity = bucket.count;
            }
        }
    }
    btk_mutex_unlock(&bucket.mutex);
}

} // namespace

bool pvtpgm_map_insert(pvtpgm_map* map, pvtpgm_segment* segment)
{
    uint64_t keys[2];
    const int32_t windows = windows_of(segment, keys);
    for (int32_t i = 0; i < windows; ++i) {
        MapBucket& bucket = map->buckets[bucket_of(keys[i])];
        btk_mutex_lock(&bucket.mutex);
        if (bucket.count == bucket.capacity) {
            auto* grown = static_cast<MapEntry*>(btk_pvt_realloc(
                bucket.entries, sizeof(MapEntry) * static_cast<size_t>(bucket.capacity + ENTRY_STEP)));
            if (grown == nullptr) {
                btk_mutex_unlock(&bucket.mutex);
                if (i == 1)
                    remove_entry(map, keys[0], segment);
                return false;
            }
            bucket.entries = grown;
            bucket.capacity += ENTRY_STEP;
        }
        bucket.entries[bucket.count++] = {keys[i], segment};
        btk_mutex_unlock(&bucket.mutex);
    }
    return true;
}

void pvtpgm_map_remove(pvtpgm_map* map, pvtpgm_segment* segment)
{
    uint64_t keys[2];
    const int32_t windows = windows_of(segment, keys);
    for (int32_t i = 0; i < windows; ++i)
        remove_entry(map, keys[i], segment);
}

pvtpgm_segment* pvtpgm_map_find(pvtpgm_map* map, const void* address)
{
    const auto at = reinterpret_cast<uintptr_t>(address);
    const uint64_t key = at >> WINDOW_SHIFT;
    MapBucket& bucket = map->buckets[bucket_of(key)];
    pvtpgm_segment* found = nullptr;
    btk_mutex_lock(&bucket.mutex);
    for (int32_t e = 0; e < bucket.count; ++e) {
        pvtpgm_segment* segment = bucket.entries[e].segment;
        const auto start = reinterpret_cast<uintptr_t>(segment->base);
        if (bucket.entries[e].key == key && at >= start && at < start + BTK_PVTPGM_SEGMENT_SIZE) {
            found = segment;
            break;
        }
    }
    btk_mutex_unlock(&bucket.mutex);
    return found;
}

pvtpgm_queue* pvtpgm_queues_create()
{
    auto* queues = static_cast<pvtpgm_queue*>(btk_pvt_alloc(sizeof(pvtpgm_queue) * PVTPGM_CLASS_COUNT));
    if (queues == nullptr)
        return nullptr;
    for (int32_t c = 0; c < PVTPGM_CLASS_COUNT; ++c) {
        btk_mutex_init(&queues[c].mutex, 0);
        queues[c].head = nullptr;
        queues[c].tail = nullptr;
    }
    return queues;
}

pvtpgm_queue* pvtpgm_queue_at(pvtpgm_queue* queues, int32_t size_class)
{
    return &queues[size_class];
}

bool pvtpgm_queue_push(pvtpgm_queue* queue, void* batch)
{
    auto* node = static_cast<QueueNode*>(pvtpgm_alloc_direct(sizeof(QueueNode)));
    if (node == nullptr)
        return false;
    node->next = nullptr;
    node->batch = batch;
    btk_mutex_lock(&queue->mutex);
    if (queue->tail != nullptr)
        queue->tail->next = node;
    else
        queue->head = node;
    queue->tail = node;
    btk_mutex_unlock(&queue->mutex);
    return true;
}

void* pvtpgm_queue_pop(pvtpgm_queue* queue)
{
    btk_mutex_lock(&queue->mutex);
    QueueNode* node = queue->head;
    if (node != nullptr) {
        queue->head = node->next;
        if (queue->head == nullptr)
            queue->tail = nullptr;
    }
    btk_mutex_unlock(&queue->mutex);
    if (node == nullptr)
        return nullptr;
    void* batch = node->batch;
    btk_pvtpgm_free(node, sizeof(QueueNode), true);
    return batch;
}
