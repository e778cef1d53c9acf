// This module implements the handle life cycle shared by all
// synchronisation objects, the runtime mutex, the condition variable and
// the thread-local key. Records come from the private allocator.
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"

#include "platform/plat_sync.h"
#include "platform/plat_thread.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/srcmtbase/internal/btk_sync_impl.h"

#include <cstddef>
#include <cstdint>

// Each kind of object has a stateless back-end class, and the free functions pass handle->object
// into it as a raw word. For mutexes and condition variables that word points to a record holding
// the native pointer and its release function; for keys it is the index itself. The init functions
// write the handle's descriptive bits first and add the valid bit last, so a failed one leaves a
// handle that the destroy functions ignore. Destroy works from the flags: owned decides the fate
// of the native object, shared storage that of the record. A wait on a condition variable also
// reaches through the mutex handle to its critical section.
const ThrMutexAPI btk_thr_mutex_api;
const CondVariableAPI btk_cond_variable_api;
const TlsKeyAPI btk_tls_key_api;

namespace {

// Room for the record and, unless it lives apart, the native object.
template<typename Native>
size_t record_size(uint32_t options)
{
    // Must agree with attach_native, which puts an object that is not apart directly behind the
    // record. With 8-byte pointers the record takes 24 bytes, so the native object starts at byte
    // 24.
    return (options & BTK_SYNC_APART) ? sizeof(btk_sync_backend) : sizeof(btk_sync_backend) + sizeof(Native);
}

// Places the native object in the record or allocates it apart; false
// when the apart allocation fails.
template<typename Native>
bool attach_native(btk_sync_backend* record, const void* api, uint32_t options)
{
    record->api = api;
    if (options & BTK_SYNC_APART) {
        record->native = btk_pvt_alloc(sizeof(Native));
        record->release = btk_pvt_free;
        // On false the record is still allocated and belongs to the caller, which has to free it.
        return record->native != nullptr;
    }
    record->native = reinterpret_cast<unsigned char*>(record) + sizeof(btk_sync_backend);
    // A null release tells Destroy that the native memory goes with the record and must not be
    // freed separately.
    record->release = nullptr;
    return true;
}

btk_sync_backend* backend_of(const btk_sync_handle* handle)
{
    return static_cast<btk_sync_backend*>(handle->object);
}

template<typename Native>
Native* native_of(void* record)
{
    return static_cast<Native*>(static_cast<btk_sync_backend*>(record)->native);
}

bool valid_and_owned(uint64_t flags)
{
    // Both bits are needed: flags 0xE2 masked with 0xA0 give 0xA0 and pass, while 0xC2, valid but
    // not owned, gives 0x80 and fails.
    return (flags & (BTK_SYNC_VALID | BTK_SYNC_OWNED)) == (BTK_SYNC_VALID | BTK_SYNC_OWNED);
}

// The key's index lives in the handle's second word.
uint32_t index_of_word(const void* word)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(word));
}

uint32_t key_index_of(const btk_sync_handle* handle)
{
    return index_of_word(handle->object);
}

void* key_word(uint32_t index)
{
    // The index is widened to pointer size and stored as a plain number: index 5 becomes the
    // pointer value 5, which must never be dereferenced. index_of_word reverses this.
    return reinterpret_cast<void*>(static_cast<uintptr_t>(index));
}

btk_sync_handle* key_init(btk_sync_handle* handle, btk_tls_destructor_fn destructor, uint32_t options)
{
    // The apart bit is set whatever the options say, which lets btk_sync_set_owned later take
    // ownership away from a key handle.
    handle->flags = BTK_SYNC_BUILTIN | BTK_SYNC_DIRECT | BTK_SYNC_APART;
    // Stored before the allocation, so a failed creation leaves the out-of-indexes marker in the
    // handle instead of an old value.
    handle->object = key_word(PLAT_FLS_OUT_OF_INDEXES);
    const uint32_t index = plat_fls_alloc(destructor);
    if (index == PLAT_FLS_OUT_OF_INDEXES)
        return handle;
    handle->object = key_word(index);
    // With options 0 the flags go from 0x46 to 0xE6: valid and owned are added, apart was already
    // there.
    handle->flags |= btk_sync_success_bits(options);
    return handle;
}

void report(int32_t* error, int32_t code)
{
    if (error)
        *error = code;
}

} // namespace

int32_t btk_sync_is_valid(const btk_sync_handle* handle)
{
    return (handle->flags & BTK_SYNC_VALID) ? 1 : 0;
}

