// The icon theme lookup over a small theme of the test's own: the folder
// of the size first, else the nearest size, PNG files only, the inherited
// themes and hicolor after the desktop's theme, the user's folders before
// the system's, and the answers without the theme.
#include "platform/display/plat_icon_theme.h"

#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The environment variables the lookup reads, set for one test and put back.
class ThemeEnvironment {
public:
    // Each variable's old value is saved before any is changed. XDG_DATA_HOME is cleared rather
    // than set, so the user's folder has to come from HOME as home/.local/share, which is where
    // the test puts the user's copy.
    ThemeEnvironment(const std::string& home, const std::string& data_dirs)
    {
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
            const char* value = std::getenv(name);
            // An unset variable is kept apart from one set to nothing, so that the destructor can
            // unset it again instead of leaving it empty.
            m_saved.push_back({name, value != nullptr, value != nullptr ? value : ""});
        }
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        setenv("XDG_DATA_DIRS", data_dirs.c_str(), 1);
    }
    ~ThemeEnvironment()
    {
        for (const Saved& s : m_saved) {
            if (s.set)
                setenv(s.name, s.value.c_str(), 1);
            else
                unsetenv(s.name);
        }
    }

private:
    struct Saved {
        const char* name;
        bool set;
        std::string value;
    };
    std::vector<Saved> m_saved;
};

// Makes every folder along the path: for "/a/b" the loop tries "/" and "/a", and the last call
// makes "/a/b". Results are ignored because a folder that already exists makes mkdir fail; a path
// that could not be made shows up when a file is written there.
void make_path(const std::string& path)
{
    for (size_t at = 1; at != std::string::npos; at = path.find('/', at + 1))
        (void)mkdir(path.substr(0, at).c_str(), 0755);
    (void)mkdir(path.c_str(), 0755);
}

// An empty file at folder/name, its folders made.
void touch(const std::string& folder, const std::string& name)
{
    make_path(folder);
    // A failed assertion here leaves only this helper; the calling test records the failure and
    // goes on.
    ASSERT_TRUE(write_file(folder + "/" + name, ""));
}

// Gives the path when the lookup answers 1, otherwise the answer itself in parentheses, so that
// one string comparison covers both: "(0)" for a picture not found, "(-1)" for no theme.
std::string found(const char* name, int32_t size)
{
    char path[512];
    const int32_t result = plat_icon_theme_find(name, size, path, sizeof path);
    return result == 1 ? std::string(path) : "(" + std::to_string(result) + ")";
}

} // namespace

TEST(IconTheme, ThePictureOfTheSizeOrTheNearestFromTheThemeOrItsParents)
{
    ScratchDir scratch;
    const std::string system = scratch / "share";
    const std::string home = scratch / "home";
    const std::string adwaita = system + "/icons/Adwaita";
    make_path(adwaita);
    ASSERT_TRUE(write_file(adwaita + "/index.theme",
                           "[Icon Theme]\nName=Adwaita\nInherits=Parent\n"
                           "Directories=16x16/places,48x48/places,16x16@2/places,scalable/places,22x22/places\n\n"
                           "[16x16/places]\nSize=16\nType=Fixed\n\n"
                           "[48x48/places]\nSize=48\nType=Fixed\n\n"
                           "[16x16@2/places]\nSize=16\nScale=2\nType=Fixed\n\n"
                           "[scalable/places]\nSize=64\nMinSize=8\nMaxSize=512\nType=Scalable\n\n"
                           "[22x22/places]\nSize=22\nType=Threshold\n"));
    touch(adwaita + "/16x16/places", "folder.png");
    touch(adwaita + "/48x48/places", "folder.png");
    touch(adwaita + "/16x16@2/places", "doubled.png");
    touch(adwaita + "/scalable/places", "drawn.svg");
    touch(adwaita + "/22x22/places", "middle.png");
    make_path(system + "/icons/Parent");
    ASSERT_TRUE(write_file(system + "/icons/Parent/index.theme",
                           "[Icon Theme]\nDirectories=32x32/apps\n[32x32/apps]\nSize=32\nType=Fixed\n"));
    touch(system + "/icons/Parent/32x32/apps", "inherited.png");
    make_path(system + "/icons/hicolor");
    // Neither Adwaita nor Parent names hicolor in Inherits, so "last" can only be found if the
    // lookup adds hicolor by itself.
    ASSERT_TRUE(write_file(system + "/icons/hicolor/index.theme",
                           "[Icon Theme]\nDirectories=16x16/apps\n[16x16/apps]\nSize=16\nType=Fixed\n"));
    touch(system + "/icons/hicolor/16x16/apps", "last.png");
    // The user's own copy of a picture comes first.
    touch(home + "/.local/share/icons/Adwaita/48x48/places", "folder.png");
    // The "empty" folder is never made, so a listed data folder that does not exist has to be
    // passed over to reach the next one.
    const ThemeEnvironment environment(home, scratch / "empty" + ":" + system);

    struct Case {
        const char* name;
        int32_t size;
        std::string want;
    };
    // Size 20 is 4 away from 16 and 28 from 48, so it takes the 16 folder; size 40 is 24 and 8
    // away, so it takes 48, where the user's copy wins. At 16 the system's exact size beats the
    // user's copy, which exists only at 48. "drawn" has only an SVG, and "doubled" lies only in a
    // folder of scale 2.
    const Case cases[] = {
        {"folder", 16, adwaita + "/16x16/places/folder.png"},
        {"folder", 20, adwaita + "/16x16/places/folder.png"},
        {"folder", 40, home + "/.local/share/icons/Adwaita/48x48/places/folder.png"},
        {"middle", 24, adwaita + "/22x22/places/middle.png"},
        {"middle", 48, adwaita + "/22x22/places/middle.png"},
        {"inherited", 16, system + "/icons/Parent/32x32/apps/inherited.png"},
        {"last", 48, system + "/icons/hicolor/16x16/apps/last.png"},
        {"drawn", 16, "(0)"},
        {"doubled", 16, "(0)"},
        {"missing", 16, "(0)"},
        {"../Parent/32x32/apps/inherited", 32, "(0)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(found(c.name, c.size), c.want) << c.name << " at " << c.size;
    // Eight bytes cannot hold the path of a picture that does exist, and the answer is then the
    // same 0 as for a missing one.
    char short_path[8];
    EXPECT_EQ(plat_icon_theme_find("folder", 16, short_path, sizeof short_path), 0);
}

TEST(IconTheme, WithoutTheDesktopsThemeTheAnswerSaysSo)
{
    ScratchDir scratch;
    // hicolor alone is present, so the -1 below shows that the fallback theme does not stand in
    // for the desktop's own.
    make_path(scratch / "share/icons/hicolor");
    ASSERT_TRUE(write_file(scratch / "share/icons/hicolor/index.theme", "[Icon Theme]\nDirectories=\n"));
    const ThemeEnvironment environment(scratch / "home", scratch / "share");
    char path[256];
    EXPECT_EQ(plat_icon_theme_find("folder", 16, path, sizeof path), -1);
}
