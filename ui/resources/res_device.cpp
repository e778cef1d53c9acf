// Creating devices from dialog resources, loading dialog and placeholder
// resource files in their order of precedence, and loading the images a
// resource names.
#include "ui/resources/res_device.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_strdup.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/resources/internal/res_mgr_ids.h"
#include "ui/resources/internal/res_text.h"
#include "ui/resources/res_build.h"
#include "ui/resources/res_compiled.h"
#include "ui/resources/res_copy.h"
#include "ui/resources/res_mgr.h"
#include "ui/resources/res_parser.h"
#include "ui/resources/res_read.h"
#include "ui/resources/res_resdll.h"
#include "ui/resources/res_search.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Given as search id where the default path is wanted, whatever path the caller asked for.
constexpr int32_t DEFAULT_SEARCH = -1;
// Counts the closing null, so the longest name accepted has 1567 characters.
constexpr size_t RESOURCE_NAME_ROOM = 1568;

// The resource name of a file name: a ".res" ending (exact case) cut off
// when the name is longer than four characters. False when it does not fit.
bool resource_name(const char* file, char* out)
{
    // A null file gets length 0 here so that strlen is not called on it, and is refused by the
    // next test.
    const size_t length = file != nullptr ? std::strlen(file) : 0;
    if (file == nullptr || length >= RESOURCE_NAME_ROOM)
        return false;
    std::memcpy(out, file, length + 1);
    // "main.res" has length 8, so the null goes to index 4 and "main" is left. A file called just
    // ".res" keeps its name instead of becoming empty, and "main.RES" is kept whole.
    if (length > 4 && std::strcmp(out + length - 4, ".res") == 0)
        out[length - 4] = 0;
    return true;
}

// Deletes a loaded resource so that it is read again, unless an instance lives.
void reload_resource(const char* name)
{
    // Does nothing unless reloading is switched on, so callers can call it before every lookup.
    if (!_ui_mgr_reload_resources())
        return;
    // A resource with a living instance is not deleted. If the message returns, the loaded
    // resource is still there and the caller's lookup finds it.
    if (_ui_mgr_find_instance_of_resource(name) != DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_APPLICATION | UIMSG_FATAL, "Error reloading resource <%s>, dialog exists", name);
        return;
    }
    // The lookup comes first so that a resource not loaded yet is not reported as a failed delete.
    if (_ui_mgr_find_resource(_ui_mgr_resource_db(), name) != DB_HANDLE_ERROR &&
        _ui_msg_destroy_dialog_resource(name) == -1)
        uimsg_error(UIMSG_UI_INTERNAL, "Error destroying resource <%s>", name);
}

// The instance tree of a resource under the instance root.
db_handle copy_device(const char* caller, const char* device, const char* file, db_handle resource)
{
    // The call wants a place for a handle, but the returned key is what counts as the result.
    db_handle handle = DB_HANDLE_ERROR;
    const db_handle copy = _copy_instance(_ui_mgr_instance_db(), device, resource, &handle);
    if (copy == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to copy resource '%s' to instance '%s'", caller, file, device);
        return DB_HANDLE_ERROR;
    }
    return copy;
}

// Reports the clash itself, so callers just return. A null name counts as not existing and has to
// be refused by the caller.
bool device_exists(const char* caller, const char* device)
{
    if (device == nullptr || _ui_krn_global_device_hash_find(device) == DB_HANDLE_ERROR)
        return false;
    uimsg_error(UIMSG_APPLICATION, "%s: Non unique device name <%s>", caller, device);
    return true;
}

// The "<name>.res" of a resource library for the search id.
bool in_resource_library(const char* name, int32_t search_id)
{
    // The size is required by the call and ignored: only the presence of the file matters.
    uint32_t size = 0;
    return _ui_resdll_find_file(name, ".res", search_id, 0, &size) != nullptr;
}

// After a file was read along a search path: the default search path must
// hold it too when the copy check is on.
void check_library_copy(const char* caller, const char* name)
{
    // The check costs a second read of the file and is therefore left out unless switched on.
    if (!_ui_mgr_check_resdll_copy())
        return;
    // The text is read just to learn whether it can be found, then dropped. The resource itself
    // has already been loaded by the caller, and the outcome here does not change that.
    char* text = _ui_mgr_read_res_file_text(name, DEFAULT_SEARCH, nullptr, nullptr);
    if (text == nullptr)
        (void)dbg_err_crash(caller,
                            "Failed to find resource file '%s' in a resource DLL\nCheck that resources have been compiled "
                            "and if necessary\nhave also been copied into your local-install\n",
                            name);
    freemem(text);
}

