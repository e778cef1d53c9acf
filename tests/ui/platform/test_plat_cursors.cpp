// Pointer cursors: the stored cursor name and its image's system objects
// (over a fill of the image store's table), the driver rows, the extent of
// a cursor's mask on the Windows row, and the drawn cursor of tutorial
// playback on the test command's X server (under the shared lock).
#include "ui/platform/plat_cursors.h"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <string>
#include <vector>

#include "platform/display/internal/plat_dc_hooks.h"
#include "platform/display/plat_cursor.h"
#include "platform/display/plat_gdi.h"
#include "platform/display/plat_input.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "platform/plat_env.h"
#include "tests/support/saved_env.h"
#include "tests/ui/graphics/drawing_fixture.h"
#include "tests/ui/images/img_store_fixture.h"
#include "tests/ui/platform/x_window_fixture.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/images/img_start.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/ui_init.h"
#include "ui/platform/plat_app.h"

namespace {

struct CursorImageCalls {
    std::vector<std::string> loaded;
    std::vector<std::string> destroyed;
};

CursorImageCalls& cursor_image_calls()
{
    static CursorImageCalls s_calls;
    return s_calls;
}

struct CursorNameTest : ::testing::Test {
    // The display that SetUp takes away, given back after the test.
    SavedEnv display_env{"DISPLAY"};
    void SetUp() override
    {
        plat_env_unset("DISPLAY");
        plat_env_set("FONTCONFIG_FILE", ZV_TEST_FONTS_CONF);
        cursor_image_calls() = {};
        _ui_set_display_kind(UI_DISPLAY_NONE);
        ui_img_queries images{};
        images.size = sizeof images;
        images.image_load_cursor = [](const char* name, int32_t) {
            cursor_image_calls().loaded.emplace_back(name);
            return 0;
        };
        images.image_destroy_sysdep_by_name = [](const char* name) {
            cursor_image_calls().destroyed.emplace_back(name);
            return 0;
        };
        _ui_img_set_queries(&images);
    }
    void TearDown() override { _ui_img_set_queries(nullptr); }
};

TEST_F(CursorNameTest, TheStoredNameKeepsItsCopyAndAnEqualTextReloads)
{
    // With nothing stored, no name changes nothing.
    EXPECT_EQ(_ui_cursor_set(nullptr, 0), 0);
    EXPECT_EQ(_ui_cursor_set("", 0), 0);
    EXPECT_EQ(_ui_cursor_get_name(), nullptr);
    EXPECT_TRUE(cursor_image_calls().loaded.empty());

    char hand[] = "hand";
    ASSERT_EQ(_ui_cursor_set(hand, 0), 0);
    const char* stored = _ui_cursor_get_name();
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(stored, hand);
    EXPECT_STREQ(stored, "hand");
    // The stored pointer itself: the copy stays, the image keeps its objects.
    ASSERT_EQ(_ui_cursor_set(stored, 0), 0);
    EXPECT_EQ(_ui_cursor_get_name(), stored);
    EXPECT_TRUE(cursor_image_calls().destroyed.empty());
    // An equal text elsewhere releases the image's objects and loads again.
    ASSERT_EQ(_ui_cursor_set(hand, 0), 0);
    EXPECT_EQ(cursor_image_calls().destroyed, std::vector<std::string>{"hand"});
    EXPECT_EQ(cursor_image_calls().loaded, (std::vector<std::string>{"hand", "hand", "hand"}));
    EXPECT_STREQ(_ui_cursor_get_name(), "hand");
    // No name: the objects go and nothing is stored.
    ASSERT_EQ(_ui_cursor_set(nullptr, 0), 0);
    EXPECT_EQ(_ui_cursor_get_name(), nullptr);
    EXPECT_EQ(cursor_image_calls().destroyed.size(), 2u);
}

TEST_F(CursorNameTest, TheRowsOfTheDisplayKinds)
{
    // No graphics: the origin, and the extents keep the caller's defaults.
    ui_point position{7, 7};
    EXPECT_EQ(_ui_cursor_get_pos(&position), 0);
    EXPECT_EQ(position.x, 0);
    EXPECT_EQ(position.y, 0);
    EXPECT_EQ(_ui_cursor_get_pos(nullptr), -1);
    EXPECT_EQ(_ui_cursor_set_pos(5, 5), 0);
    int32_t left = 3, up = 3, right = 3, down = 20;
    _ui_cursor_get_extents(&left, &up, &right, &down);
    EXPECT_EQ(down, 20);
    EXPECT_EQ(left, 3);
    EXPECT_EQ(_ui_cursor_driver(UI_DISPLAY_NONE)->grab(nullptr, 4), 4);
    EXPECT_EQ(_ui_drawn_cursor_supported(), 0);
    // Kinds 1 and 3 refuse.
    for (int32_t kind : {1, 3}) {
        const ui_cursor_driver& row = *_ui_cursor_driver(kind);
        EXPECT_EQ(row.set(nullptr), -1) << kind;
        EXPECT_EQ(row.get_pos(&position), -1) << kind;
        EXPECT_EQ(row.drawn_show(nullptr), -1) << kind;
        EXPECT_EQ(row.drawn_supported(), 0) << kind;
    }
}

// A 1-bit bitmap of width 8 (rows padded to two bytes).
PlatHbitmap cursor_mask(const std::vector<uint8_t>& row_bytes)
{
    std::vector<uint8_t> rows;
    for (uint8_t byte : row_bytes) {
        rows.push_back(byte);
        rows.push_back(0);
    }
    return plat_create_bitmap(8, static_cast<int32_t>(row_bytes.size()), 1, 1, rows.data());
}

TEST_F(CursorNameTest, TheExtentComesFromTheMaskAroundTheHotSpot)
{
    _ui_set_display_kind(UI_DISPLAY_WINDOWS);
    // An 8 x 8 cursor without colour: the AND half shows rows 1 to 5 in
    // columns 1 to 3; the XOR half inverts column 6 of row 7, which shows too.
    std::vector<uint8_t> halves = {0xFF, 0x8F, 0x8F, 0x8F, 0x8F, 0x8F, 0xFF, 0xFF,
                                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02};
    PlatHbitmap mask = cursor_mask(halves);
    PlatIconInfo info{0, 2, 2, mask, nullptr};
    PlatHcursor cursor = plat_create_icon_indirect(&info);
    ASSERT_NE(cursor, nullptr);
    (void)plat_delete_object(mask);
    (void)plat_set_cursor(cursor);
    int32_t left = -1, up = -1, right = -1, down = -1;
    _ui_cursor_get_extents(&left, &up, &right, &down);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(up, 1);
    EXPECT_EQ(right, 5);
    EXPECT_EQ(down, 6);
    // A second cursor has its own extent; the first keeps its own.
    std::vector<uint8_t> small = {0xFF, 0x7F, 0xFF, 0xFF, 0, 0, 0, 0};
    PlatHbitmap small_mask = cursor_mask(small);
    PlatIconInfo small_info{0, 0, 0, small_mask, nullptr};
    PlatHcursor other = plat_create_icon_indirect(&small_info);
    (void)plat_delete_object(small_mask);
    (void)plat_set_cursor(other);
    int32_t other_down = 0, other_right = 0;
    _ui_cursor_get_extents(nullptr, nullptr, &other_right, &other_down);
    EXPECT_EQ(other_right, 1);
    EXPECT_EQ(other_down, 2);
    (void)plat_set_cursor(cursor);
    int32_t again_down = 0;
    _ui_cursor_get_extents(nullptr, nullptr, nullptr, &again_down);
    EXPECT_EQ(again_down, 6);
    (void)plat_destroy_cursor(other);
    (void)plat_destroy_cursor(cursor);
    // Without a cursor whose mask can be read there is no extent.
    (void)plat_set_cursor(nullptr);
    _ui_cursor_get_extents(&left, &up, &right, &down);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 0);
    EXPECT_EQ(down, 0);
}

