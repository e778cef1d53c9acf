// The introspection operations of every component: its class's parents and
// children, attributes (names, types, sizes, hints, dependencies, resource
// attributes), operations and actions. A class key stands for a component
// when they run on a class. None reports a message.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <strings.h>

#include "coretools/services/ct_sorted.h"

#include "ui/database/db_keyclass.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/kernel/internal/krn_attr_read.h"
#include "ui/kernel/internal/krn_class_db.h"
#include "ui/kernel/internal/krn_list.h"
#include "ui/kernel/internal/krn_op_args.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_operation.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// superclass_introspection_operation sorts these ids into groups and hands each group to one
// helper. In every helper that serves more than one id, one of them has no case of its own and
// runs in the default or else branch: OP_GET_ATTR_DEPENDENCIES, OP_GET_RESOURCE_ATTRS,
// OP_IS_CHILD_CLASS, OP_IS_OPERATION_ATTR and OP_GET_ACTION_FROM_NAME. An id added to a group
// therefore needs its own case in the helper too, or it is answered as that last one.
enum : int32_t {
    OP_IS_APPL_ATTR = 2181,
    OP_IS_RESOURCE_ATTR = 2354,
    OP_GET_ATTRS = 2355,
    OP_GET_RESOURCE_ATTRS = 2356,
    OP_GET_APPL_ATTRS = 2357,
    OP_GET_OPERATIONS = 2358,
    OP_GET_ACTIONS = 2359,
    OP_IS_OPERATION = 2360,
    OP_IS_ACTION = 2361,
    OP_GET_ATTR_NAME = 2362,
    OP_GET_ATTR_TYPE = 2363,
    OP_GET_ATTR_SIZE = 2364,
    OP_GET_ATTR_DEPENDENCIES = 2366,
    OP_GET_ATTR_OWNER = 2367,
    OP_GET_PARENT_CLASSES = 2370,
    OP_IS_PARENT_CLASS = 2371,
    OP_GET_CHILD_CLASSES = 2372,
    OP_IS_CHILD_CLASS = 2373,
    OP_GET_ATTR_FROM_NAME = 2380,
    OP_IS_MODIFY_ATTR = 2391,
    OP_IS_INQUIRE_ATTR = 2392,
    OP_GET_OPERATION_ATTRS = 2393,
    OP_IS_OPERATION_ATTR = 2394,
    OP_GET_ATTR_HINT = 2395,
    OP_GET_ACTION_NAME = 2444,
    OP_GET_ACTION_FROM_NAME = 2445,
};

// Inclusive: the loops below run from 1 up to and including this id, so 775 is tried and 776 is
// not.
constexpr int32_t LAST_ATTRIBUTE = 775;
// What the owner and from-name queries hand out when nothing matches. It is an id, not 0 or -1, so
// callers compare with the list end.
constexpr int32_t NO_ATTRIBUTE = UI_ATTR_LIST_END;
constexpr int32_t LAST_ACTION = 135;
// Added to the plain type codes, which lie between 0 and 6, so the sum stays unambiguous: an array
// of strings is 128, an array of integers 130.
constexpr int32_t PUBLIC_ARRAY = 128;

bool in_range(int32_t attribute)
{
    return attribute >= 1 && attribute <= LAST_ATTRIBUTE;
}

// The message-id twin of a text attribute, 0 for none.
int32_t message_twin(int32_t attribute)
{
    // 0 can stand for "no twin" because attribute ids start at 1. attribute_lists relies on this
    // to skip the second entry.
    switch (attribute) {
    case UI_ATTR_LABEL:
        return UI_ATTR_LABEL_MSG_ID;
    case UI_ATTR_HELP_TEXT:
        return UI_ATTR_HELP_TEXT_MSG_ID;
    case UI_ATTR_LABELS:
        return UI_ATTR_LABELS_MSG_IDS;
    case UI_ATTR_ITEM_HELP_TEXT:
        return UI_ATTR_ITEM_HELP_TEXT_MSG_IDS;
    default:
        return 0;
    }
}

