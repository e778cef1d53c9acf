// This module implements the signal area over sigaction and raise.
#include "platform/plat_signal.h"

#include <csignal>
#include <cstring>

static_assert(sizeof(struct sigaction) <= sizeof(PlatSignalAction), "a host action must fit the kept record");

int32_t plat_signal_install(int32_t signal_number, PlatSignalHandler handler, PlatSignalAction* previous)
{
    struct sigaction action = {};
    // The flags stay zero, so SA_RESTART is off and a blocking call that this signal interrupts
    // can fail with EINTR.
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    struct sigaction old = {};
    if (sigaction(signal_number, &action, &old) != 0)
        return -1;
    if (previous) {
        // The record may be larger than the host's action, so clearing it first leaves no stale
        // bytes in the tail.
        std::memset(previous, 0, sizeof *previous);
        std::memcpy(previous->m_opaque, &old, sizeof old);
    }
    return 0;
}

int32_t plat_signal_restore(int32_t signal_number, const PlatSignalAction* action)
{
    struct sigaction kept;
    std::memcpy(&kept, action->m_opaque, sizeof kept);
    return sigaction(signal_number, &kept, nullptr) == 0 ? 0 : -1;
}

PlatSignalHandler plat_signal_action_handler(const PlatSignalAction* action)
{
    struct sigaction kept;
    std::memcpy(&kept, action->m_opaque, sizeof kept);
    // SA_SIGINFO tells which of the two handler members is set. A three-argument handler comes
    // back cast to PlatSignalHandler, so it must not be called through that type.
    if (kept.sa_flags & SA_SIGINFO)
        return reinterpret_cast<PlatSignalHandler>(reinterpret_cast<void (*)()>(kept.sa_sigaction));
    return kept.sa_handler;
}

int32_t plat_signal_raise(int32_t signal_number)
{
    return raise(signal_number) == 0 ? 0 : 1;
}
