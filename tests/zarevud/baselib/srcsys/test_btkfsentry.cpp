/*
 * Checks path entries first as plain text, split into parent, name and extension, and then against
 * real files in scratch directories. Entries are asked about, created, listed and copied, and many
 * results are confirmed with host calls such as stat and opendir instead of through the same
 * class. After a failed call, GetError on the entry that was called tells the reason.
 */
#include "zarevud/baselib/srcsys/btkfsentry.h"

#include "platform/plat_env.h"
#include "tests/support/saved_env.h"
#include "tests/support/scratch_dir.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The names in a host directory, sorted.
std::vector<std::string> names_in(const std::string& path)
{
    std::vector<std::string> names;
    DIR* listing = opendir(path.c_str());
    // A directory that cannot be opened gives an empty list, just like one with no entries.
    if (listing == nullptr)
        return names;
    while (const dirent* entry = readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    closedir(listing);
    std::sort(names.begin(), names.end());
    return names;
}

// stat follows symbolic links, so a link to a directory counts as a directory. A path that cannot
// be examined counts as none.
bool is_directory(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

TEST(BtkFSEntry, NamesParentsAndExtensions)
{
    struct Case {
        const char* text;
        const char* parent;
        const char* name;
        const char* extension;
        const char* stripped;
    };
    // A root is its own parent and has no name, so walking up from C:\a stops at C:\. The
    // extension is looked for in the name alone and starts after its last dot: C:\a.b\c has none,
    // while b.tar.gz gives gz and strips to b.tar.
    const Case cases[] = {
        {"C:\\", "C:\\", "", "", "C:\\"},
        {"C:\\a", "C:\\", "a", "", "C:\\a"},
        {"\\a", "\\", "a", "", "\\a"},
        {"a", "", "a", "", "a"},
        {"C:\\a.b\\c", "C:\\a.b", "c", "", "C:\\a.b\\c"},
        {"C:\\a\\b.tar.gz", "C:\\a", "b.tar.gz", "gz", "C:\\a\\b.tar"},
        {"", "", "", "", ""},
        {"D:", "", "", "", "D:"},
    };
    for (const Case& c : cases) {
        btkFSEntry entry(c.text);
        EXPECT_STREQ(entry.GetParent().Text(), c.parent) << c.text;
        EXPECT_STREQ(entry.GetName().Text(), c.name) << c.text;
        EXPECT_STREQ(entry.GetExtension().Text(), c.extension) << c.text;
        EXPECT_STREQ(entry.StripExtension().Text(), c.stripped) << c.text;
    }
    struct Kind {
        const char* text;
        bool empty_or_drive;
        bool absolute;
    };
    const Kind kinds[] = {{"", true, false}, {"D:", true, false}, {"D:\\", false, true}, {"/x", false, true},
                          {"x\\y", false, false}};
    for (const Kind& k : kinds) {
        btkFSEntry entry(k.text);
        EXPECT_EQ(entry.IsEmptyOrDrive(), k.empty_or_drive) << k.text;
        EXPECT_EQ(entry.IsAbsolute(), k.absolute) << k.text;
    }
    // Join puts a separator between the two parts, while Append adds the text exactly as given.
    btkFSEntry joined(btkFSEntry("C:\\a"), "b", btkFSJoin::Join);
    EXPECT_STREQ(joined.Text(), "C:\\a\\b");
    btkFSEntry appended(btkFSEntry("C:\\a"), ".log", btkFSJoin::Append);
    EXPECT_STREQ(appended.Text(), "C:\\a.log");
}

TEST(BtkFSEntry, KindsAndDirectories)
{
    ScratchDir dir;
    ASSERT_TRUE(write_file(dir / "file.txt", "x"));
    btkFSEntry root(dir.path().c_str());
    btkFSEntry file(root, "file.txt", btkFSJoin::Join);
    btkFSEntry missing(root, "missing", btkFSJoin::Join);
    EXPECT_TRUE(root.IsDirectory());
    EXPECT_FALSE(root.IsFile());
    EXPECT_TRUE(file.IsFile());
    EXPECT_FALSE(file.IsDirectory());
    EXPECT_FALSE(missing.Exists());
    EXPECT_TRUE(file.IsReadable());

    // Making a directory that already exists counts as a failure, and BTK_FS_EXISTS lets a caller
    // tell it from a real one.
    EXPECT_FALSE(root.MakeDirectory(false));
    EXPECT_EQ(root.GetError(), BTK_FS_EXISTS);
    // With true, missing parents are made on the way, here x and then x\y before z. With false, as
    // for none\child below, a missing parent is an error.
    btkFSEntry deep(root, "x\\y\\z", btkFSJoin::Join);
    ASSERT_TRUE(deep.MakeDirectory(true));
    EXPECT_TRUE(is_directory(dir / "x/y/z"));
    // x exists by now, so x/.. names the scratch directory itself. The entry must reach it
    // although its text ends in a dot component.
    btkFSEntry up((dir.path() + "/x/..").c_str());
    EXPECT_TRUE(up.IsDirectory());
    btkFSEntry orphan(root, "none\\child", btkFSJoin::Join);
    EXPECT_FALSE(orphan.MakeDirectory(false));
    EXPECT_EQ(orphan.GetError(), BTK_FS_NOT_FOUND);

    btkFSEntry below(root, "missing\\deeper", btkFSJoin::Join);
    // Both missing and deeper are absent, so the search climbs two levels and stops at the scratch
    // directory.
    EXPECT_STREQ(below.GetExistingAncestor().Text(), root.Text());
}

TEST(BtkFSEntry, WriteAccessProbeLeavesNothing)
{
    ScratchDir dir;
    ASSERT_TRUE(write_file(dir / "ro.txt", "x"));
    ASSERT_TRUE(write_file(dir / "rw.txt", "x"));
    btkFSEntry root(dir.path().c_str());
    btkFSEntry read_only(root, "ro.txt", btkFSJoin::Join);
    btkFSEntry writable(root, "rw.txt", btkFSJoin::Join);
    ASSERT_TRUE(read_only.SetReadOnly(true));
    // The read-only attribute answers before any probe, so the answer holds
    // for a user whom permission bits do not stop.
    EXPECT_FALSE(read_only.Access(BTK_FS_ACCESS_WRITE));
    EXPECT_TRUE(writable.Access(BTK_FS_ACCESS_WRITE));
    EXPECT_TRUE(root.IsWritable());
    // Whatever the probe of the directory created must be gone again, leaving the two files
    // written above.
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"ro.txt", "rw.txt"}));
    // Clearing the attribute must bring write access back, so the entry cannot go on using its
    // earlier answer.
    ASSERT_TRUE(read_only.SetReadOnly(false));
    EXPECT_TRUE(read_only.IsWritable());

    btkFSEntry missing(root, "missing", btkFSJoin::Join);
    // Write access to a missing path is refused even though its directory is writable.
    EXPECT_FALSE(missing.Access(BTK_FS_ACCESS_WRITE));
    const struct {
        const char* name;
        bool executable;
    } programs[] = {{"run.exe", true}, {"RUN.Bat", true}, {"x.com", true}, {"x.sh", false}, {"noext", false}};
    // These files are all written in the same way, so only the name can change the answer. RUN.Bat
    // shows that the case of the extension does not matter.
    for (const auto& p : programs) {
        ASSERT_TRUE(write_file(dir / p.name, ""));
        btkFSEntry entry(root, p.name, btkFSJoin::Join);
        EXPECT_EQ(entry.Access(BTK_FS_ACCESS_EXECUTE), p.executable) << p.name;
    }
}

