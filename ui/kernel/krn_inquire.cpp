// The inquire side of attribute lists: ui_inquire and ui_retrieve, the
// sub-components told first, ui_free, the class-level inquire, class
// defaults, the search of a modify list and the recording of answered
// values.
#include "ui/kernel/krn_modify.h"

#include "coretools/services/ct_strdup.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_attr_ids.h"
#include "ui/kernel/internal/krn_list.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_sub_components.h"
#include "ui/kernel/ui_init.h"

namespace {

// Walks lists in which each attribute id is followed by addresses or values, to inquire, retrieve,
// free or record them. For an inquire, the entry's addresses are taken from the shared cursor and
// checked, the sub-components are told, and then the class method fills the addresses; a retrieve
// also records the answer. The cursor must be past the whole entry before a failure lets the walk
// go on, since the next id is read from there. Class defaults come from the class key or a
// built-in table, and the search of a modify list touches no component.
constexpr int32_t AUDIENCE_FREE = UIMSG_UI_INTERNAL | UIMSG_FATAL;

const char* attr_name_or_empty(db_handle component, int32_t attribute)
{
    const char* name = _ui_krn_attr_name(component, attribute);
    // The result goes straight into %s of the reports, so a null name becomes an empty text.
    return name != nullptr ? name : "";
}

// The data type of an id of a free or answered list; 0 after the report.
int32_t typed(int32_t attribute)
{
    const int32_t data_type = krn_data_type_of(attribute);
    if (data_type == 0)
        uimsg_error(AUDIENCE_FREE, "Failed to get type of attribute");
    return data_type;
}

void* slot_address(ui_attr_slot slot)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(slot));
}

// The addresses of one inquire entry: a count address and an items address
// for arrays, a value address otherwise.
struct InquireEntry {
    int32_t* count;
    void* value;
};

InquireEntry take_addresses(int32_t data_type, const ui_attr_slot** cursor)
{
    // An array entry takes two slots, the count address and then the items address; other entries
    // take one. The cursor moves before any check, so a rejected entry still leaves it at the next
    // id.
    InquireEntry entry{nullptr, nullptr};
    if (krn_is_array_type(data_type))
        entry.count = static_cast<int32_t*>(slot_address(*(*cursor)++));
    entry.value = slot_address(*(*cursor)++);
    return entry;
}

// The NULL-address checks of an inquire entry, each reported. 0, or -1.
int check_addresses(db_handle component, int32_t attribute, int32_t data_type, const InquireEntry& entry)
{
    // An array entry needs only its count address, and its items address may be null. Any other
    // entry needs its value address.
    if (krn_is_array_type(data_type) && entry.count == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "NULL argument found for count inquiring attribute: %s, for component: %s",
                    attr_name_or_empty(component, attribute), _ui_msg_component_path(component));
        return -1;
    }
    if (!krn_is_array_type(data_type) && entry.value == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "NULL argument found inquiring attribute: %s, for component: %s",
                    attr_name_or_empty(component, attribute), _ui_msg_component_path(component));
        return -1;
    }
    return 0;
}

int vinquire_sub_components(db_handle sub, int32_t attribute, const ui_attr_slot** cursor)
{
    // The sub-component is notified first, then its own sub-components through the mutual
    // recursion below. The cursor is only passed along and not advanced here.
    if (_ui_krn_inquire_notify(sub, attribute) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire: %s, for sub-component: %s",
                    "_ui_krn_vinquire_sub_components", attr_name_or_empty(sub, attribute), _ui_msg_component_path(sub));
        return -1;
    }
    return _ui_krn_inquire_sub_components(sub, attribute, cursor);
}

int walk_inquire(db_handle component, const ui_attr_slot* list, int retrieve)
{
    const char* const name = retrieve != 0 ? "ui_retrieve" : "ui_inquire";
    const char* const caller = retrieve != 0 ? "_ui_krn_vretrieve" : "_ui_krn_vinquire";
    // A component without a method table fails before any entry of the list is read.
    const ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(component);
    if (methods == nullptr)
        return -1;
    return krn_walk_list(name, component, list, [&](int32_t attribute, const ui_attr_slot** cursor, int* result) {
        // A failed attribute sets the result to -1, but the walk goes on, so the attributes after
        // it are still answered.
        if (_ui_krn_attr_inquire(component, attribute, cursor, methods->inquire, retrieve, 0) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire: %s, for component: %s", caller,
                        attr_name_or_empty(component, attribute), _ui_msg_component_path(component));
            *result = -1;
        }
        return true;
    });
}

