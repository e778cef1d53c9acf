// The Tab's operations: inserting and deleting items with their parallel
// arrays, moving an item, item modify and inquire, pages added and
// deleted, the obsolete rectangle operation, and a drag over the buttons.
#include <string>
#include <vector>

#include "tests/ui/components/containers/tab_fixture.h"

namespace {

// Operation numbers passed to operate(). What follows them differs by operation: the two inserts
// and ItemModify take attribute and value pairs closed by a 0, while a move takes a name, a
// placement and an existing name.
enum : int32_t {
    TAB_OP_INSERT_ITEM = 2331,
    TAB_OP_INSERT_ITEMS = 2204,
    TAB_OP_DELETE_ITEM = 2341,
    TAB_OP_DELETE_COMPONENT = 2085,
    TAB_OP_MOVE_COMPONENT = 2086,
    TAB_OP_ITEM_MODIFY = 2201,
    TAB_OP_ITEM_INQUIRE = 2202,
    TAB_OP_GET_ITEM_RECT = 2148,
    TAB_OP_DRAG_OVER = 2123,
    TAB_OP_DRAG_LEAVE = 2124,
};

// Each test starts from the same Tab t with items a, b and c, and a is selected because nothing
// has chosen another. The helpers read the parallel arrays back, so a test can check that every
// entry stayed with its item.
struct TabOpsTest : TabTest {
    db_handle t = DB_HANDLE_ERROR;

    // Items a, b, c with their own pages, labels, help texts and colours.
    void SetUp() override
    {
        TabTest::SetUp();
        // Only c is given a colour, so its 5 can be traced when items move; a and b read back as
        // -1.
        t = tab_with({{"a", 60, 40, "(.Label \"A\") (.HelpText \"help a\")"},
                      {"b", 60, 40, "(.Label \"B\") (.HelpText \"help b\")"},
                      {"c", 60, 40, "(.Label \"C\") (.HelpText \"help c\") (.ForegroundColor 5)"}});
        // A fatal failure here keeps the test body from running, so no test operates on an invalid
        // handle.
        ASSERT_NE(t, DB_HANDLE_ERROR);
    }
    // Copies the values out, so a later operation on the Tab cannot change a result already taken.
    // A count of zero or less gives an empty vector and leaves the pointer unread.
    std::vector<int32_t> colours() const
    {
        const int32_t* values = nullptr;
        const int count = _ui_attr_retrieve(t, 451, &values);
        return count > 0 ? std::vector<int32_t>(values, values + count) : std::vector<int32_t>{};
    }
    std::vector<std::u16string> helps() const
    {
        const char16_t* const* values = nullptr;
        const int count = _ui_attr_retrieve(t, 41, &values);
        std::vector<std::u16string> out;
        // A null entry becomes an empty string, which keeps the positions aligned with the item
        // names.
        for (int i = 0; i < count; ++i)
            out.emplace_back(values[i] != nullptr ? values[i] : u"");
        return out;
    }
};

} // namespace

TEST_F(TabOpsTest, InsertingAfterAnUnknownNamePutsTheItemFirstAndBeforeOneLast)
{
    // The final 0 closes an empty attribute list.
    ASSERT_EQ(operate(t, TAB_OP_INSERT_ITEM, "nothing", "x", 0), 0) << printed;
    EXPECT_EQ(names(t, 67), (std::vector<std::string>{"x", "a", "b", "c"}));
    // Without VisibleNames the item names its own page, which x lacks.
    EXPECT_TRUE(names(t, 394).empty());
    EXPECT_EQ(labels(t), (std::vector<std::u16string>{u"", u"A", u"B", u"C"}));
    // The pair 24, 0 turns the insertion from after to before, so the same unknown name now puts
    // the item at the end.
    ASSERT_EQ(operate(t, TAB_OP_INSERT_ITEM, "nothing", "y", 24, 0, 0), 0) << printed;
    EXPECT_EQ(names(t, 67), (std::vector<std::string>{"x", "a", "b", "c", "y"}));
    // Neither insert passed a colour, yet the array has grown from three entries to five along
    // with the names.
    EXPECT_EQ(colours().size(), 5u);
}

