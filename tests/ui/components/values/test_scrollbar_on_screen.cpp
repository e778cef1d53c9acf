// ScrollBars on the X server, in dialogs the started toolkit realises and
// shows, drawn in a style of the test's whose parts are plain colours: the
// pointer and keys moved through XTest, the bars' timers driven by calling
// their records instead of waiting for them (each step reads the record
// the bar keeps, checks its duration and runs it), the pixels read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/display/plat_gdi.h"
#include "tests/ui/components/on_screen_fixture.h"
#include "ui/components/values/internal/scrollbar_internal.h"
#include "ui/components/menus/internal/menu_pane_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_context.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_settings.h"
#include "ui/platform/plat_timer.h"
#include "ui/platform/plat_view.h"
#include "ui/resources/res_mgr.h"
#include "ui/style/style.h"

#ifdef ON_SCREEN_HAVE_XTEST
#include <X11/keysym.h>

namespace {

namespace sb = scrollbar;

// The colours of the test's style, as the screen reads them (0xRRGGBB).
enum : uint32_t {
    SBS_LEFT_BUTTON = 0x000080,
    SBS_LEFT_BUTTON_DISABLED = 0x000040,
    SBS_RIGHT_BUTTON = 0x008000,
    SBS_RIGHT_BUTTON_DISABLED = 0x004000,
    SBS_LEFT_TRACK = 0xC8C8C8,
    SBS_LEFT_TRACK_DISABLED = 0x646464,
    SBS_RIGHT_TRACK = 0xD2D2D2,
    SBS_THUMB = 0xFF0000,
    SBS_THUMB_HOT = 0x0000FF,
};

// Buttons and thumb 17 pixels across; the thumb fades to its Hot look
// over 1200 ms.
const char* sbs_style()
{
    static const bool loaded = [] {
        testing::internal::CaptureStderr();
        const int32_t index = _ui_style_load("sbs_bars", 0, 0,
                                             "[ScrollBarLeftButton]\nSize = 17, 17\nBGColor = 0 0 128\n"
                                             "[ScrollBarLeftButton(Disabled)]\nBGColor = 0 0 64\n"
                                             "[ScrollBarRightButton]\nSize = 17, 17\nBGColor = 0 128 0\n"
                                             "[ScrollBarRightButton(Disabled)]\nBGColor = 0 64 0\n"
                                             "[ScrollBarLeftTrack]\nBGColor = 200 200 200\n"
                                             "[ScrollBarLeftTrack(Disabled)]\nBGColor = 100 100 100\n"
                                             "[ScrollBarRightTrack]\nBGColor = 210 210 210\n"
                                             "[ScrollBarHorzThumbButton]\nSize = 17, 17\nBGColor = 255 0 0\n"
                                             "[ScrollBarHorzThumbButton(Hot)]\nBGColor = 0 0 255\n"
                                             "TransitionDuration = 1200\n"
                                             "[ScrollBarUpButton]\nSize = 17, 17\n[ScrollBarDownButton]\nSize = 17, 17\n"
                                             "[ScrollBarVertThumbButton]\nSize = 17, 17\n");
        (void)testing::internal::GetCapturedStderr();
        return index > 0;
    }();
    return loaded ? "sbs_bars" : "";
}

// What the bars' callbacks saw, as "Action value".
std::vector<std::string>& sbs_seen()
{
    static std::vector<std::string> seen;
    return seen;
}

std::string sbs_action_name(int32_t action)
{
    switch (action) {
    case UI_ACTION_ARM: return "Arm";
    case UI_ACTION_DISARM: return "Disarm";
    case UI_ACTION_UPDATE: return "Update";
    default: return std::to_string(action);
    }
}

db_handle sbs_component(const char* name)
{
    return _ui_mgr_find_component(onscreen::running_dialog().c_str(), name);
}

int32_t sbs_int(db_handle component, int32_t attribute)
{
    return _ui_attr_retrieve_int(component, attribute);
}

int sbs_note(intptr_t action, intptr_t name)
{
    const db_handle bar = sbs_component(reinterpret_cast<const char*>(name));
    sbs_seen().push_back(sbs_action_name(static_cast<int32_t>(action)) + " " +
                         std::to_string(sbs_int(bar, sb::ATTR_INTEGER)));
    return 0;
}

// Notes Arm, Update and Disarm of the bar of the running dialog.
void sbs_watch(const char* bar)
{
    for (int32_t action : {UI_ACTION_ARM, UI_ACTION_UPDATE, UI_ACTION_DISARM})
        (void)ui_add_action(onscreen::running_dialog().c_str(), bar, action, sbs_note, action,
                            reinterpret_cast<intptr_t>(bar));
}

std::vector<std::string> sbs_taken()
{
    std::vector<std::string> out;
    out.swap(sbs_seen());
    return out;
}

ui_timer* sbs_timer(db_handle bar, int32_t attribute)
{
    return static_cast<ui_timer*>(_ui_attr_retrieve_ptr(bar, attribute));
}

// The timer's duration, after which it is run as if it expired; -1 when
// the bar keeps none.
int32_t sbs_expire(db_handle bar, int32_t attribute)
{
    ui_timer* timer = sbs_timer(bar, attribute);
    if (timer == nullptr)
        return -1;
    const int32_t duration = timer->duration;
    (void)_ui_timer_dispatch(timer);
    return duration;
}

// The point along a horizontal bar, at its middle across, on the screen.
struct SbsPlace {
    ui_rect bar{};
    int32_t at(int32_t along) const { return bar.x + along; }
    int32_t middle() const { return bar.y + bar.height / 2; }
};

struct ScrollBarOnScreen : onscreen::PointerOnScreenTest {
    std::string printed;

    void SetUp() override
    {
        onscreen::PointerOnScreenTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_STRNE(sbs_style(), "");
        sbs_seen().clear();
    }
    void right_click_at(int32_t at_x, int32_t at_y) const
    {
        move_to(at_x, at_y);
        XTestFakeButtonEvent(x(), 3, True, 0);
        XTestFakeButtonEvent(x(), 3, False, 0);
        XSync(x(), False);
    }

