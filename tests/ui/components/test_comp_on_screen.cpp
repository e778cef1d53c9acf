// Components on the X server, in a dialog the started toolkit realises and
// shows (pixels read back through a connection of the test's): the
// NakedWindow's native window, which its handles name, placed over the
// component, and its left press that arms a drag which starts once the
// pointer leaves the window.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/x_pixel_reader.h"
#include "tests/support/x_server_lock.h"
#include "platform/display/plat_input.h"
#include "platform/display/plat_window.h"
#include "platform/plat_resource.h"
#include "tests/ui/dialogs/message_fixture.h"
#include "ui/kernel/krn_ids.h"
#include "ui/kernel/krn_input.h"

#if __has_include(<X11/extensions/XTest.h>)
#include <X11/extensions/XTest.h>
#define COS_HAVE_XTEST 1
#endif

namespace {

constexpr const char* kCosDialog = "CosDlg";
constexpr int32_t COS_OP_GET_COMP_SCREEN_RECT = 2348;
constexpr int32_t COS_OP_GET_COMP_DEP_INFO = 2092;
constexpr int32_t COS_ATTR_NAKED_WINDOW = 161;
constexpr int32_t COS_ATTR_NAKED_DISPLAY = 176;
// The program's module, which the toolkit's windows are made for.
constexpr int32_t COS_GLOBAL_NATIVE_INSTANCE = 4041;
// Answered by the safety timer when a step never ends the dialog.
constexpr int32_t COS_STUCK = 0x7777;

bool cos_have_display()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && display[0] != '\0';
}

ui_rect cos_screen_rect(const char* component)
{
    ui_rect rect{-1, -1, 0, 0};
    (void)ui_do_operation(kCosDialog, component, COS_OP_GET_COMP_SCREEN_RECT, &rect);
    return rect;
}

// The screen's pixels in the rectangle as 0xRRGGBB, row by row.
std::vector<uint32_t> cos_pixels(XPixelReader& reader, const ui_rect& rect)
{
    return reader.Pixels(rect.x, rect.y, rect.width, rect.height);
}

int cos_give_up(intptr_t, intptr_t)
{
    (void)ui_exit_device(kCosDialog, COS_STUCK);
    return 0;
}

// Starts the toolkit on the X server, makes the dialog from text as an
// application-modal one and runs it: step runs inside its loop once it is
// shown and ends it. The dialog's answer (COS_STUCK when the step never
// ended it); the dialog is destroyed afterwards.
int cos_run_dialog(const std::string& text, std::function<void()> step, std::string* printed)
{
    (void)ui_global_modify(COS_GLOBAL_NATIVE_INSTANCE, static_cast<void*>(plat_get_module_handle_w(nullptr)));
    if (msgbox_start_toolkit(true) != 0)
        return -1;
    testing::internal::CaptureStderr();
    int answer = -1;
    if (ui_create_device_from_string(kCosDialog, kCosDialog, text.c_str()) == 0 &&
        ui_modify(kCosDialog, kCosDialog, MSGBOX_ATTR_DIALOG_STYLE, UI_APPLICATION_MODAL) == 0) {
        msgbox_when_shown([step] {
            // Whatever waits to be drawn is drawn first.
            (void)ui_update();
            (void)ui_set_timer(20000, cos_give_up, 0, 0);
            step();
        });
        answer = ui_activate_device(kCosDialog);
        (void)ui_destroy_device(kCosDialog);
    }
    *printed = testing::internal::GetCapturedStderr();
    return answer;
}

// A tick later (the window system's drawing done), what follows.
std::function<void()>& cos_next()
{
    static std::function<void()> next;
    return next;
}

int cos_run_next(intptr_t, intptr_t)
{
    std::function<void()> next = std::move(cos_next());
    (void)ui_update();
    next();
    return 0;
}

void cos_later(int32_t milliseconds, std::function<void()> next)
{
    cos_next() = std::move(next);
    (void)ui_set_timer(milliseconds, cos_run_next, 0, 0);
}

} // namespace

