// This module implements the decoding guard over the platform's crash
// guards: each guarded read is a platform guard frame, and while the
// outermost one runs the core services' handler set for the arithmetic and
// access faults is installed, whose callback hands the fault to the
// innermost frame. It also holds the UGC_DEBUG trace and the exit report.
#include "coretools/ugc/ugc_guard.h"

#include <cstring>

#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_printf.h"
#include "coretools/services/ct_signal.h"
#include "coretools/ugc/ugc_file.h"
#include "coretools/ugc/ugc_values.h"
#include "platform/plat_guard.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "zarevud/rtlcore/xar.h"

namespace {

constexpr int32_t FAULT_LIMIT = 100;
constexpr int32_t REPORT_INDENT_MAX = 32;

struct GuardState {
    int32_t done; // one-time set-up ran
    int32_t made; // the handler set exists
    ctsu_handler_set handlers;
    int32_t depth; // guarded reads running
    int32_t faults;
};

GuardState s_guard;
int32_t s_trace = -1; // -1 not read, 0 off, 1 on
ugc_struct_io** s_open = nullptr; // xar of listed records
int32_t s_exit_hook_added = 0;

void on_fault_signal(int)
{
    ugc_readstruct_signal_handler("ugc_readstruct_signal_handler", "corrupt data encountered");
}

void set_up_once()
{
    if (s_guard.done)
        return;
    s_guard.done = 1;
    // The platform's guards install their fault handlers on their first
    // run; they must be in place before ours, which put back what they
    // replaced when the outermost read ends.
    (void)plat_guard_run([](void*) {}, nullptr, nullptr);
    const int32_t signals[2] = {8, 11};
    s_guard.made = ctsu_make_handler_set(&s_guard.handlers, signals, 2, on_fault_signal,
                                         "ugc_readstruct_signal_handler");
}

void install()
{
    if (s_guard.made)
        ctsu_set_signal_handlers(&s_guard.handlers);
}

void remove()
{
    if (s_guard.made)
        ctsu_restore_signal_handlers(&s_guard.handlers);
}

} // namespace

int32_t ugc_readstruct_guarded(ugc_guarded_fn* read, void* data)
{
    // The run mode is asked at every read: a mode set later in the process
    // (or taken back) is obeyed.
    if (run_mode_is(-151) || is_regression_run_mode())
        return UGC_E_GUARD_DISABLED;
    set_up_once();
    const bool outermost = s_guard.depth == 0;
    if (outermost)
        install();
    ++s_guard.depth;
    const uint32_t code = plat_guard_run(read, data, nullptr);
    --s_guard.depth;
    if (code == 0) {
        if (outermost)
            remove();
        return UGC_OK;
    }
    ugc_debug_trace(nullptr, "removing ugc handlers", nullptr);
    remove();
    if (!outermost) {
        ugc_debug_trace(nullptr, "restoring ugc handlers", nullptr);
        install();
    }
    return UGC_E_CORRUPT;
}

void ugc_readstruct_signal_handler(const char* name, const char* text)
{
    ++s_guard.faults;
    if (!is_normal_run_mode() && dbg_err_crash_is_enabled()) {
        ugc_debug_trace(nullptr, "calling dbg_err_crash()", nullptr);
        remove();
        dbg_err_crash(name, "%s", text);
        if (s_guard.faults < FAULT_LIMIT)
            install();
        else
            ugc_debug_trace(nullptr, "depth exceeded", nullptr);
    } else {
        ugc_debug_trace(nullptr, "jumping to handler", nullptr);
    }
    if (s_guard.depth == 0) {
        ugc_debug_trace(nullptr, "should never get here", nullptr);
        return;
    }
    plat_offer_exception(PLAT_EXCEPTION_ACCESS_VIOLATION, PLAT_EXCEPTION_FLAG_NONCONTINUABLE);
}

void ugc_readstruct_count_fault()
{
    ++s_guard.faults;
}

int32_t ugc_readstruct_fault_count()
{
    return s_guard.faults;
}

int32_t ugc_debug_trace(const ugc_struct_io* io, const char* text, const char* text2)
{
    if (is_normal_run_mode())
        return 0;
    if (s_trace < 0) {
        const char* value = btk_getenv("UGC_DEBUG");
        s_trace = value && strcasecmp(value, "FALSE") != 0 ? 1 : 0;
    }
    if (!s_trace)
        return 0;
    if (io)
        ct_printf("UGC file %ws(%d):%s %s\n", io->name, io->line_number, text ? text : "", text2 ? text2 : "");
    else
        ct_printf("UGC:%s %s\n", text ? text : "", text2 ? text2 : "");
    return 1;
}

void ugc_debug_trace_reset()
{
    s_trace = -1;
}

void ugc_exit_report_register()
{
    if (!s_exit_hook_added)
        s_exit_hook_added = ct_add_exit_hook(ugc_exit_report);
}

void ugc_io_list_add(ugc_struct_io* io)
{
    const int32_t n = xar_count(&s_open);
    for (int32_t i = 0; i < n; ++i)
        if (!s_open[i]) {
            s_open[i] = io;
            return;
        }
    xar_alloc_or_append(&s_open, 1, sizeof(ugc_struct_io*), 8, &io);
    ugc_exit_report_register();
}

void ugc_io_list_remove(ugc_struct_io* io)
{
    const int32_t n = xar_count(&s_open);
    for (int32_t i = 0; i < n; ++i)
        if (s_open[i] == io)
            s_open[i] = nullptr;
}

namespace {

void report_open(const char* mode, const char16_t* name, const ugc_struct_io* io)
{
    if (name[0])
        ct_printf("mode %s file: %ws\n", mode, name);
    if (!io || io->valid_mark != UGC_IO_MARK)
        return;
    const int32_t names = io->name_count < UGC_NAME_STACK ? io->name_count : UGC_NAME_STACK;
    for (int32_t k = 0; k < names; ++k) {
        char indent[REPORT_INDENT_MAX + 1];
        const int32_t blanks = k < REPORT_INDENT_MAX ? k : REPORT_INDENT_MAX;
        std::memset(indent, ' ', static_cast<size_t>(blanks));
        indent[blanks] = 0;
        ct_printf("%s%s\n", indent, io->names[k] ? io->names[k] : "");
    }
}

} // namespace

void ugc_exit_report(int32_t exit_kind)
{
    if (exit_kind == CT_EXIT_NORMAL)
        return;
    const int32_t slots = ugc_file_arr_slots();
    for (int32_t i = 0; i < slots; ++i) {
        const ugc_file* file = ugc_file_arr_at(i);
        if (file && ugc_file_is_valid(file))
            report_open(file->mode, file->name, file->structure);
    }
    // Records of their own, outside any open file.
    const int32_t n = xar_count(&s_open);
    for (int32_t i = 0; i < n; ++i) {
        const ugc_struct_io* io = s_open[i];
        if (io && io->valid_mark == UGC_IO_MARK && !io->file)
            report_open(io->mode, io->name, io);
    }
}
