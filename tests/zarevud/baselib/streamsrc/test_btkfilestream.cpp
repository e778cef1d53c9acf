/*
 * Runs btkFileStream and btkFileBuf against real files in scratch folders and checks the bytes on
 * disk as well as the mode, state and position they report. CountingStream swaps in a CountingBuf
 * through NewBuffer, which lets a test tell cached work from device calls or make the device
 * refuse writes. Written bytes may sit in the cache, so the file is read back only after a close,
 * a sync, a reopening or the buffer's destruction.
 */
#include "zarevud/baselib/streamsrc/btkfilestream.h"

#include "platform/plat_env.h"
#include "tests/support/saved_env.h"
#include "tests/support/scratch_dir.h"
#include "zarevud/baselib/srcsys/btkfsentry.h"
#include "zarevud/baselib/streamsrc/btkserializer.h"

#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A file buffer that counts its device calls and can be told to fail writes.
class CountingBuf : public btkFileBuf {
public:
    CountingBuf() : btkFileBuf(4096) {}
    int64_t DeviceRead(char* buffer, int64_t count) override
    {
        ++reads;
        return btkFileBuf::DeviceRead(buffer, count);
    }
    int64_t DeviceWrite(const char* buffer, int64_t count) override
    {
        writes.push_back(count);
        // The count is recorded before the failure is decided, so a refused write is listed in
        // writes too.
        return fail_writes ? -1 : btkFileBuf::DeviceWrite(buffer, count);
    }
    int reads = 0;
    std::vector<int64_t> writes;
    bool fail_writes = false;
};

class CountingStream : public btkFileStream {
public:
    // Closes while the object is still a CountingStream; once the base destructor runs, virtual
    // calls no longer reach this class's overrides.
    ~CountingStream() override { CloseIfAttached(); }
    // The downcast holds because NewBuffer makes the buffer. After Close the buffer is null and so
    // is the result, so call this only while the stream is open.
    CountingBuf* Counting() const { return static_cast<CountingBuf*>(Buffer()); }

protected:
    btkFileBuf* NewBuffer() override { return new CountingBuf(); }
};

// Counts a folder's entries without "." and "..": an empty folder lists 2 and gives 0. If the
// folder can't be opened, 0 - 2 wraps to a huge size_t, so a check for 0 fails instead of passing
// by accident.
size_t entries_in(const std::string& path)
{
    size_t count = 0;
    DIR* listing = opendir(path.c_str());
    while (listing != nullptr && readdir(listing) != nullptr)
        ++count;
    if (listing != nullptr)
        closedir(listing);
    return count - 2;
}

}  // namespace

TEST(BtkFileStream, OpeningAMissingFileForReadingFails)
{
    ScratchDir dir;
    btkFileStream stream;
    EXPECT_FALSE(stream.OpenRead((dir / "missing").c_str(), nullptr));
    EXPECT_TRUE(stream.IsBad());
    EXPECT_EQ(stream.Buffer(), nullptr);
    EXPECT_FALSE(stream.Open((dir / "x").c_str(), BTK_FILE_READ | BTK_FILE_CREATE, nullptr)) << "not an open mode";
}

TEST(BtkFileStream, CachedReadsAndWrites)
{
    ScratchDir dir;
    CountingStream stream;
    ASSERT_TRUE(stream.OpenWrite((dir / "data").c_str(), nullptr));
    EXPECT_NE(stream.Mode() & BTK_FILE_BINARY, 0) << "the binary serializer opens binary";
    stream.Write("0123456789", 10);
    // The position and the end are both 10 here, so -5 leads to 5 and the read returns the last
    // five digits.
    stream.Seek(-5);
    char back[6] = {};
    EXPECT_EQ(stream.Read(back, 5), 5);
    EXPECT_STREQ(back, "56789");
    EXPECT_EQ(stream.Counting()->reads, 0) << "served from the cache";

    // A write larger than the cache goes to the file in one call.
    std::string big(5000, 'b');
    // Forgets earlier device writes. If the big write still had to push out the ten cached bytes,
    // an extra entry would appear and the comparison below would fail.
    stream.Counting()->writes.clear();
    stream.Write(big.data(), 5000);
    EXPECT_EQ(stream.Counting()->writes, (std::vector<int64_t>{5000}));
    // Reading to the end and writing again: the write clears end of data.
    char rest[8];
    // The position is 5010, the end of the file, so nothing is read and end of data is set.
    EXPECT_EQ(stream.Read(rest, 8), 0);
    EXPECT_NE(stream.StateOf() & BTK_STREAM_EOF, 0);
    stream.WriteByte('!');
    EXPECT_EQ(stream.StateOf(), 0);
    EXPECT_TRUE(stream.Close());
    EXPECT_EQ(read_file(dir / "data"), "0123456789" + big + "!");
}

