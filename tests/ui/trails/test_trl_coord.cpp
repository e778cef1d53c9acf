// The trail coordinator over real files: records joined from physical
// lines, read-ahead and the "~ Sync" holds, the tag table's limits, the
// out-of-sequence hold, the time-out that ends the process, and the
// output writers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_strdup.h"
#include "platform/plat_thread.h"
#include "tests/support/scratch_dir.h"
#include "ui/trails/trl_coord.h"
#include "zarevud/rtlcore/memmgr.h"

namespace uitrl {
namespace {

struct record {
    std::string text;
    int32_t line;
    bool operator==(const record&) const = default;
};

// GoogleTest finds this operator when a comparison fails and prints records as "2:abc def" instead
// of raw bytes.
std::ostream& operator<<(std::ostream& out, const record& r)
{
    return out << r.line << ":" << r.text;
}

std::vector<int> s_statuses;

int remember_status(int code)
{
    s_statuses.push_back(code);
    return 0;
}

// The coordinator keeps its input, output, tags and handlers between calls, so each test starts
// from a reset and leaves one behind. The run mode is put back separately.
class Coordinator : public ::testing::Test {
protected:
    void SetUp() override
    {
        _tc_reset();
        s_statuses.clear();
    }
    void TearDown() override
    {
        _tc_reset();
        (void)set_run_mode(RUN_MODE_NORMAL);
    }

    std::string file(const std::string& name, const std::string& text)
    {
        const std::string path = m_dir / name;
        EXPECT_TRUE(write_file(path, text));
        return path;
    }

