/*
 * Checks the permission side of the local file system: access answers, the security check, the
 * write probe, owners, modes and free space, and the recording and replay of such answers. The
 * tests prepare real files with chosen mode bits and compare the library's answers with those bits
 * or with what stat reports. Checks that root would pass regardless run in a forked child without
 * root rights, whose exit code tells which step failed. The recorder test also uses child
 * processes, so its two runs share nothing but the files on disk.
 */
#include "coretools/files/dkafs.h"

#include "coretools/services/ct_diag.h"
#include "coretools/files/dka_dir.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "tests/coretools/files/dka_test_support.h"
#include "zarevud/baselib/srclog/btksbrecorder.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The conventional number of the user nobody on Linux, used here for the group as well.
constexpr uid_t NOBODY = 65534;

// Runs body in a child without root rights (when the test runs as root);
// the child's exit status is body's result.
int run_unprivileged(int (*body)(const std::string&), const std::string& folder)
{
    const pid_t child = fork();
    if (child == 0) {
        // The group goes first, because after setuid the process no longer has the right to change
        // it. Code 100 marks a failed drop of rights and lies outside the codes the body returns.
        if (geteuid() == 0 && (setgid(NOBODY) != 0 || setuid(NOBODY) != 0))
            _exit(100);
        // _exit skips the exit handlers and buffered output inherited from the parent, which would
        // otherwise run or appear twice.
        _exit(body(folder));
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal has no exit status; 101 keeps that case apart from a result of
    // body.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

dka* file_object(const std::string& path)
{
    dka* object = dka_new_file_from_path(path.c_str());
    if (object != nullptr)
        dka_set_keep_case(object, 1);
    return object;
}

} // namespace

TEST(DkafsAccess, ModesOfFilesAndFolders)
{
    ScratchDir dir;
    ASSERT_TRUE(write_file(dir / "plain.txt", "x"));
    ASSERT_TRUE(write_file(dir / "locked.txt", "x"));
    ASSERT_EQ(chmod((dir / "locked.txt").c_str(), 0444), 0);
    ASSERT_TRUE(write_file(dir / "tool", "#!/bin/sh\n"));
    ASSERT_EQ(chmod((dir / "tool").c_str(), 0755), 0);
    dka* plain = file_object(dir / "plain.txt");
    dka* locked = file_object(dir / "locked.txt");
    dka* tool = file_object(dir / "tool");
    dka* missing = file_object(dir / "missing.txt");
    dka* folder = dka_new_dir_from_path(dir.path().c_str());
    // Mode 0 asks for existence, 1 for execution, 2 for writing and 4 for reading. The locked file
    // must refuse writing even when the test runs as root, so the answer has to follow the
    // permission bits and not what root could do. A missing file gives 0 for existence as well.
    const struct {
        dka* object;
        int mode;
        int want;
    } cases[] = {
        {plain, 0, 1},  {plain, 2, 1},  {plain, 4, 1},   {plain, 1, 0},   {locked, 0, 1}, {locked, 2, 0},
        {locked, 4, 1}, {tool, 1, 1},   {missing, 0, 0}, {missing, 4, 0}, {folder, 0, 1}, {folder, 2, 1},
        {folder, 4, 1},
    };
    // c is a reference into the array, so its distance from the start is the row number shown when
    // a case fails.
    for (const auto& c : cases)
        EXPECT_EQ(dka_access(c.object, c.mode), c.want) << " mode " << c.mode << " case " << (&c - cases);
    set_run_mode(1);
    // Mode 3 would combine writing and execution. Combinations are not accepted: the call answers
    // 0 and names the mode in a message.
    std::string out = dka_test_output([&] { EXPECT_EQ(dka_access(plain, 3), 0); });
    set_run_mode(0);
    EXPECT_NE(out.find("bad mode 3"), std::string::npos) << out;
    for (dka* object : {plain, locked, tool, missing, folder})
        dka_free_qor_file(&object);
}

TEST(DkafsAccess, TheSecurityCheckRunsWithTheCallersRights)
{
    ScratchDir dir;
    // The child may run as another user than the folder's owner, so everyone is allowed to create
    // files in it.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    const int status = run_unprivileged(
        [](const std::string& folder) {
            const std::string name = folder + "/mine.txt";
            // Each step returns a different number, so a status of 4, for example, says that
            // writing was still granted after the mode became 0400.
            if (!write_file(name, "x"))
                return 2;
            if (CheckNTFSAccess(name.c_str(), DKAFS_FILE_GENERIC_WRITE) != 1)
                return 3;
            // The child created the file and thus owns it, so it may change the mode. Taking the
            // owner's bits away step by step first removes writing while reading stays, then
            // removes both. Root would pass all of these checks, hence the child.
            chmod(name.c_str(), 0400);
            if (CheckNTFSAccess(name.c_str(), DKAFS_FILE_GENERIC_WRITE) != 0)
                return 4;
            if (CheckNTFSAccess(name.c_str(), DKAFS_FILE_GENERIC_READ) != 1)
                return 5;
            chmod(name.c_str(), 0);
            if (CheckNTFSAccess(name.c_str(), DKAFS_FILE_GENERIC_READ) != 0)
                return 6;
            // A folder the caller may not write fails the write probe.
            const std::string closed = folder + "/closed";
            // Mode 0500 lets the owner list and enter the folder but create nothing in it, and
            // creating a file is what the probe attempts.
            if (mkdir(closed.c_str(), 0500) != 0 || dkafs_write_probe(closed.c_str(), 1) != 0)
                return 7;
            return 0;
        },
        dir.path());
    EXPECT_EQ(status, 0);
}

