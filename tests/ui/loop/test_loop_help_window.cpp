// The popup help's own window on the X server: shown over a realized dialog
// when the pointer rests on a component with a help text, and gone when the
// help closes as the toolkit's end closes it (its window destroyed once).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "tests/support/x_server_lock.h"
#include "tests/ui/components/on_screen_fixture.h"
#include "ui/loop/loop_help.h"

#ifdef ON_SCREEN_HAVE_XTEST
#include <X11/Xlib.h>

namespace {

// The viewable top-level windows that bypass the window manager: the
// pop-ups on the screen.
int hlw_popups_shown(Display* x)
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) == 0)
        return -1;
    int shown = 0;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(x, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
            attributes.override_redirect != 0)
            ++shown;
    }
    if (children != nullptr)
        XFree(children);
    return shown;
}

// Looks every 100 ms until the pop-ups on the screen number count, for up
// to limit milliseconds (a loaded machine runs the help's timers late),
// then goes on with the number it saw.
void hlw_await(Display* x, int count, int32_t limit, std::function<void(int)> then)
{
    const int seen = hlw_popups_shown(x);
    if (seen == count || limit <= 0) {
        then(seen);
        return;
    }
    onscreen::later(100, [x, count, limit, then = std::move(then)]() mutable {
        hlw_await(x, count, limit - 100, std::move(then));
    });
}

struct HelpWindowOnScreen : ::testing::Test {
    XServerLock lock;
    Display* x = nullptr;
    std::string printed;

    void SetUp() override
    {
        if (!onscreen::have_display())
            GTEST_SKIP() << "no X display";
        ASSERT_TRUE(lock.Take());
        x = XOpenDisplay(nullptr);
        ASSERT_NE(x, nullptr);
    }
    void TearDown() override
    {
        if (x != nullptr)
            XCloseDisplay(x);
    }
};

} // namespace

// The help closed and opened again (the toolkit's end and start) twice: each
// time the shown popup's window goes, and a later rest shows a new one.
TEST_F(HelpWindowOnScreen, ThePopupShownOverARestingPointerGoesWhenTheHelpCloses)
{
    const std::string text = "(Dialog HlwDlg (Components (PushButton tip) (Label away)) (Resources (.Label \"Help\") "
                             "(tip.Label \"Tip\") (tip.HelpText \"Some help\") (away.Label \"Away\") "
                             "(.Layout (Grid (Rows 0) (Cols 0 0) tip away))))\n";
    int before[2] = {-1, -1};
    int shown[2] = {-1, -1};
    int closed[2] = {-1, -1};
    const auto rest_on = [this](const char* component) {
        const ui_rect rect = onscreen::screen_rect(component);
        XTestFakeMotionEvent(x, -1, rect.x + rect.width / 2, rect.y + rect.height / 2, 0);
        XSync(x, False);
    };
    std::function<void(int)> round = [&](int at) {
        if (at == 2) {
            (void)ui_exit_device("HlwDlg", 1);
            return;
        }
        rest_on("away");
        onscreen::later(300, [&, at] {
            before[at] = hlw_popups_shown(x);
            rest_on("tip");
            hlw_await(x, before[at] + 1, 6000, [&, at](int seen) {
                shown[at] = seen;
                (void)_ui_help_close();
                (void)_ui_help_open();
                hlw_await(x, before[at], 2000, [&, at](int after) {
                    closed[at] = after;
                    round(at + 1);
                });
            });
        });
    };
    const int answer = onscreen::run_dialog("HlwDlg", "HlwDlg", text, [&] { round(0); }, &printed);
    ASSERT_EQ(answer, 1) << printed;
    for (int at = 0; at < 2; ++at) {
        SCOPED_TRACE(at);
        ASSERT_GE(before[at], 0);
        EXPECT_EQ(shown[at], before[at] + 1) << printed;
        EXPECT_EQ(closed[at], before[at]);
    }
}

#endif
