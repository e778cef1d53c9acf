// This module implements the reader/writer locks: the lock module that
// chooses the back end once per process, btkSRWLock over the host's slim
// lock or the custom algorithm, and btkReRWLock, which always runs the
// custom algorithm. The custom algorithm builds a reader-preferring lock
// from two re-entrant critical sections and a manual-reset event, so the
// writing thread may lock again and read.
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"

#include "platform/plat_env.h"
#include "platform/plat_sync.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_dlm.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_fatal.h"
#include "zarevud/rtlcore/btk_thread_data.h"
#include "zarevud/rtlcore/srcmtbase/btk_atomic.h"
#include "zarevud/rtlcore/srcmtbase/internal/btk_sync_impl.h"

#include <cstdlib>
#include <cstring>
#include <new>

// A btkSRWLock settles its back end when it is built: BTK_SYNC_BUILTIN in its flags marks the
// native lock, and its record begins with a pointer to the API object that serves it, so later
// calls need only the handle. A btkReRWLock uses the same custom record but normally calls the
// algorithm directly. Where that algorithm takes both sections it takes reader_section first, and
// its event is set while no reader is inside. The native path keeps one extra piece of state, the
// exclusive bit in the handle's flags. Unlock takes no mode: it works out from this state which
// kind of lock it ends.
bool btk_srwlock_use_native = true;
const SRWLockCustomAPI* btk_srwlock_custom_api = nullptr;
// The address of this object also marks native records: srwlock_destroy compares a record's api
// pointer with it to tell them from custom ones.
const SRWLockNativeAPI btk_srwlock_native_api;
const ReRWLockCustomAPI btk_rerwlock_custom_api;