TEST(BtkFileStream, KeepModeAppendsAfterASeekToTheStart)
{
    ScratchDir dir;
    for (const bool binary : {true, false}) {
        const std::string path = dir / (binary ? "binary" : "text");
        ASSERT_TRUE(write_file(path, "abc"));
        btkFileStream stream;
        ASSERT_TRUE(stream.Open(path.c_str(), BTK_FILE_WRITE | BTK_FILE_KEEP,
                                binary ? nullptr : btkAsciiSerializer::Instance()));
        // Moves the buffer itself to the start before each write. Without appending, "de" would
        // turn "abc" into "dec" and "f" would then make it "fec"; the expected "abcdef" shows that
        // both writes went to the end.
        stream.Buffer()->pubseekpos(0);
        stream.Write("de", 2);
        stream.Buffer()->pubseekpos(0);
        stream.Write("f", 1);
        EXPECT_TRUE(stream.Close());
        EXPECT_EQ(read_file(path), "abcdef") << (binary ? "binary" : "text");
    }
}

TEST(BtkFileStream, TextModeAndSerializerChanges)
{
    ScratchDir dir;
    const std::string path = dir / "text";
    btkFileStream stream;
    ASSERT_TRUE(stream.OpenWrite(path.c_str(), btkAsciiSerializer::Instance()));
    EXPECT_EQ(stream.Mode() & BTK_FILE_BINARY, 0);
    stream.WriteText("line\n");
    // Changing the serializer while the file is open changes its mode, which takes a reopening.
    // That must neither truncate the five bytes already written nor return to position 0, or
    // "more" would replace "line".
    stream.SetSerializer(btkBinarySerializer::Instance());
    EXPECT_NE(stream.Mode() & BTK_FILE_BINARY, 0);
    EXPECT_NE(stream.Buffer()->Mode() & BTK_FILE_BINARY, 0) << "reopened in binary mode";
    stream.Write("more", 4);
    EXPECT_TRUE(stream.Close());
    EXPECT_EQ(read_file(path), "line\nmore") << "the reopening kept the content and the position";

    // A write-only stream switched to text keeps what it wrote as well.
    btkFileStream writer;
    ASSERT_TRUE(writer.Open((dir / "w").c_str(), BTK_FILE_WRITE, nullptr));
    writer.Write("bin", 3);
    writer.SetSerializer(btkAsciiSerializer::Instance());
    writer.WriteText("txt");
    // No Close is called on the first file: opening the second must itself write out the cached
    // bytes, or the read below would miss them.
    ASSERT_TRUE(writer.Open((dir / "w2").c_str(), BTK_FILE_WRITE, nullptr)) << "opening again lets go of the first file";
    EXPECT_EQ(read_file(dir / "w"), "bintxt");

    btkFileStream reader;
    ASSERT_TRUE(reader.OpenRead(path.c_str(), btkAsciiSerializer::Instance()));
    char text[10] = {};
    EXPECT_EQ(reader.Read(text, 9), 9);
    EXPECT_STREQ(text, "line\nmore");

    btkFileStream dummy;
    ASSERT_TRUE(write_file(dir / "$dummy", ""));
    ASSERT_TRUE(dummy.OpenRead((dir / "$dummy").c_str(), btkAsciiSerializer::Instance()));
    EXPECT_EQ(dummy.Mode() & BTK_FILE_BINARY, 0);
}

