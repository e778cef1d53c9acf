// The attribute value text codec: exact texts of written values, round
// trips of awkward strings, the integer reader's edges, narrow bytes that
// do not convert, and arrays that end early or announce a negative count.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include "coretools/services/ct_strdup.h"
#include "tests/ui/kernel/kernel_fixture.h"
#include "ui/trails/trl_codec.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

using CodecTest = KernelTest;

// Copies the codec's text into a string object and gives the block back with freemem, so the tests
// can compare by value without tracking ownership. The pointer must not be null, because a
// std::u16string cannot be built from one.
std::u16string take(char16_t* text)
{
    std::u16string kept = text;
    freemem(text);
    return kept;
}

// The logical line the trail reader hands on: continuations joined.
std::u16string joined(std::u16string text)
{
    // After an erase the search goes on from the same index, since the text behind the mark has
    // just moved there; stepping ahead could miss a second mark that follows directly.
    for (size_t at = text.find(u"\\\n"); at != std::u16string::npos; at = text.find(u"\\\n", at))
        text.erase(at, 2);
    return text;
}

std::u16string written_wide(const std::u16string& text)
{
    return take(_ui_parser_write_wstr(text.c_str(), 0));
}

} // namespace

TEST_F(CodecTest, ScalarsAreWrittenInTheirTextForms)
{
    const double one_and_half = 1.5;
    EXPECT_EQ(written_wide(u""), u" ``");
    EXPECT_EQ(take(_ui_parser_write_double(&one_and_half, 0)), u" 1.500000");
    // The integer writer takes the number itself, carried in the pointer argument, whereas the
    // double writer above takes the address of its value. Mixing the two up still compiles,
    // because both parameters are const void*.
    EXPECT_EQ(take(_ui_parser_write_int(reinterpret_cast<const void*>(intptr_t{-7}), 0)), u" -7");
    const int32_t numbers[] = {3, 4};
    // An array is written with its count in front, so {3, 4} becomes " 2 3 4".
    EXPECT_EQ(take(_ui_parser_write_int_array(numbers, 2)), u" 2 3 4");
}

TEST_F(CodecTest, ALineIsContinuedAfterItsSeventyEighthColumn)
{
    // The blank and the opening backquote take two columns, so 76 characters fill the line to
    // column 78. The closing backquote may still follow on that line, but one more character of
    // the value goes behind a backslash and a line feed.
    const std::u16string plain(76, u'a');
    EXPECT_EQ(written_wide(plain), u" `" + plain + u"`");
    EXPECT_EQ(written_wide(plain + u"b"), u" `" + plain + u"\\\nb`");
    // An "!" opening the continued line is escaped.
    EXPECT_EQ(written_wide(plain + u"!"), u" `" + plain + u"\\\n\\!`");
}

TEST_F(CodecTest, AwkwardStringsReadBackUnchanged)
{
    // The 76 x's bring the "!" to the front of a continued line, where the writer adds an escape
    // that the reader has to take away again.
    const std::u16string texts[] = {u"", u"line\nfeed", std::u16string(u"sub") + char16_t(26) + u"z",
                                    u"\"quoted\" `back` \\slash\\", std::u16string(76, u'x') + u"!tail",
                                    std::u16string(200, u'\n')};
    for (const std::u16string& text : texts) {
        const std::u16string written = joined(written_wide(text));
        const char16_t* cursor = written.c_str();
        char16_t* read = nullptr;
        ASSERT_EQ(_ui_parser_read_wstr(&cursor, &read), 1);
        EXPECT_EQ(take(read), text);
        // The cursor must stand on the terminator: the reader has consumed the closing backquote
        // too, so a following value on the same line would start in the right place.
        EXPECT_EQ(*cursor, 0);
    }
}

