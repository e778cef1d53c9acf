// The object-file header: reading it from a file object, parsing its forms
// and continuation lines, the type and subclass tables, the compatibility
// numbers and the version check.
#include "coretools/ugc/ugc_header.h"

#include "coretools/files/dka.h"
#include "coretools/files/dka_io.h"
#include "coretools/files/dka_name.h"
#include "coretools/services/ct_dbmsop.h"
#include "coretools/ugc/ugc_file.h"
#include "coretools/ugc/ugc_message.h"
#include "tests/coretools/ugc/ugc_test_support.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// A header read through header_file from a file holding bytes.
struct ReadHeader {
    // Holds the arguments header_file writes through, beside its return value, so a test can look
    // at all of them once the file is gone.
    int32_t result = 0;
    // form and cr_flag start at -9, a value no test here expects, so one that header_file leaves
    // unset shows up in a comparison.
    int32_t form = -9;
    int32_t version = 0;
    int32_t cr_flag = -9;
    char line[UGC_HEADER_LINE_MAX] = {};
    char text[UGC_HEADER_TEXT_MAX] = {};
    char first_word[UGC_HEADER_WORD_MAX] = {};
    char16_t name[UGC_HEADER_WIDE_MAX] = {};
    char message[400] = {};
};

// Writes the bytes to a scratch file, opens it as a file object and passes it to header_file under
// the name model.prt, which is why the expected messages start with that name. The scratch
// directory goes away on return; what the tests need is copied into the result.
ReadHeader read_header(const std::string& bytes, int32_t limit = 0, const char* prefix = nullptr)
{
    ScratchDir scratch;
    std::string path = scratch / "model.prt";
    // The unnamed stream closes at the end of this statement, so the bytes are in the file before
    // it is opened below. Binary mode keeps "\r\n" as written, which the cr_flag check depends on.
    std::ofstream(path, std::ios::binary) << bytes;
    ReadHeader read;
    dka* file = dka_new_file_from_path(path.c_str());
    EXPECT_NE(file, nullptr);
    EXPECT_EQ(dka_fopen_str(file, 0, "rb"), 0);
    read.result = header_file(u"model.prt", file, limit, read.line, read.text, read.first_word, &read.form,
                              read.name, &read.version, read.message, prefix, &read.cr_flag);
    EXPECT_EQ(dka_dispose(&file), 0);
    return read;
}

// Drops the parser's field count and returns the fields alone, for tests that look at values. It
// passes no callback; info may be null when the continuation lines do not matter.
ugc_header_fields parse(const std::string& text, ugc_header_info* info = nullptr)
{
    ugc_header_fields fields{};
    // A preset of -7 tells a chapter form the parser did not reach from one it read as 0.
    fields.chapter_form = -7;
    (void)ugc_parse_header(text.c_str(), &fields, nullptr, nullptr, info);
    return fields;
}

