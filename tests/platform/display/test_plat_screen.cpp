// Screens without a display: the default monitor, metrics and parameters,
// the registry's overrides, and the services X11 has no counterpart for.
#include "platform/plat_registry.h"

#include "platform/display/plat_input.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_screen.h"
#include "platform/display/plat_window.h"
#include "platform/plat_lasterror.h"
#include "tests/support/saved_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Checks, with DISPLAY removed, the answers the platform layer gives when it has no X server to
// ask. The fixture sets up that headless state before each test body. One test reads the built-in
// values and probes how bad sizes, handles and actions are refused, another writes a registry
// value and reads it back through the metrics, and the last calls services on a real window and
// checks their fixed answers. Where a test checks the last error, it reads it straight after the
// call that failed, before another call can replace it.
class ScreenTest : public ::testing::Test {
protected:
    // The member m_display is constructed before SetUp runs, so it sees DISPLAY before this line
    // removes it.
    void SetUp() override { unsetenv("DISPLAY"); }
    // The tests run headless; the tests after them in the process find the
    // display again.
    SavedEnv m_display{"DISPLAY"};
};

TEST_F(ScreenTest, HeadlessMonitorMetricsAndParameters)
{
    EXPECT_EQ(plat_get_system_metrics(PLAT_SM_CXSCREEN), 1280);
    EXPECT_EQ(plat_get_system_metrics(PLAT_SM_CMONITORS), 1);
    // This point lies outside the only monitor, which is 1280 wide, so the two flags must give
    // different answers: null for one, that monitor for the other.
    PlatPoint far{5000, 5000};
    EXPECT_EQ(plat_monitor_from_point(far, PLAT_MONITOR_DEFAULTTONULL), nullptr);
    PlatHmonitor nearest = plat_monitor_from_point(far, PLAT_MONITOR_DEFAULTTONEAREST);
    ASSERT_NE(nearest, nullptr);
    PlatMonitorInfoExW info{};
    // The caller states the structure's size before the call; the size 3 given below fits no form
    // of the structure and is refused.
    info.size = sizeof info;
    ASSERT_TRUE(plat_get_monitor_info_w(nearest, &info));
    EXPECT_EQ(info.flags, PLAT_MONITORINFOF_PRIMARY);
    EXPECT_EQ(std::u16string(info.device), u"\\\\.\\DISPLAY1");
    PlatMonitorInfo bad{};
    bad.size = 3;
    EXPECT_FALSE(plat_get_monitor_info_w(nearest, &bad));
    // The size in info is still valid here, so the made-up handle is what gets refused.
    EXPECT_FALSE(plat_get_monitor_info_w(reinterpret_cast<PlatHmonitor>(uintptr_t{9}), &info));

    struct Case {
        uint32_t action;
        uint32_t want;
    };
    const Case cases[] = {
        {PLAT_SPI_GETWHEELSCROLLLINES, 3}, {PLAT_SPI_GETMENUSHOWDELAY, 400}, {PLAT_SPI_GETMOUSEHOVERTIME, 400},
        {PLAT_SPI_GETMENUDROPALIGNMENT, 0}, {PLAT_SPI_GETMOUSEVANISH, 1}, {PLAT_SPI_GETMOUSEWHEELROUTING, 2},
        {PLAT_SPI_GETKEYBOARDCUES, 0}, {PLAT_SPI_GETDROPSHADOW, 1},
    };
    for (const Case& c : cases) {
        // No row wants 0xDEAD, so a call that reports success without writing the value fails the
        // comparison, even in the rows that want 0.
        uint32_t value = 0xDEAD;
        ASSERT_TRUE(plat_system_parameters_info_w(c.action, 0, &value, 0)) << c.action;
        EXPECT_EQ(value, c.want) << c.action;
    }
    EXPECT_FALSE(plat_system_parameters_info_w(PLAT_SPI_GETWHEELSCROLLLINES, 0, nullptr, 0));
    EXPECT_FALSE(plat_system_parameters_info_w(0x7777, 0, nullptr, 0));
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_PARAMETER);
    PlatHighContrastW contrast{sizeof contrast, 0, nullptr};
    ASSERT_TRUE(plat_system_parameters_info_w(PLAT_SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0));
    EXPECT_EQ(contrast.flags & PLAT_HCF_HIGHCONTRASTON, 0u);
    PlatNonClientMetricsW metrics{};
    metrics.size = sizeof metrics;
    ASSERT_TRUE(plat_system_parameters_info_w(PLAT_SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    // 9 points are 9 * 96 / 72 = 12 pixels; a negative lfHeight asks for character height rather
    // than cell height.
    EXPECT_EQ(metrics.caption_font.lfHeight, -12) << "9 points at 96 dpi";
    EXPECT_EQ(std::u16string(metrics.status_font.lfFaceName), u"Segoe UI");
    EXPECT_EQ(metrics.padded_border_width, 4);
    PlatNonClientMetricsW older{};
    // Leaving out the final int32_t gives the shorter form. The 77 is a marker: a write past the
    // stated size would replace it with the 4 seen above.
    older.size = sizeof older - sizeof(int32_t);
    older.padded_border_width = 77;
    ASSERT_TRUE(plat_system_parameters_info_w(PLAT_SPI_GETNONCLIENTMETRICS, older.size, &older, 0));
    EXPECT_EQ(older.padded_border_width, 77) << "the older form ends before the last field";
    metrics.size = 12;
    EXPECT_FALSE(plat_system_parameters_info_w(PLAT_SPI_GETNONCLIENTMETRICS, 12, &metrics, 0));
    EXPECT_EQ(plat_get_sys_color(5), plat_rgb(255, 255, 255));  // COLOR_WINDOW
    EXPECT_EQ(plat_get_sys_color(99), 0u);
}

TEST_F(ScreenTest, RegistryOverridesTheDefaults)
{
    // The process id in the name keeps test processes running at the same time out of each other's
    // directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("plat_screen_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // This has to come before the key is created, so that the value is written under the temporary
    // directory.
    setenv("KVX_REGISTRY_DIR", dir.c_str(), 1);
    PlatHKey key = nullptr;
    ASSERT_EQ(plat_reg_create_key_ex_w(PLAT_HKEY_CURRENT_USER, u"Control Panel\\Mouse", 0, nullptr, 0, PLAT_KEY_WRITE,
                                       nullptr, &key, nullptr),
              0);
    const char16_t width[] = u"9";
    // The size is in bytes and includes the terminator: u"9" is two char16_t, so 4 bytes. The text
    // is later read back as the number 9.
    ASSERT_EQ(plat_reg_set_value_ex_w(key, u"DoubleClickWidth", 0, PLAT_REG_SZ, reinterpret_cast<const uint8_t*>(width),
                                      sizeof width),
              0);
    plat_reg_close_key(key);
    EXPECT_EQ(plat_get_system_metrics(PLAT_SM_CXDOUBLECLK), 9);
    EXPECT_EQ(plat_get_system_metrics(PLAT_SM_CYDOUBLECLK), 4) << "a missing value keeps its default";
    std::filesystem::remove_all(dir);
}

TEST_F(ScreenTest, ServicesWithoutCounterpartAnswerTheWindowsFailure)
{
    PlatWndClassW wc{};
    wc.wnd_proc = plat_def_window_proc_w;
    wc.class_name = u"Services";
    ASSERT_NE(plat_register_class_w(&wc), 0);
    PlatHwnd hwnd = plat_create_window_ex_w(0, u"Services", nullptr, PLAT_WS_POPUP, 0, 0, 10, 10, nullptr, 0, nullptr,
                                            nullptr);
    ASSERT_NE(hwnd, nullptr);
    // A lambda without captures converts to a plain function pointer, so the hook is refused
    // although its procedure is valid.
    const PlatHookProc keyboard = [](int32_t, PlatWparam, PlatLparam) -> PlatLresult { return 0; };
    EXPECT_EQ(plat_set_windows_hook_ex_w(2 /* WH_KEYBOARD */, keyboard, nullptr, 0), nullptr);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_CALL_NOT_IMPLEMENTED);
    EXPECT_EQ(plat_attach_thread_input(1, 2, 1), 0);
    // Unlike the hook and the input attachment above, this request reports success.
    EXPECT_EQ(plat_change_window_message_filter_ex(hwnd, PLAT_WM_USER, 1, nullptr), 1);
    EXPECT_EQ(plat_get_gui_resources(nullptr, 1), 1u);
    PlatHimc context = plat_imm_get_context(hwnd);
    EXPECT_EQ(context, nullptr) << "no input method without a display";
    EXPECT_EQ(plat_post_message_w(plat_get_desktop_window(), PLAT_WM_USER, 0, 0), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_ACCESS_DENIED);
}

} // namespace
