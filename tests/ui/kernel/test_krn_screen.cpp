// The display scale, screen fractions, the screen and its virtual forms,
// monitors, the display configuration and component positions.
#include "tests/ui/kernel/settings_fixture.h"

#include "coretools/services/ct_sysinfo.h"
#include "ui/database/queries/loop_queries.h"

namespace {

// Tests how the kernel turns what the platform reports into scales, monitors, a display word and
// component positions. Each test puts lambdas into the slots of row(), or into a whole platform or
// loop query table, then calls the public functions and compares their answers. The lambdas
// capture nothing, so what they share with a test body lives in statics such as this scale or the
// list behind loop_calls(). Where a loop tries several switch values, _ui_settings_reset() comes
// before each set_switch(), because answers once read are kept.
int32_t g_platform_scale = 256;

} // namespace

TEST_F(SettingsTest, TheScaleTableAndItsInverse)
{
    g_platform_scale = 384;
    // The slot reads the global at each call. At 384 it multiplies by 1.5 and drops the fraction:
    // 257 * 384 / 256 is 385.5, giving 385.
    row().dpi_scale = [](int32_t value) { return value * g_platform_scale / 256; };
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_scale_init(-3), -4); // -(1152 >> 8), truncated toward zero
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Using 150% display scaling"), std::string::npos);
    // The function sits in each row because the roundings differ at 384. _ui_scale(1) is 1.5 cut
    // to 1, while _ui_scale_delta(1) gives 2. The inverse goes to the nearest: 16 * 256 / 384 is
    // 10.67, giving 11, and -16 gives -11.
    const struct {
        int32_t (*function)(int32_t);
        int32_t argument;
        int32_t want;
    } cases[] = {
        {_ui_scale, 10, 15},         {_ui_scale, 1, 1},          {_ui_scale, 0, 0},
        {_ui_scale, 256, 384},       {_ui_scale, 257, 385},      {_ui_scale, -1, -1},
        {_ui_scale, 1000, 1500},     {_ui_scale_init, 3, 4},     {_ui_scale_init, -1000, -1500},
        {_ui_scale_inverse, 15, 10}, {_ui_scale_inverse, 16, 11}, {_ui_scale_inverse, 0, 0},
        {_ui_scale_inverse, -15, -10}, {_ui_scale_inverse, -16, -11}, {_ui_scale_delta, 1, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.function(c.argument), c.want) << c.argument;
    // The scale settled by _ui_scale_init can also be read back as an attribute default.
    EXPECT_EQ(_ui_get_attr_default(UI_DEFAULT_DISPLAY_SCALE), 384);
}

TEST_F(SettingsTest, TheScalingSwitchOnlyRaisesTheScale)
{
    row().dpi_scale = [](int32_t value) { return value * g_platform_scale / 256; };
    // The switch is a percentage of 256, and the larger of it and the platform's scale wins. "125"
    // gives 320 over 256, but "90" would give 230 and so leaves 288. Empty or non-numeric text
    // leaves the platform's scale, and the percent sign after 200 does no harm: 512 beats 384.
    const struct {
        const char* value;
        int32_t platform;
        int32_t want;
    } cases[] = {
        {"150", 256, 384}, {"125", 256, 320}, {"100", 288, 288}, {"90", 288, 288},
        {"", 288, 288},    {"x", 256, 256},   {"200%", 384, 512},
    };
    for (const auto& c : cases) {
        // The reset has to come first: without it the scale settled by the previous row would
        // answer for this one.
        _ui_settings_reset();
        set_switch("UI_DISPLAY_SCALING", c.value);
        g_platform_scale = c.platform;
        EXPECT_EQ(_ui_scale(256), c.want) << c.value;
    }
    // No dpi slot: the scale is 256.
    _ui_settings_reset();
    (void)plat_env_unset("UI_DISPLAY_SCALING");
    row().dpi_scale = nullptr;
    EXPECT_EQ(_ui_scale(100), 100);
}

