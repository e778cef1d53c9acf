/*
 * Checks the UTF-8 wrappers for Win32 calls that take byte strings: files, directories, searches,
 * processes, environment text and the computer name. Results are compared with what the host
 * reports for the same bytes. Many tests turn on sizes, because the wrappers count UTF-8 bytes,
 * and the calls differ on whether the terminator is included. Failures are read through the
 * thread's last error, which must be fetched before another call replaces it. The last test looks
 * at the table entries that route calls to the wrappers.
 */
#include "zarevud/baselib/btk_utf8_win32.h"

#include "tests/support/directory_guard.h"
#include "tests/support/scratch_dir.h"
#include "platform/plat_env.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_sysinfo.h"
#include "zarevud/baselib/btk_i18n_module.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

// "été", "中" and an emoji: two-, three- and four-byte characters.
const std::string kWin32Name = "\xC3\xA9t\xC3\xA9-\xE4\xB8\xAD-\xF0\x9F\x98\x80";
const char kWin32BadUtf8[] = "bad-\xFF-name";

// Asks the host directly with the UTF-8 bytes, without passing through the wrappers, so it is an
// independent check of the name on disk.
bool host_has(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

}  // namespace

TEST(Utf8Win32, FilesByNonAsciiNames)
{
    ScratchDir dir;
    const std::string path = dir / kWin32Name;
    // Through the call table: the text layer installed the wrapper there.
    PlatHandle file = btk_CreateFileA(path.c_str(), PLAT_GENERIC_WRITE, 0, nullptr, PLAT_CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, PLAT_INVALID_HANDLE_VALUE);
    EXPECT_TRUE(btk_CloseHandle(file));
    EXPECT_TRUE(host_has(path)) << "the host name is the same UTF-8 text";
    EXPECT_NE(btk_GetFileAttributesA(path.c_str()), PLAT_INVALID_FILE_ATTRIBUTES);
    // The last argument, 1, makes the copy fail if the target already exists.
    EXPECT_TRUE(btk_CopyFileA(path.c_str(), (path + ".copy").c_str(), 1));
    EXPECT_TRUE(host_has(path + ".copy"));
    EXPECT_TRUE(btk_DeleteFileA(path.c_str()));
    EXPECT_FALSE(host_has(path));

    const std::string sub = dir / (kWin32Name + "-dir");
    EXPECT_TRUE(btk_CreateDirectoryA(sub.c_str(), nullptr));
    EXPECT_TRUE(btk_utf8_RemoveDirectoryA(sub.c_str()));
    EXPECT_FALSE(host_has(sub));
}

TEST(Utf8Win32, FailuresKeepTheWideCallsError)
{
    ScratchDir dir;
    const std::string missing = dir / (kWin32Name + "-missing");
    // Cleared first, so that the code read afterwards must come from this call.
    plat_set_last_error(0);
    EXPECT_EQ(btk_CreateFileA(missing.c_str(), PLAT_GENERIC_READ, 0, nullptr, PLAT_OPEN_EXISTING, 0, nullptr),
              PLAT_INVALID_HANDLE_VALUE);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_FILE_NOT_FOUND);
    plat_set_last_error(0);
    EXPECT_EQ(btk_SetFileAttributesA(missing.c_str(), PLAT_FILE_ATTRIBUTE_READONLY), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_FILE_NOT_FOUND);
}

TEST(Utf8Win32, TextThatIsNotUtf8FailsTheCall)
{
    ScratchDir dir;
    const std::string bad = dir / kWin32BadUtf8;
    // An array and not a literal, because CreateProcess takes its command line as writable text.
    char command[] = "/bin/true";
    PlatProcessInformation information{};
    PlatStartupInfoA startup{};
    startup.cb = sizeof startup;
    // The only bad text in this structure; the command itself is good, so a failure comes from
    // converting the title.
    startup.title = const_cast<char*>(kWin32BadUtf8);
    char buffer[PLAT_MAX_PATH];
    struct Case {
        const char* what;
        // Held as a function so that the call runs inside the loop, after the last error has been
        // cleared.
        std::function<bool()> fails;
    };
    const Case cases[] = {
        {"CreateFileA",
         [&] {
             // This mode creates the file if it is not there, so a name that was converted loosely
             // would leave something in the directory.
             return btk_CreateFileA(bad.c_str(), PLAT_GENERIC_WRITE, 0, nullptr, PLAT_CREATE_ALWAYS, 0, nullptr) ==
                    PLAT_INVALID_HANDLE_VALUE;
         }},
        {"CreateDirectoryA", [&] { return btk_CreateDirectoryA(bad.c_str(), nullptr) == 0; }},
        {"CopyFileA, second name", [&] { return btk_utf8_CopyFileA("/etc/hostname", bad.c_str(), 0) == 0; }},
        {"CreateProcessA, title",
         [&] {
             return btk_utf8_CreateProcessA(nullptr, command, nullptr, nullptr, 0, 0, nullptr, nullptr, &startup,
                                            &information) == 0;
         }},
        {"GetFullPathNameA", [&] { return btk_utf8_GetFullPathNameA(kWin32BadUtf8, sizeof buffer, buffer, nullptr) == 0; }},
        {"ExpandEnvironmentStringsA",
         [&] { return btk_utf8_ExpandEnvironmentStringsA(kWin32BadUtf8, buffer, sizeof buffer) == 0; }},
    };
    for (const Case& c : cases) {
        plat_set_last_error(0);
        EXPECT_TRUE(c.fails()) << c.what;
        EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_NO_UNICODE_TRANSLATION) << c.what;
    }
    // Nothing was made under a name the conversion dropped.
    EXPECT_EQ(rmdir(dir.path().c_str()), 0) << "the scratch directory is still empty";
}

