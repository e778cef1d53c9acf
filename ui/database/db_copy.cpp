// Copies: a key with its values into a new key of any keyclass (element by
// element through the type methods), whole subtrees, and value contents.
#include "ui/database/db_copy.h"

#include <cstring>

#include "ui/database/db_key.h"
#include "ui/database/db_value_access.h"
#include "ui/database/internal/db_lookup.h"
#include "ui/database/internal/db_types.h"
#include "ui/database/ui_msg.h"
#include "zarevud/rtlcore/xar.h"

namespace {


// Kept between calls and shared by the copies of non-integer elements; each element overwrites the
// one before, so nothing may hold on to its contents.
db_scratch s_copy_scratch;
// It stops a copy placed inside its own source from copying itself: the new key then turns up
// among the source's subkeys and has to be passed over.
db_handle s_copy_guard; // the key the outermost running db_copy makes, 0 when none runs

// One value to copy. The place points into the source's storage, so it has to be resolved again if
// that storage moves. The name is the number that indexes a keyclass's offsets and types.
struct SourceValue {
    const db_value_type* type;
    int32_t name;
    db_value_place place;
};

// Where value name of type goes on the new key: a member of its block, or
// a new entry. False to skip the value; *failed after a reported failure.
bool target_place(DBKey* target, const SourceValue& value, db_value_place* place, uint8_t* create_mask, bool* failed)
{
    *failed = false;
    // A classed key has a fixed layout, so a value either fits a member or is skipped. Other keys
    // take a new entry for the value.
    if (db_key_is_classed(target)) {
        const db_keyclass* keyclass = db_keyclass_record(target->keyclass);
        // Names held by the parent, and names the class does not lay out
        // as this type, have no place here.
        if (keyclass == nullptr || keyclass->offsets[value.name] < 0 || keyclass->types[value.name] != value.type->id)
            return false;
        const db_handle handle =
            db_computed_value_handle(static_cast<uint32_t>(value.name), static_cast<uint32_t>(target->handle));
        if (db_resolve_value(handle, "db_copy_node", place) != 0) {
            uimsg_error(UIMSG_UI_INTERNAL, "DB: db_copy_node - value_handle is not a value handle (%08x)", handle);
            *failed = true;
            return false;
        }
        *create_mask = place->mask;
        return true;
    }
    // Extending may move the entries; the old address is kept to find that out.
    const void* before = target->values;
    auto* entry = static_cast<DBValue*>(xar_extend(&target->values, 1));
    if (entry == nullptr) {
        *failed = true;
        return false;
    }
    *entry = DBValue{static_cast<int32_t>(DB_HANDLE_ERROR), value.type->id, static_cast<int16_t>(value.name), {}};
    // The count follows the xar step by step, and the failure path below takes both back together.
    ++target->value_count;
    if (target->keyclass == DB_KEYCLASS_PLAIN) {
        // Handles of a plain key's entries refer to the entries themselves, so after a move they
        // must be linked anew before another one is allocated.
        if (target->values != before)
            db_entries_relink(target, 0);
        const db_handle handle = db_alloc_handle(DB_SLOT_VALUE, entry, static_cast<db_handle>(target->handle));
        if (handle == DB_HANDLE_ERROR) {
            uimsg_error(UIMSG_UI_INTERNAL, "DB: db_copy_node - Could not create target value [%d]", value.name);
            // An entry without a handle must not stay behind, because walks such as the one in
            // db_copy_node end at it.
            xar_shrink(&target->values, 1);
            --target->value_count;
            *failed = true;
            return false;
        }
        entry->handle = static_cast<int32_t>(handle);
        *place = db_value_place{&entry->data, value.type->id, 1};
    } else {
        // Here the handle is computed from the value name and the key's handle, so it takes no
        // slot and needs no linking.
        entry->handle = static_cast<int32_t>(
            db_computed_value_handle(static_cast<uint32_t>(value.name), static_cast<uint32_t>(target->handle)));
        *place = db_value_place{&entry->data, value.type->id, DB_WHOLE_BYTE};
    }
    *create_mask = DB_WHOLE_BYTE;
    return true;
}

// Copies one value into its place on the new key; false after a report.
bool copy_value(const SourceValue& value, const db_value_place& target, uint8_t create_mask)
{
    const db_value_type* type = value.type;
    // A scalar makes one pass with index 0, although the clear and create calls get a count of 0
    // for it. An array of 3 is created with 3 elements and filled at 0, 1 and 2; an empty one is
    // created and left so.
    const int32_t count = db_kind_is_array(type->kind) ? xar_count(value.place.storage) : 1;
    db_value_clear_storage(type, target.storage, create_mask, db_kind_is_array(type->kind) ? count : 0);
    if (type->create(target.storage, nullptr, db_kind_is_array(type->kind) ? count : 0, create_mask) == 0) {
        uimsg_error(DB_CREATE_FAILED_AUDIENCE, "DB: db_copy_node - Internal create method function failed");
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        int get_ok;
        int put_ok;
        // Integers travel through an int and db_int_data, other kinds through the scratch buffer.
        if (db_kind_is_integer(type->kind)) {
            int integer = 0;
            get_ok = type->get(value.place.storage, &integer, i, 0, value.place.mask);
            // A failed get skips the put and leaves put_ok 0 too; get_ok is tested first below, so
            // one message is given for it.
            put_ok = get_ok != 0 ? type->put(target.storage, db_int_data(integer), i, 0, target.mask) : 0;
        } else {
            // The size is asked for per element, since the elements of one array may need
            // different room.
            void* buffer = db_scratch_reserve(&s_copy_scratch, db_value_read_size(type, value.place.storage, i));
            if (buffer == nullptr) {
                uimsg_error(UIMSG_UI_INTERNAL, "DB: db_copy_node - failed to allocate memory");
                return false;
            }
            get_ok = type->get(value.place.storage, buffer, i, 0, value.place.mask);
            put_ok = get_ok != 0 ? type->put(target.storage, buffer, i, 0, target.mask) : 0;
        }
        if (get_ok == 0) {
            uimsg_error(UIMSG_UI_INTERNAL, "DB: db_copy_node - Internal get method function failed");
            return false;
        }
        if (put_ok == 0) {
            uimsg_error(UIMSG_UI_INTERNAL, "DB: db_copy_node - Internal put method function failed");
            return false;
        }
    }
    return true;
}

// Looks the target up by handle for each value, so no record pointer is carried from one value to
// the next.
bool copy_one(db_handle target_handle, const SourceValue& value)
{
    DBKey* target = db_key_record(target_handle);
    db_value_place place{};
    uint8_t create_mask = DB_WHOLE_BYTE;
    bool failed = false;
    if (!target_place(target, value, &place, &create_mask, &failed))
        return !failed;
    return copy_value(value, place, create_mask);
}

} // namespace

