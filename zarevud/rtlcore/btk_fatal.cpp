// Fatal reports and the traceback hook.
#include "zarevud/rtlcore/btk_fatal.h"

#include <cstdio>

#include "platform/plat_guard.h"
#include "zarevud/rtlcore/btk_libsctx.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/internal/rtl_lock.h"
#include "zarevud/rtlcore/internal/rtl_state.h"

namespace {

// Passes a fatal condition through the published hooks and, if none takes it, ends in a raised
// exception. btk_fatal asks the abort hook first, prints the message when that declines, then
// hands over to btk_crash, which prefers the crash hook to raising. The traceback hook is stored
// and called separately, from the library context or the published object.
constexpr uint32_t STATUS_NONCONTINUABLE_EXCEPTION = 0xC0000025;
constexpr uint32_t EXCEPTION_NONCONTINUABLE = 1;

// A published hook, read under the runtime lock (when there is one).
void* published_hook(const char* key)
{
    RtlLockHolder lock(rtl_runtime_lock());
    return btk_shared_object_get(key);
}

bool non_interactive()
{
    const btkLibsCtx* ctx = btk_get_libs_ctx();
    // Without a library context the process counts as interactive.
    return ctx != nullptr && (ctx->flags & BTK_CTX_NONINTERACTIVE) != 0;
}

} // namespace

btk_abort_hook_fn btk_abort_hook()
{
    return reinterpret_cast<btk_abort_hook_fn>(published_hook("ABORT_HOOK"));
}

int32_t btk_fatal(const char* message, const char* function, const char* source, int32_t line)
{
    if (btk_abort_hook_fn hook = btk_abort_hook(); hook != nullptr && hook(message, source, line, function) == 0)
        return 0;
    if (message != nullptr) {
        std::printf("%s\n", message);
        // Flushed at once, because the process may end next without the normal exit that would
        // write buffered output.
        std::fflush(stdout);
    }
    // A crash hook that returns lets control go on to the call below, so it can be called twice,
    // the second time with the real message.
    if (non_interactive())
        btk_crash("Non-interactive mode - aborting");
    return btk_crash(message);
}

int32_t btk_crash(const char* message)
{
    const auto hook = reinterpret_cast<btk_crash_hook_fn>(published_hook("CRASH_HOOK"));
    if (hook != nullptr)
        return hook(message);
    plat_raise_exception(STATUS_NONCONTINUABLE_EXCEPTION, EXCEPTION_NONCONTINUABLE);
}

void btk_set_traceback_hook(btk_traceback_hook_fn hook, int32_t force)
{
    btkLibsCtx* ctx = btk_get_libs_ctx();
    if (ctx == nullptr)
        return;
    RtlLockHolder lock(rtl_runtime_lock());
    const bool owner = (ctx->flags & BTK_CTX_OWNER) != 0;
    // A module that is not the owner changes nothing unless forced, and even then only its own
    // context.
    if (force == 0 && !owner)
        return;
    ctx->traceback_hook = hook;
    if (owner)
        btk_shared_object_publish("WIN_TRACEBACK", reinterpret_cast<const void*>(hook));
}

void btk_call_traceback_hook(void* exception_pointers)
{
    btk_traceback_hook_fn hook = nullptr;
    {
        RtlLockHolder lock(rtl_runtime_lock());
        if (const btkLibsCtx* ctx = btk_get_libs_ctx(); ctx != nullptr) {
            hook = ctx->traceback_hook;
            if (hook == nullptr && ctx->owner != nullptr)
                hook = ctx->owner->traceback_hook;
        }
        if (hook == nullptr)
            hook = reinterpret_cast<btk_traceback_hook_fn>(btk_shared_object_get("WIN_TRACEBACK"));
    }
    if (hook != nullptr)
        hook(exception_pointers);
}
