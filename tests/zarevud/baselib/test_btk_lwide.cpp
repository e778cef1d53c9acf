/*
 * Checks the single steps that convert between native bytes, legacy wide units and Unicode, first
 * on a few hand-made table rows and then on the tables that start-up builds in child processes
 * with a Latin-1, a CP1252 and an EUC-JP locale. The steps move the caller's input and output
 * pointers, so after a failure these show how far the conversion got. A positive result means
 * success, -7 that the output is full and -42 that the input has no conversion. The same
 * conversion comes in several forms, which write to a bounded buffer, only count, or write to
 * growing chunks, and the tests hold them to the same text.
 */
#include "zarevud/baselib/btk_lwide.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/zarevud/baselib/i18n_child.h"
#include "zarevud/baselib/btk_i18n.h"
#include "zarevud/baselib/btk_ucnv_cb.h"
#include "zarevud/baselib/btktextchunks.h"
#include "zarevud/rtlcore/btk_alloc.h"

namespace {

using i18n_test::expect_child_passes;
using i18n_test::host_has_locale;
using i18n_test::in_child;

// Small tables in place of the start-up's, restored afterwards: legacy wide
// 0x8001 is U+3042 (bytes 82 A0), 0x00E9 is U+00E9 (E9), 0x9000 is U+1F600
// (bytes 88 EA), and 0x9001 (bytes 88 EB) has no Unicode entry.
class LegacyWideSteps : public testing::Test {
protected:
    void SetUp() override
    {
        // btk_lwide is a global that the converters under test read. It is saved whole and then
        // emptied, so that no field of the start-up tables mixes with the small ones.
        m_saved = btk_lwide;
        btk_lwide = {};
        btk_lwide.cp_by_bytes = m_cp_bytes;
        btk_lwide.cp_by_wide = m_cp_wide;
        btk_lwide.native_count = 4;
        btk_lwide.uni_by_code_point = m_uni_cp;
        btk_lwide.uni_by_wide = m_uni_wide;
        btk_lwide.unicode_count = 3;
        // The rows below are not in key order (0x8001 stands before 0x00E9), so each array is
        // sorted by the key it is looked up with. The literal counts here and in btk_lwide must
        // match the array sizes.
        std::qsort(m_cp_bytes, 4, sizeof(btk_cp_entry), btk_cmp_cp_by_bytes);
        std::qsort(m_cp_wide, 4, sizeof(btk_cp_entry), btk_cmp_cp_by_wide);
        std::qsort(m_uni_cp, 3, sizeof(btk_uni_entry), btk_cmp_uni_by_code_point);
        std::qsort(m_uni_wide, 3, sizeof(btk_uni_entry), btk_cmp_uni_by_wide);
    }
    // The table pointers lead into this fixture object, which ends with the test, so the global
    // has to get its old tables back before that. The test framework runs this after a failed
    // assertion too.
    void TearDown() override { btk_lwide = m_saved; }

