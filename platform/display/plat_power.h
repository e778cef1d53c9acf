// The system's sleep and wake notifications as Windows gives them: the
// login manager's PrepareForSleep signal on the system bus, heard only from
// the current owner of its name, becomes WM_POWERBROADCAST sent to the
// watching thread's top-level windows (PBT_APMSUSPEND before sleep,
// PBT_APMRESUMEAUTOMATIC after it). While watching, a "delay" inhibitor is
// held so that the windows answer a suspend before the machine sleeps.
// One watching thread per process; the bus connection is the layer's own.
#pragma once

#include <cstdint>

constexpr uintptr_t PLAT_PBT_APMQUERYSUSPEND = 0x0000;
constexpr uintptr_t PLAT_PBT_APMSUSPEND = 0x0004;
constexpr uintptr_t PLAT_PBT_APMRESUMECRITICAL = 0x0006;
constexpr uintptr_t PLAT_PBT_APMRESUMESUSPEND = 0x0007;
constexpr uintptr_t PLAT_PBT_APMRESUMEAUTOMATIC = 0x0012;

// Starts watching on the calling thread (its message waits read the bus):
// 1 when watching (also when it was already), 0 without a system bus.
int32_t plat_power_watch_start();
// Stops watching and closes the connection; the inhibitor goes with it.
void plat_power_watch_stop();
// 1 while the delay inhibitor is held (it is asked for asynchronously).
[[nodiscard]] int32_t plat_power_holds_inhibitor();
