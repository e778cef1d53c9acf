// The MenuBar's geometry and looks at display kind 0: entries laid out in
// rows that wrap, all as high as the tallest entry; the one-row size and
// the minimum; the style state each entry draws in; and where a MenuPane
// opens for its entry inside the work area.
#include <gtest/gtest.h>

#include "tests/ui/components/menus/menubar_fixture.h"
#include "ui/graphics/gfx_label.h"
#include "ui/platform/plat_view.h"
#include "zarevud/rtlcore/memmgr.h"

namespace mb = menubar;

namespace {

struct MenuBarViewTest : MenuBarTest {
    // A bar of three entries measured as the given sizes.
    db_handle measured(const std::vector<int32_t>& widths, const std::vector<int32_t>& heights)
    {
        const db_handle b = bar("File Edit View", {{"File", "&File"}, {"Edit", "&Edit"}, {"View", "&View"}});
        EXPECT_EQ(_ui_attr_modify(b, mb::ATTR_ITEM_WIDTH, widths.data(), 3), 0);
        EXPECT_EQ(_ui_attr_modify(b, mb::ATTR_ITEM_HEIGHT, heights.data(), 3), 0);
        return b;
    }
    // The style's content margins of the bar, horizontal and vertical.
    static ui_size margins(db_handle b)
    {
        mb::bar_layout one{};
        EXPECT_EQ(mb::menubar_layout(b, 1000, 100, &one), 0);
        ui_size sum{one.width, one.height};
        mb::free_layout(&one);
        return sum;
    }
    static std::vector<ui_rect> entries(const mb::bar_layout& layout)
    {
        return std::vector<ui_rect>(layout.entries, layout.entries + layout.count);
    }
};

bool same(const ui_rect& a, const ui_rect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

} // namespace

TEST_F(MenuBarViewTest, EntriesWrapIntoRowsAllAsHighAsTheTallestEntry)
{
    const db_handle b = measured({30, 50, 40}, {20, 24, 18});
    ASSERT_NE(b, DB_HANDLE_ERROR);
    // The margins: a layout wide enough for one row, less its entries.
    const ui_size whole = margins(b);
    const int32_t horizontal = whole.width - 120;
    const int32_t vertical = whole.height - 24;
    struct Case {
        int32_t content_width;
        std::vector<ui_rect> want;
        int32_t rows;
        int32_t widest_row;
    };
    const Case cases[] = {
        {120, {{0, 0, 30, 20}, {30, 0, 50, 24}, {80, 0, 40, 18}}, 1, 120},
        {85, {{0, 0, 30, 20}, {30, 0, 50, 24}, {0, 24, 40, 18}}, 2, 80},
        {60, {{0, 0, 30, 20}, {0, 24, 50, 24}, {0, 48, 40, 18}}, 3, 50},
        // An entry wider than the content gets a row of its own, with no
        // empty row above it.
        {20, {{0, 0, 30, 20}, {0, 24, 50, 24}, {0, 48, 40, 18}}, 3, 50},
    };
    for (const Case& c : cases) {
        mb::bar_layout layout{};
        ASSERT_EQ(mb::menubar_layout(b, c.content_width + horizontal, 0, &layout), 0);
        const std::vector<ui_rect> got = entries(layout);
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(same(got[i], c.want[i])) << c.content_width << " entry " << i << ": " << got[i].x << ","
                                                 << got[i].y << "," << got[i].width << "," << got[i].height;
        EXPECT_EQ(layout.height, c.rows * 24 + vertical) << c.content_width;
        EXPECT_EQ(layout.width, c.widest_row + horizontal) << c.content_width;
        EXPECT_EQ(layout.min_width, 50 + horizontal);
        mb::free_layout(&layout);
    }
}

TEST_F(MenuBarViewTest, TheSizeIsTheOneRowSizeAndTheMinimumTheWidestEntry)
{
    const db_handle b = measured({30, 50, 40}, {20, 24, 18});
    ASSERT_NE(b, DB_HANDLE_ERROR);
    const ui_size whole = margins(b);
    ui_size natural{};
    ui_size minimum{};
    ASSERT_EQ(mb::menubar_get_size(b, &natural, &minimum), 0);
    // No display kind offers an application menu bar: the toolkit draws it.
    EXPECT_EQ(comp::int_or(b, mb::ATTR_APP_MENU_BAR, -1), 0);
    EXPECT_EQ(natural.width, whole.width);
    EXPECT_EQ(natural.height, whole.height);
    EXPECT_EQ(minimum.width, whole.width - 120 + 50);
    EXPECT_EQ(minimum.height, whole.height);
    // A proposal narrower than one row is answered with the wrapped height.
    ui_size proposal = {whole.width - 40, whole.height};
    EXPECT_EQ(mb::menubar_allow_resize(b, &proposal), 0);
    EXPECT_EQ(proposal.height, whole.height + 24);
}

// The state each entry draws in from its six inputs (selected, menu shown,
// sensitive, dialog inactive, view state).
TEST_F(MenuBarViewTest, EachEntryDrawsInTheStateItsInputsGive)
{
    struct Case {
        int32_t selected, shown, sensitive, inactive, view_state;
        int32_t state;
    };
    const Case cases[] = {
        {0, 1, 1, 0, 0, comp::STATE_NORMAL},
        {0, 1, 1, 0, UI_VIEW_STATE_INSIDE, comp::STATE_HOT},
        {1, 1, 1, 0, 0, comp::STATE_PRESSED},
        {1, 0, 1, 0, 0, mb::STATE_FOCUSED},
        // Insensitive: disabled whatever else holds.
        {1, 1, 0, 0, UI_VIEW_STATE_INSIDE, comp::STATE_DISABLED},
        // An inactive dialog: unselected entries disabled, selected under
        // the pointer.
        {0, 1, 1, 1, 0, comp::STATE_DISABLED},
        {0, 1, 1, 1, UI_VIEW_STATE_INSIDE, comp::STATE_SELECTED},
        {1, 1, 1, 1, 0, comp::STATE_PRESSED},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mb::title_state(c.selected, c.shown, c.sensitive, c.inactive, c.view_state), c.state)
            << c.selected << c.shown << c.sensitive << c.inactive << c.view_state;
}

// The label record of an entry takes its text from Labels and the colour
// of ItemForegroundColors where that is neither -1 nor MenuText.
TEST_F(MenuBarViewTest, AnEntrysLabelTakesItsTextAndItsOwnColour)
{
    const db_handle b = bar("File Edit", {{"File", "&File"}, {"Edit", "&Edit"}});
    ASSERT_NE(b, DB_HANDLE_ERROR);
    const int32_t colours[] = {mb::MENU_TEXT, 7};
    ASSERT_EQ(_ui_attr_modify(b, mb::ATTR_ITEM_FOREGROUND, colours, 2), 0);
    ui_label_content record{};
    (void)mb::menubar_title_label(b, 0, 0, 1, 1, 0, 0, 0, &record);
    EXPECT_EQ(std::u16string(record.text), u"&File");
    EXPECT_EQ(record.text_color, -1);
    EXPECT_EQ(record.format.style_part, mb::PART_MENU_BAR_BUTTON);
    (void)mb::menubar_title_label(b, 1, 0, 1, 0, 0, 0, 0, &record);
    EXPECT_EQ(std::u16string(record.text), u"&Edit");
    EXPECT_EQ(record.text_color, 7);
    EXPECT_EQ(record.format.part_state, static_cast<uint32_t>(comp::STATE_DISABLED));
}

// Below the entry; above it when it does not fit below; pinned to the
// work area's bottom and moved beside the entry when it fits neither way
// (the side menus drop towards first).
TEST_F(MenuBarViewTest, AMenuOpensBelowAboveOrPinnedBesideItsEntry)
{
    const ui_rect area = {0, 0, 800, 600};
    struct Case {
        const char* what;
        ui_rect entry;
        ui_size size;
        bool right_aligned;
        int32_t resizing_before;
        ui_rect want;
        int32_t resizing;
    };
    const Case cases[] = {
        {"below", {100, 20, 40, 20}, {120, 200}, false, mb::SLIDE_DOWN, {100, 40, 120, 200}, mb::SLIDE_DOWN},
        {"below, right-aligned", {100, 20, 40, 20}, {120, 200}, true, mb::SLIDE_DOWN, {20, 40, 120, 200}, mb::SLIDE_DOWN},
        {"above", {100, 500, 40, 20}, {120, 200}, false, mb::SLIDE_DOWN, {100, 300, 120, 200}, mb::SLIDE_UP},
        {"above, no slide", {100, 500, 40, 20}, {120, 200}, false, 0, {100, 300, 120, 200}, 0},
        {"pinned, beside right", {100, 300, 40, 20}, {120, 500}, false, mb::SLIDE_DOWN, {140, 100, 120, 500},
         mb::SLIDE_RIGHT},
        {"pinned, beside left", {700, 300, 40, 20}, {120, 500}, false, mb::SLIDE_DOWN, {580, 100, 120, 500},
         mb::SLIDE_LEFT},
        {"pinned, right-aligned left first", {300, 300, 40, 20}, {120, 500}, true, mb::SLIDE_DOWN,
         {180, 100, 120, 500}, mb::SLIDE_LEFT},
        {"pinned, no slide stays", {100, 300, 40, 20}, {120, 500}, false, 0, {100, 100, 120, 500}, 0},
        {"taller than the area", {100, 300, 40, 20}, {120, 700}, false, mb::SLIDE_DOWN, {140, 0, 120, 700},
         mb::SLIDE_RIGHT},
    };
    for (const Case& c : cases) {
        int32_t resizing = c.resizing_before;
        const ui_rect got = mb::menubar_menu_place(c.entry, c.size, area, c.right_aligned, &resizing);
        EXPECT_TRUE(same(got, c.want)) << c.what << ": " << got.x << "," << got.y << "," << got.width << ","
                                       << got.height;
        EXPECT_EQ(resizing, c.resizing) << c.what;
    }
}
