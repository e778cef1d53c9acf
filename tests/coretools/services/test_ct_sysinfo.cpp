// The machine's description: the version names, the release id from the
// registry, the processor text and the hypervisor.
#include "coretools/services/ct_sysinfo.h"

#include "platform/plat_cpu.h"
#include "platform/plat_registry.h"
#include "tests/support/fresh_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A registry of the test's own: an empty writable directory and an empty
// machine directory, so that nothing of the host's registry shows.
class ScratchRegistry {
public:
    ScratchRegistry()
    {
        // mkdtemp fills in the six X's in place, so the pattern has to be a writable array. If it
        // fails, m_dir stays empty and the destructor has nothing to remove.
        char pattern[] = "/tmp/ct_sysinfo_XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            m_dir = pattern;
        setenv("KVX_REGISTRY_DIR", m_dir.c_str(), 1);
        // setenv copies its strings, so the temporary path built here may go away after the call.
        setenv("KVX_REGISTRY_MACHINE_DIR", (m_dir + "/machine").c_str(), 1);
    }
    ~ScratchRegistry()
    {
        // An empty m_dir means that no directory was made, and then there is nothing to delete.
        if (!m_dir.empty())
            std::system(("rm -rf '" + m_dir + "'").c_str());
    }
    // A copy would remove the directory in its destructor while the other object still used it.
    ScratchRegistry(const ScratchRegistry&) = delete;
    ScratchRegistry& operator=(const ScratchRegistry&) = delete;

    // Stores the local machine's release id as a string value.
    static bool set_release_id(const char* text)
    {
        // The key lands in whichever registry the environment names, so a ScratchRegistry has to
        // be alive when this is called.
        PlatHKey key = nullptr;
        if (plat_reg_create_key_ex_a(PLAT_HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0,
                                     nullptr, 0, PLAT_KEY_ALL_ACCESS, nullptr, &key, nullptr)
            != 0)
            return false;
        // The stored size counts the ending NUL, so "1909" takes 5 bytes. The size limit in the
        // release id cases counts that byte too.
        const int32_t status = plat_reg_set_value_ex_a(key, "ReleaseId", 0, PLAT_REG_SZ,
                                                       reinterpret_cast<const uint8_t*>(text),
                                                       static_cast<uint32_t>(std::strlen(text) + 1));
        plat_reg_close_key(key);
        return status == 0;
    }

private:
    std::string m_dir;
};

// Ends the process with 0 when os_release_id answers want (value null
// leaves the registry without it), else prints the answer and ends with 1.
[[noreturn]] void exit_with_release_id(const char* value, int want)
{
    // No case wants -2, so a value that could not be stored shows up as a mismatch.
    int result = -2;
    {
        // The inner block ends the registry's life before _exit, which runs no destructors and
        // would leave the directory behind.
        ScratchRegistry registry;
        if (value == nullptr || ScratchRegistry::set_release_id(value))
            result = os_release_id();
    }
    if (result != want)
        std::fprintf(stderr, "release id %d\n", result);
    _exit(result == want ? 0 : 1);
}

TEST(SystemDescription, VersionNamesFollowTheFirstMatchingRow)
{
    struct Case {
        uint32_t platform_id;
        uint32_t major;
        uint32_t minor;
        uint8_t product_type; // 1 workstation, 2 domain controller, 3 server
        const char* want;
    };
    // Platform, major and minor all have to match: 10.0 on platform 2 has a name, while 10.1, or
    // 10.0 on platform 0, gives "Unknown". The product type splits 10.0 and 5.2 into workstation
    // and server names, but 5.1 is "Windows XP" even for a server. A domain controller is named
    // like a server, as the two 6.3 rows show.
    const Case cases[] = {
        {2, 10, 0, 1, "Windows 10"},
        {2, 10, 0, 3, "Windows Server 2016"},
        {2, 6, 3, 3, "Windows Server 2012 R2"},
        {2, 6, 3, 2, "Windows Server 2012 R2"},
        {2, 6, 1, 1, "Windows 7"},
        {2, 5, 2, 1, "Windows XP"},
        {2, 5, 2, 3, "Windows Server 2003"},
        {2, 5, 1, 3, "Windows XP"},
        {2, 5, 0, 1, "Windows 2000"},
        {1, 4, 10, 0, "Windows 95"},
        {2, 4, 0, 1, "Unknown"},
        {2, 10, 1, 1, "Unknown"},
        {0, 10, 0, 1, "Unknown"},
    };
    for (const Case& c : cases) {
        PlatOsVersionInfoExA version{};
        version.platform_id = c.platform_id;
        version.major = c.major;
        version.minor = c.minor;
        version.product_type = c.product_type;
        EXPECT_STREQ(ct_os_version_name(&version), c.want)
            << c.platform_id << " " << c.major << "." << c.minor << " kind " << int(c.product_type);
    }
    EXPECT_STREQ(ct_processor_type_name(586), "Pentium");
    EXPECT_STREQ(ct_processor_type_name(21064), "Alpha 21064");
    EXPECT_STREQ(ct_processor_type_name(8664), "Unknown");
}