TEST(Utf8Win32, CurrentDirectoryAndItsSizes)
{
    DirectoryGuard guard;
    ScratchDir dir;
    const std::string path = dir / kWin32Name;
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    ASSERT_TRUE(btk_utf8_SetCurrentDirectoryA(path.c_str()));
    char* host = getcwd(nullptr, 0);
    const std::string expected = host;
    std::free(host);
    // The length in bytes without the terminator; the sizes below are measured from it.
    const uint32_t n = static_cast<uint32_t>(expected.size());

    // Size 0 asks how much room is needed, and the answer includes the terminator.
    EXPECT_EQ(btk_utf8_GetCurrentDirectoryA(0, nullptr), n + 1);
    std::string buffer(n + 1, '#');
    EXPECT_EQ(btk_utf8_GetCurrentDirectoryA(n, buffer.data()), n + 1) << "one byte short";
    EXPECT_EQ(buffer, std::string(n + 1, '#')) << "the buffer is left alone";
    // On success the result leaves the terminator out. A caller can therefore tell the cases
    // apart: a result not below the size it passed means the buffer was too small.
    EXPECT_EQ(btk_utf8_GetCurrentDirectoryA(n + 1, buffer.data()), n);
    EXPECT_STREQ(buffer.c_str(), expected.c_str());
}

TEST(Utf8Win32, FullPathWithItsFilePart)
{
    DirectoryGuard guard;
    ScratchDir dir;
    // The wrapper is given a relative path, so the scratch directory has to be the current one for
    // the result to match.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    const std::string want = dir / ("a/" + kWin32Name);
    char buffer[PLAT_MAX_PATH];
    char* file = nullptr;
    const uint32_t n = static_cast<uint32_t>(want.size());
    // The result needs n bytes and a terminator, so a size of n is one short and n + 1 comes back.
    // The "./" step is removed, and the directory a need not exist, as the test never makes it.
    EXPECT_EQ(btk_utf8_GetFullPathNameA(("a/./" + kWin32Name).c_str(), n, buffer, &file), n + 1);
    EXPECT_EQ(btk_utf8_GetFullPathNameA(("a/./" + kWin32Name).c_str(), sizeof buffer, buffer, &file), n);
    EXPECT_EQ(buffer, want);
    ASSERT_NE(file, nullptr);
    // The file part is a pointer into the caller's buffer, counted in UTF-8 bytes: the name's 14
    // bytes before the end.
    EXPECT_EQ(file, buffer + n - kWin32Name.size());
    EXPECT_STREQ(file, kWin32Name.c_str());
    EXPECT_GT(btk_utf8_GetFullPathNameA("a/", sizeof buffer, buffer, &file), 0u);
    EXPECT_EQ(file, nullptr) << "a path ending in a separator has no file part";
}

TEST(Utf8Win32, TemporaryNames)
{
    ScratchDir dir;
    char name[PLAT_MAX_PATH];
    // With 0 as the number, the call picks one itself and creates the file, which is why the host
    // can see it afterwards.
    const uint32_t unique = btk_GetTempFileNameA(dir.path().c_str(), "\xC3\xA9", 0, name);
    ASSERT_NE(unique, 0u);
    EXPECT_EQ(std::string(name).rfind(dir / "\xC3\xA9", 0), 0u) << name;
    EXPECT_TRUE(host_has(name));

    // A directory of 247 bytes leaves too little room for a generated name, so the call fails
    // before it writes a name.
    const std::string long_path = "/" + std::string(246, 'p');
    plat_set_last_error(0);
    EXPECT_EQ(btk_GetTempFileNameA(long_path.c_str(), "x", 0, name), 0u);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_BUFFER_OVERFLOW);
}

