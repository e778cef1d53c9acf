// Translating texts: lookups in the table by key and by source text,
// pseudo-translation, the texts of resource attributes (message
// references, switches), compiled resources and their lookup keys, and
// the help-text tags.
#include "ui/resources/res_trans.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "coretools/messages/msg_display.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_flags.h"
#include "coretools/services/ct_mbconv.h"
#include "coretools/services/ct_printf.h"
#include "coretools/services/ct_strdup.h"
#include "coretools/services/ct_textorigin.h"
#include "coretools/services/ct_wstr.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_text.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/resources/internal/res_text.h"
#include "ui/resources/internal/res_trans_state.h"
#include "ui/resources/res_parser.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Finds the translation of a text in the loaded table, first through a key built from component,
// attribute and item, then through the source text itself. Keys from parsed settings and keys from
// compiled resources go through the same composer, so both have the same form. Attribute texts
// pass further gates before the lookup, such as message references and the switches for help and
// resource texts. Lookups return allocated copies, or null where the caller should keep its text.
// Help-text tags are written straight to the database and do not use the table.
constexpr int32_t RUN_MODE_PSEUDO = 744;
constexpr int32_t HELP_TEXT = 25;
constexpr int32_t ITEM_HELP_TEXT = 41;

bool is_text_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// An empty text counts as blank too.
bool blank(const char* text)
{
    for (; *text != 0; ++text) {
        if (!is_text_space(*text))
            return false;
    }
    return true;
}

// Equal once the trailing white space of both is left out.
bool same_but_trailing(const char* a, const char* b)
{
    size_t la = std::strlen(a);
    size_t lb = std::strlen(b);
    while (la > 0 && is_text_space(a[la - 1]))
        --la;
    while (lb > 0 && is_text_space(b[lb - 1]))
        --lb;
    // Only the ends are trimmed: "Save \n" equals "Save", while " Save" does not.
    return la == lb && std::memcmp(a, b, la) == 0;
}

// A linear scan in which the first entry with the key wins; entries without a resource id are
// passed over. The result points into the table's own array, which file_of_entry needs for its
// subtraction.
const translation_entry* entry_by_key(const char* key)
{
    const translation_table* table = _ui_trans_table();
    if (table == nullptr || key == nullptr)
        return nullptr;
    const int32_t count = xar_count(&table->entries);
    for (int32_t i = 0; i < count; ++i) {
        if (table->entries[i].resource_id != nullptr && std::strcmp(table->entries[i].resource_id, key) == 0)
            return &table->entries[i];
    }
    return nullptr;
}

// An exact match, trailing space included; the first of several equal sources wins. text must not
// be null, which is why res_trans_file_of tests it before the call.
const translation_entry* entry_by_source(const char* text)
{
    const translation_table* table = _ui_trans_table();
    if (table == nullptr)
        return nullptr;
    const int32_t count = xar_count(&table->entries);
    for (int32_t i = 0; i < count; ++i) {
        if (std::strcmp(table->entries[i].source, text) == 0)
            return &table->entries[i];
    }
    return nullptr;
}

// The file record holding entry, or null.
const translation_file_record* file_of_entry(const translation_entry* entry)
{
    const translation_table* table = _ui_trans_table();
    if (table == nullptr || entry == nullptr)
        return nullptr;
    // Entries have to lie grouped by file, in the order of the file records. With files of 3 and 2
    // entries, index 2 is below the first total of 3 and gives the first file; index 3 is not, but
    // it is below 5 and gives the second.
    const auto index = static_cast<int32_t>(entry - table->entries);
    int32_t total = 0;
    const int32_t files = xar_count(&table->files);
    for (int32_t i = 0; i < files; ++i) {
        total += table->files[i].count;
        if (index < total)
            return &table->files[i];
    }
    return nullptr;
}

char16_t* widen(const char* text)
{
    return strtows_dup(text);
}

bool is_help_text(int32_t attribute)
{
    const char* name = _ui_krn_registry_attr_name(DB_HANDLE_ERROR, attribute);
    return attribute == HELP_TEXT || attribute == ITEM_HELP_TEXT ||
           (name != nullptr && (std::strcmp(name, "TreeNodeTypeHelpTexts") == 0 || std::strcmp(name, "DefaultHelpText") == 0));
}

// The attribute-value handler in res_values.cpp tests for the same four ids, so the two have to
// change together.
bool is_message_id(int32_t attribute)
{
    return attribute >= 455 && attribute <= 458;
}

} // namespace

// ---- The translation file of a key ------------------------------------------------