namespace {

constexpr char SRWLOCK_SOURCE[] = "zarevud\\rtlcore\\srcmtbase\\btksrwlock";
constexpr char RERWLOCK_SOURCE[] = "zarevud\\rtlcore\\srcmtbase\\btkrerwlock";

// Balances btk_srwlock_select_api against btk_srwlock_module_end. The static start and the first
// btkSRWLock bring it to 2, and the status falls back only when both references have been
// returned.
int32_t s_start_count = 0;
int32_t s_module_status = E_NOT_INITIALIZED;

// The lazy start that the first btkSRWLock runs.
struct LazyStart {
    int32_t (*start)();
    int32_t (*end)();
    int32_t status;
};
LazyStart s_lazy_start = {btk_srwlock_select_api, btk_srwlock_module_end, E_NOT_INITIALIZED};

void end_lazy_reference(void*)
{
    if (s_lazy_start.end)
        s_lazy_start.end();
}

// Runs from the btkSRWLock constructor because a static lock in another source file may be built
// before this file's own static initialiser has run.
void lazy_start()
{
    // The first run changes the status, so later constructors leave here without taking another
    // reference.
    if (s_lazy_start.status != E_NOT_INITIALIZED)
        return;
    if (s_lazy_start.start) {
        s_lazy_start.status = s_lazy_start.start();
        s_lazy_start.start = nullptr;
    }
    // The reference taken above is dropped when the module ends.
    if (btk_module_atexit(reinterpret_cast<const void*>(&btk_module_exit_stub), end_lazy_reference, nullptr) == 1)
        std::atexit(btk_module_exit_stub);
}

// Returns the reference taken by the static initialiser below; the lazy reference has its own exit
// handler.
void end_at_exit()
{
    btk_srwlock_module_end();
}

// The process's static initialisation starts the module before main.
const int s_module_started = (btk_srwlock_select_api(), std::atexit(end_at_exit));

// The flag word is read by every thread on every operation while the
// writer sets and clears BTK_SYNC_EXCLUSIVE in it.
uint64_t load_flags(const btk_sync_handle* handle)
{
    // Relaxed order is enough: a thread that unlocks already holds the lock, and acquiring the
    // lock has ordered its view of the exclusive bit.
    return __atomic_load_n(&handle->flags, __ATOMIC_RELAXED);
}

// Call this only once the exclusive lock is held. The atomic OR leaves the other flag bits as they
// are.
void set_exclusive(btk_sync_handle* handle)
{
    __atomic_fetch_or(&handle->flags, BTK_SYNC_EXCLUSIVE, __ATOMIC_RELAXED);
}

void clear_exclusive(btk_sync_handle* handle)
{
    __atomic_fetch_and(&handle->flags, ~BTK_SYNC_EXCLUSIVE, __ATOMIC_RELAXED);
}

// The record must be a native one; its native pointer leads to the slim lock whether that lies
// behind the record or in its own allocation.
PlatSrwLock* slim_lock_of(void* record)
{
    return static_cast<PlatSrwLock*>(static_cast<btk_sync_backend*>(record)->native);
}

// The custom algorithm. The counts are read outside reader_section by the
// writer and by Unlock, hence the atomic accesses.

// The writing thread's read lock counts as one more write lock. Taking
// reader_section while holding writer_section would invert the order in
// which a first reader takes the two, and dead-lock against one. Holding
// writer_section with a depth above 0 proves the caller is the writer.
bool read_as_writer(btk_rwlock_custom* lock)
{
    // Failure means another thread is in the section, so the caller cannot be the writer. Success
    // means the section was free or already the caller's, which the depth then tells apart.
    if (!plat_critical_section_try_enter(&lock->writer_section))
        return false;
    if (btk_load32_acquire(&lock->writer_depth) > 0) {
        // The section stays entered one level deeper, and custom_unlock undoes both. WriteLock,
        // ReadLock, Unlock, Unlock takes the depth through 1, 2, 1, 0.
        btk_atomic_inc32(&lock->writer_depth);
        return true;
    }
    plat_critical_section_leave(&lock->writer_section);
    return false;
}

void custom_read_lock(btk_rwlock_custom* lock)
{
    if (read_as_writer(lock))
        return;
    // A first reader keeps this section while it waits for a writer, so later readers queue here
    // and cannot slip in on a count that is already above 0.
    plat_critical_section_enter(&lock->reader_section);
    if (btk_atomic_inc32(&lock->readers) == 1) {
        // The first reader waits for a writer inside.
        plat_critical_section_enter(&lock->writer_section);
        // Resetting under writer_section settles the race with a writer. One that got the section
        // first finds the event still set and goes in although readers is already 1; one that
        // comes later finds it reset and waits.
        plat_event_reset(lock->no_readers_event);
        // Readers do not hold this section while inside. A writer can then take it and wait on the
        // event, while further readers, who see a count of 2 or more, pass without touching it.
        plat_critical_section_leave(&lock->writer_section);
    }
    plat_critical_section_leave(&lock->reader_section);
}

bool custom_try_read_lock(btk_rwlock_custom* lock)
{
    if (read_as_writer(lock))
        return true;
    plat_critical_section_enter(&lock->reader_section);
    if (btk_atomic_inc32(&lock->readers) == 1) {
        if (!plat_critical_section_try_enter(&lock->writer_section)) {
            // The count goes back without setting the event, since this attempt never reset it.
            btk_atomic_dec32(&lock->readers);
            plat_critical_section_leave(&lock->reader_section);
            return false;
        }
        plat_event_reset(lock->no_readers_event);
        plat_critical_section_leave(&lock->writer_section);
    }
    plat_critical_section_leave(&lock->reader_section);
    return true;
}

void custom_write_lock(btk_rwlock_custom* lock)
{
    // Held through the wait and until the matching unlock, which keeps other writers out. A thread
    // that has only a read lock must not call this: it would wait for its own count to drop.
    plat_critical_section_enter(&lock->writer_section);
    if (btk_load32_acquire(&lock->readers) > 0)
        (void)plat_event_wait(lock->no_readers_event, PLAT_INFINITE);
    // Raised only after the wait. If it were raised earlier, the readers still leaving would see a
    // depth above 0 in custom_unlock and take the writer's branch.
    btk_atomic_inc32(&lock->writer_depth);
}

bool custom_try_write_lock(btk_rwlock_custom* lock)
{
    if (!plat_critical_section_try_enter(&lock->writer_section))
        return false;
    // A count above 0 does not always mean a reader is inside: a first reader still blocked on
    // writer_section is counted too. The zero-timeout wait tells them apart, because in that case
    // the event is still set.
    if (btk_load32_acquire(&lock->readers) <= 0 ||
        plat_event_wait(lock->no_readers_event, 0) == PLAT_WAIT_OBJECT_0) {
        btk_atomic_inc32(&lock->writer_depth);
        return true;
    }
    plat_critical_section_leave(&lock->writer_section);
    return false;
}

void custom_unlock(btk_rwlock_custom* lock)
{
    // Readers and a writer are never inside together, so a depth above 0 means that the caller is
    // the writer.
    if (btk_load32_acquire(&lock->writer_depth) > 0) {
        // The depth must drop before the section is left. Otherwise the next thread to enter could
        // find the old depth in read_as_writer and take itself for the writer.
        btk_atomic_dec32(&lock->writer_depth);
        plat_critical_section_leave(&lock->writer_section);
        return;
    }
    plat_critical_section_enter(&lock->reader_section);
    // The event is set inside reader_section so that it cannot land after the next first reader's
    // reset and let a writer in beside that reader.
    if (btk_atomic_dec32(&lock->readers) == 0)
        plat_event_set(lock->no_readers_event);
    plat_critical_section_leave(&lock->reader_section);
}

// No thread may still hold the lock or wait for it. With BTK_SYNC_SHARED_STORAGE the sections and
// the event are released but the record's memory is left alone.
void custom_destroy(btk_rwlock_custom* lock, uint64_t flags)
{
    plat_critical_section_delete(&lock->reader_section);
    plat_critical_section_delete(&lock->writer_section);
    plat_event_close(lock->no_readers_event);
    if (!(flags & BTK_SYNC_SHARED_STORAGE))
        btk_pvt_free(lock);
}

// Builds a custom record into handle; E_OK, E_NO_MEMORY or E_SYSTEM_ERROR.
int32_t build_custom(btk_sync_handle* handle, const RWLockAPI* api, uint32_t options)
{
    auto* lock = static_cast<btk_rwlock_custom*>(btk_pvt_alloc(sizeof(btk_rwlock_custom)));
    if (!lock)
        return E_NO_MEMORY;
    plat_critical_section_init(&lock->reader_section);
    plat_critical_section_init(&lock->writer_section);
    // Manual reset keeps the event set after a wait, so a nested write lock does not use it up. It
    // starts set because no reader is inside yet.
    lock->no_readers_event = plat_event_create(PLAT_EVENT_MANUAL_RESET | PLAT_EVENT_INITIAL_SET);
    if (!lock->no_readers_event) {
        plat_critical_section_delete(&lock->reader_section);
        plat_critical_section_delete(&lock->writer_section);
        btk_pvt_free(lock);
        return E_SYSTEM_ERROR;
    }
    lock->readers = 0;
    lock->writer_depth = 0;
    lock->api = api;
    // The handle is touched only from here on, so a failed build leaves object null and adds no
    // success bits.
    handle->object = lock;
    handle->flags |= btk_sync_success_bits(options);
    return E_OK;
}

int32_t build_native(btk_sync_handle* handle, uint32_t options)
{
    const bool apart = (options & BTK_SYNC_APART) != 0;
    // One allocation holds the record with the slim lock right behind it, unless BTK_SYNC_APART
    // asks for a separate one.
    const size_t size = sizeof(btk_sync_backend) + (apart ? 0 : sizeof(PlatSrwLock));
    auto* record = static_cast<btk_sync_backend*>(btk_pvt_alloc(size));
    if (!record)
        return E_NO_MEMORY;
    if (apart) {
        record->native = btk_pvt_alloc(sizeof(PlatSrwLock));
        if (!record->native) {
            btk_pvt_free(record);
            return E_NO_MEMORY;
        }
        record->release = btk_pvt_free;
    } else {
        record->native = reinterpret_cast<unsigned char*>(record) + sizeof(btk_sync_backend);
        // The lock goes away with the record, so there is nothing to release on its own.
        record->release = nullptr;
    }
    plat_srwlock_init(static_cast<PlatSrwLock*>(record->native));
    record->api = static_cast<const RWLockAPI*>(&btk_srwlock_native_api);
    handle->object = record;
    handle->flags |= btk_sync_success_bits(options);
    return E_OK;
}

// The back-end object every reader/writer record starts with.
const RWLockAPI* api_of(const btk_sync_handle* handle)
{
    return handle->object ? *static_cast<const RWLockAPI* const*>(handle->object) : nullptr;
}

void native_unlock(btk_sync_handle* handle)
{
    PlatSrwLock* lock = slim_lock_of(handle->object);
    if (load_flags(handle) & BTK_SYNC_EXCLUSIVE) {
        // The bit is cleared while the lock is still held. After the release a new writer could
        // already have set it, and a late clear would make that writer's Unlock release a shared
        // lock.
        clear_exclusive(handle);
        plat_srwlock_release_exclusive(lock);
    } else {
        plat_srwlock_release_shared(lock);
    }
}

// Destroy shared by both back ends of btkSRWLock.
void srwlock_destroy(void* record, uint64_t flags)
{
    if (!record)
        return;
    // The choice rests on the record's own api pointer, not on BTK_SYNC_BUILTIN, so both API
    // objects can share this function.
    if (static_cast<btk_sync_backend*>(record)->api == static_cast<const RWLockAPI*>(&btk_srwlock_native_api)) {
        auto* backend = static_cast<btk_sync_backend*>(record);
        // A separately allocated lock is freed only for a handle that is both owned and valid, and
        // before the record, which holds the pointers needed to do it.
        if ((flags & BTK_SYNC_OWNED) && (flags & BTK_SYNC_VALID) && backend->release)
            backend->release(backend->native);
        if (!(flags & BTK_SYNC_SHARED_STORAGE))
            btk_pvt_free(backend);
        return;
    }
    custom_destroy(static_cast<btk_rwlock_custom*>(record), flags);
}

// A btkReRWLock in direct form is refused; true when the handle may go on.
bool rerwlock_usable(const btk_sync_handle* handle, const char* function, int32_t line)
{
    // If btk_fatal returns, the false result makes the caller skip the operation.
    if (!(load_flags(handle) & BTK_SYNC_DIRECT))
        return true;
    btk_fatal(nullptr, function, RERWLOCK_SOURCE, line);
    return false;
}

} // namespace

