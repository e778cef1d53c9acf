// Key handles with refusal messages, the entry search of plain keys, values
// by name, and the slot rewrites after records move.
#include "ui/database/internal/db_lookup.h"

#include "ui/database/ui_msg.h"
#include "zarevud/rtlcore/xar.h"

char db_empty_text[2];

// The format must suit the choice: a string and then the handle with an operation, the handle
// alone without one.
void db_report_not_a_key(db_handle handle, const char* format, const char* operation)
{
    if (operation != nullptr)
        uimsg_error(UIMSG_UI_INTERNAL, format, operation, handle);
    else
        uimsg_error(UIMSG_UI_INTERNAL, format, handle);
}

// Turns the position where a search ended into the place that keeps the entries sorted; a negative
// position stands for an empty array. With names 3 and 7, inserting 5 gives 1 whether the search
// ended at 0 or at 1.
int32_t db_entry_insertion_point(const DBKey* key, int32_t name, int32_t position)
{
    if (position < 0)
        return 0;
    return db_key_entries(key)[position].name < name ? position + 1 : position;
}

// Handle slots keep the addresses of entries, so they go stale when entries shift. Pass the first
// entry that moved, or 0 when the whole array did.
void db_entries_relink(DBKey* key, int32_t first)
{
    DBValue* entries = db_key_entries(key);
    const int32_t count = xar_count(&key->values);
    for (int32_t i = first < 0 ? 0 : first; i < count; ++i)
        db_handle_set_record(static_cast<db_handle>(entries[i].handle), &entries[i]);
}

// Both ends are included, and last may lie past the end. Descendants refer to their parent by
// handle, so moving a record needs no change below it.
void db_subkeys_relink(DBKey* parent, int32_t first, int32_t last)
{
    for (int32_t i = first; i <= last && i < parent->subkey_count; ++i) {
        DBKey* child = &parent->subkeys[i];
        child->index = i;
        db_handle_set_record(static_cast<db_handle>(child->handle), child);
    }
}

db_handle db_value_find(const DBKey* key, int32_t name, db_find_result* result)
{
    *result = DB_FIND_FOUND;
    if (key->keyclass == DB_KEYCLASS_PLAIN) {
        int32_t position;
        if (db_entry_search(key, name, &position))
            return static_cast<db_handle>(db_key_entries(key)[position].handle);
        *result = DB_FIND_NO_ENTRY;
        return DB_HANDLE_ERROR;
    }
    if (key->keyclass == DB_KEYCLASS_DIRECT) {
        // The name is itself the position, so it is checked against both the key's count and the
        // array's length.
        if (name >= 0 && name < key->value_count && name < xar_count(&key->values))
            return static_cast<db_handle>(db_key_entries(key)[name].handle);
        *result = DB_FIND_NO_ENTRY;
        return DB_HANDLE_ERROR;
    }
    *result = DB_FIND_NOT_HELD;
    // Keeps the name within the offsets array that the walk below reads on each keyclass.
    if (name < 0 || name >= DB_VALUE_NAMES)
        return DB_HANDLE_ERROR;
    // Names held by the parent are looked for on the classed ancestors; a
    // walk that reaches a key that is not classed, or passes the root, finds
    // nothing.
    const DBKey* holder = key;
    for (;;) {
        const db_keyclass* keyclass = db_keyclass_record(holder->keyclass);
        if (keyclass == nullptr)
            return DB_HANDLE_ERROR;
        const int16_t offset = keyclass->offsets[name];
        if (offset == DB_KEYCLASS_NOT_HELD)
            return DB_HANDLE_ERROR;
        if (offset != DB_KEYCLASS_ON_PARENT)
            break;
        holder = db_key_record(static_cast<db_handle>(holder->parent));
        if (holder == nullptr || !db_key_is_classed(holder))
            return DB_HANDLE_ERROR;
    }
    *result = DB_FIND_FOUND;
    // The walk only proves that some holder exists: the handle is computed from the key asked, not
    // from the holder.
    return db_computed_value_handle(static_cast<uint32_t>(name), static_cast<uint32_t>(key->handle));
}
