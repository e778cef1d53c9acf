// The InputPanel component kind: a one-line field that keeps a typed
// value (a narrow or wide string, an integer, a double, a fraction or a
// relation) beside the text of a private TextArea that does the editing,
// drawing and input. Offers the kind's method filler (class 9). Main
// thread only.
#pragma once

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// Fills the InputPanel's class record over the superclass defaults: 0, or
// -1 after a report.
int _ui_input_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                          ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
