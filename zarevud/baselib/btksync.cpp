#include "zarevud/baselib/btksync.h"

#include <climits>
#include <new>

#include "platform/plat_library.h"
#include "platform/plat_sync.h"
#include "platform/plat_thread.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/srcmtbase/btk_atomic.h"

// ---- time values ------------------------------------------------------------

btkTimeValue btkTimeValue::Normalize(btkTimeValue value)
{
    if (value.microseconds < -1000000) {
        value.seconds--;
        value.microseconds += 1000000;
    } else if (value.microseconds > 1000000) {
        value.seconds++;
        value.microseconds -= 1000000;
    }
    if (value.microseconds < 0 && value.seconds > 0) {
        value.microseconds += 1000000;
        value.seconds--;
    } else if (value.microseconds > 0 && value.seconds < 0) {
        value.microseconds -= 1000000;
        value.seconds++;
    }
    return value;
}

int32_t btkTimeValue::ToMilliseconds(btkTimeValue value)
{
    int64_t ms = int64_t(value.seconds) * 1000 + value.microseconds / 1000;
    if (ms > INT32_MAX)
        return INT32_MAX;
    if (ms < INT32_MIN)
        return INT32_MIN;
    return int32_t(ms);
}

// ---- run-once ---------------------------------------------------------------

// A waiting caller's node on its own stack. A slot holds 0 (not yet), -1
// (already signalled) or the address of an event holder its owner waits on.
struct btkOnceNode {
    int64_t wake;
    btkOnceNode* next;
    int64_t link;
};

namespace {

constexpr int64_t SLOT_SIGNALLED = -1;

// Signals a slot: marks it when its owner is not waiting yet, else sets the
// owner's event. The slot's node may be gone as soon as this returns.
void signal_slot(int64_t* slot)
{
    int64_t seen = btk_atomic_cas64(slot, 0, SLOT_SIGNALLED);
    if (seen != 0 && seen != SLOT_SIGNALLED)
        btkEvent_Signal(reinterpret_cast<btkEventHolder*>(seen));
}

// Blocks until the slot is signalled, on an event of its own.
void wait_slot(int64_t* slot)
{
    if (btk_load64_fenced(slot) != 0)
        return;
    auto* holder = static_cast<btkEventHolder*>(btk_pvt_alloc(sizeof(btkEventHolder)));
    if (holder)
        btkEvent_Create(&holder->handle, false, false);
    if (!holder || !holder->handle) {
        // Without an event the turn is awaited by yielding.
        btk_pvt_free(holder);
        while (btk_load64_fenced(slot) == 0)
            plat_yield();
        return;
    }
    if (btk_atomic_cas64(slot, 0, int64_t(reinterpret_cast<intptr_t>(holder))) == 0) {
        // The signaller sets the event exactly once; the holder must outlive
        // that, so the wait has no time limit.
        while (btkHandle_WaitInfinite(&holder->handle) != 0) {
        }
    }
    btkHandle_Close(&holder->handle);
    btk_pvt_free(holder);
}

}  // namespace

void* btkRunOnce(btkOnceRecord* once, void* object, btkOnceInitFn* init, btkOnceCleanupFn* cleanup)
{
    int32_t* done = reinterpret_cast<int32_t*>(&once->done);
    if (btk_load32_acquire(done) != 0)
        return object;

    btkOnceNode node = { 0, nullptr, 0 };
    auto* previous = static_cast<btkOnceNode*>(
        btk_atomic_xchg_ptr(reinterpret_cast<void**>(&once->tail), &node));
    if (previous) {
        btk_store_ptr_release(reinterpret_cast<void**>(&previous->next), &node);
        signal_slot(&previous->link);
        wait_slot(&node.wake);
    }

    if (btk_load32_acquire(done) == 0) {
        init(object);
        once->cleanup = cleanup;
        btk_atomic_xchg32(done, 1);
    }

    for (;;) {
        auto* next = static_cast<btkOnceNode*>(btk_load_ptr_acquire(reinterpret_cast<void* const*>(&node.next)));
        if (next) {
            // The successor signals our link slot after it has linked itself:
            // the node must live until then, or that signal lands on a dead
            // stack frame (and may "set" whatever event the bytes there name).
            wait_slot(&node.link);
            signal_slot(&next->wake);
            return object;
        }
        int64_t mine = int64_t(reinterpret_cast<intptr_t>(&node));
        if (btk_atomic_cas64(reinterpret_cast<int64_t*>(&once->tail), mine, 0) == mine)
            return object;
        // A successor swapped the tail but has not linked itself yet.
        wait_slot(&node.link);
    }
}

// ---- events and waits -------------------------------------------------------

btkHandle btkEvent_Create(btkHandle* handle, bool manual_reset, bool initially_set)
{
    uint32_t flags = (manual_reset ? PLAT_EVENT_MANUAL_RESET : 0) | (initially_set ? PLAT_EVENT_INITIAL_SET : 0);
    *handle = plat_event_create(flags);
    return *handle;
}

