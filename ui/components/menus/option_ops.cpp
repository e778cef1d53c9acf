// This module implements the OptionMenu's operations: the text operations
// passed to the input field of an editable OptionMenu, the item and group
// operations passed to the popup list with the shown choice kept in step,
// the opening and closing of the list, and the value operations that edit
// Integers, Doubles and Strings in place while the popup list inserts,
// moves and deletes the matching items alike.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "coretools/services/ct_strdup.h"
#include "ui/components/class_steps/internal/comp_class.h"
#include "ui/components/items/internal/name_list.h"
#include "ui/components/menus/internal/option_internal.h"
#include "ui/components/typed_values/internal/typed_value_internal.h"
#include "ui/components/items/item_lists.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_screen.h"

namespace option {

namespace {

// Operation numbers, attribute numbers and placement values share this unscoped enum but are used
// in separate roles: an operation selects the dispatch branch, an attribute opens an entry in an
// argument list. The value operations are also computed with, so their ranges must stay
// contiguous.
enum : int32_t {
    OP_MENU_CLOSE = 2025,
    OP_SHOW_DROP_DOWN = 2026,
    OP_GET_POPUP_SCREEN_RECT = 2088,
    OP_GET_COMP_SCREEN_RECT = 2348,
    OP_INSERT_KEY = 2173,
    OP_INSERT_ITEM = 2331,
    OP_INSERT_ITEM_BY_INDEX = 2332,
    OP_INSERT_ITEMS = 2204,
    OP_INSERT_ITEMS_BY_INDEX = 2300,
    OP_DELETE_ITEM = 2341,
    OP_DELETE_ITEM_BY_INDEX = 2342,
    OP_DELETE_ITEMS = 2205,
    OP_DELETE_ITEMS_BY_INDEX = 2304,
    OP_ITEM_MODIFY_ID = 2201,
    OP_ITEM_INDEX_MODIFY = 2279,
    OP_ITEM_INQUIRE = 2202,
    OP_ITEM_INDEX_INQUIRE = 2280,
    OP_ITEM_RETRIEVE = 2203,
    OP_ITEM_INDEX_RETRIEVE = 2281,
    OP_MOVE_ITEMS = 2286,
    OP_MOVE_ITEMS_BY_INDEX = 2301,
    OP_GET_DISPLAY_TEXT = 2309,
    OP_CONTEXT_MENU_QUERY = 2172,
    OP_CONTEXT_MENU_NOTICE = 2198,
    // The value operations: insert one, by index, many, many by index, move,
    // move by index, delete one, one by index, many, many by index; then the
    // modify, inquire and retrieve forms, by value and by index.
    OP_INTEGER_FIRST = 2396,
    // Each family takes ten consecutive numbers in the same order of forms, so Doubles start ten
    // after Integers and Strings ten after that. family_of and value_operation divide by this
    // spacing, and a form inserted in the middle would shift every later one.
    OP_DOUBLE_FIRST = 2406,
    OP_STRING_FIRST = 2416,
    OP_VALUE_EDIT_LAST = 2425,
    // The per-item forms take six numbers a family: 2426 to 2431 for Integers, 2432 to 2437 for
    // Doubles and 2438 to 2443 for Strings. Even offsets name the item by value and odd offsets by
    // index.
    OP_INTEGER_ITEM_FIRST = 2426,
    OP_VALUE_ITEM_LAST = 2443,
    ATTR_RELATIVE_PLACEMENT = 24,
    ATTR_SELECTED = 516,
    ATTR_HELP_TEXT_MSG_ID_VALUE = 456,
    ATTR_LABEL_MSG_ID = 455,
    ATTR_INDEX = 554,
    ATTR_EXPANDED = 4,
    ATTR_ITEM_NAME = 439,
    // Placement decides on which side of the reference position new values go. insert_values tests
    // for PLACE_BEFORE alone, so any other number acts as PLACE_AFTER, which is also the default.
    PLACE_BEFORE = 0,
    PLACE_AFTER = 1,
};

// Membership in this table is what sends an operation to the input field, and what makes it fail
// on a menu that is not editable. The same numbers also open s_operations, so a text operation
// added here belongs there as well.
const int32_t s_text_operations[] = {2049, 2050, 2046, 2173, 2048, 2047, 2096, 2094, 2095, 2090, 2091,
                                     2097, 2098, 2099, 2100, 2102, 2114, 2126, 2127, 2134, 2135, 2136};

const int32_t s_operations[] = {
    2049, 2050, 2046, 2173, 2048, 2047, 2096, 2094, 2095, 2090, 2091, 2097, 2098, 2099, 2100, 2102, 2114,
    2126, 2127, 2134, 2135, 2136, 2121, 2026, 2025, 2088, 2331, 2332, 2204, 2300, 2341, 2342, 2205, 2304,
    2201, 2279, 2202, 2280, 2203, 2281, 2286, 2301, 2337, 2272, 2347, 2273, 2269, 2282, 2270, 2283, 2271,
    2284, 2396, 2397, 2398, 2399, 2400, 2401, 2402, 2403, 2404, 2405, 2406, 2407, 2408, 2409, 2410, 2411,
    2412, 2413, 2414, 2415, 2416, 2417, 2418, 2419, 2420, 2421, 2422, 2423, 2424, 2425, 2426, 2427, 2428,
    2429, 2430, 2431, 2432, 2433, 2434, 2435, 2436, 2437, 2438, 2439, 2440, 2441, 2442, 2443,
};
// Catches an operation dropped or added by accident; a deliberate change to the table has to
// change this number too.
static_assert(std::size(s_operations) == 100);

// Item attributes of the operations.
const int32_t s_item_insert[] = {ATTR_RELATIVE_PLACEMENT, ATTR_ITEM_NAME, ATTR_LABEL, ATTR_LABEL_MSG_ID,
                                 ATTR_BITMAP, ATTR_HELP_TEXT, ATTR_HELP_TEXT_MSG_ID_VALUE, ATTR_FOREGROUND,
                                 ATTR_BACKGROUND, ATTR_SELECTED, ATTR_SENSITIVE, ATTR_USER_DATA};
const int32_t s_item_inquire[] = {ATTR_INDEX, ATTR_ITEM_NAME, ATTR_LABEL, ATTR_BITMAP, ATTR_HELP_TEXT,
                                  ATTR_FOREGROUND, ATTR_BACKGROUND, ATTR_SELECTED, ATTR_SENSITIVE,
                                  ATTR_USER_DATA, ATTR_RECTANGLE};
const int32_t s_items_insert[] = {ATTR_RELATIVE_PLACEMENT, ATTR_SELECTABLE_NAMES, ATTR_LABELS, ATTR_ITEM_IMAGE,
                                  ATTR_ITEM_HELP_TEXT, ATTR_ITEM_FOREGROUNDS, ATTR_ITEM_BACKGROUNDS,
                                  ATTR_ITEM_USER_DATA};
const int32_t s_group_insert[] = {ATTR_RELATIVE_PLACEMENT, ATTR_ITEM_NAME, ATTR_LABEL, ATTR_LABEL_MSG_ID,
                                  ATTR_BITMAP, ATTR_HELP_TEXT, ATTR_HELP_TEXT_MSG_ID_VALUE, ATTR_EXPANDED,
                                  ATTR_SENSITIVE, ATTR_USER_DATA};
const int32_t s_group_inquire[] = {ATTR_INDEX, ATTR_ITEM_NAME, ATTR_LABEL, ATTR_BITMAP, ATTR_HELP_TEXT,
                                   ATTR_EXPANDED, ATTR_SENSITIVE, ATTR_USER_DATA, ATTR_RECTANGLE};
const int32_t s_groups_insert[] = {ATTR_RELATIVE_PLACEMENT, ATTR_GROUP_ITEMS, ATTR_GROUP_LABELS, ATTR_GROUP_IMAGES,
                                   ATTR_GROUP_HELP_TEXT, ATTR_GROUP_STATES};
const int32_t s_integer_insert[] = {ATTR_RELATIVE_PLACEMENT, ATTR_INTEGER, ATTR_HELP_TEXT,
                                    ATTR_HELP_TEXT_MSG_ID_VALUE, ATTR_FOREGROUND, ATTR_BACKGROUND, ATTR_SELECTED,
                                    ATTR_SENSITIVE, ATTR_USER_DATA};
const int32_t s_double_insert[] = {ATTR_RELATIVE_PLACEMENT, ATTR_DOUBLE, ATTR_HELP_TEXT,
                                   ATTR_HELP_TEXT_MSG_ID_VALUE, ATTR_FOREGROUND, ATTR_BACKGROUND, ATTR_SELECTED,
                                   ATTR_SENSITIVE, ATTR_USER_DATA};
const int32_t s_string_insert[] = {ATTR_RELATIVE_PLACEMENT, ATTR_STRING, ATTR_HELP_TEXT,
                                   ATTR_HELP_TEXT_MSG_ID_VALUE, ATTR_FOREGROUND, ATTR_BACKGROUND, ATTR_SELECTED,
                                   ATTR_SENSITIVE, ATTR_USER_DATA};
// These lists go with inserting several values at once, so the per-item settings appear as arrays
// with one element per new value instead of single settings.
const int32_t s_values_insert[] = {ATTR_RELATIVE_PLACEMENT, ATTR_SELECTABLE_NAMES, ATTR_ITEM_HELP_TEXT,
                                   ATTR_ITEM_FOREGROUNDS, ATTR_ITEM_BACKGROUNDS, ATTR_ITEM_USER_DATA};
const int32_t s_integer_inquire[] = {ATTR_INDEX, ATTR_INTEGER, ATTR_HELP_TEXT, ATTR_FOREGROUND, ATTR_BACKGROUND,
                                     ATTR_SELECTED, ATTR_SENSITIVE, ATTR_USER_DATA, ATTR_RECTANGLE};
const int32_t s_double_inquire[] = {ATTR_INDEX, ATTR_DOUBLE, ATTR_HELP_TEXT, ATTR_FOREGROUND, ATTR_BACKGROUND,
                                    ATTR_SELECTED, ATTR_SENSITIVE, ATTR_USER_DATA, ATTR_RECTANGLE};
const int32_t s_string_inquire[] = {ATTR_INDEX, ATTR_STRING, ATTR_HELP_TEXT, ATTR_FOREGROUND, ATTR_BACKGROUND,
                                    ATTR_SELECTED, ATTR_SENSITIVE, ATTR_USER_DATA, ATTR_RECTANGLE};

// Ties each operation to the attributes its list may carry. The modify entries are built from the
// insert lists through without_placement, because placement has no meaning for an item that
// already exists; an attribute added to an insert list therefore reaches the matching modify
// entries too.
const ui_krn_op_item_attrs s_item_attrs[] = {
    whole(OP_INSERT_ITEM, s_item_insert), whole(OP_INSERT_ITEM_BY_INDEX, s_item_insert),
    without_placement(OP_ITEM_MODIFY_ID, s_item_insert), without_placement(OP_ITEM_INDEX_MODIFY, s_item_insert),
    whole(OP_ITEM_INQUIRE, s_item_inquire), whole(OP_ITEM_INDEX_INQUIRE, s_item_inquire),
    whole(OP_ITEM_RETRIEVE, s_item_inquire), whole(OP_ITEM_INDEX_RETRIEVE, s_item_inquire),
    whole(OP_INSERT_ITEMS, s_items_insert), whole(OP_INSERT_ITEMS_BY_INDEX, s_items_insert),
    whole(2337, s_group_insert), without_placement(2269, s_group_insert), without_placement(2282, s_group_insert),
    whole(2270, s_group_inquire), whole(2283, s_group_inquire), whole(2271, s_group_inquire),
    whole(2284, s_group_inquire), whole(2272, s_groups_insert),
    whole(2396, s_integer_insert), whole(2397, s_integer_insert), whole(2406, s_double_insert),
    whole(2407, s_double_insert), whole(2416, s_string_insert), whole(2417, s_string_insert),
    whole(2398, s_values_insert), whole(2399, s_values_insert), whole(2408, s_values_insert),
    whole(2409, s_values_insert), whole(2418, s_values_insert), whole(2419, s_values_insert),
    without_placement(2426, s_integer_insert), without_placement(2427, s_integer_insert),
    without_placement(2432, s_double_insert), without_placement(2433, s_double_insert),
    without_placement(2438, s_string_insert), without_placement(2439, s_string_insert),
    whole(2428, s_integer_inquire), whole(2429, s_integer_inquire), whole(2430, s_integer_inquire),
    whole(2431, s_integer_inquire), whole(2434, s_double_inquire), whole(2435, s_double_inquire),
    whole(2436, s_double_inquire), whole(2437, s_double_inquire), whole(2440, s_string_inquire),
    whole(2441, s_string_inquire), whole(2442, s_string_inquire), whole(2443, s_string_inquire),
};

// ---- The value families ---------------------------------------------------------------------

struct family {
    // Deletes and the per-item forms compare this with the menu's input type themselves; inserts
    // and moves leave that gate to validate_values.
    int32_t type;       // the InputType that allows it
    int32_t array;      // Integers, Doubles, Strings
    int32_t value;      // Integer, Double, String
    // insert_values asks the kernel whether this operation accepts an attribute, so a single
    // insert allows the same extra settings as a later modify of that value.
    int32_t index_modify; // the family's per-item modify by index
};

// The order is fixed by family_of, whose result is used directly as the index here: 0 for
// Integers, 1 for Doubles, 2 for Strings.
const family s_families[] = {
    {TYPE_INTEGER, ATTR_INTEGERS, ATTR_INTEGER, 2427},
    {TYPE_DOUBLE, ATTR_DOUBLES, ATTR_DOUBLE, 2433},
    {TYPE_STRING, ATTR_STRINGS, ATTR_STRING, 2439},
};

int32_t element_count(db_handle menu, const family& f)
{
    // A negative count from the attribute layer is turned into 0, so callers can use the result as
    // an upper bound without a separate error case.
    return std::max(_ui_attr_count(menu, f.array), 0);
}

// Compares one array element with a value in argument form. An Integer sits in the slot itself,
// while a Double and a String are passed by address, so a null slot matches nothing for those two.
// Doubles are compared exactly, with no tolerance.
bool same_value(const family& f, const void* elements, int32_t index, ui_attr_slot slot)
{
    switch (f.type) {
    case TYPE_INTEGER:
        return static_cast<const int32_t*>(elements)[index] == static_cast<int32_t>(slot);
    case TYPE_DOUBLE: {
        const double* wanted = out_arg<const double>(slot);
        return wanted != nullptr && static_cast<const double*>(elements)[index] == *wanted;
    }
    default: {
        const char* wanted = text_arg(slot);
        const char* element = static_cast<const char* const*>(elements)[index];
        return wanted != nullptr && element != nullptr && std::strcmp(element, wanted) == 0;
    }
    }
}

// The last element equal to the value, -1 when absent.
int32_t index_of_value(db_handle menu, const family& f, ui_attr_slot slot)
{
    const void* elements = nullptr;
    const int32_t count = array_of(menu, f.array, &elements);
    // Walking down from the end makes the highest index win among equal elements, and a count of
    // zero or less skips the loop so that elements is not read.
    for (int32_t i = count - 1; i >= 0; --i)
        if (same_value(f, elements, i, slot))
            return i;
    return -1;
}

// The value of element i of values (an array of the family's type) as a slot.
ui_attr_slot slot_of(const family& f, const void* values, int32_t i)
{
    // Builds the form same_value reads. For a Double the slot is the address inside values, not
    // the number, so it is only good while that array stays alive and unmoved.
    switch (f.type) {
    case TYPE_INTEGER:
        return static_cast<const int32_t*>(values)[i];
    case TYPE_DOUBLE:
        return krn_slot(static_cast<const double*>(values) + i);
    default:
        return krn_slot(static_cast<const char* const*>(values)[i]);
    }
}

// The class's check of a new value array (input-type gate, range, null).
int validate_values(db_handle menu, const family& f, const void* values, int32_t count)
{
    // Callers treat any result other than 0 as a refusal and stop before the menu is changed.
    return option_validate(menu, f.array, values, count);
}

// One {attribute, value} entry of a list: the number of slots it takes.
int32_t entry_width(int32_t attribute)
{
    // Array settings are written as attribute, count, array and take three slots; the rest are
    // attribute and value. A wrong width would make the walk in insert_values read a count or a
    // pointer as the next attribute.
    switch (attribute) {
    case ATTR_ITEM_HELP_TEXT:
    case ATTR_ITEM_FOREGROUNDS:
    case ATTR_ITEM_BACKGROUNDS:
    case ATTR_ITEM_USER_DATA:
    case ATTR_SELECTABLE_NAMES:
        return 3;
    default:
        return 2;
    }
}

// Declared ahead because insert_values finishes a single insert by handing the remaining item
// settings to it.
int value_modify(db_handle menu, const family& f, int32_t index, const ui_attr_slot* list);

// Inserts count values of the family at the position (see the placement).
int insert_values(db_handle menu, const family& f, int32_t position, int32_t count, const void* values,
                  const ui_attr_slot* list)
{
    // The values of a menu are also how its items are found, so duplicates are refused before
    // anything changes, both against the menu and within the batch. Inserting 4, 7, 4 fails at the
    // third value, which equals the first.
    for (int32_t i = 0; i < count; ++i) {
        if (index_of_value(menu, f, slot_of(f, values, i)) >= 0)
            return -1;
        for (int32_t j = 0; j < i; ++j)
            if (same_value(f, values, j, slot_of(f, values, i)))
                return -1;
    }
    int32_t placement = PLACE_AFTER;
    struct item_array {
        int32_t attribute;
        const void* values;
    };
    std::vector<item_array> given;
    std::vector<ui_attr_slot> kept;
    const db_handle class_key = _ui_krn_get_class_key(menu);
    // The list ends at a zero attribute and may be null. Nothing is written to the menu during
    // this walk, so a refused entry leaves the values as they were.
    for (const ui_attr_slot* at = list; at != nullptr && *at != 0; at += entry_width(static_cast<int32_t>(*at))) {
        const auto attribute = static_cast<int32_t>(at[0]);
        switch (attribute) {
        case ATTR_RELATIVE_PLACEMENT:
            placement = static_cast<int32_t>(at[1]);
            break;
        case ATTR_ITEM_HELP_TEXT:
        case ATTR_ITEM_FOREGROUNDS:
        case ATTR_ITEM_BACKGROUNDS:
        case ATTR_ITEM_USER_DATA:
            // A per-item array must have exactly one element for each new value, because its
            // elements are later inserted at the same index and in the same number.
            if (static_cast<int32_t>(at[1]) != count || at[2] == 0)
                return -1;
            given.push_back({attribute, out_arg<const void>(at[2])});
            break;
        default:
            // Single settings can only belong to one item, so they are accepted only when one
            // value is inserted and the family's modify operation knows the attribute. They are
            // set aside until the new item exists.
            if (count != 1 || _ui_krn_op_accepts_attr(class_key, f.index_modify, attribute) != 1) {
                uimsg_error(UIMSG_APPLICATION, "OptionMenu InsertValues: Cannot modify %s",
                            _ui_krn_attr_name(menu, attribute));
                return -1;
            }
            kept.push_back(at[0]);
            kept.push_back(at[1]);
            break;
        }
    }
    const int32_t before = element_count(menu, f);
    // With five elements and position 2, before gives index 2 and after gives 3. A position of -1,
    // as for a reference value that was not found, gives the end for before and the front for
    // after. The clamp brings an oversized position, such as 9, back to 5.
    int32_t at_index = placement == PLACE_BEFORE ? (position < 0 ? before : position) : position + 1;
    at_index = std::clamp(at_index, 0, before);
    if (_ui_attr_insert_array(menu, f.array, values, count, at_index) != 0)
        return -1;
    // The item arrays must grow at the same index as the values, or every setting behind the
    // insertion would belong to the wrong item.
    for (int32_t attribute : {ATTR_ITEM_HELP_TEXT, ATTR_ITEM_USER_DATA, ATTR_ITEM_FOREGROUNDS, ATTR_ITEM_BACKGROUNDS}) {
        // Only an array that held one element per value before the insert is extended. The
        // comparison uses the old count because the values themselves have already grown.
        if (_ui_attr_count(menu, attribute) != before || before == 0)
            continue;
        const auto found = std::find_if(given.begin(), given.end(),
                                        [attribute](const item_array& a) { return a.attribute == attribute; });
        const void* fill = found != given.end() ? found->values : nullptr;
        // Fillers for an array the caller gave nothing for: empty help text, null user data and -1
        // for colours. All three are made at full length so that whichever is picked has count
        // elements.
        std::vector<const char16_t*> texts(static_cast<size_t>(count), u"");
        std::vector<void*> pointers(static_cast<size_t>(count), nullptr);
        std::vector<int32_t> colours(static_cast<size_t>(count), -1);
        if (fill == nullptr)
            fill = attribute == ATTR_ITEM_HELP_TEXT    ? static_cast<const void*>(texts.data())
                   : attribute == ATTR_ITEM_USER_DATA ? static_cast<const void*>(pointers.data())
                                                      : static_cast<const void*>(colours.data());
        (void)_ui_attr_insert_array(menu, attribute, fill, count, at_index);
    }
    // A null list marks the call from move_values, which still has to reorder the item arrays and
    // rebuilds the popup items itself afterwards.
    if (list != nullptr)
        option_rebuild_items(menu);
    // Settings are kept only for a single insert, so at_index is the index of the new value. This
    // runs after the rebuild because the modify is carried out on the popup list's item.
    if (!kept.empty()) {
        kept.push_back(0);
        return value_modify(menu, f, at_index, kept.data());
    }
    return 0;
}

// The item arrays that hold one element per value follow a new order of
// the values: order[i] is the old index of the value now at i.
void reorder_item_arrays(db_handle menu, int32_t old_count, const std::vector<int32_t>& order)
{
    // The order may be shorter than the old arrays, which is how a delete is expressed. With
    // colours 5, 6, 7 and an order of 2, 0 the result is 7, 5. Every index in it must be below
    // old_count.
    for (int32_t attribute : std::initializer_list<int32_t>{ATTR_ITEM_FOREGROUNDS, ATTR_ITEM_BACKGROUNDS}) {
        const int32_t* old = nullptr;
        // An array without exactly one element per old value was not in step with the values, so
        // its elements cannot be matched to them and it is left alone.
        if (ints_of(menu, attribute, &old) != old_count || old_count == 0)
            continue;
        // An empty result, after the last value was deleted, is passed on as a null array with
        // count 0.
        std::vector<int32_t> now;
        for (int32_t from : order)
            now.push_back(old[from]);
        (void)_ui_attr_modify(menu, attribute, now.empty() ? nullptr : now.data(), static_cast<int32_t>(now.size()));
    }
    if (const char16_t* const* old = nullptr;
        texts_of(menu, ATTR_ITEM_HELP_TEXT, &old) == old_count && old_count > 0) {
        // The texts are copied first, so the new list does not point into the menu's own array
        // while that array is being replaced. A null text becomes an empty one.
        std::vector<std::u16string> kept;
        for (int32_t from : order)
            kept.emplace_back(old[from] != nullptr ? old[from] : u"");
        // Pointers are collected only once kept has stopped growing; a reallocation moves the
        // strings, and short ones carry their characters with them, which would leave earlier
        // pointers dangling.
        std::vector<const char16_t*> now;
        for (const std::u16string& text : kept)
            now.push_back(text.c_str());
        (void)_ui_attr_modify(menu, ATTR_ITEM_HELP_TEXT, now.empty() ? nullptr : now.data(),
                              static_cast<int32_t>(now.size()));
    }
    if (const char* const* old = nullptr; texts_of(menu, ATTR_ITEM_IMAGE, &old) == old_count && old_count > 0) {
        std::vector<std::string> kept;
        for (int32_t from : order)
            kept.emplace_back(old[from] != nullptr ? old[from] : "");
        std::vector<const char*> now;
        for (const std::string& text : kept)
            now.push_back(text.c_str());
        (void)_ui_attr_modify(menu, ATTR_ITEM_IMAGE, now.empty() ? nullptr : now.data(),
                              static_cast<int32_t>(now.size()));
    }
    // User data is moved as bare pointers; what they point to is neither copied nor released here.
    const void* raw = nullptr;
    if (array_of(menu, ATTR_ITEM_USER_DATA, &raw) == old_count && old_count > 0) {
        std::vector<void*> now;
        for (int32_t from : order)
            now.push_back(static_cast<void* const*>(raw)[from]);
        (void)_ui_attr_modify(menu, ATTR_ITEM_USER_DATA, now.empty() ? nullptr : now.data(),
                              static_cast<int32_t>(now.size()));
    }
}

// Deletes the elements at the indices (sorted, distinct, inside the array).
int delete_by_indices(db_handle menu, const family& f, int32_t count, const int32_t* indices, bool list_update)
{
    // Works on a sorted copy, so the caller's array keeps its order. move_values depends on that
    // when it later uses the same indices to reorder the items.
    std::vector<int32_t> sorted(indices, indices + count);
    std::sort(sorted.begin(), sorted.end());
    const int32_t elements = element_count(menu, f);
    // The whole set is checked before the first removal, so a bad or repeated index fails with
    // nothing deleted. Sorting puts repeated indices side by side, so comparing neighbours is
    // enough.
    for (size_t i = 0; i < sorted.size(); ++i)
        if (sorted[i] < 0 || sorted[i] >= elements || (i > 0 && sorted[i] == sorted[i - 1]))
            return -1;
    // Runs of consecutive indices, from the highest down.
    for (size_t end = sorted.size(); end > 0;) {
        // For indices 1, 2 and 5 this removes one element at 5 first and then two at 1. Going from
        // the top down keeps the lower indices valid, since a removal only shifts what lies above
        // it.
        size_t start = end - 1;
        while (start > 0 && sorted[start - 1] == sorted[start] - 1)
            --start;
        if (_ui_attr_remove_array(menu, f.array, static_cast<int32_t>(end - start), sorted[start]) != 0)
            return -1;
        end = start;
    }
    // Off for a move, where the item settings must survive until they can follow the values to
    // their new place.
    if (list_update) {
        // Lists the old indices that remain: deleting index 1 of four values gives 0, 2, 3. The
        // reorder is told the old count because the item arrays have not been shortened yet.
        std::vector<int32_t> order;
        for (int32_t i = 0; i < elements; ++i)
            if (!std::binary_search(sorted.begin(), sorted.end(), i))
                order.push_back(i);
        reorder_item_arrays(menu, elements, order);
    }
    return 0;
}

// Moves values by deleting them and inserting them again after the target, then applies the same
// permutation to the item arrays. Those arrays still have their full length during the insert, so
// insert_values does not match them against the shortened value count and passes them over.
int move_values(db_handle menu, const family& f, int32_t target, int32_t count, const void* values)
{
    std::vector<int32_t> indices;
    // Every value must already be in the menu. A value named twice yields the same index twice,
    // which delete_by_indices then refuses before removing anything.
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = index_of_value(menu, f, slot_of(f, values, i));
        if (index < 0)
            return -1;
        indices.push_back(index);
    }
    // The target is found again by its value once the moved ones are out.
    std::vector<int32_t> target_int;
    std::vector<double> target_double;
    std::string target_text;
    ui_attr_slot target_slot = 0;
    const int32_t elements = element_count(menu, f);
    // A negative target means there is no reference and the values go to the front; one beyond the
    // end is drawn back to the last element.
    if (target >= 0) {
        target = std::min(target, elements - 1);
        const void* raw = nullptr;
        (void)array_of(menu, f.array, &raw);
        switch (f.type) {
        case TYPE_INTEGER:
            target_slot = static_cast<const int32_t*>(raw)[target];
            break;
        case TYPE_DOUBLE:
            // The Double and String targets are copied because the slot holds an address, and the
            // element in the menu's array may shift or go away when the moved values are removed.
            target_double.push_back(static_cast<const double*>(raw)[target]);
            target_slot = krn_slot(target_double.data());
            break;
        default:
            target_text = static_cast<const char* const*>(raw)[target];
            target_slot = krn_slot(target_text.c_str());
            break;
        }
    }
    // Copies of the moved values: deleting them frees texts they may share.
    std::vector<int32_t> ints;
    std::vector<double> doubles;
    std::vector<std::string> texts;
    std::vector<const char*> text_pointers;
    const void* moved = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        if (f.type == TYPE_INTEGER)
            ints.push_back(static_cast<const int32_t*>(values)[i]);
        else if (f.type == TYPE_DOUBLE)
            doubles.push_back(static_cast<const double*>(values)[i]);
        else
            texts.emplace_back(static_cast<const char* const*>(values)[i]);
    }
    // Runs as a second pass so that texts no longer reallocates while pointers into its strings
    // are held.
    for (const std::string& text : texts)
        text_pointers.push_back(text.c_str());
    moved = f.type == TYPE_INTEGER  ? static_cast<const void*>(ints.data())
            : f.type == TYPE_DOUBLE ? static_cast<const void*>(doubles.data())
                                    : static_cast<const void*>(text_pointers.data());
    if (delete_by_indices(menu, f, count, indices.data(), false) != 0)
        return -1;
    // Removing the moved values may have shifted the target, so its index is looked up anew. If
    // the target was itself among the moved values, the lookup gives -1 and they go to the front.
    const int32_t position = target >= 0 ? index_of_value(menu, f, target_slot) : -1;
    // The null list selects placement after the position and leaves the rebuild to the end of this
    // method.
    if (insert_values(menu, f, position, count, moved, nullptr) != 0)
        return -1;
    // The items move as the values did.
    std::vector<int32_t> order;
    // Moving 10 behind 30 in 10, 20, 30, 40 leaves old indices 1, 2, 3 and puts the target at
    // position 1. Inserting old index 0 at offset 2 gives 1, 2, 0, 3, which matches the new values
    // 20, 30, 10, 40.
    for (int32_t i = 0; i < elements; ++i)
        if (std::find(indices.begin(), indices.end(), i) == indices.end())
            order.push_back(i);
    order.insert(order.begin() + (position + 1), indices.begin(), indices.end());
    reorder_item_arrays(menu, elements, order);
    // The item arrays must be in their new order before the rebuild, and the selection is brought
    // into line only once the rebuilt items exist.
    option_rebuild_items(menu);
    return option_sync_selection(menu, true);
}

