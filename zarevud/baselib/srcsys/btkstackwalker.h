// The stack walker: captures the call stack of one thread of this process,
// resolves each level to function, source file and line, module and frame
// parameters through its symbol engine, and writes one text line per level
// through a print sink. The host's symbol engine stands in for the
// debug-help library. Every call into the engine holds the process-wide
// debug-help lock; a walker is used by one thread at a time and owns its
// engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/plat_handle.h"
#include "platform/plat_stack.h"

struct btk_sync_handle;
struct PlatSymbolModule;
class btkSymbolEngine;

// Option bits.
constexpr int32_t BTK_WALK_FILE_VERSIONS = 0x8; // read each registered module's file version
constexpr int32_t BTK_WALK_SEARCH_PATH = 0x10;  // build the symbol search path
constexpr int32_t BTK_WALK_ALL_OPTIONS = 63;

constexpr size_t BTK_WALK_TEXT_SIZE = 1024;
constexpr size_t BTK_WALK_SEARCH_PATH_SIZE = 4096;
constexpr int32_t BTK_WALK_ENDLESS_LIMIT = 1000;

// Entry types of btkStackWalker::WriteFrame.
constexpr int32_t BTK_STACK_ENTRY_FIRST = 0;
constexpr int32_t BTK_STACK_ENTRY_NEXT = 1;
constexpr int32_t BTK_STACK_ENTRY_LAST = 2;

// One level of the frame array.
using btkStackFrame = PlatStackFrame;

// One resolved level; texts are cut at 1023 bytes.
struct btkStackEntry {
    uint64_t address;
    char name[BTK_WALK_TEXT_SIZE];
    char undecorated_name[BTK_WALK_TEXT_SIZE];
    char undecorated_full_name[BTK_WALK_TEXT_SIZE];
    uint64_t offset_from_symbol;
    uint64_t offset_from_line;
    uint32_t line_number;
    char line_file_name[BTK_WALK_TEXT_SIZE];
    const char* symbol_type; // the module's symbol type text, or null
    char module_name[BTK_WALK_TEXT_SIZE];
    uint64_t module_base;
    char loaded_image_name[BTK_WALK_TEXT_SIZE];
    uint64_t params[4];
};

class btkStackWalker {
public:
    class PrintSink {
    public:
        virtual ~PrintSink() = default;
        virtual void Print(const char* text) = 0;
    };

    // The engine is made with the walker; its symbols are prepared at the
    // first capture or writing. Only this process can be walked.
    btkStackWalker(int32_t options, uint32_t process_id, PlatHandle process);
    btkStackWalker(uint32_t process_id, PlatHandle process);
    virtual ~btkStackWalker();
    btkStackWalker(const btkStackWalker&) = delete;
    btkStackWalker& operator=(const btkStackWalker&) = delete;

    // Told once the engine has started.
    virtual void SymbolsReady(const char* search_path, uint32_t symbol_options, const char* user_name);
    // Told for each module the engine registered; result 0 or the error number.
    virtual void ModuleRegistered(const char* image_name, const char* module_name, uint64_t base, uint32_t size,
                                  uint32_t result, const char* symbol_type, const char* symbol_file,
                                  uint64_t file_version);
    // Writes one level as a line (nothing for a last entry without address).
    virtual void WriteFrame(int32_t type, const btkStackEntry& entry);
    // Writes "ERROR: %s, GetLastError: %d (Address: %p)".
    virtual void WriteError(const char* text, uint32_t error, uint64_t address);
    // Hands text to the print sink, when there is one.
    virtual void WriteText(const char* text);

    // Captures up to count levels of a thread of this process (the calling
    // thread for its own id or 0), starting from a fault's context of that
    // thread when given. False when the thread's context cannot be read or
    // the engine cannot start; otherwise true with the kept count in *kept
    // (0 until then; kept may be null).
    bool CaptureFrames(btkStackFrame* frames, size_t count, size_t* kept, uint32_t thread_id, void* context);
    // Resolves and writes the kept levels through sink, which becomes the
    // walker's sink. False without a sink, and false with the last error
    // PLAT_ERROR_DLL_INIT_FAILED when the engine cannot start.
    bool WriteFrames(PrintSink* sink, const btkStackFrame* frames, size_t count);
    // The link time of the running program in seconds since 1970 (its
    // file's last write on this host); 0 when it cannot be read.
    [[nodiscard]] int64_t ExecutableTimestamp();
    // Formats into a buffer of BTK_WALK_TEXT_SIZE bytes, cutting a longer
    // result to 1023 characters; the text is always terminated.
    static void FormatText(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));

    [[nodiscard]] int32_t Options() const { return m_options; }

private:
    friend class btkSymbolEngine;

    bool PrepareSymbols();
    void BuildSearchPath(char* path, size_t size);
    void AppendModuleDirectories(char* path, size_t size);
    void ResolveEntry(const btkStackFrame& frame, size_t index, btkStackEntry* entry, bool* skip);

    int32_t m_options;
    uint32_t m_process_id;
    PlatHandle m_process;
    btkSymbolEngine* m_engine;
    PrintSink* m_sink;
    bool m_prepared;
    bool m_modules_registered;
    int32_t m_endless_limit;
};

// Prints each text as a line on a C stream and flushes it.
class PrintStackToFILE : public btkStackWalker::PrintSink {
public:
    explicit PrintStackToFILE(FILE* stream) : m_stream(stream) {}
    void Print(const char* text) override;

private:
    FILE* m_stream;
};

// The runtime's formatter on a C stream; its result.
int btkFilePrintf(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The process-wide debug-help lock, which the traceback writer's walks hold:
// made by the start-up of global objects (or on first use where the
// start-up did not run) and deleted by its exit function; null afterwards,
// and when it cannot be made.
[[nodiscard]] btk_sync_handle* btk_dbghelp_lock();
void btk_dbghelp_lock_delete();

// The symbol type texts by the engine's numbers (0 to 8); null for others.
[[nodiscard]] const char* btk_symbol_type_text(int32_t type);
