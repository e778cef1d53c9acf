/*
 * Exercises the single steps that conversions and case mapping are built from: encoding one
 * character, decoding safe-mode letters, copying tagged segments, running text through ICU and
 * mapping case. The run steps take the output cursor, the output end, the input cursor and the
 * input end, and move both cursors past what they finished. The tests therefore check the status
 * together with the place where the cursors stopped. Counting, chunked and UTF-16 variants are
 * held against the same expectations, and random case strings against ICU's mapping of the whole
 * text.
 */
#include "zarevud/baselib/btk_conv_steps.h"

#include "zarevud/baselib/btk_safemode.h"
#include "zarevud/baselib/btktextchunks.h"
#include "zarevud/rtlcore/btk_alloc.h"

#include <gtest/gtest.h>

#include <unicode/casemap.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Writes a complete sequence and strips its marks, which leaves three letters per UTF-16 unit. The
// decoders below start with the input cursor on the first of these letters.
std::string safe_sequence_body(std::u16string units)
{
    std::string text(static_cast<size_t>(btk_safemode_length(static_cast<int>(units.size()))), '\0');
    btk_safemode_write(text.data(), units.data(), static_cast<int>(units.size()));
    // Only the body: the letters between "=%%%" and "%=".
    return text.substr(BTK_SAFEMODE_BEGIN_LEN, text.size() - BTK_SAFEMODE_BEGIN_LEN - BTK_SAFEMODE_END_LEN);
}

TEST(UtfPrimitives, EncodeAndDecodeSingleCharacters)
{
    char bytes[4];
    // Takes one or two UTF-16 units, with 0 as the second when there is no pair, and returns the
    // number of bytes written. That count shares the return value with the BTK_STEP codes, so a
    // caller must test for the codes before advancing.
    EXPECT_EQ(btk_utf16_to_utf8(bytes, 4, 0xE9, 0), 2);
    EXPECT_EQ(std::string(bytes, 2), "\xC3\xA9");
    EXPECT_EQ(btk_utf16_to_utf8(bytes, 4, 0xD83D, 0xDE00), 4);
    EXPECT_EQ(std::string(bytes, 4), "\xF0\x9F\x98\x80");
    // U+1F600 needs four bytes, so room for three is reported as full.
    EXPECT_EQ(btk_utf16_to_utf8(bytes, 3, 0xD83D, 0xDE00), BTK_STEP_FULL);
    // A low unit in front and a high unit without a low one are invalid even though four bytes are
    // free.
    EXPECT_EQ(btk_utf16_to_utf8(bytes, 4, 0xDE00, 0xD83D), BTK_STEP_INVALID);
    EXPECT_EQ(btk_utf16_to_utf8(bytes, 4, 0xD83D, 'a'), BTK_STEP_INVALID);
    EXPECT_EQ(btk_utf16_to_utf8(bytes, 2, 0x4E2D, 0), BTK_STEP_FULL);

    char16_t units[2];
    // U+E000 is the first code point after the surrogates and takes one unit. For U+1F600 the
    // value less 0x10000 is 0xF600: its top ten bits, 0x3D, give D83D and its low ten, 0x200, give
    // DE00.
    EXPECT_EQ(btk_cp_to_utf16(units, 0xE000, 1), 1);
    EXPECT_EQ(btk_cp_to_utf16(units, 0x1F600, 2), 2);
    EXPECT_EQ(units[0], 0xD83D);
    EXPECT_EQ(units[1], 0xDE00);
    EXPECT_EQ(btk_cp_to_utf16(units, 0x1F600, 1), BTK_STEP_FULL);
    // Surrogates and values past U+10FFFF are not characters. The room would suffice here, so the
    // answer is invalid and not full.
    EXPECT_EQ(btk_cp_to_utf16(units, 0xDC00, 2), BTK_STEP_INVALID);
    EXPECT_EQ(btk_cp_to_utf16(units, 0x110000, 2), BTK_STEP_INVALID);
    // The room is the last argument here, not the second as in btk_utf16_to_utf8.
    EXPECT_EQ(btk_cp_to_utf8(bytes, 0x20AC, 3), 3);
    EXPECT_EQ(std::string(bytes, 3), "\xE2\x82\xAC");
    EXPECT_EQ(btk_cp_to_utf8(bytes, 0x20AC, 2), BTK_STEP_FULL);
    EXPECT_EQ(btk_cp_to_utf8(bytes, 0xD800, 4), BTK_STEP_INVALID);

    struct Case {
        std::string bytes;
        int32_t result;
        char32_t cp;
    };
    // The refused inputs are overlong forms (C0 80, E0 80 80), the surrogate U+D800 as ED A0 80,
    // F4 90 80 80 for 0x110000, a sequence cut after two of its three bytes, and a plain A. That
    // last one means a caller must handle ASCII itself and come here only for longer sequences.
    const Case cases[] = {
        {"\xC3\xA9", 2, 0xE9},          {"\xE2\x82\xAC", 3, 0x20AC}, {"\xF0\x9F\x98\x80", 4, 0x1F600},
        {"\xC0\x80", BTK_STEP_INVALID, 0}, {"\xE0\x80\x80", BTK_STEP_INVALID, 0},
        {"\xED\xA0\x80", BTK_STEP_INVALID, 0}, {"\xF4\x90\x80\x80", BTK_STEP_INVALID, 0},
        {"\xE2\x82", BTK_STEP_INVALID, 0},  {"A", BTK_STEP_INVALID, 0},
    };
    for (const Case& c : cases) {
        char32_t cp = 0;
        EXPECT_EQ(btk_utf8_decode(&cp, c.bytes.data(), c.bytes.size()), c.result) << c.bytes;
        // The code point is compared only after success; for refused inputs nothing here relies on
        // it.
        if (c.result > 0) {
            EXPECT_EQ(cp, c.cp);
        }
    }
}

