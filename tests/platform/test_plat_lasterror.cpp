/*
 * Covers the translation of errno values into Windows error numbers and the rule that every thread
 * has its own last error. The second test sets an error here, lets another thread read and change
 * its own, and then looks at this one again.
 */
#include "platform/plat_lasterror.h"

#include "platform/plat_thread.h"

#include <cerrno>
#include <gtest/gtest.h>

TEST(PlatLastError, ErrnoMapsToWindowsNumbers)
{
    struct Case {
        int err;
        uint32_t want;
    };
    // 12345 stands for an errno with no entry of its own and gets the general answer 1627.
    const Case cases[] = {
        {0, 0},        {ENOENT, 2},  {ENOTDIR, 3}, {EMFILE, 4},   {EACCES, 5},       {EBADF, 6},
        {ENOMEM, 8},   {EINVAL, 87}, {ERANGE, 122}, {EEXIST, 183}, {ENOSPC, 112},    {ETIMEDOUT, 1460},
        {ENOSYS, 120}, {EPIPE, 109}, {ENOTEMPTY, 145}, {ENAMETOOLONG, 206}, {12345, 1627},
        {EINPROGRESS, 10035}, {ECONNREFUSED, 10061}, {ECONNRESET, 10054}, {ENOBUFS, 10055},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat_error_from_errno(c.err), c.want) << "errno " << c.err;
}

TEST(PlatLastError, EachThreadKeepsItsOwn)
{
    plat_set_last_error_from_errno(ENOENT);
    // 99 is neither thread's error, so a 0 afterwards can only have been written by the other
    // thread.
    uint32_t seen_by_other = 99;
    PlatThread* thread = plat_thread_create(
        [](void* out) -> uint32_t {
            *static_cast<uint32_t*>(out) = plat_get_last_error();
            // Must not show up in the creating thread, which still expects its file-not-found
            // error.
            plat_set_last_error(PLAT_ERROR_ACCESS_DENIED);
            return 0;
        },
        &seen_by_other);
    ASSERT_NE(thread, nullptr);
    // Joining first guarantees that the other thread has finished before its answer is read.
    ASSERT_TRUE(plat_thread_join(thread, nullptr));
    EXPECT_EQ(seen_by_other, 0u);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_FILE_NOT_FOUND);
}
