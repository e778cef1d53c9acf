// Further name forms: files of a type, partial names, locations and
// version clean-up, relative tests and the open tracker.
#include "coretools/files/dka_component.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "tests/coretools/files/dka_test_support.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

std::u16string form_component(const dka* object, int32_t which)
{
    char16_t text[DKA_NAME_MAX];
    dka_get_component(object, which, text);
    return text;
}

} // namespace

TEST(DkaNameForms, FilesOfATypeGetTheTypesExtension)
{
    struct Case {
        const char16_t* name;
        int32_t type;
        const char16_t* file_name;
        const char16_t* ext;
        int32_t result_type;
    };
    // A name without an extension gets the type's own in capitals, while a fitting one keeps its
    // spelling. With -1 the type is taken from the extension. With -6 the same "box.prt" ends up
    // as type 872 instead of 2.
    const Case cases[] = {
        {u"/w/gear", 2, u"gear", u"PRT", 2},
        {u"/w/gear.prt", 2, u"gear", u"prt", 2},
        {u"/w/gear.prt", 10030, u"gear", u"prt", 10030}, // same extension, the asked type
        {u"/w/gear.asm", 2, u"gear", u"asm", 1},         // a known extension stays
        {u"/w/v1.5b", 2, u"v1.5b", u"PRT", 2},           // an unknown one gets the type's added
        {u"/w/box.prt", -1, u"box", u"prt", 2},
        {u"/w/box.prt", -6, u"box", u"prt", 872},
    };
    for (const Case& c : cases) {
        dka* object = dka_alloc_wfile_of_type(c.name, c.type);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(form_component(object, DKA_NAME), c.file_name);
        EXPECT_EQ(form_component(object, DKA_EXT), c.ext);
        EXPECT_EQ(dka_get_obj_type(object), c.result_type);
        dka_free_qor_file(&object);
    }
    EXPECT_EQ(dka_alloc_wfile_of_type(u"/w/box", -1), nullptr); // no extension to take the type from
    EXPECT_EQ(dka_alloc_wfile_of_type(nullptr, 2), nullptr);
    EXPECT_EQ(dka_alloc_wfile_of_type(u"/w/a", DKA_TYPE_INVALID), nullptr);
    // For the directory type no extension is added; the last part moves into the path, which then
    // ends in a slash.
    dka* directory = dka_alloc_wfile_of_type(u"/w/sub", DKA_TYPE_DIR);
    ASSERT_NE(directory, nullptr);
    EXPECT_EQ(dka_is_dir(directory), 1);
    EXPECT_EQ(form_component(directory, DKA_LOC3), u"/w/sub/");
    dka_free_qor_file(&directory);
}

TEST(DkaNameForms, PartialNamesLocationsAndVersions)
{
    dka* object = dka_new_file_from_path("c:/dir/Box.txt.7");
    ASSERT_NE(object, nullptr);
    char16_t out[DKA_NAME_MAX];
    // The flags choose the parts that are written, so the version 7 is missing here. With the
    // drive but no path, the next call joins "c:" directly to the name.
    ASSERT_EQ(dka_get_file_name(object, DKA_C_PATH | DKA_C_NAME | DKA_C_EXT, out), DKA_OK);
    EXPECT_EQ(std::u16string(out), u"/dir/Box.txt"); // without its drive the path is written plainly
    ASSERT_EQ(dka_get_file_name(object, DKA_C_DEVICE | DKA_C_NAME, out), DKA_OK);
    EXPECT_EQ(std::u16string(out), u"c:Box");
    ASSERT_EQ(dka_get_dir_name(object, out), DKA_OK);
    EXPECT_EQ(std::u16string(out), u"c:\\dir\\");

    // The whole location is replaced, not merged: the old drive "c" has to disappear although the
    // new text names none. Name, extension and version stay in the object.
    ASSERT_EQ(dka_put_location(object, u"/srv/x/", DKA_LOC_STD_FS, 1), DKA_OK);
    EXPECT_EQ(form_component(object, DKA_LOC2), u"");
    EXPECT_EQ(form_component(object, DKA_LOC3), u"/srv/x/");
    EXPECT_EQ(object->version, 7); // the file system keeps versions
    ASSERT_EQ(dka_put_version_str(object, u"A"), DKA_OK);
    EXPECT_EQ(dka_clean_up_version(object), 1); // but no string versions
    EXPECT_EQ(form_component(object, DKA_ITER), u"");
    // A null text together with DKA_LOC_NONE is a valid way to take the location away, after which
    // the name no longer counts as a full path.
    EXPECT_EQ(dka_put_location(object, nullptr, DKA_LOC_NONE, 0), DKA_OK);
    EXPECT_EQ(object->loc_type, DKA_LOC_NONE);
    EXPECT_EQ(dka_is_full_path(object), 0);

    dka* other = dka_new_from_path("/a/b/c.txt");
    ASSERT_NE(other, nullptr);
    // The first argument is the source and the second the target. The file names still differ
    // afterwards, which shows that the comparison below looks at the location alone.
    ASSERT_EQ(dka_copy_location(other, object), DKA_OK);
    EXPECT_EQ(object->loc_type, DKA_LOC_STD_FS);
    EXPECT_EQ(form_component(object, DKA_LOC3), u"/a/b/");
    EXPECT_EQ(dka_same_location(object, other), 1);
    dka_free_qor_file(&other);
    dka_free_qor_file(&object);

    EXPECT_EQ(dka_is_relative_wpath(u"sub/x.txt"), 1);
    EXPECT_EQ(dka_is_relative_wpath(u"/sub/x.txt"), 0);
    EXPECT_EQ(dka_is_relative_wpath(u"c:\\x.txt"), 0);
    EXPECT_EQ(dka_is_relative_wpath(u"c:x.txt"), 1); // drive-relative
}

