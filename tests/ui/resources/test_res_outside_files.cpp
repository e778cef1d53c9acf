// Files that documents and tools name from outside, read by the started
// toolkit: an image through the resource reader and a text file in the
// viewer are read only from plain files of a size the reader takes; a
// pipe, a device or a huge sparse file under the name is refused at once
// as the missing image or file it stands for. Each reading runs in a child
// process that a hang ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/directory_guard.h"
#include "tests/support/scratch_dir.h"
#include "tests/ui/dialogs/message_fixture.h"
#include "tests/ui/images/img_fixtures.h"
#include "ui/dialogs/dlg_text_viewer.h"
#include "ui/images/img_store.h"
#include "ui/loop/loop_api.h"
#include "ui/resources/res_mgr.h"

namespace {

// A file of the bytes given, then made sparse up to size bytes (size 0:
// as written).
void make_file(const std::string& path, const std::string& bytes, int64_t size = 0)
{
    std::ofstream(path, std::ios::binary) << bytes;
    if (size > 0) {
        ASSERT_EQ(truncate(path.c_str(), size), 0) << path;
    }
}

std::string png_bytes()
{
    const Bytes png = concat({png_signature(), png_ihdr(1, 1, 8, 2), png_chunk("IDAT", png_zdata({10, 20, 30}, 3)),
                              png_chunk("IEND", {})});
    return std::string(png.begin(), png.end());
}

class OutsideFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(msgbox_start_toolkit(false), 0);
        ASSERT_EQ(mkdir((m_dir / "sub").c_str(), 0700), 0);
        ASSERT_EQ(mkfifo((m_dir / "pipe.png").c_str(), 0600), 0);
    }
    struct Case {
        std::string name; // read from the folder "sub"
        int want; // the reader's answer
    };
    // Runs read on each case's name from the folder "sub": a refused name
    // in a child process (a hang ends it), a plain file here, where the
    // toolkit's main thread runs.
    template <typename Read>
    void expect_reads(const std::vector<Case>& cases, Read read)
    {
        for (const Case& c : cases) {
            if (c.want == 0) {
                DirectoryGuard back;
                ASSERT_EQ(chdir((m_dir / "sub").c_str()), 0);
                EXPECT_EQ(read(c.name), 0) << c.name;
                continue;
            }
            const ForkResult child = run_in_child([&] {
                alarm(20);
                if (chdir((m_dir / "sub").c_str()) != 0)
                    return 100;
                return read(c.name) == c.want ? 0 : 1;
            });
            EXPECT_EQ(child.signal, 0) << c.name << ": the read hung";
            EXPECT_EQ(child.exit_code, 0) << c.name << "\n" << child.err;
        }
    }
    ScratchDir m_dir;
};

TEST_F(OutsideFiles, ImagesAreReadOnlyFromPlainFilesWithinTheReadersBound)
{
    make_file(m_dir / "plain.png", png_bytes());
    // A good picture at the front of a sparse file past the 31-bit bound.
    make_file(m_dir / "huge.png", png_bytes(), int64_t{1} << 31);
    const std::vector<Case> cases = {
        {m_dir / "plain.png", 0}, {"../plain.png", 0},  {m_dir / "pipe.png", -1},
        {"/dev/zero", -1},        {m_dir / "huge.png", -1},
    };
    expect_reads(cases, [](const std::string& name) { return imgstore::_ui_image_load(name.c_str(), 0); });
}

TEST_F(OutsideFiles, TheTextViewerShowsOnlyPlainFilesOfASizeItShows)
{
    make_file(m_dir / "plain.txt", "some text\n");
    make_file(m_dir / "long.txt", "text at the front\n", int64_t{UI_TEXT_VIEWER_MAX_BYTES} + 1);
    make_file(m_dir / "huge.txt", "text at the front\n", int64_t{1} << 31);
    const std::vector<Case> cases = {
        {m_dir / "plain.txt", 0}, {"../plain.txt", 0},  {m_dir / "pipe.png", -1}, {"/dev/zero", -1},
        {m_dir / "long.txt", -1}, {m_dir / "huge.txt", -1},
    };
    expect_reads(cases, [](const std::string& name) {
        const std::u16string wide(name.begin(), name.end());
        const int shown = _ui_show_text_file(wide.c_str(), 40, 80, 1);
        if (shown == 0)
            (void)ui_destroy_device("ui_file_dlg_1");
        return shown;
    });
    // The file too long to show is reported as such.
    const ForkResult child = run_in_child([&] {
        const std::string name = m_dir / "long.txt";
        const std::u16string wide(name.begin(), name.end());
        return _ui_show_text_file(wide.c_str(), 40, 80, 1) == -1 ? 0 : 1;
    });
    EXPECT_EQ(child.exit_code, 0);
    EXPECT_NE((child.out + child.err).find("long.txt' is larger than"), std::string::npos) << child.out << child.err;
}

} // namespace
