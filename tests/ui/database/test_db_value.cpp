// Values: adding and deleting, then reading, writing, arrays and queries.
#include "ui/database/db_value.h"

#include "ui/database/db_key.h"
#include "ui/database/db_keyclass.h"
#include "ui/database/db_value_access.h"
#include "ui/database/internal/db_store.h"
#include "tests/ui/database/db_test_fixture.h"
#include "zarevud/rtlcore/memmgr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Gives each test one empty plain key under the base fixture's ui key, plus two helpers that read
// values back through the public calls.
struct Values : DatabaseTest {
    db_handle key = 0;

    void SetUp() override
    {
        // The base set-up has to come first, because ui is used as the parent on the next line.
        DatabaseTest::SetUp();
        key = db_add_subkey(ui, "key", DB_KEYCLASS_PLAIN);
    }

    // Walks positions 0 to count - 1 and returns the names in stored order, so comparing the
    // result checks the sorting as well as the contents.
    std::vector<int> names(db_handle k)
    {
        std::vector<int> out;
        for (int32_t i = 0; i < db_value_count(k); ++i) {
            // Starting at -1 makes a look-up that writes nothing show up in the list instead of
            // passing unnoticed.
            int32_t name = -1;
            db_value_info_name(db_value_by_index(k, i), &name);
            out.push_back(name);
        }
        return out;
    }
    // Copies the text into a string at once, since the returned buffer is shared and a later read
    // can overwrite it. A failed read gives "<null>", which keeps it apart from an empty text.
    std::string text(db_handle value, int32_t index = 0)
    {
        const void* read = db_inquire_value(value, nullptr, index);
        return read != nullptr ? static_cast<const char*>(read) : "<null>";
    }
};

} // namespace

TEST_F(Values, PlainKeysKeepNamesSortedWithSlotHandles)
{
    // Names go in as 5, 1, 3, so the expected order 1, 3, 5 cannot come from the order of adding.
    const db_handle five = db_add_value(key, 5, DB_TYPE_INT32, db_int_data(50), 0);
    const db_handle one = db_add_value(key, 1, DB_TYPE_INT32, db_int_data(10), 0);
    const db_handle three = db_add_value(key, 3, DB_TYPE_INT32, db_int_data(30), 0);
    EXPECT_EQ(names(key), (std::vector<int>{1, 3, 5}));
    for (db_handle h : {five, one, three})
        EXPECT_EQ(h & DB_HANDLE_COMPUTED, 0u);
    // Names 1 and 3 now sit ahead of 5, yet the handle returned first must still be the one found
    // for it.
    EXPECT_EQ(db_value_by_name(key, 5), five);

    // Each of the four refused adds prints one line, and the captured text is compared whole, so
    // the order of the calls matters.
    testing::internal::CaptureStderr();
    EXPECT_EQ(db_add_value(key, 3, DB_TYPE_INT32, nullptr, 0), DB_HANDLE_ERROR);
    EXPECT_EQ(db_add_value(key, 809, DB_TYPE_INT32, nullptr, 0), DB_HANDLE_ERROR);
    EXPECT_EQ(db_add_value(key, 4, 14, nullptr, 0), DB_HANDLE_ERROR);
    EXPECT_EQ(db_add_value(key, 4, DB_TYPE_INT_ARRAY, nullptr, -1), DB_HANDLE_ERROR);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_add_value - value name (3) already exists on key '/UI/key'\n"
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_add_value: value name '809' is out for range, must be between 0 and 809\n"
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_add_value - Class given does not exist (14)\n"
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_add_value - Negative initial array size (-1)\n");
    // None of the refused adds may leave an entry behind.
    EXPECT_EQ(db_value_count(key), 3);

    // Deleting the middle value keeps the others and frees its slot.
    EXPECT_EQ(db_del_value(key, 3), 1);
    // The name is already gone, so a second delete reports 0.
    EXPECT_EQ(db_del_value(key, 3), 0);
    EXPECT_EQ(db_retrieve_value(three, nullptr), nullptr);
    // In the sorted list, five came after the deleted entry and one before it; both handles must
    // still reach their own data.
    int value = 0;
    EXPECT_NE(db_inquire_value(five, &value, 0), nullptr);
    EXPECT_EQ(value, 50);
    EXPECT_NE(db_inquire_value(one, &value, 0), nullptr);
    EXPECT_EQ(value, 10);
    EXPECT_EQ(db_value_type_kind(13), 262);
    // 14 is the type number that db_add_value refused above, so it has no kind either.
    EXPECT_EQ(db_value_type_kind(14), -1);
}

