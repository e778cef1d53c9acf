/*
 * Checks how installed files are found through environment settings, how the running program names
 * itself, and how times are formatted. The search is tested by precedence: the project folder wins
 * over the regression folder, which wins over the install directory, and a relative folder is
 * passed over. The settings live in the process environment and outlast a test, so the install
 * tests clear them before setting their own.
 */
#include "zarevud/baselib/srcsys/btkprocenv.h"

#include "platform/plat_env.h"
#include "tests/support/directory_guard.h"
#include "tests/support/runtime_streams.h"
#include "tests/support/scratch_dir.h"
#include "zarevud/baselib/btkstring.h"
#include "zarevud/baselib/srcsys/btkosfacade.h"
#include "zarevud/rtlcore/btk_errors.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Follows the proc link to the absolute path of the running program. The length is passed on
// because readlink adds no terminator, and an empty string stands for a failed read.
std::string own_executable()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

// Without this, a setting inherited from the shell or left by an earlier test could decide which
// folder wins.
void clear_install_variables()
{
    for (const char* name : { "QOR_DIRECTORY", "QOR_MACHINE_TYPE", "ALT_QMT", "P_CURR_PROJ", "P_PROJECT_PATH",
                              "R_REGRES_BIN" })
        plat_env_unset(name);
}

}  // namespace

// ALT_QMT answers for QOR_MACHINE_TYPE whenever it is set, even if QOR_MACHINE_TYPE itself is not,
// and leaves other names such as QOR_DIRECTORY alone.
TEST(BtkProcEnv, MachineTypeOverride)
{
    clear_install_variables();
    ASSERT_TRUE(plat_env_set("QOR_MACHINE_TYPE", "x86e_win64"));
    ASSERT_TRUE(plat_env_set("QOR_DIRECTORY", "/opt/qor"));
    btkString value;
    ASSERT_TRUE(btk_getenv_string("QOR_MACHINE_TYPE", value));
    EXPECT_STREQ(value.Text(), "x86e_win64");

    ASSERT_TRUE(plat_env_set("ALT_QMT", "other"));
    ASSERT_TRUE(btk_getenv_string("QOR_MACHINE_TYPE", value));
    EXPECT_STREQ(value.Text(), "other");
    ASSERT_TRUE(btk_getenv_string("QOR_DIRECTORY", value));
    EXPECT_STREQ(value.Text(), "/opt/qor");
    // The override belongs to the exact spelling only. The lower-case name may be found or not, so
    // either outcome passes as long as it does not yield the override.
    ASSERT_TRUE(btk_getenv_string("qor_machine_type", value) == false || std::strcmp(value.Text(), "other") != 0);

    plat_env_unset("QOR_MACHINE_TYPE");
    ASSERT_TRUE(btk_getenv_string("QOR_MACHINE_TYPE", value));
    EXPECT_STREQ(value.Text(), "other");

    // A failed lookup must leave the caller's string as it was, so a default can be put there
    // beforehand.
    btkString untouched("keep");
    EXPECT_FALSE(btk_getenv_string("ZV_PROCENV_UNSET", untouched));
    EXPECT_STREQ(untouched.Text(), "keep");
    const char* raw = nullptr;
    EXPECT_TRUE(btkGetEnv("ALT_QMT", &raw));
    EXPECT_STREQ(raw, "other");
}

