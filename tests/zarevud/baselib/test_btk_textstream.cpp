// Text conversion on streams: settling, converting reads through the pivot
// with positions, held output, converting writes and byte-order marks.
#include "zarevud/baselib/btk_textstream.h"

#include "tests/zarevud/baselib/i18n_child.h"
#include "zarevud/rtlcore/btk_rtl.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A file in memory.
class MemoryChannel : public btkByteChannel {
public:
    explicit MemoryChannel(std::string bytes = "") : m_bytes(std::move(bytes)) {}
    int32_t ReadBytes(char* buffer, int32_t count, int32_t* got) override
    {
        // Seek takes a position as it comes, so one past the end must count as nothing available;
        // a plain subtraction would wrap to a huge size.
        size_t available = m_position < m_bytes.size() ? m_bytes.size() - m_position : 0;
        size_t taken = std::min(available, static_cast<size_t>(count));
        m_bytes.copy(buffer, taken, m_position);
        m_position += taken;
        *got = static_cast<int32_t>(taken);
        // Status 5 is given only when no byte was copied. A short read still succeeds, and the end
        // shows on the read after it.
        return taken == 0 ? 5 : 0;
    }
    int32_t WriteBytes(const char* bytes, int32_t count) override
    {
        if (m_fail_writes)
            return 4;
        // Overwrites what is there and grows the file for the rest: with 10 bytes, position 8 and
        // count 4, two bytes are replaced and the size becomes 12. At the end nothing is replaced
        // and the bytes are appended.
        m_bytes.replace(m_position, std::min(m_bytes.size() - std::min(m_position, m_bytes.size()),
                                             static_cast<size_t>(count)),
                        bytes, static_cast<size_t>(count));
        m_position += static_cast<size_t>(count);
        return 0;
    }
    int32_t Tell(int32_t* position) override
    {
        *position = static_cast<int32_t>(m_position);
        return 0;
    }
    int32_t Seek(int32_t position) override
    {
        m_position = static_cast<size_t>(position);
        return 0;
    }
    void Report(int32_t note, const char* function, const char* text) override
    {
        // The tests search for this exact form, the note number, the function and the text, so a
        // change here must be made in their expected strings too.
        m_reports += std::to_string(note) + " " + function + ": " + text + "\n";
    }
    std::string m_bytes;
    size_t m_position = 0;
    bool m_fail_writes = false;
    std::string m_reports;
};

// Fails every read once its bytes are used up.
class FailingChannel : public MemoryChannel {
public:
    using MemoryChannel::MemoryChannel;
    int32_t ReadBytes(char* buffer, int32_t count, int32_t* got) override
    {
        // Only the end status is turned into a failure. Reads that still deliver bytes pass
        // unchanged, so the failure comes after the data.
        int32_t status = MemoryChannel::ReadBytes(buffer, count, got);
        return status == 5 ? 1 : status;
    }
};