// Gives count and a new copy of the ids (null below 1) to the outputs.
void hand_out(const int32_t* ids, int32_t count, int32_t* count_out, int32_t** ids_out)
{
    // The count goes out first, so a caller that passes no place for the ids still learns how many
    // there are.
    krn_put(count_out, count);
    if (ids_out == nullptr)
        return;
    *ids_out = nullptr;
    // The output was cleared just before, so an empty or negative count leaves null there and no
    // block for the caller to free.
    if (count < 1)
        return;
    *ids_out = static_cast<int32_t*>(getmem(count * sizeof(int32_t)));
    // The count has already been written by now, so a caller has to test the pointer as well as
    // the count before reading the ids.
    if (*ids_out != nullptr)
        std::memcpy(*ids_out, ids, count * sizeof(int32_t));
}

// Hands out a growable array and frees it.
void hand_out_xar(int32_t** items, const krn_op_args& args, int count_index)
{
    // The outputs lie side by side: the count at count_index, the array at the next argument. The
    // ids are copied before the growable array is freed, so the caller owns a plain block of its
    // own.
    hand_out(*items, xar_count(items), args.pointer<int32_t>(count_index), args.pointer<int32_t*>(count_index + 1));
    xar_free(items);
}

void add_to_set(int32_t** set, int32_t value)
{
    // The array is made with the first value, so a query that finds nothing allocates nothing. The
    // set is passed by address because this call can replace the caller's pointer.
    if (*set == nullptr)
        *set = static_cast<int32_t*>(xar_alloc(0, sizeof(int32_t), 8));
    (void)xar_int_set_add(set, value);
}

bool is_appl(db_handle component, int32_t attribute)
{
    return krn_appl_attr_is_valid(component, attribute) == 1;
}

bool is_resource(db_handle component, int32_t attribute)
{
    // All tests below look at the id this call gives, not at the one asked about. The range check
    // also comes after the mapping, so an id that maps outside 1 to 775 is refused before its name
    // is looked up.
    const int32_t text = krn_text_attribute_of(attribute);
    if (text == 57 || text == 58 || text == 329 || !in_range(text)) // HorzOffset, VertOffset, DecoratedStyle
        return false;
    // Ids from the list end upwards count only for a component that holds _ComponentFlags; on a
    // key without it they are turned down here, whatever their name.
    if (text >= UI_ATTR_LIST_END && !krn_holds(component, UI_ATTR_COMPONENT_FLAGS))
        return false;
    // A resource attribute needs a name without a leading underscore, has to be one the component
    // has, and must not keep its value on the parent.
    const char* name = _ui_krn_attr_name(component, text);
    return name != nullptr && name[0] != '_' && krn_has_attr(component, text) == 1 &&
           db_value_on_parent(component, text) == 0;
}

// The name the introspection gives an id: message-id attributes without
// their leading underscore; null for an empty name.
const char* shown_attr_name(db_handle component, int32_t attribute)
{
    // The result points into the name's own text, one character further on for a message id, so it
    // must not be freed. Other names with a leading underscore keep it. A message id named just
    // "_" would come out empty and is answered with null.
    const char* name = _ui_krn_attr_name(component, attribute);
    if (name != nullptr && krn_is_message_id(attribute) && name[0] == '_')
        ++name;
    return name != nullptr && *name != '\0' ? name : nullptr;
}

// Turns a kernel type into the public code, plus 128 for arrays. Boolean, byte, short and int
// share code 2; their widths differ only in size_in_bits. An array of shorts gives 128 + 2 = 130.
// An unknown type gives -1 whether or not the array flag is set.
int32_t public_type(int32_t data_type)
{
    const int32_t base = krn_is_array_type(data_type) ? PUBLIC_ARRAY : 0;
    switch (data_type & ~KRN_TYPE_ARRAY) {
    case KRN_TYPE_INT:
    case KRN_TYPE_BOOLEAN:
    case KRN_TYPE_BYTE:
    case KRN_TYPE_SHORT:
        return base + 2;
    case KRN_TYPE_DOUBLE:
        return base + 3;
    case KRN_TYPE_STRING:
        return base;
    case KRN_TYPE_WSTRING:
        return base + 1;
    case KRN_TYPE_DATA:
        return base + 6;
    default:
        return -1;
    }
}