TEST(UgcHeader, FirstLineFieldsByForm)
{
    struct Case {
        const char* line;
        // The number of fields read, with the form word as the first: "#UGC:1 PART 1460 1269 0 0 1
        // 1a4" gives 8. In form 0 the two words after the version are passed over and not counted,
        // so the nine words of "#UGC PART 900 rev!3 12 1269 0 0 4" give 7.
        int32_t count;
        int32_t form;
        // Comes back as -1 when the line ends before this number, although the fields start
        // zeroed; "#UGC PART 900 rev 12" has nothing after its two skipped words.
        int32_t compat;
        // A negative value means the language is not compared for this line. One word of the
        // header feeds both language and native: 805 gives language 5 and native 1, while 0 gives
        // 0 for both.
        int32_t language;
        int32_t native;
        int32_t number_form;
        // Still -7, the preset, where the line is too short to hold a chapter form.
        int32_t chapter_form;
        // Written in hexadecimal in the header: 1a4 is read as 0x1a4 and 2000 as 0x2000. It stays
        // 0 when the line has no such word.
        int64_t banner;
    };
    const Case cases[] = {
        {"#UGC:1 PART 1460 1269 0 0 1 1a4", 8, 1, 1269, 0, 0, 0, 1, 0x1a4},
        {"#UGC:1 PART 1460 1269 805 1 2 1a4", 8, 1, 1269, 5, 1, 1, 2, 0x1a4},
        {"#UGC:1 PART 950 1260 0 1 1", 7, 1, 1260, 0, 0, 1, 1, 0},
        {"#UGC:1 PART 1460 1269 0 0 1 0", 8, 1, 1269, 0, 0, 0, 1, 0},
        {"#UGC:2 ASSEMBLY 1460 1269 0 0 1 7 8 9 2000", 11, 2, 1269, 0, 0, 0, 1, 0x2000},
        {"#UGC PART 900 rev!3 12 1269 0 0 4", 7, 0, 1269, 0, 0, 0, 4, 0},
        {"#UGC PART 900 rev 12", 3, 0, -1, -1, 0, 0, -7, 0},
        {"#UGC:1 PART 1460 1269", 4, 1, 1269, -1, 0, 0, -7, 0},
        // Any other form number is form 0, whose two words come first.
        {"#UGC:7 PART 1460 1269 0 0 1", 5, 0, 0, 1, 0, 0, -7, 0},
    };
    for (const Case& c : cases) {
        // A new zeroed struct for each line, so a short line cannot pass on values left by the
        // longer one before it.
        ugc_header_fields fields{};
        fields.chapter_form = -7;
        int32_t count = ugc_parse_header(c.line, &fields, nullptr, nullptr, nullptr);
        EXPECT_EQ(count, c.count) << c.line;
        EXPECT_EQ(fields.form, c.form) << c.line;
        EXPECT_STREQ(fields.first_word, "#UGC") << c.line;
        EXPECT_EQ(fields.compat_number, c.compat) << c.line;
        if (c.language >= 0) {
            EXPECT_EQ(fields.language, c.language) << c.line;
        }
        EXPECT_EQ(fields.native, c.native) << c.line;
        EXPECT_EQ(fields.number_form, c.number_form) << c.line;
        EXPECT_EQ(fields.chapter_form, c.chapter_form) << c.line;
        EXPECT_EQ(fields.banner_position, c.banner) << c.line;
    }
    // Form 2 has three more numbers between the chapter form and the banner position. Here 7, 8
    // and 9 go to record[0] to record[2], and 2000 is still taken as the position.
    ugc_header_fields fields = parse("#UGC:2 ASSEMBLY 1460 1269 0 0 1 7 8 9 2000");
    EXPECT_EQ(fields.record[0], 7);
    EXPECT_EQ(fields.record[2], 9);
    EXPECT_STREQ(fields.type_word, "ASSEMBLY");
}