// Writes each unit low byte first, so U+20AC becomes AC 20. The expected bytes are made by hand
// and do not depend on the converter under test.
std::string utf16le(const std::u16string& text)
{
    std::string bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

const std::string k_bom16 = "\xFF\xFE";
const std::string k_bom8 = "\xEF\xBB\xBF";

TEST(TextStream, Utf16LinesArriveInUtf8WithFilePositions)
{
    if (!btk_unicode_enabled())
        GTEST_SKIP() << "needs the Unicode running mode";
    MemoryChannel file(k_bom16 + utf16le(u"ab\u00e9\n\u20accd\nlast"));
    // The encoding is left open, so the stream has to settle it from the mark during the first
    // read.
    btkTextStream stream(&file, BTK_ENC_UNKNOWN, 0, false);
    char line[64];
    int32_t got = 0;
    ASSERT_EQ(stream.Read(line, sizeof line, &got, '\n'), 0);
    EXPECT_EQ(stream.Encoding(), 2);
    EXPECT_EQ(stream.BomLength(), 2);
    EXPECT_TRUE(stream.Converts());
    EXPECT_EQ(std::string(line), "ab\xC3\xA9\n");
    // The count is in delivered UTF-8 bytes and includes the newline: a, b, two bytes for U+00E9
    // and the newline.
    EXPECT_EQ(got, 5);
    int32_t position = 0;
    ASSERT_EQ(stream.GetPosition(&position), 0);
    // The position counts bytes in the file and not delivered ones: 10 here, against the 5 bytes
    // handed out.
    EXPECT_EQ(position, 2 + 2 * 4); // after the mark and four units
    ASSERT_EQ(stream.Read(line, sizeof line, &got, '\n'), 0);
    EXPECT_EQ(std::string(line), "\xE2\x82\xAC" "cd\n");
    // The last line has no newline and still succeeds; only the read after it gives status 5.
    ASSERT_EQ(stream.Read(line, sizeof line, &got, '\n'), 0);
    EXPECT_EQ(std::string(line), "last");
    EXPECT_EQ(stream.Read(line, sizeof line, &got, '\n'), 5);
    EXPECT_EQ(got, 0);

    // Position 0 means after the mark; reading starts again there.
    ASSERT_EQ(stream.SetPosition(0), 0);
    ASSERT_EQ(stream.GetPosition(&position), 0);
    EXPECT_EQ(position, 2);
    // Without a delimiter the read fills the block to the byte and adds no terminator, so it may
    // cut U+00E9 after C3. The A9 is held for the next read.
    ASSERT_EQ(stream.Read(line, 3, &got, 0), 0);
    EXPECT_EQ(std::string(line, 3), "ab\xC3");
    ASSERT_EQ(stream.Read(line, 3, &got, 0), 0); // the held byte first
    EXPECT_EQ(std::string(line, 3), "\xA9\n\xE2");
}

TEST(TextStream, LineTooShortForLastCharacterDeliversItNextTime)
{
    if (!btk_unicode_enabled())
        GTEST_SKIP() << "needs the Unicode running mode";
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"converting", k_bom16 + utf16le(u"xy\u20ac\n")},
        {"plain", std::string("xy\xE2\x82\xAC\n")},
    };
    for (const Case& c : cases) {
        MemoryChannel file(c.bytes);
        btkTextStream stream(&file, BTK_ENC_UNKNOWN, 0, false);
        char line[8];
        int32_t got = 0;
        // One of the 5 bytes is for the terminator. \"xy\" and the three-byte euro sign need 5
        // bytes where 4 are free, so a line read stops before the character and does not cut it as
        // a block read would.
        ASSERT_EQ(stream.Read(line, 5, &got, '\n'), 0) << c.name; // room for 4 bytes
        EXPECT_EQ(std::string(line), "xy") << c.name;
        ASSERT_EQ(stream.Read(line, sizeof line, &got, '\n'), 0) << c.name;
        EXPECT_EQ(std::string(line), "\xE2\x82\xAC\n") << c.name;
    }
}

TEST(TextStream, WritesPutTheMarkFirstAndConvert)
{
    if (!btk_unicode_enabled())
        GTEST_SKIP() << "needs the Unicode running mode";
    MemoryChannel fresh;
    btkTextStream utf8(&fresh, BTK_ENC_UNKNOWN, 0, false);
    // A new file with no encoding given is written as UTF-8 with a mark, and the second write must
    // not add another one.
    ASSERT_EQ(utf8.Write("h\xC3\xA9", 3), 0);
    ASSERT_EQ(utf8.Write("!", 1), 0);
    EXPECT_EQ(fresh.m_bytes, k_bom8 + "h\xC3\xA9!");

    MemoryChannel wide;
    btkTextStream utf16(&wide, 2, 0, false);
    ASSERT_EQ(utf16.Write("a\xE2\x82\xAC", 4), 0);
    EXPECT_EQ(wide.m_bytes, k_bom16 + utf16le(u"a\u20ac"));

    // A long write runs in several passes.
    std::string long_text(5000, 'q');
    MemoryChannel big;
    btkTextStream big_stream(&big, 2, 0, false);
    ASSERT_EQ(big_stream.Write(long_text.data(), static_cast<int32_t>(long_text.size())), 0);
    // The mark stands once at the front although the text is converted in several passes, so the
    // file has 2 + 10000 bytes.
    EXPECT_EQ(big.m_bytes, k_bom16 + utf16le(std::u16string(5000, u'q')));

    MemoryChannel failing;
    failing.m_fail_writes = true;
    btkTextStream failing_stream(&failing, 2, 0, false);
    // The channel's own status 4 must come out of Write unchanged.
    EXPECT_EQ(failing_stream.Write("x", 1), 4);
}

