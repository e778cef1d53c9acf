// This module implements the members of the trail reader and writer family
// that carry a component's value: texts, numbers, check states, the
// pointer over a drawing surface, an item's state, a group's expansion, a
// link, and the closing of a menu.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_modify.h"
#include "ui/trails/internal/trl_family_internal.h"
#include "ui/trails/trl_codec.h"
#include "ui/trails/trl_family.h"

namespace uitrl {

namespace {

// The fixed int32_t base lets these ids stand next to intptr_t values in the argument lists of
// trl_operation without a narrowing error.
enum : int32_t {
    ATTR_EXPANDED = 4,
    ATTR_SET = 31,
    ATTR_THREE_STATE = 50,
    ATTR_CURSOR_POS = 138,
    ATTR_CHECK_VISIBLE = 173,
    ATTR_DOUBLE = 252,
    ATTR_INPUT_TYPE = 259,
    ATTR_PASSWORD = 269,
    ATTR_LAST_ENTERED_GROUP = 371,
    ATTR_CHECK_SENSITIVE = 544,
};

enum : int32_t {
    OP_MENU_POPUP = 2024,
    OP_MENU_CLOSE = 2025,
    OP_ITEM_MODIFY = 2201,
    OP_GROUP_MODIFY = 2269,
    OP_GROUP_INDEX_MODIFY = 2282,
};

// Values of ATTR_INPUT_TYPE. Reading a number accepts just these two, while writing one tests for
// the double type alone.
constexpr int32_t kInputInteger = 2;
constexpr int32_t kInputDouble = 3;

// Folds a replay result into the readers' convention: -1 stays a failure, and every other value,
// positive ones included, becomes 0.
int replayed(int result)
{
    return result == -1 ? -1 : 0;
}

// The attribute a text kind keeps its value in: the rich value while it
// shows rich text.
int32_t value_attribute(db_handle component)
{
    // Both tests are needed: a component can have the rich text flag set and yet lack the rich
    // value, and then the plain value is used.
    return trl_int(component, TRL_ATTR_RICH_TEXT, 0) != 0 && _ui_krn_has_attr(component, TRL_ATTR_RICH_VALUE) != 0
               ? TRL_ATTR_RICH_VALUE
               : TRL_ATTR_VALUE;
}

// The item an Update line without a name stands for: the first selectable
// one, the item its writer took the state from.
std::string first_item(db_handle component)
{
    // Falls back to the full list of names when none is selectable. An empty result means there is
    // no item at all, and callers must test for it before addressing an item.
    std::vector<std::string> names = trl_texts(component, TRL_ATTR_SELECTABLE_NAMES);
    if (names.empty())
        names = trl_texts(component, TRL_ATTR_NAMES);
    return names.empty() ? std::string() : names.front();
}

// The item and, when not empty, its group behind it; end after the last.
int put_item_and_group(db_handle component, int32_t item_attribute, int32_t group_attribute, int32_t end)
{
    // The group is fetched first because it decides how the item is written. With an empty group
    // the item itself takes the caller's end; otherwise the item is written with TRL_CONTINUE and
    // the group takes the end.
    const std::string group = trl_inquired_text(component, group_attribute);
    if (group.empty())
        return trl_write_text(trl_inquired_text(component, item_attribute), end);
    if (trl_write_text(trl_inquired_text(component, item_attribute), TRL_CONTINUE) != 0)
        return -1;
    return trl_write_text(group, end);
}

// Reads the values left on the line as texts; stops at its end.
int rest_of_line(const char16_t** cursor, std::vector<std::string>* out)
{
    // A cursor that is already null counts as the end of the line, not as a failure. The loop
    // finishes only because each successful trl_read_string moves the cursor on or sets it to
    // null.
    while (*cursor != nullptr) {
        // Blanks are skipped on a copy, just to see whether anything but trailing blanks is left;
        // the cursor itself is moved by trl_read_string alone.
        const char16_t* at = *cursor;
        while (*at == u' ' || *at == u'\t')
            ++at;
        if (*at == 0)
            break;
        std::string text;
        if (trl_read_string(cursor, &text) != 0)
            return -1;
        out->push_back(text);
    }
    return 0;
}

} // namespace

// ---- Writers ----------------------------------------------------------------------------------

int _ui_trl_put_value(db_handle component)
{
    return _ui_trail_write_inquired_attr(component, value_attribute(component), TRL_END_LINE);
}

int _ui_trl_put_value_masked(db_handle component)
{
    // Without the password flag this is the ordinary value writer, which may pick the rich value;
    // the mask below is measured on the plain value only.
    if (trl_int(component, ATTR_PASSWORD, 0) == 0)
        return _ui_trl_put_value(component);
    // A password never reaches the trail: as many mask characters.
    const auto* value = static_cast<const char16_t*>(_ui_attr_retrieve_ptr(component, TRL_ATTR_VALUE));
    // One asterisk per char16_t unit, so a value of five units gives five asterisks and a
    // surrogate pair counts as two. A null value gives an empty text.
    const std::u16string masked(value != nullptr ? std::char_traits<char16_t>::length(value) : 0, u'*');
    return _ui_trail_write_value_by_type(0, masked.c_str(), UI_TRL_WSTRING, 0, TRL_END_LINE);
}

int _ui_trl_put_number(db_handle component)
{
    const bool real = trl_int(component, ATTR_INPUT_TYPE, 0) == kInputDouble;
    // Every input type other than double ends up with the integer attribute. The braces turn both
    // ids into int32_t, so the conditional has one plain type although the enumerators are
    // declared in different places.
    return _ui_trail_write_inquired_attr(component, real ? int32_t{ATTR_DOUBLE} : int32_t{TRL_ATTR_INTEGER}, TRL_END_LINE);
}

int _ui_trl_put_set_state(db_handle component)
{
    return _ui_trail_write_inquired_attr(component, ATTR_SET, TRL_END_LINE);
}

int _ui_trl_put_cursor_pos(db_handle component)
{
    std::vector<int32_t> values;
    const int32_t* position = nullptr;
    const int count = _ui_attr_retrieve(component, ATTR_CURSOR_POS, &position);
    // A count of zero or less, or a null pointer, leaves the list empty, and an empty list is what
    // gets written.
    for (int i = 0; i < count && position != nullptr; ++i)
        values.push_back(position[i]);
    // The key is added only behind a complete position: 10 and 20 with key 1 are written as 10,
    // 20, 1. The reader tells the layouts apart by this count, so both sides must change together.
    if (values.size() == 2)
        values.push_back(trl_int(component, TRL_ATTR_KEY_PRESSED, 0));
    return trl_write_ints(values, TRL_END_LINE);
}

int _ui_trl_put_entered_group(db_handle component)
{
    return trl_write_text(trl_inquired_text(component, ATTR_LAST_ENTERED_GROUP), TRL_END_LINE);
}

int _ui_trl_put_entered_group_item(db_handle component)
{
    return put_item_and_group(component, TRL_ATTR_LAST_ENTERED_ITEM, ATTR_LAST_ENTERED_GROUP, TRL_END_LINE);
}

int _ui_trl_put_drag_group_item(db_handle component)
{
    return put_item_and_group(component, TRL_ATTR_DRAG_ITEM, TRL_ATTR_DRAG_GROUP, TRL_END_LINE);
}

int _ui_trl_put_item_state(db_handle component)
{
    // The name is written as inquired, even when empty, while the state comes from the item it
    // resolves to. The reader resolves an empty name through the same first_item, so the two must
    // keep the same rule.
    const std::string name = trl_inquired_text(component, TRL_ATTR_LAST_ENTERED_ITEM);
    const std::string item = name.empty() ? first_item(component) : name;
    // With no item to ask for a state, the line ends after the empty name.
    if (item.empty())
        return trl_write_text(name, TRL_END_LINE);
    if (trl_write_text(name, TRL_CONTINUE) != 0)
        return -1;
    // The result of the inquiry is dropped, so 0 is written if the call leaves this variable
    // untouched.
    int32_t state = 0;
    (void)trl_operation(component, TRL_OP_ITEM_INQUIRE,
                        {reinterpret_cast<intptr_t>(item.c_str()), ATTR_SET, reinterpret_cast<intptr_t>(&state)});
    // For UI_TRL_INT the number itself travels in the pointer argument, not its address; the step
    // through intptr_t widens it to pointer size.
    return _ui_trail_write_value_by_type(0, reinterpret_cast<const void*>(static_cast<intptr_t>(state)), UI_TRL_INT, 0,
                                         TRL_END_LINE);
}

int _ui_trl_put_link(db_handle component)
{
    // The item and group must leave the line open, because the link follows as its last text. An
    // empty group is left out, so the line holds two or three texts.
    if (put_item_and_group(component, TRL_ATTR_LAST_ENTERED_ITEM, ATTR_LAST_ENTERED_GROUP, TRL_CONTINUE) != 0)
        return -1;
    return trl_write_text(trl_inquired_text(component, TRL_ATTR_LINK), TRL_END_LINE);
}

// ---- Readers ----------------------------------------------------------------------------------

int _ui_trl_get_number(db_handle component, int32_t action, const char16_t* data)
{
    const int32_t input = trl_int(component, ATTR_INPUT_TYPE, 0);
    // The input type decides how the text is parsed, so a component of any other type is refused
    // before anything is read.
    if ((input != kInputInteger && input != kInputDouble) || data == nullptr)
        return -1;
    const char16_t* cursor = data;
    if (input == kInputDouble) {
        double value = 0.0;
        if (_ui_trail_read_value_by_type(&value, &cursor, UI_TRL_DOUBLE) == -1)
            return -1;
        if (trl_tutorial()) {
            intptr_t bits = 0;
            static_assert(sizeof bits >= sizeof value);
            // The replay list carries integers, so the double goes in as its bit pattern. A plain
            // cast would turn 2.5 into 2. The assertion above stops the build where intptr_t is
            // too narrow to hold a double.
            std::memcpy(&bits, &value, sizeof value);
            return replayed(trl_replay(component, action, {bits}));
        }
        return _ui_krn_class_modify(component, ATTR_DOUBLE, &value, 1) == -1 ? -1 : 0;
    }
    int32_t value = 0;
    if (trl_read_int(&cursor, &value) != 0)
        return -1;
    // Unlike the double, the integer goes into the replay list as its own value.
    if (trl_tutorial())
        return replayed(trl_replay(component, action, {value}));
    return trl_set_int(component, TRL_ATTR_INTEGER, value) == -1 ? -1 : 0;
}

int _ui_trl_get_set_state(db_handle component, int32_t action, const char16_t* data)
{
    if (data == nullptr)
        return -1;
    const char16_t* at = data;
    while (*at == u' ' || *at == u'\t')
        ++at;
    int32_t value = 0;
    if (*at == 0) {
        // A line without its value moves the button on to its next state.
        const int32_t states = trl_int(component, ATTR_THREE_STATE, 0) != 0 ? 3 : 2;
        // Wraps around at the number of states: from 1 a two-state button goes to 0, while a
        // three-state one goes to 2 and from there to 0.
        value = (trl_int(component, ATTR_SET, 0) + 1) % states;
    } else {
        // A backslash in place of the value sends the reader to the next source line. That line
        // may be missing or indented, hence the null test and the second skipping of blanks.
        const char16_t* cursor = *at == u'\\' ? _ui_trail_next_source_line() : at;
        while (cursor != nullptr && (*cursor == u' ' || *cursor == u'\t'))
            ++cursor;
        // The reader would take a word for 0: a state is digits.
        if (cursor == nullptr || *cursor < u'0' || *cursor > u'9' || trl_read_int(&cursor, &value) != 0)
            return -1;
        if (value < 0 || value > 2)
            return -1; // no button has such a state
    }
    // The state is settled by now, so a tutorial also receives an explicit number for a line that
    // had none.
    if (trl_tutorial())
        return replayed(trl_replay(component, action, {value}));
    return trl_set_int(component, ATTR_SET, value) == -1 ? -1 : 0;
}

int _ui_trl_get_cursor_pos(db_handle component, int32_t action, const char16_t* data)
{
    const char16_t* cursor = data;
    std::vector<int32_t> values;
    if (cursor == nullptr || trl_read_ints(&cursor, &values) != 0)
        return -1;
    // An unexpected count is not a failure: the position and the key are cleared and the reader
    // reports success, in a tutorial as well.
    if (values.size() != 2 && values.size() != 3) {
        // A record of no known layout leaves no stale pointer behind.
        (void)_ui_krn_class_modify(component, ATTR_CURSOR_POS, nullptr, 0);
        (void)trl_set_int(component, TRL_ATTR_KEY_PRESSED, 0);
        return 0;
    }
    // A record of two values resets the key to 0, so a key from an earlier record does not linger.
    const int32_t key = values.size() == 3 ? values[2] : 0;
    // Done ahead of the tutorial branch because the replay list holds only the two coordinates;
    // the key reaches the component through this attribute alone.
    if (trl_set_int(component, TRL_ATTR_KEY_PRESSED, key) == -1)
        return -1;
    if (trl_tutorial())
        return replayed(trl_replay(component, action, {values[0], values[1]}));
    // The count of 2 keeps a third value, the key, out of the position.
    return _ui_krn_class_modify(component, ATTR_CURSOR_POS, values.data(), 2) == -1 ? -1 : 0;
}

int _ui_trl_get_menu_close(db_handle component, int32_t, const char16_t*)
{
    // A tutorial shows the menu closing through the user's own step.
    if (trl_tutorial())
        return 0;
    return trl_operation(component, OP_MENU_CLOSE, {}) == -1 ? -1 : 0;
}

int _ui_trl_get_open(db_handle component, int32_t action, const char16_t*)
{
    static const char* const caller = "_ui_trl_get_open";
    if (trl_tutorial())
        return replayed(trl_replay(component, action, {}));
    // Checked only outside a tutorial, which has returned above. The class is kept because it also
    // selects the wording of the second error message.
    const int32_t class_id = _ui_krn_get_class_id(component);
    if (class_id != KRN_CLASS_MENU_PANE && class_id != KRN_CLASS_CASCADE_BUTTON) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error getting type of component: %s", caller,
                    _ui_msg_component_path(component));
        return -1;
    }
    // A CascadeButton pops up the menu it carries.
    if (trl_operation(component, OP_MENU_POPUP, {}) == -1) {
        // Both formats take the same two arguments in the same order, the caller and the component
        // path; any new wording must keep to that.
        uimsg_error(UIMSG_UI_INTERNAL,
                    class_id == KRN_CLASS_MENU_PANE ? "%s - error popping up Menu: %s"
                                                    : "%s - error popping up menu for CascadeButton: %s",
                    caller, _ui_msg_component_path(component));
        return -1;
    }
    return 0;
}

