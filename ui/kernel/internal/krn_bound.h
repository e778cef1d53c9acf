// Functions an application may bind by name in the function registry: the
// first call looks the name up once and keeps the answer for the process.
#pragma once

#include "coretools/services/qor_registry.h"

// The bound function, or null when nothing is bound; looked up once.
template <typename Fn>
Fn* krn_bound_once(const char* name, Fn*& cache, bool& looked)
{
    if (!looked) {
        looked = true;
        cache = qor_is_bound(name) ? reinterpret_cast<Fn*>(reinterpret_cast<void (*)()>(qor_call(name))) : nullptr;
    }
    return cache;
}