// The array flag is masked off, so an array answers with the size of one element: an array of
// shorts gives 16. Strings and data give a fixed 64, which says nothing about the length of the
// text. 0 marks an unknown type, and OP_GET_ATTR_SIZE makes -1 of it.
int32_t size_in_bits(int32_t data_type)
{
    switch (data_type & ~KRN_TYPE_ARRAY) {
    case KRN_TYPE_INT:
        return 32;
    case KRN_TYPE_DOUBLE:
    case KRN_TYPE_STRING:
    case KRN_TYPE_WSTRING:
    case KRN_TYPE_DATA:
        return 64;
    case KRN_TYPE_BOOLEAN:
        return 1;
    case KRN_TYPE_BYTE:
        return 8;
    case KRN_TYPE_SHORT:
        return 16;
    default:
        return 0;
    }
}

int32_t hint_of(int32_t attribute)
{
    // One row for each hint, with room for 20 ids. The row of hint 5 already uses 19, so a second
    // addition there needs a larger array.
    struct Hint {
        int32_t hint;
        int32_t attributes[20];
    };
    static constexpr Hint kHints[] = {
        {1, {UI_ATTR_CLASS_ID}},
        {2, {455, 456, 457, 458}},
        {3, {1, 39, 44, 45, 46, 87, 130, 278, 401, 438, 444, 466}},
        {4, {242, 321, 328}},
        {5, {6, 8, 9, 37, 38, 66, 85, 86, 133, 134, 210, 211, 413, 451, 452, 499, 502, 503, 541}},
        {6, {202, 267, 285, 310, 478, 566, 573, 574}},
        {7, {360}},
        {8, {308}},
        {9, {139, 144}},
        {10, {10, 465, 491}},
    };
    // The first row that contains the id decides, so an id belongs in one row only. For example
    // 328 is found in the third of the longer rows and gives 4, while an id such as 2 is in none
    // and gives 0.
    for (const Hint& row : kHints) {
        if (std::find(std::begin(row.attributes), std::end(row.attributes), attribute) != std::end(row.attributes))
            return row.hint;
    }
    return 0;
}

int32_t class_of(db_handle component)
{
    return krn_get_class_id(component);
}

