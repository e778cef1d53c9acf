// Translation tables: loading translation files (found beside the resource
// files or in the translation libraries), tables made from the message
// file, and freeing.
#include "ui/resources/res_trans.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "coretools/files/dka.h"
#include "coretools/files/dka_io.h"
#include "coretools/messages/msg_format.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_flags.h"
#include "coretools/services/ct_strdup.h"
#include "coretools/services/ct_textorigin.h"
#include "coretools/services/ct_wstr.h"
#include "ui/database/ui_msg.h"
#include "ui/resources/internal/res_text.h"
#include "ui/resources/internal/res_trans_state.h"
#include "ui/resources/res_parser.h"
#include "ui/resources/res_read.h"
#include "ui/resources/res_resdll.h"
#include "ui/resources/res_search.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

constexpr int32_t NUMBER_DIGITS = 31;
// The file id given to a table made from the message file, which has no entry line to take one
// from.
constexpr int64_t MESSAGE_FILE_ID = 5;

// The one table of the process. new_table replaces it and free_trans sets it back to null, so
// pointers got through _ui_trans_table are stale after either.
translation_table* s_table = nullptr;

// The text of a translation file being read, line by line.
struct line_reader {
    // Start of the next unread line. It moves only when a line was read whole, so a failed read
    // leaves it in place.
    const char* at;
    const char* end;
    int32_t line; // lines read
    const char* file;
};

// Reads one line into out (UI_TRANS_LINE_MAX + 1 bytes): 1 at the end of
// the text, -1 for a line too long (not consumed) or one without a line
// feed, 0 read.
int trans_read_line(line_reader* in, char* out)
{
    if (in->at >= in->end)
        return 1;
    const char* feed = static_cast<const char*>(std::memchr(in->at, '\n', static_cast<size_t>(in->end - in->at)));
    const char* stop = feed != nullptr ? feed : in->end;
    // The added 1 counts the line feed, so a line may hold 8190 bytes before it. The test comes
    // before the copy, which can only shrink the line, so out cannot overflow.
    if (stop - in->at + 1 > UI_TRANS_LINE_MAX) {
        uimsg_error(UIMSG_USER, "Line in translation file at line %d too long (Max = %d)", in->line + 1,
                    UI_TRANS_LINE_MAX);
        std::strcpy(out, "** TRANSLATION TOO LONG **");
        return -1;
    }
    size_t used = 0;
    for (const char* c = in->at; c < stop; ++c) {
        // Carriage returns are dropped wherever they stand, which lets files with CR LF line ends
        // read the same.
        if (*c == '\r')
            continue;
        if (*c == '\\' && c + 1 < stop) {
            const char next = c[1];
            if (next == 'n' || next == 't' || next == '\\') {
                out[used++] = next == 'n' ? '\n' : next == 't' ? '\t' : '\\';
                ++c;
                continue;
            }
        }
        out[used++] = *c;
    }
    out[used] = 0;
    // out is already filled here, but the line counts as bad: a translation file must end its last
    // line with a line feed.
    if (feed == nullptr)
        return -1;
    in->at = feed + 1;
    ++in->line;
    return 0;
}

// An empty line is blank too. Carriage returns need no test, as trans_read_line has dropped them.
bool is_blank_line(const char* line)
{
    for (; *line != 0; ++line) {
        if (*line != ' ' && *line != '\t' && *line != '\v' && *line != '\f')
            return false;
    }
    return true;
}

// The decimal number between open and close in line (at most 31 digits
// read), or fallback.
int64_t number_between(const char* line, char open, char close, int64_t fallback)
{
    // Takes the first open sign and the first close sign after it: "{12}" gives 12. If either is
    // missing the fallback is returned, but an empty pair such as "()" gives 0.
    const char* start = std::strchr(line, open);
    const char* stop = start != nullptr ? std::strchr(start + 1, close) : nullptr;
    if (stop == nullptr)
        return fallback;
    char digits[NUMBER_DIGITS + 1];
    size_t length = static_cast<size_t>(stop - start - 1);
    if (length > NUMBER_DIGITS)
        length = NUMBER_DIGITS;
    std::memcpy(digits, start + 1, length);
    digits[length] = 0;
    return std::strtoll(digits, nullptr, 10);
}

