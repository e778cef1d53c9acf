// What the kinds' inquire methods hand out and what their resource checks
// report, in the forms several kinds share. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

namespace comp {

// A new copy of text (getmem; null text copies as ""), freed as an
// inquired text is; null without memory.
[[nodiscard]] char* copy_text(const char* text);
// Hands a copy of text out through out (a char**), count 1: 0, or -1
// without out or memory.
int answer_text(const char* text, void* out, int32_t* count);
// A resource's per-item array (attribute) against the names it follows
// (master): a count other than the names' (or than none, where an empty
// array is allowed) is reported to the user as the kind's ("Tab", "Table"):
// true when it was.
bool report_resource_count(db_handle component, int32_t attribute, int32_t master, const char* kind,
                           bool empty_allowed);
// Reports to the application that an array given to an insertion
// (attribute) is not one element per new name (master): what the message
// starts with (the step's name, or ""), then the kind ("Tab", "Table").
void report_insert_count(db_handle component, int32_t attribute, int32_t master, const char* prefix,
                         const char* kind);

} // namespace comp
