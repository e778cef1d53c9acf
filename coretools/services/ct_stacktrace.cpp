// This module implements stack traces over the debug-help library: its
// entry points are looked up by name once, the walk is the layer's quick
// walk or the library's StackWalk64, and names come from the library or,
// when STACK_TRACE_SYMBOL_FILE_ENV is set, from symbol-table files found
// by the module that holds an address.
#include "coretools/services/ct_stacktrace.h"

#include "coretools/services/ct_console.h"
#include "coretools/services/ct_strdup.h"
#include "coretools/files/dka_io.h"
#include "coretools/files/dka_name.h"
#include "platform/plat_crtfile.h"
#include "platform/plat_dbghelp.h"
#include "platform/plat_process.h"
#include "platform/plat_symbols.h"
#include "platform/plat_sysinfo.h"
#include "platform/plat_system.h"
#include "zarevud/baselib/btksync.h"
#include "zarevud/baselib/srcsys/btkosfacade.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t MAX_NAME = 1024; // a symbol's name, in characters
constexpr int32_t MAX_CALLER_DEPTH = 64;
constexpr uint32_t SYMBOL_OPTIONS = PLAT_SYMOPT_UNDNAME | PLAT_SYMOPT_DEFERRED_LOADS | PLAT_SYMOPT_LOAD_LINES;

enum class Availability { Unknown, Available, NotAvailable };

struct DebugHelp {
    SymGetSymFromAddr64Fn* get_sym;
    SymInitializeFn* initialize;
    SymCleanupFn* cleanup;
    StackWalk64Fn* stack_walk;
    SymFunctionTableAccess64Fn* function_table_access;
    SymGetModuleBase64Fn* get_module_base;
    SymSetOptionsFn* set_options;
    SymGetLineFromAddr64Fn* get_line;
};

Availability s_availability = Availability::Unknown;
DebugHelp s_help{};
bool s_full_walk = false;

// Stands in for a library without line information.
int32_t no_line_information(PlatHandle, uint64_t, uint32_t*, PlatDbgLine*)
{
    return 0;
}

// Prints to stream, or for null to the standard error stream.
void print_to(dka* stream, const char* format, ...)
{
    dka* target = stream ? stream : dka_stderr();
    if (!target)
        return;
    va_list args;
    va_start(args, format);
    (void)dka_vfprintf(target, format, args);
    va_end(args);
    // The standard error stream shows each line at once.
    if (!stream)
        (void)dka_flush_file(target);
}

// The library named by DEBUG_HLP_DLL_PATH, or by KVXSRC, or the system's.
// Only an absolute path goes to the dynamic linker: a relative one would
// load whatever the current directory holds.
PlatLibrary* load_debug_help()
{
    const char* configured = btk_getenv("DEBUG_HLP_DLL_PATH");
    if (configured)
        return configured[0] == '/' ? btkLoadLibrary(configured) : nullptr;
    const char* source = btk_getenv("KVXSRC");
    if (!source)
        return btkLoadLibrary("dbghelp.dll");
    char path[1024];
    const int length = std::snprintf(path, sizeof path,
                                     "%s\\auxobjs\\x86e_win64\\MS_EMBEDBROWSER\\DebugHelpDll\\dbghelp.dll", source);
    return length > 0 && length < static_cast<int>(sizeof path) ? btkLoadLibrary(path) : nullptr;
}

template<typename Function>
bool look_up(PlatLibrary* library, const char* name, Function** out)
{
    *out = reinterpret_cast<Function*>(btkGetProcAddress(library, name));
    return *out != nullptr;
}

// The folder of the program's own file ("" when it cannot be told).
void program_folder(char* folder, size_t size)
{
    folder[0] = '\0';
    if (btkGetModuleFileName(nullptr, folder, static_cast<uint32_t>(size)) == 0)
        return;
    char* slash = std::strrchr(folder, '/');
    if (slash)
        *slash = '\0';
    else
        folder[0] = '\0';
}

// ---- capture -----------------------------------------------------------------------

// Replaces the last address taken by the end mark.
void end_list(void** frames, int32_t taken)
{
    frames[taken > 0 ? taken - 1 : 0] = nullptr;
}

