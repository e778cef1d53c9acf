// This module implements the waitable descriptors over eventfd, timerfd and
// poll. Which descriptors are auto-reset events or timers is kept in a small
// table by descriptor number, so that a wait can consume what it reports.
// Input sets are epoll instances whose entries are one-shot, beside an
// eventfd that wakes them.
#include "platform/plat_waitset.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <new>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include "platform/plat_lasterror.h"
#include "platform/plat_sync.h"
#include "platform/internal/plat_sync_internal.h"

namespace {

constexpr int KIND_TABLE_SIZE = 65536;
enum : uint8_t { KIND_OTHER = 0, KIND_EVENT_MANUAL = 1, KIND_EVENT_AUTO = 2, KIND_TIMER_MANUAL = 3, KIND_TIMER_AUTO = 4 };
uint8_t s_kinds[KIND_TABLE_SIZE];

void set_kind(int64_t descriptor, uint8_t kind)
{
    if (descriptor >= 0 && descriptor < KIND_TABLE_SIZE)
        __atomic_store_n(&s_kinds[descriptor], kind, __ATOMIC_RELEASE);
}

uint8_t kind_of(int64_t descriptor)
{
    if (descriptor < 0 || descriptor >= KIND_TABLE_SIZE)
        return KIND_OTHER;
    return __atomic_load_n(&s_kinds[descriptor], __ATOMIC_ACQUIRE);
}

// Reads the counter of a ready event or timer; false when another waiter
// took it first.
bool drain_counter(int64_t descriptor)
{
    uint64_t value = 0;
    return read(static_cast<int>(descriptor), &value, sizeof value) == static_cast<ssize_t>(sizeof value);
}

// Manual-reset kinds stay signalled (a timerfd stays readable until read).
bool consume(int64_t descriptor)
{
    switch (kind_of(descriptor)) {
    case KIND_EVENT_AUTO:
    case KIND_TIMER_AUTO:
        return drain_counter(descriptor);
    default:
        return true;
    }
}

} // namespace