TEST(EucJp, JisCodeOfEachLeadKind)
{
    struct Case {
        std::vector<uint8_t> bytes;
        uint16_t code;
    };
    // After 8E the second byte gets bit 7 set, so 31 becomes B1. After 8F the two bytes combine
    // with bit 7 of the last one cleared, so B0 A1 becomes B021. A sequence cut short still gives
    // a code, 8E for itself and B0 for 8F B0, so the return value 0 does not prove that the
    // character was complete.
    const Case cases[] = {
        {{0x8E, 0x31}, 0xB1},          // half-width katakana, bit 7 set
        {{0x8E}, 0x8E},
        {{0x8F, 0xB0}, 0xB0},
        {{0x8F, 0xB0, 0xA1}, 0xB021},  // JIS X 0212, marked by bit 15
        {{0xA4, 0xA2}, 0xA4A2},
        {{0x41}, 0x41},
    };
    for (const Case& c : cases) {
        uint16_t code = 0;
        EXPECT_EQ(btk_eucjp_code(&code, c.bytes.data(), static_cast<int32_t>(c.bytes.size())), 0);
        EXPECT_EQ(code, c.code) << std::hex << c.bytes[0];
    }
}

TEST(SafeModeDecoders, TripletsDecodeUntilALetterCannotContinue)
{
    // The '!' cannot continue the letters, so it ends the run and the rest must stay unread.
    const std::string body = safe_sequence_body(u"\u00E9\u4E2D") + "!rest";
    char utf8[16];
    char* out = utf8;
    const char* in = body.data();
    // Status 0 says only that no error came up. The caller has to look at the input cursor to
    // learn whether the decoder reached the end or stopped at a letter it could not use.
    EXPECT_EQ(btk_safe_decode_to_utf8(&out, utf8 + sizeof utf8, &in, body.data() + body.size()), 0);
    EXPECT_EQ(std::string(utf8, out), "\xC3\xA9\xE4\xB8\xAD");
    EXPECT_EQ(*in, '!');

    // A unit below 0x80 is written as one byte, not as an overlong pair.
    const std::string ascii = safe_sequence_body(u"A");
    out = utf8;
    in = ascii.data();
    EXPECT_EQ(btk_safe_decode_to_utf8(&out, utf8 + sizeof utf8, &in, ascii.data() + ascii.size()), 0);
    EXPECT_EQ(std::string(utf8, out), "A");

    // A letter outside the first 32 cannot be a second letter.
    const std::string broken = "-6z8";
    // The first triplet is already unusable, so nothing is written, both cursors stay where they
    // began and the status is still 0.
    char16_t wide[4];
    char16_t* wout = wide;
    in = broken.data();
    EXPECT_EQ(btk_safe_decode_to_wide(&wout, wide + 4, &in, broken.data() + broken.size()), 0);
    EXPECT_EQ(wout, wide);
    EXPECT_EQ(in, broken.data());
}

