// The compress-format codec: exact streams of small inputs, the two lookup
// structures giving the same bytes, chunked compressing and decoding, a
// full dictionary, block mode with clear codes, corrupt codes and headers,
// and the other tools of the format reading our streams and writing theirs
// (gzip and ncompress; skipped, saying so, when they are missing).
#include "coretools/ugc/ugc_compress.h"

#include "tests/support/scratch_dir.h"
#include "zarevud/rtlcore/memmgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using ByteText = std::string;

// Compresses data in chunks of the given sizes and puts whatever they leave over into one more
// chunk: {1, 2} over 10 bytes gives calls of 1, 2 and 7. The state starts null, is carried from
// call to call, and must be null again after the finish.
ByteText compress_chunks(const ByteText& data, const std::vector<size_t>& chunks, int32_t kind = 0)
{
    ByteText out;
    LzwCompressState* state = nullptr;
    size_t at = 0;
    auto step = [&](size_t length) {
        std::vector<unsigned char> buffer(static_cast<size_t>(lzw_compress_bound(static_cast<int64_t>(length))));
        unsigned char* cursor = buffer.data();
        const int32_t written = lzw_compress_chunk(&cursor, reinterpret_cast<const unsigned char*>(data.data()) + at,
                                                   &state, static_cast<int32_t>(length), kind);
        // The call reports its output twice, by moving the cursor and by its result. The two must
        // agree, since the result decides how much is appended.
        EXPECT_EQ(cursor - buffer.data(), written);
        out.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(written));
        at += length;
    };
    for (size_t chunk : chunks)
        if (at < data.size())
            step(chunk < data.size() - at ? chunk : data.size() - at);
    // Empty data still gets one call of length 0; without it the stream would lack its 3-byte
    // header.
    if (at < data.size() || data.empty())
        step(data.size() - at);
    unsigned char tail[32];
    unsigned char* cursor = tail;
    const int32_t written = lzw_compress_finish(&cursor, &state);
    EXPECT_EQ(state, nullptr);
    out.append(reinterpret_cast<const char*>(tail), static_cast<size_t>(written));
    return out;
}

ByteText compress(const ByteText& data, int32_t kind = 0)
{
    return compress_chunks(data, {data.size()}, kind);
}

// The outcome of a whole decode. When ok is false, text still holds what was decoded before the
// failing call.
struct Decoded {
    bool ok = true;
    ByteText text;
    int64_t first_call = 0; // the first call's result
};

// Decodes the stream in chunks of the given sizes (the rest in one), then
// finishes.
Decoded decode_chunks(const ByteText& stream, const std::vector<size_t>& chunks)
{
    Decoded result;
    // The table, the store and the state belong to the stream and not to one call, so they live
    // outside step and stay in place through the finish.
    std::vector<unsigned char*> table(LZW_CODE_TABLE_ENTRIES);
    unsigned char* store = nullptr;
    LzwDecodeState* state = nullptr;
    unsigned char* buffer = nullptr;
    size_t at = 0;
    bool first = true;
    auto step = [&](size_t length) {
        // Each call starts from a null buffer, so the decoder gets its memory through
        // lzw_output_grow; the block is freed once its bytes are copied.
        buffer = nullptr;
        const int64_t got =
            uncompress_buffer(reinterpret_cast<const unsigned char*>(stream.data()) + at, static_cast<int64_t>(length),
                              &buffer, &state, table.data(), &store, lzw_output_capacity, lzw_output_grow, nullptr, nullptr);
        if (first)
            result.first_call = got;
        first = false;
        if (got < 0)
            result.ok = false;
        else
            result.text.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(got));
        lzw_output_free(buffer);
        at += length;
    };
    for (size_t chunk : chunks)
        if (result.ok && at < stream.size())
            step(chunk < stream.size() - at ? chunk : stream.size() - at);
    if (result.ok && at < stream.size())
        step(stream.size() - at);
    buffer = nullptr;
    // The finish decodes a last group that was still incomplete and releases the state and the
    // store. It therefore runs after a failed call too, and a negative result here also makes the
    // decode fail.
    const int64_t tail = uncompress_buffer_finish(&buffer, &state, table.data(), &store, lzw_output_capacity,
                                                  lzw_output_grow, nullptr);
    if (tail < 0)
        result.ok = false;
    else if (tail > 0)
        result.text.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(tail));
    lzw_output_free(buffer);
    EXPECT_EQ(state, nullptr);
    EXPECT_EQ(store, nullptr);
    return result;
}

