// Keyclasses: layouts made from a key's values, duplicated for shared
// attributes, and marks of names held by the parent.
#include "ui/database/db_keyclass.h"

#include <cstring>

#include "ui/database/db_copy.h"
#include "ui/database/db_key.h"
#include "ui/database/internal/db_lookup.h"
#include "ui/database/internal/db_types.h"
#include "ui/database/ui_msg.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Name of the temporary sibling that db_add_keyclass makes to receive the new block and deletes
// once the swap is done.
constexpr const char* DUMMY_NAME = "__kcdummy";

// One value of the source key, with the layout rank its type has in the type table.
struct Member {
    int32_t rank;
    int16_t name;
    int16_t type;
};

// Higher layout ranks first, then lower names.
bool lays_out_before(const Member& a, const Member& b)
{
    // The name settles equal ranks. Names 5, 7 and 9 with ranks 1, 3 and 3 are laid out as 7, 9,
    // 5.
    return a.rank != b.rank ? a.rank > b.rank : a.name < b.name;
}

// Lays out the members (in layout order) into record.
void lay_out(db_keyclass* record, const Member* members, int32_t count)
{
    // Room for at least one element is asked for, so a key without values still gets a list;
    // db_keyclass_duplicate does the same.
    record->members = static_cast<uint16_t*>(getmem(static_cast<size_t>(count > 0 ? count : 1) * sizeof(uint16_t)));
    record->member_count = static_cast<uint16_t>(count);
    int32_t offset = 0;
    int32_t mask = 1;
    bool in_flags = false;
    for (int32_t i = 0; i < count; ++i) {
        const Member& member = members[i];
        const db_value_type* type = db_value_type_row(static_cast<uint32_t>(member.type));
        record->members[i] = static_cast<uint16_t>(member.name);
        record->types[member.name] = static_cast<uint8_t>(member.type);
        // Values other than flags take whole bytes and record their byte offset. An 8-byte value,
        // a 4-byte integer and three flags give offsets 0 and 8, int1_base 12, flag codes 1, 2 and
        // 4, and a block of 13 bytes.
        if (member.type != DB_TYPE_INT1) {
            record->offsets[member.name] = static_cast<int16_t>(offset);
            // An array keeps just its 8-byte address in the block, whatever its element size.
            offset += db_kind_is_array(type->kind) ? 8 : type->elem_size;
            continue;
        }
        // The flags start at the first free byte. This counts on the ranks putting them last: a
        // whole-byte value placed after a flag would land on the byte whose bits are in use.
        if (!in_flags) {
            in_flags = true;
            record->int1_base = static_cast<uint16_t>(offset);
        }
        // A flag's offset packs two numbers: the byte's distance from int1_base above the low
        // eight bits, and the bit's mask in them. The eighth flag gets 128; the ninth opens the
        // next byte and gets 257.
        record->offsets[member.name] = static_cast<int16_t>(((offset - record->int1_base) << 8) | mask);
        if (mask == 128) {
            mask = 1;
            ++offset;
        } else {
            mask <<= 1;
        }
    }
    // The extra byte covers a flag byte still being filled, and keeps the size above 0 for a key
    // without values.
    record->block_size = static_cast<uint16_t>(offset + 1);
}

} // namespace

