/*
 * Stores elements in an array of chunks: the outer xar holds one pointer per chunk, and each chunk
 * is a xar of limited capacity. Element i lies in chunk i / capacity at position i % capacity. The
 * tests fill past the border at 255999 elements, then insert, remove and shrink across it and
 * compare the values. Calls take the address of the outer pointer, and the chunks must be freed
 * before the outer array that points to them.
 */
#include "zarevud/rtlcore/xar.h"

#include <cstdint>
#include <cstring>

#include "tests/zarevud/rtlcore/memory_test_support.h"

namespace {

// Element i of the test arrays holds the value i in its first word.
struct Element {
    int64_t value;
    int64_t spare;
};
// CAPACITY below holds only for elements of this size.
static_assert(sizeof(Element) == 16);

constexpr int64_t CAPACITY = 255999; // 4,095,984 / 16

class Har : public testing::Test
{
protected:
    void SetUp() override { m_outer = har_alloc(nullptr, sizeof(Element), 1000); }
    void TearDown() override
    {
        if (m_outer != nullptr) {
            // Removing every element frees all chunks but chunk 0, which har_shrink keeps, so a
            // single chunk is left to free by hand.
            har_shrink(&m_outer, har_count(&m_outer));
            // The outer array's first slot is the pointer to chunk 0. The outer array has to go
            // last, because that slot lies inside it.
            xar_free(static_cast<void**>(m_outer));
            xar_free(&m_outer);
        }
    }

    void fill(int64_t count)
    {
        // Appends without source data and then sets each value by index. Walking on from first
        // would be wrong, as the elements are not contiguous across a chunk border. The values
        // count from 0, so the array must be empty before.
        Element* first = static_cast<Element*>(har_append(&m_outer, count, nullptr));
        ASSERT_NE(first, nullptr);
        for (int64_t i = 0; i < count; ++i)
            static_cast<Element*>(har_access(&m_outer, i, nullptr, nullptr))->value = i;
    }

    int64_t value_at(int64_t index)
    {
        return static_cast<Element*>(har_access(&m_outer, index, nullptr, nullptr))->value;
    }

    // The outer array has one entry per chunk, so its count is the number of chunks.
    int32_t chunks() { return xar_count(&m_outer); }

    void* m_outer = nullptr;
};

} // namespace

TEST_F(Har, ChunkCapacityAndPositions)
{
    EXPECT_EQ(har_chunk_capacity(16), CAPACITY);
    EXPECT_EQ(har_chunk_capacity(1), 4095984);
    ASSERT_NE(m_outer, nullptr);
    EXPECT_EQ(har_count(&m_outer), 0);
    fill(CAPACITY + 2);
    EXPECT_EQ(har_count(&m_outer), CAPACITY + 2);
    EXPECT_EQ(chunks(), 2);
    struct Case {
        int64_t index;
        int32_t chunk;
        int32_t position;
    };
    // With 256001 elements, index 255999 is the first of chunk 1, and index 256001, the count
    // itself, is already outside.
    const Case cases[] = {{0, 0, 0},
                          {CAPACITY - 1, 0, 255998},
                          {CAPACITY, 1, 0},
                          {CAPACITY + 1, 1, 1},
                          {CAPACITY + 2, -1, -1},
                          {-1, -1, -1}};
    for (const Case& c : cases) {
        // Starts at 7 so that the -1 of a miss is seen to be written.
        int32_t chunk = 7;
        int32_t position = 7;
        void* element = har_access(&m_outer, c.index, &chunk, &position);
        EXPECT_EQ(chunk, c.chunk) << c.index;
        EXPECT_EQ(position, c.position) << c.index;
        if (c.chunk >= 0)
            EXPECT_EQ(static_cast<Element*>(element)->value, c.index);
        else
            EXPECT_EQ(element, nullptr);
    }
    // No chunk passes the chunk limit.
    void** outer = static_cast<void**>(m_outer);
    EXPECT_LE(xar_reserved_size(&outer[0]), CAPACITY);
    EXPECT_EQ(xar_count(&outer[0]), CAPACITY);
}

