/*
 * Checks the charset converters and the word and line break iterators of the base library, partly
 * against expected strings written out here and partly against ICU run directly. A small helper
 * owns one converter and feeds it input in pieces through small output buffers, so a test can
 * repeat one conversion with many splits and demand the same result. The converter slots in
 * btk_charset_table and the iterator slots in the language tables outlive a single test. A test
 * that takes a raw ICU converter therefore has to put it back or close it, and the checks on slot
 * contents depend on the order of takes, puts and closes before them.
 */
#include "zarevud/baselib/btk_ucnv.h"

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/uset.h>

#include "zarevud/baselib/btk_i18n.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_rtl.h"

namespace {

constexpr int32_t ROW_LATIN1 = 11;
constexpr int32_t ROW_CP1252 = 37;
constexpr int32_t ROW_KOI8R = 55;
constexpr int32_t ROW_SJIS = 47;  // its table moves control characters: 0x1C is U+007F

// A btkUConverter from btk_ucnv_open, closed at the end of the scope.
struct Converter {
    btkUConverter* cnv = nullptr;

    // A failed open is reported with EXPECT because gtest's ASSERT macros return from the function
    // and cannot be used in a constructor. The object then holds a null converter, which the
    // destructor can still pass to btk_ucnv_close.
    Converter(int32_t selector, int32_t mode) { EXPECT_EQ(btk_ucnv_open(&cnv, selector, mode), E_OK) << selector; }
    ~Converter() { btk_ucnv_close(&cnv); }

    // Converts `text` in pieces of `piece` units, flushing with the last one.
    int32_t from_unicode(const std::u16string& text, std::string* out, size_t piece = 1000)
    {
        out->clear();
        // The test for `at == 0` lets an empty text through once, so the converter still gets a
        // call with no input and the flush flag set. Without it an empty text would never flush.
        for (size_t at = 0; at < text.size() || at == 0; at += piece) {
            const size_t n = std::min(piece, text.size() - at);
            const bool flush = at + n >= text.size();
            const UChar* source = reinterpret_cast<const UChar*>(text.data()) + at;
            const UChar* source_end = source + n;
            for (;;) {
                char buffer[64];
                char* target = buffer;
                // The call moves both `target` and `source`. After an overflow the loop comes back
                // with an empty buffer and the advanced `source`, so the conversion resumes where
                // it stopped instead of starting the piece again.
                const int32_t rc = btk_ucnv_from_unicode(cnv, &target, buffer + sizeof buffer, &source, source_end, flush);
                // Output is collected before the result is looked at, because a call that
                // overflows or fails may already have written part of its output.
                out->append(buffer, static_cast<size_t>(target - buffer));
                if (rc == E_BUFFER_OVERFLOW)
                    continue;
                if (rc != E_OK)
                    return rc;
                break;
            }
            if (flush)
                break;
        }
        return E_OK;
    }

