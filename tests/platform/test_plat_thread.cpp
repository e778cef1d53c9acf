/*
 * Threads started here record what they see of their own id, fiber storage, stack and priority,
 * and the main thread checks it afterwards. Joined threads report through a struct passed as their
 * argument or through their exit code, and are read after the join. The detached thread reports
 * through a static atomic that the main thread polls, and a forked child reports through its exit
 * status.
 */
#include "platform/plat_thread.h"

#include "platform/plat_lasterror.h"
#include "platform/plat_sysinfo.h"

#include <atomic>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

TEST(PlatThread, JoinReturnsExitCodeAndIdsDiffer)
{
    struct Seen {
        uint32_t id;
        uint32_t pseudo_id;
    } seen{};
    // The thread function is a plain function pointer, so the lambda cannot capture and seen has
    // to travel through the data pointer. It lives on this stack, which is sound because the join
    // comes before the test returns.
    PlatThread* thread = plat_thread_create(
        [](void* data) -> uint32_t {
            Seen* out = static_cast<Seen*>(data);
            out->id = plat_current_thread_id();
            out->pseudo_id = plat_thread_id(plat_current_thread());
            return 0xC0FFEEu;
        },
        &seen);
    ASSERT_NE(thread, nullptr);
    const uint32_t id_from_handle = plat_thread_id(thread);
    uint32_t exit_code = 0;
    ASSERT_TRUE(plat_thread_join(thread, &exit_code));
    EXPECT_EQ(exit_code, 0xC0FFEEu);
    EXPECT_EQ(id_from_handle, seen.id);
    EXPECT_EQ(seen.pseudo_id, seen.id);
    EXPECT_NE(seen.id, plat_current_thread_id());
    // The thread that runs main carries the process id as its id.
    EXPECT_EQ(plat_current_thread_id(), plat_process_id());
}

TEST(PlatThread, BadHandlesAreRefused)
{
    EXPECT_EQ(plat_thread_id(nullptr), 0u);
    EXPECT_FALSE(plat_thread_join(nullptr, nullptr));
    // A thread waiting for its own end would never return, so the pseudo handle of the caller has
    // to be refused, not waited on.
    EXPECT_FALSE(plat_thread_join(plat_current_thread(), nullptr));
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_HANDLE);
    EXPECT_EQ(plat_thread_create(nullptr, nullptr), nullptr);
}

namespace {

// The ending thread writes both variables through count_destruction. The plain pointer needs no
// atomic because the main thread reads it only after the join.
std::atomic<int> s_destructor_calls{0};
void* s_destroyed_value = nullptr;

void count_destruction(void* value)
{
    s_destroyed_value = value;
    s_destructor_calls++;
}

} // namespace

TEST(PlatThread, FiberStorageIsPerThreadAndDestroyedAtThreadEnd)
{
    const uint32_t index = plat_fls_alloc(count_destruction);
    ASSERT_NE(index, PLAT_FLS_OUT_OF_INDEXES);
    int mine = 1;
    ASSERT_TRUE(plat_fls_set(index, &mine));
    // Being static, this can be named in a lambda without captures, and its address is still valid
    // when the destructor receives it.
    static int theirs = 2;
    struct Args {
        uint32_t index;
        // Starts as &mine, so finding null afterwards proves that the thread read its own empty
        // slot and not the main thread's value.
        void* seen_before_set;
    } args{index, &mine};
    PlatThread* thread = plat_thread_create(
        [](void* data) -> uint32_t {
            Args* a = static_cast<Args*>(data);
            a->seen_before_set = plat_fls_get(a->index);
            return plat_fls_set(a->index, &theirs) ? 0 : 1;
        },
        &args);
    ASSERT_NE(thread, nullptr);
    uint32_t exit_code = 1;
    ASSERT_TRUE(plat_thread_join(thread, &exit_code));
    EXPECT_EQ(exit_code, 0u);
    EXPECT_EQ(args.seen_before_set, nullptr);
    // Only the ended thread's value was destroyed; the main thread's slot still holds &mine.
    EXPECT_EQ(s_destructor_calls.load(), 1);
    EXPECT_EQ(s_destroyed_value, &theirs);
    EXPECT_EQ(plat_fls_get(index), &mine);
    // Clearing the slot first leaves no value of this thread that could be handed to the
    // destructor.
    ASSERT_TRUE(plat_fls_set(index, nullptr));
    EXPECT_TRUE(plat_fls_free(index));
    EXPECT_FALSE(plat_fls_set(PLAT_FLS_OUT_OF_INDEXES, &mine));
}

