/*
 * Brings up the process-wide language, locale and charset state of the text layer and tears it
 * down again. Start and release are counted: the first start runs the setup during static
 * initialisation, and the release that brings the count back to zero frees everything. The setup
 * turns QOR_LANG, LANG or the ICU default into a host locale and a row of the language table,
 * fills the current-language record from that row, then tests the host codeset against the row's
 * charsets. The accessors at the end read the resulting globals, so their answers about the
 * current language hold only after that setup.
 */
#include "zarevud/baselib/btk_i18n.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unicode/uclean.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include "platform/plat_env.h"
#include "platform/plat_locale.h"
#include "zarevud/baselib/btk_i18n_module.h"
#include "zarevud/baselib/btk_lwide.h"
#include "zarevud/baselib/btk_ucnv.h"
#include "zarevud/baselib/btk_ucnv_cb.h"
#include "zarevud/baselib/btk_utf8_crt.h"
#include "zarevud/baselib/internal/i18n_internal.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"

// The first column must equal the row's position plus one, because the code reaches a row as
// btk_lang_table[index - 1]. The fourth column, the lang id, skips 6 and 11, so it cannot be
// computed from the index: spanish has index 7 and id 7, but hebrew has index 11 and id 12. The
// two numbers after the host locale name are rows of btk_charset_table, for example 47 for SJIS.
btk_lang_info btk_lang_table[BTK_LANG_COUNT] = {
    {1, "usascii", "en", 0, "en_US", "english", 11, 11, 0, nullptr, {}},
    {2, "japanese", "ja", 1, "ja_JP", "japanese", 47, 50, 0, nullptr, {}},
    {3, "french", "fr", 2, "fr_FR", "french", 11, 11, 0, nullptr, {}},
    {4, "german", "de", 3, "de_DE", "german", 11, 11, 0, nullptr, {}},
    {5, "russian", "ru", 4, "ru_RU", "russian", 36, 36, 0, nullptr, {}},
    {6, "italian", "it", 5, "it_IT", "italian", 11, 11, 0, nullptr, {}},
    {7, "spanish", "es", 7, "es_ES", "spanish", 11, 11, 0, nullptr, {}},
    {8, "korean", "ko", 8, "ko_KR", "korean", 48, 48, 0, nullptr, {}},
    {9, "chinese_tw", "zh", 9, "zh_TW", "cht", 46, 46, 0, nullptr, {}},
    {10, "chinese_cn", "zh", 10, "zh_CN", "chs", 45, 45, 0, nullptr, {}},
    {11, "hebrew", "he", 12, "he_IL", "hebrew", 18, 18, 0, nullptr, {}},
    // The Greek ICU locale is "el_EL", not "el_GR", as the rest of the system names it.
    {12, "greek", "el", 13, "el_EL", "greek", 38, 38, 0, nullptr, {}},
    {13, "turkish", "tr", 14, "tr_TR", "turkish", 39, 39, 0, nullptr, {}},
    {14, "czech", "cs", 15, "cs_CZ", "czech", 35, 35, 0, nullptr, {}},
    {15, "polish", "pl", 16, "pl_PL", "polish", 35, 35, 0, nullptr, {}},
    {16, "hungarian", "hu", 17, "hu_HU", "hungarian", 35, 35, 0, nullptr, {}},
    {17, "slovenian", "sl", 18, "sl_SI", "slovenian", 35, 35, 0, nullptr, {}},
    {18, "portuguese", "pt", 19, "pt_PT", "portuguese", 11, 11, 0, nullptr, {}},
    {19, "slovak", "sk", 20, "sk_SK", "slovak", 35, 35, 0, nullptr, {}},
    {20, "portuguese_br", "pt", 21, "pt_BR", "portuguese-brazilian", 11, 11, 0, nullptr, {}},
};

btk_lang_info btk_lang_current_info = {};
btk_charset_info btk_charset_table[BTK_CHARSET_COUNT] = {};
btk_locale_state btk_locale = {};
wctype_t btk_wctype_handles[BTK_WCTYPE_COUNT] = {};
wctrans_t btk_wctrans_handles[BTK_WCTRANS_COUNT] = {};

