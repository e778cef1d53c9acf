// Opening, reading and writing through the file object on the local file
// system: modes and version modes, the open notifications and substitutes,
// line and block reads, positions, formatted output, whole-file reads and
// the stream encodings.
#include "coretools/files/dka_io.h"

#include "coretools/services/ct_lang.h"
#include "coretools/services/ct_mbconv.h"
#include "coretools/files/dka_component.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "tests/coretools/files/dka_test_support.h"
#include "tests/support/scratch_dir.h"
#include "tests/zarevud/baselib/i18n_child.h"
#include "zarevud/baselib/btk_i18n.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives each test its own scratch folder and keeps the file objects it makes, so that files left
// open by a failed check are still disposed of.
class DkaIoTest : public ::testing::Test {
protected:
    // A fatal failure here makes the test framework skip the test body, so no test runs without a
    // folder.
    void SetUp() override { ASSERT_FALSE(m_scratch.path().empty()); }
    void TearDown() override
    {
        // Runs before the members are destroyed, so the objects go before the scratch folder does.
        // The objects are taken by reference because dka_dispose works on the pointer itself.
        for (dka*& object : m_objects)
            dka_dispose(&object);
    }
    std::string path(const char* name) const { return m_scratch / name; }
    void write(const char* name, const std::string& bytes) const { ASSERT_TRUE(write_file(path(name), bytes)); }
    std::string read(const char* name) const { return read_file(path(name)); }
    bool exists(const char* name) const { return std::ifstream(path(name)).good(); }
    // An object of the file, freed at the end of the test.
    dka* object(const char* name)
    {
        dka* made = dka_new_file_from_path(path(name).c_str());
        EXPECT_NE(made, nullptr) << name;
        m_objects.push_back(made);
        return made;
    }
    ScratchDir m_scratch;
    // Refers into m_scratch and so has to be declared after it: members are initialised in the
    // order of their declaration.
    const std::string& m_dir = m_scratch.path();
    std::vector<dka*> m_objects;
};

// Reads one line with the given buffer size and checks that the reported count equals the length
// of the text. It therefore suits only text without zero bytes.
std::string line_of(dka* file, int32_t size, int32_t* result)
{
    // Zeroed and one byte larger than announced, so the text ends in a zero whatever the read
    // does.
    std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
    int32_t got = -1;
    *result = dka_fgets(file, size, &got, buffer.data());
    EXPECT_EQ(got, static_cast<int32_t>(std::strlen(buffer.data())));
    return std::string(buffer.data(), static_cast<size_t>(got));
}

TEST_F(DkaIoTest, WritesThenReadsLinesAndBlocks)
{
    dka* file = object("notes.txt");
    ASSERT_EQ(dka_fopen_str(file, 0, "wb"), DKA_OK);
    EXPECT_EQ(dka_is_open(file), 1);
    EXPECT_EQ(dka_fputs(file, "first\n"), DKA_OK);
    EXPECT_EQ(dka_fprintf(file, "%s %d\n", "second", 2), DKA_OK);
    EXPECT_EQ(dka_write_file(file, 4, "tail"), DKA_OK);
    ASSERT_EQ(dka_close(file), DKA_OK);
    EXPECT_EQ(read("notes.txt"), "first\nsecond 2\ntail");
    EXPECT_EQ(dka_close(file), DKA_NOT_OPEN);

    ASSERT_EQ(dka_fopen_str(file, 0, "rb"), DKA_OK);
    int32_t result = -1;
    EXPECT_EQ(line_of(file, 64, &result), "first\n");
    EXPECT_EQ(result, DKA_OK);
    int32_t position = -1;
    EXPECT_EQ(dka_get_file_position(file, &position), DKA_OK);
    // The six bytes of "first\n": the position counts what was handed out, not what may have been
    // read ahead.
    EXPECT_EQ(position, 6);
    EXPECT_EQ(line_of(file, 4, &result), "sec"); // count - 1 bytes
    EXPECT_EQ(line_of(file, 64, &result), "ond 2\n");
    EXPECT_EQ(line_of(file, 64, &result), "tail");
    // A last line without a line end is still a good read; DKA_EOF comes with the next one, which
    // returns nothing.
    EXPECT_EQ(result, DKA_OK);
    EXPECT_EQ(line_of(file, 64, &result), "");
    EXPECT_EQ(result, DKA_EOF);

    // Seeking also works after the end was reached, and reads carry on from there.
    EXPECT_EQ(dka_set_file_position(file, 6), DKA_OK);
    char block[8] = {};
    int32_t got = 0;
    EXPECT_EQ(dka_read_file(file, 6, &got, block), DKA_OK);
    EXPECT_EQ(std::string(block, 6), "second");
    EXPECT_EQ(dka_rewind_file(file), DKA_OK);
    // Counts items as fread does: three items of two bytes make six bytes.
    EXPECT_EQ(dka_fread(block, 2, 3, file), 3u);
    EXPECT_EQ(std::string(block, 6), "first\n");
    EXPECT_EQ(dka_set_file_position(file, -1), DKA_BAD_ARGUMENT);
    EXPECT_EQ(dka_close(file), DKA_OK);
    // Reads and position queries on a closed object are refused, not answered from the last state.
    EXPECT_EQ(dka_read_file(file, 4, &got, block), DKA_NOT_OPEN);
    EXPECT_EQ(dka_get_file_position(file, &position), DKA_NOT_OPEN);
}

TEST_F(DkaIoTest, RefusedOpens)
{
    write("here.txt", "x");
    dka* file = object("here.txt");
    EXPECT_EQ(dka_fopen_str(file, 0, nullptr), DKA_INVALID);
    EXPECT_EQ(dka_fopen_str(nullptr, 0, "r"), DKA_INVALID);
    // The next version is by definition a file that does not exist yet, so it can't be opened for
    // reading.
    EXPECT_EQ(dka_fopen_str(file, DKA_VERSION_NEXT, "r"), DKA_CANNOT_OPEN);
    ASSERT_EQ(dka_fopen_str(file, 0, "r"), DKA_OK);
    // A second open of an open object fails and leaves the first one usable, as the close below
    // shows.
    EXPECT_EQ(dka_fopen_str(file, 0, "r"), DKA_CANNOT_OPEN); // open already
    EXPECT_EQ(dka_close(file), DKA_OK);

    EXPECT_NE(dka_fopen_str(object("missing.txt"), 0, "r"), DKA_OK);
    // The object made inside the call above was stored last, so back() is the one whose open
    // failed.
    EXPECT_EQ(dka_is_open(m_objects.back()), 0);
    // A failed open must leave no stream behind, or the object would look half open.
    EXPECT_EQ(m_objects.back()->stream, nullptr);

    dka* directory = dka_new_dir_from_path(m_dir.c_str());
    m_objects.push_back(directory);
    EXPECT_EQ(dka_fopen_str(directory, 0, "r"), DKA_INVALID);

    dka* instance = object("inst<gen>.prt");
    dka_set_instance(instance, 1);
    // The mark set by dka_set_instance is what blocks the open, even in a mode that would create
    // the file.
    std::string errors = dka_test_errors([&] { EXPECT_EQ(dka_fopen_str(instance, 0, "w"), DKA_CANNOT_OPEN); });
    EXPECT_NE(errors.find("instance can not be opened"), std::string::npos) << errors;
}

