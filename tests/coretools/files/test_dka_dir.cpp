/*
 * Checks how a directory object lists its entries and how a cache keeps finished listings for
 * later opens. The tests make real folders in a scratch directory, set their modification times by
 * hand, and then either open and read through the object or call the folder method directly on a
 * stream of their own. A folder's age decides whether its listing may be kept, so whatever changes
 * a folder has to come before the call that ages it. The cache, its mode, the cache-all switch,
 * the clock hook and the event handlers outlive a single call, so the tests put back what they
 * change. The last part covers filtered, sorted scans and the pattern lists behind them.
 */
#include "coretools/files/dka_dir.h"

#include "coretools/services/ct_console.h"
#include "coretools/files/dka_component.h"
#include "coretools/files/dka_events.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "coretools/files/dkafs.h"
#include "coretools/files/internal/dkafs_dir.h"
#include "platform/plat_time.h"
#include "tests/coretools/files/dka_test_support.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace {

// Sets a path's modification time to now + seconds.
void age(const std::string& path, int seconds)
{
    // utimensat takes the access time first and the modification time second; both get the same
    // shifted value.
    struct timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec += seconds;
    times[1] = times[0];
    // A fatal assertion in a helper leaves the helper alone, so the calling test goes on after a
    // failure here.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::u16string location_of(dka* directory)
{
    // Zeroed, so the result is an empty string if the call writes nothing.
    char16_t text[DKA_NAME_MAX] = {};
    dka_get_location_string(directory, text, nullptr);
    return text;
}

// Gives a name in the form the expectations use: a directory's plain name, or a file's name,
// extension and version put together, such as a.prt.3.
std::string name_of(dka* entry)
{
    char16_t text[DKA_NAME_MAX] = {};
    if (dka_is_dir(entry))
        dka_get_name(entry, text);
    else
        dka_get_full_name_low(entry, text, 0, DKA_C_NAME | DKA_C_EXT | DKA_C_VERSION);
    // Each UTF-16 unit is cut down to one char, which is enough for the ASCII names used here but
    // would mangle others.
    return std::string(text, text + std::char_traits<char16_t>::length(text));
}

// A set forgets order and folds duplicates, so tests that care about either compare the count or a
// vector of names instead.
std::set<std::string> names(dka** entries, int32_t count)
{
    std::set<std::string> out;
    for (int32_t i = 0; i < count; ++i)
        out.insert(name_of(entries[i]));
    return out;
}

// A folder with a few files whose listing the cache may keep.
struct Folder {
    // The destructor body runs before the members are destroyed, so the directory object is
    // disposed of before the scratch folder goes.
    ScratchDir dir;
    dka* object = nullptr;
    explicit Folder(const std::vector<std::string>& files)
    {
        for (const std::string& file : files)
            write_file(dir / file, "x");
        // Has to follow the writes, since creating a file sets the folder's modification time to
        // now. Sixty seconds is well past the age at which the folder method answers DKA_OK: one
        // second is too fresh, three are enough.
        age(dir.path(), -60);
        object = dka_new_dir_from_path(dir.path().c_str());
    }
    ~Folder() { dka_dispose(&object); }
};

// The method's own answer on a fresh stream slot.
int open_result(dka* folder, const char16_t* pattern)
{
    // Starts zeroed, so a null file afterwards means the open left nothing to close.
    dka_stream stream{};
    const int result = dkafs_dir_open(folder, &stream, nullptr, const_cast<char16_t*>(pattern), nullptr, 0);
    // Tested on the stream and not on the result, because callers also expect results other than
    // DKA_OK.
    if (stream.file != nullptr)
        dkafs_dir_close(folder, &stream);
    return result;
}

} // namespace

