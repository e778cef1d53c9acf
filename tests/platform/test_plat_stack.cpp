/*
 * Tests of stack walks from four starting points: the calling code, the context a guarded fault
 * hands to its filter, another thread, and a set of captured registers. The fault tests run
 * fault_here under plat_guard_run_filtered; the filter walks during the handling of the fault and
 * leaves its result in a struct that the test reads afterwards. The other-thread tests walk a
 * worker parked in parked_in_known_function, which two shared atomics steer: the worker raises
 * s_parked, and the test sets s_release before it joins.
 */
#include "platform/plat_stack.h"

#include "platform/plat_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include "platform/plat_lasterror.h"
#include "platform/plat_sysinfo.h"
#include "platform/plat_thread.h"

namespace {

// Volatile makes fault_here load the address at run time. With a constant in sight the compiler
// could treat the store as undefined and drop it, and no fault would come.
volatile uintptr_t s_stack_unmapped_address = 16;

// Kept out of line so that its address marks a body of its own, against which the tests compare
// the first frame. The two sanitizers are switched off because their checks would report the bad
// store before the processor faults on it.
__attribute__((noinline, no_sanitize("undefined", "address"))) void fault_here(void*)
{
    *reinterpret_cast<volatile int*>(s_stack_unmapped_address) = 1;
}

struct Capture {
    void* frames[64];
    size_t count;
};

// The walk starts from the context of the faulting instruction, so the filter's own frames do not
// appear in the trace. After the 1 returned here the guarded run ends and gives the exception code
// to the test.
int capture_filter(PlatExceptionPointers* pointers, void* data)
{
    auto* capture = static_cast<Capture*>(data);
    capture->count = plat_stack_capture(pointers->context, capture->frames, 64);
    return 1;
}

std::atomic<bool> s_parked{false};
std::atomic<bool> s_release{false};

__attribute__((noinline)) void parked_in_known_function()
{
    s_parked = true;
    while (!s_release)
        plat_sleep(1);
    asm volatile("" ::: "memory");
}

// A thread waiting in parked_in_known_function until s_release; its id is
// stored before this returns.
std::thread start_parked_thread(uint32_t* id)
{
    // Both flags are cleared before the thread starts, because an earlier test leaves them true. A
    // stale s_release would let the worker run through without parking, and a stale s_parked would
    // end the wait below too early.
    s_parked = false;
    s_release = false;
    std::thread worker([id] {
        *id = plat_current_thread_id();
        parked_in_known_function();
    });
    // The worker writes its id before it raises s_parked, and the atomic's ordering makes that
    // write visible here once the flag is seen.
    while (!s_parked)
        plat_sleep(1);
    return worker;
}

// True when an address lies inside function (its code is taken to be
// shorter than 512 bytes).
bool inside(const void* address, const void* function)
{
    const auto at = reinterpret_cast<uintptr_t>(address);
    const auto start = reinterpret_cast<uintptr_t>(function);
    // The start itself is excluded, since a thread that waits or has made a call is past the first
    // instruction. With a start of 0x1000, addresses 0x1001 to 0x11ff count as inside.
    return at > start && at < start + 512;
}

} // namespace

TEST(PlatStack, CaptureFromHereNamesTheModules)
{
    void* frames[64];
    const size_t count = plat_stack_capture(nullptr, frames, 64);
    ASSERT_GE(count, 2u);
    PlatStackSymbol symbol{};
    ASSERT_TRUE(plat_stack_symbol(frames[0], &symbol));
    ASSERT_NE(symbol.module_path, nullptr);
    EXPECT_NE(std::strstr(symbol.module_path, "test_platform"), nullptr) << symbol.module_path;
    // The capacity bounds the count: room for none gives 0 and room for one gives 1, although the
    // first capture showed the stack to be deeper.
    EXPECT_EQ(plat_stack_capture(nullptr, frames, 0), 0u);
    EXPECT_EQ(plat_stack_capture(nullptr, frames, 1), 1u);
}

