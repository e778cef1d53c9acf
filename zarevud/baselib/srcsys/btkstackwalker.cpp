// The stack walker and its symbol engine. The engine is the host's symbol
// session (the platform layer answers for the debug-help and
// process-status libraries), so loading it is opening a session; module
// files on this host carry no version resource, so their file version is 0.
#include "zarevud/baselib/srcsys/btkstackwalker.h"

#include <cstdarg>
#include <cstring>
#include <initializer_list>

#include "platform/plat_lasterror.h"
#include "platform/plat_symbols.h"
#include "platform/plat_sysinfo.h"
#include "platform/plat_system.h"
#include "platform/plat_thread.h"
#include "zarevud/baselib/btksync.h"
#include "zarevud/baselib/srcsys/btkosfacade.h"
#include "zarevud/baselib/srcsys/btkprocenv.h"
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"

namespace {

// Start folds these bits into one word, 0x10 | 0x200 = 0x210, with the 0x2 and 0x4 bits cleared.
// The word is only reported to SymbolsReady; the session itself is opened with the search path
// alone.
constexpr uint32_t SYMOPT_UNDNAME = 0x2;
constexpr uint32_t SYMOPT_DEFERRED_LOADS = 0x4;
constexpr uint32_t SYMOPT_LOAD_LINES = 0x10;
constexpr uint32_t SYMOPT_FAIL_CRITICAL_ERRORS = 0x200;

// Indexed by the module kind the session reports. WriteFrame compares the text with "PDB" (index
// 3) to decide whether names and lines are printed, so changing that entry changes the output.
const char* const s_symbol_types[] = {"-nosymbols-", "COFF", "CV", "PDB", "-exported-",
                                      "-deferred-", "SYM", "DIA", "Virtual"};

// The record is never reset: once btk_dbghelp_lock_delete has emptied the slot, the lock is not
// made again and callers get null.
btkOnceRecord s_lock_once = {};
btk_sync_handle* s_dbghelp_lock = nullptr;

void make_dbghelp_lock(void*)
{
    int32_t error = 0;
    // The release store pairs with the acquire load in btk_dbghelp_lock, so a thread that sees the
    // pointer also sees the finished mutex.
    __atomic_store_n(&s_dbghelp_lock, btk_mutex_new(&error), __ATOMIC_RELEASE);
}

// Holds the debug-help lock for a scope.
class DbgHelpGuard {
public:
    // The pointer is fetched once and kept, so both ends of the scope act on the same mutex. With
    // a null lock neither end does anything.
    DbgHelpGuard() : m_lock(btk_dbghelp_lock())
    {
        if (m_lock)
            btk_mutex_lock(m_lock);
    }
    ~DbgHelpGuard()
    {
        if (m_lock)
            btk_mutex_unlock(m_lock);
    }
    DbgHelpGuard(const DbgHelpGuard&) = delete;
    DbgHelpGuard& operator=(const DbgHelpGuard&) = delete;

private:
    btk_sync_handle* m_lock;
};

// The buffer out must hold BTK_WALK_TEXT_SIZE bytes. Null text gives an empty string and longer
// text is cut to 1023 bytes.
void copy_text(char* out, const char* text)
{
    const size_t length = text ? std::strlen(text) : 0;
    const size_t kept = length < BTK_WALK_TEXT_SIZE - 1 ? length : BTK_WALK_TEXT_SIZE - 1;
    if (kept)
        std::memcpy(out, text, kept);
    out[kept] = '\0';
}

// Appends text and ";" when both fit in the path of size bytes.
void append_element(char* path, size_t size, const char* text)
{
    const size_t used = std::strlen(path);
    const size_t length = std::strlen(text);
    // Room is needed for the text, the ";" and the terminator. With size 10 and 4 bytes used, a
    // text of 4 fits (terminator at index 9) and a text of 5 is left out. An element is dropped
    // whole, never cut, and a shorter one may still fit afterwards.
    if (length + 1 >= size - used)
        return;
    std::memcpy(path + used, text, length);
    path[used + length] = ';';
    path[used + length + 1] = '\0';
}

// The folder of a file path; the root keeps its separator.
void folder_of(const char* file, char* folder, size_t size)
{
    // The result stays empty when the path has no slash or the folder does not fit, which callers
    // test through the first character. "/usr/bin/x" gives "/usr/bin" and "/x" gives "/".
    folder[0] = '\0';
    const char* last = std::strrchr(file, '/');
    if (!last)
        return;
    size_t length = static_cast<size_t>(last - file);
    if (length == 0)
        length = 1;
    if (length >= size)
        return;
    std::memcpy(folder, file, length);
    folder[length] = '\0';
}

// The result points into path, so it lives as long as path does. A path ending in a separator
// gives an empty string, which WriteFrame replaces by "NULL".
const char* after_last_separator(const char* path)
{
    const char* cut = path;
    for (const char* p = path; *p; p++) {
        if (*p == '/' || *p == '\\')
            cut = p + 1;
    }
    return cut;
}

} // namespace