TEST(TextStream, AppendKeepsTheFilesEncodingWithoutASecondMark)
{
    if (!btk_unicode_enabled())
        GTEST_SKIP() << "needs the Unicode running mode";
    MemoryChannel file(k_bom16 + utf16le(u"one\n"));
    // The position starts at the end, as in a file opened for appending.
    file.m_position = file.m_bytes.size();
    btkTextStream stream(&file, BTK_ENC_UNKNOWN, 0, false);
    // The mark lies at the start of the file while writing goes on at the end, so settling has to
    // look at the start and leave the position at the end again. The expected bytes below show
    // both.
    ASSERT_EQ(stream.SettleForAppend(), 0);
    ASSERT_EQ(stream.Write("two\n", 4), 0);
    EXPECT_EQ(file.m_bytes, k_bom16 + utf16le(u"one\ntwo\n"));

    // An empty file gets its mark with the first write.
    MemoryChannel empty;
    btkTextStream fresh(&empty, 2, 0, false);
    ASSERT_EQ(fresh.SettleForAppend(), 0);
    // An empty file has no mark to go by, so the stream stays unsettled and the first write still
    // puts the mark in.
    EXPECT_FALSE(fresh.Settled());
    ASSERT_EQ(fresh.Write("z", 1), 0);
    EXPECT_EQ(empty.m_bytes, k_bom16 + utf16le(u"z"));
}

TEST(TextStream, RawAndEncipheredFilesAreNotConverted)
{
    const std::string cipher = std::string("\x1D\x9F\xA5\xA6", 4) + k_bom16 + "\x01\x02";
    MemoryChannel file(cipher);
    btkTextStream stream(&file, BTK_ENC_UNKNOWN, 0, false);
    char block[16];
    int32_t got = 0;
    // The read that finds the signature ends; the content after it follows raw.
    ASSERT_EQ(stream.Read(block, sizeof block, &got, 0), 5);
    EXPECT_EQ(got, 0);
    // Status 5 with no bytes does not mean the end of the file here. A caller has to ask
    // Enciphered() and then read on.
    EXPECT_TRUE(stream.Enciphered());
    EXPECT_FALSE(stream.Converts());
    int32_t position = -1;
    ASSERT_EQ(stream.GetPosition(&position), 0);
    EXPECT_EQ(position, 4);
    ASSERT_EQ(stream.Read(block, sizeof block, &got, 0), 0);
    // The mark after the signature is plain content now: it is delivered and does not start a
    // conversion.
    EXPECT_EQ(std::string(block, static_cast<size_t>(got)), cipher.substr(4));

    MemoryChannel binary(k_bom16 + "ab");
    btkTextStream raw(&binary, BTK_ENC_UNKNOWN, 0, true); // opened with 'b'
    ASSERT_EQ(raw.Read(block, sizeof block, &got, 0), 0);
    EXPECT_EQ(raw.Encoding(), BTK_ENC_RAW);
    // In a raw stream the mark is handed out like any other bytes, and MakeRaw has nothing left to
    // change, so it succeeds.
    EXPECT_EQ(std::string(block, static_cast<size_t>(got)), k_bom16 + "ab");
    EXPECT_EQ(raw.MakeRaw(), 0);

    MemoryChannel text(k_bom16 + utf16le(u"t"));
    btkTextStream settled(&text, BTK_ENC_UNKNOWN, 0, false);
    ASSERT_EQ(settled.Read(block, sizeof block, &got, 0), 0);
    EXPECT_EQ(settled.MakeRaw(), 8); // not in mid-stream
}

