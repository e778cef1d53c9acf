// The table of resource queries with its defaults.
#include "ui/database/queries/res_queries.h"

#include "ui/database/queries/ui_query_table.h"

namespace {

// An application says whether the current directory is searched by default
// before the toolkit starts: the choice is kept here until the resources'
// start takes it over.
int32_t s_kept_current_dir_default = 1;

// Default of the search_path_set_current_dir_default slot. It swaps the flag: from the initial 1,
// a call with 0 answers 1 and a following call with 1 answers 0. The kept value leaves this file
// only as that answer, so reading it also overwrites it. The flag is stored as given, without
// being reduced to 0 or 1.
int32_t keep_current_dir_default(int32_t flag)
{
    // The old value must be saved before the store, or the caller would get its own flag back.
    const int32_t previous = s_kept_current_dir_default;
    s_kept_current_dir_default = flag;
    return previous;
}

// Each function slot needs an entry in the order of the struct's fields, because the wrappers call
// without a null test. The form without a value, ui_query_default<>, goes to the slots that return
// nothing; the others answer -1, 0, null or DB_HANDLE_ERROR to suit their result type. Only
// search_path_set_current_dir_default has a default that keeps state.
const ui_res_queries s_defaults = {
    .size = sizeof(ui_res_queries),
    .trans_load_file = ui_query_answer<ResLoadFileFn, -1>::call,
    .trans_translate = ui_query_answer<ResTranslateFn, 0>::call,
    .trans_tag_help_text = ui_query_answer<ResTagHelpFn, -1>::call,
    .search_path_init = ui_query_default<>{},
    .resdll_unload_all = ui_query_default<>{},
    .mgr_init = ui_query_default<-1>{},
    .mgr_term = ui_query_default<-1>{},
    .create_search_path = ui_query_default<-1>{},
    .list_devices = ui_query_default<-1>{},
    .descend = ui_query_default<-1>{},
    .mgr_instance_db = ui_query_default<DB_HANDLE_ERROR>{},
    .mgr_find_component = ui_query_default<DB_HANDLE_ERROR>{},
    .mgr_resource_device = ui_query_default<DB_HANDLE_ERROR>{},
    .mgr_copy_sub_tree = ui_query_default<DB_HANDLE_ERROR>{},
    .mgr_destroy = ui_query_default<-1>{},
    .mgr_destroy_sub_tree = ui_query_default<-1>{},
    .mgr_notify_destroy = ui_query_default<-1>{},
    .mgr_fixup_pholders = ui_query_default<-1>{},
    .mgr_create_device_with_context = ui_query_default<DB_HANDLE_ERROR>{},
    .mgr_create_device_from_string = ui_query_default<DB_HANDLE_ERROR>{},
    .mgr_manage = ui_query_default<-1>{},
    .mgr_unmanage = ui_query_default<-1>{},
    .search_path_hash = ui_query_default<0>{},
    .compiled_resource_search_path = ui_query_default<nullptr>{},
    .image_search_path = ui_query_default<nullptr>{},
    .files_have_versions = ui_query_default<nullptr>{},
    .resdll_find_file = ui_query_default<nullptr>{},
    .id_display_mode = ui_query_default<0>{},
    .show_string_id = ui_query_default<-1>{},
    .resource_exist = ui_query_default<-1>{},
    .destroy_dialog_resource = ui_query_default<-1>{},
    .check_res_file = ui_query_default<-1>{},
    .read_compiled_resource = ui_query_default<-1>{},
    .write_compiled_resource = ui_query_default<-1>{},
    .create_translation = ui_query_default<-1>{},
    .translate_strings = ui_query_default<-1>{},
    .free_translated_strings = ui_query_default<>{},
    .search_path_set_current_dir_default = keep_current_dir_default,
    .use_resource_dlls = ui_query_default<0>{},
};

// A changeable copy, so that installing a table never alters s_defaults, which is needed to
// restore slots and to recognise untouched ones.
ui_res_queries s_queries = s_defaults;

} // namespace