TEST_F(Har, InsertMovesElementsAcrossChunks)
{
    fill(CAPACITY + 3);
    const Element marker = {-5, 0};
    // Everything from index 10 moves up by one, so the last element of chunk 0, value 255998,
    // becomes the first of chunk 1.
    Element* placed = static_cast<Element*>(har_insert(&m_outer, 10, &marker));
    EXPECT_EQ(placed->value, -5);
    EXPECT_EQ(har_count(&m_outer), CAPACITY + 4);
    EXPECT_EQ(value_at(9), 9);
    EXPECT_EQ(value_at(10), -5);
    EXPECT_EQ(value_at(11), 10);
    EXPECT_EQ(value_at(CAPACITY), CAPACITY - 1); // carried over the chunk border
    EXPECT_EQ(value_at(CAPACITY + 3), CAPACITY + 2);
    // At the count it appends.
    har_insert(&m_outer, CAPACITY + 4, &marker);
    EXPECT_EQ(value_at(CAPACITY + 4), -5);
}

TEST_F(Har, RemoveAndShrinkAcrossChunks)
{
    fill(2 * CAPACITY + 5);
    EXPECT_EQ(chunks(), 3);
    // Leaves (2 * CAPACITY + 5) - (CAPACITY + 1) = CAPACITY + 4 elements. Those behind the gap
    // keep their values, so index i from 3 on now holds i + CAPACITY + 1.
    har_remove(&m_outer, 3, CAPACITY + 1, nullptr);
    EXPECT_EQ(har_count(&m_outer), CAPACITY + 4);
    EXPECT_EQ(chunks(), 2);
    EXPECT_EQ(value_at(2), 2);
    EXPECT_EQ(value_at(3), CAPACITY + 4);
    EXPECT_EQ(value_at(CAPACITY + 3), 2 * CAPACITY + 4);
    // CAPACITY - 1 elements remain, which empties and frees chunk 1. The returned element is the
    // new last one, index CAPACITY - 2, with value 2 * CAPACITY - 1.
    Element* last = static_cast<Element*>(har_shrink(&m_outer, 5));
    EXPECT_EQ(chunks(), 1);
    EXPECT_EQ(last->value, 2 * CAPACITY - 1);
    // With one chunk, removal copies the elements out.
    Element out[2] = {};
    har_remove(&m_outer, 0, 2, out);
    EXPECT_EQ(out[0].value, 0);
    EXPECT_EQ(out[1].value, 1);
    EXPECT_EQ(value_at(0), 2);
    har_resize(&m_outer, 0);
    EXPECT_EQ(har_count(&m_outer), 0);
    EXPECT_EQ(chunks(), 1); // chunk 0 is emptied, never freed
    har_resize(&m_outer, 4);
    // Index 3 held 256005 before the array was emptied, so the 0 shows that growing clears reused
    // places.
    EXPECT_EQ(value_at(3), 0);
}

TEST_F(Har, GrowthIsLimitedForWideElements)
{
    SKIP_UNLESS_POOL_MANAGER();
    void* wide = har_alloc(nullptr, 2000, 400);
    int32_t growth = 0;
    xar_params(static_cast<void**>(wide), nullptr, &growth, nullptr, nullptr);
    // 400 elements were asked for per growth step, but at 2000 bytes each the step is cut to 98.
    EXPECT_EQ(growth, 98);
    xar_free(static_cast<void**>(wide));
    xar_free(&wide);
}

TEST(HarMisuse, WrongIndexIsFatal)
{
    // An insert index may equal the count, which appends, but not pass it: the array is empty, so
    // 1 is refused.
    EXPECT_REPORTED_DEATH(
        {
            void* outer = har_alloc(nullptr, 8, 4);
            har_insert(&outer, 1, nullptr);
        },
        "har_insert:  Wrong index");
    // The outer array is real, but its one slot points into two zero words that are no xar;
    // har_access must stop on that before it uses them as a chunk.
    EXPECT_REPORTED_DEATH(
        {
            uint64_t fake[2] = {};
            void* chunk = &fake[1];
            void* outer = xar_alloc(1, 8, 1);
            static_cast<void**>(outer)[0] = chunk;
            har_access(&outer, 0, nullptr, nullptr);
        },
        "har_access:  invalid har");
}
