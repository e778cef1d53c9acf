// The handle table: slot handles, generations, the free list and db_close.
#include "ui/database/db_handle.h"

#include "ui/database/internal/db_store.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Exercises the table that turns a handle into a record address. The low 20 bits of a handle are
// the slot's index and the bits above are its generation, which a release raises, so old handles
// to a reused slot stop matching. Each test starts from a fresh database whose root holds slot 0,
// so the first handle allocated is 1. Addresses from s_records are enough until the closing test,
// which builds real records because db_close frees what they point to.
struct Database : ::testing::Test {
    void SetUp() override { ASSERT_EQ(db_init(29), 1); }
    void TearDown() override { db_close(); }
};

DBKey s_records[8]; // stand-ins: the table only stores and hands back addresses

// Names and strings must come from getmem, because db_close frees them; a literal or a new[] block
// in their place would break that.
char* copy_text(const char* text)
{
    auto* copy = static_cast<char*>(getmem(std::strlen(text) + 1));
    std::strcpy(copy, text);
    return copy;
}

} // namespace

TEST_F(Database, RootIsHandleZeroAndKeysFollowInOrder)
{
    EXPECT_EQ(db_root_record()->handle, 0);
    EXPECT_EQ(db_current_key(), 0u);
    EXPECT_EQ(db_root_record()->parent, static_cast<int32_t>(DB_HANDLE_ERROR));
    EXPECT_EQ(db_root_record()->index, -1);
    EXPECT_STREQ(db_root_record()->name, "");
    EXPECT_EQ(db_compiled_version(), 29);
    EXPECT_EQ(db_is_key_handle(0), 1);
    EXPECT_EQ(db_alloc_handle(DB_SLOT_KEY, &s_records[0]), 1u);
    EXPECT_EQ(db_key_record(1), &s_records[0]);
    EXPECT_EQ(db_key_record(0), db_root_record());
}

TEST_F(Database, TheTableGrowsBy1024SlotsWhenTheFreeListIsEmpty)
{
    std::vector<db_handle> handles;
    // With the root in slot 0, handles 1 to 1023 use up the first 1024 slots.
    for (int i = 1; i < 1024; ++i)
        handles.push_back(db_alloc_handle(DB_SLOT_KEY, &s_records[i % 8]));
    EXPECT_EQ(handles.back(), 1023u);
    EXPECT_EQ(db_free_list_head(), DB_HANDLE_ERROR);
    EXPECT_EQ(db_slot_count(), 1024u);

    const db_handle grown = db_alloc_handle(DB_SLOT_KEY, &s_records[3]);
    EXPECT_EQ(grown, 1024u);
    // The count rises by the one slot handed out, not by the 1024 added.
    EXPECT_EQ(db_slot_count(), 1025u);
    EXPECT_EQ(db_key_record(grown), &s_records[3]);
    for (db_handle h : handles) // slots survive the move of the array
        ASSERT_EQ(db_is_key_handle(h), 1) << h;
    EXPECT_EQ(db_alloc_handle(DB_SLOT_KEY, &s_records[4]), 1025u);
}

TEST_F(Database, AReleasedSlotComesBackOneGenerationLater)
{
    for (int i = 1; i <= 6; ++i)
        ASSERT_EQ(db_alloc_handle(DB_SLOT_KEY, &s_records[i]), static_cast<db_handle>(i));
    db_release_handle(5);
    // The generation rises on release, not on reuse: slot 5 already stands on the free list as
    // generation 1, so plain 5 fails before the slot is taken again.
    EXPECT_EQ(db_free_list_head(), 0x00100005u);
    EXPECT_EQ(db_is_key_handle(5), 0);
    EXPECT_EQ(db_key_record(5), nullptr);

    EXPECT_EQ(db_alloc_handle(DB_SLOT_KEY, &s_records[7]), 0x00100005u);
    EXPECT_EQ(db_is_key_handle(5), 0);
    EXPECT_EQ(db_is_key_handle(0x00100005u), 1);

    // Last in, first out.
    db_release_handle(2);
    db_release_handle(0x00100005u);
    // Slot 5 has been released twice and comes back as generation 2; slot 2, released once and
    // earlier, follows as generation 1.
    EXPECT_EQ(db_alloc_handle(DB_SLOT_KEY, &s_records[1]), 0x00200005u);
    EXPECT_EQ(db_alloc_handle(DB_SLOT_KEY, &s_records[1]), 0x00100002u);
}

TEST_F(Database, GenerationsWrapAfter2048Releases)
{
    const db_handle first = db_alloc_handle(DB_SLOT_KEY, &s_records[0]);
    db_handle current = first;
    for (int i = 0; i < 2048; ++i) {
        db_release_handle(current);
        current = db_alloc_handle(DB_SLOT_KEY, &s_records[0]);
        // The slot just released heads the free list, so the same index returns each time and only
        // the generation moves.
        ASSERT_EQ(current & DB_SLOT_INDEX_MASK, first);
        // 2048 generations fill 11 bits. After the last release, at i = 2047, the generation is
        // back at its first value and the first handle matches again, so that pass is left out.
        if (i < 2047) {
            ASSERT_EQ(db_is_key_handle(first), 0) << i;
        }
    }
    EXPECT_EQ(current, first);
    EXPECT_EQ(db_is_key_handle(first), 1);
}

