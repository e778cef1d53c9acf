#include "platform/plat_stack.h"

#include "platform/plat_guard.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

volatile uintptr_t s_unmapped_address = 16;

__attribute__((noinline, no_sanitize("undefined", "address"))) void fault_here(void*)
{
    *reinterpret_cast<volatile int*>(s_unmapped_address) = 1;
}

struct Capture {
    void* frames[64];
    size_t count;
};

int capture_filter(PlatExceptionPointers* pointers, void* data)
{
    auto* capture = static_cast<Capture*>(data);
    capture->count = plat_stack_capture(pointers->context, capture->frames, 64);
    return 1;
}


} // namespace

TEST(PlatStack, CaptureFromHereNamesTheModules)
{
    void* frames[64];
    const size_t count = plat_stack_capture(nullptr, frames, 64);
    ASSERT_GE(count, 2u);
    PlatStackSymbol symbol{};
    ASSERT_TRUE(plat_stack_symbol(frames[0], &symbol));
    ASSERT_NE(symbol.module_path, nullptr);
    EXPECT_NE(std::strstr(symbol.module_path, "test_platform"), nullptr) << symbol.module_path;
    EXPECT_EQ(plat_stack_capture(nullptr, frames, 0), 0u);
    EXPECT_EQ(plat_stack_capture(nullptr, frames, 1), 1u);
}

TEST(PlatStack, CaptureFromAFaultStartsAtTheFaultingFunction)
{
    Capture capture{};
    const uint32_t code = plat_guard_run_filtered(fault_here, nullptr, capture_filter, &capture, nullptr);
    EXPECT_EQ(code, PLAT_EXCEPTION_ACCESS_VIOLATION);
    ASSERT_GE(capture.count, 1u);
    // The executable exports no symbols to name it by; the faulting
    // instruction lies a few bytes into the function.
    const auto start = reinterpret_cast<uintptr_t>(&fault_here);
    const auto first = reinterpret_cast<uintptr_t>(capture.frames[0]);
    EXPECT_GE(first, start);
    EXPECT_LT(first, start + 64);
}

TEST(PlatStack, AddressOutsideEveryImageHasNoSymbol)
{
    PlatStackSymbol symbol{};
    EXPECT_FALSE(plat_stack_symbol(reinterpret_cast<const void*>(16), &symbol));
}