// Splits the list in two: the family's own value is replaced in the array here, and the item
// settings are collected and sent to the popup list as one modify by index.
int value_modify(db_handle menu, const family& f, int32_t index, const ui_attr_slot* list)
{
    if (index < 0 || index >= element_count(menu, f))
        return -1;
    bool changed = false;
    // The item operation expects the index in its first slot, with the attribute entries behind
    // it.
    std::vector<ui_attr_slot> item_list = {index};
    for (const ui_attr_slot* at = list; at != nullptr && *at != 0; at += 2) {
        const auto attribute = static_cast<int32_t>(at[0]);
        if (attribute == f.value) {
            const void* elements = nullptr;
            (void)array_of(menu, f.array, &elements);
            // Has to come before the duplicate test below, which would otherwise find this very
            // element and refuse a modify that sets the value it already has.
            if (same_value(f, elements, index, at[1]))
                continue;
            // The value belongs to another element, and taking it would leave two items that a
            // lookup by value cannot tell apart.
            if (index_of_value(menu, f, at[1]) >= 0)
                return -1;
            if (f.type == TYPE_STRING) {
                const char* text = text_arg(at[1]);
                if (text == nullptr || text[0] == 0)
                    return -1;
                const char* one[] = {text};
                // Replacing is a removal and an insertion at the same index, so the neighbours
                // keep their positions and the item arrays need no reordering.
                if (_ui_attr_remove_array(menu, f.array, 1, index) != 0 ||
                    _ui_attr_insert_array(menu, f.array, one, 1, index) != 0)
                    return -1;
            } else if (f.type == TYPE_INTEGER) {
                const int32_t value = static_cast<int32_t>(at[1]);
                if (_ui_attr_remove_array(menu, f.array, 1, index) != 0 ||
                    _ui_attr_insert_array(menu, f.array, &value, 1, index) != 0)
                    return -1;
            } else {
                const double* value = out_arg<const double>(at[1]);
                if (value == nullptr || _ui_attr_remove_array(menu, f.array, 1, index) != 0 ||
                    _ui_attr_insert_array(menu, f.array, value, 1, index) != 0)
                    return -1;
            }
            changed = true;
            continue;
        }
        // Only settings the popup item understands are passed on. Any other attribute, including
        // the value attribute of another family, fails the operation.
        switch (attribute) {
        case ATTR_SENSITIVE:
        case ATTR_FOREGROUND:
        case ATTR_BACKGROUND:
        case ATTR_SELECTED:
        case ATTR_HELP_TEXT:
        case ATTR_USER_DATA:
        case ATTR_HELP_TEXT_MSG_ID_VALUE:
            item_list.push_back(at[0]);
            item_list.push_back(at[1]);
            break;
        default:
            return -1;
        }
    }
    int result = 0;
    // A size of 1 means only the index is there, so the popup list is not called at all.
    if (item_list.size() > 1) {
        item_list.push_back(0);
        // Goes through the menu's own dispatch instead of straight to the popup list, so that
        // item_modified also refreshes the shown choice.
        result = option_do_operation(menu, OP_ITEM_INDEX_MODIFY, item_list.data());
    }
    // The popup items are built from the values, so a changed value needs a rebuild even when the
    // item modify above failed.
    if (changed)
        option_rebuild_items(menu);
    return result;
}