// Copies the key and its values but not its subkeys; db_copy adds those. On a failure after the
// key was made, DB_HANDLE_ERROR is returned and the key is not removed here.
db_handle db_copy_node(db_handle parent, const char* name, uint16_t keyclass, db_handle source_handle)
{
    const DBKey* source = db_key_or_report(source_handle, "DB: %s - handle is not a key handle (%08x)", "db_copy_node");
    if (source == nullptr)
        return DB_HANDLE_ERROR;
    // The source's subkey count is given as the size for the new key, which suits the subkeys
    // db_copy adds next.
    const db_handle copy = db_add_subkey_sized(parent, name, keyclass, source->subkey_count);
    if (copy == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: db_copy_node - Failed to create new key");
        return DB_HANDLE_ERROR;
    }
    source = db_key_record(source_handle); // the new sibling may have moved it
    DBKey* target = db_key_or_report(copy, "DB: db_copy_node - key_handle is not a key handle (%08x)");
    if (target == nullptr)
        return DB_HANDLE_ERROR;
    if (!db_key_is_classed(target) && source->value_count > 0) {
        // Room for every value at once; the count grows by the values copied.
        target->values = xar_alloc(source->value_count, sizeof(DBValue), 1);
        xar_resize(&target->values, 0);
    }

    if (db_key_is_classed(source)) {
        const db_keyclass* keyclass = db_keyclass_record(source->keyclass);
        // The loop runs over the possible value names; a negative offset means this class does not
        // lay the value out itself.
        for (int32_t member = 0; keyclass != nullptr && member < DB_VALUE_NAMES; ++member) {
            if (keyclass->offsets[member] < 0)
                continue;
            SourceValue value{db_value_type_row(keyclass->types[member]), member, {}};
            const db_handle handle =
                db_computed_value_handle(static_cast<uint32_t>(member), static_cast<uint32_t>(source->handle));
            if (db_resolve_value(handle, "db_copy_node", &value.place) != 0 || !copy_one(copy, value))
                return DB_HANDLE_ERROR;
            // The keyclass is looked up again after each copied value, and the loop ends if it is
            // gone.
            keyclass = db_keyclass_record(source->keyclass);
        }
        return copy;
    }
    const int32_t count = xar_count(&source->values);
    for (int32_t i = 0; i < count; ++i) {
        const DBValue& entry = db_key_entries(source)[i];
        // An entry without a handle ends the walk; entries after it are not looked at.
        if (entry.handle == static_cast<int32_t>(DB_HANDLE_ERROR))
            break;
        SourceValue value{db_value_type_row(static_cast<uint32_t>(entry.type)), entry.name, {}};
        if (value.type == nullptr || db_resolve_value(static_cast<db_handle>(entry.handle), "db_copy_node", &value.place) != 0) {
            uimsg_error(UIMSG_UI_INTERNAL, "DB: db_copy_node - value_handle is not a value handle (%08x)", entry.handle);
            // An entry that cannot be resolved is reported and passed over, while in a classed
            // source the same failure ends the copy.
            continue;
        }
        if (!copy_one(copy, value))
            return DB_HANDLE_ERROR;
    }
    return copy;
}

