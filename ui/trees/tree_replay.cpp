// Playing back a recorded Tree action as a user would have done it: the
// pointer goes where the user clicked (an item's centre, its check box or
// its expander), the selection is clicked from what it is into what was
// recorded, and the recorded values are set.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ui/database/ids/krn_ids.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_settings.h"
#include "ui/loop/loop_help.h"
#include "ui/trees/internal/tree_internal.h"

namespace tree {

namespace {

// HALF is a marker rather than a number of thousandths: part_of tests for it before scaling, so it
// must stay different from the real offsets passed in this file, 0 and -100.
enum : int32_t { OP_MOVE_CURSOR = 2185, HALF = -32768 };

int32_t part_of(int32_t size, int32_t thousandths)
{
    // The product is taken in 64 bits so a large size cannot overflow before the division. A size
    // of 200 with -100 thousandths gives -20, a point before the rectangle's start.
    return thousandths == HALF ? size / 2 : static_cast<int32_t>(static_cast<int64_t>(size) * thousandths / 1000);
}

void move_pointer(db_handle tree, const ui_point& point, bool press)
{
    const ui_attr_slot move[] = {point.x, point.y, press ? 1 : 0, 0};
    (void)_ui_krn_do_operation(tree, OP_MOVE_CURSOR, move);
}

bool contains(const std::vector<std::string>& names, const char* name)
{
    // The name is compared as a std::string, so it must not be null.
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Clicks an item in or out of the selection at its centre.
void click_item(db_handle tree, uiTreeData* data, uiGraphNode* node, bool select, bool extend)
{
    // A hidden item yields no point and the pointer stays where it is, but the selection change is
    // still made.
    ui_point point{};
    if (tree_replay_item_point(tree, data, node, HALF, HALF, &point))
        move_pointer(tree, point, true);
    (void)_ui_graph_select_node(data->graph, node, select ? 1 : 0, extend ? 0 : 1);
    _ui_wait_delay(-1);
}

// Compares the present selection with the recorded one, clicks only the differences as the policy
// allows, then sets the recorded list itself, whose result is returned.
int replay_selection(db_handle tree, uiTreeData* data, int32_t count, const char* const* names)
{
    uiGraphTop* graph = data->graph;
    std::vector<std::string> recorded;
    for (int32_t i = 0; i < count && names != nullptr; ++i) {
        if (names[i] != nullptr)
            recorded.emplace_back(names[i]);
    }
    // The names are copied before the first click because clicking changes the very chain walked
    // here.
    std::vector<std::string> selected;
    for (uiGraphNode* at = graph->sel_first; at != nullptr; at = at->sel_next)
        selected.emplace_back(at->name);
    uiGraphNode* last = nullptr;
    auto click = [&](const std::string& name, bool select, bool extend) {
        // A recorded name with no node is passed over, and the last clicked item stays as it was.
        if (uiGraphNode* node = _ui_graph_find_node(graph, name.c_str())) {
            click_item(tree, data, node, select, extend);
            last = node;
        }
    };
    const int32_t policy = graph->policy;
    if (policy == 1) {
        // With A selected and B recorded, A is clicked off and then B on. With nothing recorded,
        // only the first click is made.
        if (selected.size() == 1 && (recorded.empty() || recorded[0] != selected[0]))
            click(selected[0], false, true);
        if (recorded.size() == 1 && (selected.size() != 1 || selected[0] != recorded[0]))
            click(recorded[0], true, true);
    } else if (policy == 2) {
        // This policy gets no deselecting click: the new item is just clicked, and an empty record
        // clicks nothing.
        if (recorded.size() == 1 && (selected.empty() || selected[0] != recorded[0]))
            click(recorded[0], true, true);
    } else {
        size_t from = 0;
        // When no selected item is to be kept, one click without extending replaces the whole
        // selection. From {A, B} to {C, D}, C is clicked alone and D is then added; from {A, B} to
        // {B, C}, A is clicked off and C on.
        if ((policy == 4 || policy == 5) && !recorded.empty() &&
            std::none_of(selected.begin(), selected.end(), [&](const std::string& n) { return contains(recorded, n.c_str()); })) {
            click(recorded[0], true, false);
            selected.clear();
            // The first name has been clicked already, and since the selected list is now empty
            // the last loop would click it again if it started at 0.
            from = 1;
        }
        for (const std::string& name : selected) {
            if (!contains(recorded, name.c_str()))
                click(name, false, true);
        }
        for (size_t i = from; i < recorded.size(); ++i) {
            if (!contains(selected, recorded[i].c_str()))
                click(recorded[i], true, true);
        }
    }
    if (last != nullptr && last->help != nullptr && last->help[0] != 0)
        (void)_ui_attr_modify_str(tree, ATTR_HELP_TEXT, last->help);
    // These pointers refer to the strings in the recorded vector, which must stay unchanged until
    // the modify call returns.
    std::vector<const char*> exact;
    for (const std::string& name : recorded)
        exact.push_back(name.c_str());
    return _ui_krn_modify(tree, ATTR_SELECTED_NAMES, static_cast<int32_t>(exact.size()),
                          exact.empty() ? nullptr : exact.data());
}

// Fails with -1 when check boxes are not shown or the name has no node. The entered item and help
// text are set before the help notification, so they are in place when it runs.
int replay_update(db_handle tree, uiTreeData* data, const char* name, int32_t value)
{
    uiGraphTop* graph = data->graph;
    uiGraphNode* node = name != nullptr ? _ui_graph_find_node(graph, name) : nullptr;
    if (!graph->checks_shown || node == nullptr)
        return -1;
    (void)tree_modify(tree, ATTR_LAST_ENTERED_ITEM, name, 0);
    ui_point point{};
    if (tree_replay_check_point(tree, data, node, &point))
        move_pointer(tree, point, true);
    if (node->help != nullptr)
        (void)_ui_attr_modify_str(tree, ATTR_HELP_TEXT, node->help);
    (void)uiloop::_ui_help_notify(tree, UI_HELP_PRESS);
    // The list is made of attribute and value pairs and ends with a zero.
    const intptr_t list[] = {ATTR_SET, value, 0};
    const int result = tree_item_modify(tree, graph, name, list);
    _ui_wait_delay(-1);
    return result;
}

int replay_expander(db_handle tree, uiTreeData* data, const char* name)
{
    uiGraphNode* node = name != nullptr ? _ui_graph_find_node(data->graph, name) : nullptr;
    if (node == nullptr)
        return -1;
    (void)_ui_attr_modify_str(tree, ATTR_TREE_EXP_COL_NODE, name);
    ui_point point{};
    // A tenth of the width left of the item is where the press lands: a rectangle at x 50 and 200
    // wide gives x 30. A hidden item gets no press, yet the result is still 0.
    if (tree_replay_item_point(tree, data, node, -100, HALF, &point))
        move_pointer(tree, point, true);
    return 0;
}

// Moves the pointer to an item's centre, without a press.
void point_at_centre(db_handle tree, uiTreeData* data, const char* item)
{
    ui_point point{};
    uiGraphNode* node = item != nullptr ? _ui_graph_find_node(data->graph, item) : nullptr;
    // A null or unknown item arrives here as a null node, which is refused, so the pointer does
    // not move.
    if (tree_replay_item_point(tree, data, node, HALF, HALF, &point))
        move_pointer(tree, point, false);
}

// The last entered cell as recorded: an empty column sets the item alone.
int set_entered(db_handle tree, const char* item, const char* column)
{
    if (column == nullptr || column[0] == 0)
        return tree_modify(tree, ATTR_LAST_ENTERED_ITEM, item != nullptr ? item : "", 0);
    const ui_attr_slot arguments[] = {reinterpret_cast<intptr_t>(item), reinterpret_cast<intptr_t>(column), 0};
    return tree_do_operation(tree, OP_SET_LAST_ENTERED_CELL, const_cast<ui_attr_slot*>(arguments));
}

} // namespace

// Gives a point inside or beside the item's rectangle, with offsets in thousandths of its size or
// HALF for the middle. The output is written only on success, so callers must test the result
// before using it.
bool tree_replay_item_point(db_handle tree, uiTreeData* data, uiGraphNode* node, int32_t x_thousandths,
                            int32_t y_thousandths, ui_point* point)
{
    if (node == nullptr || !tree_item_shown(node))
        return false;
    (void)graph_find_node(tree, node->name, 0);
    ui_rect rect{};
    const intptr_t list[] = {ATTR_RECTANGLE, reinterpret_cast<intptr_t>(&rect), 0};
    if (tree_item_inquire(tree, data->graph, node->name, list) != 0)
        return false;
    *point = {rect.x + part_of(rect.width, x_thousandths), rect.y + part_of(rect.height, y_thousandths)};
    return true;
}

bool tree_replay_check_point(db_handle tree, uiTreeData* data, uiGraphNode* node, ui_point* point)
{
    if (!tree_replay_item_point(tree, data, node, 0, HALF, point))
        return false;
    // The item point was taken at the left edge, so half the check width reaches the middle of the
    // box: an edge at 40 and a width of 16 give 48.
    point->x += data->graph->check_width / 2;
    return true;
}

// The meaning of the values depends on the action, so each case unpacks its own. A Tree without
// data or graph gives -1, and an action not handled here gives -2.
int tree_replay_action(db_handle tree, int32_t action, const ui_attr_slot* values)
{
    uiTreeData* data = tree_data(tree);
    if (data == nullptr || data->graph == nullptr)
        return -1;
    switch (action) {
    case UI_ACTION_SELECT:
    case UI_ACTION_ACTIVATE: {
        (void)_ui_krn_display_component(tree);
        const int result =
            replay_selection(tree, data, int_arg(values[0]), out_arg<const char* const>(values[1]));
        (void)uiloop::_ui_help_notify(tree, UI_HELP_PRESS);
        return result;
    }
    case UI_ACTION_UPDATE:
        return replay_update(tree, data, text_arg(values[0]), int_arg(values[1]));
    case UI_ACTION_MOVE:
    case UI_ACTION_CELL_SELECT:
    case UI_ACTION_CELL_ACTIVATE:
    case UI_ACTION_CELL_INPUT:
        (void)_ui_krn_display_component(tree);
        return 0;
    case UI_ACTION_R_BUTTON_ARM: {
        (void)_ui_krn_display_component(tree);
        const char* column = text_arg(values[1]);
        const int result = set_entered(tree, text_arg(values[0]), column);
        // The pointer goes to the item's centre only when no column was recorded, since the centre
        // says nothing about which cell was meant.
        if (column == nullptr || column[0] == 0)
            point_at_centre(tree, data, text_arg(values[0]));
        return result;
    }
    case UI_ACTION_TRIGGER: {
        // The column counts only while tracking is on; otherwise the empty text makes set_entered
        // record the item alone.
        const int result = set_entered(tree, text_arg(values[0]), flag(tree, ATTR_TRACKING) ? text_arg(values[1]) : "");
        point_at_centre(tree, data, text_arg(values[0]));
        return result;
    }
    case UI_ACTION_EXPAND:
    case UI_ACTION_COLLAPSE:
        // Both directions take the same path, because the user's gesture is the same press on the
        // expander.
        return replay_expander(tree, data, text_arg(values[0]));
    case UI_ACTION_COLUMN_SELECT:
        return tree_modify(tree, ATTR_SELECTED_COLUMN_NAMES, out_arg<const char* const>(values[1]),
                           int_arg(values[0]));
    default:
        return -2;
    }
}

} // namespace tree
