// The dialog mode's embedded resources: ids by language, copies of the
// program's resources with their diagnostics, and the private temporary
// directory with its files, removed at exit.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "check/vexil_extract.h"
#include "check/vexil_probe.h"
#include "check/vexil_verdict.h"
#include "platform/plat_env.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace {

// The theme and English message resources must match these two files byte for byte; their
// directory comes from a macro set by the build.
const std::string THEME_BYTES_FILE = std::string(ZV_CHECK_RESOURCE_DIR) + "/orvo4.dll";
const std::string MESSAGE_BYTES_FILE = std::string(ZV_CHECK_RESOURCE_DIR) + "/Vexil.cmp";

// Copies a resource into a string by the returned size, so zero bytes inside it survive. A null
// buffer gives "", which is how the tests below recognise a failed load. The buffer is released
// through its address on both paths, null included.
std::string loaded(int id, int type)
{
    unsigned char* bytes = nullptr;
    const uint32_t size = vexil_load_resource(id, type, &bytes);
    std::string copy = bytes != nullptr ? std::string(reinterpret_cast<const char*>(bytes), size) : "";
    vexil_free_buffer(&bytes);
    return copy;
}

// Keeps only the permission bits, without the file type. A path that cannot be examined gives 0,
// so a missing file shows up as a wrong mode.
unsigned mode_of(const std::string& path)
{
    struct stat status{};
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 0777 : 0;
}

} // namespace

TEST(VexilExtract, ResourceIdsFollowTheLanguage)
{
    struct Case {
        const char* language;
        // Indexed by kind, 0 to 2. English, unknown and null languages expect 103 for kind 0 and
        // -1 for the other two, so "klingon" is handled just like "usascii".
        int ids[3];
    };
    const Case cases[] = {
        {"usascii", {103, -1, -1}},     {"klingon", {103, -1, -1}},        {"japanese", {104, 105, 106}},
        {"french", {107, 108, 109}},    {"chinese_cn", {128, 129, 130}},   {"portuguese_br", {131, 132, 133}},
        {nullptr, {103, -1, -1}},
    };
    for (const Case& c : cases) {
        for (int kind = 0; kind < 3; ++kind)
            EXPECT_EQ(vexil_language_resource_id_of(c.language, kind), c.ids[kind])
                << (c.language != nullptr ? c.language : "null") << " " << kind;
    }
}

TEST(VexilExtract, ResourcesAreCopiedOrTheFailingStepIsNamed)
{
    EXPECT_EQ(loaded(VEXIL_ID_THEME, VEXIL_TYPE_THEME), read_file(THEME_BYTES_FILE));
    EXPECT_EQ(loaded(VEXIL_ID_ENGLISH_MESSAGES, VEXIL_TYPE_MESSAGES), read_file(MESSAGE_BYTES_FILE));
    struct Case {
        int id;
        int type;
        const char* printed;
    };
    // In Windows error codes, 1814 means that the resource name was not found and 1813 that the
    // type was not. So id 107 is missing from an existing type 257, while type 258 is missing
    // altogether.
    const Case cases[] = {
        {107, 257, "cant load resource 107, FindResource error = 1814\n"},
        {105, 258, "cant load resource 105, FindResource error = 1813\n"},
    };
    for (const Case& c : cases) {
        // The flag is a global, so it is on only around the one call and is cleared before the
        // output is compared. The same load then runs with the flag off: the result must stay the
        // same and only the message disappear.
        vexil_verbose = true;
        testing::internal::CaptureStdout();
        EXPECT_EQ(loaded(c.id, c.type), "");
        vexil_verbose = false;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        testing::internal::CaptureStdout();
        EXPECT_EQ(loaded(c.id, c.type), "");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "silent without VEXILDBG";
    }
}

