/*
 * Tests the buffered socket stream against real local connections, looking both at the bytes that
 * arrive and at how they were split into sends. A hook in the call table records the length of a
 * send and passes it on, or fails it with a chosen error. Written values gather in the stream's
 * put area and go out when it overflows, on a flush, or when the stream ends. The peer is usually
 * a plain socket, so the bytes can be compared without a second stream decoding them.
 */
#include "zarevud/baselib/srcnet/btksockstream.h"

#include "platform/plat_lasterror.h"
#include "zarevud/baselib/streamsrc/btkserializer.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Every send through the call table, recorded; a failure can be injected.
struct SendLog {
    std::vector<int> lengths;
    // Zero lets sends through; another value becomes the last error of the failed send.
    uint32_t fail_with = 0;
};
SendLog s_sends;

int counting_send(PlatSocket socket, const char* buffer, int length, int flags)
{
    if (s_sends.fail_with != 0) {
        plat_set_last_error(s_sends.fail_with);
        return PLAT_SOCKET_ERROR;
    }
    // Records the length asked for, before the real send; injected failures return earlier and
    // leave no entry.
    s_sends.lengths.push_back(length);
    return plat_send(socket, buffer, length, flags);
}

// Starts with an empty log and hooks send for as long as the object lives. Declare it before the
// streams under test: locals are destroyed in reverse order, so what a stream sends at its end
// still passes through the hook.
class SendHook {
public:
    SendHook()
    {
        s_sends = SendLog{};
        btk_call_record record{};
        btk_call_record_set<BTK_CALL_send>(&record, counting_send);
        btk_calls_install_hooks(&record);
    }
    ~SendHook() { btk_calls_remove_hooks(); }
};

// Everything the peer sends until it closes.
std::string read_all(btkStreamSocket* socket)
{
    std::string bytes;
    char buffer[1024];
    int count = 0;
    // A receive of 0 bytes marks the peer's close. If the peer stays open, this loop keeps
    // waiting.
    while (socket->Receive(buffer, sizeof buffer, &count, false) && count > 0)
        bytes.append(buffer, size_t(count));
    return bytes;
}

std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    // Taken as unsigned so that bytes from 0x80 up do not give a negative index. For example, 0x1F
    // becomes "1F".
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

// A listener and one accepted connection from a socket stream.
struct Connected {
    btkServerSocket server;
    btkSocketStream client;
    btkStreamSocket* peer = nullptr;

    Connected()
    {
        // A constructor cannot use the ASSERT macros, so a failed setup leaves peer null and the
        // test checks for it.
        if (server.Listen(0, "localhost") && client.Connect(btkNetAddress(server.Port(), "localhost"), { 10, 0 }))
            peer = server.AcceptStream();
    }
    ~Connected() { delete peer; }
};

}  // namespace

TEST(BtkSocketStream, IpcMessageTravelsInOneSendAtDestruction)
{
    SendHook hook;
    btkServerSocket server;
    ASSERT_TRUE(server.Listen(0, "localhost"));
    {
        btkSocketStream stream;
        ASSERT_TRUE(stream.Connect(btkNetAddress(server.Port(), "localhost"), { 10, 0 }));
        ASSERT_NE(stream.IfGood(), nullptr);
        stream.WriteInt32(1);
        stream.WriteInt32(1);
        stream.WriteInt64(4096);
        stream.WriteText("CardA");
        stream.WriteInt32(10);
        stream.WriteInt32(1);
        EXPECT_EQ(stream.StateOf(), 0);
        // The message is still in the put area; the send happens when the stream is destroyed at
        // the end of this block.
        EXPECT_TRUE(s_sends.lengths.empty());
    }
    // 4 + 4 + 8 for the first three values, 4 + 5 for the text with its length in front, then 4 +
    // 4: 33 bytes. The text has neither a terminator nor padding.
    EXPECT_EQ(s_sends.lengths, std::vector<int>{ 33 });
    // The connection waited in the listener's queue with its data, so it can be accepted after the
    // client has gone.
    btkStreamSocket* peer = server.AcceptStream();
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(hex(read_all(peer)), "00000001"
                                   "00000001"
                                   "0000000000001000"
                                   "00000005" + hex("CardA") +
                                   "0000000A"
                                   "00000001");
    delete peer;
}

