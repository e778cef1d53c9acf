// This module implements jobs and job sets: creation in blocks of the
// private page pools, the state word with its registration count, callback
// subscription and notification, cancellation, dependencies, and the
// sub-sets that sets are made of.
#include "zarevud/asyncore/srcthreads/btkthrjob.h"

#include <new>

#include "platform/plat_thread.h"
#include "zarevud/asyncore/srcthreads/internal/job_internal.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/baselib/btkcontainer.h"
#include "zarevud/rtlcore/pvtpgm.h"
#include "zarevud/rtlcore/srcmtbase/btk_atomic.h"

namespace {

// The low three bits hold the state and the bits above count registrations in progress, 8 for
// each: with two open on state s the word is s + 16, and masking gives s again.
constexpr int32_t STATE_MASK = 7;
constexpr int32_t REGISTRATION = 8;
// One block size for jobs and sub-sets: a callback record, then the object.
constexpr size_t BLOCK_SIZE = 256;
constexpr size_t RECORD_SPACE = 64;
// Bit 1 of the owner word: the block came from the private heap, since the
// page pools serve nothing in a process with a single pool.
constexpr uintptr_t BUILT_IN_USED = 1;
// Both flags sit in the two low bits of the block's address, which its alignment leaves zero;
// masking with ~3 gives the address back.
constexpr uintptr_t FROM_HEAP = 2;

// Tries the page pools first and the private heap next. The caller must keep the origin with the
// block, since free_block cannot tell from the address where it came from.
void* alloc_block(size_t size, uintptr_t* origin)
{
    *origin = 0;
    if (void* block = btk_pvtpgm_alloc(size))
        return block;
    *origin = FROM_HEAP;
    return btk_pvt_alloc(size);
}

void free_block(void* block, size_t size, uintptr_t origin)
{
    if (origin & FROM_HEAP)
        btk_pvt_free(block);
    else
        btk_pvtpgm_free(block, size, false);
}

// Tells a parent job or a sub-set that one of its parts is done.
class NtfOnJobDoneCB final : public btkThrJobCallback {
public:
    // The final state is ignored, so a cancelled or failed part counts as done like any other.
    void Call(int32_t) override { target->OnPartDone(); }
};

// Queues the waiting job once its last dependency is done.
class NtfOnDepDoneCB final : public btkThrJobCallback {
public:
    void Call(int32_t) override
    {
        // Dependencies may end on several threads at once; only the one that takes the count to 0
        // queues the job, so it is queued once.
        if (btk_atomic_dec32(&target->m_parts) == 0)
            btkJobSystem::Submit(static_cast<btkThrJob*>(target));
    }
};

} // namespace

// ---- callback records -----------------------------------------------------------------

void* btkThrJobCallback::operator new(size_t size) noexcept
{
    // One word in front of the record keeps the block's origin for operator delete. Because the
    // operator is noexcept, a null result makes the new expression yield null without running a
    // constructor.
    uintptr_t origin;
    // Records are small: a page-pool class block, or the private heap.
    void* block = alloc_block(size + sizeof(uintptr_t), &origin);
    if (!block)
        return nullptr;
    *static_cast<uintptr_t*>(block) = origin;
    return static_cast<char*>(block) + sizeof(uintptr_t);
}

void btkThrJobCallback::operator delete(void* record)
{
    if (!record)
        return;
    void* block = static_cast<char*>(record) - sizeof(uintptr_t);
    free_block(block, 0, *static_cast<uintptr_t*>(block));
}

// A built-in record lies inside its job's block and cannot be freed alone: it is destroyed in
// place, and taking 1 off the owner word lets ClaimBuiltIn hand the space out again. The owner is
// read first, since the record's fields are gone after its destructor.
void btkThrJobCallback::Free()
{
    if (built_in) {
        btkThrJobBase* job = owner;
        this->~btkThrJobCallback();
        btk_atomic_add64(reinterpret_cast<int64_t*>(&job->m_owner_block), -int64_t(BUILT_IN_USED));
        return;
    }
    delete this;
}