// The resource id of an entry line, or null (a new text otherwise).
char* trans_extract_resid(const char* line)
{
    if (line[0] != '#')
        return nullptr;
    // The id is what follows the first "] ": "#{26}(10)[7] main.label" gives "main.label". Without
    // that mark the problem is reported and the text after "#" and its blanks is taken.
    if (const char* after = std::strstr(line, "] "))
        return cstr_dup(after + 2);
    uimsg_error(UIMSG_UI_INTERNAL, "trans_extract_resid() - can not extract resid from '%s'", line);
    const char* rest = line + 1;
    while (*rest == ' ' || *rest == '\t')
        ++rest;
    return cstr_dup(rest);
}

// Also used for entries only partly filled, whose missing texts are null. Clearing the entry keeps
// the freed pointers from being used again.
void free_entry_texts(translation_entry* entry)
{
    freemem(entry->resource_id);
    freemem(entry->source);
    freemem(entry->translation);
    *entry = translation_entry{};
}

int translation_language()
{
    return res_current_language();
}

// Whether files are loaded at all (string ids and origin tracking load
// them in any language).
bool loading_wanted()
{
    if (_ui_trans_id_display_mode() || text_origin_tracking_enabled())
        return true;
    // A language of 0 or less means there is nothing to translate into, whatever the flags say.
    return translation_language() > 0 &&
           (get_translate_resource_texts() || get_use_translations() || get_translate_help_texts());
}

// The whole text of a translation file: with a directory from its
// language folder, else along the user path, the libraries and the
// translation path. *outside is set when it came from that last path.
char* trans_find_file(const char* name, const char* directory, bool* outside, int32_t* length)
{
    *outside = false;
    // With a directory only its language folder is tried: "/res", the language "german" and the
    // name "main" give "/res/german/main.txt". The search paths and libraries are not a second
    // choice here.
    if (directory != nullptr) {
        const char* language = res_language_name(translation_language());
        char path[DKA_NAME_MAX * 4];
        // A path that does not fit is given up rather than opened cut short, as it would name
        // another file.
        if (std::snprintf(path, sizeof path, "%s/%s/%s%s", directory, language != nullptr ? language : "", name,
                          ".txt") >= static_cast<int>(sizeof path))
            return nullptr;
        dka* file = dka_fopen_path(path, "r", 0);
        char* text = file != nullptr ? res_read_whole(file) : nullptr;
        if (text != nullptr)
            *length = static_cast<int32_t>(std::strlen(text));
        return text;
    }
    char16_t* wide = strtows_dup(name);
    if (wide == nullptr)
        return nullptr;
    char* text = nullptr;
    // The user path comes first, so a file there is taken before the libraries and the translation
    // path.
    if (dka* file = get_ui_files_have_versions(_ui_user_search_path(), wide, u".txt", "r", nullptr))
        text = res_read_whole(file);
    if (text == nullptr && _ui_trans_use_resource_dlls()) {
        uint32_t size = 0;
        const void* data = _ui_transdll_find_file(name, ".txt", 0, 1, &size);
        // The library data comes with a size, so it is copied with one more byte for the closing
        // zero. The copy also lets the caller free the text in the same way whatever its source.
        if (data != nullptr && (text = static_cast<char*>(getmem_null(size + 1))) != nullptr) {
            std::memcpy(text, data, size);
            text[size] = 0;
            *length = static_cast<int32_t>(size);
            freemem(wide);
            return text;
        }
    }
    if (text == nullptr) {
        if (dka* file = get_ui_files_have_versions(_ui_translation_search_path(0), wide, u".txt", "r", nullptr)) {
            text = res_read_whole(file);
            *outside = text != nullptr;
        }
    }
    freemem(wide);
    if (text != nullptr)
        *length = static_cast<int32_t>(std::strlen(text));
    return text;
}