// Answers the value from the menu's own array and passes the remaining attributes to the popup
// list's inquire by index. Each entry is an attribute followed by the address for the answer.
int value_inquire(db_handle menu, const family& f, int32_t index, const ui_attr_slot* list, bool retrieve)
{
    if (index < 0 || index >= element_count(menu, f))
        return -1;
    std::vector<ui_attr_slot> item_list = {index};
    for (const ui_attr_slot* at = list; at != nullptr && *at != 0; at += 2) {
        const auto attribute = static_cast<int32_t>(at[0]);
        if (attribute == ATTR_INTEGER || attribute == ATTR_DOUBLE || attribute == ATTR_STRING) {
            // Asking an Integer item for its Double or String is an error, not a conversion.
            if (attribute != f.value)
                return -1;
            const void* raw = nullptr;
            (void)array_of(menu, f.array, &raw);
            // A null address for the value is skipped without failing the inquiry.
            if (at[1] == 0)
                continue;
            // Numbers are written straight to the caller's variable, while a String is answered as
            // a duplicate, so the caller does not hold a pointer into the menu's array.
            if (f.type == TYPE_INTEGER)
                *out_arg<int32_t>(at[1]) = static_cast<const int32_t*>(raw)[index];
            else if (f.type == TYPE_DOUBLE)
                *out_arg<double>(at[1]) = static_cast<const double*>(raw)[index];
            else
                *out_arg<char*>(at[1]) = cstr_dup(static_cast<const char* const*>(raw)[index]);
            continue;
        }
        item_list.push_back(at[0]);
        item_list.push_back(at[1]);
    }
    int result = 0;
    if (item_list.size() > 1) {
        item_list.push_back(0);
        result = option_do_operation(menu, OP_ITEM_INDEX_INQUIRE, item_list.data());
    }
    // Retrieve differs from inquire only in this step, which hands the complete list, including
    // the value entry, to the kernel. It is skipped when the popup part of the inquiry failed.
    if (retrieve && result == 0)
        (void)_ui_krn_save_inquired_values(list);
    return result;
}

