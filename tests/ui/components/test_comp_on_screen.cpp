// Components on the X server, in a dialog the started toolkit realises and
// shows (pixels read back through a connection of the test's, the pointer
// moved by XTest): the NakedWindow's native window, which its handles
// name, placed over the component, and its left press that arms a drag
// which starts once the pointer leaves the window; a ScrolledLayout
// scrolled to an instance; a PushButton fading to its Hot look as the
// pointer enters; the hover state of an HTML Label's link.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/display/plat_input.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "platform/plat_resource.h"
#include "tests/support/x_pixel_reader.h"
#include "tests/support/x_server_lock.h"
#include "tests/ui/components/on_screen_fixture.h"
#include "ui/components/containers/internal/scrlayout_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_input.h"
#include "ui/loop/loop_help.h"
#include "ui/resources/res_mgr.h"
#include "ui/style/style.h"

#if __has_include(<X11/extensions/XTest.h>)
#include <X11/extensions/XTest.h>
#define COS_HAVE_XTEST 1
#endif

namespace {

constexpr const char* kCosDialog = "CosDlg";
constexpr int32_t COS_OP_GET_COMP_DEP_INFO = 2092;
constexpr int32_t COS_ATTR_NAKED_WINDOW = 161;
constexpr int32_t COS_ATTR_NAKED_DISPLAY = 176;

bool cos_have_display()
{
    return onscreen::have_display();
}

ui_rect cos_screen_rect(const char* component)
{
    return onscreen::screen_rect(component);
}

// The screen's pixels in the rectangle as 0xRRGGBB, row by row.
std::vector<uint32_t> cos_pixels(XPixelReader& reader, const ui_rect& rect)
{
    return reader.Pixels(rect.x, rect.y, rect.width, rect.height);
}

// The dialog of these tests made from text (its definition named
// resource) and run (onscreen::run_dialog).
int cos_run_dialog(const std::string& text, std::function<void()> step, std::string* printed,
                   const char* resource = kCosDialog)
{
    return onscreen::run_dialog(kCosDialog, resource, text, std::move(step), printed);
}

void cos_later(int32_t milliseconds, std::function<void()> next)
{
    onscreen::later(milliseconds, std::move(next));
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

namespace {

constexpr int32_t COS_ATTR_LABEL = 2;
constexpr int32_t COS_ATTR_WIDTH = 70;
constexpr int32_t COS_ATTR_HEIGHT = 71;
constexpr int32_t COS_ATTR_INTEGER = 115;
constexpr int32_t COS_ATTR_Y = 790;
constexpr int32_t COS_OP_SCROLL_TO_COMPONENT = 2007;

// The rows a screen rectangle of the given height shows from y on.
std::vector<uint32_t> cos_band(const std::vector<uint32_t>& pixels, int32_t width, int32_t y, int32_t height)
{
    return {pixels.begin() + static_cast<std::ptrdiff_t>(y) * width,
            pixels.begin() + static_cast<std::ptrdiff_t>(y + height) * width};
}

} // namespace

// Scrolling a realized ScrolledLayout to an instance moves what the screen
// shows by whole rows: the band of a row after the scroll holds the pixels
// that row showed before, each row its own text.
TEST(ScrolledLayoutOnScreen, ScrollingToAnInstanceMovesItsRowsOnTheScreen)
{
    if (!cos_have_display())
        GTEST_SKIP() << "no X display";
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    XPixelReader reader;
    ASSERT_TRUE(reader.Open());
    struct Case {
        int rows;
        int visible;
    };
    for (const Case c : {Case{12, 9}, Case{40, 3}}) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, " + std::to_string(c.visible) + " visible");
        std::string names;
        for (int i = 0; i < c.rows; ++i)
            names += " \"r" + std::to_string(i) + "\"";
        // Each case's definitions under names of their own.
        const std::string n = std::to_string(c.rows);
        const std::string dialog = "CosScroll" + n;
        const std::string scrolled = "s" + n;
        const std::string text = "(Dialog " + dialog + " (Components (SubLayout l" + n +
                                 ")) (Resources (.Label \"Scrolled\")\n  (.Layout (Grid (Rows 1) (Cols 1) l" + n +
                                 "))))\n(Layout l" + n + " (Components (ScrolledLayout " + scrolled +
                                 ")) (Resources (.Layout (Grid (Rows 1) (Cols 1) " + scrolled + "))))\n(Layout " +
                                 scrolled + " (Components (Label Row)) (Resources (.VisibleRows " +
                                 std::to_string(c.visible) + ") (.Decorated False) (.UseOffsets False) (.Names" +
                                 names + ") (Row.Label \"row\")))\n";
        db_handle bar = DB_HANDLE_ERROR;
        int32_t row = 0;
        int32_t fifth_y = -1;
        int32_t view = 0;
        int32_t scrolled_to_fifth = -1;
        int32_t scrolled_back = -1;
        int32_t by_instance_name = -1;
        ui_rect area{};
        std::vector<uint32_t> before;
        std::vector<uint32_t> at_fifth;
        std::vector<uint32_t> back;
        std::string printed;
        const int answer = cos_run_dialog(
            text,
            [&] {
                for (int i = 0; i < c.rows; ++i) {
                    const std::string name = "Row.r" + std::to_string(i);
                    const std::u16string label = u"r" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) +
                                                 std::u16string(i / 10, u'|');
                    (void)ui_modify(kCosDialog, name.c_str(), COS_ATTR_LABEL, label.c_str());
                }
                // Sizes and the bar's value are the components' own, read
                // from their records.
                const db_handle layout = _ui_mgr_find_component(kCosDialog, scrolled.c_str());
                bar = scrlayout::scrolled_scroll_bar(layout, scrlayout::BAR_VERTICAL);
                row = _ui_attr_retrieve_int(_ui_mgr_find_component(kCosDialog, "Row.r0"), COS_ATTR_HEIGHT);
                fifth_y = _ui_attr_retrieve_int(_ui_mgr_find_component(kCosDialog, "Row.r5"), COS_ATTR_Y);
                area = cos_screen_rect(scrolled.c_str());
                // The content, without the vertical bar on the right.
                area.width -= _ui_attr_retrieve_int(bar, COS_ATTR_WIDTH);
                cos_later(100, [&] {
                    before = cos_pixels(reader, area);
                    view = _ui_attr_retrieve_int(bar, COS_ATTR_INTEGER);
                    (void)ui_do_operation(kCosDialog, scrolled.c_str(), COS_OP_SCROLL_TO_COMPONENT, "Row.r5", 1);
                    scrolled_to_fifth = _ui_attr_retrieve_int(bar, COS_ATTR_INTEGER);
                    cos_later(100, [&] {
                        at_fifth = cos_pixels(reader, area);
                        (void)ui_do_operation(kCosDialog, scrolled.c_str(), COS_OP_SCROLL_TO_COMPONENT, "Row.r0", 0);
                        scrolled_back = _ui_attr_retrieve_int(bar, COS_ATTR_INTEGER);
                        // The instance's own name is no component name: nothing moves.
                        (void)ui_do_operation(kCosDialog, scrolled.c_str(), COS_OP_SCROLL_TO_COMPONENT, "r5", 1);
                        by_instance_name = _ui_attr_retrieve_int(bar, COS_ATTR_INTEGER);
                        cos_later(100, [&] {
                            back = cos_pixels(reader, area);
                            (void)ui_exit_device(kCosDialog, 1);
                        });
                    });
                });
            },
            &printed, dialog.c_str());
        ASSERT_EQ(answer, 1) << printed;
        ASSERT_GT(row, 0) << printed;
        EXPECT_EQ(fifth_y, 5 * row);
        EXPECT_EQ(view, c.visible * row) << "the bar's value is the offset plus the view's height";
        EXPECT_EQ(scrolled_to_fifth, std::min(5 * row, (c.rows - c.visible) * row) + view);
        EXPECT_EQ(scrolled_back, view);
        EXPECT_EQ(by_instance_name, view);
        ASSERT_FALSE(before.empty());
        ASSERT_EQ(at_fifth.size(), before.size());
        EXPECT_NE(at_fifth, before);
        EXPECT_EQ(back, before);
        // The rows shown both before and after are the same pixels, five rows up.
        const int32_t shift = (scrolled_to_fifth - view);
        const int32_t shared = view - shift;
        ASSERT_EQ(shift % row, 0);
        if (shared > 0)
            EXPECT_EQ(cos_band(at_fifth, area.width, 0, shared), cos_band(before, area.width, shift, shared));
        else
            EXPECT_NE(cos_band(at_fifth, area.width, 0, row), cos_band(before, area.width, 0, row));
    }
}

