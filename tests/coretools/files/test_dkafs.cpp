// Drive and working-directory helpers of the file system kind: drive names
// are no host paths; host paths reach the system.
#include "coretools/files/dkafs.h"

#include "coretools/files/dka_name.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <string>

TEST(Dkafs, DrivesAreNamesOnlyAndHostPathsReachTheSystem)
{
    // Drive numbers count from 1 and ignore case, so 'A' gives 1 and 'z' gives 26; a character
    // that is no letter gives -1.
    EXPECT_EQ(dkafs_drive_number(u'A'), 1);
    EXPECT_EQ(dkafs_drive_number(u'z'), 26);
    EXPECT_EQ(dkafs_drive_number(u'1'), -1);
    EXPECT_EQ(dkafs_drive_type(u"/"), DKAFS_DRIVE_FIXED);
    EXPECT_EQ(dkafs_drive_type(u"c:\\"), DKAFS_DRIVE_NO_ROOT);
    // Attributes are a bit set, and -1 marks a failure. A drive name, a network name and a missing
    // host path all end there, so test for -1 before masking bits.
    EXPECT_EQ(dkafs_get_attributes(u"c:\\"), -1);
    EXPECT_EQ(dkafs_get_attributes(u"//srv/x"), -1);
    EXPECT_EQ(dkafs_get_attributes(u"/no/such/place/anywhere"), -1);
    EXPECT_EQ(dkafs_get_attributes(u"/") & DKAFS_ATTR_DIRECTORY, DKAFS_ATTR_DIRECTORY);
    EXPECT_EQ(dkafs_set_cwd(u"c:\\"), 0);

    dka* drive_dir = dka_new_dir_from_path("d:/work/");
    ASSERT_NE(drive_dir, nullptr);
    // The drive is put in front within the caller's own buffer: the four characters of \x\y become
    // the six of d:\x\y. The array therefore needs room beyond its text.
    char16_t path[DKA_NAME_MAX] = u"\\x\\y";
    EXPECT_EQ(dkafs_root_on_drive(path, drive_dir), 1);
    EXPECT_EQ(std::u16string(path), u"d:\\x\\y");
    char16_t unrooted[DKA_NAME_MAX] = u"x\\y";
    EXPECT_EQ(dkafs_root_on_drive(unrooted, drive_dir), 0);
    EXPECT_EQ(dkafs_is_drive_relative(drive_dir), 0);
    dka* relative = dka_new_file_from_path("d:sub/f.txt");
    ASSERT_NE(relative, nullptr);
    // The separator after the colon decides: "d:/work/" is rooted on its drive, while
    // "d:sub/f.txt" depends on a current directory there.
    EXPECT_EQ(dkafs_is_drive_relative(relative), 1);
    EXPECT_EQ(dka_make_full(relative), DKA_INVALID); // no such drive on this host
    dka_free_qor_file(&relative);
    dka_free_qor_file(&drive_dir);

    // A host directory: the folder question, the working directory.
    ScratchDir scratch;
    std::string where = scratch.path();
    std::u16string wide(where.begin(), where.end());
    EXPECT_EQ(dkafs_get_attributes(wide.c_str()) & DKAFS_ATTR_DIRECTORY, DKAFS_ATTR_DIRECTORY);
    dka* folder = dka_new_from_wpath(wide.c_str());
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(dka_is_dir(folder), 1); // decided by asking the system
    dka_free_qor_file(&folder);
    char16_t before[DKA_NAME_MAX];
    ASSERT_GT(dkafs_get_cwd(before), 0);
    ASSERT_EQ(dkafs_set_cwd(wide.c_str()), 1);
    char16_t now[DKA_NAME_MAX];
    ASSERT_GT(dkafs_get_cwd(now), 0);
    // Only the last component, with its slash, is compared, because the system may report the
    // folder under a path with links resolved.
    const std::u16string leaf = wide.substr(wide.rfind(u'/'));
    EXPECT_EQ(std::u16string(now).substr(std::u16string(now).rfind(u'/')), leaf);
    // The working directory belongs to the whole process, so it is put back for later tests.
    EXPECT_EQ(dkafs_set_cwd(before), 1);
}
