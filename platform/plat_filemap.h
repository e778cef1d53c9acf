// File mapping in the shape of the Windows calls: a mapping object of an
// open file (a descriptor handle of its own, closed with plat_close_handle),
// read-only or read-write views of it mapped into memory, and the name of
// the file behind a view. A view whose file shrinks under it faults on
// access with SIGBUS, which the crash guards (plat_guard.h) report as
// PLAT_EXCEPTION_IN_PAGE_ERROR. Thread-safe: views are kept in one list
// under a lock.
#pragma once

#include "platform/plat_handle.h"

#include <cstddef>
#include <cstdint>

// Page protections of a mapping.
constexpr uint32_t PLAT_PAGE_READONLY = 0x02;
constexpr uint32_t PLAT_PAGE_READWRITE = 0x04;
constexpr uint32_t PLAT_SEC_COMMIT = 0x8000000;
// View access.
constexpr uint32_t PLAT_FILE_MAP_WRITE = 0x2;
constexpr uint32_t PLAT_FILE_MAP_READ = 0x4;

// CreateFileMapping of an open file: a new handle, or null with the last
// error set. A maximum size of 0 maps the file's current size; a file of
// size 0 cannot be mapped.
[[nodiscard]] PlatHandle plat_create_file_mapping(PlatHandle file, uint32_t protect, uint64_t maximum_size);
// MapViewOfFile: size bytes from offset (a multiple of the page size); size
// 0 maps to the end of the file. Null with the last error set on failure.
[[nodiscard]] void* plat_map_view_of_file(PlatHandle mapping, uint32_t access, uint64_t offset, size_t size);
// UnmapViewOfFile: base must be what plat_map_view_of_file returned. 1, or 0.
int32_t plat_unmap_view_of_file(const void* base);
// VirtualQuery's region size for a view: the bytes mapped at base (what
// plat_map_view_of_file returned), fixed when the view was made whatever
// the file does later; 0 with the last error set when base is no view.
size_t plat_get_view_size(const void* base);
// GetMappedFileName: the path of the file mapped at address (any address
// inside a view) into out (size units); its length, or 0 with the last
// error set when the address is in no view or the path does not fit.
uint32_t plat_get_mapped_file_name(const void* address, char16_t* out, uint32_t size);
