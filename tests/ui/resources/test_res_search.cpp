/*
 * Checks how the search path lists are put together and which file a lookup along them returns. A
 * test prepares folders and environment settings, then hands run_fresh a lambda that starts the
 * search paths and returns what it saw as one string, to be compared with the expected lines. Run
 * modes, query tables and the decision about the current folder are state shared by the code under
 * test, so their order within a lambda is part of what is tested. Messages are looked for in the
 * error output of the same run.
 */
#include "tests/support/directory_guard.h"
#include "tests/ui/resources/search_fixture.h"

#include "coretools/files/dka.h"
#include "coretools/services/ct_wstr.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/loop_queries.h"

namespace {

std::string list_of(const char* list)
{
    return list != nullptr ? list : "<null>";
}

// Opens name.res along the default resource path: the folder it was found
// in relative to root, or "<none>".
std::string found_in(const char* name, const std::string& root)
{
    char16_t* wide = strtows_dup(name);
    char16_t path[DKA_NAME_MAX] = {};
    // The path buffer receives the name of the file that was opened, which is the result wanted
    // here; the file itself is closed unread.
    dka* file = get_ui_files_have_versions(_ui_resource_search_path(0), wide, u".res", "r", path);
    freemem(wide);
    if (file == nullptr)
        return "<none>";
    (void)dka_close(file);
    std::string found = narrow(path);
    // The scratch folder's name is cut off only where the path begins with it. A file found
    // elsewhere keeps its full path and so shows up in the comparison.
    return found.rfind(root, 0) == 0 ? found.substr(root.size()) : found;
}

} // namespace

TEST_F(SearchPathTest, DefaultPathListsTheKeywordsAndTheCurrentFolderWins)
{
    const std::string user = scratch / "user";
    const std::string here = scratch / "here";
    ASSERT_TRUE(make_dir(user));
    ASSERT_TRUE(make_dir(here));
    // The same name lies in both folders, so the result tells which one is searched first.
    // Other.res exists only in the user folder and shows that the search goes on past the current
    // one.
    ASSERT_TRUE(write_file(user + "/VexilDlg.res", "(Dialog user)"));
    ASSERT_TRUE(write_file(here + "/VexilDlg.res", "(Dialog here)"));
    ASSERT_TRUE(write_file(user + "/Other.res", "(Dialog other)"));
    plat_env_set("UI_USER_DIR", user.c_str());
    const std::string root = scratch.path();
    const ForkResult result = run_fresh([&] {
        DirectoryGuard back;
        if (chdir(here.c_str()) != 0)
            return std::string("chdir failed");
        set_run_mode(0);
        _ui_search_path_init();
        return list_of(_ui_resource_search_path(0)) + "\n" + found_in("VexilDlg", root) + "\n" +
               found_in("Other", root) + "\n" + found_in("Missing", root) + "\n";
    });
    // The order of the keywords is the order of the search: CURRENT_DIR stands ahead of the user
    // folder, hence /here/VexilDlg.res.
    EXPECT_EQ(findings_of(result), "CURRENT_DIR,UI_USER_RESOURCE,UI_USER_APP_RESOURCE,UI_QORTK_RESOURCE,"
                                   "UI_SYSTEM_RESOURCE\n/here/VexilDlg.res\n/user/Other.res\n<none>\n");
    EXPECT_NE(result.err.find("Searching current directory for Resource/Image files"), std::string::npos);
    EXPECT_NE(result.err.find("Found file " + root + "/here/VexilDlg.res"), std::string::npos);
}