// ---- the symbol engine ----

class btkSymbolEngine {
public:
    // The walker is a back pointer that is not owned. It is only stored here, because the engine
    // is made while the walker is still under construction.
    explicit btkSymbolEngine(btkStackWalker* walker) : m_walker(walker) {}
    ~btkSymbolEngine() { plat_symbols_close(m_symbols); }
    btkSymbolEngine(const btkSymbolEngine&) = delete;
    btkSymbolEngine& operator=(const btkSymbolEngine&) = delete;

    bool Start(const char* search_path);
    bool EnumerateModules();
    uint32_t RegisterModule(const PlatModule& module);
    bool QueryModuleInfo(const void* address, PlatSymbolModule* module);
    PlatSymbols* Symbols() { return m_symbols; }

private:
    static bool visit_module(const PlatModule* module, void* data);

    btkStackWalker* m_walker;
    PlatSymbols* m_symbols = nullptr;
    size_t m_registered = 0;
};

// Called through PrepareSymbols, at most once per walker. When the session cannot be opened,
// SymbolsReady is not called and m_symbols stays null, which later PrepareSymbols calls read as
// failure.
bool btkSymbolEngine::Start(const char* search_path)
{
    m_symbols = plat_symbols_open(search_path);
    if (!m_symbols)
        return false;
    const uint32_t options = (0u & ~(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS)) | SYMOPT_LOAD_LINES |
                             SYMOPT_FAIL_CRITICAL_ERRORS;
    char user[BTK_WALK_TEXT_SIZE] = "";
    uint32_t user_size = sizeof user;
    if (!plat_get_user_name_a(user, &user_size))
        user[0] = '\0';
    m_walker->SymbolsReady(plat_symbols_search_path(m_symbols), options, user);
    return true;
}

// A module that fails to register is written as an error with its base as the address, and true is
// still answered so that the remaining modules get their turn. Only successes are counted.
bool btkSymbolEngine::visit_module(const PlatModule* module, void* data)
{
    auto* engine = static_cast<btkSymbolEngine*>(data);
    const uint32_t result = engine->RegisterModule(*module);
    if (result != 0)
        engine->m_walker->WriteError("LoadModule", result, module->base);
    else
        engine->m_registered++;
    return true;
}

bool btkSymbolEngine::EnumerateModules()
{
    m_registered = 0;
    plat_process_modules(visit_module, this);
    return m_registered > 0;
}

// ModuleRegistered is told of failures as well: the result is then the error number, the symbol
// type is null and the image path takes the place of the symbol file.
uint32_t btkSymbolEngine::RegisterModule(const PlatModule& module)
{
    // The last error is read straight after the failed call, before another platform call can
    // replace it.
    const uint32_t result = plat_symbols_register(m_symbols, &module) ? 0 : plat_get_last_error();
    PlatSymbolModule info{};
    const bool known = result == 0 && plat_symbols_module(m_symbols, reinterpret_cast<const void*>(module.base), &info);
    const uint64_t version = 0;
    m_walker->ModuleRegistered(module.image_path, module.module_name, module.base, static_cast<uint32_t>(module.size),
                               result, known ? btk_symbol_type_text(info.kind) : nullptr,
                               known ? info.symbol_file : module.image_path, version);
    return result;
}

bool btkSymbolEngine::QueryModuleInfo(const void* address, PlatSymbolModule* module)
{
    return plat_symbols_module(m_symbols, address, module);
}

// ---- the walker ----

btkStackWalker::btkStackWalker(int32_t options, uint32_t process_id, PlatHandle process)
    : m_options(options), m_process_id(process_id), m_process(process), m_engine(new btkSymbolEngine(this)),
      m_sink(nullptr), m_prepared(false), m_modules_registered(false), m_endless_limit(BTK_WALK_ENDLESS_LIMIT)
{
}

btkStackWalker::btkStackWalker(uint32_t process_id, PlatHandle process)
    : btkStackWalker(BTK_WALK_ALL_OPTIONS, process_id, process)
{
}

// The guard lives to the end of the body, so the symbol session closes under the lock.
btkStackWalker::~btkStackWalker()
{
    DbgHelpGuard guard;
    delete m_engine;
}