// The ids of the image attributes, found once by name.
struct image_attribute {
    // Matched in exact case against the names in the attribute registry.
    const char* name;
    // Zero means not found yet. The search starts at id 1, so zero cannot be mistaken for a
    // result.
    int32_t id;
};

// Not constant, because the ids found are stored here and shared by all later calls.
image_attribute s_image_attributes[] = {
    {"Bitmap", 0}, {"Images", 0}, {"Selected_image", 0}, {"Unselected_image", 0}, {"Dont_care_image", 0},
    {"SymbolImages", 0}, {"ItemImage", 0}, {"TreeNodeTypeExpandedImages", 0}, {"TreeNodeTypeCollapsedImages", 0},
};

int32_t image_attribute_id(image_attribute& entry)
{
    // The loop stops as soon as an id is stored and is skipped altogether on later calls. A name
    // the registry does not know leaves 0 and is searched for again next time.
    for (int32_t id = 1; entry.id == 0 && id <= UI_ATTR_MAX; ++id) {
        const char* name = _ui_krn_registry_attr_name(DB_HANDLE_ERROR, id);
        if (name != nullptr && std::strcmp(name, entry.name) == 0)
            entry.id = id;
    }
    return entry.id;
}

int load_image(const char* name, bool symbol, int32_t search_id)
{
    // An unset or empty image name is normal and counts as nothing to do.
    if (name == nullptr || name[0] == 0)
        return 0;
    return symbol ? _ui_symbol_image_load(name, search_id) : _ui_image_load(name, search_id);
}

// Builds a placeholder file's text or file into the placeholder root.
db_handle build_into_pholders(const char* pholder, const char* text, int translate, ui_parser_context* context)
{
    // The build root is shared state, so the one in force is noted before it is switched.
    // Placeholder files can be built while another one is being built.
    const db_handle root = _ui_mgr_build_root();
    _ui_mgr_build_into_pholders();
    const db_handle key = mgr_parse_res_string(pholder, text, translate, context);
    // If the placeholder root was already in force, it stays, so that an outer placeholder build
    // goes on in the right place. The switch back happens after a failed parse as well.
    if (root != _ui_mgr_pholder_db())
        _ui_mgr_build_into_resources();
    return key;
}

// How a dialog or a placeholder file is loaded: its text along a search
// path, or its compiled form from the resource libraries.
using ResourceLoadFn = db_handle(const char* pholder, const char* file, int32_t search_id, ui_parser_context* context);

struct resource_loader {
    // The function name shown in the message of the library copy check.
    const char* caller;
    // Used once all ways of loading have failed; it must take the file name as its single
    // argument.
    const char* missing; // "%s" the file
    // Returns DB_HANDLE_ERROR when the file cannot be loaded, which makes load_resource go on to
    // the next way.
    ResourceLoadFn* text;
    // Tried only for a file that a resource library is known to hold.
    ResourceLoadFn* compiled;
};

// A library that holds the file: the text along the default search path,
// else the compiled form; otherwise the text along the search id's path.
db_handle load_resource(const resource_loader& loader, const char* pholder, const char* file, int32_t search_id,
                        ui_parser_context* context)
{
    (void)_ui_search_path_set_qortk_translation();
    // Remembers that a library holds the file although neither way of loading it worked. The copy
    // check at the end would then have nothing to find out.
    bool in_library = false;
    if (_ui_mgr_use_resource_dlls() && in_resource_library(file, search_id)) {
        // A text file on the default path wins over the compiled form, even though the library was
        // found through the caller's search id.
        db_handle key = loader.text(pholder, file, DEFAULT_SEARCH, context);
        if (key == DB_HANDLE_ERROR)
            key = loader.compiled(pholder, file, search_id, context);
        if (key != DB_HANDLE_ERROR)
            return key;
        in_library = true;
    }
    // Reached when libraries are off, when none holds the file, or when both attempts above
    // failed.
    const db_handle key = loader.text(pholder, file, search_id, context);
    if (key == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_APPLICATION, loader.missing, file);
        return DB_HANDLE_ERROR;
    }
    // The file came from a search path and no library was seen to hold it, which is the case the
    // copy check is for.
    if (!in_library)
        check_library_copy(loader.caller, file);
    return key;
}

