// The ScrolledLayout's operations: making, deleting, finding and showing
// instances, reconciling Names, adding and removing templates, and
// scrolling an instance into view.
#include "tests/ui/components/containers/scrlayout_fixture.h"

namespace sl = scrlayout;

namespace {

// The whole template row is one Label of 50 by 20 in a one-cell grid. Its height of 20 is the unit
// behind the positions checked below: the third row of a stack starts at 2 * 20 = 40.
const char* const kOpsRow =
    "(Layout Row (Components (Label C)) (Resources (C.Columns 50) (C.Rows 20) (.Layout (Grid (Rows 1) (Cols 1) C))))\n";

// Reads the stored position of each instance in list order. A list numbered without gaps gives 0,
// 1, 2 and so on, so a number left stale by a deletion shows up as a mismatch.
std::vector<int32_t> positions(db_handle layout)
{
    std::vector<int32_t> out;
    for (int32_t i = 0; i < sl::instance_count(layout); ++i)
        out.push_back(_ui_attr_retrieve_int(sl::instance_at(layout, i), sl::ATTR_INSTANCE_POS));
    return out;
}

} // namespace

// Starts each test with one template, Row, and no instances. Offsets and decoration are off, so
// rows stack directly on one another and their y is simply position times 20.
struct ScrolledLayoutOpsTest : ScrolledLayoutTest {
    db_handle layout = DB_HANDLE_ERROR;
    void SetUp() override
    {
        ScrolledLayoutTest::SetUp();
        layout = scrolled("(SubLayout Row)", "(.VisibleRows 3) (.Decorated False) (.UseOffsets False)", kOpsRow);
        // A height of 60 shows exactly three rows of 20; the scrolling test's bar values depend on
        // it.
        show(layout, 100, 60);
    }
};

