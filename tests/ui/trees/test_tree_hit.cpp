// What lies under a point of a Tree at display kind 0: the item of a row
// in either pane, none over the headers, and the display texts of the tree
// pane's header (the Tree's own), a column header and an item.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/trees/tree_fixture.h"
#include "ui/kernel/krn_geometry.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

using namespace tree;

// Asks a Tree with both panes what lies under given points. SetUp builds the items and one column,
// fixes the header height and then stores the pane regions, from which the tests derive their
// points. row_point turns an item into a point on its row, while item_at and take wrap the calls
// that return allocated text and free it after copying.
struct TreeHitTest : UndecoratedTreeTest {
    TreePaneRegions regions{};

    void SetUp() override
    {
        UndecoratedTreeTest::SetUp();
        make("(t.TreeAttributeWindow 1) (t.Label \"Things\") (t.HelpText \"About things\")");
        manage(component("l"));
        const ui_rect area{0, 0, 400, 300};
        ASSERT_EQ(_ui_krn_resize(made, &area), 0);
        ASSERT_EQ(insert("root", nullptr, {ATTR_EXPANDED, 1}), 0) << printed;
        // The list holds integers, so the label travels as the address of its text.
        ASSERT_EQ(insert("a", "root", {ATTR_LABEL, reinterpret_cast<intptr_t>(u"Apple")}), 0) << printed;
        ASSERT_EQ(insert("b", "root"), 0) << printed;
        const char* columns[] = {"c1"};
        ASSERT_EQ(operate(made, OP_INSERT_COLUMNS, nullptr, 1, columns, ATTR_LABEL, u"First", 0), 0) << printed;
        // Without fonts the header row has no height of its own.
        ASSERT_EQ(_ui_attr_modify_int(made, ATTR_LIST_ITEM_HEIGHT, 20), 0);
        // Taken after the header height is set, because the panes begin below the headers and
        // every test point is built on these regions.
        regions = tree_pane_regions(made, nullptr, data);
        ASSERT_GT(regions.tree_header.height, 0);
        ASSERT_GT(regions.attribute.width, 0);
    }
    // The middle of an item's row at x.
    ui_point row_point(const char* name, int32_t x)
    {
        const uiGraphNode* item = node(name);
        // For example, with the pane at 20, the item at 40, no scrolling and a height of 18, y is
        // 20 + 40 - 0 + 9 = 69.
        return {x, regions.tree.y + item->y - data->graph->v_offset + item->height / 2};
    }
    std::string item_at(const ui_point& point)
    {
        char* name = reinterpret_cast<char*>(1);
        EXPECT_EQ(tree_get_item_from_position(made, &point, &name), 0);
        std::string found = name != nullptr ? name : "<none>";
        // The name belongs to the caller, which is why it is copied first and then freed.
        freemem(name);
        return found;
    }
    static std::u16string take(char16_t* text)
    {
        std::u16string copy = text != nullptr ? text : u"<none>";
        freemem(text);
        return copy;
    }
};

TEST_F(TreeHitTest, AnItemIsFoundInEitherPaneAndNoneOverTheHeaders)
{
    const uiGraphNode* a = node("a");
    // The item's x counts from the unscrolled graph; one pixel further in lies on the item itself.
    EXPECT_EQ(item_at(row_point("a", regions.tree.x + a->x - data->graph->h_offset + 1)), "a");
    // In the attribute pane the row alone decides.
    EXPECT_EQ(item_at(row_point("b", regions.attribute.x + 1)), "b");
    EXPECT_EQ(item_at(row_point("b", regions.attribute.x + regions.attribute.width - 1)), "b");
    EXPECT_EQ(item_at({regions.tree_header.x + 2, regions.tree_header.y + 1}), "<none>");
    EXPECT_EQ(item_at({regions.attribute_header.x + 2, regions.attribute_header.y + 1}), "<none>");
    EXPECT_EQ(tree_get_item_from_position(made, nullptr, nullptr), -1);
}

TEST_F(TreeHitTest, TheTreePanesHeaderShowsTheTreesOwnLabelAndHelp)
{
    struct Case {
        ui_point point;
        const char16_t* label;
        const char16_t* help;
    };
    // The column and the item have no help text of their own, and the expected result is an empty
    // text, not a missing one. The Tree's help must not show through there.
    const Case cases[] = {
        {{regions.tree_header.x + 2, regions.tree_header.y + 1}, u"Things", u"About things"},
        {{regions.attribute_header.x + 2, regions.attribute_header.y + 1}, u"First", u""},
        {row_point("a", regions.tree.x + node("a")->x - data->graph->h_offset + 1), u"Apple", u""},
    };
    for (const Case& c : cases) {
        ui_rect rect{};
        char16_t* label = nullptr;
        char16_t* help = nullptr;
        EXPECT_EQ(tree_get_display_text(made, &c.point, &rect, &label, &help), 0) << printed;
        EXPECT_EQ(take(label), c.label);
        EXPECT_EQ(take(help), c.help);
    }
    ui_rect rect{};
    const ui_point header{regions.tree_header.x + 2, regions.tree_header.y + 1};
    // Both texts may be left out; the rectangle is still filled and covers the whole header.
    ASSERT_EQ(tree_get_display_text(made, &header, &rect, nullptr, nullptr), 0);
    EXPECT_EQ(rect.width, regions.tree_header.width);
    EXPECT_EQ(rect.height, regions.tree_header.height);
}

} // namespace
