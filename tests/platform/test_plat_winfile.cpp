/*
 * Checks Windows-style file calls against a real POSIX file system: the tests act through the
 * plat_ functions and then look at the result with stat, access, getcwd or read_file. Except for
 * the time conversions, each test works in a ScratchDir of its own, so names such as "missing" are
 * known not to exist there. Failures are judged twice, by the return value and by
 * plat_get_last_error, which has to be read before another plat_ call can replace the code. Steps
 * within a test often build on the files left by earlier steps, so their order matters. ASSERT
 * guards what later steps need, EXPECT lets the test go on.
 */
#include "platform/plat_winfile.h"

#include "platform/plat_lasterror.h"
#include "platform/plat_utf16.h"
#include "tests/support/scratch_dir.h"

#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The converted text is a malloc-style buffer owned by the caller, so it is copied into the string
// before it is freed.
std::u16string utf16_of(const std::string& text)
{
    char16_t* converted = plat_utf8_to_u16_dup(text.c_str());
    std::u16string result(converted);
    std::free(converted);
    return result;
}

// A failed conversion gives an empty string, so a comparison with the expected text fails in the
// test instead of crashing it.
std::string narrow(const char16_t* text)
{
    char* converted = plat_u16_to_utf8_dup(text);
    std::string result(converted != nullptr ? converted : "");
    std::free(converted);
    return result;
}

