// Stream records of the local file system: line reads on descriptors and
// streams, far seeks, cookie copies and running out of descriptors.
#include "coretools/files/dkafs_stream.h"

#include "tests/coretools/files/dka_test_support.h"
#include "tests/support/scratch_dir.h"
#include "zarevud/baselib/btk_utf.h"
#include "zarevud/rtlcore/btk_alloc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Gives each test a scratch folder of its own. m_dir refers to the path held by m_scratch and must
// stay declared after it, because members are initialised in the order of their declaration.
class DkafsStreamTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_scratch.path().empty()); }
    // Writes a file into the scratch folder and returns its full path as wide text, the form the
    // functions under test take. Calling it again with the same name replaces the content, which
    // the cookie copy test relies on.
    std::u16string file(const char* name, const std::string& bytes) const
    {
        std::string path = m_scratch / name;
        EXPECT_TRUE(write_file(path, bytes)) << path;
        char16_t* wide = btk_utf8_to_wide_dup(path.c_str());
        std::u16string result = wide;
        // The converted text is the caller's to release, and it is freed only after result has
        // taken its copy.
        btk_free(wide);
        return result;
    }
    ScratchDir m_scratch;
    const std::string& m_dir = m_scratch.path();
};

TEST_F(DkafsStreamTest, DescriptorLineReadStopsAfterNewline)
{
    std::u16string name = file("lines.txt", "ab\ncd");
    DkafsStream* record = nullptr;
    ASSERT_EQ(dkafs_open_path(name.c_str(), O_RDONLY, 0, &record), 0);
    // A record holds either a descriptor or a stream. Opening by path with flags leaves the stream
    // null, while dkafs_fopen_path leaves the descriptor at -1.
    ASSERT_EQ(record->stream, nullptr);
    char line[16];
    int32_t count = 0;
    ASSERT_EQ(dkafs_fgets_low(record, line, &count, sizeof line), 0);
    EXPECT_EQ(count, 3);
    EXPECT_STREQ(line, "ab\n");
    int32_t position = -1;
    ASSERT_EQ(dkafs_get_position_low(record, &position), 0);
    // The read must not take bytes beyond the newline from the descriptor: "ab\n" is three bytes,
    // so the next read starts at offset 3.
    EXPECT_EQ(position, 3); // at 'c'
    ASSERT_EQ(dkafs_fgets_low(record, line, &count, sizeof line), 0);
    // A last line without a newline still counts as a line. The end is reported with 5 only by the
    // call that finds nothing left.
    EXPECT_EQ(count, 2);
    EXPECT_STREQ(line, "cd");
    EXPECT_EQ(dkafs_fgets_low(record, line, &count, sizeof line), 5);

    // A full buffer ending in the newline keeps room for the terminator.
    ASSERT_EQ(dkafs_set_position_low(record, 0), 0);
    // The size includes the terminator, so 3 leaves room for two characters. "ab" fills them, and
    // the newline comes alone with the next call.
    ASSERT_EQ(dkafs_fgets_low(record, line, &count, 3), 0);
    EXPECT_EQ(count, 2);
    EXPECT_STREQ(line, "ab");
    ASSERT_EQ(dkafs_fgets_low(record, line, &count, 3), 0);
    EXPECT_STREQ(line, "\n");
    EXPECT_EQ(dkafs_close_low(&record), 0);
    EXPECT_EQ(record, nullptr);
}

