/*
 * Writes small library images into a scratch folder, puts them on the search paths and checks
 * which resources the lookup finds in them. Settings are made in the environment first, then a
 * lambda handed to run_fresh starts the search paths, creates the paths under test and returns its
 * findings as one string. The tests compare that string, and the error output beside it shows how
 * often a library was loaded. The order matters: the paths have to exist before a lookup can reach
 * a library.
 */
#include "tests/support/pe_image.h"
#include "tests/ui/resources/search_fixture.h"

#include "ui/database/queries/cmd_queries.h"
#include "ui/resources/res_resdll.h"

namespace {

using pe_image::build_image;
using pe_image::Res;

// Looks a resource up with the fourth argument at 1, which asks for the find to be recorded. The
// text is built from the returned size, so it does not depend on a terminator in the library's
// data.
std::string fetch(const char* name, const char* suffix, int32_t search_id)
{
    uint32_t size = 0;
    const void* data = _ui_resdll_find_file(name, suffix, search_id, 1, &size);
    return data != nullptr ? std::string(static_cast<const char*>(data), size) : "<none>";
}

std::string list_of_resources(int32_t index)
{
    const char* list = _ui_search_path_resource_list(index);
    return list != nullptr ? list : "<null>";
}

// Counts matches, moving on by one character each time, so overlapping ones count too: "aa" occurs
// twice in "aaa".
size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

} // namespace

struct ResourceLibraryTest : SearchPathTest {
    // A folder whose compiled_resource folder holds its resource library.
    std::string library_folder(const std::string& name, const std::vector<Res>& files)
    {
        const std::string folder = scratch / name;
        // These are EXPECT checks because an ASSERT can only be used in a function returning void.
        // The library is looked for under the folder's own name, so "lib" needs lib_resources.dll.
        EXPECT_TRUE(make_dir(folder + "/text/compiled_resource"));
        EXPECT_TRUE(write_file(folder + "/text/compiled_resource/" + name + "_resources.dll",
                               build_image(true, 0x2102, files)));
        return folder;
    }
};

TEST_F(ResourceLibraryTest, LibraryGivenAsFolderLoadsAtOnce)
{
    const std::string library = scratch / "named.dll";
    ASSERT_TRUE(write_file(library, build_image(false, 0x2102, {{u"DLG.RES", 0, "(Dialog named)"}})));
    const std::string plain = scratch / "plain";
    ASSERT_TRUE(make_dir(plain));
    plat_env_set("UI_SEARCH_CURRENT_DIR", "F");
    const ForkResult result = run_fresh([&] {
        _ui_search_path_init();
        const char* alone[] = {library.c_str()};
        std::string out = std::to_string(_ui_create_search_path(1, alone)) + " ";
        // The library has to be loaded by now, before a lookup has asked for it.
        out += std::to_string(_ui_resdll_is_loaded(_ui_resdll_index_of_dir(library.c_str()))) + "\n";
        // The library takes no search keyword of its own, so plain gets number 1 although it comes
        // second in the array.
        const char* both[] = {library.c_str(), plain.c_str()};
        out += std::to_string(_ui_create_search_path(2, both)) + " ";
        out += list_of_resources(1) + "\n";
        // The library belongs to path 0, so it is found with 0 and with -1 but not with path 1.
        // Case is ignored: dlg matches DLG.RES. A name that carries its own extension is found
        // whatever the suffix, while dlg with ".txt" is not.
        out += fetch("dlg", ".res", 0) + "|" + fetch("dlg", ".res", -1) + "|" + fetch("dlg", ".res", 1) + "|" +
               fetch("dlg.res", ".txt", 0) + "|" + fetch("dlg", ".txt", 0) + "\n";
        return out;
    });
    EXPECT_EQ(findings_of(result), "0 1\n1 UI_SEARCH_1_RES,\n"
                                   "(Dialog named)|(Dialog named)|<none>|(Dialog named)|<none>\n");
    EXPECT_EQ(occurrences(result.err, "Loading resources from " + library), 1U) << result.err;
    EXPECT_NE(result.err.find("Found file dlg.res in resource dll"), std::string::npos);
}

