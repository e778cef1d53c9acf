// The tool's snapshot files (the format chosen by the extension, a file
// that cannot be written) and its memory report (to the file and its
// viewer, or to the standard output when the file cannot be made), on the
// toolkit started without graphics.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "coretools/services/qor_registry.h"
#include "tests/support/child_process.h"
#include "tests/support/fresh_process.h"
#include "tests/support/scratch_dir.h"
#include "tests/ui/dialogs/message_fixture.h"
#include "ui/images/img_codec.h"
#include "ui/resources/res_mgr.h"
#include "ui/spy/spy_snapshot.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SpySnapshotFormat, TheExtensionNamesTheWriterWithoutRegardToCase)
{
    struct Case {
        const char* path;
        int32_t want;
    };
    const Case cases[] = {
        {"shot.Jpeg", 6}, {"shot.JPG", 6},  {"shot.png", 7},       {"shot.PcX", 1},      {"shot.bmp", 3},
        {"shot.RLE", 3},  {"shot.xyz", 0},  {"shot.bif", 0},       {"shot", 0},          {"dir.png/shot", 0},
        {"shot.", 0},     {"a.b.jpeg", 6},  {"shot.pngx", 0},      {nullptr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_ui_spy_snapshot_format(c.path), c.want) << (c.path != nullptr ? c.path : "(null)");
}

class SpySnapshot : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(msgbox_start_toolkit(false), 0);
        // A 3 x 2 picture of opaque colours.
        m_pixels.assign(3 * 2 * 4, 0);
        for (size_t i = 0; i < m_pixels.size(); i += 4) {
            m_pixels[i] = static_cast<uint8_t>(40 * i);
            m_pixels[i + 1] = 200;
            m_pixels[i + 2] = 17;
            m_pixels[i + 3] = 255;
        }
        m_info.flags = UI_IMGINFO_DECODED;
        m_info.width = 3;
        m_info.height = 2;
        m_info.depth = 32;
        m_info.pixels = m_pixels.data();
    }

    std::vector<uint8_t> m_pixels;
    ui_image_info m_info{};
    ScratchDir m_dir;
};

TEST_F(SpySnapshot, WritesTheFormatTheExtensionNames)
{
    struct Case {
        const char* name;
        std::string prefix; // the file's first bytes; empty: the text image format
    };
    const Case cases[] = {
        {"shot.Jpeg", "\xff\xd8\xff"},
        {"shot.PNG", "\x89PNG"},
        {"shot.xyz", ""},
    };
    for (const Case& c : cases) {
        const std::string path = m_dir.path() + "/" + c.name;
        std::u16string failure;
        ASSERT_EQ(_ui_spy_snapshot_save(m_info, path.c_str(), &failure), 0) << c.name;
        EXPECT_TRUE(failure.empty());
        const std::string bytes = file_bytes(path);
        ASSERT_FALSE(bytes.empty()) << c.name;
        if (!c.prefix.empty()) {
            EXPECT_EQ(bytes.substr(0, c.prefix.size()), c.prefix) << c.name;
            continue;
        }
        // The text ends with its terminator.
        ASSERT_EQ(bytes.back(), '\0') << c.name;
        for (const char byte : bytes.substr(0, bytes.size() - 1))
            ASSERT_TRUE(std::isprint(static_cast<unsigned char>(byte)) || std::isspace(static_cast<unsigned char>(byte)))
                << c.name << " holds a byte " << static_cast<int>(static_cast<unsigned char>(byte));
        ui_image_info back{};
        ASSERT_EQ(_ui_image_decode_data("back", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &back), 0);
        EXPECT_EQ(back.width, 3);
        EXPECT_EQ(back.height, 2);
        freemem(back.pixels);
    }
    // The caller's record keeps its flags.
    EXPECT_EQ(m_info.flags, UI_IMGINFO_DECODED);
}

TEST_F(SpySnapshot, AFileThatCannotBeOpenedIsReported)
{
    const std::string folder = m_dir.path() + "/taken.png";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::u16string failure;
    EXPECT_EQ(_ui_spy_snapshot_save(m_info, folder.c_str(), &failure), -1);
    EXPECT_EQ(failure, u"Cannot open the selected file for writing");
}

// Runs the report in the scratch folder; the folder before restored.
int report_in(const std::string& folder, std::string* out)
{
    char before[4096];
    if (getcwd(before, sizeof before) == nullptr || chdir(folder.c_str()) != 0)
        return -2;
    testing::internal::CaptureStdout();
    const int result = _ui_spy_dump_mem_cb();
    *out = testing::internal::GetCapturedStdout();
    if (chdir(before) != 0)
        return -2;
    return result;
}

bool viewer_open(const char* name)
{
    return _ui_mgr_find_component(name, name) != DB_HANDLE_ERROR;
}

