// Shared inside the storage client: the transaction record, the session's
// process-wide objects, the debug event log and the timer bracket.
#pragma once

#include <atomic>
#include <cstdint>

#include "coretools/storage/zst_storage.h"
#include "zarevud/baselib/srclog/btkperftimer.h"

struct btk_sync_handle;

inline constexpr int32_t ZST_NAMES_MAX = 6;

// Result codes of the entry points.
enum : int32_t {
    ZST_OK = 0,
    ZST_SHORT_READ = 5,
    ZST_BAD_READ = 9,
    ZST_NO_MEMORY = 26,
    ZST_INVALID = 92,
    ZST_REFUSED = 100,
};

struct zst_txn {
    zst_txn* parent; // null for a top-level transaction
    zst_txn* child; // the nested transaction open below, or null
    ZstServiceTxn* service;
    uint8_t kind; // non-zero: a reading transaction
    uint8_t atomic;
    uint8_t open;
    uint8_t commit_mark;
    uint8_t rollback_mark;
    uint8_t delete_mark;
    char16_t* names[ZST_NAMES_MAX];
    int32_t name_count;
    uint32_t owner; // thread id
    btk_sync_handle* mutex; // top-level transactions only
    std::atomic<int32_t> borrow; // users beyond the creator
};

// ---- Session ---------------------------------------------------------------------
// The service options of names ("key.value", or a key alone); the dispatcher
// fills them under its mutex and they stay valid until the next call.
void zst_make_options(const char16_t* const* names, int32_t count, const ZstOption** options, int32_t* option_count);

// ---- Dispatcher ------------------------------------------------------------------
// The root of a transaction's tree.
zst_txn* zst_txn_root(zst_txn* txn);

// ---- Debug event log (only while the serious-error report is on) ----------------
void zst_debug_log_event(const char* name, zst_txn* txn, const char* format, ...);

// Brackets an operation with a performance timer.
class ZstTimer {
public:
    explicit ZstTimer(PerfTimerEventId id) { (void)PerfTimerStart(&m_timer, id); }
    ~ZstTimer() { PerfTimerStop(&m_timer); }
    ZstTimer(const ZstTimer&) = delete;
    ZstTimer& operator=(const ZstTimer&) = delete;

private:
    PerfTimer m_timer{};
};

enum : PerfTimerEventId {
    ZST_TIMER_CLOSE = 92,
    ZST_TIMER_SUBSCRIBE = 94,
    ZST_TIMER_BUNDLES = 96,
    ZST_TIMER_LIST = 98,
    ZST_TIMER_NAMED = 99,
    ZST_TIMER_WRITE = 100,
    ZST_TIMER_TOC_PROPERTIES = 102,
    ZST_TIMER_PROPERTIES = 103,
    ZST_TIMER_CONTENT = 104,
};