int attribute_operation(db_handle component, int32_t operation, const krn_op_args& args)
{
    const int32_t attribute = args.integer(0);
    int32_t data_type = 0;
    // A failed type look-up is not yet an error. Together with in_range it separates an attribute
    // that has no recorded type from an id that is no attribute at all.
    const bool typed = krn_attr_type(attribute, &data_type) == 0;
    switch (operation) {
    case OP_IS_APPL_ATTR:
        krn_put(args.pointer<int32_t>(1), is_appl(component, attribute) ? 1 : 0);
        return 0;
    case OP_IS_MODIFY_ATTR: {
        // Application attributes that still answer no to being modifiable. 313, for one, is the
        // managed state, which the kernel writes itself in krn_manage.cpp.
        static constexpr int32_t kFixed[] = {282, 283, 284, 313, 338, 63, UI_ATTR_CLASS_ID, 559, 560};
        const bool fixed = std::find(std::begin(kFixed), std::end(kFixed), attribute) != std::end(kFixed);
        krn_put(args.pointer<int32_t>(1), !fixed && is_appl(component, attribute) ? 1 : 0);
        return 0;
    }
    case OP_IS_INQUIRE_ATTR: {
        // The operation and action attributes and the message ids can be application attributes,
        // yet they cannot be inquired, so they answer 0 here.
        const bool hidden = attribute == KRN_ATTR_OPERATION || attribute == KRN_ATTR_ACTION || krn_is_message_id(attribute);
        krn_put(args.pointer<int32_t>(1), !hidden && is_appl(component, attribute) ? 1 : 0);
        return 0;
    }
    case OP_IS_RESOURCE_ATTR:
        krn_put(args.pointer<int32_t>(1), is_resource(component, attribute) ? 1 : 0);
        return 0;
    case OP_GET_ATTR_NAME: {
        const char* name = shown_attr_name(component, attribute);
        krn_put(args.pointer<const char*>(1), name);
        // An id within range that has no name gives null and still succeeds; only a nameless id
        // outside 1 to 775 is a failure.
        return name == nullptr && !in_range(attribute) ? -1 : 0;
    }
    case OP_GET_ATTR_TYPE: {
        // An attribute in range without a recorded type passes as 6, the code public_type gives to
        // data. Out of range and untyped gives -1, which is both written and returned.
        const int32_t type = typed ? public_type(data_type) : in_range(attribute) ? 6 : -1;
        krn_put(args.pointer<int32_t>(1), type);
        return type == -1 ? -1 : 0;
    }
    case OP_GET_ATTR_SIZE: {
        const int32_t bits = typed ? size_in_bits(data_type) : 0;
        krn_put(args.pointer<int32_t>(1), bits);
        // Size 0 is a valid answer for an untyped attribute in range. It is a failure for a
        // recorded type that size_in_bits does not know, and for an untyped id out of range.
        return bits != 0 || (!typed && in_range(attribute)) ? 0 : -1;
    }
    case OP_GET_ATTR_HINT: {
        krn_put(args.pointer<int32_t>(1), hint_of(attribute));
        return !typed && !in_range(attribute) ? -1 : 0;
    }
    case OP_GET_ATTR_OWNER: {
        const krn_class_record* record = krn_class_of_key(component);
        const int32_t entries = record != nullptr ? xar_count(&record->dependencies) : 0;
        // Entries are searched from the last to the first, so when several masters list the
        // attribute, the latest entry names its owner.
        for (int32_t i = entries - 1; i >= 0; --i) {
            const krn_dependency_entry& entry = record->dependencies[i];
            for (int32_t d = 0; d < xar_count(&entry.dependents); ++d) {
                if (entry.dependents[d] == attribute) {
                    krn_put(args.pointer<int32_t>(1), entry.master);
                    // automatic runs parallel to dependents: the same index d belongs to both.
                    // This output is written only when an owner is found, while the first one is
                    // always written.
                    krn_put(args.pointer<int32_t>(2), entry.automatic[d]);
                    return 0;
                }
            }
        }
        krn_put(args.pointer<int32_t>(1), NO_ATTRIBUTE);
        return 0;
    }
    default: {
        const int32_t* dependents = nullptr;
        const int32_t count = _ui_krn_get_attr_dependents(component, attribute, &dependents);
        // The dependents are read through a pointer to const and copied, so the caller may free
        // what it gets without touching the list they came from.
        hand_out(dependents, count, args.pointer<int32_t>(1), args.pointer<int32_t*>(2));
        return 0;
    }
    }
}

int attribute_lists(db_handle component, int32_t operation, const krn_op_args& args)
{
    int32_t* ids = nullptr;
    if (operation == OP_GET_APPL_ATTRS) {
        const int32_t* appl = nullptr;
        const int32_t count = _ui_krn_get_appl_attrs(component, &appl);
        // A negative count is turned into 0, so the caller sees an empty list and not an error
        // number.
        hand_out(appl, count > 0 ? count : 0, args.pointer<int32_t>(0), args.pointer<int32_t*>(1));
        return 0;
    }
    if (operation == OP_GET_ATTRS) {
        ids = static_cast<int32_t*>(xar_alloc(0, sizeof(int32_t), 64));
        // Trying each id once in rising order gives a sorted list without duplicates, so no set is
        // needed here.
        for (int32_t attribute = 1; attribute <= LAST_ATTRIBUTE; ++attribute) {
            if (is_appl(component, attribute) || is_resource(component, attribute))
                xar_append(&ids, 1, &attribute);
        }
    } else {
        // Only attributes the component holds are looked at here, by index, unlike the walk over
        // all ids above. An index that cannot be read is passed over and does not end the list.
        const int32_t held = krn_num_attrs(component);
        for (int32_t i = 0; i < held; ++i) {
            int32_t attribute = 0;
            if (krn_comp_attr_by_index(component, i, &attribute) == DB_HANDLE_ERROR || !is_resource(component, attribute))
                continue;
            add_to_set(&ids, attribute);
            // A held text attribute brings its message-id twin along even if the twin is not held.
            // The twin may also turn up at an index of its own, which is why both go in through
            // add_to_set.
            if (const int32_t twin = message_twin(attribute); twin != 0 && is_resource(component, twin))
                add_to_set(&ids, twin);
        }
    }
    hand_out_xar(&ids, args, 0);
    return 0;
}

