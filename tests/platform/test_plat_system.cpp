/*
 * These tests run the platform layer's Windows-shaped system calls on the live host and check them
 * against what POSIX reports for the same facts: the link under /proc, the password database, the
 * host name and real child processes. Each test stands alone and gets its expected text from the
 * helpers below or from a direct POSIX call. Much of the checking concerns in-out counts and the
 * last error, which have to be read right after the call that sets them.
 */
#include "platform/plat_system.h"

#include "platform/plat_env.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_process.h"
#include "platform/plat_sync.h"
#include "platform/plat_time.h"

#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace {

std::string own_executable()
{
    // readlink writes no terminator, so the string is built from the returned length. A failed or
    // empty read yields an empty string.
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

std::string host_name()
{
    // The zero fill together with a length one short of the array keeps the name terminated even
    // if gethostname cuts it.
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

// Widens unit by unit without decoding, so it equals a true UTF-16 conversion only for ASCII text.
std::u16string wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

}  // namespace

TEST(PlatSystem, VersionRecordsOfBothSizes)
{
    PlatOsVersionInfoExW w{};
    // The size field is an input: it tells the call which record length the caller has provided,
    // so it must be set first.
    w.size = PLAT_OSVERSIONINFOEXW_SIZE;
    ASSERT_TRUE(plat_get_version_ex_w(&w));
    EXPECT_EQ(w.major, 10u);
    EXPECT_EQ(w.minor, 0u);
    EXPECT_EQ(w.platform_id, PLAT_VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(w.product_type, PLAT_VER_NT_WORKSTATION);
    EXPECT_NE(w.service_pack[0], 0);

    PlatOsVersionInfoExA a;
    // The 0x5A fill marks each byte, so a field past the short record that still reads 0x5A was
    // not written.
    std::memset(&a, 0x5A, sizeof a);
    a.size = PLAT_OSVERSIONINFOA_SIZE;
    ASSERT_TRUE(plat_get_version_ex_a(&a));
    EXPECT_EQ(a.major, 10u);
    EXPECT_NE(std::string(a.service_pack), "");
    EXPECT_EQ(a.product_type, 0x5A);   // beyond the short record: untouched

    a.size = 100;
    EXPECT_FALSE(plat_get_version_ex_a(&a));
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_PARAMETER);
    // Major counts before minor: 10.0 is at least 6.2 although its minor 0 is below 2, while 10.1
    // is already too high.
    EXPECT_TRUE(plat_version_at_least(6, 2));
    EXPECT_TRUE(plat_version_at_least(10, 0));
    EXPECT_FALSE(plat_version_at_least(10, 1));
}

TEST(PlatSystem, ModuleFileNames)
{
    const std::string exe = own_executable();
    char name[PATH_MAX];
    EXPECT_EQ(plat_get_module_file_name_a(nullptr, name, sizeof name), exe.size());
    EXPECT_EQ(name, exe);
    char16_t wide_name[PATH_MAX];
    EXPECT_EQ(plat_get_module_file_name_w(nullptr, wide_name, PATH_MAX), exe.size());
    EXPECT_EQ(std::u16string(wide_name), wide(exe));

    // A name that does not fit is cut and terminated.
    char small[5];
    // A cut name returns the buffer size, 5, where a full one returns its length without the
    // terminator. Four characters and the terminator fill the five bytes.
    EXPECT_EQ(plat_get_module_file_name_a(nullptr, small, sizeof small), 5u);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::string(small), exe.substr(0, 4));

    Dl_info info;
    // A shared library of the process is named by its file.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&getpid), &info), 0);
    // The load address that dladdr gives for the library holding getpid serves as the module
    // handle here.
    ASSERT_GT(plat_get_module_file_name_a(info.dli_fbase, name, sizeof name), 0u);
    EXPECT_STREQ(name, info.dli_fname);
    EXPECT_NE(std::string(name), exe);
    // A stack address lies in no loaded module, so it makes a handle that cannot be resolved.
    int local = 0;
    EXPECT_EQ(plat_get_module_file_name_a(&local, name, sizeof name), 0u);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_MOD_NOT_FOUND);
}

TEST(PlatSystem, EnvironmentVariablesInTheWindowsShape)
{
    ASSERT_TRUE(plat_env_set("ZV_SYSTEM_TEST", "abc"));
    char buffer[8] = "xxxxxxx";
    // The result has two meanings. With room for 3 the call returns 4, the size needed with the
    // terminator, and writes nothing; with room for 4 it returns 3, the length without it.
    EXPECT_EQ(plat_get_environment_variable_a("ZV_SYSTEM_TEST", buffer, 3), 4u);
    EXPECT_STREQ(buffer, "xxxxxxx");
    EXPECT_EQ(plat_get_environment_variable_a("ZV_SYSTEM_TEST", buffer, 4), 3u);
    EXPECT_STREQ(buffer, "abc");
    char16_t wide_buffer[8] = {};
    EXPECT_EQ(plat_get_environment_variable_w(u"ZV_SYSTEM_TEST", wide_buffer, 8), 3u);
    EXPECT_EQ(std::u16string(wide_buffer), u"abc");
    EXPECT_EQ(plat_get_environment_variable_w(u"ZV_SYSTEM_TEST", nullptr, 0), 4u);
    EXPECT_EQ(plat_get_environment_variable_a("ZV_SYSTEM_UNSET", buffer, sizeof buffer), 0u);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_ENVVAR_NOT_FOUND);
}

