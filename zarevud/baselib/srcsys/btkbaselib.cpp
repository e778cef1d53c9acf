// This module implements the base library's counted start and end, its
// replaceable operations, the system-time hooks and its table of file
// streams.
#include "zarevud/baselib/srcsys/btkbaselib.h"

#include <cstdlib>

#include "platform/plat_library.h"
#include "platform/plat_time.h"
#include "zarevud/baselib/srclog/btksbrecorder.h"
#include "zarevud/baselib/srcsys/btkbasecase.h"
#include "zarevud/baselib/btkcountedstart.h"
#include "zarevud/rtlcore/btk_dlm.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/btk_sysinfo.h"
#include "zarevud/rtlcore/srcmtbase/btk_atomic.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

namespace {

// Keeps a table of replaceable operations matched to what the process has loaded, behind a
// use-counted start and end. At load the case slots hold lazy entries; a first call through one
// runs the start, which installs the C runtime defaults, subscribes to the i18n module and picks a
// clock, and the call then goes on through the slot. Module callbacks rewrite slots as modules
// come and go. The end drops the subscriptions and puts the lazy entries back, so the cycle can
// repeat.
constexpr uint64_t FILETIME_1970 = 116444736000000000ULL;
constexpr int32_t CORES_FOR_ASYNCORE_CLOCK = 2;

btkCountedStart s_counted;
// Registration identifiers, -1 when not registered or already used.
int32_t s_i18n_attach_id = -1;
int32_t s_i18n_detach_id = -1;
int32_t s_asyncore_attach_id = -1;
int32_t s_asyncore_detach_id = -1;

using PreciseTimeFn = void(PlatFileTime*);
// Looked up by each start and left in place by the end. Null means the lookup found nothing, or no
// start has run yet.
PreciseTimeFn* s_precise_time = nullptr;

FILE* s_files[BTK_BASELIB_FILE_SLOTS] = {};

// ---- case operations ----

void set_default_case_ops()
{
    btkBaselibOps.mbs_lower_buf = btk_case_mbs_lower_buf;
    btkBaselibOps.mbs_lower_alloc = btk_case_mbs_lower_alloc;
    btkBaselibOps.mbs_upper_buf = btk_case_mbs_upper_buf;
    btkBaselibOps.mbs_upper_alloc = btk_case_mbs_upper_alloc;
    btkBaselibOps.wide_lower_buf = btk_case_wide_lower_buf;
    btkBaselibOps.wide_lower_alloc = btk_case_wide_lower_alloc;
    btkBaselibOps.wide_upper_buf = btk_case_wide_upper_buf;
    btkBaselibOps.wide_upper_alloc = btk_case_wide_upper_alloc;
}

// Lazy entries of slots 1 to 8: start the base library, then go on through
// the slot, which the start has filled.
template <auto Slot, typename R, typename... Args>
R lazy_case(Args... args)
{
    // Init rather than Acquire, so that the use this call takes is given back by the exit list;
    // the caller of a case slot has no matching end to call.
    const int32_t status = btkBaselib_Init();
    // Read only after the start, because the start replaces the slot's content.
    auto* fn = btkBaselibOps.*Slot;
    // A start that another thread is still running has not filled the slot.
    if (fn == &lazy_case<Slot, R, Args...>)
        return status == E_OK ? E_IN_PROGRESS : status;
    // Reached whenever the slot no longer holds this lazy entry, whatever status the start gave.
    return fn(args...);
}

// The table as it is at load: the default time hook, and lazy entries that
// start the library in the case slots.
constexpr btkBaselibOpsTable initial_ops()
{
    return btkBaselibOpsTable{
        .system_time = btkDefaultSystemTime,
        .mbs_lower_buf = lazy_case<&btkBaselibOpsTable::mbs_lower_buf, int32_t, char*, size_t, size_t*, const char*, size_t>,
        .mbs_lower_alloc = lazy_case<&btkBaselibOpsTable::mbs_lower_alloc, int32_t, char**, size_t*, const char*, size_t>,
        .mbs_upper_buf = lazy_case<&btkBaselibOpsTable::mbs_upper_buf, int32_t, char*, size_t, size_t*, const char*, size_t>,
        .mbs_upper_alloc = lazy_case<&btkBaselibOpsTable::mbs_upper_alloc, int32_t, char**, size_t*, const char*, size_t>,
        .wide_lower_buf = lazy_case<&btkBaselibOpsTable::wide_lower_buf, int32_t, char16_t*, size_t, size_t*,
                                    const char16_t*, size_t>,
        .wide_lower_alloc = lazy_case<&btkBaselibOpsTable::wide_lower_alloc, int32_t, char16_t**, size_t*,
                                      const char16_t*, size_t>,
        .wide_upper_buf = lazy_case<&btkBaselibOpsTable::wide_upper_buf, int32_t, char16_t*, size_t, size_t*,
                                    const char16_t*, size_t>,
        .wide_upper_alloc = lazy_case<&btkBaselibOpsTable::wide_upper_alloc, int32_t, char16_t**, size_t*,
                                      const char16_t*, size_t>,
    };
}

// ---- module callbacks ----

void on_i18n_attach(const char*, void*, void* services, void*)
{
    const auto* table = static_cast<const BtkI18nServices*>(services);
    // A null table or version 0 leaves the defaults in the slots.
    if (table && table->version != 0) {
        btkBaselibOps.mbs_lower_buf = table->utf8_lower_buf;
        btkBaselibOps.mbs_lower_alloc = table->utf8_lower_alloc;
        btkBaselibOps.mbs_upper_buf = table->utf8_upper_buf;
        btkBaselibOps.mbs_upper_alloc = table->utf8_upper_alloc;
        btkBaselibOps.wide_lower_buf = table->wide_lower_buf;
        btkBaselibOps.wide_lower_alloc = table->wide_lower_alloc;
        btkBaselibOps.wide_upper_buf = table->wide_upper_buf;
        btkBaselibOps.wide_upper_alloc = table->wide_upper_alloc;
    }
    // The one-time registration is spent; -1 keeps unregister from passing the old identifier on.
    s_i18n_attach_id = -1;
}

void on_i18n_detach(const char*, void*, void*, void*)
{
    // The slots may still point at the module's own functions, so they go back to the defaults,
    // which need nothing from it.
    set_default_case_ops();
    s_i18n_detach_id = -1;
}

void on_asyncore_attach(const char*, void*, void* services, void*)
{
    const auto* table = static_cast<const btkAsyncoreServices*>(services);
    if (table && table->system_time)
        btkBaselibOps.system_time = table->system_time;
    s_asyncore_attach_id = -1;
}

void on_asyncore_detach(const char*, void*, void*, void*)
{
    // These callbacks are registered only when no precise clock was found, so the default is the
    // right hook to return to.
    btkBaselibOps.system_time = btkDefaultSystemTime;
    s_asyncore_detach_id = -1;
}

// A callback may run during its own registration (the module is there
// already) and mark its identifier used before the registration returns.
void register_once(int32_t* id, int32_t (*registration)(const char*, btk_dlm_once_fn, void*, btk_dlm_free_fn, int32_t*),
                   const char* name, btk_dlm_once_fn callback)
{
    *id = 0;
    // The 0 stored above is a marker. If the callback runs inside this call it writes -1, the test
    // below sees a non-zero value and the returned identifier is dropped; otherwise the 0 still
    // stands and the identifier is stored.
    const int32_t registered = registration(name, callback, nullptr, nullptr, nullptr);
    if (*id == 0)
        *id = registered;
}

void unregister(int32_t* id)
{
    if (*id != -1 && *id != 0)
        (void)btk_dlm_unregister_callback(*id);
    *id = -1;
}

int32_t baselib_start()
{
    (void)btk_rtl_init();
    // Must come before the registrations: if i18n is already attached, its callback runs at once,
    // and defaults set afterwards would overwrite the module's functions.
    set_default_case_ops();
    register_once(&s_i18n_attach_id, btk_dlm_on_attach, "i18n", on_i18n_attach);
    register_once(&s_i18n_detach_id, btk_dlm_on_detach, "i18n", on_i18n_detach);

    PlatLibrary* kernel = plat_library_find_loaded("kernel32.dll");
    s_precise_time = kernel ? reinterpret_cast<PreciseTimeFn*>(
                                  plat_library_symbol(kernel, "GetSystemTimePreciseAsFileTime"))
                            : nullptr;
    // The precise clock has priority. With it, the asyncore callbacks are not registered, so they
    // cannot replace the hook later.
    if (s_precise_time) {
        btkBaselibOps.system_time = btkPreciseSystemTime;
    } else {
        // Strictly more: with 2 cores the default hook stays, with 3 the asyncore module is
        // followed.
        if (btk_num_processor_cores() > CORES_FOR_ASYNCORE_CLOCK) {
            register_once(&s_asyncore_attach_id, btk_dlm_on_attach, "asyncore", on_asyncore_attach);
            register_once(&s_asyncore_detach_id, btk_dlm_on_detach, "asyncore", on_asyncore_detach);
        }
    }
    return btk_sb_init();
}

void baselib_end()
{
    btk_sb_term();
    // The callbacks are removed before the table is reset, so that a module attaching late cannot
    // write over the fresh lazy entries.
    unregister(&s_asyncore_detach_id);
    unregister(&s_asyncore_attach_id);
    unregister(&s_i18n_detach_id);
    unregister(&s_i18n_attach_id);
    // A later use starts the library again.
    btkBaselibOps = initial_ops();
    btk_rtl_term();
}

void term_at_exit()
{
    btkBaselib_Term();
}

}  // namespace

