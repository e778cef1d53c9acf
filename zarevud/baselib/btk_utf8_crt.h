// The UTF-8 layer under the narrow C runtime entries of the runtime call
// table: path, directory, process and stream calls whose UTF-8 arguments are
// converted to UTF-16 for the platform's wide function (called directly, so
// hooks on the wide entries do not run), with results converted back and
// errno as the wide call left it; every stream they open is adopted into the
// per-descriptor stream table. A text that cannot be converted fails the
// call (-1, or null) with errno EILSEQ, ENOMEM or EINVAL; it is never passed
// on as a null name. Also the restartable UTF-8 conversions with their 16-bit
// state, and the UTF-8 comparisons and counts of the character entries. The
// functions keep no state of their own except the per-thread tmpnam result
// and the one internal restartable state. The text layer installs them.
#pragma once

#include "platform/plat_crtfile.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <cwchar>

// ---- Paths and directories ----

int btk_utf8_access(const char* path, int mode);
int btk_utf8_chmod(const char* path, int mode);
int btk_utf8_mkdir(const char* path);
int btk_utf8_rmdir(const char* path);
int btk_utf8_chdir(const char* path);
int btk_utf8_unlink(const char* path);
int btk_utf8_remove(const char* path);
int btk_utf8_rename(const char* from, const char* to);
int btk_utf8_creat(const char* path, int mode);
int btk_utf8_stat(const char* path, PlatStat64i32* status);
int btk_utf8_stat64(const char* path, PlatStat64* status);
int btk_utf8_utime64(const char* path, const PlatUtimbuf64* times);
// The permission mode is read from the variable arguments only with
// PLAT_O_CREAT in flags. _open shares with PLAT_SH_DENYNO.
int btk_utf8_open(const char* path, int flags, ...);
int btk_utf8_sopen(const char* path, int flags, int share, ...);

// Searches: the entry's name converted into the 260-byte field, cut after the
// last whole character that fits and always terminated. A name that cannot
// be converted gives -1 (the search stays open).
intptr_t btk_utf8_findfirst(const char* pattern, PlatFindData64i32* data);
intptr_t btk_utf8_findfirst64(const char* pattern, PlatFindData64* data);
int btk_utf8_findnext(intptr_t search, PlatFindData64i32* data);
int btk_utf8_findnext64(intptr_t search, PlatFindData64* data);

// The current directory in UTF-8: into buffer when its length is below
// size, or (null buffer) a new block from the C runtime's malloc; null with
// ERANGE when it does not fit, EILSEQ when it cannot be converted.
char* btk_utf8_getcwd(char* buffer, int size);
char* btk_utf8_getdcwd(int drive, char* buffer, int size);

// A temporary name: into buffer (PLAT_MAX_PATH bytes), or a per-thread
// result that the thread's next call frees. Null with E2BIG, EILSEQ or ENOMEM.
char* btk_utf8_tmpnam(char* buffer);
// A temporary name in a directory (either argument may be null), a new block
// from the C runtime's malloc; null with EILSEQ or ENOMEM.
char* btk_utf8_tempnam(const char* directory, const char* prefix);

// ---- Processes ----

// -1 with EILSEQ, ENOMEM or EFAULT when the command cannot be converted.
int btk_utf8_system(const char* command);
intptr_t btk_utf8_execv(const char* path, const char* const* argv);
intptr_t btk_utf8_execvp(const char* path, const char* const* argv);
intptr_t btk_utf8_execve(const char* path, const char* const* argv, const char* const* environ);
intptr_t btk_utf8_execvpe(const char* path, const char* const* argv, const char* const* environ);
intptr_t btk_utf8_spawnv(int mode, const char* path, const char* const* argv);
intptr_t btk_utf8_spawnvp(int mode, const char* path, const char* const* argv);
intptr_t btk_utf8_spawnve(int mode, const char* path, const char* const* argv, const char* const* environ);
intptr_t btk_utf8_spawnvpe(int mode, const char* path, const char* const* argv, const char* const* environ);

// ---- Streams (each stream opened is adopted) ----

FILE* btk_utf8_fopen(const char* path, const char* mode);
FILE* btk_utf8_freopen(const char* path, const char* mode, FILE* stream);
FILE* btk_utf8_fsopen(const char* path, const char* mode, int share);
FILE* btk_utf8_popen(const char* command, const char* mode);
FILE* btk_utf8_fdopen(int descriptor, const char* mode);
FILE* btk_utf8_tmpfile();
FILE* btk_utf8_wfopen(const char16_t* path, const char16_t* mode);
FILE* btk_utf8_wfsopen(const char16_t* path, const char16_t* mode, int share);
FILE* btk_utf8_wfreopen(const char16_t* path, const char16_t* mode, FILE* stream);
FILE* btk_utf8_wfdopen(int descriptor, const char16_t* mode);
FILE* btk_utf8_wpopen(const char16_t* command, const char16_t* mode);
int btk_utf8_fclose(FILE* stream);
int btk_utf8_pclose(FILE* stream);