TEST(SafeModeDecoders, SurrogatesAndForbiddenUnits)
{
    struct Case {
        const char* what;
        std::u16string units;
        int32_t status;
        std::u16string decoded;
    };
    // Units decoded before a bad one are kept, as the a in the second case. BTK_STEP_INVALID marks
    // broken surrogate pairing and BTK_SAFE_NOT_DECODED the units 0, 1 and 2, so a caller can fail
    // on the former and keep the letters as text on the latter. A high surrogate in the last
    // triplet is dropped with status 0.
    const Case cases[] = {
        {"pair", std::u16string{0xD83D, 0xDE00}, 0, std::u16string{0xD83D, 0xDE00}},
        {"lone low surrogate", std::u16string{'a', 0xDE00}, BTK_STEP_INVALID, u"a"},
        {"high then not low", std::u16string{0xD83D, 'b'}, BTK_STEP_INVALID, u""},
        {"high in the last triplet", std::u16string{'c', 0xD83D}, 0, u"c"},
        {"NUL would cut the text", std::u16string{'d', 0}, BTK_SAFE_NOT_DECODED, u"d"},
        {"0x01 would open a segment", std::u16string{1}, BTK_SAFE_NOT_DECODED, u""},
        {"0x02 would close one", std::u16string{2}, BTK_SAFE_NOT_DECODED, u""},
        {"0x03 is text", std::u16string{3}, 0, std::u16string{3}},
    };
    for (const Case& c : cases) {
        const std::string body = safe_sequence_body(c.units);
        char16_t wide[8];
        char16_t* out = wide;
        const char* in = body.data();
        EXPECT_EQ(btk_safe_decode_to_wide(&out, wide + 8, &in, body.data() + body.size()), c.status) << c.what;
        EXPECT_EQ(std::u16string(wide, out), c.decoded) << c.what;

        // The same body as UTF-16 letters.
        std::u16string wide_body(body.begin(), body.end());
        // The output starts over, and the UTF-16 letters must give the same status as the bytes
        // did.
        out = wide;
        const char16_t* win = wide_body.data();
        EXPECT_EQ(btk_safe_decode_wide_to_wide(&out, wide + 8, &win, wide_body.data() + wide_body.size()), c.status)
            << c.what;
        size_t n = 0;
        in = body.data();
        // Counting follows the same rules without writing. The count is compared only for status
        // 0, since after an error nothing here relies on it.
        EXPECT_EQ(btk_safe_count_wide(&n, &in, body.data() + body.size()), c.status) << c.what;
        if (c.status == 0) {
            EXPECT_EQ(n, c.decoded.size()) << c.what;
        }
    }
}

TEST(SafeModeDecoders, FullBufferGivesTheCharacterBack)
{
    const std::string body = safe_sequence_body(u"ab\u4E2D");
    // Two bytes for ab and three for U+4E2D would fill all five, so the refusal shows that the
    // decoder keeps one element free.
    char utf8[5];
    char* out = utf8;
    const char* in = body.data();
    // "ab" fits with a byte left over; the three bytes of U+4E2D do not.
    EXPECT_EQ(btk_safe_decode_to_utf8(&out, utf8 + sizeof utf8, &in, body.data() + body.size()), BTK_STEP_FULL);
    EXPECT_EQ(std::string(utf8, out), "ab");
    // Two triplets are used up and the third is given back, so a caller can resume there with a
    // new buffer.
    EXPECT_EQ(in, body.data() + 6);
    char16_t wide[2];
    char16_t* wout = wide;
    // Two triplets make one character here. Its units would fill the whole array, so neither is
    // written, and the cursor returns to the first triplet and not to the second.
    const std::string pair = safe_sequence_body(std::u16string{0xD83D, 0xDE00});
    in = pair.data();
    EXPECT_EQ(btk_safe_decode_to_wide(&wout, wide + 2, &in, pair.data() + pair.size()), BTK_STEP_FULL);
    EXPECT_EQ(wout, wide);
    EXPECT_EQ(in, pair.data());
}

