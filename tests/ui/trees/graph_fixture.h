// Graphs over a started kernel at display kind 0: a plain key stands for
// the Tree component with the attributes the engine reads, the no-graphics
// platform row (or a recording one) answers the drawing calls, and the
// Tree's action entry records the codes it is asked to fire. Reports are
// printed; tests read them from standard error.
#pragma once

#include <string>
#include <vector>

#include "tests/ui/kernel/kernel_fixture.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/ui_init.h"
#include "ui/trees/graph.h"
#include "ui/trees/internal/graph_internal.h"
#include "zarevud/rtlcore/memmgr.h"

namespace graph_fixture {

// Lets tests build and change tree graphs without a display and then look at what the engine did.
// GraphTest installs two sets of callbacks, one for the Tree's actions and one for the drawing
// calls, which write into the process-wide lists below. A test makes a key with make_tree(),
// changes its attributes, calls setup() to get a graph, and fills that with add(). TearDown()
// destroys the graphs that are left before it takes the callbacks away again.
inline std::vector<int32_t>& fired()
{
    static std::vector<int32_t> codes;
    return codes;
}

// The callbacks are plain functions with no object to write to, so the log is a static behind a
// function. It grows until SetUp() clears it.
inline std::vector<std::string>& platform_calls()
{
    static std::vector<std::string> calls;
    return calls;
}

inline int record_action(uiGraphTop*, int32_t code)
{
    fired().push_back(code);
    return 1;
}

// The no-graphics row that also notes its scroll and erase calls.
inline const ui_graph_sysdep_row& recording_row()
{
    // Lambdas without captures convert to the function pointers the row needs. Being static, the
    // row keeps its address for as long as the program runs.
    static const ui_graph_sysdep_row row = {
        .destroy = [](uiGraphTop* graph) {
            // Releases the block that create below took with getmem_null() and clears the graph's
            // pointer to it.
            freemem_and_null(&graph->sysdep);
            return 1;
        },
        .draw_link = [](uiGraphTop*, uiGraphLink*, const ui_point*, int32_t, int32_t) {
            platform_calls().push_back("draw link");
            return 1;
        },
        .draw_node = [](uiGraphTop*, uiGraphNode* node) {
            platform_calls().push_back(std::string("draw ") + node->name);
            return 1;
        },
        .erase_link = [](uiGraphTop*, const ui_point*, int32_t, int32_t) {
            platform_calls().push_back("erase link");
            return 1;
        },
        .erase_node = [](uiGraphTop*, uiGraphNode* node) {
            platform_calls().push_back(std::string("erase ") + node->name);
            return 1;
        },
        .scroll = [](uiGraphTop*, int32_t kind, int32_t amount) {
            platform_calls().push_back("scroll " + std::to_string(kind) + " " + std::to_string(amount));
            return 1;
        },
        .create = [](void*, db_handle, uiGraphTop*) { return getmem_null(16); },
    };
    return row;
}

} // namespace graph_fixture

// Owns the keys and callbacks of one test. The kernel starts first, since make_tree() hangs its
// keys under the root, and it goes down last.
struct GraphTest : KernelTest {
    db_handle tree = DB_HANDLE_ERROR;
    std::string printed;

    void SetUp() override
    {
        KernelTest::SetUp();
        _ui_set_sysdep_row(0);
        graph_fixture::fired().clear();
        graph_fixture::platform_calls().clear();
        // The other services stay null; a test that needs one installs a set of its own.
        ui_tree_graph_services services{};
        services.fire_action = graph_fixture::record_action;
        _ui_graph_set_tree_services(&services);
        _ui_graph_set_sysdep_row(0, &graph_fixture::recording_row());
        tree = make_tree("T");
    }
    void TearDown() override
    {
        // A key may have no graph, because it was never set up or because a failed creation freed
        // it, and is then skipped. This runs while the recording row is still installed, as that
        // row's destroy frees the platform block.
        for (db_handle key : trees) {
            if (_ui_tree_graph(key) != nullptr)
                (void)_uiTreeDestroy(key);
        }
        _ui_graph_set_tree_services(nullptr);
        _ui_graph_set_sysdep_row(0, nullptr);
        KernelTest::TearDown();
    }