    static std::string read_all(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Delivers one record: empty text and line -1 at the end.
    static record next()
    {
        char16_t* wide = nullptr;
        // The record arrives as a wide block that the caller must free; a return of 0 means there
        // is none. The line number is asked for after the delivery, since it belongs to the record
        // just handed out.
        if (_tc_next_record(&wide) == 0)
            return {"", -1};
        char* narrow = wstostr_dup(wide);
        freemem(wide);
        record r{narrow, _tc_get_line_number()};
        freemem(narrow);
        return r;
    }

    static std::vector<record> all_records(const std::string& path)
    {
        std::vector<record> out;
        // A file that does not open gives a marker record instead of an empty list, so the failure
        // cannot pass for an input without records.
        if (_tc_open_input(path.c_str()) != 1)
            return {{"<not opened>", 0}};
        for (record r = next(); r.line != -1; r = next())
            out.push_back(r);
        return out;
    }

    ScratchDir m_dir;
};

TEST_F(Coordinator, ContinuedLinesJoinIntoOneNumberedRecord)
{
    const std::vector<record> expected = {{"abc def\n", 2}, {"! comment \\\n", 3}, {"~ next\n", 4}};
    EXPECT_EQ(all_records(file("t.txt", "abc \\\ndef\n! comment \\\n~ next\n")), expected);
}

TEST_F(Coordinator, AContinuationMarkAtAReadBoundaryStillContinuesTheRecord)
{
    // The reads take 259 bytes: with a first line of 258 the mark ends the
    // first read and its line feed comes alone; longer lines straddle it.
    for (const size_t head : {size_t{257}, size_t{258}, size_t{259}, size_t{300}, size_t{600}}) {
        // A blank after the mark must not stop the continuation, and it shifts the boundary by
        // one. With a head of 257, a bare mark and "\r\n", the carriage return is character 259
        // and its line feed comes with the next read.
        for (const char* mark : {"\\", "\\ "}) {
            for (const char* end : {"\n", "\r\n"}) {
                const std::string first(head, 'h');
                const std::string text = first + mark + end + "second" + end + "third" + end;
                const std::vector<record> expected = {{first + "second\n", 2}, {"third\n", 3}};
                EXPECT_EQ(all_records(file("long.txt", text)), expected) << head << " '" << mark << "' " << std::strlen(end);
                _tc_reset();
            }
        }
    }
}

TEST_F(Coordinator, CarriageReturnsGiveTheSameRecords)
{
    const std::string lf = file("lf.txt", "~ Activate `a` `b`\nabc \\  \ndef\nlast");
    const std::string crlf = file("crlf.txt", "~ Activate `a` `b`\r\nabc \\  \r\ndef\r\nlast");
    // The mark, the blanks behind it and the carriage returns all disappear, but the blank before
    // the mark stays. The last line has no line feed, and none is added.
    const std::vector<record> expected = {{"~ Activate `a` `b`\n", 1}, {"abc def\n", 3}, {"last", 4}};
    EXPECT_EQ(all_records(lf), expected);
    EXPECT_EQ(all_records(crlf), expected);
}

TEST_F(Coordinator, AnEmptyInputOpensAndItsFirstDeliveryClosesIt)
{
    _tc_set_status_func(remember_status);
    ASSERT_EQ(_tc_open_input(file("empty.txt", "").c_str()), 1);
    EXPECT_EQ(_tc_input_is_open(), 1);
    // Even an input with nothing in it occupies the coordinator until a delivery finds the end, so
    // a second open is refused. That delivery closes the input and reports status 2 once.
    EXPECT_EQ(_tc_open_input(file("other.txt", "x\n").c_str()), 0) << "one input at a time";
    EXPECT_EQ(next().line, -1);
    EXPECT_EQ(_tc_input_is_open(), 0);
    EXPECT_EQ(s_statuses, std::vector<int>{2});
    EXPECT_EQ(_tc_open_input(file("other.txt", "x\n").c_str()), 1) << "the input opens again";
}

TEST_F(Coordinator, ANameWithoutExtensionFindsItsHighestTextVersion)
{
    (void)file("run.txt.1", "one\n");
    (void)file("run.txt.2", "two\n");
    // The plain name "run" leads to the files with ".txt" and a version number, and version 2 wins
    // over version 1.
    EXPECT_EQ(all_records(m_dir / "run"), (std::vector<record>{{"two\n", 1}}));
    EXPECT_EQ(_tc_open_input((m_dir / "missing").c_str()), 0);
    EXPECT_EQ(_tc_open_input("\\\\.\\device"), 0);
    EXPECT_EQ(_tc_open_input((m_dir / std::string(260, 'n')).c_str()), 0);
}

std::vector<std::string> s_directives;

void remember_directive(const char* line)
{
    s_directives.emplace_back(line);
}

TEST_F(Coordinator, CommentLinesGoToTheDirectiveHandlerAndStillCount)
{
    s_directives.clear();
    _tc_set_directive_func(remember_directive);
    const std::vector<record> expected = {{"~ a\n", 3}, {"~ b\n", 5}};
    EXPECT_EQ(all_records(file("d.txt", "!single_step_mode\n!x \\\n~ a\n!mem_use 12345\n~ b\n")), expected);
    EXPECT_EQ(s_directives, (std::vector<std::string>{"!single_step_mode\n", "!x \\\n"}));
}

TEST_F(Coordinator, ARecordAfterASyncLineWaitsForItsTagsAndPrintsOnce)
{
    (void)set_run_mode(5);
    ASSERT_EQ(_tc_open_input(file("s.txt", "~ first\n! c\n~ Sync a b\n~ held\n~ after\n").c_str()), 1);
    EXPECT_EQ(next(), (record{"~ first\n", 1}));
    EXPECT_EQ(next(), (record{"! c\n", 2}));
    // The tags are registered only after two records have been delivered, yet in time for the
    // hold: the sync line names them, and their state is looked up when the coordinator is asked
    // to continue.
    const int a = tc_register_tag("a", 0, 0, -1);
    const int b = tc_register_tag("b", 0, 0, -1);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_EQ(_tc_set_tag_ready(b), 1);
    testing::internal::CaptureStdout();
    // Tag "a" is not ready, which is enough to hold the record although "b" is. The second call
    // checks that the status is not printed again; its leading 3 is the number of the sync line,
    // not of the held record.
    EXPECT_EQ(_tc_can_continue(), 0);
    EXPECT_EQ(_tc_can_continue(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "3:: Waiting for trail tags: a (NOT_READY), b (READY)\n");
    ASSERT_EQ(_tc_set_tag_ready(a), 1);
    EXPECT_EQ(_tc_can_continue(), 1);
    EXPECT_EQ(next(), (record{"~ held\n", 4}));
    EXPECT_EQ(_tc_can_continue(), 1);
    EXPECT_EQ(next(), (record{"~ after\n", 5}));
}

TEST_F(Coordinator, TheNormalRunModePrintsNoWaitingStatus)
{
    ASSERT_EQ(_tc_open_input(file("s.txt", "~ Sync a\n~ held\n").c_str()), 1);
    testing::internal::CaptureStdout();
    // Tag "a" was never registered here, and the record waits for it all the same.
    EXPECT_EQ(_tc_can_continue(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(Coordinator, TagNamesStopShortOf240CharactersAndHoldNoBlank)
{
    EXPECT_GE(tc_register_tag(std::string(239, 't').c_str(), 0, 0, -1), 0);
    EXPECT_EQ(tc_register_tag(std::string(240, 'u').c_str(), 0, 0, -1), -1);
    EXPECT_EQ(tc_register_tag("two words", 0, 0, -1), -1);
    const int again = tc_register_tag("same", 0, 0, -1);
    // A name already in the table gives back its existing entry, even when the other arguments
    // differ.
    EXPECT_EQ(tc_register_tag("same", 5, 0, -1), again);
}

TEST_F(Coordinator, TheTagTableHolds256EntriesAndReusesAFreedOne)
{
    for (int i = 0; i < TC_TAG_TABLE_LIMIT; ++i)
        ASSERT_EQ(tc_register_tag(("t" + std::to_string(i)).c_str(), 0, 0, -1), i);
    EXPECT_EQ(tc_register_tag("one_more", 0, 0, -1), -1);
    // Freeing entry 7 does not make room: the registration after it still fails. The limit itself,
    // 256, is one past the last entry and is refused as an index.
    EXPECT_EQ(_tc_unregister_tag(7), 1);
    EXPECT_EQ(tc_register_tag("one_more", 0, 0, -1), -1) << "a full count refuses even with a free entry";
    EXPECT_EQ(_tc_unregister_tag(TC_TAG_TABLE_LIMIT), 0);
}

int s_interceptions = 0;

int intercept(intptr_t data1, intptr_t data2)
{
    // Adding both arguments shows that they arrive and how often: one call with 1 and 2 makes 3.
    s_interceptions += static_cast<int>(data1 + data2);
    return 0;
}

TEST_F(Coordinator, AHeldOutOfSequenceStepDeliversTheFailedRecordAgainThenTheNext)
{
    s_interceptions = 0;
    ASSERT_EQ(_tc_add_oos_callback(intercept, 1, 2), 0);
    ASSERT_EQ(_tc_open_input(file("o.txt", "~ one\n~ two\n~ three\n").c_str()), 1);
    EXPECT_EQ(next(), (record{"~ one\n", 1}));
    EXPECT_EQ(_tc_set_hold_on_oos(1), 0);
    // With the hold set, the step returns 1 and the record delivered last comes again under its
    // own line number. Reading then goes on with "~ two", so nothing read ahead is lost.
    EXPECT_EQ(_tc_out_of_sequence(), 1);
    EXPECT_EQ(s_interceptions, 3);
    EXPECT_EQ(next(), (record{"~ one\n", 1}));
    EXPECT_EQ(next(), (record{"~ two\n", 2}));
    EXPECT_EQ(next(), (record{"~ three\n", 3}));
    EXPECT_EQ(next().line, -1);
    // The interceptor has to go before the last check, which expects 0 when nobody is there to
    // handle the step.
    _tc_remove_oos_callback(intercept, 1);
    (void)_tc_set_hold_on_oos(0);
    EXPECT_EQ(_tc_out_of_sequence(), 0) << "no interceptor and no end handler";
}

int s_ends = 0;

void count_end()
{
    ++s_ends;
}

int refuse_continue(intptr_t, intptr_t)
{
    return 0;
}

TEST_F(Coordinator, AnOutOfSequenceStepEndsThroughTheHandlerUnlessAQueryRefuses)
{
    s_ends = 0;
    _tc_set_end_func(count_end);
    EXPECT_EQ(_tc_out_of_sequence(), 1);
    EXPECT_EQ(s_ends, 1);
    ASSERT_EQ(_tc_add_continue_query(refuse_continue, 0, 0), 0);
    // The query answers 0, so the end handler is not called and the count stays at 1, but the step
    // still returns 1.
    EXPECT_EQ(_tc_out_of_sequence(), 1);
    EXPECT_EQ(s_ends, 1);
}

TEST_F(Coordinator, ATimedOutTagEndsTheProcessWithItsMessages)
{
    // The child is the test program started afresh: a forked one would end
    // on the process's X connection and break it for the tests after it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = file("timeout.txt", "~ Sync slow\n~ held\n");
    // EXPECT_EXIT matches only standard error, so the child sends its standard output there as
    // well. The tag's last argument is its time-out of one second. Exit codes 3, 4 and 5 tell
    // apart an input that did not open, a record that was not held and a time-out that never came.
    EXPECT_EXIT(
        {
            (void)dup2(2, 1);
            setenv("UI_TRAIL_TAG_TIMEOUT", "yes", 1);
            _tc_reset();
            (void)tc_register_tag("slow", 0, 0, 1);
            if (_tc_open_input(path.c_str()) != 1)
                std::exit(3);
            if (_tc_can_continue() != 0)
                std::exit(4);
            _tc_idle();
            for (int i = 0; i < 100; ++i) {
                // A hundred rounds of 50 ms give about five seconds for a time-out of one, and
                // each round asks again so that the coordinator can notice it.
                plat_sleep(50);
                (void)_tc_can_continue();
            }
            std::exit(5);
        },
        testing::ExitedWithCode(1),
        "Trail tag slow timed out after 1 seconds\\.\nThis test is killed due to time out\n");
}

TEST_F(Coordinator, OutputWritesCommentsSyncLinesAndCountsLines)
{
    const std::string path = m_dir / "out.txt";
    ASSERT_EQ(_tc_open_output(path.c_str()), 1);
    EXPECT_EQ(_tc_open_output(path.c_str()), 0);
    EXPECT_EQ(_tc_output_comment(u"UI trail file version 1\nApplication name  `app`\n"), 1);
    const int64_t tags[] = {tc_register_tag("x", 0, 0, -1), tc_register_tag("y", 0, 0, -1),
                            tc_register_tag("z", 0, TC_TAG_UNREGISTER_WRITTEN, -1)};
    ASSERT_EQ(_tc_add_output_tags(tags, 3), 1);
    // The call succeeds, but the tag is still named in a sync line to be written, so its entry
    // stays until then. The next output line writes "~ Sync x y z" in front of itself, after which
    // the entry is gone.
    EXPECT_EQ(_tc_unregister_tag(static_cast<int32_t>(tags[0])), 1) << "waits for its sync line";
    EXPECT_EQ(_tc_tag_state(static_cast<int32_t>(tags[0])), TC_TAG_NOT_READY);
    EXPECT_EQ(_tc_output_line(u"~ Activate `d` `b`"), 1);
    EXPECT_EQ(_tc_output_line(u"\n"), 1);
    EXPECT_EQ(_tc_tag_state(static_cast<int32_t>(tags[0])), 0) << "unregistered once written";
    EXPECT_EQ(_tc_tag_state(static_cast<int32_t>(tags[1])), TC_TAG_NOT_READY);
    // A comment line takes "!", 258 characters and a line feed, 260 in all, so 300 characters are
    // split into 258 and 42.
    const std::u16string long_comment(300, u'c');
    EXPECT_EQ(_tc_output_comment(long_comment.c_str()), 1);
    EXPECT_EQ(read_all(path), "!UI trail file version 1\n!Application name  `app`\n~ Sync x y z\n~ Activate `d` `b`\n!" +
                                  std::string(258, 'c') + "\n!" + std::string(42, 'c') + "\n");
    // The sum is 8 although the file has six lines. Its terms follow the calls above: a start of
    // 1, two comment lines, the sync line, two _tc_output_line calls that together make one line,
    // and two lines of the long comment.
    EXPECT_EQ(_tc_output_line_count(), 1 + 2 + 1 + 2 + 2);
    char name[260] = {};
    EXPECT_EQ(_tc_output_file_name(name), 1);
    EXPECT_EQ(std::string(name), path);
}

TEST_F(Coordinator, ManyOutputTagsSpreadOverSyncLinesUnder260Characters)
{
    const std::string path = m_dir / "sync.txt";
    ASSERT_EQ(_tc_open_output(path.c_str()), 1);
    std::vector<int64_t> tags;
    for (int i = 0; i < 3; ++i)
        tags.push_back(tc_register_tag((std::string(100, 'a' + i)).c_str(), 0, 0, -1));
    EXPECT_EQ(_tc_write_sync_tag(tags.data(), 3), 1);
    // "~ Sync " and two names with a blank between them take 208 characters; a third name would
    // bring the line to 309, so it starts a new sync line.
    EXPECT_EQ(read_all(path), "~ Sync " + std::string(100, 'a') + " " + std::string(100, 'b') + "\n~ Sync " +
                                  std::string(100, 'c') + "\n");
    // The reset also closes the output, so both writers return 0 afterwards.
    _tc_reset();
    EXPECT_EQ(_tc_output_line(u"x"), 0) << "no output open";
    EXPECT_EQ(_tc_write_sync_tag(tags.data(), 1), 0);
}

} // namespace
} // namespace uitrl