Decoded decode(const ByteText& stream)
{
    return decode_chunks(stream, {stream.size()});
}

// Codes packed the way the format's writers pack them: eight to a group,
// least significant bit first, the group padded when the width grows after
// a code that leaves the next free code above the width's largest.
ByteText pack_codes(const std::vector<int32_t>& codes, unsigned char flags)
{
    // The third header byte holds the largest code width in its low five bits and block mode in
    // bit 0x80.
    ByteText out = {'\x1F', '\x9D', static_cast<char>(flags)};
    int32_t width = 9;
    // In block mode 256 is the clear code, so the first free entry is 257 instead of 256.
    int32_t free_code = (flags & 0x80) ? 257 : 256;
    std::vector<int32_t> group;
    auto flush = [&](bool whole) {
        if (group.empty())
            return;
        const size_t count = group.size();
        // Missing codes are filled with zeros up to eight, so that a whole group takes exactly
        // width bytes: 8 codes of 9 bits are 72 bits, or 9 bytes.
        group.resize(8, 0);
        ByteText bytes(static_cast<size_t>(width), '\0');
        for (size_t i = 0; i < 8; ++i)
            for (int32_t b = 0; b < width; ++b)
                if (group[i] >> b & 1) {
                    // Bit b of code i lies at i * width + b. At 9 bits the second code starts at
                    // bit 9, which is bit 1 of byte 1.
                    const size_t bit = i * static_cast<size_t>(width) + static_cast<size_t>(b);
                    bytes[bit / 8] = static_cast<char>(bytes[bit / 8] | (1 << (bit % 8)));
                }
        // Just the last group of a stream is cut to the bytes its codes reach: two codes of 9 bits
        // are 18 bits, so 3 bytes are kept.
        out += whole ? bytes : bytes.substr(0, (count * static_cast<size_t>(width) + 7) / 8);
        group.clear();
    };
    for (int32_t code : codes) {
        group.push_back(code);
        if ((flags & 0x80) && code == 256) {
            // A clear code ends its group; the next starts over at 9 bits.
            flush(true);
            width = 9;
            free_code = 257;
            continue;
        }
        if (group.size() == 8)
            flush(true);
        // Without block mode free_code reaches 512 at the 257th code. The first 256 codes fill 32
        // groups, so the 257th stands alone in its group and is padded to 9 bytes before the width
        // becomes 10. If the group has just been flushed, the second flush finds it empty and adds
        // nothing. At 16 bits the width stays.
        if (free_code > (1 << width) - 1 && width < 16) {
            flush(true);
            ++width;
        }
        // The count stops at 65,536, the point where the dictionary is full.
        if (free_code < 65536)
            ++free_code;
    }
    flush(false);
    return out;
}

// The C++ standard fixes the sequence of std::mt19937, so a seed gives the same bytes on every run
// and a failure can be repeated.
ByteText random_bytes(size_t size, uint32_t seed)
{
    std::mt19937 generator(seed);
    ByteText data(size, '\0');
    for (char& c : data)
        c = static_cast<char>(generator());
    return data;
}

// Words of a small vocabulary in lines: compresses well and fills the
// dictionary after a few hundred kilobytes.
ByteText text_bytes(size_t size, uint32_t seed)
{
    static const char* const words[] = {"ugc", "chapter", "table", "of", "contents", "FeatRefData", "the",
                                        "compressed", "block", "0x20000", "#END_OF_UGC", "model", "version"};
    std::mt19937 generator(seed);
    ByteText data;
    while (data.size() < size) {
        data += words[generator() % (sizeof words / sizeof words[0])];
        data += generator() % 9 == 0 ? '\n' : ' ';
    }
    // The loop ends at or past the size, usually inside a word, so the surplus is cut off.
    data.resize(size);
    return data;
}

