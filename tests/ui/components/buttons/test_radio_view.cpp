// The RadioGroup realized headless and driven through its views: item
// sizes and the row and column arrangement with the extra pixels shared
// out and the gaps of a row of indicators, invisible items that take no
// place, arrow keys that skip them and wrap outside menus, a click that
// selects, and the look of a blocked group.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "tests/ui/components/buttons/radio_fixture.h"
#include "ui/components/buttons/internal/radio_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_screen.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

using namespace radio_test;

struct RadioViewTest : RadioFixture<ButtonViewTest> {
    db_handle g = DB_HANDLE_ERROR;

    // A realized group r with the resources; Select noted.
    void make_group(const std::string& resources)
    {
        noted_actions().clear();
        g = group(resources);
        show_layout();
        ASSERT_NE(view(g), nullptr);
        ASSERT_EQ(_ui_krn_class_add_action(g, UI_ACTION_SELECT, note_action, UI_ACTION_SELECT, 0), 0);
    }
    std::vector<ui_rect> layout(int32_t width, int32_t height)
    {
        ui_rect* rects = nullptr;
        const int32_t count = radio::radio_layout(g, width, height, &rects);
        std::vector<ui_rect> out(rects, rects + std::max(count, 0));
        freemem(rects);
        return out;
    }
    static std::string text(const ui_rect& r)
    {
        return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
               std::to_string(r.height);
    }
    void key(int32_t code) { send(view(g), UI_EVENT_KEY_DOWN, 0, 0, code); }
};

TEST_F(RadioViewTest, FourItemsInTwoColumnsMakeTwoRowsOfUniformColumnsTheFirstOnesWider)
{
    make_group("(r.Names \"a\" \"b\" \"c\" \"d\") (r.Labels \"A\" \"Bbbbbbbb\" \"C\" \"D\") (r.Columns 2)");
    const ui_size natural = radio::radio_natural_size(g);
    const std::vector<int32_t> widths = ints_attr(g, RG_ITEM_WIDTH);
    const std::vector<int32_t> heights = ints_attr(g, RG_ITEM_HEIGHT);
    ASSERT_EQ(widths.size(), 4u);
    // Uniform: every item as wide as the widest.
    const int32_t w = widths[1];
    const int32_t h = heights[0];
    EXPECT_GT(w, 0);
    EXPECT_EQ(widths, (std::vector<int32_t>{w, w, w, w}));
    EXPECT_EQ(natural.width, 2 * w);
    EXPECT_EQ(natural.height, 2 * h);
    // Three pixels more in width, one in height: the first column and the
    // first row take the odd ones.
    const std::vector<ui_rect> rects = layout(2 * w + 3, 2 * h + 1);
    ASSERT_EQ(rects.size(), 4u);
    const auto at = [](int32_t x, int32_t y, int32_t width, int32_t height) { return text({x, y, width, height}); };
    EXPECT_EQ(text(rects[0]), at(0, 0, w + 2, h + 1));
    EXPECT_EQ(text(rects[1]), at(w + 2, 0, w + 1, h + 1));
    EXPECT_EQ(text(rects[2]), at(0, h + 1, w + 2, h));
    EXPECT_EQ(text(rects[3]), at(w + 2, h + 1, w + 1, h));
}

TEST_F(RadioViewTest, ARowOfIndicatorsIsItsItemWidthsAndTheScaledGapsBetweenThem)
{
    make_group("(r.Names \"a\" \"b\" \"c\") (r.Labels \"A\" \"Bbbbbbbb\" \"C\") (r.LeftOffset 4) (r.RightOffset 4)");
    const ui_size natural = radio::radio_natural_size(g);
    const std::vector<int32_t> widths = ints_attr(g, RG_ITEM_WIDTH);
    ASSERT_EQ(widths.size(), 3u);
    // One row of indicators keeps each item's own width.
    EXPECT_LT(widths[0], widths[1]);
    const int32_t sum = std::accumulate(widths.begin(), widths.end(), 0);
    EXPECT_EQ(natural.width, sum + 2 * (2 * _ui_scale_init(4)));
    // Laid out at that width the items stand a gap apart.
    const std::vector<ui_rect> rects = layout(natural.width, natural.height);
    EXPECT_EQ(rects[1].x, widths[0] + 2 * _ui_scale_init(4));
    EXPECT_EQ(rects[2].x, widths[0] + widths[1] + 4 * _ui_scale_init(4));
}