TEST(DkafsAccess, TheWriteProbeKeepsFolderTimesAndOtherFiles)
{
    ScratchDir dir;
    // The first candidate name is taken by a real file and the second by a link, so the probe has
    // to move on to a further name without touching either.
    ASSERT_TRUE(write_file(dir / "write.acc", "keep me"));
    // A link named like the second candidate must not be followed.
    ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "write.acc.937").c_str()), 0);
    // The first entry is the access time and the second the modification time. They are set after
    // the files are made, because creating an entry changes the folder's modification time.
    struct timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.path().c_str(), old_times, 0), 0);
    EXPECT_EQ(dkafs_write_probe(dir.path().c_str(), 1), 1);
    struct stat after {};
    // The times are read before the folder is listed below, since listing it may update the access
    // time.
    ASSERT_EQ(stat(dir.path().c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(after.st_atim.tv_sec, 1000000000);
    EXPECT_EQ(access((dir / "write.acc").c_str(), F_OK), 0) << "an existing write.acc stays";
    EXPECT_NE(access((dir / "target").c_str(), F_OK), 0) << "the link's target was not created";
    struct stat link {};
    // lstat looks at the link itself; stat would follow it to the missing target and fail.
    EXPECT_EQ(lstat((dir / "write.acc.937").c_str(), &link), 0);
    // Only the probe went: the folder holds what it held.
    int entries = 0;
    DIR* listing = opendir(dir.path().c_str());
    // Names that start with a dot are skipped, which leaves out "." and "..". The two that remain
    // are write.acc and the link.
    while (struct dirent* entry = readdir(listing))
        entries += entry->d_name[0] != '.' ? 1 : 0;
    closedir(listing);
    EXPECT_EQ(entries, 2);
    EXPECT_EQ(dkafs_write_probe((dir / "missing").c_str(), 1), 0);
}

TEST(DkafsAccess, OwnersChmodAndFreeSpace)
{
    ScratchDir dir;
    ASSERT_TRUE(write_file(dir / "f.txt", "x"));
    char owner[32] = {};
    char group[32] = {};
    char second[32] = {};
    ASSERT_EQ(dka_get_owners((dir / "f.txt").c_str(), owner, group, second), 0);
    struct passwd* user = getpwuid(geteuid());
    struct group* own_group = getgrgid(getegid());
    ASSERT_NE(user, nullptr);
    ASSERT_NE(own_group, nullptr);
    // The file was just created by this process, so its owner and group must be the effective
    // ones. The third buffer receives the owner's name again, not a second group.
    EXPECT_STREQ(owner, user->pw_name);
    EXPECT_STREQ(second, user->pw_name);
    EXPECT_STREQ(group, own_group->gr_name);
    set_run_mode(1);
    std::string out =
        dka_test_output([&] { EXPECT_EQ(dka_get_owners((dir / "missing").c_str(), owner, nullptr, nullptr), 1); });
    set_run_mode(0);
    EXPECT_NE(out.find("GetFileSecurity failed"), std::string::npos) << out;
    EXPECT_EQ(dka_chown(u"/nonexistent/f", user->pw_name, own_group->gr_name), 1);

    // The read-only meaning: 511 (0777) gives the owner write permission only.
    ASSERT_EQ(chmod((dir / "f.txt").c_str(), 0444), 0);
    dka* file = file_object(dir / "f.txt");
    // Only the owner's write bit is taken from the mode: 511 contains 0200, so 0444 becomes 0644
    // and not 0777. The later 0444 lacks that bit, which takes the write permission away again.
    EXPECT_EQ(dka_chmod(file, 511), DKA_OK);
    struct stat status {};
    ASSERT_EQ(stat((dir / "f.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
    EXPECT_EQ(dka_chmod(file, 0444), DKA_OK);
    ASSERT_EQ(stat((dir / "f.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0444u);

    // Both start at -1, so a call that reports success without filling them in fails the checks
    // below.
    int64_t blocks = -1;
    int64_t size = -1;
    EXPECT_EQ(dkaloc_call_FPP(file, DkaGetAvailBlocks, &blocks, &size), DKA_OK);
    EXPECT_GE(blocks, 0);
    EXPECT_GT(size, 0);
    EXPECT_EQ(dka_is_remote_mounted(file), 0);
    dka_free_qor_file(&file);
}

namespace {

// Puts this process into recording or replaying. One folder serves as source and destination, and
// the recording name is fixed, so a replaying process finds what an earlier recording process left
// there.
void recorder_set_up(int32_t mode, const ScratchDir& dir)
{
    btkSbSetup setup{.mode = mode,
                     .disabled = 0,
                     .record_directory = dir.path().c_str(),
                     .replay_directory = dir.path().c_str(),
                     .recording_name = "run",
                     .marker_directory = dir.path().c_str(),
                     .record_content_directory = dir.path().c_str(),
                     .process_number = 1,
                     .replay_content_directory = nullptr,
                     .replay_source_content_directory = nullptr,
                     .record_stream_directory = nullptr,
                     .replay_stream_directory = nullptr};
    btk_sb_setup(&setup);
    // The recording folder is the first argument and the replay folder the second; the one that
    // does not apply stays null.
    if (mode == BTK_SB_RECORD)
        btk_sb_set_thread(dir.path().c_str(), nullptr, "0");
    else
        btk_sb_set_thread(nullptr, dir.path().c_str(), "0");
}

} // namespace

TEST(DkafsAccess, TheRecorderReplaysSecurityChecksAndDriveRecords)
{
    ScratchDir recording;
    ScratchDir files;
    const std::string file = files / "f.txt";
    ASSERT_TRUE(write_file(file, "x"));
    // The recording runs in a child process, so the recorder's global state never reaches the test
    // process. The child detaches from the recorder before it exits, and code 20 marks a wrong
    // live answer.
    EXPECT_EXIT(
        {
            recorder_set_up(BTK_SB_RECORD, recording);
            DkaDriveInfo record{};
            const int32_t info = dkafs_mount_drive_info(files.path().c_str(), &record, 1);
            const int32_t access = CheckNTFSAccess(file.c_str(), DKAFS_FILE_GENERIC_READ);
            btk_sb_detach();
            std::exit(info == DKA_OK && record.file_system[0] != 0 && access == 1 ? 0 : 20);
        },
        testing::ExitedWithCode(0), "");
    // With the file gone, a live access check could no longer answer 1. The replay below makes its
    // two calls in the recorded order, and its drive query even names a place that does not exist.
    ASSERT_EQ(std::remove(file.c_str()), 0);
    // The replayed run gets the recorded answers, though the file is gone
    // and the drive is not asked.
    EXPECT_EXIT(
        {
            recorder_set_up(BTK_SB_REPLAY, recording);
            DkaDriveInfo record{};
            const int32_t info = dkafs_mount_drive_info("/nonexistent/place", &record, 1);
            const int32_t access = CheckNTFSAccess(file.c_str(), DKAFS_FILE_GENERIC_READ);
            std::exit(info == DKA_OK && record.file_system[0] != 0 && access == 1 ? 0 : 21);
        },
        testing::ExitedWithCode(0), "");
}
