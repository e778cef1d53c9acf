// The desktop kind: its class record and defaults, the attributes it
// handles itself, its dialogs, the move target, the pointer, and its
// drawing on the screen in invert mode with the rectangle cache (on the
// Windows display kind: the root window under a display, else the desktop
// window's own pixels).
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/display/plat_gdi.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_power.h"
#include "platform/display/plat_window.h"
#include "platform/plat_env.h"
#include "tests/support/x_server_lock.h"
#include "tests/ui/dialogs/dialog_fixture.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/dialogs/dlg_desktop.h"
#include "ui/dialogs/internal/dlg_desktop_internal.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/loop_queue.h"
#include "ui/platform/plat_settings.h"

namespace {

constexpr int32_t kLabel = 2;
constexpr int32_t kBitmap = 1;
constexpr int32_t kFocus = 29;
constexpr int32_t kAcceleratorCode = 310;
constexpr int32_t kClassParts = 787;
constexpr int32_t kWidth = 70;

struct desktop_record {
    std::vector<ui_point> warps;     // where the pointer was put
    ui_point pointer{400, 300};      // where the pointer is
    int delay_calls = 0;
    int move_calls = 0;
    int power_calls = 0;
    bool refuse_suspension = false;  // the Power callback changes the state
};

desktop_record& desk_log()
{
    static desktop_record record;
    return record;
}

struct DesktopTest : DialogListTest {
    db_handle desktop = DB_HANDLE_ERROR;

    // The display kind the desktop is made at.
    virtual int32_t display_kind() const { return UI_DISPLAY_NONE; }

    void install_kinds() override
    {
        DialogListTest::install_kinds();
        ui_dialogs_services dialogs{};
        _ui_krn_get_dialogs_services(&dialogs);
        dialogs.desktop_get_methods = _ui_desktop_get_methods;
        _ui_krn_set_dialogs_services(&dialogs);
        _ui_set_display_kind(display_kind());
        _ui_set_sysdep_row(display_kind() == UI_DISPLAY_WINDOWS ? UI_SYSDEP_ROW_NATIVE : UI_SYSDEP_ROW_NONE);
    }

    void SetUp() override
    {
        desk_log() = desktop_record{};
        DialogListTest::SetUp();
        _ui_set_display_kind(display_kind());
        desktop = _ui_krn_get_desktop();
        ASSERT_NE(desktop, DB_HANDLE_ERROR);
        ui_plat_queries platform{};
        platform.size = sizeof platform;
        platform.cursor_get_pos = [](ui_point* position) {
            *position = desk_log().pointer;
            return 0;
        };
        platform.cursor_set_pos = [](int32_t x, int32_t y) {
            desk_log().warps.push_back({x, y});
            desk_log().pointer = {x, y};
            return 0;
        };
        platform.system_settings = _ui_system_settings_row;
        _ui_plat_set_queries(&platform);
    }

    void TearDown() override
    {
        DialogListTest::TearDown();
        _ui_set_display_kind(UI_DISPLAY_NONE);
        _ui_set_sysdep_row(UI_SYSDEP_ROW_NONE);
    }

    int operate(int32_t operation, std::vector<ui_attr_slot> arguments = {})
    {
        arguments.resize(arguments.size() + 4, 0);
        return _ui_krn_get_inst_methods(desktop)->do_operation(desktop, operation, arguments.data());
    }

    int modify(int32_t attribute, const void* value)
    {
        return _ui_krn_get_inst_methods(desktop)->modify(desktop, attribute, value, 1);
    }

    std::string inquire_text(int32_t attribute)
    {
        char* text = nullptr;
        int32_t count = 0;
        EXPECT_EQ(_ui_krn_get_inst_methods(desktop)->inquire(desktop, attribute, &text, &count), 0);
        std::string copy = text != nullptr ? text : "<null>";
        (void)_ui_attr_free(attribute, &text, 1);
        return copy;
    }

    std::vector<ui_rect> cache() const
    {
        const ui_rect* rects = nullptr;
        const int32_t count = desk_cache(desktop, &rects);
        return count > 0 ? std::vector<ui_rect>(rects, rects + count) : std::vector<ui_rect>{};
    }

