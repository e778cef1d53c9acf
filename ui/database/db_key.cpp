// Keys: records held by value in their parent's subkey array, so every
// move of records rewrites the slots of the records it moves.
#include "ui/database/db_key.h"

#include <cstring>

#include "ui/database/db_copy.h"
#include "ui/database/internal/db_name_index.h"
#include "ui/database/internal/db_lookup.h"
#include "ui/database/ui_msg.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Builds, reorders, moves and searches the tree of keys. Callers hold handles, because a DBKey
// pointer can go stale whenever its parent's array grows, shrinks or is reordered. An edit
// therefore keeps several things in step: the array, the slots that point into it, the parent's
// name index and the change stamps. The name index is updated while the key still has the name it
// was filed under. The walking and finding functions turn handles into records, read neighbours by
// array position or names through the index, and return handles again.
constexpr int32_t FIRST_SUBKEY_ROOM = 5;
constexpr int32_t ADD_KEY_NO_PATH_AUDIENCE = 0x8000000;

// Shared by the calls of db_key_path, so each call overwrites the path returned before. The extra
// byte is for the terminator.
char s_path[DB_PATH_SIZE + 1];

// The copy belongs to the key record, which frees it with freemem when the key is renamed or its
// contents are freed.
char* copy_name(const char* name)
{
    const size_t size = std::strlen(name) + 1;
    auto* copy = static_cast<char*>(getmem(size));
    std::memcpy(copy, name, size);
    return copy;
}

// Capacity is not stored but worked out from the size of the memory block; a remainder too small
// for a whole record is dropped.
int32_t subkey_capacity(const DBKey* key)
{
    return key->subkeys != nullptr ? static_cast<int32_t>(getmem_size(key->subkeys) / sizeof(DBKey)) : 0;
}

// Room for one more subkey: 5 records at first, then count + capacity / 10
// + 5 records whenever the array is full.
bool reserve_subkey(DBKey* parent)
{
    if (parent->subkeys == nullptr) {
        parent->subkeys = static_cast<DBKey*>(getmem(FIRST_SUBKEY_ROOM * sizeof(DBKey)));
        return parent->subkeys != nullptr;
    }
    const int32_t capacity = subkey_capacity(parent);
    if (parent->subkey_count < capacity)
        return true;
    // A full array of 5 gets room for 5 + 0 + 5 = 10 records, and a full one of 10 gets 10 + 1 + 5
    // = 16.
    const int32_t room = parent->subkey_count + capacity / 10 + 5;
    auto* grown = static_cast<DBKey*>(relocmem(parent->subkeys, static_cast<size_t>(room) * sizeof(DBKey)));
    if (grown == nullptr)
        return false;
    // When the block has moved, the children's slots still hold addresses in the old one until
    // they are relinked. Grandchildren need nothing, since their own arrays stay put and they name
    // their parent by handle.
    if (grown != parent->subkeys) {
        parent->subkeys = grown;
        db_subkeys_relink(parent, 0, parent->subkey_count - 1);
    }
    return true;
}

// Takes the record at position out of parent's array.
void remove_subkey_record(DBKey* parent, int32_t position)
{
    // With 5 subkeys and position 2, two records move down. For the last position this is 0 and
    // nothing moves.
    const int32_t later = parent->subkey_count - position - 1;
    std::memmove(&parent->subkeys[position], &parent->subkeys[position + 1], static_cast<size_t>(later) * sizeof(DBKey));
    --parent->subkey_count;
    // The vacated place still holds the pointers of the record that was there, which now belong to
    // its moved copy or are already freed. Clearing it leaves no second owner.
    parent->subkeys[parent->subkey_count] = DBKey{};
    db_subkeys_relink(parent, position, parent->subkey_count - 1);
}

// Tries the stored index first and accepts it only if the record there has the same handle;
// otherwise searches the array. Gives -1 when the key is not among the subkeys.
int32_t position_in_parent(const DBKey* parent, const DBKey* key)
{
    if (key->index >= 0 && key->index < parent->subkey_count && parent->subkeys[key->index].handle == key->handle)
        return key->index;
    for (int32_t i = 0; i < parent->subkey_count; ++i) {
        if (parent->subkeys[i].handle == key->handle)
            return i;
    }
    return -1;
}

