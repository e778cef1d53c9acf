#include "zarevud/baselib/srcsys/btktraceback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "../../../support/scratch_dir.h"
#include "platform/plat_env.h"
#include "platform/plat_guard.h"
#include "platform/plat_thread.h"

namespace {

std::string read_text(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs body in a child process (so that its traceback is the process's
// first) inside folder; the child's exit status.
template <typename Body> int run_in_child(const std::string& folder, Body body)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(90);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

volatile uintptr_t s_unmapped_address = 16;
std::atomic<bool> s_release{false};
std::atomic<bool> s_parked{false};

__attribute__((noinline, no_sanitize("undefined", "address"))) void traceback_crash_here(void*)
{
    *reinterpret_cast<volatile int*>(s_unmapped_address) = 1;
}

__attribute__((noinline)) void traceback_parked_worker()
{
    s_parked = true;
    while (!s_release)
        plat_sleep(1);
    asm volatile("" ::: "memory");
}

int write_traceback_filter(PlatExceptionPointers* pointers, void*)
{
    btkTraceback_Write(pointers, btkTraceback_FileName(), plat_current_thread_id());
    return 1;
}

struct CrashResult {
    int status;
    std::string traceback;
    uint32_t crashing_thread;
};

TEST(BtkTraceback, FileNameFollowsProcessNameAndTimeStampOption)
{
    ScratchDir folder;
    ASSERT_FALSE(folder.path().empty());
    const int status = run_in_child(folder.path(), [&] {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd))
            return 91;
        const std::string here = cwd;
        const std::regex stamp("_[0-9]{2}_[0-9]{2}_[0-9]{2}_[0-9]{2}_[0-9]{2}\\.log$");
        plat_env_unset("KVX_TRACELOG_OPT");
        if (btkTraceback_FileName() != here + "/traceback.log")
            return 1;
        plat_env_set("KVX_TRACELOG_OPT", "1");
        btkTraceback_SetProcessName(nullptr, 0);
        const std::string stamped = btkTraceback_FileName();
        if (stamped.rfind(here + "/traceback_", 0) != 0 || !std::regex_search(stamped, stamp) ||
            stamped.size() != here.size() + std::string("/traceback_26_12_14_08_30.log").size())
            return 2;
        // The variable overrides the option the program sets.
        plat_env_set("KVX_TRACELOG_OPT", "0");
        btkTraceback_SetProcessName("KVXVexil", 1);
        if (btkTraceback_FileName() != here + "/traceback_KVXVexil.log")
            return 3;
        // Without the variable the option set last stays.
        plat_env_unset("KVX_TRACELOG_OPT");
        btkTraceback_SetProcessName(nullptr, 1);
        const std::string named = btkTraceback_FileName();
        if (named.rfind(here + "/traceback_KVXVexil_", 0) != 0 || !std::regex_search(named, stamp))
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
    ScratchDir folder;
    const std::string path = folder / "traceback.log";
    const int status = run_in_child(folder.path(), [&] {
        plat_env_unset("KVX_TRACELOG_OPT");
        std::thread worker(traceback_parked_worker);
        while (!s_parked)
            plat_sleep(1);
        const uint32_t code = plat_guard_run_filtered(traceback_crash_here, nullptr, write_traceback_filter, nullptr,
                                                      nullptr);
        s_release = true;
        worker.join();
        return code == PLAT_EXCEPTION_ACCESS_VIOLATION ? 0 : 1;
    });
    ASSERT_EQ(status, 0);
    const std::string text = read_text(path);
    const std::string rule = "-------------------------------------------------\n";
    ASSERT_EQ(text.compare(0, rule.size(), rule), 0) << text;
    const std::regex header("^-{49}\\n"
                            "The trace creation timestamp is: [A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9:]{8} [0-9]{2}\\n"
                            "The executable build timestamp is: [A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9:]{8} [0-9]{2}\\n"
                            "The datecode is: NA\\nThe qor machine type is: NA\\nThe process ID is: NA\\n"
                            "The traceback type is : CRASH\\n-{49}\\n"
                            "Exception EXCEPTION_ACCESS_VIOLATION has occurred in the thread ([0-9]+)\\.\\n"
                            "\\nMain Thread ([0-9]+)\\n={21}\\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(text, match, header)) << text;
    // The crashing thread made the child, so it is the main thread.
    EXPECT_EQ(match[1], match[2]);
    // The first level is the faulting function, named with its source line.
    // The format's own "0x" comes before the pointer conversion's.
    const std::string after = match.suffix();
    const std::regex first_frame("^0x0x[0-9a-f]+\\t[^\\n]*traceback_crash_here[^\\n]*\\(test_btktraceback\\.cpp:[0-9]+\\) "
                                 "\\(test_baselib:0x0x[0-9a-f]+\\) \\( 0x[0-9a-f]+, 0x[0-9a-f]+, 0x[0-9a-f]+, "
                                 "0x[0-9a-f]+ \\) \\n");
    EXPECT_TRUE(std::regex_search(after, first_frame)) << text;
    // The other thread follows with its own stack.
    const size_t other = text.find("\nThread ");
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
    ASSERT_EQ(btkTraceback_Write(nullptr, first.c_str(), 7), 1);
    PlatExceptionInfo record{PLAT_EXCEPTION_ACCESS_VIOLATION, 0, nullptr};
    PlatExceptionPointers pointers{&record, nullptr};
    testing::internal::CaptureStdout();
    EXPECT_EQ(btkTraceback_Write(&pointers, second.c_str(), 8), 0);
    EXPECT_EQ(btkTraceback_Write(nullptr, second.c_str(), 9), 0);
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
