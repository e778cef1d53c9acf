/*
 * Checks that the btk_ stdio calls reach a stream through the operations record of its descriptor,
 * and that the formatted input and output built on these records moves its bytes correctly. Tests
 * replace single operations with the fakes below, then look at s_captured, s_writes, errno or the
 * file on disk. Records belong to descriptor numbers, not to FILE objects, and outlive the
 * streams. A record left changed would therefore act on the next stream that gets the same number,
 * which is why tests restore or clear what they change.
 */
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"

#include "tests/support/scratch_dir.h"

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Replaces a record's operations for one test and puts the template back.
class RecordSwap {
public:
    explicit RecordSwap(FILE* stream) : m_record(btk_stream_record(stream)) {}
    // Writes only to the record found at construction and does not touch the stream, so a test may
    // close the stream before the swap goes out of scope.
    ~RecordSwap() { *m_record = btk_stream_ops_template; }
    // A copy would put the template back at its own end, while the first object still relies on
    // its changes.
    RecordSwap(const RecordSwap&) = delete;
    RecordSwap& operator=(const RecordSwap&) = delete;
    btk_stream_ops* operator->() { return m_record; }

private:
    btk_stream_ops* m_record;
};

// Gathers what capture_puts receives. It is shared by several tests, so each clears it before the
// call it wants to observe.
std::string s_captured;

// Appends the text and the data value of the record it was given, as in "to stdout@7", which
// proves that the caller passed the right record along. Nothing reaches the stream.
int capture_puts(const char* text, FILE*, btk_stream_ops* ops)
{
    s_captured += text;
    s_captured += "@" + std::to_string(ops->data);
    return 1;
}

// Fails without touching the stream, so its position and error flag stay as they were.
size_t failing_read(void*, size_t, size_t, FILE*, btk_stream_ops*)
{
    errno = EIO;
    return 0;
}

// Counts calls, not bytes, which shows how output was split into pieces; tests reset it before
// counting.
size_t s_writes = 0;

// Still performs the write, so a test can check the file's content as well as the number of calls.
size_t counting_write(const void* buffer, size_t size, size_t count, FILE* stream, btk_stream_ops*)
{
    ++s_writes;
    return std::fwrite(buffer, size, count, stream);
}

}  // namespace

TEST(BtkStdStreams, StandardStreamsGoThroughTheirDescriptorsRecords)
{
    FILE* out = btk_get_stdout();
    ASSERT_EQ(out, stdout);
    EXPECT_EQ(btk_get_stderr(), stderr);
    EXPECT_EQ(btk_get_stdin(), stdin);
    ASSERT_NE(btk_fd_stream_table(), nullptr);
    // Standard output is descriptor 1, and the table is indexed by descriptor.
    EXPECT_EQ(btk_stream_record(out), btk_fd_stream_table() + 1);
    {
        RecordSwap swap(out);
        swap->op_fputs = capture_puts;
        swap->data = 7;
        s_captured.clear();
        EXPECT_EQ(btk_fputs("to stdout", btk_get_stdout()), 1);
        EXPECT_EQ(s_captured, "to stdout@7");
        // Another descriptor keeps the template's operations.
        EXPECT_EQ(btk_stream_record(stderr)->op_fputs, btk_stream_ops_template.op_fputs);
    }
    EXPECT_EQ(btk_stream_record(out)->op_fputs, btk_stream_ops_template.op_fputs);

    // The set entries ignore a null stream.
    ScratchDir dir;
    FILE* file = std::fopen((dir / "out").c_str(), "w");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(btk_set_stdout(nullptr), 0);
    EXPECT_EQ(btk_get_stdout(), stdout);
    EXPECT_EQ(btk_set_stdout(file), 1);
    EXPECT_EQ(btk_fputs("redirected", btk_get_stdout()), 1);
    // Standard output must point back at the real stream before the file is closed, or later calls
    // would get a closed stream.
    EXPECT_EQ(btk_set_stdout(stdout), 1);
    std::fclose(file);
    // Read only after fclose, which flushes what stdio still buffered.
    EXPECT_EQ(read_file(dir / "out"), "redirected");
}