namespace {

// Lang ids that only an unknown current language has.
constexpr int32_t LANG_ID_UNKNOWN_MULTIBYTE = 6;
constexpr int32_t LANG_ID_UNKNOWN_SINGLEBYTE = 11;
constexpr size_t WORK = 64;          // working buffers of the locale choice
constexpr size_t POSIX_BOUND = 158;  // "%s_%s" keeps at most 157 bytes

struct CharsetRow {
    int32_t row;
    const char* name;
    const char* alias;
    uint8_t is_unicode;
    uint8_t is_multibyte;
    uint8_t is_stateful;
    // Nonzero marks a charset whose euro byte settle_native_euro may replace with what the host
    // reports; 0 keeps the row out of that step.
    uint8_t euro_byte;
};

// The charset table as stored; every row not listed is empty. Row 0 is named
// at start-up.
const CharsetRow s_charset_rows[] = {
    {1, "UTF8", nullptr, 1, 1, 0, 0},
    {2, "UTF-16LE", nullptr, 1, 0, 0, 0},
    {3, "UTF-16BE", nullptr, 1, 0, 0, 0},
    {4, "UTF-32LE", nullptr, 1, 0, 0, 0},
    {5, "UTF-32BE", nullptr, 1, 0, 0, 0},
    {11, "ISO-8859-1", nullptr, 0, 0, 0, 0x80},
    {12, "ISO-8859-2", nullptr, 0, 0, 0, 0x80},
    {13, "ISO-8859-3", nullptr, 0, 0, 0, 0x80},
    {14, "ISO-8859-4", nullptr, 0, 0, 0, 0x80},
    {15, "ISO-8859-5", nullptr, 0, 0, 0, 0x80},
    {16, "ISO-8859-6", nullptr, 0, 0, 0, 0x80},
    {17, "ISO-8859-7", nullptr, 0, 0, 0, 0x80},
    {18, "ISO-8859-8", nullptr, 0, 0, 0, 0x80},
    {19, "ISO-8859-9", nullptr, 0, 0, 0, 0x80},
    {25, "ISO-8859-15", nullptr, 0, 0, 0, 0x80},
    {30, "CP874", nullptr, 0, 0, 0, 0x80},
    {35, "CP1250", nullptr, 0, 0, 0, 0x80},
    {36, "CP1251", nullptr, 0, 0, 0, 0x80},
    {37, "CP1252", nullptr, 0, 0, 0, 0x80},
    {38, "CP1253", nullptr, 0, 0, 0, 0x80},
    {39, "CP1254", nullptr, 0, 0, 0, 0x80},
    {45, "GB2312", nullptr, 0, 1, 0, 0x80},
    {46, "BIG5", nullptr, 0, 1, 0, 0x80},
    {47, "SJIS", nullptr, 0, 1, 0, 0},
    {48, "EUC-KR", nullptr, 0, 1, 0, 0x80},
    {49, "EUC-JP", nullptr, 0, 1, 0, 0x80},
    {50, "IBM-954_P101-2007", "EUC-JP", 0, 1, 0, 0x80},
    {51, "GBK", nullptr, 0, 1, 0, 0},
    {55, "KOI-8R", nullptr, 0, 0, 0, 0x80},
    {60, "ISO-2022-JP", nullptr, 0, 1, 1, 0},
    {61, "ISO-2022-JP-1", nullptr, 0, 1, 1, 0},
    {62, "ISO-2022-JP-2", nullptr, 0, 1, 1, 0},
};

// Countries used when the system name gives none that fits. Each pair joined with an underscore
// should match a locale name in btk_lang_table, which is why Greek has "EL" here too; "zh" gives
// "CN" unless the name says "Traditional".
const char* const s_default_country[][2] = {
    {"en", "US"}, {"ja", "JP"}, {"fr", "FR"}, {"de", "DE"}, {"ru", "RU"}, {"it", "IT"},
    {"es", "ES"}, {"ko", "KR"}, {"zh", "CN"}, {"he", "IL"}, {"el", "EL"}, {"tr", "TR"},
    {"cs", "CZ"}, {"pl", "PL"}, {"hu", "HU"}, {"sl", "SI"}, {"pt", "PT"}, {"sk", "SK"},
};

const char* const s_wctype_names[BTK_WCTYPE_COUNT] = {
    "alnum", "alpha", "blank", "cntrl", "digit", "graph",
    "lower", "print", "punct", "space", "upper", "xdigit",
};
const char* const s_wctrans_names[BTK_WCTRANS_COUNT] = {"toupper", "tolower"};

// The views hold pointers into btk_lang_table, not copies, so sorting them leaves the table in
// index order and a change to a row shows through each view.
btk_lang_info* s_rows[BTK_LANG_COUNT];
btk_lang_info* s_by_id[BTK_LANG_COUNT];
btk_lang_info* s_by_language[BTK_LANG_COUNT];
btk_lang_info* s_by_locale[BTK_LANG_COUNT];

btk_sync_handle s_cache_mutex;
btk_sync_handle s_tmpnam_mutex;
btk_sync_handle s_tmpnam_key;
char** s_utf8_environ = nullptr;  // private allocator; kept until the text layer ends

// Both atomics have constant initial values, so they are ready before s_started calls
// btk_i18n_start in the middle of static initialisation.
std::atomic<int32_t> s_start_count{0};
std::atomic<int32_t> s_status{E_NOT_INITIALIZED};

// What the locale choice noted for the status print.
struct SetupNotes {
    bool recognised = false;
    bool unknown_locale = false;
    bool had_old_lang = false;
    char old_lang[sizeof btk_locale.posix_name] = {};
    // Borrowed from the caller and not copied, so it is meant to be read only while the setup is
    // running.
    const char* qor_lang = nullptr;
};
SetupNotes s_notes;

// The result is terminated even when the text is cut to capacity - 1 bytes, and a null source
// gives an empty string, so callers can pass optional names straight in.
void copy_bounded(char* dst, size_t capacity, const char* src)
{
    std::snprintf(dst, capacity, "%s", src != nullptr ? src : "");
}

bool in_list(const char* const* list, const char* code)
{
    for (; *list != nullptr; ++list)
        if (std::strcmp(*list, code) == 0)
            return true;
    return false;
}

// setlocale(LC_ALL, "english") with the numeric category "C", or the "C"
// locale when the host has no English one. The system name is the name of
// the call that succeeded.
void set_english_locale(char* system_name)
{
    // The returned name is copied before the numeric call, since a later setlocale may overwrite
    // the host's buffer. Numeric "C" keeps the decimal point a '.' whatever the language.
    if (const char* english = plat_setlocale(PLAT_LC_ALL, "english")) {
        copy_bounded(system_name, sizeof btk_locale.system_name, english);
        (void)plat_setlocale(PLAT_LC_NUMERIC, "C");
        return;
    }
    const char* c_locale = plat_setlocale(PLAT_LC_ALL, "C");
    copy_bounded(system_name, sizeof btk_locale.system_name, c_locale != nullptr ? c_locale : "C");
}

// setlocale(LC_ALL, name) with the numeric category "C" on success. The
// host's name is copied into `result` (when given) before the numeric call
// changes it.
bool set_locale_all(const char* name, char* result, size_t capacity)
{
    const char* host = plat_setlocale(PLAT_LC_ALL, name);
    if (host == nullptr)
        return false;
    if (result != nullptr)
        copy_bounded(result, capacity, host);
    (void)plat_setlocale(PLAT_LC_NUMERIC, "C");
    return true;
}

// u_cleanup requires that no ICU object is open. The one call comes after the display names are
// closed and before the setup opens its converters and case map.
void restart_icu()
{
    u_cleanup();
    UErrorCode status = U_ZERO_ERROR;
    u_init(&status);
}

// The language's row of the default-country table, or null.
const char* default_country_of(const char* language)
{
    for (const auto& row : s_default_country)
        if (std::strcmp(row[0], language) == 0)
            return row[1];
    return nullptr;
}

void store_locale(const char* language, const char* country, const char* posix)
{
    copy_bounded(btk_locale.language, sizeof btk_locale.language, language);
    copy_bounded(btk_locale.country, sizeof btk_locale.country, country);
    copy_bounded(btk_locale.posix_name, sizeof btk_locale.posix_name, posix);
}

// Sets the host locale, the caller's three buffers and btk_locale together, so that none of them
// keeps a piece of the rejected name. The buffers must have the sizes WORK, WORK and POSIX_BOUND.
void fall_back_to_english(char* language, char* country, char* posix)
{
    set_english_locale(btk_locale.system_name);
    copy_bounded(language, WORK, "en");
    copy_bounded(country, WORK, "US");
    copy_bounded(posix, POSIX_BOUND, "en_US");
    store_locale(language, country, posix);
}

// Language and country from the system name (the LANG path); returns false
// when no language fits, the caller then falls back to English.
bool choose_language_and_country(char* language, char* country, char* posix)
{
    // Handles both POSIX-like names and host names spelled out in words. "de_DE" passes the ISO
    // lists directly, while "German_Germany.1252" goes through the display names, becomes "de" and
    // "DE", and also ends as "de_DE".
    const char* system_name = btk_locale.system_name;
    UErrorCode status = U_ZERO_ERROR;
    uloc_getLanguage(system_name, language, WORK, &status);
    if (U_FAILURE(status))
        language[0] = 0;
    const char* const* iso_languages = uloc_getISOLanguages();
    if (language[0] != 0 && in_list(iso_languages, language)) {
        s_notes.recognised = true;
    } else {
        bool fitted = false;
        char display[WORK];
        BtkDisplayNames names;
        btk_display_names_open(&names, false);
        // names.begins points at the language buffer, which is overwritten when a code fits; the
        // loop ends at that same moment, so the search never goes on with a changed text.
        names.begins = language;
        for (const char* const* code = iso_languages; *code != nullptr && !fitted; ++code) {
            if (btk_display_name_utf8(&names, *code, display, sizeof display)
                && btk_starts_with_nocase(language, display)) {
                copy_bounded(language, WORK, *code);
                fitted = true;
            }
        }
        btk_display_names_close(&names);
        if (!fitted)
            return false;
        s_notes.recognised = true;
    }

    const char* underscore = std::strchr(system_name, '_');
    status = U_ZERO_ERROR;
    // Starting at the underscore gives ICU a locale with an empty language part, as in "_DE", so a
    // long language word in front cannot disturb the country.
    uloc_getCountry(underscore != nullptr ? underscore : system_name, country, WORK, &status);
    if (U_FAILURE(status))
        country[0] = 0;
    const char* const* iso_countries = uloc_getISOCountries();
    bool found = country[0] != 0 && in_list(iso_countries, country);
    // ICU found no country code, so the raw text after the underscore is taken up to the next '_'
    // or '.'. From "_Germany.1252" this copies the 7 bytes of "Germany", and anything longer than
    // 63 bytes is cut to fit the buffer.
    if (!found && country[0] == 0 && underscore != nullptr) {
        const char* start = underscore + 1;
        size_t length = std::strcspn(start, "_.");
        if (length >= WORK)
            length = WORK - 1;
        std::memcpy(country, start, length);
        country[length] = 0;
    }
    if (!found && country[0] != 0) {
        char display[WORK];
        BtkDisplayNames names;
        btk_display_names_open(&names, true);
        for (const char* const* code = iso_countries; *code != nullptr && !found; ++code) {
            char locale[8];
            // The leading underscore makes a country-only locale such as "_DE", the form in which
            // the country's display name is asked for.
            std::snprintf(locale, sizeof locale, "_%s", *code);
            if (!btk_display_name_utf8(&names, locale, display, sizeof display))
                continue;
            // The second test looks for the display name anywhere from the underscore on, and
            // unlike the first it is case-sensitive.
            if (btk_starts_with_nocase(country, display)
                || (underscore != nullptr && std::strstr(underscore, display) != nullptr)) {
                copy_bounded(country, WORK, *code);
                found = true;
            }
        }
        btk_display_names_close(&names);
    }
    if (!found) {
        // This must come before the default-country table, which would give "zh" the country "CN"
        // and so select the wrong Chinese row.
        if (std::strcmp(language, "zh") == 0 && std::strstr(system_name, "Traditional") != nullptr) {
            copy_bounded(country, WORK, "TW");
            found = true;
        } else if (const char* fallback = default_country_of(language)) {
            copy_bounded(country, WORK, fallback);
            found = true;
        }
    }
    // Without a fitting country the POSIX name is the language alone, and the row lookup then has
    // to succeed by language. The country that is stored may still hold the raw text in that case.
    if (found)
        std::snprintf(posix, POSIX_BOUND, "%s_%s", language, country);
    else
        copy_bounded(posix, POSIX_BOUND, language);
    store_locale(language, country, posix);
    return true;
}

// Returns a row index from 1, or -1 when the language has no row. If ICU fails to start it returns
// 1, the English row; if no language fits, the locale is also set to English but the result stays
// -1, so the current record becomes the generic one.
int32_t setup_from_lang(const char* value, char* language, char* country, char* posix)
{
    int32_t index = -1;
    if (std::strcmp(value, "C") == 0) {
        set_english_locale(btk_locale.system_name);
    } else if (plat_setlocale(PLAT_LC_ALL, value) != nullptr) {
        // A query over all categories can return a composite text when the categories differ. The
        // LC_CTYPE result is a single name, which choose_language_and_country can take apart.
        const char* ctype = plat_setlocale(PLAT_LC_CTYPE, value);
        copy_bounded(btk_locale.system_name, sizeof btk_locale.system_name, ctype != nullptr ? ctype : value);
        (void)plat_setlocale(PLAT_LC_NUMERIC, "C");
    } else {
        s_notes.unknown_locale = true;
        // The host refused the name, but it may still be understood by ICU, so it is kept as the
        // system name for parsing. For a refused "de_DE" the parse leads to row 4, and the host is
        // then tried with "german".
        copy_bounded(btk_locale.system_name, sizeof btk_locale.system_name, value);
    }

    UErrorCode status = U_ZERO_ERROR;
    u_init(&status);
    if (U_FAILURE(status)) {
        fall_back_to_english(language, country, posix);
        index = 1;
    } else {
        copy_bounded(btk_locale.detected, sizeof btk_locale.detected, value);
        if (!choose_language_and_country(language, country, posix)) {
            fall_back_to_english(language, country, posix);
        } else {
            index = btk_lang_find_row(posix, language);
            if (s_notes.unknown_locale) {
                // A found row is kept even if the host refuses its name too; only the host locale
                // then becomes English, and unknown_locale stays set.
                if (index >= 1
                    && set_locale_all(btk_lang_table[index - 1].os_locale, btk_locale.system_name,
                                      sizeof btk_locale.system_name)) {
                    s_notes.unknown_locale = false;
                } else {
                    set_english_locale(btk_locale.system_name);
                }
                restart_icu();
            }
        }
    }
    status = U_ZERO_ERROR;
    // Must follow restart_icu, because u_cleanup drops ICU's default locale along with its other
    // global state.
    uloc_setDefault(posix, &status);
    return index;
}

// Neither variable is set, so ICU's default names the language and the host locale is made to
// follow it. If the host accepts neither the row's name nor an alias, the English or "C" locale is
// used and "C" is recorded as detected, while the index found is still returned.
int32_t setup_without_lang(char* language, char* country, char* posix)
{
    UErrorCode status = U_ZERO_ERROR;
    u_init(&status);
    s_notes.recognised = true;
    const char* icu_default = uloc_getDefault();
    char key[POSIX_BOUND];
    if (U_SUCCESS(status)) {
        UErrorCode part_status = U_ZERO_ERROR;
        uloc_getLanguage(icu_default, language, WORK, &part_status);
        part_status = U_ZERO_ERROR;
        uloc_getCountry(icu_default, country, WORK, &part_status);
        // The key has only language and country, while posix keeps the full ICU name. With
        // "en_US_POSIX" the key is "en_US" and finds row 1; with a bare "de" the key is "de_",
        // which no row has, and the lookup falls back to the language.
        std::snprintf(key, sizeof key, "%s_%s", language, country);
        copy_bounded(posix, POSIX_BOUND, icu_default);
    } else {
        copy_bounded(language, WORK, "en");
        copy_bounded(country, WORK, "US");
        copy_bounded(key, sizeof key, "en_US");
        copy_bounded(posix, POSIX_BOUND, "en_US");
    }
    store_locale(language, country, posix);

    const int32_t index = btk_lang_find_row(key, language);
    if (index >= 1) {
        if (const char* host = btk_lang_setlocale(index)) {
            // Success means the host took the row's own locale name, so that name counts as the
            // detected one. The returned host name lives in a static buffer and is copied at once.
            copy_bounded(btk_locale.detected, sizeof btk_locale.detected, btk_lang_table[index - 1].os_locale);
            copy_bounded(btk_locale.system_name, sizeof btk_locale.system_name, host);
            return index;
        }
    } else {
        // Aliases are tried only when no row matched, and only the first one with this POSIX name:
        // if the host refuses it, the search stops.
        size_t count = 0;
        const PlatLocaleAlias* aliases = plat_locale_aliases(&count);
        for (size_t i = 0; i < PLAT_LOCALE_RUNTIME_ALIASES && i < count; ++i) {
            if (std::strcmp(aliases[i].posix_name, icu_default) != 0)
                continue;
            if (set_locale_all(aliases[i].windows_name, btk_locale.system_name, sizeof btk_locale.system_name)) {
                copy_bounded(btk_locale.detected, sizeof btk_locale.detected, aliases[i].windows_name);
                return index;
            }
            break;
        }
    }
    copy_bounded(btk_locale.detected, sizeof btk_locale.detected, "C");
    set_english_locale(btk_locale.system_name);
    return index;
}

// Needs the locale choice to be complete, since the record points into btk_locale instead of
// holding copies. An index below 1 gives a generic record with charset row 0 for both charsets and
// a temporary index of -1.
void fill_current(int32_t index)
{
    btk_lang_info& current = btk_lang_current_info;
    if (index < 1) {
        current = {};
        current.index = -1;
        current.name = "usascii";
        current.icu_language = btk_locale.language;
        current.lang_id = 0;
        current.os_locale = btk_locale.detected;
        current.native_charset = 0;
        current.legacy_charset = 0;
        current.native_compatible = 1;
    } else {
        current = btk_lang_table[index - 1];
        // The copy must not share the row's case map and break iterators: free_resources closes
        // those of the current record and those of the rows separately, so a shared one would be
        // closed twice.
        current.case_map = nullptr;
        for (UBreakIterator*& iter : current.break_iters)
            iter = nullptr;
    }
    // Replaces the row's own locale name as well, so a fuller name such as "en_US_POSIX" survives
    // even though the row says "en_US".
    current.icu_locale = btk_locale.posix_name;
}

// Names row 0 after the locale's codeset. The IANA name is kept where ICU has
// one, so that the status print shows "windows-1252" rather than ICU's
// internal table name; a codeset ICU does not know reads as ISO-8859-1.
void name_native_charset()
{
    const char* name = "ISO-8859-1";
    UErrorCode status = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open(plat_locale_codeset(), &status);
    if (U_SUCCESS(status)) {
        const char* canonical = ucnv_getName(cnv, &status);
        if (U_SUCCESS(status)) {
            UErrorCode standard_status = U_ZERO_ERROR;
            const char* standard = ucnv_getStandardName(canonical, "IANA", &standard_status);
            name = standard != nullptr && U_SUCCESS(standard_status) ? standard : canonical;
        }
    }
    // Copied before the converter is closed, because the name from ucnv_getName belongs to the
    // converter.
    copy_bounded(btk_locale.native_name, sizeof btk_locale.native_name, name);
    if (cnv != nullptr)
        ucnv_close(cnv);
    btk_charset_table[BTK_ROW_NATIVE].name = btk_locale.native_name;
}

// A null name matches nothing, which covers rows without an alias. ucnv_compareNames ignores case,
// hyphens and underscores, so "UTF8" and "utf-8" are equal.
bool names_match(const char* a, const char* b)
{
    return a != nullptr && b != nullptr && ucnv_compareNames(a, b) == 0;
}

// Whether the native charset is the language's legacy one, and whether it is UTF-8.
void test_native_charset(int32_t index)
{
    btk_lang_info& current = btk_lang_current_info;
    UConverter* cnv = nullptr;
    UErrorCode status = U_ZERO_ERROR;
    // The converter taken here belongs to this function until it is either put back or closed;
    // each path below does one of the two. If none can be had, the record and the charset rows
    // stay as they were.
    if (!btk_ucnv_cache_take(&cnv, BTK_ROW_NATIVE, &status))
        return;

    const btk_charset_info& legacy = btk_charset_table[current.legacy_charset];
    const char* cnv_name = ucnv_getName(cnv, &status);
    // For a language without a row the legacy charset is row 0, the native row itself. It would
    // match trivially, so the index must be at least 1 here and in the alias loop.
    bool compatible = index >= 1 && names_match(legacy.name, cnv_name);
    bool utf8 = false;
    const uint16_t alias_count = U_SUCCESS(status) ? ucnv_countAliases(cnv_name, &status) : 0;
    for (uint16_t i = 0; i < alias_count && U_SUCCESS(status); ++i) {
        const char* alias = ucnv_getAlias(cnv_name, i, &status);
        if (U_FAILURE(status))
            break;
        if (index >= 1 && (names_match(legacy.name, alias) || names_match(legacy.alias, alias)))
            compatible = true;
        if (names_match(alias, "UTF8"))
            utf8 = true;
    }
    btk_locale.utf8_locale = utf8;

    btk_charset_info& native = btk_charset_table[BTK_ROW_NATIVE];
    if (compatible) {
        // Row 0 takes over the names and flags of the legacy row. The copied converter pointer is
        // cleared, or both rows would own one converter and free_resources would close it twice.
        native = legacy;
        native.converter = nullptr;
        current.native_compatible = 1;
        // A row with an alias can match through the alias alone, for example "EUC-JP" in row 50,
        // whose name is "IBM-954_P101-2007". The converter in hand may then not be the one the row
        // names, so it is not kept for row 0.
        if (legacy.alias != nullptr)
            ucnv_close(cnv);
        else
            btk_ucnv_cache_put(cnv, BTK_ROW_NATIVE);
    } else {
        // The charset differs from the legacy one, so ICU may also use its fallback mappings; the
        // flag in the row records this for the converter and for the status print.
        ucnv_setFallback(cnv, true);
        btk_ucnv_cache_put(cnv, BTK_ROW_NATIVE);
        native.use_fallback = 1;
    }
}

// Asks the host how it encodes U+20AC and keeps the answer only if it is one byte: a result of A4
// is stored as 0xA4, while a failure or a longer sequence gives 0x80. The value goes into
// btk_locale, row 0 and the language's native row. For a language without a row the native row is
// row 0, whose euro byte is still 0, so nothing changes.
void settle_native_euro()
{
    btk_charset_info& native_row = btk_charset_table[btk_lang_current_info.native_charset];
    if (native_row.euro_byte == 0)
        return;
    char bytes[16];
    // The size check keeps the host from writing more than the 16 bytes available.
    const int n = plat_mb_cur_max() <= sizeof bytes ? plat_wctomb16(bytes, 0x20AC) : -1;
    const uint8_t euro = n == 1 ? static_cast<uint8_t>(bytes[0]) : 0x80;
    btk_locale.native_euro_byte = euro;
    btk_charset_table[BTK_ROW_NATIVE].euro_byte = euro;
    native_row.euro_byte = euro;
}

const char* flag_text(bool flag)
{
    return flag ? "TRUE" : "FALSE";
}

void print_status()
{
    const btk_lang_info& current = btk_lang_current_info;
    std::printf("running mode = %s\n", btk_unicode_enabled() ? "Unicode" : "Legacy");
    std::printf("env LANG = %s", s_notes.had_old_lang ? s_notes.old_lang : "(not set)");
    // LANG is read again because the setup may have replaced it. With LANG "C" and QOR_LANG
    // "de_DE" the line reads "env LANG = C --> de_DE".
    const char* lang_now = plat_env_get("LANG");
    if (lang_now != nullptr && (!s_notes.had_old_lang || std::strcmp(lang_now, s_notes.old_lang) != 0))
        std::printf(" --> %s", lang_now);
    std::printf("\nenv QOR_LANG = %s\n", s_notes.qor_lang != nullptr ? s_notes.qor_lang : "(not set)");
    if (current.index >= 1)
        std::printf("language = %s (supported by KVX)", current.name);
    else if (s_notes.unknown_locale)
        std::printf("language = invalid (neither OS nor ICU aware of it)");
    else if (s_notes.recognised)
        std::printf("language = generic (not supported officially)");
    else
        std::printf("language = unknown (but OS is aware of the language)");
    std::printf("%s\n", btk_locale.native_multibyte ? ", multibyte" : "");
    std::printf("native encoding = %s\n", btk_charset_table[BTK_ROW_NATIVE].name);
    std::printf("is compatible to KVX-assumed native (%s) = %s\n",
                btk_charset_table[current.native_charset].name, flag_text(current.native_compatible));
    std::printf("legacy KVX encoding = %s\n", btk_charset_table[current.legacy_charset].name);
    // The wide character tables are built only for a locale that is not UTF-8, so these figures
    // are printed only then.
    if (!btk_locale.utf8_locale) {
        std::printf("ICU-to-OS compatible charset size = %d (%d)\n", btk_lwide.native_count,
                    1 - btk_lwide.mismatch_count);
        std::printf("==> has Florin = %s\n", flag_text(btk_lwide.has_florin));
        std::printf("==> has mbEuro = %s\n", flag_text(btk_lwide.has_mb_euro));
        std::printf("==> has wcEuro = %s\n", flag_text(btk_lwide.has_wc_euro));
        std::printf("==> has ucEuro = %s\n", flag_text(btk_lwide.has_uc_euro));
    }
    std::printf("detected locale = %s\n", btk_locale.detected);
    std::printf("system supplied name for locale = %s\n", btk_locale.system_name);
    std::printf("POSIX name for locale = %s\n", btk_locale.posix_name);
    std::printf("is Unicode locale = %s\n", flag_text(btk_locale.utf8_locale));
    if (btk_locale.always_fallback)
        std::printf("fallback conversion = %s%s\n", "TRUE", " (always)");
    else if (btk_charset_table[BTK_ROW_NATIVE].use_fallback)
        std::printf("fallback conversion = %s%s\n", "TRUE", " (on-demand)");
    else
        std::printf("fallback conversion = %s%s\n", "FALSE", "");
    std::printf("fallback wide chars = %d\n", btk_lwide.fallback_count);
    std::printf("extra wide chars = %d\n", btk_lwide.extra_count);
    std::fflush(stdout);
}

// Clears whole rows, converter pointers included, without closing anything. It may run only when
// no row holds an open converter, as at first start or after free_resources.
void reset_charset_table()
{
    for (btk_charset_info& row : btk_charset_table)
        row = {};
    for (const CharsetRow& row : s_charset_rows) {
        btk_charset_info& info = btk_charset_table[row.row];
        info.name = row.name;
        info.alias = row.alias;
        info.is_unicode = row.is_unicode;
        info.is_multibyte = row.is_multibyte;
        info.is_stateful = row.is_stateful;
        info.euro_byte = row.euro_byte;
    }
}

// The key and the elements are both passed to the comparison as pointers to record pointers, hence
// key_ptr. The view must be sorted by the same comparison.
template <class Compare>
int32_t find_in_view(btk_lang_info* const* view, const btk_lang_info& key, Compare compare)
{
    const btk_lang_info* key_ptr = &key;
    auto* hit = static_cast<btk_lang_info* const*>(
        std::bsearch(&key_ptr, view, BTK_LANG_COUNT, sizeof view[0], compare));
    if (hit == nullptr)
        return -1;
    // Several rows may share the key; the first of them in table order wins.
    int32_t best = (*hit)->index;
    // The binary search may land on any of the equal rows, so both neighbours' directions are
    // scanned. For the language "pt", held by rows 18 and 20, the result is 18 wherever the search
    // landed.
    for (btk_lang_info* const* p = hit; p > view && compare(&key_ptr, p - 1) == 0; --p)
        best = (*(p - 1))->index < best ? (*(p - 1))->index : best;
    for (btk_lang_info* const* p = hit + 1; p < view + BTK_LANG_COUNT && compare(&key_ptr, p) == 0; ++p)
        best = (*p)->index < best ? (*p)->index : best;
    return best;
}

// Must run before the locale setup, whose row lookups search these views.
void make_views()
{
    for (int i = 0; i < BTK_LANG_COUNT; ++i)
        s_rows[i] = &btk_lang_table[i];
    std::memcpy(s_by_id, s_rows, sizeof s_rows);
    std::memcpy(s_by_language, s_rows, sizeof s_rows);
    std::memcpy(s_by_locale, s_rows, sizeof s_rows);
    std::qsort(s_by_id, BTK_LANG_COUNT, sizeof s_by_id[0], btk_cmp_lang_by_id);
    std::qsort(s_by_language, BTK_LANG_COUNT, sizeof s_by_language[0], btk_cmp_lang_by_icu_language);
    std::qsort(s_by_locale, BTK_LANG_COUNT, sizeof s_by_locale[0], btk_cmp_lang_by_icu_locale);
}

// Each pointer is cleared after its object is closed, so a later start finds empty records.
void free_resources()
{
    btk_lang_info& current = btk_lang_current_info;
    if (current.case_map != nullptr)
        ucasemap_close(current.case_map);
    current.case_map = nullptr;
    for (UBreakIterator*& iter : current.break_iters) {
        if (iter != nullptr)
            ubrk_close(iter);
        iter = nullptr;
    }
    for (btk_lang_info& row : btk_lang_table) {
        if (row.case_map != nullptr)
            ucasemap_close(row.case_map);
        row.case_map = nullptr;
        for (UBreakIterator*& iter : row.break_iters) {
            if (iter != nullptr)
                ubrk_close(iter);
            iter = nullptr;
        }
    }
    for (btk_charset_info& row : btk_charset_table) {
        if (row.converter != nullptr)
            ucnv_close(row.converter);
        row.converter = nullptr;
    }
    // Comes after the case maps, break iterators and converters are closed, since ICU does not
    // allow its objects to be used once it has been cleaned up.
    u_cleanup();
    btk_lwide_free();
}

void release_at_exit()
{
    btk_i18n_release();
}

// The text layer starts before the program's own code uses text conversions.
const int32_t s_started = btk_i18n_start();

}  // namespace

