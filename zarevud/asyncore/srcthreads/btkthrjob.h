// The job system: small units of work run by work stealing on W - 1 worker
// threads of the thread library plus every thread that submits or waits.
// A job is a function with an argument; it is done when its function has
// returned and all its children are done. A job may wait for other jobs
// (dependencies) before it is queued. Completion is told through callback
// records queued on the job; job sets let a thread wait for, or cancel, many
// jobs at once, running queued jobs itself meanwhile. Everything here is
// thread-safe; the workers need threading on (thrEnableThreading).
//
// References: a job returned by a creation holds one reference for the
// caller, who gives it back with Release; the system holds its own while the
// job is queued or running, and a subscribed callback or a set holds one
// until it has been told.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zarevud/baselib/btksync.h"
#include "zarevud/rtlcore/srcmtbase/btk_mpscq.h"

class btkThrJob;
class btkThrJobBase;
class btkThrJobSet;

// Job states (bits 0 to 2 of the state word; each callback registration in
// progress adds 8 above them).
constexpr int32_t BTK_JOB_CREATED = 0;
constexpr int32_t BTK_JOB_QUEUED = 1;
constexpr int32_t BTK_JOB_RUNNING = 2;
constexpr int32_t BTK_JOB_DONE = 3;
constexpr int32_t BTK_JOB_CANCELLED = 4;
constexpr int32_t BTK_JOB_FAILED = 5;
constexpr int32_t BTK_JOB_FINISHING = 6; // sub-sets only
constexpr int32_t BTK_JOB_CANCELLING = 7;

using btkThrJobFn = void(void* argument);

// A completion callback record: Call gets the job's final state (3, 4 or 5).
// A record belongs to the job from its subscription until it is called, and
// is then freed (Free) unless it is the job's built-in one.
class btkThrJobCallback : public btkMPSCNode {
public:
    virtual void Call(int32_t state) = 0;
    virtual void Free();
    virtual ~btkThrJobCallback() = default;

    btkThrJobBase* target = nullptr;
    btkThrJobBase* owner = nullptr; // the job it is subscribed on
    bool built_in = false;

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block);
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}
};

// The base of jobs and sub-sets: the completion queue and the counters.
class btkThrJobBase : public btkMPSCQueueBase {
public:
    btkThrJobBase(btkThrJobBase* parent, int32_t state, void* block);

    // Helps running queued jobs until this one is done.
    virtual void Wait();
    [[nodiscard]] virtual bool IsDone();
    // E_OK; E_FINISHED when it is neither queued nor running.
    virtual int32_t Cancel(bool wait);
    // At 0 the job is destroyed and its block returned.
    virtual void Release();
    // E_OK; E_NO_MEMORY for a null record. A record subscribed after the end
    // is called at once when call_now is set.
    virtual int32_t Subscribe(btkThrJobCallback* record, bool call_now);
    virtual void NotifyAll(int32_t state);
    // A child or dependency finished.
    virtual void OnPartDone();

    void AddRef();
    [[nodiscard]] int32_t State() const;
    // The job's built-in callback record when it is free (claimed), else null.
    btkThrJobCallback* ClaimBuiltIn();

    int32_t m_state;       // BTK_JOB_* plus 8 per registration in progress
    int32_t m_refs = 1;
    int32_t m_parts = 0;   // own run + unfinished children (+ pending dependencies)
    uintptr_t m_owner_block; // the block it lives in; bit 0: built-in record in use
    btkThrJobBase* m_parent;

protected:
    virtual ~btkThrJobBase() = default;
    // Retries while registrations are in progress; true when it moved.
    bool move_state(int32_t from, int32_t to);
    friend struct btkJobSystem;
};