const translation_file_record* res_trans_file_of(const char* key, const char* text)
{
    const translation_table* table = _ui_trans_table();
    if (table == nullptr || xar_count(&table->files) == 0)
        return nullptr;
    // A single file needs no search. With more, the key decides before the source text, and the
    // first file answers when neither is found.
    if (xar_count(&table->files) == 1)
        return &table->files[0];
    if (const translation_file_record* record = file_of_entry(entry_by_key(key)))
        return record;
    if (const translation_file_record* record = text != nullptr ? file_of_entry(entry_by_source(text)) : nullptr)
        return record;
    return &table->files[0];
}

const char* res_trans_file_info(const char* key)
{
    if (_ui_trans_table() == nullptr)
        return "(empty trans. table)";
    const translation_file_record* record = res_trans_file_of(key, nullptr);
    if (record == nullptr)
        return "(info not found)";
    return record->name != nullptr && record->name[0] != 0 ? record->name : "(file name not specified)";
}

// ---- Texts ---------------------------------------------------------------------------

char16_t* _ui_trans_string(const char* key, const char* text)
{
    if (text == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - NULL lookup string", "_ui_trans_string");
        return nullptr;
    }
    // Answered with an allocated empty string rather than null, because callers take null to mean
    // that there is no translation.
    if (text[0] == 0)
        return widen("");
    char16_t* result = nullptr;
    // Pseudo mode bypasses the table: the key is not looked up and no entry is marked as used.
    if (run_mode_is(RUN_MODE_PSEUDO)) {
        char16_t* wide = widen(text);
        if (wide == nullptr || blank(text))
            return wide;
        // Three times the wide length plus the terminator: a text of 10 characters gets room for
        // 31.
        const int32_t room = 3 * ct_wcslen(wide) + 1;
        result = static_cast<char16_t*>(getmem_null(sizeof(char16_t) * static_cast<size_t>(room)));
        if (result != nullptr)
            (void)msg_pseudo_translate(result, wide, room, 0);
        freemem(wide);
        return result;
    }
    if (blank(text))
        return widen(text);
    // The lookup returns a const entry, yet the used mark has to be written into the table. It is
    // set for a matching key even when the source check below turns the entry's translation down.
    auto* by_key = const_cast<translation_entry*>(entry_by_key(key));
    if (by_key != nullptr)
        by_key->used = 1;
    const translation_entry* entry = by_key;
    // A key match counts only while its source still agrees with the text. If the entry holds
    // "Open" and the text now reads "Open file", the translation belongs to other wording, so the
    // search goes on by source text.
    if (entry == nullptr || !same_but_trailing(entry->source, text))
        entry = entry_by_source(text);
    // An entry with an empty translation yields its own source, so it counts as found.
    if (entry != nullptr)
        result = entry->translation[0] != 0 ? wcstr_dup(entry->translation) : widen(entry->source);
    // With tracking on, a missing translation becomes a copy of the text itself, so callers do not
    // see null for it.
    if (text_origin_tracking_enabled()) {
        if (result == nullptr)
            result = widen(text);
        const translation_file_record* record = res_trans_file_of(key, text);
        const char16_t* marked = result;
        const char* file = record != nullptr && record->name != nullptr && record->name[0] != 0 ? record->name : nullptr;
        if (marked != nullptr &&
            text_origin_track(&marked, TEXT_ORIGIN_RESOURCE, file, key != nullptr ? key : "") != TEXT_ORIGIN_NONE) {
            freemem(result);
            result = wcstr_dup(marked);
        }
    }
    return result;
}