    static ui_attr_slot pointer(const void* address) { return static_cast<ui_attr_slot>(reinterpret_cast<intptr_t>(address)); }
};

bool operator==(const ui_rect& a, const ui_rect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

TEST_F(DesktopTest, ClassRecordAndDefaults)
{
    const int32_t* attributes = nullptr;
    EXPECT_GE(_ui_krn_get_appl_attrs(desktop, &attributes), 18);
    EXPECT_EQ(krn_appl_attr_is_valid(desktop, DESK_ATTR_POWER_STATE), 1);
    EXPECT_EQ(_ui_krn_op_is_supported(desktop, DESK_OP_DRAW_RUBBER_BAND), 1);
    EXPECT_EQ(_ui_krn_op_is_supported(desktop, DESK_OP_GET_TARGET_INFO), 1);
    // The label is the product prefix; Ctrl+Shift+F1 is in the shortcut table.
    const auto* label = static_cast<const char16_t*>(_ui_attr_retrieve_ptr(desktop, kLabel));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(std::u16string(label), u"QOR");
    EXPECT_STREQ(static_cast<const char*>(_ui_attr_retrieve_ptr(desktop, kBitmap)), "KVX logo image");
    EXPECT_EQ(_ui_attr_retrieve_int(desktop, kAcceleratorCode), 0x30f0000);
    EXPECT_EQ(_ui_krn_has_accelerator(desktop, 0x30f0000), 1);
    EXPECT_EQ(_ui_attr_retrieve_int(desktop, DESK_ATTR_DELAY), 4000);
    EXPECT_EQ(static_cast<db_handle>(_ui_attr_retrieve_int(desktop, DESK_ATTR_TARGET)), DB_HANDLE_ERROR);
    // Without graphics the desktop is not realised.
    EXPECT_EQ(_ui_attr_retrieve_ptr(desktop, kClassParts), nullptr);
    int takes = -1;
    EXPECT_EQ(operate(DESK_OP_TAKE_FOCUS_ON_ACTION, {UI_ACTION_MOVE, pointer(&takes)}), 0);
    EXPECT_EQ(takes, 0);
    takes = -1;
    EXPECT_EQ(operate(DESK_OP_TAKE_FOCUS_ON_ACTION, {UI_ACTION_POWER, pointer(&takes)}), 0);
    EXPECT_EQ(takes, 0);
}

TEST_F(DesktopTest, TheAcceleratorCodeMovesInTheShortcutTable)
{
    const int32_t code = 0x3100000;
    EXPECT_EQ(modify(kAcceleratorCode, reinterpret_cast<const void*>(intptr_t{code})), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(desktop, kAcceleratorCode), code);
    EXPECT_EQ(_ui_krn_has_accelerator(desktop, 0x30f0000), 0);
    EXPECT_EQ(_ui_krn_has_accelerator(desktop, code), 1);
}

TEST_F(DesktopTest, FocusKeyPressedAndDelayFollowTheirRules)
{
    EXPECT_EQ(inquire_text(kFocus), "");
    std::string printed = printed_by([&] { EXPECT_EQ(modify(kFocus, ""), -1); });
    EXPECT_EQ(printed.find("Cannot set"), std::string::npos);
    printed = printed_by([&] { EXPECT_EQ(modify(kFocus, "Nowhere"), -1); });
    EXPECT_NE(printed.find("Cannot set Focus on to Nowhere"), std::string::npos) << printed;
    // A dialog that is not realised cannot take it either.
    ASSERT_NE(dialog("Unshown"), DB_HANDLE_ERROR);
    printed = printed_by([&] { EXPECT_EQ(modify(kFocus, "Unshown"), -1); });
    EXPECT_NE(printed.find("Cannot set Focus on to Unshown"), std::string::npos) << printed;
    EXPECT_EQ(modify(DESK_ATTR_KEY_PRESSED, reinterpret_cast<const void*>(intptr_t{65})), -1);
    // Delay is written by tutorial playback only.
    EXPECT_EQ(modify(DESK_ATTR_DELAY, reinterpret_cast<const void*>(intptr_t{10})), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(desktop, DESK_ATTR_DELAY), 4000);
}

TEST_F(DesktopTest, DeletingADeviceNameDestroysThatDialog)
{
    const db_handle first = dialog("First");
    ASSERT_NE(first, DB_HANDLE_ERROR);
    EXPECT_EQ(operate(DESK_OP_DELETE_COMPONENT, {pointer("First")}), 0);
    EXPECT_EQ(_ui_krn_global_device_hash_find("First"), DB_HANDLE_ERROR);
    const std::string printed = printed_by([&] { EXPECT_EQ(operate(DESK_OP_DELETE_COMPONENT, {pointer("Ghost")}), -1); });
    EXPECT_NE(printed.find("Desktop DeleteComponent: Failed to find component named 'Ghost'"), std::string::npos)
        << printed;
    const std::string missing = printed_by([&] { EXPECT_EQ(operate(DESK_OP_DELETE_COMPONENT, {0}), -1); });
    EXPECT_NE(missing.find("Desktop DeleteComponent: Component name is NULL"), std::string::npos) << missing;
}

TEST_F(DesktopTest, AddingAComponentNeedsANameAndAClass)
{
    std::string printed = printed_by([&] { EXPECT_EQ(operate(DESK_OP_ADD_COMPONENT, {0, pointer("Dialog")}), -1); });
    EXPECT_NE(printed.find("Desktop AddComponent: New component name is NULL"), std::string::npos) << printed;
    printed = printed_by([&] { EXPECT_EQ(operate(DESK_OP_ADD_COMPONENT, {pointer("Added"), 0}), -1); });
    EXPECT_NE(printed.find("Desktop AddComponent: New component class is NULL"), std::string::npos) << printed;
    EXPECT_EQ(operate(DESK_OP_ADD_COMPONENT, {pointer("Added"), pointer("Dialog")}), 0);
    const db_handle added = _ui_krn_global_device_hash_find("Added");
    ASSERT_NE(added, DB_HANDLE_ERROR);
    EXPECT_EQ(krn_get_class_id(added), 4);
}

// The accelerator records the target and raises Move; the target stays
// current until Move has been processed.
TEST_F(DesktopTest, TheTargetIsCurrentUntilMoveIsProcessed)
{
    ASSERT_EQ(_ui_krn_class_add_action(
                  desktop, UI_ACTION_MOVE, [](intptr_t, intptr_t) { return ++desk_log().move_calls, 0; }, 0, 0),
              0);
    EXPECT_EQ(_ui_krn_accelerator(desktop, 0x30f0000), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(desktop, DESK_ATTR_TARGET_DEFINED), 1);
    // No component under the pointer: the offset is the pointer's place.
    EXPECT_EQ(_ui_attr_retrieve_int(desktop, DESK_ATTR_TARGET_X), 400);
    EXPECT_EQ(_ui_attr_retrieve_int(desktop, DESK_ATTR_TARGET_Y), 300);
    while (_ui_krn_process_queued_entry() == 1) {
    }
    EXPECT_EQ(desk_log().move_calls, 1);
    EXPECT_EQ(_ui_attr_retrieve_int(desktop, DESK_ATTR_TARGET_DEFINED), 0);
    const char* device = "x";
    const char* component = "x";
    int32_t offset[2] = {-1, -1};
    EXPECT_EQ(operate(DESK_OP_GET_TARGET_INFO, {pointer(&device), pointer(&component), pointer(offset)}), 0);
    EXPECT_STREQ(device, "");
    EXPECT_STREQ(component, "");
    EXPECT_EQ(offset[0], 400);
    EXPECT_EQ(offset[1], 300);
    // Another key is no accelerator of the desktop.
    EXPECT_EQ(_ui_krn_accelerator(desktop, 0x3100000), -1);
}

// The power handler: each notification sets _PowerState and raises Power;
// all but the resumes run the Power callbacks at once; a callback that
// changes the state refuses a suspend query.
TEST_F(DesktopTest, PowerNotificationsSetTheStateAndACallbackCanRefuseSuspension)
{
    ASSERT_EQ(_ui_krn_class_add_action(
                  desktop, UI_ACTION_POWER,
                  [](intptr_t, intptr_t) {
                      ++desk_log().power_calls;
                      if (desk_log().refuse_suspension)
                          (void)_ui_attr_modify_int(_ui_krn_get_desktop(), DESK_ATTR_POWER_STATE, UI_POWER_NONE);
                      return 0;
                  },
                  0, 0),
              0);
    const auto notify = [](uintptr_t event, intptr_t data) {
        return _ui_desktop_power_handler(nullptr, PLAT_WM_POWERBROADCAST, event, data);
    };
    (void)notify(PLAT_PBT_APMSUSPEND, 0);
    EXPECT_EQ(_ui_attr_retrieve_int(desktop, DESK_ATTR_POWER_STATE), UI_POWER_SUSPEND);
    EXPECT_EQ(desk_log().power_calls, 1);
    // A resume waits for the loop's turn.
    (void)notify(PLAT_PBT_APMRESUMEAUTOMATIC, 0);
    EXPECT_EQ(_ui_attr_retrieve_int(desktop, DESK_ATTR_POWER_STATE), UI_POWER_RESUME);
    EXPECT_EQ(desk_log().power_calls, 1);
    while (_ui_krn_process_queued_entry() == 1) {
    }
    EXPECT_EQ(desk_log().power_calls, 2);
    (void)notify(PLAT_PBT_APMRESUMESUSPEND, 0);
    EXPECT_EQ(_ui_attr_retrieve_int(desktop, DESK_ATTR_POWER_STATE), UI_POWER_USER_RESUME);
    while (_ui_krn_process_queued_entry() == 1) {
    }
    // Queries: allowed while the state stays, refused once a callback changes it.
    EXPECT_EQ(notify(PLAT_PBT_APMQUERYSUSPEND, 0), 1);
    EXPECT_EQ(_ui_attr_retrieve_int(desktop, DESK_ATTR_POWER_STATE), UI_POWER_REQUEST);
    EXPECT_EQ(notify(PLAT_PBT_APMQUERYSUSPEND, 1), 1);
    EXPECT_EQ(_ui_attr_retrieve_int(desktop, DESK_ATTR_POWER_STATE), UI_POWER_USER_REQUEST);
    desk_log().refuse_suspension = true;
    EXPECT_EQ(notify(PLAT_PBT_APMQUERYSUSPEND, 0), UI_BROADCAST_QUERY_DENY);
    EXPECT_EQ(desk_log().power_calls, 6);
    // Other notifications are not the desktop's.
    const int calls = desk_log().power_calls;
    (void)notify(0x000A, 0);
    EXPECT_EQ(desk_log().power_calls, calls);
}

// Without graphics nothing is drawn and nothing is cached.
TEST_F(DesktopTest, AnUnrealisedDesktopDrawsNothing)
{
    const ui_rect area{10, 10, 20, 20};
    EXPECT_EQ(operate(DESK_OP_FILL_RECT, {pointer(&area)}), 0);
    EXPECT_EQ(operate(DESK_OP_DRAW_RUBBER_BAND, {pointer(&area), 2}), 0);
    EXPECT_TRUE(cache().empty());
    EXPECT_EQ(operate(DESK_OP_SET_CURSOR_POS, {5, 5}), 0);
    EXPECT_EQ(operate(DESK_OP_MOVE_CURSOR, {5, 5, 1}), 0);
    EXPECT_TRUE(desk_log().warps.empty());
}

// ---- On the Windows display kind ------------------------------------------------------------------

// The cache's rules are checked on the desktop window's own pixels (no
// display: other tests' windows on a shared server cannot get in the way);
// the root window's test below draws on the server's screen.
struct DesktopScreenTest : DesktopTest {
    std::string saved_display;
    bool had_display = false;

    int32_t display_kind() const override { return UI_DISPLAY_WINDOWS; }
    virtual bool on_root() const { return false; }

    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        had_display = display != nullptr;
        saved_display = had_display ? display : "";
        if (!on_root())
            unsetenv("DISPLAY");
        // Contexts load fonts: the project's configuration, whatever the host has.
        plat_env_set("FONTCONFIG_FILE", ZV_TEST_FONTS_CONF);
        DesktopTest::SetUp();
    }

    void TearDown() override
    {
        DesktopTest::TearDown();
        if (had_display)
            setenv("DISPLAY", saved_display.c_str(), 1);
    }

    // The screen's pixel, read through a context of the desktop window.
    static uint32_t pixel(int32_t x, int32_t y)
    {
        PlatHwnd window = plat_get_desktop_window();
        // Only that pixel is read from the screen.
        PlatHrgn area = plat_create_rect_rgn(x, y, x + 1, y + 1);
        PlatHdc dc = plat_get_dc_ex(window, area, PLAT_DCX_WINDOW | PLAT_DCX_INTERSECTRGN);
        (void)plat_delete_object(area);
        EXPECT_NE(dc, nullptr);
        const uint32_t value = dc != nullptr ? plat_get_pixel(dc, x, y) & 0xFFFFFF : 0xFFFFFFFF;
        (void)plat_release_dc(window, dc);
        return value;
    }
};

TEST_F(DesktopScreenTest, TheDesktopIsTheSystemsDesktopWindow)
{
    const auto* record = static_cast<const desk_platform_record*>(_ui_attr_retrieve_ptr(desktop, kClassParts));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->window, plat_get_desktop_window());
    EXPECT_EQ(record->reserved, nullptr);
    EXPECT_EQ(record->window_again, plat_get_desktop_window());
}