int64_t plat_wait_event_create(bool manual_reset, bool initially_set)
{
    const int descriptor = eventfd(initially_set ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (descriptor < 0) {
        plat_set_last_error_from_errno(errno);
        return -1;
    }
    set_kind(descriptor, manual_reset ? KIND_EVENT_MANUAL : KIND_EVENT_AUTO);
    return descriptor;
}

bool plat_wait_event_set(int64_t event)
{
    if (event < 0)
        return false;
    // The counter may pass 1: a wait or a reset reads all of it at once.
    const uint64_t one = 1;
    return write(static_cast<int>(event), &one, sizeof one) == static_cast<ssize_t>(sizeof one);
}

bool plat_wait_event_reset(int64_t event)
{
    if (event < 0)
        return false;
    (void)drain_counter(event);
    return true;
}

int64_t plat_waitable_timer_create(bool manual_reset)
{
    const int descriptor = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    if (descriptor < 0) {
        plat_set_last_error_from_errno(errno);
        return -1;
    }
    set_kind(descriptor, manual_reset ? KIND_TIMER_MANUAL : KIND_TIMER_AUTO);
    return descriptor;
}

bool plat_waitable_timer_set(int64_t timer, int64_t due_time, int32_t period_milliseconds)
{
    if (timer < 0)
        return false;
    itimerspec setting{};
    int flags = 0;
    if (due_time < 0) {
        const int64_t units = -due_time;
        setting.it_value.tv_sec = units / 10000000;
        setting.it_value.tv_nsec = (units % 10000000) * 100;
    } else {
        // File time to the realtime clock: 1601 to 1970 is 11644473600 s.
        const int64_t units = due_time - 116444736000000000LL;
        setting.it_value.tv_sec = units > 0 ? units / 10000000 : 0;
        setting.it_value.tv_nsec = units > 0 ? (units % 10000000) * 100 : 1;
        flags = TFD_TIMER_ABSTIME;
    }
    if (setting.it_value.tv_sec == 0 && setting.it_value.tv_nsec == 0)
        setting.it_value.tv_nsec = 1; // zero would disarm: due now instead
    if (period_milliseconds > 0) {
        setting.it_interval.tv_sec = period_milliseconds / 1000;
        setting.it_interval.tv_nsec = static_cast<long>(period_milliseconds % 1000) * 1000000;
    }
    (void)drain_counter(timer);
    if (timerfd_settime(static_cast<int>(timer), flags, &setting, nullptr) != 0) {
        plat_set_last_error_from_errno(errno);
        return false;
    }
    return true;
}

void plat_wait_handle_close(int64_t handle)
{
    if (handle < 0)
        return;
    set_kind(handle, KIND_OTHER);
    close(static_cast<int>(handle));
}

bool plat_descriptor_has_input(int64_t descriptor)
{
    if (descriptor < 0)
        return false;
    pollfd entry{static_cast<int>(descriptor), POLLIN, 0};
    return poll(&entry, 1, 0) == 1 && (entry.revents & (POLLIN | POLLHUP)) != 0;
}

namespace {

// The calling thread's eventfd on which the events of its waits are watched;
// closed when the thread ends.
struct WatchDescriptor {
    int descriptor = -1;
    ~WatchDescriptor()
    {
        if (descriptor >= 0)
            close(descriptor);
    }
};
thread_local WatchDescriptor t_watch;

int watch_descriptor()
{
    if (t_watch.descriptor < 0)
        t_watch.descriptor = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return t_watch.descriptor;
}

// Descriptors are small numbers; anything else must be a live event.
bool is_descriptor(int64_t handle)
{
    return handle >= 0 && handle < KIND_TABLE_SIZE;
}

// The first signalled event among the handles (consumed when auto-reset),
// after the watch descriptor's count is cleared; -1 for none.
int32_t signalled_event(PlatEvent* const* events, int32_t count, int watch)
{
    if (watch < 0)
        return -1;
    (void)drain_counter(watch);
    for (int32_t i = 0; i < count; ++i)
        if (events[i] != nullptr && plat_event_wait(events[i], 0) == PLAT_WAIT_OBJECT_0)
            return i;
    return -1;
}

// The poll over the descriptors among the handles, the input descriptor and
// the watch descriptor of the events.
uint32_t wait_descriptors(const int64_t* handles, PlatEvent* const* events, int32_t count, uint32_t milliseconds,
                          int64_t input_descriptor, int watch)
{
    pollfd entries[PLAT_MAXIMUM_WAIT_HANDLES + 2];
    for (int32_t i = 0; i < count; ++i)
        entries[i] = pollfd{events[i] != nullptr ? -1 : static_cast<int>(handles[i]), POLLIN, 0};
    int32_t polled = count;
    const int32_t input_index = input_descriptor >= 0 ? polled++ : -1;
    if (input_index >= 0)
        entries[input_index] = pollfd{static_cast<int>(input_descriptor), POLLIN, 0};
    const int32_t watch_index = watch >= 0 ? polled++ : -1;
    if (watch_index >= 0)
        entries[watch_index] = pollfd{watch, POLLIN, 0};

    // Events set before they were watched are seen here.
    if (const int32_t index = signalled_event(events, count, watch); index >= 0)
        return PLAT_WAIT_OBJECT_0 + static_cast<uint32_t>(index);
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        int timeout = -1;
        if (milliseconds != PLAT_INFINITE) {
            timespec current{};
            clock_gettime(CLOCK_MONOTONIC, &current);
            const int64_t spent = (current.tv_sec - start.tv_sec) * 1000 + (current.tv_nsec - start.tv_nsec) / 1000000;
            const int64_t left = static_cast<int64_t>(milliseconds) - spent;
            timeout = left > 0 ? static_cast<int>(left) : 0;
        }
        const int ready = poll(entries, static_cast<nfds_t>(polled), timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            plat_set_last_error_from_errno(errno);
            return PLAT_WAIT_FAILED;
        }
        if (ready == 0)
            return PLAT_WAIT_TIMEOUT;
        const bool events_told = watch_index >= 0 && (entries[watch_index].revents & POLLIN) != 0;
        if (events_told)
            (void)drain_counter(watch);
        for (int32_t i = 0; i < count; ++i) {
            if (events[i] != nullptr) {
                if (events_told && plat_event_wait(events[i], 0) == PLAT_WAIT_OBJECT_0)
                    return PLAT_WAIT_OBJECT_0 + static_cast<uint32_t>(i);
            } else if ((entries[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && consume(handles[i])) {
                return PLAT_WAIT_OBJECT_0 + static_cast<uint32_t>(i);
            }
        }
        if (input_index >= 0 && (entries[input_index].revents & (POLLIN | POLLHUP)) != 0)
            return PLAT_WAIT_OBJECT_0 + static_cast<uint32_t>(count);
        if (timeout == 0)
            return PLAT_WAIT_TIMEOUT; // another waiter consumed what was ready
    }
}

} // namespace

uint32_t plat_wait_handles(const int64_t* handles, int32_t count, uint32_t milliseconds, int64_t input_descriptor)
{
    if (count < 0 || count > PLAT_MAXIMUM_WAIT_HANDLES || (count > 0 && handles == nullptr)) {
        plat_set_last_error(87); // invalid parameter
        return PLAT_WAIT_FAILED;
    }
    PlatEvent* events[PLAT_MAXIMUM_WAIT_HANDLES] = {};
    int32_t event_count = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (is_descriptor(handles[i]))
            continue;
        events[i] = plat_event_of_handle(handles[i]);
        if (events[i] == nullptr) {
            plat_set_last_error(6); // invalid handle
            return PLAT_WAIT_FAILED;
        }
        ++event_count;
    }
    // Events tell the wait through the thread's watch descriptor; watched
    // before they are tested, so that a set after the test wakes the poll.
    const int watch = event_count > 0 ? watch_descriptor() : -1;
    if (event_count > 0 && watch < 0) {
        plat_set_last_error_from_errno(errno);
        return PLAT_WAIT_FAILED;
    }
    int32_t watched = 0;
    for (; watched < count; ++watched)
        if (events[watched] != nullptr && !plat_event_watch(events[watched], watch))
            break;
    const uint32_t result = watched < count ? PLAT_WAIT_FAILED
                                            : wait_descriptors(handles, events, count, milliseconds, input_descriptor,
                                                               watch);
    for (int32_t i = 0; i < watched; ++i)
        if (events[i] != nullptr)
            plat_event_unwatch(events[i], watch);
    return result;
}

// ---- Input sets ----------------------------------------------------------------------------

struct PlatInputSet {
    int poller; // the epoll instance; its entries are one-shot
};

namespace {

// Entries one wait takes from the kernel; the rest stay ready for the next.
constexpr int32_t WAIT_BATCH = 64;

int64_t monotonic_milliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

PlatInputSet* plat_input_set_create()
{
    const int poller = epoll_create1(EPOLL_CLOEXEC);
    if (poller < 0) {
        plat_set_last_error_from_errno(errno);
        return nullptr;
    }
    auto* set = new (std::nothrow) PlatInputSet{poller};
    if (set == nullptr) {
        close(poller);
        plat_set_last_error_from_errno(ENOMEM);
    }
    return set;
}

void plat_input_set_close(PlatInputSet* set)
{
    if (set == nullptr)
        return;
    close(set->poller);
    delete set;
}

bool plat_input_set_arm(PlatInputSet* set, int64_t descriptor, uint64_t key)
{
    if (set == nullptr || descriptor < 0 || descriptor > INT_MAX) {
        plat_set_last_error(87); // invalid parameter
        return false;
    }
    epoll_event entry{};
    entry.events = EPOLLIN | EPOLLONESHOT;
    entry.data.u64 = key;
    const int fd = static_cast<int>(descriptor);
    if (epoll_ctl(set->poller, EPOLL_CTL_MOD, fd, &entry) == 0)
        return true;
    if (errno == ENOENT && epoll_ctl(set->poller, EPOLL_CTL_ADD, fd, &entry) == 0)
        return true;
    plat_set_last_error_from_errno(errno);
    return false;
}

void plat_input_set_remove(PlatInputSet* set, int64_t descriptor)
{
    if (set == nullptr || descriptor < 0 || descriptor > INT_MAX)
        return;
    (void)epoll_ctl(set->poller, EPOLL_CTL_DEL, static_cast<int>(descriptor), nullptr);
}

int32_t plat_input_set_wait(PlatInputSet* set, uint64_t* keys, int32_t capacity, uint32_t milliseconds)
{
    if (set == nullptr || keys == nullptr || capacity < 1) {
        plat_set_last_error(87); // invalid parameter
        return -1;
    }
    epoll_event entries[WAIT_BATCH];
    // No more entries than keys: a reported entry is disarmed.
    const int most = capacity < WAIT_BATCH ? capacity : WAIT_BATCH;
    const int64_t until = milliseconds == PLAT_INFINITE ? -1 : monotonic_milliseconds() + milliseconds;
    for (;;) {
        int timeout = -1;
        if (until != -1) {
            const int64_t left = until - monotonic_milliseconds();
            timeout = left <= 0 ? 0 : left > INT_MAX ? INT_MAX : static_cast<int>(left);
        }
        const int ready = epoll_wait(set->poller, entries, most, timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            plat_set_last_error_from_errno(errno);
            return -1;
        }
        for (int i = 0; i < ready; ++i)
            keys[i] = entries[i].data.u64;
        return ready;
    }
}
