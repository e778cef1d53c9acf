// This module implements the panes of a Tree: the sash between the tree
// pane and the attribute window with its limits and its dependence on
// Gravity, the scroll-bar extents, the three private scroll bars with their
// values and their handler, the row metrics and layout hooks of the tree
// pane, and the scroll to a named item.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_screen.h"
#include "ui/trees/internal/tree_internal.h"

namespace tree {

namespace {

// The index is the bar number, which is also the sub-component number handed to the kernel, so the
// order here must stay in step with the BAR_ constants.
constexpr const char* BAR_NAMES[3] = {".TreeHsb", ".TreeAttribHsb", ".TreeVsb"};
constexpr int32_t SHARED_BAR_ATTRS[] = {ATTR_CURSOR};

// Two marker values stand for a sash without a position. While either is in place,
// tree_compute_sash may fit the sash to the content instead of carrying an old position over.
bool sash_set(const uiTreeData* data)
{
    return data->sash_position != SASH_UNSET && data->sash_position != SASH_RESET;
}


// The product is taken in 64 bits so that a wide part cannot overflow, and the result is cut
// toward zero: 298 of 400 gives 74. A whole of zero or less gives 0 rather than a division by
// zero, and a negative part gives a negative percent.
int32_t percent_of(int32_t part, int32_t whole)
{
    return whole > 0 ? static_cast<int32_t>(int64_t{part} * 100 / whole) : 0;
}

// A bar that does not exist is an ordinary case and takes no room. A bar without the attribute
// reads as -1 through the default, so it is reported just like a negative extent and then also
// counts as 0.
int32_t bar_extent(db_handle bar, int32_t attribute, const char* report_text)
{
    if (bar == DB_HANDLE_ERROR)
        return 0;
    const int32_t value = int_or(bar, attribute, -1);
    if (value < 0) {
        uimsg_error(UIMSG_UI_INTERNAL, report_text, "_ui_tree_get_scrollbar_size");
        return 0;
    }
    return value;
}

// Runs as the update action of a bar, with the two values that tree_create_scroll_bar registered:
// the Tree's data as an integer and the bar number. The data must therefore outlive the bar.
int scroll_handler(intptr_t data_pointer, intptr_t number)
{
    auto* data = reinterpret_cast<uiTreeData*>(data_pointer);
    uiGraphTop* graph = data->graph;
    const db_handle bar = tree_scroll_bar(data->component, static_cast<int32_t>(number));
    if (graph == nullptr || bar == DB_HANDLE_ERROR)
        return 0;
    const int32_t value = int_or(bar, ATTR_INTEGER, 0);
    // While this is set, tree_set_scroll_values and tree_scroll_bar_notice return at once, so the
    // graph's scroll does not write back into the bar the user is moving. Each path after this
    // point must reach the reset below, or the bars would stop following the Tree.
    data->scrolling = 1;
    switch (number) {
    case BAR_TREE_H:
        (void)_ui_graph_process_h_scroll(graph, 3, value - graph->h_offset);
        break;
    case BAR_ATTRIBUTE_H: {
        const int32_t target = std::clamp(value, 0, std::max(data->attr_range, 0));
        data->attr_offset = target;
        break;
    }
    default:
        // The vertical bar counts from the bottom: its value is the room
        // left below the view.
        (void)_ui_graph_process_v_scroll(graph, 3, graph->v_max - value - graph->v_offset);
        break;
    }
    // The cell components move with their cells.
    tree_place_cell_components(data);
    data->scrolling = 0;
    return 0;
}

// The tree layout from every root at the left margin (room for the colour
// strip when it is on), one row below the other.
void tree_layout(uiGraphTop* graph)
{
    auto* data = static_cast<uiTreeData*>(graph->tree);
    const bool strip = data != nullptr && int_or(data->component, ATTR_TREE_COLOR_STRIP, 0) != 0;
    // At a scale of 1 the roots start at x 3, or at 19 when the strip takes its 16.
    const int32_t x = _ui_scale(3) + (strip ? _ui_scale(16) : 0);
    // Passed by address, so the running row position carries over from one root's subtree to the
    // next.
    int32_t y = 0;
    for (uiGraphNode* node = graph->active->next; node != graph->active; node = node->next) {
        if (node->parents == 0)
            _ui_graph_tree_layout_node(graph, node, x, &y, graph->h_step, 0);
    }
    _ui_graph_recompute_extents(graph, nullptr);
}

// The row is half open: with a height of 20 and y 40 it holds 40 to 59, and 60 belongs to the next
// row. So two adjoining rows never both claim a point.
bool in_row(const uiGraphTop* graph, const uiGraphNode* node, int32_t y)
{
    const int32_t height = graph->row_height > 0 ? graph->row_height : node->height;
    return y >= node->y && y < node->y + height;
}

// The items in display order from the root (the hidden root left out):
// the walk descends only into expanded items, so it never asks the
// visible-node cache, which is itself built from these hooks.
uiGraphNode* first_shown(uiGraphTop* graph)
{
    const auto* data = static_cast<const uiTreeData*>(graph->tree);
    uiGraphNode* root = data != nullptr ? data->root : nullptr;
    // With no visible root there is nothing to walk, and the searches built on this all return
    // null.
    if (root == nullptr || (root->flags & NODE_VISIBLE) == 0)
        return nullptr;
    return (root->flags & NODE_HIDDEN_ROOT) != 0 ? tree_next_shown(root) : root;
}

// A positive row_height is common to all rows; otherwise each item counts with its own height.
int32_t row_height_of(const uiGraphTop* graph, const uiGraphNode* node)
{
    return graph->row_height > 0 ? graph->row_height : node->height;
}

// The first visible sibling after the node, null after the last.
uiGraphNode* next_visible_sibling(const uiGraphNode* node)
{
    for (uiGraphNode* sibling = _ui_graph_next_sibling(node); sibling != nullptr;
         sibling = _ui_graph_next_sibling(sibling)) {
        if ((sibling->flags & NODE_VISIBLE) != 0)
            return sibling;
    }
    return nullptr;
}

// The first shown item in display order that passes, with the shown item
// before it in *before (the last shown item when none passes). passes must
// hold from some row on (a bound on the rows' y): the rows lie one below the
// other in display order, so an item whose next sibling does not pass yet
// has nothing passing in its subtree, which the walk steps over.
template<typename Passes>
uiGraphNode* first_passing(uiGraphTop* graph, const Passes& passes, uiGraphNode** before)
{
    uiGraphNode* previous = nullptr;
    for (uiGraphNode* node = first_shown(graph); node != nullptr;) {
        if (passes(node)) {
            if (before != nullptr)
                *before = previous;
            return node;
        }
        // The step over a subtree is tried for expanded items, since for others the next shown
        // item is already outside it. An x of -1 on either item, or a sibling lying higher up,
        // rules the step out, and the walk goes on item by item. With rows of 20, an item at 0
        // with 50 rows below it and its sibling at 1020, a search for y >= 1100 goes straight to
        // the sibling.
        uiGraphNode* sibling = node->x != -1 && (node->flags & NODE_EXPANDED) != 0 ? next_visible_sibling(node) : nullptr;
        if (sibling != nullptr && sibling->x != -1 && sibling->y >= node->y && !passes(sibling)) {
            // The item found is never reached by this step (the sibling
            // does not pass), so the item before it is always the one
            // stepped from below.
            node = sibling;
            continue;
        }
        previous = node;
        node = tree_next_shown(node);
    }
    if (before != nullptr)
        *before = previous;
    return nullptr;
}

uiGraphNode* first_visible(uiGraphTop* graph)
{
    // An item cut by the top edge does not count: with rows of 20 and an offset of 30, the item at
    // 20 is passed over and the one at 40 is returned. The result is null when no item starts at
    // or below the offset.
    const int32_t top = graph->v_offset;
    return first_passing(graph, [top](const uiGraphNode* node) { return node->y >= top; }, nullptr);
}

uiGraphNode* last_visible(uiGraphTop* graph)
{
    // The search looks for the first row that runs past the bottom, and the answer is the item
    // before it. With a bottom of 100 and rows of 20, the item at 80 ends exactly at 100 and still
    // counts. If even the first row does not fit, the result is null.
    const int32_t bottom = graph->v_offset + graph->visible_height - graph->h_bar_height;
    uiGraphNode* last = nullptr;
    (void)first_passing(
        graph, [graph, bottom](const uiGraphNode* node) { return node->y + row_height_of(graph, node) > bottom; },
        &last);
    return last;
}

uiGraphNode* node_at(uiGraphTop* graph, int32_t x, int32_t y)
{
    // Starts at the first row ending below y, so the loop has at most a few items to test before a
    // row starts beyond y.
    uiGraphNode* node =
        first_passing(graph, [graph, y](const uiGraphNode* at) { return at->y + row_height_of(graph, at) > y; }, nullptr);
    for (; node != nullptr; node = tree_next_shown(node)) {
        if (node->y > y)
            break;
        if (!in_row(graph, node, y))
            continue;
        // An x of -1 or -9999 matches the whole row. Any other x must fall within the item's own
        // width, so a point in the indent before it or in the space after it finds nothing.
        if (x == -1 || x == -9999 || (x >= node->x && x < node->x + node->width))
            return node;
    }
    return nullptr;
}

// The links of the items drawn into the rows: the item's own link from its
// parent, which the hook tests against the rectangle.
void redraw_links_into(uiGraphTop* graph, uiGraphNode* node, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // The ring is circular with the node's own ring field as its head, and it holds links in both
    // directions. Testing the child keeps the links that lead into this node, and testing the
    // parent leaves out a link from the node to itself.
    for (uiGraphLink* link = node->ring.p_next; link != &node->ring; link = _ui_graph_ring_next(node, link)) {
        if (link->child == node && link->parent != node && graph->hooks.link_in_rect(graph, link, x1, y1, x2, y2))
            _ui_graph_redraw_link(graph, link);
    }
}

// The Tree's redraw of a rectangle of the pane: the shown items whose rows
// meet it and the links that can cross it, found from the rows at its top
// rather than by testing every item and link. A link of the Tree runs up
// from its item to the sibling before it (or the parent), so a link that
// crosses the rectangle without an end in it leads to a later sibling of
// the last item drawn or of one of that item's ancestors.
void redraw_rows(uiGraphTop* graph, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // With rows of 20 and a rectangle from 30 to 70, first is the item at 20, after is the item at
    // 80 and last is the one at 60. The test at the top edge includes an item that merely touches
    // it.
    uiGraphNode* first =
        first_passing(graph, [y1](const uiGraphNode* node) { return node->y + node->height >= y1; }, nullptr);
    uiGraphNode* last = nullptr;
    uiGraphNode* after = first_passing(graph, [y2](const uiGraphNode* node) { return node->y >= y2; }, &last);
    // When first and after are the same item, the rectangle lies between rows or above them all,
    // and no item is drawn. The links are still looked at below, because one may cross such a gap.
    const bool rows = first != nullptr && first != after && last != nullptr;
    // Links are drawn in a pass of their own before the items, so that an item is painted over the
    // link ends that reach it.
    for (uiGraphNode* node = rows ? first : nullptr; node != nullptr; node = tree_next_shown(node)) {
        redraw_links_into(graph, node, x1, y1, x2, y2);
        if (node == last)
            break;
    }
    if (last != nullptr) {
        if (after != nullptr)
            redraw_links_into(graph, after, x1, y1, x2, y2);
        // Climbs from the last item to the top level and at each level tries the later siblings up
        // to and including the first visible one. Siblings that are not visible do not end the
        // search, as the link to the next visible one may still cross the rectangle.
        for (const uiGraphNode* at = last; at != nullptr; at = tree_item_parent(at)) {
            for (uiGraphNode* sibling = _ui_graph_next_sibling(at); sibling != nullptr;
                 sibling = _ui_graph_next_sibling(sibling)) {
                redraw_links_into(graph, sibling, x1, y1, x2, y2);
                if ((sibling->flags & NODE_VISIBLE) != 0)
                    break;
            }
        }
    }
    for (uiGraphNode* node = rows ? first : nullptr; node != nullptr; node = tree_next_shown(node)) {
        if (_ui_graph_node_in_rect(graph, node, x1, y1, x2, y2))
            _ui_graph_redraw_node(graph, node);
        if (node == last)
            break;
    }
}

} // namespace

// An item that ends exactly at y is not below it: with rows of 20 and y 40, the item at 20 is
// passed over and the one at 40 is returned. Returns null when all rows end at or above y.
uiGraphNode* tree_first_row_below(uiGraphTop* graph, int32_t y)
{
    return first_passing(graph, [y](const uiGraphNode* node) { return node->y + node->height > y; }, nullptr);
}

// ---- Sash --------------------------------------------------------------------------------

int32_t tree_compute_sash(uiTreeData* data, int32_t width, bool height_changed)
{
    const db_handle component = data->component;
    const int32_t left = int_or(component, ATTR_LEFT_DECOR, 0);
    const int32_t right = int_or(component, ATTR_RIGHT_DECOR, 0);
    uiGraphTop* graph = data->graph;
    // Without an attribute pane the tree takes the full width between the decorations, and neither
    // Gravity nor the limits apply. For a width of 400 with 2 on each side, the sash stands at 398
    // and the tree is 396 wide.
    if (!attribute_pane_shows(data)) {
        data->sash_position = width - left;
        data->sash_percent = 100;
        data->tree_width = width - left - right;
        data->attr_width = 0;
        _ui_tree_get_scrollbar_size(data);
        return data->sash_position;
    }
    const bool was_set = sash_set(data);
    const bool reset = !was_set;
    // Rebuilds the width for which the present position was computed, by turning round the
    // attr_width formula at the end of this method. Both fields must therefore still hold their
    // old values here. Without a position it is -1, which no real width equals.
    const int32_t old_total = was_set ? data->sash_position + left + data->attr_width : -1;
    const bool size_changed = !(width == old_total && !height_changed);
    const int32_t usable = width - left;
    int32_t low = static_cast<int32_t>(SASH_LOW * usable / 100.0 + 0.5);
    int32_t high = static_cast<int32_t>(SASH_HIGH * usable / 100.0 + 0.5);
    const int32_t bar = graph != nullptr ? std::max(graph->v_bar_width, graph->attr_bar_width) : 0;
    // The limits leave room for the vertical bar on the side where it stands: places 0 and 2 raise
    // the lower limit, the others bring the upper one down. The bar widths are those from the last
    // _ui_tree_get_scrollbar_size, as the new ones depend on the result of this method.
    if (data->vsb_place == 0 || data->vsb_place == 2)
        low = std::max(low, bar + right);
    else
        high = std::min(high, width - bar - left);
    const int32_t gravity = int_or(component, ATTR_GRAVITY, 1);
    const int32_t by_percent = static_cast<int32_t>(int64_t{width} * data->sash_percent / 100);
    int32_t m = left;
    // The middle column of Gravity keeps the proportion, so both panes grow and shrink with the
    // Tree.
    if (gravity == 2 || gravity == 5 || gravity == 8) {
        m = by_percent;
    } else if (gravity == 3 || gravity == 6 || gravity == 9) {
        m = by_percent;
        // A sash without a position moves right until the attribute columns just fit, provided
        // that leaves the tree at least its percentage. With a width of 400, columns of 100, a
        // left decor of 2 and no bar, fit is 298 or 74 percent; against a percentage of 50 it is
        // taken, and 74 is stored for later calls.
        if (reset && width > 0) {
            const int32_t attr_bar = graph != nullptr ? graph->attr_bar_width : 0;
            const int32_t fit = width - attr_bar - data->total_width - left;
            if (percent_of(fit, width) >= data->sash_percent) {
                m = fit;
                data->sash_percent = percent_of(fit, width);
            }
        } else if (was_set && size_changed && usable >= data->sash_position) {
            // The attribute pane keeps its width and the tree takes the whole change: a sash at
            // 150 moves to 250 when the Tree grows from 400 to 500. If the old position no longer
            // lies within the usable width, or no size has changed, the percentage decides.
            m = data->sash_position + (width - old_total);
        }
    } else if (gravity >= 1 && gravity <= 9) {
        m = by_percent;
        // The mirror of the case above: the sash moves left to the tree's own content when that
        // needs no more than the percentage. A bar of 16, content of 100 and a right decor of 2
        // give 118, or 29 percent of 400.
        if (reset && width > 0) {
            const int32_t tree_bar = graph != nullptr ? graph->v_bar_width : 0;
            const int32_t fit = tree_bar + (graph != nullptr ? graph->content_width : 0) + right;
            if (percent_of(fit, width) <= data->sash_percent) {
                m = fit;
                data->sash_percent = percent_of(fit, width);
            }
        } else if (was_set && size_changed && usable >= data->sash_position) {
            // The tree pane keeps its width here, and the attribute pane takes the whole change.
            m = data->sash_position;
        }
    }
    // In a narrow Tree the lower limit can exceed the upper one. With this nesting the lower limit
    // then wins, whereas std::clamp would be undefined for such a pair.
    data->sash_position = std::max(low, std::min(m, high));
    data->tree_width = data->sash_position - right;
    data->attr_width = width - data->sash_position - left;
    // Must follow the two widths, because bars shown when needed are chosen by comparing the
    // content with them.
    _ui_tree_get_scrollbar_size(data);
    return data->sash_position;
}

void _ui_tree_get_scrollbar_size(uiTreeData* data)
{
    uiGraphTop* graph = data->graph;
    if (graph == nullptr)
        return;
    const db_handle component = data->component;
    int32_t v_width = bar_extent(tree_scroll_bar(component, BAR_VERTICAL), ATTR_WIDTH,
                                 "%s: Failed to retrieve vscroll width");
    int32_t h_height = bar_extent(tree_scroll_bar(component, BAR_TREE_H), ATTR_HEIGHT,
                                  "%s: Failed to retrieve hscroll height");
    int32_t attr_height = bar_extent(tree_scroll_bar(component, BAR_ATTRIBUTE_H), ATTR_HEIGHT,
                                     "%s: Failed to retrieve aw_hscroll height");
    int32_t tree_v = v_width;
    int32_t attr_v = 0;
    if ((data->flags & TREE_ATTRIBUTE_WINDOW) != 0) {
        // A vertical bar at place 1 stands in the attribute pane and takes its room there, so the
        // tree pane gives up nothing for it.
        if (data->vsb_place == 1) {
            attr_v = v_width;
            tree_v = 0;
        }
        if (data->hsb_place == 2)
            h_height = attr_height = 0;
    } else {
        attr_height = 0;
        if (data->vsb_place == 2)
            tree_v = 0;
        if (data->hsb_place == 2)
            h_height = 0;
    }
    if (int_or(component, ATTR_SCROLL_BARS_WHEN_NEEDED, 0) != 0) {
        const int32_t content_w = graph->content_width;
        const int32_t content_h = graph->content_height;
        // The horizontal bar is decided first, as if the vertical one were there, and the vertical
        // bar is then decided from that result. With a pane of 200, a bar of 16 and content of
        // 190, the horizontal bar is shown because 190 exceeds 184, even if the vertical one then
        // proves unnecessary.
        const bool tree_h = h_height > 0 && content_w > data->tree_width - tree_v;
        const bool tree_vb = tree_v > 0 && content_h > graph->view_height - (tree_h ? h_height : 0);
        // A horizontal bar under the tree brings the one under the attributes with it, even when
        // the columns fit, so that both panes lose height at the bottom together.
        const bool attr_h = attr_height > 0 && (data->total_width > data->attr_width - attr_v || tree_h);
        const bool attr_vb = attr_v > 0 && content_h > graph->view_height - (attr_h ? attr_height : 0);
        h_height = tree_h || attr_h ? h_height : 0;
        tree_v = tree_vb ? tree_v : 0;
        attr_height = attr_h ? attr_height : 0;
        attr_v = attr_vb ? attr_v : 0;
    }
    graph->v_bar_width = tree_v;
    graph->h_bar_height = h_height;
    graph->attr_bar_width = attr_v;
    graph->attr_bar_height = attr_height;
}

// ---- Panes ------------------------------------------------------------------------------

void tree_attribute_layout(uiTreeData* data, bool recompute)
{
    uiGraphTop* graph = data->graph;
    if (graph == nullptr)
        return;
    if (recompute)
        _ui_tree_get_scrollbar_size(data);
    const int32_t visible = data->attr_width - graph->attr_bar_width;
    if (data->total_width > visible) {
        // The range is the part of the columns that does not fit: 500 wide in a pane of 300 gives
        // 200. An offset of 250 left from a narrower pane is pulled back to 200, so no empty space
        // shows after the last column.
        data->attr_range = data->total_width - visible;
        data->attr_offset = std::min(data->attr_offset, data->attr_range);
        tree_set_scroll_values(data, BAR_ATTRIBUTE_H, true);
    } else {
        data->attr_range = 0;
        data->attr_offset = 0;
        tree_set_scroll_values(data, BAR_ATTRIBUTE_H, false);
    }
    data->flags &= ~TREE_ATTR_RELAYOUT_PENDING;
}

void tree_scroll_attribute(uiTreeData* data, int32_t delta)
{
    const int32_t target = std::clamp(data->attr_offset + delta, 0, std::max(data->attr_range, 0));
    if (target == data->attr_offset)
        return;
    // The distance really moved, which can be less than the one asked for: at offset 190 with a
    // range of 200, a delta of 30 moves 10. The area on the screen must shift by this amount to
    // agree with the offset.
    const int32_t moved = target - data->attr_offset;
    data->attr_offset = target;
    if (is_realized(data))
        (void)tree_sysdep().scroll_attribute_area(data, 11, moved);
    // Scrolling changes no bar extents, so they are not computed again; the call brings the bar to
    // the new offset.
    tree_attribute_layout(data, false);
}

void tree_place_scroll_bar(uiTreeData* data, int32_t number)
{
    const db_handle component = data->component;
    const db_handle bar = tree_scroll_bar(component, number);
    uiGraphTop* graph = data->graph;
    if (bar == DB_HANDLE_ERROR || graph == nullptr)
        return;
    const TreePaneRegions regions = tree_pane_regions(component, nullptr, data);
    const int32_t width = int_or(component, ATTR_WIDTH, 0);
    const int32_t left = int_or(component, ATTR_LEFT_DECOR, 0);
    const int32_t right = int_or(component, ATTR_RIGHT_DECOR, 0);
    const int32_t top = int_or(component, ATTR_LIST_ITEM_HEIGHT, 0);
    const int32_t vertical = std::max(graph->v_bar_width, graph->attr_bar_width);
    const int32_t lowest = std::max(graph->h_bar_height, graph->attr_bar_height);
    // Stays empty for the attribute bar when its pane does not show, and the test on the extent
    // below then hides that bar.
    ui_rect rect{};
    switch (number) {
    case BAR_TREE_H:
        rect = {regions.tree.x, regions.tree.y + regions.tree.height, regions.tree.width, graph->h_bar_height};
        break;
    case BAR_ATTRIBUTE_H:
        if (attribute_pane_shows(data))
            rect = {regions.attribute.x, regions.attribute.y + regions.attribute.height, regions.attribute.width,
                    graph->attr_bar_height};
        break;
    default: {
        // Place 0 is the left edge of the Tree and place 1 the right edge beyond the attribute
        // pane. In the other cases the bar ends where the tree pane ends: with a left decor of 2,
        // a tree width of 200 and a bar of 16, x is 186.
        const int32_t x = data->vsb_place == 0                                 ? left
                          : data->vsb_place == 1 && attribute_pane_shows(data) ? width - right - vertical
                                                                               : left + data->tree_width - vertical;
        rect = {x, top, vertical, graph->view_height - lowest};
        break;
    }
    }
    // A bar whose pane has no extent is hidden; the others stand along
    // their pane.
    const bool shown = rect.width > 0 && rect.height > 0;
    if (flag(bar, ATTR_VISIBLE) != shown)
        (void)_ui_krn_modify(bar, ATTR_VISIBLE, shown ? 1 : 0);
    if (shown && is_realized(data))
        (void)_ui_krn_resize(bar, &rect);
}

void tree_scroll_bar_notice(uiGraphTop* graph, int32_t change, int32_t bar)
{
    auto* data = static_cast<uiTreeData*>(graph->tree);
    if (data == nullptr || data->scrolling != 0 || !is_realized(data))
        return;
    const db_handle component = data->component;
    if (int_or(component, ATTR_SCROLL_BARS_WHEN_NEEDED, 0) != 0) {
        // The extents are compared before and after, so the costly new layout runs when a bar has
        // come, gone or changed its size, and not on each notice.
        const int32_t before[4] = {graph->v_bar_width, graph->h_bar_height, graph->attr_bar_width,
                                   graph->attr_bar_height};
        _ui_tree_get_scrollbar_size(data);
        const int32_t after[4] = {graph->v_bar_width, graph->h_bar_height, graph->attr_bar_width,
                                  graph->attr_bar_height};
        // The bars that come or go take their room from the panes: the Tree
        // is laid out again at its present rectangle, which sets every bar.
        const ui_rect rect{int_or(component, ATTR_X, 0), int_or(component, ATTR_Y, 0),
                           int_or(component, ATTR_WIDTH, 0), int_or(component, ATTR_HEIGHT, 0)};
        if (!std::equal(before, before + 4, after) && rect.width > 0 && rect.height > 0) {
            (void)tree_resize(component, &rect);
            return;
        }
    }
    // The bar follows the graph's offset, which a scroll to an item (the
    // current item, a found one) has just moved.
    tree_set_scroll_values(data, bar == NOTICE_VERTICAL_BAR ? BAR_VERTICAL : BAR_TREE_H, change == NOTICE_BAR_SHOWN);
}

void tree_place_scroll_bars(uiTreeData* data)
{
    for (int32_t number : {BAR_TREE_H, BAR_ATTRIBUTE_H, BAR_VERTICAL})
        tree_place_scroll_bar(data, number);
}

// The order matters: the sash sets the pane widths and bar extents, which the bar values and
// places are then taken from. The attribute layout comes after the graph's, and it may disable the
// attribute bar again that was enabled with the others. Cell components go last, once their cells
// have their positions. Returns -1 without a graph, otherwise 0.
int tree_full_relayout(uiTreeData* data, bool with_sash)
{
    uiGraphTop* graph = data->graph;
    if (graph == nullptr)
        return -1;
    if (with_sash)
        (void)tree_compute_sash(data, int_or(data->component, ATTR_WIDTH, 0), false);
    for (int32_t number : {BAR_TREE_H, BAR_ATTRIBUTE_H, BAR_VERTICAL})
        tree_set_scroll_values(data, number, true);
    tree_place_scroll_bars(data);
    _ui_graph_relayout(graph);
    tree_attribute_layout(data, true);
    if (is_realized(data))
        tree_place_cell_components(data);
    return 0;
}

TreePaneRegions tree_pane_regions(db_handle component, const ui_size* size, uiTreeData* data)
{
    TreePaneRegions regions{};
    // A caller can pass a size that is not yet stored in the component. The pane widths and the
    // view height still come from data and graph, so these must already be computed for that size.
    const int32_t width = size != nullptr ? size->width : int_or(component, ATTR_WIDTH, 0);
    const int32_t height = size != nullptr ? size->height : int_or(component, ATTR_HEIGHT, 0);
    uiGraphTop* graph = data->graph;
    if (width <= 0 || height <= 0 || graph == nullptr)
        return regions;
    const int32_t left = int_or(component, ATTR_LEFT_DECOR, 0);
    const int32_t top = int_or(component, ATTR_TOP_DECOR, 0);
    const int32_t right = int_or(component, ATTR_RIGHT_DECOR, 0);
    const int32_t rows_top = int_or(component, ATTR_LIST_ITEM_HEIGHT, top);
    const bool header = header_row_shows(data);
    // A vertical bar at the left pushes the rows to the right by its width. Without a header the
    // rows start directly under the top decoration.
    regions.tree = {left + (data->vsb_place == 0 ? graph->v_bar_width : 0), header ? rows_top : top,
                    data->tree_width - graph->v_bar_width, graph->view_height - graph->h_bar_height};
    if (header)
        regions.tree_header = {left, top, data->tree_width, rows_top - top};
    if (attribute_pane_shows(data)) {
        regions.attribute_header = {data->sash_position, top, width - data->sash_position - right, rows_top - top};
        regions.attribute = {data->sash_position, rows_top, data->attr_width - graph->attr_bar_width,
                             graph->view_height - graph->attr_bar_height};
    }
    return regions;
}

// ---- Scroll bars --------------------------------------------------------------------------

db_handle tree_scroll_bar(db_handle component, int32_t number)
{
    return _ui_krn_get_sub_component(component, number);
}

db_handle tree_create_scroll_bar(db_handle component, int32_t number)
{
    // A bar is created once for each number. A second call returns the error handle and leaves the
    // existing bar as it is.
    if (tree_scroll_bar(component, number) != DB_HANDLE_ERROR)
        return DB_HANDLE_ERROR;
    uiTreeData* data = tree_data(component);
    const bool vertical = number == BAR_VERTICAL;
    const int32_t place = vertical ? (data != nullptr ? data->vsb_place : 1) : (data != nullptr ? data->hsb_place : 4);
    // Bars that come when needed start hidden, and tree_place_scroll_bar shows them once they have
    // an extent. Place 2 also starts hidden.
    const bool shown = int_or(component, ATTR_SCROLL_BARS_WHEN_NEEDED, 0) == 0 && place != 2;
    // The list ends with the single 0. The range of 100 is a starting value, and the bar stays
    // insensitive until tree_set_scroll_values gives it real values.
    const ui_attr_slot attributes[] = {
        ATTR_BUTTON_ASPECT, 0, ATTR_ORIENTATION, vertical ? 1 : 0, ATTR_LENGTH, 1, ATTR_MIN_INTEGER, 0,
        ATTR_MAX_INTEGER, 100, ATTR_INTERVALS, 100, ATTR_PAGE_INTERVALS, 0, ATTR_LINE_INTERVALS, _ui_scale(16),
        ATTR_TRACKING, 1, ATTR_KEYBOARD_INPUT, 0, ATTR_SENSITIVE, 0, ATTR_VISIBLE, shown ? 1 : 0,
        ATTR_ALWAYS_AVAILABLE, 1, 0};
    // The bars read the Tree's Cursor from the Tree itself; the three
    // share one keyclass.
    uint16_t keyclass = data != nullptr ? data->bar_keyclass : NO_KEYCLASS;
    // The first bar makes the keyclass and stores it in the data, where the other two find it.
    // Without data there is nowhere to keep it, and each call makes its own.
    if (keyclass == NO_KEYCLASS) {
        keyclass = _ui_krn_make_shared_attr_keyclass(component, KRN_CLASS_SCROLL_BAR,
                                                     static_cast<int32_t>(std::size(SHARED_BAR_ATTRS)), SHARED_BAR_ATTRS);
        if (data != nullptr)
            data->bar_keyclass = keyclass;
    }
    const db_handle bar =
        _ui_krn_create_sub_component(component, BAR_NAMES[number], KRN_CLASS_SCROLL_BAR, keyclass, number, attributes);
    if (bar == DB_HANDLE_ERROR)
        return DB_HANDLE_ERROR;
    if (data != nullptr)
        (void)_ui_krn_add_action(bar, UI_ACTION_UPDATE, scroll_handler, reinterpret_cast<intptr_t>(data), number);
    (void)_ui_krn_create_instance(bar);
    (void)_ui_krn_manage_sub_tree(bar);
    return bar;
}

namespace {

// Through the bar's own modify, so that it lays its parts out again and
// draws them where the values put them.
void set_bar_value(db_handle bar, int32_t attribute, int32_t value)
{
    (void)_ui_krn_class_modify(bar, attribute, db_int_data(value), 1);
}

} // namespace

// Brings one bar into line with its pane. It does nothing while a bar's own handler runs, or when
// the graph or the bar does not exist. A bar is sensitive when both the caller and the Tree's own
// sensitivity allow it.
void tree_set_scroll_values(uiTreeData* data, int32_t number, bool enable)
{
    if (data->scrolling != 0 || data->graph == nullptr)
        return;
    const db_handle bar = tree_scroll_bar(data->component, number);
    if (bar == DB_HANDLE_ERROR)
        return;
    uiGraphTop* graph = data->graph;
    const bool sensitive = flag(data->component, ATTR_SENSITIVE) && enable;
    if (flag(bar, ATTR_SENSITIVE) != sensitive)
        set_bar_value(bar, ATTR_SENSITIVE, sensitive ? 1 : 0);
    int32_t size = 0;
    int32_t offset = 0;
    int32_t range = 0;
    if (number == BAR_TREE_H) {
        size = data->tree_width - graph->v_bar_width;
        offset = graph->h_offset;
        range = graph->content_width;
    } else if (number == BAR_ATTRIBUTE_H) {
        size = data->attr_width - graph->attr_bar_width;
        offset = data->attr_offset;
        range = data->total_width;
    } else {
        size = graph->view_height - graph->h_bar_height;
        offset = graph->v_offset;
        range = graph->content_height;
    }
    // An empty Tree has no content and a pane can shrink to nothing, so both are kept at 1 or more
    // and the bar never gets a zero or negative range or page.
    size = std::max(size, 1);
    range = std::max(range, 1);
    // The values last sent to this bar, in the order size, offset, range. Comparing with them
    // spares the bar a modify, and so a new layout, when nothing has changed.
    int32_t* last = data->bar_values[number];
    if (range != last[2]) {
        // Redraw is off while the values change one by one, so the bar is not drawn with a new
        // range and an old page or offset. The new maximum goes in before the offset, which may
        // lie beyond the old one.
        set_bar_value(bar, ATTR_REDRAW, 0);
        set_bar_value(bar, ATTR_MAX_INTEGER, range);
        set_bar_value(bar, ATTR_INTERVALS, range);
        set_bar_value(bar, ATTR_PAGE_INTERVALS, size);
        set_bar_value(bar, ATTR_INTEGER, offset);
        set_bar_value(bar, ATTR_REDRAW, 1);
    } else if (size != last[0]) {
        // The range still holds, so the page and the offset are enough.
        set_bar_value(bar, ATTR_REDRAW, 0);
        set_bar_value(bar, ATTR_PAGE_INTERVALS, size);
        set_bar_value(bar, ATTR_INTEGER, offset);
        set_bar_value(bar, ATTR_REDRAW, 1);
    } else if (offset != last[1]) {
        set_bar_value(bar, ATTR_INTEGER, offset);
    }
    last[0] = size;
    last[1] = offset;
    last[2] = range;
}

// ---- Row metrics, layout hooks and finding ---------------------------------------------------

void tree_row_metrics(uiGraphTop* graph)
{
    const db_handle component = graph->component;
    const auto own_font = static_cast<ui_font>(int_or(component, ATTR_FONT, static_cast<int32_t>(DB_HANDLE_ERROR)));
    const ui_font font = _ui_style_get_font(int_or(component, ATTR_STYLE_ID, 0), PART_TREE_NODE, own_font);
    (void)_ui_font_get_metrics(font, &graph->char_width, &graph->font_height);
    int32_t widest_image = 0;
    int32_t tallest_image = graph->image_height;
    if (graph->image_width > 0)
        widest_image = graph->image_width;
    // At a scale of 1 with characters 7 wide, the indent is 16 and is raised to 20 below. An image
    // 16 wide adds 20 more and makes it 36.
    int32_t step = 2 * graph->char_width + _ui_scale(2);
    if (widest_image > 0)
        step += _ui_scale(4) + widest_image;
    graph->h_step = std::max(step, _ui_scale(20));
    int32_t row = std::max(graph->font_height, tallest_image);
    // Rounds an odd height up, 17 to 18, so that half a row is a whole number.
    row += row % 2;
    graph->row_height = std::max(row, _ui_scale(16));
}

// Turns the graph into a tree by installing the layout and the row searches of this module as its
// hooks. It must run before the first node is added. Returns 1 when the hooks are in place, and 0
// without a graph or when nodes exist, in which case nothing is changed.
int _ui_tree_set_root_position(uiTreeData* data)
{
    uiGraphTop* graph = data->graph;
    if (graph == nullptr)
        return 0;
    if (graph->node_count > 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Cannot set root position, Tree contains Nodes",
                    "_ui_tree_set_root_position");
        return 0;
    }
    graph->hooks.layout = tree_layout;
    graph->hooks.node_at = node_at;
    graph->hooks.first_visible = first_visible;
    graph->hooks.last_visible = last_visible;
    graph->hooks.redraw_rect = redraw_rows;
    graph->flags |= GRAPH_TREE_LAYOUT;
    return 1;
}

// Returns -1 when there is no graph or no node of that name, and 0 once the node is found, even if
// no bar allows a scroll to it.
int graph_find_node(db_handle component, const char* name, int32_t)
{
    uiGraphTop* graph = _ui_tree_graph(component);
    if (graph == nullptr)
        return -1;
    uiGraphNode* node = _ui_graph_find_node(graph, name);
    if (node == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "graph_find_node: Node <%s> not found", name != nullptr ? name : "");
        return -1;
    }
    // A bar that is missing, hidden or insensitive rules out scrolling in its direction, so the
    // view moves just where the user could move it too.
    const auto usable = [&](int32_t number) {
        const db_handle bar = tree_scroll_bar(component, number);
        return bar != DB_HANDLE_ERROR && flag(bar, ATTR_SENSITIVE) && flag(bar, ATTR_VISIBLE);
    };
    const bool vertical = usable(BAR_VERTICAL);
    const bool horizontal = usable(BAR_TREE_H);
    if (!vertical && !horizontal)
        return 0;
    (void)_ui_graph_make_node_visible(graph, node, horizontal ? 1 : 0, vertical ? 1 : 0);
    return 0;
}

} // namespace tree
