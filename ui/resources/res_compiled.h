// Compiled resources: resource trees serialised in the UI database's XDR
// format, read from the resource libraries when a dialog or placeholder is
// loaded, read from a file by path, and written from a resource file into
// a memory buffer. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

struct ui_parser_context;
struct xdrbuf;

inline constexpr int32_t UI_COMPILED_BUFFER_SIZE = 1048576;

// The compiled-file version of the UI database (29).
[[nodiscard]] int _ui_mgr_compiled_resource_version();
// 1 when "<name>.res" was found in a resource library of the search id and
// a reader was opened on its bytes (xdrbuf_close it).
int _ui_mgr_open_compiled_in_resdll(int32_t search_id, const char* name, xdrbuf** reader);
// The key read from the libraries under parent (a placeholder's key must
// exist under the placeholder root), or DB_HANDLE_ERROR.
[[nodiscard]] db_handle _ui_read_compiled_resource_file(int32_t search_id, db_handle parent, const char* name,
                                                        int pholder);
[[nodiscard]] db_handle mgr_parse_compiled_res_file(const char* name, int32_t search_id, int pholder,
                                                    ui_parser_context* context);
// Reads the file at path into a new key name under the resource root, or
// failing that under the placeholder root: the version read, or -1.
int _ui_read_compiled_resource_file_version(const char* path, const char* name);
// Global operation 6065: *status 1 when the version read is this system's. 0, or -1.
int _ui_global_read_compiled_resource(const char* path, const char* name, int32_t* status);
// Global operation 6066: the compiled form of a resource file in a new
// buffer (freemem) and its size: 0, or -1.
int WriteCompiledResourceFile(const char* path, void** buffer, int32_t* size);