TEST_F(CodecTest, TheIntegerReaderTakesAnyTokenButNeedsOne)
{
    struct Case {
        const char16_t* text;
        int want_result;
        int32_t want_value;
    };
    // A token without digits counts as read and gives 0, while a text of blanks or nothing gives
    // -1. The 99 set before each call shows that a failed read leaves the caller's value alone.
    const Case cases[] = {{u" 12 rest", 1, 12}, {u"abc", 1, 0}, {u"   ", -1, 99}, {u"", -1, 99}};
    for (const Case& c : cases) {
        const char16_t* cursor = c.text;
        int32_t value = 99;
        EXPECT_EQ(_ui_parser_read_int(&cursor, &value), c.want_result);
        EXPECT_EQ(value, c.want_value);
    }
    // An infinite double reads back as it is written.
    const double infinite = std::numeric_limits<double>::infinity();
    for (const double value : {infinite, -infinite}) {
        const std::u16string text = take(_ui_parser_write_double(&value, 0));
        const char16_t* at = text.c_str();
        double read = 0.0;
        EXPECT_EQ(_ui_parser_read_double(&at, &read), 1);
        EXPECT_EQ(read, value);
    }
    // An unquoted token that ends the text has no end.
    const char16_t* cursor = u" token";
    char16_t* read = nullptr;
    // The string reader needs something after an unquoted token to end it, and " token" runs
    // straight into the terminator. The integer reader is more lenient: it accepts "abc" at the
    // end of its text.
    EXPECT_EQ(_ui_parser_read_wstr(&cursor, &read), -1);
}

TEST_F(CodecTest, NarrowBytesThatDoNotConvertTravelBehindAMark)
{
    // The literal is split because a hex escape takes as many hex digits as follow it; written in
    // one piece, the "b" would become part of the escape.
    const char bytes[] = "a\xFF" "b";
    char16_t* converted = strtows_dup(bytes);
    // Whether the byte 0xFF converts depends on the environment, so the exact written form is
    // checked only when it does not. The round trip below has to hold in both cases.
    const bool converts = converted != nullptr;
    freemem(converted);
    const std::u16string written = take(_ui_parser_write_str(bytes, 0));
    if (!converts) {
        // U+E000 is the mark, and the byte follows as the character with the same number, so 0xFF
        // travels as U+00FF between the "a" and the "b".
        EXPECT_EQ(written, std::u16string(u" `a") + char16_t(0xE000) + u"\u00FFb`");
    }
    const char16_t* cursor = written.c_str();
    char* read = nullptr;
    ASSERT_EQ(_ui_parser_read_str(&cursor, &read), 1);
    EXPECT_STREQ(read, bytes);
    freemem(read);
}

TEST_F(CodecTest, ArraysThatEndEarlyFailAndNegativeCountsAreEmpty)
{
    testing::internal::CaptureStderr();
    const char16_t* cursor = u" 3 1 2";
    int32_t* numbers = nullptr;
    EXPECT_EQ(_ui_parser_read_int_array(&cursor, &numbers), -1);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("_ui_parser_build_read_array: premature end of array, read 2, expected 3"),
              std::string::npos)
        << printed;
    cursor = u" -4 ";
    EXPECT_EQ(_ui_parser_read_int_array(&cursor, &numbers), 0);
    freemem(numbers);
    // A count beyond what the line holds is refused before any block is
    // made or any element read.
    cursor = u" 2000000000 `1`";
    char** texts = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_parser_read_str_array(&cursor, &texts), -1);
    const std::string refused = testing::internal::GetCapturedStderr();
    EXPECT_EQ(texts, nullptr);
    EXPECT_NE(refused.find("premature end of array, read 0, expected 2000000000"), std::string::npos) << refused;
}

