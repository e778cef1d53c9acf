// Signal handler sets: install and exact restore (three-argument handlers
// included), refusal of a second install, unsupported entries, the alarm
// signal kept harmless, and raising with diagnostics.
#include "coretools/services/ct_signal.h"
#include "tests/support/runtime_streams.h"

#include "platform/plat_guard.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// volatile sig_atomic_t is the type that a signal handler may write and the interrupted code may
// read.
volatile sig_atomic_t s_caught = 0;

void set_handler(int signal_number)
{
    s_caught = signal_number;
}

// Does nothing, as only its address counts: it stands for an action that was there before a set
// was installed.
void earlier_handler(int)
{
}

struct sigaction current_action(int signal_number)
{
    // A null new action makes sigaction a pure query. std::signal could not serve here, since it
    // replaces the handler in order to report the old one and does not show the flags.
    struct sigaction action = {};
    sigaction(signal_number, nullptr, &action);
    return action;
}


// An address in the never-mapped first page, hidden from the optimiser.
volatile uintptr_t s_unmapped_address = 16;

void touch_unmapped(void*)
{
    *reinterpret_cast<volatile int*>(s_unmapped_address) = 1;
}

TEST(SignalHandlerSet, RestoresTheExactEarlierActions)
{
    // The crash guard's three-argument handler is in force for 11.
    PlatExceptionInfo info{};
    // Running an empty function under the guard puts its handler in place; 0 means that no
    // exception occurred.
    ASSERT_EQ(plat_guard_run([](void*) {}, nullptr, &info), 0u);
    const struct sigaction guard_action = current_action(SIGSEGV);
    // SA_SIGINFO marks a handler with three arguments. Restoring only a plain handler pointer
    // would drop this flag, which is why the flags are compared after the restore.
    ASSERT_TRUE(guard_action.sa_flags & SA_SIGINFO);
    std::signal(SIGFPE, earlier_handler);

    // 8 is SIGFPE and 11 is SIGSEGV; the records and saved entries follow this order.
    const int32_t signals[] = {8, 11};
    ctsu_handler_set set;
    ASSERT_EQ(ctsu_make_handler_set(&set, signals, 2, set_handler, "owner"), 1);
    EXPECT_STREQ(set.records[0].label, "owner");
    ASSERT_EQ(ctsu_set_signal_handlers(&set), 1);
    EXPECT_EQ(current_action(SIGFPE).sa_handler, set_handler);
    EXPECT_EQ(current_action(SIGSEGV).sa_handler, set_handler);
    EXPECT_EQ(set.saved[0].handler, earlier_handler);
    // A second install would find set_handler in force and save it as the earlier action, losing
    // the real one, so it is refused.
    EXPECT_EQ(ctsu_set_signal_handlers(&set), 0);

    ASSERT_EQ(ctsu_restore_signal_handlers(&set), 1);
    EXPECT_EQ(current_action(SIGFPE).sa_handler, earlier_handler);
    const struct sigaction restored = current_action(SIGSEGV);
    EXPECT_EQ(restored.sa_sigaction, guard_action.sa_sigaction);
    EXPECT_EQ(restored.sa_flags, guard_action.sa_flags);
    // Once restored, the set holds nothing more to put back, and a repeat reports 0.
    EXPECT_EQ(ctsu_restore_signal_handlers(&set), 0);

    // The guard still catches a fault.
    EXPECT_EQ(plat_guard_run(touch_unmapped, nullptr, &info), PLAT_EXCEPTION_ACCESS_VIOLATION);

    // The set can go round again.
    EXPECT_EQ(ctsu_set_signal_handlers(&set), 1);
    // A restore makes the set ready for another install without building it anew.
    EXPECT_EQ(ctsu_restore_signal_handlers(&set), 1);
    EXPECT_EQ(current_action(SIGFPE).sa_handler, earlier_handler);
    ctsu_free_handler_set(&set);
}

