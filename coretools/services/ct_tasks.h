// Main-thread and worker tasks. A task is a packed call: a record of at most
// 144 bytes whose first field is the function to run (called with the
// record's address), then the caller's arguments, and an int32 result at
// byte 136. MainThread_do_task runs a task on the main thread: in place when
// the caller counts as the main thread (always while threading is off),
// otherwise through the main thread's worker queue once that is enabled, or
// through an optional hook. A worker queue is a list of task nodes that its
// owning thread works off; a synchronous caller waits on its node's own
// semaphore. Queues lock their list and their node pool; the dispatch state
// is set before other threads use it.
#pragma once

#include <cstdint>

class thrMutex;
class thrSemaphore;

using mt_task_fn = void(void* task);

// The head of every task record.
struct mt_task {
    mt_task_fn* function;
};

inline constexpr int32_t MT_TASK_SIZE = 144;
inline constexpr int32_t MT_TASK_RESULT_OFFSET = 136;

// Task flags: the low four bits are the type, the rest modifiers.
enum : int32_t {
    MT_TASK_ASYNC = 1, // the caller does not wait
    MT_TASK_SYNC = 2, // the caller waits for the result
    MT_TASK_TYPE_MASK = 0xf,
    MT_TASK_MODIFIER_MASK = 0xfff0,
    MT_TASK_BY_REFERENCE = 0x20, // an asynchronous task is queued by reference, not copied
    MT_TASK_DROP_QUIETLY = 0xc0, // a task that can neither run nor be queued is dropped quietly
};

// The int32 result of a task record.
[[nodiscard]] int32_t mt_task_result(const void* task);
void mt_task_set_result(void* task, int32_t result);

struct wt_task_node {
    void* task; // the caller's record, or the copy area
    const char* name;
    int32_t type;
    thrSemaphore* semaphore; // posted when a synchronous task has run
    uint32_t thread_id; // the thread that made the node
    int32_t processed;
    wt_task_node* next;
    alignas(8) unsigned char copy[MT_TASK_SIZE];
};

struct wt_task_queue {
    wt_task_node* head;
    wt_task_node* tail;
    wt_task_node* free_nodes;
    thrMutex* queue_mutex; // the list and the closed flag
    thrSemaphore* work; // counts queued nodes
    thrMutex* pool_mutex; // the free list
    int32_t closed; // set once the final task is queued; later tasks are dropped
    int32_t trace;
    int32_t total_nodes;
};

// ---- Dispatch ----------------------------------------------------------------
// 1 when the task ran or was handed on, 0 when it could do neither.
int32_t MainThread_do_task(const char* name, void* task, int32_t flags);
// Queues the task (a null task or function makes the final task, which
// closes the queue); returns after a synchronous task has been processed.
void WorkerThread_do_task(wt_task_queue* queue, const char* name, void* task, int32_t flags);
// The worker count: the processor count capped at 8.
[[nodiscard]] int32_t mt_worker_thread_count();

// A hook that may take a task for the main thread: non-zero when it did.
using mt_task_hook_fn = int32_t(const char* name, void* task, int32_t type, int32_t modifiers);
// Makes queue the main thread's queue and switches the MT utility on (null
// switches it off). The product never calls these.
void mt_utility_enable(wt_task_queue* queue);
void mt_set_task_hook(mt_task_hook_fn* hook);

// ---- Queues --------------------------------------------------------------------
// A new open queue; null when its locks cannot be made.
[[nodiscard]] wt_task_queue* wt_task_queue_create();
// Frees the queue's nodes, locks and record; the queue must be idle.
void wt_task_queue_free(wt_task_queue* queue);
// The consumer: waits for the next node, runs its task (posting a
// synchronous caller's semaphore, giving an asynchronous node back to the
// pool). 1 when a task ran, 0 when the node was the final task.
int32_t wt_task_queue_run_one(wt_task_queue* queue);
// Runs tasks until the final one; the number of tasks run.
int32_t wt_task_queue_run(wt_task_queue* queue);

// ---- Node pool -------------------------------------------------------------------
// A node from the pool, expanding it by 50 when empty; null when none can be
// made.
wt_task_node* wt_task_node_take(wt_task_queue* queue);
// Adds n new nodes to the free list; the number made.
int32_t wt_task_nodes_expand(wt_task_queue* queue, int32_t n);
// Pushes a chain of nodes onto the free list; its length.
int32_t wt_task_nodes_return(wt_task_queue* queue, wt_task_node* chain);
