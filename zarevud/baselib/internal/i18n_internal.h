// Private services of the text layer: the text-layer mutex guarding the
// converter and break-iterator slots, and the display names the start-up's
// locale choice matches locale texts against.
#pragma once

// Takes and releases the text-layer mutex. Hold it only around reading or
// writing a cache slot; never call ICU while it is held.
void btk_i18n_cache_lock();
void btk_i18n_cache_unlock();

#include <cstddef>

struct UResourceBundle;

// English display names of ICU's language or country codes, for the locale
// choice's walks over ICU's code lists. The names table is opened once for a
// walk; a code it names directly is read from it, any other code (a
// deprecated or alias code, or one without a name) goes through ICU's
// display-name call, so every answer is the one that call gives.
//
// A walk that wants only names that begin a text sets `begins`: ICU's call
// names a code the table lacks by a name the table holds (that of the code's
// canonical form) or by the code itself, so when neither can begin the text
// the code is given no name, without the call (whose first canonical form
// reads and indexes all of ICU's alias data).
struct BtkDisplayNames {
    bool countries;                // the "Countries" table, else "Languages"
    UResourceBundle* bundle;       // the "en_US" names bundle, or null
    UResourceBundle* table;        // its table of the kind, or null
    const char* begins;            // the text wanted names begin, or null for any name
    int table_begins;              // whether a name of the table begins it: -1 not yet known, 0 or 1
};

// True when text starts with prefix, ASCII letters compared without case.
bool btk_starts_with_nocase(const char* text, const char* prefix);

// Opens the names of languages (countries false) or of countries, for any
// name (`begins` null); a table that cannot be opened leaves every code to
// ICU's call.
void btk_display_names_open(BtkDisplayNames* names, bool countries);
void btk_display_names_close(BtkDisplayNames* names);
// The English display name of a language code, or of a locale text whose
// country part is the code (such as "_FR"), as ICU's uloc_getDisplayLanguage
// or uloc_getDisplayCountry with display locale "en_US" gives it (at most
// 128 UTF-16 units), converted to UTF-8 into out (capacity bytes). False when
// ICU has no name that fits or the conversion fails, and for a code whose
// name cannot begin the text `begins` names.
bool btk_display_name_utf8(BtkDisplayNames* names, const char* code, char* out, size_t capacity);
