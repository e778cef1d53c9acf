// The identification instruction through the compiler's <cpuid.h>.
#include "platform/plat_cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

bool plat_cpuid(uint32_t leaf, uint32_t sub_leaf, PlatCpuidRegisters* registers)
{
#if defined(__x86_64__) || defined(__i386__)
    // The raw instruction rather than __get_cpuid_count: that one refuses the
    // hypervisor leaves 0x40000000 and up, which lie beyond the highest
    // standard leaf yet are answered by every hypervisor.
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid_count(leaf, sub_leaf, eax, ebx, ecx, edx);
    *registers = {eax, ebx, ecx, edx};
    return true;
#else
    (void)leaf;
    (void)sub_leaf;
    *registers = {0, 0, 0, 0};
    return false;
#endif
}

uint32_t plat_processor_type()
{
#if defined(__x86_64__)
    return 8664;
#elif defined(__i386__)
    return 586;
#else
    return 0;
#endif
}