// A lent listing is still being read by somebody else, so closing its owner is refused and changes
// nothing until the listing is back.
TEST_F(DkaIoTest, ADirectoryWithItsListingLentOutStaysOpen)
{
    dka* directory = dka_new_dir_from_path(m_dir.c_str());
    ASSERT_NE(directory, nullptr);
    m_objects.push_back(directory);
    // As the directory cache leaves a directory whose listing another reader borrowed.
    directory->flags |= DKA_F_OPEN | DKA_F_LENT_LISTING;
    std::string errors = dka_test_errors([&] { EXPECT_EQ(dka_close(directory), DKA_NOT_PERMITTED); });
    EXPECT_NE(errors.find("with borrowed stream"), std::string::npos) << errors;
    EXPECT_EQ(dka_is_open(directory), 1);
    // Stands for the borrower handing the listing back; the same close then succeeds.
    directory->flags &= ~DKA_F_LENT_LISTING;
    EXPECT_EQ(dka_close(directory), DKA_OK);
    EXPECT_EQ(dka_is_open(directory), 0);
}

TEST_F(DkaIoTest, VersionModesPickTheHighestAndTheNext)
{
    write("part.prt", "plain");
    write("part.prt.3", "three");
    dka* file = object("part.prt");
    ASSERT_EQ(dka_fopen_str(file, DKA_VERSION_HIGHEST, "r"), DKA_OK);
    // The object was made without a version; the open looks up the highest one on disk and writes
    // it into the object.
    EXPECT_EQ(dka_get_version(file), 3);
    int32_t result = -1;
    EXPECT_EQ(line_of(file, 64, &result), "three");
    ASSERT_EQ(dka_close(file), DKA_OK);

    // Clears the version left by the open above, so the next one is worked out from the files
    // alone: the highest is 3, which gives 4.
    dka_put_version(file, 0);
    ASSERT_EQ(dka_fopen_str(file, DKA_VERSION_NEXT, "w"), DKA_OK);
    EXPECT_EQ(dka_get_version(file), 4);
    EXPECT_EQ(dka_close(file), DKA_OK);
    EXPECT_TRUE(exists("part.prt.4"));

    // Only the unnumbered file: it counts as version 1.
    write("solo.prt", "");
    dka* solo = object("solo.prt");
    ASSERT_EQ(dka_fopen_str(solo, DKA_VERSION_NEXT, "w"), DKA_OK);
    // Version 1 is taken by the unnumbered file, so the next is 2 although no numbered file
    // exists.
    EXPECT_EQ(dka_get_version(solo), 2);
    EXPECT_EQ(dka_close(solo), DKA_OK);

    // Nothing there: reading the highest fails, appending starts version 1.
    dka* none = object("none.prt");
    EXPECT_EQ(dka_fopen_str(none, DKA_VERSION_HIGHEST, "r"), DKA_NOT_FOUND);
    // Appending may create its file, so an empty history starts at version 1 where reading
    // reported DKA_NOT_FOUND.
    ASSERT_EQ(dka_fopen_str(none, DKA_VERSION_HIGHEST, "a"), DKA_OK);
    EXPECT_EQ(dka_get_version(none), 1);
    EXPECT_EQ(dka_close(none), DKA_OK);
    EXPECT_TRUE(exists("none.prt.1"));
}

TEST_F(DkaIoTest, VersionOneFallsBackToTheUnnumberedFile)
{
    write("model.prt", "m");
    dka* file = object("model.prt.1");
    ASSERT_EQ(dka_fopen_str(file, 0, "r"), DKA_OK);
    // The object is changed to match the file found, so its name can be used again without a
    // second fallback.
    EXPECT_EQ(dka_get_version(file), 0);
    EXPECT_EQ(dka_close(file), DKA_OK);
    dka* missing = object("other.prt.1");
    EXPECT_NE(dka_fopen_str(missing, 0, "r"), DKA_OK);
    // When the fallback finds nothing either, the object keeps the version it was asked for.
    EXPECT_EQ(dka_get_version(missing), 1);
}

// What the two open handlers record and what they are told to do; passed to both as their data
// pointer.
struct Calls {
    int before = 0;
    int after = 0;
    std::string mode;
    int32_t refuse = 0;
    dka* alternate = nullptr;
    dka* seen_alternate = nullptr;
};

// Counts the call, notes the mode and offers the alternate if there is one. Any result other than
// 0 stops the open.
int32_t before_open(dka* object, const char* mode, dka** alternate, void* data)
{
    auto* calls = static_cast<Calls*>(data);
    ++calls->before;
    calls->mode = mode;
    // The alternate's own open notifies too.
    if (calls->alternate != nullptr && object != calls->alternate)
        *alternate = calls->alternate;
    return calls->refuse;
}

void after_open(dka*, const char*, dka* alternate, void* data)
{
    auto* calls = static_cast<Calls*>(data);
    ++calls->after;
    // Runs after an open that worked; a refused open never gets here.
    calls->seen_alternate = alternate;
}

// A data slot whose value is a counter bumped when its record is released:
// shows that an object was freed without reading the freed record.
void count_release(void* value)
{
    ++*static_cast<int*>(value);
}

TEST_F(DkaIoTest, OpenNotificationsStopOrSubstitute)
{
    write("real.txt", "real\n");
    write("other.txt", "other\n");
    Calls calls;
    ASSERT_GE(dka_add_before_open(before_open, &calls), 0);
    ASSERT_GE(dka_add_after_open(after_open, &calls), 0);

    dka* file = object("real.txt");
    // An arbitrary non-zero value; the open returns it unchanged.
    calls.refuse = 77;
    EXPECT_EQ(dka_fopen_str(file, 0, "rb"), 77);
    EXPECT_EQ(calls.mode, "rb");
    EXPECT_EQ(dka_is_open(file), 0);
    // A refused open reports nothing afterwards, so handlers can't count on a before call being
    // followed by an after call.
    EXPECT_EQ(calls.after, 0);

    calls.refuse = 0;
    ASSERT_EQ(dka_fopen_str(file, 0, "r"), DKA_OK);
    EXPECT_EQ(calls.after, 1);
    EXPECT_EQ(dka_close(file), DKA_OK);

    // The alternate does the reading; closing the object closes and frees it.
    calls.alternate = dka_new_file_from_path(path("other.txt").c_str());
    static int32_t release_type = -1;
    // Registers a slot type with a release function, so that a value stored under it reports when
    // its owner is freed.
    ASSERT_EQ(dataslot_type_id(count_release, nullptr, nullptr, &release_type), 1);
    int released = 0;
    *dka_get_data_slot(calls.alternate, release_type, 1) = &released;
    ASSERT_EQ(dka_fopen_str(file, 0, "r"), DKA_OK);
    EXPECT_NE(file->flags & DKA_F_SUBSTITUTE, 0u);
    // The alternate is really opened, while the object merely passes its reads on.
    EXPECT_EQ(dka_is_open(calls.alternate), 1);
    int32_t result = -1;
    EXPECT_EQ(line_of(file, 64, &result), "other\n");
    EXPECT_EQ(dka_close(file), DKA_OK);
    EXPECT_EQ(file->flags & (DKA_F_SUBSTITUTE | DKA_F_OPEN), 0u);
    // One release: the close freed the alternate once, so neither the test nor TearDown may free
    // it again.
    EXPECT_EQ(released, 1);

    dka_remove_before_open(before_open, &calls);
    dka_remove_after_open(after_open, &calls);
    // Drops the pointer to the freed alternate along with the counts, so zeros after the next open
    // prove that both handlers are gone.
    calls = Calls{};
    ASSERT_EQ(dka_fopen_str(file, 0, "r"), DKA_OK);
    EXPECT_EQ(calls.before + calls.after, 0);
    EXPECT_EQ(dka_close(file), DKA_OK);
}

