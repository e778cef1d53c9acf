// Resource libraries: library files of the DLL image format that carry data
// only (style definitions, images, dialog texts, translations as raw-data
// resources under names). They are data, never code: a library is mapped
// into memory (or, when that fails, read whole) and its resource directory
// walked here; nothing goes to the dynamic loader. Every offset, count and
// size is checked against the image and the walk has three levels, so a
// damaged image gives null, never a fault. Data fetched from a mapped file
// is touched under a crash guard and the library reopened from its path
// after an in-page error. Main thread: no locks.
#pragma once

#include <cstdint>

#include "platform/plat_handle.h"

struct ResourceDll;

// A resource name or type: an integer below 0x10000 cast to a pointer is an
// id; a text beginning with '#' is the decimal id that follows; any other
// text is a name (UTF-8, compared in upper case).
inline const char* resource_id(uint32_t id)
{
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(id));
}
inline constexpr uint32_t RESOURCE_TYPE_RCDATA = 10;

// The callback of an enumeration: the name as a UTF-8 text valid during the call.
struct ResourceDllEnumCallback {
    void (*function)(void* data, void* handle, const char* name, intptr_t extra);
    void* data;
    intptr_t extra;
};

// The methods of a library's kind; a kind without a method answers its
// "not supported" value (0 or null).
struct ResourceDllMethods {
    int32_t (*close)(ResourceDll* record); // 1 closed
    int32_t (*reload)(ResourceDll* record); // 1 reopened in place
    int32_t (*enumerate)(ResourceDll* record, const void* type, const ResourceDllEnumCallback* callback);
    const void* (*find_data)(ResourceDll* record, const void* name, const void* type, uint32_t* size);
    void* (*bitmap)(ResourceDll* record, const void* name);
    void* (*icon)(ResourceDll* record, const void* name);
    void* (*cursor)(ResourceDll* record, const void* name);
};

struct ResourceDll {
    char* name; // the path it was loaded from (owned)
    void* handle; // the record itself; passed to close
    PlatHandle file; // mapped kind
    PlatHandle mapping; // mapped kind
    const unsigned char* image; // the view or the buffer
    int32_t image_size; // bytes of the image
    const ResourceDllMethods* methods;
    char16_t* name_buffer; // an enumeration's room for one name, made on first use (owned)
};

// A new record, or null when the file (or its RESOURCE_DLL_PATH
// substitute) is not a DLL image or cannot be read.
[[nodiscard]] ResourceDll* resource_dll_load(const char* path);
// The resource's bytes (valid while the library stays loaded and is not
// reloaded) with their count in *size, or null.
[[nodiscard]] const void* resource_dll_get_data(ResourceDll* record, const char* name, const char* type,
                                                uint32_t* size);
// Calls callback for every named resource of the type; the count, -1 for
// a bad record or type.
int32_t resource_dll_enumerate(ResourceDll* record, const char* type, const ResourceDllEnumCallback* callback);
// 1 when the library was closed and the record freed (*record nulled); 0
// for null or when the close fails.
int32_t resource_dll_unload(ResourceDll** record);
// 1 for a DLL image, with 32 or 64 in *bits.
int32_t resource_dll_is_dll_image(const char* path, int32_t* bits);