// Adds one place at a time while the earlier ones stay set, so each step shows that the newest
// place is searched before the others.
TEST(BtkProcEnv, FindsInstalledFilesByMachineType)
{
    clear_install_variables();
    btkString found("keep");
    ASSERT_TRUE(plat_env_set("QOR_DIRECTORY", "/no/such/install"));
    // The result is 0 when the file is found and 1 when it is not, in which case the output string
    // keeps its old text.
    EXPECT_EQ(btkFindInstalledFile("tool.cfg", found), 1);
    EXPECT_STREQ(found.Text(), "keep");

    ScratchDir dir;
    const std::string install = dir / "install";
    const std::string regression = dir / "regres";
    const std::string project = dir / "proj";
    // Parents are listed before their children because mkdir creates only one level at a time.
    for (const std::string& d : { install, install + "/x86e_win64", install + "/x86e_win64/obj", regression, project,
                                  project + "/cur", project + "/cur/x86e_win64", project + "/cur/x86e_win64/obj" })
        ASSERT_EQ(mkdir(d.c_str(), 0700), 0) << d;
    ASSERT_TRUE(write_file(install + "/x86e_win64/obj/tool.cfg", "i"));
    ASSERT_TRUE(plat_env_set("QOR_DIRECTORY", install.c_str()));
    ASSERT_TRUE(plat_env_set("ALT_QMT", "x86e_win64"));
    ASSERT_EQ(btkFindInstalledFile("tool.cfg", found), 0);
    EXPECT_EQ(std::string(found.Text()), install + "/x86e_win64/obj/tool.cfg");

    // The regression folder holds the file directly, without the machine type and obj levels that
    // the install and project folders have.
    ASSERT_TRUE(write_file(regression + "/tool.cfg", "r"));
    ASSERT_TRUE(plat_env_set("R_REGRES_BIN", regression.c_str()));
    ASSERT_EQ(btkFindInstalledFile("tool.cfg", found), 0);
    EXPECT_EQ(std::string(found.Text()), regression + "/tool.cfg");

    ASSERT_TRUE(write_file(project + "/cur/x86e_win64/obj/tool.cfg", "p"));
    ASSERT_TRUE(plat_env_set("P_PROJECT_PATH", project.c_str()));
    // The project folder is made up of two settings, the path and the current project's name, here
    // proj and cur, followed by machine type and obj.
    ASSERT_TRUE(plat_env_set("P_CURR_PROJ", "cur"));
    ASSERT_EQ(btkFindInstalledFile("tool.cfg", found), 0);
    EXPECT_EQ(std::string(found.Text()), project + "/cur/x86e_win64/obj/tool.cfg");

    // All three places are set by now, so this shows a search that runs through them and still
    // ends in not found.
    EXPECT_EQ(btkFindInstalledFile("missing.cfg", found), 1);
    clear_install_variables();
}

// Folder settings that name where code is loaded from count only when
// absolute: a relative one is skipped as an unset one, saying so, and
// nothing under the current directory is found.
TEST(BtkProcEnv, RelativeInstallFoldersAreIgnored)
{
    ScratchDir dir;
    const std::string install = dir / "install";
    for (const std::string& d : { install, install + "/x86e_win64", install + "/x86e_win64/obj", dir / "x86e_win64",
                                  dir / "x86e_win64/obj", dir / "cur", dir / "cur/x86e_win64",
                                  dir / "cur/x86e_win64/obj" })
        ASSERT_EQ(mkdir(d.c_str(), 0700), 0) << d;
    // Each relative setting below gets a file it would reach if it were followed: "." as the
    // install folder, "." with cur as the project, and "./" as the regression folder. A wrongly
    // accepted setting therefore shows up as a find.
    for (const std::string& file : { dir / "x86e_win64/obj/tool.cfg", dir / "cur/x86e_win64/obj/tool.cfg",
                                     dir / "tool.cfg", install + "/x86e_win64/obj/tool.cfg" })
        ASSERT_TRUE(write_file(file, "x"));
    // Created before the directory changes. As locals are destroyed in reverse order, the guard
    // also goes before the scratch folder does.
    DirectoryGuard back;
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    struct Setting {
        const char* name;
        std::string value;
    };
    struct Case {
        std::vector<Setting> settings;
        int32_t result;
        std::string found; // when found
        std::string said; // the setting the diagnostic names, or none
    };
    // With only a relative or empty install folder nothing is left to search, so the result is 1.
    // A relative project or regression folder is named in the diagnostic and the search goes on to
    // the absolute install folder. In the last row the same project, given as an absolute path,
    // wins and nothing is printed.
    const Case cases[] = {
        { { { "QOR_DIRECTORY", "." } }, 1, "", "QOR_DIRECTORY" },
        { { { "QOR_DIRECTORY", "" } }, 1, "", "QOR_DIRECTORY" },
        { { { "QOR_DIRECTORY", install }, { "P_PROJECT_PATH", "." }, { "P_CURR_PROJ", "cur" } }, 0,
          install + "/x86e_win64/obj/tool.cfg", "P_PROJECT_PATH" },
        { { { "QOR_DIRECTORY", install }, { "R_REGRES_BIN", "./" } }, 0, install + "/x86e_win64/obj/tool.cfg",
          "R_REGRES_BIN" },
        { { { "QOR_DIRECTORY", install }, { "P_PROJECT_PATH", dir.path() }, { "P_CURR_PROJ", "cur" } }, 0,
          dir / "cur/x86e_win64/obj/tool.cfg", "" },
    };
    for (const Case& c : cases) {
        clear_install_variables();
        ASSERT_TRUE(plat_env_set("QOR_MACHINE_TYPE", "x86e_win64"));
        std::string label;
        for (const Setting& setting : c.settings) {
            ASSERT_TRUE(plat_env_set(setting.name, setting.value.c_str()));
            label += std::string(setting.name) + "=" + setting.value + " ";
        }
        btkString found("keep");
        // Neither of the two results, so a search that never assigned its answer would fail the
        // check.
        int32_t result = -1;
        const std::string said = captured_stderr([&] { result = btkFindInstalledFile("tool.cfg", found); });
        EXPECT_EQ(result, c.result) << label;
        EXPECT_EQ(std::string(found.Text()), c.result == 0 ? c.found : "keep") << label;
        // Where no setting is to be named, the error stream must be empty altogether.
        if (c.said.empty()) {
            EXPECT_EQ(said, "") << label;
        } else {
            EXPECT_NE(said.find(c.said + " is not an absolute path"), std::string::npos) << label << said;
        }
    }
    clear_install_variables();
}

