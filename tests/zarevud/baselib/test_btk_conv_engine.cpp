/*
 * Drives the conversion engine between native bytes, UTF-8 and UTF-16 and checks code, count and
 * output. to_wide, to_utf8 and to_native build a fresh state for a charset row, run one conversion
 * and return the result by value. The tests use them for tagged segments (0x01, content, 0x02),
 * Euro bytes, safe-mode sequences, substitution and a stateful row. Two larger tests repeat
 * conversions with source lengths past the terminator and with failing allocations. Buffer forms
 * given a null buffer of size 0, and allocating forms given a null result, only measure.
 */
#include "zarevud/baselib/btk_conv_engine.h"

#include "tests/zarevud/baselib/failing_memory.h"

#include "zarevud/baselib/btk_i18n.h"
#include "zarevud/baselib/btk_safemode.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>

namespace {

constexpr int32_t kEngineLatin1 = 11;    // ISO-8859-1, single-byte
constexpr int32_t kGb2312 = 45;    // multibyte, Euro byte 0x80
constexpr int32_t kSjis = 47;      // multibyte, no Euro byte
constexpr int32_t kIso2022 = 60;   // stateful

struct ToWide {
    int32_t rc;
    size_t count;
    std::u16string text;
};

// Runs the buffer form on a state that names the row but supplies no converter, and passes the
// Euro bytes looked up for that row. The text is cut to the reported count, so the '#' filler
// shows up in a comparison when the engine counts more than it wrote.
ToWide to_wide(int32_t row, const std::string& input, size_t size = 64)
{
    btk_i18n_mb_state state{U_ZERO_ERROR, row, nullptr};
    uint8_t euro1 = 0;
    uint8_t euro2 = 0;
    btk_i18n_row_euro_bytes(row, &euro1, &euro2);
    // One element more than the size the engine is told, so a store one past its limit still lands
    // inside the string.
    std::u16string out(size + 1, u'#');
    size_t count = 0;
    int32_t rc = btk_i18n_mbs_to_wide_buf(out.data(), size, &count, input.data(), input.size(), &state, euro1, euro2);
    return {rc, count, out.substr(0, count)};
}

// Uses the allocating form, which is given no Euro bytes and has only the row to go by. The text
// is copied before it is released. rc_out may be null when the caller cares only about the text.
std::string to_utf8(int32_t row, const std::string& input, int32_t* rc_out = nullptr)
{
    btk_i18n_mb_state state{U_ZERO_ERROR, row, nullptr};
    char* text = nullptr;
    size_t count = 0;
    int32_t rc = btk_i18n_mbs_to_utf8_alloc(&text, &count, input.data(), input.size(), &state);
    if (rc_out) *rc_out = rc;
    std::string result(text ? text : "", count);
    btk_free(text);
    return result;
}

// Asks for the length first and writes into a string of exactly that size. A UTF-16 unit becomes
// three letters between a four-character opening and a two-character closing, so U+4E2D gives 4 +
// 3 + 2 = 9 bytes and a surrogate pair 12.
std::string safe_sequence(const std::u16string& units)
{
    std::string text(static_cast<size_t>(btk_safemode_length(static_cast<int>(units.size()))), '\0');
    btk_safemode_write(text.data(), units.data(), static_cast<int>(units.size()));
    return text;
}

TEST(EngineSegments, PassUnchangedAndAreCutToFit)
{
    // The literals are split after \x01 because a is a hex digit and would be read as part of the
    // escape.
    EXPECT_EQ(to_wide(kEngineLatin1, "\x01" "abc\x02").text, u"\x01" "abc\x02");
    EXPECT_EQ(to_utf8(kEngineLatin1, "\x01" "abc\x02"), "\x01" "abc\x02");
    // A segment byte above 0x7F becomes the character of the same value: 0x85 is the two bytes C2
    // 85 in UTF-8 and the single unit 0x85 in UTF-16.
    EXPECT_EQ(to_utf8(kEngineLatin1, "\x01\x85\x02"), "\x01\xC2\x85\x02");
    EXPECT_EQ(to_wide(kEngineLatin1, "\x01\x85\x02").text, (std::u16string{1, 0x85, 2}));
    // 18 content bytes are no segment: the bytes are ordinary text, 0x85 is Latin-1's U+0085.
    const std::string long_tag = "\x01" "abcdefghijklmnopqr\x02";
    EXPECT_EQ(to_wide(kEngineLatin1, long_tag).text, u"\x01" "abcdefghijklmnopqr\x02");

    // Size 4 leaves three elements once the terminator has its place: the opening 0x01, one letter
    // and the closing 0x02. The content is cut, but the segment stays closed.
    const ToWide four = to_wide(kEngineLatin1, "\x01" "abcdef\x02", 4);
    EXPECT_EQ(four.rc, E_BUFFER_OVERFLOW);
    EXPECT_EQ(four.text, u"\x01" "a\x02");
    // Size 3 would leave room for the two marks and no content, so the segment is dropped whole
    // and the count is 0.
    const ToWide three = to_wide(kEngineLatin1, "\x01" "abcdef\x02", 3);
    EXPECT_EQ(three.rc, E_BUFFER_OVERFLOW);
    EXPECT_EQ(three.count, 0u);

    // A buffer that exists but has size 0 is an error, unlike a null buffer of size 0, which
    // measures. The count is still reset from 9 to 0, and the '#' shows that the first element was
    // not touched.
    btk_i18n_mb_state state{U_ZERO_ERROR, kEngineLatin1, nullptr};
    char16_t out[4] = {'#', '#', '#', '#'};
    size_t count = 9;
    EXPECT_EQ(btk_i18n_mbs_to_wide_buf(out, 0, &count, "abc", 3, &state, 0x80, 0xA4), E_INVALID_ARG);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(out[0], '#');
}

TEST(EngineEuro, EuroBytesByRow)
{
    struct Case {
        int32_t row;
        std::string input;
        std::u16string want;
    };
    // The Latin-1 row reads both 0x80 and 0xA4 as the Euro sign, the multibyte GB2312 row reads
    // 0x80 so. The pairs B0 A1 and 82 A0 show that a lead byte and its trail byte still decode as
    // one character.
    const Case cases[] = {
        {kEngineLatin1, "A\x80" "B", u"A\u20AC" "B"},
        {kEngineLatin1, "A\xA4" "B", u"A\u20AC" "B"},
        {kGb2312, "A\x80" "B", u"A\u20AC" "B"},
        {kGb2312, "A\xB0\xA1", u"A\u554A"},
        {kSjis, "A\x82\xA0", u"A\u3042"},
    };
    for (const Case& c : cases) {
        const ToWide got = to_wide(c.row, c.input);
        EXPECT_EQ(got.rc, E_OK) << c.row;
        EXPECT_EQ(got.text, c.want) << c.row;
    }
    // In a SJIS row 0x80 is no Euro sign.
    EXPECT_NE(to_wide(kSjis, "A\x80" "B").text, u"A\u20AC" "B");
    btk_i18n_mb_state state{U_ZERO_ERROR, kEngineLatin1, nullptr};
    size_t count = 0;
    // Measures only: one native byte gives a count of 3, the length of U+20AC in UTF-8.
    EXPECT_EQ(btk_i18n_mbs_to_utf8_buf(nullptr, 0, &count, "\x80", 1, &state, 0x80, 0xA4), E_OK);
    EXPECT_EQ(count, 3u);
}

TEST(EngineSafeMode, SequencesDecodeOnlyWhenClosed)
{
    const std::string zhong = safe_sequence(u"\u4E2D");
    struct Case {
        const char* what;
        std::string input;
        std::u16string want;
    };
    // Takes off the two closing characters and keeps the opening and the triplet, so nothing ends
    // the sequence.
    const std::string open_only = zhong.substr(0, zhong.size() - 2);
    // In the second case no 0x02 follows the 0x01, so it and the x are ordinary text, and the
    // sequence behind them is still found. The unclosed case comes out letter by letter, one unit
    // per byte. In the fourth, position 7 is just past the only triplet (4 + 3), so Q is a
    // leftover letter that cannot fill another triplet and disappears.
    const Case cases[] = {
        {"decoded", "a" + zhong + "b", u"a\u4E2D" "b"},
        {"after a failed segment", "\x01" "x" + zhong, u"\x01" "x\u4E2D"},
        {"not closed", "a" + open_only + "b", std::u16string(u"a") +
                                                  std::u16string(open_only.begin(), open_only.end()) + u"b"},
        {"letters after the last triplet dropped", zhong.substr(0, 7) + "Q" + zhong.substr(7), u"\u4E2D"},
        {"pair", safe_sequence(std::u16string{0xD83D, 0xDE00}), std::u16string{0xD83D, 0xDE00}},
    };
    for (const Case& c : cases) {
        const ToWide got = to_wide(kEngineLatin1, c.input);
        EXPECT_EQ(got.rc, E_OK) << c.what;
        EXPECT_EQ(got.text, c.want) << c.what;
    }
    EXPECT_EQ(to_utf8(kEngineLatin1, "a" + zhong), "a\xE4\xB8\xAD");
}

// The units 0, 1 and 2 must not come out of a sequence, where they would end the text or act as
// segment marks. The whole sequence then passes as the letters it is written in, and the call
// still succeeds.
TEST(EngineSafeMode, ForbiddenUnitsStayOrdinaryText)
{
    for (char16_t unit : {u'\0', u'\x01', u'\x02'}) {
        // The count constructor gives a string of one unit even for NUL.
        const std::string sequence = safe_sequence(std::u16string(1, unit));
        const ToWide got = to_wide(kEngineLatin1, "a" + sequence);
        EXPECT_EQ(got.rc, E_OK) << int(unit);
        EXPECT_EQ(got.text, u"a" + std::u16string(sequence.begin(), sequence.end())) << int(unit);
    }
    // A lone low surrogate is treated differently from the forbidden units: the conversion fails
    // instead of keeping the letters.
    const ToWide broken = to_wide(kEngineLatin1, safe_sequence(std::u16string{0xDC00}));
    EXPECT_EQ(broken.rc, E_INVALID_CHAR_SEQUENCE);
}

TEST(EngineStateful, NoConstructInAStatefulRow)
{
    // The segment's bytes go to the converter with the rest of the text.
    const ToWide got = to_wide(kIso2022, "\x01" "a\x02" "\x1B$B$\"\x1B(B");
    // ESC $ B switches to two-byte JIS X 0208, where 24 22 is U+3042, and ESC ( B switches back to
    // ASCII. The marks and the a come through the converter unchanged.
    EXPECT_EQ(got.rc, E_OK);
    EXPECT_EQ(got.text, u"\x01" "a\x02\u3042");
}

TEST(EngineAllocating, LongTextsAndEdges)
{
    std::string input;
    std::u16string want;
    // A round adds seven bytes that become seven units, 4900 in all. It mixes converted text, a
    // Euro byte and a segment, so the long result changes between these paths 700 times.
    for (int i = 0; i < 700; ++i) {
        input += "x\xE9\x80\x01" "t\x85\x02";
        want += u"x\u00E9\u20AC";
        want += std::u16string{1, 't', 0x85, 2};
    }
    btk_i18n_mb_state state{U_ZERO_ERROR, kEngineLatin1, nullptr};
    char16_t* wide = nullptr;
    size_t count = 0;
    ASSERT_EQ(btk_i18n_mbs_to_wide_alloc(&wide, &count, input.data(), input.size(), &state), E_OK);
    EXPECT_EQ(std::u16string(wide, count), want);
    btk_free(wide);

    int32_t rc = 0;
    std::string utf8 = to_utf8(kEngineLatin1, input, &rc);
    EXPECT_EQ(rc, E_OK);
    // Per round x takes one byte, U+00E9 two, the Euro sign three and the segment five, since its
    // 0x85 doubles: 11 bytes, 7700 in all.
    EXPECT_EQ(utf8.size(), 700u * (1 + 2 + 3 + 5));

    state = {U_ZERO_ERROR, kEngineLatin1, nullptr};
    // A null source succeeds even with a length of 4 and sets the result to null, replacing the
    // pointer freed above.
    EXPECT_EQ(btk_i18n_mbs_to_wide_alloc(&wide, &count, nullptr, 4, &state), E_OK);
    EXPECT_EQ(wide, nullptr);
    // A null result pointer asks for the count alone; the Euro byte counts as one unit.
    EXPECT_EQ(btk_i18n_mbs_to_wide_alloc(nullptr, &count, "ab\x80", 3, &state), E_OK);
    EXPECT_EQ(count, 3u);
}

struct ToNative {
    int32_t rc;
    std::string text;
    int32_t substituted;
};

// Converts UTF-16 to the row's bytes with the given substitution. With 0 an unmappable character
// is an error, a character such as '?' takes its place, -1 writes a safe-mode sequence and -2 a
// segment holding o. The engine reports a substitution through ctx.mark, which points at a local
// here, so the value is copied into the result before the function ends.
ToNative to_native(int32_t row, const std::u16string& input, int32_t subst, size_t size = 64, int32_t flags = 0)
{
    int32_t substituted = 0;
    btk_i18n_to_mb_state state{};
    state.row = row;
    state.subst = subst;
    state.ctx.mark = &substituted;
    std::string out(size + 1, '#');
    size_t count = 0;
    int32_t rc = btk_i18n_wide_to_mbs_buf(out.data(), size, &count, input.data(), input.size(), &state, flags);
    // substr stops at the end of out, so a count larger than the buffer cannot read past it.
    return {rc, out.substr(0, count), substituted};
}

TEST(EngineToNative, SubstitutionModes)
{
    const std::string zhong = safe_sequence(u"\u4E2D");
    // The Euro sign goes back to 0x80, although 0xA4 decodes to it as well.
    EXPECT_EQ(to_native(kEngineLatin1, u"a\u00E9\u20AC", 0).text, "a\xE9\x80");
    // The text converted before the failure is kept and counted.
    const ToNative none = to_native(kEngineLatin1, u"a\u4E2D", 0);
    EXPECT_EQ(none.rc, E_INVALID_CHAR_SEQUENCE);
    EXPECT_EQ(none.text, "a");
    const ToNative safe = to_native(kEngineLatin1, u"a\u4E2D", -1);
    EXPECT_EQ(safe.rc, E_OK);
    EXPECT_EQ(safe.text, "a" + zhong);
    EXPECT_EQ(safe.substituted, 1);
    EXPECT_EQ(to_native(kEngineLatin1, u"a\u4E2D", -2).text, "a\x01o\x02");
    EXPECT_EQ(to_native(kEngineLatin1, u"a\u4E2D", '?').text, "a?");
    // A safe-mode sequence needs its nine bytes and the terminator's.
    const ToNative tight = to_native(kEngineLatin1, u"a\u4E2D", -1, 10);
    EXPECT_EQ(tight.rc, E_BUFFER_OVERFLOW);
    EXPECT_EQ(tight.text, "a");
    // Asking for the full count does not turn the overflow into success.
    const ToNative counted = to_native(kEngineLatin1, u"a\u4E2D", -1, 10, BTK_CONV_FULL_COUNT);
    EXPECT_EQ(counted.rc, E_BUFFER_OVERFLOW);
    // Segments pass as bytes.
    EXPECT_EQ(to_native(kSjis, std::u16string{1, 0x85, 2, 0x3042}, 0).text, "\x01\x85\x02\x82\xA0");
}

TEST(EngineToNative, SafeModeRoundTripsThroughASingleByteRow)
{
    // U+00E9 travels as its own byte, the ideographs and the surrogate pair of U+1F600 as
    // safe-mode letters, and the segment as it stands. Decoding has to undo all of these, so the
    // text survives a row that cannot hold it.
    const std::u16string text = u"caf\u00E9 \u4E2D\u6587 \U0001F600 \x01tag\x02";
    const ToNative native = to_native(kEngineLatin1, text, -1, 128);
    ASSERT_EQ(native.rc, E_OK);
    EXPECT_EQ(to_wide(kEngineLatin1, native.text, 128).text, text);

    // ctx.mark stays null from the value initialisation, so a caller that does not need the report
    // can leave it out.
    btk_i18n_to_mb_state state{};
    state.row = kEngineLatin1;
    state.subst = -1;
    const std::string utf8 = "caf\xC3\xA9 \xE4\xB8\xAD";
    std::string out(64, '#');
    size_t count = 0;
    // UTF-8 input yields the same sequence as UTF-16 input, since the letters encode UTF-16 units
    // whatever the source form.
    ASSERT_EQ(btk_i18n_utf8_to_mbs_buf(out.data(), out.size(), &count, utf8.data(), utf8.size(), &state, 0), E_OK);
    EXPECT_EQ(out.substr(0, count), "caf\xE9 " + safe_sequence(u"\u4E2D"));
}

// What a conversion gave: its code, its count and the text written, as bytes.
struct EngineOutcome {
    int32_t rc;
    size_t count;
    std::string text;
    // Compares code, count and bytes at once, so one EXPECT_EQ on two outcomes covers all three.
    bool operator==(const EngineOutcome&) const = default;
};

// Stores results of either element type as bytes, so that char and char16_t forms share one
// outcome type. A non-null text must hold count elements; null, as when measuring, gives empty
// bytes.
template <class Out>
EngineOutcome outcome_of(int32_t rc, size_t count, const Out* text)
{
    std::string bytes;
    if (text) bytes.assign(reinterpret_cast<const char*>(text), count * sizeof(Out));
    return {rc, count, bytes};
}

// Runs a buffer form into a buffer of 64 elements, or measures it without one.
template <class Out, class Call>
EngineOutcome buffer_outcome(bool measure, Call call)
{
    std::basic_string<Out> out(64, Out('#'));
    size_t count = 0;
    int32_t rc = call(measure ? nullptr : out.data(), measure ? 0 : out.size(), &count);
    return outcome_of(rc, count, measure ? nullptr : out.data());
}

// Runs an allocating form, or measures it through its null result.
template <class Out, class Call>
EngineOutcome alloc_outcome(bool measure, Call call)
{
    Out* text = nullptr;
    size_t count = 0;
    // When measuring, the call gets no address to store a text at, so text stays null and the
    // outcome carries only the code and the count.
    int32_t rc = call(measure ? nullptr : &text, &count);
    // The bytes are copied out before the block is released.
    EngineOutcome got = outcome_of(rc, count, text);
    btk_free(text);
    return got;
}

TEST(EngineLengths, AllOnesReadsUpToTheTerminatorInEveryForm)
{
    // Each source holds a run, direct ASCII and a tagged segment, and is
    // followed by text that a conversion must not reach.
    const char native[] = "a\xE9\x80\x01tag\x02z\0after";
    const char utf8[] = "a\xC3\xA9\x01tag\x02z\0after";
    const char16_t wide[] = u"a\u00E9\x01tag\x02z\0after";
    // Plain ASCII, used for the stateful row and the lwide forms. The literal is split because c
    // is a hex digit.
    const char ascii[] = "ab\x01tag\x02" "cd\0after";
    const char16_t ascii_wide[] = u"ab\x01tag\x02" "cd\0after";
    // Gives the number of elements before the first terminator, 9 for native and 8 for wide;
    // sizeof would count the text behind it too.
    const auto len = [](const auto* text) { return std::char_traits<std::remove_cvref_t<decltype(*text)>>::length(text); };

    using Form = std::function<EngineOutcome(size_t length, bool measure)>;
    // Ties a form's name to a call that can be repeated with different lengths. run captures the
    // sources by reference, so a case must not outlive them.
    struct Case {
        const char* name;
        Form run;
        size_t length;  // up to the terminator
    };
    const Case cases[] = {
        {"mbs_to_utf8_buf", [&](size_t length, bool measure) {
             // The state is built inside the call, so a run does not start with the status or
             // converter that an earlier run left.
             btk_i18n_mb_state state{U_ZERO_ERROR, kEngineLatin1, nullptr};
             return buffer_outcome<char>(measure, [&](char* out, size_t size, size_t* count) {
                 return btk_i18n_mbs_to_utf8_buf(out, size, count, native, length, &state, 0x80, 0xA4);
             });
         }, len(native)},
        {"mbs_to_wide_buf", [&](size_t length, bool measure) {
             btk_i18n_mb_state state{U_ZERO_ERROR, kEngineLatin1, nullptr};
             return buffer_outcome<char16_t>(measure, [&](char16_t* out, size_t size, size_t* count) {
                 return btk_i18n_mbs_to_wide_buf(out, size, count, native, length, &state, 0x80, 0xA4);
             });
         }, len(native)},
        {"mbs_to_utf8_alloc", [&](size_t length, bool measure) {
             btk_i18n_mb_state state{U_ZERO_ERROR, kEngineLatin1, nullptr};
             return alloc_outcome<char>(measure, [&](char** result, size_t* count) {
                 return btk_i18n_mbs_to_utf8_alloc(result, count, native, length, &state);
             });
         }, len(native)},
        {"mbs_to_wide_alloc", [&](size_t length, bool measure) {
             btk_i18n_mb_state state{U_ZERO_ERROR, kEngineLatin1, nullptr};
             return alloc_outcome<char16_t>(measure, [&](char16_t** result, size_t* count) {
                 return btk_i18n_mbs_to_wide_alloc(result, count, native, length, &state);
             });
         }, len(native)},
        {"mbs_to_wide_buf stateful", [&](size_t length, bool measure) {
             btk_i18n_mb_state state{U_ZERO_ERROR, kIso2022, nullptr};
             return buffer_outcome<char16_t>(measure, [&](char16_t* out, size_t size, size_t* count) {
                 return btk_i18n_mbs_to_wide_buf(out, size, count, ascii, length, &state, 0, 0);
             });
         }, len(ascii)},
        {"wide_to_mbs_buf", [&](size_t length, bool measure) {
             btk_i18n_to_mb_state state{};
             state.row = kEngineLatin1;
             return buffer_outcome<char>(measure, [&](char* out, size_t size, size_t* count) {
                 return btk_i18n_wide_to_mbs_buf(out, size, count, wide, length, &state, 0);
             });
         }, len(wide)},
        {"wide_to_mbs_buf stateful", [&](size_t length, bool measure) {
             btk_i18n_to_mb_state state{};
             state.row = kIso2022;
             return buffer_outcome<char>(measure, [&](char* out, size_t size, size_t* count) {
                 return btk_i18n_wide_to_mbs_buf(out, size, count, ascii_wide, length, &state, 0);
             });
         }, len(ascii_wide)},
        {"utf8_to_mbs_buf", [&](size_t length, bool measure) {
             btk_i18n_to_mb_state state{};
             state.row = kEngineLatin1;
             return buffer_outcome<char>(measure, [&](char* out, size_t size, size_t* count) {
                 return btk_i18n_utf8_to_mbs_buf(out, size, count, utf8, length, &state, 0);
             });
         }, len(utf8)},
        {"lwide_to_wide_buf", [&](size_t length, bool measure) {
             btk_i18n_lwide_state state{0, nullptr, 0};
             return buffer_outcome<char16_t>(measure, [&](char16_t* out, size_t size, size_t* count) {
                 return btk_i18n_lwide_to_wide_buf(out, size, count, ascii_wide, length, &state);
             });
         }, len(ascii_wide)},
        {"lwide_to_wide_alloc", [&](size_t length, bool measure) {
             btk_i18n_lwide_state state{0, nullptr, 0};
             return alloc_outcome<char16_t>(measure, [&](char16_t** result, size_t* count) {
                 return btk_i18n_lwide_to_wide_alloc(result, count, ascii_wide, length, &state);
             });
         }, len(ascii_wide)},
        {"wide_to_lwide_buf", [&](size_t length, bool measure) {
             btk_i18n_lwide_state state{0, nullptr, 0};
             return buffer_outcome<char16_t>(measure, [&](char16_t* out, size_t size, size_t* count) {
                 return btk_i18n_wide_to_lwide_buf(out, size, count, ascii_wide, length, &state, 0);
             });
         }, len(ascii_wide)},
        {"utf8_to_lwide_buf", [&](size_t length, bool measure) {
             btk_i18n_lwide_state state{0, nullptr, 0};
             return buffer_outcome<char16_t>(measure, [&](char16_t* out, size_t size, size_t* count) {
                 return btk_i18n_utf8_to_lwide_buf(out, size, count, ascii, length, &state, 0);
             });
         }, len(ascii)},
        {"utf8_to_lwide_alloc", [&](size_t length, bool measure) {
             btk_i18n_lwide_state state{0, nullptr, 0};
             return alloc_outcome<char16_t>(measure, [&](char16_t** result, size_t* count) {
                 return btk_i18n_utf8_to_lwide_alloc(result, count, ascii, length, &state);
             });
         }, len(ascii)},
        {"mbs_to_lwide_buf", [&](size_t length, bool measure) {
             btk_conv_state state{0, 0};
             return buffer_outcome<char16_t>(measure, [&](char16_t* out, size_t size, size_t* count) {
                 return btk_i18n_mbs_to_lwide_buf(out, size, count, ascii, length, &state, 0);
             });
         }, len(ascii)},
        {"mbs_to_lwide_alloc", [&](size_t length, bool measure) {
             btk_conv_state state{0, 0};
             return alloc_outcome<char16_t>(measure, [&](char16_t** result, size_t* count) {
                 return btk_i18n_mbs_to_lwide_alloc(result, count, ascii, length, &state);
             });
         }, len(ascii)},
        {"lwide_to_mbs_buf", [&](size_t length, bool measure) {
             btk_conv_state state{0, 0};
             return buffer_outcome<char>(measure, [&](char* out, size_t size, size_t* count) {
                 return btk_i18n_lwide_to_mbs_buf(out, size, count, ascii_wide, length, &state, 0);
             });
         }, len(ascii_wide)},
        {"lwide_to_mbs_alloc", [&](size_t length, bool measure) {
             btk_conv_state state{0, 0};
             return alloc_outcome<char>(measure, [&](char** result, size_t* count) {
                 return btk_i18n_lwide_to_mbs_alloc(result, count, ascii_wide, length, &state);
             });
         }, len(ascii_wide)},
    };
    // Within a mode the run with the exact length is the reference. A length three too long and
    // the largest size_t must match it in code, count and bytes, so a conversion that reads on
    // behind the terminator shows up. Measuring goes through the same checks, because its count
    // has to agree on where the text ends.
    for (const Case& c : cases) {
        for (bool measure : {false, true}) {
            const EngineOutcome bounded = c.run(c.length, measure);
            EXPECT_EQ(bounded.rc, E_OK) << c.name;
            // Keeps the comparisons from passing on empty results; the shortest source has 8
            // elements.
            EXPECT_GE(bounded.count, 5u) << c.name;
            // A length past the terminator stops there as well.
            EXPECT_EQ(c.run(c.length + 3, measure), bounded) << c.name << (measure ? " measuring" : "");
            EXPECT_EQ(c.run(static_cast<size_t>(-1), measure), bounded) << c.name << (measure ? " measuring" : "");
        }
    }
}

}  // namespace

