/*
 * Sets the process locale from Windows or POSIX names, converts single characters through it, and
 * works out a Windows language id from the environment. Windows names become POSIX ones through
 * one alias table before the host's setlocale sees them. The codeset query and both conversions
 * follow whatever LC_CTYPE locale is then in force, so their results change with it. The language
 * id comes only from environment variables and a second table, whatever locale has been set.
 */
#include "platform/plat_locale.h"

#include <cerrno>
#include <cstdlib>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <langinfo.h>
#include <strings.h>

#include "platform/plat_lasterror.h"

namespace {

// Add new names at the end: a row inserted among the first PLAT_LOCALE_RUNTIME_ALIASES would push
// one of them out of that prefix.
const PlatLocaleAlias s_aliases[] = {
    {"english", "en_US"}, {"french", "fr_FR"}, {"italian", "it_IT"}, {"japanese", "ja_JP"},
    {"korean", "ko_KR"}, {"german", "de_DE"}, {"russian", "ru_RU"}, {"spanish", "es_ES"},
    {"chs", "zh_CN"}, {"cht", "zh_TW"}, {"czech", "cs_CZ"}, {"danish", "da_DK"},
    {"dutch", "nl_NL"}, {"belgian", "nl_BE"}, {"australian", "en_AU"}, {"canadian", "en_CA"},
    {"english-nz", "en_NZ"}, {"english-uk", "en_GB"}, {"finnish", "fi_FI"}, {"french-belgian", "fr_BE"},
    {"french-canadian", "fr_CA"}, {"french-swiss", "fr_CH"}, {"german-austrian", "de_AT"},
    {"german-swiss", "de_CH"}, {"greek", "el_GR"}, {"hungarian", "hu_HU"}, {"icelandic", "is_IS"},
    {"italian-swiss", "it_CH"}, {"polish", "pl_PL"}, {"ptg", "pt_PT"}, {"portuguese-brazilian", "pt_BR"},
    {"slovak", "sk_SK"}, {"spanish-mexican", "es_MX"}, {"swedish", "sv_SE"}, {"turkish", "tr_TR"},
    // Full language names the Windows runtime also accepts.
    {"hebrew", "he_IL"}, {"slovenian", "sl_SI"}, {"portuguese", "pt_PT"},
};
// Checks the number of rows only (38 against 35), not their order.
static_assert(sizeof(s_aliases) / sizeof(s_aliases[0]) > PLAT_LOCALE_RUNTIME_ALIASES);

// The two numberings are independent, so the value is translated rather than cast. A value outside
// the enumeration ends up as LC_ALL.
int host_category(PlatLocaleCategory category)
{
    switch (category) {
    case PLAT_LC_CTYPE: return LC_CTYPE;
    case PLAT_LC_NUMERIC: return LC_NUMERIC;
    case PLAT_LC_COLLATE: return LC_COLLATE;
    case PLAT_LC_MONETARY: return LC_MONETARY;
    case PLAT_LC_TIME: return LC_TIME;
    case PLAT_LC_ALL: break;
    }
    return LC_ALL;
}

// Null means the name is not in the table, as with a POSIX name such as "de_DE"; the caller then
// hands it to the host as it stands.
const char* posix_of(const char* name)
{
    for (const PlatLocaleAlias& alias : s_aliases)
        if (strcasecmp(alias.windows_name, name) == 0)
            return alias.posix_name;
    return nullptr;
}

}  // namespace

const PlatLocaleAlias* plat_locale_aliases(size_t* count)
{
    *count = sizeof(s_aliases) / sizeof(s_aliases[0]);
    return s_aliases;
}

const char* plat_setlocale(PlatLocaleCategory category, const char* name)
{
    const int host = host_category(category);
    // A query must leave before the alias lookup, which would compare a null string.
    if (name == nullptr)
        return setlocale(host, nullptr);
    const char* result = nullptr;
    if (const char* posix = posix_of(name)) {
        char utf8[64];
        std::snprintf(utf8, sizeof utf8, "%s.UTF-8", posix);
        result = setlocale(host, utf8);
        // A failed setlocale leaves the locale as it was, so the attempts can follow one another:
        // "english-uk" tries "en_GB.UTF-8", "en_GB", then "C.UTF-8".
        if (result == nullptr)
            result = setlocale(host, posix);
        // Without an installed English locale the host's own C.UTF-8, whose
        // texts are English, stands in for it.
        if (result == nullptr && std::strncmp(posix, "en_", 3) == 0)
            result = setlocale(host, "C.UTF-8");
    } else {
        result = setlocale(host, name);
    }
    if (result == nullptr)
        plat_set_last_error(PLAT_ERROR_FILE_NOT_FOUND);
    return result;
}

const char* plat_locale_codeset()
{
    return nl_langinfo(CODESET);
}

size_t plat_mb_cur_max()
{
    return MB_CUR_MAX;
}

int plat_mbtowc16(char16_t* wide, const char* bytes, size_t length)
{
    // A fresh state on each call keeps nothing between calls, so the bytes of a split character
    // must be passed again together.
    std::mbstate_t state{};
    wchar_t wc = 0;
    const size_t taken = std::mbrtowc(&wc, bytes, length, &state);
    // Both error codes are huge size_t values and must be caught before the result is narrowed to
    // int.
    if (taken == static_cast<size_t>(-1) || taken == static_cast<size_t>(-2))
        return -1;
    // A character such as U+1F600 would need two 16-bit units. On this and the other failure *wide
    // is left untouched.
    if (static_cast<uint32_t>(wc) > 0xFFFF)
        return -1;
    *wide = static_cast<char16_t>(wc);
    return static_cast<int>(taken);
}

