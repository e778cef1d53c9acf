// The Tab component kind (class 30): a container of Layout and PHolder
// pages that shows one page at a time, with an optional strip of buttons
// to choose it. Also the two helpers item-holding kinds share: finding a
// string in a string-array attribute and registering the mnemonics of
// Labels. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// Fills the Tab's class record over the superclass defaults. 0, or -1
// after a report.
int _ui_tab_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods,
                        ui_krn_inst_methods* inst_methods);

// The index of the first element of the component's string-array attribute
// equal to text byte for byte; -1 for a null text, an empty array or none.
[[nodiscard]] int32_t _ui_attr_find_string(db_handle component, int32_t attribute, const char* text);

// Walks the component's Labels from the last to the first: flag 1 adds
// each label's mnemonic to the kernel's shortcut table, flag 0 removes it. 0.
int _ui_register_label_mnemonics(db_handle component, int32_t flag);
