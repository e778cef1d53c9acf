// Adding and deleting values: entries of plain keys (sorted by name, each
// with a slot), of direct-keyclass keys (named by position) and members of
// a classed key's block.
#include "ui/database/db_value.h"

#include "ui/database/internal/db_lookup.h"
#include "ui/database/internal/db_types.h"
#include "ui/database/ui_msg.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Adds and deletes a key's values while keeping its entry array, entry count and value handles in
// step. An add checks the type, key, name and count, then finds storage in one of three ways
// according to the key's class, and only then runs the shared step that clears the storage and has
// the type's create method fill it. A failed create undoes the entry and its slot, and the key is
// stamped only after success. Deletion works on plain keys alone and shares remove_entry with the
// undo paths.
constexpr int32_t ENTRY_GROWTH = 3;

// A new entry at position of a plain or direct key's array (made on first
// use); null when the array cannot grow.
DBValue* insert_entry(DBKey* key, int32_t position, int16_t type, int16_t name)
{
    const DBValue entry{static_cast<int32_t>(DB_HANDLE_ERROR), type, name, {}}; // no slot yet
    if (key->values == nullptr) {
        key->values = xar_alloc(0, sizeof(DBValue), ENTRY_GROWTH);
        if (key->values == nullptr)
            return nullptr;
    }
    // xar_insert may move the whole array, so the old address is kept to tell whether it did.
    const void* before = key->values;
    auto* inserted = static_cast<DBValue*>(xar_insert(&key->values, position, 1, &entry));
    if (inserted == nullptr)
        return nullptr;
    ++key->value_count;
    // Slots of a plain key refer to entries by address. Inserting at 2 of 5 shifts the old entries
    // 2 to 4 up to 3 to 5, so relinking starts at 3; if the array moved, every entry has a new
    // address and it starts at 0.
    if (key->keyclass == DB_KEYCLASS_PLAIN)
        db_entries_relink(key, key->values != before ? 0 : position + 1);
    return inserted;
}

// Takes out the entry only; its data and slot must already be released by the caller, since the
// entry holding both is gone afterwards.
void remove_entry(DBKey* key, int32_t position)
{
    const void* before = key->values;
    xar_remove(&key->values, position, 1, nullptr);
    --key->value_count;
    // Removing 2 of 5 brings the old entries 3 and 4 down to 2 and 3, so relinking starts at the
    // removed position itself.
    if (key->keyclass == DB_KEYCLASS_PLAIN)
        db_entries_relink(key, key->values != before ? 0 : position);
}

} // namespace

