// The name index of a key's subkeys: open addressing with linear probing,
// at most half full, deletion by shifting later entries back (no
// tombstones). An entry keeps the name's hash, the child's handle plus one
// (0 marks a free entry), the child's last known position in the subkey
// array, which spares the handle table on the way to the record while the
// siblings stay where they are and is mended when they moved, and a copy
// of a short name. A search among many children thus reads the entry and
// the child's record, and a long name only when the hashes agree.
#include "ui/database/internal/db_name_index.h"

#include <cstring>
#include <functional>
#include <string_view>

#include "ui/database/internal/db_store.h"
#include "zarevud/rtlcore/memmgr.h"

// Names shorter than this are copied into their entry (NUL-padded); a
// longer one leaves the copy empty (no name is empty).
constexpr size_t SHORT_NAME = 20;

struct db_name_index {
    uint32_t mask; // capacity - 1, capacity a power of two
    uint32_t count;
    struct entry {
        uint32_t hash;
        uint32_t handle_plus_one;
        int32_t position; // a hint: checked against the handle before use
        char name[SHORT_NAME];
    } entries[1];
};
static_assert(sizeof(db_name_index::entry) == 32, "entries share no cache line");

namespace db_names {
namespace {

uint32_t hash_of(const char* text, size_t length)
{
    return static_cast<uint32_t>(std::hash<std::string_view>{}(std::string_view(text, length)));
}

bool name_equals(const char* name, const char* text, size_t length)
{
    return std::strncmp(name, text, length) == 0 && name[length] == 0;
}

DBKey* scan(const DBKey* key, const char* text, size_t length)
{
    for (int32_t i = 0; i < key->subkey_count; ++i) {
        if (name_equals(key->subkeys[i].name, text, length))
            return &key->subkeys[i];
    }
    return nullptr;
}

void insert(db_name_index* index, const char* name, size_t length, uint32_t hash, int32_t handle, int32_t position)
{
    uint32_t at = hash & index->mask;
    while (index->entries[at].handle_plus_one != 0)
        at = (at + 1) & index->mask;
    db_name_index::entry& entry = index->entries[at];
    entry = { hash, static_cast<uint32_t>(handle) + 1, position, {} };
    if (length < SHORT_NAME)
        std::memcpy(entry.name, name, length);
    ++index->count;
}

// Whether the entry's copy of a short name is the name; unknown (-1) when
// the name was too long to copy.
int short_name_equals(const db_name_index::entry& entry, const char* text, size_t length)
{
    if (entry.name[0] == 0)
        return -1;
    return length < SHORT_NAME && std::memcmp(entry.name, text, length) == 0 && entry.name[length] == 0 ? 1 : 0;
}

// A table for every child of key, at most half full, made again twice the
// size when adding would fill it past half.
db_name_index* build(DBKey* key)
{
    uint32_t capacity = 64;
    while (capacity < static_cast<uint32_t>(key->subkey_count) * 2 + 2)
        capacity *= 2;
    auto* index = static_cast<db_name_index*>(
        getmem(sizeof(db_name_index) + (capacity - 1) * sizeof(db_name_index::entry)));
    if (index == nullptr)
        return nullptr;
    index->mask = capacity - 1;
    for (int32_t i = 0; i < key->subkey_count; ++i) {
        const DBKey& child = key->subkeys[i];
        const size_t length = std::strlen(child.name);
        insert(index, child.name, length, hash_of(child.name, length), child.handle, i);
    }
    key->names = index;
    return index;
}

// The child an entry names, when it is still one of key's subkeys; the
// entry's position is brought up to date.
DBKey* child_of(const DBKey* key, db_name_index::entry& entry)
{
    const auto handle = static_cast<int32_t>(entry.handle_plus_one - 1);
    if (entry.position >= 0 && entry.position < key->subkey_count && key->subkeys[entry.position].handle == handle)
        return &key->subkeys[entry.position];
    DBKey* record = db_key_record(static_cast<db_handle>(handle));
    if (record == nullptr || record < key->subkeys || record >= key->subkeys + key->subkey_count)
        return nullptr;
    entry.position = static_cast<int32_t>(record - key->subkeys);
    return record;
}

} // namespace

DBKey* find(const DBKey* key, const char* text, size_t length)
{
    if (key->subkey_count < INDEX_FROM)
        return scan(key, text, length);
    db_name_index* index = key->names;
    if (index == nullptr) {
        // Building is the cache filling itself: the key's children and
        // their order stay as they are.
        index = build(const_cast<DBKey*>(key));
        if (index == nullptr)
            return scan(key, text, length);
    }
    const uint32_t hash = hash_of(text, length);
    DBKey* first = nullptr;
    for (uint32_t at = hash & index->mask; index->entries[at].handle_plus_one != 0; at = (at + 1) & index->mask) {
        db_name_index::entry& entry = index->entries[at];
        if (entry.hash != hash)
            continue;
        const int same = short_name_equals(entry, text, length);
        if (same == 0)
            continue;
        DBKey* child = child_of(key, entry);
        if (child == nullptr) {
            // An entry out of step with the children: drop the index and
            // answer from the array itself.
            release(const_cast<DBKey*>(key));
            return scan(key, text, length);
        }
        // Siblings may share a name: the first in order answers.
        if ((same == 1 || name_equals(child->name, text, length)) && (first == nullptr || child < first))
            first = child;
    }
    return first;
}

void add_child(DBKey* key, const DBKey* child)
{
    db_name_index* index = key->names;
    if (index == nullptr)
        return;
    if ((index->count + 1) * 2 > index->mask + 1) {
        release(key); // the child is in the array already: a new table takes it
        (void)build(key);
        return;
    }
    const size_t length = std::strlen(child->name);
    insert(index, child->name, length, hash_of(child->name, length), child->handle,
           static_cast<int32_t>(child - key->subkeys));
}

namespace {

// Takes the entry of handle out, moving later entries of the run back into
// the gap when their home slot allows it.
void erase(db_name_index* index, uint32_t hash, int32_t handle)
{
    const uint32_t wanted = static_cast<uint32_t>(handle) + 1;
    uint32_t at = hash & index->mask;
    while (index->entries[at].handle_plus_one != wanted) {
        if (index->entries[at].handle_plus_one == 0)
            return;
        at = (at + 1) & index->mask;
    }
    uint32_t gap = at;
    for (uint32_t next = (gap + 1) & index->mask; index->entries[next].handle_plus_one != 0;
         next = (next + 1) & index->mask) {
        const uint32_t home = index->entries[next].hash & index->mask;
        // The entry may move into the gap unless its home lies after the gap
        // and at or before its own slot, in probing order.
        const bool stays = gap <= next ? (home > gap && home <= next) : (home > gap || home <= next);
        if (!stays) {
            index->entries[gap] = index->entries[next];
            gap = next;
        }
    }
    index->entries[gap] = {};
    --index->count;
}

} // namespace

void remove_child(DBKey* key, const DBKey* child)
{
    if (key->names != nullptr)
        erase(key->names, hash_of(child->name, std::strlen(child->name)), child->handle);
}

void rehandle_child(DBKey* key, const char* name, int32_t from, int32_t to)
{
    db_name_index* index = key->names;
    if (index == nullptr)
        return;
    const size_t length = std::strlen(name);
    const uint32_t hash = hash_of(name, length);
    erase(index, hash, from);
    insert(index, name, length, hash, to, -1);
}

void release(DBKey* key)
{
    freemem(key->names);
    key->names = nullptr;
}

} // namespace db_names
