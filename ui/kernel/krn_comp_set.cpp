// Component sets: the registry of sets by id and palette, joining and
// leaving, and the mirrors of callbacks, attribute changes, operations and
// processed actions.
#include "ui/kernel/krn_comp_set.h"

#include "coretools/services/ct_sorted.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_class_db.h"
#include "ui/kernel/krn_commands.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_support.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Keeps the components of a set in step with each other. A registry sorted by set id holds one
// record per palette, and each record lists its members and the attributes mirrored so far. A
// component's set id and palette pick its record, so it has to leave the old record before either
// value changes and join again afterwards. Joining copies the recorded attributes from the first
// member; later attribute changes, callback changes, operations and processed actions are repeated
// on the members. The mirroring loops walk a copy of the member list, because a member's callback
// can change the set.
struct comp_set_entry {
    int32_t set_id;
    ui_comp_set_t* records; // growable, one per palette
};

// Null until the first component joins. Entries and records stay in place after their last member
// has left, so a record can exist with an empty member list.
comp_set_entry* s_registry = nullptr; // growable, ascending by set id

// ---- Attributes that describe a processed action, per class ----

struct action_attrs {
    int32_t action;
    // A row that uses all three places has no end mark, so readers must stop at three as well as
    // at the mark.
    int32_t attributes[3]; // ended early by 599
};

struct class_action_attrs {
    int32_t class_id;
    // Points at one of the static tables below. The closing action 0 is the search's only stop, so
    // a new table must end with it.
    const action_attrs* entries; // ended by the action 0
};

constexpr int32_t END = UI_ATTR_LIST_END;

constexpr action_attrs s_check_button[] = {{UI_ACTION_ACTIVATE, {31, END}}, {0, {}}};
constexpr action_attrs s_drawing_area[] = {
    {UI_ACTION_KEY, {202, END}},
    {UI_ACTION_L_BUTTON_ARM, {138, 202, END}}, {UI_ACTION_L_BUTTON_DISARM, {138, 202, END}},
    {UI_ACTION_L_BUTTON_ACTIVATE, {138, 202, END}}, {UI_ACTION_L_BUTTON_DBL_CLK, {138, 202, END}},
    {UI_ACTION_M_BUTTON_ARM, {138, 202, END}}, {UI_ACTION_M_BUTTON_DISARM, {138, 202, END}},
    {UI_ACTION_M_BUTTON_ACTIVATE, {138, 202, END}}, {UI_ACTION_M_BUTTON_DBL_CLK, {138, 202, END}},
    {UI_ACTION_R_BUTTON_ARM, {138, 202, END}}, {UI_ACTION_R_BUTTON_DISARM, {138, 202, END}},
    {UI_ACTION_R_BUTTON_ACTIVATE, {138, 202, END}}, {UI_ACTION_R_BUTTON_DBL_CLK, {138, 202, END}},
    {UI_ACTION_WHEEL, {138, 202, END}}, {UI_ACTION_MOVE, {138, 202, END}},
    {UI_ACTION_ENTER, {138, 202, END}}, {UI_ACTION_EXIT, {138, 202, END}},
    {0, {}},
};
constexpr action_attrs s_html_window[] = {{UI_ACTION_ACTIVATE, {500, END}}, {0, {}}};
constexpr action_attrs s_input_panel[] = {
    {UI_ACTION_INPUT, {15, END}}, {UI_ACTION_UPDATE, {15, END}}, {UI_ACTION_ACTIVATE, {15, END}}, {0, {}}};
constexpr action_attrs s_list[] = {
    {UI_ACTION_SELECT, {72, END}}, {UI_ACTION_ACTIVATE, {72, END}}, {UI_ACTION_UPDATE, {403, 347, END}},
    {UI_ACTION_KEY, {478, 202, END}}, {UI_ACTION_TRIGGER, {347, END}}, {0, {}},
};
constexpr action_attrs s_naked_window[] = {{UI_ACTION_KEY, {202, END}}, {0, {}}};
constexpr action_attrs s_option_menu[] = {
    {UI_ACTION_SELECT, {72, END}}, {UI_ACTION_ACTIVATE, {15, END}}, {UI_ACTION_INPUT, {15, END}},
    {UI_ACTION_TRIGGER, {347, END}}, {0, {}},
};
constexpr action_attrs s_radio_group[] = {
    {UI_ACTION_SELECT, {72, END}}, {UI_ACTION_R_BUTTON_ARM, {347, END}}, {UI_ACTION_TRIGGER, {347, END}}, {0, {}}};
