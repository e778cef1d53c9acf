// Test helper: runs a callable on a new thread of the platform layer and
// returns the thread's result (0xFFFFFFFF when the thread could not start).
#pragma once

#include "platform/plat_thread.h"

#include <cstdint>

template<typename Body>
uint32_t on_other_thread(Body body)
{
    PlatThread* thread = plat_thread_create([](void* data) -> uint32_t { return (*static_cast<Body*>(data))(); },
                                            &body);
    uint32_t result = 0xFFFFFFFF;
    if (thread)
        plat_thread_join(thread, &result);
    return result;
}
