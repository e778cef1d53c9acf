/*
 * Checks version lookup, opening by version and removal against real files in a scratch folder. A
 * small fixture writes the files and makes objects for paths among them, and the tests compare
 * result codes with what is left on disk. The calls share the object's version field: resolving
 * rewrites it, while deleting a file puts it back. In the removal tests the refusals come before
 * the delete that succeeds, because that one uses up the files. The last test runs a second thread
 * against the walk and judges only what lies outside the tree.
 */
#include "coretools/files/dka_versions.h"

#include "coretools/services/ct_diag.h"
#include "coretools/files/dka_component.h"
#include "coretools/files/dka_io.h"
#include "coretools/files/dka_name.h"
#include "coretools/files/dka_remove.h"
#include "tests/coretools/files/dka_test_support.h"
#include "tests/coretools/files/working_directory.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "zarevud/rtlcore/xar.h"

namespace {

// Each file contains its own name, so a test that reads one back can tell which version was
// opened.
struct Files {
    ScratchDir dir;
    explicit Files(const std::vector<std::string>& names)
    {
        for (const std::string& name : names)
            write_file(dir / name, name);
    }
    // The file need not exist: the tests also ask for objects whose path has nothing on disk. The
    // caller frees the result.
    dka* object(const std::string& name) const
    {
        dka* made = dka_new_file_from_path((dir / name).c_str());
        if (made != nullptr)
            dka_set_keep_case(made, 1);
        return made;
    }
    bool exists(const std::string& name) const { return access((dir / name).c_str(), F_OK) == 0; }
};

// The versions are sorted because the tests compare whole lists and should not depend on the order
// found. A failure becomes {-99}, so it cannot pass for an empty list.
std::vector<int32_t> versions_of(dka* object)
{
    int32_t* array = nullptr;
    const int32_t count = dka_get_versions(object, &array);
    std::vector<int32_t> out;
    if (count < 0)
        return {-99};
    // The values are copied out before the array is released.
    out.assign(array, array + count);
    xar_free(&array);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(DkaVersions, HighestNextAndAll)
{
    // In the first row "a.prtx" and "b.prt.7" belong to other names, and "a.prt.03" adds no second
    // 3, so 0, 1 and 3 remain, with 4 next. In the second row the unnumbered file counts as
    // version 0, yet the next version is 2, not 1. With no file at all the next is 1.
    const struct {
        std::vector<std::string> files;
        int32_t highest_result;
        int32_t highest;
        int32_t next;
        std::vector<int32_t> all;
    } cases[] = {
        {{"a.prt", "a.prt.1", "a.prt.3", "a.prtx", "b.prt.7", "a.prt.03"}, DKA_OK, 3, 4, {0, 1, 3}},
        {{"a.prt"}, DKA_OK, 0, 2, {0}},
        {{"b.prt"}, DKA_NOT_FOUND, -1, 1, {}},
    };
    for (const auto& c : cases) {
        Files files(c.files);
        dka* object = files.object("a.prt");
        int32_t version = -1;
        // Mode 1 asks for the highest existing version and mode 2 for the next free one. Mode 3 is
        // refused.
        EXPECT_EQ(dka_get_file_version(object, 1, &version), c.highest_result);
        // When nothing is found only the result code is compared; the -1 in the third row is just
        // a filler.
        if (c.highest_result == DKA_OK) {
            EXPECT_EQ(version, c.highest);
        }
        ASSERT_EQ(dka_get_file_version(object, 2, &version), DKA_OK);
        EXPECT_EQ(version, c.next);
        EXPECT_EQ(dka_get_file_version(object, 5, &version), DKA_OK) << "5 reads as 2";
        EXPECT_EQ(version, c.next);
        EXPECT_EQ(versions_of(object), c.all);
        EXPECT_EQ(dka_get_file_version(object, 3, &version), DKA_BAD_ARGUMENT);
        dka_free_qor_file(&object);
    }
}

TEST(DkaVersions, ResolvingVersions)
{
    Files files({"a.prt.1", "a.prt.2", "a.prt.5", "b.prt"});
    dka* object = files.object("a.prt");
    // Negative versions count back from the highest. With 1, 2 and 5 on disk, -1 gives 2, -2 gives
    // 1, and -3 runs out and is left as it was. Zero means the highest, here 5, and a positive
    // version must exist, so 4 is not found.
    const struct {
        int16_t version;
        int32_t result;
        int16_t resolved;
    } cases[] = {{-1, DKA_OK, 2}, {-2, DKA_OK, 1}, {-3, DKA_NOT_FOUND, -3}, {0, DKA_OK, 5},
                 {2, DKA_OK, 2},  {4, DKA_NOT_FOUND, 4}};
    for (const auto& c : cases) {
        // The field is both the question and the answer, so it is set afresh for every case.
        object->version = c.version;
        EXPECT_EQ(dka_resolve_version(object), c.result) << c.version;
        EXPECT_EQ(object->version, c.resolved) << c.version;
    }
    // Version 1 falls back to the unnumbered file, and stays 1 without it.
    dka* b = files.object("b.prt");
    b->version = 1;
    EXPECT_EQ(dka_resolve_version(b), DKA_OK);
    EXPECT_EQ(b->version, 0);
    dka* c = files.object("c.prt");
    c->version = 1;
    EXPECT_EQ(dka_resolve_version(c), DKA_NOT_FOUND);
    EXPECT_EQ(c->version, 1);
    // This call returns the version itself, whereas dka_set_next_version returns a status and
    // leaves the number, 5 + 1, in the object.
    EXPECT_EQ(dka_set_highest_version(object), 5);
    EXPECT_EQ(dka_set_next_version(object), DKA_OK);
    EXPECT_EQ(object->version, 6);
    EXPECT_EQ(dka_set_version_if_missing(object), DKA_INVALID) << "no string versions on the file system";
    for (dka* o : {object, b, c})
        dka_free_qor_file(&o);
}

TEST(DkaVersions, OpeningTheHighestAndNextVersion)
{
    Files files({"a.prt", "a.prt.1", "a.prt.3"});
    dka* object = files.object("a.prt");
    ASSERT_EQ(dka_fopen_str(object, DKA_VERSION_HIGHEST, "r"), DKA_OK);
    char text[32] = {};
    int32_t got = 0;
    // Reading one byte less than the buffer holds keeps the last zero in place, so the text is
    // always terminated.
    dka_read_file(object, sizeof text - 1, &got, text);
    EXPECT_STREQ(text, "a.prt.3");
    dka_close(object);
    // The highest file is 3, so opening the next version for writing creates "a.prt.4".
    ASSERT_EQ(dka_fopen_str(object, DKA_VERSION_NEXT, "w"), DKA_OK);
    dka_close(object);
    EXPECT_TRUE(files.exists("a.prt.4"));
    dka_free_qor_file(&object);
}

TEST(DkaRemove, FilesByVersion)
{
    Files files({"a.prt", "a.prt.1", "a.prt.3", "keep.prt"});
    dka* object = files.object("a.prt");
    EXPECT_EQ(dka_delete_file(object, DKA_DELETE_HIGHEST), DKA_OK);
    EXPECT_FALSE(files.exists("a.prt.3"));
    EXPECT_TRUE(files.exists("a.prt.1"));
    EXPECT_EQ(object->version, 0) << "the object's version is restored";
    // All versions includes the unnumbered file but stops at the object's own name, so "keep.prt"
    // survives.
    EXPECT_EQ(dka_delete_file(object, DKA_DELETE_ALL_VERSIONS), DKA_OK);
    EXPECT_FALSE(files.exists("a.prt"));
    EXPECT_FALSE(files.exists("a.prt.1"));
    EXPECT_TRUE(files.exists("keep.prt"));
    EXPECT_EQ(dka_delete_file(object, 2), DKA_BAD_ARGUMENT);
    dka* keep = files.object("keep.prt");
    // An open object blocks its own deletion, and the same call succeeds once it is closed.
    ASSERT_EQ(dka_fopen_str(keep, 0, "r"), DKA_OK);
    EXPECT_EQ(dka_delete_file(keep, DKA_DELETE_NAMED), DKA_IN_USE);
    dka_close(keep);
    EXPECT_EQ(dka_delete_file(keep, DKA_DELETE_NAMED), DKA_OK);
    // An object made for a folder is refused here; folders go through dka_delete_dir.
    dka* folder = dka_new_dir_from_path(files.dir.path().c_str());
    EXPECT_EQ(dka_delete_file(folder, DKA_DELETE_NAMED), DKA_INVALID);
    for (dka* o : {object, keep, folder})
        dka_free_qor_file(&o);
}

TEST(DkaRemove, RefusalsOfTheWorkingDirectoryAndRoots)
{
    ScratchDir dir;
    char real[PATH_MAX];
    // The scratch path may lead through links. The resolved form is the one the system reports as
    // the working directory.
    ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
    char before[PATH_MAX];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    WorkingDirectory back;
    ASSERT_TRUE(back.enter(real));
    dka* here = dka_new_dir_from_path(real);
    dka* root = dka_new_dir_from_path("/");
    std::string errors = dka_test_errors([&] {
        // Both switches are on, so the refusal cannot come from missing permission to descend or
        // to force.
        EXPECT_EQ(dka_delete_dir(here, 1, 1), DKA_IN_USE);
        EXPECT_EQ(dka_delete_dir(root, 1, 1), DKA_IN_USE);
    });
    EXPECT_NE(errors.find("refusing to delete the working directory"), std::string::npos) << errors;
    EXPECT_NE(errors.find("refusing to delete root dir"), std::string::npos) << errors;
    EXPECT_EQ(access(real, F_OK), 0);
    // The working directory belongs to the whole process, so the test steps back out of the
    // scratch folder before it ends.
    ASSERT_EQ(chdir(before), 0);
    for (dka* o : {here, root})
        dka_free_qor_file(&o);
}

// The second argument of dka_delete_dir allows deleting a folder with its contents, and the third
// allows read-only entries. The three calls go from strictest to most permissive, since the last
// one removes the tree.
TEST(DkaRemove, TreesWithReadOnlyEntriesAndLinks)
{
    ScratchDir dir;
    const std::string tree = dir / "tree";
    ASSERT_EQ(mkdir(tree.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((tree + "/sub").c_str(), 0700), 0);
    ASSERT_TRUE(write_file(tree + "/sub/locked.txt", "x"));
    ASSERT_EQ(chmod((tree + "/sub/locked.txt").c_str(), 0444), 0);
    // Links out of the tree: to a file and to a folder whose entries must survive.
    ASSERT_TRUE(write_file(dir / "outside.txt", "precious"));
    ASSERT_EQ(chmod((dir / "outside.txt").c_str(), 0444), 0);
    ASSERT_EQ(mkdir((dir / "outdir").c_str(), 0700), 0);
    ASSERT_TRUE(write_file(dir / "outdir/inner.txt", "precious"));
    ASSERT_EQ(symlink((dir / "outside.txt").c_str(), (tree + "/to_file").c_str()), 0);
    ASSERT_EQ(symlink((dir / "outdir").c_str(), (tree + "/sub/to_dir").c_str()), 0);

    dka* folder = dka_new_dir_from_path(tree.c_str());
    ASSERT_NE(folder, nullptr);
    dka_set_keep_case(folder, 1); // the scratch folder's name has capitals
    EXPECT_EQ(dka_delete_dir(folder, 0, 0), DKA_FAILED) << "not empty";
    EXPECT_EQ(dka_delete_dir(folder, 1, 0), DKA_NOT_PERMITTED) << "a read-only file without force";
    EXPECT_EQ(access((tree + "/sub/locked.txt").c_str(), F_OK), 0) << "the check removes nothing";
    EXPECT_EQ(dka_delete_dir(folder, 1, 1), DKA_OK);
    EXPECT_NE(access(tree.c_str(), F_OK), 0);
    // stat follows links, but this path is the target itself, so the mode read is the one the walk
    // might have changed.
    struct stat status {};
    ASSERT_EQ(stat((dir / "outside.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0444u) << "a link's target is never chmodded";
    EXPECT_EQ(access((dir / "outdir/inner.txt").c_str(), F_OK), 0) << "a link is never entered";
    dka_free_qor_file(&folder);

    ASSERT_EQ(mkdir((dir / "full").c_str(), 0700), 0);
    ASSERT_TRUE(write_file(dir / "full/x", "x"));
    // Widening character by character is right only for a path in plain ASCII.
    std::u16string wide(dir.path().begin(), dir.path().end());
    std::string errors =
        dka_test_errors([&] { EXPECT_EQ(SysRemoveDirAsyncSafe((wide + u"/full").c_str()), 0); });
    EXPECT_NE(errors.find("is not empty"), std::string::npos) << errors;
    ASSERT_EQ(chmod((dir / "full/x").c_str(), 0444), 0);
    // The read-only mode does not stop this call. It has to come before the next one, because the
    // folder can only be removed once it is empty.
    EXPECT_EQ(SysRemoveFileAsyncSafe((wide + u"/full/x").c_str()), 1);
    EXPECT_NE(SysRemoveDirAsyncSafe((wide + u"/full").c_str()), 0);
    EXPECT_EQ(SysRemoveFileAsyncSafe(u""), 0);
}

// Entries swapped for links between the walk's look at them and its next
// step must not make the walk change anything outside the tree: a file,
// a folder and a set-id candidate outside keep their modes whatever the
// swaps hit.
TEST(DkaRemove, EntriesSwappedForLinksDuringTheWalk)
{
    ScratchDir dir;
    const std::string tree = dir / "tree";
    const std::string outside_file = dir / "outside.txt";
    const std::string outside_dir = dir / "outdir";
    const std::string outside_program = dir / "program";
    ASSERT_TRUE(write_file(outside_file, "precious"));
    ASSERT_EQ(chmod(outside_file.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(outside_dir.c_str(), 0700), 0);
    ASSERT_TRUE(write_file(outside_dir + "/inner.txt", "precious"));
    ASSERT_TRUE(write_file(outside_program, "#!/bin/sh\n"));
    ASSERT_EQ(chmod(outside_program.c_str(), 0755), 0);
    // Each pair: an entry the walk would make writable and a link out of
    // the tree that another thread keeps swapping with it.
    const struct {
        const char* entry;
        const char* link;
        mode_t entry_mode;
        bool folder;
        std::string target;
    } pairs[] = {
        {"ro.txt", "to_file", 0444, false, outside_file},
        {"rodir", "to_dir", 0555, true, outside_dir},
        {"setid", "to_program", 04555, false, outside_program},
    };
    // Whether a swap lands at a bad moment is a matter of timing, hence the many rounds. The first
    // failure ends them, so its state is not covered up by later ones.
    for (int round = 0; round < 300 && !HasFailure(); ++round) {
        // An earlier round may have left part of the tree. FTW_DEPTH visits a folder after its
        // contents, so it is empty when removed, and FTW_PHYS removes links without following
        // them.
        nftw(tree.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); },
             16, FTW_DEPTH | FTW_PHYS);
        ASSERT_EQ(mkdir(tree.c_str(), 0700), 0);
        for (const auto& pair : pairs) {
            const std::string entry = tree + "/" + pair.entry;
            if (pair.folder)
                ASSERT_EQ(mkdir(entry.c_str(), 0700), 0);
            else
                ASSERT_TRUE(write_file(entry, "x"));
            // The mode is set in a separate step because creation modes are cut by the umask,
            // while chmod applies the bits as given.
            ASSERT_EQ(chmod(entry.c_str(), pair.entry_mode), 0);
            ASSERT_EQ(symlink(pair.target.c_str(), (tree + "/" + pair.link).c_str()), 0);
        }
        dka* folder = dka_new_dir_from_path(tree.c_str());
        ASSERT_NE(folder, nullptr);
        dka_set_keep_case(folder, 1);
        // The swaps run only while the walk does: the test's own set-up and
        // clean-up go by name and must not meet them.
        std::atomic<bool> stop{false};
        // RENAME_EXCHANGE swaps the two names in one step, so neither is missing in between.
        // Failures are ignored, since names disappear as the walk deletes them.
        std::thread swapper([&] {
            while (!stop.load(std::memory_order_relaxed))
                for (const auto& pair : pairs)
                    (void)renameat2(AT_FDCWD, (tree + "/" + pair.entry).c_str(), AT_FDCWD,
                                    (tree + "/" + pair.link).c_str(), RENAME_EXCHANGE);
        });
        (void)dka_delete_dir(folder, 1, 1); // may fail when a swap lands mid-walk
        // The flag must be set before the join, which would otherwise wait forever. The join comes
        // before the checks, so that no swap is still running when the modes are read.
        stop = true;
        swapper.join();
        dka_free_qor_file(&folder);
        const struct {
            const std::string& path;
            mode_t mode;
        } kept[] = {{outside_file, 0600}, {outside_dir, 0700}, {outside_program, 0755}};
        for (const auto& outside : kept) {
            struct stat status {};
            ASSERT_EQ(stat(outside.path.c_str(), &status), 0) << outside.path;
            // The mask 07777 takes in the set-id and sticky bits too, so a program that gained one
            // would show up, not just a change in the ordinary permissions.
            EXPECT_EQ(status.st_mode & 07777, outside.mode) << outside.path << " in round " << round;
        }
        EXPECT_EQ(read_file(outside_dir + "/inner.txt"), "precious");
    }
    nftw(tree.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }, 16,
         FTW_DEPTH | FTW_PHYS);
}