int32_t quick_walk(void** frames, int32_t n, const PlatRegisters* registers, int32_t skip)
{
    PlatStackFrame levels[STACK_TRACE_MAX_SLOTS + 1];
    const size_t wanted = static_cast<size_t>(n) + static_cast<size_t>(skip);
    const size_t count = plat_stack_walk_registers(registers, levels, wanted < STACK_TRACE_MAX_SLOTS + 1
                                                                          ? wanted
                                                                          : STACK_TRACE_MAX_SLOTS + 1);
    int32_t taken = 0;
    for (size_t i = static_cast<size_t>(skip); i < count && taken < n && levels[i].address; i++)
        frames[taken++] = const_cast<void*>(levels[i].address);
    return taken;
}

int32_t full_walk(void** frames, int32_t n, const PlatRegisters* registers, int32_t skip)
{
    PlatDbgStackFrame frame{};
    frame.AddrPC.Offset = registers->instruction;
    frame.AddrPC.Mode = 3;
    frame.AddrFrame.Offset = registers->frame;
    frame.AddrFrame.Mode = 3;
    frame.AddrStack.Offset = registers->stack;
    frame.AddrStack.Mode = 3;
    const PlatHandle process = plat_get_current_process();
    int32_t taken = 0;
    for (int32_t step = 0; taken < n; step++) {
        if (!s_help.stack_walk(PLAT_MACHINE_AMD64, process, nullptr, &frame, const_cast<PlatRegisters*>(registers),
                               nullptr, s_help.function_table_access, s_help.get_module_base, nullptr))
            break;
        if (step >= skip)
            frames[taken++] = reinterpret_cast<void*>(frame.AddrPC.Offset);
        if (frame.AddrFrame.Offset == 0)
            break;
    }
    return taken;
}

// Fills frames from registers, leaving out the first skip levels.
int32_t capture_from(void** frames, int32_t n, const PlatRegisters* registers, int32_t skip)
{
    if (!stack_trace_available() || !frames || !registers)
        return 0;
    if (n < 1)
        return 1;
    const int32_t taken = s_full_walk ? full_walk(frames, n, registers, skip) : quick_walk(frames, n, registers, skip);
    end_list(frames, taken);
    return 1;
}

// ---- symbol-table files ----------------------------------------------------------------

constexpr int32_t CACHE_BUCKETS = 1021;
constexpr long SEARCH_WINDOW = 100;
constexpr int32_t NAME_COLUMN = 7; // a line's symbol text begins at its eighth character

struct CachedName {
    CachedName* next;
    uintptr_t address;
    char* name;
};

struct SymbolModule {
    uintptr_t base;
    uintptr_t end;
    char* name;
    char* symbol_file; // made on first use
};

struct SymbolFiles {
    CachedName* buckets[CACHE_BUCKETS];
    SymbolModule* modules; // sorted by address
    int32_t module_count;
};

SymbolFiles* s_symbol_files = nullptr;

bool symbol_file_mode()
{
    return btk_getenv("STACK_TRACE_SYMBOL_FILE_ENV") != nullptr;
}

bool count_module(const PlatModule*, void* data)
{
    ++*static_cast<int32_t*>(data);
    return true;
}

struct ModuleFill {
    SymbolFiles* files;
    int32_t capacity; // a module loaded between the two visits waits for a later process
};

bool add_module(const PlatModule* module, void* data)
{
    auto* fill = static_cast<ModuleFill*>(data);
    if (fill->files->module_count == fill->capacity)
        return false;
    SymbolModule& entry = fill->files->modules[fill->files->module_count++];
    entry.base = module->base;
    entry.end = module->base + module->size;
    entry.name = cstr_dup(module->module_name);
    entry.symbol_file = nullptr;
    return true;
}

int compare_modules(const void* a, const void* b)
{
    const uintptr_t left = static_cast<const SymbolModule*>(a)->base;
    const uintptr_t right = static_cast<const SymbolModule*>(b)->base;
    return left < right ? -1 : left > right ? 1 : 0;
}