// ---- job base ---------------------------------------------------------------------------

btkThrJobBase::btkThrJobBase(btkThrJobBase* parent, int32_t state, void* block)
    : m_state(state), m_owner_block(reinterpret_cast<uintptr_t>(block)), m_parent(parent)
{
}

void btkThrJobBase::AddRef()
{
    btk_atomic_inc32(&m_refs);
}

int32_t btkThrJobBase::State() const
{
    return btk_load32_acquire(&m_state) & STATE_MASK;
}

bool btkThrJobBase::IsDone()
{
    const int32_t state = State();
    return state == BTK_JOB_DONE || state == BTK_JOB_CANCELLED || state == BTK_JOB_FAILED;
}

// Compares the whole word, so the move succeeds only with no registration in progress. With one
// open the word is from + 8, so the loop yields and tries again. Without this wait a subscriber
// that saw the old state could push its record after NotifyAll had emptied the queue, and it would
// not be called.
bool btkThrJobBase::move_state(int32_t from, int32_t to)
{
    for (;;) {
        const int32_t seen = btk_atomic_cas32(&m_state, from, to);
        if (seen == from)
            return true;
        if ((seen & STATE_MASK) != from)
            return false;
        plat_yield(); // a registration is in progress
    }
}

btkThrJobCallback* btkThrJobBase::ClaimBuiltIn()
{
    // The record sits at the start of the job's block.
    const uintptr_t word = btk_load64_fenced(reinterpret_cast<const int64_t*>(&m_owner_block));
    if (word & BUILT_IN_USED)
        return nullptr;
    if (btk_atomic_cas64(reinterpret_cast<int64_t*>(&m_owner_block), int64_t(word), int64_t(word | BUILT_IN_USED)) !=
        int64_t(word))
        return nullptr;
    return reinterpret_cast<btkThrJobCallback*>(word & ~uintptr_t(3));
}

// Takes over any record it is given, whatever the state. A null record is reported as E_NO_MEMORY,
// so callers can pass on the result of new_record unchecked.
int32_t btkThrJobBase::Subscribe(btkThrJobCallback* record, bool call_now)
{
    if (!record)
        return E_NO_MEMORY;
    record->owner = this;
    // One atomic step announces the registration and reads the state, so move_state cannot leave
    // the state seen until the count is taken back. Past running the queue may already have been
    // drained, so the callback is called here directly.
    const int32_t state = btk_atomic_add32(&m_state, REGISTRATION) & STATE_MASK;
    if (state <= BTK_JOB_RUNNING) {
        Push(record);
    } else {
        if (call_now)
            record->Call(state == BTK_JOB_FINISHING ? BTK_JOB_DONE : state);
        record->Free();
    }
    btk_atomic_add32(&m_state, -REGISTRATION);
    return E_OK;
}

void btkThrJobBase::NotifyAll(int32_t state)
{
    btkMPSCNode* node = nullptr;
    while (Pop(&node)) {
        auto* record = static_cast<btkThrJobCallback*>(node);
        record->Call(state);
        record->Free();
    }
}

void btkThrJobBase::OnPartDone()
{
    btkJobSystem::Finish(this, BTK_JOB_RUNNING, BTK_JOB_DONE);
}

int32_t btkThrJobBase::Cancel(bool wait)
{
    // Only a job still queued can be cancelled outright, and the first move picks one canceller. A
    // running job is not interrupted: the call returns E_OK and, if asked, waits for its end.
    if (move_state(BTK_JOB_QUEUED, BTK_JOB_CANCELLING)) {
        move_state(BTK_JOB_CANCELLING, BTK_JOB_CANCELLED);
        NotifyAll(BTK_JOB_CANCELLED);
        return E_OK;
    }
    if (State() != BTK_JOB_RUNNING)
        return E_FINISHED;
    if (wait)
        Wait();
    return E_OK;
}

