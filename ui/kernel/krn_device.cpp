// Devices, owners and parents of components, and the device hashes.
#include "ui/kernel/krn_device.h"

#include <cstring>

#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_attr_ids.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_name_hash.h"

namespace {

// The same attribute serves two levels: on the instance root it holds the global hash of device
// names, on a device the hash of its component names.
constexpr int32_t HASH_TABLE = 779;   // _HashTable

// The value of a scalar attribute the key holds (integers as int, a void
// value as the pointer); false without it.
bool read_value(db_handle key, int32_t attribute, void* out)
{
    // The value is looked up first, so a missing attribute leaves out as the caller preset it.
    // Callers rely on this and initialize their variable to the answer they want for "absent".
    return db_value_by_name(key, attribute) != DB_HANDLE_ERROR &&
           db_retrieve_value_and_info(key, attribute, out, nullptr, nullptr, nullptr) != DB_HANDLE_ERROR;
}

ui_name_hash_t* hash_of(db_handle key)
{
    // Null stands both for a key without the value and for a value that was cleared to null, as
    // after _ui_krn_free_device_hash. Callers treat the two alike.
    void* table = nullptr;
    return read_value(key, HASH_TABLE, &table) ? static_cast<ui_name_hash_t*>(table) : nullptr;
}

// Stores table as the key's _HashTable, adding the value when missing.
bool store_hash(db_handle key, ui_name_hash_t* table)
{
    // Modify when the value exists, add when it does not, so a key keeps one _HashTable value
    // however often its table is replaced. Only the pointer is stored; the table stays a separate
    // block that has to be deleted on its own.
    const db_handle value = db_value_by_name(key, HASH_TABLE);
    if (value != DB_HANDLE_ERROR)
        return db_modify_value(value, &table, 0) != 0;
    return db_add_value(key, HASH_TABLE, DB_TYPE_VOID, &table, 0) != DB_HANDLE_ERROR;
}

// The global hash, or null after a report under caller.
ui_name_hash_t* global_hash(const char* caller)
{
    const db_handle root = _ui_krn_mgr_instance_db();
    if (root == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: No database!", caller);
        return nullptr;
    }
    void* table = nullptr;
    if (!read_value(root, HASH_TABLE, &table)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Could not inquire global hash table", caller);
        return nullptr;
    }
    if (table == nullptr)
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to inquire global hash table", caller);
    return static_cast<ui_name_hash_t*>(table);
}

// The real device of a virtual device, when it is another device.
db_handle real_of_virtual(db_handle device)
{
    // A single step up through _Parent. A virtual device that names itself, or whose _Parent is no
    // live key, counts as having no real device, which also ends the recursion in the hash add and
    // remove below.
    db_handle parent = DB_HANDLE_ERROR;
    if (_ui_krn_is_virtual(device) == 0 || !read_value(device, KRN_ATTR_PARENT, &parent) || parent == device ||
        !db_is_key_handle(parent))
        return DB_HANDLE_ERROR;
    return parent;
}

db_handle reported_device(const char* caller, db_handle component)
{
    const db_handle device = krn_get_device(component);
    if (device == DB_HANDLE_ERROR)
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to get device handle for %s", caller,
                    _ui_msg_component_path(component));
    return device;
}

} // namespace

db_handle krn_get_device(db_handle component)
{
    const db_handle value = db_value_by_name(component, KRN_ATTR_DEVICE_VALUE);
    db_handle device = DB_HANDLE_ERROR;
    if (value == DB_HANDLE_ERROR || db_inquire_value(value, &device, 0) == nullptr)
        return DB_HANDLE_ERROR;
    return device;
}

int krn_is_sub_component(db_handle component)
{
    int32_t flag = 0;
    // A key whose class flag cannot be read counts as not private. In krn_get_owner this ends the
    // climb, and the handle check there then sorts out bad handles.
    return _ui_krn_get_class_id_flag(component, &flag) != -1 && flag != 0 ? 1 : 0;
}

