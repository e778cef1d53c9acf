// The List's hit tests and entry geometry: the entry under a point in the
// three layouts with and without group headings, entry rectangles, the
// column under an x position, the frame part by the bars shown, and the
// links of rich-text labels.
#include <string>
#include <vector>

#include "tests/ui/components/lists/list_fixture.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_screen.h"

using namespace list;

namespace {

// Items a to f, cells 100 x 10, ten rows in view, no bars, 120 x 100.
const char* const s_items = "(x.Names \"a\" \"b\" \"c\" \"d\" \"e\" \"f\") (x.Labels \"A\" \"B\" \"C\" \"D\" \"E\" \"F\")";

} // namespace

struct ListHitTest : ListTest {
    db_handle measured(const std::string& resources, const char* device = "D")
    {
        const db_handle x = make_list(std::string(s_items) + " " + resources, device);
        EXPECT_NE(x, DB_HANDLE_ERROR);
        const struct {
            int32_t attribute;
            int32_t value;
        } geometry[] = {
            {ATTR_LIST_CELL_WIDTH, 100}, {ATTR_LIST_CELL_HEIGHT, 10}, {ATTR_LIST_CELL_ROWS, 10},
            {ATTR_LIST_CELL_COLUMNS, 1}, {ATTR_WIDTH, 120},           {ATTR_HEIGHT, 100},
            {ATTR_SCROLL_BAR_POSITION, 5}, {ATTR_LIST_V_SCROLL_SIZE, 100},
        };
        for (const auto& g : geometry)
            EXPECT_EQ(set(x, g.attribute, g.value), 0);
        return x;
    }
    // Groups g (from c) and h (from e, collapsed) under 12 pixel headings:
    // a, b at 0-19; g's heading 20-31, c, d 32-51; h's heading 52-63.
    db_handle grouped(const char* device = "D")
    {
        const db_handle x = measured("(x.GroupNames \"g\" \"h\") (x.GroupLabels \"G\" \"H\") (x.GroupItems \"c\" \"e\")",
                                     device);
        EXPECT_EQ(list_sync_group_starts(x), 0);
        EXPECT_EQ(set_ints(x, ATTR_GROUP_STATES, {1, 0}), 0);
        EXPECT_EQ(set(x, ATTR_LIST_GROUP_HEIGHT, 12), 0);
        return x;
    }
};

TEST_F(ListHitTest, TheEntryUnderAPoint)
{
    const db_handle plain = measured("", "D0");
    const db_handle groups = grouped("D1");
    const db_handle checks = measured("(x.ListType 2) (x.SelectionPolicy 0)", "D2");
    const db_handle checks_selecting = measured("(x.ListType 2) (x.SelectionPolicy 1)", "D3");
    const db_handle unmeasured = make_list(s_items, "D4");
    const struct {
        const char* what;
        db_handle list;
        ui_point point;
        bool clip;
        int32_t entry, where, marker;
    } cases[] = {
        {"an item", plain, {5, 15}, true, 1, 0, 0},
        {"below the last item", plain, {5, 65}, true, -1, WHERE_END, 0},
        {"above the body", plain, {5, -3}, true, -1, WHERE_UP, 0},
        {"below the rows in view", plain, {5, 101}, true, -1, WHERE_DOWN, 0},
        {"before any section", plain, {5, -3}, false, -1, WHERE_UP, 0},
        {"an expanded heading", groups, {5, 25}, true, 0x10000000, 0, 0},
        {"an item of a group", groups, {5, 40}, true, 2, 0, 0},
        {"a collapsed heading", groups, {5, 58}, true, 0x10000001, 0, 0},
        {"below a collapsed heading", groups, {5, 66}, true, -1, WHERE_END, 0},
        {"a check list that selects nothing", checks, {90, 22}, true, 2, 0, 1},
        {"a check list that selects", checks_selecting, {90, 22}, true, 2, 0, 0},
        {"an unmeasured List", unmeasured, {5, 5}, true, -1, 0, 0},
    };
    for (const auto& c : cases) {
        int32_t where = -9;
        int32_t marker = -9;
        EXPECT_EQ(list_entry_from_point(c.list, c.point, c.clip, {.where = &where, .on_marker = &marker}), c.entry)
            << c.what;
        EXPECT_EQ(where, c.where) << c.what;
        EXPECT_EQ(marker, c.marker) << c.what;
    }
}

