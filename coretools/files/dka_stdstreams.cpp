// The shared standard-stream objects and changing the current directory.
// The standard output and error objects are made once (a failed creation
// is not repeated) and reopened when a caller closed them.
#include "coretools/files/dka_io.h"

#include "coretools/services/ct_mbconv.h"
#include "coretools/files/dka_component.h"
#include "coretools/files/dka_events.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "coretools/files/internal/dka_internal.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"

#include <unistd.h>

namespace {

struct StdObject {
    const char* name;
    dka* object;
    bool tried;
};

StdObject s_stdout{"stdio://out", nullptr, false};
StdObject s_stderr{"stdio://err", nullptr, false};

thrMutex* streams_lock()
{
    static thrMutex* const s_lock = dka_make_mutex(1);
    return s_lock;
}

dka* std_object(StdObject& entry)
{
    thrMutexGuard guard(streams_lock());
    if (!entry.tried) {
        entry.tried = true;
        entry.object = dka_fopen_path(entry.name, "w", DKA_VERSION_AS_NAMED);
    }
    if (entry.object != nullptr && !dka_is_open(entry.object))
        dka_fopen_str(entry.object, DKA_VERSION_AS_NAMED, "w");
    return entry.object;
}

// Asks the callbacks of a current-directory event; the object one of them
// answers with, else null.
dka* ask_cur_dir_event(int32_t event, dka* cur_dir)
{
    DkaEventLoop loop;
    dka_ctdka_loop_start(&loop, event);
    void* function = nullptr;
    void* data = nullptr;
    while (dka_ctdka_loop_next(&loop, &function, &data)) {
        dka* answer = nullptr;
        if (reinterpret_cast<DkaCurDirEventFn*>(function)(cur_dir, &answer, data) != 0 && answer != nullptr)
            return answer;
    }
    return nullptr;
}

} // namespace

dka* dka_stdout()
{
    return std_object(s_stdout);
}

dka* dka_stderr()
{
    return std_object(s_stderr);
}

dka* dka_cur_dir_from_events(dka* cur_dir)
{
    dka* answer = ask_cur_dir_event(DKA_EVENT_GET_CUR_DIR, cur_dir);
    return answer != nullptr ? answer : cur_dir;
}

int32_t dka_chdir(dka* directory)
{
    dka* replaced = ask_cur_dir_event(DKA_EVENT_CHDIR, dka_cur_dir_object());
    if (replaced != nullptr)
        directory = replaced;
    if (!dka_is_valid(directory) || !dka_is_dir(directory) || !dka_loc_can_be_cur_dir(directory))
        return DKA_INVALID;
    if (dka_is_reachable(directory) != 1)
        return DKA_NOT_PERMITTED;
    char16_t location[DKA_NAME_MAX];
    location[0] = 0;
    if (dka_get_location_string(directory, location, nullptr) != DKA_OK || location[0] == 0)
        return DKA_BAD_FORM;
    // Host paths carry no drive; a target on a drive letter names no drive
    // of this host, so the drive switch it needs fails.
    if (dka_has_component(directory, DKA_LOC2))
        return DKA_FAILED;
    char narrow[DKA_LONG_NAME_MAX];
    if (dka_wstrtos(location, narrow, sizeof narrow) != DKA_OK || chdir(narrow) != 0)
        return DKA_FAILED;
    dka* cur_dir = dka_get_cur_dir_object_made();
    if (cur_dir == nullptr)
        return DKA_NO_MEMORY;
    if (dka_is_full_path(directory))
        dka_copy(directory, cur_dir);
    else
        dka_reset_cur_dir_from_cwd(cur_dir);
    return DKA_OK;
}

int32_t dka_set_cur_dir(dka* directory)
{
    // Only the local file system has a working directory to change to; a
    // network or archive location would otherwise leave the process in
    // whatever its location string happens to name on this host.
    if (!dka_is_valid(directory) || !dka_is_loc_type(directory, DKA_LOC_STD_FS) || !dka_is_dir(directory))
        return DKA_INVALID;
    return dka_chdir(directory);
}