    // Mirror of from_unicode for bytes. `room` is the number of UTF-16 units offered per call: a
    // small value forces many overflow returns and so tests resuming in the middle of a construct,
    // while a large one avoids them.
    int32_t to_unicode(const std::string& bytes, std::u16string* out, size_t piece = 1000, size_t room = 64)
    {
        out->clear();
        for (size_t at = 0; at < bytes.size() || at == 0; at += piece) {
            const size_t n = std::min(piece, bytes.size() - at);
            const bool flush = at + n >= bytes.size();
            const char* source = bytes.data() + at;
            const char* source_end = source + n;
            for (;;) {
                std::vector<UChar> buffer(room);
                // One offset slot goes with each output unit, so this vector has to be as long as
                // `buffer`. The values are not checked here; OffsetsPointAtTheSourceBytes does
                // that.
                std::vector<int32_t> offsets(room, -2);
                UChar* target = buffer.data();
                const int32_t rc = btk_ucnv_to_unicode(cnv, &target, buffer.data() + room, &source, source_end,
                                                       offsets.data(), flush);
                out->append(reinterpret_cast<char16_t*>(buffer.data()), static_cast<size_t>(target - buffer.data()));
                if (rc == E_BUFFER_OVERFLOW)
                    continue;
                if (rc != E_OK)
                    return rc;
                break;
            }
            if (flush)
                break;
        }
        return E_OK;
    }
};

// Pins the mapping from ICU status to library error code. Several statuses share one code, for
// example the invalid, truncated and illegal character errors all become E_INVALID_CHAR_SEQUENCE,
// and the ICU warnings listed here count as success.
TEST(IcuStatusMapping, EveryStatusHasItsErrorCode)
{
    struct Case {
        UErrorCode status;
        int32_t want;
    };
    const Case cases[] = {
        {U_ZERO_ERROR, E_OK},
        {U_USING_DEFAULT_WARNING, E_OK},
        {U_STRING_NOT_TERMINATED_WARNING, E_OK},
        {U_ILLEGAL_ARGUMENT_ERROR, E_INVALID_ARG},
        {U_MISSING_RESOURCE_ERROR, E_NOT_FOUND},
        {U_INVALID_FORMAT_ERROR, E_INVALID_FORMAT},
        {U_FILE_ACCESS_ERROR, E_NOT_FOUND},
        {U_INTERNAL_PROGRAM_ERROR, E_ERROR},
        {U_MESSAGE_PARSE_ERROR, E_PARSE_ERROR},
        {U_MEMORY_ALLOCATION_ERROR, E_NO_MEMORY},
        {U_INDEX_OUTOFBOUNDS_ERROR, E_OUT_OF_RANGE},
        {U_PARSE_ERROR, E_PARSE_ERROR},
        {U_INVALID_CHAR_FOUND, E_INVALID_CHAR_SEQUENCE},
        {U_TRUNCATED_CHAR_FOUND, E_INVALID_CHAR_SEQUENCE},
        {U_ILLEGAL_CHAR_FOUND, E_INVALID_CHAR_SEQUENCE},
        {U_INVALID_TABLE_FORMAT, E_INVALID_FORMAT},
        {U_INVALID_TABLE_FILE, E_NOT_FOUND},
        {U_BUFFER_OVERFLOW_ERROR, E_BUFFER_OVERFLOW},
        {U_UNSUPPORTED_ERROR, E_UNSUPPORTED},
        {U_RESOURCE_TYPE_MISMATCH, E_ERROR},
        {U_ILLEGAL_ESCAPE_SEQUENCE, E_INVALID_CHAR_SEQUENCE},
        {U_UNSUPPORTED_ESCAPE_SEQUENCE, E_INVALID_CHAR_SEQUENCE},
        {U_NO_SPACE_AVAILABLE, E_BUFFER_OVERFLOW},
        {U_NO_WRITE_PERMISSION, E_ACCESS_DENIED},
        {U_BRK_INTERNAL_ERROR, E_ERROR},
    };
    for (const Case& c : cases)
        EXPECT_EQ(btk_icu_status_to_error(c.status), c.want) << u_errorName(c.status);
}

// A row's slot holds at most one idle converter. Taking empties the slot and makes the caller the
// owner; putting back fills an empty slot, and closes the converter if another one is already
// there.
TEST(ConverterCache, SecondTakeOpensANewConverterAndOneStaysCached)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter* first = nullptr;
    UConverter* second = nullptr;
    ASSERT_TRUE(btk_ucnv_cache_take(&first, ROW_KOI8R, &status));
    ASSERT_TRUE(btk_ucnv_cache_take(&second, ROW_KOI8R, &status));
    EXPECT_NE(first, second);
    EXPECT_EQ(btk_charset_table[ROW_KOI8R].converter, nullptr);
    btk_ucnv_cache_put(first, ROW_KOI8R);
    // After this call `second` is a dangling pointer and must not be used; only `first` survives,
    // in the slot.
    btk_ucnv_cache_put(second, ROW_KOI8R);  // the slot is filled: closed
    EXPECT_EQ(btk_charset_table[ROW_KOI8R].converter, first);
    UConverter* again = nullptr;
    ASSERT_TRUE(btk_ucnv_cache_take(&again, ROW_KOI8R, &status));
    EXPECT_EQ(again, first);
    ucnv_close(again);  // the slot is empty again

    // The same through btkUConverter: both are out of the cache while open.
    btkUConverter* a = nullptr;
    btkUConverter* b = nullptr;
    ASSERT_EQ(btk_ucnv_open(&a, ROW_KOI8R, 0), E_OK);
    ASSERT_EQ(btk_ucnv_open(&b, ROW_KOI8R, -1), E_OK);
    // Opening a with mode 0 and b with mode -1 draws on the same row, so the slot has to be empty
    // while both are open.
    EXPECT_EQ(btk_charset_table[ROW_KOI8R].converter, nullptr);
    btk_ucnv_close(&a);
    UConverter* cached = btk_charset_table[ROW_KOI8R].converter;
    EXPECT_NE(cached, nullptr);
    btk_ucnv_close(&b);
    // Closing the second holder must leave the converter cached by the first in place. Replacing
    // it would leak the old one or break a pointer in use.
    EXPECT_EQ(btk_charset_table[ROW_KOI8R].converter, cached);
}

