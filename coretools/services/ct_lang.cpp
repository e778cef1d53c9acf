// The language of the process and the locale table.
#include "coretools/services/ct_lang.h"
#include "coretools/services/internal/ct_lang_table.h"

#include "coretools/services/ct_case.h"
#include "coretools/services/ct_console.h"
#include "coretools/services/ct_diag.h"
#include "coretools/files/dka_io.h"
#include "coretools/files/dka_name.h"
#include "zarevud/baselib/btk_utf.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "platform/plat_locale.h"
#include "platform/plat_winfile.h"
#include "zarevud/baselib/btk_i18n.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t TABLE_GROWTH = 8;
constexpr int LINE_SIZE = 260;
// Longest CUSTOM_LOCALE setting that is accepted; raising it also raises the buffer size that
// callers of lang_custom_text_dir must provide.
constexpr size_t SETTING_MAX = 31;
const char* const DEFAULT_EXT_TABLE = "qor_i18n.res";

struct BuiltinRow {
    const char* name;
    int32_t id;
    int32_t canonical;
};

// Order matters, because look-ups take the first match. The name "usascii" gives id 0 although ids
// 6 and 11 have rows of that name too. Id 9 gives "chinese_tw" from lang_locale_entry but "cht",
// its canonical row, from lang_canonical_entry.
const BuiltinRow s_named_rows[] = {
    {"usascii", 0, 0},   {"C", 0, 1},        {"japanese", 1, 1},   {"french", 2, 1},   {"german", 3, 1},
    {"russian", 4, 1},   {"italian", 5, 1},  {"spanish", 7, 1},    {"usascii", 6, 1},  {"korean", 8, 1},
    {"chinese_tw", 9, 0}, {"chinese_cn", 10, 0}, {"usascii", 11, 1}, {"hebrew", 12, 1}, {"greek", 13, 1},
    {"turkish", 14, 1},  {"czech", 15, 1},   {"polish", 16, 1},    {"hungarian", 17, 1}, {"slovenian", 18, 1},
    {"portuguese", 19, 1}, {"slovak", 20, 1}, {"portuguese_br", 21, 0}, {"cht", 9, 1},
    {"chinese-traditional", 9, 0}, {"chs", 10, 1}, {"chinese-simplified", 10, 0}, {"english", 0, 0},
};

// Windows language ids, written "0x%.4x", all with canonical 0.
struct LangIdRows {
    int32_t id;
    // Unused places are 0, and the first 0 ends the list.
    uint16_t langids[21];
};

// A primary language without a sublanguage. As the first value of a row it tells
// build_builtin_rows to generate the names.
constexpr uint16_t SPANISH = 0x0a;

const LangIdRows s_langid_rows[] = {
    {9, {0x0404}},
    {10, {0x0804, 0x0c04, 0x1004, 0x1404}},
    {2, {0x040c, 0x080c, 0x0c0c, 0x100c, 0x140c, 0x180c}},
    {3, {0x0407, 0x0c07, 0x0807, 0x1007, 0x1407}},
    {12, {0x040d}},
    {5, {0x0410, 0x0810}},
    {1, {0x0411}},
    {8, {0x0412, 0x0812}},
    {4, {0x0419}},
    {7, {SPANISH}}, // every sublanguage 1 to 21, made below
    {13, {0x0408}},
    {14, {0x041f}},
    {15, {0x0405}},
    {16, {0x0415}},
    {17, {0x040e}},
    {18, {0x0424}},
    {21, {0x0416}},
    {19, {0x0816}},
    {20, {0x041b}},
    {0, {0x0c09, 0x2809, 0x1009, 0x2409, 0x4009, 0x1809, 0x2009, 0x4409, 0x1409, 0x3409, 0x4809, 0x1c09, 0x2c09,
         0x0809, 0x0409, 0x3009}},
};

struct FileLanguage {
    const char* name;
    int32_t id;
};

