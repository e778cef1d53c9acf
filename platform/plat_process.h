// Starting programs: the C runtime's exec and spawn families, the shell
// command calls, CreateProcess, and the expansion of "%NAME%" environment
// references. Narrow texts are host bytes; wide (UTF-16) texts are
// converted to UTF-8. The exec and spawn calls report through errno, the
// Windows-shaped calls through the per-thread last error. Thread-safe;
// started processes inherit the process's environment unless given one.
#pragma once

#include "platform/plat_handle.h"
#include "platform/plat_winfile.h"

#include <cstdint>

// Spawn modes.
constexpr int PLAT_P_WAIT = 0;     // wait; the result is the exit code
constexpr int PLAT_P_NOWAIT = 1;   // the result is a process handle
constexpr int PLAT_P_OVERLAY = 2;  // replace the calling process (exec)
constexpr int PLAT_P_NOWAITO = 3;  // as PLAT_P_NOWAIT
constexpr int PLAT_P_DETACH = 4;   // as PLAT_P_NOWAIT, in a process group of its own

// exec: replaces the process; returns -1 with errno only when that fails.
// The "p" forms search PATH for a name without '/', the "e" forms pass
// environ (null-terminated "NAME=value" texts) instead of the process's.
intptr_t plat_execv(const char* path, const char* const* argv);
intptr_t plat_execvp(const char* path, const char* const* argv);
intptr_t plat_execve(const char* path, const char* const* argv, const char* const* environ);
intptr_t plat_execvpe(const char* path, const char* const* argv, const char* const* environ);
intptr_t plat_wexecv(const char16_t* path, const char16_t* const* argv);
intptr_t plat_wexecvp(const char16_t* path, const char16_t* const* argv);
intptr_t plat_wexecve(const char16_t* path, const char16_t* const* argv, const char16_t* const* environ);
intptr_t plat_wexecvpe(const char16_t* path, const char16_t* const* argv, const char16_t* const* environ);

// spawn: starts path with argv in the given mode; -1 with errno on failure.
intptr_t plat_spawnv(int mode, const char* path, const char* const* argv);
intptr_t plat_spawnvp(int mode, const char* path, const char* const* argv);
intptr_t plat_spawnve(int mode, const char* path, const char* const* argv, const char* const* environ);
intptr_t plat_spawnvpe(int mode, const char* path, const char* const* argv, const char* const* environ);
intptr_t plat_wspawnv(int mode, const char16_t* path, const char16_t* const* argv);
intptr_t plat_wspawnvp(int mode, const char16_t* path, const char16_t* const* argv);
intptr_t plat_wspawnve(int mode, const char16_t* path, const char16_t* const* argv, const char16_t* const* environ);
intptr_t plat_wspawnvpe(int mode, const char16_t* path, const char16_t* const* argv, const char16_t* const* environ);

// _wsystem: runs a command through the shell as system does.
int plat_wsystem(const char16_t* command);

// CreateProcess records.
struct PlatStartupInfoA {
    uint32_t cb;
    char* reserved;
    char* desktop;
    char* title;
    uint32_t x, y, x_size, y_size, x_count_chars, y_count_chars, fill_attribute, flags;
    uint16_t show_window;
    uint16_t reserved2_size;
    uint8_t* reserved2;
    PlatHandle std_input;
    PlatHandle std_output;
    PlatHandle std_error;
};
struct PlatStartupInfoW {
    uint32_t cb;
    char16_t* reserved;
    char16_t* desktop;
    char16_t* title;
    uint32_t x, y, x_size, y_size, x_count_chars, y_count_chars, fill_attribute, flags;
    uint16_t show_window;
    uint16_t reserved2_size;
    uint8_t* reserved2;
    PlatHandle std_input;
    PlatHandle std_output;
    PlatHandle std_error;
};
struct PlatProcessInformation {
    PlatHandle process;  // closed with plat_close_handle
    PlatHandle thread;   // closed with plat_close_handle
    uint32_t process_id;
    uint32_t thread_id;
};

constexpr uint32_t PLAT_STARTF_USESTDHANDLES = 0x100;
constexpr uint32_t PLAT_CREATE_SUSPENDED = 0x4;
constexpr uint32_t PLAT_CREATE_NEW_PROCESS_GROUP = 0x200;
constexpr uint32_t PLAT_CREATE_UNICODE_ENVIRONMENT = 0x400;

// CreateProcess. The command line is split into arguments by the Windows
// rules (blanks separate, double quotes group, backslashes escape quotes);
// without an application name its first argument names the program, which
// is looked for in PATH when it holds no '/'. environment is a block of
// "NAME=value" texts each ended by a 0 and the block by another 0 (UTF-16
// with PLAT_CREATE_UNICODE_ENVIRONMENT in the wide form), or null for the
// process's own. Without inherit_handles the new process gets no
// descriptors beyond its standard ones. PLAT_CREATE_SUSPENDED is not
// supported (PLAT_ERROR_NOT_SUPPORTED); window and console flags have no
// effect. Returns 1, or 0 with the last error set.
int32_t plat_create_process_a(const char* application, char* command_line, PlatSecurityAttributes* process_security,
                              PlatSecurityAttributes* thread_security, int32_t inherit_handles, uint32_t flags,
                              void* environment, const char* current_directory, PlatStartupInfoA* startup,
                              PlatProcessInformation* information);
int32_t plat_create_process_w(const char16_t* application, char16_t* command_line,
                              PlatSecurityAttributes* process_security, PlatSecurityAttributes* thread_security,
                              int32_t inherit_handles, uint32_t flags, void* environment,
                              const char16_t* current_directory, PlatStartupInfoW* startup,
                              PlatProcessInformation* information);

// ExpandEnvironmentStrings: each "%NAME%" of a set variable is replaced by
// its value; other text stays. Returns the size of the result in units with
// its terminator; the result is written only when size is at least that.
// 0 with the last error set on failure.
uint32_t plat_expand_environment_strings_a(const char* source, char* destination, uint32_t size);
uint32_t plat_expand_environment_strings_w(const char16_t* source, char16_t* destination, uint32_t size);

// The process environment for wide text: the value of a variable as UTF-16
// (kept by the layer until the same name is read again with a changed
// value), and an assignment "NAME=value" ("NAME=" removes it). Failures
// return null or -1 with errno set.
[[nodiscard]] char16_t* plat_wgetenv(const char16_t* name);
int plat_wputenv(const char16_t* assignment);