TEST(SignalHandlerSet, RefusesBadArgumentsAndMarksUnsupportedEntries)
{
    // -1 is no usable signal but does not spoil the set: it is marked, and the 8 beside it still
    // works.
    const int32_t signals[] = {-1, 8};
    ctsu_handler_set set;
    EXPECT_EQ(ctsu_make_handler_set(nullptr, signals, 2, set_handler, "x"), 0);
    EXPECT_EQ(ctsu_make_handler_set(&set, nullptr, 2, set_handler, "x"), 0);
    EXPECT_EQ(ctsu_make_handler_set(&set, signals, 0, set_handler, "x"), 0);
    EXPECT_EQ(ctsu_set_signal_handlers(nullptr), 0);

    struct Case {
        const char* label;
        const char* want;
    };
    // A null or empty label falls back to a function name before the suffix. The 43-character
    // label is cut to its first 27 characters, so that the 11 of UNSUPPORTED still follow it.
    const Case cases[] = {
        {nullptr, "ctsu_set_signal_handlersUNSUPPORTED"},
        {"", "ctsu_set_signal_handlersUNSUPPORTED"},
        {"a label of exactly forty-three characters!!", "a label of exactly forty-thUNSUPPORTED"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(ctsu_make_handler_set(&set, signals, 2, set_handler, c.label), 1);
        EXPECT_STREQ(set.records[0].label, c.want);
        ctsu_free_handler_set(&set);
    }

    ASSERT_EQ(ctsu_make_handler_set(&set, signals, 2, set_handler, "x"), 1);
    EXPECT_EQ(ctsu_set_signal_handlers(&set), 1);
    // The unsupported entry is recorded as -1, and the restore passes over it and still returns 1.
    EXPECT_EQ(set.saved[0].signal_number, -1);
    EXPECT_EQ(current_action(SIGFPE).sa_handler, set_handler);
    EXPECT_EQ(ctsu_restore_signal_handlers(&set), 1);
    // Tests only that set_handler is gone, because the action before it depends on which tests ran
    // earlier in this process.
    EXPECT_NE(current_action(SIGFPE).sa_handler, set_handler);
    ctsu_free_handler_set(&set);

    ctsu_handler_record saved{};
    EXPECT_EQ(ctsu_install_signal_handler(nullptr, &saved), CTSU_BAD_ARGS);
}

TEST(SignalRaise, CaughtRaisePrintsBothLines)
{
    // The handler has to be there before the raise, as the default action of SIGFPE ends the
    // process.
    std::signal(SIGFPE, set_handler);
    s_caught = 0;
    const std::string text = captured_stderr([] { EXPECT_EQ(ctsu_raise_signal(8), 1); });
    EXPECT_EQ(s_caught, 8);
    EXPECT_EQ(text, "RAISING SIGNAL : Signal number : 8\nRaised Signal number : 8\n");
    std::signal(SIGFPE, SIG_DFL);

    // A negative number is turned away before the first diagnostic line is printed.
    EXPECT_EQ(captured_stderr([] { EXPECT_EQ(ctsu_raise_signal(-1), 0); }), "");
    // The lower call tells the two failures apart: a negative number is not supported, while a
    // number too large for the host is an application error.
    EXPECT_EQ(ctsu_raise(-1), CTSU_NOT_SUPPORTED);
    EXPECT_EQ(ctsu_raise(100000), CTSU_APPLICATION_ERROR);
}

TEST(SignalRaise, TheAlarmSignalIsKeptButNeverRaised)
{
    // 14 is SIGALRM. The second call also reports the default action, not the set_handler given
    // just before.
    EXPECT_EQ(ctsu_signal(14, set_handler), PLAT_SIG_DFL);
    EXPECT_EQ(ctsu_signal(14, set_handler), PLAT_SIG_DFL);
    s_caught = 0;
    // The attempt is announced and then reported as an error, with result 0; s_caught stays 0
    // because no handler ran.
    const std::string text = captured_stderr([] { EXPECT_EQ(ctsu_raise_signal(14), 0); });
    EXPECT_EQ(text, "RAISING SIGNAL : Signal number : 14\nAPPLICATION ERROR\n");
    EXPECT_EQ(s_caught, 0);

    // A set for it installs and restores without touching the host.
    const int32_t signals[] = {14};
    ctsu_handler_set set;
    ASSERT_EQ(ctsu_make_handler_set(&set, signals, 1, set_handler, "alarm"), 1);
    EXPECT_EQ(ctsu_set_signal_handlers(&set), 1);
    EXPECT_EQ(set.saved[0].handler, PLAT_SIG_DFL);
    EXPECT_EQ(ctsu_restore_signal_handlers(&set), 1);
    ctsu_free_handler_set(&set);
}

TEST(SignalMasks, AreHarmless)
{
    // Starts with bits set, so that the clearing can be seen.
    ctsu_sigset mask = 0xFFFF;
    EXPECT_EQ(ctsu_sigset_empty(&mask), 0);
    EXPECT_EQ(mask, 0u);
    // The bit number is the signal number, so 1u << 11 holds signal 11 and not 8. A negative
    // number is simply no member.
    mask = 1u << 11;
    EXPECT_EQ(ctsu_sigismember(11, &mask), 1);
    EXPECT_EQ(ctsu_sigismember(8, &mask), 0);
    EXPECT_EQ(ctsu_sigismember(-1, &mask), 0);
    // Preset to 5 to show that the call writes the old mask; the value it reports is 0.
    ctsu_sigset old = 5;
    EXPECT_EQ(ctsu_set_signal_mask(&mask, &old), CTSU_SUCCESS);
    EXPECT_EQ(old, 0u);
}

} // namespace