TEST_F(DkaIoTest, EncodingIsFixedOnceReadingStarts)
{
    write("text.txt", "abc\n");
    dka* file = object("text.txt");
    ASSERT_EQ(dka_fopen_str(file, 0, "r"), DKA_OK);
    // Allowed while nothing has been read; the first read settles the encoding.
    EXPECT_EQ(dka_put_encode(file, ENC_T_UTF8), DKA_OK); // not settled yet
    int32_t result = -1;
    // A size of 2 leaves room for one byte, which stops the read in the middle of the line.
    EXPECT_EQ(line_of(file, 2, &result), "a");
    std::string errors = dka_test_errors([&] { EXPECT_EQ(dka_put_encode(file, ENC_T_UTF8), DKA_IN_USE); });
    EXPECT_NE(errors.find("can't change encoding in mid-stream"), std::string::npos) << errors;
    // Raw from the logical position on.
    EXPECT_EQ(dka_put_encode(file, ENC_T_RAW), DKA_OK);
    EXPECT_EQ(dka_get_encode(file), ENC_T_RAW);
    // Continues right after the "a", so bytes already buffered are not lost by the switch to raw.
    EXPECT_EQ(line_of(file, 64, &result), "bc\n");
    EXPECT_EQ(dka_close(file), DKA_OK);
}

TEST_F(DkaIoTest, WholeFileReads)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* mode;
        std::string want;
    };
    const std::string big(10000, 'q');
    // In text mode a zero is added and counted in the length, so "one\ntwo" gives 8 and an empty
    // file 1. A binary read adds nothing, and a leading UTF-8 mark is dropped.
    const Case cases[] = {
        {"empty.txt", "", "r", std::string(1, '\0')},
        {"short.txt", "one\ntwo", "r", std::string("one\ntwo") + '\0'},
        {"big.txt", big, "r", big + '\0'},
        {"raw.bin", std::string("a\0b", 3), "rb", std::string("a\0b", 3)},
        {"marked.txt", "\xEF\xBB\xBFhi", "r", std::string("hi") + '\0'},
    };
    for (const Case& c : cases) {
        write(c.name, c.bytes);
        char* data = nullptr;
        int32_t length = -1;
        int32_t encoding = 99;
        ASSERT_EQ(dka_read_whole_file_path(path(c.name).c_str(), c.mode, 0, &data, &length, &encoding), DKA_OK)
            << c.name;
        EXPECT_EQ(std::string(data, static_cast<size_t>(length)), c.want) << c.name;
        // The buffer belongs to the caller and has to go back through freemem, not free.
        freemem(data);
    }
    char* data = nullptr;
    int32_t length = 0;
    EXPECT_NE(dka_read_whole_file_path(path("absent.txt").c_str(), "r", 0, &data, &length, nullptr), DKA_OK);
    EXPECT_EQ(data, nullptr);

    // Lengths are 32-bit: a (sparse) file of 2 GiB is refused, not read as empty.
    write("huge.bin", "");
    // 2^31 bytes is one more than INT32_MAX, so the size doesn't fit the length output. Truncating
    // upwards makes the file sparse, so it takes hardly any disk space.
    ASSERT_EQ(truncate(path("huge.bin").c_str(), int64_t{1} << 31), 0);
    EXPECT_EQ(dka_read_whole_file_path(path("huge.bin").c_str(), "rb", 0, &data, &length, nullptr), DKA_NO_MEMORY);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0);
}

// These reads promise a plain file within a limit, so pipes, devices and files of unsuitable size
// have to be refused without blocking or reading endlessly.
TEST_F(DkaIoTest, RegularFileReadsRefuseWhatIsNoPlainFileOfTheirSize)
{
    write("sheet.css", "p { color: red }");
    write("long.txt", std::string(100, 'x'));
    write("huge.bin", "");
    ASSERT_EQ(truncate(path("huge.bin").c_str(), int64_t{1} << 31), 0);
    // Nobody ever writes to this pipe, so an ordinary blocking open for reading would hang the
    // test.
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(path("sub").c_str(), 0700), 0);
    // A relative name that climbs out of the current folder.
    char* before = getcwd(nullptr, 0);
    ASSERT_NE(before, nullptr);
    // The current folder belongs to the whole process, which is why it is put back at the end.
    ASSERT_EQ(chdir(path("sub").c_str()), 0);
    struct Case {
        std::string name;
        int32_t limit;
        int32_t want; // DKA_OK, or any failure (-1) but the length one
        std::string text;
    };
    // The limit counts the file's bytes without the added zero: 100 bytes pass a limit of 100 and
    // fail one of 99 with DKA_NO_MEMORY. Even the largest limit used here can't admit the 2 GiB
    // file, and that must come back as a different failure.
    const Case cases[] = {
        {path("sheet.css"), 64, DKA_OK, "p { color: red }"},
        {"../sheet.css", 64, DKA_OK, "p { color: red }"},
        {path("long.txt"), 100, DKA_OK, std::string(100, 'x')},
        {path("long.txt"), 99, DKA_NO_MEMORY, ""},
        {path("pipe"), 64, -1, ""},
        {"/dev/zero", 64, -1, ""},
        {path("huge.bin"), INT32_MAX - 1, -1, ""},
        {path("absent.css"), 64, -1, ""},
    };
    for (const Case& c : cases) {
        char* data = nullptr;
        int32_t length = -1;
        const int32_t result = dka_read_regular_file_path(c.name.c_str(), "r", c.limit, &data, &length, nullptr);
        // The exact code is left open for these cases, but it must not look like a file that is
        // merely over the limit.
        if (c.want == -1) {
            EXPECT_NE(result, DKA_OK) << c.name;
            EXPECT_NE(result, DKA_NO_MEMORY) << c.name;
        } else {
            EXPECT_EQ(result, c.want) << c.name;
        }
        if (c.want == DKA_OK)
            EXPECT_EQ(std::string(data, static_cast<size_t>(length)), c.text + '\0') << c.name;
        else
            EXPECT_EQ(data, nullptr) << c.name;
        freemem(data);
    }
    // The wide form reads the same.
    char* data = nullptr;
    int32_t length = 0;
    EXPECT_EQ(dka_read_regular_file_wpath(u"../sheet.css", "rb", 64, &data, &length, nullptr), DKA_OK);
    // Binary mode, so there is no zero at the end, unlike in the text reads above.
    EXPECT_EQ(std::string(data, static_cast<size_t>(length)), "p { color: red }");
    freemem(data);
    data = nullptr;
    EXPECT_NE(dka_read_regular_file_wpath(u"../pipe", "rb", 64, &data, &length, nullptr), DKA_OK);
    ASSERT_EQ(chdir(before), 0);
    // getcwd allocated this with malloc, so it goes back through free and not freemem.
    std::free(before);
}

