// The signal area: an install keeps the whole earlier action, a restore puts
// it back exactly, and a raise reaches the handler.
#include "platform/plat_signal.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The type that the C standard lets a signal handler write.
volatile sig_atomic_t s_seen = 0;

void one_argument(int signal_number)
{
    s_seen = signal_number;
}

void three_arguments(int, siginfo_t*, void*)
{
}

TEST(PlatSignal, RestoresAThreeArgumentActionWithItsFlagsAndMask)
{
    struct sigaction original = {};
    original.sa_sigaction = three_arguments;
    // These flags and the SIGUSR2 mask would be lost if an install kept only the handler's
    // address.
    original.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&original.sa_mask);
    sigaddset(&original.sa_mask, SIGUSR2);
    ASSERT_EQ(sigaction(SIGUSR1, &original, nullptr), 0);

    PlatSignalAction kept;
    ASSERT_EQ(plat_signal_install(SIGUSR1, one_argument, &kept), 0);
    // The three-argument handler comes back as a one-argument pointer, so it is only compared
    // here, not called.
    EXPECT_EQ(plat_signal_action_handler(&kept), reinterpret_cast<PlatSignalHandler>(
                                                     reinterpret_cast<void (*)()>(three_arguments)));
    s_seen = 0;
    // The handler must have run by the time the raise returns, as s_seen is read straight after.
    EXPECT_EQ(plat_signal_raise(SIGUSR1), 0);
    EXPECT_EQ(s_seen, SIGUSR1);

    ASSERT_EQ(plat_signal_restore(SIGUSR1, &kept), 0);
    struct sigaction now = {};
    sigaction(SIGUSR1, nullptr, &now);
    EXPECT_EQ(now.sa_sigaction, three_arguments);
    // Masked, because the system may report further flags of its own.
    EXPECT_EQ(now.sa_flags & (SA_SIGINFO | SA_NODEFER), SA_SIGINFO | SA_NODEFER);
    EXPECT_EQ(sigismember(&now.sa_mask, SIGUSR2), 1);
    // Signal actions belong to the whole process, so later tests would otherwise inherit
    // three_arguments.
    std::signal(SIGUSR1, SIG_DFL);
}

TEST(PlatSignal, SignalsThatCannotBeCaughtOrDoNotExistFail)
{
    PlatSignalAction kept;
    EXPECT_EQ(plat_signal_install(SIGKILL, one_argument, &kept), -1);
    EXPECT_EQ(plat_signal_install(100000, one_argument, nullptr), -1);
    EXPECT_NE(plat_signal_raise(100000), 0);
}

} // namespace