// ---- Life cycle ----

int32_t btk_i18n_start()
{
    // Only the caller that raises the count from 0 runs the setup. A second thread that arrives
    // meanwhile does not wait: it gets E_IN_PROGRESS until the result is stored.
    if (s_start_count.fetch_add(1) == 0) {
        s_status.store(E_IN_PROGRESS);
        s_status.store(btk_i18n_init());
        std::atexit(release_at_exit);
    }
    return s_status.load();
}

void btk_i18n_release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last user. Each
    // release must pair with one earlier start.
    if (s_start_count.fetch_sub(1) == 1) {
        btk_i18n_term();
        s_status.store(E_NOT_INITIALIZED);
    }
}

int32_t btk_i18n_status()
{
    return s_status.load();
}

int32_t btk_i18n_init()
{
    (void)btk_rtl_init();
    // The charset table, the sorted views and the cache mutex must be ready first, because the
    // locale setup looks up rows and takes converters from the cache.
    reset_charset_table();
    make_views();
    btk_mutex_init(&s_cache_mutex, 0);
    btk_mutex_init(&s_tmpnam_mutex, 0);
    btk_tls_key_init(&s_tmpnam_key, 0);
    btk_i18n_setup_locale(plat_env_get("QOR_LANG"));
    btk_i18n_modules_start();
    // Built after the locale setup, which may itself have changed LANG in the environment.
    s_utf8_environ = btk_utf8_environ_make();
    return 0;
}

