// This module implements the fatal path, the orderly exit and its hooks,
// and the release table. The hooks run at most once, whichever of ct_exit
// or the fatal path comes first.
#include "coretools/services/ct_diag.h"

#include "coretools/services/ct_console.h"
#include "coretools/services/ct_printf.h"
#include "coretools/services/ct_signal.h"
#include "platform/plat_guard.h"
#include "platform/plat_sync.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "zarevud/rtlcore/xar.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

constexpr int32_t FATAL_SIGNAL = 11;

ct_exit_hook_fn** s_exit_hooks = nullptr; // xar, newest first
int32_t s_exit_hooks_done = 0;
int32_t s_fatal_signal_mode = 0;
ct_release_fn** s_release_table = nullptr; // CT_RELEASE_SLOTS entries, made on first use

PlatCriticalSection* hook_lock()
{
    // Made once on first use, even when two threads register their first hooks together.
    static PlatCriticalSection* lock = [] {
        static PlatCriticalSection section;
        plat_critical_section_init(&section);
        return &section;
    }();
    return lock;
}

void run_exit_hooks(int32_t kind)
{
    if (s_exit_hooks_done)
        return;
    // Set before the loop, so a hook that itself calls ct_exit or dbg_fatal_abort does not start
    // the hooks again.
    s_exit_hooks_done = 1;
    for (int32_t i = 0; i < xar_count(&s_exit_hooks); i++)
        s_exit_hooks[i](kind);
}

// QOR_EXPECTED_EXIT_STATUS read as atoi would, or false when it is unset,
// empty or out of the int range.
bool expected_exit_status(int32_t* expected)
{
    const char* text = btk_getenv("QOR_EXPECTED_EXIT_STATUS");
    if (!text || !text[0])
        return false;
    // strtol signals overflow through errno but does not reset it on success, so an old ERANGE
    // would make a good value look bad.
    errno = 0;
    const long value = std::strtol(text, nullptr, 10);
    // Where long has 64 bits, 3000000000 is caught by the INT_MAX test; where it has 32, by
    // ERANGE. A text without a leading number, such as "abc", reads as 0.
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return false;
    *expected = static_cast<int32_t>(value);
    return true;
}

} // namespace

void dbg_fatal_abort()
{
    plat_offer_exception(PLAT_EXCEPTION_NONCONTINUABLE, PLAT_EXCEPTION_FLAG_NONCONTINUABLE);
    if (s_fatal_signal_mode)
        ctsu_raise_signal(FATAL_SIGNAL);
    console_printf("Serious internal error; cannot continue.\n");
    // Run here so that the hooks receive the fatal kind; ct_exit then finds them done and does not
    // call them with CT_EXIT_OTHER.
    run_exit_hooks(CT_EXIT_FATAL);
    // Status 2 still passes the expected-status check, so an expected 2 ends the process with 0.
    ct_exit(2);
}

void set_fatal_signal_mode(int32_t on)
{
    s_fatal_signal_mode = on;
}

void ct_exit(int32_t status)
{
    int32_t expected = 0;
    int32_t exit_status = status;
    // Expected 0 with actual 0 stays silent. Expected 3 and actual 3 prints the line and exits
    // with 0; expected 3 and actual 5 prints it and exits with 5.
    if (expected_exit_status(&expected) && !(expected == 0 && status == 0)) {
        ct_printf("Status - expected: %d, actual: %d\n", expected, status);
        if (expected == status)
            exit_status = 0;
    }
    // The kind follows the status passed in, not the replaced one: a matched 3 gives the hooks
    // CT_EXIT_STATUS_3 although the process ends with 0.
    run_exit_hooks(status == 0 ? CT_EXIT_NORMAL : status == 3 ? CT_EXIT_STATUS_3 : CT_EXIT_OTHER);
    std::exit(exit_status);
}

int32_t ct_add_exit_hook(ct_exit_hook_fn* hook)
{
    PlatCriticalSection* lock = hook_lock();
    plat_critical_section_enter(lock);
    int32_t result = 0;
    if (!s_exit_hooks)
        s_exit_hooks = static_cast<ct_exit_hook_fn**>(xar_alloc(0, sizeof(ct_exit_hook_fn*), 4));
    // Inserting at index 0 is what puts the newest hook first for run_exit_hooks, which walks
    // upwards.
    if (s_exit_hooks && xar_insert(&s_exit_hooks, 0, 1, &hook))
        result = 1;
    plat_critical_section_leave(lock);
    return result;
}

int32_t ct_release_table_set(int32_t slot, ct_release_fn* function)
{
    if (slot < 0 || slot >= CT_RELEASE_SLOTS)
        return 0;
    if (!s_release_table)
        s_release_table = static_cast<ct_release_fn**>(getmem(CT_RELEASE_SLOTS * sizeof(ct_release_fn*)));
    if (!s_release_table)
        return 0;
    // A null function empties the slot; ct_release_values then clears that value without a call.
    s_release_table[slot] = function;
    return 1;
}

void ct_release_values(void** values)
{
    if (!values)
        return;
    for (int32_t i = 0; i < CT_RELEASE_SLOTS; i++) {
        if (s_release_table && s_release_table[i])
            s_release_table[i](&values[i], 0);
        values[i] = nullptr;
    }
    freemem(values);
}
