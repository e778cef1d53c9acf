// Validation of kept folder listings for the local file-system kinds. A
// listing is trusted only on drives that read as NTFS (dkafs_drives.cpp)
// and only while the folder has not changed: mode 2 (the product's)
// compares the folder's last-write time with the one read at listing and
// refuses folders written in the last 2 seconds (30 on remote mounts, with
// the server's clock offset), since a change within the clock's resolution
// would go unnoticed; mode 1 keeps a change-notification handle per folder.
#include "coretools/files/dkafs.h"

#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_mbconv.h"
#include "coretools/services/ct_printf.h"
#include "coretools/files/dka_dir.h"
#include "coretools/files/internal/dka_internal.h"
#include "coretools/files/internal/dkafs_dir.h"
#include "platform/plat_dirwatch.h"
#include "platform/plat_time.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

#include <cstring>
#include <ctime>
#include <vector>

namespace {

// Decides whether a folder listing may be kept and later whether it still holds.
// dkafs_dir_cache_register runs when a listing is made and hands back a notification handle or a
// write time, depending on the mode; dkafs_dir_cache_still_valid later checks that same evidence.
// The two methods at the end adapt these path-based functions to the location registry's
// arguments. The shared state is the mode, which must be the same at both moments, and a table of
// server clock offsets guarded by a mutex.
constexpr uint32_t CHANGE_FILTER = 0x11F;
constexpr uint64_t LOCAL_WINDOW = 20000000; // 2 s in file-time units
constexpr uint64_t REMOTE_WINDOW = 300000000; // 30 s
// The 11644473600 seconds between 1601 and 1970, times 10000000 units of 100 ns per second.
constexpr int64_t UNIX_EPOCH_IN_FILE_TIME = 116444736000000000;

int32_t s_mode = 2;

struct RemoteTime {
    char server[260];
    int32_t status; // of the time-of-day call, 0 success
    int64_t offset; // server time minus local time, file-time units
};

// One entry per server, added at the first question and kept, failures included, so a server that
// gave no time is not asked again.
std::vector<RemoteTime> s_remote_times; // sorted by server name

thrMutex* remote_time_lock()
{
    static thrMutex* const s_lock = dka_make_mutex(0);
    return s_lock;
}

uint64_t as_u64(PlatFileTime time)
{
    // The cast comes before the shift because shifting a 32-bit value by 32 is undefined. High 1
    // and low 5 give 4294967301.
    return (static_cast<uint64_t>(time.high) << 32) | time.low;
}

uint64_t now_file_time()
{
    PlatFileTime now{};
    plat_get_system_time_as_file_time(&now);
    return as_u64(now);
}

bool folder_last_write(const char* folder, PlatFileTime* time)
{
    // No access right is requested, as only the time is read. In the Win32 call this follows, a
    // folder can be opened only with the backup-semantics flag.
    PlatHandle handle = plat_create_file_a(folder, 0, 0, nullptr, PLAT_OPEN_EXISTING, PLAT_FILE_FLAG_BACKUP_SEMANTICS,
                                           nullptr);
    if (handle == PLAT_INVALID_HANDLE_VALUE)
        return false;
    const bool ok = plat_get_file_time(handle, nullptr, nullptr, time) != 0;
    plat_close_handle(handle);
    return ok;
}

void print_time_line(const char* folder, const char* label, uint64_t time)
{
    // For a time 15000000 units past the epoch, seconds becomes 1 and milliseconds 1500 % 1000 =
    // 500.
    const int64_t ticks = static_cast<int64_t>(time) - UNIX_EPOCH_IN_FILE_TIME;
    const int64_t seconds = ticks / 10000000;
    const int milliseconds = static_cast<int>((ticks / 10000) % 1000);
    struct tm fields {};
    if (!plat_time_breakdown(seconds, false, &fields))
        return;
    ct_printf("nt_cache> %s %s %d/%d/%d %02d:%02d:%02d:%03d\n", folder, label, fields.tm_mon + 1, fields.tm_mday,
              fields.tm_year + 1900, fields.tm_hour, fields.tm_min, fields.tm_sec, milliseconds);
}

// True when the write lies within the window before the reference time, bounds included. Locally,
// a write 1.5 s ago gives 15000000, within 20000000, and is too recent; one 3 s ago gives 30000000
// and is not.
bool too_recent(const char* folder, PlatFileTime written)
{
    uint64_t window = LOCAL_WINDOW;
    int64_t offset = 0;
    if (folder[0] == '\\' || dkafs_drive_is_remote(folder)) {
        window = REMOTE_WINDOW;
        // Without the server's clock the age cannot be judged, so the listing is refused. A path
        // starting with a backslash gets no offset and therefore always ends here.
        if (!dkafs_remote_time_offset(folder, &offset)) {
            if (dka_dir_cache_debug())
                ct_printf("nt_cache> can't get remote system time for %s\n", folder);
            return true;
        }
    }
    // A negative offset wraps when cast, and the unsigned addition wraps back, so a server clock
    // behind the local one is subtracted correctly.
    const uint64_t reference = now_file_time() + static_cast<uint64_t>(offset);
    const uint64_t difference = reference - as_u64(written);
    const bool recent = difference <= window;
    if (dka_dir_cache_debug()) {
        print_time_line(folder, recent ? "TOO RECENT" : "NOT TOO RECENT", as_u64(written));
        if (recent)
            print_time_line("", "(adjusted local time)", reference);
    }
    return recent;
}

} // namespace

