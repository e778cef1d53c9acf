// The check program run end to end against fake driver libraries: the
// probe and verdict through the log mode, the command line, the crash guard.
#include "tests/check/check_child.h"

#include "platform/plat_library.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// These folders come from the build. A test passes one as the third field of its setup to choose
// the driver library the program finds; an empty field there leaves it with no driver, as the
// expected "No Nvidia Driver Detected" lines show.
const std::string FULL = FAKE_CUDA_FULL_DIR;
const std::string LEGACY_MEMORY = FAKE_CUDA_LEGACY_MEMORY_DIR;
const std::string NO_MEMORY = FAKE_CUDA_NO_MEMORY_DIR;

// Compared byte for byte with the whole standard output, so the double space after "-help:" and
// the blank before the line end count.
constexpr const char* HELP =
    "\nflag options:\n\n -logfile=<path>: path to log file (relative or absolute)\n -help:  show this message \n\n";

// Builds the whole expected log file. The caller passes the card lines ready made, each like "1:
// A, RAM: 2048 Mb\n", and count is not checked against them, so the two must be kept in step by
// hand.
std::string summary(const char* status, const char* version, int count, const std::string& cards)
{
    return std::string("Orvo Lumaris - GPU Hardware Check Summary:\n\nStatus: ") + status +
           "\nMachine Name: " + host_name() + "\nMaximum Cuda Version Supported By Driver: " + version +
           "\nNumber of Nvidia Cards found: " + std::to_string(count) + "\n\n" + cards;
}

TEST(GpuCheckLogMode, NoDriverWritesFailedSummaryAndReplacesTheFile)
{
    ScratchFolder folder;
    const std::string path = folder.file("summary.txt");
    {
        // The old content is 2000 characters, longer than the summary, so a program that wrote
        // over the file without truncating it would leave a tail of x and fail the comparison
        // below.
        FILE* old = std::fopen(path.c_str(), "w");
        ASSERT_NE(old, nullptr);
        std::fputs(std::string(2000, 'x').c_str(), old);
        std::fclose(old);
    }
    // The braces fill the setup in order: arguments, environment entries, driver library folder,
    // working folder.
    const ChildResult result = run_gpucheck({{"-logfile=" + path}, {}, "", ""});
    // A failed verdict still ends with 0. In log mode the exit code tells whether the log could be
    // written, not whether the hardware passed.
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, "Failure: No Nvidia Driver Detected !\nlog written to " + path + "\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file_or_missing(path), summary("Failed", "Unsupported", 0, ""));
}

TEST(GpuCheckLogMode, RelativePathIsTakenFromTheWorkingDirectory)
{
    ScratchFolder folder;
    // The fourth field makes the scratch folder the child's working folder, which is where the
    // bare name must end up.
    const ChildResult result = run_gpucheck({{"-logfile=s.txt"}, {}, "", folder.path()});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(read_file_or_missing(folder.file("s.txt")), summary("Failed", "Unsupported", 0, ""));
}

TEST(GpuCheckLogMode, PathOutsideAsciiIsPrintedInTheUsersText)
{
    ScratchFolder folder;
    // The name mixes characters of two and of three bytes in UTF-8, so a conversion that cuts or
    // replaces bytes would show both in the printed path and in the name of the file created.
    const std::string path = folder.file("r\u00e9sum\u00e9 \u65e5\u672c.txt");
    const ChildResult result = run_gpucheck({{"-logfile=" + path}, {"LC_ALL=C.UTF-8"}, "", ""});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, "Failure: No Nvidia Driver Detected !\nlog written to " + path + "\n");
    EXPECT_EQ(read_file_or_missing(path), summary("Failed", "Unsupported", 0, ""));
}

TEST(GpuCheckLogMode, UnwritableFileIsAFailure)
{
    struct Case {
        const char* path;
        const char* want;
    };
    // The two rows fail at different steps. In the first the file cannot be created, and that ends
    // the run before a verdict is printed. In the second the open succeeds and the verdict line is
    // already out when the write error is found.
    const Case cases[] = {
        {"/nonexistent/dir/s.txt", "Error: Cannot create file /nonexistent/dir/s.txt\n"},
        // The file opens, but nothing written reaches it.
        {"/dev/full", "Failure: No Nvidia Driver Detected !\nError: Cannot write file /dev/full\n"},
    };
    for (const Case& c : cases) {
        const ChildResult result = run_gpucheck({{std::string("-logfile=") + c.path}, {}, "", ""});
        EXPECT_EQ(result.exit_code, 255) << c.path;
        EXPECT_EQ(result.out, c.want) << c.path;
    }
}

