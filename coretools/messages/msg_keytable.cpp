// The message key table: fuzzy key hash and equality, placing keys with
// duplicate reports and growth, and resizing.
#include "coretools/messages/msg_keytable.h"

#include "coretools/messages/internal/msg_internal.h"

#include "coretools/services/ct_case.h"
#include "coretools/services/ct_console.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_printf.h"
#include "coretools/services/ct_wstr.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

constexpr int32_t FIRST_PROBE_LIMIT = 8;
constexpr double GROWTH = 1.618033;
constexpr int32_t SMALLEST_TABLE = 8;

msg_table_entry* s_table = nullptr;
// A probe compares signatures first: the signature of the normalised key
// (what msg_key_equal compares), kept per slot with the key it was made of.
struct SlotSignature {
    const char16_t* key;
    uint32_t value;
};
SlotSignature* s_signatures = nullptr;

// The key hash of the format clusters badly (a large table's keys sit in a
// third of its slots), so probing runs long. Lookups go through an index
// instead, made over the table once it has stood unchanged for a few
// lookups: its entries map the signature of each stored key to its slot,
// and every slot knows how many occupied slots end at it, which tells
// whether a probe from a key's home would reach it before a free slot. The
// slots themselves stay where the files put them. Any change of the table
// starts a new generation, which the index must be made again for.
struct IndexEntry {
    uint32_t signature;
    int32_t slot; // -1: a free entry
};
struct KeyIndex {
    uint32_t mask; // entries - 1
    IndexEntry* entries;
    int32_t* run; // per slot: occupied slots in a row ending at it
};
KeyIndex s_index{};
// The generation the index was made for (0: none), published once the
// index is whole; lookups on other threads may meet the first one that
// makes it, so making it is serialised.
std::atomic<uint32_t> s_index_generation{0};
std::mutex s_index_mutex;
// Lookups since the table last changed: the index is made at this many, so
// that lookups between the additions of a load do not make it each time.
constexpr int32_t INDEX_AFTER_LOOKUPS = 16;
std::atomic<int32_t> s_lookups_since_change{0};
uint32_t s_generation = 1;
void free_index();

void table_changed()
{
    if (++s_generation == 0)
        s_generation = 1;
    s_lookups_since_change = 0;
}
int32_t s_size = 0;
int32_t s_probe_limit = FIRST_PROBE_LIMIT;
int32_t s_estimated_lines = 0;
int32_t s_estimated_strings = 0;
int32_t s_dup_is_fatal = 0;

// Keys are mostly ASCII: their letters and digits are told and lower-cased
// through a table, the rest through the character tables. 0: neither a
// letter nor a digit.
constexpr auto ASCII_FOLDED = [] {
    std::array<char16_t, 128> folded{};
    for (char16_t c = u'0'; c <= u'9'; ++c)
        folded[c] = c;
    for (char16_t c = u'a'; c <= u'z'; ++c) {
        folded[c] = c;
        folded[c - u'a' + u'A'] = c;
    }
    return folded;
}();

inline char16_t fold(char16_t c)
{
    if (c < 0x80)
        return ASCII_FOLDED[c];
    return btk_iswalnum(c) != 0 ? ct_towlower(c) : char16_t{0};
}

// Formats a report line into a wide buffer sized for the key's 4095 units.
void append_formatted(const char* format, int32_t line, const char16_t* file, const char16_t* key)
{
    constexpr int32_t ROOM = 4096 + 2 * 260 + 80;
    char16_t text[ROOM];
    if (ct_wcslen(file) >= 260 || ct_wcslen(key) >= 4096)
        return;
    ct_swprintf(text, format, line, file, key);
    msg_append_error(text);
    msg_error_file_close();
}

// The key hash passes over a '%' and the unit after it, and after a digit
// one more unless that ends the key: the units it passes over after p.
inline int32_t hash_skips(const char16_t* p)
{
    return msg_is_digit(p[1]) && p[2] != 0 ? 2 : 1;
}

constexpr uint32_t FNV_OFFSET = 2166136261u;
constexpr uint32_t FNV_PRIME = 16777619u;
// The letters and digits of a key a digest keeps for comparing; longer
// keys are compared with both of them walked.
constexpr int32_t DIGEST_UNITS = 128;

