// This module implements the window hooks the layer serves: the CBT hook of
// SetWindowsHookExW, which the window layer calls as a window of a hooked
// thread is made (HCBT_CREATEWND, before its first message) and as
// DestroyWindow starts on it (HCBT_DESTROYWND, before WM_DESTROY). The
// hooks of a thread run newest first; CallNextHookEx calls the next one of
// the chain running on the calling thread, whatever handle it is given (the
// handle is ignored, as Windows has ignored it for long).
#include "platform/display/internal/plat_window_internal.h"
#include "platform/display/plat_window.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_thread.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

struct PlatHookRecord {
    int32_t id;
    PlatHookProc proc;
    uint32_t thread_id;               // 0: every thread of the process
    std::atomic<bool> removed{false}; // a chain that took it before the unhook skips it
};

namespace {

constexpr uint32_t ERROR_INVALID_HOOK_HANDLE = 1404;
constexpr uint32_t ERROR_INVALID_FILTER_PROC = 1427;

std::mutex s_hooks_lock;
std::vector<std::shared_ptr<PlatHookRecord>> s_hooks; // newest first
std::atomic<int32_t> s_hook_count{0};                 // windows made without hooks skip the lock

// The hooks of one call, in the order they run, and the next one to run.
struct Chain {
    std::vector<std::shared_ptr<PlatHookRecord>> hooks;
    size_t next = 0;
    Chain* outer = nullptr; // a hook that makes or destroys a window runs a chain of its own
};

thread_local Chain* t_chain = nullptr;

PlatLresult call_next(Chain* chain, int32_t code, PlatWparam wparam, PlatLparam lparam)
{
    while (chain->next < chain->hooks.size()) {
        const std::shared_ptr<PlatHookRecord>& hook = chain->hooks[chain->next++];
        if (!hook->removed)
            return hook->proc(code, wparam, lparam);
    }
    return 0;
}

} // namespace

PlatLresult plat_window_call_hooks(int32_t id, int32_t code, PlatWparam wparam, PlatLparam lparam)
{
    if (s_hook_count.load() == 0)
        return 0;
    Chain chain;
    const uint32_t thread = plat_current_thread_id();
    {
        std::lock_guard<std::mutex> hold(s_hooks_lock);
        for (const std::shared_ptr<PlatHookRecord>& hook : s_hooks)
            if (hook->id == id && (hook->thread_id == 0 || hook->thread_id == thread))
                chain.hooks.push_back(hook);
    }
    if (chain.hooks.empty())
        return 0;
    chain.outer = t_chain;
    t_chain = &chain;
    const PlatLresult result = call_next(&chain, code, wparam, lparam);
    t_chain = chain.outer;
    return result;
}

PlatHhook plat_set_windows_hook_ex_w(int32_t id, PlatHookProc proc, PlatHinstance, uint32_t thread_id)
{
    if (id != PLAT_WH_CBT) {
        plat_set_last_error(PLAT_ERROR_CALL_NOT_IMPLEMENTED);
        return nullptr;
    }
    if (!proc) {
        plat_set_last_error(ERROR_INVALID_FILTER_PROC);
        return nullptr;
    }
    auto hook = std::make_shared<PlatHookRecord>();
    hook->id = id;
    hook->proc = proc;
    hook->thread_id = thread_id;
    std::lock_guard<std::mutex> hold(s_hooks_lock);
    s_hooks.insert(s_hooks.begin(), hook);
    ++s_hook_count;
    return hook.get();
}

PlatLresult plat_call_next_hook_ex(PlatHhook, int32_t code, PlatWparam wparam, PlatLparam lparam)
{
    return t_chain ? call_next(t_chain, code, wparam, lparam) : 0;
}

int32_t plat_unhook_windows_hook_ex(PlatHhook hook)
{
    std::lock_guard<std::mutex> hold(s_hooks_lock);
    const auto found = std::find_if(s_hooks.begin(), s_hooks.end(),
                                    [hook](const std::shared_ptr<PlatHookRecord>& kept) { return kept.get() == hook; });
    if (found == s_hooks.end()) {
        plat_set_last_error(ERROR_INVALID_HOOK_HANDLE);
        return 0;
    }
    (*found)->removed = true;
    s_hooks.erase(found);
    --s_hook_count;
    return 1;
}