db_handle krn_get_owner(db_handle component)
{
    db_handle owner = component;
    // Climbs while the key is private: for a private B inside a private A inside a dialog D, the
    // owner of B is D. A private key that is its own parent has no owner, and without that test
    // the loop would never end.
    while (owner != DB_HANDLE_ERROR && krn_is_sub_component(owner) != 0) {
        const db_handle parent = db_parent_key(owner);
        if (parent == owner)
            return DB_HANDLE_ERROR;
        owner = parent;
    }
    return db_is_key_handle(owner) ? owner : DB_HANDLE_ERROR;
}

db_handle krn_get_db_parent(db_handle component)
{
    const db_handle parent = db_parent_key(component);
    if (parent == DB_HANDLE_ERROR)
        return DB_HANDLE_ERROR;
    // A parent without a class id is no component, so the component answers itself. Climbing loops
    // must therefore compare the parent with the key they came from, not just with
    // DB_HANDLE_ERROR.
    return krn_get_class_id(parent) == -1 ? component : parent;
}

const char* krn_get_name(db_handle component)
{
    return db_key_name(component);
}

// ---- Device hashes ------------------------------------------------------------------

int _ui_krn_global_device_hash_init()
{
    static const char* const caller = "_ui_krn_global_device_hash_init";
    const db_handle root = _ui_krn_mgr_instance_db();
    if (root == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: No database!", caller);
        return -1;
    }
    // Null is stored before the table is made, so the value exists from here on. If making the
    // table fails, lookups find the null and report it instead of following an old pointer.
    if (!store_hash(root, nullptr)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to create global device hash table value", caller);
        return -1;
    }
    ui_name_hash_t* table = _ui_name_hash_create(UI_GLOBAL_HASH_BUCKETS);
    if (table == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to create global device hash table", caller);
        return -1;
    }
    if (!store_hash(root, table)) {
        // The root did not take the table, so nothing else refers to it and it has to be deleted
        // here.
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to create global hash table", caller);
        (void)_ui_name_hash_delete(&table, 0);
        return -1;
    }
    return 0;
}

db_handle _ui_krn_global_device_hash_find(const char* name)
{
    ui_name_hash_t* table = global_hash("_ui_krn_global_device_hash_find");
    return table != nullptr ? _ui_name_hash_find_entry(table, name, UI_NAME_HASH_WHOLE_NAME) : DB_HANDLE_ERROR;
}

int _add_dialog_to_global_hash(db_handle device)
{
    ui_name_hash_t* table = global_hash("_add_dialog_to_global_hash");
    return table != nullptr ? _ui_name_hash_insert(table, db_key_name(device), static_cast<int32_t>(device)) : -1;
}

int _remove_dialog_from_global_hash(db_handle device)
{
    // The name is read from the key at this moment, so the call has to come while the device's key
    // still exists under the name it was entered with.
    ui_name_hash_t* table = global_hash("_remove_dialog_from_global_hash");
    return table != nullptr ? _ui_name_hash_remove(table, db_key_name(device), static_cast<int32_t>(device)) : -1;
}

int _ui_krn_init_device_hash(db_handle device)
{
    ui_name_hash_t* table = _ui_name_hash_create(UI_DEVICE_HASH_BUCKETS);
    int result = 0;
    // When the store fails the table belongs to nobody and is deleted. The device is still entered
    // in the global hash afterwards, so a device can be found by name even though this function
    // answers -1.
    if (table == nullptr || !store_hash(device, table)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to create hash table for device <%s>", "_ui_krn_init_device_hash",
                    db_key_name(device));
        (void)_ui_name_hash_delete(&table, 0);
        result = -1;
    }
    if (_add_dialog_to_global_hash(device) == -1)
        result = -1;
    return result;
}

int _ui_krn_free_device_hash(db_handle device)
{
    // A device without a hash is left alone, its global entry included, so a second call does
    // nothing. After the delete the stored pointer is cleared, so that a later hash_of cannot hand
    // out the deleted table.
    ui_name_hash_t* table = hash_of(device);
    if (table == nullptr)
        return 0;
    (void)_ui_name_hash_delete(&table, 1);
    (void)store_hash(device, nullptr);
    (void)_remove_dialog_from_global_hash(device);
    return 0;
}