// Eight threads take and put the same row 300 times each. If two threads ever got the same
// converter, or one got a closed converter, the decoded letter or the take itself could fail.
TEST(ConverterCache, ThreadsShareTheCache)
{
    constexpr int THREADS = 8;
    constexpr int ROUNDS = 300;
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so the counters need no lock. The main thread reads
    // them after the joins, which also keeps the gtest checks out of the workers.
    std::vector<int> failures(THREADS, 0);
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < ROUNDS; ++i) {
                UErrorCode status = U_ZERO_ERROR;
                UConverter* cnv = nullptr;
                if (!btk_ucnv_cache_take(&cnv, ROW_KOI8R, &status)) {
                    ++failures[t];
                    continue;
                }
                UChar out[2];
                const int32_t n = ucnv_toUChars(cnv, out, 2, "\xC1", 1, &status);
                // Byte 0xC1 is U+0430 in KOI8-R. The length is tested first, so `out[0]` is read
                // only when one unit was really written; the comparison adds 0 or 1 to the
                // counter.
                failures[t] += n != 1 || out[0] != 0x0430;
                btk_ucnv_cache_put(cnv, ROW_KOI8R);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < THREADS; ++t)
        EXPECT_EQ(failures[t], 0) << t;
    // Whichever thread put its converter back last, it found the slot either empty and filled it,
    // or already filled. One converter must therefore remain.
    EXPECT_NE(btk_charset_table[ROW_KOI8R].converter, nullptr);
}

TEST(ConverterCache, RefusesSelectorsOutsideTheTable)
{
    for (int32_t selector : {7, 63, -3, -5}) {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* cnv = nullptr;
        EXPECT_FALSE(btk_ucnv_cache_take(&cnv, selector, &status)) << selector;
        EXPECT_EQ(status, U_ILLEGAL_ARGUMENT_ERROR);
    }
    // Starts as a non-null dummy so that the null check below proves that a failed open clears the
    // holder. The dummy must never be dereferenced, which is also why the holder may be closed
    // only after that.
    btkUConverter* holder = reinterpret_cast<btkUConverter*>(1);
    EXPECT_EQ(btk_ucnv_open(&holder, 7, 0), E_CHARCONV_INIT_ERROR);
    EXPECT_EQ(holder, nullptr);
    EXPECT_EQ(btk_ucnv_open(nullptr, ROW_LATIN1, 0), E_INVALID_ARG);
    const UChar* source = nullptr;
    char* target = nullptr;
    EXPECT_EQ(btk_ucnv_from_unicode(nullptr, &target, target, &source, source, true), E_INVALID_ARG);
    btk_ucnv_close(&holder);  // an empty holder is fine
}

// The conversion engines keep their own state structs instead of a btkUConverter. This checks that
// the two functions filling such a state leave it with a usable converter, and in the from-Unicode
// direction with the callback that `subst` selects.
TEST(ConverterCache, EngineStatesGetTheirCallbacks)
{
    int32_t substituted = 0;
    btk_i18n_to_mb_state to_mb{};
    to_mb.row = ROW_KOI8R;
    to_mb.subst = -2;
    to_mb.ctx.mark = &substituted;
    ASSERT_TRUE(btk_ucnv_prepare_from_unicode(&to_mb));
    char out[16];
    UErrorCode status = U_ZERO_ERROR;
    const UChar text[] = {'a', 0x00E9, 'b'};
    const int32_t n = ucnv_fromUChars(to_mb.converter, out, sizeof out, text, 3, &status);
    // The é has no KOI8-R byte, so mode -2 writes it as a segment between 0x01 and 0x02 and sets
    // the mark. The literal is split before `b` because a hex escape takes in all hex digits that
    // follow it.
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), "a\x01o\x02" "b");
    EXPECT_EQ(substituted, 1);
    // The state owns the converter it was given, so it goes back to the slot of the same row
    // rather than being closed here.
    btk_ucnv_cache_put(to_mb.converter, to_mb.row);

    btk_i18n_mb_state mb{U_ZERO_ERROR, ROW_KOI8R, nullptr};
    ASSERT_TRUE(btk_ucnv_take_to_unicode(&mb));
    UChar units[8];
    status = U_ZERO_ERROR;
    ucnv_toUChars(mb.converter, units, 8, "\xC1", 1, &status);
    EXPECT_EQ(units[0], 0x0430);
    btk_ucnv_cache_put(mb.converter, mb.row);
}