// This and ModuleRegistered are empty hooks for derived walkers. They run from PrepareSymbols
// rather than from the constructor, so overrides are reached.
void btkStackWalker::SymbolsReady(const char*, uint32_t, const char*) {}

void btkStackWalker::ModuleRegistered(const char*, const char*, uint64_t, uint32_t, uint32_t, const char*,
                                      const char*, uint64_t)
{
}

void btkStackWalker::WriteFrame(int32_t type, const btkStackEntry& entry)
{
    if (type == BTK_STACK_ENTRY_LAST && entry.address == 0)
        return;
    const char* name = "NULL";
    const char* file = "NULL";
    const char* module = entry.module_name;
    uint32_t line = 0;
    if (entry.symbol_type && std::strcmp(entry.symbol_type, "PDB") == 0) {
        // The fullest name wins: the full undecorated one, then the short undecorated one, then
        // the raw symbol name.
        if (entry.undecorated_full_name[0])
            name = entry.undecorated_full_name;
        else if (entry.undecorated_name[0])
            name = entry.undecorated_name;
        else if (entry.name[0])
            name = entry.name;
        file = after_last_separator(entry.line_file_name);
        line = entry.line_number;
        if (file[0] == '\0') {
            file = "NULL";
            if (module[0] == '\0')
                module = "NULL";
        }
    }
    // The runtime's %p already prints the "0x" prefix.
    char text[BTK_WALK_TEXT_SIZE];
    // Each parameter is cut to its low 32 bits, so 0x100000002 prints as 0x2, while the address
    // and module base keep their full width.
    FormatText(text, "%p\t%s (%s:%d) (%s:%p) ( 0x%x, 0x%x, 0x%x, 0x%x ) ",
               reinterpret_cast<void*>(entry.address), name, file, static_cast<int>(line), module,
               reinterpret_cast<void*>(entry.module_base), static_cast<uint32_t>(entry.params[0]),
               static_cast<uint32_t>(entry.params[1]), static_cast<uint32_t>(entry.params[2]),
               static_cast<uint32_t>(entry.params[3]));
    WriteText(text);
}

void btkStackWalker::WriteError(const char* text, uint32_t error, uint64_t address)
{
    char line[BTK_WALK_TEXT_SIZE];
    FormatText(line, "ERROR: %s, GetLastError: %d (Address: %p)", text, static_cast<int>(error),
               reinterpret_cast<void*>(address));
    WriteText(line);
}

// The sink is null until the first WriteFrames, so errors raised by an earlier CaptureFrames are
// dropped here without a trace.
void btkStackWalker::WriteText(const char* text)
{
    if (m_sink)
        m_sink->Print(text);
}

void btkStackWalker::FormatText(char* buffer, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int length = btk_vsnprintf(buffer, BTK_WALK_TEXT_SIZE, format, args);
    va_end(args);
    // A negative result means the formatting failed, and the buffer's content is then replaced by
    // an empty text.
    if (length < 0)
        buffer[0] = '\0';
    buffer[BTK_WALK_TEXT_SIZE - 1] = '\0';
}

void btkStackWalker::AppendModuleDirectories(char* path, size_t size)
{
    struct Visit {
        char* path;
        size_t size;
        const char* system_folder;
    };
    // The system's own libraries never need a symbol path.
    const char* windir = btk_getenv("WINDIR");
    // Without a WINDIR value system_folder is null and no module is filtered out.
    Visit visit{path, size, windir && windir[0] ? windir : nullptr};
    plat_process_modules(
        [](const PlatModule* module, void* data) {
            auto* v = static_cast<Visit*>(data);
            if (v->system_folder && std::strstr(module->image_path, v->system_folder))
                return true;
            char folder[BTK_WALK_SEARCH_PATH_SIZE];
            folder_of(module->image_path, folder, sizeof folder);
            // Many modules share a folder; the search through the path built so far keeps it from
            // being added again for each of them.
            if (folder[0] && !std::strstr(v->path, folder))
                append_element(v->path, v->size, folder);
            return true;
        },
        &visit);
}

