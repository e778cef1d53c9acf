// The UI database's handle table: every key and every value of a plain key
// is reached through a 32-bit handle whose slot holds the record's current
// address. A slot handle carries the slot's generation in bits 20-30, so a
// handle of a deleted record is told from a live one by db_is_key_handle.
// The database is process-wide and unlocked: the UI main thread only.
#pragma once

#include <cstdint>

using db_handle = uint32_t;

inline constexpr db_handle DB_HANDLE_ERROR = 0x80000001u;
inline constexpr db_handle DB_HANDLE_COMPUTED = 0x80000000u; // bit 31: value of a classed key
inline constexpr uint32_t DB_SLOT_INDEX_MASK = 0xFFFFFu;
inline constexpr uint32_t DB_GENERATION_MASK = 0x7FFu;
inline constexpr int DB_GENERATION_SHIFT = 20;
inline constexpr uint32_t DB_SLOT_NONE = 0xFFFFFu; // an index that never designates a slot

// Slot kinds.
enum : uint16_t {
    DB_SLOT_FREE = 0,
    DB_SLOT_KEY = 1,
    DB_SLOT_VALUE = 2, // a value of a plain key
};

// Creates the database: 1024 free slots, the root key in handle 0, the value
// types, an empty keyclass table; keeps the compiled-file version. Returns 1.
int db_init(int compiled_version);
// Destroys the whole database (every key below the root with its values).
// Returns 1.
int db_close();
// 1 when handle designates a live key, else 0; never reports.
[[nodiscard]] int db_is_key_handle(uint32_t handle);

// The computed handle of value `name` of the key in slot `key_slot`.
[[nodiscard]] constexpr db_handle db_computed_value_handle(uint32_t name, uint32_t key_slot)
{
    return DB_HANDLE_COMPUTED | (name << DB_GENERATION_SHIFT) | (key_slot & DB_SLOT_INDEX_MASK);
}
