// The Table's geometry at display kind 0: column widths from characters,
// kept user widths, the sharing of left-over width, the locked bands, the
// rows in view with the vertical scroll limit, when the bars are taken, and
// where a bar at the top left lies, and the sizes get_size reports.
#include <string>
#include <vector>

#include "tests/ui/components/lists/table_fixture.h"

// Inside the kind's namespace: its ids hide those other kinds' tests pull in.
namespace table {

namespace {

std::string text_of(const ui_rect& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
           std::to_string(r.height);
}

} // namespace

TEST_F(TableTest, ColumnWidthsCountAverageCharactersAndSpacing)
{
    const db_handle t = grid(1, 5);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    use_font(t, "TableEightPixelFont", 8, 14);
    // Stored as they stand: a creation would clamp the negative ones to 0.
    ASSERT_EQ(set_ints(t, ATTR_COLUMN_WIDTHS, {10, 0, -4, -32768, 1}), 0);
    ASSERT_EQ(table_compute_column_widths(t, false), 0);
    // A content-sized column with no label and no header is as wide as its
    // spacing.
    const std::vector<int32_t> want = {86, 0, 0, 6, 14};
    EXPECT_EQ(ints(t, ATTR_INIT_COLUMN_WIDTHS), want);
    EXPECT_EQ(ints(t, ATTR_FINE_COLUMN_WIDTHS), want);
}

TEST_F(TableTest, AWidthTheUserSetSurvivesARecomputation)
{
    const db_handle t = grid(1, 3, "(t.ColumnWidths 2 2 2)");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    use_font(t, "TableEightPixelFont", 8, 14);
    ASSERT_EQ(set_ints(t, ATTR_INIT_COLUMN_WIDTHS, {-1, 50, 0}), 0);
    ASSERT_EQ(table_compute_column_widths(t, false), 0);
    EXPECT_EQ(ints(t, ATTR_INIT_COLUMN_WIDTHS), (std::vector<int32_t>{22, 50, 0}));
}

TEST_F(TableTest, LeftOverWidthIsSharedByWeightAndNeverOverspent)
{
    const struct {
        int32_t extra;
        std::vector<int32_t> weights;
        std::vector<int32_t> grown;
    } cases[] = {
        {7, {1, 2}, {3, 4}},
        // Shares 2 and 2: one odd pixel is left, for the first column.
        {5, {3, 3}, {3, 2}},
        {6, {0, 1, 1}, {0, 3, 3}},
        {9, {0, 0, 0}, {0, 0, 0}},
        {-4, {1, 1, 1}, {0, 0, 0}},
        // Shares of nothing take no odd pixel either.
        {2, {1, 1, 1}, {0, 0, 0}},
    };
    const db_handle t = grid(1, 3);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    for (const auto& c : cases) {
        std::vector<int32_t> init(c.weights.size(), 10);
        ASSERT_EQ(set_ints(t, ATTR_INIT_COLUMN_WIDTHS, init), 0);
        ASSERT_EQ(set_ints(t, ATTR_COLUMN_RESIZINGS, c.weights), 0);
        ASSERT_EQ(set_all(t, {{ATTR_MAX_WIDTH, 100}, {ATTR_LEFT_POS, 100 + c.extra}}), 0);
        ASSERT_EQ(table_share_extra_width(t), 0);
        std::vector<int32_t> grown;
        for (int32_t width : ints(t, ATTR_FINE_COLUMN_WIDTHS))
            grown.push_back(width - 10);
        EXPECT_EQ(grown, c.grown) << c.extra;
    }
}

TEST_F(TableTest, LockedBandsCountOnlyWhatIsLockedAndShown)
{
    const struct {
        int32_t locked_columns;
        std::vector<int32_t> visibilities;
        int32_t locked_width;
    } cases[] = {
        {2, {1, 1, 1}, 30},
        {3, {1, 1, 1}, 0},
        {5, {1, 1, 1}, 0},
        {0, {1, 1, 1}, 0},
        // A hidden locked column shows nothing and takes no room.
        {2, {1, 0, 1}, 10},
    };
    const db_handle t = grid(4, 3, "(t.LockedRows 4)");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    ASSERT_EQ(set_ints(t, ATTR_FINE_COLUMN_WIDTHS, {10, 20, 40}), 0);
    ASSERT_EQ(set_all(t, {{ATTR_LIST_ITEM_HEIGHT, 15}}), 0);
    for (const auto& c : cases) {
        ASSERT_EQ(set_all(t, {{ATTR_LOCKED_COLUMNS, c.locked_columns}}), 0);
        ASSERT_EQ(set_ints(t, ATTR_COLUMN_VISIBILITIES, c.visibilities), 0);
        table_rects rects{};
        ASSERT_EQ(table_layout(t, {200, 100}, &rects), 0);
        EXPECT_EQ(attr(t, ATTR_LOCKED_COLUMN_WIDTH), c.locked_width) << c.locked_columns;
        EXPECT_EQ(rects.cell_area[2].width, c.locked_width) << c.locked_columns;
    }
    // As many locked rows as rows lock none.
    EXPECT_EQ(table_locked_rows(t), 0);
    EXPECT_EQ(attr(t, ATTR_LOCKED_ROW_HEIGHT), 0);
    EXPECT_EQ(table_layout(t, {-1, 100}, nullptr), -1);
}

TEST_F(TableTest, RowsInViewAndTheVerticalLimit)
{
    // 20-pixel rows in a 70-pixel area: four rows show, three of them whole.
    const db_handle t = grid(10, 1, "(t.ScrollBarPosition 6) (t.ScrollBarsWhenNeeded 0)");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    ASSERT_EQ(set_all(t, {{ATTR_LIST_ITEM_HEIGHT, 20}, {ATTR_VERT_SCROLL_WIDTH, 15}, {ATTR_WIDTH, 120},
                          {ATTR_HEIGHT, 70}, {ATTR_VERT_SCROLL, 50}}),
              0);
    ASSERT_EQ(table_visible_area(t), 0);
    EXPECT_EQ(attr(t, ATTR_TOP_POS), 70);
    EXPECT_EQ(attr(t, ATTR_VISIBLE_ROWS), 4);
    EXPECT_EQ(attr(t, ATTR_VISIBLE_LINES), 3);
    EXPECT_EQ(attr(t, ATTR_BOTTOM_POS), 7);
    EXPECT_EQ(attr(t, ATTR_VERT_SCROLL), 7);
    EXPECT_EQ(attr(t, ATTR_TABLE_Y_OFFSET), -140);
    // Without a horizontal bar nothing scrolls sideways.
    EXPECT_EQ(attr(t, ATTR_RIGHT_POS), 0);
}

TEST_F(TableTest, BarsAreTakenWhenTheContentDoesNotFit)
{
    const struct {
        int32_t width;
        int32_t height;
        bool horizontal;
        bool vertical;
    } cases[] = {
        // Exactly as wide as the columns, tall enough for the rows.
        {100, 200, false, false},
        {99, 200, true, false},
        {100, 50, true, true},
        {115, 50, false, true},
    };
    const db_handle t = grid(5, 2, "(t.ScrollBarPosition 9)");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    ASSERT_EQ(set_all(t, {{ATTR_MAX_WIDTH, 100}, {ATTR_MAX_HEIGHT, 100}, {ATTR_HORZ_SCROLL_HEIGHT, 12},
                          {ATTR_VERT_SCROLL_WIDTH, 15}}),
              0);
    for (const auto& c : cases) {
        table_rects rects{};
        ASSERT_EQ(table_layout(t, {c.width, c.height}, &rects), 0);
        EXPECT_EQ(rects.horizontal_bar.height > 0, c.horizontal) << c.width << "x" << c.height;
        EXPECT_EQ(rects.vertical_bar.width > 0, c.vertical) << c.width << "x" << c.height;
    }
}

TEST_F(TableTest, BarsAtTheTopLeftLieBetweenTheHeadersAndTheCells)
{
    const db_handle t = grid(5, 2, "(t.ScrollBarPosition 1) (t.ScrollBarsWhenNeeded 0)");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    ASSERT_EQ(set_all(t, {{ATTR_HORZ_SCROLL_HEIGHT, 12}, {ATTR_VERT_SCROLL_WIDTH, 15},
                          {ATTR_TABLE_ROW_HEADER_WIDTH, 30}, {ATTR_TABLE_COLUMN_HEADER_HEIGHT, 20}}),
              0);
    table_rects rects{};
    ASSERT_EQ(table_layout(t, {200, 150}, &rects), 0);
    EXPECT_EQ(text_of(rects.vertical_bar), "30,32,15,118");
    EXPECT_EQ(text_of(rects.horizontal_bar), "45,20,155,12");
    EXPECT_EQ(text_of(rects.cell_area[0]), "45,32,155,118");
    EXPECT_EQ(text_of(rects.column_header[0]), "30,0,170,20");
    EXPECT_EQ(text_of(rects.row_header[0]), "0,20,30,130");

    // The default corner keeps headers and cells in line, the bars beyond.
    ASSERT_EQ(set_all(t, {{ATTR_SCROLL_BAR_POSITION, 9}}), 0);
    ASSERT_EQ(table_layout(t, {200, 150}, &rects), 0);
    EXPECT_EQ(text_of(rects.cell_area[0]), "30,20,155,118");
    EXPECT_EQ(text_of(rects.vertical_bar), "185,20,15,118");
    EXPECT_EQ(text_of(rects.horizontal_bar), "30,138,155,12");
}

TEST_F(TableTest, HeaderStripsAreShownOnlyWithTheirHeadersAndKeepTheSpacingAround)
{
    const db_handle t = grid(2, 2, "(t.RowLabels \"a\" \"abcd\") (t.ColumnLabels \"x\" \"y\")");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    // Labels given at creation show their headers.
    EXPECT_EQ(attr(t, ATTR_TABLE_ROW_HEADERS), 1);
    EXPECT_EQ(attr(t, ATTR_TABLE_COLUMN_HEADERS), 1);
    // Headers not shown take no room.
    ASSERT_EQ(set_all(t, {{ATTR_TABLE_ROW_HEADERS, 0}, {ATTR_TABLE_COLUMN_HEADERS, 0}}), 0);
    ASSERT_EQ(table_header_sizes(t), 0);
    EXPECT_EQ(attr(t, ATTR_TABLE_ROW_HEADER_WIDTH), 0);
    EXPECT_EQ(attr(t, ATTR_TABLE_COLUMN_HEADER_HEIGHT), 0);
    ASSERT_EQ(set_all(t, {{ATTR_TABLE_ROW_HEADERS, 1}, {ATTR_TABLE_COLUMN_HEADERS, 1}}), 0);
    ASSERT_EQ(table_header_sizes(t), 0);
    // Display kind 0 measures no text: what is left is the spacing on
    // either side, which the style's zero margins do not exceed.
    EXPECT_EQ(attr(t, ATTR_TABLE_ROW_HEADER_WIDTH), 2 * 3);
    EXPECT_EQ(attr(t, ATTR_TABLE_COLUMN_HEADER_HEIGHT), 2 * 1);
}

TEST_F(TableTest, NaturalSizesCountCharactersRowsAndTheBarsTheyNeed)
{
    const db_handle t = grid(10, 1, "(t.Columns 10) (t.MinColumns 4) (t.VisibleRows 3) (t.MinRows 1)");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    use_font(t, "TableEightPixelFont", 8, 14);
    ASSERT_EQ(set_all(t, {{ATTR_LIST_ITEM_HEIGHT, 16}, {ATTR_HORZ_SCROLL_HEIGHT, 12}, {ATTR_VERT_SCROLL_WIDTH, 15},
                          {ATTR_MAX_WIDTH, 40}, {ATTR_MAX_HEIGHT, 160}}),
              0);
    ui_size preferred{};
    ui_size minimum{};
    ASSERT_EQ(table_natural_sizes(t, &preferred, &minimum), 0);
    // The rows do not fit either size: each takes the vertical bar, and the
    // narrower minimum then also the horizontal one.
    EXPECT_EQ(preferred.width, 80 + 15);
    EXPECT_EQ(preferred.height, 48);
    EXPECT_EQ(minimum.width, 32 + 15);
    EXPECT_EQ(minimum.height, 16 + 12);
}

// get_size: a Table without a size reports its natural sizes, whatever
// _MinWidth and _MinHeight hold; one with a size reports that size and its
// minimum.
TEST_F(TableTest, GetSizeReportsTheNaturalSizesUnlessTheTableHasASize)
{
    const db_handle t = grid(10, 1, "(t.Columns 10) (t.MinColumns 4) (t.VisibleRows 3) (t.MinRows 1)");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    use_font(t, "TableEightPixelFont", 8, 14);
    ui_size natural{};
    ui_size least{};
    ASSERT_EQ(set_all(t, {{ATTR_WIDTH, -1}, {ATTR_HEIGHT, -1}}), 0);
    ASSERT_EQ(table_get_size(t, &natural, &least), 0);
    ASSERT_GT(natural.width, 0);
    ASSERT_GT(natural.height, 0);
    const struct {
        const char* what;
        int32_t width, height, min_width, min_height;
        ui_size preferred, minimum;
    } cases[] = {
        {"no size, a small minimum", -1, -1, 1, 1, natural, least},
        {"no size, a large minimum", -1, -1, 999, 777, natural, least},
        {"no width", -1, 200, 999, 777, natural, least},
        {"a size", 300, 200, 50, 40, {300, 200}, {50, 40}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(set_all(t, {{ATTR_WIDTH, c.width}, {ATTR_HEIGHT, c.height}, {ATTR_MIN_WIDTH, c.min_width},
                              {ATTR_MIN_HEIGHT, c.min_height}}),
                  0)
            << c.what;
        ui_size preferred{};
        ui_size minimum{};
        ASSERT_EQ(table_get_size(t, &preferred, &minimum), 0) << c.what;
        EXPECT_EQ(text_of({0, 0, preferred.width, preferred.height}),
                  text_of({0, 0, c.preferred.width, c.preferred.height}))
            << c.what;
        EXPECT_EQ(text_of({0, 0, minimum.width, minimum.height}), text_of({0, 0, c.minimum.width, c.minimum.height}))
            << c.what;
    }
}

} // namespace table