// ---- The drawn cursor on the X server ----------------------------------------------------

struct DrawnCursorCalls {
    int tutorial = 1;
    std::vector<int32_t> global_actions;
    int (*reset)(intptr_t, intptr_t) = nullptr;
};

DrawnCursorCalls& drawn_cursor_calls()
{
    static DrawnCursorCalls s_calls;
    return s_calls;
}

// The drawing fixture on the X server, under its lock.
struct DrawnCursorBase : DrawingTest {
    bool headless = true;
};

struct DrawnCursorTest : OnXServer<DrawnCursorBase> {
    void SetUp() override
    {
        OnXServer<DrawnCursorBase>::SetUp();
        if (probe == nullptr || HasFatalFailure())
            return;
        _ui_images_start();
        ASSERT_EQ(_uint_create_app_window(), 0);
        drawn_cursor_calls() = {};
        ui_cmd_queries commands{};
        commands.size = sizeof commands;
        commands.trail_tutorial_mode = [] { return drawn_cursor_calls().tutorial; };
        _uicmd_set_queries(&commands);
        ui_loop_queries loop{};
        loop.size = sizeof loop;
        loop.global_add_action = [](int32_t action, int (*function)(intptr_t, intptr_t), intptr_t, intptr_t) {
            drawn_cursor_calls().global_actions.push_back(action);
            drawn_cursor_calls().reset = function;
            return 0;
        };
        _ui_loop_set_queries(&loop);
        _ui_krn_set_trail_playing(1);
        // Two cursor images of opaque red and transparent pixels.
        add_cursor_image(UI_ARROW_CURSOR_IMAGE, 4, 6, 0, [](int32_t x, int32_t) { return x < 2; });
        add_cursor_image("cross", 7, 7, 3 * 7 + 3, [](int32_t x, int32_t y) { return x == 3 || y == 3; });
    }
    void TearDown() override
    {
        if (probe != nullptr) {
            _ui_krn_set_trail_playing(0);
            _uicmd_set_queries(nullptr);
            _ui_loop_set_queries(nullptr);
            _uint_app_window_close();
            (void)_ui_krn_image_destroy_all_sysdep();
            free_image_pixels();
            _ui_img_set_queries(nullptr);
        }
        OnXServer<DrawnCursorBase>::TearDown();
    }
    template <typename Shows>
    static void add_cursor_image(const char* name, int32_t width, int32_t height, int32_t hot_spot, Shows shows)
    {
        std::vector<uint8_t> pixels;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const bool shown = shows(x, y);
                pixels.insert(pixels.end(), {255, 0, 0, static_cast<uint8_t>(shown ? 255 : 0)});
            }
        (void)add_image(name, width, height, 32, pixels, hot_spot);
    }
    ui_point real_pointer()
    {
        ::Window root = 0, child = 0;
        int x = 0, y = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        XQueryPointer(probe, DefaultRootWindow(probe), &root, &child, &x, &y, &wx, &wy, &mask);
        return {x, y};
    }
    int shape_area(PlatHwnd window)
    {
        XSync(probe, False);
        int count = 0, ordering = 0;
        XRectangle* rects =
            XShapeGetRectangles(probe, plat_window_x_window(window), ShapeBounding, &count, &ordering);
        int area = 0;
        for (int i = 0; i < count; ++i)
            area += rects[i].width * rects[i].height;
        if (rects != nullptr)
            XFree(rects);
        return area;
    }
};

