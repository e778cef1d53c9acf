// Chapters of a flat container file: writing raw, text and structure
// chapters with their entries and check sums, reading them back whole and
// in phases, the portion rules, level lines, labelled chapters, refused
// names and formats, and files that reopen with the same table of contents.
#include "coretools/ugc/ugc_chapter.h"

#include "coretools/services/qor_registry.h"
#include "coretools/ugc/internal/ugc_chapter_names.h"
#include "coretools/ugc/ugc_buffer.h"
#include "coretools/ugc/ugc_chapter_ops.h"
#include "coretools/ugc/ugc_compress.h"
#include "coretools/ugc/ugc_file.h"
#include "coretools/ugc/ugc_message.h"
#include "coretools/ugc/ugc_toc.h"
#include "tests/coretools/ugc/ugc_test_container.h"
#include "tests/coretools/ugc/ugc_test_dict.h"
#include "tests/coretools/ugc/ugc_test_support.h"
#include "tests/support/child_process.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using ugc_test::Container;
using ugc_test::empty_container;

// Writes data as one whole raw chapter: portion 0 means begin and finish in the same call, and no
// label is given. The answer is the library's result, 0 on success.
int32_t write_raw(ugc_file* file, const char16_t* tag, const std::string& data, int32_t flags = 0)
{
    return ugc_write_binary_tag_low(file, tag, data.data(), static_cast<int32_t>(data.size()), 0, flags, nullptr);
}

// Reads a raw chapter in one call and gives exactly the bytes that came back. A negative count
// becomes "<failed>", which keeps a refused or missing chapter apart from an empty one, whose
// result is "". Chapters bigger than the default room of 65536 bytes need a larger size from the
// caller.
std::string read_raw(ugc_file* file, const char16_t* tag, int32_t size = 1 << 16)
{
    std::string out(static_cast<size_t>(size), '\0');
    int32_t got = ugc_read_binary_tag_low(file, tag, out.data(), size, 0, nullptr);
    if (got < 0)
        return "<failed>";
    out.resize(static_cast<size_t>(got));
    return out;
}

// Notes of body with a distinct note first (equal notes in a row print once).
template<typename Body>
std::string notes_of(Body body)
{
    // The notes are returned as one string, so callers look for a fragment with find and print the
    // whole string when the fragment is absent.
    return ugc_test_notes([&] {
        (void)dbg_info_msg("test", "start");
        body();
    });
}

TEST(UgcChapterWrite, RawChapterEntryAndCheckSums)
{
    Container c(empty_container());
    ASSERT_EQ(write_raw(c.file, u"Data", "ab"), 0);
    ugc_toc_entry* entry = ugc_toc_find(c.file, u"Data");
    ASSERT_NE(entry, nullptr);
    // The size in the entry covers the name line too: "#", the four letters of the tag and the
    // newline make 6 bytes, then come the 2 bytes of data. datlen counts the data alone.
    EXPECT_EQ(entry->bytes, 2 + 4 + 2);
    EXPECT_EQ(entry->datlen, 2);
    // Both sums run over the data and leave out the name line. 'a' is 0x61 and 'b' is 0x62, so the
    // first sum ends at 0x61 + 0x62 = 0xC3, and the second, which adds up the running values of
    // the first, at 0x61 + 0xC3 = 0x124.
    EXPECT_EQ(entry->check1, 0x00C3);
    EXPECT_EQ(entry->check2, 0x0124);
    EXPECT_EQ(entry->format, UGC_FMT_PLAIN | UGC_FMT_RAW);
    // A ratio of -1 marks a chapter that is stored uncompressed.
    EXPECT_EQ(entry->ratio, -1);
    EXPECT_EQ(entry->version, 1885);
    EXPECT_EQ(read_raw(c.file, u"Data"), "ab");

    // The file reads back after the chapter: its bytes, then the end mark.
    std::string bytes = c.bytes();
    int64_t end = 0;
    ASSERT_EQ(ugc_get_data_end(c.file, &end), 0);
    // The end mark "#END_OF_UGC\n" is 12 bytes long and lies directly behind the data end, so
    // nothing may follow it in the file.
    EXPECT_EQ(static_cast<int64_t>(bytes.size()), end + 12);
    EXPECT_EQ(bytes.substr(bytes.size() - 12), "#END_OF_UGC\n");
    // Raw data gets no closing newline: the end mark follows the last data byte at once. A reader
    // therefore needs the length from the table and can't find the end by looking for a line.
    EXPECT_NE(bytes.find("#Data\nab#END_OF_UGC\n"), std::string::npos);
    c.open();
    EXPECT_EQ(read_raw(c.file, u"Data"), "ab");
}

TEST(UgcChapterWrite, ChaptersFillFreeLinesThenChainANewTable)
{
    // Three lines a table leave room for two entries and the link to the next table. Seven
    // chapters then fill tables of 2, 2, 2 and 1 entries, which is the count of 4 checked below.
    Container c(empty_container(3));
    std::vector<std::u16string> tags;
    for (int i = 0; i < 7; i++)
        tags.push_back(u"Chapter" + std::u16string(1, static_cast<char16_t>(u'a' + i)));
    // Each chapter differs in length (1, 101, 201 up to 601 bytes) and in its fill letter, so an
    // entry that pointed at a neighbour's data would show up when read back.
    for (size_t i = 0; i < tags.size(); i++)
        ASSERT_EQ(write_raw(c.file, tags[i].c_str(), std::string(i * 100 + 1, static_cast<char>('a' + i))), 0);
    EXPECT_EQ(c.file->toc->table_count, 4) << "two entries a table, the last line links";
    c.open();
    ASSERT_EQ(read_toc_from_file_low(c.file), 0);
    ASSERT_EQ(ugc_toc_count(c.file), 7);
    for (size_t i = 0; i < tags.size(); i++) {
        EXPECT_EQ(std::u16string(ugc_toc_at(c.file, static_cast<int32_t>(i))->name), tags[i]);
        EXPECT_EQ(read_raw(c.file, tags[i].c_str()), std::string(i * 100 + 1, static_cast<char>('a' + i)));
    }
    // The data end must still be right after new tables were placed between the chapters, with
    // only the end mark behind it.
    int64_t end = 0;
    ASSERT_EQ(ugc_get_data_end(c.file, &end), 0);
    EXPECT_EQ(static_cast<int64_t>(c.bytes().size()), end + 12);
}

TEST(UgcChapterWrite, AChapterWrittenAgainReplacesItsEntry)
{
    // Writing under a tag that is already in the table must reuse its entry. The second text is
    // longer than the first, so it could not simply be laid over the old bytes, and the count is
    // checked again after reopening.
    Container c(empty_container());
    ASSERT_EQ(write_raw(c.file, u"Data", "first"), 0);
    ASSERT_EQ(write_raw(c.file, u"Data", "second version"), 0);
    EXPECT_EQ(ugc_toc_count(c.file), 1);
    c.open();
    EXPECT_EQ(read_raw(c.file, u"Data"), "second version");
    EXPECT_EQ(ugc_toc_count(c.file), 1);
}

