// Sleep notifications from the login manager over sd-bus, its library
// loaded when the first watch starts. The connection's descriptor joins the
// watching thread's message waits; a signal becomes WM_POWERBROADCAST sent
// to that thread's top-level windows. The owner of
// the login manager's name is asked once at the start and followed through
// NameOwnerChanged, and a PrepareForSleep from anyone else is ignored. The
// delay inhibitor is asked for asynchronously, so a login manager that never
// answers cannot hold the thread up; it is let go once the windows have had
// the suspend, and asked for again on waking.
#include "platform/display/plat_power.h"

#include "platform/display/internal/plat_display_internal.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "platform/internal/plat_optional_library.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

constexpr char kLoginName[] = "org.freedesktop.login1";
constexpr char kLoginPath[] = "/org/freedesktop/login1";
constexpr char kManager[] = "org.freedesktop.login1.Manager";
constexpr char kSleepRule[] =
    "type='signal',interface='org.freedesktop.login1.Manager',member='PrepareForSleep',path='/org/freedesktop/login1'";
constexpr char kOwnerRule[] = "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
                              "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='org.freedesktop.login1'";

// The bus library's calls, loaded when the first watch starts: a program
// that never watches (a command-line run) does not map the library at all.
struct BusCalls {
    decltype(&sd_bus_add_match) add_match;
    decltype(&sd_bus_call_method) call_method;
    decltype(&sd_bus_call_method_async) call_method_async;
    decltype(&sd_bus_error_free) error_free;
    decltype(&sd_bus_flush) flush;
    decltype(&sd_bus_flush_close_unref) flush_close_unref;
    decltype(&sd_bus_get_fd) get_fd;
    decltype(&sd_bus_message_get_sender) message_get_sender;
    decltype(&sd_bus_message_is_method_error) message_is_method_error;
    decltype(&sd_bus_message_read) message_read;
    decltype(&sd_bus_message_unref) message_unref;
    decltype(&sd_bus_open_system) open_system;
    decltype(&sd_bus_process) process;
    decltype(&sd_bus_slot_unref) slot_unref;
};

// Null when the library or one of its calls is missing.
const BusCalls* load_bus_calls()
{
    static const BusCalls* const s_calls = []() -> const BusCalls* {
        PlatOptionalCalls library("libsystemd.so.0");
        if (!library.found())
            return nullptr;
        static BusCalls calls;
        library.take(calls.add_match, "sd_bus_add_match");
        library.take(calls.call_method, "sd_bus_call_method");
        library.take(calls.call_method_async, "sd_bus_call_method_async");
        library.take(calls.error_free, "sd_bus_error_free");
        library.take(calls.flush, "sd_bus_flush");
        library.take(calls.flush_close_unref, "sd_bus_flush_close_unref");
        library.take(calls.get_fd, "sd_bus_get_fd");
        library.take(calls.message_get_sender, "sd_bus_message_get_sender");
        library.take(calls.message_is_method_error, "sd_bus_message_is_method_error");
        library.take(calls.message_read, "sd_bus_message_read");
        library.take(calls.message_unref, "sd_bus_message_unref");
        library.take(calls.open_system, "sd_bus_open_system");
        library.take(calls.process, "sd_bus_process");
        library.take(calls.slot_unref, "sd_bus_slot_unref");
        return library.found() ? &calls : nullptr;
    }();
    return s_calls;
}

// The loaded calls; only used once a watch exists, which needs them.
const BusCalls& bus()
{
    return *load_bus_calls();
}

struct PowerWatch {
    sd_bus* bus = nullptr;
    sd_bus_slot* sleep_match = nullptr;
    sd_bus_slot* owner_match = nullptr;
    int fd = -1;                 // the connection's descriptor, watched
    std::string owner;           // the login manager's unique name, "" while none
    int inhibitor = -1;          // the delay lock, -1 while not held
    bool inhibit_pending = false;
    uint64_t generation = 1;     // replies to requests of an earlier owner are dropped
};

PowerWatch* s_watch = nullptr;

void release_inhibitor(PowerWatch* watch)
{
    if (watch->inhibitor >= 0)
        close(watch->inhibitor);
    watch->inhibitor = -1;
}

// Writes what waits to be sent; the socket is local, so this is short.
void flush(PowerWatch* watch)
{
    (void)bus().flush(watch->bus);
}

int on_inhibit_reply(sd_bus_message* reply, void* data, sd_bus_error*)
{
    PowerWatch* watch = s_watch;
    if (!watch || reinterpret_cast<uintptr_t>(data) != watch->generation)
        return 0;
    watch->inhibit_pending = false;
    int fd = -1;
    if (bus().message_is_method_error(reply, nullptr) || bus().message_read(reply, "h", &fd) < 0 || fd < 0)
        return 0;
    release_inhibitor(watch);
    // The message owns its descriptor: keep a copy.
    watch->inhibitor = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    return 0;
}