TEST_F(DkaIoTest, TheRegularFileOpenGoesThroughTheCallTable)
{
    write("sheet.css", "p {}");
    // Static, because the hook has no captures; set to 0 again below so that a repeated run in the
    // same process starts afresh.
    static int s_opens = 0;
    s_opens = 0;
    btk_call_record hooks{};
    btk_call_record_set<BTK_CALL_open_regular_file>(&hooks, [](const char*, int64_t) {
        ++s_opens;
        // A replacement for a system call has to set errno as well as return -1, as callers may
        // look at it.
        errno = EIO;
        return -1;
    });
    btk_calls_install_hooks(&hooks);
    char* data = nullptr;
    int32_t length = 0;
    const int32_t failed = dka_read_regular_file_path(path("sheet.css").c_str(), "r", 64, &data, &length, nullptr);
    // Removed before the checks, so nothing that follows can run into the failing open.
    btk_calls_remove_hooks();
    EXPECT_NE(failed, DKA_OK);
    EXPECT_EQ(data, nullptr);
    // Exactly one attempt: the failure is reported and not worked around by some other way of
    // opening.
    EXPECT_EQ(s_opens, 1);
    EXPECT_EQ(dka_read_regular_file_path(path("sheet.css").c_str(), "r", 64, &data, &length, nullptr), DKA_OK);
    freemem(data);
}

TEST_F(DkaIoTest, NewFileModesNeverWriteThroughWhatIsUnderTheName)
{
    write("target", "keep");
    write("earlier", "old");
    ASSERT_EQ(symlink(path("target").c_str(), path("link").c_str()), 0);
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    struct Case {
        const char* name;
        const char* mode;
        bool made;
    };
    // With the x letter an existing plain file is replaced, unlike with the x of the C library,
    // which refuses it. A symbolic link or a pipe under the name is refused.
    const Case cases[] = {{"fresh", "wbx", true}, {"earlier", "w+bx", true}, {"link", "wbx", false},
                          {"pipe", "wbx", false},  {"pipe", "w+x", false}};
    for (const Case& c : cases) {
        dka* file = dka_fopen_path(path(c.name).c_str(), c.mode, DKA_VERSION_AS_NAMED);
        EXPECT_EQ(file != nullptr, c.made) << c.name << " " << c.mode;
        if (file == nullptr)
            continue;
        EXPECT_EQ(dka_write_file(file, 3, "new"), DKA_OK);
        EXPECT_EQ(dka_close(file), DKA_OK);
        dka_dispose(&file);
        EXPECT_EQ(read_file(path(c.name)), "new") << c.name;
    }
    // The link was neither followed nor written through.
    EXPECT_EQ(read_file(path("target")), "keep");
    // A read mode takes no new-file letter.
    EXPECT_EQ(dka_fopen_path(path("target").c_str(), "rx", DKA_VERSION_AS_NAMED), nullptr);
}

