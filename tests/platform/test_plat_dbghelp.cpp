/*
 * Looks up the debug-help entry points by name and calls them through pointers on addresses whose
 * answers the tests already know. load_debug_help fills the pointer table. The walk helpers form a
 * known chain of two calls, capture the registers in the inner one and collect the levels that the
 * stack walker reports. Symbol and line queries need an open session, which belongs to the
 * process; the walk itself runs before its test opens one, and only naming the levels needs it.
 */
#include "platform/plat_dbghelp.h"

#include "platform/plat_lasterror.h"
#include "platform/plat_library.h"
#include "platform/plat_process.h"
#include "platform/plat_stack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

// Outside an anonymous namespace, so that its undecorated name is plain.
__attribute__((noinline)) int dbghelp_probe_function(int value)
{
    asm volatile("" ::: "memory");
    return value * 3 + 1;
}

namespace {

// The callee writes the name at the end of symbol and on into room, so the two members must stay
// in this order. MaxNameLength tells it how much it may write.
struct SymbolBuffer {
    PlatDbgSymbol symbol;
    char room[256];
};

// The debug-help entry points as a caller finds them: by name.
struct DebugHelp {
    SymInitializeFn* initialize;
    SymCleanupFn* cleanup;
    SymSetOptionsFn* set_options;
    SymGetSymFromAddr64Fn* get_sym;
    SymGetLineFromAddr64Fn* get_line;
    SymFunctionTableAccess64Fn* function_table;
    SymGetModuleBase64Fn* module_base;
    StackWalk64Fn* stack_walk;
};

DebugHelp load_debug_help()
{
    PlatLibrary* library = plat_library_load("dbghelp.dll");
    // Value-initialised, so every pointer is null when the library does not load; the tests assert
    // a pointer before they call through the table.
    DebugHelp help{};
    if (!library)
        return help;
    // The lookup returns an untyped pointer, so the compiler cannot check that each cast matches
    // the name beside it.
    help.initialize = reinterpret_cast<SymInitializeFn*>(plat_library_symbol(library, "SymInitialize"));
    help.cleanup = reinterpret_cast<SymCleanupFn*>(plat_library_symbol(library, "SymCleanup"));
    help.set_options = reinterpret_cast<SymSetOptionsFn*>(plat_library_symbol(library, "SymSetOptions"));
    help.get_sym = reinterpret_cast<SymGetSymFromAddr64Fn*>(plat_library_symbol(library, "SymGetSymFromAddr64"));
    help.get_line = reinterpret_cast<SymGetLineFromAddr64Fn*>(plat_library_symbol(library, "SymGetLineFromAddr64"));
    help.function_table =
        reinterpret_cast<SymFunctionTableAccess64Fn*>(plat_library_symbol(library, "SymFunctionTableAccess64"));
    help.module_base = reinterpret_cast<SymGetModuleBase64Fn*>(plat_library_symbol(library, "SymGetModuleBase64"));
    help.stack_walk = reinterpret_cast<StackWalk64Fn*>(plat_library_symbol(library, "StackWalk64"));
    return help;
}

// The offset counts bytes, because it is added after the pointer has become an integer.
uint64_t address_of(const void* function, size_t offset)
{
    return reinterpret_cast<uint64_t>(function) + offset;
}

struct WalkResult {
    // Innermost level first: index 0 is walk_from_inner, where the registers were captured, and
    // index 1 is its caller.
    std::vector<PlatDbgStackFrame> levels;
    int returns = 0; // work after each call, so that no call is a tail call
};

// Seeds one frame from the captured registers and lets the walker rewrite it on each call, storing
// a copy per level. The first call reports the captured level itself, not its caller. The walk
// ends when the walker returns 0, or at 100 levels if it never does.
__attribute__((noinline)) void walk_all(const DebugHelp& help, const PlatRegisters& registers, WalkResult* result)
{
    PlatDbgStackFrame frame{};
    frame.AddrPC.Offset = registers.instruction;
    frame.AddrStack.Offset = registers.stack;
    frame.AddrFrame.Offset = registers.frame;
    const PlatHandle process = plat_get_current_process();
    while (result->levels.size() < 100 &&
           help.stack_walk(PLAT_MACHINE_AMD64, process, nullptr, &frame, const_cast<PlatRegisters*>(&registers),
                           nullptr, help.function_table, help.module_base, nullptr))
        result->levels.push_back(frame);
}

// The walk has to run before this function returns, since the captured registers point into its
// stack frame. Inlining would merge it with its caller and remove a level that the test looks for.
__attribute__((noinline)) void walk_from_inner(const DebugHelp& help, WalkResult* result)
{
    PlatRegisters registers{};
    plat_capture_registers(&registers);
    walk_all(help, registers, result);
    result->returns++;
}

__attribute__((noinline)) void walk_from_outer(const DebugHelp& help, WalkResult* result)
{
    walk_from_inner(help, result);
    result->returns++;
}

} // namespace