// Binary records with counters and repeated fields, as a model file holds.
ByteText binary_bytes(size_t size, uint32_t seed)
{
    std::mt19937 generator(seed);
    ByteText data;
    for (uint32_t record = 0; data.size() < size; ++record) {
        // Each record is 16 bytes: a counter, a value derived from it, a small random number and a
        // constant. Neighbouring records share many bytes but are not equal.
        const uint32_t fields[4] = {record, record * 3 + 1, static_cast<uint32_t>(generator() % 16), 0x3F800000u};
        data.append(reinterpret_cast<const char*>(fields), sizeof fields);
    }
    data.resize(size);
    return data;
}

bool have_tool(const char* name)
{
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    // The shell's exit status tells whether the name resolves to a command; its output is
    // discarded.
    return std::system(command.c_str()) == 0;
}

TEST(LzwCompress, SmallStreamsHaveTheirExactBytes)
{
    struct Case {
        ByteText input;
        ByteText stream;
    };
    // The header byte 0x10 allows codes up to 16 bits without block mode. For "abc" the codes 97,
    // 98 and 99 take 27 bits: 0x61, then 0x62 shifted by 9 gives 0xC4 in the second byte, and 0x63
    // shifted by 18 gives 0x8C and 0x01. The lengths are spelled out because some streams contain
    // zero bytes, at which a plain string literal would end.
    const Case cases[] = {
        {"abc", ByteText("\x1F\x9D\x10\x61\xC4\x8C\x01", 7)},
        {"a", ByteText("\x1F\x9D\x10\x61\x00", 5)},
        {"", ByteText("\x1F\x9D\x10", 3)},
        // "aaa": 97, then 256 (the entry just made), as the string repeats.
        {"aaa", ByteText("\x1F\x9D\x10\x61\x00\x02", 6)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compress(c.input), c.stream) << c.input;

    LzwCompressState* none = nullptr;
    unsigned char out[8];
    unsigned char* cursor = out;
    // Finishing a stream that was never started writes nothing and leaves the cursor where it was.
    EXPECT_EQ(lzw_compress_finish(&cursor, &none), 0);
    EXPECT_EQ(cursor, out);
}

TEST(LzwCompress, BothLookupStructuresAndAnyChunkingGiveTheSameStream)
{
    for (const ByteText& data : {text_bytes(400000, 1), binary_bytes(300000, 2)}) {
        // The first chunk is one byte below 128,000 here and exactly 128,000 in the next line; the
        // rest follows in a second chunk. A reader cannot know how the writer looked up its
        // strings, so neither the chunk size nor the kind may show in the stream.
        const ByteText small = compress_chunks(data, {127999});
        const ByteText large = compress_chunks(data, {128000});
        const ByteText ranked = compress_chunks(data, {200000}, 1);
        // Chunks of a few bytes end in the middle of strings and code groups, so both must carry
        // over to the next call.
        const ByteText pieces = compress_chunks(data, {1, 2, 3, 1000, 7, 65536});
        EXPECT_EQ(small, large);
        EXPECT_EQ(small, ranked);
        EXPECT_EQ(small, pieces);
        const Decoded back = decode(small);
        EXPECT_TRUE(back.ok);
        EXPECT_TRUE(back.text == data);
    }
}

TEST(LzwCompress, RanksFollowFallingCounts)
{
    const ByteText data = "zzzzyyyxxw";
    unsigned char ranking[257];
    // Places run from 1 to 256, hence 257 entries. The mark in entry 0 shows that the function
    // leaves that entry alone.
    ranking[0] = 0xAB;
    lzw_rank_bytes_by_frequency(reinterpret_cast<const unsigned char*>(data.data()), int32_t(data.size()), ranking);
    EXPECT_EQ(ranking[0], 0xAB);
    EXPECT_EQ(ranking[1], 'z');
    EXPECT_EQ(ranking[2], 'y');
    EXPECT_EQ(ranking[3], 'x');
    EXPECT_EQ(ranking[4], 'w');
    std::vector<int> seen(256);
    for (int place = 1; place <= 256; ++place)
        ++seen[ranking[place]];
    // Each byte value must hold exactly one place, including the 252 values that do not occur in
    // the data. A value listed twice would push another out, and fewer than 256 counts would be 1.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 256);
}

TEST(LzwCompress, AFullDictionaryGoesOnAtSixteenBitsWithoutClearCodes)
{
    // Random bytes fill the 65,280 entries within a few hundred kilobytes.
    const ByteText data = random_bytes(600000, 3);
    const ByteText stream = compress(data);
    // Bit 0x80 is clear, so a reader expects no clear codes and goes on with the full dictionary.
    // 0x10 is the largest width, 16.
    EXPECT_EQ(static_cast<unsigned char>(stream[2]), 0x10);
    const Decoded back = decode_chunks(stream, {5, 11, 4096});
    EXPECT_TRUE(back.ok);
    EXPECT_TRUE(back.text == data);
}

TEST(LzwDecode, ChunksAndTheFinish)
{
    const ByteText abc("\x1F\x9D\x10\x61\xC4\x8C\x01", 7);
    const Decoded whole = decode(abc);
    EXPECT_EQ(whole.first_call, 0); // the only group is incomplete
    EXPECT_EQ(whole.text, "abc");
    EXPECT_EQ(lzw_is_available(), 1);

    // A stream split at every byte, the header included.
    const ByteText text = text_bytes(700, 4);
    const ByteText stream = compress(text);
    // Split 0 makes a first call with no bytes, splits 1 and 2 cut the header, and the last value
    // passes the whole stream in one call.
    for (size_t split = 0; split <= stream.size(); ++split) {
        const Decoded back = decode_chunks(stream, {split});
        ASSERT_TRUE(back.ok) << split;
        ASSERT_EQ(back.text, text) << split;
    }
    std::vector<size_t> ones(stream.size(), 1);
    EXPECT_EQ(decode_chunks(stream, ones).text, text);
}

TEST(LzwDecode, CodesAtAndPastTheNextEntry)
{
    struct Case {
        std::vector<int32_t> codes;
        unsigned char flags;
        bool ok;
        ByteText text;
    };
    // In {97, 98, 257} entry 256 is "ab" and 257 is the entry still being made from "b", so it
    // reads "bb" and the text is "abbb". In {97, 257} the next entry is 256, so 257 lies past it
    // and is refused, and a first code of 256 has no string before it to build on. After a clear
    // code numbering restarts: in the fifth case 257 is "c" plus its own first byte, "cc".
    const Case cases[] = {
        // 256 is the entry "a" + the first byte of the code that follows.
        {{97, 256}, 0x10, true, "aaa"},
        {{97, 98, 257}, 0x10, true, "abbb"},
        {{97, 257}, 0x10, false, ""},
        {{256}, 0x10, false, ""},
        // Block mode: 257 is the first entry; a clear code starts over.
        {{97, 257}, 0x90, true, "aaa"},
        {{97, 98, 256, 99, 257}, 0x90, true, "abccc"},
        {{97, 258}, 0x90, false, ""},
    };
    for (const Case& c : cases) {
        const Decoded back = decode(pack_codes(c.codes, c.flags));
        EXPECT_EQ(back.ok, c.ok) << c.codes.size() << " " << int(c.flags);
        // The text of a refused stream is left unchecked, since it may hold a part decoded before
        // the bad code.
        if (c.ok) {
            EXPECT_EQ(back.text, c.text);
        }
    }
}

TEST(LzwDecode, TheLastEntryOfAFullDictionaryEndsWithTheNextStringsFirstByte)
{
    // 65,280 codes make entries 256 to 65,535; the last is "a" plus the
    // first byte of the code after it, which the code after that reads.
    std::vector<int32_t> codes(65280, 'a');
    // The 65,280th "a" opens entry 65,535, and this "b" completes it as "ab". The output is then
    // the run of "a", followed by "b", "ab" and "c".
    codes.push_back('b');
    codes.push_back(65535);
    codes.push_back('c');
    const Decoded back = decode_chunks(pack_codes(codes, 0x10), {4093});
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.text, ByteText(65280, 'a') + "babc");
}

