// This module implements the job system's contexts and workers: the counted
// module start and end, the per-thread contexts with their queues and
// victims, the workers' stealing loop with its registration queues, and the
// submit, execute and finish steps of a job. Workers are thread-library
// threads started on the first submit; the module's end stops them.
#include <cstdlib>
#include <new>

#include "platform/plat_thread.h"
#include "zarevud/asyncore/btk_asyncore.h"
#include "zarevud/asyncore/srcthreads/internal/job_internal.h"
#include "zarevud/baselib/btkcountedstart.h"
#include "zarevud/baselib/threadlibsrc/thrthread.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_thread_data.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcmtbase/btk_atomic.h"

namespace {

constexpr int32_t MAX_WORKERS = 128;
constexpr uint32_t CONTEXT_SET_UP = 0x2;
constexpr int32_t IDLE_PASSES = 100;
constexpr int32_t IDLE_WAIT_MS = 5000;

// A registration queue entry: a context joining (1) or leaving (0) the
// victims of one worker.
struct Registration : btkMPSCNode {
    btkJobContext* context;
    int32_t join;
};

class btkThrOnceInitQueue : public btkMPSCQueueBase {};

struct JobState {
    int32_t workers = 0;           // W; 0 until fixed
    thrThread threads[MAX_WORKERS];
    btkThrOnceInitQueue registrations[MAX_WORKERS];
    btkJobContext* contexts[MAX_WORKERS] = {};
    int32_t context_count = 0;
    int32_t active_threads = 0;
    btkHandle work_event = nullptr;    // set while a thread is active
    btkHandle started_event = nullptr; // set once every worker is set up
    btkHandle stopped_event = nullptr; // set by the last worker to end
    int32_t starting = 0;              // workers still setting up
    int32_t workers_to_stop = 0;
    int32_t shutdown = 0;
    int32_t started = 0;               // the workers were started
    btkOnceRecord start_once = {};
};

JobState* s_jobs = nullptr;
constinit btkCountedStart s_module = {};
constinit int32_t s_baselib_record = E_NOT_INITIALIZED;
constinit int32_t s_requested_workers = 0;

thread_local btkJobContext* s_context = nullptr;

// The victims' order: a generator of its own per context (15 bits, the
// classic linear congruence), so that no other user of a random generator
// shifts or reseeds it.
int32_t draw15(uint32_t* state)
{
    *state = *state * 214013u + 2531011u;
    return int32_t((*state >> 16) & 0x7FFF);
}

// A random order of 0 .. n-1: each draw is rand() / (32767 / n), redrawn at
// n and above or when already taken.
void random_order(uint32_t* state, int32_t n, int32_t* order)
{
    bool taken[MAX_WORKERS + 1] = {};
    for (int32_t i = 0; i < n; i++) {
        int32_t pick;
        do {
            pick = draw15(state) / (32767 / n);
        } while (pick >= n || taken[pick]);
        taken[pick] = true;
        order[i] = pick;
    }
}

btkJobContext* new_context(int32_t worker_index)
{
    auto* context = new (std::nothrow) btkJobContext{};
    if (!context)
        return nullptr;
    context->worker_index = worker_index;
    context->random = plat_current_thread_id() * 1974u;
    if (!context->queue.Init()) {
        context->queue.Destroy();
        delete context;
        return nullptr;
    }
    return context;
}

void free_context(btkJobContext* context)
{
    context->queue.Destroy();
    delete context;
}

void set_active(btkJobContext* context, bool active)
{
    if (active) {
        context->active = 1;
        if (btk_atomic_inc32(&s_jobs->active_threads) == 1)
            btkEvent_Set(&s_jobs->work_event);
    } else {
        context->active = 0;
        if (btk_atomic_dec32(&s_jobs->active_threads) == 0)
            btkEvent_Reset(&s_jobs->work_event);
    }
}

// Fills the victims with the workers' contexts in the context's own random order.
void take_worker_victims(btkJobContext* context)
{
    const int32_t n = s_jobs->workers - 1;
    int32_t order[MAX_WORKERS];
    random_order(&context->random, n, order);
    for (int32_t i = 0; i < n; i++) {
        btkJobContext* victim = s_jobs->contexts[order[i]];
        if (victim != context)
            context->victims.Add(victim);
    }
    context->fixed_victims = context->victims.Count();
}

// Takes every registration off a worker's queue.
void take_registrations(btkJobContext* context, int32_t* pass_index)
{
    btkMPSCNode* node = nullptr;
    while (s_jobs->registrations[context->worker_index].Pop(&node)) {
        auto* entry = static_cast<Registration*>(node);
        btkJobContext* other = entry->context;
        if (entry->join) {
            context->victims.Add(other);
        } else {
            for (int32_t i = context->fixed_victims; i < context->victims.Count(); i++) {
                if (context->victims[i] == other) {
                    context->victims.Remove(i);
                    if (pass_index && *pass_index >= i)
                        (*pass_index)--;
                    break;
                }
            }
            // The last worker to let it go frees the departing context.
            if (btk_atomic_dec32(&other->departures) == 0)
                free_context(other);
        }
        delete entry;
    }
}

void run_own_queue(btkJobContext* context)
{
    while (btkThrJob* job = context->queue.Pop())
        btkJobSystem::Execute(context, job);
}

// Tries every victim once from the one after the last that gave work: true
// when a job was run. done, when set, ends the pass early.
bool steal_pass(btkJobContext* context, bool (*done)(void*), void* data, bool worker)
{
    bool found = false;
    const int32_t count = context->victims.Count();
    for (int32_t k = 0; k < context->victims.Count() && (count > 0); k++) {
        int32_t index = (context->last_victim + 1 + k) % context->victims.Count();
        btkJobContext* victim = context->victims[index];
        for (;;) {
            btkThrJob* job = nullptr;
            const btkJobQueue::StealResult result = victim->queue.Steal(&job);
            if (result == btkJobQueue::EMPTY)
                break;
            // A missed swap is not an empty queue: try the victim again.
            if (result == btkJobQueue::MISSED)
                continue;
            context->stats.steals++;
            context->last_victim = index;
            found = true;
            btkJobSystem::Execute(context, job);
            if (done && done(data))
                return true;
            while (btkThrJob* own = context->queue.Pop()) {
                btkJobSystem::Execute(context, own);
                if (done && done(data))
                    return true;
            }
        }
        if (worker)
            take_registrations(context, &index);
    }
    return found;
}

void worker_end(thrThread* thread, const char* message);

void worker_exit(void* thread)
{
    worker_end(static_cast<thrThread*>(thread), nullptr);
}

void worker_crash(thrThread* thread, const char* message)
{
    if (thrUnhandledHookFn* hook = thrGetUnhandledHook())
        hook(message);
    worker_end(thread, message);
}

void worker_main(thrThread* thread)
{
    const int32_t index = int32_t(thread->Argument());
    (void)memmgr_current_clump();
    btkJobContext* context = new_context(index);
    if (!context) {
        thrThread::AddExitCallback(thread, worker_exit, thread);
        if (btk_atomic_dec32(&s_jobs->starting) == 0)
            btkEvent_Set(&s_jobs->started_event);
        return;
    }
    s_context = context;
    s_jobs->contexts[index] = context;
    btk_atomic_inc32(&s_jobs->context_count);
    thrThread::AddExitCallback(thread, worker_exit, thread);
    if (btk_atomic_dec32(&s_jobs->starting) == 0) {
        btk_store32_release(&s_jobs->workers_to_stop, s_jobs->workers - 1);
        btkEvent_Set(&s_jobs->started_event);
    } else {
        (void)btkHandle_WaitInfinite(&s_jobs->started_event);
    }
    take_worker_victims(context);
    context->active = 1;
    context->nesting = 1;
    int32_t idle = 0;
    while (!btk_load32_acquire(&s_jobs->shutdown)) {
        run_own_queue(context);
        if (steal_pass(context, nullptr, nullptr, true)) {
            idle = 0;
        } else if (context->victims.Count() == 0) {
            take_registrations(context, nullptr);
            idle++;
        } else {
            idle++;
        }
        if (idle >= IDLE_PASSES && btk_load32_acquire(&s_jobs->active_threads) == 0) {
            (void)btkHandle_Wait(&s_jobs->work_event, IDLE_WAIT_MS);
            idle = 0;
            continue;
        }
        plat_yield();
    }
}

void worker_end(thrThread* thread, const char*)
{
    const int32_t index = int32_t(thread->Argument());
    if (btk_atomic_dec32(&s_jobs->workers_to_stop) == 0)
        btkEvent_Set(&s_jobs->stopped_event);
    else
        (void)btkHandle_WaitInfinite(&s_jobs->stopped_event);
    btkJobContext* context = s_jobs->contexts[index];
    if (context) {
        s_jobs->contexts[index] = nullptr;
        // Leftover registrations are freed with the workers' context.
        btkMPSCNode* node = nullptr;
        while (s_jobs->registrations[index].Pop(&node))
            delete static_cast<Registration*>(node);
        free_context(context);
    }
    s_context = nullptr;
}

void start_workers(void*)
{
    JobState& s = *s_jobs;
    s.starting = s.workers - 1;
    btk_store32_release(&s.started, 1);
    for (int32_t i = 0; i < s.workers - 1; i++) {
        thrThread& thread = s.threads[i];
        thread.SetArgument(uintptr_t(i));
        thread.SetRunFunction(worker_main);
        thread.SetCrashCallback(worker_crash);
        // A worker that cannot start must not hold the others' barrier.
        if (!thrThread::StartWithPriority(&thread, 0, THR_PRIORITY_NORMAL)) {
            btk_atomic_dec32(&s.workers_to_stop);
            if (btk_atomic_dec32(&s.starting) == 0)
                btkEvent_Set(&s.started_event);
        }
    }
}

// Thread end of a thread that took part: its queue is run dry, then every
// worker is told to drop it; the last one frees it.
void context_thread_end(void* raw)
{
    auto* context = static_cast<btkJobContext*>(raw);
    run_own_queue(context);
    if (context->active)
        set_active(context, false);
    s_context = nullptr;
    const int32_t workers = s_jobs->workers - 1;
    btk_store32_release(&context->departures, workers);
    if (workers == 0 || btk_load32_acquire(&s_jobs->shutdown)) {
        free_context(context);
        return;
    }
    for (int32_t i = 0; i < workers; i++) {
        auto* entry = new Registration{ {}, context, 0 };
        s_jobs->registrations[i].Push(entry);
    }
}

// Sets up the calling (non-worker) thread's context: joins the workers'
// victims, starts them on first use and waits until they are ready.
btkJobContext* set_up_context()
{
    btkJobContext* context = new_context(-1);
    if (!context)
        return nullptr;
    JobState& s = *s_jobs;
    btkRunOnce(&s.start_once, nullptr, start_workers, nullptr);
    for (int32_t i = 0; i < s.workers - 1; i++) {
        auto* entry = new Registration{ {}, context, 1 };
        s.registrations[i].Push(entry);
    }
    (void)btkHandle_WaitInfinite(&s.started_event);
    take_worker_victims(context);
    context->flags |= CONTEXT_SET_UP;
    if (btk_thread_atexit(reinterpret_cast<const void*>(&btk_module_exit_stub), context_thread_end, context, 1) ==
        1)
        std::atexit(btk_module_exit_stub);
    return context;
}

// Whether the workers were started and have been stopped since: the job
// system runs once a process, since every thread that took part keeps the
// context the stopped workers knew.
bool stopped()
{
    auto* s = static_cast<JobState*>(btk_load_ptr_acquire(reinterpret_cast<void* const*>(&s_jobs)));
    return s != nullptr && btk_load32_acquire(&s->shutdown) != 0;
}

int32_t module_start()
{
    if (stopped())
        return E_FINISHED;
    thrBaselibDependency(&s_baselib_record);
    btk_asyncore_ctx_start();
    // Ended before its workers were started: the same state serves again.
    if (s_jobs != nullptr)
        return E_OK;
    auto* state = new (std::nothrow) JobState;
    if (!state)
        return E_NO_MEMORY;
    int32_t workers = s_requested_workers ? s_requested_workers : btk_asyncore_job_cores();
    state->workers = workers < 2 ? 2 : workers > MAX_WORKERS ? MAX_WORKERS : workers;
    btkEvent_Create(&state->work_event, true, false);
    btkEvent_Create(&state->started_event, true, false);
    btkEvent_Create(&state->stopped_event, true, false);
    if (!state->work_event || !state->started_event || !state->stopped_event) {
        delete state;
        return E_NO_MEMORY;
    }
    btk_store_ptr_release(reinterpret_cast<void**>(&s_jobs), state);
    return E_OK;
}

// The orderly stop: the workers see the flag after their current job, run
// their end routine (the last one sets the stopped event) and leave.
void module_end()
{
    JobState* s = s_jobs;
    // The end of a start refused after the stop finds nothing to stop.
    if (!s || btk_load32_acquire(&s->shutdown))
        return;
    if (btk_load32_acquire(&s->started)) {
        btk_store32_release(&s->shutdown, 1);
        btkEvent_Set(&s->work_event);
        (void)btkHandle_WaitInfinite(&s->stopped_event);
        for (int32_t i = 0; i < s->workers - 1; i++)
            thrThread::Join(&s->threads[i]);
    }
}

} // namespace

