// What the UI database and the kernel ask of the UI resources: translation
// files, the translation of resource texts, the search paths, resource
// libraries and the resource manager's start and end. The resources subsystem fills the table at
// its start; until then, and for every slot it leaves empty, the default
// answers its contract's failure (-1, 0 "no translation"). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/database/db_handle.h"

struct dka;

using ResLoadFileFn = int(const char* name);
using ResTranslateFn = int(const char* key_name, int32_t attribute, db_handle element, int32_t index,
                           char16_t** text);
using ResTagHelpFn = int(db_handle key, const char16_t* label);

struct ui_res_queries {
    size_t size;                          // sizeof the filler's record
    ResLoadFileFn* trans_load_file;       // -1 when translation is not active
    ResTranslateFn* trans_translate;      // 1 replaced, 0 none
    ResTagHelpFn* trans_tag_help_text;    // "<label>" in front of the key's HelpText
    // Slots the kernel calls:
    void (*search_path_init)(); // `_ui_search_path_init`
    void (*resdll_unload_all)(); // `_ui_resdll_unload_all`
    int (*mgr_init)(db_handle key); // `_ui_mgr_init`: 0, or -1
    int (*mgr_term)(); // `_ui_mgr_term`: 0, or -1 (destroys every dialog)
    int (*create_search_path)(int32_t count, const char* const* folders); // `_ui_create_search_path`: 0, or -1
    // Slots the graphics layer calls:
    int32_t (*list_devices)(db_handle** devices); // `_ui_mgr_list_devices`: the count of top-level devices (freemem the list), -1
    // `_ui_mgr_descend`: pre-order walk; the visitor answers 1 descend, 2 skip, 3 deleted, 0 or -1 stop: 0, or -1
    int (*descend)(db_handle root, db_handle* stop, int (*filter)(db_handle key, void* data),
                   int (*visitor)(db_handle key, void* data), void* data);
    db_handle (*mgr_instance_db)(); // `_ui_mgr_instance_db`: the root key of the instance database
    db_handle (*mgr_find_component)(const char* device, const char* component); // `_ui_mgr_find_component`: by device and component name
    db_handle (*mgr_resource_device)(db_handle key); // `_ui_mgr_resource_device`: the top-level resource above the key, DB_HANDLE_ERROR
    // Slots of the component life cycle (each reports its own failure):
    db_handle (*mgr_copy_sub_tree)(db_handle parent, char separator, const char* suffix, db_handle source); // `_ui_mgr_copy_sub_tree`: the copy, or DB_HANDLE_ERROR
    int (*mgr_destroy)(db_handle dialog); // `_ui_mgr_destroy`: every component destroyed (children first) and the key deleted: 0, or -1
    int (*mgr_destroy_sub_tree)(db_handle root); // `_ui_mgr_destroy_sub_tree`: the same for a sub-tree: 0, or -1
    int (*mgr_notify_destroy)(db_handle root); // `_ui_mgr_notify_destroy`: the destroy notification, children first: 0, or -1
    int (*mgr_fixup_pholders)(db_handle device); // `_ui_mgr_fixup_pholders`: 0 when placeholders were replaced, else -1
    // Slots the public API calls (each reports its own failure):
    db_handle (*mgr_create_device_with_context)(const char* device, const char* file, int32_t mode); // `_ui_mgr_create_device_with_context`: the device, or DB_HANDLE_ERROR
    db_handle (*mgr_create_device_from_string)(const char* device, const char* file, const char* text); // `_ui_mgr_create_device_from_string`: the device, or DB_HANDLE_ERROR
    int (*mgr_manage)(const char* device); // `_ui_mgr_manage`: 0, or -1
    int (*mgr_unmanage)(const char* device); // `_ui_mgr_unmanage` (the blocking-dialog stack kept consistent): 0, or -1
    // Slots the style manager calls:
    int32_t (*search_path_hash)(const char* keywords); // `_ui_search_path_hash`: the checksum of the directories
    const char* (*compiled_resource_search_path)(int32_t index); // `_ui_compiled_resource_search_path`: or null
    const char* (*image_search_path)(int32_t index); // `_ui_image_search_path`: the list for style files and images, or null
    // `get_ui_files_have_versions`: the open file of the first match along the keywords, or null
    dka* (*files_have_versions)(const char* keywords, const char16_t* name, const char16_t* extension, const char* mode, char16_t* full_path);
    // `_ui_resdll_find_file`: the bytes of a file held in the search path's resource libraries, or null
    const void* (*resdll_find_file)(const char* name, const char* suffix, int32_t search_id, int32_t record, uint32_t* size);
    // Slots popup help calls:
    int (*id_display_mode)(); // `_ui_trans_id_display_mode`: 1 while string ids are displayed
    int (*show_string_id)(const char16_t* text); // `_ui_trans_show_string_id`: 0, or -1
    // Slots of the kernel's global operations (each reports its own failure):
    int (*resource_exist)(const char* name, int32_t* status); // `_ui_global_resource_exist`: *status 1 when "<name>.res" is in a library or along the search path: 0, or -1
    int (*destroy_dialog_resource)(const char* name); // `_ui_msg_destroy_dialog_resource`: 0, or -1
    int (*check_res_file)(const char* path); // `_ui_mgr_check_res_file`: 1 when the file is a sound resource file, else 0
    int (*read_compiled_resource)(const char* path, const char* name, int32_t* status); // *status 1 when the compiled file's version is this system's: 0, or -1
    int (*write_compiled_resource)(const char* path, void** buffer, int32_t* size); // `WriteCompiledResourceFile`: a new buffer (freemem) and its size: 0, or -1
    int (*create_translation)(const char* const* strings, const uint32_t* handles, int32_t count); // `_ui_trans_create_specific`: 0, or -1
    int (*translate_strings)(int32_t file_count, const char* const* files, int32_t string_count, const char* const* keys, const char* const* strings, char16_t*** out); // the translated strings in a new growable array: 0, or -1 after a report
    void (*free_translated_strings)(char16_t*** strings); // frees what translate_strings gave
    int32_t (*search_path_set_current_dir_default)(int32_t flag); // `_ui_search_path_set_current_dir_default`: whether the current directory is searched by default; the previous choice (the default keeps it until the start)
    int (*use_resource_dlls)(); // `_ui_mgr_use_resource_dlls`: 1 while resources may come from resource libraries, else 0
};

