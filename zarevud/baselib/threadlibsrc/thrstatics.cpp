// This module implements the set of statics under initialisation: a sorted
// map of names and counts that warns, when it ends, about statics still in it.
#include "zarevud/baselib/threadlibsrc/threadlib.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

thrMTSafeStaticsSet::thrMTSafeStaticsSet()
{
    ConstructReserved(16);
}

thrMTSafeStaticsSet::~thrMTSafeStaticsSet()
{
    for (int32_t i = 0; i < Count(); i++)
        btk_printf("thrMTSafeStaticsSet::~thrMTSafeStaticsSet: WARNING:\n\tstatic variable %s is still in the lock set, "
                   "count=%i\n",
                   KeyAt(i), ValueAt(i));
    if (EntryCallback) {
        for (int32_t i = 0; i < Count(); i++)
            EntryCallback(KeyAt(i), ValueAt(i));
    }
    Clear();
}

bool thrMTSafeStaticsSet::Contains(const char* name) const
{
    return btkNonOwnerStringMap<int32_t>::Contains(&name);
}
