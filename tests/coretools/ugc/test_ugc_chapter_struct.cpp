// Tests of the open file's structure record: chapters read alone whatever
// was written before them, the value hook and the truncation mark of the
// file, one structure chapter at a time per file, the field names of "@"
// lines read line by line, and the exit report of open files.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "coretools/services/ct_diag.h"
#include "coretools/ugc/ugc_chapter.h"
#include "coretools/ugc/ugc_stream.h"
#include "coretools/ugc/ugc_toc.h"
#include "coretools/ugc/ugc_values.h"
#include "tests/coretools/ugc/ugc_test_container.h"
#include "tests/coretools/ugc/ugc_test_dict.h"
#include "tests/coretools/ugc/ugc_test_support.h"
#include "tests/support/child_process.h"

namespace {

using ugc_test::Container;
using ugc_test::empty_container;

struct Named {
    int32_t number;
    char text[16];
};
// The same structure read into a member of four bytes.
struct Short {
    int32_t number;
    // Room for three characters and the terminating null, which is what forces the cut in the
    // truncation test.
    char text[4];
};

// Each entry ties a field name to its type, its offset in the C structure and its default; strings
// also give the size of their member. These must stay in step with the structure, since reading
// and writing go through the offsets.
ugc_dd_entry s_named_members[] = {
    ugc_test::member("number", UGC_TYPE_INT, offsetof(Named, number), "0"),
    ugc_test::member("text", UGC_TYPE_STRING, offsetof(Named, text), "", 16),
};
ugc_dd_entry s_named =
    ugc_test::structure("Named", UGC_TYPE_STRUCT, 0, sizeof(Named), s_named_members, 2);
ugc_dd_entry s_short_members[] = {
    ugc_test::member("number", UGC_TYPE_INT, offsetof(Short, number), "0"),
    ugc_test::member("text", UGC_TYPE_STRING, offsetof(Short, text), "", 4),
};
// The dictionary name is again "Named", so a chapter written through s_named can be read through
// this entry into the smaller structure.
ugc_dd_entry s_short =
    ugc_test::structure("Named", UGC_TYPE_STRUCT, 0, sizeof(Short), s_short_members, 2);

// Changes the value in place and returns 1 to report a change, or 0 for fields it leaves alone.
// Only the string field "text" is touched. Lower-case ASCII letters move down by 32, so 'q' (113)
// becomes 'Q' (81).
int32_t upper_text(void*, void* value, const char* name, int32_t type, int32_t)
{
    if (type != UGC_TYPE_STRING || std::strcmp(name, "text") != 0)
        return 0;
    for (char* p = static_cast<char*>(value); *p; ++p)
        *p = static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 32 : *p);
    return 1;
}

TEST(UgcFileStructure, EachChapterReadsAloneInEveryForm)
{
    struct Case {
        int32_t text_form;
        int32_t flags;
    };
    const Case cases[] = {{UGC_TEXT_PLAIN, 0}, {UGC_TEXT_PLAIN, UGC_TAG_NOT_TYPED},
                          {UGC_TEXT_COMPACT, UGC_TAG_NOT_TYPED}};
    for (const Case& k : cases) {
        Container c(empty_container());
        c.file->text_form = k.text_form;
        Named first{1, "one"};
        Named second{2, "two"};
        ASSERT_EQ(ugc_insert_tagstruct(c.file, u"First", &s_named, &first, k.flags, nullptr), 0);
        ASSERT_EQ(ugc_insert_tagstruct(c.file, u"Second", &s_named, &second, k.flags, nullptr), 0);
        c.open();
        // The text form is set again after reopening, so that reading uses the same form as
        // writing did.
        c.file->text_form = k.text_form;
        // The second chapter first: it declares its own fields.
        Named back{};
        ASSERT_EQ(ugc_read_tagstruct(c.file, u"Second", &s_named, &back, nullptr), 0) << k.text_form;
        EXPECT_EQ(back.number, 2);
        EXPECT_STREQ(back.text, "two");
        ASSERT_EQ(ugc_read_tagstruct(c.file, u"First", &s_named, &back, nullptr), 0) << k.text_form;
        EXPECT_EQ(back.number, 1);
        EXPECT_STREQ(back.text, "one");
        // The busy mark must be back at 0 after each chapter; a mark left set would make the file
        // refuse the next structure chapter.
        EXPECT_EQ(c.file->structure->busy, 0);
    }
}

TEST(UgcFileStructure, TheFilesValueHookChangesWrittenChaptersAndMarksTheFile)
{
    Container c(empty_container());
    ugc_struct_io* io = ugc_file_structure(c.file);
    ASSERT_NE(io, nullptr);
    // The structure record is made once per file: a second request returns the same one, so a hook
    // set on it stays in force for later writes.
    EXPECT_EQ(ugc_file_structure(c.file), io);
    io->value_hook = upper_text;
    Named n{3, "quiet"};
    EXPECT_EQ(c.file->value_modified, 0);
    ASSERT_EQ(ugc_insert_tagstruct(c.file, u"Loud", &s_named, &n, UGC_TAG_NOT_TYPED, nullptr), 0);
    EXPECT_EQ(c.file->value_modified, 1);
    // The hook works on a copy of the value. The caller's structure keeps "quiet" while the
    // chapter stores "QUIET".
    EXPECT_STREQ(n.text, "quiet");
    c.open();
    Named back{};
    ASSERT_EQ(ugc_read_tagstruct(c.file, u"Loud", &s_named, &back, nullptr), 0);
    EXPECT_STREQ(back.text, "QUIET");
}

