// The NakedWindow component kind: a rectangle of a dialog handed to the
// application as a native window (its handles are the attributes
// _NakedWindow and _NakedDisplay and the comp-dep-info operation), that
// can host child components at positions the application sets. Offers the
// kind's method filler (class 15). Main thread only.
#pragma once

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// Fills the NakedWindow's class record over the superclass defaults:
// private attribute names, class defaults, application attributes,
// operations, trail actions and the methods. 0, or -1 after a report.
int _ui_nakedwin_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                             ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
