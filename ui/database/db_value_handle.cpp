// Value handles to the place of the value: the entry of a plain key's value
// slot, the entry at a position of a direct-keyclass key, or the member of a
// classed key's block, found on the parent for names the class marks so.
#include "ui/database/internal/db_store.h"
#include "ui/database/ui_msg.h"
#include "zarevud/rtlcore/xar.h"

namespace {

constexpr uint8_t PLAIN_INT1_MASK = 1;
constexpr uint8_t WHOLE_MASK = 0xFF;

int resolve_slot_value(db_handle handle, const char* operation, db_value_place* place)
{
    DBValue* value = db_value_record(handle);
    if (value == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: %s - vh is not a value handle (%08x)", operation, handle);
        return -1;
    }
    *place = db_value_place{&value->data, value->type, PLAIN_INT1_MASK};
    return 0;
}

int resolve_direct_value(const DBKey* key, uint32_t index, const char* operation, db_value_place* place)
{
    if (index >= static_cast<uint32_t>(key->value_count) || index >= static_cast<uint32_t>(xar_count(&key->values))) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: %s - index %d out of range (%d) in direct keyclass", operation,
                    static_cast<int>(index), static_cast<int>(key->value_count));
        return -1;
    }
    DBValue* value = &static_cast<DBValue*>(key->values)[index];
    *place = db_value_place{&value->data, value->type, WHOLE_MASK};
    return 0;
}

} // namespace

void db_report_invalid_keyclass(const DBKey* key, const char* operation)
{
    uimsg_error(UIMSG_UI_INTERNAL, "DB: %s - invalid keyclass %d", operation, static_cast<int>(key->keyclass));
}

int db_resolve_value(db_handle handle, const char* operation, db_value_place* place)
{
    if (handle == DB_HANDLE_ERROR || (handle & DB_HANDLE_COMPUTED) == 0)
        return resolve_slot_value(handle, operation, place);
    const DBKey* key = db_key_record(handle & DB_SLOT_INDEX_MASK);
    if (key == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "DB: %s - can't find key for %s (%08x)", operation, "classed value handle",
                    handle);
        return -1;
    }
    const uint32_t name = (handle >> DB_GENERATION_SHIFT) & DB_GENERATION_MASK;
    if (key->keyclass == DB_KEYCLASS_DIRECT)
        return resolve_direct_value(key, name, operation, place);
    if (name >= static_cast<uint32_t>(DB_VALUE_NAMES) && db_keyclass_record(key->keyclass) != nullptr)
        return -1; // a name no class holds
    return db_resolve_member(key, name, operation, place);
}
