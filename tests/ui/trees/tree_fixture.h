// Trees made from resource texts with the real Tree kind over the Layout
// tests' kernel at display kind 0: the folder's start installs the kind and
// the graph engine's Tree steps, the fixture takes them back out; the
// scroll bars are the real ScrollBar kind.
#pragma once

#include <string>
#include <vector>

#include "tests/ui/components/containers/layout_fixture.h"
#include "tests/ui/components/values/scrollbar_fixture.h"
#include "ui/kernel/svc_trees.h"
#include "ui/trees/internal/tree_internal.h"
#include "ui/trees/tree.h"

struct TreeTest : LayoutTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        LayoutTest::install_kinds(containers, buttons);
        scrollbar_fixture::install_scroll_bar_kind();
        _ui_trees_start();
    }
    void TearDown() override
    {
        LayoutTest::TearDown();
        _ui_krn_set_trees_services(nullptr);
        _ui_graph_set_tree_services(nullptr);
    }
    // The Tree "t" of layout "l" with the given resources (its own as
    // "t.Name").
    db_handle make_tree(const std::string& resources, const char* device = "D")
    {
        (void)build("(Tree t)", resources + " (.Layout (Grid (Rows 0) (Cols 0) t))", device);
        const db_handle made = component("t", device);
        EXPECT_NE(made, DB_HANDLE_ERROR) << printed;
        return made;
    }
    static tree::uiTreeData* data_of(db_handle made) { return tree::tree_data(made); }
    // The names of the columns in list order, joined by spaces.
    static std::string columns(db_handle made)
    {
        std::string names;
        tree::uiTreeData* data = data_of(made);
        if (data == nullptr)
            return "<none>";
        for (tree::TreeColumn* column = data->head.next; column != &data->head; column = column->next)
            names += (names.empty() ? "" : " ") + std::string(column->name);
        return names;
    }
    [[nodiscard]] bool reported(const std::string& text) const { return printed.find(text) != std::string::npos; }
};

// One undecorated Tree "t" and its record, made by make().
struct UndecoratedTreeTest : TreeTest {
    db_handle made = DB_HANDLE_ERROR;
    tree::uiTreeData* data = nullptr;

    void make(const std::string& resources)
    {
        made = make_tree("(t.Decorated 0) " + resources);
        ASSERT_NE(made, DB_HANDLE_ERROR);
        data = data_of(made);
        ASSERT_NE(data, nullptr);
    }
    // Runs a step with its reports captured into printed.
    template <typename Step>
    auto captured(Step step)
    {
        testing::internal::CaptureStderr();
        auto result = step();
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
    int insert(const char* name, const char* parent, std::vector<intptr_t> more = {}, const char* relative = nullptr,
               int32_t index = INT32_MIN)
    {
        std::vector<intptr_t> list = {tree::ATTR_NAME, reinterpret_cast<intptr_t>(name)};
        if (parent != nullptr) {
            list.push_back(tree::ATTR_PARENT_NAME);
            list.push_back(reinterpret_cast<intptr_t>(parent));
        }
        list.insert(list.end(), more.begin(), more.end());
        list.push_back(0);
        return captured([&] { return tree::tree_insert_item(made, data->graph, relative, index, nullptr, list.data()); });
    }
    uiGraphNode* node(const char* name) { return _ui_graph_find_node(data->graph, name); }
};
