// The inspection tool's entry, which the kernel's global operations call:
// the tool fills the table at its start; an unfilled slot answers -1 (no
// tool in the program).
// Main thread only.
#pragma once

#include <cstddef>


struct ui_spy_services {
    size_t size; // sizeof the filler's table: later slots keep their defaults
    int (*open)(int text_finder_only); // `_ui_spy_open`
};

// Installs table (copied; null slots and slots beyond its size keep the
// defaults); null puts every default back.
void _ui_krn_set_spy_services(const ui_spy_services* table);
// 1 when the slot at byte offset at still holds its default (no start
// filled it), else 0.
[[nodiscard]] int _ui_krn_spy_services_slot_is_default(size_t at);

// Opens the tool (its text finder alone with text_finder_only set): 0, or
// the failure of making its dialog; -1 without a filled slot.
[[nodiscard]] int _ui_krn_spy_open(int text_finder_only);
