// Bucket hash tables: Pearson's byte hash picks the bucket, a linear scan
// of the bucket's array finds the key.
#include "coretools/services/ct_bucket_hash.h"

#include "coretools/services/ct_case.h"
#include "coretools/services/ct_wstr.h"
#include "zarevud/rtlcore/xar.h"

#include <cstring>

namespace {

// The permutation table published with Pearson's method (CACM 33(6), 1990).
constexpr uint8_t PEARSON[256] = {
    1,   87,  49,  12,  176, 178, 102, 166, 121, 193, 6,   84,  249, 230, 44,  163, 14,  197, 213, 181, 161, 85,
    218, 80,  64,  239, 24,  226, 236, 142, 38,  200, 110, 177, 104, 103, 141, 253, 255, 50,  77,  101, 81,  18,
    45,  96,  31,  222, 25,  107, 190, 70,  86,  237, 240, 34,  72,  242, 20,  214, 244, 227, 149, 235, 97,  234,
    57,  22,  60,  250, 82,  175, 208, 5,   127, 199, 111, 62,  135, 248, 174, 169, 211, 58,  66,  154, 106, 195,
    245, 171, 17,  187, 182, 179, 0,   243, 132, 56,  148, 75,  128, 133, 158, 100, 130, 126, 91,  13,  153, 246,
    216, 219, 119, 68,  223, 78,  83,  88,  201, 99,  122, 11,  92,  32,  136, 114, 52,  10,  138, 30,  48,  183,
    156, 35,  61,  26,  143, 74,  251, 94,  129, 162, 63,  152, 170, 7,   115, 167, 241, 206, 3,   150, 55,  59,
    151, 220, 90,  53,  23,  131, 125, 173, 15,  238, 79,  95,  89,  16,  105, 137, 225, 224, 217, 160, 37,  123,
    118, 73,  2,   157, 46,  116, 9,   145, 134, 228, 207, 212, 202, 215, 69,  229, 27,  188, 67,  124, 168, 252,
    42,  4,   29,  108, 21,  247, 19,  205, 39,  203, 233, 40,  186, 147, 198, 192, 155, 33,  164, 191, 98,  204,
    165, 180, 117, 76,  140, 36,  210, 172, 41,  54,  159, 8,   185, 232, 113, 196, 231, 47,  146, 120, 51,  65,
    28,  144, 254, 221, 93,  189, 194, 139, 112, 43,  71,  109, 184, 209,
};

// A narrow key may grow when folded in UTF-8; this is room for the worst case.
constexpr int32_t NARROW_FOLD_ROOM = BUCKET_FOLD_BYTES * 4;

bool is_string_key(int32_t key_type)
{
    return key_type == BUCKET_KEY_WIDE || key_type == BUCKET_KEY_NARROW;
}

// Whether a string key, terminator included, fits limit bytes.
bool string_fits(const void* key, int32_t key_type, int32_t limit)
{
    // The limit is in bytes, so a wide key area of 8 bytes takes three characters and the
    // terminator. No character beyond the limit is read.
    if (key_type == BUCKET_KEY_WIDE) {
        const char16_t* text = static_cast<const char16_t*>(key);
        for (int32_t n = 0; n < limit / 2; ++n)
            if (text[n] == 0)
                return true;
        return false;
    }
    return memchr(key, 0, static_cast<size_t>(limit)) != nullptr;
}

char* element_at(const BucketHashBucket* bucket, int32_t element_size, int32_t index)
{
    // The index is widened first so that the product cannot overflow 32 bits.
    return static_cast<char*>(bucket->elements) + static_cast<int64_t>(index) * element_size;
}

} // namespace

void* bucket_hash_default_alloc(int32_t element_size, BucketHashBucket* bucket, int32_t action, int32_t index)
{
    if (action == BUCKET_ALLOC_APPEND) {
        void* element = xar_alloc_or_extend(&bucket->elements, 1, element_size, 1);
        // An append counts the new element here, while a removal is counted by bucket_hash_lookup.
        // A caller's own allocator must split the work the same way, or count drifts from the
        // array.
        if (element != nullptr)
            ++bucket->count;
        return element;
    }
    if (action == BUCKET_ALLOC_REMOVE && bucket->elements != nullptr && index >= 0 &&
        index < xar_count(&bucket->elements)) {
        // Later elements move down one place, so pointers to them from earlier lookups no longer
        // name the same element.
        xar_remove(&bucket->elements, index, 1, nullptr);
        if (xar_count(&bucket->elements) == 0)
            xar_free(&bucket->elements);
        return bucket->elements;
    }
    return nullptr;
}

