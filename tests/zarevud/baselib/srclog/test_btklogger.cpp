/*
 * Checks loggers, log areas, ties and operations, largely by what they write to log files. A test
 * body runs twice: the parent writes logging.cfg into a scratch directory and starts a child, and
 * the child runs the same body, takes the in_child branch and returns before it would start a
 * child of its own. The log manager is shared by the whole process, so a separate child gives a
 * test fresh logging state. Once the child has ended, the parent reads the log files it left and
 * compares them with the lines it wants.
 */
#include "zarevud/baselib/srclog/btklogger.h"

#include <fnmatch.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/log_child.h"
#include "tests/support/scratch_dir.h"
#include "zarevud/baselib/srclog/btklogconfig.h"
#include "zarevud/baselib/srclog/btklogmanager.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"
#include "zarevud/rtlcore/btk_errors.h"

namespace {

// Leaves out the configuration lines that head a log file. They are known by the type letter C, so
// this fits only files whose first printed column is msgtype and whose separator is a colon and a
// space.
std::vector<std::string> lines_of(const std::string& path)
{
    std::vector<std::string> lines;
    std::istringstream in(read_file(path));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("C: ", 0) != 0)
            lines.push_back(line);
    return lines;
}

// Writes one message at error level with no area, which verbose_level 0 still lets through. The
// text goes in as an argument of %s, so a percent sign in it stays as it is.
void write_message(btkLogger* logger, const char* text)
{
    btkLoggerOStream* stream = logger->OpenStream(nullptr, BTK_LOG_ERROR);
    stream->Printf("%s", text);
    stream->Release();
}

// Runs the current test in a child in a fresh directory with config as
// logging.cfg; answers the directory's path for the caller's checks.
std::string run_with(ScratchDir& dir, const std::string& config, const std::string& env = "")
{
    EXPECT_TRUE(write_file(dir / "logging.cfg", config));
    // The space after the switch keeps it apart from the caller's settings, as in
    // KVX_LOG_ACTIVATE=t KVX_LOG_BASENAME=app.
    log_child::expect_child_passes(dir.path(), "KVX_LOG_ACTIVATE=t " + env);
    return dir.path();
}

}  // namespace

