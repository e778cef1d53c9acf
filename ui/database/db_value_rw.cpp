// Reading, writing, array changes and queries of values by handle.
#include <cstring>

#include "ui/database/db_value_access.h"
#include "ui/database/internal/db_lookup.h"
#include "ui/database/internal/db_types.h"
#include "ui/database/ui_msg.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

db_scratch s_inquire_scratch;

// The entry of a plain key's Int32 value behind a slot handle, else null
// (the general way then resolves it and reports what is wrong): the
// attribute values most reads and writes reach, found with one look at
// the handle table.
[[gnu::always_inline]] inline DBValue* plain_int32_entry(db_handle handle)
{
    DBValue* entry = db_value_record(handle);
    return entry != nullptr && entry->type == DB_TYPE_INT32 ? entry : nullptr;
}

// The same for a value found by name on a live plain key.
[[gnu::always_inline]] inline DBValue* plain_int32_entry_by_name(DBKey* key, int32_t name)
{
    int32_t position = 0;
    if (key == nullptr || key->keyclass != DB_KEYCLASS_PLAIN || db_entry_search(key, name, &position) == 0)
        return nullptr;
    DBValue* entry = &db_key_entries(key)[position];
    return entry->type == DB_TYPE_INT32 ? entry : nullptr;
}

// Gives the key behind a value slot's owner the clock's next tick.
[[gnu::noinline]] void stamp_owner(db_handle owner)
{
    if (DBKey* key = db_key_record(owner); key != nullptr)
        db_stamp_record(key);
}

// Writes an Int32 entry found by plain_int32_entry(_by_name), stamping
// the key the entry's slot names as owner when the value changed, as the
// general write does (the slot is known to be a value's: no second check).
[[gnu::always_inline]] inline int write_int32_entry(DBValue* entry, db_handle owner, const void* data)
{
    const auto integer = static_cast<int32_t>(reinterpret_cast<intptr_t>(data));
    if (entry->data.i32 == integer)
        return 1;
    entry->data.i32 = integer;
    // A run of writes that no one reads between ticks once: the tick
    // waits out of line.
    if (!db_holds_unseen_stamp(owner)) [[unlikely]]
        stamp_owner(owner);
    return 1;
}

// The owner of the slot of a value handle plain_int32_entry resolved.
[[gnu::always_inline]] inline db_handle owner_of(db_handle handle)
{
    return db_tables.slots[handle & DB_SLOT_INDEX_MASK].owner;
}

// The type of a resolved value, null when the handle does not resolve (the
// resolution has reported why).
const db_value_type* resolve(db_handle handle, const char* operation, db_value_place* place)
{
    if (db_resolve_value(handle, operation, place) != 0)
        return nullptr;
    return db_value_type_row(static_cast<uint32_t>(place->type));
}

bool is_text(const db_value_type* type)
{
    const int32_t element = db_element_kind(type->kind);
    return element == DB_KIND_ASCII || element == DB_KIND_WCHAR;
}

// Reads element index (a scalar itself) into destination, the scratch
// buffer, or a fresh copy for texts when copy_texts.
[[gnu::noinline]] void* read_value(db_handle handle, void* destination, int32_t index, bool copy_texts)
{
    db_value_place place{};
    const db_value_type* type = resolve(handle, "db_inquire_value", &place);
    if (type == nullptr)
        return nullptr;
    if (db_kind_is_array(type->kind)) {
        if (index < 0 || index >= xar_count(place.storage)) {
            uimsg_error(UIMSG_UI_INTERNAL, "DB: db_inquire_value - Bad array index (%d)", index);
            return nullptr;
        }
    } else {
        index = 0;
        // Numbers and addresses, the common attribute reads, need no method.
        if (destination != nullptr && !is_text(type)) {
            db_retrieve_into(type, place, destination);
            return destination;
        }
    }
    void* result = destination;
    if (copy_texts && is_text(type)) {
        result = getmem(db_value_read_size(type, place.storage, index));
    } else if (result == nullptr) {
        result = db_scratch_reserve(&s_inquire_scratch, db_value_read_size(type, place.storage, index));
        if (result == nullptr) {
            uimsg_error(UIMSG_UI_INTERNAL, "DB: db_inquire_value - failed to allocate memory");
            return nullptr;
        }
    }
    if (type->get(place.storage, result, index, 0, place.mask) == 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: db_inquire_value - Internal get method function failed");
        if (result != destination && copy_texts && is_text(type))
            freemem(result);
        return nullptr;
    }
    if (copy_texts && is_text(type) && destination != nullptr)
        std::memcpy(destination, &result, sizeof result);
    return result;
}