TEST(BtkSocketStream, NoListenerNoConnectionNothingSent)
{
    SendHook hook;
    int port;
    {
        btkServerSocket server;
        ASSERT_TRUE(server.Listen(0, "localhost"));
        port = server.Port();
    }
    {
        btkSocketStream stream;
        EXPECT_FALSE(stream.Connect(btkNetAddress(port, "localhost"), { 10, 0 }));
        EXPECT_TRUE(stream.IsBad());
        EXPECT_EQ(stream.Socket(), nullptr);
        // The failed connect shows in IsBad() but sets no state bits.
        EXPECT_EQ(stream.StateOf(), 0);
        // Writing without a connection must be harmless, and the stream's end must not try to send
        // the value.
        stream.WriteInt32(1);
    }
    EXPECT_TRUE(s_sends.lengths.empty());
}

TEST(BtkSocketStream, FullPutAreaIsSentWholeByTheNextByte)
{
    SendHook hook;
    Connected c;
    ASSERT_NE(c.peer, nullptr);
    // Fills the put area exactly. That alone sends nothing; the next byte finds no room and pushes
    // the full block out, then stays behind until the flush.
    const std::string block(BTK_SOCKET_BUFFER_SIZE, 'x');
    c.client.Write(block.data(), int(block.size()));
    EXPECT_TRUE(s_sends.lengths.empty());
    c.client.WriteByte('y');
    EXPECT_EQ(s_sends.lengths, std::vector<int>{ BTK_SOCKET_BUFFER_SIZE });
    c.client.Flush();
    EXPECT_EQ(s_sends.lengths, (std::vector<int>{ BTK_SOCKET_BUFFER_SIZE, 1 }));
    // read_all() returns at the peer's close, so the client has to be closed first.
    EXPECT_TRUE(c.client.Close());
    EXPECT_EQ(read_all(c.peer), block + "y");
}

TEST(BtkSocketStream, ValuesRoundTripBetweenTwoStreams)
{
    btkServerSocket server;
    ASSERT_TRUE(server.Listen(0, "localhost"));
    btkSocketStream client;
    ASSERT_TRUE(client.Connect(btkNetAddress(server.Port(), "localhost"), { 10, 0 }));
    btkSocketStream accepted;
    ASSERT_TRUE(server.Accept(accepted, { 5, 0 }));

    client.WriteInt32(-7);
    client.WriteInt64(INT64_C(0x0102030405060708));
    client.WriteText("hello");
    client.Flush();
    int32_t i = 0;
    uint8_t byte = 0;
    accepted.ReadInt32(i);
    EXPECT_EQ(i, -7);
    char raw[8];
    // Read as raw bytes to show that the 64-bit value travels with its highest byte first.
    EXPECT_EQ(accepted.Read(raw, 8), 8);
    EXPECT_EQ(std::string(raw, 8), std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
    btkString text;
    accepted.ReadUntil(text, 0);
    EXPECT_STREQ(text.Text(), "hello");
    EXPECT_EQ(accepted.StateOf(), 0);

    btkNetAddress server_side;
    ASSERT_TRUE(client.GetPeerAddress(server_side));
    EXPECT_STREQ(server_side.GetHost().Text(), "localhost");
    EXPECT_EQ(server_side.GetPort(), server.Port());
    btkNetAddress client_side;
    ASSERT_TRUE(accepted.GetPeerAddress(client_side));
    EXPECT_STREQ(client_side.GetHost().Text(), "localhost");
    // The system picked the client's port, so its exact value is not known here.
    EXPECT_GT(client_side.GetPort(), 0);

    // The peer's end of data is a plain end of data.
    client.Close();
    accepted.ReadByte(byte);
    EXPECT_EQ(accepted.StateOf(), BTK_STREAM_EOF);
    EXPECT_FALSE(accepted.Buffer()->TimedOut());
}

TEST(BtkSocketStream, ReceiveTimeOutMakesTheStreamBad)
{
    Connected c;
    ASSERT_NE(c.peer, nullptr);
    c.client.SetInputTimeout({ 1, 0 });
    EXPECT_EQ(c.client.Buffer()->GetTimeout().seconds, 1);
    int32_t value = 0;
    const auto start = std::chrono::steady_clock::now();
    // The peer is connected but silent, so the read ends through the 1 second limit and not
    // through an end of data.
    c.client.ReadInt32(value);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 3.0);
    EXPECT_EQ(c.client.StateOf(), BTK_STREAM_BAD);
    EXPECT_TRUE(c.client.Buffer()->TimedOut());
}

