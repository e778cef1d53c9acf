// Change stamps: every write road moves the stamp of the key it changes
// (and only when something changed), and of nothing else.
#include "ui/database/db_key.h"

#include "ui/database/db_keyclass.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "tests/ui/database/db_test_fixture.h"
#include "ui/database/internal/db_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Stamps : DatabaseTest {
    db_handle plain = DB_HANDLE_ERROR;
    db_handle other = DB_HANDLE_ERROR; // a sibling no change touches

    void SetUp() override
    {
        DatabaseTest::SetUp();
        plain = db_add_subkey(ui, "plain", DB_KEYCLASS_PLAIN);
        other = db_add_subkey(ui, "other", DB_KEYCLASS_PLAIN);
        const int32_t ints[] = {1, 2, 3};
        ASSERT_NE(db_add_value(plain, 4, DB_TYPE_INT32, db_int_data(7), 0), DB_HANDLE_ERROR);
        ASSERT_NE(db_add_value(plain, 5, DB_TYPE_ASCII, "text", 0), DB_HANDLE_ERROR);
        ASSERT_NE(db_add_value(plain, 6, DB_TYPE_INT_ARRAY, ints, 3), DB_HANDLE_ERROR);
        ASSERT_NE(db_add_value(plain, 8, DB_TYPE_INT1, db_int_data(1), 0), DB_HANDLE_ERROR);
        const double real = 1.5;
        ASSERT_NE(db_add_value(plain, 9, DB_TYPE_FLOAT, &real, 0), DB_HANDLE_ERROR);
    }

    // Which of the keys watched changed their stamp across change.
    std::vector<bool> moved(const std::vector<db_handle>& watched, const std::function<void()>& change)
    {
        std::vector<uint32_t> before;
        for (db_handle key : watched)
            before.push_back(db_key_stamp(key));
        change();
        std::vector<bool> result;
        for (size_t i = 0; i < watched.size(); ++i)
            result.push_back(db_key_stamp(watched[i]) != before[i]);
        return result;
    }
};

TEST_F(Stamps, EveryValueWriteRoadMovesTheKeysStampWhenTheValueChanges)
{
    const double other_real = 2.5;
    const int32_t more[] = {4, 5};
    const struct {
        const char* road;
        std::function<void()> change;
        bool moves;
    } cases[] = {
        // Rows run in order: each "with what it holds" writes what the row
        // before it left.
        {"an integer written anew", [&] { db_modify_value_by_name(plain, 4, db_int_data(8), 0); }, true},
        {"an integer written with what it holds", [&] { db_modify_value_by_name(plain, 4, db_int_data(8), 0); }, false},
        {"a flag set", [&] { db_modify_value_by_name(plain, 8, db_int_data(0), 0); }, true},
        {"a flag written with what it holds", [&] { db_modify_value_by_name(plain, 8, db_int_data(0), 0); }, false},
        {"a float written anew", [&] { db_modify_value_by_name(plain, 9, &other_real, 0); }, true},
        {"a float written with what it holds", [&] { db_modify_value_by_name(plain, 9, &other_real, 0); }, false},
        {"a text written", [&] { db_modify_value_by_name(plain, 5, "other", 0); }, true},
        {"an array element written", [&] { db_modify_value_by_name(plain, 6, db_int_data(9), 1); }, true},
        {"elements appended", [&] { db_append_to_value_array(db_value_by_name(plain, 6), more, 2); }, true},
        {"elements inserted", [&] { db_insert_into_value_array(db_value_by_name(plain, 6), more, 2, 0); }, true},
        {"elements removed", [&] { db_remove_from_value_array(db_value_by_name(plain, 6), 0, 1); }, true},
        {"the array replaced", [&] { db_modify_value_array_by_name(plain, 6, more, 2); }, true},
        {"a value added", [&] { (void)db_add_value(plain, 12, DB_TYPE_INT32, db_int_data(1), 0); }, true},
        {"a value deleted", [&] { db_del_value(plain, 5); }, true},
        {"the key touched", [&] { db_touch_key(plain); }, true},
        {"a refused write", [&] { db_modify_value_by_name(plain, 40, db_int_data(1), 0); }, false},
    };
    testing::internal::CaptureStderr();
    for (const auto& c : cases)
        EXPECT_EQ(moved({plain, other, ui}, c.change), (std::vector<bool>{c.moves, false, false})) << c.road;
    (void)testing::internal::GetCapturedStderr();
    EXPECT_EQ(db_key_stamp(DB_HANDLE_ERROR), 0u);
    EXPECT_EQ(db_key_stamp(db_value_by_name(plain, 4)), 0u);
}

