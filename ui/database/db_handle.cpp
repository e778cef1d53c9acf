// The handle table: slots with generations and a last-in first-out free list,
// the root key, and the creation and destruction of the whole database.
#include "ui/database/db_handle.h"

#include <algorithm>

#include "ui/database/internal/db_name_index.h"
#include "ui/database/internal/db_store.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

// Hands out and takes back the handles through which records are found, and frees the tree below
// the root. db_init builds the slot array, its free list and the root, and must run before a
// handle is allocated. db_alloc_handle pops a released slot or appends a new one;
// db_release_handle raises the slot's generation and pushes it back, so the next allocation reuses
// it under a different handle. The stamp functions record changes on keys, finding the key from a
// value's handle. db_close frees the tree first, since that still reads the keyclass layouts and
// the slots.
db_store_tables db_tables;

namespace {

constexpr uint32_t SLOT_GROWTH = 1024;
constexpr uint32_t LAST_SLOT_INDEX = 0xFFFFE;

// Slots the array has room for: a multiple of SLOT_GROWTH that grows by half
// of itself, so that filling the table copies each slot a bounded number of
// times (steps of a fixed size copy the whole table at every step).
uint32_t s_slot_capacity;
// A complete handle, index and generation together, so db_alloc_handle can return it as it stands.
// DB_HANDLE_ERROR marks an empty list.
db_handle s_free_head = DB_HANDLE_ERROR;
DBKey s_root;
db_handle s_current_key = DB_HANDLE_ERROR;
int s_compiled_version;
constexpr uint16_t KEYCLASS_ID_LIMIT = DB_KEYCLASS_DIRECT; // 0xFFFE and 0xFFFF are not ids

// The root's name. It is static storage, so free_key_contents compares pointers and leaves it
// alone.
char s_empty_name[1];

// The tables the inline look-ups of db_store.h read, under the names the
// rest of this file uses.
db_handle_slot*& s_slots = db_tables.slots;
uint32_t& s_slot_count = db_tables.slot_count;
db_keyclass*& s_keyclasses = db_tables.keyclasses; // xar, growth step 1, made on first use
uint16_t& s_keyclass_count = db_tables.keyclass_count;

// Matches on index and kind and leaves the generation bits unread; db_is_key_handle is the one
// that compares them.
db_handle_slot* used_slot(db_handle handle, uint16_t kind)
{
    if (handle == DB_HANDLE_ERROR || (handle & DB_HANDLE_COMPUTED) != 0)
        return nullptr;
    const uint32_t index = handle & DB_SLOT_INDEX_MASK;
    if (index >= s_slot_count || s_slots[index].kind != kind)
        return nullptr;
    return &s_slots[index];
}

void free_key_contents(DBKey* key);

// Recurses through free_key_contents, one level of calls for each level of the tree. The children
// live inside the array, so it can be freed only after the loop has finished with them.
void free_subkeys(DBKey* key)
{
    for (int32_t i = 0; i < key->subkey_count; ++i) {
        DBKey* child = &key->subkeys[i];
        free_key_contents(child);
        db_release_handle(static_cast<db_handle>(child->handle));
    }
    freemem_and_null(&key->subkeys);
    key->subkey_count = 0;
    db_names::release(key);
}

// Frees the strings and arrays a classed key's block holds, by its layout.
void free_block_members(DBKey* key)
{
    const db_keyclass* keyclass = db_keyclass_record(key->keyclass);
    auto* block = static_cast<char*>(key->values);
    if (keyclass == nullptr || block == nullptr)
        return;
    for (uint16_t i = 0; i < keyclass->member_count; ++i) {
        const uint16_t name = keyclass->members[i];
        const int16_t offset = keyclass->offsets[name];
        // Offsets and types are indexed by value name, not by position in members. Storage is
        // freed only at an offset of 0 or more.
        if (offset >= 0 && keyclass->types[name] != DB_TYPE_INT1)
            db_value_free_storage(keyclass->types[name], block + offset);
    }
}

void free_key_contents(DBKey* key)
{
    free_subkeys(key);
    if (key->keyclass == DB_KEYCLASS_PLAIN || key->keyclass == DB_KEYCLASS_DIRECT) {
        auto* values = static_cast<DBValue*>(key->values);
        const int32_t count = xar_count(&key->values);
        for (int32_t i = 0; i < count; ++i) {
            db_value_free_data(&values[i]);
            // Values of a plain key own slots in the table. Those of a direct key carry computed
            // handles, which have no slot to give back.
            if (key->keyclass == DB_KEYCLASS_PLAIN)
                db_release_handle(static_cast<db_handle>(values[i].handle));
        }
        xar_free(&key->values);
    } else {
        free_block_members(key);
        freemem_and_null(&key->values);
    }
    key->value_count = 0;
    if (key->name != s_empty_name)
        freemem(key->name);
    key->name = nullptr;
}

void free_keyclasses()
{
    for (uint16_t i = 0; i < s_keyclass_count; ++i)
        freemem_and_null(&s_keyclasses[i].members);
    xar_free(&s_keyclasses);
    s_keyclass_count = 0;
}

} // namespace