// Filling a rectangle twice leaves the pixels as they were and the cache
// without it.
TEST_F(DesktopScreenTest, FillingARectangleTwiceRestoresThePixels)
{
    const uint32_t inside = pixel(120, 110);
    const uint32_t outside = pixel(90, 90);
    const uint32_t corner = pixel(149, 139);
    const uint32_t beyond = pixel(150, 140);
    const ui_rect area{100, 100, 50, 40};
    EXPECT_EQ(operate(DESK_OP_FILL_RECT, {pointer(&area)}), 0);
    EXPECT_EQ(pixel(120, 110), ~inside & 0xFFFFFF);
    EXPECT_EQ(pixel(149, 139), ~corner & 0xFFFFFF);
    EXPECT_EQ(pixel(150, 140), beyond);
    EXPECT_EQ(pixel(90, 90), outside);
    ASSERT_EQ(cache().size(), 1u);
    EXPECT_TRUE((cache()[0] == area));
    EXPECT_EQ(operate(DESK_OP_FILL_RECT, {pointer(&area)}), 0);
    EXPECT_EQ(pixel(120, 110), inside);
    EXPECT_TRUE(cache().empty());
}

// The cache keeps the other rectangles and repaints them on request; clear
// removes them all from the screen.
TEST_F(DesktopScreenTest, TheCacheRepaintsAndClears)
{
    const uint32_t first = pixel(15, 15);
    const uint32_t second = pixel(215, 15);
    const ui_rect areas[] = {{10, 10, 20, 20}, {210, 10, 20, 20}};
    EXPECT_EQ(operate(DESK_OP_FILL_RECTS, {pointer(areas), 2}), 0);
    EXPECT_EQ(cache().size(), 2u);
    // The repaint pair: once before and once after a repaint.
    EXPECT_EQ(operate(DESK_OP_FILL_RECTS, {0, -1}), 0);
    EXPECT_EQ(pixel(15, 15), first);
    EXPECT_EQ(cache().size(), 2u);
    EXPECT_EQ(operate(DESK_OP_FILL_RECTS, {0, -1}), 0);
    EXPECT_EQ(pixel(215, 15), ~second & 0xFFFFFF);
    EXPECT_EQ(operate(DESK_OP_CLEAR_AREA), 0);
    EXPECT_TRUE(cache().empty());
    EXPECT_EQ(pixel(15, 15), first);
    EXPECT_EQ(pixel(215, 15), second);
    // Clearing an empty cache does nothing.
    EXPECT_EQ(operate(DESK_OP_CLEAR_AREA), 0);
    EXPECT_EQ(pixel(15, 15), first);
}

