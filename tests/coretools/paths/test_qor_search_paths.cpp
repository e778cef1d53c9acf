/*
 * Checks the table that binds keywords to directories, and the searches and opens that walk a list
 * of such keywords. A keyword is set as a plain directory, as the current directory or as a list,
 * and is then read back, expanded or searched. The table belongs to the process and outlives a
 * single test, so each test sets the keywords it relies on, and the system directory is tested in
 * child processes.
 */
#include "coretools/services/ct_lang.h"
#include "coretools/services/qor_registry.h"
#include "coretools/paths/qor_search.h"
#include "coretools/paths/qor_search_paths.h"
#include "tests/support/wide_test_text.h"
#include "tests/coretools/files/working_directory.h"
#include "tests/support/fresh_process.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// For keywords that hold a directory. Those expected to hold nothing are compared with nullptr
// through the raw call instead.
std::string get(const char16_t* keyword)
{
    return narrow(qor_search_component_get(keyword));
}


int s_notified = 0;
void count_notification(int32_t, void*)
{
    ++s_notified;
}

} // namespace

TEST(SearchKeywords, NamesIgnoreCaseAndDirectoriesAreKeptOrMadeFull)
{
    ScratchDir scratch;
    ASSERT_EQ(mkdir((scratch / "sub").c_str(), 0700), 0);
    WorkingDirectory here;
    ASSERT_TRUE(here.enter(scratch.path()));

    // The closing slash makes the text stand as given, although no such directory exists here.
    qor_search_component_set(u"My_Keyword", u"some/dir/");
    EXPECT_EQ(get(u"MY_KEYWORD"), "some/dir/");
    EXPECT_EQ(get(u"my_keyword"), "some/dir/");
    EXPECT_EQ(qor_search_component_find(u"mY_kEyWoRd", 0), qor_search_component_find(u"MY_KEYWORD", 0));

    // Without a closing slash the name is looked up from the current directory: sub exists, so it
    // becomes a full path with a slash added. The missing one below keeps its text unchanged.
    qor_search_component_set(u"REL_DIR", u"sub");
    EXPECT_EQ(get(u"REL_DIR"), scratch.path() + "/sub/");
    qor_search_component_set(u"MISSING_DIR", u"no_such_dir");
    EXPECT_EQ(get(u"MISSING_DIR"), "no_such_dir");
    qor_search_component_set(u"EMPTY_DIR", u"");
    EXPECT_EQ(qor_search_component_get(u"EMPTY_DIR"), nullptr);
    EXPECT_EQ(qor_search_component_get(u"NEVER_SET"), nullptr);
    // A name longer than 31 characters names no keyword.
    qor_search_component_set(u"A_KEYWORD_OF_THIRTY_TWO_LETTERS_", u"x/");
    // The name has 32 characters, counting its last underscore, one more than allowed.
    EXPECT_EQ(qor_search_component_get(u"A_KEYWORD_OF_THIRTY_TWO_LETTERS_"), nullptr);
}

TEST(SearchKeywords, TheCurrentDirectoryKindFollowsTheProcess)
{
    ScratchDir first;
    ScratchDir second;
    // Set once, before either directory is entered, so the two different answers below must be
    // worked out at the time of reading.
    qor_search_cmplx_component_set(u"CURRENT_DIR", u"", QOR_SEARCH_CURRENT, nullptr);
    {
        WorkingDirectory here;
        ASSERT_TRUE(here.enter(first.path()));
        EXPECT_EQ(get(u"CURRENT_DIR"), first.path() + "/");
    }
    {
        WorkingDirectory here;
        ASSERT_TRUE(here.enter(second.path()));
        EXPECT_EQ(get(u"CURRENT_DIR"), second.path() + "/");
    }
}

TEST(SearchKeywords, EverySetFiresTheChangeNotification)
{
    ASSERT_GE(qor_notification_add(qor_search_notify_key(), 0, count_notification, nullptr, nullptr), 0);
    s_notified = 0;
    qor_search_component_set(u"NOTIFIED", u"a/");
    // This name is too long to be stored, yet the set still notifies, which makes the count 2.
    qor_search_component_set(u"A_KEYWORD_OF_THIRTY_TWO_LETTERS_", u"b/");
    EXPECT_EQ(s_notified, 2);
}

