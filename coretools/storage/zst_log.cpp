// This module implements the storage client's debug event log: while the
// core services' serious-error report is on, each event prints a separator,
// the letters of the transaction chain and a running count, goes to the
// "zstorage" log area, and prints its text; with ZST_STACK_DUMP_ENABLE the
// chain's records are dumped too.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "coretools/services/ct_console.h"
#include "coretools/services/ct_diag.h"
#include "coretools/storage/internal/zst_internal.h"
#include "zarevud/baselib/srclog/btklogger.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

namespace {

int32_t s_dumps = -1; // read from the environment on the first event
int32_t s_events = 0;
btkLogArea* s_area = nullptr;
bool s_logger_made = false;

// The "zstorage" area and the "zstorageLogger" logger, made on first use and
// made the thread's logger.
void register_logging()
{
    if (s_logger_made)
        return;
    s_logger_made = true;
    s_area = btk_log_area_register("zstorage", "zstorage layer");
    int32_t error = 0;
    btkLogger* logger = btk_log_get_logger("", "zstorageLogger", "zstorage logger", &error);
    if (logger) {
        // The previous logger keeps the stack's reference: the thread's stack
        // may have answered the shared dummy, which is not ours to release.
        (void)btk_log_set_thread_logger(logger);
        logger->Release();
    }
}

// The chain from the root down as letters: 'a' atomic, 'r' reading, 'w' writing.
void chain_letters(zst_txn* txn, char* out, size_t size)
{
    size_t n = 0;
    for (zst_txn* t = zst_txn_root(txn); t && n + 1 < size; t = t->child)
        out[n++] = t->atomic ? 'a' : t->kind ? 'r' : 'w';
    out[n] = '\0';
}

void dump_chain(zst_txn* txn, const char* letters)
{
    for (zst_txn* t = zst_txn_root(txn); t; t = t->child) {
        console_printf("%s    txn=%-8lx parent=%-8lx child=%-8lx %c ", letters,
                       static_cast<unsigned long>(reinterpret_cast<uintptr_t>(t)),
                       static_cast<unsigned long>(reinterpret_cast<uintptr_t>(t->parent)),
                       static_cast<unsigned long>(reinterpret_cast<uintptr_t>(t->child)), t->kind ? 'R' : 'W');
        if (t->atomic)
            console_printf("(Atomic)");
        if (t->delete_mark)
            console_printf("(to Delete)");
        if (t->commit_mark)
            console_printf("(to Commit)");
        if (t->rollback_mark)
            console_printf("(to Roll Back)");
        console_printf("\n");
    }
}

void zst_debug_log_event_va(const char* name, zst_txn* txn, const char* format, va_list args)
{
    if (s_dumps < 0) {
        const char* value = btk_getenv("ZST_STACK_DUMP_ENABLE");
        s_dumps = value && std::strcmp(value, "FALSE") != 0 ? 1 : 0;
    }
    register_logging();
    char letters[64];
    chain_letters(txn, letters, sizeof letters);
    char text[1024];
    btk_vsnprintf(text, sizeof text, format, args);
    s_events++;
    console_printf("\n=====================================================\n");
    console_printf("%s ZST oper %d : ", letters, s_events);
    if (std::strcmp(name, "createTransaction") == 0)
        dbg_info_msg(name, "%s createTransaction", letters);
    if (s_area && btk_log_level_enabled(s_area, BTK_LOG_DEBUG)) {
        if (btkLoggerOStream* stream = btk_log_open_stream(s_area, BTK_LOG_DEBUG)) {
            stream->Printf("%s %s", name, text);
            stream->Release();
        }
    }
    console_printf("%s", text);
    if (s_dumps)
        dump_chain(txn, letters);
    else
        std::fflush(stdout);
}

} // namespace

void zst_debug_log_event(const char* name, zst_txn* txn, const char* format, ...)
{
    if (!dbg_err_crash_is_enabled())
        return;
    va_list args;
    va_start(args, format);
    zst_debug_log_event_va(name, txn, format, args);
    va_end(args);
}