int _ui_trl_get_entered_group(db_handle component, int32_t action, const char16_t* data)
{
    const char16_t* cursor = data;
    std::string group;
    if (cursor == nullptr || trl_read_string(&cursor, &group) != 0)
        return -1;
    // The group is recorded before it is expanded or collapsed, so it stays recorded even if that
    // later step fails.
    if (_ui_krn_modify(component, ATTR_LAST_ENTERED_GROUP, group.c_str()) == -1)
        return -1;
    // Any action other than UI_ACTION_EXPAND collapses the group.
    const int32_t expanded = action == UI_ACTION_EXPAND ? 1 : 0;
    // An empty name cannot address a group by name, so the change goes through the index operation
    // with index -1.
    if (group.empty())
        return trl_operation(component, OP_GROUP_INDEX_MODIFY, {-1, ATTR_EXPANDED, expanded}) == -1 ? -1 : 0;
    return trl_operation(component, OP_GROUP_MODIFY,
                         {reinterpret_cast<intptr_t>(group.c_str()), ATTR_EXPANDED, expanded}) == -1
               ? -1
               : 0;
}

int _ui_trl_get_item_enter(db_handle component, int32_t action, const char16_t* data)
{
    const char16_t* cursor = data;
    std::string name;
    int32_t value = 0;
    // Name and state are both required. The cursor is tested again after the name because reading
    // it may have used up the line.
    if (cursor == nullptr || trl_read_string(&cursor, &name) != 0 || cursor == nullptr ||
        trl_read_int(&cursor, &value) != 0)
        return -1;
    // The name is passed as read, possibly empty, and as a pointer into the local string, which is
    // valid only until this function returns.
    if (trl_tutorial())
        return replayed(trl_replay(component, action, {reinterpret_cast<intptr_t>(name.c_str()), value}));
    if (trl_set_text(component, TRL_ATTR_LAST_ENTERED_ITEM, name) == -1)
        return -1;
    // An empty name stands for the first item here: with selectable names B and C it is B. The
    // attribute set above keeps the empty name.
    const std::string item = name.empty() ? first_item(component) : name;
    if (item.empty())
        return -1;
    // The item is addressed by its name: a kind that keeps the entered item
    // by an index of its own entries need not have renumbered it yet.
    int32_t sensitive = 1;
    // Both flags start at 1, so an item counts as available unless the inquiry says otherwise.
    int32_t visible = 1;
    // The list starts with the item's name, followed by pairs of an attribute id and the address
    // that receives its value, so one call fetches both flags.
    if (trl_operation(component, TRL_OP_ITEM_INQUIRE,
                      {reinterpret_cast<intptr_t>(item.c_str()), ATTR_CHECK_SENSITIVE,
                       reinterpret_cast<intptr_t>(&sensitive), ATTR_CHECK_VISIBLE,
                       reinterpret_cast<intptr_t>(&visible)}) == -1)
        return -1;
    // An unavailable item fails the line and keeps its state, though it has already been recorded
    // as the last entered one. When both flags are 0, the message names insensitivity.
    if (sensitive == 0 || visible == 0) {
        const char* path = _ui_krn_get_name(component);
        uimsg_error(UIMSG_USER, "Item '%s' of component %s is not available %s", item.c_str(),
                    path != nullptr ? path : "", sensitive == 0 ? "(insensitive)" : "(invisible)");
        return -1;
    }
    const int result =
        trl_operation(component, OP_ITEM_MODIFY, {reinterpret_cast<intptr_t>(item.c_str()), ATTR_SET, value});
    return result == -1 ? -1 : 0;
}