// Text between 0x01 and 0x02 passes through unit for byte, without the charset table. A converter
// that sees 0x01 at the end of a call has to hold the units back until it knows whether the
// segment closes, so the result may not depend on the piece size.
TEST(UConverter, TaggedSegmentSplitAcrossCallsComesOutWhole)
{
    // U+0085 has no byte in CP1252: only a segment carries it unchanged.
    Converter c(ROW_CP1252, '?');
    std::string out;
    for (size_t piece : {1, 2, 3, 100}) {
        ASSERT_EQ(c.from_unicode(u"a\x01\x85\x85\x02" u"b\x85", &out, piece), E_OK);
        // The same U+0085 shows both paths: inside the segment it stays byte 0x85, outside it is
        // unmappable and becomes the substitute `?`.
        EXPECT_EQ(out, "a\x01\x85\x85\x02" "b?") << piece;
    }
    // The closing 0x02 never comes: the held units are plain text.
    ASSERT_EQ(c.from_unicode(u"\x01\x85" u"c", &out, 1), E_OK);
    EXPECT_EQ(out, "\x01?c");
    // 18 elements before 0x02 are no segment.
    ASSERT_EQ(c.from_unicode(u"\x01" u"abcdefghijklmnopqr\x02", &out, 4), E_OK);
    EXPECT_EQ(out, "\x01" "abcdefghijklmnopqr\x02");

    std::u16string wide;
    for (size_t piece : {1, 2, 5, 100}) {
        ASSERT_EQ(c.to_unicode("a\x01\x85\x85\x02" "b\x85", &wide, piece), E_OK);
        // In the other direction byte 0x85 inside the segment stays U+0085, while the one after
        // `b` goes through the CP1252 table and becomes U+2026.
        EXPECT_EQ(wide, u"a\x01\x85\x85\x02" u"b\u2026") << piece;
    }
}

// A safe-mode sequence is `=%%%`, three letters per UTF-16 unit, then `%=`. The letters act as
// digits of weight 1024, 32 and 1, with `-` as 0 and `0` to `9` as 1 to 10. So `-68` is 0*1024 +
// 7*32 + 9 = 233, which is U+00E9, and `--2` is 3.
TEST(UConverter, SafeModeSequencesDecodeAcrossCalls)
{
    Converter c(ROW_KOI8R, -1);
    std::string bytes;
    ASSERT_EQ(c.from_unicode(u"x\u00e9\U0001F600y", &bytes), E_OK);
    EXPECT_EQ(bytes, "x=%%%-68%==%%%q0SrF-%=y");
    std::u16string wide;
    for (size_t piece : {1, 3, 7, 100}) {
        // The pieces of 1, 3 and 7 bytes cut the start mark, the triplets and the end mark, so the
        // decoder has to keep an unfinished sequence from one call to the next.
        ASSERT_EQ(c.to_unicode(bytes, &wide, piece), E_OK);
        EXPECT_EQ(wide, u"x\u00e9\U0001F600y") << piece;
    }
    struct Case {
        const char* bytes;
        std::u16string want;
    };
    const Case cases[] = {
        {"=%%%-68xy%=", u"\u00e9"},           // letters after the last triplet are dropped
        {"=%%%q0S%=", u"\ufffd"},             // a high surrogate without its partner
        {"=%%%-6", u"=%%%-6"},                // no end mark: plain text
        {"=%%", u"=%%"},
        // Sequences that would give U+0000, 0x01 or 0x02 stay ordinary text.
        {"a=%%%---%=b", u"a=%%%---%=b"},
        {"=%%%--0%=", u"=%%%--0%="},
        {"=%%%-68--1%=", u"=%%%-68--1%="},
        {"=%%%--1%=", u"=%%%--1%="},
        {"=%%%--2%=", u"\u0003"},
        {"=%%%rF-%=", u"\ufffd"},            // a lone low surrogate
        {"=%%%q0S-68%=", u"\ufffd\u00e9"},  // a high one whose partner is missing
    };
    // One converter serves all cases. Each run ends with a flush, so what an unfinished case left
    // held is released as text and does not leak into the next one.
    for (const Case& k : cases) {
        ASSERT_EQ(c.to_unicode(k.bytes, &wide, 2), E_OK);
        EXPECT_EQ(wide, k.want) << k.bytes;
    }
}

