// The attribute registry: a block of 809 entries built from the fixed rows
// and the type groups of the class-private ids.
#include "ui/kernel/krn_attr_registry.h"

#include "coretools/services/ct_diag.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_attr_table.h"
#include "ui/kernel/krn_class.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Builds a block with one entry per attribute id and answers lookups of an id's value type, data
// type and name. The start routine fills the block from fixed rows and then from generated
// class-private ranges, and stores its address as a database value. Lookups go back through that
// value each time instead of using the static pointer, so they fail once the key is gone. The
// attribute-list reader at the end checks ids by range alone and does not need the block.
struct krn_attr_entry {
    int32_t value_type;
    int32_t data_type;
    const char* name; // "" for a class-private id, null for an unused id
};

// One more than the highest id, because ids index the block directly and id 0 has an entry too.
constexpr int32_t REGISTRY_SIZE = KRN_ATTR_MAX + 1;
constexpr int32_t LAST_REQUEST_ID = 775; // ids an application may name

// The class-private ids, sixteen of each type from 600 on.
constexpr int32_t kPrivateGroupTypes[] = {
    DB_TYPE_INT1,        DB_TYPE_INT32,       DB_TYPE_FLOAT,       DB_TYPE_ASCII,
    DB_TYPE_WCHAR,       DB_TYPE_VOID,        DB_TYPE_INT_ARRAY,   DB_TYPE_FLOAT_ARRAY,
    DB_TYPE_ASCII_ARRAY, DB_TYPE_WCHAR_ARRAY, DB_TYPE_VOID_ARRAY,
};
constexpr int32_t FIRST_PRIVATE_ID = 600;
// Eleven types of sixteen ids make 176, so the groups cover 600 to 775 and end exactly at
// LAST_REQUEST_ID. Adding a type or widening a group would run into the ids from 776 on.
constexpr int32_t PRIVATE_GROUP_SIZE = 16;
constexpr int32_t FIRST_PRIVATE_INT_ID = 801; // 801 to 808, Int32

db_handle s_registry_key = DB_HANDLE_ERROR;
// The block the last start made; kept so that a new start frees it, the
// database holding only its address.
krn_attr_entry* s_block = nullptr;

void set_entry(krn_attr_entry* block, int32_t id, int32_t value_type, const char* name)
{
    // The data type is derived from the value type here, so the two codes of an entry cannot drift
    // apart.
    block[id] = {value_type, db_value_type_kind(static_cast<uint32_t>(value_type)), name};
}

const krn_attr_entry* registry()
{
    if (!db_is_key_handle(s_registry_key))
        return nullptr;
    const db_handle value = db_value_by_name(s_registry_key, 0);
    if (value == DB_HANDLE_ERROR)
        return nullptr;
    // The stored value is itself a pointer, so the retrieve fills this variable with the block's
    // address, not with the entries.
    void* block = nullptr;
    if (db_retrieve_value(value, &block) == nullptr)
        return nullptr;
    return static_cast<const krn_attr_entry*>(block);
}

bool is_private_id(int32_t attribute)
{
    // Ids 776 to 800 lie between the two ranges and are not private.
    return (attribute >= FIRST_PRIVATE_ID && attribute <= LAST_REQUEST_ID) ||
           (attribute >= FIRST_PRIVATE_INT_ID && attribute <= KRN_ATTR_MAX);
}

} // namespace

