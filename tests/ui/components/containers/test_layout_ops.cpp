// The Layout's operations on layouts made from resource texts: sub-grids
// and grid sizes, cell inquiries, placing and unplacing children, moving a
// component in, and the font once managed.
#include "tests/ui/components/containers/layout_fixture.h"

using namespace layout;

namespace {

// Cells fill in reading order: a and b share the first row, and c, one row high and two columns
// wide, takes the second. The last two rows stay empty, which the inquiries below rely on.
const char* const FOUR_BY_TWO = "(.Layout (Grid (Rows 0 0 0 0) (Cols 0 0) a b (Size 1 2) c))";

} // namespace

// The operations count rows and columns from 0, so column 1 is the second one and the layout's
// grid grows from 1x1 to two columns by one row. The new sub-grid, though empty, answers 1x1. The
// attribute list ends with a 0. An unknown sub-grid, a null name and an unknown class are each
// refused with -1 and a line of their own.
TEST_F(LayoutTest, ASubGridAddedByNameAnswersItsOwnSize)
{
    build("(Label a)", "(a.Columns 10) (a.Rows 5) (.Layout (Grid (Rows 0) (Cols 0) a))");
    const db_handle l = component("l");
    EXPECT_EQ(operate(l, OP_ADD_COMPONENT, "SubGrid", "SubGrid", ATTR_GRID_ROW, 0, ATTR_GRID_COL, 1, 0), 0) << printed;
    int32_t columns = -1;
    int32_t rows = -1;
    EXPECT_EQ(operate(l, OP_GET_GRID_SIZE, nullptr, &columns, &rows), 0);
    EXPECT_EQ(columns, 2);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(operate(l, OP_GET_GRID_SIZE, "SubGrid", &columns, &rows), 0) << printed;
    EXPECT_EQ(columns, 1);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(operate(l, OP_GET_GRID_SIZE, "elsewhere", &columns, &rows), -1);
    EXPECT_TRUE(reported("Layout GetGridSize: sub-grid 'elsewhere' not found")) << printed;
    EXPECT_EQ(operate(l, OP_ADD_COMPONENT, nullptr, "Label", 0), -1);
    EXPECT_TRUE(reported("Layout AddComponent: New component name is NULL")) << printed;
    EXPECT_EQ(operate(l, OP_ADD_COMPONENT, "x", "NoSuchClass", 0), -1);
    EXPECT_TRUE(reported("Layout AddComponent: New component class is NULL")) << printed;
}

TEST_F(LayoutTest, GridSizeAndInquiriesByCell)
{
    build("(Label a) (Label b) (Label c)",
          std::string("(a.Columns 10) (a.Rows 5) (b.Columns 20) (b.Rows 5) (c.Columns 4) (c.Rows 5) ") + FOUR_BY_TWO);
    const db_handle l = component("l");
    int32_t columns = -1;
    int32_t rows = -1;
    EXPECT_EQ(operate(l, OP_GET_GRID_SIZE, nullptr, &columns, &rows), 0);
    EXPECT_EQ(columns, 2);
    EXPECT_EQ(rows, 4);
    manage(l);
    place(l, 30, 20);
    char* name = nullptr;
    int32_t span = 0;
    // The inquiry takes the column before the row, both from 0, so 0, 1 is the second row, where c
    // sits. A null sub-grid name means the layout's own grid, and pairs of attribute and pointer
    // follow up to the closing 0.
    ui_rect rect = {};
    EXPECT_EQ(operate(l, OP_GRID_INQUIRE, nullptr, 0, 1, ATTR_NAME, &name, ATTR_GRID_HORZ_CELLS, &span, ATTR_RECTANGLE,
                      &rect, 0),
              0)
        << printed;
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "c");
    // The name is handed over as a copy that the caller has to free.
    freemem(name);
    EXPECT_EQ(span, 2);
    EXPECT_EQ(rect.x, 0);
    EXPECT_EQ(rect.y, 5);
    // The rectangle is that of the cells, not of the child: c is just 4 wide, but the two columns
    // it spans are 10 + 20 = 30.
    EXPECT_EQ(rect.width, 30);
    // Starting from 0 shows that the -1 below is written by the call. An empty cell inside the
    // grid is no error: the result is 0 and the class is -1. Row 4 lies past the last of the four
    // rows, 0 to 3, and fails.
    int32_t class_id = 0;
    EXPECT_EQ(operate(l, OP_GRID_INQUIRE, nullptr, 0, 3, ATTR_CLASS_ID, &class_id, 0), 0);
    EXPECT_EQ(class_id, -1);
    EXPECT_EQ(operate(l, OP_GRID_INQUIRE, nullptr, 0, 4, ATTR_CLASS_ID, &class_id, 0), -1);
    EXPECT_TRUE(reported("Layout GridInquire: grid row or column out of range for component 'l@D'")) << printed;
    int32_t row = 0;
    EXPECT_EQ(operate(l, OP_ITEM_INQUIRE, "c", ATTR_GRID_HORZ_CELLS, &span, ATTR_GRID_ROW, &row, ATTR_RECTANGLE, &rect,
                      0),
              0)
        << printed;
    EXPECT_EQ(span, 2);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(rect.width, 30);
}