void request_inhibitor(PowerWatch* watch)
{
    if (watch->owner.empty() || watch->inhibitor >= 0 || watch->inhibit_pending)
        return;
    const char* who = program_invocation_short_name;
    if (bus().call_method_async(watch->bus, nullptr, watch->owner.c_str(), kLoginPath, kManager, "Inhibit",
                                 on_inhibit_reply, reinterpret_cast<void*>(watch->generation), "ssss", "sleep",
                                 who != nullptr ? who : "application", "The application is told of the sleep",
                                 "delay") >= 0) {
        watch->inhibit_pending = true;
        flush(watch);
    }
}

void set_owner(PowerWatch* watch, const char* owner)
{
    const std::string now = owner != nullptr ? owner : "";
    if (now == watch->owner)
        return;
    watch->owner = now;
    ++watch->generation;
    watch->inhibit_pending = false;
    release_inhibitor(watch);
    request_inhibitor(watch);
}

// Sends the notification to the top-level windows the thread has now.
void broadcast(uintptr_t event)
{
    PlatThreadQueue* queue = plat_queue_current();
    std::vector<PlatHwnd> windows;
    for (PlatHwnd hwnd : queue->windows) {
        PlatWindow* window = plat_window_from_handle(hwnd);
        if (window && !window->parent && !window->destroying && !window->destroyed)
            windows.push_back(hwnd);
    }
    for (PlatHwnd hwnd : windows)
        (void)plat_send_message_w(hwnd, PLAT_WM_POWERBROADCAST, event, 0);
}

int on_prepare_for_sleep(sd_bus_message* message, void*, sd_bus_error*)
{
    PowerWatch* watch = s_watch;
    const char* sender = bus().message_get_sender(message);
    if (!watch || !sender || watch->owner.empty() || watch->owner != sender)
        return 0;
    int starting = 0;
    if (bus().message_read(message, "b", &starting) < 0)
        return 0;
    broadcast(starting ? PLAT_PBT_APMSUSPEND : PLAT_PBT_APMRESUMEAUTOMATIC);
    if (!s_watch)
        return 0;
    if (starting)
        release_inhibitor(watch);
    else
        request_inhibitor(watch);
    return 0;
}

int on_owner_changed(sd_bus_message* message, void*, sd_bus_error*)
{
    const char* name = nullptr;
    const char* before = nullptr;
    const char* after = nullptr;
    if (s_watch && bus().message_read(message, "sss", &name, &before, &after) >= 0 && name &&
        std::string(name) == kLoginName)
        set_owner(s_watch, after);
    return 0;
}

void read_bus(void*)
{
    PowerWatch* watch = s_watch;
    // A handler may stop the watch; the loop ends with it.
    while (watch && watch == s_watch && bus().process(watch->bus, nullptr) > 0) {
    }
}

// The unique name owning the login manager's name, "" when none: asked of
// the bus itself, which always answers.
std::string current_owner(sd_bus* connection)
{
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    std::string owner;
    if (bus().call_method(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetNameOwner", &error, &reply, "s", kLoginName) >= 0) {
        const char* name = nullptr;
        if (bus().message_read(reply, "s", &name) >= 0 && name)
            owner = name;
    }
    bus().message_unref(reply);
    bus().error_free(&error);
    return owner;
}

void close_watch(PowerWatch* watch)
{
    if (watch->fd >= 0)
        (void)plat_unwatch_descriptor(watch->fd);
    release_inhibitor(watch);
    bus().slot_unref(watch->sleep_match);
    bus().slot_unref(watch->owner_match);
    if (watch->bus)
        bus().flush_close_unref(watch->bus);
    delete watch;
}

} // namespace

int32_t plat_power_watch_start()
{
    if (s_watch)
        return 1;
    if (load_bus_calls() == nullptr)
        return 0;
    auto* watch = new PowerWatch();
    if (bus().open_system(&watch->bus) < 0) {
        watch->bus = nullptr;
        close_watch(watch);
        return 0;
    }
    s_watch = watch;
    if (bus().add_match(watch->bus, &watch->sleep_match, kSleepRule, on_prepare_for_sleep, nullptr) < 0 ||
        bus().add_match(watch->bus, &watch->owner_match, kOwnerRule, on_owner_changed, nullptr) < 0 ||
        (watch->fd = bus().get_fd(watch->bus)) < 0 ||
        !plat_watch_descriptor(watch->fd, read_bus, nullptr)) {
        s_watch = nullptr;
        watch->fd = -1;
        close_watch(watch);
        return 0;
    }
    set_owner(watch, current_owner(watch->bus).c_str());
    // Whatever arrived with the replies is read now; later input wakes the waits.
    read_bus(nullptr);
    return 1;
}

void plat_power_watch_stop()
{
    PowerWatch* watch = s_watch;
    if (!watch)
        return;
    s_watch = nullptr;
    close_watch(watch);
}

int32_t plat_power_holds_inhibitor()
{
    return s_watch && s_watch->inhibitor >= 0 ? 1 : 0;
}
