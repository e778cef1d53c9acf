// The SpinBox component kind: a number (an integer or a double) typed into
// a private TextArea or stepped with two arrow buttons, by a held press
// with a delayed auto-repeat that speeds up, the arrow keys or the wheel.
// Offers the kind's method filler (class 28). Main thread only.
#pragma once

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// Fills the SpinBox's class record over the superclass defaults: 0, or -1
// after a report.
int _ui_spinbox_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                            ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
