// The PushButton component kind (class 20), registered a second time as
// the StdButton (class 29) of dialogs' standard buttons: a label content
// that pointer, space bar, mnemonic or accelerator press to fire Activate.
// Offers the kind's method filler. Main thread only.
#pragma once

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// Fills the PushButton's (or StdButton's) class record over the superclass
// defaults: private attribute names, class defaults, application
// attributes, operations, trail actions and the methods. 0, or -1 after a
// report.
int _ui_pushbtn_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                            ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
