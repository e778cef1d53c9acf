// Trail-action maps of the classes and the components' trail output bits.
#include "ui/kernel/krn_trail_actions.h"

#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_class_db.h"

namespace {

// Finds the record to change for the two functions that edit a trail map. Each failure is reported
// under the caller's name, so a caller that gets null just returns -1.
krn_class_record* reported_class(const char* caller, db_handle class_key)
{
    const int32_t id = krn_get_class_id(class_key);
    if (id == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to get class id for class '%s'", caller, db_key_name(class_key));
        return nullptr;
    }
    krn_class_record* record = krn_class_being_registered(id);
    if (record == nullptr)
        uimsg_error(UIMSG_UI_INTERNAL, "%s: invalid class id for class '%s'", caller, db_key_name(class_key));
    return record;
}

void report_too_many(const char* caller, db_handle class_key)
{
    uimsg_error(UIMSG_UI_INTERNAL, "%s: Too many actions for class '%s'", caller, db_key_name(class_key));
}

bool in_map(int32_t action)
{
    // Must be tested before trail_map is indexed, as action numbers come straight from callers.
    return action >= 0 && action < UI_ACTION_MAP_SIZE;
}

int32_t trail_index(db_handle component, int32_t action)
{
    const krn_class_record* record = krn_class_of_key(component);
    if (record == nullptr || !in_map(action))
        return -1;
    // The map holds -1 for an action that is not a trail action, so an unknown class, a number
    // outside the map and an unmapped action all look the same to the caller.
    return record->trail_map[action];
}

int32_t output_bits(db_handle component)
{
    int32_t bits = 0;
    // A failed read counts as no bits set, which turns the output of every trail action off.
    if (db_inquire_value_by_name(component, UI_ATTR_TRAIL_ACTION_LIST, &bits, 0) == nullptr)
        return 0;
    return bits;
}

} // namespace

int _ui_krn_set_trail_actions(db_handle class_key, const int32_t* actions, int32_t count)
{
    krn_class_record* record = reported_class("_ui_krn_set_trail_actions", class_key);
    if (record == nullptr)
        return -1;
    // Checked before the map is touched, so a refused list leaves it unchanged. The limit also
    // keeps each index within the 32 output bits.
    if (count > KRN_MAX_TRAIL_ACTIONS) {
        report_too_many("_ui_krn_set_trail_actions", class_key);
        return -1;
    }
    for (int32_t i = 0; i < count; ++i) {
        // The index is the position in the list: {7,4,9} gives action 4 the index 1. An entry
        // outside the map is skipped but still uses up its position, and for a repeated action the
        // last position stands.
        if (in_map(actions[i]))
            record->trail_map[actions[i]] = static_cast<int8_t>(i);
    }
    return 0;
}

int _ui_krn_add_trail_actions(db_handle class_key, const int32_t* actions, int32_t count)
{
    krn_class_record* record = reported_class("_ui_krn_add_trail_actions", class_key);
    if (record == nullptr)
        return -1;
    int32_t existing = 0;
    for (int8_t entry : record->trail_map) {
        if (entry != -1)
            ++existing;
    }
    // The whole list counts, including actions already mapped: with 30 mapped, a list of three is
    // refused even if one of them is among the 30.
    if (existing + count > KRN_MAX_TRAIL_ACTIONS) {
        report_too_many("_ui_krn_add_trail_actions", class_key);
        return -1;
    }
    for (int32_t i = 0; i < count; ++i) {
        // existing serves as the next free index, which relies on the indexes in use running from
        // 0 without gaps. Actions already mapped keep their index, so the output bits stored for
        // them keep their meaning.
        if (in_map(actions[i]) && record->trail_map[actions[i]] == -1)
            record->trail_map[actions[i]] = static_cast<int8_t>(existing++);
    }
    return 0;
}

int _ui_krn_valid_trail_action(int32_t class_id, int32_t action)
{
    const krn_class_record* record = krn_class_by_id(class_id);
    return record != nullptr && in_map(action) && record->trail_map[action] != -1 ? 1 : 0;
}

int _ui_krn_get_trail_output(db_handle component, int32_t action)
{
    const int32_t index = trail_index(component, action);
    if (index == -1)
        return 0;
    // The shift is done unsigned so that index 31, the sign bit of the stored integer, also yields
    // 0 or 1.
    return (static_cast<uint32_t>(output_bits(component)) >> index) & 1u;
}

int _ui_krn_set_trail_output(db_handle component, int32_t action, int on)
{
    const int32_t index = trail_index(component, action);
    if (index == -1)
        return -1;
    // Read, change one bit, store the whole word: the bits of the other trail actions are kept. A
    // failed store also gives -1.
    auto bits = static_cast<uint32_t>(output_bits(component));
    if (on)
        bits |= 1u << index;
    else
        bits &= ~(1u << index);
    if (!db_modify_value_by_name(component, UI_ATTR_TRAIL_ACTION_LIST, db_int_data(static_cast<int32_t>(bits)), 0))
        return -1;
    return 0;
}

int _ui_krn_write_trail_data(db_handle component, int32_t action)
{
    const ui_krn_inst_methods* methods = krn_reported_inst_methods("_ui_krn_write_trail_data", component);
    if (methods == nullptr)
        return -1;
    // A class without the slot has no trail data to write, which is success and not an error.
    if (methods->write_trail_data == nullptr)
        return 0;
    return methods->write_trail_data(component, action);
}

int _ui_krn_read_trail_data(db_handle component, int32_t action, const char16_t* data)
{
    const ui_krn_inst_methods* methods = krn_reported_inst_methods("_ui_krn_read_trail_data", component);
    if (methods == nullptr)
        return -1;
    if (methods->read_trail_data == nullptr)
        return 0;
    return methods->read_trail_data(component, action, data);
}
