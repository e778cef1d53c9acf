// Components on the X server in a dialog the started toolkit realises and
// shows: the dialog made from text and run as an application-modal one
// with a step inside its loop, steps a few ticks later (after the window
// system drew), screen rectangles of components, and pointer clicks and
// keys sent through XTest on a connection of the test's; actions counted
// by the index their callback carries and whether read-back pixels are all
// one colour.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "platform/plat_resource.h"
#include "tests/support/x_pixel_reader.h"
#include "tests/support/x_server_lock.h"
#include "tests/support/x_window_settle.h"
#include "tests/ui/components/container_items.h"
#include "tests/ui/dialogs/message_fixture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/graphics/gfx_color.h"
#include "ui/kernel/krn_input.h"
#include "ui/loop/loop_api.h"
#include "ui/loop/loop_help.h"
#include "ui/platform/plat_view.h"
#include "ui/platform/plat_wnd.h"

#if __has_include(<X11/extensions/XTest.h>)
#include <X11/extensions/XTest.h>
#define ON_SCREEN_HAVE_XTEST 1
#endif

namespace onscreen {

inline constexpr int32_t OP_GET_COMP_SCREEN_RECT = 2348;
// Answered by the safety timer when a step never ends the dialog.
inline constexpr int32_t STUCK = 0x7777;
// The program's module, which the toolkit's windows are made for.
inline constexpr int32_t GLOBAL_NATIVE_INSTANCE = 4041;

inline bool have_display()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && display[0] != '\0';
}

inline std::string& running_dialog()
{
    static std::string name;
    return name;
}

inline ui_rect screen_rect(const char* component)
{
    ui_rect rect{-1, -1, 0, 0};
    (void)ui_do_operation(running_dialog().c_str(), component, OP_GET_COMP_SCREEN_RECT, &rect);
    return rect;
}

// The safety timer while it is pending, and how long a dialog runs before
// it ends the dialog.
inline void*& pending_give_up()
{
    static void* timer = nullptr;
    return timer;
}

inline int32_t& give_up_after()
{
    static int32_t milliseconds = 20000;
    return milliseconds;
}

inline int give_up(intptr_t, intptr_t)
{
    pending_give_up() = nullptr;
    (void)ui_exit_device(running_dialog().c_str(), STUCK);
    return 0;
}

// The steps waiting for their timers, by the number their timer carries: a
// dialog's run kills what is left of them, else a timer of a run that ended
// would run its step in the next test's dialog. Each step keeps a timer of
// its own, so that a step set while another waits (inside a nested loop)
// is not lost.
struct waiting_step {
    void* timer = nullptr;
    std::function<void()> run;
    bool update = true;
};

inline std::map<intptr_t, waiting_step>& waiting_steps()
{
    static std::map<intptr_t, waiting_step> steps;
    return steps;
}

inline int run_waiting_step(intptr_t number, intptr_t)
{
    const auto found = waiting_steps().find(number);
    if (found == waiting_steps().end())
        return 0;
    waiting_step step = std::move(found->second);
    waiting_steps().erase(found);
    // A toolkit timer comes round again until its callback answers 0: a
    // step that runs a nested loop would see its own timer inside it, so
    // the timer ends before the step runs.
    (void)ui_kill_timer(step.timer);
    if (step.update)
        (void)ui_update();
    step.run();
    return 0;
}

// Runs next once, after the milliseconds, first drawing what waits to be
// drawn when update.
inline void schedule(int32_t milliseconds, std::function<void()> next, bool update)
{
    static intptr_t last = 0;
    const intptr_t number = ++last;
    void* timer = ui_set_timer(milliseconds, run_waiting_step, number, 0);
    if (timer != nullptr)
        waiting_steps().emplace(number, waiting_step{timer, std::move(next), update});
}

// Ends the safety timer and every step still waiting: the dialog's run is
// over.
inline void end_run()
{
    if (pending_give_up() != nullptr)
        (void)ui_kill_timer(pending_give_up());
    pending_give_up() = nullptr;
    std::map<intptr_t, waiting_step> left = std::move(waiting_steps());
    waiting_steps().clear();
    for (auto& [number, step] : left)
        (void)ui_kill_timer(step.timer);
}