TEST_F(SearchPathTest, GhostSessionsHearOfFilesFoundAndReplaceThemWithTheirCopies)
{
    const std::string user = scratch / "user";
    ASSERT_TRUE(make_dir(user));
    ASSERT_TRUE(write_file(user + "/VexilDlg.res", "(Dialog user)"));
    ASSERT_TRUE(write_file(scratch / "ghost000001.res", "(Dialog copy)"));
    plat_env_set("UI_USER_DIR", user.c_str());
    plat_env_set("UI_SEARCH_CURRENT_DIR", "F");
    // Both strings are static because the hooks below have no captures.
    static std::string s_copy;
    static std::string s_heard;
    s_copy = scratch / "ghost000001.res";
    const std::string root = scratch.path();
    const ForkResult result = run_fresh([&] {
        _ui_search_path_init();
        std::string out = found_in("VexilDlg", root) + "\n"; // no session: nothing heard, nothing replaced
        ui_cmd_queries session{};
        session.size = sizeof session;
        // Called with event 0 for a file on disk, together with the path it was found under. The
        // second column is 1 when the component handed over is DB_HANDLE_ERROR.
        session.ghost_hook = [](int32_t event, db_handle component, intptr_t first, intptr_t, int32_t) {
            const ui_ghost_file* file = reinterpret_cast<const ui_ghost_file*>(first);
            s_heard += std::to_string(event) + " " + std::to_string(component == DB_HANDLE_ERROR) + " " +
                       narrow(file->name) + " " + narrow(file->type) + " " + narrow(file->path) + "\n";
            return 0;
        };
        // Asked for a recorded copy by name and type. Null leaves the ordinary search to decide,
        // as for VexilDlg; a path is opened in its place, as for Played, which lies in no searched
        // folder under that name.
        session.ghost_replay_file_lookup = [](const char16_t* name, const char16_t* type) -> const char16_t* {
            // Static, since the caller gets a pointer to it after the function has returned.
            static char16_t copy[DKA_NAME_MAX];
            if (narrow(name) != "Played" || narrow(type) != ".res")
                return nullptr;
            char16_t* wide = strtows_dup(s_copy.c_str());
            ct_wcscpy(copy, wide);
            freemem(wide);
            return copy;
        };
        _uicmd_set_queries(&session);
        // Absent has neither a file nor a copy, and a lookup without a find is not heard: three
        // lookups give two lines.
        for (const char* name : {"VexilDlg", "Played", "Absent"})
            out += found_in(name, root) + " ";
        out += "\n";
        return out + s_heard;
    });
    EXPECT_EQ(findings_of(result), "/user/VexilDlg.res\n"
                                   "/user/VexilDlg.res /ghost000001.res <none> \n"
                                   "0 1 VexilDlg .res " + user + "/VexilDlg.res\n"
                                   "0 1 Played .res " + root + "/ghost000001.res\n");
}

TEST_F(SearchPathTest, CurrentFolderDecision)
{
    struct Case {
        const char* setting;
        int32_t run_mode;
        int32_t default_flag;
        bool searched;
    };
    // An F or T setting outranks the rest: "F" wins over run mode 1111 and a default of 1, "T"
    // over 0 and 0. Without a setting, either the run mode 1111 or the default flag is enough.
    // "yes" does not switch the search on.
    const Case cases[] = {
        {"F", 1111, 1, false}, {"false", 0, 1, false}, {"T", 0, 0, true},
        {nullptr, 0, 0, false}, {nullptr, 1111, 0, true}, {nullptr, 0, 1, true},
        {"yes", 0, 0, false},
    };
    for (const Case& c : cases) {
        if (c.setting != nullptr)
            plat_env_set("UI_SEARCH_CURRENT_DIR", c.setting);
        else
            plat_env_unset("UI_SEARCH_CURRENT_DIR");
        const ForkResult result = run_fresh([&] {
            set_run_mode(c.run_mode);
            // The default has to be given before the first list is asked for, since that request
            // settles the matter.
            _ui_search_path_init();
            (void)_ui_search_path_set_current_dir_default(c.default_flag);
            const std::string first = list_of(_ui_translation_search_path(0));
            // Decided once: a later default changes nothing.
            (void)_ui_search_path_set_current_dir_default(!c.default_flag);
            // The user list is asked for after the default was turned round and must still begin
            // as the first one did.
            return first + "\n" + list_of(_ui_user_search_path()) + "\n";
        });
        const std::string prefix = c.searched ? "CURRENT_DIR," : "";
        EXPECT_EQ(findings_of(result),
                  prefix + "UI_USER_RESOURCE,UI_USER_APP_RESOURCE,UI_QORTK_TRANSLATION,UI_SYSTEM_TRANSLATION\n" +
                      prefix + "UI_USER_RESOURCE,UI_USER_APP_RESOURCE\n")
            << (c.setting != nullptr ? c.setting : "unset") << " mode " << c.run_mode;
        // The capital letter keeps the two messages apart: "Searching" does not occur in "NOT
        // searching".
        EXPECT_NE(result.err.find(std::string(c.searched ? "Searching" : "NOT searching") +
                                  " current directory for Translation files"),
                  std::string::npos);
    }
}