constexpr action_attrs s_sash[] = {{UI_ACTION_MOVE, {302, END}}, {0, {}}};
// Shared by the scroll bar and the slider; a change here affects both.
constexpr action_attrs s_integer_update[] = {{UI_ACTION_UPDATE, {115, END}}, {0, {}}};
constexpr action_attrs s_tab[] = {{UI_ACTION_SELECT, {72, END}}, {0, {}}};
constexpr action_attrs s_table_kind[] = {
    {UI_ACTION_ARM, {186, END}}, {UI_ACTION_DISARM, {295, END}}, {UI_ACTION_SELECT, {72, END}},
    {UI_ACTION_ACTIVATE, {72, END}}, {UI_ACTION_KEY, {202, END}}, {UI_ACTION_ROW_SELECT, {488, END}},
    {UI_ACTION_COLUMN_SELECT, {442, END}}, {UI_ACTION_R_BUTTON_ARM, {347, END}}, {UI_ACTION_TRIGGER, {347, END}},
    {0, {}},
};
constexpr action_attrs s_text_area[] = {
    {UI_ACTION_ACTIVATE, {15, END}}, {UI_ACTION_INPUT, {15, END}}, {UI_ACTION_LINK, {500, END}}, {0, {}}};
constexpr action_attrs s_thumb_wheel[] = {{UI_ACTION_DISARM, {115, END}}, {UI_ACTION_UPDATE, {115, END}}, {0, {}}};
constexpr action_attrs s_tool_bar[] = {{UI_ACTION_ACTIVATE, {347, END}}, {0, {}}};
// Select and Activate fill all three places and so carry no end mark; the bound of three in
// action_attributes ends their count.
constexpr action_attrs s_tree[] = {
    {UI_ACTION_SELECT, {72, 510, 267}}, {UI_ACTION_ACTIVATE, {72, 510, 267}},
    {UI_ACTION_UPDATE, {346, 267, END}}, {UI_ACTION_TRIGGER, {346, 267, END}},
    {UI_ACTION_EXPAND, {175, END}}, {UI_ACTION_COLLAPSE, {175, END}},
    {UI_ACTION_CELL_SELECT, {232, 233, END}}, {UI_ACTION_CELL_ACTIVATE, {232, 233, END}},
    {UI_ACTION_CELL_INPUT, {236, END}}, {UI_ACTION_KEY, {202, END}},
    {UI_ACTION_R_BUTTON_ARM, {53, 510, END}}, {0, {}},
};

// A class listed here is answered from its table alone. Adding a class therefore also stops its
// get_action_attrs slot from being asked by action_attributes.
constexpr class_action_attrs s_action_attrs[] = {
    {KRN_CLASS_CHECK_BUTTON, s_check_button}, {KRN_CLASS_DRAWING_AREA, s_drawing_area},
    {KRN_CLASS_HTML_WINDOW, s_html_window},   {KRN_CLASS_INPUT_PANEL, s_input_panel},
    {KRN_CLASS_LIST, s_list},                 {KRN_CLASS_NAKED_WINDOW, s_naked_window},
    {KRN_CLASS_OPTION_MENU, s_option_menu},   {KRN_CLASS_RADIO_GROUP, s_radio_group},
    {KRN_CLASS_SASH, s_sash},                 {KRN_CLASS_SCROLL_BAR, s_integer_update},
    {KRN_CLASS_SLIDER, s_integer_update},     {KRN_CLASS_TAB, s_tab},
    {KRN_CLASS_TABLE, s_table_kind},          {KRN_CLASS_TEXT_AREA, s_text_area},
    {KRN_CLASS_THUMB_WHEEL, s_thumb_wheel},   {KRN_CLASS_TOOL_BAR, s_tool_bar},
    {KRN_CLASS_TREE, s_tree},
};