TEST_F(CodecTest, TheTrailWriterContinuesOrEndsTheLineAndTheReaderTakesTheNextLine)
{
    // The sink is a plain function pointer, so the lambda may not capture anything; a static local
    // is reachable without a capture. It outlives the test, hence the clear.
    static std::u16string s_written;
    s_written.clear();
    _ui_trail_set_line_sink([](const char16_t* text) {
        s_written += text;
        return 0;
    });
    // The last argument decides how the line goes on: 0 puts a blank, a backslash and a line feed
    // after the value, 1 ends the line. The 5 and the "w" therefore form one logical line.
    EXPECT_EQ(_ui_trail_write_value_by_type(0, reinterpret_cast<const void*>(intptr_t{5}), UI_TRL_INT, 0, 0), 0);
    EXPECT_EQ(_ui_trail_write_value_by_type(0, u"w", UI_TRL_WSTRING, 0, 1), 0);
    _ui_trail_set_line_sink(nullptr);
    EXPECT_EQ(s_written, u" 5 \\\n `w`\n");
    _ui_trail_set_line_source([]() -> const char16_t* { return u" 7 rest"; });
    const char16_t* cursor = nullptr;
    int32_t value = 0;
    // A null cursor makes the reader fetch a line from the source. Further down, the cursor
    // already points at " 9", so that text is read instead, and using it up sets the cursor back
    // to null, ready for the next fetch.
    EXPECT_EQ(_ui_trail_read_value_by_type(&value, &cursor, UI_TRL_INT), 1);
    EXPECT_EQ(value, 7);
    const char16_t* line = u" 9";
    cursor = line;
    EXPECT_EQ(_ui_trail_read_value_by_type(&value, &cursor, UI_TRL_BOOLEAN), 1);
    EXPECT_EQ(value, 9);
    EXPECT_EQ(cursor, nullptr);
    _ui_trail_set_line_source(nullptr);
    EXPECT_EQ(_ui_trail_read_value_by_type(&value, &cursor, 5), -1);
}

