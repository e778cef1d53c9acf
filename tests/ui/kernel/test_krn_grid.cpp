// Layout grids: insertion with growth and spans, occupied cells and limits,
// deletion with collapse, lookups, stepping, copies, renames, sizeability,
// the kernel's entry points and the grid record.
#include <string>
#include <vector>

#include "tests/ui/kernel/component_fixture.h"
#include "ui/database/xdrbuf.h"
#include "ui/kernel/internal/krn_grid_cells.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_grid.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Key codes sit in the upper 16 bits, so KEY_LEFT is 4 * 65536 and a shift right by 16 gives back
// 4, which the stepping test uses in its failure text.
constexpr int32_t KEY_LEFT = 4 << 16;
constexpr int32_t KEY_RIGHT = 5 << 16;
constexpr int32_t KEY_UP = 6 << 16;
constexpr int32_t KEY_DOWN = 7 << 16;

// Gives each test a dialog holding twelve labels and a null grid reference. The first successful
// insertion through that reference allocates the grid, so tests set nothing up themselves. The
// labels are registered by name in the dialog's device hash, which lets cells that hold only a
// name be resolved to a component again.
struct LayoutGridTest : ComponentTest {
    ui_grid_t* grid = nullptr;
    db_handle dialog = DB_HANDLE_ERROR;
    std::vector<db_handle> parts; // p0, p1, ... in the dialog

    void SetUp() override
    {
        ComponentTest::SetUp();
        dialog = make_dialog("d");
        // The hash has to exist before the loop below adds the labels to it.
        ASSERT_EQ(_ui_krn_init_device_hash(dialog), 0);
        for (int i = 0; i < 12; ++i) {
            const std::string name = "p" + std::to_string(i);
            parts.push_back(make_component(dialog, name.c_str(), KRN_CLASS_LABEL));
            ASSERT_EQ(_ui_krn_add_to_device_hash(parts.back()), 0);
        }
    }
    void TearDown() override
    {
        // Goes before the base class teardown, while the components are still there. The reference
        // may be null here, as in the kernel test, which keeps its grid in a layout instead.
        _ui_free_grid(&grid);
        ComponentTest::TearDown();
    }