int32_t btk_srwlock_select_api()
{
    // Only the start that raises the count from 0 to 1 makes the choice; others just report the
    // current status.
    if (btk_atomic_inc32(&s_start_count) != 1)
        return s_module_status;
    s_module_status = E_IN_PROGRESS;
    // A restart after the module's end keeps the instance it made before.
    if (!btk_srwlock_custom_api)
        btk_srwlock_custom_api = new (std::nothrow) SRWLockCustomAPI();
    const char* choice = plat_env_get("BTK_USE_NATIVE_SRWLCK");
    // Only the exact value "f" selects the custom algorithm; an unset variable, "F" or "false"
    // keeps the native lock. Locks already built are unaffected, as each carries its back end.
    btk_srwlock_use_native = !(choice && std::strcmp(choice, "f") == 0);
    s_module_status = E_OK;
    return E_OK;
}

int32_t btk_srwlock_module_end()
{
    if (btk_atomic_dec32(&s_start_count) == 0)
        s_module_status = E_NOT_INITIALIZED;
    // The result is the same even while other references remain. The custom API object is kept,
    // since locks built with it may still be in use.
    return E_NOT_INITIALIZED;
}

btkSRWLock::btkSRWLock(uint32_t options)
{
    // Both fields are cleared first because the build functions OR bits into flags and leave
    // object untouched on failure.
    flags = 0;
    object = nullptr;
    lazy_start();
    // A failed construction leaves the handle invalid; the code is dropped.
    if (btk_srwlock_use_native) {
        flags = BTK_SYNC_BUILTIN;
        (void)build_native(this, options);
    } else {
        (void)build_custom(this, btk_srwlock_custom_api, options);
    }
}

