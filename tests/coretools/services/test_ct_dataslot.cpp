// Packed argument buffers and typed data slots.
#include "coretools/services/ct_dataslot.h"

#include "zarevud/rtlcore/xar.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Gives a buffer that holds nothing but its header, ready for the argbuf_add calls. The caller
// owns it and releases it with argbuf_free.
uint8_t* new_buffer()
{
    auto* buffer = static_cast<uint8_t*>(argbuf_new());
    argbuf_reset(&buffer);
    return buffer;
}

// The offset is in bytes, so slot i is read at 8 * i. Copying the word out avoids reading the byte
// buffer through a pointer of another type.
uint64_t slot_word(const uint8_t* buffer, int offset)
{
    uint64_t word = 0;
    std::memcpy(&word, buffer + offset, sizeof word);
    return word;
}

} // namespace

TEST(Argbuf, StoredAsideValuesAreReachedThroughTheirSlotAfterFinish)
{
    uint8_t* buffer = new_buffer();
    EXPECT_EQ(xar_count(&buffer), ARGBUF_HEADER_SIZE);
    argbuf_add_int(&buffer, 77);
    const char twelve[12] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'};
    argbuf_add(&buffer, sizeof twelve, twelve);
    argbuf_add_double(&buffer, 2.5);
    // Each of the three values takes one 8-byte slot, the 12-byte one included. Its bytes are not
    // in this count until argbuf_finish lays them out behind the slots.
    EXPECT_EQ(xar_count(&buffer), ARGBUF_HEADER_SIZE + 24);

    argbuf_finish(&buffer);
    ASSERT_EQ(xar_count(&buffer), 24 + 16); // three slots and the padded 12 bytes
    int32_t first = 0;
    std::memcpy(&first, buffer, sizeof first);
    EXPECT_EQ(first, 77);
    // The slot holds an absolute address inside the same buffer, so it is good only while the
    // finished buffer stays where it is.
    EXPECT_EQ(slot_word(buffer, 8), reinterpret_cast<uint64_t>(buffer + 24));
    EXPECT_EQ(std::memcmp(buffer + 24, twelve, sizeof twelve), 0);
    double third = 0;
    std::memcpy(&third, buffer + 16, sizeof third);
    EXPECT_EQ(third, 2.5);
    argbuf_free(&buffer);
    EXPECT_EQ(buffer, nullptr);
}

TEST(Argbuf, OddSizesGoAsidePowersOfTwoStayInline)
{
    struct Case {
        int32_t size;
        int32_t slots; // bytes of slots after finish
        int32_t side; // bytes of side data after finish
    };
    // Sizes 1, 2, 4 and 8 are stored in the slot itself. The others go aside, rounded up to a
    // multiple of 8: 3 takes 8 bytes, 9 takes 16 and 60 takes 64. A size of 16 goes aside too,
    // since it is larger than a slot.
    const Case cases[] = {{1, 8, 0}, {2, 8, 0}, {3, 8, 8}, {4, 8, 0}, {5, 8, 8}, {7, 8, 8},
                          {8, 8, 0}, {9, 8, 16}, {16, 8, 16}, {60, 8, 64}};
    const uint8_t value[64] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (const Case& c : cases) {
        uint8_t* buffer = new_buffer();
        argbuf_add(&buffer, c.size, value);
        argbuf_finish(&buffer);
        ASSERT_EQ(xar_count(&buffer), c.slots + c.side) << "size " << c.size;
        // An inline value begins at the first byte of its slot, so the buffer itself is the place
        // to compare. Otherwise the slot is followed as a pointer.
        const uint8_t* data = c.side ? reinterpret_cast<const uint8_t*>(slot_word(buffer, 0)) : buffer;
        if (c.side) {
            EXPECT_EQ(data, buffer + c.slots) << "size " << c.size;
        }
        EXPECT_EQ(std::memcmp(data, value, c.size), 0) << "size " << c.size;
        argbuf_free(&buffer);
    }
}

TEST(Argbuf, SeveralAsideValuesAreLaidOutInOrderAndTheBufferCanBeRefilled)
{
    uint8_t* buffer = new_buffer();
    const char three[3] = {'x', 'y', 'z'};
    const char twenty[20] = "nineteen characters";
    argbuf_add(&buffer, 3, three);
    argbuf_add_ptr(&buffer, &buffer);
    argbuf_add(&buffer, 20, twenty);
    argbuf_finish(&buffer);
    // Three slots take 24 bytes, the 3-byte value is padded to 8 and the 20-byte one to 24. The
    // second side value therefore starts at 24 + 8 = 32.
    ASSERT_EQ(xar_count(&buffer), 24 + 8 + 24);
    EXPECT_EQ(slot_word(buffer, 0), reinterpret_cast<uint64_t>(buffer + 24));
    EXPECT_EQ(slot_word(buffer, 8), reinterpret_cast<uint64_t>(&buffer));
    EXPECT_EQ(slot_word(buffer, 16), reinterpret_cast<uint64_t>(buffer + 32));
    EXPECT_STREQ(reinterpret_cast<const char*>(buffer + 32), twenty);

    argbuf_reset(&buffer);
    EXPECT_EQ(xar_count(&buffer), ARGBUF_HEADER_SIZE);
    // The combined word is zero only if all three are, so no slot of the first use can show
    // through in the refilled buffer.
    EXPECT_EQ(slot_word(buffer, 0) | slot_word(buffer, 8) | slot_word(buffer, 16), 0u);
    argbuf_add_int(&buffer, 5);
    argbuf_finish(&buffer); // no side data: the header only goes
    EXPECT_EQ(xar_count(&buffer), 8);
    argbuf_free(&buffer);
}

