// Lookups and predicates of the class database.
#include "ui/kernel/krn_class.h"

#include <cstring>

#include "coretools/services/ct_sorted.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_attr_read.h"
#include "ui/kernel/internal/krn_class_db.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Answers questions about component classes from the class database. Lookups by key go from the
// key's stored class id to the class record and read a list, flag or method table there; lookups
// by id or name enter at the record or at the class's database key. Operation, item attribute and
// application attribute lists are searched by halving, so they must be kept in ascending order.
// Lists are lent out as pointers into the record, except the action list, which is copied. An
// unknown class gives -1, 0, null or an error handle depending on the function.
bool sorted_set_holds(const int32_t* set, int32_t value)
{
    int32_t low = 0;
    // An empty set gives high = -1, so the loop is skipped and the answer is false.
    int32_t high = xar_count(&set) - 1;
    while (low <= high) {
        // Looking for 9 in {3, 7, 9, 12}: middle 1 holds 7, which is too small, so low becomes 2;
        // middle 2 then holds 9.
        const int32_t middle = (low + high) / 2;
        if (set[middle] == value)
            return true;
        if (set[middle] < value)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return false;
}


// Null stands both for a key without a class and for a master without dependents, so callers
// cannot tell the two apart.
const krn_dependency_entry* dependency_of(db_handle key, int32_t master)
{
    const krn_class_record* record = krn_class_of_key(key);
    if (record == nullptr)
        return nullptr;
    for (int32_t i = xar_count(&record->dependencies) - 1; i >= 0; --i) {
        if (record->dependencies[i].master == master)
            return &record->dependencies[i];
    }
    return nullptr;
}

// -1 with the message for a key without a class, else the kind flags.
int32_t reported_kind(const char* caller, db_handle key)
{
    const krn_class_record* record = krn_class_of_key(key);
    if (record == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to get class id for component: %s", caller,
                    _ui_msg_component_path(key));
        return -1;
    }
    return record->kind;
}

} // namespace

int32_t krn_text_attribute_of(int32_t attribute)
{
    switch (attribute) {
    case UI_ATTR_LABEL_MSG_ID:
        return UI_ATTR_LABEL;
    case UI_ATTR_HELP_TEXT_MSG_ID:
        return UI_ATTR_HELP_TEXT;
    case UI_ATTR_LABELS_MSG_IDS:
        return UI_ATTR_LABELS;
    case UI_ATTR_ITEM_HELP_TEXT_MSG_IDS:
        return UI_ATTR_ITEM_HELP_TEXT;
    default:
        return attribute;
    }
}

// The stored value carries flag bits beside the id, so it must be masked before it is used as an
// index.
int32_t krn_get_class_id(db_handle key)
{
    int32_t stored = 0;
    return krn_read_int(key, UI_ATTR_CLASS_ID, &stored) ? stored & KRN_CLASS_ID_MASK : -1;
}

// The flag comes back as the raw masked bit, zero or non-zero rather than 0 or 1, and is left
// unwritten when the result is -1.
int32_t _ui_krn_get_class_id_flag(db_handle key, int32_t* flag)
{
    int32_t stored = 0;
    if (!krn_read_int(key, UI_ATTR_CLASS_ID, &stored))
        return -1;
    *flag = stored & KRN_CLASS_ID_PRIVATE;
    return stored & KRN_CLASS_ID_MASK;
}

int32_t _ui_krn_class_id(intptr_t id_or_name)
{
    const int32_t count = _ui_krn_get_num_classes();
    if (id_or_name >= 0 && id_or_name < count)
        return static_cast<int32_t>(id_or_name);
    // A number that is no class id cannot be the address of a name.
    if (id_or_name >= 0 && id_or_name < KRN_MAX_CLASSES)
        return -1;
    // With 40 classes, 12 is returned as it is, 60 gives -1, and a value past the id range is read
    // as the address of a name. Zero never gets this far, so a null name is not compared.
    const auto* name = reinterpret_cast<const char*>(id_or_name);
    for (int32_t id = count - 1; id >= 0; --id) {
        if (std::strcmp(krn_class_by_id(id)->name, name) == 0)
            return id;
    }
    return -1;
}

int32_t _ui_krn_class_id_from_name(const char* name)
{
    int32_t found = -1;
    if (name == nullptr)
        return -1;
    // The scan runs upwards and keeps overwriting found, so the last class of a given name wins,
    // as in the downward search of _ui_krn_class_id.
    for (int32_t id = 0; id < _ui_krn_get_num_classes(); ++id) {
        if (std::strcmp(krn_class_by_id(id)->name, name) == 0)
            found = id;
    }
    return found;
}

// A number in the id range that has no record also comes back cast to a pointer, so the result is
// readable text only for a registered id or a real name.
const char* _ui_krn_class_name(intptr_t id_or_name)
{
    const krn_class_record* record = id_or_name >= 0 && id_or_name < KRN_MAX_CLASSES
                                         ? krn_class_by_id(static_cast<int32_t>(id_or_name))
                                         : nullptr;
    return record != nullptr ? record->name : reinterpret_cast<const char*>(id_or_name);
}

