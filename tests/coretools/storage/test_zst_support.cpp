// The storage client's support: loading a storage client library for its
// factory, the in-use check's stack print, the install root, the recorder
// of system files, the temporary names removed at exit, and the start-up
// places of the storage client's objects.
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include <gtest/gtest.h>

#include "../../support/runtime_streams.h"
#include "../../support/scratch_dir.h"
#include "coretools/files/dka.h"
#include "coretools/files/dka_name.h"
#include "coretools/paths/qor_search_paths.h"
#include "coretools/services/ct_diag.h"
#include "coretools/storage/zst_startup.h"
#include "coretools/storage/zst_support.h"
#include "platform/plat_library.h"
#include "tests/coretools/files/working_directory.h"
#include "tests/support/fresh_process.h"
#include "zarevud/baselib/srcsys/btkfsentry.h"
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"

namespace {

// The entry that the loader tests look up. MissingEntryGivesNothing passes another name, so that
// the library loads and only the lookup fails.
const char* const FACTORY = "storageclient_create_manager";

// Runs body with standard output going to an unnamed file; body is given a
// function answering what was written so far, and its answer is the exit
// code of the process.
template <class Body>
[[noreturn]] void with_output_captured(Body body)
{
    // The child may have inherited unwritten text in the stdio buffer; flushed after the switch
    // below, it would land in the capture file and count as the body's output.
    std::fflush(stdout); // what the process wrote before is not the body's
    std::FILE* file = std::tmpfile();
    // Descriptor 1 itself is replaced, so text printed through stdio and text written straight to
    // the descriptor both land in the file. Exit code 100 marks a failed set-up and lies apart
    // from the answers 0 to 4 that the body in StackPrintedOnceWithPdbCheck gives.
    if (file == nullptr || dup2(fileno(file), 1) < 0)
        _exit(100);
    // Each call reads the file again from offset 0. pread leaves the file position alone; a plain
    // read would need a seek, and the next print would then start at the wrong place. The length
    // of the text collected so far is the next offset: after a full buffer of 4096 bytes, reading
    // goes on at 4096 until nothing more comes.
    const auto written = [] {
        // Output to a file is held back in the stdio buffer, so without this flush the latest
        // lines would be missing from the answer.
        std::fflush(stdout);
        std::string text;
        char buffer[4096];
        ssize_t got = 0;
        while ((got = pread(1, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0)
            text.append(buffer, static_cast<size_t>(got));
        return text;
    };
    // _exit skips the exit handlers and static destructors, so nothing that runs at exit can print
    // or change the code.
    _exit(body(written));
}

#ifdef ZV_STORAGECLIENT_LIBRARY
// The installation search finds "storageclient.dll" in QOR_DIRECTORY's
// object folder of the machine type.
void install_library(const ScratchDir& root)
{
    const std::string folder = root / "x86e_win64";
    mkdir(folder.c_str(), 0700);
    mkdir((folder + "/obj").c_str(), 0700);
    // The link gives the built library the file name and folder that the installation search
    // expects.
    ASSERT_EQ(symlink(ZV_STORAGECLIENT_LIBRARY, (folder + "/obj/storageclient.dll").c_str()), 0);
    setenv("QOR_DIRECTORY", root.path().c_str(), 1);
    setenv("QOR_MACHINE_TYPE", "x86e_win64", 1);
}

// The configured path is absolute but names no file, so this is about a load that fails, not about
// the refusal of relative paths.
TEST(StorageClientLoader, MissingConfiguredFileFallsBackToTheInstallation)
{
    ScratchDir root;
    install_library(root);
    setenv("STORAGECLIENT_DLL", (root / "missing.so").c_str(), 1);
    EXPECT_NE(storageclient_debug_bind_hack(nullptr, FACTORY), nullptr);
}

// A relative STORAGECLIENT_DLL never reaches the dynamic linker, even when
// the current folder holds the library under that name.
TEST(StorageClientLoader, RelativeConfiguredPathIsNotLoaded)
{
    ScratchDir folder;
    mkdir((folder / "lib").c_str(), 0700);
    ASSERT_EQ(symlink(ZV_STORAGECLIENT_LIBRARY, (folder / "lib/libstorageclient.so").c_str()), 0);
    WorkingDirectory here;
    // From this folder the relative name below does lead to the library, so a loader that handed
    // it to the dynamic linker would succeed and fail the null check.
    ASSERT_TRUE(here.enter(folder.path()));
    setenv("STORAGECLIENT_DLL", "lib/libstorageclient.so", 1);
    // Without this, an installation folder set earlier could supply the factory in place of the
    // refused path.
    unsetenv("QOR_DIRECTORY");
    EXPECT_EQ(storageclient_debug_bind_hack(nullptr, FACTORY), nullptr);
    // The same link under its absolute name loads, which shows that the null answer came from the
    // form of the path and not from an unusable library.
    setenv("STORAGECLIENT_DLL", (folder / "lib/libstorageclient.so").c_str(), 1);
    EXPECT_NE(storageclient_debug_bind_hack(nullptr, FACTORY), nullptr);
}

// The installation's folder settings count only when absolute: with a
// relative one, the library under the current folder is not loaded, and a
// line says which setting was ignored.
TEST(StorageClientLoader, RelativeInstallationFoldersAreNotLoaded)
{
    // The installation's folders are searched only when the bare name is
    // not found on the search path.
    if (plat_library_load("storageclient.dll"))
        GTEST_SKIP() << "a storage client library lies on the search path";
    ScratchDir folder;
    ScratchDir empty;
    // mkdir makes one level at a time, so each parent stands before its children.
    for (const char* d : { "x86e_win64", "x86e_win64/obj", "cur", "cur/x86e_win64", "cur/x86e_win64/obj" })
        mkdir((folder / d).c_str(), 0700);
    // The links lie where the relative settings could lead from the current folder: QOR_DIRECTORY
    // "." to x86e_win64/obj, P_PROJECT_PATH "." with the project "cur" to cur/x86e_win64/obj, and
    // the bare STORAGECLIENT_DLL to the folder itself. A setting wrongly followed would therefore
    // find a library that loads.
    for (const char* file : { "x86e_win64/obj/storageclient.dll", "cur/x86e_win64/obj/storageclient.dll",
                              "storageclient.dll" })
        ASSERT_EQ(symlink(ZV_STORAGECLIENT_LIBRARY, (folder / file).c_str()), 0) << file;
    // The current folder belongs to the whole process, so it is put back at the end. With a null
    // buffer getcwd allocates the path, hence the free after the last use.
    char* saved = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(folder.path().c_str()), 0);
    struct Case {
        const char* directory; // QOR_DIRECTORY
        const char* project_path; // P_PROJECT_PATH, with P_CURR_PROJ "cur"
        const char* regression; // R_REGRES_BIN
        const char* library; // STORAGECLIENT_DLL
        const char* ignored; // the setting the line names
    };
    // An absolute folder without a library. With it QOR_DIRECTORY is acceptable but finds nothing,
    // so the second and third row turn on P_PROJECT_PATH and R_REGRES_BIN. The string is kept in a
    // variable because the rows hold pointers into it.
    const std::string absolute_empty = empty.path();
    const Case cases[] = {
        { ".", nullptr, nullptr, nullptr, "QOR_DIRECTORY" },
        { absolute_empty.c_str(), ".", nullptr, nullptr, "P_PROJECT_PATH" },
        { absolute_empty.c_str(), nullptr, ".", nullptr, "R_REGRES_BIN" },
        { nullptr, nullptr, nullptr, "storageclient.dll", "STORAGECLIENT_DLL" },
    };
    for (const Case& c : cases) {
        // A null value removes the variable, so that no row sees a setting left by the row before
        // it.
        auto set = [](const char* name, const char* value) {
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        };
        set("QOR_DIRECTORY", c.directory);
        set("QOR_MACHINE_TYPE", "x86e_win64");
        set("P_PROJECT_PATH", c.project_path);
        set("P_CURR_PROJ", "cur");
        set("R_REGRES_BIN", c.regression);
        set("STORAGECLIENT_DLL", c.library);
        void* made = nullptr;
        // captured_stderr returns the printed text, so the factory pointer comes out through the
        // captured variable.
        const std::string said = captured_stderr([&] { made = storageclient_debug_bind_hack(nullptr, FACTORY); });
        EXPECT_EQ(made, nullptr) << c.ignored;
        // For the first row the text looked for is "QOR_DIRECTORY is not an absolute path".
        // Checking the name as well as the null answer shows that the intended setting was
        // refused.
        EXPECT_NE(said.find(std::string(c.ignored) + " is not an absolute path"), std::string::npos) << said;
    }
    // The environment outlives the test, and a later test in the same process would otherwise read
    // these values.
    for (const char* name : { "QOR_DIRECTORY", "QOR_MACHINE_TYPE", "P_PROJECT_PATH", "P_CURR_PROJ", "R_REGRES_BIN",
                              "STORAGECLIENT_DLL" })
        unsetenv(name);
    EXPECT_EQ(chdir(saved), 0);
    std::free(saved);
}

TEST(StorageClientLoader, MissingEntryGivesNothing)
{
    // This path is usable, so loading succeeds and the null answer comes from the unknown entry
    // name.
    setenv("STORAGECLIENT_DLL", ZV_STORAGECLIENT_LIBRARY, 1);
    dbg_err_crash_enable(1);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(storageclient_debug_bind_hack(nullptr, "no_such_factory"), nullptr);
    // The two streams are joined, so the check does not depend on which of them carries the
    // message.
    const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    dbg_err_crash_enable(0);
    EXPECT_NE(out.find("storageclient_debug_bind_hack:  could not get OrvoFactory Create Function"),
              std::string::npos)
        << out;
}
#endif

// Both sources are set but lead nowhere: the configured file is missing, and the installation
// folder has no x86e_win64/obj below it. The message is the one for a failed load, unlike the
// failed lookup in MissingEntryGivesNothing.
TEST(StorageClientLoader, NoLibraryGivesNothing)
{
    ScratchDir empty;
    setenv("STORAGECLIENT_DLL", (empty / "missing.so").c_str(), 1);
    setenv("QOR_DIRECTORY", empty.path().c_str(), 1);
    setenv("QOR_MACHINE_TYPE", "x86e_win64", 1);
    dbg_err_crash_enable(1);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(storageclient_debug_bind_hack(nullptr, FACTORY), nullptr);
    const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    dbg_err_crash_enable(0);
    EXPECT_NE(out.find("could not load storageclient"), std::string::npos) << out;
}

// The first call prints the stack, each line with the prefix; later calls
// print nothing. The first call of the process: an earlier test may have made
// it in this one.
TEST(StorageInUse, StackPrintedOnceWithPdbCheck)
{
    const FreshProcessDeathTests fresh;
    // Each check has its own exit code: 1 or 2 when the first or second call does not answer 0, 3
    // when the second call printed something, 4 when the output does not begin with the prefix.
    EXPECT_EXIT(with_output_captured([](auto written) {
                    setenv("KVX_PDB_CHECK", "1", 1);
                    if (zst_storage_in_use() != 0)
                        return 1;
                    const std::string first = written();
                    if (zst_storage_in_use() != 0)
                        return 2;
                    // written() returns the whole file each time, so equal texts mean that the
                    // second call added nothing.
                    if (written() != first)
                        return 3;
                    // rfind limited to position 0 can match only at the very start, which makes
                    // this a prefix test. Empty output fails it too.
                    return first.rfind("KVX_PDB_CHECK>    ", 0) == 0 ? 0 : 4;
                }),
                testing::ExitedWithCode(0), "");
}

TEST(StorageInUse, QuietWithoutPdbCheck)
{
    unsetenv("KVX_PDB_CHECK");
    testing::internal::CaptureStdout();
    EXPECT_EQ(zst_storage_in_use(), 0);
    // The variable comes too late here: the call above has already been made without it, and a
    // later call stays quiet even when it is set.
    setenv("KVX_PDB_CHECK", "1", 1);
    EXPECT_EQ(zst_storage_in_use(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The install root is computed once per process: each case in a child.
TEST(InstallRoot, ConfiguredOrApplicationDataDefault)
{
    ScratchDir scratch;
    // A regular file in the place of a folder: nothing can be created below it, so plain/under is
    // a root that has to fail.
    ASSERT_TRUE(write_file(scratch / "plain", "x"));
    setenv("HOME", scratch.path().c_str(), 1);
    mkdir((scratch / "config").c_str(), 0700);
    setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
    const std::string fallback = scratch / "config/KVX/Qornex/Tessaly/.ts";
    struct Case {
        std::string configured; // "" unset
        std::string want;
    };
    // In the first row scratch/ts does not exist either, so two levels must be made. The second
    // row names a root that cannot be created and the third names none; both end at the default
    // below XDG_CONFIG_HOME.
    const Case cases[] = {
        { scratch / "ts/root", scratch / "ts/root" },
        { scratch / "plain/under", fallback },
        { "", fallback },
    };
    for (const Case& c : cases) {
        if (c.configured.empty())
            unsetenv("KVX_TS_ROOT");
        else
            setenv("KVX_TS_ROOT", c.configured.c_str(), 1);
        // The child starts with the environment set just above. It exits with 1 when no root is
        // reported, and with 2 when the path differs from the wanted one or no folder stands
        // there.
        EXPECT_EXIT(
            {
                const btkStartupSteps steps[] = { zst_startup_steps() };
                btk_startup_run(steps, 1);
                char buffer[1040] = "untouched";
                if (zst_get_install_root(buffer, sizeof buffer) != 1)
                    _exit(1);
                struct stat info {};
                _exit(c.want == buffer && stat(buffer, &info) == 0 && S_ISDIR(info.st_mode) ? 0 : 2);
            },
            testing::ExitedWithCode(0), "")
            << c.configured;
    }
}

TEST(InstallRoot, UncreatableRootLeavesTheBuffer)
{
    ScratchDir scratch;
    ASSERT_TRUE(write_file(scratch / "plain", "x"));
    // With the fallback blocked as well, no candidate is left and the answer is 0, whereas the
    // plain/under row of the test above could still fall back.
    setenv("KVX_TS_ROOT", (scratch / "plain/under").c_str(), 1);
    // The application-data folder lies under a regular file too.
    setenv("XDG_CONFIG_HOME", (scratch / "plain/config").c_str(), 1);
    // The buffer starts with known text, so a function that wrote to it before finding out that it
    // had failed would be noticed.
    EXPECT_EXIT(
        {
            char buffer[16] = "untouched";
            const int32_t found = zst_get_install_root(buffer, sizeof buffer);
            _exit(found == 0 && std::string(buffer) == "untouched" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Points the recorder's surroundings at a scratch tree before each test: system folder, temporary
// folder and install root. SetUp creates the system and base folders but only names the other two,
// so their paths are classified without the test having made them.
class Recorder : public testing::Test {
protected:
    void SetUp() override
    {
        mkdir(m_system.c_str(), 0700);
        mkdir(m_base.c_str(), 0700);
        qor_search_component_set(u"SYSTEM_DIRECTORY", wide(m_system).c_str());
        setenv("TMP", m_temp.c_str(), 1);
        // Cleared so that values from the surrounding environment cannot add to or replace the
        // folders chosen here.
        unsetenv("TEMP");
        unsetenv("PLATFORM");
        unsetenv("P_PROJECT_PATH");
        setenv("KVX_TS_ROOT", (m_scratch / "root").c_str(), 1);
    }
    // One char becomes one UTF-16 unit without any decoding, so the text has to be ASCII.
    static std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

    // Members are initialised in the order of their declaration, and the three paths below are
    // built from this one, so it must stay first.
    ScratchDir m_scratch;
    std::string m_system = m_scratch / "sys";
    std::string m_base = m_scratch / "base";
    std::string m_temp = m_scratch / "tmp";
};

TEST_F(Recorder, ClassifiesSystemFiles)
{
    dka* base = dka_new_dir_from_path(m_base.c_str());
    ASSERT_NE(base, nullptr);
    zst_recorder_set_base(base);
    // The test gives up its handle straight after setting the base; the classification below still
    // works with that folder.
    dka_free_qor_file(&base);
    struct Case {
        std::string path;
        int32_t want;
    };
    // Below the system folder, bin, libs and text count but other does not, and
    // text/piping_data/fittinglib is an exception inside text. Doubled and backward slashes are
    // accepted. The .mnu ending counts in either letter case, for a bare name or a file directly
    // in the base folder, but not one level down in d.
    const Case cases[] = {
        { "dkazip://x", 1 },
        { m_system + "/bin/a", 1 },
        { m_system + "//libs\\b", 1 },
        { m_temp + "/c", 1 },
        { "a.MNU", 1 },
        { m_base + "/e.mnu", 1 },
        { m_scratch / "root/f", 1 },
        { m_system + "/text/piping_data/fittinglib/x", 0 },
        { m_system + "/text/y", 1 },
        { m_system + "/other/z", 0 },
        { m_base + "/d/e.mnu", 0 },
        { m_base + "/e.txt", 0 },
        { m_base + "/.mn", 0 },
        { "a.txt", 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(zst_is_system_file(c.path.c_str()), c.want) << c.path;
}

TEST_F(Recorder, RecordsOnlyWhileOnAndOncePerPrefix)
{
    dka* inside = dka_new_file_from_path((m_system + "/bin/a").c_str());
    dka* plain = dka_new_file_from_path((m_scratch / "elsewhere.txt").c_str());
    ASSERT_NE(inside, nullptr);
    // This call has to stay ahead of zst_recorder_set_base: it checks that even a system file
    // gives 0 while recording is off.
    EXPECT_EQ(zst_record_system_files(1, &inside), 0);
    dka* base = dka_new_dir_from_path(m_base.c_str());
    zst_recorder_set_base(base);
    dka_free_qor_file(&base);
    // With recording on, a file outside the system places still gives 0. The system file then
    // gives 1, and 0 when it is repeated, which is why the list below holds one entry.
    EXPECT_EQ(zst_record_system_files(1, &plain), 0);
    EXPECT_EQ(zst_record_system_files(1, &inside), 1);
    EXPECT_EQ(zst_record_system_files(1, &inside), 0);
    const btkXArray<char*>* recorded = zst_recorded_list();
    ASSERT_EQ(recorded->Count(), 1);
    EXPECT_EQ(std::string((*recorded)[0]), m_system + "/bin/a");
    // Takes the base away again, so that it does not stay set after the test.
    zst_recorder_set_base(nullptr);
    dka_free_qor_file(&inside);
    dka_free_qor_file(&plain);
}

// Queued files go at exit; one outside the owning folder is reported.
void queue_and_exit(const std::string& folder, const std::string& inside, const std::string& outside)
{
    // zst_temp_names is null until its start-up step has run, so the steps must come before its
    // first use.
    const btkStartupSteps steps[] = { zst_startup_steps() };
    btk_startup_run(steps, 1);
    dbg_err_crash_enable(1);
    dka* directory = dka_new_dir_from_path(folder.c_str());
    zst_temp_names->set_directory(directory);
    dka_free_qor_file(&directory);
    if (!zst_temp_names->queue(dka_new_file_from_path(inside.c_str()))
        || !zst_temp_names->queue(dka_new_file_from_path(outside.c_str())))
        _exit(1);
    // std::exit and not _exit, because the deletion under test happens in the exit handling that
    // _exit would skip.
    std::exit(0);
}

TEST(TempNames, CleanupDeletesQueuedFilesAtExit)
{
    ScratchDir folder;
    ScratchDir other;
    const std::string inside = folder / "t1.tmp";
    const std::string outside = other / "t2.tmp";
    ASSERT_TRUE(write_file(inside, "a"));
    ASSERT_TRUE(write_file(outside, "b"));
    // The child deletes the files and the parent looks at the disk once it has ended. The text is
    // matched against the child's standard error.
    EXPECT_EXIT(queue_and_exit(folder.path(), inside, outside), testing::ExitedWithCode(0),
                "not from here!");
    EXPECT_NE(access(inside.c_str(), F_OK), 0);
    // Lying outside the owning folder brings only the message; the file is deleted all the same.
    EXPECT_NE(access(outside.c_str(), F_OK), 0);
}

TEST(TempNames, NamesOfTheOwningFolderAreKept)
{
    ScratchDir folder;
    const std::string inside = folder / "t1.tmp";
    ASSERT_TRUE(write_file(inside, "a"));
    TempNames names;
    dka* directory = dka_new_dir_from_path(folder.path().c_str());
    names.set_directory(directory);
    dka_free_qor_file(&directory);
    ASSERT_EQ(names.queue(dka_new_file_from_path(inside.c_str())), 1);
    names.cleanup();
    EXPECT_NE(access(inside.c_str(), F_OK), 0);
    // cleanup() deletes the file but keeps its name, so has_name() still knows it after the file
    // is gone.
    EXPECT_TRUE(names.has_name(inside.c_str()));
}

// The storage client's places: missing before their step, there after it,
// gone after the teardown. A failure changes the exit code.
struct Watched {
    // The probes are entered under this same place number, once ahead of the client's own step and
    // once behind it.
    int32_t place;
    bool (*alive)();
};

// The row index decides the exit code of a failed probe: row 0 is place 3, so code 130 means that
// place 3 was still missing after its step. Some rows test the state as well as the pointer: the
// event must answer a wait of zero length with 0, and the two entries must hold their starting
// texts.
const Watched WATCHED[] = {
    { 3, [] { return zst_system_prefixes != nullptr; } },
    { 4, [] { return zst_temp_prefixes != nullptr; } },
    { 5, [] { return zst_root_prefixes != nullptr; } },
    { 6, [] { return zst_recorded_paths != nullptr; } },
    { 7, [] { return zst_system_texts != nullptr; } },
    { 8, [] { return zst_temp_names != nullptr; } },
    { 9, [] { return zst_session_mutex != nullptr; } },
    { 10, [] { return zst_option_map != nullptr; } },
    { 11, [] { return zst_ready_event != nullptr && btkHandle_Wait(&zst_ready_event, 0) == 0; } },
    { 12, [] { return zst_install_root_entry != nullptr && zst_install_root_entry->Text()[0] == '\0'; } },
    { 13, [] { return zst_ts_entry != nullptr && std::string(zst_ts_entry->Text()) == ".ts"; } },
};
constexpr size_t WATCHED_COUNT = sizeof WATCHED / sizeof WATCHED[0];

// std::atexit takes a function without arguments, so the row is a template parameter and each row
// gets a function of its own. The bases 100, 130, 160 and 190 are 30 apart, which keeps the codes
// of the 11 rows from overlapping and below the limit of 255.
template <size_t I>
void gone_after_teardown()
{
    if (WATCHED[I].alive())
        _exit(int(160 + I));
}

template <size_t I>
void alive_before_teardown()
{
    if (!WATCHED[I].alive())
        _exit(int(190 + I));
}

template <size_t I>
void probe_before()
{
    if (WATCHED[I].alive())
        _exit(int(100 + I));
    // Exit handlers run in reverse order of registration. Registered ahead of the client's step,
    // this check runs after any handler which that step registers.
    std::atexit(gone_after_teardown<I>);
}

template <size_t I>
void probe_after()
{
    if (!WATCHED[I].alive())
        _exit(int(130 + I));
    // The mirror image of probe_before: registered behind the client's step, this check runs ahead
    // of that step's teardown and must still find the object.
    std::atexit(alive_before_teardown<I>);
}

// Registered ahead of the probes' handlers, so it runs after them. Code 7 therefore shows that the
// exit handling got this far without a probe ending the process with its own code.
void all_gone()
{
    _exit(7);
}

template <size_t... I>
void run_probed_startup(std::index_sequence<I...>)
{
    // The pack expands to one step for each row of WATCHED, each with its own instance of the
    // probe.
    const btkStartupStep before[] = { { WATCHED[I].place, probe_before<I> }... };
    const btkStartupStep after[] = { { WATCHED[I].place, probe_after<I> }... };
    std::atexit(all_gone);
    // The order of the tables matters: the test relies on steps of the same place running in table
    // order, so that the client's step falls between its two probes.
    const btkStartupSteps tables[] = { { before, int32_t(WATCHED_COUNT) },
                                       zst_startup_steps(),
                                       { after, int32_t(WATCHED_COUNT) } };
    btk_startup_run(tables, 3);
    std::exit(0);
}

// The storage client's start in a process started afresh: an earlier test
// may have made the places in this one.
TEST(StorageStartup, PlacesHoldTheirObjectsUntilTeardown)
{
    const FreshProcessDeathTests fresh;
    EXPECT_EXIT(run_probed_startup(std::make_index_sequence<WATCHED_COUNT>()), testing::ExitedWithCode(7), "");
}

} // namespace