TEST_F(SearchPathTest, NameAsGivenThenLowerCase)
{
    const std::string user = scratch / "user";
    ASSERT_TRUE(make_dir(user));
    // The file is all lower case while the lookup asks for VexilDlg, so on a file system that
    // tells case apart only the second attempt can find it. Mixed.res matches as given and is
    // found with either setting.
    ASSERT_TRUE(write_file(user + "/vexildlg.res", "(Dialog lower)"));
    ASSERT_TRUE(write_file(user + "/Mixed.res", "(Dialog mixed)"));
    plat_env_set("UI_USER_DIR", user.c_str());
    plat_env_set("UI_SEARCH_CURRENT_DIR", "F");
    const std::string root = scratch.path();
    // Unset comes first, as the loop leaves the variable set afterwards.
    for (const char* lower_case : {static_cast<const char*>(nullptr), "F"}) {
        if (lower_case != nullptr)
            plat_env_set("UI_SEARCH_LOWER_CASE", lower_case);
        const ForkResult result = run_fresh([&] {
            _ui_search_path_init();
            return found_in("VexilDlg", root) + " " + found_in("Mixed", root) + "\n";
        });
        EXPECT_EQ(findings_of(result), std::string(lower_case == nullptr ? "/user/vexildlg.res" : "<none>") +
                                           " /user/Mixed.res\n");
    }
}

TEST_F(SearchPathTest, CreatedPathsNumberTheirFolders)
{
    const std::string a = scratch / "a";
    const std::string b = scratch / "b";
    // Only a has the text/resource folder below it, yet b gets its number too: it is enough that
    // the given folder exists.
    ASSERT_TRUE(make_dir(a + "/text/resource"));
    ASSERT_TRUE(make_dir(b));
    ASSERT_TRUE(make_dir(system + "/relative/text/resource"));
    plat_env_set("UI_SEARCH_CURRENT_DIR", "F");
    const std::string missing = scratch / "missing";
    const ForkResult result = run_fresh([&] {
        const char* two[] = {a.c_str(), b.c_str()};
        // The callbacks of the global action 85 hear of every path made.
        static int32_t s_heard = 0;
        ui_loop_queries loop{};
        loop.size = sizeof loop;
        loop.global_invoke = [](int32_t action) {
            // An action other than 85 adds 100, so that a stray call would stand out in the counts
            // expected below.
            s_heard += action == 85 ? 1 : 100;
            return 0;
        };
        _ui_loop_set_queries(&loop);
        // The index 1 is handed out at once, but the path is not made yet, so nothing has been
        // heard by then.
        std::string out = std::to_string(_ui_create_search_path(2, two)) + "\n"; // queued before the start
        out += std::to_string(s_heard) + " ";
        _ui_search_path_init();
        out += std::to_string(s_heard) + "\n"; // the default path, then the queued one
        // The created path has its two numbered keywords after the common ones. The default path
        // has them as well, behind UI_SYSTEM_RESOURCE, so new folders are also reached through
        // path 0.
        out += list_of(_ui_resource_search_path(1)) + "\n" + list_of(_ui_resource_search_path(0)) + "\n";
        out += narrow(qor_search_component_get(u"UI_SEARCH_1_RES")) + "\n";
        const char* gap[] = {missing.c_str()};
        // With its only folder missing there is no new path, and the result is 0, the default one.
        out += std::to_string(_ui_create_search_path(1, gap)) + "\n";
        const char* mixed[] = {"", missing.c_str(), "relative"};
        // The missing folder uses up no number, neither here nor in the call before, so the
        // relative one becomes 3 after the 1 and 2 of the first call. Its path gets index 2 for
        // the same reason.
        out += std::to_string(_ui_create_search_path(3, mixed)) + " ";
        out += list_of(_ui_resource_search_path(2)) + "\n";
        // A relative folder that exists under the system folder is taken from there, and the
        // stored directory ends in a slash.
        out += narrow(qor_search_component_get(u"UI_SEARCH_3_RES")) + "\n";
        out += list_of(_ui_translation_search_path(2)) + "\n";
        // An index out of range is reported and still gives a usable list, made up of the common
        // keywords alone.
        out += list_of(_ui_resource_search_path(7)) + "\n";
        out += std::to_string(_ui_create_search_path(-1, nullptr)) + " " + std::to_string(s_heard) + "\n";
        return out;
    });
    EXPECT_EQ(findings_of(result),
              "1\n"
              "0 2\n"
              "UI_USER_RESOURCE,UI_USER_APP_RESOURCE,UI_QORTK_RESOURCE,UI_SEARCH_1_RES,UI_SEARCH_2_RES,\n"
              "UI_USER_RESOURCE,UI_USER_APP_RESOURCE,UI_QORTK_RESOURCE,UI_SYSTEM_RESOURCE,UI_SEARCH_1_RES,"
              "UI_SEARCH_2_RES\n" +
                  a + "/text/resource/\n"
                      "0\n"
                      "2 UI_USER_RESOURCE,UI_USER_APP_RESOURCE,UI_QORTK_RESOURCE,UI_SYSTEM_RESOURCE,"
                      "UI_SEARCH_3_RES,\n" +
                  system + "/relative/text/resource/\n"
                           "UI_USER_RESOURCE,UI_USER_APP_RESOURCE,UI_QORTK_TRANSLATION,UI_SYSTEM_TRANSLATION,"
                           "UI_SEARCH_3_TRANS,\n"
                           "UI_USER_RESOURCE,UI_USER_APP_RESOURCE,UI_QORTK_RESOURCE,\n"
                           "-1 4\n");
    EXPECT_NE(result.err.find("ui_create_search_path: Ignoring non-existent folder \"" + missing + "\""),
              std::string::npos);
    EXPECT_NE(result.err.find("_ui_search_path - index 7 is out of range"), std::string::npos);
    EXPECT_NE(result.err.find("_ui_create_search_path - Invalid number of directories"), std::string::npos);
}

