// The name index of a key's subkeys: open addressing with linear probing,
// at most half full, deletion by shifting later entries back (no
// tombstones). An entry keeps the name's hash, the child's handle plus one
// (0 marks a free entry), the child's last known position in the subkey
// array, which spares the handle table on the way to the record while the
// siblings stay where they are and is mended when they moved, a mark that
// another entry has the same hash, and a short name's bytes padded with
// zeros. A search for a short name no other entry's hash shares thus ends
// at its first matching entry, which holds the answer's handle; the child's
// record is read when the caller wants it, and a long name's only when the
// hashes agree.
#include "ui/database/internal/db_name_index.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "ui/database/internal/db_store.h"
#include "zarevud/rtlcore/memmgr.h"

struct db_name_index {
    uint32_t mask; // capacity - 1, capacity a power of two
    uint32_t count;
    struct entry {
        uint32_t hash;
        uint32_t handle_plus_one;
        int32_t position : 31; // a hint: checked against the handle before use
        // Set on both when two entries have the same hash, and kept until
        // the entry is made again: a search past an entry without it
        // knows no other entry can have the name.
        uint32_t shared : 1;
        char name[db_names::SHORT_NAME]; // all zero for a long name
    };
    entry* entries; // mask + 1 of them in the same block, from a cache line's start
};
static_assert(sizeof(db_name_index::entry) == 32, "an entry lies within one cache line");

