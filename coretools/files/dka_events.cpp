// The "ctdka" notification key and the loop over its callbacks.
#include "coretools/files/dka_events.h"

#include "coretools/files/dka_io.h"

namespace {

// Callbacks of events with different signatures travel as void* and are stored under one registry
// type, so whoever takes one from the loop must cast it back to its event's own type before
// calling it.
qor_notify_fn* as_notify(void* function)
{
    return reinterpret_cast<qor_notify_fn*>(function);
}

} // namespace

int32_t dka_ctdka_add(int32_t event, void* function, void* data)
{
    return qor_notification_add(dka_notify_key(), event, as_notify(function), data, nullptr);
}

void dka_ctdka_remove(int32_t event, void* function, void* data)
{
    qor_notification_remove(dka_notify_key(), event, as_notify(function), data);
}

// Must run before dka_ctdka_loop_next, which relies on the key, event and position stored here.
void dka_ctdka_loop_start(DkaEventLoop* loop, int32_t event)
{
    loop->key = dka_notify_key();
    loop->event = event;
    qor_notifications_init_loop(loop->key, event, &loop->position);
}

bool dka_ctdka_loop_next(DkaEventLoop* loop, void** function, void** data)
{
    // A negative key ends the loop at once, leaving both outputs untouched.
    if (loop->key < 0)
        return false;
    qor_notify_fn* found = nullptr;
    if (qor_notifications_get_next(loop->key, loop->event, &loop->position, &found, nullptr, data) == 0)
        return false;
    *function = reinterpret_cast<void*>(found);
    return true;
}
