// The toolkit's own native functions of the call table: the functions that
// give a call a fixed shape (variable arguments, a fixed share mode) or
// implement one the host offers in another form (temporary names, socket
// sets). They are the layer under base overrides and hooks; reach them
// through the table, except where an override must call the layer below
// itself. Thread-safe.
#pragma once

#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

#include <cstddef>
#include <cstdint>

// Entry 37: out[1] is cleared when out_size is above 1, then one multibyte
// character of text is converted as mbtowc does.
int btk_mbtowc_s_default(char16_t* out, size_t out_size, const char* text, size_t length);
// Entry 43: 1 below 0x80, else 0.
int btk_iswascii_default(btk_wint c);
// Entries 53 and 54: always 0; the text layer installs the real test.
int btk_iswrtl_default(btk_wint c);
// Entries 70 and 72: jump through entries 73 and 74.
size_t btk_mbstowcs_default(char16_t* out, const char* text, size_t size);
size_t btk_wcstombs_default(char* out, const char16_t* text, size_t size);
// Entry 84: the first occurrence of part in string that starts on a
// character boundary of the current locale's multibyte text, or null.
unsigned char* btk_mbsstr_default(const unsigned char* string, const unsigned char* part);

// Temporary names (entries 93 and 171): "<directory><separator><prefix>"
// and 8 characters of "0123456789abcdefghijklmnopqrstuvwxyz_-" from the
// host's strong random source. The directory is TMP when it is set and
// accessible, else the directory argument when it is accessible, else ".".
// The name is created empty with exclusive creation, so no other caller can
// take it; after 64 names that exist already the call gives up with EEXIST.
// The result comes from malloc and is freed by the caller with free; null
// with errno set on failure. errno is otherwise left as it was.
char* btk_tempnam_default(const char* directory, const char* prefix);
char16_t* btk_wtempnam_default(const char16_t* directory, const char16_t* prefix);
// Entries 92 and 172: a created temporary name in the host's temporary
// directory, in buffer (PLAT_MAX_PATH units) or, for a null buffer, in a
// per-thread buffer that the next call on the thread overwrites.
char* btk_tmpnam_default(char* buffer);
char16_t* btk_wtmpnam_default(char16_t* buffer);
// Entries 94 and 170: replaces the trailing "XXXXXX" of name_template in
// place with characters of the temporary-name alphabet that name no
// existing file; the template, or null (EINVAL for a bad template, EEXIST
// when no free name was found).
char* btk_mktemp_default(char* name_template);
char16_t* btk_wmktemp_default(char16_t* name_template);

// Entries 122, 104, 151 and 152: the permission mode is read from the
// variable arguments only when flags has PLAT_O_CREAT; _open and _wopen
// share with everyone (PLAT_SH_DENYNO). The descriptor, or -1 with errno.
int btk_open_default(const char* path, int flags, ...);
int btk_sopen_default(const char* path, int flags, int share, ...);
int btk_wopen_default(const char16_t* path, int flags, ...);
int btk_wsopen_default(const char16_t* path, int flags, int share, ...);

// Entry 455: fills time; returns 0.
int btk_ftime_default(PlatTimeb64* time);

// Entries 475 and 476: a socket set gains a socket it does not hold while
// it has room, and loses one it holds, keeping the order of the rest.
void btk_fd_set_add_default(PlatSocket socket, PlatFdSet* set);
void btk_fd_set_remove_default(PlatSocket socket, PlatFdSet* set);

// The value of the leading decimal digits of text ('0' to '9' only: no
// sign, no blanks, no overflow check); 0 for null or no digits.
int btk_atoi(const char* text);
