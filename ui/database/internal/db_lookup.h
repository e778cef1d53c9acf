// Lookups shared by the key, value, keyclass and copy operations: key
// handles resolved with the operation's refusal message, the search of a
// plain key's sorted entries, the finding of a value by name, and the slot
// rewrites that follow every move of records.
#pragma once

#include <cstdint>

#include "ui/database/internal/db_store.h"

[[nodiscard]] inline bool db_key_is_classed(const DBKey* key)
{
    return key->keyclass != DB_KEYCLASS_PLAIN && key->keyclass != DB_KEYCLASS_DIRECT;
}

// The key record of handle, or null after reporting format (an error to the
// UI-internal audience) filled with operation, when given, and the handle.
[[nodiscard]] DBKey* db_key_or_report(db_handle handle, const char* format, const char* operation = nullptr);

// The entries of a plain or direct-keyclass key (null when it has none).
[[nodiscard]] inline DBValue* db_key_entries(const DBKey* key)
{
    return static_cast<DBValue*>(key->values);
}

// Binary search of a plain key's entries for name, first probing the name
// itself as a position. 1 found at *position; 0 not found, *position the
// last probe (-1 with no entries).
int db_entry_search(const DBKey* key, int32_t name, int32_t* position);
// Where a name not found by db_entry_search is inserted.
[[nodiscard]] int32_t db_entry_insertion_point(const DBKey* key, int32_t name, int32_t position);
// Rewrites the slot links of a plain key's entries from position first on.
void db_entries_relink(DBKey* key, int32_t first);
// Rewrites the slot links and index fields of parent's subkeys first to
// last (inclusive).
void db_subkeys_relink(DBKey* parent, int32_t first, int32_t last);

// How db_value_find ended.
enum db_find_result {
    DB_FIND_FOUND,
    DB_FIND_NO_ENTRY,   // a plain or direct-keyclass key has no such value
    DB_FIND_NOT_HELD,   // the keyclass lays the name out nowhere
};
// The handle of value name of key: a classed key's names held by the
// parent are looked for up the classed ancestors, and their handle is the
// computed handle on key itself so that every access walks up again.
[[nodiscard]] db_handle db_value_find(const DBKey* key, int32_t name, db_find_result* result);

struct db_value_type;
// Writes the value at place to out as db_retrieve_value hands it out: an
// array's address, integers as an int, an Int1 as 0 or 1 under the place's
// mask, 8 bytes of a float or void, a text's address ("" for null).
void db_retrieve_into(const db_value_type* type, const db_value_place& place, void* out);