    // Runs the dialog named name whose layout holds the components with
    // the resources (each bar in the test's style); the steps run inside
    // its loop, the last of them ends it. The dialog's answer.
    int run(const std::string& name, const std::string& components, const std::string& resources,
            std::vector<onscreen::step> steps)
    {
        const std::string layout = name + "L";
        const std::string text = "(Dialog " + name + " (Components (SubLayout " + layout +
                                 ")) (Resources (.Label \"Bars\")\n  (.Layout (Grid (Rows 1) (Cols 1) " + layout +
                                 "))))\n(Layout " + layout + " (Components " + components + ") (Resources " +
                                 resources + "))\n";
        steps.emplace_back(60, [] { (void)ui_exit_device(onscreen::running_dialog().c_str(), 1); });
        // The pointer rests away from the dialog until a step moves it.
        move_to(1200, 1000);
        return onscreen::run_dialog(name.c_str(), name.c_str(), text,
                                    [steps = std::move(steps)]() mutable { onscreen::run_steps(std::move(steps)); },
                                    &printed);
    }
    // The resources of a horizontal bar h about 200 pixels long.
    static std::string horizontal(const std::string& resources)
    {
        return std::string("(h.Style \"") + sbs_style() + "\") (h.Length 30) " + resources +
               " (.Layout (Grid (Rows 1) (Cols 1) h))";
    }
    // The same from 0 to 100 in 100 intervals, a page of 10.
    static std::string paged(const std::string& more)
    {
        return horizontal("(h.MinInteger 0) (h.MaxInteger 100) (h.Intervals 100) (h.PageIntervals 10) " + more);
    }
    // The bar h of the running dialog, its actions noted and its place on
    // the screen kept.
    static db_handle watched(SbsPlace* place)
    {
        sbs_watch("h");
        place->bar = onscreen::screen_rect("h");
        return sbs_component("h");
    }
};

} // namespace

// A left press on the trough before the thumb of a horizontal bar steps a
// page down at once, again when the first delay (the double-click time)
// ends, then on every 50 ms tick until a step leaves the value as it was;
// the release fires Update and Disarm.
TEST_F(ScrollBarOnScreen, APressOnTheTroughPagesAtOnceAfterTheDoubleClickTimeThenEvery50ms)
{
    db_handle bar = DB_HANDLE_ERROR;
    SbsPlace place;
    int32_t first_value = -1;
    int32_t first_phase = -1;
    int32_t first_delay = 0;
    int32_t repeating_phase = -1;
    std::vector<int32_t> periods;
    std::vector<int32_t> values;
    int32_t ticks_left = -1;
    std::vector<std::string> at_press;
    int32_t phase_after = -1;
    const int answer = run(
        "SbsTrough", "(ScrollBar h)",
        paged("(h.Integer 50)"),
        {{0,
          [&] {
              bar = watched(&place);
              // The middle of the track before the thumb.
              press(place.at(sbs_int(bar, sb::ATTR_TOP_POS) + sbs_int(bar, sb::ATTR_LEFT_POS) / 2), place.middle());
          }},
         {0, [&] { return sbs_int(bar, sb::ATTR_INTEGER) != 50; },
          [&] {
              first_value = sbs_int(bar, sb::ATTR_INTEGER);
              first_phase = sbs_int(bar, sb::ATTR_TIMER_TYPE);
              at_press = sbs_taken();
              first_delay = sbs_expire(bar, sb::ATTR_SCROLL_TIMER);
              repeating_phase = sbs_int(bar, sb::ATTR_TIMER_TYPE);
              values.push_back(sbs_int(bar, sb::ATTR_INTEGER));
              for (int i = 0; i < 20 && sbs_timer(bar, sb::ATTR_SCROLL_TIMER) != nullptr; ++i) {
                  periods.push_back(sbs_expire(bar, sb::ATTR_SCROLL_TIMER));
                  values.push_back(sbs_int(bar, sb::ATTR_INTEGER));
              }
              ticks_left = sbs_timer(bar, sb::ATTR_SCROLL_TIMER) != nullptr ? 1 : 0;
              release();
          }},
         {0, [] { return sbs_seen().size() == 2; }, [&] { phase_after = sbs_int(bar, sb::ATTR_TIMER_TYPE); }}});
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(first_value, 40);
    EXPECT_EQ(first_phase, sb::TIMER_FIRST_DELAY);
    EXPECT_EQ(at_press, (std::vector<std::string>{"Arm 40"}));
    EXPECT_EQ(first_delay, _ui_get_double_click_time());
    EXPECT_EQ(first_delay, 500);
    EXPECT_EQ(repeating_phase, sb::TIMER_REPEATING);
    // Down to the minimum, then one tick that changes nothing ends it.
    EXPECT_EQ(values, (std::vector<int32_t>{30, 20, 10, 0, 0}));
    EXPECT_EQ(periods, (std::vector<int32_t>{50, 50, 50, 50}));
    EXPECT_EQ(ticks_left, 0);
    EXPECT_EQ(sbs_taken(), (std::vector<std::string>{"Update 0", "Disarm 0"}));
    EXPECT_EQ(phase_after, 0);
}

// The repeat stops when the held pointer leaves the pressed area and goes
// on at once, every 50 ms, when it comes back.
TEST_F(ScrollBarOnScreen, TheRepeatStopsOffThePressedAreaAndResumesOnIt)
{
    db_handle bar = DB_HANDLE_ERROR;
    SbsPlace place;
    int32_t far_track = 0;
    int32_t pressed = -1;
    int32_t off_value = -1;
    int32_t off_phase = -1;
    bool off_timer = true;
    int32_t back_value = -1;
    int32_t back_phase = -1;
    int32_t back_period = -1;
    const int answer = run(
        "SbsLeave", "(ScrollBar h)",
        paged("(h.Integer 20)"),
        {{0,
          [&] {
              bar = watched(&place);
              // The last pixels of the trough, after the thumb whatever the value.
              far_track = sbs_int(bar, sb::ATTR_TOP_POS) + sbs_int(bar, sb::ATTR_MAX_WIDTH) - 3;
              press(place.at(far_track), place.middle());
          }},
         {0, [&] { return sbs_int(bar, sb::ATTR_INTEGER) != 20; },
          [&] {
              pressed = sbs_int(bar, sb::ATTR_INTEGER);
              // Onto the increment button, the button still held.
              move_to(place.bar.x + place.bar.width - 5, place.middle());
          }},
         {0, [&] { return sbs_int(bar, sb::ATTR_TIMER_TYPE) == 0; },
          [&] {
              off_value = sbs_int(bar, sb::ATTR_INTEGER);
              off_phase = sbs_int(bar, sb::ATTR_TIMER_TYPE);
              off_timer = sbs_timer(bar, sb::ATTR_SCROLL_TIMER) != nullptr;
              move_to(place.at(far_track), place.middle());
          }},
         {0, [&] { return sbs_int(bar, sb::ATTR_TIMER_TYPE) != 0; },
          [&] {
              back_value = sbs_int(bar, sb::ATTR_INTEGER);
              back_phase = sbs_int(bar, sb::ATTR_TIMER_TYPE);
              back_period = sbs_expire(bar, sb::ATTR_SCROLL_TIMER);
              release();
          }},
         {0, [] { return sbs_seen().size() == 3; }, [] {}}});
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(pressed, 30);
    EXPECT_EQ(off_value, 30);
    EXPECT_EQ(off_phase, 0);
    EXPECT_FALSE(off_timer);
    EXPECT_EQ(back_value, 40);
    EXPECT_EQ(back_phase, sb::TIMER_REPEATING);
    EXPECT_EQ(back_period, 50);
    EXPECT_EQ(sbs_taken(), (std::vector<std::string>{"Arm 30", "Update 50", "Disarm 50"}));
}

