// The alias ids of the compiled format and the keyclass of a key record,
// shared by the writer, the reader and the translation fix-up.
#pragma once

#include <cstdint>

#include "ui/database/db_compiled.h"
#include "ui/database/internal/db_lookup.h"
#include "ui/database/internal/db_types.h"

// The alias id of an attribute that has one, else 0.
[[nodiscard]] inline int32_t db_compiled_alias_of(int32_t attribute)
{
    switch (attribute) {
    case DB_ATTR_LABEL:
        return DB_ATTR_LABEL_MSG_ID;
    case DB_ATTR_HELP_TEXT:
        return DB_ATTR_HELP_TEXT_MSG_ID;
    case DB_ATTR_ITEM_HELP_TEXT:
        return DB_ATTR_ITEM_HELP_TEXT_MSG_IDS;
    case DB_ATTR_LABELS:
        return DB_ATTR_LABELS_MSG_IDS;
    default:
        return 0;
    }
}

// The attribute whose slot an alias id addresses; other ids are their own.
[[nodiscard]] inline int32_t db_compiled_slot_of(int32_t id)
{
    switch (id) {
    case DB_ATTR_LABEL_MSG_ID:
        return DB_ATTR_LABEL;
    case DB_ATTR_HELP_TEXT_MSG_ID:
        return DB_ATTR_HELP_TEXT;
    case DB_ATTR_ITEM_HELP_TEXT_MSG_IDS:
        return DB_ATTR_ITEM_HELP_TEXT;
    case DB_ATTR_LABELS_MSG_IDS:
        return DB_ATTR_LABELS;
    default:
        return id;
    }
}

// The keyclass of a live classed key, else null.
[[nodiscard]] inline const db_keyclass* db_compiled_keyclass_of(db_handle key)
{
    const DBKey* record = db_key_record(key);
    return record != nullptr && db_key_is_classed(record) ? db_keyclass_record(record->keyclass) : nullptr;
}

// How a keyclass lays out an attribute for the compiled format.
enum class db_slot_state { Held, Absent, OnParent };
[[nodiscard]] inline db_slot_state db_compiled_slot_state(const db_keyclass* keyclass, int32_t attribute)
{
    if (keyclass == nullptr || attribute < 0 || attribute >= DB_VALUE_NAMES ||
        keyclass->offsets[attribute] == DB_KEYCLASS_NOT_HELD)
        return db_slot_state::Absent;
    return keyclass->offsets[attribute] == DB_KEYCLASS_ON_PARENT ? db_slot_state::OnParent : db_slot_state::Held;
}