namespace db_names {
namespace {

constexpr uintptr_t CACHE_LINE = 64;

constexpr uint64_t SEED_0 = 0xa0761d6478bd642full;
constexpr uint64_t SEED_1 = 0xe7037ed1a0b428dbull;
constexpr uint64_t SEED_2 = 0x8ebc6af09c88c6e3ull;

// The two halves of the full product, folded: every bit of either factor
// reaches the low bits the table's mask keeps.
uint64_t fold(uint64_t a, uint64_t b)
{
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

uint64_t word_at(const char* text)
{
    uint64_t word;
    std::memcpy(&word, text, sizeof word);
    return word;
}

// A short name is hashed as its padded words, a long one as its bytes eight
// at a time (the last word read overlapping the one before).
uint32_t short_hash(uint64_t first, uint64_t second, uint64_t third)
{
    return static_cast<uint32_t>(fold(first ^ SEED_0, second ^ SEED_1 ^ (third << 32 | third >> 32)));
}

void hash_name(Name* name)
{
    if (name->length < SHORT_NAME) {
        name->hash = short_hash(word_at(name->padded), word_at(name->padded + 8), word_at(name->padded + 16));
        return;
    }
    uint64_t hash = name->length * SEED_2;
    size_t at = 0;
    for (; at + 8 <= name->length; at += 8)
        hash = fold(hash ^ word_at(name->text + at) ^ SEED_0, SEED_1);
    if (at < name->length)
        hash = fold(hash ^ word_at(name->text + name->length - 8) ^ SEED_0, SEED_2);
    name->hash = static_cast<uint32_t>(hash);
}

// The eight bytes of a path at from, or, with fewer than eight left before
// its end, those left and zeros above them, read without passing the end
// (as the path's last eight bytes moved down, when it has eight).
uint64_t path_word(const char* from, const char* path, const char* end)
{
    const auto left = static_cast<size_t>(end - from);
    if (left >= 8)
        return word_at(from);
    if (end - path >= 8)
        return word_at(end - 8) >> (8 * (8 - left));
    uint64_t word = 0;
    for (size_t at = 0; at < left; ++at)
        word |= static_cast<uint64_t>(static_cast<unsigned char>(from[at])) << (8 * at);
    return word;
}

// How many bytes of word come before its first '/' (8 without one): the
// lowest byte flagged is the first match, since a borrow only flags bytes
// above a true one.
size_t bytes_before_slash(uint64_t word)
{
    constexpr uint64_t ONES = 0x0101010101010101ull;
    constexpr uint64_t HIGHS = 0x8080808080808080ull;
    const uint64_t slashes = word ^ (ONES * '/');
    const uint64_t flags = (slashes - ONES) & ~slashes & HIGHS;
    return flags != 0 ? static_cast<size_t>(__builtin_ctzll(flags)) / 8 : 8;
}

// The bytes of word below kept (fewer than 8), the rest zero.
uint64_t low_bytes(uint64_t word, size_t kept)
{
    return word & ((uint64_t{1} << (8 * kept)) - 1);
}

// read_name for a name of eight bytes or more.
[[gnu::noinline]] size_t read_long_name(const char* text, const char* path, const char* end, Name* name)
{
    uint64_t words[3] = {};
    const auto remaining = static_cast<size_t>(end - text);
    size_t length = 0;
    for (size_t k = 0; k < 3 && 8 * k < remaining; ++k) {
        const uint64_t word = path_word(text + 8 * k, path, end);
        const size_t kept = std::min(bytes_before_slash(word), remaining - 8 * k);
        if (kept < 8) {
            words[k] = low_bytes(word, kept);
            length += kept;
            break;
        }
        words[k] = word;
        length += 8;
    }
    if (length >= SHORT_NAME) {
        // A long name: its bytes are read where they lie.
        const void* slash = std::memchr(text, '/', remaining);
        length = slash != nullptr ? static_cast<size_t>(static_cast<const char*>(slash) - text) : remaining;
        words[0] = words[1] = words[2] = 0;
    }
    std::memcpy(name->padded, words, sizeof words);
    name->text = text;
    name->length = length;
    hash_name(name);
    return length;
}

// Compared in line a byte at a time: a name is found among a few siblings
// whose names are mostly short, and no byte past the end of name is read
// (text holds no zero byte, so name's end differs from it).
bool name_equals(const char* name, const char* text, size_t length)
{
    for (size_t at = 0; at < length; ++at) {
        if (name[at] != text[at])
            return false;
    }
    return name[length] == 0;
}

DBKey* scan(const DBKey* key, const Name& name)
{
    for (int32_t i = 0; i < key->subkey_count; ++i) {
        if (name_equals(key->subkeys[i].name, name.text, name.length))
            return &key->subkeys[i];
    }
    return nullptr;
}

// Whether entry may be name's: the same hash and, for a short name, the
// same bytes (a long name's entry and search both hold zeros there).
bool entry_may_be(const db_name_index::entry& entry, const Name& name)
{
    return entry.hash == name.hash && std::memcmp(entry.name, name.padded, SHORT_NAME) == 0;
}

void insert(db_name_index* index, const Name& name, int32_t handle, int32_t position)
{
    uint32_t at = name.hash & index->mask;
    uint32_t shared = 0;
    // Entries of one hash share their home, and every entry lies in the run
    // of used entries that starts there: the walk to the free entry passes
    // each of them.
    for (; index->entries[at].handle_plus_one != 0; at = (at + 1) & index->mask) {
        if (index->entries[at].hash == name.hash) {
            index->entries[at].shared = 1;
            shared = 1;
        }
    }
    db_name_index::entry& entry = index->entries[at];
    entry.hash = name.hash;
    entry.handle_plus_one = static_cast<uint32_t>(handle) + 1;
    entry.position = position;
    entry.shared = shared;
    std::memcpy(entry.name, name.padded, SHORT_NAME);
    ++index->count;
}

// A table for every child of key, at most half full, made again twice the
// size when adding would fill it past half.
db_name_index* build(DBKey* key)
{
    uint32_t capacity = 32;
    while (capacity < static_cast<uint32_t>(key->subkey_count) * 2 + 2)
        capacity *= 2;
    auto* index = static_cast<db_name_index*>(
        getmem(sizeof(db_name_index) + CACHE_LINE + capacity * sizeof(db_name_index::entry)));
    if (index == nullptr)
        return nullptr;
    index->mask = capacity - 1;
    const uintptr_t after = reinterpret_cast<uintptr_t>(index + 1);
    index->entries = reinterpret_cast<db_name_index::entry*>((after + CACHE_LINE - 1) & ~(CACHE_LINE - 1));
    for (int32_t i = 0; i < key->subkey_count; ++i) {
        const DBKey& child = key->subkeys[i];
        Name name;
        name_of(child.name, std::strlen(child.name), &name);
        insert(index, name, child.handle, i);
    }
    key->names = index;
    return index;
}

// Key's index, built on the first search among many children; null when
// the children are to be scanned.
db_name_index* index_of(const DBKey* key)
{
    if (key->subkey_count < INDEX_FROM)
        return nullptr;
    if (key->names != nullptr)
        return key->names;
    // Building is the cache filling itself: the key's children and their
    // order stay as they are.
    return build(const_cast<DBKey*>(key));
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

// The first entry from name's home on that may be name's; null when none.
db_name_index::entry* first_entry(db_name_index* index, const Name& name)
{
    for (uint32_t at = name.hash & index->mask; index->entries[at].handle_plus_one != 0; at = (at + 1) & index->mask) {
        if (entry_may_be(index->entries[at], name))
            return &index->entries[at];
    }
    return nullptr;
}

// The first child in order named name, through the records of the entries
// that may be its, the entry from onwards.
DBKey* find_by_records(const DBKey* key, db_name_index* index, const Name& name, db_name_index::entry* from)
{
    DBKey* first = nullptr;
    for (uint32_t at = static_cast<uint32_t>(from - index->entries); index->entries[at].handle_plus_one != 0;
         at = (at + 1) & index->mask) {
        db_name_index::entry& entry = index->entries[at];
        if (!entry_may_be(entry, name))
            continue;
        DBKey* child = child_of(key, entry);
        if (child == nullptr) {
            // An entry out of step with the children: drop the index and
            // answer from the array itself.
            release(const_cast<DBKey*>(key));
            return scan(key, name);
        }
        // Siblings may share a name: the first in order answers.
        const bool same = name.padded[0] != 0 || name_equals(child->name, name.text, name.length);
        if (same && (first == nullptr || child < first))
            first = child;
        if (!entry.shared)
            break; // no other entry has the hash
    }
    return first;
}

// Whether an entry found for name is the answer by itself: the name is
// short and no other entry has its hash.
bool answers_alone(const db_name_index::entry& entry, const Name& name)
{
    return entry.shared == 0 && name.padded[0] != 0;
}

} // namespace

void name_of(const char* text, size_t length, Name* name)
{
    name->text = text;
    name->length = length;
    std::memset(name->padded, 0, sizeof name->padded);
    if (length < SHORT_NAME)
        std::memcpy(name->padded, text, length);
    hash_name(name);
}

size_t read_name(const char* text, const char* path, const char* end, Name* name)
{
    // Most names are shorter than a word: one read finds and pads them.
    const uint64_t word = path_word(text, path, end);
    const size_t kept = std::min(bytes_before_slash(word), static_cast<size_t>(end - text));
    if (kept >= 8)
        return read_long_name(text, path, end, name);
    const uint64_t first = low_bytes(word, kept);
    std::memcpy(name->padded, &first, sizeof first);
    std::memset(name->padded + 8, 0, sizeof name->padded - 8);
    name->text = text;
    name->length = kept;
    name->hash = short_hash(first, 0, 0);
    return kept;
}

DBKey* find(const DBKey* key, const Name& name)
{
    db_name_index* index = index_of(key);
    if (index == nullptr)
        return scan(key, name);
    db_name_index::entry* entry = first_entry(index, name);
    if (entry == nullptr)
        return nullptr;
    if (answers_alone(*entry, name)) {
        if (DBKey* child = child_of(key, *entry))
            return child;
    }
    return find_by_records(key, index, name, entry);
}

db_handle find_handle(const DBKey* key, const Name& name)
{
    const DBKey* child;
    db_name_index* index = index_of(key);
    if (index == nullptr) {
        child = scan(key, name);
    } else {
        db_name_index::entry* entry = first_entry(index, name);
        if (entry == nullptr)
            return DB_HANDLE_ERROR;
        if (answers_alone(*entry, name))
            return static_cast<db_handle>(entry->handle_plus_one - 1);
        child = find_by_records(key, index, name, entry);
    }
    return child != nullptr ? static_cast<db_handle>(child->handle) : DB_HANDLE_ERROR;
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
    Name name;
    name_of(child->name, std::strlen(child->name), &name);
    insert(index, name, child->handle, static_cast<int32_t>(child - key->subkeys));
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
    if (key->names == nullptr)
        return;
    Name name;
    name_of(child->name, std::strlen(child->name), &name);
    erase(key->names, name.hash, child->handle);
}

void rehandle_child(DBKey* key, const char* name, int32_t from, int32_t to)
{
    db_name_index* index = key->names;
    if (index == nullptr)
        return;
    Name named;
    name_of(name, std::strlen(name), &named);
    erase(index, named.hash, from);
    insert(index, named, to, -1);
}

void release(DBKey* key)
{
    freemem(key->names);
    key->names = nullptr;
}

} // namespace db_names