namespace {

// Two monitors side by side; the work areas leave 40 pixels at the bottom.
int32_t two_monitors(ui_rect* work_area, ui_rect* monitors, ui_rect* work_areas)
{
    // The second monitor starts at x 1000, where the first ends, and is smaller, so points below y
    // 600 on its side belong to neither. Tests below rely on both facts.
    const ui_rect whole[2] = {{0, 0, 1000, 800}, {1000, 0, 800, 600}};
    if (work_area != nullptr)
        *work_area = {0, 0, 1000, 760};
    for (int i = 0; i < 2; ++i) {
        // Each output may be null on its own; the count is returned whichever of them are asked
        // for.
        if (monitors != nullptr)
            monitors[i] = whole[i];
        if (work_areas != nullptr)
            work_areas[i] = {whole[i].x, whole[i].y, whole[i].width, whole[i].height - 40};
    }
    return 2;
}

// A function-local static lets the captureless slots below append to the list. It outlives a
// single test, which is why record_loop_calls() empties it before installing the slots.
std::vector<std::string>& loop_calls()
{
    static std::vector<std::string> calls;
    return calls;
}

// Records the public calls that make the virtual screen windows.
void record_loop_calls()
{
    loop_calls().clear();
    ui_loop_queries loop{};
    loop.size = sizeof loop;
    loop.global_do_operation = [](int32_t operation, const int64_t* arguments) {
        std::string call = "global " + std::to_string(operation) + " " +
                           reinterpret_cast<const char*>(static_cast<intptr_t>(arguments[0]));
        // After the name in arguments[0] come pairs of attribute and value, ended by a zero
        // attribute. Stepping by two tests just the attribute places, so a value of zero does not
        // end the walk.
        for (const int64_t* a = arguments + 1; *a != 0; a += 2) {
            // Only these four attributes enter the record, so the expected strings do not depend
            // on whatever else is passed.
            if (*a == 70 || *a == 71 || *a == 16 || *a == 434)
                call += " " + std::to_string(*a) + "=" + std::to_string(a[1]);
        }
        loop_calls().push_back(call);
        return 0;
    };
    // Here two strings precede the pairs, and they are recorded in swapped order, arguments[1]
    // before arguments[0].
    loop.do_operation = [](const char* device, const char*, int32_t operation, const int64_t* arguments) {
        std::string call = std::string("operation ") + device + " " + std::to_string(operation) + " " +
                           reinterpret_cast<const char*>(static_cast<intptr_t>(arguments[1])) + " " +
                           reinterpret_cast<const char*>(static_cast<intptr_t>(arguments[0]));
        for (const int64_t* a = arguments + 2; *a != 0; a += 2) {
            if (*a != 2)
                continue;
            call += " ";
            // The value of attribute 2 is a UTF-16 string. Casting each unit to char keeps it
            // intact just for plain ASCII, which is enough for a text like 800x600.
            for (const char16_t* c = reinterpret_cast<const char16_t*>(static_cast<intptr_t>(a[1])); *c != u'\0'; ++c)
                call += static_cast<char>(*c);
        }
        loop_calls().push_back(call);
        return 0;
    };
    loop.manage_device = [](const char* device) {
        loop_calls().push_back(std::string("manage ") + device);
        return 0;
    };
    _ui_loop_set_queries(&loop);
}

} // namespace