// The order is the current folder as ".", its full path, the program's folder, the module folders,
// then the two environment variables, for example ".;/home/u;/opt/app;". When the buffer fills up,
// it is the later elements that are lost.
void btkStackWalker::BuildSearchPath(char* path, size_t size)
{
    path[0] = '\0';
    append_element(path, size, ".");
    char buffer[BTK_WALK_SEARCH_PATH_SIZE];
    if (btk_getcwd(buffer, static_cast<int>(sizeof buffer)))
        append_element(path, size, buffer);
    if (btkGetProcessImagePath(m_process, buffer, sizeof buffer) == 0) {
        char folder[BTK_WALK_SEARCH_PATH_SIZE];
        folder_of(buffer, folder, sizeof folder);
        if (folder[0])
            append_element(path, size, folder);
    }
    AppendModuleDirectories(path, size);
    for (const char* variable : {"_NT_SYMBOL_PATH", "_NT_ALTERNATE_SYMBOL_PATH"}) {
        const char* value = btk_getenv(variable);
        if (value && value[0]) {
            char element[BTK_WALK_TEXT_SIZE];
            // A variable's value is cut to 1023 bytes before it is appended as one element.
            copy_text(element, value);
            append_element(path, size, element);
        }
    }
}

// The caller must hold the debug-help lock; this method does not take it. The hooks and WriteError
// called from here therefore run under the lock too.
bool btkStackWalker::PrepareSymbols()
{
    if (m_prepared)
        return m_engine && m_engine->Symbols();
    // Set before the attempt, so a failed start is not retried: later calls only report whether a
    // session exists.
    m_prepared = true;
    char search_path[BTK_WALK_SEARCH_PATH_SIZE] = "";
    if (m_options & BTK_WALK_SEARCH_PATH)
        BuildSearchPath(search_path, sizeof search_path);
    // The process id is compared before Start, so a walker made for another process never opens a
    // session.
    if (!m_engine || m_process_id != plat_process_id() || !m_engine->Start(search_path[0] ? search_path : nullptr)) {
        // The error is reported before the next line overwrites it with the fixed start-up error.
        WriteError("Error while initializing dbghelp.dll", plat_get_last_error(), 0);
        plat_set_last_error(PLAT_ERROR_DLL_INIT_FAILED);
        return false;
    }
    // The outcome is only recorded. A session with no registered module still counts as prepared.
    m_modules_registered = m_engine->EnumerateModules();
    return true;
}

bool btkStackWalker::CaptureFrames(btkStackFrame* frames, size_t count, size_t* kept, uint32_t thread_id,
                                   void* context)
{
    // Cleared before anything can fail, so a caller that ignores the result sees no levels.
    if (kept)
        *kept = 0;
    DbgHelpGuard guard;
    if (!frames || !PrepareSymbols())
        return false;
    btkStackFrame walked[256];
    // One capture yields at most 256 levels, whatever count asks for.
    const size_t limit = count < 256 ? count : 256;
    size_t walked_count = 0;
    if (thread_id == 0 || thread_id == plat_current_thread_id())
        walked_count = plat_stack_walk(context, walked, limit);
    else if (!plat_stack_walk_thread(thread_id, context, walked, limit, &walked_count))
        return false;
    size_t stored = 0;
    // The level without a return address is itself left out: if the fifth of five walked levels
    // has none, four are stored. Every stored level therefore has a return address.
    for (size_t i = 0; i < walked_count; i++) {
        // The outermost level, which returns nowhere, ends the walk.
        if (!walked[i].return_address)
            break;
        frames[stored++] = walked[i];
    }
    if (kept)
        *kept = stored;
    return true;
}

// Needs a successful PrepareSymbols and the lock held by the caller. Only an unknown module sets
// skip; a missing function or line just leaves those fields empty.
void btkStackWalker::ResolveEntry(const btkStackFrame& frame, size_t index, btkStackEntry* entry, bool* skip)
{
    *skip = false;
    // Zeroing first matters because WriteFrames reuses one entry, and texts of the previous level
    // would otherwise show through where a lookup fails.
    std::memset(entry, 0, sizeof *entry);
    entry->address = reinterpret_cast<uintptr_t>(frame.address);
    for (int i = 0; i < 4; i++)
        entry->params[i] = frame.params[i];
    // Only level 0 gets here with a null address, since WriteFrames stops at a later one. The
    // level is still written, with "NULL" names.
    if (!frame.address)
        return;
    // A return address lies after its call; the call is what is named.
    const auto* lookup = static_cast<const uint8_t*>(frame.address) - (index > 0 ? 1 : 0);
    // For level 1 at 0x1005 the lookup uses 0x1004, while entry->address and the printed line keep
    // 0x1005.
    PlatSymbolModule module{};
    if (!m_engine->QueryModuleInfo(lookup, &module)) {
        WriteError("Module information could not be found", plat_get_last_error(), entry->address);
        *skip = true;
        return;
    }
    entry->symbol_type = btk_symbol_type_text(module.kind);
    copy_text(entry->module_name, module.module_name);
    copy_text(entry->loaded_image_name, module.image_path);
    entry->module_base = module.base;
    const char* name = nullptr;
    if (plat_symbols_function(m_engine->Symbols(), lookup, &name, &entry->offset_from_symbol)) {
        copy_text(entry->name, name);
        plat_symbols_undecorate(name, entry->undecorated_name, BTK_WALK_TEXT_SIZE, true);
        plat_symbols_undecorate(name, entry->undecorated_full_name, BTK_WALK_TEXT_SIZE, false);
    }
    const char* file = nullptr;
    if (plat_symbols_line(m_engine->Symbols(), lookup, &file, &entry->line_number, &entry->offset_from_line))
        copy_text(entry->line_file_name, file);
}

