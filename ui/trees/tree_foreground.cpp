// The Tree drawn outside its own views' painting: the background with its
// frame and the square between the two scroll bars, given to a child that
// asks for what lies under it, and the whole Tree drawn into a context of
// the caller's (panes, headers and children).
#include <algorithm>
#include <utility>

#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/style_queries.h"
#include "ui/graphics/gfx_context.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/platform/plat_view.h"
#include "ui/style/style.h"
#include "ui/trees/internal/tree_internal.h"

namespace tree {

namespace {

constexpr int32_t PART_SCROLLED_AREA = 95;
constexpr int32_t SQUARE_COLOR = 20; // the square's colour when the style gives none
constexpr int32_t TRANSPARENT = 255;

void fill_with(ui_gfx* gfx, int32_t color, const ui_rect& rect)
{
    if (rect.width <= 0 || rect.height <= 0)
        return;
    ui_gfx_brush brush = _ui_gfx_brush_create(gfx, color, 0);
    (void)_ui_gfx_fill_rect(gfx, brush, rect.x, rect.y, rect.width, rect.height);
    (void)_ui_gfx_brush_delete(&brush);
}

ui_rect shifted(const ui_rect& rect, ui_point by)
{
    return {rect.x + by.x, rect.y + by.y, rect.width, rect.height};
}

// The parent's background under a rectangle of the Tree.
void parent_background(db_handle tree, const ui_rect& clip, ui_point origin, ui_gfx* gfx)
{
    (void)_ui_krn_parent_draw_background(tree, &clip, nullptr, &origin, gfx);
}

// Draws a child into a copy of its rectangle that holds what lies under
// it: the child's own answer, 1 when it was not drawn.
int draw_child_into(db_handle child, ui_gfx* gfx, ui_point at, const ui_rect& inside)
{
    if (comp::holds(child, ATTR_VISIBLE) && !flag(child, ATTR_VISIBLE))
        return 1;
    const ui_rect rect{int_or(child, ATTR_X, -1) + at.x, int_or(child, ATTR_Y, -1) + at.y,
                       int_or(child, ATTR_WIDTH, 0), int_or(child, ATTR_HEIGHT, 0)};
    if (rect.width <= 0 || rect.height <= 0 || tree_overlap(rect, inside).width <= 0 ||
        tree_overlap(rect, inside).height <= 0)
        return 1;
    ui_gfx copy{};
    if (_ui_gfx_open_offscreen(gfx, rect.width, rect.height, &copy) != 0) {
        (void)_ui_gfx_close_memory(&copy);
        return -1;
    }
    (void)_ui_gfx_copy_area(&copy, 0, 0, rect.width, rect.height, gfx, rect.x, rect.y, UI_GFX_ROP_COPY);
    const ui_rect inner{0, 0, rect.width, rect.height};
    const int result = _ui_krn_draw_foreground(child, &inner, &copy);
    (void)_ui_gfx_copy_area(gfx, rect.x, rect.y, rect.width, rect.height, &copy, 0, 0, UI_GFX_ROP_COPY);
    (void)_ui_gfx_close_memory(&copy);
    return result;
}

} // namespace

void tree_draw_background(uiTreeData* data, ui_gfx* gfx, ui_point origin, const ui_rect& clip, bool parent_allowed,
                          bool fill_client)
{
    const db_handle tree = data->component;
    const uiGraphTop* graph = data->graph;
    const int32_t width = int_or(tree, ATTR_WIDTH, 0);
    const int32_t height = int_or(tree, ATTR_HEIGHT, 0);
    const ui_rect whole{0, 0, width, height};
    const ui_rect area = tree_overlap(whole, clip);
    if (area.width <= 0 || area.height <= 0)
        return;
    const int32_t left = int_or(tree, ATTR_LEFT_DECOR, 0);
    const int32_t top = int_or(tree, ATTR_TOP_DECOR, 0);
    const int32_t right = int_or(tree, ATTR_RIGHT_DECOR, 0);
    const int32_t bottom = int_or(tree, ATTR_BOTTOM_DECOR, 0);
    const int32_t bar_height = std::max(graph->h_bar_height, graph->attr_bar_height);
    // Inside the frame: the header row and the bars shown are drawn over
    // it, and the room of a bar not shown keeps the background.
    const ui_rect client{left, top, width - left - right, height - top - bottom};
    const TreeBorder border = tree_border(tree, data);
    const int32_t style = graph->style_id;
    if (parent_allowed && (border.part == 0 || _ui_style_part_is_opaque(style, border.part, border.state) == 0))
        parent_background(tree, area, origin, gfx);
    if (border.part != 0) {
        const ui_rect frame = shifted(whole, origin);
        const ui_rect limit = shifted(area, origin);
        (void)_ui_style_draw_background_alt(gfx, style, border.part, border.state, &frame, &limit, nullptr);
    }
    const int32_t background = int_or(tree, ATTR_BACKGROUND, 22);
    if (fill_client && is_color(background))
        fill_with(gfx, background, shifted(tree_overlap(client, area), origin));
    if (graph->v_bar_width <= 0 || bar_height <= 0)
        return;
    // The square between the two bars: at the Tree's right edge, right of
    // the tree pane, or at the left, as the vertical bar stands.
    const int32_t square_x = data->vsb_place == 0   ? left
                             : data->vsb_place == 2 ? left + data->tree_width - graph->v_bar_width
                                                    : width - right - graph->v_bar_width;
    const ui_rect square = tree_overlap({square_x, height - bottom - bar_height, graph->v_bar_width, bar_height}, area);
    if (square.width <= 0 || square.height <= 0)
        return;
    if (background == TRANSPARENT) {
        if (parent_allowed)
            parent_background(tree, square, origin, gfx);
        return;
    }
    const int32_t color = _ui_style_get_background_color(style, PART_SCROLLED_AREA, border.state);
    fill_with(gfx, color >= 0 ? color : SQUARE_COLOR, shifted(square, origin));
}

int tree_parent_draw_background(db_handle tree, db_handle child, const ui_rect* area, const ui_rect* leave_out,
                                const ui_point* offset, ui_gfx* gfx)
{
    uiTreeData* data = tree_data(tree);
    bool own = child == tree;
    for (int32_t number : {BAR_TREE_H, BAR_ATTRIBUTE_H, BAR_VERTICAL})
        own = own || (child != DB_HANDLE_ERROR && child == tree_scroll_bar(tree, number));
    if (data == nullptr || !own)
        return tree_super_parent_draw_background(tree, child, area, leave_out, offset, gfx);
    const ui_point origin = offset != nullptr ? *offset : ui_point{0, 0};
    // The child's rectangle in the Tree's coordinates.
    const ui_point at = child == tree ? ui_point{0, 0} : ui_point{int_or(child, ATTR_X, 0), int_or(child, ATTR_Y, 0)};
    const ui_rect clip = area != nullptr ? ui_rect{area->x + at.x, area->y + at.y, area->width, area->height}
                                         : ui_rect{at.x, at.y, int_or(child, ATTR_WIDTH, 0), int_or(child, ATTR_HEIGHT, 0)};
    tree_draw_background(data, gfx, origin, clip, true, true);
    return 0;
}

int tree_draw_foreground(db_handle tree, ui_gfx* gfx, const ui_rect* area)
{
    uiTreeData* data = tree_data(tree);
    if (data == nullptr || area == nullptr || !is_realized(data))
        return -1;
    const ui_point origin{area->x, area->y};
    const ui_rect whole{0, 0, int_or(tree, ATTR_WIDTH, 0), int_or(tree, ATTR_HEIGHT, 0)};
    tree_draw_background(data, gfx, origin, whole, false, true);
    TreePaneRegions regions = tree_pane_regions(tree, nullptr, data);
    // The panes where their views stand, when the Tree has them.
    for (auto [view, rect] : {std::pair{tree_node_canvas(tree), &regions.tree},
                              std::pair{tree_attribute_canvas(tree), &regions.attribute}}) {
        if (view != nullptr && !view->hidden)
            *rect = {view->x, view->y, view->width, view->height};
    }
    const struct {
        const ui_rect& rect;
        int32_t pane;
        bool header;
    } parts[] = {
        {regions.tree, 0, false},
        {regions.tree_header, 0, true},
        {regions.attribute, 1, false},
        {regions.attribute_header, 1, true},
    };
    for (const auto& part : parts) {
        if (part.rect.width <= 0 || part.rect.height <= 0)
            continue;
        if (part.pane == 1 && !attribute_pane_shows(data))
            continue;
        ui_gfx copy{};
        if (_ui_gfx_open_offscreen(gfx, part.rect.width, part.rect.height, &copy) == 0) {
            const ui_rect inner{0, 0, part.rect.width, part.rect.height};
            if (part.header)
                tree_draw_header_row(data, &copy, part.pane, inner);
            else
                (void)tree_paint_pane(data, part.pane, &copy, inner);
            (void)_ui_gfx_copy_area(gfx, origin.x + part.rect.x, origin.y + part.rect.y, part.rect.width,
                                    part.rect.height, &copy, 0, 0, UI_GFX_ROP_COPY);
        }
        (void)_ui_gfx_close_memory(&copy);
    }
    // The children over the panes: the bars at their places in the Tree,
    // each cell component at its place in its pane.
    const ui_rect inside = shifted(whole, origin);
    int result = 0;
    for (int32_t number : {BAR_TREE_H, BAR_ATTRIBUTE_H, BAR_VERTICAL}) {
        const db_handle bar = tree_scroll_bar(tree, number);
        if (const int drawn = bar != DB_HANDLE_ERROR ? draw_child_into(bar, gfx, origin, inside) : 1; drawn != 1)
            result = drawn;
    }
    for (int32_t i = 0, n = tree_cell_component_count(data); i < n; ++i) {
        db_handle child = DB_HANDLE_ERROR;
        uiGraphNode* node = nullptr;
        TreeColumn* column = nullptr;
        if (!tree_cell_component_at(data, i, &child, &node, &column) || child == DB_HANDLE_ERROR)
            continue;
        const bool attribute = column != nullptr && (column->flags & COLUMN_TREE) == 0;
        const ui_rect& pane = attribute ? regions.attribute : regions.tree;
        if (const int drawn = draw_child_into(child, gfx, {origin.x + pane.x, origin.y + pane.y}, inside); drawn != 1)
            result = drawn;
    }
    return result;
}

} // namespace tree