TEST(UConverter, HeldConstructsDecodeAsInOneCall)
{
    // Starts of constructs that the end of a piece leaves open, and what
    // follows them once they turn out to be none: a byte means the same to
    // the row whether the input comes whole or in pieces of any size.
    struct Case {
        int32_t row;
        int32_t mode;
        std::string bytes;
    };
    const Case cases[] = {
        {ROW_SJIS, -1,
         std::string("\x1e\x2d\x1e\x3d\xb4\x02\x38\x3d\x25\x25\x25\x1e\x04\x38\x3d\x25\x25\x25\x1c\x2d\x25\x25\x25\x01"
                     "\x00\x04\x7e\x69\x73\x6f\x38\x38\x35\xbd\x31\x03\x61\x00\x2c\x20\x62\x00\x2d\x4e\x63\x00\x04"
                     "\x01\x00",
                     49)},
        {ROW_SJIS, -1, "=%%%\x1c\x7f\x1a"},
        {ROW_SJIS, -1, "\x82\xa0=%%\x1c=%%%-68%=\x1c\x01" "ab\x1c"},
        {ROW_SJIS, -1, "\x01" "ab\x02\x1c=%%%q0SrF-%=\x1c\x81"},
        {ROW_CP1252, '?', "a\x01\x85\x85\x02\x80\x1c=%%%-68\x80%=\x01\x85"},
        {ROW_CP1252, '?', "\x01\x85\x01\x85\x02=%%%-68%=\x85"},
        {ROW_KOI8R, -1, "x=%%%-68%==%%%q0SrF-%=y=%%%-6\xc1"},
    };
    for (const Case& k : cases) {
        Converter c(k.row, k.mode);
        std::u16string whole;
        // The reference result comes from a single flushed call: the piece is longer than the
        // input, and 256 units are more than these inputs produce, so neither a split nor an
        // overflow affects it.
        ASSERT_EQ(c.to_unicode(k.bytes, &whole, k.bytes.size() + 1, 256), E_OK) << k.bytes;
        // Two units of room make the converter stop for space again and again, yet still fit a
        // surrogate pair. Together with each piece size from one byte to the full input, this puts
        // a boundary at every position of each case.
        for (size_t room : {size_t{2}, size_t{64}}) {
            for (size_t piece = 1; piece <= k.bytes.size(); ++piece) {
                std::u16string got;
                ASSERT_EQ(c.to_unicode(k.bytes, &got, piece, room), E_OK) << k.bytes << " piece " << piece;
                EXPECT_EQ(got, whole) << k.bytes << " piece " << piece << " room " << room;
            }
        }
    }

    // The row's table decides the control bytes, also after a sequence that
    // fell through and after a decoded one.
    Converter sjis(ROW_SJIS, -1);
    std::u16string wide;
    for (size_t piece : {1, 4, 100}) {
        ASSERT_EQ(sjis.to_unicode("=%%%\x1c", &wide, piece, 2), E_OK);
        EXPECT_EQ(wide, u"=%%%\x7f") << piece;
        ASSERT_EQ(sjis.to_unicode("\x1c=%%%-68%=\x1c", &wide, piece, 2), E_OK);
        EXPECT_EQ(wide, u"\x7f\u00e9\x7f") << piece;
    }
}

// The mode decides what an unmappable character becomes: -1 a safe-mode sequence, -2 a tagged
// segment, a positive value that character, and 0 an error. The UTF-16 and UTF-32 rows differ: a
// lone surrogate turns into U+FFFD even in mode 0.
TEST(UConverter, SubstitutionModes)
{
    struct Case {
        int32_t row;
        int32_t mode;
        std::u16string text;
        int32_t want_rc;
        std::string want;
    };
    const Case cases[] = {
        {ROW_KOI8R, -1, u"\u00e9", E_OK, "=%%%-68%="},
        {ROW_KOI8R, -2, u"\u00e9", E_OK, "\x01o\x02"},
        {ROW_KOI8R, '#', u"a\u00e9", E_OK, "a#"},
        {ROW_KOI8R, 0, u"\u00e9", E_INVALID_CHAR_SEQUENCE, ""},
        {ROW_LATIN1, 0, u"\u20ac", E_OK, "\x80"},   // the row's Euro byte
        {BTK_ROW_UTF16LE, 0, u"a\xd800", E_OK, std::string("a\0\xfd\xff", 4)},
        {BTK_ROW_UTF32BE, 0, u"\xdc00", E_OK, std::string("\0\0\xff\xfd", 4)},
    };
    for (const Case& k : cases) {
        Converter c(k.row, k.mode);
        std::string out;
        EXPECT_EQ(c.from_unicode(k.text, &out), k.want_rc) << k.row << " " << k.mode;
        // The output is compared only on success, since a failed conversion may leave a partial
        // result.
        if (k.want_rc == E_OK) {
            EXPECT_EQ(out, k.want) << k.row << " " << k.mode;
        }
    }
}

TEST(UConverter, EuroBytesAndWidenedBytes)
{
    std::u16string wide;
    Converter latin1(ROW_LATIN1, 0);
    ASSERT_EQ(latin1.to_unicode("A\x80" "B\xA4" "C", &wide), E_OK);
    // Both 0x80 and 0xA4 decode to the Euro sign in this row, so two different bytes give the same
    // character and only one of them can come back on encoding.
    EXPECT_EQ(wide, u"A\u20acB\u20acC");
    if (btk_unicode_enabled()) {
        Converter utf8(BTK_CHARSET_UTF8, 0);
        ASSERT_EQ(utf8.to_unicode("a\xff" "b", &wide), E_OK);
        // Byte 0xFF can never occur in UTF-8. It is widened to the code point of the same value,
        // and the call still succeeds, even in mode 0.
        EXPECT_EQ(wide, u"a\u00ff" u"b");
    }
    Converter sjis(47, 0);
    ASSERT_EQ(sjis.to_unicode("\x82\xa0", &wide, 1), E_OK);  // a character split between calls
    EXPECT_EQ(wide, u"\u3042");
}