// Moves the record at from to to; the records between shift towards from.
void move_subkey_record(DBKey* parent, int32_t from, int32_t to)
{
    if (from == to)
        return;
    // A plain copy of the record, taken because the shift overwrites its place. Its name and
    // arrays change neither owner nor address. Moving from 1 to 3 shifts records 2 and 3 down to 1
    // and 2, then writes the copy at 3.
    const DBKey moved = parent->subkeys[from];
    if (from < to)
        std::memmove(&parent->subkeys[from], &parent->subkeys[from + 1], static_cast<size_t>(to - from) * sizeof(DBKey));
    else
        std::memmove(&parent->subkeys[to + 1], &parent->subkeys[to], static_cast<size_t>(from - to) * sizeof(DBKey));
    parent->subkeys[to] = moved;
    // Only the records between the two positions, both included, have changed address.
    db_subkeys_relink(parent, from < to ? from : to, from < to ? to : from);
}

bool insert_mode_is_valid(int insert)
{
    if (insert == DB_BEFORE || insert == DB_AFTER)
        return true;
    uimsg_error(UIMSG_UI_INTERNAL, "%s - Invalid value for insert <%d>, must be %s (%d) or %s (%d)", "DB: db_move_key",
                insert, "DB_BEFORE", DB_BEFORE, "DB_AFTER", DB_AFTER);
    return false;
}

// Expects text that is not null; both callers have already refused null and empty names.
DBKey* subkey_named(const DBKey* key, const char* text)
{
    db_names::Name name;
    db_names::name_of(text, std::strlen(text), &name);
    return db_names::find(key, name);
}

// db_init gives the root this parent value, so the test needs no look-up.
bool is_root(const DBKey* key)
{
    return key->parent == static_cast<int32_t>(DB_HANDLE_ERROR);
}

} // namespace

// ---- Adding and removing ---------------------------------------------------

int db_name_is_valid(const char* name)
{
    if (name == nullptr || name[0] == 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: db_name_is_valid - Name '%s' is reserved", "");
        return 0;
    }
    // Paths are split at the slash, so db_key_by_name could not reach a key with one in its name.
    if (std::strchr(name, '/') != nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: db_name_is_valid - Name '%s' contains delimiter character", name);
        return 0;
    }
    return 1;
}

// Checks the name, parent and keyclass before it touches the array. A positive capacity reserves
// room for that many subkeys of the new key; otherwise its array is made when the first subkey is
// added.
db_handle db_add_subkey_sized(db_handle parent_handle, const char* name, uint16_t keyclass, int32_t capacity)
{
    if (!db_name_is_valid(name))
        return DB_HANDLE_ERROR;
    DBKey* parent = db_key_or_report(parent_handle, "DB: %s - handle is not a key handle (%08x)", "db_add_subkey");
    if (parent == nullptr)
        return DB_HANDLE_ERROR;
    const db_keyclass* layout = nullptr;
    if (keyclass != DB_KEYCLASS_PLAIN && keyclass != DB_KEYCLASS_DIRECT) {
        layout = db_keyclass_record(keyclass);
        if (layout == nullptr) {
            uimsg_error(UIMSG_UI_INTERNAL, "DB: %s - invalid keyclass %d", "db_add_subkey", static_cast<int>(keyclass));
            return DB_HANDLE_ERROR;
        }
    }
    // May move the array, so the new record's address is taken only afterwards.
    if (!reserve_subkey(parent))
        return DB_HANDLE_ERROR;
    DBKey* record = &parent->subkeys[parent->subkey_count];
    *record = DBKey{};
    // The record is not counted yet, so if the table is full it stays outside the list and has
    // nothing to free.
    const db_handle handle = db_alloc_handle(DB_SLOT_KEY, record);
    if (handle == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: %s - handle table is full", "db_add_subkey");
        return DB_HANDLE_ERROR;
    }
    record->handle = static_cast<int32_t>(handle);
    record->name = copy_name(name);
    record->parent = parent->handle;
    record->keyclass = keyclass;
    record->index = parent->subkey_count;
    if (capacity > 0)
        record->subkeys = static_cast<DBKey*>(getmem(static_cast<size_t>(capacity) * sizeof(DBKey)));
    if (layout != nullptr) {
        // A classed key keeps its values in one block shaped by the layout, so its value count is
        // fixed by the keyclass from the start.
        record->value_count = static_cast<int16_t>(layout->member_count);
        record->values = getmem(layout->block_size); // zero-filled: every member cleared
    }
    // From here the record is one of the parent's subkeys; the failures above return with the
    // count unchanged.
    ++parent->subkey_count;
    db_names::add_child(parent, record);
    db_stamp_record(record);
    db_stamp_record(parent);
    return handle;
}