// Fixes sharing to 0, no security attributes and normal attributes, so that callers vary only the
// path, disposition and access.
PlatHandle create_file(const std::string& path, uint32_t disposition,
                       uint32_t access = PLAT_GENERIC_READ | PLAT_GENERIC_WRITE)
{
    return plat_create_file_a(path.c_str(), access, 0, nullptr, disposition, PLAT_FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

TEST(PlatWinFile, CreateFileDispositions)
{
    ScratchDir dir;
    const std::string existing = dir / "existing";
    ASSERT_TRUE(write_file(existing, "contents"));
    struct Case {
        std::string path;
        uint32_t disposition;
        bool opens;
        uint32_t last_error;
        const char* contents_after;  // null: the file must not exist
    };
    // The rows run in order on the same "existing" file. PLAT_CREATE_ALWAYS empties it, so that
    // row has to follow the ones that still expect "contents". The last row passes a number that
    // is no disposition: the call must refuse it and leave no file behind.
    const Case cases[] = {
        {existing, PLAT_CREATE_NEW, false, PLAT_ERROR_FILE_EXISTS, "contents"},
        {existing, PLAT_OPEN_EXISTING, true, PLAT_ERROR_SUCCESS, "contents"},
        {existing, PLAT_OPEN_ALWAYS, true, PLAT_ERROR_ALREADY_EXISTS, "contents"},
        {existing, PLAT_CREATE_ALWAYS, true, PLAT_ERROR_ALREADY_EXISTS, ""},
        {dir / "missing", PLAT_OPEN_EXISTING, false, PLAT_ERROR_FILE_NOT_FOUND, nullptr},
        {dir / "nodir/file", PLAT_OPEN_EXISTING, false, PLAT_ERROR_PATH_NOT_FOUND, nullptr},
        {dir / "fresh", PLAT_OPEN_ALWAYS, true, PLAT_ERROR_SUCCESS, ""},
        {dir / "other", 99, false, PLAT_ERROR_INVALID_PARAMETER, nullptr},
    };
    for (const Case& c : cases) {
        PlatHandle h = create_file(c.path, c.disposition);
        EXPECT_EQ(h != PLAT_INVALID_HANDLE_VALUE, c.opens) << c.path << " " << c.disposition;
        // Read before the handle is examined or closed, as those calls may set a code of their
        // own. Rows that open without finding a file expect PLAT_ERROR_SUCCESS, so a code left by
        // an earlier row fails here. An open can also succeed and still report
        // PLAT_ERROR_ALREADY_EXISTS.
        EXPECT_EQ(plat_get_last_error(), c.last_error) << c.path << " " << c.disposition;
        if (h != PLAT_INVALID_HANDLE_VALUE) {
            EXPECT_EQ(plat_handle_kind(h), PlatHandleKind::Descriptor);
            EXPECT_EQ(plat_close_handle(h), 1);
        }
        // Checked for refused opens too: PLAT_CREATE_NEW on "existing" must leave its contents
        // alone, and a failed open of "missing" must not create it.
        if (c.contents_after != nullptr)
            EXPECT_EQ(read_file(c.path), c.contents_after) << c.path;
        else
            EXPECT_NE(access(c.path.c_str(), F_OK), 0) << c.path;
    }
}

TEST(PlatWinFile, TheOwnerOnlyDescriptorMakesFilesTheOwnersAlone)
{
    ScratchDir dir;
    // The first field carries the structure's own size; the descriptor in the second is what asks
    // for owner-only access.
    PlatSecurityAttributes owner_only = {sizeof owner_only, PLAT_OWNER_ONLY_DESCRIPTOR, 0};
    struct Case {
        const char* name;
        PlatSecurityAttributes* security;
        uint32_t attributes;
        mode_t mode; // before the process's umask
    };
    const Case cases[] = {
        {"private", &owner_only, PLAT_FILE_ATTRIBUTE_NORMAL, 0600},
        {"private_read_only", &owner_only, PLAT_FILE_ATTRIBUTE_READONLY, 0400},
        {"shared", nullptr, PLAT_FILE_ATTRIBUTE_NORMAL, 0666},
    };
    // POSIX can only read the umask by setting another one, so it is set to 0 and put back at
    // once, before a file is created.
    const mode_t mask = umask(0);
    umask(mask);
    for (const Case& c : cases) {
        const std::string path = dir / c.name;
        // The read-only row also asks for write access and must get its handle: the mode given at
        // creation restricts later opens, not the one that creates the file.
        PlatHandle h = plat_create_file_a(path.c_str(), PLAT_GENERIC_WRITE, 0, c.security, PLAT_CREATE_NEW,
                                          c.attributes, nullptr);
        ASSERT_NE(h, PLAT_INVALID_HANDLE_VALUE) << c.name;
        EXPECT_EQ(plat_close_handle(h), 1);
        struct stat status{};
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        // The umask can only take bits away. With a mask of 022, "shared" becomes 0666 & ~022 =
        // 0644, while "private" stays 0600 because 022 has no owner bits.
        EXPECT_EQ(status.st_mode & 0777, c.mode & ~mask) << c.name;
    }
}

// A plain open of a directory is refused as access denied, not as a missing file; with the backup
// flag the handle is good enough to ask for times.
TEST(PlatWinFile, DirectoriesOpenOnlyWithBackupSemantics)
{
    ScratchDir dir;
    EXPECT_EQ(create_file(dir.path(), PLAT_OPEN_EXISTING, PLAT_GENERIC_READ), PLAT_INVALID_HANDLE_VALUE);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_ACCESS_DENIED);
    // Access 0 asks for neither reading nor writing, which is enough to query the directory's
    // times.
    PlatHandle h = plat_create_file_a(dir.path().c_str(), 0, 0, nullptr, PLAT_OPEN_EXISTING,
                                      PLAT_FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(h, PLAT_INVALID_HANDLE_VALUE);
    PlatFileTime write{};
    EXPECT_EQ(plat_get_file_time(h, nullptr, nullptr, &write), 1);
    // The directory was just made, so its time must be recent. A time left at zero would lie in
    // 1601, a negative number of Unix seconds, and fail.
    EXPECT_GT(plat_file_time_to_unix(write), 1600000000);
    EXPECT_EQ(plat_close_handle(h), 1);
}

TEST(PlatWinFile, DeleteOnCloseLeavesNoName)
{
    ScratchDir dir;
    const std::string path = dir / "scratch";
    PlatHandle h = plat_create_file_a(path.c_str(), PLAT_GENERIC_WRITE, 0, nullptr, PLAT_CREATE_NEW,
                                      PLAT_FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(h, PLAT_INVALID_HANDLE_VALUE);
    // The file must be usable through its descriptor while the handle is open.
    EXPECT_EQ(write(plat_handle_descriptor(h), "x", 1), 1);
    EXPECT_EQ(plat_close_handle(h), 1);
    // Only the state after closing is checked; whether the name vanishes at the open or at the
    // close is left open.
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST(PlatWinFile, WideNamesReachTheUtf8File)
{
    ScratchDir dir;
    // A hex escape in a C string takes in every hex digit that follows it. Here "t", the space and
    // the dot end the escapes, so a changed name that goes on with a letter from a to f would need
    // the literal split.
    const std::u16string name = utf16_of(dir / "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC.txt");
    PlatHandle h = plat_create_file_w(name.c_str(), PLAT_GENERIC_WRITE, 0, nullptr, PLAT_CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, PLAT_INVALID_HANDLE_VALUE);
    EXPECT_EQ(plat_close_handle(h), 1);
    EXPECT_EQ(access((dir / "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC.txt").c_str(), F_OK), 0);

    PlatFindDataW data;
    PlatHandle search = plat_find_first_file_w(utf16_of(dir / "*.txt").c_str(), &data);
    ASSERT_NE(search, PLAT_INVALID_HANDLE_VALUE);
    // A search reports the bare name without the directory, in UTF-16 again.
    EXPECT_EQ(std::u16string(data.name), u"\u00e9t\u00e9 \u20ac.txt");
    EXPECT_EQ(plat_find_close(search), 1);

    // An unpaired surrogate cannot name a host file.
    const char16_t broken[] = {u'a', 0xD800, 0};
    EXPECT_EQ(plat_create_file_w(broken, PLAT_GENERIC_READ, 0, nullptr, PLAT_OPEN_EXISTING, 0, nullptr),
              PLAT_INVALID_HANDLE_VALUE);
}

TEST(PlatWinFile, FindMatchesWildcardsAndEnds)
{
    ScratchDir dir;
    for (const char* name : {"a.txt", "b.txt", "c.log", "noext", ".hidden"})
        ASSERT_TRUE(write_file(dir / name, "12345"));
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    struct Case {
        const char* pattern;
        std::set<std::string> names;
    };
    // "?" takes exactly one character. For "?.*", the name ".." matches (a dot, a dot, then
    // nothing), but "." has no second dot and ".hidden" has "h" where the dot is needed. "*.*"
    // follows the Windows rule and matches names without a dot too, such as "noext" and "sub".
    const Case cases[] = {
        {"*.txt", {"a.txt", "b.txt"}},
        {"?.*", {"..", "a.txt", "b.txt", "c.log"}},
        {"*.*", {".", "..", "a.txt", "b.txt", "c.log", "noext", ".hidden", "sub"}},
        {"noext", {"noext"}},
    };
    for (const Case& c : cases) {
        std::set<std::string> seen;
        PlatFindDataA data;
        PlatHandle search = plat_find_first_file_a((dir / c.pattern).c_str(), &data);
        ASSERT_NE(search, PLAT_INVALID_HANDLE_VALUE) << c.pattern;
        // The first search call already fills data, so the entry is handled before the next one is
        // fetched. The set makes the comparison independent of the order in which the host lists
        // the directory.
        do {
            seen.insert(data.name);
            const std::string name = data.name;
            // The attributes are compared whole: a directory or hidden entry must not carry
            // PLAT_FILE_ATTRIBUTE_NORMAL as well, since that value stands alone.
            if (name == "sub") {
                EXPECT_EQ(data.attributes, PLAT_FILE_ATTRIBUTE_DIRECTORY);
            } else if (name == ".hidden") {
                EXPECT_EQ(data.attributes, PLAT_FILE_ATTRIBUTE_HIDDEN);
            } else if (name == "a.txt") {
                EXPECT_EQ(data.size_low, 5u);
            }
        } while (plat_find_next_file_a(search, &data) == 1);
        // A return other than 1 ends the loop for the end of the list and for an error alike; this
        // code tells them apart, so it is read before the search is closed.
        EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_NO_MORE_FILES);
        EXPECT_EQ(plat_find_close(search), 1);
        EXPECT_EQ(seen, c.names) << c.pattern;
    }
    PlatFindDataA data;
    // No match in a directory that exists and a directory that is missing are both failures of the
    // first call, but with different codes.
    EXPECT_EQ(plat_find_first_file_a((dir / "*.none").c_str(), &data), PLAT_INVALID_HANDLE_VALUE);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(plat_find_first_file_a((dir / "nodir/*").c_str(), &data), PLAT_INVALID_HANDLE_VALUE);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(plat_find_close(PLAT_INVALID_HANDLE_VALUE), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_HANDLE);
}

TEST(PlatWinFile, AttributesFollowPermissionsAndNames)
{
    ScratchDir dir;
    const std::string file = dir / "file";
    ASSERT_TRUE(write_file(file, "x"));
    EXPECT_EQ(plat_get_file_attributes_a(file.c_str()), PLAT_FILE_ATTRIBUTE_NORMAL);
    ASSERT_EQ(plat_set_file_attributes_a(file.c_str(), PLAT_FILE_ATTRIBUTE_READONLY), 1);
    EXPECT_EQ(plat_get_file_attributes_a(file.c_str()), PLAT_FILE_ATTRIBUTE_READONLY);
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // 0222 covers the write bits of owner, group and others; read-only must clear all three.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    ASSERT_EQ(plat_set_file_attributes_a(file.c_str(), PLAT_FILE_ATTRIBUTE_NORMAL), 1);
    EXPECT_EQ(plat_get_file_attributes_a(file.c_str()), PLAT_FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(plat_get_file_attributes_a(dir.path().c_str()), PLAT_FILE_ATTRIBUTE_DIRECTORY);
    // The link points at an ordinary file, so the reparse attribute shows that the link itself is
    // described, not its target. Hidden comes from the leading dot of the link's name.
    ASSERT_EQ(symlink(file.c_str(), (dir / ".link").c_str()), 0);
    EXPECT_EQ(plat_get_file_attributes_a((dir / ".link").c_str()),
              PLAT_FILE_ATTRIBUTE_HIDDEN | PLAT_FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(plat_get_file_attributes_a((dir / "missing").c_str()), PLAT_INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(plat_set_file_attributes_w(utf16_of(dir / "missing").c_str(), 0), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_FILE_NOT_FOUND);
}

TEST(PlatWinFile, DirectoriesAndDeletion)
{
    ScratchDir dir;
    const std::string sub = dir / "sub";
    EXPECT_EQ(plat_create_directory_a(sub.c_str(), nullptr), 1);
    EXPECT_EQ(plat_create_directory_a(sub.c_str(), nullptr), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_ALREADY_EXISTS);
    // The parent "a" does not exist: it is not created on the way, and the code differs from the
    // one for an existing directory.
    EXPECT_EQ(plat_create_directory_a((dir / "a/b").c_str(), nullptr), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_PATH_NOT_FOUND);
    // 0700 differs from what a default creation usually gives (0777 with a mask of 022 is 0755),
    // so the check below shows that the mode was taken from the template directory.
    ASSERT_EQ(chmod(sub.c_str(), 0700), 0);
    EXPECT_EQ(plat_create_directory_ex_a(sub.c_str(), (dir / "copy").c_str(), nullptr), 1);
    struct stat st;
    ASSERT_EQ(stat((dir / "copy").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ASSERT_TRUE(write_file(sub + "/f", "x"));
    // Deleting a directory as a file is refused for what it is. The same call on the same path
    // further down, once the directory is gone, reports a missing file.
    EXPECT_EQ(plat_delete_file_a(sub.c_str()), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_ACCESS_DENIED);
    // The directory still holds "f", so removal must fail; the file goes first, then the
    // directory.
    EXPECT_EQ(plat_remove_directory_a(sub.c_str()), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_DIR_NOT_EMPTY);
    EXPECT_EQ(plat_delete_file_w(utf16_of(sub + "/f").c_str()), 1);
    EXPECT_EQ(plat_remove_directory_w(utf16_of(sub).c_str()), 1);
    EXPECT_EQ(plat_delete_file_a(sub.c_str()), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_FILE_NOT_FOUND);
}

TEST(PlatWinFile, MoveHonoursReplaceAndCopyHonoursFailIfExists)
{
    ScratchDir dir;
    const std::string a = dir / "a", b = dir / "b", c = dir / "c";
    ASSERT_TRUE(write_file(a, "alpha"));
    ASSERT_TRUE(write_file(b, "beta"));
    // A bare POSIX rename would silently replace b, so a plain move has to detect the existing
    // target itself and leave both files as they were.
    EXPECT_EQ(plat_move_file_a(a.c_str(), b.c_str()), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_ALREADY_EXISTS);
    EXPECT_EQ(read_file(b), "beta");
    EXPECT_EQ(plat_move_file_ex_a(a.c_str(), b.c_str(), PLAT_MOVEFILE_REPLACE_EXISTING), 1);
    EXPECT_EQ(read_file(b), "alpha");
    EXPECT_NE(access(a.c_str(), F_OK), 0);
    // The refused move must leave b in place and create no c, because the copy below reads b and
    // fails if c exists.
    EXPECT_EQ(plat_move_file_ex_a(b.c_str(), c.c_str(), PLAT_MOVEFILE_DELAY_UNTIL_REBOOT), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_NOT_SUPPORTED);

    ASSERT_EQ(chmod(b.c_str(), 0640), 0);
    // The last argument, 1, makes an existing target an error. The first copy finds no c and
    // succeeds; the same call repeated below must fail.
    EXPECT_EQ(plat_copy_file_a(b.c_str(), c.c_str(), 1), 1);
    EXPECT_EQ(read_file(c), "alpha");
    struct stat sb, sc;
    ASSERT_EQ(stat(b.c_str(), &sb), 0);
    ASSERT_EQ(stat(c.c_str(), &sc), 0);
    EXPECT_EQ(sc.st_mode & 07777, 0640u);
    // Only whole seconds are compared, so a copy that loses the fraction of the modification time
    // still passes.
    EXPECT_EQ(sc.st_mtim.tv_sec, sb.st_mtim.tv_sec);
    EXPECT_EQ(plat_copy_file_a(b.c_str(), c.c_str(), 1), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_FILE_EXISTS);
    EXPECT_EQ(plat_copy_file_w(utf16_of(dir / "none").c_str(), utf16_of(c).c_str(), 0), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_FILE_NOT_FOUND);
}

TEST(PlatWinFile, CopyProgressSeesEveryChunkAndCanCancel)
{
    ScratchDir dir;
    const std::string source = dir / "source", target = dir / "target";
    ASSERT_TRUE(write_file(source, std::string(200000, 'z')));
    // State handed to the callback through its data pointer; last starts at -1 so that a callback
    // never called cannot look like one that reported 0 bytes.
    struct Progress {
        int calls = 0;
        int64_t last = -1;
        uint32_t answer_after_first = PLAT_PROGRESS_CONTINUE;
    };
    // The lambda captures nothing, which lets it convert to a plain function pointer.
    auto routine = [](int64_t total, int64_t done, int64_t, int64_t, uint32_t, uint32_t reason, PlatHandle, PlatHandle,
                      void* data) -> uint32_t {
        auto* p = static_cast<Progress*>(data);
        EXPECT_EQ(total, 200000);
        EXPECT_EQ(reason, p->calls == 0 ? PLAT_CALLBACK_STREAM_SWITCH : PLAT_CALLBACK_CHUNK_FINISHED);
        p->last = done;
        // The old count is tested and then raised: the opening call continues in both runs, and
        // answer_after_first applies from the second call, after the first chunk.
        return p->calls++ == 0 ? PLAT_PROGRESS_CONTINUE : p->answer_after_first;
    };
    Progress whole;
    ASSERT_EQ(plat_copy_file_ex_a(source.c_str(), target.c_str(), routine, &whole, nullptr, 0), 1);
    EXPECT_EQ(whole.last, 200000);
    // Three full chunks make 3 * 65536 = 196608 bytes, and the fourth carries the remaining 3392.
    EXPECT_EQ(whole.calls, 5);  // the start and four chunks of at most 64 KB
    EXPECT_EQ(read_file(target).size(), 200000u);

    Progress cancelled;
    cancelled.answer_after_first = PLAT_PROGRESS_CANCEL;
    EXPECT_EQ(plat_copy_file_ex_a(source.c_str(), (dir / "other").c_str(), routine, &cancelled, nullptr, 0), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_REQUEST_ABORTED);
    // At least one chunk had been copied when the cancel came, so this shows that the partial
    // target is removed.
    EXPECT_NE(access((dir / "other").c_str(), F_OK), 0);

    // Already set before the call and used without a callback, so the flag alone must stop the
    // copy.
    int32_t cancel = 1;
    EXPECT_EQ(plat_copy_file_ex_a(source.c_str(), (dir / "other").c_str(), nullptr, nullptr, &cancel, 0), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_REQUEST_ABORTED);
}

TEST(PlatWinFile, FullPathNamesResolveByText)
{
    ScratchDir dir;
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    char cwd[4096];
    // The expected paths are built from what getcwd reports, as the scratch path may lead through
    // a symbolic link and be spelled differently.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string here = cwd;
    struct Case {
        const char* name;
        std::string full;
        const char* file_part;
    };
    // None of these paths exists; they are worked out as text. In "a/b/../c" the ".." drops "b",
    // giving "a/c" below the current directory. At the root ".." has nothing to drop and stays at
    // "/". A trailing slash is kept and means that there is no file part.
    const Case cases[] = {
        {"a/b/../c", here + "/a/c", "c"},
        {"/x/./y//z", "/x/y/z", "z"},
        {"/../..", "/", nullptr},
        {"sub/", here + "/sub/", nullptr},
        {".", here, nullptr},
    };
    for (const Case& c : cases) {
        char buffer[4096];
        // Starts as a non-null dummy, so that a null afterwards proves that the call wrote it.
        char* part = reinterpret_cast<char*>(1);
        const uint32_t n = plat_get_full_path_name_a(c.name, sizeof buffer, buffer, &part);
        ASSERT_EQ(n, c.full.size()) << c.name;
        EXPECT_EQ(std::string(buffer), c.full) << c.name;
        // The row for "." takes neither branch: its result equals the current directory, and its
        // file part is deliberately not compared.
        if (c.file_part == nullptr && c.full != here) {
            EXPECT_EQ(part, nullptr) << c.name;
        } else if (c.file_part != nullptr) {
            EXPECT_STREQ(part, c.file_part) << c.name;
        }
    }
    // Too small a buffer: the size needed with its terminator, buffer untouched.
    char small[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(plat_get_full_path_name_a("/abcdef", sizeof small, small, nullptr), 8u);
    EXPECT_EQ(small[0], '#');
    EXPECT_EQ(plat_get_full_path_name_a("", sizeof small, small, nullptr), 0u);
    char16_t wbuffer[64];
    char16_t* wpart = nullptr;
    // The count is in UTF-16 units without the terminator: 7 here, although the same path takes 9
    // bytes in UTF-8.
    EXPECT_EQ(plat_get_full_path_name_w(u"/d\u00e9j\u00e0/f", 64, wbuffer, &wpart), 7u);
    EXPECT_EQ(std::u16string(wbuffer), u"/d\u00e9j\u00e0/f");
    EXPECT_EQ(std::u16string(wpart), u"f");
}

TEST(PlatWinFile, CurrentDirectorySizeRule)
{
    ScratchDir dir;
    ASSERT_EQ(plat_set_current_directory_w(utf16_of(dir.path()).c_str()), 1);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const uint32_t n = static_cast<uint32_t>(std::strlen(cwd));
    char buffer[4096];
    std::memset(buffer, '#', sizeof buffer);
    // A buffer of n has room for the text but not its terminator, so the call answers the size
    // needed, n + 1, and writes nothing. With n + 1 it succeeds and answers n. A result below the
    // size passed therefore means success.
    EXPECT_EQ(plat_get_current_directory_a(n, buffer), n + 1);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(plat_get_current_directory_a(0, nullptr), n + 1);
    EXPECT_EQ(plat_get_current_directory_a(n + 1, buffer), n);
    EXPECT_STREQ(buffer, cwd);
    char16_t wbuffer[4096];
    // The byte count n also serves for the wide call, which holds as long as the scratch path is
    // plain ASCII.
    EXPECT_EQ(plat_get_current_directory_w(4096, wbuffer), n);
    EXPECT_EQ(narrow(wbuffer), cwd);
    EXPECT_EQ(plat_set_current_directory_a((dir / "missing").c_str()), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_FILE_NOT_FOUND);
}

TEST(PlatWinFile, TempFileNamesAreCreatedOnce)
{
    ScratchDir dir;
    char name[PLAT_MAX_PATH];
    const uint32_t number = plat_get_temp_file_name_a(dir.path().c_str(), "prefix", 0, name);
    ASSERT_NE(number, 0u);
    char expected[PLAT_MAX_PATH];
    // Three characters of the prefix are kept and the returned number follows in upper-case hex:
    // 0x1A2B would give "pre1A2B.TMP".
    std::snprintf(expected, sizeof expected, "%s/pre%X.TMP", dir.path().c_str(), number);
    EXPECT_STREQ(name, expected);
    EXPECT_EQ(access(name, F_OK), 0);

    char second[PLAT_MAX_PATH];
    // The first file still exists, so the same request has to settle on another name.
    ASSERT_NE(plat_get_temp_file_name_a(dir.path().c_str(), "prefix", 0, second), 0u);
    EXPECT_STRNE(name, second);

    // A given number only forms the name.
    EXPECT_EQ(plat_get_temp_file_name_a((dir.path() + "/").c_str(), "", 0x1AB, name), 0x1ABu);
    // The directory's own trailing slash is not doubled, and an empty prefix leaves just the
    // number.
    EXPECT_EQ(std::string(name), dir / "1AB.TMP");
    EXPECT_NE(access(name, F_OK), 0);

    char16_t wname[PLAT_MAX_PATH];
    const uint32_t wnumber = plat_get_temp_file_name_w(utf16_of(dir.path()).c_str(), u"\u00e9\u00e9\u00e9\u00e9", 0, wname);
    ASSERT_NE(wnumber, 0u);
    // The prefix is cut to three characters, not three bytes: three of the four accented letters
    // remain, six bytes in UTF-8.
    std::snprintf(expected, sizeof expected, "%s/\xC3\xA9\xC3\xA9\xC3\xA9%X.TMP", dir.path().c_str(), wnumber);
    EXPECT_EQ(narrow(wname), expected);

    const std::string long_path(PLAT_MAX_PATH - 13, 'a');
    // The directory does not exist either, but the length is what must be reported.
    EXPECT_EQ(plat_get_temp_file_name_a(long_path.c_str(), "p", 0, name), 0u);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(plat_get_temp_file_name_a((dir / "missing").c_str(), "p", 0, name), 0u);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_PATH_NOT_FOUND);
}

TEST(PlatWinFile, VolumesAndDrives)
{
    ScratchDir dir;
    EXPECT_EQ(plat_get_logical_drives(), 0u);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(plat_set_volume_label_a("/", "x"), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_NOT_SUPPORTED);
    const uint32_t type = plat_get_drive_type_a(dir.path().c_str());
    // The answer depends on where the host keeps its scratch directory, so each of these types is
    // accepted.
    EXPECT_TRUE(type == PLAT_DRIVE_FIXED || type == PLAT_DRIVE_RAMDISK || type == PLAT_DRIVE_REMOTE) << type;
    EXPECT_EQ(plat_get_drive_type_a((dir / "missing").c_str()), PLAT_DRIVE_NO_ROOT_DIR);
    ASSERT_TRUE(write_file(dir / "file", "x"));
    EXPECT_EQ(plat_get_drive_type_w(utf16_of(dir / "file").c_str()), PLAT_DRIVE_NO_ROOT_DIR);

    // Filled so that the terminator found below proves that an empty label was written.
    char16_t volume[8] = {u'#'};
    char16_t file_system[32];
    uint32_t serial = 0, max_component = 0, flags = 0;
    ASSERT_EQ(plat_get_volume_information_w(utf16_of(dir.path()).c_str(), volume, 8, &serial, &max_component, &flags,
                                            file_system, 32),
              1);
    EXPECT_EQ(volume[0], 0);
    EXPECT_GE(max_component, 255u);
    EXPECT_NE(flags & PLAT_FILE_CASE_SENSITIVE_SEARCH, 0u);
    EXPECT_NE(file_system[0], 0);
    // One unit holds only the terminator, and the name was just seen not to be empty, so it cannot
    // fit.
    EXPECT_EQ(plat_get_volume_information_w(utf16_of(dir.path()).c_str(), nullptr, 0, nullptr, nullptr, nullptr,
                                            file_system, 1),
              0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INSUFFICIENT_BUFFER);
}

TEST(PlatWinFile, FileTimesConvertBothWays)
{
    const PlatFileTime epoch = plat_file_time_from_unix(0, 0);
    // A file time counts 100 ns steps from 1601, split into two 32-bit halves. Unix time 0 is
    // 11644473600 seconds later, times 10000000 steps.
    EXPECT_EQ((static_cast<uint64_t>(epoch.high) << 32) | epoch.low, 116444736000000000ull);
    // The fraction is dropped, not rounded: just under a second more must not give 1700000001.
    EXPECT_EQ(plat_file_time_to_unix(plat_file_time_from_unix(1700000000, 999999999)), 1700000000);
    EXPECT_EQ(plat_get_file_time(PLAT_INVALID_HANDLE_VALUE, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_HANDLE);
}
