// The message box on the X server: the check program's failure box shown
// in a window of its own, its image, text and one OK button drawn there
// (pixels read back through a connection of the test's), and answered by
// a real click on OK; the drag-scroll timer of its scrolled message run by
// the window system.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/plat_resource.h"
#include "tests/support/x_pixel_reader.h"
#include "tests/support/x_server_lock.h"
#include "tests/ui/dialogs/message_fixture.h"
#include "ui/components/containers/internal/scrlayout_internal.h"
#include "ui/components/values/internal/scrollbar_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/res_queries.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_operation.h"

#if __has_include(<X11/extensions/XTest.h>)
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#define MSGW_HAVE_XTEST 1
#endif

namespace {

constexpr const char* kWindowBox = UI_MESSAGE_DIALOG_NAME;
constexpr int32_t MSGW_OP_GET_COMP_SCREEN_RECT = 2348;
// The program's module, which the toolkit's windows are made for.
constexpr int32_t MSGW_GLOBAL_NATIVE_INSTANCE = 4041;
// Answered by the safety timer when the click never arrives.
constexpr int32_t MSGW_NO_CLICK = 0x7777;

bool msgw_have_display()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && display[0] != '\0';
}

ui_rect msgw_screen_rect(const char* component)
{
    ui_rect rect{-1, -1, 0, 0};
    (void)ui_do_operation(kWindowBox, component, MSGW_OP_GET_COMP_SCREEN_RECT, &rect);
    return rect;
}

// The screen's pixels in the rectangle as 0xRRGGBB, row by row.
std::vector<uint32_t> msgw_pixels(XPixelReader& reader, const ui_rect& rect)
{
    return reader.Pixels(rect.x, rect.y, rect.width, rect.height);
}

// Pixels dark enough to be text.
size_t msgw_ink(const std::vector<uint32_t>& pixels)
{
    size_t count = 0;
    for (uint32_t pixel : pixels) {
        const uint32_t r = pixel >> 16, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
        if (r * 299 + g * 587 + b * 114 < 128 * 1000)
            ++count;
    }
    return count;
}

// Pixels clearly coloured (one channel far from another): an image's.
size_t msgw_colour(const std::vector<uint32_t>& pixels)
{
    size_t count = 0;
    for (uint32_t pixel : pixels) {
        const int r = static_cast<int>(pixel >> 16), g = static_cast<int>((pixel >> 8) & 0xFF),
                  b = static_cast<int>(pixel & 0xFF);
        if (std::max({r, g, b}) - std::min({r, g, b}) > 80)
            ++count;
    }
    return count;
}

bool msgw_inside(const ui_rect& inner, const ui_rect& outer)
{
    return inner.width > 0 && inner.height > 0 && inner.x >= outer.x && inner.y >= outer.y &&
           inner.x + inner.width <= outer.x + outer.width && inner.y + inner.height <= outer.y + outer.height;
}

int msgw_give_up(intptr_t, intptr_t)
{
    (void)ui_exit_device(kWindowBox, MSGW_NO_CLICK);
    return 0;
}

} // namespace