TEST(LzwDecode, RefusedStreams)
{
    struct Case {
        ByteText stream;
    };
    const Case cases[] = {
        {ByteText("\x1F\x9D\x91\x61\x00", 5)}, // largest width 17
        {ByteText("\x1F\x9D\x1F\x61\x00", 5)},
    };
    // The refusal must come from the first call, while the header is read, and not at the finish.
    // The second stream's low five bits give a width of 31.
    for (const Case& c : cases)
        EXPECT_EQ(decode(c.stream).first_call, -1);

    std::vector<unsigned char*> table(LZW_CODE_TABLE_ENTRIES);
    unsigned char* store = nullptr;
    LzwDecodeState* state = nullptr;
    unsigned char* buffer = nullptr;
    const ByteText abc("\x1F\x9D\x10\x61\xC4\x8C\x01", 7);
    // Without a code table the call fails before it makes a state, so there is nothing to free
    // afterwards.
    EXPECT_EQ(uncompress_buffer(reinterpret_cast<const unsigned char*>(abc.data()), 7, &buffer, &state, nullptr,
                                &store, lzw_output_capacity, lzw_output_grow, nullptr, nullptr),
              -1);
    EXPECT_EQ(state, nullptr);
    // A corrupt stream keeps answering -1 until the finish frees it.
    const ByteText bad = pack_codes({97, 300, 97, 97, 97, 97, 97, 97, 97}, 0x10);
    const auto* bytes = reinterpret_cast<const unsigned char*>(bad.data());
    EXPECT_EQ(uncompress_buffer(bytes, int64_t(bad.size()), &buffer, &state, table.data(), &store,
                                lzw_output_capacity, lzw_output_grow, nullptr, nullptr),
              -1);
    EXPECT_EQ(uncompress_buffer(bytes, 1, &buffer, &state, table.data(), &store, lzw_output_capacity,
                                lzw_output_grow, nullptr, nullptr),
              -1);
    uncompress_buffer_finish(&buffer, &state, table.data(), &store, lzw_output_capacity, lzw_output_grow, nullptr);
    lzw_output_free(buffer);
    EXPECT_EQ(state, nullptr);
}

