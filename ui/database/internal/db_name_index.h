// A key's index of its subkeys' names, so that finding a child by name does
// not read every sibling's name. A key gets one the first time it is asked
// for a name among INDEX_FROM children or more; from then on adding,
// renaming, deleting and reparenting keep it in step. Entries name children
// by handle, which survives every move of the records inside the subkey
// array, so reordering siblings leaves the index as it is.
#pragma once

#include <cstddef>
#include <cstdint>

struct DBKey;

namespace db_names {

// Fewer children than this are scanned in order: cheaper than hashing.
constexpr int32_t INDEX_FROM = 16;

// The first child of key named by the length bytes of text (which need not
// be terminated), in the order of the subkey array; null when none.
[[nodiscard]] DBKey* find(const DBKey* key, const char* text, size_t length);

// Keeps key's index, if it has one, in step with a child that was just
// added under it or is about to leave it (before its name is freed).
void add_child(DBKey* key, const DBKey* child);
void remove_child(DBKey* key, const DBKey* child);
// A child's handle changed in place (its name did not).
void rehandle_child(DBKey* key, const char* name, int32_t from, int32_t to);

// Frees key's index; the next search by name builds one again.
void release(DBKey* key);

} // namespace db_names
