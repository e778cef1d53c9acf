// This module walks the stack with the C library's unwinder and names
// addresses with the dynamic linker's tables.
#include "platform/plat_stack.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <ucontext.h>

namespace {

constexpr int MAX_WALK = 256;

const void* faulting_instruction(void* context)
{
#if defined(__x86_64__)
    return reinterpret_cast<const void*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<const void*>(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#else
    (void)context;
    return nullptr;
#endif
}

} // namespace

size_t plat_stack_capture(void* context, void** frames, size_t capacity)
{
    if (!frames || capacity == 0)
        return 0;
    void* walk[MAX_WALK];
    const int depth = backtrace(walk, MAX_WALK);
    // Frame 0 is this function. With a context the walk also holds the
    // signal handler's frames; the faulting instruction begins the stack.
    int first = 1;
    if (context) {
        const void* pc = faulting_instruction(context);
        for (int i = 1; i < depth; i++) {
            if (walk[i] == pc) {
                first = i;
                break;
            }
        }
    }
    size_t count = 0;
    for (int i = first; i < depth && count < capacity; i++)
        frames[count++] = walk[i];
    return count;
}

bool plat_stack_symbol(const void* address, PlatStackSymbol* symbol)
{
    Dl_info info{};
    if (!symbol || dladdr(address, &info) == 0)
        return false;
    symbol->module_path = info.dli_fname;
    symbol->module_base = info.dli_fbase;
    symbol->function_name = info.dli_sname;
    symbol->function_base = info.dli_saddr;
    return true;
}