// The failure road on the screen: the error image, the text and the one
// OK button inside the box's window, the focus on OK, and a click on it
// ends the box with OK's value.
TEST(MessageDialogWindow, TheFailureBoxIsDrawnAndAClickOnOkAnswers)
{
#ifndef MSGW_HAVE_XTEST
    GTEST_SKIP() << "no XTest";
#else
    if (!msgw_have_display())
        GTEST_SKIP() << "no X display";
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    (void)ui_global_modify(MSGW_GLOBAL_NATIVE_INSTANCE, static_cast<void*>(plat_get_module_handle_w(nullptr)));
    ASSERT_EQ(msgbox_start_toolkit(true), 0);
    XPixelReader reader;
    ASSERT_TRUE(reader.Open());
    ui_rect box{};
    ui_rect icon{};
    ui_rect text{};
    ui_rect ok{};
    size_t text_ink = 0;
    size_t ok_ink = 0;
    size_t icon_colour = 0;
    std::string focus;
    void* safety = nullptr;
    msgbox_when_shown([&] {
        // Whatever waits to be drawn is drawn first.
        (void)ui_update();
        box = msgw_screen_rect(kWindowBox);
        icon = msgw_screen_rect("icon");
        text = msgw_screen_rect("message.0");
        ok = msgw_screen_rect("ok");
        text_ink = msgw_ink(msgw_pixels(reader, text));
        ok_ink = msgw_ink(msgw_pixels(reader, ok));
        icon_colour = msgw_colour(msgw_pixels(reader, icon));
        focus = msgbox_text(kWindowBox, kWindowBox, MSGBOX_ATTR_FOCUS);
        safety = ui_set_timer(5000, msgw_give_up, 0, 0);
        Display* display = reader.display();
        XTestFakeMotionEvent(display, -1, ok.x + ok.width / 2, ok.y + ok.height / 2, 0);
        XTestFakeButtonEvent(display, 1, True, 0);
        XTestFakeButtonEvent(display, 1, False, 0);
        XFlush(display);
    });
    testing::internal::CaptureStderr();
    const int answer = ui_message_dialog(0, u"Cannot Run Orvo",
                                         u"We could not run Orvo 5.0.3.0 which is installed on your machine.\n"
                                         u"Please try and run Orvo manually.",
                                         0, UI_MESSAGE_OK, UI_MESSAGE_OK);
    const std::string printed = testing::internal::GetCapturedStderr();
    if (safety != nullptr)
        (void)ui_kill_timer(safety);
    EXPECT_EQ(answer, UI_MESSAGE_OK) << printed;
    EXPECT_EQ(focus, "ok");
    EXPECT_TRUE(msgw_inside(icon, box)) << icon.x << "," << icon.y << " in " << box.x << "," << box.y;
    EXPECT_TRUE(msgw_inside(text, box));
    EXPECT_TRUE(msgw_inside(ok, box));
    // The image left of the text, the button below both.
    EXPECT_LE(icon.x + icon.width, text.x);
    EXPECT_GE(ok.y, text.y + text.height);
    EXPECT_GT(text_ink, 50u);
    EXPECT_GT(ok_ink, 5u);
    EXPECT_GT(icon_colour, 20u);
#endif
}