// An array value of handle, or null after the operation's refusal.
const db_value_type* resolve_array(db_handle handle, const char* operation, const char* not_array,
                                   db_value_place* place)
{
    const db_value_type* type = resolve(handle, operation, place);
    if (type == nullptr)
        return nullptr;
    if (!db_kind_is_array(type->kind)) {
        uimsg_error(UIMSG_UI_INTERNAL, not_array);
        return nullptr;
    }
    return type;
}

bool count_is_valid(const char* operation, int32_t count)
{
    if (count > 0)
        return true;
    uimsg_error(UIMSG_UI_INTERNAL, "DB: %s - Invalid number of elements given (%d)", operation, count);
    return false;
}

// Makes room for count zeroed elements at index (the array made when the
// value has none); false when it cannot grow.
bool open_elements(const db_value_type* type, void* storage, int32_t index, int32_t count)
{
    if (*db_array_handle(storage) == nullptr) {
        void* array = xar_alloc(count, type->elem_size, type->growth);
        std::memcpy(storage, &array, sizeof array);
        return array != nullptr;
    }
    return xar_insert(storage, index, count, nullptr) != nullptr;
}

void free_text_elements(const db_value_type* type, void* storage, int32_t index, int32_t count)
{
    if (!is_text(type))
        return;
    auto* texts = static_cast<void**>(*db_array_handle(storage));
    for (int32_t i = index; i < index + count; ++i)
        freemem_and_null(&texts[i]);
}

// The value's name without the walk to the parent; -1 after a reported
// failure.
int32_t name_of(db_handle handle, const char* operation)
{
    if (handle == DB_HANDLE_ERROR || (handle & DB_HANDLE_COMPUTED) == 0) {
        const DBValue* entry = db_value_record(handle);
        if (entry == nullptr) {
            uimsg_error(UIMSG_UI_INTERNAL, "DB: %s - vh is not a value handle (%08x)", operation, handle);
            return -1;
        }
        return entry->name;
    }
    const DBKey* key = db_key_record(handle & DB_SLOT_INDEX_MASK);
    if (key == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: %s - can't find key for %s (%08x)", operation, "classed value handle",
                    handle);
        return -1;
    }
    const auto name = static_cast<int32_t>((handle >> DB_GENERATION_SHIFT) & DB_GENERATION_MASK);
    if (key->keyclass == DB_KEYCLASS_DIRECT) {
        if (name >= key->value_count) {
            uimsg_error(UIMSG_UI_INTERNAL, "DB: %s - index %d out of range (%d) in direct keyclass", operation, name,
                        static_cast<int>(key->value_count));
            return -1;
        }
        return name;
    }
    if (db_keyclass_record(key->keyclass) == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: %s - invalid keyclass %d", operation, static_cast<int>(key->keyclass));
        return -1;
    }
    return name;
}

// The bytes a scalar number or address fills in its storage (an Int1 its
// byte), 0 for the kinds put methods write.
size_t scalar_size(int32_t kind)
{
    switch (kind) {
    case DB_KIND_INT32:
        return sizeof(int32_t);
    case DB_KIND_INT16:
        return sizeof(int16_t);
    case DB_KIND_INT8:
    case DB_KIND_INT1:
        return 1;
    case DB_KIND_FLOAT:
    case DB_KIND_VOID:
        return 8;
    default:
        return 0;
    }
}