TEST_F(DesktopScreenTest, TheRubberBandIsFourRectanglesDrawnOnce)
{
    const ui_rect area{300, 200, 100, 80};
    const uint32_t edge = pixel(301, 201);
    const uint32_t middle = pixel(350, 240);
    EXPECT_EQ(operate(DESK_OP_DRAW_RUBBER_BAND, {pointer(&area), 3}), 0);
    const std::vector<ui_rect> band = {{300, 200, 100, 3}, {300, 277, 100, 3}, {300, 203, 3, 74}, {397, 203, 3, 74}};
    ASSERT_EQ(cache().size(), 4u);
    for (size_t i = 0; i < band.size(); ++i)
        EXPECT_TRUE((cache()[i] == band[i])) << i;
    EXPECT_EQ(pixel(301, 201), ~edge & 0xFFFFFF);
    EXPECT_EQ(pixel(350, 240), middle);
    // The same band draws nothing: the edge stays inverted.
    EXPECT_EQ(operate(DESK_OP_DRAW_RUBBER_BAND, {pointer(&area), 3}), 0);
    EXPECT_EQ(pixel(301, 201), ~edge & 0xFFFFFF);
    // An empty band erases the old one.
    const ui_rect empty{300, 200, 0, 80};
    EXPECT_EQ(operate(DESK_OP_DRAW_RUBBER_BAND, {pointer(&empty), 3}), 0);
    EXPECT_TRUE(cache().empty());
    EXPECT_EQ(pixel(301, 201), edge);
}

