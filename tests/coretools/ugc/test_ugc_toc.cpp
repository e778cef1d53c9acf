// The table of contents: table lines and their rules, chained tables, the
// old tables, entry lines of both forms, the name index, the data end, the
// tag-flag rules and the process switches.
#include "coretools/ugc/ugc_toc.h"

#include "coretools/ugc/ugc_buffer.h"
#include "coretools/ugc/ugc_chapter.h"
#include "coretools/ugc/ugc_chapter_ops.h"
#include "coretools/ugc/ugc_file.h"
#include "tests/coretools/ugc/ugc_test_container.h"
#include "coretools/services/ct_dbmsop.h"
#include "tests/coretools/files/dka_test_support.h"
#include "tests/coretools/ugc/ugc_test_support.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>
#include <nettle/sha2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

using ugc_test::BANNER;
using ugc_test::Container;
using ugc_test::HEADER;
using ugc_test::toc_table;

// Each line differs in one field from a heading that is accepted, such as 2 4 80 17, so a refusal
// can be put down to that field.
TEST(UgcToc, TableLinesBreakingARuleAreRefused)
{
    const char* lines[] = {
        "#UGC_TOC 3 4 80 17\n",  // form
        "#UGC_TOC 2 1 80 17\n",  // count
        "#UGC_TOC 2 4 -1 17\n",  // line length
        "#UGC_TOC 2 4 80 16\n",  // check value
        "#UGC_TOX 2 4 80 17\n",  // heading
    };
    for (const char* line : lines) {
        Container c(HEADER + BANNER + line + std::string(79, '#') + "\n#END_OF_UGC\n");
        int32_t result = -1;
        std::string notes = ugc_test_notes([&] {
            (void)dbg_info_msg("case", "%s", line); // equal notes in a row print once
            result = read_toc_from_file_low(c.file);
        });
        EXPECT_EQ(result, UGC_NOT_FOUND) << line;
        // The line with the wrong heading is not recognised as a table at all, so just its result
        // is checked; the note about invalid data is expected where the heading is right and a
        // number is not.
        if (std::string(line).rfind("#UGC_TOC", 0) == 0) {
            EXPECT_NE(notes.find("invalid data"), std::string::npos) << line << notes;
        }
    }
}

// Two tables: the first links the second through its last line.
std::string chained(int64_t link_target_from_banner)
{
    char hex[32];
    // Offsets in table lines are hexadecimal, so the target has to be printed that way; a decimal
    // number would send the reader to another place.
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(link_target_from_banner));
    std::string link = std::string("NEXT_TOC_ENTRY ") + hex + " 10 0 1885 1 -1 0 0";
    // Three lines are declared and three given: an entry, a free line of # characters, and the
    // link, which has to be the last line of its table.
    std::string first = toc_table(2, 3, 80, {"Alpha 100 20 12 1885 1 -1 c3 124", std::string(79, '#'), link});
    // Mixes one real entry with a note and a reuse entry, so that the reading test can tell which
    // kinds of line are counted and which can be found by name.
    std::string second = toc_table(2, 4, 80,
                                   {"Beta 200 30 1a 1885 11 -1 1 2", "# a note", "EMPTY_SPACE_FOR_REUSE 0 0 0 1885 1 -1 0 0"});
    return first + second;
}

