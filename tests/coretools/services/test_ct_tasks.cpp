// Main-thread and worker tasks: in-place runs on the main thread, copies
// and references on a worker queue, the final task, and, with threading
// switched on, a synchronous task from another thread that runs on the
// consuming main thread while its caller waits.
#include "coretools/services/ct_tasks.h"

#include "platform/plat_thread.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A task record of the full size: function, a value, the running thread,
// and the result at byte 136.
struct AddTask {
    mt_task_fn* function;
    int32_t value;
    uint32_t ran_on;
    const void* seen_at;
    // The fields before this take 8 + 4 + 4 + 8 = 24 bytes, so the result at byte 136 lies inside
    // this filler and overwrites none of them.
    unsigned char rest[MT_TASK_SIZE - 24];
};
static_assert(sizeof(AddTask) == MT_TASK_SIZE);

// Shared by the tests, so a test that checks the sum sets it to 0 first. It needs no lock, because
// add_task runs only on the main thread here.
int32_t s_sum = 0;

void add_task(void* record)
{
    auto* task = static_cast<AddTask*>(record);
    // The marks go into the record the task was handed. When that is a copy, the caller's own
    // record keeps a null seen_at, which is how the tests tell a copy from a reference.
    task->ran_on = plat_current_thread_id();
    task->seen_at = record;
    s_sum += task->value;
    mt_task_set_result(record, task->value * 2);
}

AddTask make_task(int32_t value)
{
    // Zeroed, so a null seen_at means that no task ran on this very record.
    AddTask task{};
    task.function = add_task;
    task.value = value;
    return task;
}

TEST(MainThreadTasks, RunInPlaceWhateverTheirType)
{
    const int32_t all_flags[] = {MT_TASK_SYNC, MT_TASK_ASYNC, 3, 0x12, 0x81};
    for (int32_t flags : all_flags) {
        AddTask task = make_task(21);
        EXPECT_EQ(MainThread_do_task("ui_modify", &task, flags), 1) << flags;
        EXPECT_EQ(mt_task_result(&task), 42) << flags;
        EXPECT_EQ(task.seen_at, &task) << "not copied";
        EXPECT_EQ(task.ran_on, plat_current_thread_id());
    }
    EXPECT_GE(mt_worker_thread_count(), 1);
    EXPECT_LE(mt_worker_thread_count(), 8);
}

TEST(WorkerQueue, CopiesAsynchronousTasksAndDropsWhatFollowsTheFinalOne)
{
    wt_task_queue* queue = wt_task_queue_create();
    ASSERT_NE(queue, nullptr);
    s_sum = 0;
    AddTask copied = make_task(1);
    WorkerThread_do_task(queue, "copied", &copied, MT_TASK_ASYNC);
    // Both records change after they are queued. The copy still adds 1, while the referenced
    // record is read at run time and adds 20, which makes the 21 below. A referenced record has to
    // stay alive until the queue has run.
    copied.value = 100;
    AddTask referenced = make_task(2);
    WorkerThread_do_task(queue, "referenced", &referenced, MT_TASK_ASYNC | MT_TASK_BY_REFERENCE);
    referenced.value = 20;
    // A null record is the final task. It closes the queue, so the 1000 queued next never reaches
    // the sum, and the run's count of 2 leaves the final task out.
    WorkerThread_do_task(queue, "final", nullptr, MT_TASK_ASYNC);
    AddTask late = make_task(1000);
    WorkerThread_do_task(queue, "late", &late, MT_TASK_ASYNC);

    EXPECT_EQ(wt_task_queue_run(queue), 2);
    EXPECT_EQ(s_sum, 21);
    EXPECT_EQ(copied.seen_at, nullptr);
    EXPECT_EQ(referenced.seen_at, &referenced);
    EXPECT_EQ(late.seen_at, nullptr);
    EXPECT_EQ(queue->head, nullptr);
    EXPECT_EQ(queue->closed, 1);
    // Every node is back in the pool.
    int32_t free_nodes = 0;
    // Once the queue has run, the free list has to hold as many nodes as were ever made, or a node
    // was lost.
    for (wt_task_node* node = queue->free_nodes; node; node = node->next)
        free_nodes++;
    EXPECT_EQ(free_nodes, queue->total_nodes);
    EXPECT_EQ(queue->total_nodes, 50);
    wt_task_queue_free(queue);
}

TEST(WorkerQueue, TraceLinesNameTheQueueingThread)
{
    wt_task_queue* queue = wt_task_queue_create();
    queue->trace = 1;
    FILE* file = std::tmpfile();
    FILE* saved = btk_get_stdout();
    btk_set_stdout(file);
    AddTask task = make_task(1);
    WorkerThread_do_task(queue, "ui_close", &task, MT_TASK_ASYNC);
    WorkerThread_do_task(queue, "final", nullptr, MT_TASK_ASYNC);
    // Standard output is restored before the queue runs, so the file holds only what queueing
    // printed.
    btk_set_stdout(saved);
    EXPECT_EQ(wt_task_queue_run(queue), 1);
    std::fflush(file);
    std::rewind(file);
    char text[256] = {};
    EXPECT_GT(std::fread(text, 1, sizeof text - 1, file), 0u);
    std::fclose(file);
    // The same id appears twice in the line, since this thread both queues the task and owns the
    // queue.
    const int id = static_cast<int>(plat_current_thread_id());
    const std::string expected = "(A Req by TID:" + std::to_string(id) + " for TID:" + std::to_string(id) +
                                 "), Queueing task ui_close\nNULL FUNCTION NAME: Adding final task.\n";
    EXPECT_EQ(std::string(text), expected);
    wt_task_queue_free(queue);
}

