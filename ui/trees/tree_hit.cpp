// What lies under a point of the Tree: the item (of the row in the
// attribute pane, under the point in the tree pane), and the rectangle,
// label and help text of a header, a cell or an item for the popup help
// and the display-text inquiry. Points are in the Tree's coordinates.
#include <cstring>
#include <vector>

#include "ui/database/ids/krn_ids.h"
#include "ui/kernel/krn_actions.h"
#include "ui/loop/loop_help.h"
#include "ui/richtext/rt_html.h"

#include "coretools/services/ct_strdup.h"
#include "ui/trees/internal/tree_internal.h"

namespace tree {

namespace {

// Finds what lies under a point and acts on it: inquiries give an item's name or the rectangle,
// label and help text, clicks select or activate cells, and hover keeps the pointer record, help
// text and redraws up to date. Points given in the Tree's coordinates are first matched against
// the pane regions and then shifted by the scroll offsets, while the input and hover functions
// take content coordinates directly. The hover functions store the new state before they queue
// redraws, flush, and fire the application's trigger last.
bool inside(const ui_rect& rect, const ui_point& point)
{
    return rect.width > 0 && rect.height > 0 && point.x >= rect.x && point.y >= rect.y &&
           point.x < rect.x + rect.width && point.y < rect.y + rect.height;
}

// The shown item whose row holds the content y, or none.
uiGraphNode* item_of_row(uiTreeData* data, int32_t y)
{
    // Walks the shown items in order and tests the row's height range alone, so x does not matter.
    // A hidden root and items with an x of -1 are passed over. The lower end is not part of a row:
    // y 20 with height 18 holds 20 to 37.
    for (uiGraphNode* node = data->root; node != nullptr; node = tree_next_shown(node)) {
        if ((node->flags & NODE_HIDDEN_ROOT) != 0 || node->x == -1)
            continue;
        if (y >= node->y && y < node->y + node->height)
            return node;
    }
    return nullptr;
}

// The attribute column at an x of the attribute pane.
TreeColumn* column_of(uiTreeData* data, const TreePaneRegions& regions, int32_t x)
{
    // Takes an x in the Tree's coordinates to a column x: with the pane at 200 and scrolled by 30,
    // x 210 becomes 40.
    return _ui_tree_column_at(data, x - regions.attribute.x + data->attr_offset);
}

// An inquiry list of the wanted values only.
std::vector<intptr_t> wanted(ui_rect* rect, char16_t** label, char16_t** help)
{
    // Attribute and address alternate and a 0 ends the list. If the caller wants nothing, the list
    // is just the 0, and the inquiry then writes nothing.
    std::vector<intptr_t> list;
    if (rect != nullptr)
        list.insert(list.end(), {ATTR_RECTANGLE, reinterpret_cast<intptr_t>(rect)});
    if (label != nullptr)
        list.insert(list.end(), {ATTR_LABEL, reinterpret_cast<intptr_t>(label)});
    if (help != nullptr)
        list.insert(list.end(), {ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(help)});
    list.push_back(0);
    return list;
}

} // namespace

uiGraphNode* tree_item_at_point(db_handle tree, uiTreeData* data, const ui_point& point)
{
    uiGraphTop* graph = data->graph;
    const TreePaneRegions regions = tree_pane_regions(tree, nullptr, data);
    // From the sash on, a point belongs to the attribute pane alone: outside that pane's rows it
    // gives no item and is not tried in the tree pane.
    if (attribute_pane_shows(data) && point.x >= data->sash_position) {
        if (!inside(regions.attribute, point))
            return nullptr;
        return item_of_row(data, point.y - regions.attribute.y + graph->v_offset);
    }
    if (!inside(regions.tree, point))
        return nullptr;
    // Here the graph's own hook decides with both coordinates, so a point beside an item can miss
    // it, while in the attribute pane the whole row counts.
    return graph->hooks.node_at(graph, point.x - regions.tree.x + graph->h_offset,
                                point.y - regions.tree.y + graph->v_offset);
}

int tree_get_item_from_position(db_handle tree, const ui_point* point, char** name)
{
    if (name == nullptr)
        return -1;
    *name = nullptr;
    uiTreeData* data = tree_data(tree);
    if (point == nullptr || data == nullptr || data->graph == nullptr)
        return -1;
    uiGraphNode* node = tree_item_at_point(tree, data, *point);
    // A point over no item is still a success: the result is 0 and the name stays null. A name
    // that is found is a copy, which the caller owns.
    if (node != nullptr)
        *name = cstr_dup(node->name);
    return 0;
}

int tree_get_display_text(db_handle tree, const ui_point* point, ui_rect* rect, char16_t** label, char16_t** help)
{
    // The outputs are cleared before anything can fail, so the caller sees empty results both
    // after -1 and for a point over nothing.
    if (rect != nullptr)
        *rect = {};
    if (label != nullptr)
        *label = nullptr;
    if (help != nullptr)
        *help = nullptr;
    uiTreeData* data = tree_data(tree);
    if (point == nullptr || data == nullptr || data->graph == nullptr)
        return -1;
    // The regions are tried in a fixed order: attribute header, cell, tree header, then item. A
    // hit in one of the first three ends the search there, even if no column or row lies under the
    // point.
    const TreePaneRegions regions = tree_pane_regions(tree, nullptr, data);
    const std::vector<intptr_t> list = wanted(rect, label, help);
    if (inside(regions.attribute_header, *point)) {
        TreeColumn* column = column_of(data, regions, point->x);
        return column != nullptr ? tree_column_inquire(tree, column->name, list.data()) : 0;
    }
    if (inside(regions.attribute, *point)) {
        TreeColumn* column = column_of(data, regions, point->x);
        uiGraphNode* node = item_of_row(data, point->y - regions.attribute.y + data->graph->v_offset);
        return column != nullptr && node != nullptr ? tree_cell_inquire(tree, node->name, column->name, list.data())
                                                    : 0;
    }
    if (inside(regions.tree_header, *point)) {
        // The tree pane's header stands for the Tree itself.
        if (rect != nullptr)
            *rect = regions.tree_header;
        // Null texts are handed out as copies of an empty string, so over this header the wanted
        // outputs are not left null for lack of a text.
        const char16_t* own_label = comp::wide_text_or_null(tree, ATTR_LABEL);
        const char16_t* own_help = comp::wide_text_or_null(tree, ATTR_HELP_TEXT);
        if (label != nullptr)
            *label = wcstr_dup(own_label != nullptr ? own_label : u"");
        if (help != nullptr)
            *help = wcstr_dup(own_help != nullptr ? own_help : u"");
        return 0;
    }
    uiGraphNode* node = tree_item_at_point(tree, data, *point);
    return node != nullptr ? tree_item_inquire(tree, data->graph, node->name, list.data()) : 0;
}

// Gives 1 when the input was taken and 0 when the graph has no tree data. The x and y are content
// coordinates, so no scroll offset is added here, and a negative y stands for no item.
int tree_cell_input(uiGraphTop* graph, int32_t kind, int32_t x, int32_t y, int32_t modifiers)
{
    auto* data = static_cast<uiTreeData*>(graph->tree);
    if (data == nullptr)
        return 0;
    uiGraphNode* node = y >= 0 ? item_of_row(data, y) : nullptr;
    TreeColumn* column = _ui_tree_column_at(data, x);
    enum : int32_t { ACTIVATE = 1, SELECT = 2, PRESS = 3 };
    // A press just records the cell. Without a column the item is recorded as null too, so a press
    // beyond the last column does not keep a row.
    if (kind == PRESS) {
        data->pressed_item = column != nullptr ? node : nullptr;
        data->pressed_column = column;
        return 1;
    }
    // The names are filled only when both an item and a column were hit; a click beside the cells
    // passes two empty names on.
    const char* item = node != nullptr && column != nullptr ? node->name : "";
    const char* name = node != nullptr && column != nullptr ? column->name : "";
    if (kind == SELECT) {
        const db_handle tree = data->component;
        const char* old_item = comp::text_or_null(tree, ATTR_TREE_CELL_SEL_NODE);
        const char* old_column = comp::text_or_null(tree, ATTR_TREE_CELL_SEL_COL);
        // The check for a given item keeps a click on empty space from matching a selection that
        // is itself empty.
        const bool same = given(item) && old_item != nullptr && old_column != nullptr &&
                          std::strcmp(old_item, item) == 0 && std::strcmp(old_column, name) == 0;
        // A second click on the selected cell clears it, a right one not.
        if (same && (modifiers & GRAPH_MOD_RIGHT) == 0) {
            (void)_ui_attr_modify_str(tree, ATTR_TREE_CELL_SEL_NODE, "");
            (void)_ui_attr_modify_str(tree, ATTR_TREE_CELL_SEL_COL, "");
            if (node != nullptr)
                tree_queue_cell_redraw(data, node);
        } else {
            (void)_ui_tree_set_cell_selected(data, item, name);
        }
        // With this flag set, the rows of all selected items are queued again and not just the
        // clicked one, after the cell selection has changed.
        if ((data->flags & TREE_MULTI_CELL_HLIGHT) != 0) {
            for (uiGraphNode* at = graph->sel_first; at != nullptr; at = at->sel_next)
                tree_queue_cell_redraw(data, at);
        }
        // The queued redraws are flushed before the action is fired, and neither data nor graph is
        // used after it.
        tree_flush(data);
        (void)_ui_graph_fire_action(graph, UI_ACTION_CELL_SELECT);
        return 1;
    }
    (void)_ui_tree_set_cell_selected(data, item, name);
    // A kind that is neither press nor select lands here: the cell is selected without the toggle,
    // so a double click does not clear it, and then activated.
    tree_flush(data);
    (void)_ui_graph_fire_action(graph, UI_ACTION_CELL_ACTIVATE);
    return 1;
}

// ---- Hover ------------------------------------------------------------------------------

namespace {

void set_help_text(db_handle tree, const char16_t* help)
{
    (void)_ui_attr_modify_str(tree, ATTR_HELP_TEXT, help != nullptr ? help : u"");
}

// Trigger for the application's callbacks, with the modifiers kept first.
void trigger(uiTreeData* data, int32_t modifiers, bool keep_modifiers)
{
    const db_handle tree = data->component;
    // The attribute change and the action are both skipped when no trigger action is set.
    if (_ui_krn_action_is_set(tree, UI_ACTION_TRIGGER) != 1)
        return;
    // Only the low three bits are kept, so a value of 13 is stored as 5. They are written before
    // the action is fired, so that its callback can read them.
    if (keep_modifiers)
        (void)_ui_attr_modify_int(tree, ATTR_LAST_MODIFIER, modifiers & 7);
    (void)_ui_graph_fire_action(data->graph, UI_ACTION_TRIGGER);
}

void redraw_item(uiTreeData* data, uiGraphNode* node)
{
    if (node != nullptr)
        _ui_graph_redraw_node(data->graph, node);
}

} // namespace

void tree_hover_item(uiTreeData* data, uiGraphNode* under, int32_t modifiers, const ui_point* content)
{
    uiGraphTop* graph = data->graph;
    const db_handle tree = data->component;
    const bool help = flag(tree, ATTR_POPUP_HELP_ENABLED);
    // The links of the labels lie where the pane draws them: in the pane's
    // own coordinates, as the press hands them over too.
    const bool links = content != nullptr && tree_labels_hold_links(tree) && comp::sensitive(tree);
    // Takes the scroll offsets off again: a content y of 120 in a pane scrolled by 100 lies at 20
    // in the pane.
    const ui_point at = content != nullptr ? ui_point{content->x - graph->h_offset, content->y - graph->v_offset}
                                           : ui_point{0, 0};
    // Motion within the same item, or still over none, redraws nothing and fires no trigger; the
    // help and the link under the pointer alone are told.
    if (under == graph->hover) {
        (void)uiloop::_ui_help_notify(tree, UI_HELP_MOTION);
        if (links)
            (void)_ui_html_pointer_event(tree, UI_ACTION_MOVE, at.x, at.y);
        return;
    }
    uiGraphNode* before = graph->hover;
    // The new hover is stored before the redraws below, since both the old and the new item are
    // drawn from this state. The column is cleared because an item hover concerns no single cell.
    graph->hover = under;
    data->pointer_item = under;
    data->pointer_column = nullptr;
    if (help) {
        // The item's text goes into the Tree's own help attribute before the help is told of the
        // entry, so that it finds the new text.
        set_help_text(tree, under != nullptr ? under->help : nullptr);
        (void)uiloop::_ui_help_notify(tree, UI_HELP_ENTER);
    }
    // Links of the old item are left first, even when no content point is given, in which case 0,0
    // is sent.
    if (tree_labels_hold_links(tree))
        (void)_ui_html_pointer_event(tree, UI_ACTION_EXIT, at.x, at.y);
    // The new item's row is drawn in a hover pass, which lays its label's
    // links out for the pointer; one already drawn is found at once.
    redraw_item(data, before);
    redraw_item(data, under);
    tree_flush(data);
    // The handle is tested again before both of the last steps, so a Tree that is gone after the
    // flush gets neither the link event nor the trigger.
    if (links && db_is_key_handle(tree) == 1)
        (void)_ui_html_pointer_event(tree, UI_ACTION_MOVE, at.x, at.y);
    if (db_is_key_handle(tree) == 1)
        trigger(data, modifiers, help);
}

void tree_leave_tree_pane(uiTreeData* data)
{
    uiGraphTop* graph = data->graph;
    uiGraphNode* before = graph->hover;
    // The hover is cleared before the notifications and the redraw, so that the old item is drawn
    // again without its hover look.
    graph->hover = nullptr;
    data->pointer_item = nullptr;
    data->pointer_column = nullptr;
    (void)uiloop::_ui_help_notify(data->component, UI_HELP_LEAVE);
    if (tree_labels_hold_links(data->component))
        (void)_ui_html_pointer_event(data->component, UI_ACTION_EXIT, 0, 0);
    // The data goes with the Tree, so it is not touched again once the handle is no longer valid.
    if (db_is_key_handle(data->component) != 1)
        return;
    redraw_item(data, before);
    tree_flush(data);
    trigger(data, 0, false);
}

bool tree_labels_hold_links(db_handle tree)
{
    // Only a value of 2 counts; an unset attribute reads as 0 and gives false.
    return comp::int_or(tree, ATTR_RICH_TEXT, 0) == 2;
}

void tree_hover_cell(uiTreeData* data, int32_t action, int32_t x, int32_t y, int32_t modifiers)
{
    const db_handle tree = data->component;
    const bool help = flag(tree, ATTR_POPUP_HELP_ENABLED);
    uiGraphNode* before = data->pointer_item;
    if (action == UI_ACTION_EXIT) {
        data->pointer_item = nullptr;
        data->pointer_column = nullptr;
        if (help)
            set_help_text(tree, nullptr);
        // Leaving the pane needs just the old row drawn again, as there is no new one.
        if (before != nullptr)
            tree_queue_cell_redraw(data, before);
    } else {
        uiGraphNode* node = y >= 0 ? item_of_row(data, y) : nullptr;
        TreeColumn* column = _ui_tree_column_at(data, x);
        // Compares item and column together, so moving along a row from one cell to the next is a
        // change. Moving about in the same empty space is not.
        if (node == data->pointer_item && column == data->pointer_column) {
            if (help)
                (void)uiloop::_ui_help_notify(tree, UI_HELP_MOTION);
            return;
        }
        data->pointer_item = node;
        data->pointer_column = column;
        if (help) {
            // The text stays null when no cell is hit or the cell has none, and set_help_text
            // turns that into an empty text, so the previous cell's help does not linger.
            intptr_t text = 0;
            if (node != nullptr && column != nullptr)
                (void)tree_cell_read(data, node, column, ATTR_HELP_TEXT, &text);
            set_help_text(tree, reinterpret_cast<const char16_t*>(text));
            (void)uiloop::_ui_help_notify(tree, UI_HELP_ENTER);
        }
        // Both rows are queued, first the one left and then the one entered; when the pointer
        // moves within a row they are the same item.
        if (before != nullptr)
            tree_queue_cell_redraw(data, before);
        if (node != nullptr)
            tree_queue_cell_redraw(data, node);
    }
    tree_flush(data);
    // Leaving the pane fires the trigger as well, after pointer_item and pointer_column were
    // cleared. The modifiers are stored in each case, unlike for items, where that depends on the
    // popup help.
    if (flag(tree, ATTR_TRACKING))
        trigger(data, modifiers, true);
}

} // namespace tree