// Expectations that fail inside a forked child do not count in the parent's test result. The child
// therefore only prints what it observes, and the parent compares the text.
TEST(VexilExtract, FilesGoToAPrivateDirectoryThatExitRemoves)
{
    // Made in the parent, so that both processes know the path and the parent can look into it
    // after the child has gone.
    ScratchDir temp;
    // The directory is made once per process: in a child, which prints
    // what it found, one line each.
    const ForkResult child = run_in_child([&temp] {
        // Must come before the first call that needs the directory, since its place is settled
        // once for the process.
        plat_env_set("TEMP", temp.path().c_str());
        const std::string& directory = vexil_temp_directory();
        // "/gpucheck-" has 10 characters, so the cut keeps the fixed part of the name and drops
        // the ending that varies. The mode is printed in octal and expected to be 700.
        std::printf("directory %s %o\n", directory.substr(0, temp.path().size() + 10).c_str(), mode_of(directory));
        std::string theme;
        const bool extracted = vexil_extract_resource(VEXIL_ID_THEME, VEXIL_TYPE_THEME, "orvo4.sdf", &theme);
        // Dropping the directory's length from the path leaves "/orvo4.sdf". The file must be
        // readable and writable by its owner only, mode 600, and hold the resource's exact bytes.
        std::printf("theme %d %s %o %d\n", extracted, theme.substr(directory.size()).c_str(), mode_of(theme),
                    read_file(theme) == read_file(THEME_BYTES_FILE));
        // The test does not delete the theme itself, unlike the message and dialog files; it is
        // left for the exit handler.
        vexil_keep_theme_file(theme);
        // A translated message file that is not there falls back to English.
        std::string messages;
        const bool english = vexil_extract_resource(107, VEXIL_TYPE_MESSAGES, "Vexil.cmp", &messages);
        std::printf("messages %d %d\n", english, read_file(messages) == read_file(MESSAGE_BYTES_FILE));
        vexil_delete_file(messages);
        // A file that is there already is used as it stands, never overwritten.
        std::string planted = directory + "/VexilDlg.res";
        // Planted under the name that the next extraction will use, so that creating the file
        // fails with 80, the Windows code for a file that already exists.
        write_file(planted, "planted");
        vexil_verbose = true;
        std::string dialog;
        const bool used = vexil_extract_resource(VEXIL_ID_VERDICT_DIALOG, VEXIL_TYPE_DIALOG, "VexilDlg.res", &dialog);
        // Extraction still reports success and returns the path; the content "planted" proves that
        // the file was not replaced.
        std::printf("planted %d %s\n", used, read_file(dialog).c_str());
        // The first call removes the file. The second finds nothing and reports error 2, file not
        // found. The empty path must pass without a message.
        vexil_delete_file(dialog);
        vexil_delete_file(dialog);
        vexil_delete_file("");
        vexil_verbose = false;
        std::string missing;
        std::printf("missing %d\n", vexil_extract_resource(300, 300, "none.res", &missing));
        std::exit(0); // runs the exit handler, which removes the theme file and the directory
    });
    ASSERT_EQ(child.exit_code, 0) << child.err;
    // The directory's varying ending follows the "cant create" text, so only the output up to that
    // point can be compared exactly. The later lines are searched for by their fixed endings.
    const std::string directory_line = "directory " + temp.path() + "/gpucheck- 700\n";
    const std::string expected = directory_line + "theme 1 /orvo4.sdf 600 1\nmessages 1 1\n" +
                                 "cant create " + temp.path();
    EXPECT_EQ(child.out.substr(0, expected.size()), expected) << child.out;
    EXPECT_NE(child.out.find("/VexilDlg.res, error = 80\nplanted 1 planted\n"), std::string::npos) << child.out;
    EXPECT_NE(child.out.find("/VexilDlg.res, error = 2   \nmissing 0\n"), std::string::npos) << child.out;
    // The search starts behind the first "error = 2", the one from the repeated delete. A further
    // "can't delete" there would come from the empty path or from the removal at exit.
    EXPECT_EQ(child.out.find("can't delete", child.out.find("error = 2") + 1), std::string::npos) << child.out;
    // Nothing is left in the temporary directory.
    EXPECT_TRUE(std::filesystem::is_empty(temp.path())) << child.out;
}

// With no temporary folder that takes the private directory (the named
// ones missing, "/tmp" read-only in a mount namespace of the child's own)
// the directory is unknown and nothing is written.
TEST(VexilExtract, WithoutADirectoryNothingIsWritten)
{
    // Exit code by which the child says that it could not set up its mounts; the parent then skips
    // the test instead of failing it.
    constexpr int NO_NAMESPACE = 77;
    ScratchDir temp;
    const ForkResult child = run_in_child([&temp] {
        // The order matters: first a mount namespace of its own, then private propagation for the
        // whole tree, so that the mount on "/tmp" does not spread back to the host. The first step
        // that fails ends the chain.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", "/tmp", "tmpfs", MS_RDONLY, nullptr) != 0)
            return NO_NAMESPACE;
        // This directory is never created, so the three variables name a place that cannot be
        // used.
        const std::string missing = temp.path() + "/missing";
        for (const char* name : {"TEMP", "TMP", "TMPDIR"})
            plat_env_set(name, missing.c_str());
        std::string theme;
        const bool extracted = vexil_extract_resource(VEXIL_ID_THEME, VEXIL_TYPE_THEME, "orvo4.sdf", &theme);
        // On failure the directory is an empty string, yet the output path still receives the bare
        // file name, hence "0 [] orvo4.sdf".
        std::printf("%d [%s] %s", extracted, vexil_temp_directory().c_str(), theme.c_str());
        return 0;
    });
    if (child.exit_code == NO_NAMESPACE)
        GTEST_SKIP() << "no mount namespace for this user";
    ASSERT_EQ(child.exit_code, 0) << child.err;
    EXPECT_EQ(child.out, "0 [] orvo4.sdf");
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}
