// This module implements the chapter key table, fresh chapter keys and the
// table key setting. The table key is read once and kept only in this
// module's memory; nothing here prints a key.
#include "coretools/ugc/ugc_keys.h"

#include "platform/plat_random.h"
#include "platform/plat_registry.h"
#include "zarevud/rtlcore/memmgr.h"

#include <cstring>

namespace {

// Leaves Unread once and never returns to it. Missing is remembered like Present, so a setting
// added later is not noticed until the process restarts.
enum class TableKey { Unread, Missing, Present };

TableKey s_table_key_state = TableKey::Unread;
unsigned char s_table_key[UGC_TABLE_KEY_BYTES];

// Stops counting at 35, so an overlong tag is recognised without reading on to its end. Callers
// treat any result above UGC_KEY_TAG_LENGTH as invalid.
int32_t tag_length(const char16_t* tag)
{
    int32_t length = 0;
    while (length <= UGC_KEY_TAG_LENGTH && tag[length] != 0)
        ++length;
    return length;
}

// Orders by plain code unit value, without regard to locale or case. Entries must be sorted by
// this same order or the binary search in find will miss them.
int compare_tags(const char16_t* left, const char16_t* right)
{
    for (;; ++left, ++right) {
        if (*left != *right)
            return *left < *right ? -1 : 1;
        if (*left == 0)
            return 0;
    }
}

// The entry's index when found; otherwise -(insertion point) - 1.
int32_t find(const ugc_key_table* table, const char16_t* tag)
{
    int32_t low = 0;
    int32_t high = table->count - 1;
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        const int order = compare_tags(table->entries[middle].tag, tag);
        if (order == 0)
            return middle;
        if (order < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    // The extra -1 keeps insertion at index 0 apart from a hit at index 0. With entries "A" and
    // "C", searching "B" ends with low at 1 and returns -2, which ugc_keytable_add turns back into
    // 1.
    return -low - 1;
}

void read_table_key()
{
    // Set before anything can fail, so each way out that does not store a key leaves the state at
    // Missing.
    s_table_key_state = TableKey::Missing;
    PlatHKey key = nullptr;
    if (plat_reg_open_key_ex_a(PLAT_HKEY_LOCAL_MACHINE, UGC_TABLE_KEY_PATH, 0, PLAT_KEY_QUERY_VALUE, &key) != 0)
        return;
    uint32_t type = 0;
    uint8_t value[UGC_TABLE_KEY_BYTES];
    uint32_t size = sizeof value;
    // The size goes in as the buffer's capacity and comes back as the value's length, so a shorter
    // value is refused here instead of being used with leftover bytes.
    if (plat_reg_query_value_ex_a(key, UGC_TABLE_KEY_VALUE, nullptr, &type, value, &size) == 0 &&
        type == PLAT_REG_BINARY && size == UGC_TABLE_KEY_BYTES) {
        std::memcpy(s_table_key, value, sizeof s_table_key);
        s_table_key_state = TableKey::Present;
    }
    std::memset(value, 0, sizeof value);
    plat_reg_close_key(key);
}

} // namespace

ugc_key_table* ugc_keytable_make()
{
    return static_cast<ugc_key_table*>(getmem_null(sizeof(ugc_key_table)));
}

void ugc_keytable_free(ugc_key_table** table)
{
    if (table == nullptr || *table == nullptr)
        return;
    // The entries go first because they are reachable only through the table. Clearing the
    // caller's pointer afterwards makes a repeated call harmless.
    freemem((*table)->entries);
    freemem(*table);
    *table = nullptr;
}

int32_t ugc_keytable_add(ugc_key_table* table, const char16_t* tag, const unsigned char key[UGC_CHAPTER_KEY_BYTES])
{
    if (table == nullptr || tag == nullptr || key == nullptr)
        return 92;
    const int32_t length = tag_length(tag);
    if (length == 0 || length > UGC_KEY_TAG_LENGTH)
        return 92;
    int32_t at = find(table, tag);
    // Replacing overwrites only the key bytes; count and order stay as they are.
    if (at >= 0) {
        std::memcpy(table->entries[at].key, key, UGC_CHAPTER_KEY_BYTES);
        return 101;
    }
    at = -at - 1;
    if (table->count == table->capacity) {
        // Capacity goes 16, 32, 64 and so on. The larger array is obtained before the old one is
        // touched, so a return of 26 leaves the table as it was.
        const int32_t capacity = table->capacity == 0 ? 16 : table->capacity * 2;
        auto* grown = static_cast<ugc_key_entry*>(getmem_null(sizeof(ugc_key_entry) * static_cast<size_t>(capacity)));
        if (grown == nullptr)
            return 26;
        if (table->count > 0)
            std::memcpy(grown, table->entries, sizeof(ugc_key_entry) * static_cast<size_t>(table->count));
        freemem(table->entries);
        table->entries = grown;
        table->capacity = capacity;
    }
    // Opens a gap at the insertion point to keep the array sorted. The ranges overlap, so memmove
    // is required; inserting at the end moves zero entries.
    std::memmove(table->entries + at + 1, table->entries + at,
                 sizeof(ugc_key_entry) * static_cast<size_t>(table->count - at));
    ugc_key_entry& entry = table->entries[at];
    // The slot may still hold the entry that was just moved up. Clearing it also supplies the
    // tag's terminator, since only the characters themselves are copied below.
    std::memset(&entry, 0, sizeof entry);
    std::memcpy(entry.tag, tag, sizeof(char16_t) * static_cast<size_t>(length));
    std::memcpy(entry.key, key, UGC_CHAPTER_KEY_BYTES);
    ++table->count;
    return 0;
}

int32_t ugc_keytable_get(const ugc_key_table* table, const char16_t* tag, unsigned char key[UGC_CHAPTER_KEY_BYTES])
{
    // An overlong tag cannot be in the table, so it counts as not found rather than as an error.
    if (table == nullptr || tag == nullptr || key == nullptr || tag_length(tag) > UGC_KEY_TAG_LENGTH)
        return 0;
    const int32_t at = find(table, tag);
    if (at < 0)
        return 0;
    std::memcpy(key, table->entries[at].key, UGC_CHAPTER_KEY_BYTES);
    return 1;
}

// The buffer holds a usable key only when 0 is returned.
int32_t ugc_new_chapter_key(unsigned char key[UGC_CHAPTER_KEY_BYTES])
{
    return plat_random_bytes(key, UGC_CHAPTER_KEY_BYTES) ? 0 : -1;
}

int32_t ugc_table_key(unsigned char key[UGC_TABLE_KEY_BYTES])
{
    // Only the first call goes to the registry; later ones answer from the remembered state. When
    // the result is 0 the caller's buffer is left untouched.
    if (s_table_key_state == TableKey::Unread)
        read_table_key();
    if (s_table_key_state != TableKey::Present)
        return 0;
    std::memcpy(key, s_table_key, UGC_TABLE_KEY_BYTES);
    return 1;
}