TEST_F(Values, EveryTypeStoresAndReadsBack)
{
    // 3.25, like the other reals here, is exact in binary, so comparing with plain equality holds.
    const double pi = 3.25;
    int marker = 0;
    // A void value is given the address of the pointer to store, not the pointer itself, which is
    // why &address is passed below.
    void* address = &marker;
    const char16_t wide[] = u"wide";
    const int32_t ints[] = {4, -5, 6};
    const double reals[] = {1.5, -2.5};
    // The null in the middle checks that a missing text neither ends the array early nor shifts
    // its neighbours.
    const char* texts[] = {"x", nullptr, "zz"};
    const db_handle i32 = db_add_value(key, 0, DB_TYPE_INT32, db_int_data(-7), 0);
    const db_handle f = db_add_value(key, 1, DB_TYPE_FLOAT, &pi, 0);
    const db_handle a = db_add_value(key, 2, DB_TYPE_ASCII, "", 0);
    const db_handle w = db_add_value(key, 3, DB_TYPE_WCHAR, wide, 0);
    const db_handle v = db_add_value(key, 4, DB_TYPE_VOID, &address, 0);
    const db_handle ia = db_add_value(key, 5, DB_TYPE_INT_ARRAY, ints, 3);
    const db_handle fa = db_add_value(key, 6, DB_TYPE_FLOAT_ARRAY, reals, 2);
    const db_handle aa = db_add_value(key, 7, DB_TYPE_ASCII_ARRAY, texts, 3);
    const db_handle b = db_add_value(key, 10, DB_TYPE_INT1, db_int_data(1), 0);
    const db_handle i8 = db_add_value(key, 11, DB_TYPE_INT8, db_int_data(-3), 0);
    const db_handle i16 = db_add_value(key, 12, DB_TYPE_INT16, db_int_data(-300), 0);

    int integer = 0;
    // The narrow types are read into a full int. The negative Int8 and Int16 values would come
    // back as large positive numbers if the sign were lost, and the flag has to read as 1, not -1.
    const struct {
        db_handle value;
        int want;
    } integers[] = {{i32, -7}, {b, 1}, {i8, -3}, {i16, -300}};
    for (const auto& c : integers) {
        ASSERT_NE(db_inquire_value(c.value, &integer, 0), nullptr);
        EXPECT_EQ(integer, c.want);
    }
    // With a null output the value is reached through the returned pointer, which has the value's
    // own type.
    EXPECT_EQ(*static_cast<double*>(db_inquire_value(f, nullptr, 0)), 3.25);
    EXPECT_EQ(text(a), "");
    char* raw = nullptr;
    db_retrieve_value(a, &raw);
    EXPECT_STREQ(raw, ""); // an empty text is kept as null and read as ""
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(db_inquire_value(w, nullptr, 0))), u"wide");
    EXPECT_EQ(*static_cast<void**>(db_inquire_value(v, nullptr, 0)), address);
    // Stops the test on failure, because integer still holds -300 from the loop above.
    ASSERT_NE(db_inquire_value(ia, &integer, 1), nullptr);
    EXPECT_EQ(integer, -5);
    EXPECT_EQ(*static_cast<double*>(db_inquire_value(fa, nullptr, 1)), -2.5);
    EXPECT_EQ(text(aa, 0), "x");
    EXPECT_EQ(text(aa, 1), ""); // a null source text is an empty text
    EXPECT_EQ(text(aa, 2), "zz");

    // A fresh copy per call; the scratch buffer is shared.
    char* copy = nullptr;
    // gtest takes its operands by reference, so copy is compared after the call has set it.
    EXPECT_EQ(db_inquire_value_copy(aa, &copy, 2), copy);
    EXPECT_STREQ(copy, "zz");
    // The caller owns the copy. Freeing it also clears the caller's pointer, here with the array
    // kind given although a single element was copied.
    EXPECT_EQ(db_free_value_copy(DB_KIND_ASCII | DB_KIND_ARRAY, &copy), 1);
    EXPECT_EQ(copy, nullptr);
    // Both reads return the same scratch address, so first, which was read as "x", shows "zz"
    // after the second call. Code that needs two texts at once must copy one.
    const void* first = db_inquire_value(aa, nullptr, 0);
    EXPECT_EQ(db_inquire_value(aa, nullptr, 2), first);
    EXPECT_STREQ(static_cast<const char*>(first), "zz");

    char type_name[16] = {};
    int32_t reserved = 0, name = 0, kind = 0, size = 0, count = 0;
    ASSERT_EQ(db_value_info(aa, &reserved, &name, type_name, &kind, &size, &count), 1);
    // The reserved output is filled with the error handle even though the call succeeds; the cast
    // matches the signed output.
    EXPECT_EQ(reserved, static_cast<int32_t>(DB_HANDLE_ERROR));
    EXPECT_EQ(name, 7);
    EXPECT_STREQ(type_name, "AsciiArray");
    EXPECT_EQ(kind, 259);
    // The size is that of one element, a char pointer, not of the three together, which would be
    // 24.
    EXPECT_EQ(size, 8);
    EXPECT_EQ(count, 3);
    // This call counts a scalar as 1, while db_retrieve_value_and_info below gives 0 for the same
    // value. The two counts are not interchangeable.
    EXPECT_EQ(db_value_info_count(i32, &count), 1);
    EXPECT_EQ(count, 1);
    // Success is 0 here, unlike the calls above that return 1.
    EXPECT_EQ(db_retrieve_value_and_info(key, 0, &integer, &kind, &size, &count), 0u);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(integer, -7);

    char* texts_out[3] = {};
    // Reading a whole array also returns 0 for success. For texts it puts a separate copy in each
    // output slot, and the caller has to free them.
    ASSERT_EQ(db_inquire_value_array(aa, texts_out, DB_KIND_ASCII | DB_KIND_ARRAY, sizeof(char*), 3), 0);
    EXPECT_STREQ(texts_out[0], "x");
    EXPECT_STREQ(texts_out[1], "");
    // Iterating by reference passes the address of the array slot itself. The empty text in the
    // middle is a copy too and is freed like the others.
    for (char*& t : texts_out)
        db_free_value_copy(DB_KIND_ASCII, &t);
    // Asking a text array for integers does not match its kind, and gives -1 instead of a
    // conversion.
    EXPECT_EQ(db_inquire_value_array(aa, texts_out, DB_KIND_INT32, 4, 3), -1);
}

