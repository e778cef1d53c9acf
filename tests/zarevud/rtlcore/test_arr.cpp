/*
 * Exercises the array helpers, which work on raw storage with a caller-owned element count, and
 * the sorts, which reorder an array of pointers and leave the values where they are. Insert and
 * delete are traced on one small array, the sorts run over several lengths in both directions, and
 * misuse is expected to end the process with a given report.
 */
#include "zarevud/rtlcore/xar.h"

#include <cstdint>
#include <cstring>
#include <random>

#include "tests/zarevud/rtlcore/memory_test_support.h"

namespace {

// Comparing instead of subtracting keeps the sign right even where a difference would overflow
// int.
int compare_values(const void* first, const void* second, void*)
{
    const int a = *static_cast<const int*>(first);
    const int b = *static_cast<const int*>(second);
    return a < b ? -1 : a > b ? 1 : 0;
}

// The user pointer carries a factor of 1 or -1, so the order depends on data that reaches the
// comparator through the sort.
int compare_with_sign(const void* first, const void* second, void* user)
{
    return *static_cast<int*>(user) * compare_values(first, second, nullptr);
}

} // namespace

TEST(Arr, InsertAndDelete)
{
    int storage[10] = {1, 2, 3, 4};
    int32_t count = 4;
    // Inserting zero elements changes nothing but still returns the address of the slot.
    EXPECT_EQ(arr_insert(storage, sizeof(int), &count, 2, 0, nullptr), &storage[2]);
    EXPECT_EQ(count, 4);
    const int pair[] = {8, 9};
    EXPECT_EQ(arr_insert(storage, sizeof(int), &count, 1, 2, pair), &storage[1]);
    // After the pair the array is 1 8 9 2 3 4 with a count of 6. Index 6 equals the count, so this
    // appends, and null data goes with a slot expected to read 0.
    arr_insert(storage, sizeof(int), &count, 6, 1, nullptr);
    const int inserted[] = {1, 8, 9, 2, 3, 4, 0};
    ASSERT_EQ(count, 7);
    EXPECT_EQ(std::memcmp(storage, inserted, sizeof inserted), 0);

    int out[3] = {};
    EXPECT_EQ(arr_delete(storage, sizeof(int), &count, 0, 0, out), &storage[0]);
    // Takes three elements from index 1: 8 9 2 go to the output buffer and 3 4 0 close the gap,
    // leaving a count of 4.
    EXPECT_EQ(arr_delete(storage, sizeof(int), &count, 1, 3, out), &storage[1]);
    const int removed[] = {8, 9, 2};
    EXPECT_EQ(std::memcmp(out, removed, sizeof removed), 0);
    const int kept[] = {1, 3, 4, 0};
    ASSERT_EQ(count, 4);
    EXPECT_EQ(std::memcmp(storage, kept, sizeof kept), 0);
}

TEST(Arr, SortOrdersThePointers)
{
    std::mt19937 random(12345);
    for (int32_t count : {0, 1, 2, 9, 10, 11, 100, 1000}) {
        int* values = new int[count > 0 ? count : 1];
        void** pointers = new void*[count > 0 ? count : 1];
        for (int32_t i = 0; i < count; ++i) {
            values[i] = static_cast<int>(random() % 50); // many equal keys
            pointers[i] = &values[i];
        }
        arr_sort(count, compare_values, pointers);
        for (int32_t i = 1; i < count; ++i)
            ASSERT_LE(*static_cast<int*>(pointers[i - 1]), *static_cast<int*>(pointers[i])) << count;
        // The pointers are in ascending order by now, so the second sort has to reverse sorted
        // input.
        int descending = -1;
        arr_sort_with_data(count, compare_with_sign, pointers, &descending);
        for (int32_t i = 1; i < count; ++i)
            ASSERT_GE(*static_cast<int*>(pointers[i - 1]), *static_cast<int*>(pointers[i])) << count;
        // Every pointer is still there once.
        int64_t sum = 0;
        // Each pointer's distance from the start of the values is its original index; for a count
        // of 10 the indexes add up to 45.
        for (int32_t i = 0; i < count; ++i)
            sum += static_cast<int*>(pointers[i]) - values;
        EXPECT_EQ(sum, int64_t{count} * (count - 1) / 2);
        delete[] values;
        delete[] pointers;
    }
}

TEST(Arr, Swaps)
{
    int a = 1;
    int b = 2;
    swap_int(&a, &b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    void* p = &a;
    void* q = &b;
    swap_ptr(&p, &q);
    EXPECT_EQ(p, &b);
    EXPECT_EQ(q, &a);
}

TEST(Arr, MisuseIsFatal)
{
    struct Case {
        void (*misuse)();
        const char* report;
    };
    // With a count of 2, inserting at 3 would leave a gap, and deleting two from index 1 would run
    // past the end. The data pointer cases pass an address inside the array being changed, where
    // shifting elements and copying them would overlap.
    const Case cases[] = {
        {[] {
             int s[4] = {};
             int32_t c = 2;
             arr_insert(s, 4, &c, 3, 1, nullptr);
         },
         "arr_insert:  wrong call."},
        {[] {
             int s[4] = {};
             int32_t c = 2;
             arr_insert(s, 4, &c, 0, -1, nullptr);
         },
         "arr_insert:  wrong call."},
        {[] {
             int s[4] = {};
             int32_t c = 2;
             arr_insert(s, 4, &c, 0, 1, &s[2]);
         },
         "arr_insert:  bad data pointer."},
        {[] {
             int s[4] = {};
             int32_t c = 2;
             arr_delete(s, 4, &c, 1, 2, nullptr);
         },
         "arr_delete:  wrong call."},
        {[] {
             int s[4] = {};
             int32_t c = 3;
             arr_delete(s, 4, &c, 0, 1, &s[2]);
         },
         "arr_delete:   bad data pointer."},
    };
    for (const Case& c : cases)
        EXPECT_REPORTED_DEATH(c.misuse(), c.report);
}
