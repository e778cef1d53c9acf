// The three roots of the resource manager and the lookups by name over them.
#include <cstring>
#include <strings.h>

#include "ui/database/db_key.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_instances.h"
#include "ui/resources/internal/res_mgr_ids.h"
#include "ui/resources/res_mgr.h"
#include "ui/resources/res_parser.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Until _ui_mgr_init succeeds these hold DB_HANDLE_ERROR, so code comparing a key with them must
// first rule out DB_HANDLE_ERROR itself. Each new database overwrites them.
db_handle s_resource_root = DB_HANDLE_ERROR;
db_handle s_instance_root = DB_HANDLE_ERROR;
db_handle s_pholder_root = DB_HANDLE_ERROR;

} // namespace

// A visitor for res_mgr_descend: 0 stops the walk at the matching key, 1 lets it go on. data is
// the wanted name as a C string and must not be null; the comparison is case sensitive.
int _ui_compare_comp_name(db_handle key, void* data)
{
    const int32_t class_id = krn_get_class_id(key);
    if (class_id < 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error getting type of resource: %s", "_ui_compare_comp_name",
                    _ui_msg_component_path(key));
        return static_cast<int>(DB_HANDLE_ERROR);
    }
    // An external file key never matches, even under the wanted name, but the answer 1 still lets
    // the walk go down into its subkeys.
    if (class_id == KRN_CLASS_EXTERNAL_FILE)
        return 1;
    const char* name = db_key_name(key);
    return name != nullptr && std::strcmp(name, static_cast<const char*>(data)) == 0 ? 0 : 1;
}

namespace {

int is_std_button(db_handle key, void*)
{
    return krn_get_class_id(key) == KRN_CLASS_STD_BUTTON ? 0 : 1;
}

} // namespace

bool res_style_is_blocking(int32_t style)
{
    return style == UI_MENU_MODAL || style == UI_PARENT_MODAL || style == UI_APPLICATION_MODAL || style == UI_WORKING;
}

// Returns 0, or -1 at the first root that can't be added; the roots after that one then keep their
// former values.
int _ui_mgr_init(db_handle root)
{
    static const char* const name = "_ui_mgr_init";
    // The parser's tables hold the class defaults of the database they were
    // built from; a new database builds its own.
    _ui_parser_free_tables();
    s_resource_root = db_add_subkey(root, "_UI_RESOURCE_DB", DB_KEYCLASS_PLAIN);
    if (s_resource_root == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to add resource DB node", name);
        return -1;
    }
    s_instance_root = db_add_subkey(root, "_UI_INSTANCE_DB", DB_KEYCLASS_PLAIN);
    if (s_instance_root == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to add instance DB node", name);
        return -1;
    }
    s_pholder_root = db_add_subkey(root, "_UI_PHOLDER_DB", DB_KEYCLASS_PLAIN);
    if (s_pholder_root == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to add pholder DB node", name);
        return -1;
    }
    return 0;
}

db_handle _ui_mgr_resource_db()
{
    return s_resource_root;
}

db_handle _ui_mgr_instance_db()
{
    return s_instance_root;
}

db_handle _ui_mgr_pholder_db()
{
    return s_pholder_root;
}

int _ui_mgr_is_db_root(db_handle key)
{
    // The first test matters before initialization, when the roots are themselves DB_HANDLE_ERROR
    // and an invalid key would otherwise pass for a root.
    return key != DB_HANDLE_ERROR && (key == s_resource_root || key == s_instance_root || key == s_pholder_root) ? 1
                                                                                                                : 0;
}

// Has three answers: 1 at or below the instance root, 0 at or below one of the other two roots,
// DB_HANDLE_ERROR when the climb meets none of them. Callers must compare the result, not test it
// for truth.
db_handle _ui_mgr_is_instance(db_handle key)
{
    for (db_handle at = key; db_is_key_handle(at);) {
        if (at == s_instance_root)
            return 1;
        if (at == s_resource_root || at == s_pholder_root)
            return 0;
        const db_handle parent = db_parent_key(at);
        // A key that is its own parent is the top of the tree; without this test the loop would
        // never end.
        if (parent == at || parent == DB_HANDLE_ERROR)
            break;
        at = parent;
    }
    return DB_HANDLE_ERROR;
}

