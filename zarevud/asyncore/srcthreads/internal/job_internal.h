// Private parts of the job system shared by its modules: the work-stealing
// queue of a context, the contexts, and the submit, execute and finish steps.
#pragma once

#include <cstdint>

#include "zarevud/asyncore/srcthreads/btkthrjob.h"
#include "zarevud/baselib/btkcontainer.h"

// A double-ended queue of jobs in page-sized blocks. The owner pushes and
// pops at the bottom without locks; thieves take at the top with a
// compare-and-swap. Positions are slot addresses; a block holds three link
// words (next block in push order, previous block, region) and then slots,
// filled from its last slot down. Memory comes in 64 KB regions; blocks the
// thieves have left behind are reused.
class btkJobQueue {
public:
    enum StealResult { STOLEN, EMPTY, MISSED };

    bool Init();
    // Returns every region; the queue must not be used afterwards.
    void Destroy();
    // E_OK, or E_NO_MEMORY when no block can be had (the job is not queued).
    int32_t Push(btkThrJob* job);
    // The newest job, or null when empty (or a thief took the last one).
    btkThrJob* Pop();
    StealResult Steal(btkThrJob** out);

private:
    void** new_block();

    alignas(64) void** m_top = nullptr; // thieves take here
    alignas(64) void** m_bottom = nullptr; // the owner pushes here
    void** m_oldest = nullptr;          // first block of the chain; the reuse cache starts here
    void* m_region = nullptr;           // the region fresh blocks come from
    int32_t m_blocks = 0;               // blocks cut from regions
    btkXArray<void*> m_regions;
};

// A thread's part in the job system.
struct btkJobContext {
    int32_t active;        // counted in the active threads
    int32_t nesting;       // inside a wait
    uint32_t flags;        // CONTEXT_SET_UP
    btkXArray<btkJobContext*> victims;
    int32_t worker_index;  // -1 for a thread that is not a worker
    int32_t last_victim;
    int32_t fixed_victims;
    btkJobQueue queue;
    btkThrJob* current;
    btkThrJobStats stats;
    int32_t departures;    // deregistrations still to be seen; the last frees the context
    uint32_t random;       // the victim draw's generator state
};

struct btkJobSystem {
    static int32_t Submit(btkThrJob* job);
    static void Execute(btkJobContext* context, btkThrJob* job);
    static void Finish(btkThrJobBase* job, int32_t from, int32_t to);
    // Runs queued jobs on the calling thread until done() (checked after
    // every job) is true.
    static void HelpUntil(bool (*done)(void* data), void* data);
    static btkJobContext* Context();
};
