// Values by name and position, with their storage kind, size and count.
#include <cstring>

#include "ui/database/db_value_access.h"
#include "ui/database/internal/db_lookup.h"
#include "ui/database/internal/db_types.h"
#include "ui/database/ui_msg.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

db_scratch s_tscv_scratch;

// Finds value name of key for the callers that report an absent entry as
// information and an entry that does not resolve as an error.
db_handle find_reported(db_handle key_handle, int32_t name, const char* operation, const char* key_format,
                        db_value_place* place, bool report_bad_entry)
{
    const DBKey* key = db_key_or_report(key_handle, key_format, operation);
    if (key == nullptr)
        return DB_HANDLE_ERROR;
    db_find_result result;
    const db_handle handle = db_value_find(key, name, &result);
    if (result == DB_FIND_NO_ENTRY)
        uimsg_info(UIMSG_UI_INTERNAL, "DB: %s - Could not find value number [%d]", operation, name);
    if (result != DB_FIND_FOUND)
        return DB_HANDLE_ERROR;
    if (handle == DB_HANDLE_ERROR || db_resolve_value(handle, operation, place) != 0) {
        if (report_bad_entry)
            uimsg_error(UIMSG_UI_INTERNAL, "DB: %s - value_handle is not a value handle (%08x)", operation, handle);
        return DB_HANDLE_ERROR;
    }
    return handle;
}

void write_tsc(const db_value_type* type, const void* storage, int32_t* kind, int32_t* size, int32_t* count)
{
    if (kind != nullptr)
        *kind = type->kind;
    if (size != nullptr)
        *size = type->elem_size;
    if (count != nullptr)
        *count = db_value_element_count(type, storage);
}

// Where a key's value of that name is kept, for the silent reads: 0 when
// the key or the value is missing (a handle of a deleted key among them,
// whose slot another key may have taken: the record's own handle tells the
// generations apart), FOUND_MEMBER for a classed key's member,
// FOUND_ENTRY for a value found among the key's own. Inline in both readers:
// they run for nearly every attribute a component reads.
enum { FOUND_ENTRY = 1, FOUND_MEMBER = 2 };
[[gnu::always_inline]] inline int read_place(db_handle key_handle, int32_t name, const char* operation,
                                             db_value_place* place)
{
    const DBKey* key = db_live_key_record(key_handle);
    if (key == nullptr || static_cast<uint32_t>(name) >= static_cast<uint32_t>(DB_VALUE_NAMES))
        return 0;
    if (db_key_is_classed(key))
        return db_keyclass_record(key->keyclass) != nullptr &&
                       db_resolve_member(key, static_cast<uint32_t>(name), operation, place) == 0
                   ? FOUND_MEMBER
                   : 0;
    db_find_result result;
    const db_handle handle = db_value_find(key, name, &result);
    return handle != DB_HANDLE_ERROR && db_resolve_value(handle, operation, place) == 0 ? FOUND_ENTRY : 0;
}

// db_read_value's general read, out of line so that the usual read above
// needs no stack frame of its own.
[[gnu::noinline]] int read_value_by_place(db_handle key_handle, int32_t name, void* value)
{
    db_value_place place;
    const int found = read_place(key_handle, name, "db_read_value", &place);
    if (found == 0)
        return 0;
    // Plain and direct-keyclass keys keep an Int1 in bit 0 here.
    if (found == FOUND_ENTRY)
        place.mask = 1;
    const db_value_type* type = db_value_type_row(static_cast<uint32_t>(place.type));
    if (db_kind_is_array(type->kind) && xar_count(place.storage) == 0)
        std::memset(value, 0, sizeof(void*));
    else
        db_retrieve_into(type, place, value);
    return 1;
}

} // namespace

db_handle db_value_by_name(db_handle key_handle, int32_t name)
{
    const DBKey* key = db_key_or_report(key_handle, "DB: db_value_by_name - key_handle is not a key handle (%08x)");
    if (key == nullptr)
        return DB_HANDLE_ERROR;
    db_find_result result;
    return db_value_find(key, name, &result);
}

