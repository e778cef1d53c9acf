// This module implements the signal handler sets over the platform's signal
// area. A set keeps the whole action it replaced for each signal, so a
// restore puts back exactly what was there, three-argument handlers (such
// as the crash guards') included.
#include "coretools/services/ct_signal.h"

#include "coretools/services/ct_console.h"
#include "coretools/services/ct_diag.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"
#include "zarevud/rtlcore/xar.h"

#include <cerrno>
#include <cstring>

namespace {

// Installs one handler for a list of signals and later puts back the actions it replaced.
// ctsu_make_handler_set builds a record for each signal; ctsu_set_signal_handlers installs them,
// saving each replaced action and marking it in saved_refs; ctsu_restore_signal_handlers follows
// those marks and clears them. The installed flag makes setting and restoring alternate. Two
// signal numbers never reach the platform: the unsupported one is a placeholder that is skipped,
// and the alarm only has its handler remembered. Masks are carried in the records, but setting one
// changes nothing here.
constexpr const char* DEFAULT_LABEL = "ctsu_set_signal_handlers";
constexpr const char* UNSUPPORTED_WORD = "UNSUPPORTED";
constexpr size_t UNSUPPORTED_CUT_FROM = 26;
constexpr size_t UNSUPPORTED_CUT_TO = 27;

// The alarm signal is never delivered here: its handler is only kept.
ctsu_handler s_alarm_handler = PLAT_SIG_DFL;

// masks, when given, points to two entries, the create mask and then the install mask. Null leaves
// both 0, which the install step reads as no mask to apply.
void make_record(ctsu_handler_record* record, int32_t signal_number, ctsu_handler handler,
                 const ctsu_sigset* masks, int32_t flags, const char* label)
{
    std::memset(record, 0, sizeof *record);
    record->signal_number = signal_number;
    record->handler = handler;
    if (masks) {
        record->create_mask = masks[0];
        record->install_mask = masks[1];
    }
    record->flags |= flags;
    // Copies at most one byte less than the field, so the zeroing above supplies the terminator
    // for a label that fills it.
    std::strncpy(record->label, label, CTSU_LABEL_SIZE - 1);
    if (signal_number == CTSU_UNSUPPORTED_SIGNAL) {
        // Bounds the strcat below: a label over 26 characters is cut to 27, and the 11-letter word
        // brings it to 38 plus a terminator, so the label field has to hold at least 39 bytes.
        if (std::strlen(record->label) > UNSUPPORTED_CUT_FROM)
            record->label[UNSUPPORTED_CUT_TO] = '\0';
        std::strcat(record->label, UNSUPPORTED_WORD);
    }
}

void report_install_failure(const char* text)
{
    // Reports the errno of the failed call, so it has to run before anything else can change
    // errno.
    console_fprintf(btk_get_stderr(), "%s: %s\n", text, std::strerror(errno));
}

// Puts a saved record's action back.
int32_t reinstall_saved(const ctsu_handler_record* saved)
{
    if (saved->signal_number == CTSU_UNSUPPORTED_SIGNAL)
        return CTSU_SUCCESS;
    // Entries saved without a whole action, as the alarm's are, go back through ctsu_signal with
    // the handler alone.
    if (!saved->has_action) {
        ctsu_signal(saved->signal_number, saved->handler);
        return CTSU_SUCCESS;
    }
    return plat_signal_restore(saved->signal_number, &saved->action) == 0 ? CTSU_SUCCESS : CTSU_SYSTEM_ERROR;
}

// Applies a record's mask, keeping the old one in saved; false on failure.
bool apply_mask(const ctsu_sigset* mask, ctsu_sigset* saved_mask)
{
    if (ctsu_set_signal_mask(mask, saved_mask) == CTSU_SUCCESS)
        return true;
    console_fprintf(btk_get_stderr(), "UNABLE TO SET MASK ON INSTALL\n");
    return false;
}

} // namespace

