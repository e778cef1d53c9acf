// This module implements the geometry of a Tree instance: the sizes it
// asks for when it is managed (fonts, rows, header, scroll-bar room), its
// resize with the sash and the scroll bars, its realisation on demand and
// the methods around it that keep the record while the platform objects
// come and go.
#include <algorithm>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/components/items/internal/select_delay.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_settings.h"
#include "ui/trees/internal/tree_internal.h"

namespace tree {

namespace {


int32_t style_of(db_handle component)
{
    return int_or(component, ATTR_STYLE_ID, 0);
}

// The array starts at zero and the query's status is dropped, so a part for which the style writes
// nothing gets zero margins; callers that need some space raise them with std::max.
margins content_margins(db_handle component, int32_t part)
{
    int32_t values[4] = {};
    (void)_ui_style_query_content_margins(style_of(component), part, values);
    return {values[0], values[1], values[2], values[3]};
}

// Adds the button margins, each at least 1, to the font's height, then takes the style's own size
// for the header button when that is larger. A font height of 13 with margins 0 and 3 gives 13 + 1
// + 3 = 17, and a styled height of 20 raises it to 20.
int32_t header_height(db_handle component)
{
    const auto font = static_cast<ui_font>(int_or(component, ATTR_FONT, static_cast<int32_t>(DB_HANDLE_ERROR)));
    int32_t width = 0;
    int32_t height = 0;
    (void)_ui_font_get_metrics(font, &width, &height);
    const margins m = content_margins(component, PART_HEADER_HORZ_BUTTON);
    int32_t total = height + std::max(m.top, 1) + std::max(m.bottom, 1);
    ui_size styled{};
    // The styled height counts only when the query succeeds; otherwise the height worked out from
    // the font stands.
    if (_ui_style_get_size(style_of(component), PART_HEADER_HORZ_BUTTON, &styled) == 0)
        total = std::max(total, styled.height);
    return total;
}

// The room a scroll bar takes: its margin, or with ScrollBarsWhenNeeded
// the platform's bar width unless it is placed nowhere.
int32_t bar_room(db_handle component, int32_t margin, bool nowhere)
{
    if (int_or(component, ATTR_SCROLL_BARS_WHEN_NEEDED, 0) == 0)
        return margin;
    if (nowhere)
        return 0;
    const ui_system_settings_table* settings = _ui_settings_row();
    // Without a settings row or its width function no room is kept for the bar.
    return settings != nullptr && settings->scrollbar_width != nullptr ? settings->scrollbar_width() : 0;
}

} // namespace

// Any one of three conditions is enough: a showing attribute pane, a menu on the tree column, or
// the lowest bit of ATTR_LIST_TYPE. The answer decides whether the header's height is part of the
// list's top, so a change in any of them calls for tree_layout_again.
bool header_row_shows(uiTreeData* data)
{
    const TreeColumn* node_column = tree_column(data);
    return attribute_pane_shows(data) ||
           (node_column != nullptr && node_column->child_menu != static_cast<db_handle>(DB_HANDLE_ERROR)) ||
           (int_or(data->component, ATTR_LIST_TYPE, 0) & 1) != 0;
}

// Creates the platform object while keeping the row and font measures that tree_manage worked out:
// they are read before the creation and written back after it. On failure it returns null and
// leaves the batch flag as it was.
void* tree_realise(uiTreeData* data, void* window)
{
    uiGraphTop* graph = data->graph;
    const int32_t row = graph->row_height;
    const int32_t char_w = graph->char_width;
    const int32_t font_h = graph->font_height;
    void* object = _uiTreeCreate(window, data->component);
    if (object == nullptr)
        return nullptr;
    // Tells the next tree_resize that a graph batch is still open and has to be ended there.
    data->flags |= TREE_REALISE_BATCH;
    // A row height of 0 means there was no earlier measure to keep, so the values found after the
    // creation stay.
    if (row > 0) {
        graph->row_height = row;
        graph->char_width = char_w;
        graph->font_height = font_h;
    }
    return object;
}

// Works in dependent steps: the frame's margins, the scroll bars, the font and row measures, then
// the pixel sizes built from them. The initial and minimum sizes come last because they add up all
// of these. Returns -1 when the component has no Tree record.
int tree_manage(db_handle component)
{
    uiTreeData* data = tree_data(component);
    if (data == nullptr)
        return -1;
    uiGraphTop* graph = data->graph;
    if (int_or(component, ATTR_DECORATED, 0) != 0) {
        const margins m = content_margins(component, PART_TREE);
        (void)_ui_attr_modify_int(component, ATTR_LEFT_DECOR, m.left);
        (void)_ui_attr_modify_int(component, ATTR_TOP_DECOR, m.top);
        (void)_ui_attr_modify_int(component, ATTR_RIGHT_DECOR, m.right);
        (void)_ui_attr_modify_int(component, ATTR_BOTTOM_DECOR, m.bottom);
    } else {
        for (int32_t attribute : {ATTR_LEFT_DECOR, ATTR_TOP_DECOR, ATTR_RIGHT_DECOR, ATTR_BOTTOM_DECOR})
            (void)_ui_attr_modify_int(component, attribute, 0);
    }
    for (int32_t number : {BAR_TREE_H, BAR_ATTRIBUTE_H, BAR_VERTICAL})
        (void)tree_create_scroll_bar(component, number);
    const auto own_font = static_cast<ui_font>(int_or(component, ATTR_FONT, static_cast<int32_t>(DB_HANDLE_ERROR)));
    const ui_font font = _ui_style_get_font(style_of(component), PART_TREE_NODE, own_font);
    int32_t char_w = 0;
    int32_t char_h = 0;
    (void)_ui_font_get_metrics(font, &char_w, &char_h);
    graph->char_width = char_w;
    graph->font_height = char_h;
    const margins node = content_margins(component, PART_TREE_NODE);
    // The row fits the taller of text and image plus at least 1 above and below, and is then
    // rounded up to an even number. Text 13, image 16 and margins 0 and 2 give 16 + 1 + 2 = 19, so
    // 20. Even with both heights at 0 the row is 2, which keeps the division by it further down
    // valid.
    int32_t row = std::max(char_h, graph->image_height) + std::max(node.top, 1) + std::max(node.bottom, 1);
    row += row % 2;
    graph->row_height = row;
    data->auto_indent_space = _ui_scale(4);
    data->h_start = 0;
    const int32_t rows = std::max(int_or(component, ATTR_ROWS, 8), int_or(component, ATTR_MIN_ROWS, 4));
    const int32_t columns = std::max(int_or(component, ATTR_COLUMNS, 4), int_or(component, ATTR_MIN_COLUMNS, 2));
    graph->view_width = columns * char_width(data);
    graph->view_height = rows * row;
    _ui_tree_get_scrollbar_size(data);
    recompute_pixel_widths(data);
    data->header_height = header_height(component);
    const int32_t top = int_or(component, ATTR_TOP_DECOR, 0);
    // The list begins below the frame and, when shown, the header: a frame of 2 and a header of 20
    // give 22. The sum is stored in ATTR_LIST_ITEM_HEIGHT, where tree_resize reads it back as the
    // top of the panes, so header_height must be set first.
    const int32_t list_top = top + (header_row_shows(data) ? data->header_height : 0);
    (void)_ui_attr_modify_int(component, ATTR_LIST_ITEM_HEIGHT, list_top);
    // The wider of the two panes' bars sets the room. Place 2 counts as nowhere only while there
    // is no attribute window.
    const int32_t v_room =
        bar_room(component, std::max(graph->v_bar_width, graph->attr_bar_width), data->vsb_place == 2 &&
                                                                                       (data->flags & TREE_ATTRIBUTE_WINDOW) == 0);
    int32_t h_room = bar_room(component, std::max(graph->h_bar_height, graph->attr_bar_height), data->hsb_place == 2);
    // When the visible height already holds exactly the wanted rows, it is kept with its remainder
    // instead of being rebuilt from whole rows. With rows of 20 and 8 wanted, a visible height of
    // 165 matches since 165 / 20 is 8. The horizontal bar's height then goes into view_height, so
    // h_room is cleared to avoid counting it twice.
    if (graph->visible_height > 0 && graph->visible_height / row == rows) {
        h_room = 0;
        graph->view_height = graph->visible_height + graph->h_bar_height;
    }
    const int32_t left = int_or(component, ATTR_LEFT_DECOR, 0);
    const int32_t right = int_or(component, ATTR_RIGHT_DECOR, 0);
    const int32_t bottom = int_or(component, ATTR_BOTTOM_DECOR, 0);
    // The initial width is never below 100; the minimum size set further down has no such floor.
    const int32_t width = std::max(graph->view_width + v_room + left + right, 100);
    const int32_t height = h_room + list_top + bottom + graph->view_height;
    const int32_t min_columns = int_or(component, ATTR_MIN_COLUMNS, 2);
    const int32_t min_rows = int_or(component, ATTR_MIN_ROWS, 4);
    (void)_ui_krn_set_initial_size(component, width, height);
    (void)_ui_krn_set_min_size(component, char_width(data) * min_columns + v_room + left + right,
                               h_room + list_top + bottom + min_rows * row);
    (void)_ui_attr_modify_int(component, ATTR_MANAGED, 1);
    return 0;
}

// Used when the header row may have come or gone: it stores the list's top again, then runs
// tree_resize over the rectangle the Tree already has. A Tree without a size yet skips the resize
// and only gets the relayout.
int tree_layout_again(uiTreeData* data)
{
    const db_handle component = data->component;
    const int32_t top = int_or(component, ATTR_TOP_DECOR, 0);
    (void)_ui_attr_modify_int(component, ATTR_LIST_ITEM_HEIGHT,
                              top + (header_row_shows(data) ? data->header_height : 0));
    const ui_rect rect{int_or(component, ATTR_X, 0), int_or(component, ATTR_Y, 0), int_or(component, ATTR_WIDTH, 0),
                       int_or(component, ATTR_HEIGHT, 0)};
    if (rect.width <= 0 || rect.height <= 0)
        return tree_full_relayout(data, true);
    // The rectangle is unchanged, so tree_resize would otherwise see matching widths and keep the
    // old split; the reset value makes it compute the sash again.
    data->sash_position = SASH_RESET;
    if (tree_resize(component, &rect) == -1)
        return -1;
    return tree_full_relayout(data, false);
}

// Splits the new width between the panes, updates the view size and scroll values, and only then
// hands the rectangles to the platform and places the bars. It realises the Tree first if needed.
// The rectangle must not be null.
int tree_resize(db_handle component, const ui_rect* rectangle)
{
    uiTreeData* data = tree_data(component);
    if (data == nullptr)
        return -1;
    uiGraphTop* graph = data->graph;
    // The batch opened at set-up (or kept raised by unrealize) ends with
    // the first resize after the realisation.
    if (graph->sysdep == nullptr && tree_realise(data, nullptr) == nullptr)
        return -1;
    // A realisation asked for a child's nursery waits for this resize too.
    const bool batch = (data->flags & TREE_REALISE_BATCH) != 0;
    // Cleared at once but remembered in the local, so one realisation ends one batch and later
    // resizes leave the count alone.
    data->flags &= ~TREE_REALISE_BATCH;
    const int32_t left = int_or(component, ATTR_LEFT_DECOR, 0);
    const int32_t right = int_or(component, ATTR_RIGHT_DECOR, 0);
    const int32_t bottom = int_or(component, ATTR_BOTTOM_DECOR, 0);
    const int32_t top = int_or(component, ATTR_LIST_ITEM_HEIGHT, 0);
    // Has to be compared before data->height takes the new value below.
    const bool height_changed = rectangle->height != data->height;
    if (attribute_pane_shows(data)) {
        // The split is kept when nothing has changed: panes of 200 and 150 with borders of 2 and 2
        // match a width of 354. A sash that is unset or reset forces a new one.
        if (data->tree_width + data->attr_width + left + right != rectangle->width || height_changed ||
            data->sash_position == SASH_UNSET || data->sash_position == SASH_RESET)
            (void)tree_compute_sash(data, rectangle->width, height_changed);
    } else {
        data->tree_width = rectangle->width - left - right;
        data->attr_width = 0;
    }
    data->height = rectangle->height;
    const int32_t old_width = graph->view_width;
    const int32_t old_height = graph->view_height;
    graph->view_width = data->tree_width;
    // A rectangle shorter than the frame and header together gives 0, not a negative height: 30 -
    // 22 - 10 becomes 0.
    graph->view_height = std::max(rectangle->height - top - bottom, 0);
    _ui_tree_get_scrollbar_size(data);
    for (int32_t number : {BAR_TREE_H, BAR_ATTRIBUTE_H, BAR_VERTICAL})
        tree_set_scroll_values(data, number, true);
    if (attribute_pane_shows(data))
        tree_attribute_layout(data, false);
    // Keeps ATTR_ROWS at the number of whole rows that fit, which tree_manage later reads as the
    // wanted count. The test avoids dividing by zero while no row has been measured.
    if (graph->row_height > 0)
        (void)_ui_attr_modify_int(component, ATTR_ROWS, graph->view_height / graph->row_height);
    if (old_width != graph->view_width || old_height != graph->view_height)
        _ui_graph_recompute_extents(graph, nullptr);
    const TreePaneRegions regions = tree_pane_regions(component, nullptr, data);
    // The order is fixed, as set_geometry receives a plain array: the whole Tree, then each pane
    // followed by its header.
    const ui_rect rects[5] = {*rectangle, regions.tree, regions.tree_header, regions.attribute,
                              regions.attribute_header};
    (void)tree_sysdep().set_geometry(data, rects);
    tree_place_scroll_bars(data);
    // Ended last, once the panes and bars have their new places.
    if (batch)
        (void)_ui_graph_end_batch(graph);
    return 0;
}

// Takes down the bars before the Tree's own platform objects and keeps the record itself, so the
// Tree can be realised again. An unrealized Tree is not an error and returns 0.
int tree_unrealize(db_handle component)
{
    uiTreeData* data = tree_data(component);
    if (data == nullptr || !is_realized(data))
        return 0;
    for (int32_t number : {BAR_TREE_H, BAR_ATTRIBUTE_H, BAR_VERTICAL}) {
        const db_handle bar = tree_scroll_bar(component, number);
        if (bar != DB_HANDLE_ERROR)
            (void)_ui_krn_unrealize(bar);
    }
    // The raised count keeps drawing off until the next realisation.
    _ui_graph_begin_batch(data->graph);
    _ui_graph_destroy_sysdep(data->graph);
    (void)_ui_attr_modify_ptr(component, ATTR_CLASS_PARTS, nullptr);
    return 0;
}

// Only a select that take_own_select does not claim marks the Tree as closing; for other actions
// that function is not even called. Focus is reverted for both select and activate, and the result
// is always 0.
int tree_pre_callback(db_handle component, int32_t action)
{
    if (action == UI_ACTION_SELECT && !comp::take_own_select(component))
        (void)_ui_attr_modify_int(component, ATTR_CLOSING, 1);
    if (action == UI_ACTION_SELECT || action == UI_ACTION_ACTIVATE)
        (void)_ui_krn_revert_focus(component);
    return 0;
}

// The child keeps the size it asked for and no position of its own: the
// Tree places its children over their cells, a realised Tree at once.
int tree_child_resize(db_handle child, const ui_size* size)
{
    // Written in this order, stopping at the first failure, so values stored before it remain.
    const int32_t values[][2] = {{ATTR_X, -1}, {ATTR_Y, -1}, {ATTR_WIDTH, size->width}, {ATTR_HEIGHT, size->height}};
    for (const auto& [attribute, value] : values) {
        if (_ui_attr_modify_int(child, attribute, value) == -1)
            return -1;
    }
    const db_handle tree = _ui_krn_get_parent(child);
    uiTreeData* data = tree_data(tree);
    if (data == nullptr || comp::ptr_or_null(tree, ATTR_DEPENDENT_DATA) == nullptr)
        return 0;
    // Looks up the child's index among the cell components, since placement works by index. A
    // child that is not listed keeps its stored size and is not placed, and the result is still 0.
    for (int32_t i = 0, n = tree_cell_component_count(data); i < n; ++i) {
        db_handle listed = DB_HANDLE_ERROR;
        uiGraphNode* node = nullptr;
        TreeColumn* column = nullptr;
        if (tree_cell_component_at(data, i, &listed, &node, &column) && listed == child) {
            tree_place_cell_component(data, i);
            break;
        }
    }
    return 0;
}

} // namespace tree