// Which family and form a value operation is: -1 when it is none.
int32_t family_of(int32_t operation)
{
    // Integer division picks the family: 2417 is 21 past the first number, which gives 2, Strings.
    if (operation >= OP_INTEGER_FIRST && operation <= OP_VALUE_EDIT_LAST)
        return (operation - OP_INTEGER_FIRST) / 10;
    // Here the blocks are six wide: 2433 is 7 past the first number, which gives 1, Doubles.
    if (operation >= OP_INTEGER_ITEM_FIRST && operation <= OP_VALUE_ITEM_LAST)
        return (operation - OP_INTEGER_ITEM_FIRST) / 6;
    return -1;
}

// Must only be called for an operation that family_of recognises, since its result indexes
// s_families unchecked; option_do_operation makes that test first.
int value_operation(db_handle menu, int32_t operation, const ui_attr_slot* a)
{
    const family& f = s_families[family_of(operation)];
    if (a == nullptr)
        return -1;
    if (operation <= OP_VALUE_EDIT_LAST) {
        // The form is the offset within the family's block of ten. For 2409 it is 13 modulo 10, so
        // 3: insert several by index, for Doubles.
        const int32_t form = (operation - OP_INTEGER_FIRST) % 10;
        const bool by_index = form % 2 == 1;
        switch (form) {
        case 0:
        case 1: {
            // Insert one: existing value (or index), new value, attribute list.
            const int32_t position = by_index ? static_cast<int32_t>(a[0]) : index_of_value(menu, f, a[0]);
            // One of these holds the single new value, so that it can be passed on as an array of
            // length one. They live until the insert returns.
            std::vector<int32_t> one_int;
            std::vector<double> one_double;
            std::vector<const char*> one_text;
            const void* values = nullptr;
            if (f.type == TYPE_INTEGER) {
                one_int.push_back(static_cast<int32_t>(a[1]));
                values = one_int.data();
            } else if (f.type == TYPE_DOUBLE) {
                if (a[1] == 0)
                    return -1;
                one_double.push_back(*out_arg<const double>(a[1]));
                values = one_double.data();
            } else {
                one_text.push_back(text_arg(a[1]));
                values = one_text.data();
            }
            // A null String gets this far and is left for the class's check, which runs before
            // insert_values compares any text.
            if (validate_values(menu, f, values, 1) != 0)
                return -1;
            return insert_values(menu, f, position, 1, values, a + 2);
        }
        case 2:
        case 3: {
            // The arguments are the reference value or index, the count, the array and then the
            // attribute list. An unknown reference value is not an error; it becomes position -1,
            // which insert_values maps to one end.
            const int32_t position = by_index ? static_cast<int32_t>(a[0]) : index_of_value(menu, f, a[0]);
            const auto count = static_cast<int32_t>(a[1]);
            const void* values = out_arg<const void>(a[2]);
            // Inserting nothing succeeds, and since this is tested first, the array may be null in
            // that case.
            if (count == 0)
                return 0;
            if (count < 0 || values == nullptr || validate_values(menu, f, values, count) != 0)
                return -1;
            return insert_values(menu, f, position, count, values, a + 3);
        }
        case 4:
        case 5: {
            const int32_t target = by_index ? static_cast<int32_t>(a[0]) : index_of_value(menu, f, a[0]);
            const auto count = static_cast<int32_t>(a[1]);
            const void* values = out_arg<const void>(a[2]);
            if (count == 0)
                return 0;
            // More values than the menu holds cannot all be present and distinct, so such a move
            // is refused before any lookup.
            if (count < 0 || values == nullptr || count > element_count(menu, f) ||
                validate_values(menu, f, values, count) != 0)
                return -1;
            return move_values(menu, f, target, count, values);
        }
        default: {
            // Deletes do not run validate_values, so the input type is compared here; otherwise
            // the operation of one family could act on a menu set to another.
            if (input_type(menu) != f.type)
                return -1;
            int32_t result = -1;
            if (form == 6 || form == 7) {
                const int32_t index = form == 7 ? static_cast<int32_t>(a[0]) : index_of_value(menu, f, a[0]);
                result = index < 0 ? -1 : delete_by_indices(menu, f, 1, &index, true);
            } else {
                const auto count = static_cast<int32_t>(a[0]);
                const void* given = out_arg<const void>(a[1]);
                if (count == 0)
                    return 0;
                if (count < 0 || given == nullptr || count > element_count(menu, f))
                    return -1;
                std::vector<int32_t> indices;
                for (int32_t i = 0; i < count; ++i) {
                    // The last form passes an array of int32_t indices whatever the family is,
                    // while the one before it passes an array of the family's own type.
                    const int32_t index = form == 9 ? static_cast<const int32_t*>(given)[i]
                                                    : index_of_value(menu, f, slot_of(f, given, i));
                    // One missing value fails the whole delete, and as removal starts only after
                    // this loop, the menu is still unchanged.
                    if (index < 0)
                        return -1;
                    indices.push_back(index);
                }
                result = delete_by_indices(menu, f, count, indices.data(), true);
            }
            if (result == 0) {
                // The items are rebuilt first, so the choice is then matched against the list as
                // it stands after the delete.
                option_rebuild_items(menu);
                (void)option_sync_selection(menu, true);
            }
            return result;
        }
        }
    }
    if (input_type(menu) != f.type)
        return -1;
    // Within a family the forms come in pairs, by value and by index: 0 and 1 modify, 2 and 3
    // inquire, 4 and 5 retrieve. For 2443 the offset 17 gives 5, a retrieve by index.
    const int32_t form = (operation - OP_INTEGER_ITEM_FIRST) % 6;
    const bool by_index = form % 2 == 1;
    const int32_t index = by_index ? static_cast<int32_t>(a[0]) : index_of_value(menu, f, a[0]);
    if (index < 0)
        return -1;
    if (form < 2)
        return value_modify(menu, f, index, a + 1);
    // The attribute list starts behind the first slot, which names the item.
    return value_inquire(menu, f, index, a + 1, form >= 4);
}