int _ui_krn_init_attr_db(db_handle root)
{
    s_registry_key = db_add_subkey(root, "UI_KRN_ATTR_DB", DB_KEYCLASS_PLAIN);
    if (s_registry_key == DB_HANDLE_ERROR)
        return -1;
    // Frees the block of an earlier start before its pointer is overwritten; pointers to entries
    // of that block are invalid from here on.
    freemem_and_null(reinterpret_cast<void**>(&s_block));
    s_block = static_cast<krn_attr_entry*>(getmem(sizeof(krn_attr_entry) * REGISTRY_SIZE));
    for (const krn_attr_row& row : g_krn_attr_rows)
        set_entry(s_block, row.id, row.value_type, row.name);
    // The id runs on across the groups: 600 to 615 are Int1, 616 to 631 Int32, and the last group,
    // the void arrays, takes 760 to 775.
    int32_t id = FIRST_PRIVATE_ID;
    for (int32_t type : kPrivateGroupTypes) {
        for (int32_t i = 0; i < PRIVATE_GROUP_SIZE; ++i)
            set_entry(s_block, id++, type, "");
    }
    for (id = FIRST_PRIVATE_INT_ID; id <= KRN_ATTR_MAX; ++id)
        set_entry(s_block, id, DB_TYPE_INT32, "");
    const void* address = s_block;
    // Passes the address of the pointer, since the value to store is the pointer. Until this
    // succeeds the lookups have no value 0 to read, so the block is filled first.
    if (db_add_value(s_registry_key, 0, DB_TYPE_VOID, &address, 0) == DB_HANDLE_ERROR)
        return -1;
    return 0;
}

int krn_attr_value_class(int32_t attribute, int32_t* value_type)
{
    const krn_attr_entry* block = registry();
    if (block == nullptr || attribute < 1 || attribute > KRN_ATTR_MAX)
        return -1;
    *value_type = block[attribute].value_type;
    return 0;
}

int krn_attr_type(int32_t attribute, int32_t* data_type)
{
    const krn_attr_entry* block = registry();
    // Accepts id 0, which krn_attr_value_class refuses. On failure the output is left unwritten.
    if (block == nullptr || attribute < 0 || attribute > KRN_ATTR_MAX)
        return -1;
    *data_type = block[attribute].data_type;
    return 0;
}

bool krn_attr_is_class_own(int32_t attribute)
{
    return is_private_id(attribute);
}

const char* _ui_krn_registry_attr_name(db_handle key, int32_t attribute)
{
    const krn_attr_entry* block = registry();
    if (block == nullptr || attribute < 1 || attribute > KRN_ATTR_MAX)
        return nullptr;
    if (is_private_id(attribute) && key != DB_HANDLE_ERROR) {
        int named = 0;
        const char* name = _ui_krn_class_private_attr_name(key, attribute, &named);
        // Once the class has named its private ids its answer is final, even a null one; otherwise
        // the registry's empty name is used.
        if (named)
            return name;
    }
    return block[attribute].name;
}

int _ui_krn_check_attr_id(const char* caller, db_handle key, int32_t attribute)
{
    // The limit is 775, not the registry's end: ids 776 to 808 have entries but are refused when
    // they come from an attribute list.
    if (attribute >= 1 && attribute <= LAST_REQUEST_ID)
        return 1;
    if (db_is_key_handle(key)) {
        const char* path = _ui_msg_component_path(key);
        uimsg_error(UIMSG_APPLICATION, "%s: Found unknown attribute: (%d), accessing component: %s", caller,
                    attribute, path);
        dbg_err_crash(caller, "%s: Found unknown attribute: (%d), accessing component: %s", caller, attribute,
                      path);
    } else {
        uimsg_error(UIMSG_APPLICATION, "%s: Found unknown attribute: (%d)", caller, attribute);
        dbg_err_crash(caller, "%s: Found unknown attribute: (%d)", caller, attribute);
    }
    return 0;
}

int32_t _ui_krn_next_attr(const char* caller, db_handle key, const ui_attr_slot** cursor, int* error)
{
    // Only the id is consumed; the caller must step over the value slots before the next call, or
    // a value would be read as an id.
    const auto attribute = static_cast<int32_t>(**cursor);
    ++*cursor;
    if (attribute == 0)
        return 0;
    if (!_ui_krn_check_attr_id(caller, key, attribute)) {
        *error = -1;
        return 0;
    }
    return attribute;
}