TEST(UConverter, OffsetsPointAtTheSourceBytes)
{
    Converter c(47, 0);
    const std::string bytes = "a\x82\xa0" "b\x01x\x02";
    const char* source = bytes.data();
    UChar out[16];
    int32_t offsets[16];
    UChar* target = out;
    ASSERT_EQ(btk_ucnv_to_unicode(c.cnv, &target, out + 16, &source, source + bytes.size(), offsets, true), E_OK);
    ASSERT_EQ(target - out, 6);
    // Seven bytes give six units. The two-byte character at offsets 1 and 2 reports its lead byte,
    // which puts `b` at 3. The three units of the tagged segment all report 4, the position of its
    // 0x01, not their own bytes.
    const int32_t want[] = {0, 1, 3, 4, 4, 4};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(offsets[i], want[i]) << i;
}

// After ICU's table some rows replace single characters. The test lets plain ICU encode the
// character the table knows, decodes those bytes with the library, and expects the replacement.
// The last case shows that row 49 leaves U+2015 alone, unlike row 45.
TEST(UConverter, EucJpAndGb2312PostMappings)
{
    struct Case {
        int32_t row;
        UChar icu_gives;
        UChar want;
    };
    const Case cases[] = {
        {50, 0x00A6, 0xFFE4}, {50, 0x2014, 0x2015}, {50, 0x2016, 0x2225}, {50, 0x2212, 0xFF0D},
        {50, 0x301C, 0xFF5E}, {45, 0x2015, 0x2014}, {49, 0x2015, 0x2015},
    };
    for (const Case& k : cases) {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* icu = ucnv_open(btk_charset_table[k.row].name, &status);
        char bytes[8];
        const int32_t n = ucnv_fromUChars(icu, bytes, sizeof bytes, &k.icu_gives, 1, &status);
        ucnv_close(icu);
        ASSERT_TRUE(U_SUCCESS(status));
        Converter c(k.row, 0);
        std::u16string wide;
        ASSERT_EQ(c.to_unicode(std::string(bytes, static_cast<size_t>(n)), &wide), E_OK);
        EXPECT_EQ(wide, std::u16string(1, static_cast<char16_t>(k.want))) << k.row << " " << std::hex << static_cast<int>(k.icu_gives);
    }
}