    // Cells lie row by row in one array: in a grid of 3 columns, row 1 column 2 is index 5.
    // Nothing checks the range, so callers stay inside row_count and column_count.
    const GridCell& cell(const ui_grid_t* g, int32_t row, int32_t column) const
    {
        return g->cells[row * g->column_count + column];
    }
    // The occupant of a cell as text: "-" empty, the component's or the
    // cell's name, "[name]" for a sub-grid.
    std::string show(const ui_grid_t* g) const
    {
        // Cells in a row are parted by a blank and each row ends in "|". A spanning component
        // appears once for each cell it covers, so a 2 x 2 span of p0 reads "p0 p0|p0 p0|". Names
        // stand in quotes, which tells an unresolved name from a live handle.
        std::string text;
        for (int32_t r = 0; r < g->row_count; ++r) {
            for (int32_t c = 0; c < g->column_count; ++c) {
                const GridCell& k = cell(g, r, c);
                text += c == 0 ? "" : " ";
                switch (k.kind) {
                case UI_CELL_HANDLE: text += db_key_name(static_cast<db_handle>(k.value.handle)); break;
                case UI_CELL_NAME: text += std::string("'") + k.value.name + "'"; break;
                case UI_CELL_SUBGRID: text += std::string("[") + _ui_grid_get_name(k.value.grid) + "]"; break;
                default: text += "-"; break;
                }
            }
            text += "|";
        }
        return text;
    }
    // The last two arguments set the sizeability of the column and of the row the component lands
    // in. A failed ASSERT leaves only this helper, not the calling test, which then runs on with
    // the grid as it is.
    void insert(int index, int32_t row, int32_t column, int32_t columns = 1, int32_t rows = 1, int32_t hs = 1,
                int32_t vs = 1)
    {
        ASSERT_EQ(_ui_grid_insert_component(&grid, parts[index], row, column, columns, rows, hs, vs), 0);
    }
    // Writes the grid and reads it back into a new record; null when the
    // read fails.
    static ui_grid_t* round_trip(const ui_grid_t* source, std::vector<unsigned char>* bytes = nullptr)
    {
        std::vector<unsigned char> memory(4096);
        xdrbuf* buffer = nullptr;
        EXPECT_EQ(xdrbuf_create_writer(memory.data(), static_cast<int32_t>(memory.size()), &buffer), 1);
        EXPECT_EQ(krn_grid_write_record(source, buffer), 1);
        int32_t used = 0;
        xdrbuf_close(&buffer, &used);
        // Cut to the bytes the writer used, so that the reader meets the true end of the record
        // and not the zeros of the spare room.
        memory.resize(static_cast<size_t>(used));
        if (bytes != nullptr)
            *bytes = memory;
        return read_bytes(memory);
    }
    // Takes the bytes by value because the reader works on a mutable buffer; the copy lives until
    // the reader is closed.
    static ui_grid_t* read_bytes(std::vector<unsigned char> memory)
    {
        xdrbuf* buffer = nullptr;
        if (memory.empty() || xdrbuf_create_reader(memory.data(), static_cast<int32_t>(memory.size()), &buffer) != 1)
            return nullptr;
        // Comes from getmem so that the caller can hand the result to _ui_free_grid and the
        // failure path can use freemem.
        auto* read = static_cast<ui_grid_t*>(getmem(sizeof(ui_grid_t)));
        const int ok = krn_grid_read_record(read, buffer);
        // Closed before the result is looked at, so both outcomes release the reader.
        xdrbuf_close(&buffer, nullptr);
        if (ok == 1)
            return read;
        // A failed read must have freed its own cells and cleared the pointer; only the outer
        // record is left to release here.
        EXPECT_EQ(read->cells, nullptr);
        freemem(read);
        return nullptr;
    }
};

} // namespace

TEST_F(LayoutGridTest, InsertingBeforeTheFirstRowShiftsRowsAndStrips)
{
    // Row 0 gets sizeability 7 from p0, then 1 from p1 in the same row: the last insertion into a
    // strip wins.
    insert(0, 0, 0, 1, 1, 1, 7);
    insert(1, 0, 1);
    insert(2, 1, 0, 1, 1, 1, 8);
    insert(3, 1, 1);
    ASSERT_EQ(show(grid), "p0 p1|p2 p3|");
    // Row -1 asks for one new row above the first. The old rows move down by one together with
    // their strips, and p4 lands in what is now row 0.
    insert(4, -1, 0, 1, 1, 1, 9);
    EXPECT_EQ(grid->row_count, 3);
    EXPECT_EQ(show(grid), "p4 -|p0 p1|p2 p3|");
    EXPECT_EQ(grid->rows[0].sizeability, 9);
    EXPECT_EQ(grid->rows[1].sizeability, 1); // p1 went in last with 1
    EXPECT_EQ(grid->rows[2].sizeability, 1);
    // Column -2 adds two columns on the left and p5 takes the outer one. The one between stays
    // empty, and its strip keeps the starting value because no component set it.
    insert(5, 0, -2);
    EXPECT_EQ(show(grid), "p5 - p4 -|- - p0 p1|- - p2 p3|");
    EXPECT_EQ(grid->columns[0].sizeability, 1);
    EXPECT_EQ(grid->columns[1].sizeability, 0); // new strips start at zero
}