TEST_F(DkafsStreamTest, StreamsReadWriteAndFail)
{
    std::u16string name = file("data.bin", "");
    DkafsStream* record = nullptr;
    ASSERT_EQ(dkafs_fopen_path(name.c_str(), "w", &record), 0);
    EXPECT_EQ(record->descriptor, -1);
    ASSERT_EQ(dkafs_write_low(record, "one\ntwo", 7), 0);
    // Writing zero bytes counts as a failure and gives 1, so callers have to skip empty blocks
    // themselves.
    EXPECT_EQ(dkafs_write_low(record, "x", 0), 1);
    ASSERT_EQ(dkafs_close_low(&record), 0);

    ASSERT_EQ(dkafs_fopen_path(name.c_str(), "r", &record), 0);
    char line[16];
    int32_t count = 0;
    ASSERT_EQ(dkafs_fgets_low(record, line, &count, sizeof line), 0);
    EXPECT_EQ(count, 4);
    char block[16];
    // Three bytes are left for a request of 16. A short read succeeds and reports its length in
    // count; the next call gives 5.
    ASSERT_EQ(dkafs_read_low(record, block, sizeof block, &count), 0);
    // The block has no terminator, so count has to set the length of the text.
    EXPECT_EQ(std::string(block, static_cast<size_t>(count)), "two");
    EXPECT_EQ(dkafs_read_low(record, block, sizeof block, &count), 5);
    EXPECT_EQ(dkafs_fgets_low(record, line, &count, sizeof line), 5);
    ASSERT_EQ(dkafs_close_low(&record), 0);

    std::u16string missing = name + u".none";
    EXPECT_EQ(dkafs_fopen_path(missing.c_str(), "r", &record), 1);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(dkafs_open_path(missing.c_str(), O_RDONLY, 0, &record), 1);
    // A null name has its own code, 4, apart from the 1 of a file that cannot be opened.
    EXPECT_EQ(dkafs_fopen_path(nullptr, "r", &record), 4);
}

// A stream whose seeks are recorded.
struct SeekLog {
    off64_t position = 0;
    std::vector<std::pair<off64_t, int>> seeks;
};

// Reports the end of the data at once; the stream exists for its seeks alone.
ssize_t log_read(void*, char*, size_t)
{
    return 0;
}

int log_seek(void* cookie, off64_t* offset, int whence)
{
    auto* log = static_cast<SeekLog*>(cookie);
    // A move by 0 from the current place is how the C library asks for the position. It is not
    // logged, so seeks holds only real moves.
    if (!(whence == SEEK_CUR && *offset == 0))
        log->seeks.emplace_back(*offset, whence);
    // A cookie seek has to hand back the new absolute position through offset, or the C library
    // would lose track of where the stream stands.
    log->position = whence == SEEK_SET ? *offset : log->position + *offset;
    *offset = log->position;
    return 0;
}

TEST(DkafsStream, FarTargetsSeekByTheDistance)
{
    SeekLog log;
    cookie_io_functions_t functions{log_read, nullptr, log_seek, nullptr};
    FILE* stream = fopencookie(&log, "r", functions);
    ASSERT_NE(stream, nullptr);
    std::setvbuf(stream, nullptr, _IONBF, 0); // seeks reach the log as asked
    DkafsStream record{-1, stream};
    struct Case {
        // from and target are absolute positions; offset and whence describe the one seek that
        // should reach the log.
        int32_t from;
        int32_t target;
        off64_t offset; // -1: no seek
        int whence;
    };
    // For far targets the shorter way wins. From 5999000 to 6000000 the distance of 1000 is below
    // the target, so the seek is relative. From 0 the distance equals the target, so the seek is
    // absolute. From 100 to 4000000 the distance of 3999900 is also smaller, yet the seek is
    // absolute: the relative form is kept for targets further out than that. No distance means no
    // seek.
    const Case cases[] = {
        {5999000, 6000000, 1000, SEEK_CUR}, {6000000, 5999000, -1000, SEEK_CUR},
        {6000000, 6000000, -1, 0},          {100, 4000000, 4000000, SEEK_SET},
        {0, 6000000, 6000000, SEEK_SET}, // distance not below the target
        {100, 6000000, 5999900, SEEK_CUR},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(fseeko(stream, c.from, SEEK_SET), 0);
        // The seek that set up the starting position is dropped, so only the call under test is
        // counted.
        log.seeks.clear();
        ASSERT_EQ(dkafs_set_position_low(&record, c.target), 0) << c.target;
        if (c.offset == -1) {
            EXPECT_TRUE(log.seeks.empty()) << c.from << " -> " << c.target;
        } else {
            ASSERT_EQ(log.seeks.size(), 1u) << c.from << " -> " << c.target;
            EXPECT_EQ(log.seeks[0].first, c.offset);
            EXPECT_EQ(log.seeks[0].second, c.whence);
        }
    }
    // A negative target is refused with 1.
    EXPECT_EQ(dkafs_set_position_low(&record, -1), 1);
    std::fclose(stream);
}