TEST_F(SettingsTest, ScreenFractions)
{
    int32_t x = -1;
    int32_t y = -1;
    const double fx = 33.0;
    const double fy = 112.0;
    _ui_fraction_to_pixels(&x, &y, &fx, &fy);
    EXPECT_EQ(x, 1000);
    EXPECT_EQ(y, 3375);
    // Both outputs go back to -1 so that the next two calls show which of them is written.
    x = y = -1;
    _ui_fraction_to_pixels(&x, nullptr, &fx, &fy);
    // An output without a source is left alone: fy is null here, so y keeps its -1. The call
    // before it passes a null output instead, and still sets x.
    _ui_fraction_to_pixels(nullptr, &y, &fx, nullptr);
    EXPECT_EQ(x, 1000);
    EXPECT_EQ(y, -1);
    double back_x = 0;
    double back_y = -5;
    const int32_t px = 1000;
    // The way back gives 33.0 again from 1000 pixels. With no vertical source, back_y keeps the -5
    // it was given.
    _ui_fraction_from_pixels(&px, nullptr, &back_x, &back_y);
    EXPECT_DOUBLE_EQ(back_x, 33.0);
    EXPECT_EQ(back_y, -5);
}

TEST_F(SettingsTest, AVirtualScreenIsOneMonitorOfItsSizeAndAWindow)
{
    // The recorder has to be in place before the first size is asked for, since that is when the
    // window may be made.
    record_loop_calls();
    row().monitors = two_monitors;
    set_switch("UI_VIRTUAL_SCREEN", "800x600");
    int32_t width = 0;
    int32_t height = 0;
    EXPECT_EQ(_ui_get_screen_size(&width, &height), 0);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    ui_rect rectangles[UI_MONITOR_LIMIT] = {};
    ui_rect work_areas[UI_MONITOR_LIMIT] = {};
    int32_t scales[UI_MONITOR_LIMIT] = {};
    EXPECT_EQ(_ui_get_monitors(rectangles, work_areas, scales), 1);
    EXPECT_EQ(rectangles[0].width, 1000); // the platform's first monitor
    EXPECT_EQ(scales[0], 100);
    // Both the size and the monitors were asked for above, yet one set of three calls is recorded:
    // the window is made once for a setting that has been read.
    EXPECT_EQ(loop_calls(), (std::vector<std::string>{
                                "global 6045 Virtual Screen 16=4 70=800 71=600 434=1",
                                "operation Virtual Screen 2053 Label 0 800x600",
                                "manage Virtual Screen",
                            }));

    // The other forms of the size; anything else sets none.
    const struct {
        const char* value;
        int32_t width, height;
    } cases[] = {{"640,480", 640, 480}, {"320 200", 320, 200}, {"big", 0, 0}, {"-5x10", -5, 10}};
    for (const auto& c : cases) {
        _ui_settings_reset();
        set_switch("UI_VIRTUAL_SCREEN", c.value);
        // Success needs both numbers above zero. The outputs are written either way: "-5x10"
        // returns 0 but yields -5 and 10, and "big" overwrites the previous row's 320 and 200 with
        // zeros.
        EXPECT_EQ(_ui_get_virtual_screen_size(&width, &height), c.width > 0 && c.height > 0 ? 1 : 0) << c.value;
        EXPECT_EQ(width, c.width) << c.value;
        EXPECT_EQ(height, c.height) << c.value;
    }
    // Three calls from the first window plus three each for "640,480" and "320 200" make nine. The
    // two rows without a usable size add none, and each reset lets a window be made anew.
    EXPECT_EQ(loop_calls().size(), 9u); // two more windows
}

TEST_F(SettingsTest, AVirtualScreenRectangleClipsEveryMonitor)
{
    row().monitors = two_monitors;
    // Four spellings of one rectangle, with and without parentheses and with commas, spaces or an
    // x as separators, which must all parse alike.
    const char* forms[] = {"(0,0) 1024x768", "0,0 1024x768", "0,0,1024,768", "0 0 1024 768"};
    for (const char* form : forms) {
        _ui_settings_reset();
        set_switch("UI_VIRTUAL_SCREEN_RECT", form);
        ui_rect rectangles[UI_MONITOR_LIMIT] = {};
        ui_rect work_areas[UI_MONITOR_LIMIT] = {};
        ASSERT_EQ(_ui_get_monitors(rectangles, work_areas, nullptr), 2) << form;
        EXPECT_EQ(rectangles[0].width, 1000) << form;
        // Clipping cuts the first monitor from 800 to 768 high. The second begins at 1000 and the
        // rectangle ends at 1024, so 24 of its 800 columns remain, while its height of 600 already
        // fits. The first work area, 760 high, also fits and stays as it was.
        EXPECT_EQ(rectangles[0].height, 768) << form;
        EXPECT_EQ(rectangles[1].x, 1000) << form;
        EXPECT_EQ(rectangles[1].width, 24) << form;
        EXPECT_EQ(rectangles[1].height, 600) << form;
        EXPECT_EQ(work_areas[0].height, 760) << form;
    }
}