TEST(UgcChapterWrite, RawChapterInThreeCallsEqualsOneCall)
{
    Container c(empty_container(6));
    std::string data(300000, 'x');
    // Multiplying by 7 and cutting to a byte runs through all 256 values before it repeats, so the
    // data holds zero bytes, newlines and bytes above 127 as well.
    for (size_t i = 0; i < data.size(); i++)
        data[i] = static_cast<char>(i * 7);
    ASSERT_EQ(write_raw(c.file, u"Whole", data), 0);
    // The pieces are 1000, 200000 and 99000 bytes, 300000 together. Length and check sums have to
    // carry over from call to call, otherwise the entry of "Parts" would describe only its last
    // piece and differ from that of "Whole".
    ASSERT_EQ(ugc_write_binary_tag_low(c.file, u"Parts", data.data(), 1000, UGC_PORTION_BEGIN, 0, nullptr), 0);
    ASSERT_EQ(ugc_write_binary_tag_low(c.file, u"Parts", data.data() + 1000, 200000, UGC_PORTION_CONTINUE, 0, nullptr),
              0);
    ASSERT_EQ(ugc_write_binary_tag_low(c.file, u"Parts", data.data() + 201000, 99000, UGC_PORTION_FINISH, 0, nullptr),
              0);
    const ugc_toc_entry* whole = ugc_toc_find(c.file, u"Whole");
    const ugc_toc_entry* parts = ugc_toc_find(c.file, u"Parts");
    ASSERT_NE(parts, nullptr);
    EXPECT_EQ(parts->datlen, whole->datlen);
    EXPECT_EQ(parts->bytes, whole->bytes);
    EXPECT_EQ(parts->check1, whole->check1);
    EXPECT_EQ(parts->check2, whole->check2);
    EXPECT_EQ(parts->format, whole->format);
    EXPECT_TRUE(read_raw(c.file, u"Parts", 400000) == data);

    // Read in three calls as well.
    std::string back(300000, '\0');
    // Reads 100 and then 200000 bytes, which leaves 99900. The last call asks for 200000 and gets
    // 99900, so the count returned, not the count asked for, tells how much was read.
    EXPECT_EQ(ugc_read_binary_tag_low(c.file, u"Whole", back.data(), 100, UGC_PORTION_BEGIN, nullptr), 100);
    EXPECT_EQ(ugc_read_binary_tag_low(c.file, u"Whole", back.data() + 100, 200000, UGC_PORTION_CONTINUE, nullptr),
              200000);
    EXPECT_EQ(ugc_read_binary_tag_low(c.file, u"Whole", back.data() + 200100, 200000, UGC_PORTION_FINISH, nullptr),
              99900);
    EXPECT_TRUE(back == data);
    // The finishing portion puts the state back to 0. Any other value would make the next chapter
    // opened on this file look like a broken sequence.
    EXPECT_EQ(c.file->portion_state, 0);
}

TEST(UgcChapterWrite, TagLengthsAreBounded)
{
    Container c(empty_container(6));
    // A chapter name has room for 35 characters including the terminator, as the name array in the
    // round trip test shows. So 34 is the longest tag that fits and 35 the first that is refused.
    std::u16string tag34(34, u'T');
    std::u16string tag35(35, u'T');
    ugc_test::Everything* e = ugc_test::make_everything();
    EXPECT_EQ(ugc_insert_tagstruct(c.file, tag34.c_str(), ugc_test::everything_dictionary(), e, 0, nullptr), 0);
    int32_t result = 0;
    std::string notes = notes_of([&] {
        result = ugc_insert_tagstruct(c.file, tag35.c_str(), ugc_test::everything_dictionary(), e, 0, nullptr);
    });
    ugc_test::free_everything(e);
    EXPECT_EQ(result, UGC_FAILED);
    EXPECT_NE(notes.find("long tag 35 " + std::string(35, 'T')), std::string::npos) << notes;
    // The phased write checks the length by itself and words its note differently from the
    // structure insert, so a change to the limit has to cover both ways in.
    notes = notes_of([&] { result = ugc_start_write_tagstruct(c.file, tag35.c_str(), 0, 0, 0); });
    EXPECT_EQ(result, UGC_FAILED);
    EXPECT_NE(notes.find("TagName is >= 35"), std::string::npos) << notes;
}

TEST(UgcChapterWrite, LabelledChapterNames)
{
    // A labelled chapter is stored under "UGC_LOOKUP_", a number that belongs to the tag, and the
    // label. The fourth argument tells whether an unknown tag may be given a new number. The
    // answer is 1 when a labelled name was made and 0 when not.
    Container c(empty_container());
    char16_t out[UGC_TAG_MAX];
    std::u16string label18(18, u'L');
    std::u16string label19(19, u'L');
    // A label of 19 characters is one too many. The call answers 0 and leaves the bare tag in out,
    // so a caller that ignored the answer would go on with the unlabelled chapter.
    std::string notes = notes_of([&] { EXPECT_EQ(ugc_make_labelled_chapter(c.file, u"Tag", label19.c_str(), 1, out), 0); });
    EXPECT_NE(notes.find("long label " + std::string(19, 'L')), std::string::npos) << notes;
    EXPECT_EQ(std::u16string(out), u"Tag");
    ASSERT_EQ(ugc_make_labelled_chapter(c.file, u"Tag", label18.c_str(), 1, out), 1);
    EXPECT_EQ(std::u16string(out), u"UGC_LOOKUP_1" + label18);
    // A second tag gets the next number. The number follows the tag and not the label, which is
    // why "Tag" with the label "y" below still comes out as number 1.
    ASSERT_EQ(ugc_make_labelled_chapter(c.file, u"Other", u"x", 1, out), 1);
    EXPECT_EQ(std::u16string(out), u"UGC_LOOKUP_2x");
    // Found again by its tag, with or without create.
    ASSERT_EQ(ugc_make_labelled_chapter(c.file, u"Tag", u"y", 0, out), 1);
    EXPECT_EQ(std::u16string(out), u"UGC_LOOKUP_1y");
    ASSERT_EQ(ugc_make_labelled_chapter(c.file, u"Tag", u"y", 1, out), 1);
    EXPECT_EQ(std::u16string(out), u"UGC_LOOKUP_1y");
    // Without create an unknown tag gets no number, so a mere lookup can't add one.
    EXPECT_EQ(ugc_make_labelled_chapter(c.file, u"Unknown", u"y", 0, out), 0);

    // The write and read calls do the same translation themselves. "Tag" already owns number 1, so
    // with the label "Lab" the data lands in the chapter UGC_LOOKUP_1Lab, and a read with the same
    // tag and label finds its 8 bytes again.
    ASSERT_EQ(ugc_write_binary_tag_low(c.file, u"Tag", "labelled", 8, 0, 0, u"Lab"), 0);
    EXPECT_NE(ugc_toc_find(c.file, u"UGC_LOOKUP_1Lab"), nullptr);
    char back[16] = {};
    EXPECT_EQ(ugc_read_binary_tag_low(c.file, u"Tag", back, sizeof back, 0, u"Lab"), 8);
}

// Called before a structure is inserted. It copies the tag into the string registered as its data,
// so the test can see that it ran, and refuses the insert by returning a nonzero value.
int32_t refuse_insert(int32_t, void* data, ugc_file*, const char16_t* tag, int32_t*)
{
    *static_cast<std::u16string*>(data) = tag;
    return 1;
}

TEST(UgcChapterWrite, AnInsertCallbackRefuses)
{
    Container c(empty_container());
    std::u16string seen;
    // The casts remove the callback's real signature, so the compiler can't check it against what
    // the insert operation passes. Whoever changes the parameters of refuse_insert has to keep
    // them in step with that call by hand.
    auto* function = reinterpret_cast<qor_notify_fn*>(reinterpret_cast<void (*)()>(refuse_insert));
    ASSERT_GE(qor_notification_add(ugc_ops_key(), UGC_OPS_INSERT, function, &seen, nullptr), 0);
    ugc_test::Everything* e = ugc_test::make_everything();
    EXPECT_EQ(ugc_insert_tagstruct(c.file, u"Refused", ugc_test::everything_dictionary(), e, 0, nullptr),
              UGC_INSERT_REFUSED);
    ugc_test::free_everything(e);
    // The registration holds the address of the local string and would outlive it. It has to go
    // before the test returns, or a later insert would be refused and write to a dead object.
    // Removal names the same key, operation, function and data as the registration.
    qor_notification_remove(ugc_ops_key(), UGC_OPS_INSERT, function, &seen);
    EXPECT_EQ(seen, u"Refused");
    // The refusal comes before anything is entered in the table, so no half-made entry is left
    // behind.
    EXPECT_EQ(ugc_toc_find(c.file, u"Refused"), nullptr);
}