namespace {

// One drag of the drag-scroll test: where it is held (in the scrolled
// layout's coordinates, set when the message is shown) and the bar's
// value when it entered, when it left and a while after that.
struct msgw_drag_phase {
    int32_t x = 0;
    int32_t y = 0;
    int32_t entered = -1;
    int32_t left = -1;
    int32_t after = -1;
    // The bar stood at an end of its range when the drag left.
    bool at_end = false;
    bool timer_made = false;
    std::chrono::steady_clock::time_point since{};
    int64_t held_ms = 0; // from entering to leaving
};

// The message's scrolled layout, its vertical bar and the bar's line; the
// drag near the bottom, then the one 10 pixels from the top.
struct msgw_drag_record {
    db_handle scroll = DB_HANDLE_ERROR;
    db_handle bar = DB_HANDLE_ERROR;
    int32_t line = 0;
    msgw_drag_phase phases[2];
    int phase = 0;
};

constexpr int32_t MSGW_HOLD_MS = 280;
constexpr int32_t MSGW_AFTER_MS = 160;
// A drag not moved yet at the end of its hold (a starved process saw no
// tick) is held longer, up to this.
constexpr int64_t MSGW_LONGEST_HOLD_MS = 10000;
// Taller than the message area (at most two thirds of the screen).
constexpr int MSGW_MESSAGE_LINES = 80;

msgw_drag_record& msgw_drag()
{
    static msgw_drag_record record;
    return record;
}

// How far the message is scrolled, give or take a constant: the bar's value
// is the bottom of the view, so the layout's height is taken off (a late
// resize of the box then changes nothing).
int32_t msgw_bar_value()
{
    return _ui_attr_retrieve_int(msgw_drag().bar, scrlayout::ATTR_INTEGER) -
           _ui_attr_retrieve_int(msgw_drag().scroll, scrlayout::ATTR_HEIGHT);
}

int msgw_drag_leaves(intptr_t, intptr_t);

// The drag of the current phase enters and is held still.
void msgw_drag_enters()
{
    msgw_drag_record& drag = msgw_drag();
    msgw_drag_phase& phase = drag.phases[drag.phase];
    phase.entered = msgw_bar_value();
    ui_attr_slot at[] = {krn_slot(phase.x), krn_slot(phase.y), 0, 0};
    (void)_ui_krn_class_do_voperation(drag.scroll, scrlayout::OP_DRAG_ENTERED, at);
    phase.timer_made = _ui_attr_retrieve_ptr(drag.scroll, scrlayout::ATTR_DRAG_TIMER) != nullptr;
    phase.since = std::chrono::steady_clock::now();
    (void)ui_set_timer(MSGW_HOLD_MS, msgw_drag_leaves, 0, 0);
}

// A while after the drag left: the next phase, or the end of the box.
int msgw_drag_settled(intptr_t, intptr_t)
{
    msgw_drag_record& drag = msgw_drag();
    drag.phases[drag.phase].after = msgw_bar_value();
    if (++drag.phase < 2)
        msgw_drag_enters();
    else
        (void)ui_exit_device(kWindowBox, UI_MESSAGE_OK);
    return 0;
}

int msgw_drag_leaves(intptr_t, intptr_t)
{
    msgw_drag_record& drag = msgw_drag();
    msgw_drag_phase& phase = drag.phases[drag.phase];
    const int32_t value = msgw_bar_value();
    const int64_t held = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                               phase.since)
                             .count();
    if (value == phase.entered && held < MSGW_LONGEST_HOLD_MS) {
        (void)ui_set_timer(MSGW_HOLD_MS, msgw_drag_leaves, 0, 0);
        return 0;
    }
    phase.left = value;
    phase.held_ms = held;
    phase.at_end = scrollbar::at_minimum(drag.bar) || scrollbar::at_maximum(drag.bar);
    ui_attr_slot none[] = {0, 0, 0};
    (void)_ui_krn_class_do_voperation(drag.scroll, scrlayout::OP_DRAG_LEFT, none);
    (void)ui_set_timer(MSGW_AFTER_MS, msgw_drag_settled, 0, 0);
    return 0;
}

} // namespace

// A drag held near the bottom of a message taller than its area scrolls it
// down a line on each tick of the 50 ms timer, which the window system
// runs, until the drag leaves; one held 10 pixels from the top scrolls it
// back up the same way. A drag held long (a loaded machine) reaches the end
// of the range, which is no whole number of lines away: the last tick
// stops there.
TEST(MessageDialogWindow, ADragNearAnEdgeOfATallMessageScrollsALineEachTick)
{
    if (!msgw_have_display())
        GTEST_SKIP() << "no X display";
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    (void)ui_global_modify(MSGW_GLOBAL_NATIVE_INSTANCE, static_cast<void*>(plat_get_module_handle_w(nullptr)));
    ASSERT_EQ(msgbox_start_toolkit(true), 0);
    std::u16string message;
    for (int i = 0; i < MSGW_MESSAGE_LINES; ++i)
        message += u"A line of the message\n";
    msgw_drag() = msgw_drag_record{};
    msgbox_when_shown([] {
        // Whatever waits to be drawn is drawn first.
        (void)ui_update();
        msgw_drag_record& drag = msgw_drag();
        drag.scroll = _ui_krn_mgr_find_component(kWindowBox, "scroll");
        drag.bar = scrlayout::scrolled_scroll_bar(drag.scroll, scrlayout::BAR_VERTICAL);
        drag.line = _ui_attr_retrieve_int(drag.bar, scrlayout::ATTR_LINE_INTERVALS);
        const int32_t width = _ui_attr_retrieve_int(drag.scroll, scrlayout::ATTR_WIDTH);
        const int32_t height = _ui_attr_retrieve_int(drag.scroll, scrlayout::ATTR_HEIGHT);
        drag.phases[0].x = drag.phases[1].x = width / 2;
        drag.phases[0].y = height - 2;
        drag.phases[1].y = 10;
        msgw_drag_enters();
    });
    testing::internal::CaptureStderr();
    const int answer = ui_message_dialog(0, u"Long", message.c_str(), 0, UI_MESSAGE_OK, UI_MESSAGE_OK);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, UI_MESSAGE_OK) << printed;
    const msgw_drag_record& drag = msgw_drag();
    ASSERT_NE(drag.bar, DB_HANDLE_ERROR);
    ASSERT_GT(drag.line, 0);
    ASSERT_EQ(drag.phase, 2);
    // Whole lines, one a tick: about five in 280 ms (fewer on a loaded
    // machine, whose drag is held until it moved, never more than the ticks
    // that fit in the time it was held); down first, then up.
    const int direction[] = {1, -1};
    for (int i = 0; i < 2; ++i) {
        const msgw_drag_phase& phase = drag.phases[i];
        SCOPED_TRACE(i == 0 ? "near the bottom" : "10 pixels from the top");
        EXPECT_TRUE(phase.timer_made);
        const int32_t moved = (phase.left - phase.entered) * direction[i];
        if (!phase.at_end) {
            EXPECT_EQ(moved % drag.line, 0) << moved << " from " << phase.entered << " by lines of " << drag.line;
        }
        const int32_t ticks = (moved + drag.line - 1) / drag.line;
        EXPECT_GE(ticks, 1);
        EXPECT_LE(ticks, phase.held_ms / 50 + 1) << "held " << phase.held_ms << " ms";
        // The drag gone, the timer with it.
        EXPECT_EQ(phase.after, phase.left);
    }
}