TEST(LzwDecode, TheOutputGrowsThroughTheCallersFunctions)
{
    struct Grower {
        int calls = 0;
        int64_t last = 0;
    };
    Grower grower;
    // The decoder hands its data argument back to the grow function, which is how the counter is
    // reached. The work goes to lzw_output_grow, so the blocks still suit lzw_output_capacity and
    // lzw_output_free.
    auto grow = [](unsigned char* old, int64_t size, void* data, memmgr_clump* context) {
        auto* g = static_cast<Grower*>(data);
        ++g->calls;
        g->last = size;
        return lzw_output_grow(old, size, nullptr, context);
    };
    const ByteText text = text_bytes(100000, 5);
    const ByteText stream = compress(text);
    std::vector<unsigned char*> table(LZW_CODE_TABLE_ENTRIES);
    unsigned char* store = nullptr;
    LzwDecodeState* state = nullptr;
    // The first block comes from the caller and holds 64 bytes, so decoding 100,000 bytes has to
    // enlarge it, and more than once.
    auto* buffer = static_cast<unsigned char*>(getmem(64));
    const int64_t got = uncompress_buffer(reinterpret_cast<const unsigned char*>(stream.data()),
                                          int64_t(stream.size()), &buffer, &state, table.data(), &store,
                                          lzw_output_capacity, grow, &grower, nullptr);
    ASSERT_GT(got, 0);
    EXPECT_GT(grower.calls, 1);
    EXPECT_GE(int64_t(getmem_size(buffer)), got);
    ByteText back(reinterpret_cast<const char*>(buffer), size_t(got));
    // The finish gets a buffer of its own, since the first one still holds the output of the call
    // before it.
    unsigned char* tail_buffer = nullptr;
    const int64_t tail = uncompress_buffer_finish(&tail_buffer, &state, table.data(), &store, lzw_output_capacity,
                                                  lzw_output_grow, nullptr);
    back.append(reinterpret_cast<const char*>(tail_buffer), size_t(tail));
    EXPECT_TRUE(back == text);
    lzw_output_free(buffer);
    lzw_output_free(tail_buffer);

    // A grow function that cannot give memory fails the call, not the process.
    auto refuse = [](unsigned char*, int64_t, void*, memmgr_clump*) -> unsigned char* { return nullptr; };
    // The finish has left the state and the store null, so the same variables start a second
    // stream.
    buffer = nullptr;
    EXPECT_EQ(uncompress_buffer(reinterpret_cast<const unsigned char*>(stream.data()), int64_t(stream.size()),
                                &buffer, &state, table.data(), &store, lzw_output_capacity, refuse, nullptr, nullptr),
              -1);
    uncompress_buffer_finish(&buffer, &state, table.data(), &store, lzw_output_capacity, lzw_output_grow, nullptr);
}