btkSRWLock::~btkSRWLock()
{
    if (!(flags & BTK_SYNC_BUILTIN)) {
        const RWLockAPI* api = api_of(this);
        // An empty handle from a failed construction passes quietly; only a record without an API
        // object is reported.
        if (!api) {
            if (object)
                btk_fatal(nullptr, "btkSRWLock::~btkSRWLock", SRWLOCK_SOURCE, 177);
        } else {
            api->Destroy(object, flags);
        }
    } else {
        srwlock_destroy(object, flags);
    }
    // This comes last because srwlock_destroy needs the valid bit to decide whether to free a
    // separate lock.
    flags &= ~BTK_SYNC_VALID;
}

void btkSRWLock::ReadLock()
{
    // The native case skips the virtual call. It keeps no depth, so a thread must not lock again
    // while it holds the lock.
    if (load_flags(this) & BTK_SYNC_BUILTIN) {
        plat_srwlock_acquire_shared(slim_lock_of(object));
        return;
    }
    if (const RWLockAPI* api = api_of(this))
        api->ReadLock(object, this);
    else
        btk_fatal(nullptr, "btkSRWLock::ReadLock", SRWLOCK_SOURCE, 234);
}

void btkSRWLock::WriteLock()
{
    if (load_flags(this) & BTK_SYNC_BUILTIN) {
        plat_srwlock_acquire_exclusive(slim_lock_of(object));
        set_exclusive(this);
        return;
    }
    if (const RWLockAPI* api = api_of(this))
        api->WriteLock(object, this);
    else
        btk_fatal(nullptr, "btkSRWLock::WriteLock", SRWLOCK_SOURCE, 341);
}