// The cache and the module table, made on first use and kept.
SymbolFiles* symbol_files()
{
    if (s_symbol_files)
        return s_symbol_files;
    auto* files = static_cast<SymbolFiles*>(getmem(sizeof(SymbolFiles)));
    int32_t count = 0;
    plat_process_modules(count_module, &count);
    files->modules = static_cast<SymbolModule*>(getmem(sizeof(SymbolModule) * static_cast<size_t>(count > 0 ? count : 1)));
    ModuleFill fill{files, count};
    plat_process_modules(add_module, &fill);
    std::qsort(files->modules, static_cast<size_t>(files->module_count), sizeof(SymbolModule), compare_modules);
    s_symbol_files = files;
    return files;
}

const SymbolModule* module_holding(SymbolFiles* files, uintptr_t address)
{
    // The first module whose end lies above the address.
    int32_t low = 0;
    int32_t high = files->module_count;
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (files->modules[middle].end <= address)
            low = middle + 1;
        else
            high = middle;
    }
    if (low == files->module_count || files->modules[low].base > address)
        return nullptr;
    return &files->modules[low];
}

const char* symbol_file_of(SymbolModule* module)
{
    if (!module->symbol_file) {
        const char* folder = btk_getenv("TMPDIR");
        char path[1024];
        const int pid = static_cast<int>(plat_process_id());
        if (module->name && module->name[0])
            std::snprintf(path, sizeof path, "%s/sym_tbl_%d_dll_%s", folder ? folder : "/tmp", pid, module->name);
        else
            std::snprintf(path, sizeof path, "%s/sym_tbl_%dMain", folder ? folder : "/tmp", pid);
        module->symbol_file = cstr_dup(path);
    }
    return module->symbol_file;
}

// The line of file holding position: its first byte, where the next line
// begins, and the line itself (without its end, cut to line_size) in line.
// A line may be longer than a window or than line: its start is looked for
// window by window, and its cut rest is passed over.
bool read_line_at(FILE* file, long position, long* start, long* next, char* line, size_t line_size)
{
    char window[SEARCH_WINDOW];
    long begin = position;
    while (begin > 0) {
        const long from = begin > SEARCH_WINDOW ? begin - SEARCH_WINDOW : 0;
        if (std::fseek(file, from, SEEK_SET) != 0)
            return false;
        long got = static_cast<long>(std::fread(window, 1, static_cast<size_t>(begin - from), file));
        if (got != begin - from)
            return false;
        while (got > 0 && window[got - 1] != '\n')
            got--;
        if (got > 0) {
            begin = from + got;
            break;
        }
        begin = from;
    }
    *start = begin;
    if (std::fseek(file, begin, SEEK_SET) != 0 || !std::fgets(line, static_cast<int>(line_size), file))
        return false;
    // Whether the line's end was read is told by the bytes read, not by
    // the text: a NUL inside the line hides its line feed from strlen.
    const long read = std::ftell(file) - begin;
    if (read <= 0 || line[read - 1] != '\n') {
        int c = 0;
        while ((c = std::fgetc(file)) != EOF && c != '\n') {
        }
    }
    *next = std::ftell(file);
    line[std::strcspn(line, "\r\n")] = '\0';
    return true;
}

} // namespace

// A binary search over byte positions of the file.
char* stack_trace_search_symbol_file(FILE* file, uintptr_t address)
{
    if (std::fseek(file, 0, SEEK_END) != 0)
        return nullptr;
    const long size = std::ftell(file);
    long low = 0;
    long high = size - 1;
    char line[MAX_NAME + 64];
    char below[MAX_NAME + 64];
    below[0] = '\0';
    bool have_below = false;
    while (low <= high) {
        const long middle = low + (high - low) / 2;
        long start = 0;
        long next = 0;
        if (!read_line_at(file, middle, &start, &next, line, sizeof line))
            break;
        char* end = nullptr;
        const unsigned long long number = std::strtoull(line, &end, 10);
        if (end == line || number == 0)
            return nullptr;
        if (number == address) {
            std::memcpy(below, line, sizeof below);
            have_below = true;
            break;
        }
        if (number > address) {
            high = start - 1;
        } else {
            // The nearest line below the address names it when no line
            // matches exactly, wherever the search ends.
            std::memcpy(below, line, sizeof below);
            have_below = true;
            low = next;
        }
    }
    if (!have_below || std::strlen(below) <= static_cast<size_t>(NAME_COLUMN))
        return nullptr;
    return cstr_dup(below + NAME_COLUMN);
}

