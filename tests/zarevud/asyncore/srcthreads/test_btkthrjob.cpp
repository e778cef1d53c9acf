#include "zarevud/asyncore/srcthreads/btkthrjob.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/plat_thread.h"
#include "tests/support/spawn_child.h"
#include "zarevud/asyncore/srcthreads/internal/job_internal.h"
#include "zarevud/baselib/threadlibsrc/thrthread.h"
#include "zarevud/rtlcore/btk_errors.h"

namespace {

btkThrJob* fake_job(uintptr_t id)
{
    return reinterpret_cast<btkThrJob*>(id << 4);
}

uintptr_t id_of(btkThrJob* job)
{
    return reinterpret_cast<uintptr_t>(job) >> 4;
}

// A gate jobs wait at.
struct Gate {
    std::atomic<bool> open{ false };
    std::atomic<int> arrived{ 0 };
    void pass()
    {
        arrived++;
        while (!open.load())
            plat_yield();
    }
};

// Records the states a callback hears; calls, when given, counts them once
// recorded (a job's end is seen by its waiters before a worker has called
// its callbacks).
class RecordingCB final : public btkThrJobCallback {
public:
    explicit RecordingCB(std::vector<int32_t>* heard, std::atomic<int>* calls = nullptr)
        : m_heard(heard), m_calls(calls)
    {
    }
    void Call(int32_t state) override
    {
        m_heard->push_back(state);
        if (m_calls)
            m_calls->fetch_add(1);
    }

private:
    std::vector<int32_t>* m_heard;
    std::atomic<int>* m_calls;
};

// Whether done() holds within ten seconds.
template <class Done>
bool eventually(Done done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        plat_yield();
    }
    return true;
}

// The job system with a number of workers, started for one test and ended
// after it as a program's start-up and exit do: workers left waiting for
// work would hold the thread library's exit wait to its time-out. After a
// failure the end is left out (a job still waiting at a gate would hold it
// for ever).
// A thread that queued jobs keeps its queue of the first start, which the
// workers of a later start never look at: each test that starts the job
// system runs in a fresh process.
class JobsForATest {
public:
    explicit JobsForATest(int32_t workers)
    {
        if (!thrEnableThreading())
            return;
        btkThrJobs_SetWorkerCount(workers);
        m_started = btkThrJobs_Start() == E_OK;
    }
    JobsForATest(const JobsForATest&) = delete;
    JobsForATest& operator=(const JobsForATest&) = delete;
    ~JobsForATest()
    {
        if (!::testing::Test::HasFailure())
            End();
    }
    bool Started() const { return m_started; }
    // The orderly stop, once.
    void End()
    {
        if (m_started)
            btkThrJobs_End();
        m_started = false;
    }

private:
    bool m_started = false;
};

void wait_at_gate(void* gate)
{
    static_cast<Gate*>(gate)->pass();
}

void count(void* counter)
{
    static_cast<std::atomic<int>*>(counter)->fetch_add(1);
}

} // namespace

// ---- the queue ---------------------------------------------------------------------------------