TEST(PlatThread, StackSizeDetachAndPriorities)
{
    static std::atomic<size_t> stack_seen{0};
    // 99 means that the thread has not reported yet and 100 that lowering failed or the starting
    // level was not 0. Static storage keeps it valid however long the detached thread runs.
    static std::atomic<int32_t> priority_seen{99};
    PlatThread* thread = plat_thread_create_ex(
        [](void*) -> uint32_t {
            // The array takes 200 KiB of the 512 KiB asked for, and volatile keeps the write to it
            // from being dropped. The sum is 204800 + 1 - 1, the array's size.
            volatile char probe[200 * 1024];
            probe[0] = 1;
            stack_seen = sizeof probe + probe[0] - 1;
            return 0;
        },
        nullptr, 512 * 1024);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(plat_thread_join(thread, nullptr));
    EXPECT_EQ(stack_seen.load(), 200u * 1024);

    // Lowering needs no privilege; out-of-range values are refused. The
    // levels are read from the nice value, so they are checked only when
    // the tests run at the normal one (not under nice).
    const bool at_normal_nice = getpriority(PRIO_PROCESS, 0) == 0;
    PlatThread* detached = plat_thread_create(
        [](void*) -> uint32_t {
            const uint32_t self = plat_current_thread_id();
            const int32_t before = plat_thread_priority(self);
            const bool lowered = plat_thread_set_priority(self, -1);
            priority_seen = lowered && before == 0 ? plat_thread_priority(self) : 100;
            return 0;
        },
        nullptr);
    ASSERT_NE(detached, nullptr);
    EXPECT_TRUE(plat_thread_detach(detached));
    // A detached thread cannot be joined, so this loop is what holds the test until the result is
    // in.
    while (priority_seen.load() == 99)
        plat_yield();
    if (at_normal_nice) {
        EXPECT_EQ(priority_seen.load(), -1);
    }
    EXPECT_FALSE(plat_thread_set_priority(plat_current_thread_id(), 3));
    EXPECT_FALSE(plat_thread_detach(nullptr));
    EXPECT_FALSE(plat_thread_detach(plat_current_thread()));
}

namespace {
uint32_t s_id_seen_in_child = 0;
void note_id_in_child()
{
    s_id_seen_in_child = plat_current_thread_id();
}
} // namespace

// A forked child runs the added functions, and by then its thread id is
// its own (the parent's cached one is gone); the child reports through its
// exit status.
TEST(PlatThread, ForkedChildRunsItsFunctionsWithItsOwnId)
{
    const uint32_t parent_id = plat_current_thread_id();
    // The function has to be added before the fork, as the child runs it before fork returns
    // there.
    ASSERT_TRUE(plat_thread_at_fork_child(&note_id_in_child));
    const pid_t child = fork();
    if (child == 0) {
        const bool own = s_id_seen_in_child == static_cast<uint32_t>(getpid()) && s_id_seen_in_child != parent_id;
        // _exit leaves without running exit handlers or flushing stdio buffers copied from the
        // parent, so the child does not go on as a second test run.
        _exit(own ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The child wrote to its own copy of the memory, so a nonzero value here would mean that the
    // parent ran the function too.
    EXPECT_EQ(s_id_seen_in_child, 0u) << "the parent runs none of them";
}
