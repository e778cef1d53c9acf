/*
 * Exercises a hash table whose elements hold a key area followed by a data part, with wide,
 * narrow, integer, float and raw byte keys. Nearly everything goes through bucket_hash_lookup,
 * whose last argument chooses between finding, adding, doing either, and deleting. The
 * whole-element flag given at creation decides whether the returned pointer is at the key or at
 * the data behind it. Some tests also read the bucket array directly to see how many elements
 * share a bucket. Each test builds its own tables, so they do not depend on one another's order.
 */
#include "coretools/services/ct_bucket_hash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

constexpr int32_t DATA = 8;

// The key area is 32 wide characters, or 64 bytes, so with the default flag an element starts with
// its key and its data begins at offset 64.
BucketHash* wide_table(uint32_t flags, int32_t whole = 1)
{
    return bucket_hash_create(DATA, 256, BUCKET_KEY_WIDE, nullptr, 32, whole, flags);
}

} // namespace

TEST(BucketHash, OnlyAllButTheLastCharacterChooseTheBucket)
{
    BucketHash* table = wide_table(0);
    ASSERT_NE(table, nullptr);
    // With the last character left out, a key of one character has nothing to hash, just like the
    // empty key, and lands in bucket 0.
    EXPECT_EQ(bucket_hash_bucket(table, u"A", BUCKET_KEY_WIDE), 0);
    EXPECT_EQ(bucket_hash_bucket(table, u"B", BUCKET_KEY_WIDE), 0);
    EXPECT_EQ(bucket_hash_bucket(table, u"", BUCKET_KEY_WIDE), 0);
    EXPECT_EQ(bucket_hash_bucket(table, u"AB", BUCKET_KEY_WIDE), bucket_hash_bucket(table, u"AC", BUCKET_KEY_WIDE));
    // Pearson's table: h = T[0 ^ 'A'] = T[65] = 234.
    EXPECT_EQ(bucket_hash_bucket(table, u"AB", BUCKET_KEY_WIDE), 234);
    // Narrow keys hash each byte the same way.
    BucketHash* narrow = bucket_hash_create(DATA, 256, BUCKET_KEY_NARROW, nullptr, 32, 1, 0);
    EXPECT_EQ(bucket_hash_bucket(narrow, "AB", BUCKET_KEY_NARROW), 234);

    // Both keys fall into bucket 234 because they share the prefix A, so the lookup has to tell
    // them apart by comparing the whole key.
    char* ab = static_cast<char*>(bucket_hash_lookup(table, u"AB", BUCKET_KEY_WIDE, 0, BUCKET_FIND_OR_ADD));
    char* ac = static_cast<char*>(bucket_hash_lookup(table, u"AC", BUCKET_KEY_WIDE, 0, BUCKET_FIND_OR_ADD));
    ASSERT_NE(ab, nullptr);
    ASSERT_NE(ac, nullptr);
    EXPECT_EQ(table->buckets[234].count, 2);
    ac = static_cast<char*>(bucket_hash_lookup(table, u"AC", BUCKET_KEY_WIDE, 0, BUCKET_FIND));
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(ac)), u"AC");
}

TEST(BucketHash, FoldedKeysAreStoredAndFoundInUpperCase)
{
    BucketHash* table = wide_table(BUCKET_FOLD_CASE);
    char* added = static_cast<char*>(bucket_hash_lookup(table, u"ABC", BUCKET_KEY_WIDE, 0, BUCKET_FIND_OR_ADD));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(bucket_hash_lookup(table, u"abc", BUCKET_KEY_WIDE, 0, BUCKET_FIND), added);
    char* lower = static_cast<char*>(bucket_hash_lookup(table, u"xyz", BUCKET_KEY_WIDE, 0, BUCKET_FIND_OR_ADD));
    // The key is stored in its folded form, not merely compared that way.
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(lower)), u"XYZ");

    BucketHash* plain = wide_table(0);
    bucket_hash_lookup(plain, u"ABC", BUCKET_KEY_WIDE, 0, BUCKET_FIND_OR_ADD);
    EXPECT_EQ(bucket_hash_lookup(plain, u"abc", BUCKET_KEY_WIDE, 0, BUCKET_FIND), nullptr);
}

TEST(BucketHash, AddTwiceFindsTheFirstAndDeleteEmptiesTheBucket)
{
    BucketHash* table = wide_table(0);
    char* first = static_cast<char*>(bucket_hash_lookup(table, u"KEY", BUCKET_KEY_WIDE, 0, BUCKET_ADD));
    std::memcpy(first + 64, "one", 4);
    // BUCKET_ADD does not look for an existing key, so this makes a second element with the same
    // key, and a find returns the older one.
    char* second = static_cast<char*>(bucket_hash_lookup(table, u"KEY", BUCKET_KEY_WIDE, 0, BUCKET_ADD));
    std::memcpy(second + 64, "two", 4);
    const int32_t b = bucket_hash_bucket(table, u"KEY", BUCKET_KEY_WIDE);
    EXPECT_EQ(table->buckets[b].count, 2);
    char* found = static_cast<char*>(bucket_hash_lookup(table, u"KEY", BUCKET_KEY_WIDE, 0, BUCKET_FIND));
    EXPECT_STREQ(found + 64, "one");

    // Deleting the first leaves the second; deleting the last empties the bucket.
    EXPECT_NE(bucket_hash_lookup(table, u"KEY", BUCKET_KEY_WIDE, 0, BUCKET_DELETE), nullptr);
    found = static_cast<char*>(bucket_hash_lookup(table, u"KEY", BUCKET_KEY_WIDE, 0, BUCKET_FIND));
    EXPECT_STREQ(found + 64, "two");
    // Deleting gives null when the bucket becomes empty, and also when the key was not there, as
    // the next delete shows. A null result therefore does not tell the two cases apart.
    EXPECT_EQ(bucket_hash_lookup(table, u"KEY", BUCKET_KEY_WIDE, 0, BUCKET_DELETE), nullptr);
    EXPECT_EQ(table->buckets[b].count, 0);
    EXPECT_EQ(table->buckets[b].elements, nullptr);
    EXPECT_EQ(bucket_hash_lookup(table, u"KEY", BUCKET_KEY_WIDE, 0, BUCKET_DELETE), nullptr);
    EXPECT_EQ(bucket_hash_lookup(table, u"KEY", BUCKET_KEY_WIDE, 0, BUCKET_FIND), nullptr);
}