// Decoding within bounds: each call stops at the group that reaches its
// room and says how much input it took, the pieces make up the whole
// output, and a stream that expands past its limit is refused there.
TEST(LzwDecode, PartsStopAtTheirRoomAndTheStreamAtItsLimit)
{
    struct Case {
        ByteText text;
        // The output at which a call stops. It stops between groups, so it may overshoot by less
        // than LZW_GROUP_OUTPUT_MAX; a room of 0 is not held to that bound below.
        int64_t room;
        // The most output the whole stream may give; -1 sets no limit.
        int64_t limit;
        bool whole; // the stream decodes in full
    };
    const ByteText zeros(3 << 20, '\0');
    const ByteText words = text_bytes(200000, 9);
    // A limit equal to the size lets the stream through, and one byte less refuses it. Three
    // megabytes of zeros shrink to very few codes, so a small input meets the bounds after a long
    // output.
    const Case cases[] = {
        {zeros, 1 << 15, -1, true},
        {zeros, 1, int64_t(zeros.size()), true},
        {zeros, 1 << 15, int64_t(zeros.size()) - 1, false},
        {zeros, 0, 4096, false},
        {words, 1000, int64_t(words.size()), true},
        {words, 1 << 15, 100000, false},
    };
    for (const Case& c : cases) {
        const ByteText stream = compress(c.text);
        std::vector<unsigned char*> table(LZW_CODE_TABLE_ENTRIES);
        LzwDecodeState* state = nullptr;
        unsigned char* buffer = nullptr;
        const LzwDecodeBounds bounds = {c.room, c.limit};
        ByteText out;
        bool failed = false;
        for (size_t at = 0; at < stream.size() && !failed;) {
            int64_t taken = 0;
            const int64_t got = uncompress_buffer_part(reinterpret_cast<const unsigned char*>(stream.data()) + at,
                                                       int64_t(stream.size() - at), &taken, bounds, &buffer, &state,
                                                       table.data(), nullptr, lzw_output_capacity, lzw_output_grow,
                                                       nullptr, nullptr);
            failed = got < 0;
            if (!failed) {
                // The loop moves on by the input taken, not by the input offered. A successful
                // call that took nothing would repeat forever.
                EXPECT_GT(taken, 0);
                if (c.room > 0) {
                    EXPECT_LT(got, c.room + LZW_GROUP_OUTPUT_MAX);
                }
                // The buffer is kept between calls and each call writes from its start, so its
                // bytes are copied out before the next call.
                out.append(reinterpret_cast<const char*>(buffer), size_t(got));
            }
            at += size_t(taken);
        }
        // The finish runs after a refusal too, to free the state. The last incomplete group is
        // decoded here, so the limit can also be passed at this point.
        const int64_t tail = uncompress_buffer_finish(&buffer, &state, table.data(), nullptr, lzw_output_capacity,
                                                      lzw_output_grow, nullptr);
        if (tail > 0)
            out.append(reinterpret_cast<const char*>(buffer), size_t(tail));
        failed = failed || tail < 0;
        lzw_output_free(buffer);
        EXPECT_EQ(!failed, c.whole) << c.text.size() << " " << c.room << " " << c.limit;
        if (c.whole) {
            EXPECT_TRUE(out == c.text) << c.text.size() << " " << c.room;
        } else if (c.limit >= 0) {
            // A refused stream must not have handed out more than its limit before it failed.
            EXPECT_LE(int64_t(out.size()), c.limit);
        }
    }
}

