/*
 * Checks how the resource parser turns the text of a Grid into a ui_grid_t: where items land, how
 * spans are flagged, which texts are refused, how unnamed grids are numbered and who frees a grid.
 * A test wraps its grid text in a layout named l, parses it, and reads the result back through
 * grid() or as a string through cells(). The parsed definitions belong to the fixture's context,
 * so a test that parses again releases the context first, and a grid pointer does not outlast that
 * release unless the grid was released from the context before.
 */
#include "tests/ui/resources/parser_fixture.h"

#include "ui/kernel/krn_grid.h"
#include "zarevud/rtlcore/xar.h"

namespace {

std::string layout_with(const std::string& components, const std::string& grid)
{
    return "(Layout l (Components " + components + ") (Resources (.Layout " + grid + ")))";
}

} // namespace

struct GridTest : ParserTest {
    // The grid of the definition l, or null.
    const ui_grid_t* grid() const
    {
        int32_t count = 0;
        const ui_attr_setting* settings = settings_of(definition("l"), "", &count);
        for (int32_t i = 0; i < count; ++i) {
            // The .Layout setting has no component name before its dot, so it is found among the
            // definition's own settings, under id 792.
            if (settings[i].id == 792)
                return static_cast<const ui_grid_t*>(settings[i].grid);
        }
        return nullptr;
    }
    // "name:flags" of each cell ("-" for an empty one, "#" for a sub-grid).
    std::string cells() const
    {
        const ui_grid_t* g = grid();
        std::string out;
        for (int32_t i = 0; g != nullptr && i < xar_count(&g->cells); ++i) {
            const GridCell& cell = g->cells[i];
            // A sub-grid shows as "#" without its flags, so a test that needs more than its place
            // must follow value.grid itself.
            out += cell.kind == UI_CELL_NAME ? std::string(cell.value.name) + ":" + std::to_string(cell.flags)
                   : cell.kind == UI_CELL_SUBGRID ? "#"
                                                  : "-";
            out += " ";
        }
        return out;
    }
};

TEST_F(GridTest, SpansPositionsAndStrips)
{
    ASSERT_EQ(parse(layout_with("(Label a) (Label b) (Label c) (Label d)",
                                "(Grid (Rows 1 0 0 0) (Cols 0 1) (Size 3 1) a b (Pos 2 2) c (Pos 4 1) (Size 1 2) d)")),
              0)
        << printed;
    const ui_grid_t* g = grid();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->row_count, 4);
    EXPECT_EQ(g->column_count, 2);
    EXPECT_EQ(g->rows[0].sizeability, 1);
    EXPECT_EQ(g->columns[1].sizeability, 1);
    EXPECT_EQ(g->name, 0);
    // Cells are stored row by row, so row r and column c (from 1) sit at index (r - 1) * 2 + c -
    // 1: c at (2,2) is index 3 and d at (4,1) is index 6. A one-cell item has flags 3; along a
    // strip the first cell has 5, the middle 4 and the last 6. Size applies to the next item only:
    // b after a takes a single cell.
    EXPECT_EQ(cells(), "a:5 b:3 a:4 c:3 a:6 - d:5 d:6 ");
    EXPECT_EQ(g->cells[0].row_span, 3);
    EXPECT_EQ(g->cells[6].column_span, 2);
}

TEST_F(GridTest, RowsAndColumnsInEitherOrder)
{
    for (const char* grid : {"(Grid (Rows 1 0 0) (Cols 1) a b c)", "(Grid (Cols 1) (Rows 1 0 0) a b c)"}) {
        _ui_parser_release_context(context.get());
        ASSERT_EQ(parse(layout_with("(Label a) (Label b) (Label c)", grid)), 0) << printed;
        EXPECT_EQ(cells(), "a:3 b:3 c:3 ");
    }
    _ui_parser_release_context(context.get());
    ASSERT_EQ(parse(layout_with("(Label x)", "(Grid \"named\" (Rows 1) (Cols 1 0) (Pos 1 2) x)")), 0) << printed;
    // Pos counts from 1, so x goes into the second column and the first cell stays empty.
    EXPECT_EQ(cells(), "- x:3 ");
    // The name field holds either a number, for an unnamed grid, or the address of the name's
    // text, hence the cast.
    EXPECT_STREQ(reinterpret_cast<const char*>(grid()->name), "named");
}