TEST(BtkFileStream, TemporaryFiles)
{
    const SavedEnv saved{"TEMP"}; // the folder goes with the test
    ScratchDir dir;
    ASSERT_TRUE(plat_env_set("TEMP", dir.path().c_str()));
    {
        btkFileBuf buffer(4096);
        ASSERT_TRUE(buffer.OpenTemp(false, nullptr));
        EXPECT_EQ(buffer.Mode(), 0x23);
        EXPECT_EQ(buffer.sputn("tmp", 3), 3);
        // Counted while the buffer is still open, so the file has no name even during use, not
        // merely after closing.
        EXPECT_EQ(entries_in(dir.path()), 0u) << "a nameless file, gone when closed";
        EXPECT_TRUE(buffer.Close());
    }
    btkFSEntry kept;
    {
        // Nothing calls Close here; leaving the scope destroys the buffer, which must write the
        // four cached bytes before the file is read below. The entry is declared outside so that
        // it outlives the buffer.
        btkFileBuf buffer(4096);
        ASSERT_TRUE(buffer.OpenTemp(true, &kept));
        // Differs from the nameless file's 0x23 by the bit 0x08, which comes with asking for a
        // kept file.
        EXPECT_EQ(buffer.Mode(), 0x2B);
        EXPECT_EQ(buffer.sputn("kept", 4), 4);
    }
    EXPECT_TRUE(kept.GetName().StartsWith("fb"));
    EXPECT_EQ(read_file(btkFSHostName(kept.Text()).Text()), "kept");
}

TEST(BtkFileStream, FailedWriteBackStillCloses)
{
    ScratchDir dir;
    CountingStream stream;
    ASSERT_TRUE(stream.OpenWrite((dir / "data").c_str(), nullptr));
    stream.Write("cached", 6);
    // Set only after the write, whose six bytes fit in the 4096-byte cache. The first device write
    // therefore happens inside Close, which must report the failure and still let go of the
    // buffer.
    stream.Counting()->fail_writes = true;
    EXPECT_FALSE(stream.Close());
    EXPECT_EQ(stream.Buffer(), nullptr);
}

TEST(BtkFileStream, NativeHandles)
{
    ScratchDir dir;
    ASSERT_TRUE(write_file(dir / "in", "x"));
    btkFileStream stream;
    ASSERT_TRUE(stream.OpenRead((dir / "in").c_str(), nullptr));
    // The handles are asked for through the two base interfaces: a stream opened only for reading
    // has a read handle and answers -1 for writing.
    const btkProcess::IStream& in = stream;
    const btkProcess::OStream& out = stream;
    EXPECT_NE(in.NativeReadHandle(), -1);
    EXPECT_EQ(out.NativeWriteHandle(), -1);
    EXPECT_EQ(btkProcess::StdStream.NativeReadHandle(), -1);
    EXPECT_EQ(btkProcess::StdStream.NativeWriteHandle(), -1);
}

TEST(BtkFileBuf, TruncateAndSeekInsideTheWindow)
{
    ScratchDir dir;
    CountingBuf buffer;
    ASSERT_TRUE(buffer.Open((dir / "f").c_str(), BTK_FILE_READ | BTK_FILE_WRITE | BTK_FILE_CREATE | BTK_FILE_BINARY));
    ASSERT_EQ(buffer.sputn("abcdefgh", 8), 8);
    // Brings the eight bytes to the file first, so the truncation cuts real file content rather
    // than bytes that exist only in the cache.
    ASSERT_EQ(buffer.pubsync(), 0);
    EXPECT_TRUE(buffer.Truncate(4, -1));
    EXPECT_EQ(read_file(dir / "f"), "abcd");
    // The end must follow the truncation: 4, not the 8 bytes written before it.
    EXPECT_EQ(buffer.pubseekpos(-1), 4) << "the special position is the end";
    EXPECT_TRUE(buffer.Close());
}