TEST(DkaDirListing, EntriesNamesAndHiddenMarks)
{
    Folder folder({"b.txt", ".hidden", "a.txt"});
    ASSERT_EQ(mkdir((folder.dir / "sub").c_str(), 0700), 0);
    // The mkdir above made the folder look freshly changed, so the constructor's ageing has to be
    // repeated.
    age(folder.dir.path(), -60);
    ASSERT_EQ(dka_open_dir(folder.object), DKA_OK);
    dka* entry = nullptr;
    // One entry object serves the whole loop; each successful read fills it anew, so its values
    // must be used before the next read.
    ASSERT_EQ(dka_alloc_qor_file(&entry), DKA_OK);
    std::set<std::string> seen;
    int hidden = 0;
    int dirs = 0;
    while (dka_read_dir_entry(folder.object, entry) == DKA_OK) {
        seen.insert(name_of(entry));
        hidden += (entry->flags & DKA_F_HIDDEN) ? 1 : 0;
        if (dka_is_dir(entry)) {
            ++dirs;
            // A directory entry's location includes its own name and ends in a slash, while a
            // file's location is that of the folder holding it.
            EXPECT_EQ(location_of(entry), location_of(folder.object) + u"sub/");
        } else {
            EXPECT_EQ(location_of(entry), location_of(folder.object));
        }
    }
    // The exact set also shows that the entries "." and ".." are not reported.
    EXPECT_EQ(seen, (std::set<std::string>{".hidden", "a.txt", "b.txt", "sub"}));
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(dirs, 1);
    // Reading past the end keeps answering DKA_EOF until the listing is restarted, which needs no
    // new open.
    EXPECT_EQ(dka_read_dir_entry(folder.object, entry), DKA_EOF);
    EXPECT_EQ(dka_restart_dir(folder.object), DKA_OK);
    EXPECT_EQ(dka_read_dir_entry(folder.object, entry), DKA_OK);
    EXPECT_EQ(dka_close(folder.object), DKA_OK);
    EXPECT_EQ(dka_read_dir_entry(folder.object, entry), DKA_NOT_OPEN);
    EXPECT_EQ(dka_read_dir_entry(entry, entry), DKA_INVALID) << "a file is no folder";
    dka_free_qor_file(&entry);
}

TEST(DkaDirListing, OpenResultsByFolderAge)
{
    ScratchDir dir;
    dka* missing = dka_new_dir_from_path((dir / "missing").c_str());
    const int missing_result = open_result(missing, nullptr);
    // Either answer is accepted for a folder that does not exist, so code built on this method
    // can't take DKA_OK as proof that the folder is there.
    EXPECT_TRUE(missing_result == DKA_OK || missing_result == DKA_NO_WATCH) << missing_result;
    dka_free_qor_file(&missing);

    dka* folder = dka_new_dir_from_path(dir.path().c_str());
    // Offsets from now in seconds. A folder changed one second ago might change again without its
    // time moving visibly, so it gets DKA_NO_WATCH; three seconds ago is old enough, and a time an
    // hour ahead is accepted too.
    const struct {
        int seconds;
        int want;
    } cases[] = {{-1, DKA_NO_WATCH}, {-3, DKA_OK}, {+3600, DKA_OK}};
    for (const auto& c : cases) {
        age(dir.path(), c.seconds);
        EXPECT_EQ(open_result(folder, nullptr), c.want) << c.seconds;
    }
    // The folder still carries the time one hour ahead that gave DKA_OK without a pattern, so the
    // pattern alone causes the refusal.
    EXPECT_EQ(open_result(folder, u"a"), DKA_NO_WATCH) << "a pattern is never watched";
    // The setter returns the former value, which is put back below so that later tests start from
    // the same state.
    const int32_t previous = dka_dir_cache_set_cache_all(1);
    EXPECT_EQ(open_result(folder, u"a"), 22) << "cache-all drops the pattern";
    dka_dir_cache_set_cache_all(previous);
    dka_free_qor_file(&folder);
}

