/*
 * Exercises the operating system wrappers for version detection, environment, module names,
 * accounts, files and processes. The version test feeds a fake source, steered by the global
 * s_fake, into btkDetectOSVersionFrom; the other tests call the wrappers themselves and compare
 * their answers with POSIX calls such as readlink, getpwuid and getpid. Several tests pin one size
 * rule: when a buffer is too small, the caller learns the size needed, terminator included, and
 * can call again with it.
 */
#include "zarevud/baselib/srcsys/btkosfacade.h"

#include "platform/plat_env.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_process.h"
#include "platform/plat_sync.h"
#include "tests/support/scratch_dir.h"
#include "zarevud/baselib/srcsys/internal/btkosversion.h"
#include "zarevud/rtlcore/btk_rtl.h"

#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace {

// A system that reports one version and passes the check up to another.
struct FakeSystem {
    uint32_t major, minor;          // reported by the version calls
    // Highest version that fake_at_least still confirms, kept apart from the reported one so that
    // a case can report 6.2 and yet pass the check for 10.0.
    uint32_t passes_major, passes_minor;
    bool shcore;
    bool exports_dpi;
};
// The callbacks in s_fake_source take no context argument, so each case is handed to them through
// this global before detection runs.
FakeSystem s_fake;

bool fake_wide(PlatOsVersionInfoExW* info)
{
    info->major = s_fake.major;
    info->minor = s_fake.minor;
    info->build = 7601;
    const char16_t pack[] = u"Service Pack 1";
    // The size is in bytes and includes the terminator: 15 units of two bytes, 30 in all.
    std::memcpy(info->service_pack, pack, sizeof pack);
    return true;
}

// Leaves build and service pack unset, which lets the test tell where the values in the ANSI
// record came from.
bool fake_ansi(PlatOsVersionInfoExA* info)
{
    info->major = s_fake.major;
    info->minor = s_fake.minor;
    return true;
}

// Minor counts only when the majors are equal: with 10.0 passed, a query for 6.3 succeeds although
// 0 is less than 3.
bool fake_at_least(uint32_t major, uint32_t minor)
{
    return s_fake.passes_major > major || (s_fake.passes_major == major && s_fake.passes_minor >= minor);
}

// The return value and the flag are set independently, so a case can have one without the other.
bool fake_shcore(bool* exports_dpi)
{
    *exports_dpi = s_fake.exports_dpi;
    return s_fake.shcore;
}

// The initialisers are matched by position, so their order must follow the members of
// btkVersionSource.
const btkVersionSource s_fake_source = { fake_wide, fake_ansi, fake_at_least, fake_shcore };

}  // namespace

TEST(BtkOSFacade, VersionCorrection)
{
    struct Case {
        FakeSystem system;
        uint32_t major, minor;
    };
    // Each row gives the reported version, the highest version confirmed, the two shcore answers
    // and the expected result. A reported 6.2 becomes 10.0 if the check confirms 10.0, or if the
    // check stops at 6.2 and both shcore answers are true; one of them alone is not enough. A
    // confirmed 6.3 stays 6.3 even with both answers true, and a reported 6.1 is kept.
    const Case cases[] = {
        { { 6, 2, 10, 0, false, false }, 10, 0 },
        { { 6, 2, 6, 2, true, true }, 10, 0 },
        { { 6, 2, 6, 2, true, false }, 6, 2 },
        { { 6, 2, 6, 2, false, true }, 6, 2 },
        { { 6, 2, 6, 3, true, true }, 6, 3 },
        { { 6, 1, 6, 1, true, true }, 6, 1 },
    };
    for (const Case& c : cases) {
        s_fake = c.system;
        for (bool utf8 : { true, false }) {
            PlatOsVersionInfoExW wide;
            PlatOsVersionInfoExA ansi;
            ASSERT_EQ(btkDetectOSVersionFrom(&s_fake_source, utf8, &wide, &ansi), 1);
            EXPECT_EQ(wide.major, c.major) << c.system.major << "." << c.system.minor;
            EXPECT_EQ(wide.minor, c.minor);
            EXPECT_EQ(ansi.major, c.major);
            EXPECT_EQ(ansi.minor, c.minor);
            // In this mode the ANSI record has to be derived from the wide one, since fake_ansi
            // supplies neither the build nor the service pack checked here.
            if (utf8) {
                EXPECT_STREQ(ansi.service_pack, "Service Pack 1");
                EXPECT_EQ(ansi.build, 7601u);
                EXPECT_EQ(ansi.size, PLAT_OSVERSIONINFOEXA_SIZE);
            }
        }
    }
}