TEST_F(DkafsStreamTest, CopyThroughCookie)
{
    // result is 0 when the copy stops before the end of the source and 2 when the source runs out;
    // at_end tells the same through the output argument.
    struct Case {
        std::string source;
        int32_t result;
        std::string copied;
        int32_t at_end;
    };
    // The copy stops at the cookie "XY", which is not written. A zero byte stops it too, and the
    // byte still held for comparison is then lost: "ab", a zero byte and "cd" yield only "a". That
    // row passes its length of 5, since a plain literal would end at the zero byte. Without a
    // cookie the whole source is copied, even when it is shorter than the cookie, as "q" is.
    const Case cases[] = {
        {"", 2, "", 1},
        {"abXYcd", 0, "ab", 0},
        {std::string("ab\0cd", 5), 0, "a", 0},
        {"xyz", 2, "xyz", 1},
        {"q", 2, "q", 1},
    };
    for (const Case& c : cases) {
        std::u16string in = file("in", c.source);
        std::u16string out = file("out", "");
        DkafsStream* source = nullptr;
        DkafsStream* target = nullptr;
        ASSERT_EQ(dkafs_fopen_path(in.c_str(), "rb", &source), 0);
        ASSERT_EQ(dkafs_fopen_path(out.c_str(), "wb", &target), 0);
        // Starts at a value the call never reports, so a flag left unset shows up.
        int32_t at_end = -1;
        EXPECT_EQ(dkafs_copy_thru_cookie_low(source, target, "XY", &at_end), c.result) << c.source;
        EXPECT_EQ(at_end, c.at_end) << c.source;
        ASSERT_EQ(dkafs_close_low(&source), 0);
        ASSERT_EQ(dkafs_close_low(&target), 0);
        // The copy is read back only after both records are closed, because the target's stream
        // may hold bytes in its buffer until then.
        FILE* check = std::fopen((m_dir + "/out").c_str(), "rb");
        char bytes[16];
        size_t length = std::fread(bytes, 1, sizeof bytes, check);
        std::fclose(check);
        EXPECT_EQ(std::string(bytes, length), c.copied) << c.source;
    }
    // The copy works on streams only, so a record with just a descriptor is refused with 9 before
    // any byte moves.
    DkafsStream descriptor_only{3, nullptr};
    int32_t at_end = 0;
    EXPECT_EQ(dkafs_copy_thru_cookie_low(&descriptor_only, &descriptor_only, "XY", &at_end), 9);
}