TEST_F(DesktopScreenTest, TheDropIndicatorsFiveRectangles)
{
    const ui_rect area{400, 400, 60, 30};
    EXPECT_EQ(operate(DESK_OP_DRAW_DRAG_DROP_INDICATOR, {pointer(&area), 0}), 0);
    const std::vector<ui_rect> top = {{400, 398, 1, 6}, {401, 399, 1, 4}, {402, 400, 56, 2}, {458, 399, 1, 4}, {459, 398, 1, 6}};
    ASSERT_EQ(cache().size(), 5u);
    for (size_t i = 0; i < top.size(); ++i)
        EXPECT_TRUE((cache()[i] == top[i])) << i;
    EXPECT_EQ(operate(DESK_OP_DRAW_DRAG_DROP_INDICATOR, {pointer(&area), 1}), 0);
    const std::vector<ui_rect> left = {{398, 400, 6, 1}, {399, 401, 4, 1}, {400, 402, 2, 26}, {399, 428, 4, 1}, {398, 429, 6, 1}};
    ASSERT_EQ(cache().size(), 5u);
    for (size_t i = 0; i < left.size(); ++i)
        EXPECT_TRUE((cache()[i] == left[i])) << i;
    // A vertical mark of no height only clears.
    const ui_rect flat{400, 400, 60, 0};
    EXPECT_EQ(operate(DESK_OP_DRAW_DRAG_DROP_INDICATOR, {pointer(&flat), 1}), 0);
    EXPECT_TRUE(cache().empty());
}

