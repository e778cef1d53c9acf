// This module implements the Tree's popup menus: the menu a right press
// pops up (the item's in the pressed row, else the column's under the
// pointer, else the Tree's own through the kernel) and the popup menu key
// over the current item.
#include <cstdint>
#include <string>

#include "ui/components/items/internal/popup_key.h"
#include "ui/database/db_handle.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/kernel/krn_class.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/kernel/krn_menu.h"
#include "ui/loop/loop_popup.h"
#include "ui/trees/internal/graph_internal.h"
#include "ui/trees/internal/tree_internal.h"

namespace tree {

namespace {

// The item's menu; a menu pane that went away is forgotten.
db_handle item_menu(uiGraphNode* node)
{
    if (node == nullptr || node->popup_menu == UI_GRAPH_NO_HANDLE)
        return DB_HANDLE_ERROR;
    if (!tree_live_menu(node->popup_menu)) {
        node->popup_menu = UI_GRAPH_NO_HANDLE;
        return DB_HANDLE_ERROR;
    }
    return node->popup_menu;
}

db_handle column_menu(TreeColumn* column)
{
    if (column == nullptr)
        return DB_HANDLE_ERROR;
    if (!tree_live_menu(column->popup_menu))
        column->popup_menu = DB_HANDLE_ERROR;
    return column->popup_menu;
}

// The kernel keeps the pending name without copying it.
std::string& pending_name()
{
    static std::string name;
    return name;
}

} // namespace

bool tree_live_menu(db_handle menu)
{
    return menu != DB_HANDLE_ERROR && menu != UI_GRAPH_NO_HANDLE && db_is_key_handle(menu) == 1 &&
           krn_get_class_id(menu) == KRN_CLASS_MENU_PANE;
}

db_handle tree_right_press_menu(uiTreeData* data, int32_t pane, ui_point content)
{
    uiGraphTop* graph = data->graph;
    if (graph == nullptr)
        return DB_HANDLE_ERROR;
    uiGraphNode* node = graph->hooks.node_at(graph, -1, content.y);
    if (node != nullptr)
        return item_menu(node);
    return column_menu(pane == 1 ? _ui_tree_column_at(data, content.x) : tree_column(data));
}

void tree_name_popup_menu(db_handle menu)
{
    if (!tree_live_menu(menu))
        return;
    const char* name = _ui_krn_get_name(menu);
    if (name == nullptr || name[0] == 0)
        return;
    pending_name() = name;
    (void)_ui_krn_set_popup_menu_name(pending_name().c_str());
}

int tree_popup_menu_key(uiTreeData* data, uint32_t key)
{
    const db_handle tree = data->component;
    uiGraphNode* current = data->graph != nullptr ? data->graph->current : nullptr;
    db_handle menu = item_menu(current);
    if (menu == DB_HANDLE_ERROR)
        menu = _ui_krn_get_popup_menu(tree);
    if (!comp::is_popup_menu_key(menu, static_cast<int32_t>(key)))
        return 0;
    ui_rect at{};
    if (current != nullptr) {
        int32_t rect[4] = {};
        tree_item_rectangle(tree, data->graph, current, rect);
        at = {rect[0], rect[1], rect[2], rect[3]};
    }
    return comp::popup_menu_key(tree, menu, static_cast<int32_t>(key), current != nullptr ? &at : nullptr) ? 1 : 0;
}

} // namespace tree