int32_t btk_i18n_setup_locale(const char* qor_lang)
{
    // Starts from fresh notes so that nothing from an earlier setup reaches the row choice or the
    // status print.
    s_notes = SetupNotes{};
    s_notes.qor_lang = qor_lang;
    const char* lang = plat_env_get("LANG");
    if (lang != nullptr) {
        s_notes.had_old_lang = true;
        // LANG is copied before the environment is changed below, since the pointer that was read
        // may not survive that change.
        copy_bounded(s_notes.old_lang, sizeof s_notes.old_lang, lang);
    }
    char effective[sizeof btk_locale.posix_name] = {};
    const bool has_effective = qor_lang != nullptr || lang != nullptr;
    // QOR_LANG wins over LANG, and a set but empty variable still counts as given. With QOR_LANG
    // "fr_FR" and LANG "de_DE" the setup uses "fr_FR".
    copy_bounded(effective, sizeof effective, qor_lang != nullptr ? qor_lang : lang);
    if (qor_lang != nullptr && (lang == nullptr || std::strcmp(lang, qor_lang) != 0)) {
        // The assignment is written into the global btk_locale, so its text outlives this call.
        // LANG is left alone when it already has the same value.
        std::snprintf(btk_locale.lang_assignment, sizeof btk_locale.lang_assignment, "LANG=%s", qor_lang);
        (void)plat_env_put(btk_locale.lang_assignment);
    }

    char language[WORK] = {};
    char country[WORK] = {};
    char posix[POSIX_BOUND] = {};
    const int32_t index = has_effective ? setup_from_lang(effective, language, country, posix)
                                        : setup_without_lang(language, country, posix);

    fill_current(index);
    // Only the presence of the variable counts; its value is not looked at.
    btk_locale.always_fallback = plat_env_get("BTK_UNICODE_ALWAYS_USE_FALLBACK") != nullptr;
    name_native_charset();
    test_native_charset(index);
    if (btk_locale.utf8_locale) {
        btk_locale.native_multibyte = 1;
    } else {
        settle_native_euro();
        btk_lwide_build();
    }
    // Set after the charset test, because that test may have overwritten row 0 with a copy of the
    // legacy row and its flags.
    btk_charset_table[BTK_ROW_NATIVE].is_unicode = btk_locale.utf8_locale;
    btk_charset_table[BTK_ROW_NATIVE].is_multibyte = btk_locale.native_multibyte;

    UErrorCode status = U_ZERO_ERROR;
    btk_lang_current_info.case_map = ucasemap_open(btk_locale.posix_name, 0, &status);
    // The -1 from fill_current is resolved only here, once it is known whether the native charset
    // is multibyte.
    if (btk_lang_current_info.index == -1)
        btk_lang_current_info.index = btk_locale.native_multibyte ? BTK_LANG_UNKNOWN_MULTIBYTE
                                                                  : BTK_LANG_UNKNOWN_SINGLEBYTE;
    // These handles depend on the LC_CTYPE locale in force when they are made, so they are fetched
    // after the last locale change of the setup.
    for (int i = 0; i < BTK_WCTYPE_COUNT; ++i)
        btk_wctype_handles[i] = wctype(s_wctype_names[i]);
    for (int i = 0; i < BTK_WCTRANS_COUNT; ++i)
        btk_wctrans_handles[i] = wctrans(s_wctrans_names[i]);
    if (plat_env_get("BTK_UNICODE_PRINT_INIT_STATUS") != nullptr)
        print_status();
    s_notes.had_old_lang = false;
    s_notes.old_lang[0] = 0;
    return 0;
}