TEST(BtkStdStreams, ReadsSeeksAndFaultsThroughTheRecord)
{
    ScratchDir dir;
    ASSERT_TRUE(write_file(dir / "in", "0123456789"));
    FILE* in = std::fopen((dir / "in").c_str(), "rb");
    ASSERT_NE(in, nullptr);
    char buffer[8] = {0};
    EXPECT_EQ(btk_fread(buffer, 1, 4, in), 4u);
    // The buffer started as zeros and four bytes were read, so the fifth serves as the terminator.
    EXPECT_STREQ(buffer, "0123");
    EXPECT_EQ(btk_ftell(in), 4);
    EXPECT_EQ(btk_fseek(in, 8, SEEK_SET), 0);
    {
        RecordSwap swap(in);
        swap->op_fread = failing_read;
        EXPECT_EQ(btk_fread(buffer, 1, 4, in), 0u);
        EXPECT_EQ(errno, EIO);
    }
    // The failed read left the position at 8, so the real operation now finds the two bytes "89"
    // and meets the end of the file. The error flag below stays clear because the fake set only
    // errno.
    EXPECT_EQ(btk_fread(buffer, 1, 4, in), 2u);
    EXPECT_EQ(btk_feof(in), 1);
    EXPECT_EQ(btk_ferror(in), 0);
    std::fclose(in);
}

TEST(BtkStdStreams, DescriptorsOutsideTheTableUseTheTemplate)
{
    ScratchDir dir;
    // Copies standard error to the first number past the table, so closing the new stream leaves
    // standard error open. dup2 fails if the process's descriptor limit is too low for that
    // number.
    const int fd = dup2(STDERR_FILENO, BTK_FD_STREAM_HIGHEST + 1);
    ASSERT_EQ(fd, BTK_FD_STREAM_HIGHEST + 1);
    FILE* high = fdopen(fd, "w");
    ASSERT_NE(high, nullptr);
    // This is the template itself and not a copy, so a change made through this record would
    // change the template for everyone.
    EXPECT_EQ(btk_stream_record(high), &btk_stream_ops_template);
    EXPECT_GE(btk_fputs("", high), 0);
    std::fclose(high);
    // A stream without a descriptor has the record below descriptor 0.
    char text[] = "memory";
    FILE* memory = fmemopen(text, sizeof text, "r");
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(btk_stream_record(memory), btk_fd_stream_table() - 1);
    std::fclose(memory);
}

// Each record is filled from the template when its descriptor's stream is
// first looked up; until then it is empty, and a module's own record
// written before is kept.
TEST(BtkStdStreams, RecordsAreFilledAtTheirFirstLookUp)
{
    struct Case {
        const char* name;
        int descriptor;
        bool written_before;  // a module writes the record before the look-up
    };
    const Case cases[] = {
        {"the table's last descriptor", BTK_FD_STREAM_HIGHEST, false},
        {"a descriptor in the middle", 1000, false},
        {"a descriptor a module wrote first", 1500, true},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken by address instead of through btk_stream_record, because a look-up would fill the
        // record before its empty state can be checked.
        btk_stream_ops* slot = btk_fd_stream_table() + c.descriptor;
        // A null op_fread is how these tests recognise a record that has not been filled.
        ASSERT_EQ(slot->op_fread, nullptr) << "filled before any look-up";
        if (c.written_before) {
            *slot = btk_stream_ops_template;
            slot->op_fputs = capture_puts;
            slot->data = 3;
        }
        const int file_fd = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(file_fd, 0);
        // open returns some free number, so dup2 moves the file to the wanted one; closing the
        // first descriptor leaves the stream as the sole owner.
        ASSERT_EQ(dup2(file_fd, c.descriptor), c.descriptor);
        close(file_fd);
        FILE* stream = fdopen(c.descriptor, "w");
        ASSERT_NE(stream, nullptr);
        btk_stream_ops* record = btk_stream_record(stream);
        EXPECT_EQ(record, slot);
        s_captured.clear();
        EXPECT_GE(btk_fputs("text", stream), 0);
        EXPECT_EQ(btk_fflush(stream), 0);
        // A record written beforehand must come through the look-up unchanged: its fake captures
        // "text@3" and the file stays empty. Otherwise the record equals the template byte for
        // byte and the text reaches the file.
        if (c.written_before) {
            EXPECT_EQ(record->op_fputs, capture_puts);
            EXPECT_EQ(s_captured, "text@3");
            EXPECT_EQ(read_file(dir / "out"), "");
        } else {
            EXPECT_EQ(std::memcmp(record, &btk_stream_ops_template, sizeof *record), 0);
            EXPECT_EQ(read_file(dir / "out"), "text");
        }
        std::fclose(stream);
        std::memset(static_cast<void*>(record), 0, sizeof *record);  // empty again for a repeated run
    }
    s_captured.clear();
}