TEST_F(DkafsStreamTest, NoDescriptorLeft)
{
    std::u16string name = file("f", "x");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    DkafsStream* record = nullptr;
    int32_t by_stream = 0;
    int32_t by_descriptor = 0;
    bool limited = false;
    std::string said = dka_test_errors([&] {
        // open returns the lowest free number, so probe tells which descriptor would be handed out
        // next.
        int probe = ::open("/dev/null", O_RDONLY);
        if (probe < 0)
            return;
        ::close(probe);
        rlimit tight = saved;
        // The limit is one above the highest number allowed. With probe at 5, say, a limit of 5
        // permits 0 to 4, and those are all in use. Only the soft limit is lowered, so it can be
        // raised again without special rights.
        tight.rlim_cur = static_cast<rlim_t>(probe); // the next descriptor is beyond the limit
        limited = setrlimit(RLIMIT_NOFILE, &tight) == 0;
        by_stream = dkafs_fopen_path(name.c_str(), "r", &record);
        by_descriptor = dkafs_open_path(name.c_str(), O_RDONLY, 0, &record);
        // Restored inside the captured block, before anything else in the process needs a
        // descriptor.
        setrlimit(RLIMIT_NOFILE, &saved);
    });
    // Checked out here because an ASSERT inside the lambda would leave only the lambda. It also
    // catches the early return taken when the probe itself could not be opened.
    ASSERT_TRUE(limited);
    // Both ways of opening report the shortage with 18, apart from the 1 of a file that is
    // missing.
    EXPECT_EQ(by_stream, 18);
    EXPECT_EQ(by_descriptor, 18);
    EXPECT_NE(said.find("try 'unlimit descriptors'; too many fds in use"), std::string::npos) << said;
}

TEST_F(DkafsStreamTest, RecordPositioningAndTruncation)
{
    std::u16string name = file("pos.bin", "0123456789");
    DkafsStream* record = nullptr;
    ASSERT_EQ(dkafs_fopen_path(name.c_str(), "rb", &record), 0);
    char block[4] = {};
    // Seeks and reads in one step: offset 6 with a length of 3 gives "678". At offset 9 only one
    // of the ten bytes is left, so the same request fails.
    ASSERT_EQ(dkafs_fseek_low(record, 6, block, 3), 0);
    EXPECT_EQ(std::string(block, 3), "678");
    EXPECT_EQ(dkafs_fseek_low(record, 9, block, 3), 1); // the block is cut short
    ASSERT_EQ(dkafs_rewind_low(record), 0);
    EXPECT_EQ(dkafs_fgetc_low(record), '0');
    // The pushed back character is returned before the '1' that comes next in the file, and the
    // file itself does not change.
    EXPECT_EQ(dkafs_ungetc_low(record, 'Z'), 'Z');
    EXPECT_EQ(dkafs_fgetc_low(record), 'Z');
    // Unwinding goes to the end of the file, the opposite of rewinding: the position becomes 10,
    // the full size, and the next read finds nothing.
    ASSERT_EQ(dkafs_unwind_low(record), 0);
    int32_t position = 0;
    ASSERT_EQ(dkafs_get_position_low(record, &position), 0);
    EXPECT_EQ(position, 10);
    EXPECT_EQ(dkafs_fgetc_low(record), -1);

    // The record was opened for reading only. After the cut it holds a stream at position 0 that
    // also accepts writing.
    ASSERT_EQ(dkafs_truncate_low(record, name.c_str(), 4), 0);
    ASSERT_NE(record->stream, nullptr);
    ASSERT_EQ(dkafs_get_position_low(record, &position), 0);
    EXPECT_EQ(position, 0);
    ASSERT_EQ(dkafs_write_low(record, "ab", 2), 0); // open for update
    ASSERT_EQ(dkafs_close_low(&record), 0);
    int32_t size = 0;
    ASSERT_EQ(dkafs_file_size(name.c_str(), &size), 0);
    // The two bytes replaced the first two of the four that were kept. Appending would have given
    // 6, and emptying the file on reopening would have given 2.
    EXPECT_EQ(size, 4);

    DkafsStream descriptor_only{-1, nullptr};
    // With neither a stream nor a descriptor the seek fails with a message and does not touch the
    // null stream.
    std::string said = dka_test_errors([&] { EXPECT_EQ(dkafs_fseek_low(&descriptor_only, 0, block, 1), 1); });
    EXPECT_NE(said.find("NULL fp"), std::string::npos) << said;
    EXPECT_EQ(dkafs_fgetc_low(&descriptor_only), -1);
}