// Adapts the dialog parser to ResourceLoadFn. The first argument is unused, because a dialog is
// stored under its own file name.
db_handle load_dialog_text(const char*, const char* name, int32_t search_id, ui_parser_context* context)
{
    return _ui_mgr_parse_res_file(name, search_id, nullptr, context);
}

// The compiled counterpart, with the same unused first argument.
db_handle load_dialog_compiled(const char*, const char* name, int32_t search_id, ui_parser_context* context)
{
    return _ui_mgr_parse_compiled_res_file(name, search_id, context);
}

} // namespace

// ---- Switches --------------------------------------------------------------------------------

int _ui_mgr_use_resource_dlls()
{
    // Controls the library lookups in load_resource and _ui_mgr_res_file_exists as well as both
    // compiled loaders.
    return res_switch_on_unless_false(RES_SWITCH_USE_DLLS);
}

int _ui_mgr_check_resdll_copy()
{
    // Only the first letter is looked at, in either case. The check also needs libraries to be in
    // use, since otherwise there is no copy to look for.
    const char* value = res_switch_value(RES_SWITCH_CHECK_COPY);
    return value != nullptr && (value[0] == 'T' || value[0] == 't') && _ui_mgr_use_resource_dlls() ? 1 : 0;
}

int _ui_mgr_reload_resources()
{
    // The presence of a value decides, not its text.
    return res_switch_value(RES_SWITCH_RELOAD) != nullptr ? 1 : 0;
}

// ---- Contexts ----------------------------------------------------------------------------------

ui_parser_context* res_new_context()
{
    // The memory comes from getmem_null, so the context is constructed in place and must be given
    // back through res_free_context, not with delete.
    void* block = getmem_null(sizeof(ui_parser_context));
    if (block == nullptr)
        return nullptr;
    auto* context = new (block) ui_parser_context;
    _ui_parser_init_context(context);
    return context;
}

void res_free_context(ui_parser_context* context)
{
    if (context == nullptr)
        return;
    // What the context holds is released first, while the context can still be read; then its own
    // block goes.
    _ui_parser_release_context(context);
    freemem(context);
}

// ---- Devices -----------------------------------------------------------------------------------

db_handle res_mgr_create_device_with_context(const char* device, const char* file, int32_t search_id)
{
    // The context lives for this one call. The returned handle belongs to the database and stays
    // valid after the context is freed.
    ui_parser_context* context = res_new_context();
    if (context == nullptr)
        return DB_HANDLE_ERROR;
    const db_handle created = _ui_mgr_create_device(device, file, search_id, context);
    res_free_context(context);
    return created;
}

db_handle _ui_mgr_create_device(const char* device, const char* file, int32_t search_id, ui_parser_context* context)
{
    static const char* const caller = "_ui_mgr_create_device";
    // Checked before any loading, so a name already in use costs no parse. A null name passes this
    // test and is refused below.
    if (device_exists(caller, device))
        return DB_HANDLE_ERROR;
    char name[RESOURCE_NAME_ROOM];
    if (device == nullptr || !resource_name(file, name))
        return DB_HANDLE_ERROR;
    // Must come before the lookup: a resource deleted here is then missed and read again from its
    // file.
    reload_resource(name);
    // A resource is parsed once and kept. Further devices made from the same file are copied from
    // it without reading the file again.
    db_handle resource = _ui_mgr_find_resource(_ui_mgr_resource_db(), name);
    if (resource == DB_HANDLE_ERROR) {
        uimsg_info(UIMSG_UI_INTERNAL, "%s: Did not find device <%s> in resource database", caller, file);
        resource = _ui_mgr_parse_resource_file(name, search_id, context);
        if (resource == DB_HANDLE_ERROR) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: _ui_mgr_parse_resource_file FAILED", caller);
            return DB_HANDLE_ERROR;
        }
    }
    // Written before the copy is made, so that the instance receives this search id too. A
    // resource already loaded takes the id of the latest caller. Without the value there is
    // nothing to modify.
    if (db_value_by_name(resource, RES_ATTR_RES_SEARCH_ID) != DB_HANDLE_ERROR)
        (void)_ui_attr_modify_int(resource, RES_ATTR_RES_SEARCH_ID, search_id);
    const db_handle created = copy_device(caller, device, file, resource);
    if (created == DB_HANDLE_ERROR)
        return DB_HANDLE_ERROR;
    // Placeholders are filled in the instance, which leaves the resource as it was read for the
    // next device. A failed walk is reported, but the device is still returned.
    db_handle stop = DB_HANDLE_ERROR;
    if (res_mgr_descend(created, &stop, res_mgr_skip_private, _ui_mgr_fixup_pholder_visitor, nullptr) == -1)
        uimsg_error(UIMSG_USER, "%s: failed to traverse resource DB for PHolders", caller);
    return created;
}