int forward(db_handle target, int32_t operation, void* arguments)
{
    // A menu without the component in question gives a failed operation here, so callers need not
    // test the handle before forwarding.
    return target != DB_HANDLE_ERROR ? _ui_krn_class_do_operation(target, operation, arguments) : -1;
}

bool is_text_operation(int32_t operation)
{
    return std::find(std::begin(s_text_operations), std::end(s_text_operations), operation) !=
           std::end(s_text_operations);
}

// The text shown at a point: that of the popup list while it is open, else
// that of the field; the point and the rectangle answered are carried
// between the OptionMenu's coordinates and the target's.
int display_text(db_handle menu, const ui_attr_slot* a)
{
    const db_handle target = flag(menu, ATTR_SHOWN) ? popup_list_of(menu) : flag(menu, ATTR_EDITABLE) ? input_of(menu)
                                                                                           : list_of(menu);
    if (target == DB_HANDLE_ERROR || a == nullptr)
        return -1;
    // Both origins start at 0, so they hold a defined value even if a position cannot be
    // determined.
    ui_point at_menu{0, 0};
    ui_point at_target{0, 0};
    (void)_ui_component_screen_position(menu, &at_menu.x, &at_menu.y);
    (void)_ui_component_screen_position(target, &at_target.x, &at_target.y);
    ui_point moved{0, 0};
    const auto* point = out_arg<const ui_point>(a[0]);
    // With the menu at 100, 50 and the target at 110, 80, the menu point 15, 40 becomes 5, 10 in
    // the target. The result goes into a local point, so the caller's own is not altered.
    if (point != nullptr)
        moved = {point->x + at_menu.x - at_target.x, point->y + at_menu.y - at_target.y};
    ui_attr_slot passed[] = {point != nullptr ? krn_slot(&moved) : 0, a[1], a[2], a[3]};
    const int result = _ui_krn_class_do_operation(target, OP_GET_DISPLAY_TEXT, passed);
    // The way back uses the opposite difference: with the origins above, a rectangle at 2, 3 is
    // answered as 12, 33. An empty rectangle is left as it is, since it marks no place that could
    // be shifted.
    if (auto* rect = out_arg<ui_rect>(a[1]); result == 0 && rect != nullptr && rect->width > 0 && rect->height > 0) {
        rect->x += at_target.x - at_menu.x;
        rect->y += at_target.y - at_menu.y;
    }
    return result;
}