TEST(WorkerQueue, NodePoolGrowsByFifty)
{
    wt_task_queue* queue = wt_task_queue_create();
    std::vector<wt_task_node*> taken;
    // The 51st node is one more than the first fifty, so the pool grows to 100.
    for (int i = 0; i < 51; i++)
        taken.push_back(wt_task_node_take(queue));
    EXPECT_EQ(queue->total_nodes, 100);
    // Returning a node gives back the whole chain behind it, so two linked nodes count as 2.
    taken[0]->next = taken[1];
    taken[1]->next = nullptr;
    EXPECT_EQ(wt_task_nodes_return(queue, taken[0]), 2);
    EXPECT_EQ(wt_task_nodes_expand(queue, 3), 3);
    EXPECT_EQ(queue->total_nodes, 103);
    for (size_t i = 2; i < taken.size(); i++) {
        // The link is cut first, so that each call returns just this one node.
        taken[i]->next = nullptr;
        wt_task_nodes_return(queue, taken[i]);
    }
    wt_task_queue_free(queue);
}

// Both threads use this record without a lock. The main thread reads the results only after
// joining the other one.
struct Caller {
    wt_task_queue* queue = nullptr;
    int32_t result = -1;
    uint32_t ran_on = 0;
    AddTask async_task = make_task(5);
    AddTask late_task = make_task(1000);
};

uint32_t call_from_other_thread(void* data)
{
    auto* caller = static_cast<Caller*>(data);
    // Each early return has its own number, so the status read after the join tells which step
    // failed.
    if (thrIsMainThread())
        return 1;
    AddTask task = make_task(7);
    if (MainThread_do_task("ui_update", &task, MT_TASK_SYNC) != 1)
        return 2;
    // The caller waited: the result is there when it returns.
    caller->result = mt_task_result(&task);
    // The synchronous task ran on this thread's own record, so its marks can be read here.
    caller->ran_on = task.ran_on;
    if (MainThread_do_task("ui_async", &caller->async_task, MT_TASK_ASYNC) != 1)
        return 3;
    // The final task closes the queue; a task after it is dropped.
    WorkerThread_do_task(caller->queue, "final", nullptr, MT_TASK_SYNC);
    WorkerThread_do_task(caller->queue, "late", &caller->late_task, MT_TASK_ASYNC);
    return 0;
}

TEST(WorkerQueue, AnotherThreadsSynchronousTaskRunsOnTheMainThreadWhileItWaits)
{
    ASSERT_TRUE(thrEnableThreading());
    Caller caller;
    caller.queue = wt_task_queue_create();
    ASSERT_NE(caller.queue, nullptr);
    // From here on, tasks that other threads hand to MainThread_do_task go through this queue.
    mt_utility_enable(caller.queue);
    s_sum = 0;

    PlatThread* thread = plat_thread_create(call_from_other_thread, &caller);
    ASSERT_NE(thread, nullptr);
    // This thread is the consumer: the synchronous task, the asynchronous
    // one, then the final task.
    EXPECT_EQ(wt_task_queue_run(caller.queue), 2);
    uint32_t status = 99;
    plat_thread_join(thread, &status);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(caller.result, 14);
    EXPECT_EQ(caller.ran_on, plat_current_thread_id());
    EXPECT_EQ(s_sum, 12);
    EXPECT_EQ(caller.async_task.seen_at, nullptr) << "an asynchronous task runs on a copy";
    EXPECT_EQ(caller.late_task.seen_at, nullptr);
    EXPECT_EQ(caller.queue->head, nullptr);
    // The tasks below must find no utility queue, or the first one would not be refused.
    mt_utility_enable(nullptr);

    // Without the utility a task from another thread is refused, unless a
    // hook takes it.
    struct Outcome {
        int32_t refused, hooked;
    } outcome{-1, -1};
    PlatThread* other = plat_thread_create(
        [](void* data) -> uint32_t {
            auto* o = static_cast<Outcome*>(data);
            AddTask task = make_task(1);
            o->refused = MainThread_do_task("x", &task, MT_TASK_SYNC);
            // The hook gets the flags in two parts: MT_TASK_SYNC | 0x80 arrives as type
            // MT_TASK_SYNC and modifiers 0x80. Its 1 becomes the caller's result.
            mt_set_task_hook([](const char*, void*, int32_t type, int32_t modifiers) -> int32_t {
                return type == MT_TASK_SYNC && modifiers == 0x80 ? 1 : 0;
            });
            o->hooked = MainThread_do_task("x", &task, MT_TASK_SYNC | 0x80);
            // The hook outlasts the thread that set it, so it is taken out again here.
            mt_set_task_hook(nullptr);
            return 0;
        },
        &outcome);
    ASSERT_NE(other, nullptr);
    // The thread writes into outcome on this stack, so it has to end before the values are read.
    plat_thread_join(other, &status);
    EXPECT_EQ(outcome.refused, 0);
    EXPECT_EQ(outcome.hooked, 1);
    wt_task_queue_free(caller.queue);
}

} // namespace