// Writes an integer in place as its type keeps it: 1 when that changed
// what the place held, 0 when it held it already, -1 for a type that is no
// integer.
[[gnu::always_inline]] inline int write_integer(const db_value_place& place, int32_t integer)
{
    auto* byte = static_cast<uint8_t*>(place.storage);
    switch (place.type) {
    case DB_TYPE_INT32: {
        int32_t held;
        std::memcpy(&held, place.storage, sizeof held);
        if (held == integer)
            return 0;
        std::memcpy(place.storage, &integer, sizeof integer);
        return 1;
    }
    case DB_TYPE_INT16: {
        const auto narrow = static_cast<int16_t>(integer);
        int16_t held;
        std::memcpy(&held, place.storage, sizeof held);
        if (held == narrow)
            return 0;
        std::memcpy(place.storage, &narrow, sizeof narrow);
        return 1;
    }
    case DB_TYPE_INT8: {
        const auto narrow = static_cast<uint8_t>(integer);
        if (*byte == narrow)
            return 0;
        *byte = narrow;
        return 1;
    }
    case DB_TYPE_INT1: {
        const auto bits = static_cast<uint8_t>(integer != 0 ? *byte | place.mask : *byte & ~place.mask);
        if (*byte == bits)
            return 0;
        *byte = bits;
        return 1;
    }
    default:
        return -1;
    }
}

// Writes a scalar number or address in place (data checked by the caller);
// false for the kinds left to the put methods.
bool put_number(const db_value_type* type, const db_value_place& place, const void* data)
{
    const auto integer = static_cast<int32_t>(reinterpret_cast<intptr_t>(data));
    auto* byte = static_cast<uint8_t*>(place.storage);
    switch (type->kind) {
    case DB_KIND_INT32:
        std::memcpy(place.storage, &integer, sizeof integer);
        return true;
    case DB_KIND_INT16: {
        const auto narrow = static_cast<int16_t>(integer);
        std::memcpy(place.storage, &narrow, sizeof narrow);
        return true;
    }
    case DB_KIND_INT8:
        *byte = static_cast<uint8_t>(integer);
        return true;
    case DB_KIND_INT1:
        *byte = static_cast<uint8_t>(integer != 0 ? *byte | place.mask : *byte & ~place.mask);
        return true;
    case DB_KIND_FLOAT:
    case DB_KIND_VOID:
        std::memcpy(place.storage, data, 8);
        return true;
    default:
        return false;
    }
}

// The bytes of a scalar of size bytes (1, 2, 4 or 8), widened.
uint64_t scalar_bytes(const void* storage, size_t size)
{
    switch (size) {
    case 1:
        return *static_cast<const uint8_t*>(storage);
    case 2: {
        uint16_t value;
        std::memcpy(&value, storage, sizeof value);
        return value;
    }
    case 4: {
        uint32_t value;
        std::memcpy(&value, storage, sizeof value);
        return value;
    }
    default: {
        uint64_t value;
        std::memcpy(&value, storage, sizeof value);
        return value;
    }
    }
}

// Writes a scalar number or address in place: 1 when its bytes changed, 0
// when it held the value already (a write that changes nothing), -1 for
// the kinds left to the put methods.
int write_number(const db_value_type* type, const db_value_place& place, const void* data)
{
    if (const int written = write_integer(place, static_cast<int32_t>(reinterpret_cast<intptr_t>(data)));
        written >= 0)
        return written;
    const size_t size = scalar_size(type->kind);
    if (size == 0)
        return -1;
    const uint64_t before = scalar_bytes(place.storage, size);
    (void)put_number(type, place, data);
    return scalar_bytes(place.storage, size) != before ? 1 : 0;
}

} // namespace

// ---- Reading -------------------------------------------------------------------

void* db_inquire_value(db_handle handle, void* destination, int32_t index)
{
    if (destination != nullptr) {
        if (const DBValue* entry = plain_int32_entry(handle); entry != nullptr) {
            std::memcpy(destination, &entry->data.i32, sizeof(int32_t));
            return destination;
        }
    }
    return read_value(handle, destination, index, false);
}

void* db_inquire_value_copy(db_handle handle, void* result, int32_t index)
{
    return read_value(handle, result, index, true);
}

int db_inquire_value_array(db_handle handle, void* destination, int32_t kind, int32_t stride, int32_t count)
{
    const int32_t element = db_element_kind(kind);
    if (element < DB_KIND_INT32 || element > DB_KIND_INT16)
        return -1;
    db_value_place place{};
    const db_value_type* type = resolve(handle, "db_inquire_value", &place);
    if (type == nullptr)
        return -1;
    // The destination is laid out for the kind given: a value of another
    // kind would be written in a shape the caller does not expect.
    if (db_element_kind(type->kind) != element) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: db_inquire_value_array - storage kind %d given for a value of kind %d",
                    kind, type->kind);
        return -1;
    }
    for (int32_t i = 0; i < count; ++i) {
        void* at = static_cast<char*>(destination) + static_cast<ptrdiff_t>(i) * stride;
        if (is_text(type)) {
            void* copy = getmem(db_value_read_size(type, place.storage, i));
            if (type->get(place.storage, copy, i, 0, place.mask) == 0) {
                freemem(copy);
                return -1;
            }
            std::memcpy(at, &copy, sizeof copy);
        } else if (type->get(place.storage, at, i, 0, place.mask) == 0) {
            return -1;
        }
    }
    return 0;
}

