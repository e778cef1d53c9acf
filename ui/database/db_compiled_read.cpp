// The compiled-file reader: rebuilds a key record and its subtree. Every
// count comes from outside, so each is checked against the bytes left, at
// its items' smallest size, before anything is allocated for it.
#include <cstring>

#include "ui/database/db_compiled.h"
#include "ui/database/db_copy.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value_access.h"
#include "ui/database/internal/db_compiled_ids.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/database/xdrbuf.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Rebuilds a tree depth first: read_record takes a record's header and prepares its key,
// read_entries fills the attributes, the fix-up translates them, and read_subkeys calls
// read_record again for the children. Entries must come in the order of the keyclass members,
// because they are merged against that list in one pass and a member without an entry is filled
// from the class key. All steps share the buffer's cursor, so each must consume exactly what the
// writer put there. A failure travels up as 0 and leaves the keys made so far in place.
const char* const READ_KEY = "db_read_key_information_from_file";
const char* const READ_ATTR = "db_read_attr_information_from_file";

// The smallest record of a subkey: signature, class id, an empty name,
// keyclass, index, attribute count and subkey count.
constexpr int64_t SMALLEST_SUBKEY_RECORD = 4 + 4 + 1 + 2 + 4 + 4 + 4;

// Whether count items of at least item_size bytes can follow.
bool count_fits(const xdrbuf* buffer, int32_t count, int64_t item_size)
{
    // The product is taken in 64 bits: 2,000,000,000 subkeys of 23 bytes make 46,000,000,000,
    // which an int32 could not hold. A negative count is refused before the multiplication.
    return count >= 0 && static_cast<int64_t>(count) * item_size <= xdrbuf_remaining(buffer);
}

// Sizes are those in the file, not in memory: a text can be as short as 1 byte though its pointer
// takes 8. A void element takes no bytes at all, so its caller needs another bound for the count.
int64_t smallest_element(int32_t element, bool alias)
{
    if (alias)
        return 4;
    switch (element) {
    case DB_KIND_FLOAT:
        return 8;
    case DB_KIND_ASCII:
    case DB_KIND_WCHAR:
        return 1;
    case DB_KIND_VOID:
        return 0;
    default:
        return 4;
    }
}

// Makes an existing, empty plain key a key of keyclass with a cleared block.
bool take_keyclass(db_handle handle, uint16_t keyclass_id)
{
    DBKey* key = db_key_record(handle);
    const db_keyclass* keyclass = db_keyclass_record(keyclass_id);
    // A key that already has a keyclass or holds values is refused, since its contents would be
    // lost below.
    if (key == nullptr || keyclass == nullptr || db_key_is_classed(key) || xar_count(&key->values) != 0)
        return false;
    xar_free(&key->values);
    key->values = getmem(keyclass->block_size);
    if (key->values == nullptr)
        return false;
    // Set only once the block exists, so after a failed allocation the key is still a plain one,
    // with null values.
    key->keyclass = keyclass_id;
    key->value_count = static_cast<int16_t>(keyclass->member_count);
    return true;
}

int store_text(db_handle key, int32_t attribute, const void* text)
{
    return db_modify_value_by_name(key, attribute, text, 0) != 0 ? 1 : 0;
}

// The message reference text of a handle, "" for 0; null when the
// graphics layer cannot make one.
const char16_t* reference_text(int32_t message)
{
    return message != 0 ? _ui_text_encode_pointer(message) : u"";
}