TEST(SearchKeywords, DirectoryListsSplitQuoteAndStoreOnce)
{
    ScratchDir scratch;
    for (const char* name : {"a", "b", "c", "d e"})
        ASSERT_EQ(mkdir((scratch / name).c_str(), 0700), 0);
    WorkingDirectory here;
    ASSERT_TRUE(here.enter(scratch.path()));
    QorSearchDirList* list = qor_search_dir_list_new();
    // The keyword works on this very list, so the test can follow additions through its own
    // pointer.
    qor_search_cmplx_component_set(u"DIR_LIST", u"", QOR_SEARCH_LIST, list);

    // Semicolon, comma and space all separate. The text holds four names, but the second a is
    // already in the list, so three are stored.
    EXPECT_EQ(qor_search_add_dirs_to_keyword("DIR_LIST", u"a;b,c a", 1), 0);
    ASSERT_EQ(list->count, 3);
    EXPECT_EQ(narrow(list->paths[0]), scratch.path() + "/a/");
    EXPECT_EQ(narrow(list->paths[2]), scratch.path() + "/c/");
    EXPECT_NE(list->objects[1], nullptr);
    // The quotes keep the space inside one name. The missing directory is dropped without turning
    // the result into an error, since the other one was usable.
    EXPECT_EQ(qor_search_add_dirs_to_keyword("DIR_LIST", u"\"d e\" missing", 1), 0);
    ASSERT_EQ(list->count, 4);
    EXPECT_EQ(narrow(list->paths[3]), scratch.path() + "/d e/");
    // An unclosed quote ends the addition.
    EXPECT_EQ(qor_search_add_dirs_to_keyword("DIR_LIST", u"'a", 1), 0);
    EXPECT_EQ(list->count, 4);

    // Keeping invalid directories stores them as given and says none was usable.
    QorSearchDirList* kept = qor_search_dir_list_new();
    // The last argument of 1 keeps directories that do not exist.
    EXPECT_EQ(add_path_to_array_low(u"gone1 gone2", kept, 1, 1), QOR_SEARCH_NONE_USABLE);
    ASSERT_EQ(kept->count, 2);
    EXPECT_EQ(narrow(kept->paths[0]), "gone1");
    // A directory that could not be used has a path but no object, so code reading the list must
    // expect null here.
    EXPECT_EQ(kept->objects[0], nullptr);

    EXPECT_EQ(add_path_to_array_low(u"a", nullptr, 1, 0), QOR_SEARCH_NO_LIST);
    // An unknown keyword gives 4, whereas PLAIN_DIR below is known but holds no list and gives its
    // own code.
    EXPECT_EQ(qor_search_add_dirs_to_keyword("NO_SUCH_LIST", u"a", 1), 4);
    qor_search_component_set(u"PLAIN_DIR", u"a/");
    EXPECT_EQ(qor_search_add_dirs_to_keyword("PLAIN_DIR", u"a", 1), QOR_SEARCH_NO_LIST);

    // The expansion of a keyword list: every directory of a list, unknown keywords skipped.
    qor_search_component_set(u"ONE_DIR", u"/x/");
    const char16_t* const* dirs = qor_search_expand_keywords("ONE_DIR,UNKNOWN_ONE,DIR_LIST");
    ASSERT_NE(dirs, nullptr);
    std::string all;
    // The array ends with a null pointer instead of carrying a count.
    for (; *dirs != nullptr; ++dirs)
        all += narrow(*dirs) + ";";
    EXPECT_EQ(all, "/x/;" + scratch.path() + "/a/;" + scratch.path() + "/b/;" + scratch.path() + "/c/;" +
                       scratch.path() + "/d e/;");
    // With no known keyword the result is null, not an empty array, so it must be tested before it
    // is walked.
    EXPECT_EQ(qor_search_expand_keywords("UNKNOWN_ONE"), nullptr);
}

