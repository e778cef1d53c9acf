// Decoding guard and diagnostics of the container files: structure reads
// run under a guard that turns a fault (arithmetic or access) into the
// result 26 for the guarded caller, guards nest, and the outermost one
// installs the fault handlers; the UGC_DEBUG trace; the report of files
// still open at process exit. Detected corruption never jumps: it sets the
// file's error and the readers return. Guard state is process-wide and
// meant for one guarded read chain at a time.
#pragma once

#include <cstdint>

struct ugc_struct_io;

using ugc_guarded_fn = void(void* data);

// Runs read(data) under the decoding guard. 0 when it returned, 26 when a
// fault ended it (the handlers of an outer guard are installed again), 137
// when the guard is disabled (run mode -151 or a regression mode): read is
// then not run, and the caller reads unguarded.
int32_t ugc_readstruct_guarded(ugc_guarded_fn* read, void* data);
// The common fault path: counts the fault and jumps to the innermost guard
// ("jumping to handler"); without a guard "should never get here" and a
// return.
void ugc_readstruct_signal_handler(const char* name, const char* text);
// Counts a detected corruption (the report itself is the reader's).
void ugc_readstruct_count_fault();
// Faults and corruptions counted since the process began.
[[nodiscard]] int32_t ugc_readstruct_fault_count();

// The trace: nothing in the normal run mode or while UGC_DEBUG is "FALSE"
// (any case); otherwise "UGC file %ws(%d):%s %s\n" with the io's name and
// line, or "UGC:%s %s\n" without an io, on standard output. 1 when printed.
int32_t ugc_debug_trace(const ugc_struct_io* io, const char* text, const char* text2);
// Forgets the cached UGC_DEBUG answer (tests change the variable).
void ugc_debug_trace_reset();

// Registers the exit report as an exit hook (once); the first open file
// or structure record listed does.
void ugc_exit_report_register();
// Structure records for the exit report: listed from ugc_io_init until
// ugc_io_release.
void ugc_io_list_add(ugc_struct_io* io);
void ugc_io_list_remove(ugc_struct_io* io);
// The exit report: unless exit_kind is 1, for every open file with its
// validity mark, then every listed record outside an open file, "mode %s
// file: %ws\n" (when it has a name) and the names of the structures being
// read or written, each after as many blanks as its place in the list (at
// most 32).
void ugc_exit_report(int32_t exit_kind);
