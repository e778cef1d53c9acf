// How Lists look on the X server, in dialogs the started toolkit realises
// and shows, drawn in a style of the test's whose List parts are plain
// colours without margins: the selected looks of a focused and an
// unfocused List, the label-only highlight, row colours, group headings
// (a collapsed one holding the selection, the heading that stays at the
// top) and the Label of an empty List, read back as pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/ui/components/on_screen_fixture.h"
#include "ui/components/lists/internal/list_internal.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_image_info.h"
#include "ui/graphics/gfx_color.h"
#include "ui/images/img_record.h"
#include "ui/images/img_store.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_focus.h"
#include "ui/resources/res_mgr.h"
#include "ui/style/style.h"

#ifdef ON_SCREEN_HAVE_XTEST

namespace {

enum : uint32_t {
    LDS_SELECTED = 0x0000C8,
    LDS_NOT_FOCUS = 0x00C800,
    LDS_HEADING = 0xFFFF00,
    LDS_HEADING_SELECTED = 0xFF00FF,
};

const char* lds_style()
{
    static const bool loaded = [] {
        testing::internal::CaptureStderr();
        const int32_t index = _ui_style_load(
            "lds_lists", 0, 0,
            "[List]\nBGColor = 255 255 255\n"
            "[ListItem]\nTextColor = 0 0 0\n"
            "[ListItem(Selected)]\nBGColor = 0 0 200\nTextColor = 255 255 255\n"
            "[ListItem(HotSelected)]\nBGColor = 0 0 200\nTextColor = 255 255 255\n"
            "[ListItem(SelectedNotFocus)]\nBGColor = 0 200 0\nTextColor = 0 0 0\n"
            "[GroupHeaderExpanded]\nBGColor = 255 255 0\nTextColor = 0 0 0\n"
            "[GroupHeaderCollapsed]\nBGColor = 255 255 0\nTextColor = 0 0 0\n"
            "[GroupHeaderCollapsed(Selected)]\nBGColor = 255 0 255\nTextColor = 0 0 0\n"
            "[GroupHeaderExpanded(Selected)]\nBGColor = 255 0 255\nTextColor = 0 0 0\n");
        (void)testing::internal::GetCapturedStderr();
        return index > 0;
    }();
    return loaded ? "lds_lists" : "";
}

enum : uint32_t {
    LDS_HOT = 0xC80000,
    LDS_HOVER = 0xFF8000,
    LDS_RED = 0xFF0000,
    LDS_GREEN = 0x00FF00,
    LDS_BLUE = 0x0000FF,
};

// The test's style with a hot look of ListItem, and with a hover look too.
const char* lds_hot_style(bool hover)
{
    static const bool loaded = [] {
        const std::string base = "[List]\nBGColor = 255 255 255\n[ListItem]\nTextColor = 0 0 0\n"
                                 "[ListItem(Hot)]\nBGColor = 200 0 0\nTextColor = 0 0 0\n";
        testing::internal::CaptureStderr();
        const int32_t hot = _ui_style_load("lds_hot", 0, 0, base.c_str());
        const int32_t hovering = _ui_style_load(
            "lds_hover", 0, 0, (base + "[ListItem(Hover)]\nBGColor = 255 128 0\nTextColor = 0 0 0\n").c_str());
        (void)testing::internal::GetCapturedStderr();
        return hot > 0 && hovering > 0;
    }();
    if (!loaded)
        return "";
    return hover ? "lds_hover" : "lds_hot";
}

// A 10 x 10 image of one colour (0xRRGGBB) under the name, its right half
// transparent when asked.
bool solid_image(const char* name, uint32_t colour, bool right_half_transparent = false)
{
    constexpr int32_t size = 10;
    std::vector<uint8_t> pixels(static_cast<size_t>(size * size * 4));
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) {
            uint8_t* p = &pixels[static_cast<size_t>((y * size + x) * 4)];
            p[0] = static_cast<uint8_t>(colour >> 16);
            p[1] = static_cast<uint8_t>(colour >> 8);
            p[2] = static_cast<uint8_t>(colour);
            p[3] = right_half_transparent && x >= size / 2 ? UI_IMG_KIND_TRANSPARENT : UI_IMG_KIND_DIRECT;
        }
    ui_image_info info = {UI_IMGINFO_WIDTH | UI_IMGINFO_HEIGHT | UI_IMGINFO_DEPTH | UI_IMGINFO_PIXELS,
                          size, size, 24, -1, -1, pixels.data()};
    return imgstore::_ui_image_create_from_info(name, &info) != DB_HANDLE_ERROR;
}

int record_trigger(intptr_t, intptr_t)
{
    return 0;
}

using onscreen::screen_rgb;

db_handle lds_list(const char* name)
{
    return _ui_mgr_find_component(onscreen::running_dialog().c_str(), name);
}

std::string lds_numbered(const char* prefix, int32_t count)
{
    std::string text;
    for (int32_t i = 0; i < count; ++i)
        text += " \"" + std::string(prefix) + std::to_string(i) + "\"";
    return text;
}

// Where a List's items lie on the screen: its content rectangle, the
// height of a row and of a heading, and the recorded label rectangles
// (entry, x, y, width, height, on the screen).
struct body_place {
    ui_rect content{0, 0, 0, 0};
    int32_t cell_height = 0;
    int32_t heading_height = 0;
    std::vector<int32_t> labels;
};