int attr_from_name(db_handle component, const krn_op_args& args)
{
    const auto* name = args.pointer<const char>(0);
    auto* out = args.pointer<int32_t>(1);
    // The lowest matching id wins and case does not matter. A null or empty name skips the loop
    // and ends in NO_ATTRIBUTE with -1.
    for (int32_t attribute = 1; name != nullptr && *name != '\0' && attribute <= LAST_ATTRIBUTE; ++attribute) {
        // An attribute the component merely has is enough, so private ones can be found by name
        // too. The candidate is compared in its shown form: a message id is found without its
        // leading underscore.
        if (krn_has_attr(component, attribute) != 1 && !is_appl(component, attribute) &&
            !is_resource(component, attribute))
            continue;
        const char* candidate = shown_attr_name(component, attribute);
        if (candidate != nullptr && strcasecmp(candidate, name) == 0) {
            krn_put(out, attribute);
            return 0;
        }
    }
    krn_put(out, NO_ATTRIBUTE);
    return -1;
}

int class_operation(db_handle component, int32_t operation, const krn_op_args& args)
{
    const int32_t own = class_of(component);
    switch (operation) {
    case OP_GET_PARENT_CLASSES: {
        int32_t* ids = nullptr;
        // No list of parents is read: each class id is tried as a parent of this component's
        // class.
        for (int32_t id = _ui_krn_get_num_classes() - 1; id >= 0; --id) {
            if (_ui_krn_child_allowed(id, own) == 1)
                add_to_set(&ids, id);
        }
        hand_out_xar(&ids, args, 0);
        return 0;
    }
    case OP_IS_PARENT_CLASS:
        // The parent's class comes first and the child's second. Here the argument is the parent
        // and the component's class the child; the default branch below passes them the other way
        // round.
        krn_put(args.pointer<int32_t>(1), _ui_krn_child_allowed(args.integer(0), own) == 1 ? 1 : 0);
        return 0;
    case OP_GET_CHILD_CLASSES: {
        const krn_class_record* record = krn_class_of_key(component);
        // A copy, because the sort would reorder the class record's own list and hand_out_xar
        // would free it.
        int32_t* ids = record != nullptr ? static_cast<int32_t*>(xar_cpy(&record->children, nullptr)) : nullptr;
        std::sort(ids, ids + xar_count(&ids));
        hand_out_xar(&ids, args, 0);
        return 0;
    }
    default:
        krn_put(args.pointer<int32_t>(1), _ui_krn_child_allowed(own, args.integer(0)) == 1 ? 1 : 0);
        return 0;
    }
}

int operation_query(db_handle component, int32_t operation, const krn_op_args& args)
{
    switch (operation) {
    case OP_GET_OPERATIONS: {
        const int32_t* operations = nullptr;
        const int32_t count = _ui_krn_get_class_ops(component, &operations);
        hand_out(operations, count > 0 ? count : 0, args.pointer<int32_t>(0), args.pointer<int32_t*>(1));
        return 0;
    }
    case OP_IS_OPERATION:
        krn_put(args.pointer<int32_t>(1), _ui_krn_op_is_supported(component, args.integer(0)) == 1 ? 1 : 0);
        return 0;
    case OP_GET_OPERATION_ATTRS: {
        const int32_t* attributes = nullptr;
        const int32_t count = _ui_krn_get_operation_attrs(component, args.integer(0), &attributes);
        hand_out(attributes, count, args.pointer<int32_t>(1), args.pointer<int32_t*>(2));
        return 0;
    }
    default:
        // The answer goes to argument 2, since arguments 0 and 1 are the operation and the
        // attribute asked about.
        krn_put(args.pointer<int32_t>(2),
                _ui_krn_op_accepts_attr(component, args.integer(0), args.integer(1)) == 1 ? 1 : 0);
        return 0;
    }
}

