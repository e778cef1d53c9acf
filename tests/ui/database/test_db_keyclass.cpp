// Keyclasses: layouts made from a key's values, classed keys, values held
// by the parent.
#include "ui/database/db_keyclass.h"

#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/internal/db_store.h"
#include "tests/ui/database/db_test_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds small keys through the public calls, turns them into keyclasses and compares the layout
// record, handles, reads and refusals with results worked out by hand. Each test fills a key under
// ui with values and passes it to db_add_keyclass, which gives back an id for finding the layout
// or for making further keys of the class. Reads and writes then go through handles computed from
// a value's name and its key, with integer() as the shared reader. Refused calls are checked by
// return value and, where stderr is captured, by exact text.
struct Keyclasses : DatabaseTest {

    int integer(db_handle value)
    {
        // If the read writes nothing, -99 comes back, which no value in these tests equals. The
        // check is an EXPECT because ASSERT macros need a function returning void.
        int read = -99;
        EXPECT_NE(db_inquire_value(value, &read, 0), nullptr) << std::hex << value;
        return read;
    }
};

} // namespace

TEST_F(Keyclasses, LayoutFollowsRankThenName)
{
    const db_handle key = db_add_subkey(ui, "key", DB_KEYCLASS_PLAIN);
    const db_handle sibling = db_add_subkey(ui, "sibling", DB_KEYCLASS_PLAIN);
    const double real = 2.5;
    ASSERT_NE(db_add_value(key, 5, DB_TYPE_FLOAT, &real, 0), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(key, 2, DB_TYPE_ASCII, "two", 0), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(key, 7, DB_TYPE_INT32, db_int_data(77), 0), DB_HANDLE_ERROR);
    const db_handle old_flag = db_add_value(key, 1, DB_TYPE_INT1, db_int_data(1), 0);
    ASSERT_NE(db_add_value(key, 3, DB_TYPE_INT1, db_int_data(0), 0), DB_HANDLE_ERROR);
    // Starts away from 0 because 0 is the id expected here, so an id never written would show.
    uint16_t id = 0xFFFF;
    ASSERT_EQ(db_add_keyclass(key, &id), 1);
    const db_keyclass* layout = db_keyclass_record(id);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(layout->members, layout->members + layout->member_count),
              (std::vector<uint16_t>{5, 2, 7, 1, 3}));
    // Rank goes before name, so 5 precedes 2: the float fills bytes 0 to 7, the text's entry 8 to
    // 15, the integer 16 to 19, and both flags share byte 20, giving a block of 21.
    EXPECT_EQ(layout->offsets[5], 0);
    EXPECT_EQ(layout->offsets[2], 8);
    EXPECT_EQ(layout->offsets[7], 16);
    EXPECT_EQ(layout->int1_base, 20);
    // A flag's entry is no plain offset: the low byte is its mask, and the high byte, zero here,
    // counts bytes from int1_base.
    EXPECT_EQ(layout->offsets[1], 0x0001);
    EXPECT_EQ(layout->offsets[3], 0x0002);
    EXPECT_EQ(layout->block_size, 21);
    EXPECT_EQ(layout->offsets[4], DB_KEYCLASS_NOT_HELD);

    // Same values, now through computed handles; no dummy is left behind.
    EXPECT_EQ(db_value_by_name(key, 7), 0x80000000u | (7u << 20) | key);
    // For key 2 and name 7 the handle works out to 0x80700002.
    EXPECT_EQ(integer(db_value_by_name(key, 7)), 77);
    EXPECT_EQ(integer(db_value_by_name(key, 1)), 1);
    EXPECT_EQ(integer(db_value_by_name(key, 3)), 0);
    EXPECT_EQ(*static_cast<double*>(db_inquire_value(db_value_by_name(key, 5), nullptr, 0)), 2.5);
    EXPECT_STREQ(static_cast<const char*>(db_inquire_value(db_value_by_name(key, 2), nullptr, 0)), "two");
    EXPECT_EQ(db_subkey_count(ui), 2);
    EXPECT_EQ(db_subkey_by_name(ui, "__kcdummy"), DB_HANDLE_ERROR);
    // The sibling was made after the key, so index 1 shows that classing left the key in its
    // place.
    EXPECT_EQ(db_key_index(sibling), 1);
    EXPECT_EQ(db_value_count(key), 5);
    EXPECT_EQ(db_retrieve_value(old_flag, nullptr), nullptr); // the old slot handle is stale

    // A flag write changes its own bit only.
    EXPECT_EQ(db_modify_value(db_value_by_name(key, 3), db_int_data(1), 0), 1);
    // The shared byte goes from 0x01 to 0x03, and the next write takes it to 0x02.
    EXPECT_EQ(integer(db_value_by_name(key, 1)), 1);
    EXPECT_EQ(db_modify_value(db_value_by_name(key, 1), db_int_data(0), 0), 1);
    EXPECT_EQ(integer(db_value_by_name(key, 3)), 1);

    testing::internal::CaptureStderr();
    EXPECT_EQ(db_add_keyclass(key, &id), 0);
    EXPECT_EQ(db_del_value(key, 7), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_add_keyclass - key 00000002 is a member of keyclass 0\n"
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_del_value - illegal for classed key\n");
    // The refused second call added no class.
    EXPECT_EQ(db_keyclass_count(), 1);
}

