// Back-end records and back-end classes of the synchronisation objects,
// shared by the lock module's files and its tests. Each class has exactly
// one instance per process.
#pragma once

#include "platform/plat_sync.h"
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"

#include <cstdint>

// The flags a successful creation sets: valid, apart when asked, and owned
// unless asked otherwise.
inline uint64_t btk_sync_success_bits(uint32_t options)
{
    uint64_t bits = BTK_SYNC_VALID | (options & BTK_SYNC_APART);
    if (!(options & BTK_SYNC_NOT_OWNED))
        bits |= BTK_SYNC_OWNED;
    return bits;
}

// Record of a native object: three words, followed by the object itself
// unless it was allocated apart.
struct btk_sync_backend {
    const void* api;             // the kind's back-end object
    void* native;                // the native object, inside this record or apart
    btk_sync_release_fn release; // frees an object apart; null when it lies in the record
};

class RWLockAPI;

// Record of the custom reader/writer lock.
struct btk_rwlock_custom {
    const RWLockAPI* api;
    PlatCriticalSection reader_section; // serialises changes of readers
    PlatCriticalSection writer_section; // held by the writer, briefly by the first reader
    int32_t readers;                    // readers inside
    int32_t writer_depth;               // write locks the owning writer holds
    PlatEvent* no_readers_event;        // manual reset; set while no reader is inside
};

class RWLockAPI {
public:
    virtual void ReadLock(void* record, btk_sync_handle* handle) const = 0;
    virtual bool TryReadLock(void* record, btk_sync_handle* handle) const = 0;
    virtual void WriteLock(void* record, btk_sync_handle* handle) const = 0;
    virtual bool TryWriteLock(void* record, btk_sync_handle* handle) const = 0;
    virtual void Unlock(void* record, btk_sync_handle* handle) const = 0;
    virtual void Destroy(void* record, uint64_t flags) const = 0;

protected:
    ~RWLockAPI() = default;
};

class SRWLockAPI : public RWLockAPI {
protected:
    ~SRWLockAPI() = default;
};

class ReRWLockAPI : public RWLockAPI {
protected:
    ~ReRWLockAPI() = default;
};

// Runs the operations on the record's slim lock.
class SRWLockNativeAPI final : public SRWLockAPI {
public:
    void ReadLock(void* record, btk_sync_handle* handle) const override;
    bool TryReadLock(void* record, btk_sync_handle* handle) const override;
    void WriteLock(void* record, btk_sync_handle* handle) const override;
    bool TryWriteLock(void* record, btk_sync_handle* handle) const override;
    void Unlock(void* record, btk_sync_handle* handle) const override;
    void Destroy(void* record, uint64_t flags) const override;
};

// The custom algorithm on a btk_rwlock_custom record (btk_srwlock.cpp);
// SRWLockCustomAPI and ReRWLockCustomAPI differ only in Destroy.
template<typename Base>
class RWLockCustomOperations : public Base {
public:
    void ReadLock(void* record, btk_sync_handle* handle) const override;
    bool TryReadLock(void* record, btk_sync_handle* handle) const override;
    void WriteLock(void* record, btk_sync_handle* handle) const override;
    bool TryWriteLock(void* record, btk_sync_handle* handle) const override;
    void Unlock(void* record, btk_sync_handle* handle) const override;

protected:
    ~RWLockCustomOperations() = default;
};

class SRWLockCustomAPI final : public RWLockCustomOperations<SRWLockAPI> {
public:
    void Destroy(void* record, uint64_t flags) const override;
};

// Its Destroy ignores the ownership bits.
class ReRWLockCustomAPI final : public RWLockCustomOperations<ReRWLockAPI> {
public:
    void Destroy(void* record, uint64_t flags) const override;
};

class ThrMutexAPI final {
public:
    void Destroy(void* record, uint64_t flags) const;
    void Lock(void* record) const;
    void Unlock(void* record) const;
    bool TryLock(void* record) const;
};

class CondVariableAPI final {
public:
    void Destroy(void* record, uint64_t flags) const;
    bool Wait(void* record, btk_sync_handle* mutex) const;
    bool TimedWait(void* record, btk_sync_handle* mutex, int32_t milliseconds) const;
    void Signal(void* record) const;
    void Broadcast(void* record) const;
};

class TlsKeyAPI final {
public:
    void Destroy(void* record, uint64_t flags) const;
    bool SetValue(void* record, void* value) const;
    void* GetValue(void* record) const;
};

// The back end the lock module chose for the process.
extern bool btk_srwlock_use_native;
// Null until the lock module has started (and when its allocation failed).
extern const SRWLockCustomAPI* btk_srwlock_custom_api;
extern const SRWLockNativeAPI btk_srwlock_native_api;
extern const ReRWLockCustomAPI btk_rerwlock_custom_api;
extern const ThrMutexAPI btk_thr_mutex_api;
extern const CondVariableAPI btk_cond_variable_api;
extern const TlsKeyAPI btk_tls_key_api;