TEST_F(ResourceLibraryTest, FindsAskedToBeRecordedReachTheGhostSession)
{
    const std::string library = scratch / "named.dll";
    ASSERT_TRUE(write_file(library, build_image(false, 0x2102, {{u"DLG.RES", 0, "(Dialog named)"}})));
    // Static, so that the hook can reach it without a capture.
    static std::string s_heard;
    const ForkResult result = run_fresh([&] {
        ui_cmd_queries session{};
        session.size = sizeof session;
        session.ghost_hook = [](int32_t event, db_handle, intptr_t first, intptr_t, int32_t) {
            const ui_ghost_file* file = reinterpret_cast<const ui_ghost_file*>(first);
            s_heard += std::to_string(event) + " " + narrow(file->name) + " " + narrow(file->type) + " " +
                       narrow(file->path) + " " + std::string(static_cast<const char*>(file->data), file->size) + "\n";
            return 0;
        };
        _uicmd_set_queries(&session);
        _ui_search_path_init();
        const char* alone[] = {library.c_str()};
        (void)_ui_create_search_path(1, alone);
        uint32_t size = 0;
        // Found, but not asked to be recorded: the hook must stay silent, which is why just one
        // line is heard in the end.
        const bool unrecorded = _ui_resdll_find_file("dlg", ".res", 0, 0, &size) != nullptr;
        // s_heard is passed on by reference and read only when it is appended, after fetch has run
        // the hook.
        return std::to_string(unrecorded) + " " + fetch("dlg", ".res", 0) + "\n" + s_heard;
    });
    EXPECT_EQ(findings_of(result), "1 (Dialog named)\n1 dlg .res <null> (Dialog named)\n");
}

TEST_F(ResourceLibraryTest, MissingLibraryIsReportedOnceAndNeverRetried)
{
    const std::string bare = scratch / "bare";
    ASSERT_TRUE(make_dir(bare));
    const ForkResult result = run_fresh([&] {
        _ui_search_path_init();
        const char* one[] = {bare.c_str()};
        const int32_t index = _ui_create_search_path(1, one);
        // The second lookup must fail on the remembered result, since the report may appear once
        // only.
        return fetch("dlg", ".res", index) + fetch("dlg", ".res", index) + "\n";
    });
    EXPECT_EQ(findings_of(result), "<none><none>\n");
    EXPECT_EQ(occurrences(result.err, "Failed to load resource dll " + bare +
                                          "/text/compiled_resource/bare_resources.dll"),
              1U)
        << result.err;
}

TEST_F(ResourceLibraryTest, LoadedLibraryLeavesTheSearchPathsWhenKeywordsAreNotKept)
{
    const std::string folder = library_folder("lib", {{u"PANEL.RES", 0, "(Layout panel)"}});
    // The unset case comes first because the loop does not clear the variable again.
    for (const char* keep : {static_cast<const char*>(nullptr), "F"}) {
        if (keep != nullptr)
            plat_env_set("UI_RESOURCE_DLL_KEEP_KEYWORDS", keep);
        plat_env_set("UI_SEARCH_CURRENT_DIR", "F");
        const ForkResult result = run_fresh([&] {
            _ui_search_path_init();
            const char* one[] = {folder.c_str()};
            const int32_t first = _ui_create_search_path(1, one);
            // The same folder under two numbers: the library is still loaded once, and a lookup
            // through the second path finds the panel.
            const int32_t second = _ui_create_search_path(1, one);
            std::string out = std::to_string(_ui_resdll_count()) + " " + fetch("panel", ".res", second) + "\n";
            for (int32_t index = 0; index <= first; ++index)
                out += std::string(_ui_search_path_resource_list(index)) + "\n";
            return out;
        });
        if (keep == nullptr) {
            EXPECT_EQ(findings_of(result), "2 (Layout panel)\nUI_SYSTEM_RESOURCE,UI_SEARCH_1_RES,UI_SEARCH_2_RES\n"
                                           "UI_SEARCH_1_RES,\n");
            EXPECT_EQ(result.err.find("Removing"), std::string::npos);
        } else {
            // Only the first keyword goes, from the default path and from path 1, whose list is
            // then empty. UI_SEARCH_2_RES stays.
            EXPECT_EQ(findings_of(result), "2 (Layout panel)\nUI_SYSTEM_RESOURCE,UI_SEARCH_2_RES\n\n");
            EXPECT_NE(result.err.find("Removing UI_SEARCH_1_RES from search path 0"), std::string::npos);
            EXPECT_NE(result.err.find("Removing UI_SEARCH_1_RES from search path 1"), std::string::npos);
        }
        EXPECT_EQ(occurrences(result.err, "Loading resources from " + folder), 1U) << result.err;
    }
}

TEST_F(ResourceLibraryTest, LookupSwitchOffFindsNothingAndLoadsNothing)
{
    const std::string folder = library_folder("lib", {{u"PANEL.RES", 0, "(Layout panel)"}});
    plat_env_set("UI_RESOURCE_DLL_LOOKUP", "false");
    const ForkResult result = run_fresh([&] {
        _ui_search_path_init();
        const char* one[] = {folder.c_str()};
        const int32_t index = _ui_create_search_path(1, one);
        // Neither index may show a loaded library, so the switch stops the loading and not merely
        // the result.
        return fetch("panel", ".res", index) + " " + std::to_string(_ui_resdll_is_loaded(0)) +
               std::to_string(_ui_resdll_is_loaded(1)) + "\n";
    });
    EXPECT_EQ(findings_of(result), "<none> 00\n");
    EXPECT_EQ(result.err.find("Loading resources"), std::string::npos);
}
