// Binding a table of action callbacks.
#include "ui/spy/internal/spy_bindings.h"

// Registers each table row's callback on the given device, in table order; a count of 0 registers
// nothing.
void _ui_spy_bind_actions(const char* device, const spy_action_binding* bindings, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        (void)ui_set_action(device, bindings[i].component, bindings[i].action, bindings[i].function, bindings[i].data,
                            0);
}