bool btk_sync_set_owned(btk_sync_handle* handle, bool owned)
{
    if (!(handle->flags & BTK_SYNC_VALID))
        return false;
    if (owned) {
        handle->flags |= BTK_SYNC_OWNED;
        return true;
    }
    // An object inside the record goes when the record goes, so ownership
    // of it cannot be given away.
    if (!(handle->flags & BTK_SYNC_APART))
        return false;
    // From here on destroy leaves the native object alone, so whoever took it over must delete and
    // release it.
    handle->flags &= ~BTK_SYNC_OWNED;
    return true;
}

btk_sync_handle* btk_mutex_init(btk_sync_handle* handle, uint32_t options)
{
    // Overwrites the handle without looking at its old contents, so a live handle must be
    // destroyed before it is initialised again.
    handle->flags = BTK_SYNC_BUILTIN;
    handle->object = nullptr;
    auto* record = static_cast<btk_sync_backend*>(btk_pvt_alloc(record_size<PlatCriticalSection>(options)));
    if (!record)
        return handle;
    if (!attach_native<PlatCriticalSection>(record, &btk_thr_mutex_api, options)) {
        btk_pvt_free(record);
        return handle;
    }
    plat_critical_section_init(static_cast<PlatCriticalSection*>(record->native));
    handle->object = record;
    // The valid bit comes only after the section is initialised and the record is in place; both
    // early returns leave object null and the bit clear.
    handle->flags |= btk_sync_success_bits(options);
    return handle;
}

btk_sync_handle* btk_mutex_init_wrap(btk_sync_handle* handle, PlatCriticalSection* section,
                                     btk_sync_release_fn release, uint32_t options)
{
    handle->flags = BTK_SYNC_BUILTIN;
    handle->object = nullptr;
    auto* record = static_cast<btk_sync_backend*>(btk_pvt_alloc(sizeof(btk_sync_backend)));
    if (!record)
        return handle;
    if (!section) {
        section = static_cast<PlatCriticalSection*>(btk_pvt_alloc(sizeof(PlatCriticalSection)));
        if (!section) {
            btk_pvt_free(record);
            return handle;
        }
        plat_critical_section_init(section);
        // Replaces the caller's release function, because this section came from the private
        // allocator and must go back there.
        release = btk_pvt_free;
    }
    record->api = &btk_thr_mutex_api;
    record->native = section;
    // May be null for a caller's section: an owning destroy then deletes the section but leaves
    // its memory to the caller.
    record->release = release;
    handle->object = record;
    // Apart is forced because the section never lies in the record. Options 0 give flags 0xE2, and
    // ownership can be handed over later.
    handle->flags |= btk_sync_success_bits(options | BTK_SYNC_APART);
    return handle;
}

btk_sync_handle* btk_mutex_new(int32_t* error)
{
    // Handle, record and section share one allocation, so there is only one failure to handle and
    // one block to free.
    struct Block {
        btk_sync_handle handle;
        btk_sync_backend record;
        PlatCriticalSection section;
    };
    auto* block = static_cast<Block*>(btk_pvt_alloc(sizeof(Block)));
    if (!block) {
        report(error, E_NO_MEMORY);
        return nullptr;
    }
    block->record.api = &btk_thr_mutex_api;
    block->record.native = &block->section;
    block->record.release = nullptr;
    plat_critical_section_init(&block->section);
    // Shared storage keeps Destroy from freeing the record, which is not an allocation of its own.
    // Without the apart bit, btk_sync_set_owned refuses to give up ownership.
    block->handle.flags = BTK_SYNC_BUILTIN | BTK_SYNC_SHARED_STORAGE | BTK_SYNC_OWNED | BTK_SYNC_VALID;
    block->handle.object = &block->record;
    report(error, E_OK);
    return &block->handle;
}

void btk_mutex_delete(btk_sync_handle** handle)
{
    if (!handle || !*handle)
        return;
    // The block survives this call thanks to its shared-storage bit, so it can be freed next. This
    // fits handles from btk_mutex_new, where the handle is the start of the block.
    btk_mutex_destroy(*handle);
    btk_pvt_free(*handle);
    *handle = nullptr;
}

int32_t btk_mutex_lock(btk_sync_handle* handle)
{
    // The valid bit is not checked here: the caller must pass a valid handle, since the back end
    // reads the native pointer through object.
    btk_thr_mutex_api.Lock(handle->object);
    return 0;
}

int32_t btk_mutex_unlock(btk_sync_handle* handle)
{
    btk_thr_mutex_api.Unlock(handle->object);
    return 0;
}

