// The function bound under a name in the function registry, as its own
// type; null when nothing is bound. Looked up at each use, so that a
// binding made later in the process is seen.
#pragma once

#include "coretools/services/qor_registry.h"

template <typename Fn>
Fn* ugc_bound_function(const char* name)
{
    if (!qor_is_bound(name))
        return nullptr;
    return reinterpret_cast<Fn*>(reinterpret_cast<void (*)()>(qor_call(name)));
}