struct DesktopRootTest : DesktopScreenTest {
    Display* server = nullptr; // the test's own connection
    XServerLock lock;          // what the screen shows is other processes' too

    bool on_root() const override { return true; }

    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";
        server = XOpenDisplay(nullptr);
        ASSERT_NE(server, nullptr);
        ASSERT_TRUE(lock.Take());
        DesktopScreenTest::SetUp();
    }

    void TearDown() override
    {
        DesktopScreenTest::TearDown();
        if (server != nullptr)
            XCloseDisplay(server);
    }

    // Read from the server on the test's own connection.
    uint32_t root_pixel(int32_t x, int32_t y)
    {
        XImage* image = XGetImage(server, DefaultRootWindow(server), x, y, 1, 1, AllPlanes, ZPixmap);
        EXPECT_NE(image, nullptr);
        const uint32_t value = image != nullptr ? static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF : 0xFFFFFFFF;
        if (image != nullptr)
            XDestroyImage(image);
        return value;
    }
};

// A box no toolkit window holds is inverted on the root window, over
// whatever shows there, and only there.
TEST_F(DesktopRootTest, ABoxNoWindowHoldsIsInvertedOnTheRoot)
{
    const uint32_t inside = root_pixel(1210, 970);
    const uint32_t outside = root_pixel(1195, 970);
    const ui_rect area{1200, 960, 40, 30};
    EXPECT_EQ(operate(DESK_OP_FILL_RECT, {pointer(&area)}), 0);
    EXPECT_EQ(root_pixel(1210, 970), ~inside & 0xFFFFFF);
    EXPECT_EQ(root_pixel(1195, 970), outside);
    EXPECT_EQ(operate(DESK_OP_FILL_RECT, {pointer(&area)}), 0);
    EXPECT_EQ(root_pixel(1210, 970), inside);
    // A line has no box: the whole screen is read and only its pixels written.
    const uint64_t from = (uint64_t{965} << 32) | 1150u;
    const uint64_t to = (uint64_t{965} << 32) | 1180u;
    const uint32_t on_line = root_pixel(1160, 965);
    const uint32_t off_line = root_pixel(1160, 968);
    EXPECT_EQ(operate(DESK_OP_DRAW_LINE, {static_cast<ui_attr_slot>(from), static_cast<ui_attr_slot>(to)}), 0);
    EXPECT_EQ(root_pixel(1160, 965), ~on_line & 0xFFFFFF);
    EXPECT_EQ(root_pixel(1160, 968), off_line);
    EXPECT_EQ(operate(DESK_OP_DRAW_LINE, {static_cast<ui_attr_slot>(from), static_cast<ui_attr_slot>(to)}), 0);
    EXPECT_EQ(root_pixel(1160, 965), on_line);
}

