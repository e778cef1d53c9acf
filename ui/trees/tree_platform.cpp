// This module implements the Tree's own platform table, chosen by the
// display kind's back-end row, the column lookup its cell code shares, and
// the instance methods that reach the platform level through it (focus and
// colour refresh). The no-graphics row has nothing to show; the rows of the
// back-ends without Tree views refuse every slot.
#include <algorithm>

#include "ui/kernel/ui_init.h"
#include "ui/style/style.h"
#include "ui/trees/internal/tree_internal.h"

namespace tree {

namespace {

int no_graphics_zero(uiTreeData*)
{
    return 0;
}

int no_graphics_done(uiTreeData*)
{
    return 1;
}

// Each slot of a refusing row has a refuser of its own type: a call through
// a slot of another type would be undefined.
const ui_tree_sysdep_row s_no_graphics = {
    .create_attribute_window = no_graphics_zero,
    .draw_attribute_header = no_graphics_done,
    .redraw_row = [](uiTreeData*, uiGraphNode*, int32_t) { return 1; },
    .scroll_attribute_area = [](uiTreeData*, int32_t, int32_t) { return 1; },
    .relayout = no_graphics_done,
    .set_focus_canvas = [](uiTreeData*, int32_t) { return 0; },
    .refresh = [](uiTreeData*, int32_t) { return 0; },
    .invalidate_headers = no_graphics_zero,
    .set_geometry = [](uiTreeData*, const ui_rect*) { return 0; },
    .attribute_changed = [](uiTreeData*, int32_t) { return 0; },
    .paint = [](uiTreeData*, int32_t) { return 0; },
};

const ui_tree_sysdep_row s_refusing = {
    .create_attribute_window = [](uiTreeData*) { return -1; },
    .draw_attribute_header = [](uiTreeData*) { return -1; },
    .redraw_row = [](uiTreeData*, uiGraphNode*, int32_t) { return -1; },
    .scroll_attribute_area = [](uiTreeData*, int32_t, int32_t) { return -1; },
    .relayout = [](uiTreeData*) { return -1; },
    .set_focus_canvas = [](uiTreeData*, int32_t) { return -1; },
    .refresh = [](uiTreeData*, int32_t) { return -1; },
    .invalidate_headers = [](uiTreeData*) { return -1; },
    .set_geometry = [](uiTreeData*, const ui_rect*) { return -1; },
    .attribute_changed = [](uiTreeData*, int32_t) { return -1; },
    .paint = [](uiTreeData*, int32_t) { return -1; },
};

const ui_tree_sysdep_row* const s_rows[4] = {&s_no_graphics, &s_refusing, &s_refusing, &s_refusing};

} // namespace

const ui_tree_sysdep_row& tree_sysdep()
{
    const int32_t row = _ui_get_sysdep_row();
    if (row == 4)
        return tree_native_row();
    return *s_rows[row >= 0 && row <= 3 ? row : 0];
}

TreeColumn* _ui_tree_column_at(uiTreeData* data, int32_t x)
{
    int32_t right = 0;
    for (TreeColumn* column = data->head.next; column != &data->head; column = column->next) {
        if ((column->flags & COLUMN_TREE) != 0 || (column->flags & COLUMN_VISIBLE) == 0)
            continue;
        right += column->pixels;
        if (right >= x)
            return column;
    }
    return nullptr;
}

int tree_set_focus(db_handle component)
{
    uiTreeData* data = tree_data(component);
    if (data == nullptr || !is_realized(data))
        return 0;
    return tree_sysdep().set_focus_canvas(data, int_or(component, ATTR_TREE_ATTRIBUTE_FOCUS, 0) == 1 ? 1 : 0) == -1
               ? -1
               : 0;
}

int tree_refresh_colors(db_handle component, int32_t flags)
{
    uiTreeData* data = tree_data(component);
    if (data == nullptr)
        return 0;
    uiGraphTop* graph = data->graph;
    if ((flags & 2) != 0) {
        const int32_t style = int_or(component, ATTR_STYLE_ID, 0);
        graph->style_id = style;
        _ui_graph_begin_batch(graph);
        for (uiGraphNode* node = graph->active->next; node != graph->active; node = node->next) {
            if (node->style_name == nullptr || node->style_name[0] == 0)
                continue;
            const int32_t loaded = std::max(_ui_style_load_for_component(component, node->style_name), 0);
            if (loaded != node->style) {
                node->style = loaded;
                node->flags |= NODE_REMEASURE;
                _ui_graph_mark_node(node);
            }
        }
        _ui_graph_relayout(graph);
        (void)_ui_graph_end_batch(graph);
    }
    if ((flags & 4) == 0 && is_realized(data))
        (void)tree_sysdep().refresh(data, flags);
    return 0;
}

} // namespace tree
