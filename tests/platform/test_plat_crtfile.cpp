/*
 * Checks the plat_ file calls against a real file system, comparing results, errno and what is
 * left on disk. Tests that need files make a scratch directory, put plain, linked, piped or
 * missing names into it and run the calls over them, often from a table in which error 0 means
 * success. Several tables depend on the order of their rows, because one row leaves the file the
 * next one opens. The current directory and the TEMP, TMP and TMPDIR variables belong to the whole
 * process, so changes to them reach beyond a single test.
 */
#include "platform/plat_crtfile.h"

#include "platform/plat_env.h"
#include "platform/plat_lasterror.h"
#include "tests/support/scratch_dir.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

TEST(PlatCrtFile, OpenFlagsAndShareModes)
{
    ScratchDir dir;
    const std::string path = dir / "file";
    struct Case {
        int flags;
        int share;
        int expected_errno;  // 0: opens
        const char* contents_after;
    };
    ASSERT_TRUE(write_file(path, "old"));
    // The rows share one file and must stay in this order. Exclusive creation is refused and
    // leaves "old", appending makes it "old+", truncating and writing leaves "+", and the unknown
    // share mode 0x55 is turned down before the file is changed.
    const Case cases[] = {
        {PLAT_O_RDONLY, PLAT_SH_DENYNO, 0, "old"},
        {PLAT_O_WRONLY | PLAT_O_CREAT | PLAT_O_EXCL, PLAT_SH_DENYNO, EEXIST, "old"},
        {PLAT_O_WRONLY | PLAT_O_APPEND, PLAT_SH_DENYWR, 0, "old+"},
        {PLAT_O_RDWR | PLAT_O_TRUNC | PLAT_O_BINARY, PLAT_SH_DENYRW, 0, "+"},
        {PLAT_O_RDONLY, 0x55, EINVAL, "+"},
    };
    for (const Case& c : cases) {
        errno = 0;
        const int fd = plat_sopen(path.c_str(), c.flags, c.share, PLAT_S_IREAD | PLAT_S_IWRITE);
        if (c.expected_errno != 0) {
            EXPECT_EQ(fd, -1) << c.flags;
            EXPECT_EQ(errno, c.expected_errno) << c.flags;
        } else {
            ASSERT_GE(fd, 0) << c.flags;
            // What plat_sopen returns is a host descriptor, so the host's own write, fstat and
            // fcntl work on it.
            if ((c.flags & (PLAT_O_WRONLY | PLAT_O_RDWR)) != 0) {
                EXPECT_EQ(write(fd, "+", 1), 1);
            }
            EXPECT_EQ(plat_close(fd), 0);
        }
        EXPECT_EQ(read_file(path), c.contents_after) << c.flags;
    }
    // Creation takes the permission bits; a temporary file loses its name at once.
    const int fd = plat_sopen((dir / "private").c_str(), PLAT_O_WRONLY | PLAT_O_CREAT | PLAT_O_TEMPORARY,
                              PLAT_SH_DENYNO, PLAT_S_IREAD | PLAT_S_IWRITE);
    ASSERT_GE(fd, 0);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    // Read and write permission reach the owner alone: group and others get nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The name is gone while the descriptor is still open, which is why the mode above is read
    // with fstat and not by path.
    EXPECT_NE(access((dir / "private").c_str(), F_OK), 0);
    EXPECT_EQ(plat_close(fd), 0);
    // Not inherited by started programs.
    const int closed_on_exec = plat_sopen(path.c_str(), PLAT_O_RDONLY | PLAT_O_NOINHERIT, PLAT_SH_DENYNO, 0);
    ASSERT_GE(closed_on_exec, 0);
    EXPECT_NE(fcntl(closed_on_exec, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(plat_close(closed_on_exec), 0);
}

TEST(PlatCrtFile, PathCallsOnNarrowAndWideNames)
{
    ScratchDir dir;
    // The two bytes C3 A9 are U+00E9 in UTF-8, so this and the wide name below mean the same
    // directory. Making it by one name and finding it by the other shows that wide names are
    // converted to UTF-8.
    const std::string sub = dir / "d\xC3\xA9";
    const std::u16string wsub = u"/d\u00e9";
    char16_t* wdir = nullptr;
    {
        const std::string& base = dir.path();
        std::u16string w(base.begin(), base.end());  // the scratch path is ASCII
        w += wsub;
        wdir = static_cast<char16_t*>(std::malloc((w.size() + 1) * sizeof(char16_t)));
        std::memcpy(wdir, w.c_str(), (w.size() + 1) * sizeof(char16_t));
    }
    EXPECT_EQ(plat_wmkdir(wdir), 0);
    EXPECT_EQ(plat_access(sub.c_str(), 0), 0);
    // Mode 6 asks for reading and writing, 2 for writing, and 0 only whether the name exists.
    EXPECT_EQ(plat_waccess(wdir, 6), 0);
    EXPECT_EQ(plat_mkdir(sub.c_str()), -1);
    EXPECT_EQ(errno, EEXIST);
    ASSERT_TRUE(write_file(sub + "/f", "12345"));
    EXPECT_EQ(plat_chmod((sub + "/f").c_str(), PLAT_S_IREAD), 0);
    if (geteuid() != 0) {  // the superuser may write anything
        EXPECT_EQ(plat_access((sub + "/f").c_str(), 2), -1);
    }
    PlatStat64i32 status;
    ASSERT_EQ(plat_stat64i32((sub + "/f").c_str(), &status), 0);
    EXPECT_EQ(status.size, 5);
    EXPECT_EQ(status.mode & PLAT_S_IFMT, PLAT_S_IFREG);
    // Read-only clears all the other permission bits too, those of group and others included.
    EXPECT_EQ(status.mode & 0777, PLAT_S_IREAD);
    PlatStat64 dir_status;
    ASSERT_EQ(plat_wstat64(wdir, &dir_status), 0);
    EXPECT_EQ(dir_status.mode & PLAT_S_IFMT, PLAT_S_IFDIR);
    // A directory reports size 0, whatever size the host gives it.
    EXPECT_EQ(dir_status.size, 0);
    // Access time first, then modification time. The two differ so that swapping them would show
    // in the checks below.
    const PlatUtimbuf64 times = {1000000000, 1200000000};
    EXPECT_EQ(plat_utime64((sub + "/f").c_str(), &times), 0);
    ASSERT_EQ(plat_stat64((sub + "/f").c_str(), &dir_status), 0);
    EXPECT_EQ(dir_status.mtime, 1200000000);
    EXPECT_EQ(dir_status.atime, 1000000000);
    EXPECT_EQ(plat_unlink((sub + "/f").c_str()), 0);
    EXPECT_EQ(plat_wrmdir(wdir), 0);
    // The wide call has already removed the directory, so the narrow name must now find nothing.
    EXPECT_EQ(plat_rmdir(sub.c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
    // A low surrogate on its own has no UTF-8 form, so the call fails in the conversion with
    // EILSEQ and not with ENOENT.
    const char16_t broken[] = {0xDC00, 0};
    EXPECT_EQ(plat_waccess(broken, 0), -1);
    EXPECT_EQ(errno, EILSEQ);
    std::free(wdir);
}

TEST(PlatCrtFile, CurrentDirectoryAndFullPath)
{
    ScratchDir dir;
    ASSERT_EQ(plat_chdir(dir.path().c_str()), 0);
    char cwd[4096];
    // Compared with the host's getcwd and not with dir.path(), because getcwd returns the resolved
    // path and the two differ if the scratch path runs through a symbolic link.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const int n = static_cast<int>(std::strlen(cwd));

    // A null buffer makes the call allocate the result, which the caller then releases with free.
    char* allocated = plat_getcwd(nullptr, 0);
    ASSERT_NE(allocated, nullptr);
    EXPECT_STREQ(allocated, cwd);
    std::free(allocated);
    char small[4];
    errno = 0;
    EXPECT_EQ(plat_getcwd(small, sizeof small), nullptr);
    EXPECT_EQ(errno, ERANGE);
    // Room for the path and its terminator and nothing more: the smallest size that must succeed.
    // The 4 bytes above hold at most three characters.
    std::string exact(static_cast<size_t>(n) + 1, '#');
    EXPECT_EQ(plat_getcwd(exact.data(), n + 1), exact.data());
    EXPECT_STREQ(exact.c_str(), cwd);
    // Drive 1 is refused outright: the error is EACCES although the buffer is too small as well.
    // Drive 0, the current one, is accepted below.
    EXPECT_EQ(plat_getdcwd(1, small, sizeof small), nullptr);
    EXPECT_EQ(errno, EACCES);
    char16_t* wide = plat_wgetdcwd(0, nullptr, 0);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide[0], u'/');
    std::free(wide);

    // The path is worked out from its text: "x" does not exist here, yet "x/.." still cancels out
    // and leaves the current directory plus "/y".
    char* full = plat_fullpath(nullptr, "x/../y", 0);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(std::string(full), std::string(cwd) + "/y");
    std::free(full);
    EXPECT_EQ(plat_fullpath(small, "/abcdef", sizeof small), nullptr);
    EXPECT_EQ(errno, ERANGE);
}

TEST(PlatCrtFile, SearchesListMatchingEntries)
{
    ScratchDir dir;
    ASSERT_TRUE(write_file(dir / "one.dat", "1"));
    ASSERT_TRUE(write_file(dir / "two.dat", "22"));
    ASSERT_TRUE(write_file(dir / "three.txt", "333"));
    PlatFindData64 data;
    const intptr_t search = plat_findfirst64((dir / "*.dat").c_str(), &data);
    ASSERT_NE(search, -1);
    std::set<std::string> names;
    int64_t total = 0;
    // The first search call has already filled data, so the body has to run once before the next
    // entry is asked for.
    do {
        names.insert(data.name);
        total += data.size;
        EXPECT_EQ(data.attrib, PLAT_A_NORMAL);
        EXPECT_GT(data.time_write, 1600000000);
    } while (plat_findnext64(search, &data) == 0);
    // Running out of entries is reported as ENOENT. It is checked before plat_findclose, which
    // could change errno.
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(plat_findclose(search), 0);
    EXPECT_EQ(names, (std::set<std::string>{"one.dat", "two.dat"}));
    // The sizes 1 and 2 add up to 3; three.txt would have made it 6.
    EXPECT_EQ(total, 3);
    PlatWFindData64i32 wdata;
    const std::u16string pattern = std::u16string(dir.path().begin(), dir.path().end()) + u"/*.txt";
    const intptr_t wsearch = plat_wfindfirst64i32(pattern.c_str(), &wdata);
    ASSERT_NE(wsearch, -1);
    EXPECT_EQ(std::u16string(wdata.name), u"three.txt");
    EXPECT_EQ(wdata.size, 3u);
    EXPECT_EQ(plat_wfindnext64i32(wsearch, &wdata), -1);
    EXPECT_EQ(plat_findclose(wsearch), 0);
    // A search without a match gives -1 and no handle, so nothing has to be closed; closing -1 is
    // itself an error.
    EXPECT_EQ(plat_findfirst64((dir / "*.none").c_str(), &data), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(plat_findclose(-1), -1);
}

TEST(PlatCrtFile, StreamModesOfTheRuntime)
{
    ScratchDir dir;
    const std::string path = dir / "stream";
    struct Case {
        const char* mode;
        bool opens;
    };
    // "wt" comes first because it creates the file that "rtN" later opens for reading. N asks for
    // a descriptor that started programs do not inherit, which the loop checks through the
    // close-on-exec flag.
    const Case cases[] = {
        {"wt", true}, {"w+b", true}, {"rtN", true}, {"a,ccs=UTF-8", true}, {"wx", false}, {"q", false}, {"", false},
    };
    for (const Case& c : cases) {
        FILE* f = plat_fopen(path.c_str(), c.mode);
        EXPECT_EQ(f != nullptr, c.opens) << c.mode;
        if (f != nullptr) {
            if (std::strchr(c.mode, 'N') != nullptr) {
                EXPECT_NE(fcntl(plat_fileno(f), F_GETFD) & FD_CLOEXEC, 0);
            }
            std::fclose(f);
        }
    }
    FILE* f = plat_wfopen(u"/nonexistent-dir/x", u"r");
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(errno, ENOENT);
    f = plat_fsopen(path.c_str(), "w+", PLAT_SH_DENYWR);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fputs("0123456789", f), 1);
    // Each digit is equal to its own offset, so reading '4' after the seek proves the position.
    EXPECT_EQ(plat_fseeki64(f, 4, SEEK_SET), 0);
    EXPECT_EQ(plat_ftelli64(f), 4);
    EXPECT_EQ(std::fgetc(f), '4');
    std::fclose(f);
    // 7 is not a share mode, so the open is refused although the file exists.
    EXPECT_EQ(plat_fsopen(path.c_str(), "r", 7), nullptr);
    EXPECT_EQ(plat_fileno(nullptr), -1);
}

TEST(PlatCrtFile, PipesToCommands)
{
    FILE* p = plat_popen("echo piped", "rt");
    ASSERT_NE(p, nullptr);
    char line[32] = {0};
    ASSERT_NE(std::fgets(line, sizeof line, p), nullptr);
    EXPECT_STREQ(line, "piped\n");
    EXPECT_EQ(plat_pclose(p), 0);
    p = plat_wpopen(u"exit 3", u"w");
    ASSERT_NE(p, nullptr);
    // The result is the command's exit code itself, not the host's wait status, in which an exit
    // of 3 would read as 768.
    EXPECT_EQ(plat_pclose(p), 3);
    EXPECT_EQ(plat_popen("true", "x"), nullptr);
    EXPECT_EQ(errno, EINVAL);
}

// Builds the order of preference up from the bottom: "/tmp" when nothing is set, then TMPDIR, then
// TMP, then TEMP. Each variable set here takes over from the ones before it.
TEST(PlatCrtFile, TemporaryDirectoryFollowsTheEnvironment)
{
    ASSERT_TRUE(plat_env_unset("TEMP"));
    ASSERT_TRUE(plat_env_unset("TMP"));
    ASSERT_TRUE(plat_env_unset("TMPDIR"));
    EXPECT_STREQ(plat_temp_directory(), "/tmp");
    ASSERT_TRUE(plat_env_set("TMPDIR", "/var/tmp"));
    EXPECT_STREQ(plat_temp_directory(), "/var/tmp");
    // An empty value counts as unset, so TMPDIR still decides.
    ASSERT_TRUE(plat_env_set("TMP", ""));
    EXPECT_STREQ(plat_temp_directory(), "/var/tmp");
    ASSERT_TRUE(plat_env_set("TEMP", "/first"));
    EXPECT_STREQ(plat_temp_directory(), "/first");
}

TEST(PlatCrtFile, PrivateTemporaryDirectoriesAreNewAndTheOwnersAlone)
{
    ScratchDir temp;
    // TEMP is looked at first, so what TMP and TMPDIR hold does not matter while this folder takes
    // the directory.
    ASSERT_TRUE(plat_env_set("TEMP", temp.path().c_str()));
    char first[256];
    char second[256];
    ASSERT_TRUE(plat_make_private_temp_directory("gpucheck-", first, sizeof first));
    ASSERT_TRUE(plat_make_private_temp_directory("gpucheck-", second, sizeof second));
    EXPECT_STRNE(first, second);
    const std::string prefix = temp.path() + "/gpucheck-";
    EXPECT_EQ(std::string(first).rfind(prefix, 0), 0u) << first;
    // Six generated characters follow the prefix; they are what makes the two names differ.
    EXPECT_EQ(std::strlen(first), prefix.size() + 6);
    struct stat status{};
    ASSERT_EQ(stat(first, &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    char small[8];
    // Eight bytes cannot hold even the prefix, and the call reports that instead of cutting the
    // name short.
    EXPECT_FALSE(plat_make_private_temp_directory("gpucheck-", small, sizeof small));
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_BUFFER_OVERFLOW);
    // A prefix that names a missing folder fails in every temporary folder.
    EXPECT_FALSE(plat_make_private_temp_directory("missing/gpucheck-", first, sizeof first));
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_FILE_NOT_FOUND);
    // The buffer held the first directory's name until now. A failure empties it, so an old name
    // cannot be mistaken for a new one.
    EXPECT_STREQ(first, "");
    ASSERT_TRUE(plat_env_unset("TEMP"));
}

// A temporary folder that cannot take the directory (missing, or a file)
// gives way to the next one the host names, down to "/tmp".
TEST(PlatCrtFile, APrivateTemporaryDirectoryGoesToTheFirstFolderThatTakesIt)
{
    ScratchDir temp;
    const std::string usable = temp.path();
    struct Case {
        const char* temp;
        const char* tmp;
        const char* tmpdir;
        std::string want; // the folder the directory lies in
    };
    // A null pointer leaves the variable unset, while "" sets it to nothing; both are passed over.
    // In the third row TEMP is empty and TMP names a device, so TMPDIR's folder is used. In the
    // last, TEMP works and the bad values after it do not matter.
    const Case cases[] = {
        {"/dev/null", nullptr, nullptr, "/tmp"},
        {"/nonexistent/tmp", usable.c_str(), nullptr, usable},
        {"", "/dev/null", usable.c_str(), usable},
        {nullptr, nullptr, "/nonexistent/tmp", "/tmp"},
        {usable.c_str(), "/dev/null", "/nonexistent/tmp", usable},
    };
    for (const Case& c : cases) {
        for (const auto& [name, value] : {std::pair{"TEMP", c.temp}, {"TMP", c.tmp}, {"TMPDIR", c.tmpdir}}) {
            if (value != nullptr)
                ASSERT_TRUE(plat_env_set(name, value));
            else
                ASSERT_TRUE(plat_env_unset(name));
        }
        char made[256];
        ASSERT_TRUE(plat_make_private_temp_directory("gpucheck-", made, sizeof made)) << c.want;
        EXPECT_EQ(std::string(made).rfind(c.want + "/gpucheck-", 0), 0u) << made;
        // Two rows end in the real "/tmp", which no ScratchDir clears up, so the directory is
        // removed here. rmdir succeeding also shows that it was empty.
        EXPECT_EQ(rmdir(made), 0) << made;
    }
    for (const char* name : {"TEMP", "TMP", "TMPDIR"})
        ASSERT_TRUE(plat_env_unset(name));
}

TEST(PlatCrtFile, OwnFilesOpenOnlyWhenRegularAndNotLinked)
{
    ScratchDir dir;
    ASSERT_TRUE(write_file(dir / "own", "data"));
    // The link leads to the very file that opens by its own name, so ELOOP is down to the link and
    // not to what it reaches.
    ASSERT_EQ(symlink((dir / "own").c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0700), 0);
    struct Case {
        const char* name;
        int error; // 0: opens
    };
    // Opening a pipe for reading normally waits for a writer, and there is none here, so this row
    // also shows that the call comes back at once.
    const Case cases[] = {{"own", 0}, {"link", ELOOP}, {"pipe", EACCES}, {"folder", EACCES}, {"missing", ENOENT}};
    for (const Case& c : cases) {
        errno = 0;
        const int fd = plat_open_own_file((dir / c.name).c_str());
        if (c.error == 0) {
            ASSERT_GE(fd, 0) << c.name;
            char text[8] = {};
            EXPECT_EQ(read(fd, text, sizeof text), 4) << c.name;
            EXPECT_STREQ(text, "data");
            plat_close(fd);
        } else {
            EXPECT_EQ(fd, -1) << c.name;
            EXPECT_EQ(errno, c.error) << c.name;
        }
    }
    EXPECT_EQ(plat_open_own_file(nullptr), -1);
    // Another user's file (only a privileged run can make one).
    if (geteuid() == 0) {
        ASSERT_TRUE(write_file(dir / "theirs", "data"));
        // A file can be given away only by a privileged process, and any owner other than the
        // running user would do.
        ASSERT_EQ(chown((dir / "theirs").c_str(), 65534, 65534), 0);
        EXPECT_EQ(plat_open_own_file((dir / "theirs").c_str()), -1);
        EXPECT_EQ(errno, EACCES);
    }
}

TEST(PlatCrtFile, RegularFilesOpenWithoutWaitingOnAnythingElse)
{
    ScratchDir dir;
    ASSERT_TRUE(write_file(dir / "plain", "data"));
    ASSERT_EQ(symlink((dir / "plain").c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0700), 0);
    // A sparse file one byte past the bound costs nothing to make.
    const int sparse = open((dir / "sparse").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(sparse, 0);
    ASSERT_EQ(ftruncate(sparse, int64_t{1} << 31), 0);
    close(sparse);
    struct Case {
        std::string path;
        int error; // 0: opens
    };
    // Unlike plat_open_own_file, this call follows a symbolic link to a regular file. Pipes and
    // devices give ENXIO, a folder EISDIR, and a file over the size bound EFBIG.
    const Case cases[] = {
        {dir / "plain", 0},        {dir / "link", 0},       {dir / "pipe", ENXIO}, {"/dev/zero", ENXIO},
        {dir / "folder", EISDIR}, {dir / "sparse", EFBIG}, {dir / "missing", ENOENT},
    };
    for (const Case& c : cases) {
        errno = 0;
        // The bound is 2147483647 bytes and the sparse file has 2147483648, the smallest size that
        // must be refused.
        const int fd = plat_open_regular_file(c.path.c_str(), (int64_t{1} << 31) - 1);
        if (c.error == 0) {
            ASSERT_GE(fd, 0) << c.path;
            // The descriptor comes back in blocking mode, so callers read from it as from any
            // ordinary open file.
            EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << c.path;
            char text[8] = {};
            EXPECT_EQ(read(fd, text, sizeof text), 4) << c.path;
            plat_close(fd);
        } else {
            EXPECT_EQ(fd, -1) << c.path;
            EXPECT_EQ(errno, c.error) << c.path;
        }
    }
    EXPECT_EQ(plat_open_regular_file(nullptr, 10), -1);
    // Four bytes against a bound of three: the bound is the caller's, not a fixed one.
    EXPECT_EQ(plat_open_regular_file((dir / "plain").c_str(), 3), -1);
    EXPECT_EQ(errno, EFBIG);
}

TEST(PlatCrtFile, NewFilesReplaceOnlyTheUsersOwnRegularFile)
{
    ScratchDir dir;
    ASSERT_TRUE(write_file(dir / "target", "keep"));
    ASSERT_EQ(chmod((dir / "target").c_str(), 0600), 0);
    // Longer than the "new" written over it. Without replacing the old contents the file would
    // read "new report", so the exact comparison in the loop shows that they are gone.
    ASSERT_TRUE(write_file(dir / "earlier", "old report"));
    ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
    // Points at a name that does not exist. A creating open that followed the link would make
    // "nowhere", and its absence is checked after the loop.
    ASSERT_EQ(symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0700), 0);
    struct Case {
        const char* name;
        int error; // 0: made
    };
    const Case cases[] = {{"fresh", 0},       {"earlier", 0},     {"link", EEXIST},
                          {"dangling", EEXIST}, {"pipe", EEXIST}, {"folder", EEXIST}};
    for (const Case& c : cases) {
        errno = 0;
        const int fd = plat_open_new_file((dir / c.name).c_str(), PLAT_O_WRONLY);
        if (c.error == 0) {
            ASSERT_GE(fd, 0) << c.name;
            EXPECT_EQ(write(fd, "new", 3), 3);
            plat_close(fd);
            EXPECT_EQ(read_file(dir / c.name), "new") << c.name;
        } else {
            EXPECT_EQ(fd, -1) << c.name;
            EXPECT_EQ(errno, c.error) << c.name;
        }
    }
    // Nothing a refused name reached was touched.
    EXPECT_EQ(read_file(dir / "target"), "keep");
    struct stat status {};
    // lstat looks at the link itself; stat would follow it and describe the target.
    EXPECT_EQ(lstat((dir / "link").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_NE(access((dir / "nowhere").c_str(), F_OK), 0);
    EXPECT_EQ(lstat((dir / "pipe").c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    // Read and write when asked; other flags are refused.
    const int both = plat_open_new_file((dir / "both").c_str(), PLAT_O_RDWR);
    ASSERT_GE(both, 0);
    EXPECT_EQ(write(both, "ab", 2), 2);
    char back[2] = {};
    // Reads from offset 0 without moving the file position, which stands at 2 after the write.
    EXPECT_EQ(pread(both, back, 2, 0), 2);
    plat_close(both);
    // Asking for truncation is refused although the call replaces old contents by itself; just the
    // access mode is accepted here.
    EXPECT_EQ(plat_open_new_file((dir / "trunc").c_str(), PLAT_O_WRONLY | PLAT_O_TRUNC), -1);
    EXPECT_EQ(plat_open_new_file(nullptr, PLAT_O_WRONLY), -1);
    // Another user's file stays (only a privileged run can make one).
    if (geteuid() == 0) {
        ASSERT_TRUE(write_file(dir / "theirs", "theirs"));
        ASSERT_EQ(chown((dir / "theirs").c_str(), 65534, 65534), 0);
        EXPECT_EQ(plat_open_new_file((dir / "theirs").c_str(), PLAT_O_WRONLY), -1);
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(read_file(dir / "theirs"), "theirs");
    }
}

TEST(PlatCrtFile, ADescriptorsNameReachesItsFileAfterTheNameMoves)
{
    ScratchDir dir;
    const int fd = plat_open_new_file((dir / "report").c_str(), PLAT_O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, "report", 6), 6);
    ASSERT_EQ(rename((dir / "report").c_str(), (dir / "moved").c_str()), 0);
    // A different file now has the old name, so a lookup by the remembered path would read
    // "planted".
    ASSERT_TRUE(write_file(dir / "report", "planted"));
    char name[64];
    ASSERT_EQ(plat_descriptor_name(fd, name, sizeof name), 0);
    // The name leads to the open file itself wherever it has been moved, and can be opened for
    // reading although fd was opened for writing only.
    EXPECT_EQ(read_file(name), "report");
    // Four bytes are too few for the name, and the call fails with ERANGE instead of returning
    // part of it.
    char tiny[4];
    EXPECT_EQ(plat_descriptor_name(fd, tiny, sizeof tiny), -1);
    EXPECT_EQ(errno, ERANGE);
    EXPECT_EQ(plat_descriptor_name(-1, name, sizeof name), -1);
    plat_close(fd);
}

TEST(PlatCrtFile, CountedLineReadsMatchTheRuntimesLineReads)
{
    ScratchDir dir;
    const std::string path = dir / "lines";
    // Lines across the stream's buffer, a zero byte inside a line, a line
    // longer than the caller's buffer, no newline at the end.
    std::string text = "short\n" + std::string(9000, 'x') + "\nwith\0zero\n" + "tail";
    text[9000 + 6 + 5] = '\0';
    FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    // A size of 2 reads one byte at a time, 7 just fits "short", its newline and the terminator,
    // 100 cuts the long line into pieces, and 10000 takes it whole.
    for (int size : {2, 7, 100, 10000}) {
        FILE* counted = std::fopen(path.c_str(), "rb");
        FILE* runtime = std::fopen(path.c_str(), "rb");
        // With a buffer of 4096 bytes the 9000 byte line has to be gathered from several refills.
        std::setvbuf(counted, nullptr, _IOFBF, 4096);
        std::string read_counted;
        std::string read_runtime;
        std::vector<char> line(static_cast<size_t>(size));
        // The count leaves out the terminator, so it is at most size - 1, and 0 means that nothing
        // is left to read. Appending by count keeps a zero byte that a string copy would stop at.
        for (int n; (n = plat_fgets_counted(counted, line.data(), size)) > 0;) {
            ASSERT_LE(n, size - 1);
            ASSERT_EQ(line[static_cast<size_t>(n)], 0);
            read_counted.append(line.data(), static_cast<size_t>(n));
        }
        EXPECT_TRUE(std::feof(counted));
        // At the end of the file the buffer is left as an empty string and does not keep the last
        // line.
        EXPECT_EQ(line[0], 0);
        while (true) {
            // fgets does not tell how much it read, and strlen would stop at the zero byte, so the
            // length is taken from how far the stream's position moved.
            const long before = std::ftell(runtime);
            if (std::fgets(line.data(), size, runtime) == nullptr)
                break;
            read_runtime.append(line.data(), static_cast<size_t>(std::ftell(runtime) - before));
        }
        EXPECT_EQ(read_counted, text) << size;
        EXPECT_EQ(read_counted, read_runtime) << size;
        std::fclose(counted);
        std::fclose(runtime);
    }
}
