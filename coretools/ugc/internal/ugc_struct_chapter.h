// The file's structure record around one structure chapter, between the
// chapter modules.
#pragma once

#include <cstdint>

struct ugc_file;
struct ugc_struct_io;

// The file's record made ready for a chapter of the version, in the typed
// binary form or a text form: the file's text form, number form, converters,
// mode and name taken over. Null with *error 99 while another structure
// chapter of the file is in progress, 26 without memory.
ugc_struct_io* ugc_structure_begin(ugc_file* file, int32_t version, int32_t typed, int32_t* error);
// 1 while a structure chapter of the file is in progress.
int32_t ugc_structure_busy(const ugc_file* file);
// Hands the chapter's outcome to the file (error code, value-hook and
// truncation marks) and frees the window.
void ugc_structure_end(ugc_file* file, ugc_struct_io* io);