// The attributes that describe the action on the component: its class's
// row of the table, else its class's get_action_attrs slot. Their number.
int32_t action_attributes(db_handle component, int32_t action, const int32_t** attributes)
{
    *attributes = nullptr;
    const int32_t class_id = krn_get_class_id(component);
    for (const class_action_attrs& row : s_action_attrs) {
        if (row.class_id != class_id)
            continue;
        if (action == UI_ACTION_NONE)
            return 0;
        for (const action_attrs* entry = row.entries; entry->action != 0; ++entry) {
            if (entry->action != action)
                continue;
            int32_t count = 0;
            // The list's Update row {403, 347, END} counts 2, while the tree's Select row {72,
            // 510, 267} counts 3 by reaching the bound.
            while (count < 3 && entry->attributes[count] != END)
                ++count;
            *attributes = entry->attributes;
            return count;
        }
        // The class has a table but the action is not in it: the answer is no attributes, without
        // asking the class's slot.
        return 0;
    }
    int32_t count = 0;
    int32_t* from_class = nullptr;
    if (_ui_krn_get_action_attrs(component, action, &count, &from_class) != 0)
        return 0;
    *attributes = from_class;
    // A count that comes without a list is turned into 0, so callers never index a null pointer.
    return from_class != nullptr ? count : 0;
}

// ---- Values in the form the modify slots take ----

struct modify_value {
    // May point at this struct's own real or pointer field, so the struct must stay where it is,
    // and alive, until the modification has been made.
    const void* data;
    int32_t count;
    double real;
    void* pointer;
};

// The component's value of the attribute as a modification takes it; 0, or
// -1 for an attribute of no data type or a value that cannot be read.
int read_modify_value(db_handle component, int32_t attribute, modify_value* value)
{
    int32_t kind = 0;
    if (_ui_krn_attr_type(attribute, &kind) != 0)
        return -1;
    value->count = 0;
    // Tested before the switch because an array's kind carries this extra bit and would match none
    // of the cases. The items are handed on by pointer, not copied, with their number in count.
    if (kind & DB_KIND_ARRAY) {
        void* items = nullptr;
        const int count = _ui_attr_retrieve(component, attribute, &items);
        if (count < 0)
            return -1;
        value->data = items;
        value->count = count;
        return 0;
    }
    switch (kind) {
    case DB_KIND_INT32:
    case DB_KIND_INT1:
    case DB_KIND_INT8:
    case DB_KIND_INT16: {
        // The address of this local would be dead after the return, so db_int_data makes the data
        // pointer from the integer's value.
        int integer = 0;
        if (_ui_attr_retrieve(component, attribute, &integer) < 0)
            return -1;
        value->data = db_int_data(integer);
        return 0;
    }
    case DB_KIND_FLOAT:
        if (_ui_attr_retrieve(component, attribute, &value->real) < 0)
            return -1;
        // A float is passed by address. It lives in the caller's struct and so outlasts this
        // function.
        value->data = &value->real;
        return 0;
    case DB_KIND_ASCII:
    case DB_KIND_WCHAR: {
        void* text = nullptr;
        if (_ui_attr_retrieve(component, attribute, &text) < 0)
            return -1;
        // Text is passed as the text pointer itself, one level less than the data pointer kind
        // below.
        value->data = text;
        return 0;
    }
    case DB_KIND_VOID:
        if (_ui_attr_retrieve(component, attribute, &value->pointer) < 0)
            return -1;
        // Passed as the address of the pointer, which is the form _ui_comp_set_attr_modify expects
        // when it compares a new palette with the old one.
        value->data = &value->pointer;
        return 0;
    default:
        return -1;
    }
}

// The data pointer the key holds, null when it holds none.
// The pointer or integer the key holds, in one look-up; null or 0 when it
// holds none.
void* held_pointer(db_handle key, int32_t attribute)
{
    // The double gives the read room and alignment for an eight-byte value even where pointers are
    // smaller, and the braces clear the address first.
    union {
        void* address;
        double real;
    } value{};
    return db_read_value(key, attribute, &value) != 0 ? value.address : nullptr;
}

int32_t held_integer(db_handle key, int32_t attribute)
{
    // Wider than the integer on purpose: the read gets space for a double or a pointer, although
    // just the integer is used.
    union {
        int32_t integer;
        double real;
        void* address;
    } value{};
    return db_read_value(key, attribute, &value) != 0 ? value.integer : 0;
}