TEST(SafeModeDecoders, ChunkedFormsContinueInTheNextChunk)
{
    std::u16string units;
    // Alternates characters of two and three UTF-8 bytes: 300 units are 900 letters and 150 * (2 +
    // 3) = 750 bytes.
    for (int i = 0; i < 300; ++i) units += (i % 2) ? u'\u4E2D' : u'\u00E9';
    const std::string body = safe_sequence_body(units);

    btkTextChunks chunks;
    // pos and end bound the free part of the current chunk. The decoder gets their addresses
    // because both change when it goes on to another chunk, and joining needs their latest values.
    char* pos = chunks.first;
    char* end = chunks.first + chunks.size;
    const char* in = body.data();
    ASSERT_EQ(btk_safe_decode_to_utf8_chunks(&chunks, &pos, &end, &in, body.data() + body.size()), 0);
    bool failed = false;
    size_t length = 0;
    // Joins the chunks into one text that stays valid after Release and goes back through
    // btk_free. This has to come before Release, while the chunks still hold their parts.
    char* text = chunks.Detach(&length, pos, end, &failed, 0);
    chunks.Release();
    ASSERT_FALSE(failed);
    std::string want;
    for (int i = 0; i < 150; ++i) want += "\xC3\xA9\xE4\xB8\xAD";
    EXPECT_EQ(std::string(text, length), want);
    btk_free(text);

    // The UTF-16 buffer goes through the same stages with plain functions: init, cursors on the
    // first block, decode, finish, reset. The doubled body gives 600 units.
    btk_wbuf buf;
    btk_wbuf_init(&buf);
    char16_t* wpos = buf.first;
    char16_t* wend = buf.first + BTK_WBUF_FIRST;
    std::string long_body = body + body;
    in = long_body.data();
    ASSERT_EQ(btk_safe_decode_to_wide_chunks(&buf, &wpos, &wend, &in, long_body.data() + long_body.size()), 0);
    char16_t* wide = btk_wbuf_finish(&buf, &length, wpos, wend, &failed, 0);
    btk_wbuf_reset(&buf);
    EXPECT_EQ(std::u16string(wide, length), units + units);
    btk_free(wide);
}

TEST(TagCopiers, SegmentsInUtf8FormBecomeOneElementPerCharacter)
{
    // Six bytes hold five characters, because C2 85 is one. The copiers undo that form and write
    // 0x85 as a single byte or unit.
    const std::string segment = "\x01" "a\xC2\x85" "b\x02";
    char bytes[8];
    char* out = bytes;
    EXPECT_TRUE(btk_tag_utf8_to_mbs(&out, bytes + 8, segment.data(), segment.data() + segment.size()));
    EXPECT_EQ(std::string(bytes, out), "\x01" "a\x85" "b\x02");
    char16_t wide[8];
    char16_t* wout = wide;
    EXPECT_TRUE(btk_tag_utf8_to_wide(&wout, wide + 8, segment.data(), segment.data() + segment.size()));
    EXPECT_EQ(std::u16string(wide, wout), (std::u16string{1, 'a', 0x85, 'b', 2}));

    // Five elements do not fit in five with one kept free: cut after 0x85.
    out = bytes;
    // The limit has to cover the closing 0x02, so the b gives way to it. Four elements are written
    // that still form a closed segment, and false reports the cut.
    EXPECT_FALSE(btk_tag_utf8_to_mbs(&out, bytes + 5, segment.data(), segment.data() + segment.size()));
    EXPECT_EQ(std::string(bytes, out), "\x01" "a\x85\x02");
    out = bytes;
    // With one kept free two elements remain, enough for the marks alone, so nothing is written.
    EXPECT_FALSE(btk_tag_utf8_to_mbs(&out, bytes + 3, segment.data(), segment.data() + segment.size()));
    EXPECT_EQ(out, bytes);

    // The other direction, as a length only: four native bytes need five, one more for the 0x85.
    const std::string native = "\x01" "a\x85\x02";
    EXPECT_EQ(btk_tag_mbs_utf8_length(native.data(), native.data() + native.size()), 5u);
}

TEST(IcuRuns, NativeRunIntoUtf8StopsBeforeACharacter)
{
    UErrorCode status = U_ZERO_ERROR;
    // The test opens the converter and hands it over in the state, so the test also closes it at
    // the end.
    btk_i18n_mb_state state{U_ZERO_ERROR, 0, ucnv_open("ISO-8859-1", &status)};
    ASSERT_TRUE(U_SUCCESS(status));
    const std::string latin = "ab\xE9\xE9";
    char utf8[6];
    char* out = utf8;
    const char* in = latin.data();
    // a, b and one é take four bytes; the second é would leave no byte free.
    EXPECT_FALSE(btk_run_mbs_to_utf8(&out, utf8 + sizeof utf8, &in, latin.data() + latin.size(), &state));
    EXPECT_EQ(state.status, U_BUFFER_OVERFLOW_ERROR);
    EXPECT_EQ(std::string(utf8, out), "ab\xC3\xA9");

    // ICU functions return at once when the status passed to them is already a failure, so the
    // overflow has to be cleared before the state is used again. The reset drops whatever the
    // converter holds from the interrupted run.
    ucnv_reset(state.converter);
    state.status = U_ZERO_ERROR;
    size_t n = 0;
    in = latin.data();
    EXPECT_TRUE(btk_run_mbs_to_utf8_count(&n, &in, latin.data() + latin.size(), &state));
    // The whole text, 1 + 1 + 2 + 2, since counting has no output limit.
    EXPECT_EQ(n, 6u);
    ucnv_close(state.converter);
}