namespace {

TEST(EngineAllocating, FailedAllocationsGiveNoMemoryAndLeaveNoBlock)
{
    // Grows by 13 bytes a time and ends at 231 * 13 = 3003, mixing ordinary text, a Euro byte and
    // a segment.
    std::string input;
    while (input.size() < 3000) input += "text \xE9\x80 \x01t\x85\x02 ";
    bool reached_success = false;
    // Moves the armed failure one step later per round until the UTF-8 conversion gets through.
    for (int fail_at = 1; fail_at < 30 && !reached_success; ++fail_at) {
        FailingMemory failing;
        btk_i18n_mb_state state{U_ZERO_ERROR, kEngineLatin1, nullptr};
        char* text = nullptr;
        // Starts at 99, so the 0 demanded on failure has to be stored by the call.
        size_t count = 99;
        FailingMemory::arm(fail_at);
        int32_t rc = btk_i18n_mbs_to_utf8_alloc(&text, &count, input.data(), input.size(), &state);
        // Disarmed right after the call, so the failure can hit only the conversion.
        FailingMemory::disarm();
        // Success and failure are both fine at a given step, but a failure has to be E_NO_MEMORY
        // with a count of 0 and no partial text: the result is null or empty.
        EXPECT_TRUE(rc == E_OK || (rc == E_NO_MEMORY && count == 0 && (!text || text[0] == 0))) << fail_at;
        reached_success = rc == E_OK;
        // Released on both paths, since a failed call may still leave an empty text to free.
        btk_free(text);

        // The wide form is tried at the same step with a state of its own. It does not decide when
        // the loop ends; the UTF-8 form does.
        state = {U_ZERO_ERROR, kEngineLatin1, nullptr};
        char16_t* wide = nullptr;
        FailingMemory::arm(fail_at);
        rc = btk_i18n_mbs_to_wide_alloc(&wide, &count, input.data(), input.size(), &state);
        FailingMemory::disarm();
        EXPECT_TRUE(rc == E_OK || (rc == E_NO_MEMORY && count == 0 && (!wide || wide[0] == 0))) << fail_at;
        btk_free(wide);
        // Both results are freed by now, so a live block here would be one the engine kept.
        EXPECT_EQ(FailingMemory::live(), 0) << fail_at;
    }
    // Without this check the loop could end after 29 failing rounds and the test would still pass.
    EXPECT_TRUE(reached_success);
}

}  // namespace
