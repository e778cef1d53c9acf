// Creating devices (top-level dialogs) from dialog resources: the resource
// is found in the resource root or loaded (resource libraries first, then
// the text along the resource search path, or a given text), copied into a
// new instance tree, and its placeholders resolved. Also the loading of
// dialog and placeholder resource files. Handles are DB handles;
// DB_HANDLE_ERROR is failure. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

struct ui_parser_context;

// ---- Switches (read once) -------------------------------------------------------------
[[nodiscard]] int _ui_mgr_use_resource_dlls();
[[nodiscard]] int _ui_mgr_check_resdll_copy();
[[nodiscard]] int _ui_mgr_reload_resources();

// ---- Devices --------------------------------------------------------------------------
[[nodiscard]] db_handle res_mgr_create_device_with_context(const char* device, const char* file, int32_t search_id);
[[nodiscard]] db_handle _ui_mgr_create_device(const char* device, const char* file, int32_t search_id,
                                              ui_parser_context* context);
[[nodiscard]] db_handle res_mgr_create_device_from_string(const char* device, const char* name, const char* text);
[[nodiscard]] db_handle _ui_mgr_preload_resource_from_string(const char* name, const char* text, int preload_images);
// 1 when "<name>.res" is in a resource library of the search id or along
// its resource search path.
[[nodiscard]] int _ui_mgr_res_file_exists(const char* name, int32_t search_id);
// Global operation 6049: *status the answer for search id 0. 0, or -1.
int _ui_global_resource_exist(const char* name, int32_t* status);

// ---- Loading ---------------------------------------------------------------------------
[[nodiscard]] db_handle _ui_mgr_parse_resource_file(const char* name, int32_t search_id, ui_parser_context* context);
[[nodiscard]] db_handle _ui_mgr_parse_res_file(const char* name, int32_t search_id, const char* search_list,
                                               ui_parser_context* context);
[[nodiscard]] db_handle _ui_mgr_parse_compiled_res_file(const char* name, int32_t search_id,
                                                        ui_parser_context* context);
[[nodiscard]] db_handle _ui_mgr_parse_res_string(const char* name, const char* text, ui_parser_context* context);
// The placeholder twins, building into the placeholder root.
[[nodiscard]] db_handle _ui_mgr_parse_resource_filename(const char* pholder, const char* file, int32_t search_id,
                                                        ui_parser_context* context);
[[nodiscard]] db_handle _ui_mgr_parse_res_filename(const char* pholder, const char* file, int32_t search_id,
                                                   ui_parser_context* context);
[[nodiscard]] db_handle _ui_mgr_parse_compiled_pholder_file(const char* pholder, const char* file, int32_t search_id,
                                                            ui_parser_context* context);
// A key for the file under the placeholder root, of class ExternalFile, or
// DB_HANDLE_ERROR.
[[nodiscard]] db_handle res_add_pholder_file(const char* file);
// Enters the file under the placeholder root and parses it (text, or the
// file along the search path) without building: 0, or DB_HANDLE_ERROR.
[[nodiscard]] db_handle _ui_mgr_parse_xtra_res_filename(const char* pholder, const char* file, const char* text,
                                                        int32_t search_id, ui_parser_context* context);

// ---- Images -----------------------------------------------------------------------------
// Walk visitor: loads every image the resource key names (with the search
// id of its dialog resource). 1.
int _ui_mgr_preload_comp_images(db_handle key, void* data);

// The bytes of an image file (name with suffix, else second suffix, opened
// in mode): 0 with *data (freemem it when *owned), else non-zero.
// Libraries first when the switch allows, then the image search path of
// the search id; "Could not open image file '%s'" unless the id is -1.
int res_mgr_read_image_file(const char* name, const char* suffix, const char* second_suffix, const char* mode,
                            void** data, int32_t* size, int32_t* owned, int32_t search_id);
// The default image file reader, bound under its own name.
int dbg_load_image(const char* name, const char* suffix, const char* second_suffix, const char* mode, void** data,
                   int32_t* size, int32_t* owned, int32_t search_id);

// A parse context on the heap (set up), and its release.
[[nodiscard]] ui_parser_context* res_new_context();
void res_free_context(ui_parser_context* context);