TEST(IcuRuns, WideRunIntoNativeKeepsWholeCharacters)
{
    UErrorCode status = U_ZERO_ERROR;
    btk_i18n_to_mb_state state{};
    state.converter = ucnv_open("Shift_JIS", &status);
    ASSERT_TRUE(U_SUCCESS(status));
    const std::u16string text = u"a\u3042\u3044b";  // a, two kana of two bytes each, b
    char bytes[8];
    char* out = bytes;
    const char16_t* in = text.data();
    // Room for five with one kept free: a and one kana; the second kana is not split.
    EXPECT_FALSE(btk_run_wide_to_mbs(&out, bytes + 5, &in, text.data() + text.size(), &state, 1));
    EXPECT_EQ(state.status, U_BUFFER_OVERFLOW_ERROR);
    EXPECT_EQ(std::string(bytes, out), "a\x82\xA0");
    // Two units consumed match the three bytes written, so a caller can go on from the second
    // kana.
    EXPECT_EQ(in, text.data() + 2);

    state.status = U_ZERO_ERROR;
    size_t n = 0;
    in = text.data();
    EXPECT_TRUE(btk_run_wide_to_mbs_count(&n, &in, text.data() + text.size(), &state));
    EXPECT_EQ(n, 6u);

    const std::string utf8 = "\xE3\x81\x82\xE3\x81\x84";
    out = bytes;
    const char* uin = utf8.data();
    // Three bytes less the reserved one hold a single kana. The input moves by that kana's three
    // UTF-8 bytes, not by the two bytes written.
    EXPECT_FALSE(btk_run_utf8_to_mbs(&out, bytes + 3, &uin, utf8.data() + utf8.size(), &state, 1));
    EXPECT_EQ(std::string(bytes, out), "\x82\xA0");
    EXPECT_EQ(uin, utf8.data() + 3);
    ucnv_close(state.converter);
}

// Gives a zeroed state with the language name copied in; snprintf terminates it and cuts a name
// that is too long.
btk_i18n_case_state case_state(const char* language)
{
    btk_i18n_case_state state{};
    std::snprintf(state.language, sizeof state.language, "%s", language);
    return state;
}

TEST(CaseSteps, FullMappingsWithLanguageAndContext)
{
    struct Case {
        const char* what;
        const char* language;
        btk_case_kind kind;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"sharp s grows", "en", BTK_CASE_UPPER, "stra\xC3\x9F" "e", "STRASSE"},
        {"Turkish dotless i", "tr", BTK_CASE_LOWER, "I", "\xC4\xB1"},
        {"plain i elsewhere", "en", BTK_CASE_LOWER, "I", "i"},
        {"final sigma", "el", BTK_CASE_LOWER, "\xCE\xA3\xCE\xA3", "\xCF\x83\xCF\x82"},
        {"ill-formed byte unchanged", "en", BTK_CASE_UPPER, "a\xFF" "b", "A\xFF" "B"},
    };
    for (const Case& c : cases) {
        btk_i18n_case_state state = case_state(c.language);
        char buf[32];
        char* out = buf;
        const char* in = c.in.data();
        EXPECT_EQ(btk_case_utf8(&out, buf + sizeof buf, &in, c.in.data() + c.in.size(), c.kind, &state), 0)
            << c.what;
        EXPECT_EQ(std::string(buf, out), c.out) << c.what;
        size_t n = 0;
        in = c.in.data();
        // The count must equal the length written above, so that it can be used to size a buffer.
        EXPECT_EQ(btk_case_utf8_count(&n, &in, c.in.data() + c.in.size(), c.kind, &state), 0) << c.what;
        EXPECT_EQ(n, c.out.size()) << c.what;
    }
    btk_i18n_case_state state = case_state("en");
    std::u16string wide = u"\u00DF\u00DF";
    size_t n = 0;
    const char16_t* win = wide.data();
    EXPECT_EQ(btk_case_wide_count(&n, &win, wide.data() + wide.size(), BTK_CASE_UPPER, &state), 0);
    EXPECT_EQ(n, 4u);
}