namespace {

uint32_t cos_red(uint32_t pixel)
{
    return (pixel >> 16) & 0xFF;
}

uint32_t cos_blue(uint32_t pixel)
{
    return pixel & 0xFF;
}

} // namespace

// The pointer entering a realized PushButton whose style gives the change
// from its Normal to its Hot look a duration fades the face from one
// colour to the other over that time: the pixels inside the face pass
// through mixes of the two. Without a duration they change at once.
TEST(PushButtonOnScreen, EnteringFadesTheFaceToTheHotLookOverTheStylesDuration)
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
    constexpr uint32_t normal = 0x0000FF;
    constexpr uint32_t hot = 0xFF0000;
    const struct {
        const char* name;
        const char* duration;
        bool gradual;
    } cases[] = {{"CosFade", "TransitionDuration = 1200\n", true}, {"CosFlip", "", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string style = std::string("cos_") + c.name;
        testing::internal::CaptureStderr();
        const int32_t loaded = _ui_style_load(style.c_str(), 0, 0,
                                              (std::string("[PushButton]\nBGColor = 0 0 255\n[PushButton(Hot)]\n"
                                                           "BGColor = 255 0 0\n") +
                                               c.duration)
                                                  .c_str());
        (void)testing::internal::GetCapturedStderr();
        ASSERT_GT(loaded, 0);
        // The first button takes the focus, so that the faded one shows
        // no focused look; the pointer rests outside the dialog.
        const std::string text = std::string("(Dialog ") + c.name +
                                 " (Components (SubLayout l)) (Resources (.Label \"Fade\")\n"
                                 "  (.Layout (Grid (Rows 1) (Cols 1) l))))\n(Layout l (Components (PushButton f) "
                                 "(PushButton b)) (Resources (f.Label \"f\") (b.Label \"x\") (b.Style \"" +
                                 style + "\") (.Layout (Grid (Rows 1 1) (Cols 1) f b))))\n";
        XTestFakeMotionEvent(reader.display(), -1, 0, 0, 0);
        XSync(reader.display(), False);
        std::vector<uint32_t> seen;
        uint32_t before = 0;
        std::string printed;
        const int answer = cos_run_dialog(
            text,
            [&] {
                const ui_rect face = cos_screen_rect("b");
                // Inside the face, clear of its edge and of the centred text.
                const int sample_x = face.x + 3;
                const int sample_y = face.y + face.height / 2;
                cos_later(100, [&, face, sample_x, sample_y] {
                    before = reader.Pixel(sample_x, sample_y);
                    XTestFakeMotionEvent(reader.display(), -1, face.x + face.width / 2, face.y + face.height / 2, 0);
                    XSync(reader.display(), False);
                    onscreen::sample_until(reader, sample_x, sample_y, hot, 5000, [&] {
                        seen = onscreen::sampler().seen;
                        (void)ui_exit_device(kCosDialog, 1);
                    });
                });
            },
            &printed, c.name);
        ASSERT_EQ(answer, 1) << printed;
        EXPECT_EQ(before, normal);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), hot) << "the Hot look shows in the end" << printed;
        // The colours between: mixes, red growing as blue goes.
        std::vector<uint32_t> mixes;
        for (uint32_t pixel : seen)
            if (pixel != normal && pixel != hot)
                mixes.push_back(pixel);
        if (c.gradual) {
            EXPECT_FALSE(mixes.empty()) << "no colour between the two looks";
            for (size_t i = 1; i < mixes.size(); ++i) {
                EXPECT_GE(cos_red(mixes[i]), cos_red(mixes[i - 1]));
                EXPECT_LE(cos_blue(mixes[i]), cos_blue(mixes[i - 1]));
            }
        } else {
            EXPECT_TRUE(mixes.empty()) << std::hex << mixes.front();
        }
    }
