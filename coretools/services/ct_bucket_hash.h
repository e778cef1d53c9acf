// A small hash table whose elements live in per-bucket growable arrays and
// carry their key inline in front of their data. Keys are wide or narrow
// strings (optionally folded to upper case), 32-bit integers, floats or
// fixed byte blocks; the caller may supply the function that grows and
// shrinks a bucket's array. Element pointers stay valid until the next
// addition to or removal from the same bucket. No locks: one thread.
#pragma once

#include <cstdint>

// Key types, the same numbers at creation and at lookup.
enum : int32_t {
    BUCKET_KEY_WIDE = 0,
    BUCKET_KEY_NARROW = 1,
    BUCKET_KEY_INT32 = 2,
    BUCKET_KEY_FLOAT = 3,
    BUCKET_KEY_BYTES = 4,
};

// Lookup modes.
enum : int32_t {
    BUCKET_FIND = 0,
    BUCKET_FIND_OR_ADD = 1,
    BUCKET_ADD = 2, // without searching: a key may then occur twice
    BUCKET_DELETE = 3,
};

// Allocation actions.
enum : int32_t {
    BUCKET_ALLOC_APPEND = 0,
    BUCKET_ALLOC_REMOVE = 1,
};

inline constexpr uint32_t BUCKET_FOLD_CASE = 0x1;
// Room of the buffer a folded key is copied to, in bytes.
inline constexpr int32_t BUCKET_FOLD_BYTES = 520;

struct BucketHashBucket {
    int32_t count;
    void* elements; // an xar of elements, null while the bucket is empty
};

// Append: adds one element at the end of the bucket's array, counts it and
// returns it (the array may move). Remove: removes the element at index
// and returns the bucket's array, null when it became empty (the count is
// the caller's to lower).
using BucketHashAllocFn = void*(int32_t element_size, BucketHashBucket* bucket, int32_t action, int32_t index);

struct BucketHash {
    int32_t bucket_count;
    BucketHashAllocFn* alloc;
    int32_t key_size; // bytes
    int32_t element_size; // key size + data size
    BucketHashBucket* buckets; // an xar of bucket_count buckets
    int32_t whole_element; // non-zero: lookups return the element, else its data part
    int32_t reserved[2];
    uint32_t flags; // BUCKET_FOLD_CASE
};

// The default allocation callback over memory-manager arrays (growth step
// 1), freeing a bucket's array with its last element.
void* bucket_hash_default_alloc(int32_t element_size, BucketHashBucket* bucket, int32_t action, int32_t index);

// A table with every bucket empty. The key size is twice the key length for
// wide strings, the key length for narrow strings and byte blocks, 4 for
// integers and floats. Null for a bucket count below 1 or a bad key type.
[[nodiscard]] BucketHash* bucket_hash_create(int32_t data_size, int32_t bucket_count, int32_t key_type,
                                             BucketHashAllocFn* alloc, int32_t key_length, int32_t whole_element,
                                             uint32_t flags);

// The element (or its data part) by mode; null for a null table or key, a
// miss in modes 0 and 3, and a string key that does not fit the key area
// (terminator included) or, when folded, the fold buffer. Mode 3 returns
// what the callback returned.
void* bucket_hash_lookup(BucketHash* table, const void* key, int32_t key_type, int32_t unused, int32_t mode);

// The bucket of a key of the table (Pearson's 8-bit hash modulo the count).
[[nodiscard]] int32_t bucket_hash_bucket(const BucketHash* table, const void* key, int32_t key_type);
[[nodiscard]] int32_t bucket_hash_key_equal(const BucketHash* table, const void* first, const void* second,
                                            int32_t key_type);
void bucket_hash_copy_key(const BucketHash* table, void* element, const void* key, int32_t key_type);