// A question shown on the screen keeps the default button the call asked
// for: the box opens with the focus and the default on that button, and
// Return answers with it, whichever button comes first in the row.
TEST(MessageDialogWindow, TheAskedDefaultButtonHoldsWhenTheBoxIsShown)
{
#ifndef MSGW_HAVE_XTEST
    GTEST_SKIP() << "no XTest";
#else
    if (!msgw_have_display())
        GTEST_SKIP() << "no X display";
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    (void)ui_global_modify(MSGW_GLOBAL_NATIVE_INSTANCE, static_cast<void*>(plat_get_module_handle_w(nullptr)));
    ASSERT_EQ(msgbox_start_toolkit(true), 0);
    XPixelReader reader;
    ASSERT_TRUE(reader.Open());
    const struct {
        int32_t buttons;
        int32_t default_button;
        const char* component;
    } cases[] = {
        {UI_MESSAGE_YES | UI_MESSAGE_NO, UI_MESSAGE_NO, "no"},
        {UI_MESSAGE_YES | UI_MESSAGE_NO, UI_MESSAGE_YES, "yes"},
        {UI_MESSAGE_OK | UI_MESSAGE_CANCEL, UI_MESSAGE_CANCEL, "cancel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.component);
        std::string shown;
        void* safety = nullptr;
        msgbox_when_shown([&] {
            (void)ui_update();
            shown = msgbox_text(kWindowBox, kWindowBox, MSGBOX_ATTR_DEFAULT_BUTTON) + "," +
                    msgbox_text(kWindowBox, kWindowBox, MSGBOX_ATTR_FOCUS);
            safety = ui_set_timer(5000, msgw_give_up, 0, 0);
            Display* display = reader.display();
            const KeyCode enter = XKeysymToKeycode(display, XK_Return);
            XTestFakeKeyEvent(display, enter, True, 0);
            XTestFakeKeyEvent(display, enter, False, 0);
            XFlush(display);
        });
        testing::internal::CaptureStderr();
        const int answer = ui_message_dialog(UI_MESSAGE_QUESTION, u"Replace", u"a.txt already exists.", 0,
                                             c.buttons, c.default_button);
        const std::string printed = testing::internal::GetCapturedStderr();
        if (safety != nullptr)
            (void)ui_kill_timer(safety);
        EXPECT_EQ(shown, std::string(c.component) + "," + c.component);
        EXPECT_EQ(answer, c.default_button) << printed;
    }
#endif
}