// Has three results: the new key, 0 when there was nothing to copy, and DB_HANDLE_ERROR when a
// copy failed.
db_handle db_copy(db_handle parent, const char* name, db_handle source_handle)
{
    // When no copy runs the guard is 0, so a source handle of 0 also ends here.
    if (source_handle == DB_HANDLE_ERROR || source_handle == s_copy_guard)
        return 0;
    const DBKey* source = db_key_record(source_handle);
    if (source == nullptr)
        return 0;
    const db_handle copy = db_copy_node(parent, name, source->keyclass, source_handle);
    if (copy == DB_HANDLE_ERROR) {
        const char* path = db_key_path(parent);
        uimsg_error(UIMSG_UI_INTERNAL, "DB: db_copy - Could not create target key <%s%c%s>", path != nullptr ? path : "",
                    '/', name != nullptr ? name : "");
        return DB_HANDLE_ERROR;
    }
    // Nested calls find the guard set and leave it, so it names the top of the new tree
    // throughout. It must be set before the subkeys are walked. With A copied to A/B, the walk
    // copies A's older subkeys, meets B and gets 0 for it; without the guard, B would be copied
    // into itself again and again.
    const bool outermost = s_copy_guard == 0;
    if (outermost)
        s_copy_guard = copy;
    // Subkeys are fetched by index until there are none, so keys added during the walk are seen as
    // well.
    for (int32_t i = 0;; ++i) {
        const db_handle subkey = db_subkey_by_index(source_handle, i);
        if (subkey == DB_HANDLE_ERROR)
            break;
        const char* subkey_name = db_key_name(subkey);
        // A result of 0 is not an error, and the walk goes on with the next subkey.
        if (db_copy(copy, subkey_name, subkey) == DB_HANDLE_ERROR) {
            uimsg_error(UIMSG_UI_INTERNAL, "DB: db_copy - Could not copy subkey <%s> to target", subkey_name);
            // Cleared at any depth, because the failure runs up through the enclosing calls, and a
            // guard left set would make a later copy of that key return 0.
            s_copy_guard = 0;
            return DB_HANDLE_ERROR;
        }
    }
    if (outermost)
        s_copy_guard = 0;
    return copy;
}

// Makes the target as long as the source and then overwrites it element by element. A failure
// during the loop leaves the new length and the elements written so far.
int db_copy_value_contents(db_handle target, db_handle source)
{
    int32_t source_kind = 0;
    int32_t source_count = 0;
    int32_t target_kind = 0;
    int32_t target_count = 0;
    // Both values are looked up, and their kinds compared below, before the target is touched.
    if (db_value_info(source, nullptr, nullptr, nullptr, &source_kind, nullptr, &source_count) == 0 ||
        db_value_info(target, nullptr, nullptr, nullptr, &target_kind, nullptr, &target_count) == 0)
        return 0;
    // Elements of one kind would be written as data of another; integers of
    // any width are read and written as integers, the target keeping its
    // width (a list of attributes holds 32-bit integers whatever the class
    // stores).
    if (db_element_kind(source_kind) != db_element_kind(target_kind) &&
        !(db_kind_is_integer(source_kind) && db_kind_is_integer(target_kind))) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: db_copy_value_contents - kinds differ (%d, %d)", target_kind, source_kind);
        return 0;
    }
    // With 5 source elements and 2 in the target, 3 are appended without data; the loop below
    // fills them.
    if (target_count < source_count &&
        db_append_to_value_array(target, nullptr, source_count - target_count) == 0)
        return 0;
    // With 2 in the source and 5 in the target, 3 are removed from index 2 on, so the kept ones
    // are the first two.
    if (target_count > source_count &&
        db_remove_from_value_array(target, source_count, target_count - source_count) == 0)
        return 0;
    for (int32_t i = 0; i < source_count; ++i) {
        const int32_t element = db_element_kind(source_kind);
        int written;
        if (db_kind_is_integer(element)) {
            int integer = 0;
            if (db_inquire_value(source, &integer, i) == nullptr)
                return 0;
            // The target stores the integer in its own width, whichever width it was read from.
            written = db_modify_value(target, db_int_data(integer), i);
        } else if (element == DB_KIND_VOID) {
            void* address = nullptr;
            if (db_inquire_value(source, &address, i) == nullptr)
                return 0;
            // The address itself is handed over; what it points to is not duplicated here.
            written = db_modify_value(target, &address, i);
        } else {
            // Without a buffer the call returns where the data lies, and that pointer is used at
            // once, before the next inquiry.
            const void* read = db_inquire_value(source, nullptr, i);
            if (read == nullptr)
                return 0;
            written = db_modify_value(target, read, i);
        }
        if (written == 0)
            return 0;
    }
    return 1;
}