void btkThrJobBase::Wait()
{
    btkJobSystem::HelpUntil([](void* job) { return static_cast<btkThrJobBase*>(job)->IsDone(); }, this);
}

void btkThrJobBase::Release()
{
    if (btk_atomic_dec32(&m_refs) != 0)
        return;
    // The word is copied first because it lies in the object being destroyed. It also yields the
    // block's start, which is 64 bytes before the object and is what must be freed.
    const uintptr_t word = m_owner_block;
    void* block = reinterpret_cast<void*>(word & ~uintptr_t(3));
    this->~btkThrJobBase();
    free_block(block, BLOCK_SIZE, word);
}

// ---- jobs ---------------------------------------------------------------------------------

btkThrJob::btkThrJob(btkThrJobBase* parent, btkThrJobFn* function, void* argument, btkThrJobFn* cleanup, void* block)
    : btkThrJobBase(parent, BTK_JOB_CREATED, block), m_function(function), m_argument(argument), m_cleanup(cleanup)
{
}

// Runs when the last reference goes, not when the job ends, and also for a job that was never run;
// the argument must stay valid that long.
btkThrJob::~btkThrJob()
{
    if (m_cleanup)
        m_cleanup(m_argument);
}

namespace {

btkThrJob* new_job(btkThrJobBase* parent, btkThrJobFn* function, void* argument, btkThrJobFn* cleanup)
{
    static_assert(RECORD_SPACE >= sizeof(NtfOnJobDoneCB) && RECORD_SPACE >= sizeof(NtfOnDepDoneCB));
    uintptr_t origin;
    char* block = static_cast<char*>(alloc_block(BLOCK_SIZE, &origin));
    if (!block)
        return nullptr;
    struct Maker : btkThrJob {
        Maker(btkThrJobBase* p, btkThrJobFn* f, void* a, btkThrJobFn* c, void* b) : btkThrJob(p, f, a, c, b) {}
    };
    static_assert(RECORD_SPACE + sizeof(Maker) <= BLOCK_SIZE);
    // The record space comes first and the job after it. For a heap block at 0x1000 the job is at
    // 0x1040 and its owner word is 0x1002, or 0x1003 while the built-in record is in use.
    return new (block + RECORD_SPACE)
        Maker(parent, function, argument, cleanup, reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(block) | origin));
}

// A callback record of kind T for the job: the job's built-in one when free.
template <class T>
T* new_record(btkThrJobBase* job, btkThrJobBase* target)
{
    T* record = nullptr;
    if (btkThrJobCallback* place = job->ClaimBuiltIn()) {
        record = new (static_cast<void*>(place)) T;
        record->built_in = true;
    } else {
        record = new T;
    }
    if (record)
        record->target = target;
    return record;
}

void set_error(int32_t* error, int32_t rc)
{
    if (error && *error == E_OK)
        *error = rc;
}

// The parent's part: a subscription that reports to it, and one open part.
int32_t attach_to_parent(btkThrJob* job, btkThrJobBase* parent, bool report)
{
    if (!report || !parent)
        return E_OK;
    // The part is counted before subscribing, since the callback may report to the parent at once;
    // a failed subscription takes it back.
    btk_atomic_inc32(&parent->m_parts);
    const int32_t rc = job->Subscribe(new_record<NtfOnJobDoneCB>(job, parent), true);
    if (rc != E_OK)
        btk_atomic_dec32(&parent->m_parts);
    return rc;
}

btkThrJob* create_child(btkThrJobBase* parent, bool report, btkThrJobFn* function, void* argument,
                        btkThrJobFn* cleanup, btkThrJobSet* set, int32_t* error)
{
    if (error)
        *error = E_OK;
    btkThrJob* job = new_job(parent, function, argument, cleanup);
    if (!job) {
        set_error(error, E_NO_MEMORY);
        return nullptr;
    }
    set_error(error, attach_to_parent(job, parent, report));
    // Into the set before the queue: no other thread touches the job while
    // the set takes it.
    if (set)
        set_error(error, set->Add(job));
    set_error(error, btkJobSystem::Submit(job));
    return job;
}

