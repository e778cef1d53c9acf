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
static_assert(sizeof(s_aliases) / sizeof(s_aliases[0]) > PLAT_LOCALE_RUNTIME_ALIASES);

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
    if (name == nullptr)
        return setlocale(host, nullptr);
    const char* result = nullptr;
    if (const char* posix = posix_of(name)) {
        char utf8[64];
        std::snprintf(utf8, sizeof utf8, "%s.UTF-8", posix);
        result = setlocale(host, utf8);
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
    std::mbstate_t state{};
    wchar_t wc = 0;
    const size_t taken = std::mbrtowc(&wc, bytes, length, &state);
    if (taken == static_cast<size_t>(-1) || taken == static_cast<size_t>(-2))
        return -1;
    if (static_cast<uint32_t>(wc) > 0xFFFF)
        return -1;
    *wide = static_cast<char16_t>(wc);
    return static_cast<int>(taken);
}

int plat_wctomb16(char* out, char16_t wide)
{
    std::mbstate_t state{};
    const size_t written = std::wcrtomb(out, static_cast<wchar_t>(wide), &state);
    if (written == static_cast<size_t>(-1))
        return -1;
    return static_cast<int>(written);
}
