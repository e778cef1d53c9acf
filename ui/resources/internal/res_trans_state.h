// Shared private state of the translation modules. Main thread.
#pragma once

#include "ui/resources/res_trans.h"

// Forgets the decided string-id display flags and closes the dialog record.
void res_trans_ids_reset();

// The file record a key's translation comes from (by key, then by source
// text, then the first), or null without records.
[[nodiscard]] const translation_file_record* res_trans_file_of(const char* key, const char* text);
// Its printable name.
[[nodiscard]] const char* res_trans_file_info(const char* key);
