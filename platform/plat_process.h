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

// ---- process handles --------------------------------------------------------

// A process ended by a signal reads as exit code 128 + the signal number, as
// the host's shells report it; one still running reads as PLAT_STILL_ACTIVE.
constexpr uint32_t PLAT_STILL_ACTIVE = 259;
constexpr uint32_t PLAT_PROCESS_ALL_ACCESS = 0x1FFFFF;
constexpr uint32_t PLAT_CTRL_C_EVENT = 0;
constexpr uint32_t PLAT_CTRL_BREAK_EVENT = 1;

// OpenProcess: a handle of an existing process (access and inheritance have
// no effect); null with PLAT_ERROR_INVALID_PARAMETER when there is none.
[[nodiscard]] PlatHandle plat_open_process(uint32_t access, int32_t inherit, uint32_t process_id);
// GetCurrentProcess: a handle of the calling process; closing it does nothing.
[[nodiscard]] PlatHandle plat_get_current_process();
// TerminateProcess: ends the process at once. The host cannot impose an
// exit code: the process ends by SIGKILL and reads as 137.
int32_t plat_terminate_process(PlatHandle process, uint32_t exit_code);
// Ends the calling process at once with the exit code, running no exit
// functions and flushing no streams.
[[noreturn]] void plat_exit_now(uint32_t exit_code);
// WaitForSingleObject on a process: PLAT_WAIT_OBJECT_0 (0) when it has
// ended, PLAT_WAIT_TIMEOUT (258) when it runs on, PLAT_WAIT_FAILED for a bad
// handle. An ended child stays collectable until its handle is closed.
[[nodiscard]] uint32_t plat_wait_for_process(PlatHandle process, uint32_t milliseconds);
// GetExitCodeProcess: the exit code of an ended child, PLAT_STILL_ACTIVE for
// a running process. The code of an ended process that is not a child of
// this one is unknown: 0 with PLAT_ERROR_NOT_SUPPORTED.
int32_t plat_get_exit_code_process(PlatHandle process, uint32_t* exit_code);
// GenerateConsoleCtrlEvent: interrupts (SIGINT) every process of the process
// group (0: the caller's own group). Either event is the interrupt.
int32_t plat_generate_console_ctrl_event(uint32_t event, uint32_t process_group);
// QueryFullProcessImageName: the path of the program file a process runs
// (flags has no effect) into buffer of *size units with its terminator;
// *size receives the length. A short buffer fails with
// PLAT_ERROR_INSUFFICIENT_BUFFER.
int32_t plat_query_full_process_image_name_w(PlatHandle process, uint32_t flags, char16_t* buffer, uint32_t* size);

// GetCommandLineW: the arguments of the calling process as one text, each
// separated by a blank and quoted when it holds a blank, a tab or a quote
// (inner quotes escaped with a backslash); read once and kept for the life
// of the process (empty when the arguments cannot be read).
[[nodiscard]] const char16_t* plat_get_command_line_w();
