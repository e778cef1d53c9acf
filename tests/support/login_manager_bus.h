// A private bus daemon standing for the system bus, and a connection
// standing for the login manager on it (owning its name, answering Inhibit
// with a pipe and sending PrepareForSleep on request), or for a program
// that only pretends to be it. Start the daemon and the connections before
// anything that forks: each connection serves on a thread of its own.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

extern char** environ;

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

inline sd_bus* connect_to(const std::string& address)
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

inline int answer_inhibit(sd_bus_message* call, void*, sd_bus_error*)
{
    int lock[2];
    if (pipe2(lock, O_CLOEXEC) != 0)
        return -errno;
    const int result = sd_bus_reply_method_return(call, "h", lock[0]);
    close(lock[0]);
    close(lock[1]);
    return result;
}

inline const sd_bus_vtable kManagerTable[] = {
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
