// File mapping over mmap. A mapping object is a duplicate of the file's
// descriptor (its protection remembered in the view list when mapped); a
// view remembers its size for munmap and the file's path for name queries.
#include "platform/plat_filemap.h"

#include "platform/plat_lasterror.h"
#include "platform/plat_utf16.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// One record for each live view, owned by the list from the moment it is linked until the view is
// unmapped.
struct View {
    char* base;
    size_t size;
    char* path; // malloc'd UTF-8, may be null
    View* next;
};

// Guards s_views, the links between records and the paths they own. A record may be read only
// while this is held.
pthread_mutex_t s_map_lock = PTHREAD_MUTEX_INITIALIZER;
View* s_views = nullptr;

// The path of a descriptor's file, or null.
char* descriptor_path(int descriptor)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    char target[PATH_MAX];
    // readlink writes no terminator, so one byte of the buffer is kept back for it.
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return nullptr;
    target[n] = 0;
    return strdup(target);
}

// Null and the invalid value name nothing (never descriptor 0).
int handle_descriptor(PlatHandle handle)
{
    if (handle == nullptr || handle == PLAT_INVALID_HANDLE_VALUE)
        return -1;
    return plat_handle_descriptor(handle);
}

} // namespace

PlatHandle plat_create_file_mapping(PlatHandle file, uint32_t protect, uint64_t maximum_size)
{
    const int descriptor = handle_descriptor(file);
    if (descriptor < 0) {
        plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Only the low byte holds the page protection; flags above it are dropped, so PLAT_SEC_COMMIT
    // | PLAT_PAGE_READWRITE gives 0x04.
    const uint32_t page = protect & 0xFF;
    if (page != PLAT_PAGE_READONLY && page != PLAT_PAGE_READWRITE) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        plat_set_last_error_from_errno(errno);
        return nullptr;
    }
    if (maximum_size == 0 && status.st_size == 0) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER); // an empty file has nothing to map
        return nullptr;
    }
    // Pages past the end of a file cannot be used, so a larger maximum grows the file first: a
    // maximum of 4096 on a 1000-byte file extends it to 4096. A read-only mapping may not do that
    // and fails.
    if (maximum_size > static_cast<uint64_t>(status.st_size)) {
        if (page != PLAT_PAGE_READWRITE || ftruncate(descriptor, static_cast<off_t>(maximum_size)) != 0) {
            plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    }
    // The duplicate lets the caller close the file handle while the mapping lives on. It is closed
    // on exec, and the caller owns it through the returned handle.
    const int copy = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        plat_set_last_error_from_errno(errno);
        return nullptr;
    }
    return plat_handle_make(PlatHandleKind::Descriptor, static_cast<uintptr_t>(copy));
}

void* plat_map_view_of_file(PlatHandle mapping, uint32_t access, uint64_t offset, size_t size)
{
    const int descriptor = handle_descriptor(mapping);
    if (descriptor < 0) {
        plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
        return nullptr;
    }
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        plat_set_last_error_from_errno(errno);
        return nullptr;
    }
    const long page = sysconf(_SC_PAGESIZE);
    // The offset must lie inside the file, which also keeps the subtraction below from wrapping
    // round.
    if (offset % static_cast<uint64_t>(page) != 0 || offset >= static_cast<uint64_t>(status.st_size)) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // With a file of 10000 bytes and offset 8192, a size of 0 becomes 1808. The record keeps this
    // worked-out size, never the 0.
    if (size == 0)
        size = static_cast<size_t>(static_cast<uint64_t>(status.st_size) - offset);
    // Without the write bit the view is read-only, whatever else access holds. A writable shared
    // view needs a descriptor open for both reading and writing, or mmap fails.
    const int protection = (access & PLAT_FILE_MAP_WRITE) ? PROT_READ | PROT_WRITE : PROT_READ;
    void* base = mmap(nullptr, size, protection, MAP_SHARED, descriptor, static_cast<off_t>(offset));
    if (base == MAP_FAILED) {
        plat_set_last_error_from_errno(errno);
        return nullptr;
    }
    // The path is looked up now, while the descriptor is at hand, because the mapping handle may
    // be closed before the view. A null path still gives a working view, but one whose name cannot
    // be queried.
    View* view = new (std::nothrow) View{static_cast<char*>(base), size, descriptor_path(descriptor), nullptr};
    if (view == nullptr) {
        // Without a record the view could never be unmapped by its base, so the mapping is undone.
        munmap(base, size);
        plat_set_last_error_from_errno(ENOMEM);
        return nullptr;
    }
    pthread_mutex_lock(&s_map_lock);
    view->next = s_views;
    s_views = view;
    pthread_mutex_unlock(&s_map_lock);
    return base;
}

int32_t plat_unmap_view_of_file(const void* base)
{
    pthread_mutex_lock(&s_map_lock);
    // link points at the pointer that leads to the current record, so the first record is unlinked
    // in the same way as a later one. Only the exact base matches; an address inside a view does
    // not.
    View** link = &s_views;
    while (*link != nullptr && (*link)->base != base)
        link = &(*link)->next;
    View* view = *link;
    if (view != nullptr)
        *link = view->next;
    pthread_mutex_unlock(&s_map_lock);
    if (view == nullptr) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The record left the list before this point. Once the range is unmapped, another thread may
    // get the same address for a new view, and an old record still listed would be mistaken for
    // it.
    const int result = munmap(view->base, view->size);
    std::free(view->path);
    delete view;
    return result == 0 ? 1 : 0;
}

uint32_t plat_get_mapped_file_name(const void* address, char16_t* out, uint32_t size)
{
    const char* at = static_cast<const char*>(address);
    uint32_t length = 0;
    bool found = false;
    pthread_mutex_lock(&s_map_lock);
    for (const View* view = s_views; view != nullptr; view = view->next) {
        // A view covers base up to, but not including, base + size. The size is the one mapped,
        // not rounded up to whole pages.
        if (at < view->base || at >= view->base + view->size)
            continue;
        found = view->path != nullptr;
        if (found) {
            // The conversion runs under the lock because unmapping the view in another thread
            // would free the path. A result of size units or more counts as not fitting and is
            // turned into a failure.
            const size_t units = plat_utf8_to_u16_buf(view->path, out, size);
            length = units > 0 && units < size ? static_cast<uint32_t>(units) : 0;
            if (length == 0)
                found = false;
        }
        break;
    }
    pthread_mutex_unlock(&s_map_lock);
    if (!found) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    return length;
}

size_t plat_get_view_size(const void* base)
{
    size_t size = 0;
    pthread_mutex_lock(&s_map_lock);
    for (const View* view = s_views; view != nullptr; view = view->next)
        if (view->base == base) {
            size = view->size;
            break;
        }
    pthread_mutex_unlock(&s_map_lock);
    // No view has size 0, since mmap refuses an empty length, so 0 can stand for a base that was
    // not found.
    if (size == 0)
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
    return size;
}