// Threads that look up a new descriptor's record together all get it whole.
TEST(BtkStdStreams, RacingFirstLookUpsGetAWholeRecord)
{
    // A number the cases above do not name, as the record has to be empty when the threads start.
    constexpr int descriptor = 1800;
    ScratchDir dir;
    const int file_fd = open((dir / "raced").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file_fd, 0);
    ASSERT_EQ(dup2(file_fd, descriptor), descriptor);
    close(file_fd);
    FILE* stream = fdopen(descriptor, "w");
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(btk_fd_stream_table()[descriptor].op_fread, nullptr);
    constexpr int thread_count = 8;
    std::atomic<int> ready{0};
    // Sized before the threads start, and each thread writes only its own element, so no lock is
    // needed.
    std::vector<btk_stream_ops> seen(thread_count);
    std::vector<std::thread> threads;
    for (int i = 0; i < thread_count; ++i)
        threads.emplace_back([&, i] {
            // Each thread announces itself and spins until all eight have arrived, so that the
            // first look-ups overlap as closely as possible.
            ready.fetch_add(1);
            while (ready.load() < thread_count) {
            }
            btk_stream_ops* record = btk_stream_record(stream);
            // Copied at once, so a record returned half filled would remain visible in the copy
            // after other threads had completed it.
            seen[static_cast<size_t>(i)] = *record;
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const btk_stream_ops& record : seen)
        EXPECT_EQ(std::memcmp(&record, &btk_stream_ops_template, sizeof record), 0);
    std::fclose(stream);
    std::memset(static_cast<void*>(btk_fd_stream_table() + descriptor), 0, sizeof(btk_stream_ops));
}

// A later start-up gives every record the template's operations again.
TEST(BtkStdStreams, RestartPutsTheTemplateBackInEveryRecord)
{
    ScratchDir dir;
    FILE* file = std::fopen((dir / "restart").c_str(), "w");
    ASSERT_NE(file, nullptr);
    btk_stream_ops* record = btk_stream_record(file);
    // Changed without a RecordSwap because the start-up call itself has to undo it.
    record->op_fputs = capture_puts;
    btk_stdstreams_startup();
    // The record keeps its address across a restart, so pointers obtained earlier still refer to
    // the same descriptor's record.
    EXPECT_EQ(btk_stream_record(file), record);
    EXPECT_EQ(std::memcmp(record, &btk_stream_ops_template, sizeof *record), 0);
    EXPECT_EQ(btk_stream_record(stdout)->op_fputs, btk_stream_ops_template.op_fputs);
    EXPECT_GE(btk_fputs("again", file), 0);
    std::fclose(file);
    EXPECT_EQ(read_file(dir / "restart"), "again");
}

TEST(BtkStdStreams, FlushOfNullFlushesEveryStreamWithoutTheTable)
{
    ScratchDir dir;
    FILE* file = std::fopen((dir / "flushed").c_str(), "w");
    ASSERT_NE(file, nullptr);
    // Written with plain stdio, so the text waits in the stream's own buffer until a real flush.
    ASSERT_GE(std::fputs("pending", file), 0);
    RecordSwap swap(file);
    // Reports failure and flushes nothing, which keeps the file empty after the first btk_fflush.
    swap->op_fflush = [](FILE*, btk_stream_ops*) { return -1; };
    EXPECT_EQ(btk_fflush(file), -1);
    EXPECT_EQ(read_file(dir / "flushed"), "");
    // A null stream has no descriptor and so no record: the fake is bypassed and the pending text
    // reaches the file.
    EXPECT_EQ(btk_fflush(nullptr), 0);
    EXPECT_EQ(read_file(dir / "flushed"), "pending");
    std::fclose(file);
}

TEST(BtkStdStreams, FormattedOutputOperations)
{
    ScratchDir dir;
    FILE* file = std::fopen((dir / "formatted").c_str(), "w");
    ASSERT_NE(file, nullptr);
    RecordSwap swap(file);
    swap->op_fwrite = counting_write;
    s_writes = 0;

    // Unbuffered: each piece goes straight to the stream.
    btk_fmt_stream unbuffered = {file, nullptr, nullptr, nullptr};
    EXPECT_EQ(btk_fmt_file_ops.write(&unbuffered, "ab", 2), 2u);
    EXPECT_EQ(btk_fmt_file_ops.write(&unbuffered, "c", 1), 1u);
    EXPECT_EQ(s_writes, 2u);
    // The file is read while still open, so finish must also have flushed the stdio buffer behind
    // the stream.
    EXPECT_EQ(btk_fmt_file_ops.finish(&unbuffered), 0);
    EXPECT_EQ(read_file(dir / "formatted"), "abc");

    // Buffered: pieces collect until they no longer fit, and finish writes the rest.
    char buffer[4];
    // The members are the stream, the start of the buffer, the current position and the end. After
    // "de" and "f" one of the four bytes is free, so "gh" forces the first write.
    btk_fmt_stream buffered = {file, buffer, buffer, buffer + sizeof buffer};
    s_writes = 0;
    EXPECT_EQ(btk_fmt_file_ops.write(&buffered, "de", 2), 2u);
    EXPECT_EQ(btk_fmt_file_ops.write(&buffered, "f", 1), 1u);
    EXPECT_EQ(s_writes, 0u);
    EXPECT_EQ(btk_fmt_file_ops.write(&buffered, "gh", 2), 2u);  // "def" out, "gh" kept
    EXPECT_EQ(s_writes, 1u);
    EXPECT_EQ(btk_fmt_file_ops.write(&buffered, "123456", 6), 6u);  // "gh" out, then the rest directly
    EXPECT_EQ(s_writes, 3u);
    EXPECT_EQ(btk_fmt_file_ops.finish(&buffered), 0);
    EXPECT_EQ(read_file(dir / "formatted"), "abcdefgh123456");
    std::fclose(file);
}

TEST(BtkStdStreams, FormattedInputOperations)
{
    ScratchDir dir;
    ASSERT_TRUE(write_file(dir / "input", "xyz"));
    FILE* in = std::fopen((dir / "input").c_str(), "r");
    ASSERT_NE(in, nullptr);
    char one;
    // Position equal to end means an empty buffer, the state in which refill is called.
    btk_fmt_stream context = {in, &one, &one + 1, &one + 1};
    std::string read;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(btk_fmt_file_ops.refill(&context), 1);
        // Taking the one byte moves the position back to the end, ready for the next refill.
        read += *context.pos++;
    }
    EXPECT_EQ(read, "xyz");
    EXPECT_EQ(btk_fmt_file_ops.refill(&context), -1);
    // The byte goes back into the stream and not into the buffer, so the next refill, through
    // another context, can find it.
    EXPECT_EQ(btk_fmt_file_ops.push_back('q', &context), 'q');
    std::clearerr(in);
    // A larger buffer: a short read leaves exactly its bytes before the end.
    char four[4];
    btk_fmt_stream wide_context = {in, four, four + 4, four + 4};
    ASSERT_EQ(btk_fmt_file_ops.refill(&wide_context), 1);
    // The end stays fixed and the position moves to suit the count: one byte in a buffer of four
    // starts at 4 - 1 = 3.
    EXPECT_EQ(wide_context.pos, four + 3);
    EXPECT_EQ(*wide_context.pos, 'q');
    wide_context.pos = wide_context.end;
    EXPECT_EQ(btk_fmt_file_ops.refill(&wide_context), -1);
    std::fclose(in);

    // A stream in error reads as the end; a read of nothing without either gives 0.
    FILE* output_only = std::fopen((dir / "input").c_str(), "a");
    ASSERT_NE(output_only, nullptr);
    btk_fmt_stream bad = {output_only, &one, &one + 1, &one + 1};
    // The stream was opened for appending only, so the read fails and sets its error flag, which
    // refill reports as -1.
    EXPECT_EQ(btk_fmt_file_ops.refill(&bad), -1);
    std::fclose(output_only);
    FILE* empty_read = std::fopen((dir / "input").c_str(), "r");
    RecordSwap swap(empty_read);
    // Returns nothing while neither the end nor the error flag is set, the one combination here
    // for which refill gives 0.
    swap->op_fread = [](void*, size_t, size_t, FILE*, btk_stream_ops*) -> size_t { return 0; };
    btk_fmt_stream nothing = {empty_read, &one, &one + 1, &one + 1};
    EXPECT_EQ(btk_fmt_file_ops.refill(&nothing), 0);
    std::fclose(empty_read);
}