// Null tells the caller to keep the text it has; any other result is an allocated string for the
// caller to free. Message ids are settled first and reach neither the table nor the translation
// switches.
char16_t* _ui_trans_attr_string(const char* key, const char* text, int32_t attribute)
{
    if (text == nullptr)
        return nullptr;
    if (is_message_id(attribute)) {
        // The text is read as a pointer, but it comes from a resource file: a
        // word that merely reads as one (a message key of hexadecimal
        // letters) names no message. Only a handle the text layer issued a
        // reference for in this process is honoured.
        void* pointer = nullptr;
        if (ct_sscanf(text, "%p", &pointer) != 1 || pointer == nullptr)
            return nullptr;
        const uintptr_t value = reinterpret_cast<uintptr_t>(pointer);
        // The range test has to precede the cast to int32_t, which would drop the upper half of a
        // 64-bit pointer and could make it look like an issued handle.
        if (value > UINT32_MAX || !_ui_text_pointer_issued(static_cast<int32_t>(value)))
            return nullptr;
        const int32_t handle = static_cast<int32_t>(value);
        const char16_t* message = _ui_text_of_message(handle, 0);
        return wcstr_dup(message != nullptr ? message : _ui_text_encode_pointer(handle));
    }
    const char* name = _ui_krn_registry_attr_name(DB_HANDLE_ERROR, attribute);
    if (name != nullptr &&
        (std::strcmp(name, "Accelerator") == 0 || std::strcmp(name, "Values") == 0 || std::strcmp(name, "MacAccelerator") == 0))
        return nullptr;
    if (is_help_text(attribute) ? !get_translate_help_texts() : !get_translate_resource_texts())
        return nullptr;
    char16_t* result = _ui_trans_string(key, text);
    // Texts held back by the gates above have already returned, so only a lookup that found
    // nothing is reported, and only with a current language above zero.
    if (result == nullptr && res_current_language() > 0)
        uimsg_info(UIMSG_APPLICATION, "No translation for ' (%s) %s=%s'", res_trans_file_info(key),
                   key != nullptr ? key : "", text);
    return result;
}

// Returns 1 only when *text was replaced by a newly allocated string; with 0 it is untouched. The
// old string is not freed, so a caller that owns it must keep its own pointer to it.
int res_trans_translate_compiled(const char* component, int32_t attribute, db_handle key, int32_t index,
                                 char16_t** text)
{
    if (text == nullptr || *text == nullptr)
        return 0;
    char lookup[UI_TRANS_KEY_MAX + 1];
    _ui_trans_make_compiled_lookup_key(lookup, component, attribute, key, index);
    char16_t* result = nullptr;
    // A text that encodes a message handle takes that message's text directly. Only plain text
    // goes through the key lookup, which works on narrow strings.
    const int32_t handle = _ui_text_decode_pointer(*text);
    if (handle != 0) {
        const char16_t* message = _ui_text_of_message(handle, 0);
        if (message != nullptr)
            result = wcstr_dup(message);
    } else {
        char* narrow = wstostr_dup(*text);
        result = narrow != nullptr ? _ui_trans_attr_string(lookup, narrow, attribute) : nullptr;
        freemem(narrow);
    }
    // An empty translation is treated as none, so it cannot wipe out a compiled text.
    if (result == nullptr || result[0] == 0) {
        freemem(result);
        return 0;
    }
    *text = result;
    return 1;
}

// ---- Lookup keys ---------------------------------------------------------------------

namespace {

struct name_array {
    const char* text_array;
    const char* names;
};

// Pairs a text array with the array that names its items at the same positions, so that a key can
// carry a name instead of an index. Array attributes not listed here get the index.
constexpr name_array NAME_ARRAYS[] = {
    {"Labels", "Names"}, {"ItemHelpText", "Names"}, {"_LabelsMsgIDs", "Names"}, {"_ItemHelpTextMsgIDs", "Names"},
    {"GroupLabels", "GroupNames"}, {"GroupHelpText", "GroupNames"}, {"TreeColumnsTitles", "TreeColumnsNames"},
    {"TreeNodeTypeHelpTexts", "TreeNodeTypeNames"}, {"TreeNodeTypePrefixs", "TreeNodeTypeNames"},
    {"TreeNodeTypeAppends", "TreeNodeTypeNames"}, {"RowLabels", "RowNames"}, {"ColumnLabels", "ColumnNames"},
};

const char* names_attribute(const char* attribute)
{
    for (const name_array& entry : NAME_ARRAYS) {
        if (attribute != nullptr && std::strcmp(entry.text_array, attribute) == 0)
            return entry.names;
    }
    return nullptr;
}

// The id of an attribute name, or -1.
int32_t attribute_id(const char* name)
{
    // The registry is asked from id to name, so the reverse takes a walk through ids 1 to 808
    // until a name matches.
    for (int32_t id = 1; id <= 808 && name != nullptr; ++id) {
        const char* known = _ui_krn_registry_attr_name(DB_HANDLE_ERROR, id);
        if (known != nullptr && std::strcmp(known, name) == 0)
            return id;
    }
    return -1;
}

void compose_key(char* out, const char* component, const char* attribute, const char* item, int32_t index)
{
    // A negative index means the attribute is not an array and gives a two-part key. Otherwise
    // "main", "Labels" and the item "save" give "main.Labels.save"; without an item, index 2 gives
    // "main.Labels.2".
    if (index < 0) {
        std::snprintf(out, UI_TRANS_KEY_MAX + 1, "%s.%s", component != nullptr ? component : "",
                      attribute != nullptr ? attribute : "");
        return;
    }
    char number[16];
    if (item == nullptr) {
        std::snprintf(number, sizeof number, "%i", index);
        uimsg_info(UIMSG_UI_INTERNAL, "%s: %s (Attr = %s [%i])", "_ui_trans_make_lookup_key",
                   "No name array found for this attribute. Using array index instead.",
                   attribute != nullptr ? attribute : "", index);
        item = number;
    }
    std::snprintf(out, UI_TRANS_KEY_MAX + 1, "%s.%s.%s", component != nullptr ? component : "",
                  attribute != nullptr ? attribute : "", item);
}

} // namespace