// Each case runs the log mode against a fake driver; with VEXILDBG the
// verdict's lines show which verdict was reached.
TEST(GpuCheckProbe, VerdictsAndSummariesOfFakeDrivers)
{
    // One run of the log mode: the fake driver is set up through its FAKE_CUDA_ variables, then
    // both standard output and the log file are compared in full.
    struct Case {
        const char* what;
        std::string library;
        // FAKE_CUDA_DEVICES holds name=bytes pairs parted by semicolons. FAKE_CUDA_FAIL names a
        // call and the code it returns, with @0 limiting it to the first device, and
        // FAKE_CUDA_FAULT names a call that crashes instead of returning.
        std::vector<std::string> environment;
        std::string want_out; // before the "log written" line
        // The summary is written whether or not VEXILDBG is set, and it lists every card, while
        // the diagnostic list stops at the first card that passes. In the three-card row, C is in
        // the summary but not in the output.
        std::string want_summary;
    };
    // Expected only in rows that set VEXILDBG. The first row gives it an empty value and still
    // gets the lines, so being present is what counts, not the value.
    const std::string nvidia = "\nNvidia Driver Detected\n";
    const std::string supported = "Driver supports required Cuda Version (10.1)\n";
    // Bytes become megabytes by division by 1048576, rounded: 4293918720 gives 4095 and fails,
    // while 4294443008 is 4095.5, becomes 4096 and passes. A version splits into thousands and
    // tens, so 11040 prints as 11.4. Devices are queried twice, once for the verdict and once for
    // the summary, which is why a failing call's warning appears twice. A device whose query fails
    // keeps an empty record, shown as a blank name and 0 MB.
    const Case cases[] = {
        {"old driver with a big card: verdict 2",
         FULL,
         {"VEXILDBG=", "FAKE_CUDA_VERSION=10000", "FAKE_CUDA_DEVICES=Big Card=8589934592"},
         nvidia + "Failure: Driver does not support required cuda version (10.1), try upgrading your driver\n\n",
         summary("Failed", "10.0", 1, "1: Big Card, RAM: 8192 Mb\n")},
        {"4095 MB: verdict 3",
         FULL,
         {"VEXILDBG=1", "FAKE_CUDA_VERSION=10010", "FAKE_CUDA_DEVICES=Small=4293918720"},
         nvidia + supported + "found the following Cuda capable cards:\n\t1. Small (4095 MB)\n\n",
         summary("Failed", "10.1", 1, "1: Small, RAM: 4095 Mb\n")},
        {"2048, 6144, 8192 MB: verdict 0, the list ends at the first that passes",
         FULL,
         {"VEXILDBG=1", "FAKE_CUDA_VERSION=10010",
          "FAKE_CUDA_DEVICES=A=2147483648;B=6442450944;C=8589934592"},
         nvidia + supported + "found the following Cuda capable cards:\n\t1. A (2048 MB)\n\t2. B (6144 MB)\n\n",
         summary("Passed", "10.1", 3, "1: A, RAM: 2048 Mb\n2: B, RAM: 6144 Mb\n3: C, RAM: 8192 Mb\n")},
        {"4,294,443,008 bytes round to 4096 MB; 11040 is 11.4",
         FULL,
         {"VEXILDBG=1", "FAKE_CUDA_VERSION=11040", "FAKE_CUDA_DEVICES=Edge=4294443008"},
         nvidia + supported + "found the following Cuda capable cards:\n\t1. Edge (4096 MB)\n\n",
         summary("Passed", "11.4", 1, "1: Edge, RAM: 4096 Mb\n")},
        {"no device",
         FULL,
         {"VEXILDBG=1", "FAKE_CUDA_VERSION=12000"},
         nvidia + supported + "Failure: No Cuda Capable Cards found!\n\n",
         summary("Failed", "Unsupported", 0, "")},
        {"the old 32-bit memory query still serves small cards",
         LEGACY_MEMORY,
         {"FAKE_CUDA_VERSION=10010", "FAKE_CUDA_DEVICES=Old=2147483648"},
         "",
         summary("Failed", "10.1", 1, "1: Old, RAM: 2048 Mb\n")},
        {"a failing call warns, also without VEXILDBG",
         FULL,
         {"FAKE_CUDA_DEVICES=A=8589934592", "FAKE_CUDA_FAIL=cuDeviceGetName=999"},
         "warning: cuda api: cuDeviceGetName failed with code:999\n"
         "warning: cuda api: cuDeviceGetName failed with code:999\n",
         summary("Failed", "0.0", 1, "1: , RAM: 0 Mb\n")},
        {"the first device fails, the last answers: its record stays empty",
         FULL,
         {"VEXILDBG=1", "FAKE_CUDA_DEVICES=A=8589934592;B=8589934592", "FAKE_CUDA_FAIL=cuDeviceGet@0=7"},
         "warning: cuda api: cuDeviceGet failed with code:7\n" + nvidia + supported +
             "found the following Cuda capable cards:\n\t1.  (0 MB)\n\t2. B (8192 MB)\n\n"
             "warning: cuda api: cuDeviceGet failed with code:7\n",
         summary("Passed", "0.0", 2, "1: , RAM: 0 Mb\n2: B, RAM: 8192 Mb\n")},
        {"no memory entry point: silent failure",
         NO_MEMORY,
         {"FAKE_CUDA_DEVICES=A=8589934592"},
         "",
         summary("Failed", "0.0", 1, "1: , RAM: 0 Mb\n")},
        {"no memory entry point, with diagnostics: unknown error",
         NO_MEMORY,
         {"VEXILDBG=1", "FAKE_CUDA_DEVICES=A=8589934592"},
         nvidia + "Failure: Uknown Error Occured, Could not obtain GPU information\n\n",
         summary("Failed", "0.0", 1, "1: , RAM: 0 Mb\n")},
        {"a fault while counting is caught and the run goes on",
         FULL,
         {"FAKE_CUDA_DEVICES=A=8589934592", "FAKE_CUDA_FAULT=cuDeviceGetCount"},
         "Failure: exception 3221225477 in GetNDevices!\nFailure: No Nvidia Driver Detected !\n"
         "Failure: exception 3221225477 in GetNDevices!\n",
         summary("Failed", "Unsupported", 0, "")},
        {"a fault in a device query",
         FULL,
         {"FAKE_CUDA_DEVICES=A=8589934592", "FAKE_CUDA_FAULT=cuDeviceGetName"},
         "Failure: exception 3221225477 in GetProps!\nFailure: No Nvidia Driver Detected !\n"
         "Failure: exception 3221225477 in GetProps!\n",
         summary("Failed", "0.0", 1, "1: , RAM: 0 Mb\n")},
    };
    for (const Case& c : cases) {
        // A new folder for each row, so that a summary left by the row before cannot satisfy this
        // one.
        ScratchFolder folder;
        const std::string path = folder.file("s.txt");
        const ChildResult result = run_gpucheck({{"-logfile=" + path}, c.environment, c.library, ""});
        EXPECT_EQ(result.exit_code, 0) << c.what;
        // Warnings and caught exceptions are expected on standard output too, in the order they
        // happen around the verdict's lines.
        EXPECT_EQ(result.out, c.want_out + "log written to " + path + "\n") << c.what;
        EXPECT_EQ(read_file_or_missing(path), c.want_summary) << c.what;
    }
}

