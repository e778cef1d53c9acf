// Shared private declarations of the resource-library modules.
#pragma once

#include <cstdint>

#include "coretools/messages/qor_resdll.h"

// A normalised resource name or type: an id, or an upper-case wide name.
struct ResourceKey {
    int32_t id; // -1 for a name
    const char16_t* name;
};

// The bytes of resource (type, name), first language, in a file-layout
// image; null when absent or when the image does not hold together.
const unsigned char* resdll_walk_find(const unsigned char* image, int32_t image_size, const ResourceKey* type,
                                      const ResourceKey* name, uint32_t* size);
// Calls back for every named entry of the type's directory; the count, -1
// when the type is absent or the image damaged.
int32_t resdll_walk_enumerate(const unsigned char* image, int32_t image_size, const ResourceKey* type,
                              const ResourceDllEnumCallback* callback, void* handle);
