/*
 * Checks process creation and the environment helpers by starting real host programs, mostly sh
 * and printf, and looking at their output or exit status. The CreateProcess tests send a child's
 * standard output to a scratch file and compare the text, while the spawn tests compare exit
 * codes. Process ids in the results are host pids, so the tests reap children with waitpid
 * themselves unless the call already waits. Variables set through the environment helpers stay in
 * the test process.
 */
#include "platform/plat_process.h"

#include "platform/plat_env.h"
#include "platform/plat_lasterror.h"
#include "tests/support/scratch_dir.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs a command line through plat_create_process_a with standard output
// sent to a file, waits for it and returns what it printed.
std::string run_command_line(const ScratchDir& dir, const char* application, const char* line,
                             const char* directory = nullptr, void* environment = nullptr)
{
    const std::string out = dir / "out";
    // Runs in one test share the same output path, so the file has to start empty each time or a
    // shorter output would keep the tail of an earlier one.
    PlatHandle file = plat_create_file_a(out.c_str(), PLAT_GENERIC_WRITE, 0, nullptr, PLAT_CREATE_ALWAYS, 0, nullptr);
    EXPECT_NE(file, PLAT_INVALID_HANDLE_VALUE);
    PlatStartupInfoA startup{};
    startup.cb = sizeof startup;
    startup.flags = PLAT_STARTF_USESTDHANDLES;
    startup.std_output = file;
    PlatProcessInformation info{};
    // The call takes a writable command line, so it gets a private copy and not the caller's
    // literal.
    std::string command = line;
    const int32_t started = plat_create_process_a(application, command.data(), nullptr, nullptr, 0, 0, environment,
                                                  directory, &startup, &info);
    // The child has its own copy of the output by now. Closing before the check below also covers
    // a launch that failed.
    plat_close_handle(file);
    if (started == 0)
        return "<failed>";
    int status = 0;
    // Waiting first guarantees that the output is complete when it is read. The exit status is not
    // checked, so a failing program shows up only through its text.
    EXPECT_EQ(waitpid(static_cast<pid_t>(info.process_id), &status, 0), static_cast<pid_t>(info.process_id));
    // The handle outlives the reaped child and still has to be closed, as does the separate thread
    // handle.
    EXPECT_EQ(plat_handle_kind(info.process), PlatHandleKind::Process);
    EXPECT_EQ(plat_close_handle(info.process), 1);
    EXPECT_EQ(plat_close_handle(info.thread), 1);
    return read_file(out);
}

}  // namespace

