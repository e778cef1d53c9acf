// Native functions of the call table that adapt the C runtime to the
// table's shapes (16-bit wide characters, the runtime's own names and
// results) and the Windows calls whose platform area does not exist yet.
// Shared between the table and the toolkit's own natives only.
#pragma once

#include "platform/plat_lasterror.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

btk_wint crt_btowc(int c);
int crt_wctob(btk_wint c);
int crt_iswalnum(btk_wint c);
int crt_iswalpha(btk_wint c);
int crt_iswcntrl(btk_wint c);
int crt_iswdigit(btk_wint c);
int crt_iswgraph(btk_wint c);
int crt_iswlower(btk_wint c);
int crt_iswprint(btk_wint c);
int crt_iswpunct(btk_wint c);
int crt_iswspace(btk_wint c);
int crt_iswupper(btk_wint c);
int crt_iswxdigit(btk_wint c);
btk_wint crt_towlower(btk_wint c);
btk_wint crt_towupper(btk_wint c);
int crt_iswctype(btk_wint c, wctype_t type);
btk_wint crt_towctrans(btk_wint c, wctrans_t mapping);
int crt_wcsicmp(const char16_t* a, const char16_t* b);
int crt_wcsnicmp(const char16_t* a, const char16_t* b, size_t n);
int crt_wcscoll(const char16_t* a, const char16_t* b);

int crt_mblen(const char* text, size_t length);
size_t crt_mbrlen(const char* text, size_t length, mbstate_t* state);
// One character of the current locale's multibyte text as one UTF-16 unit;
// a character beyond U+FFFF fails with EILSEQ.
int crt_mbtowc(char16_t* out, const char* text, size_t length);
size_t crt_mbrtowc(char16_t* out, const char* text, size_t length, mbstate_t* state);
// A lone surrogate fails with EILSEQ.
int crt_wctomb(char* out, char16_t c);
size_t crt_wcrtomb(char* out, char16_t c, mbstate_t* state);
size_t crt_wcsrtombs(char* out, const char16_t** text, size_t size, mbstate_t* state);
size_t crt_mbsrtowcs(char16_t* out, const char** text, size_t size, mbstate_t* state);

int crt_stricmp(const char* a, const char* b);
int crt_strnicmp(const char* a, const char* b, size_t n);
int crt_strcoll(const char* a, const char* b);
int crt_strncoll(const char* a, const char* b, size_t n);
int crt_stricoll(const char* a, const char* b);
int crt_strnicoll(const char* a, const char* b, size_t n);
char* crt_strupr(char* text);
char* crt_strlwr(char* text);
size_t crt_strftime(char* buffer, size_t size, const char* format, const struct tm* time);

// Multibyte strings of the current locale, walked by whole characters.
size_t crt_mbclen(const unsigned char* text);
size_t crt_mbscspn(const unsigned char* text, const unsigned char* set);
size_t crt_mbsspn(const unsigned char* text, const unsigned char* set);
unsigned char* crt_mbslwr(unsigned char* text);
unsigned char* crt_mbsupr(unsigned char* text);
size_t crt_mbsnbcnt(const unsigned char* text, size_t characters);
size_t crt_mbsnccnt(const unsigned char* text, size_t bytes);

int crt_remove(const char* path);
int crt_rename(const char* from, const char* to);
int crt_system(const char* command);
char* crt_getenv(const char* name);
int crt_putenv(const char* assignment);
int crt_fclose(FILE* stream);
FILE* crt_tmpfile();
int64_t crt_time(int64_t* time);