TEST(UgcToc, ChainedTablesAreReadWithoutTheLinkEntry)
{
    // The second table starts right after the first one.
    int64_t first_size = std::string("#UGC_TOC 2 3 80 17\n").size() + 3 * 80;
    // Link targets count from the start of the banner, so the banner's size is added but not the
    // header's. The first table takes 19 bytes of heading and 3 * 80 of lines, 259 in all.
    int64_t link = static_cast<int64_t>(BANNER.size()) + first_size;
    Container c(HEADER + BANNER + chained(link) + "#END_OF_UGC\n");
    ASSERT_EQ(read_toc_from_file_low(c.file), 0);
    // Six lines are given in the two tables, but the # lines and the link do not become entries,
    // which leaves Alpha, Beta and the reuse entry.
    ASSERT_EQ(ugc_toc_count(c.file), 3);
    EXPECT_EQ(std::u16string(ugc_toc_at(c.file, 0)->name), u"Alpha");
    EXPECT_EQ(std::u16string(ugc_toc_at(c.file, 1)->name), u"Beta");
    EXPECT_EQ(std::u16string(ugc_toc_at(c.file, 2)->name), u"EMPTY_SPACE_FOR_REUSE");
    EXPECT_NE(ugc_toc_find(c.file, u"Alpha"), nullptr);
    ugc_toc_entry* beta = ugc_toc_find(c.file, u"Beta");
    ASSERT_NE(beta, nullptr);
    // Offset, bytes, datlen and format are read as hexadecimal: the text 200 30 1a gives 0x200,
    // 0x30 and 0x1a, and the format text 11 gives 0x11.
    EXPECT_EQ(beta->offset, 0x200);
    EXPECT_EQ(beta->bytes, 0x30);
    EXPECT_EQ(beta->datlen, 0x1a);
    EXPECT_EQ(beta->format, 0x11);
    // The reuse entry keeps its place in the list, as index 2 above shows, but a search by name
    // must not return it as if it were a chapter.
    EXPECT_EQ(ugc_toc_find(c.file, u"EMPTY_SPACE_FOR_REUSE"), nullptr);
    EXPECT_EQ(ugc_toc_find(c.file, u"NEXT_TOC_ENTRY"), nullptr);
    EXPECT_EQ(c.file->toc->table_count, 2);
}

TEST(UgcToc, ALinkBackToATableAlreadyReadIsABadChain)
{
    // The link names the first table's own position.
    Container c(HEADER + BANNER + chained(static_cast<int64_t>(BANNER.size())) + "#END_OF_UGC\n");
    int32_t result = -1;
    std::string notes = ugc_test_notes([&] { result = read_toc_from_file_low(c.file); });
    // Following such a link again and again would never end, so the reader has to notice the
    // repeated position, give up with UGC_CORRUPT and mark the file through bad_toc.
    EXPECT_EQ(result, UGC_CORRUPT);
    EXPECT_NE(notes.find("bad R24 TOC."), std::string::npos) << notes;
    EXPECT_EQ(c.file->bad_toc, 1);
}

TEST(UgcToc, AnOldTableWhoseLinkHasNoOffsetIsCorrupt)
{
    std::string table = "@Toc \n";
    // The old table has no count in its heading; it is made of 128 lines, each with the prefix "2
    // 1 ", 80 characters of text and a newline.
    for (int i = 0; i < 128; i++) {
        std::string text = i == 0     ? "Alpha 10 20 1 1200 1 -1 0 0"
                           : i == 127 ? "NEXT_TOC_ENTRY 0 0 1 1200 1 -1 0 0"
                                      : "#";
        // Pads with blanks to the full width, since lines of the old table have a fixed length and
        // a short one would shift all that follow.
        text.resize(80, ' ');
        table += "2 1 " + text + "\n";
    }
    Container c(HEADER + BANNER + table + "#END_OF_UGC\n", 1250);
    int32_t result = 0;
    std::string errors = ugc_test_errors([&] { result = read_toc_from_file_low(c.file); });
    EXPECT_NE(result, 0);
    EXPECT_NE(errors.find("toc line corrupted! Can't get next toc offset in"), std::string::npos) << errors;
    // 1250 is the version the container was opened with, not the 1200 written in the table lines,
    // and the message has to name it.
    EXPECT_NE(errors.find(", 1250"), std::string::npos) << errors;
}

