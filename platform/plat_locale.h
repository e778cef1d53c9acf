// The host's locale: the C runtime's locale set by Windows or POSIX names,
// the codeset of the current locale, and single-character conversions between
// the locale's multibyte text and 16-bit wide characters. The locale is
// process-wide: change it before threads start. Conversions are reentrant.
#pragma once

#include <cstddef>
#include <cstdint>

enum PlatLocaleCategory : int32_t {
    PLAT_LC_ALL,
    PLAT_LC_CTYPE,
    PLAT_LC_NUMERIC,
    PLAT_LC_COLLATE,
    PLAT_LC_MONETARY,
    PLAT_LC_TIME,
};

// A Windows C-runtime locale name and the POSIX locale it stands for.
struct PlatLocaleAlias {
    const char* windows_name;
    const char* posix_name;
};

// The one table of Windows locale names. The first PLAT_LOCALE_RUNTIME_ALIASES
// rows are the Windows C runtime's own short table, in its order; the rows
// after them name the other languages the system passes by Windows name.
constexpr size_t PLAT_LOCALE_RUNTIME_ALIASES = 35;
[[nodiscard]] const PlatLocaleAlias* plat_locale_aliases(size_t* count);

// Sets (or, for a null name, queries) the C runtime's locale of a category.
// A Windows name of the table (compared without regard to case) is tried as
// its POSIX name with ".UTF-8", then as the bare POSIX name, and an English
// one finally as "C.UTF-8"; any other name is given to the host unchanged. Returns the host's name of the locale now in
// force, valid until the next change, or null (last error set) when the host
// has no such locale.
const char* plat_setlocale(PlatLocaleCategory category, const char* name);

// The codeset of the current LC_CTYPE locale ("UTF-8", "ANSI_X3.4-1968", ...).
[[nodiscard]] const char* plat_locale_codeset();
// The longest multibyte character of the current locale, in bytes.
[[nodiscard]] size_t plat_mb_cur_max();

// Reads one multibyte character of the current locale from the first
// `length` bytes: returns the bytes it took (0 for a NUL) with its wide
// character in *wide, or -1 when the bytes are invalid, incomplete or give a
// character beyond 16 bits.
int plat_mbtowc16(char16_t* wide, const char* bytes, size_t length);
// Writes the multibyte form of `wide` into out (room for plat_mb_cur_max()
// bytes): returns its length, or -1 when the locale cannot represent it.
int plat_wctomb16(char* out, char16_t wide);

// The user's default Windows language id (0x0407 for German in Germany),
// read from the POSIX name of LC_ALL, then LC_MESSAGES ("de_DE.UTF-8"): its
// language and territory, or the language alone with its primary country.
// -1 when neither is set or the name is no known language ("C", "POSIX").
[[nodiscard]] int32_t plat_user_default_langid();