// ---- module ---------------------------------------------------------------------------------

int32_t btkThrJobs_Start()
{
    return btkCountedStart_Acquire(s_module, module_start);
}

void btkThrJobs_End()
{
    btkCountedStart_Release(s_module, module_end);
}

int32_t btkThrJobs_SetWorkerCount(int32_t count)
{
    if (!s_jobs || !btk_load32_acquire(&s_jobs->started)) {
        s_requested_workers = count < 2 ? 2 : count > MAX_WORKERS ? MAX_WORKERS : count;
        if (s_jobs)
            s_jobs->workers = s_requested_workers;
    }
    return btkThrJobs_WorkerCount();
}

int32_t btkThrJobs_WorkerCount()
{
    if (s_jobs)
        return s_jobs->workers;
    return s_requested_workers ? s_requested_workers : btk_asyncore_job_cores();
}

btkThrJobStats btkThrJobs_ThreadStats()
{
    return s_context ? s_context->stats : btkThrJobStats{};
}

// ---- submit, execute, finish ------------------------------------------------------------------

btkJobContext* btkJobSystem::Context()
{
    if (s_context)
        return s_context;
    // The first user starts the module; the start-up of the process's
    // objects normally has. Stopped workers take no new thread.
    if (!btk_load_ptr_acquire(reinterpret_cast<void* const*>(&s_jobs)) && btkThrJobs_Start() != E_OK)
        return nullptr;
    if (!s_jobs || stopped())
        return nullptr;
    s_context = set_up_context();
    return s_context;
}