#endif
}

namespace {

constexpr int32_t COS_ATTR_HTML_ID = 557;

// What the link actions of the HTML Label reported, in order.
std::vector<std::string>& cos_link_events()
{
    static std::vector<std::string> events;
    return events;
}

int cos_note_link(intptr_t data, intptr_t)
{
    const char* id = nullptr;
    (void)ui_inquire(kCosDialog, "h", COS_ATTR_HTML_ID, &id);
    cos_link_events().push_back(std::string(data == UI_ACTION_HTML_ENTER ? "enter " : "exit ") +
                                (id != nullptr ? id : "<none>"));
    return 0;
}

} // namespace

// The pointer moving onto a link of a realized HTML Label gives the link
// its hover state: HTMLEnter with the link's identity and its title as the
// tooltip; moving off the Label, HTMLExit with the same identity and no
// tooltip. An insensitive Label ignores the pointer.
TEST(LabelOnScreen, ThePointerOverALinkGivesItsHoverState)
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
    const struct {
        const char* name;
        const char* sensitive;
        std::vector<std::string> over;
        const char* tip;
        std::vector<std::string> off;
    } cases[] = {
        {"CosLink", "True", {"enter one"}, "Tip", {"enter one", "exit one"}},
        {"CosDeadLink", "False", {}, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string("(Dialog ") + c.name +
                                 " (Components (SubLayout l)) (Resources (.Label \"Link\")\n"
                                 "  (.Layout (Grid (Rows 1) (Cols 1) l))))\n(Layout l (Components (PushButton f) "
                                 "(Label h)) (Resources (f.Label \"f\") (h.RichText 2) (h.Sensitive " +
                                 c.sensitive +
                                 ") (h.Label \"<HTML><A ID=one TITLE=Tip ONMOUSEMOVE=over>linklinklink</A>\") "
                                 "(.Layout (Grid (Rows 1 1) (Cols 1) f h))))\n";
        XTestFakeMotionEvent(reader.display(), -1, 0, 0, 0);
        XSync(reader.display(), False);
        cos_link_events().clear();
        std::vector<std::string> over;
        std::string tip_over = "<unread>";
        std::string tip_off = "<unread>";
        std::string printed;
        const int answer = cos_run_dialog(
            text,
            [&] {
                (void)ui_add_action(kCosDialog, "h", UI_ACTION_HTML_ENTER, cos_note_link, UI_ACTION_HTML_ENTER, 0);
                (void)ui_add_action(kCosDialog, "h", UI_ACTION_HTML_EXIT, cos_note_link, UI_ACTION_HTML_EXIT, 0);
                const ui_rect label = cos_screen_rect("h");
                XTestFakeMotionEvent(reader.display(), -1, label.x + label.width / 2, label.y + label.height / 2, 0);
                XSync(reader.display(), False);
                cos_later(200, [&] {
                    over = cos_link_events();
                    tip_over = onscreen::tooltip_text();
                    // Off the Label, onto the button above it.
                    const ui_rect button = cos_screen_rect("f");
                    XTestFakeMotionEvent(reader.display(), -1, button.x + button.width / 2,
                                         button.y + button.height / 2, 0);
                    XSync(reader.display(), False);
                    cos_later(200, [&] {
                        tip_off = onscreen::tooltip_text();
                        (void)ui_exit_device(kCosDialog, 1);
                    });
                });
            },
            &printed, c.name);
        ASSERT_EQ(answer, 1) << printed;
        EXPECT_EQ(over, c.over) << printed;
        EXPECT_EQ(tip_over, c.tip);
        EXPECT_EQ(cos_link_events(), c.off);
        EXPECT_EQ(tip_off, "");
    }
#endif
}