TEST(PlatSystem, DiskFreeSpace)
{
    uint32_t sectors = 0, bytes = 0, free_clusters = 0, total = 0;
    ASSERT_EQ(plat_get_disk_free_space_w(u"/", &sectors, &bytes, &free_clusters, &total), 1);
    EXPECT_EQ(sectors, 1u);
    EXPECT_GT(bytes, 0u);
    EXPECT_GT(total, 0u);
    EXPECT_LE(free_clusters, total);
    // The outputs may all be null, so the error reported here comes from the missing path.
    EXPECT_EQ(plat_get_disk_free_space_a("/no/such/dir", nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_FILE_NOT_FOUND);
}

TEST(PlatSystem, AccountsAndTheirIdentifiers)
{
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    const std::string account = user->pw_name;
    const std::string domain_want = host_name();

    uint8_t sid[PLAT_SID_SIZE];
    // Both capacities start too small on purpose. The failing call replaces them with the needed
    // sizes, and the second call passes the same variables back as capacities. On success the
    // domain count then drops by one, as it no longer includes the terminator.
    uint32_t sid_size = 4;
    char domain[256];
    uint32_t domain_count = 1;
    uint32_t use = 0;
    EXPECT_EQ(plat_lookup_account_name_a(nullptr, account.c_str(), sid, &sid_size, domain, &domain_count, &use), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(sid_size, PLAT_SID_SIZE);
    EXPECT_EQ(domain_count, domain_want.size() + 1);
    ASSERT_EQ(plat_lookup_account_name_a(nullptr, account.c_str(), sid, &sid_size, domain, &domain_count, &use), 1);
    EXPECT_EQ(std::string(domain), domain_want);
    EXPECT_EQ(domain_count, domain_want.size());
    EXPECT_EQ(use, PLAT_SID_TYPE_USER);

    char16_t name[64];
    char16_t wide_domain[256];
    uint32_t name_count = 64;
    uint32_t wide_domain_count = 256;
    // The identifier filled in by the lookup by name is the input here, so this checks the round
    // trip back to the same account.
    ASSERT_EQ(plat_lookup_account_sid_w(nullptr, sid, name, &name_count, wide_domain, &wide_domain_count, &use), 1);
    EXPECT_EQ(std::u16string(name), wide(account));
    EXPECT_EQ(name_count, account.size());
    name_count = 1;
    EXPECT_EQ(plat_lookup_account_sid_w(nullptr, sid, name, &name_count, wide_domain, &wide_domain_count, &use), 0);
    EXPECT_EQ(name_count, account.size() + 1);

    EXPECT_EQ(plat_lookup_account_name_w(nullptr, u"zv-no-such-account", sid, &sid_size, wide_domain,
                                         &wide_domain_count, &use),
              0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_NONE_MAPPED);
    uint8_t bogus[PLAT_SID_SIZE] = { 1, 2, 0, 0, 0, 0, 0, 5 };
    EXPECT_EQ(plat_lookup_account_sid_a(nullptr, bogus, domain, &domain_count, domain, &domain_count, &use), 0);
}

TEST(PlatSystem, Semaphores)
{
    // The count starts at 1 of at most 2. The first wait takes it to 0, the next times out, and
    // releasing 2 brings it to 2 with 0 as the previous count. One more would make 3, so that
    // release is refused.
    PlatSemaphore* semaphore = plat_semaphore_create_a(1, 2, nullptr);
    ASSERT_NE(semaphore, nullptr);
    EXPECT_EQ(plat_semaphore_wait(semaphore, 0), PLAT_WAIT_OBJECT_0);
    EXPECT_EQ(plat_semaphore_wait(semaphore, 20), PLAT_WAIT_TIMEOUT);
    int32_t previous = -1;
    EXPECT_TRUE(plat_semaphore_release(semaphore, 2, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(plat_semaphore_release(semaphore, 1, nullptr));
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_TOO_MANY_POSTS);
    plat_semaphore_close(semaphore);
    EXPECT_EQ(plat_semaphore_create_a(3, 2, nullptr), nullptr);

    // The process id in the name keeps test runs going on at the same time from sharing one
    // semaphore.
    const std::string name = "zv\\test-" + std::to_string(getpid());
    PlatSemaphore* first = plat_semaphore_create_a(0, 5, name.c_str());
    ASSERT_NE(first, nullptr);
    const std::u16string wide_name = wide(name);
    PlatSemaphore* second = plat_semaphore_create_w(3, 5, wide_name.c_str());
    ASSERT_NE(second, nullptr);
    // Opening an existing name still returns a usable handle, so only the last error tells it from
    // a new one. It must be read before another call can replace it.
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_ALREADY_EXISTS);
    EXPECT_EQ(plat_semaphore_wait(second, 0), PLAT_WAIT_TIMEOUT);   // the first one's count
    EXPECT_TRUE(plat_semaphore_release(first, 1, nullptr));
    EXPECT_EQ(plat_semaphore_wait(second, 1000), PLAT_WAIT_OBJECT_0);
    plat_semaphore_close(second);
    plat_semaphore_close(first);
    plat_semaphore_close(nullptr);
}

TEST(PlatSystem, ProcessHandles)
{
    const char* const sleeper[] = { "sleep", "30", nullptr };
    const auto running = reinterpret_cast<PlatHandle>(plat_spawnvp(PLAT_P_NOWAIT, "sleep", sleeper));
    ASSERT_EQ(plat_handle_kind(running), PlatHandleKind::Process);
    EXPECT_EQ(plat_wait_for_process(running, 0), PLAT_WAIT_TIMEOUT);
    EXPECT_EQ(plat_wait_for_process(running, 30), PLAT_WAIT_TIMEOUT);
    uint32_t code = 0;
    ASSERT_EQ(plat_get_exit_code_process(running, &code), 1);
    EXPECT_EQ(code, PLAT_STILL_ACTIVE);
    char16_t image[PATH_MAX];
    uint32_t units = PATH_MAX;
    ASSERT_EQ(plat_query_full_process_image_name_w(running, 0, image, &units), 1);
    // On success units holds the length without the terminator, and "/sleep" is six units long, so
    // this compares the end of the path.
    EXPECT_EQ(std::u16string(image).substr(units - 6), u"/sleep");
    units = 3;
    EXPECT_EQ(plat_query_full_process_image_name_w(running, 0, image, &units), 0);

    ASSERT_EQ(plat_terminate_process(running, 2), 1);
    EXPECT_EQ(plat_wait_for_process(running, PLAT_INFINITE), PLAT_WAIT_OBJECT_0);
    ASSERT_EQ(plat_get_exit_code_process(running, &code), 1);
    // 137 is 128 + 9, the shell's form for a process ended by SIGKILL. The 2 passed to
    // plat_terminate_process does not come back as the exit code.
    EXPECT_EQ(code, 137u);
    EXPECT_EQ(plat_close_handle(running), 1);

    const char* const exiting[] = { "sh", "-c", "exit 3", nullptr };
    const auto child = reinterpret_cast<PlatHandle>(plat_spawnvp(PLAT_P_NOWAIT, "sh", exiting));
    EXPECT_EQ(plat_wait_for_process(child, 10000), PLAT_WAIT_OBJECT_0);
    // The system hands over a child's status only once, when it is reaped, so the second query can
    // only be answered from a kept value.
    for (int twice = 0; twice < 2; ++twice) {
        ASSERT_EQ(plat_get_exit_code_process(child, &code), 1);
        EXPECT_EQ(code, 3u);
    }
    EXPECT_EQ(plat_close_handle(child), 1);

    PlatHandle self = plat_open_process(PLAT_PROCESS_ALL_ACCESS, 0, uint32_t(getpid()));
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(plat_wait_for_process(plat_get_current_process(), 0), PLAT_WAIT_TIMEOUT);
    // This number lies above the highest process id Linux can assign, so no running process can
    // match it.
    EXPECT_EQ(plat_open_process(PLAT_PROCESS_ALL_ACCESS, 0, 0x7FFFFFF0), nullptr);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(plat_wait_for_process(nullptr, 0), PLAT_WAIT_FAILED);
    EXPECT_EQ(plat_generate_console_ctrl_event(7, 0), 0);
}

TEST(PlatSystem, TimeBreakdown)
{
    struct tm fields {};
    // The value is Monday 5 January 2015, 09:30 UTC. tm_year counts from 1900, giving 115, tm_mon
    // counts from 0 and tm_wday from Sunday.
    ASSERT_TRUE(plat_time_breakdown(1420450200, true, &fields));
    EXPECT_EQ(fields.tm_year, 115);
    EXPECT_EQ(fields.tm_mon, 0);
    EXPECT_EQ(fields.tm_mday, 5);
    EXPECT_EQ(fields.tm_hour, 9);
    EXPECT_EQ(fields.tm_wday, 1);
    EXPECT_FALSE(plat_time_breakdown(0, true, nullptr));
}

TEST(PlatSystem, UserNameIsTheEffectiveUsersAccount)
{
    const passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    const std::string want = user->pw_name;
    char name[256];
    // The count goes in as the capacity and comes out with the terminator included on success as
    // well as on failure, unlike the account lookups, which leave it out on success.
    uint32_t count = sizeof name;
    ASSERT_EQ(plat_get_user_name_a(name, &count), 1);
    EXPECT_EQ(name, want);
    EXPECT_EQ(count, want.size() + 1);
    // Too small: nothing written, the needed count answered.
    char small[1] = {'x'};
    count = 1;
    EXPECT_EQ(plat_get_user_name_a(small, &count), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(count, want.size() + 1);
    EXPECT_EQ(small[0], 'x');
    EXPECT_EQ(plat_get_user_name_a(name, nullptr), 0);
}