bool btkStackWalker::WriteFrames(PrintSink* sink, const btkStackFrame* frames, size_t count)
{
    if (!sink)
        return false;
    DbgHelpGuard guard;
    // Set before PrepareSymbols so that start-up errors reach this sink. It stays set after the
    // return, so the sink must outlive later use of the walker.
    m_sink = sink;
    if (!PrepareSymbols()) {
        // Set again because PrepareSymbols leaves the last error untouched when it only repeats an
        // earlier failure.
        plat_set_last_error(PLAT_ERROR_DLL_INIT_FAILED);
        return false;
    }
    if (!frames)
        return true;
    // The entry holds six texts of 1024 bytes, over 6 KiB, so it is allocated once and reused for
    // each level.
    auto* entry = new btkStackEntry;
    if (!entry)
        return false;
    int32_t repeats = 0;
    for (size_t i = 0; i < count; i++) {
        const btkStackFrame& frame = frames[i];
        if (i > 0 && !frame.address)
            break;
        // A level that returns to its own address counts as a repeat, and any other level resets
        // the count. With the limit of 1000, the 1001st repeat in a row writes the error and ends
        // the loop before that level is written.
        if (frame.address == frame.return_address) {
            if (++repeats > m_endless_limit) {
                WriteError("StackWalk64-Endless-Callstack!", 0, reinterpret_cast<uintptr_t>(frame.address));
                break;
            }
        } else {
            repeats = 0;
        }
        bool skip = false;
        ResolveEntry(frame, i, entry, &skip);
        if (skip)
            continue;
        WriteFrame(i == 0 ? BTK_STACK_ENTRY_FIRST : BTK_STACK_ENTRY_NEXT, *entry);
        // Levels stored by CaptureFrames always have a return address; this ends the loop for
        // arrays filled in another way.
        if (!frame.return_address)
            break;
    }
    // The closing entry carries no level: it must not repeat the last line.
    std::memset(entry, 0, sizeof *entry);
    // WriteFrame's own version ignores this zeroed entry, but an override can take it as the end
    // of the stack. It is sent after an endless-stack stop as well.
    WriteFrame(BTK_STACK_ENTRY_LAST, *entry);
    delete entry;
    return true;
}

int64_t btkStackWalker::ExecutableTimestamp()
{
    DbgHelpGuard guard;
    char path[260];
    // Asks for the current process, not m_process; a nonzero answer means failure.
    if (btkGetProcessImagePath(btkProcessCurrent(), path, sizeof path) != 0)
        return 0;
    PlatStat64 status{};
    if (btk_stat64(path, &status) != 0)
        return 0;
    return status.mtime;
}

void PrintStackToFILE::Print(const char* text)
{
    // The text is passed as an argument and not as the format, so percent signs in it print
    // unchanged. The flush keeps a finished line from waiting in the stream's buffer.
    btkFilePrintf(m_stream, "%s\n", text);
    btk_fflush(m_stream);
}

int btkFilePrintf(FILE* stream, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = btk_vfprintf(stream, format, args);
    va_end(args);
    return result;
}

btk_sync_handle* btk_dbghelp_lock()
{
    btkRunOnce(&s_lock_once, nullptr, make_dbghelp_lock, nullptr);
    return __atomic_load_n(&s_dbghelp_lock, __ATOMIC_ACQUIRE);
}

void btk_dbghelp_lock_delete()
{
    // The slot is emptied before the mutex is deleted, so a later btk_dbghelp_lock answers null
    // instead of a deleted mutex. No walk may still hold the lock at this point.
    btk_sync_handle* lock = __atomic_exchange_n(&s_dbghelp_lock, nullptr, __ATOMIC_ACQ_REL);
    btk_mutex_delete(&lock);
}

const char* btk_symbol_type_text(int32_t type)
{
    // The upper bound follows the table's size, so a text added to the table is accepted without a
    // change here.
    if (type < 0 || type >= static_cast<int32_t>(sizeof s_symbol_types / sizeof s_symbol_types[0]))
        return nullptr;
    return s_symbol_types[type];
}
