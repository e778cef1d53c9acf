// Sorted arrays: bisection positions, sets, record reordering and helpers.
#include "coretools/services/ct_sorted.h"

#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

int compare_int_key(const void* key, const void* element)
{
    // The key comes first, so a negative result means that the key sorts before the element and
    // the search goes on to the left.
    return int_compare(key, element);
}

int compare_int_ptr(const void* key, const void* element)
{
    // The element is the stored pointer itself, already addressing the integer, not the address of
    // its slot in the pointer array. That is why the body matches compare_int_key.
    return int_compare(key, element);
}

int compare_xar(void*, const void* element, const void* value)
{
    // The growable-array search passes the element first, so the sign is turned round: for element
    // 40 and value 30 int_compare is positive, and the negated result sends the search left.
    return -int_compare(element, value); // value against element
}

std::vector<int32_t> to_vector(const int32_t* array)
{
    // The count is kept with the array and read through the address of the pointer, so this works
    // only on arrays made by the xar functions.
    return std::vector<int32_t>(array, array + xar_count(&array));
}

} // namespace

TEST(SortedArray, BisectionReportsItsFirstHitAndInsertionPositions)
{
    const int32_t array[] = {1, 3, 5, 5, 5, 7};
    struct Case {
        int32_t key;
        int found;
        int32_t position;
    };
    // The 5 occupies indexes 2 to 4 and is reported at 2. Absent keys get the index at which an
    // insert keeps the order: 4 goes before the first 5 at 2, 0 goes to the front, and 8 goes to
    // 6, one past the last element.
    const Case cases[] = {{5, 1, 2}, {4, 0, 2}, {8, 0, 6}, {0, 0, 0}, {1, 1, 0}, {7, 1, 5}};
    for (const Case& c : cases) {
        // Set to -1, which is never a valid position, so that an output left unwritten is noticed.
        int32_t position = -1;
        EXPECT_EQ(sorted_array_find(6, compare_int_key, sizeof(int32_t), &c.key, array, &position), c.found) << c.key;
        EXPECT_EQ(position, c.position) << c.key;
    }
    int32_t position = -1;
    // An empty array finds nothing and still gives a usable insertion position, 0.
    EXPECT_EQ(sorted_array_find(0, compare_int_key, sizeof(int32_t), &cases[0].key, array, &position), 0);
    EXPECT_EQ(position, 0);
    // This form returns the index itself and only -1 for an absent key, so it gives no place for
    // an insert.
    EXPECT_EQ(int_array_bsearch(6, array, 7), 5);
    EXPECT_EQ(int_array_bsearch(6, array, 6), -1);
}

TEST(SortedArray, AnAbsentKeysPositionIsTheLowerBound)
{
    // The fixed seed makes each run use the same arrays, so a failing round can be repeated.
    std::mt19937 random(12345);
    for (int round = 0; round < 200; ++round) {
        // Sizes run from 0 to 39, so empty arrays take part too.
        std::vector<int32_t> values(random() % 40);
        for (int32_t& v : values)
            v = static_cast<int32_t>(random() % 50) * 2; // even values, odd keys are absent
        std::sort(values.begin(), values.end());
        // Setting the low bit makes the key odd, from 1 to 101, while the values are even, from 0
        // to 98. No key is ever found, and some lie beyond the largest value.
        const int32_t key = static_cast<int32_t>(random() % 101) | 1;
        int32_t position = -1;
        ASSERT_EQ(sorted_array_find(static_cast<int32_t>(values.size()), compare_int_key, sizeof(int32_t), &key,
                                    values.data(), &position),
                  0);
        // Values may repeat, yet for an absent key there is just one position that keeps the
        // order, so std::lower_bound is an exact check.
        ASSERT_EQ(position, std::lower_bound(values.begin(), values.end(), key) - values.begin()) << round;
    }
}

