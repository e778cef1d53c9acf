// Lists on the X server driven through XTest with the button held: the
// pointer held below (above) the items scrolls one item every 50 ms,
// extending the selection, and stops at the last (first) item; a
// SelectDelay of -1 waits the double-click time; Enter presses the
// dialog's default button when ActivateOnReturn is off; and the column
// header: a double click on a boundary sizes the column to its contents,
// a resize with full-window dragging lays the List out at each motion,
// without it an inverted line follows and the width changes at the
// release; a right press posts the List's popup menu also while the
// application hears its Select. The platform setting is read from a
// registry of the test's own.
#include <gtest/gtest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/plat_env.h"
#include "platform/plat_registry.h"
#include "tests/support/scratch_dir.h"
#include "tests/ui/components/on_screen_fixture.h"
#include "ui/components/lists/internal/list_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_settings.h"
#include "ui/resources/res_mgr.h"

#ifdef ON_SCREEN_HAVE_XTEST

namespace {

std::string lpo_names(const char* prefix, int32_t count)
{
    std::string text;
    for (int32_t i = 0; i < count; ++i)
        text += " \"" + std::string(prefix) + std::to_string(i) + "\"";
    return text;
}

db_handle lpo_list(const char* name)
{
    return _ui_mgr_find_component(onscreen::running_dialog().c_str(), name);
}

std::vector<int32_t> lpo_ints(db_handle list, int32_t attribute)
{
    const int32_t* values = nullptr;
    const int32_t count = list::ints_of(list, attribute, &values);
    return std::vector<int32_t>(values, values + count);
}

// The screen point in the middle of the item's row.
ui_point lpo_item_point(const char* name, int32_t item)
{
    const ui_rect at = onscreen::screen_rect(name);
    ui_rect cell{};
    (void)list::list_entry_rect(lpo_list(name), item, true, true, &cell);
    return {at.x + cell.x + std::min(cell.width, 30) / 2, at.y + cell.y + cell.height / 2};
}

// "S" and _Closing for each Select of the List "p", "B" for the button's
// Activate, "A" for the List's.
std::string& lpo_log()
{
    static std::string log;
    return log;
}

int lpo_hear(intptr_t action, intptr_t)
{
    if (action == UI_ACTION_SELECT)
        lpo_log() += "S" + std::to_string(_ui_attr_retrieve_int(lpo_list("p"), list::ATTR_CLOSING)) + " ";
    else if (action == UI_ACTION_ACTIVATE)
        lpo_log() += "A ";
    else
        lpo_log() += "B ";
    return 0;
}

// The extended List "p" of 40 items with 5 rows in view and the button
// "ok", the dialog's default button, below it.
std::string lpo_dialog(const std::string& name, const std::string& extra)
{
    return "(Dialog " + name + " (Components (List p) (PushButton ok)) (Resources (.Label \"Pointer\")"
           " (.DefaultButton \"ok\") (ok.Label \"OK\") (p.SelectionPolicy 4) (p.VisibleRows 5) (p.Names" +
           lpo_names("p", 40) + ") (p.Labels" + lpo_names("p", 40) + ") " + extra +
           "\n  (.Layout (Grid (Rows 1 0) (Cols 1) p ok))))\n";
}

// The tab List "t" with three columns of fixed widths, the first's labels
// wider than it.
std::string lpo_header_dialog(const std::string& name)
{
    std::string labels;
    for (int32_t i = 0; i < 5; ++i)
        labels += " \"wide first column " + std::to_string(i) + "\tb\tc\"";
    return "(Dialog " + name + " (Components (List t)) (Resources (.Label \"Header\") (t.ListType 1)"
           " (t.VisibleRows 5) (t.TabStops 4 10 16) (t.ColumnLabel \"One\tTwo\tThree\") (t.Names" +
           lpo_names("t", 5) + ") (t.Labels" + labels + ")\n  (.Layout (Grid (Rows 1) (Cols 1) t))))\n";
}

struct ListPointerOnScreen : onscreen::PointerOnScreenTest {
    ScratchDir registry;
    std::string saved_registry;
    bool had_registry = false;
    std::string printed;