TEST(UgcChapterWrite, RawWritesRefuseTheTypedFlag)
{
    Container c(empty_container());
    // The typed flag doesn't make a raw write fail. It is reported and dropped: the call answers 0
    // and the entry's format lacks the typed bit.
    std::string notes = notes_of([&] { EXPECT_EQ(write_raw(c.file, u"Raw", "bytes", UGC_TAG_TYPED), 0); });
    EXPECT_NE(notes.find("Invalid tag_flag"), std::string::npos) << notes;
    EXPECT_EQ(ugc_toc_find(c.file, u"Raw")->format & UGC_FMT_TYPED, 0);
    // A null pointer with a nonzero count is refused as invalid, in contrast to the flag above,
    // which is only reported.
    EXPECT_EQ(ugc_write_binary_tag_low(c.file, u"Raw", nullptr, 5, 0, 0, nullptr), UGC_INVALID);
}

TEST(UgcChapterWrite, EncipheredWritesAreNeverStoredInTheClear)
{
    Container c(empty_container());
    EXPECT_EQ(write_raw(c.file, u"Secret", "plain", UGC_TAG_ENCIPHER), 0);
    ASSERT_NE(ugc_toc_find(c.file, u"Secret"), nullptr);
    // The kind bits must name the cipher, and the written letters must not occur anywhere in the
    // file. The second check covers the whole container, so the word chosen must not appear in its
    // header either.
    EXPECT_EQ(ugc_toc_find(c.file, u"Secret")->format & UGC_FMT_KIND_MASK, UGC_FMT_CIPHER);
    EXPECT_EQ(c.bytes().find("plain"), std::string::npos);
}

TEST(UgcChapterRead, ARawReadOfAChapterThatIsNotRaw)
{
    Container c(empty_container());
    ugc_test::Everything* e = ugc_test::make_everything();
    ASSERT_EQ(ugc_insert_tagstruct(c.file, u"Struct", ugc_test::everything_dictionary(), e, 0, nullptr), 0);
    char buffer[64];
    int32_t got = 0;
    // A raw read needs the raw flag in the entry's format. A structure chapter lacks it, so the
    // call answers -1 with a note rather than handing out the structure's text.
    std::string notes = notes_of([&] { got = ugc_read_binary_tag_low(c.file, u"Struct", buffer, 64, 0, nullptr); });
    EXPECT_EQ(got, -1);
    EXPECT_NE(notes.find("Struct has no nonugc flag"), std::string::npos) << notes;
    // The refused read must not leave a read open, or the next call on this file would start from
    // a wrong portion state.
    EXPECT_EQ(c.file->portion_state, 0);
    EXPECT_EQ(read_raw(c.file, u"Missing"), "<failed>");
    ugc_test::free_everything(e);
}

// Writes the same structure typed, untyped and untyped in the compact text form, and compares each
// copy read back with the one written.
TEST(UgcChapterRead, StructureChaptersInEveryFormReadBack)
{
    struct Case {
        int32_t text_form;
        int32_t flags;
    };
    const Case cases[] = {{UGC_TEXT_PLAIN, 0}, {UGC_TEXT_PLAIN, UGC_TAG_NOT_TYPED}, {UGC_TEXT_COMPACT, UGC_TAG_NOT_TYPED}};
    for (const Case& k : cases) {
        Container c(empty_container());
        c.file->text_form = k.text_form;
        ugc_test::Everything* e = ugc_test::make_everything();
        ASSERT_EQ(ugc_insert_tagstruct(c.file, u"Struct", ugc_test::everything_dictionary(), e, k.flags, nullptr), 0);
        // Structure chapters are typed unless the flag asks otherwise, so the bit in the format
        // must be the exact opposite of UGC_TAG_NOT_TYPED.
        EXPECT_EQ((ugc_toc_find(c.file, u"Struct")->format & UGC_FMT_TYPED) != 0, !(k.flags & UGC_TAG_NOT_TYPED));
        c.open();
        // The text form is a setting of the open file, so it is set again after reopening. Reading
        // has to use the form the chapter was written in.
        c.file->text_form = k.text_form;
        // The read creates the structure and hands it over through this pointer. The test owns it
        // from then on and frees it along with the one it wrote.
        ugc_test::Everything* back = nullptr;
        ASSERT_EQ(ugc_read_tagstruct(c.file, u"Struct", ugc_test::everything_dictionary(), &back, nullptr), 0)
            << k.text_form << " " << k.flags;
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(ugc_test::compare_everything(*e, *back), "") << k.text_form << " " << k.flags;
        ugc_test::free_everything(e);
        ugc_test::free_everything(back);
    }
}

TEST(UgcChapterRead, InvalidFormatWordsAreRefused)
{
    Container c(empty_container());
    ASSERT_EQ(write_raw(c.file, u"Data", "ab"), 0);
    for (int32_t format : {0x19, 0x1001}) {
        // This is a copy, so the bad format never reaches the file's table. Handing the entry to
        // the begin call makes it use this one instead of the table's own.
        ugc_toc_entry entry = *ugc_toc_find(c.file, u"Data");
        entry.format = format;
        int32_t result = 0;
        std::string notes = notes_of([&] { result = ugc_tagstruct_begin_read(c.file, u"Data", &entry, nullptr, 1); });
        EXPECT_EQ(result, UGC_BAD_STATE) << format;
        EXPECT_NE(notes.find("invalid TOC format"), std::string::npos) << notes;
    }
}

// A begin call compares the name line found at the entry's offset with the tag asked for. Passing
// the entry of "Data" under another tag forces a mismatch. In the run mode set here that is
// refused as corrupt, except for the tag "FeatRefData"; in both cases the mismatch is printed.
TEST(UgcChapterRead, ANameLineNamingAnotherTag)
{
    // Replaces the process-wide message function with one that records, so the messages shown to
    // the user can be counted. The previous one is put back at the end of the test.
    ugc_message_fn* saved_shower = ugc_user_message_set(ugc_test_record_message);
    for (const char16_t* tag : {u"Other", u"FeatRefData"}) {
        Container c(empty_container());
        ASSERT_EQ(write_raw(c.file, u"Data", "ab"), 0);
        ugc_toc_entry entry = *ugc_toc_find(c.file, u"Data");
        // The run mode is global. It is changed only around this one call and restored from the
        // saved value right after.
        int32_t saved = set_run_mode(2677878);
        ugc_test_shown().clear();
        int32_t result = 0;
        std::string notes = captured_stdout([&] { result = ugc_tagstruct_begin_read(c.file, tag, &entry, nullptr, 1); });
        (void)set_run_mode(saved);
        EXPECT_NE(notes.find("looking for tag"), std::string::npos) << notes;
        EXPECT_NE(notes.find("found #Data"), std::string::npos) << notes;
        if (std::u16string(tag) == u"FeatRefData") {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(ugc_test_shown().empty());
        } else {
            // The refusal also shows the user exactly one message, while the excepted tag passes
            // without any.
            EXPECT_EQ(result, UGC_CORRUPT);
            EXPECT_EQ(ugc_test_shown().size(), 1u);
        }
        ugc_tagstruct_end_read(c.file, 0);
    }
    // Outside that run mode the hook lets reading go on.
    Container c(empty_container());
    ASSERT_EQ(write_raw(c.file, u"Data", "ab"), 0);
    ugc_toc_entry entry = *ugc_toc_find(c.file, u"Data");
    EXPECT_EQ(ugc_tagstruct_begin_read(c.file, u"Other", &entry, nullptr, 1), 0);
    ugc_tagstruct_end_read(c.file, 0);
    (void)ugc_user_message_set(saved_shower);
}

