// The chained name hash and its entry pool.
#include "ui/kernel/krn_name_hash.h"

#include <cstring>

#include "coretools/services/ct_diag.h"
#include "ui/database/ui_msg.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// The first block is picked while no block exists, so one growth gives 500 entries in total and
// the next 750.
constexpr int32_t FIRST_BLOCK_ENTRIES = 500;
constexpr int32_t LATER_BLOCK_ENTRIES = 250;

// Blocks are chained newest first, and nothing in this pool frees them, so an entry's memory stays
// valid after its table is deleted.
struct PoolBlock {
    PoolBlock* next;
    ui_name_hash_entry_t* entries;
    int32_t count;
};

PoolBlock* s_blocks = nullptr;
ui_name_hash_entry_t* s_free = nullptr;
int32_t s_total = 0;
int32_t s_free_count = 0;

// Lengths are compared first, so memcmp stays within both names. A search cut to 3 bytes of
// "button" matches an entry "but" but not an entry "button".
bool same_name(const ui_name_hash_entry_t* entry, const char* name, int64_t length)
{
    return entry->length == length && std::memcmp(entry->name, name, static_cast<size_t>(length)) == 0;
}

bool has_high_byte(const char* name, int64_t length)
{
    for (int64_t i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(name[i]) >= 0x80)
            return true;
    }
    return false;
}

} // namespace

// ---- Tables -----------------------------------------------------------------------

ui_name_hash_t* _ui_name_hash_create(int32_t count)
{
    if (count < 1)
        return nullptr;
    auto* table = static_cast<ui_name_hash_t*>(getmem_null(sizeof(ui_name_hash_t)));
    if (table == nullptr)
        return nullptr;
    // Nothing here sets the bucket heads, so the empty chains rely on getmem_null returning zeroed
    // memory.
    table->buckets =
        static_cast<ui_name_hash_entry_t**>(getmem_null(sizeof(ui_name_hash_entry_t*) * static_cast<size_t>(count)));
    if (table->buckets == nullptr) {
        freemem(table);
        return nullptr;
    }
    table->count = static_cast<uint32_t>(count);
    return table;
}

int _ui_name_hash_delete(ui_name_hash_t** table, int warn)
{
    if (table == nullptr || *table == nullptr)
        return 0;
    ui_name_hash_t* doomed = *table;
    for (uint32_t i = 0; i < doomed->count; ++i) {
        ui_name_hash_entry_t* entry = doomed->buckets[i];
        while (entry != nullptr) {
            // Read before the entry is freed, because freeing reuses the link for the free list
            // and clears the name that the report prints.
            ui_name_hash_entry_t* next = entry->next;
            if (warn != 0)
                uimsg_error(UIMSG_UI_INTERNAL, "%s: Entry '%s' still on hash queue", "_ui_name_hash_delete",
                            entry->name);
            _ui_name_hash_free_entry(entry);
            entry = next;
        }
    }
    freemem(doomed->buckets);
    freemem(doomed);
    *table = nullptr;
    return 0;
}

// Each step multiplies by 64, adds the byte and reduces by count, which must not be 0. With 127
// buckets, "ab" gives 97, then (97 * 64 + 98) % 127 = 83. An empty name lands in bucket 0.
uint32_t _ui_name_hash_index(const char* name, int64_t* length, uint32_t count)
{
    uint32_t hash = 0;
    int64_t hashed = 0;
    for (; hashed < *length && name[hashed] != '\0'; ++hashed) {
        // The byte counts as signed and the sum wraps, so a byte of 0x80 or
        // more lands in the same bucket on every call.
        const auto byte = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(name[hashed])));
        hash = (hash * 64u + byte) % count;
    }
    *length = hashed;
    return hash;
}

int _ui_name_hash_insert(ui_name_hash_t* table, const char* name, int32_t value)
{
    int64_t length = UI_NAME_HASH_WHOLE_NAME;
    const uint32_t bucket = _ui_name_hash_index(name, &length, table->count);
    // Taken before the chain is touched, so a failed allocation leaves the table as it was.
    ui_name_hash_entry_t* entry = _ui_name_hash_alloc_entry();
    if (entry == nullptr)
        return -1;
    entry->name = name;
    entry->length = length;
    entry->value = value;
    entry->next = table->buckets[bucket];
    table->buckets[bucket] = entry;
    return 0;
}