BucketHash* bucket_hash_create(int32_t data_size, int32_t bucket_count, int32_t key_type, BucketHashAllocFn* alloc,
                               int32_t key_length, int32_t whole_element, uint32_t flags)
{
    // key_length counts characters for wide keys and bytes for narrow and byte keys, terminator
    // included for strings; the 4-byte types ignore it. A wide key_length of 16 gives a 32-byte
    // key area.
    int32_t key_size = 0;
    switch (key_type) {
    case BUCKET_KEY_WIDE: key_size = 2 * key_length; break;
    case BUCKET_KEY_NARROW:
    case BUCKET_KEY_BYTES: key_size = key_length; break;
    case BUCKET_KEY_INT32:
    case BUCKET_KEY_FLOAT: key_size = 4; break;
    default: return nullptr;
    }
    if (bucket_count < 1 || key_size < 1 || data_size < 0 || key_size + data_size > 0xFFFF)
        return nullptr;
    // The table record is itself a one-element growable array, so it must be released with
    // xar_free.
    BucketHash* table = static_cast<BucketHash*>(xar_alloc(1, sizeof(BucketHash), 1));
    if (table == nullptr)
        return nullptr;
    table->bucket_count = bucket_count;
    table->alloc = alloc != nullptr ? alloc : bucket_hash_default_alloc;
    table->key_size = key_size;
    table->element_size = key_size + data_size;
    table->buckets = static_cast<BucketHashBucket*>(xar_alloc(bucket_count, sizeof(BucketHashBucket), 1));
    if (table->buckets == nullptr) {
        xar_free(&table);
        return nullptr;
    }
    table->whole_element = whole_element;
    table->flags = flags;
    return table;
}

int32_t bucket_hash_bucket(const BucketHash* table, const void* key, int32_t key_type)
{
    // h is zero or a byte of the table, so buckets past index 255 are never picked. An empty or
    // one-character string leaves it at 0 and lands in bucket 0, and strings that differ only in
    // their last character share a bucket.
    uint32_t h = 0;
    if (key_type == BUCKET_KEY_WIDE) {
        const char16_t* text = static_cast<const char16_t*>(key);
        // Every character but the last takes part.
        for (int32_t i = 0; text[i] != 0 && text[i + 1] != 0; ++i)
            h = PEARSON[h ^ (text[i] & 0xFF)];
    } else if (key_type == BUCKET_KEY_NARROW) {
        const unsigned char* text = static_cast<const unsigned char*>(key);
        for (int32_t i = 0; text[i] != 0 && text[i + 1] != 0; ++i)
            h = PEARSON[h ^ text[i]];
    } else if (key_type == BUCKET_KEY_INT32 || key_type == BUCKET_KEY_FLOAT || key_type == BUCKET_KEY_BYTES) {
        const unsigned char* bytes = static_cast<const unsigned char*>(key);
        for (int32_t i = 0; i < table->key_size; ++i)
            h = PEARSON[h ^ bytes[i]];
    }
    return static_cast<int32_t>(h % static_cast<uint32_t>(table->bucket_count));
}

int32_t bucket_hash_key_equal(const BucketHash* table, const void* first, const void* second, int32_t key_type)
{
    switch (key_type) {
    case BUCKET_KEY_WIDE:
        return ct_wcscmp(static_cast<const char16_t*>(first), static_cast<const char16_t*>(second)) == 0;
    case BUCKET_KEY_NARROW:
        return strcmp(static_cast<const char*>(first), static_cast<const char*>(second)) == 0;
    case BUCKET_KEY_INT32: {
        // Elements are packed without padding, so a key may lie at an unaligned address; copying
        // it out avoids a misaligned read.
        int32_t a, b;
        memcpy(&a, first, 4);
        memcpy(&b, second, 4);
        return a == b;
    }
    case BUCKET_KEY_FLOAT: {
        float a, b;
        memcpy(&a, first, 4);
        memcpy(&b, second, 4);
        return a == b; // a NaN never matches
    }
    case BUCKET_KEY_BYTES: return memcmp(first, second, static_cast<size_t>(table->key_size)) == 0;
    default: return 0;
    }
}