const char* _ui_krn_class_name_of_id(int32_t class_id)
{
    const krn_class_record* record = krn_class_by_id(class_id);
    return record != nullptr ? record->name : nullptr;
}

const char* krn_get_type_name(db_handle key)
{
    return _ui_krn_class_name_of_id(krn_get_class_id(key));
}

db_handle krn_get_class_key_by_id(int32_t class_id)
{
    if (krn_class_by_id(class_id) == nullptr)
        return DB_HANDLE_ERROR;
    // The class id doubles as the subkey index, so the class keys must stay in id order under the
    // root, with no other subkey among them.
    return db_subkey_by_index(_ui_krn_class_root(), class_id);
}

db_handle _ui_krn_get_class_key_by_name(const char* name)
{
    // The root is an error handle until the kernel starts, so a lookup made too early ends here.
    if (name == nullptr || !db_is_key_handle(_ui_krn_class_root()))
        return DB_HANDLE_ERROR;
    return db_subkey_by_name(_ui_krn_class_root(), name);
}

db_handle _ui_krn_get_class_key(db_handle key)
{
    return krn_get_class_key_by_id(krn_get_class_id(key));
}

db_handle _ui_krn_first_class(const char** name)
{
    const db_handle first = db_first_subkey(_ui_krn_class_root());
    if (first != DB_HANDLE_ERROR && name != nullptr)
        *name = db_key_name(first);
    return first;
}

// Pass the key returned by the previous step; the walk ends at DB_HANDLE_ERROR, and name then
// keeps its previous value.
db_handle _ui_krn_next_class(db_handle class_key, const char** name)
{
    const db_handle next = db_next_subkey(_ui_krn_class_root(), class_key);
    if (next != DB_HANDLE_ERROR && name != nullptr)
        *name = db_key_name(next);
    return next;
}

int _ui_krn_class_id_has_attr(int32_t class_id, int32_t attribute)
{
    return krn_has_attr(krn_get_class_key_by_id(class_id), attribute);
}

int _ui_krn_class_name_has_attr(const char* name, int32_t attribute)
{
    return krn_has_attr(_ui_krn_get_class_key_by_name(name), attribute);
}

int krn_has_attr(db_handle key, int32_t attribute)
{
    // Lets the two class wrappers above pass on the result of a failed class lookup unchecked; it
    // simply answers 0.
    if (!db_is_key_handle(key))
        return 0;
    return db_value_by_name(key, attribute) != DB_HANDLE_ERROR ? 1 : 0;
}

int _ui_krn_has_component_flags(db_handle key)
{
    return krn_has_attr(key, UI_ATTR_COMPONENT_FLAGS);
}

int32_t krn_num_attrs(db_handle key)
{
    return db_value_count(key);
}

db_handle krn_comp_attr_by_index(db_handle key, int32_t index, int32_t* attribute)
{
    const db_handle value = db_value_by_index(key, index);
    if (value != DB_HANDLE_ERROR && attribute != nullptr)
        db_value_info_name(value, attribute);
    return value;
}

// The pointer leads into the shared record, so writing a slot through it changes the behaviour of
// every instance of the class.
ui_krn_inst_methods* _ui_krn_get_inst_methods(db_handle key)
{
    krn_class_record* record = krn_class_of_key(key);
    return record != nullptr ? &record->inst_methods : nullptr;
}

ui_krn_inst_methods* krn_reported_inst_methods(const char* caller, db_handle component)
{
    ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(component);
    if (methods == nullptr)
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to get instance methods from component: %s", caller,
                    _ui_msg_component_path(component));
    return methods;
}

KrnUserClassFn** _ui_krn_get_user_class_methods(int32_t class_id)
{
    krn_class_record* record = krn_class_by_id(class_id);
    return record != nullptr ? record->user_callbacks : nullptr;
}

// On -1 the output pointer is not written. On success it belongs to the record and must not be
// freed.
int32_t _ui_krn_get_class_ops(db_handle key, const int32_t** operations)
{
    const krn_class_record* record = krn_class_of_key(key);
    if (record == nullptr)
        return -1;
    *operations = record->operations;
    return xar_count(&record->operations);
}

int _ui_krn_op_is_supported(db_handle key, int32_t operation)
{
    const krn_class_record* record = krn_class_of_key(key);
    return record != nullptr && sorted_set_holds(record->operations, operation) ? 1 : 0;
}

int _ui_krn_op_accepts_attr(db_handle key, int32_t operation, int32_t attribute)
{
    const krn_class_record* record = krn_class_of_key(key);
    if (record == nullptr)
        return 0;
    for (int32_t i = 0; i < xar_count(&record->op_item_attrs); ++i) {
        // The first row for the operation decides and later rows are not consulted, so all item
        // attributes of one operation must sit in a single row.
        if (record->op_item_attrs[i].operation == operation)
            return sorted_set_holds(record->op_item_attrs[i].attributes, attribute) ? 1 : 0;
    }
    return 0;
}