// The component's own palette goes before its device's. A new member gets the answer stored on it
// when it joins, so it keeps finding the same record even if the device's palette changes later.
void* set_palette_of(db_handle component)
{
    void* own = held_pointer(component, UI_ATTR_PALETTE_ID);
    return own != nullptr ? own : held_pointer(krn_get_device(component), UI_ATTR_PALETTE_ID);
}

// ---- The registry ----

int32_t insertion_index(int32_t set_id)
{
    // Finds the first place whose id is not below the wanted one. With ids 10, 20, 40 and 30
    // wanted, the probe at 1 sees 20 and moves low to 2, the probe at 2 sees 40 and moves high to
    // 2, and the answer is 2. Inserting there keeps the ascending order that the binary searches
    // rely on.
    int32_t low = 0;
    int32_t high = xar_count(&s_registry);
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (s_registry[middle].set_id < set_id)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Palettes are compared by address, and null is a key like any other. The result points into a
// growable array, so it must not be kept across the adding of a record.
ui_comp_set_t* record_in(comp_set_entry& entry, void* palette)
{
    const int32_t count = xar_count(&entry.records);
    for (int32_t i = 0; i < count; ++i) {
        if (entry.records[i].palette == palette)
            return &entry.records[i];
    }
    return nullptr;
}

// The palette is looked up only for a component in a set (most are in
// none, and every callback asks).
ui_comp_set_t* record_of(db_handle component, int32_t* set_id)
{
    *set_id = held_integer(component, UI_ATTR_COMP_SET_ID);
    // A null result has two meanings that callers tell apart by the id: with 0 the component is in
    // no set, otherwise its record does not exist.
    return *set_id != 0 ? _ui_component_set_find_record(*set_id, set_palette_of(component)) : nullptr;
}

// Asks the class and not the component, so a component that has not been given a set id yet still
// qualifies for its first one.
int class_holds_set_id(db_handle component)
{
    const int32_t class_id = krn_get_class_id(component);
    return class_id >= 0 && _ui_krn_class_id_has_attr(class_id, UI_ATTR_COMP_SET_ID) == 1;
}

// Applies act to every member (but skip) of the component's set; -1 after
// a report under caller when the set has no members.
template <typename Act>
int for_members(const char* caller, db_handle component, db_handle skip, Act act)
{
    int32_t set_id = 0;
    const ui_comp_set_t* record = record_of(component, &set_id);
    if (set_id == 0)
        return 0;
    if (record == nullptr || record->members == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to get component set ID list", caller);
        return -1;
    }
    // A member's callback may change the set: walk a copy.
    int32_t* members = static_cast<int32_t*>(xar_cpy(&record->members, nullptr));
    for (int32_t i = 0; i < xar_count(&members); ++i) {
        // Callers pass DB_HANDLE_ERROR to leave nobody out, and then the asking component gets the
        // change through this loop too. A member that leaves during the walk is still reached,
        // since the copy keeps its handle.
        if (static_cast<db_handle>(members[i]) != skip)
            act(static_cast<db_handle>(members[i]));
    }
    xar_free(&members);
    return 0;
}

} // namespace

int32_t _ui_component_set_id(db_handle component, void** palette)
{
    // The palette is filled in even when the set id turns out to be 0.
    if (palette != nullptr)
        *palette = set_palette_of(component);
    return held_integer(component, UI_ATTR_COMP_SET_ID);
}

// On a miss the index is the last place probed, or 0 for an empty registry, and not the place to
// insert at. With ids 10, 20, 40 and 50 wanted, the probes are 1 and 2, so the index is 2 while 50
// belongs at 3.
int _ui_component_set_find_index(int32_t set_id, int32_t* index)
{
    int32_t low = 0;
    int32_t high = xar_count(&s_registry) - 1;
    int32_t middle = 0;
    while (low <= high) {
        middle = low + (high - low) / 2;
        if (s_registry[middle].set_id == set_id) {
            *index = middle;
            return 1;
        }
        if (s_registry[middle].set_id < set_id)
            low = middle + 1;
        else
            high = middle - 1;
    }
    *index = middle;
    return 0;
}

// The record is returned in place, so adding a set or a palette record can move it. Look it up
// again after running anything that might do so.
ui_comp_set_t* _ui_component_set_find_record(int32_t set_id, void* palette)
{
    int32_t index = 0;
    if (!_ui_component_set_find_index(set_id, &index))
        return nullptr;
    return record_in(s_registry[index], palette);
}