class btkThrJob : public btkThrJobBase {
public:
    // Creates a child of parent and queues it on the calling thread; with a
    // set, adds it there. *error (may be null) gets the first failing step's
    // code; the job is returned even then (null only without memory).
    static btkThrJob* CreateChild(btkThrJobBase* parent, btkThrJobFn* function, void* argument,
                                  btkThrJobFn* cleanup, btkThrJobSet* set, int32_t* error);
    // The same, queued once every unfinished dependency has finished.
    static btkThrJob* CreateChildAfter(btkThrJobBase* parent, btkThrJobFn* function, void* argument,
                                       btkThrJobFn* cleanup, btkThrJobBase* const* dependencies, int32_t count,
                                       btkThrJobSet* set, int32_t* error);

    btkThrJobFn* m_function;
    void* m_argument;
    btkThrJobFn* m_cleanup;

protected:
    btkThrJob(btkThrJobBase* parent, btkThrJobFn* function, void* argument, btkThrJobFn* cleanup, void* block);
    ~btkThrJob() override;
    friend struct btkJobSystem;
};

// The process's root: always running, never done; its children do not
// report to it.
class btkThrRootJob : public btkThrJobBase {
public:
    btkThrRootJob();
    void Release() override {}
    btkThrJob* CreateChild(btkThrJobFn* function, void* argument, btkThrJobFn* cleanup, btkThrJobSet* set,
                           int32_t* error);
    btkThrJob* CreateChildAfter(btkThrJobFn* function, void* argument, btkThrJobFn* cleanup,
                                btkThrJobBase* const* dependencies, int32_t count, btkThrJobSet* set,
                                int32_t* error);
};

[[nodiscard]] btkThrRootJob* btkThrRootJob_Get();

// A set of jobs. Jobs go into sub-sets; a sub-set stays open for adds until
// the set is waited for or cancelled, and each sub-set completes only after
// the one before it. When the last job of the set is done the set is done
// again (OnAllDone). The owner serialises adds, waits and cancels.
class btkThrJobSet {
public:
    btkThrJobSet();
    virtual ~btkThrJobSet();
    btkThrJobSet(const btkThrJobSet&) = delete;
    btkThrJobSet& operator=(const btkThrJobSet&) = delete;

    // E_OK or E_NO_MEMORY. A job that is already done is not added unless
    // CountFinished is set.
    int32_t Add(btkThrJobBase* job);
    // Closes the open sub-set and helps running jobs until all are done.
    void Wait();
    // Cancels every job not yet running; E_OK or E_FINISHED when all were done.
    int32_t Cancel();
    [[nodiscard]] bool IsDone() const;

    // Owner hooks: every job of the set done; one job done.
    virtual void OnAllDone() {}
    virtual void OnPartDone() {}

    int32_t CountFinished = 0;

    class SubSet;

private:
    friend class SubSet;
    void close_open();
    void release_users(int32_t n);

    // Apart from the hooks' table, which every finishing job reads.
    alignas(64) int32_t m_users = 0; // 2 per add in progress, 1 per job not yet done
    int32_t m_state = BTK_JOB_DONE;
    bool m_open = false;
    SubSet* m_head = nullptr;
    SubSet* m_tail = nullptr;
};

// ---- Module ------------------------------------------------------------------------------

// Counted start and end of the job module. The start (first call) takes the
// base library and the asynchronous core's context; the last end stops the
// workers (they finish their current job, then leave) and waits for them.
// The job system runs once a process: once its workers have stopped, a
// start answers E_FINISHED (its end is still owed) and a job submitted
// fails with E_FINISHED instead of waiting for a worker that never comes.
int32_t btkThrJobs_Start();
void btkThrJobs_End();
// The worker count W (worker threads are W - 1): the asynchronous core's
// job core count unless set here before the workers start (at least 2, at
// most 128). Returns the count in force.
int32_t btkThrJobs_SetWorkerCount(int32_t count);
[[nodiscard]] int32_t btkThrJobs_WorkerCount();

// Statistics of the calling thread's context.
struct btkThrJobStats {
    int64_t steals;
    int64_t executed;
    int64_t skipped;
    int64_t failed;
};
[[nodiscard]] btkThrJobStats btkThrJobs_ThreadStats();
