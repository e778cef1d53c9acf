/*
 * Runs file searches along comma-separated lists of directory keywords, and checks how part files
 * are told apart by their leading bytes. A search test builds a scratch tree, binds keywords to
 * its folders and then takes a search_info through setup, search and end, in that order; find()
 * wraps this sequence for a single name. Switches such as the filter or all_targets are set on the
 * search_info between setup and search. The file-kind tests register a before-open callback, so an
 * answer taken from the cache shows up as a count of zero opens.
 */
#include "coretools/files/dka_io.h"
#include "coretools/files/dka_name.h"
#include "coretools/paths/qor_filekind.h"
#include "coretools/paths/qor_search.h"
#include "coretools/paths/qor_search_paths.h"
#include "tests/support/wide_test_text.h"
#include "tests/coretools/files/working_directory.h"
#include "tests/support/scratch_dir.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Reset to 0 just before the search being measured, as it is shared by the whole process.
int s_filtered = 0;
// Returning 0 rejects the candidate, so no match is recorded and the search has no first hit to
// stop at. The count then tells how often a file was offered.
int32_t count_and_reject(const char16_t*, int64_t)
{
    ++s_filtered;
    return 0;
}

// A plain int, so count_opens may be registered only while a single thread opens files. The
// threaded test registers it after its joins for that reason.
int s_opens = 0;
// Returning 0 lets the open go ahead: the signature tests read their files with this callback in
// place.
int32_t count_opens(dka*, const char*, dka**, void*)
{
    ++s_opens;
    return 0;
}

// Folders are made in the order given, so a parent must stand before its child, as "db" before
// "db/below". A failed ASSERT_EQ leaves only this helper, not the test that called it.
void make_dirs(const ScratchDir& scratch, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        ASSERT_EQ(mkdir((scratch / name).c_str(), 0700), 0) << name;
}

// The first match of a one-target search along the list.
std::string find(const char16_t* name, int32_t type, const char* keywords, search_info** kept = nullptr)
{
    search_info* search = nullptr;
    const char16_t* names[] = {name};
    // Setup returns the number of targets it accepted. The marker text keeps a refused name apart
    // from the empty string, which means a search that ran and found nothing; kept is not written
    // in this case.
    if (qor_search_setup(&search, names, 1, type) != 1)
        return "<refused>";
    qor_perform_search_low(keywords, search);
    char16_t result[DKA_NAME_MAX];
    // The buffer is uninitialised, so it is converted only when the call reports a result.
    const std::string found = qor_search_result_to_buff(search, 0, result, 0) ? narrow(result) : "";
    // With kept given, the search passes to the caller, who must end it with search_op_end.
    if (kept != nullptr)
        *kept = search;
    else
        search_op_end(&search);
    return found;
}

} // namespace

TEST(SearchOperations, NamesAreFoundAlongTheListAndInTheirOwnFolder)
{
    ScratchDir scratch;
    make_dirs(scratch, {"a", "b"});
    ASSERT_TRUE(write_file(scratch / "b/part.prt", "x"));
    // Only version 3 exists on disk, yet the name other.prt without a version has to lead to it.
    ASSERT_TRUE(write_file(scratch / "a/other.prt.3", "x"));
    qor_search_component_set(u"SO_A", wide(scratch / "a").c_str());
    qor_search_component_set(u"SO_B", wide(scratch / "b").c_str());

    EXPECT_EQ(find(u"part.prt", 2, "SO_A,SO_B"), scratch / "b/part.prt");
    // The extension comes from the type.
    EXPECT_EQ(find(u"part", 2, "SO_A,SO_B"), scratch / "b/part.prt");
    EXPECT_EQ(find(u"other.prt", 2, "SO_B,SO_A"), scratch / "a/other.prt.3");
    EXPECT_EQ(find(u"missing.prt", 2, "SO_A,SO_B"), "");

    // A name with a folder is sought there alone: without a version only
    // when it exists, with one as it stands.
    EXPECT_EQ(find(wide(scratch / "b/part.prt").c_str(), 2, "SO_A"), scratch / "b/part.prt");
    // Folder b, which SO_B names, does hold part.prt. The empty result shows that the list is not
    // used as a fallback for a name that has a folder.
    EXPECT_EQ(find(wide(scratch / "a/part.prt").c_str(), 2, "SO_B"), "");
    EXPECT_EQ(find(wide(scratch / "a/part.prt.7").c_str(), 2, "SO_B"), scratch / "a/part.prt.7");
}

