// This module implements the refusals of the map interface of the trap
// stack's collections.
#include "zarevud/baselib/inc/dsdatcol.h"

#include "zarevud/rtlcore/btk_fatal.h"

namespace {
constexpr const char* DSDATCOL_SOURCE = "zarevud/baselib/inc/dsdatcol";
}

bool dsDataMap::Add(const void*, void*)
{
    btk_fatal("dsDataMap::Add ()", "dsDataMap::Add", DSDATCOL_SOURCE, __LINE__);
    return false;
}

bool dsDataMap::Remove(const void*)
{
    btk_fatal("dsDataMap::Remove ()", "dsDataMap::Remove", DSDATCOL_SOURCE, __LINE__);
    return false;
}

void* dsDataMap::Find(const void*) const
{
    btk_fatal("dsDataMap::Find ()", "dsDataMap::Find", DSDATCOL_SOURCE, __LINE__);
    return nullptr;
}