// The -1 asks for no room in advance.
db_handle db_add_subkey(db_handle parent, const char* name, uint16_t keyclass)
{
    return db_add_subkey_sized(parent, name, keyclass, -1);
}

db_handle db_add_key(const char* path, const char* name, uint16_t keyclass)
{
    if (path == nullptr) {
        uimsg_error(ADD_KEY_NO_PATH_AUDIENCE, "DB: db_add_key - No path given");
        return DB_HANDLE_ERROR;
    }
    // A path without a leading slash starts at the current key. A path that is not found is
    // reported by the look-up and again here.
    const db_handle parent = db_key_by_name(path);
    if (parent == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: db_add_key - Path given does not exist <%s>", path);
        return DB_HANDLE_ERROR;
    }
    const db_handle key = db_add_subkey(parent, name, keyclass);
    if (key == DB_HANDLE_ERROR)
        uimsg_error(UIMSG_UI_INTERNAL, "DB: db_add_key - failed to add key <%s>, at path <%s>", name, path);
    return key;
}

// Deletes the key with its whole subtree; the handles of the keys below it are released as well.
// The root is refused.
int db_del_key(db_handle handle)
{
    DBKey* key = db_key_or_report(handle, "DB: db_del_key - handle is not a key handle (%08x)");
    if (key == nullptr)
        return 0;
    if (is_root(key)) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: db_del_key - Cannot delete root key");
        return 0;
    }
    DBKey* parent = db_key_record(static_cast<db_handle>(key->parent));
    const int32_t position = parent != nullptr ? position_in_parent(parent, key) : -1;
    // Has to happen before the contents are freed, because that frees the name the key is indexed
    // under.
    if (position >= 0)
        db_names::remove_child(parent, key);
    db_key_free_contents(key);
    db_release_handle(static_cast<db_handle>(key->handle));
    // Comes last because key points into this array: once the gap is closed, that address holds
    // the next sibling or a cleared record.
    if (position >= 0)
        remove_subkey_record(parent, position);
    if (parent != nullptr)
        db_stamp_record(parent);
    return 1;
}

int db_rename_key_name(db_handle handle, const char* name)
{
    DBKey* key = db_key_or_report(handle, "DB: db_rename_key_name - handle is not a key handle (%08x)");
    if (key == nullptr)
        return 0;
    // The root's empty name is static and every path starts from it.
    if (is_root(key) || name == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: db_rename_key_name - Cannot rename key to <%s>", name != nullptr ? name : "");
        return 0;
    }
    DBKey* parent = db_key_record(static_cast<db_handle>(key->parent));
    // The key leaves the index under its old name and returns under the new one below. Its place
    // among its siblings does not change.
    if (parent != nullptr)
        db_names::remove_child(parent, key);
    // A shorter name fits in the memory of the old one. An equal or longer name takes new memory,
    // copied before the old is freed, so name may be the key's own string.
    if (std::strlen(name) < std::strlen(key->name)) {
        std::strcpy(key->name, name);
    } else {
        char* copy = copy_name(name);
        freemem(key->name);
        key->name = copy;
    }
    db_stamp_record(key);
    if (parent != nullptr) {
        db_names::add_child(parent, key);
        db_stamp_record(parent);
    }
    return 1;
}

// ---- Order among siblings --------------------------------------------------

