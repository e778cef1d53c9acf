// This module implements the event-kind counter.
#include "zarevud/baselib/srcsys/btkeventkind.h"

#include "zarevud/baselib/threadlibsrc/threadlib.h"

// Hands out event-kind numbers by incrementing one shared counter, with the guard held until the
// new value is read.
int32_t btkEvent::CurrentKind = 0;
thrMutex* btk_event_kind_mutex = nullptr;
MT_LIBRARY_GUARD* btk_event_guard = nullptr;

int32_t btkEvent::NextKind()
{
    thrMutexGuard hold(btk_event_kind_mutex);
    return ++CurrentKind;
}
