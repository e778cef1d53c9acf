// This module reads random bytes from the kernel's generator.
#include "platform/plat_random.h"

#include "platform/plat_lasterror.h"

#include <cerrno>
#include <sys/random.h>

bool plat_random_bytes(void* buffer, size_t size)
{
    auto p = static_cast<unsigned char*>(buffer);
    // getrandom may deliver fewer bytes than asked for, so the loop goes on behind those already
    // written. A size of 0 succeeds without touching buffer.
    while (size > 0) {
        const ssize_t n = getrandom(p, size, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            plat_set_last_error_from_errno(errno);
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}
