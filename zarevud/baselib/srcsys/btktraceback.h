// Crash tracebacks: a file with a header, the exception and the resolved
// call stack of every thread of the process, the excepting thread first when
// known. A process writes at most one; later requests wait for a running
// one, print a note and return. The file-name settings are process-wide and
// unlocked: they are set before anything crashes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/plat_handle.h"

struct PlatExceptionPointers;

// A name makes the base "traceback_<name>"; option 1 switches the time
// stamp in the file name on (other values leave it). Either way the file
// name is built anew at its next use.
void btkTraceback_SetProcessName(const char* name, int32_t option);
// The traceback file's path, built on first use in the current directory:
// the base name, "_%y_%m_%d_%H_%M" of the local time when the time-stamp
// option is 1 (KVX_TRACELOG_OPT, read as a decimal number, overrides the
// option), then ".log". Valid until the next btkTraceback_SetProcessName.
[[nodiscard]] const char* btkTraceback_FileName();
// Writes the traceback into file_name: header, exception line (thread_id is
// the excepting thread) and the stacks of all threads, each started from
// the exception's context for the excepting thread when the pointers carry
// one. Only the first request of the process writes; 1 when the stacks were
// written, else 0 (also when the file cannot be created).
int32_t btkTraceback_Write(PlatExceptionPointers* pointers, const char* file_name, uint32_t thread_id);
// The runtime's traceback hook: btkTraceback_Write(pointers,
// btkTraceback_FileName(), the calling thread).
void btkTraceback_Hook(void* exception_pointers);
// Writes the stacks of all threads of the process to output, at most
// frames_per_thread levels each: 1 when the thread list was walked, else 0.
int32_t btkWinTraceback(PlatExceptionPointers* pointers, uint32_t thread_id, FILE* output, PlatHandle process,
                        size_t frames_per_thread);