TEST_F(DrawnCursorTest, TutorialPlaybackMovesTheDrawnCursorAndNotThePointer)
{
    ASSERT_EQ(_ui_drawn_cursor_supported(), 1);
    XWarpPointer(probe, None, DefaultRootWindow(probe), 0, 0, 0, 0, 300, 400);
    XSync(probe, False);
    const ui_point before = real_pointer();
    ASSERT_EQ(_ui_cursor_set_pos(100, 200), 0);
    EXPECT_EQ(drawn_cursor_calls().global_actions, std::vector<int32_t>{56});
    const ui_point after = real_pointer();
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    ui_point position{};
    ASSERT_EQ(_ui_cursor_get_pos(&position), 0);
    EXPECT_EQ(position.x, 100);
    EXPECT_EQ(position.y, 200);

    // The arrow's window sits with its hot spot (0, 0) on the point and is
    // shaped to its 2 x 6 opaque pixels.
    PlatHwnd window = _uint_drawn_cursor_window();
    ASSERT_NE(window, nullptr);
    PlatRect rect{};
    ASSERT_TRUE(plat_get_window_rect(window, &rect));
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.top, 200);
    EXPECT_EQ(shape_area(window), 2 * 6);
    // A move repaints nothing and places the hot spot.
    ASSERT_EQ(_ui_cursor_set_pos(110, 205), 0);
    ASSERT_TRUE(plat_get_window_rect(window, &rect));
    EXPECT_EQ(rect.left, 110);
    EXPECT_EQ(rect.top, 205);

    // A new image keeps its hot spot (3, 3) on the same screen point.
    ASSERT_EQ(_ui_cursor_set("cross", 0), 0);
    ASSERT_TRUE(plat_get_window_rect(window, &rect));
    EXPECT_EQ(rect.left, 107);
    EXPECT_EQ(rect.top, 202);
    EXPECT_EQ(rect.right - rect.left, 7);
    EXPECT_EQ(shape_area(window), 13);

    // The trail file ends: the real pointer again, the drawn cursor hidden.
    ASSERT_NE(drawn_cursor_calls().reset, nullptr);
    (void)drawn_cursor_calls().reset(0, 0);
    _ui_krn_set_trail_playing(0);
    ASSERT_EQ(_ui_cursor_get_pos(&position), 0);
    EXPECT_EQ(position.x, before.x);
    EXPECT_EQ(position.y, before.y);
    EXPECT_EQ(plat_is_window_visible(window), 0);
}

TEST_F(DrawnCursorTest, OutsideTutorialModeThePointerItselfMoves)
{
    drawn_cursor_calls().tutorial = 0;
    ASSERT_EQ(_ui_cursor_set_pos(150, 160), 0);
    // The warp travels on the layer's own connection: the server may take
    // this one's question first.
    ui_point now = real_pointer();
    for (int tries = 0; tries < 100 && (now.x != 150 || now.y != 160); ++tries) {
        (void)plat_msg_wait_for_multiple_objects_ex(0, nullptr, 20, 0, 0);
        now = real_pointer();
    }
    EXPECT_EQ(now.x, 150);
    EXPECT_EQ(now.y, 160);
    EXPECT_EQ(_uint_drawn_cursor_window(), nullptr);
    EXPECT_TRUE(drawn_cursor_calls().global_actions.empty());
}

} // namespace
