// Call stacks of the process's threads: the thread list, walking the calling
// thread (from here or from a fault's machine context), walking another
// thread while it is held in a signal handler, naming the code an address
// lies in, and reading the process's memory without faulting. Thread-safe;
// walks of other threads run one at a time.
#pragma once

#include <cstddef>
#include <cstdint>

struct PlatStackSymbol {
    const char* module_path;   // the image holding the address; null when none
    const void* module_base;   // its load address
    const char* function_name; // the nearest exported symbol; null when none
    const void* function_base; // that symbol's address
};

// One level of a walked stack.
struct PlatStackFrame {
    const void* address;        // the instruction (first level) or the return address into the level
    const void* return_address; // the next outer level's address; null for the outermost
    uintptr_t frame_address;    // the level's stack pointer at its call: the canonical frame address of the level inside it
    uint64_t params[4];         // the four stack words at the frame address; 0 where unreadable
};

// The registers of one level of the calling thread's stack: the
// instruction, the stack pointer there and the frame pointer.
struct PlatRegisters {
    uintptr_t instruction;
    uintptr_t stack;
    uintptr_t frame;
};

// The caller's registers where it calls this (RtlCaptureContext): its
// instruction is the return address of this call.
void plat_capture_registers(PlatRegisters* registers);
// The registers of a fault's machine context; false for null.
bool plat_context_registers(void* context, PlatRegisters* registers);
// Walks the calling thread from the level the registers name, innermost
// first (that level's address is registers->instruction); the level is
// the one at the instruction whose stack pointer is not below the
// registers', else the first such level. The registers must name a level that is still
// on the stack. Returns the count.
size_t plat_stack_walk_registers(const PlatRegisters* registers, PlatStackFrame* frames, size_t capacity);

// Fills frames with up to capacity code addresses of the calling thread,
// innermost first, and returns the count. With a fault's machine context
// (PlatExceptionPointers::context of the guard) the stack starts at the
// faulting instruction; without one it starts at the caller.
size_t plat_stack_capture(void* context, void** frames, size_t capacity);
// The same walk with the frame records.
size_t plat_stack_walk(void* context, PlatStackFrame* frames, size_t capacity);
// Walks another thread of this process, which is stopped in a signal
// handler while it walks its own stack; with a fault's context of that
// thread the stack starts at the faulting instruction, else at the point
// where the signal found it. False with the last error when the thread does
// not exist, cannot be signalled or does not answer within the time-out.
bool plat_stack_walk_thread(uint32_t thread_id, void* context, PlatStackFrame* frames, size_t capacity,
                            size_t* count);
// The instruction address of a fault's machine context; null for none.
[[nodiscard]] const void* plat_context_instruction(void* context);

// The ids of the process's threads, the main thread first, then ascending:
// fills up to capacity ids and returns how many there are (0 with the last
// error when they cannot be listed).
size_t plat_process_threads(uint32_t* ids, size_t capacity);
// True while the thread exists in this process.
[[nodiscard]] bool plat_thread_exists(uint32_t thread_id);

// Names what lies at address; false when it is in no loaded image. The
// texts belong to the dynamic linker and stay valid while the image stays
// loaded.
bool plat_stack_symbol(const void* address, PlatStackSymbol* symbol);

// ReadProcessMemory on this process: copies up to size bytes and stores the
// count read; an unmapped address fails (false, last error set) instead of
// faulting.
bool plat_read_memory(const void* address, void* buffer, size_t size, size_t* read);