TEST_F(ListHitTest, FlowingLayoutsCountCellsAcrossAndDown)
{
    const db_handle rows = measured("(x.Orientation 0)", "D0");
    ASSERT_EQ(set(rows, ATTR_LIST_CELL_WIDTH, 40), 0);
    ASSERT_EQ(set(rows, ATTR_LIST_CELL_COLUMNS, 3), 0);
    const db_handle columns = measured("(x.Wrap 1)", "D1");
    ASSERT_EQ(set(columns, ATTR_LIST_CELL_WIDTH, 40), 0);
    ASSERT_EQ(set(columns, ATTR_LIST_CELL_ROWS, 4), 0);
    ASSERT_EQ(set(columns, ATTR_LIST_CELL_COLUMNS, 2), 0);
    const struct {
        const char* what;
        db_handle list;
        ui_point point;
        int32_t entry, where;
    } cases[] = {
        {"second row, third cell", rows, {85, 12}, 5, 0},
        {"right of the cells", rows, {125, 2}, -1, 0},
        {"second column, second row", columns, {45, 12}, 5, 0},
        {"past the items of a column", columns, {45, 25}, -1, WHERE_END},
        {"right of the columns in view", columns, {85, 2}, -1, WHERE_RIGHT},
    };
    for (const auto& c : cases) {
        int32_t where = -9;
        EXPECT_EQ(list_entry_from_point(c.list, c.point, true, {.where = &where}), c.entry) << c.what;
        EXPECT_EQ(where, c.where) << c.what;
    }
    // Scrolled by one column, the first column in view is the second.
    ASSERT_EQ(set(columns, ATTR_LIST_H_SCROLL_POS, 1), 0);
    EXPECT_EQ(list_entry_from_point(columns, {5, 2}, true, {}), 4);
}