TEST(DkaNameForms, OpenTrackerCountsOnlyWhileStarted)
{
    dka* object = dka_new_from_path("/w/tracked.txt");
    ASSERT_NE(object, nullptr);
    // The tracker is not running yet, so an open is not counted and the answer is 0. With a null
    // object the second argument starts (1) or stops (0) the tracker itself, and it answers 0 if
    // that changes nothing.
    EXPECT_EQ(_dka_open_tracker(object, 1), 0);
    EXPECT_EQ(_dka_open_tracker(nullptr, 0), 0);
    EXPECT_EQ(_dka_open_tracker(nullptr, 1), 1);
    EXPECT_EQ(_dka_open_tracker(nullptr, 1), 0);
    // The messages are checked in this run mode. Stopping happens inside the capture as well,
    // because the number of files still open is printed at that moment.
    set_run_mode(1);
    std::string text = dka_test_output([&] {
        EXPECT_EQ(_dka_open_tracker(object, 1), 1);
        EXPECT_EQ(_dka_open_tracker(object, 0), 1);
        EXPECT_EQ(_dka_open_tracker(nullptr, 0), 1);
    });
    set_run_mode(0);
    EXPECT_NE(text.find("(1) adding /w/tracked.txt"), std::string::npos) << text;
    EXPECT_NE(text.find("(1) removing /w/tracked.txt"), std::string::npos) << text;
    EXPECT_NE(text.find("stopping with 0 files open"), std::string::npos) << text;
    dka_free_qor_file(&object);
}

TEST(DkaNameForms, OpenTrackerCountsOpensAndClosesOfManyThreads)
{
    // Each thread opens its file many times and closes it as often but
    // once: one file per thread stays open however the threads interleave.
    constexpr int THREADS = 8;
    // Each thread makes 2000 opens and 1999 closes, so one remains per thread and 8 in all. An
    // update lost between two threads would change that number.
    constexpr int ROUNDS = 2000;
    ASSERT_TRUE(thrEnableThreading());
    ASSERT_EQ(_dka_open_tracker(nullptr, 1), 1);
    // The workers count failures together, so the counter is atomic, and only the main thread
    // turns it into an expectation.
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop goes on changing it. The other
    // variables are captured by reference and stay valid, since all the threads are joined before
    // the test ends.
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            dka* object = dka_new_from_path(("/w/tracked" + std::to_string(t) + ".txt").c_str());
            if (object == nullptr) {
                ++failed;
                return;
            }
            for (int round = 0; round < ROUNDS; ++round)
                if (_dka_open_tracker(object, 1) != 1)
                    ++failed;
            for (int round = 1; round < ROUNDS; ++round)
                if (_dka_open_tracker(object, 0) != 1)
                    ++failed;
            dka_free_qor_file(&object);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failed.load(), 0);
    // The mode is switched on only for the stop, so the thousands of opens and closes above run
    // without it.
    set_run_mode(1);
    const std::string text = dka_test_output([] { EXPECT_EQ(_dka_open_tracker(nullptr, 0), 1); });
    set_run_mode(0);
    EXPECT_NE(text.find("stopping with " + std::to_string(THREADS) + " files open"), std::string::npos) << text;
}