TEST_F(DkaIoTest, OpenByPathGivesAnOpenObjectOrNull)
{
    write("byname.txt", "x\n");
    dka* file = dka_fopen_path(path("byname.txt").c_str(), "r", 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(dka_is_open(file), 1);
    // Disposing of an object that is still open is fine and reports DKA_OK.
    EXPECT_EQ(dka_dispose(&file), DKA_OK);
    EXPECT_EQ(dka_fopen_path(path("nothing.txt").c_str(), "r", 0), nullptr);
    const std::string narrow = path("byname.txt");
    // Widens byte by byte, which is right for ASCII paths only.
    std::u16string wide(narrow.begin(), narrow.end());
    file = dka_fopen_wpath(wide.c_str(), "r", 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(dka_dispose(&file), DKA_OK);
}

TEST_F(DkaIoTest, ScanAndWideLines)
{
    std::string thirty = "abcdefghijklmnopqrstuvwxyz0123";
    write("scan.txt", "42 words\n\n" + thirty + "\n");
    dka* file = object("scan.txt");
    ASSERT_EQ(dka_fopen_str(file, 0, "r"), DKA_OK);
    int number = 0;
    char word[16] = {};
    // The result is a status, not the number of converted fields that fscanf itself would return.
    EXPECT_EQ(dka_fscanf(file, "%d %15s", &number, word), DKA_OK);
    EXPECT_EQ(number, 42);
    EXPECT_STREQ(word, "words");
    // The failed scan still uses up its empty line, so the wide reads below start with the
    // letters.
    EXPECT_EQ(dka_fscanf(file, "%d", &number), DKA_FAILED); // empty line
    // Room for nine units and the terminator. The 30 characters therefore arrive as 9, 9 and, with
    // the larger buffer, the remaining 12 plus the line end.
    char16_t wide[10];
    ASSERT_NE(dka_fgetws(wide, 10, file), nullptr);
    EXPECT_EQ(std::u16string(wide), u"abcdefghi");
    ASSERT_NE(dka_fgetws(wide, 10, file), nullptr);
    EXPECT_EQ(std::u16string(wide), u"jklmnopqr");
    char16_t rest[64];
    ASSERT_NE(dka_fgetws(rest, 64, file), nullptr);
    EXPECT_EQ(std::u16string(rest), u"stuvwxyz0123\n");
    // A null result marks the end, as with the standard fgetws.
    EXPECT_EQ(dka_fgetws(rest, 64, file), nullptr);
    EXPECT_EQ(dka_close(file), DKA_OK);
}

// ---- the local kind's methods through dispatch ----------------------------------

TEST_F(DkaIoTest, DescriptorLineReadThroughTheKind)
{
    write("lines.txt", "ab\ncd");
    dka* file = object("lines.txt");
    // The kind's own open is called directly here, so the stream that dka_fopen_str would provide
    // has to be made by hand and zeroed.
    file->stream = static_cast<dka_stream*>(getmem(sizeof(dka_stream)));
    std::memset(file->stream, 0, sizeof(dka_stream));
    char16_t name[DKA_NAME_MAX];
    ASSERT_EQ(dkaloc_call_FLPIII(file, DkaOpen, name, 0, 0, 0), DKA_OK);
    char line[16];
    int32_t count = 0;
    ASSERT_EQ(dkaloc_call_FLPPI(file, DkaFgets, line, &count, sizeof line), DKA_OK);
    // Two letters and the line end; the position below moves by the same three bytes although the
    // file holds more.
    EXPECT_EQ(count, 3);
    EXPECT_STREQ(line, "ab\n");
    int32_t position = -1;
    ASSERT_EQ(dkaloc_call_FLP(file, DkaGetFilePosition, &position), DKA_OK);
    EXPECT_EQ(position, 3);
    EXPECT_EQ(dkaloc_call_FL(file, DkaCloseFile), DKA_OK);
    // Made by the test, so freed by the test; the pointer is cleared to keep TearDown from finding
    // a freed stream.
    freemem(file->stream);
    file->stream = nullptr;
}

// Copies up to a marker text and leaves the marker out: "abc#!rest" gives "abc". An empty source
// ends without the marker, which is told apart by the result and by the end flag.
TEST_F(DkaIoTest, CookieCopyThroughTheKind)
{
    write("empty.bin", "");
    write("cookie.bin", "abc#!rest");
    struct Case {
        const char* source;
        int32_t want;
        int32_t at_end;
        const char* copied;
    };
    const Case cases[] = {
        {"empty.bin", 2, 1, ""},
        {"cookie.bin", 0, 0, "abc"},
    };
    for (const Case& c : cases) {
        dka* source = object(c.source);
        // Opened with "wb" in each round, which empties what the round before left in it.
        dka* target = object("copy.bin");
        ASSERT_EQ(dka_fopen_str(source, 0, "rb"), DKA_OK);
        ASSERT_EQ(dka_fopen_str(target, 0, "wb"), DKA_OK);
        int32_t at_end = -1;
        EXPECT_EQ(dkaloc_call_FLFLPP(source, DkaCopyThruCookie, target, const_cast<char*>("#!"), &at_end), c.want);
        EXPECT_EQ(at_end, c.at_end);
        // The target is closed first, so that buffered bytes have reached the disk before it is
        // read.
        EXPECT_EQ(dka_close(target), DKA_OK);
        EXPECT_EQ(read("copy.bin"), c.copied) << c.source;
        EXPECT_EQ(dka_close(source), DKA_OK);
    }
}

TEST_F(DkaIoTest, RemoteOpensAreCounted)
{
    write("far.txt", "x");
    dka* file = object("far.txt");
    // Later counts are compared with this value and not with 0, so opens made elsewhere in the
    // process do no harm.
    const int32_t before = dka_remote_open_count();
    ASSERT_EQ(dka_fopen_str(file, 0, "r"), DKA_OK);
    EXPECT_EQ(dka_remote_open_count(), before); // a local file
    EXPECT_EQ(dka_close(file), DKA_OK);
    // Marks the object as remote; the file itself stays where it is, which is enough for the
    // count.
    dka_set_remote_mounted(file, 1);
    set_run_mode(9998);
    std::string notes = dka_test_output([&] {
        ASSERT_EQ(dka_fopen_str(file, 0, "r"), DKA_OK);
        EXPECT_EQ(dka_remote_open_count(), before + 1);
        EXPECT_EQ(dka_close(file), DKA_OK);
    });
    set_run_mode(0);
    // The close took the count down again, so it tells how many remote files are open now, not how
    // many ever were.
    EXPECT_EQ(dka_remote_open_count(), before);
    EXPECT_NE(notes.find("increment to"), std::string::npos) << notes;
    EXPECT_NE(notes.find("decrement to"), std::string::npos) << notes;
}

TEST_F(DkaIoTest, FileMethodsByName)
{
    write("sized.txt", "12345");
    dka* file = object("sized.txt");
    int32_t size = -1;
    EXPECT_EQ(dka_get_file_size(file, &size), DKA_OK);
    EXPECT_EQ(size, 5);
    // Mode 0 asks whether the file exists. The answer is 1 or 0, not one of the result codes used
    // around it.
    EXPECT_EQ(dka_access(file, 0), 1);
    EXPECT_EQ(dkaloc_call_F(file, DkaDeleteFile), DKA_OK);
    EXPECT_FALSE(exists("sized.txt"));
    EXPECT_EQ(dka_access(file, 0), 0);
    // A missing file gives an error and not a size of 0.
    EXPECT_EQ(dka_get_file_size(file, &size), DKA_NOT_PERMITTED);
    EXPECT_EQ(dkaloc_call_F(file, DkaDeleteFile), DKA_FAILED);
}

} // namespace

// ---- text conversion on streams ------------------------------------------------------

namespace {

using i18n_test::in_child;

TEST_F(DkaIoTest, AppendingToUtf16KeepsItsEncodingAndOneMark)
{
    // The length is given because the text contains zero bytes. The literal is split because a hex
    // escape takes in every hex digit that follows, and "a" is one.
    write("wide.txt", std::string("\xFF\xFE" "a\0", 4));
    dka* file = object("wide.txt");
    ASSERT_EQ(dka_fopen_str(file, 0, "a"), DKA_OK);
    EXPECT_EQ(dka_fputs(file, "b\xC3\xA9"), DKA_OK);
    EXPECT_EQ(dka_get_encode(file), ENC_T_UTF16LE);
    ASSERT_EQ(dka_close(file), DKA_OK);
    // Three units behind one mark make 8 bytes: the appended UTF-8 pair C3 A9 became the single
    // unit 00E9, and no second mark was written.
    EXPECT_EQ(read("wide.txt"), std::string("\xFF\xFE" "a\0b\0\xE9\0", 8));

    ASSERT_EQ(dka_fopen_str(file, 0, "r"), DKA_OK);
    int32_t result = -1;
    EXPECT_EQ(line_of(file, 64, &result), "ab\xC3\xA9");
    int32_t position = -1;
    EXPECT_EQ(dka_get_file_position(file, &position), DKA_OK);
    // Positions count bytes in the file, not bytes of converted text: the line handed out has 4
    // bytes, the file 8.
    EXPECT_EQ(position, 8);
    EXPECT_EQ(dka_set_file_position(file, 0), DKA_OK); // after the mark
    EXPECT_EQ(dka_get_file_position(file, &position), DKA_OK);
    // Position 0 means the start of the text, so it is moved to 2, just behind the mark.
    EXPECT_EQ(position, 2);
    EXPECT_EQ(line_of(file, 64, &result), "ab\xC3\xA9");
    EXPECT_EQ(dka_close(file), DKA_OK);
}

TEST_F(DkaIoTest, AppendAndReadStartsAfterTheMark)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"wide.txt", std::string("\xFF\xFE" "a\0\n\0", 6)},
        {"marked.txt", "\xEF\xBB\xBF" "a\n"},
    };
    for (const Case& c : cases) {
        write(c.name, c.bytes);
        dka* file = object(c.name);
        ASSERT_EQ(dka_fopen_str(file, 0, "a+"), DKA_OK);
        int32_t result = -1;
        // The mark settles the encoding but is not handed out as text.
        EXPECT_EQ(line_of(file, 64, &result), "a\n") << c.name;
        // Written after a read on the same stream; it must still land at the end, in the file's
        // own encoding.
        EXPECT_EQ(dka_fputs(file, "b\n"), DKA_OK);
        ASSERT_EQ(dka_close(file), DKA_OK);
        ASSERT_EQ(dka_fopen_str(file, 0, "r"), DKA_OK);
        EXPECT_EQ(line_of(file, 64, &result), "a\n") << c.name;
        EXPECT_EQ(line_of(file, 64, &result), "b\n") << c.name;
        EXPECT_EQ(dka_close(file), DKA_OK);
    }
}