// A texts-or-arrays value an answered entry handed out, recorded for the
// end of the current callback.
void save_answer(int32_t attribute, int32_t data_type, const InquireEntry& entry)
{
    // The count stays 0 for a single text and becomes -1 for an array without a count address,
    // which the test below rejects. Values of other types are not recorded.
    int32_t count = 0;
    if (krn_is_array_type(data_type))
        count = entry.count != nullptr ? *entry.count : -1;
    else if (data_type != KRN_TYPE_STRING && data_type != KRN_TYPE_WSTRING)
        return;
    // entry.value is the address of the caller's variable, so the recorded pointer is what that
    // variable now holds. An array answered with 3 items is recorded with count 3, a text with
    // count 0.
    void* value = entry.value != nullptr ? *static_cast<void**>(entry.value) : nullptr;
    if (count >= 0 && value != nullptr)
        (void)_ui_krn_save_inquired_value(attribute, value, count);
}

// The built-in answer for a class default the class key lacks: 0, or -1.
int builtin_class_default(db_handle class_key, int32_t attribute, void* out)
{
    switch (attribute) {
    case 156: // _DragType
    case 313: // _Managed
        *static_cast<int32_t*>(out) = 0;
        return 0;
    case 492: // _SelectedItem
        *static_cast<int32_t*>(out) = -1;
        return 0;
    // Text answers in this switch are fresh duplicates, not pointers into the database.
    case 282: // _ClassName
        *static_cast<char**>(out) = cstr_dup(krn_get_type_name(class_key));
        return 0;
    // These answer with a duplicated empty text rather than null, so the receiver can read it like
    // any other text.
    case 283: case 338: case 346: case 419: case 424: case 426: case 468: case 515: case 552: case 564: case 565:
        *static_cast<char**>(out) = cstr_dup("");
        return 0;
    case 284: case 289: case 418:
        *static_cast<void**>(out) = nullptr;
        return 0;
    case 342: // _DragText
        *static_cast<char16_t**>(out) = wcstr_dup(u"");
        return 0;
    // A message id attribute has a default only where the class key holds the text attribute it
    // belongs to. The answer is then a null pointer with success; otherwise it is -1.
    case UI_ATTR_LABEL_MSG_ID:
    case UI_ATTR_HELP_TEXT_MSG_ID:
    case UI_ATTR_LABELS_MSG_IDS:
    case UI_ATTR_ITEM_HELP_TEXT_MSG_IDS:
        if (krn_has_attr(class_key, krn_text_attribute_of(attribute)) == 0)
            return -1;
        *static_cast<void**>(out) = nullptr;
        return 0;
    default:
        return -1;
    }
}

} // namespace

int _ui_krn_vinquire(db_handle component, const ui_attr_slot* list)
{
    return walk_inquire(component, list, 0);
}

int _ui_krn_vretrieve(db_handle component, const ui_attr_slot* list)
{
    return walk_inquire(component, list, 1);
}

int _ui_krn_attr_inquire(db_handle component, int32_t attribute, const ui_attr_slot** cursor,
                         KrnAttrInquireFn* inquire, int retrieve, int skip_sub_components)
{
    static const char* const caller = "_ui_krn_attr_inquire";
    const int32_t data_type = krn_data_type_of(attribute);
    // Keeps the position before the addresses are taken, because the sub-components are given the
    // whole entry.
    const ui_attr_slot* start = *cursor;
    const InquireEntry entry = take_addresses(data_type, cursor);
    if (check_addresses(component, attribute, data_type, entry) == -1)
        return -1;
    // Checked after the addresses are taken, so a refused attribute does not put the walk out of
    // step.
    if (krn_appl_attr_is_valid(component, attribute) == 0) {
        uimsg_error(UIMSG_APPLICATION, "Cannot programmatically inquire attribute: %s, of component: %s",
                    attr_name_or_empty(component, attribute), _ui_msg_component_path(component));
        return -1;
    }
    // Sub-components come first, and a failure among them returns before the class method has
    // written anything.
    if (skip_sub_components == 0 && _ui_krn_inquire_sub_components(component, attribute, &start) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire: %s, for sub-components of component: %s", caller,
                    attr_name_or_empty(component, attribute), _ui_msg_component_path(component));
        return -1;
    }
    // A class without an inquire method counts as success, and the caller's variables then stay as
    // this function found them.
    if (inquire != nullptr && inquire(component, attribute, entry.value, entry.count) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire attribute: %s, of component: %s", caller,
                    attr_name_or_empty(component, attribute), _ui_msg_component_path(component));
        return -1;
    }
    // The trace reads through the addresses, so it must follow the inquire. Entries without a
    // count are traced with 0.
    if (_ui_get_debug_apis() != 0)
        (void)_ui_krn_trace_attr_value(component, attribute, entry.value, entry.count != nullptr ? *entry.count : 0,
                                       1);
    if (retrieve != 0)
        save_answer(attribute, data_type, entry);
    return 0;
}

