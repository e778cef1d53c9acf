/*
 * Runs functions that fault or raise under plat_guard_run and checks which guard ends up with the
 * exception and with what code. Control leaves the faulting function for good and resumes where
 * the guard that took it was called, so results come back through structs whose starting values
 * show whether a later line ran. Filtered guards add a callback that may pass the exception
 * outwards. Cases in which the process must end run as death tests, and stack overflow gets a
 * thread of its own.
 */
#include "platform/plat_guard.h"

#include <gtest/gtest.h>
#include <climits>
#include "platform/plat_thread.h"

namespace {

// Volatile, so that the compiler cannot see the zero divisor and fold or drop the division.
volatile int s_zero = 0;
// Read at run time so the compiler cannot see the bad address.
volatile uintptr_t s_unmapped_address = 16;

// Address 16 lies in the lowest page, which Linux normally leaves unmapped, so a write there
// faults.
void* unmapped()
{
    return reinterpret_cast<void*>(s_unmapped_address);
}

// The sanitizers would report these faults themselves; the guard must see
// the raw signal.
__attribute__((no_sanitize("undefined", "address"))) void divide_by_zero(void*)
{
    volatile int quotient = 10 / s_zero;
    (void)quotient;
}

// The address comes from the caller, so the same function serves for the faulting write and for
// the harmless one.
__attribute__((no_sanitize("undefined", "address"))) void write_to(void* address)
{
    *static_cast<volatile int*>(address) = 1;
}

void illegal_instruction(void*)
{
    // On x86 this becomes an undefined instruction, which the kernel reports as SIGILL.
    __builtin_trap();
}

void raise_noncontinuable(void*)
{
    plat_raise_exception(PLAT_EXCEPTION_NONCONTINUABLE, PLAT_EXCEPTION_FLAG_NONCONTINUABLE);
}

} // namespace

TEST(PlatGuard, FaultsReturnTheirWindowsCodes)
{
    PlatExceptionInfo info{};
    EXPECT_EQ(plat_guard_run(write_to, unmapped(), &info), PLAT_EXCEPTION_ACCESS_VIOLATION);
    EXPECT_EQ(info.code, PLAT_EXCEPTION_ACCESS_VIOLATION);
    EXPECT_EQ(info.flags, PLAT_EXCEPTION_FLAG_NONCONTINUABLE);
    // For a bad access the address reported is the one touched, not that of the instruction.
    EXPECT_EQ(info.address, reinterpret_cast<void*>(16));
    EXPECT_EQ(plat_guard_run(divide_by_zero, nullptr, nullptr), PLAT_EXCEPTION_INT_DIVIDE_BY_ZERO);
    EXPECT_EQ(plat_guard_run(illegal_instruction, nullptr, nullptr), PLAT_EXCEPTION_ILLEGAL_INSTRUCTION);
    // The same thread keeps guarding after a fault.
    EXPECT_EQ(plat_guard_run(write_to, unmapped(), nullptr), PLAT_EXCEPTION_ACCESS_VIOLATION);
    int target = 0;
    EXPECT_EQ(plat_guard_run(write_to, &target, &info), 0u);
    EXPECT_EQ(target, 1);
    // The struct still held the access violation from the first run, so zero here shows that an
    // undisturbed run clears it.
    EXPECT_EQ(info.code, 0u);
}