int32_t ctsu_make_handler_set(ctsu_handler_set* set, const int32_t* signals, int32_t n, ctsu_handler handler,
                              const char* label)
{
    if (!set || !signals || n <= 0)
        return 0;
    if (!label || !label[0])
        label = DEFAULT_LABEL;
    // Zeroing first lets the failure path below free a partly built set. The old contents are not
    // released, so a set that already owns arrays must go through ctsu_free_handler_set before it
    // is made again.
    std::memset(set, 0, sizeof *set);
    set->records = static_cast<ctsu_handler_record*>(xar_alloc(n, sizeof(ctsu_handler_record), 1));
    set->saved = static_cast<ctsu_handler_record*>(xar_alloc(n, sizeof(ctsu_handler_record), 1));
    // A non-null entry marks a signal whose previous action is waiting to be put back.
    set->saved_refs = static_cast<ctsu_handler_record**>(xar_alloc(n, sizeof(ctsu_handler_record*), 1));
    if (!set->records || !set->saved || !set->saved_refs) {
        ctsu_free_handler_set(set);
        return 0;
    }
    for (int32_t i = 0; i < n; i++)
        make_record(&set->records[i], signals[i], handler, nullptr, 0, label);
    // Set once the records are filled; with count 0, setting and restoring both turn the set away.
    set->count = n;
    return 1;
}

void ctsu_free_handler_set(ctsu_handler_set* set)
{
    if (!set)
        return;
    // Restore before freeing an installed set: the saved actions go with these arrays, and
    // afterwards the replaced handlers cannot be put back.
    xar_free(&set->records);
    xar_free(&set->saved);
    xar_free(&set->saved_refs);
    set->count = 0;
    set->installed = 0;
}

int32_t ctsu_install_signal_handler(const ctsu_handler_record* record, ctsu_handler_record* saved)
{
    if (!record || !saved)
        return CTSU_BAD_ARGS;
    if (record->signal_number == CTSU_UNSUPPORTED_SIGNAL) {
        // The saved entry carries the marker too, so a restore recognises it and leaves the
        // platform alone.
        saved->signal_number = CTSU_UNSUPPORTED_SIGNAL;
        return CTSU_NOT_SUPPORTED;
    }
    saved->signal_number = record->signal_number;
    if (record->signal_number == CTSU_ALARM_SIGNAL) {
        saved->handler = ctsu_signal(record->signal_number, record->handler);
        saved->has_action = 0;
        return CTSU_SUCCESS;
    }
    if (plat_signal_install(record->signal_number, record->handler, &saved->action) != 0)
        return CTSU_SYSTEM_ERROR;
    // The whole action is what a restore uses; the handler is extracted beside it for readers of
    // the record.
    saved->handler = plat_signal_action_handler(&saved->action);
    saved->has_action = 1;
    return CTSU_SUCCESS;
}

int32_t ctsu_set_signal_handlers(ctsu_handler_set* set)
{
    if (!set || set->count <= 0 || !set->records)
        return 0;
    if (set->installed) {
        dbg_err_crash("ctsu_set_signal_handlers", "Handlers already in use.");
        return 0;
    }
    // The flag goes up before the loop and stays up even if single signals fail. Such failures are
    // reported on stderr but the function still returns 1, so a restore is expected either way.
    set->installed = 1;
    for (int32_t i = set->count - 1; i >= 0; i--) {
        const ctsu_handler_record& record = set->records[i];
        ctsu_handler_record& saved = set->saved[i];
        if (set->saved_refs[i])
            dbg_err_crash("ctsu_set_signal_handlers", "Set handlers twice without intervening restore");
        bool succeeded = true;
        if (record.signal_number == CTSU_UNSUPPORTED_SIGNAL) {
            saved.signal_number = CTSU_UNSUPPORTED_SIGNAL;
        } else {
            // Clears what an earlier round left, so has_action and the mask describe only this
            // install.
            std::memset(&saved, 0, sizeof saved);
            const int32_t result = ctsu_install_signal_handler(&record, &saved);
            if (result == CTSU_BAD_ARGS || result == CTSU_SYSTEM_ERROR || result == CTSU_APPLICATION_ERROR) {
                report_install_failure("INSTALL_SIGNAL_HANDLER : Failed in Install");
                succeeded = false;
            }
            // Sets built by ctsu_make_handler_set carry a zero mask and skip this step.
            if (succeeded && record.install_mask != 0 && !apply_mask(&record.install_mask, &saved.install_mask))
                succeeded = false;
        }
        // A null entry makes the restore pass over this signal.
        set->saved_refs[i] = succeeded ? &saved : nullptr;
    }
    return 1;
}

