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

// Reads the start of a small file with plain descriptor calls: the count of
// cores reads a few of them at every start-up.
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

// Calls visit(cpu) for every number of a CPU list such as "0-3,8-11";
// stops, giving false, when visit does.
template <typename Visit>
bool for_each_listed_cpu(const char* list, Visit visit)
{
    const char* cursor = list;
    while (*cursor >= '0' && *cursor <= '9') {
        char* end = nullptr;
        const long first = std::strtol(cursor, &end, 10);
        long last = first;
        if (*end == '-')
            last = std::strtol(end + 1, &end, 10);
        for (long cpu = first; cpu <= last; cpu++)
            if (!visit(cpu))
                return false;
        cursor = *end == ',' ? end + 1 : end;
    }
    return true;
}

// The list of the online CPUs that share cpu's core (itself among them).
// Kernels before 5.7 name the file by its older name only.
bool read_core_cpus(const char* root, long cpu, char* list, size_t capacity)
{
    char path[PATH_MAX];
    std::snprintf(path, sizeof path, "%s/cpu%ld/topology/core_cpus_list", root, cpu);
    if (read_small_file(path, list, capacity))
        return true;
    std::snprintf(path, sizeof path, "%s/cpu%ld/topology/thread_siblings_list", root, cpu);
    return read_small_file(path, list, capacity);
}

} // namespace

bool plat_processor_counts_in(const char* root, PlatProcessorCounts* counts)
{
    if (!root || !counts) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return false;
    }
    char path[PATH_MAX];
    std::snprintf(path, sizeof path, "%s/online", root);
    char online[1024];
    if (!read_small_file(path, online, sizeof online)) {
        plat_set_last_error(PLAT_ERROR_NOT_SUPPORTED);
        return false;
    }
    int32_t logical_count = 0;
    (void)for_each_listed_cpu(online, [&](long) {
        logical_count++;
        return true;
    });
    // Without a core that runs two threads online every processor is a core
    // of its own: one file answers for all of them.
    char active[8];
    std::snprintf(path, sizeof path, "%s/smt/active", root);
    if (logical_count > 0 && read_small_file(path, active, sizeof active) && active[0] == '0') {
        counts->cores = counts->logical = logical_count;
        return true;
    }
    // Otherwise one file per core: each processor not yet counted names the
    // others of its core, which are then passed over.
    unsigned char* counted = static_cast<unsigned char*>(std::calloc(MAX_CPUS, 1));
    if (!counted) {
        plat_set_last_error(PLAT_ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    int32_t core_count = 0;
    const bool ok = for_each_listed_cpu(online, [&](long cpu) {
        if (cpu >= MAX_CPUS)
            return false;
        if (counted[cpu])
            return true;
        char siblings[1024];
        if (!read_core_cpus(root, cpu, siblings, sizeof siblings))
            return false;
        counted[cpu] = 1;
        (void)for_each_listed_cpu(siblings, [&](long sibling) {
            if (sibling < MAX_CPUS)
                counted[sibling] = 1;
            return true;
        });
        core_count++;
        return true;
    });
    std::free(counted);
    if (!ok || core_count == 0) {
        plat_set_last_error(PLAT_ERROR_NOT_SUPPORTED);
        return false;
    }
    counts->cores = core_count;
    counts->logical = logical_count;
    return true;
}

bool plat_processor_counts(PlatProcessorCounts* counts)
{
    return plat_processor_counts_in("/sys/devices/system/cpu", counts);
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
