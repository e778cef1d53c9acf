/*
 * Checks the XDR, binary and ASCII serializers by calling them directly on in-memory
 * std::stringbuf objects, with no stream class in between. Operations answer BTK_SER_ codes and
 * hand values back through reference arguments, so the tests look at the code, the target and
 * sometimes the next byte left in the buffer. Two small helpers turn byte lists into strings and
 * strings into readable hex. XDR and binary share the round-trip and short-integer tests through
 * the btkIOSerializer base, while ASCII has its own, since its numbers have no fixed width.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "zarevud/baselib/btkstring.h"
#include "zarevud/baselib/streamsrc/btkserializer.h"

namespace {

// Splits each byte into its high and low four bits, each an index into the digit table: 0xAB gives
// 10 and 11, so "AB". A space goes before each byte but the first, and empty input gives an empty
// string.
std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // The loop variable must be unsigned: where char is signed, a byte such as 0xFF would be
    // negative and the shift would index before the table.
    for (unsigned char c : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Takes ints so that values above 0x7F can be listed without a narrowing error. Zero bytes are
// kept, because the string is built byte by byte and not from a C string.
std::string bytes_of(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += char(v);
    return s;
}

TEST(btkXDRSerializer, WireBytes)
{
    btkIOSerializer* xdr = btkXDRSerializer::Instance();
    btkIOSerializer* binary = btkBinarySerializer::Instance();
    struct Case { std::function<int(std::streambuf*)> write; const char* want; };
    // XDR puts the high-order byte first and binary the low-order byte, so 0x1234 is 12 34 in one
    // and 34 12 in the other. A string is a four-byte count followed by its characters, with no
    // terminator and no padding; an empty one is just the count.
    const Case cases[] = {
        { [&](std::streambuf* b) { return xdr->WriteInt32(-1, b); }, "FF FF FF FF" },
        { [&](std::streambuf* b) { return xdr->WriteInt32(1, b); }, "00 00 00 01" },
        { [&](std::streambuf* b) { return xdr->WriteInt16(0x1234, b); }, "12 34" },
        { [&](std::streambuf* b) { return xdr->WriteInt64(1, b); }, "00 00 00 00 00 00 00 01" },
        { [&](std::streambuf* b) { return xdr->WriteInt64(4096, b); }, "00 00 00 00 00 00 10 00" },
        { [&](std::streambuf* b) { return xdr->WriteDouble(1.0, b); }, "3F F0 00 00 00 00 00 00" },
        { [&](std::streambuf* b) { return xdr->WriteString("ab", b); }, "00 00 00 02 61 62" },
        { [&](std::streambuf* b) { return xdr->WriteString("", b); }, "00 00 00 00" },
        { [&](std::streambuf* b) { return xdr->WriteByte(0xAB, b); }, "AB" },
        { [&](std::streambuf* b) { return binary->WriteString("ab", b); }, "02 00 00 00 61 62" },
        { [&](std::streambuf* b) { return binary->WriteInt16(0x1234, b); }, "34 12" },
        { [&](std::streambuf* b) { return binary->WriteDouble(1.0, b); }, "00 00 00 00 00 00 F0 3F" },
    };
    for (const Case& c : cases) {
        std::stringbuf buffer;
        EXPECT_EQ(c.write(&buffer), BTK_SER_OK);
        EXPECT_EQ(hex(buffer.str()), c.want);
    }
    // Four count bytes plus two characters. The size of an integer does not depend on its value,
    // so even 0 takes eight bytes.
    EXPECT_EQ(xdr->StringSize("ab"), 6);
    EXPECT_EQ(xdr->Int64Size(0), 8);
}

TEST(btkXDRSerializer, ReadsBackWhatItWrites)
{
    // The casts give both list elements one type; without them the braced list's element type
    // could not be deduced.
    for (btkIOSerializer* s : { static_cast<btkIOSerializer*>(btkXDRSerializer::Instance()),
                                static_cast<btkIOSerializer*>(btkBinarySerializer::Instance()) }) {
        std::stringbuf buffer;
        // The stringbuf keeps separate read and write positions, so the values must be read in the
        // order they were written. -70000 does not fit in 16 bits nor -5000000000 in 32, so a
        // truncated value would show; -2.5 is exact in binary, so plain equality works.
        s->WriteInt16(-2, &buffer);
        s->WriteInt32(-70000, &buffer);
        s->WriteInt64(-5000000000LL, &buffer);
        s->WriteDouble(-2.5, &buffer);
        s->WriteString("name", &buffer);
        int16_t a = 0;
        int32_t b = 0;
        int64_t c = 0;
        double d = 0;
        btkString e;
        EXPECT_EQ(s->ReadInt16(a, &buffer), BTK_SER_OK);
        EXPECT_EQ(s->ReadInt32(b, &buffer), BTK_SER_OK);
        EXPECT_EQ(s->ReadInt64(c, &buffer), BTK_SER_OK);
        EXPECT_EQ(s->ReadDouble(d, &buffer), BTK_SER_OK);
        EXPECT_EQ(s->ReadString(e, &buffer, 0), BTK_SER_OK);
        EXPECT_EQ(a, -2);
        EXPECT_EQ(b, -70000);
        EXPECT_EQ(c, -5000000000LL);
        EXPECT_EQ(d, -2.5);
        EXPECT_STREQ(e.Text(), "name");
    }
}

TEST(btkXDRSerializer, ShortDataLeavesTheTargetUnchanged)
{
    for (btkIOSerializer* s : { static_cast<btkIOSerializer*>(btkXDRSerializer::Instance()),
                                static_cast<btkIOSerializer*>(btkBinarySerializer::Instance()) }) {
        // One byte too few for a 32-bit integer: the read must fail and not store a partly
        // assembled value.
        std::stringbuf three(bytes_of({ 1, 2, 3 }));
        int32_t value = 77;
        EXPECT_EQ(s->ReadInt32(value, &three), BTK_SER_SHORT_READ);
        EXPECT_EQ(value, 77);
    }
    btkXDRSerializer* xdr = btkXDRSerializer::Instance();
    struct Case { std::string data; int want; };
    // The count decides the result: 0x7FFFFFFF is refused as a format error, while 0x00FFFFFF
    // (16777215) is accepted as a size and fails only because the data runs out. 0xFFFFFFFE is -2
    // as a signed count and is reported as a short read, not a format error.
    const Case cases[] = {
        { bytes_of({ 0, 0, 0, 10, 'a', 'b', 'c', 'd' }), BTK_SER_SHORT_READ },          // 10 announced, 4 there
        { bytes_of({ 0x7F, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6 }), BTK_SER_FORMAT },      // beyond any sane size
        { bytes_of({ 0x00, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6 }), BTK_SER_SHORT_READ },  // in bounds, data missing
        { bytes_of({ 0xFF, 0xFF, 0xFF, 0xFE, 'a' }), BTK_SER_SHORT_READ },               // negative
        { bytes_of({ 0, 0 }), BTK_SER_SHORT_READ },                                      // no count
    };
    for (const Case& c : cases) {
        std::stringbuf buffer(c.data);
        btkString s("unchanged");
        // The hex dump names the failing case, since the loop gives no other hint.
        EXPECT_EQ(xdr->ReadString(s, &buffer, 0), c.want) << hex(c.data);
        EXPECT_STREQ(s.Text(), "unchanged");
    }
    // All three counted bytes are present, so the read succeeds even with a zero among them; seen
    // as a C string the text then ends after "a".
    std::stringbuf with_zero(bytes_of({ 0, 0, 0, 3, 'a', 0, 'b' }));
    btkString s;
    EXPECT_EQ(xdr->ReadString(s, &with_zero, 0), BTK_SER_OK);
    EXPECT_STREQ(s.Text(), "a");

    // A large string arrives whole through the growing scratch.
    std::stringbuf big;
    std::string text(300000, 'z');
    xdr->WriteString(text.c_str(), &big);
    EXPECT_EQ(xdr->ReadString(s, &big, 0), BTK_SER_OK);
    EXPECT_EQ(s.Length(), 300000);
}

TEST(btkAsciiSerializer, NumbersAndText)
{
    btkAsciiSerializer* ascii = btkAsciiSerializer::Instance();
    std::stringbuf out;
    // ASCII puts nothing between values, so 42 and 7 run together as "427" and would read back as
    // one number. The empty string adds no characters at all.
    ascii->WriteInt32(42, &out);
    ascii->WriteInt32(7, &out);
    ascii->WriteChar('x', &out);
    ascii->WriteDouble(0.5, &out);
    ascii->WriteInt64(-9, &out);
    ascii->WriteString("", &out);
    EXPECT_EQ(out.str(), "427x0.5-9");
    // The size is the printed length, sign included: "-123" is four characters. Eight for a third
    // matches "0.333333".
    EXPECT_EQ(ascii->Int32Size(-123), 4);
    EXPECT_EQ(ascii->DoubleSize(1.0 / 3), 8);

    // Digits that run up to the end of the data give a short read, yet the 12 is stored. This
    // differs from the binary formats, where a short read leaves the target alone.
    std::stringbuf twelve("12");
    int32_t value = 0;
    EXPECT_EQ(ascii->ReadInt32(value, &twelve), BTK_SER_SHORT_READ);
    EXPECT_EQ(value, 12);

    // Leading space is skipped before the 5. The next read meets "x", which is no number: the
    // target keeps 5 and the "x" is not used up, so ReadChar still gets it.
    std::stringbuf numbers(" 5 x");
    EXPECT_EQ(ascii->ReadInt32(value, &numbers), BTK_SER_OK);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(ascii->ReadInt32(value, &numbers), BTK_SER_FORMAT);
    EXPECT_EQ(value, 5);
    char c = 0;
    EXPECT_EQ(ascii->ReadChar(c, &numbers), BTK_SER_OK);
    EXPECT_EQ(c, 'x');
}

TEST(btkAsciiSerializer, ReadString)
{
    btkAsciiSerializer* ascii = btkAsciiSerializer::Instance();
    // Leading blanks are skipped and the delimiter after the word is consumed, which leaves "w"
    // next. The end of the data also ends a word with success; only a read that finds nothing is
    // short, and it leaves the string as it was.
    std::stringbuf words("  hello world");
    btkString s;
    EXPECT_EQ(ascii->ReadString(s, &words, BTK_DELIM_WHITESPACE), BTK_SER_OK);
    EXPECT_STREQ(s.Text(), "hello");
    EXPECT_EQ(words.sgetc(), 'w');
    EXPECT_EQ(ascii->ReadString(s, &words, BTK_DELIM_WHITESPACE), BTK_SER_OK);
    EXPECT_STREQ(s.Text(), "world");
    EXPECT_EQ(ascii->ReadString(s, &words, BTK_DELIM_WHITESPACE), BTK_SER_SHORT_READ);
    EXPECT_STREQ(s.Text(), "world");

    // With a newline as delimiter the space inside the line is kept. The second read never meets
    // its ";" and still succeeds with what was left.
    std::stringbuf lines("one line\nnext");
    EXPECT_EQ(ascii->ReadString(s, &lines, BTK_DELIM_NEWLINE), BTK_SER_OK);
    EXPECT_STREQ(s.Text(), "one line");
    EXPECT_EQ(ascii->ReadString(s, &lines, ';'), BTK_SER_OK);
    EXPECT_STREQ(s.Text(), "next");

    // The delimiter must be found and consumed behind a long text too, so the next character is
    // the "r" of "rest".
    std::string long_text(40000, 'q');
    std::stringbuf big(long_text + ";rest");
    EXPECT_EQ(ascii->ReadString(s, &big, ';'), BTK_SER_OK);
    EXPECT_EQ(s.Length(), 40000);
    EXPECT_EQ(big.sgetc(), 'r');
}

TEST(btkXDRSerializer, InstanceIsSharedAcrossThreads)
{
    // Each thread writes its own element, and both are joined before the array is read, so the
    // test itself has no data race.
    btkXDRSerializer* seen[2] = {};
    std::thread a([&] { seen[0] = btkXDRSerializer::Instance(); });
    std::thread b([&] { seen[1] = btkXDRSerializer::Instance(); });
    a.join();
    b.join();
    EXPECT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(btkXDRSerializer::Instance()->IsBinary(), 1);
    EXPECT_EQ(btkAsciiSerializer::Instance()->IsBinary(), 0);
    EXPECT_NE(static_cast<btkIOSerializer*>(btkBinarySerializer::Instance()),
              static_cast<btkIOSerializer*>(btkXDRSerializer::Instance()));
}

}  // namespace