// Opens the folder method directly, then asks whether the listing is still good before and after a
// file is added: 0 means still valid, 1 means stale.
TEST(DkaDirListing, ANewFileMakesTheListingStaleInBothModes)
{
    for (int mode : {2, 1}) {
        // Set before the open, so that the stream is opened, checked and closed under one mode.
        const int32_t previous = dkafs_dir_cache_set_mode(mode);
        Folder folder({"a.txt"});
        dka_stream stream{};
        ASSERT_EQ(dkafs_dir_open(folder.object, &stream, nullptr, nullptr, nullptr, 0), DKA_OK) << mode;
        const std::u16string location = location_of(folder.object);
        // Points into location, which therefore has to stay unchanged until the last check.
        auto* path = const_cast<char16_t*>(location.c_str());
        EXPECT_EQ(dkafs_dir_cache_invalid_method(folder.object, &stream, path), 0) << mode;
        ASSERT_TRUE(write_file(folder.dir / "new.txt", "x"));
        // The constructor left the folder at 60 seconds ago, so 30 seconds ago is sure to differ
        // from the time seen at the open. Mode 1 gets no such help and has to notice the write by
        // itself.
        if (mode == 2)
            age(folder.dir.path(), -30); // a change within the clock's resolution still moves the time
        EXPECT_EQ(dkafs_dir_cache_invalid_method(folder.object, &stream, path), 1) << mode;
        dkafs_dir_close(folder.object, &stream);
        dkafs_dir_cache_set_mode(previous);
    }
}

// Follows one listing through its whole life: kept at the first open, lent to one reader at a
// time, handed back at close, filtered for a subset open, and dropped once the folder has changed.
TEST(DkaDirCache, ASecondOpenBorrowsAndCloseHandsBack)
{
    Folder folder({"a.txt", "b.txt"});
    ASSERT_EQ(dka_open_dir(folder.object), DKA_OK);
    EXPECT_TRUE(folder.object->flags & DKA_F_BORROWED_LISTING) << "the cache keeps the first listing";
    const std::u16string location = location_of(folder.object);
    EXPECT_EQ(dka_dir_cache_state(location.c_str()), DKA_DIR_CACHED);

    // While the first reader holds it, a second one goes the hard way.
    dka* second = dka_clone(folder.object);
    set_run_mode(1); // information notes print outside the normal run mode
    std::string out = dka_test_output([&] { EXPECT_EQ(dka_open_dir(second), DKA_OK); });
    set_run_mode(0);
    EXPECT_NE(out.find("two people reading the same dir, second one the hard way"), std::string::npos) << out;
    // The second reader still gets a listing, but one read for itself, so closing it leaves the
    // first reader's untouched.
    EXPECT_FALSE(second->flags & DKA_F_BORROWED_LISTING);
    EXPECT_EQ(dka_close(second), DKA_OK);

    // Closing the first reader gives the listing back; without this the next open would again go
    // the hard way.
    EXPECT_EQ(dka_close(folder.object), DKA_OK);
    ASSERT_EQ(dka_open_dir(second), DKA_OK);
    EXPECT_TRUE(second->flags & DKA_F_BORROWED_LISTING) << "borrowed from the cache";
    dka* entry = nullptr;
    ASSERT_EQ(dka_alloc_qor_file(&entry), DKA_OK);
    int count = 0;
    while (dka_read_dir_entry(second, entry) == DKA_OK)
        ++count;
    EXPECT_EQ(count, 2);
    EXPECT_EQ(dka_close(second), DKA_OK);
    // Reopened with a pattern, the kept listing gives the names beginning with it, case ignored.
    ASSERT_EQ(dka_open_dir_subset(second, u"A", nullptr, DKA_LIST_FILES), DKA_OK);
    // A vector, so that an entry delivered twice would show.
    std::vector<std::string> seen;
    while (dka_read_dir_entry(second, entry) == DKA_OK)
        seen.push_back(name_of(entry));
    EXPECT_EQ(seen, std::vector<std::string>{"a.txt"});
    EXPECT_EQ(dka_close(second), DKA_OK);

    // A change in the folder drops the kept listing at the next open.
    ASSERT_TRUE(write_file(folder.dir / "c.txt", "x"));
    // Moves the time from 60 to 30 seconds ago: different from the one the listing was kept under,
    // yet old enough for the new listing to be kept.
    age(folder.dir.path(), -30);
    ASSERT_EQ(dka_open_dir(second), DKA_OK);
    count = 0;
    while (dka_read_dir_entry(second, entry) == DKA_OK)
        ++count;
    // The two files from the start plus c.txt; a count of 2 would mean that the old listing was
    // served.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(dka_close(second), DKA_OK);
    dka_free_qor_file(&entry);
    dka_free_qor_file(&second);
}