db_handle res_mgr_create_device_from_string(const char* device, const char* name, const char* text)
{
    static const char* const caller = "_ui_mgr_create_device";
    // The null tests stand first here, since device_exists would let a null name through.
    if (device == nullptr || name == nullptr || device_exists(caller, device))
        return DB_HANDLE_ERROR;
    // Name serves as the resource name just as it is, with no ".res" cut off. Images are not
    // loaded ahead.
    const db_handle resource = _ui_mgr_preload_resource_from_string(name, text, 0);
    if (resource == DB_HANDLE_ERROR)
        return DB_HANDLE_ERROR;
    return copy_device(caller, device, name, resource);
}

db_handle _ui_mgr_preload_resource_from_string(const char* name, const char* text, int preload_images)
{
    if (name == nullptr)
        return DB_HANDLE_ERROR;
    ui_parser_context* context = res_new_context();
    if (context == nullptr)
        return DB_HANDLE_ERROR;
    // The text comes from memory, so messages that quote the context's file name show an empty
    // one.
    context->file_name[0] = 0;
    reload_resource(name);
    db_handle resource = _ui_mgr_find_resource(_ui_mgr_resource_db(), name);
    // The text is parsed only if no resource of this name is loaded. Otherwise the loaded one is
    // returned and the text is not looked at, unless reloading has just removed it.
    if (resource == DB_HANDLE_ERROR) {
        resource = _ui_mgr_parse_res_string(name, text, context);
        if (resource == DB_HANDLE_ERROR)
            uimsg_error(UIMSG_UI_INTERNAL, "%s: _ui_mgr_parse_res_string FAILED", "_ui_mgr_preload_resource_from_string");
    }
    // Freed on success and failure alike; the image walk below needs nothing but the resource key.
    res_free_context(context);
    if (resource != DB_HANDLE_ERROR && preload_images) {
        db_handle stop = DB_HANDLE_ERROR;
        (void)res_mgr_descend(resource, &stop, res_mgr_skip_private, _ui_mgr_preload_comp_images, nullptr);
    }
    return resource;
}

int _ui_mgr_res_file_exists(const char* name, int32_t search_id)
{
    if (name == nullptr)
        return 0;
    // Libraries are asked first, which saves opening a file.
    if (_ui_mgr_use_resource_dlls() && in_resource_library(name, search_id))
        return 1;
    // The file functions take a UTF-16 name. The copy is freed right after the attempt, before the
    // result is examined.
    char16_t* wide = strtows_dup(name);
    const char* keywords = _ui_resource_search_path(search_id);
    dka* file = wide != nullptr && keywords != nullptr ? get_ui_files_have_versions(keywords, wide, u".res", "r", nullptr)
                                                       : nullptr;
    freemem(wide);
    // The file was opened only to see that it is there, and is closed again unread.
    if (file == nullptr)
        return 0;
    (void)dka_close(file);
    return 1;
}

int _ui_global_resource_exist(const char* name, int32_t* status)
{
    // The return value tells whether the question could be asked, not the answer: a file that does
    // not exist gives 0 here and 0 in status.
    if (status == nullptr)
        return -1;
    *status = _ui_mgr_res_file_exists(name, 0);
    return 0;
}

// ---- Loading -----------------------------------------------------------------------------------