TEST(BtkStdStreams, FixedBufferWriteDropsWhatDoesNotFit)
{
    char buffer[5] = {0};
    // The end is set one short of the array, so its fifth byte stays zero and terminates the
    // string for the comparison.
    btk_fmt_stream context = {nullptr, buffer, buffer, buffer + 4};
    EXPECT_EQ(btk_fmt_buffer_write(&context, "ab", 2), 2u);
    // Two of the four bytes still fit; the return value is the number stored, not the number
    // offered.
    EXPECT_EQ(btk_fmt_buffer_write(&context, "cdef", 4), 2u);
    EXPECT_EQ(btk_fmt_buffer_write(&context, "g", 1), 0u);
    EXPECT_STREQ(buffer, "abcd");
}

TEST(BtkStdStreams, WideOperationsCarrySurrogatePairs)
{
    // The wide operations convert to and from the locale's encoding, so the UTF-8 bytes expected
    // at the end depend on this process-wide setting.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    ScratchDir dir;
    FILE* file = std::fopen((dir / "wide").c_str(), "w+");
    ASSERT_NE(file, nullptr);
    btk_stream_ops* ops = btk_stream_record(file);
    // U+1F600 takes two char16_t units but is one character of four bytes in UTF-8, so both halves
    // must be joined before writing. The line is five units long and fits the array of eight with
    // its terminator.
    EXPECT_EQ(ops->op_fputws(u"a\u00e9\U0001F600\n", file, ops), 0);
    // C requires a reposition or flush between writing and reading the same stream.
    std::rewind(file);
    char16_t line[8];
    ASSERT_NE(ops->op_fgetws(line, 8, file, ops), nullptr);
    EXPECT_EQ(std::u16string(line), u"a\u00e9\U0001F600\n");
    EXPECT_EQ(ops->op_fgetwc(file, ops), BTK_WEOF);
    // Pushing a character back must work even after the end of the file was reached.
    EXPECT_EQ(ops->op_ungetwc(u'z', file, ops), u'z');
    EXPECT_EQ(ops->op_fgetwc(file, ops), u'z');
    // Without a high surrogate before it there is no character to encode, and the file's content
    // below shows that no byte was written for it.
    EXPECT_EQ(ops->op_fputwc(0xDC00, file, ops), BTK_WEOF);  // a low surrogate alone
    std::fclose(file);
    EXPECT_EQ(read_file(dir / "wide"), "a\xC3\xA9\xF0\x9F\x98\x80\n");
}