int32_t btkJobSystem::Submit(btkThrJob* job)
{
    job->AddRef(); // the system's, given back when the job finishes
    if (!job->move_state(BTK_JOB_CREATED, BTK_JOB_QUEUED)) {
        if (btkJobContext* context = s_context)
            context->stats.skipped++;
        job->Release();
        return E_CANCELLED;
    }
    btk_atomic_inc32(&job->m_parts);
    // No worker would take a job queued once the workers have stopped.
    const bool after_stop = stopped();
    btkJobContext* context = after_stop ? nullptr : Context();
    if (!context) {
        Finish(job, BTK_JOB_QUEUED, BTK_JOB_FAILED);
        return after_stop ? E_FINISHED : E_NO_MEMORY;
    }
    if (!context->active && !context->nesting)
        set_active(context, true);
    if (context->queue.Push(job) != E_OK) {
        context->stats.failed++;
        Finish(job, BTK_JOB_QUEUED, BTK_JOB_FAILED);
        return E_NO_MEMORY;
    }
    return E_OK;
}

void btkJobSystem::Execute(btkJobContext* context, btkThrJob* job)
{
    if (!job->move_state(BTK_JOB_QUEUED, BTK_JOB_RUNNING)) {
        // Cancelled while queued: the queue's part and reference go.
        if (btk_atomic_dec32(&job->m_parts) == 0) {
            context->stats.skipped++;
            job->Release();
        }
        return;
    }
    bool skip = false;
    const int32_t parent_state = job->m_parent ? job->m_parent->State() : BTK_JOB_RUNNING;
    if (parent_state >= BTK_JOB_CANCELLED) {
        skip = true;
    } else {
        for (btkThrJobBase* up = job->m_parent; up && up->m_parent != up; up = up->m_parent) {
            if (up->m_parent && (up->m_parent->State() & 4)) {
                skip = true;
                break;
            }
        }
    }
    if (skip) {
        context->stats.skipped++;
        Finish(job, BTK_JOB_RUNNING, BTK_JOB_CANCELLED);
        return;
    }
    btkThrJob* previous = context->current;
    context->current = job;
    job->m_function(job->m_argument);
    context->current = previous;
    context->stats.executed++;
    Finish(job, BTK_JOB_RUNNING, BTK_JOB_DONE);
}

void btkJobSystem::Finish(btkThrJobBase* job, int32_t from, int32_t to)
{
    if (btk_atomic_dec32(&job->m_parts) != 0)
        return;
    if (job->move_state(from, to))
        job->NotifyAll(to);
    job->Release();
}

void btkJobSystem::HelpUntil(bool (*done)(void* data), void* data)
{
    if (done(data))
        return;
    btkJobContext* context = Context();
    if (!context) {
        while (!done(data))
            plat_yield();
        return;
    }
    if (!context->active)
        set_active(context, true);
    context->nesting++;
    while (!done(data)) {
        bool ran = false;
        while (btkThrJob* own = context->queue.Pop()) {
            Execute(context, own);
            ran = true;
            if (done(data))
                break;
        }
        if (done(data))
            break;
        if (!steal_pass(context, done, data, false) && !ran)
            plat_yield();
    }
    context->nesting--;
    if (context->active && context->nesting == 0)
        set_active(context, false);
}