TEST(DkaDirCache, TheSlotBeyondTheLimitRecyclesTheOldestUnlent)
{
    ScratchDir dir;
    std::vector<dka*> folders;
    // The bound is inclusive, which makes one folder more than there are slots.
    for (int i = 0; i <= DKA_DIR_CACHE_SLOTS; ++i) {
        const std::string path = dir / ("d" + std::to_string(i));
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        age(path, -60);
        folders.push_back(dka_new_dir_from_path(path.c_str()));
    }
    // The first folder stays open (lent); the others are closed after listing.
    ASSERT_EQ(dka_open_dir(folders[0]), DKA_OK);
    for (int i = 1; i < DKA_DIR_CACHE_SLOTS; ++i) {
        ASSERT_EQ(dka_open_dir(folders[i]), DKA_OK);
        ASSERT_EQ(dka_close(folders[i]), DKA_OK);
    }
    // The cache has to be full at this point, otherwise the next open would find a free slot and
    // recycle nothing.
    for (int i = 0; i < DKA_DIR_CACHE_SLOTS; ++i)
        ASSERT_EQ(dka_dir_cache_state(location_of(folders[i]).c_str()), DKA_DIR_CACHED) << i;
    ASSERT_EQ(dka_open_dir(folders[DKA_DIR_CACHE_SLOTS]), DKA_OK);
    EXPECT_EQ(dka_dir_cache_state(location_of(folders[DKA_DIR_CACHE_SLOTS]).c_str()), DKA_DIR_CACHED);
    EXPECT_EQ(dka_dir_cache_state(location_of(folders[0]).c_str()), DKA_DIR_CACHED) << "lent: never recycled";
    int evicted = 0;
    // Starts at 1, since folder 0 is lent and was checked above. A state of -1 means that the
    // cache holds no entry for the location.
    for (int i = 1; i < DKA_DIR_CACHE_SLOTS; ++i)
        evicted += dka_dir_cache_state(location_of(folders[i]).c_str()) == -1 ? 1 : 0;
    // Shows that a single slot was given up, not which one; the order of recycling is tested
    // separately with a frozen clock.
    EXPECT_EQ(evicted, 1);
    for (dka*& folder : folders)
        dka_dispose(&folder);
}

namespace {

// At namespace scope because the hook is a lambda without captures, as a plain function pointer
// requires.
PlatFileTime s_frozen_time; // what the cache's clock reads while it stands still

} // namespace

// A full cache whose every slot was used within one second (the clock the
// cache reads stands still): the listings placed after it recycle the
// slots in the order they were used, never the listing placed just before.
TEST(DkaDirCache, WithinOneSecondTheSlotsAreRecycledInTheOrderOfTheirUse)
{
    ScratchDir dir;
    std::vector<dka*> folders;
    // Two folders more than there are slots, so that two recyclings follow one another and the
    // second could wrongly hit the first one's slot.
    for (int i = 0; i < DKA_DIR_CACHE_SLOTS + 2; ++i) {
        const std::string path = dir / ("d" + std::to_string(i));
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        age(path, -60);
        folders.push_back(dka_new_dir_from_path(path.c_str()));
    }
    // Read before the hook goes in, as the hook hands out this very value.
    plat_get_system_time_as_file_time(&s_frozen_time);
    btk_call_record hooks{};
    btk_call_record_set<BTK_CALL_GetSystemTimeAsFileTime>(&hooks, [](PlatFileTime* time) { *time = s_frozen_time; });
    btk_calls_install_hooks(&hooks);
    // The checks in this loop are non-fatal on purpose: a fatal one would leave the test with the
    // hook still installed and pointing at a local record.
    for (dka* folder : folders) {
        EXPECT_EQ(dka_open_dir(folder), DKA_OK);
        EXPECT_EQ(dka_close(folder), DKA_OK);
    }
    btk_calls_remove_hooks();
    // With slots numbered from 0, folders 0 to DKA_DIR_CACHE_SLOTS - 1 fill the cache; the next
    // folder takes the place of folder 0 and this last one that of folder 1.
    const int last = DKA_DIR_CACHE_SLOTS + 1;
    EXPECT_EQ(dka_dir_cache_state(location_of(folders[last]).c_str()), DKA_DIR_CACHED);
    EXPECT_EQ(dka_dir_cache_state(location_of(folders[last - 1]).c_str()), DKA_DIR_CACHED)
        << "the listing placed before the last one stays";
    EXPECT_EQ(dka_dir_cache_state(location_of(folders[0]).c_str()), -1) << "the first used goes first";
    EXPECT_EQ(dka_dir_cache_state(location_of(folders[1]).c_str()), -1);
    for (dka*& folder : folders)
        dka_dispose(&folder);
}