TEST(SystemDescription, ReleaseIdFromTheRegistry)
{
    struct Case {
        const char* value; // null: no value
        int want;
    };
    // Digits are read up to the first other character, so "2004 and more" gives 2004. A missing
    // value, one without digits and one below 1507 all give 1507. The two long values differ by
    // one zero: 15 digits and the NUL make exactly 16 bytes and are read, while 16 digits and the
    // NUL make 17.
    const Case cases[] = {
        {"1909", 1909}, {"2004 and more", 2004}, {nullptr, 1507}, {"1506", 1507}, {"abc", 1507}, {"", 1507},
        // At most 16 bytes are read, the end included; a longer value counts
        // as missing.
        {"000000000001909", 1909}, {"0000000000001909", 1507},
    };
    // The answer is kept for the whole process: each case asks in a process
    // started anew, since a forked one would inherit an answer that this
    // process already holds.
    const FreshProcessDeathTests fresh;
    // The empty pattern accepts whatever the child prints, so only its exit code decides.
    for (const Case& c : cases)
        EXPECT_EXIT(exit_with_release_id(c.value, c.want), testing::ExitedWithCode(0), "")
            << (c.value ? c.value : "(none)");
}

TEST(SystemDescription, DescribesThisMachine)
{
    // The registry has to be in place before the description is asked for: it holds no release id,
    // which is why the release below is 1507.
    ScratchRegistry registry;
    const CtSystemDescription* description = get_cpu_description();
    ASSERT_NE(description, nullptr);
    // A second call hands back the same object, so the caller must not free it.
    EXPECT_EQ(get_cpu_description(), description);
    // The platform reports the NT workstation level of its interfaces.
    EXPECT_STREQ(description->os_name, "Windows 10");
    EXPECT_STREQ(description->os_version, "10.0");
    EXPECT_STREQ(description->release, "1507");
    EXPECT_EQ(os_is_not_nt(), 0);

    PlatCpuidRegisters leaf0{};
    // The checks above hold without the instruction; the skip leaves out only the comparison of
    // the processor text.
    if (!plat_cpuid(0, 0, &leaf0))
        GTEST_SKIP() << "no identification instruction: " << description->processor;
    // Twelve characters from three registers, and a NUL so that it can be used as a string. The
    // characters run in the order ebx, edx, ecx.
    char vendor[13] = {};
    std::memcpy(vendor, &leaf0.ebx, 4);
    std::memcpy(vendor + 4, &leaf0.edx, 4);
    std::memcpy(vendor + 8, &leaf0.ecx, 4);
    // "<identifier> <vendor> <n> MHz", the vendor as the processor states it.
    const std::string text = description->processor;
    const std::string vendor_part = std::string(" ") + vendor + " ";
    // This is the index of the space before the vendor, so the identifier is exactly the text in
    // front of it.
    const size_t at = text.find(vendor_part);
    ASSERT_NE(at, std::string::npos) << text;
    int family = -1, model = -1, stepping = -1, end = 0;
    // Neither the skipped first word nor %n counts as a conversion, hence 3. %n stores where the
    // scan stopped, and the check below requires that to be the space before the vendor, with
    // nothing in between.
    EXPECT_EQ(std::sscanf(text.substr(0, at).c_str(), "%*s Family %d Model %d Stepping %d%n", &family, &model,
                          &stepping, &end),
              3)
        << text;
    EXPECT_EQ(static_cast<size_t>(end), at) << text;
    unsigned mhz = 0;
    char unit[8] = {};
    EXPECT_EQ(std::sscanf(text.c_str() + at + vendor_part.size(), "%u %7s%n", &mhz, unit, &end), 2) << text;
    EXPECT_STREQ(unit, "MHz") << text;
    // Vendor position, vendor length and scanned length have to add up to the whole text, so
    // nothing may follow "MHz".
    EXPECT_EQ(at + vendor_part.size() + static_cast<size_t>(end), text.size()) << text;
}