TEST(BtkJobQueue, OwnerTakesNewestThievesOldestAcrossBlocks)
{
    btkJobQueue queue;
    ASSERT_TRUE(queue.Init());
    constexpr uintptr_t N = 3000; // several blocks of 509 slots
    for (uintptr_t i = 1; i <= N; i++)
        ASSERT_EQ(queue.Push(fake_job(i)), E_OK);
    btkThrJob* job = nullptr;
    ASSERT_EQ(queue.Steal(&job), btkJobQueue::STOLEN);
    EXPECT_EQ(id_of(job), 1u);
    EXPECT_EQ(id_of(queue.Pop()), N);
    // Drain from both ends; every job comes out once.
    std::vector<bool> seen(N + 1, false);
    seen[1] = seen[N] = true;
    for (;;) {
        btkThrJob* stolen = nullptr;
        const auto result = queue.Steal(&stolen);
        if (result == btkJobQueue::STOLEN) {
            ASSERT_FALSE(seen[id_of(stolen)]);
            seen[id_of(stolen)] = true;
        }
        btkThrJob* popped = queue.Pop();
        if (popped) {
            ASSERT_FALSE(seen[id_of(popped)]);
            seen[id_of(popped)] = true;
        }
        if (result == btkJobQueue::EMPTY && !popped)
            break;
    }
    for (uintptr_t i = 1; i <= N; i++)
        EXPECT_TRUE(seen[i]) << i;
    EXPECT_EQ(queue.Pop(), nullptr);
    EXPECT_EQ(queue.Steal(&job), btkJobQueue::EMPTY);
    // Blocks left behind are reused: many rounds stay within a few regions.
    for (int round = 0; round < 50; round++) {
        for (uintptr_t i = 1; i <= 2000; i++)
            ASSERT_EQ(queue.Push(fake_job(i)), E_OK);
        while (queue.Steal(&job) != btkJobQueue::EMPTY) {
        }
    }
    queue.Destroy();
}

TEST(BtkJobQueue, ConcurrentThievesTakeEveryJobOnce)
{
    btkJobQueue queue;
    ASSERT_TRUE(queue.Init());
    constexpr uintptr_t N = 200000;
    std::vector<std::atomic<int>> taken(N + 1);
    std::atomic<bool> done{ false };
    std::atomic<uintptr_t> count{ 0 };
    std::vector<std::thread> thieves;
    for (int t = 0; t < 3; t++) {
        thieves.emplace_back([&] {
            btkThrJob* job = nullptr;
            while (!done.load() || count.load() < N) {
                if (queue.Steal(&job) == btkJobQueue::STOLEN) {
                    taken[id_of(job)]++;
                    count++;
                } else if (done.load()) {
                    plat_yield();
                }
            }
        });
    }
    // The owner pushes in bursts and pops some back.
    uintptr_t next = 1;
    while (next <= N) {
        for (int i = 0; i < 700 && next <= N; i++)
            ASSERT_EQ(queue.Push(fake_job(next++)), E_OK);
        for (int i = 0; i < 300; i++) {
            btkThrJob* job = queue.Pop();
            if (!job)
                break;
            taken[id_of(job)]++;
            count++;
        }
    }
    while (btkThrJob* job = queue.Pop()) {
        taken[id_of(job)]++;
        count++;
    }
    done = true;
    for (std::thread& thief : thieves)
        thief.join();
    EXPECT_EQ(count.load(), N);
    for (uintptr_t i = 1; i <= N; i++)
        ASSERT_EQ(taken[i].load(), 1) << i;
    queue.Destroy();
}

// ---- jobs -----------------------------------------------------------------------------------------

TEST(BtkThrJob, CancelledWhileQueuedAndCancelAfterTheEnd)
{
    if (spawn_child::ran_in_fresh_process())
        return;
    JobsForATest job_system(2);
    ASSERT_TRUE(job_system.Started());
    btkThrRootJob* root = btkThrRootJob_Get();
    Gate gate;
    int32_t error = -1;
    btkThrJob* blocker = root->CreateChild(wait_at_gate, &gate, nullptr, nullptr, &error);
    ASSERT_EQ(error, E_OK);
    // The only worker takes the blocker; the next job stays queued here.
    while (gate.arrived.load() == 0)
        plat_yield();
    std::atomic<int> runs{ 0 };
    btkThrJob* job = root->CreateChild(count, &runs, nullptr, nullptr, &error);
    ASSERT_EQ(job->State(), BTK_JOB_QUEUED);
    std::vector<int32_t> heard;
    ASSERT_EQ(job->Subscribe(new RecordingCB(&heard), true), E_OK);
    EXPECT_EQ(job->Cancel(false), E_OK);
    EXPECT_EQ(job->State(), BTK_JOB_CANCELLED);
    EXPECT_EQ(heard, std::vector<int32_t>{ BTK_JOB_CANCELLED });
    EXPECT_EQ(job->Cancel(false), E_FINISHED);
    gate.open = true;
    blocker->Wait();
    EXPECT_EQ(blocker->State(), BTK_JOB_DONE);
    EXPECT_EQ(blocker->Cancel(true), E_FINISHED);
    // A callback that comes after the end is called at once with the final state.
    ASSERT_EQ(blocker->Subscribe(new RecordingCB(&heard), true), E_OK);
    EXPECT_EQ(heard, (std::vector<int32_t>{ BTK_JOB_CANCELLED, BTK_JOB_DONE }));
    EXPECT_EQ(blocker->Subscribe(nullptr, true), E_NO_MEMORY);
    EXPECT_EQ(runs.load(), 0);
    job->Release();
    blocker->Release();
}