// Walks a fresh file through a list of portion states and checks the note of the last move. A
// state joins a direction, reading or writing, with a phase: begin, continue or finish, or no
// phase for a chapter handled in one call.
TEST(UgcChapterRead, PortionRules)
{
    struct Case {
        std::vector<int32_t> states;
        const char* note; // in the notes of the last move
        // The state after the last move. A move that breaks the rules is reported but still made,
        // so this equals the last state in the list.
        int32_t final_state;
    };
    // Examples: reading begin followed by 0 drops an open read and is noted as a reset. Reading
    // continue as the first move has no begin before it. Reading without a phase is already the
    // whole read, so a begin after it is out of order. A begin without a direction is invalid by
    // itself.
    const Case cases[] = {
        {{UGC_PORTION_READING | UGC_PORTION_BEGIN, 0}, "reset encountered", 0},
        {{UGC_PORTION_READING | UGC_PORTION_BEGIN, UGC_PORTION_WRITING | UGC_PORTION_CONTINUE}, "writing while reading",
         UGC_PORTION_WRITING | UGC_PORTION_CONTINUE},
        {{UGC_PORTION_WRITING | UGC_PORTION_BEGIN, UGC_PORTION_READING | UGC_PORTION_CONTINUE}, "reading while writing",
         UGC_PORTION_READING | UGC_PORTION_CONTINUE},
        {{UGC_PORTION_READING | UGC_PORTION_CONTINUE}, "can't start in the middle", UGC_PORTION_READING | UGC_PORTION_CONTINUE},
        {{UGC_PORTION_READING, UGC_PORTION_READING | UGC_PORTION_BEGIN}, "supposed to be finishing",
         UGC_PORTION_READING | UGC_PORTION_BEGIN},
        {{UGC_PORTION_READING | UGC_PORTION_BEGIN, UGC_PORTION_READING | UGC_PORTION_BEGIN}, "supposed to be working",
         UGC_PORTION_READING | UGC_PORTION_BEGIN},
        {{UGC_PORTION_BEGIN}, "invalid state", UGC_PORTION_BEGIN},
    };
    for (const Case& k : cases) {
        ugc_file* file = ugc_file_alloc(nullptr, nullptr);
        std::string notes;
        for (size_t i = 0; i < k.states.size(); i++) {
            // Each move overwrites the notes, so only those of the last one are kept. A note from
            // an earlier move can't satisfy the check.
            notes = notes_of([&] { ugc_set_cur_portion(file, k.states[i], u"Tag"); });
        }
        EXPECT_NE(notes.find(k.note), std::string::npos) << k.note << ": " << notes;
        EXPECT_EQ(file->portion_state, k.final_state) << k.note;
        (void)ugc_dispose(&file, 0);
    }
}

// A plain text chapter (neither typed nor raw) holding text.
void write_text_chapter(ugc_file* file, const char16_t* tag, const std::string& text)
{
    // Start and finish get the same flags, so both treat the chapter alike. The text must hold no
    // zero byte: c_str would end there and the appended count would fall short of text.size(). A
    // failed ASSERT leaves only this helper, and the calling test runs on.
    ASSERT_EQ(ugc_start_write_tagstruct(file, tag, UGC_TAG_NOT_TYPED | UGC_TAG_NO_COMPRESS, 0, 0), 0);
    ASSERT_EQ(ugc_append_string(file, text.c_str()), static_cast<int32_t>(text.size()));
    ASSERT_EQ(ugc_finish_write_tagstruct(file, tag, UGC_TAG_NOT_TYPED | UGC_TAG_NO_COMPRESS, 0, nullptr), 0);
}

// The reader always looks one line ahead: file->level is the level of the line still to come,
// known before that line is fetched. The text mixes a "#" note, which is skipped, a line ending in
// "\r\n", a "$" continuation and an end mark with another line behind it.
TEST(UgcChapterRead, LevelLines)
{
    Container c(empty_container());
    write_text_chapter(c.file, u"Lines", "# a note\n1 first\n2 second\r\n$more\n1 third\n#END_OF_UGC\n1 after\n");
    char line[UGC_LINE_MAX];
    for (int32_t form : {UGC_TEXT_COMPACT, UGC_TEXT_PLAIN}) {
        c.file->text_form = form;
        ASSERT_EQ(ugc_tagstruct_begin_read(c.file, u"Lines", nullptr, nullptr, 0), 0);
        // The note line has already been passed, and the level belongs to "1 first", which the
        // next call will return.
        EXPECT_EQ(c.file->level, 1);
        ASSERT_NE(ugc_get_level_line(c.file, line, 1), nullptr);
        EXPECT_STREQ(line, "first");
        EXPECT_EQ(c.file->level, 2);
        ASSERT_NE(ugc_get_level_line(c.file, line, 2), nullptr);
        EXPECT_STREQ(line, "second");
        if (form == UGC_TEXT_COMPACT) {
            // A "$" line carries no number of its own. It counts as one below the line before it,
            // here 2 + 1 = 3.
            EXPECT_EQ(c.file->level, 3) << "a continuation one below its line";
            ASSERT_NE(ugc_get_level_line(c.file, line, -1), nullptr);
            EXPECT_STREQ(line, "more");
            ASSERT_NE(ugc_get_level_line(c.file, line, 1), nullptr);
            EXPECT_STREQ(line, "third");
            EXPECT_EQ(c.file->level, -1) << "the end mark";
            // Asking beyond the end mark gives null without setting an error, so a normal end can
            // be told from a bad line. "1 after" is never returned.
            EXPECT_EQ(ugc_get_level_line(c.file, line, 1), nullptr);
            EXPECT_EQ(c.file->error, 0);
        } else {
            EXPECT_EQ(c.file->level, -1);
            // The error is set by the look-ahead while "second" is being fetched. The line itself
            // is still delivered intact, so a caller has to check the error as well as the
            // returned pointer.
            EXPECT_EQ(c.file->error, UGC_BAD_STATE) << "a \"$\" line has no level here";
            c.file->error = 0;
        }
        ugc_tagstruct_end_read(c.file, 0);
    }
}

TEST(UgcChapterRead, ALineWithoutALevelIsReported)
{
    Container c(empty_container());
    write_text_chapter(c.file, u"Lines", "1 first\nno level\n");
    c.file->text_form = UGC_TEXT_PLAIN;
    std::string notes = notes_of([&] { ASSERT_EQ(ugc_tagstruct_begin_read(c.file, u"Lines", nullptr, nullptr, 0), 0); });
    char line[UGC_LINE_MAX];
    // Fetching "first" already looks at the line after it, so the complaint about "no level" comes
    // with this call even though the call itself returns a good line.
    notes = notes_of([&] { EXPECT_NE(ugc_get_level_line(c.file, line, 1), nullptr); });
    EXPECT_NE(notes.find(" No level found in ugc_file-no level"), std::string::npos) << notes;
    EXPECT_EQ(c.file->error, UGC_BAD_STATE);
    ugc_tagstruct_end_read(c.file, 0);
}

// A line of 1100 characters has to be cut to 1023, with limit set to 1 to report the cut. The two
// versions lie on either side of a boundary: only a file above version 1250 also gets its error
// set.
TEST(UgcBuffer, LongLinesAreCut)
{
    for (int32_t version : {1250, 1251}) {
        Container c(ugc_test::HEADER + std::string(1100, 'x') + "\n", version);
        // The long line stands directly behind the header, so reading has to start there.
        ASSERT_TRUE(ugc_buffer_seek(c.file, static_cast<int64_t>(ugc_test::HEADER.size())));
        int32_t limit = 0;
        int32_t count = 0;
        std::string errors = ugc_test_errors([&] { EXPECT_EQ(ugc_bgets(c.file, &limit, &count), 0); });
        EXPECT_EQ(count, 1023);
        EXPECT_EQ(limit, 1);
        EXPECT_EQ(c.file->error, version > 1250 ? UGC_BAD_STATE : 0) << version;
    }
}

