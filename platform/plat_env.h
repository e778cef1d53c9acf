// The process environment: read, set, unset and walk variables. Names are
// case-sensitive. The environment is process-wide; changes are serialised
// by the layer, but the host's own getenv may race with them, so programs
// change it before they start threads or through this layer only.
#pragma once

#include <cstddef>

// The value of name, or null when it is unset. The text stays valid until
// the variable changes.
[[nodiscard]] const char* plat_env_get(const char* name);
// Sets name to value (copied); false (last error set) for an empty name or
// one that holds '='.
bool plat_env_set(const char* name, const char* value);
// Removes name; removing an unset name succeeds.
bool plat_env_unset(const char* name);
// Applies an assignment "NAME=value" (copied). "NAME=" with nothing after
// the sign removes the variable, as the runtime relies on.
bool plat_env_put(const char* assignment);

// Calls visit with each "NAME=value" entry in turn until it returns false.
// The entries must not be changed from inside visit.
using PlatEnvVisitFn = bool(const char* entry, void* data);
void plat_env_enumerate(PlatEnvVisitFn* visit, void* data);

// The same walk over the environment as UTF-16 text: each entry converted
// (a byte that is not UTF-8 becomes U+FFFD) for the call of visit only.
using PlatWEnvVisitFn = bool(const char16_t* entry, void* data);
void plat_wenv_enumerate(PlatWEnvVisitFn* visit, void* data);
