// Diagnostics and exit: the run mode's rules, the informational notes and
// their repeat memory, the switched reports, the expected exit status, the
// exit hooks, and the fatal path with and without a guard. Exit paths run
// in forked children whose status and output the parent checks.
#include "coretools/services/ct_diag.h"
#include "tests/support/runtime_streams.h"

#include "platform/plat_guard.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The run mode and the report switches are process-wide words that the
// tests after these must find as the product leaves them: each test that
// sets them holds one of these.
struct ReportSwitchesOffAtEnd {
    // Runs on every way out of a test body, including the early return of a failed ASSERT, so one
    // failure cannot leave switches on for the tests that follow. In the tests it is declared
    // first and therefore destroyed last, after the scratch folder and the path string that some
    // of them use.
    ~ReportSwitchesOffAtEnd()
    {
        dbg_err_crash_enable(0);
        dbg_err_crash_suppress(0);
        dbg_fatal_set_output(0);
        dbg_fatal_set_abort(0);
        dbg_fatal_set_decision_hook(nullptr);
        dbg_fatal_set_message_file(nullptr);
        set_run_mode(RUN_MODE_NORMAL);
    }
};

TEST(RunMode, RegressionModesRefuseSingleStepUnlessAllowed)
{
    const ReportSwitchesOffAtEnd restore;
    // This holds only if no earlier test left a mode behind, which is what the restoring object is
    // for.
    EXPECT_EQ(is_normal_run_mode(), 1);
    // A change that goes through returns the mode that was in force before, here 0.
    EXPECT_EQ(set_run_mode(9129), 0);
    EXPECT_EQ(is_regression_run_mode(), 1);
    EXPECT_EQ(run_mode_is(9129), 1);
    // A value inherited from the caller's shell would turn the refusal below into an acceptance.
    unsetenv("ALLOW_SINGLE_STEP");
    // A refused change also returns the mode in force, so the return value alone does not tell the
    // outcome: 9129 comes back here and again for the accepted 2222 below. Only get_run_mode shows
    // the difference.
    EXPECT_EQ(set_run_mode(1111), 9129);
    EXPECT_EQ(get_run_mode(), 9129);
    // The variable has to grant permission, not merely exist. With "no" the mode 2222 stays
    // refused while 17 is accepted, so the rule depends on the target mode as well as on the
    // current one.
    setenv("ALLOW_SINGLE_STEP", "no", 1);
    EXPECT_EQ(can_change_run_mode(2222), 0);
    EXPECT_EQ(can_change_run_mode(17), 1);
    setenv("ALLOW_SINGLE_STEP", "yes", 1);
    EXPECT_EQ(set_run_mode(2222), 9129);
    EXPECT_EQ(get_run_mode(), 2222);
    EXPECT_EQ(is_regression_run_mode(), 0);
    // The restoring object resets switches and mode but not the environment, so the variable is
    // removed by hand.
    unsetenv("ALLOW_SINGLE_STEP");
}

TEST(InfoMessages, PrintOnlyInANonZeroRunModeAndNotTwice)
{
    const ReportSwitchesOffAtEnd restore;
    set_run_mode(0);
    // In mode 0 the return value is 0 and nothing is written; in mode 1 below, the calls return 1
    // even where they print nothing.
    std::string text = captured_stdout([] { EXPECT_EQ(dbg_info_msg("f", "note %d", 1), 0); });
    EXPECT_EQ(text, "");

    set_run_mode(1);
    text = captured_stdout([] {
        // Trailing newlines are cut before the suffix is added, so this text is "note 1". The next
        // call yields the same text under another name and is dropped as a repeat: the memory
        // compares the message, not the name in front of it.
        EXPECT_EQ(dbg_info_msg("f", "note %d\n\n", 1), 1);
        EXPECT_EQ(dbg_info_msg("g", "note %d", 1), 1);
        // Without a name the text goes out bare, with neither prefix nor suffix. Without a format
        // the name and the suffix remain, and with neither nothing is printed.
        EXPECT_EQ(dbg_info_msg(nullptr, "other"), 1);
        EXPECT_EQ(dbg_info_msg("h", nullptr), 1);
        EXPECT_EQ(dbg_info_msg(nullptr, nullptr), 1);
    });
    EXPECT_EQ(text, "f:  note 1 (INFO MESSAGE)\nother\nh:  (INFO MESSAGE)\n");

    // A text longer than the report's buffer is printed whole.
    const std::string long_text(300, 'q');
    text = captured_stdout([&] { dbg_info_msg("f", "%s", long_text.c_str()); });
    EXPECT_EQ(text, "f:  " + long_text + " (INFO MESSAGE)\n");
}