TEST(PlatStack, CaptureFromAFaultStartsAtTheFaultingFunction)
{
    Capture capture{};
    const uint32_t code = plat_guard_run_filtered(fault_here, nullptr, capture_filter, &capture, nullptr);
    EXPECT_EQ(code, PLAT_EXCEPTION_ACCESS_VIOLATION);
    ASSERT_GE(capture.count, 1u);
    // The executable exports no symbols to name it by; the faulting
    // instruction lies a few bytes into the function.
    const auto start = reinterpret_cast<uintptr_t>(&fault_here);
    const auto first = reinterpret_cast<uintptr_t>(capture.frames[0]);
    EXPECT_GE(first, start);
    EXPECT_LT(first, start + 64);
}

TEST(PlatStack, AddressOutsideEveryImageHasNoSymbol)
{
    PlatStackSymbol symbol{};
    EXPECT_FALSE(plat_stack_symbol(reinterpret_cast<const void*>(16), &symbol));
}

TEST(PlatStack, WalkLinksEachLevelToItsCaller)
{
    PlatStackFrame frames[64];
    const size_t count = plat_stack_walk(nullptr, frames, 64);
    ASSERT_GE(count, 3u);
    // The last level has no caller to compare with and is left out. For a count of 3 the loop
    // checks the pairs 0-1 and 1-2.
    for (size_t i = 0; i + 1 < count; i++) {
        EXPECT_EQ(frames[i].return_address, frames[i + 1].address) << i;
        // The stack grows down: outer levels lie at higher addresses.
        EXPECT_LT(frames[i].frame_address, frames[i + 1].frame_address) << i;
    }
    EXPECT_EQ(frames[count - 1].return_address, nullptr);
    // The parameters are the words the stack holds at the frame address.
    uint64_t words[4];
    // Four words of 8 bytes are compared, 32 bytes in all. Reading them through plat_read_memory
    // turns a wrong frame address into a failed check instead of a crash.
    ASSERT_TRUE(plat_read_memory(reinterpret_cast<const void*>(frames[1].frame_address), words, sizeof words, nullptr));
    EXPECT_EQ(std::memcmp(words, frames[1].params, sizeof words), 0);
}

TEST(PlatStack, AnotherThreadIsWalkedFromWhereItWaits)
{
    uint32_t id = 0;
    std::thread worker = start_parked_thread(&id);
    uint32_t ids[64];
    const size_t listed = plat_process_threads(ids, 64);
    ASSERT_GE(listed, 2u);
    // On Linux the first thread's id equals the process id, and the list is expected to begin with
    // that thread.
    EXPECT_EQ(ids[0], plat_process_id());
    // The end of the search is held to the array's 64 entries whatever count came back: a count of
    // 3 searches 3 entries, a count of 70 searches 64.
    EXPECT_NE(std::find(ids, ids + std::min<size_t>(listed, 64), id), ids + std::min<size_t>(listed, 64));
    EXPECT_TRUE(plat_thread_exists(id));
    PlatStackFrame frames[64];
    size_t count = 0;
    // The result is kept and judged only after the join. A failing ASSERT leaves the test at once,
    // and destroying a std::thread that is still joinable terminates the program.
    const bool walked = plat_stack_walk_thread(id, nullptr, frames, 64, &count);
    s_release = true;
    worker.join();
    ASSERT_TRUE(walked);
    bool found = false;
    for (size_t i = 0; i < count; i++)
        found = found || inside(frames[i].address, reinterpret_cast<const void*>(&parked_in_known_function));
    EXPECT_TRUE(found);
    // An ended thread is gone. The kernel lets the joiner go when the thread
    // has exited, but may list it among the process's tasks a moment longer,
    // until it is reaped: wait for that, within a bound.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (plat_thread_exists(id) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_FALSE(plat_thread_exists(id));
    EXPECT_FALSE(plat_stack_walk_thread(id, nullptr, frames, 64, &count));
}

TEST(PlatStack, ReadingMemoryNeverFaults)
{
    const char text[] = "stack";
    char copy[sizeof text] = {};
    size_t read = 0;
    EXPECT_TRUE(plat_read_memory(text, copy, sizeof text, &read));
    EXPECT_EQ(read, sizeof text);
    EXPECT_STREQ(copy, text);
    // A failed read must also set the count, here from the 6 bytes of the read before back to 0.
    EXPECT_FALSE(plat_read_memory(reinterpret_cast<const void*>(16), copy, 4, &read));
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_NOACCESS);
}

