// The Tree's keys: the tree pane's navigation, activation, selection and
// expansion keys, the type-ahead search over the item labels, and the
// attribute window's keys that move the selected cell, activate or delete
// it, or hand a typed character to the application.
#include <algorithm>
#include <cstring>
#include <cwctype>
#include <string>

#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_settings.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_keyproc.h"
#include "ui/loop/loop_keys.h"
#include "ui/platform/plat_input_codes.h"
#include "ui/trees/internal/graph_internal.h"
#include "ui/trees/internal/tree_internal.h"

namespace tree {

namespace {

using graph::REPORT_KEY_MOVE;
using graph::REPORT_KEYBOARD;

// The navigation and editing keys all lie below 32, and several tests here rely on that to tell
// them from character keys. Space, plus and minus equal their ASCII codes, 32, 43 and 45.
enum : int32_t {
    KEY_LEFT = 4,
    KEY_RIGHT = 5,
    KEY_UP = 6,
    KEY_DOWN = 7,
    KEY_BACKSPACE = 8,
    KEY_TAB = 9,
    KEY_PGUP = 10,
    KEY_PGDN = 11,
    KEY_HOME = 12,
    KEY_ENTER = 13,
    KEY_END = 14,
    KEY_SPACE = 32,
    KEY_PLUS = 43,
    KEY_MINUS = 45,
};

// The number sits above the low 16 bits of the packed key, so the shift comes after the mask. Zero
// means the key carries no number and has to be judged by its character.
int32_t key_number(uint32_t key)
{
    return static_cast<int32_t>((key & UI_KEY_NUMBER_MASK) >> 16);
}

char16_t key_character(uint32_t key)
{
    return static_cast<char16_t>(key & UI_KEY_CHAR_MASK);
}

// Translates Shift, Ctrl and Alt one by one because the graph uses its own bits. The Command
// modifier is not passed on.
int32_t graph_modifiers(uint32_t key)
{
    int32_t modifiers = 0;
    if ((key & UI_KEY_SHIFT) != 0)
        modifiers |= GRAPH_MOD_SHIFT;
    if ((key & UI_KEY_CTRL) != 0)
        modifiers |= GRAPH_MOD_CTRL;
    if ((key & UI_KEY_ALT) != 0)
        modifiers |= GRAPH_MOD_ALT;
    return modifiers;
}

bool wanted(db_handle component, int32_t action)
{
    return _ui_krn_action_is_set(component, action) == 1;
}

// Fires the action when the application listens for it: whether it did.
bool fire_if_wanted(uiTreeData* data, int32_t action)
{
    if (!wanted(data->component, action))
        return false;
    (void)_ui_graph_fire_action(data->graph, action);
    return true;
}

// A null node counts as hidden, so callers can pass graph->current unchecked. Where a missing
// current item must be treated differently from a hidden one, null has to be tested first.
bool hidden(const uiGraphNode* node)
{
    return node == nullptr || !tree_item_shown(node) || (node->flags & NODE_HIDDEN_ROOT) != 0;
}

// Enter and Space are the dialog's with Alt alone, or with a modifier when
// the key is some component's accelerator.
bool left_to_the_dialog(db_handle component, uint32_t key)
{
    // Alt alone is decided without looking up an accelerator. A key without modifiers never
    // belongs to the dialog here, even if it is an accelerator.
    const uint32_t modifiers = key & UI_KEY_MODIFIER_MASK;
    if (modifiers == UI_KEY_ALT)
        return true;
    return modifiers != 0 && _ui_key_is_shortcut(static_cast<int32_t>(key)) != 0 &&
           _ui_krn_has_accelerator(component, static_cast<int32_t>(key)) != 0;
}

// ---- Type-ahead ---------------------------------------------------------------------------

// The typed text (upper case) and the time of its last key, shared by every
// Tree: one keyboard types into one of them at a time.
struct TypeAhead {
    std::u16string text;
    int32_t time = 0;
    bool started = false;
};

// The state is built on the first call and returned by reference, so changes last from one key to
// the next.
TypeAhead& type_ahead()
{
    static TypeAhead state;
    return state;
}

// Folds one UTF-16 unit at a time. The typed text is stored already folded, so a comparison has to
// fold just the label side.
char16_t upper(char16_t c)
{
    return static_cast<char16_t>(std::towupper(static_cast<wint_t>(c)));
}

// Whether the item's label, leading white space skipped, starts with the
// text (in repeat mode: with its letter), case aside.
bool label_matches(const uiGraphNode* node, const std::u16string& text, bool repeat)
{
    std::u16string label;
    if (node->label != nullptr) {
        label = node->label;
    } else if (node->name != nullptr) {
        // Without a label the name stands in, each byte widened to one unit. The cast through
        // unsigned char prevents sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
        for (const char* c = node->name; *c != 0; ++c)
            label.push_back(static_cast<char16_t>(static_cast<unsigned char>(*c)));
    }
    size_t at = 0;
    while (at < label.size() && std::iswspace(static_cast<wint_t>(label[at])) != 0)
        ++at;
    // In repeat mode "AAA" is compared as "A", so pressing one letter again steps through the
    // items that start with it. The skip above stops at the label's end, so the subtraction below
    // cannot wrap, and a blank label matches nothing.
    const size_t length = repeat ? 1 : text.size();
    if (label.size() - at < length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        if (upper(label[at + i]) != text[i])
            return false;
    }
    return true;
}

// Insensitive items are passed over, so typing cannot land on an item that cannot be used.
bool candidate(const uiGraphNode* node)
{
    return !hidden(node) && (node->flags & NODE_SENSITIVE) != 0;
}

// The first match after the current item in display order, wrapping to the
// root; the current item itself last, and only for a text that is not
// one letter repeated.
uiGraphNode* search(uiTreeData* data, const std::u16string& text, bool repeat)
{
    uiGraphNode* current = data->graph->current;
    uiGraphNode* at = current != nullptr ? tree_next_shown(current) : data->root;
    // Running off the end restarts at the root, and the second time it ends the loop. This bounds
    // the walk when there is no current item, when the tree is empty, or when the current item is
    // not in display order and the test against it never succeeds.
    for (int32_t wrapped = 0; wrapped < 2;) {
        if (at == nullptr) {
            at = data->root;
            ++wrapped;
            continue;
        }
        if (at == current)
            break;
        if (candidate(at) && label_matches(at, text, repeat))
            return at;
        at = tree_next_shown(at);
    }
    // With "AB" typed on an item "Abc", another match is preferred, and the current item is
    // returned if there is none. Without this the caller would see a failed search and drop the
    // "A".
    if (current != nullptr && !repeat && text.size() > 1 && candidate(current) && label_matches(current, text, false))
        return current;
    return nullptr;
}

void make_current(uiTreeData* data, uiGraphNode* node, uint32_t key)
{
    uiGraphTop* graph = data->graph;
    uiGraphNode* before = graph->current;
    (void)_ui_graph_set_current_node(graph, node, 1, (key & UI_KEY_CTRL) != 0 ? 0 : 1);
    // The current node is read back from the graph, not assumed to be the requested one, so the
    // move is reported just when it really changed, and then under policies 2, 4 and 5.
    if (graph->current != before && (graph->policy == 2 || graph->policy == 4 || graph->policy == 5))
        (void)_ui_graph_fire_action(graph, graph::REPORT_KEY_MOVE);
}

// 1 when the search ran on the key.
int type_ahead_search(uiTreeData* data, int32_t time, uint32_t key)
{
    const int32_t number = key_number(key);
    const char16_t character = key_character(key);
    // Keys without a character, the keys numbered below 32 and those with Ctrl, Alt or Command are
    // refused before the shared text is touched, so they neither extend nor clear it.
    if (character == 0 || (number != 0 && number < 32) ||
        (key & (UI_KEY_CTRL | UI_KEY_ALT | UI_KEY_COMMAND)) != 0)
        return 0;
    TypeAhead& state = type_ahead();
    // A pause longer than the caret blink time starts a new text, and so does a time earlier than
    // the last one, which would otherwise give a negative gap.
    if (!state.started || time < state.time || time - state.time > _ui_get_caret_blink_time())
        state.text.clear();
    state.text.push_back(upper(character));
    // A single letter also counts as repeated, so the first key searches onward from the current
    // item.
    const bool repeat =
        std::all_of(state.text.begin(), state.text.end(), [&](char16_t c) { return c == state.text.front(); });
    uiGraphNode* found = search(data, state.text, repeat);
    // When the longer text matches nothing, the last key starts a new search: "ABX" without a
    // match becomes "X". Pushing before this test keeps the text from ever being empty here.
    if (found == nullptr && state.text.size() > 1) {
        state.text.erase(0, state.text.size() - 1);
        found = search(data, state.text, true);
    }
    if (found != nullptr)
        make_current(data, found, key);
    // The time is stored even when nothing matched, so the gap is measured from the last key, not
    // the last hit. The key counts as used either way.
    state.time = time;
    state.started = true;
    return 1;
}

// ---- The attribute window's cells --------------------------------------------------------

bool attribute_column(const TreeColumn* column)
{
    return (column->flags & COLUMN_TREE) == 0 && (column->flags & COLUMN_VISIBLE) != 0;
}

// The columns form a ring through data->head, which serves as the end mark and not as a column.
// Null means no visible attribute column lies further that way.
TreeColumn* step_column(uiTreeData* data, TreeColumn* from, bool forward)
{
    for (TreeColumn* at = forward ? from->next : from->prev; at != &data->head; at = forward ? at->next : at->prev) {
        if (attribute_column(at))
            return at;
    }
    return nullptr;
}

// Stepping forward from the ring's head gives the first column and stepping back gives the last.
// Null if no attribute column is visible.
TreeColumn* end_column(uiTreeData* data, bool first)
{
    return step_column(data, &data->head, first);
}

// Walks the whole display order, remembering the latest item that is not hidden. Null when there
// is none.
uiGraphNode* last_shown(uiTreeData* data)
{
    uiGraphNode* last = nullptr;
    for (uiGraphNode* at = data->root; at != nullptr; at = tree_next_shown(at)) {
        if (!hidden(at))
            last = at;
    }
    return last;
}

uiGraphNode* first_shown(uiTreeData* data)
{
    uiGraphNode* at = data->root;
    while (at != nullptr && hidden(at))
        at = tree_next_shown(at);
    return at;
}

// Moves up to count items and stops early at either end, so a page step near the bottom lands on
// the last row. Hidden nodes on the way are not counted, except the root. A walk that ends on a
// hidden node returns the start item. The start must not be null.
uiGraphNode* step_item(uiTreeData* data, uiGraphNode* from, bool forward, int32_t count)
{
    uiGraphNode* at = from;
    for (int32_t moved = 0; moved < count;) {
        uiGraphNode* next = forward ? tree_next_shown(at) : _ui_graph_prev_visible(at);
        if (next == nullptr)
            break;
        at = next;
        if (!hidden(at) || next == data->root)
            ++moved;
    }
    return hidden(at) ? from : at;
}

// The items whose rows fit in the visible height, at least one.
int32_t page_rows(const uiGraphTop* graph)
{
    // A partly visible row is not counted: height 105 with rows of 20 gives 5. The test also
    // avoids dividing by a zero row height.
    return graph->row_height > 0 ? std::max(1, graph->visible_height / graph->row_height) : 1;
}

// Brings a column that is not wholly visible into the attribute window.
void scroll_column_into_view(uiTreeData* data, TreeColumn* column)
{
    // The left edge is measured from the visible part's start, so a negative value means the
    // column begins off to the left.
    const int32_t left = column_left(data, column) - data->attr_offset;
    const int32_t width = column_pixels(column);
    const int32_t visible = data->attr_width - data->graph->attr_bar_width;
    if (left >= 0 && left + width <= visible)
        return;
    // With left 50, width 80 and 100 visible, the scroll is 50 + 80 - 100 = 30, which aligns the
    // right edges. A column too wide to fit, or one starting at or left of the edge, is aligned by
    // its left side instead.
    if (left > 0 && width < visible)
        tree_scroll_attribute(data, left + width - visible);
    else
        tree_scroll_attribute(data, left);
}

} // namespace

// Returns 1 when the key was used and 0 to let the caller treat it as an ordinary key. The
// selected cell is held as an item name and a column name in attributes, and is looked up afresh
// for each key.
int tree_cell_keys(uiTreeData* data, char16_t character, int32_t number, uint32_t key)
{
    const db_handle component = data->component;
    uiGraphTop* graph = data->graph;
    if (!flag(component, ATTR_SELECT_BY_CELL))
        return 0;
    const char* item = comp::text_or_null(component, ATTR_TREE_CELL_SEL_NODE);
    const char* column_name = comp::text_or_null(component, ATTR_TREE_CELL_SEL_COL);
    uiGraphNode* node = given(item) ? _ui_graph_find_node(graph, item) : nullptr;
    TreeColumn* column = given(column_name) ? find_column(data, column_name) : nullptr;
    // Without a selected cell, or when either name no longer resolves, there is no starting point
    // to move from.
    if (node == nullptr || column == nullptr)
        return 0;
    const bool ctrl = (key & UI_KEY_CTRL) != 0;
    uiGraphNode* new_node = node;
    TreeColumn* new_column = column;
    switch (number) {
    case KEY_LEFT:
    case KEY_RIGHT:
        if (TreeColumn* next = step_column(data, column, number == KEY_RIGHT))
            new_column = next;
        break;
    case KEY_UP:
    case KEY_DOWN:
        // Ctrl turns the single step into a page step.
        new_node = step_item(data, node, number == KEY_DOWN, ctrl ? page_rows(graph) : 1);
        break;
    case KEY_PGUP:
    case KEY_PGDN:
        new_node = step_item(data, node, number == KEY_PGDN, page_rows(graph));
        break;
    case KEY_HOME:
        new_node = first_shown(data);
        new_column = end_column(data, true);
        break;
    case KEY_END:
        new_node = last_shown(data);
        new_column = end_column(data, false);
        break;
    case KEY_BACKSPACE:
    case KEY_ENTER:
        // An accelerator takes precedence over activating or deleting the cell.
        if (_ui_krn_has_accelerator(component, static_cast<int32_t>(key)) != 0)
            return 0;
        (void)_ui_graph_fire_action(graph, number == KEY_ENTER ? UI_ACTION_CELL_ACTIVATE : UI_ACTION_CELL_DELETE);
        return 1;
    default: {
        if (!flag(component, ATTR_TREE_KEYBOARD_INPUT))
            return 0;
        // Shift and Ctrl are added as bits above the key number. A number below 32 leaves those
        // bits free: 27 with Shift gives 27 + 32 = 59, and with Ctrl as well 123.
        int32_t navigation = number;
        if ((key & UI_KEY_SHIFT) != 0)
            navigation |= 0x20;
        if (ctrl)
            navigation |= 0x40;
        const int32_t pressed[] = {character, navigation};
        (void)_ui_attr_modify(component, ATTR_TREE_KEY_PRESSED, pressed, 2);
        (void)_ui_attr_modify_int(component, ATTR_KEY_PRESSED, static_cast<int32_t>(key));
        (void)_ui_graph_fire_action(graph, UI_ACTION_KEY);
        return 1;
    }
    }
    // Home and End can yield null when no item or no attribute column is shown. The old half of
    // the cell is then kept.
    if (new_node == nullptr)
        new_node = node;
    if (new_column == nullptr)
        new_column = column;
    if (new_node != node)
        (void)_ui_graph_set_current_node(graph, new_node, 1, 0);
    if (new_column != column)
        scroll_column_into_view(data, new_column);
    // At an edge the cell stays the same and no selection is reported, yet the key still counts as
    // used. Otherwise the selection is set and flushed before the action fires, so the application
    // is told after the change.
    if (new_node != node || new_column != column) {
        (void)_ui_tree_set_cell_selected(data, new_node->name, new_column->name);
        tree_flush(data);
        (void)_ui_graph_fire_action(graph, UI_ACTION_CELL_SELECT);
    }
    return 1;
}

// Offers the key to the popup menu, then in the tree pane (pane 0) to the type-ahead, and last to
// the application. The pressed key is stored before the action fires, so a listener can read it.
// Returns 1 when one of them took the key.
int tree_key_action(uiTreeData* data, int32_t pane, int32_t time, uint32_t key)
{
    const db_handle component = data->component;
    if (tree_popup_menu_key(data, key) != 0)
        return 1;
    if (pane == 0 && flag(component, ATTR_KEYBOARD_AUTO_SCROLL) && type_ahead_search(data, time, key) != 0)
        return 1;
    (void)_ui_attr_modify_int(component, ATTR_KEY_PRESSED, static_cast<int32_t>(key));
    return fire_if_wanted(data, UI_ACTION_KEY) ? 1 : 0;
}

// Returns 1 when the key was used and 0 when the caller may pass it on. The extra argument serves
// as the key's time for the type-ahead.
int tree_process_key(uiTreeData* data, int32_t attribute_focus, int32_t extra, uint32_t key)
{
    const db_handle component = data->component;
    uiGraphTop* graph = data->graph;
    if (graph == nullptr)
        return 0;
    const int32_t number = key_number(key);
    const char16_t character = key_character(key);
    // Tab is taken before the panes are told apart, so it moves the focus from either one.
    if (number == KEY_TAB) {
        (void)_ui_focus_process_key(component, static_cast<int32_t>(key));
        return 1;
    }
    if (attribute_focus != 0) {
        // Character keys go this way; numbers 1 to 31 go to the cell keys instead. A key without a
        // character is reported to the application and counts as used even if nobody listens.
        if (number == 0 || number >= 32) {
            if (character == 0) {
                (void)tree_key_action(data, 1, extra, key);
                return 1;
            }
            if (character >= 32 && flag(component, ATTR_TREE_KEYBOARD_INPUT)) {
                // The attribute takes a string, so the one character is given a terminating zero.
                const char16_t typed[] = {character, 0};
                (void)_ui_attr_modify_str(component, ATTR_TREE_CELL_INPUT, typed);
                (void)_ui_graph_fire_action(graph, UI_ACTION_CELL_INPUT);
                return 1;
            }
        } else if (tree_cell_keys(data, character, number, key) != 0) {
            return 1;
        }
        return tree_key_action(data, 1, extra, key);
    }
    uiGraphNode* current = graph->current;
    const int32_t modifiers = graph_modifiers(key);
    switch (number) {
    // While macro input is reported, Backspace is swallowed here; otherwise it is handled like the
    // navigation keys.
    case KEY_BACKSPACE:
        if (_ui_keyboard_macro_input() != 0)
            return 1;
        [[fallthrough]];
    case KEY_LEFT:
    case KEY_RIGHT:
    case KEY_UP:
    case KEY_DOWN:
    case KEY_PGUP:
    case KEY_PGDN:
    case KEY_HOME:
    case KEY_END:
        // Null is tested first because hidden() is also true for it: with no current item the
        // graph still gets the key, while a hidden current item blocks it.
        if (current == nullptr || !hidden(current))
            (void)_ui_graph_process_key(graph, number, modifiers);
        return 1;
    case KEY_ENTER:
        if (left_to_the_dialog(component, key))
            return 0;
        if (flag(component, ATTR_ACTIVATE_ON_RETURN)) {
            // The activation is given a point at the item's right end and half its height: x 10,
            // width 60 and check width 16 give 10 + 59 = 69. The maximum keeps the point from
            // falling short of the check width on a narrow item.
            if (!hidden(current))
                (void)_ui_graph_process_activate_action(
                    graph, current, current->x + std::max(graph->check_width, current->width - 1),
                    current->y + current->height / 2, modifiers);
        } else {
            (void)_ui_krn_press_default_button(component);
        }
        return 1;
    default:
        break;
    }
    // Space may arrive by number or just as a character, so both forms are accepted.
    if (number == KEY_SPACE || (number == 0 && character == u' ')) {
        if (left_to_the_dialog(component, key))
            return 0;
        if (!hidden(current))
            (void)_ui_graph_click_select(graph, current, modifiers, graph::REPORT_KEYBOARD);
        return 1;
    }
    const bool plus = number == KEY_PLUS || character == u'+';
    const bool minus = number == KEY_MINUS || character == u'-';
    if ((plus || minus) && (key & (UI_KEY_CTRL | UI_KEY_ALT)) == 0 && _ui_key_filter(key) == 0 &&
        !hidden(current)) {
        // An item can be flagged as having children before any exist, and it must still be
        // expandable.
        const bool children = current->children > 0 || (current->flags & NODE_INDICATE_CHILDREN) != 0;
        const bool expanded = (current->flags & NODE_EXPANDED) != 0;
        // Expanding and collapsing are passed on as Right and Left. The modifiers are sent as 0,
        // so a Shift held to type the plus does not alter the step. A plus on an expanded item, or
        // a minus on a collapsed one, goes on as an ordinary key.
        if (children && plus && !expanded) {
            (void)_ui_graph_process_key(graph, KEY_RIGHT, 0);
            return 1;
        }
        if (children && minus && expanded) {
            (void)_ui_graph_process_key(graph, KEY_LEFT, 0);
            return 1;
        }
    }
    return tree_key_action(data, 0, extra, key);
}

} // namespace tree
