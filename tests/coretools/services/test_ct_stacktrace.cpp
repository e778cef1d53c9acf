// Stack traces: loading the debug-help library (the layer's own engine or
// a stand-in by absolute path), the quick and full walks, frame lines with
// and without line information, caller names, and names read from symbol-
// table files. Each test runs in a process of its own, so the settings a
// test makes before the first trace call are the ones the trace reads.
#include "coretools/services/ct_stacktrace.h"

#include "coretools/services/ct_breakpoint.h"

#include "coretools/files/dka.h"
#include "coretools/files/dka_io.h"
#include "coretools/files/dka_name.h"
#include "platform/plat_process.h"
#include "platform/plat_sysinfo.h"
#include "platform/plat_symbols.h"
#include "tests/support/runtime_streams.h"
#include "tests/support/scratch_dir.h"
#include "zarevud/rtlcore/memmgr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>
#include <cstdlib>
#include <regex>
#include <string>
#include <unistd.h>

// Outside an anonymous namespace, so that their names are plain.
__attribute__((noinline)) std::string trace_named_caller(int depth)
{
    char* name = nullptr;
    std::string result = stack_trace_caller_name(nullptr, depth, &name) ? name : "";
    freemem(name);
    return result;
}

__attribute__((noinline)) std::string trace_outer_caller(int depth)
{
    std::string result = trace_named_caller(depth);
    result += "";
    return result;
}

__attribute__((noinline)) int trace_symbol_target_a(int value)
{
    return value * 7 + 1;
}

