// Value handles: plain-key slots, direct-keyclass positions, classed blocks
// with names held by the parent, and the refusals the operations report.
#include "ui/database/db_handle.h"

#include "coretools/services/ct_diag.h"
#include "platform/plat_env.h"
#include "ui/database/internal/db_store.h"
#include "ui/database/ui_msg.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// root -> parent (classed: 5 Float at 0, 7 Ascii at 8, 9 Int1 bit 4 of byte
// 0 after base 16) -> child (classed: 5 on the parent, 6 Int32 at 0)
// -> grandchild (direct keyclass: two values); plus a plain key with one
// value in a slot.
struct Tree : ::testing::Test {
    // Points into the root's own subkey array: keys[0] is the classed parent and keys[1] the plain
    // key.
    DBKey* keys = nullptr;
    db_handle parent = 0, child = 0, direct = 0, plain = 0, plain_value = 0;
    // parent_class stays 0 because its layout is the first one appended; the second gets 1.
    uint16_t parent_class = 0, child_class = 0;

    void SetUp() override
    {
        plat_env_set("UI_MSG_AUDIENCE", "HOOKWORM"); // every refusal is printed
        set_run_mode(1111);
        ASSERT_EQ(db_init(29), 1);
        DBKey* root = db_root_record();
        root->subkeys = static_cast<DBKey*>(getmem(5 * sizeof(DBKey)));
        root->subkey_count = 2;
        keys = root->subkeys;

        // The layout is written by hand: the float fills bytes 0 to 7, the text pointer 8 to 15,
        // and the flag byte follows at 16, which makes the block 17 bytes.
        db_keyclass* parent_layout = db_keyclass_append();
        ASSERT_NE(parent_layout, nullptr);
        parent_layout->offsets[5] = 0;
        parent_layout->types[5] = 1;
        parent_layout->offsets[7] = 8;
        parent_layout->types[7] = 2;
        parent_layout->int1_base = 16;
        // An Int1 offset packs two things: the byte number above the low eight bits and the mask
        // within them. Byte 0 with mask 4, counted from int1_base 16, lands on byte 16 of the
        // block.
        parent_layout->offsets[9] = (0 << 8) | 4;
        parent_layout->types[9] = DB_TYPE_INT1;
        parent_layout->block_size = 17;
        parent_layout->member_count = 3;
        parent_layout->members = static_cast<uint16_t*>(getmem(3 * sizeof(uint16_t)));
        parent_layout->members[0] = 5;
        parent_layout->members[1] = 7;
        parent_layout->members[2] = 9;
        db_keyclass* child_layout = db_keyclass_append();
        ASSERT_NE(child_layout, nullptr);
        child_class = 1;
        // The marker stands in place of an offset and sends the look-up to the parent, so the
        // child's layout needs no type for name 5.
        child_layout->offsets[5] = DB_KEYCLASS_ON_PARENT;
        child_layout->offsets[6] = 0;
        child_layout->types[6] = 0;
        child_layout->block_size = 4;

        DBKey& p = keys[0];
        p.keyclass = parent_class;
        p.parent = 0;
        p.values = getmem(17);
        // The order of allocation matters: parent, child, direct, plain_value, plain. A test below
        // relies on the last two being handles 4 and 5.
        parent = db_alloc_handle(DB_SLOT_KEY, &p);
        p.handle = static_cast<int32_t>(parent);
        char* text = static_cast<char*>(getmem(6));
        std::strcpy(text, "owned");
        // The block is raw bytes, so the pointer itself is copied to offset 8, where the layout
        // puts name 7.
        std::memcpy(static_cast<char*>(p.values) + 8, &text, sizeof text);

        p.subkeys = static_cast<DBKey*>(getmem(5 * sizeof(DBKey)));
        p.subkey_count = 2;
        DBKey& c = p.subkeys[0];
        c.keyclass = child_class;
        // The link to the parent is a handle, and the look-up of name 5 on the child depends on
        // it.
        c.parent = static_cast<int32_t>(parent);
        c.values = getmem(4);
        child = db_alloc_handle(DB_SLOT_KEY, &c);
        c.handle = static_cast<int32_t>(child);

        DBKey& d = p.subkeys[1];
        d.keyclass = DB_KEYCLASS_DIRECT;
        d.parent = static_cast<int32_t>(parent);
        d.values = xar_alloc(2, sizeof(DBValue), 3);
        // This count bounds the positions that resolve, here 0 and 1.
        d.value_count = 2;
        static_cast<DBValue*>(d.values)[1].type = 0;
        static_cast<DBValue*>(d.values)[1].data.i32 = 42;
        direct = db_alloc_handle(DB_SLOT_KEY, &d);
        d.handle = static_cast<int32_t>(direct);

        DBKey& plain_key = keys[1];
        plain_key.keyclass = DB_KEYCLASS_PLAIN;
        plain_key.parent = 0;
        plain_key.values = xar_alloc(1, sizeof(DBValue), 3);
        plain_key.value_count = 1;
        DBValue* entry = static_cast<DBValue*>(plain_key.values);
        entry->type = 10;
        plain_value = db_alloc_handle(DB_SLOT_VALUE, entry);
        entry->handle = static_cast<int32_t>(plain_value);
        plain = db_alloc_handle(DB_SLOT_KEY, &plain_key);
        plain_key.handle = static_cast<int32_t>(plain);
    }