TEST(PlatGuard, RaisedExceptionsReachTheInnermostGuard)
{
    PlatExceptionInfo info{};
    EXPECT_EQ(plat_guard_run(raise_noncontinuable, nullptr, &info), PLAT_EXCEPTION_NONCONTINUABLE);
    EXPECT_EQ(info.flags, PLAT_EXCEPTION_FLAG_NONCONTINUABLE);
    // A raised exception touched no memory, so it has no address to report.
    EXPECT_EQ(info.address, nullptr);

    struct Nested {
        uint32_t inner_code;
        bool after_inner;
    } nested{0, false};
    // The inner guard takes the illegal instruction and returns its code, so the next line sets
    // after_inner. The raise after that finds only the outer guard active, which returns
    // 0xE0001234.
    const uint32_t outer = plat_guard_run(
        [](void* data) {
            Nested* n = static_cast<Nested*>(data);
            n->inner_code = plat_guard_run(illegal_instruction, nullptr, nullptr);
            n->after_inner = true;
            plat_raise_exception(0xE0001234, 0);
        },
        &nested, &info);
    EXPECT_EQ(nested.inner_code, PLAT_EXCEPTION_ILLEGAL_INSTRUCTION);
    EXPECT_TRUE(nested.after_inner);
    EXPECT_EQ(outer, 0xE0001234u);
    EXPECT_EQ(info.flags, 0u);
}

TEST(PlatGuard, AnOfferedExceptionReturnsWhenNoGuardTakesIt)
{
    // No guard is active here. An offer then simply returns, while plat_raise_exception in the
    // same place ends the process, as the death test below expects.
    plat_offer_exception(PLAT_EXCEPTION_NONCONTINUABLE, PLAT_EXCEPTION_FLAG_NONCONTINUABLE);
    // A filter that passes it on leaves it untaken as well.
    bool returned = false;
    // The filter answers 0, so the offer returns into the body, the flag is set and the guard
    // reports 0 as for a run without exceptions.
    const uint32_t code = plat_guard_run_filtered(
        [](void* data) {
            plat_offer_exception(0xE0000001, 0);
            *static_cast<bool*>(data) = true;
        },
        &returned, [](PlatExceptionPointers*, void*) { return 0; }, nullptr, nullptr);
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(returned);
    PlatExceptionInfo info{};
    // A guard without a filter takes the offered exception.
    EXPECT_EQ(plat_guard_run([](void*) { plat_offer_exception(0xE0000002, 0); }, nullptr, &info), 0xE0000002u);
}

TEST(PlatGuardDeathTest, OutsideAGuardTheProcessEnds)
{
    // EXPECT_DEATH runs its statement in a child process, so the test program itself survives; the
    // empty pattern accepts whatever the child prints.
    EXPECT_DEATH(raise_noncontinuable(nullptr), "");
    // Once the guard's handlers are in place, a fault outside any guard still
    // ends the process.
    EXPECT_DEATH(
        {
            (void)plat_guard_run([](void*) {}, nullptr, nullptr);
            write_to(unmapped());
        },
        "");
}

namespace {

// The test sets answer beforehand, and record_filter fills in the rest.
struct FilterLog {
    int calls = 0;
    uint32_t code = 0;
    bool had_context = false;
    int answer = 1;
};

int record_filter(PlatExceptionPointers* pointers, void* data)
{
    auto* log = static_cast<FilterLog*>(data);
    log->calls++;
    log->code = pointers->record->code;
    log->had_context = pointers->context != nullptr;
    return log->answer;
}

// Input and result of the filtered guard that run_filtered_inside starts within an outer one.
struct NestedRun {
    PlatGuardedFn* inner_function;
    FilterLog* inner_log;
    uint32_t inner_result;
};

// When the filter answers 0, control goes straight to the outer guard and the assignment never
// happens, so inner_result keeps the value the test gave it.
void run_filtered_inside(void* data)
{
    auto* run = static_cast<NestedRun*>(data);
    run->inner_result = plat_guard_run_filtered(run->inner_function, unmapped(), record_filter, run->inner_log, nullptr);
}

void fault_in_filter_guard(void*)
{
    write_to(unmapped());
}

// The write faults while the first fault is still being filtered, so the return is not reached.
int faulting_filter(PlatExceptionPointers*, void*)
{
    write_to(unmapped());
    return 1;
}

void run_with_faulting_filter(void* data)
{
    *static_cast<uint32_t*>(data) = plat_guard_run_filtered(fault_in_filter_guard, nullptr, faulting_filter, nullptr, nullptr);
}

} // namespace