TEST(CaseSteps, BoundedOutputTakesWholeMappingsOnly)
{
    btk_i18n_case_state state = case_state("en");
    const std::string text = "ab\xC3\x9F" "c";
    char buf[4];
    char* out = buf;
    const char* in = text.data();
    // "AB" fits; the two letters the sharp s becomes do not fit in the byte left.
    EXPECT_EQ(btk_case_utf8(&out, buf + 3, &in, text.data() + text.size(), BTK_CASE_UPPER, &state), BTK_STEP_FULL);
    EXPECT_EQ(std::string(buf, out), "AB");
    // The input stops at the first byte of U+00DF, so a caller can continue there without losing
    // or repeating a letter. The status is left in the state as well as returned.
    EXPECT_EQ(in, text.data() + 2);
    EXPECT_EQ(state.status, BTK_STEP_FULL);
}

TEST(CaseSteps, SimpleMappingsAndTheDottedI)
{
    // The functions return the complement of the mapped character, so the checks flip it back with
    // ~. Used directly, the result would be a wrong code point.
    EXPECT_EQ(~btk_case_simple_lower('Q'), 'q');
    // The simple mappings pair U+0130 with U+0131 in both directions, instead of with i and I.
    EXPECT_EQ(~btk_case_simple_lower(0x130), 0x131);
    EXPECT_EQ(~btk_case_simple_lower(0x131), 0x131);
    EXPECT_EQ(~btk_case_simple_upper(0x131), 0x130);
    EXPECT_EQ(~btk_case_simple_upper(0x130), 0x130);
    // The upper case of U+00DF is two letters, which a simple mapping cannot return, so the
    // character stays as it is.
    EXPECT_EQ(~btk_case_simple_upper(0xDF), 0xDF);
    EXPECT_EQ(~btk_case_simple_upper(0x3B1), 0x391);
    EXPECT_EQ(~btk_case_simple_lower('1'), '1');
}

}  // namespace

