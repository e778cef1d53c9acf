// The Tree's class record: the defaults a new Tree reads, its trail
// actions in mask order, the array dependencies of the resource columns,
// the automatic dependents the kernel fills, and the attributes only the
// Tree itself may set.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/ui/trees/tree_fixture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_trail_actions.h"

namespace {

using namespace tree;

TEST_F(TreeTest, ANewTreeReadsTheTreesOwnDefaults)
{
    const db_handle made = make_tree("");
    ASSERT_NE(made, DB_HANDLE_ERROR);
    struct Case {
        int32_t attribute;
        int32_t want;
    };
    // The Tree is made with no resources of its own, so each value read here is a default.
    const Case cases[] = {
        {ATTR_TREE_LINK_STYLE, 2}, {ATTR_TREE_CHILD_INDENT, 3}, {ATTR_TREE_CHILD_ORDER, 1},
        {ATTR_TREE_INITIAL_SASH_PERCENT, 50}, {ATTR_SELECTION_POLICY, 1}, {ATTR_ROWS, 8},
        {ATTR_COLUMNS, 4}, {ATTR_LABEL_ALIGNMENT, 2}, {ATTR_SCROLL_BAR_POSITION, 9},
        {ATTR_ALTERNATE_COLOR, 255}, {ATTR_RESIZABLE_COLS, 1}, {ATTR_TOKEN_START, '<'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(attr(made, c.attribute), c.want) << _ui_krn_attr_name(made, c.attribute);
    EXPECT_STREQ(comp::text_or_null(made, ATTR_UNSELECTED_IMAGE), "UI CheckButton unsel image");
    EXPECT_NE(data_of(made), nullptr) << "set-up makes the Tree record" << printed;
    // Even without named columns there is one, the tree column.
    EXPECT_EQ(columns(made), "Default");
}

TEST_F(TreeTest, TrailActionsRunFromFocusInToRButtonArm)
{
    const db_handle made = make_tree("");
    ASSERT_NE(made, DB_HANDLE_ERROR);
    struct Case {
        int32_t action;
        int32_t bit;
    };
    const Case cases[] = {{UI_ACTION_FOCUS_IN, 0}, {UI_ACTION_SELECT, 2}, {UI_ACTION_COLUMN_SELECT, 8},
                          {UI_ACTION_KEY, 13}, {UI_ACTION_R_BUTTON_ARM, 15}};
    // The attribute whose value is a mask with one bit for each trail action.
    constexpr int32_t trail_action_list = 782;
    // Taken with the output of all the tested actions still on; each row compares with it.
    const auto all = static_cast<uint32_t>(attr(made, trail_action_list));
    for (const Case& c : cases) {
        ASSERT_EQ(_ui_krn_set_trail_output(made, c.action, 0), 0) << c.action;
        // The exclusive or leaves just the bits that changed. Switching off Select, bit 2, must
        // give 1 << 2 = 4 and nothing else.
        EXPECT_EQ(all ^ static_cast<uint32_t>(attr(made, trail_action_list)), 1u << c.bit) << c.action;
        // Switched on again, so that the next row differs from the full mask by its own bit alone.
        ASSERT_EQ(_ui_krn_set_trail_output(made, c.action, 1), 0);
    }
}

TEST_F(TreeTest, ColumnNamesAreTheMasterOfTheirTitlesWidthsAndJustifications)
{
    const db_handle made = make_tree("(t.TreeAttributeWindow 1) (t.TreeColumnsNames \"a\" \"b\" \"c\")");
    ASSERT_NE(made, DB_HANDLE_ERROR);
    struct Case {
        int32_t dependent;
        int32_t master;
        int32_t automatic;
    };
    // The prefixes depend on the node type names like the expanded images do, but are not filled
    // automatically; that is the difference the last column records.
    const Case cases[] = {
        {ATTR_TREE_COLUMNS_TITLES, ATTR_TREE_COLUMNS_NAMES, 1},
        {ATTR_TREE_COLUMNS_WIDTHS, ATTR_TREE_COLUMNS_NAMES, 1},
        {ATTR_TREE_COLUMNS_JUSTS, ATTR_TREE_COLUMNS_NAMES, 1},
        {ATTR_TREE_NODE_TYPE_EXPANDED_IMAGES, ATTR_TREE_NODE_TYPE_NAMES, 1},
        {ATTR_TREE_NODE_TYPE_PREFIXS, ATTR_TREE_NODE_TYPE_NAMES, 0},
    };
    for (const Case& c : cases) {
        // Neither 0 nor 1, so a call that leaves it unset fails the check.
        int32_t automatic = -1;
        EXPECT_EQ(_ui_krn_get_attr_master(made, c.dependent, &automatic), c.master) << c.dependent;
        EXPECT_EQ(automatic, c.automatic) << c.dependent;
    }
    // A dependent of another length than its three names is refused.
    const int32_t widths[] = {4, 5};
    testing::internal::CaptureStderr();
    // Two widths against three names: the whole array is refused and the columns stay as they
    // were.
    EXPECT_EQ(_ui_krn_attr_modify(made, ATTR_TREE_COLUMNS_WIDTHS, widths, 2, nullptr, 0), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Array count mismatch"), std::string::npos);
    EXPECT_EQ(columns(made), "Default a b c");
}

TEST_F(TreeTest, NamedColumnsGiveTheirAutomaticDependentsAsManyEmptyElements)
{
    const db_handle made = make_tree("(t.TreeAttributeWindow 1) (t.TreeColumnsNames \"a\" \"b\" \"c\") "
                                     "(t.TreeNodeTypeNames \"n\")");
    ASSERT_NE(made, DB_HANDLE_ERROR);
    struct Case {
        int32_t attribute;
        int32_t count;
    };
    // Three column names give three titles, widths and justifications; one node type name gives
    // one image of each kind. The prefixes stay without elements because their dependency is not
    // automatic.
    const Case cases[] = {{ATTR_TREE_COLUMNS_TITLES, 3},
                          {ATTR_TREE_COLUMNS_WIDTHS, 3},
                          {ATTR_TREE_COLUMNS_JUSTS, 3},
                          {ATTR_TREE_NODE_TYPE_EXPANDED_IMAGES, 1},
                          {ATTR_TREE_NODE_TYPE_COLLAPSED_IMAGES, 1},
                          {ATTR_TREE_NODE_TYPE_PREFIXS, 0}}; // not automatic
    // A count below zero is read as no elements.
    for (const Case& c : cases)
        EXPECT_EQ(std::max(_ui_attr_count(made, c.attribute), 0), c.count) << c.attribute;
    // The elements are empty texts, never missing ones.
    const void* titles = nullptr;
    ASSERT_EQ(comp::array_of(made, ATTR_TREE_COLUMNS_TITLES, &titles), 3);
    // Each element is tested for null before a string is made from it, since building one from a
    // null pointer is undefined.
    for (int i = 0; i < 3; ++i) {
        const char16_t* title = static_cast<const char16_t* const*>(titles)[i];
        ASSERT_NE(title, nullptr) << i;
        EXPECT_EQ(std::u16string(title), u"") << i;
    }
    const void* widths = nullptr;
    ASSERT_EQ(comp::array_of(made, ATTR_TREE_COLUMNS_WIDTHS, &widths), 3);
    // For a number the empty element is 0.
    EXPECT_EQ(static_cast<const int32_t*>(widths)[1], 0);
    const void* images = nullptr;
    ASSERT_EQ(comp::array_of(made, ATTR_TREE_NODE_TYPE_EXPANDED_IMAGES, &images), 1);
    const char* image = static_cast<const char* const*>(images)[0];
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::string(image), "");
    // Titles the resource gives are its own.
    const db_handle titled = make_tree("(t.TreeAttributeWindow 1) (t.TreeColumnsNames \"a\" \"b\") "
                                       "(t.TreeColumnsTitles \"A\" \"B\")",
                                       "E");
    // Given titles are kept and not overwritten by the automatic filling.
    ASSERT_EQ(comp::array_of(titled, ATTR_TREE_COLUMNS_TITLES, &titles), 2);
    EXPECT_EQ(std::u16string(static_cast<const char16_t* const*>(titles)[1]), u"B");
}

TEST_F(TreeTest, AnApplicationCannotSetTheColumnWidthsOrTheSelectedColumns)
{
    const db_handle made = make_tree("");
    ASSERT_NE(made, DB_HANDLE_ERROR);
    const int32_t widths[] = {4};
    // The call passes a count of 1 and the array, so the refusal comes from the attribute and not
    // from the form of the value.
    for (int32_t attribute : {ATTR_TREE_COLUMNS_WIDTHS, ATTR_SELECTED_COLUMNS}) {
        testing::internal::CaptureStderr();
        const int result = _ui_krn_modify(made, attribute, 1, widths);
        printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, -1) << attribute;
        // The refused call must leave nothing behind, not even an array of the right length.
        EXPECT_EQ(_ui_attr_count(made, attribute), 0) << attribute;
    }
    // An application attribute goes through.
    EXPECT_EQ(_ui_krn_modify(made, ATTR_TREE_COLOR_STRIP, 1), 0) << printed;
}

} // namespace