TEST_F(DkafsStreamTest, FilesByName)
{
    std::u16string name = file("f.txt", "hello");
    int32_t size = 0;
    ASSERT_EQ(dkafs_file_size(name.c_str(), &size), 0);
    EXPECT_EQ(size, 5);
    std::u16string missing = name + u"x";
    // A missing file gives 7 and a null name 11, and the mode query below uses the same 7 for a
    // missing file.
    EXPECT_EQ(dkafs_file_size(missing.c_str(), &size), 7);
    EXPECT_EQ(dkafs_file_size(nullptr, &size), 11);

    struct tm when {};
    // struct tm counts years from 1900 and months from 0, so 101 and 1 stand for February 2001.
    when.tm_year = 101; // 2001-02-03 04:05:06 UTC
    when.tm_mon = 1;
    when.tm_mday = 3;
    when.tm_hour = 4;
    when.tm_min = 5;
    when.tm_sec = 6;
    ASSERT_EQ(dkafs_set_file_mtime(name.c_str(), &when), 0);
    struct tm access {}, modification {}, change {};
    ASSERT_EQ(dkafs_file_times(name.c_str(), &access, &modification, &change), 0);
    EXPECT_EQ(modification.tm_year, 101);
    EXPECT_EQ(modification.tm_mday, 3);
    EXPECT_EQ(modification.tm_sec, 6);
    // Setting the modification time sets the access time to the same moment.
    EXPECT_EQ(access.tm_hour, 4);
    EXPECT_EQ(dkafs_file_times(missing.c_str(), &access, nullptr, nullptr), 1);
    EXPECT_EQ(dkafs_set_file_mtime(missing.c_str(), nullptr), 1);

    int32_t mode = 0;
    ASSERT_EQ(chmod((m_dir + "/f.txt").c_str(), 0640), 0);
    ASSERT_EQ(dkafs_file_mode(name.c_str(), &mode), 0);
    // The result is the whole mode word, file type included, so mask it with 0777 before comparing
    // permissions.
    EXPECT_EQ(mode, static_cast<int32_t>(S_IFREG | 0640));
    EXPECT_EQ(dkafs_file_mode(missing.c_str(), &mode), 7);

    // Cutting the five characters of "f.txt" leaves the folder with its closing separator, to
    // which the new name is added.
    std::u16string dir = name.substr(0, name.size() - 5) + u"sub";
    ASSERT_EQ(dkafs_make_dir(dir.c_str()), 0);
    EXPECT_EQ(dkafs_make_dir(dir.c_str()), 1);
    std::u16string dir_slash = dir + u"/";
    ASSERT_EQ(dkafs_file_mode(dir_slash.c_str(), &mode), 0); // a trailing separator is ignored
    EXPECT_TRUE(S_ISDIR(mode));
    std::u16string moved = dir + u"/g.txt";
    // The last argument allows an existing target to be replaced. With 0 the move fails and both
    // files stay, which is why h.txt can still be moved by the call after it.
    ASSERT_EQ(dkafs_move(name.c_str(), moved.c_str(), 1), 0);
    std::u16string other = file("h.txt", "h");
    EXPECT_EQ(dkafs_move(other.c_str(), moved.c_str(), 0), 1); // an existing target stays
    ASSERT_EQ(dkafs_move(other.c_str(), moved.c_str(), 1), 0);
    EXPECT_EQ(dkafs_remove_dir(dir.c_str()), 1); // not empty
    // Both moves ended on the same name, so this one delete empties the folder and the removal
    // below can succeed.
    ASSERT_EQ(dkafs_delete_file(moved.c_str()), 0);
    EXPECT_EQ(dkafs_delete_file(moved.c_str()), 1);
    ASSERT_EQ(dkafs_remove_dir(dir.c_str()), 0);
    EXPECT_EQ(dkafs_remove_dir(u""), 0);
    EXPECT_EQ(dkafs_delete_file(nullptr), 4);
}

} // namespace
