// This module implements main-thread dispatch and worker task queues. The
// queue mutex is never held while a caller waits on its node's semaphore;
// synchronous tasks are queued by reference (the caller's record stays valid
// while it waits), asynchronous ones by copy.
#include "coretools/services/ct_tasks.h"

#include "coretools/services/ct_printf.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_time.h"
#include "platform/plat_thread.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"
#include "zarevud/rtlcore/memmgr.h"

#include <atomic>
#include <cstring>
#include <initializer_list>

namespace {

constexpr int32_t POOL_GROWTH = 50;
constexpr int32_t MAX_WORKERS = 8;

std::atomic<wt_task_queue*> s_main_queue{nullptr};
std::atomic<mt_task_hook_fn*> s_task_hook{nullptr};

char type_letter(int32_t type)
{
    return type == MT_TASK_ASYNC ? 'A' : 'S';
}

mt_task_fn* function_of(const void* task)
{
    // The function pointer is the record's first field, so any task record can be read as an
    // mt_task. A null record counts as a record without a function, and both mean the final task
    // to the queue code.
    return task ? static_cast<const mt_task*>(task)->function : nullptr;
}

int32_t chain_length(const wt_task_node* chain)
{
    int32_t length = 0;
    for (; chain; chain = chain->next)
        length++;
    return length;
}

void give_back(wt_task_queue* queue, wt_task_node* node)
{
    // The node must be detached (next null) before it comes here: the returned length is then 1,
    // and any other length means list nodes were about to be pushed onto the free list along with
    // it.
    if (wt_task_nodes_return(queue, node) != 1)
        dbg_err_crash("WorkerThread_do_task", "Inconsistent resource count");
}

} // namespace

int32_t mt_task_result(const void* task)
{
    int32_t result;
    // Copied bytewise, so the record's own type and alignment do not matter. The result fills
    // bytes 136 to 139 of the 144-byte record; a task queued by copy has its result written into
    // the node, where the caller does not see it.
    std::memcpy(&result, static_cast<const unsigned char*>(task) + MT_TASK_RESULT_OFFSET, sizeof result);
    return result;
}

void mt_task_set_result(void* task, int32_t result)
{
    std::memcpy(static_cast<unsigned char*>(task) + MT_TASK_RESULT_OFFSET, &result, sizeof result);
}

int32_t MainThread_do_task(const char* name, void* task, int32_t flags)
{
    // Flags of 0x22 split into type 2 (synchronous) and modifier 0x20 (by reference). Bits above
    // 0xffff are dropped.
    const int32_t type = flags & MT_TASK_TYPE_MASK;
    const int32_t modifiers = flags & MT_TASK_MODIFIER_MASK;
    if (type != MT_TASK_ASYNC && type != MT_TASK_SYNC)
        dbg_err_crash(name, "Illegal MTtask type");
    // Queueing to itself would make the main thread wait for work that it has to do, so it runs
    // the task here, whatever the type. The caller can read the result from its record on return.
    if (thrIsMainThread()) {
        mt_task_fn* function = function_of(task);
        if (!function) {
            dbg_err_crash(name, "NULL task function");
            return 0;
        }
        function(task);
        return 1;
    }
    // The acquire load pairs with the release store in mt_utility_enable: a thread that sees the
    // pointer also sees the queue fields written before it.
    if (wt_task_queue* queue = s_main_queue.load(std::memory_order_acquire)) {
        WorkerThread_do_task(queue, name, task, (type == MT_TASK_SYNC ? MT_TASK_SYNC : MT_TASK_ASYNC) | modifiers);
        return 1;
    }
    mt_task_hook_fn* hook = s_task_hook.load(std::memory_order_acquire);
    if (hook && hook(name, task, type, modifiers))
        return 1;
    // Either bit of 0xc0 is enough to suppress the report; the return value is still 0.
    if (!(modifiers & MT_TASK_DROP_QUIETLY))
        dbg_err_crash("MainThread_do_task", "MT Utility not enabled and detected non main thread");
    return 0;
}

