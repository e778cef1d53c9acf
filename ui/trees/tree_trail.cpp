// The Tree's trail data: what each of its actions writes after the line
// head of a recorded action, and how a played line sets it again. Actions
// the Tree does not record itself go to the superclass.
#include <string>
#include <vector>

#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_modify.h"
#include "ui/platform/plat_drag.h"
#include "ui/trails/trl_codec.h"
#include "ui/trails/trl_family.h"
#include "ui/trees/internal/tree_internal.h"
#include "zarevud/rtlcore/memmgr.h"

namespace tree {

namespace {

constexpr int32_t END_LINE = uitrl::TRL_END_LINE;
// Passed as the end argument of a write when more values of the same action follow; END_LINE goes
// with the last one.
constexpr int32_t GO_ON = -1; // the next value follows on the same line

// A null text is written as an empty string, so an attribute without a value still fills its place
// on the line and the values after it keep their order for the reader.
int write_text(const char* text, int32_t end)
{
    return _ui_trail_write_value_by_type(1, text != nullptr ? text : "", UI_TRL_STRING, 0, end);
}

int write_int(int32_t value, int32_t end)
{
    // An integer travels in the pointer argument itself, not behind it: 5 is passed as the pointer
    // value 5. Taking the address of value here would write a number made from that address.
    return _ui_trail_write_value_by_type(1, reinterpret_cast<const void*>(static_cast<intptr_t>(value)), UI_TRL_INT,
                                         0, end);
}

// A string value into text: false when it cannot be read.
bool read_text(const char16_t** cursor, std::string* text)
{
    char* value = nullptr;
    // The reader hands back an allocated string and moves the cursor past the value. The string is
    // copied into text and freed here, so callers own nothing; when the read fails, text keeps
    // what it had.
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

// A value that continues the logical line on the next physical one: the
// reader takes it from there.
void continued(const char16_t** cursor)
{
    // A cursor on a backslash or on the terminating zero has nothing left on this physical line.
    // Setting it to null is the sign for going on with the next source line; a cursor on anything
    // else stays where it is.
    if (*cursor != nullptr && (**cursor == u'\\' || **cursor == 0))
        *cursor = nullptr;
}

// Gives an empty string instead of null when no item was entered, which the readers take as no
// item.
const char* last_item(uiTreeData* data)
{
    return data != nullptr && data->pointer_item != nullptr ? data->pointer_item->name : "";
}

const char* last_column(uiTreeData* data)
{
    return data != nullptr && data->pointer_column != nullptr ? data->pointer_column->name : "";
}

// The last entered cell from a played line: the column empty sets only
// the item.
int set_last_cell(db_handle tree, const std::string& item, const std::string& column)
{
    // An empty column means the line named none, so the item attribute is set alone and the cell
    // operation is left out.
    if (column.empty())
        return tree_modify(tree, ATTR_LAST_ENTERED_ITEM, item.c_str(), 0);
    // The slots hold the bare addresses of the two strings and end with a zero slot. Both strings
    // must outlive the call, which the references of the caller ensure.
    const ui_attr_slot arguments[] = {reinterpret_cast<intptr_t>(item.c_str()),
                                      reinterpret_cast<intptr_t>(column.c_str()), 0};
    return tree_do_operation(tree, OP_SET_LAST_ENTERED_CELL, const_cast<ui_attr_slot*>(arguments));
}

// Reads the names and then the modifier, in the order the Select and Activate case of
// tree_write_trail_data puts them. The modifier is read before the selection is touched, so a line
// that breaks off after the names changes nothing.
int read_selection(db_handle tree, const char16_t* data)
{
    const char16_t* cursor = data;
    char** names = nullptr;
    const int count = _ui_trail_read_attr(ATTR_SELECTED_NAMES, &names, &cursor);
    if (count < 0)
        return -1;
    int32_t modifier = 0;
    if (!read_int(&cursor, &modifier)) {
        (void)_ui_attr_free(ATTR_SELECTED_NAMES, &names, count);
        return -1;
    }
    // The names are handed to the kernel before they are freed with the same count. The result
    // tells of the selection alone; a failure to store the modifier is ignored.
    const int result = _ui_krn_modify(tree, ATTR_SELECTED_NAMES, count, names);
    (void)_ui_attr_modify_int(tree, ATTR_LAST_MODIFIER, modifier);
    (void)_ui_attr_free(ATTR_SELECTED_NAMES, &names, count);
    return result;
}

// The item a played line names, or null after the report.
uiGraphNode* named_item(db_handle tree, uiTreeData* data, const std::string& item)
{
    // The search goes by name in the graph. Without data, or with a name the graph does not hold,
    // the error is reported here, so callers just return -1 and add no message.
    uiGraphNode* node = data != nullptr ? _ui_graph_find_node(data->graph, item.c_str()) : nullptr;
    if (node == nullptr)
        (void)uimsg_error(UIMSG_APPLICATION, "Component %s does not contain an item named %s", path(tree),
                          item.c_str());
    return node;
}

// Plays both Expand and Collapse, whose lines carry the same single item name; the action alone
// picks the direction. The name is stored in the attribute before the subtree changes, and the
// flush at the end brings out the changes that were made.
int read_expansion(db_handle tree, uiTreeData* data, int32_t action, const char16_t* line)
{
    const char16_t* cursor = line;
    std::string item;
    if (!read_text(&cursor, &item))
        return -1;
    uiGraphNode* node = named_item(tree, data, item);
    if (node == nullptr)
        return -1;
    (void)_ui_attr_modify_str(tree, ATTR_TREE_EXP_COL_NODE, item.c_str());
    if (action == UI_ACTION_EXPAND)
        tree_expand_subtree(data, node, false);
    else
        tree_collapse_subtree(data, node);
    tree_flush(data);
    return 0;
}

// Update: the entered item again (its Set value is the replay's).
int read_update(db_handle tree, uiTreeData* data, const char16_t* line)
{
    const char16_t* cursor = line;
    std::string item;
    int32_t value = 0;
    // The order of the tests matters: the item is looked up only after both values were read, so a
    // malformed line fails without the message about a missing item. The check value is read but
    // not applied.
    if (!read_text(&cursor, &item) || !read_int(&cursor, &value) || named_item(tree, data, item) == nullptr)
        return -1;
    return set_last_cell(tree, item, "");
}

// RButtonArm: the current item and the pane that had the focus.
int read_right_press(db_handle tree, uiTreeData* data, const char16_t* line)
{
    const char16_t* cursor = line;
    std::string item;
    int32_t attribute_focus = 0;
    if (!read_text(&cursor, &item) || !read_int(&cursor, &attribute_focus))
        return -1;
    // The writer puts an empty name when the graph has no current item. Such a line leaves the
    // current item alone and sets only the pane focus.
    if (!item.empty()) {
        uiGraphNode* node = named_item(tree, data, item);
        if (node == nullptr)
            return -1;
        (void)_ui_graph_set_current_node(data->graph, node, 0, 0);
    }
    return _ui_attr_modify_int(tree, ATTR_TREE_ATTRIBUTE_FOCUS, attribute_focus != 0 ? 1 : 0);
}

int read_html(db_handle tree, const char16_t* line)
{
    const char16_t* cursor = line;
    std::string values[4];
    // The values are item, column, HTML id and HTML action, as tree_write_trail_data writes them.
    // They are read in full before anything is set, so a line with only three texts returns -1 and
    // leaves the Tree as it was.
    for (std::string& value : values) {
        if (!read_text(&cursor, &value))
            return -1;
    }
    const int result = set_last_cell(tree, values[0], values[1]);
    (void)_ui_attr_modify_str(tree, ATTR_HTMLID, values[2].c_str());
    (void)_ui_attr_modify_str(tree, ATTR_HTML_ACTION, values[3].c_str());
    return result;
}

int read_trigger(db_handle tree, const char16_t* line)
{
    const char16_t* cursor = line;
    std::string item;
    std::string column;
    int32_t modifier = 0;
    if (!read_text(&cursor, &item))
        return -1;
    // The line holds a column only when Tracking was on at its writing, and nothing on the line
    // says so. Replay has to run with the same setting: with Tracking on it expects item, column,
    // modifier, with Tracking off item, modifier. Otherwise the column text would be read as the
    // modifier.
    const bool tracking = flag(tree, ATTR_TRACKING);
    if (tracking && !read_text(&cursor, &column))
        return -1;
    if (!read_int(&cursor, &modifier))
        return -1;
    (void)_ui_attr_modify_int(tree, ATTR_LAST_MODIFIER, modifier);
    return set_last_cell(tree, item, column);
}

// A drop (or drag-over) line: the drag layer's position record (with the
// drag data on lines of their own), the drop item and _CursorPos, each
// continuing the logical line.
int write_drop(db_handle tree, bool drop)
{
    // The record comes first, then the item, then the cursor position; read_drop depends on this
    // order. The first two end with TRL_CONTINUE because the logical line goes on, and only the
    // last value closes it.
    const int position = drop ? uitrl::_ui_trl_put_drop_position(tree, nullptr, uitrl::TRL_CONTINUE)
                              : uitrl::_ui_trl_put_drag_over_position(tree, nullptr, uitrl::TRL_CONTINUE);
    if (position != 0 || write_text(comp::text_or_null(tree, ATTR_TREE_DROP_NODE), uitrl::TRL_CONTINUE) != 0)
        return -1;
    const int32_t* values = nullptr;
    const int32_t count = comp::ints_of(tree, ATTR_CURSOR_POS, &values);
    const int32_t none[1] = {};
    // Just the first two values are written: a list of three gives two, a list of one gives an
    // empty array. The none array supplies a valid pointer for the empty case.
    return _ui_trail_write_value_by_type(count >= 2 ? 2 : 0, count >= 2 ? values : none, UI_TRL_INT | UI_TRL_ARRAY, 0,
                                         END_LINE);
}

int read_drag(db_handle tree, uiTreeData* data, const char16_t* line)
{
    const char16_t* cursor = line;
    std::string item;
    if (!read_text(&cursor, &item))
        return -1;
    // An empty item name is accepted and stored, while a name that the graph does not know ends
    // the replay of this line before the drag item or the drag component is changed.
    if (!item.empty() && named_item(tree, data, item) == nullptr)
        return -1;
    if (_ui_attr_modify_str(tree, ATTR_TREE_DRAG_NODE, item.c_str()) == -1)
        return -1;
    (void)uiplat::_ui_dnd_set_drag_component(tree);
    return 0;
}

// A drop (or drag-over) line read back: the position record when the line
// has one, the drop item made the graph's drop target, and _CursorPos
// (cleared unless two values follow the record).
int read_drop(db_handle tree, uiTreeData* data, const char16_t* line, bool drop)
{
    const char16_t* cursor = line;
    // The line may hold nothing but the continuation mark, with its values on the next physical
    // line. That line is then fetched here, because the position readers and the saved start need
    // a real cursor.
    continued(&cursor);
    if (cursor == nullptr)
        cursor = _ui_trail_next_source_line();
    if (cursor == nullptr)
        return -1;
    const char16_t* start = cursor;
    const int position = drop ? uitrl::_ui_trl_get_drop_position(tree, &cursor, nullptr)
                              : uitrl::_ui_trl_get_drag_over_position(tree, &cursor, nullptr);
    // A failed position read may have moved the cursor, so the item is read again from the saved
    // start. From here on, position being 0 means that the line had a record.
    if (position != 0)
        cursor = start; // the item stands first on the line
    continued(&cursor);
    std::string item;
    if (!read_text(&cursor, &item))
        return -1;
    uiGraphNode* node = nullptr;
    // An empty name leaves node null, which below clears the graph's drop target instead of
    // failing.
    if (!item.empty()) {
        node = named_item(tree, data, item);
        if (node == nullptr)
            return -1;
    }
    std::vector<int32_t> values;
    // The cursor position is read only from a line with a record. The block belongs to this
    // function, so its first two values are copied out before it is freed; fewer than two leave
    // values empty.
    if (position == 0) {
        continued(&cursor);
        int32_t* block = nullptr;
        const int count = _ui_trail_read_value_by_type(&block, &cursor, UI_TRL_INT | UI_TRL_ARRAY);
        if (count < 0)
            return -1;
        if (block != nullptr && count >= 2)
            values.assign(block, block + 2);
        freemem(block);
    }
    // A refused drop stops here, before the drop item, the drop target and _CursorPos are set. The
    // question is asked only for a drop whose line had a position record.
    if (drop && position == 0 && uiplat::_ui_dnd_accepts_drag(tree) == 0)
        return -1;
    (void)_ui_attr_modify_str(tree, ATTR_TREE_DROP_NODE, item.c_str());
    // The new target is stored before the redraws, so both rows are drawn in their new state: the
    // old one loses its mark and the new one gains it. Either may be null. An unchanged target
    // causes no redraw.
    if (data != nullptr && data->graph != nullptr && data->graph->drop != node) {
        uiGraphNode* old = data->graph->drop;
        data->graph->drop = node;
        for (uiGraphNode* changed : {old, node}) {
            if (changed != nullptr)
                _ui_graph_redraw_node(data->graph, changed);
        }
        tree_flush(data);
    }
    // An empty vector gives a count of 0 and so clears _CursorPos. Without a record the attribute
    // keeps its value.
    if (position == 0)
        (void)_ui_attr_modify(tree, ATTR_CURSOR_POS, values.data(), static_cast<int32_t>(values.size()));
    if (drop)
        (void)_ui_krn_display_component(tree);
    return 0;
}

} // namespace

// The number, order and type of the values in a case are a contract with the same case in
// tree_read_trail_data: change both together. A failing write ends the case with -1, and the
// values before it have then already been written.
int tree_write_trail_data(db_handle tree, int32_t action)
{
    uiTreeData* data = tree_data(tree);
    switch (action) {
    case UI_ACTION_SELECT:
    case UI_ACTION_ACTIVATE:
        if (_ui_trail_write_attr(tree, ATTR_SELECTED_NAMES, 0, GO_ON) != 0)
            return -1;
        return write_int(int_or(tree, ATTR_LAST_MODIFIER, 0), END_LINE);
    case UI_ACTION_MOVE: {
        // Stays 0 when the inquiry gives no value, so the line still gets its number.
        int32_t percent = 0;
        (void)tree_inquire(tree, ATTR_SASH_POSITION, &percent, nullptr);
        return write_int(percent, END_LINE);
    }
    case UI_ACTION_UPDATE: {
        const uiGraphNode* entered = data != nullptr ? data->pointer_item : nullptr;
        if (write_text(last_item(data), GO_ON) != 0)
            return -1;
        // Tells 1 when the entered item's check is set, else 0. Without an entered item the line
        // reads as an empty name followed by 0.
        return write_int(entered != nullptr && (entered->flags & NODE_CHECK_SET) != 0 ? 1 : 0, END_LINE);
    }
    case UI_ACTION_R_BUTTON_ARM: {
        const uiGraphNode* current = data != nullptr && data->graph != nullptr ? data->graph->current : nullptr;
        if (write_text(current != nullptr ? current->name : "", GO_ON) != 0)
            return -1;
        return write_int(int_or(tree, ATTR_TREE_ATTRIBUTE_FOCUS, 0), END_LINE);
    }
    case UI_ACTION_EXPAND:
    case UI_ACTION_COLLAPSE:
        return write_text(comp::text_or_null(tree, ATTR_TREE_EXP_COL_NODE), END_LINE);
    case UI_ACTION_KEY: {
        const int32_t* pressed = nullptr;
        // The attribute holds a character and a navigation key; a missing one is written as 0. The
        // navigation key is translated to its trail form here and translated back on replay, so
        // the two conversions must stay inverse.
        const int32_t count = comp::ints_of(tree, ATTR_TREE_KEY_PRESSED, &pressed);
        const int32_t character = count > 0 ? pressed[0] : 0;
        const int32_t navigation = count > 1 ? uitrl::_ui_trl_tree_key_to_trail(pressed[1]) : 0;
        return write_int(character, GO_ON) == 0 ? write_int(navigation, END_LINE) : -1;
    }
    case UI_ACTION_TRIGGER:
        if (write_text(last_item(data), GO_ON) != 0)
            return -1;
        if (flag(tree, ATTR_TRACKING) && write_text(last_column(data), GO_ON) != 0)
            return -1;
        return write_int(int_or(tree, ATTR_LAST_MODIFIER, 0), END_LINE);
    case UI_ACTION_HTML_ENTER:
    case UI_ACTION_HTML_EXIT:
    case UI_ACTION_HTML_ACTIVATE:
    case UI_ACTION_HTML_R_BUTTON_ARM:
        if (write_text(last_item(data), GO_ON) != 0 || write_text(last_column(data), GO_ON) != 0 ||
            write_text(comp::text_or_null(tree, ATTR_HTMLID), GO_ON) != 0)
            return -1;
        return write_text(comp::text_or_null(tree, ATTR_HTML_ACTION), END_LINE);
    case UI_ACTION_DRAG:
        return write_text(comp::text_or_null(tree, ATTR_TREE_DRAG_NODE), END_LINE);
    case UI_ACTION_DROP:
    case UI_ACTION_DRAG_ENTER:
        // DragEnter shares the drop form of the position record and DragOver and DragLeave the
        // drag-over form. The reader makes the same split.
        return write_drop(tree, true);
    case UI_ACTION_DRAG_OVER:
    case UI_ACTION_DRAG_LEAVE:
        return write_drop(tree, false);
    default:
        return tree_super_write_trail_data(tree, action);
    }
}

// Line points just behind the line head, and each helper walks a cursor of its own from there. A
// result of -1 means that the line could not be read or applied.
int tree_read_trail_data(db_handle tree, int32_t action, const char16_t* line)
{
    uiTreeData* data = tree_data(tree);
    switch (action) {
    case UI_ACTION_SELECT:
    case UI_ACTION_ACTIVATE:
        return read_selection(tree, line);
    case UI_ACTION_MOVE: {
        const char16_t* cursor = line;
        int32_t percent = 0;
        if (!read_int(&cursor, &percent))
            return -1;
        return tree_modify(tree, ATTR_SASH_POSITION, reinterpret_cast<const void*>(static_cast<intptr_t>(percent)),
                           1);
    }
    case UI_ACTION_UPDATE:
        return read_update(tree, data, line);
    case UI_ACTION_R_BUTTON_ARM:
        return read_right_press(tree, data, line);
    case UI_ACTION_EXPAND:
    case UI_ACTION_COLLAPSE:
        return read_expansion(tree, data, action, line);
    case UI_ACTION_KEY: {
        const char16_t* cursor = line;
        int32_t pressed[2] = {0, 0};
        if (!read_int(&cursor, &pressed[0]) || !read_int(&cursor, &pressed[1]))
            return -1;
        // Only the second value is translated; the character was written as it is. Both must have
        // been read by now, so a line with one number leaves the attribute alone.
        pressed[1] = uitrl::_ui_trl_tree_key_from_trail(pressed[1]);
        return _ui_attr_modify(tree, ATTR_TREE_KEY_PRESSED, pressed, 2);
    }
    case UI_ACTION_TRIGGER:
        return read_trigger(tree, line);
    case UI_ACTION_HTML_ENTER:
    case UI_ACTION_HTML_EXIT:
    case UI_ACTION_HTML_ACTIVATE:
    case UI_ACTION_HTML_R_BUTTON_ARM:
        return read_html(tree, line);
    case UI_ACTION_DRAG:
        return read_drag(tree, data, line);
    case UI_ACTION_DROP:
    case UI_ACTION_DRAG_ENTER:
        return read_drop(tree, data, line, true);
    case UI_ACTION_DRAG_OVER:
    case UI_ACTION_DRAG_LEAVE:
        return read_drop(tree, data, line, false);
    default:
        return tree_super_read_trail_data(tree, action, line);
    }
}

} // namespace tree