    btk_lwide_tables m_saved{};
    // A row is the legacy wide value followed by its bytes, and a single-byte character leaves the
    // second byte zero. The same rows stand in two arrays because each array is sorted by another
    // key.
    btk_cp_entry m_cp_bytes[4] = {{0x8001, {0x82, 0xA0}}, {0x00E9, {0xE9}}, {0x9000, {0x88, 0xEA}}, {0x9001, {0x88, 0xEB}}};
    btk_cp_entry m_cp_wide[4] = {{0x8001, {0x82, 0xA0}}, {0x00E9, {0xE9}}, {0x9000, {0x88, 0xEA}}, {0x9001, {0x88, 0xEB}}};
    btk_uni_entry m_uni_cp[3] = {{0x8001, 0x3042}, {0x00E9, 0x00E9}, {0x9000, 0x1F600}};
    btk_uni_entry m_uni_wide[3] = {{0x8001, 0x3042}, {0x00E9, 0x00E9}, {0x9000, 0x1F600}};
};

TEST_F(LegacyWideSteps, LookupByBytesAndByWide)
{
    struct Case {
        std::string bytes;
        int want;
        uint16_t wide;
    };
    // The result is the number of bytes used, so E9 followed by 'x' gives 1 and leaves the 'x'.
    // The failing rows are a lead byte alone, an unknown lead byte, and the known lead byte 88
    // with a second byte that no row has.
    const Case cases[] = {
        {"\x82\xA0", 2, 0x8001}, {"\xE9x", 1, 0x00E9}, {"\x88\xEB", 2, 0x9001},
        {"\x82", -42, 0},        {"\x83\x41", -42, 0}, {"\x88\x41", -42, 0},
    };
    for (const Case& c : cases) {
        uint16_t wide = 0;
        const int rc = btk_cp_lookup_bytes(&wide, reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(),
                                           btk_lwide.cp_by_bytes, btk_lwide.native_count);
        EXPECT_EQ(rc, c.want) << c.bytes;
        // The wide value has a meaning only after success.
        if (rc > 0) {
            EXPECT_EQ(wide, c.wide) << c.bytes;
        }
    }
    uint8_t out[4] = {};
    EXPECT_EQ(btk_cp_lookup_wide(out, 0x8001, 4, btk_lwide.cp_by_wide, 4), 2);
    EXPECT_EQ(out[0], 0x82);
    EXPECT_EQ(out[1], 0xA0);
    // Two bytes into room for one gives -7, which differs from the -42 for a value that no row
    // holds.
    EXPECT_EQ(btk_cp_lookup_wide(out, 0x8001, 1, btk_lwide.cp_by_wide, 4), -7);
    EXPECT_EQ(btk_cp_lookup_wide(out, 0x7777, 4, btk_lwide.cp_by_wide, 4), -42);
}

TEST_F(LegacyWideSteps, CodePageRuns)
{
    // The literal is split before 'b' because that letter is a hex digit and would join the
    // escape. The text is 5 bytes and 4 characters.
    const std::string native = "a\x82\xA0\xE9" "b";
    const std::u16string lwide = u"a\x8001\x00E9" u"b";
    const auto* in = reinterpret_cast<const uint8_t*>(native.data());
    const auto* in_end = in + native.size();

    char16_t units[8];
    char16_t* out = units;
    const uint8_t* p = in;
    EXPECT_EQ(btk_cp_mbs_to_lwide(&out, units + 8, &p, in_end), 1);
    EXPECT_EQ(std::u16string(units, static_cast<size_t>(out - units)), lwide);
    size_t count = 0;
    p = in;
    EXPECT_EQ(btk_cp_mbs_to_lwide_count(&count, &p, in_end), 1);
    EXPECT_EQ(count, 4u);
    // Exactly as many units as characters: the term form keeps one free.
    out = units;
    p = in;
    EXPECT_EQ(btk_cp_mbs_to_lwide_term(&out, units + 4, &p, in_end), -7);
    // With room for 4 units the fourth stays free for a terminator, so 3 are written. The input
    // pointer stops on the 'b' that was not converted, and a caller can go on from there.
    EXPECT_EQ(out - units, 3);
    EXPECT_EQ(*p, 'b');

    uint8_t bytes[8];
    uint8_t* b = bytes;
    const char16_t* w = lwide.data();
    EXPECT_EQ(btk_cp_lwide_to_mbs(&b, bytes + 8, &w, lwide.data() + lwide.size()), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(b - bytes)), native);
    b = bytes;
    w = lwide.data();
    EXPECT_EQ(btk_cp_lwide_to_mbs_term(&b, bytes + 3, &w, lwide.data() + lwide.size()), -7);
    EXPECT_EQ(b - bytes, 1);  // the two bytes of 0x8001 do not fit before the kept byte
    count = 0;
    w = lwide.data();
    EXPECT_EQ(btk_cp_lwide_to_mbs_count(&count, &w, lwide.data() + lwide.size()), 1);
    EXPECT_EQ(count, native.size());
    const std::u16string unknown = u"\x7777";
    // The value 0x7777 is in no row, so counting fails just as writing would; it does not guess a
    // length.
    w = unknown.data();
    EXPECT_EQ(btk_cp_lwide_to_mbs_count(&count, &w, w + 1), -42);

