/*
 * Regions of address space are taken through reserve, commit, decommit and release, and after the
 * steps a query shows how the pages are grouped into runs of equal state. Offsets are multiples of
 * the page size read at run time, so the tests do not depend on a particular one. Each test
 * releases its region at the end, since nothing else does.
 */
#include "platform/plat_vmem.h"

#include "platform/plat_guard.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_sysinfo.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

PlatVmemInfo query(const void* address)
{
    PlatVmemInfo info{};
    EXPECT_TRUE(plat_vmem_query(address, &info));
    return info;
}

// The volatile write cannot be optimised away, so the access really happens and can fault under
// plat_guard_run.
void touch_page(void* address)
{
    *static_cast<volatile char*>(address) = 1;
}

} // namespace

TEST(PlatVmem, ReservedRegionsAreAlignedAndQueried)
{
    const size_t page = plat_page_size();
    const size_t size = 2 * 1024 * 1024;
    char* base = static_cast<char*>(plat_vmem_reserve(size));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % plat_allocation_granularity(), 0u);

    // An address inside a page is rounded down to the page start, so base + 100 reports base.
    PlatVmemInfo info = query(base + 100);
    EXPECT_EQ(info.base, base);
    EXPECT_EQ(info.allocation_base, base);
    EXPECT_EQ(info.state, PLAT_MEM_RESERVE);
    EXPECT_EQ(info.region_size, size);

    // Commit two pages in the middle: the query splits the region in runs.
    ASSERT_TRUE(plat_vmem_commit(base + 3 * page + 10, page));
    // One page of bytes starting 10 bytes into page 3 ends 10 bytes into page 4, so both pages are
    // committed. A query counts from the page asked about to the end of its run: one page from
    // page 4, two from page 3.
    info = query(base + 4 * page);
    EXPECT_EQ(info.base, base + 4 * page);
    EXPECT_EQ(info.allocation_base, base);
    EXPECT_EQ(info.state, PLAT_MEM_COMMIT);
    EXPECT_EQ(info.region_size, page);
    info = query(base + 3 * page);
    EXPECT_EQ(info.region_size, 2 * page);
    info = query(base);
    EXPECT_EQ(info.state, PLAT_MEM_RESERVE);
    EXPECT_EQ(info.region_size, 3 * page);
    info = query(base + 5 * page);
    EXPECT_EQ(info.region_size, size - 5 * page);

    EXPECT_TRUE(plat_vmem_release(base));
    EXPECT_EQ(query(base).state, PLAT_MEM_FREE);
    EXPECT_EQ(query(base).allocation_base, nullptr);
}

TEST(PlatVmem, CommitKeepsDataAndDecommitZeroes)
{
    const size_t page = plat_page_size();
    char* base = static_cast<char*>(plat_vmem_alloc(4 * page));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(query(base).region_size, 4 * page);
    std::memset(base, 0x5A, 4 * page);
    // Committing pages that are already committed must leave their contents alone.
    ASSERT_TRUE(plat_vmem_commit(base, 4 * page));
    EXPECT_EQ(base[page], 0x5A);
    ASSERT_TRUE(plat_vmem_decommit(base + page, page));
    EXPECT_EQ(query(base + page).state, PLAT_MEM_RESERVE);
    // A decommitted page faults until it is committed again, then reads 0.
    EXPECT_EQ(plat_guard_run([](void* p) { touch_page(p); }, base + page, nullptr), PLAT_EXCEPTION_ACCESS_VIOLATION);
    // Asking for a single byte commits the whole page that holds it.
    ASSERT_TRUE(plat_vmem_commit(base + page, 1));
    EXPECT_EQ(base[page], 0);
    EXPECT_EQ(base[2 * page], 0x5A);
    EXPECT_TRUE(plat_vmem_release(base));
}

TEST(PlatVmem, MisuseIsRefused)
{
    const size_t page = plat_page_size();
    EXPECT_EQ(plat_vmem_reserve(0), nullptr);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_PARAMETER);
    char* base = static_cast<char*>(plat_vmem_reserve(page));
    ASSERT_NE(base, nullptr);
    // Past the region's end, inside but not at its base, and memory that
    // was never reserved.
    EXPECT_FALSE(plat_vmem_commit(base, 2 * page));
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_ADDRESS);
    EXPECT_FALSE(plat_vmem_release(base + 1));
    int on_stack = 0;
    EXPECT_FALSE(plat_vmem_commit(&on_stack, sizeof on_stack));
    EXPECT_FALSE(plat_vmem_query(base, nullptr));
    // The refused calls above have left the region intact, so this release succeeds, and the next
    // one finds no region at that address.
    EXPECT_TRUE(plat_vmem_release(base));
    EXPECT_FALSE(plat_vmem_release(base));
}
