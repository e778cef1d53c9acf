// The records and handle-table operations shared by the database's modules.
// Key records live by value inside their parent's subkey array and value
// entries inside their key's value array, so they move; whoever moves one
// rewrites its slot with db_handle_set_record.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"

struct db_name_index; // a key's index of its subkeys' names (db_name_index.h)

struct DBValue {
    int32_t handle;
    int16_t type;  // value type id, 0 to 13
    int16_t name;  // value name, 0 to 808
    union {
        int32_t i32;
        double f64;
        char* ascii;
        char16_t* wchar;
        void* address;  // a void value, or the growable array of an array type
        uint8_t bytes[8];
    } data;
};
static_assert(sizeof(DBValue) == 16);

struct DBKey {
    int32_t handle;
    uint32_t stamp;       // the database clock's tick of the key's last change
    char* name;           // owned
    int32_t parent;       // DB_HANDLE_ERROR for the root
    uint16_t keyclass;    // DB_KEYCLASS_PLAIN, DB_KEYCLASS_DIRECT or a keyclass id
    int16_t value_count;
    DBKey* subkeys;       // owned array (getmem), null until the first subkey
    int32_t subkey_count;
    int32_t index;        // position in the parent's subkey array, -1 for the root
    void* values;         // plain and direct: xar of DBValue; classed: the value block
    db_name_index* names; // owned; null until a search by name among many subkeys
};
static_assert(sizeof(DBKey) == 56);

// One slot of the handle table.
struct db_handle_slot {
    uint16_t kind;        // DB_SLOT_FREE, DB_SLOT_KEY or DB_SLOT_VALUE
    uint16_t generation;  // 11 bits
    db_handle owner;      // a value slot's key (its changes stamp it), else DB_HANDLE_ERROR
    union {
        db_handle next_free;  // while free: the next free handle, or DB_HANDLE_ERROR
        void* record;         // while in use: the DBKey or DBValue
    } link;
};

// Takes a slot for a new key (DB_SLOT_KEY) or plain-key value
// (DB_SLOT_VALUE, of the key owner) holding record; DB_HANDLE_ERROR once
// every slot up to 0xFFFFE is in use.
[[nodiscard]] db_handle db_alloc_handle(uint16_t kind, void* record, db_handle owner = DB_HANDLE_ERROR);
// Makes owner the key of a value slot (after the key took another handle).
void db_handle_set_owner(db_handle value, db_handle owner);
// Frees the slot of handle (kind 0, generation + 1, head of the free list).
// A handle that designates no used slot is ignored.
void db_release_handle(db_handle handle);
// Rewrites the record address of a used slot after its record moved.
void db_handle_set_record(db_handle handle, void* record);

struct db_keyclass;

// The handle and keyclass tables (db_handle.cpp owns them), read by the
// inline look-ups below: every attribute access passes through them.
struct db_store_tables {
    db_handle_slot* slots;
    uint32_t slot_count;
    db_keyclass* keyclasses;   // by id
    uint16_t keyclass_count;
    uint32_t clock;            // the last stamp given
    uint32_t era;              // how many times the clock wrapped
    db_handle last_stamped;    // the key the last stamp was given to
    bool unseen;               // no stamp nor the clock was read since the last stamp was given
};
extern db_store_tables db_tables;

// The record a slot handle designates, when its index is below the slot
// count and its slot holds that kind; otherwise null. Generations are not
// compared: that is db_is_key_handle's test for handles a client kept.
[[nodiscard]] inline void* db_slot_record(db_handle handle, uint16_t kind)
{
    // A computed handle has bit 31 set, DB_HANDLE_ERROR among them: its
    // index is never looked at.
    if ((handle & DB_HANDLE_COMPUTED) != 0)
        return nullptr;
    const uint32_t index = handle & DB_SLOT_INDEX_MASK;
    if (index >= db_tables.slot_count || db_tables.slots[index].kind != kind)
        return nullptr;
    return db_tables.slots[index].link.record;
}
[[nodiscard]] inline DBKey* db_key_record(db_handle handle)
{
    return static_cast<DBKey*>(db_slot_record(handle, DB_SLOT_KEY));
}
// The key a handle names, or null once that key is deleted, even when
// another key has taken its slot since.
[[nodiscard]] inline DBKey* db_live_key_record(db_handle handle)
{
    DBKey* key = db_key_record(handle);
    return key != nullptr && static_cast<db_handle>(key->handle) == handle ? key : nullptr;
}
[[nodiscard]] inline DBValue* db_value_record(db_handle handle)
{
    return static_cast<DBValue*>(db_slot_record(handle, DB_SLOT_VALUE));
}

// ---- Change stamps ---------------------------------------------------------
// Gives the key the clock's next tick. Past its last reading the clock
// starts again at 1 (0 is no key's stamp) in a new era.
// A key that holds the last tick given keeps it while no one has read a
// stamp or the clock since: whoever reads one finds every later change
// under a tick it has not seen, and a run of changes that no one looked
// between (the writes of a batch, a loop of writes to one key) takes one
// tick, without each write waiting for the clock the one before stored.
// The key holds that tick while it is the last stamped: the test needs
// its handle alone, not its record.
[[nodiscard]] inline bool db_holds_unseen_stamp(db_handle key)
{
    return db_tables.unseen && db_tables.last_stamped == key;
}
inline void db_stamp_record(DBKey* key)
{
    const auto handle = static_cast<db_handle>(key->handle);
    if (db_holds_unseen_stamp(handle))
        return;
    if (++db_tables.clock == 0) [[unlikely]] {
        db_tables.clock = 1;
        ++db_tables.era;
    }
    key->stamp = db_tables.clock;
    db_tables.last_stamped = handle;
    db_tables.unseen = true;
}
// Stamps what a change of the value behind handle changes: the key it
// belongs to, and for a classed key's name held by an ancestor, that
// ancestor too.
void db_stamp_value(db_handle handle);
// The same for member name (below DB_VALUE_NAMES) of a classed key's record.
void db_stamp_member(DBKey* key, uint32_t name);