int action_query(db_handle component, int32_t operation, const krn_op_args& args)
{
    switch (operation) {
    case OP_GET_ACTIONS: {
        int32_t* actions = nullptr;
        (void)_ui_krn_get_class_actions(class_of(component), &actions);
        std::sort(actions, actions + xar_count(&actions));
        hand_out_xar(&actions, args, 0);
        return 0;
    }
    case OP_IS_ACTION:
        krn_put(args.pointer<int32_t>(1), _ui_krn_action_supported(component, args.integer(0)) == 1 ? 1 : 0);
        return 0;
    case OP_GET_ACTION_NAME: {
        // The name depends on the id alone; whether the component supports the action is not
        // asked. The look-up by name below does ask.
        const char* name = _ui_krn_action_name(args.integer(0));
        krn_put(args.pointer<const char*>(1), name);
        return name != nullptr ? 0 : -1;
    }
    default: {
        const auto* name = args.pointer<const char>(0);
        for (int32_t action = 0; name != nullptr && *name != '\0' && action <= LAST_ACTION; ++action) {
            const char* candidate = _ui_krn_action_name(action);
            if (candidate != nullptr && _ui_krn_action_supported(component, action) == 1 &&
                strcasecmp(candidate, name) == 0) {
                krn_put(args.pointer<int32_t>(1), action);
                return 0;
            }
        }
        // 0 is also an id the loop tries, so only the returned -1 tells a caller that no supported
        // action has this name.
        krn_put(args.pointer<int32_t>(1), 0);
        return -1;
    }
    }
}

} // namespace

// True means that the operation belongs here, not that it succeeded: success or failure is the 0
// or -1 in *result. On false *result is left as it was, and the caller has to look elsewhere for
// the operation.
bool superclass_introspection_operation(db_handle component, int32_t operation, const krn_op_args& args,
                                        int* result)
{
    switch (operation) {
    case OP_IS_APPL_ATTR:
    case OP_IS_MODIFY_ATTR:
    case OP_IS_INQUIRE_ATTR:
    case OP_IS_RESOURCE_ATTR:
    case OP_GET_ATTR_NAME:
    case OP_GET_ATTR_TYPE:
    case OP_GET_ATTR_SIZE:
    case OP_GET_ATTR_HINT:
    case OP_GET_ATTR_OWNER:
    case OP_GET_ATTR_DEPENDENCIES:
        *result = attribute_operation(component, operation, args);
        return true;
    case OP_GET_ATTRS:
    case OP_GET_RESOURCE_ATTRS:
    case OP_GET_APPL_ATTRS:
        *result = attribute_lists(component, operation, args);
        return true;
    case OP_GET_ATTR_FROM_NAME:
        *result = attr_from_name(component, args);
        return true;
    case OP_GET_PARENT_CLASSES:
    case OP_IS_PARENT_CLASS:
    case OP_GET_CHILD_CLASSES:
    case OP_IS_CHILD_CLASS:
        *result = class_operation(component, operation, args);
        return true;
    case OP_GET_OPERATIONS:
    case OP_IS_OPERATION:
    case OP_GET_OPERATION_ATTRS:
    case OP_IS_OPERATION_ATTR:
        *result = operation_query(component, operation, args);
        return true;
    case OP_GET_ACTIONS:
    case OP_IS_ACTION:
    case OP_GET_ACTION_NAME:
    case OP_GET_ACTION_FROM_NAME:
        *result = action_query(component, operation, args);
        return true;
    default:
        return false;
    }
}