TEST(SearchOperations, PatternsListTheFolder)
{
    ScratchDir scratch;
    make_dirs(scratch, {"d"});
    ASSERT_TRUE(write_file(scratch / "d/alpha.txt", "x"));
    ASSERT_TRUE(write_file(scratch / "d/beta.txt", "x"));
    ASSERT_TRUE(write_file(scratch / "d/gamma.res", "x"));
    qor_search_component_set(u"SO_D", wide(scratch / "d").c_str());
    search_info* search = nullptr;
    const char16_t* names[] = {u"*.txt"};
    ASSERT_EQ(qor_search_setup(&search, names, 1, -1), 1);
    // Must be cleared before the search runs, so that both .txt files are gathered instead of the
    // first alone.
    search->stop_at_first = 0;
    qor_perform_search_low("SO_D", search);
    // An ASSERT, because the next line reads matches[0] and matches[1].
    ASSERT_EQ(search->targets[0]->match_count, 2);
    std::string both = narrow(search->targets[0]->matches[0]) + ";" + narrow(search->targets[0]->matches[1]);
    // The order of a folder's entries is not fixed, so either order passes. The operator / binds
    // tighter than +, so each path is joined before the ";" is added.
    EXPECT_TRUE(both == scratch / "d/alpha.txt" + ";" + scratch / "d/beta.txt" ||
                both == scratch / "d/beta.txt" + ";" + scratch / "d/alpha.txt")
        << both;
    search_op_end(&search);
    EXPECT_EQ(search, nullptr);
}

// x.prt can be reached by three keywords: twice in the plain folder and once in db/below. SO_DB
// stands before SO_BELOW in the list, so the folder below it is already covered when its turn
// comes, and SO_NOT_SET is skipped. Of the three chances one call of the filter remains.
TEST(SearchOperations, AFolderIsSearchedOncePerCall)
{
    ScratchDir scratch;
    make_dirs(scratch, {"db", "db/below", "plain"});
    ASSERT_TRUE(write_file(scratch / "plain/x.prt", "x"));
    ASSERT_TRUE(write_file(scratch / "db/below/x.prt", "x"));
    qor_search_component_set(u"SO_PLAIN", wide(scratch / "plain").c_str());
    qor_search_component_set(u"SO_PLAIN_TOO", wide(scratch / "plain").c_str());
    qor_search_cmplx_component_set(u"SO_DB", wide(scratch / "db/").c_str(), QOR_SEARCH_DB, nullptr);
    qor_search_component_set(u"SO_BELOW", wide(scratch / "db/below").c_str());

    search_info* search = nullptr;
    const char16_t* names[] = {u"x.prt"};
    ASSERT_EQ(qor_search_setup(&search, names, 1, 2), 1);
    search->filter = count_and_reject;
    s_filtered = 0;
    qor_perform_search_low("SO_PLAIN,SO_PLAIN_TOO,SO_DB,SO_BELOW,SO_NOT_SET", search);
    EXPECT_EQ(s_filtered, 1); // the plain folder once; nothing below the database folder
    EXPECT_EQ(search->found_count, 0);
    search_op_end(&search);
}