// What runs first inside the running dialog's loop: what waits to be drawn
// is drawn, the safety timer starts, then the step. A toolkit that cannot
// keep time (started without graphics) would never end a stuck dialog, so
// the dialog ends at once, answering STUCK.
inline void start_in_loop(const std::function<void()>& step)
{
    (void)ui_update();
    pending_give_up() = ui_set_timer(give_up_after(), give_up, 0, 0);
    if (pending_give_up() == nullptr) {
        std::fprintf(stderr, "on-screen run: the toolkit keeps no timer; the dialog ends at once\n");
        (void)ui_exit_device(running_dialog().c_str(), STUCK);
        return;
    }
    step();
}

// Starts the toolkit on the X server, makes the dialog device from text
// (its definition named resource) as an application-modal one and runs
// it: step runs inside its loop once it is shown and ends it. The dialog's
// answer (STUCK when the step never ended it); the dialog is destroyed
// afterwards. Definitions stay known by their names for the process: a
// text that differs needs names of its own.
inline int run_dialog(const char* device, const char* resource, const std::string& text, std::function<void()> step,
                      std::string* printed)
{
    (void)ui_global_modify(GLOBAL_NATIVE_INSTANCE, static_cast<void*>(plat_get_module_handle_w(nullptr)));
    if (msgbox_start_toolkit(true) != 0)
        return -1;
    running_dialog() = device;
    testing::internal::CaptureStderr();
    int answer = -1;
    if (ui_create_device_from_string(device, resource, text.c_str()) == 0 &&
        ui_modify(device, device, MSGBOX_ATTR_DIALOG_STYLE, UI_APPLICATION_MODAL) == 0) {
        msgbox_when_shown([step] { start_in_loop(step); });
        answer = ui_activate_device(device);
        end_run();
        (void)ui_destroy_device(device);
    }
    *printed = testing::internal::GetCapturedStderr();
    return answer;
}

// A few ticks later (the window system's drawing done), what follows.
inline void later(int32_t milliseconds, std::function<void()> next)
{
    schedule(milliseconds, std::move(next), true);
}

// A step of run_steps: after delay milliseconds, and then, with ready,
// once ready() holds (asked every few milliseconds, for two seconds at
// most), run.
struct step {
    int32_t delay = 0;
    std::function<void()> run;
    std::function<bool()> ready;

    step(int32_t after, std::function<void()> what) : delay(after), run(std::move(what)) {}
    step(int32_t after, std::function<bool()> until, std::function<void()> what)
        : delay(after), run(std::move(what)), ready(std::move(until))
    {
    }
};

// Runs the steps inside the dialog's loop, each after the one before.
inline void run_steps(std::vector<step> steps)
{
    constexpr int32_t POLL_MS = 5;
    constexpr int32_t POLLS = 400;
    auto shared = std::make_shared<std::vector<step>>(std::move(steps));
    // The step waiting for its time holds the runner; the runner itself
    // only looks at it.
    auto run_from = std::make_shared<std::function<void(size_t, int32_t)>>();
    *run_from = [shared, weak = std::weak_ptr<std::function<void(size_t, int32_t)>>(run_from)](size_t at,
                                                                                              int32_t polls) {
        if (at == shared->size())
            return;
        const step& current = (*shared)[at];
        auto go = [shared, run_from = weak.lock(), at, polls] {
            const step& now = (*shared)[at];
            if (now.ready && polls < POLLS && !now.ready()) {
                later(POLL_MS, [run_from, at, polls] { (*run_from)(at, polls + 1); });
                return;
            }
            now.run();
            (*run_from)(at + 1, 0);
        };
        if (current.delay == 0 || polls > 0)
            go();
        else
            later(current.delay, go);
    };
    (*run_from)(0, 0);
}