TEST_F(LayoutGridTest, ASpanIntoAnEmptyReferenceMakesTheGrid)
{
    insert(0, 0, 0, 2, 2);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(show(grid), "p0 p0|p0 p0|");
    // The flags are bits: 1 marks the origin, 2 the last cell and 4 membership in a span. The
    // first cell of a span is therefore 1 + 4 = 5, the far corner 2 + 4 = 6, and those between are
    // plain 4.
    EXPECT_EQ(cell(grid, 0, 0).flags, 5);
    EXPECT_EQ(cell(grid, 0, 1).flags, 4);
    EXPECT_EQ(cell(grid, 1, 0).flags, 4);
    EXPECT_EQ(cell(grid, 1, 1).flags, 6);
    // The span size is repeated in the covered cells, not kept at the origin alone.
    EXPECT_EQ(cell(grid, 1, 1).column_span, 2);
    EXPECT_EQ(_ui_grid_number(grid), 0);
    EXPECT_STREQ(_ui_grid_get_name(grid), "anon_0");
    // The grid grows from 2 x 2 to 3 x 3 to reach this cell. A component in a single cell is
    // origin and end at once, with no span bit: 1 + 2 = 3.
    insert(1, 2, 2);
    EXPECT_EQ(cell(grid, 2, 2).flags, 3);
}

TEST_F(LayoutGridTest, AnOccupiedCellIsReportedAndTheFreeCellsFilled)
{
    insert(0, 0, 1);
    testing::internal::CaptureStderr();
    // A return of -1 does not mean that nothing changed here. The grid has grown to three columns,
    // and p1 holds the two that were free around p0.
    EXPECT_EQ(_ui_grid_insert_component(&grid, parts[1], 0, 0, 3, 1, 1, 1), -1);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("APPLICATION"), std::string::npos) << printed;
    EXPECT_NE(printed.find("_ui_grid_insert_component - Attempt to add component to occupied cell"),
              std::string::npos)
        << printed;
    EXPECT_EQ(show(grid), "p1 p0 p1|");
}

TEST_F(LayoutGridTest, InsertionsPastTheLimitsChangeNothing)
{
    insert(0, 0, 0);
    // Tried on a 1 x 1 grid. Row 32767 would need 32768 rows, one more than a signed 16-bit count
    // holds, and the same goes for the column. Spans of 0, -1 and 256 are refused as well.
    const struct {
        int32_t row, column, columns, rows;
    } cases[] = {
        {-32768, -32768, 1, 1}, {32767, 0, 1, 1}, {0, 32767, 1, 1}, {0, 0, 0, 1}, {0, 0, 1, 256}, {0, 0, -1, 1},
    };
    testing::internal::CaptureStderr();
    for (const auto& c : cases) {
        EXPECT_EQ(_ui_grid_insert_component(&grid, parts[1], c.row, c.column, c.columns, c.rows, 1, 1), -1)
            << c.row << "," << c.column;
        EXPECT_EQ(grid->row_count, 1);
        EXPECT_EQ(grid->column_count, 1);
    }
    (void)testing::internal::GetCapturedStderr();
    // With no grid yet, column 32766 and a span of 2 would need 32768 columns. The refusal must
    // come without leaving a half-made grid in the reference.
    ui_grid_t* none = nullptr;
    EXPECT_EQ(_ui_grid_insert_component(&none, parts[1], 0, 32766, 2, 1, 1, 1), -1);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(_ui_grid_insert_component(nullptr, parts[1], 0, 0, 1, 1, 1, 1), -1);
}

TEST_F(LayoutGridTest, DeletingCollapsesEmptiedRowsAndColumns)
{
    insert(0, 0, 0);
    // Removing the only component empties the last row and column, so the whole grid is freed and
    // the caller's reference becomes null.
    EXPECT_EQ(_ui_grid_delete_component(&grid, parts[0]), 1);
    EXPECT_EQ(grid, nullptr);

    // Fills the outer columns of a 3 x 3 grid: p5 goes to row 5 / 3 = 1, column 5 % 3 = 2, with
    // column sizeability 12. The middle column is left for p4 alone.
    for (int i = 0; i < 9; ++i) {
        if (i != 1 && i != 4 && i != 7)
            insert(i, i / 3, i % 3, 1, 1, 10 + i % 3, 1);
    }
    insert(4, 1, 1, 1, 1, 11, 1);
    ASSERT_EQ(show(grid), "p0 - p2|p3 p4 p5|p6 - p8|");
    // p4 was the only occupant of the middle column, so that column goes. Row 1 stays because p3
    // and p5 still hold it, and the right column moves to index 1 with its sizeability of 12.
    EXPECT_EQ(_ui_grid_delete_component(&grid, parts[4]), 1);
    EXPECT_EQ(show(grid), "p0 p2|p3 p5|p6 p8|");
    EXPECT_EQ(grid->columns[0].sizeability, 10);
    EXPECT_EQ(grid->columns[1].sizeability, 12);
    // 0 says the component is not in the grid, while -1 below says there is no grid at all.
    EXPECT_EQ(_ui_grid_delete_component(&grid, parts[4]), 0);
    EXPECT_EQ(_ui_grid_delete_component(&grid, parts[3]), 1); // the column keeps p0 and p6
    EXPECT_EQ(show(grid), "p0 p2|- p5|p6 p8|");
    ui_grid_t* none = nullptr;
    EXPECT_EQ(_ui_grid_delete_component(&none, parts[0]), -1);
}

