/*
 * Tests the stack walker: taking the frames of the calling or another thread, turning them into
 * text lines, and reporting what fails. The work has two steps: CaptureFrames fills an array and a
 * count, and WriteFrames later turns that array into lines for a sink, so the thread may have
 * ended in between. LineSink collects the lines, and RecordingWalker notes the search path and
 * modules the walker announces. Expected lines contain function names and the name of this source
 * file, so renaming a helper, a test or the file means changing them too.
 */
#include "zarevud/baselib/srcsys/btkstackwalker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/plat_lasterror.h"
#include "platform/plat_sysinfo.h"
#include "platform/plat_thread.h"
#include "zarevud/baselib/srcsys/btkosfacade.h"

namespace {

// Copies each text, so the lines stay readable after the call that printed them; one Print call
// makes one entry, which the tests count as one line.
class LineSink : public btkStackWalker::PrintSink {
public:
    void Print(const char* text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

// Records what the engine tells its walker.
class RecordingWalker : public btkStackWalker {
public:
    explicit RecordingWalker(int32_t options = BTK_WALK_ALL_OPTIONS)
        : btkStackWalker(options, plat_process_id(), btkProcessCurrent())
    {
    }
    void SymbolsReady(const char* path, uint32_t, const char* user) override
    {
        search_path = path;
        user_name = user;
    }
    // Packs module, result and symbol type into one string, such as "test_baselib=0:PDB", with "?"
    // for a missing type.
    void ModuleRegistered(const char*, const char* module, uint64_t, uint32_t, uint32_t result, const char* type,
                          const char*, uint64_t) override
    {
        modules.push_back(std::string(module) + "=" + std::to_string(result) + ":" + (type ? type : "?"));
    }
    std::string search_path;
    std::string user_name;
    std::vector<std::string> modules;
};

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// "0x<hex>\t<name> (<file>:<line>) (<module>:0x<hex>) ( 0x<hex>, 0x<hex>, 0x<hex>, 0x<hex> ) ".
bool is_frame_line(const std::string& line)
{
    unsigned long long address = 0;
    int name_start = 0;
    // %n is not counted in the result of sscanf, so 1 means that the address was read. name_start
    // is then the offset of the name: 7 for a line that begins with "0x2000" and a tab.
    if (std::sscanf(line.c_str(), "0x%llx\t%n", &address, &name_start) != 1 || name_start == 0)
        return false;
    // From here the line is taken apart from its end, because a function name can itself contain
    // parentheses, blanks and colons.
    const size_t params = line.rfind(" ( 0x");
    unsigned words[4];
    // Must lead exactly to the end of the line, so that nothing can follow the closing parenthesis
    // and its blank.
    int params_length = 0;
    if (params == std::string::npos ||
        std::sscanf(line.c_str() + params, " ( 0x%x, 0x%x, 0x%x, 0x%x ) %n", &words[0], &words[1], &words[2],
                    &words[3], &params_length) != 4 ||
        params + static_cast<size_t>(params_length) != line.size() || line.back() != ' ')
        return false;
    // The character before the parameters has to close the module group, which in turn must hold a
    // name and a hexadecimal address.
    const size_t module = line.rfind(" (", params - 1);
    if (module == std::string::npos || line[params - 1] != ')' ||
        line.substr(module, params - module).find(":0x") == std::string::npos)
        return false;
    // The same step once more, for the file group. If it began right at name_start, the function
    // name would be empty, so that is refused.
    const size_t file = line.rfind(" (", module - 1);
    if (file == std::string::npos || file <= static_cast<size_t>(name_start) || line[module - 1] != ')')
        return false;
    // Taking the last colon leaves any colon inside the file name alone. The bound demands at
    // least one digit between the colon and the closing parenthesis.
    const size_t colon = line.rfind(':', module - 1);
    if (colon == std::string::npos || colon < file || colon + 2 > module - 1)
        return false;
    for (size_t i = colon + 1; i < module - 1; i++) {
        if (line[i] < '0' || line[i] > '9')
            return false;
    }
    return true;
}

// Writes into the caller's sink: a function returning a string type gets
// an ABI tag in its name from clang, which the expected line would have to
// spell.
__attribute__((noinline)) void walk_and_write_here(RecordingWalker& walker, LineSink& sink)
{
    btkStackFrame frames[64];
    size_t kept = 99;
    // Thread id 0 stands for the calling thread. On failure nothing is written, and the caller
    // notices by the missing lines.
    if (!walker.CaptureFrames(frames, 64, &kept, 0, nullptr) || kept == 0)
        return;
    walker.WriteFrames(&sink, frames, kept);
    // Keeps WriteFrames from being the last action here, so the compiler cannot make it a tail
    // call that gives up this function's frame.
    asm volatile("" ::: "memory");
}

// Handshake between the two threads: the worker sets s_parked once it is in place, and the test
// sets s_release to let it go.
std::atomic<bool> s_parked{false};
std::atomic<bool> s_release{false};

// Must not be inlined, because the test looks for this function's name in the stack of the waiting
// thread.
__attribute__((noinline)) void walker_parked_thread()
{
    s_parked = true;
    while (!s_release)
        plat_sleep(1);
    asm volatile("" ::: "memory");
}

TEST(BtkStackWalker, CallingThreadIsWrittenWithNamesLinesAndModules)
{
    RecordingWalker walker;
    LineSink sink;
    walk_and_write_here(walker, sink);
    const std::vector<std::string>& lines = sink.lines;
    ASSERT_GE(lines.size(), 3u);
    const std::string text = joined(lines);
    // The capture begins where the calling thread's context is taken, inside
    // the capture, followed by its callers named in full with their lines.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_NE(lines[0].find("\tbtkStackWalker::CaptureFrames("), std::string::npos) << text;
    // The match ends at the colon after the file name, so lines may move within the source without
    // breaking the test.
    EXPECT_NE(lines[1].find("::walk_and_write_here((anonymous namespace)::RecordingWalker&, "
                            "(anonymous namespace)::LineSink&) (test_btkstackwalker.cpp:"),
              std::string::npos)
        << text;
    EXPECT_NE(lines[2].find("BtkStackWalker_CallingThreadIsWrittenWithNamesLinesAndModules_Test::TestBody() "
                            "(test_btkstackwalker.cpp:"),
              std::string::npos)
        << text;
    for (const std::string& line : lines)
        EXPECT_TRUE(is_frame_line(line)) << line;
    // This is the module name of the test program, so the program has to be built under that name.
    EXPECT_NE(lines[0].find("(test_baselib:0x"), std::string::npos) << text;
    // The engine started with a search path and registered the program.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix:
    // the dot, then the current directory.
    EXPECT_EQ(walker.search_path.rfind(std::string(".;") + cwd + ";", 0), 0u) << walker.search_path;
    EXPECT_FALSE(walker.user_name.empty());
    ASSERT_FALSE(walker.modules.empty());
    EXPECT_EQ(walker.modules[0], "test_baselib=0:PDB");
}

TEST(BtkStackWalker, AnotherThreadIsWalkedWhereItWaits)
{
    // The flags are globals, so both are reset in case the test runs more than once in a process.
    s_parked = false;
    s_release = false;
    uint32_t id = 0;
    std::thread worker([&id] {
        // Stored before the worker sets s_parked, so the test can read id without a race once it
        // has seen the flag.
        id = plat_current_thread_id();
        walker_parked_thread();
    });
    while (!s_parked)
        plat_sleep(1);
    RecordingWalker walker;
    btkStackFrame frames[64];
    size_t kept = 0;
    const bool captured = walker.CaptureFrames(frames, 64, &kept, id, nullptr);
    // The worker must stay parked until the capture is done. The result is asserted only after the
    // join, because leaving the test earlier would destroy a thread that is still joinable, which
    // ends the program.
    s_release = true;
    worker.join();
    ASSERT_TRUE(captured);
    LineSink sink;
    ASSERT_TRUE(walker.WriteFrames(&sink, frames, kept));
    EXPECT_NE(joined(sink.lines).find("walker_parked_thread() (test_btkstackwalker.cpp:"), std::string::npos)
        << joined(sink.lines);
    // A thread that has ended cannot be captured.
    EXPECT_FALSE(walker.CaptureFrames(frames, 64, &kept, id, nullptr));
}

TEST(BtkStackWalker, FrameLinesFollowTheSymbolType)
{
    struct Case {
        const char* symbol_type;
        const char* name;
        const char* undecorated;
        const char* undecorated_full;
        const char* file;
        const char* module;
        const char* want; // the line after the address
    };
    const Case cases[] = {
        {"PDB", "_Z1fi", "f", "f(int)", "/src/dir/a.cpp", "m.so", "\tf(int) (a.cpp:12) (m.so:0x1000)"},
        {"PDB", "_Z1fi", "f", "", "C:\\src\\b.cpp", "m.so", "\tf (b.cpp:12) (m.so:0x1000)"},
        {"PDB", "sym", "", "", "plain.cpp", "m.so", "\tsym (plain.cpp:12) (m.so:0x1000)"},
        {"PDB", "", "", "", "", "", "\tNULL (NULL:12) (NULL:0x1000)"},
        {"-exported-", "_Z1fi", "f", "f(int)", "/src/a.cpp", "libc.so.6", "\tNULL (NULL:0) (libc.so.6:0x1000)"},
        {nullptr, "", "", "", "", "", "\tNULL (NULL:0) (:0x1000)"},
    };
    // Catches the text of WriteFrame calls made directly on a hand-made entry, with no capture and
    // no sink involved.
    class TextWalker : public btkStackWalker {
    public:
        TextWalker() : btkStackWalker(0, plat_process_id(), btkProcessCurrent()) {}
        void WriteText(const char* text) override { written.emplace_back(text); }
        std::vector<std::string> written;
    };
    for (const Case& c : cases) {
        TextWalker walker;
        auto entry = std::make_unique<btkStackEntry>();
        entry->address = 0x2000;
        entry->module_base = 0x1000;
        entry->line_number = 12;
        entry->symbol_type = c.symbol_type;
        std::strcpy(entry->name, c.name);
        std::strcpy(entry->undecorated_name, c.undecorated);
        std::strcpy(entry->undecorated_full_name, c.undecorated_full);
        std::strcpy(entry->line_file_name, c.file);
        std::strcpy(entry->module_name, c.module);
        // Needs more than 32 bits on purpose: the line shows only the low 32, so 0x1 is expected.
        // The other three parameters are expected to be zero.
        entry->params[0] = 0x100000001;
        walker.WriteFrame(BTK_STACK_ENTRY_NEXT, *entry);
        ASSERT_EQ(walker.written.size(), 1u);
        EXPECT_EQ(walker.written[0], std::string("0x2000") + c.want + " ( 0x1, 0x0, 0x0, 0x0 ) ") << c.want;
        // A last entry is written unless it has no address.
        walker.WriteFrame(BTK_STACK_ENTRY_LAST, *entry);
        entry->address = 0;
        walker.WriteFrame(BTK_STACK_ENTRY_LAST, *entry);
        // The first two calls wrote one line each; the last entry without an address added none.
        EXPECT_EQ(walker.written.size(), 2u);
    }
}

TEST(BtkStackWalker, WritingStopsAtEndlessRecursionAndReportsUnknownModules)
{
    RecordingWalker walker;
    std::vector<btkStackFrame> frames(1003);
    const void* self = reinterpret_cast<const void*>(&walk_and_write_here);
    for (btkStackFrame& frame : frames)
        frame = btkStackFrame{self, self, 0, {0, 0, 0, 0}};
    LineSink sink;
    ASSERT_TRUE(walker.WriteFrames(&sink, frames.data(), frames.size()));
    ASSERT_EQ(sink.lines.size(), 1001u);
    EXPECT_EQ(sink.lines[1000].rfind("ERROR: StackWalk64-Endless-Callstack!, GetLastError: 0 (Address: 0x", 0), 0u);

    // Each frame's second address is the first address of the next one, and null ends the chain.
    // Address 16 lies in no module, so the middle line is an error showing 0x10, and writing goes
    // on with the third frame.
    const btkStackFrame unknown[] = {{self, reinterpret_cast<const void*>(16), 0, {}},
                                     {reinterpret_cast<const void*>(16), self, 0, {}},
                                     {self, nullptr, 0, {}}};
    LineSink second;
    ASSERT_TRUE(walker.WriteFrames(&second, unknown, 3));
    ASSERT_EQ(second.lines.size(), 3u) << joined(second.lines);
    EXPECT_EQ(second.lines[1], "ERROR: Module information could not be found, GetLastError: 126 (Address: 0x10)");
    // The outermost level ends the list.
    EXPECT_TRUE(is_frame_line(second.lines[2])) << second.lines[2];
}

TEST(BtkStackWalker, FailuresOfTheWalker)
{
    RecordingWalker walker;
    btkStackFrame frames[4];
    // A sink is required even when there are no frames to write.
    EXPECT_FALSE(walker.WriteFrames(nullptr, frames, 0));
    // Only this process can be walked: the engine does not start for another.
    btkStackWalker other(BTK_WALK_ALL_OPTIONS, plat_process_id() + 100000, btkProcessCurrent());
    LineSink sink;
    EXPECT_FALSE(other.WriteFrames(&sink, frames, 0));
    // Read straight after the failed call, before another one can change the last error.
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_DLL_INIT_FAILED);
    // The 7 is there to show that a failed capture resets the count to 0 and does not leave it as
    // it was.
    size_t kept = 7;
    EXPECT_FALSE(other.CaptureFrames(frames, 4, &kept, 0, nullptr));
    EXPECT_EQ(kept, 0u);
    // Only WriteFrames was given this sink, so the failed start appears in it once.
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(sink.lines[0].rfind("ERROR: Error while initializing dbghelp.dll, GetLastError: ", 0), 0u);
}

TEST(BtkStackWalker, FormatTextCutsLongTexts)
{
    char buffer[BTK_WALK_TEXT_SIZE];
    // With "-5" added the text would be 3002 characters; it is cut so that the terminator still
    // fits, and the end is lost.
    const std::string long_text(3000, 'x');
    btkStackWalker::FormatText(buffer, "%s-%d", long_text.c_str(), 5);
    EXPECT_EQ(std::strlen(buffer), BTK_WALK_TEXT_SIZE - 1);
    btkStackWalker::FormatText(buffer, "%s-%d", "ab", 5);
    EXPECT_STREQ(buffer, "ab-5");
}

TEST(BtkStackWalker, ExecutableTimestampIsTheProgramFilesLastWrite)
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    ASSERT_GT(length, 0);
    path[length] = '\0';
    struct stat status {};
    ASSERT_EQ(stat(path, &status), 0);
    // The option value 0 is enough here, since the timestamp is asked for without capturing or
    // writing a stack. It is compared with st_mtime, which counts whole seconds since 1970.
    RecordingWalker walker(0);
    EXPECT_EQ(walker.ExecutableTimestamp(), static_cast<int64_t>(status.st_mtime));
}

} // namespace