TEST(BtkLogger, NamesLevelsAndGroups)
{
    if (log_child::in_child()) {
        btkLogManager* manager = btk_log_get_manager(nullptr);
        // With no area the limit is the configuration's verbose_level: ERROR passes and WARNING,
        // one step more verbose, does not.
        EXPECT_TRUE(btk_log_level_enabled(nullptr, BTK_LOG_ERROR)) << "verbose_level 0";
        EXPECT_FALSE(btk_log_level_enabled(nullptr, BTK_LOG_WARNING));

        int32_t error = 0;
        btkLogger* core = manager->CreateLogger("Core", "core", &error);
        EXPECT_EQ(error, E_OK);
        btkLogger* api = core->CreateChild("CommApi", "api", &error);
        EXPECT_STREQ(api->FullName().Text(), "Core.CommApi");
        EXPECT_STREQ(api->OwnName(), "CommApi");
        // A sibling takes the prefix of the logger it is made from, not its full name: from
        // Core.CommApi, Net becomes Core.Net.
        btkLogger* sibling = api->CreateSibling("Net", "net", &error);
        EXPECT_STREQ(sibling->FullName().Text(), "Core.Net");
        // Creating a name twice gives the same logger and reports E_ALREADY_EXISTS, which is no
        // failure here. The call still hands out a reference, so the logger is released twice
        // below, through again and through core.
        btkLogger* again = manager->CreateLogger("Core", "other", &error);
        EXPECT_EQ(again, core);
        EXPECT_EQ(error, E_ALREADY_EXISTS);
        EXPECT_EQ(manager->FindLogger("Core.CommApi"), api);
        api->Release();
        // An unknown name gives the dummy logger rather than null, so the result can be used
        // without a check.
        EXPECT_STREQ(manager->FindLogger("Core.Nothing")->FullName().Text(), "$AutoDummy$");
        error = E_NO_MEMORY;
        EXPECT_STREQ(core->CreateChild("X", "x", &error)->FullName().Text(), "$AutoDummy$")
            << "a set error cell gives the dummy logger";

        // The levels come from the enable lines, read before these areas were registered: WARNING
        // is 1, DEBUG is 3, and an area the configuration does not name is disabled.
        btkLogArea* one = btk_log_area_register("ONE", "first");
        btkLogArea* three = btk_log_area_register("THREE", "third");
        btkLogArea* unset = btk_log_area_register("UNSET", nullptr);
        EXPECT_EQ(btk_log_area_register("ONE", "ignored"), one);
        EXPECT_STREQ(one->description.Text(), "first");
        EXPECT_EQ(one->effective_level, 1);
        EXPECT_EQ(three->effective_level, 3);
        EXPECT_EQ(unset->effective_level, BTK_LOG_DISABLED);
        // The null ends the list of members. A group's effective level is the highest of its own
        // and its members' levels: with its own disabled and members at 1 and 3 it is 3.
        btkLogArea* group = btk_log_area_group_register("GROUP", "group", one, three, nullptr);
        EXPECT_EQ(group->own_level, BTK_LOG_DISABLED);
        EXPECT_EQ(group->effective_level, 3);
        // Levels are changed under the manager's lock. The group follows: ONE at 4 gives max(4, 3)
        // = 4, the group's own 0 leaves it at 4, and ONE back at 1 gives max(0, 1, 3) = 3.
        btk_log_lock_manager();
        btk_log_area_set_level(one, 4);
        EXPECT_EQ(group->effective_level, 4) << "a member raised lifts the group";
        btk_log_area_set_level(group, 0);
        EXPECT_EQ(group->effective_level, 4) << "a group's own level does not lower its members' level";
        btk_log_area_set_level(one, 1);
        EXPECT_EQ(group->effective_level, 3) << "recomputed when a member changes";
        btk_log_unlock_manager();
        EXPECT_TRUE(btk_log_level_enabled(group, BTK_LOG_DEBUG));
        EXPECT_FALSE(btk_log_level_enabled(group, BTK_LOG_TRACE));

        // The configuration gives NINE level 9 and NEGATIVE level -5, and both are brought into
        // the range from -1 to 4.
        EXPECT_EQ(btk_log_area_register("NINE", "")->own_level, BTK_LOG_TRACE) << "levels above 4 count as 4";
        EXPECT_EQ(btk_log_area_register("NEGATIVE", "")->own_level, BTK_LOG_DISABLED) << "below -1 as -1";
        EXPECT_EQ(btk_log_untie("*", nullptr), E_NOT_FOUND) << "the default tie stays";
        EXPECT_EQ(btk_log_untie("Nothing.*", nullptr), E_NOT_FOUND);
        EXPECT_EQ(btk_log_tie("", nullptr, "", "x.log"), E_INVALID_ARG);
        EXPECT_EQ(btk_log_tie_path("A", nullptr, nullptr), E_INVALID_ARG);
        EXPECT_STREQ(btk_log_current_logger()->FullName().Text(), "$AutoDummy$");
        core->FinishOperation();  // none open: nothing happens
        sibling->Release();
        again->Release();
        core->Release();
        return;
    }
    ScratchDir dir;
    run_with(dir, "enable ONE WARNING\nenable THREE DEBUG\nverbose_level ERROR\nenable NINE 9\nenable NEGATIVE -5\n");
}