int db_move_key(db_handle parent_handle, int insert, const char* sibling, const char* child)
{
    if (!insert_mode_is_valid(insert))
        return 0;
    if (child == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: db_move_key - No name given");
        return 0;
    }
    DBKey* parent = db_key_or_report(parent_handle, "DB: %s - handle is not a key handle (%08x)", "db_move_key");
    if (parent == nullptr)
        return 0;
    int32_t from = -1;
    int32_t to = -1;
    bool sibling_found = false;
    // Finds both positions in one pass, taking the first match for each name. The continue keeps
    // the moved key from serving as its own sibling, so naming one key as both ends in the report
    // of a missing child, unless another subkey shares the name.
    for (int32_t i = 0; i < parent->subkey_count; ++i) {
        const char* name = parent->subkeys[i].name;
        if (from < 0 && std::strcmp(name, child) == 0) {
            from = i;
            continue;
        }
        if (sibling != nullptr && !sibling_found && std::strcmp(name, sibling) == 0) {
            sibling_found = true;
            // The target is the position once the child has left its old place, so it is one lower
            // when the child stood before the sibling. With A B C D, moving A before C gives 2 - 1
            // = 1 and B A C D; moving D before B gives 1 and A D B C.
            if (insert == DB_BEFORE)
                to = from < 0 ? i : i - 1;
            else
                to = from < 0 ? i + 1 : i;
        }
    }
    // Without a sibling the child goes to the very start or the very end.
    if (sibling == nullptr)
        to = insert == DB_BEFORE ? 0 : parent->subkey_count - 1;
    if (sibling != nullptr && !sibling_found) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: db_move_key - no such child <%s>", sibling);
        return 0;
    }
    if (from < 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: db_move_key - no such child <%s> to move", child);
        return 0;
    }
    // Both names are known to exist by now, so a failed call has changed nothing. A key already in
    // place is not moved, but the parent is stamped all the same.
    move_subkey_record(parent, from, to);
    db_stamp_record(parent);
    return 1;
}

int db_move_key_by_index(db_handle parent_handle, int insert, int32_t target, int32_t child)
{
    if (!insert_mode_is_valid(insert))
        return 0;
    DBKey* parent = db_key_or_report(parent_handle, "DB: %s - handle is not a key handle (%08x)", "db_move_key_by_index");
    if (parent == nullptr)
        return 0;
    // The insert mode matters only for -1, which means the start or the end. Any other target is
    // the final position itself, whichever mode is given. A parent without subkeys fails the range
    // check below.
    if (target == -1)
        target = insert == DB_BEFORE ? 0 : parent->subkey_count - 1;
    if (target < 0 || target >= parent->subkey_count || child < 0 || child >= parent->subkey_count) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: db_move_key_by_index - Invalid position <%d> or <%d> for %d subkeys",
                    target, child, parent->subkey_count);
        return 0;
    }
    move_subkey_record(parent, child, target);
    db_stamp_record(parent);
    return 1;
}