TEST(BtkStdStreams, FprintfWritesEachPieceAndFlushesOnce)
{
    ScratchDir dir;
    FILE* file = std::fopen((dir / "printed").c_str(), "w+");
    ASSERT_NE(file, nullptr);
    RecordSwap swap(file);
    swap->op_fwrite = counting_write;
    // Static so that the lambda can use it without a capture; only a lambda without captures
    // converts to the plain function pointer the record holds.
    static int s_flushes;
    s_flushes = 0;
    swap->op_fflush = [](FILE* stream, btk_stream_ops*) {
        ++s_flushes;
        return std::fflush(stream);
    };
    s_writes = 0;
    // The result counts characters over all pieces: 1 + 2 + 1 + 3 = 7.
    EXPECT_EQ(btk_fprintf(file, "a%dc%s", 42, "end"), 7);
    EXPECT_EQ(s_writes, 4u);  // "a", "42", "c", "end"
    EXPECT_EQ(s_flushes, 1);
    EXPECT_EQ(read_file(dir / "printed"), "a42cend");

    std::rewind(file);
    int number = 0;
    char word[8] = {0};
    // The width of 7 leaves room for the terminator in the eight-byte word.
    EXPECT_EQ(btk_fscanf(file, "a%dc%7s", &number, word), 2);
    EXPECT_EQ(number, 42);
    EXPECT_STREQ(word, "end");
    EXPECT_EQ(btk_fscanf(file, "%d", &number), -1);
    std::fclose(file);
}