TEST(PlatStack, ThreadThatCannotAnswerDoesNotBlockLaterWalks)
{
    std::atomic<bool> blocked_ready{false};
    std::atomic<bool> release_blocked{false};
    uint32_t blocked_id = 0;
    std::thread blocked([&] {
        sigset_t all;
        sigfillset(&all);
        // The mask belongs to this thread alone, so other threads still take signals. It is set
        // before blocked_ready, so the walk cannot arrive while the thread could still answer.
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        blocked_id = plat_current_thread_id();
        blocked_ready = true;
        while (!release_blocked)
            plat_sleep(1);
    });
    while (!blocked_ready)
        plat_sleep(1);
    PlatStackFrame frames[64];
    size_t count = 0;
    EXPECT_FALSE(plat_stack_walk_thread(blocked_id, nullptr, frames, 64, &count));
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_WAIT_TIMEOUT);

    // The second walk runs while the first thread is still blocked, so it shows that the request
    // given up above does not hold back a later one.
    uint32_t id = 0;
    std::thread worker = start_parked_thread(&id);
    const bool walked = plat_stack_walk_thread(id, nullptr, frames, 64, &count);
    s_release = true;
    release_blocked = true;
    worker.join();
    blocked.join();
    EXPECT_TRUE(walked);
    EXPECT_GT(count, 0u);
}

namespace {

struct RegistersWalk {
    PlatRegisters registers;
    PlatStackFrame frames[64];
    size_t count;
};

// Takes its registers, then walks from them one call deeper, as a trace
// that captures first and walks in a helper does.
__attribute__((noinline)) void walk_from_helper(RegistersWalk* walk)
{
    walk->count = plat_stack_walk_registers(&walk->registers, walk->frames, 64);
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void capture_then_walk(RegistersWalk* walk)
{
    plat_capture_registers(&walk->registers);
    walk_from_helper(walk);
    // Work after the call keeps the compiler from turning it into a tail jump, which would remove
    // this function's frame before the helper walks.
    asm volatile("" ::: "memory");
}

// Filled by registers_filter, which ignores its data pointer. The test clears it before the fault,
// so if the registers cannot be read the count stays 0 and the test fails.
RegistersWalk s_fault_walk;

int registers_filter(PlatExceptionPointers* pointers, void*)
{
    if (plat_context_registers(pointers->context, &s_fault_walk.registers))
        s_fault_walk.count = plat_stack_walk_registers(&s_fault_walk.registers, s_fault_walk.frames, 64);
    return 1;
}

} // namespace

TEST(PlatStack, WalkFromCapturedRegistersStartsAtTheCapturingLevel)
{
    RegistersWalk walk{};
    capture_then_walk(&walk);
    ASSERT_GE(walk.count, 2u);
    // The first level is where the registers were taken, not the helper
    // that walked; the next is the test itself.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(walk.frames[0].address), walk.registers.instruction);
    EXPECT_TRUE(inside(walk.frames[0].address, reinterpret_cast<const void*>(&capture_then_walk)));
    EXPECT_EQ(walk.frames[0].frame_address, walk.registers.stack);
    EXPECT_EQ(walk.frames[0].return_address, walk.frames[1].address);
    EXPECT_GT(walk.frames[1].frame_address, walk.frames[0].frame_address);

    // These registers keep the real instruction but hold all ones and zero in the rest. The walk
    // must then give no level at all, not even the one the instruction would name.
    PlatRegisters gone{walk.registers.instruction, ~uintptr_t{0}, 0};
    EXPECT_EQ(plat_stack_walk_registers(&gone, walk.frames, 64), 0u);
    EXPECT_FALSE(plat_context_registers(nullptr, &walk.registers));
}

TEST(PlatStack, WalkFromAFaultsRegistersStartsAtTheFaultingInstruction)
{
    s_fault_walk = RegistersWalk{};
    const uint32_t code = plat_guard_run_filtered(fault_here, nullptr, registers_filter, nullptr, nullptr);
    EXPECT_EQ(code, PLAT_EXCEPTION_ACCESS_VIOLATION);
    ASSERT_GE(s_fault_walk.count, 1u);
    const auto start = reinterpret_cast<uintptr_t>(&fault_here);
    const auto first = reinterpret_cast<uintptr_t>(s_fault_walk.frames[0].address);
    EXPECT_GE(first, start);
    EXPECT_LT(first, start + 64);
}
