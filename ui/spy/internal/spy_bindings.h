// The action callbacks of a dialog the inspection tool makes, as a table
// bound in one call. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/loop/loop_api.h"

// One callback: the component's action runs function with data.
struct spy_action_binding {
    const char* component;
    int32_t action;
    UiActionFn* function;
    intptr_t data;
};

// Binds every entry on the device, each replacing what the action had.
void _ui_spy_bind_actions(const char* device, const spy_action_binding* bindings, size_t count);

template <size_t N>
void _ui_spy_bind_actions(const char* device, const spy_action_binding (&bindings)[N])
{
    _ui_spy_bind_actions(device, bindings, N);
}