// Operations of different loggers share one stack per thread. Finishing one also finishes those
// started after it, innermost first.
TEST(BtkLogger, OperationsNestAndMuteLoggersStaySilent)
{
    if (log_child::in_child()) {
        btkLogManager* manager = btk_log_get_manager(nullptr);
        // Quiet writes nothing and opens no operation, so with suppress_mute_loggers set to yes
        // not even its created and destroyed lines may appear.
        btkLogger* quiet = manager->CreateLogger("Quiet", "quiet", nullptr);
        btkLogger* outer = manager->CreateLogger("Outer", "outer", nullptr);
        btkLogger* inner = manager->CreateLogger("Inner", "inner", nullptr);
        outer->StartOperation("load");
        inner->StartOperation("parse");
        write_message(inner, "inside");
        ASSERT_NE(btk_log_thread_ops(), nullptr);
        EXPECT_EQ(btk_log_thread_ops()->Count(), 2);
        outer->FinishOperation();
        EXPECT_EQ(btk_log_thread_ops()->Count(), 0) << "the inner operation ended with the outer one";
        write_message(inner, "after");
        quiet->Release();
        inner->Release();
        outer->Release();
        return;
    }
    ScratchDir dir;
    run_with(dir, "columns msgtype logid message\nsuppress_mute_loggers yes\nlog_base_name app\n");
    // Outer writes no message, yet its lines are there because it ran an operation. The 2 in
    // Inner.2 is the operation's number: load is 1 and parse is 2, though parse is Inner's first.
    // Once both have finished, Inner's message carries no number.
    const std::vector<std::string> want{
        "X: Outer: outer created",
        "S: Outer: load started",
        "X: Inner: inner created",
        "S: Inner: parse started",
        "E: Inner.2: inside",
        "F: Inner: parse finished",
        "F: Outer: load finished",
        "E: Inner: after",
        "Y: Inner: inner destroyed",
        "Y: Outer: outer destroyed",
    };
    EXPECT_EQ(lines_of(dir / "app.log.1"), want);
}

// Follows Core.Net through three files as its tie changes. When it moves, the file it leaves gets
// a destroyed line and the one it enters a created line, both marked (AUTO).
TEST(BtkLogger, TiesRouteLoggersAndMoveThemWhenChanged)
{
    if (log_child::in_child()) {
        btkLogManager* manager = btk_log_get_manager(nullptr);
        btkLogger* net = manager->CreateLogger("Core", "core", nullptr)->CreateChild("Net", "net", nullptr);
        btkLogger* debug = manager->CreateLogger("Core", "core", nullptr)->CreateChild("Debug1", "debug", nullptr);
        write_message(net, "to core");
        write_message(debug, "to app");
        // The two patterns name the tie from the configuration. With that gone, only the default
        // tie still matches Core.Net, so its next message goes to app.log.
        EXPECT_EQ(btk_log_untie("Core.*", "Core.Debug*"), E_OK);
        write_message(net, "back to app");
        EXPECT_EQ(btk_log_tie_path("Core.N*", nullptr, "sub/net.log.4"), E_OK);
        write_message(net, "into sub");
        return;
    }
    ScratchDir dir;
    run_with(dir, "tie Core.*/Core.Debug* core.log\ncolumns msgtype logid message\nsuppress_mute_loggers no\n",
             "KVX_LOG_BASENAME=app");
    // The tie takes names that match Core.* but leaves out those that match Core.Debug*. Core.Net
    // therefore starts in core.log, while Core.Debug1, and Core itself, which has no dot after it,
    // go to app.log by the default tie.
    EXPECT_EQ(lines_of(dir / "core.log.1"), (std::vector<std::string>{ "X: Core.Net: net created", "E: Core.Net: to core",
                                                                        "Y: Core.Net: net destroyed (AUTO)" }));
    EXPECT_EQ(lines_of(dir / "app.log.1"),
              (std::vector<std::string>{ "X: Core: core created", "X: Core.Debug1: debug created", "E: Core.Debug1: to app",
                                         "X: Core.Net: net created (AUTO)", "E: Core.Net: back to app",
                                         "Y: Core.Net: net destroyed (AUTO)" }));
    // The number at the end of net.log.4 is dropped, so the first file is net.log.1. The child
    // ends while Core.Net is still referenced, so there is no destroyed line.
    EXPECT_EQ(lines_of(dir / "sub/net.log.1"),
              (std::vector<std::string>{ "X: Core.Net: net created (AUTO)", "E: Core.Net: into sub" }));
}