// A UTF-8 character cut between two writes has to be held back until its remaining bytes arrive,
// since half of it can't be converted.
TEST_F(DkaIoTest, WritesSplitInsideACharacterConvertItWhole)
{
    if (btk_unicode_enabled() == 0)
        GTEST_SKIP() << "UTF-8 mode is off in this process";
    // Callers that copy text in blocks cut characters anywhere.
    struct Case {
        const char* first;
        const char* second;
        std::string units; // UTF-16LE
    };
    // The cuts fall inside characters of two, three and four bytes. For example, E4 B8 AD is
    // U+4E2D, stored as 2D 4E, and F0 9F 98 80 is U+1F600, stored as the pair D83D DE00.
    const Case cases[] = {
        {"x\xC3", "\xA9y", std::string("x\0\xE9\0y\0", 6)},
        {"\xE4", "\xB8\xAD", std::string("\x2D\x4E", 2)},
        {"\xE4\xB8", "\xAD", std::string("\x2D\x4E", 2)},
        {"\xF0\x9F", "\x98\x80", std::string("\x3D\xD8\x00\xDE", 4)},
    };
    for (const Case& c : cases) {
        // A file with nothing but the mark makes the append open pick UTF-16LE.
        write("cut.txt", "\xFF\xFE");
        dka* file = object("cut.txt");
        ASSERT_EQ(dka_fopen_str(file, 0, "a"), DKA_OK);
        EXPECT_EQ(dka_write_file(file, static_cast<int32_t>(std::strlen(c.first)), c.first), DKA_OK) << c.first;
        EXPECT_EQ(dka_write_file(file, static_cast<int32_t>(std::strlen(c.second)), c.second), DKA_OK) << c.second;
        ASSERT_EQ(dka_close(file), DKA_OK);
        EXPECT_EQ(read("cut.txt"), "\xFF\xFE" + c.units) << c.first;
    }
    // A character still incomplete at a close, rewind or seek is not lost: it
    // goes out as it stands where the writes left off.
    using Move = void (*)(dka*);
    // Four ways to leave the place where the half character waits; position 8 is the end of the
    // file, 2 bytes of mark and three units.
    const Move moves[] = {
        [](dka* file) { EXPECT_EQ(dka_close(file), DKA_OK); },
        [](dka* file) { EXPECT_EQ(dka_rewind_file(file), DKA_OK); },
        [](dka* file) { EXPECT_EQ(dka_unwind_file(file), DKA_OK); },
        [](dka* file) { EXPECT_EQ(dka_set_file_position(file, 8), DKA_OK); },
    };
    for (Move move : moves) {
        dka* file = object("cut.txt");
        ASSERT_EQ(dka_fopen_str(file, 0, "w+"), DKA_OK);
        // Chosen before the first write, while the encoding can still be changed.
        ASSERT_EQ(dka_put_encode(file, ENC_T_UTF16LE), DKA_OK);
        EXPECT_EQ(dka_write_file(file, 3, "abc"), DKA_OK);
        EXPECT_EQ(dka_set_file_position(file, 0), DKA_OK); // after the mark
        // Overwrites from the start: "x" replaces "a", and the lone C3 waits for a second byte
        // that never comes.
        EXPECT_EQ(dka_write_file(file, 2, "x\xC3"), DKA_OK);
        move(file);
        // Needed after the moves that leave the file open. After the first move the file is closed
        // already, so the result is not checked.
        dka_close(file);
        // The waiting byte went out as the unit 00C3 in place of "b", and "c" is untouched, so it
        // was not written at the new position.
        EXPECT_EQ(read("cut.txt"), std::string("\xFF\xFE" "x\0\xC3\0c\0", 8));
    }
}

TEST_F(DkaIoTest, Utf16PairsAcrossReadsAndLineEnds)
{
    if (btk_unicode_enabled() == 0)
        GTEST_SKIP() << "UTF-8 mode is off in this process";
    // The pair's units straddle the first 1,025-byte read.
    std::u16string text(511, u'a');
    // The mark takes 2 bytes and the 511 letters 1,022, so the first byte of the pair is byte
    // 1,025 and the other three come with the next read.
    text += u"\U0001F600b\u00e9\u4e2d\n";
    text += std::u16string(3000, u'c') + u"\n";
    std::string bytes("\xFF\xFE", 2);
    // Copies the units as they lie in memory, which matches the mark on a little-endian machine.
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    write("pairs.txt", bytes);
    const std::string first = std::string(511, 'a') + "\xF0\x9F\x98\x80" "b\xC3\xA9\xE4\xB8\xAD\n";
    const std::string second = std::string(3000, 'c') + "\n";

    char* data = nullptr;
    int32_t length = 0;
    ASSERT_EQ(dka_read_whole_file_path(path("pairs.txt").c_str(), "r", 0, &data, &length, nullptr), DKA_OK);
    EXPECT_EQ(std::string(data, static_cast<size_t>(length)), first + second + '\0');
    freemem(data);

    dka* file = object("pairs.txt");
    ASSERT_EQ(dka_fopen_str(file, 0, "r"), DKA_OK);
    int32_t result = -1;
    // This line has 522 bytes in UTF-8, so it fits the buffer in one piece.
    EXPECT_EQ(line_of(file, 1024, &result), first);
    int32_t position = -1;
    EXPECT_EQ(dka_get_file_position(file, &position), DKA_OK);
    // The line is 517 units long: 511 letters, two for the pair, three single characters and the
    // line end. With the mark that makes byte 1,036, even though more of the file has been read by
    // then.
    EXPECT_EQ(position, 2 + 2 * 517);
    // A short buffer: lines continue where they stopped.
    std::string rest;
    // Each read gives at most 299 bytes, so the 3,001 bytes need about eleven reads. The bound of
    // 20 stops the loop if reads ever return nothing.
    for (int i = 0; i < 20 && rest.size() < second.size(); ++i)
        rest += line_of(file, 300, &result);
    EXPECT_EQ(rest, second);
    EXPECT_EQ(dka_close(file), DKA_OK);
}

TEST_F(DkaIoTest, NewTextFilesStartWithTheUtf8MarkInUnicodeMode)
{
    if (btk_unicode_enabled() == 0)
        GTEST_SKIP() << "UTF-8 mode is off in this process";
    dka* file = object("fresh.txt");
    ASSERT_EQ(dka_fopen_str(file, 0, "w"), DKA_OK);
    EXPECT_EQ(dka_fprintf(file, "x%d\n", 1), DKA_OK);
    EXPECT_EQ(dka_fputs(file, "y\n"), DKA_OK);
    ASSERT_EQ(dka_close(file), DKA_OK);
    // One mark at the very start, and none before the second write.
    EXPECT_EQ(read("fresh.txt"), "\xEF\xBB\xBFx1\ny\n");
    // Read back, the mark is skipped and position 0 is after it.
    ASSERT_EQ(dka_fopen_str(file, 0, "r"), DKA_OK);
    int32_t result = -1;
    EXPECT_EQ(line_of(file, 64, &result), "x1\n");
    EXPECT_EQ(dka_rewind_file(file), DKA_OK);
    int32_t position = -1;
    EXPECT_EQ(dka_get_file_position(file, &position), DKA_OK);
    // The UTF-8 mark is three bytes long, so rewinding leads to position 3 and not 0.
    EXPECT_EQ(position, 3);
    EXPECT_EQ(dka_close(file), DKA_OK);
}

TEST_F(DkaIoTest, LineReadsNeverSplitACharacter)
{
    write("split.txt", "ab\xC3\xA9\n");
    dka* file = object("split.txt");
    ASSERT_EQ(dka_fopen_str(file, 0, "r"), DKA_OK);
    int32_t result = -1;
    // There is room for three bytes, but the third would be the first half of a character, so the
    // read stops after two.
    EXPECT_EQ(line_of(file, 4, &result), "ab");
    // The held-back character and the line end fill the three bytes exactly.
    EXPECT_EQ(line_of(file, 4, &result), "\xC3\xA9\n");
    EXPECT_EQ(dka_close(file), DKA_OK);
}

TEST_F(DkaIoTest, ConvertedLineTooShortForItsCharacterIsNoEnd)
{
    if (btk_unicode_enabled() == 0)
        GTEST_SKIP() << "UTF-8 mode is off in this process";
    write("short.txt", std::string("\xFF\xFE\xE9\0\n\0", 6));
    dka* file = object("short.txt");
    ASSERT_EQ(dka_fopen_str(file, 0, "r"), DKA_OK);
    int32_t result = -1;
    // Two bytes of room hold no two-byte character: nothing yet, but not the end.
    EXPECT_EQ(line_of(file, 2, &result), "");
    // An empty result is therefore not enough to detect the end; callers have to look at the code,
    // and retry with a larger buffer.
    EXPECT_EQ(result, DKA_OK);
    // Nothing was lost by the short read: the character arrives whole.
    EXPECT_EQ(line_of(file, 64, &result), "\xC3\xA9\n");
    EXPECT_EQ(result, DKA_OK);
    EXPECT_EQ(line_of(file, 64, &result), "");
    EXPECT_EQ(result, DKA_EOF);
    EXPECT_EQ(dka_close(file), DKA_OK);
}

