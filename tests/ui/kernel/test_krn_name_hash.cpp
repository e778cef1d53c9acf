// Name hashes: bucket numbers, newest-first lookups, removal by name and
// value, the reports of misses and leftovers, and the pooled entries.
#include "ui/kernel/krn_name_hash.h"

#include "tests/ui/kernel/kernel_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The expected buckets agree with folding each signed byte in as (h * 64 + byte) % count on
// unsigned 32-bit values. For "ab" that is 97 * 64 + 98 = 6306, and 6306 % 509 = 198. For
// "\xc3\xa9" the first byte is -61, which leaves 294 after wrapping, and 294 * 64 - 87 = 18729
// gives 405. Read as unsigned bytes, the same name would land in 433.
TEST(NameHash, BucketsFollowTheSignedByteSum)
{
    struct Case {
        const char* name;
        int64_t limit;
        uint32_t count;
        uint32_t bucket;
        int64_t hashed;
    };
    const Case cases[] = {
        {"ab", UI_NAME_HASH_WHOLE_NAME, 509, 198, 2},
        {"UI Desktop", UI_NAME_HASH_WHOLE_NAME, 127, 61, 10},
        {"\xc3\xa9", UI_NAME_HASH_WHOLE_NAME, 509, 405, 2},
        {"abc", 2, 509, 198, 2}, // the limit stops before the NUL
        {"", UI_NAME_HASH_WHOLE_NAME, 509, 0, 0},
    };
    for (const Case& c : cases) {
        // The length goes in as the limit and comes back as the number of bytes hashed, so each
        // case needs its own copy.
        int64_t length = c.limit;
        EXPECT_EQ(_ui_name_hash_index(c.name, &length, c.count), c.bucket) << c.name;
        EXPECT_EQ(length, c.hashed) << c.name;
    }
}

// Two entries share one name and differ in value only, so the lookups show which of them is in
// front and the removals show that the value picks the entry.
TEST_F(KernelTest, EqualNamesAreFoundNewestFirstAndRemovedByValue)
{
    ui_name_hash_t* table = _ui_name_hash_create(UI_DEVICE_HASH_BUCKETS);
    ASSERT_NE(table, nullptr);
    // Distinct buffers: the hash compares bytes, never pointers.
    const std::string first = "button";
    const std::string second = "button";
    ASSERT_EQ(_ui_name_hash_insert(table, first.c_str(), 11), 0);
    ASSERT_EQ(_ui_name_hash_insert(table, second.c_str(), 22), 0);
    EXPECT_EQ(_ui_name_hash_find_entry(table, "button", UI_NAME_HASH_WHOLE_NAME), 22u);
    // A shorter name does not match as a prefix, while a limit of 6 cuts "buttons" down to
    // "button" and finds the entry.
    EXPECT_EQ(_ui_name_hash_find_entry(table, "butto", UI_NAME_HASH_WHOLE_NAME), DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_name_hash_find_entry(table, "buttons", 6), 22u);

    // The older entry, 11, goes first although 22 is in front of it, so removal cannot simply take
    // the first entry with an equal name.
    EXPECT_EQ(_ui_name_hash_remove(table, "button", 11), 0);
    EXPECT_EQ(_ui_name_hash_find_entry(table, "button", UI_NAME_HASH_WHOLE_NAME), 22u);
    testing::internal::CaptureStderr();
    // The name is still present with value 22, yet removing 11 again must fail, print a report and
    // leave 22 in place.
    EXPECT_EQ(_ui_name_hash_remove(table, "button", 11), -1);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("_ui_name_hash_remove: Could not find entry <button> on hash table"), std::string::npos)
        << printed;
    EXPECT_EQ(_ui_name_hash_find_entry(table, "button", UI_NAME_HASH_WHOLE_NAME), 22u);
    EXPECT_EQ(_ui_name_hash_remove(table, "button", 22), 0);
    EXPECT_EQ(_ui_name_hash_find_entry(table, "button", UI_NAME_HASH_WHOLE_NAME), DB_HANDLE_ERROR);
    // Delete takes the address of the pointer and clears it, which is what makes a repeated delete
    // harmless.
    EXPECT_EQ(_ui_name_hash_delete(&table, 1), 0);
    EXPECT_EQ(table, nullptr);
}