namespace {

CachedName** cache_bucket(SymbolFiles* files, uintptr_t address)
{
    return &files->buckets[(address >> 2) % CACHE_BUCKETS];
}

// The name from the module's symbol-table file (cached), or null.
const char* symbol_file_name(const void* address)
{
    SymbolFiles* files = symbol_files();
    const auto at = reinterpret_cast<uintptr_t>(address);
    CachedName** bucket = cache_bucket(files, at);
    for (CachedName* cached = *bucket; cached; cached = cached->next) {
        if (cached->address == at)
            return cached->name;
    }
    auto* module = const_cast<SymbolModule*>(module_holding(files, at));
    if (!module)
        return nullptr;
    const uintptr_t key = module->name && std::strcmp(module->name, "a.out") == 0 ? at : at - module->base;
    const char* path = symbol_file_of(module);
    // The folder is shared: only the user's own regular file is read,
    // never one behind a link that someone else planted.
    const int descriptor = plat_open_own_file(path);
    FILE* file = descriptor >= 0 ? btk_fdopen(descriptor, "rb") : nullptr;
    if (!file) {
        if (descriptor >= 0)
            plat_close(descriptor);
        console_printf("ERROR : Cannot open %s \n", path);
        return nullptr;
    }
    char* name = stack_trace_search_symbol_file(file, key);
    btk_fclose(file);
    if (!name)
        return nullptr;
    auto* entry = static_cast<CachedName*>(getmem(sizeof(CachedName)));
    entry->address = at;
    entry->name = name;
    entry->next = *bucket;
    *bucket = entry;
    return name;
}

// ---- names through the library ------------------------------------------------------------

struct SymbolBuffer {
    PlatDbgSymbol symbol;
    char room[MAX_NAME];
};

bool library_symbol(const void* address, SymbolBuffer* buffer, uint64_t* displacement)
{
    std::memset(buffer, 0, sizeof *buffer);
    buffer->symbol.SizeOfStruct = sizeof(PlatDbgSymbol);
    buffer->symbol.MaxNameLength = MAX_NAME;
    return s_help.get_sym(plat_get_current_process(), reinterpret_cast<uint64_t>(address), displacement,
                          &buffer->symbol) != 0;
}

// The text after the second-to-last separator: the file's folder and name.
const char* last_two_components(const char* file)
{
    const char* last = nullptr;
    const char* before_last = nullptr;
    for (const char* cursor = file; *cursor; cursor++) {
        if (*cursor == '/' || *cursor == '\\') {
            before_last = last;
            last = cursor;
        }
    }
    return before_last ? before_last + 1 : file;
}

void print_library_frame(const void* address, const char* prefix, dka* stream)
{
    SymbolBuffer buffer;
    uint64_t displacement = 0;
    if (!library_symbol(address, &buffer, &displacement)) {
        print_to(stream, "%sUnNamed : 0x%llX\n", prefix, static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)));
        return;
    }
    PlatDbgLine line{};
    line.SizeOfStruct = sizeof line;
    uint32_t line_displacement = 0;
    if (s_help.get_line(plat_get_current_process(), reinterpret_cast<uint64_t>(address), &line_displacement, &line) &&
        line.FileName)
        print_to(stream, "%s%s : %s : %u :\n", prefix, buffer.symbol.Name, last_two_components(line.FileName),
                 line.LineNumber);
    else
        print_to(stream, "%s%s + 0x%llx\n", prefix, buffer.symbol.Name, static_cast<unsigned long long>(displacement));
}

} // namespace