// Takes the item name from the names array among the same settings. The index is checked against
// that array's own count, so one shorter than the text array leads to the numeric key instead of a
// read past its end.
void _ui_trans_make_lookup_key(char* out, const char* component, const char*, int32_t attribute,
                               const ui_attr_setting* settings, int32_t setting_count, int32_t index)
{
    const char* name = _ui_krn_registry_attr_name(DB_HANDLE_ERROR, attribute);
    const char* item = nullptr;
    const char* names = index >= 0 ? names_attribute(name) : nullptr;
    for (int32_t i = 0; names != nullptr && settings != nullptr && i < setting_count; ++i) {
        if (settings[i].name != nullptr && std::strcmp(settings[i].name, names) == 0 && index < settings[i].count &&
            settings[i].strings != nullptr)
            item = settings[i].strings[index];
    }
    compose_key(out, component, name, item, index);
}

// Reads the item name from the database through key instead of from parsed settings. If the key,
// the names value or the position in it is missing, item stays null and compose_key uses the
// number.
void _ui_trans_make_compiled_lookup_key(char* out, const char* component, int32_t attribute, db_handle key,
                                        int32_t index)
{
    const char* name = _ui_krn_registry_attr_name(DB_HANDLE_ERROR, attribute);
    const char* names = index >= 0 ? names_attribute(name) : nullptr;
    const int32_t names_id = names != nullptr && key != DB_HANDLE_ERROR ? attribute_id(names) : -1;
    char* item = nullptr;
    if (names_id > 0) {
        const db_handle value = db_value_by_name(key, names_id);
        int32_t count = 0;
        if (value != DB_HANDLE_ERROR && db_value_info_count(value, &count) == 1 && index < count)
            (void)db_inquire_value_copy(value, &item, index);
    }
    compose_key(out, component, name, item, index);
    freemem(item);
}

// ---- Help-text tags --------------------------------------------------------------------

int _ui_trans_tag_with_name(db_handle key, const char* name)
{
    char16_t* old = nullptr;
    const db_handle value = db_value_by_name(key, HELP_TEXT);
    if (value != DB_HANDLE_ERROR)
        (void)db_inquire_value_copy(value, &old, 0);
    char* narrow_old = wstostr_dup(old != nullptr ? old : u"");
    // A first pass that writes nothing and only measures; the second prints the same arguments
    // into a buffer of that size. The name "Save" and the help "Writes the file" give
    // "<Save>Writes the file".
    const int length = std::snprintf(nullptr, 0, "<%s>%s", name != nullptr ? name : "", narrow_old != nullptr ? narrow_old : "");
    char* tagged = length >= 0 ? static_cast<char*>(getmem_null(static_cast<size_t>(length) + 1)) : nullptr;
    int result = -1;
    if (tagged != nullptr) {
        std::snprintf(tagged, static_cast<size_t>(length) + 1, "<%s>%s", name != nullptr ? name : "",
                      narrow_old != nullptr ? narrow_old : "");
        char16_t* wide = strtows_dup(tagged);
        if (wide != nullptr) {
            // Help text already there is changed in place; a key without any gets a new
            // wide-character value.
            if (value != DB_HANDLE_ERROR)
                result = db_modify_value(value, wide, 0) == 1 ? 0 : -1;
            else
                result = db_add_value(key, HELP_TEXT, DB_TYPE_WCHAR, wide, 0) != DB_HANDLE_ERROR ? 0 : -1;
        }
        freemem(wide);
    }
    freemem(tagged);
    freemem(narrow_old);
    freemem(old);
    return result;
}

// A null label is tagged as an empty name, which puts "<>" before the help text.
int res_trans_tag_help_text(db_handle key, const char16_t* label)
{
    char* narrow = wstostr_dup(label != nullptr ? label : u"");
    const int result = narrow != nullptr ? _ui_trans_tag_with_name(key, narrow) : -1;
    freemem(narrow);
    return result;
}