TEST(BtkFSEntry, ListingsAndInfo)
{
    ScratchDir dir;
    ASSERT_TRUE(write_file(dir / "a.log", "12345"));
    ASSERT_TRUE(write_file(dir / "b.txt", ""));
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0700), 0);
    btkFSEntry root(dir.path().c_str());
    // A null pattern takes in files and directories alike but leaves out the . and .. entries,
    // hence 3.
    btkFSList all(root, nullptr);
    ASSERT_EQ(all.Count(), 3);
    std::vector<std::string> names;
    for (int32_t i = 0; i < all.Count(); ++i)
        names.emplace_back(all.At(i)->GetName().Text());
    // Directory listings come in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.log", "b.txt", "sub"}));
    btkFSList logs(root, "*.log");
    ASSERT_EQ(logs.Count(), 1);
    // A listed entry starts out unloaded. Its kind, size and time are compared with the host's
    // only after Refresh has succeeded.
    btkFSEntryInfo* log = logs.At(0);
    EXPECT_FALSE(log->IsLoaded());
    ASSERT_TRUE(log->Refresh());
    EXPECT_TRUE(log->IsFile());
    EXPECT_EQ(log->Size(), 5);
    struct stat st;
    ASSERT_EQ(stat((dir / "a.log").c_str(), &st), 0);
    EXPECT_EQ(log->ModificationTime(), st.st_mtime);
    EXPECT_EQ(btkFileModificationTime(log->Text()), st.st_mtime);
    btkFSEntry empty;
    // An empty entry lists nothing; it does not stand for the current directory.
    btkFSList none(empty, nullptr);
    EXPECT_EQ(none.Count(), 0);
    btkFSEntryInfo gone((dir / "gone").c_str());
    // A failed Refresh must leave the entry unloaded, so IsLoaded can be relied on afterwards.
    EXPECT_FALSE(gone.Refresh());
    EXPECT_FALSE(gone.IsLoaded());
}

