// This module implements the notification registry: applications in order
// of registration, each with an array of events indexed by id, each with its
// callbacks in order of addition. An event's generation changes whenever its
// list may have changed, so that a loop can find its place again by id.
#include "coretools/services/qor_registry.h"

#include "coretools/services/ct_diag.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

#include <cstring>

namespace {

constexpr int32_t ARRAY_GROWTH = 4;

// The list stays in rising id order because additions append with the next id. first_after depends
// on that order, so a callback must not be inserted elsewhere or given another id.
struct Callback {
    qor_notify_fn* function;
    void* data;
    qor_notify_release_fn* release;
    int32_t id;
};

// Nothing here initialises a new event explicitly: qor_notification_add expects a fresh array
// element to read as null callbacks and zero counters.
struct Event {
    Callback* callbacks; // xar, made on the first callback
    int32_t generation;
    // It only rises and is not lowered by a removal, so the id a loop remembers never comes to
    // mean a different callback.
    int32_t next_id;
};

struct Application {
    char* name; // owned copy
    Event* events; // xar indexed by event id
};

// An application's index is its key. No function here removes applications, so a key stays valid
// once given out. Keep keys rather than element pointers, since an append may replace the array.
Application* s_applications = nullptr; // xar

bool is_blank(const char* text)
{
    for (; *text; text++) {
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r' && *text != '\v' && *text != '\f')
            return false;
    }
    return true;
}

Application* application_of(int32_t key)
{
    return key >= 0 && key < xar_count(&s_applications) ? &s_applications[key] : nullptr;
}

// Null means an unknown application or an id beyond the array. An event inside the array may still
// have no callback list, because adding to event 5 first also creates events 0 to 4.
Event* event_of(int32_t key, int32_t event_id)
{
    Application* application = application_of(key);
    if (!application || event_id < 0 || event_id >= xar_count(&application->events))
        return nullptr;
    return &application->events[event_id];
}

// The index of the first callback whose id is above last_id, or count.
int32_t first_after(const Callback* callbacks, int32_t count, int32_t last_id)
{
    // Halving search over the rising ids. For ids 0, 2, 5 and last_id 2, the middle 1 moves low to
    // 2, then the middle 2 moves high to 2, and the result is index 2, the callback with id 5.
    int32_t low = 0;
    int32_t high = count;
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (callbacks[middle].id <= last_id)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

} // namespace

int32_t qor_notification_add_application(const char* name)
{
    if (!name || is_blank(name)) {
        dbg_info_msg("qor_notification_add_application", "invalid app_name");
        return -1;
    }
    for (int32_t i = 0; i < xar_count(&s_applications); i++) {
        // Names are compared exactly, so two that differ only in case are separate applications.
        if (std::strcmp(s_applications[i].name, name) == 0) {
            dbg_err_crash("qor_notification_add_application", "attempted to duplicate application name %s!", name);
            return -1;
        }
    }
    const size_t length = std::strlen(name);
    // The registry keeps its own copy, so the caller's text may go away afterwards. The copy is
    // freed again if the append fails.
    auto* copy = static_cast<char*>(getmem(length + 1));
    if (!copy)
        return -1;
    std::memcpy(copy, name, length + 1);
    const Application application{copy, nullptr};
    if (!xar_alloc_or_append(&s_applications, 1, sizeof(Application), ARRAY_GROWTH, &application)) {
        freemem(copy);
        return -1;
    }
    return xar_count(&s_applications) - 1;
}

int32_t qor_notification_add(int32_t key, int32_t event_id, qor_notify_fn* function, void* data,
                             qor_notify_release_fn* release)
{
    if (!function) {
        dbg_err_crash("qor_notification_add", "invalid NULL function");
        return -1;
    }
    Application* application = application_of(key);
    if (!application) {
        dbg_err_crash("qor_notification_add", "invalid application key %d", key);
        return -1;
    }
    if (event_id < 0) {
        dbg_err_crash("qor_notification_add", "invalid event_id %d", event_id);
        return -1;
    }
    const int32_t count = xar_count(&application->events);
    if (event_id >= count) {
        // Event ids are array indexes, so every id below a new one gets an element too. With 2
        // events present, event_id 5 adds 5 + 1 - 2 = 4 elements, for ids 2 to 5.
        if (!xar_alloc_or_extend(&application->events, event_id + 1 - count, sizeof(Event), ARRAY_GROWTH))
            return -1;
    }
    // The reference is taken only after the extension, which may have moved the events.
    Event& event = application->events[event_id];
    if (!event.callbacks) {
        event.callbacks = static_cast<Callback*>(xar_alloc(0, sizeof(Callback), ARRAY_GROWTH));
        if (!event.callbacks)
            return -1;
    }
    // The generation is raised before the append. If the append then fails, running loops merely
    // look up their place by id once, with the same outcome.
    event.generation++;
    const Callback callback{function, data, release, event.next_id};
    if (!xar_append(&event.callbacks, 1, &callback))
        return -1;
    // The id is used up only after a successful append, and it is the one already stored in the
    // callback.
    return event.next_id++;
}

void qor_notification_remove(int32_t key, int32_t event_id, qor_notify_fn* function, void* data)
{
    if (!function) {
        dbg_err_crash("qor_notification_remove", "invalid NULL function");
        return;
    }
    if (!application_of(key)) {
        dbg_err_crash("qor_notification_remove", "invalid application key %d", key);
        return;
    }
    Event* event = event_of(key, event_id);
    if (!event) {
        dbg_info_msg("qor_notification_remove", "event_id %d was never defined?", event_id);
        return;
    }
    event->generation++;
    // The scan runs from the end so that the latest of several matching registrations goes first.
    // Only one is removed per call.
    for (int32_t i = xar_count(&event->callbacks) - 1; i >= 0; i--) {
        Callback& callback = event->callbacks[i];
        if (callback.function != function || (data && callback.data != data))
            continue;
        // The release function gets the address of the data word inside the array, so it must run
        // before xar_remove takes the element away.
        if (callback.release)
            callback.release(&callback.data);
        xar_remove(&event->callbacks, i, 1, nullptr);
        return;
    }
    dbg_info_msg("qor_notification_remove", "failed to find func to remove");
}

void qor_notifications_init_loop(int32_t key, int32_t event_id, Qor_notify_pos* position)
{
    if (!position) {
        dbg_err_crash("qor_notifications_init_loop", "missing Qor_notify_pos");
        return;
    }
    *position = Qor_notify_pos{key, event_id, -1, -1, -1};
}

int32_t qor_notifications_get_next(int32_t key, int32_t event_id, Qor_notify_pos* position, qor_notify_fn** function,
                                   int32_t* id, void** data)
{
    // The outputs are cleared before any check, so a caller sees null and -1 at the end of the
    // loop and on errors.
    if (function)
        *function = nullptr;
    if (id)
        *id = -1;
    if (data)
        *data = nullptr;
    if (!position) {
        dbg_err_crash("qor_notifications_get_next", "missing Qor_notify_pos");
        return 0;
    }
    // The event is found from the arguments, not from the pair stored in the position, so each
    // call of a loop must pass the same key and event id.
    Event* event = event_of(key, event_id);
    if (!event)
        return 0;
    const int32_t count = xar_count(&event->callbacks);
    int32_t index = count;
    // An unchanged generation allows a plain step to the next index. Otherwise the index may be
    // stale: after id 2 at index 1 of 0, 2, 5, removing id 0 leaves 2, 5, and index 2 would miss
    // id 5. The search after last_id 2 finds it at index 1.
    if (position->index < 0)
        index = 0;
    else if (position->generation == event->generation)
        index = position->index + 1;
    else
        index = first_after(event->callbacks, count, position->last_id);
    if (index >= count) {
        // The position is back at its start state, so another call after a 0 would begin again
        // with the first callback.
        position->generation = -1;
        position->index = -1;
        position->last_id = -1;
        return 0;
    }
    const Callback& callback = event->callbacks[index];
    position->generation = event->generation;
    position->index = index;
    position->last_id = callback.id;
    if (function)
        *function = callback.function;
    if (id)
        *id = callback.id;
    if (data)
        *data = callback.data;
    return 1;
}

void qor_notifications_call_all(int32_t key, int32_t event_id)
{
    Qor_notify_pos position;
    qor_notifications_init_loop(key, event_id, &position);
    qor_notify_fn* function = nullptr;
    int32_t id = -1;
    void* data = nullptr;
    // Function, id and data are copied out before the call, so a callback may remove itself or
    // others. One added during the loop has a higher id and is still reached in the same loop.
    while (qor_notifications_get_next(key, event_id, &position, &function, &id, &data)) {
        if (function)
            function(id, data);
    }
}