// Runs a shell command; true when it exits 0.
bool run(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

TEST(LzwInterop, GzipAndUncompressReadOurStreams)
{
    if (!have_tool("gzip") || !have_tool("uncompress"))
        GTEST_SKIP() << "gzip or uncompress missing (the test command installs them)";
    ScratchDir dir;
    struct Case {
        const char* name;
        ByteText data;
    };
    const Case cases[] = {
        {"text", text_bytes(5 << 20, 6)},
        {"binary", binary_bytes(1 << 20, 7)},
        {"random", random_bytes(1 << 20, 8)},
        {"short", "x"},
    };
    for (const Case& c : cases) {
        // Both tools go by the file's suffix, so the stream is stored under a name ending in .Z.
        const std::string packed = dir / (std::string(c.name) + ".Z");
        ASSERT_TRUE(write_file(packed, compress_chunks(c.data, {100000, 3, 1 << 20})));
        // The operator / binds tighter than +, so dir / "gzip.out" is joined to a path before it
        // enters the command.
        ASSERT_TRUE(run("gzip -dc " + packed + " > " + dir / "gzip.out")) << c.name;
        EXPECT_TRUE(read_file(dir / "gzip.out") == c.data) << c.name;
        ASSERT_TRUE(run("uncompress -c " + packed + " > " + dir / "uncompress.out")) << c.name;
        EXPECT_TRUE(read_file(dir / "uncompress.out") == c.data) << c.name;
    }
}

TEST(LzwInterop, CompressOutputWithClearCodesDecodes)
{
    if (!have_tool("compress"))
        GTEST_SKIP() << "compress missing (the test command installs ncompress)";
    ScratchDir dir;
    // Random bytes after text make the writer clear its dictionary.
    struct Case {
        const char* name;
        ByteText data;
        const char* options;
    };
    // The option "-b 12" holds the writer to 12-bit codes, so its dictionary fills much sooner
    // than with 16 bits.
    const Case cases[] = {
        {"mixed", text_bytes(300000, 9) + random_bytes(1 << 20, 10) + text_bytes(300000, 11), ""},
        {"narrow", text_bytes(300000, 12) + random_bytes(200000, 13), "-b 12"},
        {"small", text_bytes(4000, 14), ""},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(write_file(dir / "in", c.data));
        ASSERT_TRUE(run(std::string("compress -c ") + c.options + " " + dir / "in" + " > " + dir / "in.Z")) << c.name;
        const ByteText stream = read_file(dir / "in.Z");
        // The stream must reach past its 3-byte header before the flags byte is read below.
        ASSERT_GT(stream.size(), 3u);
        // This writer sets block mode, which our own streams leave off, so these files exercise
        // the decoder's handling of code 256.
        EXPECT_EQ(static_cast<unsigned char>(stream[2]) & 0x80, 0x80) << c.name;
        const Decoded whole = decode(stream);
        EXPECT_TRUE(whole.ok) << c.name;
        EXPECT_TRUE(whole.text == c.data) << c.name;
        const Decoded pieces = decode_chunks(stream, {1, 2, 17, 4095, 65536, 3});
        EXPECT_TRUE(pieces.text == c.data) << c.name;
    }
    // A small stream split at every byte.
    const ByteText text = text_bytes(500, 15);
    ASSERT_TRUE(write_file(dir / "s", text));
    ASSERT_TRUE(run("compress -c " + dir / "s" + " > " + dir / "s.Z"));
    const ByteText stream = read_file(dir / "s.Z");
    for (size_t split = 0; split <= stream.size(); ++split)
        ASSERT_EQ(decode_chunks(stream, {split}).text, text) << split;
}

} // namespace
