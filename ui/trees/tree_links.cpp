// This module implements the Tree's link drawing: the hooks of the four
// link styles with their point lists (the plain L, the box form of it, the
// arrow and the expander style's two lines), the expander rectangle of an
// item and the expander hit test, and the installation of the hooks when
// the graph is realised.
#include <algorithm>

#include "ui/database/queries/style_queries.h"
#include "ui/trees/internal/graph_internal.h"
#include "ui/trees/internal/tree_internal.h"

namespace tree {

int32_t scaled(int32_t n)
{
    return graph::scale(n);
}

namespace {

bool hidden_root(const uiGraphNode* node)
{
    return (node->flags & NODE_HIDDEN_ROOT) != 0;
}

// The flag alone is enough, so an item with a child count of zero can still be treated as a parent
// by the link drawing and the expander hit test.
bool has_children_mark(const uiGraphNode* node)
{
    return (node->flags & NODE_INDICATE_CHILDREN) != 0 || node->children > 0;
}

// The y the vertical line of a child starts at: the previous sibling's
// middle (as laid out when not yet drawn), else the parent's bottom.
int32_t line_top(const uiGraphTop* graph, const uiGraphNode* parent, const uiGraphNode* child, int32_t below_sibling)
{
    const uiGraphNode* sibling = _ui_graph_prev_sibling(child);
    if (sibling == nullptr)
        return parent->y + parent->height - graph->v_offset;
    const int32_t y = sibling->y != -1 ? sibling->y : sibling->target_y;
    // With a sibling at y 40, height 20, a scroll offset of 10 and below_sibling -1, the line
    // starts at 40 + 10 - 10 - 1 = 39. The adjustment applies only after a sibling, not below the
    // parent.
    return y + sibling->height / 2 - graph->v_offset + below_sibling;
}

// Tests the vertical extent only, in pane coordinates, and needs at least one point. The margin of
// 3 keeps links that just touch an edge: with a visible height of 200, a link whose highest point
// is at 203 still counts and one at 204 does not.
bool meets_pane(const uiGraphTop* graph, const ui_point* points, int32_t count)
{
    int32_t low = points[0].y;
    int32_t high = points[0].y;
    for (int32_t i = 1; i < count; ++i) {
        low = std::min(low, points[i].y);
        high = std::max(high, points[i].y);
    }
    return high + 3 >= 0 && low - 3 <= graph->visible_height;
}

// A draw request made while the graph is not painting takes the erase path with the same points,
// so callers build one point list for both cases.
void stroke(uiGraphTop* graph, uiGraphLink* link, const ui_point* points, int32_t count, int draw)
{
    if (draw != 0 && graph::painting())
        (void)graph::sysdep_draw_link(graph, link, points, count, 1);
    else
        (void)graph::sysdep_erase_link(graph, points, count, 1);
}

// A coordinate of -1 means the item has not been placed. True means the problem has been reported
// and the caller must give up the link.
bool bad_coordinates(const char* caller, const uiGraphNode* parent, const uiGraphNode* child)
{
    if (parent->x != -1 && parent->y != -1 && child->x != -1)
        return false;
    report("%s: Bad coord <%s> -> <%s>\n", caller, parent->name, child->name);
    return true;
}

enum class LineStyle { plain, box, arrow };

void line_redraw(uiGraphTop* graph, uiGraphLink* link, int draw, LineStyle style, const char* caller)
{
    const uiGraphNode* parent = link->parent;
    const uiGraphNode* child = link->child;
    // The hidden root is tested before the coordinates, so its links are dropped silently instead
    // of being reported.
    if (parent == child || hidden_root(parent) || bad_coordinates(caller, parent, child))
        return;
    const int32_t cx = child->x - graph->h_offset;
    const int32_t cy = child->y + child->height / 2 - graph->v_offset;
    const int32_t lx = parent->x + scaled(8) - graph->h_offset;
    const int32_t top = line_top(graph, parent, child, -1);
    // The box style sets the size: 1 + 8 + 1 points fill the array exactly, while the plain style
    // uses 3 and the arrow 7.
    ui_point points[10];
    int32_t count = 0;
    switch (style) {
    case LineStyle::plain:
        points[count++] = {cx, cy};
        points[count++] = {lx, cy};
        points[count++] = {lx, top};
        break;
    case LineStyle::box:
        points[count++] = {cx, cy};
        for (int32_t i = 0; i < 8; ++i)
            points[count++] = {lx, cy};
        // The added 1 cancels the -1 given to line_top after a sibling, so the line ends exactly
        // at the sibling's middle.
        points[count++] = {lx, top + 1};
        break;
    case LineStyle::arrow: {
        const int32_t tip = cx - 1;
        // A font height of 12 gives barbs of 2 pixels; heights below 5 would give 0 and are raised
        // to 1. The list returns to the tip after each barb, so one unbroken line draws the head
        // and then the L.
        const int32_t d = std::max(1, graph->font_height / 5);
        const ui_point arrow[7] = {{tip, cy}, {tip - d, cy - d}, {tip, cy}, {tip - d, cy + d},
                                   {tip, cy},  {lx, cy},         {lx, top}};
        std::copy(arrow, arrow + 7, points);
        count = 7;
        break;
    }
    }
    if (meets_pane(graph, points, count))
        stroke(graph, link, points, count, draw);
}

} // namespace

void _ui_tree_link_redraw(uiGraphTop* graph, uiGraphLink* link, int draw)
{
    line_redraw(graph, link, draw, LineStyle::plain, "_ui_tree_link_redraw");
}

void _ui_tree_boxlink_redraw(uiGraphTop* graph, uiGraphLink* link, int draw)
{
    line_redraw(graph, link, draw, LineStyle::box, "_ui_tree_boxlink_redraw");
}

void _ui_tree_link_arrow_redraw(uiGraphTop* graph, uiGraphLink* link, int draw)
{
    line_redraw(graph, link, draw, LineStyle::arrow, "_ui_tree_link_arrow_redraw");
}

void _ui_tree_95link_redraw(uiGraphTop* graph, uiGraphLink* link, int draw)
{
    const uiGraphNode* parent = link->parent;
    const uiGraphNode* child = link->child;
    if (parent == child)
        return;
    const bool under_hidden_root = hidden_root(parent);
    // Below a hidden root there is no vertical line, only the short horizontal one, and that only
    // for items marked as having children. Only the child's x is therefore checked next.
    if (under_hidden_root && !has_children_mark(child))
        return;
    if (under_hidden_root && child->x == -1) {
        report("%s: Bad coord <%s> -> <%s>\n", "_ui_tree_95link_redraw", parent->name, child->name);
        return;
    }
    if (!under_hidden_root && bad_coordinates("_ui_tree_95link_redraw", parent, child))
        return;
    const int32_t cx = child->x - graph->h_offset;
    const int32_t cy = child->y + child->height / 2 - graph->v_offset;
    const int32_t lx = parent->x + scaled(8) - graph->h_offset;
    // Starting scaled(4) right of the vertical line's centre leaves room for the expander box; the
    // vertical line likewise stops scaled(4) above the child's middle.
    const ui_point horizontal[2] = {{lx + scaled(4), cy}, {cx, cy}};
    if (under_hidden_root) {
        if (meets_pane(graph, horizontal, 2))
            stroke(graph, link, horizontal, 2, draw);
        return;
    }
    int32_t top = line_top(graph, parent, child, scaled(4));
    // The line's dots meet the expander box on an even step.
    if (((cy - top) & 1) != 0)
        ++top;
    // With scaled(4) as 4, cy 60 and top 29, the difference of 31 is odd, so top becomes 30 and
    // the line runs from 30 to 56.
    const ui_point vertical[2] = {{lx, top}, {lx, cy - scaled(4)}};
    // Both lines are tested as one shape, so they are stroked together or not at all.
    const ui_point both[4] = {horizontal[0], horizontal[1], vertical[0], vertical[1]};
    if (!meets_pane(graph, both, 4))
        return;
    stroke(graph, link, horizontal, 2, draw);
    stroke(graph, link, vertical, 2, draw);
}

// The result is in pane coordinates. Under a placed parent the glyph is centred on the link's
// vertical line: parent x 20, scaled(8) as 8, a glyph 9 wide and no scroll give x 24. Otherwise it
// sits scaled(16) left of the item.
ui_rect tree_expander_rect(uiGraphTop* graph, const uiGraphNode* node)
{
    ui_size glyph{};
    if (_ui_style_get_image_size(graph->style_id, PART_TREE_COLLAPSED_NODE, nullptr, 0, &glyph) != 0)
        glyph = {};
    const uiGraphNode* parent = _ui_graph_parent(node);
    ui_rect rect{};
    if (parent != nullptr && parent->x != -1) {
        rect.x = parent->x + scaled(8) - glyph.width / 2 - graph->h_offset;
        rect.width = glyph.width;
    } else {
        rect.x = node->x - graph->h_offset - scaled(16);
        rect.width = glyph.width + scaled(2);
    }
    rect.y = node->y + node->height / 2 - graph->v_offset - glyph.height / 2;
    rect.height = glyph.height + 1;
    return rect;
}

namespace {

// Walks the items depth first, parent before children, comparing x and y with unscrolled item
// positions. Null means either a miss or an end to the search; the stop flag tells the callers up
// the recursion which.
uiGraphNode* expander_under(uiGraphTop* graph, uiGraphNode* node, int32_t x, int32_t y, bool* stop)
{
    if ((node->flags & NODE_VISIBLE) == 0)
        return nullptr;
    if (!hidden_root(node) && node->y != -1) {
        // Items are expected to run downwards in walk order, so once one starts below y, no later
        // one can match.
        if (y < node->y) {
            *stop = true;
            return nullptr;
        }
        const uiGraphNode* parent = _ui_graph_parent(node);
        // For an item at y 40, height 20 and scaled(4) as 4, the band is 46 to 54, both ends
        // included.
        const int32_t my = node->y + node->height / 2 - scaled(4);
        if (parent != nullptr && has_children_mark(node) && y >= my && y <= my + 2 * scaled(4)) {
            const int32_t centre = parent->x + scaled(8);
            if (x == -9999 || (x >= centre - scaled(4) && x <= centre + scaled(4)))
                return node;
        }
    }
    // The children's expanders are centred scaled(8) right of this item's x, so a point left of
    // the item cannot hit them. The value -9999 matches any x and so turns this shortcut off.
    if ((node->flags & NODE_EXPANDED) == 0 || node->children == 0 || (node->x != -1 && node->x > x && x != -9999))
        return nullptr;
    for (uiGraphNode* child = _ui_graph_first_child(node); child != nullptr; child = _ui_graph_next_sibling(child)) {
        if (uiGraphNode* hit = expander_under(graph, child, x, y, stop))
            return hit;
        if (*stop)
            return nullptr;
    }
    return nullptr;
}

} // namespace

uiGraphNode* _ui_tree_expander_at(uiGraphTop* graph, int32_t x, int32_t y)
{
    auto* data = static_cast<uiTreeData*>(graph->tree);
    if (data == nullptr || data->root == nullptr)
        return nullptr;
    bool stop = false;
    return expander_under(graph, data->root, x, y, &stop);
}

// Style 1 leaves the hooks as they are, and styles 2 to 4 replace only the drawing. Only the
// default case also installs the expander hit test.
void tree_install_link_hooks(uiGraphTop* graph, int32_t style)
{
    switch (style) {
    case 1:
        return;
    case 2:
        graph->hooks.link_redraw = _ui_tree_link_redraw;
        return;
    case 3:
        graph->hooks.link_redraw = _ui_tree_boxlink_redraw;
        return;
    case 4:
        graph->hooks.link_redraw = _ui_tree_link_arrow_redraw;
        return;
    default:
        graph->hooks.link_redraw = _ui_tree_95link_redraw;
        graph->hooks.expander_at = _ui_tree_expander_at;
        return;
    }
}

} // namespace tree