int32_t StackTrace_Init_sysdep()
{
    PlatLibrary* library = load_debug_help();
    if (!library) {
        print_to(nullptr, "StackTrace_Init_sysdep : failed to load dbghelp.dll;  Check env var DEBUG_HLP_DLL_PATH\n");
        return 0;
    }
    DebugHelp help{};
    if (!look_up(library, "SymGetSymFromAddr64", &help.get_sym)) {
        print_to(nullptr, "dbghelp.dll is too old; Make sure env var DEBUG_HLP_DLL_PATHpoints to dbghelp.dll "
                               "version 8.0 or above\n");
        return 0;
    }
    if (!look_up(library, "SymInitialize", &help.initialize) || !look_up(library, "SymCleanup", &help.cleanup) ||
        !look_up(library, "StackWalk64", &help.stack_walk) ||
        !look_up(library, "SymFunctionTableAccess64", &help.function_table_access) ||
        !look_up(library, "SymGetModuleBase64", &help.get_module_base) ||
        !look_up(library, "SymSetOptions", &help.set_options))
        return 0;
    if (!look_up(library, "SymGetLineFromAddr64", &help.get_line))
        help.get_line = no_line_information;
    s_help = help;
    s_help.set_options(SYMBOL_OPTIONS);
    const char* walk = btk_getenv("STACK_WALK_QUICK");
    s_full_walk = walk && (walk[0] == 'F' || walk[0] == 'f');
    char folder[1024];
    program_folder(folder, sizeof folder);
    const PlatHandle process = plat_get_current_process();
    return s_help.initialize(process, folder, 1) || s_help.initialize(process, nullptr, 1) ? 1 : 0;
}

int32_t stack_trace_available()
{
    if (s_availability == Availability::Unknown)
        s_availability = StackTrace_Init_sysdep() ? Availability::Available : Availability::NotAvailable;
    return s_availability == Availability::Available ? 1 : 0;
}

__attribute__((noinline)) int32_t stack_trace_capture(void** frames, int32_t n)
{
    PlatRegisters registers{};
    plat_capture_registers(&registers);
    // The registers name this level; the list starts at the caller.
    return capture_from(frames, n, &registers, 1);
}

int32_t stack_trace_capture_context(void** frames, int32_t n, PlatHandle, const PlatRegisters* registers)
{
    return capture_from(frames, n, registers, 0);
}

void stack_trace_print(void* const* frames, const char* prefix, dka* stream)
{
    if (!frames || !stack_trace_available())
        return;
    if (!prefix)
        prefix = "";
    const bool from_files = symbol_file_mode();
    for (int32_t i = 0; frames[i]; i++) {
        if (!from_files) {
            print_library_frame(frames[i], prefix, stream);
        } else if (const char* name = symbol_file_name(frames[i])) {
            print_to(stream, "%s[%02d] %016lx %s \n", prefix, i,
                     static_cast<unsigned long>(reinterpret_cast<uintptr_t>(frames[i])), name);
        }
    }
}

__attribute__((noinline)) void stack_trace_dump(int32_t n)
{
    const uint32_t wanted = static_cast<uint32_t>(n);
    const int32_t slots = wanted < STACK_TRACE_MAX_SLOTS ? static_cast<int32_t>(wanted) : STACK_TRACE_MAX_SLOTS;
    void* frames[STACK_TRACE_MAX_SLOTS];
    PlatRegisters registers{};
    plat_capture_registers(&registers);
    if (slots > 0 && capture_from(frames, slots, &registers, 1))
        stack_trace_print(frames, "", nullptr);
}

int32_t stack_trace_symbol_name(const void* address, char** name)
{
    if (!name)
        return 0;
    *name = nullptr;
    if (!address || !stack_trace_available())
        return 0;
    const char* found = nullptr;
    SymbolBuffer buffer;
    if (symbol_file_mode()) {
        found = symbol_file_name(address);
    } else {
        uint64_t displacement = 0;
        if (library_symbol(address, &buffer, &displacement))
            found = buffer.symbol.Name;
    }
    if (!found || !found[0])
        return 0;
    *name = cstr_dup(found);
    return *name ? 1 : 0;
}

__attribute__((noinline)) int32_t stack_trace_caller_name(const void* address, int32_t depth, char** name)
{
    if (address)
        return stack_trace_symbol_name(address, name);
    if (name)
        *name = nullptr;
    depth = depth < 0 ? 0 : depth > MAX_CALLER_DEPTH ? MAX_CALLER_DEPTH : depth;
    void* frames[MAX_CALLER_DEPTH + 2];
    PlatRegisters registers{};
    plat_capture_registers(&registers);
    // Index 0 is this function's caller.
    if (!capture_from(frames, depth + 2, &registers, 1))
        return 0;
    for (int32_t i = 0; i <= depth; i++) {
        if (!frames[i])
            return 0;
    }
    return stack_trace_symbol_name(frames[depth], name);
}
