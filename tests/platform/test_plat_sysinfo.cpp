#include "platform/plat_sysinfo.h"

#include "platform/plat_lasterror.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

int function_in_this_program()
{
    return 1;
}

} // namespace

TEST(PlatSysinfo, ProcessorCountsAreConsistent)
{
    const int32_t online = plat_processor_count();
    EXPECT_GE(online, 1);
    PlatProcessorCounts counts{};
    if (!plat_processor_counts(&counts))
        GTEST_SKIP() << "processor topology not readable on this host";
    EXPECT_EQ(counts.logical, online);
    EXPECT_GE(counts.cores, 1);
    EXPECT_LE(counts.cores, counts.logical);
    EXPECT_FALSE(plat_processor_counts(nullptr));
}

TEST(PlatSysinfo, PageFactsAndProcessId)
{
    EXPECT_EQ(plat_page_size(), static_cast<uint32_t>(sysconf(_SC_PAGESIZE)));
    EXPECT_EQ(plat_allocation_granularity(), 65536u);
    EXPECT_EQ(plat_process_id(), static_cast<uint32_t>(getpid()));
}

TEST(PlatSysinfo, ComputerNameReportsTheSizeItNeeds)
{
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    const size_t length = std::strlen(host);

    char buffer[256];
    size_t size = 1;
    if (length > 0) {
        EXPECT_FALSE(plat_computer_name(buffer, &size));
        EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_BUFFER_OVERFLOW);
        EXPECT_EQ(size, length + 1);
    }
    size = length + 1; // exactly enough
    ASSERT_TRUE(plat_computer_name(buffer, &size));
    EXPECT_EQ(size, length);
    EXPECT_STREQ(buffer, host);
    EXPECT_FALSE(plat_computer_name(nullptr, nullptr));
}

TEST(PlatSysinfo, ModuleOfAddressNamesTheImage)
{
    void* program = plat_module_of_address(reinterpret_cast<const void*>(&function_in_this_program));
    ASSERT_NE(program, nullptr);
    // The layer is linked into the program, so its code shares the image.
    EXPECT_EQ(plat_module_of_address(reinterpret_cast<const void*>(&plat_process_id)), program);
    void* libc = plat_module_of_address(reinterpret_cast<const void*>(&std::abort));
    ASSERT_NE(libc, nullptr);
    EXPECT_NE(libc, program);
    int on_stack = 0;
    EXPECT_EQ(plat_module_of_address(&on_stack), nullptr);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_MOD_NOT_FOUND);
}