void btkSRWLock::Unlock()
{
    if (load_flags(this) & BTK_SYNC_BUILTIN) {
        native_unlock(this);
        return;
    }
    if (const RWLockAPI* api = api_of(this))
        api->Unlock(object, this);
    else
        btk_fatal(nullptr, "btkSRWLock::Unlock", SRWLOCK_SOURCE, 448);
}

btkReRWLock::btkReRWLock(uint32_t options)
{
    flags = 0;
    object = nullptr;
    (void)build_custom(this, &btk_rerwlock_custom_api, options);
}

btkReRWLock::~btkReRWLock()
{
    if (rerwlock_usable(this, "btkReRWLock::~btkReRWLock", 185)) {
        // The bit works the other way round from btkSRWLock: clear means a direct call to the
        // custom algorithm, set means a call through the record's API object. The lock and unlock
        // methods follow the same rule.
        if (!(flags & BTK_SYNC_BUILTIN)) {
            if (object)
                custom_destroy(static_cast<btk_rwlock_custom*>(object), flags);
        } else if (const RWLockAPI* api = api_of(this)) {
            api->Destroy(object, flags);
        } else {
            btk_fatal(nullptr, "btkReRWLock::~btkReRWLock", RERWLOCK_SOURCE, 193);
        }
    }
    flags &= ~BTK_SYNC_VALID;
}

void btkReRWLock::ReadLock()
{
    if (!rerwlock_usable(this, "btkReRWLock::ReadLock", 244))
        return;
    if (!(load_flags(this) & BTK_SYNC_BUILTIN))
        custom_read_lock(static_cast<btk_rwlock_custom*>(object));
    else if (const RWLockAPI* api = api_of(this))
        api->ReadLock(object, this);
    else
        btk_fatal(nullptr, "btkReRWLock::ReadLock", RERWLOCK_SOURCE, 251);
}