TEST(UgcBuffer, TheBannerIsFoundAndCheckedAgain)
{
    Container c(ugc_test::empty_container());
    char line[UGC_LINE_MAX];
    // With 0 as the last argument the file is left standing at the start of the banner, and with
    // 1, as below, just behind it. The text goes to line, which may be null when only the position
    // matters.
    ASSERT_EQ(go_to_ugc_banner_low(c.file, line, 0), 0);
    EXPECT_EQ(std::string(line), ugc_test::BANNER);
    EXPECT_EQ(c.file->banner_position, static_cast<int64_t>(ugc_test::HEADER.size()));
    int64_t at = 0;
    ASSERT_EQ(ugc_buffer_tell(c.file, &at), 1);
    EXPECT_EQ(at, c.file->banner_position);
    ASSERT_EQ(go_to_ugc_banner_low(c.file, nullptr, 1), 0);
    ASSERT_EQ(ugc_buffer_tell(c.file, &at), 1);
    EXPECT_EQ(at, c.file->banner_position + static_cast<int64_t>(ugc_test::BANNER.size()));
    // A stale position is reported and the banner searched again.
    c.file->banner_position = 3;
    // Position 3 lies inside the header, where no banner starts. The remembered position is
    // checked before it is used, so the wrong one costs a message and a new search, and the call
    // still succeeds with the position corrected.
    std::string errors = ugc_test_errors([&] { EXPECT_EQ(go_to_ugc_banner_low(c.file, line, 0), 0); });
    EXPECT_NE(errors.find("invalid banner postion 3"), std::string::npos) << errors;
    EXPECT_EQ(c.file->banner_position, static_cast<int64_t>(ugc_test::HEADER.size()));
}

// Fills the buffer with 130800 bytes and then adds a level line of 5003, so that the line meets
// the end of the buffer. The position must stay within the buffer, and no byte may be lost or
// added where the text is split.
TEST(UgcBuffer, LongTextLinesNeverPassTheBuffer)
{
    Container c(empty_container());
    ASSERT_EQ(ugc_start_write_tagstruct(c.file, u"Text", UGC_TAG_NOT_TYPED, 0, 0), 0);
    std::string filler(130800, 'f');
    ASSERT_EQ(ugc_append_bytes(c.file, filler.data(), static_cast<int32_t>(filler.size())), 130800);
    std::string value(5000, 'v');
    // The line written is "3 ", the value and a newline, so the count is 3 more than the 5000
    // characters of the value.
    ASSERT_EQ(ugc_puts(c.file, 3, value.c_str()), static_cast<int32_t>(value.size()) + 3);
    EXPECT_LE(c.file->position, UGC_BUFFER_SIZE);
    ASSERT_EQ(ugc_finish_write_tagstruct(c.file, u"Text", UGC_TAG_NOT_TYPED, 0, nullptr), 0);
    EXPECT_EQ(ugc_toc_find(c.file, u"Text")->datlen, 130800 + 5003);
    // The filler has no newline, so the level line must follow it directly in the file. This finds
    // a gap or a doubled piece at the point where the buffer was emptied.
    EXPECT_NE(c.bytes().find(filler + "3 " + value + "\n#END_OF_UGC\n"), std::string::npos);
}

} // namespace

namespace {

// Writes a text, a raw, a typed and an untyped chapter in both table forms and compares the table
// read from the reopened file field by field with the one held while writing. Three lines a table
// make the four entries spread over linked tables.
TEST(UgcChapterRoundTrip, AFileOfEveryKindOfChapterReopensWithItsTable)
{
    for (int32_t form : {1, 2}) {
        Container c(empty_container(3, form));
        write_text_chapter(c.file, u"Text", "1 first\n2 second\n");
        // The length is given explicitly because the data starts with a zero byte, which would
        // otherwise end the string at once. The newline and 0xFF check that raw bytes pass through
        // untouched.
        ASSERT_EQ(write_raw(c.file, u"Raw", std::string("\0\1\2\n\xff", 5)), 0);
        ugc_test::Everything* e = ugc_test::make_everything();
        ASSERT_EQ(ugc_insert_tagstruct(c.file, u"Struct", ugc_test::everything_dictionary(), e, 0, nullptr), 0);
        ASSERT_EQ(ugc_insert_tagstruct(c.file, u"Plain", ugc_test::everything_dictionary(), e, UGC_TAG_NOT_TYPED,
                                       nullptr),
                  0);
        // The entries are copied by value, because reopening replaces the file and with it the
        // table the pointers lead to.
        std::vector<ugc_toc_entry> written;
        for (int32_t i = 0; i < ugc_toc_count(c.file); i++)
            written.push_back(*ugc_toc_at(c.file, i));
        c.open();
        ASSERT_EQ(read_toc_from_file_low(c.file), 0);
        ASSERT_EQ(ugc_toc_count(c.file), static_cast<int32_t>(written.size()));
        for (size_t i = 0; i < written.size(); i++) {
            const ugc_toc_entry* back = ugc_toc_at(c.file, static_cast<int32_t>(i));
            EXPECT_EQ(std::u16string(back->name), std::u16string(written[i].name));
            EXPECT_EQ(back->offset, written[i].offset);
            EXPECT_EQ(back->bytes, written[i].bytes);
            // Table form 1 doesn't keep the data length, so it reads back as 0. Only form 2
            // returns the value that was written.
            EXPECT_EQ(back->datlen, form == 2 ? written[i].datlen : 0);
            EXPECT_EQ(back->format, written[i].format);
            EXPECT_EQ(back->ratio, written[i].ratio);
            EXPECT_EQ(back->check1, written[i].check1);
            EXPECT_EQ(back->check2, written[i].check2);
            EXPECT_EQ(back->version, written[i].version);
        }
        std::string bytes = c.bytes();
        int64_t end = 0;
        ASSERT_EQ(ugc_get_data_end(c.file, &end), 0);
        EXPECT_EQ(static_cast<int64_t>(bytes.size()), end + 12);
        EXPECT_EQ(bytes.substr(bytes.size() - 12), "#END_OF_UGC\n");
        EXPECT_EQ(read_raw(c.file, u"Raw"), std::string("\0\1\2\n\xff", 5));
        for (const char16_t* tag : {u"Struct", u"Plain"}) {
            ugc_test::Everything* back = nullptr;
            ASSERT_EQ(ugc_read_tagstruct(c.file, tag, ugc_test::everything_dictionary(), &back, nullptr), 0);
            EXPECT_EQ(ugc_test::compare_everything(*e, *back), "");
            ugc_test::free_everything(back);
        }
        int32_t count = 0;
        // The call allocates one array with a row of 35 characters for each name, in the order of
        // the table, so "Plain", written fourth, is at index 3. The caller releases it with
        // xar_free, which takes the address of the pointer.
        char16_t (*names)[35] = nullptr;
        ASSERT_EQ(ugc_toc_tags_array(c.file, &count, &names), 0);
        EXPECT_EQ(count, 4);
        EXPECT_EQ(std::u16string(names[3]), u"Plain");
        xar_free(&names);
        ugc_test::free_everything(e);
    }
}

} // namespace