int32_t dkafs_dir_cache_mode()
{
    return s_mode;
}

// Returns the former mode so that a caller can restore it. Notification handles are closed only
// while the mode is 1, so release them before switching away.
int32_t dkafs_dir_cache_set_mode(int32_t mode)
{
    const int32_t previous = s_mode;
    s_mode = mode;
    return previous;
}

int32_t dkafs_dir_cache_eligible_path(const char* folder)
{
    if (s_mode == 0 || folder == nullptr)
        return 0;
    return dkafs_drive_eligible(dkafs_path_drive_entry(folder), s_mode);
}

// *handle is written only in mode 1 and *time only on the write-time path, so the caller should
// initialise both. A handle delivered here belongs to the caller until dkafs_dir_cache_still_valid
// or nt_directory_cache_invalidate closes it.
void dkafs_dir_cache_register(const char* folder, int32_t* eligible, PlatHandle* handle, PlatFileTime* time)
{
    *eligible = 0;
    if (s_mode == 0)
        return;
    *eligible = dkafs_dir_cache_eligible_path(folder);
    if (*eligible == 0)
        return;
    if (s_mode == 1) {
        *handle = plat_find_first_change_notification_a(folder, 0, CHANGE_FILTER);
        *eligible = *handle != PLAT_INVALID_HANDLE_VALUE ? 1 : 0;
        return;
    }
    *eligible = folder_last_write(folder, time) && !too_recent(folder, *time) ? 1 : 0;
}

// Returns 1 while the listing holds. In mode 1 the handle must be open and not signalled; in mode
// 2 the write time must be equal, so a time set back counts as a change too, and a folder that
// cannot be opened is stale.
int32_t dkafs_dir_cache_still_valid(const char* folder, int32_t close, PlatHandle* handle, PlatFileTime time)
{
    bool current = false;
    if (s_mode == 1) {
        current = handle != nullptr && *handle != PLAT_INVALID_HANDLE_VALUE &&
                  plat_change_notification_signalled(*handle) == 0;
        // A signalled handle has done its work. Storing the invalid value after closing keeps a
        // later invalidate from closing it twice.
        if (!current && close && handle != nullptr && *handle != PLAT_INVALID_HANDLE_VALUE) {
            plat_find_close_change_notification(*handle);
            *handle = PLAT_INVALID_HANDLE_VALUE;
        }
    } else if (s_mode == 2) {
        PlatFileTime now{};
        current = folder_last_write(folder, &now) && as_u64(now) == as_u64(time);
    } else {
        return 0;
    }
    if (dka_dir_cache_debug())
        ct_printf(current ? "nt_cache> %s OK\n" : "nt_cache> %s STALE\n", folder);
    return current ? 1 : 0;
}

// Returns 1 only when a handle was really closed. Outside mode 1 there is none to release, and a
// repeated call finds the invalid value and does nothing.
int32_t nt_directory_cache_invalidate(PlatHandle* handle)
{
    if (s_mode != 1 || handle == nullptr || *handle == PLAT_INVALID_HANDLE_VALUE)
        return 0;
    if (*handle == nullptr) {
        dbg_info_msg("nt_directory_cache_invalidate", "unexpected NULL");
        *handle = PLAT_INVALID_HANDLE_VALUE;
        return 0;
    }
    plat_find_close_change_notification(*handle);
    *handle = PLAT_INVALID_HANDLE_VALUE;
    return 1;
}