// format must take the wide name first and the line number second.
void report_with_wide_name(const char* format, const char* name, int32_t line)
{
    char16_t* wide = strtows_dup(name);
    uimsg_error(UIMSG_APPLICATION, format, wide != nullptr ? wide : u"", line);
    freemem(wide);
}

// Reads the entries of a translation file's text into the table: 0, -1.
int read_entries(const char* name, const char* text, int32_t length)
{
    line_reader in{text, text + length, 0, name};
    char* line = static_cast<char*>(getmem_null(UI_TRANS_LINE_MAX + 1));
    char* source = static_cast<char*>(getmem_null(UI_TRANS_LINE_MAX + 1));
    char* translation = static_cast<char*>(getmem_null(UI_TRANS_LINE_MAX + 1));
    int result = 0;
    if (line == nullptr || source == nullptr || translation == nullptr) {
        result = -1;
    } else if (trans_read_line(&in, line) != 0) {
        // The file is reported, but result stays 0 and the table simply gains no entries from it.
        uimsg_error(UIMSG_APPLICATION, "translation file '%s' is empty", name);
    } else {
        // The pointer stays good through the loop, because only the entries array grows there, not
        // files.
        translation_file_record* record = &s_table->files[xar_count(&s_table->files) - 1];
        // The first line does double duty: it gives the file's id and base here and is also the id
        // line of the first entry.
        record->file_id = number_between(line, '{', '}', 0);
        record->base = number_between(line, '(', ')', 10);
        // number_between gives 0 for an empty or non-numeric "( )", so the default has to be
        // applied again.
        if (record->base == 0)
            record->base = 10;
        for (;;) {
            translation_entry entry{};
            // Counted in advance; each failure below takes it back, so count matches the entries
            // really added.
            ++record->count;
            const int got_source = trans_read_line(&in, source);
            // The translation is not read when the source failed, and both then carry the same
            // code, so the tests below see the first failure.
            const int got_translation = got_source == 0 ? trans_read_line(&in, translation) : got_source;
            bool failed = false;
            if (got_source == 1 || got_translation == 1) {
                report_with_wide_name("Premature end of translation file '%ws' on line %d", name, in.line);
                failed = true;
            } else if (got_source != 0) {
                // Says nothing in the file's name here: the source line was too long or lacked its
                // line feed.
                failed = true;
            } else if (source[0] == 0) {
                report_with_wide_name("Missing source string in '%ws', line %d", name, in.line);
                failed = true;
            } else if (got_translation != 0) {
                uimsg_error(UIMSG_UI_INTERNAL, "ui_merge ERROR: invalid char in %s", name);
                uimsg_error(UIMSG_UI_INTERNAL, "Translation for '%s' is lost!", source);
                failed = true;
            }
            if (failed) {
                // The entry being filled goes; those before it stay.
                --record->count;
                result = -1;
                break;
            }
            entry.source = cstr_dup(source);
            // While string ids are displayed the source text stands in for the translation, so
            // lookups give the source wording.
            entry.translation = strtows_dup(_ui_trans_id_display_mode() ? source : translation);
            entry.resource_id = trans_extract_resid(line);
            entry.number = number_between(line, '[', ']', 0);
            // A null resource_id is no failure here, since an id line without "#" has none.
            if (entry.source == nullptr || entry.translation == nullptr ||
                xar_alloc_or_append(&s_table->entries, 1, sizeof(translation_entry), 32, &entry) == nullptr) {
                free_entry_texts(&entry);
                --record->count;
                result = -1;
                break;
            }
            // Blank lines part the entries; the next other line opens one.
            int got = 0;
            do {
                // Leaves the next entry's id line in line for the following round.
                got = trans_read_line(&in, line);
            } while (got == 0 && is_blank_line(line));
            // The end of the text between entries is the normal end, so result is still 0.
            if (got == 1)
                break;
            if (got != 0) {
                result = -1;
                break;
            }
        }
    }
    freemem(line);
    freemem(source);
    freemem(translation);
    return result;
}

