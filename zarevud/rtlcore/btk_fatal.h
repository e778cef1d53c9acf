// The one path for conditions the base toolkit cannot continue from, and the
// traceback hook. Hooks are found as process-shared objects that a module of
// this process published: "ABORT_HOOK" may take a report over, "CRASH_HOOK"
// ends the process its own way, "WIN_TRACEBACK" writes a traceback. Hook
// look-ups hold the runtime lock; hooks are called after it is released.
#pragma once

#include <cstdint>

// (message, source path, line, function name): 0 when the hook has dealt with
// the report.
using btk_abort_hook_fn = int32_t (*)(const char* message, const char* source, int32_t line, const char* function);
// (message): its result is handed back to the reporter.
using btk_crash_hook_fn = int32_t (*)(const char* message);
// (the failing thread's exception record); result ignored.
using btk_traceback_hook_fn = void (*)(void* exception_pointers);

// Reports a condition: an abort hook that returns 0 silences it (result 0);
// otherwise the message (when not null) is printed to standard output and the
// process ends through btk_crash, first with "Non-interactive mode -
// aborting" when NOINTERACT was set. Returns only when a hook returns.
int32_t btk_fatal(const char* message, const char* function, const char* source, int32_t line);
// Calls the crash hook and returns its result; without one raises the
// non-continuable exception 0xC0000025, which does not return.
int32_t btk_crash(const char* message);
// The published abort hook, or null.
[[nodiscard]] btk_abort_hook_fn btk_abort_hook();

// Stores hook in this module's context when force is non-zero or the module
// is the owner; the owner also publishes it as "WIN_TRACEBACK".
void btk_set_traceback_hook(btk_traceback_hook_fn hook, int32_t force);
// Calls this module's traceback hook, else the owner's, else the published
// one; nothing when there is none.
void btk_call_traceback_hook(void* exception_pointers);