// After an item modify: the shown choice follows what changed.
void item_modified(db_handle menu, const ui_attr_slot* list)
{
    // Each changed item setting is translated into the array attribute that covers it, and the
    // menu's post-modify step for that array is run as if the whole array had been set. Settings
    // without such a counterpart, such as user data, need no step here.
    for (const ui_attr_slot* at = list; at != nullptr && *at != 0; at += 2) {
        switch (static_cast<int32_t>(*at)) {
        case ATTR_BITMAP:
            (void)option_post_modify(menu, ATTR_ITEM_IMAGE);
            break;
        case ATTR_LABEL:
        case ATTR_LABEL_MSG_ID:
            (void)option_post_modify(menu, ATTR_LABELS);
            break;
        // Sensitivity has no array among those handled here, so it is answered through the step
        // for the selectable names.
        case ATTR_SENSITIVE:
            (void)option_post_modify(menu, ATTR_SELECTABLE_NAMES);
            break;
        case ATTR_HELP_TEXT:
        case ATTR_HELP_TEXT_MSG_ID_VALUE:
            (void)option_post_modify(menu, ATTR_ITEM_HELP_TEXT);
            break;
        case ATTR_FOREGROUND:
            (void)option_post_modify(menu, ATTR_ITEM_FOREGROUNDS);
            break;
        case ATTR_BACKGROUND:
            (void)option_post_modify(menu, ATTR_ITEM_BACKGROUNDS);
            break;
        default:
            break;
        }
    }
}

} // namespace