TEST(DkaDirCache, ValuesNukesAndCacheAll)
{
    Folder folder({"a.txt"});
    const std::u16string location = location_of(folder.object);
    // A value belongs to a cache entry, so setting one without an entry reports 0 and stores
    // nothing.
    EXPECT_EQ(dka_dir_cache_set_value(location.c_str(), 5), 0) << "not cached yet";
    ASSERT_EQ(dka_open_dir(folder.object), DKA_OK);
    ASSERT_EQ(dka_close(folder.object), DKA_OK);
    // A fresh entry reads as -1, the same answer the state query gives for a missing entry.
    EXPECT_EQ(dka_dir_cache_get_value(location.c_str()), -1);
    EXPECT_EQ(dka_dir_cache_set_value(location.c_str(), 5), 1);
    EXPECT_EQ(dka_dir_cache_get_value(location.c_str()), 5);

    // Static, so that the lambda can write to it without a capture.
    static int32_t s_seen[2];
    DkaCacheAllEventFn* notice = [](int32_t now, int32_t previous, void*) -> int32_t {
        s_seen[0] = now;
        s_seen[1] = previous;
        return 0;
    };
    dka_ctdka_add(DKA_EVENT_CACHE_ALL, reinterpret_cast<void*>(notice), nullptr);
    // Returns the former setting; the event handler is told the new value first and the former one
    // second.
    EXPECT_EQ(dka_dir_cache_set_cache_all(1), 0);
    EXPECT_EQ(s_seen[0], 1);
    EXPECT_EQ(s_seen[1], 0);
    EXPECT_EQ(dka_dir_cache_is_cache_all(), 1);
    // Turning cache-all on keeps the entry but marks it to be checked again.
    EXPECT_EQ(dka_dir_cache_state(location.c_str()), DKA_DIR_REVALIDATE);
    EXPECT_EQ(dka_dir_cache_set_cache_all(0), 1);
    // Removed by the same function and data pointer it was added with, so that later tests don't
    // call it.
    dka_ctdka_remove(DKA_EVENT_CACHE_ALL, reinterpret_cast<void*>(notice), nullptr);

    // A file written into the folder drops its entry.
    dka* file = dka_new_from_path((folder.dir / "a.txt").c_str());
    // Takes the file, not the folder; the entry that goes is the one of the folder the file lies
    // in.
    dka_dir_cache_invalidate(file, 0);
    EXPECT_EQ(dka_dir_cache_state(location.c_str()), -1);
    dka_free_qor_file(&file);
}