// Deleting the first of three rows must take its child C.a with it, close the list up and move the
// rest: b and c become positions 0 and 1, and c goes from y 40 to y 20.
TEST_F(ScrolledLayoutOpsTest, AddedInstancesCopyTheTemplateAndDeletingRenumbers)
{
    for (const char* name : {"a", "b", "c"})
        ASSERT_EQ(add_instance(layout, name, "Row"), 0) << printed;
    EXPECT_EQ(names(layout), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(instances(layout), (std::vector<std::string>{"Row.a", "Row.b", "Row.c"}));
    EXPECT_NE(component("C.b"), DB_HANDLE_ERROR);
    // Laid out as they come: stacked in the content width.
    EXPECT_EQ(geometry(component("Row.c")), "0,40,100,20");

    // The operation takes the instance name and the template name apart, while the component
    // itself is found under both joined by a full stop, "Row.a".
    ASSERT_EQ(operate(layout, sl::OP_DEL_INSTANCE, "a", "Row"), 0) << printed;
    EXPECT_EQ(component("Row.a"), DB_HANDLE_ERROR);
    EXPECT_EQ(component("C.a"), DB_HANDLE_ERROR);
    EXPECT_EQ(names(layout), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(positions(layout), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(geometry(component("Row.c")), "0,20,100,20");
    EXPECT_EQ(instance_total(layout), 2);
}

// A refused addition answers -1, prints its reason and leaves the list holding just "a".
TEST_F(ScrolledLayoutOpsTest, RefusedAdditionsLeaveTheListAsItWas)
{
    ASSERT_EQ(add_instance(layout, "a", "Row"), 0) << printed;
    struct Case {
        const char* name;
        const char* template_name;
        const char* report;
    };
    // The first three cases share one report: an empty name, a name with a slash and an empty
    // template name all count as invalid names. A well-formed template name that matches nothing
    // gets a report of its own.
    const Case cases[] = {
        {"", "Row", "Invalid name passed to component"},
        {"x/y", "Row", "Invalid name passed to component"},
        {"b", "", "Invalid name passed to component"},
        {"b", "Nothing", "template does not exist on component"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(add_instance(layout, c.name, c.template_name), -1) << c.name;
        EXPECT_TRUE(reported(c.report)) << printed;
    }
    EXPECT_EQ(names(layout), (std::vector<std::string>{"a"}));
    // Deleting an unknown instance is refused as well, and the report gives the joined name,
    // 'Row.zz'.
    EXPECT_EQ(operate(layout, sl::OP_DEL_INSTANCE, "zz", "Row"), -1);
    EXPECT_TRUE(reported("could not find instance 'Row.zz'")) << printed;
    // Asking for the number of instances with a null result pointer answers -1.
    int32_t* none = nullptr;
    EXPECT_EQ(operate(layout, sl::OP_NUM_INSTANCES, none), -1);
}

// A batch is all or nothing where templates are concerned: the third entry names an unknown
// template, so the two good entries before it must leave neither rows nor children behind.
TEST_F(ScrolledLayoutOpsTest, AFailingBatchLeavesNoCopiesBehind)
{
    const char* names_in[] = {"a", "b", "c"};
    const char* templates[] = {"Row", "Row", "Nothing"};
    // The two arrays run in parallel: entry i of the names is made from entry i of the templates,
    // and the count of 3 covers both.
    EXPECT_EQ(operate(layout, sl::OP_ADD_INSTANCES, 3, names_in, templates), -1);
    EXPECT_TRUE(reported("template does not exist")) << printed;
    EXPECT_EQ(instance_total(layout), 0);
    for (const char* name : {"Row.a", "Row.b", "C.a"})
        EXPECT_EQ(component(name), DB_HANDLE_ERROR) << name;
    // The same names can be had afterwards; an invalid one is only skipped.
    const char* again[] = {"a", "", "b"};
    // Unlike an unknown template, an empty name does not fail the batch: it is reported and the
    // result is still 0. It uses up no position either, so "b", third in the input, becomes
    // position 1.
    const char* rows[] = {"Row", "Row", "Row"};
    EXPECT_EQ(operate(layout, sl::OP_ADD_INSTANCES, 3, again, rows), 0) << printed;
    EXPECT_TRUE(reported("Invalid instance name, ''")) << printed;
    EXPECT_EQ(instances(layout), (std::vector<std::string>{"Row.a", "Row.b"}));
    EXPECT_EQ(positions(layout), (std::vector<int32_t>{0, 1}));
}

// With a, b, c, d the arguments 1, 1 remove b alone, leaving a, c, d renumbered from 0. A second
// argument of -1 then removes everything from index 1 on, leaving a.
TEST_F(ScrolledLayoutOpsTest, RangeDeletionRemovesFromTheIndexToTheEnd)
{
    for (const char* name : {"a", "b", "c", "d"})
        ASSERT_EQ(add_instance(layout, name, "Row"), 0) << printed;
    ASSERT_EQ(operate(layout, sl::OP_DEL_INSTANCE_RANGE, 1, 1), 0) << printed;
    EXPECT_EQ(names(layout), (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_EQ(positions(layout), (std::vector<int32_t>{0, 1, 2}));
    ASSERT_EQ(operate(layout, sl::OP_DEL_INSTANCE_RANGE, 1, -1), 0) << printed;
    EXPECT_EQ(names(layout), (std::vector<std::string>{"a"}));
    for (const char* name : {"Row.c", "Row.d", "C.d"})
        EXPECT_EQ(component(name), DB_HANDLE_ERROR) << name;
    // One instance is left, so index 1 is already past the end and is refused.
    EXPECT_EQ(operate(layout, sl::OP_DEL_INSTANCE_RANGE, 1, 1), -1);
    EXPECT_TRUE(reported("Invalid index value on component")) << printed;
}

// Setting Names compares the new list with the old one: b is in both and is kept, a is gone and is
// deleted, c is new and is made from the template.
TEST_F(ScrolledLayoutOpsTest, NewNamesReuseKeptInstancesAndMakeTheRest)
{
    ASSERT_EQ(set_names(layout, {"a", "b"}), 0) << printed;
    // The handle is held so that the later comparison can tell a kept component from one deleted
    // and made again under the same name.
    const db_handle kept = component("Row.b");
    ASSERT_EQ(set_names(layout, {"b", "c"}), 0) << printed;
    // Counts the places where a text occurs in the captured output, moving on one character after
    // each match.
    const auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = printed.find(text); at != std::string::npos; at = printed.find(text, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("reusing an existing instance <b> of the template"), 1u) << printed;
    EXPECT_EQ(count("creating a new instance <c> of the template"), 1u) << printed;
    // This shorter text matches a creation under whatever name, so a count of 1 together with the
    // line above means that c was made and b was not.
    EXPECT_EQ(count("creating a new instance"), 1u) << printed;
    EXPECT_EQ(component("Row.b"), kept);
    EXPECT_EQ(component("Row.a"), DB_HANDLE_ERROR);
    EXPECT_EQ(instances(layout), (std::vector<std::string>{"Row.b", "Row.c"}));
    EXPECT_EQ(positions(layout), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(geometry(component("Row.c")), "0,20,100,20");
    // An empty list is a valid value and deletes all the instances.
    ASSERT_EQ(set_names(layout, {}), 0) << printed;
    EXPECT_EQ(instance_total(layout), 0);
    EXPECT_EQ(component("Row.b"), DB_HANDLE_ERROR);
}

// These operations take the bare instance name, without its template. The answer is the full
// component name, so "b" gives "Row.b".
TEST_F(ScrolledLayoutOpsTest, InstancesAreFoundShownAndHiddenByName)
{
    for (const char* name : {"a", "b", "c"})
        ASSERT_EQ(add_instance(layout, name, "Row"), 0) << printed;
    const char* found = nullptr;
    ASSERT_EQ(operate(layout, sl::OP_GET_INST_COMP_NAME, "b", &found), 0) << printed;
    EXPECT_STREQ(found, "Row.b");
    EXPECT_EQ(operate(layout, sl::OP_GET_INST_COMP_NAME, "zz", &found), -1);
    EXPECT_TRUE(reported("Couldn't find instance 'zz' in ScrolledLayout")) << printed;
    // A hidden instance takes no room: the later ones move up.
    ASSERT_EQ(operate(layout, sl::OP_SHOW_INSTANCE, "b", 0), 0) << printed;
    // Hiding clears the Visible attribute but keeps the component, which is why showing it again
    // needs no new instance.
    EXPECT_EQ(attr(component("Row.b"), sl::ATTR_VISIBLE), 0);
    EXPECT_EQ(geometry(component("Row.c")), "0,20,100,20");
    ASSERT_EQ(operate(layout, sl::OP_SHOW_INSTANCE, "b", 1), 0) << printed;
    // With b back in the stack, c returns from y 20 to y 40.
    EXPECT_EQ(geometry(component("Row.c")), "0,40,100,20");
    EXPECT_EQ(operate(layout, sl::OP_SHOW_INSTANCE, "zz", 1), -1);
}

// Six rows of 20 make a content 120 high in a view of 60, so the offset runs from 0 to 60. The
// bar's value is offset plus view height and so runs from 60 to 120.
TEST_F(ScrolledLayoutOpsTest, ScrollingBringsAnInstanceAboveTheViewToTheTop)
{
    ASSERT_EQ(set_names(layout, {"a", "b", "c", "d", "e", "f"}), 0) << printed;
    pretend_realized(layout);
    const db_handle vertical = bar_of(layout, sl::BAR_VERTICAL);
    ASSERT_EQ(attr(vertical, sl::ATTR_VISIBLE), 1);
    // The view shows rows d to f (offset 60).
    ASSERT_EQ(_ui_krn_class_modify(vertical, sl::ATTR_INTEGER, db_int_data(120), 1), 0);
    struct Case {
        const char* name;
        int32_t placement;
        int32_t integer; // the bar's value after: offset + view height
    };
    // The cases run in order and each starts from the offset the one before left. Row.b starts at
    // 20, giving 20 + 60 = 80. Centring Row.f, whose middle is at 110, would need offset 110 - 30
    // = 80, which is cut to 60 and gives 120. Row.c ends at 60, so its bottom meets the view's at
    // offset 0, giving 60.
    const Case cases[] = {
        {"Row.e", 0, 120}, // visible: nothing moves
        {"Row.b", 0, 80},  // above: to the top
        {"Row.f", 0, 120}, // below: to the bottom
        {"Row.a", 1, 60},  // to the top, asked
        {"Row.f", 5, 120}, // centred as far as the content allows
        {"Row.c", 9, 60},  // bottom of the view on c's bottom
    };
    for (const Case& c : cases) {
        EXPECT_EQ(operate(layout, sl::OP_SCROLL_TO_COMPONENT, c.name, c.placement), 0) << c.name << printed;
        EXPECT_EQ(attr(vertical, sl::ATTR_INTEGER), c.integer) << c.name << " " << c.placement;
    }
    // Names without a full stop are no instances; unknown ones are refused.
    EXPECT_EQ(operate(layout, sl::OP_SCROLL_TO_COMPONENT, "l", 0), 0);
    EXPECT_EQ(operate(layout, sl::OP_SCROLL_TO_COMPONENT, "Row.zz", 0), -1);
    EXPECT_TRUE(reported("Nonexistant component given 'Row.zz'")) << printed;
}

TEST_F(ScrolledLayoutOpsTest, TemplatesAreAddedAndRemovedByName)
{
    // While templates are in use, a component added by this operation becomes a template and not
    // an instance, so the template count rises from 1 to 2.
    ASSERT_EQ(operate(layout, sl::OP_ADD_COMPONENT, "Other", "Label", 0), 0) << printed;
    EXPECT_EQ(attr(layout, sl::ATTR_TEMPLATE_COUNT), 2);
    // The template is changed before the instance is made, so the 10 read from Other.x shows that
    // the instance took the template's current value.
    ASSERT_EQ(_ui_attr_modify_int(component("Other"), layout_fixture::BOX_ROWS, 10), 0);
    ASSERT_EQ(add_instance(layout, "x", "Other"), 0) << printed;
    EXPECT_EQ(attr(component("Other.x"), 71), 10);
    // An instance name is refused here: this operation deletes templates, and Other.x is merely
    // made from one.
    EXPECT_EQ(operate(layout, sl::OP_DELETE_COMPONENT, "Other.x"), -1);
    EXPECT_TRUE(reported("Component name is not a template")) << printed;
    ASSERT_EQ(operate(layout, sl::OP_DELETE_COMPONENT, "Other"), 0) << printed;
    EXPECT_EQ(attr(layout, sl::ATTR_TEMPLATE_COUNT), 1);
    EXPECT_EQ(component("Other"), DB_HANDLE_ERROR);
    const char* none = nullptr;
    EXPECT_EQ(operate(layout, sl::OP_DELETE_COMPONENT, none), -1);
    EXPECT_TRUE(reported("Component name to delete is NULL")) << printed;
}

// Without templates the components themselves are the instances. The refused MenuPane must not
// leave a component "m" behind, while a Label is accepted and follows a at position 1.
TEST_F(ScrolledLayoutTest, WithoutTemplatesAMenuIsRefusedAndItsKeyDeleted)
{
    const db_handle layout = scrolled("(Label a)", "(.UseTemplates False) (.Decorated False)");
    show(layout, 100, 60);
    EXPECT_EQ(operate(layout, sl::OP_ADD_COMPONENT, "m", "MenuPane", 0), -1);
    EXPECT_EQ(component("m"), DB_HANDLE_ERROR);
    EXPECT_EQ(operate(layout, sl::OP_ADD_COMPONENT, "b", "Label", 0), 0) << printed;
    EXPECT_EQ(names(layout), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(attr(component("b"), sl::ATTR_INSTANCE_POS), 1);
    const char* none = nullptr;
    EXPECT_EQ(operate(layout, sl::OP_ADD_COMPONENT, none, "Label", 0), -1);
    EXPECT_TRUE(reported("New component name is NULL")) << printed;
}

// With offsets in use a row takes 3 above, its height and 5 below, so row n starts at n * step +
// 3. For a height of 20 the step is 28: c starts at 59, and at 31 while b is hidden.
TEST_F(ScrolledLayoutTest, RestackingAfterAHiddenInstanceKeepsTheOffsets)
{
    const char* const spaced_row =
        "(Layout Row (Components (Label C)) (Resources (C.Columns 50) (C.Rows 20) (.AttachLeft True) "
        "(.TopOffset 3) (.BottomOffset 5) (.LeftOffset 0) (.Layout (Grid (Rows 1) (Cols 1) C))))\n";
    // UseOffsets is not turned off here as it is in the other fixture, so the row's top and bottom
    // offsets count.
    const db_handle layout = scrolled("(SubLayout Row)", "(.VisibleRows 3) (.Decorated False)", spaced_row);
    show(layout, 200, 120);
    ASSERT_EQ(set_names(layout, {"a", "b", "c"}), 0) << printed;
    // The height is read back and not taken to be 20, so the expected positions follow whatever
    // the layout gave the row.
    const int32_t height = attr(component("Row.a"), 71);
    const int32_t step = 3 + height + 5;
    EXPECT_EQ(attr(component("Row.c"), 790), 2 * step + 3);
    // Restacked from b on: each instance where a stack from the start puts it.
    ASSERT_EQ(operate(layout, sl::OP_SHOW_INSTANCE, "b", 0), 0) << printed;
    EXPECT_EQ(attr(component("Row.c"), 790), step + 3);
    ASSERT_EQ(operate(layout, sl::OP_SHOW_INSTANCE, "b", 1), 0) << printed;
    // A restack starting at b that dropped the 5 below a or the 3 above b would put b and c a few
    // pixels too high.
    EXPECT_EQ(attr(component("Row.b"), 790), step + 3);
    EXPECT_EQ(attr(component("Row.c"), 790), 2 * step + 3);
}