// The steps build on each other on one managed layout: b has to be outside the grid for the first
// change and is placed by a later one, while a has to be inside it until it is taken out.
TEST_F(LayoutTest, ItemModifyPlacesOnlyWithAPositionAndRefusesAPlacedChild)
{
    build("(Label a) (Label b)", "(a.Columns 10) (a.Rows 5) (b.Columns 10) (b.Rows 5) (.Layout (Grid (Rows 0) (Cols 0) a))");
    const db_handle l = component("l");
    const db_handle a = component("a");
    const db_handle b = component("b");
    manage(l);
    // Without a position for an unplaced child the call answers 0 but stores nothing: the
    // attachment stays 0 and b stays out of the grid.
    EXPECT_EQ(operate(l, OP_ITEM_MODIFY, "b", ATTR_ATTACH_LEFT, 1, 0), 0) << printed;
    EXPECT_EQ(attr(b, ATTR_ATTACH_LEFT), 0);
    EXPECT_EQ(_ui_krn_comp_in_grid(b), 0);
    EXPECT_EQ(operate(l, OP_ITEM_MODIFY, "a", ATTR_GRID_ROW, 1, ATTR_GRID_COL, 0, 0), -1);
    EXPECT_TRUE(reported("Layout ItemModify: item 'a@D' already has a grid position")) << printed;
    // With a position the attachment given in the same call is stored too. Row 1 did not exist
    // before, so the grid grows by it and the layout's height goes from 5 to 5 + 5 = 10 without
    // another manage.
    EXPECT_EQ(operate(l, OP_ITEM_MODIFY, "b", ATTR_GRID_ROW, 1, ATTR_GRID_COL, 0, ATTR_ATTACH_LEFT, 1, 0), 0)
        << printed;
    EXPECT_EQ(_ui_krn_comp_in_grid(b), 1);
    EXPECT_EQ(attr(b, ATTR_ATTACH_LEFT), 1);
    EXPECT_EQ(size(l), "10x10");
    // NO_POSITION for both row and column takes a placed child out of the grid, where a real
    // position for it was refused above.
    EXPECT_EQ(operate(l, OP_ITEM_MODIFY, "a", ATTR_GRID_ROW, NO_POSITION, ATTR_GRID_COL, NO_POSITION, 0), 0)
        << printed;
    EXPECT_EQ(_ui_krn_comp_in_grid(a), 0);
    EXPECT_EQ(operate(l, OP_ITEM_MODIFY, "b", ATTR_CLASS_ID, 1, 0), -1);
    EXPECT_TRUE(reported("Layout ItemModify: Invalid attribute for component 'b@D'")) << printed;
    EXPECT_EQ(operate(l, OP_ITEM_MODIFY, "zz", ATTR_GRID_ROW, 1, 0), -1);
    EXPECT_TRUE(reported("Layout: l@D does not contain an item named zz")) << printed;
}

TEST_F(LayoutTest, ADialogIsNotMovedIntoALayout)
{
    const db_handle device = build("(Label a)", "(.Layout (Grid (Rows 0) (Cols 0) a))");
    const db_handle l = component("l");
    const db_handle parent = db_parent_key(device);
    // The refusal still answers 0, so a caller cannot tell it from the result; the printed line
    // and the unchanged parent are what show it.
    EXPECT_EQ(operate(l, OP_REPARENT_COMPONENT, "D", 0), 0) << printed;
    EXPECT_TRUE(reported("Layout ReparentComponent: Component <D> of class <Dialog> not allowed as child of Layout <l@D>"))
        << printed;
    EXPECT_EQ(db_parent_key(device), parent);
}

TEST_F(LayoutTest, TheFontIsSetOnlyBeforeManaging)
{
    build("(Label a)", "(a.Columns 10) (a.Rows 5) (.Layout (Grid (Rows 0) (Cols 0) a))");
    const db_handle l = component("l");
    manage(l);
    const int32_t font = attr(l, ATTR_FONT);
    // Here too the result is 0 although the managed layout keeps its font, so the attribute has to
    // be read back to see that nothing changed.
    EXPECT_EQ(operate(l, OP_SET_FONT, "DejaVu Sans", 0, 20.0), 0);
    EXPECT_EQ(attr(l, ATTR_FONT), font);
}

TEST_F(LayoutTest, ContentSizeLeavesOutTheDecoration)
{
    build("(Label a)", "(a.Columns 30) (a.Rows 10) (.Decorated 1) (.Layout (Grid (Rows 0) (Cols 0) a))");
    const db_handle l = component("l");
    manage(l);
    // Without a style or a label the frame takes 4 border units left, right
    // and below and one on top.
    EXPECT_EQ(size(l), "46x20");
    int32_t width = 0;
    int32_t height = 0;
    EXPECT_EQ(operate(l, OP_GET_CONTENT_SIZE, &width, &height), 0);
    EXPECT_EQ(width, 30);
    EXPECT_EQ(height, 10);
}