// The result is a byte count for an accepted header, 0 for a refusal and -1 when the header names
// another file. A refusal may come with a message or without one, and the tests tell these apart.
TEST(UgcHeader, ReaderAcceptsRefusesAndNamesFiles)
{
    ReadHeader good = read_header("#UGC:1 PART 1460 1269 0 0 1 1a4\n#PART banner\n");
    // The length of the first line with its newline: 31 characters and the line end. The banner
    // line that follows is not part of a form 1 header, so it is missing from text too.
    EXPECT_EQ(good.result, 32);
    EXPECT_STREQ(good.text, "#UGC:1 PART 1460 1269 0 0 1 1a4\n");
    EXPECT_STREQ(good.first_word, "#UGC");
    EXPECT_EQ(good.form, 1);
    EXPECT_EQ(good.version, 1460);
    EXPECT_EQ(good.cr_flag, 0);

    ReadHeader crlf = read_header("#UGC:1 PART 1460 1269 0 0 1 1a4\r\n");
    EXPECT_EQ(crlf.cr_flag, 1);

    // The first word must match as a whole: "#UGCX" is not "#UGC", and such a file is turned away
    // silently.
    ReadHeader other = read_header("#UGCX PART 1460\n");
    EXPECT_EQ(other.result, 0);
    EXPECT_STREQ(other.message, "") << "refused without a message";

    // Here the first word is right but the version is missing, so the refusal does come with a
    // message. An empty file gets a different one, without the part about the magic number.
    ReadHeader no_version = read_header("#UGC PART\n");
    EXPECT_EQ(no_version.result, 0);
    EXPECT_STREQ(no_version.message, "model.prt  : can not open for reading, bad magic number\n");

    ReadHeader empty = read_header("");
    EXPECT_EQ(empty.result, 0);
    EXPECT_STREQ(empty.message, "model.prt  : can not open for reading\n");

    // These leading bytes make the reader refuse the file before any header is parsed, and cr_flag
    // is set to -1, apart from the 0 and 1 used for line ends.
    ReadHeader compressed = read_header(std::string("\x1f\x9d\x90#UGC:1 PART 1460\n", 18));
    EXPECT_EQ(compressed.result, 0);
    EXPECT_EQ(compressed.cr_flag, -1);

    // A version of -1 means the file name follows on the same line; the result and the version are
    // both -1.
    ReadHeader named = read_header("#UGC PART -1 bracket.prt\n");
    EXPECT_EQ(named.result, -1);
    EXPECT_EQ(named.version, -1);
    EXPECT_EQ(std::u16string(named.name), u"bracket.prt");
    // With -2 the name is on the next line and ends at the first blank, so "plate.prt more" gives
    // plate.prt. The result is -1 here as well.
    ReadHeader next_named = read_header("#UGC PART -2\nplate.prt more\n");
    EXPECT_EQ(next_named.result, -1);
    EXPECT_EQ(std::u16string(next_named.name), u"plate.prt");

    // A prefix stands for the bytes already read.
    ReadHeader prefixed = read_header(":1 PART 1460 1269 0 0 1 1a4\n", 0, "#UGC");
    EXPECT_EQ(prefixed.version, 1460);
    EXPECT_EQ(prefixed.form, 1);
}

// A form 2 header runs on over "#" lines until its end line. The reader joins the "#-" lines to
// the text, drops other "#" lines and refuses the whole header if the end line is not reached or
// the text grows too long.
TEST(UgcHeader, FormTwoContinuationLinesAndTheirLimits)
{
    const std::string head = "#UGC:2 PART 1460 1269 0 0 1 0 0 0 1a4\n";
    ReadHeader good = read_header(head + "#- VERS 3 4\n# not ours\n#-END_OF_UGC_HEADER\n#PART\n");
    EXPECT_GT(good.result, 0);
    // The "# not ours" line is left out of the text, and reading stops at the end line, so "#PART"
    // is not in it either.
    EXPECT_EQ(std::string(good.text), head + "#- VERS 3 4\n#-END_OF_UGC_HEADER\n");

    const char* bad[] = {
        "#- VERS 3 4\nVERS 3 4\n#-END_OF_UGC_HEADER\n", // a line without '#'
        "#- VERS 3 4\n", // the end line never comes
    };
    for (const char* rest : bad) {
        ReadHeader read = read_header(head + rest);
        EXPECT_EQ(read.result, 0) << rest;
        EXPECT_STREQ(read.message, "Error in header_file\n") << rest;
    }
    // Sixty lines of 18 or 19 bytes make 1,130 bytes, or 1,188 with the first and last lines. The
    // header is well formed, so its length is what gets it refused.
    std::string many = head;
    for (int i = 0; i < 60; i++)
        many += "#- MACH machine_" + std::to_string(i) + "\n";
    many += "#-END_OF_UGC_HEADER\n";
    ReadHeader over = read_header(many);
    EXPECT_EQ(over.result, 0);
    EXPECT_STREQ(over.message, "Error in header_file\n");
    ReadHeader under_limit = read_header(head + "#- VERS 3 4\n#-END_OF_UGC_HEADER\n", 60);
    EXPECT_EQ(under_limit.result, 0) << "the caller's smaller limit";
}

// One call of the parser's callback, kept by value. The strings are copies, so the checks can run
// after the parser has returned and its buffers are gone.
struct CallbackCall {
    int32_t first = 0;
    int32_t second = 0;
    std::u16string name;
    std::u16string revision;
    int32_t subclass = 0;
    int32_t ids[3] = {};
    std::string comment;
};