// The language names accepted in the extra table, compared with case: "FRENCH" matches, "french"
// does not. ENGLISH, C and USASCII share id 0.
const FileLanguage s_file_languages[] = {
    {"ENGLISH", 0},     {"C", 0},           {"JAPANESE", 1},      {"FRENCH", 2},         {"GERMAN", 3},
    {"RUSSIAN", 4},     {"ITALIAN", 5},     {"SPANISH", 7},       {"GENERIC_LANG", 6},   {"KOREAN", 8},
    {"CHINESE_TW", 9},  {"CHINESE_CN", 10}, {"GENERIC_LANG_SB", 11}, {"HEBREW", 12},     {"GREEK", 13},
    {"TURKISH", 14},    {"CZECH", 15},      {"POLISH", 16},       {"HUNGARIAN", 17},     {"SLOVENIAN", 18},
    {"PORTUGUESE", 19}, {"SLOVAK", 20},     {"PORTUGUESE_BR", 21}, {"USASCII", 0},
};

// Windows code pages by language id; 0 is the system's default.
const int32_t s_code_pages[] = {0, 932, 0, 0, 1251, 0, 0, 0, 949, 950, 936, 0,
                                28598, 1253, 1254, 1250, 1250, 1250, 1250, 0, 1250, 0};

lang_locale_t* s_table; // xar
// A copy of the xar's count that bounds the look-ups; code that changes the table's length must
// refresh it.
int32_t s_table_count;
// While s_table is null, this stops table_ready from trying again; lang_table_reset_to_builtin
// clears it.
bool s_table_failed;
// Returned in place of null by the entry look-ups, so a caller can read name and id without a
// test. lang_id_is_known recognises it by its address.
const lang_locale_t s_empty_entry = {{}, -1, 0};

int32_t s_language = -1;
bool s_determined;
// While the language is decided, reading the extra table asks for it (its
// name is converted): that asks get the provisional language.
bool s_determining;
bool s_is_japanese;
// -1 until lang_custom_locale_kind has read the environment.
int32_t s_custom_kind = -1;
bool s_ext_table_read;
// 1 inside an outermost langLoadExtTbl. It reaches 2 when that call has to build the table first
// and so loads the default file within itself; a missing file is then not reported.
int s_load_depth;
char s_env_name[LANG_LOCALE_NAME_SIZE];

void append_row(const char* name, int32_t id, int32_t canonical)
{
    // Growing the table may move it, so a row pointer obtained earlier must not be used across an
    // append.
    auto* row = static_cast<lang_locale_t*>(xar_alloc_or_extend(&s_table, 1, sizeof(lang_locale_t), TABLE_GROWTH));
    if (row == nullptr) {
        s_table_failed = true;
        return;
    }
    ct_strncpy0(row->name, name, LANG_LOCALE_NAME_SIZE);
    row->id = id;
    row->canonical = canonical;
    s_table_count = xar_count(&s_table);
}

void build_builtin_rows()
{
    // The named rows go in first, so that a look-up by id meets a readable name: id 3 gives
    // "german", not "0x0407".
    for (const BuiltinRow& row : s_named_rows)
        append_row(row.name, row.id, row.canonical);
    for (const LangIdRows& rows : s_langid_rows) {
        char name[8];
        if (rows.langids[0] == SPANISH) {
            for (uint16_t sub = 1; sub <= 21; ++sub) {
                // Sublanguage 1 gives "0x040a" and 21 gives "0x540a"; the six characters and the
                // terminator fit the eight bytes.
                btk_snprintf(name, sizeof name, "0x%.4x", (sub << 10) | SPANISH);
                append_row(name, rows.id, 0);
            }
            continue;
        }
        for (uint16_t langid : rows.langids) {
            if (langid == 0)
                break;
            btk_snprintf(name, sizeof name, "0x%.4x", langid);
            append_row(name, rows.id, 0);
        }
    }
    // A failed append does not stop the loops above, so the failure is reported once here. Rows
    // that were added stay usable.
    if (s_table_failed)
        dbg_order_debug_msg("lang_locale_init:", "Mem alloc failed for locale_table!");
}

bool table_ready()
{
    // Builds the table on first use. A partly filled table counts as ready, since the result
    // depends on s_table alone.
    if (s_table == nullptr && !s_table_failed)
        lang_locale_init();
    return s_table != nullptr;
}

void set_language(int32_t id)
{
    s_language = id;
    s_is_japanese = id == LANG_JAPANESE;
}

bool is_blank_name(const char* name)
{
    for (const char* p = name; *p != '\0'; ++p) {
        // Compared as signed bytes: anything above 127 counts as blank too.
        if (static_cast<signed char>(*p) > ' ')
            return false;
    }
    return true;
}

int32_t file_language_id(const char* name)
{
    for (const FileLanguage& language : s_file_languages) {
        if (std::strcmp(language.name, name) == 0)
            return language.id;
    }
    return -1;
}