void btkReRWLock::WriteLock()
{
    if (!rerwlock_usable(this, "btkReRWLock::WriteLock", 351))
        return;
    if (!(load_flags(this) & BTK_SYNC_BUILTIN))
        custom_write_lock(static_cast<btk_rwlock_custom*>(object));
    else if (const RWLockAPI* api = api_of(this))
        api->WriteLock(object, this);
    else
        btk_fatal(nullptr, "btkReRWLock::WriteLock", RERWLOCK_SOURCE, 358);
}

void btkReRWLock::Unlock()
{
    if (!rerwlock_usable(this, "btkReRWLock::Unlock", 458))
        return;
    if (!(load_flags(this) & BTK_SYNC_BUILTIN))
        custom_unlock(static_cast<btk_rwlock_custom*>(object));
    else if (const RWLockAPI* api = api_of(this))
        api->Unlock(object, this);
    else
        btk_fatal(nullptr, "btkReRWLock::Unlock", RERWLOCK_SOURCE, 465);
}

void SRWLockNativeAPI::ReadLock(void* record, btk_sync_handle*) const
{
    plat_srwlock_acquire_shared(slim_lock_of(record));
}

bool SRWLockNativeAPI::TryReadLock(void* record, btk_sync_handle*) const
{
    return plat_srwlock_try_acquire_shared(slim_lock_of(record));
}

void SRWLockNativeAPI::WriteLock(void* record, btk_sync_handle* handle) const
{
    plat_srwlock_acquire_exclusive(slim_lock_of(record));
    set_exclusive(handle);
}

bool SRWLockNativeAPI::TryWriteLock(void* record, btk_sync_handle* handle) const
{
    // A failed try must leave the flags alone, because the bit may belong to the writer now
    // inside.
    if (!plat_srwlock_try_acquire_exclusive(slim_lock_of(record)))
        return false;
    set_exclusive(handle);
    return true;
}

void SRWLockNativeAPI::Unlock(void*, btk_sync_handle* handle) const
{
    // The record comes from the handle here, so the handle passed in must be the one that owns the
    // record.
    native_unlock(handle);
}

void SRWLockNativeAPI::Destroy(void* record, uint64_t flags) const
{
    srwlock_destroy(record, flags);
}

template<typename Base>
void RWLockCustomOperations<Base>::ReadLock(void* record, btk_sync_handle*) const
{
    custom_read_lock(static_cast<btk_rwlock_custom*>(record));
}

template<typename Base>
bool RWLockCustomOperations<Base>::TryReadLock(void* record, btk_sync_handle*) const
{
    return custom_try_read_lock(static_cast<btk_rwlock_custom*>(record));
}

template<typename Base>
void RWLockCustomOperations<Base>::WriteLock(void* record, btk_sync_handle*) const
{
    custom_write_lock(static_cast<btk_rwlock_custom*>(record));
}

template<typename Base>
bool RWLockCustomOperations<Base>::TryWriteLock(void* record, btk_sync_handle*) const
{
    return custom_try_write_lock(static_cast<btk_rwlock_custom*>(record));
}

template<typename Base>
void RWLockCustomOperations<Base>::Unlock(void* record, btk_sync_handle*) const
{
    custom_unlock(static_cast<btk_rwlock_custom*>(record));
}

// The member bodies live in this source file, so a further base class needs its own instantiation
// here.
template class RWLockCustomOperations<SRWLockAPI>;
template class RWLockCustomOperations<ReRWLockAPI>;

void SRWLockCustomAPI::Destroy(void* record, uint64_t flags) const
{
    srwlock_destroy(record, flags);
}

void ReRWLockCustomAPI::Destroy(void* record, uint64_t flags) const
{
    // No check for a native record is needed, since btkReRWLock builds custom ones only.
    if (record)
        custom_destroy(static_cast<btk_rwlock_custom*>(record), flags);
}