body_place place_of(const char* name)
{
    body_place out;
    const db_handle list = lds_list(name);
    const ui_rect screen = onscreen::screen_rect(name);
    list::list_rects rects{};
    if (list == DB_HANDLE_ERROR ||
        list::list_layout_rects(list, {screen.width, screen.height}, &rects) != 0)
        return out;
    const ui_rect content =
        list::list_content_rect(list, {0, 0, rects.body.width, rects.body.height});
    const int32_t x0 = screen.x + rects.body.x;
    const int32_t y0 = screen.y + rects.body.y;
    out.content = {x0 + content.x, y0 + content.y, content.width, content.height};
    out.cell_height = _ui_attr_retrieve_int(list, list::ATTR_LIST_CELL_HEIGHT);
    out.heading_height = _ui_attr_retrieve_int(list, list::ATTR_LIST_GROUP_HEIGHT);
    const int32_t* records = nullptr;
    const int32_t count = list::ints_of(list, list::ATTR_LIST_LABEL_RECTS, &records);
    for (int32_t i = 0; i + 4 < count; i += 5)
        out.labels.insert(out.labels.end(),
                          {records[i], x0 + records[i + 1], y0 + records[i + 2], records[i + 3], records[i + 4]});
    return out;
}

int32_t first_of(const std::vector<uint32_t>& pixels, uint32_t colour)
{
    const auto at = std::find(pixels.begin(), pixels.end(), colour);
    return at == pixels.end() ? -1 : static_cast<int32_t>(at - pixels.begin());
}

bool near(uint32_t a, uint32_t b, int32_t by)
{
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int32_t>((a >> shift) & 0xFF) - static_cast<int32_t>((b >> shift) & 0xFF)) > by)
            return false;
    return true;
}

struct ListDrawOnScreen : onscreen::OnScreenTest {
    std::string printed;

    void SetUp() override
    {
        onscreen::OnScreenTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_STRNE(lds_style(), "");
    }
    // Runs a dialog with the Lists of the resources (in the test's style
    // unless styles names another, one column of them) through the steps.
    // The dialog's answer.
    int run_steps(const std::string& name, const std::vector<std::string>& lists, const std::string& resources,
                  std::vector<onscreen::step> steps, std::vector<std::string> styles = {})
    {
        styles.resize(lists.size());
        const std::string layout = name + "L";
        std::string components;
        std::string styled;
        std::string rows;
        std::string cells;
        for (size_t i = 0; i < lists.size(); ++i) {
            const std::string& list = lists[i];
            const std::string style = styles[i].empty() ? std::string(lds_style()) : styles[i];
            components += " (List " + list + ")";
            styled += " (" + list + ".Style \"" + style + "\") (" + list + ".ScrollBarsWhenNeeded 1)";
            rows += " 1";
            cells += " " + list;
        }
        const std::string text = "(Dialog " + name + " (Components (SubLayout " + layout +
                                 ")) (Resources (.Label \"Lists\")\n  (.Layout (Grid (Rows 1) (Cols 1) " + layout +
                                 "))))\n(Layout " + layout + " (Components" + components + ") (Resources" + styled +
                                 " " + resources + " (.Layout (Grid (Rows" + rows + ") (Cols 1)" + cells + "))))\n";
        steps.emplace_back(20, [] { (void)ui_exit_device(onscreen::running_dialog().c_str(), 1); });
        onscreen::move_to(reader.display(), 1200, 1000);
        return onscreen::run_dialog(name.c_str(), name.c_str(), text,
                                    [steps = std::move(steps)]() mutable { onscreen::run_steps(std::move(steps)); },
                                    &printed);
    }
    // prepare runs once the dialog is shown, look once the window system
    // shows what prepare changed.
    int run(const std::string& name, const std::vector<std::string>& lists, const std::string& resources,
            std::function<void()> prepare, std::function<void()> look)
    {
        std::vector<onscreen::step> steps;
        steps.emplace_back(50, std::move(prepare));
        // The window system shows the drawing some ticks later.
        steps.emplace_back(400, std::move(look));
        return run_steps(name, lists, resources, std::move(steps));
    }
    // The pixels across a row of the content, through its middle.
    std::vector<uint32_t> row(const body_place& at, int32_t y)
    {
        return reader.Pixels(at.content.x, y, at.content.width, 1);
    }
    std::vector<uint32_t> item_row(const body_place& at, int32_t index, int32_t above = 0)
    {
        return row(at, at.content.y + above + index * at.cell_height + at.cell_height / 2);
    }
};

// Selects item 0 of each List named, redraws it.
void select_first(std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const db_handle list = lds_list(name);
        (void)list::list_select_item(list, 0, 0, false);
        (void)list::list_update(list, -1);
    }
}

} // namespace

