// The resources a program carries in its own image: find, load, size and
// lock a resource of the program's module by integer type and id. The
// program's table is attached once, before main runs, by the resource
// source its build generates; the bytes stay in the program's read-only
// data for its whole life and are never copied or freed. Thread-safe once
// attached: the table is only read after that.
#pragma once

#include <cstddef>
#include <cstdint>

// A module: the display layer's instance handle (PlatHinstance) is a
// pointer to this record. Only the program's own module carries resources.
struct PlatModuleRecord;

// One resource of a program's table: integer type and id (16-bit resource
// names), and its bytes.
struct PlatResourceEntry {
    uint16_t type;
    uint16_t id;
    const unsigned char* begin;
    const unsigned char* end; // one past the last byte
};

// A found resource; null names none.
using PlatHrsrc = const PlatResourceEntry*;

// An integer resource name as the name and type arguments take it.
inline const char16_t* plat_make_int_resource(uint16_t id)
{
    return reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(id));
}

// Makes entries (count of them, static storage) the program's resources.
// The generated resource source calls it from a static initializer; a
// second attach replaces the first.
void plat_attach_program_resources(const PlatResourceEntry* entries, size_t count);

// The module of name: null gives the program's own module (never null).
// A named module carries no resources here: null with
// PLAT_ERROR_MOD_NOT_FOUND.
[[nodiscard]] PlatModuleRecord* plat_get_module_handle_w(const char16_t* name);

// The resource of name and type in module (null: the program's). Each is
// an integer name (plat_make_int_resource) or "#" and its decimal value.
// Null with PLAT_ERROR_RESOURCE_TYPE_NOT_FOUND when the module holds no
// resource of the type, PLAT_ERROR_RESOURCE_NAME_NOT_FOUND when it holds
// the type without that name, PLAT_ERROR_INVALID_HANDLE for a module that
// is not one.
[[nodiscard]] PlatHrsrc plat_find_resource_w(PlatModuleRecord* module, const char16_t* name, const char16_t* type);
// The loaded resource (its data handle), or null with
// PLAT_ERROR_INVALID_HANDLE for a null resource or a module that is not one.
[[nodiscard]] const void* plat_load_resource(PlatModuleRecord* module, PlatHrsrc resource);
// The resource's size in bytes; 0 with PLAT_ERROR_INVALID_HANDLE as above.
[[nodiscard]] uint32_t plat_sizeof_resource(PlatModuleRecord* module, PlatHrsrc resource);
// The first byte of a loaded resource (valid for the program's life); null
// for null.
[[nodiscard]] const void* plat_lock_resource(const void* loaded);