TEST(UgcToc, AnOldTableIsReadWithItsPrefix)
{
    std::string table = "@Toc \n";
    for (int i = 0; i < 128; i++) {
        // The entry stands on the fourth line, after three free ones, so the reader must go past #
        // lines instead of stopping at the first.
        std::string text = i == 3 ? "Alpha 10 20 1 1200 1 -1 0 0" : "#";
        text.resize(80, ' ');
        table += "2 1 " + text + "\n";
    }
    Container c(HEADER + BANNER + table + "#END_OF_UGC\n", 1250);
    ASSERT_EQ(read_toc_from_file_low(c.file), 0);
    ASSERT_EQ(ugc_toc_count(c.file), 1);
    // The version comes from the entry's own line, 1200, and not from the container's 1250.
    EXPECT_EQ(ugc_toc_find(c.file, u"Alpha")->version, 1200);
    // The stored length covers the whole line: 4 characters of prefix, 80 of text and the newline
    // make 85.
    EXPECT_EQ(c.file->toc->tables[0].entry_length, 85);
    EXPECT_EQ(std::string(c.file->toc->tables[0].prefix), "2 1 ");
}

TEST(UgcToc, EntryLinesOfBothFormsReadBackEqual)
{
    // Set to zero first because the copy of the name below writes no terminator; the zeros behind
    // it end the string.
    ugc_toc_entry entry{};
    std::u16string name = u"Chapter_7";
    name.copy(entry.name, name.size());
    entry.offset = 0x1234;
    entry.bytes = 0x56;
    entry.datlen = 0x44;
    entry.column4 = 1;
    entry.version = 1885;
    entry.format = 0x19;
    entry.ratio = -1;
    entry.check1 = 0xc3;
    entry.check2 = 0xffff;
    for (int32_t form : {1, 2}) {
        // One byte more than the 80 asked for. The newline takes index 79, and the parser is given
        // a string built from exactly 80 characters.
        char line[81];
        ASSERT_EQ(ugc_print_toc_line(&entry, form, line, 80), 1);
        EXPECT_EQ(line[79], '\n');
        ugc_toc_entry back{};
        // The 1000 passed here differs from the entry's 1885, so equal versions afterwards show
        // that the number was taken from the line.
        ASSERT_EQ(ugc_parse_toc_line(std::string(line, 80).c_str(), form, 1000, &back), 1);
        EXPECT_EQ(std::u16string(back.name), name);
        EXPECT_EQ(back.offset, entry.offset);
        EXPECT_EQ(back.bytes, entry.bytes);
        // Form 1 has no room for datlen, so it reads back as 0; the other members compared here
        // survive in both forms.
        EXPECT_EQ(back.datlen, form == 2 ? entry.datlen : 0);
        EXPECT_EQ(back.version, entry.version);
        EXPECT_EQ(back.format, entry.format);
        EXPECT_EQ(back.ratio, entry.ratio);
        EXPECT_EQ(back.check1, entry.check1);
        EXPECT_EQ(back.check2, entry.check2);
    }
    char short_line[21];
    // In form 2 this entry needs 39 characters before any padding, so a width of 20 cannot hold it
    // and the printer returns 0 instead of a cut line.
    EXPECT_EQ(ugc_print_toc_line(&entry, 2, short_line, 20), 0) << "a line that does not fit";
}

TEST(UgcToc, LinesWithoutAnEntry)
{
    // Four ways to hold no entry: a line starting with #, an empty line, a name one character too
    // long, and a name without any numbers.
    ugc_toc_entry entry{};
    const char* lines[] = {
        "#### free",
        "",
        "Name_of_thirty_five_characters_xxxx 10 20 0 1885 1 -1 0 0",
        "Lonely",
    };
    for (const char* line : lines)
        EXPECT_EQ(ugc_parse_toc_line(line, 2, 1885, &entry), 0) << line;
    // The same numbers with a name of 34 characters are accepted, which puts the limit exactly
    // between 34 and 35.
    EXPECT_EQ(ugc_parse_toc_line("Name_of_thirty_four_characters_xxx 10 20 0 1885 1 -1 0 0", 2, 1885, &entry), 1);
}