void btk_i18n_term()
{
    // The modules end first, while converters, mutexes and the allocator still exist. btk_rtl_term
    // comes last because the steps before it still free memory and destroy sync objects.
    btk_i18n_modules_end();
    free_resources();
    btk_mutex_destroy(&s_cache_mutex);
    btk_mutex_destroy(&s_tmpnam_mutex);
    // The thread's value is freed and cleared while the key still exists; after the key is
    // destroyed it could no longer be reached.
    btk_free(btk_tls_get(&s_tmpnam_key));
    (void)btk_tls_set(&s_tmpnam_key, nullptr);
    btk_tls_key_destroy(&s_tmpnam_key);
    btk_utf8_environ_free(s_utf8_environ);
    s_utf8_environ = nullptr;
    btk_rtl_term();
}

// ---- Internal services ----

void btk_i18n_cache_lock()
{
    btk_mutex_lock(&s_cache_mutex);
}

void btk_i18n_cache_unlock()
{
    btk_mutex_unlock(&s_cache_mutex);
}

btk_sync_handle* btk_i18n_tmpnam_key()
{
    return &s_tmpnam_key;
}

btk_sync_handle* btk_i18n_tmpnam_mutex()
{
    return &s_tmpnam_mutex;
}

char** btk_i18n_utf8_environ()
{
    return s_utf8_environ;
}

