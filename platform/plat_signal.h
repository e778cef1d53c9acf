// Signals: install a one-argument handler for a signal while keeping the
// whole action that was in force (so that putting it back restores a
// three-argument handler with its flags and mask intact), and raise a
// signal on the calling thread. Signal numbers are the host's; the ones the
// system names (4 illegal instruction, 8 arithmetic fault, 11 invalid
// access, 14 alarm) agree with it. Thread-safe as the host's calls are.
#pragma once

#include <cstdint>

using PlatSignalHandler = void (*)(int signal_number);

// The handler values with a meaning of their own.
inline const PlatSignalHandler PLAT_SIG_DFL = nullptr;
inline const PlatSignalHandler PLAT_SIG_IGN = reinterpret_cast<PlatSignalHandler>(1);
inline const PlatSignalHandler PLAT_SIG_ERR = reinterpret_cast<PlatSignalHandler>(-1);

// A whole signal action of the host, kept by value.
struct PlatSignalAction {
    alignas(8) unsigned char m_opaque[152];
};

// Installs handler (or PLAT_SIG_DFL / PLAT_SIG_IGN) for the signal; the
// action it replaces goes to previous (may be null). 0, or -1 with the
// host's error number for a signal that cannot be caught or does not exist.
[[nodiscard]] int32_t plat_signal_install(int32_t signal_number, PlatSignalHandler handler,
                                          PlatSignalAction* previous);
// Puts a kept action back exactly. 0 or -1.
[[nodiscard]] int32_t plat_signal_restore(int32_t signal_number, const PlatSignalAction* action);
// The handler word of a kept action, as the runtime's signal would report
// it (a three-argument handler's address for one that takes three).
[[nodiscard]] PlatSignalHandler plat_signal_action_handler(const PlatSignalAction* action);
// Raises the signal on the calling thread; 0, or non-zero when it cannot.
[[nodiscard]] int32_t plat_signal_raise(int32_t signal_number);