bool btk_mutex_trylock(btk_sync_handle* handle)
{
    return btk_thr_mutex_api.TryLock(handle->object);
}

PlatCriticalSection* btk_mutex_native(btk_sync_handle* handle)
{
    if (!(handle->flags & BTK_SYNC_VALID))
        return nullptr;
    return native_of<PlatCriticalSection>(handle->object);
}

void btk_mutex_destroy(btk_sync_handle* handle)
{
    // Only a valid handle still has a record: a second destroy must neither
    // delete the section again nor free the record twice.
    if (!(handle->flags & BTK_SYNC_VALID))
        return;
    // The flags are passed while the valid bit is still set; clearing it first would make
    // valid_and_owned fail and skip the deletion of the section.
    btk_thr_mutex_api.Destroy(backend_of(handle), handle->flags);
    handle->flags &= ~BTK_SYNC_VALID;
}

void ThrMutexAPI::Destroy(void* raw, uint64_t flags) const
{
    auto* record = static_cast<btk_sync_backend*>(raw);
    if (!record)
        return;
    if (valid_and_owned(flags) && record->native) {
        // Deletion has to precede the release, which gives up the memory the section lives in.
        plat_critical_section_delete(static_cast<PlatCriticalSection*>(record->native));
        if (record->release)
            record->release(record->native);
    }
    if (!(flags & BTK_SYNC_SHARED_STORAGE))
        btk_pvt_free(record);
}

void ThrMutexAPI::Lock(void* record) const
{
    plat_critical_section_enter(native_of<PlatCriticalSection>(record));
}

void ThrMutexAPI::Unlock(void* record) const
{
    plat_critical_section_leave(native_of<PlatCriticalSection>(record));
}

bool ThrMutexAPI::TryLock(void* record) const
{
    return plat_critical_section_try_enter(native_of<PlatCriticalSection>(record));
}

int32_t btk_cond_create(btk_sync_handle** out, uint32_t options)
{
    // The record must stay the last member: attach_native places the condition variable right
    // behind it, in the extra bytes requested below. With 8-byte pointers that is byte 40 of the
    // block.
    struct Block {
        btk_sync_handle handle;
        btk_sync_backend record;
    };
    const size_t size = sizeof(Block) + ((options & BTK_SYNC_APART) ? 0 : sizeof(PlatConditionVariable));
    auto* block = static_cast<Block*>(btk_pvt_alloc(size));
    if (!block)
        return E_NO_MEMORY;
    if (!attach_native<PlatConditionVariable>(&block->record, &btk_cond_variable_api, options)) {
        btk_pvt_free(block);
        return E_NO_MEMORY;
    }
    plat_condition_init(static_cast<PlatConditionVariable*>(block->record.native));
    block->handle.flags = BTK_SYNC_BUILTIN | BTK_SYNC_SHARED_STORAGE | btk_sync_success_bits(options);
    block->handle.object = &block->record;
    *out = &block->handle;
    return E_OK;
}

void btk_cond_signal(btk_sync_handle* handle)
{
    btk_cond_variable_api.Signal(handle->object);
}

void btk_cond_broadcast(btk_sync_handle* handle)
{
    btk_cond_variable_api.Broadcast(handle->object);
}

bool btk_cond_wait(btk_sync_handle* handle, btk_sync_handle* mutex)
{
    return btk_cond_variable_api.Wait(handle->object, mutex);
}

bool btk_cond_timedwait(btk_sync_handle* handle, btk_sync_handle* mutex, int32_t milliseconds)
{
    return btk_cond_variable_api.TimedWait(handle->object, mutex, milliseconds);
}

void btk_cond_destroy(btk_sync_handle* handle)
{
    if (!(handle->flags & BTK_SYNC_VALID))
        return;
    btk_cond_variable_api.Destroy(backend_of(handle), handle->flags);
    handle->flags &= ~BTK_SYNC_VALID;
}

void CondVariableAPI::Destroy(void* raw, uint64_t flags) const
{
    auto* record = static_cast<btk_sync_backend*>(raw);
    if (!record)
        return;
    // Nothing is deleted natively here, unlike for a mutex; only an object allocated apart has a
    // release function to call. This must run before the record is freed, as it reads from it.
    if (valid_and_owned(flags) && record->release)
        record->release(record->native);
    if (!(flags & BTK_SYNC_SHARED_STORAGE))
        btk_pvt_free(record);
}

bool CondVariableAPI::Wait(void* record, btk_sync_handle* mutex) const
{
    return TimedWait(record, mutex, -1);
}