// The size field set by the caller decides how much is written: the short size must leave the
// extended fields alone, the long one must fill them.
TEST(BtkOSFacade, VersionInfoCopiesWhatTheCallerStates)
{
    PlatOsVersionInfoExA record;
    // The pattern reveals untouched fields: a 16-bit one still reads 0x5A5A and a single byte
    // 0x5A.
    std::memset(&record, 0x5A, sizeof record);
    record.size = PLAT_OSVERSIONINFOA_SIZE;
    ASSERT_EQ(btkGetVersionInfo(&record), 1);
    EXPECT_EQ(record.major, 10u);
    EXPECT_EQ(record.size, PLAT_OSVERSIONINFOA_SIZE);
    EXPECT_EQ(record.service_pack_major, 0x5A5A);
    EXPECT_EQ(record.product_type, 0x5A);
    record.size = PLAT_OSVERSIONINFOEXA_SIZE;
    ASSERT_EQ(btkGetVersionInfo(&record), 1);
    EXPECT_EQ(record.product_type, PLAT_VER_NT_WORKSTATION);
}

TEST(BtkOSFacade, EnvironmentWrapperInUtf8Mode)
{
    ASSERT_EQ(btk_unicode_enabled(), 1);
    const std::string value(300, 'v');
    ASSERT_TRUE(plat_env_set("ZV_FACADE_TEST", value.c_str()));
    std::string buffer(301, '#');
    // 300 bytes and the terminator need 301, so 256 is refused and the fill survives. The next
    // call offers exactly 301 and gets the length without the terminator, 300.
    EXPECT_EQ(btkGetEnvironmentVariable("ZV_FACADE_TEST", buffer.data(), 256), 301u);
    EXPECT_EQ(buffer, std::string(301, '#'));
    EXPECT_EQ(btkGetEnvironmentVariable("ZV_FACADE_TEST", buffer.data(), 301), 300u);
    EXPECT_EQ(std::string(buffer.c_str()), value);

    // The text has 3 characters but 5 bytes, so the answers 6 for capacity 5 and 5 for capacity 6
    // show that sizes count bytes.
    ASSERT_TRUE(plat_env_set("ZV_FACADE_TEST", "\xC3\xA9t\xC3\xA9"));
    char small[8] = "#######";
    EXPECT_EQ(btkGetEnvironmentVariable("ZV_FACADE_TEST", small, 5), 6u);
    EXPECT_STREQ(small, "#######");
    EXPECT_EQ(btkGetEnvironmentVariable("ZV_FACADE_TEST", small, 6), 5u);
    EXPECT_STREQ(small, "\xC3\xA9t\xC3\xA9");
    // An unset variable gives 0 and leaves the previous text in the buffer.
    EXPECT_EQ(btkGetEnvironmentVariable("ZV_FACADE_UNSET", small, sizeof small), 0u);
    EXPECT_STREQ(small, "\xC3\xA9t\xC3\xA9");
}

TEST(BtkOSFacade, ModuleFileNameAndLibraries)
{
    char exe[PATH_MAX];
    // readlink adds no terminator, so one byte is held back for the one written below.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    char name[PATH_MAX];
    EXPECT_EQ(btkGetModuleFileName(nullptr, name, sizeof name), uint32_t(n));
    EXPECT_STREQ(name, exe);
    char small[4] = "##";
    EXPECT_EQ(btkGetModuleFileName(nullptr, small, sizeof small), uint32_t(n + 1));
    EXPECT_STREQ(small, "##");

    PlatLibrary* kernel = btkLoadLibrary("kernel32.dll");
    EXPECT_NE(kernel, nullptr);
    EXPECT_EQ(btkGetModuleHandle("kernel32.dll"), kernel);
    // The bytes 0xFF and 0xFE cannot occur in UTF-8, so this name is malformed and the lookup must
    // answer with null.
    EXPECT_EQ(btkGetModuleHandle("\xFF\xFE.dll"), nullptr);
    EXPECT_EQ(btkLoadLibrary("zv-no-such-library.dll"), nullptr);

    // With an initial count of 0, a wait without timeout must fail at once; a wrapper that mixed
    // up the initial count and the maximum of 1 would let it through.
    PlatSemaphore* semaphore = btkCreateSemaphore(nullptr, 0, 1, nullptr);
    ASSERT_NE(semaphore, nullptr);
    EXPECT_EQ(plat_semaphore_wait(semaphore, 0), PLAT_WAIT_TIMEOUT);
    plat_semaphore_close(semaphore);
    btkOutputDebugString("zv facade test");
}