namespace {

// Stores the stream as a chapter and gives its entry the compressed format.
void write_compressed(ugc_file* file, const char16_t* tag, const std::string& text, int32_t format)
{
    // The stream is already compressed and goes in as ordinary raw bytes, so the stored size and
    // the check sums fit it. Only the entry is then changed to say how to decode it.
    std::string stream = ugc_test::lzw_stream(text);
    ASSERT_EQ(write_raw(file, tag, stream), 0);
    ugc_toc_entry entry = *ugc_toc_find(file, tag);
    entry.format = format;
    // The data length becomes that of the decoded text, while bytes keeps the stored size. The
    // ratio is a whole number rounded down: 3003 characters in a stream of 400 bytes would give 7.
    entry.datlen = static_cast<int64_t>(text.size());
    entry.ratio = static_cast<int32_t>(text.size() / stream.size());
    ASSERT_EQ(ugc_write_toc_entry(file, &entry, ugc_toc_index_of(file, ugc_toc_find(file, tag))), 0);
}

// Every kind of chapter read back by name in several orders from a
// reopened file, each read alone: a read starts at its chapter's name line
// whatever the one before left in the buffer, and a chapter written again
// in between is read as now written while the others stay as they were.
TEST(UgcChapterRead, ChaptersReadByNameInAnyOrder)
{
    Container c(empty_container());
    // Larger than the file buffer, so reading this chapter replaces the buffer's contents at least
    // once and leaves the next read to find its own place.
    std::string large(UGC_BUFFER_SIZE + 5000, '\0');
    // The term i / 251 shifts the pattern by one every 251 bytes, so distant stretches differ and
    // a block read from the wrong place is noticed.
    for (size_t i = 0; i < large.size(); i++)
        large[i] = static_cast<char>(i * 7 + i / 251);
    const std::u16string longest(34, u'N');
    struct Raw {
        std::u16string tag;
        std::string bytes;
    };
    // The second chapter has the longest allowed tag and holds a line that looks like the name
    // line of chapter "A". A reader that searched for names, instead of going by the table, could
    // stop there. The empty chapter checks a length of 0.
    std::vector<Raw> raws = {{u"A", "a"},
                             {longest, std::string("\n#A\n\0\xff", 6)},
                             {u"Large", large},
                             {u"Empty", ""},
                             {u"Z", std::string(300, 'z')}};
    for (const Raw& raw : raws)
        ASSERT_EQ(write_raw(c.file, raw.tag.c_str(), raw.bytes), 0);
    write_text_chapter(c.file, u"Text", "1 first\n2 second\n");
    write_compressed(c.file, u"Packed", std::string(3000, 'p') + "end", UGC_FMT_LZW | UGC_FMT_RAW);
    c.open();
    // Opens, reads and closes the text chapter on its own, so it can be placed between any two raw
    // reads without leaving a portion open.
    const auto text_of = [&c] {
        char line[UGC_LINE_MAX];
        std::string text;
        if (ugc_tagstruct_begin_read(c.file, u"Text", nullptr, nullptr, 0) != 0)
            return std::string("<failed>");
        for (int32_t level : {1, 2})
            text += ugc_get_level_line(c.file, line, level) != nullptr ? std::string(line) + ";" : "<none>;";
        ugc_tagstruct_end_read(c.file, 0);
        return text;
    };
    // An index below 5 picks a raw chapter, 5 the text chapter and 6 the compressed one. The raw
    // list is captured by reference, so a later change to an expected text is seen here.
    const auto check_all = [&](const std::vector<size_t>& order, const char* what) {
        for (size_t i : order) {
            if (i < raws.size())
                EXPECT_TRUE(read_raw(c.file, raws[i].tag.c_str(), 1 << 20) == raws[i].bytes) << what << " " << i;
            else if (i == raws.size())
                EXPECT_EQ(text_of(), "first;second;") << what;
            else
                EXPECT_EQ(read_raw(c.file, u"Packed"), std::string(3000, 'p') + "end") << what;
        }
    };
    const std::vector<size_t> forward = {0, 1, 2, 3, 4, 5, 6};
    const std::vector<size_t> backward = {6, 5, 4, 3, 2, 1, 0};
    // Begins and ends with the large chapter, so it is read once from a fresh start and once after
    // smaller chapters have used the buffer.
    const std::vector<size_t> mixed = {2, 0, 6, 1, 5, 3, 4, 2};
    check_all(forward, "forward");
    check_all(backward, "backward");
    check_all(mixed, "mixed");
    // The expected bytes are changed first and then written, so the same order of reads can be
    // repeated. Every other chapter must still give its old content, both before and after
    // reopening.
    raws[1].bytes = "rewritten";
    ASSERT_EQ(write_raw(c.file, raws[1].tag.c_str(), raws[1].bytes), 0);
    check_all(mixed, "after a rewrite");
    c.open();
    check_all(backward, "reopened after a rewrite");
}

TEST(UgcChapterRead, CompressedChaptersReadDecoded)
{
    Container c(empty_container());
    std::string raw;
    // The phrase has 19 characters, and each block of 1000 shifts its letters by one more. The
    // text compresses well but doesn't stay the same, so decoded data from the wrong place would
    // differ.
    for (int i = 0; i < 20000; i++)
        raw += static_cast<char>("compressed chapter "[i % 19] + i / 1000);
    write_compressed(c.file, u"Raw", raw, UGC_FMT_LZW | UGC_FMT_RAW);
    write_compressed(c.file, u"Text", "1 first\n2 second\n1 third\n", UGC_FMT_LZW);
    // A stream whose header asks for codes wider than 16 bits.
    ASSERT_EQ(write_raw(c.file, u"Broken", std::string("\x1f\x9d\x9f" "abcdef")), 0);
    // The nine stored bytes are a valid raw chapter until the entry calls them compressed. Only
    // then does a read hand them to the decoder, which has to refuse them.
    ugc_toc_entry broken = *ugc_toc_find(c.file, u"Broken");
    broken.format = UGC_FMT_LZW | UGC_FMT_RAW;
    ASSERT_EQ(ugc_write_toc_entry(c.file, &broken, ugc_toc_index_of(c.file, ugc_toc_find(c.file, u"Broken"))), 0);
    c.open();
    EXPECT_TRUE(read_raw(c.file, u"Raw", 1 << 20) == raw);
    // In pieces, peeking across the first block.
    char part[300];
    ASSERT_EQ(ugc_read_binary_tag_low(c.file, u"Raw", part, 100, UGC_PORTION_BEGIN, nullptr), 100);
    // The last argument 1 only looks ahead: the 200 bytes are delivered, but the reading place
    // stays at 100. The finishing read must therefore return the same bytes. Had the peek used
    // them up, it would deliver those from 300 on and the comparison below would fail.
    EXPECT_EQ(ugc_read_chapter_bytes(c.file, part + 100, 200, 1), 200);
    EXPECT_EQ(ugc_read_binary_tag_low(c.file, u"Raw", part + 100, 200, UGC_PORTION_FINISH, nullptr), 200);
    EXPECT_EQ(std::string(part, 300), raw.substr(0, 300));

    char line[UGC_LINE_MAX];
    // Level lines work on a compressed chapter as on a plain one, because the reader gets its
    // lines from the decoded text.
    ASSERT_EQ(ugc_tagstruct_begin_read(c.file, u"Text", nullptr, nullptr, 0), 0);
    ASSERT_NE(ugc_get_level_line(c.file, line, 1), nullptr);
    EXPECT_STREQ(line, "first");
    ASSERT_NE(ugc_get_level_line(c.file, line, 2), nullptr);
    EXPECT_STREQ(line, "second");
    ASSERT_NE(ugc_get_level_line(c.file, line, 1), nullptr);
    EXPECT_STREQ(line, "third");
    ugc_tagstruct_end_read(c.file, 1);

    // A stream that can't be decoded fails the read and must leave the file usable: no decoder is
    // kept and the portion state is back at 0.
    EXPECT_EQ(read_raw(c.file, u"Broken"), "<failed>");
    EXPECT_EQ(c.file->decoder, nullptr);
    EXPECT_EQ(c.file->portion_state, 0);
}

} // namespace

