// The program's own resources: a table of integer-named entries over bytes
// that the program's image carries, looked up the way the Windows calls
// look up a module's resource directory.
#include "platform/plat_resource.h"

#include "platform/plat_lasterror.h"

struct PlatModuleRecord {
    const PlatResourceEntry* entries; // the attached table, or null
    size_t count;
};

namespace {

PlatModuleRecord s_program{};

// The 16-bit value of an integer name or of "#" and its decimal digits;
// false for any other name.
bool resource_number(const char16_t* name, uint16_t* number)
{
    const auto value = reinterpret_cast<uintptr_t>(name);
    if (value < 0x10000) {
        *number = static_cast<uint16_t>(value);
        return true;
    }
    if (name[0] != u'#' || name[1] == 0)
        return false;
    uint32_t decimal = 0;
    for (const char16_t* at = name + 1; *at != 0; ++at) {
        if (*at < u'0' || *at > u'9')
            return false;
        decimal = decimal * 10 + static_cast<uint32_t>(*at - u'0');
        if (decimal > 0xFFFF)
            return false;
    }
    *number = static_cast<uint16_t>(decimal);
    return true;
}

// The module a call names: null is the program's.
PlatModuleRecord* module_or_program(PlatModuleRecord* module)
{
    if (module == nullptr || module == &s_program)
        return &s_program;
    plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
    return nullptr;
}

} // namespace

void plat_attach_program_resources(const PlatResourceEntry* entries, size_t count)
{
    s_program.entries = entries;
    s_program.count = entries != nullptr ? count : 0;
}

PlatModuleRecord* plat_get_module_handle_w(const char16_t* name)
{
    if (name == nullptr)
        return &s_program;
    plat_set_last_error(PLAT_ERROR_MOD_NOT_FOUND);
    return nullptr;
}

PlatHrsrc plat_find_resource_w(PlatModuleRecord* module, const char16_t* name, const char16_t* type)
{
    PlatModuleRecord* found = module_or_program(module);
    if (found == nullptr)
        return nullptr;
    uint16_t type_number = 0;
    uint16_t id = 0;
    const bool type_readable = type != nullptr && resource_number(type, &type_number);
    const bool name_readable = name != nullptr && resource_number(name, &id);
    bool type_held = false;
    for (size_t i = 0; type_readable && i < found->count; ++i) {
        const PlatResourceEntry& entry = found->entries[i];
        if (entry.type != type_number)
            continue;
        type_held = true;
        if (name_readable && entry.id == id)
            return &entry;
    }
    plat_set_last_error(type_held ? PLAT_ERROR_RESOURCE_NAME_NOT_FOUND : PLAT_ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

const void* plat_load_resource(PlatModuleRecord* module, PlatHrsrc resource)
{
    if (module_or_program(module) == nullptr)
        return nullptr;
    if (resource == nullptr) {
        plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return resource->begin;
}

uint32_t plat_sizeof_resource(PlatModuleRecord* module, PlatHrsrc resource)
{
    if (module_or_program(module) == nullptr)
        return 0;
    if (resource == nullptr) {
        plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
        return 0;
    }
    return static_cast<uint32_t>(resource->end - resource->begin);
}

const void* plat_lock_resource(const void* loaded)
{
    return loaded;
}