TEST(UgcToc, DataEndIsTheLaterOfChapterAndTable)
{
    Container c(ugc_test::empty_container(4));
    ASSERT_EQ(read_toc_from_file_low(c.file), 0);
    int64_t end = 0;
    ASSERT_EQ(ugc_get_data_end(c.file, &end), 0);
    // The table starts after header and banner; its heading line is 19 bytes with the newline and
    // its four lines take 80 each, so it covers 339 bytes.
    int64_t table_end = static_cast<int64_t>(HEADER.size() + BANNER.size()) + 19 + 4 * 80;
    EXPECT_EQ(end, table_end);
    // The entry is placed in the list without any data being written; offset and bytes are what
    // the data end is worked out from, so the end moves to 1050 past the header.
    ugc_toc_entry entry{};
    entry.offset = 1000;
    entry.bytes = 50;
    ASSERT_NE(ugc_toc_store(c.file, &entry, -1), nullptr);
    ASSERT_EQ(ugc_get_data_end(c.file, &end), 0);
    EXPECT_EQ(end, static_cast<int64_t>(HEADER.size()) + 1000 + 50) << "offsets count from the banner";
}

TEST(UgcToc, AChapterOfNoBytesLeavesTheDataEndToTheNextOne)
{
    // A structural chapter has no name line: written empty, it starts where
    // the next chapter starts, which must not be overwritten by the one
    // after it.
    Container c(ugc_test::empty_container());
    ASSERT_EQ(ugc_write_binary_tag_low(c.file, u"LEGACY_UD", nullptr, 0, 0, 0, nullptr), 0);
    ASSERT_EQ(ugc_write_binary_tag_low(c.file, u"First", "first", 5, 0, 0, nullptr), 0);
    ASSERT_EQ(ugc_write_binary_tag_low(c.file, u"Second", "second", 6, 0, 0, nullptr), 0);
    // First may start where the empty chapter does, but Second must come after First. Equal
    // offsets would mean that the empty chapter had been taken for the last one and First
    // overwritten.
    EXPECT_NE(ugc_toc_find(c.file, u"Second")->offset, ugc_toc_find(c.file, u"First")->offset);
    // Reopened so that the reads below depend on the table as stored in the file and not on
    // entries kept from writing.
    c.open();
    for (const auto& [tag, data] : {std::pair{u"First", "first"}, std::pair{u"Second", "second"}}) {
        char back[16] = {};
        EXPECT_EQ(ugc_read_binary_tag_low(c.file, tag, back, sizeof back, 0, nullptr),
                  static_cast<int32_t>(std::strlen(data)));
        EXPECT_STREQ(back, data);
    }
    const std::string bytes = c.bytes();
    // A named chapter is its # line followed directly by the data, with no newline after it.
    // LEGACY_UD leaves nothing in this tail, since it has neither a name line nor bytes.
    const std::string tail = "#First\nfirst#Second\nsecond#END_OF_UGC\n";
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
}

// Gives the digest as 64 lower case digits. The two-digit format keeps leading zeros, without
// which the text could not be compared with a fixed string.
std::string sha256_hex(const std::string& bytes)
{
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, SHA256_DIGEST_SIZE, digest);
    std::string hex;
    char pair[3];
    for (uint8_t byte : digest) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}