// What a lookup needs of its key, taken in one walk: its home slot (what
// msg_key_hash answers), its signature (FNV-1a over what equality compares:
// the lower-cased letters and digits outside "%<digit>"; 0 for a key
// without any, which is equal only to an identical key) and those letters
// and digits themselves.
struct KeyDigest {
    int32_t home;
    uint32_t signature;
    int32_t length; // letters and digits compared, also past DIGEST_UNITS
    char16_t units[DIGEST_UNITS];
};

void digest(const char16_t* key, KeyDigest& out)
{
    uint32_t sum = 0;
    uint32_t weight = 11;
    int32_t hash_skip = 0;
    uint32_t value = FNV_OFFSET;
    int32_t length = 0;
    bool digit_skip = false; // the digit of a "%<digit>"
    const char16_t* p = key;
    // Up to the first '%' every letter and digit counts for both.
    for (; *p != 0 && *p != u'%'; ++p) {
        const char16_t folded = fold(*p);
        if (folded == 0)
            continue;
        weight += 7;
        sum += weight * folded;
        value = (value ^ folded) * FNV_PRIME;
        if (length < DIGEST_UNITS)
            out.units[length] = folded;
        ++length;
    }
    // From there on the hash and equality pass over different units.
    for (; *p != 0; ++p) {
        const char16_t c = *p;
        const char16_t folded = fold(c);
        if (hash_skip > 0) {
            --hash_skip;
        } else if (c == u'%') {
            hash_skip = hash_skips(p);
        } else if (folded != 0) {
            weight += 7;
            sum += weight * folded;
        }
        if (digit_skip) {
            digit_skip = false;
        } else if (c == u'%') {
            digit_skip = msg_is_digit(p[1]);
        } else if (folded != 0) {
            value = (value ^ folded) * FNV_PRIME;
            if (length < DIGEST_UNITS)
                out.units[length] = folded;
            ++length;
        }
    }
    out.home = s_size > 0 ? static_cast<int32_t>(sum % static_cast<uint32_t>(s_size)) : 0;
    out.signature = length > 0 ? (value | 1u) : 0u;
    out.length = length;
}

// The next letter or digit equality compares at or after p, lower-cased,
// with p moved past it; 0 at the end of the key.
char16_t next_compared(const char16_t*& p)
{
    for (; *p != 0; ++p) {
        if (*p == u'%' && msg_is_digit(p[1])) {
            ++p;
            continue;
        }
        if (const char16_t folded = fold(*p); folded != 0) {
            ++p;
            return folded;
        }
    }
    return 0;
}

// Whether the stored key (without its "%C" and classification) equals the
// key the digest was made of (body), as msg_key_equal tells.
bool stored_key_equals(const char16_t* stored, const KeyDigest& wanted, const char16_t* body)
{
    if (wanted.length == 0 || wanted.length > DIGEST_UNITS)
        return msg_key_equal(stored, body) != 0;
    // next_compared's walk, kept in this loop: it runs for every key a
    // lookup or a placement meets.
    int32_t at = 0;
    for (const char16_t* p = stored; *p != 0; ++p) {
        if (*p == u'%' && msg_is_digit(p[1])) {
            ++p;
            continue;
        }
        const char16_t folded = fold(*p);
        if (folded == 0)
            continue;
        if (at == wanted.length || wanted.units[at] != folded)
            return false;
        ++at;
    }
    return at == wanted.length;
}

// A key's signature, as its digest gives it.
uint32_t signature(const char16_t* key)
{
    KeyDigest made;
    digest(key, made);
    return made.signature;
}

// The signature of the key in a used slot, kept with the key it was made of.
uint32_t slot_signature(int32_t slot)
{
    SlotSignature& stored = s_signatures[slot];
    if (stored.key != s_table[slot].key) {
        stored.key = s_table[slot].key;
        stored.value = signature(msg_key_body(stored.key));
    }
    return stored.value;
}

int32_t grown_size(int32_t size)
{
    const int32_t grown = static_cast<int32_t>(size * GROWTH);
    return grown > size ? grown : size + SMALLEST_TABLE;
}

} // namespace

msg_table_entry* msg_key_table()
{
    return s_table;
}

int32_t msg_key_table_size()
{
    return s_size;
}

int32_t msg_table_probe_limit()
{
    return s_probe_limit;
}

void msg_key_table_changed()
{
    table_changed();
}

void msg_table_clear()
{
    table_changed();
    freemem(s_table);
    freemem(s_signatures);
    s_signatures = nullptr;
    free_index();
    s_table = nullptr;
    s_size = 0;
    s_probe_limit = FIRST_PROBE_LIMIT;
}