TEST_F(LayoutGridTest, DeletingFromASubGridRemovesTheEmptiedSubGrid)
{
    insert(0, 0, 0);
    ASSERT_EQ(_ui_grid_insert_sub_grid(&grid, "inner", 0, 1, 1, 1, 1, 1), 0);
    ui_grid_t* inner = _ui_grid_find_sub_grid(grid, "inner", nullptr);
    ASSERT_NE(inner, nullptr);
    ASSERT_EQ(_ui_grid_insert_component(&inner, parts[1], 0, 0, 1, 1, 1, 1), 0);
    int32_t index = -1;
    // Returns the grid that directly holds the component, here the inner one, and the index counts
    // within that grid's cells.
    EXPECT_EQ(_ui_grid_find_component(grid, parts[1], &index), inner);
    EXPECT_EQ(index, 0);
    // Here the index is the place of the sub-grid in its parent: row 0, column 1, so 1.
    EXPECT_EQ(_ui_grid_find_sub_grid_parent(grid, inner, &index), grid);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(_ui_comp_in_grid(grid, parts[1]), 1);
    // Called on the outer grid, the deletion reaches into the inner one. That leaves the sub-grid
    // empty, so it is removed, and then its column in the parent collapses too.
    EXPECT_EQ(_ui_grid_delete_component(&grid, parts[1]), 1);
    EXPECT_EQ(show(grid), "p0|");
}

TEST_F(LayoutGridTest, SteppingWrapsInTheRowAndLeavesSubGridsForTheirParent)
{
    insert(0, 0, 0);
    insert(1, 0, 2);
    // Spans two columns of row 1, with p3 above p4 inside, so vertical steps have to enter and
    // leave it.
    ASSERT_EQ(_ui_grid_insert_sub_grid(&grid, "inner", 1, 0, 2, 1, 1, 1), 0);
    insert(2, 2, 0);
    ui_grid_t* inner = _ui_grid_find_sub_grid(grid, "inner", nullptr);
    ASSERT_EQ(_ui_grid_insert_component(&inner, parts[3], 0, 0, 1, 1, 1, 1), 0);
    ASSERT_EQ(_ui_grid_insert_component(&inner, parts[4], 1, 0, 1, 1, 1, 1), 0);
    ASSERT_EQ(show(grid), "p0 - p1|[inner] [inner] -|p2 - -|");
    // Left and right wrap within a row, while up and down stop at the edge of the root. From
    // outside, KEY_UP starts at the last cell, row 2 column 2; that one and the one above are
    // empty, so it climbs to p1 in row 0. From p4, the last row of the sub-grid, KEY_DOWN goes on
    // below the sub-grid in the parent and finds p2.
    const struct {
        db_handle from;
        int32_t key;
        db_handle want;
    } cases[] = {
        {parts[1], KEY_RIGHT, parts[0]},        // wraps to column 0 of the row
        {parts[0], KEY_LEFT, parts[1]},         // and back
        {parts[0], KEY_RIGHT, parts[1]},        // over the empty cell
        {parts[0], KEY_DOWN, parts[3]},         // into the sub-grid from outside
        {parts[4], KEY_DOWN, parts[2]},         // down from its last row: on in the parent
        {parts[3], KEY_UP, parts[0]},
        {parts[2], KEY_DOWN, DB_HANDLE_ERROR},  // the root ends
        {DB_HANDLE_ERROR, KEY_RIGHT, parts[0]}, // from outside: cell 0
        {DB_HANDLE_ERROR, KEY_UP, parts[1]},    // from outside: the last cell, then on up
        {parts[0], 0, DB_HANDLE_ERROR},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_ui_grid_next_component(grid, c.from, c.key), c.want)
            << (c.from != DB_HANDLE_ERROR ? db_key_name(c.from) : "outside") << " " << (c.key >> 16);
    }
    _ui_free_grid(&grid);
    insert(5, 0, 0, 2, 1);
    // Stepping goes by cell, not by component: one step right of the origin is still p5, so the
    // component is its own neighbour.
    EXPECT_EQ(_ui_grid_next_component(grid, parts[5], KEY_RIGHT), parts[5]); // its second cell
}

