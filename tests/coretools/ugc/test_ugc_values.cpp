// Typed value codes: exact bytes of integers, doubles, floats, characters
// and strings, repeat runs, the readers' refusals of illegal and cut-off
// codes, and the string variants of the handler tables.
#include "coretools/ugc/ugc_values.h"

#include "coretools/services/ct_diag.h"
#include "tests/coretools/ugc/ugc_test_io.h"
#include "tests/support/runtime_streams.h"
#include "zarevud/baselib/btk_ucnv.h"
#include "zarevud/rtlcore/memmgr.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <random>

namespace {

// Runs one writer on a fresh stream and returns the bytes it produced. The parameter is a plain
// function pointer, so the lambdas passed in cannot capture anything.
Bytes write_with(void (*write)(ugc_struct_io*))
{
    TestIo t;
    t.begin_write();
    write(t.get());
    return t.written();
}

// Copies the bit pattern with memcpy, since reading a double through an integer pointer would
// break the aliasing rules. bits_of is the reverse, and comparing its results shows differences of
// a single unit.
double from_bits(uint64_t bits)
{
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

uint64_t bits_of(double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return bits;
}

TEST(UgcValueCodes, SignedIntegersTakeTheirSizes)
{
    struct Case {
        int32_t value;
        size_t bytes;
    };
    // Each case sits at the edge of a size. Seven bits fit one byte, 14 bits two and 21 bits
    // three; from 0x200000 on a code byte comes before the plain value, which makes 1 + 3 bytes
    // and, from 0x1000000, 1 + 4. The value -1 has a code of its own, while -2 needs the sign code
    // and its magnitude.
    const Case cases[] = {{0, 1},        {127, 1},       {128, 2},       {0x3FFF, 2}, {0x4000, 3}, {0x1FFFFF, 3},
                          {0x200000, 4}, {0xFFFFFF, 4},  {0x1000000, 5}, {-1, 1},     {-2, 2},     {INT_MAX, 5}};
    for (const Case& c : cases) {
        TestIo t;
        t.begin_write();
        ugc22_write_signed_int(t.get(), c.value);
        const Bytes bytes = t.written();
        EXPECT_EQ(bytes.size(), c.bytes) << c.value;
        t.begin_read(bytes);
        int32_t back = 12345;
        EXPECT_EQ(ugc22_read_signed_int(t.get(), &back), 0);
        EXPECT_EQ(back, c.value);
        EXPECT_EQ(t.left(), 0);
    }
    // The magnitude of INT_MIN does not fit a positive int32_t. It is written as the sign code
    // 0xF5 followed by the unsigned value 0x80000000 with its code 0xEB, and so takes six bytes.
    const Bytes most_negative = write_with([](ugc_struct_io* io) { ugc22_write_signed_int(io, INT_MIN); });
    EXPECT_EQ(most_negative, (Bytes{0xF5, 0xEB, 0x80, 0x00, 0x00, 0x00}));
    EXPECT_EQ(write_with([](ugc_struct_io* io) { ugc22_write_signed_int(io, -1); }), Bytes{0xF6});
    EXPECT_EQ(write_with([](ugc_struct_io* io) { ugc22_write_unsigned_int(io, 0x200000); }),
              (Bytes{0xEA, 0x20, 0x00, 0x00}));
}

TEST(UgcValueCodes, DoublesUseCommonValuesAndFrequentBytes)
{
    struct Case {
        double value;
        Bytes bytes;
        uint64_t reads; // bit pattern read back
    };
    // 1/3 has the bits 3FD5555555555555: 0x29 stands for the leading 3F, D5 follows, and one 55
    // covers the six equal bytes left. 0.2 ends in 9A, but the same short form repeats 99 to the
    // end, so it reads back one unit lower. 1e300 has no short form and is stored whole after
    // 0xED. The tiny 1e-31 becomes zero.
    const Case cases[] = {
        {1.0, {0x0F}, bits_of(1.0)},
        {0.5, {0x0E}, bits_of(0.5)},
        {0.1, {0x00, 0x0C, 0x9A}, bits_of(0.1)},
        {2.5, {0x2F, 0x04, 0x00}, bits_of(2.5)},
        {1.0 / 3.0, {0x29, 0xD5, 0x55}, bits_of(1.0 / 3.0)},
        {0.2, {0x29, 0xC9, 0x99}, 0x3FC9999999999999ull},
        {1e300, {0xED, 0x7E, 0x37, 0xE4, 0x3C, 0x88, 0x00, 0x75, 0x9C}, bits_of(1e300)},
        {1e-31, {0x18}, 0},
        {-1.0, {0x10}, bits_of(-1.0)},
        {3.14159265358979323846, {0x11}, bits_of(3.14159265358979323846)},
    };
    for (const Case& c : cases) {
        TestIo t;
        t.begin_write();
        ugc22_write_double(t.get(), c.value);
        EXPECT_EQ(t.written(), c.bytes) << c.value;
        t.begin_read(c.bytes);
        double back = -7;
        EXPECT_EQ(ugc22_read_double(t.get(), &back), 0);
        EXPECT_EQ(bits_of(back), c.reads) << c.value;
        EXPECT_EQ(t.left(), 0);
    }
}

TEST(UgcValueCodes, FloatsUseCommonValuesPairsAndHighBytes)
{
    struct Case {
        float value;
        Bytes bytes;
    };
    // 2.5f is 40200000 in hexadecimal, and 0x98 replaces its first two bytes. For 100.0f,
    // 42C80000, only the first byte is replaced, by 0x3B. 1e-16f is written as zero, so the check
    // below expects 0 for magnitudes under 1e-15.
    const Case cases[] = {
        {1.0f, {0x0B}},
        {2.5f, {0x98, 0x00, 0x00}},
        {100.0f, {0x3B, 0xC8, 0x00, 0x00}},
        {3.14159265f, {0x15}},
        {0.0f, {0x00}},
        {1e-16f, {0x00}},
    };
    for (const Case& c : cases) {
        TestIo t;
        t.begin_write();
        ugc22_write_float(t.get(), c.value);
        EXPECT_EQ(t.written(), c.bytes) << c.value;
        t.begin_read(c.bytes);
        float back = -7;
        EXPECT_EQ(ugc22_read_float(t.get(), &back), 0);
        EXPECT_EQ(back, std::fabs(c.value) < 1e-15f ? 0.0f : c.value);
    }
}

// Every double reads back within the few units the short forms may drop,
// and every float exactly.
TEST(UgcValueCodes, RandomValuesReadBack)
{
    // The fixed seed gives the same values in each run, so a failing index can be reproduced.
    std::mt19937_64 random(42);
    TestIo t;
    t.begin_write();
    std::vector<double> doubles;
    std::vector<float> floats;
    for (int i = 0; i < 4000; ++i) {
        uint64_t bits = random();
        if (i % 3 == 0) // values with trailing zero or repeated bytes
            bits &= 0xFFFFFFFF00000000ull;
        if (i % 5 == 0)
            bits = (bits & 0xFFFFFFFF00000000ull) | 0x00000000ull;
        // Fills the lower six bytes with 0x77, so that the short form for a repeated byte is used
        // as well as the full one.
        if (i % 7 == 0)
            bits = (bits & 0xFFFF000000000000ull) | 0x0000777777777777ull;
        double d = from_bits(bits);
        // NaN does not compare equal to itself, and magnitudes this small are written as zero.
        // Both would break the comparison below, so an ordinary value that depends on i replaces
        // them.
        if (std::isnan(d) || std::fabs(d) <= 1e-30)
            d = 1.0 + i;
        doubles.push_back(d);
        const uint32_t fb = static_cast<uint32_t>(random());
        float f;
        std::memcpy(&f, &fb, 4);
        if (std::isnan(f) || std::fabs(f) < 1e-15f)
            f = 2.0f + static_cast<float>(i);
        floats.push_back(f);
        // Doubles and floats alternate in one stream, so a reader that takes a wrong number of
        // bytes spoils the values after it too. The read loop must keep the same order.
        ugc22_write_double(t.get(), d);
        ugc22_write_float(t.get(), f);
    }
    t.begin_read(t.written());
    for (size_t i = 0; i < doubles.size(); ++i) {
        double d = 0;
        float f = 0;
        ASSERT_EQ(ugc22_read_double(t.get(), &d), 0);
        ASSERT_EQ(ugc22_read_float(t.get(), &f), 0);
        // The difference of the bit patterns counts units in the last place. The short forms cut
        // bits off and do not round up, so the value read back is never larger in magnitude: for
        // 0.2 the difference is 0x9A - 0x99 = 1. It must stay from 0 to 15.
        const int64_t units = static_cast<int64_t>(bits_of(doubles[i])) - static_cast<int64_t>(bits_of(d));
        EXPECT_TRUE(units >= 0 && units < 16) << i;
        EXPECT_EQ(f, floats[i]) << i;
    }
    EXPECT_EQ(t.left(), 0);
}

TEST(UgcValueCodes, CharactersAndStringsEscapeCodeBytes)
{
    TestIo t;
    t.begin_write();
    ugc22_write_string(t.get(), "\xE5x");
    ugc22_write_string(t.get(), "");
    ugc22_write_string(t.get(), "ab");
    ugc22_write_char(t.get(), 0xF0);
    ugc22_write_char(t.get(), 'q');
    // 0xE5 and 0xF0 fall among the code bytes, so 0xE8 is put before them to mark them as text.
    // "ab" and 'q' need no mark, and an empty string is just its terminator.
    EXPECT_EQ(t.written(), (Bytes{0xE8, 0xE5, 'x', 0, 0, 'a', 'b', 0, 0xE8, 0xF0, 'q'}));
    t.begin_read(t.written());
    char buffer[8];
    ASSERT_EQ(ugc22_read_string_buf(t.get(), buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "\xE5x");
    char* copy = nullptr;
    ASSERT_EQ(ugc22_read_string_alloc(t.get(), &copy), 0);
    EXPECT_STREQ(copy, "");
    freemem(copy);
    // Two bytes hold "a" and the terminator. The reader still consumes the rest of "ab", otherwise
    // the next character read would start inside the string; the loss is reported through
    // truncated and not through the result.
    char small[2];
    ASSERT_EQ(ugc22_read_string_buf(t.get(), small, sizeof small), 0);
    EXPECT_STREQ(small, "a");
    EXPECT_EQ(t->truncated, 1);
    uint8_t c = 0;
    ASSERT_EQ(ugc22_read_char(t.get(), &c), 0);
    EXPECT_EQ(c, 0xF0);
    ASSERT_EQ(ugc22_read_char(t.get(), &c), 0);
    EXPECT_EQ(c, 'q');
}

TEST(UgcValueCodes, RepeatRunsOfEqualElements)
{
    struct Case {
        std::vector<int32_t> values;
        Bytes bytes;
    };
    // The first element is written in full and a code says how many more follow: 0xE4 one, 0xE5
    // two, 0xE6 three, and 0xE7 takes the number from the next byte. Five sevens are therefore 7,
    // 0xE7, 4.
    const Case cases[] = {
        {{7, 7, 7, 7}, {7, 0xE6}},
        {{7, 7, 7, 7, 7}, {7, 0xE7, 4}},
        {{5, 5, 5, 7}, {5, 0xE5, 7}},
        {{1, 2, 2}, {1, 2, 0xE4}},
    };
    for (const Case& c : cases) {
        TestIo t;
        t.begin_write();
        ugc22_write_data(t.get(), c.values.data(), UGC_TYPE_INT, static_cast<int32_t>(c.values.size()), 0);
        EXPECT_EQ(t.written(), c.bytes);
        t.begin_read(c.bytes);
        std::vector<int32_t> back(c.values.size(), -9);
        EXPECT_EQ(ugc22_read_data(t.get(), UGC_TYPE_INT, back.data(), static_cast<int32_t>(back.size()), 0, nullptr,
                                  nullptr),
                  0);
        EXPECT_EQ(back, c.values);
    }
    // Strings are never merged.
    TestIo t;
    t.begin_write();
    const char* texts[2] = {"same", "same"};
    ugc22_write_data(t.get(), texts, UGC_TYPE_STRING | UGC_DD_POINTER, 2, 0);
    EXPECT_EQ(t.written(), (Bytes{'s', 'a', 'm', 'e', 0, 's', 'a', 'm', 'e', 0}));
}

// A run that goes past a sub-array is handed back and carried on.
TEST(UgcValueCodes, RepeatRunCarriesAcrossSubArrays)
{
    // The stream stands for six nines, one written and five repeated. The first call fills two and
    // leaves four pending; the second takes those four without reading further bytes. Both source
    // and pending have to be handed on unchanged between the calls.
    const Bytes bytes = {9, 0xE7, 5};
    TestIo t;
    t.begin_read(bytes);
    int32_t first[2] = {}, second[4] = {};
    const void* source = nullptr;
    int32_t pending = 0;
    ASSERT_EQ(ugc22_read_data(t.get(), UGC_TYPE_INT, first, 2, 0, &source, &pending), 0);
    EXPECT_EQ(pending, 4);
    ASSERT_EQ(ugc22_read_data(t.get(), UGC_TYPE_INT, second, 4, 0, &source, &pending), 0);
    EXPECT_EQ(pending, 0);
    for (int32_t v : second)
        EXPECT_EQ(v, 9);
}

TEST(UgcValueCodes, IllegalAndCutOffCodesEndTheReadWith26)
{
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t (*read)(ugc_struct_io*);
    };
    const Case cases[] = {
        {"unsigned code byte", {0xE2}, [](ugc_struct_io* io) { uint32_t v; return ugc22_read_unsigned_int(io, &v); }},
        {"unsigned cut off", {0xEB, 1, 2}, [](ugc_struct_io* io) { uint32_t v; return ugc22_read_unsigned_int(io, &v); }},
        {"signed cut off", {0xF5}, [](ugc_struct_io* io) { int32_t v; return ugc22_read_signed_int(io, &v); }},
        {"char code byte", {0xE3}, [](ugc_struct_io* io) { uint8_t v; return ugc22_read_char(io, &v); }},
        {"double code byte", {0xF0}, [](ugc_struct_io* io) { double v; return ugc22_read_double(io, &v); }},
        {"double bad common", {0x01, 0x40, 1, 2}, [](ugc_struct_io* io) { double v; return ugc22_read_double(io, &v); }},
        {"double cut off", {0xED, 1, 2, 3}, [](ugc_struct_io* io) { double v; return ugc22_read_double(io, &v); }},
        {"float code byte", {0xE9}, [](ugc_struct_io* io) { float v; return ugc22_read_float(io, &v); }},
        {"string code byte", {0xE1, 'a', 0}, [](ugc_struct_io* io) { char b[4]; return ugc22_read_string_buf(io, b, 4); }},
        {"string without end", {'a', 'b'}, [](ugc_struct_io* io) { char b[4]; return ugc22_read_string_buf(io, b, 4); }},
        {"no reader", {1}, [](ugc_struct_io* io) {
             uint8_t storage[16];
             return ugc22_read_data(io, UGC_TYPE_STRUCT, storage, 1, 0, nullptr, nullptr);
         }},
    };
    for (const Case& c : cases) {
        TestIo t;
        t.begin_read(c.bytes);
        EXPECT_EQ(c.read(t.get()), 26) << c.name;
        // The error is kept in the stream record as well as returned, so a caller can test it
        // after a series of reads.
        EXPECT_EQ(t->error, 26) << c.name;
    }
}

TEST(UgcValueCodes, RefusalsNameTheReader)
{
    set_run_mode(3);
    struct Case {
        Bytes bytes;
        const char* reader;
        const char* text;
    };
    const Case cases[] = {
        {{0xE2}, "ugc22_read_signed_int", "Illegal UGC22C"},
        {{1}, "ugc22_read_data", "eggplant"},
    };
    for (const Case& c : cases) {
        TestIo t;
        t.begin_read(c.bytes);
        const std::string out = captured_stdout([&] {
            // The first byte selects the reader: 0xE2 is a code that a signed integer cannot start
            // with, while 1 is harmless in itself but is asked for as a structure, for which there
            // is no value reader.
            if (c.bytes[0] == 0xE2) {
                int32_t v;
                (void)ugc22_read_signed_int(t.get(), &v);
            } else {
                uint8_t s[8];
                (void)ugc22_read_data(t.get(), UGC_TYPE_STRUCT, s, 1, 0, nullptr, nullptr);
            }
        });
        EXPECT_NE(out.find(c.reader), std::string::npos) << out;
        EXPECT_NE(out.find(c.text), std::string::npos) << out;
    }
    set_run_mode(0);
}

TEST(UgcHandlerTables, NeedConvertersFirst)
{
    set_run_mode(3);
    ugc_struct_io io{};
    ugc_io_init(&io, 1885, nullptr);
    // The setup returns 0 although it refused. What shows the refusal is the message and
    // tables_made, which stays 0.
    const std::string out = captured_stdout([&] { EXPECT_EQ(ugc_setup_type_tables(&io), 0); });
    EXPECT_NE(out.find("need to set up converters first"), std::string::npos) << out;
    EXPECT_EQ(io.tables_made, 0);
    ugc_io_release(&io);
    set_run_mode(0);
}

// A file in Latin-1 read and written by a UTF-8 process.
struct TranscodedIo : TestIo {
    TranscodedIo()
    {
        // The order matters: the setup of the tables needs the converters open, as the test above
        // shows, and the transcoding flag is set before it so that the converting string handlers
        // are chosen.
        io.transcoding = 1;
        EXPECT_EQ(btk_ucnv_open(&io.conv_file, 11, 0), 0);
        EXPECT_EQ(btk_ucnv_open(&io.conv_process, 1, 0), 0);
        ugc_setup_type_tables(&io);
    }
    ~TranscodedIo()
    {
        btk_ucnv_close(&io.conv_file);
        btk_ucnv_close(&io.conv_process);
    }
};

TEST(UgcHandlerTables, ConvertedStringsAreEscapedAndCutToTheirMember)
{
    TranscodedIo t;
    t.begin_write();
    const char text[] = "caf\xC3\xA9";
    const char* empty = "";
    t->value_rows[UGC_TYPE_STRING].writer(t.get(), text, 8);
    t->value_rows[UGC_TYPE_STRING].writer(t.get(), empty, 8);
    // The accented letter is two bytes in UTF-8 and the single byte 0xE9 in the file, which lies
    // among the code bytes. Converted strings get the 0xE8 mark in both cases here, even the empty
    // one.
    EXPECT_EQ(t.written(), (Bytes{0xE8, 'c', 'a', 'f', 0xE9, 0, 0xE8, 0}));
    t.begin_read(t.written());
    char member[8];
    ASSERT_EQ(t->value_rows[UGC_TYPE_STRING].reader(t.get(), member, sizeof member), 0);
    EXPECT_STREQ(member, text);
    EXPECT_EQ(t->truncated, 0);
    // Four bytes hold "caf" and its terminator. The last letter would need two more bytes in UTF-8
    // and is dropped whole, not split, while the stream is still read to its end.
    char tiny[4];
    t.begin_read(Bytes{0xE8, 'c', 'a', 'f', 0xE9, 0});
    ASSERT_EQ(t->value_rows[UGC_TYPE_STRING].reader(t.get(), tiny, sizeof tiny), 0);
    EXPECT_STREQ(tiny, "caf");
    EXPECT_EQ(t->truncated, 1);
    EXPECT_EQ(t.left(), 0);
    // Pointer members read into new copies.
    t.begin_read(Bytes{0xE8, 'c', 'a', 'f', 0xE9, 0});
    char* copy = nullptr;
    ASSERT_EQ(t->pointer_rows[UGC_TYPE_STRING].reader(t.get(), &copy, 8), 0);
    EXPECT_STREQ(copy, text);
    freemem(copy);
}

TEST(UgcHandlerTables, WideStringsRoundTripInEachVariant)
{
    const char16_t wide[] = u"w\u00e9de";
    for (int variant = 0; variant < 3; ++variant) {
        // Variant 0 writes for version 1885, variant 1 for version 1400, and variant 2 goes
        // through the converters. The sizes passed to writer and reader are in bytes: 16 for eight
        // units.
        std::unique_ptr<TestIo> t(variant == 2 ? new TranscodedIo : new TestIo(variant == 0 ? 1885 : 1400));
        t->begin_write();
        t->io.value_rows[UGC_TYPE_WSTRING].writer(t->get(), wide, 16);
        t->begin_read(t->written());
        char16_t back[8] = {};
        ASSERT_EQ(t->io.value_rows[UGC_TYPE_WSTRING].reader(t->get(), back, sizeof back), 0) << variant;
        EXPECT_EQ(std::u16string(back), std::u16string(wide)) << variant;
    }
}

} // namespace
