// Trail lines of a Tree from outside: the toolkit started without graphics
// holds one small Tree (an expanded root with three items, one of them a
// parent, and one attribute column); the first byte chooses one of the
// actions the Tree records itself, the rest is the line's data as UTF-16
// units (little-endian), handed to the Tree's trail reader. Whatever the
// data, nothing reads or writes outside its memory, the Tree keeps its
// items, and the selection names only items it has.
#include "fuzz/fuzz_target.h"
#include "fuzz/fuzz_toolkit_start.h"
#include "fuzz/fuzz_text.h"

#include <string>

#include "ui/database/ids/krn_ids.h"
#include "ui/loop/loop_api.h"
#include "ui/resources/res_mgr.h"
#include "ui/trees/internal/tree_internal.h"

namespace {

constexpr int32_t kActions[] = {UI_ACTION_SELECT,      UI_ACTION_ACTIVATE,      UI_ACTION_MOVE,
                                UI_ACTION_EXPAND,      UI_ACTION_COLLAPSE,      UI_ACTION_KEY,
                                UI_ACTION_TRIGGER,     UI_ACTION_HTML_ENTER,    UI_ACTION_HTML_EXIT,
                                UI_ACTION_HTML_ACTIVATE, UI_ACTION_HTML_R_BUTTON_ARM, UI_ACTION_DRAG,
                                UI_ACTION_DROP,        UI_ACTION_DRAG_ENTER,    UI_ACTION_DRAG_OVER,
                                UI_ACTION_DRAG_LEAVE};
constexpr const char* kItems[] = {"root", "a", "b", "kid", "c"};

db_handle tree_of_session()
{
    static const db_handle tree = [] {
        if (!zv_fuzz_start_toolkit("FuzzTree"))
            return static_cast<db_handle>(DB_HANDLE_ERROR);
        const char* text = "(Dialog ft (Components (Tree t)) (Resources (t.TreeAttributeWindow 1)"
                           " (t.SelectionPolicy 4) (.Layout (Grid (Rows 1) (Cols 1) t))))\n";
        if (ui_create_device_from_string("ft", "ft", text) != 0)
            return static_cast<db_handle>(DB_HANDLE_ERROR);
        const db_handle made = _ui_mgr_find_component("ft", "t");
        tree::uiTreeData* data = tree::tree_data(made);
        if (data == nullptr)
            return static_cast<db_handle>(DB_HANDLE_ERROR);
        const char* parents[] = {nullptr, "root", "root", "b", "root"};
        for (int i = 0; i < 5; ++i) {
            tree::TreeNodeRequest request{};
            request.info.request = tree::NODE_REQ_INSERT;
            request.info.name = kItems[i];
            request.info.parent_name = parents[i];
            request.info.mask = GINFO_EXPANDED;
            request.info.expanded = i == 0 ? 1 : 0;
            if (tree::tree_node_request(data, &request) != 0)
                return static_cast<db_handle>(DB_HANDLE_ERROR);
        }
        const char* columns[] = {"c1"};
        const intptr_t none[] = {0};
        if (tree::tree_insert_columns(made, nullptr, 1, columns, none) != 0)
            return static_cast<db_handle>(DB_HANDLE_ERROR);
        return made;
    }();
    return tree;
}

} // namespace

ZV_FUZZ_TARGET(tree_trail)
{
    const db_handle made = tree_of_session();
    ZV_FUZZ_CHECK_MSG(made != DB_HANDLE_ERROR, "the Tree of the session was made");
    if (size == 0)
        return;
    const int32_t action = kActions[data[0] % (sizeof kActions / sizeof kActions[0])];
    const std::u16string line = zv_fuzz_utf16_line(data, size, 1);
    (void)tree::tree_read_trail_data(made, action, line.c_str());
    tree::uiTreeData* tree_data = tree::tree_data(made);
    ZV_FUZZ_CHECK(tree_data != nullptr);
    for (const char* name : kItems)
        ZV_FUZZ_CHECK_MSG(_ui_graph_find_node(tree_data->graph, name) != nullptr, std::string("item kept: ") + name);
    int32_t selected = 0;
    for (uiGraphNode* at = tree_data->graph->sel_first; at != nullptr; at = at->sel_next) {
        ++selected;
        ZV_FUZZ_CHECK(_ui_graph_find_node(tree_data->graph, at->name) == at);
    }
    ZV_FUZZ_CHECK(selected == tree_data->graph->sel_count);
}