// The NakedWindow's handles name one native window, placed over the
// component and filled with its background; the display handle is the
// program's module.
TEST(NakedWindowOnScreen, ItsHandlesNameTheNativeWindowOverTheComponent)
{
    if (!cos_have_display())
        GTEST_SKIP() << "no X display";
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    XPixelReader reader;
    ASSERT_TRUE(reader.Open());
    const std::string text = "(Dialog CosDlg (Components (SubLayout l)) (Resources (.Label \"Naked\")\n"
                             "  (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
                             "(Layout l (Components (NakedWindow w)) (Resources (.Layout (Grid (Rows 1) (Cols 1) "
                             "w))))\n"
                             "(NakedWindowLayout w (Components) (Resources (.NakedWidth 160) (.NakedHeight 90)))\n";
    void* handle = nullptr;
    void* display = nullptr;
    void* dep[3] = {};
    ui_rect component{};
    PlatRect client{};
    PlatPoint origin{0, 0};
    std::vector<uint32_t> inside;
    std::string printed;
    const int answer = cos_run_dialog(
        text,
        [&] {
            (void)ui_inquire(kCosDialog, "w", COS_ATTR_NAKED_WINDOW, &handle);
            (void)ui_inquire(kCosDialog, "w", COS_ATTR_NAKED_DISPLAY, &display);
            (void)ui_do_operation(kCosDialog, "w", COS_OP_GET_COMP_DEP_INFO, &dep[0], &dep[1], &dep[2]);
            component = cos_screen_rect("w");
            if (handle != nullptr) {
                (void)plat_get_client_rect(static_cast<PlatHwnd>(handle), &client);
                (void)plat_client_to_screen(static_cast<PlatHwnd>(handle), &origin);
            }
            cos_later(100, [&] {
                inside = cos_pixels(reader, {component.x + 2, component.y + 2, 8, 8});
                (void)ui_exit_device(kCosDialog, 1);
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(display, plat_get_module_handle_w(nullptr));
    EXPECT_EQ(dep[0], display);
    EXPECT_EQ(dep[1], handle);
    EXPECT_EQ(dep[2], handle);
    EXPECT_EQ(client.right - client.left, component.width);
    EXPECT_EQ(client.bottom - client.top, component.height);
    EXPECT_EQ(origin.x, component.x);
    EXPECT_EQ(origin.y, component.y);
    // One colour over the window: its background, nothing drawn on it.
    ASSERT_FALSE(inside.empty());
    for (uint32_t pixel : inside)
        EXPECT_EQ(pixel, inside[0]);
}

// A left press on the native window arms a drag: moving a little starts
// nothing, leaving the window starts it (the Drag action), which the
// window sees because the press keeps the pointer for it.
TEST(NakedWindowOnScreen, APressArmsADragThatStartsWhenThePointerLeaves)
{
#ifndef COS_HAVE_XTEST
    GTEST_SKIP() << "no XTest";
#else
    if (!cos_have_display())
        GTEST_SKIP() << "no X display";
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    XPixelReader reader;
    ASSERT_TRUE(reader.Open());
    const std::string text = "(Dialog CosDlg (Components (SubLayout l)) (Resources (.Label \"Naked\")\n"
                             "  (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
                             "(Layout l (Components (NakedWindow w)) (Resources (.Layout (Grid (Rows 1) (Cols 1) "
                             "w))))\n"
                             "(NakedWindowLayout w (Components) (Resources (.NakedWidth 160) (.NakedHeight 90) "
                             "(.ValidDragSite True)))\n";
    static int drags = 0;
    drags = 0;
    ui_rect component{};
    int drags_near = -1;
    int drags_out = -1;
    std::string printed;
    const int answer = cos_run_dialog(
        text,
        [&] {
            void* handle = nullptr;
            (void)ui_inquire(kCosDialog, "w", COS_ATTR_NAKED_WINDOW, &handle);
            (void)ui_add_action(
                kCosDialog, "w", UI_ACTION_DRAG, [](intptr_t, intptr_t) { return ++drags, 0; }, 0, 0);
            component = cos_screen_rect("w");
            Display* x = reader.display();
            const int cx = component.x + component.width / 2;
            const int cy = component.y + component.height / 2;
            XTestFakeMotionEvent(x, -1, cx, cy, 0);
            XTestFakeButtonEvent(x, 1, True, 0);
            XTestFakeMotionEvent(x, -1, cx + 3, cy + 1, 0);
            XSync(x, False);
            cos_later(150, [&, cx, cy] {
                drags_near = drags;
                Display* x = reader.display();
                XTestFakeMotionEvent(x, -1, cx + component.width, cy, 0);
                XTestFakeMotionEvent(x, -1, cx + component.width + 10, cy, 0);
                XSync(x, False);
                cos_later(150, [&] {
                    drags_out = drags;
                    XTestFakeButtonEvent(reader.display(), 1, False, 0);
                    XSync(reader.display(), False);
                    (void)ui_exit_device(kCosDialog, 1);
                });
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(drags_near, 0);
    EXPECT_EQ(drags_out, 1);
#endif
}
