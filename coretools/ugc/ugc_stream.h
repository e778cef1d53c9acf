// The typed binary structure stream of the container files: each member
// name is declared once per structure with its value type and gets a
// number; later occurrences are selected by number, and the number of the
// member that usually follows is remembered, so a repeated sequence of
// members costs no selector bytes. Members are matched by name, so files
// of older and newer dictionaries read both ways: unknown members are
// skipped, missing ones keep their defaults. Functions work on one io
// record (ugc_values.h) and return its error code (0 while fine).
#pragma once

#include <cstdint>

#include "coretools/ugc/ugc_dict.h"
#include "coretools/ugc/ugc_values.h"

// ---- Field headers -------------------------------------------------------------------
// The declarator, pops and select codes needed before a member at level;
// the member's number.
int32_t ugc22_write_field_header(ugc_struct_io* io, int32_t level, const ugc_dd_entry* entry);
// Reads the codes before a member (once: the answer is kept until the
// member's slot becomes current); the member's number, -1 on corrupt data.
int32_t ugc22_read_field_header(ugc_struct_io* io);
// Starts the slots afresh (slot 0: successor 1, no pops), with depth 0 and
// an empty field-name table.
void ugc22_reset_slots(ugc_struct_io* io);
// Makes the member whose header was read current: the depth drops by its
// pops.
void ugc22_make_current(ugc_struct_io* io, int32_t number);
// The pops that came with the member whose header was read.
[[nodiscard]] int32_t ugc22_pending_pops(const ugc_struct_io* io);
// 0xE0, the value type and the name; the type, or -1 ("Illegal UGC22C").
int32_t ugc22_read_declarator(ugc_struct_io* io, char* name, int32_t size);
// Resolves the member whose header was read against the parent dictionary:
// *member the entry found (null when none), *chosen the dictionary chosen
// per instance; 1 when the member's dictionary was chosen per instance.
int32_t ugc22_find_field_entry(ugc_struct_io* io, const ugc_dd_entry* parent, int32_t number,
                               const ugc_dd_entry** member, const ugc_dd_entry** chosen);

// ---- Dimensions ------------------------------------------------------------------------
void ugc22_write_change_array(ugc_struct_io* io, ugc22_slot* slot, const int32_t* dims, int32_t dim_count);
int32_t ugc22_read_arr_change(ugc_struct_io* io, ugc22_slot* slot);

// ---- Structures --------------------------------------------------------------------------
// Writes the structure of entry at level (its header, code and members).
int32_t ugc22_write_structure(ugc_struct_io* io, int32_t level, const ugc_dd_entry* entry, void* storage,
                              void* parent);
// Reads the members of a structure at level into storage (for a pointer
// entry: the address where the new structure's pointer goes, or preset).
int32_t ugc22_read_struct(ugc_struct_io* io, int32_t level, const ugc_dd_entry* entry, void* storage,
                          void* preset);
// Skips the data of the member whose header was read (number) and, for
// structures, its members.
int32_t ugc22_skip_field(ugc_struct_io* io, int32_t level, int32_t number);
int32_t ugc22_skip_values(ugc_struct_io* io, int32_t type, int64_t count);

// ---- Top-level frame ------------------------------------------------------------------------
// One top-level structure: fresh slots and member numbers, the structure's
// declarator, 0xE3 (pointer dictionaries) or 0xE2, its members, and a pops
// code back to depth 0.
int32_t ugc22_write_top(ugc_struct_io* io, const ugc_dd_entry* dictionary, void* structure);
// Reads one: the code after the first header must be the dictionary's
// ("no UGC22C_POINTER", 100). For a pointer dictionary structure is the
// address that receives the new structure.
int32_t ugc22_read_top(ugc_struct_io* io, const ugc_dd_entry* dictionary, void* structure, void* preset);

// ---- Field names ------------------------------------------------------------------------------
// The entry of an id (block id >> 12, entry id & 0xFFF), made on demand;
// null for an id outside the table or without memory.
ugc_field_name_entry* ugc_field_name_of(ugc_struct_io* io, int32_t id, int32_t create);
// Stores a declared name under id: at most 35 characters, cut at a blank,
// LF or "(", the "(...)" part kept apart ("E- name too long : "). 0 or 26.
int32_t ugc_store_field_name(ugc_struct_io* io, int32_t id, const char* text);