// A plain key's integer, the attribute most reads and writes reach, by its
// handle and by its name: each write that changes it gives the key the
// clock's next tick (one tick a write), a write of what it holds gives
// none, and both reads answer what the last write left; a handle whose
// value is gone is refused on both.
TEST_F(Stamps, APlainKeysIntegerByHandleOrNameTicksTheClockOnceAChange)
{
    const db_handle handle = db_value_by_name(plain, 4);
    ASSERT_NE(handle, DB_HANDLE_ERROR);
    const struct {
        const char* road;
        int32_t value;
        bool by_name;
        uint32_t ticks;
    } cases[] = {
        {"by handle, a new value", 11, false, 1},
        {"by handle, what it holds", 11, false, 0},
        {"by name, a new value", -3, true, 1},
        {"by name, what it holds", -3, true, 0},
        {"by handle, back to the first", 7, false, 1},
    };
    for (const auto& c : cases) {
        const uint32_t clock = db_clock();
        const uint32_t other_stamp = db_key_stamp(other);
        const int written = c.by_name ? db_modify_value_by_name(plain, 4, db_int_data(c.value), 0)
                                      : db_modify_value(handle, db_int_data(c.value), 0);
        EXPECT_EQ(written, 1) << c.road;
        EXPECT_EQ(db_clock() - clock, c.ticks) << c.road;
        if (c.ticks != 0) {
            EXPECT_EQ(db_key_stamp(plain), db_clock()) << c.road;
        }
        EXPECT_EQ(db_key_stamp(other), other_stamp) << c.road;
        int by_handle = 0;
        int by_name = 0;
        EXPECT_EQ(db_inquire_value(handle, &by_handle, 0), &by_handle) << c.road;
        EXPECT_EQ(db_inquire_value_by_name(plain, 4, &by_name, 0), &by_name) << c.road;
        EXPECT_EQ(by_handle, c.value) << c.road;
        EXPECT_EQ(by_name, c.value) << c.road;
    }
    // The value deleted: its handle is no value's any more, and the name is
    // no value of the key's.
    ASSERT_EQ(db_del_value(plain, 4), 1);
    const uint32_t clock = db_clock();
    int read = 5;
    testing::internal::CaptureStderr();
    EXPECT_EQ(db_modify_value(handle, db_int_data(1), 0), 0);
    EXPECT_EQ(db_modify_value_by_name(plain, 4, db_int_data(1), 0), 0);
    EXPECT_EQ(db_inquire_value(handle, &read, 0), nullptr);
    EXPECT_EQ(db_inquire_value_by_name(plain, 4, &read, 0), nullptr);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("vh is not a value handle"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Value given does not exist"), std::string::npos) << printed;
    EXPECT_EQ(read, 5);
    EXPECT_EQ(db_clock(), clock);
}

// A change after any read of a stamp or of the clock takes a tick of its
// own, so that whoever kept what it read finds the change; changes of one
// key with no read between share one tick, by handle or by name alike.
TEST_F(Stamps, ChangesWithNoReadBetweenShareATickAndAnyReadPartsThem)
{
    const db_handle handle = db_value_by_name(plain, 4);
    ASSERT_NE(handle, DB_HANDLE_ERROR);
    const struct {
        const char* between;
        std::function<void()> look;
        uint32_t ticks; // of the two changes of plain and what lies between
    } cases[] = {
        {"nothing", [] {}, 1},
        {"the key's stamp read", [&] { (void)db_key_stamp(plain); }, 2},
        {"another key's stamp read", [&] { (void)db_key_stamp(other); }, 2},
        {"the clock read", [] { (void)db_clock(); }, 2},
        {"the era read", [] { (void)db_clock_era(); }, 2},
        {"the clock and era read", [] { (void)db_clock_and_era(); }, 2},
        {"another key changed", [&] { db_touch_key(other); }, 3},
        {"a write of what the key holds", [&] { (void)db_modify_value(handle, db_int_data(-1), 0); }, 1},
    };
    int32_t value = 100;
    for (const auto& c : cases) {
        const uint32_t kept = db_key_stamp(plain);
        const uint32_t clock = db_clock();
        ASSERT_EQ(db_modify_value(handle, db_int_data(-1), 0), 1);
        c.look();
        ASSERT_EQ(db_modify_value_by_name(plain, 4, db_int_data(++value), 0), 1);
        EXPECT_EQ(db_clock() - clock, c.ticks) << c.between;
        const uint32_t now = db_key_stamp(plain);
        EXPECT_NE(now, kept) << c.between;
        EXPECT_EQ(now, db_clock()) << c.between;
        // A write of what it holds after the read changes nothing.
        ASSERT_EQ(db_modify_value(handle, db_int_data(value), 0), 1);
        EXPECT_EQ(db_key_stamp(plain), now) << c.between;
    }
}

// A database made anew hands its first handles out again: a key that
// takes the handle of the key last stamped before still gets a stamp of
// its own, as does each change of it.
TEST_F(Stamps, AKeyOfADatabaseMadeAnewIsStampedUnderAHandleStampedBefore)
{
    db_touch_key(ui); // the last stamp, which no one reads
    db_close();
    ASSERT_EQ(db_init(29), 1);
    const db_handle again = db_add_subkey(0, "UI", DB_KEYCLASS_PLAIN);
    ASSERT_EQ(again, ui);
    const uint32_t made = db_key_stamp(again);
    EXPECT_NE(made, 0u);
    ASSERT_NE(db_add_value(again, 4, DB_TYPE_INT32, db_int_data(7), 0), DB_HANDLE_ERROR);
    EXPECT_NE(db_key_stamp(again), made);
}

TEST_F(Stamps, SubkeyChangesMoveTheParentsAndTheKeysStamps)
{
    const db_handle first = db_add_subkey(plain, "first", DB_KEYCLASS_PLAIN);
    const db_handle second = db_add_subkey(plain, "second", DB_KEYCLASS_PLAIN);
    ASSERT_NE(db_key_stamp(second), 0u);
    EXPECT_EQ(moved({plain, first, other}, [&] { (void)db_add_subkey(plain, "third", DB_KEYCLASS_PLAIN); }),
              (std::vector<bool>{true, false, false}));
    EXPECT_EQ(moved({plain, first, other}, [&] { db_rename_key_name(first, "renamed"); }),
              (std::vector<bool>{true, true, false}));
    EXPECT_EQ(moved({plain, first, second}, [&] { db_move_key(plain, DB_AFTER, nullptr, "renamed"); }),
              (std::vector<bool>{true, false, false}));
    EXPECT_EQ(moved({plain, first, second}, [&] { db_move_key_by_index(plain, DB_BEFORE, 0, 2); }),
              (std::vector<bool>{true, false, false}));
    EXPECT_EQ(moved({plain, first, other}, [&] { db_del_key(second); }), (std::vector<bool>{true, false, false}));
    // A reparented plain key keeps its handle; its values' writes still
    // stamp it.
    ASSERT_NE(db_add_value(first, 3, DB_TYPE_INT32, db_int_data(1), 0), DB_HANDLE_ERROR);
    EXPECT_EQ(moved({plain, first, other, ui}, [&] { db_reparent_key(first, other); }),
              (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(moved({plain, first, other}, [&] { db_modify_value_by_name(first, 3, db_int_data(2), 0); }),
              (std::vector<bool>{false, true, false}));
}

TEST_F(Stamps, ANameHeldByTheParentStampsTheParentAndTheKeyWrittenThrough)
{
    const db_handle model = db_add_subkey(ui, "model", DB_KEYCLASS_PLAIN);
    ASSERT_NE(db_add_value(model, 25, DB_TYPE_INT32, db_int_data(0), 0), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(model, 26, DB_TYPE_INT1, db_int_data(0), 0), DB_HANDLE_ERROR);
    uint16_t instance = 0;
    ASSERT_EQ(db_add_keyclass(model, &instance), 1);
    const int32_t shared = db_keyclass_duplicate(instance);
    const int32_t inherited[] = {25};
    ASSERT_EQ(db_keyclass_inherit_values(static_cast<uint32_t>(shared), 1, inherited), 1);
    const db_handle parent = db_add_subkey(ui, "parent", instance);
    const db_handle child = db_add_subkey(parent, "child", static_cast<uint16_t>(shared));
    const db_handle sibling = db_add_subkey(parent, "sibling", static_cast<uint16_t>(shared));
    EXPECT_EQ(moved({parent, child, sibling}, [&] { db_modify_value_by_name(child, 25, db_int_data(3), 0); }),
              (std::vector<bool>{true, true, false}));
    EXPECT_EQ(moved({parent, child, sibling}, [&] { db_modify_value_by_name(child, 25, db_int_data(3), 0); }),
              (std::vector<bool>{false, false, false}));
    // A classed key's own flag, in a byte shared with other flags.
    EXPECT_EQ(moved({parent, child, sibling}, [&] { db_modify_value_by_name(child, 26, db_int_data(1), 0); }),
              (std::vector<bool>{false, true, false}));
    EXPECT_EQ(moved({parent, child, sibling}, [&] { db_modify_value_by_name(child, 26, db_int_data(1), 0); }),
              (std::vector<bool>{false, false, false}));
}

TEST_F(Stamps, EveryNumberOfAClassedKeyIsWrittenAndStampsOnlyWhenItChanges)
{
    const db_handle model = db_add_subkey(ui, "numbers", DB_KEYCLASS_PLAIN);
    const double real = 1.5;
    int first_cell = 0;
    int second_cell = 0;
    void* address = &first_cell;
    ASSERT_NE(db_add_value(model, 30, DB_TYPE_INT32, db_int_data(7), 0), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(model, 31, DB_TYPE_INT16, db_int_data(7), 0), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(model, 32, DB_TYPE_INT8, db_int_data(7), 0), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(model, 33, DB_TYPE_INT1, db_int_data(0), 0), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(model, 34, DB_TYPE_INT1, db_int_data(1), 0), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(model, 35, DB_TYPE_FLOAT, &real, 0), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(model, 36, DB_TYPE_VOID, &address, 0), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(model, 37, DB_TYPE_ASCII, "text", 0), DB_HANDLE_ERROR);
    uint16_t keyclass = 0;
    ASSERT_EQ(db_add_keyclass(model, &keyclass), 1);
    const db_handle key = db_add_subkey(ui, "classed", keyclass);
    const db_handle sibling = db_add_subkey(ui, "sibling", keyclass);
    const double other_real = -2.25;
    void* other_address = &second_cell;
    // A new key of the class holds zeros; each row writes another value,
    // then the same again.
    const struct {
        int32_t name;
        const void* data;
    } numbers[] = {
        {30, db_int_data(-40000)}, {31, db_int_data(-300)}, {32, db_int_data(-3)}, {33, db_int_data(1)},
        {34, db_int_data(1)},      {33, db_int_data(0)},    {35, &other_real},     {36, &other_address},
    };
    for (const auto& n : numbers) {
        EXPECT_EQ(moved({key, sibling}, [&] { EXPECT_EQ(db_modify_value_by_name(key, n.name, n.data, 0), 1); }),
                  (std::vector<bool>{true, false}))
            << n.name;
        EXPECT_EQ(moved({key, sibling}, [&] { EXPECT_EQ(db_modify_value_by_name(key, n.name, n.data, 0), 1); }),
                  (std::vector<bool>{false, false}))
            << n.name << ", with what it holds";
    }
    // Each reads back what was written last (the two flags share a byte:
    // clearing one kept the other).
    const struct {
        int32_t name;
        int32_t value;
    } integers[] = {{30, -40000}, {31, -300}, {32, -3}, {33, 0}, {34, 1}};
    int32_t integer = 0;
    for (const auto& i : integers) {
        ASSERT_EQ(db_read_value(key, i.name, &integer), 1);
        EXPECT_EQ(integer, i.value) << i.name;
    }
    double read_real = 0;
    ASSERT_EQ(db_read_value(key, 35, &read_real), 1);
    EXPECT_EQ(read_real, other_real);
    void* read_address = nullptr;
    ASSERT_EQ(db_read_value(key, 36, &read_address), 1);
    EXPECT_EQ(read_address, other_address);
    ASSERT_EQ(db_read_value(sibling, 30, &integer), 1);
    EXPECT_EQ(integer, 0);
    // A text still goes to its put method; a null float and a name the
    // class does not hold are refused with a report and change nothing.
    EXPECT_EQ(moved({key}, [&] { EXPECT_EQ(db_modify_value_by_name(key, 37, "other", 0), 1); }),
              (std::vector<bool>{true}));
    testing::internal::CaptureStderr();
    EXPECT_EQ(moved({key}, [&] { EXPECT_EQ(db_modify_value_by_name(key, 35, nullptr, 0), 0); }),
              (std::vector<bool>{false}));
    EXPECT_EQ(moved({key}, [&] { EXPECT_EQ(db_modify_value_by_name(key, 40, db_int_data(1), 0), 0); }),
              (std::vector<bool>{false}));
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("NULL pointer given"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Value given does not exist"), std::string::npos) << printed;
}

// The values of one classed key read and written in one look-up answer
// as the one-by-one roads do, on a key and its twin.
TEST_F(Stamps, OwnValuesReadAndWrittenTogetherAnswerAsOneByOne)
{
    const db_handle model = db_add_subkey(ui, "together", DB_KEYCLASS_PLAIN);
    const double real = 1.5;
    int cell = 0;
    void* address = &cell;
    const int32_t ints[] = {4, 5};
    ASSERT_NE(db_add_value(model, 30, DB_TYPE_INT32, db_int_data(-70000), 0), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(model, 31, DB_TYPE_INT16, db_int_data(-300), 0), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(model, 32, DB_TYPE_INT8, db_int_data(-3), 0), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(model, 33, DB_TYPE_INT1, db_int_data(1), 0), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(model, 34, DB_TYPE_INT1, db_int_data(0), 0), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(model, 35, DB_TYPE_FLOAT, &real, 0), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(model, 36, DB_TYPE_VOID, &address, 0), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(model, 37, DB_TYPE_ASCII, "text", 0), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(model, 38, DB_TYPE_INT_ARRAY, ints, 2), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(model, 39, DB_TYPE_INT_ARRAY, nullptr, 0), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(model, 41, DB_TYPE_INT32, db_int_data(9), 0), DB_HANDLE_ERROR);
    uint16_t instance = 0;
    ASSERT_EQ(db_add_keyclass(model, &instance), 1);
    // Children read name 41 from their parent.
    const int32_t shared = db_keyclass_duplicate(instance);
    const int32_t inherited[] = {41};
    ASSERT_EQ(db_keyclass_inherit_values(static_cast<uint32_t>(shared), 1, inherited), 1);
    const db_handle parent = db_add_subkey(ui, "holder", instance);
    const db_handle key = db_add_subkey(parent, "key", static_cast<uint16_t>(shared));
    const db_handle twin = db_add_subkey(parent, "twin", static_cast<uint16_t>(shared));
    // A new key of the class holds zeros.
    for (db_handle k : {key, twin}) {
        ASSERT_EQ(db_modify_value_by_name(k, 30, db_int_data(-70000), 0), 1);
        ASSERT_EQ(db_modify_value_by_name(k, 31, db_int_data(-300), 0), 1);
        ASSERT_EQ(db_modify_value_by_name(k, 32, db_int_data(-3), 0), 1);
        ASSERT_EQ(db_modify_value_by_name(k, 33, db_int_data(1), 0), 1);
        ASSERT_EQ(db_modify_value_by_name(k, 35, &real, 0), 1);
        ASSERT_EQ(db_modify_value_by_name(k, 36, &address, 0), 1);
        ASSERT_EQ(db_modify_value_by_name(k, 37, "text", 0), 1);
        ASSERT_EQ(db_modify_value_array_by_name(k, 38, ints, 2), 1);
    }
    // Reading: every kind as db_read_value gives it; a name held by the
    // parent, one no class holds and one out of range are left unread.
    const int32_t names[] = {30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 41, 40, -1, 900};
    db_scalar values[std::size(names)] = {};
    const uint32_t read = db_read_own_values(key, names, static_cast<int32_t>(std::size(names)), values);
    EXPECT_EQ(read, 0x3FFu);
    for (size_t i = 0; i < 10; ++i) {
        db_scalar one{};
        ASSERT_EQ(db_read_value(key, names[i], &one), 1) << names[i];
        EXPECT_EQ(std::memcmp(&one, &values[i], sizeof one), 0) << names[i];
    }
    EXPECT_EQ(values[0].integer, -70000);
    EXPECT_EQ(values[1].integer, -300);
    EXPECT_EQ(values[2].integer, -3);
    EXPECT_EQ(values[3].integer, 1);
    EXPECT_EQ(values[4].integer, 0);
    EXPECT_EQ(values[9].address, nullptr);
    EXPECT_EQ(db_read_own_values(plain, names, 1, values), 0u) << "a plain key";
    EXPECT_EQ(db_read_own_values(DB_HANDLE_ERROR, names, 1, values), 0u);
    // A handle kept past its key's deletion reads nothing, though the key
    // that took its slot holds the names.
    const db_handle gone = db_add_subkey(parent, "gone", static_cast<uint16_t>(shared));
    ASSERT_EQ(db_del_key(gone), 1);
    const db_handle successor = db_add_subkey(parent, "successor", static_cast<uint16_t>(shared));
    ASSERT_EQ(successor & DB_SLOT_INDEX_MASK, gone & DB_SLOT_INDEX_MASK);
    EXPECT_EQ(db_read_own_values(gone, names, 1, values), 0u);
    EXPECT_EQ(db_read_own_values(successor, names, 1, values), 1u);

    // Writing: a run of integers, some new and some held already, stamps
    // the key with one tick, as the writes one by one, with no read
    // between, do the twin.
    const int32_t writes[] = {30, 31, 32, 33, 34, 31, 33};
    const int32_t numbers[] = {-70000, 1234, 100, 0, 1, 1234, 1};
    const uint32_t clock = db_clock();
    EXPECT_EQ(db_write_own_integers(key, writes, numbers, 7), 7);
    const uint32_t ticks = db_clock() - clock;
    EXPECT_EQ(ticks, 1u);
    EXPECT_EQ(db_key_stamp(key), db_clock());
    const uint32_t parent_stamp = db_key_stamp(parent);
    for (size_t i = 0; i < std::size(writes); ++i)
        ASSERT_EQ(db_write_member_number(twin, writes[i], db_int_data(numbers[i])), 1);
    EXPECT_EQ(db_clock() - clock, 2 * ticks);
    for (int32_t name = 30; name <= 34; ++name) {
        int32_t mine = 0;
        int32_t theirs = 0;
        ASSERT_EQ(db_read_value(key, name, &mine), 1);
        ASSERT_EQ(db_read_value(twin, name, &theirs), 1);
        EXPECT_EQ(mine, theirs) << name;
    }
    EXPECT_EQ(db_key_stamp(parent), parent_stamp);
    // The run stops before the first name it cannot write so: a float, a
    // text, a name held by the parent, one not held; nothing after it is
    // written.
    for (const int32_t stop : {35, 37, 41, 40}) {
        const int32_t run[] = {30, stop, 31};
        const int32_t run_values[] = {5, 6, 7};
        EXPECT_EQ(db_write_own_integers(key, run, run_values, 3), 1) << stop;
        int32_t after = 0;
        ASSERT_EQ(db_read_value(key, 31, &after), 1);
        EXPECT_EQ(after, 1234) << stop;
    }
    EXPECT_EQ(db_write_own_integers(plain, writes, numbers, 1), 0);
    // Nor does a handle kept past its key's deletion write into the key
    // that took its slot, in a run or alone.
    int32_t held = 0;
    ASSERT_EQ(db_read_value(successor, 30, &held), 1);
    const uint32_t successor_stamp = db_key_stamp(successor);
    EXPECT_EQ(db_write_own_integers(gone, writes, numbers, 1), 0);
    EXPECT_EQ(db_write_member_number(gone, 30, db_int_data(held + 1)), 0);
    int32_t after = 0;
    ASSERT_EQ(db_read_value(successor, 30, &after), 1);
    EXPECT_EQ(after, held);
    EXPECT_EQ(db_key_stamp(successor), successor_stamp);
}

TEST_F(Stamps, TheClockStartsAgainAtOneInItsNextEra)
{
    const uint32_t era = db_clock_era();
    db_tables.clock = UINT32_MAX - 1;
    db_touch_key(plain);
    EXPECT_EQ(db_key_stamp(plain), UINT32_MAX);
    EXPECT_EQ(db_clock_era(), era);
    EXPECT_EQ(moved({plain, other}, [&] { db_modify_value_by_name(plain, 4, db_int_data(70), 0); }),
              (std::vector<bool>{true, false}));
    EXPECT_EQ(db_key_stamp(plain), 1u);
    EXPECT_EQ(db_clock(), 1u);
    EXPECT_EQ(db_clock_era(), era + 1);
}

} // namespace