TEST_F(Keyclasses, NineFlagsTakeTwoBytes)
{
    const db_handle key = db_add_subkey(ui, "flags", DB_KEYCLASS_PLAIN);
    ASSERT_NE(db_add_value(key, 40, DB_TYPE_INT32, db_int_data(1), 0), DB_HANDLE_ERROR);
    for (uint32_t name = 10; name < 19; ++name)
        ASSERT_NE(db_add_value(key, name, DB_TYPE_INT1, db_int_data(name % 2), 0), DB_HANDLE_ERROR);
    uint16_t id = 0;
    ASSERT_EQ(db_add_keyclass(key, &id), 1);
    const db_keyclass* layout = db_keyclass_record(id);
    EXPECT_EQ(layout->int1_base, 4);
    EXPECT_EQ(layout->offsets[10], 0x0001);
    EXPECT_EQ(layout->offsets[17], 0x0080);
    // Names 10 to 17 use up the eight masks of the first byte, so the ninth flag starts byte 1
    // with mask 0x01.
    EXPECT_EQ(layout->offsets[18], 0x0101);
    EXPECT_EQ(layout->block_size, 4 + 2);
    for (uint32_t name = 10; name < 19; ++name)
        EXPECT_EQ(integer(db_value_by_name(key, static_cast<int32_t>(name))), static_cast<int>(name % 2)) << name;
}

TEST_F(Keyclasses, ClassedKeysAndValuesHeldByTheParent)
{
    const db_handle model = db_add_subkey(ui, "model", DB_KEYCLASS_PLAIN);
    ASSERT_NE(db_add_value(model, 25, DB_TYPE_INT32, db_int_data(0), 0), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(model, 26, DB_TYPE_ASCII, "", 0), DB_HANDLE_ERROR);
    uint16_t instance = 0;
    ASSERT_EQ(db_add_keyclass(model, &instance), 1);
    const int32_t shared = db_keyclass_duplicate(instance);
    ASSERT_EQ(shared, 1);
    // The model holds no value 900; the call passes over it and still returns 1.
    const int32_t inherited[] = {25, 900};
    EXPECT_EQ(db_keyclass_inherit_values(static_cast<uint32_t>(shared), 2, inherited), 1);
    EXPECT_EQ(db_keyclass_inherit_values(57, 2, inherited), 1); // nothing there: nothing done

    const db_handle parent = db_add_subkey(ui, "parent", instance);
    const db_handle child = db_add_subkey(parent, "child", static_cast<uint16_t>(shared));
    ASSERT_NE(child, DB_HANDLE_ERROR);
    EXPECT_EQ(db_value_count(parent), 2);
    EXPECT_EQ(integer(db_value_by_name(parent, 25)), 0); // a new block is cleared
    EXPECT_EQ(db_value_on_parent(child, 25), 1);
    EXPECT_EQ(db_value_on_parent(child, 26), 0);
    EXPECT_EQ(db_value_on_parent(parent, 25), 0);

    // The handle carries the child's key, not the parent's, yet the write through it lands in the
    // parent's block.
    const db_handle through_child = db_value_by_name(child, 25);
    EXPECT_EQ(through_child, db_computed_value_handle(25, child));
    EXPECT_EQ(db_modify_value(through_child, db_int_data(12), 0), 1);
    EXPECT_EQ(integer(db_value_by_name(parent, 25)), 12);
    // Name 26 was not left to the parent, so child and parent each keep their own text.
    EXPECT_EQ(db_modify_value_by_name(child, 26, "own", 0), 1);
    EXPECT_STREQ(static_cast<const char*>(db_inquire_value_by_name(child, 26, nullptr, 0)), "own");
    EXPECT_STREQ(static_cast<const char*>(db_inquire_value_by_name(parent, 26, nullptr, 0)), "");

    testing::internal::CaptureStderr();
    // A class fixes its set of names: 30 is in neither class, and 25 is refused on the child
    // because its class leaves that name to the parent.
    EXPECT_EQ(db_add_value(parent, 30, DB_TYPE_INT32, nullptr, 0), DB_HANDLE_ERROR);
    EXPECT_EQ(db_add_value(child, 25, DB_TYPE_INT32, nullptr, 0), DB_HANDLE_ERROR);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_add_value - can't add value 30 to keyclass 0\n"
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_add_value - can't add value 25 to keyclass 1\n");

    // A child of a plain key finds nothing for a name left to the parent.
    const db_handle orphan = db_add_subkey(ui, "orphan", static_cast<uint16_t>(shared));
    EXPECT_EQ(db_value_by_name(orphan, 25), DB_HANDLE_ERROR);
    // This handle is built from name and key alone, without a look-up, so the read itself has to
    // find that no parent holds the value.
    EXPECT_EQ(db_inquire_value(db_computed_value_handle(25, orphan), nullptr, 0), nullptr);
}
