// Signal handlers of the core services: a set of handlers for several
// signals installed at once, with the actions it replaced kept and put back
// on restore, a raise with diagnostics, and the mask operations, which are
// harmless here (no masks are applied). Result codes are plain values.
// A set is used by one thread at a time; handlers run on whatever thread
// the signal is delivered on. The only process-wide state is the alarm
// signal's remembered handler.
#pragma once

#include <cstdint>

#include "platform/plat_signal.h"

// Result codes.
enum : int32_t {
    CTSU_SUCCESS = 0,
    CTSU_BAD_ARGS = 1,
    CTSU_SYSTEM_ERROR = 2,
    CTSU_APPLICATION_ERROR = 3,
    CTSU_NOT_SUPPORTED = 4,
};

inline constexpr int32_t CTSU_UNSUPPORTED_SIGNAL = -1;
inline constexpr int32_t CTSU_ALARM_SIGNAL = 14;
inline constexpr int32_t CTSU_LABEL_SIZE = 44; // 43 characters and the terminator

using ctsu_handler = PlatSignalHandler;
// Bit n stands for signal n.
using ctsu_sigset = uint32_t;

struct ctsu_handler_record {
    int32_t signal_number; // CTSU_UNSUPPORTED_SIGNAL marks an unsupported entry
    ctsu_handler handler;
    ctsu_sigset create_mask; // the mask given at creation
    ctsu_sigset install_mask; // applied on install; after one, the mask that was in force
    int32_t flags;
    char label[CTSU_LABEL_SIZE];
    int32_t has_action; // a saved record: action holds the whole action replaced
    PlatSignalAction action;
};

struct ctsu_handler_set {
    int32_t count;
    ctsu_handler_record* records; // xar: the handlers to install
    ctsu_handler_record* saved; // xar: what was in force when installing
    ctsu_handler_record** saved_refs; // xar: null where nothing was saved
    int32_t installed;
};

// Fills the set with n records (signals[i], handler, label; an empty or null
// label is "ctsu_set_signal_handlers"), not installed. 1, or 0 for a null
// set or array or n <= 0.
int32_t ctsu_make_handler_set(ctsu_handler_set* set, const int32_t* signals, int32_t n, ctsu_handler handler,
                              const char* label);
// Frees the set's arrays (it need not be restored first); null does nothing.
void ctsu_free_handler_set(ctsu_handler_set* set);
// 1 when processed; 0 for a null set, one without signals or one installed.
int32_t ctsu_set_signal_handlers(ctsu_handler_set* set);
// 1, or 0 for a null set, one without signals or saved records, or one not
// installed.
int32_t ctsu_restore_signal_handlers(ctsu_handler_set* set);
// Installs one record's handler; the replaced action goes to saved. A result
// code.
int32_t ctsu_install_signal_handler(const ctsu_handler_record* record, ctsu_handler_record* saved);

// The runtime's signal; the alarm signal's handler is only remembered and
// never called, and its previous handler reads as the default.
ctsu_handler ctsu_signal(int32_t signal_number, ctsu_handler handler);
// CTSU_NOT_SUPPORTED for -1, CTSU_APPLICATION_ERROR when the signal cannot
// be raised (the alarm signal is never raised), else CTSU_SUCCESS.
int32_t ctsu_raise(int32_t signal_number);
// Raises with "RAISING SIGNAL : ..." and the outcome on standard error; 1
// when raised or not supported, 0 otherwise (-1 prints nothing).
int32_t ctsu_raise_signal(int32_t signal_number);

int32_t ctsu_sigset_empty(ctsu_sigset* mask);
int32_t ctsu_sigismember(int32_t signal_number, const ctsu_sigset* mask);
// Applies a mask: always succeeds and changes nothing; the old mask is
// empty. CTSU_SUCCESS.
int32_t ctsu_set_signal_mask(const ctsu_sigset* mask, ctsu_sigset* old_mask);
