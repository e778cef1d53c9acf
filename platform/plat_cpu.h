// The processor's own identification: the identification instruction's four
// result registers per leaf, and the processor type in the numbering of the
// Windows system information. Thread-safe; nothing is cached.
#pragma once

#include <cstdint>

// Result registers of the identification instruction, in instruction order.
struct PlatCpuidRegisters {
    uint32_t eax;
    uint32_t ebx;
    uint32_t ecx;
    uint32_t edx;
};

// Runs the identification instruction for leaf and sub-leaf; false and all
// four registers 0 on a processor without it. A leaf beyond what the
// processor knows gives whatever the processor answers for it, as the
// instruction itself does.
bool plat_cpuid(uint32_t leaf, uint32_t sub_leaf, PlatCpuidRegisters* registers);

// The processor type as the Windows system information numbers it: 586 for
// 32-bit x86, 8664 for x86-64, 0 for any other processor.
[[nodiscard]] uint32_t plat_processor_type();