// The integer kinds gather in one int32 that is stored at the end. The other kinds store their
// value and return inside their case.
int read_scalar_from_file(xdrbuf* buffer, int32_t id, int32_t attribute, int32_t kind, db_handle key)
{
    int32_t integer = 0;
    switch (kind) {
    case DB_KIND_INT32:
        if (xdrbuf_get_int(buffer, &integer) == 0)
            return 0;
        break;
    case DB_KIND_INT16: {
        uint16_t value = 0;
        if (xdrbuf_get_short(buffer, &value) == 0)
            return 0;
        // The cast restores the sign: 0xFFFE in the file becomes -2, not 65534.
        integer = static_cast<int16_t>(value);
        break;
    }
    case DB_KIND_INT1:
    case DB_KIND_INT8: {
        uint8_t value = 0;
        if (xdrbuf_get_char(buffer, &value) == 0)
            return 0;
        // Only DB_KIND_INT8 is signed: a byte of 0xFF gives -1 there and 255 for DB_KIND_INT1.
        integer = kind == DB_KIND_INT8 ? static_cast<int8_t>(value) : value;
        break;
    }
    case DB_KIND_FLOAT: {
        double value = 0;
        return xdrbuf_get_double(buffer, &value) != 0 && db_modify_value_by_name(key, attribute, &value, 0) != 0 ? 1
                                                                                                                  : 0;
    }
    case DB_KIND_ASCII: {
        char* text = nullptr;
        // A text fetched with 0 is not freed by this code, while the calls that pass 1 own their
        // result and free it.
        return xdrbuf_get_string(buffer, 0, &text) != 0 ? store_text(key, attribute, text) : 0;
    }
    case DB_KIND_WCHAR: {
        // An id that differs from the slot is an alias, so the entry holds a message handle
        // instead of a text: id 455 for the label, slot 2, reads an int32.
        if (id != attribute) {
            if (xdrbuf_get_int(buffer, &integer) == 0)
                return 0;
            const char16_t* text = reference_text(integer);
            return text != nullptr ? store_text(key, attribute, text) : 0;
        }
        char16_t* text = nullptr;
        return xdrbuf_get_wstring(buffer, 0, &text) != 0 ? store_text(key, attribute, text) : 0;
    }
    case DB_KIND_VOID: {
        // Other void attributes have no bytes in the file, so the cursor stays put and the entry
        // counts as read.
        if (attribute != DB_ATTR_LAYOUT)
            return 1;
        const int32_t size = _ui_grid_record_size();
        void* grid = size > 0 ? getmem(static_cast<size_t>(size)) : nullptr;
        if (grid == nullptr) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s Couldn't allocate ui_grid_t", READ_ATTR);
            return 0;
        }
        // The value is the pointer itself, hence the address of grid. After a successful store the
        // key holds the grid, and it is freed here only when the read or the store failed.
        if (_ui_grid_read_grid_information_from_file(grid, buffer) == 0 ||
            db_modify_value_by_name(key, attribute, &grid, 0) == 0) {
            freemem(grid);
            return 0;
        }
        return 1;
    }
    default:
        return 0;
    }
    return db_modify_value_by_name(key, attribute, db_int_data(integer), 0) != 0 ? 1 : 0;
}

// Frees the texts an element list read from the file owns.
void free_elements(int32_t element, void* elements, int32_t count)
{
    if (element == DB_KIND_ASCII || element == DB_KIND_WCHAR) {
        for (int32_t i = 0; i < count; ++i)
            freemem(static_cast<void**>(elements)[i]);
    }
    freemem(elements);
}

// An array entry of the file under the attribute's own id: a new array
// of the file's elements.
int read_array_from_file(xdrbuf* buffer, int32_t attribute, int32_t element, db_handle key)
{
    int32_t count = 0;
    if (xdrbuf_get_int(buffer, &count) == 0)
        return 0;
    const int64_t item = smallest_element(element, false);
    // Void elements take no bytes, so the bytes left cannot limit them. Their count is capped by
    // the size of the whole buffer instead: 100 bytes allow at most 100 elements.
    if (item > 0 ? !count_fits(buffer, count, item) : count < 0 || count > buffer->end - buffer->start)
        return 0;
    // Doubles and pointers take 8 bytes. The small integer kinds are read as int32 in an array,
    // unlike their scalar form, and so take 4.
    const size_t element_size = element == DB_KIND_FLOAT || element == DB_KIND_ASCII || element == DB_KIND_WCHAR ||
                                        element == DB_KIND_VOID
                                    ? 8
                                    : 4;
    // An empty array still asks for one element, so that a null result can only mean a failed
    // allocation.
    void* elements = getmem(static_cast<size_t>(count > 0 ? count : 1) * element_size);
    if (elements == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s Couldn't allocate xar", READ_ATTR);
        return 0;
    }
    int32_t read = 0;
    int ok = 1;
    for (; ok != 0 && read < count; ++read) {
        switch (element) {
        case DB_KIND_FLOAT:
            ok = xdrbuf_get_double(buffer, &static_cast<double*>(elements)[read]);
            break;
        case DB_KIND_ASCII:
            ok = xdrbuf_get_string(buffer, 1, &static_cast<char**>(elements)[read]);
            break;
        case DB_KIND_WCHAR:
            ok = xdrbuf_get_wstring(buffer, 1, &static_cast<char16_t**>(elements)[read]);
            break;
        // Nothing to read: the slot stays as getmem left it.
        case DB_KIND_VOID:
            break;
        default:
            ok = xdrbuf_get_int(buffer, &static_cast<int32_t*>(elements)[read]);
            break;
        }
    }
    // The list and its texts are freed after a successful store too, so the array must not depend
    // on these pointers.
    if (ok != 0)
        ok = db_modify_value_array_by_name(key, attribute, elements, count) != 0 ? 1 : 0;
    free_elements(element, elements, count); // unread elements are still null
    return ok;
}

