// Records of the private page pools shared by their files: pools, segments
// with their page descriptors, the segment map and the block queues.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/plat_sync.h"
#include "zarevud/rtlcore/srcmtbase/btk_mpscq.h"
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"

inline constexpr int32_t PVTPGM_CLASS_COUNT = 8; // 16 .. 2048 bytes
inline constexpr int32_t PVTPGM_PAGES = 512; // pages of 4096 bytes in a segment
inline constexpr int32_t PVTPGM_FIRST_PAGE = 2; // pages 0 and 1 hold header and descriptors
inline constexpr int32_t PVTPGM_FULL = PVTPGM_PAGES - PVTPGM_FIRST_PAGE;
inline constexpr int32_t PVTPGM_CHUNKS = 32; // 64 KB chunks of a chunk segment
inline constexpr uint8_t PVTPGM_CHAIN_END = 255;
inline constexpr uint32_t PVTPGM_SEGMENT_MARK = 0x474C0000;
inline constexpr uint16_t PVTPGM_NO_BLOCK = 0xFFFF;

inline constexpr uint8_t PVTPGM_PAGE_FREE = 0;
inline constexpr uint8_t PVTPGM_PAGE_CLASS = 1;
inline constexpr uint8_t PVTPGM_PAGE_WHOLE = 255;

struct pvtpgm_pool;
struct pvtpgm_segment;

// 16 bytes each; descriptor 0 of a page segment is its header.
struct pvtpgm_page {
    pvtpgm_page* link; // next page of the class's list of pages with free blocks
    uint8_t state; // PVTPGM_PAGE_*
    uint8_t size_class;
    uint16_t in_use; // blocks in use
    uint16_t first_free; // class page: first free block; free page: next free page (0 ends)
};
static_assert(sizeof(pvtpgm_page) == 16);

struct pvtpgm_segment_header {
    pvtpgm_segment* record;
    uint32_t mark; // PVTPGM_SEGMENT_MARK
    uint16_t first_free_page; // 0: none
    uint16_t pages_in_use; // full at PVTPGM_FULL
};
static_assert(sizeof(pvtpgm_segment_header) == 16);

// A segment's record (private allocator).
struct pvtpgm_segment {
    btk_sync_handle mutex; // the segment's counters
    pvtpgm_segment* next; // in its pool's list
    pvtpgm_pool* pool;
    char* base;
    int16_t busy; // threads working on it outside the pool's list lock
    uint8_t on_list;
    uint8_t free_chunk; // chunk segments: head of the free-chunk chain
    uint8_t chunks_in_use;
    uint8_t* chunk_chain; // chunk segments only: PVTPGM_CHUNKS next indexes
};

struct pvtpgm_pool {
    PlatSrwLock segments_lock; // the page-segment list
    btk_sync_handle chunk_mutex; // the chunk-segment list
    btk_sync_handle class_mutex[PVTPGM_CLASS_COUNT];
    btkMPSCQueueBase* cross_frees[PVTPGM_CLASS_COUNT]; // blocks freed outside the caches
    pvtpgm_segment* page_segments;
    pvtpgm_segment* chunk_segments; // chunk segments with free chunks
    pvtpgm_page* class_pages[PVTPGM_CLASS_COUNT]; // pages with free blocks
    int32_t segment_count;
    int32_t index;
};

// ---- Segment map: 64 buckets keyed by address >> 21 ------------------------------
struct pvtpgm_map;
[[nodiscard]] pvtpgm_map* pvtpgm_map_create();
// Enters the segment under every 2 MB window it touches; false when out of memory.
bool pvtpgm_map_insert(pvtpgm_map* map, pvtpgm_segment* segment);
void pvtpgm_map_remove(pvtpgm_map* map, pvtpgm_segment* segment);
[[nodiscard]] pvtpgm_segment* pvtpgm_map_find(pvtpgm_map* map, const void* address);

// A class block straight from the pools, past the thread's cache (the block
// queues' own nodes, which are freed directly too).
[[nodiscard]] void* pvtpgm_alloc_direct(size_t size);

// ---- Block queues: batches of freed blocks, first in first out -------------------
// A batch is a list of blocks linked through their first word. The queue
// nodes are page-pool blocks themselves.
struct pvtpgm_queue;
[[nodiscard]] pvtpgm_queue* pvtpgm_queues_create(); // PVTPGM_CLASS_COUNT queues
bool pvtpgm_queue_push(pvtpgm_queue* queue, void* batch);
[[nodiscard]] void* pvtpgm_queue_pop(pvtpgm_queue* queue);
[[nodiscard]] pvtpgm_queue* pvtpgm_queue_at(pvtpgm_queue* queues, int32_t size_class);