TEST(PlatDbghelp, LibraryAnswersTheEightEntryPoints)
{
    // Spelled with capitals here and without them in load_debug_help; both spellings must load.
    PlatLibrary* library = plat_library_load("DbgHelp.dll");
    ASSERT_NE(library, nullptr);
    const char* const names[] = {"SymGetSymFromAddr64", "SymInitialize", "SymCleanup",
                                 "StackWalk64", "SymFunctionTableAccess64", "SymGetModuleBase64",
                                 "SymSetOptions", "SymGetLineFromAddr64"};
    for (const char* name : names)
        EXPECT_NE(plat_library_symbol(library, name), nullptr) << name;
    // An unknown name gives null and sets the last error, which is read before any other platform
    // call can change it.
    EXPECT_EQ(plat_library_symbol(library, "SymFromAddr"), nullptr);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_PROC_NOT_FOUND);
}

TEST(PlatDbghelp, SessionNamesSymbolsAndLines)
{
    const DebugHelp help = load_debug_help();
    ASSERT_NE(help.get_sym, nullptr);
    const PlatHandle process = plat_get_current_process();
    SymbolBuffer buffer{};
    buffer.symbol.SizeOfStruct = sizeof(PlatDbgSymbol);
    buffer.symbol.MaxNameLength = sizeof buffer.room;
    // Four bytes past the start, so the lookup has to find the function that encloses the address,
    // not an exact match.
    const uint64_t address = address_of(reinterpret_cast<const void*>(&dbghelp_probe_function), 4);
    // Nothing answers before the session begins.
    EXPECT_EQ(help.get_sym(process, address, nullptr, &buffer.symbol), 0);

    // The call returns the options now in force: 2 | 4 | 16 is 22.
    EXPECT_EQ(help.set_options(PLAT_SYMOPT_UNDNAME | PLAT_SYMOPT_DEFERRED_LOADS | PLAT_SYMOPT_LOAD_LINES), 22u);
    // A handle other than the current process is refused and opens no session, so the next call
    // can still succeed.
    EXPECT_EQ(help.initialize(reinterpret_cast<PlatHandle>(uintptr_t{1}), nullptr, 1), 0);
    ASSERT_EQ(help.initialize(process, nullptr, 1), 1);
    EXPECT_EQ(help.initialize(process, nullptr, 1), 0); // one session per process

    uint64_t displacement = 0;
    ASSERT_EQ(help.get_sym(process, address, &displacement, &buffer.symbol), 1);
    EXPECT_STREQ(buffer.symbol.Name, "dbghelp_probe_function");
    EXPECT_EQ(displacement, 4u);
    EXPECT_EQ(buffer.symbol.Address, address - 4);

    // A small buffer cuts the name.
    SymbolBuffer small{};
    // Eight bytes hold seven characters and the terminator, so "dbghelp_probe_function" is cut to
    // "dbghelp".
    small.symbol.MaxNameLength = 8;
    ASSERT_EQ(help.get_sym(process, address, nullptr, &small.symbol), 1);
    EXPECT_STREQ(small.symbol.Name, "dbghelp");

    PlatDbgLine line{};
    line.SizeOfStruct = sizeof line;
    uint32_t line_displacement = 0;
    ASSERT_EQ(help.get_line(process, address, &line_displacement, &line), 1);
    ASSERT_NE(line.FileName, nullptr);
    // Only the end of the path is known here, as the directory depends on the build.
    EXPECT_NE(std::strstr(line.FileName, "test_plat_dbghelp.cpp"), nullptr) << line.FileName;
    EXPECT_GT(line.LineNumber, 0u);
    // The line's address is where its code starts, so adding the displacement leads back to the
    // address asked about.
    EXPECT_EQ(line.Address + line_displacement, address);

    EXPECT_EQ(help.module_base(process, address), help.module_base(process, address - 4));
    EXPECT_NE(help.module_base(process, address), 0u);
    EXPECT_EQ(help.function_table(process, address), nullptr); // the program exports nothing
    // The C library exports getpid, so an address one byte into it does have an entry.
    EXPECT_NE(help.function_table(process, reinterpret_cast<uint64_t>(dlsym(RTLD_DEFAULT, "getpid")) + 1), nullptr);
    EXPECT_EQ(help.module_base(process, 16), 0u);

    // An address outside every module has no symbol.
    EXPECT_EQ(help.get_sym(process, 16, nullptr, &buffer.symbol), 0);
    EXPECT_EQ(help.get_line(process, 16, nullptr, &line), 0);

    // Closing the session also lets a later test in the same process open its own, which must
    // return 1.
    ASSERT_EQ(help.cleanup(process), 1);
    EXPECT_EQ(help.get_sym(process, address, nullptr, &buffer.symbol), 0);
    EXPECT_EQ(help.cleanup(process), 0);
}

