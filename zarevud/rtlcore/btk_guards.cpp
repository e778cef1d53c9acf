// Scope guards.
#include "zarevud/rtlcore/btk_guards.h"

#include <cstdint>

#include "platform/plat_library.h"
#include "platform/plat_sync.h"
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"

// Releases two kinds of lock and a library handle through a pointer variable that is cleared
// afterwards, so that a repeated call finds null and returns.
void btk_srwlock_release_guard(btkSRWLock** holder)
{
    if (*holder == nullptr)
        return;
    (*holder)->Unlock();
    *holder = nullptr;
}

void btk_cs_release_guard(PlatCriticalSection** holder)
{
    if (*holder == nullptr)
        return;
    plat_critical_section_leave(*holder);
    *holder = nullptr;
}

void btk_free_library_handle(PlatLibrary** holder)
{
    PlatLibrary* library = *holder;
    if (library == nullptr)
        return;
    // All bits set skips the free but is still cleared from the holder below.
    if (reinterpret_cast<uintptr_t>(library) != UINTPTR_MAX)
        plat_library_free(library);
    *holder = nullptr;
}