TEST(BucketHash, NumericKeysAndTheDataPart)
{
    BucketHash* ints = bucket_hash_create(DATA, 16, BUCKET_KEY_INT32, nullptr, 0, 0, 0);
    const int32_t k300 = 300;
    // 556 is 300 + 256, so the two keys have the same low byte, 44, and differ only above it.
    const int32_t k556 = 556;
    char* a = static_cast<char*>(bucket_hash_lookup(ints, &k300, BUCKET_KEY_INT32, 0, BUCKET_FIND_OR_ADD));
    char* b = static_cast<char*>(bucket_hash_lookup(ints, &k556, BUCKET_KEY_INT32, 0, BUCKET_FIND_OR_ADD));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // With the whole-element flag 0 the pointer is the element plus the key size.
    int32_t stored = 0;
    // The 4-byte key stands directly in front of the data that the pointer refers to.
    std::memcpy(&stored, a - 4, 4);
    EXPECT_EQ(stored, 300);

    BucketHash* floats = bucket_hash_create(DATA, 16, BUCKET_KEY_FLOAT, nullptr, 0, 1, 0);
    const float nan = std::nanf("");
    const float half = 0.5f;
    EXPECT_NE(bucket_hash_lookup(floats, &nan, BUCKET_KEY_FLOAT, 0, BUCKET_FIND_OR_ADD), nullptr);
    // NaN is not equal to itself, so the element just added cannot be found again, while 0.5 is.
    EXPECT_EQ(bucket_hash_lookup(floats, &nan, BUCKET_KEY_FLOAT, 0, BUCKET_FIND), nullptr);
    void* h = bucket_hash_lookup(floats, &half, BUCKET_KEY_FLOAT, 0, BUCKET_FIND_OR_ADD);
    EXPECT_EQ(bucket_hash_lookup(floats, &half, BUCKET_KEY_FLOAT, 0, BUCKET_FIND), h);

    BucketHash* blocks = bucket_hash_create(DATA, 16, BUCKET_KEY_BYTES, nullptr, 3, 1, 0);
    // The length of 3 given at creation decides how much of the key counts. The zero in the middle
    // does not end it, and the third byte alone makes the last lookup fail.
    void* x = bucket_hash_lookup(blocks, "a\0b", BUCKET_KEY_BYTES, 0, BUCKET_FIND_OR_ADD);
    EXPECT_EQ(bucket_hash_lookup(blocks, "a\0b", BUCKET_KEY_BYTES, 0, BUCKET_FIND), x);
    EXPECT_EQ(bucket_hash_lookup(blocks, "a\0c", BUCKET_KEY_BYTES, 0, BUCKET_FIND), nullptr);
}

TEST(BucketHash, KeysBeyondTheKeyAreaOrFoldBufferAreRefused)
{
    BucketHash* table = wide_table(BUCKET_FOLD_CASE); // 64-byte key area: 31 characters
    // 31 characters and the terminator take exactly 64 bytes; one more would need 66.
    const std::u16string fits(31, u'K');
    const std::u16string too_long(32, u'K');
    EXPECT_NE(bucket_hash_lookup(table, fits.c_str(), BUCKET_KEY_WIDE, 0, BUCKET_FIND_OR_ADD), nullptr);
    EXPECT_EQ(bucket_hash_lookup(table, too_long.c_str(), BUCKET_KEY_WIDE, 0, BUCKET_FIND_OR_ADD), nullptr);
    EXPECT_EQ(bucket_hash_lookup(table, too_long.c_str(), BUCKET_KEY_WIDE, 0, BUCKET_FIND), nullptr);

    // A wide key area larger than the fold buffer: 259 characters fold, 260 do not.
    BucketHash* big = bucket_hash_create(DATA, 4, BUCKET_KEY_WIDE, nullptr, 400, 1, BUCKET_FOLD_CASE);
    EXPECT_NE(bucket_hash_lookup(big, std::u16string(259, u'a').c_str(), BUCKET_KEY_WIDE, 0, BUCKET_FIND_OR_ADD),
              nullptr);
    EXPECT_EQ(bucket_hash_lookup(big, std::u16string(260, u'a').c_str(), BUCKET_KEY_WIDE, 0, BUCKET_FIND_OR_ADD),
              nullptr);
    EXPECT_EQ(bucket_hash_lookup(nullptr, u"A", BUCKET_KEY_WIDE, 0, BUCKET_FIND), nullptr);
    EXPECT_EQ(bucket_hash_lookup(table, nullptr, BUCKET_KEY_WIDE, 0, BUCKET_FIND), nullptr);
}