TEST_F(RadioViewTest, InvisibleItemsTakeNoPlaceAndHaveNoButton)
{
    make_group("(r.Names \"a\" \"b\" \"c\") (r.Labels \"A\" \"B\" \"C\") (r.Orientation 1) (r.VisibleNames \"a\" \"c\")");
    const ui_size natural = radio::radio_natural_size(g);
    const std::vector<int32_t> heights = ints_attr(g, RG_ITEM_HEIGHT);
    EXPECT_EQ(heights[1], 0);
    EXPECT_EQ(natural.height, 2 * heights[0]);
    const std::vector<ui_rect> rects = layout(natural.width, natural.height);
    EXPECT_EQ(text(rects[1]), "0,0 0x0");
    EXPECT_EQ(rects[2].y, heights[0]);
    EXPECT_NE(radio::button_view_of(g, 0), nullptr);
    EXPECT_EQ(radio::button_view_of(g, 1), nullptr);
    EXPECT_NE(radio::button_view_of(g, 2), nullptr);
}

TEST_F(RadioViewTest, ArrowsSkipInvisibleItemsSelectAsTheyMoveAndWrapAround)
{
    make_group("(r.Names \"a\" \"b\" \"c\" \"d\") (r.Labels \"A\" \"B\" \"C\" \"D\") (r.VisibleNames \"a\" \"c\" \"d\")");
    const struct {
        int32_t key;
        int32_t focus;
        const char* selected;
    } steps[] = {{RG_CODE_RIGHT, 2, "c"}, {RG_CODE_DOWN, 3, "d"}, {RG_CODE_RIGHT, 0, "a"}, {RG_CODE_LEFT, 3, "d"}, {RG_CODE_UP, 2, "c"}};
    size_t selects = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.selected);
        key(s.key);
        EXPECT_EQ(attr(g, RG_FOCUS_ITEM), s.focus);
        EXPECT_EQ(selection(g), std::vector<std::string>{s.selected});
        EXPECT_EQ(noted_actions().size(), ++selects);
    }
}

TEST_F(RadioViewTest, AClickOnAnItemSelectsItAndAReleaseOutsideDoesNot)
{
    make_group("(r.Names \"a\" \"b\" \"c\") (r.Labels \"A\" \"B\" \"C\")");
    ui_view* second = radio::button_view_of(g, 1);
    ASSERT_NE(second, nullptr);
    int32_t x = 2;
    int32_t y = 2;
    _ui_view_translate_coords(nullptr, second, &x, &y);
    send(second, UI_EVENT_ENTER, x, y);
    send(second, UI_EVENT_LEFT_PRESS, x, y);
    EXPECT_EQ(_ui_view_get_grab(), second);
    send(second, UI_EVENT_LEFT_RELEASE, x, y);
    EXPECT_EQ(selection(g), std::vector<std::string>{"b"});
    EXPECT_EQ(noted_actions(), std::vector<int32_t>{UI_ACTION_SELECT});
    EXPECT_EQ(attr(g, RG_FOCUS_ITEM), 1);
    // Pressed on c, released outside it: nothing chosen.
    ui_view* third = radio::button_view_of(g, 2);
    x = 2;
    y = 2;
    _ui_view_translate_coords(nullptr, third, &x, &y);
    send(third, UI_EVENT_ENTER, x, y);
    send(third, UI_EVENT_LEFT_PRESS, x, y);
    send(third, UI_EVENT_LEFT_DRAG, x + 500, y);
    send(third, UI_EVENT_LEAVE, x + 500, y);
    send(third, UI_EVENT_LEFT_RELEASE, x + 500, y);
    EXPECT_EQ(selection(g), std::vector<std::string>{"b"});
    EXPECT_EQ(noted_actions().size(), 1u);
}

TEST_F(RadioViewTest, ABlockedGroupDrawsNoHoverPressedOrFocusLook)
{
    make_group("(r.Names \"a\" \"b\") (r.Labels \"A\" \"B\")");
    const radio::item_look lit = {0, 0, 0, 1, 2, UI_VIEW_STATE_INSIDE | UI_VIEW_STATE_PRESSED};
    ui_label_content record{};
    (void)radio::_ui_radio_fill_label(g, 1, lit, &record);
    EXPECT_EQ(record.format.part_state, 2u);
    EXPECT_EQ(record.format.style_part, 7);
    ASSERT_EQ(_ui_attr_modify_int(g, RG_USER_INPUT, 1), 0);
    const int32_t flags = radio::_ui_radio_fill_label(g, 1, lit, &record);
    EXPECT_EQ(record.format.part_state, 0u);
    EXPECT_EQ(flags & UI_LABEL_FOCUS, 0);
    // The selected item shows the set part.
    (void)radio::_ui_radio_fill_label(g, 0, {1, 0, 0, 1, 0, 0}, &record);
    EXPECT_EQ(record.format.style_part, 8);
}

} // namespace