TEST(SortedArray, PointerArraysAndGrowableArraysBisectTheSameWay)
{
    int32_t values[] = {2, 4, 6};
    void* pointers[] = {&values[0], &values[1], &values[2]};
    const int32_t six = 6;
    const int32_t five = 5;
    EXPECT_EQ(sorted_ptr_array_index(3, compare_int_ptr, pointers, &six), 2);
    EXPECT_EQ(sorted_ptr_array_index(3, compare_int_ptr, pointers, &five), -1);
    // The null comparison would crash if it were called, so this also shows that the count is
    // tested first.
    EXPECT_EQ(sorted_ptr_array_index(0, nullptr, pointers, &six), -1); // no compare made

    int32_t* array = static_cast<int32_t*>(xar_alloc(0, sizeof(int32_t), 2));
    // The address of the array is passed because growth may move it and the pointer must then be
    // updated.
    for (int32_t v : {10, 20, 30, 40})
        xar_append(&array, 1, &v);
    const int32_t thirty = 30;
    int32_t position = -1;
    EXPECT_EQ(xar_sorted_find(&array, compare_xar, nullptr, &thirty, &position), 1);
    EXPECT_EQ(position, 2);
    // 30 stands at index 2 of the whole array, which is 1 when counted from start index 1.
    EXPECT_EQ(xar_sorted_find_w_start(&array, compare_xar, nullptr, &thirty, 1, &position), 1);
    EXPECT_EQ(position, 1); // counted from the start index
    // A start beyond the four elements is treated as an empty range: not found, at position 0.
    EXPECT_EQ(xar_sorted_find_w_start(&array, compare_xar, nullptr, &thirty, 7, &position), 0);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(int_xar_index(40, array), 3);
    EXPECT_EQ(int_xar_index(41, array), -1);
    xar_free(&array);
}

TEST(SortedArray, SegmentedArraysFindAcrossChunks)
{
    void* segmented = har_alloc(nullptr, sizeof(uint64_t), 64);
    // The capacity is asked of the library, so the cases below sit on the chunk borders whatever
    // its size.
    const int64_t per_chunk = har_chunk_capacity(sizeof(uint64_t));
    // Two full chunks and a third with 10 elements, so that the search also meets a partly filled
    // last chunk.
    const int64_t total = per_chunk * 2 + 10;
    // One append across the chunks: under the plain-heap manager every
    // growth moves the chunk, so a million single appends would copy
    // terabytes.
    std::vector<uint64_t> values(static_cast<size_t>(total));
    // Element i holds 2 * i, so an even key divided by 2 is its index, and odd keys are absent.
    for (int64_t i = 0; i < total; ++i)
        values[static_cast<size_t>(i)] = static_cast<uint64_t>(i) * 2;
    ASSERT_NE(har_append(&segmented, total, values.data()), nullptr);
    struct Case {
        uint64_t key;
        int found;
        int64_t index;
    };
    // The border case 2 * per_chunk - 1 lies between the last value of chunk 0, 2 * per_chunk - 2,
    // and the first of chunk 1, 2 * per_chunk, so its global position is per_chunk.
    const Case cases[] = {
        {0, 1, 0},
        {static_cast<uint64_t>(per_chunk) * 2, 1, per_chunk},        // first of chunk 1
        {static_cast<uint64_t>(per_chunk) * 2 + 1, 0, per_chunk + 1},
        {static_cast<uint64_t>(per_chunk) * 2 - 1, 0, per_chunk},     // between chunks
        {static_cast<uint64_t>(total) * 2, 0, total},                  // past the end
        {static_cast<uint64_t>(total - 1) * 2, 1, total - 1},
    };
    for (const Case& c : cases) {
        int64_t index = -1;
        int32_t chunk = -1;
        int32_t inside = -1;
        EXPECT_EQ(har_sorted_find(u64_compare, &c.key, &segmented, sizeof(uint64_t), &index, &chunk, &inside), c.found)
            << c.key;
        EXPECT_EQ(index, c.index) << c.key;
        // Chunk and offset have to add up to the global index. This leaves open how a position on
        // a border is split: the end of one chunk and the start of the next give the same sum.
        EXPECT_EQ(static_cast<int64_t>(chunk) * per_chunk + inside, c.index) << c.key;
    }
    int found = -1;
    const uint64_t odd = 7;
    // 7 falls between 6 at index 3 and 8 at index 4, so it takes index 4 and the later elements
    // move up by one.
    EXPECT_EQ(xar_u64_sorted_insert(&segmented, odd, 1, 1, &found), 4);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(*static_cast<uint64_t*>(har_access(&segmented, 4, nullptr, nullptr)), 7u);
    EXPECT_EQ(har_count(&segmented), total + 1);
    har_resize(&segmented, 0);
    xar_free(&segmented);
}