// The selected item of an unfocused List draws SelectedNotFocus unless
// SelectionVisible is 1; the focused List draws Selected. The label-only
// highlight fills the label box grown by 1 with colour 20 when unfocused
// (SelectionVisible 0) and 26 with the text in 27 otherwise.
TEST_F(ListDrawOnScreen, SelectedItemsTakeTheLookOfTheFocusAndTheHighlightStyle)
{
    struct row_seen {
        body_place at;
        std::vector<uint32_t> first;
        std::vector<uint32_t> second;
    };
    row_seen seen[5];
    const char* const names[5] = {"f", "a", "b", "c", "d"};
    const std::string items = lds_numbered("n", 3);
    std::string resources;
    for (const char* name : names)
        resources += std::string(" (") + name + ".Names" + items + ") (" + name + ".Labels" + items + ") (" + name +
                     ".VisibleRows 3)";
    resources += " (a.SelectionVisible 0) (b.SelectionVisible 1) (c.SelectionVisible 0) (c.HighlightStyle 1) "
                 "(d.SelectionVisible 1) (d.HighlightStyle 1)";
    const int answer = run(
        "LdsSel", {"f", "a", "b", "c", "d"}, resources,
        [] {
            (void)_ui_krn_set_focus(lds_list("f"));
            select_first({"f", "a", "b", "c", "d"});
        },
        [&] {
            for (int i = 0; i < 5; ++i) {
                seen[i].at = place_of(names[i]);
                seen[i].first = item_row(seen[i].at, 0);
                seen[i].second = item_row(seen[i].at, 1);
            }
        });
    ASSERT_EQ(answer, 1) << printed;
    for (const row_seen& s : seen) {
        ASSERT_GT(s.at.cell_height, 4);
        ASSERT_GT(s.at.content.width, 20);
    }
    const int32_t width = seen[0].at.content.width;
    // The focused List and SelectionVisible 1: Selected over the row.
    EXPECT_GT(onscreen::count_of(seen[0].first, LDS_SELECTED), width / 2);
    EXPECT_GT(onscreen::count_of(seen[2].first, LDS_SELECTED), width / 2);
    EXPECT_EQ(onscreen::count_of(seen[2].first, LDS_NOT_FOCUS), 0);
    // Unfocused with SelectionVisible 0: SelectedNotFocus.
    EXPECT_GT(onscreen::count_of(seen[1].first, LDS_NOT_FOCUS), width / 2);
    EXPECT_EQ(onscreen::count_of(seen[1].first, LDS_SELECTED), 0);
    EXPECT_EQ(onscreen::count_of(seen[1].second, LDS_NOT_FOCUS), 0);

    // The label-only highlight: the label box grown by 1, nothing past it.
    const struct {
        const row_seen& s;
        uint32_t fill;
        const char* name;
    } highlights[] = {{seen[3], screen_rgb(20), "c"}, {seen[4], screen_rgb(26), "d"}};
    for (const auto& h : highlights) {
        ASSERT_GE(h.s.at.labels.size(), 5u) << h.name;
        const int32_t label_x = h.s.at.labels[1] - h.s.at.content.x;
        const int32_t filled = onscreen::count_of(h.s.first, h.fill);
        EXPECT_GT(filled, 2) << h.name;
        EXPECT_LT(filled, width / 2) << h.name;
        EXPECT_EQ(first_of(h.s.first, h.fill), label_x - 1) << h.name;
        EXPECT_NE(h.s.first.back(), h.fill) << h.name;
        EXPECT_EQ(onscreen::count_of(h.s.second, h.fill), 0) << h.name;
        EXPECT_EQ(onscreen::count_of(h.s.first, LDS_SELECTED) + onscreen::count_of(h.s.first, LDS_NOT_FOCUS), 0) << h.name;
    }
    // The text of the Selected highlight is drawn in colour 27.
    EXPECT_GT(onscreen::count_of(seen[4].first, screen_rgb(27)), 0);
}

// An odd item takes AlternateColor unless it has a background of its own.
TEST_F(ListDrawOnScreen, OddRowsTakeTheAlternateColourUnlessTheyHaveTheirOwn)
{
    const int32_t alternate = 26;
    const int32_t own = 20;
    std::vector<std::vector<uint32_t>> rows;
    body_place at;
    const std::string items = lds_numbered("r", 4);
    const int answer = run(
        "LdsAlt", {"e"},
        "(e.Names" + items + ") (e.Labels" + items + ") (e.VisibleRows 4) (e.AlternateColor " +
            std::to_string(alternate) + ") (e.ItemBackgroundColors -1 -1 -1 " + std::to_string(own) + ")",
        [] { (void)list::list_update(lds_list("e"), -1); },
        [&] {
            at = place_of("e");
            for (int32_t i = 0; i < 4; ++i)
                rows.push_back(item_row(at, i));
        });
    ASSERT_EQ(answer, 1) << printed;
    // The colours are known once the toolkit has started.
    ASSERT_NE(screen_rgb(alternate), screen_rgb(own));
    ASSERT_NE(screen_rgb(alternate), screen_rgb(22));
    ASSERT_EQ(rows.size(), 4u);
    const int32_t half = at.content.width / 2;
    EXPECT_EQ(onscreen::count_of(rows[0], screen_rgb(alternate)), 0);
    EXPECT_GT(onscreen::count_of(rows[1], screen_rgb(alternate)), half);
    EXPECT_EQ(onscreen::count_of(rows[2], screen_rgb(alternate)), 0);
    EXPECT_GT(onscreen::count_of(rows[3], screen_rgb(own)), half);
    EXPECT_EQ(onscreen::count_of(rows[3], screen_rgb(alternate)), 0);
}

// An item's own text colour wins over the text colour the style gives
// ListItem (black in the test's style): white text on a black row shows,
// and an item without one keeps the style's black.
TEST_F(ListDrawOnScreen, AnItemsOwnTextColourWinsOverTheStyles)
{
    std::vector<std::vector<uint32_t>> rows;
    body_place at;
    const int answer = run(
        "LdsOwnText", {"t"},
        "(t.Names \"a\" \"b\") (t.Labels \"WWWWWWWW\" \"WWWWWWWW\") (t.VisibleRows 2)"
        " (t.ItemBackgroundColors 0 -1) (t.ItemForegroundColors 15 -1)",
        [] { (void)list::list_update(lds_list("t"), -1); },
        [&] {
            at = place_of("t");
            for (int32_t i = 0; i < 2; ++i)
                for (int32_t dy = -2; dy <= 2; ++dy)
                    rows.push_back(row(at, at.content.y + i * at.cell_height + at.cell_height / 2 + dy));
        });
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_EQ(rows.size(), 10u);
    // Text is whatever differs from its row's colour; on the black row it
    // must be light.
    int32_t on_black = 0;
    int32_t light_on_black = 0;
    int32_t on_white = 0;
    for (size_t i = 0; i < 10; ++i)
        for (uint32_t pixel : rows[i]) {
            if (i < 5 && pixel != 0x000000) {
                ++on_black;
                light_on_black += near(pixel, 0xFFFFFF, 0x60) ? 1 : 0;
            }
            if (i >= 5 && pixel != 0xFFFFFF)
                ++on_white;
        }
    EXPECT_GT(light_on_black, 10) << "the black row shows no white text (" << on_black << " other pixels)";
    EXPECT_GT(on_white, 10);
}

