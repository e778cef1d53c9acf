// Chained name hashes: buckets of entries that map a name to a component or
// device handle. The hash does not own the names: an entry points at the
// database key's own name, so a rename takes the entry out and enters it
// again. Entries come from one process-wide pool that grows by blocks and
// never shrinks. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

struct ui_name_hash_entry_t {
    ui_name_hash_entry_t* next; // the next entry of the bucket chain, or of the pool's free list
    const char* name;           // not owned
    int64_t length;             // bytes hashed from name
    int32_t value;              // the handle the name maps to
};

struct ui_name_hash_t {
    ui_name_hash_entry_t** buckets;
    uint32_t count;
};

inline constexpr int32_t UI_DEVICE_HASH_BUCKETS = 509;
inline constexpr int32_t UI_GLOBAL_HASH_BUCKETS = 127;
inline constexpr int64_t UI_NAME_HASH_WHOLE_NAME = 0x7fffffff;

// ---- Tables ---------------------------------------------------------------------
// A table of count empty buckets, or null when memory runs out.
[[nodiscard]] ui_name_hash_t* _ui_name_hash_create(int32_t count);
// Returns every entry to the pool (reporting each when warn is set), frees
// the table and clears *table. A null address or table does nothing. 0.
int _ui_name_hash_delete(ui_name_hash_t** table, int warn);
// A new entry at the head of the name's bucket; equal names may coexist and
// the newest is found first. 0.
int _ui_name_hash_insert(ui_name_hash_t* table, const char* name, int32_t value);
// The newest entry of the name hashed up to limit bytes, or null.
[[nodiscard]] ui_name_hash_entry_t* _ui_name_hash_entry_from_name(ui_name_hash_t* table, const char* name,
                                                                  int64_t limit);
// The value of that entry, or DB_HANDLE_ERROR.
[[nodiscard]] db_handle _ui_name_hash_find_entry(ui_name_hash_t* table, const char* name, int64_t limit);
// Takes out the newest entry with that name and value. 0, or -1 after a
// report when there is none.
int _ui_name_hash_remove(ui_name_hash_t* table, const char* name, int32_t value);
void _ui_name_hash_set_entry(ui_name_hash_entry_t* entry, int32_t value, const char* name);
// The bucket of name among count buckets; *length in: the most bytes to
// hash, out: the bytes hashed (up to the terminating NUL).
[[nodiscard]] uint32_t _ui_name_hash_index(const char* name, int64_t* length, uint32_t count);

// ---- The entry pool ---------------------------------------------------------------
// An entry off the free list, a new block chained on first when it is
// empty (500 entries the first time, 250 later); null when memory runs out.
[[nodiscard]] ui_name_hash_entry_t* _ui_name_hash_alloc_entry();
// Puts the entry back at the head of the free list.
void _ui_name_hash_free_entry(ui_name_hash_entry_t* entry);
// Allocates the next block onto the free list. 0, or -1.
int _ui_name_hash_add_block();
// The entries of all blocks and those on the free list.
void _ui_name_hash_pool_counts(int32_t* total, int32_t* free_entries);