TEST_F(Values, WritesCheckDataAndIndexes)
{
    const int32_t ints[] = {1, 2, 3};
    const db_handle ia = db_add_value(key, 5, DB_TYPE_INT_ARRAY, ints, 3);
    const db_handle i32 = db_add_value(key, 0, DB_TYPE_INT32, db_int_data(9), 0);
    const db_handle a = db_add_value(key, 2, DB_TYPE_ASCII, "abc", 0);
    testing::internal::CaptureStderr();
    // Three elements allow indexes 0 to 2, so 3 is the first one too high and -1 the first too
    // low.
    EXPECT_EQ(db_inquire_value(ia, nullptr, 3), nullptr);
    EXPECT_EQ(db_inquire_value(ia, nullptr, -1), nullptr);
    // A text refuses null data, whereas the Int32 further down accepts it and stores 0.
    EXPECT_EQ(db_modify_value(a, nullptr, 0), 0);
    EXPECT_EQ(db_modify_value(ia, db_int_data(4), 3), 0);
    // The name is printed in hexadecimal by this call, and in decimal (77) by the read that
    // follows.
    EXPECT_EQ(db_modify_value_by_name(key, 0x1ab, db_int_data(1), 0), 0);
    EXPECT_EQ(db_inquire_value_by_name(key, 77, nullptr, 0), nullptr);
    // Index 4 lies beyond the end of the three elements, so nothing is inserted.
    EXPECT_EQ(db_insert_into_value_array(ia, nullptr, 1, 4), 0);
    EXPECT_EQ(db_append_to_value_array(i32, nullptr, 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_inquire_value - Bad array index (3)\n"
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_inquire_value - Bad array index (-1)\n"
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_modify_value - NULL pointer given as address for data\n"
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_modify_value - Bad array index given (3)\n"
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_modify_value_by_name - Value given does not exist [%X1ab]\n"
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_inquire_value_by_name - Value given does not exist [77]\n"
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_insert_into_value_array - Invalid array index given (4)\n"
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_append_value_to_array - value_handle is not an array\n");
    // Int32 with null data stores 0.
    EXPECT_EQ(db_modify_value(i32, nullptr, 0), 1);
    // Set to -1 so that the 0 checked below has to come from the read.
    int value = -1;
    db_inquire_value(i32, &value, 0);
    EXPECT_EQ(value, 0);
    // Texts keep a buffer that is large enough.
    char* before = nullptr;
    // db_retrieve_value hands out the stored pointer, so comparing it before and after the write
    // shows whether the buffer was reused. "xy" needs 3 bytes and "abc" had 4, so it fits.
    db_retrieve_value(a, &before);
    EXPECT_EQ(db_modify_value_by_name(key, 2, "xy", 0), 1);
    char* after = nullptr;
    db_retrieve_value(a, &after);
    EXPECT_EQ(after, before);
    EXPECT_STREQ(after, "xy");
    // This text needs 14 bytes against the 4 of "abc". Only the contents are checked, as the
    // buffer may move when it grows.
    EXPECT_EQ(db_modify_value(a, "a longer text", 0), 1);
    EXPECT_EQ(text(a), "a longer text");
}

TEST_F(Values, ArraysGrowShrinkAndAreReplaced)
{
    const char* one[] = {"only"};
    const db_handle aa = db_add_value(key, 7, DB_TYPE_ASCII_ARRAY, one, 1);
    // Appending with no source data adds two empty texts: 1 + 2 gives the count of 3.
    ASSERT_EQ(db_append_to_value_array(aa, nullptr, 2), 1);
    int32_t count = 0;
    db_value_info_count(aa, &count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(text(aa, 1), "");
    EXPECT_EQ(text(aa, 2), "");
    // Two elements inserted at index 0 push "only" from index 0 to index 2.
    ASSERT_EQ(db_insert_into_value_array(aa, nullptr, 2, 0), 1);
    // The stored array is inspected directly, because text() reads a null element and an empty one
    // alike.
    void* array = nullptr;
    db_retrieve_value(aa, &array);
    EXPECT_EQ(static_cast<char**>(array)[0], nullptr); // inserted texts are null and read as ""
    EXPECT_EQ(text(aa, 0), "");
    EXPECT_EQ(text(aa, 2), "only");

    const int32_t two[] = {8, 9};
    const db_handle ia = db_add_value(key, 5, DB_TYPE_INT_ARRAY, two, 2);
    testing::internal::CaptureStderr();
    // Removing two elements from index 1 would need three, and the array has two. The request is
    // refused as a whole, not cut down to what fits, and the message names the start index.
    EXPECT_EQ(db_remove_from_value_array(ia, 1, 2), 0);
    EXPECT_EQ(db_remove_from_value_array(ia, 0, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_remove_from_value_array - Invalid array index given (1)\n"
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_remove_from_value_array - Invalid number of elements given (0)\n");
    // Both refusals must leave the array at its two elements.
    db_value_info_count(ia, &count);
    EXPECT_EQ(count, 2);
    const int32_t middle[] = {5};
    // Inserting 5 at index 1 of {8, 9} moves the 9 up and gives {8, 5, 9}.
    ASSERT_EQ(db_insert_into_value_array(ia, middle, 1, 1), 1);
    int values[3] = {};
    ASSERT_EQ(db_inquire_value_array(ia, values, DB_KIND_INT32, sizeof(int), 3), 0);
    EXPECT_EQ(std::vector<int>(values, values + 3), (std::vector<int>{8, 5, 9}));
    // Replacing with zero elements empties the array but keeps the value on the key, so it can
    // still be looked up below.
    ASSERT_EQ(db_modify_value_array(ia, nullptr, 0), 1);
    db_value_info_count(ia, &count);
    EXPECT_EQ(count, 0);
    // Points at something real, so the null expected below has to be written by the call.
    void* empty = &count;
    int32_t kind = 0, size = 0;
    EXPECT_EQ(db_retrieve_value_and_info(key, 5, &empty, &kind, &size, &count), 0u);
    EXPECT_EQ(empty, nullptr);
    // An empty array and a scalar both report a count of 0 from this call; the array kind is what
    // tells them apart.
    EXPECT_EQ(kind, 257);
    EXPECT_EQ(count, 0);
}

TEST_F(Values, AnArrayIsReadInOneLookUpAndAnythingElseSilentlyIsNot)
{
    const int32_t ints[] = {8, 5, 9};
    ASSERT_NE(db_add_value(key, 5, DB_TYPE_INT_ARRAY, ints, 3), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(key, 6, DB_TYPE_VOID_ARRAY, nullptr, 0), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(key, 7, DB_TYPE_INT32, db_int_data(3), 0), DB_HANDLE_ERROR);
    uint16_t keyclass = 0;
    // The class takes its names from the key, so the three values have to be added before this
    // call.
    ASSERT_EQ(db_add_keyclass(key, &keyclass), 1);
    const db_handle classed = db_add_subkey(ui, "classed", keyclass);
    const int32_t two[] = {4, 2};
    // The classed key gets different elements and a different length, so a read that reached the
    // plain key would be noticed.
    ASSERT_EQ(db_modify_value_array_by_name(classed, 5, two, 2), 1);
    const struct {
        const char* name;
        db_handle key;
        int32_t value;
        int found;
        std::vector<int32_t> elements;
        int32_t kind;
    } cases[] = {
        {"a plain key's array", key, 5, 1, {8, 5, 9}, DB_KIND_ARRAY | DB_KIND_INT32},
        {"a classed key's array", classed, 5, 1, {4, 2}, DB_KIND_ARRAY | DB_KIND_INT32},
        {"an empty array", key, 6, 1, {}, DB_KIND_ARRAY | DB_KIND_VOID},
        {"a scalar", key, 7, 0, {}, 0},
        {"an absent name", key, 9, 0, {}, 0},
        {"a name the class does not hold", classed, 9, 0, {}, 0},
        {"a handle that names no key", DB_HANDLE_ERROR, 5, 0, {}, 0},
    };
    for (const auto& c : cases) {
        // The outputs start with values no good read gives, a non-null address and a count of -1,
        // so an empty array has to write both null and 0.
        const void* elements = &c;
        int32_t kind = 0;
        int32_t count = -1;
        // Capturing inside the loop ties any stray message to the case that printed it.
        testing::internal::CaptureStderr();
        EXPECT_EQ(db_read_array(c.key, c.value, &elements, &kind, &count), c.found) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
        // For a failed look-up only the result and the silence are checked, not the outputs.
        if (c.found == 0)
            continue;
        EXPECT_EQ(kind, c.kind) << c.name;
        ASSERT_EQ(count, static_cast<int32_t>(c.elements.size())) << c.name;
        // The empty array is of void kind and has no elements to compare, so it stops before the
        // cast to int32_t.
        if (count == 0) {
            EXPECT_EQ(elements, nullptr) << c.name;
            continue;
        }
        const auto* read = static_cast<const int32_t*>(elements);
        EXPECT_EQ(std::vector<int32_t>(read, read + count), c.elements) << c.name;
    }
}

TEST_F(Values, AValueIsReadInOneLookUpWhereverItIsKeptAndAnAbsentOneSilently)
{
    const double real = -2.5;
    ASSERT_NE(db_add_value(key, 1, DB_TYPE_INT32, db_int_data(-7), 0), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(key, 2, DB_TYPE_INT1, db_int_data(1), 0), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(key, 3, DB_TYPE_INT8, db_int_data(-3), 0), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(key, 4, DB_TYPE_FLOAT, &real, 0), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(key, 5, DB_TYPE_ASCII, nullptr, 0), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(key, 6, DB_TYPE_INT_ARRAY, nullptr, 0), DB_HANDLE_ERROR);
    // A classed key laid out from another plain key with the same names.
    const db_handle model = db_add_subkey(ui, "model", DB_KEYCLASS_PLAIN);
    // The model holds zeros, so the non-zero numbers expected from the classed key can only come
    // from the writes made to it below.
    ASSERT_NE(db_add_value(model, 1, DB_TYPE_INT32, db_int_data(0), 0), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(model, 2, DB_TYPE_INT1, db_int_data(0), 0), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(model, 3, DB_TYPE_INT8, db_int_data(0), 0), DB_HANDLE_ERROR);
    const double zero = 0;
    ASSERT_NE(db_add_value(model, 4, DB_TYPE_FLOAT, &zero, 0), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(model, 5, DB_TYPE_VOID, nullptr, 0), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(model, 6, DB_TYPE_ASCII, "", 0), DB_HANDLE_ERROR);
    uint16_t keyclass = 0;
    // The layout is taken from the model, so all six values must be on it by now.
    ASSERT_EQ(db_add_keyclass(model, &keyclass), 1);
    const db_handle classed = db_add_subkey(ui, "classed", keyclass);
    // 41 differs from the -7 under the same name on the plain key, which exposes a read from the
    // wrong key.
    ASSERT_EQ(db_modify_value_by_name(classed, 1, db_int_data(41), 0), 1);
    ASSERT_EQ(db_modify_value_by_name(classed, 2, db_int_data(1), 0), 1);
    ASSERT_EQ(db_modify_value_by_name(classed, 3, db_int_data(-3), 0), 1);
    ASSERT_EQ(db_modify_value_by_name(classed, 4, &real, 0), 1);
    int cell = 0;
    void* address = &cell;
    ASSERT_EQ(db_modify_value_by_name(classed, 5, &address, 0), 1);
    ASSERT_EQ(db_modify_value_by_name(classed, 6, "held", 0), 1);
    // A deleted key's handle, whose slot a new key holding the same name
    // took: it reads nothing, never the new key's value.
    const db_handle gone = db_add_subkey(ui, "gone", DB_KEYCLASS_PLAIN);
    ASSERT_EQ(db_del_key(gone), 1);
    const db_handle taker = db_add_subkey(ui, "taker", DB_KEYCLASS_PLAIN);
    // These two checks establish the case: the slot index is the same but the handle is not. If
    // either failed, the last two rows of the table would prove nothing.
    ASSERT_EQ(taker & DB_SLOT_INDEX_MASK, gone & DB_SLOT_INDEX_MASK);
    ASSERT_NE(taker, gone);
    // Uses name 1, the name read through the old handle, so a look-up that went by slot index
    // alone would return 5.
    ASSERT_NE(db_add_value(taker, 1, DB_TYPE_INT32, db_int_data(5), 0), DB_HANDLE_ERROR);
    const struct {
        const char* name;
        db_handle key;
        int32_t value;
        int found;
        int64_t integer;  // what an integer read gives
    } cases[] = {
        {"a plain key's integer", key, 1, 1, -7},
        {"a plain key's flag", key, 2, 1, 1},
        {"a plain key's byte", key, 3, 1, -3},
        {"a classed key's integer", classed, 1, 1, 41},
        {"a classed key's flag", classed, 2, 1, 1},
        {"a classed key's byte", classed, 3, 1, -3},
        {"an absent name", key, 9, 0, 0},
        {"a name the class does not hold", classed, 9, 0, 0},
        {"a negative name", key, -1, 0, 0},
        {"a name past the last", key, 809, 0, 0},
        {"a handle that names no key", DB_HANDLE_ERROR, 1, 0, 0},
        {"the key that took a deleted key's slot", taker, 1, 1, 5},
        {"the deleted key", gone, 1, 0, 0},
    };
    for (const auto& c : cases) {
        // The pointer member makes room for a read wider than four bytes, while the integer member
        // is what gets checked.
        union {
            int32_t integer;
            void* address;
        } read{};
        // A look-up that finds nothing must leave the output as it was, so 12345 has to survive.
        read.integer = 12345;
        testing::internal::CaptureStderr();
        EXPECT_EQ(db_read_value(c.key, c.value, &read), c.found) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
        // All four bytes are compared. Had only the low byte of -3 been stored over 12345
        // (0x3039), the result would be 0x30FD and the case would fail.
        EXPECT_EQ(read.integer, c.found != 0 ? c.integer : 12345) << c.name;
    }
    double read_real = 0;
    ASSERT_EQ(db_read_value(key, 4, &read_real), 1);
    EXPECT_EQ(read_real, real);
    // Cleared so that the classed key's read cannot pass on the number left by the plain key's.
    read_real = 0;
    ASSERT_EQ(db_read_value(classed, 4, &read_real), 1);
    EXPECT_EQ(read_real, real);
    void* read_address = nullptr;
    ASSERT_EQ(db_read_value(classed, 5, &read_address), 1);
    EXPECT_EQ(read_address, address);
    const char* held = nullptr;
    ASSERT_EQ(db_read_value(classed, 6, &held), 1);
    ASSERT_NE(held, nullptr);
    EXPECT_STREQ(held, "held");
    // A null text reads as an empty one, an empty array as null.
    const char* read_text = nullptr;
    ASSERT_EQ(db_read_value(key, 5, &read_text), 1);
    ASSERT_NE(read_text, nullptr);
    EXPECT_STREQ(read_text, "");
    // Starts non-null, so the null expected for the empty array has to be written by the read.
    void* read_array = &read_real;
    ASSERT_EQ(db_read_value(key, 6, &read_array), 1);
    EXPECT_EQ(read_array, nullptr);
}

TEST_F(Values, AbsentNamesAreSilentOrInformation)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(db_value_by_name(key, 4), DB_HANDLE_ERROR);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    // The same absent name gives a message here, marked INFO and not ERROR, where db_value_by_name
    // stays silent.
    EXPECT_EQ(db_retrieve_value_and_info(key, 4, nullptr, nullptr, nullptr, nullptr), DB_HANDLE_ERROR);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "%UIMSG-UI-INTERNAL-INFO, DB: db_retrieve_value_and_info - Could not find value number [4]\n");
}

TEST_F(Values, DirectKeysNameValuesByPosition)
{
    const db_handle direct = db_add_subkey(ui, "direct", DB_KEYCLASS_DIRECT);
    // On a direct key the name is the position, so values have to be added in the order 0, 1, 2
    // and so on.
    const db_handle first = db_add_value(direct, 0, DB_TYPE_INT32, db_int_data(11), 0);
    const db_handle second = db_add_value(direct, 1, DB_TYPE_INT1, db_int_data(1), 0);
    // The handle is worked out from the position and the key's handle, whereas the plain key's
    // handles above have the computed bit clear.
    EXPECT_EQ(first, db_computed_value_handle(0, direct));
    EXPECT_EQ(db_value_by_name(direct, 1), second);
    testing::internal::CaptureStderr();
    // With two values present, name 1 is taken and name 5 would leave a gap after position 1; only
    // 2 could be added next.
    EXPECT_EQ(db_add_value(direct, 1, DB_TYPE_INT32, nullptr, 0), DB_HANDLE_ERROR);
    EXPECT_EQ(db_add_value(direct, 5, DB_TYPE_INT32, nullptr, 0), DB_HANDLE_ERROR);
    // Deleting is refused for the keyclass as a whole, even for the last position.
    EXPECT_EQ(db_del_value(direct, 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_add_value - value name (1) already exists on key '/UI/direct'\n"
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_add_value - value name (5) is not the next position (2) on key "
              "'/UI/direct'\n"
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_del_value - illegal for direct keyclass key\n");
    // The whole byte is the flag: writing 0 clears it.
    int flag = -1;
    db_inquire_value(second, &flag, 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(db_modify_value(second, db_int_data(0), 0), 1);
    db_inquire_value(second, &flag, 0);
    EXPECT_EQ(flag, 0);
}
