// The List's geometry: column stops from TabStops, DefaultTab and the
// labels' tabs; the cell size with its check and image columns; the
// preferred and minimum size; the scroll bars the position gives and the
// two ScrollBar sub-components with their shared attributes.
#include <string>
#include <vector>

#include "tests/ui/components/lists/list_fixture.h"
#include "ui/database/db_keyclass.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_screen.h"

using namespace list;

namespace {

// Horizontal space an item adds around its content: the left plus right margins of the List's item
// part. The expected widths below add it to a content width, so they hold whatever margins the
// style gives.
int32_t item_margins(db_handle x)
{
    const margins m = style_part_margins(x, PART_LIST_ITEM);
    return m.left + m.right;
}

} // namespace

TEST_F(ListTest, ColumnStopsFollowTabStopsTheDefaultTabAndTheLabels)
{
    const db_handle x = make_list("(x.Names \"a\" \"b\") (x.TabStops 10 20) (x.DefaultTab 8)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    // The first label has four tabs and so five columns; the label without a tab doesn't lower
    // that count.
    ASSERT_EQ(set_labels(x, {u"1\t2\t3\t4\t5", u"q"}), 0);
    const int32_t cw = list_char_width(x);
    ASSERT_GT(cw, 1);
    const int32_t m = item_margins(x);
    ASSERT_EQ(list_compute_column_stops(x, false), 0);
    // The first two stops come from TabStops, 10 and 20 characters plus the item margins. The next
    // two step on by DefaultTab: 20 + 8 = 28, then 28 + 8 = 36. Both carry the margins twice; the
    // fourth adds no further margin to the third. The fifth column is the last and has no stop,
    // hence NOT_SET.
    EXPECT_EQ(ints(x, ATTR_LIST_COLUMN_STOPS),
              (std::vector<int32_t>{10 * cw + m, 20 * cw + m, 28 * cw + 2 * m, 36 * cw + 2 * m, NOT_SET}));

    // A width given to a column survives; the last stop keeps its own only
    // when asked to.
    ASSERT_EQ(set_ints(x, ATTR_LIST_COLUMN_STOPS, {7, 70, 170, 270, -400}), 0);
    // The first four values match neither TabStops nor DefaultTab, yet they stay. With false the
    // last one, -400, goes back to NOT_SET.
    ASSERT_EQ(list_compute_column_stops(x, false), 0);
    EXPECT_EQ(ints(x, ATTR_LIST_COLUMN_STOPS), (std::vector<int32_t>{7, 70, 170, 270, NOT_SET}));
    // The call above has overwritten the last stop, so all five are stored again before the same
    // input is tried with true.
    ASSERT_EQ(set_ints(x, ATTR_LIST_COLUMN_STOPS, {7, 70, 170, 270, -400}), 0);
    ASSERT_EQ(list_compute_column_stops(x, true), 0);
    EXPECT_EQ(ints(x, ATTR_LIST_COLUMN_STOPS), (std::vector<int32_t>{7, 70, 170, 270, -400}));
}

TEST_F(ListTest, ListsWithoutTabsHaveNoColumnStops)
{
    // One tab makes two columns, so "a\tb" needs two stops. In the last case the label has no tab
    // and the three stops come from the header "A\tB\tC" alone. Arrows stay at 0 for the plain
    // list that has two stops, since it isn't a header list.
    const struct {
        const char* resources;
        const char16_t* label;
        const char16_t* header;
        size_t stops;
        size_t arrows;
    } cases[] = {
        {"", u"plain", u"", 0, 0},
        // The wrapped layout has no columns, whatever the tabs.
        {"(x.Wrap 1)", u"a\tb", u"", 0, 0},
        {"", u"a\tb", u"", 2, 0},
        // Header texts count their tabs too, and a header list has an arrow per stop.
        {"(x.ListType 1)", u"a", u"A\tB\tC", 3, 3},
    };
    // Stops already stored on a list survive a new computation, so each case builds a fresh list
    // under its own device name instead of reusing one.
    const char* devices[] = {"D0", "D1", "D2", "D3"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const db_handle x = make_list(std::string("(x.Names \"a\") ") + cases[i].resources, devices[i]);
        ASSERT_NE(x, DB_HANDLE_ERROR);
        ASSERT_EQ(set_labels(x, {cases[i].label}), 0);
        ASSERT_EQ(_ui_attr_modify_str(x, ATTR_COLUMN_LABEL, cases[i].header), 0);
        ASSERT_EQ(list_compute_column_stops(x, false), 0);
        EXPECT_EQ(ints(x, ATTR_LIST_COLUMN_STOPS).size(), cases[i].stops) << i;
        EXPECT_EQ(ints(x, ATTR_LIST_COLUMN_ARROWS).size(), cases[i].arrows) << i;
    }
}

// Compares two lists with the same names and labels that differ only in ListType, so a difference
// in cell width can come only from the check column.
TEST_F(ListTest, ACheckListsCellGrowsByItsCheckColumn)
{
    layout_fixture::every_image_loads(13);
    const db_handle plain = make_list("(x.Names \"a\" \"b\") (x.Labels \"one\" \"three\")", "D0");
    const db_handle checked = make_list("(x.Names \"a\" \"b\") (x.Labels \"one\" \"three\") (x.ListType 2)", "D1");
    ASSERT_NE(plain, DB_HANDLE_ERROR);
    ASSERT_NE(checked, DB_HANDLE_ERROR);
    // The check width, cell width and cell height read below are stored on the list by this call,
    // so it has to come first.
    ASSERT_EQ(list_compute_cell_size(plain), 0);
    ASSERT_EQ(list_compute_cell_size(checked), 0);
    const int32_t left = style_part_margins(checked, PART_LIST_ITEM).left;
    EXPECT_EQ(attr(plain, ATTR_LIST_CHECK_WIDTH), 0);
    // The check column is the 13 pixel image plus one left item margin as a gap; with a left
    // margin of 2 it would be 15.
    EXPECT_EQ(attr(checked, ATTR_LIST_CHECK_WIDTH), 13 + left);
    EXPECT_EQ(attr(checked, ATTR_LIST_CELL_WIDTH), attr(plain, ATTR_LIST_CELL_WIDTH) + 13 + left);
    EXPECT_GT(attr(plain, ATTR_LIST_CELL_HEIGHT), 0);
    // The image queries aren't held by a list, so they are reset by hand to keep the 13 pixel
    // images out of other tests.
    _ui_img_set_queries(nullptr);
}

TEST_F(ListTest, AFixedColumnWidthCutsWiderItems)
{
    // Display kind 0 measures no text: the items are as wide as their
    // 100 pixel images.
    layout_fixture::every_image_loads(100);
    const std::string items = "(x.Names \"a\" \"b\") (x.Labels \"A\" \"B\") (x.ItemImage \"i\" \"j\") (x.Wrap 1)";
    const struct {
        const char* settings;
        bool fixed;
    } cases[] = {
        {" (x.DefaultColumnWidth 10) (x.TruncateLabel 1)", true},
        // Untruncated items keep their width when it is larger.
        {" (x.DefaultColumnWidth 10) (x.TruncateLabel 0)", false},
    };
    const char* devices[] = {"D0", "D1"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const db_handle x = make_list(items + cases[i].settings, devices[i]);
        ASSERT_NE(x, DB_HANDLE_ERROR);
        ASSERT_EQ(list_compute_cell_size(x), 0);
        // The column width is given in characters: ten of them at the known character width, plus
        // the item margins.
        const int32_t ten = 10 * KNOWN_CHAR_WIDTH + item_margins(x);
        // A truncating list takes exactly the given width, although its images are 100 pixels
        // wide. Without truncation only a lower bound is checked: the image and the margins must
        // fit.
        if (cases[i].fixed)
            EXPECT_EQ(attr(x, ATTR_LIST_CELL_WIDTH), ten);
        else
            EXPECT_GE(attr(x, ATTR_LIST_CELL_WIDTH), 100 + item_margins(x));
    }
    _ui_img_set_queries(nullptr);
}

TEST_F(ListTest, TheImageColumnComesFromImageWidthOrTheItemImages)
{
    layout_fixture::every_image_loads(9);
    // A given ImageWidth wins over the 9 pixel images: the attribute keeps 20 and the column uses
    // the scaled value. Without one, the width comes from the images and is stored with the
    // COMPUTED_SIZE bit, which tells it from a width that was given. With neither, the attribute
    // stays NOT_SET and the column takes no space.
    const struct {
        const char* resources;
        int32_t image_width_after;
        int32_t image_column;
    } cases[] = {
        {"(x.ImageWidth 20) (x.ItemImage \"i\" \"j\")", 20, _ui_scale(20)},
        {"(x.ItemImage \"i\" \"j\")", 9 | COMPUTED_SIZE, 9},
        {"", NOT_SET, 0},
    };
    const char* devices[] = {"D0", "D1", "D2"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const db_handle x =
            make_list(std::string("(x.Names \"a\" \"b\") (x.Labels \"A\" \"B\") ") + cases[i].resources, devices[i]);
        ASSERT_NE(x, DB_HANDLE_ERROR);
        ASSERT_EQ(list_compute_cell_size(x), 0);
        EXPECT_EQ(attr(x, ATTR_IMAGE_WIDTH), cases[i].image_width_after) << cases[i].resources;
        // No gap to a text: display kind 0 measures none.
        EXPECT_EQ(attr(x, ATTR_LIST_IMAGE_WIDTH), cases[i].image_column) << cases[i].resources;
    }
    _ui_img_set_queries(nullptr);
}

TEST_F(ListTest, SizeByContentsAsksForTheColumnsTheItemsNeed)
{
    // Position 5 gives no scroll bars, so the preferred size is made of cells alone.
    const db_handle x = make_list("(x.Names \"a\" \"b\" \"c\" \"d\" \"e\" \"f\" \"g\") (x.Labels \"A\" \"B\" \"C\" "
                                  "\"D\" \"E\" \"F\" \"G\") (x.Wrap 1) (x.VertCells 3) (x.SizeByContents 1) "
                                  "(x.ScrollBarPosition 5)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(list_compute_cell_size(x), 0);
    ui_size preferred{0, 0};
    ui_size minimum{0, 0};
    ASSERT_EQ(list_compute_preferred_size(x, &preferred, &minimum, true, true), 0);
    // Seven items in columns of three cells fill two columns and start a third: 7 / 3 rounded up
    // is 3.
    EXPECT_EQ(preferred.width, 3 * attr(x, ATTR_LIST_CELL_WIDTH));
    EXPECT_EQ(preferred.height, 3 * attr(x, ATTR_LIST_CELL_HEIGHT));
}

TEST_F(ListTest, SizesStayWithin0And32767)
{
    // The huge column and row counts push the sizes past the upper limit, where they must be cut
    // to 32767. MinColumns does the same for the minimum width.
    const db_handle x = make_list("(x.Names \"a\") (x.Labels \"A\") (x.Columns 32000) (x.MinColumns 32000) "
                                  "(x.VisibleRows 30000) (x.ScrollBarPosition 5)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(list_compute_cell_size(x), 0);
    ui_size preferred{0, 0};
    ui_size minimum{0, 0};
    ASSERT_EQ(list_compute_preferred_size(x, &preferred, &minimum, false, false), 0);
    EXPECT_EQ(preferred.width, 32767);
    EXPECT_EQ(preferred.height, 32767);
    EXPECT_EQ(minimum.width, 32767);
}

TEST_F(ListTest, BarsThatAlwaysShowCountInTheMinimumSize)
{
    const db_handle x = make_list("(x.Names \"a\") (x.Labels \"A\") (x.ScrollBarsWhenNeeded 0)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(list_compute_cell_size(x), 0);
    // No bars are made in this test; the size computation takes their thickness from these
    // attributes of the List. 15 and 17 differ so that a mix-up of the two directions would show.
    ASSERT_EQ(set(x, ATTR_HORZ_SCROLL_HEIGHT, 15), 0);
    ASSERT_EQ(set(x, ATTR_VERT_SCROLL_WIDTH, 17), 0);
    // A horizontal bar costs height and a vertical one costs width: position 9 has both, 8 only
    // the horizontal, 6 only the vertical and 5 neither.
    const struct {
        int32_t position;
        int32_t extra_width, extra_height;
    } cases[] = {{9, 17, 15}, {8, 0, 15}, {6, 17, 0}, {5, 0, 0}};
    // Position 5 gives the size without bars, the base that each case below is measured against.
    ASSERT_EQ(set(x, ATTR_SCROLL_BAR_POSITION, 5), 0);
    ui_size bare{0, 0};
    // The preferred size may be null when only the minimum is wanted.
    ASSERT_EQ(list_compute_preferred_size(x, nullptr, &bare, false, false), 0);
    for (const auto& c : cases) {
        ASSERT_EQ(set(x, ATTR_SCROLL_BAR_POSITION, c.position), 0);
        ui_size minimum{0, 0};
        ASSERT_EQ(list_compute_preferred_size(x, nullptr, &minimum, false, false), 0);
        EXPECT_EQ(minimum.width, bare.width + c.extra_width) << c.position;
        EXPECT_EQ(minimum.height, bare.height + c.extra_height) << c.position;
    }
}

TEST_F(ListTest, TheBarsAreMadeWithTheirRangesAndShareTheListsStyle)
{
    // A resources text that is a single digit is a scroll bar position, not a resource list; it is
    // set on the List after creation.
    const struct {
        const char* resources;
        bool horizontal, vertical;
        bool by_columns;
    } cases[] = {
        {"", true, true, false},
        {"(x.Wrap 1)", true, true, true},
        {"5", false, false, false},
        {"0", false, false, false},
        {"6", false, true, false},
    };
    const char* devices[] = {"D0", "D1", "D2", "D3", "D4"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // The empty text starts with its terminating zero and a resource list with a parenthesis,
        // so neither is taken for a position.
        const bool position = c.resources[0] >= '0' && c.resources[0] <= '9';
        const db_handle x = make_list(position ? "" : c.resources, devices[i]);
        ASSERT_NE(x, DB_HANDLE_ERROR);
        if (position) {
            ASSERT_EQ(set(x, ATTR_SCROLL_BAR_POSITION, c.resources[0] - '0'), 0);
        }
        testing::internal::CaptureStderr();
        // Must not be an ASSERT: a failure would leave the test with stderr still captured. The
        // captured text is added to the messages of the checks on which bars exist.
        EXPECT_EQ(list_make_scroll_bars(x, false), 0);
        printed = testing::internal::GetCapturedStderr();
        const db_handle horizontal = _ui_krn_get_sub_component(x, BAR_HORIZONTAL);
        const db_handle vertical = _ui_krn_get_sub_component(x, BAR_VERTICAL);
        EXPECT_EQ(horizontal != DB_HANDLE_ERROR, c.horizontal) << c.resources << printed;
        EXPECT_EQ(vertical != DB_HANDLE_ERROR, c.vertical) << c.resources << printed;
        if (horizontal != DB_HANDLE_ERROR) {
            EXPECT_STREQ(db_key_name(horizontal), ".ListHorzScroll");
            EXPECT_EQ(attr(horizontal, ATTR_MIN_INTEGER), 0);
            EXPECT_EQ(attr(horizontal, ATTR_MAX_INTEGER), 100);
            // A wrapped list scrolls sideways by whole columns, one per step; the others move by
            // the width of a character.
            EXPECT_EQ(attr(horizontal, ATTR_LINE_INTERVALS), c.by_columns ? 1 : list_char_width(x)) << c.resources;
            // The List keeps the thickness of each bar in its own attributes, the same ones the
            // minimum size is computed from.
            EXPECT_EQ(attr(x, ATTR_HORZ_SCROLL_HEIGHT), attr(horizontal, ATTR_HEIGHT));
        }
        if (vertical != DB_HANDLE_ERROR) {
            EXPECT_STREQ(db_key_name(vertical), ".ListVertScroll");
            // The vertical range runs the other way round from the horizontal one, with 100 as its
            // minimum and 0 as its maximum.
            EXPECT_EQ(attr(vertical, ATTR_MIN_INTEGER), 100);
            EXPECT_EQ(attr(vertical, ATTR_MAX_INTEGER), 0);
            EXPECT_EQ(attr(vertical, ATTR_LINE_INTERVALS), 1);
            EXPECT_EQ(attr(x, ATTR_VERT_SCROLL_WIDTH), attr(vertical, ATTR_WIDTH));
        }
        if (horizontal != DB_HANDLE_ERROR && vertical != DB_HANDLE_ERROR) {
            // The List's Style is the bars' own: one value, held by the List.
            ASSERT_EQ(_ui_attr_modify_str(x, ATTR_STYLE, "Shared look"), 0);
            // Neither bar is written to. Both must show the new Style because their value lives on
            // the parent List.
            for (db_handle bar : {horizontal, vertical}) {
                EXPECT_EQ(db_value_on_parent(bar, ATTR_STYLE), 1);
                EXPECT_STREQ(text_or_null(bar, ATTR_STYLE), "Shared look");
            }
        }
    }
}

TEST_F(ListTest, AnUnmeasuredListLaysOutWithoutDividingByItsCellHeight)
{
    const struct {
        const char* resources;
    } cases[] = {{"(x.Wrap 1)"}, {"(x.Orientation 0)"}, {""}};
    const char* devices[] = {"D0", "D1", "D2"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const db_handle x =
            make_list(std::string("(x.Names \"a\" \"b\" \"c\") ") + cases[i].resources, devices[i]);
        ASSERT_NE(x, DB_HANDLE_ERROR);
        // Pins the precondition: list_compute_cell_size has not been called, so the cell height is
        // still 0 and a division by it would fail.
        ASSERT_EQ(attr(x, ATTR_LIST_CELL_HEIGHT), 0);
        // The size is set by hand and agrees with the 120 by 60 passed to the layout call below.
        ASSERT_EQ(set(x, ATTR_WIDTH, 120), 0);
        ASSERT_EQ(set(x, ATTR_HEIGHT, 60), 0);
        list_rects rects{};
        EXPECT_EQ(list_layout_rects(x, {120, 60}, &rects), 0) << cases[i].resources;
        EXPECT_EQ(list_compute_scroll_ranges(x), 0) << cases[i].resources;
        // Even without a cell size the row and column counts are at least 1.
        EXPECT_GE(attr(x, ATTR_LIST_CELL_ROWS), 1) << cases[i].resources;
        EXPECT_GE(attr(x, ATTR_LIST_CELL_COLUMNS), 1) << cases[i].resources;
        int32_t where = -9;
        // The point lies inside the 120 by 60 list, which has three items, but without a cell
        // height no entry can be found and the answer is -1.
        EXPECT_EQ(list_entry_from_point(x, {5, 5}, true, {.where = &where}), -1) << cases[i].resources;
    }
}