TEST_F(DkaIoTest, EncipheredFilesAreReadRaw)
{
    const std::string bytes("\x1D\x9F\xA5\xA6\xFF\xFE\x01", 7);
    write("secret.dat", bytes);
    dka* file = object("secret.dat");
    ASSERT_EQ(dka_fopen_str(file, 0, "r"), DKA_OK);
    char block[16] = {};
    int32_t got = 0;
    // The read that finds the signature ends; the enciphered content follows raw.
    EXPECT_EQ(dka_read_file(file, 16, &got, block), DKA_EOF);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(dka_read_file(file, 16, &got, block), DKA_OK);
    // The four signature bytes are gone and the rest is untouched, including the FF FE that would
    // count as a UTF-16 mark at the start of a plain file.
    EXPECT_EQ(std::string(block, static_cast<size_t>(got)), bytes.substr(4));
    EXPECT_EQ(dka_stream_converts(file), 0);
    EXPECT_EQ(dka_close(file), DKA_OK);
}

TEST_F(DkaIoTest, MarkedUtf8ArrivesInTheLegacyCharset)
{
    // The settings come from the environment, so the test runs itself again in a child process
    // that has them and does its work there.
    if (!in_child()) {
        i18n_test::expect_child_passes("BTK_UNICODE_DISABLED=1 QOR_LANG=german");
        return;
    }
    // Makes sure the child really runs with UTF-8 mode off; otherwise the bytes below would not be
    // converted.
    ASSERT_EQ(btk_unicode_enabled(), 0);
    write("marked.txt", "\xEF\xBB\xBF" "caf\xC3\xA9\n");
    dka* file = object("marked.txt");
    ASSERT_EQ(dka_fopen_str(file, 0, "r"), DKA_OK);
    int32_t result = -1;
    // The two bytes C3 A9 in the file become the one byte E9 for the caller.
    EXPECT_EQ(line_of(file, 64, &result), "caf\xE9\n");
    // Reports the encoding of the file, not that of the text handed out.
    EXPECT_EQ(dka_get_encode(file), ENC_T_UTF8);
    EXPECT_EQ(dka_rewind_file(file), DKA_OK);
    int32_t position = -1;
    EXPECT_EQ(dka_get_file_position(file, &position), DKA_OK);
    // Counted in the file again: behind the three bytes of the mark.
    EXPECT_EQ(position, 3);
    EXPECT_EQ(line_of(file, 64, &result), "caf\xE9\n");
    EXPECT_EQ(dka_close(file), DKA_OK);
}

TEST_F(DkaIoTest, JapaneseLineReadsKeepWholeCharacters)
{
    if (!in_child()) {
        i18n_test::expect_child_passes("BTK_UNICODE_DISABLED=1 QOR_LANG=japanese LANG=german ALLOW_UNSUPPORTED_LOCALE=1");
        return;
    }
    ASSERT_EQ(lang_get_language(), LANG_JAPANESE);
    // Byte 82 opens a two-byte character in this charset; the cuts below depend on that.
    ASSERT_EQ(ct_mbclen(0x82), 2);
    write("kana.txt", "ab\x82\xA0\n\x82\xA0");
    dka* file = object("kana.txt");
    ASSERT_EQ(dka_fopen_str(file, 0, "r"), DKA_OK);
    int32_t result = -1;
    // As with UTF-8, a third byte would split a character, so the line stops at "ab".
    EXPECT_EQ(line_of(file, 4, &result), "ab");
    EXPECT_EQ(line_of(file, 4, &result), "\x82\xA0\n");
    EXPECT_EQ(line_of(file, 2, &result), "");
    // Unlike the converted read with too little room, which answers DKA_OK, this one reports an
    // error. The character stays in the file, as the next read shows.
    EXPECT_EQ(result, DKA_INVALID); // not one whole character fits
    EXPECT_EQ(line_of(file, 4, &result), "\x82\xA0");
    EXPECT_EQ(dka_close(file), DKA_OK);
}

TEST_F(DkaIoTest, WriteUnicodeMakesLegacyProcessesWriteUtf8)
{
    if (!in_child()) {
        i18n_test::expect_child_passes("BTK_UNICODE_DISABLED=1 QOR_LANG=german DKA_WRITE_UNICODE=1");
        return;
    }
    ASSERT_EQ(btk_unicode_enabled(), 0);
    dka* file = object("new.txt");
    ASSERT_EQ(dka_fopen_str(file, 0, "w"), DKA_OK);
    EXPECT_EQ(dka_fputs(file, "caf\xE9\n"), DKA_OK); // the legacy charset
    // The setting makes new text files UTF-8 even though the process itself works in a legacy
    // charset.
    EXPECT_EQ(dka_get_encode(file), ENC_T_UTF8);
    ASSERT_EQ(dka_close(file), DKA_OK);
    // The byte E9 was converted on its way out, and the mark written in front lets readers
    // recognise the encoding.
    EXPECT_EQ(read("new.txt"), "\xEF\xBB\xBF" "caf\xC3\xA9\n");
}

TEST_F(DkaIoTest, AlwaysTranscodeRunsBothConverters)
{
    if (!in_child()) {
        i18n_test::expect_child_passes("DKA_ALWAYS_TRANSCODE=1");
        return;
    }
    write("same.txt", "\xEF\xBB\xBFplain \xC3\xA9\n");
    dka* file = object("same.txt");
    ASSERT_EQ(dka_fopen_str(file, 0, "r"), DKA_OK);
    int32_t result = -1;
    EXPECT_EQ(line_of(file, 64, &result), "plain \xC3\xA9\n");
    // The text comes back unchanged, so this flag is what shows that it went through the
    // converters.
    EXPECT_EQ(dka_stream_converts(file), 1);
    EXPECT_EQ(dka_close(file), DKA_OK);
}

} // namespace

// ---- enciphered copies ------------------------------------------------------------------

