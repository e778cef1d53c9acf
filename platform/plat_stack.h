// Call stacks of the calling thread: capture the return addresses, from
// here or from the machine context of a fault, and name the code an address
// lies in. Thread-safe; capturing from a fault's context is meant for the
// faulting thread inside its guard filter.
#pragma once

#include <cstddef>
#include <cstdint>

struct PlatStackSymbol {
    const char* module_path;   // the image holding the address; null when none
    const void* module_base;   // its load address
    const char* function_name; // the nearest exported symbol; null when none
    const void* function_base; // that symbol's address
};

// Fills frames with up to capacity code addresses of the calling thread,
// innermost first, and returns the count. With a fault's machine context
// (PlatExceptionPointers::context of the guard) the stack starts at the
// faulting instruction; without one it starts at the caller.
size_t plat_stack_capture(void* context, void** frames, size_t capacity);

// Names what lies at address; false when it is in no loaded image. The
// texts belong to the dynamic linker and stay valid while the image stays
// loaded.
bool plat_stack_symbol(const void* address, PlatStackSymbol* symbol);