TEST(BtkOSFacade, AccountLookupsInUtf8Mode)
{
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    // The array is zeroed and its last byte held back because gethostname need not terminate a
    // name it cuts.
    char host[256] = {};
    gethostname(host, sizeof host - 1);

    uint8_t sid[PLAT_SID_SIZE];
    uint32_t sid_size = sizeof sid;
    char domain[256];
    // Too small on purpose: the first call fails but stores the count needed, which the second
    // call then passes back as its capacity.
    uint32_t domain_count = 2;
    uint32_t use = 0;
    EXPECT_EQ(btkLookupAccountName(nullptr, user->pw_name, sid, &sid_size, domain, &domain_count, &use), 0);
    EXPECT_EQ(domain_count, std::strlen(host) + 1);
    ASSERT_EQ(btkLookupAccountName(nullptr, user->pw_name, sid, &sid_size, domain, &domain_count, &use), 1);
    EXPECT_STREQ(domain, host);

    char name[64];
    uint32_t name_count = 1;
    domain_count = sizeof domain;
    EXPECT_EQ(btkLookupAccountSid(nullptr, sid, name, &name_count, domain, &domain_count, &use), 0);
    EXPECT_EQ(name_count, std::strlen(user->pw_name) + 1);
    // The lookups store a count through this pointer, so the full capacity is set again before the
    // next call. name_count is left as the failed call set it.
    domain_count = sizeof domain;
    ASSERT_EQ(btkLookupAccountSid(nullptr, sid, name, &name_count, domain, &domain_count, &use), 1);
    EXPECT_STREQ(name, user->pw_name);
    EXPECT_EQ(use, PLAT_SID_TYPE_USER);
}

TEST(BtkOSFacade, ForwardersAndDiskSpace)
{
    ScratchDir dir;
    const std::string sub = dir / "sub";
    ASSERT_EQ(btkCreateDirectory(sub.c_str(), nullptr), 1);
    EXPECT_NE(btkGetFileAttributes(sub.c_str()) & PLAT_FILE_ATTRIBUTE_DIRECTORY, 0u);
    const std::string file = dir / "f";
    ASSERT_TRUE(write_file(file, "x"));
    // The last argument forbids overwriting: the first copy creates the target, and the same call
    // again is refused because it exists.
    EXPECT_EQ(btkCopyFile(file.c_str(), (dir / "g").c_str(), 1), 1);
    EXPECT_EQ(btkCopyFile(file.c_str(), (dir / "g").c_str(), 1), 0);
    EXPECT_EQ(btkDeleteFile((dir / "g").c_str()), 1);
    EXPECT_EQ(btkGetFileAttributes((dir / "g").c_str()), PLAT_INVALID_FILE_ATTRIBUTES);
    char name[256];
    uint32_t size = sizeof name;
    EXPECT_EQ(btkGetComputerNameBuffer(name, &size), 1);
    uint32_t bytes = 0, total = 0;
    // Callers may want only some of the figures, so null must be accepted for the others.
    EXPECT_EQ(btkGetDiskFreeSpace(dir.path().c_str(), nullptr, &bytes, nullptr, &total), 1);
    EXPECT_GT(total, 0u);
}

TEST(BtkOSFacade, ProcessOperations)
{
    EXPECT_EQ(btkGetCurrentProcessId(), uint32_t(getpid()));
    EXPECT_EQ(btkProcessOps.current_id(), uint32_t(getpid()));
    EXPECT_EQ(btkProcessOps.answer_one(), 1);
    EXPECT_FALSE(btkProcessOps.answer_false());

    const char* const sleeper[] = { "sleep", "30", nullptr };
    // The spawn call returns the process handle as an integer. The payload of that handle is the
    // process id which btkProcessOpen takes below.
    const auto child = reinterpret_cast<PlatHandle>(plat_spawnvp(PLAT_P_NOWAIT, "sleep", sleeper));
    ASSERT_EQ(plat_handle_kind(child), PlatHandleKind::Process);
    PlatHandle opened = nullptr;
    ASSERT_TRUE(btkProcessOpen(&opened, uint32_t(plat_handle_payload(child))));
    EXPECT_TRUE(btkProcessIsRunning(opened));
    uint32_t code = 99;
    // A wait that finds the child still running must fail, leave the marker 99 in code and keep
    // the handle usable, because the calls below go on using it.
    EXPECT_FALSE(btkProcessWaitExit(child, &code, false, true));
    EXPECT_EQ(code, 99u);
    EXPECT_TRUE(btkProcessIsRunning(child));   // not closed
    ASSERT_TRUE(btkProcessTerminate(child));
    EXPECT_TRUE(btkProcessWaitExit(child, &code, true, true));
    EXPECT_EQ(code, 137u);
    EXPECT_FALSE(btkProcessOpen(&opened, 0x7FFFFFF0));
    EXPECT_TRUE(btkProcessIsRunning(btkProcessCurrent()));
}