TEST(SystemDescription, HypervisorAsTheProcessorReportsIt)
{
    uint32_t eax = 0;
    cpu_query(0, &eax, nullptr, nullptr, nullptr);
    // Every output pointer may be null, even all of them at once.
    cpu_query(1, nullptr, nullptr, nullptr, nullptr);
    PlatCpuidRegisters leaf1{};
    if (!plat_cpuid(1, 0, &leaf1)) {
        EXPECT_EQ(eax, 0u);
        EXPECT_EQ(cpu_has_hypervisor(), 0);
        EXPECT_STREQ(cpu_hypervisor_vendor(), "");
        return;
    }
    // Leaf 0 reports the highest leaf in eax, and leaf 1 has just answered.
    EXPECT_GE(eax, 1u);
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    bool flagged = false;
    while (std::getline(in, line)) {
        // rfind at position 0 tests only the start of the line. The added space lets the flag
        // match as a whole word even when it comes last.
        if (line.rfind("flags", 0) == 0)
            flagged = (line + " ").find(" hypervisor ") != std::string::npos;
    }
    EXPECT_EQ(cpu_has_hypervisor(), flagged ? 1 : 0);
    const std::string vendor = cpu_hypervisor_vendor();
    if (flagged) {
        EXPECT_FALSE(vendor.empty());
        EXPECT_LE(vendor.size(), 12u);
    } else {
        EXPECT_EQ(vendor, "");
    }
}

} // namespace

// ---- event log ----------------------------------------------------------------

#include "tests/support/log_child.h"
#include "tests/support/scratch_dir.h"
#include "zarevud/baselib/srclog/btklogger.h"

// The body runs in two processes: the parent writes the logging settings and starts a child, which
// enters this same test and takes the first branch. The parent then reads what the child logged.
TEST(CtEventLog, HoldsTheQoreEventLoggerAndWritesThroughIt)
{
    if (log_child::in_child()) {
        CtEventLog holder;
        event_log_init(&holder);
        ASSERT_NE(holder.logger, nullptr);
        EXPECT_STREQ(holder.logger->FullName().Text(), "qore.event log");
        btkLoggerOStream* stream = holder.logger->OpenStream(nullptr, BTK_LOG_ERROR);
        stream->Printf("an event");
        stream->Release();
        event_log_term(&holder);
        EXPECT_EQ(holder.logger, nullptr);
        return;
    }
    ScratchDir dir;
    // The columns set the shape of the lines checked below: message type, logger name, then the
    // text. An error therefore starts with "E: qore.event log: ".
    ASSERT_TRUE(write_file(dir / "logging.cfg", "tie qore.* events.log\ncolumns msgtype logid message\n"));
    log_child::expect_child_passes(dir.path(), "KVX_LOG_ACTIVATE=t");
    const std::string text = read_file(dir / "events.log.1");
    EXPECT_NE(text.find("E: qore.event log: an event\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Y: qore.event log: event log destroyed\n"), std::string::npos) << text;
}

TEST(CtEventLog, TakesTheDummyLoggerWhileLoggingIsOff)
{
    CtEventLog holder;
    event_log_init(&holder);
    // With logging off the holder still gets a logger and not null.
    ASSERT_NE(holder.logger, nullptr);
    EXPECT_STREQ(holder.logger->FullName().Text(), "$AutoDummy$");
    event_log_term(&holder);
}
