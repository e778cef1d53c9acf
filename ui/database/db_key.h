// Keys of the UI database: named nodes with an ordered list of subkeys,
// addressed by handle. Adding, deleting, renaming, ordering among siblings,
// moving to another parent, walking and finding by index, name and path.
// Names are byte strings without '/', not unique among siblings (lookups
// take the first match). Main thread only: the path buffer is shared.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

// Insert modes of db_move_key and db_move_key_by_index.
enum : int {
    DB_BEFORE = 0,
    DB_AFTER = 1,
};

// Keyclass arguments besides a keyclass id.
inline constexpr uint16_t DB_KEYCLASS_PLAIN = 0xFFFF;  // values in a sorted entry array
inline constexpr uint16_t DB_KEYCLASS_DIRECT = 0xFFFE; // values named by their position

inline constexpr int DB_PATH_SIZE = 1024; // the longest path db_key_path gives, its leading '/' included

// ---- Adding and removing ---------------------------------------------------
// A subkey named name under the key path names; DB_HANDLE_ERROR on failure.
[[nodiscard]] db_handle db_add_key(const char* path, const char* name, uint16_t keyclass);
// A subkey named name, last under parent: plain (DB_KEYCLASS_PLAIN), direct
// (DB_KEYCLASS_DIRECT) or of the keyclass id given (a new, cleared block).
[[nodiscard]] db_handle db_add_subkey(db_handle parent, const char* name, uint16_t keyclass);
// The same with room for capacity subkeys at once (none when not positive).
[[nodiscard]] db_handle db_add_subkey_sized(db_handle parent, const char* name, uint16_t keyclass, int32_t capacity);
// 1 when name may name a key: not empty, no '/'; reports why not.
[[nodiscard]] int db_name_is_valid(const char* name);
// Deletes the key with its subtree and values (every slot in it released).
// 1 deleted, 0 refused (the root, a handle that names no key).
int db_del_key(db_handle key);
// Renames the key (the name is not checked against its siblings). 1 / 0.
int db_rename_key_name(db_handle key, const char* name);

// ---- Order among siblings --------------------------------------------------
// Moves the first subkey named child before or after the first subkey named
// sibling (the front or the end without a sibling). 1 moved, 0 refused.
int db_move_key(db_handle parent, int insert, const char* sibling, const char* child);
// Moves the subkey at position child to position target (-1: the front for
// DB_BEFORE, the end for DB_AFTER). 1 moved, 0 refused.
int db_move_key_by_index(db_handle parent, int insert, int32_t target, int32_t child);
// Moves the key, last, under new_parent; it and its subkeys keep their
// handles, the values of a plain key get new ones. Refused (0) under its own
// parent or inside its own subtree.
int db_reparent_key(db_handle key, db_handle new_parent);

// ---- Change stamps ---------------------------------------------------------
// Each change to a key takes the next tick of one database-wide clock as the
// key's stamp: a value written with different contents (a scalar written
// with what it holds already is no change), added or deleted, an array's
// elements added, removed or rewritten; a subkey added or deleted (the
// parent's change), moved among its siblings (the parent's), renamed (the
// key's and its parent's) or moved to another parent (the key's and both
// parents'). A classed key's name that an ancestor holds changes both the
// key written through and the ancestor. Whoever kept what it read of a key
// with the key's stamp may keep using it while the stamp stays.
// The key's stamp; 0 for a handle that names no key.
[[nodiscard]] uint32_t db_key_stamp(db_handle key);
// Stamps the key as changed: for changes made through the addresses the
// database hands out (a void value's or an array's contents) rather than
// through its writes.
void db_touch_key(db_handle key);
// The clock's reading: the last stamp given. A key changed after a reading
// r carries a stamp above r while the clock stays in its era. A change
// after a reading, or after a read of a stamp, takes the next tick; the
// changes that follow it with no reading nor stamp read between, on the
// same key, keep that tick (no one can have seen the key between them).
[[nodiscard]] uint32_t db_clock();
// The clock's era: past its last reading (about 4 x 10^9 changes) the clock
// starts again at 1 in the next era, where a key may come to carry a stamp
// it carried before. Whoever keeps stamps keeps the era with them and
// drops them when it changes.
[[nodiscard]] uint32_t db_clock_era();
// The era and the reading in one: (era << 32) | reading. Equal answers:
// no key changed between them.
[[nodiscard]] uint64_t db_clock_and_era();

// ---- Walking and finding (an absent key gives DB_HANDLE_ERROR, -1 or null
// without a message) -------------------------------------------------------
[[nodiscard]] db_handle db_first_subkey(db_handle key);
[[nodiscard]] db_handle db_last_subkey(db_handle key);
// The subkey after previous (the first for DB_HANDLE_ERROR).
[[nodiscard]] db_handle db_next_subkey(db_handle key, db_handle previous);
// The subkey before next (the last for DB_HANDLE_ERROR).
[[nodiscard]] db_handle db_prev_subkey(db_handle key, db_handle next);
// A negative index counts as 0.
[[nodiscard]] db_handle db_subkey_by_index(db_handle key, int32_t index);
[[nodiscard]] int32_t db_subkey_index_by_name(db_handle key, const char* name);
[[nodiscard]] db_handle db_subkey_by_name(db_handle key, const char* name);
// -1 for a handle that names no key.
[[nodiscard]] int32_t db_subkey_count(db_handle key);
[[nodiscard]] db_handle db_parent_key(db_handle key);
// Position among the siblings; -1 for the root and on failure.
[[nodiscard]] int32_t db_key_index(db_handle key);
// The record's own name: valid until the key is renamed or deleted.
[[nodiscard]] const char* db_key_name(db_handle key);
// The absolute path in a buffer of the database, overwritten by the next
// call; null when it would not fit in DB_PATH_SIZE characters.
[[nodiscard]] const char* db_key_path(db_handle key);
// The key a path names: absolute from the root, else from the current key;
// "." and ".." understood, empty components skipped.
[[nodiscard]] db_handle db_key_by_name(const char* path);