TEST(BtkProcEnv, ProgramAndImageNames)
{
    const std::string exe = own_executable();
    btkString name;
    ASSERT_EQ(btkGetProgramName(&name), E_OK);
    // The expected text is the whole file name after the last slash, which fits as long as the
    // test program has no extension; dropping one is tested separately.
    EXPECT_EQ(std::string(name.Text()), exe.substr(exe.rfind('/') + 1));
    EXPECT_EQ(btkGetProgramName(nullptr), E_INVALID_ARG);

    btkString image;
    ASSERT_EQ(btkGetProcessImagePathString(image), E_OK);
    EXPECT_EQ(std::string(image.Text()), exe);
    // A path that does not fit is an error and leaves the buffer empty, whereas
    // btkGetModuleFileName keeps the old contents and returns the size needed.
    char buffer[4] = "##";
    EXPECT_NE(btkGetProcessImagePath(btkProcessCurrent(), buffer, sizeof buffer), E_OK);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(btkGetProcessImagePath(btkProcessCurrent(), nullptr, 10), E_INVALID_ARG);
    std::string large(2000, '#');
    ASSERT_EQ(btkGetProcessImagePath(btkProcessCurrent(), large.data(), uint32_t(large.size())), E_OK);
    EXPECT_EQ(std::string(large.c_str()), exe);

    char host[256] = {};
    gethostname(host, sizeof host - 1);
    btkString computer;
    ASSERT_TRUE(btkGetComputerName(computer));
    EXPECT_STREQ(computer.Text(), host);
}

// The name comes from the executable that is running, so a helper program is copied under a name
// with two dots and started: tool.v2.exe must call itself tool.v2.
TEST(BtkProcEnv, ProgramNameDropsOnlyTheLastExtension)
{
    ScratchDir dir;
    const std::string copy = dir / "tool.v2.exe";
    // The quotes keep paths with spaces in one piece. The copy runs only if cp succeeded, so a
    // zero status from pclose covers both steps.
    const std::string command = std::string("cp '") + ZV_PROGRAM_NAME_PROGRAM + "' '" + copy + "' && '" + copy + "'";
    FILE* output = popen(command.c_str(), "r");
    ASSERT_NE(output, nullptr);
    std::string text;
    char line[512];
    while (std::fgets(line, sizeof line, output))
        text += line;
    EXPECT_EQ(pclose(output), 0) << text;
    EXPECT_NE(text.find("program-name=[tool.v2]"), std::string::npos) << text;
}

TEST(BtkProcEnv, FormatsTimes)
{
    // Monday 5 January 2015, 09:30:00 UTC.
    const int64_t when = 1420450200;
    btkString out("old");
    // The last argument asks for UTC, which makes the text independent of the machine's time zone.
    // A null format selects the default one, while an empty format is taken as it stands and gives
    // an empty text.
    EXPECT_STREQ(btkFormatTime(when, out, nullptr, true).Text(), "Mon Jan 05 09:30:00 15");
    EXPECT_STREQ(btkFormatTime(when, out, "%Y-%m-%d", true).Text(), "2015-01-05");
    EXPECT_STREQ(btkFormatTime(when, out, "", true).Text(), "");
    std::string wide_format;
    // Each repeat expands to 10 characters, 1500 in all, which is more than the formatter takes;
    // the result is then empty, not cut.
    for (int i = 0; i < 150; ++i)
        wide_format += "%Y-%m-%d";
    EXPECT_STREQ(btkFormatTime(when, out, wide_format.c_str(), true).Text(), "");
    EXPECT_STREQ(btkDefaultTimeFormat().Text(), "%a %b %d %H:%M:%S %y");
    // In local time the hour depends on the machine, so only the presence of some text is checked.
    EXPECT_GT(btkFormatTime(when, out, "%H", false).Length(), 0);

    int64_t now = 0;
    btkGetCurrentTime(&now);
    EXPECT_GT(now, when);
}