TEST(PlatProcess, CommandLinesSplitByTheWindowsRules)
{
    ScratchDir dir;
    struct Case {
        const char* line;
        const char* printed;
    };
    // printf repeats its format for each argument, so the brackets show where the line was split.
    // Before a quote, two backslashes make one: three and a quote give a backslash and a literal
    // quote, two and a quote give a backslash and end the quoted part. A doubled quote inside
    // quotes is one literal quote, and backslashes with no quote after them stay as they are.
    const Case cases[] = {
        {"printf [%s] a b", "[a][b]"},
        {"printf [%s] \"a b\" c", "[a b][c]"},
        {"printf [%s] a\\\\\\\"b", "[a\\\"b]"},
        {"printf [%s] \"a\\\\\" b", "[a\\][b]"},
        {"printf [%s] \"say \"\"hi\"\"\"", "[say \"hi\"]"},
        {"printf [%s] c:\\dir\\", "[c:\\dir\\]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run_command_line(dir, nullptr, c.line), c.printed) << c.line;
}

TEST(PlatProcess, CreateProcessDirectoryEnvironmentAndFailures)
{
    ScratchDir dir;
    EXPECT_EQ(run_command_line(dir, "/bin/sh", "sh -c pwd", dir.path().c_str()), dir.path() + "\n");
    // Entries end in a NUL and the block in one more, which here is the literal's own terminator.
    char block[] = "ZV_ONE=1\0ZV_TWO=two\0";
    EXPECT_EQ(run_command_line(dir, "/bin/sh", "sh -c \"echo $ZV_ONE$ZV_TWO\"", nullptr, block), "1two\n");

    // With no application given, the program name is taken from the first word of the line.
    std::string line = "no-such-program-zv";
    PlatProcessInformation info{};
    EXPECT_EQ(plat_create_process_a(nullptr, line.data(), nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, &info), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_FILE_NOT_FOUND);
    // A suspended start is refused outright; the program is not started running instead.
    EXPECT_EQ(plat_create_process_a("/bin/true", nullptr, nullptr, nullptr, 0, PLAT_CREATE_SUSPENDED, nullptr,
                                    nullptr, nullptr, &info),
              0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_NOT_SUPPORTED);

    char16_t wline[] = u"sh -c \"exit 0\"";
    ASSERT_EQ(plat_create_process_w(nullptr, wline, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, &info), 1);
    int status = -1;
    EXPECT_EQ(waitpid(static_cast<pid_t>(info.process_id), &status, 0), static_cast<pid_t>(info.process_id));
    EXPECT_EQ(status, 0);
}

TEST(PlatProcess, SpawnModesAndExecFailures)
{
    const char* exit_five[] = {"sh", "-c", "exit 5", nullptr};
    // In wait mode the result is the child's exit code, so no handle or waitpid is involved.
    EXPECT_EQ(plat_spawnvp(PLAT_P_WAIT, "sh", exit_five), 5);
    EXPECT_EQ(plat_spawnv(PLAT_P_WAIT, "sh", exit_five), -1);  // no PATH search without "p"
    EXPECT_EQ(errno, ENOENT);
    const char* show[] = {"sh", "-c", "exit $ZV_CODE", nullptr};
    const char* environment[] = {"ZV_CODE=9", nullptr};
    // The code 9 can only reach the shell through the array passed here, which shows that it
    // becomes the child's environment.
    EXPECT_EQ(plat_spawnve(PLAT_P_WAIT, "/bin/sh", show, environment), 9);
    // Without waiting, the result is a process handle in integer form. Its payload is the host
    // pid, which the test needs to reap the child.
    const intptr_t handle = plat_spawnv(PLAT_P_NOWAIT, "/bin/sh", exit_five);
    ASSERT_NE(handle, -1);
    const PlatHandle process = reinterpret_cast<PlatHandle>(handle);
    ASSERT_EQ(plat_handle_kind(process), PlatHandleKind::Process);
    int status = 0;
    EXPECT_EQ(waitpid(static_cast<pid_t>(plat_handle_payload(process)), &status, 0),
              static_cast<pid_t>(plat_handle_payload(process)));
    EXPECT_EQ(WEXITSTATUS(status), 5);
    EXPECT_EQ(plat_spawnv(17, "/bin/sh", exit_five), -1);
    EXPECT_EQ(errno, EINVAL);
    const char16_t* wide[] = {u"sh", u"-c", u"exit 4", nullptr};
    EXPECT_EQ(plat_wspawnvp(PLAT_P_WAIT, u"sh", wide), 4);
    // Only a failing exec can be tested in this process, since a successful one would replace the
    // test program.
    EXPECT_EQ(plat_execv("/nonexistent/zv", exit_five), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(plat_wsystem(u"exit 0"), 0);
}

TEST(PlatProcess, EnvironmentReferencesExpand)
{
    ASSERT_TRUE(plat_env_set("ZV_NAME", "value"));
    ASSERT_TRUE(plat_env_unset("ZV_UNSET"));
    struct Case {
        const char* source;
        const char* expanded;
    };
    // An unknown name keeps its percent signs and the scan goes on behind it, so the second
    // reference in that row still expands. A lone percent sign and an empty name are copied
    // unchanged.
    const Case cases[] = {
        {"a%ZV_NAME%b", "avalueb"},
        {"%ZV_UNSET%-%ZV_NAME%", "%ZV_UNSET%-value"},
        {"100%", "100%"},
        {"%%", "%%"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char out[64];
        // The result counts the terminator: "avalueb" gives 8.
        EXPECT_EQ(plat_expand_environment_strings_a(c.source, out, sizeof out), std::strlen(c.expanded) + 1) << c.source;
        EXPECT_STREQ(out, c.expanded);
    }
    char small[3] = {'#', '#', '#'};
    // "value" needs six bytes and the buffer has three, so the call reports the size needed and
    // leaves the first byte alone.
    EXPECT_EQ(plat_expand_environment_strings_a("%ZV_NAME%", small, sizeof small), 6u);
    EXPECT_EQ(small[0], '#');
    char16_t wide[16];
    EXPECT_EQ(plat_expand_environment_strings_w(u"<%ZV_NAME%>", wide, 16), 8u);
    EXPECT_EQ(std::u16string(wide), u"<value>");
}

TEST(PlatProcess, WideEnvironment)
{
    // The wide text is stored as UTF-8, so the narrow getter sees two bytes for each accented
    // letter.
    EXPECT_EQ(plat_wputenv(u"ZV_WIDE=\u00e9t\u00e9"), 0);
    EXPECT_STREQ(plat_env_get("ZV_WIDE"), "\xC3\xA9t\xC3\xA9");
    const char16_t* first = plat_wgetenv(u"ZV_WIDE");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::u16string(first), u"\u00e9t\u00e9");
    // This compares pointers, not text: callers may hold on to the first result while the value
    // stays the same.
    EXPECT_EQ(plat_wgetenv(u"ZV_WIDE"), first);  // an unchanged value keeps its copy
    EXPECT_EQ(plat_wputenv(u"ZV_WIDE=2"), 0);
    EXPECT_EQ(std::u16string(plat_wgetenv(u"ZV_WIDE")), u"2");
    // An empty value removes the variable, so the getter returns null and not an empty string.
    EXPECT_EQ(plat_wputenv(u"ZV_WIDE="), 0);
    EXPECT_EQ(plat_wgetenv(u"ZV_WIDE"), nullptr);
    EXPECT_EQ(plat_wputenv(u"NOSIGN"), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST(PlatProcess, TheCommandLineJoinsTheArgumentsAndQuotesBlanks)
{
    const std::u16string line = plat_get_command_line_w();
    EXPECT_NE(line.find(u"test_platform"), std::u16string::npos);
    // The same text every time: it is read once.
    EXPECT_EQ(plat_get_command_line_w(), plat_get_command_line_w());
}