btkThrJob* create_child_after(btkThrJobBase* parent, bool report, btkThrJobFn* function, void* argument,
                              btkThrJobFn* cleanup, btkThrJobBase* const* dependencies, int32_t count,
                              btkThrJobSet* set, int32_t* error)
{
    if (error)
        *error = E_OK;
    btkThrJob* job = new_job(parent, function, argument, cleanup);
    if (!job) {
        set_error(error, E_NO_MEMORY);
        return nullptr;
    }
    int32_t rc = attach_to_parent(job, parent, report);
    // The guard part keeps the job from being queued before every
    // dependency has been looked at.
    job->m_parts = 1;
    // With three dependencies of which one has ended, the count goes 1, 2, 3; giving up the guard
    // makes it 2, and the second of the two callbacks takes it to 0 and queues the job.
    for (int32_t i = 0; rc == E_OK && i < count; i++) {
        btkThrJobBase* dependency = dependencies[i];
        // A dependency that ends between this check and the subscription calls back at once, which
        // takes the added part off again.
        if (!dependency || dependency->State() > BTK_JOB_RUNNING)
            continue;
        btk_atomic_inc32(&job->m_parts);
        rc = dependency->Subscribe(new_record<NtfOnDepDoneCB>(dependency, job), true);
        if (rc != E_OK)
            btk_atomic_dec32(&job->m_parts);
    }
    // Callbacks from dependencies subscribed before the failure may still come; from 0 they count
    // down to -1 and below, so none of them queues the failed job.
    if (rc != E_OK) {
        set_error(error, rc);
        // A job that cannot wait for its dependencies fails; its parent is told.
        job->m_parts = 0;
        btk_atomic_xchg32(&job->m_state, BTK_JOB_FAILED);
        job->NotifyAll(BTK_JOB_FAILED);
    } else if (btk_atomic_dec32(&job->m_parts) == 0) {
        set_error(error, btkJobSystem::Submit(job));
    }
    if (set)
        set_error(error, set->Add(job));
    return job;
}

} // namespace

btkThrJob* btkThrJob::CreateChild(btkThrJobBase* parent, btkThrJobFn* function, void* argument, btkThrJobFn* cleanup,
                                  btkThrJobSet* set, int32_t* error)
{
    return create_child(parent, true, function, argument, cleanup, set, error);
}

btkThrJob* btkThrJob::CreateChildAfter(btkThrJobBase* parent, btkThrJobFn* function, void* argument,
                                       btkThrJobFn* cleanup, btkThrJobBase* const* dependencies, int32_t count,
                                       btkThrJobSet* set, int32_t* error)
{
    return create_child_after(parent, true, function, argument, cleanup, dependencies, count, set, error);
}

// ---- root ---------------------------------------------------------------------------------

btkThrRootJob::btkThrRootJob() : btkThrJobBase(this, BTK_JOB_RUNNING, nullptr)
{
    m_parts = 1;
    // The root is a static object with no record space in front of it. Marking the space as used
    // from the start makes ClaimBuiltIn refuse it, so the root's records are allocated.
    m_owner_block = reinterpret_cast<uintptr_t>(this) | BUILT_IN_USED;
}

btkThrJob* btkThrRootJob::CreateChild(btkThrJobFn* function, void* argument, btkThrJobFn* cleanup,
                                      btkThrJobSet* set, int32_t* error)
{
    return create_child(this, false, function, argument, cleanup, set, error);
}

btkThrJob* btkThrRootJob::CreateChildAfter(btkThrJobFn* function, void* argument, btkThrJobFn* cleanup,
                                           btkThrJobBase* const* dependencies, int32_t count, btkThrJobSet* set,
                                           int32_t* error)
{
    return create_child_after(this, false, function, argument, cleanup, dependencies, count, set, error);
}