db_handle db_value_by_index(db_handle key_handle, int32_t position)
{
    const DBKey* key = db_key_or_report(key_handle, "DB: %s - handle is not a key handle (%08x)", "db_value_by_index");
    if (key == nullptr)
        return DB_HANDLE_ERROR;
    if (position < 0)
        position = 0;
    if (position >= key->value_count)
        return DB_HANDLE_ERROR;
    if (db_key_is_classed(key)) {
        const db_keyclass* keyclass = db_keyclass_record(key->keyclass);
        if (keyclass == nullptr || position >= keyclass->member_count)
            return DB_HANDLE_ERROR;
        return db_computed_value_handle(keyclass->members[position], static_cast<uint32_t>(key->handle));
    }
    if (position >= xar_count(&key->values))
        return DB_HANDLE_ERROR;
    return static_cast<db_handle>(db_key_entries(key)[position].handle);
}

db_handle db_value_by_name_and_get_tsc(db_handle key, int32_t name, int32_t* kind, int32_t* size, int32_t* count)
{
    db_value_place place{};
    const db_handle handle = find_reported(key, name, "db_value_by_name_and_get_tsc",
                                           "DB: %s - key_handle is not a key handle (%08x)", &place, true);
    if (handle != DB_HANDLE_ERROR)
        write_tsc(db_value_type_row(static_cast<uint32_t>(place.type)), place.storage, kind, size, count);
    return handle;
}

db_handle db_value_by_name_get_tscv(db_handle key, int32_t name, void* value, int32_t* kind, int32_t* size,
                                    int32_t* count)
{
    db_value_place place{};
    const db_handle handle = find_reported(key, name, "db_value_by_name_get_tscv",
                                           "DB: db_value_by_name_get_tscv - key_handle is not a key handle (%08x)",
                                           &place, true);
    if (handle == DB_HANDLE_ERROR)
        return DB_HANDLE_ERROR;
    const db_value_type* type = db_value_type_row(static_cast<uint32_t>(place.type));
    const int32_t element = db_element_kind(type->kind);
    if (element < DB_KIND_INT32 || element > DB_KIND_INT16)
        return DB_HANDLE_ERROR;
    if (kind != nullptr)
        *kind = type->kind;
    if (db_kind_is_array(type->kind)) {
        write_tsc(type, place.storage, nullptr, size, count);
        return handle;
    }
    if (value == nullptr) {
        void* scratch = db_scratch_reserve(&s_tscv_scratch, db_value_read_size(type, place.storage, 0));
        if (scratch == nullptr || type->get(place.storage, scratch, 0, 0, place.mask) == 0)
            uimsg_error(UIMSG_UI_INTERNAL, "DB: db_inquire_value - Internal get method function failed");
        return handle;
    }
    if (element == DB_KIND_ASCII || element == DB_KIND_WCHAR) {
        void* copy = getmem(db_value_read_size(type, place.storage, 0));
        type->get(place.storage, copy, 0, 0, place.mask);
        std::memcpy(value, &copy, sizeof copy);
        return handle;
    }
    if (type->get(place.storage, value, 0, 0, place.mask) == 0)
        uimsg_error(UIMSG_UI_INTERNAL, "DB:  db_value_by_name_get_tscv - get method function failed");
    return handle;
}

int db_read_value(db_handle key_handle, int32_t name, void* value)
{
    // The usual read, a number or an address a classed key lays out in its
    // own block, straight from the block; everything else (an Int1 flag, a
    // text, an array, a name held by an ancestor, a plain key) goes through
    // the place look-up below.
    if (const DBKey* key = db_live_key_record(key_handle); key != nullptr && db_key_is_classed(key) &&
        static_cast<uint32_t>(name) < static_cast<uint32_t>(DB_VALUE_NAMES)) {
        if (const db_keyclass* keyclass = db_keyclass_record(key->keyclass); keyclass != nullptr) {
            const int16_t offset = keyclass->offsets[name];
            if (offset >= 0) {
                const char* storage = static_cast<const char*>(key->values) + offset;
                switch (keyclass->types[name]) {
                case DB_TYPE_INT32:
                    std::memcpy(value, storage, sizeof(int32_t));
                    return 1;
                case DB_TYPE_INT8:
                    *static_cast<int*>(value) = *reinterpret_cast<const int8_t*>(storage);
                    return 1;
                case DB_TYPE_FLOAT:
                case DB_TYPE_VOID:
                    std::memcpy(value, storage, 8);
                    return 1;
                default:
                    break;
                }
            }
        }
    }
    return read_value_by_place(key_handle, name, value);
}