// Once the workers have stopped, nothing serves a job: a new start says so
// and a job submitted fails at once instead of waiting for ever.
TEST(BtkThrJob, AfterTheWorkersStopAStartIsRefusedAndAJobFails)
{
    if (spawn_child::ran_in_fresh_process())
        return;
    JobsForATest job_system(2);
    ASSERT_TRUE(job_system.Started());
    btkThrRootJob* root = btkThrRootJob_Get();
    std::atomic<int> runs{ 0 };
    int32_t error = -1;
    btkThrJob* job = root->CreateChild(count, &runs, nullptr, nullptr, &error);
    ASSERT_EQ(error, E_OK);
    job->Wait();
    EXPECT_EQ(runs.load(), 1);
    job->Release();
    job_system.End();

    EXPECT_EQ(btkThrJobs_Start(), E_FINISHED);
    btkThrJobs_End(); // the refused start's end stops nothing twice
    btkThrJob* late = root->CreateChild(count, &runs, nullptr, nullptr, &error);
    EXPECT_EQ(error, E_FINISHED);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->State(), BTK_JOB_FAILED);
    late->Wait(); // returns at once
    late->Release();
    EXPECT_EQ(runs.load(), 1);
}

TEST(BtkThrJob, ChildOfACancelledParentIsSkipped)
{
    if (spawn_child::ran_in_fresh_process())
        return;
    JobsForATest job_system(2);
    ASSERT_TRUE(job_system.Started());
    btkThrRootJob* root = btkThrRootJob_Get();
    Gate gate;
    btkThrJob* blocker = root->CreateChild(wait_at_gate, &gate, nullptr, nullptr, nullptr);
    while (gate.arrived.load() == 0)
        plat_yield();
    std::atomic<int> runs{ 0 };
    btkThrJob* parent = root->CreateChild(count, &runs, nullptr, nullptr, nullptr);
    btkThrJob* child = btkThrJob::CreateChild(parent, count, &runs, nullptr, nullptr, nullptr);
    std::vector<int32_t> heard;
    std::atomic<int> calls{ 0 };
    child->Subscribe(new RecordingCB(&heard, &calls), true);
    EXPECT_EQ(parent->Cancel(false), E_OK);
    gate.open = true;
    child->Wait();
    blocker->Wait();
    EXPECT_EQ(child->State(), BTK_JOB_CANCELLED);
    // The worker that skipped the child calls its callback after the end.
    ASSERT_TRUE(eventually([&] { return calls.load() > 0; }));
    EXPECT_EQ(heard, std::vector<int32_t>{ BTK_JOB_CANCELLED });
    EXPECT_EQ(runs.load(), 0);
    child->Release();
    parent->Release();
    blocker->Release();
}

