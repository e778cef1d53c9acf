// Diagnostic stack traces of the calling thread: capture the return
// addresses of the calling levels, name them through the debug-help library
// (loaded on first use; the layer answers "dbghelp.dll" itself) or through
// symbol-table files an outside tool writes, and print them. Every entry
// degrades to doing nothing when the library is not available. Process-wide
// state without locks: traces are taken from one thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/plat_handle.h"
#include "platform/plat_stack.h"

struct dka;

// The most frame slots a dump uses; the last slot holds the end mark.
inline constexpr int32_t STACK_TRACE_MAX_SLOTS = 256;

// Loads and initialises the debug-help library: 1, else 0 (after the load
// message on the standard error stream when it cannot be loaded).
int32_t StackTrace_Init_sysdep();
// The cached result of StackTrace_Init_sysdep, which runs on first use only.
[[nodiscard]] int32_t stack_trace_available();

// A frame list is an array of code addresses ended by a null entry; a
// capture into n slots gives at most n - 1 addresses.
// Fills frames from the caller's own registers (the first address lies in
// the caller): 1, or 0 when tracing is not available.
int32_t stack_trace_capture(void** frames, int32_t n);
// Fills frames walking from registers of the calling thread (thread is
// ignored: only the caller's own stack is walked), by the quick walk or,
// when STACK_WALK_QUICK begins with 'F' or 'f', the library's StackWalk64.
int32_t stack_trace_capture_context(void** frames, int32_t n, PlatHandle thread, const PlatRegisters* registers);

// Prints a line per frame with the prefix to stream (null: the standard
// error stream); nothing when tracing is not available.
void stack_trace_print(void* const* frames, const char* prefix, dka* stream);
// Captures into n slots (n taken as unsigned, at most 256) and prints the
// frames without a prefix to the standard error stream.
void stack_trace_dump(int32_t n);

// 1 and a new copy of the name (freed with freemem) when address has a
// non-empty name; else 0 and null.
int32_t stack_trace_symbol_name(const void* address, char** name);
// The name of address, or with a null address of the level depth levels
// above the caller (0 is the caller itself; below 0 counts as 0, above 64
// as 64). As stack_trace_symbol_name.
int32_t stack_trace_caller_name(const void* address, int32_t depth, char** name);

// The symbol text of an open symbol-table file (lines of a decimal address,
// the text from the eighth character on, sorted by address) for address:
// the line's whose address it is or, without one, the nearest line's below
// it. A new copy (freed with freemem), or null when no line lies at or below
// the address, the line holds no text, or a line without an address or with
// address 0 is met.
char* stack_trace_search_symbol_file(FILE* file, uintptr_t address);