TEST(SortedSet, IntSetsKeepOrderAndTellWhatWasThere)
{
    int32_t* set = nullptr;
    EXPECT_EQ(xar_int_set_add(&set, 5), 0); // a null array is created
    EXPECT_EQ(xar_int_set_add(&set, 1), 0);
    EXPECT_EQ(xar_int_set_add(&set, 3), 0);
    EXPECT_EQ(to_vector(set), (std::vector<int32_t>{1, 3, 5}));
    // 1 means that the value was there already, and the set stays as it was.
    EXPECT_EQ(xar_int_set_add(&set, 3), 1);
    EXPECT_EQ(to_vector(set), (std::vector<int32_t>{1, 3, 5}));
    int32_t position = -1;
    // The new 3 goes in at index 1, ahead of the equal element, which is the position returned.
    EXPECT_EQ(xar_int_sorted_insert(&set, 3, 0, &position), 1); // duplicates allowed without the flag
    EXPECT_EQ(to_vector(set), (std::vector<int32_t>{1, 3, 3, 5}));
    EXPECT_EQ(xar_int_set_contains(set, 5), 1);
    // Takes out one of the two equal values, not both, so a 3 remains in the check below.
    EXPECT_EQ(xar_int_set_remove(&set, 3), 1);
    EXPECT_EQ(xar_int_set_remove(&set, 4), 0);
    EXPECT_EQ(to_vector(set), (std::vector<int32_t>{1, 3, 5}));
    xar_free(&set);
}

TEST(SortedSet, UnsignedValuesOrderAboveTheSignedRange)
{
    const uint64_t one = 1;
    const uint64_t top = 0xFFFFFFFFFFFFFFFFull;
    // Read as signed, the top value would be -1 and sort below 1, so the comparison has to be
    // unsigned.
    EXPECT_LT(u64_compare(&one, &top), 0);
    uint64_t* set = static_cast<uint64_t*>(xar_alloc(0, sizeof(uint64_t), 4));
    EXPECT_EQ(xar_u64_set_add(&set, top), 0);
    EXPECT_EQ(xar_u64_set_add(&set, one), 0);
    EXPECT_EQ(xar_u64_set_add(&set, top), 1);
    int found = -1;
    // With both arguments after the value at 0, an absent value is not inserted: the result is -1
    // and the count stays at 2.
    EXPECT_EQ(xar_u64_sorted_insert(&set, 2, 0, 0, &found), -1);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(xar_count(&set), 2);
    // Although it was added first, the top value stands last, which confirms the unsigned order in
    // the stored array.
    EXPECT_EQ(set[1], top);
    xar_free(&set);
}

namespace {

// The tag names a record independently of its place, so a move can be followed.
struct Record {
    char tag;
    int32_t key;
};

// 4 bytes of key and 596 of payload make the 600 bytes used in the sorting test.
struct BigRecord {
    int32_t key;
    char payload[596];
};

int compare_records(const void* a, const void* b, void*)
{
    // Both arguments are whole records, and the third, a context for the comparison, is not used.
    return int_compare(&static_cast<const Record*>(a)->key, &static_cast<const Record*>(b)->key);
}

int compare_big(const void* a, const void* b, void*)
{
    return int_compare(&static_cast<const BigRecord*>(a)->key, &static_cast<const BigRecord*>(b)->key);
}

} // namespace

TEST(RecordOrder, RecordsFollowThePointers)
{
    Record r[3] = {{'0', 0}, {'1', 1}, {'2', 2}};
    // Entry i points to the record that belongs at place i: r[2], r[0], r[1] asks for the tags 2,
    // 0, 1.
    void* pointers[] = {&r[2], &r[0], &r[1]};
    ORDER_ARRAY(3, r, pointers, sizeof(Record));
    EXPECT_EQ(std::string({r[0].tag, r[1].tag, r[2].tag}), "201");
    // The pointers are rewritten as well, so afterwards each one addresses its own place and
    // describes the array as it now stands.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pointers[i], &r[i]);
}

TEST(RecordOrder, BadArgumentsAreReportedAndNothingLoops)
{
    Record r[2] = {{'a', 0}, {'b', 1}};
    // One byte past r[0] is inside the array but not at the start of a record.
    void* misaligned[] = {reinterpret_cast<char*>(&r[0]) + 1, &r[1]};
    // Naming r[1] twice leaves r[0] without a place, so this is no permutation, and following the
    // moves from record to record might never lead back to the start.
    void* duplicated[] = {&r[1], &r[1]};
    testing::internal::CaptureStdout();
    // A negative count is reported as invalid input, before the pointers matter; the next two
    // calls have a good count and fail on the pointers.
    ORDER_ARRAY(-1, r, misaligned, sizeof(Record));
    ORDER_ARRAY(2, r, misaligned, sizeof(Record));
    ORDER_ARRAY(2, r, duplicated, sizeof(Record));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ORDER_ARRAY:  invalid input\nORDER_ARRAY:  invalid data\nORDER_ARRAY:  invalid data\n");
}

