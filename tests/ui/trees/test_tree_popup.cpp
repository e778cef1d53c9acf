// The Tree's popup menus at display kind 0: the menu a right press names
// for the popup that follows it (the item's in the pressed row, else the
// column's under the pointer, else the Tree's own) and the popup menu key
// over the current item.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/ui/trees/tree_fixture.h"
#include "ui/components/menus/menu_pane.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_actions.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_popup.h"
#include "ui/platform/plat_input_codes.h"
#include "ui/style/style.h"
#include "ui/trees/internal/graph_internal.h"

namespace {

using namespace tree;

// Ctrl+F10, the accelerator of the menu "n" (the others keep the class's).
constexpr uint32_t CTRL_F10 = (static_cast<uint32_t>(UI_KEY_F10) << 16) | UI_KEY_CTRL;

// The Tree "t" with an attribute window and the column "c", in a dialog
// that also holds the menu panes "m", "n" and "o"; items "plain" (no menu),
// "menu" (menu "m") and "keyed" (menu "n", whose accelerator is
// Ctrl+F10), each a row of the Tree's height.
struct TreePopupTest : UndecoratedTreeTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        UndecoratedTreeTest::install_kinds(containers, buttons);
        buttons.menu_get_methods = _ui_menu_get_methods;
    }
    void SetUp() override
    {
        UndecoratedTreeTest::SetUp();
        const std::string text =
            "(Dialog PDlg (Components (SubLayout l) (Menu m) (Menu n) (Menu o)) (Resources (.Layout (Grid (Rows 1) "
            "(Cols 1) l))))\n(Layout l (Components (Tree t)) (Resources (t.Decorated 0) (t.TreeAttributeWindow 1) "
            "(t.TreeColumnsNames \"c\") (t.SelectionPolicy 1) (.Layout (Grid (Rows 0) (Cols 0) t))))\n"
            "(MenuPane m (Components) (Resources))\n(MenuPane n (Components) (Resources))\n"
            "(MenuPane o (Components) (Resources))\n";
        testing::internal::CaptureStderr();
        (void)_ui_mgr_create_device_from_string("P", "PDlg", text.c_str());
        printed = testing::internal::GetCapturedStderr();
        made = component("t", "P");
        ASSERT_NE(made, DB_HANDLE_ERROR) << printed;
        data = data_of(made);
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(_ui_attr_modify_int(menu("n"), comp::ATTR_ACCELERATOR_CODE, static_cast<int32_t>(CTRL_F10)), 0);
        const ui_rect area{0, 0, 400, 300};
        ASSERT_EQ(tree_resize(made, &area), 0);
        ASSERT_EQ(insert("root", nullptr, {ATTR_EXPANDED, 1}), 0) << printed;
        ASSERT_EQ(insert("plain", "root"), 0) << printed;
        ASSERT_EQ(insert("menu", "root", {ATTR_POPUP_MENU, reinterpret_cast<intptr_t>("m")}), 0) << printed;
        ASSERT_EQ(insert("keyed", "root", {ATTR_POPUP_MENU, reinterpret_cast<intptr_t>("n")}), 0) << printed;
        const intptr_t column_menu[] = {ATTR_POPUP_MENU, reinterpret_cast<intptr_t>("o"), 0};
        ASSERT_EQ(captured([&] { return tree_column_modify(made, "c", column_menu); }), 0) << printed;
        (void)_ui_krn_set_popup_menu_name(nullptr);
    }
    void TearDown() override
    {
        (void)_ui_krn_set_popup_menu_name(nullptr);
        UndecoratedTreeTest::TearDown();
    }
    db_handle menu(const char* name) { return component(name, "P"); }
    // A content point in the row of the item, or below every row.
    ui_point in_row(const char* item, int32_t x)
    {
        const uiGraphNode* found = item != nullptr ? node(item) : nullptr;
        int32_t below = 0;
        for (const uiGraphNode* n : {node("root"), node("plain"), node("menu"), node("keyed")})
            below = std::max(below, n->y + n->height);
        return {x, found != nullptr ? found->y + found->height / 2 : below + 50};
    }
};