// Several hundred chapters in tables of eight lines, with deletions of
// older and of the newest chapters, rewrites of both and a reopen between
// the writes: every chapter reads back, and the file's bytes (by their
// digest) are those of a writer that found each free line and the data end
// by a full scan of entries and tables.
TEST(UgcToc, WritesAmongDeletionsAndRewritesKeepTheirBytes)
{
    // Eight lines per table is far too few for the chapters written below, so the run has to add
    // and link many tables.
    Container c(ugc_test::empty_container(8));
    // Two letters make the name: 27 gives Chapter_Bb. Names are unique and stay within the letters
    // up to 675, so the loop's 400 chapters fit.
    auto tag = [](int32_t i) {
        return u"Chapter_" + std::u16string(1, static_cast<char16_t>(u'A' + i / 26)) +
               std::u16string(1, static_cast<char16_t>(u'a' + i % 26));
    };
    // The expected contents by chapter number. It must follow each write and deletion below, as
    // the final check reads back exactly what is in it.
    std::map<int32_t, std::string> kept;
    // The round changes both length and letter, so an old version cannot pass for a new one.
    // Chapter 6 in round 1 is (222 + 11) % 300 + 1 = 234 bytes of h.
    auto write = [&](int32_t i, int32_t round) {
        const std::string data(static_cast<size_t>((i * 37 + round * 11) % 300 + 1),
                               static_cast<char>('a' + (i + round) % 26));
        kept[i] = data;
        return ugc_write_binary_tag_low(c.file, tag(i).c_str(), data.data(), static_cast<int32_t>(data.size()), 0, 0,
                                        nullptr);
    };
    for (int32_t i = 0; i < 400; i++) {
        // Reopening in the middle makes the later writes work from state read out of the file
        // rather than built up by the earlier writes.
        if (i == 250)
            c.open();
        ASSERT_EQ(write(i, 0), 0) << i;
        // An older chapter goes unless the newest-chapter rule took it.
        if (i % 5 == 4 && ugc_toc_find(c.file, tag(i - 3).c_str())) {
            // At i = 9 this deletes chapter 6. At i = 24 there is nothing to do, because chapter
            // 21 was already removed as the newest one, 21 % 11 being 10.
            ASSERT_EQ(ugc_delete_tagstruct(c.file, tag(i - 3).c_str()), 0) << i;
            kept.erase(i - 3);
        }
        // Rewritten: an older chapter, maybe deleted by now, and the newest.
        if (i % 13 == 12) {
            // At i = 12 this brings back chapter 6, deleted at i = 9, with the data of round 1.
            ASSERT_EQ(write(i - 6, 1), 0) << i;
        }
        if (i % 17 == 16) {
            ASSERT_EQ(write(i, 2), 0) << i;
        }
        if (i % 11 == 10) {
            // Runs after the rewrite above, so where both apply, as at i = 186, the chapter is
            // rewritten first and then removed. Changing the order of these steps changes the
            // file's bytes.
            ASSERT_EQ(ugc_delete_tagstruct(c.file, tag(i).c_str()), 0) << i;
            kept.erase(i);
        }
    }
    c.open();
    for (const auto& [i, data] : kept) {
        std::string back(400, '\0');
        const int32_t got = ugc_read_binary_tag_low(c.file, tag(i).c_str(), back.data(), 400, 0, nullptr);
        // A negative result is an error code; taken as 0 it compares an empty string with data of
        // at least one byte and fails plainly, instead of turning into a huge length.
        EXPECT_EQ(back.substr(0, static_cast<size_t>(std::max(got, 0))), data) << i;
    }
    c.close();
    const std::string bytes = c.bytes();
    EXPECT_EQ(bytes.size(), 111809u);
    // Depends on the names, data, order of steps and table size above, so a change to any of them
    // needs a new size and digest even when the writer itself is unchanged.
    EXPECT_EQ(sha256_hex(bytes), "dc8724dc2ad01170a7e5f8d2d021e7d7ab03f002fa35ce0da519f68150f8cb3f");
}

