// A module's counted start and end: the first start runs the module's start
// and stores its status (E_IN_PROGRESS meanwhile), later starts answer the
// stored status; the last end runs the module's end and leaves
// E_NOT_INITIALIZED. An end without a start changes nothing.
#pragma once

#include <cstdint>

#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/srcmtbase/btk_atomic.h"

struct btkCountedStart {
    int32_t users = 0;
    int32_t status = E_NOT_INITIALIZED;
};

template <class Start>
int32_t btkCountedStart_Acquire(btkCountedStart& counted, Start start)
{
    if (btk_atomic_inc32(&counted.users) != 1)
        return btk_load32_acquire(&counted.status);
    btk_store32_release(&counted.status, E_IN_PROGRESS);
    const int32_t status = start();
    btk_store32_release(&counted.status, status);
    return status;
}

template <class End>
void btkCountedStart_Release(btkCountedStart& counted, End end)
{
    int32_t users = btk_load32_acquire(&counted.users);
    for (;;) {
        if (users <= 0)
            return;
        const int32_t seen = btk_atomic_cas32(&counted.users, users, users - 1);
        if (seen == users)
            break;
        users = seen;
    }
    if (users != 1)
        return;
    end();
    btk_store32_release(&counted.status, E_NOT_INITIALIZED);
}

inline int32_t btkCountedStart_Status(btkCountedStart& counted)
{
    return btk_load32_acquire(&counted.status);
}