TEST_F(LayoutGridTest, CopiesHoldNamesAndOwnTheirSubGrids)
{
    insert(0, 0, 0, 1, 1, 3, 4);
    ASSERT_EQ(_ui_grid_insert_sub_grid(&grid, "inner", 0, 1, 2, 2, 1, 1), 0);
    // Set to show what a copy leaves behind: slack and sizeability carry over, the geometry does
    // not.
    grid->columns[0].geometry = {5, 6, 7};
    grid->columns[0].slack = 2;
    ui_grid_t* copy = _ui_copy_grid(grid);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(show(copy), "'p0' [inner] [inner]|- [inner] [inner]|");
    EXPECT_EQ(copy->columns[0].sizeability, 3);
    EXPECT_EQ(copy->columns[0].slack, 2);
    EXPECT_EQ(copy->columns[0].geometry.size, 0);
    // The sub-grid is duplicated once, and the covered cells share that one duplicate, just as in
    // the source. Freeing the copy therefore has to release it once, not once for each cell.
    EXPECT_NE(cell(copy, 0, 1).value.grid, cell(grid, 0, 1).value.grid);
    EXPECT_EQ(cell(copy, 1, 2).value.grid, cell(copy, 0, 1).value.grid);
    // Found again by name in the device.
    EXPECT_EQ(_ui_grid_find_component(copy, parts[0], nullptr), copy);
    // The lookup changes the copy: a cell that matched by name now holds the handle.
    EXPECT_EQ(cell(copy, 0, 0).kind, UI_CELL_HANDLE);
    _ui_free_grid(&copy);
    EXPECT_EQ(copy, nullptr);
}

TEST_F(LayoutGridTest, RenamingResolvesTheNewNamesInTheDevice)
{
    // Only x_p0 exists in the device, so after the prefix the first cell holds a handle and the
    // second just the name x_p1. The suffix gives names that neither component has, which turns
    // the first cell back into a name.
    const db_handle renamed = make_component(dialog, "x_p0", KRN_CLASS_LABEL);
    ASSERT_EQ(_ui_krn_add_to_device_hash(renamed), 0);
    insert(0, 0, 0);
    insert(1, 0, 1);
    EXPECT_EQ(_ui_prefix_grid_names(dialog, grid, '_', "x"), 0);
    EXPECT_EQ(show(grid), "x_p0 'x_p1'|");
    EXPECT_EQ(_ui_add_grid_name_suffix(dialog, grid, '.', "2"), 0);
    EXPECT_EQ(show(grid), "'x_p0.2' 'x_p1.2'|");
}