void set_locale_c()
{
    plat_setlocale(PLAT_LC_ALL, "C");
}

bool locale_accepted(const char* name)
{
    // More than a test: an accepted locale is in force afterwards. determine_locale relies on this
    // and makes no further call to set the name.
    return plat_setlocale(PLAT_LC_ALL, name) != nullptr;
}

bool unsupported_allowed()
{
    return btk_getenv("ALLOW_UNSUPPORTED_LOCALE") != nullptr;
}

void put_lang(const char* name)
{
    // The extra bytes hold "LANG=", so a name that fills s_env_name still fits whole.
    char assignment[LANG_LOCALE_NAME_SIZE + 8];
    btk_snprintf(assignment, sizeof assignment, "LANG=%s", name);
    ct_putenv(assignment);
}

// The two tokens of an entry line, separated by blanks or tabs.
bool split_entry(char* line, char** language, char** locale)
{
    const char* blanks = " \t";
    char* first = line + std::strspn(line, blanks);
    if (*first == '\0')
        return false;
    char* end = first + std::strcspn(first, blanks);
    if (*end == '\0')
        return false;
    *end = '\0';
    // end + 1 is still inside the line, because end held a blank and not the terminator.
    char* second = end + 1 + std::strspn(end + 1, blanks);
    if (*second == '\0')
        return false;
    // Anything after the second token is dropped: "FRENCH fr_FR x" yields "FRENCH" and "fr_FR".
    second[std::strcspn(second, blanks)] = '\0';
    *language = first;
    *locale = second;
    return true;
}

// The whole file in a block of the manager (terminated), or null.
char* read_whole(dka* file)
{
    int32_t size = 0;
    int32_t capacity = 4096;
    auto* text = static_cast<char*>(getmem(static_cast<size_t>(capacity)));
    while (text != nullptr) {
        int32_t got = 0;
        // One byte stays free for the terminator: the first read asks for 4095 bytes at most and,
        // after a full block has doubled to 8192, the next for 4096.
        const int32_t result = dka_read_file(file, capacity - size - 1, &got, text + size);
        size += got;
        // A read error ends the loop just as the end of the file does, and the bytes read so far
        // are kept.
        if (result != DKA_OK || got == 0)
            break;
        if (capacity - size - 1 == 0) {
            auto* grown = static_cast<char*>(relocmem(text, static_cast<size_t>(capacity) * 2));
            if (grown == nullptr)
                break;
            text = grown;
            capacity *= 2;
        }
    }
    if (text != nullptr)
        text[size] = '\0';
    return text;
}

// Reads the [LOCALE] section's {WINDOWS} block; a line is cut at 260 bytes.
void parse_ext_table(char* text, const char* path)
{
    // SEEK_SECTION looks for the line whose first '[' opens [LOCALE]; SEEK_BLOCK passes over other
    // blocks until {WINDOWS}; ENTRIES takes lines until one holds a bracket or brace.
    enum { SEEK_SECTION, SEEK_BLOCK, ENTRIES } state = SEEK_SECTION;
    char line[LINE_SIZE + 1];
    for (char* cursor = text; *cursor != '\0';) {
        const size_t length = std::strcspn(cursor, "\n");
        const size_t kept = length < LINE_SIZE ? length : LINE_SIZE;
        std::memcpy(line, cursor, kept);
        line[kept] = '\0';
        // Moves past the full line even when it was cut, so the tail of a long line is not read as
        // a line of its own.
        cursor += length + (cursor[length] == '\n' ? 1 : 0);
        line[std::strcspn(line, "\r")] = '\0';
        // Tested before the brackets, so a comment line may contain them without ending the
        // section.
        if (line[0] == '!')
            continue;
        const char* bracket = std::strchr(line, '[');
        const char* brace = std::strchr(line, '{');
        if (state == SEEK_SECTION) {
            if (bracket != nullptr && std::strncmp(bracket, "[LOCALE]", 8) == 0)
                state = SEEK_BLOCK;
            continue;
        }
        if (state == SEEK_BLOCK) {
            if (brace != nullptr && std::strncmp(brace, "{WINDOWS}", 9) == 0) {
                state = ENTRIES;
                continue;
            }
            // Another section has begun, so [LOCALE] holds no {WINDOWS} block.
            if (bracket != nullptr || std::strchr(line, ']') != nullptr)
                return;
            continue;
        }
        if (std::strpbrk(line, "[]{}") != nullptr)
            return;
        char* language = nullptr;
        char* locale = nullptr;
        // A locale name over 63 characters is skipped like a malformed line.
        if (!split_entry(line, &language, &locale) || std::strlen(locale) >= LANG_LOCALE_NAME_SIZE)
            continue;
        const int32_t id = file_language_id(language);
        if (id < 0) {
            console_printf("Unrecognized language \"%s\" in %s.\n", language, path);
            continue;
        }
        // Rows go to the end, so a name already in the table keeps its earlier meaning. Canonical
        // 0 keeps file names out of lang_canonical_entry.
        append_row(locale, id, 0);
    }
}