// The root's record, the current key (the root) and the compiled-file
// version given to db_init.
[[nodiscard]] DBKey* db_root_record();
[[nodiscard]] db_handle db_current_key();
[[nodiscard]] int db_compiled_version();
// Replaces the compiled-file version; the previous one.
int db_set_compiled_version(int version);
// Number of slots made so far, and the handle the next allocation hands out.
[[nodiscard]] uint32_t db_slot_count();
[[nodiscard]] db_handle db_free_list_head();

// Frees what a key holds: its subtree (every slot in it released), its
// values (a plain key's value slots released), its value storage and its
// name. The key's own slot and its place in the parent stay.
void db_key_free_contents(DBKey* key);

// Frees what a value owns, by the storage of its type: strings, the growable
// array of an array type and the strings it holds. Void addresses are the
// client's and stay. storage is the 8-byte value (an entry's data field or
// a member's place in a classed key's block).
void db_value_free_storage(int16_t type, void* storage);
inline void db_value_free_data(DBValue* value)
{
    db_value_free_storage(value->type, &value->data);
}

// ---- Keyclasses ----------------------------------------------------------
inline constexpr int DB_VALUE_NAMES = 809; // value names 0 to 808
inline constexpr int16_t DB_KEYCLASS_NOT_HELD = -1;
inline constexpr int16_t DB_KEYCLASS_ON_PARENT = -2;

// The shared layout of the values of a class of keys.
struct db_keyclass {
    uint16_t member_count;
    uint16_t block_size;
    uint16_t int1_base;                // block offset of the first byte of Int1 flags
    int16_t offsets[DB_VALUE_NAMES];   // by name: -1 not held, -2 on the parent, Int1: (byte << 8) | bit mask
    uint8_t types[DB_VALUE_NAMES];     // by name: the member's type id
    uint16_t* members;                 // member_count names in layout order (getmem), owned
};

// The table (emptied by db_init, freed by db_close); ids are positions.
[[nodiscard]] uint16_t db_keyclass_count();
// The record of id, or null when id is not below the count. Records move
// when the table grows.
[[nodiscard]] inline db_keyclass* db_keyclass_record(uint32_t id)
{
    return id < db_tables.keyclass_count ? &db_tables.keyclasses[id] : nullptr;
}
// Appends a record with every name not held and no members; its id is the
// previous count. Null when the table cannot grow or has 0xFFFE records.
[[nodiscard]] db_keyclass* db_keyclass_append();

// ---- Value handles ---------------------------------------------------------
// Where a value lives: its 8-byte storage (for an Int1 member of a classed
// key the byte that holds its bit), its type id and the mask that reads and
// writes an Int1 value (1 on plain keys, 0xFF otherwise).
struct db_value_place {
    void* storage;
    int16_t type;
    uint8_t mask;
};

// The place of a member a keyclass lays out at offset (not negative) in a
// key's value block.
[[nodiscard]] inline db_value_place db_member_place(const db_keyclass* keyclass, void* values, int16_t offset,
                                                    int16_t type)
{
    auto* block = static_cast<char*>(values);
    if (type == DB_TYPE_INT1) {
        const auto layout = static_cast<uint16_t>(offset);
        return db_value_place{block + keyclass->int1_base + (layout >> 8), type, static_cast<uint8_t>(layout & 0xFF)};
    }
    return db_value_place{block + offset, type, 0xFF};
}

// Resolves a slot handle (a plain key's value) or a computed handle (a value
// of a classed or direct-keyclass key, a classed key's name held by the
// parent found on the nearest ancestor that lays it out). Refusals are
// reported as errors to the UI-internal audience under operation's name;
// a name the key does not hold fails silently. 0 resolved, -1 refused.
int db_resolve_value(db_handle handle, const char* operation, db_value_place* place);
// Reports a classed key's record whose keyclass id names no keyclass.
void db_report_invalid_keyclass(const DBKey* key, const char* operation);
// The same for member name (below DB_VALUE_NAMES) of a classed key's record.
inline int db_resolve_member(const DBKey* key, uint32_t name, const char* operation, db_value_place* place)
{
    const db_keyclass* keyclass = db_keyclass_record(key->keyclass);
    if (keyclass == nullptr) [[unlikely]] { // a plain key reached by a computed handle, or an id past the table
        db_report_invalid_keyclass(key, operation);
        return -1;
    }
    // Names held by the parent are found on the nearest ancestor whose class
    // lays them out; a walk that leaves the classed keys finds nothing.
    int16_t offset = keyclass->offsets[name];
    while (offset == DB_KEYCLASS_ON_PARENT) {
        key = db_key_record(static_cast<db_handle>(key->parent));
        if (key == nullptr || key->keyclass == DB_KEYCLASS_PLAIN || key->keyclass == DB_KEYCLASS_DIRECT)
            return -1;
        keyclass = db_keyclass_record(key->keyclass);
        if (keyclass == nullptr)
            return -1;
        offset = keyclass->offsets[name];
    }
    if (offset == DB_KEYCLASS_NOT_HELD)
        return -1; // no value there: no message
    *place = db_member_place(keyclass, key->values, offset, keyclass->types[name]);
    return 0;
}
