// The process-wide language of the core services and the locale table that
// maps locale names (words such as "japanese", Windows language ids written
// "0x0411", and the extra names of qor_i18n.res) to language ids. The
// language is chosen once from the environment; the table is built on first
// use and then only grows. All state is process-wide without locks: decide
// the language on the main thread before other threads run.
#pragma once

#include <cstdint>

// Language ids (-1 undetermined or unknown).
enum : int32_t {
    LANG_USASCII = 0,
    LANG_JAPANESE = 1,
    LANG_FRENCH = 2,
    LANG_GERMAN = 3,
    LANG_RUSSIAN = 4,
    LANG_ITALIAN = 5,
    LANG_GENERIC_MULTIBYTE = 6,
    LANG_SPANISH = 7,
    LANG_KOREAN = 8,
    LANG_CHINESE_TRADITIONAL = 9,
    LANG_CHINESE_SIMPLIFIED = 10,
    LANG_GENERIC_SINGLE_BYTE = 11,
    LANG_HEBREW = 12,
    LANG_PORTUGUESE = 19,
    LANG_PORTUGUESE_BRAZIL = 21,
};

inline constexpr int LANG_LOCALE_NAME_SIZE = 64;

// One row of the locale table.
struct lang_locale_t {
    char name[LANG_LOCALE_NAME_SIZE];
    int32_t id;
    int32_t canonical; // 1: this name is the locale name of its id
};

// The language id, determined on the first call.
[[nodiscard]] int32_t lang_get_language();
// The language id kept by the language set-up, -1 while none was decided
// (never decides it).
[[nodiscard]] int32_t lang_cached_language();
// Chooses the language from the environment (again when called again);
// returns it.
int32_t lang_determine_locale();
// Builds the table (built-in rows, then qor_i18n.res). Returns 0; a second
// call prints that the table exists and does nothing.
int lang_locale_init();
// The first row with the id (or, for the canonical form, the first row with
// the id that is its locale name), or an empty row (name "", id -1). The
// row stays valid until the table grows.
[[nodiscard]] const lang_locale_t* lang_locale_entry(int32_t id);
[[nodiscard]] const lang_locale_t* lang_canonical_entry(int32_t id);
// The id of the first row whose name equals name without regard to case;
// -2 for a name that is empty or only blanks and control or non-ASCII
// bytes, -1 for null or an unknown name.
[[nodiscard]] int32_t lang_id_from_name(const char* name);
[[nodiscard]] int lang_id_is_known(int32_t id);
// The Windows code page of the language (-1: the current one); 0 for the
// system's default.
[[nodiscard]] int32_t lang_code_page(int32_t id);
[[nodiscard]] int lang_is_multibyte(int32_t id);
[[nodiscard]] int lang_is_custom_locale(int32_t id);
[[nodiscard]] int lang_is_hebrew(int32_t id);
// 1 and CUSTOM_LOCALE_TEXT_DIR (1 to 31 characters) in out (32 bytes) when
// the current language is a custom locale, else 0.
int lang_custom_text_dir(char* out);
// 6 when CUSTOM_LOCALE_IS_MULTIBYTE says "true", else 11; decided once.
[[nodiscard]] int32_t lang_custom_locale_kind();
// Reads the extra locale table at path (or under QOR_DIRECTORY's "text"
// folder) once per process, appending its rows, or replacing the table with
// them when append is 0. 0 read or already read, -1 not found, 100 null path.
int langLoadExtTbl(const char* path, int append);
int lang_load_default_ext_table(int append);
// Outside UTF-8 mode the locale name the environment asks for (QOR_LANG,
// LANG, or the user's default Windows language), or null; null in UTF-8 mode.
[[nodiscard]] const char* lang_env_locale_name();
// Number of rows in the table (building it on first use).
[[nodiscard]] int32_t lang_locale_count();
