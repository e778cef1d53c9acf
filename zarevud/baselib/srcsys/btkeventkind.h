// Event kinds: a process-wide counter from which each kind of event draws
// its number, the mutex that NextKind takes, and the module's guard. The
// start-up of global objects draws twice, so the first kind is 1 and the
// second 2. The mutex and the guard are made by that start-up and deleted at
// exit (null before and after, while the process has one thread); before the
// mutex exists NextKind takes no lock.
#pragma once

#include <cstdint>

class MT_LIBRARY_GUARD;
class thrMutex;

struct btkEvent {
    static int32_t CurrentKind;
    // Increments the counter under its mutex; answers the new value.
    static int32_t NextKind();
};

extern thrMutex* btk_event_kind_mutex;
extern MT_LIBRARY_GUARD* btk_event_guard;