// A horizontal bar that is no longer needed goes from the screen: where it
// stood the List's rows show again.
TEST_F(ListDrawOnScreen, AHorizontalBarNoLongerNeededLeavesTheScreen)
{
    ui_rect bar_rect{};
    bool shown_at_first = false;
    std::vector<uint32_t> where_it_was;
    const int answer = run_steps(
        "LdsBarGoes", {"h"},
        "(h.Names \"a\" \"b\") (h.Labels \"a label far wider than the list is\" \"b\") (h.Columns 8)"
        " (h.VisibleRows 4)",
        {{50,
          [&] {
              const db_handle list = lds_list("h");
              const db_handle bar = _ui_krn_get_sub_component(list, list::BAR_HORIZONTAL);
              ASSERT_NE(bar, DB_HANDLE_ERROR);
              shown_at_first = _ui_attr_retrieve_int(bar, comp::ATTR_VISIBLE) == 1;
              const ui_rect list_rect = onscreen::screen_rect("h");
              bar_rect = {list_rect.x + _ui_attr_retrieve_int(bar, comp::ATTR_X),
                          list_rect.y + _ui_attr_retrieve_int(bar, comp::ATTR_Y),
                          _ui_attr_retrieve_int(bar, comp::ATTR_WIDTH), _ui_attr_retrieve_int(bar, comp::ATTR_HEIGHT)};
              const char16_t* labels[] = {u"a", u"b"};
              (void)ui_modify(onscreen::running_dialog().c_str(), "h", list::ATTR_LABELS, 2, labels);
          }},
         {400, [&] { where_it_was = reader.Pixels(bar_rect.x, bar_rect.y, bar_rect.width, bar_rect.height); }}});
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_TRUE(shown_at_first) << "the wide label asks for no bar";
    ASSERT_FALSE(where_it_was.empty());
    // The test's style draws the List's body white.
    EXPECT_EQ(onscreen::count_of(where_it_was, 0xFFFFFF), static_cast<int32_t>(where_it_was.size()));
}

// A collapsed group holding the selected item draws its heading Selected;
// the heading of a group scrolled into stays at the top, blended at 128 of
// 255 over what lies under it.
TEST_F(ListDrawOnScreen, HeadingsShowTheSelectionAndStayAtTheTop)
{
    body_place collapsed_at;
    body_place sticky_at;
    std::vector<uint32_t> collapsed_headings[2];
    uint32_t sticky = 0;
    uint32_t under = 0;
    const std::string items = lds_numbered("g", 40);
    const std::string resources =
        "(g.Names" + items + ") (g.Labels" + items +
        ") (g.VisibleRows 6) (g.GroupNames \"one\" \"two\") (g.GroupLabels \"One\" \"Two\") (g.GroupItems \"g0\" "
        "\"g3\") (g.GroupStates 0 1) (h.Names" +
        items + ") (h.Labels" + items +
        ") (h.VisibleRows 6) (h.GroupNames \"big\") (h.GroupLabels \"Big\") (h.GroupItems \"g0\") "
        "(h.ShowGroupHeading 1) (h.SelectionPolicy 3)";
    const int answer = run(
        "LdsHead", {"g", "h"}, resources,
        [] {
            const db_handle g = lds_list("g");
            (void)_ui_attr_modify_int(g, list::ATTR_SELECTION_POLICY, list::UI_MULTIPLE_SELECT);
            const int32_t picked[] = {1};
            (void)_ui_attr_modify(g, comp::ATTR_SELECTED_ITEMS, picked, 1);
            (void)list::list_sync_selected_names(g);
            (void)list::list_update(g, -1);
            const db_handle h = lds_list("h");
            (void)list::list_scroll_vertically(h, 0, 0, 5 * _ui_attr_retrieve_int(h, list::ATTR_LIST_CELL_HEIGHT),
                                               true);
            (void)list::list_update(h, -1);
        },
        [&] {
            collapsed_at = place_of("g");
            sticky_at = place_of("h");
            const int32_t heading = collapsed_at.heading_height;
            for (int32_t i = 0; i < 2; ++i)
                collapsed_headings[i] = row(collapsed_at, collapsed_at.content.y + i * heading + heading / 2);
            const int32_t right = sticky_at.content.x + sticky_at.content.width - 3;
            sticky = reader.Pixel(right, sticky_at.content.y + sticky_at.heading_height / 2);
            under = reader.Pixel(right, sticky_at.content.y + sticky_at.heading_height +
                                            2 * sticky_at.cell_height + sticky_at.cell_height / 2);
        });
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_GT(collapsed_at.heading_height, 4);
    const int32_t half = collapsed_at.content.width / 2;
    EXPECT_GT(onscreen::count_of(collapsed_headings[0], LDS_HEADING_SELECTED), half);
    EXPECT_GT(onscreen::count_of(collapsed_headings[1], LDS_HEADING), half);
    EXPECT_EQ(onscreen::count_of(collapsed_headings[1], LDS_HEADING_SELECTED), 0);
    // Half the heading's yellow over the rows' background.
    uint32_t blended = 0;
    for (int shift : {0, 8, 16}) {
        const uint32_t top = (LDS_HEADING >> shift) & 0xFF;
        const uint32_t below = (under >> shift) & 0xFF;
        blended |= ((top * 128 + below * 127) / 255) << shift;
    }
    EXPECT_TRUE(near(sticky, blended, 3)) << std::hex << sticky << " " << blended << " over " << under;
    EXPECT_NE(sticky, LDS_HEADING);
}