namespace {

// Every read by name but of a plain key's integer, out of line as above.
[[gnu::noinline]] void* inquire_value_by_name(db_handle key_handle, int32_t name, void* destination, int32_t index)
{
    const DBKey* key =
        db_key_or_report(key_handle, "DB: %s - key_handle is not a key handle (%08x)", "db_inquire_value_by_name");
    if (key == nullptr)
        return nullptr;
    db_find_result result;
    const db_handle handle = db_value_find(key, name, &result);
    if (handle == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: db_inquire_value_by_name - Value given does not exist [%d]", name);
        return nullptr;
    }
    return db_inquire_value(handle, destination, index);
}

} // namespace

void* db_inquire_value_by_name(db_handle key_handle, int32_t name, void* destination, int32_t index)
{
    if (destination != nullptr) {
        if (const DBValue* entry = plain_int32_entry_by_name(db_key_record(key_handle), name); entry != nullptr) {
            std::memcpy(destination, &entry->data.i32, sizeof(int32_t));
            return destination;
        }
    }
    return inquire_value_by_name(key_handle, name, destination, index);
}

void* db_retrieve_value(db_handle handle, void* out)
{
    db_value_place place{};
    const db_value_type* type = resolve(handle, "db_retrieve_value", &place);
    if (type == nullptr)
        return nullptr;
    if (out != nullptr)
        db_retrieve_into(type, place, out);
    return place.storage;
}

int db_free_value_copy(int32_t kind, void* copy)
{
    switch (db_element_kind(kind)) {
    case DB_KIND_ASCII:
    case DB_KIND_WCHAR:
        freemem_and_null(copy);
        break;
    case DB_KIND_FLOAT:
    case DB_KIND_VOID:
        std::memset(copy, 0, 8);
        break;
    case DB_KIND_INT32:
    case DB_KIND_INT1:
    case DB_KIND_INT8:
    case DB_KIND_INT16:
        std::memset(copy, 0, sizeof(int));
        break;
    default:
        break;
    }
    return 1;
}

// ---- Writing -------------------------------------------------------------------

namespace {

// Every write but a plain key's integer's, out of line so that the fast
// path needs no stack frame.
[[gnu::noinline]] int modify_value(db_handle handle, const void* data, int32_t index)
{
    db_value_place place{};
    const db_value_type* type = resolve(handle, "db_modify_value", &place);
    if (type == nullptr)
        return 0;
    if (data == nullptr && !db_kind_is_integer(type->kind)) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: db_modify_value - NULL pointer given as address for data");
        return 0;
    }
    if (db_kind_is_array(type->kind)) {
        if (index < 0 || index >= xar_count(place.storage)) {
            uimsg_error(UIMSG_UI_INTERNAL, "DB: db_modify_value - Bad array index given (%d)", index);
            return 0;
        }
    } else {
        index = 0;
        if (const int written = write_number(type, place, data); written >= 0) {
            if (written == 1)
                db_stamp_value(handle);
            return 1;
        }
    }
    if (type->put(place.storage, data, index, 0, place.mask) == 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: db_modify_value - put method function failed");
        return 0;
    }
    db_stamp_value(handle);
    return 1;
}

} // namespace

int db_modify_value(db_handle handle, const void* data, int32_t index)
{
    if (DBValue* entry = plain_int32_entry(handle); entry != nullptr)
        return write_int32_entry(entry, owner_of(handle), data);
    return modify_value(handle, data, index);
}

namespace {

db_handle value_for_write(db_handle key_handle, int32_t name, const char* operation, const char* absent)
{
    const DBKey* key = db_key_or_report(key_handle, "DB: %s - key_handle is not a key handle (%08x)", operation);
    if (key == nullptr)
        return DB_HANDLE_ERROR;
    db_find_result result;
    const db_handle handle = db_value_find(key, name, &result);
    if (handle == DB_HANDLE_ERROR)
        uimsg_error(UIMSG_UI_INTERNAL, absent, name);
    return handle;
}

} // namespace