TEST_F(SettingsTest, TheMonitorSelectionKeepsTheNumberedMonitors)
{
    row().monitors = two_monitors;
    // Numbers count from 1, and kept monitors move up, so with "2" the second one is rectangles[0]
    // at x 1000. The order in the list does not matter: "2,1" still starts at x 0. Text without a
    // leading number selects nothing and keeps both, but "7" is a valid choice that matches none.
    // Reading stops at "zz", so the 2 after it is lost.
    const struct {
        const char* value;
        int32_t count;
        int32_t first_x;
        const char* ignored; // the reports, in order
    } cases[] = {
        {"2", 1, 1000, "Ignoring monitor 1|"},
        {"7", 0, 0, "Ignoring monitor 1|Ignoring monitor 2|"},
        {"2,1", 2, 0, ""},
        {"x", 2, 0, ""},
        {"1,zz,2", 1, 0, "Ignoring monitor 2|"},
    };
    for (const auto& c : cases) {
        _ui_settings_reset();
        set_switch("UI_MONITORS", c.value);
        ui_rect rectangles[UI_MONITOR_LIMIT] = {};
        testing::internal::CaptureStderr();
        EXPECT_EQ(_ui_get_monitors(rectangles, nullptr, nullptr), c.count) << c.value;
        // The second call runs under the same capture, so a report repeated on each call would
        // show up twice in the text compared below.
        EXPECT_EQ(_ui_get_monitors(rectangles, nullptr, nullptr), c.count) << c.value;
        std::string reports;
        const std::string printed = testing::internal::GetCapturedStderr();
        // Each report is cut from its first word to the end of its line and closed with a bar, so
        // one string checks both the number of reports and their order.
        for (size_t at = printed.find("Ignoring monitor"); at != std::string::npos;
             at = printed.find("Ignoring monitor", at + 1))
            reports += printed.substr(at, printed.find('\n', at) - at) + "|";
        EXPECT_EQ(reports, c.ignored) << c.value;
        if (c.count > 0) {
            EXPECT_EQ(rectangles[0].x, c.first_x) << c.value;
        }
    }
}