    // Into growing chunks: the two bytes of 0x8001 straddle the first chunk's end.
    btkTextChunks chunks;
    char* pos = chunks.first;
    char* end = pos + chunks.size;
    const std::u16string filler(btkTextChunks::FIRST_BLOCK - 1, u'z');
    w = filler.data();
    // pos and end are carried from this call to the next one, which goes on in the chunk where
    // this one stopped.
    ASSERT_EQ(btk_cp_lwide_to_mbs_chunks(&chunks, &pos, &end, &w, w + filler.size()), 1);
    w = lwide.data();
    ASSERT_EQ(btk_cp_lwide_to_mbs_chunks(&chunks, &pos, &end, &w, w + lwide.size()), 1);
    size_t length = 0;
    bool failed = false;
    // Detach needs the final pos and end to know how much of the last chunk is in use. It gives
    // one joined buffer, which the test frees.
    char* joined = chunks.Detach(&length, pos, end, &failed, 0);
    ASSERT_FALSE(failed);
    EXPECT_EQ(std::string(joined, length), std::string(filler.size(), 'z') + native);
    btk_free(joined);
}

TEST_F(LegacyWideSteps, UnicodeToLegacyWideSubstitutes)
{
    struct Case {
        std::u16string text;
        int16_t subst;
        size_t room;
        int want_rc;
        std::u16string want;
        int32_t want_flag;
    };
    // The positive result is the number of input units of the last character: 2 when the text ends
    // with a surrogate pair, otherwise 1. In the row with room 9 the 'x' leaves 8 units, one too
    // few for the sequence, so nothing of it is written and the flag stays 0. Lone surrogates fail
    // even with '?' as the substitute, because they are bad input and not a character the tables
    // lack.
    const Case cases[] = {
        {u"a\u3042\U0001F600", 0, 8, 2, u"a\x8001\x9000", 0},
        {u"\u00e9", 0, 8, 1, u"\x00E9", 0},
        {u"x\u4e00", -1, 16, 1, u"x=%%%IF-%=", 1},
        {u"x\U0001F601", -1, 16, 2, u"x=%%%q0SrF0%=", 1},
        {u"x\u4e00", -1, 9, -7, u"x", 0},  // the sequence needs 9 free units
        {u"x\u4e00", 0, 8, -42, u"x", 0},
        {u"x\u4e00", '?', 8, 1, u"x?", 1},
        {u"x\xdc00", '?', 8, -42, u"x", 0},   // a lone low surrogate
        {u"x\xd800", '?', 8, -42, u"x", 0},   // a high surrogate at the end
    };
    for (const Case& c : cases) {
        int32_t flag = 0;
        // The state is made anew for each row, so that the flag and the substitute of one row
        // cannot reach the next.
        btk_i18n_lwide_state state{0, &flag, c.subst};
        char16_t units[16];
        char16_t* out = units;
        const char16_t* in = c.text.data();
        EXPECT_EQ(btk_uni_wide_to_lwide(&out, units + c.room, &in, in + c.text.size(), &state), c.want_rc);
        EXPECT_EQ(std::u16string(units, static_cast<size_t>(out - units)), c.want);
        EXPECT_EQ(flag, c.want_flag);
        size_t count = 0;
        in = c.text.data();
        const int counted = btk_uni_wide_to_lwide_count(&count, &in, in + c.text.size(), &state);
        // Counting has no output that could fill up, so it need not repeat a -7 that came from the
        // room. For this reason only the rows that succeed are compared.
        if (c.want_rc > 0) {
            EXPECT_EQ(counted, c.want_rc);
            EXPECT_EQ(count, c.want.size());
        }
    }
}

