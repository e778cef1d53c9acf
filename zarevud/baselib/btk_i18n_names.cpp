// English display names of language and country codes for the locale choice.
// ICU's display-name call opens the names bundle and looks the code up
// through the locale's parents on every call; the locale choice asks it for
// every code of ICU's lists in turn, which made it most of the start-up's
// time. The walk here opens the table once and reads the names it holds
// directly; only codes it does not hold take ICU's call, with its
// replacement of deprecated codes and its canonical forms, and only when
// that call's name could be the one the walk looks for.
#include "zarevud/baselib/internal/i18n_internal.h"

#include <unicode/udata.h>
#include <unicode/uloc.h>
#include <unicode/ures.h>
#include <unicode/ustring.h>

namespace {

constexpr int32_t DISPLAY_UNITS = 128;
// The locale part buffer of ICU's display-name call.
constexpr int32_t PART_CAPACITY = ULOC_FULLNAME_CAPACITY * 4;

bool ascii_letters(const char* text)
{
    for (; *text != 0; ++text)
        if (!((*text >= 'a' && *text <= 'z') || (*text >= 'A' && *text <= 'Z')))
            return false;
    return true;
}

bool units_to_utf8(const UChar* units, int32_t length, UErrorCode status, char* out, size_t capacity)
{
    if (U_FAILURE(status) || length <= 0 || length > DISPLAY_UNITS)
        return false;
    UErrorCode convert_status = U_ZERO_ERROR;
    int32_t written = 0;
    u_strToUTF8(out, static_cast<int32_t>(capacity), &written, units, length, &convert_status);
    return U_SUCCESS(convert_status) && convert_status != U_STRING_NOT_TERMINATED_WARNING && written > 0;
}

// The name as ICU's display-name call gives it.
bool icu_display_name(bool countries, const char* code, char* out, size_t capacity)
{
    UChar units[DISPLAY_UNITS];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = countries ? uloc_getDisplayCountry(code, "en_US", units, DISPLAY_UNITS, &status)
                                : uloc_getDisplayLanguage(code, "en_US", units, DISPLAY_UNITS, &status);
    return units_to_utf8(units, n, status, out, capacity);
}

// Whether the units are ASCII characters (no terminator among them).
bool ascii_units(const UChar* units, int32_t length)
{
    for (int32_t i = 0; i < length; ++i)
        if (units[i] == 0 || units[i] >= 0x80)
            return false;
    return true;
}

// btk_starts_with_nocase for a prefix of ASCII units.
bool ascii_units_begin(const char* text, const UChar* prefix, int32_t length)
{
    const auto lower = [](unsigned c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (int32_t i = 0; i < length; ++i, ++text)
        if (*text == 0 || lower(static_cast<unsigned char>(*text)) != lower(prefix[i]))
            return false;
    return true;
}

// Whether a name of the table begins the text: read once for a walk.
bool table_begins(BtkDisplayNames* names)
{
    if (names->table_begins >= 0)
        return names->table_begins == 1;
    names->table_begins = 0;
    const int32_t count = ures_getSize(names->table);
    for (int32_t i = 0; i < count; ++i) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = 0;
        const UChar* name = ures_getStringByIndex(names->table, i, &length, &status);
        // Most names are ASCII, compared as they are; the others are
        // compared in UTF-8.
        if (name != nullptr && U_SUCCESS(status) && length > 0 && length <= DISPLAY_UNITS
            && ascii_units(name, length)) {
            if (ascii_units_begin(names->begins, name, length)) {
                names->table_begins = 1;
                break;
            }
            continue;
        }
        char text[4 * DISPLAY_UNITS];
        // A name the table holds but cannot convert could still be ICU's
        // answer: it is taken as one that begins the text.
        if (name == nullptr || !units_to_utf8(name, length, status, text, sizeof text)
            || btk_starts_with_nocase(names->begins, text)) {
            names->table_begins = 1;
            break;
        }
    }
    return names->table_begins == 1;
}

// Whether the language part of a code of two or three lower-case letters
// (every code of ICU's list) surely cannot begin the text, read without
// ICU's part call (which searches its list of three-letter codes for each).
// That part is the code itself, or for three letters the code it
// replaces, of two or three letters.
bool language_part_cannot_begin(const char* code, const char* text)
{
    size_t length = 0;
    while (length < 4 && code[length] >= 'a' && code[length] <= 'z')
        ++length;
    if (code[length] != 0 || length < 2 || length > 3)
        return false;
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(text[0]) || !letter(text[1]))
        return true;
    return length == 2 && !btk_starts_with_nocase(text, code);
}

}  // namespace

bool btk_starts_with_nocase(const char* text, const char* prefix)
{
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (; *prefix != 0; ++text, ++prefix)
        if (*text == 0 || lower(static_cast<unsigned char>(*text)) != lower(static_cast<unsigned char>(*prefix)))
            return false;
    return true;
}

void btk_display_names_open(BtkDisplayNames* names, bool countries)
{
    names->countries = countries;
    names->bundle = nullptr;
    names->table = nullptr;
    names->begins = nullptr;
    names->table_begins = -1;
    const char* path = countries ? U_ICUDATA_NAME U_TREE_SEPARATOR_STRING "region"
                                 : U_ICUDATA_NAME U_TREE_SEPARATOR_STRING "lang";
    UErrorCode status = U_ZERO_ERROR;
    names->bundle = ures_open(path, "en_US", &status);
    if (U_FAILURE(status)) {
        btk_display_names_close(names);
        return;
    }
    names->table = ures_getByKey(names->bundle, countries ? "Countries" : "Languages", nullptr, &status);
    if (U_FAILURE(status))
        btk_display_names_close(names);
}

void btk_display_names_close(BtkDisplayNames* names)
{
    if (names->table != nullptr)
        ures_close(names->table);
    if (names->bundle != nullptr)
        ures_close(names->bundle);
    names->table = nullptr;
    names->bundle = nullptr;
}

bool btk_display_name_utf8(BtkDisplayNames* names, const char* code, char* out, size_t capacity)
{
    if (names->table != nullptr) {
        // ICU's call gives a name of the table or the code's part itself.
        if (!names->countries && names->begins != nullptr && language_part_cannot_begin(code, names->begins)
            && !table_begins(names))
            return false;
        // The key ICU's call looks up: the code's language or country part.
        char key[PART_CAPACITY];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = names->countries ? uloc_getCountry(code, key, PART_CAPACITY, &status)
                                                : uloc_getLanguage(code, key, PART_CAPACITY, &status);
        // Empty and non-alphabetic parts have rules of their own in ICU's
        // call; they and codes the table does not hold take that call.
        if (U_SUCCESS(status) && status != U_STRING_NOT_TERMINATED_WARNING && length > 0 && ascii_letters(key)) {
            UErrorCode lookup = U_ZERO_ERROR;
            int32_t units = 0;
            const UChar* name = ures_getStringByKey(names->table, key, &units, &lookup);
            if (U_SUCCESS(lookup) && name != nullptr)
                return units_to_utf8(name, units, lookup, out, capacity);
            // ICU's call gives a name of the table or the code's part itself.
            if (names->begins != nullptr && !btk_starts_with_nocase(names->begins, key) && !table_begins(names))
                return false;
        }
    }
    return icu_display_name(names->countries, code, out, capacity);
}
