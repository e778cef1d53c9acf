/*
 * Checks how path objects behave by kind of location: network names, the three standard streams,
 * and the current directory of the process. Most cases build an object from a name, run an
 * operation on it directly or through the dkaloc_call dispatchers, and compare the result code and
 * the text ranges inside the object. The current-directory tests change state shared by the whole
 * process, so they note the directory first and compare it with getcwd after each accepted or
 * refused change. Event callbacks and the standard stream objects also outlive a single call,
 * which makes the order of registering, closing and freeing matter.
 */
#include "coretools/files/dka_component.h"
#include "coretools/files/dka_events.h"
#include "coretools/files/dka_io.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "coretools/files/dkafs.h"
#include "tests/coretools/files/working_directory.h"
#include "tests/support/runtime_streams.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// A range is a half-open pair of offsets into the object's single name buffer, so the character at
// end is left out and equal offsets give no text.
std::u16string range_text(const dka* object, int32_t index)
{
    return std::u16string(object->name + object->ranges[index].start, object->name + object->ranges[index].end);
}

// Gives the folder part of an object as text, without the file name. The neutral form uses forward
// slashes and the other one the native separators of the location's kind, so a network name reads
// //srv/share/ or \\srv\share\.
std::u16string location(dka* object, bool neutral)
{
    char16_t text[DKA_NAME_MAX] = {};
    if (neutral)
        dka_get_neutral_location(object, text, nullptr);
    else
        dka_get_location_string(object, text, nullptr);
    return text;
}

} // namespace

TEST(DkaUncKind, ClaimsAndLocationStrings)
{
    // The stored ranges use forward slashes whichever way the name was typed, and each keeps its
    // leading separator. Joined in order they give the neutral text: "//srv" + "/share" + "/dir/"
    // is "//srv/share/dir/". The file name f.txt belongs to none of them. A share named without a
    // folder still gets the path "/".
    const struct {
        const char16_t* name;
        const char16_t* host;
        const char16_t* share;
        const char16_t* path;
        const char16_t* native;
        const char16_t* neutral;
    } cases[] = {
        {u"\\\\srv\\share\\dir\\f.txt", u"//srv", u"/share", u"/dir/", u"\\\\srv\\share\\dir\\", u"//srv/share/dir/"},
        {u"//srv/share/dir/f.txt", u"//srv", u"/share", u"/dir/", u"\\\\srv\\share\\dir\\", u"//srv/share/dir/"},
        {u"\\\\srv\\share", u"//srv", u"/share", u"/", u"\\\\srv\\share\\", u"//srv/share/"},
        {u"\\\\srv", u"//srv", u"", u"", u"\\\\srv", u"//srv"},
    };
    for (const auto& c : cases) {
        dka* object = dka_new_from_wpath(c.name);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->loc_type, DKA_LOC_UNC);
        EXPECT_EQ(range_text(object, DKA_LOC1), c.host);
        EXPECT_EQ(range_text(object, DKA_LOC2), c.share);
        EXPECT_EQ(range_text(object, DKA_LOC3), c.path);
        EXPECT_EQ(location(object, false), c.native);
        EXPECT_EQ(location(object, true), c.neutral);
        EXPECT_EQ(dka_is_remote_mounted(object), 1);
        dka_free_qor_file(&object);
    }
    dka* object = nullptr;
    // The claim is made directly on a fresh object, so the result shows the network kind's own
    // refusal and not a fallback to another kind. In "///x" no host name stands between the second
    // and third slash.
    ASSERT_EQ(dka_alloc_qor_file(&object), DKA_OK);
    int32_t consumed = 0;
    EXPECT_NE(dka_claim_location(object, u"///x", &consumed, DKA_LOC_UNC, DKA_LOC_NONE), DKA_OK);
    dka_free_qor_file(&object);
}