TEST(BtkSocketStream, SendFailuresAreRecordedInTheSocketStatus)
{
    struct Case {
        uint32_t error;
        int32_t status;
    };
    // System error of the send and the status the socket must hold afterwards.
    const Case cases[] = {
        { PLAT_WSAENOBUFS, E_OVERFLOW },
        { PLAT_WSAECONNRESET, 4 },
        { PLAT_ERROR_ACCESS_DENIED, 8 },
    };
    for (const Case& c : cases) {
        SendHook hook;
        Connected pair;
        ASSERT_NE(pair.peer, nullptr);
        pair.client.WriteInt32(1);
        // The value above was just buffered, so the injected error strikes at the flush.
        s_sends.fail_with = c.error;
        pair.client.Flush();
        EXPECT_EQ(pair.client.StateOf(), BTK_STREAM_BAD) << c.error;
        EXPECT_EQ(pair.client.Socket()->Status(), c.status) << c.error;
        // The pair is destroyed next, while the hook is still installed; what it sends then goes
        // through normally.
        s_sends.fail_with = 0;
    }
}

TEST(BtkSocketStream, EndOfDataAfterARecordedFailureIsBad)
{
    Connected c;
    ASSERT_NE(c.peer, nullptr);
    // With a failure already on record, the peer's close counts as an error. Without one, the same
    // close gives BTK_STREAM_EOF, as in the round trip test.
    c.client.Socket()->SetStatus(E_OVERFLOW);
    c.peer->Close();
    uint8_t byte;
    c.client.ReadByte(byte);
    EXPECT_EQ(c.client.StateOf(), BTK_STREAM_BAD);
}

TEST(BtkSocketStream, AttachWithoutSerializerUsesXdr)
{
    btkServerSocket server;
    ASSERT_TRUE(server.Listen(0, "localhost"));
    // The test does not delete this socket. The stream takes it over in Attach() and closes it at
    // its end, which read_all() below relies on to finish.
    auto* socket = new btkStreamSocket();
    ASSERT_TRUE(socket->ConnectTo("localhost", server.Port(), PLAT_AF_UNSPEC, BTK_TIME_UNLIMITED));
    {
        btkSocketStream stream;
        EXPECT_FALSE(stream.Attach(nullptr, nullptr));
        ASSERT_TRUE(stream.Attach(socket, nullptr));
        // A null serializer selects the shared XDR instance, so the value below arrives highest
        // byte first.
        EXPECT_EQ(stream.Serializer(), btkXDRSerializer::Instance());
        stream.WriteInt32(1);
    }
    btkStreamSocket* peer = server.AcceptStream();
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(hex(read_all(peer)), "00000001");
    delete peer;
}

TEST(BtkSocketStream, ReadAndWriteViews)
{
    Connected c;
    ASSERT_NE(c.peer, nullptr);
    xsocketbuf* buffer = c.client.Buffer();
    uint8_t byte = 0;
    // TryReadByte() does not wait: 0 means a byte was read, 1 that none is there yet, and 2, seen
    // at the end of this test, that the peer has closed.
    EXPECT_EQ(c.client.TryReadByte(byte), 1);   // nothing yet

    int sent = 0;
    ASSERT_TRUE(c.peer->Send("ab", 2, &sent, false));
    // Without this wait the read could run before the bytes arrive and return 1.
    ASSERT_TRUE(btkSocket_WaitReadable(c.client.Socket()->Handle(), { 5, 0 }));
    EXPECT_EQ(c.client.TryReadByte(byte), 0);
    EXPECT_EQ(byte, 'a');
    EXPECT_EQ(c.client.TryReadByte(byte), 0);
    EXPECT_EQ(byte, 'b');

    // Bytes put through this view land in the stream's own put area, so an ordinary flush sends
    // them after EndWrite().
    std::streambuf* view = buffer->BeginWrite();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->sputn("cd", 2), 2);
    buffer->EndWrite();
    c.client.Flush();
    char received[2];
    int count = 0;
    ASSERT_TRUE(c.peer->Receive(received, 2, &count, false));
    EXPECT_EQ(std::string(received, size_t(count)), "cd");

    c.peer->Close();
    // A closed peer makes the socket readable, so this also waits for the close to arrive.
    ASSERT_TRUE(btkSocket_WaitReadable(c.client.Socket()->Handle(), { 5, 0 }));
    EXPECT_EQ(c.client.TryReadByte(byte), 2);
    EXPECT_TRUE(buffer->ErrorFlag());
}