namespace {

// A test cipher: adds the key's first byte to every byte (subtracts to decipher).
struct TestCipher {
    unsigned char shift = 0;
    int32_t refuse = 0;
    int32_t enciphered = 0; // bytes handed to encipher
};

// Checks that the key arrives with 32 bytes, although the tests pass keys of 2 to 4. The result is
// under the test's control, as a value other than 0 makes the copy fail.
int32_t test_set_key(void* context, const unsigned char* key, int32_t length)
{
    auto* cipher = static_cast<TestCipher*>(context);
    EXPECT_EQ(length, 32);
    cipher->shift = key[0];
    return cipher->refuse;
}

// Adds modulo 256, so that test_decipher undoes it exactly, and counts the bytes so that a test
// can see which ones stayed clear.
void test_encipher(void* context, unsigned char* bytes, int32_t length)
{
    auto* cipher = static_cast<TestCipher*>(context);
    cipher->enciphered += length;
    for (int32_t i = 0; i < length; ++i)
        bytes[i] = static_cast<unsigned char>(bytes[i] + cipher->shift);
}

void test_decipher(void* context, unsigned char* bytes, int32_t length)
{
    auto* cipher = static_cast<TestCipher*>(context);
    for (int32_t i = 0; i < length; ++i)
        bytes[i] = static_cast<unsigned char>(bytes[i] - cipher->shift);
}

// Installs the test cipher around each test. Its state lives in the fixture, so the table has to
// be taken out before the fixture goes.
class DkaCipherTest : public DkaIoTest {
protected:
    void SetUp() override
    {
        // The base goes first here and last in TearDown, so files are disposed of after the cipher
        // was removed.
        DkaIoTest::SetUp();
        const DkaCipher table = {sizeof(DkaCipher), test_set_key, test_encipher, test_decipher, &m_cipher};
        dka_set_cipher(&table);
    }
    void TearDown() override
    {
        dka_set_cipher(nullptr);
        DkaIoTest::TearDown();
    }
    dka* opened(const char* name, const char* mode)
    {
        dka* file = object(name);
        EXPECT_EQ(dka_fopen_str(file, 0, mode), DKA_OK) << name;
        return file;
    }
    TestCipher m_cipher;
};

TEST_F(DkaCipherTest, ChunksAreEncipheredUpToAWholeKeyMultiple)
{
    // More than one chunk: the copy works in chunks of 16,384 bytes, which leaves 3,616 for the
    // second.
    std::string plain(20000, '\0');
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<char>(i % 200);
    write("plain.bin", plain);
    const unsigned char key[3] = {5, 6, 7};
    dka* source = opened("plain.bin", "rb");
    dka* target = opened("sealed.bin", "wb");
    EXPECT_EQ(dka_and_copy(source, target, key, 3, 0), DKA_OK);
    ASSERT_EQ(dka_close(target), DKA_OK);
    // 16,384 = 3 * 5461 + 1 and 3,616 = 3 * 1205 + 1: one clear byte each.
    std::string expected = plain;
    // The shift is the key's first byte, 5. Index 16383 ends the first chunk and 19999 the second;
    // these two stay clear because they don't fill a whole key length.
    for (size_t i = 0; i < expected.size(); ++i)
        if (i != 16383 && i != 19999)
            expected[i] = static_cast<char>(expected[i] + 5);
    EXPECT_EQ(read("sealed.bin"), expected);
    EXPECT_EQ(m_cipher.enciphered, 16383 + 3615);

    dka* back = opened("sealed.bin", "rb");
    dka* opened_plain = opened("again.bin", "wb");
    // The last argument turns the copy round to deciphering. The clear bytes fall in the same
    // places, because the chunks are the same.
    EXPECT_EQ(dka_and_copy(back, opened_plain, key, 3, 1), DKA_OK);
    ASSERT_EQ(dka_close(opened_plain), DKA_OK);
    EXPECT_EQ(read("again.bin"), plain);
}

TEST_F(DkaCipherTest, RefusedCopies)
{
    write("in.bin", "abcdef");
    const unsigned char key[4] = {1, 2, 3, 4};
    dka* source = opened("in.bin", "rb");
    dka* closed = object("out.bin");
    // The target object exists but was not opened.
    EXPECT_EQ(dka_and_copy(source, closed, key, 4, 0), DKA_INVALID);
    dka* read_only = opened("in.bin", "rb");
    // Here the target is open, but for reading, so the failure shows up at the first write.
    std::string errors = dka_test_errors([&] { EXPECT_EQ(dka_and_copy(source, read_only, key, 4, 0), DKA_FAILED); });
    EXPECT_NE(errors.find("write problem"), std::string::npos) << errors;

    dka* target = opened("out.bin", "wb");
    m_cipher.refuse = 1;
    // A cipher that rejects the key and a missing cipher both end the copy with an error; it
    // doesn't fall back to a plain copy.
    EXPECT_EQ(dka_and_copy(source, target, key, 4, 0), DKA_FAILED);
    dka_set_cipher(nullptr);
    EXPECT_EQ(dka_and_copy(source, target, key, 4, 0), DKA_FAILED);
}

TEST_F(DkaCipherTest, ClosingASealedSubstituteWritesBackEnciphered)
{
    const unsigned char key[2] = {1, 9};
    // The write-back at close takes its key from here, as dka_close has no argument for one.
    dka_set_process_key(key, 2);
    // Registered by address, so it has to outlive the handler's removal below.
    Sealing sealing{path("scratch.bin")};
    ASSERT_GE(dka_add_before_open(supply_enciphered_substitute, &sealing), 0);
    dka* file = object("sealed.prt");
    // The handler puts a plain scratch file in place of the target, so the write below goes there
    // first.
    ASSERT_EQ(dka_fopen_str(file, 0, "w+b"), DKA_OK);
    EXPECT_EQ(dka_write_file(file, 5, "hello"), DKA_OK);
    // The close copies the scratch file into the real target, enciphered and with the signature in
    // front.
    EXPECT_EQ(dka_close(file), DKA_OK);
    dka_remove_before_open(supply_enciphered_substitute, &sealing);
    // "hell" enciphered (two key lengths), "o" clear.
    EXPECT_EQ(read("sealed.prt"), "\x1D\x9F\xA5\xA6" "ifmmo");
    // The scratch file keeps the plain text after the close.
    EXPECT_EQ(read("scratch.bin"), "hello");

    // Read back as text: the signature ends the first read, the cipher copy deciphers the rest.
    dka* sealed = opened("sealed.prt", "r");
    char none[8];
    int32_t got = -1;
    EXPECT_EQ(dka_read_file(sealed, 8, &got, none), DKA_EOF);
    dka* plain = opened("plain.txt", "wb");
    // Starts behind the signature, so the chunk is the same five bytes as when writing: four to
    // decipher and one clear.
    EXPECT_EQ(dka_and_copy(sealed, plain, key, 2, 1), DKA_OK);
    ASSERT_EQ(dka_close(plain), DKA_OK);
    EXPECT_EQ(read("plain.txt"), "hello");
    // The key belongs to the process, so it is cleared for the tests that follow.
    dka_set_process_key(nullptr, 0);
}

TEST_F(DkaCipherTest, AWriteBackThatCannotBeDoneFailsTheCloseAndKeepsTheTarget)
{
    const unsigned char key[2] = {1, 9};
    struct Case {
        bool cipher;
        const unsigned char* key;
        int32_t key_length;
    };
    // First a key without a cipher, then a cipher without a key; the write-back needs both.
    const Case cases[] = {{false, key, 2}, {true, nullptr, 0}};
    for (const Case& c : cases) {
        // Known contents, so that any truncation or partial write of the target would show.
        write("sealed.prt", "kept");
        dka_set_process_key(c.key, c.key_length);
        Sealing sealing{path("scratch.bin")};
        ASSERT_GE(dka_add_before_open(supply_enciphered_substitute, &sealing), 0);
        dka* file = object("sealed.prt");
        ASSERT_EQ(dka_fopen_str(file, 0, "w+b"), DKA_OK);
        EXPECT_EQ(dka_write_file(file, 5, "hello"), DKA_OK);
        // Removed after the open and the write, so the problem first appears at the close.
        if (!c.cipher)
            dka_set_cipher(nullptr);
        std::string errors = dka_test_errors([&] { EXPECT_EQ(dka_close(file), DKA_FAILED); });
        dka_remove_before_open(supply_enciphered_substitute, &sealing);
        // Closed in spite of the error, so the caller can't repeat the close to try again.
        EXPECT_EQ(dka_is_open(file), 0);
        EXPECT_EQ(read("sealed.prt"), "kept") << c.cipher;
        // What was written is still in the scratch file, the one place left to recover it from.
        EXPECT_EQ(read("scratch.bin"), "hello");
        // Puts back the table the first case removed, since the next round expects a working
        // cipher.
        const DkaCipher table = {sizeof(DkaCipher), test_set_key, test_encipher, test_decipher, &m_cipher};
        dka_set_cipher(&table);
    }
    dka_set_process_key(nullptr, 0);
}

} // namespace