TEST(DkaUncKind, ParentsAndRefusedOperations)
{
    dka* share = dka_new_from_wpath(u"\\\\srv\\share");
    ASSERT_NE(share, nullptr);
    dka* parent = nullptr;
    ASSERT_EQ(dka_alloc_qor_file(&parent), DKA_OK);
    // Each step up drops one level: the share's parent is its server, and the server's parent is
    // the bare "//".
    ASSERT_EQ(dkaloc_call_FF(share, DkaMakeParent, parent), DKA_OK);
    EXPECT_EQ(range_text(parent, DKA_LOC1), u"//srv");
    EXPECT_EQ(range_text(parent, DKA_LOC2), u"");
    // The next call writes its answer into parent again, so the server is cloned first to serve as
    // the input.
    dka* server = dka_clone(parent);
    ASSERT_EQ(dkaloc_call_FF(server, DkaMakeParent, parent), DKA_OK);
    EXPECT_EQ(range_text(parent, DKA_LOC1), u"//");
    dka* root = dka_clone(parent);
    // Nothing lies above the bare "//", so the climb ends in an error code of its own and not in
    // the same object again.
    EXPECT_EQ(dkaloc_call_FF(root, DkaMakeParent, parent), DKA_IMPOSSIBLE_PATH);
    EXPECT_EQ(dkaloc_call_F(root, DkaIsFolder), 12);
    // This object has a folder and a file name below its share. The location's parent operation
    // works from the root of a location only and reports a plain failure here, unlike the
    // impossible path above.
    dka* deeper = dka_new_from_wpath(u"\\\\srv\\share\\dir\\f.txt");
    EXPECT_EQ(dkaloc_call_FF(deeper, DkaMakeParent, parent), DKA_FAILED) << "not at the root of its location";
    EXPECT_EQ(dkaloc_call_FP(deeper, DkaSetFileMTime, nullptr), DKA_INVALID);
    EXPECT_EQ(dkaloc_call_F(deeper, DkaLocDisallowsTarnis), 1);
    EXPECT_EQ(dkaloc_call_F(server, DkaLocDisallowsTarnis), 0);
    EXPECT_EQ(dka_access(server, 0), 0) << "no server can be enumerated from this host";
    EXPECT_EQ(dka_access(deeper, 0), 0);
    // The loop variable is a copy of each pointer, so the five variables still hold their old
    // values afterwards and must not be used again.
    for (dka* object : {share, parent, server, root, deeper})
        dka_free_qor_file(&object);
}

TEST(DkaStdioKind, ClaimsOpensAndAccess)
{
    // The whole name has to match: one letter too many after "out", a single slash, or another
    // character in place of the colon each leave the name to some other kind.
    const struct {
        const char16_t* name;
        bool claimed;
    } claims[] = {{u"stdio://out", true}, {u"stdio://in", true}, {u"stdio://err", true},
                  {u"stdio://outx", false}, {u"stdio:/out", false}, {u"stdiox//out", false}};
    for (const auto& c : claims) {
        dka* object = dka_new_from_wpath(c.name);
        // The null test comes first because a name that is not claimed might yield no object at
        // all, and loc_type could not be read then.
        const bool stdio = object != nullptr && object->loc_type == DKA_LOC_STDIO;
        EXPECT_EQ(stdio, c.claimed);
        dka_free_qor_file(&object);
    }
    // Each stream opens only in its own direction: standard input refuses "w", and standard output
    // refuses "r".
    const struct {
        const char* name;
        const char* mode;
        int32_t want;
    } opens[] = {{"stdio://in", "w", DKA_CANNOT_OPEN},
                 {"stdio://out", "r", DKA_CANNOT_OPEN},
                 {"stdio://err", "w", DKA_OK},
                 {"stdio://in", "r", DKA_OK}};
    for (const auto& c : opens) {
        dka* object = dka_new_from_path(c.name);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(dka_fopen_str(object, DKA_VERSION_AS_NAMED, c.mode), c.want) << c.name << " " << c.mode;
        dka_dispose(&object);
    }
    // The modes follow the access() convention: 4 asks for reading, 2 for writing, 0 for
    // existence. Existence is answered 0 for all three streams, even for those that grant reading
    // or writing, so a caller cannot use mode 0 to find out whether a stream is usable.
    const struct {
        const char* name;
        int32_t mode;
        int32_t want;
    } access[] = {{"stdio://in", 4, 1},  {"stdio://in", 2, 0},  {"stdio://out", 2, 1}, {"stdio://err", 2, 1},
                  {"stdio://out", 4, 0}, {"stdio://in", 0, 0},  {"stdio://out", 0, 0}, {"stdio://err", 0, 0}};
    for (const auto& c : access) {
        dka* object = dka_new_from_path(c.name);
        EXPECT_EQ(dka_access(object, c.mode), c.want) << c.name << " " << c.mode;
        dka_free_qor_file(&object);
    }
}

