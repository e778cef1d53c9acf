/*
 * Compares the host path given for each folder identifier with the one expected, going through a
 * helper that turns the UTF-16 result into UTF-8 or the failure code into text. The tests steer
 * the lookup with environment variables, which belong to the whole process and are not restored
 * afterwards. A test that depends on a variable must therefore set or clear it itself.
 */
#include "platform/plat_folders.h"

#include "platform/plat_utf16.h"
#include "platform/plat_winfile.h"

#include <cstdlib>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>

namespace {

// The folder as UTF-8, or "!<code>" when the call fails.
std::string folder(int32_t id)
{
    char16_t path[PLAT_MAX_PATH];
    const int32_t result = plat_get_folder_path_w(nullptr, id, nullptr, PLAT_SHGFP_TYPE_CURRENT, path);
    if (result != PLAT_S_OK) {
        // A failed call has to leave an empty string behind, not a partial path.
        EXPECT_EQ(path[0], 0) << id;
        return "!" + std::to_string(result);
    }
    char* text = plat_u16_to_utf8_dup(path);
    // Building a std::string from a null pointer is undefined, so a failed conversion becomes "?",
    // which matches no expected path.
    std::string out = text ? text : "?";
    std::free(text);
    return out;
}

} // namespace

TEST(PlatFolders, UserFoldersFollowXdgThenHome)
{
    setenv("HOME", "/home/tester", 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(folder(PLAT_CSIDL_APPDATA), "/home/tester/.config");
    EXPECT_EQ(folder(PLAT_CSIDL_LOCAL_APPDATA), "/home/tester/.local/share");
    EXPECT_EQ(folder(PLAT_CSIDL_COMMON_APPDATA), "/usr/local/share");

    // The two accented letters are two bytes each in UTF-8 and one unit each in UTF-16, so they
    // show that the value is converted and not widened byte by byte.
    setenv("XDG_CONFIG_HOME", "/cfg/\xC3\xA9t\xC3\xA9", 1);
    // A relative value counts as unset, so the answer falls back to the folder under HOME.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    // The list is searched from the left: the empty entry and the relative one are passed over,
    // and /data/one wins before /data/two is looked at.
    setenv("XDG_DATA_DIRS", ":not/absolute:/data/one:/data/two", 1);
    EXPECT_EQ(folder(PLAT_CSIDL_APPDATA), "/cfg/\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(folder(PLAT_CSIDL_LOCAL_APPDATA), "/home/tester/.local/share");
    EXPECT_EQ(folder(PLAT_CSIDL_COMMON_APPDATA), "/data/one");
}

TEST(PlatFolders, SystemAndProgramFolders)
{
    EXPECT_EQ(folder(PLAT_CSIDL_WINDOWS), "/usr");
    EXPECT_EQ(folder(PLAT_CSIDL_SYSTEM), "/usr/lib");
    EXPECT_EQ(folder(PLAT_CSIDL_SYSTEMX86), "/usr/lib");
    EXPECT_EQ(folder(PLAT_CSIDL_PROGRAM_FILES), "/opt");
    EXPECT_EQ(folder(PLAT_CSIDL_PROGRAM_FILES_COMMON), "/usr/share");
    // No 32-bit program folders on this host.
    EXPECT_EQ(folder(PLAT_CSIDL_PROGRAM_FILESX86), "!" + std::to_string(PLAT_E_FAIL));
    EXPECT_EQ(folder(PLAT_CSIDL_PROGRAM_FILES_COMMONX86), "!" + std::to_string(PLAT_E_FAIL));
}

TEST(PlatFolders, RefusesUnknownFoldersAndLongPaths)
{
    EXPECT_EQ(folder(9999), "!" + std::to_string(PLAT_E_INVALIDARG));
    // Called directly because the helper always supplies a buffer, and this case needs a null one.
    EXPECT_EQ(plat_get_folder_path_w(nullptr, PLAT_CSIDL_WINDOWS, nullptr, 0, nullptr), PLAT_E_INVALIDARG);
    // The slash and PLAT_MAX_PATH letters make a path one character longer than the whole buffer,
    // even before its terminator.
    setenv("XDG_CONFIG_HOME", ("/" + std::string(PLAT_MAX_PATH, 'x')).c_str(), 1);
    EXPECT_EQ(folder(PLAT_CSIDL_APPDATA), "!" + std::to_string(PLAT_E_FAIL));
}

// The create flag rides on the identifier and makes the folder.
TEST(PlatFolders, CreateFlagMakesTheFolder)
{
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/zv_folders_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Neither "a" nor "b" exists yet, so the flag has to create both levels.
    const std::string config = std::string(pattern) + "/a/b";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    EXPECT_EQ(folder(PLAT_CSIDL_APPDATA | PLAT_CSIDL_FLAG_CREATE), config);
    struct stat info{};
    EXPECT_EQ(stat(config.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // A folder under a regular file cannot be made.
    const std::string file = std::string(pattern) + "/plain";
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    setenv("XDG_CONFIG_HOME", (file + "/c").c_str(), 1);
    EXPECT_EQ(folder(PLAT_CSIDL_APPDATA | PLAT_CSIDL_FLAG_CREATE), "!" + std::to_string(PLAT_E_FAIL));
    std::remove(file.c_str());
    // rmdir takes only empty directories, hence the order from the innermost outwards, with the
    // plain file gone first.
    rmdir(config.c_str());
    rmdir((std::string(pattern) + "/a").c_str());
    rmdir(pattern);
}