TEST(SwitchedReports, SilentUntilTheirSwitchesAreOn)
{
    const ReportSwitchesOffAtEnd restore;
    // The same "order 2" text is sent again once the switches are on, and is printed then. A
    // silenced report must therefore not enter the repeat memory.
    std::string out = captured_stdout([] {
        EXPECT_EQ(dbg_err_crash("f", "bad %d", 1), 0);
        EXPECT_EQ(dbg_order_debug_msg("f", "order %d", 2), 0);
        dbg_fatal_error_msg("f", "fatal %d", 3);
    });
    std::string err = captured_stderr([] { dbg_err_crash("f", "bad"); });
    EXPECT_EQ(out + err, "");
    EXPECT_EQ(dbg_err_crash_is_enabled(), 0);
    EXPECT_EQ(dbg_err_crash_is_suppressed(), 0);

    // Two switches cover three reports here: dbg_order_debug_msg has none of its own in this test
    // and starts printing once these are set.
    dbg_err_crash_enable(1);
    dbg_fatal_set_output(1);
    // Order messages go to stdout and obey the repeat memory, so two equal calls give one line.
    // The framed reports below go to stderr.
    out = captured_stdout([] {
        dbg_order_debug_msg("f", "order %d", 2);
        dbg_order_debug_msg("f", "order %d", 2);
    });
    EXPECT_EQ(out, "f:  order 2 (ORDER_DEBUG)\n");
    err = captured_stderr([] {
        dbg_err_crash("f", "bad %d", 1);
        dbg_fatal_error_msg("g", "fatal %d", 3);
    });
    EXPECT_EQ(err, "\n*** E-LEVEL ERROR in f : ***\n\tbad 1\n\n*** FATAL ERROR in g : ***\n\tfatal 3\n");
    // Suppression wins over enabling: the enable switch is still 1 at this point.
    dbg_err_crash_suppress(1);
    err = captured_stderr([] { dbg_err_crash("f", "bad"); });
    EXPECT_EQ(err, "");

    // The message file takes the framed reports when one is named.
    ScratchDir folder;
    const std::string path = folder / "fatal.txt";
    dbg_fatal_set_message_file(path.c_str());
    dbg_fatal_error_msg("h", "to file");
    // Reading through a second handle works only if the report has been written out by the time
    // the call returns.
    FILE* file = std::fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(read_file_text(file), "\n*** FATAL ERROR in h : ***\n\tto file\n");
}

TEST(FatalErrorMessage, AbortsUnlessTheDecisionHookObjects)
{
    const ReportSwitchesOffAtEnd restore;
    // The switches are set in the parent; the forked children below inherit them.
    dbg_fatal_set_abort(1);
    // The hook receives the name given to the report. A non-zero answer lets the abort go ahead,
    // and 0 makes dbg_fatal_error_msg return to its caller.
    dbg_fatal_set_decision_hook([](const char* name) -> int32_t { return std::string(name) == "go" ? 1 : 0; });
    // "stay" gets 0 from the hook, so the child reaches its return and ends with 9. "go" gets 1
    // and the child ends with 2 before that return.
    ForkResult kept = run_in_child([] {
        dbg_fatal_error_msg("stay", "x");
        return 9;
    });
    EXPECT_EQ(kept.exit_code, 9);
    ForkResult aborted = run_in_child([] {
        dbg_fatal_error_msg("go", "x");
        return 9;
    });
    EXPECT_EQ(aborted.exit_code, 2);
    EXPECT_EQ(aborted.out, "Serious internal error; cannot continue.\n");
}