int db_write_member_number(db_handle key, int32_t name, const void* data)
{
    DBKey* record = db_live_key_record(key);
    if (record == nullptr || !db_key_is_classed(record) || name < 0 || name >= DB_VALUE_NAMES ||
        db_keyclass_record(record->keyclass) == nullptr)
        return 0;
    db_value_place place{};
    if (db_resolve_member(record, static_cast<uint32_t>(name), "db_modify_value", &place) != 0)
        return 0;
    const db_value_type* type = db_value_type_row(static_cast<uint32_t>(place.type));
    if (data == nullptr && !db_kind_is_integer(type->kind))
        return 0;
    const int written = write_number(type, place, data);
    if (written < 0)
        return 0;
    if (written == 1)
        db_stamp_member(record, static_cast<uint32_t>(name));
    return 1;
}

int32_t db_write_own_integers(db_handle key, const int32_t* names, const int32_t* values, int32_t count)
{
    DBKey* record = db_live_key_record(key);
    if (record == nullptr || !db_key_is_classed(record))
        return 0;
    const db_keyclass* keyclass = db_keyclass_record(record->keyclass);
    if (keyclass == nullptr)
        return 0;
    // The values the batch changes stamp the key once, after the last of
    // them (also when the batch stops early).
    bool changed = false;
    int32_t i = 0;
    for (; i < count; ++i) {
        const int32_t name = names[i];
        if (name < 0 || name >= DB_VALUE_NAMES)
            break;
        const int16_t offset = keyclass->offsets[name];
        if (offset < 0) // not held, or held by an ancestor
            break;
        const int16_t type = keyclass->types[name];
        // Geometry and most sizes are 16-bit members: written without the
        // general dispatch.
        if (type == DB_TYPE_INT16) {
            const auto narrow = static_cast<int16_t>(values[i]);
            char* storage = static_cast<char*>(record->values) + offset;
            int16_t held;
            std::memcpy(&held, storage, sizeof held);
            if (held != narrow) {
                std::memcpy(storage, &narrow, sizeof narrow);
                changed = true;
            }
            continue;
        }
        const int written = write_integer(db_member_place(keyclass, record->values, offset, type), values[i]);
        if (written < 0)
            break;
        changed |= written == 1;
    }
    if (changed)
        db_stamp_record(record);
    return i;
}

namespace {

// Every write by name but of a plain key's integer, out of line as above.
[[gnu::noinline]] int modify_value_by_name(db_handle key, int32_t name, const void* data, int32_t index)
{
    if (db_write_member_number(key, name, data) == 1)
        return 1;
    const db_handle handle = value_for_write(key, name, "db_modify_value_by_name",
                                             "DB: db_modify_value_by_name - Value given does not exist [%%X%x]");
    return handle != DB_HANDLE_ERROR ? db_modify_value(handle, data, index) : 0;
}

} // namespace

int db_modify_value_by_name(db_handle key, int32_t name, const void* data, int32_t index)
{
    if (DBValue* entry = plain_int32_entry_by_name(db_key_record(key), name); entry != nullptr)
        return write_int32_entry(entry, owner_of(static_cast<db_handle>(entry->handle)), data);
    return modify_value_by_name(key, name, data, index);
}

int db_modify_value_array(db_handle handle, const void* elements, int32_t count)
{
    db_value_place place{};
    if (resolve_array(handle, "db_modify_value_array", "DB: db_modify_value_array - value_handle is not an array",
                      &place) == nullptr)
        return 0;
    const int32_t current = xar_count(place.storage);
    if (current > 0 && db_remove_from_value_array(handle, 0, current) == 0)
        return 0;
    if (count > 0 && db_append_to_value_array(handle, elements, count) == 0)
        return 0;
    return 1;
}

int db_modify_value_array_by_name(db_handle key, int32_t name, const void* elements, int32_t count)
{
    const db_handle handle = value_for_write(key, name, "db_modify_value_array_by_name",
                                             "DB: db_modify_value_array_by_name - Value given does not exist [%%X%x]");
    return handle != DB_HANDLE_ERROR ? db_modify_value_array(handle, elements, count) : 0;
}