TEST_F(GridTest, Refusals)
{
    std::string many = "(Rows";
    for (int i = 0; i < 129; ++i)
        many += " 0";
    // Cuts the last " 0" off the 129 rows, leaving the 128 that are still accepted. The string
    // many has no closing parenthesis, so its case adds one.
    const std::string rows128 = many.substr(0, many.size() - 2) + ")";
    struct Case {
        std::string grid;
        const char* report; // null: accepted
    };
    // A Size larger than the whole grid is reported as a bad number, while one that fits the grid
    // but runs past its edge from the given Pos, such as width 2 from column 2 of 2, is reported
    // as no empty cells.
    const Case cases[] = {
        {"(Grid " + rows128 + " (Cols 1) a)", nullptr},
        {"(Grid " + many + ") (Cols 1) a)", "test.res Line 1: Too many grid's rows/cols."},
        {"(Grid (Rows 1) (Cols 1) (Pos 0 1) a)", "test.res Line 1: Row/Col number too big or too small (< 1)"},
        {"(Grid (Rows 1) (Cols 1) (Pos 2 1) a)", "test.res Line 1: Row/Col number too big or too small (< 1)"},
        {"(Grid (Rows 1) (Cols 1) (Size 1 2) a)", "test.res Line 1: Rows/Cols number too big or too small (< 1)"},
        {"(Grid (Rows 1) (Cols 1) a b)", "test.res Line 1: No cell for component. Position outside grid"},
        {"(Grid (Rows 1 1) (Cols 1 1) (Pos 1 2) (Size 1 2) a)", "test.res Line 1: No empty cells."},
        // An item whose rectangle covers a taken cell is refused.
        {"(Grid (Rows 0 0) (Cols 0 0) (Pos 1 2) a (Pos 1 1) (Size 1 2) b)", "test.res Line 1: No empty cells."},
        {"(Grid (Rows 1) (Cols 1) z)", "test.res Line 1: No such component (z)."},
        {"(Grid (Rows 1) (Cols 1) \"q\")",
         "test.res Line 1: Invalid argument type (must be component name, next position or subgrid)"},
        {"(Grid (Rows 1) a)", "test.res Line 1: Invalid argument type (must be an optional grid name and rows or cols)"},
        {"(Grid (Rows 1))", "test.res Line 1: Invalid number of arguments (must be > 2)"},
        {"(Grid (Rows x) (Cols 1))", "test.res Line 1: Invalid resource format. Must be an integer"},
        {"(Grid (Rows 1) (Cols 1) (Pos 1))", "test.res Line 1: Invalid number of arguments (must be 2)"},
    };
    for (const Case& c : cases)
        expect_outcome(layout_with("(Label a) (Label b)", c.grid), c.report);
}

TEST_F(GridTest, Only1024UnnamedGridsAreNumbered)
{
    std::string rows = "(Rows";
    for (int i = 0; i < 128; ++i)
        rows += " 0";
    rows += ")";
    // 128 rows by 8 columns make 1024 cells, one for each unnamed sub-grid added below.
    std::string outer_text = "(Grid " + rows + " (Cols 0 0 0 0 0 0 0 0)";
    for (int i = 0; i < 1024; ++i)
        outer_text += " (Grid (Rows 0) (Cols 0))";
    outer_text += ")";
    ASSERT_EQ(parse(layout_with("(Label a)", outer_text)), 0) << printed.substr(0, 400);
    const ui_grid_t* outer = grid();
    ASSERT_NE(outer, nullptr);
    // The sub-grids take the numbers 0 to 1023 before the outer grid gets its own, so the outer
    // one finds none left and is given -1.
    EXPECT_EQ(outer->name, -1);
    EXPECT_EQ(outer->cells[0].value.grid->name, 0);
    EXPECT_EQ(outer->cells[1023].value.grid->name, 1023);
}

TEST_F(GridTest, ReleasedGridOutlivesTheContext)
{
    ASSERT_EQ(parse(layout_with("(Label a) (Label b)", "(Grid (Rows 1) (Cols 1 1) a (Grid (Rows 1 1) (Cols 1) b))")),
              0)
        << printed;
    auto* kept = const_cast<ui_grid_t*>(grid());
    ASSERT_NE(kept, nullptr);
    // This must come before the context is released, because the context would otherwise free the
    // grid along with its definitions.
    _ui_parser_release_grid(context.get(), kept);
    _ui_parser_release_context(context.get());
    // Still readable (the sanitizer pass would see a freed grid), then freed
    // here as its keeper would.
    ASSERT_EQ(kept->cells[1].kind, UI_CELL_SUBGRID);
    ui_grid_t* inner = kept->cells[1].value.grid;
    EXPECT_STREQ(inner->cells[0].value.name, "b");
    for (ui_grid_t* g : {inner, kept}) {
        for (int32_t i = 0; i < xar_count(&g->cells); ++i) {
            // Only a name cell has a string to free. The sub-grid cell of kept refers to inner,
            // which has its own turn in this loop.
            if (g->cells[i].kind == UI_CELL_NAME)
                freemem(g->cells[i].value.name);
        }
        xar_free(&g->cells);
        freemem(g->columns);
        freemem(g->rows);
        freemem(g);
    }
}
