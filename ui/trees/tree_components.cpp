// Child components a Tree shows in its cells: made and deleted through its
// operations, assigned to an item's tree cell or to a cell of an attribute
// column, and placed over that cell (centred on the item's row, or above
// the view while the cell does not show) whenever the Tree lays out.
#include <algorithm>

#include "ui/components/class_steps/internal/comp_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_instances.h"
#include "ui/trees/internal/tree_internal.h"

namespace tree {

namespace {

// A component without a name yields an empty string, so the result can go straight into the %s of
// a message.
const char* component_name(db_handle component)
{
    const char* name = _ui_krn_get_name(component);
    return name != nullptr ? name : "";
}

// A child of the Tree by name, or the invalid handle.
db_handle own_child(db_handle tree, const char* name)
{
    // The hash covers the whole device, so a name can resolve to a component outside this Tree;
    // the parent check below turns that case into the invalid handle.
    const db_handle device = _ui_krn_get_device(tree);
    const db_handle child = device != DB_HANDLE_ERROR ? krn_find_in_device_hash(device, name) : DB_HANDLE_ERROR;
    return child != DB_HANDLE_ERROR && _ui_krn_get_db_parent(child) == tree ? child
                                                                             : static_cast<db_handle>(DB_HANDLE_ERROR);
}

// Zero and negative sizes count as unset. tree_add_component stores -1 for both, so with a row
// height of 20 a fresh child measures 20x20 until it is given a size.
int32_t own_size(db_handle component, int32_t attribute, int32_t fallback)
{
    const int32_t size = int_or(component, attribute, -1);
    return size > 0 ? size : fallback;
}

void apply(db_handle component, const ui_rect& rect)
{
    (void)_ui_krn_resize(component, &rect);
}

} // namespace

// Computes one rectangle in view coordinates and applies it. The tree cell and attribute cell
// branches return as soon as they have placed the component, so whatever fails one of their tests
// falls through to the parking step at the end. Nothing moves when the entry cannot be read or the
// component is a sub-component.
void tree_place_cell_component(uiTreeData* data, int32_t index)
{
    db_handle component = DB_HANDLE_ERROR;
    uiGraphNode* node = nullptr;
    TreeColumn* column = nullptr;
    if (!tree_cell_component_at(data, index, &component, &node, &column) || _ui_krn_is_sub_component(component) == 1)
        return;
    uiGraphTop* graph = data->graph;
    const db_handle tree = data->component;
    const int32_t width = own_size(component, ATTR_WIDTH, graph->row_height);
    const int32_t height = own_size(component, ATTR_HEIGHT, graph->row_height);
    // A null column stands for the tree cell; tree_set_node_display_component passes null when no
    // column name is given.
    const bool tree_cell = column == nullptr || (column->flags & COLUMN_TREE) != 0;
    // An x of -1 is treated as having no position, so the item's y is not used either.
    if (node != nullptr && tree_item_shown(node) && node->x != -1) {
        // Centred on the row, the odd pixel above.
        const int32_t d = height - node->height;
        const int32_t row_top = node->y - graph->v_offset;
        // With a row of 20 and a child of 25, d is 5 and y lies 3 above the row top, leaving 2
        // below. With a child of 15, d is -5, both terms are negative, and y lies 3 below the row
        // top.
        const int32_t y = row_top - (d / 2 + d % 2);
        // Any vertical overlap with the view is enough, so a component on a partly scrolled row is
        // still placed at its true position.
        if (row_top < graph->visible_height && row_top + node->height > 0) {
            if (tree_cell) {
                int32_t x = node->x - graph->h_offset;
                if (node->image != UI_GRAPH_NO_HANDLE && node->image != DB_HANDLE_ERROR && graph->image_width > 0)
                    x += graph->image_width + scaled(1);
                int32_t w = width;
                const int32_t right = node->x - graph->h_offset + node->width;
                // The component stretches to the item's right edge only when attached on both
                // sides and its own width ends short of it: x 40, width 50 and right 120 give 80.
                // Otherwise it keeps its own width, even past that edge.
                if (x + w < right && flag(component, ATTR_ATTACH_LEFT) && flag(component, ATTR_ATTACH_RIGHT))
                    w = right - x;
                const ui_rect rect{x, y, w, height};
                (void)_ui_child_can_be_resized(tree, nullptr, component, &rect);
                apply(component, rect);
                return;
            }
            const int32_t grid = flag(tree, ATTR_SHOW_GRID) ? 1 : 0;
            const int32_t visible = data->attr_width - graph->attr_bar_width;
            // Column positions are not stored, so they are summed from the scroll offset over the
            // visible attribute columns, in the same way as tree_draw_cells does.
            int32_t x = -data->attr_offset;
            for (TreeColumn* at = data->head.next; at != &data->head; at = at->next) {
                if ((at->flags & COLUMN_TREE) != 0 || (at->flags & COLUMN_VISIBLE) == 0)
                    continue;
                const int32_t w = at->pixels - grid;
                // A column scrolled out on either side does not match here; the loop then runs out
                // and the component is parked.
                if (at == column && x + w > 0 && x < visible) {
                    ui_rect cell{x, row_top, w, node->height};
                    // The message has to come before the cell is enlarged, since it reports the
                    // cell's original height. The enlarged cell is what the resize check receives,
                    // so it covers the whole child.
                    if (node->height < height) {
                        (void)uimsg_info(UIMSG_APPLICATION, "Child %s is too large (%dx%d) for cell (%dx%d) of Tree %s", component_name(component),
                               width, height, cell.width, cell.height, component_name(tree));
                        cell.y = y;
                        cell.height = height;
                    }
                    // In an attribute cell the component takes the column's width less the grid
                    // line, not its own width; only the height is its own.
                    const ui_rect rect{x, y, w, height};
                    (void)_ui_child_can_be_resized(tree, &cell, component, &rect);
                    apply(component, rect);
                    return;
                }
                x += at->pixels;
            }
        }
    }
    // Out of sight: above the view at its own size.
    (void)_ui_attr_modify_int(component, comp::ATTR_RESIZED, 0);
    // With y at -height the bottom edge meets the top of the view, so no row of the component
    // shows whatever its height.
    apply(component, {0, -height, width, height});
}

void tree_place_cell_components(uiTreeData* data)
{
    // The count is read once, so placing a component must not add or remove entries.
    for (int32_t i = 0, n = tree_cell_component_count(data); i < n; ++i)
        tree_place_cell_component(data, i);
}

int tree_add_component(db_handle tree, const char* name, intptr_t klass, const ui_attr_slot* list)
{
    uiTreeData* data = tree_data(tree);
    if (name == nullptr) {
        (void)uimsg_error(UIMSG_APPLICATION, "Tree AddComponent: New component name is NULL");
        return -1;
    }
    if (klass == 0) {
        (void)uimsg_error(UIMSG_APPLICATION, "Tree AddComponent: New component class is NULL");
        return -1;
    }
    // From here on the child exists: it is given its unplaced geometry first, then entered among
    // the Tree's cell components, and managed last, so it is never managed with a position from
    // before.
    const db_handle child = _ui_krn_vcreate_child_component(tree, name, klass, list);
    if (child == DB_HANDLE_ERROR) {
        (void)uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to create new %s instance under %s for %s",
                          "tree_do_operation", _ui_krn_class_name(klass), path(tree), name);
        return -1;
    }
    // Unplaced until a cell shows it.
    const int32_t unplaced[][2] = {{ATTR_X, -32768}, {ATTR_Y, -32768}, {ATTR_WIDTH, -1}, {ATTR_HEIGHT, -1}};
    // These values are written after creation and so replace a position or size given in the list.
    // The -1 sizes make own_size fall back to the row height.
    for (const auto& [attribute, value] : unplaced)
        (void)_ui_attr_modify_int(child, attribute, value);
    if (data != nullptr && tree_add_cell_component(data, child) < 0)
        return -1;
    // Under an unmanaged Tree the child is left unmanaged here.
    if (is_managed(tree) && _ui_krn_manage_sub_tree(child) == -1)
        return -1;
    return 0;
}