// The callback for ugc_parse_header: context is the test's vector, and each call appends to it.
// Arguments without a name here are not recorded.
int32_t record_call(void* context, int32_t first, int32_t second, const char16_t* name, const char16_t* revision,
                    const char16_t*, int32_t subclass, int32_t id1, int32_t id2, int32_t id3, const char16_t*,
                    const char* comment)
{
    auto* calls = static_cast<std::vector<CallbackCall>*>(context);
    CallbackCall call;
    call.first = first;
    call.second = second;
    // A null text is stored as an empty one, because building a string from a null pointer is
    // undefined.
    call.name = name ? name : u"";
    call.revision = revision ? revision : u"";
    call.subclass = subclass;
    call.ids[0] = id1;
    call.ids[1] = id2;
    call.ids[2] = id3;
    call.comment = comment ? comment : "";
    calls->push_back(call);
    // Returning 0 lets the parse go on: the test below gets a second call after the first has
    // returned 0.
    return 0;
}

// Feeds continuation lines one at a time to the scanner, which keeps its place in the table in
// next_row and gathers the values in info. The same info goes through all the steps, so their
// order matters.
TEST(UgcHeader, ContinuationTableRows)
{
    ugc_header_info info;
    ugc_header_info_init(&info);
    struct Step {
        const char* line;
        // The scanner's answer: 1 for a VERS line, 4 for a piece of the comment, 2 for the other
        // known lines and 0 when no row matches.
        int32_t bit;
        // A match moves on to the row after it, except for CMNM, which stays on row 9 so that
        // further comment pieces match at once. An unknown line leaves the row unchanged.
        int32_t next_row;
    };
    // Lines in table order each match the row tried first.
    const Step in_order[] = {
        {"#- PROD orvo", 2, 1},         {"#- VERS 3 4", 1, 2},          {"#- HOST srv:", 2, 3},
        {"#- LINK lnk", 2, 4},          {"#- DBID 42", 2, 5},           {"#- REVS 5,abcdefg", 2, 6},
        {"#- RELL 2,B1", 2, 7},         {"#- UOBJ_ID 7 8 9", 2, 8},    {"#- MACH x86e_win64", 2, 9},
        {"#- CMNM 003abc", 4, 9},       {"#- CMNM 002de", 4, 9},        {"#- nothing known", 0, 9},
    };
    for (const Step& step : in_order) {
        EXPECT_EQ(ugc_scan_header_ext_line(step.line, &info, -2), step.bit) << step.line;
        EXPECT_EQ(info.next_row, step.next_row) << step.line;
    }
    EXPECT_EQ(std::u16string(info.product), u"orvo");
    EXPECT_EQ(info.versions[0], 3);
    EXPECT_EQ(info.versions[1], 4);
    // The number before the comma is how many characters to take: 5 of "abcdefg" are kept.
    EXPECT_EQ(std::u16string(info.revision), u"abcde");
    EXPECT_EQ(std::u16string(info.release_level), u"B1");
    EXPECT_EQ(info.object_ids[1], 8);
    // The three digits after CMNM are the length of that piece, and pieces are joined in the order
    // they come: "003abc" and "002de" make "abcde".
    EXPECT_STREQ(info.comment, "abcde");
    EXPECT_EQ(info.comment_length, 5);

    // Counted texts take what the line holds, never more, none for a
    // negative count; the table wraps round from the row after the last.
    const std::pair<const char*, const char16_t*> counted[] = {
        {"#- REVS 9,abc", u"abc"}, {"#- REVS -4,abc", u""}, {"#- REVS 0,abc", u""}, {"#- REVS 3,", u""}};
    for (const auto& [line, want] : counted) {
        // Going back to row 0 makes the scanner search forward to REVS instead of finding it on
        // the row tried first. The revision is also replaced each time, not added to.
        info.next_row = 0;
        EXPECT_EQ(ugc_scan_header_ext_line(line, &info, -2), 2) << line;
        EXPECT_EQ(std::u16string(info.revision), want) << line;
    }
    // Five characters are offered but two fit: 1,037 + 2 = 1,039, and the last of the 1,040 bytes
    // holds the terminating zero. A piece cut short still counts as a match.
    info.comment_length = 1037;
    EXPECT_EQ(ugc_scan_header_ext_line("#- CMNM 005vwxyz", &info, -2), 4);
    EXPECT_EQ(info.comment_length, 1039) << "the comment stops at 1,040 bytes";
    EXPECT_STREQ(info.comment + 1037, "vw");

    std::string long_product = "#- PROD " + std::string(300, 'p');
    info.next_row = 0;
    // An overlong product name is cut to 63 characters and the line still matches.
    EXPECT_EQ(ugc_scan_header_ext_line(long_product.c_str(), &info, -2), 2);
    EXPECT_EQ(std::u16string(info.product), std::u16string(63, u'p'));
}