db_handle _ui_mgr_find_resource(db_handle root, const char* name)
{
    return name != nullptr ? db_subkey_by_name(root, name) : DB_HANDLE_ERROR;
}

db_handle _ui_mgr_find_component(const char* device, const char* component)
{
    if (device == nullptr)
        return DB_HANDLE_ERROR;
    const db_handle found = _ui_krn_global_device_hash_find(device);
    // This compares pointers, not text: passing the same pointer twice asks for the device itself,
    // while an equal name in another buffer is looked up as a component inside the device.
    if (found == DB_HANDLE_ERROR || component == device)
        return found;
    return component != nullptr ? krn_find_in_device_hash(found, component) : DB_HANDLE_ERROR;
}

db_handle _ui_mgr_find_menu(db_handle device, const char* name)
{
    const db_handle menu = name != nullptr ? db_subkey_by_name(device, name) : DB_HANDLE_ERROR;
    if (menu == DB_HANDLE_ERROR)
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error finding menu: %s, in device: %s", "_ui_mgr_find_menu",
                    name != nullptr ? name : "<NULL>", _ui_msg_component_path(device));
    return menu;
}

namespace {

// The search includes key itself, so callers that want the following container must pass the
// successor.
db_handle container_from(db_handle key)
{
    for (; key != DB_HANDLE_ERROR; key = db_next_subkey(s_instance_root, key)) {
        if (_ui_krn_is_container_class(key) == 1)
            return key;
    }
    return DB_HANDLE_ERROR;
}

} // namespace

db_handle _ui_mgr_first_device()
{
    const db_handle first = container_from(db_first_subkey(s_instance_root));
    if (first == DB_HANDLE_ERROR)
        uimsg_info(UIMSG_UI_INTERNAL, "_ui_mgr_first_device - could not find any UI devices");
    return first;
}

db_handle _ui_mgr_next_device(db_handle device)
{
    return container_from(db_next_subkey(s_instance_root, device));
}

// Returns the number of container keys, or -1 without memory, in which case *devices stays
// untouched. With a null devices it just counts. Otherwise the caller owns the list and releases
// it with freemem.
int32_t res_mgr_list_devices(db_handle** devices)
{
    db_handle* list = nullptr;
    if (devices != nullptr) {
        // The room covers all subkeys, containers or not, so the second pass can't overrun it: 5
        // subkeys with 3 containers give a list of 5 entries and a result of 3. At least one entry
        // is requested, so an empty root still yields a list.
        const int32_t room = db_subkey_count(s_instance_root);
        list = static_cast<db_handle*>(getmem_null(sizeof(db_handle) * static_cast<size_t>(room > 0 ? room : 1)));
        if (list == nullptr)
            return -1;
    }
    int32_t count = 0;
    for (db_handle key = container_from(db_first_subkey(s_instance_root)); key != DB_HANDLE_ERROR;
         key = _ui_mgr_next_device(key)) {
        if (list != nullptr)
            list[count] = key;
        ++count;
    }
    if (devices != nullptr)
        *devices = list;
    return count;
}

db_handle _ui_mgr_get_device_value(db_handle key)
{
    // The desktop is its own device and needs no device attribute.
    if (key != DB_HANDLE_ERROR && key == _ui_krn_get_desktop())
        return key;
    int32_t device = 0;
    if (db_value_by_name(key, RES_ATTR_DEVICE_VALUE) == DB_HANDLE_ERROR ||
        _ui_attr_retrieve(key, RES_ATTR_DEVICE_VALUE, &device) == -1)
        return DB_HANDLE_ERROR;
    return static_cast<db_handle>(device);
}

// A key directly below the instance or resource root is itself the device, so it is returned in
// place of the root.
db_handle _ui_mgr_parent_or_device(db_handle key)
{
    const db_handle parent = db_parent_key(key);
    return parent == s_instance_root || parent == s_resource_root ? key : parent;
}

db_handle _ui_mgr_get_resource(db_handle key)
{
    return krn_get_resource(key);
}