TEST_F(SearchPathTest, CompiledListsOnlyWithLibraries)
{
    plat_env_set("UI_SEARCH_CURRENT_DIR", "F");
    // Unset first, then "F": with the libraries switched off the list is null and not an empty
    // string.
    for (const char* use : {static_cast<const char*>(nullptr), "F"}) {
        if (use != nullptr)
            plat_env_set("UI_USE_RESOURCE_DLLS", use);
        const ForkResult result = run_fresh([&] {
            _ui_search_path_init();
            return list_of(_ui_compiled_resource_search_path(0)) + "\n";
        });
        EXPECT_EQ(findings_of(result), use == nullptr ? "UI_USER_RESOURCE,UI_USER_APP_RESOURCE,UI_QORTK_RESOURCE,"
                                                        "UI_SYSTEM_COMPILED_RESOURCE\n"
                                                      : "<null>\n");
    }
}

TEST_F(SearchPathTest, ChecksumRunsOverTheDirectoriesOfTheList)
{
    // The directories are registered directly as components, so the search paths need not be
    // started for this.
    const ForkResult result = run_fresh([&] {
        qor_search_cmplx_component_set(u"RES_TEST_AB", u"ab", QOR_SEARCH_DIR, nullptr);
        qor_search_cmplx_component_set(u"RES_TEST_C", u"c", QOR_SEARCH_DIR, nullptr);
        qor_search_cmplx_component_set(u"RES_TEST_EMPTY", u"", QOR_SEARCH_DIR, nullptr);
        return std::to_string(_ui_search_path_hash("RES_TEST_AB")) + " " +
               std::to_string(_ui_search_path_hash("RES_TEST_AB,RES_TEST_EMPTY,RES_TEST_UNKNOWN")) + " " +
               std::to_string(_ui_search_path_hash("RES_TEST_AB,RES_TEST_C")) + "\n";
    });
    // (0 + 'a') ^ 0 = 97, (97 + 'b') ^ 'a' = 162; then (162 + 'c') ^ 0 = 261.
    EXPECT_EQ(findings_of(result), "162 162 261\n");
}
