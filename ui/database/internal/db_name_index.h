// A key's index of its subkeys' names, so that finding a child by name does
// not read every sibling's name. A key gets one the first time it is asked
// for a name among INDEX_FROM children or more; from then on adding,
// renaming, deleting and reparenting keep it in step. Entries name children
// by handle, which survives every move of the records inside the subkey
// array, so reordering siblings leaves the index as it is.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/database/db_handle.h"

struct DBKey;

namespace db_names {

// Fewer children than this are scanned in order: cheaper than hashing.
constexpr int32_t INDEX_FROM = 8;
// Names shorter than this are compared as their bytes padded with zeros to
// this size, which the index keeps beside each short name.
constexpr size_t SHORT_NAME = 20;

// A name as a search compares it: its bytes (not terminated), its hash
// and, when it is short, its bytes padded with zeros (all zero for a long
// name).
struct Name {
    const char* text;
    size_t length;
    uint32_t hash;
    alignas(8) char padded[24];
};

// The name of length bytes at text.
void name_of(const char* text, size_t length, Name* name);
// The name at text in the path from path to end (its terminating zero),
// up to the next '/' or the end; its length.
size_t read_name(const char* text, const char* path, const char* end, Name* name);

// The first child of key with that name, in the order of the subkey array;
// null when none.
[[nodiscard]] DBKey* find(const DBKey* key, const Name& name);
// The same child's handle, DB_HANDLE_ERROR when none; a short name whose
// hash no other entry has is answered by the index without reading the
// child's record, which relies on the index being kept in step with every
// change to the key's children.
[[nodiscard]] db_handle find_handle(const DBKey* key, const Name& name);

// Keeps key's index, if it has one, in step with a child that was just
// added under it or is about to leave it (before its name is freed).
void add_child(DBKey* key, const DBKey* child);
void remove_child(DBKey* key, const DBKey* child);
// A child's handle changed in place (its name did not).
void rehandle_child(DBKey* key, const char* name, int32_t from, int32_t to);

// Frees key's index; the next search by name builds one again.
void release(DBKey* key);

} // namespace db_names