// Every named row: a sample of its round-trip characters converts to UTF-16
// as ICU's ucnv_convert does (after the post-mappings), in any split of the
// input, and back to the same bytes.
TEST(UConverter, AgreesWithIcuOnEveryCharsetRow)
{
    for (int32_t row = 0; row < BTK_CHARSET_COUNT; ++row) {
        const btk_charset_info& info = btk_charset_table[row];
        if (info.name == nullptr)
            continue;
        UErrorCode status = U_ZERO_ERROR;
        UConverter* icu = ucnv_open(info.name, &status);
        ASSERT_TRUE(U_SUCCESS(status)) << info.name;
        USet* set = uset_openEmpty();
        ucnv_getUnicodeSet(icu, set, UCNV_ROUNDTRIP_SET, &status);
        const int32_t size = uset_size(set);
        // Takes every step-th character so that large sets stay quick: a set of 20000 gives a step
        // of 50 and 400 samples. Below 800 characters the step is 1 and the whole set is used.
        const int32_t step = std::max(1, size / 400);
        // Bytes that the library reads as the Euro sign whatever ICU's table says: the row's own
        // one, and 0xA4 for single-byte rows. Zero means there is none, which is why the loop
        // below tests for it first.
        const uint8_t euro[2] = {info.euro_byte, static_cast<uint8_t>(info.is_multibyte ? 0 : 0xA4)};
        std::u16string text;
        for (int32_t i = 0; i < size; i += step) {
            const UChar32 cp = uset_charAt(set, i);
            // Control characters are left out because 0x01 and 0x02 delimit segments, and U+20AC
            // because the Euro handling differs from ICU. The test also drops the -1 that
            // uset_charAt returns for an index past the last code point.
            if (cp < 0x20 || cp == 0x20AC)
                continue;
            UChar units[2];
            int32_t n = 0;
            U16_APPEND_UNSAFE(units, n, cp);
            char bytes[16];
            UErrorCode char_status = U_ZERO_ERROR;
            const int32_t length = ucnv_fromUChars(icu, bytes, sizeof bytes, units, n, &char_status);
            bool clash = U_FAILURE(char_status);
            // Bytes below 0x80 are ASCII to the converter, whatever the
            // table says (ibm-874 moves DEL to 0x1C).
            clash = clash || (length == 1 && static_cast<uint8_t>(bytes[0]) < 0x80 && bytes[0] != cp);
            // A character is dropped if one of its bytes is a Euro byte, since the library might
            // not decode it as ICU does. Unicode rows skip this and keep their whole sample.
            for (int32_t b = 0; b < length && !info.is_unicode; ++b) {
                const auto byte = static_cast<uint8_t>(bytes[b]);
                clash = clash || (euro[0] != 0 && byte == euro[0]) || (euro[1] != 0 && byte == euro[1]);
            }
            if (!clash || info.is_unicode)
                text.append(reinterpret_cast<char16_t*>(units), static_cast<size_t>(n));
        }
        uset_close(set);

        std::string bytes(text.size() * 8 + 16, '\0');
        status = U_ZERO_ERROR;
        bytes.resize(static_cast<size_t>(ucnv_fromUChars(icu, bytes.data(), static_cast<int32_t>(bytes.size()),
                                                         reinterpret_cast<const UChar*>(text.data()),
                                                         static_cast<int32_t>(text.size()), &status)));
        ucnv_close(icu);
        ASSERT_TRUE(U_SUCCESS(status)) << info.name;

        std::string utf16le(bytes.size() * 4 + 16, '\0');
        status = U_ZERO_ERROR;
        // The target names its byte order, so no byte order mark is written and the units can be
        // rebuilt low byte first: bytes 0x30 0x04 give 0x0430.
        utf16le.resize(static_cast<size_t>(ucnv_convert("UTF-16LE", info.name, utf16le.data(),
                                                        static_cast<int32_t>(utf16le.size()), bytes.data(),
                                                        static_cast<int32_t>(bytes.size()), &status)));
        ASSERT_TRUE(U_SUCCESS(status)) << info.name;
        std::u16string want(utf16le.size() / 2, u'\0');
        for (size_t i = 0; i < want.size(); ++i) {
            char16_t u = static_cast<char16_t>(static_cast<uint8_t>(utf16le[2 * i]) | static_cast<uint8_t>(utf16le[2 * i + 1]) << 8);
            if (row == 45 && u == 0x2015)
                u = 0x2014;
            if (row == 49 || row == 50) {
                const char16_t from[] = {0x00A6, 0x2014, 0x2016, 0x2212, 0x301C};
                const char16_t to[] = {0xFFE4, 0x2015, 0x2225, 0xFF0D, 0xFF5E};
                // No value in `to` appears in `from`, so a unit is changed at most once. A new
                // pair that broke this could be mapped twice as the loop goes on.
                for (int k = 0; k < 5; ++k)
                    if (u == from[k])
                        u = to[k];
            }
            want[i] = u;
        }

        // Mode 0 makes an unmappable character fail the conversion, so a mismatch on the way back
        // cannot hide behind a substitute.
        Converter c(row, 0);
        // Pieces of 7 bytes with 13 units of room put the input and output boundaries at shifting
        // places, also inside multibyte characters; the second size passes everything at once.
        for (size_t piece : {size_t{7}, bytes.size() + 1}) {
            std::u16string got;
            ASSERT_EQ(c.to_unicode(bytes, &got, piece, 13), E_OK) << info.name << " piece " << piece;
            EXPECT_EQ(got, want) << info.name << " piece " << piece;
        }
        if (row == 45 || row == 49 || row == 50)
            continue;  // the post-mapped characters have other bytes
        for (size_t piece : {size_t{5}, text.size() + 1}) {
            std::string back;
            ASSERT_EQ(c.from_unicode(text, &back, piece), E_OK) << info.name;
            EXPECT_EQ(back, bytes) << info.name << " piece " << piece;
        }
    }
}

TEST(UConverter, ConvertsBetweenTwoCharsets)
{
    Converter from(ROW_KOI8R, 0);
    Converter to(BTK_ROW_UTF8, 0);
    const char source_text[] = "\xC1\xC2 z";
    const char* source = source_text;
    char out[32];
    char* target = out;
    // The text goes from KOI8-R through Unicode to UTF-8, so the two letters grow from one byte to
    // two each, and six bytes come out.
    ASSERT_EQ(btk_ucnv_convert(to.cnv, &target, out + sizeof out, from.cnv, &source, nullptr, true, true, true), E_OK);
    EXPECT_EQ(std::string(out, static_cast<size_t>(target - out)), "\xD0\xB0\xD0\xB1 z");
    EXPECT_EQ(*target, 0);  // terminated in place

    source = source_text;
    target = out;
    // Four bytes hold just the two Cyrillic letters, so the space and the `z` no longer fit.
    // Source and target are set back first because the earlier call moved the pointers.
    EXPECT_EQ(btk_ucnv_convert(to.cnv, &target, out + 4, from.cnv, &source, nullptr, true, true, true),
              E_BUFFER_OVERFLOW);
}