// Samples a screen pixel while the loop runs: every few milliseconds
// until the pixel shows the colour waited for or the time is up; then what
// follows. The colours seen, in order, each run of one colour once.
struct pixel_sampler {
    XPixelReader* reader = nullptr;
    int x = 0;
    int y = 0;
    uint32_t until = 0;
    uint32_t deadline = 0;
    std::vector<uint32_t> seen;
    std::function<void()> then;
};

inline pixel_sampler& sampler()
{
    static pixel_sampler running;
    return running;
}

inline void sample_pixel()
{
    pixel_sampler& s = sampler();
    const uint32_t pixel = s.reader->Pixel(s.x, s.y);
    if (s.seen.empty() || s.seen.back() != pixel)
        s.seen.push_back(pixel);
    if (pixel == s.until || plat_get_tick_count() >= s.deadline) {
        std::function<void()> then = std::move(s.then);
        then();
        return;
    }
    schedule(10, sample_pixel, false);
}

// Starts sampling the screen point for at most the milliseconds given.
inline void sample_until(XPixelReader& reader, int x, int y, uint32_t until, uint32_t milliseconds,
                         std::function<void()> then)
{
    sampler() = pixel_sampler{&reader, x, y, until, plat_get_tick_count() + milliseconds, {}, std::move(then)};
    schedule(10, sample_pixel, false);
}

// How often the actions counted since the last reset ran, by the index
// their callback was given as its data.
inline std::array<int32_t, 8>& counts()
{
    static std::array<int32_t, 8> ran{};
    return ran;
}

inline int count_action(intptr_t index, intptr_t)
{
    ++counts().at(static_cast<size_t>(index));
    return 0;
}

// Counts the named components' actions from 0 on, the first name's as 0.
inline void count_actions(const char* dialog, int32_t action, const std::vector<const char*>& components)
{
    counts().fill(0);
    for (size_t i = 0; i < components.size(); ++i)
        (void)ui_add_action(dialog, components[i], action, count_action, static_cast<intptr_t>(i), 0);
}

// How many of the read-back pixels are of the colour.
inline int32_t count_of(const std::vector<uint32_t>& pixels, uint32_t colour)
{
    return static_cast<int32_t>(std::count(pixels.begin(), pixels.end(), colour));
}

// The darkest of the read-back pixels, by its brightest channel (0 black,
// 255 none darker than full white, yellow or cyan): text drawn in black
// reads low however it is smoothed, text in a light colour stays high.
inline uint32_t darkest_of(const std::vector<uint32_t>& pixels)
{
    uint32_t darkest = 0xFF;
    for (uint32_t p : pixels)
        darkest = std::min(darkest, std::max({p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF}));
    return darkest;
}

// A colour index as the screen shows it (0xRRGGBB).
inline uint32_t screen_rgb(int32_t color)
{
    const auto native = static_cast<uint32_t>(_ui_color_to_native(color));
    return ((native & 0xFF) << 16) | (native & 0xFF00) | ((native >> 16) & 0xFF);
}

// Draws the whole top-level window under the screen point again, as an
// expose of all of it would, and draws it at once: what was on the screen
// before and is not now was left behind by an earlier drawing.
inline void repaint_window_at(int32_t at_x, int32_t at_y)
{
    ui_window* window = _ui_window_at_screen_point({at_x, at_y}, 0, 0);
    if (window != nullptr && window->root_view != nullptr)
        _ui_view_invalidate(static_cast<ui_view*>(window->root_view), nullptr);
    (void)ui_update();
}

inline bool uniform(const std::vector<uint32_t>& pixels)
{
    return std::all_of(pixels.begin(), pixels.end(), [&](uint32_t p) { return p == pixels.front(); });
}

#ifdef ON_SCREEN_HAVE_XTEST
// A left click at the screen point.
inline void click(Display* x, int32_t at_x, int32_t at_y)
{
    XTestFakeMotionEvent(x, -1, at_x, at_y, 0);
    XTestFakeButtonEvent(x, 1, True, 0);
    XTestFakeButtonEvent(x, 1, False, 0);
    XSync(x, False);
}

inline void click_centre(Display* x, const ui_rect& rect)
{
    click(x, rect.x + rect.width / 2, rect.y + rect.height / 2);
}