TEST(PlatDbghelp, StackWalkStepsFromTheContextToTheOutermostLevel)
{
    const DebugHelp help = load_debug_help();
    ASSERT_NE(help.stack_walk, nullptr);
    WalkResult result;
    walk_from_outer(help, &result);
    // At least the inner function, the outer one and the test body that called them.
    ASSERT_GE(result.levels.size(), 3u);
    // The levels are named as a trace names them.
    const PlatHandle process = plat_get_current_process();
    ASSERT_EQ(help.initialize(process, nullptr, 1), 1);
    const char* const names[] = {"walk_from_inner", "walk_from_outer"};
    for (size_t i = 0; i < 2; i++) {
        SymbolBuffer buffer{};
        buffer.symbol.MaxNameLength = sizeof buffer.room;
        ASSERT_EQ(help.get_sym(process, result.levels[i].AddrPC.Offset, nullptr, &buffer.symbol), 1);
        // A substring match, because these functions sit in an anonymous namespace and their full
        // names may carry more than the identifier.
        EXPECT_NE(std::strstr(buffer.symbol.Name, names[i]), nullptr) << "[" << buffer.symbol.Name << "]";
    }
    // Neighbouring levels must link up: the return address of one is the program counter of the
    // next, and its frame end is where the next one's stack begins. The stack grows down, so a
    // level's stack address is below its frame end. With 5 levels, i runs from 0 to 3.
    for (size_t i = 0; i + 1 < result.levels.size(); i++) {
        EXPECT_EQ(result.levels[i].AddrReturn.Offset, result.levels[i + 1].AddrPC.Offset) << i;
        EXPECT_LT(result.levels[i].AddrStack.Offset, result.levels[i].AddrFrame.Offset) << i;
        EXPECT_EQ(result.levels[i].AddrFrame.Offset, result.levels[i + 1].AddrStack.Offset) << i;
    }
    // The outermost level has nothing to return to, which the walker marks with zeros.
    EXPECT_EQ(result.levels.back().AddrReturn.Offset, 0u);
    EXPECT_EQ(result.levels.back().AddrFrame.Offset, 0u);

    // A machine type other than PLAT_MACHINE_AMD64 is refused, even with no context or callbacks
    // given.
    PlatDbgStackFrame frame{};
    EXPECT_EQ(help.stack_walk(0x14c, plat_get_current_process(), nullptr, &frame, nullptr, nullptr, nullptr,
                              nullptr, nullptr),
              0);
}