TEST(BtkThrJob, ParentIsDoneOnlyAfterItsChildren)
{
    if (spawn_child::ran_in_fresh_process())
        return;
    JobsForATest job_system(3);
    ASSERT_TRUE(job_system.Started());
    btkThrRootJob* root = btkThrRootJob_Get();
    Gate parent_gate, child_gate;
    std::atomic<bool> parent_returned{ false };
    struct ParentWork {
        Gate* gate;
        std::atomic<bool>* returned;
    } work{ &parent_gate, &parent_returned };
    btkThrJob* parent = root->CreateChild(
        [](void* raw) {
            auto* w = static_cast<ParentWork*>(raw);
            w->gate->pass();
            *w->returned = true;
        },
        &work, nullptr, nullptr, nullptr);
    btkThrJob* child = btkThrJob::CreateChild(parent, wait_at_gate, &child_gate, nullptr, nullptr, nullptr);
    while (parent_gate.arrived.load() == 0 || child_gate.arrived.load() == 0)
        plat_yield();
    parent_gate.open = true;
    while (!parent_returned.load())
        plat_yield();
    EXPECT_FALSE(parent->IsDone());
    EXPECT_EQ(parent->State(), BTK_JOB_RUNNING);
    child_gate.open = true;
    parent->Wait();
    EXPECT_TRUE(child->IsDone());
    EXPECT_EQ(parent->State(), BTK_JOB_DONE);
    child->Release();
    parent->Release();
}

TEST(BtkThrJob, JobAfterDependenciesAndCleanUps)
{
    if (spawn_child::ran_in_fresh_process())
        return;
    JobsForATest job_system(3);
    ASSERT_TRUE(job_system.Started());
    btkThrRootJob* root = btkThrRootJob_Get();
    Gate gate;
    static std::atomic<int> cleanups{ 0 };
    auto cleanup = [](void*) { cleanups++; };
    btkThrJob* first = root->CreateChild(wait_at_gate, &gate, cleanup, nullptr, nullptr);
    std::atomic<int> runs{ 0 };
    btkThrJob* done_dependency = root->CreateChild(count, &runs, cleanup, nullptr, nullptr);
    done_dependency->Wait();
    btkThrJobBase* dependencies[] = { first, done_dependency, nullptr };
    int32_t error = -1;
    btkThrJob* after = root->CreateChildAfter(count, &runs, cleanup, dependencies, 3, nullptr, &error);
    EXPECT_EQ(error, E_OK);
    // Not queued while its unfinished dependency runs.
    while (gate.arrived.load() == 0)
        plat_yield();
    EXPECT_EQ(after->State(), BTK_JOB_CREATED);
    gate.open = true;
    after->Wait();
    EXPECT_EQ(after->State(), BTK_JOB_DONE);
    EXPECT_EQ(runs.load(), 2);
    // No unfinished dependency: queued at once.
    btkThrJob* at_once = root->CreateChildAfter(count, &runs, cleanup, dependencies, 2, nullptr, &error);
    EXPECT_NE(at_once->State(), BTK_JOB_CREATED);
    at_once->Wait();
    for (btkThrJob* job : { first, done_dependency, after, at_once })
        job->Release();
    // The workers let go of their references just after the jobs' end.
    EXPECT_TRUE(eventually([] { return cleanups.load() == 4; })) << cleanups.load();
}

// ---- sets ---------------------------------------------------------------------------------------