TEST_F(SpySnapshot, TheMemoryReportGoesToItsFileAndTheViewerOrElseToTheStandardOutput)
{
    const char* viewer = "ui_file_dlg_1";
    ASSERT_FALSE(viewer_open(viewer));
    // "ui_memory.txt" is a folder: the file cannot be made.
    const std::string blocked = m_dir.path() + "/blocked";
    ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((blocked + "/" + SPY_MEMORY_REPORT_FILE).c_str(), 0700), 0);
    std::string printed;
    EXPECT_EQ(report_in(blocked, &printed), 1);
    EXPECT_NE(printed.find("Total # of keys:"), std::string::npos) << printed;
    EXPECT_FALSE(viewer_open(viewer));

    EXPECT_EQ(report_in(m_dir.path(), &printed), 0);
    EXPECT_EQ(printed.find("Total # of keys:"), std::string::npos) << printed;
    const std::string report = file_bytes(m_dir.path() + "/" + SPY_MEMORY_REPORT_FILE);
    EXPECT_EQ(report.rfind("Total # of keys:", 0), 0u) << report;
    EXPECT_TRUE(viewer_open(viewer));
    (void)ui_destroy_device(viewer);
}

// The report where its name is taken by a link to a file of the user's
// elsewhere or a pipe (run in a child process that a hang ends, so that a
// write through the name fails the test, not the run), or by an earlier
// report.
TEST_F(SpySnapshot, TheMemoryReportIsMadeAsANewFileOnly)
{
    const std::string secret = m_dir.path() + "/secret";
    ASSERT_TRUE(write_file(secret, "keep"));
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    struct Case {
        const char* folder;
        int (*plant)(const std::string& name, const std::string& secret);
    };
    const Case cases[] = {
        {"link", [](const std::string& name, const std::string& target) { return symlink(target.c_str(), name.c_str()); }},
        {"pipe", [](const std::string& name, const std::string&) { return mkfifo(name.c_str(), 0600); }},
    };
    for (const Case& c : cases) {
        const std::string folder = m_dir.path() + "/" + c.folder;
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        const std::string name = folder + "/" + SPY_MEMORY_REPORT_FILE;
        ASSERT_EQ(c.plant(name, secret), 0) << c.folder;
        struct stat planted {};
        ASSERT_EQ(lstat(name.c_str(), &planted), 0);
        const ForkResult child = run_in_child([&] {
            alarm(20);
            std::string printed;
            // Refused: the report goes to the standard output.
            const int result = report_in(folder, &printed);
            if (result != 1)
                return 10 + result;
            return printed.find("Total # of keys:") != std::string::npos ? 0 : 3;
        });
        EXPECT_EQ(child.signal, 0) << c.folder << ": the report hung";
        EXPECT_EQ(child.exit_code, 0) << c.folder << "\n" << child.err;
        EXPECT_EQ(file_bytes(secret), "keep") << c.folder;
        struct stat after {};
        ASSERT_EQ(lstat(name.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & S_IFMT, planted.st_mode & S_IFMT) << c.folder << ": left as it was";
        EXPECT_NE((child.out + child.err).find("'ui_memory.txt' is not a file of your own"), std::string::npos)
            << c.folder << "\n" << child.out << child.err;
    }
    // An earlier report of the user's own is replaced (here, where the
    // toolkit's main thread runs the viewer).
    const std::string earlier = m_dir.path() + "/earlier";
    ASSERT_EQ(mkdir(earlier.c_str(), 0700), 0);
    ASSERT_TRUE(write_file(earlier + "/" + SPY_MEMORY_REPORT_FILE, "old"));
    std::string printed;
    EXPECT_EQ(report_in(earlier, &printed), 0);
    EXPECT_EQ(file_bytes(earlier + "/" + SPY_MEMORY_REPORT_FILE).rfind("Total # of keys:", 0), 0u);
    (void)ui_destroy_device("ui_file_dlg_1");
}

// A bound viewer is given a name of the open file that was written, which
// reaches it even when the fixed name has been taken since.
std::string s_viewed;
intptr_t keep_viewed(const char16_t* path, int32_t)
{
    const std::string name(path, path + std::char_traits<char16_t>::length(path));
    // Someone takes the fixed name after the report was written.
    (void)unlink(SPY_MEMORY_REPORT_FILE);
    (void)write_file(SPY_MEMORY_REPORT_FILE, "planted");
    s_viewed = file_bytes(name);
    return 0;
}

TEST_F(SpySnapshot, ABoundViewerReadsTheReportThroughItsOpenFile)
{
    // The viewer is looked up once per process: the check runs in a process
    // started afresh.
    const FreshProcessDeathTests fresh;
    const std::string folder = m_dir.path();
    EXPECT_EXIT(
        {
            alarm(20);
            int code = 0;
            std::string printed;
            if (qor_bind("qor_typefile", reinterpret_cast<qor_func>(&keep_viewed)) != 1)
                code = 2;
            else if (report_in(folder, &printed) != 0)
                code = 3;
            else if (s_viewed.rfind("Total # of keys:", 0) != 0)
                code = 4;
            std::fflush(nullptr);
            _exit(code);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
