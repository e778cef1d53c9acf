// Dispatch of window events to views: crossing chains, the press mask and
// chorded buttons, click counting, the pointer capture of a press
// sequence, keys without a focus view, touch mapped to the left button,
// and views destroyed inside an enter chain.
#include <string>
#include <vector>

#include "tests/ui/platform/view_fixture.h"

namespace {

struct ViewInputTest : ViewTest {
    ui_view* root = nullptr;

    void SetUp() override
    {
        ViewTest::SetUp();
        root = make(nullptr, {0, 0, 200, 150}, 0);
    }
    // Sends a window event of the type at (x, y) of the root window.
    void send(int32_t type, int32_t x, int32_t y, int32_t buttons = 0, int32_t time = 0, int32_t phase = 0)
    {
        ui_view_event event{};
        event.type = type;
        event.window = &windows[0];
        event.x = x;
        event.y = y;
        event.buttons = buttons;
        event.time = time;
        event.phase = phase;
        (void)event.window->handlers.event(&event);
    }
    // The calls of one type, as (view, detail) pairs in order.
    static std::vector<std::pair<const ui_view*, int32_t>> of_type(int32_t type)
    {
        std::vector<std::pair<const ui_view*, int32_t>> found;
        for (const view_call& call : view_log().calls) {
            if (call.type == type)
                found.emplace_back(call.view, call.crossing);
        }
        return found;
    }
    using pairs = std::vector<std::pair<const ui_view*, int32_t>>;
};

TEST_F(ViewInputTest, CrossingIntoAChildAndBack)
{
    ui_view* parent = make(root, {10, 10, 100, 100});
    ui_view* child = make(parent, {10, 10, 20, 20});
    send(UI_EVENT_MOTION, 15, 15);
    ASSERT_EQ(_ui_view_get_hover(), parent);
    view_log().calls.clear();
    send(UI_EVENT_MOTION, 25, 25);
    EXPECT_EQ(of_type(UI_EVENT_LEAVE), (pairs{{parent, 4}}));
    EXPECT_EQ(of_type(UI_EVENT_ENTER), (pairs{{child, 1}}));
    EXPECT_EQ(of_type(UI_EVENT_MOTION), (pairs{{child, 0}}));
    view_log().calls.clear();
    send(UI_EVENT_MOTION, 15, 15);
    EXPECT_EQ(of_type(UI_EVENT_LEAVE), (pairs{{child, 1}}));
    EXPECT_EQ(of_type(UI_EVENT_ENTER), (pairs{{parent, 4}}));
}

TEST_F(ViewInputTest, CrossingBetweenCousinsVisitsTheAncestorsBetween)
{
    ui_view* a = make(root, {0, 0, 50, 50});
    ui_view* a1 = make(a, {0, 0, 30, 30});
    ui_view* a2 = make(a1, {0, 0, 10, 10});
    ui_view* b = make(root, {100, 0, 50, 50});
    ui_view* b1 = make(b, {0, 0, 20, 20});
    send(UI_EVENT_MOTION, 5, 5);
    ASSERT_EQ(_ui_view_get_hover(), a2);
    view_log().calls.clear();
    send(UI_EVENT_MOTION, 105, 5);
    EXPECT_EQ(of_type(UI_EVENT_LEAVE), (pairs{{a2, 8}, {a1, 10}, {a, 10}}));
    EXPECT_EQ(of_type(UI_EVENT_ENTER), (pairs{{b, 10}, {b1, 8}}));
    // The leave's position is that of the event in the old view's root.
    EXPECT_EQ(view_log().calls[0].x, 105);
}

TEST_F(ViewInputTest, AViewDestroyedInAnEnterChainGetsNoEnter)
{
    ui_view* a = make(root, {0, 0, 50, 50});
    ui_view* target = make(a, {0, 0, 10, 10});
    forget(target);
    view_log().destroy_on_enter = a;
    view_log().destroy_variable = &target;
    send(UI_EVENT_MOTION, 5, 5);
    EXPECT_EQ(target, nullptr);
    // The chain from the root down stops at the destroyed target.
    EXPECT_EQ(of_type(UI_EVENT_ENTER), (pairs{{root, 10}, {a, 10}}));
    EXPECT_EQ(_ui_view_get_hover(), nullptr);
}

TEST_F(ViewInputTest, FurtherButtonsReachOnlyChordedViews)
{
    ui_view* plain = make(root, {0, 0, 50, 50});
    send(UI_EVENT_LEFT_PRESS, 5, 5, 0, 100);
    send(UI_EVENT_RIGHT_PRESS, 5, 5, UI_BUTTON_LEFT, 110);
    send(UI_EVENT_RIGHT_RELEASE, 5, 5, UI_BUTTON_LEFT | UI_BUTTON_RIGHT, 120);
    send(UI_EVENT_LEFT_RELEASE, 5, 5, UI_BUTTON_LEFT, 130);
    EXPECT_EQ(of_type(UI_EVENT_LEFT_PRESS).size(), 1u);
    EXPECT_TRUE(of_type(UI_EVENT_RIGHT_PRESS).empty());
    EXPECT_TRUE(of_type(UI_EVENT_RIGHT_RELEASE).empty());
    EXPECT_EQ(of_type(UI_EVENT_LEFT_RELEASE), (pairs{{plain, 0}}));
    EXPECT_EQ(_ui_view_get_pressed(), nullptr);
    // A chorded view gets them.
    view_log().calls.clear();
    plain->chorded = 1;
    send(UI_EVENT_LEFT_PRESS, 5, 5, 0, 2000);
    send(UI_EVENT_RIGHT_PRESS, 5, 5, UI_BUTTON_LEFT, 2010);
    send(UI_EVENT_RIGHT_RELEASE, 5, 5, UI_BUTTON_LEFT | UI_BUTTON_RIGHT, 2020);
    send(UI_EVENT_LEFT_RELEASE, 5, 5, UI_BUTTON_LEFT, 2030);
    EXPECT_EQ(of_type(UI_EVENT_RIGHT_PRESS).size(), 1u);
    EXPECT_EQ(of_type(UI_EVENT_RIGHT_RELEASE).size(), 1u);
}

TEST_F(ViewInputTest, PressesCountAsMultipleClicksOnTheSameView)
{
    ui_view* one = make(root, {0, 0, 50, 50});
    ui_view* two = make(root, {60, 0, 50, 50});
    const int32_t times[] = {1000, 1100, 1200};
    for (int32_t time : times) {
        send(UI_EVENT_LEFT_PRESS, 5, 5, 0, time);
        send(UI_EVENT_LEFT_RELEASE, 5, 5, UI_BUTTON_LEFT, time + 10);
    }
    send(UI_EVENT_LEFT_PRESS, 65, 5, 0, 1300);
    send(UI_EVENT_LEFT_RELEASE, 65, 5, UI_BUTTON_LEFT, 1310);
    // Past the double-click time the count starts again.
    send(UI_EVENT_LEFT_PRESS, 65, 5, 0, 5000);
    std::vector<int32_t> counts;
    for (const view_call& call : view_log().calls) {
        if (call.type == UI_EVENT_LEFT_PRESS)
            counts.push_back(call.count);
    }
    EXPECT_EQ(counts, (std::vector<int32_t>{0, 1, 2, 0, 0}));
    (void)one;
    (void)two;
}

TEST_F(ViewInputTest, TheLastReleaseFreesTheCaptureUnlessAGrabHoldsIt)
{
    ui_view* view = make(root, {0, 0, 50, 50});
    send(UI_EVENT_LEFT_PRESS, 5, 5, 0, 100);
    EXPECT_EQ(_ui_window_get_capture(), &windows[0]);
    EXPECT_EQ(_ui_view_get_pressed(), view);
    send(UI_EVENT_LEFT_RELEASE, 5, 5, UI_BUTTON_LEFT, 110);
    EXPECT_EQ(_ui_window_get_capture(), nullptr);
    _ui_view_grab(view, 1);
    ASSERT_EQ(_ui_view_get_grab(), view);
    EXPECT_EQ(_ui_window_get_capture(), &windows[0]);
    send(UI_EVENT_LEFT_PRESS, 80, 80, 0, 2000);
    send(UI_EVENT_LEFT_RELEASE, 80, 80, UI_BUTTON_LEFT, 2010);
    EXPECT_EQ(_ui_window_get_capture(), &windows[0]);
    // The grab view got both, though the pointer was outside it.
    EXPECT_EQ(of_type(UI_EVENT_LEFT_RELEASE).back().first, view);
    _ui_view_grab(view, 0);
    EXPECT_EQ(_ui_window_get_capture(), nullptr);
    EXPECT_EQ(_ui_view_get_grab(), nullptr);
}

// A press that a grab view took and let go of, delivered again, goes to the
// view under the pointer, which then gets the release as well.
TEST_F(ViewInputTest, APressDeliveredAgainAfterItsTakerLetGoReachesTheViewUnderThePointer)
{
    ui_view* holder = make(root, {0, 0, 50, 50});
    ui_view* under = make(root, {100, 100, 50, 50});
    _ui_view_grab(holder, 1);
    send(UI_EVENT_LEFT_PRESS, 120, 120, 0, 100);
    ASSERT_EQ(of_type(UI_EVENT_LEFT_PRESS), (pairs{{holder, 0}}));
    _ui_view_grab(holder, 0);
    send(UI_EVENT_LEFT_PRESS, 120, 120, 0, 100);
    EXPECT_EQ(_ui_view_get_pressed(), under);
    send(UI_EVENT_LEFT_RELEASE, 120, 120, UI_BUTTON_LEFT, 110);
    EXPECT_EQ(of_type(UI_EVENT_LEFT_PRESS), (pairs{{holder, 0}, {under, 0}}));
    EXPECT_EQ(of_type(UI_EVENT_LEFT_RELEASE), (pairs{{under, 0}}));
    EXPECT_EQ(_ui_view_get_pressed(), nullptr);
    EXPECT_EQ(_ui_window_get_capture(), nullptr);
}

TEST_F(ViewInputTest, KeysWithoutAFocusViewGoToTheWindowsView)
{
    ui_view* other = make(root, {0, 0, 50, 50});
    send(UI_EVENT_KEY_DOWN, 0, 0);
    EXPECT_EQ(of_type(UI_EVENT_KEY_DOWN), (pairs{{root, 0}}));
    // With a focus view the keys are its own.
    windows[0].active = 1;
    _ui_view_set_focus(other);
    ASSERT_EQ(_ui_view_get_focus(), other);
    view_log().calls.clear();
    send(UI_EVENT_KEY_DOWN, 0, 0);
    EXPECT_EQ(of_type(UI_EVENT_KEY_DOWN), (pairs{{other, 0}}));
}

TEST_F(ViewInputTest, TouchOverAViewWithoutTouchHandlerDrivesTheLeftButton)
{
    ui_view_handler_table table = view_logging_table();
    table.slots[UI_EVENT_TOUCH - 2] = nullptr;
    ui_view* view = _ui_view_create(sizeof(ui_view), &table);
    made.push_back(view);
    view->width = 50;
    view->height = 50;
    view->hidden = 0;
    (void)_ui_view_insert(view, root, UI_VIEW_INSERT_AFTER, nullptr);
    send(UI_EVENT_TOUCH, 5, 6, 0, 100, 1);
    send(UI_EVENT_TOUCH, 7, 8, UI_BUTTON_LEFT, 110, 2);
    send(UI_EVENT_TOUCH, 9, 10, UI_BUTTON_LEFT, 120, 3);
    std::vector<std::pair<int32_t, int32_t>> seen;
    for (const view_call& call : view_log().calls) {
        if (call.view == view && call.type != UI_EVENT_ENTER)
            seen.emplace_back(call.type, call.x);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{
                        {UI_EVENT_LEFT_PRESS, 5}, {UI_EVENT_LEFT_DRAG, 7}, {UI_EVENT_LEFT_RELEASE, 9}}));
}

