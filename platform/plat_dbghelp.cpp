// This module implements the debug-help entry points over the layer's symbol
// engine and stack walker. The process has at most one session; with
// deferred loading a module loaded after the session began is registered
// when an address in it is first asked for.
#include "platform/plat_dbghelp.h"

#include "platform/plat_lasterror.h"
#include "platform/plat_process.h"
#include "platform/plat_stack.h"
#include "platform/plat_symbols.h"

#include <cstring>
#include <mutex>
#include <unistd.h>

namespace {

constexpr size_t MAX_LEVELS = 256;

std::mutex s_dbghelp_lock;
PlatSymbols* s_session = nullptr;
bool s_invaded = false;
uint32_t s_options = PLAT_SYMOPT_UNDNAME | PLAT_SYMOPT_DEFERRED_LOADS;

bool is_this_process(PlatHandle process)
{
    return plat_handle_kind(process) == PlatHandleKind::Process &&
           plat_handle_payload(process) == static_cast<uintptr_t>(getpid());
}

// The session of process, or null with the last error set.
PlatSymbols* session_of(PlatHandle process)
{
    if (!is_this_process(process)) {
        plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!s_session)
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
    return s_session;
}

bool register_if_new(const PlatModule* module, void* data)
{
    auto* session = static_cast<PlatSymbols*>(data);
    PlatSymbolModule known{};
    if (!plat_symbols_module(session, reinterpret_cast<const void*>(module->base), &known))
        plat_symbols_register(session, module); // an unreadable image is left out
    return true;
}

// Registers the modules loaded since the last look when the address lies
// in none that the session knows.
void register_late_modules(PlatSymbols* session, uint64_t address)
{
    PlatSymbolModule known{};
    if (s_invaded && !plat_symbols_module(session, reinterpret_cast<const void*>(address), &known))
        plat_process_modules(register_if_new, session);
}

// The session for a lookup of address into record, with the modules loaded
// since the last look registered; null with the last error set.
PlatSymbols* lookup_session(PlatHandle process, const void* record, uint64_t address)
{
    PlatSymbols* session = session_of(process);
    if (session && !record) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (session)
        register_late_modules(session, address);
    return session;
}

void copy_cut(const char* text, char* out, size_t size)
{
    const size_t length = std::min(std::strlen(text), size - 1);
    std::memcpy(out, text, length);
    out[length] = '\0';
}

} // namespace

int32_t plat_sym_initialize(PlatHandle process, const char* search_path, int32_t invade_process)
{
    std::lock_guard guard(s_dbghelp_lock);
    if (!is_this_process(process) || s_session) {
        plat_set_last_error(s_session ? PLAT_ERROR_INVALID_PARAMETER : PLAT_ERROR_INVALID_HANDLE);
        return 0;
    }
    PlatSymbols* session = plat_symbols_open(search_path);
    if (!session)
        return 0;
    if (invade_process)
        plat_process_modules(register_if_new, session);
    s_session = session;
    s_invaded = invade_process != 0;
    return 1;
}

int32_t plat_sym_cleanup(PlatHandle process)
{
    std::lock_guard guard(s_dbghelp_lock);
    PlatSymbols* session = session_of(process);
    if (!session)
        return 0;
    plat_symbols_close(session);
    s_session = nullptr;
    s_invaded = false;
    return 1;
}

uint32_t plat_sym_set_options(uint32_t options)
{
    s_options = options;
    return s_options;
}

int32_t plat_sym_get_sym_from_addr64(PlatHandle process, uint64_t address, uint64_t* displacement,
                                     PlatDbgSymbol* symbol)
{
    std::lock_guard guard(s_dbghelp_lock);
    PlatSymbols* session = lookup_session(process, symbol && symbol->MaxNameLength > 0 ? symbol : nullptr, address);
    if (!session)
        return 0;
    const char* name = nullptr;
    uint64_t offset = 0;
    if (!plat_symbols_function(session, reinterpret_cast<const void*>(address), &name, &offset))
        return 0;
    if (s_options & PLAT_SYMOPT_UNDNAME)
        plat_symbols_undecorate(name, symbol->Name, symbol->MaxNameLength, true);
    else
        copy_cut(name, symbol->Name, symbol->MaxNameLength);
    symbol->Address = address - offset;
    symbol->Size = 0;
    symbol->Flags = 0;
    if (displacement)
        *displacement = offset;
    return 1;
}

int32_t plat_sym_get_line_from_addr64(PlatHandle process, uint64_t address, uint32_t* displacement,
                                      PlatDbgLine* line)
{
    std::lock_guard guard(s_dbghelp_lock);
    PlatSymbols* session = lookup_session(process, line, address);
    if (!session)
        return 0;
    const char* file = nullptr;
    uint32_t number = 0;
    uint64_t offset = 0;
    if (!plat_symbols_line(session, reinterpret_cast<const void*>(address), &file, &number, &offset))
        return 0;
    line->FileName = file;
    line->LineNumber = number;
    line->Address = address - offset;
    if (displacement)
        *displacement = static_cast<uint32_t>(offset);
    return 1;
}

void* plat_sym_function_table_access64(PlatHandle, uint64_t address)
{
    PlatStackSymbol symbol{};
    if (!plat_stack_symbol(reinterpret_cast<const void*>(address), &symbol))
        return nullptr;
    return const_cast<void*>(symbol.function_base);
}

uint64_t plat_sym_get_module_base64(PlatHandle, uint64_t address)
{
    PlatStackSymbol symbol{};
    if (!plat_stack_symbol(reinterpret_cast<const void*>(address), &symbol))
        return 0;
    return reinterpret_cast<uint64_t>(symbol.module_base);
}

int32_t plat_stack_walk64(uint32_t machine, PlatHandle, PlatHandle, PlatDbgStackFrame* frame, void*,
                          PlatDbgReadMemoryFn*, PlatDbgFunctionTableAccessFn*, PlatDbgGetModuleBaseFn*,
                          PlatDbgTranslateAddressFn*)
{
    if (machine != PLAT_MACHINE_AMD64 || !frame) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    PlatStackFrame levels[MAX_LEVELS];
    size_t count = 0;
    size_t next = 0;
    if (frame->Reserved[0] == 0) {
        // The first step reports the level the frame's registers name.
        const PlatRegisters registers{frame->AddrPC.Offset, frame->AddrStack.Offset, frame->AddrFrame.Offset};
        count = plat_stack_walk_registers(&registers, levels, 2);
    } else {
        // Later steps find the last level by its stack pointer, which no
        // other level shares, and report the one outside it.
        count = plat_stack_walk(nullptr, levels, MAX_LEVELS);
        next = count;
        for (size_t i = 0; i + 1 < count && next == count; i++) {
            if (levels[i].frame_address == frame->AddrStack.Offset)
                next = i + 1;
        }
    }
    if (next >= count) {
        plat_set_last_error(PLAT_ERROR_NO_MORE_ITEMS);
        return 0;
    }
    // A level's frame is the stack pointer of its caller at the call; the
    // outermost level has none.
    frame->AddrPC.Offset = reinterpret_cast<uint64_t>(levels[next].address);
    frame->AddrReturn.Offset = reinterpret_cast<uint64_t>(levels[next].return_address);
    frame->AddrStack.Offset = levels[next].frame_address;
    frame->AddrFrame.Offset = next + 1 < count ? levels[next + 1].frame_address : 0;
    frame->FuncTableEntry = plat_sym_function_table_access64(nullptr, frame->AddrPC.Offset);
    std::memcpy(frame->Params, levels[next].params, sizeof frame->Params);
    frame->Reserved[0] = 1;
    return 1;
}