// The first line's "@" part and the continuation lines reach the callback as two separate calls,
// in that order. The count returned is that of the first line's own fields, 11, without the "@"
// part or the later lines.
TEST(UgcHeader, ParserHandsContinuationsToTheCallback)
{
    std::string text = "#UGC:2 PART/SCAN_SET 1460 1269 0 0 1 0 0 0 1a4 @   11   22name!x\n"
                       "#- VERS 3 4\n#- HOST srv:\n#- DBID 42\n#- REVS 5,abcdefg\n#- UOBJ_ID 7 8 9\n"
                       "#- CMNM 003abc\n#- CMNM 002de\n#-END_OF_UGC_HEADER\n";
    std::vector<CallbackCall> calls;
    ugc_header_fields fields{};
    ugc_header_info info;
    EXPECT_EQ(ugc_parse_header(text.c_str(), &fields, &calls, record_call, &info), 11);
    // The second of the three UOBJ_ID numbers, 7 8 9.
    EXPECT_EQ(fields.object_id, 8);
    ASSERT_EQ(calls.size(), 2u);
    // From "@   11   22name!x": two numbers, then a name that may follow the second without a
    // blank and ends at "!". The subclass 15 comes from SCAN_SET in the type word.
    EXPECT_EQ(calls[0].first, 11);
    EXPECT_EQ(calls[0].second, 22);
    EXPECT_EQ(calls[0].name, u"name");
    EXPECT_EQ(calls[0].subclass, 15);
    // The second call gathers all continuation lines: the VERS numbers are its first two
    // arguments, and the name is the HOST text joined to the DBID number.
    EXPECT_EQ(calls[1].first, 3);
    EXPECT_EQ(calls[1].second, 4);
    EXPECT_EQ(calls[1].name, u"srv:42");
    EXPECT_EQ(calls[1].revision, u"abcde");
    EXPECT_EQ(calls[1].ids[1], 8);
    EXPECT_EQ(calls[1].comment, "abcde");

    // The host is cut at "!" and one colon stands before the number, whether or not the line had
    // its own: "a!b:" gives "a:7" and "h" gives "h:7". Without a host the number stands alone.
    const std::pair<const char*, const char16_t*> hosts[] = {
        {"#- HOST a!b:\n#- DBID 7\n", u"a:7"}, {"#- DBID 7\n", u"7"}, {"#- HOST h\n#- DBID 7\n", u"h:7"}};
    for (const auto& [lines, want] : hosts) {
        // The vector would otherwise still hold earlier calls. These headers have no "@" part, so
        // one call is expected for the continuation lines.
        calls.clear();
        std::string header = std::string("#UGC:2 PART 1460 1269 0 0 1 0 0 0 1a4\n") + lines;
        (void)ugc_parse_header(header.c_str(), &fields, &calls, record_call, nullptr);
        ASSERT_EQ(calls.size(), 1u) << lines;
        EXPECT_EQ(calls[0].name, want) << lines;
    }
    // A line ending in a backslash has it made a blank.
    ugc_header_info joined;
    (void)parse("#UGC:2 PART 1460 1269 0 0 1 0 0 0 1a4\n#- VERS 5 6\\\n", &joined);
    EXPECT_EQ(joined.versions[1], 6);
}