db_handle _ui_mgr_parse_resource_file(const char* name, int32_t search_id, ui_parser_context* context)
{
    // The name is passed twice because load_resource also wants a placeholder name, which the
    // dialog loaders ignore.
    const resource_loader dialog = {"_ui_mgr_parse_resource_file", "Could not open resource file '%s'", load_dialog_text,
                                    load_dialog_compiled};
    return load_resource(dialog, name, name, search_id, context);
}

db_handle _ui_mgr_parse_res_file(const char* name, int32_t search_id, const char* search_list,
                                 ui_parser_context* context)
{
    (void)_ui_search_path_set_qortk_translation();
    char* text = _ui_mgr_read_res_file_text(name, search_id, search_list, context);
    if (text == nullptr) {
        // A missing file is silent here unless strict checking is on, because load_resource may
        // still find a compiled form and reports the final failure itself.
        if (_ui_strict_resource_check())
            (void)dbg_err_crash("_ui_mgr_parse_res_file", "Failed to load resource file '%s'\n", name);
        return DB_HANDLE_ERROR;
    }
    // Text from a file is parsed with the translate argument on, whereas _ui_mgr_parse_res_string
    // passes 0.
    const db_handle key = mgr_parse_res_string(name, text, 1, context);
    if (key == DB_HANDLE_ERROR)
        uimsg_error(UIMSG_APPLICATION, "%s: Could not parse resource file '%s'", "_ui_mgr_parse_res_file", name);
    // The text belongs to this function and is freed whether or not it could be parsed.
    freemem(text);
    return key;
}

db_handle _ui_mgr_parse_compiled_res_file(const char* name, int32_t search_id, ui_parser_context* context)
{
    // Tested here too, since the function can be called without going through load_resource.
    if (!_ui_mgr_use_resource_dlls())
        return DB_HANDLE_ERROR;
    return mgr_parse_compiled_res_file(name, search_id, 0, context);
}

db_handle _ui_mgr_parse_res_string(const char* name, const char* text, ui_parser_context* context)
{
    return mgr_parse_res_string(name, text, 0, context);
}

db_handle _ui_mgr_parse_resource_filename(const char* pholder, const char* file, int32_t search_id,
                                          ui_parser_context* context)
{
    // Follows the same order of sources as a dialog; the loaders and the messages are what differ.
    const resource_loader placeholder = {"_ui_mgr_parse_resource_filename", "Could not open placeholder resource file '%s'",
                                         _ui_mgr_parse_res_filename, _ui_mgr_parse_compiled_pholder_file};
    return load_resource(placeholder, pholder, file, search_id, context);
}

db_handle _ui_mgr_parse_res_filename(const char* pholder, const char* file, int32_t search_id,
                                     ui_parser_context* context)
{
    (void)_ui_search_path_set_qortk_translation();
    char* text = _ui_mgr_read_res_file_text(file, search_id, nullptr, context);
    if (text == nullptr) {
        if (_ui_strict_resource_check())
            (void)dbg_err_crash("_ui_mgr_parse_res_filename", "Could not open placeholder resource file '%s'\n", file);
        return DB_HANDLE_ERROR;
    }
    // The file is what was read, but the result is stored under the placeholder's name and in the
    // placeholder root.
    const db_handle key = build_into_pholders(pholder, text, 1, context);
    if (key == DB_HANDLE_ERROR)
        uimsg_error(UIMSG_USER, "Could not parse placeholder resource file '%s'", file);
    freemem(text);
    return key;
}

db_handle _ui_mgr_parse_compiled_pholder_file(const char* pholder, const char* file, int32_t search_id,
                                              ui_parser_context* context)
{
    if (!_ui_mgr_use_resource_dlls())
        return DB_HANDLE_ERROR;
    // The third argument is 1 for a placeholder, where _ui_mgr_parse_compiled_res_file passes 0
    // for a dialog.
    const db_handle key = mgr_parse_compiled_res_file(file, search_id, 1, context);
    if (key == DB_HANDLE_ERROR)
        uimsg_error(UIMSG_USER, "Could not parse compiled placeholder resource file '%s'", pholder);
    return key;
}