// One child run: the expected status as environment text, the status handed to ct_exit, and what
// the parent must then see. An empty out means that no comparison line is printed.
struct ExitCase {
    const char* expected; // null: unset
    int32_t status;
    const char* out;
    int exit_code;
};

TEST(OrderlyExit, ComparesWithTheExpectedStatus)
{
    // The text is read as a leading number: " +7x" counts as 7 and "abc" as 0. A match turns the
    // exit code into 0, as with 3 and 3, while a mismatch keeps the actual status, as with 2 and
    // 3. Unset, empty and too large values give no comparison, so status 4 passes through without
    // a line.
    const ExitCase cases[] = {
        {"3", 3, "Status - expected: 3, actual: 3\n", 0},
        {"abc", 5, "Status - expected: 0, actual: 5\n", 5},
        {"0", 0, "", 0},
        {nullptr, 4, "", 4},
        {"", 4, "", 4},
        {" +7x", 7, "Status - expected: 7, actual: 7\n", 0},
        {"2", 3, "Status - expected: 2, actual: 3\n", 3},
        {"99999999999", 4, "", 4},
        {"-5", 0, "Status - expected: -5, actual: 0\n", 0},
    };
    for (const ExitCase& c : cases) {
        const ForkResult result = run_in_child([&] {
            if (c.expected)
                setenv("QOR_EXPECTED_EXIT_STATUS", c.expected, 1);
            else
                unsetenv("QOR_EXPECTED_EXIT_STATUS");
            ct_exit(c.status);
            // Reached only if ct_exit returned; no row expects 99, so that would show as a
            // failure.
            return 99;
        });
        EXPECT_EQ(result.exit_code, c.exit_code) << (c.expected ? c.expected : "unset") << " " << c.status;
        EXPECT_EQ(result.out, c.out) << (c.expected ? c.expected : "unset") << " " << c.status;
    }
}

// Prints its letter and the kind it was given, so a single output string shows both the order of
// the hooks and how the status was translated.
void hook_a(int32_t kind)
{
    std::printf("A%d", kind);
}

void hook_b(int32_t kind)
{
    std::printf("B%d", kind);
}

TEST(OrderlyExit, HooksRunNewestFirstAndOnce)
{
    struct Case {
        int32_t status;
        const char* out;
    };
    // The hooks get a kind, not the status itself: 0 becomes 1, 3 stays 3 and 7 becomes 2. B comes
    // before A because it was added later.
    const Case cases[] = {{0, "B1A1"}, {3, "B3A3"}, {7, "B2A2"}};
    for (const Case& c : cases) {
        const ForkResult result = run_in_child([&] {
            // An inherited expected status would add its own line to the output and could turn the
            // exit code into 0.
            unsetenv("QOR_EXPECTED_EXIT_STATUS");
            ct_add_exit_hook(hook_a);
            ct_add_exit_hook(hook_b);
            // Added last, so it runs first, and its status 44 replaces the one from the outer
            // call.
            ct_add_exit_hook([](int32_t) { ct_exit(44); });
            ct_exit(c.status);
            return 99;
        });
        // The third hook's own exit finds the hooks done and ends at once.
        EXPECT_EQ(result.exit_code, 44);
        EXPECT_EQ(result.out, "") << "the inner exit ends before the other hooks";
        const ForkResult plain = run_in_child([&] {
            unsetenv("QOR_EXPECTED_EXIT_STATUS");
            ct_add_exit_hook(hook_a);
            ct_add_exit_hook(hook_b);
            ct_exit(c.status);
            return 99;
        });
        EXPECT_EQ(plain.exit_code, c.status);
        EXPECT_EQ(plain.out, c.out);
    }
}