// Climbs to the ancestor directly below the resource root. For root > D > C, starting at C, the
// first pass sees parent D and the second sees the root, so D is returned.
db_handle res_mgr_resource_device(db_handle key)
{
    db_handle last = key;
    for (db_handle at = key; db_is_key_handle(at);) {
        const db_handle parent = db_parent_key(at);
        if (parent == s_resource_root)
            return at;
        last = at;
        if (parent == at || parent == DB_HANDLE_ERROR)
            break;
        at = parent;
    }
    // With no resource root set, the topmost key reached stands in for the device; with one set,
    // getting here means key doesn't lie below it.
    return s_resource_root == DB_HANDLE_ERROR ? last : DB_HANDLE_ERROR;
}

// Instances are matched by the resource handle stored in their RES_ATTR_RESOURCE_ID, not by their
// own names. With several instances of one resource, the first under the instance root wins.
db_handle _ui_mgr_find_instance_of_resource(const char* name)
{
    const db_handle resource = _ui_mgr_find_resource(s_resource_root, name);
    if (resource == DB_HANDLE_ERROR)
        return DB_HANDLE_ERROR;
    for (db_handle key = db_first_subkey(s_instance_root); key != DB_HANDLE_ERROR;
         key = db_next_subkey(s_instance_root, key)) {
        int32_t source = 0;
        if (db_value_by_name(key, RES_ATTR_RESOURCE_ID) != DB_HANDLE_ERROR &&
            _ui_attr_retrieve(key, RES_ATTR_RESOURCE_ID, &source) != -1 && static_cast<db_handle>(source) == resource)
            return key;
    }
    return DB_HANDLE_ERROR;
}

db_handle _ui_mgr_first_std_button(db_handle device)
{
    // The walk's status can be dropped because is_std_button answers just 0 or 1; stop keeps
    // DB_HANDLE_ERROR when no button is found.
    db_handle stop = DB_HANDLE_ERROR;
    (void)res_mgr_descend(device, &stop, nullptr, is_std_button, nullptr);
    return stop;
}

db_handle _ui_mgr_find_pholder_file(const char* file)
{
    if (file == nullptr)
        return DB_HANDLE_ERROR;
    for (db_handle key = db_first_subkey(s_pholder_root); key != DB_HANDLE_ERROR;
         key = db_next_subkey(s_pholder_root, key)) {
        // File names are compared without regard to case, unlike the resource names in
        // _ui_compare_comp_name.
        const char* name = db_key_name(key);
        if (name != nullptr && strcasecmp(name, file) == 0)
            return key;
    }
    return DB_HANDLE_ERROR;
}

// With a file, the search stays below that file's key, and an empty name asks for the file key
// itself. Without a file, the trees under the whole pholder root are searched.
db_handle _ui_mgr_find_pholder_resource(const char* file, const char* name)
{
    db_handle searched = s_pholder_root;
    if (file != nullptr && file[0] != 0) {
        searched = _ui_mgr_find_pholder_file(file);
        if (searched == DB_HANDLE_ERROR)
            return DB_HANDLE_ERROR;
        if (name == nullptr || name[0] == 0)
            return searched;
    }
    if (name == nullptr)
        return DB_HANDLE_ERROR;
    for (db_handle key = db_first_subkey(searched); key != DB_HANDLE_ERROR; key = db_next_subkey(searched, key)) {
        db_handle found = DB_HANDLE_ERROR;
        // An error in one tree ends the whole search, so a later match isn't reported after a
        // failed comparison.
        if (res_mgr_descend(key, &found, nullptr, _ui_compare_comp_name, const_cast<char*>(name)) == -1) {
            uimsg_error(UIMSG_USER, "%s: failed to search for pholder rewsource: %s", "_ui_mgr_find_pholder_resource",
                        name);
            return DB_HANDLE_ERROR;
        }
        if (found != DB_HANDLE_ERROR)
            return found;
    }
    return DB_HANDLE_ERROR;
}

int _ui_mgr_is_auto_name(db_handle key, void*)
{
    const char* name = db_key_name(key);
    // The tests run left to right, so an empty name is rejected at its terminator before name[1]
    // is read. "_%7" gives 1, "_x" gives 0.
    return name != nullptr && name[0] == '_' && name[1] == '%' ? 1 : 0;
}

// Clearing the caller's pointer keeps it from being used or freed again after the release.
int _ui_mgr_free_string(char** text)
{
    if (text != nullptr) {
        freemem(*text);
        *text = nullptr;
    }
    return 0;
}