int32_t ctsu_restore_signal_handlers(ctsu_handler_set* set)
{
    if (!set || set->count <= 0 || !set->saved_refs)
        return 0;
    if (!set->installed) {
        dbg_err_crash("ctsu_restore_signal_handlers", "Can't restore handlers twice.");
        return 0;
    }
    set->installed = 0;
    for (int32_t i = set->count - 1; i >= 0; i--) {
        ctsu_handler_record* saved = set->saved_refs[i];
        if (!saved)
            continue;
        if (saved->signal_number != CTSU_UNSUPPORTED_SIGNAL) {
            if (reinstall_saved(saved) != CTSU_SUCCESS)
                report_install_failure("INSTALL_SIGNAL_HANDLER : Failed in Restore");
            ctsu_sigset ignored = 0;
            if (saved->install_mask != 0)
                apply_mask(&saved->install_mask, &ignored);
        }
        // Clearing the entry lets the set be installed again; a leftover would trigger the "Set
        // handlers twice" report.
        set->saved_refs[i] = nullptr;
    }
    return 1;
}

// Returns the replaced handler, or PLAT_SIG_ERR when the platform refuses. The alarm branch
// touches no platform state and cannot fail.
ctsu_handler ctsu_signal(int32_t signal_number, ctsu_handler handler)
{
    if (signal_number == CTSU_ALARM_SIGNAL) {
        s_alarm_handler = handler;
        return PLAT_SIG_DFL;
    }
    PlatSignalAction previous;
    if (plat_signal_install(signal_number, handler, &previous) != 0)
        return PLAT_SIG_ERR;
    return plat_signal_action_handler(&previous);
}

int32_t ctsu_raise(int32_t signal_number)
{
    if (signal_number == CTSU_UNSUPPORTED_SIGNAL)
        return CTSU_NOT_SUPPORTED;
    // The alarm handler is only stored, so there is nothing to raise.
    if (signal_number == CTSU_ALARM_SIGNAL)
        return CTSU_APPLICATION_ERROR;
    return plat_signal_raise(signal_number) == 0 ? CTSU_SUCCESS : CTSU_APPLICATION_ERROR;
}

int32_t ctsu_raise_signal(int32_t signal_number)
{
    if (signal_number == CTSU_UNSUPPORTED_SIGNAL)
        return 0;
    FILE* err = btk_get_stderr();
    // Written before the raise because the signal's action may end the process; the second message
    // appears only if control comes back.
    console_fprintf(err, "RAISING SIGNAL : Signal number : %d\n", signal_number);
    switch (ctsu_raise(signal_number)) {
    case CTSU_SUCCESS:
        console_fprintf(err, "Raised Signal number : %d\n", signal_number);
        return 1;
    case CTSU_BAD_ARGS:
        console_fprintf(err, "BAD ARGS\n");
        return 0;
    case CTSU_SYSTEM_ERROR:
        console_fprintf(err, "SYSTEM ERROR\n");
        return 0;
    case CTSU_APPLICATION_ERROR:
        console_fprintf(err, "APPLICATION ERROR\n");
        return 0;
    default:
        console_fprintf(err, "OPERATION NOT SUPPORTED\n");
        return 1;
    }
}

int32_t ctsu_sigset_empty(ctsu_sigset* mask)
{
    if (mask)
        *mask = 0;
    return 0;
}

int32_t ctsu_sigismember(int32_t signal_number, const ctsu_sigset* mask)
{
    // The range check keeps the shift within 32 bits. Bits are numbered by the signal itself,
    // without an offset: signal 2 is a member of mask 0x4.
    if (!mask || signal_number < 0 || signal_number >= 32)
        return 0;
    return (*mask >> signal_number) & 1u;
}

// Applies no mask and reports an old mask of 0, so a saved install mask is 0 after every install
// and a restore has no mask to put back.
int32_t ctsu_set_signal_mask(const ctsu_sigset*, ctsu_sigset* old_mask)
{
    if (old_mask)
        *old_mask = 0;
    return CTSU_SUCCESS;
}
