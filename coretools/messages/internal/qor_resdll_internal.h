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
// The longest resource name, in UTF-16 units.
inline constexpr int32_t RESDLL_NAME_MAX_UNITS = 0x7FFF;

// Calls back for every named entry of the type's directory; the count, -1
// when the type is absent or the image damaged. Names are read into
// name_buffer (RESDLL_NAME_MAX_UNITS + 1 units; null: none is read and the
// walk fails), so that a fault while reading the image leaves nothing
// allocated behind.
int32_t resdll_walk_enumerate(const unsigned char* image, int32_t image_size, const ResourceKey* type,
                              const ResourceDllEnumCallback* callback, void* handle, char16_t* name_buffer);