TEST_F(SettingsTest, MonitorsOfComponentsAndPoints)
{
    row().monitors = two_monitors;
    ui_rect rectangle = {};
    ui_rect work = {};
    ui_rect usable = {};
    int32_t scale = 0;
    // Monitors are indexed from 0 here. Below zero, at the limit of 32, and at 2 with two monitors
    // present, the answer is -1.
    EXPECT_EQ(_ui_get_monitor(32, &rectangle, &work, &usable, &scale), -1);
    EXPECT_EQ(_ui_get_monitor(-1, &rectangle, &work, &usable, &scale), -1);
    EXPECT_EQ(_ui_get_monitor(2, &rectangle, &work, &usable, &scale), -1);
    EXPECT_EQ(_ui_get_monitor(1, &rectangle, &work, &usable, &scale), 0);
    EXPECT_EQ(rectangle.x, 1000);
    EXPECT_EQ(usable.height, 560); // the work area without a full-screen dialog
    EXPECT_EQ(scale, 100);

    // A dialog straddling both monitors equally belongs to the first.
    const db_handle dialog = make_dialog("straddle");
    // At x 900 and 200 wide the dialog covers 100 columns of each monitor, and the tie goes to the
    // lower index. Moved to 901 it covers 99 and 101, and the second monitor wins.
    add_value(dialog, 21, 900);
    add_value(dialog, 22, 100);
    add_value(dialog, 70, 200);
    add_value(dialog, 71, 100);
    EXPECT_EQ(_ui_monitor_of_component(dialog, nullptr, &rectangle, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(_ui_attr_modify_int(dialog, 21, 901), 0);
    EXPECT_EQ(_ui_monitor_of_component(dialog, nullptr, &rectangle, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(rectangle.x, 1000);
    // Unplaced: no monitor, monitor 0's data.
    ASSERT_EQ(_ui_attr_modify_int(dialog, 21, -32768), 0);
    ASSERT_EQ(_ui_attr_modify_int(dialog, 22, 5), 0);
    EXPECT_EQ(_ui_monitor_of_component(dialog, nullptr, &rectangle, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(rectangle.x, 0);

    // Left and top edges belong to a monitor, right and bottom ones do not: x 1000 is already the
    // second, and 999,799 is the last pixel of the first. The point 1500,700 lies below the second
    // monitor's 600 rows, so it has none.
    const struct {
        int32_t x, y, want;
    } points[] = {{10, 10, 0}, {1000, 0, 1}, {999, 799, 0}, {1500, 700, -1}, {-1, 0, -1}};
    for (const auto& p : points)
        EXPECT_EQ(_ui_monitor_of_point(p.x, p.y, nullptr, nullptr, nullptr, nullptr), p.want) << p.x << "," << p.y;
}

TEST_F(SettingsTest, TheDisplayConfigurationWord)
{
    testing::internal::CaptureStderr();
    const int32_t word = _ui_get_display_config();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(word & UI_DISPLAY_CODE_MASK, 1);
    EXPECT_EQ(word & UI_DISPLAY_TOUCH, 0);
    // The virtual bit depends on the machine running the test, so the expectation follows what the
    // processor reports.
    if (cpu_has_hypervisor()) {
        EXPECT_EQ(word & UI_DISPLAY_VIRTUAL, UI_DISPLAY_VIRTUAL);
        EXPECT_NE(printed.find("Using virtual display <"), std::string::npos) << printed;
    } else {
        EXPECT_EQ(word & UI_DISPLAY_VIRTUAL, 0);
    }
    EXPECT_EQ(_ui_touch_padding(10), 10);

    // The kind in the platform's word is mapped to a code: 17 becomes 2, 18 becomes 1, 25 becomes
    // 10, 7 becomes 5, and 99 becomes 0. The added bits 0x400 and 0x100 do not disturb that, as 17
    // gives 2 with or without 0x400. For the touch switch "t" and "T" count as on, "False" and "x"
    // as off.
    const struct {
        int32_t platform;
        const char* touch;
        int32_t code;
        int32_t touch_bit;
    } cases[] = {
        {17, "t", 2, UI_DISPLAY_TOUCH},       {18 | 0x400, nullptr, 1, 0}, {17 | 0x400, "False", 2, 0},
        {25 | 0x100, "T", 10, UI_DISPLAY_TOUCH}, {99, nullptr, 0, 0},       {7, "x", 5, 0},
    };
    static int32_t platform_word;
    row().display_config = [] { return platform_word; };
    for (const auto& c : cases) {
        _ui_settings_reset();
        (void)plat_env_unset("UI_ADAPTIVE_TOUCH");
        if (c.touch != nullptr)
            set_switch("UI_ADAPTIVE_TOUCH", c.touch);
        platform_word = c.platform;
        const int32_t got = _ui_get_display_config();
        EXPECT_EQ(got & UI_DISPLAY_CODE_MASK, c.code) << c.platform;
        EXPECT_EQ(got & UI_DISPLAY_TOUCH, c.touch_bit) << c.platform;
        EXPECT_EQ(got & UI_DISPLAY_REMOTE, c.platform & UI_DISPLAY_REMOTE) << c.platform;
        // Touch widens a padding of 10 to 14, but a padding of 0 stays 0.
        EXPECT_EQ(_ui_touch_padding(10), c.touch_bit != 0 ? 14 : 10) << c.platform;
        EXPECT_EQ(_ui_touch_padding(0), 0);
    }
    // A display the platform cannot tell about (-1) pads nothing: its
    // unknown word is no touch bit.
    _ui_settings_reset();
    // In two's complement -1 has all bits set, so masking it with UI_DISPLAY_TOUCH would find the
    // touch bit. The word has to be compared with -1 before its bits are read.
    platform_word = -1;
    EXPECT_EQ(_ui_get_display_config(), -1);
    EXPECT_EQ(_ui_touch_padding(10), 10);
}

TEST_F(SettingsTest, ViewOperationRows)
{
    const db_handle dialog = make_dialog("views");
    const db_handle unrealized = make_component(dialog, "plain", KRN_CLASS_LABEL);
    // Starting from 9 shows that the zeros expected below are written even though the call returns
    // 0.
    int32_t x = 9;
    int32_t y = 9;
    _ui_set_sysdep_row(UI_SYSDEP_ROW_NONE);
    EXPECT_EQ(_ui_component_screen_position(unrealized, &x, &y), 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(_ui_component_under_pointer(0), DB_HANDLE_ERROR);
    const ui_view_ops_table* none = _ui_view_ops(0);
    int32_t tx = 0;
    int32_t ty = 0;
    // This row reports success and yields an x of 1 without looking at the null views. The rows
    // tried next return 0 from translate and -1 from the other slots, and a row number of 5 has no
    // table.
    EXPECT_EQ(none->translate(nullptr, nullptr, &tx, &ty), 1);
    EXPECT_EQ(tx, 1);
    EXPECT_EQ(none->redraw_view(nullptr, nullptr, 0), 0);
    for (int32_t row_number : {1, 2, 3}) {
        const ui_view_ops_table* failing = _ui_view_ops(row_number);
        EXPECT_EQ(failing->redraw_view(nullptr, nullptr, 0), -1);
        EXPECT_EQ(failing->reparent_view(nullptr, nullptr), -1);
        EXPECT_EQ(failing->translate(nullptr, nullptr, &tx, &ty), 0);
        db_handle found = dialog;
        EXPECT_EQ(failing->component_under_pointer(&found), -1);
    }
    EXPECT_EQ(_ui_view_ops(5), nullptr);
    EXPECT_EQ(_ui_component_offset_in_device(unrealized, dialog, nullptr, &x, &y), 0);
}

TEST_F(SettingsTest, TheNativeRowAsksThePlatformForViews)
{
    // The three elements stand for a chain: views[0] is the button's view, views[1] its parent,
    // and views[2] the window around them. Just their addresses matter.
    static int views[3];
    ui_plat_queries platform{};
    platform.size = sizeof platform;
    // The new table replaces the fixture's, so it has to hand out row() itself for the settings to
    // stay reachable.
    platform.system_settings = [](int32_t) -> const ui_system_settings_table* { return &row(); };
    platform.view_get_parent = [](void* view) -> void* { return view == &views[0] ? &views[1] : nullptr; };
    platform.view_get_window = [](void* view) -> void* { return view == &views[1] ? &views[2] : nullptr; };
    platform.view_translate_coords = [](void* target, void* source, int32_t* x, int32_t* y) {
        if (target == &views[1] && source == &views[0]) {
            *x += 10;
            *y += 20;
        }
        return 0;
    };
    platform.window_translate_coords = [](void* target, void* source, int32_t* x, int32_t* y) {
        // A null target or source means the screen. From window to screen adds 300 and 400; from
        // screen to window subtracts them.
        const int sign = target == nullptr && source == &views[2] ? 1 : target == &views[2] && source == nullptr ? -1 : 0;
        *x += sign * 300;
        *y += sign * 400;
        return 0;
    };
    platform.cursor_get_pos = [](ui_point* position) {
        *position = {350, 450};
        return 0;
    };
    platform.window_from_point = [](const ui_point*) -> void* { return &views[2]; };
    platform.window_root_view = [](void*) -> void* { return &views[1]; };
    platform.view_hit_test = [](void* root, const ui_point* position) -> void* {
        return root == &views[1] && position->x == 50 && position->y == 50 ? &views[0] : nullptr;
    };
    // The table is installed before the button exists, so the slot reads this static at call time
    // and finds the handle assigned further down.
    static db_handle owner;
    platform.view_owner = [](void* view) { return view == &views[0] ? owner : DB_HANDLE_ERROR; };
    _ui_plat_set_queries(&platform);

    const db_handle dialog = make_dialog("native");
    owner = make_component(dialog, "button", KRN_CLASS_PUSH_BUTTON);
    // The first pointer of the parts record is taken as the component's view, which ties the
    // button to views[0].
    static void* parts[2] = {&views[0], nullptr};
    add_pointer(owner, UI_ATTR_CLASS_PARTS, parts);
    _ui_set_sysdep_row(UI_SYSDEP_ROW_NATIVE);
    int32_t x = 0;
    int32_t y = 0;
    EXPECT_EQ(_ui_component_screen_position(owner, &x, &y), 1);
    // The offsets add up along the chain: 10 to the parent plus 300 to the screen is 310, and 20
    // plus 400 is 420.
    EXPECT_EQ(x, 310);
    EXPECT_EQ(y, 420);
    // The reverse path: the cursor at 350,450 finds the window, becomes 50,50 inside it, and the
    // hit test from the root view returns views[0], whose owner is the button.
    EXPECT_EQ(_ui_component_under_pointer(0), owner);
    _ui_set_sysdep_row(UI_SYSDEP_ROW_NONE);
    EXPECT_EQ(_ui_component_screen_position(owner, &x, &y), 1);
    // With the other row selected the platform is not consulted, and x is the 1 that this row's
    // translate yields.
    EXPECT_EQ(x, 1);
}

TEST_F(SettingsTest, AtMostThirtyTwoMonitorsAreListed)
{
    // The platform fills as many monitors as it counts.
    row().monitors = [](ui_rect* work_area, ui_rect* monitors, ui_rect* work_areas) {
        if (work_area != nullptr)
            *work_area = {0, 0, 100, 90};
        // All 40 entries are written with no regard to the size of the caller's array. Anything
        // that calls this slot therefore needs room for more than UI_MONITOR_LIMIT entries and has
        // to cut the list afterwards.
        for (int32_t i = 0; i < 40; ++i) {
            if (monitors != nullptr)
                monitors[i] = {i * 100, 0, 100, 100};
            if (work_areas != nullptr)
                work_areas[i] = {i * 100, 0, 100, 90};
        }
        return int32_t{40};
    };
    ui_rect rectangles[UI_MONITOR_LIMIT] = {};
    int32_t scales[UI_MONITOR_LIMIT] = {};
    EXPECT_EQ(_ui_get_monitors(rectangles, nullptr, scales), UI_MONITOR_LIMIT);
    EXPECT_EQ(rectangles[31].x, 3100);
    EXPECT_EQ(scales[31], 100);
    ui_rect usable = {};
    EXPECT_EQ(_ui_get_monitor(31, nullptr, nullptr, &usable, nullptr), 0);
    EXPECT_EQ(usable.height, 90);
    EXPECT_EQ(_ui_get_monitor(32, nullptr, nullptr, &usable, nullptr), -1);
    // Monitor 31 spans x 3100 to 3199. The point 3250 lies on the platform's monitor 32, which was
    // cut from the list, so no monitor is found.
    EXPECT_EQ(_ui_monitor_of_point(3150, 50, nullptr, nullptr, nullptr, nullptr), 31);
    EXPECT_EQ(_ui_monitor_of_point(3250, 50, nullptr, nullptr, nullptr, nullptr), -1);
}