// An alias entry of a wide-text array: message handles. The alias half of
// a mixed array lands in the array its own entry made; elements past that
// array are read and dropped.
int read_alias_array(xdrbuf* buffer, int32_t attribute, db_handle key, bool mixed_half)
{
    int32_t count = 0;
    if (xdrbuf_get_int(buffer, &count) == 0 || !count_fits(buffer, count, 4))
        return 0;
    const db_handle value = db_value_by_name(key, attribute);
    int32_t existing = 0;
    if (value == DB_HANDLE_ERROR || db_value_info_count(value, &existing) == 0)
        return 0;
    // Without a first half, or when that half made an empty array, the array gets its length from
    // this entry. Otherwise the length and texts already there are kept.
    if (!mixed_half || existing == 0) {
        if (db_modify_value_array(value, nullptr, count) == 0)
            return 0;
        existing = count;
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t message = 0;
        if (xdrbuf_get_int(buffer, &message) == 0)
            return 0;
        if (i >= existing)
            continue;
        // With equal counts a 0 means that this element has no message and keeps what it holds. If
        // the first half gave "" and "Open" and the handles are 77 and 0, element 0 becomes the
        // reference to 77 and element 1 stays "Open".
        if (message == 0 && count == existing)
            continue;
        const char16_t* text = reference_text(message);
        if (text == nullptr || db_modify_value(value, text, i) == 0)
            return 0;
    }
    return 1;
}

// The reading state of one key's entries.
struct EntryWalk {
    int32_t total;     // entries in the file
    int32_t read;      // entries read so far
    int32_t pending;   // the next entry's id, -1 when none is pending
};

bool next_pending(xdrbuf* buffer, EntryWalk& walk)
{
    walk.pending = -1;
    // After the last entry no id may be fetched, because the next bytes belong to the subkey
    // count.
    if (walk.read >= walk.total)
        return true;
    uint16_t id = 0;
    if (xdrbuf_get_short(buffer, &id) == 0)
        return false;
    // The id is unsigned 16 bit, so no value from the file can pass for the -1 that means none.
    walk.pending = id;
    return true;
}

int read_entries(xdrbuf* buffer, db_handle key, db_handle class_key, const db_keyclass* keyclass)
{
    EntryWalk walk{0, 0, -1};
    if (xdrbuf_get_int(buffer, &walk.total) == 0 || !next_pending(buffer, walk))
        return 0;
    // Merges the entries with the member list. A total of 0 or less leaves nothing pending, and
    // each member then takes the copying path.
    for (uint16_t i = 0; i < keyclass->member_count; ++i) {
        const int32_t member = keyclass->members[i];
        if (member > UI_ATTR_MAX) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: Wrong attr %d", READ_KEY, member);
            return 0;
        }
        bool mixed_half = false;
        for (;;) {
            const int32_t alias = db_compiled_alias_of(member);
            // The member matches under its own id or its alias. For the label, member 2, a pending
            // 455 selects the alias. A pending 68 matches neither, so the label comes from the
            // class key and 68 waits for its own member.
            const int32_t id = alias != 0 && walk.pending == alias ? alias : member;
            if (walk.pending != id) {
                if (db_read_attr_information_from_file(buffer, member, key, class_key, 0, 0) == 0)
                    return 0;
                break;
            }
            if (db_read_attr_information_from_file(buffer, id, key, class_key, 1, mixed_half ? 1 : 0) == 0)
                return 0;
            ++walk.read;
            if (!next_pending(buffer, walk))
                return 0;
            // Only these two text arrays can have a second entry. After 68 a pending 457 sends the
            // same member round once more, and that pass ends the loop because its id is the
            // alias.
            const bool alias_follows = (id == DB_ATTR_LABELS && walk.pending == DB_ATTR_LABELS_MSG_IDS) ||
                                       (id == DB_ATTR_ITEM_HELP_TEXT && walk.pending == DB_ATTR_ITEM_HELP_TEXT_MSG_IDS);
            if (!alias_follows)
                break;
            mixed_half = true;
        }
    }
    // An entry no member took: the file does not match the keyclass.
    return walk.pending < 0 ? 1 : 0;
}

