// This module reads machine facts from sysconf and /sys, and maps code
// addresses to loaded images through the dynamic linker.
#include "platform/plat_sysinfo.h"

#include "platform/plat_lasterror.h"
#include "platform/plat_utf16.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

constexpr uint32_t ALLOCATION_GRANULARITY = 65536;

// The largest CPU number whose topology is read; beyond it the counts are
// left to the fallback.
constexpr int MAX_CPUS = 4096;

// Reads the start of a small file with plain descriptor calls: the topology
// walk reads two files per processor at every start-up.
bool read_small_file(const char* path, char* buffer, size_t capacity)
{
    const int descriptor = open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    size_t length = 0;
    while (length < capacity - 1) {
        const ssize_t got = read(descriptor, buffer + length, capacity - 1 - length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        length += static_cast<size_t>(got);
    }
    close(descriptor);
    buffer[length] = '\0';
    return length > 0;
}

bool read_topology_value(int cpu, const char* name, long* value)
{
    char path[128];
    std::snprintf(path, sizeof path, "/sys/devices/system/cpu/cpu%d/topology/%s", cpu, name);
    char text[32];
    if (!read_small_file(path, text, sizeof text))
        return false;
    char* end = nullptr;
    *value = std::strtol(text, &end, 10);
    return end != text;
}

struct CoreKey {
    long package;
    long core;
};

} // namespace

bool plat_processor_counts(PlatProcessorCounts* counts)
{
    if (!counts) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return false;
    }
    // The online list reads like "0-3,8-11".
    char online[1024];
    if (!read_small_file("/sys/devices/system/cpu/online", online, sizeof online)) {
        plat_set_last_error(PLAT_ERROR_NOT_SUPPORTED);
        return false;
    }
    CoreKey* cores = static_cast<CoreKey*>(std::malloc(MAX_CPUS * sizeof(CoreKey)));
    if (!cores) {
        plat_set_last_error(PLAT_ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    int32_t core_count = 0;
    int32_t logical_count = 0;
    bool ok = true;
    const char* cursor = online;
    while (ok && *cursor >= '0' && *cursor <= '9') {
        char* end = nullptr;
        const long first = std::strtol(cursor, &end, 10);
        long last = first;
        if (*end == '-')
            last = std::strtol(end + 1, &end, 10);
        for (long cpu = first; ok && cpu <= last; cpu++) {
            CoreKey key{};
            if (cpu >= MAX_CPUS || !read_topology_value(static_cast<int>(cpu), "physical_package_id", &key.package) ||
                !read_topology_value(static_cast<int>(cpu), "core_id", &key.core)) {
                ok = false;
                break;
            }
            logical_count++;
            bool seen = false;
            for (int32_t i = 0; i < core_count && !seen; i++)
                seen = cores[i].package == key.package && cores[i].core == key.core;
            if (!seen)
                cores[core_count++] = key;
        }
        cursor = *end == ',' ? end + 1 : end;
    }
    std::free(cores);
    if (!ok || core_count == 0) {
        plat_set_last_error(PLAT_ERROR_NOT_SUPPORTED);
        return false;
    }
    counts->cores = core_count;
    counts->logical = logical_count;
    return true;
}

int32_t plat_processor_count()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 && count <= INT32_MAX ? static_cast<int32_t>(count) : 1;
}

uint32_t plat_page_size()
{
    static const uint32_t s_page_size = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
    return s_page_size;
}

uint32_t plat_allocation_granularity()
{
    return ALLOCATION_GRANULARITY;
}

bool plat_computer_name(char* buffer, size_t* size)
{
    if (!size || (!buffer && *size != 0)) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return false;
    }
    char name[HOST_NAME_MAX + 1];
    if (gethostname(name, sizeof name) != 0) {
        plat_set_last_error_from_errno(errno);
        return false;
    }
    name[HOST_NAME_MAX] = '\0';
    const size_t length = std::strlen(name);
    if (*size < length + 1) {
        *size = length + 1;
        plat_set_last_error(PLAT_ERROR_BUFFER_OVERFLOW);
        return false;
    }
    std::memcpy(buffer, name, length + 1);
    *size = length;
    return true;
}

int32_t plat_get_computer_name_a(char* buffer, uint32_t* size)
{
    if (size == nullptr) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t length = buffer != nullptr ? *size : 0;
    const bool done = plat_computer_name(buffer, &length);
    *size = static_cast<uint32_t>(length);
    return done ? 1 : 0;
}

int32_t plat_get_computer_name_w(char16_t* buffer, uint32_t* size)
{
    if (size == nullptr) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    char name[HOST_NAME_MAX + 1];
    size_t length = sizeof name;
    if (!plat_computer_name(name, &length))
        return 0;
    const size_t units = plat_utf8_to_u16_buf(name, buffer, buffer != nullptr ? *size : 0);
    if (buffer == nullptr || units >= *size) {
        *size = static_cast<uint32_t>(units + 1);
        plat_set_last_error(PLAT_ERROR_BUFFER_OVERFLOW);
        return 0;
    }
    *size = static_cast<uint32_t>(units);
    return 1;
}

uint32_t plat_process_id()
{
    return static_cast<uint32_t>(getpid());
}

void* plat_module_of_address(const void* address)
{
    Dl_info info;
    if (!address || dladdr(address, &info) == 0 || !info.dli_fbase) {
        plat_set_last_error(PLAT_ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return info.dli_fbase;
}

uint16_t plat_processor_architecture()
{
    utsname names{};
    if (uname(&names) != 0)
        return PLAT_PROCESSOR_ARCHITECTURE_UNKNOWN;
    struct Machine {
        const char* name;
        uint16_t architecture;
    };
    static const Machine machines[] = {
        {"x86_64", PLAT_PROCESSOR_ARCHITECTURE_AMD64}, {"aarch64", PLAT_PROCESSOR_ARCHITECTURE_ARM64},
        {"ia64", PLAT_PROCESSOR_ARCHITECTURE_IA64},    {"i686", PLAT_PROCESSOR_ARCHITECTURE_INTEL},
        {"i586", PLAT_PROCESSOR_ARCHITECTURE_INTEL},   {"i386", PLAT_PROCESSOR_ARCHITECTURE_INTEL},
        {"arm", PLAT_PROCESSOR_ARCHITECTURE_ARM},
    };
    for (const Machine& machine : machines)
        if (std::strncmp(names.machine, machine.name, std::strlen(machine.name)) == 0)
            return machine.architecture;
    return PLAT_PROCESSOR_ARCHITECTURE_UNKNOWN;
}

int32_t plat_is_wow64_process()
{
    if (sizeof(void*) != 4)
        return 0;
    const uint16_t machine = plat_processor_architecture();
    return machine == PLAT_PROCESSOR_ARCHITECTURE_AMD64 || machine == PLAT_PROCESSOR_ARCHITECTURE_ARM64 ? 1 : 0;
}
