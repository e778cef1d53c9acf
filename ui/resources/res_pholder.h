// Placeholder fix-ups: a PHolder component whose FileName and ResName are
// set is replaced in the running dialog by an instance of the layout
// ResName of the file FileName, loaded into the placeholder root once and
// instantiated under names derived from the placeholder's; its callbacks,
// stored settings and grid cell pass to the new layout. Also the preload
// of placeholder files and their stand-alone sections. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/database/db_handle.h"

struct ui_parser_context;
struct rename_context;

inline constexpr size_t UI_PHOLDER_FILE_MAX = 1567; // characters of a placeholder's file name

// The new layout instance (the placeholder is gone), or DB_HANDLE_ERROR
// after a message (the placeholder stays under its own name).
[[nodiscard]] db_handle _ui_fixup_pholder_refs(db_handle pholder, const char* file, const char* resource,
                                               int32_t auto_copy);
// The layout's key in the placeholder root, loaded and built when needed.
[[nodiscard]] db_handle _ui_res_preload_placeholder(const char* file, const char* resource, const char* text,
                                                    int32_t search_id, ui_parser_context* context);
// The placeholder name split (prefix and name up to 1024 bytes each, the
// scrolled-layout suffix): 0, or -1 after a report.
int _ui_get_info_about_pholder(db_handle pholder, char* prefix, char* name, char* suffix);
void _ui_fixup_set_pholder_fname(ui_parser_context* context, const char* name);
void _ui_fixup_set_device_resource(ui_parser_context* context, const char* name);
[[nodiscard]] const char* _ui_fixup_get_pholder_fname(const ui_parser_context* context);
[[nodiscard]] const char* _ui_fixup_get_device_resource(const ui_parser_context* context);
// Walk visitors (data: the name): 0 at a Tab or MenuBar whose Names hold
// it / at a PHolder of that name, else 1.
int _ui_container_has_sublayout(db_handle component, void* data);
int _ui_pholder_named(db_handle component, void* data);
int _ui_fixup_rename_layout(db_handle instance, const char* file, const rename_context* rename, int32_t auto_copy);
int _ui_recheck_component_name(db_handle component, void* data);
// Hands each value of key that keep accepts for target to sink, in the
// form a class's modify takes (arrays as their block and count, texts by
// address, void values by the address of the address, integers as the
// data itself). 0.
using ResValueKeepFn = bool(db_handle target, int32_t attribute);
using ResValueSinkFn = int(db_handle target, int32_t attribute, const void* data, int32_t count);
int _ui_res_pass_values(db_handle key, ResValueKeepFn* keep, ResValueSinkFn* sink, db_handle target);
// Applies the placeholder's ".values" settings: 0, or -1 without any.
int _ui_fixup_copy_values(db_handle instance, db_handle pholder);
// Completes a Tab's page arrays for the new page: 0, or -1 when not listed.
int _ui_fixup_tab_page(db_handle instance, const char* page);

// The name of the index-th (from 1) unreferenced container of a placeholder
// file (*name new, freemem): 0, or -1.
int _ui_mgr_parse_pholder_container(const char* path, int32_t index, ui_parser_context* context, char** name);
// Loads the placeholder unless it is there: 0, or -1.
int _ui_mgr_preload_pholder(const char* file, const char* resource, const char* text, int preload_images,
                            int32_t search_id);