TEST_F(CodecTest, IntegersOutOfRangeFailAndNumbersCostOnlyTheirToken)
{
    struct Case {
        const char16_t* text;
        int want_result;
        int32_t want_value;
    };
    // Both ends of the 32-bit range are accepted and one step beyond either fails, leaving the 99.
    // The lowest value is spelled as a subtraction because 2147483648 does not fit an int before
    // the minus is applied.
    const Case cases[] = {{u" 2147483647", 1, 2147483647},   {u"-2147483648 x", 1, -2147483647 - 1},
                          {u" 2147483648", -1, 99},          {u"-2147483649", -1, 99},
                          {u"99999999999999999999", -1, 99}, {u"+12abc", 1, 12},
                          {u"-", 1, 0}};
    for (const Case& c : cases) {
        const char16_t* cursor = c.text;
        int32_t value = 99;
        EXPECT_EQ(_ui_parser_read_int(&cursor, &value), c.want_result) << std::string(c.text, c.text + 3);
        EXPECT_EQ(value, c.want_value);
    }
    // A number longer than any the writer prints is refused rather than
    // read short.
    const std::u16string digits = u" " + std::u16string(600, u'7');
    const char16_t* cursor = digits.c_str();
    double real = 0.0;
    EXPECT_EQ(_ui_parser_read_double(&cursor, &real), -1);
    // Reading many numbers off one line is linear in the line: 200,000
    // took half a minute when each conversion measured the rest of it.
    std::u16string many;
    for (int i = 0; i < 200000; ++i)
        many += u" 12345";
    const auto start = std::chrono::steady_clock::now();
    cursor = many.c_str();
    int32_t value = 0;
    int read = 0;
    // Each successful call moves the cursor past one number; at the end of the text the reader
    // returns -1, which ends the loop.
    while (_ui_parser_read_int(&cursor, &value) == 1)
        ++read;
    EXPECT_EQ(read, 200000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(CodecTest, LongDoublesReadBackExactly)
{
    // The fixed form with six decimals loses nothing here: the large values are whole numbers, up
    // to 309 digits for the maximum, and 0.25 fits the decimals.
    const double values[] = {0x1p850, -0x1p850, std::numeric_limits<double>::max(), 0.25, -0.0};
    for (const double value : values) {
        const std::u16string text = take(_ui_parser_write_double(&value, 0));
        const char16_t* cursor = text.c_str();
        // Starts at 1.0, which is none of the values, so a reader that reports success without
        // storing anything is noticed.
        double read = 1.0;
        ASSERT_EQ(_ui_parser_read_double(&cursor, &read), 1);
        EXPECT_EQ(read, value);
    }
}

TEST_F(CodecTest, ALineBreakNeverPartsASurrogatePair)
{
    const std::u16string pair = u"\U0001F600";
    // The pair takes two units, and this range slides it across the break. With 75 characters in
    // front, only column 78 is left, so the first half would fit and the second would not. The
    // search runs on the text before joining, where a break between the halves would show.
    for (size_t front = 70; front < 80; ++front) {
        const std::u16string text = std::u16string(front, u'a') + pair + u"z";
        const std::u16string written = written_wide(text);
        const size_t halves = written.find(pair);
        EXPECT_NE(halves, std::u16string::npos) << front;
        const std::u16string logical = joined(written);
        const char16_t* cursor = logical.c_str();
        char16_t* read = nullptr;
        ASSERT_EQ(_ui_parser_read_wstr(&cursor, &read), 1);
        EXPECT_EQ(take(read), text);
    }
    // The sink's pieces keep a pair whole too.
    static std::vector<std::u16string> s_pieces;
    s_pieces.clear();
    _ui_trail_set_line_sink([](const char16_t* text) {
        s_pieces.emplace_back(text);
        return 0;
    });
    // The first pair meets the break after 76 characters, and the second follows another 100, so
    // pairs are tried on more than one line.
    const std::u16string value = std::u16string(76, u'b') + pair + std::u16string(100, u'c') + pair;
    EXPECT_EQ(_ui_trail_write_value_by_type(0, value.c_str(), UI_TRL_WSTRING, 0, 1), 0);
    _ui_trail_set_line_sink(nullptr);
    std::u16string whole;
    for (const std::u16string& piece : s_pieces) {
        EXPECT_LE(piece.size(), 80u);
        // D800 to DBFF are the first halves of pairs, so a piece ending in one would have left its
        // second half to the next piece.
        EXPECT_FALSE(piece.back() >= 0xD800 && piece.back() <= 0xDBFF) << "a piece ends inside a pair";
        whole += piece;
    }
    EXPECT_EQ(whole, written_wide(value) + u"\n");
}

TEST_F(CodecTest, NarrowTextsHoldingThePrivateMarkReadBack)
{
    // The bytes EE 80 80 are the UTF-8 form of U+E000, the character the writer also uses as its
    // mark. These texts hold it as real content, alone, doubled and before other characters, and
    // the reader must not take it for a mark.
    const char* const texts[] = {"icon \xEE\x80\x80 b\xC3\xA9", "\xEE\x80\x80", "a\xEE\x80\x80\xEE\x80\x80z",
                                 "\xEE\x80\x80\xE6\x97\xA5", "plain \xC3\xA9",
                                 // the mark in the front of a text whose end does not convert
                                 "icon \xEE\x80\x80\xE7\x9D\xC3\xA9"};
    for (const char* text : texts) {
        const std::u16string written = joined(take(_ui_parser_write_str(text, 0)));
        const char16_t* cursor = written.c_str();
        char* read = nullptr;
        ASSERT_EQ(_ui_parser_read_str(&cursor, &read), 1);
        EXPECT_STREQ(read, text);
        freemem(read);
    }
    // A U+E000 followed by a character no byte can stand for is text, as
    // older writers left it.
    const std::u16string older = u" `\uE000\u65E5`";
    const char16_t* cursor = older.c_str();
    char* read = nullptr;
    ASSERT_EQ(_ui_parser_read_str(&cursor, &read), 1);
    EXPECT_STREQ(read, "\xEE\x80\x80\xE6\x97\xA5");
    freemem(read);
}