db_handle db_add_value(db_handle key_handle, uint32_t name, uint32_t type_id, const void* data, int32_t initial_count)
{
    const db_value_type* type = db_value_type_row(type_id);
    if (type == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: db_add_value - Class given does not exist (%d)", static_cast<int>(type_id));
        return DB_HANDLE_ERROR;
    }
    DBKey* key = db_key_or_report(key_handle, "DB: db_add_value - key_handle is not a key handle (%08x)");
    if (key == nullptr)
        return DB_HANDLE_ERROR;
    // The name is unsigned here, so a caller's -1 arrives as 4294967295 and is refused by this one
    // comparison.
    if (name >= static_cast<uint32_t>(DB_VALUE_NAMES)) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: %s: value name '%d' is out for range, must be between 0 and %d",
                    "db_add_value", static_cast<int>(name), DB_VALUE_NAMES);
        return DB_HANDLE_ERROR;
    }
    if (initial_count < 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: db_add_value - Negative initial array size (%d)", initial_count);
        return DB_HANDLE_ERROR;
    }
    const auto value_name = static_cast<int32_t>(name);
    // A scalar ignores initial_count, though a negative one has already been refused above.
    const int32_t count = db_kind_is_array(type->kind) ? initial_count : 0;
    db_handle handle = DB_HANDLE_ERROR;
    db_value_place place{};
    int32_t position = -1;

    if (db_key_is_classed(key)) {
        const db_keyclass* keyclass = db_keyclass_record(key->keyclass);
        // A name held by the parent is the parent's to add.
        if (keyclass == nullptr || keyclass->offsets[value_name] < 0 || keyclass->types[value_name] != type->id) {
            uimsg_error(UIMSG_UI_INTERNAL, "DB: db_add_value - can't add value %d to keyclass %d", value_name,
                        static_cast<int>(key->keyclass));
            return DB_HANDLE_ERROR;
        }
        // A member's handle is computed from its name and the key's handle and takes no slot, so
        // the failure path has none to release.
        handle = db_computed_value_handle(name, static_cast<uint32_t>(key->handle));
        if (db_resolve_value(handle, "db_add_value", &place) != 0)
            return DB_HANDLE_ERROR;
        // Adding a member again replaces it: what it held is freed first.
        if (type->id != DB_TYPE_INT1)
            db_value_free_storage(type->id, place.storage);
    } else if (key->keyclass == DB_KEYCLASS_PLAIN) {
        if (db_entry_search(key, value_name, &position)) {
            uimsg_error(UIMSG_UI_INTERNAL, "DB: db_add_value - value name (%d) already exists on key '%s'", value_name,
                        db_key_path(key_handle));
            return DB_HANDLE_ERROR;
        }
        // The failed search leaves its last position, from which the place that keeps the names
        // sorted is worked out.
        position = db_entry_insertion_point(key, value_name, position);
        DBValue* entry = insert_entry(key, position, type->id, static_cast<int16_t>(value_name));
        if (entry == nullptr)
            return DB_HANDLE_ERROR;
        // The entry must be in the array first, because the slot is given its address; without a
        // slot the entry is taken out again.
        handle = db_alloc_handle(DB_SLOT_VALUE, entry, key_handle);
        if (handle == DB_HANDLE_ERROR) {
            remove_entry(key, position);
            return DB_HANDLE_ERROR;
        }
        entry->handle = static_cast<int32_t>(handle);
        place = db_value_place{&entry->data, type->id, DB_WHOLE_BYTE};
    } else {
        // Names of a direct-keyclass key are their positions: each new name
        // is the next position.
        if (value_name != key->value_count) {
            if (value_name < key->value_count)
                uimsg_error(UIMSG_UI_INTERNAL, "DB: db_add_value - value name (%d) already exists on key '%s'",
                            value_name, db_key_path(key_handle));
            else
                uimsg_error(UIMSG_UI_INTERNAL, "DB: db_add_value - value name (%d) is not the next position (%d) on key '%s'",
                            value_name, static_cast<int>(key->value_count), db_key_path(key_handle));
            return DB_HANDLE_ERROR;
        }
        position = key->value_count;
        DBValue* entry = insert_entry(key, position, type->id, static_cast<int16_t>(value_name));
        if (entry == nullptr)
            return DB_HANDLE_ERROR;
        handle = db_computed_value_handle(name, static_cast<uint32_t>(key->handle));
        // The computed handle is stored as well, because db_value_by_index returns the entry's own
        // handle field.
        entry->handle = static_cast<int32_t>(handle);
        place = db_value_place{&entry->data, type->id, DB_WHOLE_BYTE};
    }

    db_value_clear_storage(type, place.storage, place.mask, count);
    if (type->create(place.storage, data, count, place.mask) == 0) {
        uimsg_error(DB_CREATE_FAILED_AUDIENCE, "DB: db_add_value - Internal create method function failed");
        // Whatever create stored before failing is freed and the storage cleared to no elements. A
        // classed member stays in its block in that state, its earlier content already freed; the
        // other keys lose the entry too.
        db_value_free_storage(type->id, place.storage);
        db_value_clear_storage(type, place.storage, place.mask, 0);
        if (!db_key_is_classed(key)) {
            key = db_key_record(key_handle);
            // Only plain keys' values own a slot; a direct key's handle was computed.
            if (key->keyclass == DB_KEYCLASS_PLAIN)
                db_release_handle(handle);
            remove_entry(key, position);
        }
        return DB_HANDLE_ERROR;
    }
    db_stamp_record(db_key_record(key_handle));
    return handle;
}

int db_del_value(db_handle key_handle, int32_t name)
{
    DBKey* key = db_key_or_report(key_handle, "DB: db_del_value - key_handle is not a key handle (%08x)");
    if (key == nullptr)
        return 0;
    // Classed members lie at fixed offsets in the key's block, so there is no entry to take out.
    if (db_key_is_classed(key)) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: db_del_value - illegal for classed key");
        return 0;
    }
    // A direct-keyclass key's names must stay its positions.
    if (key->keyclass == DB_KEYCLASS_DIRECT) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: db_del_value - illegal for direct keyclass key");
        return 0;
    }
    int32_t position;
    if (!db_entry_search(key, name, &position))
        return 0;
    DBValue* entry = &db_key_entries(key)[position];
    // Data and slot go before the entry: entry points into the array, and after remove_entry that
    // address holds the next value or nothing.
    db_value_free_data(entry);
    db_release_handle(static_cast<db_handle>(entry->handle));
    remove_entry(key, position);
    db_stamp_record(key);
    return 1;
}

int32_t db_value_count(db_handle key_handle)
{
    const DBKey* key = db_key_or_report(key_handle, "DB: %s - handle is not a key handle (%08x)", "db_value_count");
    // The count is the one insert_entry and remove_entry maintain; -1 keeps a bad handle distinct
    // from an empty key's 0.
    return key != nullptr ? key->value_count : -1;
}