TEST(BtkFSEntry, CopyingTrees)
{
    ScratchDir dir;
    ASSERT_EQ(mkdir((dir / "src").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir / "src/inner").c_str(), 0700), 0);
    ASSERT_TRUE(write_file(dir / "src/one", "1"));
    ASSERT_TRUE(write_file(dir / "src/inner/two", "22"));
    // A link back to the source must not be followed.
    ASSERT_EQ(symlink((dir / "src").c_str(), (dir / "src/inner/loop").c_str()), 0);
    btkFSEntry root(dir.path().c_str());
    btkFSEntry source(root, "src", btkFSJoin::Join);
    // Neither dst nor deep exists yet, so CopyTo has to make both levels before it copies.
    btkFSEntry target(root, "dst\\deep", btkFSJoin::Join);
    ASSERT_TRUE(source.CopyTo(target));
    EXPECT_EQ(read_file(dir / "dst/deep/one"), "1");
    EXPECT_EQ(read_file(dir / "dst/deep/inner/two"), "22");
    // This rules out a copied loop directory and also a link that still leads to src, because
    // is_directory follows links.
    EXPECT_FALSE(is_directory(dir / "dst/deep/inner/loop"));

    // A copy into the tree's own sub-directory ends.
    btkFSEntry inside(source, "inner\\copy", btkFSJoin::Join);
    // The target lies inside the source, so a walk that kept finding its own output would never
    // finish. The copy must succeed and still hold no second inner\copy.
    EXPECT_TRUE(source.CopyTo(inside));
    EXPECT_EQ(read_file(dir / "src/inner/copy/one"), "1");
    EXPECT_FALSE(is_directory(dir / "src/inner/copy/inner/copy"));

    // A file into an existing directory takes its name there.
    btkFSEntry one(source, "one", btkFSJoin::Join);
    ASSERT_TRUE(one.CopyTo(root));
    EXPECT_EQ(read_file(dir / "one"), "1");
    btkFSEntry missing(root, "missing", btkFSJoin::Join);
    EXPECT_FALSE(missing.CopyTo(target));
    // The error is read from the source, the entry whose method was called, and not from the
    // target.
    EXPECT_EQ(missing.GetError(), BTK_FS_NOT_FOUND);
}

TEST(BtkFSEntry, WellKnownPlaces)
{
    const SavedEnv saved{"TEMP"}; // the folder goes with the test
    ScratchDir dir;
    ASSERT_TRUE(plat_env_set("TEMP", dir.path().c_str()));
    btkFSEntry temp;
    ASSERT_TRUE(temp.SetToTempDirectory());
    // The expected path goes through btkFSEntry as well, so both sides carry the same form of
    // text.
    EXPECT_STREQ(temp.Text(), btkFSEntry(dir.path().c_str()).Text());
    btkFSEntry name;
    // The name lies in the folder that TEMP gives and starts with the prefix. Nothing keeps it
    // reserved, because its file no longer exists when the call returns.
    ASSERT_TRUE(name.SetToTempFile("fb"));
    EXPECT_EQ(name.GetParent().GetName(), temp.GetName());
    EXPECT_TRUE(name.GetName().StartsWith("fb"));
    EXPECT_FALSE(name.Exists()) << "the file made for the name is removed";
    EXPECT_TRUE(names_in(dir.path()).empty());

    btkFSEntry current;
    ASSERT_TRUE(current.SetToCurrentDirectory());
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_STREQ(current.Text(), btkFSEntry(cwd).Text());

    // HOMEDRIVE is taken away so that HOME decides the answer. HOME points at the scratch
    // directory, which is why the result must equal temp.
    ASSERT_TRUE(plat_env_unset("HOMEDRIVE"));
    ASSERT_TRUE(plat_env_set("HOME", dir.path().c_str()));
    btkFSEntry home;
    ASSERT_TRUE(home.SetToHome());
    EXPECT_STREQ(home.Text(), temp.Text());
}