// Type words map to two separate numberings, the object type and the UGC type: ASSEMBLY is 1 in
// the first and 2 in the second. Mixing them up gives a valid number for the wrong type, so both
// directions are pinned here.
TEST(UgcHeader, TypeAndSubclassTables)
{
    // A longer word can still match: PARTX gives the same 2 as PART. A word not found gives -3, as
    // does an empty one, while PRINT3D_CONF has its own answer, -2.
    const std::pair<const char*, int32_t> obj_types[] = {
        {"ASSEMBLY", 1}, {"PART", 2}, {"PARTX", 2}, {"DRAWING", 4}, {"INST_PART", 10017}, {"PRINT3D_CONF", -2},
        {"NOSUCH", -3},  {"", -3}};
    for (const auto& [name, want] : obj_types)
        EXPECT_EQ(ugc_obj_type_from_name(name), want) << name;
    EXPECT_EQ(ugc_type_from_name("ASSEMBLY"), 2);
    EXPECT_EQ(ugc_type_from_name("NOSUCH"), 0);
    EXPECT_EQ(ugc_obj_type_from_ugc_type(3), 16);
    // Type 12 is a gap within the table: it has no object type and its name is null, though it
    // lies below the highest type, 69.
    EXPECT_EQ(ugc_obj_type_from_ugc_type(12), -1);
    EXPECT_STREQ(ugc_type_name(28), "DRAW_TABLE");
    EXPECT_EQ(ugc_type_name(12), nullptr);
    EXPECT_EQ(ugc_type_from_obj_type(315), 2);
    EXPECT_EQ(ugc_type_from_obj_type(99999), 0);
    EXPECT_EQ(ugc_max_type(), 69);

    const std::pair<const char*, int32_t> subclasses[] = {
        {"BULK", 1}, {"SCAN_SET", 15}, {"INSTRUMENTED_ASSEMBLY", 35}, {"TOP_MANIKIN", 25}, {"SUB_MANIKIN", 26},
        {"OPTION_SET_MDL", 30}, {"CNF_FACTORY", 31}, {"", -1}, {"XYZ", -1}};
    for (const auto& [name, want] : subclasses)
        EXPECT_EQ(ugc_subclass_from_name(name), want) << name;

    struct Combo {
        const char* word;
        int32_t subclass;
        // Text the error output must contain; an empty string means that no error at all may be
        // written.
        const char* report;
    };
    // The part after the slash must be a known subclass and also one allowed for the type before
    // it: MOLD is accepted for INST_ASSEMBLY and refused for DRAWING. A word without a slash gives
    // -1 as well, but with no error, so the result alone does not tell a refusal from a plain
    // type.
    const Combo combos[] = {
        {"PART/SCAN_SET", 15, ""},
        {"PART", -1, ""},
        {"ASSEMBLY/SHEETMETAL", -1, "mismatched subclass SHEETMETAL"},
        {"PART/XYZ", -1, "unknown subclass XYZ"},
        {"INST_ASSEMBLY/MOLD", 9, ""},
        {"DRAWING/REGEN_BACKUP", 5, ""},
        {"DRAWING/MOLD", -1, "mismatched subclass MOLD"},
    };
    for (const Combo& c : combos) {
        int32_t subclass = 0;
        std::string errors = ugc_test_errors([&] { subclass = find_sub_class_from_combo(c.word); });
        EXPECT_EQ(subclass, c.subclass) << c.word;
        if (*c.report)
            EXPECT_NE(errors.find(c.report), std::string::npos) << c.word << errors;
        else
            EXPECT_EQ(errors, "") << c.word;
    }
    EXPECT_EQ(ugc_subclass_allowed(881, 22, 1), 1);
    EXPECT_EQ(ugc_subclass_allowed(882, 22, 1), 0);
    EXPECT_EQ(ugc_subclass_allowed(4, -2, 1), 1);
}

// Looks up the highest compatibility number accepted for a type. A gap in the table (12, 35) and a
// number outside it (70, -1) both give 0 but are reported differently; type 0 is valid and gives
// 1269.
TEST(UgcHeader, CompatibilityNumbers)
{
    struct Case {
        int32_t type;
        int32_t number;
        const char* report;
    };
    const Case cases[] = {{39, 260, ""}, {7, 1000, ""},   {1, 1269, ""}, {0, 1269, ""},
                          {12, 0, "bad type 12"}, {35, 0, "bad type 35"}, {70, 0, "no type 70"}, {-1, 0, "no type -1"}};
    for (const Case& c : cases) {
        int32_t number = -9;
        std::string errors = ugc_test_errors([&] { number = get_long_term_comp_num_in(c.type); });
        EXPECT_EQ(number, c.number) << c.type;
        if (*c.report)
            EXPECT_NE(errors.find(c.report), std::string::npos) << c.type << errors;
        else
            EXPECT_EQ(errors, "") << c.type;
    }
}