TEST(UgcTagFlags, FormatWordsFromTagFlags)
{
    struct Case {
        int32_t version;
        int32_t flags;
        int32_t format;
    };
    // Version 1061 answers a wish for both compressing and enciphering with LZW alone, 1062 with
    // the combined method. A compressed chapter stays typed in spite of UGC_TAG_NOT_TYPED, and
    // UGC_TAG_RAW wins over UGC_TAG_TYPED.
    const Case cases[] = {
        {1061, UGC_TAG_COMPRESS | UGC_TAG_ENCIPHER, UGC_FMT_LZW | UGC_FMT_TYPED},
        {1062, UGC_TAG_COMPRESS | UGC_TAG_ENCIPHER, UGC_FMT_LZW_CIPHER | UGC_FMT_TYPED},
        {1062, UGC_TAG_COMPRESS | UGC_TAG_ENCIPHER | UGC_TAG_NOT_TYPED, UGC_FMT_LZW_CIPHER | UGC_FMT_TYPED},
        {1062, UGC_TAG_ENCIPHER | UGC_TAG_NOT_TYPED, UGC_FMT_CIPHER},
        {1885, UGC_TAG_RAW, UGC_FMT_PLAIN | UGC_FMT_RAW},
        {1885, UGC_TAG_RAW | UGC_TAG_TYPED, UGC_FMT_PLAIN | UGC_FMT_RAW},
        {1885, 0, UGC_FMT_PLAIN | UGC_FMT_TYPED},
        {1885, UGC_TAG_NOT_TYPED | UGC_TAG_NO_COMPRESS, UGC_FMT_PLAIN},
        {1885, UGC_TAG_ENCIPHER | UGC_TAG_CIPHER_0X80 | UGC_TAG_NOT_TYPED, UGC_FMT_CIPHER | UGC_FMT_TAG_0X200},
    };
    ugc_file* file = ugc_file_alloc(nullptr, nullptr);
    // Deferring applies to chapter files only, so this keeps the expected words independent of the
    // UGC_DEFER_COMPCRYPTO switch.
    file->chapter_file = 0;
    for (const Case& c : cases) {
        file->version = c.version;
        ugc_tag_decisions d;
        // Works in two steps: the flags and the file's version become separate decisions, and
        // select_ugc_format then joins these into one word.
        ugc_determine_tag_flags(file, c.flags, u"Chapter", 0, 0, &d);
        int32_t format = select_ugc_format(d.encipher, d.compress, d.method, d.typed, d.drm, c.flags,
                                           d.defer_compress, d.defer_cipher);
        EXPECT_EQ(format, c.format) << c.version << " " << c.flags;
        EXPECT_EQ(ugc_format_is_valid(format), 1);
    }
    (void)ugc_dispose(&file, 0);
}

TEST(UgcTagFlags, ValidFormatWords)
{
    EXPECT_EQ(ugc_format_is_valid(0), 1);
    EXPECT_EQ(ugc_format_is_valid(0x20), 1);
    EXPECT_EQ(ugc_format_is_valid(0x19), 0) << "typed and raw at once";
    EXPECT_EQ(ugc_format_is_valid(0x1001), 0) << "a bit above 0x800";
    // The low part of the word names one method; 1 to 6 appear in the test of copied chapters
    // below, and 7 is refused.
    EXPECT_EQ(ugc_format_is_valid(0x7), 0);
    EXPECT_EQ(ugc_format_is_valid(0x8 | 0x200 | 4), 1);
}

// Goes round in a circle: a format word is turned into flags, the flags into decisions and these
// back into a word, which must be the one it started from, or a copied chapter would be stored in
// another form.
TEST(UgcTagFlags, CopiedChaptersKeepTheirWishes)
{
    const int32_t formats[] = {1, 2 | 0x8, 3 | 0x80, 4, 5, 6 | 0x10};
    for (int32_t format : formats) {
        int32_t flags = ugc_tag_flags_of_format(format);
        ugc_file* file = ugc_file_alloc(nullptr, nullptr);
        file->version = 1885;
        file->chapter_file = 0;
        ugc_tag_decisions d;
        ugc_determine_tag_flags(file, flags, u"Chapter", 0, 1, &d);
        EXPECT_EQ(select_ugc_format(d.encipher, d.compress, d.method, d.typed, d.drm, flags, 0, 0), format) << format;
        (void)ugc_dispose(&file, 0);
    }
}