// An arrow click at the end of a bar without tracking changes nothing and
// fires no Arm; the release still fires Update and Disarm.
TEST_F(ScrollBarOnScreen, AnArrowClickAtTheEndFiresOnlyUpdateAndDisarmAtTheRelease)
{
    db_handle bar = DB_HANDLE_ERROR;
    std::vector<std::string> at_press;
    bool timer = true;
    const int answer = run("SbsEnd", "(ScrollBar h)",
                           paged(""),
                           {{0,
                             [&] {
                                 bar = sbs_component("h");
                                 sbs_watch("h");
                                 const ui_rect rect = onscreen::screen_rect("h");
                                 press(rect.x + 5, rect.y + rect.height / 2);
                             }},
                            {60,
                             [&] {
                                 at_press = sbs_taken();
                                 timer = sbs_timer(bar, sb::ATTR_SCROLL_TIMER) != nullptr;
                                 release();
                             }},
                            {0, [] { return sbs_seen().size() == 2; }, [] {}}});
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_TRUE(at_press.empty());
    EXPECT_FALSE(timer);
    EXPECT_EQ(sbs_taken(), (std::vector<std::string>{"Update 0", "Disarm 0"}));
}

// Dragged, the thumb follows the pointer pixel by pixel (on the screen
// too) while the value moves by whole intervals; the release puts the
// thumb on the place of the value.
TEST_F(ScrollBarOnScreen, TheThumbFollowsThePointerByPixelsTheValueByIntervals)
{
    db_handle bar = DB_HANDLE_ERROR;
    SbsPlace place;
    int32_t start = 0;
    int32_t grip = 0;
    std::vector<int32_t> offsets;
    std::vector<int32_t> values;
    std::vector<bool> edges;
    int32_t released_offset = -1;
    int32_t released_value = -1;
    int32_t trough = 0;
    int32_t thumb = 0;
    std::vector<onscreen::step> steps;
    steps.emplace_back(0, [&] {
        bar = sbs_component("h");
        sbs_watch("h");
        place.bar = onscreen::screen_rect("h");
        start = sbs_int(bar, sb::ATTR_TOP_POS);
        trough = sbs_int(bar, sb::ATTR_MAX_WIDTH);
        thumb = trough - sbs_int(bar, sb::ATTR_LEFT_POS) - sbs_int(bar, sb::ATTR_RIGHT_POS);
        grip = start + 4;
        press(place.at(grip), place.middle());
    });
    for (int32_t moved = 1; moved <= 24; ++moved)
        steps.emplace_back(0,
                           [&, moved] {
                               // Moved and painted.
                               return moved == 1 ||
                                      (sbs_int(bar, sb::ATTR_LEFT_POS) == moved - 1 &&
                                       reader.Pixel(place.at(start + moved - 1), place.middle()) == SBS_THUMB);
                           },
                           [&, moved] {
            if (moved > 1) {
                offsets.push_back(sbs_int(bar, sb::ATTR_LEFT_POS));
                values.push_back(sbs_int(bar, sb::ATTR_INTEGER));
                // The thumb's left edge on the screen is where the record says.
                const int32_t edge = place.at(start + offsets.back());
                edges.push_back(reader.Pixel(edge, place.middle()) == SBS_THUMB &&
                                reader.Pixel(edge - 1, place.middle()) != SBS_THUMB);
            }
            move_to(place.at(grip + moved), place.middle());
        });
    steps.emplace_back(0, [&] { return sbs_int(bar, sb::ATTR_LEFT_POS) == 24; }, [&] { release(); });
    steps.emplace_back(0, [] { return !sbs_seen().empty() && sbs_seen().back().rfind("Disarm", 0) == 0; }, [&] {
        released_offset = sbs_int(bar, sb::ATTR_LEFT_POS);
        released_value = sbs_int(bar, sb::ATTR_INTEGER);
    });
    const int answer = run("SbsDrag", "(ScrollBar h)",
                           horizontal("(h.MinInteger 0) (h.MaxInteger 10) (h.Intervals 10) (h.PageIntervals 2)"),
                           std::move(steps));
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_EQ(offsets.size(), 23u);
    for (size_t i = 0; i < offsets.size(); ++i) {
        EXPECT_EQ(offsets[i], static_cast<int32_t>(i) + 1) << i;
        EXPECT_TRUE(edges[i]) << i;
    }
    // Whole intervals only, and fewer changes than pixels moved.
    const int32_t free = trough - thumb;
    ASSERT_GT(free, 0);
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(values[i], ((static_cast<int32_t>(i) + 1) * 8 + free / 2) / free) << i;
    EXPECT_LT(values.back() - values.front(), static_cast<int32_t>(values.size()));
    EXPECT_EQ(released_value, values.back());
    EXPECT_EQ(released_offset, released_value * free / 8);
    EXPECT_EQ(sbs_taken().back(), "Disarm " + std::to_string(released_value));
}

namespace {

// The open menus hold the menu.
bool sbs_open(db_handle menu)
{
    const db_handle* menus = nullptr;
    const int32_t count = _ui_get_active_menus(&menus);
    for (int32_t i = 0; i < count; ++i) {
        if (menus[i] == menu)
            return true;
    }
    return false;
}

ui_rect sbs_screen_rect(db_handle component)
{
    ui_rect rect{-1, -1, sbs_int(component, 70), sbs_int(component, 71)};
    (void)_ui_component_screen_position(component, &rect.x, &rect.y);
    return rect;
}

// The menu is open and placed on the screen.
bool sbs_posted(db_handle menu)
{
    return sbs_open(menu) && sbs_screen_rect(menu).width > 0;
}

// The items of a menu's private slots 0 to 9: a label, or "-" for a
// separator, or "?" for a hole.
std::vector<std::string> sbs_items(db_handle menu)
{
    std::vector<std::string> items;
    for (int32_t slot = 0; slot < 10; ++slot) {
        const db_handle item = _ui_krn_get_sub_component(menu, slot);
        if (item == DB_HANDLE_ERROR) {
            items.emplace_back("?");
            continue;
        }
        const auto* label = static_cast<const char16_t*>(_ui_attr_retrieve_ptr(item, 2));
        std::string text;
        for (const char16_t* c = label; c != nullptr && *c != 0; ++c)
            text += static_cast<char>(*c);
        items.push_back(label != nullptr ? text : "-");
    }
    return items;
}

// A vertical bar v about 120 pixels long from 0 up to 100 in 100
// intervals, a page of 10.
std::string sbs_vertical(const std::string& more)
{
    return std::string("(v.Style \"") + sbs_style() +
           "\") (v.Orientation 1) (v.Length 12) (v.MinInteger 0) (v.MaxInteger 100) (v.Intervals 100) "
           "(v.PageIntervals 10) " + more + " (.Layout (Grid (Rows 1) (Cols 1) v))";
}

} // namespace