TEST_F(TabOpsTest, AnArrayOfTheWrongCountInsertsNothing)
{
    const char* fresh[] = {"x", "y"};
    const char16_t* three[] = {u"1", u"2", u"3"};
    // Two names come with three labels under attribute 68. The whole operation is refused, and the
    // unchanged names below show that not even the first item went in.
    EXPECT_EQ(operate(t, TAB_OP_INSERT_ITEMS, "a", 2, fresh, 68, 3, three, 0), -1);
    EXPECT_TRUE(reported("Number of: Labels, does not match number of: Names, for Tab: t@D")) << printed;
    EXPECT_EQ(names(t, 67), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(operate(t, TAB_OP_INSERT_ITEM, "a", "b", 0), -1);
    EXPECT_TRUE(reported("already contains \"b\" modifying Tab: t@D")) << printed;
}

TEST_F(TabOpsTest, MovingAnItemCarriesItsEntriesAlong)
{
    // Placement 1 means after: a, b, c becomes b, c, a.
    ASSERT_EQ(operate(t, TAB_OP_MOVE_COMPONENT, "a", 1, "c"), 0) << printed;
    EXPECT_EQ(names(t, 67), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(labels(t), (std::vector<std::u16string>{u"B", u"C", u"A"}));
    EXPECT_EQ(helps(), (std::vector<std::u16string>{u"help b", u"help c", u"help a"}));
    // The 5 moves from index 2 to index 1 together with c.
    EXPECT_EQ(colours(), (std::vector<int32_t>{-1, 5, -1}));
    struct refusal {
        const char* name;
        int32_t placement;
        const char* existing;
        const char* report;
    };
    // Each row has one bad argument. A refused move changes nothing, so the rows do not depend on
    // their order.
    const refusal refusals[] = {
        {nullptr, 1, "a", "Tab MoveComponent: Component name is NULL"},
        {"zz", 1, "a", "Tab MoveComponent: Could not find component named <zz>"},
        {"a", 2, "b", "Tab MoveComponent: Component must be moved before (0) or after (1) an existing component"},
        {"a", 0, "a", "Tab MoveComponent: Cannot move component <a> onto itself"},
    };
    for (const refusal& r : refusals) {
        EXPECT_EQ(operate(t, TAB_OP_MOVE_COMPONENT, r.name, r.placement, r.existing), -1) << r.report;
        EXPECT_TRUE(reported(r.report)) << printed;
    }
}

TEST_F(TabOpsTest, DeletingTheSelectedItemSelectsTheFirstRemaining)
{
    ASSERT_EQ(operate(t, TAB_OP_DELETE_ITEM, "a"), 0) << printed;
    EXPECT_EQ(names(t, 67), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(names(t, 72), (std::vector<std::string>{"b"}));
    // Deleting an item takes away its button entry only; the page component a still exists.
    EXPECT_NE(component("a"), DB_HANDLE_ERROR);
    EXPECT_EQ(operate(t, TAB_OP_DELETE_ITEM, "zz"), -1);
}

TEST_F(TabOpsTest, DeletingAPageRemovesEveryItemShowingIt)
{
    // The item "again" shows page b, so two items share one page. The temporary vector lives until
    // the full call ends, which keeps its data() pointer valid.
    ASSERT_EQ(operate(t, TAB_OP_INSERT_ITEM, "c", "again", 394, 1, std::vector<const char*>{"b"}.data(), 0), 0)
        << printed;
    ASSERT_EQ(names(t, 394), (std::vector<std::string>{"a", "b", "c", "b"}));
    ASSERT_EQ(operate(t, TAB_OP_DELETE_COMPONENT, "b"), 0) << printed;
    EXPECT_EQ(names(t, 67), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(labels(t), (std::vector<std::u16string>{u"A", u"C"}));
    EXPECT_EQ(component("b"), DB_HANDLE_ERROR);
}

TEST_F(TabOpsTest, SelectedFalseOnTheSelectionFailsAndTrueSwitches)
{
    // An item is deselected only by selecting another, so clearing 516 on the selected a fails. On
    // b, which is not selected by then, the same request has nothing to do and succeeds.
    EXPECT_EQ(operate(t, TAB_OP_ITEM_MODIFY, "a", 516, 0, 0), -1);
    ASSERT_EQ(operate(t, TAB_OP_ITEM_MODIFY, "c", 516, 1, 0), 0) << printed;
    EXPECT_EQ(selected_item(t), 2);
    EXPECT_EQ(operate(t, TAB_OP_ITEM_MODIFY, "b", 516, 0, 0), 0);
}

TEST_F(TabOpsTest, AnItemMadeInsensitiveLeavesTheOthersSelectable)
{
    ASSERT_EQ(operate(t, TAB_OP_ITEM_MODIFY, "a", 5, 0, 0), 0) << printed;
    EXPECT_EQ(names(t, 73), (std::vector<std::string>{"b", "c"}));
    // The selection was on a and moves to the first item that can still be selected.
    EXPECT_EQ(names(t, 72), (std::vector<std::string>{"b"}));
    int32_t sensitive = -1;
    ASSERT_EQ(operate(t, TAB_OP_ITEM_INQUIRE, "a", 5, &sensitive, 0), 0);
    EXPECT_EQ(sensitive, 0);
}

TEST_F(TabOpsTest, AnUnknownItemIsReportedAndAnsweredWithZero)
{
    int32_t index = -1;
    // The return value is 0 here just as for a successful inquiry, so only the report tells the
    // two apart. An attribute that cannot be inquired returns -1 instead.
    EXPECT_EQ(operate(t, TAB_OP_ITEM_INQUIRE, "zz", 554, &index, 0), 0);
    EXPECT_TRUE(reported("Tab: t@D does not contain an item named zz")) << printed;
    ASSERT_EQ(operate(t, TAB_OP_ITEM_INQUIRE, "c", 554, &index, 0), 0);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(operate(t, TAB_OP_ITEM_INQUIRE, "c", 208, &index, 0), -1);
    EXPECT_TRUE(reported("Tab ItemInquire: Cannot inquire")) << printed;
}

TEST_F(TabOpsTest, TheObsoleteRectangleOperationStillAnswers)
{
    manage(component("l"));
    place(component("l"), 60, 40);
    // Starting at -1 shows that the operation really wrote the width of 0 expected below.
    ui_rect rect{-1, -1, -1, -1};
    EXPECT_EQ(operate(t, TAB_OP_GET_ITEM_RECT, "b", &rect), 0);
    EXPECT_TRUE(reported("Tab UI_get_item_rect_Op is obsolete - use UI_item_inquire_Op")) << printed;
    // An undecorated Tab has no buttons: the rectangle is empty.
    EXPECT_EQ(rect.width, 0);
    EXPECT_EQ(operate(t, TAB_OP_GET_ITEM_RECT, "zz", &rect), -1);
}

TEST_F(TabOpsTest, ADragRestingOverTheButtonsSwitchesOncePerEntry)
{
    strip_of(t, {50, 50, 50});
    const ui_rect b = tab::button_rect(t, 1);
    // An empty rectangle would leave no point inside the button for the drag to rest on.
    ASSERT_GT(b.width, 0);
    int32_t accept = -1;
    ASSERT_EQ(operate(t, TAB_OP_DRAG_OVER, b.x + 1, b.y + 1, &accept), 0);
    EXPECT_EQ(accept, 1);
    EXPECT_EQ(names(t, 72), (std::vector<std::string>{"b"}));
    // Back over a: no second switch until the drag leaves the Tab.
    const ui_rect a = tab::button_rect(t, 0);
    ASSERT_EQ(operate(t, TAB_OP_DRAG_OVER, a.x + 1, a.y + 1, &accept), 0);
    EXPECT_EQ(names(t, 72), (std::vector<std::string>{"b"}));
    ASSERT_EQ(operate(t, TAB_OP_DRAG_LEAVE, 0, 0), 0);
    // The same point that had no effect before the leave now switches to a, so it is the leave
    // that allows a new switch.
    ASSERT_EQ(operate(t, TAB_OP_DRAG_OVER, a.x + 1, a.y + 1, &accept), 0);
    EXPECT_EQ(names(t, 72), (std::vector<std::string>{"a"}));
}