uint32_t db_read_own_values(db_handle key_handle, const int32_t* names, int32_t count, db_scalar* values)
{
    // A handle of a key since deleted (its slot used again) reads nothing.
    const DBKey* key = db_live_key_record(key_handle);
    if (key == nullptr || !db_key_is_classed(key))
        return 0;
    const db_keyclass* keyclass = db_keyclass_record(key->keyclass);
    if (keyclass == nullptr)
        return 0;
    uint32_t read = 0;
    for (int32_t i = 0; i < count && i < 32; ++i) {
        const int32_t name = names[i];
        if (name < 0 || name >= DB_VALUE_NAMES)
            continue;
        const int16_t offset = keyclass->offsets[name];
        if (offset < 0) // not held, or held by an ancestor
            continue;
        const int16_t type_id = keyclass->types[name];
        const db_value_place place = db_member_place(keyclass, key->values, offset, type_id);
        read |= 1U << i;
        // The integers first, as db_retrieve_into gives them.
        switch (type_id) {
        case DB_TYPE_INT32:
            std::memcpy(&values[i].integer, place.storage, sizeof(int32_t));
            continue;
        case DB_TYPE_INT16: {
            int16_t narrow;
            std::memcpy(&narrow, place.storage, sizeof narrow);
            values[i].integer = narrow;
            continue;
        }
        case DB_TYPE_INT8:
            values[i].integer = *static_cast<const int8_t*>(place.storage);
            continue;
        case DB_TYPE_INT1:
            values[i].integer = (*static_cast<const uint8_t*>(place.storage) & place.mask) != 0 ? 1 : 0;
            continue;
        default:
            break;
        }
        const db_value_type* type = db_value_type_row(static_cast<uint32_t>(type_id));
        if (db_kind_is_array(type->kind) && xar_count(place.storage) == 0)
            std::memset(&values[i], 0, sizeof(void*));
        else
            db_retrieve_into(type, place, &values[i]);
    }
    return read;
}

int db_read_array(db_handle key_handle, int32_t name, const void** elements, int32_t* kind, int32_t* count)
{
    db_value_place place;
    if (read_place(key_handle, name, "db_read_array", &place) == 0)
        return 0;
    const db_value_type* type = db_value_type_row(static_cast<uint32_t>(place.type));
    if (!db_kind_is_array(type->kind))
        return 0;
    const int32_t elements_held = xar_count(place.storage);
    std::memcpy(elements, place.storage, sizeof(void*));
    if (elements_held == 0)
        *elements = nullptr;
    *kind = type->kind;
    *count = elements_held;
    return 1;
}

db_handle db_retrieve_value_and_info(db_handle key, int32_t name, void* value, int32_t* kind, int32_t* size,
                                     int32_t* count)
{
    static const char* const operation = "db_retrieve_value_and_info";
    db_value_place place{};
    const DBKey* record = db_key_or_report(key, "DB: %s - key_handle is not a key handle (%08x)", operation);
    if (record == nullptr)
        return DB_HANDLE_ERROR;
    // The hot path of attribute reads: a classed key's value is resolved
    // from its keyclass at once, without a search for its handle first.
    const bool classed = db_key_is_classed(record);
    if (classed) {
        if (name < 0 || name >= DB_VALUE_NAMES ||
            db_resolve_member(record, static_cast<uint32_t>(name), operation, &place) != 0)
            return DB_HANDLE_ERROR;
    } else if (find_reported(key, name, operation, "DB: %s - key_handle is not a key handle (%08x)", &place, false) ==
               DB_HANDLE_ERROR) {
        return DB_HANDLE_ERROR;
    }
    const db_value_type* type = db_value_type_row(static_cast<uint32_t>(place.type));
    const bool array = db_kind_is_array(type->kind);
    const int32_t elements = array ? xar_count(place.storage) : 0;
    if (value != nullptr) {
        if (array && elements == 0) {
            std::memset(value, 0, sizeof(void*));
        } else {
            // Plain and direct-keyclass keys keep an Int1 in bit 0 here.
            if (type->id == DB_TYPE_INT1 && !classed)
                place.mask = 1;
            db_retrieve_into(type, place, value);
        }
    }
    if (kind != nullptr)
        *kind = type->kind;
    if (size != nullptr)
        *size = type->elem_size;
    if (count != nullptr)
        *count = elements;
    return 0;
}
