// The verdict's page with the installed release it offers, and the start
// of the product's program from the run link.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "check/vexil_product.h"
#include "check/vexil_verdict.h"
#include "platform/plat_env.h"
#include "platform/plat_registry.h"
#include "tests/support/scratch_dir.h"

namespace {

// A private registry holding the given releases in the 64-bit view.
class ProductRegistry {
public:
    // Points the registry at the scratch directory before the first key is created; otherwise the
    // keys would land in whatever registry was set before. The variables stay set afterwards, so
    // the next object has to point them at its own directory.
    explicit ProductRegistry(const std::vector<std::pair<std::string, std::string>>& releases)
    {
        plat_env_set("KVX_REGISTRY_DIR", m_dir.path().c_str());
        plat_env_set("KVX_REGISTRY_MACHINE_DIR", (m_dir.path() + "/machine").c_str());
        int index = 0;
        for (const auto& [location, release] : releases) {
            // Keys are named R0, R1 and so on in list order, so two releases in one case never
            // share a key.
            const std::string path = "SOFTWARE\\KVX\\KVX Orvo Trivane\\R" + std::to_string(index++);
            PlatHKey key = nullptr;
            EXPECT_EQ(plat_reg_create_key_ex_a(PLAT_HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0,
                                               PLAT_KEY_ALL_ACCESS | PLAT_KEY_WOW64_64KEY, nullptr, &key, nullptr),
                      0);
            // Both values are written even when empty, so an empty location is a present value
            // holding just its terminating zero. The size counts that zero: "12" is stored as 3
            // bytes.
            for (const auto& [name, value] : {std::pair{"InstallLocation", location}, std::pair{"Release", release}})
                EXPECT_EQ(plat_reg_set_value_ex_a(key, name, 0, PLAT_REG_SZ,
                                                  reinterpret_cast<const uint8_t*>(value.c_str()),
                                                  static_cast<uint32_t>(value.size() + 1)),
                          0);
            (void)plat_reg_close_key(key);
        }
    }

private:
    ScratchDir m_dir;
};

// One line from a FIFO, waiting at most ten seconds for it.
std::string fifo_line(const std::string& fifo)
{
    // Without O_NONBLOCK, opening a FIFO for reading would wait until a writer appears. The reader
    // has to be opened first, because a non-blocking open for writing fails while nobody reads.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    const int keep_open = open(fifo.c_str(), O_WRONLY | O_NONBLOCK); // no end of file before the writer comes
    std::string line;
    char c = 0;
    pollfd wait = {reader, POLLIN, 0};
    // Reads single bytes, so nothing behind the newline is consumed. The timeout applies to each
    // byte; when it runs out or a call fails, the text gathered so far is returned.
    while (reader >= 0 && poll(&wait, 1, 10000) == 1 && read(reader, &c, 1) == 1 && c != '\n')
        line += c;
    close(keep_open);
    close(reader);
    return line;
}

} // namespace

TEST(VexilProduct, TheVerdictAndTheNewestReleaseChooseThePage)
{
    struct Case {
        int verdict;
        std::vector<std::pair<std::string, std::string>> releases;
        int page;
        const char* program;
        const char* release;
        // Empty for verdicts that are expected to print no line about an installed product.
        const char* printed;
    };
    const Case cases[] = {
        {VEXIL_PASSED, {}, 4, "", "", "no orvo installed \n"},
        {VEXIL_PASSED, {{"/opt/o", "5.0.3.0"}}, 0, "/opt/o/bin/trivane.exe", "5.0.3.0", "found orvo installed \n"},
        {VEXIL_PASSED, {{"/opt/old", "4.0.0.0"}, {"/opt/new", "5.0.1.0"}}, 4, "", "", "no orvo installed \n"},
        // A relative location names no installation.
        {VEXIL_PASSED, {{"opt/o", "5.0.3.0"}}, 4, "", "", "no orvo installed \n"},
        {VEXIL_PASSED, {{"", "5.0.3.0"}}, 4, "", "", "no orvo installed \n"},
        {VEXIL_LOW_MEMORY, {{"./o", "12"}}, 3, "", "", "no orvo installed \n"},
        {VEXIL_LOW_MEMORY, {}, 3, "", "", "no orvo installed \n"},
        {VEXIL_LOW_MEMORY, {{"/opt/o", "12"}}, 3, "/opt/o/bin/trivane.exe", "12", "found orvo installed \n"},
        {VEXIL_OLD_DRIVER, {{"/opt/o", "5.0.3.0"}}, 2, "", "", ""},
        {VEXIL_NO_DRIVER, {{"/opt/o", "5.0.3.0"}}, 1, "", "", ""},
        {7, {}, 1, "", "", ""},
    };
    for (const Case& c : cases) {
        // A fresh registry for each case, so that keys of an earlier case cannot influence the
        // choice.
        ProductRegistry registry(c.releases);
        vexil_verbose = true;
        testing::internal::CaptureStdout();
        const VexilPageChoice choice = vexil_choose_page(c.verdict);
        std::string printed = testing::internal::GetCapturedStdout();
        vexil_verbose = false;
        // Only the choice's own lines: the releases found print theirs first.
        const size_t own = printed.find(c.printed[0] == 'f' ? "found orvo installed" : "no orvo installed");
        printed = own != std::string::npos ? printed.substr(own) : "";
        EXPECT_EQ(choice.page, c.page) << c.verdict;
        EXPECT_EQ(choice.program_path, c.program) << c.verdict;
        EXPECT_EQ(choice.release_text, c.release) << c.verdict;
        EXPECT_EQ(printed, c.printed) << c.verdict;
    }
}

TEST(VexilProduct, TheProgramStartsAloneByItsExactPath)
{
    ScratchDir dir;
    // The space and the semicolon would split the path if it went through a shell, so the start
    // works only when the path is passed on as it is.
    const std::string install = dir / "Orvo 5; x";
    // The path is built from the text alone; nothing exists on disk yet.
    const std::string program = vexil_program_path(install);
    EXPECT_EQ(program, install + "/bin/trivane.exe");
    std::filesystem::create_directories(install + "/bin");
    const std::string fifo = dir / "said";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The program says how many arguments it got, its own path, and whether
    // a descriptor the check holds open reached it.
    ASSERT_TRUE(write_file(program, "#!/bin/sh\n"
                                    "if [ -e /proc/$$/fd/57 ]; then fd=open; else fd=closed; fi\n"
                                    "printf '%s|%s|%s\\n' \"$#\" \"$0\" \"$fd\" > '" + fifo + "'\n"));
    ASSERT_EQ(chmod(program.c_str(), 0700), 0);
    // dup2 leaves close-on-exec off in the new descriptor, so 57 would reach the started program
    // unless the start itself keeps it out.
    ASSERT_EQ(dup2(2, 57), 57);

    testing::internal::CaptureStdout();
    EXPECT_EQ(vexil_start_product(program), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The reader is opened after the start without losing the line, because the script's open for
    // writing waits until somebody reads. "0" is the number of arguments, followed by the script's
    // own path.
    EXPECT_EQ(fifo_line(fifo), "0|" + program + "|closed");
    close(57);

    const std::string missing = dir / "Orvo 6/bin/trivane.exe";
    testing::internal::CaptureStdout();
    // Code 2 means file not found. The message is expected although this test does not switch
    // vexil_verbose on.
    EXPECT_EQ(vexil_start_product(missing), 2u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: couldn't launch " + missing + " (2) ");
}