// In a legacy process a UTF-8 file with a mark arrives in the legacy charset.
TEST(TextStream, Utf8FileInLegacyProcess)
{
    if (!i18n_test::in_child()) {
        i18n_test::expect_child_passes("BTK_UNICODE_DISABLED=1 QOR_LANG=german");
        return;
    }
    ASSERT_FALSE(btk_unicode_enabled());
    // The mark takes 3 bytes and the text 6, of which 5 are delivered because C3 A9 becomes the
    // single byte E9.
    MemoryChannel file(k_bom8 + "caf\xC3\xA9\n");
    btkTextStream stream(&file, BTK_ENC_UNKNOWN, 0, false);
    char line[32];
    int32_t got = 0;
    ASSERT_EQ(stream.Read(line, sizeof line, &got, '\n'), 0);
    EXPECT_TRUE(stream.Converts());
    EXPECT_EQ(std::string(line), "caf\xE9\n");
    ASSERT_EQ(stream.SetPosition(0), 0);
    int32_t position = -1;
    ASSERT_EQ(stream.GetPosition(&position), 0);
    // Position 0 is moved behind the three-byte mark, as it is behind the two-byte one of a UTF-16
    // file.
    EXPECT_EQ(position, 3);
}

TEST(TextStream, AlwaysTranscodeRunsBothConverters)
{
    if (!i18n_test::in_child()) {
        i18n_test::expect_child_passes("DKA_ALWAYS_TRANSCODE=1");
        return;
    }
    ASSERT_TRUE(btk_unicode_enabled());
    MemoryChannel file(k_bom8 + "\xC3\xA9t\xC3\xA9");
    btkTextStream stream(&file, BTK_ENC_UNKNOWN, 0, false);
    char block[16];
    int32_t got = 0;
    ASSERT_EQ(stream.Read(block, sizeof block, &got, 0), 0);
    // The text is UTF-8 on both sides, so no conversion would be needed. The variable forces one,
    // and the bytes must come through it unchanged.
    EXPECT_TRUE(stream.Converts());
    EXPECT_EQ(std::string(block, static_cast<size_t>(got)), "\xC3\xA9t\xC3\xA9");
}

// A read failure: what the converter holds is given as the end of the
// input, reported; a failure with nothing held ends the read and is reported.
TEST(TextStream, ReadFailuresAreReported)
{
    // The length is explicit because the literal holds a zero byte. After the mark come one whole
    // unit, 'a', and the single byte 'b', which is only half a unit.
    FailingChannel odd(std::string("\xFF\xFE" "a\0" "b", 5));
    btkTextStream stream(&odd, BTK_ENC_UNKNOWN, 0, false);
    char block[16];
    int32_t got = 0;
    // The read succeeds because 'a' was delivered; the half unit that remains shows only in the
    // report.
    EXPECT_EQ(stream.Read(block, sizeof block, &got, 0), 0);
    EXPECT_EQ(std::string(block, 1), "a");
    EXPECT_NE(odd.m_reports.find("0 dka_read_and_convert: partial chars at end of input?"), std::string::npos)
        << odd.m_reports;

    FailingChannel whole(std::string("\xFF\xFE" "a\0", 4));
    btkTextStream plain(&whole, BTK_ENC_UNKNOWN, 0, false);
    EXPECT_EQ(plain.Read(block, sizeof block, &got, 0), 0);
    EXPECT_EQ(got, 1);
    // Nothing is held this time, so the channel's status 1 is returned, after the first read has
    // delivered its one byte.
    EXPECT_EQ(plain.Read(block, sizeof block, &got, 0), 1);
    EXPECT_NE(whole.m_reports.find("0 dka_read_and_convert: unexpected result 1"), std::string::npos)
        << whole.m_reports;
}

} // namespace
