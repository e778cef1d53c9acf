#include "zarevud/baselib/streamsrc/btkmemstream.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "zarevud/baselib/streamsrc/btkserializer.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_errors.h"

namespace {

const std::streampos INVALID = std::streampos(std::streamoff(-1));

std::string read_all(btkMemStream& stream, int count)
{
    std::string text(static_cast<size_t>(count), '\0');
    text.resize(static_cast<size_t>(stream.Read(text.data(), count)));
    return text;
}

}  // namespace

TEST(BtkMemStream, ChunksSizeAndIndependentPositions)
{
    btkMemStream stream;
    ASSERT_TRUE(stream.OpenDefault(nullptr));
    std::string data(3000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>('a' + i % 26);
    stream.Write(data.data(), 3000);
    EXPECT_EQ(read_all(stream, 5), "abcde") << "reading starts at 0 after writing";
    EXPECT_EQ(stream.Size(), 3000);
    EXPECT_EQ(stream.Buffer()->Tell(), 5) << "the read position stays";
    EXPECT_EQ(stream.Buffer()->Array().ChunkCount(), 3);
    EXPECT_EQ(read_all(stream, 4000), data.substr(5));
    EXPECT_EQ(stream.Read(data.data(), 1), 0);
    EXPECT_NE(stream.StateOf() & BTK_STREAM_EOF, 0);
    stream.Seek(0, std::ios_base::in);
    EXPECT_EQ(stream.StateOf(), 0) << "a seek clears end of data";
}

TEST(BtkMemStream, WritingBeyondTheSizeAndCutting)
{
    btkMemStream stream;
    ASSERT_TRUE(stream.Open(16, nullptr));
    btkMemoryBuf* buffer = stream.Buffer();
    stream.Write("xy", 2);
    stream.Seek(40, std::ios_base::out);
    stream.Write("z", 1);
    EXPECT_EQ(stream.Size(), 41);
    std::string all = read_all(stream, 64);
    EXPECT_EQ(all, std::string("xy") + std::string(38, '\0') + "z");
    EXPECT_EQ(buffer->pubseekoff(0, std::ios_base::cur, std::ios_base::out), 41);
}

// Reaches overflow with the end-of-file argument, which no public call passes.
struct CuttingBuf : btkMemoryBuf {
    int cut() { return overflow(std::char_traits<char>::eof()); }
};

// A class derived from the memory buffer whose underflow adds bytes once a
// reader has read all there was: a run read past the end still asks it.
struct GrowingBuf : btkMemoryBuf {
    bool grown = false;

protected:
    int underflow() override
    {
        if (!grown && Tell() >= Size()) {
            grown = true;
            (void)sputn(" and more", 9);
        }
        return btkMemoryBuf::underflow();
    }
};

TEST(BtkMemoryBuf, AReadPastTheEndAsksTheUnderflowOfADerivedBuffer)
{
    GrowingBuf buffer;
    ASSERT_NE(buffer.SetChunkSize(32, 0), nullptr);
    ASSERT_EQ(buffer.sputn("some", 4), 4);
    ASSERT_EQ(buffer.pubsync(), 0);
    char bytes[32] = {};
    EXPECT_EQ(buffer.sgetn(bytes, int(sizeof bytes)), 13);
    EXPECT_STREQ(bytes, "some and more");
    EXPECT_TRUE(buffer.grown);
}

TEST(BtkMemoryBuf, SeeksAndTheEndOfFileCut)
{
    CuttingBuf buffer;
    ASSERT_NE(buffer.SetChunkSize(32, 0), nullptr);
    std::string hundred(100, 'h');
    ASSERT_EQ(buffer.sputn(hundred.data(), 100), 100);
    EXPECT_EQ(buffer.pubseekoff(0, std::ios_base::cur, std::ios_base::in | std::ios_base::out), INVALID);
    EXPECT_EQ(buffer.pubseekoff(3, std::ios_base::cur, std::ios_base::in), 3);
    EXPECT_EQ(buffer.pubseekoff(0, std::ios_base::cur, std::ios_base::out), 100) << "the write side did not move";
    EXPECT_EQ(buffer.pubseekpos(40, std::ios_base::out), 40);
    EXPECT_EQ(buffer.cut(), 120);
    EXPECT_EQ(buffer.Size(), 40);
    EXPECT_EQ(buffer.pubseekoff(0, std::ios_base::end, std::ios_base::in), 40);
    // Putting a byte back changes the data itself.
    EXPECT_EQ(buffer.pubseekpos(5, std::ios_base::in), 5);
    EXPECT_EQ(buffer.sputbackc('P'), 'P');
    EXPECT_EQ(buffer.sgetc(), 'P');
    EXPECT_EQ(buffer.pubseekpos(0, std::ios_base::in), 0);
    EXPECT_EQ(buffer.sungetc(), std::char_traits<char>::eof());
    EXPECT_EQ(buffer.SetChunkSize(0, 0), nullptr);
}

TEST(BtkMemStream, DetachedBufferOutlivesTheStream)
{
    auto* stream = new btkMemStream();
    ASSERT_TRUE(stream->OpenDefault(nullptr));
    stream->Write("kept", 4);
    btkMemoryBuf* buffer = stream->Detach();
    delete stream;
    char text[5] = {};
    EXPECT_EQ(buffer->sgetn(text, 4), 4);
    EXPECT_STREQ(text, "kept");
    btkMemStream again;
    again.Attach(buffer, nullptr);
    EXPECT_EQ(again.Size(), 4);
    EXPECT_TRUE(again.Close());
    EXPECT_EQ(buffer->Size(), 4) << "an attached buffer stays the caller's";
    delete buffer;
}

TEST(BtkMemoryArray, DropFrontMovesWholeChunksBehind)
{
    btkMemoryArray array;
    array.SetChunkSize(1024);
    ASSERT_TRUE(array.Reserve(4));
    char* chunks[4];
    for (int32_t i = 0; i < 4; ++i)
        chunks[i] = array.ChunkAt(i);
    int64_t offset = 2500;
    array.DropFront(offset);
    EXPECT_EQ(offset, 452);
    const char* want[4] = {chunks[2], chunks[3], chunks[0], chunks[1]};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(array.ChunkIfMade(i), want[i]) << i;
    int64_t small = 100;
    array.DropFront(small);
    EXPECT_EQ(small, 100) << "no whole chunk before it";
    int64_t beyond = 5000;
    array.DropFront(beyond);
    EXPECT_EQ(beyond, 5000);
    EXPECT_NE(array.ChunkAt(9), nullptr);
    EXPECT_EQ(array.Entries(), 20) << "grown to index * 2 + 2";
    EXPECT_TRUE(array.Reserve(0));
    EXPECT_EQ(array.Entries(), 20);
    ASSERT_TRUE(array.Reserve(2));
    EXPECT_EQ(array.ChunkCount(), 2);
}

// The table grows from the few entries the array holds itself into an
// allocated one and back: every chunk made keeps its place and its bytes.
TEST(BtkMemoryArray, ChunksKeepTheirPlaceAsTheTableGrowsAndShrinks)
{
    btkMemoryArray array;
    array.SetChunkSize(16);
    const int32_t indexes[] = {0, 1, 2, 9};
    const int32_t entries[] = {2, 2, 6, 20};
    std::vector<char*> chunks;
    for (size_t i = 0; i < std::size(indexes); ++i) {
        char* chunk = array.ChunkAt(indexes[i]);
        ASSERT_NE(chunk, nullptr);
        std::memset(chunk, 'a' + int(i), 16);
        chunks.push_back(chunk);
        EXPECT_EQ(array.Entries(), entries[i]) << indexes[i];
        for (size_t j = 0; j <= i; ++j) {
            EXPECT_EQ(array.ChunkIfMade(indexes[j]), chunks[j]) << indexes[j];
            EXPECT_EQ(chunks[j][15], 'a' + int(j));
        }
    }
    ASSERT_TRUE(array.Reserve(1));
    EXPECT_EQ(array.Entries(), 1);
    EXPECT_EQ(array.ChunkCount(), 1);
    EXPECT_EQ(array.ChunkIfMade(0), chunks[0]);
    ASSERT_TRUE(array.Reserve(3));
    EXPECT_EQ(array.ChunkIfMade(0), chunks[0]);
    EXPECT_EQ(array.ChunkIfMade(2), nullptr);
    EXPECT_EQ(chunks[0][0], 'a');
    array.Release();
    EXPECT_EQ(array.Entries(), 0);
    EXPECT_NE(array.ChunkAt(0), nullptr);
}

namespace {

// Keeps the header word each chunk was made with.
struct HeaderWatchArray : btkMemoryArray {
    std::vector<uint64_t> headers;
    void ChunkMade(int32_t, char*, uint64_t* header) override { headers.push_back(*header); }
};

bool all_zero(const char* bytes, int64_t count)
{
    for (int64_t i = 0; i < count; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

}  // namespace

// Chunks are made from memory that earlier chunks of the same size dirtied
// and gave back (the memory manager reuses it at once): each fresh chunk,
// its header word included, still starts as zeros, and so does a gap the
// writer skipped.
TEST(BtkMemoryArray, FreshChunksStartAsZerosOverReusedMemory)
{
    for (const int64_t size : {int64_t{8}, int64_t{1000}, int64_t{4096}, int64_t{65536}, int64_t{300000}}) {
        SCOPED_TRACE(size);
        HeaderWatchArray array;
        array.SetChunkSize(size);
        for (int round = 0; round < 3; ++round) {
            for (int32_t i = 0; i < 4; ++i) {
                char* chunk = array.ChunkAt(i);
                ASSERT_NE(chunk, nullptr);
                EXPECT_TRUE(all_zero(chunk, size)) << "round " << round << ", chunk " << i;
                std::memset(chunk, 0xA5, static_cast<size_t>(size));
            }
            // Frees chunks 1 to 3 and then every chunk: the next round makes them anew.
            ASSERT_TRUE(array.Reserve(1));
            array.Release();
        }
        EXPECT_EQ(array.headers, std::vector<uint64_t>(12, 0));

        btkMemStream dirty;
        ASSERT_TRUE(dirty.Open(size, nullptr));
        const std::string filler(static_cast<size_t>(3 * size), '\x5A');
        dirty.Write(filler.data(), static_cast<int>(filler.size()));
        ASSERT_TRUE(dirty.Close());
        btkMemStream stream;
        ASSERT_TRUE(stream.Open(size, nullptr));
        stream.Write("x", 1);
        stream.Seek(2 * size + 7, std::ios_base::out);
        stream.Write("y", 1);
        EXPECT_EQ(stream.Size(), 2 * size + 8);
        EXPECT_EQ(read_all(stream, static_cast<int>(3 * size)), "x" + std::string(static_cast<size_t>(2 * size + 6), '\0') + "y");
    }
}

namespace {

// What a copy into a memory stream leaves behind.
struct CopyOutcome {
    int32_t code = 0;
    int64_t copied = -1;
    std::string output;
    int64_t write_position = -1;
    int64_t input_position = -1;
    int32_t input_state = -1;
    bool operator==(const CopyOutcome&) const = default;
};

// Copies count bytes of a 5,000-byte input, read from byte 10 on, into a
// memory stream of the given chunk size that holds 40 bytes and has "xy"
// waiting in its put area at byte 17. The serializer decides the way: the
// binary one's raw bytes go straight into the output's chunks, the ASCII
// one's (which works by operations) through the copy's own buffer.
CopyOutcome copy_into_memory(int64_t chunk, int64_t count, btkIOSerializer* serializer)
{
    std::string bytes(5000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 256);
    btkMemStream input;
    EXPECT_TRUE(input.Open(333, nullptr));
    input.Write(bytes.data(), static_cast<int>(bytes.size()));
    char skipped[10];
    EXPECT_EQ(input.Read(skipped, 10), 10);
    btkMemStream output;
    EXPECT_TRUE(output.Open(chunk, serializer));
    output.Write("0123456789abcdefghijklmnopqrstuvwxyzABCD", 40);
    output.Seek(15, std::ios_base::out);
    output.Write("xy", 2);
    CopyOutcome outcome;
    outcome.code = btkOStream::CopyStream(&output, &input, count, &outcome.copied);
    outcome.write_position = output.Buffer()->pubseekoff(0, std::ios_base::cur, std::ios_base::out);
    outcome.output = read_all(output, 6000);
    outcome.input_position = input.Buffer()->Tell();
    outcome.input_state = input.StateOf();
    return outcome;
}

}  // namespace

// Straight into the chunks or through a buffer, a copy leaves the same bytes,
// size, positions, counts and states.
TEST(BtkMemStream, CopyStreamIntoMemoryAsWritingWouldLeaveIt)
{
    for (const int64_t chunk : {int64_t{7}, int64_t{1000}, int64_t{65536}}) {
        for (const int64_t count : {int64_t{0}, int64_t{1}, int64_t{4989}, int64_t{4990}, int64_t{4991}, INT64_MAX}) {
            SCOPED_TRACE(testing::Message() << "chunk " << chunk << ", count " << count);
            const CopyOutcome direct = copy_into_memory(chunk, count, btkBinarySerializer::Instance());
            const CopyOutcome buffered = copy_into_memory(chunk, count, btkAsciiSerializer::Instance());
            EXPECT_TRUE(direct == buffered);
            EXPECT_EQ(direct.code, E_OK);
            EXPECT_EQ(direct.copied, std::min<int64_t>(count, 4990));
            EXPECT_EQ(direct.write_position, 17 + direct.copied);
            EXPECT_EQ(direct.output.size(), static_cast<size_t>(std::max<int64_t>(40, 17 + direct.copied)));
            EXPECT_EQ(direct.output.substr(0, 17), "0123456789abcdexy");
        }
    }
}

namespace {

// Every byte below the buffer's size, read straight from its chunks.
std::string contents(btkMemoryBuf& buffer)
{
    (void)buffer.pubsync();
    std::string bytes;
    char* chunk = nullptr;
    int64_t offset = 0;
    int64_t length = 0;
    while (buffer.ChunkAtForRead(static_cast<int64_t>(bytes.size()), &chunk, &offset, &length))
        bytes.append(chunk + offset, static_cast<size_t>(length));
    return bytes;
}

// A source stream and the stream that took bytes from it.
struct TakingPair {
    btkMemStream source;
    btkMemStream taker;
    std::string log;  // what the reads read
};

enum class Side { SOURCE, TAKER };
enum class Step { WRITE, PUT_BACK, READ, FLUSH };
struct Operation {
    Side side;
    Step step;
    int64_t position;  // -1: where the side's position is
    const char* bytes; // written, put back (its first byte) or, by length, read
};

void apply(TakingPair& pair, const Operation& op)
{
    btkMemStream& stream = op.side == Side::SOURCE ? pair.source : pair.taker;
    const auto length = static_cast<int>(std::strlen(op.bytes));
    switch (op.step) {
    case Step::WRITE:
        if (op.position >= 0)
            stream.Seek(op.position, std::ios_base::out);
        stream.Write(op.bytes, length);
        break;
    case Step::PUT_BACK:
        stream.Seek(op.position, std::ios_base::in);
        pair.log += static_cast<char>(stream.Buffer()->sputbackc(op.bytes[0]));
        break;
    case Step::READ:
        if (op.position >= 0)
            stream.Seek(op.position, std::ios_base::in);
        pair.log += read_all(stream, length) + "|";
        break;
    case Step::FLUSH:
        stream.Flush();
        break;
    }
}

// Gives the memory manager count chunks' worth of blocks of the chunk size,
// dirtied and freed, for the next chunks to be made from.
void dirty_chunk_memory(int64_t chunk, int32_t count)
{
    btkMemoryBuf dirty;
    ASSERT_NE(dirty.SetChunkSize(chunk, 0), nullptr);
    const std::string filler(static_cast<size_t>(chunk * count), '\x5A');
    ASSERT_EQ(dirty.sputn(filler.data(), static_cast<std::streamsize>(filler.size())),
              static_cast<std::streamsize>(filler.size()));
}

}  // namespace

// Writes over reused memory, each of them, or part of them, covering chunks
// whole or only in part: every byte no write reached reads as zero, however
// the chunk holding it was made.
TEST(BtkMemoryBuf, WritesOverReusedMemoryLeaveZerosWhereNothingWasWritten)
{
    constexpr int64_t CHUNK = 64;
    struct Write {
        int64_t at;
        int64_t count;
    };
    // Whole chunk; the start of one; the end of one, two whole, the start of
    // one; one whole past a gap; two whole and one byte; over written
    // chunks; one byte past a gap; a partial, three whole and a partial.
    const Write writes[] = {{0, 64}, {64, 10}, {140, 200}, {640, 64}, {704, 129}, {32, 100}, {1000, 1}, {1100, 300}};
    btkMemoryBuf buffer;
    ASSERT_NE(buffer.SetChunkSize(CHUNK, 0), nullptr);
    std::string model;
    char fill = 'a';
    for (const Write& write : writes) {
        SCOPED_TRACE(testing::Message() << "write of " << write.count << " at " << write.at);
        dirty_chunk_memory(CHUNK, 32);
        const std::string bytes(static_cast<size_t>(write.count), fill++);
        ASSERT_EQ(buffer.pubseekpos(write.at, std::ios_base::out), write.at);
        ASSERT_EQ(buffer.sputn(bytes.data(), write.count), write.count);
        const auto end = static_cast<size_t>(write.at + write.count);
        if (model.size() < end)
            model.resize(end, '\0');
        model.replace(static_cast<size_t>(write.at), bytes.size(), bytes);
        EXPECT_EQ(contents(buffer), model);
    }
}

// A copy straight into chunks made for it over reused memory that ends
// before its count (the input runs out at once, inside a chunk, at a chunk's
// end, or after it): the bytes between its end and a later write past it
// read as zeros.
TEST(BtkMemStream, ACopyThatEndsShortLeavesZerosBehindIt)
{
    for (const int64_t chunk : {int64_t{64}, int64_t{1000}}) {
        for (const int64_t available : {int64_t{0}, int64_t{1}, chunk - 1, chunk, 2 * chunk + 5}) {
            SCOPED_TRACE(testing::Message() << "chunk " << chunk << ", " << available << " bytes");
            dirty_chunk_memory(chunk, 8);
            btkMemStream input;
            ASSERT_TRUE(input.Open(chunk, nullptr));
            const std::string bytes(static_cast<size_t>(available), 'i');
            input.Write(bytes.data(), static_cast<int>(bytes.size()));
            btkMemStream output;
            ASSERT_TRUE(output.Open(chunk, btkBinarySerializer::Instance()));
            int64_t copied = -1;
            EXPECT_EQ(btkOStream::CopyStream(&output, &input, 10 * chunk, &copied), E_OK);
            EXPECT_EQ(copied, available);
            output.Seek(4 * chunk + 3, std::ios_base::out);
            output.Write("z", 1);
            EXPECT_EQ(read_all(output, static_cast<int>(5 * chunk)),
                      bytes + std::string(static_cast<size_t>(4 * chunk + 3 - available), '\0') + "z");
        }
    }
}

// A buffer that took another's whole chunks and its source each read and
// write, from then on, as a copy and its source do: neither sees the other's
// writes, put-back bytes or gaps, and reading goes on from the same places,
// also when the source flushed inside a chunk it then shares.
// Both pairs read the same, hold the same bytes and stand at the same
// places in the same states.
void expect_alike(TakingPair& one, TakingPair& other)
{
    EXPECT_EQ(one.log, other.log);
    for (btkMemStream TakingPair::*side : {&TakingPair::source, &TakingPair::taker}) {
        EXPECT_EQ(contents(*(one.*side).Buffer()), contents(*(other.*side).Buffer()));
        EXPECT_EQ((one.*side).Buffer()->Tell(), (other.*side).Buffer()->Tell());
        EXPECT_EQ((one.*side).StateOf(), (other.*side).StateOf());
    }
}

TEST(BtkMemoryBuf, SharedChunksBehaveAsACopy)
{
    constexpr int64_t CHUNK = 16;
    constexpr int64_t SIZE = 80;
    std::string bytes;
    for (int64_t i = 0; i < SIZE; ++i)
        bytes += static_cast<char>(33 + i % 90);
    const Operation operations[] = {
        {Side::SOURCE, Step::WRITE, -1, "uv"},
        {Side::TAKER, Step::READ, 0, "0123456789abcdefghijklmnopqrstuvwxyz0123"},
        {Side::SOURCE, Step::WRITE, 3, "ABC"},
        {Side::SOURCE, Step::FLUSH, -1, ""},
        {Side::SOURCE, Step::WRITE, -1, "xy"},
        {Side::TAKER, Step::READ, 2, "01234"},
        {Side::TAKER, Step::PUT_BACK, 17, "p"},
        {Side::TAKER, Step::READ, -1, "0123456789"},
        {Side::TAKER, Step::WRITE, 100, "gap"},
        {Side::SOURCE, Step::WRITE, -1, "DEF"},
        {Side::SOURCE, Step::READ, -1, "0123456789"},
        {Side::TAKER, Step::WRITE, 0, "zz"},
        {Side::TAKER, Step::FLUSH, -1, ""},
        {Side::TAKER, Step::WRITE, -1, "w"},
        {Side::TAKER, Step::READ, -1, "0123456789abcdef"},
        {Side::SOURCE, Step::PUT_BACK, 33, "q"},
        {Side::SOURCE, Step::WRITE, 200, "end"},
        {Side::SOURCE, Step::READ, 0, "0123456789abcdefghijklmnopqrstuvwxyz0123456789"},
    };
    for (const int64_t start : {int64_t{0}, int64_t{16}, int64_t{5}}) {
        for (const int64_t count : {int64_t{15}, int64_t{16}, int64_t{40}, int64_t{64}, int64_t{80}, int64_t{200}}) {
            SCOPED_TRACE(testing::Message() << "from " << start << ", count " << count);
            TakingPair shared;
            TakingPair copied;
            for (TakingPair* pair : {&shared, &copied}) {
                ASSERT_TRUE(pair->source.Open(CHUNK, nullptr));
                pair->source.Write(bytes.data(), static_cast<int>(SIZE));
                // A flush in the first chunk's middle, whose put area the
                // source may keep for its next write, before it shares.
                pair->source.Seek(2, std::ios_base::out);
                pair->source.Write(bytes.data() + 2, 1);
                pair->source.Flush();
                pair->source.Seek(start, std::ios_base::in);
            }
            ASSERT_TRUE(shared.taker.Open(1000, nullptr));
            ASSERT_TRUE(copied.taker.Open(CHUNK, nullptr));
            const int64_t taken = shared.taker.Buffer()->ShareFrom(*shared.source.Buffer(), count);
            const bool whole = start % CHUNK == 0 && count >= CHUNK;
            EXPECT_EQ(taken, whole ? std::min(count, SIZE - start) / CHUNK * CHUNK : 0);
            int64_t copied_count = 0;
            ASSERT_EQ(btkOStream::CopyStream(&copied.taker, &copied.source, taken, &copied_count), E_OK);
            ASSERT_EQ(copied_count, taken);
            for (size_t i = 0; i <= std::size(operations); ++i) {
                SCOPED_TRACE(testing::Message() << "after " << i << " operations");
                if (i > 0) {
                    apply(shared, operations[i - 1]);
                    apply(copied, operations[i - 1]);
                }
                expect_alike(shared, copied);
            }
        }
    }
}

// A buffer that adopts a chunk record holding some bytes behaves as one the
// bytes were written into: reads, put-backs, writes inside, past and far
// past them. It adopts only into an empty buffer and no more than a chunk;
// a refused record stays the caller's.
TEST(BtkMemoryBuf, AnAdoptedChunkBehavesAsTheBytesWrittenIntoIt)
{
    constexpr int64_t CHUNK = 16;
    const Operation operations[] = {
        {Side::TAKER, Step::READ, 0, "0123456789"},
        {Side::TAKER, Step::PUT_BACK, 1, "p"},
        {Side::TAKER, Step::READ, -1, "0123456789abcdefghij"},
        {Side::TAKER, Step::WRITE, -1, "tail"},
        {Side::TAKER, Step::WRITE, 2, "in"},
        {Side::TAKER, Step::WRITE, 40, "far"},
        {Side::TAKER, Step::READ, 0, "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdef"},
    };
    const auto new_record = [](const std::string& bytes) {
        auto* record = static_cast<uint64_t*>(btk_malloc(sizeof(uint64_t) + CHUNK));
        std::memcpy(record + 1, bytes.data(), bytes.size());
        return record;
    };
    for (const int64_t count : {int64_t{0}, int64_t{1}, int64_t{15}, int64_t{16}}) {
        SCOPED_TRACE(testing::Message() << "count " << count);
        std::string bytes;
        for (int64_t i = 0; i < count; ++i)
            bytes += static_cast<char>('A' + i);
        TakingPair adopted;
        TakingPair written;
        for (TakingPair* pair : {&adopted, &written})
            ASSERT_TRUE(pair->source.Open(CHUNK, nullptr) && pair->taker.Open(CHUNK, nullptr));
        ASSERT_TRUE(adopted.taker.Buffer()->Adopt(new_record(bytes), count));
        written.taker.Write(bytes.data(), static_cast<int>(count));
        for (size_t i = 0; i <= std::size(operations); ++i) {
            SCOPED_TRACE(testing::Message() << "after " << i << " operations");
            if (i > 0) {
                apply(adopted, operations[i - 1]);
                apply(written, operations[i - 1]);
            }
            expect_alike(adopted, written);
        }
    }

    btkMemStream refusing;
    ASSERT_TRUE(refusing.Open(CHUNK, nullptr));
    uint64_t* record = new_record("xyz");
    EXPECT_FALSE(refusing.Buffer()->Adopt(record, CHUNK + 1));
    refusing.Write("ab", 2);
    EXPECT_FALSE(refusing.Buffer()->Adopt(record, 3));
    EXPECT_EQ(contents(*refusing.Buffer()), "ab");
    btk_free(record);
}

// Sharing buffers on two threads: one writes over its chunks and lets go of
// them while the other reads the bytes it took and lets go of its own.
TEST(BtkMemoryBuf, SharedChunksAcrossThreads)
{
    constexpr int ROUNDS = 200;
    constexpr int64_t CHUNK = 64;
    constexpr int SIZE = 640;
    for (int round = 0; round < ROUNDS; ++round) {
        const std::string bytes(SIZE, static_cast<char>('a' + round % 26));
        auto* source = new btkMemStream;
        ASSERT_TRUE(source->Open(CHUNK, nullptr));
        source->Write(bytes.data(), SIZE);
        auto* taker = new btkMemStream;
        ASSERT_TRUE(taker->Open(CHUNK, nullptr));
        ASSERT_EQ(taker->Buffer()->ShareFrom(*source->Buffer(), SIZE), SIZE);
        std::string seen;
        std::thread reader([taker, &seen] {
            seen = read_all(*taker, SIZE + 1);
            delete taker;
        });
        source->Seek(0, std::ios_base::out);
        const std::string other(SIZE, '#');
        source->Write(other.data(), SIZE);
        EXPECT_EQ(contents(*source->Buffer()), other);
        delete source;
        reader.join();
        ASSERT_EQ(seen, bytes) << round;
    }
}

namespace {

// Where a stream stands when it lets go of its buffer, reached the same way
// on a stream that opened its buffer and one attached to a buffer of the
// heap (16-byte chunks).
struct DetachState {
    const char* name;
    void (*reach)(btkMemStream& stream);
};

const DetachState s_detach_states[] = {
    {"empty", [](btkMemStream&) {}},
    {"written past a chunk", [](btkMemStream& s) { s.Write("abcdefghijklmnopqrstuvwxyz", 26); }},
    {"mid-read",
     [](btkMemStream& s) {
         s.Write("abcdefghijklmnopqrstuvwxyz", 26);
         char got[5];
         EXPECT_EQ(s.Read(got, 5), 5);
     }},
    {"read to the end",
     [](btkMemStream& s) {
         s.Write("abcdefghijklmnopqrstuvwxyz", 26);
         char got[40];
         EXPECT_EQ(s.Read(got, 40), 26);
     }},
    {"after a failed seek",
     [](btkMemStream& s) {
         s.Write("abcdefghijklmnopqrstuvwxyz", 26);
         char got[3];
         EXPECT_EQ(s.Read(got, 3), 3);
         s.Seek(-2, std::ios_base::in);
         EXPECT_EQ(s.StateOf(), BTK_STREAM_BAD);
     }},
    {"after a put-back",
     [](btkMemStream& s) {
         s.Write("abcdefghijklmnopqrstuvwxyz", 26);
         s.Seek(17, std::ios_base::in);
         EXPECT_EQ(s.Buffer()->sputbackc('P'), 'P');
     }},
    {"tied, written past a gap",
     [](btkMemStream& s) {
         s.Buffer()->SetTied(true);
         s.Write("abc", 3);
         s.Seek(40, std::ios_base::out);
         s.Write("z", 1);
     }},
    {"with an adopted chunk",
     [](btkMemStream& s) {
         auto* record = static_cast<uint64_t*>(btk_malloc(sizeof(uint64_t) + 16));
         std::memcpy(record + 1, "adopted", 7);
         ASSERT_TRUE(s.Buffer()->Adopt(record, 7));
     }},
};

// What a buffer answers to a round of reads, writes, put-backs and seeks
// after its stream let go of it, and what a stream attached to it then sees.
std::string go_on_after_detach(btkMemoryBuf& buffer)
{
    std::string log;
    char got[8];
    const std::streamsize count = buffer.sgetn(got, 8);
    log += std::string(got, static_cast<size_t>(std::max<std::streamsize>(count, 0))) + "|";
    log += std::to_string(buffer.sungetc()) + "|";
    log += std::to_string(buffer.sputn("XY", 2)) + "|";
    log += std::to_string(buffer.pubseekoff(0, std::ios_base::cur, std::ios_base::out)) + "|";
    log += std::to_string(buffer.pubseekoff(0, std::ios_base::cur, std::ios_base::in)) + "|";
    buffer.SetTied(false);
    log += std::to_string(buffer.pubseekpos(20, std::ios_base::out)) + "|";
    log += std::to_string(buffer.sputn("0123456789", 10)) + "|";
    log += contents(buffer) + "|";
    btkMemStream again;
    again.Attach(&buffer, nullptr);
    log += std::to_string(again.Size()) + "|";
    again.Seek(0, std::ios_base::in);
    log += read_all(again, 100);
    EXPECT_TRUE(again.Detach() == &buffer) << "an attached buffer goes back as it is";
    return log;
}

}  // namespace

// A stream keeps the buffer it opens in itself; the buffer Detach hands out
// is the caller's and outlives the stream, and at every state it reads,
// writes and seeks on as a buffer the caller made and attached would.
TEST(BtkMemStream, ADetachedBufferGoesOnAsTheCallersOwnWould)
{
    for (const DetachState& state : s_detach_states) {
        SCOPED_TRACE(state.name);
        auto* opened = new btkMemStream();
        ASSERT_TRUE(opened->Open(16, nullptr));
        auto* heap = new btkMemoryBuf();
        ASSERT_NE(heap->SetChunkSize(16, 0), nullptr);
        auto* attached = new btkMemStream();
        attached->Attach(heap, nullptr);
        state.reach(*opened);
        state.reach(*attached);
        EXPECT_EQ(opened->StateOf(), attached->StateOf());
        EXPECT_EQ(opened->Buffer()->Tell(), attached->Buffer()->Tell());

        btkMemoryBuf* detached = opened->Detach();
        ASSERT_NE(detached, nullptr);
        EXPECT_EQ(attached->Detach(), heap);
        for (btkMemStream* stream : {opened, attached}) {
            EXPECT_EQ(stream->Buffer(), nullptr);
            EXPECT_TRUE(stream->IsBad()) << "closed";
            delete stream;
        }
        EXPECT_EQ(go_on_after_detach(*detached), go_on_after_detach(*heap));
        delete detached;
        delete heap;
    }
}

// Opening again lets go of the buffer made before and starts an empty one; a
// size the buffer refuses leaves the stream on the buffer it had.
TEST(BtkMemStream, OpeningAgainStartsAnEmptyBuffer)
{
    btkMemStream stream;
    ASSERT_TRUE(stream.Open(16, nullptr));
    stream.Write("gone, with more than a chunk", 28);
    ASSERT_TRUE(stream.Open(16, nullptr));
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(read_all(stream, 8), "");
    stream.Seek(0, std::ios_base::in);
    stream.Write("kept", 4);
    EXPECT_FALSE(stream.Open(0, nullptr));
    EXPECT_EQ(read_all(stream, 8), "kept");
}
