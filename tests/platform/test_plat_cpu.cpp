// The identification instruction against facts the host states elsewhere.
#include "platform/plat_cpu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

namespace {

// The "flags" line of /proc/cpuinfo, empty where the host has none.
std::string cpuinfo_flags()
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        // The first processor's line stands for all of them. The added space lets the last flag
        // match a search such as " sse2 ", whose spaces keep it from matching part of a longer
        // name.
        if (line.rfind("flags", 0) == 0)
            return line + " ";
    }
    return "";
}

TEST(PlatCpu, IdentificationAgreesWithTheHost)
{
    // Filled with ones so that a refused call is seen to clear the registers.
    PlatCpuidRegisters leaf0{1, 1, 1, 1};
    if (!plat_cpuid(0, 0, &leaf0)) {
        EXPECT_EQ(leaf0.eax | leaf0.ebx | leaf0.ecx | leaf0.edx, 0u);
        EXPECT_EQ(plat_processor_type(), 0u);
        return;
    }
    // The vendor text is EBX, EDX, ECX: 12 printable characters.
    char vendor[13] = {};
    std::memcpy(vendor, &leaf0.ebx, 4);
    std::memcpy(vendor + 4, &leaf0.edx, 4);
    std::memcpy(vendor + 8, &leaf0.ecx, 4);
    for (char c : std::string(vendor, 12))
        EXPECT_TRUE(c >= 0x20 && c < 0x7f) << vendor;
    // Leaf 0 returns the highest basic leaf in EAX, so leaf 1 may be asked for below.
    EXPECT_GE(leaf0.eax, 1u);

    PlatCpuidRegisters leaf1{};
    ASSERT_TRUE(plat_cpuid(1, 0, &leaf1));
    const std::string flags = cpuinfo_flags();
    if (flags.empty())
        GTEST_SKIP() << "no processor flags in /proc/cpuinfo";
    struct Case {
        const char* flag;
        uint32_t bit;
        bool in_ecx;
    };
    const Case cases[] = {{" sse2 ", 26, false}, {" hypervisor ", 31, true}, {" sse4_2 ", 20, true}};
    for (const Case& c : cases) {
        const uint32_t word = c.in_ecx ? leaf1.ecx : leaf1.edx;
        // Checked both ways: a set bit needs its flag listed, and a clear bit needs it absent. For
        // sse2 that is bit 26 of EDX.
        EXPECT_EQ(((word >> c.bit) & 1) != 0, flags.find(c.flag) != std::string::npos) << c.flag;
    }
    EXPECT_NE(plat_processor_type(), 0u);
}

} // namespace