// Attribute 455 is looked up as the Label attribute, so the list has to hold the text attribute;
// an entry for 455 itself would never be matched.
int krn_appl_attr_is_valid(db_handle key, int32_t attribute)
{
    const krn_class_record* record = krn_class_of_key(key);
    return record != nullptr && sorted_set_holds(record->appl_attrs, krn_text_attribute_of(attribute)) ? 1 : 0;
}

int32_t _ui_krn_get_appl_attrs(db_handle key, const int32_t** attributes)
{
    const krn_class_record* record = krn_class_of_key(key);
    if (record == nullptr)
        return -1;
    *attributes = record->appl_attrs;
    return xar_count(&record->appl_attrs);
}

int32_t _ui_krn_get_attr_dependents(db_handle key, int32_t master, const int32_t** dependents)
{
    const krn_dependency_entry* entry = dependency_of(key, master);
    // Zero, not -1, covers an unknown class too, and dependents stays unwritten, so check the
    // count before using the pointer.
    if (entry == nullptr)
        return 0;
    *dependents = entry->dependents;
    return xar_count(&entry->dependents);
}

int32_t _ui_krn_get_attr_dependent_flag(db_handle key, int32_t master, int32_t dependent)
{
    const krn_dependency_entry* entry = dependency_of(key, master);
    for (int32_t i = 0; entry != nullptr && i < xar_count(&entry->dependents); ++i) {
        if (entry->dependents[i] == dependent)
            return entry->automatic[i];
    }
    return -1;
}

int32_t _ui_krn_get_class_actions(int32_t class_id, int32_t** actions)
{
    const krn_class_record* record = krn_class_by_id(class_id);
    if (record == nullptr) {
        *actions = nullptr;
        return -1;
    }
    // The copy belongs to the caller, who frees it even when the count is 0; changing it leaves
    // the class alone.
    const int32_t count = xar_count(&record->actions);
    *actions = static_cast<int32_t*>(xar_alloc(count, sizeof(int32_t), 4));
    for (int32_t i = 0; i < count; ++i)
        (*actions)[i] = record->actions[i];
    return count;
}

int _ui_krn_child_allowed(int32_t class_id, int32_t child_class_id)
{
    const krn_class_record* record = krn_class_by_id(class_id);
    if (record == nullptr || xar_count(&record->children) == 0)
        return 0;
    // A child id of -1 asks whether the class takes children at all. With children {4, 9}, both -1
    // and 9 give 1 and 5 gives 0; an empty list has already answered 0.
    if (child_class_id == -1)
        return 1;
    for (int32_t i = 0; i < xar_count(&record->children); ++i) {
        if (record->children[i] == child_class_id)
            return 1;
    }
    return 0;
}

// There are three answers, and the -1 for a key without a class is non-zero, so compare with 1
// rather than testing for truth.
int _ui_krn_is_container_class(db_handle key)
{
    const int32_t kind = reported_kind("_ui_krn_is_container_class", key);
    return kind == -1 ? -1 : (kind == KRN_KIND_CONTAINER ? 1 : 0);
}

int _ui_krn_is_private_class(db_handle key)
{
    const int32_t kind = reported_kind("_ui_krn_is_private_class", key);
    return kind == -1 ? -1 : (kind == KRN_KIND_PRIVATE ? 1 : 0);
}

int _ui_krn_is_dialog_name(const char* name)
{
    return name != nullptr && std::strcmp(name, "Dialog") == 0 ? 1 : 0;
}

uint16_t krn_get_inst_keyclass(db_handle key)
{
    const int32_t id = krn_get_class_id(key);
    const krn_keyclass_pair* pairs = krn_keyclass_pairs();
    // The pair array is counted separately from the classes and may be shorter, so a valid class
    // id can still lie past its end. The record test comes first to turn away the -1 of a failed
    // id lookup.
    if (krn_class_by_id(id) == nullptr || id >= xar_count(&pairs))
        return KRN_NO_KEYCLASS;
    return pairs[id].instance;
}

uint16_t krn_get_res_keyclass(db_handle key)
{
    const int32_t id = krn_get_class_id(key);
    const krn_keyclass_pair* pairs = krn_keyclass_pairs();
    // Needs the same two guards as the instance variant; only the member read from the pair
    // differs.
    if (krn_class_by_id(id) == nullptr || id >= xar_count(&pairs))
        return KRN_NO_KEYCLASS;
    return pairs[id].klass;
}

const char* _ui_krn_class_private_attr_name(db_handle key, int32_t attribute, int* named)
{
    *named = 0;
    const krn_class_record* record = krn_class_of_key(key);
    // Leaving named at 0 tells the caller that this class has no private names at all, whereas 1
    // with a null result means that it has some but not for this id.
    if (record == nullptr || xar_count(&record->private_names) == 0)
        return nullptr;
    *named = 1;
    // Searching from the end makes the later entry win if an id appears twice.
    for (int32_t i = xar_count(&record->private_names) - 1; i >= 0; --i) {
        if (record->private_names[i].id == attribute)
            return record->private_names[i].name;
    }
    return nullptr;
}