// Opens the table for reading, or null. The name is taken as the host's
// UTF-8: the table is read while the language is being decided, so no
// conversion that asks for the language may run here.
dka* open_table_file(const char* path)
{
    char16_t* wide = btk_utf8_to_wide_dup(path);
    if (wide == nullptr)
        return nullptr;
    dka* file = dka_new_file_from_wpath(wide);
    btk_free(wide);
    if (file != nullptr && dka_fopen_str(file, 0, "r") != DKA_OK)
        dka_free_qor_file(&file);
    return file;
}

// The file at path, else under QOR_DIRECTORY's text folder for a bare name;
// *looked_further tells whether that second place was tried.
dka* open_ext_table(const char* path, bool* looked_further)
{
    *looked_further = true;
    dka* file = open_table_file(path);
    // A path with a separator is not searched for elsewhere, yet *looked_further stays true, so
    // load_ext_table reports the failure. It becomes false just for a bare name that was not found
    // while QOR_DIRECTORY is unset.
    if (file != nullptr || std::strpbrk(path, "/\\") != nullptr)
        return file;
    const char* directory = btk_getenv("QOR_DIRECTORY");
    if (directory == nullptr) {
        *looked_further = false;
        return nullptr;
    }
    char full[1040];
    // With QOR_DIRECTORY=/opt/q and '/' as the separator, "qor_i18n.res" becomes
    // "/opt/q/text/qor_i18n.res".
    btk_snprintf(full, sizeof full, "%s%c%s%c%s", directory, PLAT_PATH_SEPARATOR, "text", PLAT_PATH_SEPARATOR, path);
    return open_table_file(full);
}

int load_ext_table(const char* path, int append)
{
    if (path == nullptr)
        return 100;
    bool looked_further = false;
    dka* file = open_ext_table(path, &looked_further);
    if (file == nullptr) {
        if (looked_further && s_load_depth == 1 && !is_normal_run_mode())
            console_printf("\nlangLoadExtTbl: File \"%s\" could not be opened.\n", path);
        return -1;
    }
    // The built-in rows have to be there before file rows follow them. This may load the default
    // table inside the present call.
    if (s_table == nullptr && !s_table_failed)
        lang_locale_init();
    if (append == 0 && s_table != nullptr) {
        xar_resize(&s_table, 0);
        s_table_count = 0;
    }
    // The first file that gets here is the one parsed; a later call opens its file and returns 0
    // without reading entries.
    if (!s_ext_table_read) {
        char* text = read_whole(file);
        if (text != nullptr)
            parse_ext_table(text, path);
        freemem(text);
        s_ext_table_read = true;
    }
    s_table_count = xar_count(&s_table);
    dka_dispose(&file);
    return 0;
}

const char* env_setting(const char* name, size_t max_length)
{
    const char* value = btk_getenv(name);
    if (value == nullptr)
        return nullptr;
    const size_t length = std::strlen(value);
    // An empty or overlong setting counts as unset rather than being cut.
    return length >= 1 && length <= max_length ? value : nullptr;
}

} // namespace

// Applies the file's rules to a text the caller supplies. It does not look at s_ext_table_read, so
// parsing the same text twice appends its rows twice.
void lang_ext_table_parse(char* text, const char* path)
{
    if (!table_ready())
        return;
    parse_ext_table(text, path);
    s_table_count = xar_count(&s_table);
}

const lang_locale_t* lang_table_row(int32_t index)
{
    if (!table_ready() || index < 0 || index >= s_table_count)
        return nullptr;
    return &s_table[index];
}

