// This module implements reserved regions over anonymous mappings. The host
// has no notion of a region's allocation base or of reserved-but-not-
// committed pages, so the module keeps a sorted table of its regions with a
// bitmap of committed pages each; the table is allocated with malloc, since
// the runtime's allocators sit on top of this module.
#include "platform/plat_vmem.h"

#include "platform/plat_lasterror.h"
#include "platform/plat_sysinfo.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sys/mman.h>

namespace {

// One calloc block holds the header and its bitmap, so a single free releases both. The bitmap
// takes one 64-bit word per 64 pages: 100 pages need two words, and the 28 bits past page 99 stay
// zero, which the word-wise scan in plat_vmem_query relies on.
struct Region {
    uintptr_t base;
    size_t size;       // whole pages
    size_t page_count;
    uint64_t committed[]; // bit per page
};

// Guards the array, its counters and the bitmaps of the regions in it. The table helpers below
// take no lock themselves, so their callers must hold it.
pthread_mutex_t s_table_lock = PTHREAD_MUTEX_INITIALIZER;
Region** s_regions = nullptr; // sorted by base
size_t s_region_count = 0;
size_t s_region_capacity = 0;

size_t page_size()
{
    return plat_page_size();
}

// Works for units that are not powers of two: 5000 with unit 4096 gives 9095 / 4096 * 4096 = 8192.
// The sum wraps for values near SIZE_MAX, so reserve bounds the size first.
size_t round_up(size_t value, size_t unit)
{
    return (value + unit - 1) / unit * unit;
}

// Index of the first region whose base is above address.
size_t upper_index(uintptr_t address)
{
    // With bases 0x10000 and 0x30000, address 0x30000 gives 2 and address 0x8000 gives 0, so the
    // region that may own an address sits one slot before the result.
    size_t low = 0;
    size_t high = s_region_count;
    while (low < high) {
        const size_t middle = (low + high) / 2;
        if (s_regions[middle]->base <= address)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

Region* region_containing(uintptr_t address)
{
    const size_t index = upper_index(address);
    if (index == 0)
        return nullptr;
    Region* region = s_regions[index - 1];
    // Regions do not overlap, so the nearest base at or below the address is the sole candidate.
    // The address one past the end has an offset equal to size and is refused.
    return address - region->base < region->size ? region : nullptr;
}

bool table_insert(Region* region)
{
    if (s_region_count == s_region_capacity) {
        const size_t capacity = s_region_capacity ? s_region_capacity * 2 : 64;
        // When realloc fails the old array is still valid, and s_regions is overwritten after the
        // check, so the table stays usable and reserve can undo its mapping.
        void* grown = std::realloc(s_regions, capacity * sizeof(Region*));
        if (!grown)
            return false;
        s_regions = static_cast<Region**>(grown);
        s_region_capacity = capacity;
    }
    const size_t index = upper_index(region->base);
    std::memmove(s_regions + index + 1, s_regions + index, (s_region_count - index) * sizeof(Region*));
    s_regions[index] = region;
    s_region_count++;
    return true;
}

void table_remove(Region* region)
{
    // The region must be in the table: bases are unique, so upper_index lands just past its own
    // slot. The Region itself is not freed here; that stays with the caller.
    const size_t index = upper_index(region->base) - 1;
    std::memmove(s_regions + index, s_regions + index + 1, (s_region_count - index - 1) * sizeof(Region*));
    s_region_count--;
}

bool page_committed(const Region* region, size_t page)
{
    return (region->committed[page / 64] >> (page % 64)) & 1;
}

void mark_pages(Region* region, size_t first, size_t count, bool committed)
{
    for (size_t page = first; page < first + count; page++) {
        const uint64_t bit = uint64_t(1) << (page % 64);
        if (committed)
            region->committed[page / 64] |= bit;
        else
            region->committed[page / 64] &= ~bit;
    }
}

// Maps size bytes of inaccessible space at a granularity boundary by
// over-mapping and trimming both ends.
void* map_aligned(size_t size)
{
    const size_t granularity = plat_allocation_granularity();
    // One extra granule guarantees an aligned start inside the mapping. With 64 KB granules, a raw
    // start of 0x70003000 aligns to 0x70010000, so 0xD000 bytes are cut in front and 0x3000
    // behind. Size must be whole pages, or the tail would not start on a page boundary.
    const size_t span = size + granularity;
    void* raw = mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = round_up(start, granularity);
    if (aligned > start)
        munmap(raw, aligned - start);
    const uintptr_t tail = aligned + size;
    const uintptr_t end = start + span;
    if (end > tail)
        munmap(reinterpret_cast<void*>(tail), end - tail);
    return reinterpret_cast<void*>(aligned);
}

void* reserve(size_t size, bool commit)
{
    // The upper bound keeps the page rounding and the extra granule in map_aligned from wrapping
    // around.
    if (size == 0 || size > SIZE_MAX / 2) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    size = round_up(size, page_size());
    const size_t page_count = size / page_size();
    const size_t bitmap_words = (page_count + 63) / 64;
    Region* region = static_cast<Region*>(std::calloc(1, sizeof(Region) + bitmap_words * sizeof(uint64_t)));
    if (!region) {
        plat_set_last_error(PLAT_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* base = map_aligned(size);
    if (!base || (commit && mprotect(base, size, PROT_READ | PROT_WRITE) != 0)) {
        // Taken before munmap and free, which may overwrite errno.
        const int err = errno;
        if (base)
            munmap(base, size);
        std::free(region);
        plat_set_last_error(err == ENOMEM ? PLAT_ERROR_NOT_ENOUGH_MEMORY : plat_error_from_errno(err));
        return nullptr;
    }
    region->base = reinterpret_cast<uintptr_t>(base);
    region->size = size;
    region->page_count = page_count;
    if (commit)
        mark_pages(region, 0, page_count, true);
    // The region is complete, bitmap included, before it enters the table, so other threads cannot
    // see a half-built one.
    pthread_mutex_lock(&s_table_lock);
    const bool inserted = table_insert(region);
    pthread_mutex_unlock(&s_table_lock);
    if (!inserted) {
        munmap(base, size);
        std::free(region);
        plat_set_last_error(PLAT_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return base;
}

// Finds the region and page range of [address, address + size); false
// when the range is empty or leaves its region. Table lock held.
bool locate_range(void* address, size_t size, Region** region, size_t* first_page, size_t* page_count)
{
    const uintptr_t start = reinterpret_cast<uintptr_t>(address);
    Region* found = address ? region_containing(start) : nullptr;
    // Compares against the bytes left in the region instead of computing address + size, which
    // could wrap for a huge size.
    if (!found || size == 0 || size > found->base + found->size - start)
        return false;
    const size_t first = (start - found->base) / page_size();
    // The last byte decides the last page. With 4096-byte pages, offset 4095 and size 2 touch
    // pages 0 and 1, so the count is 2.
    const size_t last = (start - found->base + size - 1) / page_size();
    *region = found;
    *first_page = first;
    *page_count = last - first + 1;
    return true;
}

bool change_commit(void* address, size_t size, bool commit)
{
    pthread_mutex_lock(&s_table_lock);
    Region* region = nullptr;
    size_t first = 0;
    size_t count = 0;
    bool ok = locate_range(address, size, &region, &first, &count);
    int err = EINVAL;
    if (ok) {
        void* pages = reinterpret_cast<void*>(region->base + first * page_size());
        const size_t bytes = count * page_size();
        if (commit) {
            // Anonymous pages read as zeros at first touch, so granting access is all a commit
            // needs, and a page already committed keeps its contents.
            ok = mprotect(pages, bytes, PROT_READ | PROT_WRITE) == 0;
        } else {
            // Dropping the pages first makes a later commit see zeros.
            ok = madvise(pages, bytes, MADV_DONTNEED) == 0 && mprotect(pages, bytes, PROT_NONE) == 0;
        }
        err = errno;
        if (ok)
            mark_pages(region, first, count, commit);
    }
    pthread_mutex_unlock(&s_table_lock);
    if (!ok) {
        // locate_range writes its outputs on success alone, so a null region tells a bad range
        // from a failed system call.
        const bool bad_range = !region;
        plat_set_last_error(bad_range ? PLAT_ERROR_INVALID_ADDRESS
                                      : (err == ENOMEM ? PLAT_ERROR_NOT_ENOUGH_MEMORY : plat_error_from_errno(err)));
    }
    return ok;
}

} // namespace

void* plat_vmem_reserve(size_t size)
{
    return reserve(size, false);
}

void* plat_vmem_alloc(size_t size)
{
    return reserve(size, true);
}

bool plat_vmem_commit(void* address, size_t size)
{
    return change_commit(address, size, true);
}

bool plat_vmem_decommit(void* address, size_t size)
{
    return change_commit(address, size, false);
}

bool plat_vmem_release(void* base)
{
    pthread_mutex_lock(&s_table_lock);
    Region* region = base ? region_containing(reinterpret_cast<uintptr_t>(base)) : nullptr;
    // An address inside a region finds it too, but only the exact base may release it.
    if (!region || region->base != reinterpret_cast<uintptr_t>(base)) {
        pthread_mutex_unlock(&s_table_lock);
        plat_set_last_error(PLAT_ERROR_INVALID_ADDRESS);
        return false;
    }
    // The entry leaves the table before the munmap. In the other order, a concurrent reserve could
    // be given the same addresses while the old entry was still listed.
    table_remove(region);
    pthread_mutex_unlock(&s_table_lock);
    munmap(base, region->size);
    std::free(region);
    return true;
}

bool plat_vmem_query(const void* address, PlatVmemInfo* info)
{
    if (!info) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return false;
    }
    const uintptr_t page_mask = ~(uintptr_t(page_size()) - 1);
    const uintptr_t page = reinterpret_cast<uintptr_t>(address) & page_mask;
    PlatVmemInfo result{reinterpret_cast<void*>(page), nullptr, page_size(), PLAT_MEM_FREE};
    pthread_mutex_lock(&s_table_lock);
    if (const Region* region = region_containing(page)) {
        const size_t first = (page - region->base) / page_size();
        const bool committed = page_committed(region, first);
        size_t last = first + 1;
        while (last < region->page_count) {
            const uint64_t word = region->committed[last / 64];
            // Skips 64 pages at once when a whole word matches the state of the first page.
            if (last % 64 == 0 && word == (committed ? ~uint64_t(0) : 0)) {
                last += 64;
                continue;
            }
            if (page_committed(region, last) != committed)
                break;
            last++;
        }
        // Unused bits of the last word are zero and count as reserved in the skip above. For 100
        // reserved pages queried from page 0, last goes from 64 to 128 and is cut back to 100.
        if (last > region->page_count)
            last = region->page_count;
        result.allocation_base = reinterpret_cast<void*>(region->base);
        result.region_size = (last - first) * page_size();
        result.state = committed ? PLAT_MEM_COMMIT : PLAT_MEM_RESERVE;
    }
    pthread_mutex_unlock(&s_table_lock);
    *info = result;
    return true;
}