TEST(SearchOperations, CataloguesNameTheFilesOfDatabaseFolders)
{
    ScratchDir scratch;
    make_dirs(scratch, {"lib.v2"});
    // Line 1, then records of width 200 from byte 65, ordered by type and name.
    std::string catalogue = "CATALOG 3 200";
    // Padding the first line to 64 characters plus its newline puts the first record at byte 65,
    // whatever the length of the heading.
    catalogue += std::string(64 - catalogue.size(), ' ') + "\n";
    // The newline makes each record 201 bytes long, so they start at bytes 65, 266 and 467. The
    // text must not exceed 200 characters, or the unsigned subtraction wraps.
    auto record = [](const std::string& text) { return text + std::string(200 - text.size(), ' ') + "\n"; };
    catalogue += record("1 bolt bolt_file.asm") + record("2 nut nut_file.prt") + record("2 washer w.prt");
    // The catalogue is named after its folder with the dot turned into an underscore: lib.v2 holds
    // lib_v2.ctg.
    ASSERT_TRUE(write_file(scratch / "lib.v2/lib_v2.ctg", catalogue));
    qor_search_cmplx_component_set(u"SO_LIB", wide(scratch / "lib.v2/").c_str(), QOR_SEARCH_DB, nullptr);
    // None of the named files is created on disk, so these paths can come only from the
    // catalogue's records.
    EXPECT_EQ(find(u"nut", 2, "SO_LIB"), scratch / "lib.v2/nut_file.prt");
    EXPECT_EQ(find(u"washer", 2, "SO_LIB"), scratch / "lib.v2/w.prt");
    EXPECT_EQ(find(u"bolt", 1, "SO_LIB"), scratch / "lib.v2/bolt_file.asm");
    // The type is part of the key: bolt is recorded under type 1 and is not found under type 2.
    EXPECT_EQ(find(u"bolt", 2, "SO_LIB"), "");

    // A count far beyond the records held: the records past the file's end,
    // and past any position a file can have, read as unreadable.
    make_dirs(scratch, {"big.v1"});
    std::string overstated = catalogue;
    // The new heading is exactly 22 characters long, so it overwrites padding only and the first
    // record stays at byte 65. With 201 bytes a record, the last one claimed would start beyond
    // byte 431 billion, far more than 32 bits can hold.
    overstated.replace(0, 22, "CATALOG 2147483647 200");
    ASSERT_TRUE(write_file(scratch / "big.v1/big_v1.ctg", overstated));
    qor_search_cmplx_component_set(u"SO_BIG", wide(scratch / "big.v1/").c_str(), QOR_SEARCH_DB, nullptr);
    EXPECT_EQ(find(u"nut", 2, "SO_BIG"), scratch / "big.v1/nut_file.prt");
    EXPECT_EQ(find(u"bolt", 1, "SO_BIG"), scratch / "big.v1/bolt_file.asm");
}

TEST(SearchOperations, AllTargetsGoOnUntilEveryTargetIsFound)
{
    ScratchDir scratch;
    make_dirs(scratch, {"one", "two"});
    ASSERT_TRUE(write_file(scratch / "one/a.prt", "x"));
    ASSERT_TRUE(write_file(scratch / "two/b.prt", "x"));
    qor_search_component_set(u"SO_ONE", wide(scratch / "one").c_str());
    qor_search_component_set(u"SO_TWO", wide(scratch / "two").c_str());
    const char16_t* names[] = {u"a.prt", u"b.prt"};

    search_info* first_only = nullptr;
    ASSERT_EQ(qor_search_setup(&first_only, names, 2, 2), 2);
    // a.prt is found in the first folder and ends the search, so b.prt in the second is not
    // counted. The return value is the number of targets found.
    EXPECT_EQ(qor_perform_search_low("SO_ONE,SO_TWO", first_only), 1);
    search_op_end(&first_only);

    search_info* every = nullptr;
    ASSERT_EQ(qor_search_setup(&every, names, 2, 2), 2);
    every->all_targets = 1;
    EXPECT_EQ(qor_perform_search_low("SO_ONE,SO_TWO", every), 2);
    // Everything found: a further search returns at once.
    EXPECT_EQ(qor_perform_search_low("SO_ONE", every), 2);
    search_op_end(&every);
}