TEST(BtkThrJobSet, WaitsForEveryJobAndCancels)
{
    if (spawn_child::ran_in_fresh_process())
        return;
    JobsForATest job_system(2);
    ASSERT_TRUE(job_system.Started());
    btkThrRootJob* root = btkThrRootJob_Get();
    struct CountingSet : btkThrJobSet {
        int all_done = 0;
        std::atomic<int> parts{ 0 };
        void OnAllDone() override { all_done++; }
        void OnPartDone() override { parts++; }
    } set;
    std::atomic<int> runs{ 0 };
    for (int i = 0; i < 500; i++) {
        btkThrJob* job = root->CreateChild(count, &runs, nullptr, &set, nullptr);
        job->Release();
    }
    set.Wait();
    EXPECT_TRUE(set.IsDone());
    EXPECT_EQ(runs.load(), 500);
    EXPECT_EQ(set.all_done, 1);
    // A job that was done before its add is not taken into the set.
    EXPECT_LE(set.parts.load(), 500);
    EXPECT_GT(set.parts.load(), 0);
    EXPECT_EQ(set.Cancel(), E_FINISHED);

    // Cancel: the queued jobs never run, the running one finishes. The only
    // worker runs the blocker, so the rest stay queued here.
    Gate gate;
    btkThrJob* blocker = root->CreateChild(wait_at_gate, &gate, nullptr, &set, nullptr);
    while (gate.arrived.load() == 0)
        plat_yield();
    std::atomic<int> late{ 0 };
    std::vector<btkThrJob*> queued;
    for (int i = 0; i < 20; i++)
        queued.push_back(root->CreateChild(count, &late, nullptr, &set, nullptr));
    EXPECT_EQ(set.Cancel(), E_OK);
    gate.open = true;
    set.Wait();
    EXPECT_TRUE(set.IsDone());
    EXPECT_EQ(blocker->State(), BTK_JOB_DONE);
    int cancelled = 0;
    for (btkThrJob* job : queued) {
        cancelled += job->State() == BTK_JOB_CANCELLED;
        job->Release();
    }
    EXPECT_EQ(cancelled, 20);
    EXPECT_EQ(late.load(), 0);
    blocker->Release();
}

TEST(BtkThrJob, DependencyStressOnFourWorkers)
{
    if (spawn_child::ran_in_fresh_process())
        return;
    JobsForATest job_system(5);
    ASSERT_TRUE(job_system.Started());
    btkThrRootJob* root = btkThrRootJob_Get();
    constexpr int N = 3000;
    struct Node {
        std::atomic<int> runs{ 0 };
        std::atomic<bool> finished{ false };
        std::vector<int> dependencies;
        std::atomic<int>* violations;
        std::vector<Node>* all;
    };
    std::vector<Node> nodes(N);
    std::atomic<int> violations{ 0 };
    std::vector<btkThrJob*> jobs(N);
    uint32_t seed = 12345;
    btkThrJobSet set;
    for (int i = 0; i < N; i++) {
        Node& node = nodes[i];
        node.violations = &violations;
        node.all = &nodes;
        btkThrJobBase* dependencies[3];
        int count_deps = 0;
        for (int d = 0; d < 3 && i > 0; d++) {
            seed = seed * 1103515245u + 12345u;
            const int j = int((seed >> 8) % uint32_t(i));
            node.dependencies.push_back(j);
            dependencies[count_deps++] = jobs[j];
        }
        auto work = [](void* raw) {
            auto* n = static_cast<Node*>(raw);
            for (int j : n->dependencies) {
                if (!(*n->all)[j].finished.load())
                    (*n->violations)++;
            }
            n->runs++;
            n->finished = true;
        };
        jobs[i] = root->CreateChildAfter(work, &node, nullptr, dependencies, count_deps, &set, nullptr);
    }
    set.Wait();
    EXPECT_EQ(violations.load(), 0);
    for (int i = 0; i < N; i++) {
        ASSERT_EQ(nodes[i].runs.load(), 1) << i;
        ASSERT_EQ(jobs[i]->State(), BTK_JOB_DONE) << i;
        jobs[i]->Release();
    }
    // The orderly stop lets every worker go.
    job_system.End();
    EXPECT_EQ(btkThrJobs_WorkerCount(), 5);
}

TEST(BtkThrJobDeathTest, JobsNeedThreading)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            dup2(2, 1);
            btkThrRootJob_Get()->CreateChild([](void*) {}, nullptr, nullptr, nullptr, nullptr);
        },
        "Threading must be enabled before using threads");
}
