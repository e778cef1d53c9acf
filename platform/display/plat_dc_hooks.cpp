// This module keeps the drawing layer's hook table for the window layer.
#include "platform/display/internal/plat_dc_hooks.h"

#include <atomic>

namespace {

std::atomic<const PlatDcHooks*> s_dc_hooks{nullptr};

} // namespace

void plat_set_dc_hooks(const PlatDcHooks* hooks)
{
    s_dc_hooks.store(hooks, std::memory_order_release);
}

const PlatDcHooks* plat_dc_hooks()
{
    return s_dc_hooks.load(std::memory_order_acquire);
}
