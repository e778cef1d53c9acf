// Small synchronisation services of the base toolkit: a lock-free run-once
// control, manual- or auto-reset events and waits with time-outs, a critical
// section holder, btkTimeValue arithmetic, and helpers for dynamic libraries
// and sleeping. Every function may be called from any thread; the run-once
// record is the only shared state and changes only atomically.
#pragma once

#include <cstdint>

struct PlatWaitable;
struct PlatCriticalSection;
struct PlatLibrary;

// A time span; seconds equal to INT32_MAX mean no limit.
struct btkTimeValue {
    int32_t seconds;
    int32_t microseconds;

    // One borrow or carry of a second, then both parts given the same sign.
    static btkTimeValue Normalize(btkTimeValue value);
    // seconds x 1000 + microseconds / 1000, held within the int32 range.
    static int32_t ToMilliseconds(btkTimeValue value);
    bool IsUnlimited() const { return seconds == INT32_MAX; }
};

constexpr btkTimeValue BTK_TIME_UNLIMITED = { INT32_MAX, 0 };

// ---- run-once ---------------------------------------------------------------

using btkOnceInitFn = void(void* object);
using btkOnceCleanupFn = void(void* object);

struct btkOnceNode;

// Process-wide and zero-initialised: constinit btkOnceRecord s_once = {};
struct btkOnceRecord {
    uint32_t done;                  // 1 once init has run
    btkOnceNode* tail;              // the last waiting caller, or null
    btkOnceCleanupFn* cleanup;      // kept for the owner; never called here
};

// Runs init(object) exactly once per record. Callers that race the first one
// pass one at a time in arrival order and return only after init has ended.
// Init must not call btkRunOnce on its own record. Returns object.
void* btkRunOnce(btkOnceRecord* once, void* object, btkOnceInitFn* init, btkOnceCleanupFn* cleanup);

// ---- events and waits -------------------------------------------------------

// The waitable handle word of this layer: an event or a mutex of the
// platform layer. A wait on a mutex takes it.
using btkHandle = PlatWaitable*;

// CreateEvent without name into the word (null on failure); answers the word.
btkHandle btkEvent_Create(btkHandle* handle, bool manual_reset, bool initially_set);
// False when the word holds no event.
bool btkEvent_Set(btkHandle* handle);
bool btkEvent_Reset(btkHandle* handle);
// Closes a non-null handle and nulls the word.
void btkHandle_Close(btkHandle* handle);
// Releases the mutex in the word once: 0, or 1 when the word holds no mutex
// or the caller does not own it.
[[nodiscard]] int32_t btkMutex_Release(btkHandle* handle);

// 0 when signalled (a mutex: taken), E_TIMEDOUT otherwise, an abandoned mutex
// included (the caller then owns it); a negative time waits without limit.
[[nodiscard]] int32_t btkHandle_Wait(btkHandle* handle, int32_t milliseconds);
// 0 when signalled, 1 otherwise.
[[nodiscard]] int32_t btkHandle_WaitInfinite(btkHandle* handle);
// 0 or E_TIMEDOUT; INT32_MAX seconds waits without limit.
[[nodiscard]] int32_t btkHandle_WaitTimeValue(btkHandle* handle, btkTimeValue timeout);
// True when signalled; a negative time waits without limit.
[[nodiscard]] bool btkHandle_WaitSeconds(btkHandle* handle, double seconds);

// An event in a holder from the runtime's private heap.
struct btkEventHolder {
    btkHandle handle;
};

// 0; E_INVALID_ARG for a null out; E_NO_MEMORY or E_ERROR (out null) when the
// holder or the event cannot be made.
[[nodiscard]] int32_t btkEvent_New(btkEventHolder** out, bool manual_reset, bool initially_set);
// Closes, frees and nulls; null is ignored.
void btkEvent_Destroy(btkEventHolder** holder);
void btkEvent_Signal(btkEventHolder* holder);
// 0, E_TIMEDOUT, or E_INVALID_ARG for a null holder; negative waits without limit.
[[nodiscard]] int32_t btkEvent_Wait(btkEventHolder* holder, int32_t milliseconds);

// ---- critical section -------------------------------------------------------

// Owns a critical section from the private heap; Section() is null when it
// could not be made.
class btkCriticalSection {
public:
    explicit btkCriticalSection(uint32_t spin_count = 0);
    btkCriticalSection(const btkCriticalSection&) = delete;
    btkCriticalSection& operator=(const btkCriticalSection&) = delete;
    ~btkCriticalSection();

    PlatCriticalSection* Section() const { return m_section; }

private:
    PlatCriticalSection* m_section;
    bool m_owned = true;
    void (*m_free)(void*);
    int32_t m_state = 0;            // 0xDEADBEEF once destroyed
    int32_t m_spare = 0;
};

void btkCriticalSection_Enter(btkCriticalSection* section);
void btkCriticalSection_Leave(btkCriticalSection* section);

// ---- libraries and sleeping -------------------------------------------------

// 0; E_INVALID_ARG for null; the mapped last OS error when freeing fails.
[[nodiscard]] int32_t btkFreeLibrary(PlatLibrary* module);
// The function's address, or null when an argument is null or it is missing.
[[nodiscard]] void* btkGetProcAddress(PlatLibrary* module, const char* name);
void btkSleepSeconds(uint32_t seconds);