// strftime over a UTF-8 format: the bytes written (at most size - 1, always
// terminated), 0 when nothing was produced or for a null buffer or size 0.
size_t btk_utf8_strftime(char* buffer, size_t size, const char* format, const struct tm* time);

// ---- Characters ----

// Bytes below 0x80 give themselves, any other BTK_WEOF.
[[nodiscard]] btk_wint btk_utf8_btowc(int c);
// Units below 0x80 give themselves, U+FF00..U+FF5F their ASCII form, others -1.
[[nodiscard]] int btk_utf8_wctob(btk_wint c);
// Code-point order of UTF-16 strings: -1, 0, 1 for a surrogate against a
// unit below it, else the difference of the first differing units.
[[nodiscard]] int btk_utf8_wcscoll(const char16_t* a, const char16_t* b);
// Unsigned byte order (the code-point order of UTF-8): -1, 0 or 1.
[[nodiscard]] int btk_utf8_strcoll(const char* a, const char* b);
[[nodiscard]] int btk_utf8_strncoll(const char* a, const char* b, size_t n);

// Case-insensitive comparisons by full case folding: UTF-16 strings whole or
// in their first n units, UTF-8 strings whole or in their first n bytes
// (tagged segments compare as they are).
[[nodiscard]] int btk_utf8_wcsicmp(const char16_t* a, const char16_t* b);
[[nodiscard]] int btk_utf8_wcsnicmp(const char16_t* a, const char16_t* b, size_t n);
[[nodiscard]] int btk_utf8_stricmp(const char* a, const char* b);
[[nodiscard]] int btk_utf8_strnicmp(const char* a, const char* b, size_t n);
// Case-insensitive comparison of UTF-16 strings for the core services: with
// full_fold 0 by full case folding; otherwise by simple uppercase (rule 1),
// simple lowercase (rule -1) or simple case folding (any other rule).
[[nodiscard]] int btk_wcscasecmp_rule(const char16_t* a, const char16_t* b, int full_fold, int rule);
[[nodiscard]] int btk_wcsncasecmp_rule(const char16_t* a, const char16_t* b, size_t n, int full_fold, int rule);

// Restartable conversions between UTF-8 and UTF-16 units. The state (null:
// one internal state per function) holds the bits of a character begun in
// an earlier call, or the high surrogate of a pair not yet written.
// mbrtowc produces characters up to U+FFFF: (size_t)-2 while the bytes run
// out, (size_t)-1 with EILSEQ for a sequence it cannot take.
size_t btk_utf8_mbrtowc(char16_t* out, const char* text, size_t length, mbstate_t* state);
size_t btk_utf8_mbrlen(const char* text, size_t length, mbstate_t* state);
// One unit into out (3 bytes at most; 4 for the low half of a pair): the
// bytes written, 0 for a high surrogate kept in the state, (size_t)-1 with
// EILSEQ for a surrogate out of place. A null out resets the state.
size_t btk_utf8_wcrtomb(char* out, char16_t unit, mbstate_t* state);
// Strings as the C library's wcsrtombs and mbsrtowcs: at most length bytes
// (units) into out, *text set to null after the terminator or past the last
// character converted; without out only measuring. A supplementary character
// takes a surrogate pair in mbsrtowcs.
size_t btk_utf8_wcsrtombs(char* out, const char16_t** text, size_t length, mbstate_t* state);
size_t btk_utf8_mbsrtowcs(char16_t* out, const char** text, size_t length, mbstate_t* state);

// In place: ASCII letters lowered or raised, longer characters left; the
// address of the terminator.
unsigned char* btk_utf8_mbslwr(unsigned char* text);
unsigned char* btk_utf8_mbsupr(unsigned char* text);
// Bytes taken by the first n characters, stopping at the terminator.
[[nodiscard]] size_t btk_utf8_mbsnbcnt(const unsigned char* text, size_t n);
// Whole characters that end within the first n bytes, stopping at the terminator.
[[nodiscard]] size_t btk_utf8_mbsnccnt(const unsigned char* text, size_t n);

// ---- The environment copy ----

// Makes the UTF-8 copy of the process's wide environment: a null-terminated
// array of "NAME=value" strings from the private allocator, or null when the
// environment is empty or memory runs out. Release with btk_utf8_environ_free.
[[nodiscard]] char** btk_utf8_environ_make();
void btk_utf8_environ_free(char** environment);