TEST(FatalAbort, UnguardedRunsTheFallbackAndExitsWith2)
{
    // No guard is active in this child, so the abort goes through the orderly exit: the message
    // comes first, then the hook with kind 4, then status 2.
    const ForkResult result = run_in_child([] {
        unsetenv("QOR_EXPECTED_EXIT_STATUS");
        ct_add_exit_hook(hook_a);
        dbg_fatal_abort();
    });
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "Serious internal error; cannot continue.\nA4");

    // The fatal path honours the expected status too: 2 against 2 ends as 0.
    const ForkResult expected = run_in_child([] {
        setenv("QOR_EXPECTED_EXIT_STATUS", "2", 1);
        dbg_fatal_abort();
    });
    EXPECT_EQ(expected.exit_code, 0);
    EXPECT_EQ(expected.out, "Serious internal error; cannot continue.\nStatus - expected: 2, actual: 2\n");
}

TEST(FatalAbort, AGuardTakesTheNonContinuableException)
{
    PlatExceptionInfo info{};
    // With a guard in place the abort arrives as an exception code and the process lives on, so
    // this test needs no child. The lambda captures nothing and ignores its context argument,
    // hence the null.
    const uint32_t code = plat_guard_run([](void*) { dbg_fatal_abort(); }, nullptr, &info);
    EXPECT_EQ(code, PLAT_EXCEPTION_NONCONTINUABLE);
    EXPECT_EQ(info.flags & PLAT_EXCEPTION_FLAG_NONCONTINUABLE, PLAT_EXCEPTION_FLAG_NONCONTINUABLE);
}

TEST(FatalAbort, FatalSignalModeRaisesTheInvalidAccessSignal)
{
    const ForkResult result = run_in_child([] {
        // An inherited handler could catch the signal, and the parent would then not see the child
        // die of it. Both this and the signal mode stay inside the child.
        std::signal(SIGSEGV, SIG_DFL);
        set_fatal_signal_mode(1);
        dbg_fatal_abort();
    });
    EXPECT_EQ(result.signal, SIGSEGV);
    EXPECT_EQ(result.err, "RAISING SIGNAL : Signal number : 11\n");
}

// Has static storage because the callbacks are lambdas without captures. It starts as zeros, so a
// 0 left in a slot means that its callback was not called.
intptr_t s_released[5];

TEST(ReleaseTable, CallsEachSetSlotThenClearsAndFrees)
{
    // Slots run from 0 to 4; an index on either side of that range is refused with 0.
    EXPECT_EQ(ct_release_table_set(5, nullptr), 0);
    EXPECT_EQ(ct_release_table_set(-1, nullptr), 0);
    // The callback gets the address of the slot, not the value stored there, so it has to read
    // through the pointer: slot 1 yields 10 + 1 = 11 and slot 4 yields 14.
    ASSERT_EQ(ct_release_table_set(1, [](void* value, int32_t) { s_released[1] = *static_cast<intptr_t*>(value); }), 1);
    ASSERT_EQ(ct_release_table_set(4, [](void* value, int32_t) { s_released[4] = *static_cast<intptr_t*>(value); }), 1);
    // Taken from getmem because ct_release_values takes the array over; it must not be used or
    // freed here afterwards.
    auto** values = static_cast<void**>(getmem(5 * sizeof(void*)));
    for (intptr_t i = 0; i < 5; i++)
        values[i] = reinterpret_cast<void*>(10 + i);
    ct_release_values(values);
    EXPECT_EQ(s_released[0], 0);
    EXPECT_EQ(s_released[1], 11);
    EXPECT_EQ(s_released[4], 14);
    // A null array is accepted and does nothing that this test would notice.
    ct_release_values(nullptr);
}

} // namespace