void msg_table_set_estimate(int32_t source_lines, int32_t compiled_strings)
{
    s_estimated_lines = source_lines;
    s_estimated_strings = compiled_strings;
}

void msg_set_dup_is_fatal(int32_t on)
{
    s_dup_is_fatal = on;
}

const char16_t* msg_key_body(const char16_t* key)
{
    if (key != nullptr && key[0] == u'%' && key[1] == u'C' && key[2] != 0)
        return key + 3;
    return key;
}

int32_t msg_key_hash(const char16_t* key)
{
    if (s_size == 0) {
        if (run_mode_is(1))
            dbg_fatal_abort();
        return 0;
    }
    uint32_t sum = 0;
    uint32_t weight = 11;
    int32_t skip = 0;
    for (const char16_t* c = key; *c != 0; ++c) {
        if (skip > 0) {
            --skip;
        } else if (*c == u'%') {
            skip = hash_skips(c);
        } else if (const char16_t folded = fold(*c); folded != 0) {
            weight += 7;
            sum += weight * folded;
        }
    }
    return static_cast<int32_t>(sum % static_cast<uint32_t>(s_size));
}

int32_t msg_key_equal(const char16_t* first, const char16_t* second)
{
    const char16_t* a = first;
    const char16_t* b = second;
    bool compared = false;
    for (;;) {
        const char16_t unit = next_compared(a);
        if (next_compared(b) != unit)
            return 0;
        if (unit == 0)
            break;
        compared = true;
    }
    return compared ? 1 : ct_wcscmp(first, second) == 0;
}

void msg_table_resize(int32_t size)
{
    table_changed();
    msg_table_entry* old = s_table;
    const int32_t old_size = s_size;
    int32_t used = 0;
    for (int32_t i = 0; i < old_size; ++i)
        if (old[i].key != nullptr)
            ++used;
    if (size <= used)
        size = used + 1;
    msg_table_entry* table = static_cast<msg_table_entry*>(getmem(sizeof(msg_table_entry) * static_cast<size_t>(size)));
    SlotSignature* signatures =
        static_cast<SlotSignature*>(getmem(sizeof(SlotSignature) * static_cast<size_t>(size)));
    if (table == nullptr || signatures == nullptr) {
        freemem(table);
        freemem(signatures);
        return;
    }
    freemem(s_signatures);
    s_signatures = signatures;
    s_table = table;
    s_size = size;
    for (int32_t i = 0; i < old_size; ++i) {
        if (old[i].key == nullptr)
            continue;
        int32_t slot = msg_key_hash(msg_key_body(old[i].key));
        while (s_table[slot].key != nullptr)
            slot = (slot + 1) % s_size;
        s_table[slot] = old[i];
    }
    freemem(old);
}

int32_t msg_getplace(const char16_t* key, const char16_t* file, int32_t line)
{
    table_changed(); // the caller stores at the slot returned
    const char16_t* body = msg_key_body(key);
    if (s_size < 1)
        msg_table_resize(SMALLEST_TABLE);
    KeyDigest wanted;
    for (;;) {
        digest(body, wanted); // the home moves with the table's size
        int32_t slot = wanted.home;
        int32_t steps = 0;
        bool grow = false;
        while (s_table[slot].key != nullptr) {
            if (slot_signature(slot) == wanted.signature &&
                stored_key_equals(msg_key_body(s_table[slot].key), wanted, body)) {
                if (s_dup_is_fatal) {
                    console_printf("Duplicate message in file %ws\n", file != nullptr ? file : u"");
                    console_printf("  %ws\n", key);
                    dbg_err_crash("msg_getplace", "Duplicate message");
                } else if (!is_normal_run_mode()) {
                    console_printf("Duplicate message: '%ws'\n", key);
                    append_formatted("\nDuplicate Message: on line %d in file %ws\n  %ws\n", line,
                                     file != nullptr ? file : u"", key);
                }
            }
            slot = (slot + 1) % s_size;
            ++steps;
            // Long probing grows a table below the estimate; a full circle
            // grows it whatever the estimate says.
            if (steps >= s_size ||
                (steps == s_probe_limit && s_size < 2 * (s_estimated_lines / 4 + s_estimated_strings))) {
                grow = true;
                break;
            }
        }
        if (!grow)
            return slot;
        msg_table_resize(grown_size(s_size));
        ++s_probe_limit;
    }
}

