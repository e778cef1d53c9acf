// Shared private declarations of the file-object modules.
#pragma once

#include "coretools/dka.h"

// The one-time start of the file object (built-in kinds, the record pool);
// every allocation and claim runs it first. Safe to call repeatedly.
void dka_module_init();
// Registers the built-in location kinds; called once by dka_module_init.
void dka_register_builtin_kinds();
// Replaces the three location components (host, device, path of the
// standard layout) by the given texts, keeping name, extension and
// iteration. 0, or 4 when the result would not fit the name buffer.
int32_t dka_set_location(dka* object, const char16_t* host, int32_t host_length, const char16_t* device,
                         int32_t device_length, const char16_t* path, int32_t path_length);