TEST(UConverter, CloneAndReset)
{
    Converter c(ROW_CP1252, '?');
    std::string out;
    const UChar held[] = {0x01, 'a'};
    const UChar* source = held;
    char buffer[8];
    char* target = buffer;
    ASSERT_EQ(btk_ucnv_from_unicode(c.cnv, &target, buffer + 8, &source, held + 2, false), E_OK);
    // The 0x01 may open a segment and this call does not flush, so both units are held back and
    // nothing can be written yet. The reset has to discard them, or they would turn up in the next
    // text.
    EXPECT_EQ(btk_ucnv_from_unicode_pending(c.cnv), 2);
    btk_ucnv_reset(c.cnv);
    EXPECT_EQ(btk_ucnv_from_unicode_pending(c.cnv), 0);
    // The clone is a separate object that the caller owns and closes, while `c` closes its own
    // converter at the end of the scope.
    btkUConverter* copy = c.cnv->Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Row(), ROW_CP1252);
    btk_ucnv_close(&copy);
    EXPECT_EQ(btk_ucnv_to_unicode_pending(nullptr), 0);
}

// Break iterators are cached like converters, one idle iterator per language and break type.
// Language index 1 is entry 0 of btk_lang_table. In "hi you" the word boundaries are 0, 2, 3 and
// 6, where the space counts as a piece of its own.
TEST(BreakIterator, WordBoundariesAndTheCache)
{
    btkUBreakIter* iter = nullptr;
    ASSERT_EQ(btk_ubrk_open(&iter, 1, BTK_BREAK_WORD), E_OK);
    const UChar text[] = {'h', 'i', ' ', 'y', 'o', 'u', 0};
    ASSERT_EQ(iter->SetText(text), E_OK);
    EXPECT_EQ(iter->First(), 0);
    EXPECT_EQ(iter->Next(), 2);
    EXPECT_EQ(iter->Next(), 3);
    EXPECT_EQ(iter->Following(3), 6);
    EXPECT_EQ(iter->Next(), UBRK_DONE);
    EXPECT_EQ(btk_ubrk_close(&iter), 1);
    EXPECT_EQ(iter, nullptr);
    UBreakIterator* cached = btk_lang_table[0].break_iters[BTK_BREAK_WORD];
    EXPECT_NE(cached, nullptr);

    ASSERT_EQ(btk_ubrk_open(&iter, 1, BTK_BREAK_WORD), E_OK);
    EXPECT_EQ(btk_lang_table[0].break_iters[BTK_BREAK_WORD], nullptr);  // taken out of the cache
    btkUBreakIter* second = nullptr;
    ASSERT_EQ(btk_ubrk_open(&second, 1, BTK_BREAK_WORD), E_OK);
    // The order matters: `iter` holds the iterator that was cached before, so closing it first
    // puts that same pointer back. Closing `second` first would fill the slot with the other one
    // and fail the check below.
    EXPECT_EQ(btk_ubrk_close(&iter), 1);
    EXPECT_EQ(btk_ubrk_close(&second), 1);  // the slot is filled: closed
    EXPECT_EQ(btk_lang_table[0].break_iters[BTK_BREAK_WORD], cached);

    // The close above set `iter` to null, so closing it again reports 0, as a null holder does; 1
    // means that an iterator was really given up.
    EXPECT_EQ(btk_ubrk_close(&iter), 0);
    EXPECT_EQ(btk_ubrk_close(nullptr), 0);
    EXPECT_EQ(btk_ubrk_open(&iter, 1, 4), E_INVALID_ARG);
    EXPECT_EQ(btk_ubrk_open(nullptr, 1, 0), E_INVALID_ARG);
    // A constructor cannot return an error, so an object made with a bad break type only reports
    // it at first use.
    btkUBreakIter no_iter(1, 9);
    EXPECT_EQ(no_iter.SetText(text), E_NOT_INITIALIZED);
    // Index 0 and indexes outside the table use the current language.
    ASSERT_EQ(btk_ubrk_open(&iter, -7, BTK_BREAK_LINE), E_OK);
    btk_ubrk_close(&iter);
    EXPECT_NE(btk_lang_current_info.break_iters[BTK_BREAK_LINE], nullptr);
}

}  // namespace