// Gives each test a file with its own file object and records user messages instead of showing
// them. Both are undone in TearDown, so no recorder is left in place for later tests.
class UgcVersionCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        (void)ugc_user_message_set(ugc_test_record_message);
        // The record is shared between tests, so what an earlier one left must go first.
        ugc_test_shown().clear();
        m_file = ugc_file_alloc(nullptr, nullptr);
        ASSERT_NE(m_file, nullptr);
        ASSERT_EQ(dka_alloc_qor_file(&m_file->file), 0);
    }
    void TearDown() override
    {
        (void)ugc_user_message_set(nullptr);
        (void)ugc_dispose(&m_file, 1);
    }
    // Sets up the shared file for one case and runs the check. The error and the recorded messages
    // are cleared first, since the same file serves case after case.
    int32_t check(int32_t expected, const char* type_word, int32_t compat, int32_t obj_type, int32_t* type_out)
    {
        m_file->compat_number = compat;
        m_file->file->obj_type = obj_type;
        m_file->error = 0;
        ugc_test_shown().clear();
        return ugc_check_version_dbtype(m_file, expected, type_word, type_out);
    }
    // Owned by the fixture: made in SetUp and released in TearDown.
    ugc_file* m_file = nullptr;
};

TEST_F(UgcVersionCheck, TypesAndReleases)
{
    struct Case {
        int32_t expected;
        const char* type_word;
        int32_t compat;
        int32_t obj_type;
        int32_t result;
        int32_t type_out;
        int32_t error;
        std::vector<uint32_t> shown;
    };
    // A number above the type's own is too new: 1271 and 1270 are both above 1269, and the odd one
    // gets a separate message. For type 39 the limit is 260, and 261 gets the ordinary message
    // though it is odd. Types 29, 35 and 68 pass even with 9999, and -1, no number, passes too.
    const Case cases[] = {
        {29, "PART", 9999, 2, 1, 29, 0, {}},
        {35, nullptr, 9999, 2, 1, 35, 0, {}},
        {68, "ASSEMBLY", 9999, 2, 1, 68, 0, {}},
        {2, "PART", 1269, 2, 0, -5, 0, {}},
        {2, "PART", 1269, 886, 1, 1, 0, {}},
        {1, "PART", -1, 2, 1, 1, 0, {}},
        {1, "PART", 1260, 2, 1, 1, 0, {}},
        {56, "DRAWING", 1269, 2, 1, 56, 0, {}},
        {1, "PART", 1271, 2, 0, -5, 13, {UGC_MSG_TOO_NEW_ODD}},
        {2, "ASSEMBLY", 1271, 315, 0, -5, 13, {UGC_MSG_TOO_NEW_ODD_ASSEMBLY}},
        {2, "ASSEMBLY", 1271, 316, 0, -5, 13, {UGC_MSG_TOO_NEW_ODD_ASSEMBLY}},
        {1, "PART", 1270, 2, 0, -5, 13, {UGC_MSG_TOO_NEW}},
        {39, "INTEGR_PROJ", 261, 303, 0, -5, 13, {UGC_MSG_TOO_NEW}},
    };
    for (const Case& c : cases) {
        // Stays -5 when the check refuses the file, because the type is written on acceptance
        // alone.
        int32_t type_out = -5;
        std::string notes;
        int32_t result = 0;
        notes = ugc_test_notes([&] { result = check(c.expected, c.type_word, c.compat, c.obj_type, &type_out); });
        EXPECT_EQ(result, c.result) << c.expected << " " << c.compat;
        EXPECT_EQ(type_out, c.type_out) << c.expected << " " << c.compat;
        EXPECT_EQ(m_file->error, c.error) << c.expected << " " << c.compat;
        EXPECT_EQ(ugc_test_shown(), c.shown) << c.expected << " " << c.compat;
        // The plain type mismatch shows no message and sets no error, so the note is its one
        // trace. With object type 886 the same mismatch is accepted and the file's own type, 1, is
        // handed back.
        if (c.expected == 2 && c.obj_type == 2) {
            EXPECT_NE(notes.find("file 1 != expected 2"), std::string::npos) << notes;
        }
    }
}