int plat_wctomb16(char* out, char16_t wide)
{
    std::mbstate_t state{};
    // No terminator is appended. A NUL counts as one byte written, whereas plat_mbtowc16 answers 0
    // for it.
    const size_t written = std::wcrtomb(out, static_cast<wchar_t>(wide), &state);
    if (written == static_cast<size_t>(-1))
        return -1;
    return static_cast<int>(written);
}

namespace {

// Windows language ids of POSIX language and territory codes; the first row
// of a language is its primary country, taken for a name without territory.
// The codes are held in the rows: constant data, nothing to relocate.
struct LangIdRow {
    // Two letters and the terminator that the lookup's strlen relies on; a three-letter code would
    // not fit.
    char language[3];
    char territory[3];
    int32_t langid;
};

constexpr LangIdRow s_langids[] = {
    {"en", "US", 0x0409}, {"en", "GB", 0x0809}, {"en", "AU", 0x0c09}, {"en", "CA", 0x1009}, {"en", "NZ", 0x1409},
    {"en", "IE", 0x1809}, {"en", "ZA", 0x1c09}, {"en", "JM", 0x2009}, {"en", "BZ", 0x2809}, {"en", "TT", 0x2c09},
    {"en", "ZW", 0x3009}, {"en", "PH", 0x3409}, {"en", "IN", 0x4009}, {"en", "MY", 0x4409}, {"en", "SG", 0x4809},
    {"ja", "JP", 0x0411}, {"fr", "FR", 0x040c}, {"fr", "BE", 0x080c}, {"fr", "CA", 0x0c0c}, {"fr", "CH", 0x100c},
    {"fr", "LU", 0x140c}, {"fr", "MC", 0x180c}, {"de", "DE", 0x0407}, {"de", "CH", 0x0807}, {"de", "AT", 0x0c07},
    {"de", "LU", 0x1007}, {"de", "LI", 0x1407}, {"ru", "RU", 0x0419}, {"it", "IT", 0x0410}, {"it", "CH", 0x0810},
    {"es", "ES", 0x0c0a}, {"es", "MX", 0x080a}, {"es", "GT", 0x100a}, {"es", "CR", 0x140a}, {"es", "PA", 0x180a},
    {"es", "DO", 0x1c0a}, {"es", "VE", 0x200a}, {"es", "CO", 0x240a}, {"es", "PE", 0x280a}, {"es", "AR", 0x2c0a},
    {"es", "EC", 0x300a}, {"es", "CL", 0x340a}, {"es", "UY", 0x380a}, {"es", "PY", 0x3c0a}, {"es", "BO", 0x400a},
    {"es", "SV", 0x440a}, {"es", "HN", 0x480a}, {"es", "NI", 0x4c0a}, {"es", "PR", 0x500a}, {"es", "US", 0x540a},
    {"ko", "KR", 0x0412}, {"zh", "CN", 0x0804}, {"zh", "TW", 0x0404}, {"zh", "HK", 0x0c04}, {"zh", "SG", 0x1004},
    {"zh", "MO", 0x1404}, {"he", "IL", 0x040d}, {"el", "GR", 0x0408}, {"tr", "TR", 0x041f}, {"cs", "CZ", 0x0405},
    {"pl", "PL", 0x0415}, {"hu", "HU", 0x040e}, {"sl", "SI", 0x0424}, {"pt", "PT", 0x0816}, {"pt", "BR", 0x0416},
    {"sk", "SK", 0x041b},
};

}  // namespace

// "de_AT.UTF-8" splits into "de" and "AT" and gives 0x0c07; "de" alone, or with a territory not
// listed, gives the first German row, 0x0407.
int32_t plat_user_default_langid()
{
    const char* name = std::getenv("LC_ALL");
    if (name == nullptr || *name == '\0')
        name = std::getenv("LC_MESSAGES");
    // An empty variable counts as unset. An LC_ALL holding an unknown name still wins, so
    // LC_MESSAGES is not consulted then.
    if (name == nullptr || *name == '\0')
        return -1;
    // language[_territory][.codeset][@modifier]
    const size_t language_length = std::strcspn(name, "_.@");
    const char* territory = name[language_length] == '_' ? name + language_length + 1 : nullptr;
    const size_t territory_length = territory != nullptr ? std::strcspn(territory, ".@") : 0;
    int32_t first_of_language = -1;
    for (const LangIdRow& row : s_langids) {
        // Comparing lengths first keeps a mere prefix such as "e" from matching "en".
        if (std::strlen(row.language) != language_length || strncasecmp(row.language, name, language_length) != 0)
            continue;
        // Remembered as the fallback while the search goes on for an exact territory.
        if (first_of_language < 0)
            first_of_language = row.langid;
        if (territory != nullptr && std::strlen(row.territory) == territory_length &&
            strncasecmp(row.territory, territory, territory_length) == 0)
            return row.langid;
    }
    return first_of_language;
}
