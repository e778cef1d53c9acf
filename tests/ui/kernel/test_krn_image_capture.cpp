// A component's image taken on the test command's X server: drawn off
// screen over a context of its device's native window with the background
// beneath it, then captured into an image record. Without a display the
// test skips, saying so.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/x_server_lock.h"
#include "tests/ui/graphics/drawing_fixture.h"
#include "tests/ui/kernel/instance_fixture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_color.h"
#include "ui/graphics/gfx_context.h"
#include "ui/images/img_start.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/svc_buttons.h"
#include "ui/kernel/svc_dialogs.h"
#include "ui/platform/plat_app.h"
#include "ui/platform/plat_view.h"
#include "ui/platform/plat_wnd.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Puts a label on a real X display, takes its image with two kernel operations and compares the
// result with the pixels it should hold. The fixture takes the X server lock, starts the drawing
// fixture, installs the query tables and then creates a window with a view of the same size in it.
// The test hands that view to a dialog and its label as their class parts, which is what counts as
// being displayed here. TearDown takes view and window down again, so the test must withdraw the
// class parts before it ends.
constexpr int32_t CAPTURE_X_ATTR = 789;
constexpr int32_t CAPTURE_Y_ATTR = 790;
constexpr int32_t CAPTURE_WIDTH_ATTR = 70;
constexpr int32_t CAPTURE_HEIGHT_ATTR = 71;
constexpr int32_t CAPTURE_WINDOW_COLOR = 20;

struct CaptureTest : DrawingTest {
    XServerLock lock;
    // Set once the drawing fixture has been set up. GoogleTest calls TearDown after a skip or a
    // failed lock too, and without this mark it would take down things that were not made.
    bool started = false;
    ui_window* window = nullptr;
    ui_view* view = nullptr;
    // The class parts given to both components: slot 0 gets the view, slot 1 stays null.
    void* parts[2] = {};

    void SetUp() override
    {
        if (!have_display())
            GTEST_SKIP() << "no X display (the test command starts Xvfb)";
        ASSERT_TRUE(lock.Take());
        DrawingTest::SetUp();
        started = true;
        // A fatal assertion inside the base SetUp leaves that function alone, so its failure has
        // to be asked for here before going on.
        if (HasFatalFailure())
            return;
        // The kernel's own answers, as the instance tests have them.
        ui_krn_queries kernel{};
        kernel.size = sizeof kernel;
        _ui_krn_fill_queries(&kernel);
        // Replaced after the fill, which would otherwise overwrite it.
        kernel.display_device_kind = [] { return graphics_test_settings().display_device; };
        _ui_krn_set_queries(&kernel);
        _ui_graphics_install();
        _ui_images_start();
        ui_plat_queries queries{};
        drawing_fill_platform_table(&queries);
        queries.open_view_gfx = _ui_open_view_gfx;
        _ui_plat_set_queries(&queries);
        // Just the address matters: it is unique, not null and, being static, valid for the whole
        // run.
        static char module;
        _uint_set_instance(reinterpret_cast<PlatHinstance>(&module));
        ASSERT_EQ(_uint_create_app_window(), 0);
        ui_window_handlers handlers{};
        window = _ui_window_create(sizeof(ui_window), &handlers, UI_WINDOW_ACTIVATABLE, nullptr);
        ASSERT_NE(window, nullptr);
        const ui_rect place{40, 40, 64, 48};
        _ui_window_set_rect(window, &place);
        // The call takes an array of windows, so the one window is passed by address with a count
        // of 1.
        _ui_window_set_hidden_many(&window, 1, 0, 0);
        view = _ui_view_create(sizeof(ui_view), nullptr);
        ASSERT_NE(view, nullptr);
        view->width = place.width;
        view->height = place.height;
        view->hidden = 0;
        _ui_view_set_window(view, window);
    }
    void TearDown() override
    {
        if (!started)
            return;
        // The view leaves its window before either is destroyed, and the window goes before the
        // application window. A SetUp that stopped early leaves view null, so there is nothing to
        // detach.
        if (view != nullptr)
            _ui_view_set_window(view, nullptr);
        _ui_view_destroy(&view);
        _ui_window_destroy(&window);
        _uint_app_window_close();
        _ui_img_set_queries(nullptr);
        if (started)
            DrawingTest::TearDown();
    }
    // Dialogs and labels hold the size and the class parts the capture
    // reads (the kernel gives every class its place).
    template <KrnGetMethodsFn* base>
    static int placed_kind(db_handle class_key, ui_krn_class_methods* c, ui_krn_setup_methods* s,
                           ui_krn_inst_methods* i)
    {
        static const ui_attr_default placed[] = {
            {CAPTURE_WIDTH_ATTR, 0}, {CAPTURE_HEIGHT_ATTR, 0}, {UI_ATTR_CLASS_PARTS, 0}, {UI_ATTR_END, 0}};
        // The wrapped kind fills the method tables first, and its failure ends the setup. It is a
        // template argument because the services take plain function pointers, which cannot carry
        // a captured value.
        if (base(class_key, c, s, i) != 0)
            return -1;
        // The count covers the three attributes and leaves out the end row.
        return _ui_attr_replace_defaults(class_key, 3, placed);
    }
    void install_kinds() override
    {
        // Dialog and label go through placed_kind, since their sizes and class parts are set
        // later; the desktop and the dock keep the plain methods.
        ui_dialogs_services dialogs{};
        dialogs.size = sizeof dialogs;
        dialogs.desktop_get_methods = ui_fill_detail::desktop_get_methods;
        dialogs.dialog_get_methods = placed_kind<ui_fill_detail::device_get_methods>;
        dialogs.dock_get_methods = ui_fill_detail::kind_get_methods;
        _ui_krn_set_dialogs_services(&dialogs);
        ui_buttons_services buttons{};
        buttons.size = sizeof buttons;
        buttons.label_get_methods = placed_kind<ui_fill_detail::kind_get_methods>;
        _ui_krn_set_buttons_services(&buttons);
    }
};

