// This module keeps the defaults of the global attributes that every layer
// reads, from the first read on.
#include "ui/database/ui_attr_defaults.h"

#include <cstddef>

namespace {

// Keeps a fixed table of first values and a settable copy beside it. Reads and writes share one
// slot look-up, which fills the copy when it is not marked as set; a reset only clears that mark,
// so the refill waits for the next look-up.
constexpr int32_t ATTR_HELP_TIMER = 26;
constexpr int32_t ATTR_HELP_RESET = 27;
constexpr int32_t ATTR_HELP_TYPE = 28;

struct attr_default {
    int32_t attribute;
    intptr_t value;
};

constexpr attr_default kAttrDefaults[] = {
    {ATTR_HELP_TIMER, 1000},
    {ATTR_HELP_RESET, 500},
    {ATTR_HELP_TYPE, 2},
    {490, 1},
    {546, 0},
    {UI_DEFAULT_MENU_SHOW_DELAY, 500},
    {UI_DEFAULT_DISPLAY_SCALE, 256},
    {UI_DEFAULT_MESSAGE_FONT_IS_DEFAULT, 0},
    {UI_DEFAULT_SYSTEM_DPI_SCALING, 256},
};
constexpr size_t ATTR_DEFAULT_COUNT = sizeof kAttrDefaults / sizeof kAttrDefaults[0];

// Parallel to kAttrDefaults: slot i holds the current value for the id in entry i.
intptr_t s_attr_defaults[ATTR_DEFAULT_COUNT];
bool s_attr_defaults_set = false;

intptr_t* default_slot(int32_t attribute)
{
    // Filling comes before the search for writes too; otherwise a later first read would overwrite
    // the value set.
    if (!s_attr_defaults_set) {
        for (size_t i = 0; i < ATTR_DEFAULT_COUNT; ++i)
            s_attr_defaults[i] = kAttrDefaults[i].value;
        s_attr_defaults_set = true;
    }
    for (size_t i = 0; i < ATTR_DEFAULT_COUNT; ++i) {
        if (kAttrDefaults[i].attribute == attribute)
            return &s_attr_defaults[i];
    }
    return nullptr;
}

} // namespace

intptr_t krn_get_attr_default(int32_t attribute)
{
    const intptr_t* slot = default_slot(attribute);
    return slot != nullptr ? *slot : 0;
}

int _ui_set_attr_default(int32_t attribute, intptr_t value)
{
    intptr_t* slot = default_slot(attribute);
    if (slot == nullptr)
        return -1;
    *slot = value;
    return 0;
}

void _ui_attr_defaults_reset()
{
    s_attr_defaults_set = false;
}