// New group starts move the items between the headings; the view keeps the
// item it had at its top. Items given before their groups (all of which
// then start at item 0, so item 0 sat below four headings and its focus
// scrolled the short List down to it) open at the first heading; an item
// scrolled to the top stays there, under the heading of a group it now
// starts.
TEST_F(ListDrawOnScreen, NewGroupStartsKeepTheItemAtTheTopOfTheView)
{
    struct regroup_case {
        const char* dialog;
        bool items_later;        // Names given once shown, after the groups
        int32_t scrolled_to;     // the item scrolled to the top first, or -1
        std::vector<const char*> starts;
        bool heading_at_top;     // a heading heads the view, the item under it
        int32_t item_at_top;     // the item at the top, under that heading
    };
    const std::vector<regroup_case> cases = {
        {"LdsRegroupLate", true, -1, {"r0", "r5", "r10", "r15"}, true, 0},
        {"LdsRegroupKept", false, 7, {"r0", "r8", "r10", "r15"}, false, 7},
        {"LdsRegroupStarts", false, 7, {"r0", "r2", "r4", "r7"}, true, 7},
    };
    const std::string items = lds_numbered("r", 20);
    for (const regroup_case& c : cases) {
        SCOPED_TRACE(c.dialog);
        body_place at;
        std::vector<uint32_t> top_row;
        int32_t position = -1;
        const std::string resources =
            std::string("(r.VisibleRows 3) (r.GroupNames \"a\" \"b\" \"c\" \"d\") (r.GroupLabels \"A\" \"B\" \"C\" "
                        "\"D\")") +
            (c.items_later ? "" : " (r.Names" + items + ") (r.Labels" + items + ") (r.GroupItems \"r0\" \"r5\" "
                                                                                 "\"r10\" \"r15\")");
        const int answer = run(
            c.dialog, {"r"}, resources,
            [&] {
                const char* dialog = onscreen::running_dialog().c_str();
                if (c.items_later) {
                    std::vector<std::string> names;
                    for (int32_t i = 0; i < 20; ++i)
                        names.push_back("r" + std::to_string(i));
                    std::vector<const char*> texts;
                    for (const std::string& name : names)
                        texts.push_back(name.c_str());
                    ASSERT_EQ(ui_modify(dialog, "r", comp::ATTR_NAMES, 20, texts.data()), 0);
                }
                const db_handle list = lds_list("r");
                if (c.scrolled_to >= 0) {
                    ui_rect rect{};
                    ASSERT_EQ(list::list_entry_rect(list, c.scrolled_to, false, false, &rect), 0);
                    (void)list::list_scroll_vertically(list, 0, 0, rect.y, true);
                }
                ASSERT_EQ(ui_modify(dialog, "r", list::ATTR_GROUP_ITEMS, 4, c.starts.data()), 0);
                position = _ui_attr_retrieve_int(list, list::ATTR_LIST_V_SCROLL_POS);
            },
            [&] {
                at = place_of("r");
                top_row = row(at, at.content.y + at.heading_height / 2);
            });
        ASSERT_EQ(answer, 1) << printed;
        ASSERT_GT(at.heading_height, 4);
        const int32_t heading = c.heading_at_top ? at.heading_height : 0;
        if (c.heading_at_top) {
            EXPECT_GT(onscreen::count_of(top_row, LDS_HEADING), at.content.width / 2) << "position " << position;
        }
        // The item's label is drawn in the row at the top, under the heading.
        bool found = false;
        for (size_t i = 0; i + 4 < at.labels.size(); i += 5)
            if (at.labels[i] == c.item_at_top) {
                found = true;
                EXPECT_GE(at.labels[i + 2], at.content.y + heading) << "position " << position;
                EXPECT_LT(at.labels[i + 2], at.content.y + heading + at.cell_height) << "position " << position;
            }
        EXPECT_TRUE(found) << "item " << c.item_at_top << " not drawn; position " << position;
    }
}