// Hands out the static table itself, so the caller must neither change nor release it.
const int32_t* operation_list(int32_t* count)
{
    *count = count_of(s_operations);
    return s_operations;
}

// The same terms hold as for operation_list: the table is static and the count comes back through
// the argument.
const ui_krn_op_item_attrs* operation_item_attrs(int32_t* count)
{
    *count = count_of(s_item_attrs);
    return s_item_attrs;
}

// Dispatches in three stages: text operations go to the input field, value operations to
// value_operation, and the rest through the switch to the popup list, the field or the superclass.
// The meaning of the argument slots depends on the operation.
int option_do_operation(db_handle menu, int32_t operation, void* arguments)
{
    auto* a = static_cast<ui_attr_slot*>(arguments);
    if (is_text_operation(operation)) {
        if (!flag(menu, ATTR_EDITABLE)) {
            uimsg_error(UIMSG_APPLICATION, "Attempt to perform operation: %d, on read-only OptionMenu: %s", operation,
                        path(menu));
            return -1;
        }
        const db_handle input = input_of(menu);
        const int result = forward(input, operation, arguments);
        // Passes a change in the field up to the menu. The flag is only raised here, not cleared,
        // and the handle is tested after the operation, before anything is read from it.
        if (db_is_key_handle(input) == 1 && flag(input, ATTR_VALUE_CHANGED))
            (void)_ui_attr_modify_int(menu, ATTR_VALUE_CHANGED, 1);
        // After a key the typed text may no longer match a choice. A result of 0 then clears the
        // selection in all the places that record it, so the menu does not report an item the
        // field no longer shows. The field's own result is still what is returned.
        if (operation == OP_INSERT_KEY && option_match_typed_text(menu) == 0) {
            deselect(menu);
            (void)_ui_attr_modify(menu, ATTR_SELECTED_NAMES, nullptr, 0);
            (void)_ui_attr_modify_str(menu, ATTR_TREE_CURRENT_NODE, "");
        }
        return result;
    }
    // Has to precede the switch, whose default would otherwise pass the value operations on to the
    // superclass.
    if (family_of(operation) >= 0)
        return value_operation(menu, operation, a);
    const db_handle popup = popup_list_of(menu);
    switch (operation) {
    case OP_SET_FONT:
        return forward(input_of(menu), operation, arguments);
    case OP_SHOW_DROP_DOWN:
    case OP_MENU_CLOSE:
        // A menu that is not realized has nothing to open or close, which counts as success.
        if (!is_realized(menu))
            return 0;
        return option_show_popup(menu, operation == OP_SHOW_DROP_DOWN ? 1 : 0, true);
    case OP_GET_POPUP_SCREEN_RECT: {
        // No address to answer to is accepted as a request with nothing to do, whereas a missing
        // popup list below is an error.
        if (a == nullptr || a[0] == 0)
            return 0;
        if (popup == DB_HANDLE_ERROR || db_is_key_handle(popup) != 1)
            return -1;
        ui_attr_slot rect[] = {a[0], 0};
        return _ui_krn_class_do_operation(popup, OP_GET_COMP_SCREEN_RECT, rect);
    }
    // These run on the popup list alone; the menu keeps no record of its own that is updated here
    // after they succeed.
    case OP_ITEM_INQUIRE:
    case OP_ITEM_RETRIEVE:
    case OP_ITEM_INDEX_INQUIRE:
    case OP_ITEM_INDEX_RETRIEVE:
    case OP_MOVE_ITEMS:
    case OP_MOVE_ITEMS_BY_INDEX:
    case 2337: case 2272: case 2347: case 2273: case 2269: case 2282: case 2270: case 2283: case 2271: case 2284:
        return forward(popup, operation, arguments);
    case OP_ITEM_MODIFY_ID:
    case OP_ITEM_INDEX_MODIFY: {
        const int result = forward(popup, operation, arguments);
        // The first slot names the item by name or index, so the attribute entries begin one slot
        // later. After a failed modify the shown choice is left alone.
        if (result == 0 && a != nullptr)
            item_modified(menu, a + 1);
        return result;
    }
    case OP_INSERT_ITEM:
    case OP_INSERT_ITEM_BY_INDEX:
    case OP_INSERT_ITEMS:
    case OP_INSERT_ITEMS_BY_INDEX: {
        // Must be read before the insert, because afterwards it can no longer be told whether
        // these are the first items.
        const int32_t before = name_count(menu);
        const int result = forward(popup, operation, arguments);
        if (result == 0) {
            (void)_ui_selectable_items_from_names(menu, -1, nullptr);
            // The first items in an empty menu give it something to show, so the step for the
            // labels is run once for them.
            if (before == 0)
                (void)option_post_modify(menu, ATTR_LABELS);
        }
        return result;
    }
    case OP_DELETE_ITEM:
    case OP_DELETE_ITEM_BY_INDEX:
    case OP_DELETE_ITEMS:
    case OP_DELETE_ITEMS_BY_INDEX: {
        const int result = forward(popup, operation, arguments);
        if (result == 0) {
            // When the deleted item was the menu's choice, the selected names are emptied before
            // the post-modify step runs, so that step does not work from a name that is gone.
            if (own_choice(menu) < 0)
                (void)_ui_attr_modify(menu, ATTR_SELECTED_NAMES, nullptr, 0);
            (void)option_post_modify(menu, ATTR_SELECTED_NAMES);
            (void)_ui_selectable_items_from_names(menu, -1, nullptr);
            // Completion offers names from the list, so it is refreshed after the selectable items
            // have been derived again.
            refresh_completion(menu);
        }
        return result;
    }
    case OP_REPLAY_ACTION:
        return a != nullptr ? option_replay(menu, arguments) : -1;
    case OP_GET_DISPLAY_TEXT:
        return display_text(menu, a);
    case OP_CONTEXT_MENU_QUERY:
        // No context menu over an open list.
        if (flag(menu, ATTR_SHOWN)) {
            // The answer 0 is written only if the caller gave an address, and the query succeeds
            // either way.
            if (auto* out = a != nullptr ? out_arg<int32_t>(a[0]) : nullptr)
                *out = 0;
            return 0;
        }
        // An editable menu leaves the context menu to its input field; a read-only one behaves
        // like any other component.
        return flag(menu, ATTR_EDITABLE) ? forward(input_of(menu), operation, arguments)
                                         : superclass_operation(menu, operation, arguments);
    case OP_CONTEXT_MENU_NOTICE:
        return flag(menu, ATTR_EDITABLE) ? forward(input_of(menu), operation, arguments)
                                         : superclass_operation(menu, operation, arguments);
    case OP_TAKE_FOCUS_ON_ACTION:
        // For update and trigger the answer is 0 and the operation is complete; every other action
        // gets the superclass's decision.
        if (a != nullptr && (int_arg(a[0]) == UI_ACTION_UPDATE || int_arg(a[0]) == UI_ACTION_TRIGGER)) {
            if (auto* out = out_arg<int32_t>(a[1]))
                *out = 0;
            return 0;
        }
        return superclass_operation(menu, operation, arguments);
    default:
        return superclass_operation(menu, operation, arguments);
    }
}

} // namespace option
