// The CheckButton component kind (class 3): a label with a two- or
// three-state value Set, shown by an indicator image in the check style
// and as a push-in toggle in the others; also a menu's check item and a
// tool bar's toggle. Offers the kind's method filler. Main thread only.
#pragma once

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// Fills the CheckButton's class record over the superclass defaults:
// private attribute names, class defaults, application attributes,
// operations, trail actions and the methods. 0, or -1 after a report.
int _ui_checkbtn_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                             ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
