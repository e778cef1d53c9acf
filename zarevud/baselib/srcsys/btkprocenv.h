// What the base toolkit knows about the process it runs in: environment
// look-ups (ALT_QMT standing in for QOR_MACHINE_TYPE), the program's own
// name, the program file of a process, the computer name, installed files
// found by machine type, and the current time with its formatting. The
// look-ups keep no state; the default time format is one process-wide text
// made on first use. Every output is written only on success unless a
// function says otherwise.
#pragma once

#include <cstdint>

#include "platform/plat_handle.h"

class btkString;

// The environment variable that ALT_QMT replaces when it is set.
constexpr const char* BTK_MACHINE_TYPE_VARIABLE = "QOR_MACHINE_TYPE";

// ---- environment ------------------------------------------------------------

// The value of name (ALT_QMT's for exactly "QOR_MACHINE_TYPE" when ALT_QMT
// is set): true with the value in out, false with out unchanged.
bool btk_getenv_string(const char* name, btkString& out);
// The raw value through the call table's getenv: true with the pointer.
bool btkGetEnv(const char* name, const char** out);
// The value of a setting that names a folder or file code is loaded from,
// read like btk_getenv_string, when it is an absolute path. A relative one
// would load whatever the current directory holds: it counts as unset, and
// a line on the runtime's standard error says so. False with out unchanged
// when unset or relative.
bool btk_getenv_absolute_path(const char* name, btkString& out);

// ---- process and machine names ----------------------------------------------

// The program's name without folder and extension ("C:\dir\app.exe" gives
// "app"): E_OK, E_INVALID_ARG for a null out, E_ERROR or E_BUFFER_OVERFLOW
// when the module's file name cannot be read whole, or the module query's
// status.
[[nodiscard]] int32_t btkGetProgramName(btkString* out);
// The program file of a process (btkProcessCurrent() for this one) as
// multibyte text: E_OK; E_INVALID_ARG for a null buffer or size 0;
// E_NO_MEMORY; else the mapped last OS error with the buffer emptied.
[[nodiscard]] int32_t btkGetProcessImagePath(PlatHandle process, char* buffer, uint32_t size);
// This process's program file; on failure out becomes the empty string.
[[nodiscard]] int32_t btkGetProcessImagePathString(btkString& out);
// The computer name; false leaves out unchanged.
bool btkGetComputerName(btkString& out);

// The full path of name under the install directory for the machine type:
// P_PROJECT_PATH\P_CURR_PROJ\<type>\obj, then R_REGRES_BIN, then
// QOR_DIRECTORY\<type>\obj; 0 with the host path in out, 1 when not found.
// The folder settings count only when absolute (btk_getenv_absolute_path).
[[nodiscard]] int32_t btkFindInstalledFile(const char* name, btkString& out);

// ---- time -------------------------------------------------------------------

// Seconds since 1970 through the call table's time.
void btkGetCurrentTime(int64_t* out);
// "%a %b %d %H:%M:%S %y", the process-wide default format.
btkString btkDefaultTimeFormat();
// Formats time (seconds since 1970) in UTC or the local zone; a null format
// is the default one. An empty format, a time that cannot be broken down or
// a result of 1024 bytes or more give the empty text. Answers out.
btkString& btkFormatTime(int64_t time, btkString& out, const char* format, bool utc);