// Installs table (copied up to its size; null slots keep the defaults);
// null puts every default back.
void _ui_res_set_queries(const ui_res_queries* table);
// 1 when the slot at byte offset at still holds its default (no start
// filled it), else 0.
[[nodiscard]] int _ui_res_query_slot_is_default(size_t at);

int _ui_trans_load_file(const char* name);
// Looks up the translation of *text (the database's text, left alone): 1
// with *text pointing at a new text (getmem) that the caller frees, 0 when
// there is none.
int _ui_trans_translate_resource_string(const char* key_name, int32_t attribute, db_handle element, int32_t index,
                                        char16_t** text);
int _ui_trans_tag_help_text(db_handle key, const char16_t* label);

// The kernel's slots.
void _ui_krn_search_path_init();
void _ui_krn_resdll_unload_all();
[[nodiscard]] int _ui_krn_mgr_init(db_handle key);
[[nodiscard]] int _ui_krn_mgr_term();
[[nodiscard]] int _ui_krn_create_search_path(int32_t count, const char* const* folders);
[[nodiscard]] int32_t _ui_mgr_list_devices(db_handle** devices);
int _ui_mgr_descend(db_handle root, db_handle* stop, int (*filter)(db_handle key, void* data),
                    int (*visitor)(db_handle key, void* data), void* data);
[[nodiscard]] db_handle _ui_krn_mgr_instance_db();
[[nodiscard]] db_handle _ui_krn_mgr_find_component(const char* device, const char* component);
[[nodiscard]] db_handle _ui_mgr_resource_device(db_handle key);
[[nodiscard]] db_handle _ui_krn_mgr_copy_sub_tree(db_handle parent, char separator, const char* suffix, db_handle source);
int _ui_krn_mgr_destroy(db_handle dialog);
int _ui_krn_mgr_destroy_sub_tree(db_handle root);
int _ui_krn_mgr_notify_destroy(db_handle root);
[[nodiscard]] int _ui_krn_mgr_fixup_pholders(db_handle device);

// The public API's slots.
[[nodiscard]] db_handle _ui_mgr_create_device_with_context(const char* device, const char* file, int32_t mode);
[[nodiscard]] db_handle _ui_mgr_create_device_from_string(const char* device, const char* file, const char* text);
int _ui_mgr_manage(const char* device);
int _ui_mgr_unmanage(const char* device);

// The style manager's slots.
[[nodiscard]] int32_t _ui_style_search_path_hash(const char* keywords);
[[nodiscard]] const char* _ui_style_compiled_search_path(int32_t index);
[[nodiscard]] const char* _ui_style_image_search_path(int32_t index);
[[nodiscard]] dka* _ui_style_files_have_versions(const char* keywords, const char16_t* name,
                                                const char16_t* extension, const char* mode, char16_t* full_path);
[[nodiscard]] const void* _ui_style_resdll_find_file(const char* name, const char* suffix, int32_t search_id,
                                                     int32_t record, uint32_t* size);

// Popup help's slots.
[[nodiscard]] int _ui_res_id_display_mode();
int _ui_res_show_string_id(const char16_t* text);
// The global operations' slots.
int _ui_krn_res_resource_exist(const char* name, int32_t* status);
int _ui_krn_res_destroy_dialog_resource(const char* name);
int _ui_krn_res_check_res_file(const char* path);
int _ui_krn_res_read_compiled_resource(const char* path, const char* name, int32_t* status);
int _ui_krn_res_write_compiled_resource(const char* path, void** buffer, int32_t* size);
int _ui_krn_res_create_translation(const char* const* strings, const uint32_t* handles, int32_t count);
int _ui_krn_res_translate_strings(int32_t file_count, const char* const* files, int32_t string_count, const char* const* keys, const char* const* strings, char16_t*** out);
void _ui_krn_res_free_translated_strings(char16_t*** strings);
int32_t _ui_krn_res_search_current_dir_default(int32_t flag);
// 1 while resources may come from resource libraries (0 before the start).
[[nodiscard]] int _ui_krn_res_use_resource_dlls();