// A right press on a vertical bar posts its own MenuPane with the
// vertical labels, separators between the groups; choosing "Top" moves
// the value to its largest and fires Update.
TEST_F(ScrollBarOnScreen, ARightPressPostsTheBarsMenuWhoseTopGoesToTheMaximum)
{
    db_handle bar = DB_HANDLE_ERROR;
    db_handle menu = DB_HANDLE_ERROR;
    std::vector<std::string> items;
    std::string menu_name;
    bool here_sensitive = false;
    bool menu_follows = false;
    bool closed = false;
    const int answer = run("SbsMenu", "(ScrollBar v)", sbs_vertical(""),
                           {{0,
                             [&] {
                                 bar = sbs_component("v");
                                 sbs_watch("v");
                                 const ui_rect rect = onscreen::screen_rect("v");
                                 right_click_at(rect.x + rect.width / 2, rect.y + rect.height / 2);
                             },
                             },
                            {0,
                             [&] { return sbs_posted(_ui_krn_get_sub_component(bar, 0)); },
                             [&] {
                                 menu = _ui_krn_get_sub_component(bar, 0);
                                 menu_name = _ui_krn_get_name(menu);
                                 items = sbs_items(menu);
                                 here_sensitive = sb::int_of(_ui_krn_get_sub_component(menu, 0), 5) != 0;
                                 // The menu's look is the bar's: StyleAware set on the bar is the menu's.
                                 const int32_t aware = sb::int_of(bar, 76);
                                 (void)_ui_attr_modify_int(bar, 76, aware != 0 ? 0 : 1);
                                 menu_follows = sb::int_of(menu, 76) == (aware != 0 ? 0 : 1);
                                 (void)_ui_attr_modify_int(bar, 76, aware);
                                 onscreen::click_centre(x(), sbs_screen_rect(_ui_krn_get_sub_component(menu, 2)));
                             }},
                            {0, [] { return !sbs_seen().empty(); }, [&] { closed = !sbs_open(menu); }}});
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(menu_name, ".ScrollBarPopupMenu");
    EXPECT_EQ(items, (std::vector<std::string>{"Scroll Here", "-", "Top", "Bottom", "-", "Page Up", "Page Down", "-",
                                               "Scroll Up", "Scroll Down"}));
    EXPECT_TRUE(here_sensitive);
    EXPECT_TRUE(menu_follows) << "the menu's StyleAware is the bar's";
    EXPECT_EQ(sbs_taken(), (std::vector<std::string>{"Update 90"}));
    EXPECT_TRUE(closed);
}

// The Menu key on a bar with the focus opens the menu at the thumb (its
// left edge and lower edge on the screen, the thumb's rectangle kept
// clear), with "Scroll Here" unavailable.
TEST_F(ScrollBarOnScreen, TheMenuKeyOpensTheMenuAtTheThumbWithoutScrollHere)
{
    db_handle bar = DB_HANDLE_ERROR;
    db_handle menu = DB_HANDLE_ERROR;
    ui_rect thumb{};
    ui_rect menu_rect{};
    int32_t here_sensitive = -1;
    const int answer = run("SbsKey", "(ScrollBar v)", sbs_vertical("(v.KeyboardInput 1) (v.Integer 50)"),
                           {{0,
                             [&] {
                                 bar = sbs_component("v");
                                 // A click on the thumb gives the bar the focus.
                                 const ui_rect rect = onscreen::screen_rect("v");
                                 const int32_t top = rect.y + sbs_int(bar, sb::ATTR_TOP_POS) +
                                                     sbs_int(bar, sb::ATTR_LEFT_POS);
                                 onscreen::click(x(), rect.x + rect.width / 2, top + 2);
                             }},
                            {100,
                             [&] {
                                 const ui_rect rect = onscreen::screen_rect("v");
                                 const int32_t trough = sbs_int(bar, sb::ATTR_MAX_WIDTH);
                                 const int32_t before = sbs_int(bar, sb::ATTR_LEFT_POS);
                                 thumb = {rect.x, rect.y + sbs_int(bar, sb::ATTR_TOP_POS) + before, rect.width,
                                          trough - before - sbs_int(bar, sb::ATTR_RIGHT_POS)};
                                 onscreen::key(x(), XK_Menu);
                             }},
                            {0,
                             [&] { return sbs_posted(_ui_krn_get_sub_component(bar, 0)); },
                             [&] {
                                 menu = _ui_krn_get_sub_component(bar, 0);
                                 menu_rect = sbs_screen_rect(menu);
                                 here_sensitive = sbs_int(_ui_krn_get_sub_component(menu, 0), 5);
                                 onscreen::key(x(), XK_Escape);
                             }},
                            {0, [&] { return !sbs_open(menu); }, [] {}}});
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(here_sensitive, 0);
    ASSERT_GT(thumb.height, 0);
    EXPECT_EQ(menu_rect.x, thumb.x);
    EXPECT_EQ(menu_rect.y, thumb.y + thumb.height);
}