TEST_F(LayoutGridTest, SizeabilitiesAndReplacedComponents)
{
    insert(0, 0, 0, 1, 1, 2, 3);
    insert(1, 0, 1, 1, 1, -4, 5);
    EXPECT_EQ(_ui_grid_get_sizeability(grid, parts[1], 0), 0); // below 0 reads 0
    EXPECT_EQ(_ui_grid_get_sizeability(grid, parts[1], 1), 5);
    EXPECT_EQ(_ui_grid_get_sizeability(grid, parts[2], 1), -2);
    // The total over the columns counts a negative entry as 0: 2 + 0 = 2, not 2 - 4. Once p1's
    // column is set to 6 it becomes 2 + 6 = 8. The last argument picks columns with 0 and rows
    // with 1.
    EXPECT_EQ(_ui_grid_sizeability(grid, DB_HANDLE_ERROR, 0), 2);
    EXPECT_EQ(_ui_grid_set_sizeability(grid, parts[1], 0, 6), 1);
    EXPECT_EQ(_ui_grid_sizeability(grid, parts[0], 0), 8);
    EXPECT_EQ(_ui_grid_set_sizeability(grid, parts[2], 0, 6), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_grid_get_sizeability(nullptr, parts[0], 0), -1);
    EXPECT_EQ(_ui_grid_sizeability(nullptr, parts[0], 0), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("_ui_grid_sizeability - NULL grid passed in"),
              std::string::npos);

    EXPECT_EQ(_ui_grid_set_component_id(&grid, parts[1], parts[6]), 0);
    EXPECT_EQ(show(grid), "p0 p6|");
    insert(7, 1, 0, 2, 1);
    // Both cells of the span must change, or the grid would hold two components in one span.
    EXPECT_EQ(_ui_grid_set_component_id(&grid, parts[7], parts[8]), 0);
    EXPECT_EQ(show(grid), "p0 p6|p8 p8|");
    EXPECT_EQ(_ui_grid_set_component_id(&grid, parts[9], parts[8]), -1);
    int32_t rows = 0;
    int32_t columns = 0;
    EXPECT_EQ(_ui_grid_get_size(grid, &rows, &columns), 2);
    EXPECT_EQ(rows, 2);
    // Without a grid the sizes are still written: rows held 2 from the call before and must now be
    // 0.
    EXPECT_EQ(_ui_grid_get_size(nullptr, &rows, &columns), 0);
    EXPECT_EQ(rows, 0);
}

TEST_F(LayoutGridTest, TheKernelKeepsTheGridInTheParentsLayout)
{
    const db_handle layout = make_component(dialog, "layout", KRN_CLASS_LAYOUT);
    // The layout needs this pointer attribute in place, though null, since the entry points keep
    // the grid there. They take a child and find the grid through its parent.
    add_pointer(layout, 792, nullptr);
    const db_handle child = make_component(layout, "child", KRN_CLASS_LABEL);
    const db_handle other = make_component(layout, "other", KRN_CLASS_LABEL);
    EXPECT_EQ(_ui_krn_grid_insert(child, nullptr, 0, 0, 1, 1, 1, 1), 0);
    // The same pointer is used after further insertions, so the grid must stay at its address
    // while it grows. It is dead once the last component is deleted below.
    auto* held = static_cast<ui_grid_t*>(_ui_attr_retrieve_ptr(layout, 792));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(_ui_krn_comp_in_grid(child), 1);
    EXPECT_EQ(_ui_krn_comp_in_grid(other), 0);

    // Pairs of attribute number and value, closed by a 0 in the place of a number. These put the
    // sub-grid in row 0, column 1.
    const int64_t place[] = {376, 0, 429, 0, 430, 1, 0};
    EXPECT_EQ(_ui_krn_vcreate_sub_grid(layout, "side", place), 0);
    EXPECT_EQ(_ui_krn_grid_insert(other, "side", 0, 0, 1, 1, 1, 1), 0);
    EXPECT_EQ(show(held), "child [side]|");
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_grid_insert(other, "none", 0, 0, 1, 1, 1, 1), -1);
    const int64_t unplaced[] = {0};
    EXPECT_EQ(_ui_krn_vcreate_sub_grid(layout, "far", unplaced), -1); // no row or column: past the limits
    const int64_t wrong[] = {2, reinterpret_cast<intptr_t>(u"x"), 0};
    EXPECT_EQ(_ui_krn_vcreate_sub_grid(layout, "bad", wrong), -1);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Failed to find sub-grid named 'none'"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Create Subgrid: Failed to create sub-grid"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Create Subgrid: Invalid attribute"), std::string::npos) << printed;
    // None of the three refused calls has altered the grid.
    EXPECT_EQ(show(held), "child [side]|");

    EXPECT_EQ(_ui_krn_grid_delete(other), 0);
    EXPECT_EQ(_ui_krn_grid_delete(child), 0);
    EXPECT_EQ(_ui_attr_retrieve_ptr(layout, 792), nullptr); // the side grid emptied, the grid went
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_grid_insert(parts[0], nullptr, 0, 0, 1, 1, 1, 1), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("is not in a Layout or Dialog"), std::string::npos);
}