TEST_F(ViewInputTest, HitTestingPassesThroughFlaggedViews)
{
    ui_view* holder = make(root, {0, 0, 100, 100});
    holder->pass_through = 1;
    ui_view* inner = make(holder, {10, 10, 10, 10});
    ui_view* behind = make(root, {0, 0, 100, 100});
    ui_view* ignored = make(nullptr, {0, 0, 100, 100});
    (void)_ui_view_insert(ignored, root, UI_VIEW_INSERT_AFTER, nullptr);
    ignored->ignore_input = 1;
    struct Case {
        ui_point point;
        ui_view* want;
    };
    const Case cases[] = {
        {{15, 15}, inner},
        {{50, 50}, behind},
        {{150, 120}, root},
        {{200, 10}, nullptr},
        {{-1, 10}, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_ui_view_hit_test(root, c.point), c.want) << c.point.x << "," << c.point.y;
    root->pass_through = 1;
    EXPECT_EQ(_ui_view_hit_test(root, {150, 120}), nullptr);
}

} // namespace

// The latest global filter sees each event first, in the window's
// coordinates: consumed events reach no view (a consumed focus-in leaves
// the focus where it was), passed ones go on; removing it makes the one
// below active again.
namespace {

std::vector<std::string>& filter_seen()
{
    static std::vector<std::string> seen;
    return seen;
}

int filter_note(ui_view_event* event, intptr_t data)
{
    filter_seen().push_back(std::to_string(data) + ":" + std::to_string(event->type) + "@" +
                            std::to_string(event->x));
    return data % 2 == 0 ? 1 : 0; // even data passes, odd consumes
}

} // namespace