// When the context allows files that are too new, the check still returns 0 but shows nothing. The
// caller learns the reason from the file's error and from the context, whose setting changes to
// the quiet one.
TEST_F(UgcVersionCheck, ContextAllowingTooNewFilesIsToldInstead)
{
    DbmsOp_Info block;
    ASSERT_NE(dbmsop_info_init(&block, DBMSOP_ACTION_RETRIEVE, 2, u"model.prt", nullptr, 1), nullptr);
    block.retrieve.too_new = DBMSOP_TOO_NEW_ALLOWED;
    m_file->context = &block;
    int32_t type_out = 0;
    EXPECT_EQ(check(1, "PART", 1270, 2, &type_out), 0);
    EXPECT_TRUE(ugc_test_shown().empty());
    EXPECT_EQ(m_file->error, UGC_TOO_NEW);
    EXPECT_EQ(block.retrieve.too_new, DBMSOP_TOO_NEW_ALLOWED_QUIET);
    // The block is a local of this test, while the file lives until TearDown; the pointer must go
    // before the block does.
    m_file->context = nullptr;
    (void)dbmsop_info_clear(&block);
}

TEST(UgcHeader, ObjectTypeOfAFileHeader)
{
    ScratchDir scratch;
    const std::pair<std::string, int32_t> files[] = {
        {"#UGC:1 ASSEMBLY 1460 1269 0 0 1 1a4\n#ASM\n", 1},
        {"#UGC:2 PART/SHEETMETAL 1460 1269 0 0 1 0 0 0 1a4\n#-END_OF_UGC_HEADER\n", 2},
        {"not a header\n", -1},
    };
    // The same path is used each time, so the file is cut to nothing before the new bytes go in.
    for (const auto& [bytes, want] : files) {
        std::string path = scratch / "object.prt";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        dka* file = dka_new_file_from_path(path.c_str());
        EXPECT_EQ(dka_get_ugc_obj_type(file, 0), want) << bytes;
        // The call opens the file by itself and must leave it closed, whether or not it found a
        // header.
        EXPECT_FALSE(dka_is_open(file));
        (void)dka_free_qor_file(&file);
    }
    // A file that cannot be opened gives the same -1 as one without a header.
    dka* missing = dka_new_file_from_path((scratch / "missing.prt").c_str());
    EXPECT_EQ(dka_get_ugc_obj_type(missing, 0), -1);
    (void)dka_free_qor_file(&missing);
}

// The call returns 0 both with and without retrieval information, so the error output is what
// separates the two cases.
TEST(UgcHeader, ColourRecordComesFromTheSolidRetrievalInformation)
{
    ugc_file* file = ugc_file_alloc(nullptr, nullptr);
    ref_color copy{};
    std::string errors = ugc_test_errors([&] { EXPECT_EQ(ref_color_init_from_model(&copy, nullptr, file), 0); });
    EXPECT_NE(errors.find("no solid retr info in UGC"), std::string::npos) << errors;

    qor_solid_retr_info info{};
    info.color.ambient = 0.25;
    info.color.gl_ind = 17;
    char16_t name[] = u"steel";
    info.color.name = name;
    ASSERT_EQ(qor_set_solid_retr_info(file, &info), 1);
    errors = ugc_test_errors([&] { EXPECT_EQ(ref_color_init_from_model(&copy, nullptr, file), 0); });
    EXPECT_EQ(errors, "");
    EXPECT_EQ(copy.ambient, 0.25);
    EXPECT_EQ(copy.gl_ind, 17);
    ASSERT_NE(copy.name, nullptr);
    // The copy has its own text, which is why it is freed separately below; the array it came from
    // belongs to this test.
    EXPECT_NE(copy.name, name) << "the texts are copied";
    EXPECT_EQ(std::u16string(copy.name), u"steel");
    ref_color_free_texts(&copy);
    EXPECT_EQ(ugc_dispose(&file, 1), 0);
}

} // namespace
