// Extension libraries: the libraries loaded into the process that offer
// "DlExt_IsUsed" and "DlExt_Cleanup" are kept in the shared record of the
// root event context (its first array, under its shared lock), and a
// 2-second timer of thread mode 1 sweeps them: each unused one is cleaned up
// and, unless marked to stay, unloaded.
#pragma once

#include "platform/plat_sync.h"

struct btkEvCtxShared;
struct PlatLibrary;
class btkEvTimer;

struct btkDlExtLibrary {
    PlatCriticalSection section; // held while the library is in use
    PlatLibrary* module;         // null once unloaded
    bool keep_loaded;
};

// Registers a library (the caller keeps the entry); false when out of memory.
bool btk_dlext_register(btkEvCtxShared* shared, btkDlExtLibrary* library);
// Visits every registered library: a busy one (its section taken) is
// skipped; one whose "DlExt_IsUsed" answers 0 gets "DlExt_Cleanup"(0) and,
// unless it stays, is unloaded and its module cleared, while no process-wide
// one-shot job (a module load or unload) runs.
void btk_dlext_sweep(btkEvCtxShared* shared);
// A 2-second timer of thread mode 1 that sweeps shared each time it fires,
// armed; null when it cannot be made.
[[nodiscard]] btkEvTimer* btk_dlext_timer_create(btkEvCtxShared* shared);