TEST(BtkLogger, ThreadsWriteWholeLines)
{
    if (log_child::in_child()) {
        // Threading is switched on before the manager is fetched and before a worker starts.
        ASSERT_TRUE(thrEnableThreading());
        btkLogManager* manager = btk_log_get_manager(nullptr);
        // Keeps the stream, and so its file, open while the workers come and go.
        btkLogger* keeper = manager->CreateLogger("Keeper", "keeper", nullptr);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; t++) {
            // The worker's number is captured by value, since t changes and goes away while the
            // workers run.
            threads.emplace_back([manager, t] {
                std::string name = "Worker" + std::to_string(t);
                btkLogger* logger = manager->CreateLogger(name.c_str(), "worker", nullptr);
                // Setting the thread's logger returns the previous one with a reference that the
                // caller has to release. The same holds when it is set back to null below.
                btk_log_set_thread_logger(logger)->Release();
                btkLogger* current = btk_log_current_logger();
                EXPECT_EQ(current, logger);
                current->Release();
                logger->StartOperation("work");
                for (int i = 0; i < 200; i++) {
                    // Just an area and a level are passed. The logger comes from the thread's own
                    // setting, so a mix-up between threads would show as a message under another
                    // worker's name.
                    btkLoggerOStream* stream = btk_log_open_stream(nullptr, BTK_LOG_ERROR);
                    stream->Printf("thread %d line %d with some padding to make the line longer", t, i);
                    stream->Release();
                }
                logger->FinishOperation();
                btk_log_set_thread_logger(nullptr)->Release();
                logger->Release();
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        keeper->Release();
        return;
    }
    ScratchDir dir;
    run_with(dir, "columns msgtype logid message\nlog_base_name app\n");
    const std::vector<std::string> lines = lines_of(dir / "app.log.1");
    int messages = 0;
    for (const std::string& line : lines) {
        int worker = -1;
        int operation = -1;
        int thread = -2;
        int index = -1;
        int used = 0;
        // %n is not counted in sscanf's result, so 4 means that all four numbers were read. If
        // used then equals the line's length, the padding matched and nothing follows it; a cut
        // line, or two run together, would not pass.
        if (std::sscanf(line.c_str(), "E: Worker%d.%d: thread %d line %d with some padding to make the line longer%n",
                        &worker, &operation, &thread, &index, &used) == 4 &&
            used == int(line.size())) {
            EXPECT_EQ(worker, thread) << line;
            messages++;
        } else {
            // Whatever is not a whole message must be a created, started, finished or destroyed
            // line of a worker. A line of Keeper's would fail here, so this also checks that it
            // stays mute.
            EXPECT_EQ(fnmatch("[XSFY]: Worker[0-9]: *", line.c_str(), 0), 0) << line;
        }
    }
    // 4 workers with 200 messages each.
    EXPECT_EQ(messages, 800);
}

// The worker ends with its operation open and its logger still set for the thread. The end of the
// thread has to write the finished line and then give the references back, which brings the
// destroyed line.
TEST(BtkLogger, ThreadEndFinishesItsOperationsAndReleasesItsLoggers)
{
    if (log_child::in_child()) {
        ASSERT_TRUE(thrEnableThreading());
        btkLogManager* manager = btk_log_get_manager(nullptr);
        btkLogger* keeper = manager->CreateLogger("Keeper", "keeper", nullptr);
        std::thread worker([manager] {
            btkLogger* logger = manager->CreateLogger("Worker", "worker", nullptr);
            btk_log_set_thread_logger(logger)->Release();
            logger->StartOperation("unfinished");
            write_message(logger, "working");
            logger->Release();  // the thread's stack and its operation still hold it
        });
        // The end of the thread still writes to the log, so it has to be over before keeper lets
        // go of the stream.
        worker.join();
        keeper->Release();
        return;
    }
    ScratchDir dir;
    run_with(dir, "columns msgtype logid message\nlog_base_name app\n");
    EXPECT_EQ(lines_of(dir / "app.log.1"),
              (std::vector<std::string>{ "X: Worker: worker created", "S: Worker: unfinished started",
                                         "E: Worker.1: working", "F: Worker: unfinished finished",
                                         "Y: Worker: worker destroyed" }));
}

// The second configuration adds to the first and does not replace it: b.log takes its separator
// from the second, but its columns and directory from the first.
TEST(BtkLogger, ConfigurationsAddedLaterWinForNewStreams)
{
    if (log_child::in_child()) {
        btkLogManager* manager = btk_log_get_manager(nullptr);
        btkLogger* first = manager->CreateLogger("A", "a", nullptr);
        write_message(first, "one");
        btkLogArea* old = btk_log_area_register("OLD", "enabled by the first configuration");
        EXPECT_EQ(old->effective_level, BTK_LOG_INFO);

        ASSERT_TRUE(write_file("second.cfg", "columns_sep \" | \"\ntie B* b.log\nenable LATE DEBUG\ndisable OLD\n"));
        // The test's own reference keeps the configuration alive through Read and the apply call,
        // and is given back afterwards.
        btkLogFileConfig* second = new btkLogFileConfig;
        second->AddRef();
        ASSERT_EQ(second->Read("second.cfg"), E_OK);
        // Applying a configuration is done under the manager's lock, like changing a level. Areas
        // already registered, such as OLD, get their new level from it too.
        btk_log_lock_manager();
        EXPECT_EQ(btk_log_apply_config(second), E_OK);
        btk_log_unlock_manager();
        second->Release();

        btkLogArea* late = btk_log_area_register("LATE", "registered after the configuration");
        EXPECT_TRUE(btk_log_level_enabled(late, BTK_LOG_DEBUG));
        EXPECT_EQ(old->effective_level, BTK_LOG_DISABLED) << "a later configuration's disable drops the level";
        btkLogger* b = manager->CreateLogger("B", "b", nullptr);
        write_message(b, "two");
        write_message(first, "three");
        b->Release();
        first->Release();
        return;
    }
    ScratchDir dir;
    run_with(dir, "columns_sep \": \"\ncolumns msgtype logid message\nlog_base_name app\nlog_dir_path logs/app\n"
                  "enable OLD INFO\n");
    EXPECT_EQ(lines_of(dir / "logs/app/app.log.1"),
              (std::vector<std::string>{ "X: A: a created", "E: A: one", "E: A: three", "Y: A: a destroyed" }))
        << "a stream keeps the format it was made with";
    // lines_of would not do here: with the new separator the configuration lines do not start with
    // the prefix it looks for, so the whole text is searched.
    const std::string b_text = read_file(dir / "logs/app/b.log.1");
    EXPECT_NE(b_text.find("C | $default | columns_sep \" | \"\n"), std::string::npos) << b_text;
    EXPECT_NE(b_text.find("E | B | two\n"), std::string::npos) << b_text;
}

TEST(BtkLogger, LogDirectories)
{
    if (log_child::in_child()) {
        btk_log_get_manager(nullptr);
        ASSERT_TRUE(write_file("plain", "x"));
        // A plain file in place of the directory gives E_NOT_FOLDER. A path below one, where no
        // directory can be made, gives E_READ_ONLY_LOCATION.
        EXPECT_EQ(btk_log_set_dir("plain"), E_NOT_FOLDER);
        EXPECT_EQ(btk_log_set_dir("plain/below"), E_READ_ONLY_LOCATION);
        // Missing directories are made, here two levels of them. The file of the tie made below
        // goes there and not to the directory KVX_LOG_DIR names.
        EXPECT_EQ(btk_log_set_dir("made/here"), E_OK);
        btkLogger* logger = btk_log_manager()->CreateLogger("Moved", "moved", nullptr);
        EXPECT_EQ(btk_log_tie("Moved", nullptr, "", "moved.log"), E_OK);
        write_message(logger, "in the new directory");
        logger->Release();
        return;
    }
    ScratchDir dir;
    run_with(dir, "columns msgtype message\n", "KVX_LOG_DIR=" + (dir / "env"));
    EXPECT_NE(read_file(dir / "made/here/moved.log.1").find("E: in the new directory\n"), std::string::npos);
}