TEST_F(CaptureTest, AComponentImageIsDrawnOffScreenAndCaptured)
{
    InstanceTest::install_manager();
    const db_handle dialog = InstanceTest::dialog("d");
    ASSERT_NE(dialog, DB_HANDLE_ERROR);
    const ui_attr_slot none[] = {0};
    const db_handle label = _ui_krn_vcreate_child_component(dialog, "b", KRN_CLASS_LABEL, none);
    ASSERT_NE(label, DB_HANDLE_ERROR);
    ui_image_info info{};
    // Operation arguments are integer slots ended by 0, so the address of the record travels as an
    // integer and the operation writes its answer through it.
    ui_attr_slot arguments[] = {static_cast<ui_attr_slot>(reinterpret_cast<intptr_t>(&info)), 0};
    // Not realized yet: nothing to take.
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_class_do_voperation(label, 2294, arguments), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("GetComponentImage: Component b@d has not been displayed"),
              std::string::npos);

    // The label draws a red square of 4 x 4 at (2, 2) over what lies beneath.
    _ui_krn_get_inst_methods(label)->draw_foreground = [](db_handle, ui_gfx* gfx, const ui_rect*) {
        (void)_ui_gfx_set_fg_color(gfx, static_cast<int32_t>(ui_color_rgb(255, 0, 0)));
        // Covers x and y from 2 to 5 in the label's own coordinates, so (5, 5) is the last red
        // pixel and (6, 6) lies outside.
        return _ui_gfx_fill_rect(gfx, 0, 2, 2, 4, 4);
    };
    // The dialog realized on the window's view, the label placed in it.
    parts[0] = view;
    for (const db_handle key : {dialog, label})
        ASSERT_EQ(_ui_attr_modify_ptr(key, UI_ATTR_CLASS_PARTS, parts), 0);
    // The label's 24 x 16 at (8, 6) ends at (32, 22), well inside the 64 x 48 window.
    for (const auto& [attribute, value] : {std::pair{CAPTURE_X_ATTR, 8}, std::pair{CAPTURE_Y_ATTR, 6},
                                          std::pair{CAPTURE_WIDTH_ATTR, 24}, std::pair{CAPTURE_HEIGHT_ATTR, 16}})
        ASSERT_EQ(_ui_attr_modify_int(label, attribute, value), 0);
    ASSERT_EQ(_ui_krn_class_do_voperation(label, 2294, arguments), 0);
    EXPECT_EQ(info.width, 24);
    EXPECT_EQ(info.height, 16);
    EXPECT_EQ(info.depth, 24);
    ASSERT_NE(info.pixels, nullptr);
    // Around the square, the dialog without a background colour of its own
    // has painted the window colour.
    const auto native = static_cast<uint32_t>(_ui_color_to_native(CAPTURE_WINDOW_COLOR));
    // The lowest byte of the native colour is compared with the first byte of a pixel, the next
    // two with the second and third.
    const std::vector<uint8_t> want = {static_cast<uint8_t>(native & 0xFF), static_cast<uint8_t>((native >> 8) & 0xFF),
                                       static_cast<uint8_t>((native >> 16) & 0xFF)};
    const std::vector<uint8_t> red = {255, 0, 0};
    // If both colours were equal, the checks below could not tell the square from its
    // surroundings.
    ASSERT_NE(want, red);
    const auto rgb_at = [&](int32_t x, int32_t y) {
        // A pixel takes four bytes although the depth is 24, and rows are 24 pixels long without
        // padding. Pixel (5, 5) starts at (5 * 24 + 5) * 4 = 500.
        const uint8_t* pixel = info.pixels + (static_cast<size_t>(y) * 24 + x) * 4;
        return std::vector<uint8_t>(pixel, pixel + 3);
    };
    // Two opposite corners, the pixel just past the square and one near the middle.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{6, 6}, std::pair{23, 15}, std::pair{12, 8}})
        EXPECT_EQ(rgb_at(x, y), want) << x << "," << y;
    for (const auto& [x, y] : {std::pair{2, 2}, std::pair{5, 5}})
        EXPECT_EQ(rgb_at(x, y), red) << x << "," << y;
    // The pixels belong to the caller once the operation has succeeded.
    freemem(info.pixels);

    // The same drawing as a platform bitmap for the caller.
    void* bitmap = nullptr;
    ui_attr_slot sysdep[] = {static_cast<ui_attr_slot>(reinterpret_cast<intptr_t>(&bitmap)), 0};
    ASSERT_EQ(_ui_krn_class_do_voperation(label, 2267, sysdep), 0);
    ASSERT_NE(bitmap, nullptr);
    PlatBitmap description{};
    ASSERT_NE(plat_get_object_w(static_cast<PlatHgdiobj>(bitmap), sizeof description, &description), 0);
    EXPECT_EQ(description.bmWidth, 24);
    EXPECT_EQ(description.bmHeight, 16);
    (void)plat_delete_object(static_cast<PlatHgdiobj>(bitmap));
    // The class parts lead to the fixture's view, which TearDown destroys, so both components let
    // go of them first.
    for (const db_handle key : {dialog, label})
        ASSERT_EQ(_ui_attr_modify_ptr(key, UI_ATTR_CLASS_PARTS, nullptr), 0);
}

} // namespace
