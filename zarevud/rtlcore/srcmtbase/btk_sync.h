// Synchronisation objects of the runtime core: the runtime mutex (a
// re-entrant critical section), the condition variable, the thread-local
// key and the reader/writer locks btkSRWLock (slim) and btkReRWLock
// (re-entrant). All share one two-word handle and one life cycle: create,
// use, destroy. The caller owns the handle's storage (or frees the block a
// "new" operation returned); an owning handle deletes its native object when
// destroyed. The operations are thread-safe in the sense of each object's
// rules below; create and destroy are not (nobody may use a handle then).
#pragma once

#include <cstdint>

struct PlatCriticalSection;

// Handle flags.
constexpr uint64_t BTK_SYNC_BUILTIN = 0x2;        // the back end is this module's own
constexpr uint64_t BTK_SYNC_DIRECT = 0x4;         // object holds the native object (a key's index)
constexpr uint64_t BTK_SYNC_SHARED_STORAGE = 0x8; // the record lies in the handle's block: destroy keeps it
constexpr uint64_t BTK_SYNC_OWNED = 0x20;         // destroy deletes and releases the native object
constexpr uint64_t BTK_SYNC_APART = 0x40;         // the native object was allocated apart from the record
constexpr uint64_t BTK_SYNC_VALID = 0x80;         // set by creation, cleared by destroy
constexpr uint64_t BTK_SYNC_EXCLUSIVE = 0x100;    // the native reader/writer lock is held for writing

// Creation options: BTK_SYNC_APART asks for the native object apart;
// BTK_SYNC_NOT_OWNED leaves the handle not owning it. Other bits are ignored.
constexpr uint32_t BTK_SYNC_NOT_OWNED = 0x10000;

// Releases a native object that was allocated apart.
using btk_sync_release_fn = void (*)(void* native);
// Destroys a thread's value of a thread-local key when the thread ends.
using btk_tls_destructor_fn = void (*)(void* value);

struct btk_sync_handle {
    uint64_t flags; // BTK_SYNC_*
    void* object;   // the back-end record, or in direct form the native object
};

[[nodiscard]] int32_t btk_sync_is_valid(const btk_sync_handle* handle);
// Hands ownership of the native object over: owned true always succeeds
// on a valid handle; owned false only when the object was allocated apart.
// False for an invalid handle.
bool btk_sync_set_owned(btk_sync_handle* handle, bool owned);

// Runtime mutex: a critical section, re-entrant for its owning thread.
// A failed creation leaves the handle without BTK_SYNC_VALID; an error
// argument may be null.
btk_sync_handle* btk_mutex_init(btk_sync_handle* handle, uint32_t options);
// Over the caller's section (released with release when the handle owns
// it); a null section makes a new one.
btk_sync_handle* btk_mutex_init_wrap(btk_sync_handle* handle, PlatCriticalSection* section,
                                     btk_sync_release_fn release, uint32_t options);
// A new mutex in one block; null with *error = E_NO_MEMORY when out of
// memory. Free it with btk_mutex_delete.
[[nodiscard]] btk_sync_handle* btk_mutex_new(int32_t* error);
// Destroys, frees the block and nulls *handle; ignores null.
void btk_mutex_delete(btk_sync_handle** handle);
int32_t btk_mutex_lock(btk_sync_handle* handle);
int32_t btk_mutex_unlock(btk_sync_handle* handle);
[[nodiscard]] bool btk_mutex_trylock(btk_sync_handle* handle);
// The critical section, or null when the handle is not valid.
[[nodiscard]] PlatCriticalSection* btk_mutex_native(btk_sync_handle* handle);
// Deletes the section when owned; frees the record unless shared; a second
// destroy does nothing.
void btk_mutex_destroy(btk_sync_handle* handle);

// Condition variable: handle and record in one block from the private
// allocator, which the caller frees (btk_pvt_free) after btk_cond_destroy.
// Returns E_OK or E_NO_MEMORY.
[[nodiscard]] int32_t btk_cond_create(btk_sync_handle** out, uint32_t options);
void btk_cond_signal(btk_sync_handle* handle);
void btk_cond_broadcast(btk_sync_handle* handle);
// Sleeps with the caller's runtime mutex held (left while asleep). False at
// once for an invalid mutex; false when the time-out passed (a negative
// time-out waits without limit). Wakes may be spurious.
bool btk_cond_wait(btk_sync_handle* handle, btk_sync_handle* mutex);
bool btk_cond_timedwait(btk_sync_handle* handle, btk_sync_handle* mutex, int32_t milliseconds);
void btk_cond_destroy(btk_sync_handle* handle);

// Thread-local key (direct form: the handle holds the index). A failed
// creation leaves the handle invalid.
btk_sync_handle* btk_tls_key_init(btk_sync_handle* handle, uint32_t options);
btk_sync_handle* btk_tls_key_init_cb(btk_sync_handle* handle, btk_tls_destructor_fn destructor, uint32_t options);
// Wraps an index another module allocated; cannot fail.
btk_sync_handle* btk_tls_key_attach(btk_sync_handle* handle, uint32_t index, uint32_t options);
// A new key in a block of the private allocator (freed with btk_pvt_free
// after btk_tls_key_destroy); null with *error = E_NO_MEMORY on failure.
[[nodiscard]] btk_sync_handle* btk_tls_key_new(btk_tls_destructor_fn destructor, int32_t* error);
[[nodiscard]] void* btk_tls_get(btk_sync_handle* handle);
bool btk_tls_set(btk_sync_handle* handle, void* value);
// The index, or -1 when the handle is not valid.
[[nodiscard]] int32_t btk_tls_key_index(const btk_sync_handle* handle);
void btk_tls_key_destroy(btk_sync_handle* handle);

// The lock module: started once during static initialisation, which fixes
// the reader/writer back end for the process (BTK_USE_NATIVE_SRWLCK exactly
// "f" selects the custom one). Returns the module status; the end returns
// E_NOT_INITIALIZED.
int32_t btk_srwlock_select_api();
int32_t btk_srwlock_module_end();

// Slim reader/writer lock. With the native back end it is not re-entrant
// (no second write lock, no read lock under the write lock). With the
// custom back end readers prefer each other, and the writing thread may
// take the write lock again and read locks; its unlocks count against its
// write locks first. A thread that holds only a read lock must not ask for
// the write lock.
class btkSRWLock : public btk_sync_handle {
public:
    explicit btkSRWLock(uint32_t options = 0);
    ~btkSRWLock();
    btkSRWLock(const btkSRWLock&) = delete;
    btkSRWLock& operator=(const btkSRWLock&) = delete;

    void ReadLock();
    void WriteLock();
    // Ends the calling thread's read or write lock.
    void Unlock();
};

// Re-entrant reader/writer lock: always the custom algorithm.
class btkReRWLock : public btk_sync_handle {
public:
    explicit btkReRWLock(uint32_t options = 0);
    ~btkReRWLock();
    btkReRWLock(const btkReRWLock&) = delete;
    btkReRWLock& operator=(const btkReRWLock&) = delete;

    void ReadLock();
    void WriteLock();
    void Unlock();
};