// Returns the live member list, not a copy. Null stands both for a missing record and for one that
// has had no member yet.
int32_t* _ui_component_set_members(int32_t set_id, void* palette)
{
    ui_comp_set_t* record = _ui_component_set_find_record(set_id, palette);
    return record != nullptr ? record->members : nullptr;
}

// Walks the live list with the count read afresh each time, unlike the mirrors, so the function
// must leave the membership alone. It ends the walk by returning 0 and reports through its third
// argument, one variable that is shared by the calls and starts at 0.
int _ui_component_set_for_each_member(int32_t set_id, void* palette, KrnSetMemberFn* function, intptr_t data)
{
    const ui_comp_set_t* record = _ui_component_set_find_record(set_id, palette);
    if (record == nullptr || record->members == nullptr)
        return -1;
    int32_t result = 0;
    for (int32_t i = 0; i < xar_count(&record->members); ++i) {
        if (function(static_cast<db_handle>(record->members[i]), data, &result) == 0)
            break;
    }
    return result;
}

// The set id must already be stored on the component, because the record is chosen by what the
// component holds.
int _ui_component_set_add_component(db_handle component)
{
    void* palette = nullptr;
    const int32_t set_id = _ui_component_set_id(component, &palette);
    if (set_id == 0)
        return 0;
    int32_t index = 0;
    if (!_ui_component_set_find_index(set_id, &index)) {
        // The index from the failed search may be one short of the right place, so it is worked
        // out again.
        index = insertion_index(set_id);
        const comp_set_entry entry = {set_id, nullptr};
        // The first set ever creates an empty array, which gives the insertion its element size.
        if (s_registry == nullptr)
            s_registry = static_cast<comp_set_entry*>(xar_alloc(0, sizeof(comp_set_entry), 8));
        xar_insert(&s_registry, index, 1, &entry);
    }
    // Taken after the insertion, which may have moved the registry; an earlier reference could
    // point at the old storage.
    comp_set_entry& entry = s_registry[index];
    ui_comp_set_t* record = record_in(entry, palette);
    if (record == nullptr) {
        // A new palette under this set id starts with no members and no mirrored attributes, so
        // its first member has nothing to take over.
        const ui_comp_set_t fresh = {palette, nullptr, nullptr};
        record = static_cast<ui_comp_set_t*>(xar_alloc_or_append(&entry.records, 1, sizeof(ui_comp_set_t), 4, &fresh));
    }
    const auto member = static_cast<int32_t>(component);
    for (int32_t i = 0; i < xar_count(&record->members); ++i) {
        // Already a member: joining again adds no second entry and copies no attributes.
        if (record->members[i] == member)
            return 0;
    }
    xar_alloc_or_append(&record->members, 1, sizeof(int32_t), 8, &member);
    // The newcomer was appended last, so with two or more members the first is an earlier one and
    // can serve as the source. A lone member has nobody to copy from.
    if (xar_count(&record->members) > 1 && xar_count(&record->attributes) > 0) {
        // Copy the list: applying it may mirror into the record.
        int32_t* attributes = static_cast<int32_t*>(xar_cpy(&record->attributes, nullptr));
        // The copying loop stops at the end mark and not at a count, so the mark is added to the
        // copied list; the record's own list stays without it.
        xar_append(&attributes, 1, &END);
        (void)_ui_component_set_copy_attrs(component, static_cast<db_handle>(record->members[0]), attributes);
        xar_free(&attributes);
    }
    (void)_ui_attr_modify_ptr(component, UI_ATTR_PALETTE_ID, palette);
    return 0;
}

// Finds the record by the set id and palette the component holds now, so it must run before either
// is overwritten. Neither attribute is cleared here.
int _ui_component_set_remove_component(db_handle component)
{
    int32_t set_id = 0;
    ui_comp_set_t* record = record_of(component, &set_id);
    if (set_id == 0 || record == nullptr || record->members == nullptr)
        return 0;
    const auto member = static_cast<int32_t>(component);
    for (int32_t i = 0; i < xar_count(&record->members); ++i) {
        if (record->members[i] == member) {
            xar_remove(&record->members, i, 1, nullptr);
            // One removal is enough, since joining refuses a second entry for the same component.
            break;
        }
    }
    return 0;
}