// This pair of tables is separate from the platform layer's, so installing or resetting one leaves
// the other as it was. The flag in s_kept_current_dir_default is not reset either.
void _ui_res_set_queries(const ui_res_queries* table)
{
    ui_query_table_install_sized(s_queries, s_defaults, table);
}

// Take the offset from ui_res_queries, for example offsetof(ui_res_queries, mgr_init); one taken
// from the platform table would name an unrelated slot.
int _ui_res_query_slot_is_default(size_t at)
{
    return ui_query_table_slot_is_default(s_queries, s_defaults, at);
}

int _ui_trans_load_file(const char* name)
{
    return s_queries.trans_load_file(name);
}

// The default answers 0, while loading a file and tagging help text answer -1. A test for a
// negative result therefore does not notice that no resource layer is installed.
int _ui_trans_translate_resource_string(const char* key_name, int32_t attribute, db_handle element, int32_t index,
                                        char16_t** text)
{
    return s_queries.trans_translate(key_name, attribute, element, index, text);
}

int _ui_trans_tag_help_text(db_handle key, const char16_t* label)
{
    return s_queries.trans_tag_help_text(key, label);
}

// ---- The kernel's slots ----

void _ui_krn_search_path_init()
{
    // With no result, the caller cannot see whether a real function ran.
    // _ui_res_query_slot_is_default with the offset of search_path_init tells.
    s_queries.search_path_init();
}

void _ui_krn_resdll_unload_all()
{
    s_queries.resdll_unload_all();
}

int _ui_krn_mgr_init(db_handle key)
{
    return s_queries.mgr_init(key);
}

int _ui_krn_mgr_term()
{
    return s_queries.mgr_term();
}

int _ui_krn_create_search_path(int32_t count, const char* const* folders)
{
    return s_queries.create_search_path(count, folders);
}

// Check for -1 before using the answer or reading devices, since that is what comes back while the
// slot holds its default.
int32_t _ui_mgr_list_devices(db_handle** devices)
{
    return s_queries.list_devices(devices);
}

// A single data pointer is given for both callbacks, so filter and visitor must agree on what it
// points to.
int _ui_mgr_descend(db_handle root, db_handle* stop, int (*filter)(db_handle key, void* data),
                    int (*visitor)(db_handle key, void* data), void* data)
{
    return s_queries.descend(root, stop, filter, visitor, data);
}

db_handle _ui_krn_mgr_instance_db()
{
    return s_queries.mgr_instance_db();
}

// The default is DB_HANDLE_ERROR, so before the resource layer is installed a lookup looks the
// same as a failed one.
db_handle _ui_krn_mgr_find_component(const char* device, const char* component)
{
    return s_queries.mgr_find_component(device, component);
}

db_handle _ui_mgr_resource_device(db_handle key)
{
    return s_queries.mgr_resource_device(key);
}

// parent and source have the same type, and the source comes last; swapping them would still
// compile.
db_handle _ui_krn_mgr_copy_sub_tree(db_handle parent, char separator, const char* suffix, db_handle source)
{
    return s_queries.mgr_copy_sub_tree(parent, separator, suffix, source);
}

int _ui_krn_mgr_destroy(db_handle dialog)
{
    return s_queries.mgr_destroy(dialog);
}

// This and its neighbours _ui_krn_mgr_destroy and _ui_krn_mgr_notify_destroy take the same single
// handle, so the compiler does not catch a call to the wrong one.
int _ui_krn_mgr_destroy_sub_tree(db_handle root)
{
    return s_queries.mgr_destroy_sub_tree(root);
}

int _ui_krn_mgr_notify_destroy(db_handle root)
{
    return s_queries.mgr_notify_destroy(root);
}

int _ui_krn_mgr_fixup_pholders(db_handle device)
{
    return s_queries.mgr_fixup_pholders(device);
}

// ---- The public API's slots ----

db_handle _ui_mgr_create_device_with_context(const char* device, const char* file, int32_t mode)
{
    return s_queries.mgr_create_device_with_context(device, file, mode);
}