void lang_table_reset_to_builtin()
{
    if (s_table != nullptr)
        xar_resize(&s_table, 0);
    s_table_count = 0;
    // Lets a table whose allocation failed earlier be tried again. The extra table is not loaded
    // here.
    s_table_failed = false;
    build_builtin_rows();
}

int lang_locale_init()
{
    if (s_table != nullptr) {
        console_printf("lang_locale_init: The locale table is already initialized!\n");
        return 0;
    }
    build_builtin_rows();
    // Append 1 keeps the rows just built. The result is ignored because the table works without
    // the file.
    lang_load_default_ext_table(1);
    return 0;
}

int langLoadExtTbl(const char* path, int append)
{
    ++s_load_depth;
    const int result = load_ext_table(path, append);
    --s_load_depth;
    return result;
}

int lang_load_default_ext_table(int append)
{
    return langLoadExtTbl(DEFAULT_EXT_TABLE, append);
}

int32_t lang_locale_count()
{
    // Called for its effect of building the table; if that fails, the count stays 0.
    table_ready();
    return s_table_count;
}

const lang_locale_t* lang_locale_entry(int32_t id)
{
    if (!table_ready())
        return &s_empty_entry;
    for (int32_t i = 0; i < s_table_count; ++i) {
        if (s_table[i].id == id)
            return &s_table[i];
    }
    return &s_empty_entry;
}

const lang_locale_t* lang_canonical_entry(int32_t id)
{
    if (!table_ready())
        return &s_empty_entry;
    for (int32_t i = 0; i < s_table_count; ++i) {
        if (s_table[i].id == id && s_table[i].canonical != 0)
            return &s_table[i];
    }
    return &s_empty_entry;
}

int32_t lang_id_from_name(const char* name)
{
    if (name == nullptr)
        return -1;
    // Kept apart from -1 because determine_locale treats an unknown name as a possible custom
    // locale, whereas a blank one goes straight to the C locale.
    if (is_blank_name(name))
        return -2;
    if (!table_ready())
        return -1;
    for (int32_t i = 0; i < s_table_count; ++i) {
        if (btk_strcasecmp(s_table[i].name, name) == 0)
            return s_table[i].id;
    }
    return -1;
}

int lang_id_is_known(int32_t id)
{
    return lang_locale_entry(id) != &s_empty_entry ? 1 : 0;
}

int32_t lang_code_page(int32_t id)
{
    // Asking for the current language may start its determination.
    if (id == -1)
        id = lang_get_language();
    // Ids 0 to 21 index the table: 8 gives 949, while 22 gives 0, the same answer as the system's
    // default.
    if (id < 0 || id >= static_cast<int32_t>(sizeof s_code_pages / sizeof s_code_pages[0]))
        return 0;
    return s_code_pages[id];
}

int lang_is_multibyte(int32_t id)
{
    return id == 1 || id == 6 || id == 8 || id == 9 || id == 10 ? 1 : 0;
}

int lang_is_custom_locale(int32_t id)
{
    return id == LANG_GENERIC_MULTIBYTE || id == LANG_GENERIC_SINGLE_BYTE ? 1 : 0;
}

int lang_is_hebrew(int32_t id)
{
    return id == LANG_HEBREW ? 1 : 0;
}

int lang_custom_text_dir(char* out)
{
    if (!lang_is_custom_locale(lang_get_language()))
        return 0;
    const char* directory = env_setting("CUSTOM_LOCALE_TEXT_DIR", SETTING_MAX);
    if (directory == nullptr)
        return 0;
    // out needs room for 32 bytes, since env_setting lets 31 characters through. When 0 is
    // returned, out is left untouched.
    std::strcpy(out, directory);
    return 1;
}

int32_t lang_custom_locale_kind()
{
    if (s_custom_kind != -1)
        return s_custom_kind;
    // Single-byte holds unless the setting reads "true" in upper or lower case; "1" or "yes" does
    // not count. The answer is cached, so later changes to the environment go unseen.
    s_custom_kind = LANG_GENERIC_SINGLE_BYTE;
    const char* value = env_setting("CUSTOM_LOCALE_IS_MULTIBYTE", SETTING_MAX);
    if (value != nullptr) {
        char lower[SETTING_MAX * 4 + 1];
        cstr_tolower_8bit(value, lower);
        if (std::strcmp(lower, "true") == 0)
            s_custom_kind = LANG_GENERIC_MULTIBYTE;
    }
    return s_custom_kind;
}

