// Watched descriptors in the message waits, and the login manager's sleep
// signal turned into WM_POWERBROADCAST: a private dbus-daemon stands for
// the system bus, a test connection owning the login manager's name for
// the login manager (it answers Inhibit with a pipe), another connection
// for a program that only pretends to be it.
#include <gtest/gtest.h>

#include "platform/display/plat_message.h"
#include "platform/display/plat_power.h"
#include "platform/display/plat_window.h"
#include "tests/support/login_manager_bus.h"
#include "tests/support/plat_message_pump.h"
#include "tests/support/saved_env.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<uintptr_t> s_broadcasts;
int s_watch_calls = 0;

PlatLresult power_recording_proc(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    if (message == PLAT_WM_POWERBROADCAST)
        s_broadcasts.push_back(wparam);
    return plat_def_window_proc_w(hwnd, message, wparam, lparam);
}

PlatHwnd make_power_window()
{
    (void)test_window_class(u"PowerTest", power_recording_proc);
    return plat_create_window_ex_w(0, u"PowerTest", u"", PLAT_WS_POPUP, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr);
}

TEST(MessageWatch, AReadableDescriptorRunsItsFunctionInTheWait)
{
    const SavedEnv display{"DISPLAY"}; // the tests after this one find the display again
    unsetenv("DISPLAY");
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    s_watch_calls = 0;
    const auto read_all = [](void* data) {
        char buffer[16];
        while (read(*static_cast<int*>(data), buffer, sizeof buffer) > 0) {
        }
        ++s_watch_calls;
        plat_post_quit_message(7);
    };
    ASSERT_EQ(plat_watch_descriptor(fds[0], read_all, &fds[0]), 1);
    EXPECT_EQ(plat_watch_descriptor(fds[0], read_all, &fds[0]), 0);
    EXPECT_EQ(plat_watch_descriptor(-1, read_all, nullptr), 0);
    // The outside wait's descriptor turns readable too.
    const int32_t input = plat_queue_input_descriptor();
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(write(fds[1], "x", 1), 1);
    });
    PlatMsg msg;
    // GetMessage sleeps until the pipe has data; the function then runs.
    EXPECT_EQ(plat_get_message_w(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.wparam, 7u);
    EXPECT_EQ(s_watch_calls, 1);
    writer.join();
    ASSERT_EQ(write(fds[1], "y", 1), 1);
    pollfd ready{input, POLLIN, 0};
    EXPECT_EQ(poll(&ready, 1, 1000), 1);
    EXPECT_EQ(plat_peek_message_w(&msg, nullptr, 0, 0, PLAT_PM_REMOVE), 1);
    EXPECT_EQ(s_watch_calls, 2);
    EXPECT_EQ(plat_unwatch_descriptor(fds[0]), 1);
    EXPECT_EQ(plat_unwatch_descriptor(fds[0]), 0);
    ASSERT_EQ(write(fds[1], "z", 1), 1);
    EXPECT_EQ(plat_peek_message_w(&msg, nullptr, 0, 0, PLAT_PM_REMOVE), 0);
    EXPECT_EQ(s_watch_calls, 2);
    plat_queue_input_reset();
    close(fds[0]);
    close(fds[1]);
}

class PowerWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("DISPLAY");
        s_broadcasts.clear();
        daemon = std::make_unique<BusDaemon>();
        if (daemon->address.empty())
            GTEST_SKIP() << "no dbus-daemon to stand for the system bus";
        setenv("DBUS_SYSTEM_BUS_ADDRESS", daemon->address.c_str(), 1);
        window = make_power_window();
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        plat_power_watch_stop();
        if (window)
            plat_destroy_window(window);
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        daemon.reset();
    }
    std::unique_ptr<BusDaemon> daemon;
    PlatHwnd window = nullptr;
    // The tests run headless; the tests after them in the process find the
    // display again.
    SavedEnv m_display{"DISPLAY"};
};

TEST_F(PowerWatchTest, OnlyTheLoginManagersSignalReachesTheWindows)
{
    FakeLoginManager manager(daemon->address, true);
    FakeLoginManager pretender(daemon->address, false);
    ASSERT_NE(manager.bus, nullptr);
    ASSERT_NE(pretender.bus, nullptr);
    ASSERT_EQ(plat_power_watch_start(), 1);
    EXPECT_EQ(plat_power_watch_start(), 1);
    // The delay lock arrives asynchronously.
    ASSERT_TRUE(pump_messages_until([] { return plat_power_holds_inhibitor() == 1; }, 5000));

    pretender.emit(true);
    pump_messages_until([] { return false; }, 300);
    EXPECT_TRUE(s_broadcasts.empty());

    manager.emit(true);
    ASSERT_TRUE(pump_messages_until([] { return !s_broadcasts.empty(); }, 5000));
    EXPECT_EQ(s_broadcasts, std::vector<uintptr_t>{PLAT_PBT_APMSUSPEND});
    // The windows have had it: the machine may sleep.
    EXPECT_EQ(plat_power_holds_inhibitor(), 0);

    manager.emit(false);
    ASSERT_TRUE(pump_messages_until([] { return s_broadcasts.size() == 2; }, 5000));
    EXPECT_EQ(s_broadcasts.back(), PLAT_PBT_APMRESUMEAUTOMATIC);
    EXPECT_TRUE(pump_messages_until([] { return plat_power_holds_inhibitor() == 1; }, 5000));
}

TEST_F(PowerWatchTest, WithoutALoginManagerNothingIsHeldOrSent)
{
    FakeLoginManager pretender(daemon->address, false);
    ASSERT_NE(pretender.bus, nullptr);
    ASSERT_EQ(plat_power_watch_start(), 1);
    pretender.emit(true);
    pump_messages_until([] { return false; }, 300);
    EXPECT_TRUE(s_broadcasts.empty());
    EXPECT_EQ(plat_power_holds_inhibitor(), 0);
}

TEST(PowerWatchWithoutBus, NoSystemBusMeansNoWatch)
{
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket", 1);
    EXPECT_EQ(plat_power_watch_start(), 0);
    EXPECT_EQ(plat_power_holds_inhibitor(), 0);
    plat_power_watch_stop();
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

} // namespace