int _ui_krn_inquire_sub_components(db_handle component, int32_t attribute, const ui_attr_slot** cursor)
{
    const int32_t count = krn_sub_component_count(component);
    for (int32_t i = 0; i < count; ++i) {
        const db_handle sub = krn_sub_component(component, i);
        // A sub-component that is no longer a live key, or that lacks the attribute, is passed
        // over without an error.
        if (!db_is_key_handle(sub) || db_value_by_name(sub, attribute) == DB_HANDLE_ERROR)
            continue;
        const int result = vinquire_sub_components(sub, attribute, cursor);
        // The first sub-component that fails ends the loop, and those after it are not told.
        if (result != 0)
            return result;
    }
    return 0;
}

int _ui_krn_vfree(const ui_attr_slot* list)
{
    // The first id is checked on its own, so a list that starts with a bad id fails before
    // anything is freed.
    if (_ui_krn_check_attr_id("ui_free", DB_HANDLE_ERROR, static_cast<int32_t>(*list)) == 0)
        return -1;
    return krn_walk_list("ui_free", DB_HANDLE_ERROR, list, [](int32_t attribute, const ui_attr_slot** cursor, int*) {
        const int32_t data_type = typed(attribute);
        if (data_type == 0)
            return false;
        // A free list holds the values themselves, not addresses: an array is id, 3, pointer, and
        // a text is id, pointer.
        int32_t count = 0;
        if (krn_is_array_type(data_type))
            count = static_cast<int32_t>(*(*cursor)++);
        // _ui_attr_free receives the address of this local copy, so the caller's own variable is
        // not reset.
        void* value = slot_address(*(*cursor)++);
        if (_ui_attr_free(attribute, &value, count) == -1) {
            uimsg_error(AUDIENCE_FREE, "Failed to free attribute, '%s'", attr_name_or_empty(DB_HANDLE_ERROR, attribute));
            // Unlike the inquire walks, a failure ends this one, and the entries after it are not
            // freed.
            return false;
        }
        return true;
    });
}

int krn_class_inquire_attr(db_handle component, int32_t attribute, void* value, int32_t* count)
{
    const ui_krn_inst_methods* methods = krn_reported_inst_methods("_ui_krn_class_vinquire", component);
    if (methods == nullptr)
        return -1;
    // A class without an inquire method gives 0 and leaves value and count unwritten.
    if (methods->inquire == nullptr || methods->inquire(component, attribute, value, count) != -1)
        return 0;
    uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire: %s, for component: %s", "_ui_krn_class_vinquire",
                attr_name_or_empty(component, attribute), _ui_msg_component_path(component));
    return -1;
}

int _ui_krn_class_vinquire(db_handle component, const ui_attr_slot* list)
{
    static const char* const caller = "_ui_krn_class_vinquire";
    // Rejects the component before the list is read. The table is not kept, as
    // krn_class_inquire_attr fetches it again for each entry.
    if (krn_reported_inst_methods(caller, component) == nullptr)
        return -1;
    return krn_walk_list("ui_inquire", component, list, [&](int32_t attribute, const ui_attr_slot** cursor,
                                                            int* result) {
        const int32_t data_type = krn_data_type_of(attribute);
        // Without a type it is unknown whether the entry takes one slot or two, so the next id
        // cannot be found and the walk has to stop.
        if (data_type == 0) {
            uimsg_error(UIMSG_UI_INTERNAL, "Attempt to inquire unknown attribute: %d, for component: %s", attribute,
                        _ui_msg_component_path(component));
            return false;
        }
        const ui_attr_slot* start = *cursor;
        const InquireEntry entry = take_addresses(data_type, cursor);
        if (check_addresses(component, attribute, data_type, entry) == -1) {
            *result = -1;
            return true;
        }
        // Once an entry has failed, sub-components are not told about later ones, though the
        // component's own method still runs for them. If the first of three fails, the other two
        // go straight to krn_class_inquire_attr.
        if (*result == 0 && _ui_krn_inquire_sub_components(component, attribute, &start) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire: %s, for sub-components of component: %s", caller,
                        attr_name_or_empty(component, attribute), _ui_msg_component_path(component));
            *result = -1;
            return true;
        }
        if (krn_class_inquire_attr(component, attribute, entry.value, entry.count) == -1)
            *result = -1;
        return true;
    });
}