db_handle res_add_pholder_file(const char* file)
{
    const db_handle key = db_add_subkey(_ui_mgr_pholder_db(), file, DB_KEYCLASS_PLAIN);
    // A key without its class id would be of no use, so it is deleted again when the value cannot
    // be added. The caller gets either a complete key or an error.
    if (key != DB_HANDLE_ERROR &&
        db_add_value(key, UI_ATTR_CLASS_ID, DB_TYPE_INT32, db_int_data(KRN_CLASS_EXTERNAL_FILE), 0) == DB_HANDLE_ERROR) {
        (void)db_del_key(key);
        return DB_HANDLE_ERROR;
    }
    return key;
}

db_handle _ui_mgr_parse_xtra_res_filename(const char* pholder, const char* file, const char* text, int32_t search_id,
                                          ui_parser_context* context)
{
    // The key is added once per file; if an earlier call made it, it is used again.
    if (_ui_mgr_find_pholder_file(file) == DB_HANDLE_ERROR && res_add_pholder_file(file) == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to add filename key at pholder DB node",
                    "_ui_mgr_parse_xtra_res_filename");
        return DB_HANDLE_ERROR;
    }
    // Building is off while the file is parsed. The former setting is put back afterwards, not
    // simply switched on, so that a nested call does not turn building on for the outer one.
    const int was = res_mgr_set_build_enabled(0);
    // Given text takes precedence, and the file name then serves only for the key above. Without
    // text the file is loaded in the usual order of sources.
    const db_handle result = text != nullptr ? _ui_mgr_parse_res_string(pholder, text, context)
                                             : _ui_mgr_parse_resource_filename(pholder, file, search_id, context);
    (void)res_mgr_set_build_enabled(was);
    return result;
}

// ---- Images ------------------------------------------------------------------------------------

int _ui_mgr_preload_comp_images(db_handle key, void*)
{
    static const char* const caller = "_ui_mgr_preload_comp_images";
    const int32_t class_id = krn_get_class_id(key);
    // The search id is stored at the device that owns this key, not at the component. Where it has
    // none, 0 is used.
    const db_handle device = res_mgr_resource_device(key);
    const int32_t search_id = db_value_by_name(device, RES_ATTR_RES_SEARCH_ID) != DB_HANDLE_ERROR
                                  ? _ui_attr_retrieve_int(device, RES_ATTR_RES_SEARCH_ID)
                                  : 0;
    for (image_attribute& entry : s_image_attributes) {
        const int32_t attribute = image_attribute_id(entry);
        // Three conditions, from general to particular: the attribute is registered, the class has
        // it, and this key holds a value for it. Most keys have few of these attributes, so
        // skipping is no error.
        if (attribute == 0 || _ui_krn_class_id_has_attr(class_id, attribute) != 1 ||
            db_value_by_name(key, attribute) == DB_HANDLE_ERROR)
            continue;
        // This attribute goes through the symbol image loader; all others in the table use the
        // ordinary one.
        const bool symbol = std::strcmp(entry.name, "SymbolImages") == 0;
        int32_t kind = 0;
        int32_t size = 0;
        int32_t count = 0;
        // The stored kind tells a list of names from a single name, and the two need different
        // types for the inquiry below.
        if (db_value_info_tsc(db_value_by_name(key, attribute), &kind, &size, &count) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: error from db_retrieve_value_and_info", caller);
            continue;
        }
        if (kind == (DB_KIND_ARRAY | DB_KIND_ASCII)) {
            // Copies: loading images adds keys to the database.
            char** names = nullptr;
            const int32_t n = _ui_attr_inquire(key, attribute, &names);
            // A count of zero or less loads nothing. The result of each load is ignored, so one
            // image that fails does not hold up the rest.
            for (int32_t i = 0; i < n; ++i)
                (void)load_image(names[i], symbol, search_id);
            (void)_ui_attr_free(attribute, &names, n);
        } else if (kind == DB_KIND_ASCII) {
            // Stays null if the inquiry does not deliver exactly one value, and then nothing is
            // loaded.
            char* name = nullptr;
            if (_ui_attr_inquire(key, attribute, &name) == 1)
                (void)load_image(name, symbol, search_id);
            (void)_ui_attr_free(attribute, &name, 1);
        } else {
            // Reported, and the loop goes on with the next attribute.
            uimsg_error(UIMSG_UI_INTERNAL, "%s: attribute %s has unknown type", caller, entry.name);
        }
    }
    // The same result in every case, also after the errors reported above.
    return 1;
}