// An empty List shows its Label centred, one line height below the top.
TEST_F(ListDrawOnScreen, AnEmptyListShowsItsLabelCentredOneLineDown)
{
    body_place at;
    std::vector<std::vector<uint32_t>> rows;
    uint32_t background = 0;
    const int answer = run(
        "LdsEmpty", {"k"}, "(k.Label \"Nothing here\") (k.VisibleRows 6)",
        [] { (void)list::list_update(lds_list("k"), -1); },
        [&] {
            at = place_of("k");
            for (int32_t y = 0; y < at.content.height; ++y)
                rows.push_back(row(at, at.content.y + y));
            background = reader.Pixel(at.content.x + 1, at.content.y + at.content.height - 2);
        });
    ASSERT_EQ(answer, 1) << printed;
    int32_t top = -1;
    int32_t left = at.content.width;
    int32_t right = -1;
    for (int32_t y = 0; y < static_cast<int32_t>(rows.size()); ++y)
        for (int32_t x = 0; x < static_cast<int32_t>(rows[y].size()); ++x)
            if (rows[y][x] != background) {
                if (top < 0)
                    top = y;
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(top, 0) << "no label drawn";
    // The first ink lies in the second line of text, not above it.
    EXPECT_GE(top, at.cell_height > 0 ? at.cell_height / 2 : 4);
    EXPECT_LT(top, 3 * std::max(at.cell_height, 8));
    EXPECT_LE(std::abs((left + right) / 2 - at.content.width / 2), 3);
}

// The hot look follows the pointer only when ListItem's Hot look differs
// from Normal, and with a Hover look of its own only when Trigger has
// callbacks.
TEST_F(ListDrawOnScreen, TheHotLookFollowsThePointerWhenItShows)
{
    ASSERT_STRNE(lds_hot_style(false), "");
    const char* const names[4] = {"p", "q", "r", "s"};
    std::vector<uint32_t> rows[4];
    body_place places[4];
    const std::string items = lds_numbered("h", 3);
    std::string resources;
    for (const char* name : names)
        resources += std::string(" (") + name + ".Names" + items + ") (" + name + ".Labels" + items + ") (" + name +
                     ".VisibleRows 3)";
    std::vector<onscreen::step> steps;
    steps.emplace_back(50, [] {
        (void)_ui_krn_add_action(lds_list("s"), UI_ACTION_TRIGGER, record_trigger, 0, 0);
    });
    for (int i = 0; i < 4; ++i) {
        steps.emplace_back(50, [this, i, &places, &names] {
            places[i] = place_of(names[i]);
            onscreen::move_to(reader.display(), places[i].content.x + places[i].content.width - 4,
                              places[i].content.y + places[i].cell_height + places[i].cell_height / 2);
        });
        steps.emplace_back(300, [this, i, &places, &rows] { rows[i] = item_row(places[i], 1); });
    }
    const int answer = run_steps("LdsHot", {"p", "q", "r", "s"}, resources, std::move(steps),
                                 {"", lds_hot_style(false), lds_hot_style(true), lds_hot_style(true)});
    ASSERT_EQ(answer, 1) << printed;
    for (const body_place& at : places)
        ASSERT_GT(at.cell_height, 4);
    const int32_t half = places[0].content.width / 2;
    // No hot look in the style: nothing follows the pointer.
    EXPECT_EQ(onscreen::count_of(rows[0], LDS_HOT), 0);
    EXPECT_GT(onscreen::count_of(rows[1], LDS_HOT), half);
    // A Hover look of its own without Trigger callbacks: no hot look.
    EXPECT_EQ(onscreen::count_of(rows[2], LDS_HOT), 0);
    EXPECT_EQ(onscreen::count_of(rows[2], LDS_HOVER), 0);
    EXPECT_GT(onscreen::count_of(rows[3], LDS_HOT), half);
}

// The header's check-all box shows checked, unchecked or mixed from the
// balance against the number of boxes it counts, and the checked image
// (dimmed) when it counts none.
TEST_F(ListDrawOnScreen, TheCheckAllBoxReadsTheBalanceOfTheBoxes)
{
    struct Case {
        std::vector<int32_t> states;
        std::vector<int32_t> sensitive;
        uint32_t colour;
        const char* name;
    };
    const Case cases[] = {
        {{1, 1, 1}, {}, LDS_RED, "checked"},
        {{0, 0, 0}, {}, LDS_BLUE, "unchecked"},
        {{1, 0, 0}, {}, LDS_GREEN, "mixed"},
        {{1, 1, 1}, {0, 0, 0}, 0, "none counted"},
    };
    std::vector<uint32_t> seen[4];
    const std::string items = lds_numbered("c", 3);
    std::vector<onscreen::step> steps;
    steps.emplace_back(50, [] {
        ASSERT_TRUE(solid_image("lds checked", LDS_RED));
        ASSERT_TRUE(solid_image("lds unchecked", LDS_BLUE));
        ASSERT_TRUE(solid_image("lds mixed", LDS_GREEN));
        const db_handle t = lds_list("t");
        (void)_ui_attr_modify_str(t, list::ATTR_SELECTED_IMAGE, "lds checked");
        (void)_ui_attr_modify_str(t, list::ATTR_UNSELECTED_IMAGE, "lds unchecked");
        (void)_ui_attr_modify_str(t, list::ATTR_DONT_CARE_IMAGE, "lds mixed");
        (void)_ui_attr_modify_int(t, list::ATTR_LIST_CELL_HEIGHT, 0);
        (void)list::list_compute_cell_size(t);
        (void)list::list_update(t, list::UPDATE_LAYOUT | list::UPDATE_ITEMS | list::UPDATE_HEADER);
    });
    for (int i = 0; i < 4; ++i) {
        steps.emplace_back(50, [&cases, i] {
            const Case& c = cases[i];
            const db_handle t = lds_list("t");
            (void)_ui_attr_modify(t, list::ATTR_LIST_CHECK_SENSITIVE, c.sensitive.data(),
                                  static_cast<int32_t>(c.sensitive.size()));
            (void)_ui_attr_modify(t, list::ATTR_ITEM_STATES, c.states.data(), static_cast<int32_t>(c.states.size()));
            int32_t balance = 0;
            for (size_t k = 0; k < c.states.size(); ++k)
                if (c.sensitive.empty() || c.sensitive[k] != 0)
                    balance += c.states[k] != 0 ? 1 : -1;
            (void)_ui_attr_modify_int(t, list::ATTR_LIST_CHECK_STATE, balance);
            (void)list::list_update(t, list::UPDATE_HEADER);
        });
        steps.emplace_back(300, [this, i, &seen] {
            const db_handle t = lds_list("t");
            const ui_rect screen = onscreen::screen_rect("t");
            const list::list_parts* parts = list::list_views(t);
            ASSERT_NE(parts, nullptr);
            ASSERT_NE(parts->header, nullptr);
            list::list_rects rects{};
            ASSERT_EQ(list::list_layout_rects(t, {screen.width, screen.height}, &rects), 0);
            const int32_t cell = _ui_attr_retrieve_int(t, list::ATTR_LIST_INNER_SHADOW) +
                                 _ui_attr_retrieve_int(t, list::ATTR_LIST_CHECK_WIDTH);
            seen[i] = reader.Pixels(screen.x + rects.header.x + cell / 2 - 2,
                                    screen.y + rects.header.y + rects.header.height / 2, 4, 1);
        });
    }
    const int answer = run_steps(
        "LdsCheck", {"t"},
        "(t.ListType 3) (t.Names" + items + ") (t.Labels" + items + ") (t.ColumnLabel \"Name\") (t.VisibleRows 3)",
        std::move(steps));
    ASSERT_EQ(answer, 1) << printed;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(onscreen::count_of(seen[i], cases[i].colour), 4) << cases[i].name;
    // No box counted: the checked image drawn dimmed, its red blended
    // towards the background and never at full strength; no other state's.
    ASSERT_EQ(seen[3].size(), 4u);
    EXPECT_EQ(onscreen::count_of(seen[3], LDS_RED), 0);
    for (const uint32_t pixel : seen[3]) {
        EXPECT_GT(pixel >> 16 & 0xFF, pixel >> 8 & 0xFF) << std::hex << pixel;
        EXPECT_GT(pixel >> 16 & 0xFF, pixel & 0xFF) << std::hex << pixel;
    }
    EXPECT_EQ(onscreen::count_of(seen[3], LDS_BLUE) + onscreen::count_of(seen[3], LDS_GREEN), 0);
}

// The image of a selected item under the label-only highlight is tinted
// halfway to the fill, channel by channel; its transparent pixels stay
// transparent; an unselected item's image is drawn as it is.
TEST_F(ListDrawOnScreen, TheSelectedImageIsTintedHalfwayToTheFill)
{
    body_place at;
    std::vector<uint32_t> rows[2];
    const std::string items = lds_numbered("m", 2);
    const int answer = run(
        "LdsTint", {"f", "u"},
        "(f.Names \"x\") (f.Labels \"x\") (u.Names" + items + ") (u.Labels" + items +
            ") (u.VisibleRows 2) (u.HighlightStyle 1) (u.SelectionVisible 1)",
        [] {
            ASSERT_TRUE(solid_image("lds half red", LDS_RED, true));
            const db_handle u = lds_list("u");
            const char* images[] = {"lds half red", "lds half red"};
            (void)_ui_attr_modify(u, comp::ATTR_ITEM_IMAGE, images, 2);
            (void)_ui_krn_set_focus(lds_list("f"));
            // New images are measured again.
            (void)_ui_attr_modify_int(u, list::ATTR_LIST_CELL_HEIGHT, 0);
            (void)list::list_compute_cell_size(u);
            (void)list::list_select_item(u, 0, 0, false);
            (void)list::list_update(u, list::UPDATE_LAYOUT | list::UPDATE_ITEMS);
        },
        [&] {
            at = place_of("u");
            rows[0] = item_row(at, 0);
            rows[1] = item_row(at, 1);
        });
    ASSERT_EQ(answer, 1) << printed;
    const uint32_t fill = screen_rgb(26);
    uint32_t tinted = 0;
    for (int shift : {0, 8, 16})
        tinted |= (((fill >> shift) & 0xFF) / 2 + ((LDS_RED >> shift) & 0xFF) / 2) << shift;
    // The left half of each image: tinted on the selected row, plain red
    // below; the right half never shows red or the tint.
    EXPECT_EQ(onscreen::count_of(rows[0], LDS_RED), 0);
    EXPECT_GE(onscreen::count_of(rows[0], tinted), 4) << std::hex << tinted;
    EXPECT_GE(onscreen::count_of(rows[1], LDS_RED), 4);
    EXPECT_LE(onscreen::count_of(rows[1], LDS_RED), 5);
    EXPECT_LE(onscreen::count_of(rows[0], tinted), 5);
}

// A rich label shows in its own row: the ink of item 2's link lies inside
// the rectangle the List recorded for its label (where a click finds the
// link), and the rows above it, whose labels are empty, stay clear.
TEST_F(ListDrawOnScreen, ARichLabelIsDrawnWhereItsRowIs)
{
    body_place at;
    std::vector<std::vector<uint32_t>> label_rows;
    std::vector<uint32_t> first_row;
    uint32_t background = 0;
    const int answer = run(
        "LdsRich", {"w"},
        "(w.RichText 2) (w.VisibleRows 5) (w.Names \"a\" \"b\" \"c\" \"d\") (w.Labels \"\" \"\" "
        "\"<HTML><a href=\\\"go\\\">linklinklink</a>\" \"\")",
        [] { (void)list::list_update(lds_list("w"), -1); },
        [&] {
            at = place_of("w");
            background = reader.Pixel(at.content.x + at.content.width - 2, at.content.y + at.content.height - 2);
            for (size_t i = 0; i + 4 < at.labels.size(); i += 5)
                if (at.labels[i] == 2)
                    for (int32_t y = 0; y < at.labels[i + 4]; ++y)
                        label_rows.push_back(
                            reader.Pixels(at.labels[i + 1], at.labels[i + 2] + y, std::max(1, at.labels[i + 3]), 1));
            first_row = row(at, at.content.y + 1);
        });
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_FALSE(label_rows.empty()) << "no label rectangle recorded for item 2";
    int32_t ink = 0;
    for (const std::vector<uint32_t>& pixels : label_rows)
        ink += static_cast<int32_t>(pixels.size()) - onscreen::count_of(pixels, background);
    EXPECT_GT(ink, 10) << "the link's text is not in its row";
    EXPECT_EQ(onscreen::count_of(first_row, background), static_cast<int32_t>(first_row.size()));
}

// What follows the last tab of a label shows from its column stop on,
// whether the stops come from TabStops or from the labels' tabs alone: the
// last column reaches to the row's end.
TEST_F(ListDrawOnScreen, TheFieldAfterTheLastTabShowsFromItsStop)
{
    const struct {
        const char* dialog;
        const char* settings;
    } cases[] = {
        {"LdsTabStops", "(w.ListType 1) (w.TabStops 4) (w.Columns 40)"},
        {"LdsTabsOnly", "(w.Columns 40)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        body_place at;
        int32_t stop = -1;
        std::vector<uint32_t> before_stop;
        std::vector<uint32_t> after_stop;
        const int answer = run(
            c.dialog, {"w"}, std::string(c.settings) + " (w.VisibleRows 2) (w.Names \"a\" \"b\")",
            [] {
                const char16_t* labels[] = {u"a\tWWWWWWWW", u"b\tWWWWWWWW"};
                (void)ui_modify(onscreen::running_dialog().c_str(), "w", list::ATTR_LABELS, 2, labels);
                (void)list::list_update(lds_list("w"), -1);
            },
            [&] {
                at = place_of("w");
                const int32_t* stops = nullptr;
                if (list::ints_of(lds_list("w"), list::ATTR_LIST_COLUMN_STOPS, &stops) > 0)
                    stop = stops[0];
                const std::vector<uint32_t> pixels = item_row(at, 0);
                const auto split = static_cast<size_t>(std::clamp<int32_t>(stop, 0, at.content.width));
                before_stop.assign(pixels.begin(), pixels.begin() + static_cast<std::ptrdiff_t>(split));
                after_stop.assign(pixels.begin() + static_cast<std::ptrdiff_t>(split), pixels.end());
            });
        ASSERT_EQ(answer, 1) << printed;
        ASSERT_GT(stop, 0);
        ASSERT_LT(stop, at.content.width);
        // Ink is whatever is not the List's white.
        const auto ink = [](const std::vector<uint32_t>& pixels) {
            return static_cast<int32_t>(pixels.size()) - onscreen::count_of(pixels, 0xFFFFFF);
        };
        EXPECT_GT(ink(before_stop), 0) << "the first field";
        EXPECT_GT(ink(after_stop), 8) << "the field after the tab";
    }
}


// The pointer entering a List whose style draws a hot frame draws the
// frame again and leaves the rows as they are: the body, which records
// where it drew its labels whenever it draws, draws nothing, so a window
// shown under the pointer is drawn once.
TEST_F(ListDrawOnScreen, EnteringRedrawsTheFrameAndLeavesTheRows)
{
    const std::string text = "(Dialog LdsEnter (Components (SubLayout LdsEnterL)) (Resources (.Label \"Lists\")\n"
                             "  (.Layout (Grid (Rows 1) (Cols 1) LdsEnterL))))\n(Layout LdsEnterL (Components (List p)) "
                             "(Resources (p.VisibleRows 12) (p.Columns 30) (p.Names" +
                             lds_numbered("n", 40) + ") (p.Labels" + lds_numbered("row ", 40) +
                             ") (.Layout (Grid (Rows 1) (Cols 1) p))))\n";
    body_place place;
    bool hot_frame = false;
    bool covers = false;
    int32_t drawn_before = -1;
    int32_t highlight = -1;
    int32_t drawn_after = -1;
    onscreen::move_to(reader.display(), 1200, 1000);
    const int answer = onscreen::run_dialog(
        "LdsEnter", "LdsEnter", text,
        [&] {
            onscreen::run_steps({
                {50,
                 [&] {
                     const db_handle list = lds_list("p");
                     hot_frame = _ui_style_part_defined(list::list_style(list), list::list_frame_part(list),
                                                        comp::STATE_HOT) != 0;
                     covers = list::list_body_covers_frame(list);
                     place = place_of("p");
                     drawn_before = static_cast<int32_t>(place.labels.size());
                     (void)_ui_attr_modify(list, list::ATTR_LIST_LABEL_RECTS, nullptr, 0);
                     onscreen::move_to(reader.display(), place.content.x + place.content.width / 2,
                                       place.content.y + place.content.height / 2);
                 }},
                {300,
                 [&] {
                     highlight = _ui_attr_retrieve_int(lds_list("p"), comp::ATTR_HIGHLIGHT);
                     drawn_after = static_cast<int32_t>(place_of("p").labels.size());
                     (void)ui_exit_device("LdsEnter", 1);
                 }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_TRUE(hot_frame) << "the style draws a hot frame";
    ASSERT_TRUE(covers) << "the body paints its own background";
    ASSERT_GT(drawn_before, 0) << "the body records its labels when it draws";
    EXPECT_EQ(highlight, 1) << "the List took the pointer's entry";
    EXPECT_EQ(drawn_after, 0) << "the rows were drawn again";
}
#endif