ui_name_hash_entry_t* _ui_name_hash_entry_from_name(ui_name_hash_t* table, const char* name, int64_t limit)
{
    // The first byte is read whatever limit is, so name must not be null even for a limit of 0.
    if (static_cast<unsigned char>(name[0]) == 0xff)
        dbg_err_crash("_ui_name_hash_find_entry", "Memory has been freed");
    int64_t length = limit;
    const uint32_t bucket = _ui_name_hash_index(name, &length, table->count);
    for (ui_name_hash_entry_t* entry = table->buckets[bucket]; entry != nullptr; entry = entry->next) {
        if (same_name(entry, name, length))
            return entry;
    }
    // Reached only after a miss: a name with high bytes that is found is returned without this
    // message.
    if (has_high_byte(name, length))
        uimsg_info(UIMSG_UI_INTERNAL, "%s: Potential for uninitialized memory", "_ui_name_hash_entry_from_name");
    return nullptr;
}

db_handle _ui_name_hash_find_entry(ui_name_hash_t* table, const char* name, int64_t limit)
{
    const ui_name_hash_entry_t* entry = _ui_name_hash_entry_from_name(table, name, limit);
    return entry != nullptr ? static_cast<db_handle>(entry->value) : DB_HANDLE_ERROR;
}

int _ui_name_hash_remove(ui_name_hash_t* table, const char* name, int32_t value)
{
    int64_t length = UI_NAME_HASH_WHOLE_NAME;
    const uint32_t bucket = _ui_name_hash_index(name, &length, table->count);
    // Walks the address of each link rather than the entry, so the bucket head and a middle entry
    // are unlinked by the same assignment. The value is compared too, since equal names may stand
    // for different handles.
    for (ui_name_hash_entry_t** link = &table->buckets[bucket]; *link != nullptr; link = &(*link)->next) {
        ui_name_hash_entry_t* entry = *link;
        if (entry->value == value && same_name(entry, name, length)) {
            *link = entry->next;
            _ui_name_hash_free_entry(entry);
            return 0;
        }
    }
    uimsg_error(UIMSG_UI_INTERNAL, "%s: Could not find entry <%s> on hash table", "_ui_name_hash_remove", name);
    return -1;
}

// Neither rehashes nor relinks: an entry already in a chain stays in its old bucket, where a
// search for the new name may not look.
void _ui_name_hash_set_entry(ui_name_hash_entry_t* entry, int32_t value, const char* name)
{
    entry->name = name;
    entry->length = static_cast<int64_t>(std::strlen(name));
    entry->value = value;
}

// ---- The entry pool ---------------------------------------------------------------

int _ui_name_hash_add_block()
{
    const int32_t count = s_blocks == nullptr ? FIRST_BLOCK_ENTRIES : LATER_BLOCK_ENTRIES;
    auto* block = static_cast<PoolBlock*>(getmem_null(sizeof(PoolBlock)));
    if (block == nullptr)
        return -1;
    block->entries =
        static_cast<ui_name_hash_entry_t*>(getmem_null(sizeof(ui_name_hash_entry_t) * static_cast<size_t>(count)));
    if (block->entries == nullptr) {
        freemem(block);
        return -1;
    }
    block->count = count;
    // Linked only once both allocations have succeeded, so a failure leaves the pool unchanged.
    block->next = s_blocks;
    s_blocks = block;
    // Pushed from last to first, so the entries are handed out in array order. Each push also
    // raises s_free_count, which is why only s_total is adjusted below.
    for (int32_t i = count - 1; i >= 0; --i)
        _ui_name_hash_free_entry(&block->entries[i]);
    s_total += count;
    return 0;
}

ui_name_hash_entry_t* _ui_name_hash_alloc_entry()
{
    if (s_free == nullptr && _ui_name_hash_add_block() == -1)
        return nullptr;
    ui_name_hash_entry_t* entry = s_free;
    s_free = entry->next;
    --s_free_count;
    entry->next = nullptr;
    return entry;
}

// Does not unlink the entry from a bucket; the caller must do that first, or the chain would run
// on into the free list. The length and value keep their old contents.
void _ui_name_hash_free_entry(ui_name_hash_entry_t* entry)
{
    entry->next = s_free;
    entry->name = nullptr;
    s_free = entry;
    ++s_free_count;
}

// The difference of the two counts is the number of entries in use across all tables.
void _ui_name_hash_pool_counts(int32_t* total, int32_t* free_entries)
{
    *total = s_total;
    *free_entries = s_free_count;
}
