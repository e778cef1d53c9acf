// The chapter key table (sorted lookup, replacement, refused tags), fresh
// chapter keys, and the table key read from the machine's setting: present
// only as a binary value of exactly 32 bytes.
#include "coretools/ugc/ugc_keys.h"

#include "platform/plat_registry.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A key whose bytes count up from the seed, so keys with different seeds differ in their first
// byte already and a mixed-up entry is noticed.
struct Key {
    unsigned char bytes[UGC_CHAPTER_KEY_BYTES];
    explicit Key(unsigned char seed)
    {
        for (int i = 0; i < UGC_CHAPTER_KEY_BYTES; ++i)
            bytes[i] = static_cast<unsigned char>(seed + i);
    }
};

// Adding gives 0 for a new tag, 101 when the tag was there and its key is replaced, and 92 for a
// refusal. An empty tag is refused, as is one a character over the limit.
TEST(UgcKeyTable, AddsReplacesAndFindsByTag)
{
    ugc_key_table* table = ugc_keytable_make();
    ASSERT_NE(table, nullptr);
    const std::u16string longest(UGC_KEY_TAG_LENGTH, u'x');
    const std::u16string too_long(UGC_KEY_TAG_LENGTH + 1, u'x');
    struct Case {
        std::u16string tag;
        unsigned char seed;
        int32_t result;
    };
    const Case cases[] = {
        {u"LEGACY_INST", 1, 0}, {u"BODY", 2, 0}, {u"Zeta", 3, 0}, {u"ALPHA", 4, 0},
        {u"BODY", 5, 101}, // replaced
        {longest, 6, 0}, {too_long, 7, 92}, {u"", 8, 92},
    };
    for (const Case& c : cases) {
        // This key is gone after each round, so the lookups below also show that the table keeps
        // its own copy of the bytes.
        const Key key(c.seed);
        EXPECT_EQ(ugc_keytable_add(table, c.tag.c_str(), key.bytes), c.result);
    }
    // Enough entries to grow the array several times, in falling order.
    for (int i = 99; i >= 0; --i) {
        // Builds T99 down to T00, two digits each. In falling order a new tag belongs before the T
        // tags already present, so entries have to be shifted.
        const std::u16string tag = u"T" + std::u16string(1, char16_t(u'0' + i / 10)) + char16_t(u'0' + i % 10);
        const Key key(static_cast<unsigned char>(i));
        ASSERT_EQ(ugc_keytable_add(table, tag.c_str(), key.bytes), 0);
    }
    // Five of the first cases add an entry, the replacement and the two refusals add none, and the
    // loop adds 100.
    EXPECT_EQ(table->count, 105);
    // Strictly rising order also rules out duplicates. Comparison is by character code, so
    // capitals sort before small letters.
    for (int32_t i = 1; i < table->count; ++i)
        EXPECT_LT(std::u16string(table->entries[i - 1].tag), std::u16string(table->entries[i].tag));

    struct Lookup {
        std::u16string tag;
        int32_t found;
        unsigned char seed;
    };
    // A tag must match in full and in case: "body" and "BOD" do not find "BODY". BODY has seed 5,
    // from its replacement.
    const Lookup lookups[] = {
        {u"BODY", 1, 5}, {u"ALPHA", 1, 4}, {u"Zeta", 1, 3}, {longest, 1, 6}, {u"T42", 1, 42},
        {u"body", 0, 0}, {u"BOD", 0, 0}, {u"", 0, 0}, {too_long, 0, 0},
    };
    for (const Lookup& l : lookups) {
        unsigned char key[UGC_CHAPTER_KEY_BYTES];
        // A filler that none of the expected keys starts with, to show that a failed lookup leaves
        // the caller's buffer alone.
        std::memset(key, 0xEE, sizeof key);
        EXPECT_EQ(ugc_keytable_get(table, l.tag.c_str(), key), l.found);
        if (l.found) {
            EXPECT_EQ(std::memcmp(key, Key(l.seed).bytes, sizeof key), 0);
        } else {
            EXPECT_EQ(key[0], 0xEE); // untouched
        }
    }

    const Key key(9);
    EXPECT_EQ(ugc_keytable_add(nullptr, u"BODY", key.bytes), 92);
    EXPECT_EQ(ugc_keytable_add(table, nullptr, key.bytes), 92);
    EXPECT_EQ(ugc_keytable_add(table, u"BODY", nullptr), 92);
    // Freeing also clears the caller's pointer, and a second call on the cleared pointer does
    // nothing.
    ugc_keytable_free(&table);
    EXPECT_EQ(table, nullptr);
    ugc_keytable_free(&table);
}

