// Change notifications over inotify. inotify gives one watch descriptor
// per folder however often it is added, so handles on the same folder share
// it: the watch is removed when the last of them closes, and the masks of
// later handles are added to it. Events are drained whenever a handle is
// asked about and mark every handle of their watch signalled.
#include "platform/plat_dirwatch.h"

#include "platform/plat_lasterror.h"
#include "platform/plat_utf16.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace {

struct WatchSlot {
    int watch; // the inotify watch descriptor, -1 when the slot is free
    bool signalled;
};

std::mutex s_watch_lock;
int s_inotify = -1;
std::vector<WatchSlot> s_slots;

uint32_t host_mask(uint32_t filter)
{
    uint32_t mask = IN_DELETE_SELF | IN_MOVE_SELF;
    if (filter & (PLAT_NOTIFY_FILE_NAME | PLAT_NOTIFY_DIR_NAME))
        mask |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
    if (filter & (PLAT_NOTIFY_ATTRIBUTES | PLAT_NOTIFY_SECURITY))
        mask |= IN_ATTRIB;
    if (filter & (PLAT_NOTIFY_SIZE | PLAT_NOTIFY_LAST_WRITE))
        mask |= IN_MODIFY | IN_CLOSE_WRITE;
    return mask;
}

void mark_watch(int watch)
{
    for (WatchSlot& slot : s_slots)
        if (slot.watch == watch)
            slot.signalled = true;
}

// Reads every pending event (the descriptor is non-blocking).
void drain_events()
{
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = read(s_inotify, buffer, sizeof buffer);
        if (got <= 0)
            return;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & IN_Q_OVERFLOW) {
                for (WatchSlot& slot : s_slots)
                    if (slot.watch >= 0)
                        slot.signalled = true;
            } else {
                mark_watch(event->wd);
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

WatchSlot* slot_of(PlatHandle handle)
{
    if (plat_handle_kind(handle) != PlatHandleKind::ChangeWatch)
        return nullptr;
    const uintptr_t index = plat_handle_payload(handle);
    if (index >= s_slots.size() || s_slots[index].watch < 0)
        return nullptr;
    return &s_slots[index];
}

} // namespace

PlatHandle plat_find_first_change_notification_a(const char* path, int32_t subtree, uint32_t filter)
{
    if (path == nullptr || subtree != 0) {
        plat_set_last_error(path == nullptr ? PLAT_ERROR_INVALID_PARAMETER : PLAT_ERROR_NOT_SUPPORTED);
        return PLAT_INVALID_HANDLE_VALUE;
    }
    std::lock_guard<std::mutex> guard(s_watch_lock);
    if (s_inotify < 0) {
        s_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (s_inotify < 0) {
            plat_set_last_error_from_errno(errno);
            return PLAT_INVALID_HANDLE_VALUE;
        }
    }
    const int watch = inotify_add_watch(s_inotify, path, host_mask(filter) | IN_ONLYDIR | IN_MASK_ADD);
    if (watch < 0) {
        plat_set_last_error_from_errno(errno);
        return PLAT_INVALID_HANDLE_VALUE;
    }
    // Changes made before this handle existed belong to the older handles.
    drain_events();
    size_t index = 0;
    while (index < s_slots.size() && s_slots[index].watch >= 0)
        ++index;
    if (index == s_slots.size())
        s_slots.push_back(WatchSlot{});
    s_slots[index] = WatchSlot{watch, false};
    return plat_handle_make(PlatHandleKind::ChangeWatch, index);
}

PlatHandle plat_find_first_change_notification_w(const char16_t* path, int32_t subtree, uint32_t filter)
{
    PlatU8Path name(path);
    if (!name.ok()) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return PLAT_INVALID_HANDLE_VALUE;
    }
    return plat_find_first_change_notification_a(name.get(), subtree, filter);
}

int32_t plat_change_notification_signalled(PlatHandle handle)
{
    std::lock_guard<std::mutex> guard(s_watch_lock);
    WatchSlot* slot = slot_of(handle);
    if (slot == nullptr)
        return -1;
    drain_events();
    return slot->signalled ? 1 : 0;
}

int32_t plat_find_close_change_notification(PlatHandle handle)
{
    std::lock_guard<std::mutex> guard(s_watch_lock);
    WatchSlot* slot = slot_of(handle);
    if (slot == nullptr) {
        plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
        return 0;
    }
    const int watch = slot->watch;
    slot->watch = -1;
    slot->signalled = false;
    for (const WatchSlot& other : s_slots)
        if (other.watch == watch)
            return 1;
    inotify_rm_watch(s_inotify, watch);
    // The removal's own event must not reach a later watch given the same number.
    drain_events();
    return 1;
}
