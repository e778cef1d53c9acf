/*
 * Drives a scratch file through the handle-based calls and confirms the outcome by reading it
 * again through its path. The first test is one chain: every read, seek and cut starts from the
 * file position the step before left, so its steps cannot be reordered. The second asks which
 * mount holds a given path. Where a call is meant to fail, the last error is read straight after
 * it, before another call can replace it.
 */
#include "platform/plat_fileio.h"

#include "platform/plat_lasterror.h"
#include "platform/plat_winfile.h"
#include "tests/support/scratch_dir.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

TEST(PlatFileIo, ReadWriteSeekAndSize)
{
    ScratchDir dir;
    const std::string path = dir / "f";
    PlatHandle file = plat_create_file_a(path.c_str(), PLAT_GENERIC_READ | PLAT_GENERIC_WRITE, 0, nullptr,
                                         PLAT_CREATE_ALWAYS, PLAT_FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, PLAT_INVALID_HANDLE_VALUE);
    uint32_t count = 0;
    ASSERT_EQ(plat_write_file(file, "0123456789", 10, &count), 1);
    EXPECT_EQ(count, 10u);
    int64_t position = 0;
    // The write left the position at 10, so five back from the current position is 5.
    ASSERT_EQ(plat_set_file_pointer_ex(file, -5, &position, PLAT_FILE_CURRENT), 1);
    EXPECT_EQ(position, 5);
    // Zeroed so that the five bytes read are followed by a terminator, which EXPECT_STREQ relies
    // on.
    char buffer[8] = {};
    ASSERT_EQ(plat_read_file(file, buffer, 8, &count), 1);
    EXPECT_EQ(count, 5u);
    EXPECT_STREQ(buffer, "56789");
    ASSERT_EQ(plat_read_file(file, buffer, 8, &count), 1);
    EXPECT_EQ(count, 0u) << "end of file";

    EXPECT_EQ(plat_set_file_pointer_ex(file, -1, nullptr, PLAT_FILE_BEGIN), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_NEGATIVE_SEEK);
    ASSERT_EQ(plat_set_file_pointer_ex(file, 3, nullptr, PLAT_FILE_BEGIN), 1);
    // The cut falls at the current position, which the seek just before put at 3; without that
    // seek "012" would not be what remains.
    ASSERT_EQ(plat_set_end_of_file(file), 1);
    EXPECT_EQ(read_file(path), "012");
    EXPECT_EQ(plat_chsize(plat_handle_descriptor(file), 1), 0);
    EXPECT_EQ(read_file(path), "0");
    EXPECT_EQ(plat_close_handle(file), 1);

    EXPECT_EQ(plat_read_file(PLAT_INVALID_HANDLE_VALUE, buffer, 1, &count), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_HANDLE);
    EXPECT_EQ(plat_get_osfhandle(-1), PLAT_INVALID_HANDLE_VALUE);
    // Nothing here opens descriptor 7; only the number makes the round trip.
    EXPECT_EQ(plat_handle_descriptor(plat_get_osfhandle(7)), 7);
}

TEST(PlatFileIo, VolumeMountHoldingAPath)
{
    ScratchDir dir;
    char point[4096];
    char source[4096];
    char type[64];
    ASSERT_EQ(plat_get_volume_mount_a(dir.path().c_str(), point, sizeof point, source, sizeof source, type,
                                      sizeof type),
              1);
    // Only the first strlen(point) characters are compared, because a mount point is a leading
    // part of the paths it holds.
    EXPECT_EQ(dir.path().compare(0, std::strlen(point), point), 0) << point << " holds " << dir.path();
    EXPECT_NE(type[0], 0);
    ASSERT_EQ(plat_get_volume_mount_a("/proc/self", point, sizeof point, nullptr, 0, type, sizeof type), 1);
    EXPECT_STREQ(point, "/proc");
    EXPECT_STREQ(type, "proc");
    EXPECT_EQ(plat_get_volume_mount_a((dir / "missing").c_str(), point, sizeof point, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_PATH_NOT_FOUND);
}