// Moves a key under another parent while its handle, and those of its subkeys, stay valid. The
// values are copied into a new record, the subtree is handed over whole, the old handle is pointed
// at the new record, and the old record is then removed.
int db_reparent_key(db_handle handle, db_handle new_parent_handle)
{
    static const char* const operation = "db_reparent_key";
    DBKey* key = db_key_or_report(handle, "DB: %s - handle is not a key handle (%08x)", operation);
    DBKey* new_parent = db_key_or_report(new_parent_handle, "DB: %s - handle is not a key handle (%08x)", operation);
    if (key == nullptr || new_parent == nullptr)
        return 0;
    if (key->parent == new_parent->handle) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: new parent and existing parent are the same", operation);
        return 0;
    }
    // The root has no place to leave; a parent inside the key's own subtree
    // would cut the subtree loose from the tree.
    bool inside = is_root(key);
    // Climbs from the new parent to the root, comparing handles. The first step also catches a key
    // given as its own parent.
    for (const DBKey* up = new_parent; !inside && up != nullptr;
         up = is_root(up) ? nullptr : db_key_record(static_cast<db_handle>(up->parent)))
        inside = up->handle == key->handle;
    if (inside) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: new parent lies inside the key's own subtree", operation);
        return 0;
    }
    // A failed copy may leave a key behind. A count above this one shows that it did, and the
    // leftover is then the last subkey.
    const int32_t room_before = new_parent->subkey_count;
    const db_handle copy = db_copy_node(new_parent_handle, key->name, key->keyclass, handle);
    if (copy == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: failed to copy node", operation);
        new_parent = db_key_record(new_parent_handle);
        if (new_parent != nullptr && new_parent->subkey_count > room_before) // a partial copy
            db_del_key(static_cast<db_handle>(new_parent->subkeys[new_parent->subkey_count - 1].handle));
        return 0;
    }
    // Looked up again by handle, since adding the copy may have moved records.
    key = db_key_record(handle);
    DBKey* moved = db_key_record(copy);
    // The copy takes over the subkeys as they are (they keep their handles
    // and their parent handle) and then the key's handle.
    freemem(moved->subkeys);
    db_names::release(moved);
    moved->subkeys = key->subkeys;
    moved->subkey_count = key->subkey_count;
    moved->names = key->names;
    // The children now belong to the copy. Clearing these fields keeps the freeing of the old
    // record below from destroying them.
    key->subkeys = nullptr;
    key->subkey_count = 0;
    key->names = nullptr;
    db_release_handle(copy);
    new_parent = db_key_record(new_parent_handle);
    // The new parent's index still files the name under the copy's handle, which was released just
    // above.
    db_names::rehandle_child(new_parent, moved->name, static_cast<int32_t>(copy), static_cast<int32_t>(handle));
    moved->handle = static_cast<int32_t>(handle);
    // From here the handle leads to the new record; the old one can be reached only through the
    // key pointer.
    db_handle_set_record(handle, moved);
    if (moved->keyclass == DB_KEYCLASS_DIRECT) {
        // A computed handle contains the slot of its key, so the entries must name the kept one:
        // value name 3 of the key in slot 7 is 0x80300007.
        DBValue* entries = db_key_entries(moved);
        for (int32_t i = 0; i < moved->value_count; ++i)
            entries[i].handle = static_cast<int32_t>(db_computed_value_handle(static_cast<uint32_t>(entries[i].name), handle));
    } else if (moved->keyclass == DB_KEYCLASS_PLAIN) {
        // The values' slots were made for the copy's handle.
        const DBValue* entries = db_key_entries(moved);
        for (int32_t i = 0; i < xar_count(&moved->values); ++i)
            db_handle_set_owner(static_cast<db_handle>(entries[i].handle), handle);
    }
    db_stamp_record(moved);
    // The old record goes without its slot.
    DBKey* old_parent = db_key_record(static_cast<db_handle>(key->parent));
    const int32_t position = position_in_parent(old_parent, key);
    // Needs the old record's name, so it comes before the contents are freed.
    db_names::remove_child(old_parent, key);
    // The key's handle is not released, as it now belongs to the new record. For a plain key this
    // does release the handles of the old values; the new record's values have handles of their
    // own.
    db_key_free_contents(key);
    remove_subkey_record(old_parent, position);
    db_stamp_record(old_parent);
    return 1;
}

// ---- Walking and finding ---------------------------------------------------

db_handle db_first_subkey(db_handle handle)
{
    const DBKey* key = db_key_or_report(handle, "DB: db_first_subkey - handle is not a key handle (%08x)");
    if (key == nullptr || key->subkey_count == 0)
        return DB_HANDLE_ERROR;
    return static_cast<db_handle>(key->subkeys[0].handle);
}

db_handle db_last_subkey(db_handle handle)
{
    const DBKey* key = db_key_or_report(handle, "DB: db_last_subkey - handle is not a key handle (%08x)");
    if (key == nullptr || key->subkey_count == 0)
        return DB_HANDLE_ERROR;
    return static_cast<db_handle>(key->subkeys[key->subkey_count - 1].handle);
}