TEST(SearchOperations, ObjectSearchesRetryAFormatAsASketch)
{
    ScratchDir scratch;
    // Declared after scratch and therefore destroyed before it.
    WorkingDirectory here;
    ASSERT_TRUE(here.enter(scratch.path()));
    qor_search_cmplx_component_set(u"CURRENT_DIR", u"", QOR_SEARCH_CURRENT, nullptr);
    ASSERT_TRUE(write_file(scratch / "plate.sec", "x"));
    ASSERT_TRUE(write_file(scratch / "frame.frm", "x"));
    char16_t result[DKA_NAME_MAX];
    ASSERT_EQ(qor_search_object(33, u"frame", result, nullptr), 1);
    EXPECT_EQ(narrow(result), scratch / "frame.frm");
    // There is no plate.frm, so type 33 finds nothing under its own extension and the retry brings
    // up plate.sec.
    ASSERT_EQ(qor_search_object(33, u"plate", result, nullptr), 1);
    EXPECT_EQ(narrow(result), scratch / "plate.sec");
    EXPECT_EQ(qor_search_object(33, u"nothing", result, nullptr), 0);

    char16_t first[DKA_NAME_MAX];
    char16_t second[DKA_NAME_MAX];
    char16_t* results[] = {first, second};
    const char16_t* names[] = {u"frame.frm", u"plate.sec"};
    // Types, names and results are matched by index: 33 goes with frame.frm and 11 with plate.sec.
    const int32_t types[] = {33, 11};
    EXPECT_EQ(qor_search_objects(2, types, names, results, nullptr), 2);
    EXPECT_EQ(narrow(second), scratch / "plate.sec");

    EXPECT_EQ(qor_search_find_file(u"frame", u".frm", "CURRENT_DIR", result), 1);
    EXPECT_EQ(narrow(result), scratch / "frame.frm");
    EXPECT_EQ(qor_search_find_file(u"frame", u".prt", "CURRENT_DIR", result), 0);
}

TEST(SearchOperations, TooLongPartNamesAreAcceptedOnlyAsForeignParts)
{
    ScratchDir scratch;
    make_dirs(scratch, {"p"});
    const std::string plain(40, 'n');
    const std::string foreign(40, 'f');
    ASSERT_TRUE(write_file(scratch / ("p/" + plain + ".prt"), "plain text"));
    ASSERT_TRUE(write_file(scratch / ("p/" + foreign + ".prt"), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)));
    qor_search_component_set(u"SO_P", wide(scratch / "p").c_str());
    // With type 0 the kind is taken from the .prt in the name itself. Both names have 40 letters,
    // so only the content of the two files can make the results differ.
    EXPECT_EQ(find(wide(plain + ".prt").c_str(), 0, "SO_P"), "");
    EXPECT_EQ(find(wide(foreign + ".prt").c_str(), 0, "SO_P"), scratch / ("p/" + foreign + ".prt"));
    // Asked as a part it is refused outright.
    EXPECT_EQ(find(wide(foreign + ".prt").c_str(), 2, "SO_P"), "");
}

