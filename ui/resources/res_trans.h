// Translation of resource texts: one process-wide translation table loaded
// from translation files (".txt" beside the resource files, or in the
// translation libraries) or made from the message file; lookups by key and
// by source text; string-id display (numeric or text ids) with its dialog;
// pseudo-translation. Texts returned as wide are new (freemem) unless said
// otherwise. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

struct ui_parser_context;
struct ui_attr_setting;

inline constexpr int32_t UI_TRANS_LINE_MAX = 8191;       // bytes of a line, line feed included
inline constexpr int32_t UI_TRANS_DISPLAY_MAX = 1023;    // characters of a display text
inline constexpr int32_t UI_TRANS_KEY_MAX = 1023;        // characters of a lookup key
inline constexpr int32_t UI_TRANS_ID_DIALOG_LINES = 20;  // lines the string-id dialog keeps

// One loaded translation file.
struct translation_file_record {
    char* name;
    int64_t file_id; // between "{" and "}" of the first entry line, 0 when absent
    int64_t base;    // between "(" and ")", 10 when absent or 0
    int32_t count;   // entries of this file
};

// One translated text.
struct translation_entry {
    char* resource_id;        // the lookup key it answers, or null
    int64_t number;           // between "[" and "]", or the message handle
    char* source;             // the source text
    char16_t* translation;    // the translated text
    int32_t used;             // set when found by its resource id
};

struct translation_table {
    translation_file_record* files; // xar
    translation_entry* entries;     // xar, in load order
};

// ---- Tables --------------------------------------------------------------------
// Frees any table, makes an empty one and loads "<name>.txt" (from the
// language folder of directory when given): the load's result, -1.
int _ui_trans_init(const char* name, const char* directory);
int _ui_trans_init_simple(const char* name);
// Adds the file of that name to the table: -1 without a table (the UI
// database reaches it as _ui_trans_load_file).
int res_trans_load_file(const char* name);
// The tables of a resource path's name and of the context's included files: 0.
int _ui_trans_load_for_resource(ui_parser_context* context, const char* path);
// Frees the table: 0, -1 without one.
int _ui_trans_close();
// A table from the message file for the strings and handles: 0, -1.
int _ui_trans_create_specific(const char* const* strings, const uint32_t* handles, int32_t count);
// The current table, or null.
[[nodiscard]] const translation_table* _ui_trans_table();

// ---- Global operations ---------------------------------------------------------
// 6048: the table of the message file for the strings and their handles.
int _ui_global_create_translation(const char* const* strings, const uint32_t* handles, int32_t count);
// 6080: *out gets a new growable array of string_count wide texts, the
// translations (with their lookup keys, which may be null) by the tables of
// the files, or the strings themselves: 0, or -1 after a report.
int _ui_global_translate_strings(int32_t file_count, const char* const* files, int32_t string_count,
                                 const char* const* keys, const char* const* strings, char16_t*** out);
// Frees what 6080 gave (*strings null afterwards).
void _ui_global_free_translated_strings(char16_t*** strings);

// ---- Texts -----------------------------------------------------------------------
// The translation of text (looked up by key first when given): a new wide
// text, or null.
[[nodiscard]] char16_t* _ui_trans_string(const char* key, const char* text);
// The text to store for a resource attribute (a new wide text), or null
// when the text stays as written.
[[nodiscard]] char16_t* _ui_trans_attr_string(const char* key, const char* text, int32_t attribute);
// The translation of a text of a compiled resource (the UI database reaches
// it as _ui_trans_translate_resource_string): 1 with *text pointing at a
// new text (freemem) that replaces the one given (left alone), 0 when the
// text stays.
int res_trans_translate_compiled(const char* component, int32_t attribute, db_handle key, int32_t index,
                                 char16_t** text);
// The key's HelpText becomes "<label>" followed by the old help text
// (reached as _ui_trans_tag_help_text): 0, -1.
int res_trans_tag_help_text(db_handle key, const char16_t* label);
int _ui_trans_tag_with_name(db_handle key, const char* name);

// ---- Lookup keys -----------------------------------------------------------------
// The lookup key of a resource text while building ("component.attribute"
// or "component.attribute.item"); settings are the parse node's (or null).
// out holds UI_TRANS_KEY_MAX + 1 bytes.
void _ui_trans_make_lookup_key(char* out, const char* component, const char* class_name, int32_t attribute,
                               const ui_attr_setting* settings, int32_t setting_count, int32_t index);
// The same for a compiled resource (names read from key when not an error).
void _ui_trans_make_compiled_lookup_key(char* out, const char* component, int32_t attribute, db_handle key,
                                        int32_t index);

// ---- String ids ------------------------------------------------------------------
// The display text of a resource text into out (UI_TRANS_DISPLAY_MAX + 1 bytes).
void _ui_trans_create_display_text(char* out, const char* key, const char* text);
// 1 while string ids are displayed.
[[nodiscard]] int _ui_trans_id_display_mode();
// 1 when the ids are numeric.
[[nodiscard]] int _ui_trans_id_display_numeric();
// Creates and shows the string-id dialog: 0, -1.
int _ui_trans_open_id_dialog();
// Prints the id (or adds it to the dialog) and puts it on the clipboard.
int _ui_trans_show_string_id(const char16_t* text);
// The switches of translation files in the resource libraries.
[[nodiscard]] int _ui_trans_use_resource_dlls();
[[nodiscard]] int _ui_trans_check_resdll_copy();
// Forgets the table and the decided display flags (as at a process start).
void _ui_trans_reset();