namespace {

// The slot a probe from the key's home finds, slot by slot; -1 when none.
int32_t probe(const char16_t* body)
{
    KeyDigest wanted;
    digest(body, wanted);
    int32_t slot = wanted.home;
    // One full circle at most: a full table has no free slot to stop at.
    for (int32_t step = 0; step < s_size && s_table[slot].key != nullptr; ++step, slot = (slot + 1) % s_size) {
        if (slot_signature(slot) == wanted.signature &&
            stored_key_equals(msg_key_body(s_table[slot].key), wanted, body))
            return slot;
    }
    return -1;
}

void free_index()
{
    freemem_and_null(&s_index.entries);
    freemem_and_null(&s_index.run);
    s_index_generation.store(0, std::memory_order_release);
}

// Spreads a signature over the index (signatures are FNV values, whose low
// bits alone repeat too often).
uint32_t spread(uint32_t signature)
{
    return (signature ^ (signature >> 15)) * 0x2c1b3c6du;
}

// Makes the index over the current table; false when memory is short.
bool make_index()
{
    free_index();
    int32_t used = 0;
    for (int32_t i = 0; i < s_size; ++i)
        if (s_table[i].key != nullptr)
            ++used;
    uint32_t capacity = 16;
    while (capacity < static_cast<uint32_t>(used) * 2 + 2)
        capacity *= 2;
    s_index.entries = static_cast<IndexEntry*>(getmem(sizeof(IndexEntry) * capacity));
    s_index.run = static_cast<int32_t*>(getmem(sizeof(int32_t) * static_cast<size_t>(s_size)));
    if (s_index.entries == nullptr || s_index.run == nullptr) {
        free_index();
        return false;
    }
    s_index.mask = capacity - 1;
    for (uint32_t i = 0; i < capacity; ++i)
        s_index.entries[i].slot = -1;
    for (int32_t slot = 0; slot < s_size; ++slot) {
        if (s_table[slot].key == nullptr)
            continue;
        const uint32_t value = signature(msg_key_body(s_table[slot].key));
        uint32_t at = spread(value) & s_index.mask;
        while (s_index.entries[at].slot >= 0)
            at = (at + 1) & s_index.mask;
        s_index.entries[at] = IndexEntry{value, slot};
    }
    // Runs of occupied slots, counted round the end of the table: first
    // from the slot after a free one (none: the table is full), then the
    // slots before it, which continue the run that ends the table.
    int32_t start = 0;
    while (start < s_size && s_table[start].key != nullptr)
        ++start;
    if (start == s_size) {
        for (int32_t slot = 0; slot < s_size; ++slot)
            s_index.run[slot] = s_size;
    } else {
        int32_t length = 0;
        for (int32_t step = 1; step <= s_size; ++step) {
            const int32_t slot = (start + step) % s_size;
            length = s_table[slot].key != nullptr ? length + 1 : 0;
            s_index.run[slot] = length;
        }
    }
    s_index_generation.store(s_generation, std::memory_order_release);
    return true;
}

// What probe(body) answers, through the index: of the slots holding a key
// equal to body, the one nearest after its home in probing order, when the
// slots from the home up to it are all occupied.
int32_t find_indexed(const char16_t* body)
{
    KeyDigest wanted;
    digest(body, wanted);
    int32_t best = -1;
    int32_t best_distance = s_size;
    for (uint32_t at = spread(wanted.signature) & s_index.mask; s_index.entries[at].slot >= 0;
         at = (at + 1) & s_index.mask) {
        const IndexEntry& entry = s_index.entries[at];
        if (entry.signature != wanted.signature)
            continue;
        const int32_t distance = (entry.slot - wanted.home + s_size) % s_size;
        if (distance < best_distance && stored_key_equals(msg_key_body(s_table[entry.slot].key), wanted, body)) {
            best = entry.slot;
            best_distance = distance;
        }
    }
    return best >= 0 && s_index.run[best] > best_distance ? best : -1;
}

} // namespace

int32_t msg_key_table_find(const char16_t* key)
{
    if (s_size == 0 || key == nullptr)
        return -1;
    const char16_t* body = msg_key_body(key);
    if (s_index_generation.load(std::memory_order_acquire) != s_generation) {
        if (s_lookups_since_change.fetch_add(1, std::memory_order_relaxed) < INDEX_AFTER_LOOKUPS)
            return probe(body);
        const std::lock_guard<std::mutex> lock(s_index_mutex);
        if (s_index_generation.load(std::memory_order_relaxed) != s_generation && !make_index())
            return probe(body);
    }
    return find_indexed(body);
}