namespace {

__attribute__((noinline)) void dump_at_depth(int levels, int32_t slots)
{
    if (levels > 0)
        dump_at_depth(levels - 1, slots);
    else
        stack_trace_dump(slots);
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void breakpoint_at_depth(int levels)
{
    if (levels > 0)
        breakpoint_at_depth(levels - 1);
    else
        EXPECT_EQ(wqn_breakpoint_stack_dump(), 0);
    asm volatile("" ::: "memory");
}

// What body printed to the file object's standard error stream. That
// object takes the runtime's standard error when it opens, so it is closed
// around the capture: inside it takes the capture's stream, afterwards the
// real one again.
template<typename Body>
std::string captured_trace(Body body)
{
    return captured_stderr([&] {
        if (dka* stream = dka_stderr())
            dka_close(stream);
        body();
        if (dka* stream = dka_stderr())
            dka_close(stream);
    });
}

int count_lines(const std::string& text)
{
    int lines = 0;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

// What stack_trace_print writes to a file object.
std::string printed(void* const* frames, const char* prefix)
{
    ScratchDir dir;
    const std::string path = dir / "trace.txt";
    dka* stream = dka_fopen_path(path.c_str(), "wb", 0);
    if (!stream)
        return "<no stream>";
    stack_trace_print(frames, prefix, stream);
    dka_close(stream);
    dka_free_qor_file(&stream);
    return read_file(path);
}

void use_library(const char* path)
{
    setenv("DEBUG_HLP_DLL_PATH", path, 1);
}

} // namespace

TEST(StackTrace, DumpPrintsAtMost255FramesAndNoneForOneSlot)
{
    ASSERT_EQ(stack_trace_available(), 1);
    struct Case {
        int32_t slots;
        int lines;
    };
    const Case cases[] = {{1000, 255}, {-1, 255}, {1, 0}, {0, 0}, {5, 4}};
    for (const Case& c : cases) {
        const std::string text = captured_trace([&] { dump_at_depth(300, c.slots); });
        EXPECT_EQ(count_lines(text), c.lines) << c.slots;
    }
    // The first frame is the function that asked for the dump.
    const std::string text = captured_trace([] { dump_at_depth(0, 2); });
    EXPECT_NE(text.find("dump_at_depth"), std::string::npos) << text;
}

TEST(StackTrace, BreakpointDumpOfADeepStackStopsAt255Frames)
{
    setenv("WQN_BREAKPOINT_STACK_DEPTH", "1000", 1);
    EXPECT_EQ(count_lines(captured_trace([] { breakpoint_at_depth(300); })), 255);
}

TEST(StackTrace, BreakpointDumpOfOneSlotPrintsNothing)
{
    setenv("WQN_BREAKPOINT_STACK_DEPTH", "1", 1);
    EXPECT_EQ(captured_trace([] { breakpoint_at_depth(3); }), "");
    ASSERT_EQ(stack_trace_available(), 1);
}

TEST(StackTrace, EngineLinesNameTheSourcesFolderAndFile)
{
    void* frames[] = {reinterpret_cast<void*>(&trace_symbol_target_a), reinterpret_cast<void*>(0x7fff00001234),
                      nullptr};
    const std::string text = printed(frames, "");
    // The whole 64-bit address of a frame without a symbol.
    EXPECT_NE(text.find("UnNamed : 0x7FFF00001234\n"), std::string::npos) << text;
    EXPECT_EQ(text.rfind("trace_symbol_target_a : services/test_ct_stacktrace.cpp : ", 0), 0u) << text;
}

TEST(StackTrace, SourceTreeFormOfTheLibraryNameIsTheEngine)
{
    unsetenv("DEBUG_HLP_DLL_PATH");
    setenv("KVXSRC", "/nowhere/src", 1);
    EXPECT_EQ(captured_trace([] { EXPECT_EQ(stack_trace_available(), 1); }), "");
    EXPECT_NE(trace_named_caller(0).find("trace_named_caller"), std::string::npos);
}

TEST(StackTrace, CallerNameAtDepthZeroIsTheCallingFunction)
{
    EXPECT_NE(trace_named_caller(0).find("trace_named_caller"), std::string::npos);
    EXPECT_NE(trace_outer_caller(1).find("trace_outer_caller"), std::string::npos);
    EXPECT_EQ(trace_named_caller(-5), trace_named_caller(0));
    char* name = nullptr;
    ASSERT_EQ(stack_trace_caller_name(reinterpret_cast<const void*>(&trace_symbol_target_a), 0, &name), 1);
    EXPECT_STREQ(name, "trace_symbol_target_a");
    freemem(name);
    EXPECT_EQ(stack_trace_symbol_name(reinterpret_cast<const void*>(16), &name), 0);
    EXPECT_EQ(name, nullptr);
}

TEST(StackTrace, FullWalkOfTheEngineNamesTheSameCallers)
{
    setenv("STACK_WALK_QUICK", "F", 1);
    EXPECT_NE(trace_named_caller(0).find("trace_named_caller"), std::string::npos);
    EXPECT_NE(trace_outer_caller(1).find("trace_outer_caller"), std::string::npos);
}

TEST(StackTrace, SettingBeginningWithFSelectsTheLibrarysWalk)
{
    use_library(FAKE_DBGHELP_FULL);
    setenv("STACK_WALK_QUICK", "full", 1);
    // The stand-in walks 0x1000 to 0x4000; the capturing level is left
    // out and the last address taken becomes the end mark.
    void* frames[8];
    ASSERT_EQ(stack_trace_capture(frames, 8), 1);
    EXPECT_EQ(frames[0], reinterpret_cast<void*>(0x2000));
    EXPECT_EQ(frames[1], reinterpret_cast<void*>(0x3000));
    EXPECT_EQ(frames[2], nullptr);
    ASSERT_EQ(stack_trace_capture(frames, 2), 1);
    EXPECT_EQ(frames[0], reinterpret_cast<void*>(0x2000));
    EXPECT_EQ(frames[1], nullptr);
}

TEST(StackTrace, OtherSettingsKeepTheQuickWalk)
{
    use_library(FAKE_DBGHELP_FULL);
    setenv("STACK_WALK_QUICK", "quick", 1);
    void* frames[8];
    ASSERT_EQ(stack_trace_capture(frames, 8), 1);
    EXPECT_NE(frames[0], reinterpret_cast<void*>(0x2000));
    EXPECT_NE(frames[0], nullptr);
}

TEST(StackTrace, LinesNameTheSourceByItsLastTwoComponents)
{
    use_library(FAKE_DBGHELP_FULL);
    void* frames[] = {reinterpret_cast<void*>(0x4512), nullptr};
    EXPECT_EQ(printed(frames, "> "), "> fake_frame : module\\fake.cpp : 42 :\n");
}

TEST(StackTrace, LibraryWithoutLineInformationPrintsDisplacements)
{
    use_library(FAKE_DBGHELP_NO_LINES);
    void* frames[] = {reinterpret_cast<void*>(0x4512), reinterpret_cast<void*>(0x7000), nullptr};
    EXPECT_EQ(printed(frames, ""), "fake_frame + 0x12\nfake_frame + 0x0\n");
    const std::string text = captured_trace([] { dump_at_depth(3, 4); });
    EXPECT_TRUE(std::regex_match(text, std::regex("(fake_frame \\+ 0x[0-9a-f]+\n){3}"))) << text;
}

TEST(StackTrace, LibraryWithoutSymbolsIsTooOld)
{
    use_library(FAKE_DBGHELP_NO_SYMBOLS);
    const std::string text = captured_trace([] { EXPECT_EQ(stack_trace_available(), 0); });
    EXPECT_EQ(text, "dbghelp.dll is too old; Make sure env var DEBUG_HLP_DLL_PATHpoints to dbghelp.dll version 8.0 "
                    "or above\n");
    void* frames[4];
    EXPECT_EQ(stack_trace_capture(frames, 4), 0);
    EXPECT_EQ(captured_trace([] { stack_trace_dump(10); }), "");
}

TEST(StackTrace, RelativeLibraryPathIsNotLoaded)
{
    // Even a library that exists relative to the current directory.
    use_library("fake_dbghelp/libfake_dbghelp_full.so");
    const std::string text = captured_trace([] { EXPECT_EQ(stack_trace_available(), 0); });
    EXPECT_EQ(text, "StackTrace_Init_sysdep : failed to load dbghelp.dll;  Check env var DEBUG_HLP_DLL_PATH\n");
    // Decided once: no second message.
    EXPECT_EQ(captured_trace([] { EXPECT_EQ(StackTrace_Init_sysdep() + stack_trace_available(), 0); }),
              "StackTrace_Init_sysdep : failed to load dbghelp.dll;  Check env var DEBUG_HLP_DLL_PATH\n");
    void* frames[] = {reinterpret_cast<void*>(0x4512), nullptr};
    EXPECT_EQ(printed(frames, ""), "");
}

namespace {

struct ProgramModule {
    uintptr_t base;
    std::string name;
    uintptr_t address; // the module must hold it
};

bool module_holding(const PlatModule* module, void* data)
{
    auto* wanted = static_cast<ProgramModule*>(data);
    if (wanted->address < module->base || wanted->address >= module->base + module->size)
        return true;
    wanted->base = module->base;
    wanted->name = module->module_name;
    return false;
}

// Two functions of a small library (its offsets fit the seven digits that
// come before a symbol file's names) and the module holding them.
ProgramModule small_library(uintptr_t* first, uintptr_t* second)
{
    void* library = dlopen(FAKE_DBGHELP_FULL, RTLD_NOW);
    const auto a = reinterpret_cast<uintptr_t>(dlsym(library, "SymInitialize"));
    const auto b = reinterpret_cast<uintptr_t>(dlsym(library, "SymCleanup"));
    *first = std::min(a, b);
    *second = std::max(a, b);
    ProgramModule module{0, "", *first};
    plat_process_modules(module_holding, &module);
    return module;
}

// The program's symbol-table file in dir, with a line per (offset, name),
// the names from the eighth character on.
std::string write_symbol_file(const ScratchDir& dir, const ProgramModule& program,
                              const std::vector<std::pair<uintptr_t, std::string>>& lines)
{
    const std::string path = dir / ("sym_tbl_" + std::to_string(plat_process_id()) + "_dll_" + program.name);
    std::string text;
    for (const auto& [offset, name] : lines) {
        char number[32];
        std::snprintf(number, sizeof number, "%-7lu", static_cast<unsigned long>(offset));
        text += number + name + "\n";
    }
    write_file(path, text);
    return path;
}

} // namespace

TEST(StackTrace, SymbolFilesNameFramesByTheNearestLineBelow)
{
    ScratchDir dir;
    setenv("TMPDIR", dir.path().c_str(), 1);
    setenv("STACK_TRACE_SYMBOL_FILE_ENV", "", 1);
    uintptr_t first = 0;
    uintptr_t second = 0;
    const ProgramModule program = small_library(&first, &second);
    ASSERT_NE(program.base, 0u);
    const uintptr_t low = first - program.base;
    const uintptr_t high = second - program.base;
    ASSERT_LT(high, 10000000u) << "offsets of more than seven digits run into the names";
    // Filler lines before, between and after, so the search has to move.
    std::vector<std::pair<uintptr_t, std::string>> lines;
    for (uintptr_t i = 1; i <= 40; i++)
        lines.push_back({low * i / 41, "filler_low_" + std::to_string(i)});
    lines.push_back({low, "first target"});
    lines.push_back({high, "second target"});
    for (uintptr_t i = 1; i <= 40; i++)
        lines.push_back({high + i * 64, "filler_high_" + std::to_string(i)});
    write_symbol_file(dir, program, lines);

    void* frames[] = {reinterpret_cast<void*>(first), reinterpret_cast<void*>(second + 3),
                      reinterpret_cast<void*>(16), reinterpret_cast<void*>(first + 2), nullptr};
    char expected[512];
    std::snprintf(expected, sizeof expected,
                  "#[00] %016lx first target \n#[01] %016lx second target \n#[03] %016lx first target \n",
                  static_cast<unsigned long>(first), static_cast<unsigned long>(second + 3),
                  static_cast<unsigned long>(first + 2));
    EXPECT_EQ(printed(frames, "#"), expected);
    char* name = nullptr;
    ASSERT_EQ(stack_trace_symbol_name(reinterpret_cast<void*>(second + 1), &name), 1);
    EXPECT_STREQ(name, "second target");
    freemem(name);
}

TEST(StackTrace, SymbolFileBehindALinkIsNotRead)
{
    ScratchDir dir;
    setenv("TMPDIR", dir.path().c_str(), 1);
    setenv("STACK_TRACE_SYMBOL_FILE_ENV", "1", 1);
    uintptr_t a = 0;
    uintptr_t b = 0;
    const ProgramModule program = small_library(&a, &b);
    const std::string path = write_symbol_file(dir, program, {{a - program.base, "planted"}});
    ASSERT_EQ(std::rename(path.c_str(), (dir / "elsewhere").c_str()), 0);
    ASSERT_EQ(symlink((dir / "elsewhere").c_str(), path.c_str()), 0);
    char* name = nullptr;
    const std::string text = captured_stdout([&] {
        EXPECT_EQ(stack_trace_symbol_name(reinterpret_cast<void*>(a), &name), 0);
    });
    EXPECT_EQ(text, "ERROR : Cannot open " + path + " \n");
    EXPECT_EQ(name, nullptr);
}

TEST(StackTrace, SymbolFileLinesLongerThanANameEndTheSearch)
{
    ScratchDir dir;
    setenv("TMPDIR", dir.path().c_str(), 1);
    setenv("STACK_TRACE_SYMBOL_FILE_ENV", "1", 1);
    uintptr_t first = 0;
    uintptr_t second = 0;
    const ProgramModule program = small_library(&first, &second);
    ASSERT_NE(program.base, 0u);
    // Long names, before and at the end, the search lands in the middle of.
    const std::string long_low(3000, 'l');
    const std::string long_high(5000, 'h');
    write_symbol_file(dir, program,
                      {{(first - program.base) / 2, long_low},
                       {first - program.base, "first target"},
                       {second - program.base, long_high}});
    for (const auto& [address, start] : {std::pair{second + 3, std::string("hhhh")},
                                         std::pair{first + 1, std::string("first target")},
                                         std::pair{first - 1, std::string("llll")}}) {
        char* name = nullptr;
        ASSERT_EQ(stack_trace_symbol_name(reinterpret_cast<void*>(address), &name), 1);
        EXPECT_EQ(std::string(name).substr(0, start.size()), start);
        freemem(name);
    }
}

// A stray NUL inside a line ends neither the line nor the search early: the
// line after it is still read, and names the addresses at and above it.
TEST(StackTrace, SymbolFileLineHoldingANulLeavesTheNextLineInPlace)
{
    const std::string text("10     alpha\0rest\n20     beta\n", 30);
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
    const struct {
        uintptr_t address;
        const char* name;
    } cases[] = {{9, nullptr}, {10, "alpha"}, {15, "alpha"}, {20, "beta"}, {25, "beta"}};
    for (const auto& c : cases) {
        char* name = stack_trace_search_symbol_file(file, c.address);
        EXPECT_STREQ(name, c.name) << c.address;
        freemem(name);
    }
    std::fclose(file);
}
