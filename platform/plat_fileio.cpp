// This module implements reading, writing, positioning and sizing of open
// files through their descriptor handles.

#include "platform/plat_fileio.h"

#include "platform/plat_lasterror.h"

#include <cerrno>
#include <unistd.h>

namespace {

// Returns 0, the failure value of the calls here, so a caller can record errno and fail in one
// return statement.
int32_t fail_with_last_error(int err)
{
    plat_set_last_error_from_errno(err);
    return 0;
}

// The descriptor of a file handle, or -1 with the last error set.
int descriptor_of(PlatHandle file)
{
    // The kind is checked first, so a handle of another kind is refused and its value is never
    // taken for a descriptor number.
    const int fd = plat_handle_kind(file) == PlatHandleKind::Descriptor ? plat_handle_descriptor(file) : -1;
    if (fd < 0)
        plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
    return fd;
}

}  // namespace

int32_t plat_read_file(PlatHandle file, void* buffer, uint32_t count, uint32_t* read_count)
{
    // The count is cleared before the handle is checked, so every failure below leaves 0 in it.
    if (read_count != nullptr)
        *read_count = 0;
    const int fd = descriptor_of(file);
    if (fd < 0)
        return 0;
    ssize_t n;
    // A signal that interrupts the read before any byte has arrived gives EINTR, which is no
    // failure, so the read starts again.
    do {
        n = read(fd, buffer, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return fail_with_last_error(errno);
    if (read_count != nullptr)
        *read_count = static_cast<uint32_t>(n);
    return 1;
}

int32_t plat_write_file(PlatHandle file, const void* data, uint32_t count, uint32_t* written)
{
    if (written != nullptr)
        *written = 0;
    const int fd = descriptor_of(file);
    if (fd < 0)
        return 0;
    uint32_t done = 0;
    // The host may take fewer bytes than asked, so the loop goes on from where it stopped: with
    // count 10 and a first write of 4, the next one passes data + 4 and 6 bytes. A count of 0
    // never reaches the host and succeeds.
    while (done < count) {
        const ssize_t n = write(fd, static_cast<const char*>(data) + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // The bytes written before the failure stay in the file, so their number is reported
            // along with it.
            if (written != nullptr)
                *written = done;
            return fail_with_last_error(errno);
        }
        done += static_cast<uint32_t>(n);
    }
    if (written != nullptr)
        *written = done;
    return 1;
}

int32_t plat_set_file_pointer_ex(PlatHandle file, int64_t distance, int64_t* position, uint32_t origin)
{
    const int fd = descriptor_of(file);
    if (fd < 0)
        return 0;
    // This must come before the choice of whence, which would take any unknown origin for the end
    // of the file.
    if (origin > PLAT_FILE_END) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int whence = origin == PLAT_FILE_BEGIN ? SEEK_SET : origin == PLAT_FILE_CURRENT ? SEEK_CUR : SEEK_END;
    const off_t moved = lseek(fd, static_cast<off_t>(distance), whence);
    if (moved < 0) {
        // The origin is known to be good here, so EINVAL is reported as a position before the
        // start, such as distance -10 from the beginning.
        if (errno == EINVAL) {
            plat_set_last_error(PLAT_ERROR_NEGATIVE_SEEK);
            return 0;
        }
        return fail_with_last_error(errno);
    }
    if (position != nullptr)
        *position = static_cast<int64_t>(moved);
    return 1;
}

int32_t plat_set_end_of_file(PlatHandle file)
{
    const int fd = descriptor_of(file);
    if (fd < 0)
        return 0;
    // Moving by 0 from the current position only reads it. The file is then cut, or extended with
    // zero bytes, to that length.
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0 || ftruncate(fd, at) != 0)
        return fail_with_last_error(errno);
    return 1;
}

PlatHandle plat_get_osfhandle(int descriptor)
{
    if (descriptor < 0) {
        plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
        return PLAT_INVALID_HANDLE_VALUE;
    }
    return plat_handle_make(PlatHandleKind::Descriptor, static_cast<uintptr_t>(descriptor));
}

int plat_chsize(int descriptor, int64_t size)
{
    // Errors come back as errno values from this call; the last error is not touched.
    if (size < 0)
        return EINVAL;
    int rc;
    do {
        rc = ftruncate(descriptor, static_cast<off_t>(size));
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}
