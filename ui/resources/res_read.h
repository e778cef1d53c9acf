// Reading resource texts whole: a resource file along a search path (the
// reader of included files and of the resource manager), and any file by
// its path. Texts are new (freemem) and NUL-terminated. Main thread only.
#pragma once

#include <cstdint>

struct ui_parser_context;

// The whole text of "<name>.res" along the search list (null: the resource
// search path of search_id), or null when it is not found. The file's name
// with ".res" becomes the context's file name.
[[nodiscard]] char* _ui_mgr_read_res_file_text(const char* name, int32_t search_id, const char* search_list,
                                               ui_parser_context* context);
// The whole text of the file at path, or null after "Could not open file
// '%s'\n" on standard error.
[[nodiscard]] char* _ui_mgr_read_text_file(const char* path);