// Declared ahead because read_subkeys and read_record call each other.
int read_record(db_handle key, db_handle parent, xdrbuf* buffer, int top, int structure_only, int depth);

int read_subkeys(db_handle key, xdrbuf* buffer, int depth)
{
    int32_t count = 0;
    if (xdrbuf_get_int(buffer, &count) == 0)
        return 0;
    if (count <= 0)
        return 1;
    // The top key has depth 0, so a key at depth 999 may still have children at 1000, but a key at
    // 1000 that lists subkeys fails the read. This bounds the recursion.
    if (!count_fits(buffer, count, SMALLEST_SUBKEY_RECORD) || depth >= DB_COMPILED_MAX_DEPTH)
        return 0;
    for (int32_t j = 0; j < count; ++j) {
        // No key is passed, as the record makes its own below the parent. Both flags are 0: a
        // subkey has no version or file names, and its attributes are present even when the top
        // key's were left out.
        if (read_record(DB_HANDLE_ERROR, key, buffer, 0, 0, depth + 1) == 0)
            return 0;
    }
    return 1;
}

// Reads one record into key (the top key) or into a new subkey of parent.
int read_record(db_handle key, db_handle parent, xdrbuf* buffer, int top, int structure_only, int depth)
{
    if (top != 0) {
        int32_t version = 0;
        if (xdrbuf_get_int(buffer, &version) == 0) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to read version number", READ_KEY);
            return 0;
        }
        // The versions must be equal; an older file is refused just like a newer one.
        if (version != db_get_compiled_file_version()) {
            uimsg_error(UIMSG_USER, "Wrong compiled resource version %d - file version %d - Abort loading", version,
                        db_get_compiled_file_version());
            return 0;
        }
    }
    int32_t signature = 0;
    if (xdrbuf_get_int(buffer, &signature) == 0)
        return 0;
    if (signature != DB_COMPILED_SIGNATURE) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: signature error", READ_KEY);
        return 0;
    }
    if (top != 0) {
        int32_t name_count = 0;
        if (xdrbuf_get_int(buffer, &name_count) == 0 || !count_fits(buffer, name_count, 1))
            return 0;
        for (int32_t i = 0; i < name_count; ++i) {
            char* name = nullptr;
            if (xdrbuf_get_string(buffer, 1, &name) == 0)
                return 0;
            // Loaded ahead of the attributes, so the files have been handed over before
            // dbkey_fix_translations runs on this key and its subtree.
            _ui_trans_load_file(name);
            freemem(name);
        }
    }
    int32_t class_id = 0;
    if (xdrbuf_get_int(buffer, &class_id) == 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: class_id error", READ_KEY);
        return 0;
    }
    char* name = nullptr;
    uint16_t keyclass_id = 0;
    int32_t index = 0;
    // The top key keeps its own name, so its text is only read past. A subkey's name is owned
    // here, and each exit before it is used has to free it.
    if (xdrbuf_get_string(buffer, top != 0 ? 0 : 1, &name) == 0)
        return 0;
    if (xdrbuf_get_short(buffer, &keyclass_id) == 0 || xdrbuf_get_int(buffer, &index) == 0) {
        if (top == 0)
            freemem(name);
        return 0;
    }
    const db_keyclass* keyclass = db_keyclass_record(keyclass_id);
    // Without a keyclass the entries cannot be matched to slots. A structure-only record has no
    // entries, so there an unknown keyclass is accepted and the top key stays plain.
    if (keyclass == nullptr && structure_only == 0) {
        if (top == 0)
            freemem(name);
        uimsg_error(UIMSG_UI_INTERNAL, "%s: DBValue information", READ_KEY);
        return 0;
    }
    // The key keeps its place among its siblings: the index read is the
    // writer's record of that place, not ours to store.
    if (top == 0) {
        key = db_add_subkey(parent, name, keyclass != nullptr ? keyclass_id : DB_KEYCLASS_PLAIN);
        freemem(name);
        if (key == DB_HANDLE_ERROR)
            return 0;
    } else if (keyclass != nullptr && !take_keyclass(key, keyclass_id)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Error allocating buffer memory", READ_KEY);
        return 0;
    }
    const db_handle class_key = _ui_krn_get_class_key_by_id(class_id);
    // Needed before the entries are read, since the class key supplies the values the file leaves
    // out.
    if (db_key_record(class_key) == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: class_id error", READ_KEY);
        return 0;
    }
    // The flag has to match the writer's: with a wrong one, entries would be taken for the subkey
    // count or the reverse.
    if (structure_only == 0 && read_entries(buffer, key, class_key, keyclass) == 0)
        return 0;
    // An entry may set the key's own class id: one that names another
    // class than its record could not be written back as this record.
    if (structure_only == 0 && _ui_krn_get_class_id(key) != class_id) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: class_id error", READ_KEY);
        return 0;
    }
    // Also runs for a structure-only key; only -1 fails the read.
    if (_ui_krn_init_resource(key, DB_HANDLE_ERROR) == -1)
        return 0;
    if (structure_only == 0 && dbkey_fix_translations(key) == 0)
        return 0;
    if (read_subkeys(key, buffer, depth) == 0)
        return 0;
    // Comes after read_subkeys, so the whole subtree exists by then.
    if (structure_only == 0)
        _ui_krn_fixup_commands(key);
    return 1;
}

} // namespace