TEST_F(ListHitTest, EntryRectangles)
{
    const db_handle x = grouped();
    const struct {
        int32_t entry;
        int rc;
        ui_rect rect;
    } cases[] = {
        {0, 0, {0, 0, 120, 10}},
        {3, 0, {0, 42, 120, 10}},
        {0x10000000, 0, {0, 20, 120, 12}},
        {0x10000001, 0, {0, 52, 120, 12}},
        // An item of a collapsed group lies where it would if expanded.
        {5, 0, {0, 74, 120, 10}},
        {6, -1, {0, 0, 0, 0}},
        {0x10000002, -1, {0, 0, 0, 0}},
        {-1, -1, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        ui_rect rect{0, 0, 0, 0};
        EXPECT_EQ(list_entry_rect(x, c.entry, false, false, &rect), c.rc) << c.entry;
        if (c.rc == 0) {
            EXPECT_EQ(rect.x, c.rect.x) << c.entry;
            EXPECT_EQ(rect.y, c.rect.y) << c.entry;
            EXPECT_EQ(rect.width, c.rect.width) << c.entry;
            EXPECT_EQ(rect.height, c.rect.height) << c.entry;
        }
    }
    // Scrolled by 10 pixels of headings, everything moves up.
    ASSERT_EQ(set(x, ATTR_LIST_V_SCROLL_POS, 10), 0);
    ui_rect rect{0, 0, 0, 0};
    ASSERT_EQ(list_entry_rect(x, 3, false, true, &rect), 0);
    EXPECT_EQ(rect.y, 32);
}

TEST_F(ListHitTest, TheColumnUnderAnXPosition)
{
    const db_handle x = measured("(x.ListType 1)");
    ASSERT_EQ(set_ints(x, ATTR_LIST_COLUMN_STOPS, {50, 100, NOT_SET}), 0);
    ASSERT_EQ(_ui_scale(5), 5);
    const struct {
        int32_t x;
        int32_t column, near;
    } cases[] = {
        {20, 0, 0},
        // Just right of a border means the column left of it.
        {52, 0, 1},
        {75, 1, 0},
        {97, 1, 1},
        // The last stop reaches the body's right edge.
        {119, 2, 1},
        {110, 2, 0},
        {130, -1, 0},
    };
    for (const auto& c : cases) {
        int32_t near = -9;
        EXPECT_EQ(list_column_from_x(x, c.x, &near, nullptr), c.column) << c.x;
        EXPECT_EQ(near, c.near) << c.x;
    }
    EXPECT_EQ(list_column_from_x(x, 130, nullptr, nullptr), 3);
    const db_handle bare = measured("", "E");
    int32_t near = -9;
    EXPECT_EQ(list_column_from_x(bare, 10, &near, nullptr), -1);
    EXPECT_EQ(near, 0);
    // The stops as x positions of the body.
    EXPECT_EQ(list_column_x(x, 0), 50);
    EXPECT_EQ(list_column_x(x, 2), 120);
    EXPECT_EQ(list_column_x(x, 3), 100);
    EXPECT_EQ(list_column_x(x, 4), 0);
}

TEST_F(ListHitTest, TheFramePartFollowsTheBarsShown)
{
    const db_handle x = measured("");
    ASSERT_EQ(set(x, ATTR_SCROLL_BAR_POSITION, 9), 0);
    ASSERT_EQ(list_make_scroll_bars(x, false), 0);
    const db_handle horizontal = _ui_krn_get_sub_component(x, BAR_HORIZONTAL);
    const db_handle vertical = _ui_krn_get_sub_component(x, BAR_VERTICAL);
    ASSERT_NE(horizontal, DB_HANDLE_ERROR);
    ASSERT_NE(vertical, DB_HANDLE_ERROR);
    const struct {
        int32_t position, horizontal, vertical, decor, part;
    } cases[] = {
        {6, 0, 1, 1, PART_LIST_VERT_SCROLL}, {6, 1, 0, 1, PART_LIST},
        {8, 1, 0, 1, PART_LIST_HORZ_SCROLL}, {8, 0, 1, 1, PART_LIST},
        {9, 1, 1, 1, PART_LIST_BOTH_SCROLL}, {9, 1, 0, 1, PART_LIST_HORZ_SCROLL},
        {9, 0, 1, 1, PART_LIST_VERT_SCROLL}, {9, 0, 0, 1, PART_LIST},
        {1, 1, 1, 1, PART_LIST},             {9, 1, 1, 0, -1},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(set(x, ATTR_SCROLL_BAR_POSITION, c.position), 0);
        ASSERT_EQ(set(horizontal, ATTR_VISIBLE, c.horizontal), 0);
        ASSERT_EQ(set(vertical, ATTR_VISIBLE, c.vertical), 0);
        for (int32_t side : {ATTR_LEFT_DECOR, ATTR_TOP_DECOR, ATTR_RIGHT_DECOR, ATTR_BOTTOM_DECOR})
            ASSERT_EQ(set(x, side, c.decor), 0);
        EXPECT_EQ(list_frame_part(x), c.part) << c.position << c.horizontal << c.vertical << c.decor;
    }
}

TEST_F(ListHitTest, ALinkInARichTextLabelGivesItsTargetAndHelp)
{
    const db_handle x = measured("(x.RichText 2)");
    const char16_t* const link = u"<HTML><a href=\"there\" title=\"Go there\">linktext linktext linktext</a></HTML>";
    ASSERT_EQ(set_labels(x, {link, link, u"plain", u"D", u"E", u"F"}), 0);
    // Items 0 and 1 were drawn at the same place; 2 below them. The engine
    // lays the text out inside its margins, as the drawing does: the link
    // lies 10 pixels in from the label's corner.
    ASSERT_EQ(set(x, ATTR_LIST_CELL_HEIGHT, 30), 0);
    ASSERT_EQ(set_ints(x, ATTR_LIST_LABEL_RECTS, {0, 0, 0, 100, 30, 1, 0, 0, 100, 30, 2, 0, 40, 100, 30}), 0);
    const int32_t parses = list_link_parses();
    int32_t help = -9;
    EXPECT_EQ(list_link_at(x, {13, 13}, 0, &help), 1);
    EXPECT_EQ(help, 1);
    EXPECT_STREQ(text_or_null(x, ATTR_LINK), "there");
    const char16_t* tip = wide_text_or_null(x, ATTR_LIST_LINK_HELP_TEXT);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(std::u16string(tip), u"Go there");
    // The same text at the same place is not parsed again.
    EXPECT_EQ(list_link_at(x, {13, 13}, 1, nullptr), 1);
    EXPECT_EQ(list_link_parses(), parses + 1);
    // The toolkit's shutdown lets the document go.
    _ui_krn_lists_close();
    EXPECT_EQ(list_link_at(x, {13, 13}, 1, nullptr), 1);
    EXPECT_EQ(list_link_parses(), parses + 2);
    // Outside the label's record, in its margin, and in a plain label, there
    // is no link.
    EXPECT_EQ(list_link_at(x, {13, 33}, 0, &help), 0);
    EXPECT_EQ(help, 0);
    EXPECT_EQ(list_link_at(x, {3, 3}, 0, nullptr), 0);
    EXPECT_EQ(list_link_at(x, {13, 53}, 2, nullptr), 0);
    int32_t on_link = -9;
    EXPECT_EQ(list_entry_from_point(x, {13, 13}, true, {.on_link = &on_link}), 0);
    EXPECT_EQ(on_link, 1);
}

TEST_F(ListHitTest, LabelPlacementLeavesTheCheckColumnAndCentresTheImage)
{
    const db_handle x = measured("(x.ListType 2)");
    ASSERT_EQ(set(x, ATTR_LIST_CHECK_WIDTH, 10), 0);
    const ui_rect cell = {0, 0, 100, 20};
    ui_rect image = {0, 0, 16, 16};
    ui_rect text = {0, 0, 30, 12};
    ASSERT_EQ(list_place_label(x, cell, {8, 8}, &image, &text), 0);
    // An 8 pixel image in its 16 pixel box, right of the check column,
    // the text right of the box.
    EXPECT_EQ(image.width, 8);
    EXPECT_EQ(image.height, 8);
    EXPECT_GE(image.x, 10 + 4);
    EXPECT_GE(text.x, image.x - 4 + 16);
    EXPECT_EQ(text.width, 30);
    EXPECT_EQ(text.height, 12);
    // Parts without a size have no rectangle.
    ui_rect no_image = {0, 0, 0, 0};
    ui_rect no_text = {0, 0, 30, 12};
    ASSERT_EQ(list_place_label(x, cell, {0, 0}, &no_image, &no_text), 0);
    EXPECT_EQ(no_image.x + no_image.y + no_image.width + no_image.height, 0);
    EXPECT_GE(no_text.x, 10);
}
