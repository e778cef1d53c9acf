// Lookups shared by the key, value, keyclass and copy operations: key
// handles resolved with the operation's refusal message, the search of a
// plain key's sorted entries, the finding of a value by name, and the slot
// rewrites that follow every move of records.
#pragma once

#include <cstdint>
#include <cstring>

#include "ui/database/internal/db_store.h"
#include "ui/database/internal/db_types.h"

// Read for a null text, narrow or wide.
extern char db_empty_text[2];

[[nodiscard]] inline bool db_key_is_classed(const DBKey* key)
{
    return key->keyclass != DB_KEYCLASS_PLAIN && key->keyclass != DB_KEYCLASS_DIRECT;
}

// Reports format (an error to the UI-internal audience) filled with
// operation, when given, and the handle: the refusal of db_key_or_report.
void db_report_not_a_key(db_handle handle, const char* format, const char* operation);

// The key record of handle, or null after reporting format filled with
// operation, when given, and the handle.
[[nodiscard]] inline DBKey* db_key_or_report(db_handle handle, const char* format, const char* operation = nullptr)
{
    DBKey* key = db_key_record(handle);
    if (key == nullptr) [[unlikely]]
        db_report_not_a_key(handle, format, operation);
    return key;
}

// The entries of a plain or direct-keyclass key (null when it has none).
[[nodiscard]] inline DBValue* db_key_entries(const DBKey* key)
{
    return static_cast<DBValue*>(key->values);
}

// Binary search of a plain key's entries for name, first probing the name
// itself as a position. 1 found at *position; 0 not found, *position the
// last probe (-1 with no entries). The key's value count is its entries'
// count (every change of the entries changes both), so the search asks the
// array nothing: it runs for most values read or written by name.
[[gnu::always_inline]] inline int db_entry_search(const DBKey* key, int32_t name, int32_t* position)
{
    const int32_t count = key->value_count;
    if (count <= 0) {
        *position = -1;
        return 0;
    }
    const DBValue* entries = db_key_entries(key);
    int32_t low = 0;
    int32_t high = count - 1;
    // Names are mostly dense from 0, so the name itself is the likely place.
    int32_t probe = name >= 0 && name < count ? name : (count - 1) / 2;
    for (;;) {
        const int32_t probed = entries[probe].name;
        if (probed == name) {
            *position = probe;
            return 1;
        }
        if (probed < name)
            low = probe + 1;
        else
            high = probe - 1;
        if (low > high) {
            *position = probe;
            return 0;
        }
        probe = low + (high - low) / 2;
    }
}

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

// Writes the value at place to out as db_retrieve_value hands it out: an
// array's address, integers as an int, an Int1 as 0 or 1 under the place's
// mask, 8 bytes of a float or void, a text's address ("" for null).
inline void db_retrieve_into(const db_value_type* type, const db_value_place& place, void* out)
{
    if (db_kind_is_array(type->kind)) {
        std::memcpy(out, place.storage, sizeof(void*));
        return;
    }
    switch (type->kind) {
    case DB_KIND_INT32:
        std::memcpy(out, place.storage, sizeof(int32_t));
        break;
    case DB_KIND_INT8:
        *static_cast<int*>(out) = *static_cast<const int8_t*>(place.storage);
        break;
    case DB_KIND_INT16: {
        int16_t value;
        std::memcpy(&value, place.storage, sizeof value);
        *static_cast<int*>(out) = value;
        break;
    }
    case DB_KIND_INT1:
        *static_cast<int*>(out) = (*static_cast<const uint8_t*>(place.storage) & place.mask) != 0 ? 1 : 0;
        break;
    case DB_KIND_ASCII:
    case DB_KIND_WCHAR: {
        void* text;
        std::memcpy(&text, place.storage, sizeof text);
        if (text == nullptr)
            text = db_empty_text;
        std::memcpy(out, &text, sizeof text);
        break;
    }
    default:
        std::memcpy(out, place.storage, 8);
        break;
    }
}