// The note needs both conditions, a miss and a byte above 0x7f in the name. A high-byte name that
// is found and a plain name that is missed both stay silent.
TEST_F(KernelTest, AMissOnAHighByteNameIsNotedAndLeftoversAreReportedOnDelete)
{
    ui_name_hash_t* table = _ui_name_hash_create(UI_DEVICE_HASH_BUCKETS);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(_ui_name_hash_insert(table, "caf\xc3\xa9", 5), 0);
    ASSERT_EQ(_ui_name_hash_insert(table, "menu", 6), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_name_hash_find_entry(table, "caf\xc3\xa9", UI_NAME_HASH_WHOLE_NAME), 5u);
    EXPECT_EQ(_ui_name_hash_find_entry(table, "plain", UI_NAME_HASH_WHOLE_NAME), DB_HANDLE_ERROR);
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed.find("Potential for uninitialized memory"), std::string::npos) << printed;

    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_name_hash_find_entry(table, "th\xc3\xa9", UI_NAME_HASH_WHOLE_NAME), DB_HANDLE_ERROR);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("_ui_name_hash_entry_from_name: Potential for uninitialized memory"), std::string::npos)
        << printed;

    // The counts are taken just before the delete. The two entries left in the table must come
    // back to the pool, so the free count rises by exactly 2.
    int32_t total = 0;
    int32_t free_before = 0;
    _ui_name_hash_pool_counts(&total, &free_before);
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_name_hash_delete(&table, 1), 0);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("_ui_name_hash_delete: Entry 'caf\xc3\xa9' still on hash queue"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("_ui_name_hash_delete: Entry 'menu' still on hash queue"), std::string::npos) << printed;
    int32_t free_after = 0;
    _ui_name_hash_pool_counts(&total, &free_after);
    EXPECT_EQ(free_after, free_before + 2);
    EXPECT_EQ(_ui_name_hash_delete(&table, 1), 0); // a cleared pointer does nothing
    EXPECT_EQ(_ui_name_hash_delete(nullptr, 1), 0);
}

// The test checks growth relative to the pool's current state, because earlier tests in the same
// process may already have made it grow.
TEST(NameHash, ThePoolGrowsByFiveHundredThenTwoHundredFifty)
{
    int32_t total = 0;
    int32_t free_entries = 0;
    std::vector<ui_name_hash_entry_t*> taken;
    _ui_name_hash_pool_counts(&total, &free_entries);
    // The pool lasts as long as the process: entries other tables took
    // before this test stay taken.
    const int32_t held_before = total - free_entries;
    // The first block of 500 can be seen only while the pool is still empty. The allocation that
    // creates it also takes one entry, which leaves 499 free.
    if (total == 0) {
        taken.push_back(_ui_name_hash_alloc_entry());
        _ui_name_hash_pool_counts(&total, &free_entries);
        EXPECT_EQ(total, 500);
        EXPECT_EQ(free_entries, 499);
    }
    // Draining the free entries forces the next allocation to grow the pool. The counts are read
    // again on each pass, since the loop ends on them.
    while (free_entries > 0) {
        taken.push_back(_ui_name_hash_alloc_entry());
        _ui_name_hash_pool_counts(&total, &free_entries);
    }
    const int32_t full = total;
    // With nothing free, this call adds 250 entries and takes one of them, so 249 remain.
    ui_name_hash_entry_t* next = _ui_name_hash_alloc_entry();
    ASSERT_NE(next, nullptr);
    _ui_name_hash_pool_counts(&total, &free_entries);
    EXPECT_EQ(total, full + 250);
    EXPECT_EQ(free_entries, 249);
    // Each entry taken here goes back, so the number held ends where it began, though the total
    // stays larger.
    _ui_name_hash_free_entry(next);
    for (ui_name_hash_entry_t* entry : taken)
        _ui_name_hash_free_entry(entry);
    _ui_name_hash_pool_counts(&total, &free_entries);
    EXPECT_EQ(total - free_entries, held_before);
}