// ---- Accessors ----

int32_t btk_lang_current()
{
    return btk_lang_current_info.index;
}

// Table rows are tested first, then the three special values; any other index gives -1.
int32_t btk_lang_id(int32_t index)
{
    if (index >= 1 && index <= BTK_LANG_COUNT)
        return btk_lang_table[index - 1].lang_id;
    switch (index) {
    case BTK_LANG_CURRENT: return btk_lang_current_info.lang_id;
    case BTK_LANG_UNKNOWN_MULTIBYTE: return LANG_ID_UNKNOWN_MULTIBYTE;
    case BTK_LANG_UNKNOWN_SINGLEBYTE: return LANG_ID_UNKNOWN_SINGLEBYTE;
    default: return -1;
    }
}

int32_t btk_lang_index_of_id(int32_t lang_id)
{
    btk_lang_info key = {};
    key.lang_id = lang_id;
    const int32_t index = find_in_view(s_by_id, key, btk_cmp_lang_by_id);
    // The table is searched first. Ids 6 and 11 appear in no row, so they reach the tests below
    // and map back to the two unknown languages, the reverse of btk_lang_id.
    if (index >= 1)
        return index;
    if (lang_id == LANG_ID_UNKNOWN_MULTIBYTE)
        return BTK_LANG_UNKNOWN_MULTIBYTE;
    if (lang_id == LANG_ID_UNKNOWN_SINGLEBYTE)
        return BTK_LANG_UNKNOWN_SINGLEBYTE;
    return -1;
}