int db_append_to_value_array(db_handle handle, const void* elements, int32_t count)
{
    db_value_place place{};
    const db_value_type* type = resolve_array(handle, "db_append_to_value_array",
                                              "DB: db_append_value_to_array - value_handle is not an array", &place);
    if (type == nullptr || !count_is_valid("db_append_value_to_array", count))
        return 0;
    const int32_t first = xar_count(place.storage);
    if (!open_elements(type, place.storage, first, count))
        return 0;
    // New texts start as empty texts of their own.
    if (is_text(type)) {
        auto* texts = static_cast<void**>(*db_array_handle(place.storage));
        const size_t empty = db_element_kind(type->kind) == DB_KIND_WCHAR ? sizeof(char16_t) : 1;
        for (int32_t i = first; i < first + count; ++i)
            texts[i] = getmem(empty);
    }
    db_stamp_value(handle);
    if (type->add(place.storage, elements, first, count) == 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: db_append_value_to_array - add method function failed");
        return 0;
    }
    return 1;
}

int db_insert_into_value_array(db_handle handle, const void* elements, int32_t count, int32_t index)
{
    db_value_place place{};
    const db_value_type* type = resolve_array(handle, "db_insert_into_value_array",
                                              "DB: db_insert_into_value_array - value_handle is not an array", &place);
    if (type == nullptr || !count_is_valid("db_insert_into_value_array", count))
        return 0;
    if (index < 0 || index > xar_count(place.storage)) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: db_insert_into_value_array - Invalid array index given (%d)", index);
        return 0;
    }
    if (!open_elements(type, place.storage, index, count))
        return 0;
    db_stamp_value(handle);
    if (type->add(place.storage, elements, index, count) == 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: db_insert_into_value_array - add method function failed");
        return 0;
    }
    return 1;
}

int db_remove_from_value_array(db_handle handle, int32_t index, int32_t count)
{
    db_value_place place{};
    const db_value_type* type = resolve_array(handle, "db_remove_from_value_array",
                                              "DB: db_remove_from_value_array - value_handle is not an array", &place);
    if (type == nullptr || !count_is_valid("db_remove_from_value_array", count))
        return 0;
    if (index < 0 || index > xar_count(place.storage) - count) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: db_remove_from_value_array - Invalid array index given (%d)", index);
        return 0;
    }
    free_text_elements(type, place.storage, index, count);
    xar_remove(place.storage, index, count, nullptr);
    db_stamp_value(handle);
    return 1;
}

// ---- Queries -------------------------------------------------------------------

int db_value_info(db_handle handle, int32_t* reserved, int32_t* name, char* type_name, int32_t* kind, int32_t* size,
                  int32_t* count)
{
    db_value_place place{};
    const db_value_type* type = resolve(handle, "db_value_info", &place);
    if (type == nullptr)
        return 0;
    if (reserved != nullptr)
        *reserved = static_cast<int32_t>(DB_HANDLE_ERROR);
    if (name != nullptr)
        *name = name_of(handle, "db_value_info");
    if (type_name != nullptr)
        std::strcpy(type_name, type->name);
    return db_value_info_tsc(handle, kind, size, count);
}

int db_value_info_count(db_handle handle, int32_t* count)
{
    db_value_place place{};
    const db_value_type* type = resolve(handle, "db_value_info_count", &place);
    if (type == nullptr)
        return 0;
    if (count != nullptr)
        *count = db_value_element_count(type, place.storage);
    return 1;
}

int db_value_info_name(db_handle handle, int32_t* name)
{
    const int32_t found = name_of(handle, "db_value_info_name");
    if (name != nullptr)
        *name = found;
    return 1;
}

int db_value_info_tsc(db_handle handle, int32_t* kind, int32_t* size, int32_t* count)
{
    db_value_place place{};
    const db_value_type* type = resolve(handle, "db_value_info_tsc", &place);
    if (type == nullptr)
        return 0;
    if (kind != nullptr)
        *kind = type->kind;
    if (size != nullptr)
        *size = type->elem_size;
    if (count != nullptr)
        *count = db_value_element_count(type, place.storage);
    return 1;
}

int db_value_info_type(db_handle handle, int32_t* kind)
{
    db_value_place place{};
    const db_value_type* type = resolve(handle, "db_value_info_type", &place);
    if (type == nullptr)
        return 0;
    if (kind != nullptr)
        *kind = type->kind;
    return 1;
}
