/*
 * Checks how a log line is put together and how a file stream numbers, opens and closes its files,
 * with no log manager and no child process. The line tests build a format with format_for, change
 * its settings and compare the result of line_of with known text, which works because the time is
 * a fixed moment and not the clock. ComputeDay has to follow a change of date format or zone, as
 * the tests do it. The stream tests work in scratch directories, where AddRef and Release decide
 * when a file is closed.
 */
#include "zarevud/baselib/srclog/btklogstream.h"

#include <fnmatch.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "tests/support/scratch_dir.h"
#include "zarevud/rtlcore/btk_errors.h"

namespace {

// 2020-04-23 10:11:12 UTC.
constexpr int64_t MOMENT = 1587636672;

// An operation of -1 leaves the number out. The finished line has to fit into 512 characters with
// its closing zero, and the length passed for the text does not count that zero.
std::string line_of(btkLogLineFormat& format, btkLogTime time, char type = 'I', const char* area = "AREA",
                    const char* logger = "Core", int32_t operation = -1, const char* text = "text")
{
    char buffer[512];
    format.FormatLine(buffer, sizeof buffer, time, type, area, logger, operation, text, int32_t(std::strlen(text)));
    return buffer;
}

// A format set up as the manager makes it, for the day of MOMENT.
btkLogLineFormat format_for(const char* time_format, int32_t digits, int32_t columns)
{
    btkLogLineFormat format;
    format.SetUp(3);
    format.SetTimeFormat(time_format);
    format.SetPrecision(digits);
    format.column_mask = columns;
    // Comes after the settings above. A test that then changes the date format or turns on local
    // time calls it again.
    format.ComputeDay(MOMENT);
    return format;
}

// Sets the process's zone for the scope.
struct ZoneScope {
    explicit ZoneScope(const char* zone)
    {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        // Copied into a string, because the pointer from getenv may no longer hold once setenv has
        // changed the variable.
        if (m_had)
            m_old = old;
        setenv("TZ", zone, 1);
        // Makes the C library take over the new TZ; without this, later conversions to local time
        // might still use the old zone.
        tzset();
    }
    // A TZ that was unset is unset again and not left as empty text, since the C library treats
    // the two differently.
    ~ZoneScope()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    bool m_had;
    std::string m_old;
};

}  // namespace

TEST(BtkLogLineFormat, DefaultColumnsInTheirFixedOrder)
{
    btkLogLineFormat format = format_for("%T", 3, BTK_LOG_COL_DEFAULT);
    // The time is a pair of seconds and milliseconds, so 345 shows as .345. Operation 17 is joined
    // to the logger's name by a dot. The thread column differs from run to run, hence a pattern
    // and not fixed text.
    const std::string line = line_of(format, { MOMENT, 345 }, 'I', "CORE_COMMAPI_BASE", "Core.CommApi", 17);
    EXPECT_EQ(fnmatch("2020-04-23T10:11:12.345Z: I: T[0-9a-f][0-9a-f][0-9a-f][0-9a-f]*: Core.CommApi.17: "
                      "CORE_COMMAPI_BASE: text",
                      line.c_str(), 0),
              0)
        << line;

    // Words may be split by spaces or tabs and written in upper or lower case, and an unknown one
    // such as bogus is skipped.
    const int32_t mask = btk_log_parse_columns("message  TIME\tmsgType date bogus");
    EXPECT_EQ(mask, BTK_LOG_COL_DATE | BTK_LOG_COL_TIME | BTK_LOG_COL_MSGTYPE | BTK_LOG_COL_MESSAGE);
    format.column_mask = mask;
    EXPECT_EQ(line_of(format, { MOMENT, 345 }), "2020-04-23T10:11:12.345: I: text") << "the words' order is ignored";

    struct Case {
        int32_t mask;
        const char* area;
        const char* want;
    };
    // An empty area takes its separator with it. The last case shows that the text is written even
    // when the mask leaves out the message column.
    const Case cases[] = {
        { BTK_LOG_COL_MESSAGE, "AREA", "text" },
        { BTK_LOG_COL_AREA | BTK_LOG_COL_MESSAGE, "AREA", "AREA: text" },
        { BTK_LOG_COL_AREA | BTK_LOG_COL_MESSAGE, "", "text" },
        { BTK_LOG_COL_LOGID, "", "Core: text" },
    };
    for (const Case& c : cases) {
        format.column_mask = c.mask;
        EXPECT_EQ(line_of(format, { MOMENT, 5 }, 'I', c.area), c.want) << c.mask;
    }
    format.column_mask = BTK_LOG_COL_PID | BTK_LOG_COL_MESSAGE;
    EXPECT_EQ(fnmatch("P[0-9a-f][0-9a-f][0-9a-f][0-9a-f]*: text", line_of(format, { MOMENT, 5 }).c_str(), 0), 0);
}