bool CondVariableAPI::TimedWait(void* record, btk_sync_handle* mutex, int32_t milliseconds) const
{
    // A null mutex is tested first because btk_mutex_native reads the handle's flags; it returns
    // null itself for an invalid handle.
    PlatCriticalSection* section = mutex ? btk_mutex_native(mutex) : nullptr;
    if (!section)
        return false;
    // Any negative value means no limit, so the -1 from Wait becomes PLAT_INFINITE, while 250
    // stays 250 and 0 stays 0.
    const uint32_t timeout = milliseconds < 0 ? PLAT_INFINITE : static_cast<uint32_t>(milliseconds);
    return plat_condition_sleep_cs(native_of<PlatConditionVariable>(record), section, timeout);
}

void CondVariableAPI::Signal(void* record) const
{
    plat_condition_wake_one(native_of<PlatConditionVariable>(record));
}

void CondVariableAPI::Broadcast(void* record) const
{
    plat_condition_wake_all(native_of<PlatConditionVariable>(record));
}

btk_sync_handle* btk_tls_key_init(btk_sync_handle* handle, uint32_t options)
{
    return key_init(handle, nullptr, options);
}

btk_sync_handle* btk_tls_key_init_cb(btk_sync_handle* handle, btk_tls_destructor_fn destructor, uint32_t options)
{
    return key_init(handle, destructor, options);
}

btk_sync_handle* btk_tls_key_attach(btk_sync_handle* handle, uint32_t index, uint32_t options)
{
    handle->flags = BTK_SYNC_BUILTIN | BTK_SYNC_DIRECT;
    // With BTK_SYNC_NOT_OWNED the flags end as 0xC6, and destroy leaves the index to the module
    // that allocated it.
    if (!(options & BTK_SYNC_NOT_OWNED))
        handle->flags |= BTK_SYNC_OWNED;
    handle->flags |= BTK_SYNC_APART | BTK_SYNC_VALID;
    handle->object = key_word(index);
    return handle;
}

btk_sync_handle* btk_tls_key_new(btk_tls_destructor_fn destructor, int32_t* error)
{
    auto* handle = static_cast<btk_sync_handle*>(btk_pvt_alloc(sizeof(btk_sync_handle)));
    // A failed block allocation is turned into the out-of-indexes value, so the one test below
    // covers both failures and no index is taken without a handle to hold it.
    const uint32_t index = handle ? plat_fls_alloc(destructor) : PLAT_FLS_OUT_OF_INDEXES;
    if (index == PLAT_FLS_OUT_OF_INDEXES) {
        btk_pvt_free(handle);
        report(error, E_NO_MEMORY);
        return nullptr;
    }
    handle->flags = BTK_SYNC_BUILTIN | BTK_SYNC_DIRECT | BTK_SYNC_APART | BTK_SYNC_SHARED_STORAGE | BTK_SYNC_OWNED |
                    BTK_SYNC_VALID;
    handle->object = key_word(index);
    report(error, E_OK);
    return handle;
}

void* btk_tls_get(btk_sync_handle* handle)
{
    return btk_tls_key_api.GetValue(handle->object);
}

bool btk_tls_set(btk_sync_handle* handle, void* value)
{
    return btk_tls_key_api.SetValue(handle->object, value);
}

int32_t btk_tls_key_index(const btk_sync_handle* handle)
{
    if (!(handle->flags & BTK_SYNC_VALID))
        return -1;
    return static_cast<int32_t>(key_index_of(handle));
}

void btk_tls_key_destroy(btk_sync_handle* handle)
{
    if (!(handle->flags & BTK_SYNC_VALID))
        return;
    // Frees at most the index, never the handle's block, and needs the valid bit still set, as for
    // the mutex.
    btk_tls_key_api.Destroy(handle->object, handle->flags);
    handle->flags &= ~BTK_SYNC_VALID;
}

// A key's record word is its index.
void TlsKeyAPI::Destroy(void* record, uint64_t flags) const
{
    const uint32_t index = index_of_word(record);
    // The marker is checked as well because btk_tls_key_attach accepts any index and marks the
    // handle valid.
    if (valid_and_owned(flags) && index != PLAT_FLS_OUT_OF_INDEXES)
        plat_fls_free(index);
}

bool TlsKeyAPI::SetValue(void* record, void* value) const
{
    return plat_fls_set(index_of_word(record), value);
}

void* TlsKeyAPI::GetValue(void* record) const
{
    return plat_fls_get(index_of_word(record));
}
