// Crash tracebacks: a file that names the exception and lists the faulting
// thread's call stack. A process writes at most one; later requests print a
// note and return. The file-name settings are process-wide and unlocked:
// they are set before anything crashes.
#pragma once

#include <cstdint>

struct PlatExceptionPointers;

// A name makes the base "traceback_<name>"; option 1 switches the time
// stamp in the file name on (other values leave it). The file name is built
// anew at its next use.
void btkTraceback_SetProcessName(const char* name, int32_t option);
// The traceback file's path, built on first use in the current directory:
// the base name, "_%y_%m_%d_%H_%M" of the local time when the time-stamp
// option is on (KVX_TRACELOG_OPT overrides it), then ".log". Valid until the
// next btkTraceback_SetProcessName.
[[nodiscard]] const char* btkTraceback_FileName();
// Writes the traceback of the calling thread into path: header, exception
// line and stack (from the fault's context when the pointers carry one).
// Only the first caller of the process writes; 1 when the stack was
// written, else 0. The four texts may be null.
int32_t btkTraceback_Write(PlatExceptionPointers* pointers, const char* path, uint32_t thread_id,
                           const char* release, const char* datecode, const char* title, const char* trail);
