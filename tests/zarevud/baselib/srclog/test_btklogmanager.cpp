/*
 * Checks how the log manager comes up: what switches logging on, where the configuration is looked
 * for, what a bad one leaves behind and what a new log file starts with. The parent lays out a
 * scratch directory and an environment, then runs the same test in a child, which asks for the
 * manager and makes the checks that need to be inside the process. The manager belongs to the
 * whole process, so each combination gets a new child. In several tests the parent then looks at
 * the names in the directory or at the log lines.
 */
#include "zarevud/baselib/srclog/btklogmanager.h"

#include <dirent.h>
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/log_child.h"
#include "tests/support/scratch_dir.h"
#include "zarevud/rtlcore/btk_errors.h"

namespace {

// Sorts the names, since readdir gives them in no fixed order, and skips those that start with a
// dot, which also drops the entries for the directory itself and its parent. A directory that
// cannot be opened gives an empty list.
std::vector<std::string> names_in(const std::string& directory)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(directory.c_str())) {
        while (dirent* entry = readdir(d))
            if (entry->d_name[0] != '.')
                names.emplace_back(entry->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Keeps the configuration lines at the head of a log file, so a caller that does not want them has
// to drop them itself.
std::vector<std::string> lines_in(const std::string& path)
{
    std::vector<std::string> lines;
    std::istringstream in(read_file(path));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The checks a child makes while logging is off.
void expect_logging_off()
{
    // With logging off, callers still get objects they can use: the manager is not null,
    // CreateLogger and CreateChild give the same dummy logger, and a tie reports E_OK. The area is
    // null, but the calls below that take an area accept that.
    int32_t error = 0;
    btkLogManager* manager = btk_log_get_manager(&error);
    EXPECT_FALSE(btk_log_is_on());
    EXPECT_EQ(manager, btk_log_manager());
    btkLogger* logger = manager->CreateLogger("Core", "core", &error);
    EXPECT_STREQ(logger->FullName().Text(), "$AutoDummy$");
    EXPECT_EQ(logger->CreateChild("x", "x", nullptr), logger);
    EXPECT_EQ(btk_log_area_register("AREA", "area"), nullptr);
    EXPECT_FALSE(btk_log_level_enabled(nullptr, BTK_LOG_ERROR));
    EXPECT_EQ(btk_log_tie("*", nullptr, "", "x.log"), E_OK);
    logger->StartOperation("op");
    // The message has nowhere to go. That no file appears for it, or for the tie above, is checked
    // by the parent from the directory's names.
    btkLoggerOStream* stream = btk_log_open_stream(nullptr, BTK_LOG_ERROR);
    stream->Printf("nothing %d", 1);
    stream->Release();
    logger->FinishOperation();
    logger->Release();
}

}  // namespace

TEST(BtkLogManager, LoggingStaysOffWithoutSwitchOrFile)
{
    if (log_child::in_child()) {
        expect_logging_off();
        return;
    }
    struct Case {
        const char* env;
        bool config_here;
    };
    // The switch takes the exact value t, so T and true leave logging off, as does
    // BTK_LOG_INIT_LOGMANAGER. The switch is not enough without a configuration file, and a
    // KVX_LOG_CONFIG that names a directory counts as none, even with a logging.cfg in the working
    // directory.
    const Case cases[] = {
        { "", true },
        { "KVX_LOG_ACTIVATE=T", true },
        { "KVX_LOG_ACTIVATE=true", true },
        { "KVX_LOG_ACTIVATE=t", false },
        { "KVX_LOG_ACTIVATE=t KVX_LOG_CONFIG=@dir", true },
        { "BTK_LOG_INIT_LOGMANAGER=t", true },
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        ASSERT_EQ(mkdir((dir / "cfgdir").c_str(), 0755), 0);
        if (c.config_here) {
            ASSERT_TRUE(write_file(dir / "logging.cfg", "columns message\n"));
        }
        std::string env = c.env;
        // The scratch path is known only at run time, so the table holds @dir, whose 4 characters
        // give way to the full path of cfgdir.
        const size_t at = env.find("@dir");
        if (at != std::string::npos)
            env.replace(at, 4, dir / "cfgdir");
        SCOPED_TRACE(env);
        log_child::expect_child_passes(dir.path(), env);
        // Kept in sorted order to match names_in: cfgdir comes before logging.cfg.
        std::vector<std::string> want{ "cfgdir" };
        if (c.config_here)
            want.push_back("logging.cfg");
        EXPECT_EQ(names_in(dir.path()), want) << "no file or directory is made";
    }
}

TEST(BtkLogManager, ConfigurationIsFoundInEachPlace)
{
    if (log_child::in_child()) {
        int32_t error = 0;
        btkLogManager* manager = btk_log_get_manager(&error);
        // Being on is the proof that the file was found, since the switch without a file leaves
        // logging off.
        EXPECT_TRUE(btk_log_is_on());
        EXPECT_EQ(error, E_OK);
        EXPECT_EQ(manager, btk_log_manager());
        return;
    }
    struct Case {
        const char* file;  // where logging.cfg (or the named file) goes, below the scratch directory
        const char* env;
    };
    // Each case lays out a single file, so a pass shows that this very place is searched. In the
    // third case HOME is set but holds no file, and the search goes on to the text directory below
    // QOR_DIRECTORY. In the fourth, some/where does not exist, and the file is found by its last
    // part, mine.cfg, in the working directory.
    const Case cases[] = {
        { "logging.cfg", "KVX_LOG_ACTIVATE=t" },
        { "home/logging.cfg", "KVX_LOG_ACTIVATE=t HOME=@/home" },
        { "qor/text/logging.cfg", "KVX_LOG_ACTIVATE=t HOME=@/home QOR_DIRECTORY=@/qor" },
        { "mine.cfg", "KVX_LOG_ACTIVATE=t KVX_LOG_CONFIG=some/where/mine.cfg" },
        { "abs/named.cfg", "KVX_LOG_ACTIVATE=t KVX_LOG_CONFIG=@/abs/named.cfg" },
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        // All four directories exist in each case, so the cases differ only in where the file lies
        // and in the environment.
        for (const char* sub : { "home", "qor", "qor/text", "abs" })
            ASSERT_EQ(mkdir((dir / sub).c_str(), 0755), 0);
        ASSERT_TRUE(write_file(dir / c.file, "columns message\n"));
        std::string env = c.env;
        // Repeats until no @ is left, since the third case has two, one for HOME and one for
        // QOR_DIRECTORY.
        for (size_t at; (at = env.find('@')) != std::string::npos;)
            env.replace(at, 1, dir.path());
        SCOPED_TRACE(env);
        log_child::expect_child_passes(dir.path(), env);
    }
}

// A parse error is reported through the error cell, yet logging is on and the manager is a real
// one. Messages are lost until a later btk_log_get_manager reads the file again and succeeds.
TEST(BtkLogManager, BadConfigurationKeepsTheRealManagerAndIsReadAgain)
{
    if (log_child::in_child()) {
        int32_t error = 0;
        btkLogManager* manager = btk_log_get_manager(&error);
        EXPECT_EQ(error, E_PARSE_BOOL);
        EXPECT_TRUE(btk_log_is_on());
        btkLogger* early = manager->CreateLogger("Early", "early", nullptr);
        EXPECT_STREQ(early->FullName().Text(), "Early") << "a real logger, tied to nothing yet";
        btkLoggerOStream* lost = early->OpenStream(nullptr, BTK_LOG_ERROR);
        lost->Printf("before the configuration");
        lost->Release();

        ASSERT_TRUE(write_file("logging.cfg", "columns msgtype message\nsuppress_mute_loggers no\n"));
        // The cell still holds E_PARSE_BOOL from the first call, so it is cleared to let the E_OK
        // below speak for this call alone.
        error = 0;
        EXPECT_EQ(btk_log_get_manager(&error), manager);
        EXPECT_EQ(error, E_OK);
        // The logger made earlier is tied by now. Its created line reaches the file although it
        // was made before the configuration could be read, while the message lost above does not
        // come back.
        btkLoggerOStream* kept = early->OpenStream(nullptr, BTK_LOG_ERROR);
        kept->Printf("after the configuration");
        kept->Release();
        early->Release();
        return;
    }
    ScratchDir dir;
    // The value 1 is neither yes nor no, which makes the first read fail with E_PARSE_BOOL.
    ASSERT_TRUE(write_file(dir / "logging.cfg", "use_local_time 1\n"));
    // Just the last part of KVX_LOG_BASENAME is used: /x/app gives app.log.1 in the scratch
    // directory.
    log_child::expect_child_passes(dir.path(), "KVX_LOG_ACTIVATE=t KVX_LOG_BASENAME=/x/app");
    const std::vector<std::string> lines = lines_in(dir / "app.log.1");
    std::vector<std::string> messages;
    for (const std::string& line : lines)
        if (line.rfind("C: ", 0) != 0)
            messages.push_back(line);
    EXPECT_EQ(messages, (std::vector<std::string>{ "X: early created", "E: after the configuration", "Y: early destroyed" }));
}

TEST(BtkLogManager, FilesStartWithTheConfigurationAndLinesHaveTheDefaultColumns)
{
    if (log_child::in_child()) {
        btkLogManager* manager = btk_log_get_manager(nullptr);
        btkLogArea* area = btk_log_area_register("CORE_COMMAPI_BASE", "Basic COMMAPI operations");
        ASSERT_NE(area, nullptr);
        EXPECT_TRUE(btk_log_level_enabled(area, BTK_LOG_INFO));
        EXPECT_FALSE(btk_log_level_enabled(area, BTK_LOG_DEBUG));
        btkLogger* core = manager->CreateLogger("Core", "core", nullptr);
        btkLogger* api = core->CreateChild("CommApi", "comm api", nullptr);
        // From here on, btk_log_open_stream writes through api without being given it.
        btkLogger* previous = btk_log_set_thread_logger(api);
        EXPECT_STREQ(previous->FullName().Text(), "$AutoDummy$");
        api->StartOperation("connect");
        btkLoggerOStream* stream = btk_log_open_stream(area, BTK_LOG_INFO);
        stream->Printf("text");
        stream->Release();
        stream = btk_log_open_stream(area, BTK_LOG_WARNING);
        // Both calls feed one stream, but a line break in the text ends a line of the log. This
        // gives four lines, each with the full set of columns in front.
        stream->WriteText("zero, by the output operators\n");
        stream->Printf("one\ntwo\nthree");
        stream->Release();
        api->FinishOperation();
        btk_log_set_thread_logger(nullptr)->Release();
        api->Release();
        core->Release();
        return;
    }
    ScratchDir dir;
    // A new file takes the number after the highest in use: 1 and 7 lead to 8, while old is no
    // number and does not count.
    ASSERT_TRUE(write_file(dir / "app.log.1", ""));
    ASSERT_TRUE(write_file(dir / "app.log.7", ""));
    ASSERT_TRUE(write_file(dir / "app.log.old", ""));
    ASSERT_TRUE(write_file(dir / "logging.cfg", "enable CORE_COMMAPI_BASE INFO // a comment\n"
                                                "log_base_name app\n"
                                                "time_precision 100\n"));
    log_child::expect_child_passes(dir.path(), "KVX_LOG_ACTIVATE=t");
    const std::vector<std::string> lines = lines_in(dir / "app.log.8");
    ASSERT_GE(lines.size(), 10u);
    const char* shape = "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9].[0-9][0-9][0-9]Z: "
                        "[A-Z]: T[0-9a-f][0-9a-f][0-9a-f][0-9a-f]*: *";
    std::vector<std::string> header;
    std::vector<std::string> rest;
    for (const std::string& line : lines) {
        ASSERT_EQ(fnmatch(shape, line.c_str(), 0), 0) << line;
        // The date, T, the time with three decimals and Z take 24 characters and the separator 2,
        // so the type letter is at 26; the match above makes sure of that. The search from 30
        // skips the separators before the thread column and finds the one after it, which leaves
        // logger, area and message.
        const std::string type = line.substr(26, 1);
        const std::string text = line.substr(line.find(": ", 30) + 2);
        if (type == "C")
            header.push_back(text);
        else
            rest.push_back(type + " " + text);
    }
    // The settings come in alphabetical order, with defaults filled in: the file gave only
    // log_base_name and time_precision. Its enable line is not listed among them.
    const std::vector<std::string> want_header{
        "$default: $generic: columns \"date time tz msgtype logid tid area message\"",
        "$default: $generic: columns_sep \": \"",
        "$default: $generic: date_format \"%Y-%m-%d\"",
        "$default: $generic: log_base_name \"app\"",
        "$default: $generic: log_dir_path \".\"",
        "$default: $generic: time_format \"%T\"",
        "$default: $generic: time_precision 100",
        "$default: $generic: tm_comp_sep 'T'",
        "$default: $generic: use_local_time NO",
        "$default: $generic: verbose_level 0",
    };
    EXPECT_EQ(header, want_header);
    // Core has no lines, because it wrote nothing itself. Created, destroyed, started and finished
    // lines have no area, so that column goes together with its separator. They carry no operation
    // number either, while the messages inside connect carry its number 1.
    const std::vector<std::string> want_rest{
        "X Core.CommApi: comm api created",
        "S Core.CommApi: connect started",
        "I Core.CommApi.1: CORE_COMMAPI_BASE: text",
        "W Core.CommApi.1: CORE_COMMAPI_BASE: zero, by the output operators",
        "W Core.CommApi.1: CORE_COMMAPI_BASE: one",
        "W Core.CommApi.1: CORE_COMMAPI_BASE: two",
        "W Core.CommApi.1: CORE_COMMAPI_BASE: three",
        "F Core.CommApi: connect finished",
        "Y Core.CommApi: comm api destroyed",
    };
    EXPECT_EQ(rest, want_rest);
}