int32_t btk_lang_native_charset(int32_t index)
{
    if (index >= 1 && index <= BTK_LANG_COUNT)
        return btk_lang_table[index - 1].native_charset;
    // An index that is neither a row nor the current language gives 0, which is the native charset
    // row and not an error value.
    return index == BTK_LANG_CURRENT ? btk_lang_current_info.native_charset : 0;
}

int32_t btk_lang_legacy_charset(int32_t index)
{
    if (index >= 1 && index <= BTK_LANG_COUNT)
        return btk_lang_table[index - 1].legacy_charset;
    return index == BTK_LANG_CURRENT ? btk_lang_current_info.legacy_charset : 0;
}

const char* btk_lang_setlocale(int32_t index)
{
    if (index < 0 || index > BTK_LANG_COUNT)
        return nullptr;
    const btk_lang_info& record = index == BTK_LANG_CURRENT ? btk_lang_current_info : btk_lang_table[index - 1];
    // The returned name lives in one static buffer shared by all callers, and the next successful
    // call overwrites it.
    static char s_name[sizeof btk_locale.system_name];
    return set_locale_all(record.os_locale, s_name, sizeof s_name) ? s_name : nullptr;
}

bool btk_legacy_differs()
{
    const btk_lang_info& current = btk_lang_current_info;
    // False only if the host charset matched and the language uses one row for both purposes.
    // English has 11 twice, so a match gives false; Japanese has 47 and 50, so the result is true
    // even with a match.
    return !(current.native_compatible && current.native_charset == current.legacy_charset);
}