TEST(BtkLogLineFormat, TimePrecisionRoundsUp)
{
    const int32_t time_only = BTK_LOG_COL_TIME;
    struct Case {
        int32_t digits;
        int32_t ms;
        const char* want;
    };
    // Milliseconds are rounded up to the digits shown. With two digits, 991 becomes 100 hundredths
    // and carries into second 13, while 990 is exactly 99 and stays. With one digit, 901 carries
    // in the same way. With none, nothing is rounded and 999 still shows second 12.
    const Case cases[] = {
        { 3, 999, "10:11:12.999: " }, { 2, 999, "10:11:13.00: " }, { 2, 991, "10:11:13.00: " },
        { 2, 990, "10:11:12.99: " },  { 1, 901, "10:11:13.0: " },  { 1, 0, "10:11:12.0: " },
        { 0, 999, "10:11:12: " },     { 3, 0, "10:11:12.000: " },
    };
    for (const Case& c : cases) {
        btkLogLineFormat format = format_for("%T", c.digits, time_only);
        EXPECT_EQ(line_of(format, { MOMENT, c.ms }, 'I', "", "", -1, ""), c.want) << c.digits << " " << c.ms;
    }
}

TEST(BtkLogLineFormat, RoundingPastMidnightTakesTheNextDate)
{
    // The division drops the time of day, so this is the start of the day after MOMENT. One second
    // earlier, 999 ms round up to 100 hundredths, and the carry runs through to the date, although
    // the format was set up for the day before.
    const int64_t midnight = (MOMENT / 86400 + 1) * 86400;
    btkLogLineFormat format = format_for("%T", 2, BTK_LOG_COL_DATE | BTK_LOG_COL_TIME);
    EXPECT_EQ(line_of(format, { midnight - 1, 999 }, 'I', "", "", -1, ""), "2020-04-24T00:00:00.00: ");
}

TEST(BtkLogLineFormat, TimeAndDateFormats)
{
    struct Case {
        const char* time_format;
        const char* date_format;
        int32_t digits;
        int32_t mask;
        const char* want;
    };
    const int32_t both = BTK_LOG_COL_DATE | BTK_LOG_COL_TIME;
    const Case cases[] = {
        { "%I:%M", "%Y-%m-%d", 3, BTK_LOG_COL_TIME, "10:11TAM: " },
        { "%I:%M", "%Y-%m-%d", 0, BTK_LOG_COL_TIME, "10:11TAM: " },
        { "%j %H", "%Y-%m-%d", 3, BTK_LOG_COL_TIME, "%j 10: " },
        { "%j %H", "%Y-%m-%d", 0, BTK_LOG_COL_TIME, "%j 10: " },
        { "%% %S", "%Y-%m-%d", 2, BTK_LOG_COL_TIME, "%% 12.35: " },
        { "%H", "%D", 3, both, "04/23/20T10: " },
        { "%H", "%a %d", 3, both, "%a 23T10: " },
    };
    for (const Case& c : cases) {
        btkLogLineFormat format = format_for(c.time_format, c.digits, c.mask);
        format.SetDateFormat(c.date_format);
        // format_for worked out the day with the earlier date format, so it is done again for the
        // new one.
        format.ComputeDay(MOMENT);
        EXPECT_EQ(line_of(format, { MOMENT, 345 }, 'I', "", "", -1, ""), c.want) << c.time_format << " " << c.date_format;
    }
}

TEST(BtkLogLineFormat, LocalZoneTexts)
{
    struct Case {
        const char* zone;
        const char* want;
    };
    // POSIX zones count hours west of UTC as positive.
    const Case cases[] = {
        { "XST5:30", "-5:30" }, { "XST-1", "+1:00" }, { "XST-5:45", "+5:45" }, { "XST0:30", "-0:30" }, { "UTC0", "+0:00" },
    };
    for (const Case& c : cases) {
        // Made anew on each pass, so the process's own zone is back before the next case sets its
        // own.
        ZoneScope zone(c.zone);
        btkLogLineFormat format = format_for("%T", 3, BTK_LOG_COL_TIME | BTK_LOG_COL_TZ);
        format.SetUseLocalTime(true);
        format.ComputeDay(MOMENT);
        // The sign is kept even when the hours are 0, as in -0:30, and a zone equal to UTC gives
        // +0:00 and not Z.
        EXPECT_STREQ(format.zone_text.Text(), c.want) << c.zone;
    }
    ZoneScope zone("XST5:30");
    btkLogLineFormat format = format_for("%T", 3, BTK_LOG_COL_TIME | BTK_LOG_COL_TZ);
    format.SetUseLocalTime(true);
    format.ComputeDay(MOMENT);
    // 10:11:12 UTC less 5:30 is 04:41:12, and the zone follows the time without a separator.
    EXPECT_EQ(line_of(format, { MOMENT, 1 }, 'I', "", "", -1, ""), "04:41:12.001-5:30: ");
}