TEST(UgcSwitches, ValuesOfTheSwitches)
{
    // Just the exact lower case word gives 2; other spellings, longer words and an unset variable
    // all give 1.
    EXPECT_EQ(ugc_zsc_mode_of("all"), 2);
    EXPECT_EQ(ugc_zsc_mode_of("ALL"), 1);
    EXPECT_EQ(ugc_zsc_mode_of("all2"), 1);
    EXPECT_EQ(ugc_zsc_mode_of(nullptr), 1);
    // Both spellings of false and an unset variable switch deferring off, while 1 switches it on.
    EXPECT_EQ(ugc_defer_switch_of("False"), 0);
    EXPECT_EQ(ugc_defer_switch_of("false"), 0);
    EXPECT_EQ(ugc_defer_switch_of("1"), 1);
    EXPECT_EQ(ugc_defer_switch_of(nullptr), 0);
}

TEST(UgcSwitches, DeferringIsForChapterFilesOnly)
{
    ugc_file* file = ugc_file_alloc(nullptr, nullptr);
    ::setenv("UGC_DEFER_COMPCRYPTO", "False", 1);
    // The variable takes effect when the switches are reread, so this call has to follow each
    // change of the environment, including the removal at the end, which keeps later tests from
    // seeing the value set here.
    ugc_reread_switches();
    file->chapter_file = 1;
    EXPECT_EQ(ugc_defer_compcrypto_on(file), 0);
    ::setenv("UGC_DEFER_COMPCRYPTO", "1", 1);
    ugc_reread_switches();
    EXPECT_EQ(ugc_defer_compcrypto_on(file), 1);
    // Without a file there is no chapter_file to ask, and the switch alone decides.
    EXPECT_EQ(ugc_defer_compcrypto_on(nullptr), 1);
    file->chapter_file = 0;
    EXPECT_EQ(ugc_defer_compcrypto_on(file), 0);
    ::unsetenv("UGC_DEFER_COMPCRYPTO");
    ugc_reread_switches();
    (void)ugc_dispose(&file, 0);
}

// A save for wrapper generation into a data-management workspace is never
// deferred; other saves there, and such saves elsewhere, are.
TEST(UgcSwitches, WrapperSavesIntoDataManagementPathsAreNotDeferred)
{
    // Runs in a child process because the environment, the switches and the test location are
    // changed for the whole process. Its exit code is the number of failed cases.
    const ForkResult child = run_in_child([]() -> int {
        ::setenv("UGC_DEFER_COMPCRYPTO", "1", 1);
        ugc_reread_switches();
        ugc_file* file = ugc_file_alloc(nullptr, nullptr);
        file->chapter_file = 1;
        file->file = dka_new_file_from_path("/d/a.prt");
        // The return of 100 for a failed setup cannot be mistaken for a count of failures, which
        // is at most 4.
        if (!give_test_location_kind(file->file))
            return 100;
        DbmsOp_Info save{};
        (void)dbmsop_info_init(&save, DBMSOP_ACTION_SAVE, -1, u"a.prt", nullptr, 1);
        // The file merely points at the local save record, so changes to the record in the loop
        // below are seen by the next call.
        file->context = &save;
        struct Case {
            const char16_t* location;
            int32_t wrapper_generation;
            int32_t deferred;
        };
        // Both conditions are needed to prevent deferring: a workspace location without wrapper
        // generation is deferred, and so is wrapper generation into /home/.
        const Case cases[] = {{u"zqws:ws/", 1, 0}, {u"vdcs:", 1, 0}, {u"zqws:ws/", 0, 1}, {u"/home/", 1, 1}};
        int failures = 0;
        for (const Case& c : cases) {
            s_test_location_string = c.location;
            save.save.wrapper_generation = c.wrapper_generation;
            if (ugc_defer_compcrypto_on(file) != c.deferred) {
                const std::u16string location = c.location;
                std::printf("%s %d\n", std::string(location.begin(), location.end()).c_str(), c.wrapper_generation);
                failures++;
            }
        }
        // Detached before the record is cleared and the file disposed of, so that neither step
        // leaves the file pointing at a cleared record.
        file->context = nullptr;
        (void)dbmsop_info_clear(&save);
        (void)ugc_dispose(&file, 1);
        return failures;
    });
    EXPECT_EQ(child.exit_code, 0) << child.out << child.err;
}

} // namespace