btkThrRootJob* btkThrRootJob_Get()
{
    static btkThrRootJob s_root;
    return &s_root;
}

// ---- job sets ------------------------------------------------------------------------------

// A group of a set's jobs: done when its pending count reaches 0 (its own
// count, one per job, and one for the sub-set before it).
class btkThrJobSet::SubSet : public btkThrJobBase {
public:
    struct Node {
        Node* next;
        btkThrJobBase* job;
        void* reserved; // where the node's block came from
    };

    SubSet(btkThrJobSet* set, void* block) : btkThrJobBase(nullptr, BTK_JOB_RUNNING, block), m_set(set) {}

    bool IsDone() override { return State() == BTK_JOB_DONE; }
    // The set is told first, because giving back the last count can end the set and free this
    // sub-set.
    void OnPartDone() override
    {
        m_set->OnPartDone();
        ReleasePending(1);
    }
    int32_t Cancel(bool) override
    {
        if (IsDone())
            return E_FINISHED;
        CancelJobs();
        ReleasePending(1);
        return E_OK;
    }

    // Cancels the listed jobs without waiting. The cancels run outside the
    // list lock: a cancel tells this sub-set at once.
    void CancelJobs()
    {
        btkXArray<btkThrJobBase*> jobs;
        lock_list();
        for (Node* node = m_list; node; node = node->next) {
            // The reference keeps the job alive after the lock is gone, when ReleasePending may
            // already be releasing the list's own.
            node->job->AddRef();
            jobs.Add(node->job);
        }
        unlock_list();
        for (int32_t i = 0; i < jobs.Count(); i++) {
            jobs[i]->Cancel(false);
            jobs[i]->Release();
        }
    }

    void lock_list()
    {
        while (btk_atomic_cas32(&m_list_lock, 0, 1) != 0)
            plat_yield();
    }
    void unlock_list() { btk_store32_release(&m_list_lock, 0); }

    void ReleasePending(int32_t n)
    {
        if (btk_atomic_add32(&m_pending, -n) != 0)
            return;
        move_state(BTK_JOB_RUNNING, BTK_JOB_FINISHING);
        lock_list();
        // The list is taken off whole under the lock, so a CancelJobs at the same time sees all of
        // it or nothing.
        Node* list = m_list;
        const int32_t jobs = m_count;
        m_list = nullptr;
        m_count = 0;
        unlock_list();
        NotifyAll(BTK_JOB_DONE);
        btk_atomic_xchg32(&m_state, BTK_JOB_DONE);
        while (list) {
            Node* next = list->next;
            list->job->Release();
            free_block(list, 0, reinterpret_cast<uintptr_t>(list->reserved));
            list = next;
        }
        // This comes last: one user goes back for each listed job, and if those were the last, the
        // set releases its chain, this sub-set included.
        m_set->release_users(jobs);
    }

    btkThrJobSet* m_set;
    SubSet* m_next = nullptr;
    // Starts with the sub-set's own count, which close_open gives back. The second sub-set of a
    // chain with three jobs reaches 1 + 1 + 3 = 5 and cannot end before the first one does.
    int32_t m_pending = 1;
    Node* m_list = nullptr;
    int32_t m_count = 0;
    int32_t m_list_lock = 0;

    static SubSet* Make(btkThrJobSet* set)
    {
        uintptr_t origin;
        char* block = static_cast<char*>(alloc_block(BLOCK_SIZE, &origin));
        if (!block)
            return nullptr;
        static_assert(RECORD_SPACE + sizeof(SubSet) <= BLOCK_SIZE);
        return new (block + RECORD_SPACE)
            SubSet(set, reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(block) | origin));
    }
};

namespace {

// Releases one pending count of the next sub-set when the one before ends.
class NtfOnDepSetDoneCB final : public btkThrJobCallback {
public:
    void Call(int32_t) override { static_cast<btkThrJobSet::SubSet*>(target)->ReleasePending(1); }
};

} // namespace

