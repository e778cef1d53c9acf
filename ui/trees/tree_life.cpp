// This module implements a Tree instance's life as far as its record goes:
// the record made with the graph at set-up (with the columns its resource
// names), the resource steps, destruction, and the sash that splits the
// tree pane from the attribute window. Also the start of this folder.
#include "ui/components/items/internal/select_delay.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_genclass.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/svc_trees.h"
#include "ui/trees/internal/tree_internal.h"
#include "ui/trees/tree.h"

namespace tree {

namespace {

KrnOperationFn* s_super_do_operation = nullptr;
KrnActionFn* s_super_write_trail = nullptr;
KrnReadTrailFn* s_super_read_trail = nullptr;
KrnDrawBackgroundFn* s_super_parent_draw_background = nullptr;

bool holds_own(db_handle key, int32_t attribute)
{
    return holds(key, attribute);
}

// The columns the resource names, each with its title, width, visibility
// and justification.
void create_resource_columns(db_handle component, uiTreeData* data)
{
    const void* names = nullptr;
    const int32_t count = array_of(component, ATTR_TREE_COLUMNS_NAMES, &names);
    const void* titles = nullptr;
    const void* widths = nullptr;
    const void* justs = nullptr;
    const int32_t title_count = array_of(component, ATTR_TREE_COLUMNS_TITLES, &titles);
    const int32_t width_count = array_of(component, ATTR_TREE_COLUMNS_WIDTHS, &widths);
    const int32_t just_count = array_of(component, ATTR_TREE_COLUMNS_JUSTS, &justs);
    for (int32_t i = 0; i < count; ++i) {
        TreeColumnDesc desc{};
        desc.name = static_cast<const char* const*>(names)[i];
        if (desc.name == nullptr || desc.name[0] == 0)
            continue;
        desc.action = CDESC_CREATE;
        desc.mask = CDESC_VISIBLE;
        desc.visible = 1;
        if (i < title_count) {
            desc.title = static_cast<const char16_t* const*>(titles)[i];
            desc.mask |= CDESC_TITLE;
        }
        if (i < width_count && static_cast<const int32_t*>(widths)[i] > 0) {
            desc.width = static_cast<const int32_t*>(widths)[i];
            desc.mask |= CDESC_WIDTH;
        }
        if (i < just_count && static_cast<const int32_t*>(justs)[i] != 0) {
            desc.justify = static_cast<const int32_t*>(justs)[i];
            desc.mask |= CDESC_JUSTIFY;
        }
        (void)_ui_tree_col_create(data, &desc);
    }
}

void* create_record(db_handle component, const ui_tree_setup* setup, uiGraphTop* graph)
{
    uiTreeData* data = _ui_tree_alloc_tree_data();
    if (data == nullptr)
        return nullptr;
    data->graph = graph;
    data->sash_percent = setup->sash_percent;
    data->height = -1;
    // The set-up's names are those of the axis each bar lies across.
    data->vsb_place = setup->h_bar_place;
    data->hsb_place = setup->v_bar_place;
    if (setup->attribute_window != 0)
        data->flags |= TREE_ATTRIBUTE_WINDOW;
    TreeColumn* node_column = tree_column(data);
    if (node_column != nullptr)
        node_column->justify = setup->node_column_just;
    if (setup->attribute_window != 0)
        create_resource_columns(component, data);
    (void)_ui_tree_set_root_position(data);
    graph->hooks.free_node_data = tree_free_node_data;
    // Set last: the steps above must not write the Tree's Label or
    // LabelAlignment back while the record is being made.
    data->component = component;
    return data;
}

uiGraphTop* graph_of_record(void* record)
{
    return static_cast<uiTreeData*>(record)->graph;
}

// A vertical scroll of the tree pane scrolls the attribute window's rows.
void scroll_attribute_rows(uiGraphTop* graph, int32_t amount)
{
    auto* data = static_cast<uiTreeData*>(graph->tree);
    if (data != nullptr && attribute_pane_shows(data) && is_realized(data))
        (void)tree_sysdep().scroll_attribute_area(data, 9, amount);
}

// The link style's hooks, and the attribute window's views with the graph's.
void realise(uiGraphTop* graph, int32_t link_style)
{
    tree_install_link_hooks(graph, link_style);
    auto* data = static_cast<uiTreeData*>(graph->tree);
    if (data != nullptr && (data->flags & TREE_ATTRIBUTE_WINDOW) != 0)
        (void)tree_sysdep().create_attribute_window(data);
}

void free_record(db_handle, void* record)
{
    _ui_tree_free_tree_data(static_cast<uiTreeData*>(record));
}

// The item being deleted holds the selected cell (or none is named): no
// cell stays selected, so _TreeCellSelNode never names a deleted item.
void clear_cell_selection(uiGraphTop* graph, uiGraphNode*)
{
    if (auto* data = static_cast<uiTreeData*>(graph->tree))
        (void)_ui_tree_set_cell_selected(data, "", "");
}

// A right press in the tree pane presses the item's row, with no column.
void pressed_row(uiGraphTop* graph, uiGraphNode* node)
{
    if (auto* data = static_cast<uiTreeData*>(graph->tree)) {
        data->pressed_item = node;
        data->pressed_column = nullptr;
    }
}

// A top-level item came or went: the alternating row colours are due at
// the next flush.
void refresh_row_colors(uiGraphTop* graph)
{
    if (auto* data = static_cast<uiTreeData*>(graph->tree))
        data->flags |= TREE_ROW_COLORS_PENDING;
}

const ui_tree_graph_services s_graph_services = {
    .size = sizeof(ui_tree_graph_services),
    .create_record = create_record,
    .graph_of_record = graph_of_record,
    .free_record = free_record,
    .fire_action = tree_fire_action,
    .font_metrics = tree_row_metrics,
    .realise = realise,
    .clear_cell_selection = clear_cell_selection,
    .refresh_row_colors = refresh_row_colors,
    .cell_input = tree_cell_input,
    .pressed_row = pressed_row,
    .drop = nullptr,
    .drag_over = nullptr,
    .scroll_bar = tree_scroll_bar_notice,
    .scroll_attribute_area = scroll_attribute_rows,
    .measure_label = tree_measure_label,
};

// ---- Class and instance methods -------------------------------------------------------------

int tree_init_resource(db_handle component, db_handle resource)
{
    if (holds_own(resource, ATTR_TREE_DRAG_ENABLED)) {
        const int32_t on = int_or(resource, ATTR_TREE_DRAG_ENABLED, 0);
        (void)_ui_attr_modify_int(component, ATTR_VALID_DRAG_SITE, on);
        (void)_ui_attr_modify_int(component, ATTR_VALID_DROP_SITE, on);
        const int32_t types = int_or(component, ATTR_VALID_DROP_TYPES, 0);
        (void)_ui_attr_modify_int(component, ATTR_VALID_DROP_TYPES, on != 0 ? types | 8 : types & ~8);
        (void)_ui_attr_modify_int(component, ATTR_TREE_DRAG_ENABLED, 0);
    }
    if (holds_own(resource, ATTR_TREE_VERTICAL_SB_POSITION)) {
        const int32_t place = int_or(resource, ATTR_TREE_VERTICAL_SB_POSITION, 3);
        (void)_ui_attr_modify_int(component, ATTR_SCROLL_BAR_POSITION, place == 1 ? 7 : place == 2 ? 8 : 9);
        (void)_ui_attr_modify_int(component, ATTR_TREE_VERTICAL_SB_POSITION, 3);
    }
    return 0;
}

int tree_setup(db_handle, db_handle component, const char*)
{
    (void)_ui_style_update_component_style_id(component);
    (void)_ui_font_reset_component(component);
    return _ui_tree_setup_graph(component);
}

} // namespace

// Every child the Tree holds may be shown in a cell: each is listed, in
// no cell yet.
int tree_create_instance(db_handle, db_handle component, const char*)
{
    uiTreeData* data = tree_data(component);
    if (data == nullptr)
        return 0;
    db_handle* children = nullptr;
    const int32_t count = _ui_krn_build_child_list(component, &children);
    for (int32_t i = 0; i < count; ++i)
        (void)tree_set_cell_component(data, children[i], nullptr, nullptr);
    if (children != nullptr)
        _ui_krn_free(children);
    return 0;
}

namespace {

int tree_destroy(db_handle component)
{
    comp::forget_selects(component, ATTR_TREE_SELECT_TIMER);
    (void)_uiTreeDestroy(component);
    return _ui_genclass_destroy(component);
}

int32_t decoration(db_handle component, int32_t attribute)
{
    return int_or(component, attribute, 0);
}

} // namespace

// ---- Panes and sash -----------------------------------------------------------------------------

bool attribute_pane_shows(uiTreeData* data)
{
    return (data->flags & TREE_ATTRIBUTE_WINDOW) != 0 && has_visible_attribute_column(data);
}

int tree_reset_sash_pos(db_handle component, int32_t percent)
{
    const int32_t clamped = percent < SASH_LOW ? SASH_LOW : percent > SASH_HIGH ? SASH_HIGH : percent;
    uiTreeData* data = tree_data(component);
    if (data == nullptr || !attribute_pane_shows(data))
        return _ui_attr_modify_int(component, ATTR_TREE_INITIAL_SASH_PERCENT, clamped) == -1 ? -1 : 0;
    data->sash_percent = clamped;
    data->sash_position = SASH_RESET;
    // The sash itself follows at the next resize.
    if (flag(component, ATTR_VISIBLE) && is_realized(data))
        return tree_full_relayout(data, false);
    return 0;
}

void tree_place_sash(uiTreeData* data, int32_t x)
{
    const db_handle component = data->component;
    const int32_t width = int_or(component, ATTR_WIDTH, 0);
    data->sash_position = x;
    data->sash_percent = x * 100 / (width >= 1 ? width : 1);
    data->tree_width = x - decoration(component, ATTR_LEFT_DECOR);
    data->attr_width = width - x - decoration(component, ATTR_RIGHT_DECOR);
    if (!is_realized(data))
        return;
    // The resize step at the same rectangle gives the panes' views and the
    // tree pane's content width the new split; the widths add up, so it
    // keeps the sash where it was put.
    const ui_rect rect{int_or(component, ATTR_X, 0), int_or(component, ATTR_Y, 0), width,
                       int_or(component, ATTR_HEIGHT, 0)};
    if (rect.width > 0 && rect.height > 0)
        (void)tree_resize(component, &rect);
    (void)tree_full_relayout(data, false);
}

uiTreeData* tree_data(db_handle component)
{
    uiGraphTop* graph = _ui_tree_graph(component);
    return graph != nullptr ? static_cast<uiTreeData*>(graph->tree) : nullptr;
}

const ui_tree_graph_services& tree_graph_services()
{
    return s_graph_services;
}

int tree_super_write_trail_data(db_handle component, int32_t action)
{
    return s_super_write_trail != nullptr ? s_super_write_trail(component, action) : -1;
}

int tree_super_read_trail_data(db_handle component, int32_t action, const char16_t* line)
{
    return s_super_read_trail != nullptr ? s_super_read_trail(component, action, line) : -1;
}

int tree_super_parent_draw_background(db_handle component, db_handle child, const ui_rect* area,
                                      const ui_rect* leave_out, const ui_point* offset, ui_gfx* gfx)
{
    return s_super_parent_draw_background != nullptr
               ? s_super_parent_draw_background(component, child, area, leave_out, offset, gfx)
               : -1;
}

int tree_super_do_operation(db_handle component, int32_t operation, void* arguments)
{
    return s_super_do_operation != nullptr ? s_super_do_operation(component, operation, arguments) : -1;
}

void tree_install_methods(ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods,
                          ui_krn_inst_methods* methods)
{
    s_super_do_operation = methods->do_operation;
    s_super_write_trail = methods->write_trail_data;
    s_super_read_trail = methods->read_trail_data;
    s_super_parent_draw_background = methods->parent_draw_background;
    class_methods->init_resource = tree_init_resource;
    setup_methods->init_instance = tree_setup;
    setup_methods->create_platform = tree_create_instance;
    methods->modify = tree_modify;
    methods->inquire = tree_inquire;
    methods->do_operation = tree_do_operation;
    methods->destroy = tree_destroy;
    methods->manage = tree_manage;
    methods->resize = tree_resize;
    methods->unrealize = tree_unrealize;
    methods->pre_callback = tree_pre_callback;
    methods->set_focus = tree_set_focus;
    methods->child_resize = tree_child_resize;
    methods->get_child_nursery = tree_get_child_nursery;
    methods->action_notify = tree_action_notify;
    methods->mousewheel = tree_mousewheel;
    methods->write_trail_data = tree_write_trail_data;
    methods->read_trail_data = tree_read_trail_data;
    methods->refresh_colors_flags = tree_refresh_colors;
    methods->parent_draw_background = tree_parent_draw_background;
    methods->draw_foreground = tree_draw_foreground;
}

} // namespace tree

void _ui_trees_start()
{
    _ui_graph_set_tree_services(&tree::tree_graph_services());
    _ui_graph_set_sysdep_row(4, &tree::tree_native_graph_row());
    ui_trees_services trees{};
    trees.size = sizeof(ui_trees_services);
    trees.tree_get_methods = _ui_tree_get_methods;
    _ui_krn_set_trees_services(&trees);
}