int _ui_component_set_copy_attrs(db_handle member, db_handle source, const int32_t* attributes)
{
    // A null list is accepted; then just the actions are copied.
    for (const int32_t* attribute = attributes; attribute != nullptr && *attribute != END; ++attribute) {
        modify_value value{};
        // An attribute that cannot be read from the source is passed over, and the rest are still
        // copied.
        if (read_modify_value(source, *attribute, &value) != 0)
            continue;
        (void)_ui_krn_class_modify(member, *attribute, value.data, value.count);
    }
    (void)_ui_krn_copy_actions(member, source);
    return 0;
}

int _ui_comp_set_attr_modify(db_handle component, int32_t attribute, const void* value, int32_t count)
{
    // Components whose class has no set id, and private sub-components, take no part in mirroring.
    if (!class_holds_set_id(component) || _ui_krn_is_sub_component(component) != 0)
        return 0;
    void* palette = nullptr;
    const int32_t set_id = _ui_component_set_id(component, &palette);
    if (attribute == UI_ATTR_COMP_SET_ID) {
        // The new set id travels in the pointer value itself, not behind it.
        if (static_cast<int32_t>(reinterpret_cast<intptr_t>(value)) == set_id)
            return 0;
        // Leaving comes before the write because the old id is needed to find the old record, and
        // joining comes after because it reads the new one. Going from 7 to 0 leaves set 7, stores
        // 0, and the join then returns at once.
        if (set_id != 0)
            (void)_ui_component_set_remove_component(component);
        (void)_ui_attr_modify(component, attribute, value, count);
        (void)_ui_component_set_add_component(component);
        return 0;
    }
    if (set_id == 0)
        return 0;
    if (attribute == UI_ATTR_PALETTE_ID) {
        // Here the value is the address of a palette pointer. It is compared with the palette in
        // effect, which may be the device's. A real change leaves, writes and joins again in that
        // order, since the palette is half of the record's key.
        if (value != nullptr && *static_cast<void* const*>(value) == palette)
            return 0;
        (void)_ui_component_set_remove_component(component);
        (void)_ui_attr_modify(component, attribute, value, count);
        (void)_ui_component_set_add_component(component);
        return 0;
    }
    // From here on the change is mirrored. The attribute is noted in the record before the members
    // are changed, so components that join later get it copied.
    ui_comp_set_t* record = _ui_component_set_find_record(set_id, palette);
    if (record == nullptr || record->members == nullptr)
        return 0;
    (void)xar_int_set_add(&record->attributes, attribute);
    int32_t* members = static_cast<int32_t*>(xar_cpy(&record->members, nullptr));
    // The component is in this list as well, so it receives its own change here. The 1 returned
    // below marks this path alone; the set id and palette cases above write the attribute and
    // still return 0.
    for (int32_t i = 0; i < xar_count(&members); ++i)
        (void)_ui_krn_class_modify(static_cast<db_handle>(members[i]), attribute, value, count);
    xar_free(&members);
    return 1;
}

int _ui_component_set_add_action(db_handle component, int32_t action, KrnActionCallbackFn* function, intptr_t data,
                                 intptr_t extra)
{
    // The result only says whether the set had members; what each member returned is dropped. The
    // captures by reference hold because the walk finishes before this function returns.
    return for_members("_ui_component_set_add_action", component, DB_HANDLE_ERROR, [&](db_handle member) {
        (void)_ui_krn_class_add_action(member, action, function, data, extra);
    });
}

int _ui_component_set_set_action(db_handle component, int32_t action, KrnActionCallbackFn* function, intptr_t data,
                                 intptr_t extra)
{
    return for_members("_ui_component_set_set_action", component, DB_HANDLE_ERROR, [&](db_handle member) {
        (void)_ui_krn_class_set_action(member, action, function, data, extra);
    });
}

int _ui_component_set_remove_action(db_handle component, int32_t action, KrnActionCallbackFn* function)
{
    return for_members("_ui_component_set_remove_action", component, DB_HANDLE_ERROR, [&](db_handle member) {
        (void)_ui_krn_class_remove_action(member, action, function);
    });
}