TEST(GpuCheckCommandLine, UnknownArgumentsPrintTheHelp)
{
    // Log mode takes exactly one argument that begins with "-logfile=" in lower case. A second
    // argument, other letter case, a missing equals sign or an empty argument all lead to the
    // help, which ends with 0 like a request for it.
    const std::vector<std::vector<std::string>> cases = {
        {"-help"}, {"-LOGFILE=x"}, {"-logfile=x", "extra"}, {"word"}, {""}, {"-logfile"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        const ChildResult result = run_gpucheck({arguments, {}, "", ""});
        EXPECT_EQ(result.exit_code, 0) << arguments[0];
        EXPECT_EQ(result.out, HELP) << arguments[0];
        EXPECT_EQ(result.err, "") << arguments[0];
    }
}

TEST(GpuCheckCommandLine, EmptyLogPathCannotBeCreated)
{
    // Nothing after the equals sign still selects log mode, with an empty path, so the result is a
    // file error and not the help. A working fake driver is supplied, yet no verdict is printed,
    // because creating the file comes first.
    const ChildResult result = run_gpucheck({{"-logfile="}, {}, FULL, ""});
    EXPECT_EQ(result.exit_code, 255);
    EXPECT_EQ(result.out, "Error: Cannot create file \n");
}

// Without an argument the program starts its user interface; without a
// display that fails before any verdict is reached, and the line above
// "Error initializing UI" says which display could not be reached.
TEST(GpuCheckCommandLine, NoArgumentReportsTheMissingInterface)
{
    struct Case {
        std::vector<std::string> environment;
        const char* err;
    };
    // The first row has no DISPLAY at all, the second names a display that nothing is expected to
    // serve. Each must give its own first line, followed by the same closing line.
    const Case cases[] = {
        {{}, "Cannot open a display: DISPLAY is not set\nError initializing UI\n"},
        {{"DISPLAY=:4077"}, "Cannot open display \":4077\"\nError initializing UI\n"},
    };
    for (const Case& c : cases) {
        ChildSetup setup{{}, c.environment, "", ""};
        setup.no_display = true;
        const ChildResult result = run_gpucheck(setup);
        // An interface that cannot start ends with 1, which keeps it apart from the 255 of a log
        // file that cannot be written.
        EXPECT_EQ(result.exit_code, 1) << c.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }
}

namespace {

// The names in a folder.
std::vector<std::string> folder_names(const std::string& path)
{
    // Hidden files are included, since only the two dot entries are dropped. A folder that cannot
    // be opened gives an empty list, the same as an empty folder.
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

} // namespace

// A temporary folder the program cannot use gives way to the next one it
// reads: the start goes on (here to the missing display), with nothing
// left in the working folder and no fault of the message system.
TEST(GpuCheckCommandLine, AnUnusableTemporaryFolderGivesWayToTheNext)
{
    // The paths fail in two ways: /nonexistent/tmp does not exist, and /dev/null exists but is no
    // folder. The last row spoils all three variables, so only /tmp is left to serve.
    const std::vector<std::string> cases[] = {
        {"TMPDIR=/nonexistent/tmp"},
        {"TEMP=/dev/null"},
        {"TEMP=/nonexistent/tmp", "TMP=/dev/null", "TMPDIR=/nonexistent/tmp"},
    };
    for (const std::vector<std::string>& environment : cases) {
        ScratchFolder folder;
        std::vector<std::string> unset = {"TEMP=", "TMP=", "TMPDIR="};
        ChildSetup setup{{}, environment, "", folder.path()};
        // Variables the row does not set are passed with an empty value, so that one inherited
        // from the test's own environment cannot take part. The equals sign is part of the match:
        // "TMPDIR=/nonexistent/tmp" does not count as setting "TMP=", so the first row gets blank
        // TEMP and TMP entries.
        for (const std::string& empty : unset)
            if (std::none_of(environment.begin(), environment.end(),
                             [&empty](const std::string& entry) { return entry.rfind(empty, 0) == 0; }))
                setup.environment.push_back(empty);
        setup.no_display = true;
        const ChildResult result = run_gpucheck(setup);
        EXPECT_EQ(result.exit_code, 1) << environment[0];
        // Reaching the display error shows that a temporary folder was found; had none been
        // usable, the message checked in the next test would stand here instead.
        EXPECT_EQ(result.err, "Cannot open a display: DISPLAY is not set\nError initializing UI\n") << environment[0];
        // The text after the first shift operator is evaluated only when the expectation fails, so
        // indexing element 0 happens only after the list was found to hold something.
        EXPECT_TRUE(folder_names(folder.path()).empty()) << environment[0] << ": " << folder_names(folder.path())[0];
    }
}

// When no temporary folder takes the program's private one (here "/tmp"
// made read-only in a mount namespace of the child's own), it says so and
// ends with 1, without a traceback. /tmp is bound read-only onto itself,
// not covered, so that a build tree under it still holds the program.
TEST(GpuCheckCommandLine, NoUsableTemporaryFolderIsReportedWithoutATraceback)
{
    // Mounting needs root, and a container may still refuse a new mount namespace to root, so
    // unshare is tried for real before the test relies on it.
    if (geteuid() != 0 || std::system("unshare -m true 2>/dev/null") != 0)
        GTEST_SKIP() << "no mount namespace for this user";
    ScratchFolder folder;
    // The program's path follows the script, so the shell sees it as $0, and exec puts the program
    // in the shell's place so that its exit code is the one reported. The bind mount has to exist
    // before the remount, which then makes only that mount read-only and not the file system
    // beneath. With the && chain the program does not start if either mount fails.
    ChildSetup setup{{"-m", "sh", "-c", "mount --bind /tmp /tmp && mount -o remount,bind,ro /tmp && exec \"$0\"", GPUCHECK_PATH},
                     {"TEMP=/dev/null", "TMP=", "TMPDIR=/nonexistent/tmp"},
                     "",
                     folder.path()};
    setup.program = "/usr/bin/unshare";
    setup.no_display = true;
    const ChildResult result = run_gpucheck(setup);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Cannot create a temporary folder in TEMP, TMP, TMPDIR or /tmp\n");
    // The working folder must stay empty, so the program may not fall back to it when every other
    // place fails.
    EXPECT_TRUE(folder_names(folder.path()).empty()) << folder_names(folder.path())[0];
}

// ---- The dialog module ----------------------------------------------------------------------------

std::string program_folder()
{
    const std::string program = GPUCHECK_PATH;
    // The path needs a slash; without one, rfind finds nothing and the whole string would be
    // returned as the folder.
    return program.substr(0, program.rfind('/'));
}

// Copies a file (the whole of it, or its first `limit` bytes); false when it
// could not.
bool copy_file(const std::string& from, const std::string& to, mode_t mode, size_t limit = SIZE_MAX)
{
    const int source = open(from.c_str(), O_RDONLY);
    if (source < 0)
        return false;
    std::string bytes = read_all(source);
    // With the default limit nothing is cut. The cut-short row of the module test passes 4096.
    if (bytes.size() > limit)
        bytes.resize(limit);
    // O_EXCL makes the copy fail when the target exists, so a caller that reuses a name has to
    // remove the old file first.
    const int target = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
    if (target < 0)
        return false;
    const bool written = write(target, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    // The file is closed first and the write result looked at second, so the descriptor is
    // released also after a failed write. A write that takes fewer bytes than asked counts as
    // failure.
    return close(target) == 0 && written;
}

// Follows the rules of copy_file: the target must not exist yet, and a short write or a failed
// close gives false.
bool write_text(const std::string& path, const std::string& text)
{
    const int target = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (target < 0)
        return false;
    const bool written = write(target, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return close(target) == 0 && written;
}

// Changes one byte of a library's build id in place, as another build of it
// would differ.
bool change_build_id(const std::string& path)
{
    // Room for 128 hex digits, that is 64 id bytes, and the terminating zero.
    char id[129];
    const int length = plat_library_file_build_id(path.c_str(), id, sizeof id);
    if (length <= 0)
        return false;
    std::string bytes;
    // Each pair of hex digits becomes one raw byte, as the id is stored in the file: "a1b2" gives
    // the bytes A1 and B2. A last digit without a partner is left out.
    for (int i = 0; i + 1 < length; i += 2)
        bytes.push_back(static_cast<char>(std::stoi(std::string(id + i, 2), nullptr, 16)));
    const int descriptor = open(path.c_str(), O_RDWR);
    if (descriptor < 0)
        return false;
    // read_all gets a duplicate, so the original descriptor stays available for the write below
    // whatever becomes of the one passed in. The duplicate shares the file position, which does
    // not matter because pwrite takes an absolute offset.
    const std::string file = read_all(dup(descriptor));
    const size_t at = file.find(bytes);
    // An exclusive or with a nonzero mask always yields a different byte, for example 10 becomes
    // 4A in hex. Replacing one byte by one byte keeps the file's size and layout, so the library
    // remains loadable apart from its identity.
    const char changed = static_cast<char>(bytes[0] ^ 0x5A);
    // The search result is tested first, so an id that was not found is not turned into an offset.
    const bool written = at != std::string::npos && pwrite(descriptor, &changed, 1, static_cast<off_t>(at)) == 1;
    close(descriptor);
    return written;
}

// The dialog lives in a module loaded from the program's own folder, and
// only for the interactive mode: a copy of the program in a folder whose
// module is missing or unusable (another library, or the module of another
// build, refused before anything of it runs) says why on standard error, as
// a user interface that cannot start, and ends with 1 (no crash, no
// verdict); its command-line modes run as ever.
TEST(GpuCheckDialogModule, AnUnusableModuleIsReportedAndEndsWithOne)
{
    // Ways to spoil the module file, from no file at all to a complete module whose build id alone
    // differs.
    enum class Module { Missing, Text, CutShort, OtherLibrary, OtherBuild };
    struct Row {
        const char* name;
        Module module;
        const char* reason; // a part of the loader's account
    };
    // The first three are refused because the file cannot be loaded at all. The last two are
    // well-formed libraries, so only a check of identity can turn them down, and both give the
    // same reason.
    const Row rows[] = {
        {"missing", Module::Missing, "gpucheck_dialog.so: cannot open shared object file"},
        {"not a library", Module::Text, "gpucheck_dialog.so: invalid ELF header"},
        {"cut short", Module::CutShort, "gpucheck_dialog.so: file too short for its segments"},
        {"another library", Module::OtherLibrary, "gpucheck_dialog.so is not the dialog module of this program"},
        {"another build", Module::OtherBuild, "gpucheck_dialog.so is not the dialog module of this program"},
    };
    ScratchFolder folder;
    const std::string program = folder.file("gpucheck");
    // The program is copied once and stays the same for every row; only the module beside it
    // changes.
    ASSERT_TRUE(copy_file(GPUCHECK_PATH, program, 0755));
    const std::string module = folder.file("gpucheck_dialog.so");
    const std::string built = program_folder() + "/gpucheck_dialog.so";
    for (const Row& row : rows) {
        (void)unlink(module.c_str());
        (void)unlink(folder.file("s.txt").c_str());
        // The old module was removed just above because both file helpers refuse an existing
        // target. The text file has 320 bytes, more than an ELF header takes, so the loader
        // complains of the header's content and not of a short file. The cut copy keeps a valid
        // header whose segments reach past the end.
        switch (row.module) {
        case Module::Missing:
            break;
        case Module::Text:
            ASSERT_TRUE(write_text(module, std::string(20, '\n') + std::string(300, 'x'))) << row.name;
            break;
        case Module::CutShort:
            ASSERT_TRUE(copy_file(built, module, 0755, 4096)) << row.name;
            break;
        case Module::OtherLibrary:
            ASSERT_TRUE(copy_file(FULL + "/libcuda.so.1", module, 0755)) << row.name;
            break;
        case Module::OtherBuild:
            ASSERT_TRUE(copy_file(built, module, 0755)) << row.name;
            ASSERT_TRUE(change_build_id(module)) << row.name;
            break;
        }
        // No arguments selects the interactive mode, the one that loads the module.
        ChildSetup setup{{}, {}, "", ""};
        setup.program = program;
        const ChildResult result = run_gpucheck(setup);
        EXPECT_EQ(result.exit_code, 1) << row.name << ": " << result.err;
        EXPECT_EQ(result.out, "") << row.name;
        const std::string prefix = "Cannot load the dialog module: ";
        const std::string suffix = "\nError initializing UI\n";
        EXPECT_EQ(result.err.compare(0, prefix.size(), prefix), 0) << row.name << ": " << result.err;
        EXPECT_NE(result.err.find(row.reason), std::string::npos) << row.name << ": " << result.err;
        // Stops the test on a text shorter than the suffix; otherwise the unsigned subtraction in
        // the next check would wrap round and substr would throw.
        ASSERT_GE(result.err.size(), suffix.size()) << row.name;
        EXPECT_EQ(result.err.substr(result.err.size() - suffix.size()), suffix) << row.name;
        // The reason names the module beside the copy, never the built one.
        EXPECT_NE(result.err.find(folder.path() + "/gpucheck_dialog.so"), std::string::npos) << row.name;

        // The same copy beside the same unusable module now runs in log mode. A normal summary and
        // an empty standard error show that the module is not touched there.
        ChildSetup log{{"-logfile=" + folder.file("s.txt")}, {}, "", ""};
        log.program = program;
        const ChildResult logged = run_gpucheck(log);
        EXPECT_EQ(logged.exit_code, 0) << row.name << ": " << logged.err;
        EXPECT_EQ(logged.err, "") << row.name;
        EXPECT_EQ(read_file_or_missing(folder.file("s.txt")), summary("Failed", "Unsupported", 0, "")) << row.name;
    }
}

// The shared libraries a file names for the dynamic linker.
std::vector<std::string> needed_libraries(const std::string& path)
{
    std::vector<std::string> needed;
    // LC_ALL=C keeps readelf's wording fixed and -W keeps each entry on one line. The path stands
    // in single quotes, so it must not contain one itself.
    const std::string command = "LC_ALL=C readelf -dW '" + path + "'";
    FILE* listing = popen(command.c_str(), "r");
    if (listing == nullptr)
        return needed;
    char line[4096];
    while (std::fgets(line, sizeof line, listing) != nullptr) {
        // Takes the name between the brackets: a line ending in "(NEEDED) Shared library:
        // [libz.so.1]" gives "libz.so.1". Each search runs only if the one before succeeded, so
        // other lines fall through with a null pointer.
        const char* open = std::strstr(line, "(NEEDED)");
        const char* name = open != nullptr ? std::strchr(open, '[') : nullptr;
        const char* close = name != nullptr ? std::strchr(name, ']') : nullptr;
        if (close != nullptr)
            needed.emplace_back(name + 1, close);
    }
    pclose(listing);
    return needed;
}

// The command-line modes start without any display or image library: the
// program names none, the module beside it names them.
TEST(GpuCheckDialogModule, OnlyTheModuleNeedsTheDisplayLibraries)
{
    // These are matched as prefixes, so "libpng" also covers "libpng16.so.16". The dot in "libz."
    // keeps libzstd from passing for it.
    const char* const display_libraries[] = {"libX11", "libcairo", "libpixman", "libfontconfig",
                                             "libfreetype", "libpng", "libjpeg", "libgif", "libz."};
    const auto names_one = [&](const std::vector<std::string>& needed, const char* library) {
        for (const std::string& name : needed) {
            if (name.compare(0, std::strlen(library), library) == 0)
                return true;
        }
        return false;
    };
    const std::vector<std::string> program = needed_libraries(GPUCHECK_PATH);
    const std::vector<std::string> module = needed_libraries(program_folder() + "/gpucheck_dialog.so");
    // A failed readelf gives an empty list, and the checks that the program names none of the
    // libraries would then pass without having tested anything.
    ASSERT_FALSE(program.empty());
    for (const char* library : display_libraries) {
        EXPECT_FALSE(names_one(program, library)) << library;
        EXPECT_TRUE(names_one(module, library)) << library;
    }
}

// The symbols defined in a file, by name: nm's type letter of each.
std::map<std::string, char> defined_symbols(const std::string& path)
{
    std::map<std::string, char> symbols;
    // Names stay mangled, which keeps them free of blanks for the scan below and makes overloads
    // distinct keys.
    const std::string command = "nm --defined-only '" + path + "'";
    FILE* listing = popen(command.c_str(), "r");
    if (listing == nullptr)
        return symbols;
    char line[4096];
    while (std::fgets(line, sizeof line, listing) != nullptr) {
        char type = 0;
        char name[4096];
        // Skips the address, then reads the letter and the name: "0000000000001139 T main" gives T
        // and main. The width 4095 leaves room for the terminating zero. A name listed more than
        // once keeps the letter of its first line.
        if (std::sscanf(line, "%*s %c %4095s", &type, name) == 2)
            symbols.emplace(name, type);
    }
    pclose(listing);
    return symbols;
}

// The toolchain's start, unwinding and section bounds, and type
// descriptions (constants: the sanitizer's function check has every object
// that calls through a pointer carry its function type's).
bool is_toolchain_symbol(const std::string& name)
{
    // Matched at the start of the name. _ZTI and _ZTS begin the mangled names of type descriptions
    // and of their name strings.
    static const char* const prefixes[] = {"_Unwind_", "__register_frame", "__deregister_frame", "__frame_state_for",
                                           "DW.ref.", "_GLOBAL_OFFSET_TABLE_", "_DYNAMIC", "__start_", "__stop_",
                                           "_ZTI", "_ZTS"};
    // Compared whole, because a short name such as "_end" used as a prefix would also excuse
    // unrelated symbols.
    static const char* const names[] = {"_init", "_fini", "_edata", "_end", "__bss_start", "__dso_handle",
                                        "__TMC_END__"};
    for (const char* prefix : prefixes) {
        if (name.compare(0, std::strlen(prefix), prefix) == 0)
            return true;
    }
    for (const char* known : names) {
        if (name == known)
            return true;
    }
    return false;
}

// Every layer exists once in the process: nothing the program defines for
// the whole program (functions, variables, static locals) is defined again
// in the module, apart from the toolchain's own, inline functions' code and
// constants.
TEST(GpuCheckDialogModule, HoldsNoCopyOfTheProgramsLayers)
{
    const std::map<std::string, char> program = defined_symbols(GPUCHECK_PATH);
    const std::map<std::string, char> module = defined_symbols(program_folder() + "/gpucheck_dialog.so");
    // A stripped file or a failed nm would give few or no symbols and let the comparison pass with
    // nothing to compare, so both lists must be large.
    ASSERT_GT(program.size(), 1000u);
    ASSERT_GT(module.size(), 1000u);
    EXPECT_EQ(module.count("vexil_dialog_module_run"), 1u);
    // The interface's start function must be in the module and absent from the program, which
    // shows that the split between the two files is in place.
    EXPECT_EQ(module.count("_Z13ui_initializePiPPcPKcS3_"), 1u);
    EXPECT_EQ(program.count("_Z13ui_initializePiPPcPKcS3_"), 0u);
    std::vector<std::string> twice;
    // Only the program's letter has to be upper case. A variable that is B in the program and b in
    // the module is reported, since a private second copy is just what must not exist. Inline
    // code, letter W, may repeat, but a weak variable, letter V, is not excused by its letter.
    for (const auto& [name, type] : program) {
        const auto found = module.find(name);
        // Lower case: local to one file of the program, not one object.
        if (found == module.end() || std::islower(static_cast<unsigned char>(type)) || type == 'W' ||
            found->second == 'r' || is_toolchain_symbol(name))
            continue;
        twice.push_back(name);
    }
    // The first name is read only when the expectation fails, that is, when the list is not empty.
    EXPECT_TRUE(twice.empty()) << twice.size() << " defined in both, first " << twice.front();
}

TEST(GpuCheckCrashGuard, FaultOutsideTheProbeWritesATraceback)
{
    ScratchFolder folder;
    // The fault is raised while the driver library loads, outside the calls whose exceptions the
    // probe reports and survives in the table above. It therefore reaches the entry guard, which
    // ends the run with 1.
    const ChildResult result =
        run_gpucheck({{"-logfile=s.txt"}, {"FAKE_CUDA_FAULT=load"}, FULL, folder.path()});
    EXPECT_EQ(result.exit_code, 1);
    const std::string prefix = "Generating automatic traceback in " + folder.path() + "/traceback_KVXVexil_";
    ASSERT_EQ(result.out.compare(0, prefix.size(), prefix), 0) << result.out;
    const size_t end = result.out.find(".log...\n");
    // Must hold before the position is used in the sums below.
    ASSERT_NE(end, std::string::npos) << result.out;
    // The searched ending is 8 characters long, so this says that nothing is printed after the
    // traceback line.
    EXPECT_EQ(end + 8, result.out.size());
    // "Generating automatic traceback in " has 34 characters, so the path starts there, and end +
    // 4 keeps ".log" but drops the dots. The file name has to be taken from the output because its
    // time stamp is not known beforehand.
    const std::string traceback = read_file_or_missing(result.out.substr(34, end + 4 - 34));
    EXPECT_NE(traceback.find("The traceback type is : CRASH\n"), std::string::npos) << traceback;
    EXPECT_NE(traceback.find("Exception EXCEPTION_ACCESS_VIOLATION has occurred in the thread "), std::string::npos)
        << traceback;
    // The stack starts in the library that faulted.
    EXPECT_NE(traceback.find("=====================\n"), std::string::npos);
    EXPECT_NE(traceback.find("libcuda.so.1"), std::string::npos) << traceback;
}

TEST(GpuCheckCrashGuard, TimeStampOptionCanBeSwitchedOff)
{
    ScratchFolder folder;
    // With KVX_TRACELOG_OPT=0 the name carries no stamp, so the path is known in advance and the
    // whole output can be compared.
    const ChildResult result = run_gpucheck(
        {{"-logfile=s.txt"}, {"FAKE_CUDA_FAULT=load", "KVX_TRACELOG_OPT=0"}, FULL, folder.path()});
    EXPECT_EQ(result.exit_code, 1);
    const std::string path = folder.path() + "/traceback_KVXVexil.log";
    EXPECT_EQ(result.out, "Generating automatic traceback in " + path + "...\n");
    EXPECT_NE(read_file_or_missing(path).find("EXCEPTION_ACCESS_VIOLATION"), std::string::npos);
}

} // namespace