// Differs from _ui_mgr_create_device_with_context in its last argument, a text instead of a mode.
// Both answer DB_HANDLE_ERROR by default.
db_handle _ui_mgr_create_device_from_string(const char* device, const char* file, const char* text)
{
    return s_queries.mgr_create_device_from_string(device, file, text);
}

int _ui_mgr_manage(const char* device)
{
    return s_queries.mgr_manage(device);
}

int _ui_mgr_unmanage(const char* device)
{
    return s_queries.mgr_unmanage(device);
}

// ---- The style manager's slots ----

int32_t _ui_style_search_path_hash(const char* keywords)
{
    // The default 0 is also a possible hash, so it does not prove that a search path was hashed.
    return s_queries.search_path_hash(keywords);
}

// The default answers null for any index, so a loop that counts up from 0 until null ends at once.
// The image search path below behaves the same.
const char* _ui_style_compiled_search_path(int32_t index)
{
    return s_queries.compiled_resource_search_path(index);
}

const char* _ui_style_image_search_path(int32_t index)
{
    return s_queries.image_search_path(index);
}

dka* _ui_style_files_have_versions(const char* keywords, const char16_t* name, const char16_t* extension,
                                   const char* mode, char16_t* full_path)
{
    return s_queries.files_have_versions(keywords, name, extension, mode, full_path);
}

// The length comes back separately through size, so read it only when the returned pointer is not
// null.
const void* _ui_style_resdll_find_file(const char* name, const char* suffix, int32_t search_id, int32_t record,
                                       uint32_t* size)
{
    return s_queries.resdll_find_file(name, suffix, search_id, record, size);
}

int _ui_res_id_display_mode()
{
    return s_queries.id_display_mode();
}

int _ui_res_show_string_id(const char16_t* text)
{
    return s_queries.show_string_id(text);
}

// There are two results: the return value, -1 by default, and status. Look at the return value
// first, as status may not have been set.
int _ui_krn_res_resource_exist(const char* name, int32_t* status)
{
    return s_queries.resource_exist(name, status);
}

int _ui_krn_res_destroy_dialog_resource(const char* name)
{
    return s_queries.destroy_dialog_resource(name);
}

int _ui_krn_res_check_res_file(const char* path)
{
    return s_queries.check_res_file(path);
}

int _ui_krn_res_read_compiled_resource(const char* path, const char* name, int32_t* status)
{
    return s_queries.read_compiled_resource(path, name, status);
}

// Unlike the reading call, this takes the buffer and its size by address, so the slot is able to
// change both.
int _ui_krn_res_write_compiled_resource(const char* path, void** buffer, int32_t* size)
{
    return s_queries.write_compiled_resource(path, buffer, size);
}

// The one count applies to strings and handles alike, so both arrays need at least that many
// entries.
int _ui_krn_res_create_translation(const char* const* strings, const uint32_t* handles, int32_t count)
{
    return s_queries.create_translation(strings, handles, count);
}

// file_count belongs to files, and string_count to both keys and strings. The array received
// through out is released with _ui_krn_res_free_translated_strings.
int _ui_krn_res_translate_strings(int32_t file_count, const char* const* files, int32_t string_count, const char* const* keys, const char* const* strings, char16_t*** out)
{
    return s_queries.translate_strings(file_count, files, string_count, keys, strings, out);
}

// Takes the address of the array, the same type as out above. Free the strings while the table
// that made them is still installed, because after a change another function would receive them.
void _ui_krn_res_free_translated_strings(char16_t*** strings)
{
    s_queries.free_translated_strings(strings);
}

// Before the resource layer starts this reaches keep_current_dir_default, so the answer is the
// previous flag and not a status: a first call with 0 answers 1.
int32_t _ui_krn_res_search_current_dir_default(int32_t flag)
{
    return s_queries.search_path_set_current_dir_default(flag);
}

// The default 0 reads as no, so resource DLLs count as unused until a table says otherwise.
int _ui_krn_res_use_resource_dlls()
{
    return s_queries.use_resource_dlls();
}