// Checks no lengths: bucket_hash_lookup has already made sure that a string fits the key area.
void bucket_hash_copy_key(const BucketHash* table, void* element, const void* key, int32_t key_type)
{
    switch (key_type) {
    case BUCKET_KEY_WIDE: ct_wcscpy(static_cast<char16_t*>(element), static_cast<const char16_t*>(key)); break;
    case BUCKET_KEY_NARROW: strcpy(static_cast<char*>(element), static_cast<const char*>(key)); break;
    case BUCKET_KEY_INT32:
    case BUCKET_KEY_FLOAT: memcpy(element, key, 4); break;
    case BUCKET_KEY_BYTES: memcpy(element, key, static_cast<size_t>(table->key_size)); break;
    default: break;
    }
}

void* bucket_hash_lookup(BucketHash* table, const void* key, int32_t key_type, int32_t, int32_t mode)
{
    if (table == nullptr || key == nullptr)
        return nullptr;
    char16_t wide_fold[BUCKET_FOLD_BYTES / 2];
    char narrow_fold[NARROW_FOLD_ROOM];
    if (is_string_key(key_type)) {
        // Refused rather than overrun: the key area and the fold buffer bound a key.
        if (!string_fits(key, key_type, table->key_size))
            return nullptr;
        if (table->flags & BUCKET_FOLD_CASE) {
            if (!string_fits(key, key_type, BUCKET_FOLD_BYTES))
                return nullptr;
            if (key_type == BUCKET_KEY_WIDE) {
                const char16_t* text = static_cast<const char16_t*>(key);
                int32_t i = 0;
                // Folding maps one character to one character, so the length checks above still
                // hold for the result.
                for (; text[i] != 0; ++i)
                    wide_fold[i] = ct_towupper(text[i]);
                wide_fold[i] = 0;
                key = wide_fold;
            } else {
                ct_str_toupper(static_cast<const char*>(key), narrow_fold);
                // Folding can change the byte length of a narrow key, so the folded form is
                // measured against the key area again.
                if (!string_fits(narrow_fold, key_type, table->key_size))
                    return nullptr;
                // From here on the folded text is hashed, compared and stored, so the table holds
                // upper-case keys and keys that differ only in case meet in one bucket.
                key = narrow_fold;
            }
        }
    }
    BucketHashBucket* bucket = &table->buckets[bucket_hash_bucket(table, key, key_type)];
    // The result points at the whole element, key first, or just past the key area.
    const int32_t data_offset = table->whole_element ? 0 : table->key_size;
    // BUCKET_ADD skips the search, so it can store an equal key twice; a later find returns the
    // one with the lowest index.
    if (mode != BUCKET_ADD) {
        for (int32_t i = 0; i < bucket->count; ++i) {
            char* element = element_at(bucket, table->element_size, i);
            if (!bucket_hash_key_equal(table, element, key, key_type))
                continue;
            if (mode == BUCKET_DELETE) {
                // A delete returns what the allocator returns, not the removed data. With the
                // default allocator, null therefore does not tell a missing key apart from a
                // failed call.
                void* rest = table->alloc(table->element_size, bucket, BUCKET_ALLOC_REMOVE, i);
                // The bucket must not keep a pointer to an array that the allocator may have freed
                // with its last element.
                if (--bucket->count == 0)
                    bucket->elements = nullptr;
                return rest;
            }
            return element + data_offset;
        }
        if (mode == BUCKET_FIND || mode == BUCKET_DELETE)
            return nullptr;
    }
    // An unknown mode can still return an element found above, but it adds nothing.
    if (mode != BUCKET_FIND_OR_ADD && mode != BUCKET_ADD)
        return nullptr;
    // Appending may move the bucket's array, so pointers from earlier lookups in this bucket
    // should not be kept across an addition.
    char* element = static_cast<char*>(table->alloc(table->element_size, bucket, BUCKET_ALLOC_APPEND, 0));
    if (element == nullptr)
        return nullptr;
    bucket_hash_copy_key(table, element, key, key_type);
    return element + data_offset;
}
