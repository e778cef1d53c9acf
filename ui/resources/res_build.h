// Building resolved parse trees into the resource root (or, in placeholder
// mode, the placeholder root): one key per component holding its settings
// as typed values, texts translated on the way, tab and menu-bar entries
// gathered into parallel arrays and menu references into _MenuNames; and
// the resource-file check, which also compares the counts of parallel
// arrays. The build root and the build switch are process-wide. Main
// thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/resources/res_parser.h"

// ---- Build state ---------------------------------------------------------------------
// 1 while parsed text is built (the default), 0 while it is only read.
[[nodiscard]] int _ui_mgr_build_enabled();
// Sets the switch; the previous setting.
int res_mgr_set_build_enabled(int on);
[[nodiscard]] db_handle _ui_mgr_build_root();
void _ui_mgr_build_into_resources();
void _ui_mgr_build_into_pholders();

// ---- Building ------------------------------------------------------------------------
// Reads, resolves and (when enabled) builds text: the dialog resource key,
// 0 when only parsed, DB_HANDLE_ERROR on failure.
[[nodiscard]] db_handle mgr_parse_res_string(const char* name, const char* text, int translate,
                                             ui_parser_context* context);
// Builds a node list under the device's parent (none at the top): the last
// created key, 0 for a node that is not built, DB_HANDLE_ERROR.
[[nodiscard]] db_handle _ui_parser_build_device(const char* device, const char* parent, ui_parse_node* list,
                                                int translate, ui_parser_context* context);
[[nodiscard]] db_handle _ui_mgr_psr_build_dev_section(const char* device, const char* parent, ui_parse_node* list,
                                                      ui_parser_context* context);
// Validates one new node: an existing key to reuse (placeholder mode), or
// DB_HANDLE_ERROR with *parent_key the key to create it under (also
// DB_HANDLE_ERROR when refused, after a report).
[[nodiscard]] db_handle _ui_mgr_create_resource(const char* device, const char* parent, const char* name,
                                                const char* class_name, db_handle* parent_key);
[[nodiscard]] db_handle _ui_mgr_find_parent_resource(const char* device, const char* parent);

// ---- Checking ------------------------------------------------------------------------
// 1 when the file parses, its Dialog is named like the file and its arrays
// agree; 0 otherwise (the reasons on standard error). Global operation 6064.
[[nodiscard]] int _ui_mgr_check_res_file(const char* path);
// 0, or -1 after printing every count mismatch from list up to stop.
int _ui_parser_check_array_counts(ui_parse_node* list, const ui_parse_node* stop);
