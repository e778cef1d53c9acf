// The text layer's process-wide decisions: the user's language, the native
// charset (the locale's) and the legacy charset of the language, taken once by
// the start-up that runs from a static initialiser. The tables and the locale
// state below are written only by the start-up and read without locks
// afterwards; only the converter and break-iterator caches change later, under
// the text-layer mutex (btk_ucnv.h). The start-up owns every ICU object here.
#pragma once

#include <cstdint>
#include <cwctype>

#include <unicode/ubrk.h>
#include <unicode/ucasemap.h>
#include <unicode/ucnv.h>

struct btk_sync_handle;

constexpr int BTK_LANG_COUNT = 20;
constexpr int BTK_CHARSET_COUNT = 63;
constexpr int BTK_BREAK_KINDS = 4;
constexpr int BTK_WCTYPE_COUNT = 12;
constexpr int BTK_WCTRANS_COUNT = 2;

// Language indexes: 1 to 20 name a row, 0 the current language; an unknown
// current language is -3 on a multibyte and -2 on a single-byte native charset.
constexpr int32_t BTK_LANG_CURRENT = 0;
constexpr int32_t BTK_LANG_UNKNOWN_MULTIBYTE = -3;
constexpr int32_t BTK_LANG_UNKNOWN_SINGLEBYTE = -2;

// Charset selectors taken by every text-layer function that takes a charset;
// 0 to 62 name a row of btk_charset_table directly.
constexpr int32_t BTK_CHARSET_NATIVE = -4;  // row 0
constexpr int32_t BTK_CHARSET_UTF8 = -2;    // row 1 in the Unicode running mode, else the legacy row
constexpr int32_t BTK_CHARSET_LEGACY = -1;  // the current language's legacy row

// Charset rows the text layer treats specially.
constexpr int32_t BTK_ROW_NATIVE = 0;
constexpr int32_t BTK_ROW_UTF8 = 1;
constexpr int32_t BTK_ROW_UTF16LE = 2;
constexpr int32_t BTK_ROW_UTF16BE = 3;
constexpr int32_t BTK_ROW_UTF32LE = 4;
constexpr int32_t BTK_ROW_UTF32BE = 5;
constexpr int32_t BTK_ROW_GB2312 = 45;
constexpr int32_t BTK_ROW_EUCJP = 49;
constexpr int32_t BTK_ROW_IBM954 = 50;

enum btk_break_kind : int32_t {
    BTK_BREAK_CHARACTER = 0,
    BTK_BREAK_WORD = 1,
    BTK_BREAK_LINE = 2,
    BTK_BREAK_SENTENCE = 3,
};

// A row of the language table, and the current language's record.
struct btk_lang_info {
    int32_t index;              // 1 to 20; the current language: that row's, or -3 / -2
    const char* name;           // "usascii", "japanese", ...
    const char* icu_language;   // ISO language code
    int32_t lang_id;            // the language's identifier in the rest of the system
    const char* icu_locale;     // ICU locale identifier (current language: the POSIX name)
    const char* os_locale;      // name given to the C runtime's setlocale
    int32_t native_charset;     // charset rows
    int32_t legacy_charset;
    uint8_t native_compatible;  // the native charset agrees with the legacy one
    UCaseMap* case_map;
    UBreakIterator* break_iters[BTK_BREAK_KINDS];  // idle cached iterators, one per kind
};

// A row of the charset table; rows without a name are never selected.
struct btk_charset_info {
    const char* name;           // ICU converter name
    const char* alias;          // second ICU name, or null
    UConverter* converter;      // idle cached converter (btk_ucnv.h)
    uint8_t is_unicode;
    uint8_t is_multibyte;
    uint8_t is_stateful;        // ISO-2022: no substitution callbacks on its converters
    uint8_t euro_byte;          // byte standing for U+20AC, 0 for none
    uint8_t use_fallback;       // ICU fallback mappings on for its converters
};