TEST(BtkFileLogStream, NumbersFilesAfterTheHighestAndDropsUnwritableRecords)
{
    ScratchDir dir;
    // Of these, app.log.1 and app.log.7 count: old is no number, and other.log is another name.
    // The 3 at the end of the name given below is cut off as well, so the first file is app.log.8.
    for (const char* name : { "app.log.1", "app.log.7", "app.log.old", "other.log.9" })
        ASSERT_TRUE(write_file(dir / name, "x\n"));
    btkLogLineFormat format = format_for("%T", 3, BTK_LOG_COL_MSGTYPE | BTK_LOG_COL_MESSAGE);
    int32_t error = -1;
    auto* stream = new btkFileLogStream(dir.path().c_str(), "app.log.3", format, &error);
    ASSERT_EQ(error, E_OK);
    stream->AddRef();
    EXPECT_EQ(std::string(stream->Name()), dir / "app.log");
    stream->WriteRecord({ MOMENT, 0 }, 'E', "", "L", -1, "first", 5);
    stream->WriteRecord({ MOMENT, 0 }, 'W', "", "L", -1, "second", 6);
    // Read while the stream is still open, so records have to reach the file as they are written
    // and may not wait for the close.
    EXPECT_EQ(read_file(dir / "app.log.8"), "E: first\nW: second\n");

    // The last release closes the file; the next record starts the next one.
    stream->AddRef();
    // Two references are held here: the first release leaves the file open and the second closes
    // it. The object itself lives on, which is why it can be used again and is deleted at the end.
    stream->Release();
    stream->Release();
    stream->AddRef();
    stream->WriteRecord({ MOMENT, 0 }, 'I', "", "L", -1, "third", 5);
    EXPECT_EQ(read_file(dir / "app.log.9"), "I: third\n");
    stream->Release();

    // A file that cannot be opened drops the record; the next one retries.
    stream->AddRef();
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    int32_t sub_error = -1;
    auto* moved = new btkFileLogStream((dir / "sub").c_str(), "app.log", format, &sub_error);
    ASSERT_EQ(sub_error, E_OK);
    moved->AddRef();
    // rmdir takes only an empty directory, so this also shows that neither the constructor nor
    // AddRef has made a file yet.
    ASSERT_EQ(rmdir((dir / "sub").c_str()), 0);
    moved->WriteRecord({ MOMENT, 0 }, 'I', "", "L", -1, "lost", 4);
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    // The dropped record has used up number 1, so the first file to appear is app.log.2.
    moved->WriteRecord({ MOMENT, 0 }, 'I', "", "L", -1, "kept", 4);
    EXPECT_EQ(read_file(dir / "sub/app.log.2"), "I: kept\n");
    moved->Release();
    stream->Release();
    delete moved;
    delete stream;
}

TEST(BtkFileLogStream, DirectoryChecks)
{
    ScratchDir dir;
    btkLogLineFormat format;
    int32_t error = -1;
    // The constructor makes the missing directories at once, before a reference is taken or a
    // record written.
    btkFileLogStream made((dir / "a/b/c").c_str(), "x.log", format, &error);
    EXPECT_EQ(error, E_OK);
    struct stat info {};
    EXPECT_EQ(stat((dir / "a/b/c").c_str(), &info), 0) << "missing directories are made";
    ASSERT_TRUE(write_file(dir / "file", "x"));
    btkFileLogStream blocked((dir / "file/below").c_str(), "x.log", format, &error);
    EXPECT_EQ(error, E_READ_ONLY_LOCATION);
    // A last part is cut off only if it is all digits: 12 goes, 1a stays.
    EXPECT_STREQ(btk_log_file_stem("x.log.12").Text(), "x.log");
    EXPECT_STREQ(btk_log_file_stem("x.log.1a").Text(), "x.log.1a");
}
