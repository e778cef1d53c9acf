// A trail end to end on the X server: a small application records what a
// user does through XTest, then plays that trail back in a second run,
// which must fire the same callbacks with the same values and write the
// same trail again; a second application does the same with the kinds
// whose lines carry data of their own (an InputPanel, a RadioGroup, a
// SpinBox and the desktop's move target), and its replay's own output
// trail plays back to that trail once more. A ghost session goes further: the second run replays
// the application's own toolkit calls too, so the session comes back
// before the application's code runs at all.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/x_server_lock.h"

extern char** environ;

namespace trail_play_tests {

struct ProgramRun {
    int status = -1;     // the exit code; 128 + the signal that ended it; -1 when it did not start
    std::string output;  // standard output: the callbacks the application saw
};

// Runs the application with the arguments and the settings added to the
// environment; its standard error goes to the file named, its standard
// output is read to its end before it is reaped. The application takes the
// tests' own font configuration, as every other program the tests start:
// the host's may be any, and some hold what fontconfig never frees.
ProgramRun run_program(const char* program, const std::vector<std::string>& arguments, const std::string& errors,
                       std::vector<std::string> settings = {})
{
    settings.push_back(std::string("FONTCONFIG_FILE=") + ZV_TEST_FONTS_CONF);
    std::vector<char*> environment;
    for (std::string& setting : settings)
        environment.push_back(setting.data());
    for (char** at = environ; *at != nullptr; ++at)
        environment.push_back(*at);
    environment.push_back(nullptr);
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    ProgramRun result;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return result;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got > 0)
            result.output.append(buffer, static_cast<size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    close(out[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The application's own lines, without the marks that set them apart
// from the toolkit's echo of the trail it plays.
std::vector<std::string> seen_lines(const std::string& output)
{
    static const std::string mark = "seen: ";
    std::vector<std::string> seen;
    for (const std::string& line : lines_of(output))
        if (line.rfind(mark, 0) == 0)
            seen.push_back(line.substr(mark.size()));
    return seen;
}

bool has_line_starting(const std::vector<std::string>& lines, const std::string& start)
{
    for (const std::string& line : lines)
        if (line.rfind(start, 0) == 0)
            return true;
    return false;
}

// Each run on the X server, alone on it, in a scratch folder of its own.
struct TrailPlay : ::testing::Test {
    XServerLock lock;
    ScratchDir dir;

    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0')
            GTEST_SKIP() << "no X display";
        ASSERT_TRUE(lock.Take());
    }
};

TEST_F(TrailPlay, ARecordedSessionPlaysBackTheSameCallbacksAndWritesTheSameTrail)
{
    const std::string recorded = dir / "recorded.txt";
    const std::string replayed = dir / "replayed.txt";

    const ProgramRun first = run_program(ZV_TRAIL_PLAY_PROGRAM, {"--drive", "-uitrailout", recorded}, dir / "first.err");
    ASSERT_EQ(first.status, 0) << first.output << read_file(dir / "first.err");
    const std::vector<std::string> seen = seen_lines(first.output);
    // The user's click, the keys in the TextArea, the change of Tab page,
    // the click on the new page and the click that ended the dialog all
    // reached their callbacks.
    EXPECT_TRUE(has_line_starting(seen, "Activate a")) << first.output;
    EXPECT_TRUE(has_line_starting(seen, "Input ta `hi`")) << first.output;
    EXPECT_TRUE(has_line_starting(seen, "Select t p2")) << first.output;
    EXPECT_TRUE(has_line_starting(seen, "Activate c")) << first.output;
    EXPECT_TRUE(has_line_starting(seen, "Activate done")) << first.output;
    const std::string trail = read_file(recorded);
    EXPECT_EQ(trail.rfind("!UI trail file version 1\n", 0), 0u) << trail;
    EXPECT_NE(trail.find("~ Activate `play` `a`\n"), std::string::npos) << trail;
    EXPECT_NE(trail.find("~ Input `play` `ta` `hi`\n"), std::string::npos) << trail;
    EXPECT_NE(trail.find("~ Select `play` `t` 1 `p2`\n"), std::string::npos) << trail;
    EXPECT_NE(trail.find("~ Activate `play` `c`\n"), std::string::npos) << trail;

    const ProgramRun second = run_program(ZV_TRAIL_PLAY_PROGRAM, {"-uitrail", recorded, "-uitrailout", replayed}, dir / "second.err");
    ASSERT_EQ(second.status, 0) << second.output << read_file(dir / "second.err");
    EXPECT_EQ(seen_lines(second.output), seen) << read_file(dir / "second.err");
    EXPECT_EQ(lines_of(read_file(replayed)), lines_of(trail));
}

TEST_F(TrailPlay, AGhostSessionPlaysBackWithoutTheApplicationsCode)
{
    const std::string recorded = dir / "recorded.txt";
    const std::string ghosts = "UI_GHOST_DIRECTORY=" + dir.path();
    const std::string messages = "UI_MSG_AUDIENCE=APPLICATION";

    const ProgramRun first = run_program(ZV_TRAIL_PLAY_PROGRAM, {"--drive", "-uitrailout", recorded}, dir / "first.err",
                                         {"UI_GHOST_SESSION=1", "UI_GHOST_OPTIONS=rec", ghosts, messages});
    ASSERT_EQ(first.status, 0) << first.output << read_file(dir / "first.err");
    const std::string trail = read_file(recorded);
    // The dialog made from a text, its style, and its showing are records
    // of their own, the text kept as a copy beside the trail; the user's
    // actions sit between them and the Exit the "done" button's callback made.
    for (const char* line : {"~ GhostFile `play` `.res` `ghost000001.res`\n", "~ GhostCreate `play` `play`\n",
                             "~ GhostModify `play` `play` `DialogStyle` 16 3\n", "~ GhostActivate `play`\n",
                             "~ Activate `play` `a`\n", "~ Select `play` `t` 1 `p2`\n",
                             "~ Activate `play` `done`\n~ GhostExit `play`\n"})
        EXPECT_NE(trail.find(line), std::string::npos) << line << trail;
    ASSERT_TRUE(std::ifstream(dir / "ghost000001.res").good());

    // Played back, the toolkit runs the session inside its start; "exit"
    // ends the process at the end of the trail, so the application's own
    // calls and callbacks never run.
    const ProgramRun second = run_program(ZV_TRAIL_PLAY_PROGRAM, {"-uitrail", recorded}, dir / "second.err",
                                          {"UI_GHOST_SESSION=1", "UI_GHOST_OPTIONS=play exit", ghosts, messages});
    const std::string errors = read_file(dir / "second.err");
    ASSERT_EQ(second.status, 0) << second.output << errors;
    EXPECT_TRUE(seen_lines(second.output).empty()) << second.output;
    EXPECT_EQ(errors.find("Unable to replay"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Invalid trail file device and component"), std::string::npos) << errors;
    // Each action of the user reached the dialog the records made again.
    for (const char* action : {"~ Activate `play` `a`", "~ Input `play` `ta` `hi`", "~ Select `play` `t` 1 `p2`",
                               "~ Activate `play` `c`", "~ Activate `play` `done`"})
        EXPECT_NE(second.output.find(action), std::string::npos) << action << second.output;

    // Without the copy of the dialog's text, the session cannot come back,
    // and says so.
    ASSERT_EQ(std::remove((dir / "ghost000001.res").c_str()), 0);
    const ProgramRun third = run_program(ZV_TRAIL_PLAY_PROGRAM, {"-uitrail", recorded}, dir / "third.err",
                                         {"UI_GHOST_SESSION=1", "UI_GHOST_OPTIONS=play exit", ghosts, messages});
    EXPECT_NE(read_file(dir / "third.err").find("Unable to replay \"~ GhostCreate `play` `play`"), std::string::npos)
        << read_file(dir / "third.err");
}

TEST_F(TrailPlay, TheKindsOwnLinesPlayBackToTheSameStateOnceEach)
{
    const std::string recorded = dir / "recorded.txt";
    const std::string replayed = dir / "replayed.txt";
    const std::string again = dir / "again.txt";

    const ProgramRun first = run_program(ZV_TRAIL_KINDS_PROGRAM, {"--drive", "-uitrailout", recorded}, dir / "first.err");
    ASSERT_EQ(first.status, 0) << first.output << read_file(dir / "first.err");
    const std::vector<std::string> seen = seen_lines(first.output);
    // Text typed and Enter, a right press on the second item, three steps
    // up from 5, and the desktop's accelerator over the SpinBox.
    const std::vector<std::string> expected = {"Activate ip `ab` changed 1",   "RButtonArm rg item 1",
                                               "Update sp 6",                  "Update sp 7",
                                               "Update sp 8",                  "Move target `kinds` `sp`",
                                               "End ip `ab` rg one sp 8",      "Answer 1"};
    ASSERT_EQ(seen, expected) << first.output << read_file(dir / "first.err");
    const std::string trail = read_file(recorded);
    for (const char* line : {"~ Activate `kinds` `ip` `ab`\n", "~ RButtonArm `kinds` `rg` `two`\n",
                             "~ Update `kinds` `sp` 6\n~ Update `kinds` `sp` 7\n~ Update `kinds` `sp` 8\n~ Move",
                             "~ Move `UI Desktop` `UI Desktop` 2 `kinds` `sp` \\\n"})
        EXPECT_NE(trail.find(line), std::string::npos) << line << trail;

    // Played back: the same callbacks with the same values, each once, and
    // the same trail written again; that trail plays back to itself.
    const ProgramRun second =
        run_program(ZV_TRAIL_KINDS_PROGRAM, {"-uitrail", recorded, "-uitrailout", replayed}, dir / "second.err");
    ASSERT_EQ(second.status, 0) << second.output << read_file(dir / "second.err");
    EXPECT_EQ(seen_lines(second.output), seen) << read_file(dir / "second.err");
    EXPECT_EQ(lines_of(read_file(replayed)), lines_of(trail));
    const ProgramRun third =
        run_program(ZV_TRAIL_KINDS_PROGRAM, {"-uitrail", replayed, "-uitrailout", again}, dir / "third.err");
    ASSERT_EQ(third.status, 0) << third.output << read_file(dir / "third.err");
    EXPECT_EQ(seen_lines(third.output), seen) << read_file(dir / "third.err");
    EXPECT_EQ(lines_of(read_file(again)), lines_of(trail));
}

} // namespace trail_play_tests