int _ui_krn_inquire_class_attr(int32_t class_id, int32_t attribute, void* out)
{
    const db_handle class_key = krn_get_class_key_by_id(class_id);
    if (class_key == DB_HANDLE_ERROR)
        return -1;
    // The built-in table is consulted only for attributes the class key lacks, so a value held by
    // the key wins.
    if (krn_has_attr(class_key, attribute) == 0)
        return builtin_class_default(class_key, attribute, out);
    // The class key holds the accelerator as a key code, so the text is made here in the form for
    // the current display kind. A code without a text gives an empty wide string, not null.
    if (attribute == KRN_ATTR_ACCELERATOR) {
        const int alternative = _ui_get_display_device_kind() == KRN_DISPLAY_KIND_ALTERNATIVE ? 1 : 0;
        const char* text = _ui_key_to_text(_ui_attr_retrieve_int(class_key, UI_ATTR_ACCELERATOR_CODE), alternative, 0);
        *static_cast<char16_t**>(out) = strtows_dup(text != nullptr ? text : "");
        return 0;
    }
    const int result = _ui_attr_inquire(class_key, attribute, out);
    if (result == -1)
        return -1;
    // For an array the result is the number of items, so 3 means three items. For other types it
    // is only 0 or -1.
    return krn_is_array_type(krn_data_type_of(attribute)) ? result : 0;
}

int _ui_krn_vinquire_arg_list(const ui_attr_slot* list, int32_t attribute, void* out)
{
    // The search moves its own cursor and returns at the first match, so a later entry with the
    // same id is not seen.
    const ui_attr_slot* cursor = list;
    for (;;) {
        int error = 0;
        const int32_t id = _ui_krn_next_attr("_ui_krn_inquire_arg_list", DB_HANDLE_ERROR, &cursor, &error);
        if (error == -1)
            return -1;
        // The end of the list gives 0 with out untouched. A match that is not an array gives 0
        // too, so a caller that must tell them apart has to preset out.
        if (id == 0)
            return 0;
        // An action entry has no data type but a fixed number of slots, which are stepped over
        // together to reach the next id.
        if (id == KRN_ATTR_ACTION) {
            cursor += KRN_ACTION_SLOTS;
            continue;
        }
        const int32_t data_type = krn_data_type_of(id);
        if (data_type == 0) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - Attempt to modify unknown attribute: %d", "_ui_krn_vinquire_arg_list",
                        id);
            return -1;
        }
        // The value is taken before the ids are compared, because taking it is also what moves the
        // cursor past entries that do not match.
        const krn_list_value entry = krn_take_value(data_type, &cursor, "_ui_krn_vinquire_arg_list");
        if (id != attribute)
            continue;
        if (krn_is_array_type(data_type)) {
            *static_cast<const void**>(out) = entry.value;
            return entry.count;
        }
        // An integer sits in the slot itself and is recovered from the pointer's bits. A double is
        // passed by address, and a null address gives 0.0. Any other value is handed out as the
        // list's own pointer, without a copy.
        if (krn_is_integer_type(data_type))
            *static_cast<int32_t*>(out) = static_cast<int32_t>(reinterpret_cast<intptr_t>(entry.value));
        else if (data_type == KRN_TYPE_DOUBLE)
            *static_cast<double*>(out) = entry.value != nullptr ? *static_cast<const double*>(entry.value) : 0.0;
        else
            *static_cast<const void**>(out) = entry.value;
        return 0;
    }
}

int _ui_krn_save_inquired_values(const ui_attr_slot* list)
{
    return krn_walk_list("ui_retrieve", DB_HANDLE_ERROR, list, [](int32_t attribute, const ui_attr_slot** cursor, int*) {
        const int32_t data_type = typed(attribute);
        if (data_type == 0)
            return false;
        // The list is one already answered, so the addresses are read for their results and
        // nothing is inquired again.
        save_answer(attribute, data_type, take_addresses(data_type, cursor));
        return true;
    });
}