TEST_F(LegacyWideSteps, Utf8ToLegacyWide)
{
    struct Case {
        std::string text;
        int16_t subst;
        int want_rc;
        std::u16string want;
    };
    // Here the positive result is the byte length of the last character, 4 or 3. Bytes that are
    // cut short or overlong fail even though '?' is set.
    const Case cases[] = {
        {"a\xE3\x81\x82\xF0\x9F\x98\x80", 0, 4, u"a\x8001\x9000"},
        {"x\xE4\xB8\x80", -1, 3, u"x=%%%IF-%="},
        {"x\xE4\xB8\x80", 0, -42, u"x"},
        {"x\xC3", '?', -42, u"x"},          // cut short
        {"x\xC0\x80", '?', -42, u"x"},     // overlong
    };
    for (const Case& c : cases) {
        // The flag pointer may be null: the row with -1 still writes its sequence, and no flag is
        // reported.
        btk_i18n_lwide_state state{0, nullptr, c.subst};
        char16_t units[16];
        char16_t* out = units;
        const char* in = c.text.data();
        EXPECT_EQ(btk_uni_utf8_to_lwide(&out, units + 16, &in, in + c.text.size(), &state), c.want_rc) << c.text;
        EXPECT_EQ(std::u16string(units, static_cast<size_t>(out - units)), c.want) << c.text;
        size_t count = 0;
        in = c.text.data();
        if (btk_uni_utf8_to_lwide_count(&count, &in, in + c.text.size(), &state) > 0) {
            EXPECT_EQ(count, c.want.size()) << c.text;
        }
    }

    // A safe-mode sequence that meets the end of a chunk continues in the next one.
    btk_wbuf buf;
    btk_wbuf_init(&buf);
    char16_t* pos = buf.first;
    char16_t* end = buf.first + BTK_WBUF_FIRST;
    // The filler leaves 4 units in the first chunk, so the nine-unit sequence is split into
    // \"=%%%\" there and \"IF-%=\" in the next chunk.
    const std::string text = std::string(BTK_WBUF_FIRST - 4, 'y') + "\xE4\xB8\x80";
    const char* in = text.data();
    int32_t flag = 0;
    btk_i18n_lwide_state state{0, &flag, -1};
    ASSERT_EQ(btk_uni_utf8_to_lwide_chunks(&buf, &pos, &end, &in, in + text.size(), &state), 3);
    size_t length = 0;
    bool failed = false;
    // The chunks must be joined before btk_wbuf_reset gives them up. The joined text is read after
    // the reset, so it has to be a buffer of its own, freed separately.
    char16_t* joined = btk_wbuf_finish(&buf, &length, pos, end, &failed, 0);
    btk_wbuf_reset(&buf);
    EXPECT_EQ(std::u16string(joined, length), std::u16string(BTK_WBUF_FIRST - 4, u'y') + u"=%%%IF-%=");
    EXPECT_EQ(flag, 1);
    btk_free(joined);
}