namespace {

// The end of a compressed chapter's read checks that the decompression ran
// to the end of the stored bytes: a read ended early, by the chapter's end
// or by the file's close, is reported; a whole read is not.
TEST(UgcChapterRead, TheEndOfADecompressionIsChecked)
{
    Container c(empty_container());
    std::string data;
    for (int i = 0; data.size() < 300000; i++)
        data += "line " + std::to_string(i) + " of a compressed chapter\n";
    ASSERT_EQ(write_raw(c.file, u"Packed", data, UGC_TAG_COMPRESS), 0);
    ASSERT_EQ(ugc_toc_find(c.file, u"Packed")->format & UGC_FMT_KIND_MASK, UGC_FMT_LZW);
    c.open(1885, UGC_FORM_READ);

    int32_t answer = 0;
    // With no compressed chapter being read there is nothing to check, and the call fails with a
    // note of its own.
    std::string notes = notes_of([&] { answer = ugc_finish_compress(c.file); });
    EXPECT_EQ(answer, UGC_FAILED);
    EXPECT_NE(notes.find("ugc_finish_compress:  not compressing"), std::string::npos) << notes;

    struct Case {
        int32_t read; // bytes read before the check
        int32_t answer;
        const char* note; // null: none
    };
    // The first case stops after 100 bytes, with most of the stream still undecoded. The second
    // asks for one byte more than there is, so the read runs into the chapter's end. It answers
    // data.size() bytes, and the check finds nothing left.
    const Case cases[] = {
        {100, UGC_FAILED, "ugc_finish_compress:  not finished!"},
        {static_cast<int32_t>(data.size()) + 1, 0, nullptr},
    };
    std::vector<char> back(data.size() + 1);
    for (const Case& k : cases) {
        ASSERT_EQ(ugc_read_binary_tag_low(c.file, u"Packed", back.data(), k.read, UGC_PORTION_BEGIN, nullptr),
                  std::min<int32_t>(k.read, static_cast<int32_t>(data.size())));
        // The flag is up as long as a check is owed. The check takes it down whether it succeeds
        // or fails.
        EXPECT_EQ(c.file->compressing, 1);
        notes = notes_of([&] { answer = ugc_finish_compress(c.file); });
        EXPECT_EQ(answer, k.answer) << k.read;
        EXPECT_EQ(notes.find("not finished!") != std::string::npos, k.note != nullptr) << notes;
        if (k.note) {
            EXPECT_NE(notes.find(k.note), std::string::npos) << notes;
        }
        EXPECT_EQ(c.file->compressing, 0);
        // Closes the portion without reading: a null buffer goes with a count of 0. The check was
        // already made by hand above, so it must not be reported again here.
        notes = notes_of([&] {
            EXPECT_EQ(ugc_read_binary_tag_low(c.file, u"Packed", nullptr, 0, UGC_PORTION_FINISH, nullptr), 0);
        });
        EXPECT_EQ(notes.find("ugc_finish_compress"), std::string::npos) << "checked once: " << notes;
    }

    // Ended early by the chapter's end, and by the file's close.
    ASSERT_EQ(ugc_read_binary_tag_low(c.file, u"Packed", back.data(), 100, UGC_PORTION_BEGIN, nullptr), 100);
    notes = notes_of([&] { (void)ugc_read_binary_tag_low(c.file, u"Packed", nullptr, 0, UGC_PORTION_FINISH, nullptr); });
    EXPECT_NE(notes.find("ugc_finish_compress:  not finished!"), std::string::npos) << notes;
    ASSERT_EQ(ugc_read_binary_tag_low(c.file, u"Packed", back.data(), 100, UGC_PORTION_BEGIN, nullptr), 100);
    ugc_file* file = c.file;
    // Closing hands the file over for good, so the container has to let go of its pointer first
    // and must not use the closed file afterwards.
    c.file = nullptr;
    notes = notes_of([&] { EXPECT_EQ(ugc_close_input(file), 0); });
    EXPECT_NE(notes.find("ugc_finish_compress:  not finished!"), std::string::npos) << notes;
}

TEST(UgcChapterWrite, CompressedChaptersReadBackPlain)
{
    Container c(empty_container());
    std::string data;
    // Runs of seven equal letters that repeat every 35 bytes compress far below the quarter of the
    // size asked for below.
    for (int i = 0; i < 400000; i++)
        data += static_cast<char>('a' + (i / 7) % 5);
    ASSERT_EQ(write_raw(c.file, u"Packed", data, UGC_TAG_COMPRESS), 0);
    const ugc_toc_entry* entry = ugc_toc_find(c.file, u"Packed");
    EXPECT_EQ(entry->format, UGC_FMT_LZW | UGC_FMT_RAW);
    EXPECT_EQ(entry->datlen, static_cast<int64_t>(data.size()));
    EXPECT_LT(entry->bytes, entry->datlen / 4);
    EXPECT_EQ(entry->ratio, static_cast<int32_t>(entry->datlen / entry->bytes));
    // The check sums run over the stored bytes.
    int64_t at = entry->offset + c.file->banner_position + 8;
    // The offset counts from the banner, not from the start of the file. The name line "#Packed\n"
    // takes 8 bytes, which are skipped here and taken off the stored size.
    std::string stored = c.bytes().substr(static_cast<size_t>(at), static_cast<size_t>(entry->bytes - 8));
    uint32_t a = 0;
    uint32_t b = 0;
    // Works out the sums independently of the library. Each byte is added to a, then the new a to
    // b, and both are cut to 16 bits at every step. The order matters: adding a to b first would
    // leave out the last byte.
    for (unsigned char byte : stored) {
        a = (a + byte) & 0xFFFF;
        b = (b + a) & 0xFFFF;
    }
    EXPECT_EQ(entry->check1, static_cast<int32_t>(a));
    EXPECT_EQ(entry->check2, static_cast<int32_t>(b));
    c.open();
    EXPECT_TRUE(read_raw(c.file, u"Packed", 1 << 20) == data);

    ugc_test::Everything* e = ugc_test::make_everything();
    ASSERT_EQ(ugc_insert_tagstruct(c.file, u"Struct", ugc_test::everything_dictionary(), e, UGC_TAG_COMPRESS, nullptr),
              0);
    // A structure this small saves less than 10 % in its first block: stored as it is.
    EXPECT_EQ(ugc_toc_find(c.file, u"Struct")->format, UGC_FMT_PLAIN | UGC_FMT_TYPED);
    ugc_test::Everything* back = nullptr;
    // The structure was asked to be compressed but is stored plain. The reader goes by the entry's
    // format and not by the flag used for writing, so it reads back as usual.
    ASSERT_EQ(ugc_read_tagstruct(c.file, u"Struct", ugc_test::everything_dictionary(), &back, nullptr), 0);
    EXPECT_EQ(ugc_test::compare_everything(*e, *back), "");
    ugc_test::free_everything(back);
    ugc_test::free_everything(e);
}

// The first block decides whether the chapter is compressed; a chapter whose
// last block leaves its codes pending in the compressor's group still ends whole.
TEST(UgcChapterWrite, TheFirstBlockDecidesAndEveryTailIsWritten)
{
    std::string random(200000, '\0');
    // A fixed seed gives the same bytes on every run, so the choice not to compress is repeatable.
    // The byte is taken from the high bits, since the low bits of such a generator repeat after a
    // short cycle.
    uint32_t seed = 12345;
    for (char& byte : random) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<char>(seed >> 23);
    }
    std::string text;
    for (int32_t i = 0; text.size() < (1u << 20) + 3; i++)
        text += std::to_string(i) + " lines of a text chapter\n";
    // Cut to exactly 1048579 bytes, three more than a power of two, so the data ends with a very
    // short remainder that still has to be written.
    text.resize((1u << 20) + 3);
    struct Case {
        const char16_t* tag;
        const std::string* data;
        int32_t kind;
    };
    const Case cases[] = {{u"Noise", &random, UGC_FMT_PLAIN}, {u"Text", &text, UGC_FMT_LZW}};
    Container c(empty_container());
    for (const Case& k : cases)
        ASSERT_EQ(write_raw(c.file, k.tag, *k.data, UGC_TAG_COMPRESS), 0) << ugc_narrow(k.tag);
    c.open();
    ASSERT_EQ(read_toc_from_file_low(c.file), 0);
    for (const Case& k : cases) {
        const ugc_toc_entry* entry = ugc_toc_find(c.file, k.tag);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->format & UGC_FMT_KIND_MASK, k.kind) << ugc_narrow(k.tag);
        // The ratio must agree with the kind: -1 for the chapter left plain and something else for
        // the compressed one.
        EXPECT_EQ(entry->ratio == -1, k.kind == UGC_FMT_PLAIN) << ugc_narrow(k.tag);
        EXPECT_TRUE(read_raw(c.file, k.tag, 2 << 20) == *k.data) << ugc_narrow(k.tag);
    }
}

