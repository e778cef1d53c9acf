// The pointer over the Tree's column headers: the hover column with the
// drop-down part of a column that has a menu, a press off the column
// edges (the column's menu, else the column's selection), the right press
// that picks a popup menu, and the column menu itself from its opening to
// its Close.
#include <algorithm>

#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/style_queries.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_screen.h"
#include "ui/loop/loop_help.h"
#include "ui/loop/loop_popup.h"
#include "ui/style/style.h"
#include "ui/trees/internal/graph_internal.h"
#include "ui/trees/internal/tree_internal.h"

namespace tree {

namespace {

// Turns pointer events over the column headers into hover looks, column selection and menus. Hover
// lives in the tree data's pointer_item and pointer_column and in a COLUMN_MENU_HOT flag on the
// columns; a press first refreshes that state and then reads it to decide between opening the
// column's menu and selecting the column. An open menu is marked by COLUMN_MENU_OPEN on its
// column, and the Close callback, added before the menu is run, takes the mark away. Items and
// cells use the same two pointer fields, so a header counts as hovered only while pointer_item is
// null.
constexpr int32_t OP_MENU_SET_LOCATION = 2295;

// The column's menu; a menu pane that went away is forgotten.
db_handle child_menu(TreeColumn* column)
{
    if (column == nullptr)
        return DB_HANDLE_ERROR;
    // The dead handle is cleared in the column itself and not just hidden from this caller, so the
    // header drawing, which reads child_menu directly, also stops showing a drop-down part.
    if (!tree_live_menu(column->child_menu))
        column->child_menu = DB_HANDLE_ERROR;
    return column->child_menu;
}

// The header's column at x of a header (0 the tree pane's, 1 the
// attribute window's, x from the header's left edge).
TreeColumn* header_column(uiTreeData* data, int32_t pane, int32_t x)
{
    // The tree pane has a single column, so x plays no part there. In the attribute pane the
    // scroll offset turns a header x into a column x: with attr_offset 30, x 10 asks for the
    // column at 40.
    return pane == 0 ? tree_column(data) : _ui_tree_column_at(data, x + data->attr_offset);
}

// Whether a header part changes its look under the pointer.
bool hot_look(int32_t style)
{
    // State 1 is the hover state that tree_header_state gives; one part with a look for it is
    // enough to make a redraw worthwhile.
    for (int32_t part : {static_cast<int32_t>(PART_HEADER_HORZ_BUTTON), static_cast<int32_t>(PART_HEADER_HORZ_SPLIT_BUTTON),
                         static_cast<int32_t>(PART_HEADER_HORZ_SPLIT_VERT_BUTTON)}) {
        if (_ui_style_part_defined(style, part, 1) != 0)
            return true;
    }
    return false;
}

// The columns form a ring closed by data->head, which is no column itself, so the walk ends when
// it comes back to head. The first column in list order with any bit of the flag wins.
TreeColumn* column_with(uiTreeData* data, uint32_t flag)
{
    for (TreeColumn* column = data->head.next; column != &data->head; column = column->next) {
        if ((column->flags & flag) != 0)
            return column;
    }
    return nullptr;
}

// Removes its own registration first, with the same arguments it was added with, so that opening
// the menu again does not leave two callbacks. The tree data is then looked up afresh from the
// handle, since the Tree may be gone when its menu closes. tree_open_column_menu also calls this
// directly when the menu does not run.
int column_menu_closed(intptr_t tree, intptr_t menu)
{
    (void)_ui_krn_class_remove_action_callback(static_cast<db_handle>(menu), UI_ACTION_CLOSE, column_menu_closed,
                                               tree, menu);
    uiTreeData* data = tree_data(static_cast<db_handle>(tree));
    if (data == nullptr)
        return 0;
    // The callback is given the tree and the menu but not the column, so the marks are cleared on
    // the whole ring.
    for (TreeColumn* column = data->head.next; column != &data->head; column = column->next)
        column->flags &= ~(COLUMN_MENU_OPEN | COLUMN_PRESSED);
    // tree_header_leave keeps the hovered header while a menu is open; this is where that record
    // is let go.
    data->pointer_item = nullptr;
    data->pointer_column = nullptr;
    if (is_realized(data)) {
        (void)tree_sysdep().invalidate_headers(data);
        tree_redraw_panes(data);
    }
    return 0;
}

} // namespace

// Gives 0 when there is no graph or the style has no size for the part, and a negative width also
// becomes 0. With 0 the hot range in tree_header_hover is empty and the drop-down part is not
// drawn.
int32_t tree_header_split_width(uiTreeData* data)
{
    ui_size size{};
    if (data->graph == nullptr || _ui_style_get_size(data->graph->style_id, PART_HEADER_HORZ_SPLIT_VERT_BUTTON, &size) != 0)
        return 0;
    return std::max(size.width, 0);
}

// The result is in the Tree's coordinates and is not clipped to the pane, so a scrolled column can
// begin left of it. With the header at x 200, a column left of 150 and an attr_offset of 40, the
// rectangle begins at 310.
ui_rect tree_header_rect(uiTreeData* data, const TreeColumn* column)
{
    const TreePaneRegions regions = tree_pane_regions(data->component, nullptr, data);
    if ((column->flags & COLUMN_TREE) != 0)
        return regions.tree_header;
    const ui_rect& header = regions.attribute_header;
    return {header.x + column_left(data, column) - data->attr_offset, header.y, column_pixels(column), header.height};
}

bool tree_header_hover(uiTreeData* data, int32_t pane, int32_t x)
{
    TreeColumn* column = header_column(data, pane, x);
    // pointer_column also holds the column of a hovered cell, so it counts as the earlier header
    // only when no item is recorded. Coming up from a cell of the same column therefore still
    // counts as a change.
    TreeColumn* before = data->pointer_item == nullptr ? data->pointer_column : nullptr;
    data->pointer_item = nullptr;
    data->pointer_column = column;
    bool redraw = column != before && hot_look(data->graph->style_id);
    for (TreeColumn* at = data->head.next; at != &data->head; at = at->next) {
        bool on_part = false;
        if (at == column && child_menu(at) != DB_HANDLE_ERROR) {
            // The right end is in header coordinates, like x. A column at 150 that is 80 pixels
            // wide, scrolled by 40, ends at 190; with a split width of 16 the drop-down part takes
            // x from 174 to 189.
            const int32_t right = pane == 0 ? data->tree_width : column_left(data, at) - data->attr_offset + at->pixels;
            on_part = x >= right - tree_header_split_width(data) && x < right;
        }
        // The flag is flipped only when it differs from what it should be. As on_part stays false
        // for the other columns, the same pass also clears the mark on a column the pointer has
        // left.
        if (on_part != ((at->flags & COLUMN_MENU_HOT) != 0)) {
            at->flags ^= COLUMN_MENU_HOT;
            redraw = true;
        }
    }
    if (redraw && is_realized(data))
        (void)tree_sysdep().invalidate_headers(data);
    return redraw;
}

void tree_header_leave(uiTreeData* data)
{
    bool redraw = false;
    // A recorded item means the pointer already belongs to the panes, and that record must stay.
    // With a menu open the header keeps its look until column_menu_closed clears it.
    if (data->pointer_item == nullptr && data->pointer_column != nullptr && column_with(data, COLUMN_MENU_OPEN) == nullptr) {
        data->pointer_column = nullptr;
        redraw = hot_look(data->graph->style_id);
    }
    for (TreeColumn* at = data->head.next; at != &data->head; at = at->next) {
        if ((at->flags & COLUMN_MENU_HOT) != 0) {
            at->flags &= ~COLUMN_MENU_HOT;
            redraw = true;
        }
    }
    if (redraw && is_realized(data))
        (void)tree_sysdep().invalidate_headers(data);
}

int tree_header_press(uiTreeData* data, int32_t pane, int32_t x, int32_t modifiers)
{
    const db_handle tree = data->component;
    (void)uiloop::_ui_help_notify(tree, UI_HELP_PRESS);
    (void)tree_header_hover(data, pane, x);
    // The hover was just brought up to date for this x, so the column and its COLUMN_MENU_HOT flag
    // describe this press even if no motion came before it.
    TreeColumn* column = data->pointer_column;
    if (column == nullptr)
        return 0;
    // The flag is set only on a column whose menu was found live, so the press needs no check of
    // its own for a menu.
    if ((column->flags & COLUMN_MENU_HOT) != 0)
        return tree_open_column_menu(data, column);
    (void)tree_select_column(tree, column_number(data, column), modifiers, true);
    return 0;
}

int tree_header_right_press(uiTreeData* data, int32_t pane, int32_t x, int32_t modifiers)
{
    uiGraphTop* graph = data->graph;
    // The x becomes a content x by adding the pane's own scroll offset: x 10 with h_offset 25
    // gives 35. The y of -1 lies above content row 0, since a header belongs to no item.
    const ui_point content{x + (pane == 1 ? data->attr_offset : graph->h_offset), -1};
    (void)_ui_graph_process_press(graph, content.x, content.y,
                                  modifiers | GRAPH_MOD_RIGHT | (pane == 1 ? GRAPH_MOD_ATTRIBUTE_AREA : 0));
    // RButtonArm fires when the menu opens, as for a press in the panes.
    tree_name_popup_menu(tree_right_press_menu(data, pane, content));
    return 0;
}

int tree_open_column_menu(uiTreeData* data, TreeColumn* column)
{
    const db_handle tree = data->component;
    const db_handle menu = child_menu(column);
    // A column without a live menu is no failure, so the caller gets 0 and nothing is marked.
    if (menu == DB_HANDLE_ERROR)
        return 0;
    const ui_rect header = tree_header_rect(data, column);
    // The cap keeps the part inside a header narrower than the style's split width; otherwise the
    // menu would be placed from a point left of the column.
    const int32_t split = std::min(tree_header_split_width(data), header.width);
    int32_t screen_x = 0;
    int32_t screen_y = 0;
    (void)_ui_component_screen_position(tree, &screen_x, &screen_y);
    // The drop-down part in screen coordinates: a Tree at 100, a header at 20 that is 80 wide and
    // a split of 16 put its left edge at 184. The point below it is its lower left corner.
    ui_rect part{screen_x + header.x + header.width - split, screen_y + header.y, split, header.height};
    ui_point below{part.x, part.y + part.height};
    // The slots carry the addresses of the two locals, so both must live until the operation
    // returns; the 0 ends the list.
    const ui_attr_slot arguments[] = {reinterpret_cast<intptr_t>(&below), reinterpret_cast<intptr_t>(&part), 0};
    (void)_ui_krn_do_operation(menu, OP_MENU_SET_LOCATION, arguments);
    (void)_ui_krn_class_add_action_callback(menu, UI_ACTION_CLOSE, column_menu_closed, static_cast<intptr_t>(tree),
                                            static_cast<intptr_t>(menu));
    // The mark is set before the menu is run, so that the header can draw its part pressed and
    // tree_column_menu_rect can find the menu meanwhile.
    column->flags |= COLUMN_MENU_OPEN;
    if (is_realized(data))
        (void)tree_sysdep().invalidate_headers(data);
    // When the menu does not run, the close handler is called by hand; without that the callback
    // and the open mark would both stay behind.
    if (_ui_krn_process_button3(tree, menu) == -1) {
        (void)column_menu_closed(static_cast<intptr_t>(tree), static_cast<intptr_t>(menu));
        return -1;
    }
    return 0;
}

int tree_column_menu_rect(uiTreeData* data, ui_rect* rect)
{
    // No rectangle to fill is answered with 0 before looking for a menu, so that 0 does not tell
    // whether one is open. With a rectangle, -1 means no column is marked open or its menu is
    // gone, and the rectangle is left untouched.
    if (rect == nullptr)
        return 0;
    TreeColumn* column = column_with(data, COLUMN_MENU_OPEN);
    const db_handle menu = column != nullptr ? child_menu(column) : DB_HANDLE_ERROR;
    if (menu == DB_HANDLE_ERROR)
        return -1;
    int32_t x = 0;
    int32_t y = 0;
    (void)_ui_component_screen_position(menu, &x, &y);
    *rect = {x, y, int_or(menu, ATTR_WIDTH, 0), int_or(menu, ATTR_HEIGHT, 0)};
    return 0;
}

} // namespace tree