TEST(DkaDirCache, AnOpenEventCanRefuseOrRedirect)
{
    Folder folder({"a.txt"});
    Folder other({"x.txt", "y.txt"});
    // Static for the same reason as above: the handler has no captures. The answer is changed
    // between opens to switch it from refusing to redirecting.
    static dka* s_alternate;
    static int32_t s_answer;
    s_alternate = dka_clone(other.object);
    DkaDirOpenEventFn* before = [](dka* directory, int32_t, dka** alternate, void*) -> int32_t {
        if (s_answer != 0)
            return s_answer;
        // Opening the alternate raises the event again, so without this check it would be offered
        // itself as its own alternate.
        if (directory != s_alternate) // the alternate itself opens as usual
            *alternate = s_alternate;
        return 0;
    };
    dka_ctdka_add(DKA_EVENT_BEFORE_DIR_OPEN, reinterpret_cast<void*>(before), nullptr);
    s_answer = DKA_NOT_PERMITTED;
    // The handler's non-zero answer becomes the result of the open.
    EXPECT_EQ(dka_open_dir(folder.object), DKA_NOT_PERMITTED);
    s_answer = 0;
    ASSERT_EQ(dka_open_dir(folder.object), DKA_OK);
    EXPECT_TRUE(folder.object->flags & DKA_F_SUBSTITUTE);
    dka* entry = nullptr;
    ASSERT_EQ(dka_alloc_qor_file(&entry), DKA_OK);
    std::set<std::string> seen;
    while (dka_read_dir_entry(folder.object, entry) == DKA_OK)
        seen.insert(name_of(entry));
    // The names come from the other folder although the reads go through the first object.
    EXPECT_EQ(seen, (std::set<std::string>{"x.txt", "y.txt"}));
    // Taken out before the close, because the close frees the object that the handler would still
    // hand out.
    dka_ctdka_remove(DKA_EVENT_BEFORE_DIR_OPEN, reinterpret_cast<void*>(before), nullptr);
    EXPECT_EQ(dka_close(folder.object), DKA_OK); // closes and frees the alternate it listed through
    dka_free_qor_file(&entry);
}

TEST(DkaScandir, FiltersSortsAndKeepsTheHighestVersion)
{
    Folder folder({"a1.txt", "b2.prt", "c3.txt", "a.prt", "a.prt.1", "a.prt.3", "zz.dat"});
    ASSERT_EQ(mkdir((folder.dir / "adir").c_str(), 0700), 0);
    age(folder.dir.path(), -60);
    int32_t count = 0;
    dka** entries = nullptr;
    // A comma separates patterns, and matching one is enough: a1.txt fits the first and b2.prt the
    // second, while a.prt has the wrong extension for a*.txt.
    ASSERT_EQ(dka_scandir_filtered(folder.object, DKA_LIST_FILES, u"a*.txt,b*", &count, &entries, 0), DKA_OK);
    EXPECT_EQ(names(entries, count), (std::set<std::string>{"a1.txt", "b2.prt"}));
    ASSERT_EQ(dka_scandir_filtered(folder.object, DKA_LIST_FILES | DKA_LIST_DIRS, u"*", &count, &entries, 0), DKA_OK);
    // Seven files and one directory.
    EXPECT_EQ(count, 8);

    // Sorted: files by name and version, directories last.
    ASSERT_EQ(dka_scandir_filtered(folder.object, DKA_LIST_FILES | DKA_LIST_DIRS | DKA_LIST_SORTED, u"", &count,
                                   &entries, 0),
              DKA_OK);
    std::vector<std::string> order;
    for (int32_t i = 0; i < count; ++i)
        order.push_back(name_of(entries[i]));
    // Names are compared before versions, so the three files named a come before a1.txt, with the
    // unnumbered one ahead of versions 1 and 3. Sorted by name alone, adir would not be last.
    EXPECT_EQ(order, (std::vector<std::string>{"a.prt", "a.prt.1", "a.prt.3", "a1.txt", "b2.prt", "c3.txt", "zz.dat",
                                               "adir"}));
    // Kind 1 keeps the highest version of each name.
    ASSERT_EQ(dka_scandir_filtered(folder.object, DKA_LIST_FILES | DKA_LIST_SORTED | DKA_LIST_CALLER_OWNS, u"*.prt",
                                   &count, &entries, 1),
              DKA_OK);
    order.clear();
    for (int32_t i = 0; i < count; ++i)
        order.push_back(name_of(entries[i]));
    // Versions 0, 1 and 3 of a.prt shrink to 3; b2.prt has no numbered version and stays as it is.
    EXPECT_EQ(order, (std::vector<std::string>{"a.prt.3", "b2.prt"}));
    // This scan asked for DKA_LIST_CALLER_OWNS, so the array is the test's to free; the scans
    // before it did not.
    dka_free_array(&entries);

    std::u16string long_list(DKA_DIR_FILTER_LIST_MAX, u'a');
    EXPECT_EQ(dka_scandir_filtered(folder.object, DKA_LIST_FILES, long_list.c_str(), &count, &entries, 0),
              DKA_NO_MEMORY);
    EXPECT_EQ(dka_scandir(folder.object, DKA_LIST_FILES, nullptr, nullptr, nullptr, &entries), DKA_BAD_ARGUMENT);
}