TEST(FileKind, SignaturesDecideOncePerPath)
{
    ScratchDir scratch;
    ASSERT_TRUE(write_file(scratch / "foreign.prt", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 rest", 13)));
    ASSERT_TRUE(write_file(scratch / "own.prt", "#Orvo part\n"));
    ASSERT_TRUE(write_file(scratch / "asm.asm", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)));
    ASSERT_GE(dka_add_before_open(count_opens, nullptr), 0);

    // The opens field is the count expected in the first round, covering both questions asked
    // about the file.
    struct Case {
        std::string name;
        int32_t foreign;
        int32_t type;
        int32_t opens;
    };
    // asm.asm carries the same leading bytes as foreign.prt but is not opened at all: its
    // extension settles the type.
    const Case cases[] = {
        {"foreign.prt", 1, QOR_FOREIGN_PART_TYPE, 1},
        {"own.prt", 0, 2, 1},
        {"asm.asm", 0, 1, 0},
        {"missing.prt", 0, 2, 1},
    };
    for (const Case& c : cases) {
        // Each round makes and frees its own object, so what the second round knows must be stored
        // by path and not in the object.
        for (int round = 0; round < 2; ++round) {
            dka* object = dka_new_file_from_path((scratch / c.name).c_str());
            ASSERT_NE(object, nullptr);
            s_opens = 0;
            // Preset to a value that is neither 0 nor 1, so the check below also proves that the
            // call wrote it.
            int32_t known = 5;
            EXPECT_EQ(is_ug_file(object, &known), c.foreign) << c.name;
            EXPECT_EQ(dka_get_obj_type(object), c.type) << c.name;
            // Decided files are not read again, through another object too;
            // a file that cannot be opened is tried again.
            const bool cached = round == 1 && c.name != "missing.prt";
            EXPECT_EQ(s_opens, cached ? 0 : c.opens) << c.name << " round " << round;
            if (c.opens > 0 && c.name != "missing.prt") {
                // 1 means the answer was worked out by this call, 0 that it was already known.
                EXPECT_EQ(known, round == 0 ? 1 : 0) << c.name;
            }
            dka_free_qor_file(&object);
        }
    }
    // Taken out again so that later opens in this process are not counted.
    dka_remove_before_open(count_opens, nullptr);
    EXPECT_EQ(qor_path_ug_signature(wide(scratch / "foreign.prt").c_str()), 1);
    EXPECT_EQ(qor_path_ug_signature(wide(scratch / "own.prt").c_str()), 0);
}

TEST(FileKind, ThreadsAskingFirstAtOnceShareOneCache)
{
    // Threading on: the cache's lock is real. Every thread's first test
    // comes at once; afterwards each file is known to the one cache, so a
    // second test reads none of them.
    ASSERT_TRUE(thrEnableThreading());
    ScratchDir scratch;
    constexpr int FILES = 8;
    constexpr int THREADS = 8;
    for (int i = 0; i < FILES; ++i) {
        const std::string bytes = i % 2 == 0 ? std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) : "#Orvo part\n";
        ASSERT_TRUE(write_file(scratch / ("f" + std::to_string(i) + ".prt"), bytes));
    }
    std::atomic<int> waiting{THREADS};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            // Each thread counts itself in and then spins until the count is 0, so none asks about
            // a file before all eight are running.
            --waiting;
            while (waiting.load() > 0)
                std::this_thread::yield();
            for (int n = 0; n < FILES; ++n) {
                // Each thread starts at a different file and wraps round: thread 3 visits 3, 4, 5,
                // 6, 7, 0, 1, 2.
                const int i = (n + t) % FILES;
                dka* object = dka_new_file_from_path((scratch / ("f" + std::to_string(i) + ".prt")).c_str());
                // Failures are gathered in an atomic counter and checked once by the main thread.
                // The null test comes first, so the object is not used when its creation failed.
                if (object == nullptr || is_ug_file(object, nullptr) != (i % 2 == 0 ? 1 : 0))
                    ++wrong;
                dka_free_qor_file(&object);
            }
        });
    // The threads hold references to scratch, waiting and wrong, so they must end before these
    // locals do.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);

    ASSERT_GE(dka_add_before_open(count_opens, nullptr), 0);
    s_opens = 0;
    for (int i = 0; i < FILES; ++i) {
        dka* object = dka_new_file_from_path((scratch / ("f" + std::to_string(i) + ".prt")).c_str());
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(is_ug_file(object, nullptr), i % 2 == 0 ? 1 : 0) << i;
        dka_free_qor_file(&object);
    }
    dka_remove_before_open(count_opens, nullptr);
    // Zero opens for all eight files means that what any thread learned went into the one cache.
    EXPECT_EQ(s_opens, 0);
}

TEST(FileKind, DefaultLocationsAndTheCache)
{
    struct Case {
        const char16_t* text;
        int32_t is_default;
    };
    // The word counts in any case, alone or followed by a slash of either kind; "defaults" goes on
    // with a letter and does not. Null and empty text count as the default too.
    const Case cases[] = {{nullptr, 1}, {u"", 1}, {u"DEFAULT", 1}, {u"default/x", 1}, {u"Default\\y", 1},
                          {u"defaults", 0}, {u"other", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(qor_is_default_location(c.text), c.is_default);
    FileTypeCache* cache = file_type_cache_new();
    EXPECT_EQ(file_type_cache_find(cache, "/a/b.prt"), nullptr);
    EXPECT_EQ(file_type_cache_add(cache, "/a/b.prt", "UG"), 1);
    // The first entry for a path stays: a second add returns 0 and leaves "UG" in place.
    EXPECT_EQ(file_type_cache_add(cache, "/a/b.prt", "NOT UG"), 0);
    EXPECT_STREQ(file_type_cache_find(cache, "/a/b.prt"), "UG");
    EXPECT_EQ(qor_foreign_model_msg(), 0xE4504Eu);
    EXPECT_EQ(qor_style_hook_transform(nullptr, nullptr), 13);
}