// Constant-initialised, so that a slot used during any static start-up is valid.
constinit btkBaselibOpsTable btkBaselibOps = initial_ops();

uint64_t btkDefaultSystemTime()
{
    PlatFileTime time{};
    btk_GetSystemTimeAsFileTime(&time);
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return (uint64_t(time.high) << 32) | time.low;
}

uint64_t btkPreciseSystemTime()
{
    // This function can be called directly, before a start has looked the pointer up.
    if (!s_precise_time)
        return btkDefaultSystemTime();
    PlatFileTime time{};
    s_precise_time(&time);
    return (uint64_t(time.high) << 32) | time.low;
}

uint64_t btk_get_system_filetime()
{
    return btkBaselibOps.system_time();
}

btkTimeValue btk_gettimeofday()
{
    const uint64_t since_1970 = btk_get_system_filetime() - FILETIME_1970;
    // For 12345678 units of 100 ns, the division gives 1 second and the remainder 2345678 gives
    // 234567 microseconds; the last 100-ns digit is cut off.
    return btkTimeValue{ int32_t(since_1970 / 10000000), int32_t(since_1970 % 10000000 / 10) };
}

int32_t btkBaselib_Acquire()
{
    return btkCountedStart_Acquire(s_counted, baselib_start);
}

int32_t btkBaselib_Init()
{
    const int32_t status = btkBaselib_Acquire();
    std::atexit(term_at_exit);
    return status;
}

void btkBaselib_Term()
{
    btkCountedStart_Release(s_counted, baselib_end);
}

int32_t btkBaselib_Status()
{
    return btkCountedStart_Status(s_counted);
}

int32_t btkBaselib_UseCount()
{
    return btk_load32_acquire(&s_counted.users);
}

FILE** btkBaselib_FileTable()
{
    return s_files;
}

void btkBaselib_ReleaseFiles()
{
    for (FILE*& file : s_files) {
        if (file != nullptr) {
            std::fclose(file);
            // Cleared so that a second run does not close the same stream again.
            file = nullptr;
        }
    }
}