// What a right press names for the popup, by pane and row: the item's
// menu wherever the row is hit, none for an item without one (the Tree's
// own follows), the column's below the items in the attribute window, and
// none there in the tree pane, whose column has no menu.
TEST_F(TreePopupTest, ARightPressNamesTheMenuOfItsItemElseOfItsColumn)
{
    struct Case {
        const char* what;
        int32_t pane;
        const char* item;
        const char* named; // nullptr: none
    };
    const Case cases[] = {
        {"item with a menu, tree pane", 0, "menu", "m"},
        {"item with a menu, attribute window", 1, "menu", "m"},
        {"item without a menu", 0, "plain", nullptr},
        {"no item, over the column", 1, nullptr, "o"},
        {"no item, tree pane", 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const db_handle chosen = tree_right_press_menu(data, c.pane, in_row(c.item, 5));
        EXPECT_EQ(chosen, c.named != nullptr ? menu(c.named) : DB_HANDLE_ERROR) << c.what;
        tree_name_popup_menu(chosen);
        const char* pending = _ui_krn_set_popup_menu_name(nullptr);
        EXPECT_EQ(std::string(pending != nullptr ? pending : "<none>"), c.named != nullptr ? c.named : "<none>")
            << c.what;
    }
}

// A menu pane that went away is forgotten by the item and the column that
// named it, and a right press then names nothing.
TEST_F(TreePopupTest, AMenuThatWentAwayIsForgotten)
{
    ASSERT_EQ(_ui_krn_destroy_sub_tree(menu("m")), 0);
    ASSERT_EQ(_ui_krn_destroy_sub_tree(menu("o")), 0);
    EXPECT_EQ(tree_right_press_menu(data, 0, in_row("menu", 5)), DB_HANDLE_ERROR);
    EXPECT_EQ(node("menu")->popup_menu, UI_GRAPH_NO_HANDLE);
    EXPECT_EQ(tree_right_press_menu(data, 1, in_row(nullptr, 5)), DB_HANDLE_ERROR);
    tree_name_popup_menu(DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_krn_set_popup_menu_name(nullptr), nullptr);
}

// The Menu key is the popup key over any item; a menu's accelerator only
// over an item whose menu has it.
TEST_F(TreePopupTest, TheMenuKeyOrTheItemMenusAcceleratorIsThePopupKey)
{
    struct Case {
        const char* current;
        uint32_t key;
        bool popup;
    };
    const Case cases[] = {
        {"plain", static_cast<uint32_t>(UI_KEY_MENU) << 16, true},
        {"keyed", static_cast<uint32_t>(UI_KEY_MENU) << 16, true},
        {"keyed", CTRL_F10, true},
        {"menu", CTRL_F10, false},
        {"plain", CTRL_F10, false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(_ui_graph_set_current_node(data->graph, node(c.current), 0, 0), 1);
        EXPECT_EQ(tree_popup_menu_key(data, c.key) == 1, c.popup) << c.current << " " << std::hex << c.key;
    }
}

} // namespace

namespace {

// The column headers under the pointer: the column c gets the menu "m" as
// its drop-down menu.
struct TreeHeaderMenuTest : TreePopupTest {
    void SetUp() override
    {
        TreePopupTest::SetUp();
        const intptr_t list[] = {ATTR_CHILD_MENU, reinterpret_cast<intptr_t>("m"), 0};
        ASSERT_EQ(captured([&] { return tree_column_modify(made, "c", list); }), 0) << printed;
        column = find_column(data, "c");
        ASSERT_NE(column, nullptr);
        TreeColumnDesc wide{};
        wide.name = "c";
        wide.action = CDESC_MODIFY;
        wide.mask = CDESC_PIXELS;
        wide.width = 80;
        ASSERT_EQ(_ui_tree_col_modify(data, &wide), 1);
        // A style that sizes the drop-down part.
        _ui_style_start();
        static int loaded = 0;
        const std::string name = "thm" + std::to_string(++loaded);
        const int32_t style = captured(
            [&] { return _ui_style_load(name.c_str(), 0, 0, "[HeaderHorzSplitVertButton]\nSize = 12, 12\n"); });
        ASSERT_GT(style, 0) << printed;
        data->graph->style_id = style;
        right = column_left(data, column) - data->attr_offset + column->pixels;
    }
    TreeColumn* column = nullptr;
    int32_t right = 0; // c's right edge in the attribute window's header
};

TEST_F(TreeHeaderMenuTest, TheDropDownPartIsHotOnlyUnderThePointerOfAColumnWithAMenu)
{
    const int32_t split = tree_header_split_width(data);
    ASSERT_GT(split, 0) << "the style sizes the drop-down part";
    ASSERT_LT(split, column->pixels);
    struct Case {
        int32_t pane;
        int32_t x;
        bool hot;
        const char* hover; // the column under the pointer
    };
    const Case cases[] = {
        {1, right - 1, true, "c"},
        {1, right - split, true, "c"},
        {1, right - split - 1, false, "c"},
        {1, 1, false, "c"},
        // The tree column has no menu.
        {0, data->tree_width - 1, false, TREE_COLUMN_NAME},
    };
    for (const Case& c : cases) {
        (void)tree_header_hover(data, c.pane, c.x);
        EXPECT_EQ((column->flags & COLUMN_MENU_HOT) != 0, c.hot) << c.pane << " " << c.x;
        ASSERT_NE(data->pointer_column, nullptr);
        EXPECT_STREQ(data->pointer_column->name, c.hover) << c.x;
        EXPECT_EQ(data->pointer_item, nullptr);
    }
    (void)tree_header_hover(data, 1, right - 1);
    tree_header_leave(data);
    EXPECT_EQ(column->flags & COLUMN_MENU_HOT, 0u);
    EXPECT_EQ(data->pointer_column, nullptr) << "no hover column once the pointer left";
}

TEST_F(TreeHeaderMenuTest, APressOnTheDropDownPartOpensTheMenuUntilItsClose)
{
    ASSERT_EQ(_ui_attr_modify_int(made, ATTR_COLUMN_SELECTION_POLICY, 1), 0);
    ui_rect rect{};
    EXPECT_EQ(operate(made, 2088, &rect), -1) << "no column menu open";
    EXPECT_EQ(captured([&] { return tree_header_press(data, 1, right - 1, 0); }), 0) << printed;
    EXPECT_NE(column->flags & COLUMN_MENU_OPEN, 0u) << printed;
    const int32_t* selected = nullptr;
    EXPECT_EQ(comp::ints_of(made, ATTR_SELECTED_COLUMNS, &selected), 0) << "the menu, not the column's selection";
    EXPECT_EQ(operate(made, 2088, &rect), 0);
    EXPECT_EQ(operate(made, 2088, nullptr), 0);
    // The menu's Close ends it: the marks and the hover go.
    ASSERT_EQ(captured([&] { return _ui_krn_fire_action_flag(menu("m"), UI_ACTION_CLOSE, 1); }), 0) << printed;
    EXPECT_EQ(column->flags & (COLUMN_MENU_OPEN | COLUMN_PRESSED), 0u) << printed;
    EXPECT_EQ(data->pointer_column, nullptr);
    EXPECT_EQ(operate(made, 2088, &rect), -1);
    // Off the drop-down part the press selects the column.
    EXPECT_EQ(captured([&] { return tree_header_press(data, 1, 1, 0); }), 0) << printed;
    EXPECT_EQ(column->flags & COLUMN_MENU_OPEN, 0u);
    ASSERT_EQ(comp::ints_of(made, ATTR_SELECTED_COLUMNS, &selected), 1);
    EXPECT_EQ(selected[0], column_number(data, column));
}

TEST_F(TreeHeaderMenuTest, AMenuThatWentAwayOpensNothingAndIsForgotten)
{
    ASSERT_EQ(_ui_krn_destroy_sub_tree(menu("m")), 0);
    (void)tree_header_hover(data, 1, right - 1);
    EXPECT_EQ(column->flags & COLUMN_MENU_HOT, 0u);
    EXPECT_EQ(column->child_menu, DB_HANDLE_ERROR);
    EXPECT_EQ(tree_open_column_menu(data, column), 0);
    EXPECT_EQ(column->flags & COLUMN_MENU_OPEN, 0u);
}

// The press names the menu and fires nothing itself: RButtonArm comes
// when the menu opens.
TEST_F(TreeHeaderMenuTest, ARightPressOnAHeaderNamesTheColumnsMenuAndLeavesRButtonArmToItsOpening)
{
    std::vector<int32_t> heard;
    ui_tree_graph_services recording = tree_graph_services();
    static std::vector<int32_t>* into = nullptr;
    into = &heard;
    recording.fire_action = [](uiGraphTop* graph, int32_t code) {
        into->push_back(code);
        return tree_fire_action(graph, code);
    };
    _ui_graph_set_tree_services(&recording);
    struct Case {
        int32_t pane;
        int32_t x;
        const char* named;
    };
    for (const Case& c : {Case{1, 1, "o"}, Case{0, 1, nullptr}}) {
        heard.clear();
        (void)captured([&] { return tree_header_right_press(data, c.pane, c.x, 0); });
        const char* pending = _ui_krn_set_popup_menu_name(nullptr);
        EXPECT_EQ(std::string(pending != nullptr ? pending : "<none>"), c.named != nullptr ? c.named : "<none>")
            << c.pane;
        EXPECT_EQ(heard, std::vector<int32_t>{}) << c.pane << printed;
    }
    _ui_graph_set_tree_services(&tree_graph_services());
}

} // namespace