    // A key holding what a Tree holds, with its defaults.
    db_handle make_tree(const char* name)
    {
        // Defaults are held as integers, so a string default is passed as its address. The literal
        // has static storage and outlives the table.
        const int64_t empty = reinterpret_cast<int64_t>("");
        const ui_attr_default attrs[] = {
            {10, 3},      {44, empty}, {45, empty}, {46, empty}, {53, empty}, {55, 0},     {56, 50},     {72, 0},
            {88, 0},      {98, 2},     {99, 1},     {100, 1},    {101, 0},    {102, 0},    {106, 0},     {107, 50},
            {109, 0},     {110, 0},    {111, 0},    {112, 0},    {164, 0},    {165, 0},    {171, empty}, {172, empty},
            {175, empty}, {177, 0},    {178, 0},    {180, 0},    {207, empty}, {231, 0},   {232, empty}, {267, 0},
            {270, 0},     {278, 0},    {331, 0},    {339, 0},    {344, 0},    {355, 0},    {367, 0},     {373, 0},
            {423, 0},     {470, 0},    {471, 0},    {477, 0},    {505, 0},    {520, 0},    {526, 0},     {540, 0},
            {600, 0},     {680, 0},    {UI_ATTR_END, 0}};
        const db_handle key = db_add_subkey(root, name, DB_KEYCLASS_PLAIN);
        EXPECT_NE(key, DB_HANDLE_ERROR);
        EXPECT_EQ(_ui_attr_add_defaults(key, attrs), 0);
        trees.push_back(key);
        return key;
    }

    // DB_HANDLE_ERROR stands for the fixture's own tree, since a default argument cannot name a
    // member. A failed ASSERT leaves only this function; the test itself carries on.
    void set(int32_t attribute, int32_t value, db_handle key = DB_HANDLE_ERROR)
    {
        ASSERT_EQ(_ui_attr_modify_int(key == DB_HANDLE_ERROR ? tree : key, attribute, value), 0);
    }

    // The Tree's set-up with its batch closed, and rows 20 pixels high.
    uiGraphTop* setup(db_handle key = DB_HANDLE_ERROR)
    {
        if (key == DB_HANDLE_ERROR)
            key = tree;
        // GoogleTest allows one capture of standard error at a time, so setup() must not be called
        // inside capture(). Attributes have to be set before this call to have an effect on the
        // set-up.
        testing::internal::CaptureStderr();
        const int result = _ui_tree_setup_graph(key);
        printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, 0) << printed;
        uiGraphTop* graph = _ui_tree_graph(key);
        EXPECT_NE(graph, nullptr);
        // EXPECT does not stop the test, so a null graph has to be kept from the lines below.
        if (graph != nullptr) {
            graph->row_height = 20;
            graph->h_step = 16;
            (void)_ui_graph_end_batch(graph);
        }
        return graph;
    }

    // A node under a parent (none: a root).
    static uiGraphNode* add(uiGraphTop* graph, const char* name, uiGraphNode* parent = nullptr,
                            const char* type = nullptr)
    {
        uiGraphNodeInfo info{};
        info.name = name;
        info.type_name = type;
        int created = 0;
        uiGraphNode* node = _ui_graph_add_node(graph, &info, &created);
        EXPECT_NE(node, nullptr) << name;
        // The link has no name and no "before" node, which leaves the child's place to the graph's
        // child order. The final 1 refuses duplicates.
        if (node != nullptr && parent != nullptr) {
            EXPECT_NE(_ui_graph_add_link(graph, nullptr, nullptr, parent, node, nullptr, 1), nullptr);
        }
        return node;
    }

    // The children's names in ring order, joined by spaces.
    static std::string children(const uiGraphNode* node)
    {
        std::string names;
        for (uiGraphNode* child = _ui_graph_first_child(node); child != nullptr; child = _ui_graph_next_sibling(child))
            names += (names.empty() ? "" : " ") + std::string(child->name);
        return names;
    }

    static std::string selection(const uiGraphTop* graph)
    {
        std::string names;
        for (uiGraphNode* node = graph->sel_first; node != nullptr; node = node->sel_next)
            names += (names.empty() ? "" : " ") + std::string(node->name);
        return names;
    }

    // Runs a call and keeps what it printed. The result is stored before it is returned, so the
    // callable must return a value.
    template <typename Run>
    auto capture(Run run)
    {
        testing::internal::CaptureStderr();
        auto result = run();
        printed = testing::internal::GetCapturedStderr();
        return result;
    }

    // Searches only the output of the latest setup() or capture(), as each of them replaces the
    // text.
    [[nodiscard]] bool reported(const std::string& text) const { return printed.find(text) != std::string::npos; }

private:
    std::vector<db_handle> trees;
};
