// How readers judge a flat container file: the CR LF record of the banner
// line, the CR LF stripping decision by run and input mode, and the
// once-per-file corrupt-file report with its late-bound hook.
#include "coretools/ugc/ugc_layout.h"

#include "coretools/paths/qor_filenames.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/qor_registry.h"
#include "coretools/ugc/ugc_buffer.h"
#include "coretools/ugc/ugc_chapter.h"
#include "coretools/ugc/ugc_file.h"
#include "coretools/ugc/ugc_message.h"
#include "coretools/ugc/ugc_toc.h"
#include "tests/coretools/ugc/ugc_test_container.h"
#include "tests/coretools/ugc/ugc_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(UgcLayout, BannerLineRecordsCrLfOnce)
{
    struct Step {
        const char* line;
        int32_t answer;
        uint32_t state;
    };
    // A non-banner line answers for itself and changes nothing; the first
    // banner line decides for good.
    const Step steps[] = {
        {"#UGC:1 PART 1460\r\n", 1, UGC_S_ALLOCATED},
        {"#Orvo banner\n", 0, UGC_S_ALLOCATED | UGC_S_LINES_CHECKED},
        {"#Orvo banner\r\n", 0, UGC_S_ALLOCATED | UGC_S_LINES_CHECKED},
    };
    ugc_file* file = ugc_file_alloc(nullptr, nullptr);
    // All three steps run on the same file, so their order matters. The third line ends in CR LF
    // yet must answer 0, because the second, ending in a bare LF, has already set
    // UGC_S_LINES_CHECKED without UGC_S_DOS_LINES.
    for (const Step& step : steps) {
        EXPECT_EQ(ugc_check_record_banner_dossed(file, step.line), step.answer) << step.line;
        EXPECT_EQ(file->state, step.state) << step.line;
    }
    // The opposite order needs a fresh file, since the first one's decision stands. Here CR LF
    // comes first, so the later line with a bare LF still answers 1.
    ugc_file* dossed = ugc_file_alloc(nullptr, nullptr);
    EXPECT_EQ(ugc_check_record_banner_dossed(dossed, "#KVX Orvo banner\r\n"), 1);
    EXPECT_EQ(ugc_check_record_banner_dossed(dossed, "#Orvo\n"), 1);
    // Masked to the two line bits, so other state such as UGC_S_ALLOCATED does not enter the
    // comparison.
    EXPECT_EQ(dossed->state & (UGC_S_LINES_CHECKED | UGC_S_DOS_LINES), UGC_S_LINES_CHECKED | UGC_S_DOS_LINES);
    EXPECT_EQ(ugc_check_record_banner_dossed(nullptr, "#Orvo\r\n"), 0);
    EXPECT_EQ(ugc_dispose(&file, 1), 0);
    EXPECT_EQ(ugc_dispose(&dossed, 1), 0);
}

TEST(UgcLayout, StrippingCrLfFilesByRunMode)
{
    // An empty errors text means that nothing at all may be reported.
    struct Case {
        int32_t run_mode;
        int32_t input_mode;
        int32_t answer;
        const char* errors;
    };
    // The four modes 9029 to 9329 answer 0 and report; the other rows answer 1 silently. Rows {0,
    // 0} and {0, 3} differ only in input mode and expect the same answer.
    const Case cases[] = {
        {9029, 0, 0, "corrupt UGC file (NT CR's)"}, {9129, 3, 0, "corrupt UGC file (NT CR's)"},
        {9229, 0, 0, "corrupt UGC file (NT CR's)"}, {9329, 0, 0, "corrupt UGC file (NT CR's)"},
        {-151, 0, 1, ""},                           {0, 0, 1, ""},
        {0, 3, 1, ""},                              {7, 3, 1, ""},
    };
    for (const Case& c : cases) {
        int32_t saved = set_run_mode(c.run_mode);
        set_input_mode(c.input_mode);
        // No row expects -1, so a lambda that never ran would show up as a mismatch.
        int32_t answer = -1;
        std::string errors = ugc_test_errors([&] { answer = handle_errors_stripping(); });
        // Both modes outlive the call, so they are put back before the next row: the input mode to
        // 0, the run mode to the value saved above.
        set_input_mode(0);
        (void)set_run_mode(saved);
        EXPECT_EQ(answer, c.answer) << c.run_mode;
        if (*c.errors)
            EXPECT_NE(errors.find(c.errors), std::string::npos) << c.run_mode << errors;
        else
            EXPECT_EQ(errors, "") << c.run_mode;
    }
}

