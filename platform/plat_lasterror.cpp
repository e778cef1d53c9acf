// This module keeps the per-thread last error and translates errno values.
#include "platform/plat_lasterror.h"

#include <cerrno>

namespace {

// Zero-initialised per thread; plain data, so no thread-exit work.
thread_local uint32_t s_last_error = 0;

struct ErrnoMapping {
    int errno_value;
    uint32_t windows_error;
};

// Chosen to read the way Windows reports the same failure of the same call
// (a missing path component is "path not found", a busy file "sharing
// violation", a too small buffer "insufficient buffer").
const ErrnoMapping s_errno_mappings[] = {
    {EPERM, PLAT_ERROR_ACCESS_DENIED},
    {ENOENT, PLAT_ERROR_FILE_NOT_FOUND},
    {ESRCH, PLAT_ERROR_INVALID_PARAMETER},
    {EINTR, PLAT_ERROR_INTERRUPT},
    {EIO, PLAT_ERROR_IO_DEVICE},
    {ENXIO, PLAT_ERROR_DEV_NOT_EXIST},
    {E2BIG, PLAT_ERROR_INVALID_PARAMETER},
    {ENOEXEC, PLAT_ERROR_BAD_EXE_FORMAT},
    {EBADF, PLAT_ERROR_INVALID_HANDLE},
    {ECHILD, PLAT_ERROR_WAIT_NO_CHILDREN},
    {EAGAIN, PLAT_ERROR_BUSY},
    {ENOMEM, PLAT_ERROR_NOT_ENOUGH_MEMORY},
    {EACCES, PLAT_ERROR_ACCESS_DENIED},
    {EFAULT, PLAT_ERROR_NOACCESS},
    {EBUSY, PLAT_ERROR_BUSY},
    {EEXIST, PLAT_ERROR_ALREADY_EXISTS},
    {EXDEV, PLAT_ERROR_NOT_SAME_DEVICE},
    {ENODEV, PLAT_ERROR_INVALID_DRIVE},
    {ENOTDIR, PLAT_ERROR_PATH_NOT_FOUND},
    {EISDIR, PLAT_ERROR_ACCESS_DENIED},
    {EINVAL, PLAT_ERROR_INVALID_PARAMETER},
    {ENFILE, PLAT_ERROR_TOO_MANY_OPEN_FILES},
    {EMFILE, PLAT_ERROR_TOO_MANY_OPEN_FILES},
    {ENOTTY, PLAT_ERROR_INVALID_FUNCTION},
    {ETXTBSY, PLAT_ERROR_SHARING_VIOLATION},
    {EFBIG, PLAT_ERROR_FILE_TOO_LARGE},
    {ENOSPC, PLAT_ERROR_DISK_FULL},
    {ESPIPE, PLAT_ERROR_SEEK},
    {EROFS, PLAT_ERROR_WRITE_PROTECT},
    {EMLINK, PLAT_ERROR_TOO_MANY_LINKS},
    {EPIPE, PLAT_ERROR_BROKEN_PIPE},
    {EDOM, PLAT_ERROR_INVALID_PARAMETER},
    {ERANGE, PLAT_ERROR_INSUFFICIENT_BUFFER},
    {EDEADLK, PLAT_ERROR_POSSIBLE_DEADLOCK},
    {ENAMETOOLONG, PLAT_ERROR_FILENAME_EXCED_RANGE},
    {ENOLCK, PLAT_ERROR_LOCK_VIOLATION},
    {ENOSYS, PLAT_ERROR_CALL_NOT_IMPLEMENTED},
    {ENOTEMPTY, PLAT_ERROR_DIR_NOT_EMPTY},
    {ELOOP, PLAT_ERROR_CANT_RESOLVE_FILENAME},
    {EOVERFLOW, PLAT_ERROR_ARITHMETIC_OVERFLOW},
    {EILSEQ, PLAT_ERROR_NO_UNICODE_TRANSLATION},
    {ENOTSUP, PLAT_ERROR_NOT_SUPPORTED},
    {ETIMEDOUT, PLAT_ERROR_TIMEOUT},
    {ECANCELED, PLAT_ERROR_CANCELLED},
};

} // namespace

uint32_t plat_get_last_error()
{
    return s_last_error;
}

void plat_set_last_error(uint32_t code)
{
    s_last_error = code;
}

uint32_t plat_error_from_errno(int err)
{
    if (err == 0)
        return PLAT_ERROR_SUCCESS;
    for (const ErrnoMapping& mapping : s_errno_mappings) {
        if (mapping.errno_value == err)
            return mapping.windows_error;
    }
    return PLAT_ERROR_FUNCTION_FAILED;
}

void plat_set_last_error_from_errno(int err)
{
    s_last_error = plat_error_from_errno(err);
}