// The read moves the cursor past the version. Since read_record expects to find the version itself
// in a top record, the caller has to put the cursor back before reading the key.
int32_t db_read_compiled_file_version(xdrbuf* buffer)
{
    static const char* const function = "db_read_compiled_file_version";
    if (buffer == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: NULL file pointer", function);
        return -1;
    }
    int32_t version = 0;
    if (xdrbuf_get_int(buffer, &version) == 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to read version number", function);
        return -1;
    }
    return version;
}

// The index argument is ignored. The checks here cover what read_record takes for granted: a
// buffer and, for a top record, an existing key.
int db_read_key_information_from_file(db_handle key, xdrbuf* buffer, int32_t, int top, int structure_only)
{
    if (buffer == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: NULL file pointer", READ_KEY);
        return 0;
    }
    if (db_key_record(key) == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: NULL DBKey pointer", READ_KEY);
        return 0;
    }
    return read_record(key, DB_HANDLE_ERROR, buffer, top, structure_only, 0);
}

int db_read_attr_information_from_file(xdrbuf* buffer, int32_t id, db_handle key, db_handle class_key,
                                       int from_file, int mixed_half)
{
    // An alias id and its plain id lead to the same slot; id itself is kept, because it tells
    // which form the entry has.
    const int32_t attribute = db_compiled_slot_of(id);
    const db_keyclass* keyclass = db_compiled_keyclass_of(key);
    const db_slot_state state = db_compiled_slot_state(keyclass, attribute);
    if (state == db_slot_state::Absent) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Wrong offset", READ_ATTR);
        return 0;
    }
    // Such a value cannot be filled through this key, so the call fails, here without a report.
    if (state == db_slot_state::OnParent)
        return 0;
    const int32_t kind = db_value_type_kind(keyclass->types[attribute]);
    const int32_t element = kind & ~DB_KIND_ARRAY;
    if (from_file == 0) {
        // A void value is the owner's address: never shared with the class.
        if (element == DB_KIND_VOID)
            return 1;
        const db_handle source = db_value_by_name(class_key, attribute);
        // A class key without this attribute is no error: the key's value stays as it is.
        if (source == DB_HANDLE_ERROR)
            return 1;
        return db_copy_value_contents(db_value_by_name(key, attribute), source) != 0 ? 1 : 0;
    }
    if ((kind & DB_KIND_ARRAY) == 0)
        return read_scalar_from_file(buffer, id, attribute, kind, key);
    // In an array entry an alias id announces message handles, so 457 goes to read_alias_array and
    // 68 to read_array_from_file.
    if (id != attribute)
        return read_alias_array(buffer, attribute, key, mixed_half != 0);
    return read_array_from_file(buffer, attribute, element, key);
}