int _ui_krn_device_hash_add(db_handle device, db_handle component)
{
    // A component without a device is no error at this level; _ui_krn_add_to_device_hash reports
    // that case before it gets here.
    if (device == DB_HANDLE_ERROR)
        return 0;
    ui_name_hash_t* table = hash_of(device);
    if (table == nullptr) {
        // The hash is made on first use. An answer of -1 may mean merely that the global entry
        // failed, so the add gives up only when the device really has no table.
        if (_ui_krn_init_device_hash(device) == -1 && hash_of(device) == nullptr)
            return -1;
        table = hash_of(device);
    }
    const char* name = db_key_name(component);
    const int result = _ui_name_hash_insert(table, name, static_cast<int32_t>(component));
    const db_handle real = real_of_virtual(device);
    // The real device's hash takes the name only if it does not know it yet, so the first
    // component of that name stays the one found there. The recursion climbs on if that device is
    // itself virtual. The result covers the device's own hash alone.
    if (real != DB_HANDLE_ERROR && krn_find_in_device_hash(real, name) == DB_HANDLE_ERROR)
        (void)_ui_krn_device_hash_add(real, component);
    return result;
}

int _ui_krn_device_hash_remove(db_handle device, db_handle component)
{
    ui_name_hash_t* table = hash_of(device);
    if (table == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to get hash table for device <%s>", "_ui_krn_remove_from_device_hash",
                    db_key_name(device));
        return -1;
    }
    // The name comes from the component's key, so the removal has to precede deleting or renaming
    // that key.
    const char* name = db_key_name(component);
    const int result = _ui_name_hash_remove(table, name, static_cast<int32_t>(component));
    const db_handle real = real_of_virtual(device);
    if (real != DB_HANDLE_ERROR && krn_find_in_device_hash(real, name) != DB_HANDLE_ERROR)
        (void)_ui_krn_device_hash_remove(real, component);
    return result;
}

int _ui_krn_add_to_device_hash(db_handle component)
{
    const db_handle device = reported_device("_ui_krn_add_to_device_hash", component);
    return device != DB_HANDLE_ERROR ? _ui_krn_device_hash_add(device, component) : -1;
}

int _ui_krn_remove_from_device_hash(db_handle component)
{
    const db_handle device = reported_device("_ui_krn_remove_from_device_hash", component);
    return device != DB_HANDLE_ERROR ? _ui_krn_device_hash_remove(device, component) : -1;
}

db_handle krn_find_in_device_hash(db_handle device, const char* name)
{
    ui_name_hash_t* table = hash_of(device);
    return table != nullptr ? _ui_name_hash_find_entry(table, name, UI_NAME_HASH_WHOLE_NAME) : DB_HANDLE_ERROR;
}

ui_name_hash_entry_t* krn_device_hash_entry(db_handle device, db_handle component)
{
    ui_name_hash_t* table = hash_of(device);
    const char* name = db_key_name(component);
    if (table == nullptr || name == nullptr)
        return nullptr;
    // The index call replaces the whole-name marker with the real length, which the comparison
    // below needs.
    int64_t length = UI_NAME_HASH_WHOLE_NAME;
    const uint32_t bucket = _ui_name_hash_index(name, &length, table->count);
    for (ui_name_hash_entry_t* entry = table->buckets[bucket]; entry != nullptr; entry = entry->next) {
        // Handle, length and bytes must all match, because a chain can hold other names as well as
        // the same name for another component. Comparing lengths first keeps memcmp within both
        // names.
        if (entry->value == static_cast<int32_t>(component) && entry->length == length &&
            std::memcmp(entry->name, name, static_cast<size_t>(length)) == 0)
            return entry;
    }
    return nullptr;
}

int _ui_krn_is_virtual(db_handle device)
{
    int32_t is_virtual = 0;
    return read_value(device, KRN_ATTR_VIRTUAL, &is_virtual) && is_virtual != 0 ? 1 : 0;
}

db_handle _ui_krn_get_real_device(db_handle component)
{
    const db_handle device = krn_get_device(component);
    // Goes up one level at most: the _Parent of a virtual device is answered even if it is virtual
    // too. A component without a device yields DB_HANDLE_ERROR.
    const db_handle real = device != DB_HANDLE_ERROR ? real_of_virtual(device) : DB_HANDLE_ERROR;
    return real != DB_HANDLE_ERROR ? real : device;
}