int krn_component_set_remove_action_from_others(db_handle component, int32_t action, KrnActionCallbackFn* function)
{
    // Leaves the asking component's own callback in place. A report carries the same name as the
    // full removal above, so the text does not tell which of the two was called.
    return for_members("_ui_component_set_remove_action", component, component, [&](db_handle member) {
        (void)_ui_krn_class_remove_action(member, action, function);
    });
}

int _ui_component_set_do_operation(db_handle component, int32_t operation, void* arguments)
{
    int32_t set_id = 0;
    const ui_comp_set_t* record = record_of(component, &set_id);
    // Operations that are not mirrored end here with 0, and so does a missing member list, which
    // the callback mirrors report as an error instead.
    if (set_id == 0 || record == nullptr || record->members == nullptr || !_ui_krn_operation_is_mirrored(operation))
        return 0;
    int32_t* members = static_cast<int32_t*>(xar_cpy(&record->members, nullptr));
    int result = 0;
    for (int32_t i = 0; i < xar_count(&members); ++i) {
        const auto member = static_cast<db_handle>(members[i]);
        // The asking component is left out. The other members get the same arguments in turn, and
        // the last one's result is returned, or 0 when there is no other member.
        if (member != component)
            result = _ui_krn_class_do_voperation(member, operation, arguments);
    }
    xar_free(&members);
    return result;
}

int _ui_component_set_pre_callback(db_handle component, int32_t action)
{
    int32_t set_id = 0;
    ui_comp_set_t* record = record_of(component, &set_id);
    if (set_id == 0)
        return 0;
    const int32_t* attributes = nullptr;
    const int32_t count = action_attributes(component, action, &attributes);
    // An action with no describing attributes ends here, before the member list is checked, so the
    // other members get no pre-callback for it.
    if (count == 0)
        return 0;
    if (record == nullptr || record->members == nullptr)
        return -1;
    // A member's pre-callback may grow the registry and move the record.
    void* const palette = record->palette;
    int32_t* members = static_cast<int32_t*>(xar_cpy(&record->members, nullptr));
    for (int32_t a = 0; a < count; ++a) {
        const int32_t attribute = attributes[a];
        // Looked up again for each attribute, using the saved palette, because the callbacks of
        // the round before may have moved the record. If it is gone, noting the attribute is
        // skipped and the walk goes on.
        if (ui_comp_set_t* current = _ui_component_set_find_record(set_id, palette); current != nullptr)
            (void)xar_int_set_add(&current->attributes, attribute);
        modify_value value{};
        // The value is read anew for each attribute. The end mark can only come from a class's own
        // list, since the table counts stop before it.
        const bool readable = attribute != END && read_modify_value(component, attribute, &value) == 0;
        for (int32_t i = 0; i < xar_count(&members); ++i) {
            const auto member = static_cast<db_handle>(members[i]);
            if (member == component)
                continue;
            // The member is given the new value before its pre-callback runs, so the callback sees
            // it. An unreadable value skips the change but not the callback. The callback sits
            // inside the attribute loop: a tree's Select with three attributes and two other
            // members makes six calls.
            if (readable)
                (void)_ui_krn_class_modify(member, attribute, value.data, value.count);
            (void)_ui_krn_pre_callback(member, action);
        }
    }
    xar_free(&members);
    return 0;
}

int _ui_component_set_post_callback(db_handle component, int32_t action, int32_t value)
{
    int32_t set_id = 0;
    const ui_comp_set_t* record = record_of(component, &set_id);
    // Unlike the pre-callback mirror, this does not ask which attributes describe the action, so
    // the other members are called for an action without any too.
    if (set_id == 0)
        return 0;
    // Returns -1 without a report, so telling anyone is left to the caller.
    if (record == nullptr || record->members == nullptr)
        return -1;
    int32_t* members = static_cast<int32_t*>(xar_cpy(&record->members, nullptr));
    for (int32_t i = 0; i < xar_count(&members); ++i) {
        const auto member = static_cast<db_handle>(members[i]);
        if (member != component)
            (void)_ui_krn_post_callback(member, action, value);
    }
    xar_free(&members);
    return 0;
}

db_handle _ui_component_set_probe(db_handle component)
{
    void* palette = nullptr;
    const int32_t set_id = _ui_component_set_id(component, &palette);
    if (set_id != 0)
        (void)_ui_component_set_members(set_id, palette);
    return component;
}