TEST_F(LayoutGridTest, TheRecordKeepsNamesNumbersAndSpans)
{
    insert(0, 0, 0, 2, 1);
    grid->name = 7;
    grid->columns[1].geometry = {1, 2, 3};
    // Components are written by name, so the cells read back hold names even where the source held
    // handles.
    ui_grid_t* read = round_trip(grid);
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(_ui_grid_get_name(read), "anon_7");
    EXPECT_EQ(show(read), "'p0' 'p0'|");
    EXPECT_EQ(cell(read, 0, 0).column_span, 2);
    EXPECT_EQ(cell(read, 0, 1).column_span, 2);
    EXPECT_EQ(cell(read, 0, 1).flags, 6);
    EXPECT_EQ(read->columns[1].geometry.minimum, 3);
    // Each covered cell owns its own string, unlike sub-grids, where the covered cells point to
    // one record. Freeing has to treat the two differently.
    EXPECT_NE(cell(read, 0, 0).value.name, cell(read, 0, 1).value.name);
    _ui_free_grid(&read);

    ASSERT_EQ(_ui_grid_insert_sub_grid(&grid, "named", 1, 0, 2, 1, 1, 1), 0);
    ui_grid_t* inner = _ui_grid_find_sub_grid(grid, "named", nullptr);
    // Column 1 of an empty sub-grid: the gap at column 0 must survive the record as well.
    ASSERT_EQ(_ui_grid_insert_component(&inner, parts[1], 0, 1, 1, 1, 1, 1), 0);
    read = round_trip(grid);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(show(read), "'p0' 'p0'|[named] [named]|");
    EXPECT_EQ(cell(read, 1, 0).value.grid, cell(read, 1, 1).value.grid);
    EXPECT_EQ(show(cell(read, 1, 0).value.grid), "- 'p1'|");
    _ui_free_grid(&read);

    testing::internal::CaptureStderr();
    EXPECT_EQ(krn_grid_write_record(nullptr, nullptr), 0);
    EXPECT_EQ(krn_grid_read_record(nullptr, nullptr), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("NULL file pointer"), std::string::npos);
}

// A grid the resource parser left without a number (past the numbers it
// hands out) is written as number 0: -1 in the record would announce a name
// that is not there.
TEST_F(LayoutGridTest, AGridWithoutANumberIsWrittenAsNumberZero)
{
    insert(0, 0, 0);
    grid->name = -1;
    std::vector<unsigned char> bytes;
    ui_grid_t* read = round_trip(grid, &bytes);
    ASSERT_GE(bytes.size(), 2U);
    // The number is the first 16-bit value of the record; -1 would show here as two bytes of 0xFF.
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 0);
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(_ui_grid_get_name(read), "anon_0");
    EXPECT_EQ(show(read), "'p0'|");
    _ui_free_grid(&read);
}