namespace {

// Pieces the differential test strings are made of: every kind of context
// the full mappings know (final sigma, dots above, Turkic and Lithuanian I,
// Greek accents), expansions, plane 1, breaks and ignorables, ill-formed bytes.
const char* const s_case_pieces[] = {
    "A", "a", "I", "i", "J", "j", "Z", " ", "1", "-", "'", ".", ":", "^", "`", "\t",
    "\xCE\xA3",          // capital sigma
    "\xCF\x83",          // small sigma
    "\xCF\x82",          // final sigma
    "\xCE\x86",          // Greek capital alpha with tonos
    "\xCE\xAC",          // Greek small alpha with tonos
    "\xCC\x87",          // combining dot above
    "\xCC\x80",          // combining grave
    "\xC4\xB0",          // capital I with dot above
    "\xC4\xB1",          // dotless i
    "\xC3\x9F",          // sharp s
    "\xC5\x89",          // n preceded by apostrophe
    "\xEF\xAC\x83",      // ffi ligature
    "\xD6\x87",          // Armenian ech-yiwn
    "\xC4\xAE",          // I with ogonek
    "\xF0\x90\x90\x80",  // Deseret capital long i
    "\xE1\x8F\xB8",      // Cherokee small ye
    "\xC2\xAD",          // soft hyphen (case-ignorable)
    "\xE2\x80\x99",      // right single quotation mark (case-ignorable)
};
// The empty name stands for ICU's root rules; the random test walks through the list in turn.
const char* const s_case_languages[] = {"", "en", "tr", "az", "lt", "el", "nl", "hy"};

// Draws 1 to 12 pieces with a linear congruential generator. The seed is advanced in place, so
// successive calls continue one fixed sequence and a failing round comes up again on the next run.
// Values come from the upper 16 bits, since the low bits of such a generator repeat quickly.
std::string random_case_text(unsigned& seed, bool ill_formed)
{
    std::string text;
    const int pieces = 1 + static_cast<int>((seed = seed * 1103515245u + 12345u) >> 16) % 12;
    for (int i = 0; i < pieces; ++i) {
        seed = seed * 1103515245u + 12345u;
        // With ill_formed the range has two picks past the table: the first adds the byte FF, the
        // second a cut sequence. Without it neither can be drawn.
        const unsigned pick = (seed >> 16) % (sizeof s_case_pieces / sizeof *s_case_pieces + (ill_formed ? 2 : 0));
        if (pick == sizeof s_case_pieces / sizeof *s_case_pieces) {
            text += "\xFF";
        } else if (pick > sizeof s_case_pieces / sizeof *s_case_pieces) {
            text += "\xE2\x82";  // a three-byte sequence cut short
        } else {
            text += s_case_pieces[pick];
        }
    }
    return text;
}

// Gives the reference result: ICU maps the whole text in one call and so sees its full context. A
// text from random_case_text has at most 12 * 4 = 48 bytes, which leaves ample room in 512, and an
// overflow would fail the status check.
std::string icu_case(const std::string& text, const char* language, btk_case_kind kind)
{
    UErrorCode status = U_ZERO_ERROR;
    char out[512];
    const int32_t n = kind == BTK_CASE_LOWER
                          ? icu::CaseMap::utf8ToLower(language, 0, text.data(), int32_t(text.size()), out, 512,
                                                      nullptr, status)
                          : icu::CaseMap::utf8ToUpper(language, 0, text.data(), int32_t(text.size()), out, 512,
                                                      nullptr, status);
    EXPECT_TRUE(U_SUCCESS(status));
    return std::string(out, size_t(n));
}

// The same reference for UTF-16, selected by the type of the text.
std::u16string icu_case(const std::u16string& text, const char* language, btk_case_kind kind)
{
    UErrorCode status = U_ZERO_ERROR;
    char16_t out[512];
    const int32_t n = kind == BTK_CASE_LOWER
                          ? icu::CaseMap::toLower(language, 0, text.data(), int32_t(text.size()), out, 512,
                                                  nullptr, status)
                          : icu::CaseMap::toUpper(language, 0, text.data(), int32_t(text.size()), out, 512,
                                                  nullptr, status);
    EXPECT_TRUE(U_SUCCESS(status));
    return std::u16string(out, size_t(n));
}

// Needs well-formed input, since u_strFromUTF8 fails on anything else. A character never takes
// more UTF-16 units than UTF-8 bytes, so the byte count is room enough, and the string is then cut
// to the units written.
std::u16string to_utf16(const std::string& text)
{
    std::u16string wide(text.size(), u'\0');
    int32_t n = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(wide.data(), int32_t(wide.size()), &n, text.data(), int32_t(text.size()), &status);
    wide.resize(size_t(n));
    return wide;
}

}  // namespace

TEST(CaseSteps, RunsMapAsTheDatabaseMapsTheWholeRun)
{
    unsigned seed = 7;
    for (int round = 0; round < 3000; ++round) {
        const std::string text = random_case_text(seed, round % 3 == 0);
        const char* language = s_case_languages[round % (sizeof s_case_languages / sizeof *s_case_languages)];
        // The language changes every round and the kind after all eight languages, so sixteen
        // rounds cover each pairing. Ill-formed text comes every third round, which is out of step
        // with sixteen and so meets all pairings in time.
        const auto kind = static_cast<btk_case_kind>(round / 8 % 2);
        btk_i18n_case_state state = case_state(language);
        const std::string want = icu_case(text, language, kind);

        char buf[512];
        char* out = buf;
        const char* in = text.data();
        ASSERT_EQ(btk_case_utf8(&out, buf + sizeof buf, &in, text.data() + text.size(), kind, &state), 0);
        ASSERT_EQ(std::string(buf, out), want) << language << " " << kind << " [" << text << "]";
        size_t n = 0;
        in = text.data();
        ASSERT_EQ(btk_case_utf8_count(&n, &in, text.data() + text.size(), kind, &state), 0);
        ASSERT_EQ(n, want.size());

        // Every shorter output holds a prefix of the mapping, whole characters only.
        const size_t cut = want.size() * size_t(round % 5) / 5;
        out = buf;
        in = text.data();
        // cut is zero to four fifths of the full size, so it is smaller unless the mapping is
        // empty. A run that reports 0 under such a limit would have lost text, which the size
        // check below catches.
        const int32_t status = btk_case_utf8(&out, buf + cut, &in, text.data() + text.size(), kind, &state);
        ASSERT_EQ(std::string(buf, out), want.substr(0, size_t(out - buf)));
        if (status == 0) {
            ASSERT_EQ(size_t(out - buf), want.size());
        }

        // Ill-formed text has no UTF-16 form to compare with, so only well-formed rounds go on.
        if (text.find('\xFF') != std::string::npos || text.find("\xE2\x82") != std::string::npos) continue;
        const std::u16string wide = to_utf16(text);
        const std::u16string wide_want = icu_case(wide, language, kind);
        char16_t wbuf[512];
        char16_t* wout = wbuf;
        const char16_t* win = wide.data();
        const int32_t wide_status =
            kind == BTK_CASE_LOWER
                ? btk_i18n_wide_run_tolower(&wout, wbuf + 512, &win, wide.data() + wide.size(), &state)
                : btk_i18n_wide_run_toupper(&wout, wbuf + 512, &win, wide.data() + wide.size(), &state);
        ASSERT_EQ(wide_status, 0);
        ASSERT_EQ(std::u16string(wbuf, wout), wide_want) << language << " [" << text << "]";
    }
}