const char* lang_env_locale_name()
{
    if (btk_unicode_enabled())
        return nullptr;
    // QOR_LANG comes before LANG, and the user's Windows language is the last resort. A blank
    // QOR_LANG gets a warning and the search goes on with LANG.
    const char* qor_lang = btk_getenv("QOR_LANG");
    if (qor_lang != nullptr) {
        if (is_blank_name(qor_lang)) {
            console_printf("WARNING: QOR_LANG=%s is an invalid setting.\n", qor_lang);
        } else {
            ct_strncpy0(s_env_name, qor_lang, sizeof s_env_name);
            // Makes LANG agree with the choice, so later readers of LANG see the same name. The
            // returned pointer is the shared s_env_name, which the next call may overwrite.
            put_lang(s_env_name);
            return s_env_name;
        }
    }
    const char* lang = btk_getenv("LANG");
    if (lang != nullptr) {
        ct_strncpy0(s_env_name, lang, sizeof s_env_name);
        return s_env_name;
    }
    const int32_t langid = plat_user_default_langid();
    if (langid < 0)
        return nullptr;
    char written[8];
    btk_snprintf(written, sizeof written, "0x%.4x", langid);
    // Language id 0x0407 is looked up as "0x0407", which has id 3, whose canonical row is
    // "german"; LANG then becomes "german". An unknown id leads to the empty entry, caught by the
    // next test.
    const lang_locale_t* canonical = lang_canonical_entry(lang_id_from_name(written));
    if (canonical->name[0] == '\0')
        return nullptr;
    ct_strncpy0(s_env_name, canonical->name, sizeof s_env_name);
    put_lang(s_env_name);
    return s_env_name;
}

namespace {

int32_t determine_locale()
{
    if (btk_unicode_enabled()) {
        // In this mode the language comes from the base library; LANG sets the C locale but does
        // not choose the language.
        set_language(btk_lang_id(btk_lang_current()));
        const char* lang = btk_getenv("LANG");
        if (lang != nullptr)
            plat_setlocale(PLAT_LC_ALL, lang);
    } else {
        // Provisional answer for requests made while the table loads, and the final one when no
        // branch below picks another language.
        set_language(LANG_USASCII);
        const char* name = lang_env_locale_name();
        if (name == nullptr) {
            if (!is_normal_run_mode()) {
                char upper[LANG_LOCALE_NAME_SIZE];
                cstr_toupper_8bit(lang_locale_entry(LANG_USASCII)->name, upper);
                console_printf("\nWARNING: LANG environment is not set. Using default (%s).\n", upper);
            }
        } else {
            char upper[LANG_LOCALE_NAME_SIZE];
            cstr_toupper_8bit(name, upper);
            // Tested on the upper-cased copy, so ".utf8" counts as well; the look-up below still
            // takes the name as given.
            if (std::strstr(upper, ".UTF") != nullptr)
                set_locale_c();
            const int32_t id = lang_id_from_name(name);
            if (id == -1) {
                // locale_accepted has to run first because it also puts the locale in force. With
                // ALLOW_UNSUPPORTED_LOCALE set, a refused name still counts as a custom language.
                if (locale_accepted(name) || unsupported_allowed()) {
                    set_language(lang_custom_locale_kind());
                } else {
                    set_locale_c();
                }
            } else if (id == -2) {
                set_locale_c();
            } else {
                set_language(id);
                // A known language whose locale is refused falls back as a whole, to the C locale
                // and usascii, so that the two agree.
                if (!locale_accepted(name) && !unsupported_allowed()) {
                    set_locale_c();
                    set_language(LANG_USASCII);
                }
            }
        }
    }
    // Comes last because the PLAT_LC_ALL calls set the numeric category too. "C" keeps '.' as the
    // decimal point whatever the language.
    plat_setlocale(PLAT_LC_NUMERIC, "C");
    s_determined = true;
    return s_language;
}

} // namespace

int32_t lang_determine_locale()
{
    // The flag must cover the whole decision, or a request from the table load would start it
    // again inside itself. A direct call decides afresh, while lang_get_language decides once.
    s_determining = true;
    const int32_t language = determine_locale();
    s_determining = false;
    return language;
}

int32_t lang_cached_language()
{
    // Does not start the decision; -1 tells the caller that none has been completed.
    return s_determined ? s_language : -1;
}

int32_t lang_get_language()
{
    if (!s_determined && !s_determining)
        lang_determine_locale();
    return s_language;
}