TEST_F(LayoutGridTest, MalformedRecordsFailTheReadAndFreeWhatWasRead)
{
    insert(0, 0, 0, 2, 1);
    insert(1, 1, 0);
    std::vector<unsigned char> bytes;
    ui_grid_t* read = round_trip(grid, &bytes);
    // The untouched bytes must read well first, so that each failure below comes from its own
    // patch or cut.
    ASSERT_NE(read, nullptr);
    _ui_free_grid(&read);
    // Offsets: number 2, geometry 12, column count 2 and two strips of 10,
    // row count 2 and two strips, then the cells.
    const size_t cells = 2 + 12 + 2 + 20 + 2 + 20;
    struct Case {
        const char* what;
        size_t at;
        std::vector<unsigned char> patch;
        size_t cut; // 0: whole
    };
    // Offset 14 is the column count, after the number and the geometry: FF FE reads as -2 and 7F
    // FF as 32767. Offset cells + 2 is the first column span, where 3 does not fit a grid of 2
    // columns. The cut at cells + 6 ends two bytes after the first cell's four opening bytes.
    const Case cases[] = {
        {"a span past the grid", cells + 2, {3}, 0},
        {"a negative column count", 14, {0xFF, 0xFE}, 0},
        {"more cells than bytes", 14, {0x7F, 0xFF}, 0},
        {"a number that is no number", 0, {0x10, 0x00}, 0},
        {"an unknown cell kind", cells, {9}, 0},
        {"a cut record", 0, {}, bytes.size() - 1},
        {"a cut name", 0, {}, cells + 6},
    };
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        std::vector<unsigned char> bad = bytes;
        for (size_t i = 0; i < c.patch.size(); ++i)
            bad[c.at + i] = c.patch[i];
        if (c.cut != 0)
            bad.resize(c.cut);
        // read_bytes also checks that the failed read left no cells behind.
        EXPECT_EQ(read_bytes(bad), nullptr) << c.what;
    }
    (void)testing::internal::GetCapturedStderr();
}

TEST_F(LayoutGridTest, NestingDeeperThanSixtyFourFailsTheRead)
{
    // A record of depth levels, each a named 1 x 1 grid around the next.
    const auto nested = [](int depth) {
        // Each level takes 42 bytes: number 2, geometry 12, a count with one strip for columns and
        // again for rows, 12 each, and a cell of 4. The next level follows straight after the cell
        // that holds it, so the levels can simply be appended.
        std::vector<unsigned char> bytes;
        const auto put_short = [&bytes](int value) {
            bytes.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
            bytes.push_back(static_cast<unsigned char>(value & 0xFF));
        };
        for (int level = 0; level < depth; ++level) {
            put_short(level);
            for (int i = 0; i < 6; ++i)
                put_short(0);
            for (int strips = 0; strips < 2; ++strips) {
                put_short(1);
                for (int i = 0; i < 5; ++i)
                    put_short(0);
            }
            // The innermost cell has kind 0, with nothing after it. The others have kind 2, a
            // sub-grid, and flags 3, because each fills its single cell as origin and end.
            const bool last = level + 1 == depth;
            bytes.insert(bytes.end(), {static_cast<unsigned char>(last ? 0 : 2), 3, 1, 1});
        }
        return bytes;
    };
    ui_grid_t* read = read_bytes(nested(65));
    ASSERT_NE(read, nullptr); // 64 nested sub-grids under the top
    _ui_free_grid(&read);
    testing::internal::CaptureStderr();
    // One level more makes 65 sub-grids under the top, the first depth that is refused.
    EXPECT_EQ(read_bytes(nested(66)), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("sub-grids nest deeper than 64"), std::string::npos);
}

TEST_F(LayoutGridTest, OverlappingSpansFailTheRead)
{
    insert(0, 0, 0);
    insert(1, 0, 1);
    std::vector<unsigned char> bytes;
    ui_grid_t* read = round_trip(grid, &bytes);
    ASSERT_NE(read, nullptr);
    _ui_free_grid(&read);
    // The first cell made the origin of a span over the second, which holds
    // its own component.
    const size_t first_cell = 2 + 12 + 2 + 20 + 2 + 10;
    bytes[first_cell + 1] = UI_CELL_ORIGIN | UI_CELL_SPAN;
    bytes[first_cell + 2] = 2;
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_bytes(bytes), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("spans overlap"), std::string::npos);
}