TEST(DkaStdStreams, OneObjectReopenedAfterAClose)
{
    // Repeated calls return the same object, already open. Callers share it, so a close by one of
    // them is felt by the others until dka_stdout is called again.
    dka* out = dka_stdout();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(dka_stdout(), out);
    EXPECT_EQ(dka_is_open(out), 1);
    // Reopened after a close, on what the runtime's standard output is then.
    std::string written = captured_stdout([&] {
        // The object was opened before the capture began. Closing it here makes the next
        // dka_stdout call bind to the redirected output, so the text lands in written.
        EXPECT_EQ(dka_close(out), DKA_OK);
        EXPECT_EQ(dka_stdout(), out);
        EXPECT_EQ(dka_is_open(out), 1);
        EXPECT_EQ(dka_fputs(out, "through the object\n"), DKA_OK);
        dka_flush_file(out);
        // Closed again while the capture is still active, so that the call after it reopens the
        // object on the restored output and not on the captured one.
        EXPECT_EQ(dka_close(out), DKA_OK);
    });
    EXPECT_EQ(written, "through the object\n");
    EXPECT_EQ(dka_stdout(), out);
    dka* err = dka_stderr();
    ASSERT_NE(err, nullptr);
    EXPECT_NE(err, out);
}

TEST(DkaCurDir, ChangingTheWorkingDirectory)
{
    ScratchDir dir;
    // Declared after dir and therefore destroyed before it, so its clean-up runs before that of
    // the scratch folder.
    const WorkingDirectory back;
    ASSERT_TRUE(write_file(dir / "f.txt", "x"));
    char real[PATH_MAX];
    // getcwd reports a path with links resolved. Without realpath the string comparisons below
    // would fail wherever the scratch folder is reached through a link.
    ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
    char before[PATH_MAX];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    dka* file = dka_new_file_from_path((std::string(real) + "/f.txt").c_str());
    // An object that names a file is refused before the process moves, which the comparison with
    // before confirms.
    EXPECT_EQ(dka_chdir(file), DKA_INVALID);
    char now[PATH_MAX];
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_STREQ(now, before) << "nothing changed";

    dka* target = dka_new_dir_from_path(real);
    ASSERT_EQ(dka_chdir(target), DKA_OK);
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_STREQ(now, real);
    // The library's own notion of the current directory has to follow the change, not just the one
    // the system keeps.
    EXPECT_EQ(location(dka_get_cur_dir(), false), location(target, false));
    EXPECT_EQ(dka_free_qor_file(&target), DKA_OK);

    // A callback may answer for the current directory.
    static dka* s_other;
    // The object is static so that the callback can reach it without a capture; a lambda with
    // captures would not convert to the plain function pointer that registration takes.
    s_other = dka_new_dir_from_path("/");
    // The callback hands its answer back through out and returns 1 to say that it gave one.
    DkaCurDirEventFn* answer = [](dka*, dka** out, void*) -> int32_t {
        *out = s_other;
        return 1;
    };
    dka_ctdka_add(DKA_EVENT_GET_CUR_DIR, reinterpret_cast<void*>(answer), nullptr);
    // The callback's very pointer comes back, not a copy. The second accessor skips the callback
    // and still returns the library's own object.
    EXPECT_EQ(dka_get_cur_dir(), s_other);
    EXPECT_NE(dka_get_cur_dir_object_made(), s_other);
    dka_ctdka_remove(DKA_EVENT_GET_CUR_DIR, reinterpret_cast<void*>(answer), nullptr);
    // A change-directory callback replaces the target.
    dka_ctdka_add(DKA_EVENT_CHDIR, reinterpret_cast<void*>(answer), nullptr);
    // The same file object was refused above. It succeeds now because the callback puts "/" in its
    // place before the folder check.
    ASSERT_EQ(dka_chdir(file), DKA_OK);
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_STREQ(now, "/");
    // Removal names the same event, function and data as the registration. It has to come before
    // s_other is freed, or a later directory change would be handed a dead object.
    dka_ctdka_remove(DKA_EVENT_CHDIR, reinterpret_cast<void*>(answer), nullptr);
    EXPECT_EQ(chdir(before), 0);
    dka_free_qor_file(&s_other);
    dka_free_qor_file(&file);
}