TEST(DkaNameForms, NarrowFormsConstructorsAndRelatedDirectories)
{
    char narrow[8];
    EXPECT_EQ(dka_wstrtos(u"abc", narrow, sizeof narrow), DKA_OK);
    EXPECT_STREQ(narrow, "abc");
    // Eight characters need nine bytes with the terminator, one more than the buffer has. The call
    // reports this instead of cutting the text short.
    EXPECT_EQ(dka_wstrtos(u"abcdefgh", narrow, sizeof narrow), DKA_NO_MEMORY);
    EXPECT_EQ(dka_wstrtos(nullptr, narrow, sizeof narrow), DKA_BAD_ARGUMENT);

    dka* marked = dka_new_from_wpath_marked(u"/w/m.txt");
    ASSERT_NE(marked, nullptr);
    EXPECT_EQ(dka_is_alloc_marked(marked), 1);
    char long_name[DKA_LONG_NAME_MAX];
    ASSERT_EQ(dka_get_full_name_str_long(marked, long_name), DKA_OK);
    EXPECT_STREQ(long_name, "/w/m.txt");
    dka_free_qor_file(&marked);
    EXPECT_EQ(dka_new_from_wpath_marked(u""), nullptr);

    struct ModeCase {
        const char* path;
        const char* mode;
        int32_t version_mode;
    };
    // The version mode is written by the call: 0 when the name carries its own version, 2 for
    // writing without one and 1 for reading without one. It starts at 4, which no row expects, so
    // a call that left it alone would fail.
    const ModeCase modes[] = {{"/w/a.txt.3", "r", 0}, {"/w/a.txt", "w", 2}, {"/w/a.txt", "r", 1}};
    for (const ModeCase& c : modes) {
        int32_t version_mode = 4;
        dka* object = dka_new_file_from_path_mode(c.path, c.mode, &version_mode);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(version_mode, c.version_mode) << c.path << " " << c.mode;
        dka_free_qor_file(&object);
    }

    char16_t canonical[DKA_NAME_MAX];
    ASSERT_EQ(dka_get_canonical_wname(u"/a/b/../c.txt", canonical), DKA_OK);
    EXPECT_EQ(std::u16string(canonical), u"/a/c.txt");

    dka* base = dka_new_dir_from_path("/data/");
    dka* deeper = dka_new_dir_from_path("/data/x/y/");
    dka* result = nullptr;
    ASSERT_EQ(dka_alloc_qor_file(&result), DKA_OK);
    // The tail is what remains of the deeper directory after the base is removed: "/data/x/y/"
    // without "/data/" gives the relative "x/y/". The other way round there is no such tail, and
    // the call fails.
    ASSERT_EQ(dka_rel_tail(base, deeper, result), DKA_OK);
    EXPECT_EQ(form_component(result, DKA_LOC3), u"x/y/");
    EXPECT_EQ(dka_is_dir(result), 1);
    EXPECT_EQ(dka_rel_tail(deeper, base, result), DKA_FAILED);
    ASSERT_EQ(dka_resolve_wtext_in_dir(base, u"in/f.txt", result), DKA_OK);
    EXPECT_EQ(form_component(result, DKA_LOC3), u"/data/in/");
    // The call before left the file "/data/in/f.txt" in the result, so it is refused as a base.
    EXPECT_EQ(dka_resolve_wtext_in_dir(result, u"g", result), DKA_BAD_ARGUMENT); // not a directory
    dka* relative = dka_new_file_from_path("sub/g.txt");
    ASSERT_EQ(dka_copy_and_resolve(base, relative, result), DKA_OK);
    EXPECT_EQ(form_component(result, DKA_LOC3), u"/data/sub/");
    EXPECT_EQ(form_component(result, DKA_NAME), u"g");
    dka_free_qor_file(&relative);
    dka_free_qor_file(&result);
    dka_free_qor_file(&deeper);
    dka_free_qor_file(&base);
}
