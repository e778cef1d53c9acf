/*
 * Tests the processor counts, the module path and the standard folders that the runtime reports.
 * Counts and folders are worked out once and then kept, so the environment must be set before the
 * first use. The count tests therefore run again in a child that has its variables from the start,
 * and the folder tests clear and set theirs before the first folder call. Each folder is checked
 * both as a narrow and as a wide string.
 */
#include "zarevud/rtlcore/btk_sysinfo.h"

#include "platform/plat_sysinfo.h"
#include "platform/plat_thread.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_rtl.h"

#include "tests/zarevud/baselib/i18n_child.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

// Reduces wide text to ASCII for comparing. Any unit from 0x80 up becomes a question mark, so an
// unexpected character shows as a mismatch and is not cut down to some other letter.
std::string narrow(const char16_t* text)
{
    std::string out;
    for (; *text; ++text)
        out += static_cast<char>(*text < 0x80 ? *text : '?');
    return out;
}

// Removes whatever the host has set, so that the results depend only on the variables a test sets
// afterwards.
void clear_folder_variables()
{
    for (const char* name : {"HOMEDRIVE", "HOMEPATH", "HOME", "TMP", "TEMP", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        unsetenv(name);
}

} // namespace

// The runtime starts with the test program's first allocation and reads the
// counts then, so these tests run again in a child that has the variables
// from its start.
TEST(BtkSysinfo, OverriddenCountsAndTheCoreFloor)
{
    // In the parent this only starts the child with the given variables and checks that it passes;
    // the lines below run in the child.
    if (!i18n_test::in_child()) {
        i18n_test::expect_child_passes("R_NUM_PROCESSOR_CORES=3 R_NUM_CPU_THREADS=2");
        return;
    }
    ASSERT_EQ(btk_rtl_ensure_started(), E_OK);
    EXPECT_EQ(btk_num_processor_cores(), 3);
    // The variable asked for 2 threads with 3 cores, and the core count wins.
    EXPECT_EQ(btk_num_cpu_threads(), 3); // never fewer threads than cores
    // Computed once: a later change of the variable is not seen.
    setenv("R_NUM_PROCESSOR_CORES", "5", 1);
    EXPECT_EQ(btk_num_processor_cores(), 3);
    EXPECT_EQ(btk_page_size(), plat_page_size());
}

TEST(BtkSysinfo, CountsThatAreNoNumbersFallBackToTheDetectedOnes)
{
    if (!i18n_test::in_child()) {
        i18n_test::expect_child_passes("R_NUM_PROCESSOR_CORES=cores R_NUM_CPU_THREADS=0");
        return;
    }
    ASSERT_EQ(btk_rtl_ensure_started(), E_OK);
    int32_t cores = 0;
    int32_t logical = 0;
    // Detects the counts anew, as the expected values depend on the host. The word and the zero
    // given to the child must both be ignored in favour of these.
    btk_count_processor_cores(&cores, &logical);
    EXPECT_GE(cores, 1);
    EXPECT_GE(logical, cores);
    EXPECT_EQ(btk_num_processor_cores(), cores);
    EXPECT_EQ(btk_num_cpu_threads(), logical);
}

TEST(BtkSysinfo, ModulePathIsEmpty)
{
    // The letters show whether the buffer was touched: a size of 0 leaves the x, while a size of 4
    // writes an empty string over it.
    char16_t buffer[4] = {u'x', u'y', 0, 0};
    // The three results differ: -1 for a missing buffer with a size, 1 when the size is 0, with or
    // without a buffer, and 0 once the empty path is written.
    EXPECT_EQ(btk_rtl_module_path(nullptr, 10), -1);
    EXPECT_EQ(btk_rtl_module_path(nullptr, 0), 1);
    EXPECT_EQ(btk_rtl_module_path(buffer, 0), 1);
    EXPECT_EQ(buffer[0], u'x');
    EXPECT_EQ(btk_rtl_module_path(buffer, 4), 0);
    EXPECT_EQ(buffer[0], 0);
}

TEST(BtkSysinfo, FoldersFromTheEnvironmentAndTheHost)
{
    clear_folder_variables();
    setenv("HOMEDRIVE", "/drive", 1); // without HOMEPATH: HOME is taken
    setenv("HOME", "/home/tester", 1);
    setenv("TEMP", "/scratch", 1);
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    // Fills the table from the variables set above; whatever is set after this call has no effect
    // on it.
    ASSERT_EQ(btk_folders_init(), E_OK);

    struct Case {
        const char* mbs;
        const char16_t* wide;
        std::string want;
    };
    // HOMEDRIVE alone is not enough, so the home folder comes from HOME. XDG_DATA_HOME was
    // cleared, so the local folder is built from home: /home/tester plus /.local/share.
    const Case cases[] = {
        {btk_home_folder(), btk_home_folder_w(), "/home/tester"},
        {btk_temp_folder(), btk_temp_folder_w(), "/scratch"},
        {btk_appdata_folder(), btk_appdata_folder_w(), "/cfg"},
        {btk_local_appdata_folder(), btk_local_appdata_folder_w(), "/home/tester/.local/share"},
        {btk_windows_folder(), btk_windows_folder_w(), "/usr"},
        {btk_system_folder(), btk_system_folder_w(), "/usr/lib"},
        {btk_system_x86_folder(), btk_system_x86_folder_w(), "/usr/lib"},
        {btk_program_files_folder(), btk_program_files_folder_w(), "/opt"},
        // The host has no 32-bit program folders: the x86 folders fall back.
        {btk_program_files_x86_folder(), btk_program_files_x86_folder_w(), "/opt"},
        {btk_common_program_files_folder(), btk_common_program_files_folder_w(), "/usr/share"},
        {btk_common_program_files_x86_folder(), btk_common_program_files_x86_folder_w(), "/usr/share"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.mbs, c.want);
        EXPECT_EQ(narrow(c.wide), c.want);
    }
    // These two depend on the host, so the test asks only that they are not empty.
    EXPECT_NE(std::string(btk_startup_folder()), "");
    EXPECT_NE(std::string(btk_common_appdata_folder()), "");
    // Found once: later changes of the environment are not seen.
    setenv("TEMP", "/elsewhere", 1);
    EXPECT_STREQ(btk_temp_folder(), "/scratch");
}

TEST(BtkSysinfo, HomeDrivePathAndTheFallbacksOfHomeAndTemp)
{
    clear_folder_variables();
    setenv("HOMEDRIVE", "/drive", 1);
    setenv("HOMEPATH", "/user", 1);
    setenv("TMP", "/tmp-first", 1);
    setenv("TEMP", "/tmp-second", 1);
    // With both parts set, the home folder is the drive followed by the path, /drive plus /user.
    // For the temporary folder TMP is preferred to TEMP.
    EXPECT_STREQ(btk_home_folder(), "/drive/user");
    EXPECT_STREQ(btk_temp_folder(), "/tmp-first");
}

TEST(BtkSysinfo, WithoutAHomeTheApplicationDataFolderStandsIn)
{
    clear_folder_variables();
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    // Neither HOME nor the drive pair is set, so home takes the value found for the application
    // data folder.
    EXPECT_STREQ(btk_home_folder(), "/cfg");
    EXPECT_EQ(narrow(btk_home_folder_w()), "/cfg");
}

TEST(BtkSysinfo, RacingFirstCallsKeepOneTable)
{
    setenv("HOME", "/home/racer", 1);
    // One place for each thread, so the two results need no lock. They are read only after both
    // joins.
    const char16_t* seen[2] = {};
    // Captures nothing, so it can be passed as a plain function pointer; the thread's own slot
    // comes in through data.
    auto body = [](void* data) -> uint32_t {
        auto* slot = static_cast<const char16_t**>(data);
        *slot = btk_folders_init() == E_OK ? btk_home_folder_w() : nullptr;
        return 0;
    };
    PlatThread* first = plat_thread_create(body, &seen[0]);
    PlatThread* second = plat_thread_create(body, &seen[1]);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    plat_thread_join(first, nullptr);
    plat_thread_join(second, nullptr);
    ASSERT_NE(seen[0], nullptr);
    // Compares addresses: whichever thread filled the table first, both must end up with the same
    // string from the same table.
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(narrow(seen[0]), "/home/racer");
}