// Eight characters are read into a member of 4 bytes, leaving "abc" and the null. The read still
// returns 0, so the file's truncated mark is how a caller learns of the loss. Typed and untyped
// chapters behave alike.
TEST(UgcFileStructure, AStringCutToItsMemberMarksTheFileTruncated)
{
    const int32_t flags[] = {0, UGC_TAG_NOT_TYPED};
    for (int32_t f : flags) {
        Container c(empty_container());
        Named n{4, "abcdefgh"};
        ASSERT_EQ(ugc_insert_tagstruct(c.file, u"Long", &s_named, &n, f, nullptr), 0);
        c.open();
        Short back{};
        ASSERT_EQ(ugc_read_tagstruct(c.file, u"Long", &s_short, &back, nullptr), 0) << f;
        EXPECT_EQ(back.number, 4);
        EXPECT_STREQ(back.text, "abc");
        EXPECT_EQ(c.file->truncated, 1) << f;
    }
}

// A post-read hook that reads and writes another chapter of its own file.
ugc_file* s_inner_file = nullptr;
// Both results start at -1 and are overwritten by the hook when it runs.
int32_t s_inner_read = -1;
int32_t s_inner_write = -1;

// Runs while the outer chapter is still being read and tries both directions on the same file. It
// keeps the results in globals, as the hook itself returns nothing.
void read_again(void*, const ugc_dd_entry*, ugc_struct_io*, int32_t)
{
    Named other{};
    s_inner_read = ugc_read_tagstruct(s_inner_file, u"Other", &s_named, &other, nullptr);
    s_inner_write = ugc_insert_tagstruct(s_inner_file, u"Third", &s_named, &other, 0, nullptr);
}

TEST(UgcFileStructure, AChapterFromInsideAnotherOfTheSameFileIsRefused)
{
    Container c(empty_container());
    Named n{5, "outer"};
    ASSERT_EQ(ugc_insert_tagstruct(c.file, u"Outer", &s_named, &n, 0, nullptr), 0);
    ASSERT_EQ(ugc_insert_tagstruct(c.file, u"Other", &s_named, &n, 0, nullptr), 0);
    c.open();
    // The hook is put on a copy of the entry. Set on s_named itself, it would also run for the
    // inner read and for the other tests that share the entry.
    ugc_dd_entry hooked = s_named;
    hooked.post_read = read_again;
    s_inner_file = c.file;
    Named back{};
    std::string notes;
    int32_t outer = -1;
    notes = ugc_test_notes([&] { outer = ugc_read_tagstruct(c.file, u"Outer", &hooked, &back, nullptr); });
    EXPECT_EQ(outer, 0);
    EXPECT_EQ(back.number, 5);
    EXPECT_STREQ(back.text, "outer");
    // Both inner calls are refused without harming the outer one, which returns 0 with its fields
    // filled. The refused write leaves no entry for "Third" in the table.
    EXPECT_EQ(s_inner_read, UGC_BAD_STATE);
    EXPECT_EQ(s_inner_write, UGC_BAD_STATE);
    EXPECT_EQ(ugc_toc_find(c.file, u"Third"), nullptr);
    EXPECT_NE(notes.find("structure chapter in progress"), std::string::npos) << notes;
    // Afterwards the file reads on.
    ASSERT_EQ(ugc_read_tagstruct(c.file, u"Other", &s_named, &back, nullptr), 0);
}

TEST(UgcFileStructure, DeclarationLinesReadLineByLineNameTheFieldsOfTheFile)
{
    Container c(empty_container());
    // The line holds the field name with its dimensions in brackets, then the number it is filed
    // under. Here number 7 gets the name "Namednumber" and the dimensions "(2)".
    std::strcpy(c.file->line, "@Namednumber(2) 7 1");
    EXPECT_EQ(ugc_process_field_name(c.file), 1);
    ASSERT_NE(c.file->structure, nullptr);
    const ugc_field_name_entry* seven = ugc_field_name_of(c.file->structure, 7, 0);
    ASSERT_NE(seven, nullptr);
    EXPECT_STREQ(seven->name, "Namednumber");
    EXPECT_STREQ(seven->dims, "(2)");
    // "x" stands where the number belongs. The line is reported in a note but still handled: the
    // call returns 1 and the name is filed under number 0.
    std::strcpy(c.file->line, "@bad x 1");
    std::string notes = ugc_test_notes([&] { EXPECT_EQ(ugc_process_field_name(c.file), 1); });
    EXPECT_NE(notes.find("invalid field name line bad x 1 at line"), std::string::npos) << notes;
    EXPECT_STREQ(ugc_field_name_of(c.file->structure, 0, 0)->name, "bad");
}

// Leaves two files open and ends the process through ct_exit, so it needs a child whose output can
// be compared. Names pushed on the structure are printed one per line, each level indented by one
// more space. The file without a name adds no line.
TEST(UgcFileStructure, ExitReportListsEveryOpenFile)
{
    const ForkResult r = run_in_child([] {
        ugc_file* file = ugc_file_alloc(nullptr, nullptr);
        (void)ugc_set_open_mode(file, UGC_FORM_READ);
        const char16_t name[] = u"/m/open.prt";
        // The size is in bytes and includes the terminating null, so the copied name is complete.
        std::memcpy(file->name, name, sizeof name);
        ugc_io_push_name(ugc_file_structure(file), "Assembly");
        ugc_io_push_name(ugc_file_structure(file), "Part");
        ugc_file* unnamed = ugc_file_alloc(nullptr, nullptr);
        (void)unnamed;
        ct_exit(3);
    });
    EXPECT_EQ(r.out, "mode rb file: /m/open.prt\nAssembly\n Part\n");
}

} // namespace