// One step of a walk: pass DB_HANDLE_ERROR to start, then the handle last returned, until
// DB_HANDLE_ERROR comes back. The previous key must still be alive, so a loop that deletes keys
// has to fetch the next one first.
db_handle db_next_subkey(db_handle handle, db_handle previous)
{
    const DBKey* key = db_key_or_report(handle, "DB: db_next_subkey - handle is not a key handle (%08x)");
    if (key == nullptr)
        return DB_HANDLE_ERROR;
    if (previous == DB_HANDLE_ERROR)
        return key->subkey_count > 0 ? static_cast<db_handle>(key->subkeys[0].handle) : DB_HANDLE_ERROR;
    const DBKey* prev = db_key_or_report(previous, "DB: db_next_subkey - prev_handle is not a key handle (%08x)");
    if (prev == nullptr)
        return DB_HANDLE_ERROR;
    // The pointer subtraction below has a meaning only for records of the same array, which a
    // shared parent establishes.
    if (prev->parent != key->handle) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: db_next_subkey - handle is not the parent key of prev_handle");
        return DB_HANDLE_ERROR;
    }
    if (key->subkey_count == 0)
        return DB_HANDLE_ERROR;
    const ptrdiff_t position = prev - key->subkeys;
    if (position < 0 || position >= key->subkey_count) {
        uimsg_error(UIMSG_UI_INTERNAL,
                    "DB: db_next_subkey - Could not find prev_handle in the list of handle's \nsubkeys even though handle "
                    "IS the parent of prev_handle - Weird !");
        return DB_HANDLE_ERROR;
    }
    return position + 1 < key->subkey_count ? static_cast<db_handle>(key->subkeys[position + 1].handle) : DB_HANDLE_ERROR;
}

// The same walk backwards: DB_HANDLE_ERROR starts at the last subkey, and going before the first
// one ends it.
db_handle db_prev_subkey(db_handle handle, db_handle next)
{
    const DBKey* key = db_key_or_report(handle, "DB: db_prev_subkey - handle is not a key handle (%08x)");
    if (key == nullptr)
        return DB_HANDLE_ERROR;
    if (next == DB_HANDLE_ERROR)
        return key->subkey_count > 0 ? static_cast<db_handle>(key->subkeys[key->subkey_count - 1].handle)
                                     : DB_HANDLE_ERROR;
    const DBKey* following = db_key_or_report(next, "DB: db_prev_subkey - next_handle is not a key handle (%08x)");
    if (following == nullptr || key->subkey_count == 0)
        return DB_HANDLE_ERROR;
    if (following->parent != key->handle) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: db_prev_subkey - handle is not the parent key of next_handle");
        return DB_HANDLE_ERROR;
    }
    const ptrdiff_t position = following - key->subkeys;
    if (position < 0 || position >= key->subkey_count) {
        uimsg_error(UIMSG_UI_INTERNAL,
                    "DB: db_prev_subkey - Could not find next_handle in the list of handle's\nsubkeys, even though handle "
                    "IS the parent of next_handle - Weird !");
        return DB_HANDLE_ERROR;
    }
    return position > 0 ? static_cast<db_handle>(key->subkeys[position - 1].handle) : DB_HANDLE_ERROR;
}

db_handle db_subkey_by_index(db_handle handle, int32_t index)
{
    const DBKey* key = db_key_or_report(handle, "DB: %s - handle is not a key handle (%08x)", "db_subkey_by_index");
    if (key == nullptr)
        return DB_HANDLE_ERROR;
    // A negative index counts as the first subkey, while one past the end gives DB_HANDLE_ERROR
    // without a report.
    if (index < 0)
        index = 0;
    return index < key->subkey_count ? static_cast<db_handle>(key->subkeys[index].handle) : DB_HANDLE_ERROR;
}

int32_t db_subkey_index_by_name(db_handle handle, const char* name)
{
    const DBKey* key = db_key_or_report(handle, "DB: db_subkey_index_by_name - key_handle is not a key handle (%08x)");
    if (key == nullptr)
        return -1;
    if (name == nullptr || name[0] == 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: db_subkey_index_by_name - No name given");
        return -1;
    }
    const DBKey* found = subkey_named(key, name);
    // The index yields a record inside the subkey array, so its distance from the start is the
    // position.
    return found != nullptr ? static_cast<int32_t>(found - key->subkeys) : -1;
}

db_handle db_subkey_by_name(db_handle handle, const char* name)
{
    const DBKey* key = db_key_or_report(handle, "DB: db_subkey_by_name - key_handle is not a key handle (%08x)");
    if (key == nullptr)
        return DB_HANDLE_ERROR;
    if (name == nullptr || name[0] == 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: db_subkey_by_name - No name given");
        return DB_HANDLE_ERROR;
    }
    const DBKey* found = subkey_named(key, name);
    return found != nullptr ? static_cast<db_handle>(found->handle) : DB_HANDLE_ERROR;
}