// What the start-up learnt about the locale (capacities include the NUL).
struct btk_locale_state {
    char language[4];
    char country[4];
    char posix_name[160];
    char detected[128];          // the name given to the C runtime
    char system_name[160];       // what the C runtime's setlocale answered
    char native_name[60];        // row 0's name
    char lang_assignment[163];   // "LANG=..." handed to the environment
    uint8_t utf8_locale;         // the native charset is UTF-8
    uint8_t native_multibyte;
    uint8_t always_fallback;     // BTK_UNICODE_ALWAYS_USE_FALLBACK existed
    uint8_t native_euro_byte;
    char16_t wide_of_a4;         // the C runtime's wide character for byte 0xA4
};

extern btk_lang_info btk_lang_table[BTK_LANG_COUNT];  // row i is index i + 1
extern btk_lang_info btk_lang_current_info;           // language index 0
extern btk_charset_info btk_charset_table[BTK_CHARSET_COUNT];
extern btk_locale_state btk_locale;
// The C runtime's class handles for "alnum", "alpha", "blank", "cntrl",
// "digit", "graph", "lower", "print", "punct", "space", "upper", "xdigit", and
// its case handles for "toupper", "tolower".
extern wctype_t btk_wctype_handles[BTK_WCTYPE_COUNT];
extern wctrans_t btk_wctrans_handles[BTK_WCTRANS_COUNT];

// ---- Life cycle ----

// Reference-counted start of the text layer (the static initialiser takes the
// first reference): the first caller runs btk_i18n_init and registers the
// release at process exit; later callers get the stored status.
int32_t btk_i18n_start();
// Drops a reference; the last one runs btk_i18n_term.
void btk_i18n_release();
// 33 E_NOT_INITIALIZED, 162 E_IN_PROGRESS while starting, else the start's result.
int32_t btk_i18n_status();

// The start function proper: tables, locks, locale, module registration. Always 0.
int32_t btk_i18n_init();
// Chooses language, locale and charsets from QOR_LANG's value (may be null)
// and LANG. Called once by btk_i18n_init. Always 0.
int32_t btk_i18n_setup_locale(const char* qor_lang);
// The end function: unregisters, frees the ICU objects and tables.
void btk_i18n_term();

// ---- Accessors ----

// The current language's index (1 to 20, or -3 / -2).
int32_t btk_lang_current();
// lang_id of a row (1 to 20), the current language (0), 6 for -3, 11 for -2, else -1.
int32_t btk_lang_id(int32_t index);
// Index of the row with that lang_id; -3 for 6, -2 for 11, else -1 when none.
int32_t btk_lang_index_of_id(int32_t lang_id);
// The row's native / legacy charset (current for 0), 0 for any other index.
int32_t btk_lang_native_charset(int32_t index);
int32_t btk_lang_legacy_charset(int32_t index);
// Sets the C runtime's locale to the language's os_locale (numeric category
// "C"); returns the runtime's locale name, or null (always for -1).
const char* btk_lang_setlocale(int32_t index);
// False only when the current language is compatible and its native and
// legacy charsets are the same row.
bool btk_legacy_differs();

// The record of a language index: the row for 1 to 20, else the current language.
btk_lang_info* btk_lang_record_or_current(int32_t index);
// Index of the row whose ICU locale is `posix_name`, else of the first row in
// table order whose ICU language is `language`; -1 when none (either may be null).
int32_t btk_lang_find_row(const char* posix_name, const char* language);
// Charset row of a selector, or -1 for a selector outside -4, -2, -1 and the
// named rows 0 to 62.
int32_t btk_charset_row_of(int32_t selector);

// The runtime thread-local key whose slot holds the calling thread's result of
// the UTF-8 tmpnam (a btk_malloc block, freed by the text layer's end for the
// ending thread), and the second text-layer mutex beside it.
btk_sync_handle* btk_i18n_tmpnam_key();
btk_sync_handle* btk_i18n_tmpnam_mutex();
// The UTF-8 copy of the process's wide environment ("NAME=value" strings,
// null-terminated) taken when the text layer started; null when the
// environment was empty. It belongs to the text layer until its end.
char** btk_i18n_utf8_environ();