TEST(Utf8Win32, DirectoryListingsInUtf8)
{
    ScratchDir dir;
    ASSERT_TRUE(write_file(dir / kWin32Name, "x"));
    // The longest name the host allows: 255 bytes.
    std::string long_name = "x";
    // One byte and 127 letters of two bytes make 255, although the same name is only 128 units in
    // UTF-16.
    for (int i = 0; i < 127; i++)
        long_name += "\xC3\xA9";
    ASSERT_TRUE(write_file(dir / long_name, "y"));

    PlatFindDataA data;
    // Filled with '#' so that a name written without a terminator would be noticed below.
    std::memset(&data, '#', sizeof data);
    PlatHandle search = btk_FindFirstFileA((dir / "*").c_str(), &data);
    ASSERT_NE(search, PLAT_INVALID_HANDLE_VALUE);
    bool saw_name = false;
    bool saw_long = false;
    // The first search call has already delivered an entry, so the body runs before asking for the
    // next. Directory order is not fixed, so the flags collect what was seen.
    do {
        const size_t length = strnlen(data.name, sizeof data.name);
        ASSERT_LT(length, sizeof data.name) << "always terminated";
        saw_name |= data.name == kWin32Name;
        saw_long |= data.name == long_name;
        EXPECT_EQ(data.alternate_name[0], 0);
    } while (btk_FindNextFileA(search, &data));
    // Tells the normal end of the listing from a real failure; it is read before btk_FindClose can
    // replace it.
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_NO_MORE_FILES);
    EXPECT_TRUE(btk_FindClose(search));
    EXPECT_TRUE(saw_name);
    EXPECT_TRUE(saw_long);
}

TEST(Utf8Win32, ExpandedEnvironmentTextInBytes)
{
    ASSERT_TRUE(plat_env_set("ZV_UTF8_EXPAND", "\xE4\xB8\xAD\xE6\x96\x87"));
    const char source[] = "[%ZV_UTF8_EXPAND%]";
    const std::string want = "[\xE4\xB8\xAD\xE6\x96\x87]";
    // Two brackets and six bytes of value make 8, and the terminator makes 9.
    const uint32_t needed = static_cast<uint32_t>(want.size() + 1);
    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(btk_utf8_ExpandEnvironmentStringsA(source, buffer, 0), needed);
    EXPECT_EQ(buffer[0], '#') << "size 0 writes nothing";
    EXPECT_EQ(btk_utf8_ExpandEnvironmentStringsA(source, buffer, needed - 1), needed);
    EXPECT_EQ(buffer[0], '#') << "a text that does not fit is not cut";
    // Here success also returns the size with the terminator, unlike
    // btk_utf8_GetCurrentDirectoryA, so the result is the same 9 whether or not the text fitted.
    EXPECT_EQ(btk_utf8_ExpandEnvironmentStringsA(source, buffer, needed), needed);
    EXPECT_EQ(buffer, want);
}

TEST(Utf8Win32, ComputerName)
{
    char host[256];
    size_t host_size = sizeof host;
    ASSERT_TRUE(plat_computer_name(host, &host_size));
    const uint32_t length = static_cast<uint32_t>(std::strlen(host));
    char buffer[256];
    // Goes in as the room available and comes back as the length without the terminator.
    uint32_t size = sizeof buffer;
    EXPECT_EQ(btk_GetComputerNameA(buffer, &size), 1);
    EXPECT_EQ(size, length);
    EXPECT_STREQ(buffer, host);
    // Room for the name but not for its terminator: the call fails and size becomes the room
    // needed, terminator included.
    size = length;
    EXPECT_EQ(btk_GetComputerNameA(buffer, &size), 0);
    EXPECT_EQ(size, length + 1);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_BUFFER_OVERFLOW);
}

TEST(Utf8Win32, TheLayerLeavesTheDriveTypeEntryAlone)
{
    // Starts out zeroed, so an entry that the fill function does not set stays null.
    btk_call_record record{};
    btk_utf8_overrides_fill(&record);
    EXPECT_EQ(record.entries[BTK_CALL_GetDriveTypeA], nullptr);
    EXPECT_EQ(record.entries[BTK_CALL_CreateFileA], reinterpret_cast<btk_call_fn>(&btk_utf8_CreateFileA));
    EXPECT_EQ(record.entries[BTK_CALL_RegQueryValueExA], reinterpret_cast<btk_call_fn>(&btk_utf8_RegQueryValueExA));
    // The pairs that share a native function share a wrapper.
    EXPECT_EQ(record.entries[BTK_CALL__findfirst64], record.entries[BTK_CALL__findfirst64_2]);
    EXPECT_EQ(record.entries[BTK_CALL__utime64], record.entries[BTK_CALL__utime64_2]);
}
