// The debug-help entry points that plat_library answers for "dbghelp.dll":
// the records they fill and their signatures, shared by the callers that
// look them up by name and by any library that stands in for them. The
// layer's own engine resolves addresses through plat_symbols (one session
// for the process) and walks stacks through plat_stack. A session and its
// walks are used by one thread at a time.
#pragma once

#include "platform/plat_handle.h"

#include <cstdint>

// SymSetOptions bits the engine honours.
constexpr uint32_t PLAT_SYMOPT_UNDNAME = 0x2;          // names without their parameters
constexpr uint32_t PLAT_SYMOPT_DEFERRED_LOADS = 0x4;   // modules read on first use
constexpr uint32_t PLAT_SYMOPT_LOAD_LINES = 0x10;      // source lines wanted

constexpr uint32_t PLAT_MACHINE_AMD64 = 0x8664; // the one machine StackWalk64 walks

// A symbol; the caller sizes it for MaxNameLength characters of Name.
struct PlatDbgSymbol {
    uint32_t SizeOfStruct;
    uint64_t Address;        // the symbol's first byte
    uint32_t Size;           // 0: unknown
    uint32_t Flags;
    uint32_t MaxNameLength;  // room in Name, terminator included
    char Name[1];            // cut to MaxNameLength - 1 characters
};

// A source line; FileName stays valid while the session lives.
struct PlatDbgLine {
    uint32_t SizeOfStruct;
    void* Key;
    uint32_t LineNumber;
    const char* FileName;
    uint64_t Address;        // the line's first instruction
};

struct PlatDbgAddress {
    uint64_t Offset;
    uint16_t Segment;
    uint32_t Mode;           // 3: flat
};

// One step of StackWalk64. The caller fills AddrPC, AddrFrame and AddrStack
// from a context and zeroes the rest before the first step; each step
// reports the next level: its instruction (AddrPC), the stack pointer in
// it (AddrStack), its frame (AddrFrame: its canonical frame address, 0 for
// the outermost level) and its return address (AddrReturn, 0 for the
// outermost).
struct PlatDbgStackFrame {
    PlatDbgAddress AddrPC;
    PlatDbgAddress AddrReturn;
    PlatDbgAddress AddrFrame;
    PlatDbgAddress AddrStack;
    PlatDbgAddress AddrBStore;
    void* FuncTableEntry;
    uint64_t Params[4];
    int32_t Far;
    int32_t Virtual;
    uint64_t Reserved[3];    // the engine's; Reserved[0] is 0 before the first step
};

using PlatDbgReadMemoryFn = int32_t(PlatHandle process, uint64_t address, void* buffer, uint32_t size,
                                    uint32_t* read);
using PlatDbgFunctionTableAccessFn = void*(PlatHandle process, uint64_t address);
using PlatDbgGetModuleBaseFn = uint64_t(PlatHandle process, uint64_t address);
using PlatDbgTranslateAddressFn = uint64_t(PlatHandle process, PlatHandle thread, PlatDbgAddress* address);

// The eight entry points, by their library names. Results of 1 and 0 are
// the library's true and false; failures set the last error.
using SymInitializeFn = int32_t(PlatHandle process, const char* search_path, int32_t invade_process);
using SymCleanupFn = int32_t(PlatHandle process);
using SymSetOptionsFn = uint32_t(uint32_t options);
using SymGetSymFromAddr64Fn = int32_t(PlatHandle process, uint64_t address, uint64_t* displacement,
                                      PlatDbgSymbol* symbol);
using SymGetLineFromAddr64Fn = int32_t(PlatHandle process, uint64_t address, uint32_t* displacement,
                                       PlatDbgLine* line);
using SymFunctionTableAccess64Fn = PlatDbgFunctionTableAccessFn;
using SymGetModuleBase64Fn = PlatDbgGetModuleBaseFn;
using StackWalk64Fn = int32_t(uint32_t machine, PlatHandle process, PlatHandle thread, PlatDbgStackFrame* frame,
                              void* context, PlatDbgReadMemoryFn* read_memory,
                              PlatDbgFunctionTableAccessFn* function_table_access,
                              PlatDbgGetModuleBaseFn* get_module_base, PlatDbgTranslateAddressFn* translate);

// The layer's engine (what plat_library hands out for the names above).
// SymInitialize opens the process's session (the current process only;
// a second one before SymCleanup fails) and, when asked to invade the
// process, registers every loaded module.
int32_t plat_sym_initialize(PlatHandle process, const char* search_path, int32_t invade_process);
int32_t plat_sym_cleanup(PlatHandle process);
uint32_t plat_sym_set_options(uint32_t options); // the options now in force
int32_t plat_sym_get_sym_from_addr64(PlatHandle process, uint64_t address, uint64_t* displacement,
                                     PlatDbgSymbol* symbol);
int32_t plat_sym_get_line_from_addr64(PlatHandle process, uint64_t address, uint32_t* displacement,
                                      PlatDbgLine* line);
// The start of the function holding address (standing for its unwind
// entry), null when none is known.
void* plat_sym_function_table_access64(PlatHandle process, uint64_t address);
uint64_t plat_sym_get_module_base64(PlatHandle process, uint64_t address); // 0 when in no module
// Walks the calling thread only; the context (a PlatRegisters of
// plat_stack.h) and the three routines are not needed, since the frame
// carries the position.
int32_t plat_stack_walk64(uint32_t machine, PlatHandle process, PlatHandle thread, PlatDbgStackFrame* frame,
                          void* context, PlatDbgReadMemoryFn* read_memory,
                          PlatDbgFunctionTableAccessFn* function_table_access, PlatDbgGetModuleBaseFn* get_module_base,
                          PlatDbgTranslateAddressFn* translate);
