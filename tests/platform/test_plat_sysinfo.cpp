/*
 * Tests of what the layer reports about its host: processor counts, page facts, the process id,
 * the computer name and the image an address belongs to. Where the system offers the same fact
 * directly, through sysconf, getpid or gethostname, the two answers are compared. Core counting
 * needs machines of many shapes, so its test writes small processor folders under /tmp and has
 * plat_processor_counts_in read each one.
 */
#include "platform/plat_sysinfo.h"

#include "platform/plat_lasterror.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Only its address matters: it marks a place inside the program's own image.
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
    // Each core runs at least one logical processor, so the cores can never be the larger number.
    EXPECT_LE(counts.cores, counts.logical);
    EXPECT_FALSE(plat_processor_counts(nullptr));
}

// A processor folder laid out as the kernel's: the online list, the SMT
// state when the kernel has one, and per processor the package, the core
// number and the list of the processors sharing its core, under the name of
// current kernels or the older one.
struct Topology {
    const char* name;
    const char* online;
    const char* smt_active; // null: no smt folder
    bool older_list_name;
    // (cpu, package, core, processors of the core)
    std::vector<std::tuple<int, int, int, const char*>> cpus;
    // False when the folder lacks something the count needs. The call must then fail, and the two
    // numbers below are not looked at.
    bool counted;
    int32_t cores;
    int32_t logical;
};

void write_file(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, so the file is flushed and closed when this statement ends and is
    // complete before it is read.
    std::ofstream(path) << text << "\n";
}

TEST(PlatSysinfo, CoresCountedFromTopologiesOfEveryKind)
{
    const std::vector<std::tuple<int, int, int, const char*>> eight_single = {
        {0, 0, 0, "0"}, {1, 0, 1, "1"}, {2, 0, 2, "2"}, {3, 0, 3, "3"},
        {4, 0, 4, "4"}, {5, 0, 5, "5"}, {6, 0, 6, "6"}, {7, 0, 7, "7"}};
    // A core is one group of processors that share it, so dividing by the threads per core will
    // not do: groups 0-1, 2-3, 4, 5, 6 and 7 make 6 cores of 8 processors. Nor will the core
    // number alone: in the two-package case each processor has core number 0, and only the package
    // separates the 2 cores. Processors that are offline count nowhere, so 0-2 gives 3 logical
    // ones.
    const Topology topologies[] = {
        {"eight single-thread cores, as on a virtual machine",
         "0-7",
         "0",
         false,
         eight_single,
         true, 8, 8},
        {"eight single-thread cores, kernel without an smt folder",
         "0-7",
         nullptr,
         false,
         eight_single,
         true, 8, 8},
        {"four two-thread cores, second threads numbered after all first ones",
         "0-7",
         "1",
         false,
         {{0, 0, 0, "0,4"}, {1, 0, 1, "1,5"}, {2, 0, 2, "2,6"}, {3, 0, 3, "3,7"},
          {4, 0, 0, "0,4"}, {5, 0, 1, "1,5"}, {6, 0, 2, "2,6"}, {7, 0, 3, "3,7"}},
         true, 4, 8},
        {"two-thread large cores beside single-thread small ones",
         "0-7",
         "1",
         false,
         {{0, 0, 0, "0-1"}, {1, 0, 0, "0-1"}, {2, 0, 4, "2-3"}, {3, 0, 4, "2-3"},
          {4, 0, 8, "4"}, {5, 0, 9, "5"}, {6, 0, 10, "6"}, {7, 0, 11, "7"}},
         true, 6, 8},
        {"two packages whose core numbers repeat, gaps in the online list, older file name",
         "0-1,4-5",
         "1",
         true,
         {{0, 0, 0, "0,4"}, {1, 1, 0, "1,5"}, {4, 0, 0, "0,4"}, {5, 1, 0, "1,5"}},
         true, 2, 4},
        {"a core with one of its two threads taken offline",
         "0-2",
         "1",
         false,
         {{0, 0, 0, "0-1"}, {1, 0, 0, "0-1"}, {2, 0, 1, "2"}},
         true, 2, 3},
        {"no online list", nullptr, "0", false, {{0, 0, 0, "0"}}, false, 0, 0},
        {"a processor without its core's list", "0-1", "1", false, {{0, 0, 0, "0"}}, false, 0, 0},
    };
    // A writable array, because mkdtemp replaces the X characters in place with the name it chose.
    char pattern[] = "/tmp/zv_cpus_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path base(pattern);
    int index = 0;
    for (const Topology& topology : topologies) {
        SCOPED_TRACE(topology.name);
        // Each topology gets a numbered folder of its own, so a file left out of one case cannot
        // be supplied by an earlier one.
        const std::filesystem::path root = base / std::to_string(index++);
        std::filesystem::create_directories(root);
        if (topology.online != nullptr)
            write_file(root / "online", topology.online);
        if (topology.smt_active != nullptr)
            write_file(root / "smt" / "active", topology.smt_active);
        for (const auto& [cpu, package, core, list] : topology.cpus) {
            const std::filesystem::path folder = root / ("cpu" + std::to_string(cpu)) / "topology";
            write_file(folder / "physical_package_id", std::to_string(package));
            write_file(folder / "core_id", std::to_string(core));
            // The older name is written in each case and the current one only where the case
            // allows it. The case with older names therefore passes only if the reader falls back.
            write_file(folder / "thread_siblings_list", list);
            if (!topology.older_list_name)
                write_file(folder / "core_cpus_list", list);
        }
        // No real count is -1, so a call that claims success without filling in the numbers is
        // noticed.
        PlatProcessorCounts counts{-1, -1};
        const bool counted = plat_processor_counts_in(root.c_str(), &counts);
        EXPECT_EQ(counted, topology.counted);
        if (counted) {
            EXPECT_EQ(counts.cores, topology.cores);
            EXPECT_EQ(counts.logical, topology.logical);
        } else {
            EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_NOT_SUPPORTED);
        }
    }
    std::filesystem::remove_all(base);
}

TEST(PlatSysinfo, PageFactsAndProcessId)
{
    EXPECT_EQ(plat_page_size(), static_cast<uint32_t>(sysconf(_SC_PAGESIZE)));
    // A fixed 64 KiB whatever the host's page size, which makes 16 pages where a page has 4096
    // bytes.
    EXPECT_EQ(plat_allocation_granularity(), 65536u);
    EXPECT_EQ(plat_process_id(), static_cast<uint32_t>(getpid()));
}

TEST(PlatSysinfo, ComputerNameReportsTheSizeItNeeds)
{
    char host[256] = {};
    // One byte less than the array is offered, so the last zero stays and ends the text even if
    // the name was cut off.
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    const size_t length = std::strlen(host);

    char buffer[256];
    // The size goes in as the room available. On failure it comes back as the room needed with the
    // terminator, on success as the length without it. For the host name box, 1 fails and gives 4,
    // and 4 succeeds and gives 3. An empty name would fit into one byte, hence the condition
    // below.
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
    // A variable on the stack lies in mapped memory that belongs to no image, so being readable is
    // not enough to have a module.
    EXPECT_EQ(plat_module_of_address(&on_stack), nullptr);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_MOD_NOT_FOUND);
}