// "Scroll Here" puts the middle of the thumb where the right press was and
// fires Update.
TEST_F(ScrollBarOnScreen, ScrollHereCentresTheThumbOnTheRightPress)
{
    db_handle bar = DB_HANDLE_ERROR;
    int32_t pressed_at = 0;
    int32_t centre = -1;
    const int answer = run("SbsHere", "(ScrollBar h)",
                           paged(""),
                           {{0,
                             [&] {
                                 bar = sbs_component("h");
                                 sbs_watch("h");
                                 const ui_rect rect = onscreen::screen_rect("h");
                                 pressed_at = sbs_int(bar, sb::ATTR_TOP_POS) + sbs_int(bar, sb::ATTR_MAX_WIDTH) / 2 + 7;
                                 right_click_at(rect.x + pressed_at, rect.y + rect.height / 2);
                             }},
                            {0,
                             [&] { return sbs_posted(_ui_krn_get_sub_component(bar, 0)); },
                             [&] {
                                 const db_handle menu = _ui_krn_get_sub_component(bar, 0);
                                 onscreen::click_centre(x(), sbs_screen_rect(_ui_krn_get_sub_component(menu, 0)));
                             }},
                            {0, [] { return !sbs_seen().empty(); },
                             [&] {
                                 const int32_t trough = sbs_int(bar, sb::ATTR_MAX_WIDTH);
                                 const int32_t before = sbs_int(bar, sb::ATTR_LEFT_POS);
                                 const int32_t length = trough - before - sbs_int(bar, sb::ATTR_RIGHT_POS);
                                 centre = sbs_int(bar, sb::ATTR_TOP_POS) + before + length / 2;
                             }}});
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(centre, pressed_at);
    const std::vector<std::string> seen = sbs_taken();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].rfind("Update ", 0), 0u) << seen[0];
}

