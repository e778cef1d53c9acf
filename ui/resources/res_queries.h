// What the UI database asks of the UI resources: translation files and the
// translation of resource texts. The resources subsystem fills the table at
// its start; until then, and for every slot it leaves empty, the default
// answers its contract's failure (-1, 0 "no translation"). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/database/db_handle.h"

using ResLoadFileFn = int(const char* name);
using ResTranslateFn = int(const char* key_name, int32_t attribute, db_handle element, int32_t index,
                           char16_t** text);
using ResTagHelpFn = int(db_handle key, const char16_t* label);

struct ui_res_queries {
    size_t size;                          // sizeof the filler's record
    ResLoadFileFn* trans_load_file;       // -1 when translation is not active
    ResTranslateFn* trans_translate;      // 1 replaced, 0 none
    ResTagHelpFn* trans_tag_help_text;    // "<label>" in front of the key's HelpText
};

// Installs table (copied up to its size; null slots keep the defaults);
// null puts every default back.
void _ui_res_set_queries(const ui_res_queries* table);

int _ui_trans_load_file(const char* name);
// Looks up the translation of *text (the database's text, left alone): 1
// with *text pointing at a new text (getmem) that the caller frees, 0 when
// there is none.
int _ui_trans_translate_resource_string(const char* key_name, int32_t attribute, db_handle element, int32_t index,
                                        char16_t** text);
int _ui_trans_tag_help_text(db_handle key, const char16_t* label);