void WorkerThread_do_task(wt_task_queue* queue, const char* name, void* task, int32_t flags)
{
    if (!queue) {
        dbg_err_crash("WorkerThread_do_task", "NULL task queue");
        return;
    }
    const int32_t type = flags & MT_TASK_TYPE_MASK;
    if (type != MT_TASK_ASYNC && type != MT_TASK_SYNC)
        dbg_err_crash("WorkerThread_do_task", "Bad task type specified");
    // Taken before the queue mutex is locked. Node pool calls stay outside that lock throughout,
    // so the queue and pool mutexes are never nested.
    wt_task_node* node = wt_task_node_take(queue);
    if (!node)
        return;
    const bool final = !function_of(task);
    if (final) {
        // Zeroing the copy area gives the node a null function, which is how the consumer
        // recognizes the final task.
        std::memset(node->copy, 0, sizeof node->copy);
        node->task = node->copy;
    } else if (type == MT_TASK_SYNC || (flags & MT_TASK_BY_REFERENCE)) {
        node->task = task;
    } else {
        // The copy takes the full 144 bytes whatever the task uses, so the caller's record must be
        // readable for that length.
        std::memcpy(node->copy, task, MT_TASK_SIZE);
        node->task = node->copy;
    }
    node->type = type;
    node->processed = 0;
    node->next = nullptr;
    node->name = name;

    thrMutexLock(queue->queue_mutex);
    // The flag is tested under the same lock that sets it, so no node can land behind the final
    // task. A synchronous caller returns here without waiting, its task not run.
    if (queue->closed) {
        thrMutexUnlock(queue->queue_mutex);
        give_back(queue, node);
        return;
    }
    if (!queue->head && queue->tail)
        dbg_err_crash("WorkerThread_do_task", "Corrupt last task state");
    // An empty list has both head and tail null, so the first node becomes both; later nodes go
    // behind the tail, which keeps tasks in the order they were queued.
    if (queue->tail)
        queue->tail->next = node;
    else
        queue->head = node;
    queue->tail = node;
    if (final) {
        if (type == MT_TASK_ASYNC)
            dbg_err_crash("WorkerThread_do_task", "Final Task cannot be of type WT_TASK_ASYNC");
        queue->closed = 1;
        if (queue->trace)
            ct_printf("NULL FUNCTION NAME: Adding final task.\n");
    } else if (queue->trace) {
        ct_printf("(%c Req by TID:%d for TID:%d), Queueing task %s\n", type_letter(type),
                       static_cast<int>(plat_current_thread_id()), static_cast<int>(node->thread_id),
                       name ? name : "NULLFUNC");
    }
    // One post for each linked node lets a successful wait in wt_task_queue_run_one match one
    // node. From the unlock on, an asynchronous node belongs to the consumer and may already be
    // back in the pool, so the code below tests the local type and not the node's.
    SemIncrement(queue->work);
    thrMutexUnlock(queue->queue_mutex);

    // While threading is off nothing can wait: the consumer gives a
    // synchronous node back once it has run it.
    if (type != MT_TASK_SYNC || !thrThreadingEnabled())
        return;
    ct_timeval waited{};
    ct_gettimeofday(&waited);
    // The consumer posts this after the task function has returned, so the result in the caller's
    // record is complete. For the final task it also means that the tasks queued earlier have been
    // taken off the list.
    thrSemaphore::WaitForever(node->semaphore);
    if (queue->trace) {
        ct_time_since(&waited);
        ct_printf("TID:%d (%c)%32s: %ld seconds, %ld microseconds\n", static_cast<int>(plat_current_thread_id()),
                       type_letter(type), name ? name : "NULLFUNC", static_cast<long>(waited.tv_sec),
                       static_cast<long>(waited.tv_usec));
    }
    node->processed = 1;
    if (node->next)
        dbg_err_crash("WorkerThread_do_task", "Found a processed task that was not detatched");
    // With threading on, the waiting caller returns the node itself. If the consumer did so, the
    // node and its semaphore could be reused while this thread was still waiting on it.
    give_back(queue, node);
}

int32_t mt_worker_thread_count()
{
    const int32_t count = thrProcessorCoreCount();
    // 4 cores give 4 workers, 16 give 8.
    return count < MAX_WORKERS ? count : MAX_WORKERS;
}

void mt_utility_enable(wt_task_queue* queue)
{
    s_main_queue.store(queue, std::memory_order_release);
}

void mt_set_task_hook(mt_task_hook_fn* hook)
{
    s_task_hook.store(hook, std::memory_order_release);
}

wt_task_queue* wt_task_queue_create()
{
    auto* queue = static_cast<wt_task_queue*>(getmem(sizeof(wt_task_queue)));
    if (!queue)
        return nullptr;
    queue->queue_mutex = thrCreateMutex();
    queue->pool_mutex = thrCreateMutex();
    queue->work = thrCreateSemaphore();
    if (!queue->queue_mutex || !queue->pool_mutex || !queue->work) {
        wt_task_queue_free(queue);
        return nullptr;
    }
    return queue;
}