int32_t s_hook_calls = 0;
bool s_stop = false;
// A binding lasts for the process: the hook stops reading only while its
// test runs.
void stop_reading(int32_t* go_on)
{
    if (!s_stop)
        return;
    // Counted only while s_stop is set, so the total covers just the calls in which the hook
    // cleared go_on.
    s_hook_calls++;
    *go_on = 0;
}

TEST(UgcLayout, CorruptFileReportOncePerFile)
{
    (void)ugc_user_message_set(ugc_test_record_message);
    // Two files show that the report is remembered per file and not per process.
    ugc_file* first = ugc_file_alloc(nullptr, nullptr);
    ugc_file* second = ugc_file_alloc(nullptr, nullptr);
    EXPECT_EQ(corruptfile_main(first), 1);
    EXPECT_EQ(corruptfile_main(first), 1);
    // Both calls answered 1, but only the first added a message.
    EXPECT_EQ(ugc_test_shown(), std::vector<uint32_t>{UGC_MSG_CORRUPT}) << "once per file";
    // This run mode turns the answer into 0 while the message is still shown: the list grows from
    // one entry to two.
    int32_t saved = set_run_mode(2677878);
    EXPECT_EQ(corruptfile_main(second), 0);
    (void)set_run_mode(saved);
    EXPECT_EQ(ugc_test_shown().size(), 2u);
    EXPECT_EQ(corruptfile_main(nullptr), 0);
    (void)ugc_user_message_set(nullptr);
    EXPECT_EQ(ugc_dispose(&first, 1), 0);
    EXPECT_EQ(ugc_dispose(&second, 1), 0);
}

TEST(UgcLayout, CorruptFileHookMayStopReading)
{
    (void)ugc_user_message_set(ugc_test_record_message);
    (void)qor_bind("corruptfile_main", reinterpret_cast<qor_func>(reinterpret_cast<void (*)()>(stop_reading)));
    // The rest of the test depends on the binding, so it ends here without one.
    ASSERT_TRUE(qor_is_bound("corruptfile_main"));
    s_stop = true;
    s_hook_calls = 0;
    ugc_file* file = ugc_file_alloc(nullptr, nullptr);
    // With the hook idle a new file answers 1, as in the test above; the 0 comes from the hook
    // clearing go_on.
    EXPECT_EQ(corruptfile_main(file), 0);
    // Cleared right after the call, so that later tests in this process find the hook passive.
    s_stop = false;
    EXPECT_EQ(s_hook_calls, 1);
    (void)ugc_user_message_set(nullptr);
    EXPECT_EQ(ugc_dispose(&file, 1), 0);
}