btk_lang_info* btk_lang_record_or_current(int32_t index)
{
    if (index >= 1 && index <= BTK_LANG_COUNT)
        return &btk_lang_table[index - 1];
    // An index outside the table gives the current record, so the result is never null.
    return &btk_lang_current_info;
}

int32_t btk_lang_find_row(const char* posix_name, const char* language)
{
    btk_lang_info key = {};
    // The full locale name is tried before the language, since the language alone cannot tell
    // "zh_TW" from "zh_CN" and would give row 9 for both. A null argument skips its step.
    if (posix_name != nullptr) {
        key.icu_locale = posix_name;
        const int32_t index = find_in_view(s_by_locale, key, btk_cmp_lang_by_icu_locale);
        if (index >= 1)
            return index;
    }
    if (language != nullptr) {
        key.icu_language = language;
        return find_in_view(s_by_language, key, btk_cmp_lang_by_icu_language);
    }
    return -1;
}

int32_t btk_charset_row_of(int32_t selector)
{
    switch (selector) {
    case BTK_CHARSET_NATIVE: return BTK_ROW_NATIVE;
    case BTK_CHARSET_UTF8:
        // In legacy mode a request for UTF-8 is answered with the language's legacy charset.
        return btk_unicode_enabled() ? BTK_ROW_UTF8 : btk_lang_current_info.legacy_charset;
    case BTK_CHARSET_LEGACY: return btk_lang_current_info.legacy_charset;
    default: break;
    }
    // Row numbers that the stored table leaves empty, such as 6, have no name and are rejected
    // like numbers out of range.
    if (selector < 0 || selector >= BTK_CHARSET_COUNT || btk_charset_table[selector].name == nullptr)
        return -1;
    return selector;
}