// The codec bound from outside, here this library's own compress-format
// codec under the bound names. A binding lasts for the process: it works
// only while its test runs.
bool s_bound_codec = false;

// Compresses one piece. The codec's state lives between calls behind *state, so it is taken out,
// handed to the codec by address and stored back. The number of bytes written is how far the codec
// moved the end pointer on from out. Any answer but 0 means failure.
int32_t bound_compress(const unsigned char* data, int32_t n, void** state, int32_t, int32_t* out_count,
                       unsigned char* out, memmgr_clump*)
{
    if (!s_bound_codec)
        return 1;
    auto* lzw = static_cast<LzwCompressState*>(*state);
    unsigned char* end = out;
    (void)lzw_compress_chunk(&end, data, &lzw, n, 0);
    *state = lzw;
    *out_count = static_cast<int32_t>(end - out);
    return lzw ? 0 : 1;
}

// Writes the codes still pending after the last piece and clears *state, so the finished state
// can't be used again. It closes the codec even while the binding is switched off, and only then
// reports the failure.
int32_t bound_finish(void** state, int32_t* out_count, unsigned char* out)
{
    auto* lzw = static_cast<LzwCompressState*>(*state);
    unsigned char* end = out;
    (void)lzw_compress_finish(&end, &lzw);
    *state = nullptr;
    *out_count = static_cast<int32_t>(end - out);
    return s_bound_codec ? 0 : 1;
}

// Decodes a whole stream in one call, into a buffer of its own first and from there into out,
// which holds capacity bytes. On failure the count is -1 and the answer 1.
int32_t bound_uncompress(const unsigned char* input, int32_t n, unsigned char* out, int64_t capacity,
                         int64_t* out_count)
{
    if (!s_bound_codec)
        return 1;
    std::vector<unsigned char*> table(LZW_CODE_TABLE_ENTRIES);
    auto* output = static_cast<unsigned char*>(getmem_null(static_cast<size_t>(capacity) + 4096));
    unsigned char* store = nullptr;
    LzwDecodeState* state = nullptr;
    // The output pointer goes in by address because the codec can replace the buffer when it
    // grows. Everything after this call, the final release included, has to use the pointer's
    // current value.
    int64_t made = uncompress_buffer(input, n, &output, &state, table.data(), &store, lzw_output_capacity,
                                     lzw_output_grow, nullptr, nullptr);
    int64_t total = made;
    // Tested before copying, since the decoder may have made more than out can hold.
    if (made >= 0 && made <= capacity) {
        std::memcpy(out, output, static_cast<size_t>(made));
        // Finishing delivers the last decoded bytes at the start of the same output buffer, so the
        // earlier part must already have been copied out.
        int64_t tail = uncompress_buffer_finish(&output, &state, table.data(), &store, lzw_output_capacity,
                                                lzw_output_grow, nullptr);
        // The tail has to fit as well. With a capacity of 10 and 8 bytes made, a tail of 2 is
        // copied behind them, but a tail of 3 would reach 11 and turns the result into -1.
        if (tail < 0 || made + tail > capacity)
            total = -1;
        else if (tail > 0)
            std::memcpy(out + made, output, static_cast<size_t>(tail));
        total = total < 0 ? -1 : made + tail;
    } else {
        (void)uncompress_buffer_finish(&output, &state, table.data(), &store, lzw_output_capacity, lzw_output_grow,
                                       nullptr);
        total = -1;
    }
    // Both paths above end here, so the string store and the output buffer are released after a
    // failure too.
    lzw_put_string_store(&store);
    lzw_output_free(output);
    *out_count = total;
    return total < 0 ? 1 : 0;
}

// A copy by rewriting with the method bit is the one writer of kind 5.
int32_t write_copy_bound(ugc_file* file, const char16_t* tag, const std::string& text)
{
    // Start and finish have to be given the same flags and the same method argument. An error from
    // the start is passed on unchanged, and an append that takes fewer bytes than given counts as
    // UGC_FAILED.
    const int32_t flags = UGC_TAG_RAW | UGC_TAG_NOT_TYPED | UGC_TAG_COMPRESS | UGC_TAG_METHOD;
    int32_t result = ugc_start_write_tagstruct(file, tag, flags, 1, 0);
    if (result != 0)
        return result;
    if (ugc_append_bytes(file, text.data(), static_cast<int32_t>(text.size())) != static_cast<int32_t>(text.size()))
        return UGC_FAILED;
    return ugc_finish_write_tagstruct(file, tag, flags, 1, nullptr);
}

TEST(UgcChapterWrite, TheBoundCompressorWritesAndReadsKind5)
{
    std::string text;
    for (int32_t i = 0; text.size() < 300000; i++)
        text += std::to_string(i) + " bound codec line\n";
    // Without the bindings nothing of kind 5 is written or read.
    ForkResult unbound = run_in_child([&]() -> int {
        {
            Container refused(empty_container());
            if (write_copy_bound(refused.file, u"Bound", text) == 0)
                return 10;
        }
        Container c(empty_container(), 1885, "b.prt");
        std::string stream = ugc_test::lzw_stream(text);
        if (write_raw(c.file, u"Stored", stream) != 0)
            return 11;
        ugc_toc_entry entry = *ugc_toc_find(c.file, u"Stored");
        // A chapter of kind 5 can't be written without the codec, so an ordinary raw chapter is
        // marked as one through its entry. The read must answer -1 rather than return the stored
        // bytes undecoded.
        entry.format = UGC_FMT_BOUND | UGC_FMT_RAW;
        entry.datlen = static_cast<int64_t>(text.size());
        if (ugc_write_toc_entry(c.file, &entry, ugc_toc_index_of(c.file, ugc_toc_find(c.file, u"Stored"))) != 0)
            return 12;
        std::string buffer(text.size(), '\0');
        return ugc_read_binary_tag_low(c.file, u"Stored", buffer.data(), static_cast<int32_t>(buffer.size()), 0,
                                       nullptr) == -1
                   ? 0
                   : 13;
    });
    EXPECT_EQ(unbound.exit_code, 0) << unbound.out << unbound.err;

    (void)qor_bind("qor_zlib_compress", reinterpret_cast<qor_func>(reinterpret_cast<void (*)()>(bound_compress)));
    (void)qor_bind("qor_zlib_compress_finish", reinterpret_cast<qor_func>(reinterpret_cast<void (*)()>(bound_finish)));
    (void)qor_bind("qor_zlib_uncompress", reinterpret_cast<qor_func>(reinterpret_cast<void (*)()>(bound_uncompress)));
    // The bound functions refuse to work until this is set, so it has to be up before the first
    // write.
    s_bound_codec = true;
    Container c(empty_container());
    ASSERT_EQ(write_copy_bound(c.file, u"Bound", text), 0);
    c.open();
    ASSERT_EQ(read_toc_from_file_low(c.file), 0);
    const ugc_toc_entry* entry = ugc_toc_find(c.file, u"Bound");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->format, UGC_FMT_BOUND | UGC_FMT_RAW);
    // The smaller stored size shows that the bound compressor did the work and that the data was
    // not just stored under its kind.
    EXPECT_LT(entry->bytes, entry->datlen / 2);
    EXPECT_TRUE(read_raw(c.file, u"Bound", 1 << 20) == text);
    // The binding itself stays in the process. Taking the flag down makes the codec refuse again,
    // so later tests don't get a working one by accident.
    s_bound_codec = false;
}

} // namespace