    void SetUp() override
    {
        onscreen::PointerOnScreenTest::SetUp();
        if (IsSkipped())
            return;
        lpo_log().clear();
        if (const char* old = plat_env_get("KVX_REGISTRY_DIR")) {
            had_registry = true;
            saved_registry = old;
        }
        ASSERT_TRUE(plat_env_set("KVX_REGISTRY_DIR", registry.path().c_str()));
    }
    void TearDown() override
    {
        if (had_registry)
            (void)plat_env_set("KVX_REGISTRY_DIR", saved_registry.c_str());
        else
            (void)plat_env_unset("KVX_REGISTRY_DIR");
        onscreen::PointerOnScreenTest::TearDown();
    }
    static void full_window_dragging(bool on)
    {
        PlatHKey key = nullptr;
        ASSERT_EQ(plat_reg_create_key_ex_w(PLAT_HKEY_CURRENT_USER, u"Control Panel\\Desktop", 0, nullptr, 0,
                                           PLAT_KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  0);
        const char16_t* text = on ? u"1" : u"0";
        ASSERT_EQ(plat_reg_set_value_ex_w(key, u"DragFullWindows", 0, PLAT_REG_SZ,
                                          reinterpret_cast<const uint8_t*>(text), 2 * sizeof(char16_t)),
                  0);
        plat_reg_close_key(key);
    }
    int run(const std::string& name, const std::string& text, std::vector<onscreen::step> steps)
    {
        return onscreen::run_dialog(name.c_str(), name.c_str(), text,
                                    [steps = std::move(steps)] { onscreen::run_steps(steps); }, &printed);
    }
    static void hear(const char* component, int32_t action)
    {
        (void)ui_add_action(onscreen::running_dialog().c_str(), component, action, lpo_hear, action, 0);
    }
};

} // namespace

// Held below the items the pointer moves the focus one item every 50 ms,
// each step extending the selection as Shift+Down does, up to the last
// item; held above, back up to the first. The release reports once.
TEST_F(ListPointerOnScreen, HoldingTheButtonOutsideScrollsAnItemEvery50Ms)
{
    int32_t focus_soon = -1;
    int32_t focus_later = -1;
    int32_t focus_end = -1;
    std::vector<int32_t> selected_end;
    int32_t focus_top = -1;
    std::string heard_while;
    std::string heard_after;
    const int answer = run("LpoScroll", lpo_dialog("LpoScroll", "(p.SelectDelay 0)"), {
        {100, [&] {
             hear("p", UI_ACTION_SELECT);
             const ui_point on = lpo_item_point("p", 1);
             press(on.x, on.y);
         }},
        {60, [&] {
             const ui_rect at = onscreen::screen_rect("p");
             const ui_point on = lpo_item_point("p", 1);
             move_to(on.x, at.y + at.height + 30);
         }},
        {120, [&] { focus_soon = _ui_attr_retrieve_int(lpo_list("p"), list::ATTR_FOCUS_ITEM); }},
        {250, [&] { focus_later = _ui_attr_retrieve_int(lpo_list("p"), list::ATTR_FOCUS_ITEM); }},
        {2500, [&] {
             focus_end = _ui_attr_retrieve_int(lpo_list("p"), list::ATTR_FOCUS_ITEM);
             selected_end = lpo_ints(lpo_list("p"), list::ATTR_SELECTED_ITEMS);
             heard_while = lpo_log();
             const ui_rect at = onscreen::screen_rect("p");
             const ui_point on = lpo_item_point("p", 1);
             move_to(on.x, at.y - 30);
         }},
        {2500, [&] {
             focus_top = _ui_attr_retrieve_int(lpo_list("p"), list::ATTR_FOCUS_ITEM);
             release();
         }},
        {100, [&] {
             heard_after = lpo_log();
             (void)ui_exit_device(onscreen::running_dialog().c_str(), 1);
         }},
    });
    ASSERT_EQ(answer, 1) << printed;
    // One item a step: a few steps in 120 ms, more by 370 ms, not all.
    EXPECT_GE(focus_soon, 2);
    EXPECT_LE(focus_soon, 8);
    EXPECT_GT(focus_later, focus_soon);
    EXPECT_LT(focus_later, 20);
    EXPECT_EQ(focus_end, 39);
    std::vector<int32_t> from_b;
    for (int32_t item = 1; item < 40; ++item)
        from_b.push_back(item);
    EXPECT_EQ(selected_end, from_b);
    EXPECT_EQ(heard_while, "");
    EXPECT_EQ(focus_top, 0);
    EXPECT_EQ(heard_after, "S1 ");
}

// SelectDelay -1 reports a click's Select after the double-click time,
// not at once.
TEST_F(ListPointerOnScreen, ANegativeSelectDelayWaitsTheDoubleClickTime)
{
    std::string heard_soon;
    std::string heard_late;
    std::vector<int32_t> selected;
    // The double-click time is the platform's once the toolkit runs; the
    // wait below must outlast it (checked after the run).
    constexpr int32_t LATE = 1000;
    int32_t double_click = 0;
    const int answer = run("LpoDelay", lpo_dialog("LpoDelay", "(p.SelectDelay -1)"), {
        {100, [&] {
             hear("p", UI_ACTION_SELECT);
             const ui_point on = lpo_item_point("p", 2);
             onscreen::click(x(), on.x, on.y);
         }},
        {150, [&] {
             heard_soon = lpo_log();
             selected = lpo_ints(lpo_list("p"), list::ATTR_SELECTED_ITEMS);
             double_click = _ui_get_double_click_time();
         }},
        {LATE, [&] {
             heard_late = lpo_log();
             (void)ui_exit_device(onscreen::running_dialog().c_str(), 1);
         }},
    });
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_GT(double_click, 150);
    ASSERT_LT(double_click, 150 + LATE - 100);
    EXPECT_EQ(selected, (std::vector<int32_t>{2}));
    EXPECT_EQ(heard_soon, "");
    EXPECT_EQ(heard_late, "S1 ");
}

// Enter in a List with ActivateOnReturn off presses the dialog's default
// button; with it on the List activates its focus item.
TEST_F(ListPointerOnScreen, EnterPressesTheDefaultButtonWithoutActivateOnReturn)
{
    for (const bool on_return : {false, true}) {
        lpo_log().clear();
        const std::string name = on_return ? "LpoEnterOn" : "LpoEnterOff";
        const std::string extra = std::string("(p.SelectDelay 0) (p.ActivateOnReturn ") + (on_return ? "1" : "0") + ")";
        const int answer = run(name, lpo_dialog(name, extra), {
            {100, [&] {
                 hear("p", UI_ACTION_ACTIVATE);
                 (void)ui_add_action(onscreen::running_dialog().c_str(), "ok", UI_ACTION_ACTIVATE, lpo_hear,
                                     UI_ACTION_NONE, 0);
                 const ui_point on = lpo_item_point("p", 3);
                 onscreen::click(x(), on.x, on.y);
             }},
            {100, [&] {
                 lpo_log().clear();
                 onscreen::key(x(), XK_Return);
             }},
            {150, [&] { (void)ui_exit_device(onscreen::running_dialog().c_str(), 1); }},
        });
        ASSERT_EQ(answer, 1) << printed;
        EXPECT_EQ(lpo_log(), on_return ? "A " : "B ") << on_return;
    }
}

namespace {

// The header's first column boundary on the screen: the last header x
// still in column 0.
ui_point lpo_first_boundary()
{
    const db_handle t = lpo_list("t");
    const list::list_parts* parts = list::list_views(t);
    if (parts == nullptr || parts->header == nullptr)
        return {-1, -1};
    int32_t x = 0;
    while (x < parts->header->width && list::list_column_from_x(t, x + 1, nullptr, nullptr) == 0)
        ++x;
    const ui_rect at = onscreen::screen_rect("t");
    return {at.x + parts->header->x + x, at.y + parts->header->y + parts->header->height / 2};
}

int32_t lpo_first_stop()
{
    const std::vector<int32_t> stops = lpo_ints(lpo_list("t"), list::ATTR_LIST_COLUMN_STOPS);
    return stops.empty() ? -1 : stops[0];
}

} // namespace

// A double click on a column boundary gives the column the width its
// contents need.
TEST_F(ListPointerOnScreen, ADoubleClickOnABoundarySizesTheColumnToItsContents)
{
    int32_t before = -1;
    int32_t after = -1;
    int32_t wanted = -1;
    const int answer = run("LpoAuto", lpo_header_dialog("LpoAuto"), {
        {100, [&] {
             before = lpo_first_stop();
             wanted = list::list_column_content_width(lpo_list("t"), 0);
             const ui_point boundary = lpo_first_boundary();
             onscreen::click(x(), boundary.x, boundary.y);
             onscreen::click(x(), boundary.x, boundary.y);
         }},
        {150, [&] {
             after = lpo_first_stop();
             (void)ui_exit_device(onscreen::running_dialog().c_str(), 1);
         }},
    });
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_GT(wanted, before);
    EXPECT_EQ(after, wanted);
}

// Resizing a column: with full-window dragging the stops follow each
// motion; without it they wait for the release while an inverted line
// follows the pointer.
TEST_F(ListPointerOnScreen, ResizingFollowsThePointerOrAnInvertedLine)
{
    for (const bool full : {true, false}) {
        full_window_dragging(full);
        const std::string name = full ? "LpoLive" : "LpoLine";
        int32_t before = -1;
        int32_t moving = -1;
        int32_t released = -1;
        uint32_t pixel_before = 0;
        uint32_t pixel_moving = 0;
        ui_point line{};
        const int answer = run(name, lpo_header_dialog(name), {
            {100, [&] {
                 before = lpo_first_stop();
                 const ui_point boundary = lpo_first_boundary();
                 const ui_rect at = onscreen::screen_rect("t");
                 line = {boundary.x + 30, at.y + at.height / 2};
                 pixel_before = reader.Pixel(line.x, line.y);
                 press(boundary.x, boundary.y);
             }},
            {60, [&] {
                 const ui_point boundary = lpo_first_boundary();
                 move_to(boundary.x + 15, boundary.y);
             }},
            {60, [&] { move_to(line.x, lpo_first_boundary().y); }},
            {100, [&] {
                 moving = lpo_first_stop();
                 pixel_moving = reader.Pixel(line.x - 1, line.y);
                 release();
             }},
            {100, [&] {
                 released = lpo_first_stop();
                 (void)ui_exit_device(onscreen::running_dialog().c_str(), 1);
             }},
        });
        ASSERT_EQ(answer, 1) << printed;
        if (full) {
            EXPECT_EQ(moving, before + 30);
        } else {
            EXPECT_EQ(moving, before);
            EXPECT_NE(pixel_moving, pixel_before);
        }
        EXPECT_EQ(released, before + 30) << full;
    }
}

// A click on the link of a rich label, where the link shows, fires Link
// with the link's target.
TEST_F(ListPointerOnScreen, AClickOnARichLabelsLinkFiresLink)
{
    const std::string text =
        "(Dialog LpoRich (Components (List p)) (Resources (.Label \"Rich\") (p.RichText 2) (p.VisibleRows 4)"
        " (p.SelectionPolicy 2) (p.Names \"a\" \"b\" \"c\") (p.Labels \"a\" \"b\""
        " \"<HTML><a href=\\\"go\\\">linklinklink</a>\")\n  (.Layout (Grid (Rows 1) (Cols 1) p))))\n";
    std::string heard;
    std::string link;
    bool ink_found = false;
    const int answer = run("LpoRich", text, {
        {100, [&] { (void)list::list_update(lpo_list("p"), -1); }},
        {300, [&] {
             hear("p", UI_ACTION_LINK);
             const db_handle list = lpo_list("p");
             const ui_rect screen = onscreen::screen_rect("p");
             list::list_rects rects{};
             (void)list::list_layout_rects(list, {screen.width, screen.height}, &rects);
             const std::vector<int32_t> records = lpo_ints(list, list::ATTR_LIST_LABEL_RECTS);
             // The click goes onto the link's ink as it shows.
             for (size_t i = 0; i + 4 < records.size(); i += 5) {
                 if (records[i] != 2)
                     continue;
                 const int32_t left = screen.x + rects.body.x + records[i + 1];
                 const int32_t top = screen.y + rects.body.y + records[i + 2];
                 const uint32_t paper = reader.Pixel(left + records[i + 3] - 2, top + records[i + 4] - 2);
                 int32_t first = -1;
                 int32_t last = -1;
                 int32_t column = -1;
                 for (int32_t y = 0; y < records[i + 4]; ++y) {
                     const std::vector<uint32_t> row = reader.Pixels(left, top + y, records[i + 3], 1);
                     const auto ink = std::find_if(row.begin(), row.end(), [&](uint32_t p) { return p != paper; });
                     if (ink == row.end())
                         continue;
                     const auto at = static_cast<int32_t>(ink - row.begin());
                     first = first < 0 ? y : first;
                     last = y;
                     column = column < 0 ? at : std::min(column, at);
                 }
                 ink_found = first >= 0;
                 if (ink_found)
                     onscreen::click(x(), left + column + 4, top + (first + last) / 2);
             }
         }},
        {200, [&] {
             heard = lpo_log();
             const char* target = list::text_or_null(lpo_list("p"), list::ATTR_LINK);
             link = target != nullptr ? target : "";
             (void)ui_exit_device(onscreen::running_dialog().c_str(), 1);
         }},
    });
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_TRUE(ink_found) << "the link does not show in its row";
    EXPECT_EQ(heard, "B ");
    EXPECT_EQ(link, "go");
}

namespace {

bool lpo_menu_open(db_handle menu)
{
    const db_handle* menus = nullptr;
    const int32_t count = _ui_get_active_menus(&menus);
    return std::find(menus, menus + std::max(count, 0), menu) != menus + std::max(count, 0);
}

} // namespace

// A right press on an item of a List with a popup menu and SelectOnRMB
// selects the item and posts the menu, whether or not the application
// hears the List's Select: a Select waiting in the queue only holds the
// menu back until it ran.
TEST_F(ListPointerOnScreen, ARightPressPostsThePopupMenuAlsoWhileItsSelectIsHeard)
{
    for (const bool heard : {false, true}) {
        SCOPED_TRACE(heard ? "heard" : "not heard");
        lpo_log().clear();
        db_handle menu = DB_HANDLE_ERROR;
        bool open = false;
        std::string heard_while_open;
        std::vector<int32_t> selected;
        const std::string name = heard ? "LpoRightHeard" : "LpoRightQuiet";
        const int answer =
            run(name, lpo_dialog(name, "(p.SelectOnRMB 1)"),
                {{0,
                  [&] {
                      const db_handle list = lpo_list("p");
                      menu = _ui_krn_create_component(_ui_krn_get_device(list), "pm", KRN_CLASS_MENU_PANE);
                      ASSERT_NE(menu, DB_HANDLE_ERROR);
                      ASSERT_NE(_ui_krn_create_component(menu, "choice", KRN_CLASS_PUSH_BUTTON), DB_HANDLE_ERROR);
                      ASSERT_EQ(_ui_attr_modify_str(list, list::ATTR_POPUP_MENU, "pm"), 0);
                      if (heard)
                          hear("p", UI_ACTION_SELECT);
                      const ui_point on = lpo_item_point("p", 2);
                      move_to(on.x, on.y);
                  }},
                 {100,
                  [&] {
                      XTestFakeButtonEvent(x(), 3, True, 0);
                      XTestFakeButtonEvent(x(), 3, False, 0);
                      XSync(x(), False);
                  }},
                 {0, [&] { return lpo_menu_open(menu); },
                  [&] {
                      open = lpo_menu_open(menu);
                      heard_while_open = lpo_log();
                      selected = lpo_ints(lpo_list("p"), list::ATTR_SELECTED_ITEMS);
                      onscreen::key(x(), XK_Escape);
                  }},
                 {0, [&] { return !lpo_menu_open(menu); },
                  [] { (void)ui_exit_device(onscreen::running_dialog().c_str(), 1); }}});
        ASSERT_EQ(answer, 1) << printed;
        EXPECT_TRUE(open);
        EXPECT_EQ(selected, std::vector<int32_t>{2});
        EXPECT_EQ(heard_while_open, heard ? "S0 " : "");
    }
}

// A link in a rich-text item label follows the pointer: moving onto it
// fires HTMLEnter and shows its title, a press on it fires HTMLActivate and
// takes the press from the item (no Select, no selection), and moving on to
// another item fires HTMLExit and takes the title away.
TEST_F(ListPointerOnScreen, ALinkInAnItemLabelFollowsThePointerAndTakesItsPress)
{
    ui_point plain{};
    ui_point link{};
    ui_point other{};
    std::vector<std::string> over;
    std::string title_over;
    std::string title_after;
    std::vector<std::string> all;
    std::vector<int32_t> selected;
    const auto events_reach = [](size_t count) { return onscreen::link_events().size() >= count; };
    const std::string text =
        "(Dialog LpoLink (Components (List p)) (Resources (.Label \"Link\") (p.RichText 2) (p.SelectionPolicy 3)"
        " (p.SelectDelay 0) (p.VisibleRows 4) (p.Names \"a\" \"b\" \"c\")"
        " (p.Labels \"plain\" \"<HTML><A ID=one TITLE=far ONMOUSEMOVE=over ONCLICK=go>linklinklink</A>\" \"other\")"
        "\n  (.Layout (Grid (Rows 1) (Cols 1) p))))\n";
    const int answer = run(
        "LpoLink", text,
        {{0,
          [&] {
              hear("p", UI_ACTION_SELECT);
              hear("p", UI_ACTION_ACTIVATE);
              onscreen::listen_to_links("p");
              plain = lpo_item_point("p", 0);
              other = lpo_item_point("p", 2);
              const ui_rect at = onscreen::screen_rect("p");
              ui_rect row{};
              (void)list::list_entry_rect(lpo_list("p"), 1, true, true, &row);
              // Into the link's first letters, past the item's margin.
              link = {at.x + row.x + 12, at.y + row.y + row.height / 2};
              move_to(plain.x, plain.y);
          }},
         // Entering the body redraws it, and the drawing shows where the
         // link lies.
         {150, [&] { move_to(link.x, link.y); }},
         {0, [&] { return events_reach(1); },
          [&] {
              over = onscreen::link_events();
              title_over = onscreen::tooltip_text();
              press(link.x, link.y);
              release();
          }},
         {0, [&] { return events_reach(2); },
          [&] {
              selected = lpo_ints(lpo_list("p"), list::ATTR_SELECTED_ITEMS);
              move_to(other.x, other.y);
          }},
         {0, [&] { return events_reach(3); },
          [&] {
              all = onscreen::link_events();
              title_after = onscreen::tooltip_text();
          }},
         {100, [] { (void)ui_exit_device(onscreen::running_dialog().c_str(), 1); }}});
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(over, std::vector<std::string>{"enter one"});
    EXPECT_EQ(title_over, "far");
    EXPECT_EQ(all, (std::vector<std::string>{"enter one", "activate one", "exit one"}));
    EXPECT_EQ(title_after, "");
    EXPECT_EQ(selected, std::vector<int32_t>{});
    EXPECT_EQ(lpo_log(), "") << "a press the link took reached the item";
}

#endif