int32_t dkafs_remote_time_offset(const char* folder, int64_t* offset)
{
    if (folder == nullptr || folder[0] == '\\')
        return 0;
    const DkafsDriveEntry* entry = dkafs_path_drive_entry(folder);
    if (entry == nullptr)
        return 0;
    const bool locked = thrIsThreadSafe() != 0;
    // The lock stays held during the network request, so other threads asking for an offset wait,
    // and two threads cannot enter the same server twice.
    if (locked)
        thrMutexLock(remote_time_lock());
    size_t at = 0;
    // Stops at the match or at the place where the server belongs, so inserting there keeps the
    // table sorted.
    while (at < s_remote_times.size() && std::strcmp(s_remote_times[at].server, entry->info.server) < 0)
        ++at;
    if (at == s_remote_times.size() || std::strcmp(s_remote_times[at].server, entry->info.server) != 0) {
        RemoteTime made{};
        std::snprintf(made.server, sizeof made.server, "%s", entry->info.server);
        char16_t unc[DKA_NAME_MAX + 2] = u"\\\\";
        uint8_t* buffer = nullptr;
        // A server named "files" is asked as "\\files". A name that is too long or cannot be
        // converted gets status 1, which is remembered like a failed call.
        made.status = std::strlen(entry->info.server) < DKA_NAME_MAX - 3 && ct_strtows(unc + 2, entry->info.server)
                          ? static_cast<int32_t>(btk_NetRemoteTOD(unc, &buffer))
                          : 1;
        if (made.status == 0 && buffer != nullptr) {
            const auto* info = reinterpret_cast<const PlatTimeOfDayInfo*>(buffer);
            // Converts seconds since 1970 to file time so that it can be set against the local
            // clock; 0 elapsed seconds give exactly UNIX_EPOCH_IN_FILE_TIME.
            const int64_t server_time =
                (static_cast<int64_t>(info->elapsed_seconds) + 11644473600LL) * 10000000LL;
            made.offset = server_time - static_cast<int64_t>(now_file_time());
        }
        btk_NetApiBufferFree(buffer);
        s_remote_times.insert(s_remote_times.begin() + static_cast<std::ptrdiff_t>(at), made);
    }
    // Copied while the lock is held, because an insert by another thread can move the elements.
    const RemoteTime found = s_remote_times[at];
    if (locked)
        thrMutexUnlock(remote_time_lock());
    if (found.status != 0)
        return 0;
    *offset = found.offset;
    return 1;
}

int dkafs_dir_cache_eligible_method(dka* object, void* path_arg)
{
    const auto* path = static_cast<const char16_t*>(path_arg);
    // Refuses an empty path and one whose first character is not ASCII.
    if (path == nullptr || path[0] == 0 || path[0] > 0x7F)
        return 0;
    if (object != nullptr && object->ranges[DKA_LOC2].end - object->ranges[DKA_LOC2].start == 1 &&
        object->name[object->ranges[DKA_LOC2].start] == u'/')
        return 0; // the drives pseudo-folder
    char narrow[DKA_LONG_NAME_MAX];
    if (dka_wide_length(path) >= DKA_NAME_MAX || ct_wstostr(narrow, path) == nullptr)
        return 0;
    return dkafs_dir_cache_eligible_path(narrow);
}

// Returns 1 when the listing must be dropped and 0 when it may be used. A record that was not
// eligible at listing time has no evidence to check and is invalid at once.
int dkafs_dir_cache_invalid_method(dka*, dka_stream* stream, void* path_arg)
{
    auto* record = stream != nullptr ? static_cast<DkafsDirRecord*>(stream->file) : nullptr;
    if (record == nullptr)
        return DKA_BAD_ARGUMENT;
    const auto* path = static_cast<const char16_t*>(path_arg);
    if (record->eligible) {
        char narrow[DKA_LONG_NAME_MAX];
        if (path == nullptr || dka_wide_length(path) >= DKA_NAME_MAX || ct_wstostr(narrow, path) == nullptr)
            return 0;
        // The eligible flag is non-zero here and doubles as the close request, so a signalled
        // handle is already closed when the invalidate call below runs.
        if (dkafs_dir_cache_still_valid(narrow, record->eligible, &record->change, record->last_write))
            return 0;
    }
    nt_directory_cache_invalidate(&record->change);
    return 1;
}