TEST_F(ViewInputTest, TheLatestGlobalFilterSeesEveryEventFirstAndMayConsumeIt)
{
    ui_view* child = make(root, {10, 10, 50, 50});
    windows[0].active = 1;
    _ui_view_set_focus(root);
    ASSERT_EQ(_ui_view_get_focus(), root);
    filter_seen().clear();
    ASSERT_EQ(_ui_view_add_event_filter(filter_note, 2), 0);
    ASSERT_EQ(_ui_view_add_event_filter(filter_note, 1), 0);
    EXPECT_EQ(_ui_view_add_event_filter(nullptr, 3), -1);
    struct Step {
        int32_t type;
        int32_t x;
        std::string seen;
        bool delivered;
    };
    const Step consumed[] = {
        {UI_EVENT_LEFT_PRESS, 20, "1:" + std::to_string(UI_EVENT_LEFT_PRESS) + "@20", false},
        {UI_EVENT_KEY_DOWN, 0, "1:" + std::to_string(UI_EVENT_KEY_DOWN) + "@0", false},
    };
    for (const Step& s : consumed) {
        view_log().calls.clear();
        filter_seen().clear();
        send(s.type, s.x, 20);
        EXPECT_EQ(filter_seen(), std::vector<std::string>{s.seen});
        EXPECT_TRUE(of_type(s.type).empty()) << s.type;
    }
    EXPECT_EQ(_ui_view_get_pressed(), nullptr);
    // A consumed focus-in moves no focus.
    _ui_view_set_focus(child);
    ASSERT_EQ(_ui_view_get_focus(), child);
    send(UI_EVENT_FOCUS_IN, 0, 0);
    EXPECT_EQ(_ui_view_get_focus(), child);
    // Removed, the filter below is active again and passes the event on.
    _ui_view_remove_event_filter(filter_note, 1);
    _ui_view_remove_event_filter(filter_note, 7); // not installed: nothing
    view_log().calls.clear();
    filter_seen().clear();
    send(UI_EVENT_LEFT_PRESS, 20, 20, 0, 5000);
    EXPECT_EQ(filter_seen(), std::vector<std::string>{"2:" + std::to_string(UI_EVENT_LEFT_PRESS) + "@20"});
    EXPECT_EQ(of_type(UI_EVENT_LEFT_PRESS), (pairs{{child, 0}}));
    send(UI_EVENT_LEFT_RELEASE, 20, 20, UI_BUTTON_LEFT, 5010);
    _ui_view_remove_event_filter(filter_note, 2);
    filter_seen().clear();
    send(UI_EVENT_MOTION, 30, 30);
    EXPECT_TRUE(filter_seen().empty());
}
