// This module implements what a List writes to a trail after the line head
// of each action it records itself, and how a played line sets it again:
// the selection (all of it after Ctrl+A), the entered item with its check
// state, the entered, dragged and dropped entries as an item name or, for a
// group heading, an empty item and the group's name, the group expanded or
// collapsed, and the link followed. Positions, keys and the actions the
// List leaves to others go to the shared members of the trail family and
// to the superclass.
#include <cstdint>
#include <string>

#include "ui/components/lists/internal/list_internal.h"
#include "ui/components/lists/list.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/platform/plat_drag.h"
#include "ui/trails/trl_codec.h"
#include "ui/trails/trl_family.h"
#include "ui/trails/trl_output.h"
#include "zarevud/rtlcore/memmgr.h"

namespace list {

namespace {

constexpr int32_t SAME_LINE = -1; // the next value follows on the same line

KrnActionFn*& superclass_writer()
{
    static KrnActionFn* slot = nullptr;
    return slot;
}

KrnReadTrailFn*& superclass_reader()
{
    static KrnReadTrailFn* slot = nullptr;
    return slot;
}

int write_text(const std::string& text, int32_t end)
{
    return _ui_trail_write_value_by_type(0, text.c_str(), UI_TRL_STRING, 0, end);
}

int write_int(int32_t value, int32_t end)
{
    return _ui_trail_write_value_by_type(0, reinterpret_cast<const void*>(static_cast<intptr_t>(value)), UI_TRL_INT, 0,
                                         end);
}

// A value at *cursor, or on the following line when the line has ended.
bool read_text(const char16_t** cursor, std::string* text)
{
    char* value = nullptr;
    if (_ui_trail_read_value_by_type(&value, cursor, UI_TRL_STRING) != 1)
        return false;
    *text = value != nullptr ? value : "";
    freemem(value);
    return true;
}

bool read_int(const char16_t** cursor, int32_t* value)
{
    return _ui_trail_read_value_by_type(value, cursor, UI_TRL_INT) == 1;
}

// The line the values come from: the data itself, or the following line
// when the data is missing, empty or only the continuation mark.
const char16_t* values_line(const char16_t* data)
{
    if (data != nullptr && *data != 0 && *data != u'\\')
        return data;
    return _ui_trail_next_source_line();
}

std::string text_at(db_handle list, int32_t attribute, int32_t index)
{
    const char* const* names = nullptr;
    const int32_t count = texts_of(list, attribute, &names);
    return index >= 0 && index < count && names[index] != nullptr ? names[index] : "";
}

// The entry a reference names: the item's name (empty for a group) and the
// group's name (empty for an item).
struct entry_names {
    std::string item;
    std::string group;
};

entry_names names_of_entry(db_handle list, int32_t entry)
{
    if (entry == NO_ENTRY)
        return {};
    if (is_group_reference(entry))
        return {"", text_at(list, ATTR_GROUP_NAMES, group_of_reference(entry))};
    return {text_at(list, ATTR_NAMES, entry), ""};
}

// The item's name and, for a group heading, the group's behind it.
int write_entry(db_handle list, int32_t index_attribute, int32_t end)
{
    const entry_names names = names_of_entry(list, int_of(list, index_attribute));
    if (names.group.empty())
        return write_text(names.item, end);
    return write_text(names.item, SAME_LINE) == 0 ? write_text(names.group, end) : -1;
}

int32_t check_state(db_handle list, int32_t item)
{
    const int32_t* states = nullptr;
    const int32_t count = ints_of(list, ATTR_ITEM_STATES, &states);
    return item >= 0 && item < count ? states[item] : 0;
}

// Update: the entered item (written also when empty) and the check state
// of that item, or of the first selectable one when none is entered.
int write_item_state(db_handle list)
{
    const std::string entered = names_of_entry(list, int_of(list, ATTR_LAST_ENTERED_ITEM_ID)).item;
    std::string stated = entered;
    if (stated.empty()) {
        stated = text_at(list, ATTR_SELECTABLE_NAMES, 0);
        if (stated.empty())
            stated = text_at(list, ATTR_NAMES, 0);
    }
    if (write_text(entered, SAME_LINE) != 0)
        return -1;
    const int32_t item = list_index_of_name(list, ATTR_NAMES, stated.c_str());
    if (item == NO_ENTRY)
        return uitrl::_ui_trail_end_line();
    return write_int(check_state(list, item), uitrl::TRL_END_LINE);
}

// The rectangle of the item a drop or drag-over names, or of its group's
// heading: false when it has none.
bool entry_rectangle(db_handle list, ui_rect* rectangle)
{
    const int32_t entry = int_of(list, ATTR_DROP_ITEM_INDEX);
    if (entry == NO_ENTRY)
        return false;
    *rectangle = {};
    const bool group = is_group_reference(entry);
    const int32_t index = group ? group_of_reference(entry) : entry;
    if (index >= (group ? group_count(list) : item_count(list)))
        return false;
    return list_inquire_entry_attr(list, group ? GROUP_ARRAYS : ITEM_ARRAYS, index, ATTR_RECTANGLE, rectangle) &&
           (rectangle->width > 0 || rectangle->height > 0);
}

int write_drop_entry(db_handle list, bool drop)
{
    ui_rect rectangle{};
    const ui_rect* relative = entry_rectangle(list, &rectangle) ? &rectangle : nullptr;
    const int written = drop ? uitrl::_ui_trl_put_drop_position(list, relative, uitrl::TRL_CONTINUE)
                             : uitrl::_ui_trl_put_drag_over_position(list, relative, uitrl::TRL_CONTINUE);
    if (written != 0)
        return -1;
    return write_entry(list, ATTR_DROP_ITEM_INDEX, uitrl::TRL_END_LINE);
}

int write_selection(db_handle list)
{
    const int result = uitrl::_ui_trl_put_group_selected_names(list);
    // Ctrl+A is written once: a later selection by other means is its own.
    (void)_ui_attr_modify_int(list, ATTR_LAST_KEY_PRESSED, 0);
    return result;
}

int write_link(db_handle list)
{
    if (write_entry(list, ATTR_LAST_ENTERED_ITEM_ID, uitrl::TRL_CONTINUE) != 0)
        return -1;
    const char* link = text_or_null(list, ATTR_LINK);
    return write_text(link != nullptr ? link : "", uitrl::TRL_END_LINE);
}

// ---- Readers ----

// An entry: the item name and, when it is empty and more text follows,
// the group's name; set through the List's modify (in tutorial mode the
// item is replayed).
int read_entry(db_handle list, int32_t action, int32_t item_attribute, int32_t index_attribute, int32_t group_attribute,
               const char16_t** cursor, const ui_point* position)
{
    return uitrl::_ui_trail_get_group_item(list, action, item_attribute, index_attribute, group_attribute, cursor,
                                           position);
}

int read_entered(db_handle list, int32_t action, const char16_t* data)
{
    const char16_t* cursor = values_line(data);
    if (cursor == nullptr)
        return -1;
    return read_entry(list, action, ATTR_LAST_ENTERED_ITEM, ATTR_LAST_ENTERED_ITEM_ID, ATTR_LAST_ENTERED_GROUP, &cursor,
                      nullptr);
}

int read_drag(db_handle list, int32_t action, const char16_t* data)
{
    const char16_t* cursor = values_line(data);
    if (cursor == nullptr)
        return -1;
    const int result =
        read_entry(list, action, ATTR_DRAG_ITEM, ATTR_DRAG_ITEM_INDEX, ATTR_DRAG_GROUP, &cursor, nullptr);
    if (result == 0 && _ui_krn_trail_tutorial_mode() == 0)
        (void)uiplat::_ui_dnd_set_drag_component(list);
    return result;
}

// Drop, DragEnter, DragOver, DragLeave: the position record (when the line
// holds none, the entry stands alone), then the entry; a drop must be of a
// type the List takes.
int read_drop_entry(db_handle list, int32_t action, const char16_t* data, bool drop)
{
    const char16_t* cursor = values_line(data);
    if (cursor == nullptr)
        return -1;
    const char16_t* start = cursor;
    uitrl::trl_drop_record record;
    const int position = drop ? uitrl::_ui_trl_get_drop_position(list, &cursor, &record)
                              : uitrl::_ui_trl_get_drag_over_position(list, &cursor, &record);
    if (position != 0)
        cursor = start;
    if (cursor == nullptr)
        return -1;
    const ui_point* at = position == 0 && record.has_item != 0 ? &record.item : nullptr;
    const int result = read_entry(list, action, ATTR_DROP_ITEM, ATTR_DROP_ITEM_INDEX, ATTR_DROP_GROUP, &cursor, at);
    if (result != 0)
        return result;
    if (drop && position == 0 && uiplat::_ui_dnd_accepts_drag(list) == 0)
        return -1;
    if (drop)
        (void)_ui_krn_display_component(list);
    return 0;
}

// An item attribute through the List's item inquire by name (which
// reports an unknown name): fallback where the List does not answer.
int32_t item_flag(db_handle list, const std::string& name, int32_t attribute, int32_t fallback, bool* known)
{
    int32_t value = fallback;
    const ui_attr_slot slots[] = {reinterpret_cast<intptr_t>(name.c_str()), attribute,
                                  reinterpret_cast<intptr_t>(&value), 0};
    *known = _ui_krn_class_do_operation(list, OP_ITEM_INQUIRE, const_cast<ui_attr_slot*>(slots)) == 0;
    return value;
}

// Update: the item (which must be there to be read) and its check state;
// a named item must show an enabled box.
int read_item_state(db_handle list, int32_t action, const char16_t* data)
{
    const char16_t* cursor = values_line(data);
    std::string name;
    int32_t value = 0;
    if (cursor == nullptr || !read_text(&cursor, &name) || !read_int(&cursor, &value))
        return -1;
    if (_ui_krn_trail_tutorial_mode() != 0) {
        const ui_attr_slot slots[] = {action, reinterpret_cast<intptr_t>(name.c_str()), value, 0};
        return _ui_krn_class_do_operation(list, OP_REPLAY_ACTION, const_cast<ui_attr_slot*>(slots)) == -1 ? -1 : 0;
    }
    const int32_t item = name.empty() ? NO_ENTRY : list_index_of_name(list, ATTR_NAMES, name.c_str());
    if (list_modify(list, ATTR_LAST_ENTERED_ITEM_ID, reinterpret_cast<const void*>(static_cast<intptr_t>(item)), 1) !=
        0)
        return -1;
    if (name.empty())
        return 0;
    bool known = false;
    const char* why = nullptr;
    if (item_flag(list, name, ATTR_CHECK_SENSITIVE, 1, &known) == 0)
        why = "(insensitive)";
    else if (known && item_flag(list, name, ATTR_CHECK_VISIBLE, 1, &known) == 0)
        why = "(invisible)";
    if (!known)
        return -1;
    if (why != nullptr) {
        uimsg_error(UIMSG_USER, "Item '%s' of component %s is not available %s", name.c_str(), path(list), why);
        return -1;
    }
    const ui_attr_slot slots[] = {item, ATTR_SET, value, 0};
    return _ui_krn_class_do_operation(list, OP_ITEM_INDEX_MODIFY, const_cast<ui_attr_slot*>(slots));
}

// Expand, Collapse: the group entered, expanded or collapsed; an empty
// name does it to every group.
int read_expansion(db_handle list, int32_t action, const char16_t* data)
{
    const char16_t* cursor = values_line(data);
    std::string group;
    if (cursor == nullptr || !read_text(&cursor, &group))
        return -1;
    if (_ui_krn_modify(list, ATTR_LAST_ENTERED_GROUP, group.c_str()) != 0)
        return -1;
    const intptr_t expanded = action == UI_ACTION_EXPAND ? 1 : 0;
    if (group.empty()) {
        const ui_attr_slot slots[] = {-1, ATTR_EXPANDED, expanded, 0};
        return _ui_krn_class_do_operation(list, OP_GROUP_INDEX_MODIFY, const_cast<ui_attr_slot*>(slots));
    }
    const ui_attr_slot slots[] = {reinterpret_cast<intptr_t>(group.c_str()), ATTR_EXPANDED, expanded, 0};
    return _ui_krn_class_do_operation(list, OP_GROUP_MODIFY, const_cast<ui_attr_slot*>(slots));
}

// Link: the entry (a heading's group follows an empty item on the same
// line), then on the next line the link followed.
int read_link(db_handle list, int32_t action, const char16_t* data)
{
    const char16_t* cursor = values_line(data);
    if (cursor == nullptr)
        return -1;
    const int result = read_entry(list, action, ATTR_LAST_ENTERED_ITEM, ATTR_LAST_ENTERED_ITEM_ID,
                                  ATTR_LAST_ENTERED_GROUP, &cursor, nullptr);
    if (result != 0)
        return result;
    std::string link;
    if (!read_text(&cursor, &link))
        return -1;
    return _ui_krn_modify(list, ATTR_LINK, link.c_str());
}

} // namespace

int list_write_trail_data(db_handle list, int32_t action)
{
    switch (action) {
    case UI_ACTION_SELECT:
        return write_selection(list);
    case UI_ACTION_UPDATE:
        return write_item_state(list);
    case UI_ACTION_R_BUTTON_ARM:
    case UI_ACTION_TRIGGER:
        return write_entry(list, ATTR_LAST_ENTERED_ITEM_ID, uitrl::TRL_END_LINE);
    case UI_ACTION_DRAG:
        return write_entry(list, ATTR_DRAG_ITEM_INDEX, uitrl::TRL_END_LINE);
    case UI_ACTION_DROP:
    case UI_ACTION_DRAG_ENTER:
        return write_drop_entry(list, true);
    case UI_ACTION_DRAG_OVER:
    case UI_ACTION_DRAG_LEAVE:
        return write_drop_entry(list, false);
    case UI_ACTION_EXPAND:
    case UI_ACTION_COLLAPSE:
        return write_text(names_of_entry(list, int_of(list, ATTR_LAST_ENTERED_ITEM_ID)).group, uitrl::TRL_END_LINE);
    case UI_ACTION_LINK:
        return write_link(list);
    default:
        return superclass_writer() != nullptr ? superclass_writer()(list, action) : -1;
    }
}

int list_read_trail_data(db_handle list, int32_t action, const char16_t* data)
{
    switch (action) {
    case UI_ACTION_SELECT:
        return uitrl::_ui_trl_get_group_selected_names(list, action, data);
    case UI_ACTION_UPDATE:
        return read_item_state(list, action, data);
    case UI_ACTION_R_BUTTON_ARM:
    case UI_ACTION_TRIGGER:
        return read_entered(list, action, data);
    case UI_ACTION_DRAG:
        return read_drag(list, action, data);
    case UI_ACTION_DROP:
    case UI_ACTION_DRAG_ENTER:
        return read_drop_entry(list, action, data, true);
    case UI_ACTION_DRAG_OVER:
    case UI_ACTION_DRAG_LEAVE:
        return read_drop_entry(list, action, data, false);
    case UI_ACTION_EXPAND:
    case UI_ACTION_COLLAPSE:
        return read_expansion(list, action, data);
    case UI_ACTION_LINK:
        return read_link(list, action, data);
    default:
        return superclass_reader() != nullptr ? superclass_reader()(list, action, data) : -1;
    }
}

void list_take_trail_slots(ui_krn_inst_methods* methods)
{
    superclass_writer() = methods->write_trail_data;
    superclass_reader() = methods->read_trail_data;
    methods->write_trail_data = list_write_trail_data;
    methods->read_trail_data = list_read_trail_data;
}

} // namespace list
