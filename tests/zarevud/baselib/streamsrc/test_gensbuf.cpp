/*
 * Tests stream buffers whose subclasses supply the raw transfers: standard streambuf calls go in
 * at the top, and the device classes defined here script or record what comes out at the bottom.
 * ScriptedDevice keeps its input, its queue of write answers and a log of accepted chunks as
 * public members, so a test sets them up, drives the buffer and then compares the log and the
 * pending bytes. The later tests cover one-way buffers, use in the wrong direction and the mapping
 * from the platform's last error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/plat_lasterror.h"
#include "zarevud/baselib/streamsrc/gensbuf.h"

namespace {

// A block device whose answers a test scripts. Each write answer is a byte
// limit (taken in full when larger), 0 (try again) or -1 (failure); with no
// script left the device takes everything.
class ScriptedDevice : public btkIOStreamBuf {
public:
    // btkStreamBufferSize is a virtual base, so the most derived class has to pass it the size.
    explicit ScriptedDevice(int32_t size) : btkStreamBufferSize(size) {}

    // End of input and a scripted failure both come back as -1, so the return value does not tell
    // them apart.
    int DeviceRead(char* buffer, int length) override
    {
        reads++;
        if (read_failure)
            return -1;
        int n = int(input.size() - read_at) < length ? int(input.size() - read_at) : length;
        if (n == 0)
            return -1;
        input.copy(buffer, size_t(n), read_at);
        read_at += size_t(n);
        return n;
    }
    // Answers are consumed one per call, refusals included, and only accepted bytes reach writes.
    // With 4 as the answer, ten offered bytes log the first four and return 4.
    int DeviceWrite(const char* buffer, int length) override
    {
        write_calls++;
        int answer = length;
        if (next_answer < answers.size())
            answer = answers[next_answer++];
        if (answer <= 0)
            return answer;
        int n = answer < length ? answer : length;
        writes.emplace_back(buffer, size_t(n));
        return n;
    }

    bool HasBlock() const { return m_block != nullptr; }
    int Pending() const { return pbase() ? int(pptr() - pbase()) : 0; }
    int Unread() const { return gptr() ? int(egptr() - gptr()) : 0; }
    const char* PutStart() const { return pbase(); }
    using btkIStreamBuf::Fill;

    std::string input;
    size_t read_at = 0;
    bool read_failure = false;
    int reads = 0;
    std::vector<int> answers;
    size_t next_answer = 0;
    int write_calls = 0;
    std::vector<std::string> writes;
};

TEST(btkIOStreamBuf, PutAreaReachesTheDeviceOnlyWhenFull)
{
    ScriptedDevice device(4096);
    EXPECT_FALSE(device.HasBlock());
    std::string block(4096, 'x');
    ASSERT_EQ(device.sputn(block.data(), 4096), 4096);
    EXPECT_TRUE(device.HasBlock());
    EXPECT_EQ(device.write_calls, 0);
    // The block is exactly full but unsent, so this 4097th character forces the write and is then
    // the only one pending.
    ASSERT_EQ(device.sputc('y'), 'y');
    ASSERT_EQ(device.writes.size(), 1u);
    EXPECT_EQ(device.writes[0], block);
    EXPECT_EQ(device.Pending(), 1);
    EXPECT_EQ(device.pubsync(), 0);
    ASSERT_EQ(device.writes.size(), 2u);
    EXPECT_EQ(device.writes[1], "y");
    EXPECT_EQ(device.Pending(), 0);
}

TEST(btkIOStreamBuf, PartialWritesKeepTheRestAtTheFront)
{
    ScriptedDevice device(4096);
    std::string block;
    for (int i = 0; i < 4096; i++)
        block += char('a' + i % 26);
    device.sputn(block.data(), 4096);
    device.answers = { 1000 };
    // The device takes 1000 of the 4096 bytes. The other 3096 move to the front and '!' lands
    // behind them, which makes 3097 pending.
    ASSERT_EQ(device.sputc('!'), '!');
    EXPECT_EQ(device.Pending(), 3096 + 1);
    EXPECT_EQ(device.pubsync(), 0);
    ASSERT_EQ(device.writes.size(), 2u);
    EXPECT_EQ(device.writes[1], block.substr(1000) + "!");

    // A device that asks to be called again is called again.
    device.answers = { 0, 0, 10 };
    // The first script moved the index on, so it goes back to the start for the new answers.
    device.next_answer = 0;
    device.write_calls = 0;
    device.sputn("0123456789", 10);
    EXPECT_EQ(device.pubsync(), 0);
    EXPECT_EQ(device.write_calls, 3);
}

TEST(btkIOStreamBuf, FailedSyncKeepsOnlyTheUnsentBytes)
{
    ScriptedDevice device(64);
    device.sputn("abcdefghij", 10);
    // The sync sends "abcd" and fails on its second call. The six bytes left must begin the put
    // area, or the next sync would repeat or lose some.
    device.answers = { 4, -1 };
    EXPECT_EQ(device.pubsync(), -1);
    EXPECT_EQ(device.Pending(), 6);
    EXPECT_EQ(std::string(device.PutStart(), 6), "efghij");
    EXPECT_EQ(device.pubsync(), 0);
    EXPECT_EQ(device.writes.back(), "efghij");
}

TEST(btkIOStreamBuf, ReadingSendsPendingOutputFirst)
{
    ScriptedDevice device(64);
    device.input = "reply";
    device.sputn("01234567890123456789", 20);
    // Nothing has been read yet, so this peek has to go to the device, and the 20 pending bytes
    // must leave before it.
    EXPECT_EQ(device.sgetc(), 'r');
    ASSERT_EQ(device.writes.size(), 1u);
    EXPECT_EQ(device.writes[0].size(), 20u);
    char got[8] = {};
    EXPECT_EQ(device.sgetn(got, 8), 5);
    EXPECT_EQ(std::string(got), "reply");
    EXPECT_EQ(device.sgetc(), EOF);
}

TEST(btkIOStreamBuf, FailedReadKeepsUnreadBytes)
{
    ScriptedDevice device(64);
    device.input = "0123456789ABCDEFGHIJ";
    ASSERT_EQ(device.sbumpc(), '0');
    for (int i = 0; i < 9; i++)
        device.sbumpc();
    EXPECT_EQ(device.Unread(), 10);
    device.read_failure = true;
    // Fill is called directly because sgetc would answer from the ten unread bytes without trying
    // the device.
    EXPECT_EQ(device.Fill(), EOF);
    EXPECT_EQ(device.Unread(), 10);
    EXPECT_EQ(device.sgetc(), 'A');
}

TEST(btkIOStreamBuf, Resize)
{
    ScriptedDevice device(128);
    std::string hundred(100, 'p');
    device.sputn(hundred.data(), 100);
    // A hundred pending bytes cannot fit into 64, so the call is refused and the old size stays.
    EXPECT_FALSE(device.Set(64));
    EXPECT_EQ(device.Size(), 128);
    EXPECT_TRUE(device.Set(8192));
    EXPECT_EQ(device.Pending(), 100);
    // 100 + 8092 = 8192 fills the new block to its last byte, so nothing is written before the
    // sync.
    std::string more(8092, 'q');
    EXPECT_EQ(device.sputn(more.data(), 8092), 8092);
    EXPECT_EQ(device.write_calls, 0);
    EXPECT_EQ(device.pubsync(), 0);
    ASSERT_EQ(device.writes.size(), 1u);
    EXPECT_EQ(device.writes[0], hundred + more);

    ScriptedDevice unused(16);
    // Resizing before first use succeeds without allocating a block.
    EXPECT_TRUE(unused.Set(32));
    EXPECT_FALSE(unused.HasBlock());
}

class ReadOnlyDevice : public btkIStreamBuf {
public:
    ReadOnlyDevice() : btkStreamBufferSize(4) {}
    int DeviceRead(char* buffer, int length) override
    {
        int n = int(data.size() - at) < length ? int(data.size() - at) : length;
        if (n == 0)
            return -1;
        data.copy(buffer, size_t(n), at);
        at += size_t(n);
        return n;
    }
    std::string data = "abcdefghij";
    size_t at = 0;
};

class WriteOnlyDevice : public btkOStreamBuf {
public:
    WriteOnlyDevice() : btkStreamBufferSize(4) {}
    int DeviceWrite(const char* buffer, int length) override
    {
        sent.append(buffer, size_t(length));
        return length;
    }
    std::string sent;
};

TEST(btkIStreamBuf, OneWayBuffers)
{
    ReadOnlyDevice in;
    char got[16] = {};
    EXPECT_EQ(in.sgetn(got, 16), 10);
    EXPECT_EQ(std::string(got), "abcdefghij");
    EXPECT_TRUE(in.Set(8));

    WriteOnlyDevice out;
    // Two blocks' worth of four digits reaches the device; "89" stays pending until the sync.
    out.sputn("0123456789", 10);
    EXPECT_EQ(out.sent, "01234567");
    EXPECT_EQ(out.pubsync(), 0);
    EXPECT_EQ(out.sent, "0123456789");
    EXPECT_EQ(out.pubseekoff(0, std::ios_base::cur, std::ios_base::out), std::streampos(-1));
}

// The fatal report prints to standard output, which a death test cannot match.
TEST(btkIStreamBufDeathTest, WrongDirectionEndsTheProcess)
{
    // A plain std::streambuf would return EOF here and carry on; these classes must end the
    // process instead.
    EXPECT_DEATH(
        {
            ReadOnlyDevice in;
            in.sputc('x');
        },
        "");
    EXPECT_DEATH(
        {
            WriteOnlyDevice out;
            out.sgetc();
        },
        "");
}

TEST(btkStreamError, FromSystem)
{
    struct Case { uint32_t last_error; int want; };
    const Case cases[] = { { 2, 5 }, { 0x80070005, 8 }, { 0, 4 }, { 38, 3 }, { 10004, 22 }, { 1005, 35 },
                           { 0x8007000E, 20 }, { 12345, 4 } };
    for (const Case& c : cases) {
        // The function under test takes no argument, so the code has to be set before each call.
        // Both 0 and 12345 come out as 4.
        plat_set_last_error(c.last_error);
        EXPECT_EQ(btkStreamError_FromSystem(), c.want) << c.last_error;
    }
}

}  // namespace