int32_t db_subkey_count(db_handle handle)
{
    const DBKey* key = db_key_or_report(handle, "DB: %s - handle is not a key handle (%08x)", "db_subkey_count");
    // The -1 tells a bad handle from a key without subkeys, which gives 0.
    return key != nullptr ? key->subkey_count : -1;
}

db_handle db_parent_key(db_handle handle)
{
    const DBKey* key = db_key_or_report(handle, "DB: db_parent_key - handle is not a key handle (%08x)");
    // For the root this is DB_HANDLE_ERROR as well, without a report, so a climb can end on it.
    return key != nullptr ? static_cast<db_handle>(key->parent) : DB_HANDLE_ERROR;
}

int32_t db_key_index(db_handle handle)
{
    const DBKey* key = db_key_or_report(handle, "DB: db_key_index - handle is not a key handle (%08x)");
    // The root also gives -1, the index db_init sets for it.
    return key != nullptr ? key->index : -1;
}

// Returns the key's own string, not a copy: it must not be freed, and a rename or delete ends its
// use.
const char* db_key_name(db_handle handle)
{
    const DBKey* key = db_key_or_report(handle, "DB: db_key_name - handle is not a key handle (%08x)");
    return key != nullptr ? key->name : nullptr;
}

// The result points into the shared buffer, usually past its start, and lasts until the next call.
const char* db_key_path(db_handle handle)
{
    const DBKey* key = db_key_or_report(handle, "DB: db_key_path - handle is not a key handle (%08x)");
    if (key == nullptr)
        return nullptr;
    // Built backwards from the end of the buffer: name, '/', parent's name ...
    char* start = s_path + DB_PATH_SIZE;
    *start = 0;
    for (;;) {
        const size_t length = std::strlen(key->name);
        // Room is needed for the name and its slash. A path that does not fit gives null without a
        // report.
        if (static_cast<size_t>(start - s_path) < length + 1)
            return nullptr;
        start -= length;
        std::memcpy(start, key->name, length);
        *--start = '/';
        // True only when the root itself was asked for: its empty name and one slash make "/". For
        // other keys the loop stops below on reaching the root, so a path begins with one slash
        // and not two.
        if (is_root(key))
            break;
        key = db_key_record(static_cast<db_handle>(key->parent));
        if (key == nullptr || is_root(key))
            break;
    }
    return start;
}

// Walks the path one name at a time from the root or, without a leading slash, from the current
// key. A single dot stays where it is and two dots go to the parent, so "/a/../b" finds b under
// the root.
db_handle db_key_by_name(const char* path)
{
    if (path == nullptr || path[0] == 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: db_key_by_name - No path given");
        return DB_HANDLE_ERROR;
    }
    const db_handle start = path[0] == '/' ? static_cast<db_handle>(db_root_record()->handle) : db_current_key();
    const DBKey* key = db_key_or_report(start, "DB: db_key_by_name - handle of given path is not a key handle (%08x)");
    if (key == nullptr)
        return DB_HANDLE_ERROR;
    const char* end = path + std::strlen(path);
    for (const char* at = path; at < end;) {
        // Slashes are skipped singly, so repeated and trailing ones do not matter: "//a/b/" leads
        // where "/a/b" does, and "/" alone gives the root.
        if (*at == '/') {
            ++at;
            continue;
        }
        db_names::Name name;
        const size_t length = db_names::read_name(at, path, end, &name);
        if (length == 2 && at[0] == '.' && at[1] == '.') {
            // Going up from the root stays at the root.
            if (!is_root(key))
                key = db_key_record(static_cast<db_handle>(key->parent));
        } else if (!(length == 1 && at[0] == '.')) {
            if (at + length == end) {
                // The last name: its handle is the answer, which the index
                // may know without the record.
                const db_handle found = db_names::find_handle(key, name);
                if (found != DB_HANDLE_ERROR)
                    return found;
                // A null key is how both failed look-ups reach the report below the loop.
                key = nullptr;
                break;
            }
            key = db_names::find(key, name);
            if (key == nullptr)
                break;
        }
        at += length;
    }
    if (key == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: db_key_by_name - No such path <%s>", path);
        return DB_HANDLE_ERROR;
    }
    // Reached when the path ends in a dot step or a slash; a plain last name has already returned
    // from inside the loop.
    return static_cast<db_handle>(key->handle);
}
