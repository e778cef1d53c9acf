// Watched descriptors in the message waits, and the login manager's sleep
// signal turned into WM_POWERBROADCAST: a private dbus-daemon stands for
// the system bus, a test connection owning the login manager's name for
// the login manager (it answers Inhibit with a pipe), another connection
// for a program that only pretends to be it.
#include <gtest/gtest.h>

#include "platform/display/plat_message.h"
#include "platform/display/plat_power.h"
#include "platform/display/plat_window.h"
#include "tests/support/plat_message_pump.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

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

// A private bus daemon; its address, or "" when it could not start.
struct BusDaemon {
    pid_t pid = -1;
    std::string address;

    BusDaemon()
    {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // Its complaints about limits it may not raise are of no interest.
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1", "--address=unix:dir=/tmp",
                              nullptr};
        if (posix_spawnp(&pid, "dbus-daemon", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        char buffer[512];
        ssize_t got = 0;
        pollfd ready{out[0], POLLIN, 0};
        while (pid > 0 && poll(&ready, 1, 5000) == 1) {
            const ssize_t n = read(out[0], buffer + got, sizeof buffer - 1 - size_t(got));
            if (n <= 0)
                break;
            got += n;
            if (std::string(buffer, size_t(got)).find('\n') != std::string::npos)
                break;
        }
        close(out[0]);
        address.assign(buffer, size_t(got));
        while (!address.empty() && (address.back() == '\n' || address.back() == '\r'))
            address.pop_back();
    }
    ~BusDaemon()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

sd_bus* connect_to(const std::string& address)
{
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0)
        return nullptr;
    if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0) {
        sd_bus_unref(bus);
        return nullptr;
    }
    return bus;
}

int answer_inhibit(sd_bus_message* call, void*, sd_bus_error*)
{
    int lock[2];
    if (pipe2(lock, O_CLOEXEC) != 0)
        return -errno;
    const int result = sd_bus_reply_method_return(call, "h", lock[0]);
    close(lock[0]);
    close(lock[1]);
    return result;
}

const sd_bus_vtable kManagerTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Inhibit", "ssss", "h", answer_inhibit, 0),
    SD_BUS_SIGNAL("PrepareForSleep", "b", 0),
    SD_BUS_VTABLE_END,
};

// A connection serving on its own thread; emit() asks it to send
// PrepareForSleep (the connection is only touched by that thread).
struct FakeLoginManager {
    sd_bus* bus = nullptr;
    std::atomic<int> request{0}; // 1 true, 2 false, then 0 once sent
    std::atomic<bool> stop{false};
    std::thread thread;

    FakeLoginManager(const std::string& address, bool owner)
    {
        bus = connect_to(address);
        if (!bus)
            return;
        if (owner && (sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                               kManagerTable, nullptr) < 0 ||
                      sd_bus_request_name(bus, "org.freedesktop.login1", 0) < 0)) {
            bus = sd_bus_flush_close_unref(bus);
            return;
        }
        thread = std::thread([this] {
            while (!stop) {
                const int asked = request.load();
                if (asked != 0) {
                    (void)sd_bus_emit_signal(bus, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                             "PrepareForSleep", "b", asked == 1 ? 1 : 0);
                    (void)sd_bus_flush(bus);
                    request = 0;
                }
                while (sd_bus_process(bus, nullptr) > 0) {
                }
                (void)sd_bus_wait(bus, 10000);
            }
        });
    }
    ~FakeLoginManager()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
        if (bus)
            sd_bus_flush_close_unref(bus);
    }
    void emit(bool starting)
    {
        request = starting ? 1 : 2;
        while (request != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
};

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