void wt_task_queue_free(wt_task_queue* queue)
{
    if (!queue)
        return;
    // Covers queued and free nodes. A node whose synchronous caller is still waiting may be in
    // neither list and would not be freed, hence the need for an idle queue.
    for (wt_task_node* chain : {queue->head, queue->free_nodes}) {
        while (chain) {
            // Read before the node is freed.
            wt_task_node* next = chain->next;
            thrDeleteObject(chain->semaphore);
            freemem(chain);
            chain = next;
        }
    }
    thrDeleteObject(queue->queue_mutex);
    thrDeleteObject(queue->pool_mutex);
    thrDeleteObject(queue->work);
    freemem(queue);
}

int32_t wt_task_queue_run_one(wt_task_queue* queue)
{
    thrSemaphore::WaitForever(queue->work);
    thrMutexLock(queue->queue_mutex);
    wt_task_node* node = queue->head;
    if (node) {
        queue->head = node->next;
        // Clearing the tail with the last node keeps the empty state that the producer checks for;
        // otherwise the next task would be linked behind a node no longer in the list.
        if (!queue->head)
            queue->tail = nullptr;
        node->next = nullptr;
    }
    thrMutexUnlock(queue->queue_mutex);
    // Only while threading is off can the wait return with nothing queued.
    if (!node)
        return -1;
    // Kept in a local because the node must not be touched once it is posted or given back: its
    // owner may reuse it at once, and a synchronous caller's record may be gone.
    mt_task_fn* function = function_of(node->task);
    if (function)
        function(node->task);
    if (node->type == MT_TASK_SYNC && thrThreadingEnabled())
        SemIncrement(node->semaphore);
    else
        give_back(queue, node);
    return function ? 1 : 0;
}

int32_t wt_task_queue_run(wt_task_queue* queue)
{
    int32_t ran = 0;
    // Ends on 0, the final task, as well as on -1, nothing queued; neither is counted.
    for (int32_t result; (result = wt_task_queue_run_one(queue)) > 0;)
        ran++;
    return ran;
}

wt_task_node* wt_task_node_take(wt_task_queue* queue)
{
    thrMutexLock(queue->pool_mutex);
    if (!queue->free_nodes) {
        // Expanding takes the pool mutex itself.
        thrMutexUnlock(queue->pool_mutex);
        wt_task_nodes_expand(queue, POOL_GROWTH);
        thrMutexLock(queue->pool_mutex);
    }
    // Read again after the expansion, since other threads may have taken or returned nodes while
    // the mutex was free. Null here means that no node could be had.
    wt_task_node* node = queue->free_nodes;
    if (node) {
        queue->free_nodes = node->next;
        node->next = nullptr;
    }
    thrMutexUnlock(queue->pool_mutex);
    return node;
}

int32_t wt_task_nodes_expand(wt_task_queue* queue, int32_t n)
{
    wt_task_node* chain = nullptr;
    int32_t made = 0;
    for (; made < n; made++) {
        auto* node = static_cast<wt_task_node*>(getmem(sizeof(wt_task_node)));
        if (!node)
            break;
        node->semaphore = thrCreateSemaphore();
        node->thread_id = plat_current_thread_id();
        // The chain is built without a lock, as no other thread can see it yet, and is then joined
        // to the pool in one step.
        node->next = chain;
        chain = node;
    }
    // Also holds when nothing was made: the chain is null and its length 0. After a partial
    // failure the nodes made so far are still added.
    if (wt_task_nodes_return(queue, chain) != made)
        dbg_err_crash("thrInfoExpandResources", "Inconsistent resource count");
    thrMutexLock(queue->pool_mutex);
    queue->total_nodes += made;
    thrMutexUnlock(queue->pool_mutex);
    return made;
}

int32_t wt_task_nodes_return(wt_task_queue* queue, wt_task_node* chain)
{
    if (!chain)
        return 0;
    // The chain must belong to the caller alone, because it is walked before the pool mutex is
    // taken.
    const int32_t length = chain_length(chain);
    wt_task_node* last = chain;
    while (last->next)
        last = last->next;
    thrMutexLock(queue->pool_mutex);
    // Returning A, B to a pool holding C gives A, B, C, so the nodes returned last are reused
    // first.
    last->next = queue->free_nodes;
    queue->free_nodes = chain;
    thrMutexUnlock(queue->pool_mutex);
    return length;
}
