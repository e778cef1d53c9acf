// The host's symbol engine, in the place of the debug-help library: the
// process's loaded module files, and a session that registers modules and
// resolves addresses to module, function and source line from the images'
// symbol tables and debugging information, with separate debugging files
// looked up along a search path. Name undecoration turns the compiler's
// mangled names into readable ones. A session is used by one thread at a
// time; the module list and undecoration are thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

struct PlatSymbols;

// What symbol information a module carries (the debug-help library's numbers).
constexpr int32_t PLAT_SYM_NONE = 0;     // no symbol table
constexpr int32_t PLAT_SYM_FULL = 3;     // the full symbol table, source lines where debugging information exists
constexpr int32_t PLAT_SYM_EXPORTED = 4; // only the exported (dynamic) symbols

struct PlatModule {
    const char* image_path;  // the module's file
    const char* module_name; // its file name without the folder
    uintptr_t base;          // the lowest address it occupies
    uint64_t size;           // the span of its loaded segments
    uintptr_t bias;          // load bias: its addresses minus the file's addresses
};

// false stops the visit.
using PlatModuleVisitFn = bool(const PlatModule* module, void* data);

// Visits the module files loaded in this process, the program first, and
// returns how many were visited. Images without a file (the kernel's
// virtual shared object) are left out.
size_t plat_process_modules(PlatModuleVisitFn* visit, void* data);

// A new session; search_path (folders separated by ';', may be null) is
// where separate debugging files are looked for after the host's own
// places. Null with the last error when it cannot be made.
[[nodiscard]] PlatSymbols* plat_symbols_open(const char* search_path);
// Ends the session; null is ignored.
void plat_symbols_close(PlatSymbols* symbols);
// The session's search path (empty when none was given).
[[nodiscard]] const char* plat_symbols_search_path(const PlatSymbols* symbols);

// Registers a module with the session: true, or false with the last error
// (the module's file cannot be read as an image).
bool plat_symbols_register(PlatSymbols* symbols, const PlatModule* module);

struct PlatSymbolModule {
    uintptr_t base;
    uint64_t size;
    int32_t kind;            // PLAT_SYM_*
    const char* module_name; // texts valid while the session lives
    const char* image_path;
    const char* symbol_file; // the file its symbols came from
};
// The registered module holding address: false with the last error when
// none does.
bool plat_symbols_module(PlatSymbols* symbols, const void* address, PlatSymbolModule* module);
// The symbol holding address and the offset into it; the name is valid
// while the session lives. False with the last error when there is none.
bool plat_symbols_function(PlatSymbols* symbols, const void* address, const char** name, uint64_t* offset);
// The source file, line and the offset from the line's first instruction;
// false with the last error without line information.
bool plat_symbols_line(PlatSymbols* symbols, const void* address, const char** file, uint32_t* line,
                       uint64_t* offset);

// Undecorates a mangled name into out (cut to size - 1 bytes, always
// terminated): the complete declaration, or with name_only the qualified
// name without its parameters. A name that is not mangled is copied as it
// is. False only for a null argument or size 0.
bool plat_symbols_undecorate(const char* name, char* out, size_t size, bool name_only);
