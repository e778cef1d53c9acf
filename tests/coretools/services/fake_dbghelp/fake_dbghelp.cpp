// A stand-in debug-help library for the stack-trace tests: every address is
// named "fake_frame" at the displacement of its low byte, and its stack
// walk gives the addresses 0x1000, 0x2000, 0x3000 and 0x4000. Variants
// leave out the line or the symbol entry point.
#include "platform/plat_dbghelp.h"

#include <cstring>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_EXPORT int32_t SymInitialize(PlatHandle, const char*, int32_t)
{
    return 1;
}

FAKE_EXPORT int32_t SymCleanup(PlatHandle)
{
    return 1;
}

FAKE_EXPORT uint32_t SymSetOptions(uint32_t options)
{
    return options;
}

#ifndef FAKE_NO_SYMBOLS
FAKE_EXPORT int32_t SymGetSymFromAddr64(PlatHandle, uint64_t address, uint64_t* displacement, PlatDbgSymbol* symbol)
{
    std::strncpy(symbol->Name, "fake_frame", symbol->MaxNameLength - 1);
    symbol->Name[symbol->MaxNameLength - 1] = '\0';
    symbol->Address = address & ~uint64_t{0xff};
    if (displacement)
        *displacement = address & 0xff;
    return 1;
}
#endif

#ifndef FAKE_NO_LINES
FAKE_EXPORT int32_t SymGetLineFromAddr64(PlatHandle, uint64_t address, uint32_t* displacement, PlatDbgLine* line)
{
    line->FileName = "C:\\src\\project\\module\\fake.cpp";
    line->LineNumber = 42;
    line->Address = address;
    if (displacement)
        *displacement = 0;
    return 1;
}
#endif

FAKE_EXPORT void* SymFunctionTableAccess64(PlatHandle, uint64_t)
{
    return nullptr;
}

FAKE_EXPORT uint64_t SymGetModuleBase64(PlatHandle, uint64_t)
{
    return 0;
}

FAKE_EXPORT int32_t StackWalk64(uint32_t, PlatHandle, PlatHandle, PlatDbgStackFrame* frame, void*,
                                PlatDbgReadMemoryFn*, PlatDbgFunctionTableAccessFn*, PlatDbgGetModuleBaseFn*,
                                PlatDbgTranslateAddressFn*)
{
    const uint64_t step = frame->Reserved[0]++;
    if (step == 4)
        return 0;
    frame->AddrPC.Offset = 0x1000 * (step + 1);
    frame->AddrFrame.Offset = 0x100;
    return 1;
}
