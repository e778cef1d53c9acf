// The Dock component kind (class 35): a place in a dialog's layout that
// holds one modeless dialog, shown inside the dock's area instead of in a
// window of its own, sized and placed by the dock and managed with it.
// Offers the kind's method filler. Main thread only.
#pragma once

#include "ui/kernel/krn_class.h"

// `_ui_dock_get_methods`: the Dock's class record over the superclass
// defaults. 0, or -1.
int _ui_dock_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                         ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
