/*
 * Exercises three growing arrays: function and data pairs, plain pointers, and module entries
 * sorted by address. The pair tests register callbacks that append to one shared string, so the
 * string shows the order in which they ran. Capacity grows in steps of eight, new room is zeroed,
 * and a request that cannot be met leaves the array as it was. Each test starts from a zeroed
 * array and frees its items at the end.
 */
#include "zarevud/rtlcore/btk_pairs.h"

#include <gtest/gtest.h>

#include <string>

#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_errors.h"

namespace {

std::string g_calls;

void record_call(void* data)
{
    g_calls += static_cast<const char*>(data);
}

// Registers a further callback while the array is being run. Its data is the array itself, so the
// push changes the count that the running loop works with.
void record_and_push(void* data)
{
    g_calls += "P";
    btk_pair_array* array = static_cast<btk_pair_array*>(data);
    // Static because the callback that reads it runs after this function has returned.
    static char late[] = "L";
    ASSERT_EQ(btk_pairs_push(array, record_call, late), E_OK);
}

} // namespace

TEST(BtkPairs, RunReverseCallsNewestFirstAndEmptiesTheArray)
{
    g_calls.clear();
    btk_pair_array array{};
    char a[] = "a", b[] = "b", c[] = "c";
    for (char* data : {a, b, c})
        ASSERT_EQ(btk_pairs_push(&array, record_call, data), E_OK);
    ASSERT_EQ(array.count, 3);
    // The first push makes room for eight pairs, so the second and third need no growth.
    EXPECT_EQ(array.capacity, 8);
    btk_pairs_run_reverse(&array);
    EXPECT_EQ(g_calls, "cba");
    EXPECT_EQ(array.count, 0);
    btk_pairs_free(&array);
    EXPECT_EQ(array.items, nullptr);
}

TEST(BtkPairs, CallbackPushingDuringRunIsRunToo)
{
    g_calls.clear();
    btk_pair_array array{};
    char a[] = "a";
    ASSERT_EQ(btk_pairs_push(&array, record_call, a), E_OK);
    ASSERT_EQ(btk_pairs_push(&array, record_and_push, &array), E_OK);
    btk_pairs_run_reverse(&array);
    // record_and_push is the newest and runs first, writing P and pushing L. L is now the newest,
    // so it runs before the older a.
    EXPECT_EQ(g_calls, "PLa");
    EXPECT_EQ(array.count, 0);
    btk_pairs_free(&array);
}

TEST(BtkPairs, RemoveTakesTheNewestRegistrationFirst)
{
    btk_pair_array array{};
    char older[] = "older", other[] = "other", newer[] = "newer";
    ASSERT_EQ(btk_pairs_push(&array, record_call, older), E_OK);
    ASSERT_EQ(btk_pairs_push(&array, record_and_push, other), E_OK);
    ASSERT_EQ(btk_pairs_push(&array, record_call, newer), E_OK);
    void* data = nullptr;
    // The search goes by function from the newest end, and hands back the data of the pair it
    // took. The pair with the other function lies between the two matches and has to survive both
    // removals.
    ASSERT_TRUE(btk_pairs_remove(&array, record_call, &data));
    EXPECT_EQ(data, newer);
    ASSERT_TRUE(btk_pairs_remove(&array, record_call, &data));
    EXPECT_EQ(data, older);
    EXPECT_FALSE(btk_pairs_remove(&array, record_call, &data));
    ASSERT_EQ(array.count, 1);
    EXPECT_EQ(array.items[0].data, other);
    btk_pairs_free(&array);
}

TEST(BtkPairs, GrowthGoesToMultiplesOfEightAndClearsNewRoom)
{
    btk_pair_array array{};
    char x[] = "x";
    // Eight pushes fill the first block; the ninth makes it 16, leaving slots 9 to 15 unused but
    // cleared.
    for (int i = 0; i < 9; ++i)
        ASSERT_EQ(btk_pairs_push(&array, record_call, x), E_OK);
    EXPECT_EQ(array.capacity, 16);
    for (int i = 9; i < 16; ++i)
        EXPECT_EQ(array.items[i].function, nullptr) << i;
    btk_pairs_free(&array);
}

TEST(BtkPtrArray, ReserveRoundsUpAndKeepsContents)
{
    btk_ptr_array array{};
    // The rows run in order on one array, so each capacity depends on the rows before it: 9 grows
    // 8 to 16, 3 then leaves 16 alone, and 17 rounds up to 24.
    const struct {
        int32_t want;
        int32_t capacity;
    } cases[] = {{0, 0}, {1, 8}, {8, 8}, {9, 16}, {3, 16}, {17, 24}};
    int marker = 0;
    for (const auto& c : cases) {
        ASSERT_TRUE(btk_ptr_array_reserve(&array, c.want)) << c.want;
        EXPECT_EQ(array.capacity, c.capacity) << c.want;
        // Stored once, after the first growth, so that the growths to 16 and 24 have something to
        // carry over.
        if (array.capacity > 0 && array.count == 0) {
            array.items[0] = &marker;
            array.count = 1;
        }
    }
    EXPECT_EQ(array.items[0], &marker);
    for (int32_t i = 1; i < array.capacity; ++i)
        EXPECT_EQ(array.items[i], nullptr) << i;
    // Rounding INT32_MAX up to a multiple of eight would leave the int32_t range. The call has to
    // refuse and keep the capacity of 24.
    EXPECT_FALSE(btk_ptr_array_reserve(&array, INT32_MAX));
    EXPECT_EQ(array.capacity, 24);
    btk_pvt_free(array.items);
}

TEST(BtkEntries, InsertMovesLaterEntriesAndFillsGaps)
{
    btk_entry_array array{};
    btk_module_entry entries[2]{};
    entries[0].base = 0x20;
    entries[1].base = 0x30;
    ASSERT_TRUE(btk_entries_insert(&array, 0, entries, 2));
    btk_module_entry first{};
    first.base = 0x10;
    ASSERT_TRUE(btk_entries_insert(&array, 0, &first, 1));
    btk_module_entry far{};
    far.base = 0x90;
    // Three entries are present, so inserting at index 5 leaves 3 and 4 as a gap. The gap is
    // filled with zeroed entries, and the count becomes 5 + 1 = 6.
    ASSERT_TRUE(btk_entries_insert(&array, 5, &far, 1));
    ASSERT_EQ(array.count, 6);
    const uint64_t want[] = {0x10, 0x20, 0x30, 0, 0, 0x90};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(array.items[i].base, want[i]) << i;
    EXPECT_FALSE(btk_entries_insert(&array, -1, &far, 1));
    btk_pvt_free(array.items);
}

TEST(BtkEntries, CompareAddressesOrdersUnsigned)
{
    EXPECT_EQ(btk_compare_addresses(1, 2), -1);
    EXPECT_EQ(btk_compare_addresses(2, 2), 0);
    // Read as signed, UINT64_MAX would be -1 and sort before 0; the result 1 shows an unsigned
    // comparison.
    EXPECT_EQ(btk_compare_addresses(UINT64_MAX, 0), 1);
}