    void TearDown() override { db_close(); }

    // Expects the handle to be refused and returns what was printed. An empty string therefore
    // means a silent failure, which the last test looks for.
    std::string refusal(db_handle handle)
    {
        db_value_place place{};
        testing::internal::CaptureStderr();
        EXPECT_EQ(db_resolve_value(handle, "db_inquire_value", &place), -1);
        return testing::internal::GetCapturedStderr();
    }
};

} // namespace

TEST_F(Tree, HandlesLeadToTheirValues)
{
    db_value_place place{};
    ASSERT_EQ(db_resolve_value(plain_value, "op", &place), 0);
    // The place points at the data inside the record, not at the record.
    EXPECT_EQ(place.storage, &static_cast<DBValue*>(keys[1].values)->data);
    EXPECT_EQ(place.type, 10);
    EXPECT_EQ(place.mask, 1);

    ASSERT_EQ(db_resolve_value(db_computed_value_handle(1, direct), "op", &place), 0);
    EXPECT_EQ(*static_cast<int32_t*>(place.storage), 42);
    // A direct key uses the whole byte as the flag, so the mask is 0xFF, where the value in a slot
    // above has mask 1.
    EXPECT_EQ(place.mask, 0xFF);

    char* block = static_cast<char*>(keys[0].values);
    ASSERT_EQ(db_resolve_value(db_computed_value_handle(7, parent), "op", &place), 0);
    EXPECT_EQ(place.storage, block + 8);
    EXPECT_EQ(place.type, 2);
    ASSERT_EQ(db_resolve_value(db_computed_value_handle(9, parent), "op", &place), 0);
    // Base 16 plus byte 0 gives byte 16, and the mask 4 comes from the low bits of the offset.
    EXPECT_EQ(place.storage, block + 16);
    EXPECT_EQ(place.mask, 4);

    // Name 5 of the child lies on the parent; name 6 is the child's own.
    ASSERT_EQ(db_resolve_value(db_computed_value_handle(5, child), "op", &place), 0);
    EXPECT_EQ(place.storage, block);
    // The type also comes from the parent's layout, since the child's gives none for this name.
    EXPECT_EQ(place.type, 1);
    ASSERT_EQ(db_resolve_value(db_computed_value_handle(6, child), "op", &place), 0);
    EXPECT_EQ(place.storage, keys[0].subkeys[0].values);
}

TEST_F(Tree, RefusalsNameTheOperationAndTheHandle)
{
    EXPECT_EQ(refusal(DB_HANDLE_ERROR), "%UIMSG-UI-INTERNAL-ERROR, DB: db_inquire_value - vh is not a value handle (80000001)\n");
    // The messages below contain these handle numbers, so a change in the set-up's order stops the
    // test here. Handle 5 is live but belongs to a key, which is why it is refused.
    ASSERT_EQ(plain_value, 4u);
    ASSERT_EQ(plain, 5u);
    EXPECT_EQ(refusal(plain), "%UIMSG-UI-INTERNAL-ERROR, DB: db_inquire_value - vh is not a value handle (00000005)\n");
    db_release_handle(plain_value); // a freed slot is refused like any other
    EXPECT_EQ(refusal(plain_value), "%UIMSG-UI-INTERNAL-ERROR, DB: db_inquire_value - vh is not a value handle (00000004)\n");
    // The printed handle shows how it is built: the computed bit 0x80000000, name 3 shifted left
    // by 20 (0x300000) and key 900 (0x384) add up to 80300384.
    EXPECT_EQ(refusal(db_computed_value_handle(3, 900)),
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_inquire_value - can't find key for classed value handle (80300384)\n");
    EXPECT_EQ(refusal(db_computed_value_handle(2, direct)),
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_inquire_value - index 2 out of range (2) in direct keyclass\n");
    // A plain key keeps its values in slots, so a computed handle on it is refused, with its
    // keyclass printed as 65535.
    EXPECT_EQ(refusal(db_computed_value_handle(0, plain)),
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_inquire_value - invalid keyclass 65535\n");
    // Only keyclasses 0 and 1 were appended, so 7 has no layout. The real one is put back
    // afterwards, before the tree is closed.
    keys[0].keyclass = 7;
    EXPECT_EQ(refusal(db_computed_value_handle(5, parent)),
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_inquire_value - invalid keyclass 7\n");
    keys[0].keyclass = parent_class;
}

TEST_F(Tree, NamesNobodyHoldsFailSilently)
{
    EXPECT_EQ(refusal(db_computed_value_handle(8, parent)), "");   // not held by the class
    EXPECT_EQ(refusal(db_computed_value_handle(900, parent)), ""); // past the names
    // A walk to the parent that reaches a key that is not classed finds nothing.
    keys[0].keyclass = DB_KEYCLASS_DIRECT;
    EXPECT_EQ(refusal(db_computed_value_handle(5, child)), "");
    keys[0].keyclass = parent_class;
}
