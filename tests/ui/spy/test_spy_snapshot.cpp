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

} // namespace