TEST(UgcKeyTable, ChapterKeysAreFreshRandomBytes)
{
    unsigned char first[UGC_CHAPTER_KEY_BYTES] = {};
    unsigned char second[UGC_CHAPTER_KEY_BYTES] = {};
    ASSERT_EQ(ugc_new_chapter_key(first), 0);
    ASSERT_EQ(ugc_new_chapter_key(second), 0);
    EXPECT_NE(std::memcmp(first, second, sizeof first), 0);
    const unsigned char zero[UGC_CHAPTER_KEY_BYTES] = {};
    EXPECT_NE(std::memcmp(first, zero, sizeof first), 0);
}

// The table key in a child with a registry of its own holding the value
// (null: no value) of the given type and size. Exit code: 10 + the answer,
// 20 when the copied key is not the value.
int table_key_in_child(const uint8_t* value, uint32_t type, uint32_t size)
{
    // A child process is needed because the answer is kept after the first call: in one process,
    // the first case would decide all later ones. The environment changes stay in the child too.
    const ForkResult result = run_in_child([&] {
        ScratchDir dir;
        // Both directories must be set before the registry is touched, so that the value is
        // written to and read from the scratch directory.
        setenv("KVX_REGISTRY_DIR", dir.path().c_str(), 1);
        setenv("KVX_REGISTRY_MACHINE_DIR", (dir / "machine").c_str(), 1);
        if (value != nullptr) {
            PlatHKey key = nullptr;
            // Exit code 30 means the value could not be stored, which no case expects, so a broken
            // setup is not taken for a missing key.
            if (plat_reg_create_key_ex_a(PLAT_HKEY_LOCAL_MACHINE, UGC_TABLE_KEY_PATH, 0, nullptr, 0,
                                         PLAT_KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0 ||
                plat_reg_set_value_ex_a(key, UGC_TABLE_KEY_VALUE, 0, type, value, size) != 0)
                return 30;
            plat_reg_close_key(key);
        }
        unsigned char got[UGC_TABLE_KEY_BYTES] = {};
        const int32_t answer = ugc_table_key(got);
        if (answer == 1 && std::memcmp(got, value, UGC_TABLE_KEY_BYTES) != 0)
            return 20;
        // Read once: a second call answers the same without the registry.
        unsetenv("KVX_REGISTRY_DIR");
        // With the directory setting gone, a differing answer would mean the registry was read
        // again; that gives 21.
        if (ugc_table_key(got) != answer)
            return 21;
        // So 11 means the key was found and 10 that there is none.
        return 10 + answer;
    });
    return result.exit_code;
}

TEST(UgcKeyTable, TheTableKeyIsAThirtyTwoByteMachineSetting)
{
    // Forty bytes, so that the oversized case has real data to store. They run from 0x30 to 0x57,
    // all printable, and serve for the string case as well.
    uint8_t value[40];
    for (int i = 0; i < 40; ++i)
        value[i] = static_cast<uint8_t>(0x30 + i);
    struct Case {
        const uint8_t* value;
        uint32_t type;
        uint32_t size;
        int exit_code;
    };
    // One case succeeds, and the others each miss a condition: no value, too short, too long, or
    // the right size with the wrong type. A longer value is refused, not cut to 32 bytes.
    const Case cases[] = {
        {value, PLAT_REG_BINARY, 32, 11},
        {nullptr, PLAT_REG_BINARY, 0, 10},
        {value, PLAT_REG_BINARY, 16, 10},
        {value, PLAT_REG_BINARY, 40, 10},
        {value, PLAT_REG_SZ, 32, 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(table_key_in_child(c.value, c.type, c.size), c.exit_code) << c.size << " " << c.type;
}

} // namespace