TEST(PlatGuard, FilterSeesTheFaultAndDecidesWhichGuardTakesIt)
{
    // Each function runs with both filter answers: 1 keeps the exception in the filtered guard, 0
    // sends it on to the outer one. A hardware fault comes with a machine context, a raised
    // exception without.
    struct Case {
        PlatGuardedFn* function;
        int inner_answer;
        uint32_t want_code;
        bool want_context;
    };
    const Case cases[] = {
        {write_to, 1, PLAT_EXCEPTION_ACCESS_VIOLATION, true},
        {write_to, 0, PLAT_EXCEPTION_ACCESS_VIOLATION, true},
        {raise_noncontinuable, 1, PLAT_EXCEPTION_NONCONTINUABLE, false},
        {raise_noncontinuable, 0, PLAT_EXCEPTION_NONCONTINUABLE, false},
    };
    for (const Case& c : cases) {
        FilterLog inner;
        inner.answer = c.inner_answer;
        NestedRun run{c.function, &inner, 0};
        PlatExceptionInfo outer_info{};
        const uint32_t outer = plat_guard_run(run_filtered_inside, &run, &outer_info);
        // The filter must be asked exactly once, whichever guard takes the exception in the end.
        EXPECT_EQ(inner.calls, 1);
        EXPECT_EQ(inner.code, c.want_code);
        EXPECT_EQ(inner.had_context, c.want_context);
        if (c.inner_answer) {
            // The filtered guard took it; the outer one saw nothing.
            EXPECT_EQ(run.inner_result, c.want_code);
            EXPECT_EQ(outer, 0u);
        } else {
            EXPECT_EQ(outer, c.want_code);
            EXPECT_EQ(outer_info.code, c.want_code);
        }
    }
}

TEST(PlatGuard, FaultInsideAFilterGoesToTheGuardOutside)
{
    // Not a code the guard is expected to return. It survives because the fault in the filter
    // skips the assignment in run_with_faulting_filter.
    uint32_t inner_result = 0xFFFFFFFF;
    const uint32_t outer = plat_guard_run(run_with_faulting_filter, &inner_result, nullptr);
    EXPECT_EQ(outer, PLAT_EXCEPTION_ACCESS_VIOLATION);
    EXPECT_EQ(inner_result, 0xFFFFFFFFu);
}

namespace {

// Every level uses at least 4096 bytes, so an 8 MiB stack would be gone in about 2000 calls. The
// volatile frame and the addition after the call keep the recursion from being turned into a loop
// that needs no stack.
__attribute__((no_sanitize("address"))) int exhaust_stack(int depth)
{
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    // An end the compiler can see, so the recursion does not count as infinite; the stack runs out
    // long before it.
    if (depth == INT32_MAX)
        return frame[0];
    return exhaust_stack(depth + 1) + frame[0];
}

} // namespace

TEST(PlatGuard, StackOverflowOfAPreparedThreadReachesTheGuard)
{
    // Zero here and 1 in result below are both wrong answers, so the test passes only if the
    // thread really wrote its own.
    uint32_t code = 0;
    PlatThread* thread = plat_thread_create(
        [](void* out) -> uint32_t {
            // A signal handler cannot run on a stack that is already full, so the thread has to be
            // prepared before it overflows. Asking twice must succeed as well.
            if (!plat_guard_prepare_thread() || !plat_guard_prepare_thread())
                return 1;
            *static_cast<uint32_t*>(out) = plat_guard_run([](void*) { exhaust_stack(0); }, nullptr, nullptr);
            return 0;
        },
        &code);
    ASSERT_NE(thread, nullptr);
    uint32_t result = 1;
    ASSERT_TRUE(plat_thread_join(thread, &result));
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(code, PLAT_EXCEPTION_STACK_OVERFLOW);
}
