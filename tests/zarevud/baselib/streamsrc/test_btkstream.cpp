/*
 * Exercises btkIOStream and btkCLStream over in-memory buffers and a scripted device. A stream
 * passes each typed call to its attached serializer and buffer and turns a failure into state
 * bits, which then stop later operations. The tests therefore check state, bytes and untouched
 * targets together. One test runs the same values through the serializers alone and through a
 * stream, and demands equal results at each area size. The btkCLStream tests use ExtendedDevice,
 * whose public flags stand for arriving data, time-outs and failed refills.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "zarevud/baselib/btkstring.h"
#include "zarevud/baselib/streamsrc/btkserializer.h"
#include "zarevud/baselib/streamsrc/btkstream.h"
#include "zarevud/baselib/streamsrc/gensbuf.h"
#include "zarevud/rtlcore/btk_errors.h"

namespace {

// Bundles a stream with the buffer it works on. The buffer is declared first, so it is built
// before the stream and destroyed after it. Initial data is there to be read; writing starts at
// position 0 and overwrites it, it does not append.
struct Attached {
    std::stringbuf buffer;
    btkIOStream stream;
    explicit Attached(const std::string& data = "", btkIOSerializer* s = btkBinarySerializer::Instance())
        : buffer(data)
    {
        stream.AttachBuffer(&buffer, s);
    }
};

TEST(btkStream, DetachedStreamIsBad)
{
    // A stream without a buffer is bad although its state is 0, so StateOf alone does not show
    // that a stream is usable. Reads and writes do nothing, which is why v keeps its 5, and
    // closing still reports success.
    btkIOStream stream;
    EXPECT_TRUE(stream.IsBad());
    EXPECT_EQ(stream.IfGood(), nullptr);
    EXPECT_EQ(stream.StateOf(), 0);
    stream.WriteInt32(1);
    int32_t v = 5;
    stream.ReadInt32(v);
    EXPECT_EQ(v, 5);
    EXPECT_TRUE(stream.CloseIfAttached());
}

TEST(btkStream, StateBitsStopEveryOperation)
{
    // The length is given explicitly because the second byte is zero and would otherwise end the
    // string. Two bytes are too few for the 32-bit read below.
    Attached io(std::string("\x01\x00", 2));
    EXPECT_EQ(io.stream.IfGood(), &io.stream);
    int32_t v = 9;
    io.stream.ReadInt32(v);
    EXPECT_EQ(io.stream.StateOf(), BTK_STREAM_EOF);
    EXPECT_EQ(v, 9);
    // The end-of-data bit stops writes as well as reads. Had the write gone through, its four
    // bytes would have started at position 0 and made the buffer four bytes long.
    io.stream.WriteInt32(7);
    EXPECT_EQ(io.buffer.str().size(), 2u);

    // Attaching with a null serializer keeps the state; a real one clears it.
    io.stream.AttachBuffer(&io.buffer, nullptr);
    EXPECT_EQ(io.stream.StateOf(), BTK_STREAM_EOF);
    io.stream.AttachBuffer(&io.buffer, btkXDRSerializer::Instance());
    EXPECT_EQ(io.stream.StateOf(), 0);
    EXPECT_EQ(io.stream.Serializer(), btkXDRSerializer::Instance());

    // Data that is present but is no number sets the fail bit, not the end-of-data bit.
    Attached text("abc", btkAsciiSerializer::Instance());
    text.stream.ReadInt32(v);
    EXPECT_EQ(text.stream.StateOf(), BTK_STREAM_FAIL);
}

TEST(btkStream, TypedValuesRoundTrip)
{
    Attached io("", btkXDRSerializer::Instance());
    io.stream.WriteByte(0xFE).WriteInt16(-3).WriteInt32(123456).WriteText("hi").WriteString(btkString("there"));
    io.stream.WriteInt64(5).WriteDouble(1.0).WriteChar('c');
    EXPECT_EQ(io.stream.StateOf(), 0);
    uint8_t b = 0;
    int16_t s = 0;
    int32_t i = 0;
    btkString w1, w2;
    // With XDR, ReadWord and ReadUntil both take a counted string, so the delimiter 0 plays no
    // part in finding its end.
    io.stream.ReadByte(b).ReadInt16(s).ReadInt32(i).ReadWord(w1).ReadUntil(w2, 0);
    EXPECT_EQ(b, 0xFE);
    EXPECT_EQ(s, -3);
    EXPECT_EQ(i, 123456);
    EXPECT_STREQ(w1.Text(), "hi");
    EXPECT_STREQ(w2.Text(), "there");
    char rest[32];
    // The int64, the double and the char are still unread, 17 bytes in all. A read that gets fewer
    // bytes than asked for sets no state; only the next one, which gets none, reports the end.
    EXPECT_EQ(io.stream.Read(rest, 32), 8 + 8 + 1);
    EXPECT_EQ(io.stream.StateOf(), 0);
    EXPECT_EQ(io.stream.Read(rest, 32), 0);
    EXPECT_EQ(io.stream.StateOf(), BTK_STREAM_EOF);
}

// The values the area tests write and read, as the serializer's own
// operations do them on a buffer: each answers a serializer result, and the
// first that fails stops the rest (as the stream's state does).
const int16_t AREA_SHORT = -3;
const int32_t AREA_INT = 0x12345678;
// The magnitude needs 37 bits, so the upper half carries more than the sign and a lost half would
// show.
const int64_t AREA_WIDE = -0x123456789ALL;
const char AREA_BYTES[] = "abcde";

using AreaOp = std::function<int(btkIOSerializer*, std::streambuf*)>;

// The serializer's results as the stream's state bits.
int32_t area_state(int result)
{
    switch (result) {
    case BTK_SER_SHORT_READ:
        return BTK_STREAM_EOF;
    case BTK_SER_SHORT_WRITE:
        return BTK_STREAM_BAD;
    case BTK_SER_FORMAT:
        return BTK_STREAM_FAIL;
    default:
        return 0;
    }
}

// Stopping at the first failure matters: a later, shorter value could otherwise still land in the
// room left, and the bytes would no longer match those of a stream that has stopped.
int32_t run_area_ops(const std::vector<AreaOp>& ops, btkIOSerializer* serializer, std::streambuf* buffer)
{
    for (const AreaOp& op : ops) {
        const int result = op(serializer, buffer);
        if (result != BTK_SER_OK)
            return area_state(result);
    }
    return 0;
}

// Values written and read through a stream over an area of every size up to
// their whole encoding, so that each value also meets the area's end: the
// stream (which writes a value into the area itself when it fits there)
// gives the same bytes, values and state as the serializer's own operations.
TEST(btkStream, ValuesInABufferAreaMatchTheSerializersOwnOperations)
{
    for (btkIOSerializer* serializer : {static_cast<btkIOSerializer*>(btkBinarySerializer::Instance()),
                                        static_cast<btkIOSerializer*>(btkXDRSerializer::Instance()),
                                        static_cast<btkIOSerializer*>(btkAsciiSerializer::Instance())}) {
        // This list and the chain of stream calls below must hold the same values in the same
        // order.
        const std::vector<AreaOp> writes = {
            [](btkIOSerializer* s, std::streambuf* b) { return s->WriteInt16(AREA_SHORT, b); },
            [](btkIOSerializer* s, std::streambuf* b) { return s->WriteInt32(AREA_INT, b); },
            [](btkIOSerializer* s, std::streambuf* b) { return s->WriteInt64(AREA_WIDE, b); },
            [](btkIOSerializer* s, std::streambuf* b) { return s->WriteBytes(AREA_BYTES, 5, b); },
            [](btkIOSerializer* s, std::streambuf* b) { return s->WriteInt16(0x7FFE, b); },
            [](btkIOSerializer* s, std::streambuf* b) { return s->WriteString("text", b); },
        };
        // A growing buffer first takes the whole encoding, whose length sets the range of area
        // sizes. For XDR that is 2 + 4 + 8 + 5 + 2 + 8 = 29 bytes, so sizes 0 to 29 are tried.
        std::stringbuf whole;
        ASSERT_EQ(run_area_ops(writes, serializer, &whole), 0);
        const std::string encoded = whole.str();
        for (size_t size = 0; size <= encoded.size(); ++size) {
            SCOPED_TRACE(testing::Message() << "serializer " << int(serializer->IntegerLayout()) << ", area " << size);
            // Both areas start as zeros of the same size, so bytes that neither side wrote compare
            // equal and a stray write on one side shows up.
            std::string expected(size, '\0');
            btkStreamView expected_view(btkStreamView::Side::Write, expected.data(), int(size));
            const int32_t expected_state = run_area_ops(writes, serializer, &expected_view);
            std::string written(size, '\0');
            btkStreamView view(btkStreamView::Side::Write, written.data(), int(size));
            btkIOStream out;
            out.AttachBuffer(&view, serializer);
            out.WriteInt16(AREA_SHORT).WriteInt32(AREA_INT).WriteInt64(AREA_WIDE).Write(AREA_BYTES, 5).WriteInt16(0x7FFE);
            out.WriteText("text");
            EXPECT_EQ(out.StateOf(), expected_state);
            EXPECT_EQ(view.Produced(), expected_view.Produced());
            EXPECT_EQ(written, expected);

            // Reading back a prefix of the encoding of the same size.
            int16_t first = 0;
            int32_t second = 0;
            char wide[8] = {};
            char bytes[5] = {};
            int16_t last = 0;
            btkString text;
            // The counts start at 0 because the list of reads may stop before reaching them.
            int wide_count = 0;
            int bytes_count = 0;
            // The lambdas write to the same variables that the stream reads into later. The wide
            // value is read as eight raw bytes, so a partial count near the end can be compared
            // too. Only a count of zero is treated as a short read, as in the stream, where a
            // partial read sets no state. In ASCII the first two numbers run together as
            // "-3305419896", so the reads are compared with each other and not with the values
            // written.
            const std::vector<AreaOp> reads = {
                [&](btkIOSerializer* s, std::streambuf* b) { return s->ReadInt16(first, b); },
                [&](btkIOSerializer* s, std::streambuf* b) { return s->ReadInt32(second, b); },
                [&](btkIOSerializer* s, std::streambuf* b) {
                    wide_count = s->ReadBytes(wide, 8, b);
                    return wide_count > 0 ? BTK_SER_OK : BTK_SER_SHORT_READ;
                },
                [&](btkIOSerializer* s, std::streambuf* b) {
                    bytes_count = s->ReadBytes(bytes, 5, b);
                    return bytes_count > 0 ? BTK_SER_OK : BTK_SER_SHORT_READ;
                },
                [&](btkIOSerializer* s, std::streambuf* b) { return s->ReadInt16(last, b); },
                [&](btkIOSerializer* s, std::streambuf* b) { return s->ReadString(text, b, BTK_DELIM_WHITESPACE); },
            };
            std::string source = encoded.substr(0, size);
            btkStreamView expected_source(btkStreamView::Side::Read, source.data(), int(size));
            const int32_t expected_read_state = run_area_ops(reads, serializer, &expected_source);
            // The expected results must be copied before the stream overwrites the variables.
            const int16_t want_first = first;
            const int32_t want_second = second;
            const std::string want_wide(wide, size_t(wide_count));
            const std::string want_bytes(bytes, size_t(bytes_count));
            const int16_t want_last = last;
            const btkString want_text = text;
            // Without this reset, a read that the stream wrongly skipped would find the expected
            // value already there. The two byte arrays need none, as only the counted part of them
            // is compared.
            first = 0;
            second = 0;
            last = 0;
            text = btkString();
            btkStreamView read_view(btkStreamView::Side::Read, source.data(), int(size));
            btkIOStream in;
            in.AttachBuffer(&read_view, serializer);
            in.ReadInt16(first).ReadInt32(second);
            wide_count = in.Read(wide, 8);
            bytes_count = in.Read(bytes, 5);
            in.ReadInt16(last).ReadWord(text);
            EXPECT_EQ(in.StateOf(), expected_read_state);
            // The position must match as well, since a failed read may already have taken bytes.
            EXPECT_EQ(read_view.Consumed(), expected_source.Consumed());
            EXPECT_EQ(first, want_first);
            EXPECT_EQ(second, want_second);
            EXPECT_EQ(std::string(wide, size_t(wide_count)), want_wide);
            EXPECT_EQ(std::string(bytes, size_t(bytes_count)), want_bytes);
            EXPECT_EQ(last, want_last);
            EXPECT_TRUE(text == want_text);
        }
    }
}

// Shared by all CountingBuffer objects, so a test that checks it sets it to 0 first.
int s_flushes = 0;

// An in-memory buffer that counts flushes and can be told to fail them. A sync result of -1 is how
// a streambuf reports failure, and the count goes up before that answer, so failed flushes are
// counted too.
class CountingBuffer : public std::stringbuf {
protected:
    int sync() override
    {
        s_flushes++;
        return fail_sync ? -1 : 0;
    }

public:
    bool fail_sync = false;
};

TEST(btkStream, ManipulatorsAndFlush)
{
    CountingBuffer buffer;
    btkIOStream stream;
    stream.AttachBuffer(&buffer, btkAsciiSerializer::Instance());
    s_flushes = 0;
    // btkEndl writes the newline and then flushes, hence one sync.
    stream.WriteText("line").Apply(btkEndl);
    EXPECT_EQ(buffer.str(), "line\n");
    EXPECT_EQ(s_flushes, 1);
    stream.Apply(btkFlush);
    EXPECT_EQ(s_flushes, 2);
    // The failed flush is the third sync and sets the bad bit. The btkEndl after it must neither
    // add a newline nor flush, so text and count stay as they are.
    buffer.fail_sync = true;
    stream.Flush();
    EXPECT_EQ(stream.StateOf(), BTK_STREAM_BAD);
    stream.Apply(btkEndl);
    EXPECT_EQ(buffer.str(), "line\n");
    EXPECT_EQ(s_flushes, 3);
}

TEST(btkStream, CopyFrom)
{
    Attached empty;
    Attached out;
    // Nothing to copy marks the source as ended but leaves the destination in a good state.
    out.stream.CopyFrom(empty.stream);
    EXPECT_EQ(out.buffer.str(), "");
    EXPECT_EQ(empty.stream.StateOf(), BTK_STREAM_EOF);
    EXPECT_EQ(out.stream.StateOf(), 0);

    std::string data(5000, 'd');
    Attached full(data);
    out.stream.CopyFrom(full.stream);
    EXPECT_EQ(out.buffer.str(), data);
    EXPECT_EQ(out.stream.StateOf(), 0);
}

TEST(btkStream, CopyStream)
{
    // Starts at 99 to show that the count is set to 0 even when the arguments are refused.
    int64_t copied = 99;
    Attached out;
    EXPECT_EQ(btkOStream::CopyStream(&out.stream, nullptr, 10, &copied), E_INVALID_ARG);
    EXPECT_EQ(copied, 0);

    // Reading from an empty buffer sets the end bit beforehand, so the copy is refused as closed
    // and not treated as an empty success.
    Attached ended;
    char c;
    ended.stream.Read(&c, 1);
    EXPECT_EQ(btkOStream::CopyStream(&out.stream, &ended.stream, 10, &copied), E_STREAM_CLOSED);

    std::string data(3000, 'x');
    Attached in(data);
    // Asking for more than there is counts as success: the caller learns of the shortfall from
    // copied, 3000 of 10000, and from the source's end bit.
    EXPECT_EQ(btkOStream::CopyStream(&out.stream, &in.stream, 10000, &copied), E_OK);
    EXPECT_EQ(copied, 3000);
    EXPECT_EQ(out.buffer.str(), data);
    EXPECT_TRUE(in.stream.StateOf() & BTK_STREAM_EOF);

    std::string big(20000, 'y');
    Attached in2(big);
    Attached out2;
    // The copy stops at the limit with 3000 bytes unread, so the source never meets its end and
    // its state stays 0. A request for zero bytes also succeeds.
    EXPECT_EQ(btkOStream::CopyStream(&out2.stream, &in2.stream, 17000, &copied), E_OK);
    EXPECT_EQ(copied, 17000);
    EXPECT_EQ(in2.stream.StateOf(), 0);
    EXPECT_EQ(btkOStream::CopyStream(&out2.stream, &in2.stream, 0, &copied), E_OK);
    EXPECT_EQ(copied, 0);

    CountingBuffer failing;
    btkIOStream bad_out;
    bad_out.AttachBuffer(&failing, btkBinarySerializer::Instance());
    // A bad destination refuses the copy even though the source has data.
    bad_out.SetState(BTK_STREAM_BAD);
    Attached in3("abc");
    EXPECT_EQ(btkOStream::CopyStream(&bad_out, &in3.stream, 3, &copied), E_STREAM_CLOSED);
}

// An extended buffer over a scripted device, viewing its own areas the way the
// socket buffer does.
class ExtendedDevice : public xstreambuf, public btkIOStreamBuf {
public:
    // A constructor can initialize an indirect base only if it is virtual, so the buffer size is
    // set here by the most derived class, before the other bases are built. Bind hands over this
    // object's btkIOStreamBuf side.
    ExtendedDevice() : btkStreamBufferSize(4096) { Bind(static_cast<btkIOStreamBuf*>(this)); }
    // Pending output has to go out here: once this destructor is done, virtual calls no longer
    // reach this class's DeviceWrite.
    ~ExtendedDevice() override { Sync(); }

    int DeviceRead(char* buffer, int length) override
    {
        // A time-out and the end of the input both give -1; TimedOut is what tells them apart.
        if (timed_out || input.empty())
            return -1;
        int n = int(input.size()) < length ? int(input.size()) : length;
        input.copy(buffer, size_t(n));
        input.erase(0, size_t(n));
        return n;
    }
    int DeviceWrite(const char* buffer, int length) override
    {
        sent.append(buffer, size_t(length));
        return length;
    }

    btkBaseEvent* NewReadEvent() override { return nullptr; }
    btkBaseEvent* NewWriteEvent() override { return nullptr; }
    btkBaseEvent* NewExceptEvent() override { return nullptr; }
    btkBaseEvent* NewCloseEvent() override { return nullptr; }
    bool TimedOut() const override { return timed_out; }

    std::streambuf* ReadView() override
    {
        // Refills only when the script says data is ready; otherwise the view covers just what is
        // already buffered. A failed refill matters only when no unread bytes remain, and then
        // refill_fails decides whether it counts as an error.
        if (readable && Fill() == EOF && gptr() == egptr())
            m_error = refill_fails;
        return m_view.Build(btkStreamView::Side::Read, gptr(), gptr() ? int(egptr() - gptr()) : 0);
    }
    void ReleaseReadView() override
    {
        // The bytes taken through the view must be skipped in the real get area before the view is
        // destroyed, because the count lives in the view.
        gbump(m_view.View()->Consumed());
        m_view.Destroy();
    }
    std::streambuf* WriteView() override { return nullptr; }
    void ReleaseWriteView() override {}

    std::string input;
    std::string sent;
    bool timed_out = false;
    bool readable = false;
    bool refill_fails = false;

private:
    btkStreamViewSlot m_view;
};

TEST(btkCLStream, XdrValuesStayBufferedUntilTheFlush)
{
    ExtendedDevice device;
    btkCLStream stream;
    stream.Attach(&device, btkXDRSerializer::Instance());
    // These values take 4 + 4 + 8 + 7 + 4 + 4 = 31 bytes, far below the 4096-byte buffer, so the
    // device sees nothing until the flush.
    stream.WriteInt32(1).WriteInt32(2).WriteInt64(4096).WriteText("GPU").WriteInt32(10).WriteInt32(1);
    EXPECT_EQ(device.sent, "");
    stream.Flush();
    // The expected bytes contain zeros, so the length comes from sizeof, less one for the
    // terminator. The escape \x03 ends before "GPU" because G is not a hex digit.
    const char want[] = "\0\0\0\x01\0\0\0\x02\0\0\0\0\0\0\x10\0\0\0\0\x03GPU\0\0\0\x0a\0\0\0\x01";
    EXPECT_EQ(device.sent, std::string(want, sizeof want - 1));
    EXPECT_EQ(stream.StateOf(), 0);
}

TEST(btkCLStream, EndOfDataBecomesBadAfterATimeOut)
{
    ExtendedDevice device;
    btkCLStream stream;
    stream.Attach(&device, btkXDRSerializer::Instance());
    int32_t v;
    stream.ReadInt32(v);
    EXPECT_EQ(stream.StateOf(), BTK_STREAM_EOF);

    ExtendedDevice silent;
    silent.timed_out = true;
    btkCLStream waiting;
    waiting.Attach(&silent, btkXDRSerializer::Instance());
    // Microseconds beyond a full second are carried over: 1500000 becomes 1 second and 500000
    // microseconds.
    waiting.SetTimeout({ 0, 1500000 });
    EXPECT_EQ(waiting.InputTimeout().seconds, 1);
    EXPECT_EQ(waiting.InputTimeout().microseconds, 500000);
    waiting.ReadInt32(v);
    EXPECT_EQ(waiting.StateOf(), BTK_STREAM_BAD);

    // With SetEndIsBad a plain end of data is reported as bad even though no time-out took place.
    ExtendedDevice plain;
    btkCLStream flagged;
    flagged.Attach(&plain, btkBinarySerializer::Instance());
    flagged.SetEndIsBad(true);
    flagged.ReadInt32(v);
    EXPECT_EQ(flagged.StateOf(), BTK_STREAM_BAD);
}

TEST(btkCLStream, TryReadByte)
{
    ExtendedDevice device;
    btkCLStream stream;
    stream.Attach(&device, btkBinarySerializer::Instance());
    uint8_t b = 0;
    EXPECT_EQ(stream.TryReadByte(b), BTK_TRY_READ_NOT_NOW);
    // One refill brings in both bytes. The "B" is therefore still delivered after readable is
    // switched off, straight from the buffer.
    device.input = "AB";
    device.readable = true;
    EXPECT_EQ(stream.TryReadByte(b), BTK_TRY_READ_DONE);
    EXPECT_EQ(b, 'A');
    device.readable = false;
    EXPECT_EQ(stream.TryReadByte(b), BTK_TRY_READ_DONE);
    EXPECT_EQ(b, 'B');
    device.readable = true;
    // The buffer is now empty and the refill fails with an error, which turns "not now" into the
    // end of the data. The view must be released on this path as well.
    device.refill_fails = true;
    EXPECT_EQ(stream.TryReadByte(b), BTK_TRY_READ_END);
    EXPECT_FALSE(device.ViewInUse());

    btkCLStream detached;
    EXPECT_EQ(detached.TryReadByte(b), BTK_TRY_READ_NO_VIEW);
}

}  // namespace