TEST(SearchKeywords, PerformSearchFindsTheFirstFileOncePerDirectory)
{
    ScratchDir scratch;
    ASSERT_EQ(mkdir((scratch / "one").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((scratch / "two").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((scratch / "two/rel").c_str(), 0700), 0);
    ASSERT_TRUE(write_file(scratch / "two/Index.ndx", "x"));
    ASSERT_TRUE(write_file(scratch / "two/rel/in.txt", "x"));
    qor_search_component_set(u"PS_ONE", wide(scratch / "one").c_str());
    qor_search_component_set(u"PS_TWO", wide(scratch / "two").c_str());
    qor_search_component_set(u"PS_TWO_AGAIN", wide(scratch / "two").c_str());

    char16_t result[DKA_NAME_MAX];
    // The keyword in the middle is unknown and is passed over; the search goes on to PS_TWO.
    ASSERT_EQ(qor_perform_search(u"Index", u".ndx", "PS_ONE,UNKNOWN_ONE,PS_TWO", 0, result), 1);
    EXPECT_EQ(narrow(result), scratch.path() + "/two/Index.ndx");
    EXPECT_EQ(qor_perform_search(u"index", u".ndx", "PS_ONE", 0, result), 0);
    // A name with a relative folder is joined to each directory in turn, so it is found as
    // two/rel/in.txt.
    EXPECT_EQ(qor_perform_search(u"rel/in", u".txt", "PS_ONE,PS_TWO", 0, result), 1);
    EXPECT_EQ(narrow(result), scratch.path() + "/two/rel/in.txt");

    // A qualified name is given back with the extension, unchecked.
    EXPECT_EQ(qor_perform_search(u"/no/such/Vexil_msg", u".ndx", "PS_ONE", 0, result), 1);
    EXPECT_EQ(narrow(result), "/no/such/Vexil_msg.ndx");
    // Bad arguments.
    EXPECT_EQ(qor_perform_search(u"", u".ndx", "PS_ONE", 0, result), 0);
    // The extension must bring its own dot.
    EXPECT_EQ(qor_perform_search(u"x", u"ndx", "PS_ONE", 0, result), 0);
    EXPECT_EQ(qor_perform_search(u"x", u".ndx", "", 0, result), 0);

    // The same directory reached through two keywords is searched once.
    QorSearchedDir* searched = init_or_clear_path_match_info(nullptr);
    EXPECT_EQ(add_check_path_match(u"/a/db/", 6, 1, &searched), 0);
    EXPECT_EQ(add_check_path_match(u"/a/db/", 6, 1, &searched), 1);
    // This path was not added before, but it lies below /a/db/ and so counts as searched.
    EXPECT_EQ(add_check_path_match(u"/a/db/below/", 0, 1, &searched), 1);
    EXPECT_EQ(add_check_path_match(u"/a/other/", 4, 1, &searched), 0);
    EXPECT_EQ(add_check_path_match(u"/a/other/", 0, 1, &searched), 1);
    // Given the list instead of null, the call clears what was gathered above.
    init_or_clear_path_match_info(searched);
}

namespace {

// The system directory found through the product's own variable, and the
// language folders below it: 0, or the number of the first step that failed.
int system_directory_from_the_prefix_variable()
{
    ScratchDir scratch;
    // The variable must be in place before the first lookup of the system directory, and is named
    // after the prefix set next: VexilDlg in capitals, followed by _DIRECTORY.
    setenv("VEXILDLG_DIRECTORY", scratch.path().c_str(), 1);
    qor_set_product_prefix("VexilDlg");
    char* variable = qor_directory_var_name();
    if (std::string(variable) != "VEXILDLG_DIRECTORY")
        return 10;
    char16_t result[DKA_NAME_MAX];
    // The folder text/usascii is not created in scratch, so 0 means that the path was built, not
    // that it exists.
    if (qor_system_dir_file("/text/usascii", result) != 0 || narrow(result) != scratch.path() + "/text/usascii/")
        return 11;
    // A joined path of 260 characters or more is refused.
    if (qor_system_dir_file(("/" + std::string(300, 'x')).c_str(), result) != 4)
        return 12;
    // One call fills three keywords. The language text and font folders follow French, while
    // QOR_TEXT_DIR stays with usascii.
    qor_search_set_lang_text_dirs(lang_canonical_entry(LANG_FRENCH), 1);
    if (get(u"QOR_LANG_TEXT_DIR") != scratch.path() + "/text/french/")
        return 13;
    if (get(u"QOR_TEXT_DIR") != scratch.path() + "/text/usascii/")
        return 14;
    if (get(u"SYS_LANG_FONT_DIR") != scratch.path() + "/text/fonts/french/")
        return 15;
    return 0;
}

} // namespace

TEST(SearchKeywords, SystemDirectoryFromThePrefixVariableOrTheProcessEnds)
{
    // Each case in a process of its own started afresh: the table is
    // process-wide, and an earlier test of this process may have filled it.
    const FreshProcessDeathTests fresh;
    // The lookup itself has to end the process with code 4 and the message. _exit(0) is reached
    // only if it returns, and then fails the test.
    EXPECT_EXIT(
        {
            unsetenv("QOR_DIRECTORY");
            char16_t result[DKA_NAME_MAX];
            (void)qor_system_dir_file("/text", result);
            _exit(0);
        },
        testing::ExitedWithCode(4), "^system directory not found, \\(check configuration\\)\n$");
    // The function returns before _exit is called, so its ScratchDir is still destroyed. The
    // number of a failed step becomes the exit code and shows in the test's report.
    EXPECT_EXIT(_exit(system_directory_from_the_prefix_variable()), testing::ExitedWithCode(0), "");
}

#include "coretools/files/dka_component.h"
#include "coretools/files/dka_io.h"
#include "coretools/files/dka_name.h"

TEST(SearchKeywords, SearchOpenTakesTheFirstDirectoryWhereTheFileOpens)
{
    ScratchDir scratch;
    ASSERT_EQ(mkdir((scratch / "one").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((scratch / "two").c_str(), 0700), 0);
    ASSERT_TRUE(write_file(scratch / "two/msg.cmp", "second"));
    qor_search_component_set(u"SO_ONE", wide(scratch / "one").c_str());
    qor_search_component_set(u"SO_TWO", wide(scratch / "two").c_str());

    dka* object = nullptr;
    // The object gets a name and an extension but no directory, which leaves the choice of
    // directory to the keyword list.
    ASSERT_EQ(dka_alloc_qor_file(&object), DKA_OK);
    ASSERT_EQ(dka_put_name(object, u"msg"), DKA_OK);
    ASSERT_EQ(dka_put_ext(object, u"cmp"), DKA_OK);
    ASSERT_EQ(dka_search_fopen(object, "SO_ONE,SO_TWO", "rb", 0), 0);
    char bytes[16] = {};
    int32_t got = 0;
    EXPECT_EQ(dka_read_file(object, 6, &got, bytes), DKA_OK);
    EXPECT_EQ(std::string(bytes, got), "second");
    EXPECT_EQ(dka_close(object), DKA_OK);

    dka* missing = nullptr;
    ASSERT_EQ(dka_alloc_qor_file(&missing), DKA_OK);
    ASSERT_EQ(dka_put_name(missing, u"none"), DKA_OK);
    // 2 means that the list gave no directory at all; 1, below, that there were directories but
    // the file opened in none.
    EXPECT_EQ(dka_search_fopen(missing, "UNKNOWN_ONE", "rb", 0), 2);
    EXPECT_EQ(dka_search_fopen(missing, "SO_ONE,SO_TWO", "rb", 0), 1);

    // A name with its own directory is opened there alone.
    dka* named = dka_new_file_from_path((scratch / "two/msg.cmp").c_str());
    ASSERT_NE(named, nullptr);
    // The keyword is unknown and would give 2 for a bare name, so the 0 shows that the list plays
    // no part here.
    EXPECT_EQ(dka_search_fopen(named, "UNKNOWN_ONE", "rb", 0), 0);
    dka_dispose(&named);
    dka_free_qor_file(&object);
    dka_free_qor_file(&missing);
}