TEST(DkaCurDir, SettingItTakesOnlyALocalFolder)
{
    ScratchDir dir;
    const WorkingDirectory back;
    ASSERT_TRUE(write_file(dir / "f.txt", "x"));
    char real[PATH_MAX];
    ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
    char before[PATH_MAX];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);

    dka* file = dka_new_file_from_path((std::string(real) + "/f.txt").c_str());
    dka* network = nullptr;
    ASSERT_EQ(dka_alloc_qor_file(&network), DKA_OK);
    // The closing backslash makes this a folder, as the next check confirms. The refusal below is
    // thus due to the network location and not to the object being a file.
    ASSERT_EQ(dka_parse_to_qor_file(network, "\\\\host\\share\\dir\\"), DKA_OK);
    ASSERT_TRUE(dka_is_dir(network));
    const struct {
        const char* what;
        dka* object;
    } refused[] = {
        {"no object", nullptr},
        {"a file", file},
        {"a network folder", network},
    };
    for (const auto& c : refused) {
        // The three refusals share one code, so what names the failing row. The directory is
        // compared after each of them, since a refusal that had already moved the process would
        // otherwise go unnoticed.
        EXPECT_EQ(dka_set_cur_dir(c.object), DKA_INVALID) << c.what;
        char now[PATH_MAX];
        ASSERT_NE(getcwd(now, sizeof now), nullptr);
        EXPECT_STREQ(now, before) << c.what;
    }

    dka* target = dka_new_dir_from_path(real);
    ASSERT_EQ(dka_set_cur_dir(target), DKA_OK);
    char now[PATH_MAX];
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_STREQ(now, real);
    EXPECT_EQ(location(dka_get_cur_dir(), false), location(target, false));

    // A folder that has gone cannot be entered, and the process stays put.
    dka* gone = dka_new_dir_from_path((std::string(real) + "/gone/").c_str());
    // The name ends in a slash and so passes as a local folder; the failure comes from the attempt
    // to enter it. The process stays in real, the folder set just before, and not in the starting
    // directory.
    EXPECT_NE(dka_set_cur_dir(gone), DKA_OK);
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_STREQ(now, real);
    dka_free_qor_file(&gone);
    dka_free_qor_file(&target);
    dka_free_qor_file(&network);
    dka_free_qor_file(&file);
}

TEST(DkaStdioKind, AListingHandsTheStoredNameOutOnce)
{
    dka* folder = dka_new_from_path("stdio://out");
    dka* entry = nullptr;
    ASSERT_EQ(dka_alloc_qor_file(&entry), DKA_OK);
    dka_stream stream{};
    // The listing is driven by hand here, with a stream record on this stack frame attached to the
    // folder object.
    folder->stream = &stream;
    // The name to list comes from this argument and not from the folder object, which stands for
    // "out" while the entry comes back as "err".
    EXPECT_EQ(dkaloc_call_FLPPPI(folder, DkaDirOpen, nullptr, const_cast<char16_t*>(u"err"), nullptr, 0), DKA_OK);
    EXPECT_EQ(dkaloc_call_FLPPPI(folder, DkaDirReadNext, entry, nullptr, nullptr, 0), DKA_OK);
    EXPECT_EQ(entry->loc_type, DKA_LOC_STDIO);
    EXPECT_EQ(range_text(entry, DKA_NAME), u"err");
    EXPECT_EQ(dkaloc_call_FLPPPI(folder, DkaDirReadNext, entry, nullptr, nullptr, 0), DKA_EOF) << "once";
    // A refusing filter consumes the name all the same.
    auto refuse = [](dka*, const char16_t*, int, void*, int) { return 1; };
    // Opening again stores a new name, so the listing can be read once more after its end.
    EXPECT_EQ(dkaloc_call_FLPPPI(folder, DkaDirOpen, nullptr, const_cast<char16_t*>(u"in"), nullptr, 0), DKA_OK);
    // The unary plus turns the lambda into a function pointer, which the cast to void* needs. A
    // nonzero result from the filter refuses the entry.
    EXPECT_EQ(dkaloc_call_FLPPPI(folder, DkaDirReadNext, entry, reinterpret_cast<void*>(+refuse), nullptr, 0),
              DKA_EOF);
    // No filter is passed this time, yet the end is reported: the refused read has already used up
    // the name.
    EXPECT_EQ(dkaloc_call_FLPPPI(folder, DkaDirReadNext, entry, nullptr, nullptr, 0), DKA_EOF);
    EXPECT_EQ(dkaloc_call_FL(folder, DkaDirClose), DKA_OK);
    EXPECT_EQ(dkaloc_call_F(folder, DkaDirCanOpenSubset), 0);
    // Detached before the free, because the record lives on the stack and is not the object's to
    // release.
    folder->stream = nullptr;
    dka_free_qor_file(&folder);
    dka_free_qor_file(&entry);
}