TEST_F(Database, OnlyLiveKeySlotHandlesPassTheKeyTest)
{
    const db_handle key = db_alloc_handle(DB_SLOT_KEY, &s_records[0]);
    const db_handle value = db_alloc_handle(DB_SLOT_VALUE, &s_records[1]);
    struct Case {
        uint32_t handle;
        int want;
    };
    // Slots 0, 1 and 2 are in use, so db_slot_count() gives 3, the first index past the used part
    // of the table.
    const Case cases[] = {
        {key, 1},
        {value, 0},                                   // a value's slot
        {DB_HANDLE_ERROR, 0},
        {db_computed_value_handle(0, key), 0},        // computed handles
        {db_computed_value_handle(808, 0), 0},
        {0x000FFFFFu, 0},                             // the index that names no slot
        {db_slot_count(), 0},                         // past the count
        {key | (1u << DB_GENERATION_SHIFT), 0},       // wrong generation
        {5, 0},                                       // a slot never handed out
    };
    for (const Case& c : cases)
        EXPECT_EQ(db_is_key_handle(c.handle), c.want) << std::hex << c.handle;

    // The kind-checked lookups refuse the other kind.
    EXPECT_EQ(db_key_record(value), nullptr);
    EXPECT_EQ(db_value_record(key), nullptr);
    EXPECT_NE(db_value_record(value), nullptr);
    EXPECT_EQ(db_key_record(DB_HANDLE_ERROR), nullptr);
    EXPECT_EQ(db_key_record(db_slot_count() + 3), nullptr);
}

TEST_F(Database, AllocationStopsBeforeTheReservedIndex)
{
    uint32_t last = 0;
    for (;;) {
        const db_handle h = db_alloc_handle(DB_SLOT_KEY, &s_records[0]);
        if (h == DB_HANDLE_ERROR)
            break;
        last = h;
    }
    // Index 0xFFFFF is kept out of use, so the last slot is 0xFFFFE and the count, slot 0
    // included, is 0xFFFFF.
    EXPECT_EQ(last, 0xFFFFEu);
    EXPECT_EQ(db_slot_count(), 0xFFFFFu);
    db_release_handle(7);
    EXPECT_EQ(db_alloc_handle(DB_SLOT_KEY, &s_records[0]), 0x00100007u);
}

TEST_F(Database, CloseFreesKeysValuesAndNames)
{
    // root -> a (plain, with an Ascii value and an AsciiArray) -> b
    DBKey* root = db_root_record();
    root->subkeys = static_cast<DBKey*>(getmem(5 * sizeof(DBKey)));
    root->subkey_count = 1;
    DBKey* a = &root->subkeys[0];
    a->name = copy_text("a");
    a->keyclass = DB_KEYCLASS_PLAIN;
    a->handle = static_cast<int32_t>(db_alloc_handle(DB_SLOT_KEY, a));
    a->subkeys = static_cast<DBKey*>(getmem(5 * sizeof(DBKey)));
    a->subkey_count = 1;
    DBKey* b = &a->subkeys[0];
    b->name = copy_text("b");
    b->keyclass = DB_KEYCLASS_PLAIN;
    b->handle = static_cast<int32_t>(db_alloc_handle(DB_SLOT_KEY, b));

    auto* values = static_cast<DBValue*>(xar_alloc(2, sizeof(DBValue), 3));
    a->values = values;
    a->value_count = 2;
    // The type number decides what hangs from data: type 2 has one string, type 7 an array whose
    // elements are strings of their own.
    values[0].type = 2;
    values[0].data.ascii = copy_text("text");
    values[0].handle = static_cast<int32_t>(db_alloc_handle(DB_SLOT_VALUE, &values[0]));
    values[1].type = 7;
    auto* strings = static_cast<char**>(xar_alloc(2, sizeof(char*), 3));
    strings[0] = copy_text("x");
    values[1].data.address = strings;
    values[1].handle = static_cast<int32_t>(db_alloc_handle(DB_SLOT_VALUE, &values[1]));

    EXPECT_EQ(db_close(), 1);
    EXPECT_EQ(db_close(), 1); // a second close finds nothing to free
    // A fresh database starts over (the leak checker of the sanitizer pass
    // catches anything the close left behind).
    ASSERT_EQ(db_init(29), 1);
    // Handle 1 again means that neither slots nor generations carry over from the closed database.
    EXPECT_EQ(db_alloc_handle(DB_SLOT_KEY, &s_records[0]), 1u);
}