TEST_F(DesktopRootTest, TheScreenRectangleIsMonitorZerosWorkAreaAndTheDesktopsSize)
{
    ui_rect area{};
    EXPECT_EQ(operate(DESK_OP_GET_SCREEN_RECT, {pointer(&area)}), 0);
    EXPECT_TRUE((area == ui_rect{0, 0, 1280, 1024}));
    EXPECT_EQ(_ui_attr_retrieve_int(desktop, kWidth), 1280);
    int32_t count = 0;
    ui_rect* monitors = nullptr;
    ui_rect* work_areas = nullptr;
    EXPECT_EQ(operate(DESK_OP_GET_SCREEN_RECTS, {pointer(&count), pointer(&monitors), pointer(&work_areas)}), 0);
    EXPECT_EQ(count, 1);
    ASSERT_NE(monitors, nullptr);
    EXPECT_TRUE((monitors[0] == ui_rect{0, 0, 1280, 1024}));
    freemem(monitors);
    freemem(work_areas);
}

TEST_F(DesktopScreenTest, OutsidePlaybackThePointerStaysWhereItIs)
{
    EXPECT_EQ(operate(DESK_OP_SET_CURSOR_POS, {10, 20}), 0);
    EXPECT_TRUE(desk_log().warps.empty());
    ui_point position{};
    EXPECT_EQ(operate(DESK_OP_GET_CURSOR_POS, {pointer(&position)}), 0);
    EXPECT_EQ(position.x, 400);
    EXPECT_EQ(position.y, 300);
}

// With Delay callbacks the application animates the move: it reads the
// path and the pointer is not moved.
TEST_F(DesktopScreenTest, ADelayCallbackGetsTheMove)
{
    ASSERT_EQ(_ui_krn_class_add_action(
                  desktop, UI_ACTION_DELAY, [](intptr_t, intptr_t) { return ++desk_log().delay_calls, 0; }, 0, 0),
              0);
    EXPECT_EQ(operate(DESK_OP_MOVE_CURSOR, {410, 320, 0}), 0);
    EXPECT_EQ(desk_log().delay_calls, 1);
    EXPECT_TRUE(desk_log().warps.empty());
    ui_point start{};
    ui_point end{};
    EXPECT_EQ(operate(DESK_OP_GET_CURSOR_PATH, {pointer(&start), pointer(&end)}), 0);
    EXPECT_EQ(start.x, 400);
    EXPECT_EQ(start.y, 300);
    EXPECT_EQ(end.x, 410);
    EXPECT_EQ(end.y, 320);
}

// Without Delay callbacks the pointer steps to the target by the clock: a
// 1280-pixel screen crossed in Delay, so 64 pixels take a twentieth of it.
TEST_F(DesktopScreenTest, TheAnimatedMoveEndsAtTheTarget)
{
    _ui_attr_modify_int(desktop, DESK_ATTR_DELAY, 400);
    EXPECT_EQ(operate(DESK_OP_MOVE_CURSOR, {464, 300, 0}), 0);
    ASSERT_FALSE(desk_log().warps.empty());
    EXPECT_EQ(desk_log().warps.back().x, 464);
    EXPECT_EQ(desk_log().warps.back().y, 300);
    EXPECT_LE(desk_log().warps.size(), 65u);
    for (size_t i = 1; i < desk_log().warps.size(); ++i)
        EXPECT_GT(desk_log().warps[i].x, desk_log().warps[i - 1].x);
}

} // namespace