TEST(RecordOrder, SortingSmallAndLargeRecords)
{
    Record small[20];
    std::mt19937 random(7);
    for (int i = 0; i < 20; ++i)
        small[i] = Record{static_cast<char>('a' + i), static_cast<int32_t>(random() % 100)};
    sort_records(20, compare_records, small, sizeof(Record));
    // Keys from 0 to 99 may occur twice among 20 records, so neighbours may be equal.
    for (int i = 1; i < 20; ++i)
        EXPECT_LE(small[i - 1].key, small[i].key);

    // 600-byte records take the heap spare; their payloads travel with them.
    std::vector<BigRecord> big(5);
    const int32_t keys[] = {4, 2, 9, 1, 7};
    for (int i = 0; i < 5; ++i) {
        big[i].key = keys[i];
        // Each payload byte repeats the key, so the last byte, checked after the sort, shows
        // whether the whole record moved with its key.
        std::memset(big[i].payload, keys[i], sizeof big[i].payload);
    }
    sort_records(5, compare_big, big.data(), sizeof(BigRecord));
    const int32_t sorted[] = {1, 2, 4, 7, 9};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(big[i].key, sorted[i]);
        EXPECT_EQ(big[i].payload[595], sorted[i]);
    }

    // The value 1 occurs twice and both must survive the sort.
    int32_t values[] = {5, 1, 4, 1};
    int_array_sort(values, 4);
    EXPECT_EQ(std::vector<int32_t>(values, values + 4), (std::vector<int32_t>{1, 1, 4, 5}));
}

namespace {

int s_sorted_freed;

void count_and_free(void* address_of_pointer)
{
    // Counts the calls, so the test can tell how many elements were handed to this function.
    ++s_sorted_freed;
    freemem_and_null(address_of_pointer);
}

} // namespace

TEST(ArrayHelpers, CopiesFreesAndStringAssignment)
{
    int32_t* source = static_cast<int32_t*>(xar_alloc(0, sizeof(int32_t), 2));
    for (int32_t v : {7, 8, 9})
        xar_append(&source, 1, &v);
    int32_t* copy = nullptr;
    // Creates the target array, so copy may start out null.
    xar_copy_new(&source, sizeof(int32_t), 2, &copy);
    EXPECT_EQ(to_vector(copy), (std::vector<int32_t>{7, 8, 9}));
    // The source shrinks to one element, and copying it over the three-element target has to
    // shrink that one too, leaving only 7.
    xar_resize(&source, 1);
    xar_copy(&source, sizeof(int32_t), 2, &copy);
    EXPECT_EQ(to_vector(copy), (std::vector<int32_t>{7}));
    xar_free(&source);
    xar_free(&copy);

    char** strings = nullptr;
    const char* first[] = {"alpha", "beta"};
    const char* second[] = {"gamma"};
    EXPECT_EQ(cstr_xar_assign(first, 2, &strings), 0);
    EXPECT_EQ(cstr_xar_assign(second, 1, &strings), 0); // the old copies are freed
    ASSERT_EQ(xar_count(&strings), 1);
    EXPECT_STREQ(strings[0], "gamma");
    xar_resize(&strings, 3); // two null elements are skipped
    // The counter lasts for the whole process, so it is reset before use.
    s_sorted_freed = 0;
    // Of the three elements only "gamma" is not null, so the function is called once; the array is
    // then freed and the caller's pointer set to null.
    xar_free_with(&strings, count_and_free);
    EXPECT_EQ(s_sorted_freed, 1);
    EXPECT_EQ(strings, nullptr);
    xar_free_ptrs(&strings); // a null array is ignored

    // Null sorts before any other pointer. A 0 means only that both are null or neither is, so the
    // counter's address serves here as just some non-null pointer.
    EXPECT_EQ(check_pointers(nullptr, nullptr), 0);
    EXPECT_EQ(check_pointers(nullptr, &s_sorted_freed), -1);
    EXPECT_EQ(check_pointers(&s_sorted_freed, nullptr), 1);
    EXPECT_EQ(check_pointers(&s_sorted_freed, &s_sorted_freed), 0);
}