// Items added to an application's popup menu of the bar go after the
// menu's own items and a separator, and are destroyed once the menu has
// closed; the next opening adds them again.
TEST_F(ScrollBarOnScreen, TheItemsAddedToAnApplicationsMenuGoWhenItClosesAndComeBackOnTheNextOpening)
{
    db_handle bar = DB_HANDLE_ERROR;
    db_handle menu = DB_HANDLE_ERROR;
    std::vector<std::vector<std::string>> while_open;
    std::vector<bool> separator_while_open;
    std::vector<bool> gone_after;
    std::vector<std::string> own_after;
    const auto right_click = [this] {
        const ui_rect rect = onscreen::screen_rect("v");
        right_click_at(rect.x + rect.width / 2, rect.y + rect.height / 2);
    };
    const auto note_open = [&] {
        while_open.push_back(sbs_items(menu));
        separator_while_open.push_back(_ui_krn_get_sub_component(menu, 10) != DB_HANDLE_ERROR);
        onscreen::key(x(), XK_Escape);
    };
    const auto gone = [&] {
        for (int32_t slot = 0; slot <= 10; ++slot) {
            if (_ui_krn_get_sub_component(menu, slot) != DB_HANDLE_ERROR)
                return false;
        }
        return true;
    };
    const auto open_and_sized = [&] { return sbs_posted(menu); };
    const std::string text = std::string("(Dialog SbsAppMenu (Components (SubLayout SbsAppMenuL) (Menu pm)) (Resources ") +
                             "(.Label \"Bars\")\n  (.Layout (Grid (Rows 1) (Cols 1) SbsAppMenuL))))\n(Layout "
                             "SbsAppMenuL (Components (ScrollBar v)) (Resources " +
                             sbs_vertical("(v.PopupMenu \"pm\")") +
                             "))\n(MenuPane pm (Components (PushButton mine)) (Resources (mine.Label \"Mine\")))\n";
    move_to(1200, 1000);
    const int answer = onscreen::run_dialog(
        "SbsAppMenu", "SbsAppMenu", text,
        [&] {
            onscreen::run_steps({
                {0,
                 [&] {
                     bar = sbs_component("v");
                     menu = sbs_component("pm");
                     right_click();
                 }},
                {0, open_and_sized, note_open},
                {0, [&] { return !sbs_open(menu) && gone(); }, [&] { gone_after.push_back(gone()); right_click(); }},
                {0, open_and_sized, note_open},
                {0, [&] { return !sbs_open(menu) && gone(); },
                 [&] {
                     gone_after.push_back(gone());
                     own_after.push_back(_ui_krn_get_name(db_first_subkey(menu)));
                     (void)ui_exit_device("SbsAppMenu", 1);
                 }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    const std::vector<std::string> items = {"Scroll Here", "-", "Top",       "Bottom",    "-",
                                            "Page Up",     "Page Down", "-", "Scroll Up", "Scroll Down"};
    EXPECT_EQ(while_open, (std::vector<std::vector<std::string>>{items, items}));
    EXPECT_EQ(separator_while_open, (std::vector<bool>{true, true}));
    EXPECT_EQ(gone_after, (std::vector<bool>{true, true}));
    EXPECT_EQ(own_after, (std::vector<std::string>{"mine"}));
}

// A MenuPane with more items than it shows scrolls with a ScrollBar of its
// own. The menu holds the pointer, so a press on the bar is the menu's: it
// hands the bar the press through the item selection (operation 2014, the
// point in the bar's own coordinates), whose synthetic press takes the
// pointer from the menu and arms the bar as a real press would; the release
// goes to the bar, which gives the pointer back to the menu.
TEST_F(ScrollBarOnScreen, AMenusPressOnItsScrollBarArmsTheBarThroughItsSyntheticPress)
{
    db_handle menu = DB_HANDLE_ERROR;
    db_handle bar = DB_HANDLE_ERROR;
    ui_view* menu_grab = nullptr;
    int32_t before = -1;
    int32_t pressed = -1;
    int32_t phase = -1;
    bool bar_grabs = false;
    bool remembered = false;
    int32_t released_phase = -1;
    bool grab_back = false;
    bool still_open = false;
    std::string items;
    std::string labels;
    for (int i = 0; i < 12; ++i) {
        items += " (PushButton i" + std::to_string(i) + ")";
        labels += " (i" + std::to_string(i) + ".Label \"Item " + std::to_string(i) + "\")";
    }
    const std::string text = "(Dialog SbsMenuBar (Components (SubLayout SbsMenuBarL) (Menu long)) (Resources (.Label "
                             "\"Bars\")\n  (.Layout (Grid (Rows 1) (Cols 1) SbsMenuBarL))))\n(Layout SbsMenuBarL "
                             "(Components (PushButton owner)) (Resources (owner.Label \"Owner\") (owner.PopupMenu "
                             "\"long\") (.Layout (Grid (Rows 1) (Cols 1) owner))))\n(MenuPane long (Components" +
                             items + ") (Resources (.ScrollBarsWhenNeeded True) (.VisibleRows 4)" + labels + "))\n";
    move_to(1200, 1000);
    const int answer = onscreen::run_dialog(
        "SbsMenuBar", "SbsMenuBar", text,
        [&] {
            onscreen::run_steps({
                {0,
                 [&] {
                     menu = sbs_component("long");
                     const ui_rect owner = onscreen::screen_rect("owner");
                     right_click_at(owner.x + owner.width / 2, owner.y + owner.height / 2);
                 }},
                {0,
                 [&] {
                     bar = _ui_krn_get_sub_component(menu, menu::SUB_SCROLL_BAR);
                     return sbs_open(menu) && bar != DB_HANDLE_ERROR && sbs_int(bar, 71) > 0 &&
                            _ui_view_get_grab() != nullptr;
                 },
                 [&] {
                     before = sbs_int(bar, sb::ATTR_INTEGER);
                     menu_grab = _ui_view_get_grab();
                     // The bar's lower arrow, which scrolls down: the bar
                     // lies at its place in the menu's window.
                     const ui_rect window = sbs_screen_rect(menu);
                     press(window.x + sbs_int(bar, 789) + sbs_int(bar, 70) / 2,
                           window.y + sbs_int(bar, 790) + sbs_int(bar, 71) - 3);
                 }},
                {0, [&] { return sbs_int(bar, sb::ATTR_INTEGER) != before; },
                 [&] {
                     pressed = sbs_int(bar, sb::ATTR_INTEGER);
                     phase = sbs_int(bar, sb::ATTR_TIMER_TYPE);
                     bar_grabs = sb::part_view(bar, sb::PART_DECREMENT) == _ui_view_get_grab();
                     remembered = _ui_attr_retrieve_ptr(bar, sb::ATTR_DEPENDENT_DATA) == menu_grab;
                     release();
                 }},
                {0, [&] { return sbs_int(bar, sb::ATTR_TIMER_TYPE) == 0; },
                 [&] {
                     released_phase = sbs_int(bar, sb::ATTR_TIMER_TYPE);
                     grab_back = _ui_view_get_grab() == menu_grab;
                     still_open = sbs_open(menu);
                     onscreen::key(x(), XK_Escape);
                 }},
                {0, [&] { return !sbs_open(menu); }, [] { (void)ui_exit_device("SbsMenuBar", 1); }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    // The menu's bar runs from its largest value at the bottom (an inverted
    // scale): the lower arrow's step down the range raises the value.
    EXPECT_EQ(pressed, before + 1);
    EXPECT_EQ(phase, sb::TIMER_FIRST_DELAY);
    EXPECT_TRUE(bar_grabs);
    EXPECT_TRUE(remembered);
    EXPECT_EQ(released_phase, 0);
    EXPECT_TRUE(grab_back);
    EXPECT_TRUE(still_open);
}

namespace {

// The running id a timer record got when it started (a restarted timer
// gets a new one).
uint32_t sbs_running_id(db_handle bar, int32_t attribute)
{
    const ui_timer* timer = sbs_timer(bar, attribute);
    return timer != nullptr ? timer->state >> 8 : 0xFFFFFFFF;
}

void sbs_key(Display* x, KeySym symbol, bool down)
{
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, symbol), down ? True : False, 0);
    XSync(x, False);
}

} // namespace

// Keys on a bar with the focus: a stepping key that changes nothing fires
// nothing at its release; held (the key repeated), Right Arrow steps once
// per key event with no timer of the bar's own, and its release after the
// change fires Update and Disarm.
TEST_F(ScrollBarOnScreen, AHeldArrowKeyStepsPerKeyEventAndItsReleaseFiresUpdateAndDisarm)
{
    db_handle bar = DB_HANDLE_ERROR;
    std::vector<int32_t> values;
    std::vector<bool> timers;
    std::vector<std::string> after_nothing;
    const auto note = [&] {
        values.push_back(sbs_int(bar, sb::ATTR_INTEGER));
        timers.push_back(sbs_timer(bar, sb::ATTR_SCROLL_TIMER) != nullptr);
    };
    const int answer = run(
        "SbsKeys", "(ScrollBar h)",
        paged("(h.KeyboardInput 1)"),
        {{0,
          [&] {
              bar = sbs_component("h");
              const ui_rect rect = onscreen::screen_rect("h");
              // A click on the thumb gives the bar the focus.
              onscreen::click(x(), rect.x + sbs_int(bar, sb::ATTR_TOP_POS) + 3, rect.y + rect.height / 2);
          }},
         {100,
          [&] {
              sbs_watch("h");
              sbs_key(x(), XK_Left, true);
              sbs_key(x(), XK_Left, false);
          }},
         {100,
          [&] {
              after_nothing = sbs_taken();
              note();
              sbs_key(x(), XK_Right, true);
          }},
         {0, [&] { return sbs_int(bar, sb::ATTR_INTEGER) == 1; },
          [&] {
              note();
              sbs_key(x(), XK_Right, true);
          }},
         {0, [&] { return sbs_int(bar, sb::ATTR_INTEGER) == 2; },
          [&] {
              note();
              sbs_key(x(), XK_Right, false);
          }},
         {0, [] { return sbs_seen().size() == 3; }, [] {}}});
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_TRUE(after_nothing.empty());
    EXPECT_EQ(values, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(timers, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(sbs_taken(), (std::vector<std::string>{"Arm 1", "Update 2", "Disarm 2"}));
}

// A tracking bar with an update delay fires Update once the dragged thumb
// has rested for the delay (the bar's timer of that duration runs out),
// and at the release only when an Update is still pending.
TEST_F(ScrollBarOnScreen, WithAnUpdateDelayUpdateFollowsRestAndTheReleaseOnlyWhenPending)
{
    db_handle bar = DB_HANDLE_ERROR;
    SbsPlace place;
    int32_t grip = 0;
    int32_t delay = -1;
    std::vector<std::string> after_rest;
    std::vector<std::string> after_release;
    std::vector<std::string> pending_release;
    int32_t moved_to = 0;
    const auto thumb_moved = [&] { return sbs_int(bar, sb::ATTR_LEFT_POS) != moved_to; };
    const int answer = run(
        "SbsDelay", "(ScrollBar h)",
        paged("(h.Tracking 1) (h.UpdateDelay 300)"),
        {{0,
          [&] {
              bar = watched(&place);
              grip = sbs_int(bar, sb::ATTR_TOP_POS) + 3;
              press(place.at(grip), place.middle());
          }},
         {0, [] { return !sbs_seen().empty(); },
          [&] {
              (void)sbs_taken();
              moved_to = sbs_int(bar, sb::ATTR_LEFT_POS);
              move_to(place.at(grip + 20), place.middle());
          }},
         {0, [&] { return thumb_moved() && sbs_timer(bar, sb::ATTR_UPDATE_TIMER) != nullptr; },
          [&] {
              // Nothing yet; the rest ends.
              after_rest.push_back(sbs_taken().empty() ? "quiet" : "early");
              delay = sbs_expire(bar, sb::ATTR_UPDATE_TIMER);
          }},
         {0, [] { return !sbs_seen().empty(); },
          [&] {
              for (const std::string& seen : sbs_taken())
                  after_rest.push_back(seen.substr(0, seen.find(' ')));
              release();
          }},
         {0, [] { return !sbs_seen().empty(); },
          [&] {
              after_release = sbs_taken();
              press(place.at(grip + 20), place.middle());
          }},
         {0, [] { return !sbs_seen().empty(); },
          [&] {
              (void)sbs_taken();
              moved_to = sbs_int(bar, sb::ATTR_LEFT_POS);
              move_to(place.at(grip + 40), place.middle());
          }},
         {0, [&] { return thumb_moved() && sbs_timer(bar, sb::ATTR_UPDATE_TIMER) != nullptr; }, [&] { release(); }},
         {0, [] { return sbs_seen().size() >= 2; }, [&] { pending_release = sbs_taken(); }}});
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(delay, 300);
    EXPECT_EQ(after_rest, (std::vector<std::string>{"quiet", "Update"}));
    ASSERT_EQ(after_release.size(), 1u);
    EXPECT_EQ(after_release[0].rfind("Disarm", 0), 0u) << after_release[0];
    ASSERT_EQ(pending_release.size(), 2u);
    EXPECT_EQ(pending_release[0].rfind("Update", 0), 0u) << pending_release[0];
    EXPECT_EQ(pending_release[1].rfind("Disarm", 0), 0u) << pending_release[1];
}

// Wheel notches over a bar move it by the platform's lines per notch (3)
// while they stay within a page; the first starts the gesture (Arm) with a
// timer of the double-click time that later notches leave running, and its
// end fires Update and Disarm.
TEST_F(ScrollBarOnScreen, AWheelGestureEndsOneDoubleClickTimeAfterItsFirstNotch)
{
    db_handle bar = DB_HANDLE_ERROR;
    uint32_t first_timer = 0;
    uint32_t later_timer = 1;
    std::vector<std::string> at_first;
    int32_t duration = -1;
    const auto notch = [this] {
        XTestFakeButtonEvent(x(), 4, True, 0);
        XTestFakeButtonEvent(x(), 4, False, 0);
        XSync(x(), False);
    };
    const int answer = run("SbsWheel", "(ScrollBar h)",
                           paged("(h.Integer 50)"),
                           {{0,
                             [&] {
                                 bar = sbs_component("h");
                                 sbs_watch("h");
                                 const ui_rect rect = onscreen::screen_rect("h");
                                 move_to(rect.x + rect.width / 2, rect.y + rect.height / 2);
                             }},
                            {50, [&] { notch(); }},
                            {0, [&] { return sbs_int(bar, sb::ATTR_INTEGER) == 53 && !sbs_seen().empty(); },
                             [&] {
                                 at_first = sbs_taken();
                                 first_timer = sbs_running_id(bar, sb::ATTR_WHEEL_TIMER);
                                 notch();
                                 notch();
                             }},
                            {0, [&] { return sbs_int(bar, sb::ATTR_INTEGER) == 59; },
                             [&] {
                                 later_timer = sbs_running_id(bar, sb::ATTR_WHEEL_TIMER);
                                 duration = sbs_expire(bar, sb::ATTR_WHEEL_TIMER);
                             }},
                            {0, [] { return sbs_seen().size() == 2; }, [] {}}});
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(at_first, (std::vector<std::string>{"Arm 53"}));
    EXPECT_NE(first_timer, 0xFFFFFFFFu);
    EXPECT_EQ(later_timer, first_timer);
    EXPECT_EQ(duration, 500);
    EXPECT_EQ(sbs_taken(), (std::vector<std::string>{"Update 59", "Disarm 59"}));
}

namespace {

// The colour runs along a row of pixels: "colour:length" in order.
std::string sbs_runs(const std::vector<uint32_t>& pixels)
{
    std::string out;
    size_t at = 0;
    while (at < pixels.size()) {
        size_t end = at;
        while (end < pixels.size() && pixels[end] == pixels[at])
            ++end;
        char colour[16];
        std::snprintf(colour, sizeof colour, "%06X", pixels[at]);
        out += (out.empty() ? "" : " ") + std::string(colour) + ":" + std::to_string(end - at);
        at = end;
    }
    return out;
}

std::string sbs_run(uint32_t colour, int32_t length)
{
    char text[16];
    std::snprintf(text, sizeof text, "%06X", colour);
    return std::string(text) + ":" + std::to_string(length);
}

// The bar's middle row drawn by its draw_foreground into an off-screen
// context of its size, as 0xRRGGBB.
std::vector<uint32_t> sbs_drawn_row(db_handle bar)
{
    const int32_t width = sbs_int(bar, 70);
    const int32_t height = sbs_int(bar, 71);
    std::vector<uint32_t> row;
    ui_gfx window{};
    if (_ui_open_view_gfx(sb::root_view(bar), 0, &window) != 0)
        return row;
    ui_gfx memory{};
    if (_ui_gfx_open_offscreen(&window, width, height, &memory) == 0) {
        const ui_rect area = {0, 0, width, height};
        if (_ui_krn_draw_foreground(bar, &area, &memory) == 0) {
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t bgr = plat_get_pixel(static_cast<PlatHdc>(memory.native), x, height / 2);
                row.push_back(((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF));
            }
        }
        (void)_ui_gfx_close(&memory);
    }
    (void)_ui_gfx_close(&window);
    return row;
}

// The bar's middle row on the screen.
std::vector<uint32_t> sbs_screen_row(XPixelReader& reader, const ui_rect& bar)
{
    return reader.Pixels(bar.x, bar.y + bar.height / 2, bar.width, 1);
}

} // namespace

// Drawn on the screen and on a memory context: a sensitive bar shows its
// buttons, tracks and thumb; insensitive, no thumb, its buttons disabled
// and one disabled track over the whole trough.
TEST_F(ScrollBarOnScreen, AnInsensitiveBarShowsOneDisabledTrackAndNoThumb)
{
    db_handle bar = DB_HANDLE_ERROR;
    ui_rect rect{};
    std::string sensitive_screen;
    std::string sensitive_memory;
    std::string insensitive_screen;
    std::string insensitive_memory;
    std::string expected_sensitive;
    std::string expected_insensitive;
    std::vector<int32_t> states;
    const auto painted = [&](uint32_t colour) { return reader.Pixel(rect.x + rect.width / 2, rect.y + rect.height / 2) == colour; };
    const int answer = run(
        "SbsGrey", "(ScrollBar h)",
        paged("(h.Integer 45)"),
        {{0, [&] {
              bar = sbs_component("h");
              rect = onscreen::screen_rect("h");
          }},
         {0, [&] { return painted(SBS_THUMB) || painted(SBS_LEFT_TRACK) || painted(SBS_RIGHT_TRACK); },
          [&] {
              const int32_t start = sbs_int(bar, sb::ATTR_TOP_POS);
              const int32_t trough = sbs_int(bar, sb::ATTR_MAX_WIDTH);
              const int32_t before = sbs_int(bar, sb::ATTR_LEFT_POS);
              const int32_t after = sbs_int(bar, sb::ATTR_RIGHT_POS);
              expected_sensitive = sbs_run(SBS_LEFT_BUTTON, start) + " " + sbs_run(SBS_LEFT_TRACK, before) + " " +
                                   sbs_run(SBS_THUMB, trough - before - after) + " " +
                                   sbs_run(SBS_RIGHT_TRACK, after) + " " +
                                   sbs_run(SBS_RIGHT_BUTTON, rect.width - start - trough);
              expected_insensitive = sbs_run(SBS_LEFT_BUTTON_DISABLED, start) + " " +
                                     sbs_run(SBS_LEFT_TRACK_DISABLED, trough) + " " +
                                     sbs_run(SBS_RIGHT_BUTTON_DISABLED, rect.width - start - trough);
              sensitive_screen = sbs_runs(sbs_screen_row(reader, rect));
              sensitive_memory = sbs_runs(sbs_drawn_row(bar));
              (void)ui_modify(onscreen::running_dialog().c_str(), "h", 5, 0, 0);
          }},
         {0, [&] { return painted(SBS_LEFT_TRACK_DISABLED); },
          [&] {
              insensitive_screen = sbs_runs(sbs_screen_row(reader, rect));
              insensitive_memory = sbs_runs(sbs_drawn_row(bar));
              const int32_t* stored = nullptr;
              const int count = _ui_attr_retrieve(bar, 521, &stored);
              for (int i = 0; i < count; ++i)
                  states.push_back(stored[i]);
          }}});
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(sensitive_screen, expected_sensitive);
    EXPECT_EQ(sensitive_memory, expected_sensitive);
    EXPECT_EQ(insensitive_screen, expected_insensitive);
    EXPECT_EQ(insensitive_memory, expected_insensitive);
    // The slots of the start button, the track before the thumb and the
    // end button were last drawn Disabled.
    ASSERT_EQ(states.size(), 5u);
    EXPECT_EQ(states[0], 4);
    EXPECT_EQ(states[1], 4);
    EXPECT_EQ(states[4], 4);
}

// With AutoSensitive the increment button is drawn Disabled while the
// value is at its maximum, and comes back once the value leaves it.
TEST_F(ScrollBarOnScreen, AutoSensitiveDisablesTheIncrementButtonAtTheMaximum)
{
    db_handle bar = DB_HANDLE_ERROR;
    ui_rect rect{};
    uint32_t at_maximum_right = 0;
    uint32_t at_maximum_left = 0;
    uint32_t after_right = 0;
    const auto right_button = [&] { return reader.Pixel(rect.x + rect.width - 5, rect.y + rect.height / 2); };
    const int answer = run(
        "SbsAuto", "(ScrollBar h)",
        paged("(h.Integer 100) (h.AutoSensitive True)"),
        {{0, [&] {
              bar = sbs_component("h");
              rect = onscreen::screen_rect("h");
          }},
         {0, [&] { return right_button() == SBS_RIGHT_BUTTON_DISABLED; },
          [&] {
              at_maximum_right = right_button();
              at_maximum_left = reader.Pixel(rect.x + 5, rect.y + rect.height / 2);
              onscreen::click(x(), rect.x + 5, rect.y + rect.height / 2);
          }},
         {0, [&] { return right_button() == SBS_RIGHT_BUTTON; }, [&] { after_right = right_button(); }}});
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(at_maximum_right, SBS_RIGHT_BUTTON_DISABLED);
    EXPECT_EQ(at_maximum_left, SBS_LEFT_BUTTON);
    EXPECT_EQ(after_right, SBS_RIGHT_BUTTON);
}

// The first draw of a part and a redraw in the same state start no
// transition (the thumb's pixels never pass through a mix); the change
// from Normal to Hot as the pointer enters the thumb, with the style's
// duration, fades from one look to the other.
TEST_F(ScrollBarOnScreen, OnlyAChangeOfStateFadesThePart)
{
    db_handle bar = DB_HANDLE_ERROR;
    ui_rect thumb{};
    uint32_t first = 0;
    std::vector<uint32_t> redrawn;
    std::vector<uint32_t> entering;
    const int answer = run(
        "SbsFade", "(ScrollBar h)",
        paged("(h.Integer 45)"),
        {{0,
          [&] {
              bar = sbs_component("h");
              const ui_rect rect = onscreen::screen_rect("h");
              const int32_t before = sbs_int(bar, sb::ATTR_LEFT_POS);
              thumb = {rect.x + sbs_int(bar, sb::ATTR_TOP_POS) + before, rect.y,
                       sbs_int(bar, sb::ATTR_MAX_WIDTH) - before - sbs_int(bar, sb::ATTR_RIGHT_POS), rect.height};
          }},
         {0, [&] { return reader.Pixel(thumb.x + 2, thumb.y + 2) != 0xDEADBEEF; },
          [&] {
              first = reader.Pixel(thumb.x + 2, thumb.y + 2);
              // Every view of the bar drawn again in its state.
              sb::invalidate_views(bar);
              onscreen::sample_until(reader, thumb.x + 2, thumb.y + 2, 0xDEADBEEF, 200,
                                     [&] { redrawn = onscreen::sampler().seen; });
          }},
         {0, [&] { return !redrawn.empty(); },
          [&] {
              move_to(thumb.x + thumb.width / 2, thumb.y + thumb.height / 2);
              onscreen::sample_until(reader, thumb.x + 2, thumb.y + 2, SBS_THUMB_HOT, 1800,
                                     [&] { entering = onscreen::sampler().seen; });
          }},
         {0, [&] { return !entering.empty(); }, [] {}}});
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(first, SBS_THUMB);
    for (uint32_t pixel : redrawn)
        EXPECT_EQ(pixel, SBS_THUMB);
    ASSERT_FALSE(entering.empty());
    EXPECT_EQ(entering.back(), SBS_THUMB_HOT);
    std::vector<uint32_t> mixes;
    for (uint32_t pixel : entering)
        if (pixel != SBS_THUMB && pixel != SBS_THUMB_HOT)
            mixes.push_back(pixel);
    EXPECT_FALSE(mixes.empty()) << "no colour between the two looks";
}

#endif