// Adds the named file to the current table. It returns 0 without touching the table when no
// loading is wanted, and -1 when the file is not found or its entries are bad.
int read_trans_file(const char* name, const char* directory)
{
    if (!loading_wanted())
        return 0;
    if (s_table == nullptr) {
        uimsg_error(UIMSG_USER, "Translation table structure not initialized. Loading %s field", name);
        return 0;
    }
    // The record goes in before the search, because read_entries fills the last one. It stays,
    // with a count of 0, even when no file is found.
    translation_file_record record{cstr_dup(name), 0, 10, 0};
    if (record.name == nullptr ||
        xar_alloc_or_append(&s_table->files, 1, sizeof(translation_file_record), 8, &record) == nullptr) {
        // The table owns the name only once the append has succeeded, so here it must be freed.
        freemem(record.name);
        return -1;
    }
    (void)_ui_search_path_set_qortk_translation();
    uimsg_info(UIMSG_UI_INTERNAL, "Searching for translation file \"%s%s\"", name, ".txt");
    bool outside = false;
    int32_t length = 0;
    char* text = trans_find_file(name, directory, &outside, &length);
    if (text == nullptr) {
        char* lower = cstr_dup(name);
        for (char* c = lower; c != nullptr && *c != 0; ++c)
            *c = *c >= 'A' && *c <= 'Z' ? static_cast<char>(*c - 'A' + 'a') : *c;
        // A second search with A to Z made lower case is worth doing only if that changed the
        // name: "Main" is tried again as "main", "main" is not.
        if (lower != nullptr && std::strcmp(lower, name) != 0)
            text = trans_find_file(lower, directory, &outside, &length);
        freemem(lower);
    }
    if (text == nullptr) {
        char shown[DKA_NAME_MAX * 4];
        if (directory != nullptr)
            std::snprintf(shown, sizeof shown, "%s/%s/%s%s", directory,
                          res_language_name(translation_language()) != nullptr ? res_language_name(translation_language()) : "",
                          name, ".txt");
        else
            std::snprintf(shown, sizeof shown, "%s%s", name, ".txt");
        char16_t* wide = strtows_dup(shown);
        uimsg_error(UIMSG_USER, "Did not find resource translation file \"%ws\"", wide != nullptr ? wide : u"");
        freemem(wide);
        return -1;
    }
    // outside is set only when the text came from the translation path, after the user path and
    // the libraries gave nothing; with the check switched on this is raised loudly.
    if (outside && _ui_trans_check_resdll_copy())
        (void)dbg_err_crash("read_trans_file",
                            "Failed to find translation file '%s' in a resource DLL\nCheck that translations have been "
                            "compiled and if necessary\nhave also been copied into your local-install\n",
                            name);
    const int result = read_entries(name, text, length);
    freemem(text);
    return result;
}

} // namespace

// ---- The table ---------------------------------------------------------------------

const translation_table* _ui_trans_table()
{
    return s_table;
}

namespace {

// Frees the texts and names before the arrays that hold the only pointers to them. Without a table
// it reports and returns -1, so callers for whom that is normal test s_table first.
int free_trans()
{
    if (s_table == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "NULL ui_message_t array passed to free_trans");
        return -1;
    }
    const int32_t entries = xar_count(&s_table->entries);
    for (int32_t i = 0; i < entries; ++i)
        free_entry_texts(&s_table->entries[i]);
    xar_free(&s_table->entries);
    const int32_t files = xar_count(&s_table->files);
    for (int32_t i = 0; i < files; ++i)
        freemem(s_table->files[i].name);
    xar_free(&s_table->files);
    freemem(s_table);
    s_table = nullptr;
    return 0;
}

// The old table goes first, so a failure leaves no table at all rather than the former one.
int new_table()
{
    if (s_table != nullptr)
        (void)free_trans();
    s_table = static_cast<translation_table*>(getmem_null(sizeof(translation_table)));
    if (s_table == nullptr)
        return -1;
    *s_table = translation_table{};
    s_table->files = static_cast<translation_file_record*>(xar_alloc(0, sizeof(translation_file_record), 8));
    s_table->entries = static_cast<translation_entry*>(xar_alloc(0, sizeof(translation_entry), 32));
    if (s_table->files == nullptr || s_table->entries == nullptr) {
        (void)free_trans();
        return -1;
    }
    return 0;
}

} // namespace