// Leaves the key's own handle and its record to the caller: db_del_key releases the handle
// afterwards, while db_reparent_key has already given it to the new record.
void db_key_free_contents(DBKey* key)
{
    free_key_contents(key);
}

int db_init(int compiled_version)
{
    s_slots = static_cast<db_handle_slot*>(getmem(SLOT_GROWTH * sizeof(db_handle_slot)));
    for (uint32_t i = 0; i < SLOT_GROWTH; ++i) {
        s_slots[i].kind = DB_SLOT_FREE;
        s_slots[i].generation = 0;
        // Chains slot 0 to 1, 1 to 2 and so on; slot 1023 ends the list with DB_HANDLE_ERROR. At
        // generation 0 a handle equals its index, so plain indices serve as links.
        s_slots[i].link.next_free = i + 1 < SLOT_GROWTH ? i + 1 : DB_HANDLE_ERROR;
    }
    s_free_head = 0;
    s_slot_count = SLOT_GROWTH;
    // The handles start again: the last key stamped names no key of these.
    db_tables.last_stamped = DB_HANDLE_ERROR;
    db_tables.unseen = false;
    s_slot_capacity = SLOT_GROWTH;

    s_root = DBKey{};
    s_root.name = s_empty_name;
    // This parent value is what marks a key as the root. The index of -1 says that it lies in no
    // subkey array.
    s_root.parent = static_cast<int32_t>(DB_HANDLE_ERROR);
    s_root.keyclass = DB_KEYCLASS_PLAIN;
    s_root.index = -1;
    // The first allocation after the list is built, so the root gets handle 0.
    s_root.handle = static_cast<int32_t>(db_alloc_handle(DB_SLOT_KEY, &s_root));
    s_current_key = static_cast<db_handle>(s_root.handle);
    free_keyclasses();
    s_compiled_version = compiled_version;
    return 1;
}

int db_close()
{
    if (s_slots == nullptr)
        return 1;
    // Must come before the two calls below: a classed key's block is freed by its keyclass layout,
    // and releasing handles writes to the slots.
    free_key_contents(&s_root);
    free_keyclasses();
    freemem_and_null(&s_slots);
    s_slot_count = 0; // handles of the closed database name nothing
    s_slot_capacity = 0;
    s_current_key = DB_HANDLE_ERROR;
    return 1;
}

int db_is_key_handle(uint32_t handle)
{
    const uint32_t index = handle & DB_SLOT_INDEX_MASK;
    if (index == DB_SLOT_NONE || index >= s_slot_count || handle == DB_HANDLE_ERROR)
        return 0;
    // Bits 20-30 of a computed handle are a value name, and the generation mask below drops bit
    // 31. Without this test a name equal to the slot's generation would pass as a key.
    if ((handle & DB_HANDLE_COMPUTED) != 0)
        return 0;
    const db_handle_slot& slot = s_slots[index];
    if (slot.kind != DB_SLOT_KEY)
        return 0;
    // Handle 0x00300005 means slot 5, generation 3. Once that key is released the slot is at
    // generation 4, and the old handle yields 0 even if another key occupies the slot.
    return ((handle >> DB_GENERATION_SHIFT) & DB_GENERATION_MASK) == slot.generation ? 1 : 0;
}