namespace {

// Sum of the values passed to free_counted, not a number of calls, so the total tells which slots
// were released.
int s_slot_freed = 0;
// The slot value is taken as a plain integer and no memory is released. Slots of a type with this
// function must therefore hold small numbers when they are freed.
void free_counted(void* value)
{
    s_slot_freed += static_cast<int>(reinterpret_cast<intptr_t>(value));
}
// The shift by one tells a value made by the copy function from one that was merely carried over.
void copy_plus_one(void* source, void** destination)
{
    *destination = static_cast<char*>(source) + 1;
}
// Adds the context as a byte offset, which proves that the context given to dataslot_copy_all
// arrives here.
void fixup_add_context(void* source, void** destination, void* context)
{
    *destination = static_cast<char*>(source) + reinterpret_cast<intptr_t>(context);
}

} // namespace

TEST(DataSlot, GetCreatesOnlyWhenAskedAndFindsExistingSlots)
{
    int32_t type = -1;
    ASSERT_EQ(dataslot_type_id(nullptr, nullptr, nullptr, &type), 1);
    DataSlot* holder = nullptr;
    // Without the create flag a missing slot gives null, and the holder is not allocated either.
    EXPECT_EQ(dataslot_get(&holder, type, 0), nullptr);
    EXPECT_EQ(holder, nullptr);
    void** value = dataslot_get(&holder, type, 1);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, nullptr);
    *value = &type;
    EXPECT_EQ(*dataslot_get(&holder, type, 0), &type);
    EXPECT_EQ(dataslot_find(holder, type), 0);
    EXPECT_EQ(dataslot_find(holder, type + 1), -1);
    EXPECT_EQ(xar_count(&holder), 1);
    // The slot holds the address of a local variable. That is harmless here because the type was
    // registered without a free function.
    dataslot_free_all(&holder);
    EXPECT_EQ(holder, nullptr);
}

TEST(DataSlot, RegistrationThroughOneIdVariableKeepsTheFirstId)
{
    int32_t first = -1;
    int32_t second = -1;
    // Both registrations pass the same null functions, yet the ids differ: the id belongs to the
    // variable, and -1 marks one that has none yet.
    ASSERT_EQ(dataslot_register_type(nullptr, nullptr, nullptr, &first), 1);
    ASSERT_EQ(dataslot_register_type(nullptr, nullptr, nullptr, &second), 1);
    EXPECT_NE(first, second);
    int32_t kept = first;
    // The variable already has an id, so both calls succeed and leave it unchanged, even though
    // the functions differ this time.
    EXPECT_EQ(dataslot_register_type(free_counted, nullptr, nullptr, &first), 1);
    EXPECT_EQ(dataslot_type_id(free_counted, nullptr, nullptr, &first), 1);
    EXPECT_EQ(first, kept);
    EXPECT_EQ(dataslot_register_type(nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(dataslot_type_id(nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(DataSlot, CopyUsesCopyThenFixupAndSkipsTypesWithOnlyAFreeFunction)
{
    int32_t free_only = -1;
    int32_t copied = -1;
    int32_t fixed = -1;
    dataslot_type_id(free_counted, nullptr, nullptr, &free_only);
    dataslot_type_id(free_counted, copy_plus_one, nullptr, &copied);
    dataslot_type_id(nullptr, nullptr, fixup_add_context, &fixed);

    char base[16] = {};
    DataSlot* source = nullptr;
    *dataslot_get(&source, free_only, 1) = reinterpret_cast<void*>(intptr_t{100});
    // The source has just one slot, of the type with only a free function. With nothing to copy,
    // no destination holder is created.
    DataSlot* only_free = nullptr;
    dataslot_copy_all(&source, &only_free, nullptr);
    EXPECT_EQ(only_free, nullptr);

    *dataslot_get(&source, copied, 1) = base;
    *dataslot_get(&source, fixed, 1) = base;
    // The pointer starts at a local array that is not a slot holder. The copy must overwrite it
    // without releasing it or adding to it.
    DataSlot* destination = reinterpret_cast<DataSlot*>(&base); // emptied, not freed
    dataslot_copy_all(&source, &destination, reinterpret_cast<void*>(intptr_t{5}));
    ASSERT_NE(destination, nullptr);
    EXPECT_EQ(xar_count(&destination), 2);
    EXPECT_EQ(dataslot_find(destination, free_only), -1);
    EXPECT_EQ(*dataslot_get(&destination, copied, 0), base + 1);
    // This type has no copy function, so the fix-up alone makes the value, from the source's base
    // and the context 5.
    EXPECT_EQ(*dataslot_get(&destination, fixed, 0), base + 5);

    // The copied slot still holds the address of base, which free_counted would add to the sum, so
    // it is replaced by 20 before the release.
    s_slot_freed = 0;
    *dataslot_get(&source, copied, 0) = reinterpret_cast<void*>(intptr_t{20});
    dataslot_free_all(&source); // 100 + 20; the fix-up type has no free function
    EXPECT_EQ(s_slot_freed, 120);
    EXPECT_EQ(source, nullptr);
    *dataslot_get(&destination, copied, 0) = reinterpret_cast<void*>(intptr_t{3});
    dataslot_free_all(&destination);
    // The destination adds just the 3 of its copied slot to the earlier 120; its other slot has no
    // free function.
    EXPECT_EQ(s_slot_freed, 123);
}