int _ui_trl_get_link(db_handle component, int32_t action, const char16_t* data)
{
    const char16_t* cursor = trl_values_line(data);
    if (cursor == nullptr)
        return -1;
    // Takes the item off the line and moves the cursor to what follows. Its nonzero results are
    // returned unchanged, not folded into -1.
    const int result = _ui_trail_get_item(component, action, TRL_ATTR_LAST_ENTERED_ITEM,
                                          TRL_ATTR_LAST_ENTERED_ITEM_ID, &cursor, nullptr);
    if (result != 0)
        return result;
    // The group stands between the item and the link only when the item is
    // not one of the component's own names and its group was not empty.
    std::vector<std::string> rest;
    // After the item there must be one text, the link, or two, the group and the link.
    if (rest_of_line(&cursor, &rest) != 0 || rest.empty() || rest.size() > 2)
        return -1;
    if (rest.size() == 2) {
        // An id of 0 or more marks the item as one of the component's own names, and a group in
        // front of the link contradicts that.
        if (trl_int(component, TRL_ATTR_LAST_ENTERED_ITEM_ID, 0) >= 0)
            return -1;
        // With g and u left on the line, g becomes the group and u the link. With u alone, the
        // group attribute is not touched here.
        if (_ui_krn_modify(component, ATTR_LAST_ENTERED_GROUP, rest[0].c_str()) == -1)
            return -1;
    }
    return _ui_krn_modify(component, TRL_ATTR_LINK, rest.back().c_str()) == -1 ? -1 : 0;
}

} // namespace uitrl
