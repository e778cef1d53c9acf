/*
 * Checks folder change handles against real changes made in a scratch folder. Each test opens its
 * handles first, alters the folder and then queries them: 1 means changed, 0 quiet and -1 not an
 * open handle. Handles on the same folder keep separate signalled states and are closed one by
 * one.
 */
#include "platform/plat_dirwatch.h"

#include "platform/plat_lasterror.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

constexpr uint32_t k_all_changes = 0x11F;

} // namespace

TEST(PlatDirWatch, ChangesSignalEveryHandleOfTheFolder)
{
    ScratchDir dir;
    PlatHandle first = plat_find_first_change_notification_a(dir.path().c_str(), 0, k_all_changes);
    ASSERT_NE(first, PLAT_INVALID_HANDLE_VALUE);
    // Each byte of the path becomes one UTF-16 unit, which is right for an ASCII path.
    PlatHandle second = plat_find_first_change_notification_w(
        std::u16string(dir.path().begin(), dir.path().end()).c_str(), 0, k_all_changes);
    ASSERT_NE(second, PLAT_INVALID_HANDLE_VALUE);
    EXPECT_EQ(plat_change_notification_signalled(first), 0);
    ASSERT_TRUE(write_file(dir / "new.txt", "x"));
    EXPECT_EQ(plat_change_notification_signalled(first), 1);
    EXPECT_EQ(plat_change_notification_signalled(second), 1);
    // A handle made after the change starts quiet, though it shares the watch.
    PlatHandle third = plat_find_first_change_notification_a(dir.path().c_str(), 0, k_all_changes);
    EXPECT_EQ(plat_change_notification_signalled(third), 0);
    // Closing one handle keeps the watch of the others.
    EXPECT_EQ(plat_find_close_change_notification(first), 1);
    EXPECT_EQ(plat_change_notification_signalled(first), -1);
    // The first handle is closed by now, so this second change proves that the third still
    // receives events.
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0700), 0);
    EXPECT_EQ(plat_change_notification_signalled(third), 1);
    EXPECT_EQ(plat_find_close_change_notification(second), 1);
    EXPECT_EQ(plat_find_close_change_notification(third), 1);
    // A second close of the same handle fails and sets the last error.
    EXPECT_EQ(plat_find_close_change_notification(third), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_HANDLE);
}

TEST(PlatDirWatch, ChangesBelowTheFolderAndRefusals)
{
    ScratchDir dir;
    // Made before the watch opens, because creating it would itself be a change in the folder.
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0700), 0);
    PlatHandle watch = plat_find_first_change_notification_a(dir.path().c_str(), 0, k_all_changes);
    ASSERT_NE(watch, PLAT_INVALID_HANDLE_VALUE);
    ASSERT_TRUE(write_file(dir / "sub/deeper.txt", "x"));
    EXPECT_EQ(plat_change_notification_signalled(watch), 0) << "not a subtree watch";
    EXPECT_EQ(plat_find_close_change_notification(watch), 1);

    EXPECT_EQ(plat_find_first_change_notification_a((dir / "missing").c_str(), 0, k_all_changes),
              PLAT_INVALID_HANDLE_VALUE);
    // The 1 asks for a subtree watch, which is refused even though the folder exists.
    EXPECT_EQ(plat_find_first_change_notification_a(dir.path().c_str(), 1, k_all_changes), PLAT_INVALID_HANDLE_VALUE);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(plat_change_notification_signalled(nullptr), -1);
}

TEST(PlatDirWatch, RemovedFolderSignals)
{
    ScratchDir dir;
    ASSERT_EQ(mkdir((dir / "gone").c_str(), 0700), 0);
    // The mask names file name changes only, yet removing the watched folder itself must still
    // signal.
    PlatHandle watch = plat_find_first_change_notification_a((dir / "gone").c_str(), 0, PLAT_NOTIFY_FILE_NAME);
    ASSERT_NE(watch, PLAT_INVALID_HANDLE_VALUE);
    ASSERT_EQ(rmdir((dir / "gone").c_str()), 0);
    EXPECT_EQ(plat_change_notification_signalled(watch), 1);
    // The handle outlives its folder and still has to be closed.
    EXPECT_EQ(plat_find_close_change_notification(watch), 1);
}