TEST_F(LegacyWideSteps, LegacyWideToUnicode)
{
    const std::u16string lwide = u"a\x8001\x9000";
    char16_t units[8];
    char16_t* out = units;
    const char16_t* in = lwide.data();
    EXPECT_EQ(btk_uni_lwide_to_wide(&out, units + 8, &in, in + lwide.size()), 1);
    EXPECT_EQ(std::u16string(units, static_cast<size_t>(out - units)), u"a\u3042\U0001F600");
    out = units;
    in = lwide.data();
    // Room for 3 units takes 'a' and U+3042 and leaves one. A pair is not split in a bounded
    // buffer, so the output stops at 2.
    EXPECT_EQ(btk_uni_lwide_to_wide(&out, units + 3, &in, in + lwide.size()), -7);  // the pair does not fit
    EXPECT_EQ(out - units, 2);
    const std::u16string missing = u"\x9001";
    in = missing.data();
    // 0x9001 has bytes in the code page rows but no row in the Unicode tables, so this direction
    // fails.
    EXPECT_EQ(btk_uni_lwide_to_wide(&out, units + 8, &in, in + 1), -42);
    size_t count = 0;
    in = lwide.data();
    EXPECT_EQ(btk_uni_lwide_to_wide_count(&count, &in, in + lwide.size()), 1);
    // Three legacy units count as four, because 0x9000 becomes a surrogate pair.
    EXPECT_EQ(count, 4u);

    // A pair that meets the end of a chunk continues in the next one.
    btk_wbuf buf;
    btk_wbuf_init(&buf);
    char16_t* pos = buf.first;
    char16_t* end = buf.first + BTK_WBUF_FIRST;
    const std::u16string filler(BTK_WBUF_FIRST - 1, u'x');
    in = filler.data();
    ASSERT_EQ(btk_uni_lwide_to_wide_chunks(&buf, &pos, &end, &in, in + filler.size()), 1);
    in = lwide.data();
    // The filler left one unit free in the first chunk and this text needs four, so the call has
    // to move pos and end on to a new chunk.
    ASSERT_EQ(btk_uni_lwide_to_wide_chunks(&buf, &pos, &end, &in, in + lwide.size()), 1);
    size_t length = 0;
    bool failed = false;
    char16_t* text = btk_wbuf_finish(&buf, &length, pos, end, &failed, 0);
    btk_wbuf_reset(&buf);
    ASSERT_FALSE(failed);
    EXPECT_EQ(std::u16string(text, length), filler + u"a\u3042\U0001F600");
    btk_free(text);
}

// Tables the start-up built from a host locale.

uint16_t legacy_wide_of_bytes(const char* bytes)
{
    uint16_t wide = 0;
    const int n = btk_cp_lookup_bytes(&wide, reinterpret_cast<const uint8_t*>(bytes), std::char_traits<char>::length(bytes),
                                      btk_lwide.cp_by_bytes, btk_lwide.native_count);
    // Zero stands for \"no entry\", so this helper suits only characters whose wide value is not
    // 0. The input ends at the first zero byte.
    return n > 0 ? wide : 0;
}

// Returns the code point for one legacy unit, or 0 when the tables have none. The buffer holds two
// units because one legacy unit can become a surrogate pair.
char32_t unicode_of_legacy_wide(char16_t wide)
{
    char16_t units[2];
    char16_t* out = units;
    const char16_t* in = &wide;
    if (btk_uni_lwide_to_wide(&out, units + 2, &in, in + 1) < 0)
        return 0;
    // Two units are joined to one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600.
    return out - units == 2 ? 0x10000 + ((units[0] - 0xD800) << 10) + (units[1] - 0xDC00) : units[0];
}

// The substitute is 0, so a character without a legacy form fails and gives 0, and no replacement
// can pass for a real entry. A single unit goes in, so characters that need a surrogate pair
// cannot be asked for.
char16_t legacy_wide_of_unicode(char16_t unit)
{
    btk_i18n_lwide_state state{0, nullptr, 0};
    char16_t out_unit = 0;
    char16_t* out = &out_unit;
    const char16_t* in = &unit;
    return btk_uni_wide_to_lwide(&out, &out_unit + 1, &in, in + 1, &state) > 0 ? out_unit : 0;
}