db_handle db_alloc_handle(uint16_t kind, void* record, db_handle owner)
{
    db_handle handle;
    if (s_free_head != DB_HANDLE_ERROR) {
        handle = s_free_head;
        s_free_head = s_slots[handle & DB_SLOT_INDEX_MASK].link.next_free;
    } else {
        // Index 0xFFFFF would read as "no slot" and, with bit 31, collide with
        // the computed handles: the table stops one short of it.
        if (s_slot_count > LAST_SLOT_INDEX)
            return DB_HANDLE_ERROR;
        if (s_slot_count == s_slot_capacity) {
            // Half the capacity, rounded up to a multiple of 1024: 1024 grows to 2048, 2048 to
            // 3072, 3072 to 5120. The cap below leaves 0xFFFFE as the highest index.
            const uint32_t half = (s_slot_capacity / 2 + SLOT_GROWTH - 1) / SLOT_GROWTH * SLOT_GROWTH;
            const uint32_t capacity = std::min(s_slot_capacity + std::max(half, SLOT_GROWTH), LAST_SLOT_INDEX + 1);
            // The array may move here, so a pointer or reference to a slot must not be kept across
            // an allocation.
            void* grown = relocmem(s_slots, capacity * sizeof(db_handle_slot));
            if (grown == nullptr)
                return DB_HANDLE_ERROR;
            s_slots = static_cast<db_handle_slot*>(grown);
            s_slot_capacity = capacity;
        }
        handle = s_slot_count;
        s_slots[handle] = db_handle_slot{DB_SLOT_FREE, 0, DB_HANDLE_ERROR, {DB_HANDLE_ERROR}};
        ++s_slot_count;
    }
    // The generation is left as it is, because the handle being returned already carries it.
    db_handle_slot& slot = s_slots[handle & DB_SLOT_INDEX_MASK];
    slot.kind = kind;
    slot.owner = owner;
    slot.link.record = record;
    return handle;
}

void db_handle_set_owner(db_handle value, db_handle owner)
{
    if (db_value_record(value) != nullptr)
        s_slots[value & DB_SLOT_INDEX_MASK].owner = owner;
}

// A slot handle leads to its key through the owner kept in the slot; a computed handle contains
// the key's slot index and the value name. Handles that lead to no key are ignored.
void db_stamp_value(db_handle handle)
{
    if ((handle & DB_HANDLE_COMPUTED) == 0) {
        if (db_value_record(handle) == nullptr)
            return;
        if (DBKey* owner = db_key_record(s_slots[handle & DB_SLOT_INDEX_MASK].owner); owner != nullptr)
            db_stamp_record(owner);
        return;
    }
    // DB_HANDLE_ERROR has bit 31 set too and would otherwise decode as name 0 of the key in slot
    // 1.
    if (handle == DB_HANDLE_ERROR)
        return;
    DBKey* key = db_key_record(handle & DB_SLOT_INDEX_MASK);
    if (key == nullptr)
        return;
    db_stamp_member(key, (handle >> DB_GENERATION_SHIFT) & DB_GENERATION_MASK);
}

// Stamps the key, then climbs while the layouts place the name on the parent, and stamps the key
// where that chain ends. Keys in between stay unstamped: if a child and its parent both defer to
// the grandparent, the child and the grandparent are stamped.
void db_stamp_member(DBKey* key, uint32_t name)
{
    db_stamp_record(key);
    if (key->keyclass == DB_KEYCLASS_PLAIN || key->keyclass == DB_KEYCLASS_DIRECT || name >= DB_VALUE_NAMES)
        return;
    // The holder of a name laid out on an ancestor changes for every child
    // that reads it there.
    for (const db_keyclass* keyclass = db_keyclass_record(key->keyclass);
         keyclass != nullptr && keyclass->offsets[name] == DB_KEYCLASS_ON_PARENT;) {
        key = db_key_record(static_cast<db_handle>(key->parent));
        if (key == nullptr || key->keyclass == DB_KEYCLASS_PLAIN || key->keyclass == DB_KEYCLASS_DIRECT)
            return;
        keyclass = db_keyclass_record(key->keyclass);
        if (keyclass != nullptr && keyclass->offsets[name] != DB_KEYCLASS_ON_PARENT)
            db_stamp_record(key);
    }
}