TEST(CaseSteps, LongRunsAndChunkedOutput)
{
    // Longer than one span of the database and than the first chunk: final
    // sigmas at every word end, and one very long word without any break.
    std::string words;
    // Eight bytes a round make 240000 here; the single word below comes to 80000.
    for (int i = 0; i < 30000; ++i) words += "\xCE\xA3\xCE\xA3 AB ";
    std::string word;
    for (int i = 0; i < 40000; ++i) word += "\xCE\xA3";
    for (const std::string& text : {words, word}) {
        btk_i18n_case_state state = case_state("el");
        // Twice the input is a generous first size; the length ICU returns then trims it.
        std::string want(text.size() * 2, '\0');
        UErrorCode error = U_ZERO_ERROR;
        want.resize(size_t(icu::CaseMap::utf8ToLower("el", 0, text.data(), int32_t(text.size()), want.data(),
                                                     int32_t(want.size()), nullptr, error)));
        ASSERT_TRUE(U_SUCCESS(error));

        btkTextChunks chunks;
        char* pos = chunks.first;
        char* end = chunks.first + chunks.size;
        const char* in = text.data();
        ASSERT_EQ(btk_case_utf8_chunks(&chunks, &pos, &end, &in, text.data() + text.size(), BTK_CASE_LOWER, &state),
                  0);
        size_t length = 0;
        bool failed = false;
        char* joined = chunks.Detach(&length, pos, end, &failed, 0);
        chunks.Release();
        ASSERT_FALSE(failed);
        // The one long word is cut once inside: only the sigma before the cut
        // may read as final.
        const std::string got(joined, length);
        btk_free(joined);
        // Both small sigmas take two bytes, CF 83 and CF 82, so a different choice between them
        // changes one byte and not the length. The number of differing bytes is then the number of
        // differing sigmas.
        ASSERT_EQ(got.size(), want.size());
        size_t differing = 0;
        for (size_t i = 0; i < got.size(); ++i) differing += got[i] != want[i];
        // The text with breaks must match exactly; the unbroken word may differ in one place.
        EXPECT_LE(differing, text == word ? 1u : 0u);
    }
}

TEST(CaseSteps, SimpleWideRunsKeepLoneSurrogates)
{
    btk_i18n_case_state state = case_state("");
    // D801 DC00 is the pair for U+10400, whose lower case U+10428 is D801 DC28. The DC00 after it
    // stands alone and is copied. The last U+03A3 becomes the ordinary small sigma although it
    // ends the text, because simple mappings look at one character at a time.
    const std::u16string text{u'A', 0xDF, 0x130, 0xD801, 0xDC00, 0xDC00, u'z', 0x3A3};
    char16_t buf[16];
    char16_t* out = buf;
    const char16_t* in = text.data();
    ASSERT_EQ(btk_i18n_wide_run_tolower_simple(&out, buf + 16, &in, text.data() + text.size(), &state), 0);
    EXPECT_EQ(std::u16string(buf, out), (std::u16string{u'a', 0xDF, 0x131, 0xD801, 0xDC28, 0xDC00, u'z', 0x3C3}));
    out = buf;
    in = text.data();
    // The pair does not fit in the one unit left after three characters.
    ASSERT_EQ(btk_i18n_wide_run_toupper_simple(&out, buf + 4, &in, text.data() + text.size(), &state), BTK_STEP_FULL);
    EXPECT_EQ(std::u16string(buf, out), (std::u16string{u'A', 0xDF, 0x130}));
    // The three units consumed are the three written; the pair stays unread and unsplit.
    EXPECT_EQ(in, text.data() + 3);
    EXPECT_EQ(state.status, BTK_STEP_FULL);
}