// Replaces the table even when no loading is wanted. If only the file fails to load, the new table
// stays, and res_trans_load_file can still add to it.
int _ui_trans_init(const char* name, const char* directory)
{
    if (new_table() != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to alloc trans table header", "_ui_trans_init");
        return -1;
    }
    return read_trans_file(name != nullptr ? name : "", directory);
}

int _ui_trans_init_simple(const char* name)
{
    return _ui_trans_init(name, nullptr);
}

// Adds to the table rather than replacing it, so one of the init functions must have run before.
int res_trans_load_file(const char* name)
{
    if (s_table == nullptr)
        return -1;
    return read_trans_file(name != nullptr ? name : "", nullptr);
}

int _ui_trans_load_for_resource(ui_parser_context* context, const char* path)
{
    // The name part of the path: after its last separator, without extension.
    const char* slash = path != nullptr ? std::strrchr(path, '/') : nullptr;
    // "/a/b/main.dlg.res" gives "main.dlg": only the last extension is cut. A null path gives an
    // empty name.
    char* name = cstr_dup(slash != nullptr ? slash + 1 : path != nullptr ? path : "");
    if (name != nullptr) {
        if (char* dot = std::strrchr(name, '.'))
            *dot = 0;
        (void)_ui_trans_init_simple(name);
    }
    freemem(name);
    // The included files come after the init, which would otherwise free what they loaded.
    // Failures are ignored throughout, so one missing file does not keep the others out.
    for (int32_t i = 0; context != nullptr && i < include_res_array_count(context); ++i)
        (void)res_trans_load_file(include_res_array_get(context, i));
    return 0;
}

int _ui_trans_close()
{
    if (s_table == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to free translation table", "_ui_trans_close");
        return -1;
    }
    return free_trans();
}

// Makes a new table with one entry for each string whose handle the message file can translate.
// Unlike loading_wanted, it pays no heed to id display or origin tracking; when no translation is
// wanted it returns 0 and leaves the old table alone.
int _ui_trans_create_specific(const char* const* strings, const uint32_t* handles, int32_t count)
{
    if (translation_language() <= 0 ||
        !(get_translate_resource_texts() || get_use_translations() || get_translate_help_texts()))
        return 0;
    if (new_table() != 0)
        return -1;
    translation_file_record record{cstr_dup("(msg file)"), MESSAGE_FILE_ID, 10, 0};
    if (record.name == nullptr ||
        xar_alloc_or_append(&s_table->files, 1, sizeof(translation_file_record), 8, &record) == nullptr) {
        freemem(record.name);
        return -1;
    }
    int result = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (strings == nullptr || strings[i] == nullptr) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: Lookup string %d is NULL", "_ui_trans_create_specific", i);
            // A bad string is skipped and the rest still go in, so -1 here can come with a partly
            // filled table.
            result = -1;
            continue;
        }
        const char16_t* text = nullptr;
        if (handles == nullptr || msg_translate(handles[i], &text) == 0 || text == nullptr) {
            uimsg_error(UIMSG_APPLICATION, "%s: Failed to find translation for string '%s'",
                        "_ui_trans_create_specific", strings[i]);
            result = -1;
            continue;
        }
        // There is no resource id, so these entries can be matched only by their source text; the
        // number is the message handle.
        translation_entry entry{nullptr, handles[i], cstr_dup(strings[i]), wcstr_dup(text), 0};
        if (entry.source == nullptr || entry.translation == nullptr ||
            xar_alloc_or_append(&s_table->entries, 1, sizeof(translation_entry), 32, &entry) == nullptr) {
            free_entry_texts(&entry);
            result = -1;
            continue;
        }
        // The table is new and holds a single file record, so index 0 is the right one.
        ++s_table->files[0].count;
    }
    return result;
}

void _ui_trans_reset()
{
    // Tested first because having no table is normal here, and free_trans would report it.
    if (s_table != nullptr)
        (void)free_trans();
    res_trans_ids_reset();
}