// Works by copying the key into a temporary sibling of the new keyclass and then swapping the
// storage of the two, which is how the key keeps its handle. Read *id only after a return of 1: it
// is written before the copy, which may still be refused.
int db_add_keyclass(db_handle handle, uint16_t* id)
{
    static const char* const operation = "db_add_keyclass";
    DBKey* key = db_key_record(handle);
    if (key == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: %s - invalid key handle %08x for source", operation, handle);
        return 0;
    }
    // A classed key's values are a block, not entries, so the loop below could not read them.
    if (db_keyclass_record(key->keyclass) != nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: %s - key %08x is a member of keyclass %d", operation, handle,
                    static_cast<int>(key->keyclass));
        return 0;
    }
    // A direct-keyclass key finds its values by position: a layout by rank
    // would move them away from their names.
    if (key->keyclass == DB_KEYCLASS_DIRECT) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: %s - key %08x is a direct keyclass key", operation, handle);
        return 0;
    }
    // The layout order is worked out on a list of its own: the key's
    // entries stay sorted by name whatever happens below.
    const int32_t count = xar_count(&key->values);
    auto* members = static_cast<Member*>(getmem(static_cast<size_t>(count > 0 ? count : 1) * sizeof(Member)));
    for (int32_t i = 0; i < count; ++i) {
        const DBValue& entry = db_key_entries(key)[i];
        members[i] = Member{db_value_type_row(static_cast<uint32_t>(entry.type))->rank, entry.name, entry.type};
    }
    for (int32_t i = 1; i < count; ++i) { // insertion sort: keys have few values
        const Member moving = members[i];
        int32_t j = i;
        // Moves up the members that belong after the moving one; the strict comparison stops at
        // the first that does not.
        for (; j > 0 && lays_out_before(moving, members[j - 1]); --j)
            members[j] = members[j - 1];
        members[j] = moving;
    }
    db_keyclass* record = db_keyclass_append();
    if (record == nullptr) {
        freemem(members);
        uimsg_error(UIMSG_UI_INTERNAL, "DB: %s - keyclass table is full", operation);
        return 0;
    }
    // The record was appended at the end of the table, so its id is the last index.
    const auto new_id = static_cast<uint16_t>(db_keyclass_count() - 1);
    if (id != nullptr)
        *id = new_id;
    lay_out(record, members, count);
    freemem(members);

    // Fills a block of the new layout from the source key. The source goes in by handle, since
    // adding a sibling can move the record that key points to.
    const db_handle dummy = db_copy_node(static_cast<db_handle>(key->parent), DUMMY_NAME, new_id, handle);
    DBKey* dummy_key = dummy != DB_HANDLE_ERROR ? db_key_record(dummy) : nullptr;
    if (dummy_key == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: %s - invalid key handle %08x for dummy", operation, handle);
        return 0;
    }
    key = db_key_record(handle); // the new sibling may have moved it
    if (key == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: %s - invalid key handle %08x for source", operation, handle);
        return 0;
    }
    // The key takes the block; the dummy, made plain, takes the old entries
    // and frees them (and their slots) as it goes.
    void* entries = key->values;
    // The order matters: the dummy must get the old entry count before the key's count is replaced
    // by the member count. No key is added or removed between the two lookups and the end of the
    // swap, so both record pointers hold.
    key->values = dummy_key->values;
    dummy_key->values = entries;
    dummy_key->value_count = key->value_count;
    key->value_count = static_cast<int16_t>(db_keyclass_record(new_id)->member_count);
    key->keyclass = new_id;
    // Without this the deletion would take the old entry array for a keyclass block.
    dummy_key->keyclass = DB_KEYCLASS_PLAIN;
    // Deleting a sibling can shift the records after it, so key is not used past this call.
    db_del_key(dummy);
    return 1;
}

int32_t db_keyclass_duplicate(uint32_t id)
{
    if (db_keyclass_record(id) == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: %s - invalid keyclass %d", "db_keyclass_duplicate", static_cast<int>(id));
        return -1;
    }
    db_keyclass* copy = db_keyclass_append(); // may move the table
    if (copy == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: %s - keyclass table is full", "db_keyclass_duplicate");
        return -1;
    }
    // Looked up after the append, because an address taken before it could point into the old
    // table.
    const db_keyclass* original = db_keyclass_record(id);
    *copy = *original;
    const size_t size = static_cast<size_t>(original->member_count > 0 ? original->member_count : 1) * sizeof(uint16_t);
    // The assignment above copied the address of the original's list; the copy gets a list of its
    // own so that the two records do not share one.
    copy->members = static_cast<uint16_t*>(getmem(size));
    std::memcpy(copy->members, original->members, static_cast<size_t>(original->member_count) * sizeof(uint16_t));
    return db_keyclass_count() - 1;
}

// Overwrites just the offsets: the member list and block size stay, so blocks already laid out
// remain valid in size. Keys that use the keyclass already are affected at once, as lookups read
// this record.
int db_keyclass_inherit_values(uint32_t id, int32_t count, const int32_t* names)
{
    db_keyclass* record = db_keyclass_record(id);
    if (record == nullptr || names == nullptr)
        return 1;
    for (int32_t i = 0; i < count; ++i) {
        if (names[i] >= 0 && names[i] < DB_VALUE_NAMES)
            record->offsets[names[i]] = DB_KEYCLASS_ON_PARENT;
    }
    return 1;
}

// Looks at the key's own keyclass alone; whether an ancestor really holds the name is for
// db_value_find to settle.
int db_value_on_parent(db_handle handle, int32_t name)
{
    const DBKey* key = db_key_or_report(handle, "DB: db_value_on_parent - key_handle is not a key handle (%08x)");
    if (key == nullptr || name < 0 || name >= DB_VALUE_NAMES)
        return 0;
    // Plain and direct keys have no keyclass record, so they answer 0 here.
    const db_keyclass* record = db_keyclass_record(key->keyclass);
    return record != nullptr && record->offsets[name] == DB_KEYCLASS_ON_PARENT ? 1 : 0;
}

int db_any_value_on_parent(db_handle key, const int32_t* names, int32_t count)
{
    const DBKey* record = db_key_record(key);
    if (record == nullptr || record->keyclass == DB_KEYCLASS_PLAIN || record->keyclass == DB_KEYCLASS_DIRECT)
        return 0;
    const db_keyclass* keyclass = db_keyclass_record(record->keyclass);
    if (keyclass == nullptr)
        return 0;
    for (int32_t i = 0; i < count; ++i) {
        // The range test comes first because the name indexes the offsets array.
        if (names[i] >= 0 && names[i] < DB_VALUE_NAMES && keyclass->offsets[names[i]] == DB_KEYCLASS_ON_PARENT)
            return 1;
    }
    return 0;
}