inline void move_to(Display* x, int32_t at_x, int32_t at_y)
{
    XTestFakeMotionEvent(x, -1, at_x, at_y, 0);
    XSync(x, False);
}

// A press and release of the key.
inline void key(Display* x, KeySym symbol)
{
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, symbol), True, 0);
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, symbol), False, 0);
    XSync(x, False);
}

// A test that moves the pointer and reads back the screen: skipped
// without a display; it holds the X server's lock and a connection of its
// own for pixels and XTest.
struct OnScreenTest : ::testing::Test {
    XServerLock lock;
    XPixelReader reader;

    void SetUp() override
    {
        if (!have_display())
            GTEST_SKIP() << "no X display";
        ASSERT_TRUE(lock.Take());
        ASSERT_TRUE(reader.Open());
    }
    void TearDown() override
    {
        if (have_display())
            settle_windows_on_x();
    }
};

// A test that drives a component with the pointer, the wheel and the keys
// held down and let go one by one; a button a failed test left held is let
// go before the next test.
struct PointerOnScreenTest : OnScreenTest {
    void TearDown() override
    {
        if (reader.display() != nullptr) {
            XTestFakeButtonEvent(reader.display(), 1, False, 0);
            XSync(reader.display(), False);
        }
        OnScreenTest::TearDown();
    }
    Display* x() const { return reader.display(); }
    void press(int32_t at_x, int32_t at_y) const
    {
        XTestFakeMotionEvent(x(), -1, at_x, at_y, 0);
        XTestFakeButtonEvent(x(), 1, True, 0);
        XSync(x(), False);
    }
    void release() const
    {
        XTestFakeButtonEvent(x(), 1, False, 0);
        XSync(x(), False);
    }
    void move_to(int32_t at_x, int32_t at_y) const { onscreen::move_to(x(), at_x, at_y); }
    void key(KeySym symbol, bool down) const
    {
        XTestFakeKeyEvent(x(), XKeysymToKeycode(x(), symbol), down ? True : False, 0);
        XSync(x(), False);
    }
    // One notch up or down.
    void wheel(bool up) const
    {
        const unsigned button = up ? 4 : 5;
        XTestFakeButtonEvent(x(), button, True, 0);
        XTestFakeButtonEvent(x(), button, False, 0);
        XSync(x(), False);
    }
};
#endif

// ---- Rich-text links ----------------------------------------------------------------------

// The tooltip text the rich text shows now, left as it is.
inline std::string tooltip_text()
{
    const char16_t* shown = _ui_help_set_tooltip_text(nullptr);
    (void)_ui_help_set_tooltip_text(shown);
    std::string text;
    for (const char16_t* c = shown; c != nullptr && *c != 0; ++c)
        text += static_cast<char>(*c);
    return text;
}

// The link actions the component of listen_to_links fired, each with the
// link it names: "enter one", "exit one", "activate one".
inline std::vector<std::string>& link_events()
{
    static std::vector<std::string> events;
    return events;
}

inline std::string& link_component()
{
    static std::string name;
    return name;
}

inline int note_link(intptr_t action, intptr_t)
{
    constexpr int32_t ATTR_HTML_ID = 557;
    const char* id = nullptr;
    (void)ui_inquire(running_dialog().c_str(), link_component().c_str(), ATTR_HTML_ID, &id);
    const char* what = action == UI_ACTION_HTML_ENTER ? "enter " : action == UI_ACTION_HTML_EXIT ? "exit " : "activate ";
    link_events().push_back(what + std::string(id != nullptr ? id : "<none>"));
    return 0;
}

// Records HTMLEnter, HTMLExit and HTMLActivate of the running dialog's
// component, from none so far.
inline void listen_to_links(const char* component)
{
    link_events().clear();
    link_component() = component;
    for (int32_t action : {UI_ACTION_HTML_ENTER, UI_ACTION_HTML_EXIT, UI_ACTION_HTML_ACTIVATE})
        (void)ui_add_action(running_dialog().c_str(), component, action, note_link, action, 0);
}

} // namespace onscreen
