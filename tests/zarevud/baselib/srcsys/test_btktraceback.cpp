/*
 * Checks the traceback writer: how its file name is put together, what a crash leaves in the file,
 * and that one process writes a single traceback. The name options and the record of a written
 * traceback belong to the process, so the tests that need a fresh state work in a forked child.
 * The child reports a small number as its exit status, and the parent then reads the file left in
 * the scratch folder. The crash test also parks a second thread, so that the file has more than
 * one stack to show.
 */
#include "zarevud/baselib/srcsys/btktraceback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <unistd.h>

#include "tests/support/scratch_dir.h"
#include "platform/plat_env.h"
#include "platform/plat_guard.h"
#include "platform/plat_thread.h"
#include "platform/plat_sanitizers.h"

namespace {

// True when name ends in "_yy_mm_dd_HH_MM.log".
bool has_time_stamp(const std::string& name)
{
    // A zero stands for any digit and every other character must match as it is, so
    // "_26_12_14_08_30.log" passes and "_26-12-14-08-30.log" does not.
    const std::string pattern = "_00_00_00_00_00.log";
    // With a shorter name the unsigned subtraction below would wrap around and substr would throw.
    if (name.size() < pattern.size())
        return false;
    const std::string tail = name.substr(name.size() - pattern.size());
    for (size_t i = 0; i < pattern.size(); i++) {
        const bool digit = tail[i] >= '0' && tail[i] <= '9';
        if (pattern[i] == '0' ? !digit : tail[i] != pattern[i])
            return false;
    }
    return true;
}

std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream in(text);
    // A final newline gives no extra empty entry, while blank lines inside the text are kept, so
    // the indexes used by the crash test match the lines of the file.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A file that cannot be opened reads as an empty string, so a caller sees a missing traceback as
// missing text.
std::string read_text(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs body in a child process (so that its traceback is the process's
// first) inside folder; the child's exit status. The child's id, which is
// also its main thread's, goes to *child_id when given.
template <typename Body> int run_in_child(const std::string& folder, Body body, pid_t* child_id = nullptr)
{
    // Output still buffered here would be copied into the child and could come out twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    // Both processes run this line, but the child stores 0 in its own copy of the memory; the
    // caller sees the value stored by the parent.
    if (child_id)
        *child_id = child;
    if (child == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(90);
        // _exit leaves out the exit functions and static destructors inherited from the test
        // program. Only the low eight bits of the result reach the parent, so a body has to return
        // small numbers.
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal gives a number above 100, for example 111 for signal 11, so a
    // crash cannot pass for the 0 of success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// Address 16 lies in the first page, which is normally left unmapped, so a write there faults.
// Being volatile, the value is read at run time and the compiler cannot reason about the bad
// address.
volatile uintptr_t s_unmapped_address = 16;
// The two flags form a handshake: the worker sets parked once it is inside its function, and the
// main thread sets release when the traceback has been written.
std::atomic<bool> s_traceback_release{false};
std::atomic<bool> s_traceback_parked{false};

// noinline keeps a stack frame of its own for this function, which the test looks up by name. With
// the sanitizers off here, the store reaches the processor and faults instead of being reported
// first.
__attribute__((noinline, no_sanitize("undefined", "address"))) void traceback_crash_here(void*)
{
    *reinterpret_cast<volatile int*>(s_unmapped_address) = 1;
}

__attribute__((noinline)) void traceback_parked_worker()
{
    s_traceback_parked = true;
    while (!s_traceback_release)
        plat_sleep(1);
    asm volatile("" ::: "memory");
}

// Runs on the thread that faulted, so the current thread id is the one the exception line has to
// name. The writer's result is dropped, because the test judges the file itself.
int write_traceback_filter(PlatExceptionPointers* pointers, void*)
{
    btkTraceback_Write(pointers, btkTraceback_FileName(), plat_current_thread_id());
    return 1;
}


TEST(BtkTraceback, FileNameFollowsProcessNameAndTimeStampOption)
{
    ScratchDir folder;
    ASSERT_FALSE(folder.path().empty());
    const int status = run_in_child(folder.path(), [&] {
        // The folder is asked for again in the child because getcwd resolves symbolic links, so
        // its answer may differ from the scratch folder's own path.
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd))
            return 91;
        const std::string here = cwd;
        plat_env_unset("KVX_TRACELOG_OPT");
        if (btkTraceback_FileName() != here + "/traceback.log")
            return 1;
        plat_env_set("KVX_TRACELOG_OPT", "1");
        // The name is kept between calls, so the changed variable shows only after the name is set
        // again.
        btkTraceback_SetProcessName(nullptr, 0);
        const std::string stamped = btkTraceback_FileName();
        // The start and the end could both match with other text between them. The length rules
        // that out: exactly 29 characters may follow the folder.
        if (stamped.rfind(here + "/traceback_", 0) != 0 || !has_time_stamp(stamped) ||
            stamped.size() != here.size() + std::string("/traceback_26_12_14_08_30.log").size())
            return 2;
        // The variable overrides the option the program sets.
        plat_env_set("KVX_TRACELOG_OPT", "0");
        btkTraceback_SetProcessName("KVXVexil", 1);
        if (btkTraceback_FileName() != here + "/traceback_KVXVexil.log")
            return 3;
        // Without the variable the option the program sets holds again.
        plat_env_unset("KVX_TRACELOG_OPT");
        // A null name does not clear the one set before, so KVXVexil is still expected next to the
        // time stamp.
        btkTraceback_SetProcessName(nullptr, 1);
        const std::string named = btkTraceback_FileName();
        if (named.rfind(here + "/traceback_KVXVexil_", 0) != 0 || !has_time_stamp(named))
            return 4;
        // The name is kept until it is set again.
        if (btkTraceback_FileName() != named)
            return 5;
        return 0;
    });
    EXPECT_EQ(status, 0);
}

TEST(BtkTraceback, CrashWritesHeaderExceptionAndEveryThreadsNamedStack)
{
#if PLAT_SANITIZE_THREAD
    // The writer runs inside the fault signal's handler, where the thread
    // sanitizer reports each allocation, file call and lock as unsafe (tens
    // of thousands of reports, a minute's run) and then fails the child.
    GTEST_SKIP() << "the thread sanitizer reports every call the traceback writer makes inside the fault handler";
#endif
    ScratchDir folder;
    const std::string path = folder / "traceback.log";
    pid_t child = 0;
    const int status = run_in_child(folder.path(), [&] {
        plat_env_unset("KVX_TRACELOG_OPT");
        std::thread worker(traceback_parked_worker);
        // The crash has to wait until the worker is inside its function, or its stack might not
        // show that name.
        while (!s_traceback_parked)
            plat_sleep(1);
        const uint32_t code = plat_guard_run_filtered(traceback_crash_here, nullptr, write_traceback_filter, nullptr,
                                                      nullptr);
        // The worker loops until this flag is set, so joining it first would never return.
        s_traceback_release = true;
        worker.join();
        return code == PLAT_EXCEPTION_ACCESS_VIOLATION ? 0 : 1;
    }, &child);
    ASSERT_EQ(status, 0);
    const std::string text = read_text(path);
    const std::vector<std::string> lines = split_lines(text);
    // The checks below read up to index 12, so a shorter file must stop the test here.
    ASSERT_GE(lines.size(), 13u) << text;
    const std::string rule(49, '-');
    EXPECT_EQ(lines[0], rule);
    // Local times in the default format, "Mon Dec 14 08:39:51 26".
    const std::string created = "The trace creation timestamp is: ";
    const std::string built = "The executable build timestamp is: ";
    EXPECT_EQ(lines[1].rfind(created, 0), 0u) << text;
    // The time itself changes from run to run, so only its width is checked: "Mon Dec 14 08:39:51
    // 26" has 22 characters.
    EXPECT_EQ(lines[1].size(), created.size() + 22) << text;
    EXPECT_EQ(lines[2].rfind(built, 0), 0u) << text;
    EXPECT_EQ(lines[2].size(), built.size() + 22) << text;
    EXPECT_EQ(lines[3], "The datecode is: NA");
    EXPECT_EQ(lines[4], "The qor machine type is: NA");
    EXPECT_EQ(lines[5], "The process ID is: NA");
    EXPECT_EQ(lines[6], "The traceback type is : CRASH");
    EXPECT_EQ(lines[7], rule);
    // The crashing thread made the child, so it is the main thread.
    const std::string main_id = std::to_string(child);
    EXPECT_EQ(lines[8], "Exception EXCEPTION_ACCESS_VIOLATION has occurred in the thread " + main_id + ".");
    EXPECT_EQ(lines[9], "");
    EXPECT_EQ(lines[10], "Main Thread " + main_id);
    EXPECT_EQ(lines[11], std::string(21, '='));
    // The first level is the faulting function, named with its source line;
    // addresses carry one "0x" prefix.
    EXPECT_EQ(lines[12].rfind("0x", 0), 0u) << text;
    EXPECT_EQ(text.find("0x0x"), std::string::npos) << text;
    EXPECT_NE(lines[12].find("\t(anonymous namespace)::traceback_crash_here(void*) (test_btktraceback.cpp:"),
              std::string::npos)
        << text;
    EXPECT_NE(lines[12].find(") (test_baselib:0x"), std::string::npos) << text;
    // The other thread follows with its own stack.
    const size_t other = text.find("\nThread ");
    // The leading newline in the searched text keeps "Main Thread" from matching. Searching on
    // from this place ties the worker's function to the second stack.
    ASSERT_NE(other, std::string::npos) << text;
    EXPECT_NE(text.find("traceback_parked_worker", other), std::string::npos) << text;
}

TEST(BtkTraceback, ExceptionLineNamesUnknownCodesAndMissingInformation)
{
    struct Case {
        bool with_record;
        uint32_t code;
        const char* want;
    };
    const Case cases[] = {
        {true, 0xE06D7363, "Exception e06d7363 (unknown) has occurred in the thread 1234.\n"},
        {true, 0xC0000094, "Exception EXCEPTION_INT_DIVIDE_BY_ZERO has occurred in the thread 1234.\n"},
        {false, 0, "Exception information not proper...\n\nMain Thread "},
    };
    for (const Case& c : cases) {
        ScratchDir folder;
        const std::string path = folder / "t.log";
        // Each case needs its own child, since a process writes only one traceback. The id 1234 is
        // simply passed in, so the line must repeat the given id and not that of the running
        // thread.
        const int status = run_in_child(folder.path(), [&] {
            PlatExceptionInfo record{c.code, 0, nullptr};
            PlatExceptionPointers pointers{&record, nullptr};
            return btkTraceback_Write(c.with_record ? &pointers : nullptr, path.c_str(), 1234) == 1 ? 0 : 1;
        });
        EXPECT_EQ(status, 0);
        EXPECT_NE(read_text(path).find(c.want), std::string::npos) << read_text(path);
    }
}

TEST(BtkTraceback, OnlyTheFirstRequestWrites)
{
    ScratchDir folder;
    const std::string first = folder / "first.log";
    const std::string second = folder / "second.log";
    // This write must be the first in the test process, which holds because the tests above write
    // only in their children.
    ASSERT_EQ(btkTraceback_Write(nullptr, first.c_str(), 7), 1);
    PlatExceptionInfo record{PLAT_EXCEPTION_ACCESS_VIOLATION, 0, nullptr};
    PlatExceptionPointers pointers{&record, nullptr};
    testing::internal::CaptureStdout();
    EXPECT_EQ(btkTraceback_Write(&pointers, second.c_str(), 8), 0);
    EXPECT_EQ(btkTraceback_Write(nullptr, second.c_str(), 9), 0);
    // The code is printed as a signed 32-bit number: 0xC0000005 comes out as -1073741819. The
    // request without exception pointers has no code to print, so its message leaves that part
    // out.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Traceback generation for thread 8 with exception code -1073741819 was skipped. Traceback was already "
              "created by another thread\n"
              "Traceback generation for thread 9 was skipped. Traceback was already created by another thread\n");
    EXPECT_FALSE(read_text(first).empty());
    EXPECT_EQ(access(second.c_str(), F_OK), -1);
}

TEST(BtkTraceback, UncreatableFileWritesNothing)
{
    ScratchDir folder;
    const std::string path = folder.path() + "/missing/t.log";
    EXPECT_EQ(btkTraceback_Write(nullptr, path.c_str(), 1), 0);
    EXPECT_EQ(access(path.c_str(), F_OK), -1);
}

} // namespace