// Each read below shows the last tick given: the next change takes one
// of its own.
uint32_t db_key_stamp(db_handle key)
{
    const DBKey* record = db_key_record(key);
    db_tables.unseen = false;
    return record != nullptr ? record->stamp : 0;
}

uint32_t db_clock()
{
    db_tables.unseen = false;
    return db_tables.clock;
}

uint32_t db_clock_era()
{
    db_tables.unseen = false;
    return db_tables.era;
}

// The era fills the upper 32 bits, so a later era compares greater whatever the clock says: era 2
// with clock 5 gives 0x0000000200000005.
uint64_t db_clock_and_era()
{
    db_tables.unseen = false;
    return uint64_t{db_tables.era} << 32 | db_tables.clock;
}

void db_touch_key(db_handle key)
{
    if (DBKey* record = db_key_record(key); record != nullptr)
        db_stamp_record(record);
}

void db_release_handle(db_handle handle)
{
    // A slot that is already free matches neither kind, so a repeated release cannot link it to
    // itself.
    db_handle_slot* slot = used_slot(handle, DB_SLOT_KEY);
    if (slot == nullptr)
        slot = used_slot(handle, DB_SLOT_VALUE);
    if (slot == nullptr)
        return;
    slot->kind = DB_SLOT_FREE;
    slot->link.next_free = s_free_head;
    // Wraps from 0x7FF to 0. Releasing handle 5 at generation 0 makes the list head 0x00100005,
    // the handle the next allocation returns.
    slot->generation = static_cast<uint16_t>((slot->generation + 1) & DB_GENERATION_MASK);
    s_free_head = ((static_cast<uint32_t>(slot->generation) << DB_GENERATION_SHIFT) & 0x7FFFFFFFu) |
                  (handle & DB_SLOT_INDEX_MASK);
}

void db_handle_set_record(db_handle handle, void* record)
{
    if (handle == DB_HANDLE_ERROR || (handle & DB_HANDLE_COMPUTED) != 0)
        return;
    const uint32_t index = handle & DB_SLOT_INDEX_MASK;
    // A free slot has no record, and its link is left to the free list.
    if (index < s_slot_count && s_slots[index].kind != DB_SLOT_FREE)
        s_slots[index].link.record = record;
}


DBKey* db_root_record()
{
    return &s_root;
}

db_handle db_current_key()
{
    return s_current_key;
}

int db_compiled_version()
{
    return s_compiled_version;
}

int db_set_compiled_version(int version)
{
    const int previous = s_compiled_version;
    s_compiled_version = version;
    return previous;
}

uint32_t db_slot_count()
{
    return s_slot_count;
}

db_handle db_free_list_head()
{
    return s_free_head;
}

uint16_t db_keyclass_count()
{
    return s_keyclass_count;
}


db_keyclass* db_keyclass_append()
{
    if (s_keyclass_count >= KEYCLASS_ID_LIMIT)
        return nullptr;
    auto* record =
        static_cast<db_keyclass*>(xar_alloc_or_extend(&s_keyclasses, 1, sizeof(db_keyclass), 1));
    if (record == nullptr)
        return nullptr;
    // Offset 0 is a real place at the start of the block, so a zeroed record would claim to hold
    // each name there.
    for (int16_t& offset : record->offsets)
        offset = DB_KEYCLASS_NOT_HELD;
    ++s_keyclass_count;
    return record;
}

// Takes the address of the variable that holds the pointer, not the data itself. String arrays
// give up each string before the array; types outside the cases own no memory and are left
// untouched.
void db_value_free_storage(int16_t type, void* storage)
{
    auto* address = static_cast<void**>(storage);
    switch (type) {
    case DB_TYPE_ASCII:
    case DB_TYPE_WCHAR:
        freemem_and_null(address);
        break;
    case DB_TYPE_ASCII_ARRAY:
    case DB_TYPE_WCHAR_ARRAY: {
        auto* strings = static_cast<void**>(*address);
        const int32_t count = xar_count(address);
        for (int32_t i = 0; i < count; ++i)
            freemem(strings[i]);
        xar_free(address);
        break;
    }
    case DB_TYPE_INT_ARRAY:
    case DB_TYPE_FLOAT_ARRAY:
    case DB_TYPE_VOID_ARRAY:
    case DB_TYPE_INT1_ARRAY:
        xar_free(address);
        break;
    default:
        break;
    }
}