TEST(DkaScandir, FilterPatternsAndTypeFlags)
{
    DkaDirFilter* filter = nullptr;
    // Four pieces between the commas, of which the empty one is skipped, leaving three patterns. A
    // star after a known extension is cut off, so a*.prt* becomes a*.prt.
    ASSERT_EQ(dka_build_dir_filter(u"a*.prt*,,x*,*.zzq*", 0, 0, &filter), DKA_OK);
    ASSERT_EQ(filter->pattern_count, 3);
    EXPECT_EQ(std::u16string(filter->patterns[0]), u"a*.prt");
    EXPECT_EQ(filter->names_type[0], 1);
    EXPECT_EQ(std::u16string(filter->patterns[1]), u"x*") << "no '.': the star stays";
    EXPECT_EQ(filter->names_type[1], 0);
    EXPECT_EQ(filter->names_type[2], 0) << "not a known type";
    dka_free_dir_filter(&filter);
    // Three ways to ask for everything; they leave no patterns at all, not one that matches
    // everything.
    for (const char16_t* everything : {u"", u"*", u"Select Dir"}) {
        ASSERT_EQ(dka_build_dir_filter(everything, 0, 0, &filter), DKA_OK);
        EXPECT_EQ(filter->pattern_count, 0);
        dka_free_dir_filter(&filter);
    }
    // The longest list that fits: one unit short of the limit. The unit added below reaches the
    // limit and is refused.
    std::u16string list(DKA_DIR_FILTER_LIST_MAX - 1, u'b');
    ASSERT_EQ(dka_build_dir_filter(list.c_str(), 0, 0, &filter), DKA_OK);
    dka_free_dir_filter(&filter);
    list += u'b';
    EXPECT_EQ(dka_build_dir_filter(list.c_str(), 0, 0, &filter), DKA_NO_MEMORY);
}

TEST(DkaDirCache, WritingThroughTheConsoleRedirectionDropsTheFolder)
{
    Folder folder({"a.txt"});
    // Set before the location is read and the folder opened, so that the cached entry and the
    // string asked for below are made under the same setting.
    dka_set_keep_case(folder.object, 1);
    const std::u16string location = location_of(folder.object);
    ASSERT_EQ(dka_open_dir(folder.object), DKA_OK);
    ASSERT_EQ(dka_close(folder.object), DKA_OK);
    ASSERT_EQ(dka_dir_cache_state(location.c_str()), DKA_DIR_CACHED);
    FILE* read = console_redirect_open((folder.dir / "a.txt").c_str(), "r");
    ASSERT_NE(read, nullptr);
    std::fclose(read);
    EXPECT_EQ(dka_dir_cache_state(location.c_str()), DKA_DIR_CACHED) << "reading changes nothing";
    FILE* written = console_redirect_open((folder.dir / "b.txt").c_str(), "w");
    ASSERT_NE(written, nullptr);
    std::fclose(written);
    // The folder was not opened again in between, so it is the write open itself that dropped the
    // entry, not a later check of the folder's time.
    EXPECT_EQ(dka_dir_cache_state(location.c_str()), -1);
}