// A failed chapter read judges the file's length: shorter than the read's
// end is damage (shown, 1); one byte too long is the known fault of
// "AssMrgPrt" in versions 997 and 998 (shown, 0).
TEST(UgcLayout, FailedReadsJudgeTheFileLength)
{
    (void)ugc_user_message_set(ugc_test_record_message);
    struct Case {
        int32_t version;
        const char16_t* tag;
        int32_t extra; // bytes added to (above 0) or cut from the file
        int32_t result;
        std::vector<uint32_t> shown;
        // Text the notes must contain; when empty, the notes must not mention a length at all.
        const char* note;
    };
    // Rows three to five each change one thing from the first row: the version, the tag or the
    // number of extra bytes. Each is enough to suppress the message, though the length is still
    // noted.
    const Case cases[] = {
        {997, u"AssMrgPrt", 1, 0, {UGC_MSG_EXTRA_BYTE}, "actual length"},
        {998, u"AssMrgPrt", 1, 0, {UGC_MSG_EXTRA_BYTE}, "actual length"},
        {999, u"AssMrgPrt", 1, 0, {}, "actual length"},
        {997, u"Other", 1, 0, {}, "actual length"},
        {997, u"AssMrgPrt", 2, 0, {}, "actual length"},
        {997, u"AssMrgPrt", 0, 0, {}, ""},
        {1885, u"Data", -20, 1, {UGC_MSG_TRUNCATED}, "truncated at"},
    };
    for (const Case& c : cases) {
        ugc_test::Container made(ugc_test::empty_container());
        ASSERT_EQ(ugc_write_binary_tag_low(made.file, u"Data", "chapter bytes", 13, 0, 0, nullptr), 0);
        made.close();
        std::string bytes = made.bytes();
        // An extra of 0 takes the else branch and resizes to the same size, leaving the file as
        // written.
        if (c.extra > 0)
            bytes += std::string(static_cast<size_t>(c.extra), '\n');
        else
            bytes.resize(bytes.size() - static_cast<size_t>(-c.extra));
        ASSERT_TRUE(write_file(made.path, bytes));
        made.open(1885, UGC_FORM_READ);
        // A table that is not ready and a chapter that is not found both give null, which ends the
        // test below.
        const ugc_toc_entry* entry = ugc_toc_ready(made.file) ? ugc_toc_find(made.file, u"Data") : nullptr;
        ASSERT_NE(entry, nullptr);
        made.file->version = c.version; // the table is read: only the judgement sees the version
        // The entry's offset counts from the banner base, so the base is added to get a file
        // position. The range judged ends entry->bytes later.
        const int64_t start = entry->offset + ugc_banner_base(made.file);
        int32_t result = -1;
        // The list of shown messages is shared by all rows, so it is emptied before each
        // judgement.
        ugc_test_shown().clear();
        const std::string notes =
            ugc_test_notes([&] { result = ugc_check_toc_error(made.file, c.tag, start, start + entry->bytes); });
        EXPECT_EQ(result, c.result) << c.version << " " << c.extra;
        EXPECT_EQ(ugc_test_shown(), c.shown) << c.version << " " << c.extra;
        if (*c.note)
            EXPECT_NE(notes.find(c.note), std::string::npos) << notes;
        else
            EXPECT_EQ(notes.find("length"), std::string::npos) << notes;
    }
    (void)ugc_user_message_set(nullptr);
}

// Old flat files keep user data behind their end mark; from version 960
// on a file never has such a block.
TEST(UgcLayout, UserDataBehindTheEndMarkOfOldFiles)
{
    const std::string block = "#UGC_USER_DATA\nuser bytes\n#END_OF_USER_DATA\n";
    struct Case {
        int32_t version;
        std::string tail;
        int32_t answer;
    };
    // The first two rows have the same tail and differ only in version, 959 against 960, which
    // pins the limit.
    const Case cases[] = {
        {959, block, UGC_USER_DATA},
        {960, block, -1},
        {959, "#NOT_USER_DATA\nuser bytes\n#END_OF_USER_DATA\n", -1},
        {959, "", -1},
    };
    for (const Case& c : cases) {
        // The tail is appended to a complete empty container, which puts it behind the end mark.
        ugc_test::Container made(ugc_test::empty_container() + c.tail, c.version);
        EXPECT_EQ(ugc_has_user_data(made.file), c.answer) << c.version << c.tail;
        const int32_t found = ugc_go_to_user_data(made.file);
        // The rfind call with position 0 tests whether the tail starts with the mark. Only the
        // tail counts here: the 960 row answers -1 above, yet its block is still found.
        EXPECT_EQ(found, c.tail.rfind("#UGC_USER_DATA", 0) == 0 ? 0 : UGC_FAILED) << c.version;
        if (found == 0) {
            int32_t count = 0;
            (void)ugc_bgets(made.file, nullptr, &count);
            // The position left is at the mark itself and not behind it, so the next line read is
            // the mark.
            EXPECT_STREQ(made.file->line, "#UGC_USER_DATA\n");
        }
    }
}

} // namespace
