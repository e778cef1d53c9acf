// Facts about the machine and the process: processor counts, page size and
// allocation granularity, the computer name, the process id and the loaded
// module that holds a code address. Thread-safe; nothing here is cached
// except the page size.
#pragma once

#include <cstddef>
#include <cstdint>

struct PlatProcessorCounts {
    int32_t cores;   // physical cores of all packages
    int32_t logical; // logical processors (hardware threads) of those cores
};

// Counts the online processors by core; false (last error set) when the
// host's topology cannot be read.
bool plat_processor_counts(PlatProcessorCounts* counts);
// The same count from a folder laid out as /sys/devices/system/cpu is.
bool plat_processor_counts_in(const char* root, PlatProcessorCounts* counts);
// The number of online logical processors, at least 1.
[[nodiscard]] int32_t plat_processor_count();

[[nodiscard]] uint32_t plat_page_size();
// Reserved regions start at multiples of this (64 KB), which the runtime's
// page pools rely on.
[[nodiscard]] uint32_t plat_allocation_granularity();

// Copies the computer name (the host name) into buffer. *size holds the
// buffer's capacity in bytes; on success it receives the length without the
// terminator. A buffer that is too small gives false, last error
// PLAT_ERROR_BUFFER_OVERFLOW and the needed size with the terminator.
bool plat_computer_name(char* buffer, size_t* size);
// GetComputerName in its narrow (UTF-8) and wide (UTF-16) forms: *size holds
// the buffer's capacity in units and receives the name's length; a buffer
// that is null or too small fails with PLAT_ERROR_BUFFER_OVERFLOW and the
// size needed with the terminator. Returns 1, or 0 with the last error set.
int32_t plat_get_computer_name_a(char* buffer, uint32_t* size);
int32_t plat_get_computer_name_w(char16_t* buffer, uint32_t* size);

[[nodiscard]] uint32_t plat_process_id();

// GetSystemInfo's processor architecture of the host machine: 0 x86, 5 ARM,
// 9 x64, 12 ARM64, 0xFFFF unknown.
constexpr uint16_t PLAT_PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr uint16_t PLAT_PROCESSOR_ARCHITECTURE_ARM = 5;
constexpr uint16_t PLAT_PROCESSOR_ARCHITECTURE_IA64 = 6;
constexpr uint16_t PLAT_PROCESSOR_ARCHITECTURE_AMD64 = 9;
constexpr uint16_t PLAT_PROCESSOR_ARCHITECTURE_ARM64 = 12;
constexpr uint16_t PLAT_PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF;
[[nodiscard]] uint16_t plat_processor_architecture();
// IsWow64Process for the calling process: 1 for a 32-bit program on a 64-bit
// machine.
[[nodiscard]] int32_t plat_is_wow64_process();

// The load address of the executable or shared library whose image holds
// address; null (last error PLAT_ERROR_MOD_NOT_FOUND) for an address that
// lies in no loaded image.
[[nodiscard]] void* plat_module_of_address(const void* address);