btkThrJobSet::btkThrJobSet() = default;

btkThrJobSet::~btkThrJobSet()
{
    // The sub-sets hold plain pointers to the set and use them until their last job has ended, so
    // the set may not go before that.
    Wait();
}

bool btkThrJobSet::IsDone() const
{
    return btk_load32_acquire(&m_state) == BTK_JOB_DONE;
}

int32_t btkThrJobSet::Add(btkThrJobBase* job)
{
    if (!job)
        return E_INVALID_ARG;
    if (job->IsDone() && !CountFinished)
        return E_OK;
    // Two users are taken, one for the job and one that keeps the set from ending while this call
    // works on it. A first Add goes from 0 to 2 and back to 1 on return; the end of the job's
    // sub-set brings 0.
    if (btk_atomic_add32(&m_users, 2) == 2)
        btk_atomic_xchg32(&m_state, BTK_JOB_RUNNING);
    int32_t rc = E_OK;
    if (!m_open) {
        SubSet* sub = SubSet::Make(this);
        if (!sub) {
            rc = E_NO_MEMORY;
        } else {
            if (m_tail) {
                sub->m_pending++;
                m_tail->m_next = sub;
                rc = m_tail->Subscribe(new_record<NtfOnDepSetDoneCB>(m_tail, sub), true);
            } else {
                m_head = sub;
            }
            m_tail = sub;
            m_open = true;
        }
    }
    if (rc == E_OK) {
        SubSet* sub = m_tail;
        uintptr_t origin;
        auto* node = static_cast<SubSet::Node*>(alloc_block(sizeof(SubSet::Node), &origin));
        if (node)
            *node = SubSet::Node{ sub->m_list, job, reinterpret_cast<void*>(origin) };
        if (!node) {
            rc = E_NO_MEMORY;
        } else {
            // Count and reference come before the subscription: a job that has ended meanwhile
            // calls back inside it. The reference is the list's, given back by ReleasePending.
            btk_atomic_inc32(&sub->m_pending);
            job->AddRef();
            sub->m_list = node;
            sub->m_count++;
            rc = job->Subscribe(new_record<NtfOnJobDoneCB>(job, sub), true);
        }
    }
    release_users(rc == E_OK ? 1 : 2);
    return rc;
}

void btkThrJobSet::close_open()
{
    if (!m_open)
        return;
    m_open = false;
    m_tail->ReleasePending(1);
}

void btkThrJobSet::Wait()
{
    if (!m_tail)
        return;
    // Without closing, the open sub-set would keep its own count and never reach 0, and the wait
    // would not end.
    close_open();
    // The set is done once its last sub-set's users are given back; nothing
    // touches the set after its state says so.
    btkJobSystem::HelpUntil([](void* set) { return static_cast<btkThrJobSet*>(set)->IsDone(); }, this);
}

int32_t btkThrJobSet::Cancel()
{
    if (!m_tail)
        return E_FINISHED;
    // Two users hold the chain while it is walked.
    btk_atomic_add32(&m_users, 2);
    int32_t rc = E_FINISHED;
    for (SubSet* sub = m_head; sub; sub = sub->m_next) {
        if (sub->IsDone())
            continue;
        sub->CancelJobs();
        rc = E_OK;
    }
    close_open();
    release_users(2);
    return rc;
}

void btkThrJobSet::release_users(int32_t n)
{
    if (btk_atomic_add32(&m_users, -n) != 0)
        return;
    SubSet* chain = m_head;
    m_head = nullptr;
    m_tail = nullptr;
    m_open = false;
    // The hook comes before the done state is stored, so whoever then sees the set done knows that
    // the hook has returned.
    OnAllDone();
    while (chain) {
        SubSet* next = chain->m_next;
        chain->Release();
        chain = next;
    }
    btk_store32_release(&m_state, BTK_JOB_DONE);
}