int tree_delete_component(db_handle tree, const char* name)
{
    if (name == nullptr) {
        (void)uimsg_error(UIMSG_APPLICATION, "Tree DeleteComponent: Component name is NULL");
        return -1;
    }
    const db_handle device = _ui_krn_get_device(tree);
    const db_handle child = device != DB_HANDLE_ERROR ? krn_find_in_device_hash(device, name) : DB_HANDLE_ERROR;
    if (child == DB_HANDLE_ERROR) {
        (void)uimsg_error(UIMSG_APPLICATION, "Tree DeleteComponent: Could not find component named <%s>", name);
        return -1;
    }
    // The parent test comes first and short-circuits, so a component of that name under another
    // parent is not deleted; it is reported in the same way as a failed delete.
    if (_ui_krn_get_db_parent(child) != tree || _ui_krn_delete_component_by_handle(tree, child) == -1) {
        (void)uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to destroy component instance of %s under %s",
                          "tree_do_operation", name, path(tree));
        return -1;
    }
    // The entry is dropped only after the delete has succeeded, so a failed delete leaves the
    // child assigned to its cell.
    if (uiTreeData* data = tree_data(tree))
        (void)tree_remove_cell_component(data, child);
    return 0;
}

// Checks every name before changing anything, so a bad item, component or column leaves the
// current assignment as it was. Each of those failures is reported and returns -1.
int tree_set_node_display_component(db_handle tree, const char* item, const char* component, const char* column)
{
    uiTreeData* data = tree_data(tree);
    if (data == nullptr)
        return -1;
    const char* tree_name = component_name(tree);
    if (!given(item)) {
        report("TreeSetNodeDisplayComponent: No node name given for Tree <%s>", tree_name);
        return -1;
    }
    uiGraphNode* node = _ui_graph_find_node(data->graph, item);
    if (node == nullptr) {
        report("TreeSetNodeDisplayComponent: Node <%s> does not exist in Tree <%s>", item, tree_name);
        return -1;
    }
    if (!given(component)) {
        report("TreeSetNodeDisplayComponent: No component name given for Tree <%s>", tree_name);
        return -1;
    }
    const db_handle child = own_child(tree, component);
    if (child == DB_HANDLE_ERROR) {
        report("TreeSetNodeDisplayComponent: Component <%s> does not exist in Tree <%s>", component, tree_name);
        return -1;
    }
    TreeColumn* found = nullptr;
    if (given(column)) {
        // A column can only be named while the Tree has an attribute window; without a column name
        // this test is skipped and the tree cell is meant.
        if ((data->flags & TREE_ATTRIBUTE_WINDOW) == 0) {
            report("TreeSetNodeDisplayComponent: Tree <%s> has no attribute window", tree_name);
            return -1;
        }
        found = find_column(data, column);
        if (found == nullptr) {
            report("TreeSetNodeDisplayComponent: Column <%s> does not exist in Tree <%s>", column, tree_name);
            return -1;
        }
    }
    if (tree_set_cell_component(data, child, node, found) == -1)
        return -1;
    // The index identifies the child's entry for tree_place_cell_component. Before the Tree is
    // realized the assignment is only recorded.
    const int32_t index = tree_add_cell_component(data, child);
    if (is_realized(data))
        tree_place_cell_component(data, index);
    return 0;
}

} // namespace tree