bool btkEvent_Set(btkHandle* handle)
{
    return plat_event_set(plat_waitable_event(*handle));
}

bool btkEvent_Reset(btkHandle* handle)
{
    return plat_event_reset(plat_waitable_event(*handle));
}

void btkHandle_Close(btkHandle* handle)
{
    if (*handle) {
        plat_waitable_close(*handle);
        *handle = nullptr;
    }
}

int32_t btkMutex_Release(btkHandle* handle)
{
    return plat_mutex_release(plat_waitable_mutex(*handle)) ? 0 : 1;
}

static bool wait_signalled(btkHandle handle, int64_t milliseconds)
{
    uint32_t limit = milliseconds < 0 ? PLAT_INFINITE
                                      : uint32_t(milliseconds >= int64_t(PLAT_INFINITE) ? PLAT_INFINITE - 1 : milliseconds);
    return plat_wait(handle, limit) == PLAT_WAIT_OBJECT_0;
}

int32_t btkHandle_Wait(btkHandle* handle, int32_t milliseconds)
{
    return wait_signalled(*handle, milliseconds) ? E_OK : E_TIMEDOUT;
}

int32_t btkHandle_WaitInfinite(btkHandle* handle)
{
    return wait_signalled(*handle, -1) ? 0 : 1;
}

int32_t btkHandle_WaitTimeValue(btkHandle* handle, btkTimeValue timeout)
{
    int64_t ms = timeout.IsUnlimited() ? -1 : btkTimeValue::ToMilliseconds(timeout);
    if (ms < 0 && !timeout.IsUnlimited())
        ms = 0;
    return wait_signalled(*handle, ms) ? E_OK : E_TIMEDOUT;
}

bool btkHandle_WaitSeconds(btkHandle* handle, double seconds)
{
    if (seconds < 0)
        return wait_signalled(*handle, -1);
    double whole = double(int64_t(seconds));
    int64_t microseconds = int64_t((seconds - whole) * 1000000.0);
    double ms = whole * 1000.0 + double(microseconds / 1000);
    return wait_signalled(*handle, ms >= double(PLAT_INFINITE) ? int64_t(PLAT_INFINITE) - 1 : int64_t(ms));
}

int32_t btkEvent_New(btkEventHolder** out, bool manual_reset, bool initially_set)
{
    if (!out)
        return E_INVALID_ARG;
    *out = nullptr;
    auto* holder = static_cast<btkEventHolder*>(btk_pvt_alloc(sizeof(btkEventHolder)));
    if (!holder)
        return E_NO_MEMORY;
    if (!btkEvent_Create(&holder->handle, manual_reset, initially_set)) {
        btk_pvt_free(holder);
        return E_ERROR;
    }
    *out = holder;
    return E_OK;
}

void btkEvent_Destroy(btkEventHolder** holder)
{
    if (!holder || !*holder)
        return;
    btkHandle_Close(&(*holder)->handle);
    btk_pvt_free(*holder);
    *holder = nullptr;
}

void btkEvent_Signal(btkEventHolder* holder)
{
    if (holder)
        btkEvent_Set(&holder->handle);
}

int32_t btkEvent_Wait(btkEventHolder* holder, int32_t milliseconds)
{
    if (!holder)
        return E_INVALID_ARG;
    return btkHandle_Wait(&holder->handle, milliseconds);
}

// ---- critical section -------------------------------------------------------

btkCriticalSection::btkCriticalSection(uint32_t /*spin_count: the host's sections do not spin*/)
    : m_section(static_cast<PlatCriticalSection*>(btk_pvt_alloc(sizeof(PlatCriticalSection)))),
      m_free(btk_pvt_free)
{
    if (m_section)
        plat_critical_section_init(m_section);
}

btkCriticalSection::~btkCriticalSection()
{
    m_state = int32_t(0xDEADBEEF);
    m_spare = int32_t(0xDEADBEEF);
    if (m_section && m_owned) {
        plat_critical_section_delete(m_section);
        m_free(m_section);
    }
    m_section = nullptr;
}

void btkCriticalSection_Enter(btkCriticalSection* section)
{
    plat_critical_section_enter(section->Section());
}

void btkCriticalSection_Leave(btkCriticalSection* section)
{
    plat_critical_section_leave(section->Section());
}

// ---- libraries and sleeping -------------------------------------------------

int32_t btkFreeLibrary(PlatLibrary* module)
{
    if (!module)
        return E_INVALID_ARG;
    return plat_library_free(module) ? E_OK : btk_last_os_error();
}

void* btkGetProcAddress(PlatLibrary* module, const char* name)
{
    if (!module || !name)
        return nullptr;
    return plat_library_symbol(module, name);
}

void btkSleepSeconds(uint32_t seconds)
{
    plat_sleep(seconds >= PLAT_INFINITE / 1000 ? PLAT_INFINITE - 1 : seconds * 1000);
}
