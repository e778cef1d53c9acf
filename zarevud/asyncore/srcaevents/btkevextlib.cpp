// This module implements the registry of extension libraries and its sweep.
#include "zarevud/asyncore/srcaevents/btkevextlib.h"

#include "platform/plat_library.h"
#include "zarevud/asyncore/btk_asyncore.h"
#include "zarevud/asyncore/srcaevents/btkevhandler.h"
#include "zarevud/rtlcore/btk_libsctx.h"

namespace {

using IsUsedFn = int (*)();
using CleanupFn = void (*)(int);

// The shared lock when the module start has set it, else the record's own.
PlatCriticalSection* lock_of(btkEvCtxShared* shared)
{
    return shared->shared_lock != nullptr ? shared->shared_lock : &shared->section;
}

// Runs with the registry lock held, so that lock comes first and a library's section second. The
// section is only tried, because waiting for a long user here would also hold up registration and
// the rest of the sweep.
void sweep_one(btkDlExtLibrary* library)
{
    if (!plat_critical_section_try_enter(&library->section))
        return; // busy: next time
    if (library->module != nullptr) {
        auto is_used = reinterpret_cast<IsUsedFn>(plat_library_symbol(library->module, "DlExt_IsUsed"));
        // The one-shot test is reached only after the library has answered 0. A library that does
        // not export the query is left loaded.
        if (is_used != nullptr && is_used() == 0 && btk_process_once_begin(true)) {
            auto cleanup = reinterpret_cast<CleanupFn>(plat_library_symbol(library->module, "DlExt_Cleanup"));
            if (cleanup != nullptr)
                cleanup(0);
            // A library marked to stay keeps its module, so later sweeps can clean it up again.
            if (!library->keep_loaded) {
                (void)plat_library_free(library->module);
                // The entry stays in the array; the null module makes later sweeps pass over it.
                library->module = nullptr;
            }
        }
    }
    plat_critical_section_leave(&library->section);
}

bool on_tick(btkEvBaseHandler* handler, int32_t, int64_t, btkNtfRecord*, int64_t)
{
    btk_dlext_sweep(reinterpret_cast<btkEvCtxShared*>(handler->UserData()));
    return true;
}

} // namespace

bool btk_dlext_register(btkEvCtxShared* shared, btkDlExtLibrary* library)
{
    PlatCriticalSection* lock = lock_of(shared);
    plat_critical_section_enter(lock);
    const bool added = btk_ev_array_append(&shared->arrays[0], library);
    plat_critical_section_leave(lock);
    return added;
}

void btk_dlext_sweep(btkEvCtxShared* shared)
{
    if (shared == nullptr)
        return;
    PlatCriticalSection* lock = lock_of(shared);
    plat_critical_section_enter(lock);
    for (int32_t i = 0; i < shared->arrays[0].count; ++i)
        if (shared->arrays[0].items[i] != nullptr)
            sweep_one(static_cast<btkDlExtLibrary*>(shared->arrays[0].items[i]));
    plat_critical_section_leave(lock);
}

btkEvTimer* btk_dlext_timer_create(btkEvCtxShared* shared)
{
    const btkTimeValue two_seconds{2, 0};
    btkEvTimer* timer = nullptr;
    // No release function is given, so shared must outlive the timer. NewTimer refuses an out
    // pointer that is not null.
    if (!btkEv::NewTimer(&timer, &two_seconds, on_tick, shared, nullptr, 0, 1))
        return nullptr;
    // Zero selects the record's own time-out, so the first sweep is due two seconds from now, not
    // at once.
    const btkTimeValue zero{0, 0};
    (void)btkEv::Arm(timer, &zero, false);
    return timer;
}
