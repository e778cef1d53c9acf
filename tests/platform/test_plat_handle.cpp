/*
 * Packs a kind and a payload into one opaque handle value, takes them apart again, then follows a
 * real descriptor through inheritance changes and closing. The second test compares what the
 * handle calls claim with what fcntl says about the descriptor underneath.
 */
#include "platform/plat_handle.h"

#include "platform/plat_lasterror.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

TEST(PlatHandle, KindsAndPayloads)
{
    struct Case {
        PlatHandleKind kind;
        uintptr_t payload;
    };
    // Descriptor 0 is the delicate case: its payload is zero, yet the handle must not come out
    // null. The last payload needs 47 bits, so the kind must be stored without touching those.
    const Case cases[] = {
        {PlatHandleKind::Descriptor, 0},
        {PlatHandleKind::Process, 4194304},
        {PlatHandleKind::Thread, 1},
        {PlatHandleKind::Find, 0x7FFFFFFFF000},
    };
    for (const Case& c : cases) {
        const PlatHandle h = plat_handle_make(c.kind, c.payload);
        EXPECT_NE(h, nullptr);
        EXPECT_NE(h, PLAT_INVALID_HANDLE_VALUE);
        EXPECT_EQ(plat_handle_kind(h), c.kind);
        EXPECT_EQ(plat_handle_payload(h), c.payload);
    }
    EXPECT_EQ(plat_handle_kind(nullptr), PlatHandleKind::Empty);
    EXPECT_EQ(plat_handle_kind(PLAT_INVALID_HANDLE_VALUE), PlatHandleKind::Empty);
    EXPECT_EQ(plat_handle_descriptor(plat_handle_make(PlatHandleKind::Descriptor, 7)), 7);
    // A small value that carries no kind is taken as the descriptor number itself.
    EXPECT_EQ(plat_handle_descriptor(reinterpret_cast<PlatHandle>(uintptr_t{9})), 9);  // a socket value
    // The payload is 7 again, but only descriptor handles may yield one.
    EXPECT_EQ(plat_handle_descriptor(plat_handle_make(PlatHandleKind::Process, 7)), -1);
    EXPECT_EQ(plat_handle_descriptor(PLAT_INVALID_HANDLE_VALUE), -1);
}

TEST(PlatHandle, CloseAndInheritance)
{
    // Opened with close-on-exec set, so the first inheritance call has something to clear.
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const PlatHandle h = plat_handle_make(PlatHandleKind::Descriptor, static_cast<uintptr_t>(fd));
    ASSERT_EQ(plat_set_handle_inherit(h, 1), 0);
    EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ASSERT_EQ(plat_set_handle_inherit(h, 0), 0);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(plat_close_handle(h), 1);
    // F_GETFD fails on a closed descriptor, which proves the close reached the kernel. Nothing may
    // open a file in between, or the number could be in use again.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(plat_close_handle(h), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_HANDLE);
    EXPECT_EQ(plat_close_handle(nullptr), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_HANDLE);
    EXPECT_EQ(plat_set_handle_inherit(PLAT_INVALID_HANDLE_VALUE, 1), -1);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_HANDLE);
}