TEST(LegacyWideTables, Latin1LocaleReadsBothEuroBytesAsTheEuroSign)
{
    // The check comes before the child is started, because without the host locale the child would
    // not get the tables this test is about.
    if (!host_has_locale("en_US.ISO-8859-1"))
        GTEST_SKIP() << "the host has no en_US.ISO-8859-1 locale (scripts/test.sh makes it when run as root)";
    if (!in_child()) {
        expect_child_passes("LANG=en_US.ISO-8859-1");
        return;
    }
    EXPECT_FALSE(btk_locale.native_multibyte);
    EXPECT_GE(btk_lwide.native_count, 250);
    // Equal counts mean that the two directions hold the same number of characters, with no
    // fallback or extra rows, as the last two checks confirm.
    EXPECT_EQ(btk_lwide.unicode_count, btk_lwide.native_count);
    EXPECT_TRUE(btk_lwide.has_florin);
    EXPECT_TRUE(btk_lwide.has_mb_euro);
    EXPECT_EQ(legacy_wide_of_bytes("\x80"), 0x20AC);
    EXPECT_EQ(legacy_wide_of_bytes("\xE9"), 0x00E9);
    // This direction is not the reverse of the one below: U+00A4 goes to legacy 0x00A4, but legacy
    // 0x00A4 comes back as U+20AC.
    EXPECT_EQ(unicode_of_legacy_wide(0x00A4), 0x20AC);
    EXPECT_EQ(unicode_of_legacy_wide(0x00E9), 0x00E9);
    EXPECT_EQ(legacy_wide_of_unicode(0x00E9), 0x00E9);
    EXPECT_EQ(legacy_wide_of_unicode(0x00A4), 0x00A4);
    EXPECT_EQ(btk_lwide.fallback_count, 0);
    EXPECT_EQ(btk_lwide.extra_count, 0);
}

TEST(LegacyWideTables, Cp1252LocaleAddsItsOwnCharactersAsExtras)
{
    if (!host_has_locale("en_US.CP1252"))
        GTEST_SKIP() << "the host has no en_US.CP1252 locale (scripts/test.sh makes it when run as root)";
    if (!in_child()) {
        expect_child_passes("LANG=en_US.CP1252");
        return;
    }
    EXPECT_EQ(btk_lang_current(), 1);
    EXPECT_EQ(btk_lang_current_info.native_compatible, 0);
    EXPECT_TRUE(btk_legacy_differs());
    EXPECT_EQ(btk_charset_table[0].use_fallback, 1);
    // The C runtime gives U+20AC for byte 0x80 here.
    EXPECT_TRUE(btk_lwide.has_wc_euro);
    EXPECT_EQ(legacy_wide_of_bytes("\x80"), 0x20AC);
    EXPECT_EQ(unicode_of_legacy_wide(0x00A4), 0x20AC);
    // U+201C is a CP1252 character outside ISO-8859-1: an extra.
    EXPECT_GT(btk_lwide.extra_count, 0);
    // The legacy wide value of an extra is its code point here, and byte 0x93 reaches the same
    // value through the code page table.
    EXPECT_EQ(legacy_wide_of_unicode(0x201C), 0x201C);
    EXPECT_EQ(legacy_wide_of_bytes("\x93"), 0x201C);
}

TEST(LegacyWideTables, EucJpLocaleBuildsTheLegacyPass)
{
    if (!host_has_locale("ja_JP.EUC-JP"))
        GTEST_SKIP() << "the host has no ja_JP.EUC-JP locale (scripts/test.sh makes it when run as root)";
    if (!in_child()) {
        expect_child_passes("LANG=ja_JP.EUC-JP");
        return;
    }
    EXPECT_EQ(btk_lang_current(), 2);
    EXPECT_TRUE(btk_locale.native_multibyte);
    EXPECT_EQ(btk_lang_current_info.native_compatible, 1);
    EXPECT_STREQ(btk_charset_table[0].name, "IBM-954_P101-2007");
    EXPECT_TRUE(btk_legacy_differs());  // the native row (SJIS) is not the legacy one
    EXPECT_GT(btk_lwide.native_count, 6000);
    EXPECT_GT(btk_lwide.unicode_count, 6000);
    // One character is followed through all three lookups: bytes A4 A2, legacy wide 0x3042 and
    // U+3042. In these tables the wide value equals the code point, unlike the 0x8001 that the
    // fixture above gives the same character.
    EXPECT_EQ(legacy_wide_of_bytes("\xA4\xA2"), 0x3042);
    EXPECT_EQ(unicode_of_legacy_wide(0x3042), 0x3042);
    EXPECT_EQ(legacy_wide_of_unicode(0x3042), 0x3042);
}

}  // namespace
